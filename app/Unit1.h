// The tool's one window: on show it reads the host's exchange file, on close it hands the
// clipboard's text (or a no-data comment) back as the new exchange file.
#pragma once

#include <memory>
#include <string>

#include "exchange/JwwGaibu.h"
#include "platform/Platform.h"
#include "platform/Program.h"

// Application title and window caption.
inline constexpr char16_t kAppTitle[] =
    u"kt53 - \u30AF\u30EA\u30C3\u30D7\u30DC\u30FC\u30C9\u304B\u3089\u5EA7\u6A19\u30D5\u30A1"
    u"\u30A4\u30EB";
// The comment written when the clipboard holds no text.
inline constexpr char16_t kNoDataMessage[] =
    u"\u30AF\u30EA\u30C3\u30D7\u30DC\u30FC\u30C9\u5185\u306B\u30C7\u30FC\u30BF\u304C\u3042"
    u"\u308A\u307E\u305B\u3093\u3002";
// The placement file holds four short numbers; a larger file is not read.
inline constexpr size_t kMaxDatFileBytes = 4096;

class TForm1 {
 public:
  explicit TForm1(kt53::detail::FormWindow& window);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  std::u16string AppPath;       // folder of the executable, with the separator at the end
  std::u16string DatFile;       // placement file: the executable's path with ".dat"
  bool OKflag = false;          // true: closing transfers the clipboard's text
  std::unique_ptr<TJGdata> JG;  // exists from FormShow to FormClose

  // Restores the placement (50, 50, 320, 240 unless the placement file says otherwise).
  void OpenDatFile();
  // Stores the placement; a failed save leaves no placement file.
  void SaveDatFile();

  // Show event: paths, placement, reads the exchange file, then asks to close.
  void FormShow();
  // Close event: the clipboard transfer (when OKflag), releases JG, stores the placement.
  void FormClose();
  void Button1Click();  // OK: transfer, then close
  void Button2Click();  // Cancel: close without transfer

  // A close request. The close event runs once; later requests (a click that was already
  // queued) are ignored, so nothing touches the released exchange object.
  void Close();
  // True once the close event has run: the program may end.
  bool Closed() const { return closed_; }
  // False when the show event could not find the executable's folder: the run touched no
  // file and the program should end with a failure.
  bool FolderFound() const { return folder_found_; }

 private:
  // The clipboard transfer of the close event (when OKflag).
  void Transfer();

  kt53::detail::FormWindow& window_;
  std::u16string exchange_file_;  // JWC_TEMP.TXT beside the executable, made with AppPath
  bool closed_ = false;
  bool folder_found_ = true;
};

// Folder part of a path: everything up to and including the last separator.
std::u16string ExtractFolder(const std::u16string& path);
// The path with its file name's extension replaced by (or appended with) ext.
std::u16string ChangeExtension(const std::u16string& path, const std::u16string& ext);
