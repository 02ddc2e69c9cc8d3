#include "platform/posix/PosixServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/NativeBackend.h"
#include "util/Unicode.h"

namespace kt53::detail {
namespace {

bool IsUtf8Name(std::string codeset) {
  for (char& c : codeset) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return codeset == "UTF-8" || codeset == "UTF8";
}

// One iconv conversion; invalid or unrepresentable input becomes `replacement` and the
// conversion goes on, as the Windows code-page conversions do. Each replaced stretch of input
// goes to undecoded when it is given.
std::string Iconv(const std::string& to, const std::string& from, std::string_view in,
                  std::string_view replacement, size_t in_unit,
                  std::vector<UndecodedBytes>* undecoded = nullptr) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t done = 0;
  while (src_left > 0) {
    char* dst = out.data() + done;
    size_t dst_left = out.size() - done;
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    done = out.size() - dst_left;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ || errno == EINVAL) {
      const size_t skip = std::min(in_unit, src_left);
      if (undecoded != nullptr) {
        const auto at = static_cast<size_t>(src - in.data());
        if (!undecoded->empty() && undecoded->back().offset + undecoded->back().length == at) {
          undecoded->back().length += skip;
        } else {
          undecoded->push_back({at, skip});
        }
      }
      src += skip;
      src_left -= skip;
      out.resize(std::max(out.size(), done + replacement.size() + 16));
      out.replace(done, replacement.size(), replacement);
      done += replacement.size();
    } else {
      break;
    }
  }
  // Converters that wait for a combining mark after a base letter (CP1255, CP1258) hold the
  // last character back until told that the input has ended.
  for (;;) {
    char* dst = out.data() + done;
    size_t dst_left = out.size() - done;
    const size_t r = iconv(cd, nullptr, nullptr, &dst, &dst_left);
    done = out.size() - dst_left;
    if (r != static_cast<size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() * 2);
  }
  iconv_close(cd);
  out.resize(done);
  return out;
}

// Temporaries of a save: this prefix and the six characters mkstemp adds.
constexpr std::string_view kTempPrefix = ".kt53-";
constexpr size_t kTempNameLength = kTempPrefix.size() + 6;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when name still leads to the file open as fd.
bool NameLeadsTo(const std::string& name, int fd) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(name.c_str(), &named) == 0 && SameFile(held, named);
}

// A regular file held open; each pass reads it from its start at its own offsets.
class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  // Hands the bytes to sink in full pieces (the last one may be short).
  bool ReadInPieces(size_t piece_size, const std::function<bool(std::string_view)>& sink) override {
    std::string piece(std::max<size_t>(piece_size, 1), '\0');
    size_t filled = 0;
    off_t at = 0;
    for (;;) {
      const ssize_t n = pread(fd_, piece.data() + filled, piece.size() - filled, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      filled += static_cast<size_t>(n);
      at += static_cast<off_t>(n);
      if (filled == piece.size()) {
        if (!sink(piece)) return true;
        filled = 0;
      }
    }
    if (filled > 0) sink(std::string_view(piece).substr(0, filled));
    return true;
  }

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens a regular file for reading, with writers that honour locks shut out while it is read
// (advisory). A name that leads to anything else is not even opened: opening a device can act
// on it. What was opened is checked again, as the name may have been swapped meanwhile, and
// O_NONBLOCK keeps a FIFO swapped in from holding the open for ever.
OpenedFile OpenRegular(const std::u16string& path) {
  const std::string p = PathBytes(path);
  if (p.empty()) return {nullptr, OpenFailure::kMissing};
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return {nullptr, OpenFailure::kNotRegular};
  }
  const int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return {nullptr,
            errno == ENOENT || errno == ENOTDIR ? OpenFailure::kMissing : OpenFailure::kFailed};
  }
  auto file = std::make_unique<PosixInputFile>(fd);
  if (fstat(fd, &st) != 0) return {nullptr, OpenFailure::kFailed};
  if (!S_ISREG(st.st_mode)) return {nullptr, OpenFailure::kNotRegular};
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return {nullptr, OpenFailure::kFailed};
  }
  flock(fd, LOCK_SH | LOCK_NB);
  return {std::move(file), OpenFailure::kNone};
}

// Removes the temporaries that killed saves left in dir. A save holds a lock on its
// temporary while it writes, so one whose lock can be taken belongs to nobody.
void RemoveStaleTemporaries(const std::string& dir) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name.size() != kTempNameLength || !name.starts_with(kTempPrefix)) continue;
    const std::string path = dir + std::string(name);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        NameLeadsTo(path, fd)) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(d);
}

