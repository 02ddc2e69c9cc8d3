// Roots are isolated by the roots of the derivative: between two neighbouring extrema a
// polynomial is monotone, so a sign change there holds one root, found by bisection to the
// last bit. That never loses a root to a bad starting guess, and a tangency shows as an
// extremum whose value is (nearly) zero.
#include "geometry/Solve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kt53::detail {

namespace {

double Eval(const std::array<double, 5>& c, size_t degree, double x) {
  double v = c[degree];
  for (size_t i = degree; i-- > 0;) v = v * x + c[i];
  return v;
}

double Bisect(const std::array<double, 5>& c, size_t degree, double lo, double hi, double flo) {
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) break;
    const double fm = Eval(c, degree, mid);
    if (fm == 0.0) return mid;
    if ((fm < 0.0) == (flo < 0.0)) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
    }
  }
  return 0.5 * (lo + hi);
}

// Roots of the polynomial of the given degree (its leading coefficients beyond may be zero).
Roots RootsOf(const std::array<double, 5>& c, size_t degree, double lo, double hi, double touch) {
  Roots out;
  while (degree > 0 && c[degree] == 0.0) --degree;
  if (degree == 0) return out;
  std::array<double, 5> d{};
  for (size_t i = 1; i <= degree; ++i) d[i - 1] = c[i] * static_cast<double>(i);
  // The extrema: roots of the derivative, found the same way.
  const Roots extrema = degree > 1 ? RootsOf(d, degree - 1, lo, hi, 0.0) : Roots{};
  std::array<double, 18> x{};
  size_t n = 0;
  x[n++] = lo;
  for (const double e : extrema) x[n++] = e;
  x[n++] = hi;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double a = x[i], b = x[i + 1];
    const double fa = Eval(c, degree, a), fb = Eval(c, degree, b);
    if (fa == 0.0) {
      out.Add(a);
    } else if (fb != 0.0 && (fa < 0.0) != (fb < 0.0)) {
      out.Add(Bisect(c, degree, a, b, fa));
    }
    if (i + 2 == n && fb == 0.0) out.Add(b);
  }
  for (const double e : extrema) {
    if (std::fabs(Eval(c, degree, e)) <= touch) out.Add(e);
  }
  std::sort(out.t.begin(), out.t.begin() + static_cast<std::ptrdiff_t>(out.n));
  out.n = static_cast<size_t>(
      std::unique(out.t.begin(), out.t.begin() + static_cast<std::ptrdiff_t>(out.n)) -
      out.t.begin());
  return out;
}

// p * q for polynomials of degree two.
std::array<double, 5> Times(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  std::array<double, 5> r{};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) r[i + j] += p[i] * q[j];
  }
  return r;
}

}  // namespace

Roots PolynomialRoots(const std::array<double, 5>& c, double lo, double hi, double touch) noexcept {
  return RootsOf(c, 4, lo, hi, touch);
}

double TrigQuadratic::operator()(double t) const noexcept {
  const double co = std::cos(t), si = std::sin(t);
  return a * co * co + b * co * si + c * si * si + d * co + e * si + f;
}

Roots TrigRoots(const TrigQuadratic& q, double touch) noexcept {
  Roots out;
  // With x = tan(t / 2) on [-1, 1], cos t = (1 - x^2) / w and sin t = 2x / w, w = 1 + x^2;
  // q w^2 is a quartic. The half turn about t = pi is the same with cos and sin negated.
  const std::array<double, 3> cw{1, 0, -1}, sw{0, 2, 0}, w{1, 0, 1};
  for (int half = 0; half < 2; ++half) {
    const double k = half == 0 ? 1.0 : -1.0;
    std::array<double, 5> p{};
    const auto add = [&p](const std::array<double, 5>& r, double f) {
      for (size_t i = 0; i < 5; ++i) p[i] += f * r[i];
    };
    add(Times(cw, cw), q.a);
    add(Times(cw, sw), q.b);
    add(Times(sw, sw), q.c);
    add(Times(cw, w), k * q.d);
    add(Times(sw, w), k * q.e);
    add(Times(w, w), q.f);
    // The touch is a value of q; q w^2 is up to about six times as large. The halves
    // overlap (|x| up to 1.25, a little over a quarter turn either way), so that a root or
    // an extremum at a half's edge lies inside the other.
    const Roots r = PolynomialRoots(p, -1.25, 1.25, 6.0 * touch);
    for (const double x : r) {
      const double t = 2.0 * std::atan(x) + (half == 0 ? 0.0 : std::numbers::pi);
      out.Add(t);
    }
  }
  return out;
}

}  // namespace kt53::detail
