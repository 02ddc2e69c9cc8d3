// A tool for the tests of kt53_add_tool_test that shows what it was given: its answer holds a
// comment with a non-ASCII text (so that the code page it was answered in shows) and one
// comment for each argument, bracketed; it prints the number of its arguments on standard
// output. With the first argument "warn" the answer ends with a polyline kt53-check warns of.
#include <cstdio>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"

namespace {

int Run(const std::vector<std::u16string>& args) {
  const std::u16string file = kt53::ExchangeFilePath();
  TJGdata jg;
  jg.OpenTempFile(file);
  jg.S_Init();
  jg.S_Comment(u"probe 日本");
  for (const std::u16string& a : args) jg.S_Comment(u"[" + a + u"]");
  if (!args.empty() && args[0] == u"warn") {
    for (const char16_t* line : {u"pl 1", u"0 0 1 1", u"#"}) jg.SendMem(line);
  }
  std::printf("probe: %zu arguments\n", args.size());
  return jg.SaveTempFile(file) ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
