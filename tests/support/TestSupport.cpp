/*
 * Supports the tests with text conversion, scratch folders, shell runs and whole-file access, and
 * with a services object whose failures a test can script. The fake forwards to the native
 * services unless a hook or a replacement is set, so a test changes just the calls it cares about.
 * Paths travel as UTF-16 and become UTF-8 at the standard library's streams.
 */
#include "support/TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "exchange/TextFile.h"
#include "platform/posix/PosixServices.h"

namespace testing_support {

std::vector<std::string> Buffered(const TJGdata& d) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < d.t_MemN; ++i) out.push_back(U8(d.t_Mem[static_cast<size_t>(i)]));
  return out;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kt53-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs tmpl's own writable buffer; made
  // points into that buffer and is copied into path_ before tmpl goes.
  const char* made = mkdtemp(tmpl.data());
  path_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::u16string TempDir::File(std::u16string_view name) const {
  return U16(path_.string()) + u"/" + std::u16string(name);
}

// Strict: one malformed sequence anywhere gives an empty string, not a partly decoded one.
std::u16string U16(std::string_view utf8) {
  std::u16string out;
  kt53::detail::DecodeUtf8(utf8, out);
  return out;
}

std::string U8(std::u16string_view text) {
  std::string out;
  kt53::detail::AppendUtf8(out, text);
  return out;
}

// Captures standard output only; standard error is not redirected unless the command does it.
ShellResult RunShell(const std::string& command) {
  ShellResult r;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  // pclose returns a wait status, not an exit code: exit 3 must be unpacked to give 3. An end
  // other than a normal exit gives -1.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::optional<std::string> ReadBytes(const std::u16string& path) {
  std::ifstream in(U8(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  // For an empty file this sets failbit on s, yet str() still gives "", so empty stays distinct
  // from the nullopt of a file that cannot be opened.
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::u16string& path, std::string_view bytes) {
  std::ofstream out(U8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FakeServices::FakeServices()
    : kt53::detail::ForwardingServices(kt53::NativeServices()),
      scope_(*this),
      clipboard_scope_(*this) {}

FakeServices::~FakeServices() = default;

void FakeServices::UseCodeset(const std::string& codeset) {
  // From here on the four Ansi calls go to this object; files still go through base_.
  ansi_ = kt53::detail::MakePosixServices(codeset);
}

std::u16string FakeServices::ExecutablePath() {
  return exe_path ? *exe_path : base_.ExecutablePath();
}

bool FakeServices::EraseFile(const std::u16string& p) {
  if (fail_delete && fail_delete(p)) return false;
  return base_.EraseFile(p);
}

std::optional<std::string> FakeServices::ReadFile(const std::u16string& p) {
  // Tested before fail_read, so throwing wins when both hooks match.
  if (throw_read && throw_read(p)) throw std::bad_alloc();
  if (fail_read && fail_read(p)) return std::nullopt;
  return base_.ReadFile(p);
}

bool FakeServices::ReadFileInPieces(const std::u16string& p, size_t piece_size,
                                    const std::function<bool(std::string_view)>& sink) {
  if (throw_read && throw_read(p)) throw std::bad_alloc();
  // A scripted failure returns before sink has seen a single piece.
  if (fail_read && fail_read(p)) return false;
  return base_.ReadFileInPieces(p, piece_size, sink);
}

bool FakeServices::WriteFile(const std::u16string& p, std::string_view b) {
  // Counts attempts, those that fail_write refuses included.
  ++writes;
  if (fail_write && fail_write(p)) return false;
  return base_.WriteFile(p, b);
}

bool FakeServices::AnsiIsUtf8() { return ansi_ ? ansi_->AnsiIsUtf8() : base_.AnsiIsUtf8(); }

std::u16string FakeServices::AnsiDecode(std::string_view b) {
  return ansi_ ? ansi_->AnsiDecode(b) : base_.AnsiDecode(b);
}

std::u16string FakeServices::AnsiDecodeChecked(std::string_view b,
                                               std::vector<kt53::UndecodedBytes>& undecoded) {
  return ansi_ ? ansi_->AnsiDecodeChecked(b, undecoded) : base_.AnsiDecodeChecked(b, undecoded);
}

std::string FakeServices::AnsiEncode(std::u16string_view t) {
  return ansi_ ? ansi_->AnsiEncode(t) : base_.AnsiEncode(t);
}

std::optional<std::u16string> FakeServices::Text() {
  if (clipboard_fails) return std::nullopt;
  return clipboard;
}

}  // namespace testing_support
