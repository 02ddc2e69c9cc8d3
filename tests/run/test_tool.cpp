// A tool for the tests of kt53-run that behaves as its argument says: "answer" answers the
// host's file beside it, "fail" answers with a comment and exits 3, "hang" never ends,
// "crash" dies of a signal (SIGABRT, which the sanitizers leave alone), "vanish" removes the
// host's file and answers nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"

namespace {

int Run(const std::vector<std::u16string>& args) {
  const std::u16string mode = args.empty() ? u"" : args[0];
  const std::u16string file = kt53::ExchangeFilePath();
  TJGdata jg;
  if (mode == u"hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (mode == u"crash") std::abort();
  if (mode == u"vanish") return std::remove(kt53::ToUtf8(file).c_str()) == 0 ? 0 : 1;
  if (!jg.OpenTempFile(file)) return 9;
  jg.S_Init();
  if (mode == u"fail") return kt53::SaveFailureAnswer(jg, file, u"test_tool: failed") ? 3 : 4;
  jg.S_Comment(u"answered");
  jg.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  return jg.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
