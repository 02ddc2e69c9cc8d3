// Each kind's shapes against values worked out by hand: arcs flattened either way, tilted,
// turned by a negative radius, with angles out of range and whole; the round solids by code;
// text boxes from their style; what cannot be drawn; and the boxes made from the shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "exchange/Bounds.h"
#include "exchange/RecordFields.h"
#include "exchange/Shapes.h"
#include "support/HostileValues.h"

namespace {

// An absolute tolerance. At values near 1e308 it is far below the gap between neighbouring
// doubles, so there the comparisons amount to exact equality.
constexpr double kEps = 1e-9;
constexpr double kInf = std::numeric_limits<double>::infinity();

// An empty box fails the ASSERT, which leaves just this helper and skips the four edge
// comparisons; the calling test carries on.
void ExpectBox(const kt53::Box& b, double x1, double y1, double x2, double y2) {
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.x1, x1, kEps);
  EXPECT_NEAR(b.y1, y1, kEps);
  EXPECT_NEAR(b.x2, x2, kEps);
  EXPECT_NEAR(b.y2, y2, kEps);
}

void ExpectPoint(kt53::Point p, double x, double y) {
  EXPECT_NEAR(p.x, x, kEps);
  EXPECT_NEAR(p.y, y, kEps);
}

// The arc line's own formula: the circle's point at t, flattened by he, turned by ka.
kt53::Point LinePoint(const TJwwEntArc& e, double t) {
  // t is the angle on the unflattened circle, in degrees. The sine and cosine are scaled
  // separately below, so on a flattened arc t is not the direction from the centre to the point.
  const double r = t * std::numbers::pi / 180, k = e.ka * std::numbers::pi / 180;
  // A negative cr flips both terms, which equals half a turn; a negative he flips ey alone, which
  // mirrors the arc and reverses its running direction.
  const double ex = e.cr * std::cos(r), ey = e.he * e.cr * std::sin(r);
  return {e.cx + ex * std::cos(k) - ey * std::sin(k), e.cy + ex * std::sin(k) + ey * std::cos(k)};
}

