// The line grammar of the exchange file as one ordered table. The first row whose keyword
// and field count match a line handles it; a line whose keyword matches but whose count
// does not goes on to the later rows. After its handler, each row's effect on the open
// polyline, the dimension sequence and the next-entity values is applied by the line walk
// (exchange/LineWalk.h), in one place for the reader and the answer checker alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "exchange/EntityKinds.h"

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

// The rules of the grammar. Rule kName is handled by the line reader's
// Handle<LineRule::kName>(); a rule without a row below or without that handler does not
// build.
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

inline constexpr size_t kRuleCount = static_cast<size_t>(LineRule::kCount);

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

// Whether a tool may write a line into its answer, or only the host writes it (settings,
// names, numbered points, blocks). An answer checker walks the table with this.
enum class Writer : uint8_t { kTool, kHost };

// The entity kinds a line may add, bit k for the kind of code k; the first pass reserves the
// lists by them.
using Kinds = uint16_t;
static_assert(kt53::kEntityKindCount < 16, "every kind needs a bit of its own");

template <class... K>
constexpr Kinds Adds(K... kinds) {
  return static_cast<Kinds>((0u | ... | (1u << kt53::Code(kinds))));
}

// Which fields of a line the reader takes, for an answer checker: reals from `first` to
// `last`, one integer field and one string field; fields that a line of fewer fields lacks are
// not asked for. The number joined to field 0 is told by `tail`.
enum class Tail : uint8_t { kNone, kHexDigit, kInteger, kTextValue };
struct ValueFields {
  int32_t first = 0, last = -1;  // reals
  int32_t integer = -1;
  Tail tail = Tail::kNone;
  int32_t string = -1;
};

// A number joined to field 0, and the integer field when there is one.
constexpr ValueFields Joined(Tail tail, int32_t integer = -1) { return {0, -1, integer, tail}; }
// Reals from first to last, then a string field.
constexpr ValueFields RealsThenString(int32_t first, int32_t last, int32_t string) {
  return {first, last, -1, Tail::kNone, string};
}

// The last field a line of these fields can have that the reader takes; -1: field 0 alone.
constexpr int32_t LastFieldTaken(const ValueFields& v) {
  int32_t last = v.last;
  if (v.integer > last) last = v.integer;
  if (v.string > last) last = v.string;
  return last;
}

inline constexpr int32_t kAnyCount = std::numeric_limits<int32_t>::max();

// What a row of the grammar says of its lines, but for the keyword.
struct LineForm {
  Match match;
  int32_t minFields, maxFields;  // N must lie in this range
  LineRule rule;
  Effect effect;
  Writer writer;
  Kinds adds;
  ValueFields values;
};

struct GrammarRow : LineForm {
  std::u16string_view keyword;
};

// The keywords of rows that differ in nothing else, in table order. Not explicit, so that a
// form of one keyword names it alone.
struct Keywords {
  std::array<std::u16string_view, 7> list{};
  size_t size = 0;
  template <class... S>
  constexpr Keywords(const S&... keywords) : list{keywords...}, size(sizeof...(S)) {}
};

// A line form of the table with its keywords, which stands for a row per keyword. Every
// column must be given.
struct GrammarForm {
  Keywords keywords;
  LineForm form;
  constexpr GrammarForm(Keywords k, Match match, int32_t min_fields, int32_t max_fields,
                        LineRule rule, Effect effect, Writer writer, Kinds adds, ValueFields values)
      : keywords(k), form{match, min_fields, max_fields, rule, effect, writer, adds, values} {}
};

