// The answer file's guard on Windows: console events (Ctrl+C, Ctrl+Break, closing the console,
// log-off, shut-down) and the end of the session, which the window passes on, remove the
// host's file (or empty it) before the program is ended.
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/Program.h"
#include "platform/win32/Win32Path.h"

namespace kt53::detail {
namespace {

// The guarded path, published once it is whole; null: nothing guarded.
std::atomic<const wchar_t*> g_guarded{nullptr};

std::wstring& Storage() {
  static std::wstring path;
  return path;
}

// FALSE: the next handler, the system's, ends the program.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RemoveGuardedFile();
  return FALSE;
}

}  // namespace

void InstallInterruptHandlers() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void GuardAnswerFile(const std::u16string& path) {
  g_guarded.store(nullptr);
  Storage() = ExtendedPath(path);
  if (!Storage().empty()) g_guarded.store(Storage().c_str());
}

void ReleaseAnswerFile() { g_guarded.store(nullptr); }

void RemoveGuardedFile() noexcept {
  const wchar_t* path = g_guarded.load();
  if (path == nullptr) return;
  const DWORD attr = ::GetFileAttributesW(path);
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
  // A link goes itself, whatever it leads to stays.
  if (::DeleteFileW(path) || (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
  // A folder that takes no removal: no answer is left if the file is empty.
  const HANDLE h =
      ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  if (::GetFileType(h) == FILE_TYPE_DISK) ::SetEndOfFile(h);
  ::CloseHandle(h);
}

}  // namespace kt53::detail
