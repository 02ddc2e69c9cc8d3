// kt53-run: runs a tool the way the host does, without the host. The tool is copied into a
// scratch folder beside the host's file as JWC_TEMP.TXT, started there and waited for; its
// answer is printed (or written with -o), checked by kt53-check and shown by kt53-view when
// those are found beside kt53-run or on the PATH. On POSIX a Windows tool (.exe) runs under
// Wine. The scratch folder is removed in every case, an interrupt included.
//
//   kt53-run TOOL HOSTFILE [-o ANSWER] [--view PAGE.html] [--timeout S] [-- TOOL-ARGS...]
//
// Exit codes: the tool's own status when it ended and left an answer; 120 wrong arguments;
// 121 the tool could not be run (tool or host file missing, no scratch folder, no Wine for
// a .exe); 122 the tool crashed; 123 the tool left no answer; 124 the tool ran past the
// time limit (default 60 seconds) and was killed; 125 the answer could not be written to
// ANSWER; 128 + N when signal N interrupted the run.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "exchange/ToolSupport.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "util/MyFunc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUsage = 120, kCannotRun = 121, kCrashed = 122, kNoAnswer = 123, kTimedOut = 124,
              kCannotWrite = 125;
constexpr double kDefaultTimeout = 60.0;

constexpr const char* kUsageText =
    "usage: kt53-run TOOL HOSTFILE [-o ANSWER] [--view PAGE.html] [--timeout S] "
    "[-- TOOL-ARGS...]\n";

#ifdef _WIN32
constexpr const char16_t* kExeSuffix = u".exe";
#else
constexpr const char16_t* kExeSuffix = u"";
#endif

struct Options {
  std::u16string tool, host, answer, view;
  double timeout = kDefaultTimeout;
  std::vector<std::u16string> tool_args;
};

void Say(const std::string& text) { std::fputs(("kt53-run: " + text + "\n").c_str(), stderr); }

std::string Utf8(const fs::path& p) { return kt53::ToUtf8(kt53::detail::TextOf(p)); }

std::optional<Options> Parse(const std::vector<std::u16string>& args) {
  Options o;
  std::vector<std::u16string> plain;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == u"--") {
      o.tool_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a == u"-o" && has_value) {
      o.answer = args[++i];
    } else if (a == u"--view" && has_value) {
      o.view = args[++i];
    } else if (a == u"--timeout" && has_value) {
      o.timeout = TextToReal(args[++i]);
      if (!(o.timeout > 0)) return std::nullopt;
    } else if (a.starts_with(u"-") && a.size() > 1) {
      return std::nullopt;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2) return std::nullopt;
  o.tool = plain[0];
  o.host = plain[1];
  return o;
}

#ifndef _WIN32
bool IsWindowsProgram(const fs::path& p) {
  std::u16string ext = kt53::detail::TextOf(p.extension());
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return ext == u".exe";
}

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

// A companion program beside kt53-run, else on the PATH; empty when there is none.
fs::path FindCompanion(const std::u16string& name) {
  const std::u16string self = kt53::CurrentServices().ExecutablePath();
  if (!self.empty()) {
    std::error_code ec;
    const fs::path beside =
        kt53::detail::PathOf(self).parent_path() / kt53::detail::PathOf(name + kExeSuffix);
    if (fs::is_regular_file(beside, ec)) return beside;
  }
  return kt53::detail::FindOnPath(name);
}

