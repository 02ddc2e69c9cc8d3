// What kt53-run tells after the answer is out: kt53-check's findings on it and, with --view,
// kt53-view's page of the host's file and the answer, each run when it is found beside
// kt53-run or on the PATH; last, one line on what the answer does to the host's entities.
#pragma once

#include "app/run/Answer.h"
#include "app/run/Options.h"
#include "app/run/Scratch.h"

namespace kt53::run {

// Checks the answer and writes the page; problems tells whether the checker found any (or
// could not check, or is missing under --strict). 0, or the exit code of an interrupt.
int Report(const Options& o, const Scratch& scratch, const Answer& answer, bool& problems);

}  // namespace kt53::run
