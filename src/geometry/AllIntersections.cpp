// All meetings among many curves: each curve is laid on a grid of square cells, in the cells
// its points (grown by the tolerance) pass through, and only curves that share a cell are
// tried, each pair once, in the first cell they share. Cells are about an average curve's size,
// so that a curve lies in a few cells and a cell holds a few curves when curves are spread;
// curves far above the median size are left out of that average and meet each other apart.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "geometry/Angles.h"
#include "geometry/Box.h"
#include "geometry/Intersections.h"
#include "geometry/Queries.h"

namespace kt53 {

namespace {

struct Grid {
  double x0 = 0.0, y0 = 0.0, h = 1.0;
  // Cells along x and y are counted within 2^31, so that a key fits in 64 bits.
  uint64_t Column(double x) const { return Index((x - x0) / h); }
  uint64_t Row(double y) const { return Index((y - y0) / h); }
  static uint64_t Index(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 2147483647.0) return 2147483647u;
    return static_cast<uint64_t>(v);
  }
  static uint64_t Key(uint64_t col, uint64_t row) { return (col << 32) | row; }
};

// The stretches of c's parameter (ranges of StartParameter to EndParameter) that lie in box
// b: between the points where c meets b's sides, those whose middle is in b.
std::vector<std::pair<double, double>> StretchesIn(const Curve& c, const Box& b) {
  const Box own = BoxOf(c);
  const double t0 = StartParameter(c), t1 = EndParameter(c);
  if (b.Contains(own)) return {{t0, t1}};
  if (!b.Overlaps(own)) return {};
  std::vector<double> cuts{t0, t1};
  const Point corner[] = {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}};
  for (int k = 0; k < 4; ++k) {
    for (const Point p : Intersections(c, SegmentOf(corner[k], corner[(k + 1) % 4]))) {
      cuts.push_back(ParameterOf(c, p));
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::pair<double, double>> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (cuts[i + 1] > cuts[i] && b.Contains(PointAt(c, 0.5 * (cuts[i] + cuts[i + 1])))) {
      if (!out.empty() && out.back().second == cuts[i]) {
        out.back().second = cuts[i + 1];
      } else {
        out.emplace_back(cuts[i], cuts[i + 1]);
      }
    }
  }
  return out;
}

// How many points half a cell apart cover the stretch t0..t1 of c (a segment's fraction, an
// arc's degrees).
double PointsOver(const Curve& c, double t0, double t1, double step) {
  if (std::holds_alternative<Segment>(c)) return std::ceil(Length(c) * (t1 - t0) / step);
  const auto& a = std::get<EllipseArc>(c);
  return std::ceil((t1 - t0) * detail::kDegreeInRadians * std::max(a.rx, a.ry) / step);
}

// The cells of the points of c over its stretches and their surroundings within reach,
// appended to cells.
void CellsOf(const Curve& c, const std::vector<std::pair<double, double>>& stretches, const Grid& g,
             double reach, std::vector<uint64_t>& cells) {
  const size_t first = cells.size();
  const auto around = [&](Point p) {
    const uint64_t c0 = g.Column(p.x - reach), c1 = g.Column(p.x + reach);
    const uint64_t r0 = g.Row(p.y - reach), r1 = g.Row(p.y + reach);
    for (uint64_t col = c0; col <= c1; ++col) {
      for (uint64_t row = r0; row <= r1; ++row) cells.push_back(Grid::Key(col, row));
    }
  };
  // Points half a cell apart: every point of c lies within a quarter cell of one of them.
  const double step = 0.5 * g.h;
  for (const auto& [t0, t1] : stretches) {
    const auto n = static_cast<size_t>(PointsOver(c, t0, t1, step));
    for (size_t i = 0; i <= n; ++i) {
      const double f = n == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(n);
      around(PointAt(c, t0 + (t1 - t0) * f));
    }
  }
  std::sort(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.end());
  cells.erase(std::unique(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.end()),
              cells.end());
}

// True when a and b cannot meet, told from the rings their ellipses lie in (between the
// smaller and the larger radius about the centre): rings apart, or one ring within the
// other's hole. Nested circles share every cell without meeting.
bool Apart(const Curve& a, const Curve& b, double tol) {
  const auto* e = std::get_if<EllipseArc>(&a);
  const auto* f = std::get_if<EllipseArc>(&b);
  if (!e || !f) return false;
  const double d = Distance(CentreOf(*e), CentreOf(*f));
  const double e_in = std::min(e->rx, e->ry), e_out = std::max(e->rx, e->ry);
  const double f_in = std::min(f->rx, f->ry), f_out = std::max(f->rx, f->ry);
  return d > e_out + f_out + 2.0 * tol || d + f_out < e_in - 2.0 * tol ||
         d + e_out < f_in - 2.0 * tol;
}

}  // namespace

