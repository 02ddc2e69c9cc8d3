// Positions along a curve in its own direction and the parts between them, for the
// constructions that cut curves: a segment's position is the fraction of the way from its
// first point, an arc's the fraction of its sweep from start (of 360 degrees for a whole
// circle or ellipse).
#pragma once

#include <algorithm>
#include <cmath>
#include <variant>

#include "geometry/Angles.h"
#include "geometry/Geometry.h"

namespace kt53::detail {

// The parameter (degrees) of an ellipse's point p, or of the point where the ray from the
// centre through p meets it after scaling to a circle.
inline double ParameterOf(const EllipseArc& e, Point p) noexcept {
  const Point q = Rotate(p - Point{e.cx, e.cy}, -e.tilt);
  return Turn(std::atan2(q.y / e.ry, q.x / e.rx) / kDegreeInRadians);
}

// The position of p along c (p on c, or its foot: a segment's unclamped).
inline double PositionOf(const Curve& c, Point p) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) {
    const Point a{s->x1, s->y1}, v = Point{s->x2, s->y2} - a;
    const double l2 = DotProduct(v, v);
    return l2 > 0 ? DotProduct(p - a, v) / l2 : 0.0;
  }
  const auto& e = std::get<EllipseArc>(c);
  const double span = std::min(e.sweep, 360.0);
  return Turn(ParameterOf(e, p) - e.start) / span;
}

// The point at position t along c.
inline Point PointOf(const Curve& c, double t) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) return Lerp({s->x1, s->y1}, {s->x2, s->y2}, t);
  const auto& e = std::get<EllipseArc>(c);
  return PointAt(e, e.start + t * std::min(e.sweep, 360.0));
}

// The part of c from position t0 to t1 (t0 < t1; an arc's may pass 1 for a whole one), its
// ends given where they are known exactly.
inline Curve PartOf(const Curve& c, double t0, double t1, Point a, Point b) noexcept {
  if (std::holds_alternative<Segment>(c)) return SegmentOf(a, b);
  EllipseArc e = std::get<EllipseArc>(c);
  const double span = std::min(e.sweep, 360.0);
  e.start = Turn(e.start + t0 * span);
  e.sweep = std::min((t1 - t0) * span, 360.0);
  return e;
}

// True when c is a whole circle or ellipse.
inline bool IsWhole(const Curve& c) noexcept {
  const auto* e = std::get_if<EllipseArc>(&c);
  return e != nullptr && e->whole();
}

inline bool IsFiniteCurve(const Curve& c) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) {
    return std::isfinite(s->x1) && std::isfinite(s->y1) && std::isfinite(s->x2) &&
           std::isfinite(s->y2);
  }
  const auto& e = std::get<EllipseArc>(c);
  return std::isfinite(e.cx) && std::isfinite(e.cy) && std::isfinite(e.rx) && std::isfinite(e.ry) &&
         std::isfinite(e.tilt) && std::isfinite(e.start) && std::isfinite(e.sweep);
}

// A curve that has a size: a segment of some length, an arc of positive radii and sweep.
inline bool IsProper(const Curve& c) noexcept {
  if (!IsFiniteCurve(c)) return false;
  if (const auto* s = std::get_if<Segment>(&c)) return s->x1 != s->x2 || s->y1 != s->y2;
  const auto& e = std::get<EllipseArc>(c);
  return e.rx > 0 && e.ry > 0 && e.sweep > 0;
}

// The size that scales a curve's tolerances: a segment's length, an ellipse's larger radius.
inline double SizeOf(const Curve& c) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) {
    return Distance({s->x1, s->y1}, {s->x2, s->y2});
  }
  const auto& e = std::get<EllipseArc>(c);
  return std::max(e.rx, e.ry);
}

}  // namespace kt53::detail
