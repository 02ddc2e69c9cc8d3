// UTF-8 <-> UTF-16 conversions. Every decoder is built on one step, Utf8Step, so the rules
// for lead bytes, overlong forms, surrogates and the upper limit are written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kt53::detail {

// One UTF-8 sequence read from the front of [p, end): its code point and length, or
// valid == false when the first byte does not start a well-formed sequence.
struct Utf8Sequence {
  char32_t code_point = 0;
  uint8_t length = 1;
  bool valid = false;
};

// Reads one sequence; p < end. Overlong forms, encoded surrogates and values past U+10FFFF
// are invalid, as are truncated sequences and stray continuation bytes.
inline Utf8Sequence Utf8Step(const unsigned char* p, const unsigned char* end) {
  const unsigned c = *p;
  if (c < 0x80) return {c, 1, true};
  int extra;
  char32_t cp;
  char32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (end - p <= extra) return {};
  for (int k = 1; k <= extra; ++k) {
    const unsigned cc = p[k];
    if ((cc & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, static_cast<uint8_t>(extra + 1), true};
}

// Calls fn(offset, length) for every run of bytes that start no well-formed sequence (the bytes
// DecodeUtf8Lenient replaces, one U+FFFD each), in order.
template <typename Fn>
void ForEachInvalidUtf8Run(std::string_view bytes, Fn&& fn) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
  const unsigned char* run = nullptr;  // the first byte of the run being gathered
  for (const unsigned char* p = begin; p < end;) {
    const Utf8Sequence s = *p < 0x80 ? Utf8Sequence{*p, 1, true} : Utf8Step(p, end);
    if (!s.valid) {
      if (run == nullptr) run = p;
      ++p;
      continue;
    }
    if (run != nullptr) {
      fn(static_cast<size_t>(run - begin), static_cast<size_t>(p - run));
      run = nullptr;
    }
    p += s.length;
  }
  if (run != nullptr) fn(static_cast<size_t>(run - begin), static_cast<size_t>(end - run));
}

// True when bytes are well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);
// Strict decoding; false (and out cleared) on any invalid sequence.
bool DecodeUtf8(std::string_view bytes, std::u16string& out);
// UTF-8 as the system's conversions read it: each invalid byte becomes U+FFFD.
std::u16string DecodeUtf8Lenient(std::string_view bytes);
// Lossless decoding for names the system hands out as bytes: each byte that is not part of a
// well-formed sequence becomes the lone surrogate U+DC00 + byte (U+DC80..U+DCFF).
std::u16string DecodeUtf8Escaped(std::string_view bytes);

// UTF-8 encoding; an unpaired surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);
// The inverse of DecodeUtf8Escaped: a lone U+DC80..U+DCFF becomes its byte again; any other
// unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8Escaped(std::u16string_view text);

}  // namespace kt53::detail
