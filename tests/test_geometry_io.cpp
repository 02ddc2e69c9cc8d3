// The drawing as curves and back, and entities picked by window, fence and boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "exchange/GeometryIO.h"
#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace {

using kt53::Chain;
using kt53::Curve;
using kt53::EllipseArc;
using kt53::EntityKind;
using kt53::Point;
using kt53::Segment;

TJwwEntAttr Attr(int32_t layer) {
  TJwwEntAttr at;
  at.Lay = layer;
  at.Col = 2;
  return at;
}

// One entity of each shape, apart from each other: index 0 a line, 1 a circle, 2 an
// elliptic arc, 3 a quadrilateral solid, 4 a text, 5 a point, 6..9 a closed square polyline.
void Draw(TJGdata& jg) {
  jg.A_Line(Attr(1), 0, 0, 10, 0);
  jg.A_Circle(Attr(1), 20, 0, 3);
  jg.A_Arc(Attr(1), 40, 0, 4, 0, 90, 0.5, 30);
  jg.A_Solid4(Attr(1), 50, 0, 52, 0, 52, 2, 50, 2);
  jg.A_Text(Attr(1), 0, 60, 0, 1, 0, u"ab");
  jg.A_Ten(Attr(1), 70, 0);
  jg.A_PLine(Attr(1), {{80, 0}, {84, 0}, {84, 4}, {80, 4}}, true);
}

TEST(GeometryIO, CurvesOfEachRecord) {
  TJGdata jg;
  Draw(jg);
  const auto lines = kt53::Entities<EntityKind::Line>(jg);
  EXPECT_EQ(kt53::CurvesOf(lines[0]), std::vector<Curve>{(Segment{0, 0, 10, 0})});
  const std::vector<Curve> circle = kt53::CurvesOf(kt53::Entities<EntityKind::Circle>(jg)[0]);
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_EQ(std::get<EllipseArc>(circle[0]), kt53::CircleOf({20, 0}, 3));
  const auto arcs = kt53::Entities<EntityKind::Arc>(jg);
  ASSERT_EQ(arcs.size(), 1u);
  const std::vector<Curve> arc = kt53::CurvesOf(arcs[0]);
  ASSERT_EQ(arc.size(), 1u);
  const auto& e = std::get<EllipseArc>(arc[0]);
  EXPECT_EQ(e.rx, 4);
  EXPECT_EQ(e.ry, 2);
  EXPECT_EQ(e.tilt, 30);
  EXPECT_EQ(e.sweep, 90);
  const std::vector<Curve> solid = kt53::CurvesOf(kt53::Entities<EntityKind::Solid4>(jg)[0]);
  EXPECT_EQ(solid.size(), 4u);
  EXPECT_TRUE(kt53::CurvesOf(kt53::Entities<EntityKind::Text>(jg)[0]).empty());
  // The polyline as a chain: closed, a square of side 4.
  const Chain square = kt53::ChainOf(jg, lines[1].CrvNo);
  EXPECT_TRUE(square.closed);
  EXPECT_EQ(square.parts.size(), 4u);
  EXPECT_DOUBLE_EQ(kt53::Area(square), 16.0);
  EXPECT_TRUE(kt53::ChainOf(jg, 999).parts.empty());
}

