// The X11 side of the POSIX backend: the CLIPBOARD selection and the Escape key.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The CLIPBOARD selection as UTF-8 (UTF8_STRING, large texts through INCR); nullopt when
// there is no display, no owner, no text form, or the owner does not answer in time.
std::optional<std::string> X11ClipboardUtf8();

// True while Escape is down on the display's keyboard; false without a display.
bool X11EscapeDown();

}  // namespace platform
