// Whole-drawing output: every stored entity goes back to the host in index order, each
// preceded by the attribute commands that make the host draw it with its own attributes
// (or the caller's overrides). The cache of the attribute commands keeps repeated
// attributes out of the answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "exchange/CommandLine.h"
#include "exchange/EntityKinds.h"
#include "exchange/Geometry.h"
#include "exchange/JwwGaibu.h"
#include "exchange/RecordFields.h"
#include "platform/MyFuncSys.h"
#include "util/MyFunc.h"

namespace {

using kt53::EntityKind;

int32_t IndexCount(const TJGdata& d) {
  return static_cast<int32_t>(std::clamp<int64_t>(d.EntN, 0, static_cast<int64_t>(d.EntNo.size())));
}

// Makes room in the command buffer for a line per entity and some attribute lines, so that
// the walk does not move the lines it has stored; only capacity changes, and a lack of
// memory here just leaves the buffer to grow as it goes.
void ReserveLines(TJGdata& d, int32_t entities) noexcept {
  const auto have = static_cast<std::size_t>(std::max(d.t_MemN, 0));
  const auto lines = static_cast<std::size_t>(entities);
  try {
    d.t_Mem.reserve(std::max(d.t_Mem.size(), have + lines + lines / 4 + 1000));
  } catch (const std::exception&) {
  }
}

// The line entity at index position i, or nullptr when the entry is no usable line.
const TJwwEntLine* LineAt(const TJGdata& d, int32_t i) {
  if (i < 0 || i >= IndexCount(d)) return nullptr;
  const TJwwEntNo& e = d.EntNo[static_cast<std::size_t>(i)];
  if (e.yn != kt53::Code(EntityKind::Line)) return nullptr;
  return kt53::At<EntityKind::Line>(d, e.no);
}

// Puts "#" in front of the lines buffered from position from on, which stay in their order.
void CloseBlockBefore(TJGdata& d, int32_t from) {
  const auto end = std::min(static_cast<std::size_t>(d.t_MemN), d.t_Mem.size());
  std::vector<std::u16string> lines;
  // Room first, so that running out of memory moves no line (the buffer is then marked lost).
  lines.reserve(end - std::min(end, static_cast<std::size_t>(from)));
  for (auto i = static_cast<std::size_t>(from); i < end; ++i)
    lines.push_back(std::move(d.t_Mem[i]));
  kt53::detail::DropFrom(d, from);
  d.S_PLineEnd();
  for (std::u16string& line : lines) kt53::detail::BufferMark::Store(d, std::move(line));
}

// Layer group and layer: an override counts only within 0 to 15.
void SendLayer(TJGdata& d, const TJwwEntAttr& at, int32_t a1, int32_t a2) {
  d.S_LGrp(a1 >= 0 && a1 <= 15 ? a1 : at.LGrp);
  d.S_Lay(a2 >= 0 && a2 <= 15 ? a2 : at.Lay);
}

// Colour, line type and width of a drawn line; -1 keeps the entity's own value.
void SendPen(TJGdata& d, const TJwwEntAttr& at, int32_t a3, int32_t a4, int32_t a5) {
  d.S_Col(a3 != -1 ? a3 : at.Col, 0);
  d.S_Ltp(a4 != -1 ? a4 : at.Ltp, 0);
  d.S_Wid(a5 != -1 ? a5 : at.Wid);
}

// A solid of colour 10 carries its own colour value; an override of 10 sends a8 instead.
void SendSolidColour(TJGdata& d, const TJwwEntAttr& at, int32_t color, int32_t a3, int32_t a8) {
  if (a3 == -1) {
    if (kt53::PaintsOwnColour(at)) {
      d.S_SCol(color);
    } else {
      d.S_Col(at.Col, 0);
    }
  } else if (a3 == 10) {
    d.S_SCol(a8);
  } else {
    d.S_Col(a3, 0);
  }
}

// A text colour override turns the text into the free style with its own sizes. A style
// outside 0 to 10 is not in the table: the reader gave such a text the free style's sizes and
// colour, so it goes out in the free style with them (S_Mjs would put the drawing's current
// style in its place, with other sizes).
void SendTextStyle(TJGdata& d, const TJwwEntText& t, int32_t a6, int32_t a7) {
  if (a6 == -1) {
    d.S_Mjs(t.cn >= 0 && t.cn <= 10 ? t.cn : 0, t.mw, t.mh, t.md, t.att.Col, 0);
  } else {
    d.S_Mjs(0, t.mw, t.mh, t.md, a6, 0);
  }
  d.S_Mbs(a7 != -1 ? a7 : t.cc);
  d.S_Font(t.fo);
}

using kt53::KindTraits;

// The line an entity draws with when it nests one (a dimension's), else nullptr.
template <class R>
const TJwwEntLine* NestedLine(const R& r) {
  const TJwwEntLine* line = nullptr;
  kt53::ForEachField(r, [&](std::string_view, const auto& v) {
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, TJwwEntLine>) line = &v;
  });
  return line;
}

