// A clipboard owner for the tests, well-behaved or hostile. It takes the CLIPBOARD selection
// of $DISPLAY, prints "ready" once it owns it, and answers as its mode says:
//   text       UTF8_STRING "1 2", a NUL, " 3 4"
//   incr N     UTF8_STRING of N bytes through INCR, in pieces of 64 KiB
//   slow N     as incr N, with 10 ms between pieces
//   wide       UTF8_STRING in 16-bit items, which is no text
//   endless    an INCR transfer whose pieces never end
//   silent     never answers
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr size_t kPiece = 64 * 1024;

struct Incr {
  Window requestor = 0;
  Atom property = None;
  size_t left = 0;  // bytes still to send; SIZE_MAX: without end
  bool active = false;
};

void Notify(Display* d, const XSelectionRequestEvent& req, Atom property) {
  XEvent ev{};
  ev.xselection.type = SelectionNotify;
  ev.xselection.requestor = req.requestor;
  ev.xselection.selection = req.selection;
  ev.xselection.target = req.target;
  ev.xselection.property = property;
  ev.xselection.time = req.time;
  XSendEvent(d, req.requestor, False, 0, &ev);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "text";
  const size_t total = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 1;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom incr_atom = XInternAtom(d, "INCR", False);
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  if (XGetSelectionOwner(d, clipboard) != w) return 1;
  std::printf("ready\n");
  std::fflush(stdout);

  const std::string piece(kPiece, 'x');
  Incr incr;
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent req = ev.xselectionrequest;
      if (mode == "silent") continue;
      if (req.target != utf8) {
        Notify(d, req, None);
      } else if (mode == "wide") {
        static const short kWide[] = {0x31, 0x32};
        XChangeProperty(d, req.requestor, req.property, utf8, 16, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kWide), 2);
        Notify(d, req, req.property);
      } else if (mode == "text") {
        static const char kText[] = "1 2\0 3 4";
        XChangeProperty(d, req.requestor, req.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(kText), sizeof kText - 1);
        Notify(d, req, req.property);
      } else {
        const long size = 1;
        XSelectInput(d, req.requestor, PropertyChangeMask);
        XChangeProperty(d, req.requestor, req.property, incr_atom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        incr = {req.requestor, req.property, mode == "endless" ? SIZE_MAX : total, true};
        Notify(d, req, req.property);
      }
      XFlush(d);
    } else if (ev.type == PropertyNotify && incr.active && ev.xproperty.window == incr.requestor &&
               ev.xproperty.atom == incr.property && ev.xproperty.state == PropertyDelete) {
      // The requestor took the last piece: the next one, or the empty piece at the end.
      if (mode == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const size_t n = incr.left < kPiece ? incr.left : kPiece;
      XChangeProperty(d, incr.requestor, incr.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(n));
      if (incr.left != SIZE_MAX) incr.left -= n;
      if (n == 0) incr.active = false;
      XFlush(d);
    }
  }
}
