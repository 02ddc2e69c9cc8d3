/*
 * Builds large text files of exchange lines from a kind and an amount alone, so equal arguments
 * give equal bytes. Cached names the file and calls Generate only when that name does not exist
 * yet. Generate feeds its lines through Out into a temporary file and renames that at the end.
 * Coordinates come from Num, which works from a running index with no random source.
 */
#include "bench/Generate.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace bench_gen {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Buffered output that counts what it wrote.
class Out {
 public:
  explicit Out(std::FILE* f) : f_(f) {}
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  void Put(const std::string& s) {
    buf_ += s;
    // Counted here and not at the flush, so Generate can stop at a size while the last bytes still
    // wait in the buffer.
    written_ += s.size();
    if (buf_.size() >= (1u << 20)) Flush();
  }
  uint64_t Written() const { return written_; }
  bool Flush() {
    const bool ok = std::fwrite(buf_.data(), 1, buf_.size(), f_) == buf_.size();
    buf_.clear();
    return ok;
  }

 private:
  std::FILE* f_;
  std::string buf_;
  uint64_t written_ = 0;
};

// The multipliers scatter neighbouring indexes; scale only shifts the range. Num(1, 1) takes 7919
// - 50000 and 729, giving "-42081.729".
std::string Num(uint64_t i, int scale) {
  // Varied numbers with fractions, as a drawing has them.
  const uint64_t whole = (i * 7919) % 100000;
  const uint64_t frac = (i * 104729) % 1000;
  return std::to_string(static_cast<int64_t>(whole) - 50000 / scale) + "." + std::to_string(frac);
}

// Block 50, for example, writes lg2, ly1, lc6, lt1, lw0, a line of four numbers and, as 50 % 8 is
// 2, a ch line.
void MixedBlock(Out& out, uint64_t i) {
  const std::string a = Num(i, 1), b = Num(i + 1, 2), c = Num(i + 2, 1), d = Num(i + 3, 3);
  if (i % 50 == 0)
    out.Put("lg" + std::to_string(i % 16) + "\r\nly" + std::to_string(i % 7) + "\r\n");
  if (i % 10 == 0) out.Put("lc" + std::to_string(i % 9 + 1) + "\r\nlt1\r\nlw0\r\n");
  out.Put(a + " " + b + " " + c + " " + d + "\r\n");
  switch (i % 8) {
    case 0:
      out.Put("ci " + a + " " + b + " 12.5\r\n");
      break;
    case 1:
      out.Put("ci " + a + " " + b + " 12.5 0 90 1 0\r\n");
      break;
    case 2:
      out.Put("ch " + a + " " + b + " 1 0 \"room " + std::to_string(i) + " \xE5\xAE\xA4\r\n");
      break;
    case 3:
      out.Put("pt " + a + " " + b + "\r\n");
      break;
    case 4:
      out.Put("sl " + a + " " + b + " " + c + " " + d + " 0 0 1 1\r\n");
      break;
    case 5:
      // The second segment starts at c d, where the first one ended.
      out.Put("pl\r\n" + a + " " + b + " " + c + " " + d + "\r\n" + c + " " + d + " 0 0\r\n#\r\n");
      break;
    case 6:
      out.Put("msg\r\n" + a + " " + b + " " + c + " " + d + "\r\ncs " + a + " " + b +
              " 1 0 \"1500\r\n");
      break;
    default:
      out.Put("z1\r\n" + c + " " + d + " " + a + " " + b + "\r\n");
      break;
  }
}

}  // namespace

bool ParseKind(const std::string& name, Kind& kind) {
  if (name == "mixed")
    kind = Kind::kMixed;
  else if (name == "lines")
    kind = Kind::kLines;
  else if (name == "longline")
    kind = Kind::kLongLine;
  else if (name == "fields")
    kind = Kind::kManyFields;
  else
    return false;
  return true;
}

bool Generate(Kind kind, uint64_t amount, const std::string& path) {
  const std::string temp = path + ".part";
  File f(std::fopen(temp.c_str(), "wb"));
  if (!f) return false;
  {
    Out out(f.get());
    out.Put("\xEF\xBB\xBF");
    switch (kind) {
      case Kind::kMixed:
        out.Put("hk 0\r\nhzs 841 594\r\ncn3\r\ncn\"$<Gothic>\r\n");
        // The size is tested between blocks, so the file ends with a whole block and may run past
        // the amount.
        for (uint64_t i = 0; out.Written() < amount; ++i) MixedBlock(out, i);
        break;
      case Kind::kLines:
        for (uint64_t i = 0; i < amount; ++i) {
          out.Put(std::to_string(i % 1000) + " 0 " + std::to_string(i % 997) + " 1\r\n");
        }
        break;
      case Kind::kLongLine: {
        out.Put("ch 0 0 1 0 \"");
        const std::string chunk(1 << 16, 'x');
        for (uint64_t left = amount; left > 0;) {
          // The last piece is cut to fit: 100000 bytes are written as 65536 and 34464.
          const uint64_t n = left < chunk.size() ? left : chunk.size();
          out.Put(chunk.substr(0, n));
          left -= n;
        }
        out.Put("\r\n");
        break;
      }
      case Kind::kManyFields:
        out.Put("hrgb");
        for (uint64_t i = 0; i < amount; ++i) {
          std::string field(1, ' ');
          field += std::to_string(i % 65536);
          out.Put(field);
        }
        out.Put("\r\nci 0 0 5\r\n");
        break;
    }
    // Flushed by hand because the destructor drops the result; the buffer is then empty, so the
    // destructor adds nothing.
    if (!out.Flush()) return false;
  }
  // Out is gone by now, so nothing writes after the close. release() keeps FileCloser from closing
  // a second time.
  if (std::fclose(f.release()) != 0) return false;
  std::error_code ec;
  // The final name appears only after the close succeeded, which matters because Cached takes an
  // existing file as finished.
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

std::string Cached(const std::string& dir, Kind kind, uint64_t amount) {
  // Indexed by the value of Kind, so the order must match the enum.
  static const char* const kNames[] = {"mixed", "lines", "longline", "fields"};
  std::filesystem::create_directories(dir);
  const std::string path =
      dir + "/" + kNames[static_cast<int>(kind)] + "-" + std::to_string(amount) + ".txt";
  if (!std::filesystem::exists(path) && !Generate(kind, amount, path)) return {};
  return path;
}

}  // namespace bench_gen
