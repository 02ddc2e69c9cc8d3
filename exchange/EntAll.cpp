// Whole-drawing output: every stored entity goes back to the host in index order, each
// preceded by the attribute commands that make the host draw it with its own attributes
// (or the caller's overrides). The cache of the attribute commands keeps repeated
// attributes out of the answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "exchange/CommandLine.h"
#include "exchange/DispatchTable.h"
#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/RecordChecks.h"
#include "platform/MyFuncSys.h"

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
    if (at.Col == 10) {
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

// A text colour override turns the text into the free style with its own sizes.
void SendTextStyle(TJGdata& d, const TJwwEntText& t, int32_t a6, int32_t a7) {
  if (a6 == -1) {
    d.S_Mjs(t.cn, t.mw, t.mh, t.md, t.att.Col, 0);
  } else {
    d.S_Mjs(0, t.mw, t.mh, t.md, a6, 0);
  }
  d.S_Mbs(a7 != -1 ? a7 : t.cc);
  d.S_Font(t.fo);
}

}  // namespace

void TJGdata::S_EntLine(int32_t n, const EntOverrides& o) {
  const TJwwEntLine* e = kt53::At<EntityKind::Line>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendPen(*this, e->att, o.a3, o.a4, o.a5);
  S_Attr(e->att.Attr);
  S_Line(e->x1, e->y1, e->x2, e->y2);
}

// cur is the curve whose block is open (0: none); k is the index position of the next line
// of the same curve, if any, which decides whether the block stays open.
void TJGdata::S_EntLinep(int32_t n, int32_t k, int32_t& cur, const EntOverrides& o) {
  const TJwwEntLine* e = kt53::At<EntityKind::Line>(*this, n);
  if (e == nullptr) return;
  // A line that cannot be sent still closes the block of its curve when it is the last.
  if (kt53::Finite(*e)) {
    SendLayer(*this, e->att, o.a1, o.a2);
    SendPen(*this, e->att, o.a3, o.a4, o.a5);
    if (e->CrvNo > 0 && e->CrvNo != cur) {
      S_PLineStart();
      cur = e->CrvNo;
    }
    S_Attr(e->att.Attr);
    S_Line(e->x1, e->y1, e->x2, e->y2);
  }
  const TJwwEntLine* next = LineAt(*this, k);
  const bool goesOn = next != nullptr && cur > 0 && next->CrvNo == cur;
  if (!goesOn) {
    if (cur > 0) S_PLineEnd();
    cur = 0;
  }
}

void TJGdata::S_EntCirc(int32_t n, const EntOverrides& o) {
  const TJwwEntCircle* e = kt53::At<EntityKind::Circle>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendPen(*this, e->att, o.a3, o.a4, o.a5);
  S_Attr(e->att.Attr);
  S_Circle(e->cx, e->cy, e->cr);
}

void TJGdata::S_EntArc(int32_t n, const EntOverrides& o) {
  const TJwwEntArc* e = kt53::At<EntityKind::Arc>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendPen(*this, e->att, o.a3, o.a4, o.a5);
  S_Attr(e->att.Attr);
  S_Arc(e->cx, e->cy, e->cr, e->sa, e->ea, e->he, e->ka);
}

void TJGdata::S_EntText(int32_t n, const EntOverrides& o) {
  const TJwwEntText* e = kt53::At<EntityKind::Text>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendTextStyle(*this, *e, o.a6, o.a7);
  S_Attr(e->att.Attr);
  S_Text(e->no, e->x1, e->y1, e->x2, e->y2, e->st);
}

void TJGdata::S_EntPnt(int32_t n, const EntOverrides& o) {
  const TJwwEntPnt* e = kt53::At<EntityKind::Point>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  S_PCol(o.a3 != -1 ? o.a3 : e->att.Col, 0);
  S_Wid(o.a5 != -1 ? o.a5 : e->att.Wid);
  S_Attr(e->att.Attr);
  S_Ten(e->px, e->py);
}

void TJGdata::S_EntMark(int32_t n, const EntOverrides& o) {
  const TJwwEntMark* e = kt53::At<EntityKind::Mark>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  S_PCol(o.a3 != -1 ? o.a3 : e->att.Col, 0);
  S_Wid(o.a5 != -1 ? o.a5 : e->att.Wid);
  S_Attr(e->att.Attr);
  S_Mark(e->px, e->py, e->bai, e->ang, e->cod);
}

