// The toolkit for tool authors: walking the drawing by kind, deleting and replacing
// entities, polylines from points, sending one entity, named overrides, the Escape result of
// the whole-drawing output, the detailed open result and the answer's chosen encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "exchange/Toolkit.h"
#include "support/TestSupport.h"
#include "util/MyFunc.h"

namespace {

using kt53::EntityKind;
using kt53::EntityRef;
using kt53::EntOverrides;
using Lines = std::vector<std::string>;
using testing_support::Buffered;
using testing_support::U16;
using testing_support::U8;

std::u16string Fixture(const std::string& name) { return U16(std::string(KT53_TEST_DATA) + name); }

// A drawing with every kind, a polyline of three segments and two plain lines at the end.
testing::AssertionResult LoadEveryKind(TJGdata& d) {
  if (!d.OpenTempFile(Fixture("/output/every_kind.txt"))) {
    return testing::AssertionFailure() << "every_kind.txt not read";
  }
  if (d.EntN != 22) return testing::AssertionFailure() << "EntN " << d.EntN << ", not 22";
  return testing::AssertionSuccess();
}

// The kinds of every_kind.txt in drawing order, read off the file by hand.
const std::vector<int32_t> kEveryKindCodes = {1, 2, 3, 11, 10, 9, 12, 13, 14, 15, 5,
                                              6, 4, 4, 4,  7,  7, 8,  1,  1,  1,  1};

std::vector<int32_t> WalkedCodes(const TJGdata& d) {
  std::vector<int32_t> codes;
  kt53::ForEachEntity(d,
                      [&](EntityRef ref, const auto&) { codes.push_back(kt53::Code(ref.kind)); });
  return codes;
}

int32_t SumOfCounts(const TJGdata& d) {
  int32_t sum = 0;
  kt53::ForEachKind([&](auto k) { sum += kt53::Count<k.value>(d); });
  return sum;
}

// What S_EntAll and S_EntAllp send, one after the other, on a fresh pen state.
Lines WholeOutput(TJGdata& d) {
  d.StopJwwGaibu();
  d.S_Init();
  d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1);
  d.S_Init();
  d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1);
  return Buffered(d);
}

class Toolkit : public testing::Test {
 protected:
  testing_support::FakeServices fake;  // the walk never asks the real keyboard
  testing_support::TempDir dir;
};

TEST_F(Toolkit, WalkVisitsEveryEntityInDrawingOrderWithItsTypedRecord) {
  TJGdata d;
  ASSERT_TRUE(LoadEveryKind(d));
  EXPECT_EQ(WalkedCodes(d), kEveryKindCodes);
  EXPECT_EQ(d.EntCount(), 22);

  int32_t visited = 0;
  kt53::ForEachEntity(d, [&](EntityRef ref, auto& rec) {
    SCOPED_TRACE(ref.index);
    EXPECT_EQ(ref.index, visited++);
    const TJwwEntNo e = d.EntNo[static_cast<size_t>(ref.index)];
    EXPECT_EQ(kt53::Code(ref.kind), e.yn);
    EXPECT_EQ(ref.no, e.no);
    // The record handed over is the one in the list, and the attributes are its own.
    kt53::VisitKind(e.yn, [&](auto k) {
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(rec)>, kt53::Record<k.value>>) {
        EXPECT_EQ(&rec, kt53::At<k.value>(d, e.no));
      } else {
        ADD_FAILURE() << "record type does not match kind " << e.yn;
      }
    });
    EXPECT_EQ(kt53::AttrAt(d, ref.index), &rec.att);
  });
  EXPECT_EQ(visited, 22);

  // Through the attributes a tool changes the record itself.
  kt53::AttrAt(d, 1)->Col = 6;
  EXPECT_EQ(d.EntCirc[0].att.Col, 6);
}

