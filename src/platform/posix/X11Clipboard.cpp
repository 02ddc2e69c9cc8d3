#include "platform/posix/X11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/posix/PosixServices.h"
#include "util/Unicode.h"

namespace kt53::detail {
namespace {

using Clock = std::chrono::steady_clock;

// A property is read in pieces of at most this many bytes, so that no answer, however
// large, is ever held whole by the process that talks to the X server.
constexpr long kPropertyPiece = 1 << 20;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }
// Xlib calls exit() when the connection breaks; in the transfer's process that ends only it.
int EndOnBrokenConnection(Display*) { _exit(1); }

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

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// The transfer as the X side runs it: one requestor window, one connection, one deadline.
class Requestor {
 public:
  Requestor(Display* d, Clock::time_point deadline) : d_(d), deadline_(deadline) {
    window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
    property_ = XInternAtom(d_, "KT53_SELECTION", False);
    incr_ = XInternAtom(d_, "INCR", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
  }

  // Writes the selection's text as UTF-8 to out. False when there is none: no owner, a
  // refusal, an answer that is not text, or no answer by the deadline.
  bool Send(int out) {
    out_ = out;
    bool refused = false;
    if (Convert(utf8_, refused)) return true;
    // Older owners offer only STRING.
    return refused && Convert(XA_STRING, refused);
  }

 private:
  // Waits for the event the filter names, up to the deadline.
  bool WaitFor(EventFilter filter, XEvent& ev) {
    XFlush(d_);
    for (;;) {
      if (XCheckIfEvent(d_, &ev, MatchEvent, reinterpret_cast<XPointer>(&filter))) return true;
      const int left = MillisecondsLeft(deadline_);
      if (left == 0) return false;
      pollfd pfd{ConnectionNumber(d_), POLLIN, 0};
      poll(&pfd, 1, left);
    }
  }

  // Reads the property piece by piece and hands each piece to Deliver; gives the type the
  // owner gave it (None on failure) and the number of bytes it held.
  Atom ReadProperty(size_t& bytes, bool remove) {
    Atom type = None;
    long offset = 0;
    bytes = 0;
    for (;;) {
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d_, window_, property_, offset, kPropertyPiece / 4, False,
                             AnyPropertyType, &type, &format, &items, &after, &data) != Success) {
        return None;
      }
      const unsigned long size = items * static_cast<unsigned long>(format / 8);
      bool ok = true;
      if (data != nullptr) {
        // Text comes in bytes; a text type in 16- or 32-bit items is no text at all.
        if (type != incr_) {
          ok = format == 8 &&
               Deliver(type, std::string_view(reinterpret_cast<const char*>(data), size));
        }
        XFree(data);
      }
      if (!ok) return None;
      bytes += size;
      if (after == 0) break;
      offset += static_cast<long>(size / 4);
    }
    if (remove) XDeleteProperty(d_, window_, property_);
    return type;
  }

  // Writes a piece of text out as UTF-8; false for an answer that is not text, or when the
  // receiving side has gone.
  bool Deliver(Atom type, std::string_view piece) {
    std::string latin1;
    if (type == XA_STRING) {
      // STRING is Latin-1: each byte is the code point of its character.
      std::u16string text(piece.begin(), piece.end());
      for (char16_t& c : text) c = static_cast<char16_t>(static_cast<unsigned char>(c));
      AppendUtf8(latin1, text);
      piece = latin1;
    } else if (type != utf8_) {
      return false;
    }
    return WriteAllBytes(out_, piece);
  }

