#include "exchange/Diff.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "exchange/Geometry.h"
#include "exchange/LineWalk.h"
#include "exchange/PenRules.h"
#include "exchange/RecordFields.h"
#include "exchange/TextFile.h"
#include "exchange/Toolkit.h"
#include "util/MyFunc.h"

namespace kt53 {
namespace {

// Appends every compared value of rec but its attributes: numbers as the file writes them,
// texts with their length in front, so that no two different records give the same key. A
// text's style number outside the table goes out as the free style, as it was read.
template <class R>
void AppendKey(std::u16string& key, const R& rec) {
  ForEachField(rec, [&](std::string_view name, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    if (name == "CrvNo" || name == "Color") return;
    if constexpr (std::is_same_v<T, TJwwEntAttr>) {
      return;
    } else if constexpr (std::is_same_v<T, double>) {
      AppendRealText(key, v == 0.0 ? 0.0 : v);  // -0 and 0 are one value on a line
      key += u' ';
    } else if constexpr (std::is_same_v<T, int32_t>) {
      const bool freeStyle = std::is_same_v<R, TJwwEntText> && name == "cn" && (v < 0 || v > 10);
      AppendIntText(key, freeStyle ? 0 : v);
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

void AppendInts(std::u16string& key, std::initializer_list<int32_t> values) {
  for (const int32_t v : values) {
    AppendIntText(key, v);
    key += u' ';
  }
}

// The attributes of kind K's entity that the answer carries, as the whole-drawing output
// sends them: layer group, layer and attribute bits for all; then only what the kind's
// attribute lines give (a solid has no line type, a text no width, a point no line type).
template <EntityKind K>
void AppendCarried(std::u16string& key, const Record<K>& r) {
  constexpr AttrLines lines = KindTraits<K>::sends;
  const TJwwEntAttr& a = r.att;
  if constexpr (requires { r.lin; }) {
    AppendInts(key, {a.LGrp, a.Lay, detail::AttrBits(a.Attr | r.lin.att.Attr)});
  } else {
    AppendInts(key, {a.LGrp, a.Lay, detail::AttrBits(a.Attr)});
  }
  if constexpr ((lines & kPenLines) != 0) {
    const TJwwEntAttr& pen = [&]() -> const TJwwEntAttr& {
      if constexpr (requires { r.lin; }) return r.lin.att;
      return a;
    }();
    AppendInts(key, {pen.Col, pen.Ltp, pen.Wid});
  }
  if constexpr ((lines & kPointColour) != 0) AppendInts(key, {a.Col});
  if constexpr ((lines & kSolidColour) != 0) {
    AppendInts(key, {a.Col, PaintsOwnColour(a) ? detail::SolidColourArg(r.Color) : 0});
  }
  if constexpr ((lines & kWidthLine) != 0) AppendInts(key, {a.Wid});
  if constexpr ((lines & kTextStyle) != 0) {
    if constexpr (requires { r.txt; }) {
      AppendInts(key, {r.txt.att.Col});
    } else {
      AppendInts(key, {a.Col});
    }
  }
}

// The record as the answer carries it, by the rules of the whole-drawing output: a negative
// radius goes out as the positive one turned half a turn, the same figure; a dimension of a
// blank text with its measured length.
template <EntityKind K>
void AppendValues(std::u16string& key, const Record<K>& r) {
  if constexpr (requires { r.txt; }) {
    if (StripBlanks(r.txt.st).empty()) {
      const TJwwEntLine& l = r.lin;
      const double length = detail::MeasuredLength(l.x1, l.y1, l.x2, l.y2);
      Record<K> measured = r;
      measured.txt.st.clear();
      if (std::isfinite(length)) AppendRealText(measured.txt.st, length);
      AppendKey(key, measured);
      return;
    }
  }
  if constexpr (requires { r.cr; }) {
    if (r.cr < 0.0) {
      Record<K> turned = r;
      if constexpr (requires { turned.ka; }) {
        detail::TurnNegativeRadius(turned.cr, turned.ka);
      } else {
        turned.cr = -turned.cr;
      }
      AppendKey(key, turned);
      return;
    }
  }
  AppendKey(key, r);
}

// The key of the entity at index position i, or false when it names no live record.
bool KeyAt(const TJGdata& jg, size_t i, std::u16string& key) {
  key.clear();
  const TJwwEntNo e = IndexEntries(jg)[i];
  bool live = false;
  VisitKind(e.yn, [&](auto k) {
    const auto records = Entities<k.value>(jg);
    if (e.no < 0 || static_cast<size_t>(e.no) >= records.size()) return;
    const Record<k.value>& rec = records[static_cast<size_t>(e.no)];
    AppendIntText(key, e.yn);
    key += u'|';
    AppendCarried<k.value>(key, rec);
    AppendValues<k.value>(key, rec);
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

namespace detail {

struct AnswerReading {
  static void Begin(TJGdata& d) noexcept { d.r_AsAnswer = true; }
};

}  // namespace detail

void TakeHostTables(TJGdata& answer, const TJGdata& host) {
  answer.Mojisyu = host.Mojisyu;
  answer.RGB = host.RGB;
  answer.LGrpScale = host.LGrpScale;
  answer.LGrpName = host.LGrpName;
  answer.LayName = host.LayName;
  // The host carries the answer out from its current attributes: lines before the answer's
  // first attribute line of a kind take the host's.
  answer.CurLGrp = host.CurLGrp;
  answer.CurLay = host.CurLay;
  answer.CurCol = host.CurCol;
  answer.CurLtp = host.CurLtp;
  answer.CurWid = host.CurWid;
  answer.CurMjs = host.CurMjs;
  answer.CurMjsW = host.CurMjsW;
  answer.CurMjsH = host.CurMjsH;
  answer.CurMjsD = host.CurMjsD;
  answer.CurMjsC = host.CurMjsC;
  answer.CurFont = host.CurFont;
  answer.A_Current();
  detail::AnswerReading::Begin(answer);
}

bool ForEachCommentLine(const std::u16string& file, const CommentVisitor& fn) {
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
