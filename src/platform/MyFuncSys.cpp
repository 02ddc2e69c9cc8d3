// The file and key routines of the helpers, answered by the services in force.
#include "platform/MyFuncSys.h"

#include "platform/Platform.h"

bool ExistsFile(const std::u16string& name) {
  return !name.empty() && kt53::CurrentServices().FileExists(name);
}

bool RemoveFile(const std::u16string& name) {
  return !name.empty() && kt53::CurrentServices().EraseFile(name);
}

bool EscPressed() { return kt53::CurrentServices().EscapeDown(); }
