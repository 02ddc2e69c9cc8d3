// Number <-> text conversions of the exchange format.
// Every number of the exchange file passes through the conversions, so they work on UTF-16
// directly, never consult the locale, and parse and append without allocating.
#include "util/MyFunc.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "util/NumberText.h"
#include "util/RealText.h"

namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "TextToReal and PointDistance rely on the 80-bit extended format");

// 10^0 .. 10^27 are exact in a 64-bit mantissa (5^27 < 2^64); larger powers are not.
constexpr int kExactPow10 = 27;
constexpr long double kPow10[kExactPow10 + 1] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                                 1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                                 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                                 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// A value held as the unevaluated sum hi + lo, about 128 bits of mantissa: enough to
// round m * 10^e to the extended format as if it had been computed exactly.
struct Wide {
  long double hi;
  long double lo;
};

// Splits a into two halves of 32 bits each, so that their products are exact.
void Split(long double a, long double& hi, long double& lo) {
  constexpr long double kSplitter = 4294967297.0L;  // 2^32 + 1
  const long double t = kSplitter * a;
  hi = t - (t - a);
  lo = a - hi;
}

// a * b exactly, as the rounded product and its rounding error.
Wide TwoProduct(long double a, long double b) {
  long double ah, al, bh, bl;
  Split(a, ah, al);
  Split(b, bh, bl);
  const long double p = a * b;
  const long double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
  return {p, err};
}

Wide Normalize(long double hi, long double lo) {
  const long double s = hi + lo;
  return {s, lo - (s - hi)};
}

// 10^n for n > 27 as a wide value, built from exact powers.
Wide WidePow10(int n) {
  Wide r{kPow10[n % kExactPow10], 0.0L};
  for (int q = n / kExactPow10; q > 0; --q) {
    const Wide p = TwoProduct(r.hi, kPow10[kExactPow10]);
    r = Normalize(p.hi, p.lo + r.lo * kPow10[kExactPow10]);
  }
  return r;
}

// m * 10^e rounded once to the extended format, m = hi + lo with |lo| below one unit of
// hi; |e| is at most a few hundred here.
long double ScalePow10(Wide m, int e) {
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

// 0 to 9 for a digit, above 9 for any other unit: one compare per unit.
unsigned DigitValue(char16_t c) { return static_cast<unsigned>(c) - unsigned{u'0'}; }

// Integers up to 2^53 convert to double exactly.
constexpr uint64_t kExactDoubleInt = uint64_t{1} << 53;

// Longest output: "-0.000" + 15 digits, or "-d." + 14 digits + "E-324".
constexpr int kRealTextMax = kt53::detail::kMaxRealLength;

constexpr uint64_t kTen17 = 100000000000000000u;
constexpr uint64_t kTen18 = 1000000000000000000u;

// 10^0 .. 10^22 as 128-bit integers: with a 53-bit mantissa the product stays below 2^127.
using Uint128 = unsigned __int128;
constexpr int kMaxPow10Int = 22;
constexpr std::array<Uint128, kMaxPow10Int + 1> kPow10Int = [] {
  std::array<Uint128, kMaxPow10Int + 1> t{};
  Uint128 p = 1;
  for (auto& x : t) {
    x = p;
    p *= 10u;
  }
  return t;
}();

// The 18-digit integer nearest to v * 10^(17 - x), x the decimal exponent of v, computed
// exactly in 128-bit integers. Covers 1e-5 <= v < 1e18, where nearly all drawing values
// lie; false elsewhere. Ties go to even, as in the general path.
bool Leading18(double v, uint64_t& n, int& x) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FFu);
  if (biased == 0 || biased == 0x7FF) return false;
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1u)) | (uint64_t{1} << 52);
  const int k = biased - 1075;  // v = m * 2^k
  // floor(log10(2^e2)) for v in [2^e2, 2^(e2+1)): low by at most one, fixed below.
  int x0 = ((biased - 1023) * 78913) >> 18;
  for (int tries = 0; tries < 3; ++tries) {
    const int s = 17 - x0;
    if (s < 0 || s > kMaxPow10Int) return false;
    Uint128 q = static_cast<Uint128>(m) * kPow10Int[static_cast<size_t>(s)];
    if (k >= 0) {
      if (k > 8) return false;  // then v >= 2^60 > 1e18
      q <<= k;
    } else {
      const int sh = -k;  // at most 70 for v >= 1e-5
      const Uint128 rem = q & ((Uint128{1} << sh) - 1u);
      const Uint128 half = Uint128{1} << (sh - 1);
      q >>= sh;
      if (rem > half || (rem == half && (q & 1u) != 0)) ++q;
    }
    if (q >= kTen18) {
      ++x0;
    } else if (q < kTen17) {
      --x0;
    } else {
      n = static_cast<uint64_t>(q);
      x = x0;
      return true;
    }
  }
  return false;
}

