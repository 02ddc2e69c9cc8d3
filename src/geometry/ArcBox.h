// The box of an elliptic arc whatever its values: the extents, which box every record's
// shapes, use it as BoxOf does for the arcs it takes.
#pragma once

#include "geometry/Box.h"
#include "geometry/Curves.h"

namespace kt53::detail {

// Adds a's ends and the points where x or y turns that lie on a.
void AddArcBox(Box& box, const EllipseArc& a) noexcept;

}  // namespace kt53::detail
