// The one seam to the operating system. Everything outside platform/ reaches files, code
// pages, the keyboard, the clipboard and the window only through these interfaces, so a
// test can replace any of them (a failing save, a CP932 code page, a given clipboard).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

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
  virtual bool DeleteFile(const std::u16string& path) = 0;
  // Whole file content, read with other writers shut out where the OS allows it;
  // nullopt on any failure.
  virtual std::optional<std::string> ReadFile(const std::u16string& path) = 0;
  // Replaces the file atomically: a temporary file in the same folder is written, flushed
  // and renamed over path. On failure path is untouched and no temporary is left.
  virtual bool WriteFile(const std::u16string& path, std::string_view bytes) = 0;

  // True when the system's ANSI code page is UTF-8.
  virtual bool AnsiIsUtf8() = 0;
  // Decodes bytes of the ANSI code page (the system's own conversion, lenient).
  virtual std::u16string AnsiDecode(std::string_view bytes) = 0;
  // Encodes into the ANSI code page; characters it cannot hold become the system's
  // replacement.
  virtual std::string AnsiEncode(std::u16string_view text) = 0;

  // True while the Escape key is down at this moment.
  virtual bool EscapeDown() = 0;
  // The clipboard's text, or nullopt when it holds none or cannot be read.
  virtual std::optional<std::u16string> ClipboardText() = 0;
};

// The services in force: a test's override, else the native backend.
Services& Current();
// The native backend of this build (POSIX or Win32).
Services& Native();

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

// Forwards every call to another Services object; tests derive from it and override only
// what they fake.
class ForwardingServices : public Services {
 public:
  explicit ForwardingServices(Services& base) : base_(base) {}
  std::u16string ExecutablePath() override { return base_.ExecutablePath(); }
  bool FileExists(const std::u16string& p) override { return base_.FileExists(p); }
  bool DeleteFile(const std::u16string& p) override { return base_.DeleteFile(p); }
  std::optional<std::string> ReadFile(const std::u16string& p) override {
    return base_.ReadFile(p);
  }
  bool WriteFile(const std::u16string& p, std::string_view b) override {
    return base_.WriteFile(p, b);
  }
  bool AnsiIsUtf8() override { return base_.AnsiIsUtf8(); }
  std::u16string AnsiDecode(std::string_view b) override { return base_.AnsiDecode(b); }
  std::string AnsiEncode(std::u16string_view t) override { return base_.AnsiEncode(t); }
  bool EscapeDown() override { return base_.EscapeDown(); }
  std::optional<std::u16string> ClipboardText() override { return base_.ClipboardText(); }

 protected:
  Services& base_;
};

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

}  // namespace platform
