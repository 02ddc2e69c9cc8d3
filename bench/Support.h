// Pieces shared by the benchmarks and the measuring driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/Unit1.h"
#include "platform/ForwardingServices.h"
#include "platform/HeadlessWindow.h"
#include "platform/Platform.h"

namespace bench_support {

inline std::u16string Wide(const std::string& ascii_path) {
  return std::u16string(ascii_path.begin(), ascii_path.end());
}

// Native services with a given executable path and clipboard text.
class ToolServices : public kt53::detail::ForwardingServices, public kt53::detail::Clipboard {
 public:
  ToolServices(std::u16string exe, const std::u16string& clipboard)
      : kt53::detail::ForwardingServices(kt53::NativeServices()),
        exe_(std::move(exe)),
        clipboard_(clipboard),
        scope_(*this),
        clipboard_scope_(*this) {}
  std::u16string ExecutablePath() override { return exe_; }
  // A copy, as the system's clipboard hands out its text.
  std::optional<std::u16string> Text() override { return clipboard_; }

 private:
  std::u16string exe_;
  const std::u16string& clipboard_;
  kt53::ScopedServices scope_;
  kt53::detail::ScopedClipboard clipboard_scope_;
};

// About `bytes` of exchange lines, as a user copies a coordinate file.
inline std::u16string ClipboardLines(uint64_t bytes) {
  std::u16string text;
  text.reserve(static_cast<size_t>(bytes) + 64);
  for (uint64_t i = 0; text.size() < bytes; ++i) {
    const std::string line = std::to_string(i % 100000) + ".25 " + std::to_string(i % 777) + " " +
                             std::to_string(i % 4093) + " -12.5\r\n";
    text.append(line.begin(), line.end());
  }
  return text;
}

// The small file the host writes before it starts the tool.
inline void PutHostFile(const std::string& folder) {
  kt53::NativeServices().WriteFile(Wide(folder + "JWC_TEMP.TXT"),
                                   "\xEF\xBB\xBFhk 0\r\nhzs 841 594\r\n0 0 100 100\r\n");
}

// One run of the tool in `folder` (ending in '/'), the host's file already there.
inline void RunTool(const std::string& folder, const std::u16string& clipboard) {
  ToolServices services(Wide(folder + "kt53"), clipboard);
  kt53::detail::HeadlessWindow window;
  TForm1 form(window);
  form.FormShow();
}

}  // namespace bench_support
