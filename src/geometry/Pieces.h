// Directed pieces: the form the constructions work in. A piece is a segment or a circular arc
// travelled from a to b, an arc with a signed sweep (positive counter-clockwise) in radians,
// so that a chain's parts become pieces in the order and direction of travel whatever way
// round each part is stored. Also a packed box tree over pieces for the range queries that
// keep the constructions below quadratic time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "geometry/Box.h"
#include "geometry/Curves.h"
#include "geometry/Point.h"

namespace kt53::detail {

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The length of v, by the square root of its square: the constructions refuse figures large
// enough for that to overflow.
inline double Norm(Point v) noexcept { return std::sqrt(DotProduct(v, v)); }

struct Piece {
  bool arc = false;
  Point a, b;           // where it is entered and left
  Point c;              // an arc's centre
  double r = 0.0;       // an arc's radius
  double a0 = 0.0;      // an arc's angle at a (radians)
  double sweep = 0.0;   // an arc's signed sweep (radians), in [-2 pi, 2 pi]
  int32_t source = -1;  // what the piece came from, for its user
  // Up to two pieces of the figure this one keeps its distance from by construction (the one
  // it is the offset of; the two at a round join's corner), for its user.
  int32_t apart[2] = {-1, -1};
  bool link = false;  // only links its neighbours, lies nowhere its user keeps

