// The line interpreter: one line of the host's exchange file into drawing state, pen state and
// entity lists. Every value comes straight from a view of its field; nothing a file holds
// can index outside an array.
#include <array>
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
#include "exchange/LineReader.h"
#include "exchange/PenRules.h"
#include "exchange/RecordFields.h"
#include "util/MyFunc.h"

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
  if (i >= s.size()) return 0;
  const char16_t c = s[i];
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return 0;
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

// Adds 1 unless that would overflow; counters a caller may have set to anything.
void Increment(int32_t& v) {
  if (v < std::numeric_limits<int32_t>::max()) ++v;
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

}  // namespace

void TJGdata::LineReader::Read() {
  using kt53::detail::LineRule;
  struct Handler {
    LineRule rule;
    void (*handle)(LineReader&);
  };
  // One handler per rule, in the order of the rules, so that a rule indexes its own.
  // clang-format off
  static constexpr Handler kHandlers[] = {
      {LineRule::kComment, &Run<&LineReader::Comment>},
      {LineRule::kFileName, &Run<&LineReader::FileName>},
      {LineRule::kAxisAngle, &Run<&LineReader::AxisAngle>},
      {LineRule::kGroupScales, &Run<&LineReader::GroupScales>},
      {LineRule::kSheetSize, &Run<&LineReader::SheetSize>},
      {LineRule::kStyleWidths, &Run<&LineReader::StyleWidths>},
      {LineRule::kStyleHeights, &Run<&LineReader::StyleHeights>},
      {LineRule::kStyleSpacings, &Run<&LineReader::StyleSpacings>},
      {LineRule::kStyleColours, &Run<&LineReader::StyleColours>},
      {LineRule::kScaleMark, &Run<&LineReader::ScaleMark>},
      {LineRule::kArea, &Run<&LineReader::Area>},
      {LineRule::kColourValues, &Run<&LineReader::ColourValues>},
      {LineRule::kGroupName, &Run<&LineReader::GroupName>},
      {LineRule::kLayerName, &Run<&LineReader::LayerName>},
      {LineRule::kGroup, &Run<&LineReader::Group>},
      {LineRule::kLayer, &Run<&LineReader::Layer>},
      {LineRule::kColour, &Run<&LineReader::Colour>},
      {LineRule::kLineType, &Run<&LineReader::LineType>},
      {LineRule::kWidth, &Run<&LineReader::Width>},
      {LineRule::kFont, &Run<&LineReader::Font>},
      {LineRule::kStyle, &Run<&LineReader::Style>},
      {LineRule::kTextValue, &Run<&LineReader::TextValue>},
      {LineRule::kAttrBit, &Run<&LineReader::AttrBit>},
      {LineRule::kPointColour, &Run<&LineReader::PointColour>},
      {LineRule::kModeOnly, &Run<&LineReader::ModeOnly>},
      {LineRule::kNumberedPoint, &Run<&LineReader::NumberedPoint>},
      {LineRule::kNextPointNumber, &Run<&LineReader::NextPointNumber>},
      {LineRule::kCircle, &Run<&LineReader::Circle>},
      {LineRule::kArc, &Run<&LineReader::Arc>},
      {LineRule::kText, &Run<&LineReader::Text>},
      {LineRule::kPoint, &Run<&LineReader::Point>},
      {LineRule::kMark, &Run<&LineReader::Mark>},
      {LineRule::kBlock, &Run<&LineReader::Block>},
      {LineRule::kSolid2, &Run<&LineReader::Solid2>},
      {LineRule::kSolid3, &Run<&LineReader::Solid3>},
      {LineRule::kSolid4, &Run<&LineReader::Solid4>},
      {LineRule::kSolidC, &Run<&LineReader::SolidC>},
      {LineRule::kSolidE, &Run<&LineReader::SolidE>},
      {LineRule::kSolidO, &Run<&LineReader::SolidO>},
      {LineRule::kSolidG, &Run<&LineReader::SolidG>},
      {LineRule::kLine, &Run<&LineReader::Line>},
  };
  // clang-format on
  static_assert(
      std::size(kHandlers) == static_cast<size_t>(LineRule::kCount) &&
          [] {
            for (size_t i = 0; i < std::size(kHandlers); ++i) {
              if (kHandlers[i].rule != static_cast<LineRule>(i)) return false;
            }
            return true;
          }(),
      "every rule of the grammar needs its handler, in the order of the rules");
  const kt53::detail::GrammarRow* row = kt53::detail::FindRule(f0, n);
  if (row == nullptr) return;  // a line that no rule takes has no effect
  kHandlers[static_cast<size_t>(row->rule)].handle(*this);
  Apply(row->effect);
}

