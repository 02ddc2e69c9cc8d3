// The program's clipboard on POSIX: the X11 CLIPBOARD selection.
#pragma once

#include <memory>

#include "platform/Program.h"

namespace kt53::detail {

// The CLIPBOARD selection as text (UTF8_STRING, or Latin-1 STRING from older owners, large
// texts through INCR), within the given limits. No display, no owner, no text form, a
// refusal, a broken or stalled connection, or limits passed: no text. Each paste runs in a
// forked process, so call it while the program has a single thread (the tool does).
std::unique_ptr<Clipboard> MakeX11Clipboard(ClipboardLimits limits);

}  // namespace kt53::detail
