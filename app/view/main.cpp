// kt53-view: writes one self-contained HTML page that shows an exchange file as the host
// would draw it, and a tool's answer beside or over it.
//
//   kt53-view FILE [--answer ANSWER] [--code-page N] -o PAGE.html
//
// Exit codes: 0 written; 2 wrong arguments; 3 no such file; 4 the file cannot be read;
// 5 the file has the UTF-8 mark but is not valid UTF-8; 6 out of memory; 7 the file is
// empty; 1 the page could not be written. The page is written whole or not at all.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/view/Page.h"
#include "exchange/Diff.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kUsage =
    "usage: kt53-view FILE [--answer ANSWER] [--code-page N] -o PAGE.html\n";

constexpr const char* kHelp =
    "Writes one HTML page (no network, no other file) that shows FILE as the host draws it:\n"
    "y up, lengths in the file's units, angles in degrees. With --answer the tool's answer\n"
    "is shown beside it (or over it) at the same scale and origin. The page is written whole\n"
    "or not at all.\n"
    "\n"
    "Options:\n"
    "  -o PAGE.html    the page to write (needed)\n"
    "  --answer ANSWER a tool's answer to FILE, shown beside it\n"
    "  --code-page N   a file without a byte-order mark is in Windows code page N (932,\n"
    "                  1252, 65001, ...); without it KT53_CODE_PAGE, else the system's own\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   written\n"
    "  1   the page could not be written\n"
    "  2   wrong arguments\n"
    "  3   no such file\n"
    "  4   unreadable, or not a regular file\n"
    "  5   invalid UTF-8\n"
    "  6   out of memory\n"
    "  7   the file is empty\n";

constexpr int kEmpty = 7;

// Reads file into jg, and its comment lines into comments when given, in one reading; 0, or
// the exit code after a message on stderr.
int Read(TJGdata& jg, const std::u16string& file, kt53::view::CommentLines* comments = nullptr) {
  const kt53::OpenResult opened =
      comments == nullptr
          ? jg.OpenTempFileEx(file)
          : kt53::OpenTempFileEx(
                jg, file, [&](int64_t line, std::u16string_view t) { comments->Add(line, t); });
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

int Run(const std::vector<std::u16string>& args) {
  std::u16string page;
  std::optional<std::u16string> given_answer;
  std::vector<std::u16string> files;
  kt53::cli::CommandLine cli({"kt53-view", kUsage, kHelp, 2, 1});
  cli.Value("--answer", given_answer);
  cli.Value("-o", page);
  cli.CodePage();
  cli.Operands(files);
  if (const std::optional<int> rc = cli.Parse(args)) return *rc;
  if (files.size() > 1) return cli.Wrong("unexpected " + kt53::ToUtf8(files[1]));
  if (files.empty()) return cli.Wrong("no FILE given");
  if (page.empty()) return cli.Wrong("no page given: -o PAGE.html");
  const std::u16string& file = files[0];
  const bool has_answer = given_answer.has_value();
  const std::u16string answer = given_answer.value_or(u"");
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
    kt53::view::CommentLines comments;
    if (const int rc = Read(host, file)) return rc;
    if (has_answer) {
      kt53::TakeHostTables(tool, host);  // the answer as the host will hold it
      if (const int rc = Read(tool, answer, &comments)) return rc;
    }
    const std::string html =
        kt53::view::Page(kt53::view::Source{&host, file},
                         kt53::view::Source{has_answer ? &tool : nullptr, answer, &comments});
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
