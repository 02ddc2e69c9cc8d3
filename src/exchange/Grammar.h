// The line grammar of the exchange file as one ordered table. The first row whose keyword
// and field count match a line handles it; a line whose keyword matches but whose count
// does not goes on to the later rows. After its handler, each row's effect on the open
// polyline, the dimension sequence and the next-entity values is applied in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace kt53::detail {

// How field 0 is compared with a row's keyword (case-sensitive).
enum class Match : uint8_t {
  kExact,     // the whole field
  kPrefix,    // its beginning
  kContains,  // anywhere in it
  kAny,       // not compared: the field count alone decides
};

// What a line does to a mode that spans lines (the open polyline, the dimension sequence).
enum class Mode : uint8_t { kKeep, kEnd, kStart };

// The handler of a row: rule kName is handled by the line interpreter's Name().
enum class LineRule : uint8_t {
  kComment,  // "h#...": the tool's own comment, read as nothing
  kFileName,
  kAxisAngle,
  kGroupScales,
  kSheetSize,
  kStyleWidths,
  kStyleHeights,
  kStyleSpacings,
  kStyleColours,
  kScaleMark,
  kArea,
  kColourValues,
  kGroupName,
  kLayerName,
  kGroup,
  kLayer,
  kColour,
  kLineType,
  kWidth,
  kFont,
  kStyle,
  kTextValue,
  kAttrBit,
  kPointColour,
  kModeOnly,  // "pl", "msg", "#": the effect is all they do
  kNumberedPoint,
  kNextPointNumber,
  kCircle,
  kArc,
  kText,
  kPoint,
  kMark,
  kBlock,
  kSolid2,
  kSolid3,
  kSolid4,
  kSolidC,
  kSolidE,
  kSolidO,
  kSolidG,
  kLine,
  kCount
};

// Whether a tool may write the line of a rule into its answer, or only the host writes it
// (settings, names, numbered points, blocks). An answer checker walks the table with this.
constexpr bool WrittenByTool(LineRule r) {
  switch (r) {
    case LineRule::kFileName:
    case LineRule::kAxisAngle:
    case LineRule::kGroupScales:
    case LineRule::kSheetSize:
    case LineRule::kStyleWidths:
    case LineRule::kStyleHeights:
    case LineRule::kStyleSpacings:
    case LineRule::kStyleColours:
    case LineRule::kColourValues:
    case LineRule::kGroupName:
    case LineRule::kLayerName:
    case LineRule::kNumberedPoint:
    case LineRule::kNextPointNumber:
    case LineRule::kBlock:
      return false;
    default:
      return true;
  }
}

// What a line does after its handler.
struct Effect {
  Mode polyline;  // kStart also numbers the new polyline
  Mode dimension;
  bool takesNext;  // uses up the attribute bits and the point number of the next entity
};

inline constexpr Effect kNoEffect{Mode::kKeep, Mode::kKeep, false};
inline constexpr Effect kEndsPolyline{Mode::kEnd, Mode::kKeep, false};
inline constexpr Effect kEntity{Mode::kEnd, Mode::kEnd, true};
// A four-field line: a polyline or a dimension goes on after it.
inline constexpr Effect kInnerEntity{Mode::kKeep, Mode::kKeep, true};

inline constexpr int32_t kAnyCount = std::numeric_limits<int32_t>::max();

struct GrammarRow {
  std::u16string_view keyword;
  Match match;
  int32_t minFields, maxFields;  // N must lie in this range
  LineRule rule;
  Effect effect;
};

