// The baseline writer: the lines of the `build` benchmark, each number formatted with
// snprintf("%.15g") into a buffer that is flushed every MiB.
// Usage: kt53_naive_writer <entities> <output file>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BuildMix.h"

namespace {

// Collects text in memory and writes it in large pieces. It borrows the FILE: the caller closes
// it, after the Writer is destroyed.
class Writer {
 public:
  // The extra 256 bytes leave room for what is appended past the limit before a flush, so the
  // buffer need not grow.
  explicit Writer(std::FILE* f) : f_(f) { buf_.reserve(kFlush + 256); }
  ~Writer() { Flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void Text(const char* s) {
    buf_ += s;
    if (buf_.size() >= kFlush) Flush();
  }
  // Does not test the limit itself; the next Text call does, and main follows each number with
  // one.
  void Number(double v) {
    // Large enough for the longest result: sign, 15 digits, point and a four-character or
    // five-character exponent take 22 characters, plus the final zero.
    char num[32];
    const int n = std::snprintf(num, sizeof num, "%.15g", v);
    buf_.append(num, static_cast<size_t>(n));
  }
  void Flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), f_);
    buf_.clear();
  }

 private:
  static constexpr size_t kFlush = size_t{1} << 20;
  std::FILE* f_;
  std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kt53_naive_writer <entities> <output file>\n", stderr);
    return 2;
  }
  // Text that is not a number gives 0, and the output then holds the header lines only.
  const unsigned long long n = std::strtoull(argv[1], nullptr, 10);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) return 1;
  {
    // The block ends the Writer's life before fclose, so its destructor can still flush the rest
    // to an open file.
    Writer w(f);
    w.Text("\xEF\xBB\xBFlg0\r\nly0\r\nlc1\r\nlt1\r\n");
    for (unsigned long long i = 0; i < n; ++i) {
      using bench_mix::Value;
      switch (bench_mix::Kind(i)) {
        case 0:
          for (int j = 0; j < 4; ++j) {
            w.Number(Value(i, j));
            w.Text(j < 3 ? " " : "\r\n");
          }
          break;
        case 1:
        case 2:
          w.Text("ci ");
          w.Number(Value(i, 0));
          w.Text(" ");
          w.Number(Value(i, 1));
          w.Text(" ");
          w.Number(bench_mix::Radius(i));
          // Kinds 1 and 2 share the first three numbers; kind 2 adds four more to the same line.
          if (bench_mix::Kind(i) == 2) {
            w.Text(" ");
            w.Number(bench_mix::Angle(i));
            w.Text(" ");
            w.Number(bench_mix::Angle(i + 9000));
            w.Text(" ");
            w.Number(1);
            w.Text(" ");
            w.Number(0);
          }
          w.Text("\r\n");
          break;
        case 3:
          // Written once, ahead of the first pt line, provided Kind(3) is 3; with another mapping
          // it would never appear.
          if (i == 3) w.Text("pn1\r\n");
          w.Text("pt ");
          w.Number(Value(i, 0));
          w.Text(" ");
          w.Number(Value(i, 1));
          w.Text("\r\n");
          break;
        default:
          // The same arrangement for the text settings: they depend on index 4 reaching this
          // branch.
          if (i == 4) w.Text("cn1\r\ncc0\r\ncn\"$<Gothic>\r\n");
          w.Text("cv ");
          for (int j = 0; j < 4; ++j) {
            w.Number(Value(i, j));
            w.Text(" ");
          }
          // The string has no closing quote; the line end finishes it.
          w.Text("\"room\r\n");
          break;
      }
    }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
