// The table of entity kinds: codes, records, lists and the generic access built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/RecordFields.h"
#include "support/LineCompare.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"

namespace {

using kt53::Code;
using K = kt53::EntityKind;

// The codes of the entity index as the host knows them, and each kind's record.
static_assert(Code(K::Line) == 1 && Code(K::Circle) == 2 && Code(K::Arc) == 3);
static_assert(Code(K::Text) == 4 && Code(K::Point) == 5 && Code(K::Mark) == 6);
static_assert(Code(K::Dim) == 7 && Code(K::Block) == 8 && Code(K::Solid2) == 9);
static_assert(Code(K::Solid3) == 10 && Code(K::Solid4) == 11 && Code(K::SolidC) == 12);
static_assert(Code(K::SolidE) == 13 && Code(K::SolidO) == 14 && Code(K::SolidG) == 15);
static_assert(std::is_same_v<kt53::Record<K::Point>, TJwwEntPnt>);
static_assert(std::is_same_v<kt53::Record<K::Mark>, TJwwEntMark>);
static_assert(std::is_same_v<kt53::Record<K::SolidE>, TJwwEntSldC>);
static_assert(std::is_same_v<kt53::Record<K::SolidG>, TJwwEntSldD>);
static_assert(kt53::KindName(6) == "mark" && kt53::KindName(0).empty());

// Every row pairs its code with its own list: adding a record of kind K indexes it under
// K's code and grows only K's list and count.
TEST(EntityKinds, EveryRowAddsToItsOwnList) {
  TJGdata d;
  std::set<std::string_view> names, fields;
  std::set<const void*> lists, counts;
  int32_t visited = 0;
  kt53::ForEachKind([&](auto k) {
    constexpr K kind = k.value;
    SCOPED_TRACE(std::string(kt53::KindTraits<kind>::name));
    EXPECT_EQ(Code(kind), ++visited);  // code order, no gap
    names.insert(kt53::KindTraits<kind>::name);
    fields.insert(kt53::KindTraits<kind>::field);
    lists.insert(&kt53::List<kind>(d));
    counts.insert(&kt53::Count<kind>(d));

    const int32_t before = d.EntN;
    kt53::Record<kind>* r = kt53::AddRecord<kind>(d);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, kt53::At<kind>(d, 0));
    EXPECT_EQ(d.EntN, before + 1);
    EXPECT_EQ(d.EntNo[static_cast<size_t>(before)].yn, Code(kind));
    EXPECT_EQ(d.EntNo[static_cast<size_t>(before)].no, 0);
    EXPECT_EQ(kt53::Count<kind>(d), 1);
    EXPECT_EQ(kt53::List<kind>(d).size(), 1000u);
    EXPECT_EQ(kt53::RecordCount(d), visited);
  });
  EXPECT_EQ(visited, kt53::kEntityKindCount);
  EXPECT_EQ(names.size(), 15u);
  EXPECT_EQ(fields.size(), 15u);
  EXPECT_EQ(lists.size(), 15u);
  EXPECT_EQ(counts.size(), 15u);
  // The rows against the fields of TJGdata by name.
  EXPECT_EQ(&kt53::List<K::Solid3>(d), &d.EntSld3);
  EXPECT_EQ(&kt53::Count<K::Solid3>(d), &d.EntSld3N);
  EXPECT_EQ(&kt53::List<K::SolidE>(d), &d.EntSldE);
  EXPECT_EQ(&kt53::Count<K::Point>(d), &d.EntPntN);

  kt53::ReleaseAllKinds(d);
  EXPECT_EQ(kt53::RecordCount(d), 0);
  EXPECT_TRUE(d.EntSldG.empty());
}

TEST(EntityKinds, VisitKindTakesOnlyTheCodesOneToFifteen) {
  for (int32_t yn : {-1, 0, 16, 1000}) {
    bool called = false;
    EXPECT_FALSE(kt53::VisitKind(yn, [&](auto) { called = true; })) << yn;
    EXPECT_FALSE(called) << yn;
    EXPECT_TRUE(kt53::KindName(yn).empty()) << yn;
  }
  for (int32_t yn = 1; yn <= 15; ++yn) {
    int32_t seen = 0;
    EXPECT_TRUE(kt53::VisitKind(yn, [&](auto k) { seen = Code(k.value); }));
    EXPECT_EQ(seen, yn);
  }
}

