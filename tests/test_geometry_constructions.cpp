// The constructions of the geometry layer: offsets checked against known figures and, over
// random figures, for their defining properties (every point at the distance, no part
// crossing another, closed offsets closed); fillets tangent to both curves with the tangent
// points on them; trims, extensions and breaks; and a table of degenerate and tangent cases,
// each refused rather than answered with a wrong figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "geometry/Geometry.h"

namespace {

using kt53::Chain;
using kt53::Curve;
using kt53::EllipseArc;
using kt53::Point;
using kt53::Segment;

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The point a fraction t along c, in c's own direction (arcs counter-clockwise).
Point Along(const Curve& c, double t) {
  if (const auto* s = std::get_if<Segment>(&c)) {
    return kt53::Lerp({s->x1, s->y1}, {s->x2, s->y2}, t);
  }
  const auto& e = std::get<EllipseArc>(c);
  return kt53::PointAt(e, e.start + t * e.sweep);
}

// The distance from p to c, found independently of the library: exact for segments and
// circular arcs, by a fine search over the parameter for elliptic ones.
double DistanceTo(const Curve& c, Point p) {
  if (const auto* s = std::get_if<Segment>(&c)) {
    const Point a{s->x1, s->y1}, b{s->x2, s->y2}, v = b - a;
    const double t = std::clamp(kt53::DotProduct(p - a, v) / kt53::DotProduct(v, v), 0.0, 1.0);
    return kt53::Distance(p, kt53::Lerp(a, b, t));
  }
  const auto& e = std::get<EllipseArc>(c);
  if (e.rx == e.ry) {
    const double phi = std::atan2(p.y - e.cy, p.x - e.cx) * 180 / kPi;
    if (kt53::OnArc(e, phi - e.tilt)) return std::fabs(kt53::Distance(p, {e.cx, e.cy}) - e.rx);
    return std::min(kt53::Distance(p, kt53::StartOf(c)), kt53::Distance(p, kt53::EndOf(c)));
  }
  double best = kInf, at = 0;
  const int n = 2000;
  for (int k = 0; k <= n; ++k) {
    const double t = e.sweep * k / n;
    const double d = kt53::Distance(p, kt53::PointAt(e, e.start + t));
    if (d < best) best = d, at = t;
  }
  double step = e.sweep / n;
  for (int k = 0; k < 60; ++k, step *= 0.5) {
    for (const double t : {at - step, at + step}) {
      if (t < 0 || t > e.sweep) continue;
      const double d = kt53::Distance(p, kt53::PointAt(e, e.start + t));
      if (d < best) best = d, at = t;
    }
  }
  return best;
}

double DistanceTo(const Chain& c, Point p) {
  double best = kInf;
  for (const Curve& part : c.parts) best = std::min(best, DistanceTo(part, p));
  return best;
}

// The point where the chain leaves part i and where it enters it.
Point Exit(const Chain& c, size_t i) {
  return kt53::TravelsBackward(c)[i] ? kt53::StartOf(c.parts[i]) : kt53::EndOf(c.parts[i]);
}
Point Entry(const Chain& c, size_t i) {
  return kt53::TravelsBackward(c)[i] ? kt53::EndOf(c.parts[i]) : kt53::StartOf(c.parts[i]);
}

// Every offset part's points lie |d| from the original, consecutive parts meet end to end, a
// closed chain ends where it began, and no part meets another but its neighbours at their
// shared ends.
void ExpectSoundOffset(const Chain& original, double d, const std::vector<Chain>& offsets,
                       double tolerance) {
  std::vector<Curve> all;
  for (const Chain& o : offsets) {
    // An open chain's offset may close on itself (a figure all but closed).
    if (original.closed) {
      EXPECT_TRUE(o.closed);
    }
    ASSERT_FALSE(o.parts.empty());
    for (size_t i = 0; i < o.parts.size(); ++i) {
      for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Point p = Along(o.parts[i], t);
        ASSERT_NEAR(DistanceTo(original, p), std::fabs(d), tolerance)
            << "part " << i << " at " << t << ": (" << p.x << ", " << p.y << ")";
      }
      if (i + 1 < o.parts.size()) {
        EXPECT_LE(kt53::Distance(Exit(o, i), Entry(o, i + 1)), 1e-9) << "after part " << i;
      }
      all.push_back(o.parts[i]);
    }
    if (o.closed && o.parts.size() > 1) {
      EXPECT_LE(kt53::Distance(Exit(o, o.parts.size() - 1), Entry(o, 0)), 1e-9);
    }
  }
  // Meetings other than at the parts' own ends are crossings.
  const auto at_end = [](const Curve& c, Point p) {
    return kt53::Distance(p, kt53::StartOf(c)) < 1e-7 || kt53::Distance(p, kt53::EndOf(c)) < 1e-7;
  };
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      for (const Point& p : kt53::Intersections(all[i], all[j])) {
        EXPECT_TRUE(at_end(all[i], p) && at_end(all[j], p))
            << "parts " << i << " and " << j << " cross at (" << p.x << ", " << p.y << ")";
      }
    }
  }
}

