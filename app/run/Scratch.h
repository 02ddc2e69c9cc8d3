// The scratch folder of a run: the tool's own folder, in which it finds the host's file as
// JWC_TEMP.TXT, and another folder that stands for the host's current one. Removed in every
// case, the C++ runtime's own abort included.
#pragma once

#include <filesystem>

namespace kt53::run {

class Scratch {
 public:
  // A new scratch folder in the system's temporary folder; ok() false when none could be made.
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool ok() const { return !dir_.empty(); }
  const std::filesystem::path& dir() const { return dir_; }

  // Copies tool (with the DLLs beside a Windows tool, which it loads first) into the tool's
  // folder and host beside it as JWC_TEMP.TXT; 0, or the exit code after the message.
  int Stage(const std::filesystem::path& tool, const std::filesystem::path& host,
            bool windows_tool);

  std::filesystem::path tool_dir() const { return dir_ / "tool"; }
  std::filesystem::path current() const { return dir_ / "current"; }
  std::filesystem::path answer_file() const { return tool_dir() / "JWC_TEMP.TXT"; }
  const std::filesystem::path& tool_copy() const { return tool_copy_; }
  // When JWC_TEMP.TXT was written: a tool that never touched it left it so.
  std::filesystem::file_time_type host_written() const { return host_written_; }

 private:
  std::filesystem::path dir_, tool_copy_;
  std::filesystem::file_time_type host_written_{};
};

// Whether p's extension is wanted (".exe"), in any case.
bool HasExtension(const std::filesystem::path& p, std::u16string_view wanted);

}  // namespace kt53::run
