// kt53-view's page: one self-contained HTML file (inline SVG, CSS and script, no network)
// that shows a host's file, and a tool's answer beside or over it, with a layer list, zoom,
// pan and the dump's description of the entity under the pointer.
#pragma once

#include <string>

#include "exchange/JwwGaibu.h"

namespace kt53::view {

// A drawing and the name its page shows.
struct Source {
  const TJGdata* jg = nullptr;
  std::u16string name;
};

// The page for host, with answer (when its jg is set) at the same scale and origin.
std::string Page(const Source& host, const Source& answer);

}  // namespace kt53::view