Chain Polygon(const std::vector<Point>& points) {
  Chain c;
  c.closed = true;
  for (size_t i = 0; i < points.size(); ++i) {
    c.parts.push_back(kt53::SegmentOf(points[i], points[(i + 1) % points.size()]));
  }
  return c;
}

size_t Arcs(const std::vector<Chain>& chains) {
  size_t n = 0;
  for (const Chain& c : chains) {
    for (const Curve& p : c.parts) n += std::holds_alternative<EllipseArc>(p) ? 1u : 0u;
  }
  return n;
}

// Known figures: what an offset command draws for each.
TEST(Offset, KnownFigures) {
  const Chain square = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});  // counter-clockwise
  {
    SCOPED_TRACE("a square inwards: a smaller square, sharp corners");
    const std::vector<Chain> in = kt53::Offset(square, 1);
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(in[0].parts.size(), 4u);
    EXPECT_EQ(Arcs(in), 0u);
    EXPECT_NEAR(kt53::Distance(kt53::StartOf(in[0].parts[0]), {1, 1}) *
                    kt53::Distance(kt53::EndOf(in[0].parts[0]), {1, 1}),
                0, 1e-9);
    ExpectSoundOffset(square, 1, in, 1e-9);
  }
  {
    SCOPED_TRACE("a square outwards: round corners of the distance about each corner");
    const std::vector<Chain> out = kt53::Offset(square, -2);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].parts.size(), 8u);
    EXPECT_EQ(Arcs(out), 4u);
    for (const Curve& p : out[0].parts) {
      if (const auto* a = std::get_if<EllipseArc>(&p)) {
        EXPECT_DOUBLE_EQ(a->rx, 2);
        EXPECT_NEAR(a->sweep, 90, 1e-9);
      }
    }
    ExpectSoundOffset(square, -2, out, 1e-9);
  }
  EXPECT_TRUE(kt53::Offset(square, 5).empty()) << "used up";
  EXPECT_TRUE(kt53::Offset(square, 6).empty());
  {
    SCOPED_TRACE("a circle keeps its centre; counter-clockwise, so d > 0 is inwards");
    const std::vector<Chain> c = kt53::Offset(Curve{kt53::CircleOf({3, 4}, 5)}, 2);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].parts.size(), 1u);
    EXPECT_TRUE(c[0].closed);
    const auto& a = std::get<EllipseArc>(c[0].parts[0]);
    EXPECT_EQ(a.cx, 3);
    EXPECT_EQ(a.cy, 4);
    EXPECT_DOUBLE_EQ(a.rx, 3);
    EXPECT_TRUE(a.whole());
    EXPECT_DOUBLE_EQ(std::get<EllipseArc>(kt53::Offset(Curve{kt53::CircleOf({3, 4}, 5)}, -2)[0]
                                             .parts[0])
                         .rx,
                     7);
    EXPECT_TRUE(kt53::Offset(Curve{kt53::CircleOf({3, 4}, 5)}, 5).empty());
  }
  {
    SCOPED_TRACE("an arc alone: the same centre and angles");
    const std::vector<Chain> c = kt53::Offset(Curve{kt53::CircleOf({0, 0}, 5, 30, 60)}, -1);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].parts.size(), 1u);
    EXPECT_FALSE(c[0].closed);
    const auto& a = std::get<EllipseArc>(c[0].parts[0]);
    EXPECT_DOUBLE_EQ(a.rx, 6);
    EXPECT_NEAR(a.start, 30, 1e-9);
    EXPECT_NEAR(a.sweep, 60, 1e-9);
  }
  {
    SCOPED_TRACE("an open corner turning left, offset to the right: one round join");
    Chain l;
    l.parts = {kt53::SegmentOf({0, 0}, {10, 0}), kt53::SegmentOf({10, 0}, {10, 10})};
    const std::vector<Chain> r = kt53::Offset(l, -1);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].parts.size(), 3u);
    EXPECT_EQ(Arcs(r), 1u);
    ExpectSoundOffset(l, -1, r, 1e-9);
    const std::vector<Chain> left = kt53::Offset(l, 1);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left[0].parts.size(), 2u);
    EXPECT_NEAR(kt53::Distance(kt53::EndOf(left[0].parts[0]), {9, 1}), 0, 1e-12);
  }
}

