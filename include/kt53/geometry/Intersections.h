// Where curves meet: every pair of segments, circles, circular and elliptic arcs, and all the
// meetings among many curves at once.
//
// Tolerance: two figures meet where they come within IntersectionTolerance(a, b) of each
// other: 1e-9 of the larger of their boxes' widths and heights, plus 2^-40 of their largest
// coordinate for the rounding of far-off figures. A point found lies within it of both
// curves; points within it of each other are one, and so are two points between which the
// curves stay within it of each other (so a tangency, or a crossing at a shared end, gives one
// point, however the rounding parts its roots); a point within it of a curve's end is that
// end exactly. Pieces that
// stay within it of each other over a stretch (collinear segments, arcs of one ellipse)
// overlap, and give the ends of each overlap; two whole ellipses that are one give none.
// Figures whose sizes or coordinates lie outside about 1e-150 to 1e150 in magnitude give no
// points: the squares of their lengths would overflow or underflow.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "geometry/Curves.h"
#include "geometry/Point.h"

namespace kt53 {

// The tolerance of a and b's meeting points, as above; NaN when either is not usable.
double IntersectionTolerance(const Curve& a, const Curve& b) noexcept;

// Every point where a and b meet, sorted by x then y, the same whichever comes first. Empty
// when they do not meet or either is not usable (IsUsable). Segments by the crossing of their
// lines; a segment and an arc through the arc's unit circle; two circles in closed form; two
// ellipses as the roots of a quartic: one ellipse's parameter put into the other's equation,
// each root located to the last bit between the quartic's extrema, an extremum that touches
// zero taken for a tangency.
std::vector<Point> Intersections(const Curve& a, const Curve& b);

// A meeting point of curves a < b (their indexes).
struct Crossing {
  size_t a = 0, b = 0;
  Point point;

  friend constexpr bool operator==(const Crossing&, const Crossing&) = default;
};

// Every meeting of two of the curves, as Intersections gives it for each pair, sorted by a,
// b, x, y; unusable curves meet nothing. Curves are laid on a grid whose cells are about the
// size of an average curve and only curves that pass through one cell are tried: about
// (n + k) log n for n curves and k meetings when curves are spread over the plane (curves
// packed closely into one cell without meeting cost as pairs, some 20 ns each for
// arcs whose rings about their centres are apart or nested). Curves over 16 times the
// median size are left out of that average, laid only where they cross the others' box, and
// tried among themselves on a grid of their own.
std::vector<Crossing> AllIntersections(std::span<const Curve> curves);

}  // namespace kt53
