// The helpers of tools: text conversions on the codecs of util/Unicode.h, and the exchange
// file's place through the platform seam.
#include "exchange/ToolSupport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "exchange/JwwGaibu.h"
#include "exchange/RecordFields.h"
#include "exchange/TextFile.h"
#include "exchange/Toolkit.h"
#include "platform/Platform.h"
#include "util/MyFunc.h"
#include "util/NumberText.h"
#include "util/RealText.h"
#include "util/Unicode.h"

namespace kt53 {

std::u16string FromUtf8(std::string_view text) { return detail::DecodeUtf8Lenient(text); }

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  detail::AppendUtf8(out, text);
  return out;
}

// Starts at 1, as argv[0] names the program, so the first real argument lands in args[0], where
// TakeExchangeFile looks for --file.
std::vector<std::u16string> Arguments(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(detail::DecodeUtf8Escaped(argv[i]));
  return args;
}

std::vector<std::u16string> Arguments(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    // wchar_t holds UTF-16 on Windows, where this form is used.
    std::u16string a;
    for (const wchar_t* p = argv[i]; *p != 0; ++p) a.push_back(static_cast<char16_t>(*p));
    args.push_back(std::move(a));
  }
  return args;
}

// The length includes the separator itself, so a file name can be appended straight to that
// prefix. As a Windows path, C:\a\b.exe gives 5 and C:b.exe gives 2, since the drive's colon ends
// a folder too; a bare b.exe gives 0.
size_t FolderLength(std::u16string_view path, bool windows_path) noexcept {
  const std::u16string_view separators = windows_path ? u"/\\:" : u"/";
  const size_t last = path.find_last_of(separators);
  return last == std::u16string_view::npos ? 0 : last + 1;
}

std::u16string ExchangeFilePath() {
  const std::u16string exe = CurrentServices().ExecutablePath();
  const size_t folder = FolderLength(exe);
  // Without a folder the result is empty rather than the bare file name, which would be looked up
  // in the current directory.
  if (folder == 0) return {};
  return exe.substr(0, folder) + std::u16string(kExchangeFileName);
}

// --file counts only as the very first argument and only with a value after it; both are then
// removed. In any other place it stays in args, and the path beside the executable is used.
std::u16string TakeExchangeFile(std::vector<std::u16string>& args) {
  if (args.size() >= 2 && args[0] == u"--file") {
    // Moved out before the erase, which shifts the later arguments down over this one.
    std::u16string file = std::move(args[1]);
    args.erase(args.begin(), args.begin() + 2);
    return file;
  }
  return ExchangeFilePath();
}

namespace {

// The grammar skips blanks before a number, never after one; an argument is the number alone,
// as the shell splits arguments at blanks anyway, so a blank anywhere is refused.
bool HoldsABlank(std::u16string_view text) {
  return text.find_first_of(u" \t") != std::u16string_view::npos;
}

// The reason an argument is no number of the grammar, naming it as the user wrote it.
std::string NotANumber(std::u16string_view text, std::string_view what) {
  // what brings its own article, so "1,5" gives: '1,5' is not a number (the decimal point is '.').
  if (text.empty()) return std::string("an empty argument is not ") + std::string(what);
  std::string reason = "'" + Printable(ToUtf8(text)) + "' is not " + std::string(what);
  if (HoldsABlank(text)) {
    reason += " (it holds a blank)";
  } else if (text.find(u',') != std::u16string_view::npos) {
    reason += " (the decimal point is '.')";
  }
  return reason;
}

}  // namespace

// The tests run from form to range to underflow, so each refusal names its own cause. error is
// written only when the result is nullopt.
std::optional<double> RealArgument(std::u16string_view text, std::string& error) {
  double value = 0.0;
  const detail::NumberText read = detail::ReadRealText(text, value);
  // The grammar takes a mantissa without digits ("." or "e5") as 0: no one means that.
  const size_t exponent = text.find_first_of(u"eE");
  // Digits are sought before the exponent only: "e5" has a 5, yet its mantissa is empty and it is
  // refused. Without an exponent the position is npos and substr takes the whole text.
  const std::u16string_view mantissa = text.substr(0, exponent);
  const bool has_digit = mantissa.find_first_of(u"0123456789") != std::u16string_view::npos;
  if (read == detail::NumberText::kNotANumber || !has_digit || HoldsABlank(text)) {
    error = NotANumber(text, "a number");
    return std::nullopt;
  }
  if (read == detail::NumberText::kOutOfRange || !std::isfinite(value)) {
    error = "'" + Printable(ToUtf8(text)) + "' is beyond the range of numbers";
    return std::nullopt;
  }
  // A mantissa with a digit other than 0 read as 0 lies below the smallest double (4.9e-324):
  // refused as a number too large is, not turned into a 0 the user did not write.
  if (value == 0.0 && mantissa.find_first_of(u"123456789") != std::u16string_view::npos) {
    error = "'" + Printable(ToUtf8(text)) + "' is too small a number: it reads as 0";
    return std::nullopt;
  }
  // A 0 that gets here was written as one: "0.00" and "0e5" have no digit from 1 to 9 in the
  // mantissa, while "1e-400" has been refused.
  return value;
}

