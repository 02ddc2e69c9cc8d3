// The POSIX program: the same run as on Windows, with a window that has no screen.
#include <cstdio>

#include "app/Unit1.h"
#include "platform/HeadlessWindow.h"

int main() {
  kt53::detail::InstallInterruptHandlers();
  kt53::detail::HeadlessWindow window;
  TForm1 form(window);
  form.FormShow();
  if (!form.FolderFound()) {
    std::fputs("kt53: the program's own path cannot be found; no file was touched\n", stderr);
    return 1;
  }
  return 0;
}
