// offset: sends every entity the host handed over back, with a copy of each line, circle and
// circular arc at DISTANCE to the left of the way it is drawn (circles and arcs run
// counter-clockwise: a positive DISTANCE copies them smaller); polylines stay joined.
//
//   offset [--code-page N] [--file PATH] DISTANCE
//
// Exit code 0 when the answer was written, 1 when a failure answer was written instead, 2
// when not even that could be written.
#include "offset.h"

#include <string>
#include <vector>

#include "answer_main.h"

namespace {

int Run(const std::vector<std::u16string>& args) {
  return AnswerMain(u"offset", args, offset::Answer);
}

}  // namespace

KT53_TOOL_MAIN
