// Joining: every end goes into a cell of the tolerance's size; ends in neighbouring cells that
// lie within the tolerance are candidate pairs, joined nearest first. A cell is searched by
// binary search in the sorted cells, and at most a few ends of one cell are compared, so that
// many ends at one point cost no more than sorting them.
#include "geometry/Join.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <variant>

#include "geometry/Queries.h"

namespace kt53 {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();
// The ends of one cell compared with a given end: enough for every corner of a drawing.
constexpr size_t kPerCell = 16;

int64_t CellIndex(double v) {
  const double f = std::floor(v);
  if (!(f > -4.0e18)) return -4000000000000000000;
  if (f > 4.0e18) return 4000000000000000000;
  return static_cast<int64_t>(f);
}

struct Pair {
  double d;
  size_t e, f;
};

}  // namespace

std::vector<Chain> JoinCurves(std::span<const Curve> curves, double tolerance) {
  std::vector<Chain> chains;
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance)) return chains;
  const size_t n = curves.size();
  // End 2i is curve i's start, 2i + 1 its end.
  std::vector<Point> end(2 * n);
  std::vector<bool> usable(n);
  for (size_t i = 0; i < n; ++i) {
    usable[i] = IsUsable(curves[i]);
    if (!usable[i]) continue;
    end[2 * i] = StartOf(curves[i]);
    end[2 * i + 1] = EndOf(curves[i]);
  }
  const double cell = tolerance > 0.0 ? tolerance : std::numeric_limits<double>::min();
  using Key = std::tuple<int64_t, int64_t, size_t>;
  std::vector<Key> cells;
  cells.reserve(2 * n);
  for (size_t e = 0; e < 2 * n; ++e) {
    if (usable[e / 2])
      cells.emplace_back(CellIndex(end[e].x / cell), CellIndex(end[e].y / cell), e);
  }
  std::sort(cells.begin(), cells.end());

  std::vector<Pair> pairs;
  for (const auto& [cx, cy, e] : cells) {
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        auto it = std::lower_bound(cells.begin(), cells.end(), Key{cx + dx, cy + dy, 0});
        for (size_t k = 0; k < kPerCell && it != cells.end() && std::get<0>(*it) == cx + dx &&
                           std::get<1>(*it) == cy + dy;
             ++k, ++it) {
          const size_t f = std::get<2>(*it);
          if (f <= e) continue;
          // A segment's own ends never join; an arc's close it.
          if (f / 2 == e / 2 && std::holds_alternative<Segment>(curves[e / 2])) continue;
          const double d = Distance(end[e], end[f]);
          if (d <= tolerance) pairs.push_back({d, e, f});
        }
      }
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
    return std::tie(a.d, a.e, a.f) < std::tie(b.d, b.e, b.f);
  });
  std::vector<size_t> partner(2 * n, kNone);
  for (const Pair& p : pairs) {
    if (partner[p.e] == kNone && partner[p.f] == kNone) {
      partner[p.e] = p.f;
      partner[p.f] = p.e;
    }
  }

  std::vector<bool> used(n, false);
  // The chain entered at end `entry`, following partners until none is left or the chain
  // comes back to its first curve.
  const auto walk = [&](size_t entry) {
    Chain c;
    const size_t first = entry / 2;
    Point at = end[entry];
    for (;;) {
      const size_t i = entry / 2;
      used[i] = true;
      const size_t exit = entry ^ 1;
      Curve part = curves[i];
      if (auto* s = std::get_if<Segment>(&part)) {
        if (entry % 2 == 1) *s = Reversed(*s);
        if (!c.parts.empty()) {
          s->x1 = at.x;
          s->y1 = at.y;
        }
      }
      at = end[exit];
      if (const auto* s = std::get_if<Segment>(&part)) at = {s->x2, s->y2};
      c.parts.push_back(part);
      const size_t next = partner[exit];
      if (next == kNone) break;
      if (next / 2 == first) {
        c.closed = true;
        // The last segment ends where the first part starts.
        if (auto* s = std::get_if<Segment>(&c.parts.back()); s && c.parts.size() > 1) {
          const Point start = end[next];
          s->x2 = start.x;
          s->y2 = start.y;
        }
        break;
      }
      if (used[next / 2]) break;
      entry = next;
    }
    chains.push_back(std::move(c));
  };
  for (size_t i = 0; i < n; ++i) {
    if (!usable[i] || used[i]) continue;
    if (partner[2 * i] == kNone) {
      walk(2 * i);
    } else if (partner[2 * i + 1] == kNone) {
      walk(2 * i + 1);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (usable[i] && !used[i]) walk(2 * i);
  }
  return chains;
}

}  // namespace kt53
