// A drawing as SVG, as the host shows it: y up, the file's own units, pen colours through
// GetColorDisp (or the file's colour table), line types as dash patterns, angles in degrees.
// One group per layer holding one path per paint, so that a large drawing stays a small DOM.
// Everything drawn comes from the entities' shapes (exchange/Shapes.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Bounds.h"
#include "exchange/JwwGaibu.h"

namespace kt53::svg {

// The largest coordinate written. Browsers read SVG numbers as 32-bit floats (at most about
// 3.4e38) and scale them by the view; segments and solids are cut at this square, and what
// else lies beyond it is not drawn.
inline constexpr double kDrawLimit = 1e36;

// Entities per layer (group * 16 + layer).
using LayerCounts = std::array<int32_t, 256>;

// Where the output goes, piece by piece.
using Sink = std::function<void(std::string_view)>;

// What the layers hold: the extent of what was drawn (file units, within kDrawLimit) and the
// entities that could not be drawn (a value not finite, an overflowing or too distant
// extent), with the index positions of the first kUndrawnListed of them.
inline constexpr size_t kUndrawnListed = 100;
struct Drawing {
  Box extent;
  int64_t undrawn = 0;
  std::vector<int32_t> undrawn_first;
};

// Appends one <g data-ly="G-L"> per layer that holds entities: their paths and texts
// (block names in the class "blk", sized by the page), and counts the entities of each layer.
// Writes to sink in pieces of about kSinkPiece bytes, holding a few bytes an entity besides.
inline constexpr size_t kSinkPiece = size_t{1} << 16;
Drawing WriteLayers(const TJGdata& jg, const Sink& sink, LayerCounts& counts);
// The same into out; the extent of what it drew.
Box WriteLayers(const TJGdata& jg, std::string& out, LayerCounts& counts);

// The view box around an extent, with a margin, and the height of block names in it.
struct Frame {
  double x = 0, y = 0, w = 1, h = 1, label = 1;
};
// The extent is in file units (y up) and is clamped to kDrawLimit.
Frame FrameOf(Box extent);

// The whole drawing as a standalone SVG document sized to its extent, written to sink; the
// root's data-undrawn and a <desc id="undrawn"> tell what could not be drawn.
void WriteBareSvg(const TJGdata& jg, const Sink& sink);
// The same as one string.
std::string BareSvg(const TJGdata& jg);
// The same for the exchange file fn, read twice in batches so that neither its drawing nor
// the document is held whole (the path data waits in a temporary file). What opening fn
// gave; nothing is written unless it is ok. Throws when the temporary file fails. batch is
// how many entities are held at a time.
inline constexpr int32_t kBatchEntities = int32_t{1} << 12;
kt53::OpenResult WriteBareSvgFile(const std::u16string& fn, const Sink& sink,
                                  int32_t batch = kBatchEntities);

// Text escaped for XML content and attribute values. Control characters XML 1.0 cannot hold
// are left out; U+FFFE, U+FFFF and bytes that are not UTF-8 become U+FFFD.
void AppendXml(std::string& out, std::string_view utf8);

// The display colour value (r + g*256 + b*65536) of colour number col: the file's colour
// table entry where it set one, else GetColorDisp.
int32_t DisplayColour(const TJGdata& jg, int32_t col);

// A number for SVG and script data: the shortest text that reads back the same.
void AppendNumber(std::string& out, double v);

}  // namespace kt53::svg
