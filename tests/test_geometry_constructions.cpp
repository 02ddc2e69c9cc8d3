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
  const int n = 400;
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
// With sharp corners, a mitre's points lie farther than |d|, none nearer.
void ExpectSoundOffset(const Chain& original, double d, const std::vector<Chain>& offsets,
                       double tolerance, bool sharp = false) {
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
        const double away = DistanceTo(original, p);
        if (sharp && away > std::fabs(d)) continue;
        ASSERT_NEAR(away, std::fabs(d), tolerance)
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
  {
    SCOPED_TRACE("rounded corners moved inwards past their radius: sharp corners again");
    const Chain rounded = kt53::FilletCorners(square, 1).chain;
    const std::vector<Chain> in = kt53::Offset(rounded, 2);
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(in[0].parts.size(), 4u);
    EXPECT_EQ(Arcs(in), 0u);
    for (const Curve& p : in[0].parts) {
      const Point a = kt53::StartOf(p);
      EXPECT_NEAR(std::fabs(a.x - 5), 3, 1e-9);
      EXPECT_NEAR(std::fabs(a.y - 5), 3, 1e-9);
    }
    ExpectSoundOffset(rounded, 2, in, 1e-9);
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
    EXPECT_DOUBLE_EQ(
        std::get<EllipseArc>(kt53::Offset(Curve{kt53::CircleOf({3, 4}, 5)}, -2)[0].parts[0]).rx, 7);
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
    // With sharp corners the moved segments meet: a polyline stays a polyline.
    const std::vector<Chain> sharp = kt53::Offset(l, -1, {.sharp_corners = true});
    ASSERT_EQ(sharp.size(), 1u);
    ASSERT_EQ(sharp[0].parts.size(), 2u);
    EXPECT_EQ(std::get<Segment>(sharp[0].parts[0]), (Segment{0, -1, 11, -1}));
    EXPECT_EQ(std::get<Segment>(sharp[0].parts[1]), (Segment{11, -1, 11, 10}));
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
  // By its half width, give or take a rounding, the slot leaves no loop: not the doubled
  // centre line, nor one turned clockwise.
  for (const double d : {2.0 - 1e-8, 2.0, 2.0 + 1e-8}) {
    SCOPED_TRACE(d);
    EXPECT_TRUE(kt53::Offset(slot, d).empty());
    EXPECT_TRUE(kt53::Offset(Polygon({{0, 0}, {10, 0}, {10, 4}, {0, 4}}), d).empty());
  }

  // Two squares joined by a narrow neck of width 2.
  const Chain dumbbell = Polygon({{0, 0},
                                  {10, 0},
                                  {10, 4},
                                  {20, 4},
                                  {20, 0},
                                  {30, 0},
                                  {30, 10},
                                  {20, 10},
                                  {20, 6},
                                  {10, 6},
                                  {10, 10},
                                  {0, 10}});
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
    ExpectSoundOffset(c, d, kt53::Offset(c, d, {.sharp_corners = true}), 1e-7, true);
    if (HasFailure()) break;
  }
}

