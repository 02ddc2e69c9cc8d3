// Transforms as properties over random records of every kind: points sampled on a record's
// shapes, mapped, lie on the shapes of the mapped record; four quarter turns and two mirrors
// give the records back; the answer after S_EntAll reads back to the mapped records. Beside
// them, the factories against hand-computed points and what records cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "exchange/RecordFields.h"
#include "exchange/Shapes.h"
#include "exchange/Transform.h"
#include "support/HostileValues.h"
#include "support/TestSupport.h"

namespace {

using kt53::Affine;
using kt53::Point;
using kt53::TransformStatus;

// In Dist checks this is a distance in drawing units. In OnArc it is a fraction of the radius,
// because the point is first scaled to the unit circle: on a radius of 100 it allows about 1e-5
// units.
constexpr double kTol = 1e-7;
constexpr double kDeg = std::numbers::pi / 180;

double Dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Random records of every kind, with values a drawing holds: coordinates within 1000, angles
// out of range too, flattening of either sign.
class Records {
 public:
  // A fixed seed makes a failing round repeat on the same build. The distribution's algorithm is
  // left to the standard library, so another library may draw other values from the same seed.
  explicit Records(unsigned seed) : rng_(seed) {}

  // Each call advances the shared engine, so adding or reordering a draw changes the records that
  // follow. Inside braces the draws happen left to right, in field order.
  double U(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  void Fill(TJwwEntLine& e) { e = {{}, 3, U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3)}; }
  void Fill(TJwwEntCircle& e) { e = {{}, U(-1e3, 1e3), U(-1e3, 1e3), U(1, 100)}; }
  // Start and end are drawn independently and may lie more than a turn apart or in falling order,
  // so code that takes them for 0 to 360 is put to the test.
  void Fill(TJwwEntArc& e) {
    e = {{},           U(-1e3, 1e3), U(-1e3, 1e3), U(1, 100),
         U(-400, 400), U(-400, 400), Flat(),       U(-360, 360)};
  }
  void Fill(TJwwEntText& e) {
    e = {};
    // A style other than 0 matters here: scaling resets cn to 0, while a turn or a mirror has to
    // leave the 3 in place, and ExpectSameRecord compares it.
    e.cn = 3;
    e.mw = U(1, 5);
    e.mh = U(1, 5);
    e.md = U(0, 1);
    e.x1 = U(-1e3, 1e3);
    e.y1 = U(-1e3, 1e3);
    e.x2 = U(-2, 2);
    e.y2 = U(-2, 2);
    e.st = u"ab\u65E5";
  }
  void Fill(TJwwEntPnt& e) { e = {{}, U(-1e3, 1e3), U(-1e3, 1e3)}; }
  void Fill(TJwwEntMark& e) { e = {{}, U(-1e3, 1e3), U(-1e3, 1e3), U(0.5, 3), U(-180, 180), 4}; }
  void Fill(TJwwEntDim& e) {
    Fill(e.lin);
    // Fill for a line sets the number 3, which would make the dimension's own line part of a
    // polyline, so it is set back to 0.
    e.lin.CrvNo = 0;
    Fill(e.txt);
  }
  void Fill(TJwwEntBlk& e) { e = {{}, U(-1e3, 1e3), U(-1e3, 1e3), u"door"}; }
  void Fill(TJwwEntSld2& e) { e = {{}, 0, U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3)}; }
  void Fill(TJwwEntSld3& e) {
    e = {{}, 0, U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3), U(-1e3, 1e3)};
  }
  void Fill(TJwwEntSld4& e) {
    e = {{},           0,
         U(-1e3, 1e3), U(-1e3, 1e3),
         U(-1e3, 1e3), U(-1e3, 1e3),
         U(-1e3, 1e3), U(-1e3, 1e3),
         U(-1e3, 1e3), U(-1e3, 1e3)};
  }
  void Fill(TJwwEntSldC& e) {
    // The remainder by 4 below must match the length of this array: a code added here is not
    // picked until that number changes too.
    static constexpr int32_t kCodes[] = {100, 5, 0, -1};
    e = {{},           0,
         U(-1e3, 1e3), U(-1e3, 1e3),
         U(1, 100),    Flat(),
         U(-360, 360), U(-400, 400),
         U(-400, 400), kCodes[rng_() % 4]};
  }
  // The two radius ranges do not overlap: the outer is at least 50 and the inner at most 40, so
  // the ring keeps a width before it is mapped.
  void Fill(TJwwEntSldD& e) {
    e = {{},           0,       U(-1e3, 1e3), U(-1e3, 1e3),
         U(50, 100),   Flat(),  U(-360, 360), U(-400, 400),
         U(-400, 400), U(1, 40)};
  }

  // Picks a map that keeps shapes similar: a turn, a mirror, a uniform scale, a move, or a chain
  // of the first three. The order in which function arguments are drawn is up to the compiler, so
  // one seed may give different maps on different compilers.
  Affine AnySimilarity() {
    switch (rng_() % 5) {
      case 0:
        return Affine::Rotate(U(-720, 720), U(-500, 500), U(-500, 500));
      case 1:
        return Affine::Mirror(U(-500, 500), U(-500, 500), U(-500, 500), U(-500, 500));
      case 2:
        return Affine::Scale(U(0.2, 5), U(-500, 500), U(-500, 500));
      case 3:
        return Affine::Translate(U(-500, 500), U(-500, 500));
      default:
        // The second point of this mirror has y = 1, so it cannot coincide with the origin, which
        // would turn the mirror into the identity.
        return Affine::Rotate(U(-180, 180))
            .Then(Affine::Mirror(0, 0, U(-1, 1), 1))
            .Then(Affine::Scale(U(0.5, 2), U(-9, 9), U(-9, 9)));
    }
  }

 private:
  // A flattening between 0.2 and 1.5 with a random sign. It stays clear of zero, where the ellipse
  // would collapse, and values above 1 make the second radius the longer one.
  double Flat() {
    const double h = U(0.2, 1.5);
    return rng_() % 2 ? h : -h;
  }
  std::mt19937 rng_;
};

