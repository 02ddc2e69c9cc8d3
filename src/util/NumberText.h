// How the exchange format's number readers take a text, for those that must tell a 0 that was
// written from a 0 that stands for a text the reader could not take.
#pragma once

#include <cstdint>
#include <string_view>

namespace kt53::detail {

enum class NumberText : uint8_t {
  kNumber,      // the whole text is a number the type holds
  kNotANumber,  // read as 0
  kOutOfRange,  // a number beyond the type: an integer reads as 0, a real as infinity
};

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// TextToInt's reading of s into out (0 unless kNumber); decimal and hexadecimal alike.
NumberText ReadIntText(std::u16string_view s, int32_t& out);
// TextToReal's reading of s into out (infinity for kOutOfRange, 0 for kNotANumber).
NumberText ReadRealText(std::u16string_view s, double& out);

}  // namespace kt53::detail
