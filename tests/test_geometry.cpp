// The geometry layer's values: points as vectors, the curves' ends and the direction in which
// a chain travels each of its parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "geometry/Geometry.h"

namespace {

using kt53::Chain;
using kt53::Curve;
using kt53::EllipseArc;
using kt53::Point;
using kt53::Segment;

void ExpectNear(Point got, Point want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TEST(Vectors, Arithmetic) {
  const Point a{3, 4}, b{-1, 2};
  EXPECT_EQ(a + b, (Point{2, 6}));
  EXPECT_EQ(a - b, (Point{4, 2}));
  EXPECT_EQ(-a, (Point{-3, -4}));
  EXPECT_EQ(a * 2.0, (Point{6, 8}));
  EXPECT_EQ(0.5 * a, (Point{1.5, 2}));
  EXPECT_EQ(a / 2.0, (Point{1.5, 2}));
  EXPECT_EQ(kt53::DotProduct(a, b), 5.0);
  EXPECT_EQ(kt53::CrossProduct(a, b), 10.0);  // b lies counter-clockwise of a
  EXPECT_EQ(kt53::CrossProduct(b, a), -10.0);
  EXPECT_EQ(kt53::Length(a), 5.0);
  EXPECT_EQ(kt53::Distance(a, b), std::sqrt(20.0));
  EXPECT_EQ(kt53::Perp(a), (Point{-4, 3}));
  ExpectNear(kt53::Unit(a), {0.6, 0.8});
  EXPECT_EQ(kt53::Lerp(a, b, 0.5), (Point{1, 3}));
  Point c = a;
  c += b;
  c -= Point{1, 1};
  c *= 2.0;
  EXPECT_EQ(c, (Point{2, 10}));
}

TEST(Vectors, LengthNeitherOverflowsNorUnderflows) {
  EXPECT_DOUBLE_EQ(kt53::Length({3e300, 4e300}), 5e300);
  EXPECT_DOUBLE_EQ(kt53::Length({3e-300, 4e-300}), 5e-300);
  ExpectNear(kt53::Unit({3e300, 4e300}), {0.6, 0.8});
}

TEST(Vectors, UnitOfNothingIsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Point p : {Point{0, 0}, Point{inf, 1}, Point{nan, 0}}) {
    EXPECT_EQ(kt53::Unit(p), (Point{0, 0}));
  }
  EXPECT_FALSE(kt53::IsFinite({nan, 0}));
  EXPECT_TRUE(kt53::IsFinite({1, 2}));
}

TEST(Vectors, RotationAndAngle) {
  ExpectNear(kt53::Rotate({1, 0}, 90), {0, 1});
  ExpectNear(kt53::Rotate({1, 0}, -90), {0, -1});
  // A huge angle keeps its exact remainder: 360 * 2^40 + 90 is a quarter turn.
  ExpectNear(kt53::Rotate({2, 0}, 360.0 * 1099511627776.0 + 90.0), {0, 2});
  ExpectNear(kt53::Rotate({2, 1}, 180, {1, 1}), {0, 1});
  EXPECT_DOUBLE_EQ(kt53::Angle({0, 2}), 90.0);
  EXPECT_DOUBLE_EQ(kt53::Angle({-1, 0}), 180.0);
  EXPECT_DOUBLE_EQ(kt53::Angle({-1, -0.0}), 180.0);  // (-180, 180]: never -180
  EXPECT_DOUBLE_EQ(kt53::Angle({1, -1}), -45.0);
  EXPECT_EQ(kt53::Angle({0, 0}), 0.0);
  ExpectNear(kt53::Direction(135), {-std::sqrt(0.5), std::sqrt(0.5)});
}

TEST(Curves, EndsOfSegmentsAndArcs) {
  const Segment s{1, 2, 3, 4};
  EXPECT_EQ(kt53::StartOf(s), (Point{1, 2}));
  EXPECT_EQ(kt53::EndOf(s), (Point{3, 4}));
  EXPECT_EQ(kt53::Reversed(s), (Segment{3, 4, 1, 2}));
  EXPECT_EQ(kt53::SegmentOf({1, 2}, {3, 4}), s);
  // An ellipse of half-axes 2 and 1 tilted by 90: parameter 0 lies along +y.
  const EllipseArc e{10, 0, 2, 1, 90, 0, 90};
  ExpectNear(kt53::StartOf(e), {10, 2});
  ExpectNear(kt53::EndOf(e), {9, 0});
  const EllipseArc c = kt53::CircleOf({1, 1}, 2, 270, 180);
  EXPECT_EQ(c.rx, c.ry);
  ExpectNear(kt53::StartOf(c), {1, -1});
  ExpectNear(kt53::EndOf(c), {1, 3});
  EXPECT_EQ(kt53::CentreOf(c), (Point{1, 1}));
  EXPECT_TRUE(kt53::OnArc(c, 0));
  EXPECT_FALSE(kt53::OnArc(c, 180));
}

// Which parts a chain travels backwards, for chains put together in every way.
// GCC 12 at -O3 falsely finds the table's vectors of curves uninitialized (fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(Curves, TravelsBackward) {
  // A quarter circle from (1, 0) to (0, 1) and segments around it.
  const EllipseArc q = kt53::CircleOf({0, 0}, 1, 0, 90);
  struct Case {
    const char* name;
    Chain chain;
    std::vector<bool> backward;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one segment reversed stays as it is", {{Segment{1, 0, 0, 0}}}, {false}},
      {"forward", {{Segment{0, 0, 1, 0}, q, Segment{0, 1, 0, 0}}, true}, {false, false, false}},
      // The same square travelled clockwise: every part entered at its end.
      {"clockwise", {{Segment{0, 1, 0, 0}, q, Segment{0, 0, 1, 0}}, true}, {true, true, true}},
      {"first reversed", {{Segment{1, 0, 0, 0}, Segment{1, 0, 1, 5}}}, {true, false}},
      {"an arc entered at its end",
       {{Segment{0, 3, 0, 1}, q, Segment{1, 0, 5, 0}}},
       {false, true, false}},
      // Two halves of a circle: both ends of each meet the other; own directions kept.
      {"two halves",
       {{kt53::CircleOf({0, 0}, 1, 0, 180), kt53::CircleOf({0, 0}, 1, 180, 180)}, true},
       {false, false}},
      // An arc's computed end lies a rounding away from its chord's end: no matter.
      {"arc and chord",
       {{kt53::CircleOf({1, 1}, 2, 0, 180), Segment{-1, 1, 3, 1}}, true},
       {false, false}},
      {"chord and arc clockwise",
       {{Segment{3, 1, -1, 1}, kt53::CircleOf({1, 1}, 2, 0, 180)}, true},
       {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kt53::TravelsBackward(c.chain), c.backward);
  }
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif

}  // namespace

namespace {

using kt53::Crossing;

// Exact for coordinates that are integers times 2^-scale, below 2^60 such units.
int ExactOrient(Point a, Point b, Point c, int scale) {
  const auto i = [scale](double v) { return static_cast<__int128>(std::ldexp(v, scale)); };
  const __int128 det =
      (i(a.x) - i(c.x)) * (i(b.y) - i(c.y)) - (i(a.y) - i(c.y)) * (i(b.x) - i(c.x));
  return det > 0 ? 1 : det < 0 ? -1 : 0;
}

TEST(Orient, NearlyCollinearPointsGetTheExactSign) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> coord(-(int64_t{1} << 40), int64_t{1} << 40);
  std::uniform_int_distribution<int64_t> step(-1024, 1024), far(-(1 << 20), 1 << 20);
  std::uniform_int_distribution<int64_t> nudge(-1, 1);
  const auto at = [](int64_t v) { return std::ldexp(static_cast<double>(v), -20); };
  int rounded_wrong = 0;
  for (int k = 0; k < 20000; ++k) {
    // a far out, b and c on the line from a along d, c nudged off it by a unit or not.
    const int64_t ax = coord(rng), ay = coord(rng), dx = step(rng), dy = step(rng);
    const int64_t kb = far(rng), kc = far(rng);
    const Point a{at(ax), at(ay)}, b{at(ax + kb * dx), at(ay + kb * dy)};
    const Point c{at(ax + kc * dx + nudge(rng)), at(ay + kc * dy + nudge(rng))};
    const int want = ExactOrient(a, b, c, 20);
    ASSERT_EQ(kt53::Orient(a, b, c), want) << k;
    ASSERT_EQ(kt53::Orient(b, c, a), want) << k;
    ASSERT_EQ(kt53::Orient(b, a, c), -want) << k;
  }
  // Points a few units in the last place off (0.5, 0.5) against the line from (12, 12) to
  // (24, 24): the rounded determinant gets many of them wrong.
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) {
      const Point a{0.5 + std::ldexp(i, -53), 0.5 + std::ldexp(j, -53)}, b{12, 12}, c{24, 24};
      const int want = ExactOrient(a, b, c, 53);
      ASSERT_EQ(kt53::Orient(a, b, c), want) << i << ", " << j;
      ASSERT_EQ(kt53::Orient(c, a, b), want) << i << ", " << j;
      const double naive = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
      if ((naive > 0) - (naive < 0) != want) ++rounded_wrong;
    }
  }
  EXPECT_GT(rounded_wrong, 100);
}