// Points on every part of s.
std::vector<Point> Samples(const kt53::Shapes& s) {
  std::vector<Point> pts;
  const auto arc = [&pts](const kt53::EllipseArc& a) {
    // Nine points from start to end, both included: a start of 0 and a sweep of 90 gives 0, 11.25,
    // 22.5 and so on to 90. On a whole ellipse the first and last coincide.
    for (int k = 0; k <= 8; ++k) pts.push_back(kt53::PointAt(a, a.start + a.sweep * k / 8));
  };
  if (s.segment) {
    const kt53::Segment& g = *s.segment;
    pts.insert(pts.end(), {{g.x1, g.y1}, {g.x2, g.y2}, {(g.x1 + g.x2) / 2, (g.y1 + g.y2) / 2}});
  }
  if (s.arc) arc(*s.arc);
  if (s.region) {
    const kt53::Region& g = *s.region;
    if (g.kind == kt53::RegionKind::Polygon) {
      // Only the first count entries of corners belong to the polygon, so a triangle must not
      // contribute the unused fourth one.
      pts.insert(pts.end(), g.corners.begin(), g.corners.begin() + g.count);
    } else {
      arc(g.outer);
      if (g.kind == kt53::RegionKind::Ring) arc(g.inner);
      // The two straight sides of a sector meet at the centre, so that point is sampled as well.
      // Points along the sides are not, and OnShapes would not accept them.
      if (g.kind == kt53::RegionKind::Sector) pts.push_back({g.outer.cx, g.outer.cy});
    }
  }
  if (s.text) {
    for (int32_t k = 0; k < 4; ++k) pts.push_back(s.text->Corner(k));
  }
  if (s.dot) pts.push_back({s.dot->x, s.dot->y});
  if (s.mark) pts.push_back({s.mark->x, s.mark->y});
  if (s.insert) pts.push_back({s.insert->x, s.insert->y});
  return pts;
}

// Moves p to the arc's centre, undoes the tilt and divides by the radii, so that the ellipse
// becomes the unit circle. With rx 10, ry 5, no tilt and the centre at the origin, (0, 5) gives u
// = 0, v = 1 and t = 90. So t is the ellipse's parameter, which differs from the direction of p
// when the radii differ. A zero radius must not reach this.
bool OnArc(const kt53::EllipseArc& a, Point p) {
  const double k = a.tilt * kDeg, dx = p.x - a.cx, dy = p.y - a.cy;
  const double u = (dx * std::cos(k) + dy * std::sin(k)) / a.rx;
  const double v = (-dx * std::sin(k) + dy * std::cos(k)) / a.ry;
  if (std::fabs(std::hypot(u, v) - 1) > kTol) return false;
  const double t = std::atan2(v, u) / kDeg;
  // An end point can come out a rounding error outside the sweep, so the angle is also tried a
  // millionth of a degree to either side.
  return kt53::OnArc(a, t) || kt53::OnArc(a, t + 1e-6) || kt53::OnArc(a, t - 1e-6);
}

// Projects p on the line, clamps the foot to the segment and measures the distance to it. A
// segment of zero length would divide by zero, so t is then 0 and the distance is taken to its
// first point.
bool OnSegment(const kt53::Segment& g, Point p) {
  const double lx = g.x2 - g.x1, ly = g.y2 - g.y1, n = lx * lx + ly * ly;
  const double t = n == 0 ? 0 : std::clamp(((p.x - g.x1) * lx + (p.y - g.y1) * ly) / n, 0.0, 1.0);
  return Dist(p, {g.x1 + t * lx, g.y1 + t * ly}) < kTol;
}

// True when p lies on the shapes s: on a segment or an arc, or at one of the points that
// bound a polygon, a text box or a dot.
bool OnShapes(const kt53::Shapes& s, Point p) {
  if (s.segment && OnSegment(*s.segment, p)) return true;
  if (s.arc && OnArc(*s.arc, p)) return true;
  if (s.region) {
    const kt53::Region& g = *s.region;
    if (g.kind == kt53::RegionKind::Polygon) {
      // Corners are compared, not edges, which matches what Samples yields for a polygon. A sample
      // taken along an edge would fail here.
      for (int32_t k = 0; k < g.count; ++k) {
        if (Dist(p, g.corners[static_cast<size_t>(k)]) < kTol) return true;
      }
    } else {
      if (OnArc(g.outer, p)) return true;
      if (g.kind == kt53::RegionKind::Ring && OnArc(g.inner, p)) return true;
      if (g.kind == kt53::RegionKind::Sector && Dist(p, {g.outer.cx, g.outer.cy}) < kTol) {
        return true;
      }
    }
  }
  if (s.text) {
    for (int32_t k = 0; k < 4; ++k) {
      if (Dist(p, s.text->Corner(k)) < kTol) return true;
    }
  }
  // A shape that is absent is stood for by NaN: its distance to p then compares false with the
  // tolerance, so it cannot match.
  for (const auto& q : {s.dot ? Point{s.dot->x, s.dot->y} : Point{NAN, NAN},
                        s.mark ? Point{s.mark->x, s.mark->y} : Point{NAN, NAN},
                        s.insert ? Point{s.insert->x, s.insert->y} : Point{NAN, NAN}}) {
    if (Dist(p, q) < kTol) return true;
  }
  return false;
}

// Every number of a record in the order of its description, angles reduced to one turn;
// its texts apart.
struct Flat {
  std::vector<double> numbers;
  std::vector<std::u16string> texts;
};