// The table's columns: keywords, match, fewest and most fields, rule, effect, writer, the
// kinds a line adds, the fields the reader takes.
constexpr auto GrammarForms() {
  using enum Match;
  using enum LineRule;
  using enum Writer;
  using enum kt53::EntityKind;
  // clang-format off
  return std::to_array<GrammarForm>({
    // A comment first, so that no later row reads its words: not even "file=" or four fields.
    {u"h#", kPrefix, 1, kAnyCount, kComment, kNoEffect, kTool, {}, {}},
    {u"file=", kContains, 1, kAnyCount, kFileName, kNoEffect, kHost, {}, {}},
    {u"hk", kExact, 2, kAnyCount, kAxisAngle, kNoEffect, kHost, {}, {}},
    {u"hs", kExact, 17, kAnyCount, kGroupScales, kNoEffect, kHost, {}, {}},
    {u"hzs", kExact, 3, kAnyCount, kSheetSize, kNoEffect, kHost, {}, {}},
    {u"hcw", kExact, 11, kAnyCount, kStyleWidths, kNoEffect, kHost, {}, {}},
    {u"hch", kExact, 11, kAnyCount, kStyleHeights, kNoEffect, kHost, {}, {}},
    {u"hcd", kExact, 11, kAnyCount, kStyleSpacings, kNoEffect, kHost, {}, {}},
    {u"hcc", kExact, 11, kAnyCount, kStyleColours, kNoEffect, kHost, {}, {}},
    {u"bz", kExact, 1, kAnyCount, kScaleMark, kNoEffect, kTool, {}, {}},
    {u"hn", kExact, 5, kAnyCount, kArea, kNoEffect, kTool, {}, {1, 4}},
    {u"hrgb", kExact, 9, kAnyCount, kColourValues, kNoEffect, kHost, {}, {}},
    // Names before the group and layer lines whose keywords begin theirs.
    {u"lgn", kPrefix, 1, kAnyCount, kGroupName, kNoEffect, kHost, {}, {}},
    {u"lyn", kPrefix, 1, kAnyCount, kLayerName, kNoEffect, kHost, {}, {}},
    {u"lg", kPrefix, 1, kAnyCount, kGroup, kEndsPolyline, kTool, {}, Joined(Tail::kHexDigit, 1)},
    {u"ly", kPrefix, 1, kAnyCount, kLayer, kEndsPolyline, kTool, {}, Joined(Tail::kHexDigit, 1)},
    // "lc10" carries the solid colour value in field 1.
    {u"lc", kPrefix, 1, kAnyCount, kColour, kEndsPolyline, kTool, {}, Joined(Tail::kInteger, 1)},
    {u"lt", kPrefix, 1, kAnyCount, kLineType, kEndsPolyline, kTool, {}, Joined(Tail::kInteger)},
    {u"lw", kPrefix, 1, kAnyCount, kWidth, kEndsPolyline, kTool, {}, Joined(Tail::kInteger)},
    // The font before the text style whose keyword begins its; style 0 carries its width,
    // height, spacing and colour.
    {u"cn$", kPrefix, 1, kAnyCount, kFont, kEndsPolyline, kTool, {}, {}},
    {u"cn", kPrefix, 1, kAnyCount, kStyle, kEndsPolyline, kTool, {}, {1, 3, 4, Tail::kInteger}},
    {u"cc", kPrefix, 1, kAnyCount, kTextValue, kEndsPolyline, kTool, {}, Joined(Tail::kTextValue)},
    {{u"z1", u"z2", u"z3", u"z4", u"z5"}, kExact, 1, kAnyCount, kAttrBit, kNoEffect, kTool, {}, {}},
    {u"pn", kPrefix, 1, kAnyCount, kPointColour, kEndsPolyline, kTool, {}, Joined(Tail::kInteger)},
    {u"pl", kExact, 1, kAnyCount, kModeOnly, {Mode::kStart, Mode::kEnd, false}, kTool, {}, {}},
    {u"msg", kExact, 1, kAnyCount, kModeOnly, {Mode::kEnd, Mode::kStart, false}, kTool, {}, {}},
    {u"#", kExact, 1, kAnyCount, kModeOnly, {Mode::kEnd, Mode::kEnd, false}, kTool, {}, {}},
    {u"hp", kPrefix, 3, kAnyCount, kNumberedPoint, kNoEffect, kHost, {}, {}},
    {u"hhp", kPrefix, 1, kAnyCount, kNextPointNumber, kNoEffect, kHost, {}, {}},
    {u"ci", kExact, 4, 4, kCircle, kEntity, kTool, Adds(Circle), {1, 3}},
    {u"ci", kExact, 8, kAnyCount, kArc, kEntity, kTool, Adds(Arc), {1, 7}},
    // The text keywords in the order of their kinds; inside a dimension sequence a "cs" line
    // is the dimension's text.
    {{u"ch", u"cv"}, kExact, 6, kAnyCount, kText, kEntity, kTool, Adds(Text), RealsThenString(1, 4, 5)},
    {u"cs", kExact, 6, kAnyCount, kText, kEntity, kTool, Adds(Text, Dim), RealsThenString(1, 4, 5)},
    {{u"cr", u"co", u"cp", u"ct", u"ck", u"cz", u"c2"},
        kExact, 6, kAnyCount, kText, kEntity, kTool, Adds(Text), RealsThenString(1, 4, 5)},
    {u"pt", kExact, 3, 3, kPoint, kEntity, kTool, Adds(Point), {1, 2}},
    {u"pt", kExact, 6, kAnyCount, kMark, kEntity, kTool, Adds(Mark), {1, 4, 5}},
    {u"BL", kExact, 4, kAnyCount, kBlock, kEntity, kHost, Adds(Block), RealsThenString(1, 2, 3)},
    // Coinciding corners reduce a solid.
    {u"sl", kExact, 5, 5, kSolid2, kEntity, kTool, Adds(Solid2), {1, 4}},
    {u"sl", kExact, 7, 7, kSolid3, kEntity, kTool, Adds(Solid2, Solid3), {1, 6}},
    {u"sl", kExact, 9, kAnyCount, kSolid4, kEntity, kTool, Adds(Solid2, Solid3, Solid4), {1, 8}},
    {u"sc", kExact, 9, kAnyCount, kSolidC, kEntity, kTool, Adds(SolidC), {1, 7, 8}},
    {u"se", kExact, 9, kAnyCount, kSolidE, kEntity, kTool, Adds(SolidE), {1, 7, 8}},
    {u"so", kExact, 9, kAnyCount, kSolidO, kEntity, kTool, Adds(SolidO), {1, 8}},
    {u"sg", kExact, 9, kAnyCount, kSolidG, kEntity, kTool, Adds(SolidG), {1, 8}},
    // Any other line of exactly four fields is a line, whatever field 0 holds.
    {u"", kAny, 4, 4, kLine, kInnerEntity, kTool, Adds(Line), {0, 3}},
  });
  // clang-format on
}