std::optional<int32_t> IntArgument(std::u16string_view text, std::string& error) {
  int32_t value = 0;
  const detail::NumberText read = detail::ReadIntText(text, value);
  // The blank needs its own test because the reader skips leading ones: " 5" would otherwise pass
  // as 5.
  if (read == detail::NumberText::kNotANumber || HoldsABlank(text)) {
    error = NotANumber(text, "an integer");
    return std::nullopt;
  }
  if (read == detail::NumberText::kOutOfRange) {
    error = "'" + Printable(ToUtf8(text)) + "' is beyond 32 bits";
    return std::nullopt;
  }
  return value;
}

namespace {

// The code page a value names when it is available here; an error message otherwise.
std::optional<uint32_t> AvailableCodePage(std::string_view value, std::string_view source,
                                          std::string& error) {
  const std::optional<uint32_t> number = CodePageNumber(value);
  // 0 stands for the system's own code page and is accepted without asking whether it is
  // available.
  if (number && (*number == 0 || CodePageAvailable(*number))) return number;
  error = std::string(source) + std::string(value) +
          " names no code page this system converts (874, 932, 936, 949, 950, 1250 to "
          "1258, 65001; 0 the system's)";
  return std::nullopt;
}

}  // namespace

// Removes every --code-page from args, in both spellings, and the last one wins. The option beats
// the environment variable, and only the winning value is checked. With neither given, the code
// page in force stays. Called before TakeExchangeFile, it lets "--code-page 932 --file x" work,
// since --file must then be in args[0].
bool TakeCodePage(std::vector<std::u16string>& args, std::string& error) {
  constexpr std::u16string_view kOption = u"--code-page";
  std::optional<std::u16string> value;
  // The loop header has no step: an erase brings the next argument to position i, and stepping as
  // well would skip it.
  for (size_t i = 0; i < args.size();) {
    const std::u16string& a = args[i];
    if (a == kOption) {
      if (i + 1 == args.size()) {
        error = "--code-page needs a code page number";
        return false;
      }
      value = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                 args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else if (a.size() > kOption.size() && a.starts_with(kOption) && a[kOption.size()] == u'=') {
      // Copied before the erase, as a refers to the element being removed. "--code-page=" gives an
      // empty value that still counts as given, so it is checked and the environment is not
      // consulted.
      value = a.substr(kOption.size() + 1);
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  std::optional<uint32_t> code_page;
  if (value) {
    code_page = AvailableCodePage(ToUtf8(*value), "--code-page ", error);
  } else if (const char* env = std::getenv(kCodePageVariable); env != nullptr && *env != 0) {
    code_page = AvailableCodePage(env, std::string(kCodePageVariable) + "=", error);
  } else {
    return true;
  }
  // A refused value stops here with error already filled, and SetAnsiCodePage is not called.
  return code_page && SetAnsiCodePage(*code_page);
}

std::string_view OpenStatusText(OpenStatus status) noexcept {
  switch (status) {
    case OpenStatus::Ok:
      return "read";
    case OpenStatus::Missing:
      return "no such file";
    case OpenStatus::Unreadable:
      return "cannot be read";
    case OpenStatus::InvalidUtf8:
      return "invalid UTF-8";
    case OpenStatus::OutOfMemory:
      return "out of memory";
    case OpenStatus::NotRegular:
      return "not a regular file";
  }
  // Reached only by a value outside the enumeration; the switch has no default label, so a
  // compiler can warn when a new status lacks its case.
  return "unknown";
}

// The longest mark is 3 bytes, so a fourth byte is enough to show that something follows. EF BB BF
// alone gives 3 == 3 and true; with one more byte the head is 4 long and can match no mark.
bool HoldsOnlyAMark(const std::u16string& file) {
  std::string head;
  CurrentServices().ReadFileInPieces(file, 4, [&](std::string_view piece) {
    head.append(piece);
    return head.size() < 4;
  });
  return head.size() == detail::MarkLength(detail::EncodingOf(head));
}

// NotRegular shares 4 with Unreadable, and so does a value outside the enumeration; the other
// failures each have their own code, which scripts can test.
int ExitCodeOf(OpenStatus status) noexcept {
  switch (status) {
    case OpenStatus::Ok:
      return 0;
    case OpenStatus::Missing:
      return 3;
    case OpenStatus::Unreadable:
    case OpenStatus::NotRegular:
      return 4;
    case OpenStatus::InvalidUtf8:
      return 5;
    case OpenStatus::OutOfMemory:
      return 6;
  }
  return 4;
}

// Every failure, exceptions included, ends in an empty result: the count only serves a hint, so it
// must not stop the tool.
Undecoded UndecodedIn(const std::u16string& file) noexcept {
  try {
    // A file with a mark is decoded by its mark alone: nothing to read past it.
    if (detail::ReadEncoding(file) != TextEncoding::Ansi) return {};
    // One open file serves the scan, the second pass and the code page guess. The encoding is
    // tested again after the scan because the path may lead to another file than it did for
    // ReadEncoding.
    const OpenedFile opened = CurrentServices().OpenForReading(file);
    if (!opened.file) return {};
    detail::FileScan scan;
    if (!detail::ScanFile(*opened.file, scan, false) || scan.info.encoding != TextEncoding::Ansi) {
      return {};
    }
    Undecoded u;
    // The lines themselves are dropped; this pass runs for the bytes and firstLine it counts in u,
    // which CompleteUndecoded needs before it can do its part.
    if (!detail::ForEachLineAfterScan(
            *opened.file, scan, [](std::u16string_view) {}, &u))
      return {};
    detail::CompleteUndecoded(u, *opened.file);
    return u;
  } catch (...) {
    return {};
  }
}

namespace {

std::string CodePageWords(uint32_t code_page) {
  if (code_page == 65001) return "UTF-8";
  return code_page == 0 ? "the system's code page" : "code page " + std::to_string(code_page);
}

}  // namespace

std::string CodePageHint(std::u16string_view file, const Undecoded& u) {
  if (u.bytes == 0) return {};
  const bool one = u.bytes == 1;
  std::string out = Printable(ToUtf8(file)) + ": " + std::to_string(u.bytes) +
                    (one ? " byte is not " : " bytes are not ");
  if (u.codePage != 65001) out += "valid in ";
  out += CodePageWords(u.codePage);
  if (u.firstLine > 0) {
    out += one ? " (in line " : " (the first in line ";
    out += std::to_string(u.firstLine) + ")";
  }
  if (u.readsAs != 0) {
    out += one ? "; it reads as " : "; they read as ";
    out += CodePageWords(u.readsAs) + ": --code-page " + std::to_string(u.readsAs);
  } else {
    out += "; no code page offered reads the file whole: --code-page N names the one it is in";
  }
  return out;
}

void PrintCodePageHint(std::string_view program, std::u16string_view file,
                       const Undecoded& undecoded) noexcept {
  try {
    // Building the text allocates and may throw, which must not leave a noexcept function.
    const std::string hint = CodePageHint(file, undecoded);
    if (!hint.empty())
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                   hint.c_str());
  } catch (...) {
    // No memory left for a hint: the program's own messages matter more.
  }
}

const char* EncodingName(TextEncoding encoding) noexcept {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::Utf16LE:
      return "UTF-16LE";
    case TextEncoding::Utf16BE:
      return "UTF-16BE";
    case TextEncoding::Ansi:
      break;
  }
  return "ANSI";
}

// Control bytes except tab become \x and two hex digits, so ESC shows as \x1b and a line break
// cannot split a message. Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 whole. A
// backslash is not escaped, so the result is for reading, not for converting back.
std::string Printable(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(utf8.size());
  for (const char ch : utf8) {
    // char may be signed; without the cast, bytes from 0x80 up would be negative and count as
    // below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {

// The values of a record's line, written as the dump's text writes them.
class LineWalk {
 public:
  explicit LineWalk(EntityLineSink& sink) : sink_(sink) {}

  template <class R>
  void Record(const R& rec, bool withAtt) {
    // Each nesting level has its own flag, so a nested record starts right after its brace without
    // a blank.
    bool first = true;
    ForEachShownField(rec, [&](std::string_view name, const auto& v) {
      using T = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<T, TJwwEntAttr>) {
        // Leaves the lambda for this field only, and before first changes, so a skipped attribute
        // leaves no stray blank.
        if (!withAtt) return;
      }
      if (!first) sink_.Text(" ");
      first = false;
      sink_.Text(name);
      sink_.Text(" ");
      if constexpr (kDescribed<T>) {
        sink_.Text("{");
        // A nested record writes its attributes in place, since the caller's separate att group
        // covers only the outermost record.
        Record(v, true);
        sink_.Text("}");
      } else {
        Value(v);
      }
    });
  }

  void Value(int32_t v) {
    // The longest value, -2147483648, takes 11 characters. The view handed on points into buf_,
    // which the next number overwrites, so a sink must use or copy it during the call.
    const auto [end, ec] = std::to_chars(buf_.data(), buf_.data() + buf_.size(), v);
    sink_.Value(std::string_view(buf_.data(), static_cast<size_t>(end - buf_.data())));
  }
  void Value(double v) {
    std::array<char16_t, detail::kMaxRealLength> text{};
    const auto n = static_cast<size_t>(detail::WriteReal(v, text.data()));
    for (size_t k = 0; k < n; ++k) buf_[k] = static_cast<char>(text[k]);  // ASCII only
    sink_.Value(std::string_view(buf_.data(), n));
  }
  void Value(const std::u16string& v) { sink_.Value('"' + Printable(ToUtf8(v)) + '"'); }

 private:
  EntityLineSink& sink_;
  std::array<char, detail::kMaxRealLength> buf_{};
};

}  // namespace

bool WriteEntityLine(const TJGdata& jg, const EntityRef& ref, EntityLineSink& sink) {
  bool found = false;
  // Turns the kind known at run time into a constant k, so that At and Record work on the record's
  // real type.
  VisitKind(Code(ref.kind), [&](auto k) {
    const auto* rec = At<k.value>(jg, ref.no);
    // Tested before the first write: when there is no such record the sink gets nothing and the
    // result is false.
    if (rec == nullptr) return;
    found = true;
    LineWalk walk(sink);
    sink.Text("index ");
    walk.Value(ref.index);
    sink.Text(" kind \"");
    sink.Text(KindName(Code(ref.kind)));  // a word of the kind table: nothing to escape
    sink.Text("\" no ");
    walk.Value(ref.no);
    sink.Text(" att {");
    walk.Record(rec->att, true);
    sink.Text("} fields {");
    walk.Record(*rec, false);
    sink.Text("}");
  });
  return found;
}

// Empty when nothing was left out. Two degenerate records and one block give: not sent: 2
// degenerate, 1 block placement (the host has no command for it).
std::u16string LeftOutText(const LeftOut& left) {
  if (left.escaped) return u"stopped by Escape: nothing sent";
  std::u16string text;
  const auto count = [&text](size_t n, std::u16string_view one, std::u16string_view many) {
    if (n == 0) return;
    text += text.empty() ? u"not sent: " : u", ";
    // Capped before the cast, as a count above INT32_MAX would not fit the 32-bit number.
    text += IntToText(static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)));
    text += n == 1 ? one : many;
  };
  count(left.degenerate.size(), u" degenerate", u" degenerate");
  count(left.notFinite.size(), u" out of the range of numbers", u" out of the range of numbers");
  count(left.blocks.size(), u" block placement (the host has no command for it)",
        u" block placements (the host has no command for them)");
  return text;
}