TEST(Orient, RefusesWhatIsNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(kt53::Orient({0, 0}, {1, 0}, {nan, 1}), 0);
  EXPECT_EQ(kt53::Orient({0, 0}, {1, 0}, {0.5, 1}), 1);
  EXPECT_EQ(kt53::Orient({0, 0}, {1, 0}, {0.5, -1e-300}), -1);
  EXPECT_EQ(kt53::Orient({0, 0}, {1, 1}, {3, 3}), 0);
}

// The perimeter of an ellipse's arc by Simpson's rule on many steps.
double ArcLengthBySimpson(const EllipseArc& a) {
  const int n = 20000;
  const double t0 = a.start * std::numbers::pi / 180, h = a.sweep * std::numbers::pi / 180 / n;
  double sum = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double t = t0 + h * i;
    const double f = std::hypot(a.rx * std::sin(t), a.ry * std::cos(t));
    sum += f * (i == 0 || i == n ? 1 : i % 2 ? 4 : 2);
  }
  return sum * h / 3;
}

TEST(Queries, LengthsOfCurvesAndChains) {
  EXPECT_DOUBLE_EQ(kt53::Length(Curve{Segment{0, 0, 3, 4}}), 5.0);
  EXPECT_DOUBLE_EQ(kt53::Length(Curve{kt53::CircleOf({5, 5}, 2, 30, 90)}), std::numbers::pi);
  for (const EllipseArc& e :
       {EllipseArc{0, 0, 3, 1, 20, 10, 300}, EllipseArc{1, 2, 1, 4, 0, 200, 360},
        EllipseArc{0, 0, 5, 0.01, 45, 350, 20}}) {
    EXPECT_NEAR(kt53::Length(Curve{e}), ArcLengthBySimpson(e), 1e-9 * std::max(e.rx, e.ry));
    // Half of the length lies where ParameterAtLength says.
    const double t = kt53::ParameterAtLength(e, kt53::Length(Curve{e}) / 2);
    EllipseArc half = e;
    half.sweep = t - e.start;
    EXPECT_NEAR(kt53::Length(Curve{half}), kt53::Length(Curve{e}) / 2, 1e-9);
  }
  const Chain c{{Segment{0, 0, 2, 0}, kt53::CircleOf({2, 1}, 1, 270, 180)}, false};
  EXPECT_DOUBLE_EQ(kt53::Length(c), 2 + std::numbers::pi);
  ExpectNear(*kt53::PointAtLength(c, 1), {1, 0});
  ExpectNear(*kt53::PointAtLength(c, 2 + std::numbers::pi / 2), {3, 1});
  ExpectNear(*kt53::TangentAtLength(c, 2 + std::numbers::pi / 2), {0, 1});
  ExpectNear(*kt53::PointAtLength(c, 100), {2, 2});  // clamped to the end
  EXPECT_TRUE(std::isnan(kt53::Length(Curve{Segment{1, 1, 1, 1}})));
  EXPECT_FALSE(kt53::PointAtLength(Chain{}, 0));
}

