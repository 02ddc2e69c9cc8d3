#include "exchange/Diff.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "exchange/LineWalk.h"
#include "exchange/RecordFields.h"
#include "exchange/TextFile.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace kt53 {
namespace {

// Appends every compared field of rec: numbers as the file writes them, texts with their
// length in front, so that no two different records give the same key.
template <class R>
void AppendKey(std::u16string& key, const R& rec) {
  ForEachField(rec, [&](std::string_view name, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if (name == "IPNo" || name == "CrvNo") return;
    if constexpr (std::is_same_v<T, double>) {
      AppendRealText(key, v == 0.0 ? 0.0 : v);  // -0 and 0 are one value on a line
      key += u' ';
    } else if constexpr (std::is_same_v<T, int32_t>) {
      AppendIntText(key, v);
      key += u' ';
    } else if constexpr (std::is_same_v<T, std::u16string>) {
      AppendIntText(key, static_cast<int32_t>(v.size()));
      key += u':';
      key += v;
    } else if constexpr (kDescribed<T>) {
      AppendKey(key, v);
    }
  });
}

// The key of the entity at index position i, or false when it names no live record.
bool KeyAt(const TJGdata& jg, size_t i, std::u16string& key) {
  key.clear();
  const TJwwEntNo e = IndexEntries(jg)[i];
  bool live = false;
  VisitKind(e.yn, [&](auto k) {
    const auto records = Entities<k.value>(jg);
    if (e.no < 0 || static_cast<size_t>(e.no) >= records.size()) return;
    AppendIntText(key, e.yn);
    key += u'|';
    AppendKey(key, records[static_cast<size_t>(e.no)]);
    live = true;
  });
  return live;
}

size_t LayerOf(const TJGdata& jg, size_t i) {
  const TJwwEntAttr* a = AttrAt(jg, static_cast<int32_t>(i));
  if (a == nullptr) return 0;
  return static_cast<size_t>((a->LGrp & 15) * 16 + (a->Lay & 15));
}

}  // namespace

DrawingDiff CompareDrawings(const TJGdata& host, const TJGdata& answer) {
  DrawingDiff d;
  const size_t hn = IndexEntries(host).size(), an = IndexEntries(answer).size();
  d.host.assign(hn, Change::Unchanged);
  d.answer.assign(an, Change::Unchanged);
  // Host entities not yet matched, by the hash of their key: a chain through next, oldest
  // first, so that duplicates pair off in drawing order. Keys are made again to confirm a
  // match, so a collision costs time, never a wrong answer.
  std::unordered_map<size_t, int32_t> head, tail;
  std::vector<int32_t> next(hn, -1);
  std::vector<char> live(hn, 0);
  const std::hash<std::u16string_view> hash;
  std::u16string key, other;
  head.reserve(hn);
  tail.reserve(hn);
  for (size_t i = 0; i < hn; ++i) {
    if (!KeyAt(host, i, key)) continue;
    live[i] = 1;
    const size_t h = hash(key);
    const auto [t, fresh] = tail.try_emplace(h, static_cast<int32_t>(i));
    if (fresh) {
      head[h] = static_cast<int32_t>(i);
    } else {
      next[static_cast<size_t>(t->second)] = static_cast<int32_t>(i);
      t->second = static_cast<int32_t>(i);
    }
  }
  std::vector<char> taken(hn, 0);
  for (size_t j = 0; j < an; ++j) {
    if (!KeyAt(answer, j, key)) continue;
    const size_t h = hash(key);
    const auto found = head.find(h);
    int32_t prev = -1;
    int32_t match = -1;
    for (int32_t c = found == head.end() ? -1 : found->second; c >= 0;
         prev = c, c = next[static_cast<size_t>(c)]) {
      if (KeyAt(host, static_cast<size_t>(c), other) && other == key) {
        match = c;
        break;
      }
    }
    const size_t layer = LayerOf(answer, j);
    if (match < 0) {
      d.answer[j] = Change::Added;
      ++d.layers[layer][static_cast<size_t>(Change::Added)];
      continue;
    }
    // Unlink the match from its chain.
    const int32_t after = next[static_cast<size_t>(match)];
    if (prev < 0) {
      if (after < 0) {
        head.erase(found);
        tail.erase(h);
      } else {
        found->second = after;
      }
    } else {
      next[static_cast<size_t>(prev)] = after;
      if (after < 0) tail[h] = prev;
    }
    taken[static_cast<size_t>(match)] = 1;
    ++d.layers[layer][static_cast<size_t>(Change::Unchanged)];
  }
  for (size_t i = 0; i < hn; ++i) {
    if (!live[i] || taken[i]) continue;
    d.host[i] = Change::Removed;
    ++d.layers[LayerOf(host, i)][static_cast<size_t>(Change::Removed)];
  }
  for (const auto& l : d.layers) {
    for (size_t c = 0; c < 3; ++c) d.total[c] += l[c];
  }
  return d;
}

void TakeHostTables(TJGdata& answer, const TJGdata& host) {
  answer.Mojisyu = host.Mojisyu;
  answer.RGB = host.RGB;
  answer.LGrpScale = host.LGrpScale;
  answer.LGrpName = host.LGrpName;
  answer.LayName = host.LayName;
}

bool ForEachCommentLine(const std::u16string& file,
                        const std::function<void(int64_t, std::u16string_view)>& fn) {
  // A visitor of the line walk, as the checker and the reader are.
  detail::LineWalk walk;
  detail::FileLines info;
  return detail::ForEachLineAtPath(file, info, [&](std::u16string_view line) {
    walk.Line(line, [&](const detail::WalkedLine& l) {
      if (const std::optional<std::u16string_view> text = detail::CommentText(l)) {
        fn(l.number, *text);
      }
    });
  });
}

}  // namespace kt53
