#include "exchange/TextFile.h"

#include <algorithm>

#include "platform/Platform.h"

namespace textfile {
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

Encoding EncodingOf(std::string_view bytes) {
  if (StartsWith(bytes, kUtf8Mark)) return Encoding::kUtf8;
  if (StartsWith(bytes, "\xFF\xFE")) return Encoding::kUtf16LE;
  if (StartsWith(bytes, "\xFE\xFF")) return Encoding::kUtf16BE;
  return Encoding::kAnsi;
}

DecodedText Decode(std::string_view bytes) {
  DecodedText result;
  if (StartsWith(bytes, kUtf8Mark)) {
    result.encoding = Encoding::kUtf8;
    result.valid = DecodeUtf8(bytes.substr(3), result.text);
  } else if (StartsWith(bytes, "\xFF\xFE")) {
    result.encoding = Encoding::kUtf16LE;
    DecodeUtf16(bytes.substr(2), true, result.text);
  } else if (StartsWith(bytes, "\xFE\xFF")) {
    result.encoding = Encoding::kUtf16BE;
    DecodeUtf16(bytes.substr(2), false, result.text);
  } else {
    result.encoding = Encoding::kAnsi;
    result.text = platform::Current().AnsiDecode(bytes);
  }
  return result;
}

namespace {

void ForEachUtf16FileLine(std::string_view bytes, bool little_endian, LineFn fn, void* context) {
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
        fn(context, line);
      });
}

// Pieces of about this size are decoded at a time, so the decoded text never exists whole.
constexpr size_t kPiece = size_t{1} << 20;

// Lines of the ANSI code page, fed in pieces of bytes. Pending bytes are decoded once they
// reach kPiece, cut right after their last line break; a line longer than that is kept until
// it ends. No code page in use has 0x0A, 0x0D or 0x00 as a trail byte, so a cut there never
// splits a character, and the first 0x00 byte is the first NUL of the text: nothing after it
// is read.
class AnsiLines {
 public:
  AnsiLines(LineFn fn, void* context) : fn_(fn), context_(context) {}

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
    if (pending_.size() >= kPiece) DecodeUpTo(CompleteLines());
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
  // its LF may come with the next piece.
  size_t CompleteLines() const {
    if (pending_.back() == '\n') return pending_.size();
    const size_t last = pending_.find_last_of("\r\n", pending_.size() - 2);
    return last == std::string::npos ? 0 : last + 1;
  }

  void DecodeUpTo(size_t cut) {
    if (cut == 0) return;
    const std::u16string text =
        platform::Current().AnsiDecode(std::string_view(pending_).substr(0, cut));
    pending_.erase(0, cut);
    ForEachLine(text, [this](std::u16string_view line) { fn_(context_, line); });
  }

  LineFn fn_;
  void* context_;
  std::string pending_;
  bool ended_ = false;
};

void ForEachAnsiFileLine(std::string_view bytes, LineFn fn, void* context) {
  AnsiLines lines(fn, context);
  while (!bytes.empty() && lines.Feed(bytes.substr(0, kPiece))) {
    bytes.remove_prefix(std::min(kPiece, bytes.size()));
  }
  lines.Finish();
}

}  // namespace

FileLines ForEachFileLine(std::string_view bytes, LineFn fn, void* context) {
  FileLines result;
  result.encoding = EncodingOf(bytes);
  switch (result.encoding) {
    case Encoding::kUtf8: {
      bytes.remove_prefix(kUtf8Mark.size());
      result.valid = unicode::IsValidUtf8(bytes);
      if (!result.valid) break;
      std::u16string line;
      // 0x0D, 0x0A and 0x00 never occur inside a multi-byte sequence: the bytes split as the
      // text does.
      ForEachLineRange(
          bytes.size(),
          [bytes](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); },
          [&](size_t begin, size_t end) {
            unicode::DecodeUtf8(bytes.substr(begin, end - begin), line);
            fn(context, line);
          });
      break;
    }
    case Encoding::kUtf16LE:
      ForEachUtf16FileLine(bytes.substr(2), true, fn, context);
      break;
    case Encoding::kUtf16BE:
      ForEachUtf16FileLine(bytes.substr(2), false, fn, context);
      break;
    case Encoding::kAnsi:
      ForEachAnsiFileLine(bytes, fn, context);
      break;
  }
  return result;
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  ForEachLine(text, [&lines](std::u16string_view line) { lines.emplace_back(line); });
  return lines;
}

bool ForEachLineOfFile(const std::u16string& path, FileLines& info, LineFn fn, void* context) {
  info = FileLines{};
  platform::Services& sys = platform::Current();
  AnsiLines ansi(fn, context);
  std::string head;  // the first bytes, until the mark (or its absence) shows
  bool decided = false;
  const bool read = sys.ReadFileInPieces(path, kPiece, [&](std::string_view piece) {
    if (decided) return ansi.Feed(piece);
    head.append(piece);
    if (head.size() < kUtf8Mark.size()) return true;
    decided = true;
    info.encoding = EncodingOf(head);
    return info.encoding == Encoding::kAnsi && ansi.Feed(head);
  });
  if (!read) return false;
  if (!decided) {
    info.encoding = EncodingOf(head);
    if (info.encoding == Encoding::kAnsi) ansi.Feed(head);
  }
  if (info.encoding == Encoding::kAnsi) {
    ansi.Finish();
    return true;
  }
  std::optional<std::string> bytes = sys.ReadFile(path);
  if (!bytes) return false;
  info.encoding = EncodingOf(*bytes);
  info = ForEachFileLine(*bytes, fn, context);
  return true;
}

std::optional<DecodedText> Load(const std::u16string& path) {
  std::optional<std::string> bytes = platform::Current().ReadFile(path);
  if (!bytes) return std::nullopt;
  DecodedText decoded = Decode(*bytes);
  // Release the raw bytes before the caller walks the text: large files need the memory.
  bytes.reset();
  return decoded;
}

std::optional<std::vector<std::u16string>> LoadLines(const std::u16string& path, size_t max_bytes) {
  std::string bytes;
  bool too_large = false;
  const size_t piece = std::min(kPiece, max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1);
  const bool read = platform::Current().ReadFileInPieces(path, piece, [&](std::string_view chunk) {
    too_large = chunk.size() > max_bytes - bytes.size();
    if (!too_large) bytes.append(chunk);
    return !too_large;
  });
  if (!read || too_large) return std::nullopt;
  return SplitLines(Decode(bytes).text);
}

std::string EncodeLines(const std::u16string* lines, size_t count, bool utf8) {
  platform::Services& sys = platform::Current();
  const bool as_utf8 = utf8 || sys.AnsiIsUtf8();
  std::string out;
  if (as_utf8) {
    out.append(kUtf8Mark);
    for (size_t i = 0; i < count; ++i) {
      AppendUtf8(out, lines[i]);
      out.append("\r\n");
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
  return platform::Current().WriteFile(path, bytes);
}

}  // namespace textfile
