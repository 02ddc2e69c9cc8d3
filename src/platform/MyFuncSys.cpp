// The file and key routines of the helpers, answered by the services in force.
#include "platform/MyFuncSys.h"

#include "platform/Platform.h"

bool ExistsFile(const std::u16string& name) {
  return !name.empty() && platform::Current().FileExists(name);
}

bool RemoveFile(const std::u16string& name) {
  return !name.empty() && platform::Current().EraseFile(name);
}

bool EscPressed() { return platform::Current().EscapeDown(); }
