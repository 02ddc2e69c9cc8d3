#include "exchange/TextFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/Platform.h"

namespace kt53::detail {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

void DecodeUtf16(std::string_view bytes, bool little_endian, std::u16string& out) {
  // A trailing odd byte cannot form a code unit and is dropped.
  const size_t units = bytes.size() / 2;
  out.resize(units);
  for (size_t i = 0; i < units; ++i) {
    const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
    const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = little_endian ? static_cast<char16_t>(b0 | (b1 << 8))
                           : static_cast<char16_t>((b0 << 8) | b1);
  }
}

}  // namespace

TextEncoding EncodingOf(std::string_view bytes) {
  if (StartsWith(bytes, kUtf8Mark)) return TextEncoding::Utf8;
  if (StartsWith(bytes, "\xFF\xFE")) return TextEncoding::Utf16LE;
  if (StartsWith(bytes, "\xFE\xFF")) return TextEncoding::Utf16BE;
  return TextEncoding::Ansi;
}

DecodedText DecodeText(std::string_view bytes) {
  DecodedText result;
  result.encoding = EncodingOf(bytes);
  const std::string_view body = bytes.substr(MarkLength(result.encoding));
  switch (result.encoding) {
    case TextEncoding::Utf8:
      result.valid = DecodeUtf8(body, result.text);
      break;
    case TextEncoding::Utf16LE:
      DecodeUtf16(body, true, result.text);
      break;
    case TextEncoding::Utf16BE:
      DecodeUtf16(body, false, result.text);
      break;
    case TextEncoding::Ansi:
      result.text = CurrentServices().AnsiDecode(body);
      break;
  }
  return result;
}

namespace {

void ForEachUtf16FileLine(std::string_view bytes, bool little_endian, LineFn fn) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto unit = [b, little_endian](size_t i) {
    return little_endian ? static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8))
                         : static_cast<char16_t>((b[2 * i] << 8) | b[2 * i + 1]);
  };
  std::u16string line;
  ForEachLineRange(
      bytes.size() / 2, [&unit](size_t i) { return static_cast<char32_t>(unit(i)); },
      [&](size_t begin, size_t end) {
        line.resize(end - begin);
        for (size_t i = begin; i < end; ++i) line[i - begin] = unit(i);
        fn(line);
      });
}

// Pieces of about this size are decoded at a time, so the decoded text never exists whole
// and a small file is read in little more memory than its own size.
constexpr size_t kPiece = size_t{1} << 18;

// Lines of the ANSI code page or of UTF-8, fed in pieces of bytes. Pending bytes are
// decoded once they reach kPiece, cut right after their last line break; a line longer than
// that is kept until it ends. No code page in use has 0x0A, 0x0D or 0x00 as a trail byte,
// and UTF-8 never has them inside a sequence, so a cut there never splits a character, and
// the first 0x00 byte is the first NUL of the text: nothing after it is read.
class PieceLines {
 public:
  explicit PieceLines(LineFn fn, bool utf8 = false, Undecoded* undecoded = nullptr)
      : fn_(fn), utf8_(utf8), undecoded_(undecoded) {}

  // False once the text has ended at a NUL: the caller may stop reading.
  bool Feed(std::string_view piece) {
    if (ended_) return false;
    const size_t nul = piece.find('\0');
    if (nul != std::string_view::npos) {
      pending_.append(piece.substr(0, nul));
      Finish();
      return false;
    }
    pending_.append(piece);
    if (pending_.size() >= kPiece) {
      DecodeUpTo(CompleteLines());
      // What stays pending holds no line break, but for a CR as its last byte.
      searched_ = pending_.empty() ? 0 : pending_.size() - 1;
    }
    return true;
  }

  // Decodes what is left: the last line needs no break.
  void Finish() {
    if (ended_) return;
    ended_ = true;
    DecodeUpTo(pending_.size());
  }

 private:
  // The length of the pending bytes' complete lines. A CR at the very end stays pending, as
  // its LF may come with the next piece. Only the bytes not searched before are searched, so
  // that a line of any length is read in time linear in its length.
  size_t CompleteLines() const {
    if (pending_.back() == '\n') return pending_.size();
    const std::string_view fresh =
        std::string_view(pending_).substr(searched_, pending_.size() - 1 - searched_);
    const size_t last = fresh.find_last_of("\r\n");
    return last == std::string_view::npos ? 0 : searched_ + last + 1;
  }

