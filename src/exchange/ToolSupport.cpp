// The helpers of tools: text conversions on the codecs of util/Unicode.h, and the exchange
// file's place through the platform seam.
#include "exchange/ToolSupport.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "exchange/JwwGaibu.h"
#include "platform/Platform.h"
#include "util/Unicode.h"

namespace kt53 {

std::u16string FromUtf8(std::string_view text) { return detail::DecodeUtf8Lenient(text); }

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  detail::AppendUtf8(out, text);
  return out;
}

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

size_t FolderLength(std::u16string_view path, bool windows_path) noexcept {
  const std::u16string_view separators = windows_path ? u"/\\:" : u"/";
  const size_t last = path.find_last_of(separators);
  return last == std::u16string_view::npos ? 0 : last + 1;
}

std::u16string ExchangeFilePath() {
  const std::u16string exe = CurrentServices().ExecutablePath();
  const size_t folder = FolderLength(exe);
  if (folder == 0) return {};
  return exe.substr(0, folder) + std::u16string(kExchangeFileName);
}

std::u16string TakeExchangeFile(std::vector<std::u16string>& args) {
  if (args.size() >= 2 && args[0] == u"--file") {
    std::u16string file = std::move(args[1]);
    args.erase(args.begin(), args.begin() + 2);
    return file;
  }
  return ExchangeFilePath();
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
  return "unknown";
}

std::u16string OpenFailureMessage(std::u16string_view tool, OpenStatus status) {
  return std::u16string(tool) + u": cannot read the host's file (" +
         FromUtf8(OpenStatusText(status)) + u")";
}

namespace {

// Why an answer could not be saved as file, as far as the file system tells.
std::string_view SaveFailureReason(const std::u16string& file) {
  std::error_code ec;
  const std::filesystem::path path(file);
  if (std::filesystem::is_directory(path, ec)) return "a folder is in its place";
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
    return "its folder does not exist";
  }
  return "the file or its folder cannot be written";
}

}  // namespace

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
