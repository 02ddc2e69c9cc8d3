// Turns fuzz bytes into typed values. Our own small reader rather than clang's
// FuzzedDataProvider: the regression test replays the same inputs in the GCC build, and the
// decoding must be identical there. Once the bytes run out every value is 0 / empty.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace fuzzing {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : p_(data), left_(size) {}

  bool Empty() const { return left_ == 0; }
  size_t Left() const { return left_; }

  uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  bool Bool() { return (Byte() & 1) != 0; }

  // A value in lo..hi (inclusive), from as few bytes as the range needs.
  int64_t Range(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(hi - lo);
    uint64_t v = 0;
    for (uint64_t s = span; s != 0 && left_ != 0; s >>= 8) v = (v << 8) | Byte();
    return lo + static_cast<int64_t>(span == UINT64_MAX ? v : v % (span + 1));
  }

  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }

  // Mostly the values that sit on a rule's edge (the 1e-10 tolerance, the 15-digit
  // cut, the ends of the double range, NaN), else small numbers or any bit pattern.
  double Real() {
    static constexpr double kEdges[] = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        0.5,
                                        0.1,
                                        1.0 / 3.0,
                                        1e-10,
                                        -1e-10,
                                        5e-11,
                                        2e-10,
                                        1e-12,
                                        1e15,
                                        1e15 - 0.1,
                                        1e16,
                                        123456789012345.6,
                                        0.0001,
                                        0.00001,
                                        1e300,
                                        std::numeric_limits<double>::max(),
                                        -std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::min(),
                                        std::numeric_limits<double>::denorm_min(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
    constexpr size_t kEdgeCount = sizeof(kEdges) / sizeof(kEdges[0]);
    const uint8_t mode = Byte();
    if (mode < 96) return kEdges[mode % kEdgeCount];
    if (mode < 192) return static_cast<double>(static_cast<int16_t>(Range(-32768, 32767))) / 8.0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | Byte();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

  // A short text drawn mostly from characters that mean something to the format: blanks,
  // tabs, quotes, equals signs, line breaks, NUL, ideographic space, surrogate halves.
  std::u16string Text(size_t max_len) {
    static constexpr char16_t kChars[] = {
        u'a',      u'Z',      u'1',      u' ',    u'\t',     u'"', u'=',      u'\r',
        u'\n',     u'\0',     u'#',      u'.',    u'-',      u'$', u'\u3000', u'\u3042',
        u'\uFF71', u'\xD840', u'\xDC0B', u'\x7F', u'\xFEFF', u'c'};
    constexpr size_t kCount = sizeof(kChars) / sizeof(kChars[0]);
    const size_t len = static_cast<size_t>(Range(0, static_cast<int64_t>(max_len)));
    std::u16string s;
    for (size_t i = 0; i < len && left_ != 0; ++i) {
      const uint8_t b = Byte();
      s.push_back(b < 200 ? kChars[b % kCount] : static_cast<char16_t>(0x20 + b));
    }
    return s;
  }

 private:
  const uint8_t* p_;
  size_t left_;
};

}  // namespace fuzzing