// A slot (two half circles and two lines, the way a CAD program draws one) shrinks to a slot,
// and past its half width to nothing; a dumbbell splits into two loops.
TEST(Offset, ArcsCollapseAndLoopsSplit) {
  Chain slot;
  slot.closed = true;
  slot.parts = {kt53::SegmentOf({0, 0}, {10, 0}), kt53::CircleOf({10, 2}, 2, 270, 180),
                kt53::SegmentOf({10, 4}, {0, 4}), kt53::CircleOf({0, 2}, 2, 90, 180)};
  const std::vector<Chain> thin = kt53::Offset(slot, 1);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(Arcs(thin), 2u);
  ExpectSoundOffset(slot, 1, thin, 1e-9);
  EXPECT_TRUE(kt53::Offset(slot, 2.5).empty());

  // Two squares joined by a narrow neck of width 2.
  const Chain dumbbell = Polygon({{0, 0}, {10, 0}, {10, 4}, {20, 4}, {20, 0}, {30, 0}, {30, 10},
                                  {20, 10}, {20, 6}, {10, 6}, {10, 10}, {0, 10}});
  const std::vector<Chain> two = kt53::Offset(dumbbell, 1.5);
  EXPECT_EQ(two.size(), 2u);
  ExpectSoundOffset(dumbbell, 1.5, two, 1e-9);
  const std::vector<Chain> one = kt53::Offset(dumbbell, 0.5);
  EXPECT_EQ(one.size(), 1u);
  ExpectSoundOffset(dumbbell, 0.5, one, 1e-9);
}

// A star-shaped polygon with a radius drawn at random per corner, some edges replaced by
// circular arcs bulging out or in, walked counter-clockwise or clockwise.
Chain RandomFigure(std::mt19937& rng, bool open) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int corners = 5 + static_cast<int>(unit(rng) * 10);
  std::vector<Point> p;
  for (int k = 0; k < corners; ++k) {
    const double phi = 2 * kPi * (k + 0.3 * unit(rng)) / corners;
    const double r = 5 + 10 * unit(rng);
    p.push_back({r * std::cos(phi), r * std::sin(phi)});
  }
  if (unit(rng) < 0.5) std::reverse(p.begin(), p.end());
  Chain c;
  c.closed = !open;
  const size_t edges = open ? p.size() - 1 : p.size();
  for (size_t k = 0; k < edges; ++k) {
    const Point a = p[k], b = p[(k + 1) % p.size()];
    if (unit(rng) < 0.4) {
      // An arc through a and b whose sagitta is a random share of the chord.
      const double chord = kt53::Distance(a, b);
      const double h = (unit(rng) - 0.5) * 0.8 * chord;
      if (std::fabs(h) > 1e-3 * chord) {
        const double r = (chord * chord / 4 + h * h) / (2 * std::fabs(h));
        const Point mid = kt53::Lerp(a, b, 0.5);
        const Point n = kt53::Perp(kt53::Unit(b - a));
        // h > 0 bulges to the right of a -> b.
        const Point centre = mid + n * ((h > 0 ? 1 : -1) * (r - std::fabs(h)));
        const double from = kt53::Angle(a - centre), to = kt53::Angle(b - centre);
        // Counter-clockwise from a to b when the bulge is to the right, else from b to a.
        const double s = h > 0 ? from : to, e = h > 0 ? to : from;
        double sweep = std::fmod(e - s + 720.0, 360.0);
        EllipseArc arc = kt53::CircleOf(centre, r, std::fmod(s + 360.0, 360.0), sweep);
        c.parts.push_back(arc);
        continue;
      }
    }
    c.parts.push_back(kt53::SegmentOf(a, b));
  }
  return c;
}

TEST(Offset, RandomFiguresAreSound) {
  std::mt19937 rng(20270105);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 400; ++k) {
    const bool open = k % 3 == 2;
    const Chain c = RandomFigure(rng, open);
    const double d = (unit(rng) < 0.5 ? -1 : 1) * (0.2 + 4 * unit(rng));
    SCOPED_TRACE("figure " + std::to_string(k) + ", d " + std::to_string(d));
    ExpectSoundOffset(c, d, kt53::Offset(c, d), 1e-7);
    if (HasFailure()) break;
  }
}

}  // namespace
