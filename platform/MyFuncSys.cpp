// The file and key routines that util/MyFunc.h declares for tool authors. They ask the
// operating system, so they are defined here, above the seam, while util/ stays pure.
#include "platform/Platform.h"
#include "util/MyFunc.h"

bool ExistsFile(const std::u16string& name) {
  return !name.empty() && platform::Current().FileExists(name);
}

bool RemoveFile(const std::u16string& name) {
  return !name.empty() && platform::Current().DeleteFile(name);
}

bool EscPressed() { return platform::Current().EscapeDown(); }