TEST(Queries, TangentsFollowTheDirectionOfTravel) {
  const Chain backwards{{Segment{0, 1, 0, 0}, kt53::CircleOf({0, 0}, 1, 0, 90)}, false};
  // The segment meets the arc at (0, 1) with its start: it is travelled from (0, 0) up, and
  // the arc clockwise from (0, 1).
  ExpectNear(*kt53::TangentAtLength(backwards, 0.5), {0, 1});
  ExpectNear(*kt53::TangentAtLength(backwards, 1 + 1e-9), {1, 0}, 1e-6);
  const Chain cw{{Segment{2, 1, 0, 1}, kt53::CircleOf({0, 0}, 1, 0, 90), Segment{1, 0, 2, 0}},
                 false};
  ExpectNear(*kt53::TangentAtLength(cw, 2 + 1e-9), {1, 0}, 1e-6);  // the arc clockwise
  ExpectNear(kt53::TangentAt(Curve{kt53::CircleOf({0, 0}, 1)}, 90), {-1, 0});
}

TEST(Queries, AreasAndCentroidsAgainstClosedForms) {
  const double pi = std::numbers::pi;
  // An elliptic sector by its two radii: rx ry sweep / 2, whatever the tilt and the place.
  const EllipseArc e{100, -50, 3, 2, 30, 40, 100};
  const Point c = kt53::CentreOf(e);
  const Chain sector{{Segment{c.x, c.y, kt53::StartOf(e).x, kt53::StartOf(e).y}, e,
                      kt53::SegmentOf(kt53::EndOf(e), c)},
                     true};
  EXPECT_NEAR(kt53::Area(sector), 3 * 2 * (100 * pi / 180) / 2, 1e-12);
  // The same travelled clockwise is negative.
  const Chain reversed{
      {kt53::SegmentOf(c, kt53::EndOf(e)), e, kt53::SegmentOf(kt53::StartOf(e), c)}, true};
  EXPECT_NEAR(kt53::Area(reversed), -kt53::Area(sector), 1e-12);
  EXPECT_NEAR(kt53::Area({{EllipseArc{5, 5, 4, 1, 70, 10, 360}}, true}), 4 * pi, 1e-12);
  // A half disc of radius 2 on the x axis: centroid 4r / 3pi above the centre.
  const Chain half{{Segment{-2, 0, 2, 0}, kt53::CircleOf({0, 0}, 2, 0, 180)}, true};
  EXPECT_NEAR(kt53::Area(half), 2 * pi, 1e-12);
  ExpectNear(*kt53::Centroid(half), {0, 8 / (3 * pi)});
  // The same with the arc first (its end is not exactly the chord's start), and clockwise.
  EXPECT_NEAR(kt53::Area({{kt53::CircleOf({0, 0}, 2, 0, 180), Segment{-2, 0, 2, 0}}, true}), 2 * pi,
              1e-12);
  EXPECT_NEAR(kt53::Area({{Segment{2, 0, -2, 0}, kt53::CircleOf({0, 0}, 2, 0, 180)}, true}),
              -2 * pi, 1e-12);
  // A square of side 2 with a half disc on its right side, far from the origin.
  const double x = 1e6, y = -1e6;
  const Chain d{{Segment{x, y, x + 2, y}, kt53::CircleOf({x + 2, y + 1}, 1, 270, 180),
                 Segment{x + 2, y + 2, x, y + 2}, Segment{x, y + 2, x, y}},
                true};
  const double area = 4 + pi / 2;
  EXPECT_NEAR(kt53::Area(d), area, 1e-9);
  const double mx = 4 * 1 + (pi / 2) * (2 + 4 / (3 * pi));
  ExpectNear(*kt53::Centroid(d), {x + mx / area, y + 1}, 1e-9);
  // An open chain bounds nothing.
  EXPECT_EQ(kt53::Area({{Segment{0, 0, 1, 0}, Segment{1, 0, 1, 1}}, false}), 0.0);
  EXPECT_FALSE(kt53::Centroid({{Segment{0, 0, 1, 0}, Segment{1, 0, 0, 0}}, true}));
}

