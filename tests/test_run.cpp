// kt53-run: a table of tools that answer, fail, hang, crash or leave no answer, each run
// with the scratch folder's parent watched, and an interrupt in the middle of a run; tools
// that misbehave (links, special files, escapes, the terminal), closed and failing
// standard streams, outputs that are inputs, the options and the companion programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

// Each test starts the kt53-run executable as a child process through Start, collects its exit
// code through Wait and compares that code with the expected one. It then looks at what the run
// left behind: the answer, the host's own file, the messages or the folder given as TMPDIR. The
// child inherits this process's environment and open descriptors, so TMPDIR is set, and output
// captured, before the spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;

const std::string kHost = "\xEF\xBB\xBFhk 0\r\n0 0 10 0\r\n";

// How kt53-run's own standard streams and folders are set up for a run.
struct Launch {
  std::string cwd;               // its current folder; empty: this one's
  std::string stdout_file;       // its standard output goes to this file; empty: inherited
  std::string tty;               // a terminal it gets as controlling terminal and all streams
  std::vector<int> closed;       // descriptors closed in it
  const char* tmpdir = nullptr;  // TMPDIR as written, in place of the tmp folder's path
};

// Starts kt53-run with args under TMPDIR tmp; its pid.
pid_t Start(const std::vector<std::string>& args, const fs::path& tmp, const Launch& setup = {}) {
  std::vector<std::string> text{KT53_RUN_EXE};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (!setup.tty.empty()) {
    // A new session whose first terminal opened becomes its controlling terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 3, setup.tty.c_str(), O_RDWR, 0);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, 3, fd);
    posix_spawn_file_actions_addclose(&actions, 3);
  }
  if (!setup.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.cwd.c_str());
  if (!setup.stdout_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, setup.stdout_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  for (int fd : setup.closed) posix_spawn_file_actions_addclose(&actions, fd);
  setenv("TMPDIR", setup.tmpdir != nullptr ? setup.tmpdir : tmp.c_str(), 1);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  unsetenv("TMPDIR");
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// A normal exit gives 0 to 255. A death by signal is moved above that range, such as 1009 for
// SIGKILL, so it can't pass for an expected exit code.
int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool Empty(const fs::path& dir) { return fs::is_empty(dir); }

TEST(RunTest, ToolsAsTheHostRunsThem) {
  // The tool's own exit code comes through, 3 for "fail", together with its answer. The codes 122,
  // 123 and 124 stand for a crash, a missing answer and a timeout, and there no answer file may
  // exist.
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after TOOL HOSTFILE
    int rc;
    const char* answer;  // nullptr: no answer file
  } cases[] = {
      {"answers",
       {"--", "answer"},
       0,
       "\xEF\xBB\xBFh#answered\r\nlg0\r\nly0\r\nlc1\r\nlt1\r\n0 0 10 0\r\n"},
      {"exits non-zero with a failure answer",
       {"--", "fail"},
       3,
       "\xEF\xBB\xBFh#test_tool: failed\r\n"},
      {"hangs", {"--timeout", "0.5", "--", "hang"}, 124, nullptr},
      {"crashes", {"--", "crash"}, 122, nullptr},
      {"leaves no answer", {"--", "vanish"}, 123, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The scratch parent is a folder of its own, as the host and answer files beside it would make
    // the emptiness check fail.
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    // The space in the name shows that the path reaches the tool as one argument.
    const fs::path host = dir.path() / "host file.txt";
    testing_support::WriteBytes(U16(host.string()), kHost);
    const fs::path out = dir.path() / "answer.txt";
    std::vector<std::string> args{KT53_RUN_TEST_TOOL, host.string(), "-o", out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Wait(Start(args, tmp)), c.rc);
    if (c.answer != nullptr) {
      EXPECT_EQ(ReadBytes(U16(out.string())), c.answer);
    } else {
      EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_TRUE(Empty(tmp)) << "the scratch folder was left behind";
    // The host's file itself is never touched.
    EXPECT_EQ(ReadBytes(U16(host.string())), kHost);
  }
}

TEST(RunTest, PrintsTheAnswerWithoutMinusO) {
  TempDir dir;
  const fs::path host = dir.path() / "JWC_TEMP.TXT";
  testing_support::WriteBytes(U16(host.string()), kHost);
  // The capture redirects this process's standard output descriptor, which the child inherits, so
  // it starts before the spawn and is read only after Wait.
  testing::internal::CaptureStdout();
  const int rc = Wait(Start({KT53_RUN_TEST_TOOL, host.string(), "--", "fail"}, dir.path()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xEF\xBB\xBFh#test_tool: failed\r\n");
  EXPECT_EQ(rc, 3);
}

TEST(RunTest, WrongUseAndMissingFiles) {
  TempDir dir;
  const fs::path host = dir.path() / "host.txt";
  testing_support::WriteBytes(U16(host.string()), kHost);
  // Code 120 answers wrong arguments and 121 a host file or tool that does not exist; each must
  // also print something to standard error.
  struct Case {
    std::vector<std::string> args;
    int rc;
  } cases[] = {
      {{}, 120},
      {{KT53_RUN_TEST_TOOL}, 120},
      {{KT53_RUN_TEST_TOOL, host.string(), "--timeout", "0"}, 120},
      {{KT53_RUN_TEST_TOOL, host.string(), "--bogus"}, 120},
      {{KT53_RUN_TEST_TOOL, (dir.path() / "none.txt").string()}, 121},
      {{(dir.path() / "none").string(), host.string()}, 121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Wait(Start(c.args, dir.path())), c.rc);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  }
}

// The processes whose executable lies in folder (the staged tool), found through /proc.
int ProcessesIn(const fs::path& folder) {
  int found = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code link_ec;
    const fs::path exe = fs::read_symlink(it->path() / "exe", link_ec);
    if (!link_ec && exe.string().rfind(folder.string(), 0) == 0) ++found;
  }
  return found;
}

// A run stopped by any signal that would end it and can be caught (Ctrl+C, Ctrl+\, kill,
// hang-up, a CPU limit, the user and real-time signals) ends the tool and still removes its
// scratch folder.
TEST(RunTest, InterruptRemovesTheScratchFolder) {
  for (const int sig :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const fs::path host = dir.path() / "host.txt";
    testing_support::WriteBytes(U16(host.string()), kHost);
    const pid_t pid = Start({KT53_RUN_TEST_TOOL, host.string(), "--", "hang"}, tmp);
    ASSERT_GT(pid, 0);
    // Wait until the tool is running in its folder.
    for (int i = 0; i < 500 && ProcessesIn(tmp) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(ProcessesIn(tmp), 1);
    kill(pid, sig);
    EXPECT_EQ(Wait(pid), 128 + sig);
    EXPECT_TRUE(Empty(tmp));
    EXPECT_EQ(ProcessesIn(tmp), 0) << "the tool outlived the run";
  }
}

// A folder with a host file, a secret the tool may point its answer at, and a TMPDIR.
struct Bench {
  TempDir dir;
  fs::path tmp = dir.path() / "tmp";
  fs::path host = dir.path() / "host.txt";
  fs::path secret = dir.path() / "secret.txt";
  fs::path out = dir.path() / "answer.txt";
  Bench() {
    fs::create_directory(tmp);
    testing_support::WriteBytes(U16(host.string()), kHost);
    testing_support::WriteBytes(U16(secret.string()), "secret\r\n");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  }
  std::optional<std::string> Out() const { return ReadBytes(U16(out.string())); }
};

// Runs kt53-run; its exit status and what it said on standard error.
std::pair<int, std::string> RunCaptured(const std::vector<std::string>& args, const fs::path& tmp,
                                        const Launch& setup = {}) {
  testing::internal::CaptureStderr();
  const int rc = Wait(Start(args, tmp, setup));
  return {rc, testing::internal::GetCapturedStderr()};
}

TEST(RunTest, WhatTheToolLeftInPlaceOfAnAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> tool_args;
    int rc;
    const char* said;
    std::optional<std::string> answer;
  } cases[] = {
      {"untouched", {"untouched"}, 119, "as the host wrote it", kHost},
      {"answered in the current folder", {"cwd"}, 119, "in its current folder", kHost},
      {"removed", {"vanish"}, 123, "removed JWC_TEMP.TXT", std::nullopt},
      {"a FIFO", {"fifo"}, 123, "a FIFO", std::nullopt},
      {"a folder", {"folder"}, 123, "a folder", std::nullopt},
      {"a symbolic link", {"link", "SECRET"}, 123, "a symbolic link", std::nullopt},
      {"a hard link", {"hardlink", "SECRET"}, 123, "a hard link", std::nullopt},
      {"reads the null device", {"stdin"}, 0, "", "h#stdin:\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    std::vector<std::string> args{KT53_RUN_TEST_TOOL, b.host.string(), "-o", b.out.string(), "--"};
    for (const std::string& a : c.tool_args) args.push_back(a == "SECRET" ? b.secret.string() : a);
    const auto [rc, said] = RunCaptured(args, b.tmp);
    EXPECT_EQ(rc, c.rc);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(b.Out(), c.answer);
    EXPECT_TRUE(Empty(b.tmp)) << "the scratch folder was left behind";
  }
}

TEST(RunTest, StandardStreamsClosedOrFailing) {
  struct Case {
    const char* name;
    std::vector<int> closed;
    bool full;  // standard output is /dev/full
    int rc;
    bool printed;  // the answer reached the output file
  } cases[] = {
      {"standard output full", {}, true, 125, false},
      {"standard output closed", {1}, false, 125, false},
      {"all closed", {0, 1, 2}, false, 125, false},
      {"standard error closed", {2}, false, 0, true},
      {"standard input closed", {0}, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    Launch setup;
    setup.closed = c.closed;
    setup.stdout_file = c.full ? "/dev/full" : b.out.string();
    const int rc = Wait(Start({KT53_RUN_TEST_TOOL, b.host.string(), "--", "fail"}, b.tmp, setup));
    EXPECT_EQ(rc, c.printed ? 3 : c.rc);
    if (c.printed) {
      EXPECT_EQ(b.Out(), "\xEF\xBB\xBFh#test_tool: failed\r\n");
    }
    EXPECT_TRUE(Empty(b.tmp));
  }
}

// A relative TMPDIR names the same place after the tool was started elsewhere.
TEST(RunTest, RelativeTmpdir) {
  for (const char* tmpdir : {"tmp", "."}) {
    SCOPED_TRACE(tmpdir);
    Bench b;
    Launch setup;
    setup.cwd = b.dir.path().string();
    setup.tmpdir = tmpdir;
    const int rc = Wait(
        Start({KT53_RUN_TEST_TOOL, "host.txt", "-o", "answer.txt", "--", "fail"}, b.tmp, setup));
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(b.Out(), "\xEF\xBB\xBFh#test_tool: failed\r\n");
    EXPECT_TRUE(Empty(b.tmp));
    EXPECT_EQ(std::distance(fs::directory_iterator(b.dir.path()), fs::directory_iterator()), 4)
        << "a scratch folder was left in the current folder";
  }
}

// A daemon that the tool leaves behind (setsid, a second fork) goes with the run.
TEST(RunTest, NothingTheToolStartedOutlivesIt) {
  Bench b;
  const fs::path pid_file = b.dir.path() / "escaped.pid";
  const int rc = Wait(Start({KT53_RUN_TEST_TOOL, b.host.string(), "-o", b.out.string(), "--",
                             "escape", pid_file.string()},
                            b.tmp));
  EXPECT_EQ(rc, 0);
  const std::optional<std::string> pid = ReadBytes(U16(pid_file.string()));
  ASSERT_TRUE(pid.has_value());
  ASSERT_GT(std::atoi(pid->c_str()), 1);
  EXPECT_EQ(kill(std::atoi(pid->c_str()), 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(Empty(b.tmp));
}

// Run from a terminal, a tool never waits on it: it reads the null device, and one that
// sets terminal modes is stopped by the terminal and reported as such, not waited for.
TEST(RunTest, ToolsNeverGetTheTerminal) {
  struct Case {
    const char* mode;
    int rc;
    std::optional<std::string> answer;
  } cases[] = {{"stdin", 0, "h#stdin:\r\n"}, {"stty", 118, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Bench b;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "this machine has no pseudo-terminals";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    Launch setup;
    setup.tty = ptsname(master);
    const int rc = Wait(Start(
        {KT53_RUN_TEST_TOOL, b.host.string(), "-o", b.out.string(), "--", c.mode}, b.tmp, setup));
    close(master);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(b.Out(), c.answer);
    EXPECT_TRUE(Empty(b.tmp));
  }
}

TEST(RunTest, HelpCodePageAndOutputsThatAreInputs) {
  Bench b;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Wait(Start({"--help"}, b.tmp)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("usage: kt53-run ", 0), 0u);

  // The code page reaches the tool, from the option before the variable.
  struct CodePage {
    std::vector<std::string> args;
    const char* env;  // KT53_CODE_PAGE; nullptr: unset
    int rc;
    const char* answer;
  } pages[] = {
      {{"--code-page", "932"}, nullptr, 0, "h#932\r\n"},
      {{}, "1252", 0, "h#1252\r\n"},
      {{"--code-page", "932"}, "1252", 0, "h#932\r\n"},
      {{}, nullptr, 0, "h#unset\r\n"},
      {{"--code-page", "x"}, nullptr, 120, nullptr},
      {{}, "abc", 120, nullptr},
      // The option by its number, however spelt; the variable passes on as it is.
      {{"--code-page", "0932"}, nullptr, 0, "h#932\r\n"},
      {{"--code-page=00932"}, "1252", 0, "h#932\r\n"},
      {{}, "0932", 0, "h#0932\r\n"},
  };
  for (const CodePage& c : pages) {
    SCOPED_TRACE(c.env != nullptr ? c.env : "unset");
    fs::remove(b.out);
    std::vector<std::string> args{KT53_RUN_TEST_TOOL, b.host.string(), "-o", b.out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--", "env"});
    if (c.env != nullptr) setenv("KT53_CODE_PAGE", c.env, 1);
    const auto [rc, said] = RunCaptured(args, b.tmp);
    unsetenv("KT53_CODE_PAGE");
    EXPECT_EQ(rc, c.rc);
    if (c.answer != nullptr) {
      EXPECT_EQ(b.Out(), c.answer);
    } else if (c.env != nullptr) {
      EXPECT_NE(said.find(std::string("KT53_CODE_PAGE=") + c.env + " names no code page"),
                std::string::npos)
          << said;
    }
  }

  const std::string page = (b.dir.path() / "page.html").string();
  struct Clash {
    std::vector<std::string> args;
    const char* said;
  } clashes[] = {
      {{"-o", b.host.string(), "--view", page}, "-o names the host file"},
      {{"--view", b.host.string()}, "--view names the host file"},
      {{"-o", page, "--view", page}, "--view and -o name the same file"},
      {{"-o", (b.dir.path() / "." / "host.txt").string()}, "-o names the host file"},
      {{"-o", "/dev/null"}, "is not a regular file"},
      {{"-o", b.tmp.string()}, "is not a regular file"},
  };
  for (const Clash& c : clashes) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args{KT53_RUN_TEST_TOOL, b.host.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto [rc, said] = RunCaptured(args, b.tmp);
    EXPECT_EQ(rc, std::string(c.said).starts_with("is not") ? 125 : 121);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(U16(b.host.string())), kHost);
    EXPECT_FALSE(fs::exists(page));
  }
}

// Two runs at once with one -o ANSWER: each writes under a temporary name of its own, so
// that afterwards ANSWER is exactly the answer of one of them, never a mixture. The tool
// leaves the host's file (16 MiB) as its answer, so that the runs spend their time copying.
TEST(RunTest, RunsAtOnceIntoOneAnswer) {
  Bench b;
  std::string hosts[2];
  for (int i = 0; i < 2; ++i) {
    hosts[i] = "h#" + std::string(16 << 20, static_cast<char>('a' + i)) + "\r\n";
    testing_support::WriteBytes(U16((b.dir.path() / ("host" + std::to_string(i))).string()),
                                hosts[i]);
  }
  Launch here;
  here.cwd = b.dir.path().string();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
      pids[i] = Start({KT53_RUN_TEST_TOOL, "host" + std::to_string(i), "-o", "answer.txt",
                       "--no-summary", "--", "untouched"},
                      b.tmp, here);
    }
    EXPECT_EQ(Wait(pids[0]), 119);
    EXPECT_EQ(Wait(pids[1]), 119);
    const std::optional<std::string> out = b.Out();
    EXPECT_TRUE(out == hosts[0] || out == hosts[1]) << (out ? out->size() : 0) << " bytes";
    // Nothing but the hosts, the answer, the secret and the scratch folders' parent is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(b.dir.path()), fs::directory_iterator()), 6);
  }
}

// Links planted where an answer's temporary file might go are never followed, and ANSWER
// ends as a regular file, even when it was a link itself.
TEST(RunTest, TheAnswerIsNeverWrittenThroughALink) {
  Bench b;
  const fs::path planted = b.dir.path() / "answer.txt.kt53-run.tmp";
  fs::create_symlink(b.secret, planted);
  const fs::path link = b.dir.path() / "link.txt";
  fs::create_symlink(b.secret, link);
  for (const fs::path& out : {b.out, link}) {
    SCOPED_TRACE(out.string());
    EXPECT_EQ(
        Wait(Start({KT53_RUN_TEST_TOOL, b.host.string(), "-o", out.string(), "--", "fail"}, b.tmp)),
        3);
    EXPECT_EQ(ReadBytes(U16(out.string())), "\xEF\xBB\xBFh#test_tool: failed\r\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out)));
    EXPECT_EQ(ReadBytes(U16(b.secret.string())), "secret\r\n");
    EXPECT_TRUE(fs::is_symlink(planted));
  }
}

// A tool whose name takes nearly all that a file name may hold: its answer is printed, and the
// copy kept for the checker gets a name that fits.
TEST(RunTest, AToolWithALongName) {
  Bench b;
  std::string name;
  for (int i = 0; i < 82; ++i) name += "\xE5\x9B\xB3";  // 246 bytes of U+56F3
  name += ".t";
  const fs::path tool = b.dir.path() / name;
  fs::copy_file(KT53_RUN_TEST_TOOL, tool);
  fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
  Launch setup;
  setup.stdout_file = (b.dir.path() / "stdout").string();
  const auto [rc, said] = RunCaptured({tool.string(), b.host.string(), "--", "fail"}, b.tmp, setup);
  EXPECT_EQ(rc, 3) << said;
  EXPECT_EQ(said.find("not written"), std::string::npos) << said;
  EXPECT_EQ(ReadBytes(U16(setup.stdout_file)), "\xEF\xBB\xBFh#test_tool: failed\r\n");
  EXPECT_TRUE(Empty(b.tmp));
}

// A printed answer whose copy for the checker cannot be written (a folder in its place) is
// still printed whole; the message blames the copy, not standard output, and the tool's exit
// comes back (--strict: 117, nothing was checked).
TEST(RunTest, APrintedAnswerWhoseCopyFails) {
  const std::string blocked = "answer of " + fs::path(KT53_RUN_TEST_TOOL).filename().string();
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "--strict" : "plain");
    Bench b;
    Launch setup;
    setup.stdout_file = (b.dir.path() / "stdout").string();
    std::vector<std::string> args = {KT53_RUN_TEST_TOOL, b.host.string()};
    if (strict) args.push_back("--strict");
    for (const std::string& a : {std::string("--"), std::string("block"), blocked})
      args.push_back(a);
    const auto [rc, said] = RunCaptured(args, b.tmp, setup);
    EXPECT_EQ(rc, strict ? 117 : 3) << said;
    EXPECT_NE(said.find("the answer was printed, but its copy in the scratch folder could not be "
                        "written"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("standard output"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(U16(setup.stdout_file)), "\xEF\xBB\xBFh#test_tool: failed\r\n");
    EXPECT_TRUE(Empty(b.tmp));
  }
}

// After every run with an answer, the last line on standard error tells what the answer does
// to the host's entities, by kind when few kinds are involved; --no-summary leaves it out.
TEST(RunTest, ALastLineTellsWhatTheAnswerChanges) {
  const std::string kinds[] = {kHost, kHost + "ci 0 0 5\r\npt 1 1\r\n",
                               kHost + "ci 0 0 5\r\npt 1 1\r\nch 0 0 1 0 \"x\r\n"};
  const struct {
    const std::string& host;
    std::vector<std::string> args;  // after TOOL HOSTFILE -o ANSWER
    const char* line;               // nullptr: no summary
  } cases[] = {
      {kinds[0], {"--", "answer"}, "kt53-run: the answer: 1 unchanged, 0 added, 0 removed\n"},
      {kinds[0],
       {"--", "add"},
       "kt53-run: the answer: 1 unchanged, 1 added (circle 1), 0 removed\n"},
      {kinds[0],
       {"--", "fail"},
       "kt53-run: the answer: 0 unchanged, 0 added, 1 removed (line 1)\n"},
      {kinds[1],
       {"--", "fail"},
       "kt53-run: the answer: 0 unchanged, 0 added, 3 removed (line 1, circle 1, point 1)\n"},
      {kinds[2], {"--", "fail"}, "kt53-run: the answer: 0 unchanged, 0 added, 4 removed\n"},
      {kinds[0], {"--no-summary", "--", "fail"}, nullptr},
      {kinds[0], {"--", "vanish"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + std::to_string(c.host.size()));
    Bench b;
    testing_support::WriteBytes(U16(b.host.string()), c.host);
    std::vector<std::string> args{KT53_RUN_TEST_TOOL, b.host.string(), "-o", b.out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto [rc, said] = RunCaptured(args, b.tmp);
    if (c.line != nullptr) {
      EXPECT_TRUE(said.ends_with(c.line)) << said;
    } else {
      EXPECT_EQ(said.find("the answer:"), std::string::npos) << said;
    }
  }
}

#if defined(KT53_CHECK_DIR) && defined(KT53_VIEW_DIR)
// With the real checker and viewer on the PATH: --strict, answer paths that look like
// options, and the page's name for an answer that was only printed.
TEST(RunTest, CheckerAndPage) {
  const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (std::string(KT53_CHECK_DIR) + ":" + KT53_VIEW_DIR + ":" + path).c_str(), 1);
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after TOOL HOSTFILE
    int rc;
    const char* written;  // the answer file in the bench's folder; nullptr: none
  } cases[] = {
      {"findings, strict", {"-o", "a.txt", "--strict", "--", "bad"}, 117, "a.txt"},
      {"the code page named as the option's value",
       {"-o", "a.txt", "--code-page=932", "--strict", "--", "bad"},
       117,
       "a.txt"},
      {"findings", {"-o", "a.txt", "--", "bad"}, 0, "a.txt"},
      {"clean, strict", {"-o", "a.txt", "--strict", "--", "answer"}, 0, "a.txt"},
      {"an answer named like an option", {"-o", "-a.txt", "--strict", "--", "answer"}, 0, "-a.txt"},
      {"an answer named --help", {"-o", "--help", "--strict", "--", "bad"}, 117, "--help"},
      {"printed, strict", {"--strict", "--", "bad"}, 117, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    Launch setup;
    setup.cwd = b.dir.path().string();
    setup.stdout_file = (b.dir.path() / "stdout").string();
    std::vector<std::string> args{KT53_RUN_TEST_TOOL, "host.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(RunCaptured(args, b.tmp, setup).first, c.rc);
    if (c.written != nullptr) {
      EXPECT_TRUE(fs::is_regular_file(b.dir.path() / c.written));
    }
    EXPECT_TRUE(Empty(b.tmp));
  }

  Bench b;
  const fs::path page = b.dir.path() / "page.html";
  Launch setup;
  setup.stdout_file = (b.dir.path() / "stdout").string();
  EXPECT_EQ(
      RunCaptured({KT53_RUN_TEST_TOOL, b.host.string(), "--view", page.string(), "--", "answer"},
                  b.tmp, setup)
          .first,
      0);
  const std::optional<std::string> html = ReadBytes(U16(page.string()));
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("answer of kt53_run_test_tool"), std::string::npos);
  EXPECT_EQ(html->find(b.tmp.string()), std::string::npos) << "the page names a scratch path";
  setenv("PATH", path.c_str(), 1);

  // kt53-view refuses a page that would replace what it shows.
  const std::string view = std::string(KT53_VIEW_DIR) + "/kt53-view";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{b.host.string(), "-o", b.host.string()},
        {b.host.string(), "--answer", b.secret.string(), "-o", b.secret.string()}}) {
    SCOPED_TRACE(args.size());
    std::vector<std::string> text{view};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("names an input"), std::string::npos);
    EXPECT_EQ(ReadBytes(U16(b.host.string())), kHost);
    EXPECT_EQ(ReadBytes(U16(b.secret.string())), "secret\r\n");
  }
}
#endif

}  // namespace
