// What every tool for the host needs around the exchange object: its arguments and output as
// UTF-16 and UTF-8, the exchange file beside its executable, and the answer it leaves when
// the host's file cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "exchange/ToolkitTypes.h"

class TJGdata;

namespace kt53 {

struct EntityRef;

// The name of the exchange file that the host writes beside the tool.
inline constexpr std::u16string_view kExchangeFileName = u"JWC_TEMP.TXT";

// UTF-8 text as UTF-16; each byte that starts no valid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// The arguments after the program's name as UTF-16. POSIX hands them over as bytes: a byte
// of no valid UTF-8 sequence is kept (as U+DC80 + byte), so a file name opens the same file.
std::vector<std::u16string> Arguments(int argc, char** argv);
// The same for wmain's UTF-16 arguments (Windows).
std::vector<std::u16string> Arguments(int argc, wchar_t** argv);

// Whether this system's paths are Windows paths.
#ifdef _WIN32
inline constexpr bool kWindowsPaths = true;
#else
inline constexpr bool kWindowsPaths = false;
#endif

// The length of path's folder part: everything up to and including its last separator, 0
// when it has none. The separator is '/', and in a Windows path also '\\' and the drive
// colon ("C:tool.exe" lies in "C:").
size_t FolderLength(std::u16string_view path, bool windows_path = kWindowsPaths) noexcept;

// The folder of the running executable followed by JWC_TEMP.TXT; empty when the
// executable's path is unknown.
std::u16string ExchangeFilePath();

// Entry i of one of the drawing's tables (LGrpName, LayStat, ...), or nullptr where i lies
// outside it: a tool may have stored shorter tables than the host's.
template <class T, class Index>
const T* EntryAt(const std::vector<T>& table, Index i) noexcept {
  if constexpr (std::is_signed_v<Index>) {
    if (i < 0) return nullptr;
  }
  return static_cast<size_t>(i) < table.size() ? &table[static_cast<size_t>(i)] : nullptr;
}

// Takes a leading "--file PATH" off args and gives PATH, else ExchangeFilePath(): tools
// answer the host beside their executable and take another file for tests.
std::u16string TakeExchangeFile(std::vector<std::u16string>& args);

// A number on a tool's command line, read strictly by the exchange format's grammar of reals
// (TextToReal's: "1.5", "-2.5e3", "+.5", "5.", "4.9e-324"): the value, or nullopt with a
// one-line reason naming the text in error ("'abc' is not a number") for any other text, for
// one without a digit before its exponent ("", ".", "e5"), for one beyond the range of doubles
// ("1e999") and for one below it ("1e-400", not 0 yet read as 0), all of which TextToReal
// reads as 0 or infinity. A blank anywhere (" 1", "1 ") is refused: an argument is the number
// alone.
std::optional<double> RealArgument(std::u16string_view text, std::string& error);
// The same for an integer by TextToInt's grammar (decimal, or hexadecimal after "$", "x" or
// "0x"): nullopt with the reason for any other text (blanks too) and for one beyond 32 bits.
std::optional<int32_t> IntArgument(std::u16string_view text, std::string& error);

// The environment variable that gives every program the code page of files without a
// byte-order mark ("932"); a program's --code-page option wins over it.
inline constexpr const char* kCodePageVariable = "KT53_CODE_PAGE";

// Takes every "--code-page N" and "--code-page=N" off args (the last one counts) and installs
// that code page (SetAnsiCodePage); without the option, the one KT53_CODE_PAGE names. False,
// with a one-line message in error, for a value that names no available code page, or an
// option without its value; nothing is installed then.
bool TakeCodePage(std::vector<std::u16string>& args, std::string& error);

// A short English phrase for status, such as "no such file" or "invalid UTF-8".
std::string_view OpenStatusText(OpenStatus status) noexcept;

// Whether file holds no byte beyond, at most, a byte-order mark: a file the programs for tool
// authors call empty. Reads at most the first four bytes; a file that cannot be read counts
// as empty.
bool HoldsOnlyAMark(const std::u16string& file);

// The exit code the programs for tool authors give for a file that could not be opened: 0 read,
// 3 missing, 4 unreadable or not a regular file, 5 invalid UTF-8, 6 out of memory.
int ExitCodeOf(OpenStatus status) noexcept;

// What a file without a byte-order mark holds that the code page in force cannot decode, read
// as OpenTempFileEx reads it (without the entities); nothing for a file with a mark or one
// that cannot be read.
Undecoded UndecodedIn(const std::u16string& file) noexcept;

// The hint for a file whose bytes did not all decode, naming the option that reads it, e.g.
// "host.txt: 212 bytes are not UTF-8 (the first in line 3); they read as code page 932:
// --code-page 932". Empty when every byte decoded.
std::string CodePageHint(std::u16string_view file, const Undecoded& undecoded);
// Prints "PROGRAM: " and CodePageHint on standard error; nothing when every byte decoded.
void PrintCodePageHint(std::string_view program, std::u16string_view file,
                       const Undecoded& undecoded) noexcept;

// The word of an encoding: "ANSI", "UTF-8", "UTF-16LE", "UTF-16BE".
const char* EncodingName(TextEncoding encoding) noexcept;

// UTF-8 text with every control character but the tab written as `\xHH` (lower-case hex), so
// that a terminal shows it rather than acts on it.
std::string Printable(std::string_view utf8);

// Receives an entity's line as the tools show it, piece by piece: the text between its values,
// and each value as the line writes it.
class EntityLineSink {
 public:
  virtual void Text(std::string_view piece) = 0;
  virtual void Value(std::string_view value) = 0;

 protected:
  ~EntityLineSink() = default;
};

// Writes the entity's line ("index 0 kind "line" no 0 att {...} fields {...}", kt53-dump's
// text) straight from its record, fields in their shown order, reals as RealToText writes
// them, strings quoted and Printable; false, with nothing written, when ref names no live
// record. The text between the values is the same for every entity of a kind.
bool WriteEntityLine(const TJGdata& jg, const EntityRef& ref, EntityLineSink& sink);

// What an answer left out, in words for a tool's comment line, e.g. "not sent: 1 degenerate,
// 2 block placements (the host has no command for them)"; empty when nothing was left out.
std::u16string LeftOutText(const LeftOut& left);

// "tool: cannot read the host's file (reason)": the comment a tool answers with when
// OpenTempFileEx fails.
std::u16string OpenFailureMessage(std::u16string_view tool, OpenStatus status);

// Replaces whatever jg buffered by one comment line ("h#" message) and saves it as file in
// the encoding jg found (UTF-8 when the file had the UTF-8 mark): the answer of a tool that
// could not do its work, so that the host shows why. True when the answer was written;
// otherwise the file and the reason go to stderr.
bool SaveFailureAnswer(TJGdata& jg, const std::u16string& file, std::u16string_view message);

}  // namespace kt53

// Defines the entry point of the platform, which calls
// `int Run(const std::vector<std::u16string>& args)` with the arguments as UTF-16. Windows
// tools link with -municode, since the entry point is wmain there.
#ifdef _WIN32
#define KT53_TOOL_MAIN \
  int wmain(int argc, wchar_t** argv) { return Run(kt53::Arguments(argc, argv)); }
#else
#define KT53_TOOL_MAIN \
  int main(int argc, char** argv) { return Run(kt53::Arguments(argc, argv)); }
#endif
