// The equations the queries and intersections reduce to: real roots of a polynomial of degree
// at most four in an interval, and of a trigonometric polynomial of degree two over a turn.
#pragma once

#include <array>
#include <cstddef>

namespace kt53::detail {

// Up to sixteen values without allocation.
struct Roots {
  std::array<double, 16> t{};
  size_t n = 0;
  void Add(double v) noexcept {
    if (n < t.size()) t[n++] = v;
  }
  const double* begin() const noexcept { return t.data(); }
  const double* end() const noexcept { return t.data() + n; }
};

// The roots of c[0] + c[1] x + ... + c[4] x^4 in [lo, hi], each a sign change located to the
// last bit, together with every local extremum inside whose value is within `touch` of zero
// (a root of even order, or two roots too near to part). Sorted; a polynomial that is zero
// throughout gives none.
Roots PolynomialRoots(const std::array<double, 5>& c, double lo, double hi, double touch) noexcept;

// A c^2 + B c s + C s^2 + D c + E s + F, c = cos t and s = sin t.
struct TrigQuadratic {
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  double operator()(double t) const noexcept;
};

// The t in about [-0.57 pi, 1.57 pi] (radians, some twice) where q vanishes, and those where it
// comes within `touch` of zero at a local extremum, as PolynomialRoots finds them (half a turn at a
// time, through the tangent of the half angle).
Roots TrigRoots(const TrigQuadratic& q, double touch) noexcept;

}  // namespace kt53::detail
