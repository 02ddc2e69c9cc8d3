// kt53-view's page: one self-contained HTML file (packed arrays drawn on a canvas by its own
// script, no network) that shows a host's file, and a tool's answer beside or over it, with
// the changes between them, a layer list, zoom, pan and the dump's description of the entity
// under the pointer.
#pragma once

#include <string>

#include "exchange/JwwGaibu.h"

namespace kt53::view {

// A drawing and the name its page shows.
struct Source {
  const TJGdata* jg = nullptr;
  std::u16string name;
};

// The page for host, with answer (when its jg is set, read after TakeHostTables) at the same
// scale and origin; the answer's comment lines are read again from its name.
std::string Page(const Source& host, const Source& answer);

}  // namespace kt53::view
