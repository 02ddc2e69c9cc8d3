/*
 * Turns the arguments of kt53-run into an Options value and then tests the paths in it against the
 * file system. ParseOptions looks only at the arguments and KT53_CODE_PAGE, and gives either the
 * filled Options or the exit code to end with. CheckPaths takes such Options and gives 0, or an
 * exit code once it has printed the reason. It relies on SameFile to keep outputs off inputs, so
 * it has to run before the tool is started or an output is opened.
 */
#include "app/run/Options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/cli/CommandLine.h"
#include "app/run/Run.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"
#include "platform/Process.h"

namespace kt53::run {

namespace {

namespace fs = std::filesystem;
using kt53::detail::PathOf;

constexpr const char* kUsageText =
    "usage: kt53-run TOOL HOSTFILE [-o ANSWER] [--view PAGE.html] [--timeout S] [--strict]\n"
    "                [--stdin] [--code-page N] [--no-summary] [-- TOOL-ARGS...]\n";

// The exit codes stand here as plain text, so a change to a constant such as kCannotRun must be
// repeated here by hand.
constexpr const char* kHelpText =
    "Runs TOOL as the host does: beside a copy of HOSTFILE named JWC_TEMP.TXT in a scratch\n"
    "folder, another folder current, the null device as standard input. The answer is\n"
    "printed (or written to ANSWER), checked by kt53-check and, with --view, shown on a\n"
    "kt53-view page; a last line on standard error tells what it does to the host's\n"
    "entities (unchanged, added, removed). A Windows .exe runs under Wine on POSIX.\n"
    "Everything after -- goes to the tool as its arguments.\n"
    "\n"
    "Options:\n"
    "  -o ANSWER       write the answer to ANSWER instead of standard output\n"
    "  --view PAGE     write a before/after page (kt53-view)\n"
    "  --timeout S     end the tool after S seconds (default 60)\n"
    "  --strict        findings of kt53-check give exit 117\n"
    "  --stdin         the tool reads this standard input instead of the null device\n"
    "  --code-page N   the ANSI code page of mark-less files (else KT53_CODE_PAGE),\n"
    "                  passed on as KT53_CODE_PAGE; 932 runs Wine in ja_JP.UTF-8\n"
    "  --no-summary    no line on what the answer changes in the host's drawing\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  the tool's  the tool ended by itself and left an answer\n"
    "  116  out of memory\n"
    "  117  --strict: kt53-check found problems in the answer, or could not check it\n"
    "  118  the tool was stopped (it used the terminal) and was ended\n"
    "  119  the tool left JWC_TEMP.TXT as the host wrote it\n"
    "  120  wrong arguments\n"
    "  121  the tool could not be run\n"
    "  122  the tool crashed\n"
    "  123  the tool left no answer\n"
    "  124  the tool ran past the time limit and was ended\n"
    "  125  the answer was not written\n"
    "  128+N  signal N interrupted the run\n";

// Seconds as --timeout takes them: a finite decimal number above 0, and nothing else.
std::optional<double> Seconds(const std::u16string& text) {
  const std::string bytes = ToUtf8(text);
  double value = 0;
  // from_chars ignores the locale and stops at the first character it cannot use, so the test on
  // end is what refuses "5s": the value is 5, but end points at the "s". "1e3" passes as 1000.
  // "inf" parses without an error, which is why isfinite is asked too.
  const auto [end, ec] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  if (ec != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(value) ||
      !(value > 0)) {
    return std::nullopt;
  }
  return value;
}

// Whether a and b name one file (an output that is an input), existing or not.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // For two existing files the file system decides, so a symbolic or hard link to the same file
  // counts as the same.
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  // An output often does not exist yet, so the paths are compared instead: in /w, "x.html" and
  // "./x.html" both become /w/x.html.
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && ca == cb;
}

}  // namespace

