// kt53-view's page: one self-contained HTML file (packed arrays drawn on a canvas by its own
// script, no network) that shows a host's file, and a tool's answer beside or over it, with
// the changes between them, a layer list, zoom, pan and the dump's description of the entity
// under the pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/JwwGaibu.h"

namespace kt53::view {

// The answer's comment lines, each added as the reading of the answer passes it
// (kt53::OpenTempFileEx with a visitor), so that the file is read only once. The texts are
// kept packed as UTF-8 until the page lists them: they are held while the drawing is made.
class CommentLines {
 public:
  void Add(int64_t line, std::u16string_view text);
  size_t Count() const { return lines_.size(); }
  int64_t Line(size_t i) const { return lines_[i]; }
  std::string_view Text(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(texts_).substr(begin, ends_[i] - begin);
  }

 private:
  std::vector<int64_t> lines_;
  std::vector<size_t> ends_;  // where each text ends in texts_
  std::string texts_;
};

// A drawing, the name its page shows, and for an answer its comment lines.
struct Source {
  const TJGdata* jg = nullptr;
  std::u16string name;
  const CommentLines* comments = nullptr;  // none: the page lists no comment
};

// The page for host, with answer (when its jg is set, read after TakeHostTables) at the same
// scale and origin.
std::string Page(const Source& host, const Source& answer);

}  // namespace kt53::view