// Creates and locks a fresh temporary in dir; -1 with errno set on failure. Another run's
// cleaner may remove the name between mkstemp and flock: then the name no longer leads to
// this file, and another name is tried.
int CreateTemporary(const std::string& dir, std::string& temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = dir + std::string(kTempPrefix) + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && NameLeadsTo(temp, fd)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Writes an existing file in place, for a folder that takes no new file. Not atomic, so it
// is only the fallback; a file whose set-ID bits cannot be cleared is left alone, and so is a
// link (never followed) or anything not a regular file. Once the old content is cut, any
// failure, a full disk included, cuts it again to nothing: the host must never find part of
// an answer, whose last line could be whole and wrong.
bool WriteInPlace(const std::string& target, std::string_view bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && (st.st_mode & 07000) != 0) ok = fchmod(fd, st.st_mode & 0777) == 0;
  if (!ok) {
    close(fd);
    return false;
  }
  ok = ftruncate(fd, 0) == 0 && WriteAllBytes(fd, bytes) && fsync(fd) == 0;
  // Where even that fails, the file was never cut: the old content stays whole.
  if (!ok && ftruncate(fd, 0) == 0) fsync(fd);
  if (close(fd) != 0 && ok) {
    // The data may not have reached the disk after all: empty the file by name, if it is
    // still the one written.
    ok = false;
    const int again = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat now;
    if (again >= 0) {
      const bool emptied = fstat(again, &now) == 0 && SameFile(st, now) && ftruncate(again, 0) == 0;
      static_cast<void>(emptied);  // the failure is reported either way
      close(again);
    }
  }
  return ok;
}

// What a save may do with the name it writes: false when the name leads to something that
// is not a regular file (links followed), which is never replaced. Sets mode to the
// permissions of the regular file at that very name, or, for a new file or one that replaces
// a link, to the ordinary mode under the umask.
bool MayReplace(const std::string& target, mode_t& mode) {
  struct stat named, led;
  const bool exists = lstat(target.c_str(), &named) == 0;
  if (exists && S_ISLNK(named.st_mode)) {
    // A link to a file, or one that leads nowhere, is replaced itself; its target never.
    if (stat(target.c_str(), &led) == 0 && !S_ISREG(led.st_mode)) return false;
  } else if (exists) {
    if (!S_ISREG(named.st_mode)) return false;
    mode = named.st_mode & 0777;
    return true;
  }
  const mode_t mask = umask(0);
  umask(mask);
  mode = 0666 & ~mask;
  return true;
}

class PosixServices final : public NativeBackend {
 public:
  // follows_choice: a code page chosen through SetAnsiCodePage (or KT53_CODE_PAGE) replaces
  // codeset, as it does for the native backend.
  PosixServices(std::string codeset, bool follows_choice)
      : codeset_(std::move(codeset)), follows_choice_(follows_choice) {}

  std::u16string ExecutablePath() override { return ExecutablePathOf("/proc/self/exe"); }