// "00" to "99": the writer emits two digits per division.
constexpr std::array<char16_t, 200> kDigitPairs = [] {
  std::array<char16_t, 200> t{};
  for (size_t i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char16_t>(u'0' + i / 10);
    t[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
  }
  return t;
}();

// Writes the n lowest decimal digits of v into out, leading zeros included.
void WriteDigits(uint64_t v, int n, char16_t* out) {
  for (; n >= 2; n -= 2) {
    const auto pair = static_cast<size_t>(v % 100u) * 2;
    v /= 100u;
    out[n - 2] = kDigitPairs[pair];
    out[n - 1] = kDigitPairs[pair + 1];
  }
  if (n == 1) out[0] = static_cast<char16_t>(u'0' + v % 10u);
}

// Number of decimal digits of v, 1 for 0.
int DigitCount(uint64_t v) {
  int n = 1;
  for (; v >= 10000u; v /= 10000u) n += 4;
  for (; v >= 10u; v /= 10u) ++n;
  return n;
}

// Divides n by kPow (10^kZeros) when it ends in kZeros zeros, and counts them off k digits.
template <uint64_t kPow, int kZeros>
void DropTrailingZeros(uint64_t& n, int& k) {
  if (n % kPow == 0) {
    n /= kPow;
    k -= kZeros;
  }
}

// Writes the text of RealToText into out and returns its length.
int FormatReal(double v, char16_t* out) {
  char16_t* w = out;
  if (std::isnan(v)) {
    *w++ = u'N';
    *w++ = u'A';
    *w++ = u'N';
    return static_cast<int>(w - out);
  }
  if (std::signbit(v) && v != 0.0) *w++ = u'-';
  if (std::isinf(v)) {
    *w++ = u'I';
    *w++ = u'N';
    *w++ = u'F';
    return static_cast<int>(w - out);
  }
  if (v == 0.0) {
    *w++ = u'0';
    return static_cast<int>(w - out);
  }
  const double a = std::fabs(v);

  // An integer of at most 15 digits is exactly its own digits: no rounding to do.
  if (a < 1e15) {
    const auto whole = static_cast<uint64_t>(a);
    if (static_cast<double>(whole) == a) {
      const int n = DigitCount(whole);
      WriteDigits(whole, n, w);
      return static_cast<int>(w + n - out);
    }
  }

  // A value that is the double nearest to a decimal of at most three places and at most 15
  // digits (most coordinates): those digits are its 15-digit rounding, written plainly.
  if (a < 1e12) {
    const auto m = static_cast<uint64_t>(a * 1000.0 + 0.5);
    if (m != 0 && static_cast<double>(m) / 1000.0 == a) {
      // The whole part right to left into the end of a buffer, two digits a step.
      char16_t tmp[16];
      char16_t* const end = tmp + sizeof tmp / sizeof tmp[0];
      char16_t* p = end;
      uint64_t whole = m / 1000u;
      for (; whole >= 100u; whole /= 100u) {
        const auto pair = static_cast<size_t>(whole % 100u) * 2;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
      }
      if (whole >= 10u) {
        *--p = kDigitPairs[static_cast<size_t>(whole) * 2 + 1];
        *--p = kDigitPairs[static_cast<size_t>(whole) * 2];
      } else {
        *--p = static_cast<char16_t>(u'0' + whole);
      }
      while (p != end) *w++ = *p++;
      const auto frac = static_cast<uint32_t>(m % 1000u);
      if (frac != 0) {
        // Three places, the trailing zeros dropped.
        const uint32_t d1 = frac / 100u;
        const uint32_t d2 = frac / 10u % 10u;
        const uint32_t d3 = frac % 10u;
        w[0] = u'.';
        w[1] = static_cast<char16_t>(u'0' + d1);
        w[2] = static_cast<char16_t>(u'0' + d2);
        w[3] = static_cast<char16_t>(u'0' + d3);
        w += d3 != 0 ? 4 : d2 != 0 ? 3 : 2;
      }
      return static_cast<int>(w - out);
    }
  }

  // The 18 leading digits of the exact binary value, rounded, and its decimal exponent.
  uint64_t n18 = 0;
  int exp10 = 0;
  if (!Leading18(a, n18, exp10)) {
    // "d.ddddddddddddddddde+XX", correctly rounded from the exact value as well.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 17);
    n18 = static_cast<uint64_t>(buf[0] - '0');
    for (int i = 2; i < 19; ++i) n18 = n18 * 10u + static_cast<uint64_t>(buf[i] - '0');
    const char* x = buf + 20;  // past "e"
    const bool expNeg = *x++ == '-';
    for (; x < res.ptr; ++x) exp10 = exp10 * 10 + (*x - '0');
    if (expNeg) exp10 = -exp10;
  }
  int e = exp10 + 1;  // value = 0.d1d2... * 10^e

  // Cut to 15 digits, rounding half up on the 16th; a carry out of the first digit leaves 1.
  constexpr uint64_t kTen14 = 100000000000000u;
  uint64_t n15 = n18 / 1000u + (n18 % 1000u >= 500u ? 1u : 0u);
  int k = 15;
  if (n15 == kTen14 * 10u) {
    n15 = 1;
    k = 1;
    ++e;
  } else {
    // Trailing zeros off in steps of 8, 4, 2 and 1 digits: at most 14 of the 15 are zeros.
    DropTrailingZeros<100000000u, 8>(n15, k);
    DropTrailingZeros<10000u, 4>(n15, k);
    DropTrailingZeros<100u, 2>(n15, k);
    DropTrailingZeros<10u, 1>(n15, k);
  }
  char16_t digits[16] = {};
  WriteDigits(n15, k, digits);

  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      *w++ = u'0';
      *w++ = u'.';
      for (int i = 0; i < -e; ++i) *w++ = u'0';
      for (int i = 0; i < k; ++i) *w++ = digits[i];
    } else {
      for (int i = 0; i < e; ++i) *w++ = i < k ? digits[i] : u'0';
      if (k > e) {
        *w++ = u'.';
        for (int i = e; i < k; ++i) *w++ = digits[i];
      }
    }
  } else {
    *w++ = digits[0];
    if (k > 1) {
      *w++ = u'.';
      for (int i = 1; i < k; ++i) *w++ = digits[i];
    }
    *w++ = u'E';
    int ex = e - 1;
    if (ex < 0) {
      *w++ = u'-';
      ex = -ex;
    }
    const int n = DigitCount(static_cast<uint64_t>(ex));
    WriteDigits(static_cast<uint64_t>(ex), n, w);
    w += n;
  }
  return static_cast<int>(w - out);
}

