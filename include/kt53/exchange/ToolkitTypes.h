// Small value types of the toolkit that TJGdata's own members take and give: the named
// overrides of the whole-drawing output and what it left out, the detailed result of reading the
// host's file and the choice of the answer's encoding. A point (as of a polyline given to
// A_PLine) is kt53::Point of geometry/Point.h. Walking and editing by kind: exchange/Toolkit.h.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/Point.h"

namespace kt53 {

// An override value that keeps each entity's own attribute.
inline constexpr int32_t kKeep = -1;

// Overrides of the whole-drawing output by name; every field keeps the entity's own value by
// default. Each means exactly what the same argument of the eight-argument S_EntAll means.
struct EntOverrides {
  // Layer group; any value outside 0..15 keeps.
  int32_t group = kKeep;
  // Layer; any value outside 0..15 keeps.
  int32_t layer = kKeep;
  // Line colour; the point colour for points and marks; for solids 10 sends solidColor.
  int32_t color = kKeep;
  // Line type.
  int32_t lineType = kKeep;
  // Line width.
  int32_t width = kKeep;
  // Text colour: texts go out in the free style with their own sizes and this colour.
  int32_t textColor = kKeep;
  // The texts' "cc" value.
  int32_t mbs = kKeep;
  // Solid colour value r + g*256 + b*65536, read only when color is 10.
  int32_t solidColor = kKeep;
};

// What the whole-drawing output left out of the answer (S_EntAll and S_EntAllp with a LeftOut),
// by index position and why. The attribute lines of a dropped entity still go out, as they
// hold for the entities after it; its attribute bits do not.
struct LeftOut {
  // Dropped by its entity command as degenerate: a line of no length, a radius of 1e-10 or
  // less, a flattening of 0, a text of no direction or only blanks, a solid whose corners
  // coincide, a round solid of a code its command does not take.
  std::vector<int32_t> degenerate;
  // Holding a value that is not finite, which no line can carry.
  std::vector<int32_t> notFinite;
  // Block placements: the host has no command that places a block.
  std::vector<int32_t> blocks;
  // Escape stopped the walk and emptied the buffer: the answer holds none of the entities.
  bool escaped = false;

  // True when every entity went out.
  bool empty() const noexcept {
    return degenerate.empty() && notFinite.empty() && blocks.empty() && !escaped;
  }
};

// Why reading the host's file stopped.
enum class OpenStatus {
  Ok,           // every line was read
  Missing,      // empty name, or no such file
  Unreadable,   // the file exists but could not be opened or read
  InvalidUtf8,  // the file has the UTF-8 mark but an invalid sequence: no line was read
  OutOfMemory,  // a line could not be stored (memory ran out); the lines before it stay
  NotRegular,   // the name leads to a folder, a FIFO, a device or a socket: nothing was read
};

// The encoding a text file was found in, by its byte-order mark.
enum class TextEncoding {
  Ansi,     // no mark: the system's code page
  Utf8,     // EF BB BF
  Utf16LE,  // FF FE
  Utf16BE,  // FE FF
};

// The bytes of a file without a byte-order mark that the code page it was read in holds no
// character for: each was read as U+FFFD. A file from a system of another code page (a
// Japanese host's file read on a UTF-8 system) is read so.
struct Undecoded {
  uint64_t bytes = 0;     // how many; 0 when every byte decoded (and for a file with a mark)
  int64_t firstLine = 0;  // the first line holding one, from 1, blank lines counted; 0: none
  uint32_t codePage = 0;  // the code page read in (CodePageInForce); 0: the system's own
  // The first code page offered, of 932, 936, 949, 950, 65001, 1252, 1250, 1251, 1253 to
  // 1258 and 874 in this order, in which every byte of the file decodes; 0 when none does.
  uint32_t readsAs = 0;
};

// What OpenTempFileEx found; encoding is Ansi when the file could not be read at all.
struct OpenResult {
  OpenStatus status = OpenStatus::Missing;
  TextEncoding encoding = TextEncoding::Ansi;
  Undecoded undecoded;  // for a file without a mark: what its code page could not decode

  // True when the file was read whole.
  constexpr bool ok() const noexcept { return status == OpenStatus::Ok; }
};

// The encoding of the answer file.
enum class AnswerEncoding {
  Auto,          // as the host's file: UTF-8 with mark when MojiCode, else the code page
  Utf8WithMark,  // UTF-8 with the byte-order mark
  Ansi,          // the system's code page (with the UTF-8 mark if that code page is UTF-8)
};

}  // namespace kt53
