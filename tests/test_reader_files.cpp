// Whole exchange files through OpenTempFile: one drawing in every encoding the host may
// write, and a second file read into the same object.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/Diff.h"
#include "exchange/JwwGaibu.h"
#include "exchange/ReadAhead.h"
#include "support/TestAccess.h"
#include "support/TestSupport.h"
#include "util/MyFunc.h"

namespace {

using A = TJGdataTestAccess;
using testing_support::U16;
using testing_support::U8;

std::u16string Fixture(const char* name) {
  return U16(std::string(KT53_TEST_DATA) + "/reader/" + name);
}

// Every part of the state that a file can set, as text, so two reads compare in one go.
std::string Dump(TJGdata& d) {
  std::u16string s;
  auto num = [&s](double v) {
    s += RealToText(v);
    s += u' ';
  };
  auto integer = [&s](int32_t v) {
    s += IntToText(v);
    s += u' ';
  };
  auto text = [&s](const std::u16string& t) {
    s += u'[';
    s += t;
    s += u"] ";
  };
  auto att = [&](const TJwwEntAttr& a) {
    for (int32_t v : {a.IPNo, a.LGrp, a.Lay, a.Col, a.Ltp, a.Wid, a.Attr}) integer(v);
  };
  auto line = [&](const TJwwEntLine& l) {
    att(l.att);
    integer(l.CrvNo);
    for (double v : {l.x1, l.y1, l.x2, l.y2}) num(v);
  };
  auto txt = [&](const TJwwEntText& t) {
    att(t.att);
    for (int32_t v : {t.no, t.cc, t.cn}) integer(v);
    for (double v : {t.mw, t.mh, t.md, t.x1, t.y1, t.x2, t.y2}) num(v);
    text(t.fo);
    text(t.st);
  };
  text(d.ZumenFile);
  for (double v : {d.Jikukaku, d.ZumenXsize, d.ZumenYsize, d.AreaX1, d.AreaY1, d.AreaX2, d.AreaY2,
                   d.CurMjsW, d.CurMjsH, d.CurMjsD}) {
    num(v);
  }
  for (double v : d.LGrpScale) num(v);
  for (const TJwwMojisyu& m : d.Mojisyu) {
    for (double v : {m.MjsW, m.MjsH, m.MjsD}) num(v);
    integer(m.MjsC);
  }
  for (int32_t v : d.RGB) integer(v);
  for (int32_t v : {static_cast<int32_t>(d.Zusun), d.CurLGrp, d.CurLay, d.CurCol, d.CurLtp,
                    d.CurWid, d.CurMjs, d.CurMjsC, d.IPointN, static_cast<int32_t>(d.WidF)}) {
    integer(v);
  }
  text(d.CurFont);
  for (const TJwwIndPoint& p : d.IPoints) {
    integer(p.flg);
    num(p.x);
    num(p.y);
    integer(p.sta);
  }
  for (int32_t v : d.LGrpStat) integer(v);
  for (int32_t v : d.LayStat) integer(v);
  for (const auto& t : d.LGrpName) text(t);
  for (const auto& t : d.LayName) text(t);
  s += u"\nindex ";
  for (int32_t i = 0; i < d.EntN; ++i) {
    integer(d.EntNo[static_cast<size_t>(i)].yn);
    integer(d.EntNo[static_cast<size_t>(i)].no);
  }
  s += u"\nlines ";
  for (int32_t i = 0; i < d.EntLineN; ++i) line(d.EntLine[static_cast<size_t>(i)]);
  line(d.EntSunLine);
  s += u"\ncircles ";
  for (int32_t i = 0; i < d.EntCircN; ++i) {
    const auto& c = d.EntCirc[static_cast<size_t>(i)];
    att(c.att);
    for (double v : {c.cx, c.cy, c.cr}) num(v);
  }
  for (int32_t i = 0; i < d.EntArcN; ++i) {
    const auto& c = d.EntArc[static_cast<size_t>(i)];
    att(c.att);
    for (double v : {c.cx, c.cy, c.cr, c.sa, c.ea, c.he, c.ka}) num(v);
  }
  s += u"\ntexts ";
  for (int32_t i = 0; i < d.EntTextN; ++i) txt(d.EntText[static_cast<size_t>(i)]);
  s += u"\npoints ";
  for (int32_t i = 0; i < d.EntPntN; ++i) {
    const auto& p = d.EntPnt[static_cast<size_t>(i)];
    att(p.att);
    num(p.px);
    num(p.py);
  }
  for (int32_t i = 0; i < d.EntMarkN; ++i) {
    const auto& p = d.EntMark[static_cast<size_t>(i)];
    att(p.att);
    for (double v : {p.px, p.py, p.bai, p.ang}) num(v);
    integer(p.cod);
  }
  s += u"\nblocks ";
  for (int32_t i = 0; i < d.EntBlkN; ++i) {
    const auto& b = d.EntBlk[static_cast<size_t>(i)];
    att(b.att);
    num(b.px);
    num(b.py);
    text(b.nam);
  }
  s += u"\ndimensions ";
  for (int32_t i = 0; i < d.EntDimN; ++i) {
    const auto& m = d.EntDim[static_cast<size_t>(i)];
    att(m.att);
    line(m.lin);
    txt(m.txt);
  }
  s += u"\nsolids ";
  for (int32_t i = 0; i < d.EntSld2N; ++i) {
    const auto& q = d.EntSld2[static_cast<size_t>(i)];
    att(q.att);
    integer(q.Color);
    for (double v : {q.x1, q.y1, q.x2, q.y2}) num(v);
  }
  for (int32_t i = 0; i < d.EntSld3N; ++i) {
    const auto& q = d.EntSld3[static_cast<size_t>(i)];
    att(q.att);
    integer(q.Color);
    for (double v : {q.x1, q.y1, q.x2, q.y2, q.x3, q.y3}) num(v);
  }
  for (int32_t i = 0; i < d.EntSld4N; ++i) {
    const auto& q = d.EntSld4[static_cast<size_t>(i)];
    att(q.att);
    integer(q.Color);
    for (double v : {q.x1, q.y1, q.x2, q.y2, q.x3, q.y3, q.x4, q.y4}) num(v);
  }
  for (int32_t i = 0; i < d.EntSldCN; ++i) {
    const auto& q = d.EntSldC[static_cast<size_t>(i)];
    att(q.att);
    integer(q.Color);
    for (double v : {q.cx, q.cy, q.cr, q.he, q.ka, q.sa, q.da}) num(v);
    integer(q.fl);
  }
  for (const auto* list : {&d.EntSldO, &d.EntSldG}) {
    for (const TJwwEntSldD& q : *list) {
      att(q.att);
      integer(q.Color);
      for (double v : {q.cx, q.cy, q.cr, q.he, q.ka, q.sa, q.da, q.ri}) num(v);
    }
  }
  integer(d.EntSldEN);
  for (int32_t i = 0; i < d.EntSldEN; ++i) {
    const auto& q = d.EntSldE[static_cast<size_t>(i)];
    for (double v : {q.cx, q.cy, q.cr, q.he, q.ka, q.sa, q.da}) num(v);
  }
  for (int32_t v : {d.EntSld2N, d.EntSldON, d.EntSldGN, d.EntBlkN, d.EntMarkN}) integer(v);
  s += u"\npen ";
  for (int32_t v :
       {A::w_LGrp(d), A::w_Lay(d), A::w_Col(d), A::w_Ltp(d), A::w_Wid(d), A::w_Mjs(d), A::w_Mbs(d),
        A::w_PtCol(d), A::w_SlCol(d), A::w_CrvNo(d), A::w_Attr(d), A::w_IPNo(d)}) {
    integer(v);
  }
  text(A::w_Font(d));
  return U8(s);
}

class ReaderFiles : public testing::Test {
 protected:
  void SetUp() override { fake_.UseCodeset("CP932"); }
  testing_support::FakeServices fake_;
};

// What the fixture holds, checked once on the UTF-8 copy.
TEST_F(ReaderFiles, ReadsTheDrawing) {
  TJGdata d;
  d.OpenTempFile(Fixture("drawing-utf8.txt"));
  EXPECT_TRUE(d.MojiCode);
  EXPECT_EQ(d.ZumenFile, U16("C:\\図面\\サンプル 1.zumen"));
  EXPECT_EQ(d.LGrpScale[15], 50.0);
  EXPECT_EQ(d.ZumenXsize, 420.0);
  EXPECT_EQ(d.Mojisyu[10].MjsD, 0.5);
  EXPECT_EQ(d.RGB[8], 8421504);
  EXPECT_EQ(d.AreaX1, -10.0);
  EXPECT_EQ(d.LGrpName[0], U16("基本 図"));
  EXPECT_EQ(d.LGrpStat[1], 2);
  EXPECT_EQ(d.LayStat[1 * 16 + 1], 3);
  EXPECT_EQ(d.LayName[1 * 16 + 1], U16("壁 外側"));
  EXPECT_EQ(d.IPointN, 2);
  EXPECT_EQ(d.IPoints[2].sta, 2);
  EXPECT_EQ(d.CurLGrp, 0);
  EXPECT_EQ(d.CurLay, 1);
  EXPECT_EQ(d.CurCol, 2);
  EXPECT_EQ(d.CurMjs, 3);
  EXPECT_TRUE(d.WidF);
  EXPECT_EQ(d.CurFont, U16("ＭＳ 明朝"));

  EXPECT_EQ(d.EntN, 12);
  ASSERT_EQ(d.EntCircN, 1);
  EXPECT_EQ(d.EntCirc[0].att.Attr, 1);
  EXPECT_EQ(d.EntCirc[0].att.IPNo, 1);
  EXPECT_EQ(d.EntArc[0].att.Attr, 0);
  ASSERT_EQ(d.EntTextN, 1);
  EXPECT_EQ(d.EntText[0].st, U16("あいう  \"テスト\" "));
  EXPECT_EQ(d.EntText[0].fo, U16("ＭＳ 明朝"));
  EXPECT_EQ(d.EntText[0].mw, 3.0);
  EXPECT_EQ(d.EntText[0].att.Col, 3);
  EXPECT_EQ(d.EntPnt[0].att.Col, 5);
  EXPECT_EQ(d.EntMark[0].cod, 3);
  EXPECT_EQ(d.EntBlk[0].nam, U16("部品 A"));
  ASSERT_EQ(d.EntLineN, 2);
  EXPECT_EQ(d.EntLine[0].CrvNo, 1);
  EXPECT_EQ(d.EntLine[1].CrvNo, 1);
  EXPECT_EQ(d.EntSld4N, 1);
  EXPECT_EQ(d.EntSld3N, 1);  // P3 = P2: the corner is dropped
  EXPECT_EQ(d.EntSld4[0].Color, 255);
  EXPECT_EQ(d.EntSldCN, 1);
  ASSERT_EQ(d.EntDimN, 1);
  EXPECT_EQ(d.EntDim[0].lin.x2, 100.0);
  EXPECT_EQ(d.EntDim[0].txt.st, u"100");
  EXPECT_EQ(d.EntNo[11].yn, 7);
}

TEST_F(ReaderFiles, EveryEncodingReadsToTheSameState) {
  TJGdata reference;
  reference.OpenTempFile(Fixture("drawing-utf8.txt"));
  const std::string expected = Dump(reference);

  struct Case {
    const char* file;
    bool utf8;
  };
  const Case cases[] = {
      {"drawing-utf16le.txt", false}, {"drawing-utf16be.txt", false}, {"drawing-cp932.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TJGdata d;
    d.OpenTempFile(Fixture(c.file));
    EXPECT_EQ(d.MojiCode, c.utf8);
    EXPECT_EQ(Dump(d), expected);
  }
}

TEST_F(ReaderFiles, AnsiFixtureIsRealCp932) {
  // あ is 82 A0 and 明 is 96 BE in CP932: the file carries the code page's bytes, not UTF-8.
  const auto bytes = testing_support::ReadBytes(Fixture("drawing-cp932.txt"));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_NE(bytes->find("\x82\xA0"), std::string::npos);
  EXPECT_NE(bytes->find("\x96\xBE"), std::string::npos);
  EXPECT_EQ(bytes->find("\xE3\x81\x82"), std::string::npos);
}

TEST_F(ReaderFiles, SecondFileAddsToTheFirst) {
  TJGdata once;
  once.OpenTempFile(Fixture("drawing-utf8.txt"));
  TJGdata d;
  d.OpenTempFile(Fixture("drawing-utf8.txt"));
  d.OpenTempFile(Fixture("drawing-cp932.txt"));
  EXPECT_FALSE(d.MojiCode);
  EXPECT_EQ(d.EntN, 2 * once.EntN);
  EXPECT_EQ(d.EntLineN, 2 * once.EntLineN);
  EXPECT_EQ(d.IPointN, 2 * once.IPointN);
  // Polylines go on being numbered, entries of the second file follow the first.
  ASSERT_EQ(d.EntLineN, 4);
  EXPECT_EQ(d.EntLine[2].CrvNo, 2);
  EXPECT_EQ(d.EntNo[static_cast<size_t>(once.EntN)].no, 1);
  EXPECT_EQ(d.EntCirc[1].att.IPNo, 1);
  // The drawing's current attributes stay those of the first file.
  EXPECT_EQ(d.CurCol, once.CurCol);
  EXPECT_EQ(d.CurFont, once.CurFont);
}

TEST_F(ReaderFiles, GarbageFileNeverCrashes) {
  testing_support::TempDir dir;
  const std::u16string path = dir.File(u"JWC_TEMP.TXT");
  std::string bytes;
  uint32_t seed = 99;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes += static_cast<char>(seed >> 24);
  }
  for (const char* prefix : {"", "\xFF\xFE", "\xFE\xFF"}) {
    SCOPED_TRACE(testing::Message() << "prefix bytes " << std::string_view(prefix).size());
    testing_support::WriteBytes(path, std::string(prefix) + bytes);
    TJGdata d;
    d.OpenTempFile(path);
    int32_t total = 0;
    for (int32_t n : {d.EntLineN, d.EntCircN, d.EntArcN, d.EntTextN, d.EntPntN, d.EntMarkN,
                      d.EntDimN, d.EntBlkN, d.EntSld2N, d.EntSld3N, d.EntSld4N, d.EntSldCN,
                      d.EntSldEN, d.EntSldON, d.EntSldGN}) {
      total += n;
    }
    EXPECT_EQ(d.EntN, total);
  }
}

// The reader's second thread in force for files of any size, handing over batch_lines lines
// (or batch_units code units) at a time; the previous settings come back at the end.
class ScopedReadAhead {
 public:
  ScopedReadAhead(uint64_t min_bytes, size_t batch_lines, size_t batch_units = SIZE_MAX)
      : saved_(kt53::detail::ReadAhead()) {
    kt53::detail::ReadAhead() = {min_bytes, batch_lines, batch_units};
  }
  ~ScopedReadAhead() { kt53::detail::ReadAhead() = saved_; }

