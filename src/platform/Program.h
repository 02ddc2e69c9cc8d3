// The seam for what only the program needs: the clipboard and the window. The exchange
// library never uses it, so a tool built on the library links no clipboard or window code.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kt53::detail {

// The system clipboard. The native one is used unless a test installs its own object with
// ScopedClipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text, or nullopt when it holds none, cannot be read, or a transfer
  // fails, stalls or grows past its limits.
  virtual std::optional<std::u16string> Text() = 0;
};

// Limits of one clipboard transfer: the whole transfer ends by the deadline, and a text
// larger than max_bytes (as UTF-8) counts as no text.
struct ClipboardLimits {
  std::chrono::milliseconds deadline{5000};
  size_t max_bytes = size_t{256} << 20;
};

// The clipboard in force: a test's override, else the native one.
Clipboard& CurrentClipboard();
// The native clipboard of this build (X11 CLIPBOARD selection, or Win32).
Clipboard& NativeClipboard();

// Installs an override for the lifetime of this object (nestable, restores the previous).
class ScopedClipboard {
 public:
  explicit ScopedClipboard(Clipboard& c);
  ~ScopedClipboard();
  ScopedClipboard(const ScopedClipboard&) = delete;
  ScopedClipboard& operator=(const ScopedClipboard&) = delete;

 private:
  Clipboard* previous_;
};

// The answer file's guard against an interrupted run (a signal on POSIX; a console or
// session-end event on Windows): the host must never carry out its own file again, nor find
// part of an answer. A kill that no program can catch (SIGKILL, TerminateProcess) is the limit.
//
// Installs the handlers; the program's entry point calls it once. Signals that the program was
// started with ignored stay ignored.
void InstallInterruptHandlers();
// From now on an interruption removes the file at path, or empties it where its folder takes no
// removal (a link is removed, never followed). The path is prepared here, so that the handler
// needs neither memory nor locks.
void GuardAnswerFile(const std::u16string& path);
// The answer is settled (written, or its failure handled): an interruption leaves it alone.
void ReleaseAnswerFile();
// What the handlers do to the guarded file; safe to call from a signal handler.
void RemoveGuardedFile() noexcept;

// The main window as the application logic sees it. The backend owns the real (or
// headless) window and calls the form's show and close handlers.
class FormWindow {
 public:
  virtual ~FormWindow() = default;
  // Outer placement in screen pixels; setters take any value without a range check.
  virtual void SetPlacement(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  virtual int32_t Left() const = 0;
  virtual int32_t Top() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void SetLabelText(const std::u16string& text) = 0;
  // The multi-line text box: whole text, exactly as set.
  virtual void SetMemoText(const std::u16string& text) = 0;
  virtual std::u16string MemoText() const = 0;
};

}  // namespace kt53::detail
