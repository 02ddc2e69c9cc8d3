// area: sends every entity the host handed over back, with the area and perimeter of each
// closed figure its lines, circles and arcs form written at the figure's centroid, and their
// sums in the comment line.
//
//   area [--code-page N] [--file PATH] [DIGITS]
//
// DIGITS after the decimal point, 2 by default. Exit code 0 when the answer was written, 1
// when a failure answer was written instead, 2 when not even that could be written.
#include "area.h"

#include <string>
#include <vector>

#include "answer_main.h"

namespace {

int Run(const std::vector<std::u16string>& args) { return AnswerMain(u"area", args, area::Answer); }

}  // namespace

KT53_TOOL_MAIN