TEST(Queries, NearestPointsAgainstDenseSampling) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-5, 5), r(0.2, 4), ang(0, 360);
  for (int k = 0; k < 300; ++k) {
    const EllipseArc e{
        u(rng), u(rng), r(rng), r(rng), ang(rng), ang(rng), k % 3 ? ang(rng) + 1 : 360};
    const Point p{u(rng), u(rng)};
    const std::optional<kt53::Nearest> n = kt53::NearestPoint(e, p);
    ASSERT_TRUE(n);
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= 20000; ++i) {
      best = std::min(best, kt53::Distance(p, kt53::PointAt(e, e.start + e.sweep * i / 20000)));
    }
    EXPECT_LE(n->distance, best + 1e-12);
    EXPECT_GE(n->distance, best - 1e-3);
    EXPECT_NEAR(kt53::Distance(n->point, kt53::PointAt(e, n->parameter)), 0, 1e-9);
  }
  const Chain c{{Segment{0, 0, 4, 0}, Segment{4, 0, 4, 3}}, false};
  const auto n = kt53::NearestPoint(c, {5, 1});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->part, 1u);
  EXPECT_DOUBLE_EQ(n->distance, 1.0);
  EXPECT_FALSE(kt53::NearestPoint(c, {std::nan(""), 0}));
}

TEST(Queries, BoxesAndWinding) {
  const kt53::Box b = kt53::BoxOf(Curve{kt53::CircleOf({1, 1}, 2, 0, 90)});
  EXPECT_NEAR(b.x1, 1, 1e-15);
  EXPECT_NEAR(b.y1, 1, 1e-15);
  EXPECT_NEAR(b.x2, 3, 1e-15);
  EXPECT_NEAR(b.y2, 3, 1e-15);
  const kt53::Box t = kt53::BoxOf(Curve{EllipseArc{0, 0, 2, 1, 90, 0, 360}});
  EXPECT_NEAR(t.x2, 1, 1e-15);
  EXPECT_NEAR(t.y2, 2, 1e-15);
  EXPECT_TRUE(kt53::BoxOf(Curve{Segment{0, 0, 0, 0}}).empty());

  // A square with a rounded notch: its arc runs clockwise into the square.
  const Chain notch{{Segment{0, 0, 4, 0}, Segment{4, 0, 4, 4}, Segment{4, 4, 3, 4},
                     kt53::CircleOf({2, 4}, 1, 180, 180), Segment{1, 4, 0, 4}, Segment{0, 4, 0, 0}},
                    true};
  struct Case {
    Point p;
    int winding;
  };
  const Case cases[] = {{{2, 1}, 1},   {{2, 3.5}, 0}, {{0.5, 3.5}, 1}, {{5, 2}, 0},
                        {{2, 4.5}, 0}, {{-1, 2}, 0},  {{2, 3.001}, 0}, {{2, 2.999}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_EQ(kt53::WindingNumber(notch, c.p), c.winding);
    EXPECT_EQ(kt53::Contains(notch, c.p), c.winding != 0);
  }
  EXPECT_TRUE(kt53::Contains(notch, {2, 3}));  // on the arc
  EXPECT_EQ(kt53::WindingNumber({{kt53::CircleOf({0, 0}, 1, 90, 360)}, true}, {0.5, 0}), 1);
  const Chain cw{{Segment{0, 0, 0, 2}, Segment{0, 2, 2, 2}, Segment{2, 2, 0, 0}}, true};
  EXPECT_EQ(kt53::WindingNumber(cw, {0.5, 1.5}), -1);
}

// The meeting points of every ordered pair of a table of figures, against their known
// points.
TEST(Intersections, TableOfTangentDegenerateAndOverlappingCases) {
  const double s5 = 2 / std::sqrt(5.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Curve a, b;
    std::vector<Point> want;
  };
  const Case cases[] = {
      {"crossing segments", Segment{0, 0, 2, 2}, Segment{0, 2, 2, 0}, {{1, 1}}},
      {"parallel segments", Segment{0, 0, 2, 0}, Segment{0, 1, 2, 1}, {}},
      {"collinear apart", Segment{0, 0, 1, 0}, Segment{2, 0, 3, 0}, {}},
      {"collinear overlap", Segment{0, 0, 2, 0}, Segment{3, 0, 1, 0}, {{1, 0}, {2, 0}}},
      {"one inside the other", Segment{0, 0, 4, 0}, Segment{1, 0, 3, 0}, {{1, 0}, {3, 0}}},
      {"end to end", Segment{0, 0, 1, 0}, Segment{1, 0, 1, 1}, {{1, 0}}},
      {"collinear end to end", Segment{0, 0, 1, 0}, Segment{1, 0, 2, 0}, {{1, 0}}},
      {"T", Segment{0, 0, 2, 0}, Segment{1, 0, 1, 1}, {{1, 0}}},
      {"short of touching", Segment{0, 0, 2, 0}, Segment{1, 1e-6, 1, 1}, {}},
      {"zero length", Segment{1, 0, 1, 0}, Segment{0, 0, 2, 0}, {}},
      {"not finite", Segment{nan, 0, 1, 1}, Segment{0, 0, 2, 0}, {}},
      {"secant", Segment{-2, 0, 2, 0}, kt53::CircleOf({0, 0}, 1), {{-1, 0}, {1, 0}}},
      {"tangent line", Segment{-2, 1, 2, 1}, kt53::CircleOf({0, 0}, 1), {{0, 1}}},
      {"tangent line to an ellipse",
       Segment{2, -3, 2, 3},
       EllipseArc{0, 0, 2, 1, 0, 0, 360},
       {{2, 0}}},
      {"line missing an arc", Segment{-2, 0, 2, 0}, kt53::CircleOf({0, 0}, 1, 10, 160), {}},
      {"line ending on a circle", Segment{0, 0, 0, 1}, kt53::CircleOf({0, 0}, 1), {{0, 1}}},
      {"segment inside", Segment{-0.5, 0, 0.5, 0}, kt53::CircleOf({0, 0}, 1), {}},
      {"circles",
       kt53::CircleOf({0, 0}, 1),
       kt53::CircleOf({1, 0}, 1),
       {{0.5, -std::sqrt(0.75)}, {0.5, std::sqrt(0.75)}}},
      {"circles touching outside", kt53::CircleOf({0, 0}, 1), kt53::CircleOf({3, 0}, 2), {{1, 0}}},
      {"circles touching inside", kt53::CircleOf({0, 0}, 3), kt53::CircleOf({1, 0}, 2), {{3, 0}}},
      {"concentric", kt53::CircleOf({0, 0}, 1), kt53::CircleOf({0, 0}, 2), {}},
      {"one circle twice", kt53::CircleOf({0, 0}, 1), kt53::CircleOf({0, 0}, 1), {}},
      {"arcs of one circle",
       kt53::CircleOf({0, 0}, 1, 0, 90),
       kt53::CircleOf({0, 0}, 1, 45, 90),
       {{0, 1}, {std::sqrt(0.5), std::sqrt(0.5)}}},
      {"arc on a whole circle",
       kt53::CircleOf({0, 0}, 1, 0, 90),
       kt53::CircleOf({0, 0}, 1, 33, 360),
       {{0, 1}, {1, 0}}},
      // Overlapping at both ends: 0..90 and 270..450 share 0..90 whole... and 270..360 no.
      {"arcs sharing both ends",
       kt53::CircleOf({0, 0}, 1, 0, 180),
       kt53::CircleOf({0, 0}, 1, 180, 180),
       {{-1, 0}, {1, 0}}},
      {"arcs of circles apart",
       kt53::CircleOf({0, 0}, 1, 0, 45),
       kt53::CircleOf({1, 0}, 1, 200, 100),
       {}},
      {"crossed ellipses",
       EllipseArc{0, 0, 2, 1, 0, 0, 360},
       EllipseArc{0, 0, 2, 1, 90, 0, 360},
       {{-s5, -s5}, {-s5, s5}, {s5, -s5}, {s5, s5}}},
      {"ellipses touching at their ends",
       EllipseArc{0, 0, 2, 1, 0, 0, 360},
       EllipseArc{4, 0, 2, 1, 0, 0, 360},
       {{2, 0}}},
      {"circle touching an ellipse twice",
       EllipseArc{0, 0, 2, 1, 0, 0, 360},
       kt53::CircleOf({0, 0}, 1),
       {{0, -1}, {0, 1}}},
      {"ellipses touching twice",
       EllipseArc{0, 0, 3, 1, 30, 0, 360},
       EllipseArc{0, 0, 2, 1, 30, 0, 360},
       {{-0.5, std::sqrt(0.75)}, {0.5, -std::sqrt(0.75)}}},
      {"arcs of ellipses touching twice",
       EllipseArc{0, 0, 3, 1, 0, 0, 360},
       EllipseArc{0, 0, 2, 1, 0, 45, 270},
       {{0, -1}, {0, 1}}},
      {"one ellipse, tilted half a turn",
       EllipseArc{1, 1, 2, 1, 10, 0, 90},
       EllipseArc{1, 1, 2, 1, 190, 180, 45},
       {kt53::PointAt(EllipseArc{1, 1, 2, 1, 10, 0, 360}, 45),
        kt53::PointAt(EllipseArc{1, 1, 2, 1, 10, 0, 360}, 0)}},
      {"flat arc", EllipseArc{0, 0, 1, 2, 0, 0, 0}, Segment{0, 0, 2, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool swapped : {false, true}) {
      const std::vector<Point> got =
          swapped ? kt53::Intersections(c.b, c.a) : kt53::Intersections(c.a, c.b);
      ASSERT_EQ(got.size(), c.want.size());
      for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], c.want[i], 1e-9);
    }
  }
}

