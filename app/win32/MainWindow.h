// The tool's real window on Windows: the fixed 353 x 138 form with two panels, the memo,
// the label and the two buttons, drawn at 96 dpi. It implements kt53::detail::FormWindow for
// the form logic and reports its events to a FormEvents object.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Program.h"

namespace kt53::win32 {

// What the window reports; the program wires these to TForm1.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  // First show, delivered from the message loop after the window is on screen.
  virtual void Shown() = 0;
  // The close button, Alt+F4 or the system menu asked to close.
  virtual void CloseRequested() = 0;
  virtual void Button1Clicked() = 0;  // OK button, Enter, Alt+Y
  virtual void Button2Clicked() = 0;  // Cancel button, Escape, Alt+N
};

// Control identifiers. The buttons carry IDOK and IDCANCEL, as in a dialog.
inline constexpr int kPanel1Id = 101;
inline constexpr int kMemo1Id = 102;
inline constexpr int kLabelMId = 103;
inline constexpr int kPanel2Id = 104;
inline constexpr int kButton1Id = IDOK;
inline constexpr int kButton2Id = IDCANCEL;

// Design-time layout, client coordinates at 96 dpi.
inline constexpr int kClientWidth = 353;
inline constexpr int kClientHeight = 138;
inline constexpr int kPanel2Height = 41;
inline constexpr int kLabelHeight = 16;
inline constexpr int kBevel = 1;
inline constexpr COLORREF kFormColor = RGB(192, 220, 192);
inline constexpr int kFontHeight = 13;
inline constexpr wchar_t kFormClassName[] = L"TForm1";
inline constexpr wchar_t kPanelClassName[] = L"TPanel";

class MainWindow final : public detail::FormWindow {
 public:
  MainWindow() = default;
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and its controls, hidden. False when the system refuses.
  bool Create(HINSTANCE instance, FormEvents& events);
  // Shows the window (also when asked to start hidden); the first show posts the show
  // event to the message loop.
  void Show(int show_command);
  // Destroys the window; the message loop then ends.
  void Destroy();

  // Keyboard handling of the form for one message taken from the queue: Enter is the OK
  // button, Escape the Cancel button, Tab and the access keys move as in a dialog. True
  // when the message was consumed and must not be dispatched.
  bool PreTranslate(MSG& msg);
  // Runs the message loop until the window has been destroyed; returns the exit code.
  int RunMessageLoop();

  HWND Handle() const { return hwnd_; }
  HWND Panel1() const { return panel1_; }
  HWND Memo1() const { return memo1_; }
  HWND LabelM() const { return label_; }
  HWND Panel2() const { return panel2_; }
  HWND Button1() const { return button1_; }
  HWND Button2() const { return button2_; }

  // detail::FormWindow
  void SetPlacement(int32_t left, int32_t top, int32_t width, int32_t height) override;
  int32_t Left() const override;
  int32_t Top() const override;
  int32_t Width() const override;
  int32_t Height() const override;
  void SetLabelText(const std::u16string& text) override;
  void SetMemoText(const std::u16string& text) override;
  std::u16string MemoText() const override;

 private:
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp);
  bool RegisterClasses(HINSTANCE instance);
  HWND CreateChild(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex_style,
                   HWND parent, int id);
  void Realign();
  void MoveFocus(HWND to);
  RECT OuterRect() const;

  HWND hwnd_ = nullptr;
  HWND panel1_ = nullptr;
  HWND memo1_ = nullptr;
  HWND label_ = nullptr;
  HWND panel2_ = nullptr;
  HWND button1_ = nullptr;
  HWND button2_ = nullptr;
  HWND focus_ = nullptr;  // control that had the focus when the form was deactivated
  HFONT font_ = nullptr;
  HBRUSH brush_ = nullptr;
  FormEvents* events_ = nullptr;
  bool shown_ = false;
};

}  // namespace kt53::win32
