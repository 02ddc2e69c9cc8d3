// The colour helper of MyFunc.
#include "util/MyFunc.h"

int32_t MakeRGB(int32_t r, int32_t g, int32_t b) {
  // Components spill into their neighbours by design; wrap like 32-bit arithmetic.
  const uint32_t v = static_cast<uint32_t>(r) + static_cast<uint32_t>(g) * 256u +
                     static_cast<uint32_t>(b) * 65536u;
  return static_cast<int32_t>(v);
}