// A record is reachable only below both the count and the list's length.
TEST(EntityKinds, AtChecksCountAndLength) {
  TJGdata d;
  ASSERT_NE(kt53::AddRecord<K::Circle>(d), nullptr);
  EXPECT_NE(kt53::At<K::Circle>(d, 0), nullptr);
  EXPECT_EQ(kt53::At<K::Circle>(d, 1), nullptr);
  EXPECT_EQ(kt53::At<K::Circle>(d, -1), nullptr);
  d.EntCircN = 5000;  // a caller's stray count beyond the list
  EXPECT_NE(kt53::At<K::Circle>(d, 999), nullptr);
  EXPECT_EQ(kt53::At<K::Circle>(d, 1000), nullptr);
  // A count the list cannot hold takes no more records.
  EXPECT_EQ(kt53::AddRecord<K::Circle>(d), nullptr);
  EXPECT_EQ(d.EntN, 1);
}

// Gives every value and keyword of a record's line its own value: reals fall by 0.5 from
// 10 along the line (so a ring's inner radius stays inside its outer one and no two corners
// meet), integers a code every kind accepts, strings a visible text.
template <K kind, class R>
void FillLine(R& rec) {
  kt53::ForEachFieldDesc<R>([&](const auto& desc) {
    using D = std::decay_t<decltype(desc)>;
    if constexpr (D::role == kt53::FieldRole::Nested) {
      FillLine<kind>(rec.*D::member);
    } else if constexpr (D::role != kt53::FieldRole::State) {
      auto& v = rec.*D::member;
      if constexpr (std::is_same_v<typename D::Type, double>) {
        v = 10.0 - 0.5 * D::pos;
      } else if constexpr (std::is_same_v<typename D::Type, int32_t>) {
        v = kind == K::SolidE ? 100 : 5;
      } else {
        v = u"s";
      }
    }
  });
}

// The lines S_EntAll sends for d, read by a fresh object.
void SendAndReadBack(TJGdata& d, TJGdata& back) {
  d.S_Init();
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  for (int32_t i = 0; i < d.t_MemN; ++i) {
    TJGdataTestAccess::ReadTempLine(back, d.t_Mem[static_cast<size_t>(i)]);
  }
}

// The descriptions, the reader and the whole-drawing output agree: every value a kind's
// line carries goes out at its place and comes back into the same field.
TEST(RecordFields, EveryLineValueGoesOutAndComesBack) {
  kt53::ForEachKind([&](auto k) {
    constexpr K kind = k.value;
    if constexpr (kind != K::Block) {
      SCOPED_TRACE(std::string(kt53::KindTraits<kind>::name));
      TJGdata d;
      kt53::Record<kind>* rec = kt53::AddRecord<kind>(d);
      ASSERT_NE(rec, nullptr);
      FillLine<kind>(*rec);
      TJGdata back;
      SendAndReadBack(d, back);
      ASSERT_EQ(back.EntN, 1);
      const kt53::Record<kind>* got = kt53::At<kind>(back, 0);
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(kt53::LineValues(*got) == kt53::LineValues(*rec));
    }
  });
}

