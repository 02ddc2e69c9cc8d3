// Splitting exchange-file lines into fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/Fields.h"

namespace {

using kt53::detail::LineFields;

// Copies every field into its own string, because f[k] can point into the line or be replaced by
// the next Split. The caller passes the object in, so one LineFields can serve many lines.
std::vector<std::u16string> Split(LineFields& f, std::u16string_view line) {
  f.Split(line);
  std::vector<std::u16string> out;
  for (int32_t k = 0; k < f.Count(); ++k) out.emplace_back(f[k]);
  return out;
}

std::string Show(const std::vector<std::u16string>& v) {
  std::string s;
  for (const auto& f : v) {
    s += '[';
    for (char16_t c : f) s += c < 0x80 ? static_cast<char>(c) : '?';
    s += ']';
  }
  return s;
}

struct SplitCase {
  const char* name;
  std::u16string line;
  std::vector<std::u16string> fields;
};

TEST(ReaderFields, SplitsByTheFormatRules) {
  // A quote is removed and takes the rest of the line, blanks included: after a blank it starts a
  // new field, inside a field it joins on, so 0"abc d gives "0abc d". An equals sign also takes
  // the rest, but it and any later quote stay in the text.
  const SplitCase cases[] = {
      {"circle", u"ci 0 0 5", {u"ci", u"0", u"0", u"5"}},
      {"trailing blank adds one empty field", u"ci 0 0 5 ", {u"ci", u"0", u"0", u"5", u""}},
      {"trailing blanks add only one", u"ci 0 0 5   ", {u"ci", u"0", u"0", u"5", u""}},
      {"trailing tab", u"ci 0 0 5\t", {u"ci", u"0", u"0", u"5", u""}},
      {"leading blanks", u"  lc3", {u"lc3"}},
      {"runs of blanks", u"pt  1   2", {u"pt", u"1", u"2"}},
      {"tab separates", u"a\tb \t c", {u"a", u"b", u"c"}},
      {"quote keeps the rest of the line",
       u"ch 0 0 1 0 \"  a \"b\" = c\t ",
       {u"ch", u"0", u"0", u"1", u"0", u"  a \"b\" = c\t "}},
      {"text without quote",
       u"ch 0 0 1 0 hello world",
       {u"ch", u"0", u"0", u"1", u"0", u"hello", u"world"}},
      {"quote right after a number joins the text to it",
       u"ch 0 0 1 0\"abc d",
       {u"ch", u"0", u"0", u"1", u"0abc d"}},
      {"font with quote", u"cn\"$ＭＳ ゴシック", {u"cn$ＭＳ ゴシック"}},
      {"font without quote", u"cn$Arial Bold", {u"cn$Arial", u"Bold"}},
      {"equals sign is kept and ends splitting",
       u"file=C:\\My Dir\\a b.zumen",
       {u"file=C:\\My Dir\\a b.zumen"}},
      {"equals inside a later field", u"x a=1 \"2", {u"x", u"a=1 \"2"}},
      {"empty quote field", u"ch 0 0 1 0 \"", {u"ch", u"0", u"0", u"1", u"0", u""}},
      {"ideographic space is no separator", u"a\u3000b c", {u"a\u3000b", u"c"}},
      {"control characters are ordinary", u"a\x01\rb c", {u"a\x01\rb", u"c"}},
      {"surrogate pairs stay whole",
       u"\U0001F600 x\U0001F600y \"\U0001F600 ",
       {u"\U0001F600", u"x\U0001F600y", u"\U0001F600 "}},
  };
  // One object runs through all cases, so anything left over from an earlier line would fail a
  // later one.
  LineFields f;
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Split(f, c.line);
    EXPECT_EQ(got, c.fields) << Show(got);
    EXPECT_FALSE(f.Blank());
  }
}

TEST(ReaderFields, BlankLinesHaveNoField) {
  LineFields f;
  // A blank line still counts one field, so Count() cannot tell it from a line with a single word;
  // Blank() does. A lone quote is blank too.
  for (std::u16string_view line : {u"", u" ", u"   \t ", u"\"", u"\t"}) {
    f.Split(line);
    EXPECT_TRUE(f.Blank()) << Show({std::u16string(line)});
    EXPECT_EQ(f.Count(), 1);
  }
  f.Split(u"x");
  EXPECT_FALSE(f.Blank());
}

TEST(ReaderFields, FieldOutsideTheLineIsEmpty) {
  LineFields f;
  f.Split(u"a b");
  // Index 2 is the first past the two fields of this line.
  EXPECT_EQ(f[2], u"");
  EXPECT_EQ(f[-1], u"");
  EXPECT_EQ(f[1000], u"");
}

// Field i holds its own index as text, so the last field kept shows where the line was cut.
std::u16string Numbers(int count, bool trailing_blank) {
  std::u16string line;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += u' ';
    for (char c : std::to_string(i)) line += static_cast<char16_t>(c);
  }
  if (trailing_blank) line += u' ';
  return line;
}

TEST(ReaderFields, KeepsAtMost400Fields) {
  struct Case {
    int fields;
    bool trailing_blank;
    int32_t count;
    std::u16string last;
  };
  // With 399 numbers the trailing blank still adds an empty 400th field; with 400 there is no room
  // for it and the last stays "399".
  const Case cases[] = {
      {399, false, 399, u"398"}, {399, true, 400, u""},     {400, false, 400, u"399"},
      {400, true, 400, u"399"},  {401, false, 400, u"399"}, {100000, false, 400, u"399"},
  };
  LineFields f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fields << (c.trailing_blank ? " + blank" : ""));
    // The line needs a name here: fields can be views into it, so it must outlive the checks.
    const std::u16string line = Numbers(c.fields, c.trailing_blank);
    f.Split(line);
    EXPECT_EQ(f.Count(), c.count);
    EXPECT_EQ(f[f.Count() - 1], c.last);
    EXPECT_EQ(f[400], u"");
  }
}

TEST(ReaderFields, QuoteAfterThe400thFieldIsDropped) {
  LineFields f;
  const std::u16string line = Numbers(400, false) + u" \"text";
  f.Split(line);
  EXPECT_EQ(f.Count(), 400);
  // The quoted text is not joined to the last field either.
  EXPECT_EQ(f[399], u"399");
}

TEST(ReaderFields, HugeFieldStaysOneView) {
  std::u16string line(10'000'000, u'7');
  line += u" \"end";
  LineFields f;
  f.Split(line);
  ASSERT_EQ(f.Count(), 2);
  EXPECT_EQ(f[0].size(), 10'000'000u);
  // The same address shows that the field is a view of the caller's line, not a copy.
  EXPECT_EQ(f[0].data(), line.data());
  EXPECT_EQ(f[1], u"end");
}

TEST(ReaderFields, ReusedObjectForgetsThePreviousLine) {
  LineFields f;
  f.Split(u"a b c d e f");
  // The quote lies between the two parts, so "abcd" is no contiguous piece of the line.
  f.Split(u"ab\"cd");
  ASSERT_EQ(f.Count(), 1);
  EXPECT_EQ(f[0], u"abcd");
  EXPECT_EQ(f[1], u"");
  f.Split(u"x\"y");
  // A second joined field replaces the first one's text instead of adding to it.
  EXPECT_EQ(f[0], u"xy");
}

}  // namespace
