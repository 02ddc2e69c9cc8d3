// The number readers as they were before they shared one scanner: TextToInt, and TextToReal
// with a fast path for short mantissas and small exponents and a general path that scanned
// the text again. Kept only to check that the readers still give the same bits for every text.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace number_read_reference {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the reference relies on the 80-bit extended format");

// 10^0 .. 10^27 are exact in a 64-bit mantissa (5^27 < 2^64); larger powers are not.
inline constexpr int kExactPow10 = 27;
inline constexpr long double kPow10[kExactPow10 + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// A value held as the unevaluated sum hi + lo, about 128 bits of mantissa: enough to
// round m * 10^e to the extended format as if it had been computed exactly.
struct Wide {
  long double hi;
  long double lo;
};

// Splits a into two halves of 32 bits each, so that their products are exact.
inline void Split(long double a, long double& hi, long double& lo) {
  constexpr long double kSplitter = 4294967297.0L;  // 2^32 + 1
  const long double t = kSplitter * a;
  hi = t - (t - a);
  lo = a - hi;
}

// a * b exactly, as the rounded product and its rounding error.
inline Wide TwoProduct(long double a, long double b) {
  long double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const long double p = a * b;
  const long double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, err};
}

inline Wide Normalize(long double hi, long double lo) {
  const long double s = hi + lo;
  return {s, lo - (s - hi)};
}

// 10^n for n > 27 as a wide value, built from exact powers.
inline Wide WidePow10(int n) {
  Wide r{kPow10[n % kExactPow10], 0.0L};
  for (int q = n / kExactPow10; q > 0; --q) {
    const Wide p = TwoProduct(r.hi, kPow10[kExactPow10]);
    r = Normalize(p.hi, p.lo + r.lo * kPow10[kExactPow10]);
  }
  return r;
}

// m * 10^e rounded once to the extended format, m = hi + lo with |lo| below one unit of
// hi; |e| is at most a few hundred here.
inline long double ScalePow10(Wide m, int e) {
  const int n = e < 0 ? -e : e;
  const Wide p = n <= kExactPow10 ? Wide{kPow10[n], 0.0L} : WidePow10(n);
  if (e >= 0) {
    const Wide mp = TwoProduct(m.hi, p.hi);
    return mp.hi + (mp.lo + (m.hi * p.lo + m.lo * p.hi));
  }
  // Long division: first quotient, its exact remainder, one correction.
  const long double q1 = m.hi / p.hi;
  const Wide qp = TwoProduct(q1, p.hi);
  const long double rem = (((m.hi - qp.hi) - qp.lo) + m.lo) - q1 * p.lo;
  return q1 + rem / p.hi;
}

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// 0 to 9 for a digit, above 9 for any other unit: one compare per unit.
inline unsigned DigitValue(char16_t c) { return static_cast<unsigned>(c) - unsigned{u'0'}; }

// Integers up to 2^53 convert to double exactly.
inline constexpr uint64_t kExactDoubleInt = uint64_t{1} << 53;

inline int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

inline int32_t TextToInt(std::u16string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n && s[i] == u' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) {
    neg = s[i] == u'-';
    ++i;
  }
  if (i >= n) return 0;

  bool hex = false;
  if (s[i] == u'$' || s[i] == u'x' || s[i] == u'X') {
    hex = true;
    ++i;
  } else if (s[i] == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return 0;

  if (hex) {
    uint64_t v = 0;
    for (; i < n; ++i) {
      const int d = HexValue(s[i]);
      if (d < 0) return 0;
      v = v * 16u + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFu) return 0;
    }
    // The 32 bits are a two's-complement value; "-" negates it with wrap-around.
    const uint32_t bits = static_cast<uint32_t>(v);
    return static_cast<int32_t>(neg ? 0u - bits : bits);
  }

  uint64_t v = 0;
  for (; i < n; ++i) {
    if (!IsDigit(s[i])) return 0;
    v = v * 10u + static_cast<uint64_t>(s[i] - u'0');
    if (v > 2147483648u) return 0;
  }
  if (neg) return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
  if (v > 2147483647u) return 0;
  return static_cast<int32_t>(v);
}