  bool FileExists(const std::u16string& path) override {
    struct stat st;
    return stat(PathBytes(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool EraseFile(const std::u16string& path) override {
    const std::string p = PathBytes(path);
    if (p.empty()) return false;
    return unlink(p.c_str()) == 0;
  }

  std::optional<std::string> ReadFile(const std::u16string& path) override {
    const OpenedFile opened = OpenRegular(path);
    if (!opened.file) return std::nullopt;
    struct stat st;
    const int fd = static_cast<PosixInputFile&>(*opened.file).fd();
    const bool sized = fstat(fd, &st) == 0 && st.st_size > 0;
    return ReadWholeFile(*opened.file, sized ? static_cast<size_t>(st.st_size) : 0);
  }

  OpenedFile OpenForReading(const std::u16string& path) override { return OpenRegular(path); }

  bool WriteFile(const std::u16string& path, std::string_view bytes) override {
    const std::string target = PathBytes(path);
    if (target.empty() || target.back() == '/') return false;
    mode_t mode = 0;
    if (!MayReplace(target, mode)) return false;
    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    RemoveStaleTemporaries(dir);
    // A short name of its own: the target's name plus a suffix could pass the name limit.
    std::string temp;
    const int fd = CreateTemporary(dir, temp);
    if (fd < 0) {
      return (errno == EACCES || errno == EPERM) && WriteInPlace(target, bytes);
    }
    // Never set-ID or sticky bits (mode holds none).
    bool ok = fchmod(fd, mode) == 0 && WriteAllBytes(fd, bytes) && fsync(fd) == 0;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    // Closing drops the lock, after the rename: a cleaner never sees this file unlocked.
    close(fd);
    return ok;
  }

  bool AnsiIsUtf8() override { return IsUtf8Name(Codeset()); }

  std::u16string AnsiDecode(std::string_view bytes) override { return Decode(bytes, nullptr); }

  std::u16string AnsiDecodeChecked(std::string_view bytes,
                                   std::vector<UndecodedBytes>& undecoded) override {
    return Decode(bytes, &undecoded);
  }

  std::u16string Decode(std::string_view bytes, std::vector<UndecodedBytes>* undecoded) {
    const std::string codeset = Codeset();
    if (IsUtf8Name(codeset)) {
      std::u16string out;
      // Valid throughout, as a file of this system is: one pass.
      if (DecodeUtf8(bytes, out)) return out;
      if (undecoded != nullptr) {
        ForEachInvalidUtf8Run(bytes, [undecoded](size_t offset, size_t length) {
          undecoded->push_back({offset, length});
        });
      }
      return DecodeUtf8Lenient(bytes);
    }
    const std::string u16 = Iconv("UTF-16LE", codeset, bytes, "\xFD\xFF", 1, undecoded);
    std::u16string out(u16.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(u16[2 * i]) |
                                     (static_cast<unsigned char>(u16[2 * i + 1]) << 8));
    }
    return out;
  }

  std::string AnsiEncode(std::u16string_view text) override {
    const std::string codeset = Codeset();
    if (IsUtf8Name(codeset)) {
      std::string out;
      AppendUtf8(out, text);
      return out;
    }
    std::string u16(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
      u16[2 * i] = static_cast<char>(text[i] & 0xFF);
      u16[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return Iconv(codeset, "UTF-16LE", u16, "?", 2);
  }

  // The library reads no keyboard of its own here: a tool that has one installs a source.
  bool EscapeDown() override {
    const EscapeSource source = CurrentEscapeSource();
    return source != nullptr && source();
  }

 private:
  std::string Codeset() const {
    const uint32_t chosen = follows_choice_ ? AnsiCodePage() : 0;
    return chosen != 0 ? CodePageName(chosen) : codeset_;
  }

  std::string codeset_;
  bool follows_choice_;
};

}  // namespace

bool WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string PathBytes(const std::u16string& path) {
  // A NUL would cut the path short and name another file: such a path names none.
  if (path.find(u'\0') != std::u16string::npos) return {};
  return EncodeUtf8Escaped(path);
}

std::u16string ExecutablePathOf(const char* link) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlink(link, text.data(), text.size());
    if (n <= 0) return {};
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      break;
    }
    if (text.size() >= (size_t{1} << 16)) return {};
    text.resize(text.size() * 2);
  }
  // Once the running file is deleted or replaced, the system appends " (deleted)" to the name
  // it had. Only when that name no longer leads to the running file is the mark taken off,
  // so a file really named so keeps its name.
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat running, named;
  if (text.ends_with(kDeleted) && stat(link, &running) == 0 &&
      (stat(text.c_str(), &named) != 0 || !SameFile(running, named))) {
    text.resize(text.size() - kDeleted.size());
  }
  // Bytes that are not UTF-8 are kept (escaped), so the folder found is the folder the
  // program lies in.
  return DecodeUtf8Escaped(text);
}

std::string LocaleCodeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (loc == nullptr) return "UTF-8";
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

bool NativeDecodesWhole(uint32_t code_page, std::string_view bytes) {
  const char* name = CodePageName(code_page);
  if (name == nullptr) return false;
  if (IsUtf8Name(name)) return IsValidUtf8(bytes);
  std::vector<UndecodedBytes> undecoded;
  Iconv("UTF-16LE", name, bytes, "\xFD\xFF", 1, &undecoded);
  return undecoded.empty();
}

uint32_t NativeSystemCodePage() {
  const std::string codeset = LocaleCodeset();
  if (IsUtf8Name(codeset)) return 65001;
  for (const uint32_t n : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u,
                           1256u, 1257u, 1258u}) {
    if (codeset == CodePageName(n)) return n;
  }
  return 0;
}

std::unique_ptr<Services> MakePosixServices(const std::string& codeset) {
  return std::make_unique<PosixServices>(codeset, false);
}

bool NativeConverts(uint32_t code_page) {
  const char* name = CodePageName(code_page);
  if (name == nullptr) return false;
  // Both directions: answers are encoded as files are decoded.
  for (const auto& [to, from] : {std::pair{name, "UTF-16LE"}, std::pair{"UTF-16LE", name}}) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;  // NOLINT(performance-no-int-to-ptr)
    iconv_close(cd);
  }
  return true;
}

}  // namespace kt53::detail

namespace kt53 {

Services& NativeServices() {
  static const std::unique_ptr<Services> native =
      std::make_unique<detail::PosixServices>(detail::LocaleCodeset(), true);
  return *native;
}

}  // namespace kt53
