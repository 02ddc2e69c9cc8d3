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
#include <tuple>
#include <type_traits>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/PenRules.h"
#include "exchange/RecordFields.h"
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

inline std::string Mismatch(size_t k, const char* what) {
  return "entity " + std::to_string(k) + ": " + what;
}

using kt53::EntityKind;

// The command of each kind, by code; the block placement (8) has none.
inline constexpr Cmd kCmdOfKind[] = {Cmd::kLine,   Cmd::kLine,   Cmd::kCircle, Cmd::kArc,
                                     Cmd::kText,   Cmd::kTen,    Cmd::kMark,   Cmd::kDim,
                                     Cmd::kLine,   Cmd::kSolid2, Cmd::kSolid3, Cmd::kSolid4,
                                     Cmd::kSolidC, Cmd::kSolidD, Cmd::kSolidO, Cmd::kSolidG};

// The call that sends record r of kind K, made from the values of its line (its
// description): the reals in order, its one integer and its string. reals is how many
// reals the line has.
template <EntityKind K>
Call CallOfRecord(const kt53::Record<K>& r, size_t& reals) {
  Call c;
  c.cmd = kCmdOfKind[static_cast<size_t>(kt53::Code(K))];
  reals = 0;
  const auto take = [&](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, double>) {
      c.a[reals++] = x;
    } else if constexpr (std::is_same_v<T, int32_t>) {
      c.i = x;
    } else {
      c.m = x;
    }
  };
  std::apply([&](const auto&... v) { (take(v), ...); }, kt53::LineValues(r));
  return c;
}

// The call by which the whole-drawing output sends stored entity (yn, no); false for a
// block, which is not sent, and for a record holding a value that is not finite, which the
// walk passes over whole.
inline bool CallOf(const TJGdata& d, int32_t yn, size_t no, Call& c) {
  c = Call{};
  bool sent = false;
  kt53::VisitKind(yn, [&](auto kind) {
    constexpr EntityKind K = kind.value;
    if constexpr (K != EntityKind::Block) {
      const auto& r = kt53::List<K>(d)[no];
      size_t reals = 0;
      c = CallOfRecord<K>(r, reals);
      sent = kt53::Finite(r);
    }
  });
  return sent;
}

// Read-back entity k as a call; false for a block or an entry of no record.
inline bool ReadBack(const TJGdata& b, size_t k, Call& got, size_t& reals) {
  const TJwwEntNo& e = b.EntNo[k];
  bool found = false;
  kt53::VisitKind(e.yn, [&](auto kind) {
    constexpr EntityKind K = kind.value;
    if constexpr (K != EntityKind::Block) {
      if (const kt53::Record<K>* r = kt53::At<K>(b, e.no)) {
        got = CallOfRecord<K>(*r, reals);
        found = true;
      }
    }
  });
  return found;
}

inline bool IsSolidCall(Cmd c) {
  return c == Cmd::kSolid2 || c == Cmd::kSolid3 || c == Cmd::kSolid4;
}

// Compares read-back entity k with the call that emitted it.
inline std::string Compare(const TJGdata& b, size_t k, const Call& c, bool strings) {
  const double* a = c.a;
  Call got;
  size_t reals = 0;
  const bool read = ReadBack(b, k, got, reals);
  if (IsSolidCall(c.cmd)) {
    // The reader stores a solid whose corners coincide within 1e-12 as one of fewer
    // corners; every corner it keeps must be one that was sent.
    const size_t given = c.cmd == Cmd::kSolid2 ? 2 : c.cmd == Cmd::kSolid3 ? 3 : 4;
    if (!read || !IsSolidCall(got.cmd) || reals > 2 * given) {
      return Mismatch(k, "solid of another kind");
    }
    for (size_t p = 0; p + 1 < reals; p += 2) {
      bool found = false;
      for (size_t j = 0; j < given && !found; ++j) {
        found = got.a[p] == Q(a[2 * j]) && got.a[p + 1] == Q(a[2 * j + 1]);
      }
      if (!found) return Mismatch(k, "solid corner that was not sent");
    }
    if (given == 2) {
      for (size_t j = 0; j < 4; ++j) {
        if (got.a[j] != Q(a[j])) return Mismatch(k, "two-point solid");
      }
    }
    return {};
  }
  if (!read || got.cmd != c.cmd) return Mismatch(k, "entity of another kind");
  // What the command itself makes of its arguments.
  Call want = c;
  if (c.cmd == Cmd::kMark) {
    want.a[2] = kt53::detail::MarkScaleArg(a[2]);
    want.i = kt53::detail::MarkCodeArg(c.i);
  } else if (c.cmd == Cmd::kText) {
    want.i = kt53::detail::TextKindArg(c.i);
  }
  for (size_t j = 0; j < reals; ++j) {
    if (got.a[j] != Q(want.a[j])) return Mismatch(k, "value");
  }
  if (got.i != want.i) return Mismatch(k, "integer value");
  // A dimension's blank text is replaced by the measured length.
  const bool text = c.cmd == Cmd::kText || (c.cmd == Cmd::kDim && !StripBlanks(c.m).empty());
  if (strings && text && got.m != Sent(c.m)) return Mismatch(k, "string");
  return {};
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
