// The entry point of a tool whose work is a function that answers the drawing read in
// (dimlines, offset): read the host's file, let the work fill the answer, save it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "exchange/ToolSupport.h"

// The work: the answer for the drawing read into jg with the tool's arguments; false when
// the answer is only a comment saying why the work was not done.
using AnswerWork = bool (*)(TJGdata& jg, const std::vector<std::u16string>& args);

// Reads the host's file (beside the executable, or the one after --file; a file without a
// byte-order mark in the code page of --code-page N or KT53_CODE_PAGE, else the system's),
// runs work and saves its answer. Exit code 0 when the answer was written, 1 when an answer
// that only says why was written instead, 2 when no answer could be written.
inline int AnswerMain(std::u16string_view tool, std::vector<std::u16string> args, AnswerWork work) {
  std::string error;
  const bool code_page = kt53::TakeCodePage(args, error);
  const std::u16string file = kt53::TakeExchangeFile(args);
  TJGdata jg;
  if (!code_page) {
    const std::u16string why = std::u16string(tool) + u": " + kt53::FromUtf8(error);
    return kt53::SaveFailureAnswer(jg, file, why) ? 1 : 2;
  }
  const kt53::OpenResult opened = jg.OpenTempFileEx(file);
  if (!opened.ok()) {
    const std::u16string why = kt53::OpenFailureMessage(tool, opened.status);
    return kt53::SaveFailureAnswer(jg, file, why) ? 1 : 2;
  }
  const bool done = work(jg, args);
  if (!jg.SaveTempFile(file)) return 2;
  return done ? 0 : 1;
}
