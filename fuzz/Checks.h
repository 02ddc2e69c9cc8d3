// Invariants that hold for every exchange object whatever it was fed. Each check returns
// an empty text when it holds, else what broke.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/TextFile.h"

namespace fuzzing {

inline std::string Fail(const std::string& what, int64_t a, int64_t b) {
  return what + " (" + std::to_string(a) + " vs " + std::to_string(b) + ")";
}

// A list grown by the block rule: the smallest multiple of 1000 not below its count.
template <typename T>
std::string CheckList(const char* name, int32_t count, const std::vector<T>& list) {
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
  const int32_t counts[16] = {0,          d.EntLineN, d.EntCircN, d.EntArcN,
                              d.EntTextN, d.EntPntN,  d.EntMarkN, d.EntDimN,
                              d.EntBlkN,  d.EntSld2N, d.EntSld3N, d.EntSld4N,
                              d.EntSldCN, d.EntSldEN, d.EntSldON, d.EntSldGN};
  std::string e;
  if (!(e = CheckList("EntNo", d.EntN, d.EntNo)).empty()) return e;
  if (!(e = CheckList("EntLine", d.EntLineN, d.EntLine)).empty()) return e;
  if (!(e = CheckList("EntCirc", d.EntCircN, d.EntCirc)).empty()) return e;
  if (!(e = CheckList("EntArc", d.EntArcN, d.EntArc)).empty()) return e;
  if (!(e = CheckList("EntText", d.EntTextN, d.EntText)).empty()) return e;
  if (!(e = CheckList("EntPnt", d.EntPntN, d.EntPnt)).empty()) return e;
  if (!(e = CheckList("EntMark", d.EntMarkN, d.EntMark)).empty()) return e;
  if (!(e = CheckList("EntDim", d.EntDimN, d.EntDim)).empty()) return e;
  if (!(e = CheckList("EntBlk", d.EntBlkN, d.EntBlk)).empty()) return e;
  if (!(e = CheckList("EntSld2", d.EntSld2N, d.EntSld2)).empty()) return e;
  if (!(e = CheckList("EntSld3", d.EntSld3N, d.EntSld3)).empty()) return e;
  if (!(e = CheckList("EntSld4", d.EntSld4N, d.EntSld4)).empty()) return e;
  if (!(e = CheckList("EntSldC", d.EntSldCN, d.EntSldC)).empty()) return e;
  if (!(e = CheckList("EntSldE", d.EntSldEN, d.EntSldE)).empty()) return e;
  if (!(e = CheckList("EntSldO", d.EntSldON, d.EntSldO)).empty()) return e;
  if (!(e = CheckList("EntSldG", d.EntSldGN, d.EntSldG)).empty()) return e;

  int64_t total = 0;
  for (int k = 1; k <= 15; ++k) total += counts[k];
  if (total != d.EntN) return Fail("records and index entries differ", total, d.EntN);
  std::vector<std::vector<bool>> seen(16);
  for (int k = 1; k <= 15; ++k) seen[static_cast<size_t>(k)].resize(static_cast<size_t>(counts[k]));
  for (int32_t i = 0; i < d.EntN; ++i) {
    const TJwwEntNo& en = d.EntNo[static_cast<size_t>(i)];
    if (en.yn < 1 || en.yn > 15) return Fail("index entry of no kind", i, en.yn);
    if (en.no < 0 || en.no >= counts[en.yn]) return Fail("index entry past its list", i, en.no);
    std::vector<bool>& marks = seen[static_cast<size_t>(en.yn)];
    if (marks[static_cast<size_t>(en.no)]) return Fail("record indexed twice", en.yn, en.no);
    marks[static_cast<size_t>(en.no)] = true;
  }
  for (int32_t i = 0; read_from_file && i < d.EntTextN; ++i) {
    const TJwwEntText& t = d.EntText[static_cast<size_t>(i)];
    if (HasLineBreak(t.st) || HasLineBreak(t.fo)) return Fail("text with a line break", i, 0);
  }
  return {};
}

// No buffered line may hold a line break or NUL: it would become more than one line.
inline std::string CheckBuffer(const TJGdata& d) {
  if (d.t_MemN < 0 || static_cast<size_t>(d.t_MemN) > d.t_Mem.size()) {
    return Fail("buffer count beyond the buffer", d.t_MemN, static_cast<int64_t>(d.t_Mem.size()));
  }
  for (int32_t i = 0; i < d.t_MemN; ++i) {
    if (HasLineBreak(d.t_Mem[static_cast<size_t>(i)])) return Fail("buffered line breaks", i, 0);
  }
  return {};
}

// Lone surrogates cannot be written in UTF-8; they come back as U+FFFD.
inline std::u16string AsWritten(std::u16string_view s) {
  std::string bytes;
  textfile::AppendUtf8(bytes, s);
  std::u16string back;
  textfile::DecodeUtf8(bytes, back);
  return back;
}

// The saved bytes must hold exactly the buffered lines (or the one line "hq"), unchanged.
inline std::string CheckSaved(const TJGdata& d, const std::string& bytes) {
  const textfile::DecodedText decoded = textfile::Decode(bytes);
  const std::vector<std::u16string> lines = textfile::SplitLines(decoded.text);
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