// Random figures: curves made through a known point meet there; every point found lies on
// both; the order of the pair changes nothing.
Curve RandomCurveThrough(std::mt19937& rng, Point p) {
  std::uniform_real_distribution<double> u(0, 1), ang(0, 360), r(0.1, 10);
  switch (rng() % 3) {
    case 0: {
      const Point d = kt53::Direction(ang(rng)) * r(rng);
      return kt53::SegmentOf(p - d * u(rng), p + d * u(rng) + d * 0.01);
    }
    case 1: {
      const double radius = r(rng);
      const double t = ang(rng);
      const Point c = p - kt53::Direction(t) * radius;
      return kt53::CircleOf(c, radius, t - 30 * u(rng) - 1, 60 + 300 * u(rng));
    }
    default: {
      EllipseArc e{0, 0, r(rng), r(rng), ang(rng), 0, 360};
      const double t = ang(rng);
      const Point on = kt53::PointAt(e, t);
      e.cx = p.x - on.x;
      e.cy = p.y - on.y;
      e.start = std::fmod(t - 100 * u(rng) + 359, 360.0);
      e.sweep = 120 + 240 * u(rng);
      return e;
    }
  }
}

}  // namespace

namespace {

TEST(Intersections, RandomFiguresMeetWhereTheyWereMade) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-50, 50);
  size_t points = 0, lenses = 0;
  for (int k = 0; k < 3000; ++k) {
    const Point p{u(rng), u(rng)};
    const Curve a = RandomCurveThrough(rng, p), b = RandomCurveThrough(rng, p);
    const std::vector<Point> got = kt53::Intersections(a, b);
    ASSERT_EQ(got, kt53::Intersections(b, a)) << k;
    const double tol = kt53::IntersectionTolerance(a, b);
    ASSERT_GT(tol, 0.0);
    for (const Point q : got) {
      ASSERT_LE(kt53::Distance(q, a), tol) << k;
      ASSERT_LE(kt53::Distance(q, b), tol) << k;
    }
    // p is found; where the two were made nearly tangent by chance, a point between which
    // and p the curves stay within the tolerance of each other stands for it.
    ASSERT_FALSE(got.empty()) << k;
    Point q = got[0];
    for (const Point r : got) {
      if (kt53::Distance(p, r) < kt53::Distance(p, q)) q = r;
    }
    if (kt53::Distance(p, q) > 1e-6) {
      const Point mid = kt53::Lerp(p, q, 0.5);
      EXPECT_LE(kt53::Distance(mid, a) + kt53::Distance(mid, b), 2 * tol) << k;
      ++lenses;
    }
    points += got.size();
  }
  EXPECT_GT(points, 3000u);
  EXPECT_LT(lenses, 10u);
}

