// Shared test support: temporary folders, byte helpers and replaceable platform services.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "platform/ForwardingServices.h"
#include "platform/Platform.h"
#include "platform/Program.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The UTF-16 path of a file in the folder.
  std::u16string File(std::u16string_view name) const;

 private:
  std::filesystem::path path_;
};

// UTF-16 <-> UTF-8 for readable test texts.
std::u16string U16(std::string_view utf8);
std::string U8(std::u16string_view text);

// The buffered lines of d (positions 0..t_MemN-1), as UTF-8.
std::vector<std::string> Buffered(const TJGdata& d);

// Whole-file bytes; nullopt when the file cannot be read.
std::optional<std::string> ReadBytes(const std::u16string& path);
void WriteBytes(const std::u16string& path, std::string_view bytes);

// What a shell command printed on standard output and its exit code (-1 when it did not
// exit by itself).
struct ShellResult {
  int rc = -1;
  std::string out;
};
ShellResult RunShell(const std::string& command);

// Native services and a clipboard with switches for what a test wants to fake. Installs
// itself on construction and restores the previous services and clipboard when it goes.
class FakeServices : public kt53::detail::ForwardingServices, public kt53::detail::Clipboard {
 public:
  FakeServices();
  ~FakeServices() override;

  // Makes the "ANSI code page" an iconv code set ("CP932", "UTF-8", ...).
  void UseCodeset(const std::string& codeset);

  std::optional<std::u16string> exe_path;                  // ExecutablePath
  std::optional<std::u16string> clipboard;                 // ClipboardText (nullopt: no text)
  bool clipboard_fails = false;                            // ClipboardText cannot be read
  std::function<bool()> escape = [] { return false; };     // EscapeDown
  std::function<bool(const std::u16string&)> fail_read;    // ReadFile fails when true
  std::function<bool(const std::u16string&)> throw_read;   // reading throws bad_alloc when true
  std::function<bool(const std::u16string&)> fail_write;   // WriteFile fails when true
  std::function<bool(const std::u16string&)> fail_delete;  // EraseFile fails when true
  int writes = 0;                                          // WriteFile calls

  std::u16string ExecutablePath() override;
  bool EraseFile(const std::u16string& p) override;
  std::optional<std::string> ReadFile(const std::u16string& p) override;
  // The native reading in pieces, with the read switches above.
  bool ReadFileInPieces(const std::u16string& p, size_t piece_size,
                        const std::function<bool(std::string_view)>& sink) override;
  bool WriteFile(const std::u16string& p, std::string_view b) override;
  bool AnsiIsUtf8() override;
  std::u16string AnsiDecode(std::string_view b) override;
  std::u16string AnsiDecodeChecked(std::string_view b,
                                   std::vector<kt53::UndecodedBytes>& undecoded) override;
  std::string AnsiEncode(std::u16string_view t) override;
  bool EscapeDown() override { return escape(); }
  std::optional<std::u16string> Text() override;

 private:
  std::unique_ptr<kt53::Services> ansi_;
  kt53::ScopedServices scope_;
  kt53::detail::ScopedClipboard clipboard_scope_;
};

}  // namespace testing_support
