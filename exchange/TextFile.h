// Text files as lines: byte-order marks, strict UTF-8, UTF-16 in both orders, the ANSI code
// page, and the line-break rules shared by the exchange file and the placement file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace textfile {

enum class Encoding { kAnsi, kUtf8, kUtf16LE, kUtf16BE };

struct DecodedText {
  Encoding encoding = Encoding::kAnsi;
  std::u16string text;  // empty when a UTF-8 file held an invalid sequence
  bool valid = true;    // false when a UTF-8 file held an invalid sequence
};

// Decides the encoding by the byte-order mark and decodes the rest.
DecodedText Decode(std::string_view bytes);
// Strict UTF-8 decoding; false (and out cleared) on any invalid sequence.
bool DecodeUtf8(std::string_view bytes, std::u16string& out);
// UTF-8 as the system's conversions read it: each invalid byte becomes U+FFFD.
std::u16string DecodeUtf8Lenient(std::string_view bytes);
// UTF-8 encoding; an unpaired surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);

// Calls fn(std::u16string_view line) for every line: CR LF, lone CR and lone LF end a line,
// a final break adds no empty line, a NUL ends the text.
template <typename Fn>
void ForEachLine(std::u16string_view text, Fn&& fn) {
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  size_t start = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    fn(text.substr(start, i - start));
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) fn(text.substr(start));
}

// The lines of text as strings.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// Loads a file: nullopt when it cannot be opened or read.
std::optional<DecodedText> Load(const std::u16string& path);
// Loads a file as lines: nullopt on a load failure.
std::optional<std::vector<std::u16string>> LoadLines(const std::u16string& path);

// The bytes of lines saved in UTF-8 (with mark) or in the ANSI code page (mark only when the
// ANSI code page is UTF-8); every line followed by CR LF.
std::string EncodeLines(const std::u16string* lines, size_t count, bool utf8);
// Saves lines atomically; false on a save failure.
bool SaveLines(const std::u16string& path, const std::u16string* lines, size_t count, bool utf8);

}  // namespace textfile
