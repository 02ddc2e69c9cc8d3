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
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ReadAhead.h"
#include "platform/HeadlessWindow.h"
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
// Only the thread that armed the injector counts: the reader's second thread allocates on
// its own schedule, and a failure there is tested apart.
thread_local bool t_armed_here = false;

}  // namespace

void* operator new(std::size_t n) {
  if (t_armed_here && g_oom.armed && ++g_oom.count == g_oom.fail_at) {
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
  t_armed_here = true;
  bool escaped = false;
  try {
    op();
  } catch (...) {
    escaped = true;
  }
  g_oom.armed = false;
  t_armed_here = false;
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
    EXPECT_FALSE(A::BufferLost(clean));
    const int64_t allocations = g_oom.count;
    ASSERT_GT(allocations, 0) << "the operation allocates nothing, so nothing is tested";
    for (int64_t k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
      TJGdata d;
      c.setup(d);
      EXPECT_FALSE(RunFailing(k, [&] { c.op(d); }));
      ASSERT_TRUE(g_oom.failed);
      ExpectBufferConsistent(d);
      // Whatever the buffer lacks, it must know it did not get whole.
      if (Buffered(d) != Buffered(clean)) {
        EXPECT_TRUE(A::BufferLost(d));
      }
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

// A buffer that lost a line is no answer: saving it writes nothing, fails, and removes the
// host's file as every failed save does, until a fresh buffer is started.
TEST_F(OutOfMemory, BufferThatLostALineIsNotSaved) {
  struct Restart {
    const char* name;
    std::function<void(TJGdata&)> restart;
    std::optional<std::string> saved;  // nullopt: the save fails and the file is gone
  };
  const Restart cases[] = {
      {"nothing restarts the buffer", [](TJGdata&) {}, std::nullopt},
      {"more lines after the lost one", [](TJGdata& d) { d.SendMem(kLine3); }, std::nullopt},
      {"StopJwwGaibu", [](TJGdata& d) { d.StopJwwGaibu(); }, "hq\r\n"},
      {"DataInit", [](TJGdata& d) { d.DataInit(); }, "hq\r\n"},
  };
  fake.UseCodeset("CP932");  // an ANSI code page without a byte-order mark
  for (const Restart& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const std::u16string host = dir.File(u"JWC_TEMP.TXT");
    testing_support::WriteBytes(host, "ci 0 0 5\r\n");
    TJGdata d;
    d.SendMem(kLine1);
    // The second line needs the string's own storage; that allocation fails.
    ASSERT_FALSE(RunFailing(1, [&] { d.SendMem(kLine2); }));
    ASSERT_TRUE(g_oom.failed);
    ASSERT_EQ(Buffered(d), Lines{kLine1});
    ASSERT_TRUE(A::BufferLost(d));
    c.restart(d);
    EXPECT_EQ(d.AnswerBytes(), c.saved.value_or(""));
    EXPECT_EQ(d.SaveTempFile(host), c.saved.has_value());
    EXPECT_EQ(testing_support::ReadBytes(host), c.saved);
  }
}

// Reading stops at the first line that cannot be stored and reports failure: what was read
// is the beginning of the drawing, never a drawing with a hole in it.
TEST_F(OutOfMemory, ReadingStopsAtTheFirstLostLine) {
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(file,
                              "\xEF\xBB\xBF"
                              "cn$<A rather long font name>\r\n"
                              "ch 0 0 1 0 \"a text longer than any inline buffer\r\n"
                              "lgn a group name longer than any inline buffer\r\n"
                              "ci 0 0 5\r\n"
                              "cn$<Another font name, also rather long>\r\n"
                              "ch 0 0 1 0 \"a second text, longer than any inline buffer\r\n"
                              "0 0 1 1\r\n");
  // Read on this thread alone, and with a second thread decoding ahead in batches of one
  // line, where a failure of the interpretation must stop the second thread too.
  const kt53::detail::ReadAheadSettings saved = kt53::detail::ReadAhead();
  for (const uint64_t min_bytes : {uint64_t{UINT64_MAX}, uint64_t{0}}) {
    kt53::detail::ReadAhead() = {min_bytes, 1};
    SCOPED_TRACE(min_bytes == 0 ? "two threads" : "one thread");
    TJGdata clean;
    bool read = false;
    ASSERT_FALSE(RunFailing(0, [&] { read = clean.OpenTempFile(file); }));
    ASSERT_TRUE(read);
    ASSERT_EQ(clean.EntN, 4);
    const int64_t allocations = g_oom.count;
    for (int64_t k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
      TJGdata d;
      read = true;
      EXPECT_FALSE(RunFailing(k, [&] { read = d.OpenTempFile(file); }));
      ASSERT_TRUE(g_oom.failed);
      EXPECT_FALSE(read);
      ASSERT_LE(d.EntN, clean.EntN);
      for (int32_t i = 0; i < d.EntN; ++i) {
        const TJwwEntNo& e = d.EntNo[static_cast<size_t>(i)];
        ASSERT_EQ(e.yn, clean.EntNo[static_cast<size_t>(i)].yn) << "entity " << i;
        if (e.yn != 4) continue;
        // A text read after a lost font line would carry the wrong font.
        const TJwwEntText& t = d.EntText[static_cast<size_t>(e.no)];
        const TJwwEntText& want = clean.EntText[static_cast<size_t>(e.no)];
        EXPECT_EQ(t.fo, want.fo) << "entity " << i;
        EXPECT_EQ(t.st, want.st) << "entity " << i;
      }
      // The group name comes before the circle: a circle read means the name was read.
      if (d.EntN >= 3) {
        EXPECT_EQ(d.LGrpName[0], clean.LGrpName[0]);
      }
    }
  }
  kt53::detail::ReadAhead() = saved;
}

// The whole run of the tool, with each of its allocations failing in turn: whatever fails,
// the host never finds its own file as the answer (it would draw its entities again). The
// answer is the clipboard's text or the no-data comment, or there is no file at all; only
// a run without memory for its own folder's name touches no file.
struct ToolOutcome {
  bool escaped = false;
  bool folder_found = true;
  std::optional<std::string> answer;
};

TEST(OutOfMemoryTool, TheHostNeverGetsItsOwnFileBack) {
  const std::string host = "\xEF\xBB\xBFlg0\r\n0 0 10 0\r\nci 5 5 2\r\n";
  for (const bool with_text : {false, true}) {
    SCOPED_TRACE(with_text ? "clipboard with text" : "clipboard without text");
    const auto run = [&](int64_t fail_at) {
      testing_support::TempDir dir;
      testing_support::FakeServices fake;
      fake.exe_path = dir.File(u"kt53.exe");
      if (with_text) fake.clipboard = u"1 2 3 4";
      testing_support::WriteBytes(dir.File(u"JWC_TEMP.TXT"), host);
      kt53::detail::HeadlessWindow window;
      ToolOutcome out;
      out.escaped = RunFailing(fail_at, [&] {
        TForm1 form(window);
        form.FormShow();
        out.folder_found = form.FolderFound();
      });
      out.answer = testing_support::ReadBytes(dir.File(u"JWC_TEMP.TXT"));
      return out;
    };
    const ToolOutcome clean = run(0);
    ASSERT_FALSE(clean.escaped);
    ASSERT_TRUE(clean.answer.has_value());
    ASSERT_NE(*clean.answer, host);
    const int64_t allocations = g_oom.count;
    ASSERT_GT(allocations, 0);
    for (int64_t k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
      const ToolOutcome out = run(k);
      EXPECT_FALSE(out.escaped);
      if (!out.folder_found) {
        EXPECT_EQ(out.answer, host);
      } else if (out.answer) {
        EXPECT_EQ(*out.answer, *clean.answer);
      }
    }
  }
}

// The answer checker, with each of its allocations failing in turn: nothing escapes, and the
// result is the clean run's findings or out of memory, never a part of the findings.
TEST(OutOfMemoryCheck, AFileCheckEndsInOutOfMemoryOrTheWholeFindings) {
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(
      file, "\xEF\xBB\xBFpl\r\n0 0 1 1\r\nzz a rather long unknown line\r\nci 0 0 1e999\r\n");
  kt53::CheckedFile clean;
  ASSERT_FALSE(RunFailing(0, [&] { clean = kt53::CheckAnswerFile(file); }));
  ASSERT_EQ(clean.status, kt53::OpenStatus::Ok);
  ASSERT_EQ(clean.findings.size(), 3u);
  const int64_t allocations = g_oom.count;
  ASSERT_GT(allocations, 0);
  for (int64_t k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
    kt53::CheckedFile checked;
    EXPECT_FALSE(RunFailing(k, [&] { checked = kt53::CheckAnswerFile(file); }));
    if (checked.status == kt53::OpenStatus::Ok) {
      // A failure that the reading gets round (a smaller piece) changes nothing.
      ASSERT_EQ(checked.findings.size(), clean.findings.size());
      for (size_t i = 0; i < clean.findings.size(); ++i) {
        EXPECT_EQ(checked.findings[i].reason, clean.findings[i].reason);
      }
    } else {
      EXPECT_EQ(checked.status, kt53::OpenStatus::OutOfMemory);
      EXPECT_TRUE(checked.findings.empty());
    }
  }
}

}  // namespace