// The text whose style an entity sends: its own record, or the text it nests.
template <class R>
const TJwwEntText* StyledText(const R& r) {
  if constexpr (std::is_same_v<R, TJwwEntText>) {
    return &r;
  } else {
    const TJwwEntText* text = nullptr;
    kt53::ForEachField(r, [&](std::string_view, const auto& v) {
      if constexpr (std::is_same_v<std::decay_t<decltype(v)>, TJwwEntText>) text = &v;
    });
    return text;
  }
}

// The attribute lines of kind K before entity r. A dimension draws with the pen of its line
// and writes the style of its text; its layer is its own.
template <EntityKind K>
void SendAttributes(TJGdata& d, const kt53::Record<K>& r, const kt53::EntOverrides& o) {
  constexpr kt53::AttrLines lines = KindTraits<K>::sends;
  SendLayer(d, r.att, o.group, o.layer);
  if constexpr ((lines & kt53::kPenLines) != 0) {
    const TJwwEntLine* line = NestedLine(r);
    SendPen(d, line != nullptr ? line->att : r.att, o.color, o.lineType, o.width);
  }
  if constexpr ((lines & kt53::kPointColour) != 0) {
    d.S_PCol(o.color != -1 ? o.color : r.att.Col, 0);
  }
  if constexpr ((lines & kt53::kSolidColour) != 0) {
    SendSolidColour(d, r.att, r.Color, o.color, o.solidColor);
  }
  if constexpr ((lines & kt53::kWidthLine) != 0) d.S_Wid(o.width != -1 ? o.width : r.att.Wid);
  if constexpr ((lines & kt53::kTextStyle) != 0) {
    SendTextStyle(d, *StyledText(r), o.textColor, o.mbs);
  }
}

// The entity command with the record's line values. A negative radius is the figure turned
// half a turn, which the command (positive radii only) would drop: it goes out as the positive
// radius with the tilt turned (a circle's sign turns nothing).
template <EntityKind K>
void SendCommand(TJGdata& d, const kt53::Record<K>& r) {
  const auto send = [&d](const auto& rec) {
    std::apply([&](const auto&... v) { (d.*KindTraits<K>::send)(v...); }, kt53::LineValues(rec));
  };
  if constexpr (requires { r.cr; }) {
    if (r.cr < 0.0) {
      kt53::Record<K> turned = r;
      if constexpr (requires { turned.ka; }) {
        kt53::detail::TurnNegativeRadius(turned.cr, turned.ka);
      } else {
        turned.cr = -turned.cr;
      }
      send(turned);
      return;
    }
  }
  send(r);
}

// The attribute bits and the entity command; false when the command dropped the entity.
// Attribute bits that the host wrote before a dimension's line were stored with that line, so
// the bits of both go out, or reading and writing a drawing would lose them. The bits apply
// to the next entity line alone: those of an entity that is dropped are taken back, or the
// next entity would carry them.
template <EntityKind K>
bool SendEntity(TJGdata& d, const kt53::Record<K>& r) {
  const TJwwEntLine* line = NestedLine(r);
  const int32_t from = d.t_MemN;
  d.S_Attr(r.att.Attr | (line != nullptr ? line->att.Attr : 0));
  const int32_t bits = d.t_MemN;
  SendCommand<K>(d, r);
  if (d.t_MemN > bits) return true;
  kt53::detail::DropFrom(d, from);
  return false;
}

