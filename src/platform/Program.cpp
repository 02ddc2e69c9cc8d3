#include "platform/Program.h"

namespace platform {
namespace {
Clipboard* g_clipboard = nullptr;
}  // namespace

Clipboard& CurrentClipboard() { return g_clipboard != nullptr ? *g_clipboard : NativeClipboard(); }

ScopedClipboard::ScopedClipboard(Clipboard& c) : previous_(g_clipboard) { g_clipboard = &c; }

ScopedClipboard::~ScopedClipboard() { g_clipboard = previous_; }

}  // namespace platform