  void DecodeUpTo(size_t cut) {
    if (cut == 0) return;
    const std::string_view bytes = std::string_view(pending_).substr(0, cut);
    if (utf8_) {
      // Validated before: each line decodes on its own, into one reused buffer. Lines end at
      // LF (found by memchr) unless a lone CR ends one before it.
      const auto emit = [&](size_t begin, size_t end) {
        DecodeUtf8(bytes.substr(begin, end - begin), line_);
        fn_(line_);
      };
      const char* const data = bytes.data();
      size_t start = 0;
      while (start < bytes.size()) {
        const void* hit = std::memchr(data + start, '\n', bytes.size() - start);
        const size_t lf = hit == nullptr
                              ? bytes.size()
                              : static_cast<size_t>(static_cast<const char*>(hit) - data);
        size_t end = lf;
        if (end > start && data[end - 1] == '\r') --end;
        if (std::memchr(data + start, '\r', end - start) != nullptr) {
          // A lone CR inside: the general rule splits this stretch, its LF included.
          const size_t stop = lf < bytes.size() ? lf + 1 : lf;
          const std::string_view part = bytes.substr(start, stop - start);
          ForEachLineRange(
              part.size(),
              [part](size_t i) {
                return static_cast<char32_t>(static_cast<unsigned char>(part[i]));
              },
              [&](size_t b, size_t e) { emit(start + b, start + e); });
        } else {
          emit(start, end);
        }
        start = lf + 1;
      }
    } else {
      undecoded_runs_.clear();
      const std::u16string text = CurrentServices().AnsiDecodeChecked(bytes, undecoded_runs_);
      if (undecoded_ != nullptr && !undecoded_runs_.empty()) {
        for (const UndecodedBytes& r : undecoded_runs_) undecoded_->bytes += r.length;
        if (undecoded_->firstLine == 0) {
          undecoded_->firstLine =
              lines_ + 1 + static_cast<int64_t>(LineIndexAt(bytes, undecoded_runs_[0].offset));
        }
      }
      ForEachLine(text, [this](std::u16string_view line) {
        ++lines_;
        fn_(line);
      });
    }
    pending_.erase(0, cut);
  }

  LineFn fn_;
  bool utf8_;
  Undecoded* undecoded_;
  std::vector<UndecodedBytes> undecoded_runs_;
  int64_t lines_ = 0;  // lines handed over (counted for a text without a mark only)
  std::string pending_;
  size_t searched_ = 0;  // pending_[0, searched_) holds no line break
  std::u16string line_;
  bool ended_ = false;
};
using AnsiLines = PieceLines;

void ForEachAnsiFileLine(std::string_view bytes, LineFn fn, Undecoded* undecoded) {
  AnsiLines lines(fn, false, undecoded);
  while (!bytes.empty() && lines.Feed(bytes.substr(0, kPiece))) {
    bytes.remove_prefix(std::min(kPiece, bytes.size()));
  }
  lines.Finish();
}

}  // namespace

