// What reading costs in memory: lists reserve only for the entities a file's lines can be,
// and the host file's encoding can be learnt without reading its entities.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/EntityKinds.h"
#include "exchange/JwwGaibu.h"
#include "support/TestSupport.h"
#include "util/MyFunc.h"

namespace {

std::string Repeat(std::string_view lines, size_t n) {
  std::string out;
  out.reserve(lines.size() * n);
  for (size_t i = 0; i < n; ++i) out += lines;
  return out;
}

// The bytes every list and the index hold room for.
uint64_t ReservedBytes(const TJGdata& d) {
  uint64_t bytes = d.EntNo.capacity() * sizeof(TJwwEntNo);
  kt53::ForEachKind(
      [&](auto k) { bytes += kt53::List<k.value>(d).capacity() * sizeof(kt53::Record<k.value>); });
  return bytes;
}

// What one block of 1000 records of every kind, and of the index, takes: the most that
// rounding reservations up to whole blocks can add.
uint64_t OneBlockOfEach() {
  uint64_t bytes = 1000 * sizeof(TJwwEntNo);
  kt53::ForEachKind([&](auto k) { bytes += 1000 * sizeof(kt53::Record<k.value>); });
  return bytes;
}

class ReaderMemory : public testing::Test {
 protected:
  std::u16string Write(std::string_view bytes) {
    const std::u16string path = dir_.File(u"JWC_TEMP.TXT");
    testing_support::WriteBytes(path, bytes);
    return path;
  }

