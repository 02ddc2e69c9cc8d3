// One measured action per process, so that /usr/bin/time -v shows its peak memory:
//   kt53_bench_driver gen <mixed|lines|longline|fields> <amount> <file>
//   kt53_bench_driver read <file>
//   kt53_bench_driver write <file> <output file>
//   kt53_bench_driver build <entities> <output file>
//   kt53_bench_driver tool <folder> <clipboard megabytes>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BuildMix.h"
#include "bench/Generate.h"
#include "bench/Support.h"
#include "exchange/JwwGaibu.h"

namespace {

// Returns 2, so a bad command line can be told from a failed action, which exits with 1.
int Usage() {
  std::fputs(
      "usage: kt53_bench_driver gen <mixed|lines|longline|fields> <amount> <file>\n"
      "       kt53_bench_driver read <file>\n"
      "       kt53_bench_driver write <file> <output file>\n"
      "       kt53_bench_driver build <entities> <output file>\n"
      "       kt53_bench_driver tool <folder> <clipboard megabytes>\n",
      stderr);
  return 2;
}

// The steady clock never steps backwards, so a change of the system time during a long run cannot
// distort the result.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  const auto start = std::chrono::steady_clock::now();
  // Each mode also checks its exact argument count, so a known mode with too few or too many
  // arguments matches no branch and ends at the usage text.
  if (mode == "gen" && argc == 5) {
    bench_gen::Kind kind;
    if (!bench_gen::ParseKind(argv[2], kind)) return Usage();
    // The amount goes to the generator unscaled, unlike the tool mode's megabytes. Text that is
    // not a number gives 0.
    if (!bench_gen::Generate(kind, std::strtoull(argv[3], nullptr, 10), argv[4])) return 1;
    std::printf("generated %s in %.2f s\n", argv[4], Seconds(start));
    return 0;
  }
  if (mode == "read" && argc == 3) {
    TJGdata d;
    d.OpenTempFile(bench_support::Wide(argv[2]));
    std::printf("read %s: %d entities (%d lines, %d texts) in %.2f s\n", argv[2], d.EntN,
                d.EntLineN, d.EntTextN, Seconds(start));
    // Reserved capacity is not resident until touched: the address space shows it.
    std::ifstream status("/proc/self/status");
    // Where this file does not exist the stream fails to open, the loop body never runs and the
    // peak line is left out.
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("VmPeak:")) continue;
      // The label "VmPeak:" fills indexes 0 to 6, so the search for the value starts at 7. If only
      // blanks follow, the rest of the line is printed as it is.
      const size_t value = line.find_first_not_of(" \t", 7);
      std::printf("peak address space: %s\n",
                  line.c_str() + (value == std::string::npos ? 7 : value));
    }
    return 0;
  }
  if (mode == "write" && argc == 4) {
    // Everything read goes out again with its own attributes.
    TJGdata d;
    d.OpenTempFile(bench_support::Wide(argv[2]));
    // Taken before the second clock starts, so reading and output are timed apart.
    const double read = Seconds(start);
    const auto out = std::chrono::steady_clock::now();
    d.S_Init();
    d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
    const bool ok = d.SaveTempFile(bench_support::Wide(argv[3]));
    std::printf("wrote %d entities of %s: read %.2f s, output %.2f s\n", d.EntN, argv[2], read,
                Seconds(out));
    // The times are printed even when saving failed; only the exit code tells.
    return ok ? 0 : 1;
  }
  if (mode == "build" && argc == 4) {
    const uint64_t n = std::strtoull(argv[2], nullptr, 10);
    TJGdata d;
    for (uint64_t i = 0; i < n; ++i) {
      using bench_mix::Value;
      // Entity 7 has kind 7 % 5 = 2, an arc: its x is -6535.176, its radius 1 + 7 / 8 = 1.875, and
      // its angles are 0.07 and 90.07 degrees in radians.
      switch (bench_mix::Kind(i)) {
        case 0:
          d.A_Line(Value(i, 0), Value(i, 1), Value(i, 2), Value(i, 3));
          break;
        case 1:
          d.A_Circle(Value(i, 0), Value(i, 1), bench_mix::Radius(i));
          break;
        case 2:
          d.A_Arc(Value(i, 0), Value(i, 1), bench_mix::Radius(i), bench_mix::Angle(i),
                  bench_mix::Angle(i + 9000), 1, 0);
          break;
        case 3:
          d.A_Ten(Value(i, 0), Value(i, 1));
          break;
        default:
          d.A_Text(1, Value(i, 0), Value(i, 1), Value(i, 2), Value(i, 3), u"room");
          break;
      }
    }
    // Includes computing the numbers as well as adding the entities.
    const double built = Seconds(start);
    const auto out = std::chrono::steady_clock::now();
    d.S_Init();
    d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
    const bool ok = d.SaveTempFile(bench_support::Wide(argv[3]));
    std::printf("built %d entities in %.2f s, output %.2f s\n", d.EntN, built, Seconds(out));
    return ok ? 0 : 1;
  }
  if (mode == "tool" && argc == 4) {
    std::string folder = argv[2];
    if (folder.empty() || folder.back() != '/') folder += '/';
    // Megabytes become bytes: 100 << 20 is 104857600. Text and host file are prepared before the
    // run's clock starts, so they don't count towards its time.
    const std::u16string clipboard =
        bench_support::ClipboardLines(std::strtoull(argv[3], nullptr, 10) << 20);
    bench_support::PutHostFile(folder);
    const auto run = std::chrono::steady_clock::now();
    bench_support::RunTool(folder, clipboard);
    std::printf("tool run with %s MB of clipboard text in %.2f s\n", argv[3], Seconds(run));
    return 0;
  }
  return Usage();
}