// clang-format off
inline constexpr GrammarRow kGrammar[] = {
    // A comment first, so that no later row reads its words: not even "file=" or four fields.
    {u"h#", Match::kPrefix, 1, kAnyCount, LineRule::kComment, kNoEffect},
    {u"file=", Match::kContains, 1, kAnyCount, LineRule::kFileName, kNoEffect},
    {u"hk", Match::kExact, 2, kAnyCount, LineRule::kAxisAngle, kNoEffect},
    {u"hs", Match::kExact, 17, kAnyCount, LineRule::kGroupScales, kNoEffect},
    {u"hzs", Match::kExact, 3, kAnyCount, LineRule::kSheetSize, kNoEffect},
    {u"hcw", Match::kExact, 11, kAnyCount, LineRule::kStyleWidths, kNoEffect},
    {u"hch", Match::kExact, 11, kAnyCount, LineRule::kStyleHeights, kNoEffect},
    {u"hcd", Match::kExact, 11, kAnyCount, LineRule::kStyleSpacings, kNoEffect},
    {u"hcc", Match::kExact, 11, kAnyCount, LineRule::kStyleColours, kNoEffect},
    {u"bz", Match::kExact, 1, kAnyCount, LineRule::kScaleMark, kNoEffect},
    {u"hn", Match::kExact, 5, kAnyCount, LineRule::kArea, kNoEffect},
    {u"hrgb", Match::kExact, 9, kAnyCount, LineRule::kColourValues, kNoEffect},
    // Names before the group and layer lines whose keywords begin theirs.
    {u"lgn", Match::kPrefix, 1, kAnyCount, LineRule::kGroupName, kNoEffect},
    {u"lyn", Match::kPrefix, 1, kAnyCount, LineRule::kLayerName, kNoEffect},
    {u"lg", Match::kPrefix, 1, kAnyCount, LineRule::kGroup, kEndsPolyline},
    {u"ly", Match::kPrefix, 1, kAnyCount, LineRule::kLayer, kEndsPolyline},
    {u"lc", Match::kPrefix, 1, kAnyCount, LineRule::kColour, kEndsPolyline},
    {u"lt", Match::kPrefix, 1, kAnyCount, LineRule::kLineType, kEndsPolyline},
    {u"lw", Match::kPrefix, 1, kAnyCount, LineRule::kWidth, kEndsPolyline},
    // The font before the text style whose keyword begins its.
    {u"cn$", Match::kPrefix, 1, kAnyCount, LineRule::kFont, kEndsPolyline},
    {u"cn", Match::kPrefix, 1, kAnyCount, LineRule::kStyle, kEndsPolyline},
    {u"cc", Match::kPrefix, 1, kAnyCount, LineRule::kTextValue, kEndsPolyline},
    {u"z1", Match::kExact, 1, kAnyCount, LineRule::kAttrBit, kNoEffect},
    {u"z2", Match::kExact, 1, kAnyCount, LineRule::kAttrBit, kNoEffect},
    {u"z3", Match::kExact, 1, kAnyCount, LineRule::kAttrBit, kNoEffect},
    {u"z4", Match::kExact, 1, kAnyCount, LineRule::kAttrBit, kNoEffect},
    {u"z5", Match::kExact, 1, kAnyCount, LineRule::kAttrBit, kNoEffect},
    {u"pn", Match::kPrefix, 1, kAnyCount, LineRule::kPointColour, kEndsPolyline},
    {u"pl", Match::kExact, 1, kAnyCount, LineRule::kModeOnly, {Mode::kStart, Mode::kEnd, false}},
    {u"msg", Match::kExact, 1, kAnyCount, LineRule::kModeOnly, {Mode::kEnd, Mode::kStart, false}},
    {u"#", Match::kExact, 1, kAnyCount, LineRule::kModeOnly, {Mode::kEnd, Mode::kEnd, false}},
    {u"hp", Match::kPrefix, 3, kAnyCount, LineRule::kNumberedPoint, kNoEffect},
    {u"hhp", Match::kPrefix, 1, kAnyCount, LineRule::kNextPointNumber, kNoEffect},
    {u"ci", Match::kExact, 4, 4, LineRule::kCircle, kEntity},
    {u"ci", Match::kExact, 8, kAnyCount, LineRule::kArc, kEntity},
    {u"ch", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"cv", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"cs", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"cr", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"co", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"cp", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"ct", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"ck", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"cz", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"c2", Match::kExact, 6, kAnyCount, LineRule::kText, kEntity},
    {u"pt", Match::kExact, 3, 3, LineRule::kPoint, kEntity},
    {u"pt", Match::kExact, 6, kAnyCount, LineRule::kMark, kEntity},
    {u"BL", Match::kExact, 4, kAnyCount, LineRule::kBlock, kEntity},
    {u"sl", Match::kExact, 5, 5, LineRule::kSolid2, kEntity},
    {u"sl", Match::kExact, 7, 7, LineRule::kSolid3, kEntity},
    {u"sl", Match::kExact, 9, kAnyCount, LineRule::kSolid4, kEntity},
    {u"sc", Match::kExact, 9, kAnyCount, LineRule::kSolidC, kEntity},
    {u"se", Match::kExact, 9, kAnyCount, LineRule::kSolidE, kEntity},
    {u"so", Match::kExact, 9, kAnyCount, LineRule::kSolidO, kEntity},
    {u"sg", Match::kExact, 9, kAnyCount, LineRule::kSolidG, kEntity},
    // Any other line of exactly four fields is a line, whatever field 0 holds.
    {u"", Match::kAny, 4, 4, LineRule::kLine, kInnerEntity},
};
// clang-format on