template <typename R>
void Flatten(const R& rec, Flat& out) {
  // Nested records are flattened in place by recursion, so a dimension yields the fields of its
  // line and its text. Angles are recognised by field name: one with a new name has to be added to
  // the list, or equal directions such as -90 and 270 will compare as different.
  kt53::ForEachField(rec, [&](std::string_view name, const auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (kt53::kDescribed<V>) {
      Flatten(v, out);
    } else if constexpr (std::is_same_v<V, std::u16string>) {
      out.texts.push_back(v);
    } else if (name == "ka" || name == "sa" || name == "ea" || name == "da" || name == "ang") {
      // The inner remainder keeps the sign, so a turn is added before the second one: -90 becomes
      // 270 and 400 becomes 40.
      const double r = std::fmod(std::fmod(static_cast<double>(v), 360) + 360, 360);
      // An angle a rounding error below a full turn counts as 0. Otherwise 359.9999999999 and 0,
      // the same direction, would differ by almost 360.
      out.numbers.push_back(r > 360 - 1e-9 ? 0 : r);
    } else {
      out.numbers.push_back(static_cast<double>(v));
    }
  });
}

template <typename R>
void ExpectSameRecord(const R& got, const R& want) {
  Flat g, w;
  Flatten(got, g);
  Flatten(want, w);
  // The sizes are asserted first because the loop indexes both lists by the length of one.
  ASSERT_EQ(g.numbers.size(), w.numbers.size());
  for (size_t i = 0; i < g.numbers.size(); ++i) {
    // The tolerance grows with the value: 1e-9 at zero, about 1e-6 at 1000. A plain relative one
    // would demand exact equality at zero.
    EXPECT_NEAR(g.numbers[i], w.numbers[i], 1e-9 * (1 + std::fabs(w.numbers[i]))) << "field " << i;
  }
  EXPECT_EQ(g.texts, w.texts);
}

// Points sampled on rec's shapes, mapped by m, lie on mapped's shapes, and back.
template <typename R>
void ExpectShapesMapped(const R& rec, const R& mapped, const Affine& m) {
  const kt53::Shapes before = kt53::ShapesOf(rec), after = kt53::ShapesOf(mapped);
  // A failed assertion leaves this helper, not the test that called it, so the caller goes on to
  // its next kind.
  ASSERT_TRUE(before.drawable && after.drawable);
  for (const Point p : Samples(before)) {
    const Point q = m.Apply(p);
    EXPECT_TRUE(OnShapes(after, q)) << p.x << " " << p.y << " -> " << q.x << " " << q.y;
  }
  // The way back is needed as well: a mapped arc that came out too long would still hold each
  // forward point, and its surplus shows up only when its own samples are mapped back. The map
  // must therefore have an inverse.
  const Affine inverse = m.Inverse();
  for (const Point q : Samples(after)) EXPECT_TRUE(OnShapes(before, inverse.Apply(q)));
}

