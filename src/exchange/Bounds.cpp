// Bounding boxes. A flattened, tilted arc is x(t) = cx + r cos t cos k - he r sin t sin k,
// y(t) = cy + r cos t sin k + he r sin t cos k; its box is reached at the arc's ends and at
// the angles where dx/dt or dy/dt is 0 that lie on the arc.
#include "exchange/Bounds.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace kt53 {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// An ellipse arc: centre, radius of the first half-axis, flattening, tilt, and the angles
// from start to start + sweep (degrees, sweep in (0, 360]).
struct Outline {
  double cx, cy, r, he, ka, start, sweep;
};

// The counter-clockwise sweep from sa to ea; equal angles (or a full turn) give the whole.
double Sweep(double sa, double ea) {
  double d = std::fmod(ea - sa, 360.0);
  if (d <= 0.0) d += 360.0;
  return d;
}

// True when angle t (degrees) lies on the arc.
bool OnArc(const Outline& o, double t) {
  double d = std::fmod(t - o.start, 360.0);
  if (d < 0.0) d += 360.0;
  return d <= o.sweep;
}

void AddPointAt(Box& box, const Outline& o, double t) {
  const double c = std::cos(t * kDegree), s = std::sin(t * kDegree);
  const double ck = std::cos(o.ka * kDegree), sk = std::sin(o.ka * kDegree);
  box.Add(o.cx + o.r * c * ck - o.he * o.r * s * sk, o.cy + o.r * c * sk + o.he * o.r * s * ck);
}

void AddOutline(Box& box, const Outline& o) {
  if (!std::isfinite(o.start) || !std::isfinite(o.sweep)) return;
  AddPointAt(box, o, o.start);
  AddPointAt(box, o, o.start + o.sweep);
  const double ck = std::cos(o.ka * kDegree), sk = std::sin(o.ka * kDegree);
  // dx/dt = 0 where tan t = -he sin k / cos k; dy/dt = 0 where tan t = he cos k / sin k.
  const double tx = std::atan2(-o.he * sk, ck) / kDegree;
  const double ty = std::atan2(o.he * ck, sk) / kDegree;
  for (const double t : std::array<double, 4>{tx, tx + 180.0, ty, ty + 180.0}) {
    if (OnArc(o, t)) AddPointAt(box, o, t);
  }
}

// A round solid: code 100 fills the whole ellipse, 5 the part the chord cuts off, any other
// code the sector, whose box holds the centre too.
Box RoundSolid(const Outline& o, int32_t code) {
  Box box;
  Outline whole = o;
  if (code == 100) whole.sweep = 360.0;
  AddOutline(box, whole);
  if (code != 100 && code != 5) box.Add(o.cx, o.cy);
  return box;
}

// The box through the given points.
Box Through(std::initializer_list<std::array<double, 2>> points) {
  Box box;
  for (const auto& [x, y] : points) box.Add(x, y);
  return box;
}

// Each record's box, by what draws it.
Box Of(const TJwwEntLine& e) { return Through({{e.x1, e.y1}, {e.x2, e.y2}}); }
Box Of(const TJwwEntText& e) { return Through({{e.x1, e.y1}}); }
Box Of(const TJwwEntPnt& e) { return Through({{e.px, e.py}}); }
Box Of(const TJwwEntMark& e) { return Through({{e.px, e.py}}); }
Box Of(const TJwwEntBlk& e) { return Through({{e.px, e.py}}); }
Box Of(const TJwwEntSld2& e) { return Through({{e.x1, e.y1}, {e.x2, e.y2}}); }
Box Of(const TJwwEntSld3& e) { return Through({{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}}); }
Box Of(const TJwwEntSld4& e) {
  return Through({{e.x1, e.y1}, {e.x2, e.y2}, {e.x3, e.y3}, {e.x4, e.y4}});
}

Box Of(const TJwwEntCircle& e) {
  const double r = std::fabs(e.cr);
  return Through({{e.cx - r, e.cy - r}, {e.cx + r, e.cy + r}});
}

Box Of(const TJwwEntArc& e) {
  Box box;
  AddOutline(box, {e.cx, e.cy, e.cr, e.he, e.ka, e.sa, Sweep(e.sa, e.ea)});
  return box;
}

Box Of(const TJwwEntDim& e) {
  Box box = Of(e.lin);
  box.Add(Of(e.txt));
  return box;
}

Box Of(const TJwwEntSldC& e) {
  return RoundSolid({e.cx, e.cy, e.cr, e.he, e.ka, e.sa, Sweep(e.sa, e.da)}, e.fl);
}

// A ring's inner edge may reach beyond the outer arc's box (a narrow ring sector), so both
// edges count.
Box Of(const TJwwEntSldD& e) {
  Box box;
  const Outline outer{e.cx, e.cy, e.cr, e.he, e.ka, e.sa, Sweep(e.sa, e.da)};
  Outline inner = outer;
  inner.r = e.ri;
  AddOutline(box, outer);
  AddOutline(box, inner);
  return box;
}

}  // namespace

Box detail::BoundsOf(EntityKind kind, const void* rec) noexcept {
  Box box;
  VisitKind(Code(kind), [&](auto k) { box = Of(*static_cast<const Record<k.value>*>(rec)); });
  return box;
}

Box Bounds(const TJGdata& jg) noexcept {
  return BoundsIf(jg, [](EntityRef, const auto&) { return true; });
}

Box Bounds(const TJGdata& jg, EntityKind kind) noexcept {
  return BoundsIf(jg, [kind](EntityRef ref, const auto&) { return ref.kind == kind; });
}

}  // namespace kt53
