// The answer file's guard on POSIX: SIGTERM, SIGINT and SIGHUP remove the host's file (or empty
// it), then end the program by the same signal, so whoever waits still sees how it ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/Program.h"
#include "platform/posix/PosixServices.h"

namespace kt53::detail {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The guarded path, published once it is whole; null: nothing guarded.
std::atomic<const char*> g_guarded{nullptr};

std::string& Storage() {
  static std::string path;
  return path;
}

void OnInterrupt(int sig) {
  RemoveGuardedFile();
  // The default action ends the program once the handler returns.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// Blocks the guarded signals in this thread for its lifetime: the handler never sees the path
// half changed.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

void InstallInterruptHandlers() {
  for (const int sig : kSignals) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction act = {};
    act.sa_handler = OnInterrupt;
    sigemptyset(&act.sa_mask);
    for (const int other : kSignals) sigaddset(&act.sa_mask, other);
    sigaction(sig, &act, nullptr);
  }
}

void GuardAnswerFile(const std::u16string& path) {
  const BlockedSignals blocked;
  g_guarded.store(nullptr);
  Storage() = PathBytes(path);
  if (!Storage().empty()) g_guarded.store(Storage().c_str());
}

void ReleaseAnswerFile() { g_guarded.store(nullptr); }

void RemoveGuardedFile() noexcept {
  const char* path = g_guarded.load();
  if (path == nullptr) return;
  struct stat named, led;
  if (lstat(path, &named) != 0) return;
  if (S_ISLNK(named.st_mode)) {
    // As the failed save does: a link to a file goes, whatever it leads to stays.
    if (stat(path, &led) == 0 && S_ISREG(led.st_mode)) unlink(path);
    return;
  }
  if (!S_ISREG(named.st_mode) || unlink(path) == 0) return;
  // A folder that takes no removal: no answer is left if the file is empty.
  const int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  const bool emptied = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ftruncate(fd, 0) == 0;
  static_cast<void>(emptied);  // nothing more can be done from here
  close(fd);
}

}  // namespace kt53::detail