// The whole grammar for any length of mantissa and exponent; p is past the blanks and the
// sign, and at least one unit remains.
inline double ReadRealGeneral(const char16_t* p, const char16_t* const end, bool neg) {
  // Digits go into a 64-bit integer while they fit. The next 18 form the low part of a
  // wide mantissa and any nonzero digit after them a sticky last digit, so that the value
  // still rounds once and right; digits beyond only move the scale.
  uint64_t mant = 0;
  bool full = false;
  uint64_t rest = 0;
  int restDigits = 0;
  bool sticky = false;
  int64_t scale = 0;       // power of ten still owed to mant
  int64_t fracDigits = 0;  // all digits after the point, for the range rule
  auto digit = [&](unsigned d, bool fraction) {
    if (!full) {
      if (mant <= (std::numeric_limits<uint64_t>::max() - d) / 10u) {
        mant = mant * 10u + d;
        if (fraction) --scale;
        return;
      }
      full = true;
    }
    if (!fraction) ++scale;
    if (restDigits < 18) {
      rest = rest * 10u + d;
      ++restDigits;
    } else if (d != 0) {
      sticky = true;
    }
  };
  for (; p != end && IsDigit(*p); ++p) digit(static_cast<unsigned>(*p - u'0'), false);
  if (p != end && *p == u'.') {
    for (++p; p != end && IsDigit(*p); ++p) {
      digit(static_cast<unsigned>(*p - u'0'), true);
      ++fracDigits;
    }
  }

  int64_t exp10 = 0;
  if (p != end && (*p == u'E' || *p == u'e')) {
    ++p;
    bool expNeg = false;
    if (p != end && (*p == u'+' || *p == u'-')) {
      expNeg = *p == u'-';
      ++p;
    }
    if (p == end || !IsDigit(*p)) return 0.0;
    // Saturate: any exponent this large already decides the result.
    constexpr int64_t kExpCap = 1000000000;
    for (; p != end && IsDigit(*p); ++p) {
      if (exp10 < kExpCap) exp10 = exp10 * 10 + (*p - u'0');
    }
    if (expNeg) exp10 = -exp10;
  }
  if (p != end) return 0.0;

  const double zero = neg ? -0.0 : 0.0;
  const double inf =
      neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // A zero mantissa is zero whatever its exponent.
  if (mant == 0) return zero;
  const int64_t total = exp10 - fracDigits;
  if (total >= 5120) return inf;
  if (total <= -5120) return zero;

  // 1 <= mantissa < 2^64 < 10^20: beyond these bounds the double is surely infinite or zero.
  const int64_t e = exp10 + scale;
  if (e > 310) return inf;
  if (e < -345) return zero;
  const long double m = static_cast<long double>(mant);  // exact: 64 bits fit
  long double x;
  if (rest == 0 && !sticky && e >= -kExactPow10 && e <= kExactPow10) {
    // Exact mantissa, exact power: one rounding.
    x = e >= 0 ? m * kPow10[e] : m / kPow10[-e];
  } else {
    if (sticky) {
      rest = rest * 10u + 1u;
      ++restDigits;
    }
    const long double low = static_cast<long double>(rest) / kPow10[restDigits];
    x = ScalePow10(Wide{m, low}, static_cast<int>(e));
  }
  double r = static_cast<double>(x);
  // The largest doubles are written with 15 digits as 1.79769313486232E308, just past the
  // largest double: such a text reads as the largest double, so written numbers read back
  // (infinity would be written as "INF" and read as 0 one answer later).
  constexpr long double kLargestWritten = 1.797693134862325e308L;
  if (std::isinf(r) && x < kLargestWritten) r = std::numeric_limits<double>::max();
  return neg ? -r : r;
}

inline double TextToReal(std::u16string_view s) {
  const char16_t* p = s.data();
  const char16_t* const end = p + s.size();
  while (p != end && *p == u' ') ++p;
  bool neg = false;
  if (p != end && (*p == u'+' || *p == u'-')) {
    neg = *p == u'-';
    ++p;
  }
  if (p == end) return 0.0;
  const char16_t* const start = p;

  // Nearly every number of a drawing has at most 19 digits and a small exponent: such a
  // mantissa fits 64 bits unchecked and scales by one exact power. Anything else starts
  // over on the general path, which gives the same value for these.
  uint64_t mant = 0;
  unsigned d = 0;
  for (; p != end && (d = DigitValue(*p)) <= 9; ++p) mant = mant * 10u + d;
  std::ptrdiff_t digits = p - start;
  std::ptrdiff_t fracDigits = 0;
  if (p != end && *p == u'.') {
    const char16_t* const fracStart = ++p;
    for (; p != end && (d = DigitValue(*p)) <= 9; ++p) mant = mant * 10u + d;
    fracDigits = p - fracStart;
    digits += fracDigits;
  }
  if (digits > 19) return ReadRealGeneral(start, end, neg);

  int exp10 = 0;
  if (p != end && (*p == u'E' || *p == u'e')) {
    ++p;
    bool expNeg = false;
    if (p != end && (*p == u'+' || *p == u'-')) {
      expNeg = *p == u'-';
      ++p;
    }
    const char16_t* const expStart = p;
    for (; p != end && (d = DigitValue(*p)) <= 9; ++p) {
      if (exp10 < 100000) exp10 = exp10 * 10 + static_cast<int>(d);
    }
    if (p == expStart) return 0.0;
    if (expNeg) exp10 = -exp10;
  }
  if (p != end) return 0.0;
  if (mant == 0) return neg ? -0.0 : 0.0;

  const int e = exp10 - static_cast<int>(fracDigits);
  if (e < -kExactPow10 || e > kExactPow10) return ReadRealGeneral(start, end, neg);
  double r;
  if (e == 0 && mant <= kExactDoubleInt) {
    r = static_cast<double>(mant);  // exact, so no extended step is needed
  } else {
    const long double m = static_cast<long double>(mant);  // exact: 64 bits fit
    r = static_cast<double>(e >= 0 ? m * kPow10[e] : m / kPow10[-e]);
  }
  return neg ? -r : r;
}

}  // namespace number_read_reference
