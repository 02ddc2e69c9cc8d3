// The writer's number text as it was first built: 18 leading digits, formed exactly and
// rounded to nearest, then cut to 15 with half-up carry. Kept only to check that faster
// formatting writes exactly the same text for every double.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace real_text_reference {

// Longest output: "-0.000" + 15 digits, or "-d." + 14 digits + "E-324".
inline constexpr int kRealTextMax = 32;

inline constexpr uint64_t kTen17 = 100000000000000000u;
inline constexpr uint64_t kTen18 = 1000000000000000000u;

// 10^0 .. 10^22 as 128-bit integers: with a 53-bit mantissa the product stays below 2^127.
using Uint128 = unsigned __int128;
inline constexpr int kMaxPow10Int = 22;
inline constexpr std::array<Uint128, kMaxPow10Int + 1> kPow10Int = [] {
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
inline bool Leading18(double v, uint64_t& n, int& x) {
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

// Writes the text of RealToText into out and returns its length.
inline int FormatReal(double v, char16_t* out) {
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

  // The 18 leading digits of the exact binary value, rounded, and its decimal exponent.
  char digits[18];
  int exp10 = 0;
  uint64_t n18 = 0;
  if (Leading18(std::fabs(v), n18, exp10)) {
    for (int i = 17; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + n18 % 10u);
      n18 /= 10u;
    }
  } else {
    // "d.ddddddddddddddddde+XX", correctly rounded from the exact value as well.
    char buf[40];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    digits[0] = buf[0];
    for (int i = 1; i < 18; ++i) digits[i] = buf[i + 1];
    const char* x = buf + 20;  // past "e"
    const bool expNeg = *x++ == '-';
    for (; x < res.ptr; ++x) exp10 = exp10 * 10 + (*x - '0');
    if (expNeg) exp10 = -exp10;
  }
  int e = exp10 + 1;  // value = 0.d1d2... * 10^e

  // Cut to 15 digits, rounding half up on the 16th.
  int k = 15;
  if (digits[15] >= '5') {
    int i = 14;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      k = 1;
      ++e;
    } else {
      ++digits[i];
    }
  }
  while (k > 1 && digits[k - 1] == '0') --k;

  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      *w++ = u'0';
      *w++ = u'.';
      for (int i = 0; i < -e; ++i) *w++ = u'0';
      for (int i = 0; i < k; ++i) *w++ = static_cast<char16_t>(digits[i]);
    } else {
      for (int i = 0; i < e; ++i) *w++ = i < k ? static_cast<char16_t>(digits[i]) : u'0';
      if (k > e) {
        *w++ = u'.';
        for (int i = e; i < k; ++i) *w++ = static_cast<char16_t>(digits[i]);
      }
    }
  } else {
    *w++ = static_cast<char16_t>(digits[0]);
    if (k > 1) {
      *w++ = u'.';
      for (int i = 1; i < k; ++i) *w++ = static_cast<char16_t>(digits[i]);
    }
    *w++ = u'E';
    int ex = e - 1;
    if (ex < 0) {
      *w++ = u'-';
      ex = -ex;
    }
    char16_t tmp[8];
    int n = 0;
    do {
      tmp[n++] = static_cast<char16_t>(u'0' + ex % 10);
      ex /= 10;
    } while (ex != 0);
    while (n > 0) *w++ = tmp[--n];
  }
  return static_cast<int>(w - out);
}

inline std::u16string RealToText(double v) {
  char16_t buf[kRealTextMax];
  return std::u16string(buf, static_cast<size_t>(FormatReal(v, buf)));
}

}  // namespace real_text_reference