std::variant<Options, int> ParseOptions(const std::vector<std::u16string>& args) {
  Options o;
  std::u16string timeout;
  std::vector<std::u16string> operands;
  kt53::cli::CommandLine cli({"kt53-run", kUsageText, kHelpText, kUsage, kNotWritten});
  // Each target is registered before Parse, which fills it; the code below reads them only after
  // that.
  cli.Value("-o", o.answer);
  cli.Value("--view", o.view);
  cli.Value("--timeout", timeout);
  cli.Flag("--strict", o.strict);
  cli.Flag("--stdin", o.inherit_stdin);
  bool no_summary = false;
  cli.Flag("--no-summary", no_summary);
  cli.CodePage(&o.code_page);
  cli.Operands(operands);
  cli.PassOn(o.tool_args);
  if (const std::optional<int> rc = cli.Parse(args)) return *rc;
  o.summary = !no_summary;
  // An empty text skips the check, and o.timeout keeps the value Options starts with.
  if (!timeout.empty()) {
    const std::optional<double> seconds = Seconds(timeout);
    if (!seconds) {
      return cli.Wrong("--timeout takes a number of seconds above 0, not '" +
                       kt53::ToUtf8(timeout) + "'");
    }
    o.timeout = *seconds;
  }
  // The code page, however spelt ("0932" is 932), as the tool and Wine are to see it.
  const std::u16string named = !o.code_page.empty()
                                   ? o.code_page
                                   : kt53::detail::Environment(u"KT53_CODE_PAGE").value_or(u"");
  // --code-page wins over the environment. 0 means that no usable number was named, while
  // o.code_page keeps the option's text as given.
  o.code_page_number = CodePageNumber(ToUtf8(named)).value_or(0);
  if (operands.size() > 2) return cli.Wrong("unexpected " + kt53::ToUtf8(operands[2]));
  // A single operand is taken as TOOL, so the message then asks for HOSTFILE.
  if (operands.size() < 2)
    return cli.Wrong(operands.empty() ? "no TOOL given" : "no HOSTFILE given");
  o.tool = operands[0];
  o.host = operands[1];
  return o;
}

int CheckPaths(const Options& o) {
  std::error_code ec;
  const fs::path tool = PathOf(o.tool);
  const fs::path host = PathOf(o.host);
  // Links are followed, so a link to a regular file passes; a folder, or a path that cannot be
  // examined, is refused like a missing one.
  if (!fs::is_regular_file(tool, ec)) {
    Say("no tool at " + Utf8(tool));
    return kCannotRun;
  }
  if (!fs::is_regular_file(host, ec)) {
    Say("no host file at " + Utf8(host));
    return kCannotRun;
  }
  // An output must never replace an input, nor the other output, before it is read.
  struct Clash {
    // These refer to strings inside o and copy nothing, so the table must not outlive the call.
    const std::u16string& out;
    const std::u16string& in;
    const char* what;
  } clashes[] = {{o.answer, o.host, "-o names the host file"},
                 {o.answer, o.tool, "-o names the tool"},
                 {o.view, o.host, "--view names the host file"},
                 {o.view, o.tool, "--view names the tool"},
                 {o.view, o.answer, "--view and -o name the same file"}};
  for (const Clash& c : clashes) {
    // An empty path is an option that was not given and clashes with nothing. "-o a.html --view
    // ./a.html" is caught even when neither exists.
    if (!c.out.empty() && !c.in.empty() && SameFile(PathOf(c.out), PathOf(c.in))) {
      Say(std::string(c.what) + " (" + kt53::ToUtf8(c.out) +
          "): an output may not replace an input");
      return kCannotRun;
    }
  }

  // The answer replaces a file by renaming over it: never a device, a FIFO or a folder.
  if (!o.answer.empty()) {
    // A path that does not exist yet passes, since exists is false for it.
    const fs::file_status st = fs::status(PathOf(o.answer), ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
      Say("the answer would not be written: " + kt53::ToUtf8(o.answer) +
          " is not a regular file, and kt53-run replaces only files");
      return kNotWritten;
    }
  }
  return 0;
}

}  // namespace kt53::run
