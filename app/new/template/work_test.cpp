// @NAME@'s work tested on drawings in memory: a host file given as bytes, the answer taken
// as the bytes the tool would save, checked as the host reads it and read back.
#include "work.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/Check.h"
#include "exchange/JwwGaibu.h"

namespace {

constexpr const char* kHost = "\xEF\xBB\xBFlg0\r\nly1\r\n0 0 10 0\r\nci 0 0 5\r\n";

TEST(Work, MovesEveryLineAndSendsTheRestAsItWas) {
  TJGdata jg;
  ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
  ASSERT_TRUE(tool::Answer(jg, {u"1", u"2"}));

  const std::string answer = jg.AnswerBytes();
  for (const kt53::Finding& f : kt53::CheckAnswer(answer)) {
    ADD_FAILURE() << "line " << f.line << ": " << f.reason;
  }
  TJGdata back;  // the answer read as the host reads it
  ASSERT_TRUE(back.OpenTempBytes(answer).ok());
  ASSERT_EQ(back.EntLineN, 1);
  EXPECT_EQ(back.EntLine[0].x1, 1);
  EXPECT_EQ(back.EntLine[0].y1, 2);
  EXPECT_EQ(back.EntLine[0].x2, 11);
  EXPECT_EQ(back.EntLine[0].y2, 2);
  EXPECT_EQ(back.EntLine[0].att.Lay, 1);
  ASSERT_EQ(back.EntCircN, 1);  // the circle comes back as it was
  EXPECT_EQ(back.EntCirc[0].cr, 5);
  const std::vector<kt53::AnswerComment> said = kt53::AnswerComments(answer);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, u"@NAME@: 1 line moved");
}

TEST(Work, WrongArgumentsAnswerWithACommentThatNamesThem) {
  const struct {
    std::vector<std::u16string> args;
    std::string answer;
  } cases[] = {
      {{u"abc", u"0"}, "\xEF\xBB\xBFh#@NAME@: 'abc' is not a number\r\n"},
      {{u"1"}, "\xEF\xBB\xBFh#@NAME@: give DX DY, or nothing for 10 0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    TJGdata jg;
    ASSERT_TRUE(jg.OpenTempBytes(kHost).ok());
    EXPECT_FALSE(tool::Answer(jg, c.args));
    EXPECT_EQ(jg.AnswerBytes(), c.answer);
  }
}

}  // namespace
