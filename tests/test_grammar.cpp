// The reader's grammar table: every row is reachable, overlapping keywords are tried in the
// intended order, and the rows' effects on the open polyline are the intended ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Diff.h"
#include "exchange/EntityKinds.h"
#include "exchange/Grammar.h"
#include "exchange/JwwGaibu.h"
#include "exchange/LineWalk.h"
#include "support/TestAccess.h"

namespace {

using kt53::detail::FindRule;
using kt53::detail::GrammarRow;
using kt53::detail::kGrammar;
using kt53::detail::LineRule;
using kt53::detail::Match;
using kt53::detail::Mode;

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// A field 0 that the row takes: its keyword, or a number for the row that takes any.
std::u16string FieldOf(const GrammarRow& r) {
  return r.match == Match::kAny ? std::u16string(u"12.5") : std::u16string(r.keyword);
}

TEST(Grammar, EveryRowIsReachedByItsOwnKeyword) {
  for (const GrammarRow& r : kGrammar) {
    SCOPED_TRACE(Narrow(r.keyword));
    const std::u16string f0 = FieldOf(r);
    EXPECT_EQ(FindRule(f0, r.minFields), &r);
    if (r.maxFields != kt53::detail::kAnyCount) {
      EXPECT_EQ(FindRule(f0, r.maxFields), &r);
    }
    // A prefix row takes whatever follows its keyword.
    if (r.match == Match::kPrefix) {
      EXPECT_EQ(FindRule(f0 + u"7", r.minFields), &r);
    }
  }
}

// A row that an earlier prefix row would take whole could never be reached; where the
// keywords overlap, the longer keyword must come first.
TEST(Grammar, NoRowIsShadowedByAnEarlierPrefix) {
  for (size_t i = 0; i < std::size(kGrammar); ++i) {
    const GrammarRow& a = kGrammar[i];
    if (a.match != Match::kPrefix) continue;
    for (size_t j = i + 1; j < std::size(kGrammar); ++j) {
      const GrammarRow& b = kGrammar[j];
      if (b.match == Match::kAny || !b.keyword.starts_with(a.keyword)) continue;
      const bool counts_overlap = a.minFields <= b.maxFields && b.minFields <= a.maxFields;
      EXPECT_FALSE(counts_overlap) << Narrow(a.keyword) << " hides " << Narrow(b.keyword);
    }
  }
}

TEST(Grammar, KeywordTrapsAndFieldCounts) {
  struct Case {
    const char* name;
    std::u16string_view f0;
    int32_t n;
    LineRule rule;  // kCount: no row takes the line
  };
  const Case cases[] = {
      {"lgn is a name, not group n", u"lgn", 1, LineRule::kGroupName},
      {"lg with a digit is a group", u"lg3", 2, LineRule::kGroup},
      {"lyn is a name", u"lynx", 3, LineRule::kLayerName},
      {"cn$ is a font", u"cn$", 1, LineRule::kFont},
      {"cn with a style", u"cn0", 5, LineRule::kStyle},
      {"file= wins over a keyword", u"lc3file=x", 1, LineRule::kFileName},
      {"hn with three values is a line", u"hn", 4, LineRule::kLine},
      {"hn with two values is nothing", u"hn", 3, LineRule::kCount},
      {"hp with too few fields falls through", u"hp5", 2, LineRule::kCount},
      {"hhp is no numbered point", u"hhp7", 1, LineRule::kNextPointNumber},
      {"ci of four fields is a circle", u"ci", 4, LineRule::kCircle},
      {"ci of five to seven fields is nothing", u"ci", 6, LineRule::kCount},
      {"ci of eight fields is an arc", u"ci", 8, LineRule::kArc},
      {"pt of four fields is a line", u"pt", 4, LineRule::kLine},
      {"sl of six fields is nothing", u"sl", 6, LineRule::kCount},
      {"sl of four fields is a line", u"sl", 4, LineRule::kLine},
      {"z6 is no attribute bit", u"z6", 1, LineRule::kCount},
      {"ch needs six fields", u"ch", 5, LineRule::kCount},
      {"upper case is another keyword", u"CI", 4, LineRule::kLine},
      {"a keyword beyond ASCII", u"\u00e9t", 2, LineRule::kCount},
      {"a comment of four words", u"h#layer", 4, LineRule::kComment},
      {"a comment of any other count", u"h#three", 3, LineRule::kComment},
      {"a comment holding file=", u"h#file=x", 1, LineRule::kComment},
      {"h# inside field 0 is no comment", u"xh#", 4, LineRule::kLine},
      {"upper case H# is no comment", u"H#", 4, LineRule::kLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GrammarRow* r = FindRule(c.f0, c.n);
    if (c.rule == LineRule::kCount) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->rule, c.rule);
    }
  }
}

