// The POSIX program: the same run as on Windows, with a window that has no screen.
#include "app/Unit1.h"
#include "platform/HeadlessWindow.h"

int main() {
  platform::HeadlessWindow window;
  TForm1 form(window);
  form.FormShow();
  return 0;
}
