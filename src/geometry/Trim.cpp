// Trimming, extending and breaking curves where they meet others. Each finds the meeting
// points with Intersections and works in positions along the curve (CurveParts.h).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "geometry/Constructions.h"
#include "geometry/CurveParts.h"
#include "geometry/Geometry.h"

namespace kt53 {
namespace {

using detail::PositionOf;

// Positions closer than this (as a share of the curve) are one.
constexpr double kSame = 1e-9;

struct Mark {
  double t;
  Point at;
};

// The marks in order along c, one for each run of marks at the same position; on an open
// curve those at its ends are left out.
std::vector<Mark> Sorted(const Curve& c, std::vector<Mark> marks) {
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.t < b.t; });
  const bool whole = detail::IsWhole(c);
  std::vector<Mark> out;
  for (const Mark& m : marks) {
    if (!whole && (m.t <= kSame || m.t >= 1 - kSame)) continue;
    if (!out.empty() && m.t - out.back().t <= kSame) continue;
    out.push_back(m);
  }
  // A whole curve's last mark may be its first one round the turn.
  if (whole && out.size() > 1 && out.front().t + 1 - out.back().t <= kSame) out.pop_back();
  return out;
}

std::vector<Mark> Crossings(const Curve& c, std::span<const Curve> others) {
  std::vector<Mark> marks;
  for (const Curve& o : others) {
    for (const Point& p : Intersections(c, o)) marks.push_back({PositionOf(c, p), p});
  }
  return Sorted(c, std::move(marks));
}

// The pieces of c between marks in order along it; a whole curve's from each mark to the next
// round the turn.
std::vector<Curve> Pieces(const Curve& c, const std::vector<Mark>& marks) {
  std::vector<Curve> out;
  if (detail::IsWhole(c)) {
    if (marks.empty()) return {c};
    for (size_t k = 0; k < marks.size(); ++k) {
      const Mark& a = marks[k];
      const Mark& b = marks[(k + 1) % marks.size()];
      const double t1 = k + 1 < marks.size() ? b.t : b.t + 1.0;
      out.push_back(detail::PartOf(c, a.t, t1 > a.t ? t1 : a.t + 1.0, a.at, b.at));
    }
    return out;
  }
  Mark from{0.0, StartOf(c)};
  for (const Mark& m : marks) {
    out.push_back(detail::PartOf(c, from.t, m.t, from.at, m.at));
    from = m;
  }
  out.push_back(detail::PartOf(c, from.t, 1.0, from.at, EndOf(c)));
  return out;
}

bool AllProper(const Curve& c, std::span<const Curve> others) {
  if (!IsUsable(c)) return false;
  return std::all_of(others.begin(), others.end(),
                     [](const Curve& o) { return detail::IsFiniteCurve(o); });
}

}  // namespace

std::optional<Curve> Trim(const Curve& c, std::span<const Curve> boundaries, Point keep) {
  if (!AllProper(c, boundaries) || !IsFinite(keep)) return std::nullopt;
  const std::vector<Mark> marks = Crossings(c, boundaries);
  const std::vector<Curve> pieces = Pieces(c, marks);
  if (marks.empty() || (detail::IsWhole(c) && marks.size() < 2)) return c;
  const double t = PositionOf(c, keep);
  if (detail::IsWhole(c)) {
    // The piece from the last mark at or before t, round the turn.
    size_t k = marks.size() - 1;
    for (size_t i = 0; i < marks.size(); ++i) {
      if (marks[i].t <= t) k = i;
    }
    return pieces[k];
  }
  size_t k = 0;
  while (k < marks.size() && marks[k].t < t) ++k;
  return pieces[k];
}

std::optional<Curve> Extend(const Curve& c, std::span<const Curve> boundaries, Point end) {
  if (!AllProper(c, boundaries) || !IsFinite(end) || detail::IsWhole(c)) return std::nullopt;
  const bool at_start = Distance(end, StartOf(c)) < Distance(end, EndOf(c));
  if (const auto* s = std::get_if<Segment>(&c)) {
    // Along the line as far as the farthest boundary could be.
    const Point from = at_start ? Point{s->x1, s->y1} : Point{s->x2, s->y2};
    const Point other = at_start ? Point{s->x2, s->y2} : Point{s->x1, s->y1};
    double reach = 0.0;
    for (const Curve& b : boundaries) {
      const Box box = BoxOf(b);
      for (const Point q : {Point{box.x1, box.y1}, Point{box.x2, box.y2}, Point{box.x1, box.y2},
                            Point{box.x2, box.y1}}) {
        reach = std::max(reach, Distance(from, q));
      }
    }
    if (!(reach > 0) || !std::isfinite(reach)) return std::nullopt;
    const Point far = from + Unit(from - other) * (2.0 * reach);
    const Curve ray = SegmentOf(from, far);
    const double length = Distance(from, far);
    std::optional<Point> hit;
    double best = std::numeric_limits<double>::infinity();
    for (const Curve& b : boundaries) {
      for (const Point& p : Intersections(ray, b)) {
        const double along = Distance(from, p);
        if (along > kSame * std::max(length, Distance(from, other)) && along < best) {
          best = along, hit = p;
        }
      }
    }
    if (!hit) return std::nullopt;
    return at_start ? SegmentOf(*hit, other) : SegmentOf(other, *hit);
  }
  // Along the rest of the ellipse, from the end being extended.
  EllipseArc e = std::get<EllipseArc>(c);
  EllipseArc rest = e;
  rest.start = detail::Turn(e.start + e.sweep);
  rest.sweep = 360.0 - e.sweep;
  const Curve gap = rest;
  double best = std::numeric_limits<double>::infinity();
  for (const Curve& b : boundaries) {
    for (const Point& p : Intersections(gap, b)) {
      // Degrees from the end being extended, round the gap.
      const double along = PositionOf(gap, p) * rest.sweep;
      const double from_end = at_start ? rest.sweep - along : along;
      if (from_end > kSame * 360.0 && from_end < rest.sweep - kSame * 360.0) {
        best = std::min(best, from_end);
      }
    }
  }
  if (!std::isfinite(best)) return std::nullopt;
  if (at_start) e.start = detail::Turn(e.start - best);
  e.sweep += best;
  return e;
}

std::vector<Curve> BreakAt(const Curve& c, std::span<const Point> points) {
  if (!IsUsable(c)) return {};
  const double tolerance = 1e-9 * detail::SizeOf(c);
  std::vector<Mark> marks;
  for (const Point& p : points) {
    if (!IsFinite(p)) continue;
    const double t = PositionOf(c, p);
    if (Distance(detail::PointOf(c, t), p) <= tolerance) marks.push_back({t, p});
  }
  return Pieces(c, Sorted(c, std::move(marks)));
}

std::vector<BrokenCurve> BreakAtCrossings(std::span<const Curve> curves) {
  std::vector<std::vector<Mark>> marks(curves.size());
  for (const Crossing& x : AllIntersections(curves)) {
    marks[x.a].push_back({PositionOf(curves[x.a], x.point), x.point});
    marks[x.b].push_back({PositionOf(curves[x.b], x.point), x.point});
  }
  std::vector<BrokenCurve> out;
  for (size_t i = 0; i < curves.size(); ++i) {
    if (!IsUsable(curves[i])) continue;
    for (const Curve& piece : Pieces(curves[i], Sorted(curves[i], std::move(marks[i])))) {
      out.push_back({piece, i});
    }
  }
  return out;
}

}  // namespace kt53