std::vector<Crossing> AllIntersections(std::span<const Curve> curves) {
  std::vector<Crossing> out;
  std::vector<Box> boxes(curves.size());
  std::vector<double> size(curves.size(), 0.0);
  Box all;
  std::vector<double> sizes;
  for (size_t i = 0; i < curves.size(); ++i) {
    if (!IsUsable(curves[i])) continue;
    boxes[i] = BoxOf(curves[i]);
    all.Add(boxes[i]);
    size[i] = std::max(boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    sizes.push_back(size[i]);
  }
  const size_t usable = sizes.size();
  if (usable < 2) return out;
  const double extent = std::max(all.x2 - all.x1, all.y2 - all.y1);
  // A bound on every pair's tolerance (IntersectionTolerance grows with extent and
  // magnitude), by which the curves are grown.
  const double magnitude =
      std::max({std::fabs(all.x1), std::fabs(all.x2), std::fabs(all.y1), std::fabs(all.y2)});
  const double tol = 1e-9 * extent + 0x1p-40 * magnitude;
  // Curves far larger than the median one would make the cells of an average size too
  // large for the rest (one long line among short ones puts them all in a few cells): they
  // are laid on the others' grid only where they pass through the others' box, and meet
  // one another in a grid of their own.
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(usable / 2),
                   sizes.end());
  const double large = 16.0 * sizes[usable / 2];
  std::vector<bool> big(curves.size(), false);
  std::vector<size_t> bigs;
  Box rest;  // of the others
  double rest_sizes = 0.0;
  size_t rests = 0;
  for (size_t i = 0; i < curves.size(); ++i) {
    if (!IsUsable(curves[i])) continue;
    if (size[i] > large) {
      big[i] = true;
      bigs.push_back(i);
    } else {
      rest.Add(boxes[i]);
      rest_sizes += size[i];
      ++rests;
    }
  }
  Grid g;
  // Never finer than 2^-24 of the extent, so that no curve is laid on more cells than it is
  // long by that measure.
  g.h = std::max({rest_sizes / static_cast<double>(rests), extent * 0x1p-24, tol * 4.0,
                  std::numeric_limits<double>::min()});
  // The stretches of each curve laid on the grid: the others whole, a big one within the
  // others' box (grown by more than the tolerance).
  std::vector<std::vector<std::pair<double, double>>> stretches(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    if (!IsUsable(curves[i])) continue;
    stretches[i] = big[i] ? StretchesIn(curves[i], rest.Grown(2.0 * (g.h + tol)))
                          : std::vector<std::pair<double, double>>{
                                {StartParameter(curves[i]), EndParameter(curves[i])}};
  }
  // As many cells as the curves have points half a cell apart, within a bound of 64 a curve:
  // coarser cells where the big curves' stretches would pass it.
  for (;;) {
    double points = 0.0;
    for (size_t i = 0; i < curves.size(); ++i) {
      for (const auto& [t0, t1] : stretches[i]) points += PointsOver(curves[i], t0, t1, 0.5 * g.h);
    }
    if (points <= 64.0 * static_cast<double>(usable) || g.h >= extent) break;
    g.h *= 2.0;
  }
  g.x0 = all.x1 - g.h;
  g.y0 = all.y1 - g.h;
  const double reach = 0.25 * g.h + tol;

  // The cells of each curve (sorted, offsets into one array), and (cell, curve) entries.
  std::vector<uint64_t> cells;
  std::vector<size_t> first(curves.size() + 1, 0);
  for (size_t i = 0; i < curves.size(); ++i) {
    first[i] = cells.size();
    if (IsUsable(curves[i])) CellsOf(curves[i], stretches[i], g, reach, cells);
  }
  first[curves.size()] = cells.size();
  std::vector<std::pair<uint64_t, size_t>> entries;
  entries.reserve(cells.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    for (size_t k = first[i]; k < first[i + 1]; ++k) entries.emplace_back(cells[k], i);
  }
  std::sort(entries.begin(), entries.end());

  // The first cell two curves share: the pair is tried there only.
  const auto first_shared = [&](size_t i, size_t j) {
    const auto bi = cells.begin() + static_cast<std::ptrdiff_t>(first[i]);
    const auto ei = cells.begin() + static_cast<std::ptrdiff_t>(first[i + 1]);
    const auto bj = cells.begin() + static_cast<std::ptrdiff_t>(first[j]);
    const auto ej = cells.begin() + static_cast<std::ptrdiff_t>(first[j + 1]);
    auto p = bi, q = bj;
    while (p != ei && q != ej) {
      if (*p < *q) {
        p = std::lower_bound(p, ei, *q);
      } else if (*q < *p) {
        q = std::lower_bound(q, ej, *p);
      } else {
        return *p;
      }
    }
    return ~uint64_t{0};
  };

  for (size_t lo = 0; lo < entries.size();) {
    size_t hi = lo;
    while (hi < entries.size() && entries[hi].first == entries[lo].first) ++hi;
    const uint64_t cell = entries[lo].first;
    for (size_t x = lo; x < hi; ++x) {
      const size_t i = entries[x].second;
      const Box bi = boxes[i].Grown(tol);
      for (size_t y = x + 1; y < hi; ++y) {
        const size_t j = entries[y].second;
        if ((big[i] && big[j]) || !bi.Overlaps(boxes[j]) || Apart(curves[i], curves[j], tol) ||
            first_shared(i, j) != cell) {
          continue;
        }
        for (const Point p : Intersections(curves[i], curves[j])) out.push_back({i, j, p});
      }
    }
    lo = hi;
  }
  // The big curves among themselves: fewer than half of them, so this ends.
  if (bigs.size() >= 2) {
    std::vector<Curve> among;
    among.reserve(bigs.size());
    for (const size_t i : bigs) among.push_back(curves[i]);
    for (const Crossing& x : AllIntersections(among))
      out.push_back({bigs[x.a], bigs[x.b], x.point});
  }
  std::sort(out.begin(), out.end(), [](const Crossing& x, const Crossing& y) {
    return std::tie(x.a, x.b, x.point.x, x.point.y) < std::tie(y.a, y.b, y.point.x, y.point.y);
  });
  return out;
}

}  // namespace kt53