// One row of the table below: a kind's line as the format gives it, every value a different
// one; the record the format reads from it, its members named by hand; where the description
// puts each value ("name@field"); and the kind's command called with the same values by its
// parameters' names (none for the block placement, which is never sent).
template <K kind>
void ExpectRows(const std::u16string& lines, const kt53::Record<kind>& want,
                const std::string& layout, const std::function<void(TJGdata&)>& command) {
  SCOPED_TRACE(std::string(kt53::KindTraits<kind>::name));
  using R = kt53::Record<kind>;
  EXPECT_EQ(testing_support::LineLayout<R>(), layout);

  // Read: the line's values land in the members the format names.
  TJGdata read;
  size_t count = 0;
  for (size_t at = 0; at <= lines.size(); ++count) {
    const size_t end = std::min(lines.find(u'\n', at), lines.size());
    TJGdataTestAccess::ReadTempLine(read, std::u16string_view(lines).substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(read.EntN, 1);
  const R* got = kt53::At<kind>(read, 0);
  ASSERT_NE(got, nullptr);
  testing_support::ExpectSameLineValues(*got, want);

  if constexpr (kind != K::Block) {
    // Write: the kind's command with the record's line values gives the line back.
    TJGdata sent;
    sent.S_Init();
    std::apply([&](const auto&... v) { (sent.*kt53::KindTraits<kind>::send)(v...); },
               kt53::LineValues(want));
    std::u16string written;
    for (int32_t i = 0; i < sent.t_MemN; ++i) {
      written += (i == 0 ? u"" : u"\n") + sent.t_Mem[static_cast<size_t>(i)];
    }
    EXPECT_EQ(testing_support::U8(written), testing_support::U8(lines));

    // Round trip: the command called by its parameters' names, read back, is the record.
    TJGdata answer;
    answer.S_Init();
    command(answer);
    TJGdata back;
    for (int32_t i = 0; i < answer.t_MemN; ++i) {
      TJGdataTestAccess::ReadTempLine(back, answer.t_Mem[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(back.EntN, 1);
    ASSERT_NE(kt53::At<kind>(back, 0), nullptr);
    testing_support::ExpectSameLineValues(*kt53::At<kind>(back, 0), want);
  }
}

// Each description row against the line the format gives for its kind: a row that names
// another member, stands at another field or is missing fails here with its name.
TEST(RecordFields, EveryRowHoldsTheValueTheFormatPutsThere) {
  ExpectRows<K::Line>(u"1.5 2.5 3.5 4.5", {.att = {}, .x1 = 1.5, .y1 = 2.5, .x2 = 3.5, .y2 = 4.5},
                      "x1@0 y1@1 x2@2 y2@3",
                      [](TJGdata& d) { d.S_Line(/*x1=*/1.5, /*y1=*/2.5, /*x2=*/3.5, /*y2=*/4.5); });
  ExpectRows<K::Circle>(u"ci 1.5 2.5 3.5", {.att = {}, .cx = 1.5, .cy = 2.5, .cr = 3.5},
                        "cx@1 cy@2 cr@3",
                        [](TJGdata& d) { d.S_Circle(/*x=*/1.5, /*y=*/2.5, /*r=*/3.5); });
  ExpectRows<K::Arc>(
      u"ci 1.5 2.5 3.5 4.5 5.5 6.5 7.5",
      {.att = {}, .cx = 1.5, .cy = 2.5, .cr = 3.5, .sa = 4.5, .ea = 5.5, .he = 6.5, .ka = 7.5},
      "cx@1 cy@2 cr@3 sa@4 ea@5 he@6 ka@7", [](TJGdata& d) {
        d.S_Arc(/*x=*/1.5, /*y=*/2.5, /*r=*/3.5, /*sa=*/4.5, /*ea=*/5.5, /*h=*/6.5, /*ka=*/7.5);
      });
  ExpectRows<K::Text>(
      u"cr 1.5 2.5 3.5 4.5 \"a  text",
      {.att = {}, .no = 3, .x1 = 1.5, .y1 = 2.5, .x2 = 3.5, .y2 = 4.5, .fo = {}, .st = u"a  text"},
      "no@kw x1@1 y1@2 x2@3 y2@4 st@5", [](TJGdata& d) {
        d.S_Text(/*no=*/3, /*x1=*/1.5, /*y1=*/2.5, /*x2=*/3.5, /*y2=*/4.5,
                 /*m=*/u"a  text");
      });
  ExpectRows<K::Point>(u"pt 1.5 2.5", {.att = {}, .px = 1.5, .py = 2.5}, "px@1 py@2",
                       [](TJGdata& d) { d.S_Ten(/*x=*/1.5, /*y=*/2.5); });
  ExpectRows<K::Mark>(
      u"pt 1.5 2.5 3.5 4.5 7", {.att = {}, .px = 1.5, .py = 2.5, .bai = 3.5, .ang = 4.5, .cod = 7},
      "px@1 py@2 bai@3 ang@4 cod@5",
      [](TJGdata& d) { d.S_Mark(/*x=*/1.5, /*y=*/2.5, /*bai=*/3.5, /*ang=*/4.5, /*cod=*/7); });
  ExpectRows<K::Dim>(
      u"msg\n1.5 2.5 3.5 4.5\ncs 5.5 6.5 7.5 8.5 \"12",
      {.att = {},
       .lin = {.att = {}, .x1 = 1.5, .y1 = 2.5, .x2 = 3.5, .y2 = 4.5},
       .txt =
           {.att = {}, .no = 2, .x1 = 5.5, .y1 = 6.5, .x2 = 7.5, .y2 = 8.5, .fo = {}, .st = u"12"}},
      "lin.x1@0 lin.y1@1 lin.x2@2 lin.y2@3 txt.no@kw txt.x1@1 txt.y1@2 txt.x2@3 "
      "txt.y2@4 txt.st@5",
      [](TJGdata& d) {
        d.S_Dim(/*lx1=*/1.5, /*ly1=*/2.5, /*lx2=*/3.5, /*ly2=*/4.5, /*tx1=*/5.5,
                /*ty1=*/6.5, /*tx2=*/7.5, /*ty2=*/8.5, /*m=*/u"12");
      });
  ExpectRows<K::Block>(u"BL 1.5 2.5 name", {.att = {}, .px = 1.5, .py = 2.5, .nam = u"name"},
                       "px@1 py@2 nam@3", nullptr);
  ExpectRows<K::Solid2>(
      u"sl 1.5 2.5 3.5 4.5", {.att = {}, .x1 = 1.5, .y1 = 2.5, .x2 = 3.5, .y2 = 4.5},
      "x1@1 y1@2 x2@3 y2@4",
      [](TJGdata& d) { d.S_Solid2(/*x1=*/1.5, /*y1=*/2.5, /*x2=*/3.5, /*y2=*/4.5); });
  ExpectRows<K::Solid3>(
      u"sl 1.5 2.5 3.5 4.5 5.5 6.5",
      {.att = {}, .x1 = 1.5, .y1 = 2.5, .x2 = 3.5, .y2 = 4.5, .x3 = 5.5, .y3 = 6.5},
      "x1@1 y1@2 x2@3 y2@4 x3@5 y3@6", [](TJGdata& d) {
        d.S_Solid3(/*x1=*/1.5, /*y1=*/2.5, /*x2=*/3.5, /*y2=*/4.5, /*x3=*/5.5, /*y3=*/6.5);
      });
  ExpectRows<K::Solid4>(u"sl 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5",
                        {.att = {},
                         .x1 = 1.5,
                         .y1 = 2.5,
                         .x2 = 3.5,
                         .y2 = 4.5,
                         .x3 = 5.5,
                         .y3 = 6.5,
                         .x4 = 7.5,
                         .y4 = 8.5},
                        "x1@1 y1@2 x2@3 y2@4 x3@5 y3@6 x4@7 y4@8", [](TJGdata& d) {
                          d.S_Solid4(/*x1=*/1.5, /*y1=*/2.5, /*x2=*/3.5, /*y2=*/4.5, /*x3=*/5.5,
                                     /*y3=*/6.5,
                                     /*x4=*/7.5, /*y4=*/8.5);
                        });
  const std::string round = "cx@1 cy@2 cr@3 he@4 ka@5 sa@6 da@7 ";
  ExpectRows<K::SolidC>(u"sc 1.5 2.5 3.5 4.5 5.5 6.5 7.5 5",
                        {.att = {},
                         .cx = 1.5,
                         .cy = 2.5,
                         .cr = 3.5,
                         .he = 4.5,
                         .ka = 5.5,
                         .sa = 6.5,
                         .da = 7.5,
                         .fl = 5},
                        round + "fl@8", [](TJGdata& d) {
                          d.S_SolidC(/*x=*/1.5, /*y=*/2.5, /*r=*/3.5, /*h=*/4.5, /*ka=*/5.5,
                                     /*sa=*/6.5,
                                     /*da=*/7.5, /*cod=*/5);
                        });
  ExpectRows<K::SolidE>(u"se 1.5 2.5 3.5 4.5 5.5 6.5 7.5 100",
                        {.att = {},
                         .cx = 1.5,
                         .cy = 2.5,
                         .cr = 3.5,
                         .he = 4.5,
                         .ka = 5.5,
                         .sa = 6.5,
                         .da = 7.5,
                         .fl = 100},
                        round + "fl@8", [](TJGdata& d) {
                          d.S_SolidD(/*x=*/1.5, /*y=*/2.5, /*r=*/3.5, /*h=*/4.5, /*ka=*/5.5,
                                     /*sa=*/6.5,
                                     /*da=*/7.5, /*cod=*/100);
                        });
  ExpectRows<K::SolidO>(u"so 1.5 2.5 9.5 4.5 5.5 6.5 7.5 8.5",
                        {.att = {},
                         .cx = 1.5,
                         .cy = 2.5,
                         .cr = 9.5,
                         .he = 4.5,
                         .ka = 5.5,
                         .sa = 6.5,
                         .da = 7.5,
                         .ri = 8.5},
                        round + "ri@8", [](TJGdata& d) {
                          d.S_SolidO(/*x=*/1.5, /*y=*/2.5, /*r=*/9.5, /*h=*/4.5, /*ka=*/5.5,
                                     /*sa=*/6.5,
                                     /*da=*/7.5, /*ri=*/8.5);
                        });
  ExpectRows<K::SolidG>(u"sg 1.5 2.5 9.5 4.5 5.5 6.5 7.5 8.5",
                        {.att = {},
                         .cx = 1.5,
                         .cy = 2.5,
                         .cr = 9.5,
                         .he = 4.5,
                         .ka = 5.5,
                         .sa = 6.5,
                         .da = 7.5,
                         .ri = 8.5},
                        round + "ri@8", [](TJGdata& d) {
                          d.S_SolidG(/*x=*/1.5, /*y=*/2.5, /*r=*/9.5, /*h=*/4.5, /*ka=*/5.5,
                                     /*sa=*/6.5,
                                     /*da=*/7.5, /*ri=*/8.5);
                        });
}

// Sets the real at place `at` of a walk through rec's fields, nested ones included, to v;
// the number of reals passed.
template <class R>
size_t SetReal(R& rec, size_t at, double v) {
  size_t seen = 0;
  kt53::ForEachField(rec, [&](std::string_view, auto& f) {
    using T = std::decay_t<decltype(f)>;
    if constexpr (std::is_same_v<T, double>) {
      if (seen++ == at) f = v;
    } else if constexpr (kt53::kDescribed<T>) {
      seen += SetReal(f, at >= seen ? at - seen : SIZE_MAX, v);
    }
  });
  return seen;
}

// Every real of every record counts for the finiteness check, nested ones included: an
// entity with any one of them infinite or NaN is not sent, nor are its attribute lines.
TEST(RecordFields, AnyRealNotFiniteKeepsTheEntityBack) {
  kt53::ForEachKind([&](auto k) {
    constexpr K kind = k.value;
    if constexpr (kind != K::Block) {
      kt53::Record<kind> filled;
      FillLine<kind>(filled);
      const size_t reals = SetReal(filled, SIZE_MAX, 0.0);
      ASSERT_GT(reals, 0u);
      for (size_t r = 0; r < reals; ++r) {
        for (const double bad :
             {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
          SCOPED_TRACE(testing::Message()
                       << kt53::KindTraits<kind>::name << ", real " << r << " = " << bad);
          TJGdata d;
          kt53::Record<kind>* rec = kt53::AddRecord<kind>(d);
          ASSERT_NE(rec, nullptr);
          *rec = filled;
          SetReal(*rec, r, bad);
          EXPECT_FALSE(kt53::Finite(*rec));
          d.S_Init();
          d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
          EXPECT_EQ(d.t_MemN, 2);  // the closing group and layer lines alone
        }
      }
      EXPECT_TRUE(kt53::Finite(filled));
    }
  });
}

// The visitor hands over each field in the order of the description, by reference.
TEST(RecordFields, ForEachFieldGivesNamesInLineOrder) {
  TJwwEntArc arc;
  std::vector<std::string_view> names;
  kt53::ForEachField(arc, [&](std::string_view name, auto& v) {
    names.push_back(name);
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>) v = 2.0;
  });
  EXPECT_EQ(names,
            (std::vector<std::string_view>{"att", "cx", "cy", "cr", "sa", "ea", "he", "ka"}));
  EXPECT_EQ(arc.ka, 2.0);
  const TJwwEntDim dim{};
  names.clear();
  kt53::ForEachField(dim, [&](std::string_view name, const auto&) { names.push_back(name); });
  EXPECT_EQ(names, (std::vector<std::string_view>{"att", "lin", "txt"}));
}

}  // namespace
