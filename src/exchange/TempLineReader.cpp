// The line reader (ReadTempLine): one line of the host's exchange file into drawing state,
// pen state and entity lists. Every value comes straight from a view of its field; nothing a
// file holds can index outside an array.
#include "exchange/TempLineReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "exchange/EntityKinds.h"
#include "exchange/Fields.h"
#include "exchange/Grammar.h"
#include "exchange/JwwGaibu.h"
#include "exchange/LineWalk.h"
#include "exchange/PenRules.h"
#include "exchange/RecordFields.h"
#include "util/MyFunc.h"
#include "util/NumberText.h"

namespace {

using View = std::u16string_view;
using kt53::EntityKind;

constexpr double kSameCorner = 1e-12;  // corners this close in x and y are one point

// s from position i on; empty when i lies at or beyond the end.
View From(View s, size_t i) { return i < s.size() ? s.substr(i) : View(); }

// At most len code units of s from position i.
View Mid(View s, size_t i, size_t len) { return i < s.size() ? s.substr(i, len) : View(); }

// The hexadecimal digit at position i of s; 0 when there is none.
int32_t HexDigitAt(View s, size_t i) {
  const int d = i < s.size() ? kt53::detail::HexDigitValue(s[i]) : -1;
  return d < 0 ? 0 : d;
}

bool IsGroupOrLayer(int32_t v) { return v >= 0 && v <= 15; }

// Text kind 0..9 of a text keyword; -1 for any other field.
int32_t TextKind(View f0) {
  for (size_t k = 0; k < std::size(kt53::detail::kTextKeywords); ++k) {
    if (f0 == kt53::detail::kTextKeywords[k]) return static_cast<int32_t>(k);
  }
  return -1;
}

using kt53::detail::XY;

bool Same(XY a, XY b) {
  return std::fabs(a.x - b.x) <= kSameCorner && std::fabs(a.y - b.y) <= kSameCorner;
}

// True for the first line of its kind, whose value also becomes the drawing's current one.
bool First(bool& flag) { return std::exchange(flag, false); }

// One value of a line, read as its field's type: Real, Int or Text of src at pos.
template <class T, class Src>
void ReadValue(T& v, const Src& src, int32_t pos) {
  if constexpr (std::is_same_v<T, double>) {
    v = src.Real(pos);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    v = src.Int(pos);
  } else {
    v.assign(src.Text(pos));
  }
}

// Assigns every field that R's line holds (exchange/RecordFields.h) from src, which gives
// each field of the line by position.
template <class R, class Src>
void ReadValues(R& r, const Src& src) {
  kt53::ForEachFieldDesc<R>([&](const auto& desc) {
    using D = std::decay_t<decltype(desc)>;
    if constexpr (D::role == kt53::FieldRole::Value) ReadValue(r.*D::member, src, D::pos);
  });
}

// The corners of a solid as the values of its line (x1 at 1, y1 at 2, ...), once coinciding
// corners have been left out.
template <size_t N>
struct Corners {
  std::array<XY, N> p;
  double Real(int32_t k) const {
    const XY& c = p[static_cast<size_t>(k - 1) / 2];
    return k % 2 == 1 ? c.x : c.y;
  }
};

constexpr bool IsSolid(EntityKind k) {
  return kt53::Code(k) >= kt53::Code(EntityKind::Solid2) &&
         kt53::Code(k) <= kt53::Code(EntityKind::SolidG);
}

}  // namespace

using kt53::detail::LineRule;

// What the handlers share.

void TJGdata::TempLineReader::Name(bool layer) {
  std::u16string* target = nullptr;
  if (!layer) {
    if (IsGroupOrLayer(d.w_LGrp) && static_cast<size_t>(d.w_LGrp) < d.LGrpName.size()) {
      target = &d.LGrpName[static_cast<size_t>(d.w_LGrp)];
    }
  } else if (IsGroupOrLayer(d.w_LGrp) && IsGroupOrLayer(d.w_Lay)) {
    const auto at = static_cast<size_t>(d.w_LGrp * 16 + d.w_Lay);
    if (at < d.LayName.size()) target = &d.LayName[at];
  }
  if (target == nullptr) return;
  // The name's words come back joined by one blank each, the empty last field included.
  target->assign(From(f0, 3));
  for (int32_t k = 1; k < n; ++k) {
    target->push_back(u' ');
    target->append(f[k]);
  }
}

