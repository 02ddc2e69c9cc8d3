// kt53-run: runs a tool the way the host does, without the host. The tool (with the DLLs
// beside a Windows tool) is copied into a folder of its own in a scratch folder, beside a
// copy of the host's file as JWC_TEMP.TXT, started with its full path, no arguments but
// TOOL-ARGS, another folder as its current folder and the null device as standard input,
// and waited for; its answer is streamed out (printed, or written with -o), checked by
// kt53-check and shown by kt53-view when those are found beside kt53-run or on the PATH. On
// POSIX a Windows tool (.exe) runs under Wine, quiet unless WINEDEBUG is set. Nothing the
// tool started outlives the run, and the scratch folder is removed in every case, an
// interrupt included.
//
//   kt53-run TOOL HOSTFILE [-o ANSWER] [--view PAGE.html] [--timeout S] [--strict]
//            [--stdin] [--code-page N] [-- TOOL-ARGS...]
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
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "app/cli/CommandLine.h"
#include "exchange/ToolSupport.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "util/MyFunc.h"

namespace {

namespace fs = std::filesystem;
using kt53::detail::PathOf;
using kt53::detail::ProcessEnd;
using kt53::detail::TextOf;

constexpr int kOutOfMemory = 116, kFindings = 117, kStopped = 118, kUntouched = 119, kUsage = 120,
              kCannotRun = 121, kCrashed = 122, kNoAnswer = 123, kTimedOut = 124, kNotWritten = 125;
constexpr double kDefaultTimeout = 60.0;

constexpr const char* kUsageText =
    "usage: kt53-run TOOL HOSTFILE [-o ANSWER] [--view PAGE.html] [--timeout S] [--strict]\n"
    "                [--stdin] [--code-page N] [-- TOOL-ARGS...]\n";

constexpr const char* kHelpText =
    "Runs TOOL as the host does: beside a copy of HOSTFILE named JWC_TEMP.TXT in a scratch\n"
    "folder, another folder current, the null device as standard input. The answer is\n"
    "printed (or written to ANSWER), checked by kt53-check and, with --view, shown on a\n"
    "kt53-view page. A Windows .exe runs under Wine on POSIX. Everything after -- goes to\n"
    "the tool as its arguments.\n"
    "\n"
    "Options:\n"
    "  -o ANSWER       write the answer to ANSWER instead of standard output\n"
    "  --view PAGE     write a before/after page (kt53-view)\n"
    "  --timeout S     end the tool after S seconds (default 60)\n"
    "  --strict        findings of kt53-check give exit 117\n"
    "  --stdin         the tool reads this standard input instead of the null device\n"
    "  --code-page N   the ANSI code page of mark-less files (else KT53_CODE_PAGE),\n"
    "                  passed on as KT53_CODE_PAGE; 932 runs Wine in ja_JP.UTF-8\n"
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

#ifdef _WIN32
constexpr const char16_t* kExeSuffix = u".exe";
#else
constexpr const char16_t* kExeSuffix = u"";
#endif

struct Options {
  std::u16string tool, host, answer, view, code_page;
  double timeout = kDefaultTimeout;
  bool strict = false, inherit_stdin = false;
  std::vector<std::u16string> tool_args;
};

void Say(const std::string& text) { std::fputs(("kt53-run: " + text + "\n").c_str(), stderr); }

std::string Utf8(const fs::path& p) { return kt53::ToUtf8(TextOf(p)); }

// Seconds as --timeout takes them: a finite decimal number above 0, and nothing else.
std::optional<double> Seconds(const std::u16string& text) {
  const std::string bytes = kt53::ToUtf8(text);
  double value = 0;
  const auto [end, ec] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
  if (ec != std::errc() || end != bytes.data() + bytes.size() || !std::isfinite(value) ||
      !(value > 0)) {
    return std::nullopt;
  }
  return value;
}

// The options, or the exit code after --help, --version or a wrong command line.
std::variant<Options, int> Parse(const std::vector<std::u16string>& args) {
  Options o;
  std::u16string timeout;
  std::vector<std::u16string> operands;
  kt53::cli::CommandLine cli({"kt53-run", kUsageText, kHelpText, kUsage, kNotWritten});
  cli.Value("-o", o.answer);
  cli.Value("--view", o.view);
  cli.Value("--timeout", timeout);
  cli.Flag("--strict", o.strict);
  cli.Flag("--stdin", o.inherit_stdin);
  cli.CodePage(&o.code_page);
  cli.Operands(operands);
  cli.PassOn(o.tool_args);
  if (const std::optional<int> rc = cli.Parse(args)) return *rc;
  if (!timeout.empty()) {
    const std::optional<double> seconds = Seconds(timeout);
    if (!seconds) {
      return cli.Wrong("--timeout takes a number of seconds above 0, not '" +
                       kt53::ToUtf8(timeout) + "'");
    }
    o.timeout = *seconds;
  }
  if (operands.size() > 2) return cli.Wrong("unexpected " + kt53::ToUtf8(operands[2]));
  if (operands.size() < 2)
    return cli.Wrong(operands.empty() ? "no TOOL given" : "no HOSTFILE given");
  o.tool = operands[0];
  o.host = operands[1];
  return o;
}

bool HasExtension(const fs::path& p, std::u16string_view wanted) {
  std::u16string ext = TextOf(p.extension());
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return ext == wanted;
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

// A companion program beside kt53-run, else on the PATH; empty when there is none.
fs::path FindCompanion(const std::u16string& name) {
  const std::u16string self = kt53::CurrentServices().ExecutablePath();
  if (!self.empty()) {
    std::error_code ec;
    const fs::path beside = PathOf(self).parent_path() / PathOf(name + kExeSuffix);
    if (fs::is_regular_file(beside, ec)) return beside;
  }
  return kt53::detail::FindOnPath(name);
}

// A path as an argument that no program takes for an option.
std::u16string AsArgument(const std::u16string& path) {
  return path.starts_with(u"-") ? u"./" + path : path;
}

// Whether a and b name one file (an output that is an input), existing or not.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && ca == cb;
}

// The scratch folder of this run, for the terminate handler; set while it exists.
const fs::path* g_scratch = nullptr;

// Removes the scratch folder whatever happens after it was made: a return, an exception, and
// a terminate (the runtime out of memory for the exception itself) too.
struct Scratch {
  fs::path dir;
  explicit Scratch(fs::path d) : dir(std::move(d)) {
    if (!dir.empty()) g_scratch = &dir;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    g_scratch = nullptr;
    if (!dir.empty()) kt53::detail::RemoveTree(dir);
  }
};

[[noreturn]] void OnTerminate() {
  if (g_scratch != nullptr) kt53::detail::RemoveTree(*g_scratch);
  std::abort();
}

// What the tool left under the name JWC_TEMP.TXT, as a phrase for a message; empty for a
// file the answer may be read from (a regular file that is no link).
std::string NotAnAnswer(const fs::path& file) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  switch (st.type()) {
    case fs::file_type::regular:
      return fs::hard_link_count(file, ec) == 1 ? "" : "a hard link to another file";
    case fs::file_type::not_found:
      return "nothing";
    case fs::file_type::symlink:
      return "a symbolic link";
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "something that is not a file";
  }
}