// Kinds whose entities the whole-drawing output sends: all but the block placement, for
// which the host has no command.
template <EntityKind K>
constexpr bool kSent = !std::is_null_pointer_v<std::decay_t<decltype(KindTraits<K>::send)>>;

}  // namespace

// cur is the curve whose block is open (0: none); k is the index position of the next line
// of the same curve, if any, which decides whether the block stays open.
kt53::detail::SentAs TJGdata::S_EntLinep(int32_t n, int32_t k, int32_t& cur,
                                         const kt53::EntOverrides& o) {
  using kt53::detail::SentAs;
  const TJwwEntLine* e = kt53::At<EntityKind::Line>(*this, n);
  if (e == nullptr) return SentAs::Nothing;
  SentAs sent = SentAs::NotFinite;
  // A line that cannot be sent still closes the block of its curve when it is the last.
  if (kt53::Finite(*e)) {
    const int32_t before = t_MemN;
    SendAttributes<EntityKind::Line>(*this, *e, o);
    // Any attribute line ends a polyline for the reader: a segment whose attributes differ
    // from the one before closes the block, and the rest of the curve starts a new one.
    if (cur > 0 && t_MemN > before) {
      CloseBlockBefore(*this, before);
      cur = 0;
    }
    int32_t opened = -1;
    if (e->CrvNo > 0 && e->CrvNo != cur) {
      opened = t_MemN;
      S_PLineStart();
      cur = e->CrvNo;
    }
    sent = SendEntity<EntityKind::Line>(*this, *e) ? SentAs::Sent : SentAs::Degenerate;
    // A segment that sends no line opens no block: an empty one would use up a polyline
    // number when the answer is read.
    if (sent != SentAs::Sent && opened >= 0) {
      kt53::detail::DropFrom(*this, opened);
      cur = 0;
    }
  }
  const TJwwEntLine* next = LineAt(*this, k);
  const bool goesOn = next != nullptr && cur > 0 && next->CrvNo == cur;
  if (!goesOn) {
    if (cur > 0) S_PLineEnd();
    cur = 0;
  }
  return sent;
}

// One entity as the whole-drawing output sends it, by the kinds' table and the records'
// descriptions; a block placement, or a record holding a value that is not finite, is
// passed over with its attribute lines.
kt53::detail::SentAs TJGdata::S_EntOne(int32_t yn, int32_t no, const kt53::EntOverrides& o) {
  using kt53::detail::SentAs;
  SentAs sent = SentAs::Nothing;
  kt53::VisitKind(yn, [&](auto kind) {
    constexpr EntityKind K = kind.value;
    const kt53::Record<K>* e = kt53::At<K>(*this, no);
    if (e == nullptr) return;
    if constexpr (kSent<K>) {
      if (!kt53::Finite(*e)) {
        sent = SentAs::NotFinite;
        return;
      }
      SendAttributes<K>(*this, *e, o);
      sent = SendEntity<K>(*this, *e) ? SentAs::Sent : SentAs::Degenerate;
    } else {
      sent = SentAs::Block;
    }
  });
  return sent;
}

namespace {

// Escape is polled only at every hundredth index position, to keep the walk cheap.
bool EscapeAt(int32_t i) { return i % 100 == 0 && EscPressed(); }

// Calls each(i, entry) for the first count positions of the entity index, in order, polling
// Escape; false when Escape stopped the walk.
template <typename Each>
bool WalkIndex(const TJGdata& d, int32_t count, Each each) {
  for (int32_t i = 0; i < count; ++i) {
    if (EscapeAt(i)) return false;
    each(i, d.EntNo[static_cast<std::size_t>(i)]);
  }
  return true;
}

struct CurveLine {
  int32_t crv;  // curve number, > 0
  int32_t pos;  // position in the entity index
  int32_t no;   // position in EntLine
};

}  // namespace

// An abort discards the whole buffer, so the host will receive none of the lines the cache
// remembers: every change flag is set again, or later commands would leave attributes out.
// The host's layer group and layer end as the drawing's current ones either way.
void TJGdata::S_EntAllEnd(bool aborted) {
  if (aborted) {
    StopJwwGaibu();
    w_FlgLGrp = w_FlgLay = w_FlgCol = w_FlgLtp = w_FlgWid = true;
    w_FlgMjs = w_FlgMbs = w_FlgFont = w_FlgPCol = w_FlgSCol = true;
  }
  S_LGrp(CurLGrp);
  S_Lay(CurLay);
}

