// Command-line arguments as UTF-16 texts, the form every name takes in the exchange
// library. Windows hands them over as UTF-16 already (wmain); POSIX as UTF-8 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace example {

// Decodes UTF-8; a byte that starts no valid sequence becomes U+FFFD.
inline std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else {
      // Lead byte: number of continuation bytes, its payload bits, the smallest value
      // that needs this many bytes (shorter forms are overlong).
      std::size_t need = 0;
      char32_t min = 0;
      if ((b & 0xE0) == 0xC0) {
        need = 1;
        min = 0x80;
      } else if ((b & 0xF0) == 0xE0) {
        need = 2;
        min = 0x800;
      } else if ((b & 0xF8) == 0xF0) {
        need = 3;
        min = 0x10000;
      }
      char32_t v = b & (0x3Fu >> need);
      bool ok = need > 0 && i + need < s.size();
      for (std::size_t k = 1; ok && k <= need; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        ok = (c & 0xC0) == 0x80;
        v = (v << 6) | (c & 0x3Fu);
      }
      if (ok && v >= min && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        len = need + 1;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

template <class Char>
std::vector<std::u16string> Arguments(int argc, Char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) {
    if constexpr (sizeof(Char) == 1) {
      args.push_back(FromUtf8(argv[i]));
    } else {
      std::u16string a;
      for (const Char* p = argv[i]; *p != 0; ++p) a.push_back(static_cast<char16_t>(*p));
      args.push_back(a);
    }
  }
  return args;
}

}  // namespace example

// Each example defines Run(args); this gives it the entry point of its platform.
#ifdef _WIN32
#define KT53_EXAMPLE_MAIN \
  int wmain(int argc, wchar_t** argv) { return Run(example::Arguments(argc, argv)); }
#else
#define KT53_EXAMPLE_MAIN \
  int main(int argc, char** argv) { return Run(example::Arguments(argc, argv)); }
#endif
