// The 0-based string routines of MyFunc. Positions and lengths count UTF-16 code units.
#include <cstddef>
#include <limits>

#include "util/MyFunc.h"

int32_t TextLength(std::u16string_view s) {
  // Texts longer than 2^31 - 1 units cannot be described by 32-bit positions.
  constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(s.size() < kMax ? s.size() : kMax);
}

std::u16string TextChar(std::u16string_view s, int32_t i) {
  // A position outside the text, negative ones included, gives an empty string.
  if (i < 0 || static_cast<size_t>(i) >= s.size()) return {};
  return std::u16string(1, s[static_cast<size_t>(i)]);
}

int32_t TextPos(std::u16string_view sub, std::u16string_view s) {
  // An empty sub counts as not found, whereas find would report it at 0.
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
  // Clamping the start leaves n unchanged: i = -2 with n = 3 gives the first three units, not one.
  const size_t from = i < 0 ? 0 : static_cast<size_t>(i);
  if (n <= 0 || from >= s.size()) return {};
  // substr stops at the end of s, so a large n just takes the rest.
  return std::u16string(s.substr(from, static_cast<size_t>(n)));
}

std::u16string StripBlanks(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    // Drops control characters, spaces and U+3000 anywhere, not just at the ends: "a b" becomes
    // "ab".
    if (c > u' ' && c != u'\u3000') out.push_back(c);
  }
  return out;
}

// Longer texts can pass: "ab" sorts between " " and "~", but "~a" sorts after "~" and fails, as
// does an empty text.
bool IsHalfWidthChar(std::u16string_view s) {
  // Ordinal comparison of whole texts, as the bounds are written.
  return (s >= std::u16string_view(u" ") && s <= std::u16string_view(u"~")) ||
         (s >= std::u16string_view(u"\uFF61") && s <= std::u16string_view(u"\uFF9F"));
}

// Only the first unit counts, so a whole surrogate pair gives 1.
int32_t SurrogateKind(std::u16string_view s) {
  if (s.empty()) return 0;
  const char16_t c = s[0];
  if (c >= 0xD800 && c <= 0xDBFF) return 1;
  if (c >= 0xDC00 && c <= 0xDFFF) return 2;
  return 0;
}
