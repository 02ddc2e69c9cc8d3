/*
 * Holds one process-wide override pointer that scoped objects swap in and put back, so they must
 * end in reverse order.
 */
#include "platform/Platform.h"

namespace platform {
namespace {
Services* g_override = nullptr;
}  // namespace

Services& Current() { return g_override != nullptr ? *g_override : Native(); }

ScopedServices::ScopedServices(Services& s) : previous_(g_override) { g_override = &s; }

ScopedServices::~ScopedServices() { g_override = previous_; }

}  // namespace platform
