// Size limits and throughput of the exchange-file reader and of the tool's run. The big
// files are generated once into the bench data folder (KT53_BENCH_DIR, else the build's).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/Generate.h"
#include "bench/Support.h"
#include "exchange/JwwGaibu.h"
#include "platform/Platform.h"
#include "util/MyFunc.h"

namespace {

using bench_gen::Kind;

std::string DataDir() {
  const char* dir = std::getenv("KT53_BENCH_DIR");
  return dir != nullptr ? dir : KT53_BENCH_DEFAULT_DIR;
}

void ReadFile(benchmark::State& state, Kind kind, uint64_t amount) {
  const std::string path = bench_gen::Cached(DataDir(), kind, amount);
  if (path.empty()) {
    state.SkipWithError("cannot write the generated file");
    return;
  }
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  int32_t entities = 0;
  for (auto _ : state) {
    TJGdata d;
    d.OpenTempFile(bench_support::Wide(path));
    entities = d.EntN;
    benchmark::DoNotOptimize(entities);
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["entities"] = entities;
  state.counters["MB"] = static_cast<double>(size) / 1e6;
}

void BM_ReadMixed(benchmark::State& state) {
  ReadFile(state, Kind::kMixed, static_cast<uint64_t>(state.range(0)) << 20);
}
BENCHMARK(BM_ReadMixed)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The floor for any reader: the same bytes read and cut at blanks and line ends, nothing
// decoded or interpreted.
void BM_PlainTokenizer(benchmark::State& state) {
  const std::string path =
      bench_gen::Cached(DataDir(), Kind::kMixed, static_cast<uint64_t>(state.range(0)) << 20);
  int64_t size = 0;
  uint64_t tokens = 0;
  for (auto _ : state) {
    const std::optional<std::string> bytes =
        platform::Current().ReadFile(bench_support::Wide(path));
    if (!bytes) {
      state.SkipWithError("cannot read the generated file");
      return;
    }
    size = static_cast<int64_t>(bytes->size());
    tokens = 0;
    bool in_token = false;
    for (const char c : *bytes) {
      const bool sep = c == ' ' || c == '\r' || c == '\n';
      tokens += static_cast<uint64_t>(!sep && !in_token);
      in_token = !sep;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_PlainTokenizer)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadShortLines(benchmark::State& state) {
  ReadFile(state, Kind::kLines, static_cast<uint64_t>(state.range(0)));
}
BENCHMARK(BM_ReadShortLines)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadOneLongLine(benchmark::State& state) {
  ReadFile(state, Kind::kLongLine, static_cast<uint64_t>(state.range(0)) << 20);
}
BENCHMARK(BM_ReadOneLongLine)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ReadManyFields(benchmark::State& state) {
  ReadFile(state, Kind::kManyFields, static_cast<uint64_t>(state.range(0)));
}
BENCHMARK(BM_ReadManyFields)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The tool's whole run with a big clipboard text: read the host's file, write the text.
void BM_ToolRunClipboard(benchmark::State& state) {
  const std::string folder = DataDir() + "/tool/";
  std::filesystem::create_directories(folder);
  const auto bytes = static_cast<uint64_t>(state.range(0)) << 20;
  const std::u16string clipboard = bench_support::ClipboardLines(bytes);
  for (auto _ : state) {
    state.PauseTiming();
    bench_support::PutHostFile(folder);
    state.ResumeTiming();
    bench_support::RunTool(folder, clipboard);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ToolRunClipboard)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// The number conversions on their own, on the kinds of fields a drawing file holds; reading
// reals is a sizeable share of the reader's time.
const std::u16string kRealFields[] = {
    u"123.456", u"-0.5", u"1000",  u"1.23456789012346", u"1E-5",  u"0", u"-2500.75",
    u"0.001",   u"45",   u"-12.5", u"3.14159265358979", u"100000"};
const std::u16string kIntFields[] = {u"0",   u"1",    u"-1",     u"15",
                                     u"255", u"1000", u"-32768", u"2147483647"};

void BM_TextToReal(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::u16string& s : kRealFields) benchmark::DoNotOptimize(TextToReal(s));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kRealFields)));
}
BENCHMARK(BM_TextToReal);

void BM_TextToInt(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::u16string& s : kIntFields) benchmark::DoNotOptimize(TextToInt(s));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kIntFields)));
}
BENCHMARK(BM_TextToInt);

void BM_RealToText(benchmark::State& state) {
  double values[std::size(kRealFields)];
  for (size_t i = 0; i < std::size(kRealFields); ++i) values[i] = TextToReal(kRealFields[i]);
  std::u16string out;
  for (auto _ : state) {
    out.clear();
    for (const double v : values) AppendRealText(out, v);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(values)));
}
BENCHMARK(BM_RealToText);

}  // namespace

BENCHMARK_MAIN();
