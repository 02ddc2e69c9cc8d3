// Children through CreateProcessW with a command line quoted by the rules that
// CommandLineToArgvW undoes, waited for in short steps so that a time limit and Ctrl+C can
// both end the wait; a job object takes what the child starts down with it. The child's
// standard input is the null device unless asked, so a tool never waits for a key.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <system_error>

#include "platform/Process.h"

namespace kt53::detail {

namespace {

volatile LONG g_interrupt = 0;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  InterlockedExchange(&g_interrupt, event == CTRL_C_EVENT ? 2 : 15);
  return TRUE;
}

// One argument quoted so that the child's C runtime reads it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

std::string LastError() { return std::system_category().message(static_cast<int>(GetLastError())); }

// The null device as an inheritable handle, for a stream the child must not have.
HANDLE NullDevice() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// This process's environment block with the given variables set or replaced.
std::wstring EnvironmentBlock(
    const std::vector<std::pair<std::u16string, std::u16string>>& changes) {
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e != L'\0'; e += wcslen(e) + 1) {
      const std::wstring entry(e);
      bool replaced = false;
      for (const auto& change : changes) {
        const std::wstring prefix = Wide(change.first) + L"=";
        replaced = replaced || _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0;
      }
      if (!replaced) block += entry + L'\0';
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& change : changes) {
    block += Wide(change.first) + L"=" + Wide(change.second) + L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

ProcessEnd RunProcess(const std::filesystem::path& program, const std::vector<std::u16string>& args,
                      const ProcessOptions& options) {
  ProcessEnd end;
  std::wstring line;
  AppendQuoted(line, program.wstring());
  for (const std::u16string& a : args) {
    line += L' ';
    AppendQuoted(line, Wide(a));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  const HANDLE null_device = NullDevice();
  const auto stream = [&](DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return Usable(h) ? h : null_device;
  };
  si.hStdInput = options.inherit_stdin ? stream(STD_INPUT_HANDLE) : null_device;
  si.hStdOutput = stream(options.stdout_to_stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  si.hStdError = stream(STD_ERROR_HANDLE);
  std::wstring env;
  if (!options.environment.empty()) env = EnvironmentBlock(options.environment);
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  PROCESS_INFORMATION pi{};
  const std::wstring folder = options.folder.wstring();
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                      env.empty() ? nullptr : env.data(), folder.empty() ? nullptr : folder.c_str(),
                      &si, &pi)) {
    end.error = LastError();
    if (job != nullptr) CloseHandle(job);
    if (Usable(null_device)) CloseHandle(null_device);
    return end;
  }
  if (Usable(null_device)) CloseHandle(null_device);
  if (job != nullptr) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      // Exception codes (0xC0000005 and the like) are what a crash leaves as exit code.
      end.how = code >= 0xC0000000u ? ProcessEnd::How::Crashed : ProcessEnd::How::Exited;
      end.code = static_cast<int>(code);
      break;
    }
    if (g_interrupt != 0) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 5000);
      end.how = ProcessEnd::How::Interrupted;
      end.code = static_cast<int>(g_interrupt);
      break;
    }
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
    if (options.timeout_seconds > 0 && ran.count() >= options.timeout_seconds) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 5000);
      end.how = ProcessEnd::How::TimedOut;
      break;
    }
  }
  CloseHandle(pi.hProcess);
  // Whatever the child left running goes with it. Only a process that broke away from the
  // job before it was assigned (none can: the child starts suspended) would remain.
  if (job != nullptr) {
    TerminateJobObject(job, 1);
    CloseHandle(job);
  }
  return end;
}

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int CaughtInterrupt() { return static_cast<int>(g_interrupt); }

std::FILE* CreateNewFile(const std::filesystem::path& file) {
  // CREATE_NEW fails on anything already there, a symbolic link or junction included.
  const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) _close(fd);
  return f;
}

std::filesystem::path MakeScratchFolder() {
  std::error_code ec;
  const std::filesystem::path base =
      std::filesystem::absolute(std::filesystem::temp_directory_path(ec), ec);
  if (ec) return {};
  std::random_device seed;
  std::mt19937 rng(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir =
        base / (L"kt53-run-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(rng() % 1000000u));
    if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

bool RemoveTree(const std::filesystem::path& folder) noexcept {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return !ec;
}

std::filesystem::path PathOf(const std::u16string& text) {
  return std::filesystem::path(Wide(text));
}

std::u16string TextOf(const std::filesystem::path& path) {
  const std::wstring& w = path.native();
  return std::u16string(w.begin(), w.end());
}

std::filesystem::path FindOnPath(const std::u16string& name) {
  wchar_t found[MAX_PATH * 4];
  const std::wstring file = Wide(name);
  const DWORD n = SearchPathW(nullptr, file.c_str(), L".exe", MAX_PATH * 4, found, nullptr);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  return std::filesystem::path(found);
}

void BinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

// A closed stream has no handle: the child gets the null device in its place (RunProcess),
// and this process's writes to it fail, as they should.
void GuardStandardStreams() {}

std::optional<std::u16string> Environment(const std::u16string& name) {
  const std::wstring n = Wide(name);
  const DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(n.c_str(), value.data(), size);
  value.resize(got);
  return std::u16string(value.begin(), value.end());
}

void SetEnvironment(const std::u16string& name, const std::u16string& value) {
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

bool HasLocale(const std::string&) { return true; }

}  // namespace kt53::detail
