// A reference for the number readers that shares no code with them: the grammar written out
// plainly, one character class at a time, and the value of a real taken from the C library
// (strtold, correctly rounded to the extended format, then rounded to double), with the two
// rules of the format that no library knows: the range rule and the largest written double.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace number_read_reference {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the reference relies on the 80-bit extended format");

inline bool IsDecimal(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsHex(char16_t c) {
  return IsDecimal(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// What comes after the leading blanks and the sign.
struct Signed {
  bool neg = false;
  std::u16string_view rest;
};

inline Signed SplitSign(std::u16string_view s) {
  const size_t start = std::min(s.find_first_not_of(u' '), s.size());
  Signed out{false, s.substr(start)};
  if (!out.rest.empty() && (out.rest[0] == u'+' || out.rest[0] == u'-')) {
    out.neg = out.rest[0] == u'-';
    out.rest.remove_prefix(1);
  }
  return out;
}

// Digits only, as ASCII for the C library; empty when any unit is not one of them.
template <class Pred>
std::string Ascii(std::u16string_view digits, Pred is_digit) {
  std::string out;
  for (const char16_t c : digits) {
    if (!is_digit(c)) return {};
    out += static_cast<char>(c);
  }
  return out;
}

// TextToInt: decimal within 32 bits (down to -2^31), or "$", "x", "X", "0x", "0X" and
// hexadecimal digits of at most 32 bits, taken as two's complement and negated with wrap.
inline int32_t TextToInt(std::u16string_view s) {
  const Signed t = SplitSign(s);
  std::u16string_view body = t.rest;
  int base = 10;
  if (body.starts_with(u"0x") || body.starts_with(u"0X")) {
    base = 16;
    body.remove_prefix(2);
  } else if (body.starts_with(u"$") || body.starts_with(u"x") || body.starts_with(u"X")) {
    base = 16;
    body.remove_prefix(1);
  }
  const std::string digits = base == 16 ? Ascii(body, IsHex) : Ascii(body, IsDecimal);
  if (digits.empty() || digits.size() != body.size()) return 0;
  errno = 0;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, base);
  if (errno == ERANGE) return 0;
  if (base == 16) {
    if (v > 0xFFFFFFFFull) return 0;
    const auto bits = static_cast<uint32_t>(v);
    return static_cast<int32_t>(t.neg ? 0u - bits : bits);
  }
  if (t.neg) return v > 2147483648ull ? 0 : static_cast<int32_t>(-static_cast<long long>(v));
  return v > 2147483647ull ? 0 : static_cast<int32_t>(v);
}

// TextToReal: digits, an optional point with digits, an optional exponent "e" or "E" with
// an optional sign and at least one digit; nothing else, and at least one unit after the
// sign. Anything else reads as 0.
inline double TextToReal(std::u16string_view s) {
  const Signed t = SplitSign(s);
  if (t.rest.empty()) return 0.0;
  std::u16string_view mantissa = t.rest;
  std::u16string_view exponent;
  bool has_exponent = false;
  if (const size_t e = t.rest.find_first_of(u"eE"); e != std::u16string_view::npos) {
    mantissa = t.rest.substr(0, e);
    exponent = t.rest.substr(e + 1);
    has_exponent = true;
  }
  const size_t point = mantissa.find(u'.');
  const std::u16string_view whole = mantissa.substr(0, point);
  const std::u16string_view fraction =
      point == std::u16string_view::npos ? std::u16string_view() : mantissa.substr(point + 1);
  const std::string whole_digits = Ascii(whole, IsDecimal);
  const std::string fraction_digits = Ascii(fraction, IsDecimal);
  if (whole_digits.size() != whole.size() || fraction_digits.size() != fraction.size()) return 0.0;

  bool exponent_neg = false;
  if (has_exponent && !exponent.empty() && (exponent[0] == u'+' || exponent[0] == u'-')) {
    exponent_neg = exponent[0] == u'-';
    exponent.remove_prefix(1);
  }
  const std::string exponent_digits = Ascii(exponent, IsDecimal);
  if (has_exponent && (exponent_digits.empty() || exponent_digits.size() != exponent.size())) {
    return 0.0;
  }

  const double zero = t.neg ? -0.0 : 0.0;
  const double inf =
      t.neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if ((whole_digits + fraction_digits).find_first_not_of('0') == std::string::npos) return zero;
  // The range rule: the written exponent less the digits after the point.
  int64_t written = 0;
  for (const char c : exponent_digits)
    written = std::min<int64_t>(written * 10 + (c - '0'), 1 << 30);
  if (exponent_neg) written = -written;
  const int64_t total = written - static_cast<int64_t>(fraction_digits.size());
  if (total >= 5120) return inf;
  if (total <= -5120) return zero;

  const std::string text = (t.neg ? "-" : "") + whole_digits + "." + fraction_digits + "0e" +
                           (exponent_neg ? "-" : "") +
                           (exponent_digits.empty() ? "0" : exponent_digits);
  const long double x = std::strtold(text.c_str(), nullptr);
  double r = static_cast<double>(x);
  // The largest doubles are written as 1.79769313486232E308, just past the largest double:
  // such a text reads as the largest double.
  if (std::isinf(r) && std::fabs(x) < 1.797693134862325e308L) {
    r = t.neg ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
  return r;
}

}  // namespace number_read_reference
