// Write, then read: a random run of attribute commands, entity commands, setters, builders
// and whole-drawing walks, saved and read back by a fresh object. The saved file must hold
// exactly the buffered lines (no string may add a line), and every entity that a command
// emitted must come back once, in order, with each number equal to what its written text
// reads as, TextToReal(RealToText(x)), and each string as it was sent.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/PenRules.h"
#include "fuzz/Checks.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/MemoryServices.h"
#include "util/MyFunc.h"

namespace fuzzing {

namespace write_read_detail {

// One entity command with its arguments, as called directly or by a whole-drawing walk.
enum class Cmd {
  kLine,
  kTen,
  kMark,
  kCircle,
  kArc,
  kText,
  kDim,
  kSolid2,
  kSolid3,
  kSolid4,
  kSolidC,
  kSolidD,
  kSolidO,
  kSolidG
};

struct Call {
  Cmd cmd = Cmd::kLine;
  double a[9] = {};
  int32_t i = 0;  // text kind, mark code or solid code
  std::u16string m;
};

inline void Perform(TJGdata& d, const Call& c) {
  const double* a = c.a;
  switch (c.cmd) {
    case Cmd::kLine:
      d.S_Line(a[0], a[1], a[2], a[3]);
      break;
    case Cmd::kTen:
      d.S_Ten(a[0], a[1]);
      break;
    case Cmd::kMark:
      d.S_Mark(a[0], a[1], a[2], a[3], c.i);
      break;
    case Cmd::kCircle:
      d.S_Circle(a[0], a[1], a[2]);
      break;
    case Cmd::kArc:
      d.S_Arc(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
      break;
    case Cmd::kText:
      d.S_Text(c.i, a[0], a[1], a[2], a[3], c.m);
      break;
    case Cmd::kDim:
      d.S_Dim(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], c.m);
      break;
    case Cmd::kSolid2:
      d.S_Solid2(a[0], a[1], a[2], a[3]);
      break;
    case Cmd::kSolid3:
      d.S_Solid3(a[0], a[1], a[2], a[3], a[4], a[5]);
      break;
    case Cmd::kSolid4:
      d.S_Solid4(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
      break;
    case Cmd::kSolidC:
      d.S_SolidC(a[0], a[1], a[2], a[3], a[4], a[5], a[6], c.i);
      break;
    case Cmd::kSolidD:
      d.S_SolidD(a[0], a[1], a[2], a[3], a[4], a[5], a[6], c.i);
      break;
    case Cmd::kSolidO:
      d.S_SolidO(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
      break;
    case Cmd::kSolidG:
      d.S_SolidG(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
      break;
  }
}

// The value a number has once written and read again.
inline double Q(double x) { return TextToReal(RealToText(x)); }

// A string as the reader gets it back: line breaks and NUL became blanks, and lone
// surrogates could not be written in UTF-8.
inline std::u16string Sent(const std::u16string& m) {
  std::u16string s = m;
  for (char16_t& c : s) {
    if (c == u'\r' || c == u'\n' || c == u'\0') c = u' ';
  }
  return AsWritten(s);
}

struct Pt {
  double x, y;
};

inline std::string Mismatch(size_t k, const char* what) {
  return "entity " + std::to_string(k) + ": " + what;
}

using kt53::EntityKind;

// The record that index entry e names when it is of kind K, else nullptr.
template <EntityKind K>
const kt53::Record<K>* As(const TJGdata& b, const TJwwEntNo& e) {
  return e.yn == kt53::Code(K) ? kt53::At<K>(b, e.no) : nullptr;
}

// Compares read-back entity k with the call that emitted it.
inline std::string Compare(const TJGdata& b, size_t k, const Call& c, bool strings) {
  const TJwwEntNo& e = b.EntNo[k];
  const double* a = c.a;
  auto same = [](std::initializer_list<double> got, std::initializer_list<double> sent) {
    auto g = got.begin();
    for (double s : sent) {
      if (*g++ != Q(s)) return false;
    }
    return true;
  };
  switch (c.cmd) {
    case Cmd::kLine: {
      const TJwwEntLine* pl = As<EntityKind::Line>(b, e);
      if (pl == nullptr) return Mismatch(k, "line of another kind");
      const TJwwEntLine& l = *pl;
      return same({l.x1, l.y1, l.x2, l.y2}, {a[0], a[1], a[2], a[3]}) ? "" : Mismatch(k, "line");
    }
    case Cmd::kTen: {
      const TJwwEntPnt* pp = As<EntityKind::Point>(b, e);
      if (pp == nullptr) return Mismatch(k, "point of another kind");
      const TJwwEntPnt& p = *pp;
      return same({p.px, p.py}, {a[0], a[1]}) ? "" : Mismatch(k, "point");
    }
    case Cmd::kMark: {
      const TJwwEntMark* pm = As<EntityKind::Mark>(b, e);
      if (pm == nullptr) return Mismatch(k, "mark of another kind");
      const TJwwEntMark& p = *pm;
      const double bai = kt53_detail::MarkScaleArg(a[2]);
      const int32_t cod = kt53_detail::MarkCodeArg(c.i);
      return same({p.px, p.py, p.bai, p.ang}, {a[0], a[1], bai, a[3]}) && p.cod == cod
                 ? ""
                 : Mismatch(k, "mark");
    }
    case Cmd::kCircle: {
      const TJwwEntCircle* pc = As<EntityKind::Circle>(b, e);
      if (pc == nullptr) return Mismatch(k, "circle of another kind");
      const TJwwEntCircle& p = *pc;
      return same({p.cx, p.cy, p.cr}, {a[0], a[1], a[2]}) ? "" : Mismatch(k, "circle");
    }
    case Cmd::kArc: {
      const TJwwEntArc* pa = As<EntityKind::Arc>(b, e);
      if (pa == nullptr) return Mismatch(k, "arc of another kind");
      const TJwwEntArc& p = *pa;
      return same({p.cx, p.cy, p.cr, p.sa, p.ea, p.he, p.ka},
                  {a[0], a[1], a[2], a[3], a[4], a[5], a[6]})
                 ? ""
                 : Mismatch(k, "arc");
    }
    case Cmd::kText: {
      const TJwwEntText* pt = As<EntityKind::Text>(b, e);
      if (pt == nullptr) return Mismatch(k, "text of another kind");
      const TJwwEntText& t = *pt;
      if (!same({t.x1, t.y1, t.x2, t.y2}, {a[0], a[1], a[2], a[3]})) return Mismatch(k, "text");
      if (t.no != kt53_detail::TextKindArg(c.i)) return Mismatch(k, "text kind");
      if (strings && t.st != Sent(c.m)) return Mismatch(k, "text string");
      return {};
    }
    case Cmd::kDim: {
      const TJwwEntDim* pd = As<EntityKind::Dim>(b, e);
      if (pd == nullptr) return Mismatch(k, "dimension of another kind");
      const TJwwEntDim& dm = *pd;
      if (!same({dm.lin.x1, dm.lin.y1, dm.lin.x2, dm.lin.y2, dm.txt.x1, dm.txt.y1, dm.txt.x2,
                 dm.txt.y2},
                {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]})) {
        return Mismatch(k, "dimension");
      }
      // A blank text is replaced by the measured length.
      if (strings && !StripBlanks(c.m).empty() && dm.txt.st != Sent(c.m)) {
        return Mismatch(k, "dimension text");
      }
      return {};
    }
    case Cmd::kSolid2:
    case Cmd::kSolid3:
    case Cmd::kSolid4: {
      // The reader stores a solid whose corners coincide within 1e-12 as one of fewer
      // corners; every corner it keeps must be one that was sent.
      const int given = c.cmd == Cmd::kSolid2 ? 2 : c.cmd == Cmd::kSolid3 ? 3 : 4;
      std::vector<Pt> got;
      const TJwwEntSld3* s3 = given >= 3 ? As<EntityKind::Solid3>(b, e) : nullptr;
      const TJwwEntSld4* s4 = given == 4 ? As<EntityKind::Solid4>(b, e) : nullptr;
      if (const TJwwEntSld2* s2 = As<EntityKind::Solid2>(b, e)) {
        const TJwwEntSld2& s = *s2;
        got = {{s.x1, s.y1}, {s.x2, s.y2}};
      } else if (s3 != nullptr) {
        const TJwwEntSld3& s = *s3;
        got = {{s.x1, s.y1}, {s.x2, s.y2}, {s.x3, s.y3}};
      } else if (s4 != nullptr) {
        const TJwwEntSld4& s = *s4;
        got = {{s.x1, s.y1}, {s.x2, s.y2}, {s.x3, s.y3}, {s.x4, s.y4}};
      } else {
        return Mismatch(k, "solid of another kind");
      }
      for (const Pt& p : got) {
        bool found = false;
        for (int j = 0; j < given && !found; ++j) {
          found = p.x == Q(a[2 * j]) && p.y == Q(a[2 * j + 1]);
        }
        if (!found) return Mismatch(k, "solid corner that was not sent");
      }
      if (given == 2 && !same({got[0].x, got[0].y, got[1].x, got[1].y}, {a[0], a[1], a[2], a[3]})) {
        return Mismatch(k, "two-point solid");
      }
      return {};
    }
    case Cmd::kSolidC:
    case Cmd::kSolidD: {
      const bool c_kind = c.cmd == Cmd::kSolidC;
      const TJwwEntSldC* ps = c_kind ? As<EntityKind::SolidC>(b, e) : As<EntityKind::SolidE>(b, e);
      if (ps == nullptr) return Mismatch(k, "circular solid of another kind");
      const TJwwEntSldC& s = *ps;
      return same({s.cx, s.cy, s.cr, s.he, s.ka, s.sa, s.da},
                  {a[0], a[1], a[2], a[3], a[4], a[5], a[6]}) &&
                     s.fl == c.i
                 ? ""
                 : Mismatch(k, "circular solid");
    }
    case Cmd::kSolidO:
    case Cmd::kSolidG: {
      const bool o_kind = c.cmd == Cmd::kSolidO;
      const TJwwEntSldD* ps = o_kind ? As<EntityKind::SolidO>(b, e) : As<EntityKind::SolidG>(b, e);
      if (ps == nullptr) return Mismatch(k, "ring solid of another kind");
      const TJwwEntSldD& s = *ps;
      return same({s.cx, s.cy, s.cr, s.he, s.ka, s.sa, s.da, s.ri},
                  {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]})
                 ? ""
                 : Mismatch(k, "ring solid");
    }
  }
  return {};
}

// The call by which the whole-drawing output sends stored entity (yn, no); false for a
// block, which is not sent, and for a record holding a value that is not finite, which the
// walk passes over whole.
inline bool CallOf(const TJGdata& d, int32_t yn, size_t no, Call& c) {
  c = Call{};
  bool sent = false;
  kt53::VisitKind(yn, [&](auto kind) {
    constexpr EntityKind K = kind.value;
    const auto& r = kt53::List<K>(d)[no];
    sent = kt53::Finite(r);
    if constexpr (K == EntityKind::Line) {
      c = {Cmd::kLine, {r.x1, r.y1, r.x2, r.y2}, 0, {}};
    } else if constexpr (K == EntityKind::Circle) {
      c = {Cmd::kCircle, {r.cx, r.cy, r.cr}, 0, {}};
    } else if constexpr (K == EntityKind::Arc) {
      c = {Cmd::kArc, {r.cx, r.cy, r.cr, r.sa, r.ea, r.he, r.ka}, 0, {}};
    } else if constexpr (K == EntityKind::Text) {
      c = {Cmd::kText, {r.x1, r.y1, r.x2, r.y2}, r.no, r.st};
    } else if constexpr (K == EntityKind::Point) {
      c = {Cmd::kTen, {r.px, r.py}, 0, {}};
    } else if constexpr (K == EntityKind::Mark) {
      c = {Cmd::kMark, {r.px, r.py, r.bai, r.ang}, r.cod, {}};
    } else if constexpr (K == EntityKind::Dim) {
      c = {Cmd::kDim,
           {r.lin.x1, r.lin.y1, r.lin.x2, r.lin.y2, r.txt.x1, r.txt.y1, r.txt.x2, r.txt.y2},
           0,
           r.txt.st};
    } else if constexpr (K == EntityKind::Solid2) {
      c = {Cmd::kSolid2, {r.x1, r.y1, r.x2, r.y2}, 0, {}};
    } else if constexpr (K == EntityKind::Solid3) {
      c = {Cmd::kSolid3, {r.x1, r.y1, r.x2, r.y2, r.x3, r.y3}, 0, {}};
    } else if constexpr (K == EntityKind::Solid4) {
      c = {Cmd::kSolid4, {r.x1, r.y1, r.x2, r.y2, r.x3, r.y3, r.x4, r.y4}, 0, {}};
    } else if constexpr (K == EntityKind::SolidC || K == EntityKind::SolidE) {
      c = {K == EntityKind::SolidC ? Cmd::kSolidC : Cmd::kSolidD,
           {r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da},
           r.fl,
           {}};
    } else if constexpr (K == EntityKind::SolidO || K == EntityKind::SolidG) {
      c = {K == EntityKind::SolidO ? Cmd::kSolidO : Cmd::kSolidG,
           {r.cx, r.cy, r.cr, r.he, r.ka, r.sa, r.da, r.ri},
           0,
           {}};
    } else {
      static_assert(K == EntityKind::Block, "a kind without its call");
      sent = false;
    }
  });
  return sent;
}

// Coordinates that often repeat an earlier one, so that the coincidence rules of lines,
// solids and dimensions are reached.
class Values {
 public:
  explicit Values(FuzzInput& in) : in_(in) {}
  double Coord() {
    if (!pool_.empty() && in_.Byte() < 80)
      return pool_[static_cast<size_t>(in_.Range(0, 7)) % pool_.size()];
    const double v = in_.Real();
    if (pool_.size() < 8) {
      pool_.push_back(v);
    } else {
      pool_[next_++ % 8] = v;
    }
    return v;
  }

 private:
  FuzzInput& in_;
  std::vector<double> pool_;
  size_t next_ = 0;
};

inline Call RandomCall(FuzzInput& in, Values& v) {
  Call c;
  c.cmd = static_cast<Cmd>(in.Range(0, 13));
  for (double& x : c.a) x = v.Coord();
  switch (c.cmd) {
    case Cmd::kMark:
      c.i = static_cast<int32_t>(in.Range(-9, 13));
      break;
    case Cmd::kText:
      c.i = static_cast<int32_t>(in.Range(-1, 10));
      break;
    case Cmd::kSolidC:
    case Cmd::kSolidD: {
      static constexpr int32_t kCodes[] = {100, 5, 0, -1, 1};
      c.i = kCodes[in.Range(0, 4)];
      break;
    }
    default:
      break;
  }
  if (c.cmd == Cmd::kText || c.cmd == Cmd::kDim) c.m = in.Text(12);
  return c;
}

inline TJwwEntAttr RandomAttr(FuzzInput& in) {
  TJwwEntAttr at;
  at.IPNo = static_cast<int32_t>(in.Range(-1, 99));
  at.LGrp = static_cast<int32_t>(in.Range(-1, 17));
  at.Lay = static_cast<int32_t>(in.Range(-1, 17));
  at.Col = static_cast<int32_t>(in.Range(-1, 12));
  at.Ltp = static_cast<int32_t>(in.Range(-1, 12));
  at.Wid = static_cast<int32_t>(in.Range(-1, 40));
  at.Attr = static_cast<int32_t>(in.Range(0, 31));
  return at;
}

// Adds an entity with a builder, through either overload.
inline void Build(TJGdata& d, FuzzInput& in, Values& v) {
  const Call c = RandomCall(in, v);
  const double* a = c.a;
  const bool explicit_attr = in.Bool();
  const TJwwEntAttr at = explicit_attr ? RandomAttr(in) : TJwwEntAttr{};
#define KT53_BUILD(name, ...) \
  if (explicit_attr) {        \
    d.name(at, __VA_ARGS__);  \
  } else {                    \
    d.name(__VA_ARGS__);      \
  }                           \
  break
  switch (c.cmd) {
    case Cmd::kLine:
      KT53_BUILD(A_Line, a[0], a[1], a[2], a[3]);
    case Cmd::kTen:
      KT53_BUILD(A_Ten, a[0], a[1]);
    case Cmd::kMark:
      KT53_BUILD(A_Mark, a[0], a[1], a[2], a[3], c.i);
    case Cmd::kCircle:
      KT53_BUILD(A_Circle, a[0], a[1], a[2]);
    case Cmd::kArc:
      KT53_BUILD(A_Arc, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case Cmd::kText:
      KT53_BUILD(A_Text, c.i, a[0], a[1], a[2], a[3], c.m);
    case Cmd::kDim:
      KT53_BUILD(A_Dim, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], c.m);
    case Cmd::kSolid2:
      KT53_BUILD(A_Solid2, a[0], a[1], a[2], a[3]);
    case Cmd::kSolid3:
      KT53_BUILD(A_Solid3, a[0], a[1], a[2], a[3], a[4], a[5]);
    case Cmd::kSolid4:
      KT53_BUILD(A_Solid4, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case Cmd::kSolidC:
      KT53_BUILD(A_SolidC, a[0], a[1], a[2], a[3], a[4], a[5], a[6], c.i);
    case Cmd::kSolidD:
      KT53_BUILD(A_SolidD, a[0], a[1], a[2], a[3], a[4], a[5], a[6], c.i);
    case Cmd::kSolidO:
      KT53_BUILD(A_SolidO, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case Cmd::kSolidG:
      KT53_BUILD(A_SolidG, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  }
#undef KT53_BUILD
}

// Attribute commands and setters: they emit or store attribute lines and values; none of
// them may add an entity or a line break.
inline void Attribute(TJGdata& d, FuzzInput& in, Values& v) {
  auto small = [&](int64_t lo, int64_t hi) { return static_cast<int32_t>(in.Range(lo, hi)); };
  switch (in.Range(0, 20)) {
    case 0:
      d.S_LGrp(small(-2, 20));
      break;
    case 1:
      d.S_Lay(small(-2, 20));
      break;
    case 2:
      d.S_Col(small(-2, 12), small(0, 1));
      break;
    case 3:
      d.S_Ltp(small(-2, 12), small(0, 1));
      break;
    case 4:
      d.S_Wid(small(-2, 30002));
      break;
    case 5:
      d.S_Mjs(small(-1, 11), v.Coord(), v.Coord(), v.Coord(), small(-1, 12), small(0, 1));
      break;
    case 6:
      d.S_Mbs(small(-1, 9));
      break;
    case 7:
      d.S_Font(in.Text(10));
      break;
    case 8:
      d.S_PCol(small(-2, 12), small(0, 1));
      break;
    case 9:
      d.S_SCol(in.Int());
      break;
    case 10:
      d.S_SColRGB(small(-1, 300), small(-1, 300), small(-1, 300));
      break;
    case 11:
      d.S_Attr(small(0, 40));
      break;
    case 12:
      d.S_Attr(in.Bool(), in.Bool(), in.Bool(), in.Bool(), in.Bool());
      break;
    case 13:
      d.AreaX1 = v.Coord();
      d.AreaY1 = v.Coord();
      d.AreaX2 = v.Coord();
      d.AreaY2 = v.Coord();
      d.S_Area();
      break;
    // A comment that starts with a quote stays one field, so it is never read as a line.
    case 14:
      d.S_Comment(u"\"" + in.Text(16));
      break;
    case 15:
      d.A_LGrp(small(-2, 20));
      d.A_Lay(small(-2, 20));
      break;
    case 16:
      d.A_Col(small(-2, 12), small(0, 1));
      d.A_PCol(small(-2, 12), small(0, 1));
      break;
    case 17:
      d.A_Mjs(small(-1, 11), v.Coord(), v.Coord(), v.Coord(), small(-1, 12), small(0, 1));
      break;
    case 18:
      d.A_Font(in.Text(10));
      d.A_Mbs(small(-1, 9));
      break;
    case 19:
      d.A_SCol(in.Int());
      d.A_Attr(small(0, 40));
      break;
    default:
      d.S_PLineStart();
      break;
  }
}

}  // namespace write_read_detail

inline std::string FuzzWriteRead(const uint8_t* data, size_t size) {
  using namespace write_read_detail;
  FuzzInput in(data, size);
  Values values(in);
  MemoryServices fs;

  TJGdata d;
  d.MojiCode = in.Bool();
  d.WidF = in.Bool();
  d.S_Init();
  std::vector<Call> sent;  // every entity the buffer holds, in buffer order
  TJGdata scratch;
  int walks = 0;

  for (int step = 0; step < 96 && !in.Empty(); ++step) {
    const uint8_t op = in.Byte() % 16;
    if (op < 5) {
      Attribute(d, in, values);
    } else if (op < 10) {
      const Call c = RandomCall(in, values);
      const int32_t before = d.t_MemN;
      Perform(d, c);
      if (d.t_MemN != before) sent.push_back(c);
    } else if (op < 13) {
      Build(d, in, values);
    } else if (op == 13) {
      if (in.Bool()) {
        d.S_PLineSet(values.Coord(), values.Coord(), values.Coord(), values.Coord());
      } else {
        // Each segment goes out as its own line command would send it.
        for (int32_t k = 0; k < d.t_PLineN; ++k) {
          const TJwwPLine& p = d.t_PLine[static_cast<size_t>(k)];
          const Call c{Cmd::kLine, {p.x1, p.y1, p.x2, p.y2}, 0, {}};
          scratch.StopJwwGaibu();
          Perform(scratch, c);
          if (scratch.t_MemN != 0) sent.push_back(c);
        }
        d.S_PLine();
        if (in.Bool()) d.S_PLineReset();
      }
    } else if (op == 14 && walks < 3) {
      // The walk sends each stored entity by its entity command; the same command on a
      // scratch object tells which of them go out.
      ++walks;
      for (int32_t k = 0; k < d.EntN; ++k) {
        const TJwwEntNo& e = d.EntNo[static_cast<size_t>(k)];
        Call c;
        if (!CallOf(d, e.yn, static_cast<size_t>(e.no), c)) continue;
        scratch.StopJwwGaibu();
        Perform(scratch, c);
        if (scratch.t_MemN != 0) sent.push_back(c);
      }
      d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
    } else if (op == 15) {
      d.StopJwwGaibu();
      sent.clear();
    }
  }

  std::string e = CheckBuffer(d);
  if (!e.empty()) return e;
  if (!(e = CheckObject(d, false)).empty()) return "building: " + e;
  const std::u16string name = u"/kt53/JWC_TEMP.TXT";
  d.SaveTempFile(name);
  if (!(e = CheckSaved(d, fs.files[name])).empty()) return e;

  TJGdata back;
  back.OpenTempFile(name);
  if (!(e = CheckObject(back)).empty()) return "reading back: " + e;
  if (static_cast<size_t>(back.EntN) != sent.size()) {
    return Fail("entities read back vs emitted", back.EntN, static_cast<int64_t>(sent.size()));
  }
  for (size_t k = 0; k < sent.size(); ++k) {
    if (!(e = Compare(back, k, sent[k], d.MojiCode)).empty()) return e;
  }
  return {};
}

}  // namespace fuzzing