// One column of the text style table: styles 1 to 10 from fields 1 to 10.
template <class T>
void TJGdata::TempLineReader::StyleColumn(T TJwwMojisyu::*column) {
  for (int32_t k = 1; k <= 10; ++k) ReadValue(d.Mojisyu[static_cast<size_t>(k)].*column, *this, k);
}

// A text as its line gives it, with the pen's style and font and the pen's attributes that
// the record will get. It is made whole before the record is added, so that running out of
// memory for its strings lists nothing rather than a text without its string.
TJwwEntText TJGdata::TempLineReader::ReadText(int32_t kind) const {
  TJwwEntText t;
  d.SetEntAttr(t.att);
  t.no = kind;
  d.SetTextStyle(t);
  ReadValues(t, *this);
  t.fo = d.w_Font;
  return t;
}

void TJGdata::TempLineReader::AddText(int32_t kind) {
  TJwwEntText t = ReadText(kind);
  if (auto* r = Add<EntityKind::Text>()) *r = std::move(t);
}

void TJGdata::TempLineReader::AddDimension() {
  TJwwEntText t = ReadText(2);
  TJwwEntDim* r = Add<EntityKind::Dim>();
  if (r == nullptr) return;
  r->lin = d.EntSunLine;
  r->lin.CrvNo = 0;
  r->txt = std::move(t);
}

// A record of kind K with the values src gives by position, after what the pen state gives
// a record of its kind: a line its polyline, a point its colour, a solid the solid colour.
template <EntityKind K, class Src>
void TJGdata::TempLineReader::AddRecord(const Src& src) {
  auto* r = Add<K>();
  if (r == nullptr) return;
  if constexpr (K == EntityKind::Line) {
    r->CrvNo = d.w_CrvFl ? d.w_CrvNo : 0;
  } else if constexpr (K == EntityKind::Point || K == EntityKind::Mark) {
    r->att.Col = d.w_PtCol;
  } else if constexpr (IsSolid(K)) {
    r->Color = d.w_SlCol;
  }
  ReadValues(*r, src);
}

template <EntityKind K, class... Corner>
void TJGdata::TempLineReader::AddSolid(Corner... corners) {
  AddRecord<K>(Corners<sizeof...(Corner)>{{corners...}});
}

// The handlers, one per rule of the grammar and in its order; Read() below finds each by its
// rule.