TEST_F(Toolkit, EntriesThatNameNoEntityAreSkipped) {
  struct Case {
    const char* name;
    TJwwEntNo entry;
  } const cases[] = {
      {"kind 0 (switched off)", {0, 0}}, {"kind 16", {16, 0}},
      {"negative kind", {-2, 0}},        {"negative position", {1, -1}},
      {"position at the count", {2, 1}}, {"position past the list", {1, 5000}},
      {"block past its count", {8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    ASSERT_TRUE(LoadEveryKind(d));
    d.SetEntNo(c.entry.yn, c.entry.no);
    EXPECT_EQ(WalkedCodes(d), kEveryKindCodes);
    EXPECT_EQ(d.EntCount(), 22);
    EXPECT_FALSE(kt53::EntityAt(d, 22).has_value());
    EXPECT_EQ(kt53::AttrAt(d, 22), nullptr);
    EXPECT_FALSE(d.DeleteEnt(22));
    EXPECT_FALSE(d.S_Ent(22));
    EXPECT_EQ(d.EntN, 23) << "the entry itself is left alone";
  }
  TJGdata d;
  ASSERT_TRUE(LoadEveryKind(d));
  for (int32_t i : {-1, 22, 1000}) {
    EXPECT_FALSE(kt53::EntityAt(d, i).has_value());
    EXPECT_EQ(kt53::AttrAt(d, i), nullptr);
  }
  // A count beyond the index array: only what the array holds is walked.
  d.EntN = 5000;
  EXPECT_EQ(d.EntCount(), 22);
}

TEST_F(Toolkit, ViewsAreSizedToTheCountAndClampedToTheList) {
  TJGdata d;
  d.A_Line(0, 0, 1, 0);
  ASSERT_EQ(d.EntLine.size(), 1000u);
  EXPECT_EQ(kt53::Entities<EntityKind::Line>(d).size(), 1u);
  EXPECT_EQ(kt53::Entities<EntityKind::Circle>(d).size(), 0u);
  d.EntLineN = 4000;  // a caller's stray count
  EXPECT_EQ(kt53::Entities<EntityKind::Line>(d).size(), 1000u);
  d.EntLineN = -3;
  EXPECT_TRUE(kt53::Entities<EntityKind::Line>(std::as_const(d)).empty());
}

// Deleting must leave the drawing as if the entities had never been there: the walk and the
// counts agree, and both outputs equal those of the drawing with the entries switched off.
TEST_F(Toolkit, DeleteRemovesRecordsAndKeepsCountsAndOutputConsistent) {
  struct Case {
    const char* name;
    std::vector<int32_t> positions;  // index positions to delete
    std::vector<int32_t> plain;      // lines left alone of their polyline: sent as plain lines
  } const cases[] = {
      {"first entity", {0}, {}},
      {"last entity", {21}, {}},
      {"a circle, the only one of its kind", {1}, {}},
      {"a middle segment of the polyline", {19}, {18, 20}},
      {"the whole polyline", {18, 19, 20}, {}},
      {"a dimension and a text", {13, 16}, {}},
      {"every entity",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata batch;
    TJGdata single;
    TJGdata switched;
    ASSERT_TRUE(LoadEveryKind(batch));
    ASSERT_TRUE(LoadEveryKind(single));
    ASSERT_TRUE(LoadEveryKind(switched));
    const auto picked = [&c](int32_t i) {
      return std::find(c.positions.begin(), c.positions.end(), i) != c.positions.end();
    };
    std::vector<int32_t> expectedCodes;
    for (int32_t i = 0; i < 22; ++i) {
      if (picked(i)) {
        switched.EntNo[static_cast<size_t>(i)].yn = 0;
      } else {
        expectedCodes.push_back(kEveryKindCodes[static_cast<size_t>(i)]);
      }
    }
    for (int32_t i : c.plain) {
      switched.EntLine[static_cast<size_t>(switched.EntNo[static_cast<size_t>(i)].no)].CrvNo = 0;
    }
    const int32_t n = static_cast<int32_t>(c.positions.size());
    EXPECT_EQ(batch.DeleteEntIf(picked), n);
    for (auto it = c.positions.rbegin(); it != c.positions.rend(); ++it) {
      EXPECT_TRUE(single.DeleteEnt(*it));
    }
    for (TJGdata* d : {&batch, &single}) {
      EXPECT_EQ(WalkedCodes(*d), expectedCodes);
      EXPECT_EQ(d->EntN, 22 - n);
      EXPECT_EQ(d->EntCount(), 22 - n);
      EXPECT_EQ(SumOfCounts(*d), 22 - n);
      EXPECT_EQ(WholeOutput(*d), WholeOutput(switched));
    }
  }
}

TEST_F(Toolkit, DeleteMovesLaterRecordsUpAndLeavesEmptySlots) {
  TJGdata d;
  for (int i = 0; i < 4; ++i) d.A_Line(i, 0, i, 1);
  d.A_Circle(0, 0, 1);
  ASSERT_TRUE(d.DeleteEnt(1));
  EXPECT_EQ(d.EntLineN, 3);
  EXPECT_EQ(d.EntLine[1].x1, 2.0);
  EXPECT_EQ(d.EntLine[2].x1, 3.0);
  EXPECT_EQ(d.EntLine[3].x1, 0.0) << "a freed slot is empty again";
  EXPECT_EQ(d.EntLine.size(), 1000u);
  const std::vector<std::array<int32_t, 2>> index = {{1, 0}, {1, 1}, {1, 2}, {2, 0}};
  for (size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(d.EntNo[i].yn, index[i][0]);
    EXPECT_EQ(d.EntNo[i].no, index[i][1]);
  }
  EXPECT_EQ(d.EntNo[4].yn, 0);
  // A builder goes on after the last record, and a list emptied by deletion is empty.
  d.A_Line(9, 9, 9, 8);
  EXPECT_EQ(d.EntNo[4].yn, 1);
  EXPECT_EQ(d.EntNo[4].no, 3);
  EXPECT_EQ(d.DeleteEntIf([](int32_t) { return true; }), 5);
  EXPECT_TRUE(d.EntLine.empty());
  EXPECT_TRUE(d.EntNo.empty());
  EXPECT_EQ(d.DeleteEntIf([](int32_t) { return true; }), 0);
}

TEST_F(Toolkit, DeleteByTypedPredicateAndAPickThatThrowsChangesNothing) {
  TJGdata d;
  ASSERT_TRUE(LoadEveryKind(d));
  // Every entity on layer group 15 but its lines: the texts, the dimensions, the block.
  const int32_t removed = kt53::DeleteEntities(d, [](EntityRef ref, const auto& rec) {
    return rec.att.LGrp == 15 && ref.kind != EntityKind::Line;
  });
  EXPECT_EQ(removed, 6);
  EXPECT_EQ(WalkedCodes(d),
            (std::vector<int32_t>{1, 2, 3, 11, 10, 9, 12, 13, 14, 15, 5, 6, 1, 1, 1, 1}));
  EXPECT_EQ(d.DeleteEntIf([](int32_t i) -> bool {
    if (i == 3) throw std::runtime_error("pick failed");
    return true;
  }),
            0);
  EXPECT_EQ(d.EntCount(), 16);
  // Two entries naming one record: removing the record removes both.
  d.SetEntNo(2, 0);
  EXPECT_TRUE(d.DeleteEnt(1));
  EXPECT_EQ(d.EntCount(), 15);
  EXPECT_EQ(d.EntCircN, 0);
}

TEST_F(Toolkit, ReplaceKeepsThePlaceInDrawingOrder) {
  TJGdata d;
  ASSERT_TRUE(LoadEveryKind(d));
  // Same kind: in place.
  const TJwwEntCircle bigger{d.EntCirc[0].att, 7, 8, 9};
  ASSERT_TRUE(kt53::ReplaceEntity<EntityKind::Circle>(d, 1, bigger));
  EXPECT_EQ(d.EntCircN, 1);
  EXPECT_EQ(d.EntCirc[0].cr, 9.0);
  EXPECT_EQ(WalkedCodes(d), kEveryKindCodes);

  // Another kind: the arc (index 2) becomes a point; the lists follow.
  TJwwEntPnt p;
  p.att = d.EntArc[0].att;
  p.px = 1;
  p.py = 2;
  const int32_t points = d.EntPntN;
  ASSERT_TRUE(kt53::ReplaceEntity<EntityKind::Point>(d, 2, p));
  std::vector<int32_t> codes = kEveryKindCodes;
  codes[2] = 5;
  EXPECT_EQ(WalkedCodes(d), codes);
  EXPECT_EQ(d.EntArcN, 0);
  EXPECT_EQ(d.EntPntN, points + 1);
  EXPECT_EQ(d.EntNo[2].no, points);
  EXPECT_EQ(d.EntN, 22);
  EXPECT_EQ(SumOfCounts(d), 22);
  d.S_Init();
  d.S_Ent(2);
  EXPECT_EQ(Buffered(d).back(), "pt 1 2");

  // A line of the polyline replaced by a circle: a later line of its kind moves up.
  const int32_t nextNo = d.EntNo[20].no;
  const double nextX = d.EntLine[static_cast<size_t>(nextNo)].x1;
  ASSERT_TRUE(kt53::ReplaceEntity<EntityKind::Circle>(d, 19, bigger));
  EXPECT_EQ(kt53::EntityAt(d, 19)->kind, EntityKind::Circle);
  EXPECT_EQ(d.EntNo[20].no, nextNo - 1);
  EXPECT_EQ(d.EntLine[static_cast<size_t>(nextNo - 1)].x1, nextX);
  EXPECT_FALSE(kt53::ReplaceEntity<EntityKind::Circle>(d, 22, bigger));
  EXPECT_FALSE(kt53::ReplaceEntity<EntityKind::Circle>(d, -1, bigger));
}

TEST_F(Toolkit, PolylineFromPoints) {
  using P = kt53::Point;
  struct Case {
    const char* name;
    std::vector<P> pts;
    bool closed;
    int32_t segments;
  } const cases[] = {
      {"open", {{0, 0}, {1, 0}, {1, 1}}, false, 2},
      {"closed", {{0, 0}, {1, 0}, {1, 1}}, true, 3},
      {"closed, last point repeats the first", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true, 3},
      {"a repeated point adds no segment", {{0, 0}, {1, 0}, {1, 0}, {1, 1}}, false, 2},
      {"closed with two points is one segment", {{0, 0}, {1, 0}}, true, 1},
      {"one point", {{0, 0}}, true, 0},
      {"no points", {}, false, 0},
      {"all points within 1e-10", {{0, 0}, {5e-11, 0}, {0, 5e-11}}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    d.A_Line(5, 5, 6, 6);
    d.EntLine[0].CrvNo = 4;  // the largest curve number so far
    const int32_t crv = d.A_PLine(c.pts, c.closed);
    EXPECT_EQ(crv, c.segments > 0 ? 5 : 0);
    ASSERT_EQ(d.EntLineN, 1 + c.segments);
    for (int32_t i = 1; i <= c.segments; ++i) EXPECT_EQ(d.EntLine[static_cast<size_t>(i)].CrvNo, 5);
  }

  // A fresh drawing starts at 1; explicit attributes go to every segment; S_EntAllp sends
  // the polyline as one block after the other entities.
  TJGdata d;
  d.A_Circle(0, 0, 1);
  TJwwEntAttr at;
  d.SetEntAttr(at);
  at.Col = 3;
  EXPECT_EQ(d.A_PLine(at, {{0, 0}, {2, 0}, {2, 2}}, true), 1);
  EXPECT_EQ(d.A_PLine({{5, 5}, {6, 5}}, false), 2);
  EXPECT_EQ(d.EntLine[2].att.Col, 3);
  d.S_Init();
  d.S_EntAllp(EntOverrides{});
  EXPECT_EQ(Buffered(d), (Lines{"lg0", "ly0", "lc1", "lt1", "ci 0 0 1", "lc3", "pl", "0 0 2 0",
                                "2 0 2 2", "2 2 0 0", "#", "lc1", "pl", "5 5 6 5", "#"}));
}

// S_EntAllp after S_Init, without the first entity's four attribute lines.
Lines SentWithPolylines(TJGdata& d) {
  d.StopJwwGaibu();
  d.S_Init();
  d.S_EntAllp(EntOverrides{});
  Lines out = Buffered(d);
  out.erase(out.begin(), out.begin() + 4);  // lg0 ly0 lc1 lt1
  return out;
}

// A polyline that loses segments is split where the gap opens, so that no block holds
// segments that do not meet; a part of one segment goes out as a plain line.
TEST_F(Toolkit, PolylinesStayWholeWhenSegmentsLeave) {
  const std::string A = "0 0 1 0", B = "1 0 1 1", C = "1 1 0 1", D = "0 1 0 2", E = "0 1 0 0";
  struct Case {
    const char* name;
    bool closed;                     // the square A B C E, else the open run A B C D
    std::vector<int32_t> positions;  // index positions of segments to delete
    Lines sent;
  } const cases[] = {
      {"first segment", false, {0}, {"ci 5 5 1", "pl", B, C, D, "#"}},
      {"second segment", false, {1}, {A, "ci 5 5 1", "pl", C, D, "#"}},
      {"third segment", false, {2}, {D, "ci 5 5 1", "pl", A, B, "#"}},
      {"last segment", false, {3}, {"ci 5 5 1", "pl", A, B, C, "#"}},
      {"two middle segments", false, {1, 2}, {A, D, "ci 5 5 1"}},
      {"every segment", false, {0, 1, 2, 3}, {"ci 5 5 1"}},
      {"closed, first segment", true, {0}, {"ci 5 5 1", "pl", B, C, E, "#"}},
      {"closed, a middle segment", true, {1}, {"ci 5 5 1", "pl", C, E, A, "#"}},
      {"closed, last segment", true, {3}, {"ci 5 5 1", "pl", A, B, C, "#"}},
      {"closed, two middle segments", true, {1, 2}, {"ci 5 5 1", "pl", E, A, "#"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata one;
    TJGdata batch;
    for (TJGdata* d : {&one, &batch}) {
      ASSERT_EQ(d->A_PLine({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, c.closed ? 0.0 : 2.0}}, false), 1);
      d->A_Circle(5, 5, 1);
    }
    // One at a time, each segment found afresh: a closed polyline that opens moves its lines
    // to start after the gap.
    std::vector<TJwwEntLine> gone;
    for (int32_t i : c.positions) gone.push_back(one.EntLine[static_cast<size_t>(i)]);
    for (const TJwwEntLine& g : gone) {
      int32_t at = -1;
      kt53::ForEachEntity(std::as_const(one), [&](EntityRef ref, const auto& rec) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(rec)>, TJwwEntLine>) {
          if (rec.x1 == g.x1 && rec.y1 == g.y1 && rec.x2 == g.x2 && rec.y2 == g.y2) at = ref.index;
        }
      });
      ASSERT_TRUE(one.DeleteEnt(at));
    }
    EXPECT_EQ(batch.DeleteEntIf([&c](int32_t i) {
      return std::find(c.positions.begin(), c.positions.end(), i) != c.positions.end();
    }),
              static_cast<int32_t>(c.positions.size()));
    EXPECT_EQ(SentWithPolylines(one), c.sent);
    EXPECT_EQ(SentWithPolylines(batch), c.sent);
    // A part that got a new number keeps it apart from the next polyline built.
    const int32_t crv = batch.A_PLine({{7, 7}, {8, 7}, {8, 8}}, false);
    for (const TJwwEntLine& l :
         kt53::Entities<EntityKind::Line>(batch).first(static_cast<size_t>(batch.EntLineN) - 2)) {
      EXPECT_NE(l.CrvNo, crv);
    }
  }

  // A segment replaced by another kind leaves its polyline as a deleted one does.
  TJGdata d;
  d.A_PLine({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}}, false);
  d.A_Circle(5, 5, 1);
  const TJwwEntCircle circle{d.EntCirc[0].att, 9, 9, 1};
  ASSERT_TRUE(kt53::ReplaceEntity<EntityKind::Circle>(d, 1, circle));
  EXPECT_EQ(SentWithPolylines(d), (Lines{A, "ci 9 9 1", "ci 5 5 1", "pl", C, D, "#"}));
  EXPECT_EQ(kt53::EntityAt(d, 1)->kind, EntityKind::Circle) << "the place is kept";
}

// The polyline number is kept between calls, not searched, yet stays above every CrvNo.
TEST_F(Toolkit, PolylineNumbersFollowChangesToTheLines) {
  const std::vector<kt53::Point> run = {{0, 0}, {1, 0}, {1, 1}};
  struct Case {
    const char* name;
    std::function<void(TJGdata&)> change;  // made after a first A_PLine (number 1)
    int32_t next;
  } const cases[] = {
      {"nothing", [](TJGdata&) {}, 2},
      {"a CrvNo written in a changing walk",
       [](TJGdata& d) {
         kt53::ForEachEntity(d, [](EntityRef ref, auto& rec) {
           if constexpr (std::is_same_v<std::remove_cvref_t<decltype(rec)>, TJwwEntLine>) {
             if (ref.index == 1) rec.CrvNo = 40;
           }
         });
       },
       41},
      {"a line added and numbered by hand",
       [](TJGdata& d) {
         d.A_Line(3, 3, 4, 4);
         d.EntLine[static_cast<size_t>(d.EntLineN) - 1].CrvNo = 9;
       },
       10},
      {"a line put in place of a line",
       [](TJGdata& d) {
         TJwwEntLine l = d.EntLine[0];
         l.CrvNo = 12;
         kt53::ReplaceEntity<EntityKind::Line>(d, 0, l);
       },
       13},
      {"every line deleted", [](TJGdata& d) { d.DeleteEntIf([](int32_t) { return true; }); }, 1},
      {"DataInit", [](TJGdata& d) { d.DataInit(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    d.A_Circle(0, 0, 1);
    ASSERT_EQ(d.A_PLine(run, true), 1);
    c.change(d);
    EXPECT_EQ(d.A_PLine(run, false), c.next);
  }
}

// Adding or deleting inside a walk is not meant to be done, but must not read freed memory:
// the walk covers the positions present at its start.
TEST_F(Toolkit, WalkThatChangesTheDrawingStaysWithinIt) {
  TJGdata grow;
  for (int i = 0; i < 999; ++i) grow.A_Line(i, 0, i, 1);  // one short of a block
  int32_t visited = 0;
  kt53::ForEachEntity(grow, [&](EntityRef, auto& rec) {
    ++visited;
    rec.att.Col = 5;
    grow.A_Line(0, 0, 1, 1);  // the list and the index grow, and move
    grow.A_Circle(0, 0, 1);
  });
  EXPECT_EQ(visited, 999);
  EXPECT_EQ(grow.EntN, 999 * 3);

  TJGdata shrink;
  for (int i = 0; i < 999; ++i) shrink.A_Circle(i, 0, 1);
  visited = 0;
  kt53::ForEachEntity(shrink, [&](EntityRef ref, const auto&) {
    ++visited;
    shrink.DeleteEnt(ref.index);  // the next entity moves into this position
  });
  EXPECT_EQ(visited, 500);
  EXPECT_EQ(shrink.EntN, 499);
}

// Replacing many in one call gives what replacing them one at a time gives.
TEST_F(Toolkit, ReplaceManyMatchesReplacingOneAtATime) {
  TJGdata batch;
  TJGdata single;
  LoadEveryKind(batch);
  LoadEveryKind(single);
  std::vector<std::pair<int32_t, TJwwEntCircle>> edits;
  kt53::ForEachEntity(std::as_const(batch), [&](EntityRef ref, const auto& rec) {
    if (ref.kind == EntityKind::Point || ref.kind == EntityKind::Mark ||
        ref.kind == EntityKind::Circle || ref.index == 19) {
      edits.push_back({ref.index, TJwwEntCircle{rec.att, 1.0 * ref.index, 2, 3}});
    }
  });
  edits.push_back({40, TJwwEntCircle{}});  // no entity there
  ASSERT_EQ(edits.size(), 5u);
  EXPECT_EQ(kt53::ReplaceEntities<EntityKind::Circle>(batch, edits), 4);
  for (const auto& [i, c] : edits) {
    EXPECT_EQ(kt53::ReplaceEntity<EntityKind::Circle>(single, i, c), i != 40);
  }
  std::vector<int32_t> codes = kEveryKindCodes;
  codes[10] = codes[11] = codes[19] = 2;
  EXPECT_EQ(WalkedCodes(batch), codes);
  EXPECT_EQ(WalkedCodes(single), codes);
  EXPECT_EQ(batch.EntCircN, 4);
  EXPECT_EQ(SumOfCounts(batch), 22);
  EXPECT_EQ(WholeOutput(batch), WholeOutput(single));
}

// One entity sent by itself goes out exactly as S_EntAll sends it; the named overrides mean
// what the eight arguments mean.
TEST_F(Toolkit, OneEntityAndNamedOverridesMatchTheEightArgumentForms) {
  struct Case {
    const char* name;
    std::array<int32_t, 8> a;
    EntOverrides o;
  } const cases[] = {
      {"keep everything", {-1, -1, -1, -1, -1, -1, -1, -1}, {}},
      {"group and layer", {0, 5, -1, -1, -1, -1, -1, -1}, {.group = 0, .layer = 5}},
      {"out-of-range group keeps", {16, -1, -1, -1, -1, -1, -1, -1}, {.group = 16}},
      {"colour, type, width",
       {-1, -1, 3, 2, 4, -1, -1, -1},
       {.color = 3, .lineType = 2, .width = 4}},
      {"texts", {-1, -1, -1, -1, -1, 2, 3, -1}, {.textColor = 2, .mbs = 3}},
      {"solid colour", {-1, -1, 10, -1, -1, -1, -1, 255}, {.color = 10, .solidColor = 255}},
      {"every field",
       {1, 2, 10, 3, 4, 5, 6, 65280},
       {.group = 1,
        .layer = 2,
        .color = 10,
        .lineType = 3,
        .width = 4,
        .textColor = 5,
        .mbs = 6,
        .solidColor = 65280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& a = c.a;
    TJGdata eight;
    TJGdata named;
    TJGdata one;
    ASSERT_TRUE(LoadEveryKind(eight));
    ASSERT_TRUE(LoadEveryKind(named));
    ASSERT_TRUE(LoadEveryKind(one));
    for (TJGdata* d : {&eight, &named, &one}) d->S_Init();
    eight.S_EntAll(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    EXPECT_TRUE(named.S_EntAll(c.o));
    EXPECT_EQ(Buffered(named), Buffered(eight));

    // The whole-drawing output is "bz", each entity, and the host's group and layer.
    one.SendMem(u"bz");
    for (int32_t i = 0; i < one.EntN; ++i) {
      EXPECT_EQ(one.S_Ent(i, c.o), kEveryKindCodes[static_cast<size_t>(i)] != 8) << i;
    }
    one.S_LGrp(one.CurLGrp);
    one.S_Lay(one.CurLay);
    EXPECT_EQ(Buffered(one), Buffered(eight));

    for (TJGdata* d : {&eight, &named}) {
      d->StopJwwGaibu();
      d->S_Init();
    }
    eight.S_EntAllp(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    EXPECT_TRUE(named.S_EntAllp(c.o));
    EXPECT_EQ(Buffered(named), Buffered(eight));
  }
}

TEST_F(Toolkit, NamedWalksTellWhetherEscapeCutThemShort) {
  struct Case {
    const char* name;
    int32_t downAtPoll;  // 0: never
    bool regroup;
    bool finished;
  } const cases[] = {
      {"S_EntAll runs to the end", 0, false, true},
      {"S_EntAll, Escape at the start", 1, false, false},
      {"S_EntAllp runs to the end", 0, true, true},
      {"S_EntAllp, Escape at the start", 1, true, false},
      {"S_EntAllp, Escape before the first curve", 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t polls = 0;
    fake.escape = [&] { return ++polls == c.downAtPoll; };
    TJGdata d;
    ASSERT_TRUE(LoadEveryKind(d));
    d.S_Init();
    const bool finished = c.regroup ? d.S_EntAllp(EntOverrides{}) : d.S_EntAll(EntOverrides{});
    EXPECT_EQ(finished, c.finished);
    if (!c.finished) {
      EXPECT_EQ(Buffered(d), (Lines{"lg1", "ly2"})) << "only the host's group and layer";
    }
  }
}

TEST_F(Toolkit, OpenTellsWhyItFailedAndWhichEncodingItFound) {
  using kt53::OpenStatus;
  using kt53::TextEncoding;
  fake.UseCodeset("CP932");
  const std::u16string bad = dir.File(u"bad-utf8.txt");
  testing_support::WriteBytes(bad,
                              "\xEF\xBB\xBF"
                              "ci 0 0 1\r\n\xC3\x28\r\n");
  const std::u16string locked = dir.File(u"locked.txt");
  testing_support::WriteBytes(locked, "ci 0 0 1\r\n");
  fake.fail_read = [&](const std::u16string& p) { return p == locked; };
  struct Case {
    const char* name;
    std::u16string file;
    OpenStatus status;
    TextEncoding encoding;
    int32_t entities;
  } const cases[] = {
      {"UTF-8 with mark", Fixture("/reader/drawing-utf8.txt"), OpenStatus::Ok, TextEncoding::Utf8,
       12},
      {"UTF-16 LE", Fixture("/reader/drawing-utf16le.txt"), OpenStatus::Ok, TextEncoding::Utf16LE,
       12},
      {"UTF-16 BE", Fixture("/reader/drawing-utf16be.txt"), OpenStatus::Ok, TextEncoding::Utf16BE,
       12},
      {"code page", Fixture("/reader/drawing-cp932.txt"), OpenStatus::Ok, TextEncoding::Ansi, 12},
      {"missing", dir.File(u"none.txt"), OpenStatus::Missing, TextEncoding::Ansi, 0},
      {"empty name", u"", OpenStatus::Missing, TextEncoding::Ansi, 0},
      {"unreadable", locked, OpenStatus::Unreadable, TextEncoding::Ansi, 0},
      {"invalid UTF-8 after the mark", bad, OpenStatus::InvalidUtf8, TextEncoding::Utf8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata ex;
    TJGdata plain;
    ex.MojiCode = plain.MojiCode = true;
    const kt53::OpenResult r = ex.OpenTempFileEx(c.file);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.encoding, c.encoding);
    EXPECT_EQ(r.ok(), c.status == OpenStatus::Ok);
    // The plain form is the same reading with a yes/no result.
    EXPECT_EQ(plain.OpenTempFile(c.file), r.ok());
    EXPECT_EQ(ex.MojiCode, c.encoding == TextEncoding::Utf8);
    EXPECT_EQ(plain.MojiCode, ex.MojiCode);
    EXPECT_EQ(ex.EntN, c.entities);
    EXPECT_EQ(plain.EntN, c.entities);
  }
}

TEST_F(Toolkit, AnswerInTheChosenEncoding) {
  using kt53::AnswerEncoding;
  fake.UseCodeset("CP932");
  const std::string utf8Mark = "\xEF\xBB\xBF";
  const std::string utf8 = "h#\xE5\x9B\xB3\r\n";  // "h#" and U+56F3
  const std::string cp932 = "h#\x90\x7D\r\n";
  struct Case {
    const char* name;
    bool mojiCode;
    AnswerEncoding enc;
    std::string bytes;
  } const cases[] = {
      {"auto after a UTF-8 file", true, AnswerEncoding::Auto, utf8Mark + utf8},
      {"auto after a code-page file", false, AnswerEncoding::Auto, cp932},
      {"UTF-8 chosen", false, AnswerEncoding::Utf8WithMark, utf8Mark + utf8},
      {"code page chosen", true, AnswerEncoding::Ansi, cp932},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    d.MojiCode = c.mojiCode;
    d.S_Comment(u"\u56F3");
    const std::u16string file = dir.File(u"answer.txt");
    ASSERT_TRUE(d.SaveTempFile(file, c.enc));
    EXPECT_EQ(testing_support::ReadBytes(file), c.bytes);
    if (c.enc == AnswerEncoding::Auto) {
      ASSERT_TRUE(d.SaveTempFile(file));
      EXPECT_EQ(testing_support::ReadBytes(file), c.bytes);
    }
  }
}

}  // namespace
