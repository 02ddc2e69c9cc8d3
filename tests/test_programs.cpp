// The command line that kt53-dump, kt53-view, kt53-check, kt53-run and kt53-new share: --help
// and --version on standard output, a wrong option named with the usage and the program's
// usage exit, and "--" before operands that look like options.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

struct Program {
  const char* name;
  const char* exe;
  int usage_exit;          // a wrong command line
  int output_exit;         // --help could not be written
  std::vector<int> exits;  // every exit code the help must list
  bool code_page = true;   // takes --code-page
};

const Program kPrograms[] = {
    {"kt53-dump", KT53_DUMP_EXE, 2, 1, {0, 1, 2, 3, 4, 5, 6}},
    {"kt53-view", KT53_VIEW_EXE, 2, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
    {"kt53-check", KT53_CHECK_EXE, 2, 2, {0, 1, 2, 6}},
    {"kt53-run", KT53_RUN_EXE, 120, 125, {116, 117, 118, 119, 120, 121, 122, 123, 124, 125}},
    {"kt53-new", KT53_NEW_EXE, 2, 1, {0, 1, 2}, false},
};

using Result = testing_support::ShellResult;

// Runs the program with the shell words args in folder; redirect says where its standard
// error goes (" 2>&1" with standard output, " 2>&1 >/dev/null" alone).
Result Start(const Program& p, const std::string& args, const char* redirect,
             const std::filesystem::path& folder = ".") {
  const std::string cmd =
      "cd '" + folder.string() + "' && LC_ALL=C exec '" + p.exe + "' " + args + redirect;
  return testing_support::RunShell(cmd);
}

constexpr const char* kStdoutOnly = " 2>/dev/null";
constexpr const char* kStderrOnly = " 2>&1 >/dev/null";

TEST(Programs, HelpAndVersionGoToStandardOutput) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    for (const char* flag : {"--help", "-h"}) {
      const Result help = Start(p, flag, kStdoutOnly);
      EXPECT_EQ(help.rc, 0);
      EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("\nOptions:\n"), std::string::npos);
      EXPECT_NE(help.out.find("\n  --version "), std::string::npos);
      const size_t exits = help.out.find("\nExit status:\n");
      ASSERT_NE(exits, std::string::npos) << help.out;
      for (const int code : p.exits) {
        EXPECT_NE(help.out.find("\n  " + std::to_string(code) + " ", exits), std::string::npos)
            << "exit " << code << " is not listed:\n"
            << help.out;
      }
      // No phrase cut short at the end of a line.
      EXPECT_EQ(help.out.back(), '\n');
      EXPECT_EQ(help.out.find("the system's\n"), std::string::npos) << help.out;
    }
    const Result version = Start(p, "--version", kStdoutOnly);
    EXPECT_EQ(version.rc, 0);
    EXPECT_EQ(version.out, std::string(p.name) + " (kt53) " KT53_VERSION "\n");
    // Neither reaches a full disk unnoticed.
    for (const char* flag : {"--help", "--version"}) {
      const Result full = Start(p, flag, " 2>&1 >/dev/full");
      EXPECT_EQ(full.rc, p.output_exit) << flag;
      EXPECT_EQ(full.out, std::string(p.name) + ": the output could not be written\n") << flag;
    }
  }
}

TEST(Programs, AWrongCommandLineIsNamedWithTheUsage) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--bogus a.txt", "unknown option --bogus"},
      {"a.txt -x", "unknown option -x"},
      {"a.txt --bogus=1", "unknown option --bogus=1"},
      {"a.txt --code-page", "--code-page needs a value"},
      {"a.txt --code-page sjis", "--code-page sjis"},
      {"", "no "},
  };
  for (const Program& p : kPrograms) {
    for (const auto& c : cases) {
      if (!p.code_page && std::string(c.args).find("--code-page") != std::string::npos) continue;
      SCOPED_TRACE(std::string(p.name) + " " + c.args);
      const Result stdout_part = Start(p, c.args, kStdoutOnly);
      EXPECT_EQ(stdout_part.rc, p.usage_exit);
      EXPECT_EQ(stdout_part.out, "");
      const Result r = Start(p, c.args, kStderrOnly);
      EXPECT_EQ(r.out.rfind(std::string(p.name) + ": ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(std::string("\nusage: ") + p.name + " "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(std::string("Try '") + p.name + " --help'"), std::string::npos);
    }
  }
}

// A file whose name begins with '-' is an operand after "--" (kt53-run's "--" hands the
// tool its arguments instead, and its own operands come before it).
TEST(Programs, DoubleDashEndsTheOptions) {
  testing_support::TempDir dir;
  testing_support::WriteBytes(dir.File(u"-host.txt"), "0 0 10 0\r\n");
  const struct {
    const Program& program;
    const char* args;
    const char* made;
  } cases[] = {
      {kPrograms[0], "--json -- -host.txt", nullptr},
      {kPrograms[1], "-o page.html -- -host.txt", "page.html"},
      {kPrograms[2], "-- -host.txt --help", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.args);
    const Result r = Start(c.program, c.args, " 2>&1", dir.path());
    if (c.program.name == std::string("kt53-check")) {
      // The second operand is a file named --help, which does not exist.
      EXPECT_EQ(r.rc, 2);
      EXPECT_NE(r.out.find("--help: no such file"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("usage:"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.rc, 0) << r.out;
    }
    if (c.made != nullptr) {
      EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / c.made));
    }
  }
}

}  // namespace
