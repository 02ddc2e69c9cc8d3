// The seam to the operating system for the library: files, code pages and the Escape key.
// Everything outside platform/ reaches them only through these interfaces, so a test can
// replace any of them (a failing save, a CP932 code page). What only the program needs, the
// clipboard and the window, is not part of the library and not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt53 {

// A file held open for reading. Every pass reads this one file from its start, whatever
// happens to its name meanwhile.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Hands the file's bytes from its start to sink in pieces of at most piece_size bytes; sink
  // returns false to stop early. False when reading fails.
  virtual bool ReadInPieces(size_t piece_size,
                            const std::function<bool(std::string_view)>& sink) = 0;
};

// Why a file could not be opened for reading.
enum class OpenFailure {
  kNone,
  kMissing,     // no such file (a dangling link included), or an empty name
  kNotRegular,  // a folder, a FIFO, a device or a socket, links followed
  kFailed,      // it exists but could not be opened
};

// An opened file, or why there is none.
struct OpenedFile {
  std::unique_ptr<InputFile> file;  // null when failure is not kNone
  OpenFailure failure = OpenFailure::kNone;
};

// A run of bytes that a code page holds no character for: where it starts in the bytes
// decoded, and how many bytes it holds. The decoder reads each as U+FFFD.
struct UndecodedBytes {
  size_t offset = 0;
  size_t length = 0;
};

// Services of the operating system. The native backend is used unless a test installs
// its own object with ScopedServices.
class Services {
 public:
  virtual ~Services() = default;

  // Full path of the running executable (UTF-16), empty if it cannot be found.
  virtual std::u16string ExecutablePath() = 0;
  // True when a regular file (links followed) exists at path.
  virtual bool FileExists(const std::u16string& path) = 0;
  // Deletes a file; false on every failure.
  virtual bool EraseFile(const std::u16string& path) = 0;
  // Whole file content, read with other writers shut out where the OS allows it;
  // nullopt on any failure.
  virtual std::optional<std::string> ReadFile(const std::u16string& path) = 0;
  // Reads the file from its start and hands its bytes to sink in pieces of at most
  // piece_size bytes; sink returns false to stop early. False when the file cannot be opened
  // or read. Built on ReadFile unless a backend reads in pieces itself.
  virtual bool ReadFileInPieces(const std::u16string& path, size_t piece_size,
                                const std::function<bool(std::string_view)>& sink);
  // Opens a regular file (links followed) once for reading. Nothing is waited for: a FIFO or
  // a device put in the file's place is refused, never read. The default asks FileExists and
  // reads by name through ReadFileInPieces, for services that fake only those.
  virtual OpenedFile OpenForReading(const std::u16string& path);
  // Replaces the file atomically: a temporary file in the same folder is written, flushed
  // and renamed over path; the result never carries set-user-ID, set-group-ID or sticky
  // bits. Where the folder takes no new file but the file itself is writable, the file is
  // written in place. On failure no temporary is left. Temporaries that a killed run left
  // in that folder are removed, never one that a running save still writes.
  // A save writes only over a regular file and never through a link: a name that leads to a
  // folder, FIFO or device (a link to one included) is refused and left untouched; a link to
  // a file, or one that leads nowhere, is replaced by the new file, whose mode is then the
  // ordinary one under the umask. A failed write in place leaves the file empty, never a part
  // of the answer, and a link is never written in place.
  virtual bool WriteFile(const std::u16string& path, std::string_view bytes) = 0;

  // True when the system's ANSI code page is UTF-8.
  virtual bool AnsiIsUtf8() = 0;
  // Decodes bytes of the ANSI code page (the system's own conversion, lenient).
  virtual std::u16string AnsiDecode(std::string_view bytes) = 0;
  // AnsiDecode that also appends to undecoded every run of bytes the code page holds no
  // character for, in the order of the bytes; a U+FFFD the bytes spell in UTF-8 is a
  // character like any other. The default asks AnsiDecode, and where its text holds U+FFFD,
  // decodes line by line to find the lines that hold the undecodable bytes (no code page but
  // UTF-8 has a byte sequence for U+FFFD itself).
  virtual std::u16string AnsiDecodeChecked(std::string_view bytes,
                                           std::vector<UndecodedBytes>& undecoded);
  // Encodes into the ANSI code page; characters it cannot hold become the system's
  // replacement.
  virtual std::string AnsiEncode(std::u16string_view text) = 0;

  // True while the Escape key is down at this moment: the installed EscapeSource when there
  // is one, else the keyboard on Windows; POSIX has no keyboard of its own here (false).
  virtual bool EscapeDown() = 0;
};

// A tool's own answer to "is Escape down now".
using EscapeSource = bool (*)();
// Installs the source the native EscapeDown asks (nullptr: none); returns the previous one.
EscapeSource SetEscapeSource(EscapeSource source);
// The installed source, or nullptr.
EscapeSource CurrentEscapeSource();

// The code page of files without a byte-order mark. A host on Windows writes them in its
// ANSI code page (932 on a Japanese system), which need not be this system's; a tool that
// knows it says so, and the native backend then reads and answers in it.
//
// The Windows code pages a host runs on, by number: 874, 932, 936, 949, 950, 1250 to 1258
// and 65001 (UTF-8). True when code_page is one of them and this system converts it.
bool CodePageAvailable(uint32_t code_page);
// The code page that text names: 1 to 5 decimal digits and nothing else ("932"); nullopt
// otherwise. Whether it is available is CodePageAvailable's answer.
std::optional<uint32_t> CodePageNumber(std::string_view text);
// Makes the native backend decode and encode files without a mark in code_page (0: the
// system's own again: the locale's code set on POSIX, CP_ACP on Windows). False, and nothing
// changes, for a code page that is not available.
bool SetAnsiCodePage(uint32_t code_page);
// The code page chosen by SetAnsiCodePage, else the one the environment variable
// KT53_CODE_PAGE names when it is available; 0 when the system's own is in force.
uint32_t AnsiCodePage();
// The code page that files without a mark are read in now: AnsiCodePage() when one is chosen,
// else the system's own (65001 for UTF-8); 0 when that is none of the code pages above.
uint32_t CodePageInForce();
// True when every byte of bytes decodes in code_page by this system's own conversion,
// whatever code page is in force; false when code_page is not available. A text cut anywhere
// but after a line break may cut a character.
bool DecodesIn(uint32_t code_page, std::string_view bytes);

// The services in force: a test's override, else the native backend.
Services& CurrentServices();
// The native backend of this build (POSIX or Win32).
Services& NativeServices();

// Installs an override for the lifetime of this object (nestable, restores the previous).
class ScopedServices {
 public:
  explicit ScopedServices(Services& s);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services* previous_;
};

}  // namespace kt53
