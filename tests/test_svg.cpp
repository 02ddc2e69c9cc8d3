// The SVG writer of kt53-view and kt53-dump --svg against hostile drawings: every document an
// XML parser (xmllint) accepts, no number that is not finite, the view inside what a browser
// reads as 32-bit floats, and each entity that cannot be drawn left out alone and counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/svg/Svg.h"
#include "exchange/Toolkit.h"
#include "support/HostileValues.h"
#include "support/TestSupport.h"

namespace {

using testing_support::TempDir;

// The drawing of a host file holding lines (UTF-8 with the mark).
struct Drawn {
  std::string svg;
  kt53::Box extent;
};

Drawn Draw(const std::string& lines, void (*change)(TJGdata&) = nullptr) {
  TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(file, "\xEF\xBB\xBF" + lines);
  TJGdata jg;
  EXPECT_TRUE(jg.OpenTempFile(file));
  if (change != nullptr) change(jg);
  Drawn d{kt53::svg::BareSvg(jg), {}};
  std::string body;
  kt53::svg::LayerCounts counts{};
  d.extent = kt53::svg::WriteLayers(jg, body, counts);
  return d;
}

bool XmlParses(const std::string& svg) {
  TempDir dir;
  const std::u16string file = dir.File(u"d.svg");
  testing_support::WriteBytes(file, svg);
  const std::string cmd = "xmllint --noout '" + testing_support::U8(file) + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// The four numbers of the root's viewBox.
std::vector<double> ViewBox(const std::string& svg) {
  const size_t at = svg.find("viewBox=\"");
  std::vector<double> v;
  if (at == std::string::npos) return v;
  const char* p = svg.c_str() + at + 9;
  for (int k = 0; k < 4; ++k) {
    char* end = nullptr;
    v.push_back(std::strtod(p, &end));
    p = end;
  }
  return v;
}

int64_t Undrawn(const std::string& svg) {
  const size_t at = svg.find("data-undrawn=\"");
  return at == std::string::npos ? -1 : std::atoll(svg.c_str() + at + 14);
}

TEST(SvgTest, HostileDrawingsGiveWellFormedFiniteDocuments) {
  struct Case {
    const char* name;
    std::string lines;
    int64_t undrawn;
    std::string holds;  // a piece of the document that shows the sound outcome
    void (*change)(TJGdata&) = nullptr;
  } cases[] = {
      {"non-characters in a text",
       "ch 0 0 1 0 \"a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c\n",
       0,
       ">a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"
       "c</text>"},
      {"control characters in a text",
       "ch 0 0 1 0 \"a\x01\x1B"
       "b\tc\n",
       0, ">ab\tc</text>"},
      {"lone surrogates in a text", "ch 0 0 1 0 \"x\n", 0, ">\xEF\xBF\xBDy\xEF\xBF\xBD</text>",
       [](TJGdata& jg) { jg.EntText[0].st = u"\xD800y\xDC00"; }},
      {"markup in a block name", "BL 0 0 <a&b>\n", 0, ">&lt;a&amp;b&gt;</text>"},
      {"a line across the largest doubles", "-1e308 0 1e308 0\n", 0, "M-1e+36 0L1e+36 0"},
      {"a slanted line across them", "-1e308 -1e308 1e308 1e308\n", 0,
       "M-1e+36 1e+36L1e+36 -1e+36"},
      {"a solid across them", "sl -1e308 -1e308 1e308 -1e308 0 1e308\n", 0,
       "M1e+36 -1e+36L1e+36 1e+36L-1e+36 1e+36L-1e+36 -1e+36Z"},
      {"huge arc angles", "ci 50 50 40 -1.7e308 1.7e308 1 0\n", 0, "A40 40 0"},
      {"huge round solid angles", "sc 0 0 10 1 0 -1e300 1e300 0\n", 0, "A10 10 0"},
      {"a flattening of 1e308", "ci 50 50 40 0 90 1e308 0\n", 1, ""},
      {"a round solid at 1.7e308", "sc 1.7e308 0 1.7e308 1 0 0 90 0\n", 1, ""},
      {"a round solid beyond the view", "sc 1.7e308 0 1 1 0 0 90 0\n", 1, ""},
      {"an infinite coordinate", "0 0 1e999 5\n", 1, ""},
      {"a text beyond the view", "ch 1e300 0 1 0 \"far\n", 1, ""},
      {"a ring whose inner edge is beyond the view", "so 0 0 10 1 0 0 90 1e300\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = Draw(c.lines, c.change);
    EXPECT_TRUE(XmlParses(d.svg)) << d.svg;
    for (const char* bad : {"nan", "inf", "NaN", "INF"}) {
      EXPECT_EQ(d.svg.find(bad), std::string::npos) << bad << " in " << d.svg;
    }
    const std::vector<double> box = ViewBox(d.svg);
    ASSERT_EQ(box.size(), 4u);
    for (const double v : {box[0], box[1], box[0] + box[2], box[1] + box[3]}) {
      EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 3.4e38) << v;
    }
    EXPECT_GT(box[2], 0);
    EXPECT_GT(box[3], 0);
    EXPECT_EQ(Undrawn(d.svg), c.undrawn);
    if (!c.holds.empty()) {
      EXPECT_NE(d.svg.find(c.holds), std::string::npos) << d.svg;
    }
  }
}

TEST(SvgTest, WhatCannotBeDrawnIsLeftOutAloneAndListed) {
  const Drawn d = Draw(
      "0 0 10 0\n"
      "ci 50 50 40 0 90 1e308 0\n"
      "ci 0 0 5\n"
      "0 0 1e999 5\n"
      "pt 3 4\n");
  EXPECT_TRUE(XmlParses(d.svg));
  EXPECT_EQ(Undrawn(d.svg), 2);
  EXPECT_NE(d.svg.find("<desc id=\"undrawn\">2 entities cannot be drawn; index positions: 1 3<"),
            std::string::npos)
      << d.svg;
  // The others are all there, the circle's box in the extent.
  EXPECT_NE(d.svg.find("M0 0L10 0"), std::string::npos);
  EXPECT_NE(d.svg.find("M3 -4h0"), std::string::npos);
  EXPECT_DOUBLE_EQ(d.extent.x1, -5);
  EXPECT_DOUBLE_EQ(d.extent.y2, 5);
}

TEST(SvgTest, NegativelyFlattenedArcIsDrawnWhereTheLibraryBoxesIt) {
  const Drawn d = Draw("ci 0 0 10 0 90 -0.5 0\n");
  // From (0, -5) up to (10, 0): user y is the file's y negated.
  EXPECT_NE(d.svg.find("5A10 5 0 0 0 10 0\""), std::string::npos) << d.svg;
  const kt53::Box want = kt53::BoundsOf(TJwwEntArc{{}, 0, 0, 10, 0, 90, -0.5, 0});
  EXPECT_NEAR(d.extent.x1, want.x1, 1e-12);
  EXPECT_NEAR(d.extent.y1, want.y1, 1e-12);
  EXPECT_NEAR(d.extent.x2, want.x2, 1e-12);
  EXPECT_NEAR(d.extent.y2, want.y2, 1e-12);
  EXPECT_NEAR(want.y1, -5, 1e-12);
  EXPECT_NEAR(want.y2, 0, 1e-12);
}

// Records of every kind holding any of the values that break arithmetic: the document stays
// XML and finite, and what has no shapes is counted.
TEST(SvgTest, HostileRecordsOfEveryKind) {
  std::mt19937 rng(23);
  TJGdata jg;
  int64_t undrawable = 0;
  for (int round = 0; round < 200; ++round) {
    kt53::ForEachKind([&](auto k) {
      auto* rec = kt53::AddRecord<k.value>(jg);
      ASSERT_NE(rec, nullptr);
      if constexpr (requires { rec->st; }) rec->st = u"ab";
      testing_support::FillHostile(*rec, rng);
      if (!kt53::ShapesOf(*rec).drawable) ++undrawable;
    });
  }
  const std::string svg = kt53::svg::BareSvg(jg);
  EXPECT_TRUE(XmlParses(svg));
  for (const char* bad : {"nan", "inf", "NaN", "INF"}) EXPECT_EQ(svg.find(bad), std::string::npos);
  const std::vector<double> box = ViewBox(svg);
  ASSERT_EQ(box.size(), 4u);
  for (const double v : {box[0], box[1], box[0] + box[2], box[1] + box[3]}) {
    EXPECT_TRUE(std::isfinite(v) && std::fabs(v) < 3.4e38) << v;
  }
  // Beyond what has no shapes, what lies past the drawable square is left out too.
  EXPECT_GE(Undrawn(svg), undrawable);
  EXPECT_LT(Undrawn(svg), 200 * kt53::kEntityKindCount);
}

}  // namespace

namespace {

// A drawing over several layers and paints, with what cannot be drawn among it, a colour
// table that comes after the entities it colours, and one paint long enough to go to the
// temporary file.
std::string ManyLayers() {
  std::string lines = "lc1\nly1\n0 0 10 0\nci 0 0 5\nch 1 1 2 0 \"a<b\n";
  lines += "ly2\nlc2\n0 0 1e999 5\npt 3 4\nlc1\n1 2 3 4\n";
  lines += "ly0\n";
  for (int i = 0; i < 3000; ++i) {
    lines += std::to_string(i) + " 0 " + std::to_string(i) + " 7\n";
  }
  lines += "ly1\nci 50 50 40 0 90 1e308 0\npl\n0 0 1 1\n1 1 2 0\n#\nlc2\nci 9 9 3\n";
  lines += "hrgb 255 65280 0 0 0 0 0 0 0\n";
  return lines;
}

}  // namespace

TEST(SvgTest, FileDrawnInBatchesIsTheWholeReadsDocument) {
  TempDir dir;
  const std::u16string file = dir.File(u"JWC_TEMP.TXT");
  testing_support::WriteBytes(file, "\xEF\xBB\xBF" + ManyLayers());
  TJGdata whole;
  ASSERT_TRUE(whole.OpenTempFile(file));
  const std::string expected = kt53::svg::BareSvg(whole);
  // The table's colours, not the built-in ones, and an entity's index across batches.
  ASSERT_NE(expected.find("stroke=\"#ff0000\""), std::string::npos) << expected.substr(0, 400);
  ASSERT_NE(expected.find("index positions: 3 3006<"), std::string::npos)
      << expected.substr(0, 400);
  for (const int32_t batch : {1, 2, 7, 1000, kt53::svg::kBatchEntities}) {
    SCOPED_TRACE(batch);
    std::string svg;
    size_t pieces = 0;
    const kt53::OpenResult opened = kt53::svg::WriteBareSvgFile(
        file,
        [&](std::string_view s) {
          svg += s;
          ++pieces;
        },
        batch);
    EXPECT_TRUE(opened.ok());
    EXPECT_EQ(svg, expected);
    EXPECT_GT(pieces, 2u);  // written as it goes, not as one string
  }
}

TEST(SvgTest, FileThatCannotBeOpenedWritesNothing) {
  TempDir dir;
  std::string svg;
  const auto sink = [&svg](std::string_view s) { svg += s; };
  const kt53::OpenResult missing = kt53::svg::WriteBareSvgFile(dir.File(u"none.txt"), sink);
  EXPECT_EQ(missing.status, kt53::OpenStatus::Missing);
  const std::u16string bad = dir.File(u"bad.txt");
  testing_support::WriteBytes(bad,
                              "\xEF\xBB\xBF"
                              "0 0 1 1\nch 0 0 1 0 \"\xFF\n");
  EXPECT_EQ(kt53::svg::WriteBareSvgFile(bad, sink).status, kt53::OpenStatus::InvalidUtf8);
  EXPECT_TRUE(svg.empty()) << svg;
}