// Random segments and arcs: all meetings at once equal those of every pair tried.
TEST(Intersections, AllAtOnceEqualEveryPair) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 100), len(-6, 6), r(0.5, 5), ang(0, 360);
  std::vector<Curve> curves;
  for (int i = 0; i < 400; ++i) {
    const Point p{u(rng), u(rng)};
    if (i % 3) {
      curves.push_back(kt53::SegmentOf(p, p + Point{len(rng), len(rng)}));
    } else {
      curves.push_back(i % 2 ? Curve{kt53::CircleOf(p, r(rng), ang(rng), ang(rng) + 1)}
                             : Curve{EllipseArc{p.x, p.y, r(rng), r(rng), ang(rng), 0, 360}});
    }
  }
  // A few long ones across the rest, one repeated, and one that cannot be used.
  curves.push_back(Segment{0, 0, 100, 100});
  curves.push_back(kt53::CircleOf({50, 50}, 45));
  curves.push_back(curves[7]);
  curves.push_back(Segment{3, 3, 3, 3});
  std::vector<Crossing> brute;
  for (size_t i = 0; i < curves.size(); ++i) {
    for (size_t j = i + 1; j < curves.size(); ++j) {
      for (const Point p : kt53::Intersections(curves[i], curves[j])) brute.push_back({i, j, p});
    }
  }
  const std::vector<Crossing> all = kt53::AllIntersections(curves);
  EXPECT_GT(all.size(), 300u);
  EXPECT_EQ(all, brute);
  EXPECT_TRUE(kt53::AllIntersections({}).empty());
  // Curves thousands of times the size of the rest, which meet them only where they pass
  // through the others' box (an ellipse and a circle whose arcs cross its sides, a line in
  // and out, a circle round it all) and meet one another far from it.
  std::vector<Curve> huge(curves.begin(), curves.begin() + 300);
  huge.push_back(EllipseArc{-5000, 50, 5060, 30, 0, 0, 360});
  huge.push_back(kt53::CircleOf({5000, 5050}, 5000 * std::sqrt(2.0) + 10, 180, 180));
  huge.push_back(Segment{-1e4, -1e4, 1e4, 1.1e4});
  huge.push_back(kt53::CircleOf({50, 50}, 1e5));
  huge.push_back(Segment{-2e5, 0, 2e5, 1});
  std::vector<Crossing> pairs;
  for (size_t i = 0; i < huge.size(); ++i) {
    for (size_t j = i + 1; j < huge.size(); ++j) {
      for (const Point p : kt53::Intersections(huge[i], huge[j])) pairs.push_back({i, j, p});
    }
  }
  const size_t met = static_cast<size_t>(
      std::count_if(pairs.begin(), pairs.end(), [](const Crossing& x) { return x.b >= 300; }));
  EXPECT_GT(met, 20u);
  EXPECT_EQ(kt53::AllIntersections(huge), pairs);
  // Rings within rings, which share every cell: those that touch from inside (an ellipse
  // between the circles of its two radii, a circle inside another touching it) still meet.
  std::vector<Curve> rings;
  for (int k = 4; k <= 12; ++k) rings.push_back(kt53::CircleOf({50, 50}, k * 0.25));
  rings.push_back(EllipseArc{50, 50, 3, 1, 20, 0, 360});
  rings.push_back(EllipseArc{50, 50, 2.9, 1.1, 20, 10, 200});
  rings.push_back(kt53::CircleOf({51, 50}, 2));
  rings.push_back(kt53::CircleOf({50, 50.5}, 0.4, 30, 300));
  std::vector<Crossing> ring_pairs;
  for (size_t i = 0; i < rings.size(); ++i) {
    for (size_t j = i + 1; j < rings.size(); ++j) {
      for (const Point p : kt53::Intersections(rings[i], rings[j])) ring_pairs.push_back({i, j, p});
    }
  }
  EXPECT_GT(ring_pairs.size(), 30u);
  EXPECT_EQ(kt53::AllIntersections(rings), ring_pairs);
}