// Writes the decimal text of v into out (at least 11 units) and returns its length.
int FormatInt(int32_t v, char16_t* out) {
  // Work on the magnitude as unsigned so that -2147483648 needs no special case.
  const uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  int len = 0;
  if (v < 0) out[len++] = u'-';
  const int n = DigitCount(u);
  WriteDigits(u, n, out + len);
  return len + n;
}

// Blanks (U+0020 only), then at most one sign: how every number of the format begins.
const char16_t* SkipBlanksAndSign(const char16_t* p, const char16_t* const end, bool& neg) {
  while (p != end && *p == u' ') ++p;
  neg = false;
  if (p != end && (*p == u'+' || *p == u'-')) {
    neg = *p == u'-';
    ++p;
  }
  return p;
}

// The text of a real split once into its parts; the fast and the exact path both read these,
// so there is one grammar and one exponent rule.
struct RealParts {
  bool valid = false;  // the whole text has the form of a real
  bool neg = false;
  const char16_t* intDigits = nullptr;  // the digits before the point
  std::ptrdiff_t intCount = 0;
  const char16_t* fracDigits = nullptr;  // the digits after it
  std::ptrdiff_t fracCount = 0;
  int64_t exp10 = 0;  // the written exponent, saturated
  uint64_t mant = 0;  // every digit in one integer: exact when there are at most 19
};

