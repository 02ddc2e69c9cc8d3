// fillet: sends every entity the host handed over back, every corner of its polylines rounded
// with an arc of RADIUS. A rounded polyline comes back as its trimmed segments and the arcs
// between them; a corner whose fillet would not fit between its neighbours stays sharp.
//
//   fillet [--code-page N] [--file PATH] RADIUS
//
// Exit code 0 when the answer was written, 1 when a failure answer was written instead, 2
// when not even that could be written.
#include "fillet.h"

#include <string>
#include <vector>

#include "answer_main.h"

namespace {

int Run(const std::vector<std::u16string>& args) {
  return AnswerMain(u"fillet", args, fillet::Answer);
}

}  // namespace

KT53_TOOL_MAIN