 private:
  kt53::detail::ReadAheadSettings saved_;
};

// A drawing of every line kind the grammar knows, with the odd forms a file may hold: numbers
// of every shape, quotes inside fields, an equals sign, more fields than are converted ahead,
// blank lines, lone CRs, non-ASCII keywords and texts.
std::string GeneratedDrawing(uint32_t seed, int lines) {
  std::mt19937 rng(seed);
  const char* const numbers[] = {"0",   "-1.5",      "12345.678", ".25",
                                 "1e5", "-2.5E-3",   "7.",        "0x1F",
                                 "$10", "1,5",       "abc",       "99999999999999999999",
                                 "-0",  "0.4610485", "1e400",     "3.14159265358979"};
  const auto num = [&] { return std::string(numbers[rng() % std::size(numbers)]); };
  const auto nums = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += " " + num();
    return out;
  };
  const char* const breaks[] = {"\r\n", "\r\n", "\n", "\r"};
  std::string out = "\xEF\xBB\xBF";
  for (int i = 0; i < lines; ++i) {
    std::string line;
    switch (rng() % 24) {
      case 0:
        line = num() + nums(3);
        break;
      case 1:
        line = "ci" + nums(3);
        break;
      case 2:
        line = "ci" + nums(7);
        break;
      case 3:
        line = "ch" + nums(4) + " \"text \xE5\x9B\xB3 " + num();
        break;
      case 4:
        line = "cs" + nums(4) + " \"" + num();
        break;
      case 5:
        line = "pt" + nums(2);
        break;
      case 6:
        line = "pt" + nums(4) + " 3";
        break;
      case 7:
        line = "sl" + nums(4);
        break;
      case 8:
        line = "sl" + nums(6);
        break;
      case 9:
        line = "sl" + nums(8);
        break;
      case 10:
        line = std::string(rng() % 2 ? "sc" : "so") + nums(8);
        break;
      case 11:
        line = "hs" + nums(16);
        break;
      case 12:
        line = "hcw" + nums(10);
        break;
      case 13:
        line = "lc" + std::to_string(rng() % 12) + " " + num();
        break;
      case 14:
        line = std::string(rng() % 2 ? "pl" : "#");
        break;
      case 15:
        line = "msg";
        break;
      case 16:
        line = "cn$<Font " + std::to_string(rng() % 5) + ">";
        break;
      case 17:
        line = "z" + std::to_string(1 + rng() % 5);
        break;
      case 18:
        line = "hhp" + std::to_string(rng() % 40);
        break;
      case 19:
        line = "BL" + nums(2) + " block" + num();
        break;
      case 20:
        line = "1 2\"3 4" + nums(2);
        break;  // a quote inside a field joins it
      case 21:
        line = "file=C:\\a b.zumen";
        break;
      case 22:
        line = rng() % 2 ? "" : " \t ";
        break;
      default:
        line = "\xE5\x9B\xB3" + nums(3);
        break;  // a four-field line, non-ASCII
    }
    out += line + breaks[rng() % std::size(breaks)];
  }
  return out;
}