// Where an arc whose radius |d| uses up lies between other arcs, the round joins beside it
// can reach within |d| of the original: such a chain is left out, never returned wrong.
// Found by random search (chains like RandomFigure's with more arcs, |d| of 3 to 5).
TEST(Offset, CollapsedArcsBetweenArcsGiveNoWrongFigure) {
  struct Case {
    std::vector<Curve> parts;
    double d;
    size_t kept;  // chains that come back: those that keep away from the collapsed arc
  };
  const std::vector<Case> cases = {
      {{Segment{5.0872190511337658, 0.79196832571220599, 8.4265289068181826, 3.3590593878450892},
        EllipseArc{6.4390923706206689, 5.41599673305842, 2.8602264294188382, 2.8602264294188382, 0,
                   186.31613602860082, 127.69935778292074},
        EllipseArc{4.2941173325190061, 23.31886489597694, 18.230896501281972, 18.230896501281972, 0,
                   254.38823657286451, 13.417909962423664},
        Segment{-0.61213709368540492, 5.7605547624303481, -6.9520546060559161, 7.0930660596122248},
        Segment{-6.9520546060559161, 7.0930660596122248, -5.9843206668172133, 1.4128703497908521},
        Segment{-5.9843206668172133, 1.4128703497908521, -7.0625213455877711, -2.8088355611687836},
        Segment{-7.0625213455877711, -2.8088355611687836, -2.8599955041760476, -4.1870538986744208},
        Segment{-2.8599955041760476, -4.1870538986744208, -0.93105682339304452,
                -3.2675998800008266},
        EllipseArc{1.0134525887419346, -3.1042381779937074, 1.9513595003392339, 1.9513595003392339,
                   0, 184.8022437127112, 135.63292513139777},
        EllipseArc{1.981623576453915, -2.6315351794661472, 1.7974453386224316, 1.7974453386224316,
                   0, 287.35427696383539, 103.77707198908195}},
       4.5568585914252218,
       0},
      {{kt53::SegmentOf({11.19088878498421, -3.6786056182358884},
                        {7.8396597295697488, -7.5878037657239386}),
        kt53::CircleOf({7.2488513436455477, -17.141309646760668}, 9.571756848556161,
                       86.461218246712122, 35.141027947925181),
        kt53::CircleOf({10.579369818155332, -19.078001199146101}, 13.093856248104524,
                       129.59980504554323, 28.759903119979072),
        kt53::CircleOf({-5.6817776254456938, -14.8980159896212}, 4.141309720623374,
                       9.0126255540049556, 117.54224917954934),
        kt53::SegmentOf({-8.1483102357348862, -11.57135654138944},
                        {-9.4738770437756337, -6.2318418018196686}),
        kt53::CircleOf({-15.015245006985275, 0.717160120185099}, 8.8879348903843862,
                       308.57003676700822, 41.783297554411092),
        kt53::CircleOf({-4.5106647541464753, -0.19071163700474447}, 1.8367966235262354,
                       102.73314880810574, 95.723140878874176),
        kt53::CircleOf({-7.5259767926181214, 3.8925871268075225}, 3.4736559401241336,
                       318.72073539947905, 109.26366956002335),
        kt53::CircleOf({84.45501788697625, -30.18030014422105}, 98.048166040704928,
                       153.42924004581982, 4.2149972871819728),
        kt53::SegmentOf({-3.2375584838130571, 13.676910362136166},
                        {0.88917452799173358, 5.4087296345169804}),
        kt53::SegmentOf({0.88917452799173358, 5.4087296345169804},
                        {6.895138048205677, 9.6087968673590591}),
        kt53::CircleOf({7.6999994402086047, 7.0182198202917396}, 2.7127276489041292,
                       107.25939644280908, 154.4187667615372),
        kt53::CircleOf({10.056461354027688, 3.2123903613471603}, 2.9691067783889711,
                       157.80384967205202, 79.134979295801031)},
       -4.5567230152496627,
       1},
      {{kt53::CircleOf({6.2424060349502408, -3.5246119421786366}, 5.9593756731448773,
                       212.72038430220974, 68.497761640520025),
        kt53::CircleOf({0.57112919034337195, -10.312230951219835}, 3.6264507320629149,
                       79.55341449163916, 127.16549535908251),
        kt53::SegmentOf({-2.6681001816626262, -11.94273332399127},
                        {-3.7222570069191629, -3.621293311515243}),
        kt53::SegmentOf({-3.7222570069191629, -3.621293311515243},
                        {-9.6454100614433802, -2.9418645733291244}),
        kt53::CircleOf({-10.591150443502281, 0.78153647378175839}, 3.841632495161833,
                       139.00580077999524, 145.24589024605996),
        kt53::CircleOf({-11.306720875297351, 5.3269853567476444}, 2.9786116278971377,
                       222.84230085779805, 147.55757227624633),
        kt53::SegmentOf({-8.3770422648890719, 5.8646752948720664},
                        {-5.1688949546978469, 12.874895249623755}),
        kt53::CircleOf({-4.7658541312110572, 7.7898625920706106}, 5.1009802032333829,
                       341.15949319258664, 113.37230905629167),
        kt53::SegmentOf({0.061821618173595411, 6.1425781926476635},
                        {3.842365038019012, 6.3736633426346296}),
        kt53::CircleOf({6.0816456330213464, 5.8187045647967217}, 2.3070233696808002,
                       166.08088574630528, 94.084285353225823),
        kt53::CircleOf({10.457256107091736, 3.4904283775322718}, 4.7699885225986831,
                       179.33746356880874, 41.688388010476729)},
       4.3740242517463264,
       1},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k));
    const Chain c{cases[k].parts, false};
    const std::vector<Chain> offsets = kt53::Offset(c, cases[k].d);
    EXPECT_EQ(offsets.size(), cases[k].kept);
    ExpectSoundOffset(c, cases[k].d, offsets, 1e-7);
  }
}

