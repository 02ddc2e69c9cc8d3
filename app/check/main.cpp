// kt53-check: reads a tool's answer as the host will and reports every line that the host
// would not take as meant, one "FILE:LINE: reason" line each.
//
//   kt53-check [--code-page N] ANSWER...
//
// Exit codes: 0 every answer is clean; 1 findings; 2 wrong arguments, or a file that cannot
// be read (missing, unreadable).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/check/Check.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-check [--code-page N] ANSWER...\n"
    "Reads each answer as the host will and prints FILE:LINE: reason for every line the\n"
    "host would not take as meant. Exit 0 clean, 1 with findings, 2 for a file that\n"
    "cannot be read.\n"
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
    kt53::Services& sys = kt53::CurrentServices();
    const std::optional<std::string> bytes = sys.ReadFile(file);
    if (!bytes) {
      std::fprintf(stderr, "kt53-check: %s: %s\n", name.c_str(),
                   sys.FileExists(file) ? "cannot be read" : "no such file");
      rc = 2;
      continue;
    }
    const std::vector<kt53::check::Finding> findings = kt53::check::CheckAnswer(*bytes);
    for (const kt53::check::Finding& f : findings) {
      std::printf("%s:%lld: %s\n", name.c_str(), static_cast<long long>(f.line), f.reason.c_str());
    }
    if (!findings.empty() && rc == 0) rc = 1;
  }
  return std::fflush(stdout) == 0 ? rc : 2;
}

}  // namespace

KT53_TOOL_MAIN
