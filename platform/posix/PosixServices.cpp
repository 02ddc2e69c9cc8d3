/*
 * Implements the services on POSIX calls: files through descriptors, ANSI text through iconv,
 * Escape through an installable source. Methods that take a path first turn it into UTF-8 bytes;
 * an unusable path becomes an empty string, on which they fail. The codeset is read from the
 * locale once, on first use of the native object, and decides whether text takes the UTF-8 route
 * or iconv.
 */
#include "platform/posix/PosixServices.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "util/Unicode.h"

namespace platform {
namespace {

bool IsUtf8Name(std::string codeset) {
  for (char& c : codeset) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return codeset == "UTF-8" || codeset == "UTF8";
}

// One iconv conversion; invalid or unrepresentable input becomes `replacement` and the
// conversion goes on, as the Windows code-page conversions do.
std::string Iconv(const std::string& to, const std::string& from, std::string_view in,
                  std::string_view replacement, size_t in_unit) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  std::string out;
  // Only a first guess: 10 input bytes get 36, and E2BIG doubles that while src and done keep the
  // progress made.
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t done = 0;
  while (src_left > 0) {
    char* dst = out.data() + done;
    size_t dst_left = out.size() - done;
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // iconv moves its pointers even when it stops on an error, so output written before the bad
    // input is kept.
    done = out.size() - dst_left;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ || errno == EINVAL) {
      // The last unit may be cut short; without the min, src_left would wrap around.
      const size_t skip = std::min(in_unit, src_left);
      src += skip;
      src_left -= skip;
      out.resize(std::max(out.size(), done + replacement.size() + 16));
      out.replace(done, replacement.size(), replacement);
      done += replacement.size();
    } else {
      break;
    }
  }
  iconv_close(cd);
  out.resize(done);
  return out;
}

class PosixServices final : public Services {
 public:
  explicit PosixServices(std::string codeset) : codeset_(std::move(codeset)) {}

  std::u16string ExecutablePath() override {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return {};
    buf.resize(static_cast<size_t>(n));
    return unicode::DecodeUtf8Lenient(buf);
  }

  bool FileExists(const std::u16string& path) override {
    struct stat st;
    return stat(PathBytes(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  bool DeleteFile(const std::u16string& path) override {
    const std::string p = PathBytes(path);
    if (p.empty()) return false;
    return unlink(p.c_str()) == 0;
  }

  std::optional<std::string> ReadFile(const std::u16string& path) override {
    const int fd = open(PathBytes(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Advisory: writers that honour locks wait until the whole file is read.
    flock(fd, LOCK_SH | LOCK_NB);
    std::string data;
    struct stat st;
    // The size only guides the reservation; the loop reads to the end, so a file reporting size 0
    // still gives its content.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      data.reserve(static_cast<size_t>(st.st_size));
    }
    char chunk[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        close(fd);
        return std::nullopt;
      }
      if (n == 0) break;
      data.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return data;
  }

  bool WriteFile(const std::u16string& path, std::string_view bytes) override {
    const std::string target = PathBytes(path);
    if (target.empty() || target.back() == '/') return false;
    const size_t slash = target.rfind('/');
    // "a/b.txt" gives "a/" and a bare name gives an empty folder, so the temporary lands beside
    // the target, where rename can replace it in one step.
    const std::string dir =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A short name of its own: the target's name plus a suffix could pass the name limit.
    std::string temp = dir + ".kt53-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // Keep the permissions an existing file had; a new file gets the usual umask'ed 0666.
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      // The mask can only be read by setting it, so the old one goes straight back; 022 turns 0666
      // into 0644.
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    // mkstemp creates the file with 0600, which the rename would otherwise carry over to the
    // target.
    bool ok = fchmod(fd, mode) == 0;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (ok && left > 0) {
      const ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    // Flushed before the rename, so that the target's name is not switched to data still waiting
    // to be written.
    ok = ok && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after an earlier failure.
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
  }

  bool AnsiIsUtf8() override { return IsUtf8Name(codeset_); }

  std::u16string AnsiDecode(std::string_view bytes) override {
    if (AnsiIsUtf8()) return unicode::DecodeUtf8Lenient(bytes);
    // The replacement is U+FFFD in little-endian order, and one bad byte is skipped at a time.
    // Naming the byte order keeps iconv from adding a byte order mark.
    const std::string u16 = Iconv("UTF-16LE", codeset_, bytes, "\xFD\xFF", 1);
    std::u16string out(u16.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(u16[2 * i]) |
                                     (static_cast<unsigned char>(u16[2 * i + 1]) << 8));
    }
    return out;
  }

  std::string AnsiEncode(std::u16string_view text) override {
    if (AnsiIsUtf8()) {
      std::string out;
      unicode::AppendUtf8(out, text);
      return out;
    }
    std::string u16(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
      u16[2 * i] = static_cast<char>(text[i] & 0xFF);
      u16[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    // Input is skipped by 16-bit units, so a surrogate pair that iconv rejects gives two question
    // marks.
    return Iconv(codeset_, "UTF-16LE", u16, "?", 2);
  }

  // The library reads no keyboard of its own here: a tool that has one installs a source.
  bool EscapeDown() override {
    const EscapeSource source = CurrentEscapeSource();
    return source != nullptr && source();
  }

 private:
  std::string codeset_;
};

}  // namespace

std::string PathBytes(const std::u16string& path) {
  // A NUL would cut the path short and name another file: such a path names none.
  if (path.find(u'\0') != std::u16string::npos) return {};
  std::string out;
  unicode::AppendUtf8(out, path);
  return out;
}

std::string LocaleCodeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (loc == nullptr) return "UTF-8";
  // Copied into a string because the returned text belongs to loc, which is freed next.
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  // The plain C locale reports ASCII; taking it as UTF-8 keeps other characters from being
  // replaced.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

std::unique_ptr<Services> MakePosixServices(const std::string& codeset) {
  return std::make_unique<PosixServices>(codeset);
}

// Built on the first call and kept until exit, so a later change of the locale settings has no
// effect on it.
Services& Native() {
  static const std::unique_ptr<Services> native = MakePosixServices(LocaleCodeset());
  return *native;
}

}  // namespace platform
