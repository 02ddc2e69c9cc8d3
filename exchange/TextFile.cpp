#include "exchange/TextFile.h"

#include <cstring>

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

namespace {

// Decodes UTF-8; an invalid sequence either stops the decoding (strict) or becomes one
// U+FFFD for its first byte, the rest going on (lenient).
bool DecodeUtf8Impl(std::string_view bytes, std::u16string& out, bool lenient) {
  out.clear();
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++p;
      continue;
    }
    int extra = -1;
    char32_t cp = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    }
    bool valid = extra > 0 && end - p > extra;
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned cc = p[k];
      valid = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, encoded surrogates and values past U+10FFFF are invalid.
    valid = valid && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!valid) {
      if (!lenient) {
        out.clear();
        return false;
      }
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    p += extra + 1;
  }
  return true;
}

}  // namespace

bool DecodeUtf8(std::string_view bytes, std::u16string& out) {
  return DecodeUtf8Impl(bytes, out, false);
}

std::u16string DecodeUtf8Lenient(std::string_view bytes) {
  std::u16string out;
  DecodeUtf8Impl(bytes, out, true);
  return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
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

// The strict rules of DecodeUtf8, without producing any text.
bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII, the bulk of a drawing file, are checked eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ULL) != 0) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra = -1;
    char32_t cp = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    }
    if (extra < 0 || end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned cc = p[k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

// Decodes UTF-8 already known to be valid into out (replacing its content).
void DecodeValidUtf8(std::string_view bytes, std::u16string& out) {
  out.resize(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  size_t n = 0;
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      out[n++] = static_cast<char16_t>(c);
      ++p;
      continue;
    }
    char32_t cp;
    int extra;
    if (c < 0xE0) {
      extra = 1, cp = c & 0x1F;
    } else if (c < 0xF0) {
      extra = 2, cp = c & 0x0F;
    } else {
      extra = 3, cp = c & 0x07;
    }
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (p[k] & 0x3Fu);
    p += extra + 1;
    if (cp >= 0x10000) {
      // Four bytes give two code units: never more units than bytes.
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
  }
  out.resize(n);
}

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

// The ANSI code page is decoded in pieces cut right after a line break, so the decoded text
// never exists whole. No code page in use has 0x0A, 0x0D or 0x00 as a trail byte, so a cut
// there never splits a character.
void ForEachAnsiFileLine(std::string_view bytes, LineFn fn, void* context) {
  constexpr size_t kChunk = size_t{1} << 20;
  platform::Services& sys = platform::Current();
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t cut = bytes.size();
    if (bytes.size() - pos > kChunk) {
      // The last LF, or lone CR, before the chunk's end; a CR LF is never cut in two.
      cut = 0;
      for (size_t i = pos + kChunk; i > pos; --i) {
        const char c = bytes[i - 1];
        if (c == '\n' || (c == '\r' && bytes[i] != '\n')) {
          cut = i;
          break;
        }
      }
      if (cut == 0) {
        const size_t next = bytes.find_first_of("\r\n", pos + kChunk);
        cut = next == std::string_view::npos ? bytes.size() : next + 1;
        if (cut < bytes.size() && bytes[cut - 1] == '\r' && bytes[cut] == '\n') ++cut;
      }
    }
    const std::u16string text = sys.AnsiDecode(bytes.substr(pos, cut - pos));
    ForEachLine(text, [fn, context](std::u16string_view line) { fn(context, line); });
    if (text.find(u'\0') != std::u16string::npos) return;
    pos = cut;
  }
}

}  // namespace

FileLines ForEachFileLine(std::string_view bytes, LineFn fn, void* context) {
  FileLines result;
  result.encoding = EncodingOf(bytes);
  switch (result.encoding) {
    case Encoding::kUtf8: {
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
            DecodeValidUtf8(bytes.substr(begin, end - begin), line);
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

std::optional<DecodedText> Load(const std::u16string& path) {
  std::optional<std::string> bytes = platform::Current().ReadFile(path);
  if (!bytes) return std::nullopt;
  DecodedText decoded = Decode(*bytes);
  // Release the raw bytes before the caller walks the text: large files need the memory.
  bytes.reset();
  return decoded;
}

std::optional<std::vector<std::u16string>> LoadLines(const std::u16string& path) {
  std::optional<DecodedText> decoded = Load(path);
  if (!decoded) return std::nullopt;
  return SplitLines(decoded->text);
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
