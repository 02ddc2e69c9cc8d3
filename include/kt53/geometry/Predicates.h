// Signs decided exactly. Rounded arithmetic can give the wrong side for points nearly on a
// line, and a tool that trims, joins or selects by such a sign then contradicts itself;
// these never do.
#pragma once

#include "geometry/Point.h"

namespace kt53 {

// The orientation of a, b, c: 1 when they turn counter-clockwise (c left of the line from a
// to b), -1 clockwise, 0 when exactly collinear. Exact for every finite input whose products
// of coordinate differences neither overflow nor fall below the normal range (coordinates
// between about 1e-140 and 1e140 in magnitude, or zero); a quick rounded test decides when
// its error bound allows, exact expansion arithmetic otherwise. 0 when a value is not finite.
int Orient(Point a, Point b, Point c) noexcept;

}  // namespace kt53
