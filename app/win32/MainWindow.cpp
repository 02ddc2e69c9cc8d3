#include "app/win32/MainWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "app/Unit1.h"
#include "platform/win32/Win32Path.h"

namespace kt53::win32 {
namespace {

// Posted on the first show so that the show event runs from the message loop, after the
// window is on screen, as the form framework the tool was designed with did.
constexpr UINT kShowEventMessage = WM_APP + 1;

// "ＯＫ (&Y)" and "キャンセル (&N)".
constexpr wchar_t kButton1Caption[] = L"\uFF2F\uFF2B (&Y)";
constexpr wchar_t kButton2Caption[] = L"\u30AD\u30E3\u30F3\u30BB\u30EB (&N)";

bool IsWithin(HWND root, HWND hwnd) { return hwnd == root || ::IsChild(root, hwnd); }

// Offset between screen and workspace coordinates (GetWindowPlacement uses the latter;
// they differ when the task bar sits at the top or the left).
POINT WorkspaceOffset(HWND hwnd) {
  POINT offset{0, 0};
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &mi)) {
    offset.x = mi.rcWork.left - mi.rcMonitor.left;
    offset.y = mi.rcWork.top - mi.rcMonitor.top;
  }
  return offset;
}

}  // namespace

MainWindow::~MainWindow() {
  Destroy();
  if (font_ != nullptr) ::DeleteObject(font_);
  if (brush_ != nullptr) ::DeleteObject(brush_);
}

bool MainWindow::RegisterClasses(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = brush_;

  wc.lpfnWndProc = &MainWindow::FormProc;
  wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (wc.hIcon == nullptr) wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kFormClassName;
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  wc.lpfnWndProc = &MainWindow::PanelProc;
  wc.hIcon = nullptr;
  wc.cbWndExtra = sizeof(LONG_PTR);  // the panel's font
  wc.lpszClassName = kPanelClassName;
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  return true;
}

HWND MainWindow::CreateChild(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex_style,
                             HWND parent, int id) {
  HWND h = ::CreateWindowExW(
      ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE)), this);
  if (h != nullptr) ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return h;
}

