#include "app/run/Scratch.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>

#include "app/run/Run.h"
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
