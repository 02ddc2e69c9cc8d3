// Pieces shared by the command writers when they build one line of the answer file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/MyFunc.h"

namespace cmdline {

// Appends each value after one blank; the first value gets no blank when out is empty, so a
// keyword-less line (the plain line entity) starts with its first number.
inline void AppendReals(std::u16string& out, std::initializer_list<double> values) {
  for (double v : values) {
    if (!out.empty()) out += u' ';
    AppendRealText(out, v);
  }
}

// The format has no escaping: a CR or LF inside a string would start a new line that the
// host executes as a command, and a NUL ends the file for its readers. Both become blanks.
inline void AppendSafeText(std::u16string& out, std::u16string_view s) {
  for (char16_t c : s) out += (c == u'\r' || c == u'\n' || c == u'\0') ? u' ' : c;
}

}  // namespace cmdline
