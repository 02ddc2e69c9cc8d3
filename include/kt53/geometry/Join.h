// Curves that meet end to end put together into chains.
#pragma once

#include <span>
#include <vector>

#include "geometry/Curves.h"

namespace kt53 {

// The chains the curves form where their ends lie within tolerance of each other, each
// curve in exactly one chain, in O(n log n) (ends are sorted into cells of the tolerance's
// size). Parts follow one another end to end: a segment is reversed where needed and its
// start set to the end of the part before it (a closed chain's last segment also ends where
// the first part starts), so a part's end is exactly the next part's start; an arc is kept
// as it is and travelled backwards where it is entered at its end (TravelsBackward). A chain
// is closed when its last part meets its first; an arc whose own ends meet (a whole ellipse)
// is a closed chain alone. Where more than two ends meet, the nearest pairs join first, ties
// in the order of the curves, and the rest start chains of their own. Open chains come first
// from the curves in order, each starting at a free end; closed ones start at their curve of
// the lowest index. Unusable curves (IsUsable) are left out; empty for a tolerance that is
// negative or not finite.
std::vector<Chain> JoinCurves(std::span<const Curve> curves, double tolerance);

}  // namespace kt53