// The second thread hands over exactly the lines the reader would read alone: every fixture and
// generated drawings give the same state, batch boundaries wherever they fall.
TEST_F(ReaderFiles, SecondThreadReadsToTheSameStateAsOneThread) {
  testing_support::TempDir dir;
  std::vector<std::u16string> files;
  for (const char* f :
       {"drawing-utf8.txt", "drawing-utf16le.txt", "drawing-utf16be.txt", "drawing-cp932.txt"}) {
    files.push_back(Fixture(f));
  }
  // The last is read in several pieces.
  for (const auto& [seed, lines] :
       {std::pair{1u, 3000}, std::pair{2u, 3000}, std::pair{3u, 80000}}) {
    files.push_back(dir.File(u"gen" + U16(std::to_string(seed)) + u".txt"));
    testing_support::WriteBytes(files.back(), GeneratedDrawing(seed, lines));
  }
  for (const std::u16string& file : files) {
    SCOPED_TRACE(U8(file));
    TJGdata alone;
    bool alone_read = false;
    {
      const ScopedReadAhead one_thread(UINT64_MAX, 4096);
      alone_read = alone.OpenTempFile(file);
    }
    ASSERT_GT(alone.EntN, 0);
    const std::string expected = Dump(alone);
    const std::pair<size_t, size_t> batches[] = {{1, SIZE_MAX},    {2, SIZE_MAX}, {7, SIZE_MAX},
                                                 {4096, SIZE_MAX}, {4096, 1},     {4096, 300}};
    for (const auto& [batch, units] : batches) {
      SCOPED_TRACE(testing::Message() << "batches of " << batch << " lines, " << units << " units");
      const ScopedReadAhead two_threads(0, batch, units);
      TJGdata d;
      EXPECT_EQ(d.OpenTempFile(file), alone_read);
      EXPECT_EQ(d.MojiCode, alone.MojiCode);
      EXPECT_EQ(d.EntN, alone.EntN);
      EXPECT_EQ(Dump(d), expected);
    }
  }
}

