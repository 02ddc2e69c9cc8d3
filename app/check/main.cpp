// kt53-check: reads a tool's answer as the host will and reports every line that the host
// would not take as meant, one "FILE:LINE: reason" line each ("FILE:LINE: warning: reason"
// for what is legal but doubtful).
//
//   kt53-check [--code-page N] ANSWER...
//
// Exit codes: 0 every answer is clean or has warnings only; 1 errors; 2 wrong arguments, or a
// file that cannot be read (missing, not a regular file, unreadable) or the output could not
// be written; 6 out of memory.
#include <cstdio>
#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/ToolSupport.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-check [--code-page N] ANSWER...\n"
    "Reads each answer as the host will and prints FILE:LINE: reason for every line the\n"
    "host would not take as meant (FILE:LINE: warning: reason for what is legal but\n"
    "doubtful). Exit 0 clean or warnings only, 1 with errors, 2 for a file that cannot be\n"
    "read, 6 out of memory.\n"
    "  --code-page N   a file without a byte-order mark is in Windows code page N (932,\n"
    "                  1252, 65001, ...); without it KT53_CODE_PAGE, else the system's\n";

int Run(const std::vector<std::u16string>& given) {
  std::vector<std::u16string> args = given;
  if (std::string error; !kt53::TakeCodePage(args, error)) {
    std::fprintf(stderr, "kt53-check: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  std::vector<std::u16string> files;
  for (const std::u16string& a : args) {
    if (a == u"--help" || a == u"-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a.size() > 1 && a[0] == u'-') {
      std::fprintf(stderr, "kt53-check: unknown option %s\n%s", kt53::ToUtf8(a).c_str(), kUsage);
      return 2;
    }
    files.push_back(a);
  }
  if (files.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int rc = 0;
  for (const std::u16string& file : files) {
    const std::string name = kt53::ToUtf8(file);
    const kt53::CheckedFile checked = kt53::CheckAnswerFile(file);
    if (checked.status == kt53::OpenStatus::OutOfMemory) {
      std::fprintf(stderr, "kt53-check: %s: out of memory\n", name.c_str());
      return 6;
    }
    if (checked.status != kt53::OpenStatus::Ok) {
      std::fprintf(stderr, "kt53-check: %s: %s\n", name.c_str(),
                   std::string(kt53::OpenStatusText(checked.status)).c_str());
      rc = 2;
      continue;
    }
    for (const kt53::Finding& f : checked.findings) {
      const bool warning = f.severity == kt53::Severity::Warning;
      std::printf("%s:%lld: %s%s\n", name.c_str(), static_cast<long long>(f.line),
                  warning ? "warning: " : "", f.reason.c_str());
      if (!warning && rc == 0) rc = 1;
    }
    if (checked.unlisted > 0) {
      std::printf("%s: and %lld more (%lld errors), not listed\n", name.c_str(),
                  static_cast<long long>(checked.unlisted),
                  static_cast<long long>(checked.unlistedErrors));
      if (checked.unlistedErrors > 0 && rc == 0) rc = 1;
    }
    kt53::PrintCodePageHint("kt53-check", file, checked.undecoded);
  }
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? rc : 2;
}

}  // namespace

KT53_TOOL_MAIN