FileLines ForEachLineOfBytes(std::string_view bytes, LineFn fn) {
  FileLines result;
  result.encoding = EncodingOf(bytes);
  switch (result.encoding) {
    case TextEncoding::Utf8: {
      bytes.remove_prefix(kUtf8Mark.size());
      result.valid = IsValidUtf8(bytes);
      if (!result.valid) break;
      std::u16string line;
      // 0x0D, 0x0A and 0x00 never occur inside a multi-byte sequence: the bytes split as the
      // text does.
      ForEachLineRange(
          bytes.size(),
          [bytes](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); },
          [&](size_t begin, size_t end) {
            DecodeUtf8(bytes.substr(begin, end - begin), line);
            fn(line);
          });
      break;
    }
    case TextEncoding::Utf16LE:
      ForEachUtf16FileLine(bytes.substr(2), true, fn);
      break;
    case TextEncoding::Utf16BE:
      ForEachUtf16FileLine(bytes.substr(2), false, fn);
      break;
    case TextEncoding::Ansi:
      ForEachAnsiFileLine(bytes, fn, &result.undecoded);
      break;
  }
  return result;
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  ForEachLine(text, [&lines](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

namespace {

// The length of the sequence a UTF-8 lead byte starts; 1 for any byte that starts none.
size_t SequenceLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

// The first pass, fed piece by piece: validates UTF-8 across piece boundaries (a sequence
// cut by a boundary waits for its rest) and counts line starts, each with the marks its first
// bytes and its length give; a line may run over any number of pieces.
class Scanner {
 public:
  Scanner(bool validate, LineStarts* starts, LineMarksFn marks)
      : validate_(validate), starts_(starts), marks_(marks) {}

  void Feed(std::string_view piece) {
    if (starts_ != nullptr && !ended_) {
      // The text ends at its first NUL: no line starts after it.
      const size_t nul = piece.find('\0');
      Count(piece.substr(0, nul));
      ended_ = nul != std::string_view::npos;
      if (ended_) EndLine();
    }
    if (validate_ && valid_) Validate(piece);
  }

  // Whether more bytes can change the outcome.
  bool WantsMore() const { return validate_ ? valid_ : !ended_; }

  // The final verdict; a sequence cut by the end of the file is invalid.
  bool Finish() {
    if (starts_ != nullptr) EndLine();  // a last line without a break
    return valid_ && carry_.empty();
  }

 private:
  void Validate(std::string_view piece) {
    if (!carry_.empty()) {
      const size_t want = SequenceLength(static_cast<unsigned char>(carry_[0])) - carry_.size();
      const size_t take = std::min(want, piece.size());
      carry_.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (take < want) return;
      valid_ = IsValidUtf8(carry_);
      carry_.clear();
      if (!valid_) return;
    }
    // A lead byte among the last three whose sequence runs past the piece is carried over.
    size_t cut = piece.size();
    for (size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
      const auto c = static_cast<unsigned char>(piece[piece.size() - back]);
      if (c < 0x80) break;
      if (c < 0xC0) continue;
      if (SequenceLength(c) > back) cut = piece.size() - back;
      break;
    }
    valid_ = IsValidUtf8(piece.substr(0, cut));
    carry_.assign(piece.substr(cut));
  }

  // A line starts at the beginning and after every LF that is not the last byte; it ends at
  // the next LF (a CR right before it is no part of the line) or where the text ends.
  void Count(std::string_view piece) {
    const char* const p = piece.data();
    const size_t n = piece.size();
    size_t i = 0;
    while (i < n) {
      if (!in_line_) {
        in_line_ = true;
        head_size_ = 0;
        length_ = 0;
      }
      const void* hit = std::memchr(p + i, '\n', n - i);
      const size_t end =
          hit == nullptr ? n : static_cast<size_t>(static_cast<const char*>(hit) - p);
      for (size_t k = i; k < end && head_size_ < head_.size(); ++k) head_[head_size_++] = p[k];
      if (end > i) {
        length_ += end - i;
        last_ = p[end - 1];
      }
      if (hit == nullptr) break;
      EndLine();
      i = end + 1;
    }
  }

  void EndLine() {
    if (!in_line_) return;
    in_line_ = false;
    const uint64_t length = length_ > 0 && last_ == '\r' ? length_ - 1 : length_;
    ++starts_->lines;
    if (marks_ == nullptr) return;
    const auto head = static_cast<size_t>(std::min<uint64_t>(head_size_, length));
    for (uint32_t m = marks_(std::string_view(head_.data(), head), length); m != 0; m &= m - 1) {
      ++starts_->marked[static_cast<size_t>(std::countr_zero(m))];
    }
  }

  bool validate_;
  LineStarts* starts_;
  LineMarksFn marks_;
  bool valid_ = true;
  std::string carry_;
  bool ended_ = false;    // a NUL was counted up to
  bool in_line_ = false;  // a line has started and not yet ended
  std::array<char, 3> head_{};
  size_t head_size_ = 0;
  uint64_t length_ = 0;  // bytes of the line so far, a CR before its LF included
  char last_ = 0;        // the last of them
};

}  // namespace

bool ScanFile(const std::u16string& path, FileScan& scan, bool count_lines, LineMarksFn marks) {
  const OpenedFile opened = CurrentServices().OpenForReading(path);
  return opened.file && ScanFile(*opened.file, scan, count_lines, marks);
}

bool ScanFile(InputFile& file, FileScan& scan, bool count_lines, LineMarksFn marks) {
  scan.info = FileLines{};
  scan.bytes = 0;
  scan.counted = false;
  scan.starts = LineStarts{};
  scan.head.clear();
  scan.head_is_text = false;
  bool decided = false;
  bool stopped = false;  // the scan ended before the file did
  Scanner scanner(false, nullptr, nullptr);
  // Decides the encoding on the first bytes and scans them; false: nothing more to scan.
  const auto decide = [&]() {
    decided = true;
    scan.info.encoding = EncodingOf(scan.head);
    const bool utf8 = scan.info.encoding == TextEncoding::Utf8;
    if (scan.info.encoding == TextEncoding::Utf16LE ||
        scan.info.encoding == TextEncoding::Utf16BE) {
      return false;
    }
    if (!utf8 && !count_lines) return false;
    scan.counted = count_lines;
    scanner = Scanner(utf8, count_lines ? &scan.starts : nullptr, marks);
    scanner.Feed(std::string_view(scan.head).substr(utf8 ? kUtf8Mark.size() : 0));
    return scanner.WantsMore();
  };
  const bool read = file.ReadInPieces(kPiece, [&](std::string_view piece) {
    scan.bytes += piece.size();
    if (decided) {
      scanner.Feed(piece);
      stopped = !scanner.WantsMore();
    } else {
      scan.head.append(piece);
      if (scan.head.size() < kUtf8Mark.size()) return true;
      stopped = !decide();
    }
    return !stopped;
  });
  if (!read) return false;
  if (!decided) decide();
  const bool valid = scanner.Finish();
  if (scan.info.encoding == TextEncoding::Utf8) scan.info.valid = valid;
  scan.head_is_text =
      scan.info.encoding != TextEncoding::Utf16LE && scan.info.encoding != TextEncoding::Utf16BE &&
      (scan.head.find('\0') != std::string::npos || (!stopped && scan.bytes == scan.head.size()));
  return true;
}

bool ForEachLineAfterScan(InputFile& file, const FileScan& scan, LineFn fn, Undecoded* undecoded) {
  const TextEncoding encoding = scan.info.encoding;
  if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
    std::string bytes;
    const bool read = file.ReadInPieces(kPiece, [&bytes](std::string_view piece) {
      bytes.append(piece);
      return true;
    });
    if (!read) return false;
    ForEachLineOfBytes(bytes, fn);
    return true;
  }
  const bool utf8 = encoding == TextEncoding::Utf8;
  if (utf8 && !scan.info.valid) return true;
  PieceLines lines(fn, utf8, utf8 ? nullptr : undecoded);
  size_t skip = utf8 ? kUtf8Mark.size() : 0;
  const auto feed = [&](std::string_view piece) {
    const size_t n = std::min(skip, piece.size());
    piece.remove_prefix(n);
    skip -= n;
    return lines.Feed(piece);
  };
  if (scan.head_is_text) {
    feed(scan.head);
  } else if (!file.ReadInPieces(kPiece, feed)) {
    return false;
  }
  lines.Finish();
  return true;
}

bool ForEachLineAtPath(const std::u16string& path, FileLines& info, LineFn fn) {
  info = FileLines{};
  const OpenedFile opened = CurrentServices().OpenForReading(path);
  if (!opened.file) return false;
  FileScan scan;
  if (!ScanFile(*opened.file, scan, false)) return false;
  info = scan.info;
  return ForEachLineAfterScan(*opened.file, scan, fn, &info.undecoded);
}

size_t LineIndexAt(std::string_view bytes, size_t offset) {
  size_t line = 0;
  const size_t end = std::min(offset, bytes.size());
  for (size_t i = 0; i < end; ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

CodePageGuess::CodePageGuess(uint32_t in_force) {
  for (const uint32_t cp : kCodePageGuesses) {
    if (cp != in_force && CodePageAvailable(cp)) left_.push_back(cp);
  }
}

bool CodePageGuess::Feed(std::string_view piece) {
  if (ended_ || left_.empty()) return false;
  const size_t nul = piece.find('\0');
  if (nul != std::string_view::npos) {
    pending_.append(piece.substr(0, nul));
    ended_ = true;
    return false;
  }
  // Only the new piece is searched for a line break, so that a long line costs one pass.
  if (const size_t last = piece.find_last_of("\r\n"); last != std::string_view::npos) {
    cut_ = pending_.size() + last + 1;
  }
  pending_.append(piece);
  // No code page has a line break as a trail byte: a cut after one splits no character.
  if (pending_.size() >= kPiece && cut_ != 0) {
    Test(std::string_view(pending_).substr(0, cut_));
    pending_.erase(0, cut_);
    cut_ = 0;
  }
  return !left_.empty();
}

namespace {

// The bytes that decide whether a text decodes in the code pages guessed. A byte below 0x80 is
// a character of its own in each of them, or the trail byte of a double-byte character, and
// after it no character is pending; so one that follows such a byte decides nothing and is
// left out. A long ASCII line then costs no decoding at all.
std::string DecidingBytes(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool high = static_cast<unsigned char>(bytes[i]) >= 0x80;
    if (high || (i > 0 && static_cast<unsigned char>(bytes[i - 1]) >= 0x80)) out += bytes[i];
  }
  return out;
}

}  // namespace

uint32_t CodePageGuess::Finish() {
  // Nothing follows: the first code page in order that decodes the rest is the answer.
  const std::string rest = DecidingBytes(pending_);
  pending_.clear();
  for (const uint32_t cp : left_) {
    if (rest.empty() || DecodesIn(cp, rest)) return cp;
  }
  return 0;
}

void CodePageGuess::Test(std::string_view whole_lines) {
  const std::string deciding = DecidingBytes(whole_lines);
  if (deciding.empty()) return;
  std::erase_if(left_, [&deciding](uint32_t cp) { return !DecodesIn(cp, deciding); });
}

uint32_t GuessCodePage(InputFile& file, uint32_t in_force) {
  CodePageGuess guess(in_force);
  if (!file.ReadInPieces(kPiece, [&guess](std::string_view piece) { return guess.Feed(piece); })) {
    return 0;
  }
  return guess.Finish();
}

void CompleteUndecoded(Undecoded& u, InputFile& file) {
  if (u.bytes == 0) return;
  u.codePage = CodePageInForce();
  u.readsAs = GuessCodePage(file, u.codePage);
}

std::optional<TextEncoding> ReadEncoding(const std::u16string& path) {
  std::string head;
  const bool read =
      CurrentServices().ReadFileInPieces(path, kUtf8Mark.size(), [&head](std::string_view piece) {
        head.append(piece);
        return head.size() < kUtf8Mark.size();
      });
  if (!read) return std::nullopt;
  return EncodingOf(head);
}

std::optional<DecodedText> Load(const std::u16string& path) {
  std::optional<std::string> bytes = CurrentServices().ReadFile(path);
  if (!bytes) return std::nullopt;
  DecodedText decoded = DecodeText(*bytes);
  // Release the raw bytes before the caller walks the text: large files need the memory.
  bytes.reset();
  return decoded;
}

std::optional<std::vector<std::u16string>> LoadLines(const std::u16string& path, size_t max_bytes) {
  std::string bytes;
  bool too_large = false;
  const size_t piece = std::min(kPiece, max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1);
  const bool read = CurrentServices().ReadFileInPieces(path, piece, [&](std::string_view chunk) {
    too_large = chunk.size() > max_bytes - bytes.size();
    if (!too_large) bytes.append(chunk);
    return !too_large;
  });
  if (!read || too_large) return std::nullopt;
  return SplitLines(DecodeText(bytes).text);
}

std::string EncodeLines(const std::u16string* lines, size_t count, bool utf8) {
  Services& sys = CurrentServices();
  const bool as_utf8 = utf8 || sys.AnsiIsUtf8();
  std::string out;
  if (as_utf8) {
    // One allocation for the usual ASCII answer: a byte per unit and the line breaks.
    size_t units = kUtf8Mark.size();
    for (size_t i = 0; i < count; ++i) units += lines[i].size() + 2;
    out.reserve(units);
    out.append(kUtf8Mark);
    for (size_t i = 0; i < count; ++i) {
      const std::u16string& line = lines[i];
      const size_t n = line.size();
      const char16_t* src = line.data();
      // An ASCII line, the usual one, is narrowed in one pass after one test of all its units.
      char16_t any = 0;
      for (size_t j = 0; j < n; ++j) any |= src[j];
      if (any < 0x80) {
        const size_t at = out.size();
        out.resize(at + n + 2);
        char* w = out.data() + at;
        for (size_t j = 0; j < n; ++j) w[j] = static_cast<char>(src[j]);
        w[n] = '\r';
        w[n + 1] = '\n';
      } else {
        AppendUtf8(out, line);
        out.append("\r\n");
      }
    }
    return out;
  }
  // Encode in chunks so a large buffer never exists twice as UTF-16.
  constexpr size_t kChunk = size_t{1} << 20;
  std::u16string chunk;
  for (size_t i = 0; i < count; ++i) {
    chunk.append(lines[i]);
    chunk.append(u"\r\n");
    if (chunk.size() >= kChunk) {
      out.append(sys.AnsiEncode(chunk));
      chunk.clear();
    }
  }
  if (!chunk.empty()) out.append(sys.AnsiEncode(chunk));
  return out;
}

bool SaveLines(const std::u16string& path, const std::u16string* lines, size_t count, bool utf8) {
  const std::string bytes = EncodeLines(lines, count, utf8);
  return CurrentServices().WriteFile(path, bytes);
}

}  // namespace kt53::detail
