// Children through posix_spawn (never a shell), waited for by polling so that a time limit,
// an interrupt and a stop can all end the wait. The child leads a process group of its own,
// and this process is a subreaper (Linux), so what the child started (Wine's server, a
// daemon that left the group with setsid) stays below it and is ended with it.
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Process.h"
#include "util/Unicode.h"

extern char** environ;

namespace kt53::detail {

namespace {

volatile sig_atomic_t g_interrupt = 0;

extern "C" void OnInterrupt(int sig) { g_interrupt = sig; }

// The signals whose default action ends a process and that come from outside it (a key, kill,
// a limit): all but SIGKILL and SIGSTOP, and the faults of the process's own doing.
std::vector<int> InterruptSignals() {
  std::vector<int> signals{SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
                           SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

// Signals that would end this process for a write that failed (to a closed pipe, past the
// file size limit): ignored, so that the write returns an error the caller reports.
constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

void Sleep(long nanoseconds) {
  timespec ts{0, nanoseconds};
  nanosleep(&ts, nullptr);
}

// Ends the child's group: a polite TERM first, KILL if it is still there.
void KillGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  kill(-pid, SIGCONT);  // a stopped child takes its TERM only once it runs
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    Sleep(10'000'000);
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The living processes below this one, found through /proc (empty where there is none).
std::vector<pid_t> Descendants() {
  std::vector<std::pair<pid_t, pid_t>> parent_of;  // (pid, parent) of every living process
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* e = readdir(proc)) {
      if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
      const std::string stat_path = std::string("/proc/") + e->d_name + "/stat";
      std::FILE* f = std::fopen(stat_path.c_str(), "re");
      if (f == nullptr) continue;
      char line[512];
      const size_t n = std::fread(line, 1, sizeof line - 1, f);
      std::fclose(f);
      line[n] = '\0';
      // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
      const char* close = std::strrchr(line, ')');
      char state = 0;
      int ppid = 0;
      if (close == nullptr || std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) continue;
      if (state != 'Z' && state != 'X') parent_of.emplace_back(std::atoi(e->d_name), ppid);
    }
    closedir(proc);
  }
  std::vector<pid_t> found{getpid()};
  for (size_t i = 0; i < found.size(); ++i) {
    for (const auto& [pid, ppid] : parent_of) {
      if (ppid == found[i]) found.push_back(pid);
    }
  }
  found.erase(found.begin());
  return found;
}

void ReapAll() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// Ends whatever the child left running: TERM (so that Wine's server saves its registry) to
// each process as it is found, KILL after a second, until no process below this one is left.
void EndDescendants() {
  std::vector<pid_t> warned;
  for (int round = 0; round < 300; ++round) {
    ReapAll();
    const std::vector<pid_t> left = Descendants();
    if (left.empty()) return;
    for (pid_t p : left) {
      if (round >= 100) {
        kill(p, SIGKILL);
      } else if (std::find(warned.begin(), warned.end(), p) == warned.end()) {
        warned.push_back(p);
        kill(p, SIGTERM);
        kill(p, SIGCONT);
      }
    }
    Sleep(10'000'000);
  }
}

}  // namespace

ProcessEnd RunProcess(const std::filesystem::path& program, const std::vector<std::u16string>& args,
                      const ProcessOptions& options) {
  ProcessEnd end;
#ifdef __linux__
  // Orphans of the child's tree come to this process instead of init, so none escapes.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  std::vector<std::string> argv_text{program.string()};
  for (const std::u16string& a : args) argv_text.push_back(EncodeUtf8Escaped(a));
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : options.environment) {
      const std::string n = EncodeUtf8Escaped(name) + "=";
      replaced = replaced || entry.starts_with(n);
    }
    if (!replaced) env_text.emplace_back(entry);
  }
  for (const auto& [name, value] : options.environment) {
    env_text.push_back(EncodeUtf8Escaped(name) + "=" + EncodeUtf8Escaped(value));
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  // The child starts with the default handlers, whatever this process caught.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : InterruptSignals()) sigaddset(&defaults, sig);
  for (int sig : kWriteSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  if (!options.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  }
  if (!options.inherit_stdin) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.stdout_to_stderr) posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    end.error = std::strerror(rc);
    return end;
  }

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (got == pid && WIFSTOPPED(status)) {
      KillGroup(pid);
      end.how = ProcessEnd::How::Stopped;
      end.code = WSTOPSIG(status);
      break;
    }
    if (got == pid) {
      if (WIFSIGNALED(status)) {
        end.how = ProcessEnd::How::Crashed;
        end.code = WTERMSIG(status);
      } else {
        end.how = ProcessEnd::How::Exited;
        end.code = WEXITSTATUS(status);
      }
      break;
    }
    if (got < 0 && errno != EINTR) {
      end.error = std::strerror(errno);
      break;
    }
    if (g_interrupt != 0) {
      KillGroup(pid);
      end.how = ProcessEnd::How::Interrupted;
      end.code = g_interrupt;
      break;
    }
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
    if (options.timeout_seconds > 0 && ran.count() >= options.timeout_seconds) {
      KillGroup(pid);
      end.how = ProcessEnd::How::TimedOut;
      break;
    }
    Sleep(5'000'000);
  }
  // The group may outlive its leader (a server the tool started), and so may a process that
  // left the group: all of them go with it.
  kill(-pid, SIGTERM);
  EndDescendants();
  return end;
}

void GuardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, since the ones below it are open.
    const int got = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      close(got);
    }
  }
  for (int sig : kWriteSignals) signal(sig, SIG_IGN);
}

void CatchInterrupts() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : InterruptSignals()) sigaction(sig, &sa, nullptr);
}

int CaughtInterrupt() { return g_interrupt; }

std::FILE* CreateNewFile(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

std::filesystem::path MakeScratchFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // A relative TMPDIR would name another place once the child runs in its own folder.
  base = std::filesystem::absolute(base, ec);
  if (ec) return {};
  std::string name = (base / "kt53-run-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) return {};
  return name;
}

#ifdef __linux__
namespace {

// The entries of the folder open as fd go, read with a buffer on the stack; false when one
// stays. Deeper folders than a tool could mean in earnest are left to the caller.
bool EmptyFolder(int fd, int depth) {
  struct Entry {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
  };
  alignas(8) char buffer[2048];
  for (int pass = 0; pass < 1000; ++pass) {
    lseek(fd, 0, SEEK_SET);
    bool removed = false, left = false;
    for (;;) {
      const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const Entry*>(buffer + at);
        at += e->reclen;
        const char* name = e->name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        const int sub = depth < 64 ? openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW) : -1;
        if (sub >= 0) {
          EmptyFolder(sub, depth + 1);
          close(sub);
        }
        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) {
          removed = true;
        } else {
          left = true;
        }
      }
    }
    if (!left) return true;
    if (!removed) return false;
  }
  return false;
}

}  // namespace
#endif

bool RemoveTree(const std::filesystem::path& folder) noexcept {
#ifdef __linux__
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) {
    EmptyFolder(fd, 0);
    close(fd);
    if (rmdir(folder.c_str()) == 0) return true;
  }
#endif
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return !ec;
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

std::optional<std::u16string> Environment(const std::u16string& name) {
  const char* value = getenv(EncodeUtf8Escaped(name).c_str());
  if (value == nullptr) return std::nullopt;
  return DecodeUtf8Escaped(value);
}

void SetEnvironment(const std::u16string& name, const std::u16string& value) {
  setenv(EncodeUtf8Escaped(name).c_str(), EncodeUtf8Escaped(value).c_str(), 1);
}

bool HasLocale(const std::string& name) {
  const locale_t l = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  freelocale(l);
  return true;
}

}  // namespace kt53::detail