std::u16string OpenFailureMessage(std::u16string_view tool, OpenStatus status) {
  return std::u16string(tool) + u": cannot read the host's file (" +
         FromUtf8(OpenStatusText(status)) + u")";
}

namespace {

// Why an answer could not be saved as file, as far as the file system tells.
std::string_view SaveFailureReason(const std::u16string& file) {
  // The overloads taking ec report errors through it instead of throwing; a failed query answers
  // false and leads on to a later reason.
  std::error_code ec;
  const std::filesystem::path path(file);
  if (std::filesystem::is_directory(path, ec)) return "a folder is in its place";
  const std::filesystem::path parent = path.parent_path();
  // A bare file name has an empty parent and lies in the current directory, so it must not be
  // reported as a missing folder.
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
    return "its folder does not exist";
  }
  return "the file or its folder cannot be written";
}

}  // namespace

// The message must be recorded before SaveTempFile writes the answer. True means that the failure
// answer was saved, not that the tool did its work.
bool SaveFailureAnswer(TJGdata& jg, const std::u16string& file, std::u16string_view message) {
  jg.StopJwwGaibu();
  jg.S_Init();
  jg.S_Comment(std::u16string(message));
  if (jg.SaveTempFile(file)) return true;
  // The host will find no answer; the one who runs the tool by hand learns why here.
  const std::string text = "cannot write the failure answer " + ToUtf8(file) + ": " +
                           std::string(SaveFailureReason(file)) + "\n";
  std::fputs(text.c_str(), stderr);
  return false;
}

}  // namespace kt53
