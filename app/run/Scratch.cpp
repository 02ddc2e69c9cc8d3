#include "app/run/Scratch.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>

#include "app/run/Run.h"
#include "exchange/ToolSupport.h"
#include "platform/Process.h"

namespace kt53::run {

namespace {

namespace fs = std::filesystem;
using kt53::detail::TextOf;

// The scratch folder of this run, for the terminate handler; set while it exists.
const fs::path* g_scratch = nullptr;

[[noreturn]] void OnTerminate() {
  if (g_scratch != nullptr) kt53::detail::RemoveTree(*g_scratch);
  std::abort();
}

}  // namespace

bool HasExtension(const fs::path& p, std::u16string_view wanted) {
  std::u16string ext = TextOf(p.extension());
  for (char16_t& c : ext) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return ext == wanted;
}

// The folder goes whatever happens after it was made: a return, an exception, and a
// terminate (the runtime out of memory for the exception itself) too.
Scratch::Scratch() : dir_(kt53::detail::MakeScratchFolder()) {
  if (!dir_.empty()) {
    g_scratch = &dir_;
    std::set_terminate(OnTerminate);
  }
}

Scratch::~Scratch() {
  g_scratch = nullptr;
  if (!dir_.empty()) kt53::detail::RemoveTree(dir_);
}

int Scratch::Stage(const fs::path& tool, const fs::path& host, bool windows_tool) {
  std::error_code ec;
  tool_copy_ = tool_dir() / tool.filename();
  // Windows starts no program from a path past MAX_PATH, as the host would not either: say
  // so before the start fails with a "file not found".
  constexpr size_t kLongestProgramPath = 259;
  const size_t path_length = TextOf(tool_copy_).size();
  if (kt53::kWindowsPaths && path_length > kLongestProgramPath) {
    const size_t name_length = TextOf(tool_copy_.filename()).size();
    const size_t room =
        kLongestProgramPath - std::min(kLongestProgramPath, path_length - name_length);
    Say("cannot run the tool: its copy in the scratch folder, " + Utf8(tool_copy_) + ", is " +
        std::to_string(path_length) + " characters long, and Windows starts no program from a " +
        "path of more than 259 (MAX_PATH); a name of at most " + std::to_string(room) +
        " characters fits here (or set TMP to a shorter folder)");
    return kCannotRun;
  }
  // A copy, not a link: the tool finds its folder from its own path, which a link resolves.
  if (!fs::create_directory(tool_dir(), ec) || !fs::create_directory(current(), ec) ||
      !fs::copy_file(tool, tool_copy_, ec) || !fs::copy_file(host, answer_file(), ec)) {
    Say("cannot copy into the scratch folder: " + ec.message());
    return kCannotRun;
  }
  fs::permissions(tool_copy_, fs::perms::owner_exec, fs::perm_options::add, ec);
  if (windows_tool) {
    const fs::path from = tool.parent_path().empty() ? fs::path(".") : tool.parent_path();
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
      std::error_code entry_ec;
      if (HasExtension(e.path(), u".dll") && e.is_regular_file(entry_ec) &&
          !fs::copy_file(e.path(), tool_dir() / e.path().filename(), entry_ec)) {
        Say("cannot copy " + Utf8(e.path()) + " into the scratch folder: " + entry_ec.message());
        return kCannotRun;
      }
    }
  }
  host_written_ = fs::last_write_time(answer_file(), ec);
  return 0;
}

}  // namespace kt53::run
