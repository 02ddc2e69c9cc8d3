// The Win32 clipboard of the program: CF_UNICODETEXT, or CF_TEXT in the ANSI code page.
#include <windows.h>

#include <climits>
#include <string>

#include "platform/Program.h"
#include "platform/win32/Win32Path.h"

namespace kt53::detail {
namespace {

// Holds the clipboard open for one read; a failed open means "no text".
class ClipboardLock {
 public:
  ClipboardLock() {
    // Another program may hold the clipboard for a moment (a clipboard viewer, the one
    // that just copied); a few short retries ride that out.
    for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
      open_ = ::OpenClipboard(nullptr) != 0;
      if (!open_) ::Sleep(10);
    }
  }
  ~ClipboardLock() {
    if (open_) ::CloseClipboard();
  }
  ClipboardLock(const ClipboardLock&) = delete;
  ClipboardLock& operator=(const ClipboardLock&) = delete;
  bool Open() const { return open_; }

 private:
  bool open_ = false;
};

// The text of a clipboard handle up to its first NUL, never reading past the block.
template <typename Char>
std::basic_string<Char> ReadGlobalText(HANDLE data) {
  if (data == nullptr) return {};
  const SIZE_T bytes = ::GlobalSize(data);
  const auto* p = static_cast<const Char*>(::GlobalLock(data));
  if (p == nullptr) return {};
  const size_t max_chars = bytes / sizeof(Char);
  size_t n = 0;
  while (n < max_chars && p[n] != 0) ++n;
  std::basic_string<Char> text(p, n);
  ::GlobalUnlock(data);
  return text;
}

// CF_TEXT is in the system's ANSI code page, whatever code page host files were said to be in.
std::u16string FromSystemCodePage(const std::string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
  const int in = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), in, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  const int done = ::MultiByteToWideChar(CP_ACP, 0, text.data(), in, out.data(), n);
  out.resize(done > 0 ? static_cast<size_t>(done) : 0);
  return ToU16(out);
}

class Win32Clipboard final : public Clipboard {
 public:
  std::optional<std::u16string> Text() override {
    try {
      ClipboardLock lock;
      if (!lock.Open()) return std::nullopt;
      // The system converts between its text formats on demand, so text placed as
      // CF_TEXT or CF_OEMTEXT is handed out as CF_UNICODETEXT too.
      if (::IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
          return ToU16(ReadGlobalText<wchar_t>(data));
        }
      }
      if (::IsClipboardFormatAvailable(CF_TEXT)) {
        if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
          return FromSystemCodePage(ReadGlobalText<char>(data));
        }
      }
      return std::nullopt;
    } catch (...) {
      return std::nullopt;
    }
  }
};

}  // namespace

Clipboard& NativeClipboard() {
  static Win32Clipboard clipboard;
  return clipboard;
}

}  // namespace kt53::detail
