// Life cycle, command buffer and the two file operations of the exchange object.
#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/CommandLine.h"
#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/TextFile.h"
#include "platform/MyFuncSys.h"
#include "platform/Platform.h"

namespace {

using kt53::Defaults;

// Resets every element of a list and gives it length n.
template <typename T>
void ResetList(std::vector<T>& v, size_t n) {
  v.clear();
  v.resize(n);
}

template <typename T>
void ReleaseList(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// A host file's bytes in memory, read as an opened file is: from the start at every pass.
class BytesFile final : public kt53::InputFile {
 public:
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}
  bool ReadInPieces(size_t piece_size, const std::function<bool(std::string_view)>& sink) override {
    const size_t step = piece_size == 0 ? bytes_.size() : piece_size;
    for (size_t at = 0; at < bytes_.size(); at += step) {
      if (!sink(bytes_.substr(at, step))) break;
    }
    return true;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

TJGdata::TJGdata() { DataInit(); }

TJGdata::~TJGdata() { DataFree(); }

void TJGdata::DataInit() {
  MojiCode = false;
  w_IPNo = 0;
  w_Attr = 0;
  w_CrvNo = 0;
  w_CrvFl = false;
  w_DimFl = false;
  S_Init();
  t_MemN = 0;
  ReleaseList(t_Mem);
  t_MemLost = false;
  r_LineLost = false;
  r_AsAnswer = false;

  Jikukaku = 0.0;
  ZumenFile.clear();
  LGrpScale = Defaults::kLGrpScale;
  ZumenXsize = Defaults::kZumenXsize;
  ZumenYsize = Defaults::kZumenYsize;
  Mojisyu = Defaults::kMojisyu;
  Zusun = false;
  AreaX1 = AreaY1 = AreaX2 = AreaY2 = 0.0;
  CurLGrp = Defaults::kLGrp;
  CurLay = Defaults::kLay;
  CurCol = Defaults::kCol;
  CurLtp = Defaults::kLtp;
  CurWid = Defaults::kWid;
  CurMjs = Defaults::kMjs;
  CurMjsW = Defaults::kMjsW;
  CurMjsH = Defaults::kMjsH;
  CurMjsD = Defaults::kMjsD;
  CurMjsC = Defaults::kMjsC;
  CurFont.clear();
  ResetList(IPoints, Defaults::kIPoints);
  IPointN = 0;
  WidF = false;
  ResetList(LGrpStat, Defaults::kGroups);
  ResetList(LGrpName, Defaults::kGroups);
  ResetList(LayStat, Defaults::kLayers);
  ResetList(LayName, Defaults::kLayers);

  EntN = 0;
  ReleaseList(EntNo);
  EntSunLine = Defaults::kEntSunLine;
  kt53::ReleaseAllKinds(*this);
  t_PLineN = 0;
  ReleaseList(t_PLine);
  aCol = 0;
  aSCol = 0;
}

void TJGdata::DataFree() noexcept {
  ReleaseList(t_Mem);
  ReleaseList(LGrpStat);
  ReleaseList(LGrpName);
  ReleaseList(LayStat);
  ReleaseList(LayName);
  ReleaseList(IPoints);
  ReleaseList(EntNo);
  kt53::ReleaseAllLists(*this);
  ReleaseList(t_PLine);
}

void TJGdata::StopJwwGaibu() noexcept {
  t_MemN = 0;
  ReleaseList(t_Mem);
  t_MemLost = false;
}

void TJGdata::S_Init() {
  w_FlgLGrp = w_FlgLay = w_FlgCol = w_FlgLtp = w_FlgWid = true;
  w_FlgMjs = w_FlgMbs = w_FlgFont = w_FlgPCol = w_FlgSCol = true;
  w_LGrp = Defaults::kLGrp;
  w_Lay = Defaults::kLay;
  w_Col = Defaults::kCol;
  w_Ltp = Defaults::kLtp;
  w_Wid = Defaults::kWid;
  w_Mjs = Defaults::kMjs;
  w_MjsW = Defaults::kMjsW;
  w_MjsH = Defaults::kMjsH;
  w_MjsD = Defaults::kMjsD;
  w_MjsC = Defaults::kMjsC;
  w_Mbs = 0;
  w_Font = Defaults::kFont;
  w_PtCol = Defaults::kPtCol;
  w_SlCol = 0;
}

// The count is raised only once the line is in place, so it never covers a lost line. A
// line lost for want of memory marks the buffer, which is then never saved as an answer; a
// caller's stray count that leaves no slot stores nothing and marks nothing.
void TJGdata::SendMem(const std::u16string& s) noexcept {
  kt53::detail::BufferMark::Store(*this, s);
}

void TJGdata::S_Comment(const std::u16string& s) noexcept {
  kt53::detail::Sending(*this, [&] {
    // A line break would let the comment's text become a command line of its own.
    std::u16string line = u"h#";
    kt53::detail::AppendSafeText(line, s);
    SendMem(line);
  });
}

bool TJGdata::OpenTempFile(const std::u16string& fn) { return OpenTempFileEx(fn).ok(); }

kt53::OpenResult TJGdata::OpenTempFileEx(const std::u16string& fn) noexcept {
  using kt53::OpenStatus;
  MojiCode = false;
  try {
    // Opened once, and only a regular file: the existence test and both passes of the reading
    // concern that one file, so a FIFO or another file swapped in under the name is never read.
    const kt53::OpenedFile opened = kt53::CurrentServices().OpenForReading(fn);
    if (!opened.file) {
      kt53::OpenResult result;
      if (opened.failure == kt53::OpenFailure::kNotRegular) {
        result.status = OpenStatus::NotRegular;
      } else if (opened.failure == kt53::OpenFailure::kFailed) {
        result.status = OpenStatus::Unreadable;
      }
      return result;
    }
    return OpenTempInput(*opened.file);
  } catch (const std::bad_alloc&) {
    return kt53::OpenResult{OpenStatus::OutOfMemory, kt53::TextEncoding::Ansi, {}};
  } catch (...) {
    return kt53::OpenResult{OpenStatus::Unreadable, kt53::TextEncoding::Ansi, {}};
  }
}

kt53::OpenResult TJGdata::OpenTempBytes(std::string_view bytes) noexcept {
  BytesFile file(bytes);
  return OpenTempInput(file);
}

kt53::OpenResult TJGdata::OpenTempInput(kt53::InputFile& file) noexcept {
  using kt53::OpenStatus;
  kt53::OpenResult result;
  MojiCode = false;
  kt53::detail::FileLines read;
  try {
    // Decoded a line at a time from bounded pieces: the whole text as UTF-16 would take twice
    // the file's size. Once a line is lost the drawing is incomplete: the lines after it are
    // passed over.
    r_LineLost = false;
    const bool loaded = ReadTempFile(file, read);
    if (!loaded) {
      result.status = OpenStatus::Unreadable;
      return result;
    }
    result.encoding = read.encoding;
    MojiCode = read.encoding == kt53::TextEncoding::Utf8;
    result.undecoded = read.undecoded;
    kt53::detail::CompleteUndecoded(result.undecoded, file);
    result.status = !read.valid  ? OpenStatus::InvalidUtf8
                    : r_LineLost ? OpenStatus::OutOfMemory
                                 : OpenStatus::Ok;
  } catch (const std::bad_alloc&) {
    // A file too large for memory: what was read so far stays.
    result.encoding = read.encoding;
    MojiCode = read.encoding == kt53::TextEncoding::Utf8;
    result.status = OpenStatus::OutOfMemory;
  } catch (...) {
    result.status = OpenStatus::Unreadable;
  }
  return result;
}

bool TJGdata::OpenTempFileMojiCode(const std::u16string& fn) noexcept {
  MojiCode = false;
  try {
    if (!ExistsFile(fn)) return false;
    const std::optional<kt53::TextEncoding> encoding = kt53::detail::ReadEncoding(fn);
    if (!encoding) return false;
    MojiCode = *encoding == kt53::TextEncoding::Utf8;
    return true;
  } catch (...) {
    return false;  // as a whole read that ran out of memory before the mark was known
  }
}

bool TJGdata::SaveTempFile(const std::u16string& fn) {
  return SaveTempFile(fn, kt53::AnswerEncoding::Auto);
}

std::string TJGdata::AnswerBytes(kt53::AnswerEncoding enc) const noexcept {
  // A buffer that lost a line would have the host carry out part of the answer.
  if (t_MemLost) return {};
  const bool utf8 =
      enc == kt53::AnswerEncoding::Auto ? MojiCode : enc == kt53::AnswerEncoding::Utf8WithMark;
  static const std::u16string kQuit = u"hq";
  const size_t count = std::min(static_cast<size_t>(std::max(t_MemN, 0)), t_Mem.size());
  try {
    return count == 0 ? kt53::detail::EncodeLines(&kQuit, 1, utf8)
                      : kt53::detail::EncodeLines(t_Mem.data(), count, utf8);
  } catch (const std::exception&) {
    return {};  // the answer could not even be encoded: a failed save like any other
  }
}

bool TJGdata::SaveTempFile(const std::u16string& fn, kt53::AnswerEncoding enc) noexcept {
  bool saved = false;
  try {
    const std::string bytes = AnswerBytes(enc);
    saved = !bytes.empty() && kt53::CurrentServices().WriteFile(fn, bytes);
  } catch (const std::bad_alloc&) {
    saved = false;
  }
  if (!saved) {
    // Never leave the host a half-written answer, nor its own input to run again. Without
    // memory even for the path there is nothing more to try.
    try {
      if (ExistsFile(fn)) RemoveFile(fn);
    } catch (const std::bad_alloc&) {
    }
    return false;
  }
  return true;
}
