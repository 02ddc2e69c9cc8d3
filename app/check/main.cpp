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
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "exchange/Check.h"
#include "exchange/ToolSupport.h"

namespace {

constexpr const char* kUsage = "usage: kt53-check [--code-page N] ANSWER...\n";

constexpr const char* kHelp =
    "Reads each answer as the host will and prints FILE:LINE: reason for every line the\n"
    "host would not take as meant (FILE:LINE: warning: reason for what is legal but\n"
    "doubtful).\n"
    "\n"
    "Options:\n"
    "  --code-page N   a file without a byte-order mark is in Windows code page N (932,\n"
    "                  1252, 65001, ...); without it KT53_CODE_PAGE, else the system's own\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   every answer is clean or has warnings only\n"
    "  1   errors were found\n"
    "  2   wrong arguments, a file that cannot be read (missing, not a regular file,\n"
    "      unreadable), or the report could not be written\n"
    "  6   out of memory\n";

int Run(const std::vector<std::u16string>& args) {
  std::vector<std::u16string> files;
  kt53::cli::CommandLine cli({"kt53-check", kUsage, kHelp, 2, 2});
  cli.CodePage();
  cli.Operands(files);
  if (const std::optional<int> rc = cli.Parse(args)) return *rc;
  if (files.empty()) return cli.Wrong("no ANSWER given");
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
