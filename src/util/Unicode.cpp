#include "util/Unicode.h"

#include <cstring>

namespace kt53::detail {
namespace {

// Skips a run of ASCII, the bulk of a drawing file, eight bytes at a time.
const unsigned char* SkipAscii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
    p += 8;
  }
  return p;
}

// What a decoder does with a byte that starts no well-formed sequence.
enum class OnInvalid { kFail, kReplace, kEscape };

bool DecodeUtf8With(std::string_view bytes, std::u16string& out, OnInvalid on_invalid) {
  // Never more code units than bytes: four bytes give two units, every other sequence one.
  out.resize(bytes.size());
  size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII, the bulk of a drawing file, eight bytes at a time.
    const unsigned char* const ascii_end = SkipAscii(p, end);
    while (p < ascii_end) out[n++] = static_cast<char16_t>(*p++);
    if (p == end) break;
    if (*p < 0x80) {
      out[n++] = static_cast<char16_t>(*p++);
      continue;
    }
    const Utf8Sequence s = Utf8Step(p, end);
    char32_t cp = s.code_point;
    if (!s.valid) {
      if (on_invalid == OnInvalid::kFail) {
        out.clear();
        return false;
      }
      cp = on_invalid == OnInvalid::kReplace ? U'\uFFFD' : char32_t{0xDC00} + *p;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
    p += s.length;
  }
  out.resize(n);
  return true;
}

// Encodes UTF-16; escape_bytes turns a lone U+DC80..U+DCFF back into its byte.
void Encode(std::string& out, std::u16string_view text, bool escape_bytes) {
  const size_t n = text.size();
  // A text of ASCII only, the usual answer line, is narrowed in one go.
  size_t ascii = 0;
  while (ascii < n && text[ascii] < 0x80) ++ascii;
  if (ascii > 0) {
    const size_t at = out.size();
    out.resize(at + ascii);
    char* w = out.data() + at;
    for (size_t i = 0; i < ascii; ++i) w[i] = static_cast<char>(text[i]);
  }
  for (size_t i = ascii; i < n; ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (escape_bytes && cp >= 0xDC80 && cp <= 0xDCFF) {
      out.push_back(static_cast<char>(cp - 0xDC00));
      continue;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while ((p = SkipAscii(p, end)) < end) {
    const Utf8Sequence s = Utf8Step(p, end);
    if (!s.valid) return false;
    p += s.length;
  }
  return true;
}

bool DecodeUtf8(std::string_view bytes, std::u16string& out) {
  return DecodeUtf8With(bytes, out, OnInvalid::kFail);
}

std::u16string DecodeUtf8Lenient(std::string_view bytes) {
  std::u16string out;
  DecodeUtf8With(bytes, out, OnInvalid::kReplace);
  return out;
}

std::u16string DecodeUtf8Escaped(std::string_view bytes) {
  std::u16string out;
  DecodeUtf8With(bytes, out, OnInvalid::kEscape);
  return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) { Encode(out, text, false); }

std::string EncodeUtf8Escaped(std::u16string_view text) {
  std::string out;
  Encode(out, text, true);
  return out;
}

}  // namespace kt53::detail
