// The POSIX backend: files, atomic replacement, code-set conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/PosixServices.h"
#include "support/TestSupport.h"
#include "util/MyFunc.h"

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

namespace {

size_t EntriesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(PosixFiles, AtomicReplaceKeepsModeAndLeavesNoTemporary) {
  TempDir dir;
  auto sys = platform::MakePosixServices("UTF-8");
  const std::u16string file = dir.File(U16("日本語 フォルダ.txt"));
  WriteBytes(file, "old");
  chmod(testing_support::U8(file).c_str(), 0640);
  ASSERT_TRUE(sys->WriteFile(file, "new contents"));
  EXPECT_EQ(ReadBytes(file), "new contents");
  struct stat st;
  ASSERT_EQ(stat(testing_support::U8(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  // A folder that does not exist: nothing written, nothing left.
  EXPECT_FALSE(sys->WriteFile(dir.File(u"missing/x.txt"), "x"));
  EXPECT_FALSE(sys->WriteFile(u"", "x"));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(PosixFiles, NamesAtTheLengthLimitAndNulInAPath) {
  TempDir dir;
  auto sys = platform::MakePosixServices("UTF-8");
  // 255 bytes is the longest name; the temporary must not need a longer one.
  const std::u16string longest = dir.File(std::u16string(255, u'n'));
  WriteBytes(longest, "old");
  ASSERT_TRUE(sys->WriteFile(longest, "new"));
  EXPECT_EQ(ReadBytes(longest), "new");
  // A NUL would cut the path short and name the file before it: such a path names none.
  const std::u16string victim = dir.File(u"victim.txt");
  WriteBytes(victim, "keep");
  const std::u16string cut = victim + std::u16string(1, u'\0') + u"other";
  EXPECT_FALSE(sys->FileExists(cut));
  EXPECT_FALSE(sys->DeleteFile(cut));
  EXPECT_FALSE(sys->ReadFile(cut).has_value());
  EXPECT_FALSE(sys->WriteFile(cut, "x"));
  EXPECT_EQ(ReadBytes(victim), "keep");
}

TEST(PosixFiles, ExistsReadDelete) {
  TempDir dir;
  auto sys = platform::MakePosixServices("UTF-8");
  const std::u16string file = dir.File(u"a.txt");
  WriteBytes(file, std::string("a\0b", 3));
  EXPECT_TRUE(sys->FileExists(file));
  EXPECT_FALSE(sys->FileExists(testing_support::U16(dir.path().string())))
      << "a folder is not a file";
  EXPECT_EQ(sys->ReadFile(file), std::string("a\0b", 3));
  EXPECT_FALSE(sys->ReadFile(dir.File(u"none")).has_value());
  EXPECT_TRUE(sys->DeleteFile(file));
  EXPECT_FALSE(sys->DeleteFile(file)) << "deleting a missing file is a failure";
  EXPECT_FALSE(ExistsFile(u""));
  EXPECT_FALSE(RemoveFile(u""));
}

TEST(PosixCodeset, Cp932AndUtf8) {
  auto cp932 = platform::MakePosixServices("CP932");
  EXPECT_FALSE(cp932->AnsiIsUtf8());
  EXPECT_EQ(cp932->AnsiDecode("\x82\xA0\x83\x41 x"), u"\u3042\u30A2 x");
  EXPECT_EQ(cp932->AnsiEncode(u"\u3042\u30A2 x"), "\x82\xA0\x83\x41 x");
  // Unrepresentable characters become '?', broken bytes U+FFFD; the rest goes on.
  EXPECT_EQ(cp932->AnsiEncode(u"a\uD55Cb"), "a?b");
  EXPECT_EQ(cp932->AnsiDecode("a\x82"), u"a\uFFFD");
  auto utf8 = platform::MakePosixServices("utf8");
  // Only the broken byte is replaced; the valid text around it stays.
  EXPECT_EQ(utf8->AnsiDecode("\xE3\x81\x82 ok \xFF"), u"\u3042 ok \uFFFD");
  EXPECT_TRUE(utf8->AnsiIsUtf8());
  EXPECT_EQ(utf8->AnsiEncode(u"\u3042"), "\xE3\x81\x82");
}

}  // namespace
