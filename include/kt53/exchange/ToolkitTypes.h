// Small value types of the toolkit that TJGdata's own members take and give: the named
// overrides of the whole-drawing output, the detailed result of reading the host's file and
// the choice of the answer's encoding. A point (as of a polyline given to A_PLine) is
// kt53::Point of geometry/Point.h. Walking and editing by kind: exchange/Toolkit.h.
#pragma once

#include <cstdint>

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

// What OpenTempFileEx found; encoding is Ansi when the file could not be read at all.
struct OpenResult {
  OpenStatus status = OpenStatus::Missing;
  TextEncoding encoding = TextEncoding::Ansi;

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