// The one place where a line ends or starts the open polyline and the dimension sequence,
// and uses up what "z" and "hhp" lines prepared for the next entity.
void TJGdata::LineReader::Apply(const kt53::detail::Effect& e) {
  using kt53::detail::Mode;
  if (e.takesNext) {
    d.w_Attr = 0;
    d.w_IPNo = 0;
  }
  if (e.polyline == Mode::kStart) {
    Increment(d.w_CrvNo);
    d.w_CrvFl = true;
  } else if (e.polyline == Mode::kEnd) {
    d.w_CrvFl = false;
  }
  if (e.dimension != Mode::kKeep) d.w_DimFl = e.dimension == Mode::kStart;
}

void TJGdata::LineReader::FileName() { d.ZumenFile.assign(From(f0, 5)); }

void TJGdata::LineReader::AxisAngle() { d.Jikukaku = Real(1); }

void TJGdata::LineReader::GroupScales() {
  for (int32_t g = 0; g < 16; ++g) d.LGrpScale[static_cast<size_t>(g)] = Real(g + 1);
}

void TJGdata::LineReader::SheetSize() {
  d.ZumenXsize = Real(1);
  d.ZumenYsize = Real(2);
}

void TJGdata::LineReader::StyleWidths() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsW = Real(k);
}

void TJGdata::LineReader::StyleHeights() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsH = Real(k);
}

void TJGdata::LineReader::StyleSpacings() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsD = Real(k);
}

void TJGdata::LineReader::StyleColours() {
  for (int32_t k = 1; k <= 10; ++k) d.Mojisyu[static_cast<size_t>(k)].MjsC = Int(k);
}

void TJGdata::LineReader::ScaleMark() { d.Zusun = true; }

void TJGdata::LineReader::Area() {
  d.AreaX1 = Real(1);
  d.AreaY1 = Real(2);
  d.AreaX2 = Real(3);
  d.AreaY2 = Real(4);
}

void TJGdata::LineReader::ColourValues() {
  // Values beyond the table's last entry have nowhere to go and are ignored.
  const int32_t last = static_cast<int32_t>(d.RGB.size()) - 1;
  for (int32_t k = 1; k < n && k <= last; ++k) d.RGB[static_cast<size_t>(k)] = Int(k);
}

void TJGdata::LineReader::LineType() {
  const int32_t v = TextToInt(From(f0, 2));
  if (First(d.w_FlgLtp)) d.CurLtp = v;
  d.w_Ltp = v;
}

void TJGdata::LineReader::Width() {
  const int32_t v = TextToInt(From(f0, 2));
  if (First(d.w_FlgWid)) d.CurWid = v;
  d.w_Wid = v;
  d.WidF = true;
}

void TJGdata::LineReader::Font() {
  const View name = kt53::detail::BoundedFontName(From(f0, 3));
  // An empty name leaves the drawing's font for the next font line to set.
  if (d.CurFont.empty()) d.CurFont.assign(name);
  d.w_Font.assign(name);
}

void TJGdata::LineReader::TextValue() {
  const char16_t c = f0.size() > 2 ? f0[2] : u'0';
  d.w_Mbs = (c >= u'0' && c <= u'8') ? c - u'0' : 0;
}

void TJGdata::LineReader::AttrBit() { d.w_Attr |= 1 << (f0[1] - u'1'); }

void TJGdata::LineReader::PointColour() { d.w_PtCol = TextToInt(From(f0, 2)); }

void TJGdata::LineReader::Circle() {
  if (auto* r = Add<EntityKind::Circle>()) ReadValues(*r, *this);
}

void TJGdata::LineReader::Arc() {
  if (auto* r = Add<EntityKind::Arc>()) ReadValues(*r, *this);
}

// An "cs" line inside a dimension sequence is the dimension's text.
void TJGdata::LineReader::Text() {
  const int32_t kind = TextKind(f0);
  if (d.w_DimFl && kind == 2) {
    AddDimension();
  } else {
    AddText(kind);
  }
}

void TJGdata::LineReader::Point() {
  if (auto* r = Add<EntityKind::Point>()) {
    r->att.Col = d.w_PtCol;
    ReadValues(*r, *this);
  }
}

void TJGdata::LineReader::Mark() {
  if (auto* r = Add<EntityKind::Mark>()) {
    r->att.Col = d.w_PtCol;
    ReadValues(*r, *this);
  }
}

void TJGdata::LineReader::Block() {
  if (auto* r = Add<EntityKind::Block>()) ReadValues(*r, *this);
}

void TJGdata::LineReader::Group() {
  const int32_t g = HexDigitAt(f0, 2);
  if (First(d.w_FlgLGrp)) d.CurLGrp = g;
  d.w_LGrp = g;
  if (n >= 2 && static_cast<size_t>(g) < d.LGrpStat.size()) {
    d.LGrpStat[static_cast<size_t>(g)] = Int(1);
  }
}