// An ellipse's offset is no ellipse: circular arcs within the tolerance of it, whole and
// closed, far fewer than the segments a flattening to that tolerance would need.
TEST(Offset, EllipsesWithinTheTolerance) {
  const EllipseArc ellipse{2, 1, 10, 4, 30, 0, 360};
  for (const double d : {1.5, -2.0, 3.0}) {
    SCOPED_TRACE(d);
    const Chain c{{ellipse}, true};
    const double tolerance = 1e-4;
    const std::vector<Chain> o = kt53::Offset(c, d, {tolerance});
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(Arcs(o), o[0].parts.size());
    // Flattened to segments within 1e-4 the ellipse would take some 700.
    EXPECT_LE(o[0].parts.size(), 160u);
    ExpectSoundOffset(c, d, o, tolerance);
  }
  // Past the tightest bend (radius ry^2 / rx = 1.6) the offset's folds are removed.
  const Chain arc{{EllipseArc{0, 0, 10, 4, 0, 300, 120}}, false};
  ExpectSoundOffset(arc, 2.5, kt53::Offset(arc, 2.5, {1e-4}), 1e-4);
}

// What a fillet must be: an arc of the radius whose ends are the trimmed curves' ends, tangent
// to each there, with the tangent points on the curves as given.
void ExpectFillet(const Curve& first, const Curve& second, double radius,
                  const kt53::FilletResult& f) {
  const EllipseArc& a = f.arc;
  EXPECT_DOUBLE_EQ(a.rx, radius);
  EXPECT_DOUBLE_EQ(a.ry, radius);
  const Point t1 = kt53::StartOf(f.arc), t2 = kt53::EndOf(f.arc);
  // The arc runs counter-clockwise: from the first's tangent point, or to it.
  const Point end_first = kt53::EndOf(f.first), start_first = kt53::StartOf(f.first);
  const bool ccw = std::min(kt53::Distance(end_first, t1), kt53::Distance(start_first, t1)) <
                   std::min(kt53::Distance(end_first, t2), kt53::Distance(start_first, t2));
  const Point on_first = ccw ? t1 : t2, on_second = ccw ? t2 : t1;
  EXPECT_LT(DistanceTo(first, on_first), 1e-9);
  EXPECT_LT(DistanceTo(second, on_second), 1e-9);
  EXPECT_LT(DistanceTo(f.first, on_first), 1e-9);
  EXPECT_LT(DistanceTo(f.second, on_second), 1e-9);
  // Tangent: the curves come no nearer to the centre than the radius, which they reach at
  // the tangent points.
  const Point centre{a.cx, a.cy};
  EXPECT_NEAR(DistanceTo(first, centre), radius, 1e-9);
  EXPECT_NEAR(DistanceTo(second, centre), radius, 1e-9);
  // The trimmed curves are parts of the given ones.
  for (const double t : {0.0, 0.5, 1.0}) {
    EXPECT_LT(DistanceTo(first, Along(f.first, t)), 1e-9);
    EXPECT_LT(DistanceTo(second, Along(f.second, t)), 1e-9);
  }
}

