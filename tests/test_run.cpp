// kt53-run: a table of tools that answer, fail, hang, crash or leave no answer, each run
// with the scratch folder's parent watched, and an interrupt in the middle of a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

// Starts kt53-run with args under TMPDIR tmp; its pid.
pid_t Start(const std::vector<std::string>& args, const fs::path& tmp) {
  // The strings in text own the bytes that argv points into, so the list is complete before the
  // first data() is taken; a later insertion could move them.
  std::vector<std::string> text{KT53_RUN_EXE};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets environ as it stands at the spawn, so TMPDIR has to be set before it. The
  // change applies to this whole process until unsetenv.
  setenv("TMPDIR", tmp.c_str(), 1);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  unsetenv("TMPDIR");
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

// A run stopped by a signal ends the tool and still removes its scratch folder.
TEST(RunTest, InterruptRemovesTheScratchFolder) {
  TempDir dir;
  const fs::path tmp = dir.path() / "tmp";
  fs::create_directory(tmp);
  const fs::path host = dir.path() / "host.txt";
  testing_support::WriteBytes(U16(host.string()), kHost);
  const pid_t pid = Start({KT53_RUN_TEST_TOOL, host.string(), "--", "hang"}, tmp);
  // A pid of -1 must not get as far as kill, which would then signal every process it may reach.
  ASSERT_GT(pid, 0);
  // Wait until the tool is running in its folder.
  for (int i = 0; i < 500 && Empty(tmp); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(Empty(tmp));
  // The folder can appear before the tool itself has started, so the run gets a little longer
  // before the signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGTERM);
  // The runner must exit by itself with 128 plus the signal number, 143 where SIGTERM is 15. Had
  // the signal killed it outright, Wait would give 1015.
  EXPECT_EQ(Wait(pid), 128 + SIGTERM);
  EXPECT_TRUE(Empty(tmp));
}

}  // namespace
