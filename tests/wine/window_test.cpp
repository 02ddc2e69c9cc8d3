// Checks kt53's real window through the Win32 API: every control's class, text, style
// bits, rectangle, parent and tab order, the show event, the keyboard and the placement.
// Runs under Wine from run-e2e.sh:
//   kt53_window_test.exe <report file> <ready file> <go file>
// After the layout checks it writes <ready file> with the screen rectangles of the form,
// keeps the form on screen until <go file> appears (the screenshot is taken meanwhile),
// then checks the interaction and writes "N passed, M failed" as the report's last line.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/win32/MainWindow.h"
#include "platform/win32/Win32Path.h"
#include "tests/wine/WineCheck.h"

namespace {

using kt53::win32::MainWindow;

using winecheck::Check;
using winecheck::CheckEq;
using winecheck::CheckText;
using winecheck::Utf8;

// Drives one MainWindow from creation to destruction and reads its state back through Win32
// queries, reporting each comparison to winecheck. A Recorder receives the form's events, and its
// counters run on through the whole test, so later expectations build on earlier steps. Posted
// messages take effect when Pump runs, which is why it stands between an action and its check. The
// layout checks come before the interaction, which changes the focus, the memo text and the window
// size they rely on.
std::wstring ClassOf(HWND h) {
  wchar_t buf[256] = {};
  ::GetClassNameW(h, buf, 256);
  return buf;
}

std::wstring TextOf(HWND h) {
  const int n = ::GetWindowTextLengthW(h);
  // One unit more than the length, because GetWindowTextW also writes a terminator. The resize to
  // the count really copied drops it again: for "LabelM" n is 6, the buffer 7 units and the result
  // 6.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  s.resize(static_cast<size_t>(::GetWindowTextW(h, s.data(), n + 1)));
  return s;
}

// Gives position and size rather than two corners, so {100, 200, 500, 500} reads "100,200
// 400x300".
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND h) {
  // GetWindowRect answers in screen coordinates. The count of 2 in the mapping makes it treat the
  // RECT as two points, so both corners are moved.
  RECT r{};
  ::GetWindowRect(h, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void CheckRect(HWND h, int x, int y, int w, int hgt, const std::string& what) {
  // Right and bottom are exclusive edges: Button2 at 100,4 with size 130x35 is compared as {100,
  // 4, 230, 39}.
  const RECT want{x, y, x + w, y + hgt};
  const RECT got = RectInParent(h);
  Check(::EqualRect(&got, &want) != 0, what + " rectangle",
        "got " + RectText(got) + ", want " + RectText(want));
}

// All required bits must be set and all forbidden ones clear; bits in neither mask are ignored, so
// a caller has to name each bit it cares about.
void CheckStyle(HWND h, LONG_PTR required, LONG_PTR forbidden, const std::string& what) {
  const LONG_PTR s = ::GetWindowLongPtrW(h, GWL_STYLE);
  char buf[96];
  std::snprintf(buf, sizeof buf, "style %08llx, required %08llx, forbidden %08llx",
                static_cast<unsigned long long>(s), static_cast<unsigned long long>(required),
                static_cast<unsigned long long>(forbidden));
  Check((s & required) == required && (s & forbidden) == 0, what + " style bits", buf);
}

COLORREF BrushColor(HBRUSH b) {
  LOGBRUSH lb{};
  // CLR_INVALID equals no RGB() value, so a missing or unreadable brush fails the colour
  // comparison instead of passing as black.
  if (b == nullptr || ::GetObjectW(b, sizeof lb, &lb) == 0) return CLR_INVALID;
  return lb.lbColor;
}

// Records what the window reports; it never closes the form.
class Recorder final : public kt53::win32::FormEvents {
 public:
  // Nothing resets these counters. A new step that presses a button shifts the totals expected by
  // every later check of that button.
  int shown = 0, close_requests = 0, button1 = 0, button2 = 0;
  void Shown() override { ++shown; }
  void CloseRequested() override { ++close_requests; }
  void Button1Clicked() override { ++button1; }
  void Button2Clicked() override { ++button2; }
};

// Delivers every queued message the way the program's message loop does.
void Pump(MainWindow& w, int rounds = 5) {
  // One round empties the queue and then sleeps 10 ms; the further rounds pick up messages that
  // arrive in the meantime. The default of 5 rounds takes at least about 50 ms.
  for (int i = 0; i < rounds; ++i) {
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      // A message that PreTranslate has handled must not be dispatched as well, or the control
      // would act on the same key again.
      if (w.PreTranslate(msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  }
}

// The key is posted, not sent: a sent message would go straight to the window procedure and bypass
// PreTranslate in Pump. The last argument, 1, is the repeat count.
void Key(MainWindow& w, HWND target, UINT message, WPARAM key) {
  ::PostMessageW(target, message, key, 1);
  Pump(w, 2);
}

void CheckLayout(MainWindow& w) {
  HWND f = w.Handle();
  CheckText(ClassOf(f), kt53::win32::kFormClassName, "form class");
  CheckText(TextOf(f), kt53::detail::ToWide(kAppTitle), "form caption");
  // WS_MAXIMIZEBOX has the same bit value as WS_TABSTOP. On this top-level form the bit means the
  // maximise box, on the child controls below it means the tab stop.
  CheckStyle(f, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD,
             "form");
  const LONG_PTR ex = ::GetWindowLongPtrW(f, GWL_EXSTYLE);
  Check((ex & WS_EX_APPWINDOW) != 0 && (ex & WS_EX_TOOLWINDOW) == 0,
        "form owns its task-bar button");
  Check(::GetWindow(f, GW_OWNER) == nullptr && ::GetParent(f) == nullptr,
        "form is a top-level window without owner");
  RECT c{};
  ::GetClientRect(f, &c);
  // A client rectangle starts at 0,0, so right and bottom are the width and height themselves.
  CheckEq<long>(c.right, 353, "form client width");
  CheckEq<long>(c.bottom, 138, "form client height");

  const COLORREF green = RGB(192, 220, 192);
  CheckEq<unsigned long>(
      BrushColor(reinterpret_cast<HBRUSH>(::GetClassLongPtrW(f, GCLP_HBRBACKGROUND))), green,
      "form background colour");
  CheckEq<unsigned long>(
      BrushColor(reinterpret_cast<HBRUSH>(::GetClassLongPtrW(w.Panel1(), GCLP_HBRBACKGROUND))),
      green, "panel background colour");

  // One row of expectations per control; the position is relative to the client area of the row's
  // own parent, not to the form.
  struct Control {
    const char* name;
    HWND hwnd;
    const wchar_t* cls;
    std::wstring text;
    HWND parent;
    int id, x, y, cx, cy;
    LONG_PTR required, forbidden;
  };
  // The numbers depend on each other. The panel heights 97 + 41 fill the client height of 138.
  // Inside Panel1, Memo1 covers 1 to 80 and LabelM 80 to 96, which leaves one pixel free at each
  // edge; the width 351 is 353 less those two pixels.
  const std::vector<Control> controls = {
      {"Panel1", w.Panel1(), kt53::win32::kPanelClassName, L"", f, kt53::win32::kPanel1Id, 0, 0,
       353, 97, WS_CHILD | WS_VISIBLE, WS_TABSTOP},
      {"Memo1", w.Memo1(), L"Edit", L"", w.Panel1(), kt53::win32::kMemo1Id, 1, 1, 351, 79,
       WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL,
       ES_READONLY},
      {"LabelM", w.LabelM(), L"Static", L"LabelM", w.Panel1(), kt53::win32::kLabelMId, 1, 80, 351,
       16, WS_CHILD | WS_VISIBLE | SS_CENTER, WS_TABSTOP},
      {"Panel2", w.Panel2(), kt53::win32::kPanelClassName, L"", f, kt53::win32::kPanel2Id, 0, 97,
       353, 41, WS_CHILD | WS_VISIBLE, WS_TABSTOP},
      {"Button1", w.Button1(), L"Button", L"\uFF2F\uFF2B (&Y)", w.Panel2(), IDOK, 4, 4, 85, 35,
       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
      {"Button2", w.Button2(), L"Button", L"\u30AD\u30E3\u30F3\u30BB\u30EB (&N)", w.Panel2(),
       IDCANCEL, 100, 4, 130, 35, WS_CHILD | WS_VISIBLE | WS_TABSTOP, BS_DEFPUSHBUTTON},
  };
  for (const Control& k : controls) {
    const std::string n = k.name;
    Check(k.hwnd != nullptr && ::IsWindow(k.hwnd), n + " exists");
    // Window class names are case-insensitive in Win32, so the comparison ignores case too.
    Check(::lstrcmpiW(ClassOf(k.hwnd).c_str(), k.cls) == 0, n + " class",
          "got " + Utf8(ClassOf(k.hwnd)) + ", want " + Utf8(k.cls));
    CheckText(TextOf(k.hwnd), k.text, n + " text");
    Check(::GetParent(k.hwnd) == k.parent, n + " parent");
    CheckEq<int>(::GetDlgCtrlID(k.hwnd), k.id, n + " identifier");
    CheckRect(k.hwnd, k.x, k.y, k.cx, k.cy, n);
    CheckStyle(k.hwnd, k.required, k.forbidden, n);
    LOGFONTW lf{};
    // WM_GETFONT returns null for a control that uses the system font, hence the null test before
    // GetObjectW. A negative lfHeight is a character height, without internal leading, so -13
    // means 13 pixels.
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(k.hwnd, WM_GETFONT, 0, 0));
    Check(font != nullptr && ::GetObjectW(font, sizeof lf, &lf) != 0 &&
              std::wstring(lf.lfFaceName) == L"Tahoma" && lf.lfHeight == -13 &&
              lf.lfCharSet == DEFAULT_CHARSET,
          n + " font Tahoma 13 px",
          "face " + Utf8(lf.lfFaceName) + ", height " + std::to_string(lf.lfHeight));
  }
  Check((::GetWindowLongPtrW(w.Memo1(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0,
        "Memo1 sunken border");
  // Without WS_EX_CONTROLPARENT the dialog navigation would not descend into the panels, and the
  // tab cycle checked below could not reach the memo or the buttons.
  Check((::GetWindowLongPtrW(w.Panel1(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0 &&
            (::GetWindowLongPtrW(w.Panel2(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0,
        "panels take part in keyboard navigation");

  // Tab order within each parent is the order of the children.
  Check(::GetWindow(f, GW_CHILD) == w.Panel1() &&
            ::GetWindow(w.Panel1(), GW_HWNDNEXT) == w.Panel2() &&
            ::GetWindow(w.Panel2(), GW_HWNDNEXT) == nullptr,
        "form children in tab order Panel1, Panel2");
  Check(::GetWindow(w.Panel1(), GW_CHILD) == w.Memo1() &&
            ::GetWindow(w.Memo1(), GW_HWNDNEXT) == w.LabelM(),
        "Panel1 children Memo1, LabelM");
  Check(::GetWindow(w.Panel2(), GW_CHILD) == w.Button1() &&
            ::GetWindow(w.Button1(), GW_HWNDNEXT) == w.Button2() &&
            ::GetWindow(w.Button2(), GW_HWNDNEXT) == nullptr,
        "Panel2 children in tab order Button1, Button2");
  // The cycle crosses from one panel to the other, skips LabelM, which has no WS_TABSTOP, and
  // wraps at the end. TRUE asks for the previous item, so the wrap is checked backwards as well.
  Check(::GetNextDlgTabItem(f, w.Memo1(), FALSE) == w.Button1() &&
            ::GetNextDlgTabItem(f, w.Button1(), FALSE) == w.Button2() &&
            ::GetNextDlgTabItem(f, w.Button2(), FALSE) == w.Memo1() &&
            ::GetNextDlgTabItem(f, w.Memo1(), TRUE) == w.Button2(),
        "tab cycle Memo1, Button1, Button2");
}

// About 1 MB of short lines, the shape of a large coordinate file.
std::u16string LongText() {
  std::u16string t;
  for (int i = 0; i < 40000; ++i) {
    const std::string d = std::to_string(i);
    const std::u16string n(d.begin(), d.end());
    // For i = 7 the line is "7.5 7.25 7 7". A line takes 11 units plus three times the digits of
    // i, 1,006,670 units in total.
    t += n + u".5 " + n + u".25 " + n + u" 7\r\n";
  }
  return t;
}

// Expects the form shown once, no button pressed yet and an empty Memo1. The counts are running
// totals: Button1 goes 1, 2, 3 by Enter, Alt+Y and click; Button2 goes 1 to 4 by Escape, Enter,
// Alt+N and click.
void CheckInteraction(MainWindow& w, Recorder& r) {
  // Keyboard: Enter is OK (or the focused button), Escape is Cancel, Tab moves on.
  ::SetFocus(w.Memo1());
  Key(w, w.Memo1(), WM_KEYDOWN, VK_RETURN);
  CheckEq(r.button1, 1, "Enter in Memo1 presses Button1");
  Check(w.MemoText().empty(), "Enter adds no line break to Memo1");
  Key(w, w.Memo1(), WM_KEYDOWN, VK_ESCAPE);
  CheckEq(r.button2, 1, "Escape presses Button2");
  ::SetFocus(w.Button2());
  Key(w, w.Button2(), WM_KEYDOWN, VK_RETURN);
  // Had this Enter pressed the default Button1 too, the total of 2 expected after Alt+Y would be
  // off.
  CheckEq(r.button2, 2, "Enter on a focused Button2 presses it");
  ::SetFocus(w.Memo1());
  Key(w, w.Memo1(), WM_KEYDOWN, VK_TAB);
  Check(::GetFocus() == w.Button1(), "Tab moves from Memo1 to Button1");
  Key(w, w.Button1(), WM_KEYDOWN, VK_TAB);
  Check(::GetFocus() == w.Button2(), "Tab moves from Button1 to Button2");
  // The character is posted to Button2 although it is the mnemonic of Button1, so it has to be
  // matched against the form's other controls.
  Key(w, w.Button2(), WM_SYSCHAR, L'y');
  CheckEq(r.button1, 2, "Alt+Y presses Button1");
  Key(w, w.Button2(), WM_SYSCHAR, L'n');
  CheckEq(r.button2, 3, "Alt+N presses Button2");

  // Mouse clicks and the close button.
  ::SendMessageW(w.Button1(), BM_CLICK, 0, 0);
  Pump(w, 2);
  CheckEq(r.button1, 3, "click on Button1");
  ::SendMessageW(w.Button2(), BM_CLICK, 0, 0);
  Pump(w, 2);
  CheckEq(r.button2, 4, "click on Button2");
  ::PostMessageW(w.Handle(), WM_CLOSE, 0, 0);
  Pump(w, 2);
  CheckEq(r.close_requests, 1, "close button raises the close event");
  // Recorder just counts the request, so the window has to survive WM_CLOSE; the steps below still
  // use it.
  Check(::IsWindow(w.Handle()) != 0, "the form decides itself when the window goes");
  CheckEq(r.shown, 1, "show event ran exactly once");

  // Labels and memo keep exactly what they are given.
  w.SetLabelText(u"");
  CheckText(TextOf(w.LabelM()), L"", "label emptied");
  // Covers a trailing line break, lone LF and CR, blank lines, full-width characters, a tab and a
  // surrogate pair. Sizes are in UTF-16 units: the third text has 12, two of them for its last
  // character.
  const std::u16string texts[] = {
      u"1 2 3 4\r\n",
      u"a\nb\rc\r\n\r\n",
      u"\u5EA7\u6A19 \uFF11\u3000x\ty\r\n\U0001F600",
      LongText(),
  };
  for (const std::u16string& t : texts) {
    w.SetMemoText(t);
    Check(w.MemoText() == t,
          "Memo1 holds exactly the text set (" + std::to_string(t.size()) + " code units)");
  }
  w.SetMemoText(u"");
  Check(w.MemoText().empty(), "Memo1 emptied");

  // Placement: outer rectangle in screen pixels; the aligned controls follow the size.
  w.SetPlacement(100, 200, 400, 300);
  Pump(w, 2);
  CheckEq(w.Left(), 100, "placement left");
  CheckEq(w.Top(), 200, "placement top");
  CheckEq(w.Width(), 400, "placement width");
  CheckEq(w.Height(), 300, "placement height");
  RECT outer{};
  ::GetWindowRect(w.Handle(), &outer);
  Check(outer.left == 100 && outer.top == 200 && outer.right == 500 && outer.bottom == 500,
        "placement is the window rectangle", RectText(outer));
  RECT c{};
  ::GetClientRect(w.Handle(), &c);
  // The client size is read back because caption and borders vary. The offsets repeat the initial
  // layout: with ch = 138, Panel1 is 97 high, LabelM starts at 80 and Memo1 is 79 high.
  const int cw = c.right, ch = c.bottom;
  CheckRect(w.Panel2(), 0, ch - 41, cw, 41, "Panel2 after resize");
  CheckRect(w.Panel1(), 0, 0, cw, ch - 41, "Panel1 after resize");
  CheckRect(w.LabelM(), 1, ch - 41 - 17, cw - 2, 16, "LabelM after resize");
  CheckRect(w.Memo1(), 1, 1, cw - 2, ch - 41 - 18, "Memo1 after resize");
  CheckRect(w.Button1(), 4, 4, 85, 35, "Button1 after resize");

  // Partly off the screen and smaller than a caption needs. The resulting rectangle is not
  // compared, since the system may enforce a minimum size.
  w.SetPlacement(-20, 5000, 10, 10);
  Pump(w, 2);
  Check(::IsWindow(w.Handle()) != 0, "odd placement values are taken without failure");

  // A minimised window reports (and takes) its normal placement, never a parking spot.
  w.SetPlacement(120, 130, 400, 300);
  ::ShowWindow(w.Handle(), SW_MINIMIZE);
  Pump(w, 5);
  // If minimising did not work, one failure is recorded instead of comparing placements that would
  // prove nothing.
  if (::IsIconic(w.Handle())) {
    Check(w.Left() == 120 && w.Top() == 130 && w.Width() == 400 && w.Height() == 300,
          "minimised form reports its normal placement",
          std::to_string(w.Left()) + "," + std::to_string(w.Top()) + " " +
              std::to_string(w.Width()) + "x" + std::to_string(w.Height()));
    w.SetPlacement(60, 70, 380, 280);
    ::ShowWindow(w.Handle(), SW_RESTORE);
    Pump(w, 5);
    Check(w.Left() == 60 && w.Top() == 70 && w.Width() == 380 && w.Height() == 280,
          "placement set while minimised applies on restore");
  } else {
    Check(false, "form can be minimised");
  }
}

bool WaitForFile(const std::wstring& path, MainWindow& w, int seconds) {
  // Each pass sleeps 10 ms in Pump and 40 ms here, so 20 passes make about a second and 60 seconds
  // are 1200 passes. Pumping keeps the form painting while the screenshot is taken.
  for (int i = 0; i < seconds * 20; ++i) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Pump(w, 1);
    ::Sleep(40);
  }
  return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  // The program name counts as the first argument, so three paths make an argc of 4.
  if (argv == nullptr || argc < 4) return 2;
  if (!winecheck::Open(argv[1])) return 2;

  // Declared before the window, so it is destroyed after it and outlives the form that reports to
  // it.
  Recorder recorder;
  MainWindow w;
  Check(w.Create(instance, recorder), "form created");
  if (w.Handle() == nullptr) return 1;
  CheckEq(recorder.shown, 0, "no show event before the window is shown");
  // Started hidden, as a host may start it: the form shows all the same.
  w.Show(SW_HIDE);
  Check(::IsWindowVisible(w.Handle()) != 0, "form shows although started hidden");
  CheckEq(recorder.shown, 0, "show event waits for the message loop");
  Pump(w);
  CheckEq(recorder.shown, 1, "show event from the message loop");
  Check(::GetFocus() == w.Memo1(), "Memo1 has the focus after show");
  CheckLayout(w);

  // Screen rectangles for the screenshot checks: form client, Panel2, Memo1.
  if (FILE* ready = ::_wfopen(argv[2], L"w")) {
    // The order of the handles is the order of the lines in the file. Each line holds left, top,
    // right and bottom, the last two exclusive.
    for (HWND h : {w.Handle(), w.Panel2(), w.Memo1()}) {
      RECT r{};
      ::GetClientRect(h, &r);
      ::MapWindowPoints(h, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
      std::fprintf(ready, "%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
    }
    std::fclose(ready);
  }
  // A timeout counts as a failed check, but the interaction checks still run.
  Check(WaitForFile(argv[3], w, 60), "screenshot taken");

  CheckInteraction(w, recorder);
  w.Destroy();
  Check(w.Handle() == nullptr, "form destroyed");

  ::LocalFree(argv);
  return winecheck::Finish();
}