TEST(Fillet, CornersOfSegmentsArcsAndCircles) {
  struct Case {
    const char* name;
    Curve first, second;
    double radius;
    Point centre;  // of the fillet chosen
  };
  const Case cases[] = {
      // A right angle with a shared end: the centre one radius inside each.
      {"corner", kt53::SegmentOf({0, 0}, {10, 0}), kt53::SegmentOf({10, 0}, {10, 10}), 2, {8, 2}},
      // Drawn the other way round: the same fillet.
      {"reversed", kt53::SegmentOf({10, 0}, {0, 0}), kt53::SegmentOf({10, 10}, {10, 0}), 2, {8, 2}},
      // Crossing lines: each keeps the side of its end farther from the crossing.
      {"crossing", kt53::SegmentOf({-4, 0}, {10, 0}), kt53::SegmentOf({0, -2}, {0, 10}), 1, {1, 1}},
      // A line into a circle's arc, and a whole circle crossed by a line.
      {"line and arc",
       kt53::SegmentOf({0, 0}, {10, 0}),
       kt53::CircleOf({13, -4}, 5, 0, 126.86989764584402),
       1,
       {}},
      {"line and circle", kt53::SegmentOf({-10, 0}, {10, 0}), kt53::CircleOf({0, 3}, 5), 1, {}},
      {"arc and arc",
       kt53::CircleOf({0, 0}, 5, 0, 90),
       kt53::CircleOf({8, 4}, 5, 233.13010235415598, 90),
       1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<kt53::FilletResult> f = kt53::Fillet(c.first, c.second, c.radius);
    ASSERT_TRUE(f.has_value());
    ExpectFillet(c.first, c.second, c.radius, *f);
    if (c.centre != Point{}) {
      EXPECT_NEAR(f->arc.cx, c.centre.x, 1e-12);
      EXPECT_NEAR(f->arc.cy, c.centre.y, 1e-12);
    }
  }
  // Random corners of segments and arcs: where a fillet fits, it is sound.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int found = 0;
  for (int k = 0; k < 300; ++k) {
    const Point v{10 * unit(rng), 10 * unit(rng)};
    const double a1 = 360 * unit(rng), a2 = 360 * unit(rng);
    const Curve first = kt53::SegmentOf(v + kt53::Direction(a1) * (2 + 8 * unit(rng)), v);
    Curve second = kt53::SegmentOf(v, v + kt53::Direction(a2) * (2 + 8 * unit(rng)));
    if (k % 2 == 1) {
      // An arc leaving v: centre r away from v, counter-clockwise from v.
      const double r = 2 + 8 * unit(rng);
      const Point c = v - kt53::Direction(a2) * r;
      second = kt53::CircleOf(c, r, a2, 20 + 200 * unit(rng));
    }
    const double radius = 0.2 + 2 * unit(rng);
    SCOPED_TRACE("corner " + std::to_string(k));
    if (const auto f = kt53::Fillet(first, second, radius)) {
      ++found;
      ExpectFillet(first, second, radius, *f);
    }
  }
  EXPECT_GT(found, 150);

  // The corner's fillet keeps the far ends: (0, 0) to (8, 0) and (10, 2) to (10, 10).
  const auto f = kt53::Fillet(cases[0].first, cases[0].second, 2);
  EXPECT_EQ(std::get<Segment>(f->first), (Segment{0, 0, 8, 0}));
  EXPECT_EQ(std::get<Segment>(f->second), (Segment{10, 2, 10, 10}));
  EXPECT_NEAR(f->arc.sweep, 90, 1e-12);
}

// The degenerate and tangent cases: each refused, never answered with a wrong figure.
TEST(Constructions, DegenerateAndTangentCasesAreRefused) {
  const Curve corner_a = kt53::SegmentOf({0, 0}, {10, 0});
  const Curve corner_b = kt53::SegmentOf({10, 0}, {10, 10});
  const Curve nan_segment = Segment{0, 0, kNaN, 1};
  EXPECT_FALSE(kt53::Fillet(corner_a, corner_b, 11)) << "radius too large for the segments";
  EXPECT_FALSE(kt53::Fillet(corner_a, kt53::SegmentOf({0, 3}, {10, 3}), 1)) << "parallel";
  EXPECT_FALSE(kt53::Fillet(corner_a, kt53::SegmentOf({10, 0}, {20, 0}), 1)) << "collinear";
  EXPECT_FALSE(kt53::Fillet(corner_a, nan_segment, 1));
  EXPECT_FALSE(kt53::Fillet(corner_a, corner_b, kInf));
  EXPECT_FALSE(kt53::Fillet(corner_a, corner_b, 0));
  EXPECT_FALSE(kt53::Fillet(corner_a, corner_b, -1));
  EXPECT_FALSE(kt53::Fillet(corner_a, Curve{EllipseArc{10, 5, 5, 3, 0, 270, 90}}, 1)) << "elliptic";
  // A line tangent to a circle at its end: nothing to round.
  EXPECT_FALSE(
      kt53::Fillet(kt53::SegmentOf({-10, 0}, {0, 0}), kt53::CircleOf({0, 5}, 5, 270, 90), 1));
  EXPECT_FALSE(kt53::Chamfer(Segment{0, 0, 10, 0}, Segment{0, 3, 10, 3}, 1, 1)) << "parallel";
  EXPECT_FALSE(kt53::Chamfer(Segment{0, 0, 10, 0}, Segment{10, 0, 10, 10}, 11, 1));
  EXPECT_FALSE(kt53::Chamfer(Segment{0, 0, 10, 0}, Segment{10, 0, 10, 10}, 0, 1));

  const Chain bad{{corner_a, nan_segment}, false};
  EXPECT_TRUE(kt53::Offset(bad, 1).empty());
  EXPECT_TRUE(kt53::Offset(Chain{{corner_a}, false}, kNaN).empty());
  EXPECT_TRUE(kt53::Offset(Chain{{corner_a}, false}, 0).empty());
  EXPECT_TRUE(kt53::Offset(Chain{{corner_a}, false}, 1, {-1}).empty()) << "no tolerance";
  EXPECT_TRUE(kt53::Offset(Chain{{kt53::SegmentOf({1, 1}, {1, 1})}, false}, 1).empty());
  EXPECT_TRUE(kt53::FilletCorners(Chain{{corner_a, corner_b}, false}, kNaN).chain.parts.empty());

  const Curve boundary = kt53::SegmentOf({5, -5}, {5, 5});
  EXPECT_FALSE(kt53::Trim(nan_segment, std::span(&boundary, 1), {0, 0}));
  EXPECT_FALSE(kt53::Trim(corner_a, std::span(&boundary, 1), {kInf, 0}));
  EXPECT_FALSE(kt53::Extend(kt53::CircleOf({0, 0}, 1), std::span(&boundary, 1), {1, 0}));
  EXPECT_FALSE(kt53::Extend(kt53::SegmentOf({0, 0}, {1, 0}), std::span(&corner_b, 1), {0, 0}))
      << "the boundary lies off the other end";
}

TEST(Chamfer, CutsTheCornerAtTheDistances) {
  const auto c = kt53::Chamfer(Segment{0, 0, 10, 0}, Segment{10, 10, 10, 0}, 2, 3);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->first, (Segment{0, 0, 8, 0}));
  EXPECT_EQ(c->chamfer, (Segment{8, 0, 10, 3}));
  EXPECT_EQ(c->second, (Segment{10, 10, 10, 3}));
  // Lines that do not reach their corner: the ends still on the segments as given.
  const auto apart = kt53::Chamfer(Segment{0, 0, 9, 0}, Segment{10, 1, 10, 10}, 2, 2);
  ASSERT_TRUE(apart);
  EXPECT_NEAR(apart->chamfer.x1, 8, 1e-12);
  EXPECT_NEAR(apart->chamfer.y1, 0, 1e-12);
  EXPECT_NEAR(apart->chamfer.x2, 10, 1e-12);
  EXPECT_NEAR(apart->chamfer.y2, 2, 1e-12);
}