// The comment lines the reading hands over as it goes are those a walk of their own finds
// (numbers and texts, blank lines and lone CRs counted), in answers whose comments sit among
// entities, in polylines and dimension sequences, with one thread or two, batch boundaries
// wherever they fall; and the drawing read is the one a plain reading holds.
TEST_F(ReaderFiles, CommentsHandedOverDuringTheReadingAreThoseOfTheirOwnWalk) {
  testing_support::TempDir dir;
  // Every seventh line break of a generated drawing gets a comment line after it.
  std::string text = GeneratedDrawing(11, 6000);
  for (size_t at = 0, breaks = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    at += text.compare(at, 2, "\r\n") == 0 ? size_t{2} : size_t{1};
    if (++breaks % 7 == 0) {
      const std::string comment = "  h#note " + std::to_string(breaks) + " \xE5\x9B\xB3\t \r\n";
      text.insert(at, comment);
      at += comment.size();
    }
  }
  text += "h#last, with no line break";
  const std::u16string file = dir.File(u"answer.txt");
  testing_support::WriteBytes(file, text);
  std::vector<std::pair<int64_t, std::u16string>> walked;
  ASSERT_TRUE(kt53::ForEachCommentLine(
      file, [&](int64_t line, std::u16string_view t) { walked.emplace_back(line, t); }));
  ASSERT_GT(walked.size(), 800u);
  struct Reading {
    uint64_t min_bytes;
    size_t batch_lines, batch_units;
  };
  constexpr Reading kReadings[] = {
      {UINT64_MAX, 4096, SIZE_MAX}, {0, 1, SIZE_MAX}, {0, 7, SIZE_MAX}, {0, 4096, 300}};
  for (const bool as_answer : {false, true}) {
    // An answer is read as the host reads it: the host's own lines change nothing.
    const auto prepare = [&](TJGdata& d) {
      if (as_answer) kt53::TakeHostTables(d, TJGdata());
    };
    TJGdata plain;
    prepare(plain);
    ASSERT_TRUE(plain.OpenTempFile(file));
    const std::string expected = Dump(plain);
    for (const Reading& r : kReadings) {
      SCOPED_TRACE(testing::Message() << "answer " << as_answer << ", from " << r.min_bytes
                                      << " bytes, " << r.batch_lines << " lines a batch");
      const ScopedReadAhead reading(r.min_bytes, r.batch_lines, r.batch_units);
      std::vector<std::pair<int64_t, std::u16string>> handed;
      TJGdata d;
      prepare(d);
      const kt53::OpenResult opened = kt53::OpenTempFileEx(
          d, file, [&](int64_t line, std::u16string_view t) { handed.emplace_back(line, t); });
      EXPECT_TRUE(opened.ok());
      EXPECT_EQ(handed, walked);
      EXPECT_EQ(Dump(d), expected);
    }
  }
}

