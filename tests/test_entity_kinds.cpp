// The table of entity kinds: codes, records, lists and the generic access built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "exchange/RecordFields.h"
#include "support/TestAccess.h"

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
