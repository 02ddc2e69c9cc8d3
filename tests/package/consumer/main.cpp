// Builds one line in memory and prints the commands that would go to the host.
#include <cstdio>

#include "exchange/JwwGaibu.h"
#include "platform/Platform.h"
#include "util/MyFunc.h"

// The installed names a tool reaches, spelled as a tool outside this tree spells them.
static_assert(kt53::Defaults::kLayers == 256);

int main() {
  kt53::SetEscapeSource(nullptr);  // Escape stays up: no keyboard is asked
  TJGdata jg;
  jg.S_Init();
  jg.A_Line(0.0, 0.0, 10.5, 0.0);
  jg.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  for (int32_t i = 0; i < jg.t_MemN; ++i) {
    for (char16_t c : jg.t_Mem[static_cast<size_t>(i)]) std::putchar(static_cast<char>(c));
    std::putchar('\n');
  }
  return jg.t_MemN > 0 ? 0 : 1;
}
