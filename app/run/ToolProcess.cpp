/*
 * Starts the tool, directly or through Wine, and turns the way it ended into an exit code. Prepare
 * has to come before Run: it fills program_ and options_, which Run reads, adding only the current
 * folder. A nonzero return ends the run with that code, while the tool's own status travels
 * separately through a reference parameter.
 */
#include "app/run/ToolProcess.h"

#include <cstdio>
#include <system_error>

#include "app/run/Run.h"
#include "exchange/ToolSupport.h"
#include "util/MyFunc.h"

namespace kt53::run {

namespace {

namespace fs = std::filesystem;
using kt53::detail::ProcessEnd;
using kt53::detail::TextOf;

// Exit codes that Windows (and Wine, which passes on their low byte) gives a program it
// could not load: a DLL, or an entry point in one, not found; a DLL's start-up failed; not
// a valid image.
bool LoaderFailure(int code, bool low_byte_only) {
  for (const unsigned status : {0xC0000135u, 0xC0000139u, 0xC0000142u, 0xC000007Bu}) {
    // With the low byte alone, 0xC0000135 arrives as 0x35, that is 53. A tool that exits with 53
    // by itself looks the same, so this form is a hint and no proof.
    if (low_byte_only ? static_cast<unsigned>(code) == (status & 0xFFu)
                      : static_cast<unsigned>(code) == status) {
      return true;
    }
  }
  return false;
}

#ifndef _WIN32
// Wine's loader: Debian installs it outside the PATH.
fs::path FindWine() {
  std::error_code ec;
  const fs::path debian = "/usr/lib/wine/wine64";
  if (fs::exists(debian, ec)) return debian;
  for (const char16_t* name : {u"wine64", u"wine"}) {
    fs::path p = kt53::detail::FindOnPath(name);
    if (!p.empty()) return p;
  }
  return {};
}
#endif

}  // namespace

// False for every status on Windows, where Run compares the full loader status instead.
bool WineCouldNotStart(int status) { return !kt53::kWindowsPaths && LoaderFailure(status, true); }

int ToolProcess::Prepare(const Options& o, bool windows_tool) {
#ifndef _WIN32
  if (windows_tool) {
    program_ = FindWine();
    if (program_.empty()) {
      Say("a Windows tool needs Wine: none at /usr/lib/wine/wine64 nor wine64 or wine on the "
          "PATH");
      return kCannotRun;
    }
    if (o.code_page_number == 932) {
      // A missing locale only brings a warning: the environment is set and the run goes on
      // regardless.
      if (!kt53::detail::HasLocale("ja_JP.UTF-8")) {
        Say("the ja_JP.UTF-8 locale is not installed: Wine falls back to code page 1252 "
            "(localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 makes it)");
      }
      // LC_ALL overrides LANG and the other LC_ variables, so the user's own locale settings
      // cannot win.
      options_.environment = {{u"LANG", u"ja_JP.UTF-8"}, {u"LC_ALL", u"ja_JP.UTF-8"}};
    }
  }
#else
  (void)windows_tool;
#endif
  options_.timeout_seconds = o.timeout;
  options_.inherit_stdin = o.inherit_stdin;
  // Standard output is the answer's when no -o is given.
  options_.stdout_to_stderr = o.answer.empty();
  return 0;
}

int ToolProcess::Run(const Options& o, const fs::path& tool_copy, const fs::path& current,
                     int& status) {
  std::vector<std::u16string> args;
  fs::path program = program_;
  if (program.empty()) {
    program = tool_copy;
  } else {
    // Wine takes the program to run as its first argument, so the copy's path goes in before the
    // tool's arguments.
    args.push_back(TextOf(tool_copy));
  }
  args.insert(args.end(), o.tool_args.begin(), o.tool_args.end());
  options_.folder = current;
  const ProcessEnd end = kt53::detail::RunProcess(program, args, options_);
  // Set for every kind of end, but an exit status only when 0 is returned; after a stop it holds
  // the signal number.
  status = end.code;
  switch (end.how) {
    case ProcessEnd::How::NotStarted:
      Say("cannot start " + Utf8(program) + ": " + end.error);
      return kCannotRun;
    case ProcessEnd::How::Interrupted:
      return Interrupted();
    case ProcessEnd::How::TimedOut:
      Say("the tool ran longer than " + kt53::ToUtf8(RealToText(o.timeout)) +
          " seconds and was ended");
      return kTimedOut;
    case ProcessEnd::How::Stopped:
      Say("the tool was stopped by signal " + std::to_string(end.code) +
          " (it tried to use the terminal, which a tool of the host never has) and was ended");
      return kStopped;
    case ProcessEnd::How::Crashed:
      // The code is a signed int: 0xC0000135 is held as -1073741515, hence the casts to unsigned
      // for comparing and printing.
      if (LoaderFailure(end.code, false)) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(end.code));
        Say(std::string("cannot run the tool: Windows could not load it (status ") + text +
            "; a DLL it needs is missing?)");
        return kCannotRun;
      }
      Say("the tool crashed (" + std::to_string(end.code) + ")");
      return kCrashed;
    // A nonzero status is no failure here.
    case ProcessEnd::How::Exited:
      break;
  }
  return 0;
}

}  // namespace kt53::run
