// trim: sends every entity the host handed over back, each plain line that crosses the
// boundary drawn on the layer named LAYER cut back to it: the line keeps its first point and
// ends where it first meets the boundary's lines, circles or arcs.
//
//   trim [--code-page N] [--file PATH] LAYER
//
// Exit code 0 when the answer was written, 1 when a failure answer was written instead, 2
// when not even that could be written.
#include "trim.h"

#include <string>
#include <vector>

#include "answer_main.h"

namespace {

int Run(const std::vector<std::u16string>& args) { return AnswerMain(u"trim", args, trim::Answer); }

}  // namespace

KT53_TOOL_MAIN