// Streams file to each sink in pieces; false when it cannot be read or a sink fails.
using Sink = std::function<bool(const char*, size_t)>;
enum class Copied { Ok, ReadFailed, WriteFailed };
Copied Stream(const fs::path& file, const std::vector<Sink>& sinks) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Copied::ReadFailed;
  std::vector<char> piece(1 << 16);
  for (;;) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto n = static_cast<size_t>(in.gcount());
    for (const Sink& sink : sinks) {
      if (n > 0 && !sink(piece.data(), n)) return Copied::WriteFailed;
    }
    if (in.eof()) return Copied::Ok;
    if (!in) return Copied::ReadFailed;
  }
}

// A new file written in the same folder and renamed over path when complete, so that a
// failed write never leaves part of an answer; it gets the ordinary mode under the umask.
class NewFile {
 public:
  explicit NewFile(const fs::path& path) : path_(path) {
    temp_ = path;
    temp_ += ".kt53-run.tmp";
    out_.open(temp_, std::ios::binary | std::ios::trunc);
  }
  ~NewFile() {
    std::error_code ec;
    if (!done_) fs::remove(temp_, ec);
  }
  bool Write(const char* data, size_t n) {
    out_.write(data, static_cast<std::streamsize>(n));
    return static_cast<bool>(out_);
  }
  bool Finish() {
    out_.close();
    if (!out_) return false;
    std::error_code ec;
    fs::rename(temp_, path_, ec);
    done_ = !ec;
    return done_;
  }

