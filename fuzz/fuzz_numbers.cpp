// libFuzzer entry point; a broken invariant aborts so that the input is kept as a crash.
#include <cstdio>
#include <cstdlib>

#include "fuzz/NumbersTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = fuzzing::FuzzNumbers(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
