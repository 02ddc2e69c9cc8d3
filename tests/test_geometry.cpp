// The geometry layer's values: points as vectors, the curves' ends and the direction in which
// a chain travels each of its parts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kt53::TravelsBackward(c.chain), c.backward);
  }
}

}  // namespace
