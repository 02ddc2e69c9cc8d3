// The tool's process: what starts it (the tool itself, or Wine for a Windows tool on POSIX),
// its environment, and how its end becomes kt53-run's exit code. Starting, waiting for and
// ending the whole process tree is the platform's RunProcess.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/run/Options.h"
#include "platform/Process.h"

namespace kt53::run {

class ToolProcess {
 public:
  // Finds what runs the tool; 0, or the exit code after the message (no Wine for a .exe).
  int Prepare(const Options& o, bool windows_tool);

  // Runs the staged copy tool_copy in the folder current and waits for it. 0 when it ended
  // by itself (its status in status), else the exit code after the message.
  int Run(const Options& o, const std::filesystem::path& tool_copy,
          const std::filesystem::path& current, int& status);

 private:
  std::filesystem::path program_;  // empty: the tool itself
  kt53::detail::ProcessOptions options_;
};

// Whether a Windows tool's status, with its answer untouched, is Wine's own failure to start
// it (a DLL it needs is missing): Wine passes on the low byte of Windows' loader status.
bool WineCouldNotStart(int status);

}  // namespace kt53::run