// The dimension's layer is its own; pen and text style come from its line and its text.
// Attribute bits that the host wrote before the dimension line were stored with that line,
// so the bits of both go out, or reading and writing a drawing would lose them.
void TJGdata::S_EntDim(int32_t n, const EntOverrides& o) {
  const TJwwEntDim* e = kt53::At<EntityKind::Dim>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  const TJwwEntLine& l = e->lin;
  const TJwwEntText& t = e->txt;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendPen(*this, l.att, o.a3, o.a4, o.a5);
  SendTextStyle(*this, t, o.a6, o.a7);
  S_Attr(e->att.Attr | l.att.Attr);
  S_Dim(l.x1, l.y1, l.x2, l.y2, t.x1, t.y1, t.x2, t.y2, t.st);
}

void TJGdata::S_EntSld2(int32_t n, const EntOverrides& o) {
  const TJwwEntSld2* e = kt53::At<EntityKind::Solid2>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendSolidColour(*this, e->att, e->Color, o.a3, o.a8);
  S_Wid(o.a5 != -1 ? o.a5 : e->att.Wid);
  S_Attr(e->att.Attr);
  S_Solid2(e->x1, e->y1, e->x2, e->y2);
}

void TJGdata::S_EntSld3(int32_t n, const EntOverrides& o) {
  const TJwwEntSld3* e = kt53::At<EntityKind::Solid3>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendSolidColour(*this, e->att, e->Color, o.a3, o.a8);
  S_Attr(e->att.Attr);
  S_Solid3(e->x1, e->y1, e->x2, e->y2, e->x3, e->y3);
}

void TJGdata::S_EntSld4(int32_t n, const EntOverrides& o) {
  const TJwwEntSld4* e = kt53::At<EntityKind::Solid4>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendSolidColour(*this, e->att, e->Color, o.a3, o.a8);
  S_Attr(e->att.Attr);
  S_Solid4(e->x1, e->y1, e->x2, e->y2, e->x3, e->y3, e->x4, e->y4);
}

void TJGdata::S_EntSldC(int32_t n, const EntOverrides& o) {
  const TJwwEntSldC* e = kt53::At<EntityKind::SolidC>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendSolidColour(*this, e->att, e->Color, o.a3, o.a8);
  S_Attr(e->att.Attr);
  S_SolidC(e->cx, e->cy, e->cr, e->he, e->ka, e->sa, e->da, e->fl);
}

void TJGdata::S_EntSldE(int32_t n, const EntOverrides& o) {
  const TJwwEntSldC* e = kt53::At<EntityKind::SolidE>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendSolidColour(*this, e->att, e->Color, o.a3, o.a8);
  S_Wid(o.a5 != -1 ? o.a5 : e->att.Wid);
  S_Attr(e->att.Attr);
  S_SolidD(e->cx, e->cy, e->cr, e->he, e->ka, e->sa, e->da, e->fl);
}

void TJGdata::S_EntSldO(int32_t n, const EntOverrides& o) {
  const TJwwEntSldD* e = kt53::At<EntityKind::SolidO>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendSolidColour(*this, e->att, e->Color, o.a3, o.a8);
  S_Attr(e->att.Attr);
  S_SolidO(e->cx, e->cy, e->cr, e->he, e->ka, e->sa, e->da, e->ri);
}

void TJGdata::S_EntSldG(int32_t n, const EntOverrides& o) {
  const TJwwEntSldD* e = kt53::At<EntityKind::SolidG>(*this, n);
  if (e == nullptr || !kt53::Finite(*e)) return;
  SendLayer(*this, e->att, o.a1, o.a2);
  SendSolidColour(*this, e->att, e->Color, o.a3, o.a8);
  S_Attr(e->att.Attr);
  S_SolidG(e->cx, e->cy, e->cr, e->he, e->ka, e->sa, e->da, e->ri);
}

