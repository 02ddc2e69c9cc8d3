// The offset of a closed chain of about 10^5 parts, segments and circular arcs, against GEOS's
// offset curve of the polyline through the same ends, in the same run. The counters give the
// parts each side draws: ours keeps the arcs as arcs, GEOS answers with segments only.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "geometry/Geometry.h"

namespace {

// 50 000 corners round a circle of radius 80 000 whose radius swells by 2 % seven times and
// wanders by up to 1 from corner to corner (so that the inward offset has loops to remove),
// every corner rounded with a fillet of radius 2 where it fits: about 10^5 parts, edges
// about 10 long.
kt53::Chain Figure() {
  constexpr int kCorners = 50000;
  constexpr double kRadius = 80000.0;
  std::mt19937 rng(53);
  std::uniform_real_distribution<double> wander(-1.0, 1.0);
  kt53::Chain polygon;
  polygon.closed = true;
  std::vector<kt53::Point> corners;
  for (int k = 0; k < kCorners; ++k) {
    const double t = 2 * std::numbers::pi * k / kCorners;
    const double r = kRadius * (1 + 0.02 * std::sin(7 * t)) + wander(rng);
    corners.push_back({r * std::cos(t), r * std::sin(t)});
  }
  for (size_t k = 0; k < corners.size(); ++k) {
    polygon.parts.push_back(kt53::SegmentOf(corners[k], corners[(k + 1) % corners.size()]));
  }
  return kt53::FilletCorners(polygon, 2.0).chain;
}

const kt53::Chain& TheFigure() {
  static const kt53::Chain figure = Figure();
  return figure;
}

void Count(benchmark::State& state, const std::vector<kt53::Chain>& chains) {
  size_t parts = 0, arcs = 0;
  for (const kt53::Chain& c : chains) {
    parts += c.parts.size();
    for (const kt53::Curve& p : c.parts) arcs += std::holds_alternative<kt53::EllipseArc>(p);
  }
  const kt53::Chain& figure = TheFigure();
  size_t figure_arcs = 0;
  for (const kt53::Curve& p : figure.parts) {
    figure_arcs += std::holds_alternative<kt53::EllipseArc>(p);
  }
  state.counters["in_parts"] = static_cast<double>(figure.parts.size());
  state.counters["in_arcs"] = static_cast<double>(figure_arcs);
  state.counters["out_chains"] = static_cast<double>(chains.size());
  state.counters["out_parts"] = static_cast<double>(parts);
  state.counters["out_arcs"] = static_cast<double>(arcs);
}

// d > 0 moves the counter-clockwise figure inwards, d < 0 outwards.
void BM_OffsetChain(benchmark::State& state) {
  const double d = static_cast<double>(state.range(0));
  const kt53::Chain& figure = TheFigure();
  std::vector<kt53::Chain> out;
  for (auto _ : state) {
    out = kt53::Offset(figure, d);
    benchmark::DoNotOptimize(out.data());
  }
  Count(state, out);
}
BENCHMARK(BM_OffsetChain)->Arg(3)->Arg(-3)->Unit(benchmark::kMillisecond);

// The closed polyline through the chain's part ends, as GEOS coordinates.
GEOSCoordSequence* Ring(GEOSContextHandle_t geos, const kt53::Chain& figure) {
  const std::vector<bool> back = kt53::TravelsBackward(figure);
  const auto n = static_cast<unsigned>(figure.parts.size());
  GEOSCoordSequence* points = GEOSCoordSeq_create_r(geos, n + 1, 2);
  for (unsigned k = 0; k <= n; ++k) {
    const kt53::Curve& part = figure.parts[k % n];
    const kt53::Point p = back[k % n] ? kt53::EndOf(part) : kt53::StartOf(part);
    GEOSCoordSeq_setXY_r(geos, points, k, p.x, p.y);
  }
  return points;
}

// GEOS's offset curve (round joins, 8 segments a quarter circle, its default) of that
// polyline: the same distance, the same side.
void BM_GeosOffsetCurve(benchmark::State& state) {
  const double d = static_cast<double>(state.range(0));
  GEOSContextHandle_t geos = GEOS_init_r();
  GEOSGeometry* line = GEOSGeom_createLineString_r(geos, Ring(geos, TheFigure()));
  int out_points = 0;
  for (auto _ : state) {
    GEOSGeometry* moved = GEOSOffsetCurve_r(geos, line, d, 8, GEOSBUF_JOIN_ROUND, 5.0);
    out_points = GEOSGeomGetNumPoints_r(geos, moved);
    benchmark::DoNotOptimize(out_points);
    GEOSGeom_destroy_r(geos, moved);
  }
  state.counters["in_points"] = static_cast<double>(TheFigure().parts.size() + 1);
  state.counters["out_points"] = out_points;
  GEOSGeom_destroy_r(geos, line);
  GEOS_finish_r(geos);
}
BENCHMARK(BM_GeosOffsetCurve)->Arg(3)->Arg(-3)->Unit(benchmark::kMillisecond);

// GEOS's buffer of the polygon the polyline bounds by -d (round joins, 8 segments a quarter
// circle): the region's outline moved as our offset moves it, loops removed.
void BM_GeosBuffer(benchmark::State& state) {
  const double d = static_cast<double>(state.range(0));
  GEOSContextHandle_t geos = GEOS_init_r();
  GEOSGeometry* shell = GEOSGeom_createLinearRing_r(geos, Ring(geos, TheFigure()));
  GEOSGeometry* polygon = GEOSGeom_createPolygon_r(geos, shell, nullptr, 0);
  int out_points = 0;
  for (auto _ : state) {
    GEOSGeometry* moved =
        GEOSBufferWithStyle_r(geos, polygon, -d, 8, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5.0);
    out_points = GEOSGetNumCoordinates_r(geos, moved);
    benchmark::DoNotOptimize(out_points);
    GEOSGeom_destroy_r(geos, moved);
  }
  state.counters["in_points"] = static_cast<double>(TheFigure().parts.size() + 1);
  state.counters["out_points"] = out_points;
  GEOSGeom_destroy_r(geos, polygon);
  GEOS_finish_r(geos);
}
BENCHMARK(BM_GeosBuffer)->Arg(3)->Arg(-3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