// Removes the scratch folder whatever happens after it was made.
struct Scratch {
  fs::path dir;
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

int Interrupted() { return 128 + kt53::detail::CaughtInterrupt(); }

int Run(const std::vector<std::u16string>& args) {
  const std::optional<Options> parsed = Parse(args);
  if (!parsed) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  const Options& o = *parsed;
  kt53::detail::CatchInterrupts();

  std::error_code ec;
  const fs::path tool = kt53::detail::PathOf(o.tool);
  const fs::path host = kt53::detail::PathOf(o.host);
  if (!fs::is_regular_file(tool, ec)) {
    Say("no tool at " + Utf8(tool));
    return kCannotRun;
  }
  if (!fs::is_regular_file(host, ec)) {
    Say("no host file at " + Utf8(host));
    return kCannotRun;
  }
  fs::path program;
  std::vector<std::u16string> program_args;
#ifndef _WIN32
  if (IsWindowsProgram(tool)) {
    program = FindWine();
    if (program.empty()) {
      Say("a Windows tool needs Wine: none at /usr/lib/wine/wine64 nor wine64 or wine on the "
          "PATH");
      return kCannotRun;
    }
  }
#endif

  Scratch scratch{kt53::detail::MakeScratchFolder()};
  if (scratch.dir.empty()) {
    Say("cannot make a scratch folder in the temporary folder");
    return kCannotRun;
  }
  const fs::path tool_copy = scratch.dir / tool.filename();
  const fs::path answer_file = scratch.dir / "JWC_TEMP.TXT";
  // A copy, not a link: the tool finds its folder from its own path, which a link resolves.
  if (!fs::copy_file(tool, tool_copy, ec) || !fs::copy_file(host, answer_file, ec)) {
    Say("cannot copy into the scratch folder: " + ec.message());
    return kCannotRun;
  }
  fs::permissions(tool_copy, fs::perms::owner_exec, fs::perm_options::add, ec);
  if (kt53::detail::CaughtInterrupt() != 0) return Interrupted();

  if (program.empty()) {
    program = tool_copy;
  } else {
    program_args.push_back(kt53::detail::TextOf(tool_copy));
  }
  program_args.insert(program_args.end(), o.tool_args.begin(), o.tool_args.end());
  kt53::detail::ProcessOptions run;
  run.folder = scratch.dir;
  run.timeout_seconds = o.timeout;
  // Standard output is the answer's when no -o is given.
  run.stdout_to_stderr = o.answer.empty();
  const kt53::detail::ProcessEnd end = kt53::detail::RunProcess(program, program_args, run);
  switch (end.how) {
    case kt53::detail::ProcessEnd::How::NotStarted:
      Say("cannot start " + Utf8(program) + ": " + end.error);
      return kCannotRun;
    case kt53::detail::ProcessEnd::How::Interrupted:
      return Interrupted();
    case kt53::detail::ProcessEnd::How::TimedOut:
      Say("the tool ran longer than " + kt53::ToUtf8(RealToText(o.timeout)) +
          " seconds and was ended");
      return kTimedOut;
    case kt53::detail::ProcessEnd::How::Crashed:
      Say("the tool crashed (" + std::to_string(end.code) + ")");
      return kCrashed;
    case kt53::detail::ProcessEnd::How::Exited:
      break;
  }

  const std::optional<std::string> answer =
      kt53::CurrentServices().ReadFile(kt53::detail::TextOf(answer_file));
  if (!answer) {
    Say("the tool left no answer (JWC_TEMP.TXT is gone); its exit status was " +
        std::to_string(end.code));
    return kNoAnswer;
  }
  fs::path checked = answer_file;
  if (o.answer.empty()) {
    kt53::detail::BinaryStdout();
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    std::fflush(stdout);
  } else {
    if (!kt53::CurrentServices().WriteFile(o.answer, *answer)) {
      Say("cannot write the answer to " + kt53::ToUtf8(o.answer));
      return kCannotWrite;
    }
    checked = kt53::detail::PathOf(o.answer);
  }

  kt53::detail::ProcessOptions helper;
  helper.timeout_seconds = kDefaultTimeout;
  helper.stdout_to_stderr = o.answer.empty();
  if (const fs::path check = FindCompanion(u"kt53-check"); !check.empty()) {
    const kt53::detail::ProcessEnd c =
        kt53::detail::RunProcess(check, {kt53::detail::TextOf(checked)}, helper);
    if (c.how == kt53::detail::ProcessEnd::How::Interrupted) return Interrupted();
    if (c.how == kt53::detail::ProcessEnd::How::Exited && c.code == 1) {
      Say("kt53-check found problems in the answer (listed above)");
    } else if (c.how != kt53::detail::ProcessEnd::How::Exited || c.code != 0) {
      Say("kt53-check could not check the answer");
    }
  }
  if (!o.view.empty()) {
    const fs::path view = FindCompanion(u"kt53-view");
    if (view.empty()) {
      Say("no kt53-view beside kt53-run or on the PATH: no page written");
    } else {
      const kt53::detail::ProcessEnd v = kt53::detail::RunProcess(
          view, {o.host, u"--answer", kt53::detail::TextOf(checked), u"-o", o.view}, helper);
      if (v.how == kt53::detail::ProcessEnd::How::Interrupted) return Interrupted();
      if (v.how != kt53::detail::ProcessEnd::How::Exited || v.code != 0) {
        Say("kt53-view could not write " + kt53::ToUtf8(o.view));
      }
    }
  }
  return end.code;
}

}  // namespace

KT53_TOOL_MAIN
