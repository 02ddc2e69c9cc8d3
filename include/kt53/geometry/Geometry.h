// The geometry of tools: points as vectors, segments and elliptic arcs as values, and what
// tools do with them. Needs nothing but the standard library; the exchange layer builds on it
// (exchange/Shapes.h gives each record's shapes in these types). Everything is in namespace
// kt53. Angles are in degrees, counter-clockwise; no call throws, and a call that cannot give
// a sound result (a value that is not finite, a degenerate figure) gives an empty one.
#pragma once

#include "geometry/Box.h"
#include "geometry/Constructions.h"
#include "geometry/Curves.h"
#include "geometry/Intersections.h"
#include "geometry/Join.h"
#include "geometry/Point.h"
#include "geometry/Predicates.h"
#include "geometry/Queries.h"
