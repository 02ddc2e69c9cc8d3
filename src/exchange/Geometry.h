// The geometric tests that the entity commands and the builders share: both drop the same
// degenerate geometry, except the arc of a zero flattening factor, which the command drops
// and the builder keeps (PenRules.h). The reader compares solid corners by its own,
// tighter rule.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>

#include "util/MyFunc.h"

namespace kt53::detail {

constexpr double kEps = 1e-10;

// Infinity and NaN would go out as text that the host reads as 0, and every comparison with
// NaN is false, so no size test would catch it: a value that is not finite makes its entity
// degenerate, whatever it stands for.
inline bool AllFinite(std::initializer_list<double> values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Two points are one when both coordinate differences are strictly below the tolerance.
inline bool Coincide(double xa, double ya, double xb, double yb) {
  return std::fabs(xa - xb) < kEps && std::fabs(ya - yb) < kEps;
}

inline bool IsZero(double v) { return std::fabs(v) <= kEps; }

// Degrees to radians.
constexpr double kDegree = std::numbers::pi / 180.0;

// Signed, so a negative radius is unusable; written so that a NaN radius is unusable too.
inline bool UsableRadius(double r) { return r > kEps; }

// The inner radius of a ring must be usable and lie inside the outer one.
inline bool UsableInnerRadius(double r, double ri) { return UsableRadius(ri) && ri < r - kEps; }

// An angle in degrees reduced to [0, 360), exactly for any finite angle.
inline double TurnOf(double t) {
  double r = std::fmod(t, 360.0);
  if (r < 0.0) r += 360.0;
  return r >= 360.0 ? 0.0 : r;
}

// Whether an outline from sa to ea is the whole ellipse: the angles are equal once reduced
// to one turn (0 and 360 included).
inline bool WholeTurn(double sa, double ea) { return TurnOf(sa) == TurnOf(ea); }

// A negative radius is the figure turned half a turn about its centre (its inner outline
// too). The entity commands take positive radii only, so the whole-drawing output sends such
// a figure as its positive radius with the tilt turned; nothing else changes.
inline void TurnNegativeRadius(double& r, double& ka) {
  if (!(r < 0.0)) return;
  r = -r;
  ka = std::fmod(ka, 360.0) + 180.0;
}

// The codes a circular solid ("sc") and a filled arc ("se") may carry.
inline bool SolidCCode(int32_t cod) { return cod == 100 || cod == 5 || cod == 0 || cod == -1; }
inline bool SolidDCode(int32_t cod) { return cod == 100 || cod == 0; }

// The length of a dimension's line rounded half up to a multiple of the tolerance, so that
// noise in the last bits of the distance does not reach its text. A length too large for
// that scale (above about 1.8e298) is given unrounded instead of overflowing.
inline double MeasuredLength(double x1, double y1, double x2, double y2) {
  const double d = PointDistance(x1, y1, x2, y2);
  const double q = d / kEps + 0.5;
  if (!std::isfinite(q)) return d;
  return std::floor(q) * kEps;
}

// What remains of a four-point solid whose corners may coincide: all four corners, the
// three corners of `tri` (0-based), or nothing when the coinciding corners are opposite
// ones and nothing would be filled.
struct Solid4Corners {
  int32_t count;               // 4, 3 or 0
  std::array<int32_t, 3> tri;  // the corners of the triangle when count is 3
};

inline Solid4Corners ReduceSolid4(const std::array<double, 8>& p) {
  const auto same = [&p](size_t a, size_t b) {
    return Coincide(p[2 * a], p[2 * a + 1], p[2 * b], p[2 * b + 1]);
  };
  // The first test that holds decides.
  if (same(0, 1)) return {3, {0, 2, 3}};
  if (same(0, 2)) return {0, {}};
  if (same(0, 3)) return {3, {0, 1, 2}};
  if (same(1, 2)) return {3, {0, 1, 3}};
  if (same(1, 3)) return {0, {}};
  if (same(2, 3)) return {3, {0, 1, 2}};
  return {4, {}};
}

// The coordinates x1, y1, x2, y2, x3, y3 of the triangle that ReduceSolid4 chose.
inline std::array<double, 6> TriangleOf(const std::array<double, 8>& p, const Solid4Corners& c) {
  std::array<double, 6> t{};
  for (size_t k = 0; k < 3; ++k) {
    const auto corner = static_cast<size_t>(c.tri[k]);
    t[2 * k] = p[2 * corner];
    t[2 * k + 1] = p[2 * corner + 1];
  }
  return t;
}

// Passes quadrilateral p on as it is filled: triangle(x1, y1, x2, y2, x3, y3) with what
// ReduceSolid4 leaves of it when two neighbouring corners coincide, quad() when its four
// corners are distinct, neither when opposite ones coincide.
template <typename Triangle, typename Quad>
void ForSolid4(const std::array<double, 8>& p, Triangle triangle, Quad quad) {
  const Solid4Corners c = ReduceSolid4(p);
  if (c.count == 3) {
    const std::array<double, 6> t = TriangleOf(p, c);
    triangle(t[0], t[1], t[2], t[3], t[4], t[5]);
  } else if (c.count == 4) {
    quad();
  }
}

}  // namespace kt53::detail
