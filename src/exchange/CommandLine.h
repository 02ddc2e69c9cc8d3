// Pieces shared by the command writers when they build and store lines of the answer file,
// and the guard that keeps running out of memory inside any public call.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "util/MyFunc.h"

namespace kt53::detail {

// Whether the whole-drawing output sent an entity, or why not.
enum class SentAs : uint8_t {
  Sent,
  Degenerate,  // its entity command dropped it
  NotFinite,   // it holds a value that is not finite
  Block,       // a block placement: the host has no command for it
  Nothing,     // no record there
};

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

// Runs f, the body of a public call, and swallows what running out of memory throws: no
// call throws, and the work it could not finish is left undone.
template <typename F>
void NoThrow(F&& f) noexcept {
  try {
    f();
  } catch (const std::exception&) {
  }
}

// Marks a command buffer that lost a line: an answer without it must not reach the host.
struct BufferMark {
  static void Set(TJGdata& d) noexcept { d.t_MemLost = true; }

  // SendMem's work; a line given as a temporary is moved in rather than copied. The count is
  // raised only once the line is in place, so it never covers a lost line.
  template <typename S>
  static void Store(TJGdata& d, S&& s) noexcept {
    const size_t n = NextSlot(d.t_MemN, d.t_Mem.size());
    if (n == 0) return;
    bool stored = false;
    try {
      if (GrowTo(d.t_Mem, n)) {
        d.t_Mem[n - 1] = std::forward<S>(s);
        d.t_MemN = static_cast<int32_t>(n);
        stored = true;
      }
    } catch (const std::exception&) {
    }
    if (!stored) d.t_MemLost = true;
  }
};

// Runs f, the body of a command that buffers lines, and swallows what running out of memory
// throws; a line the command meant to send is then missing, so the buffer is marked.
template <typename F>
void Sending(TJGdata& d, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception&) {
    BufferMark::Set(d);
  }
}

// Appends line to the buffer; false when it was not stored (memory ran out, or a caller's
// count leaves no slot). A command caches a value only once its line is stored.
inline bool Send(TJGdata& d, const std::u16string& line) {
  const int32_t before = d.t_MemN;
  d.SendMem(line);
  return d.t_MemN != before;
}

// Takes back the lines buffered from position `from` on, so that a group of lines that
// belong together is stored whole or not at all.
inline void DropFrom(TJGdata& d, int32_t from) {
  if (from < 0 || from > d.t_MemN) return;
  for (int32_t i = from; i < d.t_MemN && static_cast<size_t>(i) < d.t_Mem.size(); ++i) {
    d.t_Mem[static_cast<size_t>(i)].clear();
  }
  d.t_MemN = from;
}

}  // namespace kt53::detail