bool MainWindow::Create(HINSTANCE instance, FormEvents& events) {
  if (hwnd_ != nullptr) return true;
  events_ = &events;

  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_STANDARD_CLASSES;
  ::InitCommonControlsEx(&icc);

  if (brush_ == nullptr) brush_ = ::CreateSolidBrush(kFormColor);
  if (font_ == nullptr) {
    font_ = ::CreateFontW(-kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  }
  if (brush_ == nullptr || !RegisterClasses(instance)) return false;

  // Single fixed border, system menu and minimise box only.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  RECT r{0, 0, kClientWidth, kClientHeight};
  ::AdjustWindowRectEx(&r, style, FALSE, ex_style);
  const std::wstring caption = detail::ToWide(kAppTitle);
  hwnd_ = ::CreateWindowExW(ex_style, kFormClassName, caption.c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                            instance, this);
  if (hwnd_ == nullptr) return false;
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  // Creation order is the tab order within each parent.
  const DWORD panel_style = WS_CLIPSIBLINGS;
  panel1_ = CreateChild(kPanelClassName, L"", panel_style, WS_EX_CONTROLPARENT, hwnd_, kPanel1Id);
  panel2_ = CreateChild(kPanelClassName, L"", panel_style, WS_EX_CONTROLPARENT, hwnd_, kPanel2Id);
  if (panel1_ == nullptr || panel2_ == nullptr) return false;
  memo1_ = CreateChild(
      L"EDIT", L"",
      WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
      WS_EX_CLIENTEDGE, panel1_, kMemo1Id);
  label_ = CreateChild(L"STATIC", L"LabelM", SS_CENTER, 0, panel1_, kLabelMId);
  button1_ = CreateChild(L"BUTTON", kButton1Caption, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, panel2_,
                         kButton1Id);
  button2_ =
      CreateChild(L"BUTTON", kButton2Caption, WS_TABSTOP | BS_PUSHBUTTON, 0, panel2_, kButton2Id);
  if (memo1_ == nullptr || label_ == nullptr || button1_ == nullptr || button2_ == nullptr) {
    return false;
  }
  // The clipboard's text may be long: lift the memo's default limit of 32767 characters.
  ::SendMessageW(memo1_, EM_SETLIMITTEXT, 0, 0);
  ::MoveWindow(button1_, 4, 4, 85, 35, FALSE);
  ::MoveWindow(button2_, 100, 4, 130, 35, FALSE);
  Realign();
  focus_ = memo1_;
  return true;
}

void MainWindow::Show(int show_command) {
  if (hwnd_ == nullptr) return;
  // The run is driven by the show event, so the window is shown whatever the starting
  // program asked for: a hidden start (SW_HIDE, which the first ShowWindow may take from
  // the start-up information) would otherwise never end.
  ::ShowWindow(hwnd_, show_command == SW_HIDE ? SW_SHOWNORMAL : show_command);
  if (!::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  ::UpdateWindow(hwnd_);
}

void MainWindow::Destroy() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
}

// Panel1 fills the area above Panel2; inside Panel1's bevel the label runs along the
// bottom and the memo fills the rest. Re-run on every size change, like aligned controls.
void MainWindow::Realign() {
  if (hwnd_ == nullptr || panel1_ == nullptr || panel2_ == nullptr) return;
  RECT c{};
  ::GetClientRect(hwnd_, &c);
  const int w = c.right - c.left;
  const int h = c.bottom - c.top;
  const int p2h = std::min(kPanel2Height, h);
  const int p1h = h - p2h;
  ::MoveWindow(panel2_, 0, h - p2h, w, p2h, TRUE);
  ::MoveWindow(panel1_, 0, 0, w, p1h, TRUE);
  if (memo1_ == nullptr || label_ == nullptr) return;
  const int inner_w = std::max(0, w - 2 * kBevel);
  const int inner_h = std::max(0, p1h - 2 * kBevel);
  const int lh = std::min(kLabelHeight, inner_h);
  ::MoveWindow(label_, kBevel, kBevel + inner_h - lh, inner_w, lh, TRUE);
  ::MoveWindow(memo1_, kBevel, kBevel, inner_w, inner_h - lh, TRUE);
}

void MainWindow::MoveFocus(HWND to) {
  if (to == nullptr) return;
  ::SetFocus(to);
  // Like a dialog: an edit box reached by the keyboard has its whole text selected.
  if ((::SendMessageW(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
    ::SendMessageW(to, EM_SETSEL, 0, -1);
  }
}

bool MainWindow::PreTranslate(MSG& msg) {
  if (hwnd_ == nullptr || msg.hwnd == nullptr || !IsWithin(hwnd_, msg.hwnd)) return false;
  if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
    // Escape is always Cancel; Enter presses the focused button, else the default one.
    const bool cancel = msg.wParam == VK_ESCAPE || ::GetFocus() == button2_;
    const int id = cancel ? kButton2Id : kButton1Id;
    ::SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(cancel ? button2_ : button1_));
    return true;
  }
  return ::IsDialogMessageW(hwnd_, &msg) != 0;
}

int MainWindow::RunMessageLoop() {
  MSG msg{};
  for (;;) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 1;
    if (PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

RECT MainWindow::OuterRect() const {
  RECT r{0, 0, 0, 0};
  if (hwnd_ == nullptr) return r;
  // A minimised window reports a parking position; the placement that matters (and that
  // the next run restores) is the normal one.
  if (::IsIconic(hwnd_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (::GetWindowPlacement(hwnd_, &wp)) {
      const POINT off = WorkspaceOffset(hwnd_);
      r = wp.rcNormalPosition;
      ::OffsetRect(&r, off.x, off.y);
      return r;
    }
  }
  ::GetWindowRect(hwnd_, &r);
  return r;
}

void MainWindow::SetPlacement(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (hwnd_ == nullptr) return;
  if (::IsIconic(hwnd_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (::GetWindowPlacement(hwnd_, &wp)) {
      const POINT off = WorkspaceOffset(hwnd_);
      wp.rcNormalPosition =
          RECT{left - off.x, top - off.y, left - off.x + width, top - off.y + height};
      wp.showCmd = SW_SHOWMINNOACTIVE;
      ::SetWindowPlacement(hwnd_, &wp);
      return;
    }
  }
  ::SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int32_t MainWindow::Left() const { return OuterRect().left; }
int32_t MainWindow::Top() const { return OuterRect().top; }
int32_t MainWindow::Width() const {
  const RECT r = OuterRect();
  return r.right - r.left;
}
int32_t MainWindow::Height() const {
  const RECT r = OuterRect();
  return r.bottom - r.top;
}

void MainWindow::SetLabelText(const std::u16string& text) {
  if (label_ != nullptr) ::SetWindowTextW(label_, detail::ToWide(text).c_str());
}

void MainWindow::SetMemoText(const std::u16string& text) {
  if (memo1_ != nullptr) ::SetWindowTextW(memo1_, detail::ToWide(text).c_str());
}

std::u16string MainWindow::MemoText() const {
  if (memo1_ == nullptr) return {};
  const int n = ::GetWindowTextLengthW(memo1_);
  if (n <= 0) return {};
  std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
  const int got = ::GetWindowTextW(memo1_, buf.data(), n + 1);
  buf.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return detail::ToU16(buf);
}

LRESULT CALLBACK MainWindow::FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* self = static_cast<MainWindow*>(cs->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(hwnd, msg, wp, lp);
  return self->OnMessage(msg, wp, lp);
}

LRESULT MainWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SHOWWINDOW:
      if (wp != 0 && !shown_) {
        shown_ = true;
        ::PostMessageW(hwnd_, kShowEventMessage, 0, 0);
      }
      break;
    case kShowEventMessage:
      if (events_ != nullptr) events_->Shown();
      return 0;
    case WM_SIZE:
      Realign();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = ::GetFocus();
        if (f != nullptr && ::IsChild(hwnd_, f)) focus_ = f;
      } else if (focus_ != nullptr && ::IsWindow(focus_)) {
        ::SetFocus(focus_);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (focus_ != nullptr && ::IsWindow(focus_)) ::SetFocus(focus_);
      return 0;
    case DM_GETDEFID:
      return MAKELRESULT(kButton1Id, DC_HASDEFID);
    case WM_NEXTDLGCTL:
      // Sent by IsDialogMessage for Tab and Shift+Tab.
      if (LOWORD(lp) != 0) {
        MoveFocus(reinterpret_cast<HWND>(wp));
      } else {
        MoveFocus(::GetNextDlgTabItem(hwnd_, ::GetFocus(), wp != 0));
      }
      return 0;
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED && events_ != nullptr) {
        if (LOWORD(wp) == kButton1Id) {
          events_->Button1Clicked();
          return 0;
        }
        if (LOWORD(wp) == kButton2Id) {
          events_->Button2Clicked();
          return 0;
        }
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // The label and the buttons' corners sit on the form's green.
      HDC dc = reinterpret_cast<HDC>(wp);
      ::SetBkColor(dc, kFormColor);
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(brush_);
    }
    case WM_CLOSE:
      if (events_ != nullptr) {
        events_->CloseRequested();
      } else {
        Destroy();
      }
      return 0;
    case WM_ENDSESSION:
      // The session ends and the program with it, whatever it was doing: the host must not
      // find its own file again.
      if (wp != FALSE) detail::RemoveGuardedFile();
      return 0;
    case WM_DESTROY:
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = panel1_ = memo1_ = label_ = panel2_ = button1_ = button2_ = focus_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, msg, wp, lp);
}

// A panel paints the form's green inside a one-pixel raised bevel and passes its
// children's notifications on to the form.
LRESULT CALLBACK MainWindow::PanelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
    case WM_NEXTDLGCTL:  // Tab in the memo asks its parent to move on
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSCROLLBAR:
      return ::SendMessageW(::GetAncestor(hwnd, GA_ROOT), msg, wp, lp);
    case WM_SETFONT:
      ::SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(wp));
      if (LOWORD(lp) != 0) ::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return ::GetWindowLongPtrW(hwnd, 0);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(hwnd, &ps);
      RECT r{};
      ::GetClientRect(hwnd, &r);
      if (r.right > r.left && r.bottom > r.top) {
        HBRUSH light = ::GetSysColorBrush(COLOR_BTNHIGHLIGHT);
        HBRUSH dark = ::GetSysColorBrush(COLOR_BTNSHADOW);
        RECT e{r.left, r.top, r.right, r.top + 1};
        ::FillRect(dc, &e, light);
        e = RECT{r.left, r.top, r.left + 1, r.bottom};
        ::FillRect(dc, &e, light);
        e = RECT{r.left, r.bottom - 1, r.right, r.bottom};
        ::FillRect(dc, &e, dark);
        e = RECT{r.right - 1, r.top, r.right, r.bottom};
        ::FillRect(dc, &e, dark);
      }
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace kt53::win32
