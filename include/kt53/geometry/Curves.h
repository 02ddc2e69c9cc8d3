// The curves tools work with: straight segments and elliptic arcs (circles and circular arcs
// among them), a Curve that is either, and a Chain of curves end to end. Values only: every
// operation on them is a free function of the geometry layer (geometry/Geometry.h).
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "geometry/Point.h"

namespace kt53 {

// A straight piece from (x1, y1) to (x2, y2).
struct Segment {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;

  friend constexpr bool operator==(const Segment&, const Segment&) = default;
};

// Part of an ellipse. The point at parameter t (degrees) is centre + rx cos t u + ry sin t v,
// u the unit vector at angle tilt and v the one at tilt + 90. Every arc runs counter-clockwise
// from start over sweep: rx and ry are never negative, start and tilt lie in [0, 360), sweep
// in (0, 360], 360 being the whole ellipse. A circle or circular arc has rx == ry.
struct EllipseArc {
  double cx = 0.0, cy = 0.0;
  double rx = 0.0, ry = 0.0;
  double tilt = 0.0;
  double start = 0.0, sweep = 360.0;

  bool whole() const noexcept { return sweep >= 360.0; }

  friend constexpr bool operator==(const EllipseArc&, const EllipseArc&) = default;
};

// The point of a at parameter t (degrees, any value).
Point PointAt(const EllipseArc& a, double t) noexcept;
// True when parameter t (degrees, any value) lies on a.
bool OnArc(const EllipseArc& a, double t) noexcept;

// A segment or an elliptic arc.
using Curve = std::variant<Segment, EllipseArc>;

// Curves end to end, in the order of travel. A segment is travelled from (x1, y1) to
// (x2, y2) unless it is the reverse that meets its neighbours; an arc, which always runs
// counter-clockwise, is travelled backwards (clockwise) when its end, not its start, meets
// the part before it (TravelsBackward). Closed when the last part ends where the first began.
struct Chain {
  std::vector<Curve> parts;
  bool closed = false;
};

// A segment from a to b.
constexpr Segment SegmentOf(Point a, Point b) noexcept { return {a.x, a.y, b.x, b.y}; }
// The circle, or circular arc from start over sweep degrees, of centre c and radius r.
constexpr EllipseArc CircleOf(Point c, double r, double start = 0.0,
                              double sweep = 360.0) noexcept {
  return {c.x, c.y, r, r, 0.0, start, sweep};
}
// A segment's ends; an arc's first and last point (its parameters start and start + sweep).
Point StartOf(const Curve& c) noexcept;
Point EndOf(const Curve& c) noexcept;
// The centre of an arc.
constexpr Point CentreOf(const EllipseArc& a) noexcept { return {a.cx, a.cy}; }
// The segment from (x2, y2) to (x1, y1).
constexpr Segment Reversed(const Segment& s) noexcept { return {s.x2, s.y2, s.x1, s.y1}; }

// For each part of c, true when it is travelled against its own direction: its end is where
// it is entered. Part i follows part i - 1: of its two ends, the one nearer to where part
// i - 1 was left is its entry. The first part is entered at the end farther from the second
// part (at its own start when both ends are as near to it, when it is alone, or when c is
// closed and has two parts, each meeting the other at both ends).
std::vector<bool> TravelsBackward(const Chain& c);

}  // namespace kt53
