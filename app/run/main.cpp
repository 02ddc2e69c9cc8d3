// kt53-run: runs a tool the way the host does, without the host. The tool (with the DLLs
// beside a Windows tool) is copied into a folder of its own in a scratch folder, beside a
// copy of the host's file as JWC_TEMP.TXT, started with its full path, no arguments but
// TOOL-ARGS, another folder as its current folder and the null device as standard input,
// and waited for; its answer is streamed out (printed, or written with -o), checked by
// kt53-check and shown by kt53-view when those are found beside kt53-run or on the PATH. On
// POSIX a Windows tool (.exe) runs under Wine, quiet unless WINEDEBUG is set. Nothing the
// tool started outlives the run, and the scratch folder is removed in every case, an
// interrupt included. A last line on standard error tells what the answer does to the
// host's entities (--no-summary leaves it out).
//
//   kt53-run TOOL HOSTFILE [-o ANSWER] [--view PAGE.html] [--timeout S] [--strict]
//            [--stdin] [--code-page N] [--no-summary] [-- TOOL-ARGS...]
//
// --code-page N (else the variable KT53_CODE_PAGE) is exported as KT53_CODE_PAGE to the
// tool, the checker and the viewer; a Windows tool under Wine with 932 runs in the
// ja_JP.UTF-8 locale, so that its ANSI code page is 932. --stdin gives the tool kt53-run's
// standard input. --strict turns the checker's findings into exit 117.
//
// Exit codes: the tool's own status when it ended and left an answer; 116 out of memory;
// 117 with --strict, kt53-check found problems in the answer (or could not check it); 118
// the tool was stopped (it tried to use the terminal); 119 the tool left JWC_TEMP.TXT as the
// host wrote it (the answer, printed all the same, is the host's own file); 120 wrong
// arguments; 121 the tool could not be run (tool or host file missing, an output that is
// an input, no scratch folder, no Wine for a .exe, Wine or Windows could not start it);
// 122 the tool crashed; 123 the tool left no answer (no JWC_TEMP.TXT, or a link, a folder,
// a FIFO in its place); 124 the tool ran past the time limit (default 60 seconds) and was
// killed; 125 the answer was not written (to ANSWER, or to standard output); 128 + N when
// signal N interrupted the run.
#include <exception>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "app/run/Answer.h"
#include "app/run/Options.h"
#include "app/run/Report.h"
#include "app/run/Run.h"
#include "app/run/Scratch.h"
#include "app/run/ToolProcess.h"
#include "exchange/ToolSupport.h"
#include "platform/Process.h"

namespace {

using namespace kt53::run;

int RunChecked(const Options& o) {
  if (const int rc = CheckPaths(o)) return rc;
  kt53::PrintCodePageHint("kt53-run", o.host, kt53::UndecodedIn(o.host));
  const std::filesystem::path tool = kt53::detail::PathOf(o.tool);
  const bool windows_tool = HasExtension(tool, u".exe");
  ToolProcess process;
  if (const int rc = process.Prepare(o, windows_tool)) return rc;

  Scratch scratch;
  if (!scratch.ok()) {
    Say("cannot make a scratch folder in the temporary folder");
    return kCannotRun;
  }
  if (const int rc = scratch.Stage(tool, kt53::detail::PathOf(o.host), windows_tool)) return rc;
  if (kt53::detail::CaughtInterrupt() != 0) return Interrupted();

  int status = 0;
  if (const int rc = process.Run(o, scratch.tool_copy(), scratch.current(), status)) return rc;
  Answer answer;
  if (const int rc = TakeAnswer(o, scratch, windows_tool, status, answer)) return rc;
  bool problems = false;
  if (const int rc = Report(o, scratch, answer, problems)) return rc;
  if (answer.untouched) return kUntouched;
  if (o.strict && problems) return kFindings;
  return status;
}

int Run(const std::vector<std::u16string>& args) {
  kt53::detail::GuardStandardStreams();
  std::variant<Options, int> parsed = ParseOptions(args);
  if (const int* rc = std::get_if<int>(&parsed)) return *rc;
  const Options& o = std::get<Options>(parsed);
  // The code page was checked in parsing; the tool inherits KT53_CODE_PAGE unless the
  // option replaces it, by its number ("0932" as 932).
  if (!o.code_page.empty()) {
    kt53::detail::SetEnvironment(u"KT53_CODE_PAGE",
                                 kt53::FromUtf8(std::to_string(o.code_page_number)));
  }
  // Wine's first run in a prefix reports much that concerns no tool.
  if (!kt53::detail::Environment(u"WINEDEBUG")) {
    kt53::detail::SetEnvironment(u"WINEDEBUG", u"-all");
  }
  kt53::detail::CatchInterrupts();
  try {
    return RunChecked(o);
  } catch (const std::bad_alloc&) {
    Say("out of memory");
    return kOutOfMemory;
  } catch (const std::exception& e) {
    Say(std::string("cannot run the tool: ") + e.what());
    return kCannotRun;
  }
}

}  // namespace

KT53_TOOL_MAIN