// A polygon with arcs, its parts shuffled and some reversed, joins back into one closed
// chain of the same area.
TEST(Join, ShuffledPartlyReversedPolygonJoinsBackWhole) {
  std::mt19937 rng(9);
  const int n = 2000;
  Chain polygon;
  polygon.closed = true;
  // A star of n corners, every fourth edge an arc bulging outwards.
  std::vector<Point> corner;
  for (int i = 0; i < n; ++i) {
    const double radius = i % 2 ? 100 : 80;
    corner.push_back(kt53::Direction(360.0 * i / n) * radius);
  }
  for (int i = 0; i < n; ++i) {
    const Point a = corner[static_cast<size_t>(i)], b = corner[static_cast<size_t>((i + 1) % n)];
    if (i % 4 == 0) {
      // A circular bulge from a to b: outwards (counter-clockwise about a centre on the
      // left), or inwards, an arc from b to a that the chain travels backwards.
      const bool out = i % 8 == 0;
      const Point m = (a + b) / 2, d = b - a;
      const Point centre = m + kt53::Perp(d) * (out ? 0.3 : -0.3);
      const Point from = out ? a : b, to = out ? b : a;
      const double start = std::fmod(kt53::Angle(from - centre) + 360, 360.0);
      const double sweep = std::fmod(kt53::Angle(to - centre) - start + 720, 360.0);
      polygon.parts.push_back(kt53::CircleOf(centre, kt53::Distance(a, centre), start, sweep));
    } else {
      polygon.parts.push_back(kt53::SegmentOf(a, b));
    }
  }
  const double area = kt53::Area(polygon);
  EXPECT_GT(area, 0.0);
  std::vector<Curve> pieces = polygon.parts;
  for (Curve& c : pieces) {
    if (auto* s = std::get_if<Segment>(&c); s && rng() % 2) *s = kt53::Reversed(*s);
  }
  std::shuffle(pieces.begin(), pieces.end(), rng);
  const std::vector<Chain> joined = kt53::JoinCurves(pieces, 1e-9);
  ASSERT_EQ(joined.size(), 1u);
  const Chain& c = joined[0];
  EXPECT_TRUE(c.closed);
  ASSERT_EQ(c.parts.size(), pieces.size());
  EXPECT_NEAR(std::fabs(kt53::Area(c)), area, 1e-9 * area);
  // End to end in the direction of travel.
  const std::vector<bool> back = kt53::TravelsBackward(c);
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const size_t j = (i + 1) % c.parts.size();
    const Point out = back[i] ? kt53::StartOf(c.parts[i]) : kt53::EndOf(c.parts[i]);
    const Point in = back[j] ? kt53::EndOf(c.parts[j]) : kt53::StartOf(c.parts[j]);
    ASSERT_LE(kt53::Distance(out, in), 1e-9) << i;
  }
}

TEST(Join, OpenChainsBranchesAndWhatIsLeftOut) {
  const Curve pieces[] = {
      Segment{1, 0, 2, 0},       Segment{1, 0, 0, 0},      // an open chain given backwards
      kt53::CircleOf({9, 9}, 1),                           // closed alone
      Segment{5, 5, 5, 5},                                 // unusable: left out
      Segment{3, 0, 2, 0},       Segment{2, 0, 2, 1e-12},  // a branch at (2, 0): the nearest joins
  };
  const std::vector<Chain> chains = kt53::JoinCurves(pieces, 1e-6);
  ASSERT_EQ(chains.size(), 3u);
  // Three ends at (2, 0), all as near: the first two in the curves' order join, and curve 5
  // is left alone. Open chains come first, from a free end, segments turned to run on.
  const std::vector<Curve> run{Segment{0, 0, 1, 0}, Segment{1, 0, 2, 0}, Segment{2, 0, 3, 0}};
  EXPECT_EQ(chains[0].parts, run);
  EXPECT_FALSE(chains[0].closed);
  EXPECT_EQ(chains[1].parts, std::vector<Curve>{pieces[5]});
  EXPECT_FALSE(chains[1].closed);
  EXPECT_EQ(chains[2].parts, std::vector<Curve>{pieces[2]});
  EXPECT_TRUE(chains[2].closed);
  EXPECT_TRUE(kt53::JoinCurves(pieces, -1).empty());
  EXPECT_TRUE(kt53::JoinCurves(pieces, std::nan("")).empty());
}

}  // namespace

namespace {

// The winding number by the sum of the angles the sides subtend: independent of the ray
// crossings that WindingNumber counts.
int WindingByAngles(const std::vector<Point>& corners, Point p) {
  double sum = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Point a = corners[i] - p, b = corners[(i + 1) % corners.size()] - p;
    sum += std::atan2(kt53::CrossProduct(a, b), kt53::DotProduct(a, b));
  }
  return static_cast<int>(std::lround(sum / (2 * std::numbers::pi)));
}

// A pentagram winds twice round its middle; random points against the sum of angles, one
// index serving them all as the free function serves one.
TEST(Queries, ChainIndexWindsAsTheAnglesSay) {
  std::vector<Point> corners;
  for (int k = 0; k < 5; ++k) corners.push_back(kt53::Direction(90 + 144 * k) * 10);
  Chain star;
  star.closed = true;
  for (size_t i = 0; i < corners.size(); ++i) {
    star.parts.push_back(kt53::SegmentOf(corners[i], corners[(i + 1) % corners.size()]));
  }
  const kt53::ChainIndex index(star);
  EXPECT_EQ(index.WindingNumber({0, 0}), 2);
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-12, 12);
  int seen[3] = {0, 0, 0};
  for (int k = 0; k < 5000; ++k) {
    const Point p{u(rng), u(rng)};
    if (kt53::Distance(p, star) < 1e-6) continue;
    const int want = WindingByAngles(corners, p);
    ASSERT_EQ(index.WindingNumber(p), want) << p.x << ", " << p.y;
    ASSERT_EQ(kt53::WindingNumber(star, p), want);
    ASSERT_EQ(index.Contains(p), want != 0);
    ++seen[want];
  }
  EXPECT_GT(seen[0] * seen[1] * seen[2], 0);
  EXPECT_EQ(kt53::ChainIndex(Chain{star.parts, false}).WindingNumber({0, 0}), 0);
}

}  // namespace

