// Text files as lines: byte-order marks, strict UTF-8, UTF-16 in both orders, the ANSI code
// page, and the line-break rules shared by the exchange file and the placement file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/ToolkitTypes.h"
#include "util/FunctionRef.h"
#include "util/Unicode.h"

namespace kt53 {
class InputFile;
}  // namespace kt53

namespace kt53::detail {

struct DecodedText {
  TextEncoding encoding = TextEncoding::Ansi;
  std::u16string text;  // empty when a UTF-8 file held an invalid sequence
  bool valid = true;    // false when a UTF-8 file held an invalid sequence
};

// The encoding the byte-order mark at the start of bytes tells.
TextEncoding EncodingOf(std::string_view bytes);
// The length in bytes of the mark that tells encoding (none for the ANSI code page).
constexpr size_t MarkLength(TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? 3 : encoding == TextEncoding::Ansi ? 0 : 2;
}
// Decides the encoding by the byte-order mark and decodes the rest.
DecodedText DecodeText(std::string_view bytes);

// Walks the n units of a text as lines: unit(i) gives the i-th unit as a code point, and
// fn(begin, end) gets the unit range of every line. CR LF, lone CR and lone LF end a line, a
// final break adds no empty line, a NUL ends the text.
template <typename Unit, typename Fn>
void ForEachLineRange(size_t n, Unit&& unit, Fn&& fn) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = unit(i);
    if (c == U'\0') {
      n = i;
      break;
    }
    if (c != U'\r' && c != U'\n') continue;
    fn(start, i);
    if (c == U'\r' && i + 1 < n && unit(i + 1) == U'\n') ++i;
    start = i + 1;
  }
  if (start < n) fn(start, n);
}

// Calls fn(std::u16string_view line) for every line of text.
template <typename Fn>
void ForEachLine(std::u16string_view text, Fn&& fn) {
  ForEachLineRange(
      text.size(), [text](size_t i) { return static_cast<char32_t>(text[i]); },
      [text, &fn](size_t begin, size_t end) { fn(text.substr(begin, end - begin)); });
}

// Decodes the bytes of a whole file line by line, each line into one reused buffer, and calls
// fn for every line: the same lines as SplitLines(Decode(bytes).text), without the whole text
// decoded at once. Gives the encoding and validity as Decode does (valid false: no line).
struct FileLines {
  TextEncoding encoding = TextEncoding::Ansi;
  bool valid = true;
  Undecoded undecoded;  // a file without a mark: the bytes its code page could not decode
};
// What a reader calls for every line; the line's storage is reused for the next one.
using LineFn = FunctionRef<void(std::u16string_view line)>;
FileLines ForEachLineOfBytes(std::string_view bytes, LineFn fn);

// Sorts a line for the first pass by its first bytes (up to three; fewer for a shorter line)
// and its length in bytes without its line break: a mask of up to 16 marks.
using LineMarksFn = uint16_t (*)(std::string_view head, uint64_t length);

// What the first pass counted before any line is read, so that a reader can size its storage
// from it. Lines are counted at LF breaks only: an estimate, never a rule.
struct LineStarts {
  uint64_t lines = 0;                 // every line start, whatever its bytes
  std::array<uint64_t, 16> marked{};  // lines whose mask has bit k
};

// The first pass over a file: its encoding, whether a UTF-8 file is valid throughout, its
// size, and (when asked for) its line starts. Read in bounded pieces, never held whole.
struct FileScan {
  FileLines info;
  uint64_t bytes = 0;    // read by the scan (a text without a mark: up to its end)
  bool counted = false;  // starts holds the counts
  LineStarts starts;
  std::string head;           // the first piece, kept: a small file is read only once
  bool head_is_text = false;  // the whole text (up to the file's end or a NUL) is in head
};
// False when the file cannot be read. Counts line starts when count_lines is set (for UTF-16
// files they are never counted), each marked by marks when given.
bool ScanFile(InputFile& file, FileScan& scan, bool count_lines, LineMarksFn marks = nullptr);
// The same for the file at path, opened for this scan alone; false when it cannot be opened.
bool ScanFile(const std::u16string& path, FileScan& scan, bool count_lines,
              LineMarksFn marks = nullptr);
// The encoding a file's byte-order mark tells, reading no more than the mark; nullopt when
// the file cannot be opened or read.
std::optional<TextEncoding> ReadEncoding(const std::u16string& path);
// The second pass: calls fn for every line of a scanned file (no line when its UTF-8 was
// invalid). The file is the one the scan read, held open, so both passes see one file.
// False when it cannot be read. A file without a mark counts in undecoded, when given, the
// bytes its code page could not decode (bytes and firstLine only).
bool ForEachLineAfterScan(InputFile& file, const FileScan& scan, LineFn fn,
                          Undecoded* undecoded = nullptr);

// The line, from 0, that the byte at offset lies in: the line breaks before it (CR LF is one).
size_t LineIndexAt(std::string_view bytes, size_t offset);

// The code pages a file without a mark may be in, tried in this order: the host's home
// first, the stricter double-byte ones before those that take almost any byte.
inline constexpr uint32_t kCodePageGuesses[] = {932,  936,  949,  950,  65001, 1252, 1250, 1251,
                                                1253, 1254, 1255, 1256, 1257,  1258, 874};

// Which code page reads a text without a mark whole: fed its bytes in pieces (cut anywhere),
// it tries every available code page of kCodePageGuesses but the one in force, up to the
// first NUL. Memory: a piece and the longest line.
class CodePageGuess {
 public:
  explicit CodePageGuess(uint32_t in_force);
  // False once the outcome is settled: no code page is left, or the text has ended at a NUL.
  bool Feed(std::string_view piece);
  // The first code page in which every byte decoded; 0 when none.
  uint32_t Finish();

 private:
  void Test(std::string_view whole_lines);
  std::vector<uint32_t> left_;
  std::string pending_;
  size_t cut_ = 0;  // just after the last line break in pending_; 0: none
  bool ended_ = false;
};

// CodePageGuess over what file holds.
uint32_t GuessCodePage(InputFile& file, uint32_t in_force);
// Fills u.codePage, and u.readsAs from file, once u.bytes is known.
void CompleteUndecoded(Undecoded& u, InputFile& file);

// Reads a file in bounded pieces and calls fn for every line, as ForEachLineOfBytes does for
// its bytes. info.encoding is set before the first line, info.valid at the end. A file
// without a mark is decoded piece by piece and read no further than its first NUL; a UTF-8
// file is read twice in pieces (it must be valid throughout before any line counts), a
// UTF-16 file is read whole. False when the file cannot be opened or read.
bool ForEachLineAtPath(const std::u16string& path, FileLines& info, LineFn fn);

// The lines of text as strings.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// Loads a file: nullopt when it cannot be opened or read.
std::optional<DecodedText> Load(const std::u16string& path);
// Loads a file as lines: nullopt on a load failure or when the file holds more than
// max_bytes bytes (only max_bytes + 1 of them are ever read).
std::optional<std::vector<std::u16string>> LoadLines(const std::u16string& path,
                                                     size_t max_bytes = SIZE_MAX);

// The bytes of lines saved in UTF-8 (with mark) or in the ANSI code page (mark only when the
// ANSI code page is UTF-8); every line followed by CR LF.
std::string EncodeLines(const std::u16string* lines, size_t count, bool utf8);
// Saves lines atomically; false on a save failure.
bool SaveLines(const std::u16string& path, const std::u16string* lines, size_t count, bool utf8);

}  // namespace kt53::detail
