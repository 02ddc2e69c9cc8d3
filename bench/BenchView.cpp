// kt53-view's page for the generated drawings of every common line kind, 300 KB and 100 MB:
// the time to read the file against the time to write its page, which must grow with the
// file alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/view/Page.h"
#include "bench/Generate.h"
#include "exchange/JwwGaibu.h"
#include "platform/Platform.h"

namespace {

std::string DataDir() {
  const char* dir = std::getenv("KT53_BENCH_DIR");
  return dir != nullptr ? dir : KT53_BENCH_DEFAULT_DIR;
}

std::string Mixed(int64_t kib) {
  return bench_gen::Cached(DataDir(), bench_gen::Kind::kMixed, static_cast<uint64_t>(kib) << 10);
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void BM_ReadDrawing(benchmark::State& state) {
  const std::string path = Mixed(state.range(0));
  for (auto _ : state) {
    TJGdata jg;
    jg.OpenTempFile(Wide(path));
    benchmark::DoNotOptimize(jg.EntN);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

// The page from the drawing in memory, written to disk as kt53-view writes it.
void BM_WritePage(benchmark::State& state) {
  const std::string path = Mixed(state.range(0));
  TJGdata jg;
  jg.OpenTempFile(Wide(path));
  const std::u16string page = Wide(path + ".html");
  size_t size = 0;
  for (auto _ : state) {
    const std::string html = kt53::view::Page({&jg, u"drawing"}, {});
    size = html.size();
    if (!kt53::CurrentServices().WriteFile(page, html))
      state.SkipWithError("cannot write the page");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  state.counters["entities"] = jg.EntN;
  state.counters["pageMB"] = static_cast<double>(size) / 1e6;
}

// 300 KB and 100 MB (in KiB).
BENCHMARK(BM_ReadDrawing)->Arg(300)->Arg(100 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePage)->Arg(300)->Arg(100 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
