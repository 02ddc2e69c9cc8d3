#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <climits>

#include "platform/Program.h"
#include "util/Unicode.h"

namespace platform {
namespace {

// An owner that does not answer within this time is treated as "no text".
constexpr std::chrono::milliseconds kAnswerTimeout{3000};

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class X11Connection {
 public:
  static X11Connection* Get() {
    static X11Connection connection;
    return connection.display_ != nullptr ? &connection : nullptr;
  }

  Display* display() const { return display_; }
  Window window() const { return window_; }

 private:
  X11Connection() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    XSetErrorHandler(IgnoreXError);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
  }
  ~X11Connection() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
};

struct EventFilter {
  Window window;
  int type;
  Atom property;
};

Bool MatchEvent(Display*, XEvent* ev, XPointer arg) {
  const auto* f = reinterpret_cast<const EventFilter*>(arg);
  if (ev->type != f->type) return False;
  if (ev->type == SelectionNotify) return ev->xselection.requestor == f->window ? True : False;
  return (ev->xproperty.window == f->window && ev->xproperty.atom == f->property &&
          ev->xproperty.state == PropertyNewValue)
             ? True
             : False;
}

// Waits for the event the filter names, up to the answer timeout.
bool WaitFor(Display* d, EventFilter filter, XEvent& ev) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  XFlush(d);
  for (;;) {
    if (XCheckIfEvent(d, &ev, MatchEvent, reinterpret_cast<XPointer>(&filter))) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{ConnectionNumber(d), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left.count()));
  }
}

// Reads a property (8-bit data appended to out), then deletes it when asked. Returns its type.
Atom ReadProperty(Display* d, Window w, Atom property, std::string& out, bool remove) {
  Atom type = None;
  long offset = 0;
  for (;;) {
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, offset, LONG_MAX / 4, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success) {
      return None;
    }
    const unsigned long bytes = items * static_cast<unsigned long>(format / 8);
    if (data != nullptr) {
      if (format == 8) out.append(reinterpret_cast<const char*>(data), bytes);
      XFree(data);
    }
    if (after == 0) break;
    offset += static_cast<long>(bytes / 4);
  }
  if (remove) XDeleteProperty(d, w, property);
  return type;
}

struct SelectionData {
  Atom type = None;  // the type the owner gave its answer (it may differ from the request)
  std::string bytes;
};

// Asks the owner for the selection as target; refused tells an owner's "no" from silence.
std::optional<SelectionData> Convert(X11Connection& s, Atom target, bool& refused) {
  refused = false;
  Display* d = s.display();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom property = XInternAtom(d, "KT53_SELECTION", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  if (XGetSelectionOwner(d, clipboard) == None) return std::nullopt;
  XDeleteProperty(d, s.window(), property);
  XConvertSelection(d, clipboard, target, property, s.window(), CurrentTime);
  XEvent ev;
  if (!WaitFor(d, {s.window(), SelectionNotify, property}, ev)) return std::nullopt;
  if (ev.xselection.property == None) {
    refused = true;
    return std::nullopt;
  }
  SelectionData data;
  std::string& text = data.bytes;
  data.type = ReadProperty(d, s.window(), property, text, false);
  if (data.type == incr) {
    // Large texts come in pieces; deleting the property asks for the next one, and an
    // empty piece ends the transfer. Stale notices of the INCR property itself are dropped
    // first, so that they cannot pass for the first piece.
    text.clear();
    XSync(d, False);
    EventFilter stale{s.window(), PropertyNotify, property};
    while (XCheckIfEvent(d, &ev, MatchEvent, reinterpret_cast<XPointer>(&stale))) {
    }
    XDeleteProperty(d, s.window(), property);
    for (;;) {
      if (!WaitFor(d, {s.window(), PropertyNotify, property}, ev)) return std::nullopt;
      std::string piece;
      data.type = ReadProperty(d, s.window(), property, piece, true);
      if (piece.empty()) break;
      text += piece;
    }
    return data;
  }
  XDeleteProperty(d, s.window(), property);
  return data;
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      utf8.push_back(ch);
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return utf8;
}

// The answer as UTF-8 text, by the type the owner gave it; nullopt for anything not text.
std::optional<std::string> AsText(Display* d, std::optional<SelectionData> data) {
  if (!data) return std::nullopt;
  if (data->type == XInternAtom(d, "UTF8_STRING", False)) return std::move(data->bytes);
  if (data->type == XA_STRING) return Latin1ToUtf8(data->bytes);  // STRING is Latin-1
  return std::nullopt;
}

std::optional<std::string> X11ClipboardUtf8() {
  X11Connection* s = X11Connection::Get();
  if (s == nullptr) return std::nullopt;
  Display* d = s->display();
  bool refused = false;
  std::optional<std::string> text =
      AsText(d, Convert(*s, XInternAtom(d, "UTF8_STRING", False), refused));
  // Older owners offer only STRING.
  if (!text && refused) text = AsText(d, Convert(*s, XA_STRING, refused));
  return text;
}

class X11Clipboard final : public Clipboard {
 public:
  std::optional<std::u16string> Text() override {
    std::optional<std::string> utf8 = X11ClipboardUtf8();
    if (!utf8) return std::nullopt;
    return unicode::DecodeUtf8Lenient(*utf8);
  }
};

}  // namespace

Clipboard& NativeClipboard() {
  static X11Clipboard clipboard;
  return clipboard;
}

}  // namespace platform