// Each expected point can be checked on paper. Scaling by 3 about (1, 1) takes (2, 0), which lies
// (1, -1) from the centre, to (3, -3) from it, so to (4, -2). The last case fixes the order of
// Then: (1, 0) is turned to (0, 1) and then moved to (10, 1), while moving first would end at (0,
// 11).
TEST(TransformTest, FactoriesMapPointsAsComputedByHand) {
  struct Case {
    const char* name;
    Affine m;
    Point from, to;
  } cases[] = {
      {"translate", Affine::Translate(3, -4), {1, 1}, {4, -3}},
      {"quarter turn about (1, 1)", Affine::Rotate(90, 1, 1), {2, 1}, {1, 2}},
      {"half turn", Affine::Rotate(-180), {2, 3}, {-2, -3}},
      {"turn by 30", Affine::Rotate(30), {2, 0}, {std::sqrt(3.0), 1}},
      {"scale about (1, 1)", Affine::Scale(3, 1, 1), {2, 0}, {4, -2}},
      {"mirror about the diagonal", Affine::Mirror(0, 0, 5, 5), {1, 0}, {0, 1}},
      {"mirror about x = 2", Affine::Mirror(2, 0, 2, 7), {5, 1}, {-1, 1}},
      {"mirror about coinciding points: identity", Affine::Mirror(1, 1, 1, 1), {5, 1}, {5, 1}},
      {"turn, then move", Affine::Rotate(90).Then(Affine::Translate(10, 0)), {1, 0}, {10, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point p = c.m.Apply(c.from);
    EXPECT_NEAR(p.x, c.to.x, 1e-12);
    EXPECT_NEAR(p.y, c.to.y, 1e-12);
    EXPECT_TRUE(c.m.IsSimilarity());
  }
  // A quarter turn is exact, so four of them are the identity to the bit.
  const Affine q = Affine::Rotate(90, 3, 7);
  const Point back = q.Then(q).Then(q).Then(q).Apply({123.456, -7.25});
  EXPECT_EQ(back.x, 123.456);
  EXPECT_EQ(back.y, -7.25);
  EXPECT_TRUE(Affine::Mirror(0, 0, 1, 2).Mirrors());
  EXPECT_FALSE(Affine::Rotate(77).Mirrors());
  // The six numbers are two rows: x becomes 2x and y stays y, so the axes are scaled unequally.
  EXPECT_FALSE((Affine{2, 0, 0, 0, 1, 0}).IsSimilarity());
}

// Any affine map that does not flatten the plane: a shear, a stretch, both with a mirror.
TEST(TransformTest, GeneralMapsKeepEllipsesAndCornerShapesAndRefuseTheRest) {
  Records gen(11);
  for (int round = 0; round < 40; ++round) {
    // The order is a, b, c, d, e, f, with x' = ax + by + c and y' = dx + ey + f. The third and
    // sixth are offsets, hence their wider range.
    const Affine m{gen.U(-2, 2), gen.U(-2, 2), gen.U(-50, 50),
                   gen.U(-2, 2), gen.U(-2, 2), gen.U(-50, 50)};
    // A determinant near zero squashes the plane almost flat, which would make the inverse in
    // ExpectShapesMapped too inaccurate for the tolerance. The absolute value lets mirroring maps
    // through. Similarities are skipped because the refusals expected below do not apply to them.
    if (std::fabs(m.a * m.e - m.b * m.d) < 0.1 || m.IsSimilarity()) continue;
    kt53::ForEachKind([&](auto k) {
      using R = kt53::Record<k.value>;
      SCOPED_TRACE(std::string(kt53::KindTraits<k.value>::name) + " round " +
                   std::to_string(round));
      R rec{};
      gen.Fill(rec);
      R mapped = rec;
      const TransformStatus s = kt53::TransformRecord(mapped, m);
      // The kinds that can store the image of a general map. A new kind missing from this list is
      // expected to be refused, so it has to be added here if its record can hold the result.
      constexpr bool kHeld = std::is_same_v<R, TJwwEntLine> || std::is_same_v<R, TJwwEntArc> ||
                             std::is_same_v<R, TJwwEntPnt> || std::is_same_v<R, TJwwEntSld2> ||
                             std::is_same_v<R, TJwwEntSld3> || std::is_same_v<R, TJwwEntSld4> ||
                             std::is_same_v<R, TJwwEntSldC> || std::is_same_v<R, TJwwEntSldD>;
      if constexpr (std::is_same_v<R, TJwwEntBlk>) {
        EXPECT_EQ(s, TransformStatus::BlockTurned);
      } else if constexpr (!kHeld) {
        EXPECT_EQ(s, TransformStatus::NotSimilar);
        // A refusal must leave the record untouched, not half mapped.
        ExpectSameRecord(mapped, rec);
      } else {
        ASSERT_EQ(s, TransformStatus::Done);
        ExpectShapesMapped(rec, mapped, m);
      }
    });
  }
}

TEST(TransformTest, MappedShapesAreTheShapesOfTheMappedRecord) {
  Records gen(2027);
  for (int round = 0; round < 40; ++round) {
    const Affine m = gen.AnySimilarity();
    kt53::ForEachKind([&](auto k) {
      using R = kt53::Record<k.value>;
      SCOPED_TRACE(std::string(kt53::KindTraits<k.value>::name) + " round " +
                   std::to_string(round));
      R rec{};
      gen.Fill(rec);
      R mapped = rec;
      const TransformStatus s = kt53::TransformRecord(mapped, m);
      if constexpr (std::is_same_v<R, TJwwEntBlk>) {
        // Only a pure move reports Done for a block. The shapes are compared in either case,
        // because the insertion point is mapped even when BlockTurned is returned.
        EXPECT_TRUE(s == TransformStatus::Done || s == TransformStatus::BlockTurned);
      } else {
        ASSERT_EQ(s, TransformStatus::Done);
      }
      ExpectShapesMapped(rec, mapped, m);
      if constexpr (std::is_same_v<R, TJwwEntMark>) {
        // The mark's direction turns with the map.
        const Point d = m.ApplyVector(std::cos(rec.ang * kDeg), std::sin(rec.ang * kDeg));
        // A scaling map changes the length of the vector, so it is divided out before the
        // comparison. Comparing cosine and sine, not the angles, avoids a false difference of a
        // whole turn.
        const double n = std::hypot(d.x, d.y);
        EXPECT_NEAR(d.x / n, std::cos(mapped.ang * kDeg), 1e-9);
        EXPECT_NEAR(d.y / n, std::sin(mapped.ang * kDeg), 1e-9);
        // The size factor bai stays the same even under a scaling map, unlike a text's sizes.
        EXPECT_EQ(mapped.bai, rec.bai);
      }
    });
  }
}

TEST(TransformTest, QuarterTurnsAndMirrorsGiveTheRecordsBack) {
  Records gen(53);
  for (int round = 0; round < 10; ++round) {
    const double cx = gen.U(-500, 500), cy = gen.U(-500, 500);
    const Affine turn = Affine::Rotate(90, cx, cy);
    const Affine mirror =
        Affine::Mirror(gen.U(-500, 500), gen.U(-500, 500), gen.U(-500, 500), gen.U(-500, 500));
    kt53::ForEachKind([&](auto k) {
      using R = kt53::Record<k.value>;
      SCOPED_TRACE(std::string(kt53::KindTraits<k.value>::name));
      R rec{};
      gen.Fill(rec);
      R turned = rec, mirrored = rec;
      // The status is not checked because a block reports BlockTurned on a turn. What counts is
      // the final record, whose angles may have gained a full turn that Flatten takes off again.
      for (int i = 0; i < 4; ++i) kt53::TransformRecord(turned, turn);
      for (int i = 0; i < 2; ++i) kt53::TransformRecord(mirrored, mirror);
      ExpectSameRecord(turned, rec);
      ExpectSameRecord(mirrored, rec);
    });
  }
}

TEST(TransformTest, WhatARecordCannotHoldIsReported) {
  const Affine stretch{2, 0, 0, 0, 1, 0};
  TJwwEntText text{};
  text.x1 = 1;
  text.x2 = 1;
  text.mw = text.mh = 2;
  text.st = u"a";
  const TJwwEntText text_before = text;
  EXPECT_EQ(kt53::TransformRecord(text, stretch), TransformStatus::NotSimilar);
  ExpectSameRecord(text, text_before);
  // A circle cannot become the ellipse a stretch makes of it; an arc can.
  TJwwEntCircle circle{{}, 0, 0, 5};
  EXPECT_EQ(kt53::TransformRecord(circle, stretch), TransformStatus::NotSimilar);
  EXPECT_EQ(circle.cr, 5);
  TJwwEntArc arc{{}, 0, 0, 5, 0, 90, 1, 0};
  // Doubling x takes the circular arc of radius 5 to radii 10 and 5, stored as the longer radius
  // 10 and the flattening 5 / 10 = 0.5.
  EXPECT_EQ(kt53::TransformRecord(arc, stretch), TransformStatus::Done);
  EXPECT_NEAR(arc.cr, 10, 1e-12);
  EXPECT_NEAR(arc.he, 0.5, 1e-12);
  // Lines and solids of corner points take any affine map.
  TJwwEntSld3 tri{{}, 0, 1, 1, 2, 1, 1, 2};
  EXPECT_EQ(kt53::TransformRecord(tri, stretch), TransformStatus::Done);
  EXPECT_EQ(tri.x2, 4);
  // A block moves with its point; only a move keeps all it means.
  TJwwEntBlk blk{{}, 1, 0, u"door"};
  // The two maps act on the same record in turn: (1, 0) moves to (2, 1), and the quarter turn
  // takes that to (-1, 2).
  EXPECT_EQ(kt53::TransformRecord(blk, Affine::Translate(1, 1)), TransformStatus::Done);
  EXPECT_EQ(kt53::TransformRecord(blk, Affine::Rotate(90)), TransformStatus::BlockTurned);
  EXPECT_NEAR(blk.px, -1, 1e-12);
  EXPECT_NEAR(blk.py, 2, 1e-12);
  // A value that would overflow leaves the record as it was.
  TJwwEntLine far{{}, 0, 1e308, 0, 0, 0};
  // 1e308 times 10 exceeds the largest double, about 1.8e308, and would be stored as infinity.
  EXPECT_EQ(kt53::TransformRecord(far, Affine::Scale(10)), TransformStatus::NotFinite);
  EXPECT_EQ(far.x1, 1e308);
  // A scaled text takes the free style, so that its own sizes go out with it.
  TJwwEntText styled = text_before;
  styled.cn = 3;
  EXPECT_EQ(kt53::TransformRecord(styled, Affine::Scale(2)), TransformStatus::Done);
  EXPECT_EQ(styled.cn, 0);
  EXPECT_EQ(styled.mh, 4);
  // A mirrored arc keeps its outline and runs counter-clockwise: its angles swap and negate.
  TJwwEntArc quarter{{}, 0, 0, 10, 0, 90, 0.5, 0};
  // Mirrored about the y axis, the quarter from 0 to 90 covers 90 to 180. The record holds it as
  // -90 to 0 with the axis turned by 180, which adds up to the same span.
  EXPECT_EQ(kt53::TransformRecord(quarter, Affine::Mirror(0, 0, 0, 1)), TransformStatus::Done);
  EXPECT_EQ(quarter.sa, -90);
  EXPECT_EQ(quarter.ea, -0.0);
  EXPECT_NEAR(quarter.ka, 180, 1e-12);
}

TEST(TransformTest, WholeDrawingKeepsIndexAttributesAndPolylines) {
  TJGdata jg;
  jg.S_Init();
  // The colour is set before anything is built, since the entities take it on when they are added.
  // It is looked for again on a line after both transforms.
  jg.A_Col(5, 0);
  ASSERT_NE(jg.A_PLine({{0, 0}, {10, 0}, {10, 10}}, false), 0);
  jg.A_Circle(5, 5, 2);
  jg.A_Text(0, 1, 1, 1, 0, u"x");
  jg.A_Ten(3, 3);
  // A copy, because the index is compared after the transforms. EntNo can be longer than EntN, so
  // only the entries in use are taken.
  const std::vector<TJwwEntNo> index(jg.EntNo.begin(), jg.EntNo.begin() + jg.EntN);
  // Only the circle and the text are picked.
  const kt53::TransformReport picked =
      kt53::TransformIf(jg, Affine::Translate(100, 0), [](kt53::EntityRef ref, const auto&) {
        return ref.kind == kt53::EntityKind::Circle || ref.kind == kt53::EntityKind::Text;
      });
  EXPECT_EQ(picked.done, 2);
  EXPECT_EQ(jg.EntCirc[0].cx, 105);
  EXPECT_EQ(jg.EntPnt[0].px, 3);
  const kt53::TransformReport all = kt53::Transform(jg, Affine::Rotate(90));
  EXPECT_TRUE(all.exact());
  // Two polyline segments, the circle, the text and the point.
  EXPECT_EQ(all.done, 5);
  ASSERT_EQ(jg.EntN, static_cast<int32_t>(index.size()));
  for (size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(jg.EntNo[i].yn, index[i].yn);
    EXPECT_EQ(jg.EntNo[i].no, index[i].no);
  }
  // The polyline stays joined, its number and colour kept.
  EXPECT_EQ(jg.EntLine[0].CrvNo, jg.EntLine[1].CrvNo);
  // Exact equality is meant: both segments hold the same corner and go through the same
  // arithmetic, so a difference in the last bit would already open the polyline.
  EXPECT_EQ(jg.EntLine[0].x2, jg.EntLine[1].x1);
  EXPECT_EQ(jg.EntLine[0].y2, jg.EntLine[1].y1);
  EXPECT_EQ(jg.EntLine[1].att.Col, 5);
  EXPECT_EQ(jg.EntLine[1].x2, -10);
  EXPECT_EQ(jg.EntLine[1].y2, 10);
}

TEST(TransformTest, TheAnswerReadsBackAsTheMappedRecords) {
  Records gen(7);
  TJGdata jg;
  jg.S_Init();
  for (int i = 0; i < 5; ++i) {
    jg.A_Line(gen.U(-1e3, 1e3), gen.U(-1e3, 1e3), gen.U(-1e3, 1e3), gen.U(-1e3, 1e3));
    jg.A_Circle(gen.U(-1e3, 1e3), gen.U(-1e3, 1e3), gen.U(1, 50));
    jg.A_Arc(gen.U(-1e3, 1e3), gen.U(-1e3, 1e3), gen.U(1, 50), gen.U(0, 360), gen.U(0, 360), 0.5,
             gen.U(0, 90));
    jg.A_Mjs(0, 2, 3, 0.5, 1, 0);
    // The letter runs from A to E with the round, so texts that came back in the wrong order would
    // be noticed.
    jg.A_Text(0, gen.U(-1e3, 1e3), gen.U(-1e3, 1e3), 1, 1,
              u"note " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    jg.A_Ten(gen.U(-1e3, 1e3), gen.U(-1e3, 1e3));
    jg.A_Mark(gen.U(-1e3, 1e3), gen.U(-1e3, 1e3), 2, gen.U(0, 90), 3);
    jg.A_Dim(0, 0, gen.U(1, 1e3), 0, 5, 1, 1, 0, u"L");
    jg.A_Solid3(0, 0, gen.U(1, 100), 0, 0, gen.U(1, 100));
    jg.A_Solid4(0, 0, 10, 0, 10, 10, 0, gen.U(5, 20));
    jg.A_SolidC(gen.U(-1e3, 1e3), 0, 10, 1, 0, 10, 100, 0);
    jg.A_SolidO(gen.U(-1e3, 1e3), 0, 10, 0.5, 30, 10, 100, 4);
  }
  // Every record must have been mapped in full, since the comparison below takes the mapped
  // drawing as the truth. No block is built, as the answer does not carry them.
  ASSERT_TRUE(
      kt53::Transform(jg, Affine::Rotate(gen.U(0, 360), 5, 5).Then(Affine::Mirror(0, 0, 1, 3)))
          .exact());
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  jg.S_Init();
  jg.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  ASSERT_TRUE(jg.SaveTempFile(file));
  TJGdata back;
  ASSERT_TRUE(back.OpenTempFile(file));
  ASSERT_EQ(back.EntN, jg.EntN);
  kt53::ForEachKind([&](auto k) {
    SCOPED_TRACE(std::string(kt53::KindTraits<k.value>::name));
    // Records are paired by position within their kind, so the counts must agree first. On a
    // failure the assertion leaves the lambda for this kind only.
    ASSERT_EQ(kt53::Count<k.value>(back), kt53::Count<k.value>(jg));
    for (int32_t i = 0; i < kt53::Count<k.value>(jg); ++i) {
      const auto& want = kt53::List<k.value>(jg)[static_cast<size_t>(i)];
      const auto& got = kt53::List<k.value>(back)[static_cast<size_t>(i)];
      // The file holds 15 significant digits: the records agree to that, and so do their
      // shapes.
      ExpectSameRecord(got, want);
      const kt53::Shapes a = kt53::ShapesOf(want), b = kt53::ShapesOf(got);
      for (const Point p : Samples(a)) EXPECT_TRUE(OnShapes(b, p));
    }
  });
}

// The bits of every double of rec, so that NaN compares too.
template <typename R>
void Bits(const R& rec, std::vector<uint64_t>& out) {
  // Only doubles are gathered; integers and texts are passed over. Comparing bits also tells 0.0
  // from -0.0, which an ordinary comparison would not.
  kt53::ForEachField(rec, [&](std::string_view, const auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (kt53::kDescribed<V>) {
      Bits(v, out);
    } else if constexpr (std::is_same_v<V, double>) {
      uint64_t b = 0;
      std::memcpy(&b, &v, sizeof b);
      out.push_back(b);
    }
  });
}

// Records holding values that break arithmetic: a record mapped is finite throughout, and
// one that is not mapped is left exactly as it was.
TEST(TransformTest, HostileRecordsAreMappedFiniteOrLeftAlone) {
  std::mt19937 rng(3);
  // One map of each sort, taken in rotation, so each meets 60 of the 300 rounds. The move by 1e300
  // brings large values close to overflow, and the last map is no similarity, so it also exercises
  // the refusals.
  const Affine maps[] = {Affine::Rotate(37, 1, 2), Affine::Mirror(0, 0, 1, 3), Affine::Scale(3),
                         Affine::Translate(1e300, 0), Affine{2, 1, 0, 0, 1, 0}};
  for (int round = 0; round < 300; ++round) {
    const Affine& m = maps[static_cast<size_t>(round) % std::size(maps)];
    kt53::ForEachKind([&](auto k) {
      using R = kt53::Record<k.value>;
      SCOPED_TRACE(std::string(kt53::KindTraits<k.value>::name) + " round " +
                   std::to_string(round));
      R rec{};
      testing_support::FillHostile(rec, rng);
      R mapped = rec;
      const TransformStatus s = kt53::TransformRecord(mapped, m);
      std::vector<uint64_t> before, after;
      Bits(rec, before);
      Bits(mapped, after);
      // BlockTurned belongs with Done because the block's point has been changed. Any other status
      // promises an untouched record.
      if (s == TransformStatus::Done || s == TransformStatus::BlockTurned) {
        for (size_t i = 0; i < after.size(); ++i) {
          double v = 0;
          std::memcpy(&v, &after[i], sizeof v);
          EXPECT_TRUE(std::isfinite(v)) << "field " << i;
        }
      } else {
        EXPECT_EQ(after, before);
      }
    });
  }
}

}  // namespace

namespace {

// Reads into back the answer S_EntAll makes of jg, as the host reads it.
void Answered(TJGdata& jg, TJGdata& back) {
  // The output state is reset before S_EntAll so that the answer holds just this drawing. The
  // eight values of -1 override nothing, and the bytes are read back from memory without a file.
  jg.S_Init();
  jg.StopJwwGaibu();
  jg.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  EXPECT_TRUE(back.OpenTempBytes(jg.AnswerBytes(kt53::AnswerEncoding::Utf8WithMark)).ok());
}

// A round record that is whole, or drawn by a negative radius, in a drawing of its own.
struct RoundCase {
  const char* what;
  std::function<void(TJGdata&)> add;
};

// Wholeness is written in three ways here: a span of 0 to 360, a span of one turn that starts
// elsewhere, and two equal angles, which mean a full ellipse and not an empty arc.
const RoundCase kWholeEllipses[] = {
    {"arc 0 to 360", [](TJGdata& d) { d.A_Arc(3, 4, 10, 0, 360, 0.5, 20); }},
    {"arc of equal angles", [](TJGdata& d) { d.A_Arc(3, 4, 10, 37.3, 37.3, 1, 0); }},
    {"sc 0 to 360", [](TJGdata& d) { d.A_SolidC(3, 4, 10, 0.7, 10, 0, 360, 0); }},
    {"sg 10 to 370", [](TJGdata& d) { d.A_SolidG(3, 4, 10, 0.7, 10, 10, 370, 4); }},
};

// Maps that are not similarities: a shear, a stretch, a mirroring shear.
const Affine kGeneralMaps[] = {{2, 1, 0, 0, 1, 0}, {3, 0, 5, 0, 1, -2}, {-1, 2, 0, 1, 1, 0}};

// An outline with neither arc nor region gives false, so a figure that came back as another kind
// of shape fails the test.
bool WholeOutline(const kt53::Shapes& s) {
  if (s.arc) return s.arc->whole();
  return s.region && s.region->outer.whole();
}

TEST(TransformTest, AWholeEllipseUnderAnyMapReadsBackWhole) {
  for (const RoundCase& c : kWholeEllipses) {
    for (const Affine& m : kGeneralMaps) {
      SCOPED_TRACE(std::string(c.what) + " by " + std::to_string(m.a) + " " + std::to_string(m.b));
      TJGdata jg;
      jg.S_Init();
      c.add(jg);
      const kt53::TransformReport report = kt53::Transform(jg, m);
      ASSERT_EQ(report.done, 1);
      ASSERT_TRUE(report.exact());
      TJGdata back;
      Answered(jg, back);
      ASSERT_EQ(back.EntN, 1);
      // Starts as false, so a walk that visits nothing cannot pass.
      bool whole = false;
      kt53::ForEachEntity(back, [&](kt53::EntityRef, const auto& rec) {
        whole = WholeOutline(kt53::ShapesOf(rec));
      });
      EXPECT_TRUE(whole);
    }
  }
}

// A map that flattens the plane makes segments of ellipses and points of some lines: those
// records are refused and go out as they were; what is reported done reaches the answer.
TEST(TransformTest, WhatAMapMakesDegenerateIsRefusedAndSentAsItWas) {
  const Affine flatten{1, 0, 0, 0, 0, 0};  // onto the x axis
  TJGdata jg;
  jg.S_Init();
  jg.A_Arc(0, 5, 10, 0, 90, 0.5, 0);
  jg.A_SolidC(0, 5, 10, 1, 0, 0, 90, 0);
  jg.A_SolidO(0, 5, 10, 1, 0, 0, 90, 4);
  // Both ends land on (7, 0), so no line is left. The next one, from (0, 1) to (5, 2), becomes (0,
  // 0) to (5, 0) and survives.
  jg.A_Line(7, 0, 7, 9);  // becomes a point
  jg.A_Line(0, 1, 5, 2);  // becomes a segment of the axis
  jg.A_Circle(0, 0, 3);
  jg.A_Line(0, 0, 1, 0);
  // This first transform refuses everything and so leaves the drawing unchanged, which the second
  // one relies on.
  const kt53::TransformReport shrunk = kt53::Transform(jg, Affine::Scale(1e-12));
  EXPECT_EQ(shrunk.refused.size(), 7u);  // all of them would be dropped
  const kt53::TransformReport report = kt53::Transform(jg, flatten);
  EXPECT_EQ(report.done, 2);  // the slanted line and the line along the axis
  // These are positions in drawing order: the arc, the two round solids, the upright line and the
  // circle. Positions 4 and 6 are the two lines that were done.
  EXPECT_EQ(report.refused, (std::vector<int32_t>{0, 1, 2, 3, 5}));
  TJGdata back;
  Answered(jg, back);
  EXPECT_EQ(back.EntN, 7);
  EXPECT_EQ(back.EntArc[0].he, 0.5);
  EXPECT_EQ(back.EntSldO[0].ri, 4);
  // The refused line keeps its far end at y = 9, while the accepted one after it now ends on the
  // axis.
  EXPECT_EQ(back.EntLine[0].y2, 9);
  EXPECT_EQ(back.EntLine[1].y2, 0);
}

TEST(TransformTest, AMirrorOrInverseOfExtremeSizesIsExact) {
  // Distances whose squares leave the range of a double: 1e200 squared overflows and 1e-200
  // squared becomes 0. From -1e308 to 1e308 even the plain difference overflows, so the direction
  // of the axis has to be scaled before it is used.
  struct Mirror {
    const char* what;
    Affine m;
    Point to;
  } mirrors[] = {
      {"about the x axis, points 1e200 apart", Affine::Mirror(0, 0, 1e200, 0), {3, -4}},
      {"about the x axis, points 1e-200 apart", Affine::Mirror(-5e-201, 0, 5e-201, 0), {3, -4}},
      {"about the x axis, from -1e308 to 1e308", Affine::Mirror(-1e308, 0, 1e308, 0), {3, -4}},
      {"about the y axis, points 1e-300 apart", Affine::Mirror(0, 0, 0, 1e-300), {-3, 4}},
      {"about the x axis, far from the origin", Affine::Mirror(1e300, 0, 7e299, 0), {3, -4}},
  };
  for (const Mirror& c : mirrors) {
    SCOPED_TRACE(c.what);
    const Point p = c.m.Apply({3, 4});
    EXPECT_NEAR(p.x, c.to.x, 1e-12);
    EXPECT_NEAR(p.y, c.to.y, 1e-12);
  }
  // The determinant alone cannot decide these: for a scale of 1e-200 it would be 1e-400, which
  // rounds to 0 although the map can be undone.
  struct Inverse {
    const char* what;
    Affine m;
  } inverses[] = {
      {"scale 1e-200", Affine::Scale(1e-200)},
      {"scale 1e200", Affine::Scale(1e200, 7, -3)},
      {"a stretch of 1e-200 by 1e200", {1e-200, 0, 0, 0, 1e200, 0}},
      {"a turn scaled by 1e-300", Affine::Rotate(30).Then(Affine::Scale(1e-300))},
      {"a mirror scaled by 1e150", Affine::Mirror(0, 0, 1, 2).Then(Affine::Scale(1e150))},
      {"a shear moved", {2, 1, 3, 0, 1, 4}},
  };
  for (const Inverse& c : inverses) {
    SCOPED_TRACE(c.what);
    const Point p = c.m.Then(c.m.Inverse()).Apply({3, 4});
    EXPECT_NEAR(p.x, 3, 1e-9);
    EXPECT_NEAR(p.y, 4, 1e-9);
  }
  // No inverse: the identity.
  for (const Affine& none : {Affine{1, 0, 0, 0, 0, 0}, Affine::Scale(INFINITY)}) {
    const Point p = none.Inverse().Apply({3, 4});
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
  }
}

// A map that is not finite maps nothing: every kind is left as it was, reported not finite.
TEST(TransformTest, AMapThatIsNotFiniteLeavesEveryKindNotFinite) {
  const Affine maps[] = {Affine::Rotate(NAN), Affine::Rotate(INFINITY), Affine::Scale(INFINITY),
                         Affine::Translate(0, NAN)};
  Records gen(5);
  for (const Affine& m : maps) {
    EXPECT_FALSE(m.IsFinite());
    kt53::ForEachKind([&](auto k) {
      using R = kt53::Record<k.value>;
      SCOPED_TRACE(kt53::KindTraits<k.value>::name);
      R rec{};
      gen.Fill(rec);
      R mapped = rec;
      // The check for a finite map comes before the others: a circle is not reported NotSimilar
      // here, nor a block BlockTurned.
      EXPECT_EQ(kt53::TransformRecord(mapped, m), TransformStatus::NotFinite);
      ExpectSameRecord(mapped, rec);
    });
  }
  TJGdata jg;
  jg.S_Init();
  jg.A_Line(0, 0, 1, 1);
  jg.A_Circle(0, 0, 1);
  jg.A_Text(0, 0, 0, 1, 0, u"a");
  const kt53::TransformReport report = kt53::Transform(jg, Affine::Rotate(NAN));
  EXPECT_EQ(report.done, 0);
  EXPECT_TRUE(report.refused.empty());
  EXPECT_EQ(report.notFinite, (std::vector<int32_t>{0, 1, 2}));
  // A huge but finite angle is accepted, because its sine and cosine are still finite.
  EXPECT_TRUE(Affine::Rotate(1e300).IsFinite());
}

// A negative radius is the figure turned half a turn: mapped or not, it reaches the answer as
// the positive radius turned, with the same shapes.
TEST(TransformTest, ANegativeRadiusReachesTheAnswerAsTheSameFigure) {
  const RoundCase cases[] = {
      {"circle", [](TJGdata& d) { d.A_Circle(0, 0, 1); }},
      {"arc", [](TJGdata& d) { d.A_Arc(1, 2, 1, 10, 100, 0.5, 30); }},
      {"sc", [](TJGdata& d) { d.A_SolidC(1, 2, 1, 0.5, 30, 10, 100, 0); }},
      {"so", [](TJGdata& d) { d.A_SolidO(1, 2, 6, 0.5, 30, 10, 100, 2); }},
  };
  const Affine maps[] = {Affine{}, Affine::Rotate(30, 4, 4), Affine::Mirror(0, 0, 1, 2),
                         Affine::Scale(2.5)};
  for (const RoundCase& c : cases) {
    for (const Affine& m : maps) {
      SCOPED_TRACE(c.what);
      TJGdata jg;
      jg.S_Init();
      c.add(jg);
      kt53::ForEachEntity(jg, [](kt53::EntityRef, auto& rec) {
        // The sign is written straight into the record after building, for those kinds that have a
        // cr; the others are filtered out at compile time. The factor enlarges the figure too: a
        // radius of 6 becomes -30.
        if constexpr (requires { rec.cr; }) rec.cr = -std::fabs(rec.cr) * 5;
      });
      ASSERT_TRUE(kt53::Transform(jg, m).exact());
      TJGdata back;
      Answered(jg, back);
      ASSERT_EQ(back.EntN, 1);
      kt53::ForEachKind([&](auto k) {
        if constexpr (requires(kt53::Record<k.value> r) { r.cr; }) {
          // The drawing holds one entity, so kinds with no record are left before element 0 is
          // read.
          if (kt53::Count<k.value>(jg) != 1) return;
          const auto& want = kt53::List<k.value>(jg)[0];
          const auto& got = kt53::List<k.value>(back)[0];
          EXPECT_GT(got.cr, 0);
          const kt53::Shapes a = kt53::ShapesOf(want), b = kt53::ShapesOf(got);
          // Checked both ways, so that neither outline can be merely a part of the other.
          for (const Point p : Samples(a)) EXPECT_TRUE(OnShapes(b, p)) << p.x << " " << p.y;
          for (const Point p : Samples(b)) EXPECT_TRUE(OnShapes(a, p)) << p.x << " " << p.y;
        }
      });
    }
  }
}

// The answer never carries a block placement: a move counts it apart as well as a turn.
TEST(TransformTest, BlockPlacementsAreCountedApart) {
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempBytes("ci 0 0 1\r\nBL 1 1 \"door\r\nBL 2 2 \"door\r\n").ok());
  // The maps run one after the other on the same drawing. Only the circle counts as done; the
  // blocks at positions 1 and 2 are listed apart even for the plain move, for which
  // TransformRecord by itself reports Done.
  for (const Affine& m : {Affine::Translate(1, 1), Affine::Rotate(90)}) {
    const kt53::TransformReport report = kt53::Transform(jg, m);
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(report.blocks, (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(report.exact());
  }
  // A map that is not finite takes precedence: the blocks are then listed with the circle as not
  // finite.
  EXPECT_EQ(kt53::Transform(jg, Affine::Rotate(NAN)).notFinite.size(), 3u);
}

}  // namespace
