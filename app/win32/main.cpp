// The Windows program: one window, whose show event reads the host's exchange file and
// whose close event writes the answer; destroying the window ends the message loop.
#include <windows.h>

#include <cstdio>

#include "app/Unit1.h"
#include "app/win32/MainWindow.h"

namespace {

class Application final : public kt53::win32::FormEvents {
 public:
  Application() : form_(window_) {}

  int Run(HINSTANCE instance, int show_command) {
    if (!window_.Create(instance, *this)) return 1;
    window_.Show(show_command);
    const int code = window_.RunMessageLoop();
    if (!form_.FolderFound()) {
      std::fputs("kt53: the program's own path cannot be found; no file was touched\n", stderr);
      return 1;
    }
    return code;
  }

  void Shown() override {
    form_.FormShow();
    EndWhenClosed();
  }
  void CloseRequested() override {
    form_.Close();
    EndWhenClosed();
  }
  void Button1Clicked() override {
    form_.Button1Click();
    EndWhenClosed();
  }
  void Button2Clicked() override {
    form_.Button2Click();
    EndWhenClosed();
  }

 private:
  // The close event has run: closing the main window ends the program.
  void EndWhenClosed() {
    if (form_.Closed()) window_.Destroy();
  }

  kt53::win32::MainWindow window_;
  TForm1 form_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  try {
    kt53::detail::InstallInterruptHandlers();
    Application app;
    return app.Run(instance, show_command);
  } catch (...) {
    return 1;
  }
}
