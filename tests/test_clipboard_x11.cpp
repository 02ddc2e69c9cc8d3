// The program's X11 clipboard against real X servers (Xvfb) and owners that misbehave: an
// answer without end, no answer, a server that stops or dies in the middle. Whatever they
// do, the paste ends, and it gives the whole text or none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/X11Clipboard.h"

extern char** environ;

namespace {

using std::chrono::milliseconds;

// Starts a program with the given arguments; its standard output goes to out_fd when that
// is not -1, and descriptor 3 to fd3 when that is not -1. 0 on failure.
pid_t Spawn(const std::vector<std::string>& args, int out_fd, int fd3) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd != -1) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (fd3 != -1) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// One line from fd, waiting at most a few seconds (the test's own set-up, not its subject).
std::string ReadLine(int fd) {
  std::string line;
  char c;
  pollfd pfd{fd, POLLIN, 0};
  while (poll(&pfd, 1, 10000) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void Reap(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGCONT);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

// A private X server, and a clipboard owner on it.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "64x64x24"}, -1,
                    fds[1]);
    close(fds[1]);
    const std::string number = ReadLine(fds[0]);
    close(fds[0]);
    if (server_ != 0 && !number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    Reap(owner_);
    Reap(server_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool Up() const { return !display_.empty(); }
  pid_t pid() const { return server_; }
  const std::string& display() const { return display_; }

  // Starts the owner in the given mode; true once it owns the selection.
  bool Own(const std::vector<std::string>& mode) {
    setenv("DISPLAY", display_.c_str(), 1);
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> args = {KT53_HOSTILE_OWNER};
    args.insert(args.end(), mode.begin(), mode.end());
    owner_ = Spawn(args, fds[1], -1);
    close(fds[1]);
    const bool ready = ReadLine(fds[0]) == "ready";
    close(fds[0]);
    return ready;
  }

 private:
  pid_t server_ = 0;
  pid_t owner_ = 0;
  std::string display_;
};

struct OwnerCase {
  const char* name;
  std::vector<std::string> owner;          // the owner's mode and arguments
  kt53::detail::ClipboardLimits limits;    // of the paste
  std::function<void(XServer&)> before;    // runs just before the paste (may be empty)
  std::function<void(XServer&)> beside;    // runs beside the paste (may be empty)
  std::optional<std::u16string> expected;  // the paste's outcome
};

std::u16string Xs(size_t n) { return std::u16string(n, u'x'); }

TEST(X11Clipboard, HostileOwnersAndServers) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  const kt53::detail::ClipboardLimits generous{milliseconds(60000), size_t{64} << 20};
  const kt53::detail::ClipboardLimits one_second{milliseconds(1000), size_t{1} << 30};
  const auto after = [](milliseconds wait, int signal) {
    return [wait, signal](XServer& x) {
      std::this_thread::sleep_for(wait);
      kill(x.pid(), signal);
    };
  };
  const std::vector<OwnerCase> cases = {
      {"a large text through INCR arrives whole",
       {"incr", "3000000"},
       generous,
       {},
       {},
       Xs(3000000)},
      {"a NUL is handed on as it is (the tool ends the text there)",
       {"text"},
       generous,
       {},
       {},
       std::u16string(u"1 2\0 3 4", 8)},
      {"an INCR answer without end passes the size limit",
       {"endless"},
       {milliseconds(60000), size_t{1} << 20},
       {},
       {},
       std::nullopt},
      {"an INCR answer without end passes the deadline",
       {"endless"},
       one_second,
       {},
       {},
       std::nullopt},
      {"an owner that never answers", {"silent"}, one_second, {}, {}, std::nullopt},
      {"a server stopped before the paste",
       {"text"},
       one_second,
       [](XServer& x) { kill(x.pid(), SIGSTOP); },
       {},
       std::nullopt},
      {"a server stopped during an INCR transfer",
       {"endless"},
       one_second,
       {},
       after(milliseconds(200), SIGSTOP),
       std::nullopt},
      {"a server killed during an INCR transfer",
       {"endless"},
       one_second,
       {},
       after(milliseconds(200), SIGKILL),
       std::nullopt},
      {"a server killed during a finite INCR transfer gives no part of it",
       {"slow", "3000000"},
       generous,
       {},
       after(milliseconds(200), SIGKILL),
       std::nullopt},
      {"a text type in 16-bit items is no text", {"wide"}, generous, {}, {}, std::nullopt},
      {"a SIGCHLD ignored by the caller still tells a cut transfer from a whole one",
       {"slow", "3000000"},
       generous,
       [](XServer&) { signal(SIGCHLD, SIG_IGN); },
       after(milliseconds(200), SIGKILL),
       std::nullopt},
      {"a SIGCHLD ignored by the caller still lets the paste tell a whole text",
       {"text"},
       generous,
       [](XServer&) { signal(SIGCHLD, SIG_IGN); },
       {},
       std::u16string(u"1 2\0 3 4", 8)},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    XServer x;
    ASSERT_TRUE(x.Up());
    ASSERT_TRUE(x.Own(c.owner));
    std::unique_ptr<kt53::detail::Clipboard> clipboard = kt53::detail::MakeX11Clipboard(c.limits);
    if (c.before) c.before(x);
    std::thread beside;
    if (c.beside) beside = std::thread(c.beside, std::ref(x));
    const std::optional<std::u16string> text = clipboard->Text();
    signal(SIGCHLD, SIG_DFL);
    if (beside.joinable()) beside.join();
    EXPECT_EQ(text.has_value(), c.expected.has_value());
    if (text && c.expected) {
      EXPECT_EQ(text->size(), c.expected->size());
      EXPECT_TRUE(*text == *c.expected);
    }
  }
}

TEST(X11Clipboard, NoDisplayOrOneThatIsNotThereGivesNoText) {
  const kt53::detail::ClipboardLimits limits{milliseconds(5000), size_t{1} << 20};
  for (const char* display : {"", ":0.999", "/nonexistent/socket:0"}) {
    SCOPED_TRACE(display);
    if (*display == '\0') {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display, 1);
    }
    EXPECT_FALSE(kt53::detail::MakeX11Clipboard(limits)->Text().has_value());
  }
}

}  // namespace
