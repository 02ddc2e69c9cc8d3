// Bounding boxes: extents of arcs and round solids worked out by hand, the empty box of an
// empty selection, and the drawing, kind and predicate forms over a small drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "exchange/Bounds.h"

namespace {

constexpr double kEps = 1e-9;

void ExpectBox(const kt53::Box& b, double x1, double y1, double x2, double y2) {
  ASSERT_FALSE(b.empty());
  EXPECT_NEAR(b.x1, x1, kEps);
  EXPECT_NEAR(b.y1, y1, kEps);
  EXPECT_NEAR(b.x2, x2, kEps);
  EXPECT_NEAR(b.y2, y2, kEps);
}

TEST(BoundsTest, ArcsByTheirTrueExtent) {
  const double s2 = std::sqrt(2.0) / 2.0;
  struct Case {
    const char* name;
    TJwwEntArc arc;
    double x1, y1, x2, y2;
  } cases[] = {
      // Quarter of a circle crossing 90 degrees: from 45 to 135 around (1, 1), radius 2.
      {"circular, crossing 90",
       {{}, 1, 1, 2, 45, 135, 1, 0},
       1 - 2 * s2,
       1 + 2 * s2,
       1 + 2 * s2,
       3},
      // Across 0 degrees: 350 to 10 reaches x = r only at 0.
      {"circular, crossing 0",
       {{}, 0, 0, 1, 350, 10, 1, 0},
       std::cos(10 * std::numbers::pi / 180),
       -std::sin(10 * std::numbers::pi / 180),
       1,
       std::sin(10 * std::numbers::pi / 180)},
      // Flattened 0.5 and tilted 90: the first half-axis stands upright; from (0, 10) over
      // (-5, 0) at 90 to (0, -10).
      {"flattened, tilted 90", {{}, 0, 0, 10, 0, 180, 0.5, 90}, -5, -10, 0, 10},
      // Flattened 0.5, tilted 30: x = 8.66 cos t - 2.5 sin t reaches -sqrt(81.25) at 163.9;
      // y = 5 cos t + 4.33 sin t reaches sqrt(43.75) at 40.9; the ends give 8.66 and -5.
      {"flattened, tilted 30, crossing 90",
       {{}, 0, 0, 10, 0, 180, 0.5, 30},
       -std::sqrt(81.25),
       -5,
       5 * std::sqrt(3.0),
       std::sqrt(43.75)},
      // Equal angles: the whole ellipse, tilt 90 turning its 4 by 2 box upright.
      {"whole ellipse", {{}, 10, 20, 4, 30, 30, 0.5, 90}, 8, 16, 12, 24},
      // Angles beyond a full turn and negative mean the same as on the circle.
      {"angles out of range", {{}, 0, 0, 1, -270, 540, 1, 0}, -1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBox(kt53::BoundsOf(c.arc), c.x1, c.y1, c.x2, c.y2);
  }
}

TEST(BoundsTest, RoundSolidsByCode) {
  const double s2 = std::sqrt(2.0);
  struct Case {
    const char* name;
    TJwwEntSldC solid;
    double x1, y1, x2, y2;
  } cases[] = {
      // 45 to 135 around (1, 1), radius 2: the chord's part stays above the chord, the
      // sector reaches down to the centre.
      {"segment", {{}, 0, 1, 1, 2, 1, 0, 45, 135, 5}, 1 - s2, 1 + s2, 1 + s2, 3},
      {"sector", {{}, 0, 1, 1, 2, 1, 0, 45, 135, 0}, 1 - s2, 1, 1 + s2, 3},
      {"whole, angles ignored", {{}, 0, 1, 1, 2, 1, 0, 45, 135, 100}, -1, -1, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBox(kt53::BoundsOf(c.solid), c.x1, c.y1, c.x2, c.y2);
  }
  // A narrow ring sector, 80 to 100: its inner edge lies below the outer arc's box.
  const double c80 = std::cos(80 * std::numbers::pi / 180);
  const double s80 = std::sin(80 * std::numbers::pi / 180);
  ExpectBox(kt53::BoundsOf(TJwwEntSldD{{}, 0, 0, 0, 10, 1, 0, 80, 100, 5}), -10 * c80, 5 * s80,
            10 * c80, 10);
}

TEST(BoundsTest, EmptySelectionGivesAnEmptyBoxNotZeros) {
  TJGdata jg;
  const kt53::Box all = kt53::Bounds(jg);
  EXPECT_TRUE(all.empty());
  EXPECT_FALSE(all.x1 == 0 && all.y1 == 0 && all.x2 == 0 && all.y2 == 0);
  jg.A_Line(0, 0, 10, 0);
  EXPECT_TRUE(kt53::Bounds(jg, kt53::EntityKind::Circle).empty());
  EXPECT_TRUE(kt53::BoundsIf(jg, [](kt53::EntityRef, const auto&) { return false; }).empty());
  // A stored value that is not finite adds nothing.
  TJwwEntLine bad{};
  bad.x1 = std::numeric_limits<double>::infinity();
  bad.x2 = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(kt53::BoundsOf(bad).empty());
  kt53::Box b;
  b.Add(kt53::Box{});
  EXPECT_TRUE(b.empty());
}

TEST(BoundsTest, DrawingKindAndPredicate) {
  TJGdata jg;
  jg.S_Init();
  jg.A_Line(0, 0, 10, 5);
  jg.A_Circle(20, 0, 3);
  jg.A_Lay(4);
  jg.A_Text(0, -7, 40, 1, 0, u"label");  // counted by its point only
  jg.A_Ten(50, -2);
  ExpectBox(kt53::Bounds(jg), -7, -3, 50, 40);
  ExpectBox(kt53::Bounds(jg, kt53::EntityKind::Circle), 17, -3, 23, 3);
  ExpectBox(kt53::BoundsIf(jg, [](kt53::EntityRef, const auto& rec) { return rec.att.Lay == 4; }),
            -7, -2, 50, 40);
  // A deleted entity no longer counts.
  ASSERT_TRUE(jg.DeleteEnt(3));
  ExpectBox(kt53::Bounds(jg), -7, -3, 23, 40);
}

}  // namespace