// The lines that leave an open polyline open: settings, names, comments, "z" and "hhp" lines,
// numbered points and the four-field lines of the polyline itself; "pl" opens one.
TEST(Grammar, WhichRowsLeaveThePolylineOpen) {
  std::set<std::u16string_view> keep, start;
  for (const GrammarRow& r : kGrammar) {
    if (r.effect.polyline == Mode::kKeep) keep.insert(r.keyword);
    if (r.effect.polyline == Mode::kStart) start.insert(r.keyword);
  }
  const std::set<std::u16string_view> want_keep = {
      u"file=", u"hk",  u"hs", u"hzs", u"hcw", u"hch", u"hcd", u"hcc", u"bz",  u"hn", u"hrgb",
      u"lgn",   u"lyn", u"z1", u"z2",  u"z3",  u"z4",  u"z5",  u"hp",  u"hhp", u"",   u"h#"};
  EXPECT_EQ(keep, want_keep);
  EXPECT_EQ(start, (std::set<std::u16string_view>{u"pl"}));
}

// What the first pass reserves for, seen on the reader: the lines of each row, outside a
// dimension sequence and inside one, add exactly the kinds its row lists. The values are all
// distinct, all equal, or points that come back after three, so that a solid's line shows each
// of the smaller solids its coinciding corners may reduce it to.
TEST(Grammar, RowsListTheKindsTheirLinesAdd) {
  using A = TJGdataTestAccess;
  int32_t (*const patterns[])(int32_t) = {
      [](int32_t k) { return k; },
      [](int32_t) { return 1; },
      [](int32_t k) { return (k - 1) / 2 % 3 * 10 + (k - 1) % 2 + 1; },
  };
  for (const GrammarRow& r : kGrammar) {
    SCOPED_TRACE(Narrow(FieldOf(r)));
    kt53::detail::Kinds added = 0;
    for (const auto value : patterns) {
      std::u16string line = FieldOf(r);
      for (int32_t k = 1; k < r.minFields; ++k) {
        const std::string v = std::to_string(value(k));
        line += u' ';
        line.append(v.begin(), v.end());
      }
      for (const bool in_dimension : {false, true}) {
        TJGdata d;
        if (in_dimension) A::ReadTempLine(d, u"msg");
        A::ReadTempLine(d, line);
        kt53::ForEachKind([&](auto kind) {
          if (kt53::Count<kind.value>(d) > 0) added |= kt53::detail::Adds(kind.value);
        });
      }
    }
    EXPECT_EQ(added, r.adds);
  }
}

// The effect applied after each row, seen on the reader: a polyline survives a "z" line
// and a four-field line, and ends at an attribute line.
TEST(Grammar, EffectsAreAppliedAfterTheHandler) {
  using A = TJGdataTestAccess;
  TJGdata d;
  A::ReadTempLine(d, u"pl");
  A::ReadTempLine(d, u"z1");
  A::ReadTempLine(d, u"1 2 3 4");
  EXPECT_TRUE(A::w_CrvFl(d));
  EXPECT_EQ(A::w_Attr(d), 0);  // the line took the bit
  A::ReadTempLine(d, u"hhp5");
  A::ReadTempLine(d, u"5 6 7 8");
  EXPECT_EQ(d.EntLine[1].att.IPNo, 5);
  EXPECT_EQ(d.EntLine[1].CrvNo, 1);
  A::ReadTempLine(d, u"lc3");
  EXPECT_FALSE(A::w_CrvFl(d));
  A::ReadTempLine(d, u"msg");
  EXPECT_TRUE(A::w_DimFl(d));
  A::ReadTempLine(d, u"ci 0 0 1");
  EXPECT_FALSE(A::w_DimFl(d));
}