namespace {

Curve Scaled(const Curve& c, double s, Point t) {
  if (const auto* g = std::get_if<Segment>(&c)) {
    return kt53::SegmentOf(Point{g->x1, g->y1} * s + t, Point{g->x2, g->y2} * s + t);
  }
  EllipseArc e = std::get<EllipseArc>(c);
  const Point centre = kt53::CentreOf(e) * s + t;
  e.cx = centre.x;
  e.cy = centre.y;
  e.rx *= s;
  e.ry *= s;
  return e;
}

// The tolerance follows the figures' size: tangencies, touching and overlapping figures give
// the same points, scaled, whether they are a micrometre or a thousand kilometres across,
// near the origin or far from it.
TEST(Intersections, TheToleranceFollowsTheFiguresSize) {
  const EllipseArc wide{0, 0, 2, 1, 0, 0, 360};
  struct Case {
    const char* name;
    Curve a, b;
    size_t points;
  };
  const Case cases[] = {
      {"tangent line", Segment{-2, 1, 2, 1}, kt53::CircleOf({0, 0}, 1), 1},
      {"touching circles", kt53::CircleOf({0, 0}, 1), kt53::CircleOf({3, 0}, 2), 1},
      {"collinear overlap", Segment{0, 0, 2, 1}, Segment{3, 1.5, 1, 0.5}, 2},
      {"crossed ellipses", wide, EllipseArc{0, 0, 2, 1, 90, 0, 360}, 4},
      {"touching ellipses", wide, EllipseArc{4, 0, 2, 1, 0, 0, 360}, 1},
      {"circle in an ellipse", wide, kt53::CircleOf({0, 0}, 1), 2},
      {"near miss", Segment{-2, 1.001, 2, 1.001}, kt53::CircleOf({0, 0}, 1), 0},
  };
  for (const Case& c : cases) {
    const std::vector<Point> unit = kt53::Intersections(c.a, c.b);
    ASSERT_EQ(unit.size(), c.points) << c.name;
    for (const double s : {1e-6, 1e-3, 1e3, 1e6}) {
      for (const Point t : {Point{0, 0}, Point{1e3 * s, -2e3 * s}}) {
        SCOPED_TRACE(testing::Message() << c.name << " at scale " << s << " moved " << t.x);
        const std::vector<Point> got = kt53::Intersections(Scaled(c.a, s, t), Scaled(c.b, s, t));
        ASSERT_EQ(got.size(), unit.size());
        for (size_t i = 0; i < got.size(); ++i) ExpectNear(got[i], unit[i] * s + t, 1e-8 * s);
      }
    }
  }
}

}  // namespace

namespace {

// Every operation refuses a curve it cannot use with an empty result, never a figure.
TEST(Refusals, UnusableCurvesGiveEmptyResults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Curve bad[] = {
      Segment{nan, 0, 1, 1},
      Segment{2, 2, 2, 2},
      Segment{0, 0, inf, 0},
      EllipseArc{0, 0, 0, 1, 0, 0, 360},
      EllipseArc{0, 0, 1, 1, 0, 0, 0},
      EllipseArc{0, 0, 1, 1, 0, 0, 400},
      EllipseArc{inf, 0, 1, 1, 0, 0, 90},
      EllipseArc{1e308, 0, 1e308, 1e308, 0, 0, 90},
      EllipseArc{0, 0, 1, -1, 0, 0, 90},
      EllipseArc{0, 0, 1, 1, nan, 0, 90},
  };
  const Curve good = Segment{-5, -5, 5, 5};
  for (const Curve& c : bad) {
    SCOPED_TRACE(testing::PrintToString(c.index()) + " " +
                 testing::PrintToString(kt53::StartOf(c).x));
    EXPECT_FALSE(kt53::IsUsable(c));
    EXPECT_TRUE(std::isnan(kt53::Length(c)));
    EXPECT_TRUE(std::isnan(kt53::ParameterAtLength(c, 1)));
    EXPECT_TRUE(kt53::BoxOf(c).empty());
    EXPECT_FALSE(kt53::NearestPoint(c, {0, 0}));
    EXPECT_TRUE(std::isnan(kt53::Distance(Point{0, 0}, c)));
    EXPECT_TRUE(kt53::Intersections(c, good).empty());
    EXPECT_TRUE(kt53::Intersections(good, c).empty());
    EXPECT_TRUE(std::isnan(kt53::IntersectionTolerance(c, good)));
    const Chain chain{{good, c, Segment{5, 5, -5, -5}}, true};
    EXPECT_FALSE(kt53::IsUsable(chain));
    EXPECT_EQ(kt53::Area(chain), 0.0);
    EXPECT_FALSE(kt53::Centroid(chain));
    EXPECT_EQ(kt53::WindingNumber(chain, {0, 1}), 0);
    EXPECT_FALSE(kt53::PointAtLength(chain, 1));
    const Curve pair[] = {good, c};
    EXPECT_TRUE(kt53::AllIntersections(pair).empty());
    const std::vector<Chain> joined = kt53::JoinCurves(pair, 1e-9);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].parts, std::vector<Curve>{good});
  }
  EXPECT_FALSE(kt53::NearestPoint(good, {nan, 0}));
}

}  // namespace