// Curves added back read again as the same curves, each kind as the record made for it.
TEST(GeometryIO, CurvesAndChainsAddedBack) {
  TJGdata jg;
  const Curve curves[] = {Segment{1, 2, 3, 4}, kt53::CircleOf({5, 5}, 2),
                          kt53::CircleOf({5, 5}, 2, 350, 100), EllipseArc{0, 0, 4, 1, 20, 300, 120},
                          EllipseArc{0, 0, 4, 1, 20, 0, 360}};
  for (const Curve& c : curves) EXPECT_TRUE(kt53::AddCurve(jg, Attr(3), c));
  EXPECT_FALSE(kt53::AddCurve(jg, Attr(3), Segment{1, 1, 1, 1}));
  EXPECT_FALSE(kt53::AddCurve(jg, Attr(3), kt53::CircleOf({0, 0}, 1e-12)));
  std::vector<Curve> back;
  kt53::ForEachEntity(jg, [&](kt53::EntityRef, const auto& rec) {
    EXPECT_EQ(rec.att.Lay, 3);
    for (const Curve& c : kt53::CurvesOf(rec)) back.push_back(c);
  });
  ASSERT_EQ(back.size(), std::size(curves));
  for (size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].index(), curves[i].index());
    EXPECT_NEAR(kt53::Length(back[i]), kt53::Length(curves[i]), 1e-12);
    const Point a = kt53::StartOf(back[i]), b = kt53::StartOf(curves[i]);
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
  }
  EXPECT_EQ(kt53::Entities<EntityKind::Circle>(jg).size(), 1u);

  // A closed chain of segments is one closed polyline; with an arc, its runs of segments
  // are polylines and the arc an arc, travelled either way.
  TJGdata pj;
  const Chain square{
      {Segment{0, 0, 4, 0}, Segment{4, 0, 4, 4}, Segment{4, 4, 0, 4}, Segment{0, 4, 0, 0}}, true};
  ASSERT_TRUE(kt53::AddChain(pj, Attr(0), square));
  const auto lines = kt53::Entities<EntityKind::Line>(pj);
  ASSERT_EQ(lines.size(), 4u);
  const Chain again = kt53::ChainOf(pj, lines[0].CrvNo);
  EXPECT_TRUE(again.closed);
  EXPECT_EQ(again.parts, square.parts);
  const Chain rounded{{Segment{0, 0, 4, 0}, Segment{4, 0, 4, 4}, kt53::CircleOf({2, 4}, 2, 0, 180),
                       Segment{0, 4, 0, 0}},
                      true};
  TJGdata rj;
  ASSERT_TRUE(kt53::AddChain(rj, Attr(0), rounded));
  EXPECT_EQ(kt53::Entities<EntityKind::Line>(rj).size(), 3u);
  EXPECT_EQ(kt53::Entities<EntityKind::Arc>(rj).size(), 1u);
  EXPECT_FALSE(kt53::AddChain(rj, Attr(0), Chain{{Segment{0, 0, 0, 0}}, false}));
}

std::vector<int32_t> Indexes(const std::vector<kt53::EntityRef>& refs) {
  std::vector<int32_t> out;
  for (const kt53::EntityRef& r : refs) out.push_back(r.index);
  return out;
}

TEST(GeometryIO, SelectionByWindowFenceAndBoundary) {
  TJGdata jg;
  Draw(jg);
  struct Case {
    const char* name;
    kt53::Box window;
    kt53::WindowPick pick;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"inside", {-1, -5, 45, 5}, kt53::WindowPick::Inside, {0, 1, 2}},
      // The window cuts the line and the circle, and holds the text's point.
      {"inside a part", {5, -5, 21, 5}, kt53::WindowPick::Inside, {}},
      {"crossing", {5, -5, 21, 5}, kt53::WindowPick::Crossing, {0, 1}},
      // Within the circle, touching none of its outline.
      {"in a circle", {19, -1, 21, 1}, kt53::WindowPick::Crossing, {}},
      {"the point", {69, -1, 71, 1}, kt53::WindowPick::Crossing, {5}},
      {"a text", {60.1, 0.1, 60.2, 0.2}, kt53::WindowPick::Crossing, {}},
      {"a text's edge", {59, 0.1, 60.2, 0.2}, kt53::WindowPick::Crossing, {4}},
      {"a polyline's side", {83, 1, 85, 2}, kt53::WindowPick::Crossing, {7}},
      {"everything",
       {-100, -100, 200, 100},
       kt53::WindowPick::Inside,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"empty", {}, kt53::WindowPick::Crossing, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Indexes(kt53::SelectByWindow(jg, c.window, c.pick)), c.want);
  }
  // A fence along y = 1 from x = 15 to 82 cuts the circle, the solid, the text's box and one
  // polyline side; it passes below the arc.
  const Point fence[] = {{15, 1}, {51, 1}, {82, 1}};
  EXPECT_EQ(Indexes(kt53::SelectByFence(jg, fence)), (std::vector<int32_t>{1, 3, 4, 9}));
  EXPECT_TRUE(kt53::SelectByFence(jg, std::span<const Point>(fence, 1)).empty());
  // A circle round the arc and the solid, cutting nothing else.
  const Chain boundary{{kt53::CircleOf({46, 1}, 8)}, true};
  EXPECT_EQ(Indexes(kt53::SelectInside(jg, boundary)), (std::vector<int32_t>{2, 3}));
  EXPECT_TRUE(kt53::SelectInside(jg, Chain{{kt53::CircleOf({46, 1}, 8, 0, 90)}, false}).empty());
}

}  // namespace