inline constexpr auto kGrammarForms = GrammarForms();

// The line grammar, a row per keyword of each form, in the forms' order.
inline constexpr auto kGrammar = [] {
  constexpr size_t kRows = [] {
    size_t rows = 0;
    for (const GrammarForm& f : kGrammarForms) rows += f.keywords.size;
    return rows;
  }();
  std::array<GrammarRow, kRows> rows{};
  size_t i = 0;
  for (const GrammarForm& f : kGrammarForms) {
    for (size_t k = 0; k < f.keywords.size; ++k) {
      rows[i++] = GrammarRow{f.form, f.keywords.list[k]};
    }
  }
  return rows;
}();

// Every rule is some row's; a line that may add an entity uses up what was prepared for the
// next one, and no other line does.
static_assert(
    [] {
      std::array<bool, kRuleCount> has_row{};
      for (const GrammarRow& r : kGrammar) {
        has_row[static_cast<size_t>(r.rule)] = true;
        if (r.effect.takesNext != (r.adds != 0)) return false;
      }
      for (const bool h : has_row) {
        if (!h) return false;
      }
      return true;
    }(),
    "every rule needs a row, and an entity's row the kinds it adds");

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

// The first row keyed on a keyword that field 0 names, whatever the field count: what the line
// was meant to be. The four-field line, keyed on its count alone, is no such row.
constexpr const GrammarRow* FindKeywordRow(std::u16string_view f0) {
  for (const GrammarRow& r : kGrammar) {
    if (r.match != Match::kAny && Matches(r, f0, r.minFields)) return &r;
  }
  return nullptr;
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
