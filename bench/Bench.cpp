// Size limits and throughput of the exchange-file reader and of the tool's run. The big
// files are generated once into the bench data folder (KT53_BENCH_DIR, else the build's).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
        kt53::CurrentServices().ReadFile(bench_support::Wide(path));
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

// One text line of 25 to 200 MB: the time must grow with the line's length, not its square.
void BM_ReadOneLongLine(benchmark::State& state) {
  ReadFile(state, Kind::kLongLine, static_cast<uint64_t>(state.range(0)) << 20);
}
BENCHMARK(BM_ReadOneLongLine)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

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

// The values of a drawing: coordinates with a few decimals, small integers (codes, sizes),
// and angles and derived points that carry all 15 digits. Fixed seed, so every run and every
// contender sees the same numbers.
std::vector<double> DrawingValues() {
  std::vector<double> v;
  v.reserve(4096);
  uint64_t x = 88172645463325252u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 4096; ++i) {
    const uint64_t r = next();
    switch (i % 4) {
      case 0:  // coordinate, 1 to 4 decimals
        v.push_back(static_cast<double>(static_cast<int64_t>(r % 20000000) - 10000000) /
                    std::pow(10.0, static_cast<double>(1 + (r >> 40) % 4)));
        break;
      case 1:  // small integer
        v.push_back(static_cast<double>(r % 1000));
        break;
      case 2:  // angle in degrees with two decimals
        v.push_back(static_cast<double>(r % 36000) / 100.0);
        break;
      default:  // a computed value: all 15 digits
        v.push_back(std::sin(static_cast<double>(r % 100000)) * 1000.0);
        break;
    }
  }
  return v;
}

// The same values as the writer prints them, in UTF-16 and in 8-bit form.
struct DrawingTexts {
  std::vector<std::u16string> wide;
  std::vector<std::string> narrow;
};

const DrawingTexts& Texts() {
  static const DrawingTexts texts = [] {
    DrawingTexts t;
    for (const double v : DrawingValues()) {
      const std::u16string s = RealToText(v);
      t.wide.push_back(s);
      t.narrow.emplace_back(s.begin(), s.end());
    }
    return t;
  }();
  return texts;
}

void BM_TextToRealDrawing(benchmark::State& state) {
  const DrawingTexts& t = Texts();
  for (auto _ : state) {
    for (const std::u16string& s : t.wide) benchmark::DoNotOptimize(TextToReal(s));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.wide.size()));
}
BENCHMARK(BM_TextToRealDrawing);

// The floor the reader's conversion is measured against: the standard library's, on the
// same texts in 8-bit form.
void BM_FromCharsDrawing(benchmark::State& state) {
  const DrawingTexts& t = Texts();
  for (auto _ : state) {
    for (const std::string& s : t.narrow) {
      double v = 0;
      std::from_chars(s.data(), s.data() + s.size(), v);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(t.narrow.size()));
}
BENCHMARK(BM_FromCharsDrawing);

void BM_RealToTextDrawing(benchmark::State& state) {
  const std::vector<double> values = DrawingValues();
  std::u16string out;
  out.reserve(values.size() * 32);
  for (auto _ : state) {
    out.clear();
    for (const double v : values) AppendRealText(out, v);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_RealToTextDrawing);

void BM_ToCharsDrawing(benchmark::State& state) {
  const std::vector<double> values = DrawingValues();
  std::string out(values.size() * 32, ' ');
  for (auto _ : state) {
    char* w = out.data();
    char* const end = w + out.size();
    for (const double v : values) w = std::to_chars(w, end, v, std::chars_format::general, 15).ptr;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ToCharsDrawing);

}  // namespace

BENCHMARK_MAIN();
