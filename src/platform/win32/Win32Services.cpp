// Win32 backend of kt53::Services: wide-character calls throughout, so paths with
// characters outside the ANSI code page work, and long paths get the "\\?\" prefix.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NativeBackend.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Path.h"
#include "util/Unicode.h"

namespace kt53::detail {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16");

// True when code page cp holds a character for every byte of bytes.
bool DecodesStrictly(UINT cp, std::string_view bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  return ::MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data(),
                               static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

void AddUndecoded(std::vector<UndecodedBytes>& out, size_t at, size_t length) {
  if (!out.empty() && out.back().offset + out.back().length == at) {
    out.back().length += length;
  } else {
    out.push_back({at, length});
  }
}

// Appends the runs of bytes that cp holds no character for. The system tells only whether a
// text converts: a line that does not is taken apart character by character.
void FindUndecoded(UINT cp, std::string_view bytes, std::vector<UndecodedBytes>& out) {
  if (DecodesStrictly(cp, bytes)) return;
  if (cp == CP_UTF8) {
    ForEachInvalidUtf8Run(bytes, [&](size_t at, size_t length) { AddUndecoded(out, at, length); });
    return;
  }
  CPINFO info{};
  const bool double_byte = ::GetCPInfo(cp, &info) && info.MaxCharSize > 1;
  size_t start = 0;
  while (start < bytes.size()) {
    // Line breaks are single bytes in every code page the library knows.
    size_t end = bytes.find_first_of("\r\n", start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    if (!DecodesStrictly(cp, bytes.substr(start, end - start))) {
      for (size_t i = start; i < end;) {
        const bool lead =
            double_byte && i + 1 < end && ::IsDBCSLeadByteEx(cp, static_cast<BYTE>(bytes[i]));
        const size_t n = lead ? 2 : 1;
        if (DecodesStrictly(cp, bytes.substr(i, n))) {
          i += n;
        } else {
          AddUndecoded(out, i, 1);
          ++i;
        }
      }
    }
    start = end;
  }
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }
  bool Close() {
    const bool ok = !Valid() || ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// A regular file held open; each pass reads it from its start at its own offsets.
class Win32InputFile final : public InputFile {
 public:
  explicit Win32InputFile(HANDLE h) : h_(h) {}

  bool ReadInPieces(size_t piece_size, const std::function<bool(std::string_view)>& sink) override {
    try {
      std::string piece(std::max<size_t>(piece_size, 1), '\0');
      size_t filled = 0;
      ULONGLONG at = 0;
      for (;;) {
        const size_t want = std::min<size_t>(piece.size() - filled, 1u << 30);
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(h_.Get(), piece.data() + filled, static_cast<DWORD>(want), &got, &where)) {
          if (::GetLastError() == ERROR_HANDLE_EOF) break;
          return false;
        }
        if (got == 0) break;
        filled += got;
        at += got;
        if (filled == piece.size()) {
          if (!sink(piece)) return true;
          filled = 0;
        }
      }
      if (filled > 0) sink(std::string_view(piece).substr(0, filled));
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  LONGLONG Size() const {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(h_.Get(), &size) ? size.QuadPart : -1;
  }

 private:
  Handle h_;
};

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME;
}

// Opens a regular file for reading; other readers may look on, nobody may write while it is
// read. A folder is refused before the open, and what was opened is checked: a device, a pipe
// or a console is not a file on a disk.
OpenedFile OpenRegular(const std::u16string& path) {
  if (path.empty()) return {nullptr, OpenFailure::kMissing};
  const std::wstring p = ExtendedPath(path);
  if (p.empty()) return {nullptr, OpenFailure::kMissing};
  const DWORD attr = ::GetFileAttributesW(p.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {nullptr, OpenFailure::kNotRegular};
  }
  const HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return {nullptr, IsMissing(::GetLastError()) ? OpenFailure::kMissing : OpenFailure::kFailed};
  }
  auto file = std::make_unique<Win32InputFile>(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK) return {nullptr, OpenFailure::kNotRegular};
  if (!::GetFileInformationByHandle(h, &info)) return {nullptr, OpenFailure::kFailed};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {nullptr, OpenFailure::kNotRegular};
  }
  return {std::move(file), OpenFailure::kNone};
}

// What a save may do with the name it writes: false when the name leads to something that is
// not a file on a disk (a folder, a device), also through a link. A link itself is replaced
// by the rename, never written through.
bool MayReplace(const std::wstring& target) {
  const DWORD attr = ::GetFileAttributesW(target.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return IsMissing(::GetLastError());
  Handle h(::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.Valid()) {
    // A link that leads nowhere is replaced like a missing file.
    return (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsMissing(::GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(h.Get()) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h.Get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

class Win32Services final : public NativeBackend {
 public:
  std::u16string ExecutablePath() override {
    try {
      std::wstring buf(MAX_PATH, L'\0');
      for (;;) {
        const DWORD size = static_cast<DWORD>(buf.size());
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), size);
        if (n == 0) return {};
        if (n < size) {
          buf.resize(n);
          break;
        }
        // Truncated: the path is longer than the buffer (long-path folders).
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
      }
      return ToU16(StripExtendedPrefix(buf));
    } catch (...) {
      return {};
    }
  }

  bool FileExists(const std::u16string& path) override {
    if (path.empty()) return false;
    try {
      const std::wstring p = ExtendedPath(path);
      const DWORD attr = ::GetFileAttributesW(p.c_str());
      if (attr == INVALID_FILE_ATTRIBUTES) return false;
      if ((attr & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
      }
      // A link: ask about its target, which opening it reaches.
      Handle h(::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!h.Valid()) return false;
      BY_HANDLE_FILE_INFORMATION info{};
      if (!::GetFileInformationByHandle(h.Get(), &info)) return false;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    } catch (...) {
      return false;
    }
  }

  bool EraseFile(const std::u16string& path) override {
    if (path.empty()) return false;
    try {
      return ::DeleteFileW(ExtendedPath(path).c_str()) != 0;
    } catch (...) {
      return false;
    }
  }

  std::optional<std::string> ReadFile(const std::u16string& path) override {
    try {
      const OpenedFile opened = OpenRegular(path);
      if (!opened.file) return std::nullopt;
      const LONGLONG size = static_cast<Win32InputFile&>(*opened.file).Size();
      return ReadWholeFile(*opened.file, size > 0 ? static_cast<size_t>(size) : 0);
    } catch (...) {
      return std::nullopt;
    }
  }

  OpenedFile OpenForReading(const std::u16string& path) override { return OpenRegular(path); }

  bool WriteFile(const std::u16string& path, std::string_view bytes) override {
    if (path.empty()) return false;
    std::wstring temp;
    try {
      const std::wstring target = ExtendedPath(path);
      if (target.empty() || !MayReplace(target)) return false;
      RemoveStaleTemporaries(path);
      // The temporary's own path gets the long-path prefix when it needs it.
      temp = ExtendedPath(TemporaryName(path));
      if (temp.empty()) return false;
      // Opened without sharing: no other run can delete it while it is written.
      Handle h(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!h.Valid()) {
        const DWORD error = ::GetLastError();
        temp.clear();
        return error == ERROR_ACCESS_DENIED && WriteInPlace(target, bytes);
      }
      bool ok = WriteAll(h.Get(), bytes) && ::FlushFileBuffers(h.Get()) != 0;
      ok = h.Close() && ok;
      ok = ok && ::MoveFileExW(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      if (!ok) ::DeleteFileW(temp.c_str());
      return ok;
    } catch (...) {
      if (!temp.empty()) ::DeleteFileW(temp.c_str());
      return false;
    }
  }

  bool AnsiIsUtf8() override { return CodePage() == CP_UTF8; }

  std::u16string AnsiDecode(std::string_view bytes) override {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return {};
    try {
      const int in = static_cast<int>(bytes.size());
      const UINT cp = CodePage();
      const int n = ::MultiByteToWideChar(cp, 0, bytes.data(), in, nullptr, 0);
      if (n <= 0) return {};
      std::wstring out(static_cast<size_t>(n), L'\0');
      const int done = ::MultiByteToWideChar(cp, 0, bytes.data(), in, out.data(), n);
      out.resize(done > 0 ? static_cast<size_t>(done) : 0);
      return ToU16(out);
    } catch (...) {
      return {};
    }
  }

  std::u16string AnsiDecodeChecked(std::string_view bytes,
                                   std::vector<UndecodedBytes>& undecoded) override {
    std::u16string text = AnsiDecode(bytes);
    FindUndecoded(CodePage(), bytes, undecoded);
    return text;
  }

  std::string AnsiEncode(std::u16string_view text) override {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
    try {
      const std::wstring w = ToWide(text);
      const int in = static_cast<int>(w.size());
      // Characters the code page lacks get the system's best fit or its default character.
      const UINT cp = CodePage();
      const int n = ::WideCharToMultiByte(cp, 0, w.data(), in, nullptr, 0, nullptr, nullptr);
      if (n <= 0) return {};
      std::string out(static_cast<size_t>(n), '\0');
      const int done = ::WideCharToMultiByte(cp, 0, w.data(), in, out.data(), n, nullptr, nullptr);
      out.resize(done > 0 ? static_cast<size_t>(done) : 0);
      return out;
    } catch (...) {
      return {};
    }
  }

  bool EscapeDown() override {
    if (const EscapeSource source = CurrentEscapeSource()) return source();
    return (static_cast<unsigned short>(::GetAsyncKeyState(VK_ESCAPE)) & 0x8000u) != 0;
  }

 private:
  // The chosen code page, else the system's ANSI code page.
  static UINT CodePage() {
    const uint32_t chosen = AnsiCodePage();
    return chosen != 0 ? static_cast<UINT>(chosen) : ::GetACP();
  }

  static std::wstring StripExtendedPrefix(const std::wstring& p) {
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + p.substr(8);
    if (p.rfind(L"\\\\?\\", 0) == 0) return p.substr(4);
    return p;
  }

  // A fresh, short name beside target, so the final rename stays within one volume and a
  // target near the length limit does not push the temporary past it.
  static std::u16string TemporaryName(const std::u16string& target) {
    static unsigned counter = 0;
    const std::u16string folder = FolderOf(target);
    if (!folder.empty() && folder.size() == target.size()) return {};
    return folder +
           ToU16(L"~kt53." + std::to_wstring(::GetCurrentProcessId()) + L"." +
                 std::to_wstring(::GetTickCount64()) + L"." + std::to_wstring(++counter) + L".tmp");
  }

  // The folder part of a path, with its separator; empty for a bare name.
  static std::u16string FolderOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"\\/:");
    return slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
  }

  // Removes the temporaries that killed saves left beside path. One that a running save
  // writes is open without sharing and cannot be deleted; the age guards the moment between
  // its closing and its rename.
  static void RemoveStaleTemporaries(const std::u16string& path) {
    const std::u16string folder = FolderOf(path);
    const std::wstring pattern = ExtendedPath(folder + u"~kt53.*.tmp");
    if (pattern.empty()) return;
    FILETIME now_ft;
    ::GetSystemTimeAsFileTime(&now_ft);
    const ULONGLONG now = (ULONGLONG{now_ft.dwHighDateTime} << 32) | now_ft.dwLowDateTime;
    constexpr ULONGLONG kMinuteIn100ns = 60ULL * 10000000ULL;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const ULONGLONG written = (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) |
                                found.ftLastWriteTime.dwLowDateTime;
      if (written + kMinuteIn100ns > now) continue;
      const std::wstring name = found.cFileName;
      ::DeleteFileW(ExtendedPath(folder + std::u16string(name.begin(), name.end())).c_str());
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }

  // Writes an existing file in place, for a folder that takes no new file. Not atomic, so it
  // is only the fallback. A link is never written through, nor anything but a file on a disk;
  // once the old content is cut, any failure cuts it again to nothing, so that the host never
  // finds part of an answer.
  static bool WriteInPlace(const std::wstring& target, std::string_view bytes) {
    Handle h(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.Valid()) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h.Get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      return false;
    }
    bool ok = ::SetEndOfFile(h.Get()) != 0 && WriteAll(h.Get(), bytes) &&
              ::FlushFileBuffers(h.Get()) != 0;
    if (!ok) {
      LARGE_INTEGER start{};
      if (::SetFilePointerEx(h.Get(), start, nullptr, FILE_BEGIN)) ::SetEndOfFile(h.Get());
    }
    return h.Close() && ok;
  }

  static bool WriteAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
      const DWORD want = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
      DWORD wrote = 0;
      if (!::WriteFile(h, bytes.data(), want, &wrote, nullptr) || wrote == 0) return false;
      bytes.remove_prefix(wrote);
    }
    return true;
  }
};

}  // namespace

bool NativeConverts(uint32_t code_page) {
  return CodePageName(code_page) != nullptr && ::IsValidCodePage(static_cast<UINT>(code_page));
}

bool NativeDecodesWhole(uint32_t code_page, std::string_view bytes) {
  return DecodesStrictly(static_cast<UINT>(code_page), bytes);
}

uint32_t NativeSystemCodePage() {
  const UINT acp = ::GetACP();
  return CodePageName(acp) != nullptr ? acp : 0;
}

}  // namespace kt53::detail

namespace kt53 {

Services& NativeServices() {
  static detail::Win32Services services;
  return services;
}

}  // namespace kt53
