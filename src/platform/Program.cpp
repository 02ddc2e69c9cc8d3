#include "platform/Program.h"

namespace kt53::detail {
namespace {
Clipboard* g_clipboard = nullptr;
}  // namespace

Clipboard& CurrentClipboard() { return g_clipboard != nullptr ? *g_clipboard : NativeClipboard(); }

ScopedClipboard::ScopedClipboard(Clipboard& c) : previous_(g_clipboard) { g_clipboard = &c; }

ScopedClipboard::~ScopedClipboard() { g_clipboard = previous_; }

}  // namespace kt53::detail