TEST(ShapesTest, ArcsRunCounterClockwiseWithPositiveHalfAxes) {
  struct Case {
    const char* name;
    TJwwEntArc arc;
    // Expected normal form, with angles in degrees. For example, sa 370 and ea -270 reduce to 10
    // and 90, so start is 10 and sweep 80, while a ka of -30 becomes a tilt of 330. A negative
    // radius adds 180 to the tilt: 10 becomes 190.
    double rx, ry, tilt, start, sweep;
  } cases[] = {
      {"circular", {{}, 1, 2, 3, 30, 120, 1, 0}, 3, 3, 0, 30, 90},
      {"flattened and tilted", {{}, 0, 0, 10, 0, 90, 0.5, 30}, 10, 5, 30, 0, 90},
      // (10 cos t, -5 sin t) for t in 0..90 is the ellipse's part from 270 to 360.
      {"negatively flattened", {{}, 0, 0, 10, 0, 90, -0.5, 0}, 10, 5, 0, 270, 90},
      {"negative radius: turned half a turn", {{}, 0, 0, -2, 0, 90, 1, 10}, 2, 2, 190, 0, 90},
      {"angles past a turn and below 0", {{}, 0, 0, 1, 370, -270, 1, -30}, 1, 1, 330, 10, 80},
      {"equal angles: whole", {{}, 0, 0, 4, 45, 45, 0.5, 0}, 4, 2, 0, 45, 360},
      {"0 and 360: whole", {{}, 0, 0, 4, 0, 360, 1, 0}, 4, 4, 0, 0, 360},
      {"end before start: across 0", {{}, 0, 0, 1, 350, 10, 1, 0}, 1, 1, 0, 350, 20},
      {"huge angles keep their remainder",
       {{}, 0, 0, 1, -1.7e308, 1.7e308, 1, 0},
       1,
       1,
       0,
       std::fmod(std::fmod(-1.7e308, 360) + 360, 360),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kt53::Shapes s = kt53::ShapesOf(c.arc);
    ASSERT_TRUE(s.drawable);
    ASSERT_TRUE(s.arc.has_value());
    EXPECT_NEAR(s.arc->rx, c.rx, kEps);
    EXPECT_NEAR(s.arc->ry, c.ry, kEps);
    EXPECT_NEAR(s.arc->tilt, c.tilt, kEps);
    EXPECT_NEAR(s.arc->start, c.start, kEps);
    // A sweep of 0 in the table means that no exact value is expected, as in the row of huge
    // angles; the range check below still applies to that row.
    if (c.sweep != 0) {
      EXPECT_NEAR(s.arc->sweep, c.sweep, kEps);
    }
    // Zero is excluded because equal angles stand for a whole turn, which must come out as 360.
    EXPECT_TRUE(s.arc->sweep > 0 && s.arc->sweep <= 360);
    // Points the line's own formula gives along the arc lie on the shape (a mirrored one
    // meets them in the other order). Huge angles lose their remainder in that formula.
    if (std::fabs(c.arc.sa) > 1e6) continue;
    // Nine points along the arc, both ends included. They start from the record's own sa and not
    // from the normalised start, so the two descriptions are compared as places in the plane.
    for (int k = 0; k <= 8; ++k) {
      SCOPED_TRACE(k);
      const kt53::Point want = LinePoint(c.arc, c.arc.sa + s.arc->sweep * k / 8);
      double nearest = kInf;
      // 128 is a multiple of 8, so each wanted point k has a sample that coincides with it: j =
      // 16k, or j = 128 - 16k when the arc is mirrored. A step count without that property would
      // leave gaps far wider than kEps.
      for (int j = 0; j <= 128; ++j) {
        const kt53::Point p = kt53::PointAt(*s.arc, s.arc->start + s.arc->sweep * j / 128);
        // fmin passes over a NaN distance, so if every sample were NaN, nearest would stay
        // infinite and the check below would fail.
        nearest = std::fmin(nearest, std::hypot(p.x - want.x, p.y - want.y));
      }
      EXPECT_LT(nearest, kEps);
    }
  }
}

TEST(ShapesTest, NegativelyFlattenedArcIsBoxedWhereItRuns) {
  const TJwwEntArc arc{{}, 0, 0, 10, 0, 90, -0.5, 0};
  ExpectBox(kt53::BoundsOf(arc), 0, -5, 10, 0);
  const kt53::Shapes s = kt53::ShapesOf(arc);
  // The shape starts at 270, where (10 cos 270, 5 sin 270) is (0, -5). That is the record's point
  // at t = 90, so the shape runs from the record's end to its start.
  ExpectPoint(kt53::PointAt(*s.arc, s.arc->start), 0, -5);
  ExpectPoint(kt53::PointAt(*s.arc, s.arc->start + s.arc->sweep), 10, 0);
}

TEST(ShapesTest, RoundSolidsByCodeAndInnerRadius) {
  using K = kt53::RegionKind;
  struct Case {
    const char* name;
    kt53::Shapes s;
    K kind;
    double sweep;
  } cases[] = {
      {"sector", kt53::ShapesOf(TJwwEntSldC{{}, 0, 0, 0, 2, 1, 0, 45, 135, 0}), K::Sector, 90},
      {"chord", kt53::ShapesOf(TJwwEntSldC{{}, 0, 0, 0, 2, 1, 0, 45, 135, 5}), K::Chord, 90},
      {"code 100: whole, angles ignored",
       kt53::ShapesOf(TJwwEntSldC{{}, 0, 0, 0, 2, 1, 0, 45, 135, 100}), K::Ellipse, 360},
      {"sector of a whole turn", kt53::ShapesOf(TJwwEntSldC{{}, 0, 0, 0, 2, 1, 0, 30, 30, 0}),
       K::Ellipse, 360},
      {"ring sector", kt53::ShapesOf(TJwwEntSldD{{}, 0, 0, 0, 10, 1, 0, 80, 100, 5}), K::Ring, 20},
      {"whole ring", kt53::ShapesOf(TJwwEntSldD{{}, 0, 0, 0, 10, 0.5, 0, 0, 0, 5}), K::Ring, 360},
      {"no inner radius: sector", kt53::ShapesOf(TJwwEntSldD{{}, 0, 0, 0, 10, 1, 0, 0, 90, 0}),
       K::Sector, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both parts are needed before region is dereferenced below. A failure here ends the whole
    // test, including the rows that follow and the box checks after the loop.
    ASSERT_TRUE(c.s.drawable && c.s.region.has_value());
    EXPECT_EQ(c.s.region->kind, c.kind);
    EXPECT_NEAR(c.s.region->outer.sweep, c.sweep, kEps);
    // Each ring row has an inner radius of 5, hence the constant. The inner edge shares the outer
    // one's flattening: with 10 and 0.5 the outer half-axes are 10 and 5, the inner ones 5 and
    // 2.5.
    if (c.kind == K::Ring) {
      EXPECT_NEAR(c.s.region->inner.rx, 5, kEps);
      EXPECT_NEAR(c.s.region->inner.ry / c.s.region->inner.rx,
                  c.s.region->outer.ry / c.s.region->outer.rx, kEps);
      EXPECT_NEAR(c.s.region->inner.sweep, c.sweep, kEps);
    }
  }
  // A sector reaches its centre; the part a chord cuts off does not.
  ExpectBox(kt53::BoundsOf(TJwwEntSldC{{}, 0, 0, 0, 2, 1, 0, 45, 135, 0}), -std::sqrt(2.0), 0,
            std::sqrt(2.0), 2);
  // The arc's ends lie at x = ±2 cos 45 = ±√2 and y = 2 sin 45 = √2, its top at y = 2. Without the
  // centre, the lower edge of the box rises from 0 to √2.
  ExpectBox(kt53::BoundsOf(TJwwEntSldC{{}, 0, 0, 0, 2, 1, 0, 45, 135, 5}), -std::sqrt(2.0),
            std::sqrt(2.0), std::sqrt(2.0), 2);
}

TEST(ShapesTest, TextBoxFromItsStyle) {
  // Width 2, height 3, spacing 1: a full-width character is 2 wide with 1 after it, a
  // half-width one 1 wide with 0.5 after it; the last character has no spacing after it.
  struct Case {
    const char* name;
    // Widths go by character, not by UTF-16 unit: the surrogate pair is two units but one
    // full-width character, so that row is 1 + 0.5 + 2 = 3.5 long.
    std::u16string st;
    // A direction relative to the text point, not a second point; its size does not matter. With
    // (0, 5) the length of 2.5 runs up and the height of 3 runs left, so corner 2 is (10 - 3, 20 +
    // 2.5) = (7, 22.5).
    double x2, y2;
    double length;
    double cx, cy;  // corner 2, opposite the point at (10, 20)
  } cases[] = {
      {"half-width", u"ab", 1, 0, 2 * 1 + 0.5, 12.5, 23},
      {"full-width", u"\u65E5\u672C", 1, 0, 2 * 2 + 1, 15, 23},
      {"half-width katakana and a surrogate pair", u"\uFF71\U00020BB7", 1, 0, 1 + 0.5 + 2, 13.5,
       23},
      {"turned 90 by its vector", u"ab", 0, 5, 2.5, 7, 22.5},
      {"no direction reads as along x", u"a", 0, 0, 1, 11, 23},
      {"empty", u"", 1, 0, 0, 10, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJwwEntText t{};
    t.mw = 2;
    t.mh = 3;
    t.md = 1;
    t.x1 = 10;
    t.y1 = 20;
    t.x2 = c.x2;
    t.y2 = c.y2;
    t.st = c.st;
    const kt53::Shapes s = kt53::ShapesOf(t);
    ASSERT_TRUE(s.drawable && s.text.has_value());
    EXPECT_NEAR(s.text->length, c.length, kEps);
    EXPECT_NEAR(s.text->height, 3, kEps);
    EXPECT_EQ(s.text->text, c.st);
    ExpectPoint(s.text->Corner(0), 10, 20);
    ExpectPoint(s.text->Corner(2), c.cx, c.cy);
    // The box counts whole; the point form keeps the point alone.
    const kt53::Box box = kt53::BoundsOf(s);
    // Corner 2 gives the box's width because the rows are turned by 0 or 90 degrees; at a slanted
    // angle the other two corners would stick out further.
    EXPECT_NEAR(box.x2 - box.x1, std::fabs(c.cx - 10), kEps);
    ExpectBox(kt53::BoundsOf(t), 10, 20, 10, 20);
  }
}

TEST(ShapesTest, EveryKindDrawsItsParts) {
  TJwwEntDim dim{};
  dim.lin = {{}, 0, 0, 0, 10, 0};
  dim.txt.x1 = 5;
  dim.txt.x2 = 1;
  dim.txt.mw = dim.txt.mh = 1;
  dim.txt.st = u"10";
  const TJwwEntBlk blk{{}, 3, 4, u"door"};
  const kt53::Shapes d = kt53::ShapesOf(dim), b = kt53::ShapesOf(blk);
  // A dimension is the one record here that fills two parts at once, its line and its text.
  ASSERT_TRUE(d.segment && d.text && !d.arc);
  EXPECT_EQ(d.text->text, u"10");
  ASSERT_TRUE(b.insert.has_value());
  EXPECT_EQ(b.insert->name, u"door");
  const kt53::Shapes m = kt53::ShapesOf(TJwwEntMark{{}, 1, 2, 3, 45, 4});
  ASSERT_TRUE(m.mark.has_value());
  EXPECT_EQ(m.mark->code, 4);
  EXPECT_EQ(m.mark->angle, 45);
  EXPECT_TRUE(kt53::ShapesOf(TJwwEntPnt{{}, 1, 2}).dot.has_value());
  const kt53::Shapes band = kt53::ShapesOf(TJwwEntSld2{{}, 0, 0, 0, 4, 4});
  ASSERT_TRUE(band.region.has_value());
  EXPECT_EQ(band.region->count, 2);
  EXPECT_EQ(kt53::ShapesOf(TJwwEntSld4{{}, 0, 0, 0, 1, 0, 1, 1, 0, 1}).region->count, 4);
  EXPECT_TRUE(kt53::ShapesOf(TJwwEntCircle{{}, 0, 0, -2}).arc->whole());
  // The sign of the radius does not matter for the box: 1 - 2 = -1 and 1 + 2 = 3 on both axes.
  ExpectBox(kt53::BoundsOf(TJwwEntCircle{{}, 1, 1, -2}), -1, -1, 3, 3);
}

TEST(ShapesTest, WhatCannotBeComputedIsNotDrawable) {
  TJwwEntText huge_text{};
  huge_text.x1 = 1.7e308;
  huge_text.x2 = 1;
  // Each input is finite, but three half-width characters of 5e307 make a length of 1.5e308, and
  // added to x1 = 1.7e308 that passes the largest double, about 1.8e308.
  huge_text.mw = huge_text.mh = 1e308;
  huge_text.st = u"abc";
  TJwwEntDim bad_dim{};
  bad_dim.lin = {{}, 0, 0, 0, 1, 0};
  // The dimension's line stays finite, so this case shows that one bad part withdraws the whole
  // record.
  bad_dim.txt.x1 = kInf;
  struct Case {
    const char* name;
    kt53::Shapes s;
  } cases[] = {
      {"infinite line end", kt53::ShapesOf(TJwwEntLine{{}, 0, 0, 0, kInf, 1})},
      {"NaN radius", kt53::ShapesOf(TJwwEntCircle{{}, 0, 0, std::nan("")})},
      {"flattening of 1e308", kt53::ShapesOf(TJwwEntArc{{}, 50, 50, 40, 0, 90, 1e308, 0})},
      {"outline beyond the largest double",
       kt53::ShapesOf(TJwwEntSldC{{}, 0, 1.7e308, 0, 1.7e308, 1, 0, 0, 90, 0})},
      {"ring of an infinite inner radius",
       kt53::ShapesOf(TJwwEntSldD{{}, 0, 0, 0, 10, 1, 0, 0, 90, kInf})},
      {"text beyond the largest double", kt53::ShapesOf(huge_text)},
      {"dimension with an infinite text point", kt53::ShapesOf(bad_dim)},
      {"mark of infinite scale", kt53::ShapesOf(TJwwEntMark{{}, 0, 0, kInf, 0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.s.drawable);
    // Clearing the flag is not enough: no part may be left behind for a caller that looks at the
    // parts directly, such as the finite line of bad_dim.
    EXPECT_FALSE(c.s.segment || c.s.arc || c.s.region || c.s.text || c.s.mark || c.s.dot);
    EXPECT_TRUE(kt53::BoundsOf(c.s).empty());
  }
  // Far but finite extents stay drawable, with a finite box.
  const kt53::Box far = kt53::BoundsOf(TJwwEntLine{{}, 0, -1e308, 0, 1e308, 0});
  // The edges are finite although the width, 2e308, is not, so code that subtracts them can still
  // get infinity.
  ExpectBox(far, -1e308, 0, 1e308, 0);
}

TEST(ShapesTest, DrawnBoundsCountTextBoxes) {
  TJGdata jg;
  jg.S_Init();
  jg.A_Line(0, 0, 10, 5);
  jg.A_Mjs(0, 2, 4, 0, 1, 0);
  jg.A_Text(0, -7, 40, 1, 0, u"label");
  ExpectBox(kt53::Bounds(jg), -7, 0, 10, 40);
  // The text's height of 4 lifts the top from 40 to 44. The right edge stays at 10, where the line
  // ends, because the text starts at -7 and ends short of it.
  ExpectBox(kt53::DrawnBounds(jg), -7, 0, 10, 44);
}

}  // namespace

namespace {

bool Finite(std::initializer_list<double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// An arc in its normal form whose every point is finite (sampled at its ends, its middle and
// its half-axes).
bool FiniteArc(const kt53::EllipseArc& a) {
  bool ok = Finite({a.cx, a.cy, a.rx, a.ry, a.tilt, a.start, a.sweep}) && a.rx >= 0 && a.ry >= 0 &&
            a.sweep > 0 && a.sweep <= 360;
  // The half-axis points are tested even when the sweep does not reach them, which is stricter
  // than the arc itself needs. Sampling matters because a finite centre plus a finite radius can
  // still overflow.
  for (const double t :
       {a.start, a.start + a.sweep / 2, a.start + a.sweep, 0.0, 90.0, 180.0, 270.0}) {
    const kt53::Point p = kt53::PointAt(a, t);
    ok = ok && Finite({p.x, p.y});
  }
  return ok;
}

// Every number of s is finite, every arc in its normal form.
bool FiniteShapes(const kt53::Shapes& s) {
  bool ok = true;
  if (s.segment) ok = ok && Finite({s.segment->x1, s.segment->y1, s.segment->x2, s.segment->y2});
  if (s.arc) ok = ok && FiniteArc(*s.arc);
  if (s.region) {
    const kt53::Region& g = *s.region;
    if (g.kind == kt53::RegionKind::Polygon) {
      // Just the first count corners belong to the polygon, so the loop stops there and not at the
      // end of the array.
      for (int32_t k = 0; k < g.count; ++k) {
        ok = ok &&
             Finite({g.corners[static_cast<size_t>(k)].x, g.corners[static_cast<size_t>(k)].y});
      }
    } else {
      // The inner arc is read for a ring alone; for the other round kinds its contents are not
      // checked.
      ok = ok && FiniteArc(g.outer) && (g.kind != kt53::RegionKind::Ring || FiniteArc(g.inner));
    }
  }
  if (s.text) {
    for (int32_t k = 0; k < 4; ++k) ok = ok && Finite({s.text->Corner(k).x, s.text->Corner(k).y});
  }
  if (s.dot) ok = ok && Finite({s.dot->x, s.dot->y});
  if (s.mark) ok = ok && Finite({s.mark->x, s.mark->y, s.mark->scale, s.mark->angle});
  if (s.insert) ok = ok && Finite({s.insert->x, s.insert->y});
  return ok;
}

TEST(ShapesTest, HostileValuesGiveFiniteShapesOrNone) {
  // A fixed seed repeats the same sequence on each run, so the kind and round in the trace are
  // enough to find a failing record again.
  std::mt19937 rng(25);
  for (int round = 0; round < 400; ++round) {
    kt53::ForEachKind([&](auto k) {
      using R = kt53::Record<k.value>;
      R rec{};
      // Gives kinds with a text some characters, so that a length is computed from the hostile
      // sizes; an empty text would have length 0. Kinds without st discard this branch at compile
      // time.
      if constexpr (requires { rec.st; }) rec.st = u"ab";
      testing_support::FillHostile(rec, rng);
      const kt53::Shapes s = kt53::ShapesOf(rec);
      const kt53::Box box = kt53::BoundsOf(s);
      SCOPED_TRACE(std::string(kt53::KindTraits<k.value>::name) + " round " +
                   std::to_string(round));
      // Flag and box must agree: a drawable record has a finite box that is not empty, any other
      // an empty one. The ASSERT returns from the lambda alone, so the remaining kinds still run.
      if (s.drawable) {
        EXPECT_TRUE(FiniteShapes(s));
        ASSERT_FALSE(box.empty());
        EXPECT_TRUE(Finite({box.x1, box.y1, box.x2, box.y2}));
      } else {
        EXPECT_TRUE(box.empty());
      }
    });
  }
}

}  // namespace