// A count a caller set beyond its list adds nothing for its lines, with two threads as with
// one, and the rest of the file is read. (A line lost for want of memory, which ends the
// reading, is swept in both modes by the out-of-memory tests.)
TEST_F(ReaderFiles, SecondThreadPassesOverStrayCountsAsOneThreadDoes) {
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(file, GeneratedDrawing(7, 20000));
  const auto read = [&](uint64_t min_bytes, size_t batch, std::string& dump) {
    const ScopedReadAhead settings(min_bytes, batch);
    TJGdata d;
    d.EntSldON = 1;  // a stray count: no ring solid finds a slot, the rest is read
    const bool ok = d.OpenTempFile(file);
    dump = Dump(d);
    return ok;
  };
  std::string expected;
  EXPECT_TRUE(read(UINT64_MAX, 4096, expected));
  for (size_t batch : {size_t{1}, size_t{3}, size_t{4096}}) {
    SCOPED_TRACE(testing::Message() << "batches of " << batch);
    std::string dump;
    EXPECT_TRUE(read(0, batch, dump));
    EXPECT_EQ(dump, expected);
  }
}

// What ends the second thread early (the file going away, memory running out) reaches
// OpenTempFile as a clean failure: no hang, nothing escapes.
TEST_F(ReaderFiles, SecondThreadFailuresEndTheReadCleanly) {
  testing_support::TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(file, GeneratedDrawing(11, 80000));  // more than one piece
  const ScopedReadAhead two_threads(0, 16);
  struct Case {
    const char* name;
    bool throws;  // else the reading fails
    kt53::OpenStatus status;
  };
  for (const Case& c :
       {Case{"the second pass cannot read", false, kt53::OpenStatus::Unreadable},
        Case{"the second pass runs out of memory", true, kt53::OpenStatus::OutOfMemory}}) {
    SCOPED_TRACE(c.name);
    int reads = 0;
    // The first pass (on the caller's thread) reads; the second (on the second thread) fails.
    const auto second = [&reads](const std::u16string&) { return ++reads == 2; };
    fake_.fail_read = nullptr;
    fake_.throw_read = nullptr;
    (c.throws ? fake_.throw_read : fake_.fail_read) = second;
    TJGdata d;
    const kt53::OpenResult r = d.OpenTempFileEx(file);
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, c.status);
  }
  fake_.fail_read = nullptr;
  fake_.throw_read = nullptr;
}

