// The answer: what the tool left as JWC_TEMP.TXT, judged (no answer, the host's own file
// untouched) and streamed out, printed or written to ANSWER, never held whole.
#pragma once

#include <filesystem>
#include <string>

#include "app/run/Options.h"
#include "app/run/Scratch.h"

namespace kt53::run {

struct Answer {
  bool untouched = false;  // JWC_TEMP.TXT is the host's file as the host wrote it
  // The answer as the checker and the page name it: ANSWER, or (printed) a copy of the
  // answer under a plain name in the scratch folder.
  std::u16string name;
  // Where it can be read again: ANSWER, or that copy; empty when the copy could not be made.
  std::filesystem::path file;
};

// Takes the answer of a tool that ended with status; 0, or the exit code after the message.
int TakeAnswer(const Options& o, const Scratch& scratch, bool windows_tool, int status,
               Answer& answer);

}  // namespace kt53::run