inline constexpr size_t kGrammarRows = std::size(kGrammar);

constexpr bool Matches(const GrammarRow& r, std::u16string_view f0, int32_t n) {
  if (n < r.minFields || n > r.maxFields) return false;
  switch (r.match) {
    case Match::kExact:
      return f0 == r.keyword;
    case Match::kPrefix:
      return f0.starts_with(r.keyword);
    case Match::kContains:
      return f0.find(r.keyword) != std::u16string_view::npos;
    case Match::kAny:
      return true;
  }
  return false;
}

// The rows a line can reach, by the first code unit of field 0: those whose keyword begins
// with it, and those not keyed on a first character, all in table order. Each row's second
// keyword unit (0: none to test) turns most rows down before the full comparison.
struct GrammarSlice {
  std::array<uint8_t, 24> rows{};
  std::array<char16_t, 24> second{};
  uint8_t size = 0;
};

constexpr bool Keyed(const GrammarRow& r) {
  return r.match == Match::kExact || r.match == Match::kPrefix;
}

constexpr std::array<GrammarSlice, 129> MakeSlices() {
  std::array<GrammarSlice, 129> slices{};  // 128: any first unit beyond ASCII
  for (size_t c = 0; c < slices.size(); ++c) {
    GrammarSlice& s = slices[c];
    for (size_t i = 0; i < kGrammarRows; ++i) {
      const GrammarRow& r = kGrammar[i];
      if (Keyed(r) && (c == 128 || r.keyword[0] != static_cast<char16_t>(c))) continue;
      s.second[s.size] = Keyed(r) && r.keyword.size() > 1 ? r.keyword[1] : u'\0';
      s.rows[s.size++] = static_cast<uint8_t>(i);
    }
  }
  return slices;
}

inline constexpr std::array<GrammarSlice, 129> kGrammarSlices = MakeSlices();

// The row that handles a line with field 0 f0 and n fields, or nullptr for a line that
// has no effect.
constexpr const GrammarRow* FindRule(std::u16string_view f0, int32_t n) {
  const size_t c = f0.empty() ? 128 : (f0[0] < 128 ? f0[0] : 128);
  const GrammarSlice& s = kGrammarSlices[c];
  const char16_t c1 = f0.size() > 1 ? f0[1] : u'\0';
  for (uint8_t k = 0; k < s.size; ++k) {
    if (s.second[k] != u'\0' && s.second[k] != c1) continue;
    const GrammarRow& r = kGrammar[s.rows[k]];
    if (Matches(r, f0, n)) return &r;
  }
  return nullptr;
}

}  // namespace kt53::detail
