// The orientation test after the adaptive method of floating-point expansions: a rounded
// determinant with a bound on its error first, and, only when the bound does not settle the
// sign, the determinant summed exactly as a nonoverlapping expansion of doubles. Products are
// split by Veltkamp's method rather than fused multiply-add, which not every target computes
// exactly.
#include "geometry/Predicates.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace kt53 {

namespace {

constexpr double kEpsilon = 0x1p-53;       // half a unit in the last place of 1
constexpr double kSplitter = 134217729.0;  // 2^27 + 1
constexpr double kErrBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;

// a + b = s + e exactly.
inline void TwoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  e = (a - av) + (b - bv);
}

inline void Split(double a, double& hi, double& lo) {
  const double c = kSplitter * a;
  hi = c - (c - a);
  lo = a - hi;
}

// a * b = p + e exactly.
inline void TwoProduct(double a, double b, double& p, double& e) {
  p = a * b;
  double ahi, alo, bhi, blo;
  Split(a, ahi, alo);
  Split(b, bhi, blo);
  e = alo * blo - (((p - ahi * bhi) - alo * bhi) - ahi * blo);
}

// Adds b to the expansion e[0, n) (nonoverlapping, increasing magnitude), dropping zeros;
// the new length. e has room for one more component.
template <size_t N>
size_t Grow(std::array<double, N>& e, size_t n, double b) {
  size_t m = 0;
  double q = b;
  for (size_t i = 0; i < n; ++i) {
    double s, t;
    TwoSum(q, e[i], s, t);
    q = s;
    if (t != 0.0) e[m++] = t;
  }
  if (q != 0.0) e[m++] = q;
  return m;
}

// The determinant's sign from its six products, each split into two exact parts: twelve
// doubles summed without rounding. The last component of the expansion has the largest
// magnitude and so the sign of the sum.
int ExactSign(Point a, Point b, Point c) {
  const double terms[6][2] = {{a.x, b.y},  {-a.x, c.y}, {-c.x, b.y},
                              {-a.y, b.x}, {a.y, c.x},  {c.y, b.x}};
  std::array<double, 13> e{};
  size_t n = 0;
  for (const auto& t : terms) {
    double p, r;
    TwoProduct(t[0], t[1], p, r);
    n = Grow(e, n, r);
    n = Grow(e, n, p);
  }
  if (n == 0) return 0;
  return e[n - 1] > 0.0 ? 1 : -1;
}

}  // namespace

int Orient(Point a, Point b, Point c) noexcept {
  if (!IsFinite(a) || !IsFinite(b) || !IsFinite(c)) return 0;
  const double left = (a.x - c.x) * (b.y - c.y);
  const double right = (a.y - c.y) * (b.x - c.x);
  const double det = left - right;
  const double bound = kErrBound * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return ExactSign(a, b, c);
}

}  // namespace kt53
