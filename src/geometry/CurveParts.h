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

// The position along c of its point nearest to p.
inline double PositionOf(const Curve& c, Point p) noexcept {
  const double t = ParameterOf(c, p);
  if (std::holds_alternative<Segment>(c)) return t;
  const auto& e = std::get<EllipseArc>(c);
  const double span = std::min(e.sweep, 360.0);
  const double along = Turn(t - e.start);
  // A whole ellipse's start may come back as its end.
  return e.whole() ? along / span : std::min(along, span) / span;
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

// The size that scales a curve's tolerances: a segment's length, an ellipse's larger radius.
inline double SizeOf(const Curve& c) noexcept {
  if (const auto* s = std::get_if<Segment>(&c)) {
    return Distance({s->x1, s->y1}, {s->x2, s->y2});
  }
  const auto& e = std::get<EllipseArc>(c);
  return std::max(e.rx, e.ry);
}

}  // namespace kt53::detail