// A host file's bytes read in memory give what the file gives: every fixture of the tests and
// small files of each encoding and odd form, on one thread and with the second one.
TEST_F(ReaderFiles, BytesInMemoryReadAsTheirFileDoes) {
  testing_support::TempDir dir;
  std::vector<std::u16string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KT53_TEST_DATA)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") {
      files.push_back(U16(entry.path().string()));
    }
  }
  ASSERT_GE(files.size(), 10u);
  std::u16string utf16 = u"\uFEFFch 0 0 1 0 \"\u3042\r\nci 0 0 5\r\n";
  std::string le;
  for (char16_t c : utf16) {
    le += static_cast<char>(c & 0xFF);
    le += static_cast<char>(c >> 8);
  }
  const std::pair<const char*, std::string> made[] = {
      {"empty", ""},
      {"mark only", "\xEF\xBB\xBF"},
      {"invalid UTF-8",
       "\xEF\xBB\xBF"
       "ci 0 0 5\r\n\xFF\r\n"},
      {"UTF-16 little-endian", le},
      {"CP932 without a mark",
       "cn\"$\x82\x6C\x82\x72 \x96\xBE\x92\xA9\r\nch 0 0 1 0 \"\x82\xA0\r\n"},
      {"NUL ends the text", std::string("ci 0 0 1\r\n\0ci 0 0 2\r\n", 21)},
      {"last line without a break", "pl\r\n0 0 1 0\r1 0 1 1"},
  };
  for (const auto& [name, bytes] : made) {
    files.push_back(dir.File(U16(name) + u".txt"));
    testing_support::WriteBytes(files.back(), bytes);
  }
  for (const std::u16string& file : files) {
    SCOPED_TRACE(U8(file));
    const auto bytes = testing_support::ReadBytes(file);
    ASSERT_TRUE(bytes.has_value());
    for (const uint64_t min_bytes : {UINT64_MAX, uint64_t{0}}) {
      SCOPED_TRACE(min_bytes == 0 ? "second thread" : "one thread");
      const ScopedReadAhead settings(min_bytes, 7);
      TJGdata from_file;
      const kt53::OpenResult read = from_file.OpenTempFileEx(file);
      TJGdata in_memory;
      in_memory.MojiCode = !from_file.MojiCode;  // the reading sets it, whatever it held
      const kt53::OpenResult got = in_memory.OpenTempBytes(*bytes);
      EXPECT_EQ(got.status, read.status);
      EXPECT_EQ(got.encoding, read.encoding);
      EXPECT_EQ(in_memory.MojiCode, from_file.MojiCode);
      EXPECT_EQ(Dump(in_memory), Dump(from_file));
    }
  }
}

}  // namespace
