// Replays the fuzz targets' seed corpora and kept regression inputs through the same entry
// points the fuzzers use, so every input that once broke an invariant stays fixed in the
// ordinary build (no clang, no sanitizers needed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/ExchangeFileTarget.h"
#include "fuzz/NumbersTarget.h"
#include "fuzz/WriteReadTarget.h"

namespace {

namespace fs = std::filesystem;

using TargetFn = std::string (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  TargetFn fn;
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

const fs::path& FuzzRoot() {
  static const fs::path root = fs::path(KT53_TEST_DATA).parent_path().parent_path() / "fuzz";
  return root;
}

std::vector<fs::path> Inputs(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzReplay : public testing::TestWithParam<Target> {
 protected:
  // An empty folder is a failure: a replay of nothing would pass whatever the target does.
  void Replay(const char* folder) {
    const fs::path dir = FuzzRoot() / folder / GetParam().name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    const std::vector<fs::path> files = Inputs(dir);
    ASSERT_FALSE(files.empty()) << dir;
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      const std::string bytes = Bytes(file);
      EXPECT_EQ(GetParam().fn(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
    }
  }
};

TEST_P(FuzzReplay, RegressionInputs) { Replay("regressions"); }

TEST_P(FuzzReplay, SeedCorpus) { Replay("corpus"); }

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         testing::Values(Target{"exchange_file", fuzzing::FuzzExchangeFile},
                                         Target{"numbers", fuzzing::FuzzNumbers},
                                         Target{"write_read", fuzzing::FuzzWriteRead}),
                         [](const testing::TestParamInfo<Target>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