 private:
  fs::path path_, temp_;
  std::ofstream out_;
  bool done_ = false;
};

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> pa(1 << 16), pb(1 << 16);
  for (;;) {
    fa.read(pa.data(), static_cast<std::streamsize>(pa.size()));
    fb.read(pb.data(), static_cast<std::streamsize>(pb.size()));
    if (fa.gcount() != fb.gcount() ||
        !std::equal(pa.begin(), pa.begin() + fa.gcount(), pb.begin())) {
      return false;
    }
    if (fa.eof() || fb.eof()) return fa.eof() && fb.eof();
    if (!fa || !fb) return false;
  }
}

// Exit codes that Windows (and Wine, which passes on their low byte) gives a program it
// could not load: a DLL, or an entry point in one, not found; a DLL's start-up failed; not
// a valid image.
bool LoaderFailure(int code, bool low_byte_only) {
  for (const unsigned status : {0xC0000135u, 0xC0000139u, 0xC0000142u, 0xC000007Bu}) {
    if (low_byte_only ? static_cast<unsigned>(code) == (status & 0xFFu)
                      : static_cast<unsigned>(code) == status) {
      return true;
    }
  }
  return false;
}

int Interrupted() { return 128 + kt53::detail::CaughtInterrupt(); }

int RunChecked(const Options& o) {
  std::error_code ec;
  const fs::path tool = PathOf(o.tool);
  const fs::path host = PathOf(o.host);
  if (!fs::is_regular_file(tool, ec)) {
    Say("no tool at " + Utf8(tool));
    return kCannotRun;
  }
  if (!fs::is_regular_file(host, ec)) {
    Say("no host file at " + Utf8(host));
    return kCannotRun;
  }
  kt53::PrintCodePageHint("kt53-run", o.host, kt53::UndecodedIn(o.host));
  // An output must never replace an input, nor the other output, before it is read.
  struct Clash {
    const std::u16string& out;
    const std::u16string& in;
    const char* what;
  } clashes[] = {{o.answer, o.host, "-o names the host file"},
                 {o.answer, o.tool, "-o names the tool"},
                 {o.view, o.host, "--view names the host file"},
                 {o.view, o.tool, "--view names the tool"},
                 {o.view, o.answer, "--view and -o name the same file"}};
  for (const Clash& c : clashes) {
    if (!c.out.empty() && !c.in.empty() && SameFile(PathOf(c.out), PathOf(c.in))) {
      Say(std::string(c.what) + " (" + kt53::ToUtf8(c.out) +
          "): an output may not replace an input");
      return kCannotRun;
    }
  }

  // The answer replaces a file by renaming over it: never a device, a FIFO or a folder.
  if (!o.answer.empty()) {
    const fs::file_status st = fs::status(PathOf(o.answer), ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
      Say("the answer would not be written: " + kt53::ToUtf8(o.answer) +
          " is not a regular file, and kt53-run replaces only files");
      return kNotWritten;
    }
  }
  const bool windows_tool = HasExtension(tool, u".exe");
  fs::path program;
  std::vector<std::u16string> program_args;
  kt53::detail::ProcessOptions run;
#ifndef _WIN32
  if (windows_tool) {
    program = FindWine();
    if (program.empty()) {
      Say("a Windows tool needs Wine: none at /usr/lib/wine/wine64 nor wine64 or wine on the "
          "PATH");
      return kCannotRun;
    }
    if (o.code_page == u"932") {
      if (!kt53::detail::HasLocale("ja_JP.UTF-8")) {
        Say("the ja_JP.UTF-8 locale is not installed: Wine falls back to code page 1252 "
            "(localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 makes it)");
      }
      run.environment = {{u"LANG", u"ja_JP.UTF-8"}, {u"LC_ALL", u"ja_JP.UTF-8"}};
    }
  }
#endif

  Scratch scratch(kt53::detail::MakeScratchFolder());
  if (scratch.dir.empty()) {
    Say("cannot make a scratch folder in the temporary folder");
    return kCannotRun;
  }
  // The tool's folder holds what the host puts there; the current folder stands for the
  // host's own, which is not the tool's.
  const fs::path tool_dir = scratch.dir / "tool";
  const fs::path current = scratch.dir / "current";
  const fs::path tool_copy = tool_dir / tool.filename();
  const fs::path answer_file = tool_dir / "JWC_TEMP.TXT";
  // A copy, not a link: the tool finds its folder from its own path, which a link resolves.
  if (!fs::create_directory(tool_dir, ec) || !fs::create_directory(current, ec) ||
      !fs::copy_file(tool, tool_copy, ec) || !fs::copy_file(host, answer_file, ec)) {
    Say("cannot copy into the scratch folder: " + ec.message());
    return kCannotRun;
  }
  fs::permissions(tool_copy, fs::perms::owner_exec, fs::perm_options::add, ec);
  // A Windows tool loads the DLLs beside its executable first: they come along.
  if (windows_tool) {
    const fs::path from = tool.parent_path().empty() ? fs::path(".") : tool.parent_path();
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
      std::error_code entry_ec;
      if (HasExtension(e.path(), u".dll") && e.is_regular_file(entry_ec) &&
          !fs::copy_file(e.path(), tool_dir / e.path().filename(), entry_ec)) {
        Say("cannot copy " + Utf8(e.path()) + " into the scratch folder: " + entry_ec.message());
        return kCannotRun;
      }
    }
  }
  const fs::file_time_type host_written = fs::last_write_time(answer_file, ec);
  if (kt53::detail::CaughtInterrupt() != 0) return Interrupted();

  if (program.empty()) {
    program = tool_copy;
  } else {
    program_args.push_back(TextOf(tool_copy));
  }
  program_args.insert(program_args.end(), o.tool_args.begin(), o.tool_args.end());
  run.folder = current;
  run.timeout_seconds = o.timeout;
  run.inherit_stdin = o.inherit_stdin;
  // Standard output is the answer's when no -o is given.
  run.stdout_to_stderr = o.answer.empty();
  const ProcessEnd end = kt53::detail::RunProcess(program, program_args, run);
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
      if (LoaderFailure(end.code, false)) {
        char status[16];
        std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(end.code));
        Say(std::string("cannot run the tool: Windows could not load it (status ") + status +
            "; a DLL it needs is missing?)");
        return kCannotRun;
      }
      Say("the tool crashed (" + std::to_string(end.code) + ")");
      return kCrashed;
    case ProcessEnd::How::Exited:
      break;
  }

  std::error_code cwd_ec;
  if (fs::exists(fs::symlink_status(current / "JWC_TEMP.TXT", cwd_ec))) {
    Say("the tool wrote JWC_TEMP.TXT in its current folder, not beside its executable: the "
        "host reads only the one beside the executable");
  }
  if (const std::string left = NotAnAnswer(answer_file); !left.empty()) {
    Say((left == "nothing" ? std::string("the tool removed JWC_TEMP.TXT and left no answer")
                           : "the tool left " + left +
                                 " as JWC_TEMP.TXT, not a file, so there "
                                 "is no answer") +
        "; its exit status was " + std::to_string(end.code));
    return kNoAnswer;
  }
  const bool untouched =
      fs::last_write_time(answer_file, ec) == host_written && !ec && SameBytes(answer_file, host);
  if (untouched && windows_tool && !kt53::kWindowsPaths && LoaderFailure(end.code, true)) {
    Say("cannot run the tool: Wine could not start it (status " + std::to_string(end.code) +
        "; a DLL it needs is missing?)");
    return kCannotRun;
  }
  if (untouched) {
    Say("the tool left JWC_TEMP.TXT as the host wrote it (exit status " + std::to_string(end.code) +
        "): the host would carry out its own lines again");
  }

  // The answer goes out in pieces, never whole in memory. Without -o a copy under a plain
  // name stays in the scratch folder for the checker and the page to name.
  const std::u16string kept_name = u"answer of " + TextOf(tool.filename());
  const fs::path kept = scratch.dir / PathOf(kept_name);
  std::optional<NewFile> out;
  std::vector<Sink> sinks;
  if (o.answer.empty()) {
    kt53::detail::BinaryStdout();
    out.emplace(kept);
    sinks.push_back([](const char* d, size_t n) { return std::fwrite(d, 1, n, stdout) == n; });
  } else {
    out.emplace(PathOf(o.answer));
  }
  sinks.push_back([&out](const char* d, size_t n) { return out->Write(d, n); });
  const Copied copied = Stream(answer_file, sinks);
  const bool flushed = o.answer.empty() ? std::fflush(stdout) == 0 : true;
  if (copied == Copied::ReadFailed) {
    Say("cannot read the answer the tool left");
    return kNoAnswer;
  }
  if (copied != Copied::Ok || !flushed || !out->Finish()) {
    Say("the answer was not written " +
        (o.answer.empty() ? std::string("to standard output") : "to " + kt53::ToUtf8(o.answer)));
    return kNotWritten;
  }

  // The answer as the checker and the page name it.
  const std::u16string checked = o.answer.empty() ? kept_name : AsArgument(o.answer);
  kt53::detail::ProcessOptions helper;
  helper.timeout_seconds = kDefaultTimeout;
  // Standard output is the answer's or the tool's alone: the reports go to standard error.
  helper.stdout_to_stderr = true;
  if (o.answer.empty()) helper.folder = scratch.dir;
  bool problems = false;
  if (const fs::path check = FindCompanion(u"kt53-check"); !check.empty()) {
    const ProcessEnd c = kt53::detail::RunProcess(check, {checked}, helper);
    if (c.how == ProcessEnd::How::Interrupted) return Interrupted();
    problems = c.how != ProcessEnd::How::Exited || c.code != 0;
    if (c.how == ProcessEnd::How::Exited && c.code == 1) {
      Say("kt53-check found problems in the answer (listed above)");
    } else if (problems) {
      Say("kt53-check could not check the answer");
    }
  } else if (o.strict) {
    Say("no kt53-check beside kt53-run or on the PATH: --strict cannot check the answer");
    problems = true;
  }
  if (!o.view.empty()) {
    const fs::path view = FindCompanion(u"kt53-view");
    if (view.empty()) {
      Say("no kt53-view beside kt53-run or on the PATH: no page written");
    } else {
      // Run from the scratch folder, the other files need paths that hold from there.
      const auto there = [&](const std::u16string& p) {
        return o.answer.empty() ? TextOf(fs::absolute(PathOf(p), ec)) : AsArgument(p);
      };
      const ProcessEnd v = kt53::detail::RunProcess(
          view, {there(o.host), u"--answer", checked, u"-o", there(o.view)}, helper);
      if (v.how == ProcessEnd::How::Interrupted) return Interrupted();
      if (v.how != ProcessEnd::How::Exited || v.code != 0) {
        Say("kt53-view could not write " + kt53::ToUtf8(o.view));
      }
    }
  }
  if (untouched) return kUntouched;
  if (o.strict && problems) return kFindings;
  return end.code;
}

int Run(const std::vector<std::u16string>& args) {
  std::set_terminate(OnTerminate);
  kt53::detail::GuardStandardStreams();
  std::variant<Options, int> parsed = Parse(args);
  if (const int* rc = std::get_if<int>(&parsed)) return *rc;
  const Options& o = std::get<Options>(parsed);
  // The code page was checked in parsing; the tool inherits KT53_CODE_PAGE unless the
  // option replaces it.
  if (!o.code_page.empty()) kt53::detail::SetEnvironment(u"KT53_CODE_PAGE", o.code_page);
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