// Nothing drawn, nothing ended: the words go only to a caller that asked for them.
template <>
void TJGdata::TempLineReader::Handle<LineRule::kComment>() {
  if (comments != nullptr) (*comments)(lineNumber, kt53::detail::CommentBody(wholeLine));
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kFileName>() {
  d.ZumenFile.assign(From(f0, 5));
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kAxisAngle>() {
  d.Jikukaku = Real(1);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kGroupScales>() {
  for (int32_t g = 0; g < 16; ++g) d.LGrpScale[static_cast<size_t>(g)] = Real(g + 1);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kSheetSize>() {
  d.ZumenXsize = Real(1);
  d.ZumenYsize = Real(2);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kStyleWidths>() {
  StyleColumn(&TJwwMojisyu::MjsW);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kStyleHeights>() {
  StyleColumn(&TJwwMojisyu::MjsH);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kStyleSpacings>() {
  StyleColumn(&TJwwMojisyu::MjsD);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kStyleColours>() {
  StyleColumn(&TJwwMojisyu::MjsC);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kScaleMark>() {
  d.Zusun = true;
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kArea>() {
  d.AreaX1 = Real(1);
  d.AreaY1 = Real(2);
  d.AreaX2 = Real(3);
  d.AreaY2 = Real(4);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kColourValues>() {
  // Values beyond the table's last entry have nowhere to go and are ignored.
  const int32_t last = static_cast<int32_t>(d.RGB.size()) - 1;
  for (int32_t k = 1; k < n && k <= last; ++k) d.RGB[static_cast<size_t>(k)] = Int(k);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kGroupName>() {
  Name(false);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kLayerName>() {
  Name(true);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kGroup>() {
  const int32_t g = HexDigitAt(f0, 2);
  if (First(d.w_FlgLGrp)) d.CurLGrp = g;
  d.w_LGrp = g;
  if (n >= 2 && static_cast<size_t>(g) < d.LGrpStat.size()) {
    d.LGrpStat[static_cast<size_t>(g)] = Int(1);
  }
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kLayer>() {
  const int32_t l = HexDigitAt(f0, 2);
  if (First(d.w_FlgLay)) d.CurLay = l;
  d.w_Lay = l;
  // The group may have been set out of range by a setter: then there is no entry to write.
  if (n >= 2 && IsGroupOrLayer(d.w_LGrp)) {
    const auto at = static_cast<size_t>(d.w_LGrp * 16 + l);
    if (at < d.LayStat.size()) d.LayStat[at] = Int(1);
  }
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kColour>() {
  const int32_t c = TextToInt(From(f0, 2));
  if (First(d.w_FlgCol)) d.CurCol = c;
  d.w_Col = c;
  if (c == 10 && n >= 2) d.w_SlCol = Int(1);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kLineType>() {
  const int32_t v = TextToInt(From(f0, 2));
  if (First(d.w_FlgLtp)) d.CurLtp = v;
  d.w_Ltp = v;
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kWidth>() {
  const int32_t v = TextToInt(From(f0, 2));
  if (First(d.w_FlgWid)) d.CurWid = v;
  d.w_Wid = v;
  d.WidF = true;
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kFont>() {
  const View name = kt53::detail::BoundedFontName(From(f0, 3));
  // An empty name leaves the drawing's font for the next font line to set.
  if (d.CurFont.empty()) d.CurFont.assign(name);
  d.w_Font.assign(name);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kStyle>() {
  const int32_t s = TextToInt(From(f0, 2));
  const bool first = First(d.w_FlgMjs);
  if (first) d.CurMjs = s;
  d.w_Mjs = s;
  // Only the free style 0 brings its own size, spacing and colour, for the drawing's style
  // as well when it is the first.
  if (s != 0 || n < 5) return;
  const auto own = [this](double& w, double& h, double& spacing, int32_t& colour) {
    w = Real(1);
    h = Real(2);
    spacing = Real(3);
    colour = Int(4);
  };
  if (first) own(d.CurMjsW, d.CurMjsH, d.CurMjsD, d.CurMjsC);
  own(d.w_MjsW, d.w_MjsH, d.w_MjsD, d.w_MjsC);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kTextValue>() {
  const char16_t c = f0.size() > 2 ? f0[2] : u'0';
  d.w_Mbs = (c >= u'0' && c <= u'8') ? c - u'0' : 0;
}

// The bits, like the point number of "hhp" and the modes of "pl", "msg" and "#", are what
// the walk applies after the handler (exchange/LineWalk.h).
template <>
void TJGdata::TempLineReader::Handle<LineRule::kAttrBit>() {}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kPointColour>() {
  d.w_PtCol = TextToInt(From(f0, 2));
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kModeOnly>() {}  // the effect is all it does

template <>
void TJGdata::TempLineReader::Handle<LineRule::kNumberedPoint>() {
  // The last marker present decides the status; the number ends at its first occurrence.
  struct Marker {
    View text;
    int32_t sta;
  };
  constexpr Marker kMarkers[] = {{u"-", 1}, {u"ln", 2}, {u"ci", 3}, {u"ch", 4}};
  View number = From(f0, 2);
  int32_t sta = 0;
  for (const Marker& m : kMarkers) {
    const size_t p = f0.find(m.text);
    if (p == View::npos) continue;
    number = Mid(f0, 2, p >= 2 ? p - 2 : 0);
    sta = m.sta;
  }
  const int32_t no = TextToInt(number);
  if (no < 1 || no > 99 || static_cast<size_t>(no) >= d.IPoints.size()) return;
  TJwwIndPoint& pt = d.IPoints[static_cast<size_t>(no)];
  pt.flg = true;
  pt.x = Real(1);
  pt.y = Real(2);
  pt.sta = sta;
  kt53::detail::IncrementNumber(d.IPointN);
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kNextPointNumber>() {}

// An "cs" line inside a dimension sequence is the dimension's text.
template <>
void TJGdata::TempLineReader::Handle<LineRule::kText>() {
  const int32_t kind = TextKind(f0);
  if (d.w_DimFl && kind == 2) {
    AddDimension();
  } else {
    AddText(kind);
  }
}

// Coinciding corners reduce a solid; none is ever dropped.
template <>
void TJGdata::TempLineReader::Handle<LineRule::kSolid3>() {
  const XY p1 = Pt(1), p2 = Pt(3), p3 = Pt(5);
  if (Same(p1, p2)) {
    AddSolid<EntityKind::Solid2>(p1, p3);
  } else if (Same(p2, p3)) {
    AddSolid<EntityKind::Solid2>(p1, p2);
  } else {
    AddSolid<EntityKind::Solid3>(p1, p2, p3);
  }
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kSolid4>() {
  const XY p1 = Pt(1), p2 = Pt(3), p3 = Pt(5), p4 = Pt(7);
  if (Same(p1, p2) && Same(p1, p3)) {
    AddSolid<EntityKind::Solid2>(p1, p4);
  } else if (Same(p2, p3) && Same(p2, p4)) {
    AddSolid<EntityKind::Solid2>(p1, p2);
  } else if (Same(p1, p2) && Same(p3, p4)) {
    AddSolid<EntityKind::Solid2>(p1, p3);
  } else if (Same(p4, p1) || Same(p4, p2) || Same(p4, p3)) {
    AddSolid<EntityKind::Solid3>(p1, p2, p3);
  } else if (Same(p3, p1) || Same(p3, p2)) {
    AddSolid<EntityKind::Solid3>(p1, p2, p4);
  } else if (Same(p2, p1)) {
    AddSolid<EntityKind::Solid3>(p1, p3, p4);
  } else {
    AddSolid<EntityKind::Solid4>(p1, p2, p3, p4);
  }
}

template <>
void TJGdata::TempLineReader::Handle<LineRule::kLine>() {
  if (!d.w_DimFl) {
    AddRecord<EntityKind::Line>(*this);
    return;
  }
  // Inside a dimension the line waits for the dimension's text; a later one replaces it.
  TJwwEntLine& sun = d.EntSunLine;
  d.SetEntAttr(sun.att);
  sun.CrvNo = 0;
  ReadValues(sun, *this);
}

// The rules whose line is one record of the one kind their rows list, read field by field:
// the handler below serves them all.
constexpr LineRule kRecordRules[] = {
    LineRule::kCircle, LineRule::kArc,    LineRule::kPoint,  LineRule::kMark,   LineRule::kBlock,
    LineRule::kSolid2, LineRule::kSolidC, LineRule::kSolidE, LineRule::kSolidO, LineRule::kSolidG,
};

// The kinds that the rows of rule r list (exchange/Grammar.h).
constexpr kt53::detail::Kinds KindsOf(LineRule r) {
  kt53::detail::Kinds kinds = 0;
  for (const kt53::detail::GrammarRow& row : kt53::detail::kGrammar) {
    if (row.rule == r) kinds |= row.adds;
  }
  return kinds;
}

// A handler per rule, indexed by the rule: the table is made in the rules' order and cannot
// leave one out.
template <class Reader, size_t... R>
constexpr auto HandlerTable(std::index_sequence<R...>) {
  return std::array{&Reader::template Run<static_cast<LineRule>(R)>...};
}

// Any other rule without a handler above stops the build here.
template <LineRule R>
void TJGdata::TempLineReader::Handle() {
  static_assert(std::ranges::find(kRecordRules, R) != std::end(kRecordRules),
                "every rule of the grammar needs its handler: Handle<rule> above, or a place "
                "among the record rules");
  static_assert(std::has_single_bit(KindsOf(R)), "the rows of a record rule list its one kind");
  AddRecord<static_cast<EntityKind>(std::countr_zero(KindsOf(R)))>(*this);
}

// After every handler, so that the table takes their specializations.
void TJGdata::TempLineReader::Read() {
  static constexpr auto kHandlers =
      HandlerTable<TempLineReader>(std::make_index_sequence<kt53::detail::kRuleCount>{});
  // The host reads none of its own lines in an answer: they neither add nor end anything.
  if (d.r_AsAnswer) {
    const kt53::detail::GrammarRow* row = kt53::detail::FindRule(f[0], n);
    if (row != nullptr && row->writer == kt53::detail::Writer::kHost) return;
  }
  const kt53::detail::Sequence sequence{d.w_CrvFl, d.w_CrvNo, d.w_DimFl, d.w_Attr, d.w_IPNo};
  kt53::detail::WalkLine(
      f, n, sequence,
      [this](const kt53::detail::WalkedLine& line) {
        // A line that no rule takes has no effect.
        if (line.row != nullptr) kHandlers[static_cast<size_t>(line.row->rule)](*this);
      },
      lineNumber, wholeLine);
}
