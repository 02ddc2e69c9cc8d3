// Running out of memory inside a public call: each operation is run once for every
// allocation it makes, with that one allocation failing. Nothing may escape, and what was
// stored must stay consistent: counts match their contents, a lost line is not cached as
// sent, and no half-filled record is listed. Global operator new is replaced in this file,
// which is why it is an executable of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "exchange/JwwGaibu.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"

namespace {

// While armed, allocations are counted and the one numbered fail_at throws.
struct Injector {
  bool armed = false;
  int64_t count = 0;
  int64_t fail_at = 0;  // 0: none fails
  bool failed = false;
};
Injector g_oom;

}  // namespace

void* operator new(std::size_t n) {
  if (g_oom.armed && ++g_oom.count == g_oom.fail_at) {
    g_oom.failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
// The library's temporary buffers come from these; they must fail and free alike.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
  return ::operator new(n, tag);
}
// Kept out of line: inlined next to a new-expression, free() would look mismatched.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using A = TJGdataTestAccess;
using Lines = std::vector<std::u16string>;

// Long enough that no copy fits into a string's inline storage, so copies allocate. They
// are made before any run: the test's own allocations must not be the ones that fail.
const std::u16string kFont = u"<A rather long font name>";
const std::u16string kText = u"a text longer than any inline buffer";
const std::u16string kLine1 = u"first line of the buffer";
const std::u16string kLine2 = u"second line of the buffer";
const std::u16string kLine3 = u"third line of the buffer";

Lines Buffered(const TJGdata& d) {
  return Lines(d.t_Mem.begin(), d.t_Mem.begin() + std::max(d.t_MemN, 0));
}

// The buffer's count covers exactly its non-empty lines.
void ExpectBufferConsistent(const TJGdata& d) {
  ASSERT_GE(d.t_MemN, 0);
  ASSERT_LE(static_cast<size_t>(d.t_MemN), d.t_Mem.size());
  for (size_t i = 0; i < d.t_Mem.size(); ++i) {
    EXPECT_EQ(d.t_Mem[i].empty(), i >= static_cast<size_t>(d.t_MemN)) << "slot " << i;
  }
}

// Runs op with allocation number fail_at failing; true when an exception escaped.
bool RunFailing(int64_t fail_at, const std::function<void()>& op) {
  g_oom = Injector{true, 0, fail_at, false};
  bool escaped = false;
  try {
    op();
  } catch (...) {
    escaped = true;
  }
  g_oom.armed = false;
  return escaped;
}

struct Case {
  const char* name;
  std::function<void(TJGdata&)> setup;
  std::function<void(TJGdata&)> op;
  // Checks the object after a run; `clean` holds it after the run in which nothing failed.
  std::function<void(TJGdata& d, TJGdata& clean)> check;
};

class OutOfMemory : public testing::Test {
 protected:
  // The whole-drawing output polls Escape; the fake keeps the real keyboard out of it.
  testing_support::FakeServices fake;

  static void Sweep(const Case& c) {
    SCOPED_TRACE(c.name);
    TJGdata clean;
    c.setup(clean);
    ASSERT_FALSE(RunFailing(0, [&] { c.op(clean); }));
    const int64_t allocations = g_oom.count;
    ASSERT_GT(allocations, 0) << "the operation allocates nothing, so nothing is tested";
    for (int64_t k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
      TJGdata d;
      c.setup(d);
      EXPECT_FALSE(RunFailing(k, [&] { c.op(d); }));
      ASSERT_TRUE(g_oom.failed);
      ExpectBufferConsistent(d);
      c.check(d, clean);
    }
  }
};

void NoSetup(TJGdata& d) { d.S_Init(); }

// A one-line command: its line is there whole, or not at all.
void LineOrNothing(TJGdata& d, TJGdata& clean) {
  const Lines got = Buffered(d);
  if (!got.empty()) {
    EXPECT_EQ(got, Buffered(clean));
  }
}

TEST_F(OutOfMemory, SendMemDropsOnlyTheLineThatFailed) {
  Sweep({"SendMem", NoSetup,
         [](TJGdata& d) {
           d.SendMem(kLine1);
           d.SendMem(kLine2);
           d.SendMem(kLine3);
         },
         [](TJGdata& d, TJGdata&) {
           const Lines got = Buffered(d);
           EXPECT_TRUE(got == (Lines{kLine2, kLine3}) || got == (Lines{kLine1, kLine3}) ||
                       got == (Lines{kLine1, kLine2}))
               << got.size() << " lines";
         }});
}

TEST_F(OutOfMemory, EntityCommandsSendWholeLinesOrNothing) {
  const Case cases[] = {
      {"S_Line", NoSetup, [](TJGdata& d) { d.S_Line(1.25, 2.5, 3.75, 4.125); }, LineOrNothing},
      {"S_Text", NoSetup, [](TJGdata& d) { d.S_Text(3, 0.5, 1.5, 1, 0, kText); }, LineOrNothing},
      // The three lines of a dimension only make sense together.
      {"S_Dim", NoSetup, [](TJGdata& d) { d.S_Dim(0, 0, 1, 1, 0.5, 0.5, 1, 0, kText); },
       LineOrNothing},
      {"S_Dim measured", NoSetup, [](TJGdata& d) { d.S_Dim(0, 0, 1, 1, 0.5, 0.5, 1, 0, u""); },
       LineOrNothing},
  };
  for (const Case& c : cases) Sweep(c);
}

// A command whose line was lost must not remember its value as sent, or the host would
// never get it: sending the same value again must then emit the line.
TEST_F(OutOfMemory, AttributeCacheHoldsOnlyWhatWasBuffered) {
  const Case cases[] = {
      {"S_Font", NoSetup, [](TJGdata& d) { d.S_Font(kFont); },
       [](TJGdata& d, TJGdata& clean) {
         d.S_Font(kFont);
         EXPECT_EQ(Buffered(d), Buffered(clean));
       }},
      {"S_Col", NoSetup, [](TJGdata& d) { d.S_Col(5, 0); },
       [](TJGdata& d, TJGdata& clean) {
         d.S_Col(5, 0);
         EXPECT_EQ(Buffered(d), Buffered(clean));
       }},
      {"S_Mjs free style", NoSetup, [](TJGdata& d) { d.S_Mjs(0, 2.5, 3.5, 0.25, 4, 0); },
       [](TJGdata& d, TJGdata& clean) {
         d.S_Mjs(0, 2.5, 3.5, 0.25, 4, 0);
         EXPECT_EQ(Buffered(d), Buffered(clean));
       }},
  };
  for (const Case& c : cases) Sweep(c);
}

TEST_F(OutOfMemory, FontSetterKeepsTheOldFontOrTheNewOne) {
  Sweep({"A_Font", NoSetup, [](TJGdata& d) { d.A_Font(kFont); },
         [](TJGdata& d, TJGdata& clean) {
           TJGdata before;
           const std::u16string& font = A::w_Font(d);
           EXPECT_TRUE(font == A::w_Font(before) || font == A::w_Font(clean));
         }});
}

TEST_F(OutOfMemory, PolylineBufferCountFollowsItsSegments) {
  Sweep({"S_PLineSet", NoSetup,
         [](TJGdata& d) {
           for (int i = 0; i < 3; ++i) d.S_PLineSet(i, 0, i + 1, 0);
         },
         [](TJGdata& d, TJGdata&) {
           EXPECT_EQ(static_cast<size_t>(d.t_PLineN), d.t_PLine.size());
           EXPECT_EQ(d.t_PLineN, 2) << "exactly the failed segment is missing";
         }});
}

// A record is listed complete, with its index entry, or not at all.
void OneCompleteText(const TJwwEntText* t, const TJGdata& d) {
  ASSERT_EQ(d.EntN, t == nullptr ? 0 : 1);
  if (t == nullptr) return;
  EXPECT_EQ(t->st, kText);
  EXPECT_EQ(t->fo, kFont);
}

TEST_F(OutOfMemory, TextRecordsAreCompleteOrAbsent) {
  const auto withFont = [](TJGdata& d) { d.A_Font(kFont); };
  const Case cases[] = {
      {"A_Text", withFont, [](TJGdata& d) { d.A_Text(0, 0, 0, 1, 0, kText); },
       [](TJGdata& d, TJGdata&) { OneCompleteText(d.EntTextN == 1 ? &d.EntText[0] : nullptr, d); }},
      {"A_Dim", withFont, [](TJGdata& d) { d.A_Dim(0, 0, 3, 4, 0, 0, 1, 0, kText); },
       [](TJGdata& d, TJGdata&) {
         OneCompleteText(d.EntDimN == 1 ? &d.EntDim[0].txt : nullptr, d);
       }},
      {"reader text line", withFont,
       [](TJGdata& d) { A::ReadTempLine(d, u"ch 0 0 1 0 \"a text longer than any inline buffer"); },
       [](TJGdata& d, TJGdata&) { OneCompleteText(d.EntTextN == 1 ? &d.EntText[0] : nullptr, d); }},
  };
  for (const Case& c : cases) Sweep(c);
}

// A drawing with a curve among other entities, on layers other than the drawing's own, so
// that the closing group and layer lines must go out.
void Drawing(TJGdata& d) {
  for (const char16_t* line : {u"bz", u"lg1", u"ly2", u"lc3", u"pl", u"0 0 1 0", u"1 0 1 1", u"#",
                               u"ci 0 0 5", u"ch 0 0 1 0 \"some text of the drawing", u"pl",
                               u"5 5 6 6", u"6 6 7 5", u"#", u"sl 0 0 4 0 4 3 0 3"}) {
    A::ReadTempLine(d, line);
  }
  d.S_Init();
  d.CurLGrp = 5;
  d.CurLay = 7;
}

// However the walk was cut short, it ends with the drawing's group and layer, and every
// polyline block it opened is closed.
void ClosedWalk(TJGdata& d, TJGdata& clean) {
  const Lines got = Buffered(d);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2], u"lg5");
  EXPECT_EQ(got.back(), u"ly7");
  const Lines all = Buffered(clean);
  for (const std::u16string& line : got) {
    EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << "a line of no entity";
  }
  int32_t open = 0;
  for (const std::u16string& line : got) {
    if (line == u"pl") ++open;
    if (line == u"#") --open;
    EXPECT_TRUE(open == 0 || open == 1);
  }
  EXPECT_EQ(open, 0);
}

TEST_F(OutOfMemory, WholeDrawingOutputAlwaysCloses) {
  const Case cases[] = {
      {"S_EntAll", Drawing, [](TJGdata& d) { d.S_EntAll(-1, -1, -1, -1, -1, -1, -1, -1); },
       ClosedWalk},
      {"S_EntAllp", Drawing, [](TJGdata& d) { d.S_EntAllp(-1, -1, -1, -1, -1, -1, -1, -1); },
       ClosedWalk},
  };
  for (const Case& c : cases) Sweep(c);
}

}  // namespace
