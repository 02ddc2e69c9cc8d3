// @NAME@: the tool the host starts. It answers JWC_TEMP.TXT beside its executable (another
// file with --file PATH, to try it by hand); the work itself is in work.h.
//
//   @NAME@ [--file PATH] [--code-page N] [DX DY]
//
// Exit code 0 when the answer was written, 1 when an answer that only says why was written
// instead (wrong arguments, a host file that cannot be read), 2 when no answer could be
// written.
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"
#include "work.h"

namespace {

int Run(std::vector<std::u16string> args) {
  // A host file without a byte-order mark is read in the code page of --code-page N, else
  // of KT53_CODE_PAGE, else the system's.
  std::string error;
  const bool code_page = kt53::TakeCodePage(args, error);
  const std::u16string file = kt53::TakeExchangeFile(args);
  TJGdata jg;
  if (!code_page) {
    return kt53::SaveFailureAnswer(jg, file, u"@NAME@: " + kt53::FromUtf8(error)) ? 1 : 2;
  }
  // Read: the host's settings and the entities it handed over.
  const kt53::OpenResult opened = jg.OpenTempFileEx(file);
  if (!opened.ok()) {
    const std::u16string why = kt53::OpenFailureMessage(u"@NAME@", opened.status);
    return kt53::SaveFailureAnswer(jg, file, why) ? 1 : 2;
  }
  const bool done = tool::Answer(jg, args);
  // The answer replaces JWC_TEMP.TXT, in the encoding the host's file came in.
  if (!jg.SaveTempFile(file)) return 2;
  return done ? 0 : 1;
}

}  // namespace

KT53_TOOL_MAIN
