// Number <-> text conversions of the exchange format and the 0-based string routines.
// Every number of the exchange file passes through the conversions, so they work on UTF-16
// directly, never consult the locale, and parse and append without allocating.
#include "util/MyFunc.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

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

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// 0 to 9 for a digit, above 9 for any other unit: one compare per unit.
unsigned DigitValue(char16_t c) { return static_cast<unsigned>(c) - unsigned{u'0'}; }

// Integers up to 2^53 convert to double exactly.
constexpr uint64_t kExactDoubleInt = uint64_t{1} << 53;

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Longest output: "-0.000" + 15 digits, or "-d." + 14 digits + "E-324".
constexpr int kRealTextMax = realtext::kMaxLength;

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
    if (n15 % 100000000u == 0) {
      n15 /= 100000000u;
      k -= 8;
    }
    if (n15 % 10000u == 0) {
      n15 /= 10000u;
      k -= 4;
    }
    if (n15 % 100u == 0) {
      n15 /= 100u;
      k -= 2;
    }
    if (n15 % 10u == 0) {
      n15 /= 10u;
      k -= 1;
    }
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
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char16_t tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char16_t>(u'0' + u % 10u);
    u /= 10u;
  } while (u != 0);
  int len = 0;
  if (v < 0) out[len++] = u'-';
  while (n > 0) out[len++] = tmp[--n];
  return len;
}

// The whole grammar for any length of mantissa and exponent; p is past the blanks and the
// sign, and at least one unit remains.
double ReadRealGeneral(const char16_t* p, const char16_t* const end, bool neg) {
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

}  // namespace

int32_t TextToInt(std::u16string_view s) {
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

std::u16string IntToText(int32_t v) {
  char16_t buf[12];
  return std::u16string(buf, static_cast<size_t>(FormatInt(v, buf)));
}

void AppendIntText(std::u16string& out, int32_t v) {
  char16_t buf[12];
  out.append(buf, static_cast<size_t>(FormatInt(v, buf)));
}

double TextToReal(std::u16string_view s) {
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

int realtext::Write(double v, char16_t* out) { return FormatReal(v, out); }

int realtext::WriteInt(int32_t v, char16_t* out) { return FormatInt(v, out); }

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

int32_t TextLength(std::u16string_view s) {
  // Texts longer than 2^31 - 1 units cannot be described by 32-bit positions.
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(s.size() < kMax ? s.size() : kMax);
}

std::u16string TextChar(std::u16string_view s, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= s.size()) return {};
  return std::u16string(1, s[static_cast<size_t>(i)]);
}

int32_t TextPos(std::u16string_view sub, std::u16string_view s) {
  if (sub.empty() || s.empty()) return -1;
  const size_t pos = s.find(sub);
  if (pos == std::u16string_view::npos ||
      pos > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return -1;
  }
  return static_cast<int32_t>(pos);
}

std::u16string TextFrom(std::u16string_view s, int32_t i) {
  const size_t from = i < 0 ? 0 : static_cast<size_t>(i);
  if (from >= s.size()) return {};
  return std::u16string(s.substr(from));
}

std::u16string TextMid(std::u16string_view s, int32_t i, int32_t n) {
  const size_t from = i < 0 ? 0 : static_cast<size_t>(i);
  if (n <= 0 || from >= s.size()) return {};
  return std::u16string(s.substr(from, static_cast<size_t>(n)));
}

std::u16string StripBlanks(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c > u' ' && c != u'\u3000') out.push_back(c);
  }
  return out;
}

bool IsHalfWidthChar(std::u16string_view s) {
  // Ordinal comparison of whole texts, as the bounds are written.
  return (s >= std::u16string_view(u" ") && s <= std::u16string_view(u"~")) ||
         (s >= std::u16string_view(u"\uFF61") && s <= std::u16string_view(u"\uFF9F"));
}

int32_t SurrogateKind(std::u16string_view s) {
  if (s.empty()) return 0;
  const char16_t c = s[0];
  if (c >= 0xD800 && c <= 0xDBFF) return 1;
  if (c >= 0xDC00 && c <= 0xDFFF) return 2;
  return 0;
}
