// dimlines: sends every entity the host handed over back, with a dimension beside every line
// (the segments of polylines too), offset to its left and labelled with its length.
//
//   dimlines [--code-page N] [--file PATH] [OFFSET]
//
// OFFSET defaults to 5 drawing units; a negative one puts the dimensions on the right. Exit
// code 0 when the answer was written, 1 when a failure answer was written instead, 2 when not
// even that could be written.
#include "dimlines.h"

#include <string>
#include <vector>

#include "answer_main.h"

namespace {

int Run(const std::vector<std::u16string>& args) {
  return AnswerMain(u"dimlines", args, dimlines::Answer);
}

}  // namespace

KT53_TOOL_MAIN
