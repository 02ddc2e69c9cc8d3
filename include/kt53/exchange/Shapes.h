// What each entity draws, in the file's own units (y up, angles in degrees): segments,
// elliptic arcs (geometry/Curves.h), filled regions, dots, marks, text boxes and block placements.
// One function per kind turns a record into its shapes; the extents, the SVG writer and the
// transforms all read them, so that a kind's geometry lives in one place. The rules are those of
// docs/exchange-format.md ("Shapes").
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ToolkitTypes.h"
#include "geometry/Curves.h"

namespace kt53 {

// How a filled region is bounded.
enum class RegionKind : uint8_t {
  Polygon,  // corners[0, count): 3 or 4 corners, or 2 for a band along them
  Ellipse,  // the whole of outer
  Sector,   // outer closed through its centre
  Chord,    // outer closed by the chord between its ends
  Ring,     // between outer and inner (same angles; whole ones leave a hole)
};

struct Region {
  RegionKind kind = RegionKind::Polygon;
  int32_t count = 0;
  std::array<Point, 4> corners{};
  EllipseArc outer;
  EllipseArc inner;
};

// A point drawn as a dot.
struct Dot {
  double x = 0.0, y = 0.0;
};

// A point with a mark: the mark's code drawn at scale and turned by angle about (x, y).
struct Mark {
  double x = 0.0, y = 0.0;
  double scale = 1.0, angle = 0.0;
  int32_t code = 0;
};

// A text's box. Its base line starts at the text's point (x, y) and runs length along the unit
// direction (ux, uy); the box stands height to the left of it. The length counts each
// character's width and the spacing after every character but the last, a half-width
// character (IsHalfWidthChar) as half of one.
struct TextBox {
  double x = 0.0, y = 0.0;
  double ux = 1.0, uy = 0.0;
  double length = 0.0, height = 0.0;
  std::u16string_view text;  // the record's string

  // Corner k of the box, counter-clockwise from the text's point: 0 the point, 1 the base
  // line's end, 2 above it, 3 above the point.
  Point Corner(int32_t k) const noexcept;
  // The base line's direction in degrees, in (-180, 180].
  double Angle() const noexcept;
};

// A block placement: its point and the block's name.
struct Insert {
  double x = 0.0, y = 0.0;
  std::u16string_view name;  // the record's name
};

// What one entity draws. drawable is false, and every part empty, when a value is not finite
// or the geometry cannot be computed without overflow (an extent beyond the largest double).
struct Shapes {
  bool drawable = false;
  std::optional<Segment> segment;  // a line; a dimension's line
  std::optional<EllipseArc> arc;   // a circle or an arc
  std::optional<Region> region;    // a solid
  std::optional<Dot> dot;          // a point
  std::optional<Mark> mark;        // a point with a mark
  std::optional<TextBox> text;     // a text; a dimension's text
  std::optional<Insert> insert;    // a block placement
};

// The shapes of each kind's record. A string or name is viewed, not copied: the shapes live
// no longer than the record.
Shapes ShapesOf(const TJwwEntLine& e) noexcept;
Shapes ShapesOf(const TJwwEntCircle& e) noexcept;
Shapes ShapesOf(const TJwwEntArc& e) noexcept;
Shapes ShapesOf(const TJwwEntText& e) noexcept;
Shapes ShapesOf(const TJwwEntPnt& e) noexcept;
Shapes ShapesOf(const TJwwEntMark& e) noexcept;
Shapes ShapesOf(const TJwwEntDim& e) noexcept;
Shapes ShapesOf(const TJwwEntBlk& e) noexcept;
Shapes ShapesOf(const TJwwEntSld2& e) noexcept;
Shapes ShapesOf(const TJwwEntSld3& e) noexcept;
Shapes ShapesOf(const TJwwEntSld4& e) noexcept;
Shapes ShapesOf(const TJwwEntSldC& e) noexcept;  // "sc" and "se"
Shapes ShapesOf(const TJwwEntSldD& e) noexcept;  // "so" and "sg"

// The arc of centre (cx, cy), radius r, flattening he and tilt ka (degrees) from sa
// counter-clockwise to ea, as the arc line means it: equal angles give the whole ellipse, a
// negative he or r the figure it mirrors or turns. nullopt when it cannot be computed.
std::optional<EllipseArc> ArcOf(double cx, double cy, double r, double he, double ka, double sa,
                                double ea) noexcept;

// Every kind has its shapes: a kind added to the table without them fails here.
static_assert(
    [] {
      bool all = true;
      ForEachKind([&](auto k) {
        all = all && requires(const Record<decltype(k)::value>& r) {
          { ShapesOf(r) } -> std::same_as<Shapes>;
        };
      });
      return all;
    }(),
    "every kind's record has a ShapesOf");

}  // namespace kt53
