#include "app/Unit1.h"

#include <algorithm>
#include <exception>

#include "exchange/TextFile.h"
#include "exchange/ToolSupport.h"
#include "platform/MyFuncSys.h"
#include "util/MyFunc.h"

namespace {

// StripBlanks(text) is not empty, without building the stripped copy of a large text.
bool HasVisibleChar(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= 0x20 && c != u' ' && c != u'\u3000'; });
}

// A failed answer must not leave the host its own file: it would carry out its own entity
// lines again. The same guard SaveTempFile applies to its failures.
void RemoveHostFile(const std::u16string& target) {
  if (ExistsFile(target)) RemoveFile(target);
}

}  // namespace

std::u16string ExtractFolder(const std::u16string& path) {
  return path.substr(0, kt53::FolderLength(path));
}

std::u16string ChangeExtension(const std::u16string& path, const std::u16string& ext) {
  const size_t name = kt53::FolderLength(path);
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || dot < name) return path + ext;
  return path.substr(0, dot) + ext;
}

TForm1::TForm1(kt53::detail::FormWindow& window) : window_(window) {}

TForm1::~TForm1() = default;

void TForm1::OpenDatFile() {
  int32_t v[4] = {50, 50, 320, 240};
  try {
    if (ExistsFile(DatFile)) {
      // Anything larger than a placement file can be is not one: the defaults stand.
      if (auto lines = kt53::detail::LoadLines(DatFile, kMaxDatFileBytes)) {
        for (size_t i = 0; i < lines->size() && i < 4; ++i) v[i] = TextToInt((*lines)[i]);
      }
    }
  } catch (const std::exception&) {
    // Unreadable counts as absent; the values read so far stay.
  }
  window_.SetPlacement(v[0], v[1], v[2], v[3]);
}

void TForm1::SaveDatFile() {
  bool saved = false;
  try {
    const std::u16string lines[4] = {IntToText(window_.Left()), IntToText(window_.Top()),
                                     IntToText(window_.Width()), IntToText(window_.Height())};
    saved = kt53::detail::SaveLines(DatFile, lines, 4, true);
  } catch (const std::exception&) {
    saved = false;
  }
  if (!saved && ExistsFile(DatFile)) RemoveFile(DatFile);
}

void TForm1::FormShow() {
  std::u16string exe;
  try {
    exe = kt53::CurrentServices().ExecutablePath();
    AppPath = ExtractFolder(exe);
    DatFile = ChangeExtension(exe, u".dat");
    // Made now, so that the close event needs no memory to name the file it must answer in.
    exchange_file_ = AppPath + std::u16string(kt53::kExchangeFileName);
    // An interrupted run must not leave the host its own file to carry out again.
    kt53::detail::GuardAnswerFile(exchange_file_);
  } catch (const std::exception&) {
    exe.clear();
  }
  if (exe.empty()) {
    // Without its own folder the tool cannot tell its files from anyone else's: it touches
    // none and ends at once.
    AppPath.clear();
    DatFile.clear();
    exchange_file_.clear();
    folder_found_ = false;
    closed_ = true;
    return;
  }
  OpenDatFile();
  window_.SetLabelText(u"");
  OKflag = true;
  try {
    JG = std::make_unique<TJGdata>();
    // The answer needs only the host file's encoding: its entities are never read.
    JG->OpenTempFileMojiCode(exchange_file_);
    JG->S_Init();
  } catch (const std::exception&) {
    // Out of memory: the transfer below still runs with whatever could be made.
  }
  Close();
}

void TForm1::FormClose() {
  Transfer();
  kt53::detail::ReleaseAnswerFile();
  JG.reset();
  SaveDatFile();
}

void TForm1::Transfer() {
  if (!OKflag || exchange_file_.empty()) return;
  const std::u16string& target = exchange_file_;
  try {
    window_.SetMemoText(u"");
    if (std::optional<std::u16string> text = kt53::detail::CurrentClipboard().Text()) {
      // Clipboard text ends at its first NUL, as Windows hands it out and as the host reads.
      const size_t nul = text->find(u'\0');
      if (nul != std::u16string::npos) text->resize(nul);
      window_.SetMemoText(*text);
    }
    const std::u16string memo = window_.MemoText();
    if (HasVisibleChar(memo)) {
      // The clipboard's text goes out exactly as it is.
      std::string bytes = "\xEF\xBB\xBF";
      kt53::detail::AppendUtf8(bytes, memo);
      if (!kt53::CurrentServices().WriteFile(target, bytes)) RemoveHostFile(target);
    } else if (JG) {
      JG->S_Comment(kNoDataMessage);
      JG->SaveTempFile(target);
    } else {
      RemoveHostFile(target);  // no object to answer with: at least the host runs nothing
    }
  } catch (const std::exception&) {
    RemoveHostFile(target);
  }
  window_.SetMemoText(u"");
}

void TForm1::Button1Click() {
  OKflag = true;
  Close();
}

void TForm1::Button2Click() {
  OKflag = false;
  Close();
}

void TForm1::Close() {
  if (closed_) return;
  closed_ = true;
  FormClose();
}
