// The number conversions of the exchange format on any UTF-16 text and any double:
// TextToInt and TextToReal against independent references (a plain grammar check, int64
// arithmetic, strtod), and RealToText read back by TextToReal to within its 15 digits.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "util/MyFunc.h"

namespace fuzzing {

namespace numbers_detail {

inline bool Digit(char16_t c) { return c >= u'0' && c <= u'9'; }

inline int HexValue(char16_t c) {
  if (Digit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

inline std::string Ascii(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

inline std::string Show(std::u16string_view s) {
  return "'" + Ascii(s.substr(0, 80)) + (s.size() > 80 ? "...'" : "'");
}

// The integer the text stands for, written from the rules without looking at the helper.
inline int32_t ReferenceInt(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  const std::u16string_view rest = s.substr(i);
  size_t digits = 0;
  if (!rest.empty() && rest[0] == u'$') {
    digits = 1;
  } else if (!rest.empty() && (rest[0] == u'x' || rest[0] == u'X')) {
    digits = 1;
  } else if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
    digits = 2;
  }
  if (digits != 0) {
    const std::u16string_view hex = rest.substr(digits);
    if (hex.empty()) return 0;
    uint64_t v = 0;
    for (char16_t c : hex) {
      const int h = HexValue(c);
      if (h < 0) return 0;
      v = v * 16 + static_cast<uint64_t>(h);
      if (v > 0xFFFFFFFFu) return 0;
    }
    const uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(neg ? 0u - u : u);
  }
  if (rest.empty()) return 0;
  int64_t v = 0;
  for (char16_t c : rest) {
    if (!Digit(c)) return 0;
    v = v * 10 + (c - u'0');
    if (v > 2147483648LL) return 0;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) return 0;
  return static_cast<int32_t>(v);
}

struct RealForm {
  bool valid = false;
  bool neg = false;
  size_t mantissa_digits = 0;
  std::string body;  // the text after the blanks, for strtod
};

inline RealForm ParseRealForm(std::u16string_view s) {
  RealForm f;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  const size_t start = i;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) f.neg = s[i++] == u'-';
  if (i == s.size()) return f;
  for (; i < s.size() && Digit(s[i]); ++i) ++f.mantissa_digits;
  if (i < s.size() && s[i] == u'.') {
    for (++i; i < s.size() && Digit(s[i]); ++i) ++f.mantissa_digits;
  }
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    if (i == s.size() || !Digit(s[i])) return f;
    while (i < s.size() && Digit(s[i])) ++i;
  }
  if (i != s.size()) return f;
  f.valid = true;
  f.body = Ascii(s.substr(start));
  return f;
}

// One unit in the last place apart at most: the format's own reading rounds once from
// an extended value, which may land on the neighbour of the correctly rounded double.
inline bool WithinOneUlp(double a, double b) {
  return a == b || std::nextafter(b, HUGE_VAL) == a || std::nextafter(b, -HUGE_VAL) == a;
}

inline std::string CheckWritten(double v) {
  const std::u16string t = RealToText(v);
  if (std::isnan(v)) return t == u"NAN" ? std::string() : "NaN written as " + Show(t);
  if (std::isinf(v)) {
    return t == (v > 0 ? u"INF" : u"-INF") ? std::string() : "infinity written as " + Show(t);
  }
  if (v == 0) return t == u"0" ? std::string() : "zero written as " + Show(t);
  // The shape: sign, digits, point, digits, exponent; at most 15 significant digits.
  size_t sig = 0;
  bool leading = true;
  bool exponent = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c == u'E') {
      if (exponent) return "two exponents in " + Show(t);
      exponent = true;
    } else if (Digit(c)) {
      if (!exponent && !(leading && c == u'0')) {
        leading = false;
        ++sig;
      }
    } else if (!(c == u'.' && !exponent) && !(c == u'-' && (i == 0 || t[i - 1] == u'E'))) {
      return "stray character in " + Show(t);
    }
  }
  if (sig == 0 || sig > 15) return "significant digits in " + Show(t);

  const double w = TextToReal(t);
  if (std::isinf(w)) return Show(t) + " reads back as infinity";
  if (std::fabs(v) >= DBL_MIN) {
    if (std::fabs(w - v) > 5.2e-15 * std::fabs(v)) {
      return Show(t) + " reads back beyond 15 digits";
    }
    if (RealToText(w) != t) return Show(t) + " is not written again the same";
  } else if (std::fabs(w - v) > 5.2e-15 * std::fabs(v) + 4.9406564584124654e-324) {
    return Show(t) + " (subnormal) reads back too far off";
  }
  return {};
}

}  // namespace numbers_detail

inline std::string FuzzNumbers(const uint8_t* data, size_t size) {
  using namespace numbers_detail;
  if (size == 0) return {};
  // The first byte picks how the rest becomes UTF-16: byte by byte (what the dictionary
  // works on) or two bytes per code unit (any character).
  std::u16string s;
  if ((data[0] & 1) == 0) {
    for (size_t i = 1; i < size; ++i) s.push_back(static_cast<char16_t>(data[i]));
  } else {
    for (size_t i = 1; i + 1 < size; i += 2) {
      s.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
  }

  const int32_t n = TextToInt(s);
  if (n != ReferenceInt(s)) {
    return Show(s) + " reads as " + std::to_string(n) + ", expected " +
           std::to_string(ReferenceInt(s));
  }
  if (TextToInt(IntToText(n)) != n) return "integer " + std::to_string(n) + " does not read back";

  const double v = TextToReal(s);
  if (std::isnan(v)) return Show(s) + " reads as NaN";
  const RealForm form = ParseRealForm(s);
  if (!form.valid || form.mantissa_digits == 0) {
    if (v != 0) return Show(s) + " is no number yet reads as " + Ascii(RealToText(v));
  } else if (form.mantissa_digits <= 1000) {
    const double r = std::strtod(form.body.c_str(), nullptr);
    const bool comparable = std::isinf(r) || r == 0 || std::fabs(r) >= DBL_MIN;
    if (comparable && !WithinOneUlp(v, r)) {
      return Show(s) + " reads as " + Ascii(RealToText(v)) + ", strtod gives " +
             Ascii(RealToText(r));
    }
  }
  std::string e = CheckWritten(v);
  if (!e.empty()) return e;

  // Any bit pattern as a double, not only the values a text can reach.
  if (size >= 9) {
    double raw;
    std::memcpy(&raw, data + 1, sizeof raw);
    if (!(e = CheckWritten(raw)).empty()) return e;
  }
  return {};
}

}  // namespace fuzzing
