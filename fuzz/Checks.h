// Invariants that hold for every exchange object whatever it was fed. Each check returns
// an empty text when it holds, else what broke.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/TextFile.h"

namespace fuzzing {

inline std::string Fail(const std::string& what, int64_t a, int64_t b) {
  return what + " (" + std::to_string(a) + " vs " + std::to_string(b) + ")";
}

// A list grown by the block rule: the smallest multiple of 1000 not below its count.
template <typename T>
std::string CheckList(std::string_view name, int32_t count, const std::vector<T>& list) {
  const auto n = static_cast<int64_t>(count);
  const auto size = static_cast<int64_t>(list.size());
  if (n < 0 || size < n) return Fail(std::string(name) + ": count beyond the list", n, size);
  if (size != (n + 999) / 1000 * 1000) return Fail(std::string(name) + ": block growth", n, size);
  return {};
}

inline bool HasLineBreak(const std::u16string& s) {
  return s.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos;
}

// Every index entry names an existing record, every record is indexed once, and the lists
// keep their block growth. Texts read from a file cannot hold a line break (builders store
// what they are given).
inline std::string CheckObject(const TJGdata& d, bool read_from_file = true) {
  std::string e = CheckList("EntNo", d.EntN, d.EntNo);
  kt53::ForEachKind([&](auto k) {
    if (e.empty())
      e = CheckList(kt53::KindTraits<k.value>::field, kt53::Count<k.value>(d),
                    kt53::List<k.value>(d));
  });
  if (!e.empty()) return e;

  const int64_t total = kt53::RecordCount(d);
  if (total != d.EntN) return Fail("records and index entries differ", total, d.EntN);
  std::vector<std::vector<bool>> seen(kt53::kEntityKindCount + 1);
  kt53::ForEachKind([&](auto k) {
    seen[static_cast<size_t>(kt53::Code(k.value))].resize(
        static_cast<size_t>(kt53::Count<k.value>(d)));
  });
  for (int32_t i = 0; i < d.EntN; ++i) {
    const TJwwEntNo& en = d.EntNo[static_cast<size_t>(i)];
    if (!kt53::IsEntityCode(en.yn)) return Fail("index entry of no kind", i, en.yn);
    std::vector<bool>& marks = seen[static_cast<size_t>(en.yn)];
    if (en.no < 0 || static_cast<size_t>(en.no) >= marks.size()) {
      return Fail("index entry past its list", i, en.no);
    }
    if (marks[static_cast<size_t>(en.no)]) return Fail("record indexed twice", en.yn, en.no);
    marks[static_cast<size_t>(en.no)] = true;
  }
  for (int32_t i = 0; read_from_file && i < d.EntTextN; ++i) {
    const TJwwEntText& t = d.EntText[static_cast<size_t>(i)];
    if (HasLineBreak(t.st) || HasLineBreak(t.fo)) return Fail("text with a line break", i, 0);
  }
  return {};
}

// Whether a number of the line (a field before any string) is the text of infinity or NaN,
// which the host would read as 0. Comments are strings from their third character on.
inline bool HasNonFiniteNumber(std::u16string_view line) {
  if (line.starts_with(u"h#")) return false;
  line = line.substr(0, line.find(u'"'));
  size_t start = 0;
  while (start <= line.size()) {
    const size_t end = std::min(line.find(u' ', start), line.size());
    const std::u16string_view field = line.substr(start, end - start);
    if (field == u"INF" || field == u"-INF" || field == u"NAN") return true;
    start = end + 1;
  }
  return false;
}

// No buffered line may hold a line break or NUL: it would become more than one line. No
// number may be infinite or NaN.
inline std::string CheckBuffer(const TJGdata& d) {
  if (d.t_MemN < 0 || static_cast<size_t>(d.t_MemN) > d.t_Mem.size()) {
    return Fail("buffer count beyond the buffer", d.t_MemN, static_cast<int64_t>(d.t_Mem.size()));
  }
  for (int32_t i = 0; i < d.t_MemN; ++i) {
    const std::u16string& line = d.t_Mem[static_cast<size_t>(i)];
    if (HasLineBreak(line)) return Fail("buffered line breaks", i, 0);
    if (HasNonFiniteNumber(line)) return Fail("buffered number not finite", i, 0);
  }
  return {};
}

// Lone surrogates cannot be written in UTF-8; they come back as U+FFFD.
inline std::u16string AsWritten(std::u16string_view s) {
  std::string bytes;
  kt53::detail::AppendUtf8(bytes, s);
  std::u16string back;
  kt53::detail::DecodeUtf8(bytes, back);
  return back;
}

// The saved bytes must hold exactly the buffered lines (or the one line "hq"), unchanged.
inline std::string CheckSaved(const TJGdata& d, const std::string& bytes) {
  const kt53::detail::DecodedText decoded = kt53::detail::DecodeText(bytes);
  const std::vector<std::u16string> lines = kt53::detail::SplitLines(decoded.text);
  const size_t expected = d.t_MemN > 0 ? static_cast<size_t>(d.t_MemN) : 1;
  if (lines.size() != expected) {
    return Fail("saved file has another number of lines", static_cast<int64_t>(lines.size()),
                static_cast<int64_t>(expected));
  }
  if (!d.MojiCode) return {};  // the ANSI code page may replace characters
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string want = d.t_MemN > 0 ? AsWritten(d.t_Mem[i]) : u"hq";
    if (lines[i] != want)
      return Fail("saved line differs from the buffer", static_cast<int64_t>(i), 0);
  }
  return {};
}

}  // namespace fuzzing
