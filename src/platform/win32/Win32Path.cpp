#include "platform/win32/Win32Path.h"

#include <windows.h>

namespace kt53::detail {

std::wstring ToWide(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

std::u16string ToU16(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

std::wstring ExtendedPath(std::u16string_view path) {
  // A NUL would cut the path short and name another file: such a path names none.
  if (path.find(u'\0') != std::u16string_view::npos) return {};
  std::wstring p = ToWide(path);
  // Folders are limited to MAX_PATH - 12 characters without the prefix.
  if (p.size() < MAX_PATH - 12 || p.rfind(L"\\\\?\\", 0) == 0 || p.rfind(L"\\\\.\\", 0) == 0) {
    return p;
  }
  const DWORD n = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return p;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return p;
  full.resize(got);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return p;
}

}  // namespace kt53::detail