  testing_support::FakeServices fake_;
  testing_support::TempDir dir_;
};

// Lines too short for any entity, or whose keyword runs on, reserve nothing at all.
TEST_F(ReaderMemory, LinesThatCannotBeEntitiesReserveNothing) {
  struct Case {
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {"a text keyword alone", "cs\n"},
      {"the same with CR LF", "cs\r\n"},
      {"an unknown keyword", "xx\n"},
      {"a circle line one byte short", "ci 1 2\n"},
      {"a text line one field short", "ch 1 2 3 4\n"},
      {"a keyword that runs on", "csxxxxxxxxxxxx\n"},
      {"a solid keyword, too short for two corners", "sl 1 2\n"},
      {"a number too short for four", "1 2 3\n"},
      {"dimension starts", "msg\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    EXPECT_TRUE(d.OpenTempFile(Write(Repeat(c.line, 20000))));
    EXPECT_EQ(d.EntN, 0);
    EXPECT_EQ(ReservedBytes(d), 0u);
  }
}

// Texts reserve nothing for dimensions, and dimensions nothing for texts; each list gets
// exactly the blocks its records fill, so it is never copied while it grows.
TEST_F(ReaderMemory, TextsAndDimensionsReserveOnlyTheirOwnList) {
  struct Case {
    const char* name;
    const char* lines;
    size_t texts, dims;
  };
  constexpr size_t kN = 5500;
  const Case cases[] = {
      {"texts", "ch 0 0 1 0 ab\r\n", kN, 0},
      {"texts of the dimension's keyword", "cs 0 0 1 0 ab\r\n", kN, 0},
      {"dimensions", "msg\r\n0 0 10 0\r\ncs 5 1 1 0 10\r\n", 0, kN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJGdata d;
    EXPECT_TRUE(d.OpenTempFile(Write(Repeat(c.lines, kN))));
    EXPECT_EQ(static_cast<size_t>(d.EntTextN), c.texts);
    EXPECT_EQ(static_cast<size_t>(d.EntDimN), c.dims);
    EXPECT_EQ(d.EntText.capacity(), (c.texts + 999) / 1000 * 1000);
    EXPECT_EQ(d.EntDim.capacity(), (c.dims + 999) / 1000 * 1000);
  }
}

// Lines that pass every test the first pass can make and still add nothing: what they make
// the lists reserve stays within 16 times the file's size.
TEST_F(ReaderMemory, ReservationsStayWithinAMultipleOfTheFile) {
  const char* const lines[] = {
      "cs aaaaaaaaaa\n",      // a text or a dimension's text, by its keyword and length
      "msg\ncs aaaaaaaa\n",   // the same, each after a dimension start
      "sl aaaaaaaaaaaaaa\n",  // long enough for every solid
      "ci aaaaaaaaaaaa\n",    // for a circle and an arc
      "pt aaaaaaaa\n",        // for a point and a mark
      "0aaaaa\n",             // for a line
      "msg\ncs aaaaaaaa\nsl aaaaaaaaaaaaaa\nci aaaaaaaaaaaa\npt aaaaaaaa\n0aaaaa\n",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    const std::string bytes = Repeat(line, 100000);
    TJGdata d;
    EXPECT_TRUE(d.OpenTempFile(Write(bytes)));
    EXPECT_EQ(d.EntN, 0);
    EXPECT_GT(ReservedBytes(d), 0u);  // they are counted: the bound is what holds them
    EXPECT_LE(ReservedBytes(d), 16 * bytes.size() + OneBlockOfEach());
  }
}

// Hands the bytes each read in pieces delivers to a counter.
class CountingReads : public kt53::detail::ForwardingServices {
 public:
  CountingReads() : kt53::detail::ForwardingServices(kt53::CurrentServices()), scope_(*this) {}
  bool ReadFileInPieces(const std::u16string& p, size_t piece_size,
                        const std::function<bool(std::string_view)>& sink) override {
    return base_.ReadFileInPieces(p, piece_size, [&](std::string_view piece) {
      bytes += piece.size();
      return sink(piece);
    });
  }
  uint64_t bytes = 0;

 private:
  kt53::ScopedServices scope_;
};

// OpenTempFileMojiCode gives the MojiCode of a whole read for every kind of file, broken ones
// included, and reads no more of the file than its mark.
TEST_F(ReaderMemory, MojiCodeAloneMatchesAWholeRead) {
  using namespace std::string_literals;
  const std::string lines = "lg1\r\nci 1 2 3\r\nch 0 0 1 0 ab\r\n";
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file
    bool unreadable = false;
  };
  const Case cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + lines},
      {"UTF-8 without a mark", lines + "ch 0 0 1 0 \xE5\x9B\xB3\r\n"},
      {"ANSI (CP932)", lines + "ch 0 0 1 0 \x90\x7D\r\n"},
      {"UTF-16LE",
       "\xFF\xFE"
       "c\0i\0 \0001\0 \0002\0 \0003\0\r\0\n\0"s},
      {"UTF-16BE",
       "\xFE\xFF"
       "\0c\0i\0 \0001\0 \0002\0 \0003\0\r\0\n"s},
      {"the UTF-8 mark, then an invalid sequence", "\xEF\xBB\xBF" + lines + "\xC3\x28\r\n"},
      {"the UTF-8 mark alone", "\xEF\xBB\xBF"},
      {"half a mark", "\xEF\xBB"},
      {"half a mark, then a NUL", "\xEF\xBB\0ci 1 2 3\r\n"s},
      {"the mark, then a NUL", "\xEF\xBB\xBF\0"s + lines},
      {"a NUL first", "\0\xEF\xBB\xBF"s + lines},
      {"empty", ""},
      {"missing", std::nullopt},
      {"unreadable", "\xEF\xBB\xBF" + lines, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = dir_.File(u"JWC_TEMP.TXT");
    static_cast<void>(RemoveFile(path));
    if (c.bytes) testing_support::WriteBytes(path, *c.bytes);
    fake_.fail_read = [&c](const std::u16string&) { return c.unreadable; };
    TJGdata whole;
    whole.MojiCode = true;  // both must set it, whatever it held
    whole.OpenTempFile(path);
    TJGdata mark;
    mark.MojiCode = true;
    const CountingReads reads;
    EXPECT_EQ(mark.OpenTempFileMojiCode(path), c.bytes.has_value() && !c.unreadable);
    EXPECT_EQ(mark.MojiCode, whole.MojiCode);
    EXPECT_EQ(mark.EntN, 0);
    EXPECT_LE(reads.bytes, 3u);
  }
  fake_.fail_read = nullptr;
}

}  // namespace
