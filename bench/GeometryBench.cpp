// The geometry layer at scale: all intersections among 10^5 random segments and arcs, among
// the same segments with a few huge curves, and among the segments alone beside GEOS's noding
// of them (which finds the same
// crossings and splits the segments there); joining 10^6 shuffled, partly reversed segments
// into their polygons. The figures are in RESULTS.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/Geometry.h"

#ifdef KT53_BENCH_GEOS
#include <geos_c.h>
#endif

namespace {

using kt53::Curve;
using kt53::Point;

constexpr size_t kCurves = 100000;
// Curves in a square of this side, each about 1/400 of it: a few crossings per curve.
constexpr double kSide = 1000.0;
constexpr double kSize = 2.5;

std::vector<Curve> RandomSegments(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> at(0, kSide), d(-kSize, kSize);
  std::vector<Curve> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Point p{at(rng), at(rng)};
    out.push_back(kt53::SegmentOf(p, p + Point{d(rng), d(rng)}));
  }
  return out;
}

// Half segments, half circular arcs of random radius, start and sweep.
std::vector<Curve> RandomSegmentsAndArcs(size_t n, unsigned seed) {
  std::vector<Curve> out = RandomSegments(n / 2, seed);
  std::mt19937_64 rng(seed + 1);
  std::uniform_real_distribution<double> at(0, kSide), r(0.2, kSize / 2), ang(0, 360);
  for (size_t i = out.size(); i < n; ++i) {
    out.push_back(kt53::CircleOf({at(rng), at(rng)}, r(rng), ang(rng), 10 + ang(rng) * 0.97));
  }
  return out;
}

void BM_AllIntersectionsSegmentsAndArcs(benchmark::State& state) {
  const std::vector<Curve> curves = RandomSegmentsAndArcs(static_cast<size_t>(state.range(0)), 1);
  size_t found = 0;
  for (auto _ : state) {
    const std::vector<kt53::Crossing> all = kt53::AllIntersections(curves);
    found = all.size();
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["crossings"] = static_cast<double>(found);
}
BENCHMARK(BM_AllIntersectionsSegmentsAndArcs)->Arg(kCurves)->Unit(benchmark::kMillisecond);

void BM_AllIntersectionsSegments(benchmark::State& state) {
  const std::vector<Curve> curves = RandomSegments(static_cast<size_t>(state.range(0)), 2);
  size_t found = 0;
  for (auto _ : state) {
    const std::vector<kt53::Crossing> all = kt53::AllIntersections(curves);
    found = all.size();
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["crossings"] = static_cast<double>(found);
}
BENCHMARK(BM_AllIntersectionsSegments)->Arg(kCurves)->Unit(benchmark::kMillisecond);

// The same segments with a few curves far larger than the rest (a circle far round them all,
// a long line across them, a circle through them): the cells stay the size of the many.
void BM_AllIntersectionsFewHuge(benchmark::State& state) {
  std::vector<Curve> curves = RandomSegments(static_cast<size_t>(state.range(0)), 2);
  curves.push_back(kt53::CircleOf({kSide / 2, kSide / 2}, 1e7));
  curves.push_back(kt53::SegmentOf({-1e6, -1e6}, {1e6, 1e6}));
  curves.push_back(kt53::CircleOf({kSide / 2, kSide / 2}, 0.6 * kSide));
  size_t found = 0;
  for (auto _ : state) {
    const std::vector<kt53::Crossing> all = kt53::AllIntersections(curves);
    found = all.size();
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["crossings"] = static_cast<double>(found);
}
BENCHMARK(BM_AllIntersectionsFewHuge)->Arg(kCurves)->Unit(benchmark::kMillisecond);

// Circles about one centre, each a little larger than the last: they share every cell and
// meet nowhere, so every pair is found in the cells and told apart by its rings alone.
void BM_AllIntersectionsNestedCircles(benchmark::State& state) {
  std::vector<Curve> curves;
  for (int64_t i = 0; i < state.range(0); ++i) {
    curves.push_back(kt53::CircleOf({0, 0}, 1 + 0.01 * static_cast<double>(i)));
  }
  for (auto _ : state) {
    const std::vector<kt53::Crossing> all = kt53::AllIntersections(curves);
    benchmark::DoNotOptimize(all.data());
  }
}
BENCHMARK(BM_AllIntersectionsNestedCircles)->Arg(4000)->Unit(benchmark::kMillisecond);

#ifdef KT53_BENCH_GEOS
// GEOS's noding of the same segments: one multi-line string in, the segments split at every
// crossing out. The geometry is built outside the timing.
void BM_GeosNodeSegments(benchmark::State& state) {
  const std::vector<Curve> curves = RandomSegments(static_cast<size_t>(state.range(0)), 2);
  GEOSContextHandle_t h = GEOS_init_r();
  std::vector<GEOSGeometry*> lines;
  lines.reserve(curves.size());
  for (const Curve& c : curves) {
    const auto& s = std::get<kt53::Segment>(c);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, seq, 0, s.x1, s.y1);
    GEOSCoordSeq_setXY_r(h, seq, 1, s.x2, s.y2);
    lines.push_back(GEOSGeom_createLineString_r(h, seq));
  }
  GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                  static_cast<unsigned>(lines.size()));
  int pieces = 0;
  for (auto _ : state) {
    GEOSGeometry* noded = GEOSNode_r(h, all);
    pieces = GEOSGetNumGeometries_r(h, noded);
    GEOSGeom_destroy_r(h, noded);
  }
  state.counters["pieces"] = pieces;
  GEOSGeom_destroy_r(h, all);
  GEOS_finish_r(h);
}
BENCHMARK(BM_GeosNodeSegments)->Arg(kCurves)->Unit(benchmark::kMillisecond);
#endif

// 1000 polygons of 1000 sides each (10^6 segments), shuffled, every other segment reversed.
void BM_JoinShuffledSegments(benchmark::State& state) {
  const size_t polygons = 1000, sides = static_cast<size_t>(state.range(0)) / polygons;
  std::vector<Curve> pieces;
  pieces.reserve(polygons * sides);
  std::mt19937_64 rng(3);
  for (size_t p = 0; p < polygons; ++p) {
    const Point centre{static_cast<double>(p % 40) * 30.0, static_cast<double>(p / 40) * 30.0};
    for (size_t k = 0; k < sides; ++k) {
      const Point a =
          centre +
          kt53::Direction(360.0 * static_cast<double>(k) / static_cast<double>(sides)) * 10.0;
      const Point b =
          centre +
          kt53::Direction(360.0 * static_cast<double>(k + 1) / static_cast<double>(sides)) * 10.0;
      pieces.push_back(k % 2 ? kt53::SegmentOf(b, a) : kt53::SegmentOf(a, b));
    }
  }
  std::shuffle(pieces.begin(), pieces.end(), rng);
  size_t chains = 0;
  for (auto _ : state) {
    const std::vector<kt53::Chain> joined = kt53::JoinCurves(pieces, 1e-9);
    chains = joined.size();
    benchmark::DoNotOptimize(joined.data());
  }
  state.counters["chains"] = static_cast<double>(chains);
}
BENCHMARK(BM_JoinShuffledSegments)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