// The emitter of each kind, by code. Block placements are never sent: the host has no
// command that places a block.
void TJGdata::S_EntOne(int32_t yn, int32_t no, const EntOverrides& o) {
  using Emitter = void (TJGdata::*)(int32_t, const EntOverrides&);
  static constexpr auto kEmitters = [] {
    kt53_detail::DispatchTable<Emitter, kt53::kEntityKindCount + 1> t;
    const auto set = [&t](EntityKind k, Emitter e) {
      t.Set(static_cast<size_t>(kt53::Code(k)), e);
    };
    set(EntityKind::Line, &TJGdata::S_EntLine);
    set(EntityKind::Circle, &TJGdata::S_EntCirc);
    set(EntityKind::Arc, &TJGdata::S_EntArc);
    set(EntityKind::Text, &TJGdata::S_EntText);
    set(EntityKind::Point, &TJGdata::S_EntPnt);
    set(EntityKind::Mark, &TJGdata::S_EntMark);
    set(EntityKind::Dim, &TJGdata::S_EntDim);
    set(EntityKind::Solid2, &TJGdata::S_EntSld2);
    set(EntityKind::Solid3, &TJGdata::S_EntSld3);
    set(EntityKind::Solid4, &TJGdata::S_EntSld4);
    set(EntityKind::SolidC, &TJGdata::S_EntSldC);
    set(EntityKind::SolidE, &TJGdata::S_EntSldE);
    set(EntityKind::SolidO, &TJGdata::S_EntSldO);
    set(EntityKind::SolidG, &TJGdata::S_EntSldG);
    return t;
  }();
  static_assert(
      [] {
        bool all = true;
        kt53::ForEachKind([&](auto k) {
          const bool sent = kEmitters.filled[static_cast<size_t>(kt53::Code(k.value))];
          all = all && (sent != (k.value == EntityKind::Block));
        });
        return all;
      }(),
      "every kind but the block has an emitter");
  if (!kt53::IsEntityCode(yn) || !kEmitters.filled[static_cast<size_t>(yn)]) return;
  (this->*kEmitters.fn[static_cast<size_t>(yn)])(no, o);
}

namespace {

// Escape is polled only at every hundredth index position, to keep the walk cheap.
bool EscapeAt(int32_t i) { return i % 100 == 0 && EscPressed(); }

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

// A lack of memory may cut the walk short (the commands themselves drop only their own
// lines) and marks the buffer incomplete; the closing group and layer go out all the same.
void TJGdata::S_EntAll(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                       int32_t a7, int32_t a8) noexcept {
  S_EntAll(kt53::EntOverrides{a1, a2, a3, a4, a5, a6, a7, a8});
}

bool TJGdata::S_EntAll(const kt53::EntOverrides& named) noexcept {
  const EntOverrides o{named.group, named.layer,     named.color, named.lineType,
                       named.width, named.textColor, named.mbs,   named.solidColor};
  bool aborted = false;
  cmdline::Sending(*this, [&] {
    if (Zusun) SendMem(u"bz");
    const int32_t count = IndexCount(*this);
    ReserveLines(*this, count);
    for (int32_t i = 0; i < count; ++i) {
      if (EscapeAt(i)) {
        aborted = true;
        return;
      }
      const TJwwEntNo& e = EntNo[static_cast<std::size_t>(i)];
      S_EntOne(e.yn, e.no, o);
    }
  });
  S_EntAllEnd(aborted);
  return !aborted;
}

void TJGdata::S_EntAllp(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                        int32_t a7, int32_t a8) noexcept {
  S_EntAllp(kt53::EntOverrides{a1, a2, a3, a4, a5, a6, a7, a8});
}

bool TJGdata::S_EntAllp(const kt53::EntOverrides& named) noexcept {
  const EntOverrides o{named.group, named.layer,     named.color, named.lineType,
                       named.width, named.textColor, named.mbs,   named.solidColor};
  bool aborted = false;
  cmdline::Sending(*this, [&] {
    if (Zusun) SendMem(u"bz");
    const int32_t count = IndexCount(*this);
    // The lines that belong to a curve, sent after everything else.
    std::vector<CurveLine> curveLines;
    for (int32_t i = 0; i < count; ++i) {
      if (EscapeAt(i)) {
        aborted = true;
        return;
      }
      const TJwwEntNo& e = EntNo[static_cast<std::size_t>(i)];
      if (e.yn != kt53::Code(EntityKind::Line)) {
        S_EntOne(e.yn, e.no, o);
        continue;
      }
      const TJwwEntLine* line = LineAt(*this, i);
      if (line == nullptr) continue;
      if (line->CrvNo > 0) {
        curveLines.push_back(CurveLine{line->CrvNo, i, e.no});
      } else {
        int32_t cur = 0;
        S_EntLinep(e.no, i + 1, cur, o);
      }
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
        S_EntLinep(curveLines[m].no, k, cur, o);
      }
      g = end;
    }
  });
  S_EntAllEnd(aborted);
  return !aborted;
}
