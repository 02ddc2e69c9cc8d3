// Starting and watching other programs, for the tools around the library (kt53-run): a
// child with its own folder and a time limit, scratch folders, and the interrupts that must
// not leave a child or a folder behind. Neither the library nor the program uses it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kt53::detail {

// How a child ended.
struct ProcessEnd {
  enum class How { Exited, Crashed, TimedOut, Interrupted, Stopped, NotStarted };
  How how = How::NotStarted;
  // Exited: the exit status. Crashed: the signal (POSIX) or the exception code (Windows).
  // Interrupted: the signal that stopped this process's wait (CatchInterrupts). Stopped: the
  // signal that stopped the child (SIGTTOU when it set terminal modes, SIGTTIN when it read).
  int code = 0;
  std::string error;  // NotStarted: why, in English
};

struct ProcessOptions {
  std::filesystem::path folder;   // the child's working folder; empty: this process's
  double timeout_seconds = 0;     // ended (killed) when it runs longer; 0: no limit
  bool stdout_to_stderr = false;  // the child's standard output goes to this standard error
  bool inherit_stdin = false;     // else the child reads the null device, never a terminal
  // Variables set (or replaced) in the child's environment alone.
  std::vector<std::pair<std::u16string, std::u16string>> environment;
};

// Starts program with args (no shell: each argument reaches the child as it is) and waits
// for it. However it ends, nothing it started is left running: on POSIX this process is a
// subreaper and ends every descendant; on Windows the child runs in a job that is closed.
// A child stopped by a signal (a terminal it may not use) is reported at once and ended.
ProcessEnd RunProcess(const std::filesystem::path& program, const std::vector<std::u16string>& args,
                      const ProcessOptions& options);

// Gives each closed standard stream the null device (standard output read-only, so that a
// write to it still fails), and makes a write to a closed pipe an error rather than a
// signal: every later write can be checked.
void GuardStandardStreams();

// From now on no signal that would end this process and can be caught ends it at once
// (Ctrl+C, Ctrl+\, termination, hang-up, a CPU time limit, the user and real-time signals;
// on Windows Ctrl+C, Ctrl+Break and console close): RunProcess returns Interrupted, and the
// caller tidies up and exits. Faults of this process's own (SIGSEGV, SIGABRT...) still end it.
void CatchInterrupts();
// The interrupt caught so far (a signal number; 2 for Ctrl+C on Windows), else 0.
int CaughtInterrupt();

// Creates file anew for writing, with the ordinary mode under the umask; nullptr when
// anything is there already (errno EEXIST), a symbolic link included, which is never followed.
std::FILE* CreateNewFile(const std::filesystem::path& file);

// A new empty folder of this process's own in the system's temporary folder, as an
// absolute path (a relative TMPDIR included); empty path on failure.
std::filesystem::path MakeScratchFolder();

// Removes folder and all it holds without allocating memory where the system allows it
// (Linux), so that even a process out of memory, or one about to abort, leaves nothing.
bool RemoveTree(const std::filesystem::path& folder) noexcept;

// A path given as UTF-16 (as kt53::Arguments gives it) as a file-system path, and back.
std::filesystem::path PathOf(const std::u16string& text);
std::u16string TextOf(const std::filesystem::path& path);

// The full path of an executable named name in a folder of PATH; empty when there is none.
std::filesystem::path FindOnPath(const std::u16string& name);

// Standard output takes bytes as they are (no line-break translation on Windows).
void BinaryStdout();

// This process's environment variable name; nullopt when it is not set. Setting one passes
// it to every child started later.
std::optional<std::u16string> Environment(const std::u16string& name);
void SetEnvironment(const std::u16string& name, const std::u16string& value);

// Whether the system has the locale name (such as "ja_JP.UTF-8"); true on Windows, where
// code pages need no locale.
bool HasLocale(const std::string& name);

}  // namespace kt53::detail