// Any exponent this large already decides the result, so the written one saturates here.
constexpr int64_t kExpCap = 1000000000;

RealParts ScanReal(std::u16string_view s) {
  RealParts r;
  const char16_t* const end = s.data() + s.size();
  const char16_t* p = SkipBlanksAndSign(s.data(), end, r.neg);
  if (p == end) return r;  // blanks and a sign are not a number

  // Locals, not the fields, in the loops: they stay in registers.
  uint64_t mant = 0;
  unsigned d = 0;
  r.intDigits = p;
  for (; p != end && (d = DigitValue(*p)) <= 9; ++p) mant = mant * 10u + d;
  r.intCount = p - r.intDigits;
  if (p != end && *p == u'.') {
    r.fracDigits = ++p;
    for (; p != end && (d = DigitValue(*p)) <= 9; ++p) mant = mant * 10u + d;
    r.fracCount = p - r.fracDigits;
  }
  r.mant = mant;
  if (p != end && (*p == u'E' || *p == u'e')) {
    ++p;
    bool expNeg = false;
    if (p != end && (*p == u'+' || *p == u'-')) {
      expNeg = *p == u'-';
      ++p;
    }
    const char16_t* const expDigits = p;
    int64_t exp10 = 0;
    for (; p != end && (d = DigitValue(*p)) <= 9; ++p) {
      if (exp10 < kExpCap) exp10 = exp10 * 10 + d;
    }
    if (p == expDigits) return r;
    r.exp10 = expNeg ? -exp10 : exp10;
  }
  r.valid = p == end;
  return r;
}

// Any length of mantissa and any exponent, rounded once from a wide value. Out of line, so
// that the fast path does not save and restore the registers this one needs.
[[gnu::noinline]] double ReadRealExact(const RealParts& r) {
  // Digits go into a 64-bit integer while they fit. The next 18 form the low part of a
  // wide mantissa and any nonzero digit after them a sticky last digit, so that the value
  // still rounds once and right; digits beyond only move the scale.
  uint64_t mant = 0;
  bool full = false;
  uint64_t rest = 0;
  int restDigits = 0;
  bool sticky = false;
  int64_t scale = 0;  // power of ten still owed to mant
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
  for (std::ptrdiff_t i = 0; i < r.intCount; ++i) digit(DigitValue(r.intDigits[i]), false);
  for (std::ptrdiff_t i = 0; i < r.fracCount; ++i) digit(DigitValue(r.fracDigits[i]), true);

  const double zero = r.neg ? -0.0 : 0.0;
  const double inf =
      r.neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // A zero mantissa is zero whatever its exponent.
  if (mant == 0) return zero;
  // The range rule: the written exponent less all the digits after the point.
  const int64_t total = r.exp10 - r.fracCount;
  if (total >= 5120) return inf;
  if (total <= -5120) return zero;

  // 1 <= mantissa < 2^64 < 10^20: beyond these bounds the double is surely infinite or zero.
  const int64_t e = r.exp10 + scale;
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
  double v = static_cast<double>(x);
  // The largest doubles are written with 15 digits as 1.79769313486232E308, just past the
  // largest double: such a text reads as the largest double, so written numbers read back
  // (infinity would be written as "INF" and read as 0 one answer later).
  constexpr long double kLargestWritten = 1.797693134862325e308L;
  if (std::isinf(v) && x < kLargestWritten) v = std::numeric_limits<double>::max();
  return r.neg ? -v : v;
}

}  // namespace

