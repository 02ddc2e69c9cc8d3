// kt53-view: writes one self-contained HTML page that shows an exchange file as the host
// would draw it, and a tool's answer beside or over it.
//
//   kt53-view FILE [--answer ANSWER] [--code-page N] -o PAGE.html
//
// Exit codes: 0 written; 2 wrong arguments; 3 no such file; 4 the file cannot be read;
// 5 the file has the UTF-8 mark but is not valid UTF-8; 6 out of memory; 7 the file is
// empty; 1 the page could not be written. The page is written whole or not at all.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/view/Page.h"
#include "exchange/Diff.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-view FILE [--answer ANSWER] [--code-page N] -o PAGE.html\n"
    "Writes one HTML page (no network, no other file) that shows FILE as the host draws it:\n"
    "y up, lengths in the file's units, angles in degrees. With --answer the tool's answer\n"
    "is shown beside it (or over it) at the same scale and origin.\n"
    "Exit 0 written, 2 wrong arguments, 3 no such file, 4 unreadable or not a regular file, 5 "
    "invalid UTF-8,\n"
    "6 out of memory, 7 empty file, 1 the page could not be written.\n"
    "  --code-page N   a file without a byte-order mark is in Windows code page N (932,\n"
    "                  1252, 65001, ...); without it KT53_CODE_PAGE, else the system's\n";

constexpr int kEmpty = 7;

// Reads file into jg; 0, or the exit code after a message on stderr.
int Read(TJGdata& jg, const std::u16string& file) {
  const kt53::OpenResult opened = jg.OpenTempFileEx(file);
  kt53::PrintCodePageHint("kt53-view", file, opened.undecoded);
  const std::string name = kt53::ToUtf8(file);
  if (!opened.ok()) {
    std::fprintf(stderr, "kt53-view: %s: %s\n", name.c_str(),
                 std::string(kt53::OpenStatusText(opened.status)).c_str());
    return kt53::ExitCodeOf(opened.status);
  }
  if (kt53::HoldsOnlyAMark(file)) {
    std::fprintf(stderr, "kt53-view: %s: the file is empty\n", name.c_str());
    return kEmpty;
  }
  return 0;
}

int Run(const std::vector<std::u16string>& given) {
  std::vector<std::u16string> args = given;
  if (std::string error; !kt53::TakeCodePage(args, error)) {
    std::fprintf(stderr, "kt53-view: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  std::u16string file, answer, page;
  bool has_answer = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    if (a == u"--help" || a == u"-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((a == u"--answer" || a == u"-o") && i + 1 < args.size()) {
      (a == u"-o" ? page : answer) = args[++i];
      has_answer = has_answer || a == u"--answer";
    } else if (a.size() > 1 && a[0] == u'-') {
      std::fprintf(stderr, "kt53-view: unknown option %s\n%s", kt53::ToUtf8(a).c_str(), kUsage);
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty() || page.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The page must never replace a file it shows.
  for (const std::u16string* input : {&file, &answer}) {
    std::error_code ec;
    if (!input->empty() && std::filesystem::equivalent(std::filesystem::path(*input),
                                                       std::filesystem::path(page), ec)) {
      std::fprintf(stderr, "kt53-view: -o names an input (%s): the page may not replace it\n",
                   kt53::ToUtf8(page).c_str());
      return 2;
    }
  }
  try {
    TJGdata host, tool;
    if (const int rc = Read(host, file)) return rc;
    if (has_answer) {
      kt53::TakeHostTables(tool, host);  // the answer as the host will hold it
      if (const int rc = Read(tool, answer)) return rc;
    }
    const std::string html = kt53::view::Page(
        kt53::view::Source{&host, file}, kt53::view::Source{has_answer ? &tool : nullptr, answer});
    if (!kt53::CurrentServices().WriteFile(page, html)) {
      std::fprintf(stderr, "kt53-view: %s: the page could not be written\n",
                   kt53::ToUtf8(page).c_str());
      return 1;
    }
  } catch (const std::bad_alloc&) {
    std::fputs("kt53-view: out of memory\n", stderr);
    return 6;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kt53-view: %s\n", e.what());
    return 4;
  }
  return 0;
}

}  // namespace

KT53_TOOL_MAIN