namespace {

// Notes entity i in left by why it was not sent; positions that memory cannot hold are left
// out of the lists, never out of the answer.
void Note(kt53::LeftOut& left, int32_t i, kt53::detail::SentAs sent) noexcept {
  using kt53::detail::SentAs;
  std::vector<int32_t>* list = sent == SentAs::Degenerate  ? &left.degenerate
                               : sent == SentAs::NotFinite ? &left.notFinite
                               : sent == SentAs::Block     ? &left.blocks
                                                           : nullptr;
  if (list != nullptr) kt53::detail::NoThrow([&] { list->push_back(i); });
}

}  // namespace

// A lack of memory may cut the walk short (the commands themselves drop only their own
// lines) and marks the buffer incomplete; the closing group and layer go out all the same.
void TJGdata::S_EntAll(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                       int32_t a7, int32_t a8) noexcept {
  S_EntAll(kt53::EntOverrides{a1, a2, a3, a4, a5, a6, a7, a8});
}

bool TJGdata::S_EntAll(const kt53::EntOverrides& o) noexcept {
  kt53::LeftOut left;
  return S_EntAll(o, left);
}

bool TJGdata::S_EntAll(const kt53::EntOverrides& o, kt53::LeftOut& left) noexcept {
  left = kt53::LeftOut{};
  bool aborted = false;
  kt53::detail::Sending(*this, [&] {
    if (Zusun) SendMem(u"bz");
    const int32_t count = IndexCount(*this);
    ReserveLines(*this, count);
    aborted = !WalkIndex(*this, count, [&](int32_t i, const TJwwEntNo& e) {
      Note(left, i, S_EntOne(e.yn, e.no, o));
    });
  });
  left.escaped = aborted;
  S_EntAllEnd(aborted);
  return !aborted;
}

void TJGdata::S_EntAllp(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                        int32_t a7, int32_t a8) noexcept {
  S_EntAllp(kt53::EntOverrides{a1, a2, a3, a4, a5, a6, a7, a8});
}

bool TJGdata::S_EntAllp(const kt53::EntOverrides& o) noexcept {
  kt53::LeftOut left;
  return S_EntAllp(o, left);
}

bool TJGdata::S_EntAllp(const kt53::EntOverrides& o, kt53::LeftOut& left) noexcept {
  left = kt53::LeftOut{};
  bool aborted = false;
  kt53::detail::Sending(*this, [&] {
    if (Zusun) SendMem(u"bz");
    const int32_t count = IndexCount(*this);
    // The lines that belong to a curve, sent after everything else.
    std::vector<CurveLine> curveLines;
    const bool walked = WalkIndex(*this, count, [&](int32_t i, const TJwwEntNo& e) {
      if (e.yn != kt53::Code(EntityKind::Line)) {
        Note(left, i, S_EntOne(e.yn, e.no, o));
        return;
      }
      const TJwwEntLine* line = LineAt(*this, i);
      if (line == nullptr) return;
      if (line->CrvNo > 0) {
        curveLines.push_back(CurveLine{line->CrvNo, i, e.no});
      } else {
        int32_t cur = 0;
        Note(left, i, S_EntLinep(e.no, i + 1, cur, o));
      }
    });
    if (!walked) {
      aborted = true;
      return;
    }
    // Grouped by curve number in one sort (index order kept within a curve), so the cost
    // does not grow with the size of the curve numbers.
    std::stable_sort(curveLines.begin(), curveLines.end(),
                     [](const CurveLine& p, const CurveLine& q) { return p.crv < q.crv; });
    std::size_t g = 0;
    while (g < curveLines.size()) {
      std::size_t end = g;
      while (end < curveLines.size() && curveLines[end].crv == curveLines[g].crv) ++end;
      if (EscPressed()) {
        aborted = true;
        return;
      }
      int32_t cur = 0;
      for (std::size_t m = g; m < end; ++m) {
        const int32_t k = m + 1 < end ? curveLines[m + 1].pos : count;
        Note(left, curveLines[m].pos, S_EntLinep(curveLines[m].no, k, cur, o));
      }
      g = end;
    }
  });
  left.escaped = aborted;
  S_EntAllEnd(aborted);
  return !aborted;
}