  // The point and unit tangent (direction of travel) a fraction t of the way along.
  Point At(double t) const noexcept {
    if (!arc) return Lerp(a, b, t);
    const double phi = a0 + t * sweep;
    return {c.x + r * std::cos(phi), c.y + r * std::sin(phi)};
  }
  Point TangentAt(double t) const noexcept {
    if (!arc) return Unit(b - a);
    const double phi = a0 + t * sweep;
    const Point radial{std::cos(phi), std::sin(phi)};
    return sweep >= 0 ? Perp(radial) : -Perp(radial);
  }
  double Length() const noexcept { return arc ? r * std::fabs(sweep) : Norm(b - a); }
  bool Whole() const noexcept { return arc && std::fabs(sweep) >= kTwoPi * (1 - 1e-15); }
};

inline Piece SegmentPiece(Point a, Point b, int32_t source = -1) {
  Piece p;
  p.a = a, p.b = b, p.source = source;
  return p;
}

inline Piece ArcPiece(Point c, double r, double a0, double sweep, int32_t source = -1) {
  Piece p;
  p.arc = true, p.c = c, p.r = r, p.a0 = a0, p.sweep = sweep, p.source = source;
  p.a = p.At(0.0);
  p.b = p.At(1.0);
  return p;
}

// The signed angle (radians, in (-pi, pi]) that turns direction u into direction v.
inline double TurnAngle(Point u, Point v) noexcept {
  return std::atan2(CrossProduct(u, v), DotProduct(u, v));
}

// The arc that leaves a along unit tangent t and ends at b; a segment when b lies ahead on the
// tangent's line (or the arc would be a whole turn of no size).
inline Piece ArcFromTangent(Point a, Point t, Point b, int32_t source = -1) {
  const Point chord = b - a;
  const Point n = Perp(t);
  const double along = DotProduct(n, chord);
  const double len2 = DotProduct(chord, chord);
  if (std::fabs(along) <= 1e-12 * std::sqrt(len2)) return SegmentPiece(a, b, source);
  const double s = len2 / (2.0 * along);  // signed distance from a to the centre along n
  const Point c = a + n * s;
  const double r = std::fabs(s);
  const double from = std::atan2(a.y - c.y, a.x - c.x);
  double sweep = 2.0 * TurnAngle(t, chord);  // the tangent-chord angle is half the sweep
  if (s > 0 && sweep < 0) sweep += kTwoPi;
  if (s < 0 && sweep > 0) sweep -= kTwoPi;
  Piece p = ArcPiece(c, r, from, sweep, source);
  p.a = a, p.b = b;  // exact ends, not rounded ones
  return p;
}

// A piece moved by d to the left of travel (an arc keeps its centre); nullopt for an arc whose
// radius is used up.
inline std::optional<Piece> Moved(const Piece& p, double d) {
  if (!p.arc) {
    const Point n = Perp(Unit(p.b - p.a)) * d;
    Piece q = p;
    q.a = p.a + n, q.b = p.b + n;
    return q;
  }
  const double r = p.sweep >= 0 ? p.r - d : p.r + d;
  if (!(r > 0)) return std::nullopt;
  return ArcPiece(p.c, r, p.a0, p.sweep, p.source);
}

// The part of p between fractions t0 < t1, its ends computed once.
inline Piece SubPiece(const Piece& p, double t0, double t1) {
  Piece q = p;
  if (p.arc) {
    q.a0 = p.a0 + t0 * p.sweep;
    q.sweep = (t1 - t0) * p.sweep;
  }
  q.a = t0 == 0.0 ? p.a : p.At(t0);
  q.b = t1 == 1.0 ? p.b : p.At(t1);
  return q;
}

// The angle phi brought into [0, 2 pi).
inline double Wrap(double phi) noexcept {
  double w = std::fmod(phi, kTwoPi);
  if (w < 0) w += kTwoPi;
  return w >= kTwoPi ? 0.0 : w;
}

// The fraction along p of its point nearest to q, in [0, 1].
inline double FractionOf(const Piece& p, Point q) noexcept {
  if (!p.arc) {
    const Point v = p.b - p.a;
    const double l2 = DotProduct(v, v);
    return l2 > 0 ? std::clamp(DotProduct(q - p.a, v) / l2, 0.0, 1.0) : 0.0;
  }
  const double phi = std::atan2(q.y - p.c.y, q.x - p.c.x);
  const double span = std::fabs(p.sweep);
  double off = Wrap(p.sweep >= 0 ? phi - p.a0 : p.a0 - phi);
  if (off > span) {
    // Outside the arc: the nearer end.
    const double past = off - span, before = kTwoPi - off;
    off = past < before ? span : 0.0;
  }
  return span > 0 ? off / span : 0.0;
}

// The distance from q to p.
inline double DistanceTo(const Piece& p, Point q) noexcept {
  if (!p.arc) return Norm(q - p.At(FractionOf(p, q)));
  const double phi = std::atan2(q.y - p.c.y, q.x - p.c.x);
  const double off = Wrap(p.sweep >= 0 ? phi - p.a0 : p.a0 - phi);
  if (off <= std::fabs(p.sweep)) return std::fabs(Norm(q - p.c) - p.r);
  return std::min(Norm(q - p.a), Norm(q - p.b));
}

// False when x and y cannot come within margin of each other: a cheap test that spares the
// exact intersections most pairs whose boxes overlap. Arcs are taken as their whole circles.
inline bool MayMeet(const Piece& x, const Piece& y, double margin) noexcept {
  if (!x.arc && !y.arc) {
    const auto apart = [margin](const Piece& line, const Piece& other) {
      const Point u = line.b - line.a;
      const double scale = Norm(u);
      const double sa = CrossProduct(u, other.a - line.a) / scale;
      const double sb = CrossProduct(u, other.b - line.a) / scale;
      return (sa > margin && sb > margin) || (sa < -margin && sb < -margin);
    };
    return !apart(x, y) && !apart(y, x);
  }
  if (x.arc && y.arc) {
    const double between = Norm(x.c - y.c);
    return between <= x.r + y.r + margin && between >= std::fabs(x.r - y.r) - margin;
  }
  const Piece& arc = x.arc ? x : y;
  const Piece& segment = x.arc ? y : x;
  if (DistanceTo(segment, arc.c) > arc.r + margin) return false;
  // A segment inside the circle never reaches it.
  return Norm(segment.a - arc.c) >= arc.r - margin || Norm(segment.b - arc.c) >= arc.r - margin;
}

inline Box BoxOf(const Piece& p) noexcept {
  Box b;
  b.Add(p.a);
  b.Add(p.b);
  if (!p.arc) return b;
  // The axis points the arc passes.
  const double lo = p.sweep >= 0 ? p.a0 : p.a0 + p.sweep;
  const double span = std::fabs(p.sweep);
  static constexpr Point kAxes[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int k = 0; k < 4; ++k) {
    if (Wrap(k * kPi / 2 - lo) <= span) b.Add(p.c + kAxes[k] * p.r);
  }
  return b;
}

// The part as the library's curve: a segment from a to b, an arc counter-clockwise.
inline Curve CurveOf(const Piece& p) {
  if (!p.arc) return SegmentOf(p.a, p.b);
  constexpr double kDeg = 180.0 / std::numbers::pi;
  const double span = std::min(std::fabs(p.sweep), kTwoPi);
  const double from = p.sweep >= 0 ? p.a0 : p.a0 + p.sweep;
  double start = Wrap(from) * kDeg;
  if (start >= 360.0) start = 0.0;
  return EllipseArc{p.c.x, p.c.y, p.r, p.r, 0.0, start, std::min(span * kDeg, 360.0)};
}

// A circle or circular arc (rx == ry up to rounding).
inline bool IsCircular(const EllipseArc& e) noexcept {
  return std::fabs(e.rx - e.ry) <= 1e-12 * std::max(e.rx, e.ry);
}

// A segment or circular arc as a piece in its own direction, or backward; nullopt for an
// elliptic arc and for a curve of no size.
inline std::optional<Piece> PieceOf(const Curve& curve, bool back, int32_t source = -1) {
  if (const auto* s = std::get_if<Segment>(&curve)) {
    const Point p{s->x1, s->y1}, q{s->x2, s->y2};
    if (p == q) return std::nullopt;
    return back ? SegmentPiece(q, p, source) : SegmentPiece(p, q, source);
  }
  constexpr double kRad = std::numbers::pi / 180.0;
  const auto& e = std::get<EllipseArc>(curve);
  if (!(e.rx > 0) || !(e.ry > 0) || !(e.sweep > 0) || !IsCircular(e)) return std::nullopt;
  const double sweep = std::min(e.sweep, 360.0) * kRad;
  const double from = (e.start + e.tilt) * kRad;
  return back ? ArcPiece({e.cx, e.cy}, e.rx, from + sweep, -sweep, source)
              : ArcPiece({e.cx, e.cy}, e.rx, from, sweep, source);
}

// The pieces of a chain in the order and direction of travel. Segments of no length and arcs
// of no radius are left out; each piece's source is its part's index. Elliptic arcs need the
// caller's approximation (approximate) and come back from it as pieces.
template <typename Approximate>
std::vector<Piece> PiecesOf(const Chain& c, Approximate approximate) {
  const std::vector<bool> backward = TravelsBackward(c);
  std::vector<Piece> pieces;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const auto source = static_cast<int32_t>(i);
    const bool back = i < backward.size() && backward[i];
    if (std::optional<Piece> p = PieceOf(c.parts[i], back, source)) {
      pieces.push_back(*p);
      continue;
    }
    const auto* e = std::get_if<EllipseArc>(&c.parts[i]);
    if (e != nullptr && e->rx > 0 && e->ry > 0 && e->sweep > 0) {
      approximate(*e, back, source, pieces);
    }
  }
  return pieces;
}