  // Asks the owner for the selection as target; refused tells an owner's "no" from silence.
  bool Convert(Atom target, bool& refused) {
    refused = false;
    if (XGetSelectionOwner(d_, clipboard_) == None) return false;
    XDeleteProperty(d_, window_, property_);
    XConvertSelection(d_, clipboard_, target, property_, window_, CurrentTime);
    XEvent ev;
    if (!WaitFor({window_, SelectionNotify, property_}, ev)) return false;
    if (ev.xselection.property == None) {
      refused = true;
      return false;
    }
    size_t bytes = 0;
    const Atom type = ReadProperty(bytes, false);
    if (type != incr_) {
      XDeleteProperty(d_, window_, property_);
      return type == utf8_ || type == XA_STRING;
    }
    // Large texts come in pieces; deleting the property asks for the next one, and an empty
    // piece ends the transfer. Stale notices of the INCR property itself are dropped first,
    // so that they cannot pass for the first piece.
    XSync(d_, False);
    EventFilter stale{window_, PropertyNotify, property_};
    while (XCheckIfEvent(d_, &ev, MatchEvent, reinterpret_cast<XPointer>(&stale))) {
    }
    XDeleteProperty(d_, window_, property_);
    for (;;) {
      if (!WaitFor({window_, PropertyNotify, property_}, ev)) return false;
      const Atom piece_type = ReadProperty(bytes, true);
      if (piece_type == None) return false;
      if (bytes == 0) return true;
    }
  }

  Display* d_;
  Clock::time_point deadline_;
  Window window_ = 0;
  Atom clipboard_ = None, property_ = None, incr_ = None, utf8_ = None;
  int out_ = -1;
};

// The transfer's own process: talks to the X server and writes the text to out. Its exit
// status tells whether the text is whole.
[[noreturn]] void RunRequestor(int out, Clock::time_point deadline) {
  XSetIOErrorHandler(EndOnBrokenConnection);
  XSetErrorHandler(IgnoreXError);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) _exit(1);
  bool sent = false;
  try {
    sent = Requestor(d, deadline).Send(out);
  } catch (const std::exception&) {
    sent = false;
  }
  _exit(sent ? 0 : 1);
}

// Reads what the requestor process writes, up to the limits; nullopt when they are passed.
std::optional<std::string> Receive(int in, Clock::time_point deadline, size_t max_bytes) {
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return std::nullopt;
    pollfd pfd{in, POLLIN, 0};
    const int ready = poll(&pfd, 1, left);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    if (static_cast<size_t>(n) > max_bytes - text.size()) return std::nullopt;
    text.append(buf, static_cast<size_t>(n));
  }
}

class X11Clipboard final : public Clipboard {
 public:
  explicit X11Clipboard(ClipboardLimits limits) : limits_(limits) {}

  std::optional<std::u16string> Text() override {
    try {
      std::optional<std::string> utf8 = Utf8();
      if (!utf8) return std::nullopt;
      return DecodeUtf8Lenient(*utf8);
    } catch (const std::exception&) {
      return std::nullopt;  // a text too large for memory counts as none
    }
  }

 private:
  // The transfer runs in a process of its own, so that nothing the X server or the owner
  // does (a stalled or dead server, a connection that never completes, an answer without
  // end) can hang or end this one: at the deadline or the size limit it is killed.
  std::optional<std::string> Utf8() {
    if (getenv("DISPLAY") == nullptr) return std::nullopt;
    const Clock::time_point deadline = Clock::now() + limits_.deadline;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    // A SIGCHLD ignored by whoever started us would reap the requestor on its own, and its
    // exit status, which tells a whole text from a cut one, would be lost.
    struct sigaction dfl = {};
    struct sigaction old = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGCHLD, &dfl, &old);
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid < 0) {
      sigaction(SIGCHLD, &old, nullptr);
      close(fds[0]);
      close(fds[1]);
      return std::nullopt;
    }
    if (pid == 0) {
      close(fds[0]);
      RunRequestor(fds[1], deadline);
    }
    close(fds[1]);
    std::optional<std::string> text = Receive(fds[0], deadline, limits_.max_bytes);
    close(fds[0]);
    int status = 0;
    if (!text) kill(pid, SIGKILL);
    pid_t waited = 0;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    sigaction(SIGCHLD, &old, nullptr);
    // Only a requestor that ended by itself, having sent the whole text, gives one.
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
  }

  ClipboardLimits limits_;
};

}  // namespace

std::unique_ptr<Clipboard> MakeX11Clipboard(ClipboardLimits limits) {
  return std::make_unique<X11Clipboard>(limits);
}

Clipboard& NativeClipboard() {
  static const std::unique_ptr<Clipboard> clipboard = MakeX11Clipboard(ClipboardLimits{});
  return *clipboard;
}

}  // namespace kt53::detail