kt53::detail::NumberText kt53::detail::ReadIntText(std::u16string_view s, int32_t& out) {
  out = 0;
  const char16_t* const end = s.data() + s.size();
  bool neg = false;
  const char16_t* p = SkipBlanksAndSign(s.data(), end, neg);
  if (p == end) return NumberText::kNotANumber;

  bool hex = false;
  if (*p == u'$' || *p == u'x' || *p == u'X') {
    hex = true;
    ++p;
  } else if (*p == u'0' && end - p > 1 && (p[1] == u'x' || p[1] == u'X')) {
    hex = true;
    p += 2;
  }
  if (p == end) return NumberText::kNotANumber;

  if (hex) {
    uint64_t v = 0;
    for (; p != end; ++p) {
      const int d = kt53::detail::HexDigitValue(*p);
      if (d < 0) return NumberText::kNotANumber;
      v = v * 16u + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFu) {
        // The rest must still be digits for the text to be a number at all.
        while (++p != end) {
          if (kt53::detail::HexDigitValue(*p) < 0) return NumberText::kNotANumber;
        }
        return NumberText::kOutOfRange;
      }
    }
    // The 32 bits are a two's-complement value; "-" negates it with wrap-around.
    const uint32_t bits = static_cast<uint32_t>(v);
    out = static_cast<int32_t>(neg ? 0u - bits : bits);
    return NumberText::kNumber;
  }

  uint64_t v = 0;
  for (; p != end; ++p) {
    const unsigned d = DigitValue(*p);
    if (d > 9) return NumberText::kNotANumber;
    v = v * 10u + d;
    if (v > 2147483648u) {
      while (++p != end) {
        if (DigitValue(*p) > 9) return NumberText::kNotANumber;
      }
      return NumberText::kOutOfRange;
    }
  }
  if (neg) {
    out = static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    return NumberText::kNumber;
  }
  if (v > 2147483647u) return NumberText::kOutOfRange;
  out = static_cast<int32_t>(v);
  return NumberText::kNumber;
}

int32_t TextToInt(std::u16string_view s) {
  int32_t v;
  kt53::detail::ReadIntText(s, v);
  return v;
}

kt53::detail::NumberText kt53::detail::ReadRealText(std::u16string_view s, double& out) {
  out = 0.0;
  if (!ScanReal(s).valid) return NumberText::kNotANumber;
  out = TextToReal(s);
  return std::isinf(out) ? NumberText::kOutOfRange : NumberText::kNumber;
}

std::u16string IntToText(int32_t v) {
  char16_t buf[12];
  return std::u16string(buf, static_cast<size_t>(FormatInt(v, buf)));
}

void AppendIntText(std::u16string& out, int32_t v) {
  char16_t buf[12];
  out.append(buf, static_cast<size_t>(FormatInt(v, buf)));
}

double TextToReal(std::u16string_view s) {
  const RealParts r = ScanReal(s);
  if (!r.valid) return 0.0;
  // Nearly every number of a drawing has at most 19 digits and a small exponent: such a
  // mantissa is exact in 64 bits and scales by one exact power, which is what the exact
  // path would do with it too.
  if (r.intCount + r.fracCount <= 19) {
    if (r.mant == 0) return r.neg ? -0.0 : 0.0;
    const int64_t e = r.exp10 - r.fracCount;
    if (e >= -kExactPow10 && e <= kExactPow10) {
      double v;
      if (e == 0 && r.mant <= kExactDoubleInt) {
        v = static_cast<double>(r.mant);  // exact, so no extended step is needed
      } else {
        const long double m = static_cast<long double>(r.mant);  // exact: 64 bits fit
        v = static_cast<double>(e >= 0 ? m * kPow10[e] : m / kPow10[-e]);
      }
      return r.neg ? -v : v;
    }
  }
  return ReadRealExact(r);
}

int kt53::detail::WriteReal(double v, char16_t* out) { return FormatReal(v, out); }

int kt53::detail::WriteInt(int32_t v, char16_t* out) { return FormatInt(v, out); }

std::u16string RealToText(double v) {
  char16_t buf[kRealTextMax];
  return std::u16string(buf, static_cast<size_t>(FormatReal(v, buf)));
}

void AppendRealText(std::u16string& out, double v) {
  char16_t buf[kRealTextMax];
  out.append(buf, static_cast<size_t>(FormatReal(v, buf)));
}

double PointDistance(double x1, double y1, double x2, double y2) {
  const long double dx = static_cast<long double>(x2) - static_cast<long double>(x1);
  const long double dy = static_cast<long double>(y2) - static_cast<long double>(y1);
  return static_cast<double>(std::sqrt(dx * dx + dy * dy));
}
