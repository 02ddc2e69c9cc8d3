// kt53-new: writes a tool project that builds and passes its tests at once: a CMakeLists.txt
// on the installed package (for this system and the Windows cross build alike), the tool as
// a worked skeleton, a GoogleTest test of its work on a drawing in memory, a golden test
// through kt53_add_tool_test with its host file and expected answers, and a README with the
// commands.
//
//   kt53-new NAME [DIR]
//
// NAME is the tool's name (a letter, then letters, digits, '_' or '-'), DIR the folder to
// write (default NAME), which must not exist or be empty: nothing is ever overwritten. Exit
// codes: 0 written; 1 not written (whatever was written is removed again); 2 wrong arguments.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/cli/CommandLine.h"
#include "exchange/ToolSupport.h"
#include "new/Template.h"
#include "platform/Platform.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;
using kt53::detail::PathOf;
using kt53::detail::TextOf;

constexpr int kNotWritten = 1, kUsageExit = 2;

constexpr const char* kUsage = "usage: kt53-new NAME [DIR]\n";
constexpr const char* kHelp =
    "Writes a tool project for the host CAD into DIR (default NAME): a CMakeLists.txt on the\n"
    "kt53 package (for this system and the Windows cross build alike), the tool's source as a\n"
    "worked skeleton, a GoogleTest test of its work on a drawing in memory, golden tests\n"
    "through kt53_add_tool_test with their host file and expected answers, and a README with\n"
    "the build, test, cross-build and Wine test commands. NAME is a letter, then letters,\n"
    "digits, '_' or '-'. DIR must not exist or be empty: nothing is overwritten.\n"
    "\n"
    "Options:\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the project was written\n"
    "  1   not written: DIR is not an empty folder, or a file could not be written (what was\n"
    "      written is removed again)\n"
    "  2   wrong arguments\n";

void Say(const std::string& text) { std::fputs(("kt53-new: " + text + "\n").c_str(), stderr); }

// Names CMake keeps for targets of its own, and those the project's test set-up adds.
constexpr std::array<std::string_view, 19> kTakenNames{
    "all",       "clean",      "help",       "install",       "package",
    "test",      "depend",     "edit_cache", "rebuild_cache", "package_source",
    "ALL_BUILD", "ZERO_CHECK", "RUN_TESTS",  "INSTALL",       "PACKAGE",
    "gtest",     "gtest_main", "gmock",      "gmock_main"};

// Why name cannot name a tool, or empty when it can: it becomes a file name, a CMake target
// and part of a C++ string, so only plain letters, digits, '_' and '-' are taken.
std::string NameProblem(std::u16string_view name) {
  const auto letter = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  };
  const auto plain = [&](char16_t c) {
    return letter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
  };
  if (name.empty()) return "an empty NAME";
  const std::string shown = "'" + kt53::Printable(kt53::ToUtf8(name)) + "'";
  if (name.size() > 64) return "NAME " + shown + " is longer than 64 characters";
  if (!letter(name[0]) || !std::all_of(name.begin(), name.end(), plain)) {
    return "NAME " + shown + " must be a letter, then letters, digits, '_' or '-'";
  }
  const std::string utf8 = kt53::ToUtf8(name);
  if (std::find(kTakenNames.begin(), kTakenNames.end(), utf8) != kTakenNames.end()) {
    return "NAME " + shown + " is a name CMake or GoogleTest keeps for a target of its own";
  }
  return {};
}

std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t next = text.find(from, at);
    out.append(
        text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return out;
    out.append(to);
    at = next + from.size();
  }
}

// The prefix of the package this program belongs to (the folder above its bin/), as the
// README's commands name it; a placeholder when it cannot be told.
std::string PackagePrefix() {
  const fs::path exe = PathOf(kt53::CurrentServices().ExecutablePath());
  if (!kt53::kWindowsPaths && exe.parent_path().filename() == "bin") {
    return kt53::ToUtf8(TextOf(exe.parent_path().parent_path()));
  }
  return "/path/to/kt53";
}

// What a run has made, removed again when it does not finish.
class Written {
 public:
  ~Written() {
    if (done_) return;
    std::error_code ec;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove(*it, ec);
  }
  bool Folder(const fs::path& p, std::error_code& ec) {
    if (fs::is_directory(p, ec)) return true;
    if (!p.parent_path().empty() && !Folder(p.parent_path(), ec)) return false;
    if (!fs::create_directory(p, ec)) return false;
    made_.push_back(p);
    return true;
  }
  // A new file: never one that is there (or a link that leads anywhere).
  bool File(const fs::path& p, const std::string& bytes, std::error_code& ec) {
    if (fs::exists(fs::symlink_status(p, ec))) {
      ec = std::make_error_code(std::errc::file_exists);
      return false;
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (out) made_.push_back(p);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) ec = std::make_error_code(std::errc::io_error);
    return static_cast<bool>(out);
  }
  void Keep() { done_ = true; }

 private:
  std::vector<fs::path> made_;
  bool done_ = false;
};

int Create(const kt53::cli::CommandLine& cli, const std::u16string& name,
           const std::u16string& dir_text) {
  if (const std::string problem = NameProblem(name); !problem.empty()) return cli.Wrong(problem);
  const fs::path dir = PathOf(dir_text);
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(dir, ec);
  if (fs::exists(st) && (!fs::is_directory(st) || !fs::is_empty(dir, ec))) {
    Say(kt53::ToUtf8(dir_text) + (fs::is_directory(st) ? " is not empty" : " is not a folder") +
        ": nothing written");
    return kNotWritten;
  }
  const std::string tool = kt53::ToUtf8(name);
  const std::string prefix = PackagePrefix();
  Written written;
  for (const kt53::create::TemplateFile& f : kt53::create::TemplateFiles()) {
    // Files that name the tool keep a fixed name; the template's "gitignore" is the dotfile.
    const std::string_view path = f.path == "gitignore" ? ".gitignore" : f.path;
    const fs::path target = dir / PathOf(kt53::FromUtf8(path));
    const std::string bytes = Replaced(Replaced(f.bytes, "@NAME@", tool), "@PREFIX@", prefix);
    if (!written.Folder(target.parent_path(), ec) || !written.File(target, bytes, ec)) {
      Say("cannot write " + kt53::ToUtf8(TextOf(target)) + ": " + ec.message() +
          "; nothing written");
      return kNotWritten;
    }
  }
  written.Keep();
  const std::string shown = kt53::ToUtf8(dir_text);
  std::printf(
      "kt53-new: wrote the tool project %s in %s; build and test it with\n"
      "  cmake -S %s -B %s/build && cmake --build %s/build && ctest --test-dir %s/build\n"
      "(%s/README.md has the Windows build and its tests under Wine)\n",
      tool.c_str(), shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(),
      shown.c_str());
  return std::fflush(stdout) == 0 ? 0 : kNotWritten;
}

int Run(const std::vector<std::u16string>& args) {
  kt53::detail::GuardStandardStreams();
  std::vector<std::u16string> operands;
  kt53::cli::CommandLine cli({"kt53-new", kUsage, kHelp, kUsageExit, kNotWritten});
  cli.Operands(operands);
  if (const std::optional<int> rc = cli.Parse(args)) return *rc;
  if (operands.empty()) return cli.Wrong("no NAME given");
  if (operands.size() > 2) return cli.Wrong("more than NAME and DIR given");
  return Create(cli, operands[0], operands.size() == 2 ? operands[1] : operands[0]);
}

}  // namespace

KT53_TOOL_MAIN
