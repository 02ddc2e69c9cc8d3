// Children through posix_spawn (never a shell), waited for by polling so that a time limit
// and an interrupt can both end the wait; the child leads a process group of its own, so a
// kill reaches what it started too (Wine's server and loader).
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/Process.h"
#include "util/Unicode.h"

extern char** environ;

namespace kt53::detail {

namespace {

volatile sig_atomic_t g_interrupt = 0;

extern "C" void OnInterrupt(int sig) { g_interrupt = sig; }

void Sleep(long nanoseconds) {
  timespec ts{0, nanoseconds};
  nanosleep(&ts, nullptr);
}

// Ends the child's group: a polite TERM first, KILL if it is still there.
void KillGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      kill(-pid, SIGKILL);
      return;
    }
    Sleep(10'000'000);
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

ProcessEnd RunProcess(const std::filesystem::path& program, const std::vector<std::u16string>& args,
                      const ProcessOptions& options) {
  ProcessEnd end;
  std::vector<std::string> argv_text{program.string()};
  for (const std::u16string& a : args) argv_text.push_back(EncodeUtf8Escaped(a));
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  // The child starts with the default handlers, whatever this process caught.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  if (!options.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  }
  if (options.stdout_to_stderr) posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    end.error = std::strerror(rc);
    return end;
  }

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      // The group may outlive its leader (a server the tool started): it goes with it.
      kill(-pid, SIGKILL);
      if (WIFSIGNALED(status)) {
        end.how = ProcessEnd::How::Crashed;
        end.code = WTERMSIG(status);
      } else {
        end.how = ProcessEnd::How::Exited;
        end.code = WEXITSTATUS(status);
      }
      return end;
    }
    if (got < 0 && errno != EINTR) {
      end.error = std::strerror(errno);
      return end;
    }
    if (g_interrupt != 0) {
      KillGroup(pid);
      end.how = ProcessEnd::How::Interrupted;
      end.code = g_interrupt;
      return end;
    }
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
    if (options.timeout_seconds > 0 && ran.count() >= options.timeout_seconds) {
      KillGroup(pid);
      end.how = ProcessEnd::How::TimedOut;
      return end;
    }
    Sleep(5'000'000);
  }
}

void CatchInterrupts() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int CaughtInterrupt() { return g_interrupt; }

std::filesystem::path MakeScratchFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string name = (base / "kt53-run-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) return {};
  return name;
}

std::filesystem::path PathOf(const std::u16string& text) {
  return std::filesystem::path(EncodeUtf8Escaped(text));
}

std::u16string TextOf(const std::filesystem::path& path) {
  return DecodeUtf8Escaped(path.native());
}

std::filesystem::path FindOnPath(const std::u16string& name) {
  const char* path = getenv("PATH");
  if (path == nullptr) return {};
  const std::string file = EncodeUtf8Escaped(name);
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(dir) / file;
      if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

void BinaryStdout() {}

}  // namespace kt53::detail