void TJGdata::LineReader::Layer() {
  const int32_t l = HexDigitAt(f0, 2);
  if (First(d.w_FlgLay)) d.CurLay = l;
  d.w_Lay = l;
  // The group may have been set out of range by a setter: then there is no entry to write.
  if (n >= 2 && IsGroupOrLayer(d.w_LGrp)) {
    const auto at = static_cast<size_t>(d.w_LGrp * 16 + l);
    if (at < d.LayStat.size()) d.LayStat[at] = Int(1);
  }
}

void TJGdata::LineReader::Name(bool layer) {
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

void TJGdata::LineReader::Colour() {
  const int32_t c = TextToInt(From(f0, 2));
  if (First(d.w_FlgCol)) d.CurCol = c;
  d.w_Col = c;
  if (c == 10 && n >= 2) d.w_SlCol = Int(1);
}

void TJGdata::LineReader::Style() {
  const int32_t s = TextToInt(From(f0, 2));
  // Only the free style 0 brings its own size, spacing and colour.
  const bool own = s == 0 && n >= 5;
  if (First(d.w_FlgMjs)) {
    d.CurMjs = s;
    if (own) {
      d.CurMjsW = Real(1);
      d.CurMjsH = Real(2);
      d.CurMjsD = Real(3);
      d.CurMjsC = Int(4);
    }
  }
  d.w_Mjs = s;
  if (own) {
    d.w_MjsW = Real(1);
    d.w_MjsH = Real(2);
    d.w_MjsD = Real(3);
    d.w_MjsC = Int(4);
  }
}

void TJGdata::LineReader::NumberedPoint() {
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
  Increment(d.IPointN);
}

void TJGdata::LineReader::NextPointNumber() {
  // The number runs from position 3 to the first "ch", else "ci", else "ln".
  size_t len = f0.size();
  for (const View marker : {View(u"ln"), View(u"ci"), View(u"ch")}) {
    const size_t p = f0.find(marker);
    if (p != View::npos && p >= 3) len = p - 3;
  }
  d.w_IPNo = TextToInt(Mid(f0, 3, len));
}

// A text as its line gives it, with the pen's style and font and the pen's attributes that
// the record will get. It is made whole before the record is added, so that running out of
// memory for its strings lists nothing rather than a text without its string.
TJwwEntText TJGdata::LineReader::ReadText(int32_t kind) const {
  TJwwEntText t;
  d.SetEntAttr(t.att);
  t.no = kind;
  d.SetTextStyle(t);
  ReadValues(t, *this);
  t.fo = d.w_Font;
  return t;
}

void TJGdata::LineReader::AddText(int32_t kind) {
  TJwwEntText t = ReadText(kind);
  if (auto* r = Add<EntityKind::Text>()) *r = std::move(t);
}

void TJGdata::LineReader::AddDimension() {
  TJwwEntText t = ReadText(2);
  TJwwEntDim* r = Add<EntityKind::Dim>();
  if (r == nullptr) return;
  r->lin = d.EntSunLine;
  r->lin.CrvNo = 0;
  r->txt = std::move(t);
}

template <EntityKind K, class... Corner>
void TJGdata::LineReader::AddSolid(Corner... corners) {
  if (auto* r = Add<K>()) {
    r->Color = d.w_SlCol;
    ReadValues(*r, Corners<sizeof...(Corner)>{{corners...}});
  }
}

// Coinciding corners reduce a solid; none is ever dropped.
void TJGdata::LineReader::Solid2() { AddSolid<EntityKind::Solid2>(Pt(1), Pt(3)); }

void TJGdata::LineReader::Solid3() {
  const XY p1 = Pt(1), p2 = Pt(3), p3 = Pt(5);
  if (Same(p1, p2)) {
    AddSolid<EntityKind::Solid2>(p1, p3);
  } else if (Same(p2, p3)) {
    AddSolid<EntityKind::Solid2>(p1, p2);
  } else {
    AddSolid<EntityKind::Solid3>(p1, p2, p3);
  }
}

void TJGdata::LineReader::Solid4() {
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

template <EntityKind K>
void TJGdata::LineReader::RoundSolid() {
  if (auto* r = Add<K>()) {
    r->Color = d.w_SlCol;
    ReadValues(*r, *this);
  }
}

void TJGdata::LineReader::Line() {
  if (!d.w_DimFl) {
    if (auto* r = Add<EntityKind::Line>()) {
      r->CrvNo = d.w_CrvFl ? d.w_CrvNo : 0;
      ReadValues(*r, *this);
    }
  } else {
    // Inside a dimension the line waits for the dimension's text; a later one replaces it.
    TJwwEntLine& sun = d.EntSunLine;
    d.SetEntAttr(sun.att);
    sun.CrvNo = 0;
    ReadValues(sun, *this);
  }
}