// A static tree of boxes (sort-tile-recursive packing) for range queries in O(log n + k).
class BoxTree {
 public:
  explicit BoxTree(std::vector<Box> boxes) : leaves_(boxes.size()) {
    if (boxes.empty()) return;
    std::vector<uint32_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    // An empty box (a curve of no use) overlaps nothing; it sorts as if at the origin.
    std::vector<double> cx(boxes.size()), cy(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      cx[i] = boxes[i].empty() ? 0.0 : boxes[i].x1 + boxes[i].x2;
      cy[i] = boxes[i].empty() ? 0.0 : boxes[i].y1 + boxes[i].y2;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t p, uint32_t q) { return cx[p] < cx[q]; });
    const size_t leaves = (order.size() + kFan - 1) / kFan;
    const auto slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
    const size_t per_slice = slices * kFan;
    for (size_t s = 0; s < order.size(); s += per_slice) {
      const auto end =
          order.begin() + static_cast<std::ptrdiff_t>(std::min(s + per_slice, order.size()));
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(s), end,
                [&](uint32_t p, uint32_t q) { return cy[p] < cy[q]; });
    }
    index_ = order;
    level_.push_back(0);
    for (uint32_t i : order) nodes_.push_back(boxes[i]);
    // Each level above holds the boxes of kFan nodes of the one below.
    size_t begin = 0, count = nodes_.size();
    while (count > 1) {
      level_.push_back(nodes_.size());
      for (size_t k = 0; k < count; k += kFan) {
        Box b = nodes_[begin + k];
        for (size_t j = k + 1; j < std::min(k + kFan, count); ++j) b.Add(nodes_[begin + j]);
        nodes_.push_back(b);
      }
      begin = level_.back();
      count = nodes_.size() - begin;
    }
  }

  // Calls visit(i) for every box i that overlaps q until visit returns false; false then.
  template <typename Visit>
  bool Query(const Box& q, Visit visit) const {
    if (leaves_ == 0) return true;
    return Walk(level_.size() - 1, 0, q, visit);
  }

 private:
  static constexpr size_t kFan = 8;

  template <typename Visit>
  bool Walk(size_t level, size_t k, const Box& q, Visit& visit) const {
    const Box& b = nodes_[level_[level] + k];
    if (!b.Overlaps(q)) return true;
    if (level == 0) return visit(index_[k]);
    const size_t below = level_[level] - level_[level - 1];
    for (size_t j = k * kFan; j < std::min((k + 1) * kFan, below); ++j) {
      if (!Walk(level - 1, j, q, visit)) return false;
    }
    return true;
  }

  size_t leaves_ = 0;
  std::vector<uint32_t> index_;
  std::vector<Box> nodes_;
  std::vector<size_t> level_;  // where each level starts in nodes_, leaves first
};

}  // namespace kt53::detail
