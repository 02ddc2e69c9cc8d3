// A drawing as SVG, as the host shows it: y up, the file's own units, pen colours through
// GetColorDisp (or the file's colour table), line types as dash patterns, angles in degrees.
// One group per layer holding one path per paint, so that a large drawing stays a small DOM.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/JwwGaibu.h"

namespace kt53::view {

// A rectangle in the SVG's user units: x as in the file, y negated (SVG's y runs down).
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;
  void Add(double x, double y);
  void Add(const Box& b);
};

// Where an entity lies, for pointing at it in the page: shape 0 a box (a, b)-(c, d), 1 a
// segment (a, b)-(c, d), 2 an outline of centre (a, b) and radius c, 3 nothing drawn (values
// that are not finite). User units.
struct Hit {
  int32_t index = 0;  // position in the entity index
  uint8_t layer = 0;  // group * 16 + layer
  uint8_t shape = 0;
  double a = 0, b = 0, c = 0, d = 0;
};

inline constexpr uint8_t kNotDrawn = 3;

// Entities per layer (group * 16 + layer).
using LayerCounts = std::array<int32_t, 256>;

// Appends one <g data-ly="G-L"> per layer that holds entities: their paths and texts
// (block names in the class "blk", sized by the page). Fills hits (when given, one per
// entity in drawing order) and counts; the extent of what it drew.
Box WriteLayers(const TJGdata& jg, std::string& out, std::vector<Hit>* hits, LayerCounts& counts);

// The view box around an extent, with a margin, and the height of block names in it.
struct Frame {
  double x = 0, y = 0, w = 1, h = 1, label = 1;
};
Frame FrameOf(Box extent);

// The whole drawing as a standalone SVG document sized to its extent.
std::string BareSvg(const TJGdata& jg);

// Text escaped for XML content and attribute values; characters XML cannot hold are dropped.
void AppendXml(std::string& out, std::string_view utf8);

// The display colour value (r + g*256 + b*65536) of colour number col: the file's colour
// table entry where it set one, else GetColorDisp.
int32_t DisplayColour(const TJGdata& jg, int32_t col);

// A number for SVG and script data: the shortest text that reads back the same.
void AppendNumber(std::string& out, double v);

}  // namespace kt53::view