TEST(FilletCorners, RoundsEveryCornerThatFits) {
  // A closed rectangle 10 x 4: radius 1 rounds all four corners; at 2.5 a short side holds
  // only one fillet, so every other corner stays; an open L has its one corner rounded.
  const Chain rectangle = Polygon({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
  const kt53::FilletedChain r = kt53::FilletCorners(rectangle, 1);
  EXPECT_EQ(r.rounded, 4u);
  EXPECT_EQ(r.left, 0u);
  ASSERT_EQ(r.chain.parts.size(), 8u);
  EXPECT_TRUE(r.chain.closed);
  for (size_t i = 0; i < r.chain.parts.size(); ++i) {
    const size_t j = (i + 1) % r.chain.parts.size();
    EXPECT_LT(kt53::Distance(Exit(r.chain, i), Entry(r.chain, j)), 1e-9) << i;
  }
  const kt53::FilletedChain none = kt53::FilletCorners(rectangle, 2.5);
  EXPECT_EQ(none.rounded, 2u);
  EXPECT_EQ(none.left, 2u);
  Chain l;
  l.parts = {kt53::SegmentOf({0, 0}, {10, 0}), kt53::SegmentOf({10, 0}, {10, 10})};
  const kt53::FilletedChain one = kt53::FilletCorners(l, 3);
  EXPECT_EQ(one.rounded, 1u);
  ASSERT_EQ(one.chain.parts.size(), 3u);
  EXPECT_FALSE(one.chain.closed);
}

TEST(Trim, KeepsThePieceOfThePick) {
  const Curve line = kt53::SegmentOf({0, 0}, {10, 0});
  const std::vector<Curve> boundaries = {kt53::SegmentOf({3, -1}, {3, 1}),
                                         kt53::CircleOf({8, 0}, 1)};
  struct Case {
    Point pick;
    Segment kept;
  };
  for (const Case& c : {Case{{1, 5}, {0, 0, 3, 0}}, Case{{5, -1}, {3, 0, 7, 0}},
                        Case{{8, 0}, {7, 0, 9, 0}}, Case{{20, 0}, {9, 0, 10, 0}}}) {
    SCOPED_TRACE(c.pick.x);
    const std::optional<Curve> t = kt53::Trim(line, boundaries, c.pick);
    ASSERT_TRUE(t);
    const Segment& s = std::get<Segment>(*t);
    EXPECT_NEAR(s.x1, c.kept.x1, 1e-12);
    EXPECT_NEAR(s.x2, c.kept.x2, 1e-12);
    EXPECT_EQ(s.y1, 0);
  }
  // A circle cut by a line keeps the arc on the pick's side.
  const Curve circle = kt53::CircleOf({0, 0}, 2);
  const Curve chord = kt53::SegmentOf({-3, 1}, {3, 1});
  const auto top = kt53::Trim(circle, std::span(&chord, 1), {0, 5});
  ASSERT_TRUE(top);
  const auto& arc = std::get<EllipseArc>(*top);
  EXPECT_NEAR(arc.start, 30, 1e-9);
  EXPECT_NEAR(arc.sweep, 120, 1e-9);
  // No crossing: the curve as it is.
  EXPECT_EQ(std::get<Segment>(*kt53::Trim(line, std::span(&chord, 1), {0, 0})),
            std::get<Segment>(line));
}

TEST(Extend, ReachesTheFirstBoundary) {
  const std::vector<Curve> boundaries = {kt53::SegmentOf({12, -5}, {12, 5}),
                                         kt53::SegmentOf({20, -5}, {20, 5})};
  const auto s = kt53::Extend(kt53::SegmentOf({0, 0}, {10, 0}), boundaries, {9, 0});
  ASSERT_TRUE(s);
  EXPECT_EQ(std::get<Segment>(*s), (Segment{0, 0, 12, 0}));
  const auto back = kt53::Extend(kt53::SegmentOf({15, 0}, {17, 0}), boundaries, {15, 0});
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<Segment>(*back), (Segment{12, 0, 17, 0}));
  // An arc goes on round its circle: a quarter to the line x = 0 at the top.
  const Curve y_axis = kt53::SegmentOf({0, -10}, {0, 10});
  const auto arc = kt53::Extend(kt53::CircleOf({1, 0}, 2, 0, 60), std::span(&y_axis, 1), {1, 2});
  ASSERT_TRUE(arc);
  const auto& a = std::get<EllipseArc>(*arc);
  EXPECT_NEAR(a.start, 0, 1e-12);
  EXPECT_NEAR(a.sweep, 120, 1e-9);
  const auto arc_back =
      kt53::Extend(kt53::CircleOf({1, 0}, 2, 0, 60), std::span(&y_axis, 1), {3, 0});
  ASSERT_TRUE(arc_back);
  EXPECT_NEAR(std::get<EllipseArc>(*arc_back).start, 240, 1e-9);
  EXPECT_NEAR(std::get<EllipseArc>(*arc_back).sweep, 180, 1e-9);
}

TEST(Break, AtPointsAndWhereCurvesCross) {
  const Curve line = kt53::SegmentOf({0, 0}, {10, 0});
  const std::vector<Point> points = {{7, 0}, {2, 0}, {5, 1}, {0, 0}, {2, 0}};
  const std::vector<Curve> pieces = kt53::BreakAt(line, points);
  ASSERT_EQ(pieces.size(), 3u);  // off the line, at its end and twice over: no cut
  EXPECT_EQ(std::get<Segment>(pieces[0]), (Segment{0, 0, 2, 0}));
  EXPECT_EQ(std::get<Segment>(pieces[1]), (Segment{2, 0, 7, 0}));
  EXPECT_EQ(std::get<Segment>(pieces[2]), (Segment{7, 0, 10, 0}));
  const std::vector<Point> quarter = {{0, 1}, {-1, 0}};
  const std::vector<Curve> arcs = kt53::BreakAt(kt53::CircleOf({0, 0}, 1), quarter);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_NEAR(std::get<EllipseArc>(arcs[0]).start, 90, 1e-12);
  EXPECT_NEAR(std::get<EllipseArc>(arcs[0]).sweep, 90, 1e-12);
  EXPECT_NEAR(std::get<EllipseArc>(arcs[1]).sweep, 270, 1e-12);

  // A grid of 4 horizontal and 4 vertical lines: each cut into 5 pieces.
  std::vector<Curve> grid;
  for (int k = 0; k < 4; ++k) {
    grid.push_back(kt53::SegmentOf({-1, 1.0 * k}, {4, 1.0 * k}));
    grid.push_back(kt53::SegmentOf({1.0 * k, -1}, {1.0 * k, 4}));
  }
  const std::vector<kt53::BrokenCurve> broken = kt53::BreakAtCrossings(grid);
  ASSERT_EQ(broken.size(), 40u);
  for (size_t i = 0; i < broken.size(); ++i) {
    EXPECT_EQ(broken[i].source, i / 5);
    EXPECT_NEAR(kt53::Distance(kt53::StartOf(broken[i].curve), kt53::EndOf(broken[i].curve)), 1,
                1e-12);
  }
}

}  // namespace
