/*
 * Small helpers for messages, path arguments and the interrupt exit code, shared by the other
 * parts of the run.
 */
#include "app/run/Run.h"

#include <cstdio>

#include "exchange/ToolSupport.h"
#include "platform/Process.h"

namespace kt53::run {

void Say(const std::string& text) { std::fputs(("kt53-run: " + text + "\n").c_str(), stderr); }

std::string Utf8(const std::filesystem::path& p) { return ToUtf8(kt53::detail::TextOf(p)); }

std::u16string AsArgument(const std::u16string& path) {
  return path.starts_with(u"-") ? u"./" + path : path;
}

// Interrupt number 2 gives 130.
int Interrupted() { return 128 + kt53::detail::CaughtInterrupt(); }

}  // namespace kt53::run
