// The cost of one edit of the drawing against the drawing's size: a polyline built, an
// entity replaced by one of another kind, an entity deleted, and the batch forms that delete
// or replace many entities in one pass. Each single edit runs on a drawing of n entities
// (half circles, half the lines of polylines of four segments); its time should not grow
// with n where the edit does not move the records after it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/Toolkit.h"

namespace {

using kt53::EntityKind;

// n entities in drawing order: a circle, then the four lines of a polyline, and so on.
void Fill(TJGdata& d, int64_t n) {
  d.DataInit();
  for (int64_t i = 0; d.EntN < n; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    d.A_Circle(x, y, 0.25);
    for (int s = 0; s < 4 && d.EntN < n; ++s) d.A_Line(x + s, y, x + s + 1, y + 0.5);
  }
}

void BM_APLine(benchmark::State& state) {
  TJGdata d;
  Fill(d, state.range(0));
  const std::vector<kt53::Point> pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (auto _ : state) benchmark::DoNotOptimize(d.A_PLine(pts, true));
  state.counters["entities"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_APLine)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Iterations(5000);

// A circle replaced by a point and back, alternately, at positions spread over the drawing.
void BM_ReplaceAcrossKinds(benchmark::State& state) {
  TJGdata d;
  Fill(d, state.range(0));
  const int32_t n = d.EntN;
  int64_t step = 0;
  for (auto _ : state) {
    const int32_t i = static_cast<int32_t>((step * 7919) % n);
    ++step;
    const std::optional<kt53::EntityRef> ref = kt53::EntityAt(d, i);
    if (ref && ref->kind == EntityKind::Point) {
      kt53::ReplaceEntity<EntityKind::Circle>(d, i, TJwwEntCircle{{}, 1, 1, 1});
    } else {
      kt53::ReplaceEntity<EntityKind::Point>(d, i, TJwwEntPnt{{}, 1, 1});
    }
  }
  state.counters["entities"] = static_cast<double>(n);
}
BENCHMARK(BM_ReplaceAcrossKinds)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Iterations(1000);

// One entity deleted from the middle of the drawing (it shrinks by the iterations only).
void BM_DeleteEnt(benchmark::State& state) {
  TJGdata d;
  Fill(d, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(d.DeleteEnt(d.EntN / 2));
  state.counters["entities"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DeleteEnt)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Iterations(1000);

// Every circle deleted in one call.
void BM_DeleteEntIf(benchmark::State& state) {
  TJGdata d;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(d, state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(kt53::DeleteEntities(
        d, [](kt53::EntityRef ref, const auto&) { return ref.kind == EntityKind::Circle; }));
  }
  state.counters["entities"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DeleteEntIf)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond);

// Every circle replaced by a point in one call.
void BM_ReplaceEntities(benchmark::State& state) {
  TJGdata d;
  Fill(d, state.range(0));
  std::vector<std::pair<int32_t, TJwwEntPnt>> edits;
  kt53::ForEachEntity(std::as_const(d), [&](kt53::EntityRef ref, const auto& rec) {
    if (ref.kind == EntityKind::Circle) edits.push_back({ref.index, TJwwEntPnt{rec.att, 1, 1}});
  });
  for (auto _ : state) {
    state.PauseTiming();
    Fill(d, state.range(0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(kt53::ReplaceEntities<EntityKind::Point>(d, edits));
  }
  state.counters["entities"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ReplaceEntities)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Arg(160'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