// The walk's place of every line it visits: '-' outside any sequence, 'p' inside a pl block,
// 'P' ending one (or starting it anew), 'm' inside a msg sequence, 'M' ending one. Blank lines
// are counted but not visited.
TEST(LineWalk, EachLineHasItsPlaceInItsSequence) {
  struct Case {
    const char* name;
    std::vector<std::u16string_view> lines;
    std::string places;
    std::vector<int64_t> numbers;  // of the visited lines, when checked
  };
  const Case cases[] = {
      {"a polyline keeps its segments, z lines and comments",
       {u"pl", u"0 0 1 1", u"z1", u"h#note", u"1 1 2 2", u"#"},
       "-ppppP",
       {}},
      {"an attribute line ends the polyline", {u"pl", u"0 0 1 1", u"lc3", u"1 1 2 2"}, "-pP-", {}},
      {"# with a word still ends it", {u"pl", u"0 0 1 1", u"# x", u"1 1 2 2"}, "-pP-", {}},
      {"settings and z lines stay inside a dimension",
       {u"msg", u"z1", u"cn3", u"h#c", u"0 0 10 0", u"cs 5 1 1 0 \"10", u"ci 0 0 1"},
       "-mmmmM-",
       {}},
      {"an entity ends the dimension", {u"msg", u"ci 0 0 1", u"0 0 1 1"}, "-M-", {}},
      {"msg ends a polyline, pl a dimension", {u"pl", u"msg", u"pl", u"pl"}, "-PMP", {}},
      {"blank lines are numbered, not visited",
       {u"pl", u"", u"  \t", u"0 0 1 1", u"#"},
       "-pP",
       {1, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kt53::detail::LineWalk walk;
    std::string places;
    std::vector<int64_t> numbers;
    for (const std::u16string_view line : c.lines) {
      walk.Line(line, [&](const kt53::detail::WalkedLine& l) {
        numbers.push_back(l.number);
        EXPECT_EQ(l.text, line);
        places += l.EndsPolyline()    ? 'P'
                  : l.EndsDimension() ? 'M'
                  : l.inPolyline      ? 'p'
                  : l.inDimension     ? 'm'
                                      : '-';
      });
    }
    EXPECT_EQ(places, c.places);
    if (!c.numbers.empty()) {
      EXPECT_EQ(numbers, c.numbers);
    }
    EXPECT_EQ(walk.Number(), static_cast<int64_t>(c.lines.size()));
  }
}

// What the walk prepares for the next entity and numbers, kept in its own state.
TEST(LineWalk, PreparesTheNextEntityAndNumbersPolylines) {
  kt53::detail::LineWalk walk;
  const auto none = [](const kt53::detail::WalkedLine&) {};
  for (const std::u16string_view line : {u"z1", u"z3", u"hhp12ch", u"pl", u"#", u"pl"}) {
    walk.Line(line, none);
  }
  EXPECT_EQ(walk.State().attrBits, 1 | 4);
  EXPECT_EQ(walk.State().pointNo, 12);
  EXPECT_EQ(walk.State().polylineNo, 2);
  EXPECT_TRUE(walk.State().polyline);
  walk.Line(u"0 0 1 1", none);
  EXPECT_EQ(walk.State().attrBits, 0);
  EXPECT_EQ(walk.State().pointNo, 0);
}

// The fields the table says an entity line's reader takes are the ones it takes: changing one
// of them changes the entity, and a field after the last one it takes changes nothing. The
// answer checker flags that field as dropped by this column.
TEST(Grammar, EntityRowsTakeTheFieldsTheirValuesColumnNames) {
  using A = TJGdataTestAccess;
  const auto entity = [](const std::vector<std::u16string>& fields) {
    std::u16string line;
    for (const std::u16string& f : fields) line += (line.empty() ? u"" : u" ") + f;
    auto d = std::make_unique<TJGdata>();
    A::ReadTempLine(*d, line);
    return d;
  };
  const auto same = [](const TJGdata& a, const TJGdata& b) {
    return kt53::CompareDrawings(a, b).total[static_cast<size_t>(kt53::Change::Unchanged)] == 1;
  };
  for (const GrammarRow& r : kGrammar) {
    if (r.adds == 0 || r.writer != kt53::detail::Writer::kTool) continue;
    SCOPED_TRACE(Narrow(FieldOf(r)));
    const int32_t last = kt53::detail::LastFieldTaken(r.values);
    ASSERT_EQ(last, r.minFields - 1);
    std::vector<std::u16string> fields = {FieldOf(r)};
    for (int32_t k = 1; k < r.minFields; ++k) {
      const std::string v = std::to_string(k * 3 + 1);
      fields.emplace_back(v.begin(), v.end());
    }
    const auto base = entity(fields);
    ASSERT_EQ(base->EntN, 1);
    for (int32_t k = std::max(r.values.first, 1); k <= last; ++k) {
      SCOPED_TRACE(k);
      std::vector<std::u16string> changed = fields;
      changed[static_cast<size_t>(k)] += u"7";
      EXPECT_FALSE(same(*base, *entity(changed)));
    }
    if (r.maxFields == kt53::detail::kAnyCount) {
      std::vector<std::u16string> longer = fields;
      longer.emplace_back(u"99");
      EXPECT_TRUE(same(*base, *entity(longer)));
    }
  }
}

}  // namespace
