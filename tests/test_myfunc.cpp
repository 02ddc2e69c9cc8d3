// Number <-> text conversions and 0-based string routines of the helpers.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "NumberReadReference.h"
#include "RealTextReference.h"
#include "support/TestSupport.h"
#include "util/MyFunc.h"

using testing_support::U16;
using testing_support::U8;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Bit patterns, so that -0.0 and 0.0 differ and a last-bit difference shows in hex.
::testing::AssertionResult SameBits(double actual, double expected) {
  if (std::bit_cast<uint64_t>(actual) == std::bit_cast<uint64_t>(expected)) {
    return ::testing::AssertionSuccess();
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "got %a (%.17g), want %a (%.17g)", actual, actual, expected,
                expected);
  return ::testing::AssertionFailure() << buf;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// ---------------------------------------------------------------------------------------------

TEST(TextToInt, AcceptsDecimalAndHexForms) {
  struct Case {
    const char16_t* text;
    int32_t want;
  };
  const Case cases[] = {
      {u"12", 12},
      {u" 12", 12},
      {u"   +12", 12},
      {u"-12", -12},
      {u"007", 7},
      {u"0", 0},
      {u"-0", 0},
      {u"2147483647", 2147483647},
      {u"-2147483648", std::numeric_limits<int32_t>::min()},
      {u"000000000000000000002147483647", 2147483647},
      {u"$1F", 31},
      {u"0x1f", 31},
      {u"x1F", 31},
      {u"X1f", 31},
      {u"0X1F", 31},
      {u"-$10", -16},
      {u" +0x10", 16},
      {u"$7FFFFFFF", 2147483647},
      {u"$FFFFFFFF", -1},
      {u"$80000000", std::numeric_limits<int32_t>::min()},
      {u"-$FFFFFFFF", 1},
      // Negating the most negative value wraps onto itself in 32 bits.
      {u"-$80000000", std::numeric_limits<int32_t>::min()},
      // Leading zeros do not count against the 32 bits.
      {u"$000000001", 1},
      {u"$0000000000FFFFFFFF", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(TextToInt(c.text), c.want);
  }
}

TEST(TextToInt, RejectsEverythingElseAsZero) {
  const char16_t* const cases[] = {
      u"",         u" ",          u"   ",         u"-",
      u"+",        u"+-5",        u"--5",         u"12 ",
      u"1.5",      u"1e3",        u"1 2",         u"\t12",
      u"12\t",     u"2147483648", u"-2147483649", u"99999999999999999999999",
      u"$",        u"0x",         u"x",           u"$ 1",
      u"$1G",      u"0x1.8",      u"$100000000",  u"$-1",
      u"00x1",     u"0x0x1",      u"\uFF11",      u"1\u3000",
      u"\u00A012",
  };
  for (const char16_t* c : cases) {
    SCOPED_TRACE(U8(c));
    EXPECT_EQ(TextToInt(c), 0);
  }
}

TEST(IntToText, WritesPlainDecimal) {
  struct Case {
    int32_t v;
    const char16_t* want;
  };
  const Case cases[] = {
      {0, u"0"},
      {7, u"7"},
      {-7, u"-7"},
      {10, u"10"},
      {1234567, u"1234567"},
      {std::numeric_limits<int32_t>::max(), u"2147483647"},
      {std::numeric_limits<int32_t>::min(), u"-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.want));
    EXPECT_EQ(IntToText(c.v), c.want);
    std::u16string out = u"x=";
    AppendIntText(out, c.v);
    EXPECT_EQ(out, u"x=" + std::u16string(c.want));
    EXPECT_EQ(TextToInt(IntToText(c.v)), c.v);
  }
}

// ---------------------------------------------------------------------------------------------

struct RealCase {
  std::string text;
  double want;
};

void CheckRealCases(const std::vector<RealCase>& cases) {
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.text.size() > 80
                     ? c.text.substr(0, 60) + "... (" + std::to_string(c.text.size()) + " chars)"
                     : c.text);
    EXPECT_TRUE(SameBits(TextToReal(U16(c.text)), c.want));
  }
}

TEST(TextToReal, AcceptedForms) {
  CheckRealCases({
      {"1.5", 1.5},
      {" -2.5e3", -2500.0},
      {"+.5", 0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"E5", 0.0},
      {".5e1", 5.0},
      {"-0", -0.0},
      {"-0.000", -0.0},
      {"0", 0.0},
      {"  12.5E-1", 1.25},
      {"1.5e+3", 1500.0},
      {"1e-2", 0.01},
      {"0.1", 0.1},
      {"123.456", 123.456},
      {"1e23", 1e23},
      {"1e0000000000000000000000000005", 1e5},
  });
}

TEST(TextToReal, RejectedFormsGiveZero) {
  const char* const cases[] = {
      "",    "-",   "+",   "   ", " - ",   "1,5",  "1e",   "1e+", "1e-", "1.5.2", "0x10", "1 ",
      "1\t", "\t1", "--1", "+-1", "1e1.5", "1 e5", "1e 5", "e",   "INF", "NAN",   "1d5",  ".e",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(SameBits(TextToReal(U16(c)), 0.0));
  }
  // Digits of other scripts and the ideographic space are not accepted either.
  EXPECT_TRUE(SameBits(TextToReal(u"\uFF11"), 0.0));
  EXPECT_TRUE(SameBits(TextToReal(u"\u30001"), 0.0));
  EXPECT_TRUE(SameBits(TextToReal(std::u16string_view(u"1\0", 2)), 0.0));
}

TEST(TextToReal, RangeRuleAndLimits) {
  CheckRealCases({
      {"1e5119", kInf},
      {"1e5120", kInf},
      {"-1e5120", -kInf},
      {"1e-5119", 0.0},
      {"1e-5120", 0.0},
      {"-1e-5120", -0.0},
      {"1.7976931348623157e308", 0x1.fffffffffffffp+1023},
      // Up to the 15-digit text of the largest double, a value just past it reads as the
      // largest double, so that every written number reads back; beyond, infinity.
      {"1.7976931348623159e308", 0x1.fffffffffffffp+1023},
      {"1.79769313486232E308", 0x1.fffffffffffffp+1023},
      {"-1.79769313486232E308", -0x1.fffffffffffffp+1023},
      {"1.797693134862325e308", kInf},
      {"1.8e308", kInf},
      {"-1e309", -kInf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      // A zero stays zero whatever exponent it is written with.
      {"0e6000", 0.0},
      {"-0.000e99999", -0.0},
      // The range rule counts the written exponent less the fraction digits, ...
      {"0." + Repeat('0', 5200) + "1e5201", 1.0},
      // ... so a long run of integer digits does not offset it.
      {"1" + Repeat('0', 5200) + "e-5120", 0.0},
      {"1e" + Repeat('9', 5000), kInf},
      {"-1e+" + Repeat('9', 5000), -kInf},
      {"1e-" + Repeat('9', 5000), 0.0},
      {"1e" + Repeat('0', 5000) + "1", 10.0},
  });
}

TEST(TextToReal, ExactCases) {
  CheckRealCases({
      // Subnormals and the edges of the normal range.
      {"4.9406564584124654e-324", 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", 0.0},
      {"2.4703282292062328e-324", 0x0.0000000000001p-1022},
      {"8.5e-323", 0x0.0000000000011p-1022},
      {"2.2250738585072014e-308", 0x1p-1022},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      // 16 to 20 digit integers, halfway cases ending on the even neighbour.
      {"1234567890123456", 1234567890123456.0},
      {"9007199254740993", 0x1p+53},
      {"9007199254740995", 0x1.0000000000002p+53},
      {"18446744073709551615", 0x1p+64},
      {"18446744073709551617", 0x1p+64},
      // Long mantissas: only the scale of dropped digits matters, not their count.
      {"1" + Repeat('0', 400) + "e-400", 1.0},
      {"0." + Repeat('0', 400) + "15e401", 1.5},
      {Repeat('0', 1000) + "2.5", 2.5},
      {"123456789012345678901234567890", 1.2345678901234568e+29},
      {"3.14159265358979323846264338327950288419716939937510", 3.141592653589793},
      // Formed in extended precision, then rounded to double: these land one unit below
      // or above the nearest double because the extended value is itself a halfway case.
      {"9007199254740993.0000000000001", 0x1p+53},
      {"2.68446400052108e+274", 0x1.8cfb8d59507a2p+911},
      {"1.44724397075077e-241", 0x1.ee17ac8cfc152p-801},
      // The same with everyday values: a nearest-double division would give the other
      // neighbour here.
      {"200.499803", 0x1.90ffe62dc6e2ap+7},
      {"858.5170344", 0x1.ad422e2ee7742p+9},
      {"47272.9887682433", 0x1.7151fa3fd4c8ap+15},
      {"-0.5870726", -0x1.2c94c7a2c1608p-1},
      {"0.00245236", 0x1.416f8bfefc49ep-9},
      {"7933064673120272e10", 0x1.067babe7f8230p+86},
      {"4321096342446128549e4", 0x1.24cf129aa1a48p+75},
  });
}

// Random decimal texts with the given number of digits, a point somewhere and an exponent
// that reaches into subnormals and beyond the largest double.
std::string RandomDecimal(std::mt19937_64& rng, int minDigits, int maxDigits) {
  std::string s;
  if (rng() % 2) s += '-';
  const int n =
      minDigits + static_cast<int>(rng() % static_cast<uint64_t>(maxDigits - minDigits + 1));
  const int point = static_cast<int>(rng() % static_cast<uint64_t>(n + 1));
  const bool withPoint = rng() % 4 != 0;
  for (int i = 0; i < n; ++i) {
    if (withPoint && i == point) s += '.';
    s += static_cast<char>('0' + rng() % 10);
  }
  switch (rng() % 3) {
    case 0:
      s += 'e' + std::to_string(static_cast<int>(rng() % 700) - 360);
      break;
    case 1:
      s += 'E' + std::to_string(static_cast<int>(rng() % 60) - 30);
      break;
    default:
      break;
  }
  return s;
}

// The reference: the C library's correctly rounded extended value, then rounded to double.
double ExtendedThenDouble(const std::string& s) {
  return static_cast<double>(std::strtold(s.c_str(), nullptr));
}

TEST(TextToReal, SweepUpTo19DigitsMatchesExtendedReference) {
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 150000; ++i) {
    const std::string s = RandomDecimal(rng, 1, 19);
    const double got = TextToReal(U16(s));
    const double want = ExtendedThenDouble(s);
    if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(want)) {
      ADD_FAILURE() << s << ": " << SameBits(got, want).message();
      break;
    }
  }
}

TEST(TextToReal, SweepLongMantissasMatchesExtendedReference) {
  std::mt19937_64 rng(77);
  for (int i = 0; i < 30000; ++i) {
    const std::string s = RandomDecimal(rng, 20, 120);
    const double got = TextToReal(U16(s));
    const double want = ExtendedThenDouble(s);
    if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(want)) {
      ADD_FAILURE() << s << ": " << SameBits(got, want).message();
      break;
    }
  }
}

// Short mantissas with exponents around the largest exact power of ten, 10^27, and digit
// counts around 19, where a 64-bit mantissa stops being enough.
TEST(TextToReal, SweepShortMantissasNearTheExactPowersMatchesExtendedReference) {
  std::mt19937_64 rng(4242);
  for (int i = 0; i < 200000; ++i) {
    std::string s(rng() % 8 == 0 ? "  " : "");
    if (rng() % 2) s += rng() % 4 == 0 ? '+' : '-';
    if (rng() % 8 == 0) s += "000";
    const int n = 1 + static_cast<int>(rng() % 20);
    const int point = static_cast<int>(rng() % static_cast<uint64_t>(n + 1));
    for (int k = 0; k < n; ++k) {
      if (k == point) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    const int fracDigits = point < n ? n - point : 0;
    if (rng() % 2) {
      const int e = static_cast<int>(rng() % 61) - 30;  // the power of ten owed in the end
      s += (rng() % 2 ? 'e' : 'E') + std::to_string(e + fracDigits);
    }
    const double got = TextToReal(U16(s));
    const double want = ExtendedThenDouble(s);
    if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(want)) {
      ADD_FAILURE() << s << ": " << SameBits(got, want).message();
      break;
    }
  }
}

TEST(TextToReal, DigitCountAndExponentEdgesMatchExtendedReference) {
  const char* const cases[] = {
      "9999999999999999999",
      "9999999999999999999.0",
      "18446744073709551615",
      "9223372036854775808",
      "9223372036854775807",
      "-9223372036854775809",
      "9007199254740992",
      "9007199254740993",
      "9007199254740993e0",
      "9007199254740993e1",
      "1e27",
      "1e28",
      "1e-27",
      "1e-28",
      "1234567890123456789e-27",
      "1234567890123456789e-28",
      "1234567890123456789e27",
      "1234567890123456789e28",
      "0.000000000000000000001",
      "000000000000000000001.5",
      ".0000000000000000001",
      "1e+00000000000000000027",
      "-1e-00027",
      "5.e-1",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(SameBits(TextToReal(U16(c)), ExtendedThenDouble(c)));
  }
}

// Texts near the number grammar: every part optional, repeated or out of place, digit runs
// long and short, exponents across every bound the readers have (the exact powers, the
// double range, the range rule, the saturation), and a stray unit after the number.
std::u16string NearNumberText(std::mt19937_64& rng) {
  auto pick = [&rng](auto const& options) { return options[rng() % std::size(options)]; };
  auto digits = [&rng](std::u16string& s, size_t n) {
    const char16_t run = rng() % 4 == 0 ? (rng() % 2 ? u'0' : u'9') : 0;  // zeros or nines
    for (size_t i = 0; i < n; ++i) s += run != 0 ? run : static_cast<char16_t>(u'0' + rng() % 10);
  };
  const size_t kCounts[] = {0, 1, 2, 3, 15, 17, 18, 19, 20, 21, 27, 28, 40, 400};
  const char16_t* const kExponents[] = {
      u"0",          u"5",          u"19",          u"27",      u"28",
      u"46",         u"47",         u"290",         u"308",     u"309",
      u"310",        u"311",        u"324",         u"345",     u"346",
      u"400",        u"5119",       u"5120",        u"5121",    u"99999",
      u"100000",     u"100001",     u"999999",      u"1000000", u"999999999",
      u"1000000000", u"9999999999", u"10000000000", u"000027",  u"99999999999999999999",
  };
  const char16_t* const kJunk[] = {u" ", u"x",  u".",  u"e",      u"E",  u"+",
                                   u"-", u"\t", u"0x", u"\uFF10", u"1.", u"e1"};
  std::u16string s;
  if (rng() % 8 == 0) {
    // Any sequence of the units a number is made of.
    const char16_t kUnits[] = u" +-.eE0123456789$xXaF";
    const size_t n = rng() % 24;
    for (size_t i = 0; i < n; ++i) s += kUnits[rng() % (std::size(kUnits) - 1)];
    return s;
  }
  s.append(rng() % 6 == 0 ? 1 + rng() % 3 : 0, u' ');
  if (rng() % 2) s += rng() % 3 == 0 ? u'+' : u'-';
  if (rng() % 6 == 0) s.append(1 + rng() % 30, u'0');
  digits(s, pick(kCounts));
  if (rng() % 3 != 0) {
    s += u'.';
    if (rng() % 5 == 0) s.append(1 + rng() % 30, u'0');
    digits(s, pick(kCounts));
  }
  if (rng() % 3 != 0) {
    s += rng() % 2 ? u'e' : u'E';
    if (rng() % 3 != 0) s += rng() % 2 ? u'+' : u'-';
    s += pick(kExponents);
  }
  if (rng() % 10 == 0) s += pick(kJunk);
  return s;
}

TEST(NumberReaders, SameBitsAsTheReferenceOnNearNumberTexts) {
  std::mt19937_64 rng(5120);
  int reals = 0;
  int ints = 0;
  for (int i = 0; i < 400000; ++i) {
    const std::u16string s = NearNumberText(rng);
    const double got = TextToReal(s);
    const double want = number_read_reference::TextToReal(s);
    if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(want)) {
      ADD_FAILURE() << U8(s) << ": " << SameBits(got, want).message();
      break;
    }
    if (TextToInt(s) != number_read_reference::TextToInt(s)) {
      ADD_FAILURE() << U8(s) << ": " << TextToInt(s) << ", want "
                    << number_read_reference::TextToInt(s);
      break;
    }
    reals += got != 0.0 ? 1 : 0;
    ints += TextToInt(s) != 0 ? 1 : 0;
  }
  // The texts reach the readers' paths, not only their rejections.
  EXPECT_GT(reals, 200000);
  EXPECT_GT(ints, 5000);
}

// ---------------------------------------------------------------------------------------------

TEST(RealToText, GeneralFormatWith15Digits) {
  struct Case {
    double v;
    const char16_t* want;
  };
  const Case cases[] = {
      {1.5, u"1.5"},
      {100.0, u"100"},
      {1.0 / 3.0, u"0.333333333333333"},
      {2.0 / 3.0, u"0.666666666666667"},
      {0.1, u"0.1"},
      {0.1 + 0.2, u"0.3"},
      {1.0, u"1"},
      {-1.0, u"-1"},
      {10.0, u"10"},
      {123.456, u"123.456"},
      {12345.678, u"12345.678"},
      {1.23456789012345678, u"1.23456789012346"},
      // Fixed from E = -3 up to E = 15, scientific outside.
      {1e-3, u"0.001"},
      {1e-4, u"0.0001"},
      {0.00012345, u"0.00012345"},
      {1e-5, u"1E-5"},
      {-2.5e-7, u"-2.5E-7"},
      {1.25e-10, u"1.25E-10"},
      {1e14, u"100000000000000"},
      {123456789012345.0, u"123456789012345"},
      {999999999999999.0, u"999999999999999"},
      {1e15, u"1E15"},
      {1234567890123456.0, u"1.23456789012346E15"},
      {0x1p+53, u"9.00719925474099E15"},
      {1e16, u"1E16"},
      {1e21, u"1E21"},
      {1.5e300, u"1.5E300"},
      {-1e-300, u"-1E-300"},
      // Carries out of the 15th digit.
      {1e15 - 0.1, u"1E15"},
      {999999999999999.5, u"1E15"},
      {99999999999999.95, u"100000000000000"},
      {123456789012345.6, u"123456789012346"},
      {0.0009999999999999995, u"0.001"},
      {0.00009999999999999995, u"0.0001"},
      // Rounded to 18 digits first: ...3049951... becomes ...30500, then carries.
      {0x1.e8f68556ddd0ap+0, u"1.91001160975231"},
      // Around 1e-5 and 1e18, where the digits come from a different path.
      {1e-5 * (1 + 0x1p-52), u"1E-5"},
      {9.99999999999999e-6, u"9.99999999999999E-6"},
      {0x1.4f8b588e368f0p-17, u"1E-5"},  // 9.99999999999999912E-6
      {0x1.4f8b588e368f1p-17, u"1E-5"},
      {999999999999999872.0, u"1E18"},
      {1e18, u"1E18"},
      {1.2345678901234567e18, u"1.23456789012346E18"},
      {0x1.fffffffffffffp+59, u"1.15292150460685E18"},
      // Range ends and subnormals.
      {0x1.fffffffffffffp+1023, u"1.79769313486232E308"},
      {-0x1.fffffffffffffp+1023, u"-1.79769313486232E308"},
      {0x1p-1022, u"2.2250738585072E-308"},
      {0x0.0000000000001p-1022, u"4.94065645841247E-324"},
      {0x0.0000000000011p-1022, u"8.39911597930119E-323"},
      // Specials.
      {0.0, u"0"},
      {-0.0, u"0"},
      {kNan, u"NAN"},
      {-kNan, u"NAN"},
      {kInf, u"INF"},
      {-kInf, u"-INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.want));
    EXPECT_EQ(RealToText(c.v), c.want);
    std::u16string out = u"v,";
    AppendRealText(out, c.v);
    EXPECT_EQ(out, u"v," + std::u16string(c.want));
  }
}

TEST(RealToText, PointWhateverTheLocale) {
  const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "German"};
  const std::string old = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  for (const char* n : names) {
    if (std::setlocale(LC_ALL, n) != nullptr) {
      found = n;
      break;
    }
  }
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(RealToText(1.5), u"1.5");
  EXPECT_EQ(RealToText(-2.5e-7), u"-2.5E-7");
  EXPECT_TRUE(SameBits(TextToReal(u"1.5"), 1.5));
  EXPECT_TRUE(SameBits(TextToReal(u"1,5"), 0.0));
  std::setlocale(LC_ALL, old.c_str());
}

// v cut to 15 significant digits the way the writer specifies, from the C library's own
// 18 digits: returns "[-]d.dddddddddddddde<exp>".
std::string Reference15(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 17);
  int exp = std::atoi(buf + 20);
  if (digits[15] >= '5') {
    size_t i = 15;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits = "1" + std::string(17, '0');
      ++exp;
    } else {
      ++digits[i - 1];
    }
  }
  return std::string(v < 0 ? "-" : "") + digits[0] + "." + digits.substr(1, 14) + "e" +
         std::to_string(exp);
}

void CheckRoundTrip(double v) {
  const std::u16string text = RealToText(v);
  const std::string narrow = U8(text);
  const std::string ref = Reference15(v);
  // The text denotes the same 15-digit decimal (distinct ones are distinct doubles) ...
  const double textValue = std::strtod(narrow.c_str(), nullptr);
  const double refValue = std::strtod(ref.c_str(), nullptr);
  ASSERT_TRUE(SameBits(textValue, refValue)) << narrow << " vs " << ref;
  ASSERT_LE(narrow.size(), 22u) << narrow;
  // ... and reads back as that decimal, formed in extended precision and rounded once more.
  ASSERT_TRUE(SameBits(TextToReal(text), ExtendedThenDouble(ref))) << narrow;
}

TEST(RealToText, RoundTripSweepOfRandomDoubles) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v) || v == 0.0) continue;
    SCOPED_TRACE(i);
    CheckRoundTrip(v);
    if (HasFatalFailure()) return;
  }
}

TEST(RealToText, RoundTripSweepOfDrawingValues) {
  // Coordinates of everyday drawings: a few decimals, magnitudes up to a kilometre in mm.
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> coord(-1e6, 1e6);
  for (int i = 0; i < 50000; ++i) {
    const double raw = coord(rng);
    const double scale = std::pow(10.0, static_cast<double>(rng() % 6));
    const double v = i % 2 ? raw : std::round(raw * scale) / scale;
    SCOPED_TRACE(i);
    CheckRoundTrip(v);
    if (HasFatalFailure()) return;
  }
}

TEST(RealToText, RoundTripSweepAcrossMagnitudes) {
  // Log-uniform from 1e-8 to 1e21, crossing where the digits come from a different path.
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> exponent(-8.0, 21.0);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::pow(10.0, exponent(rng));
    SCOPED_TRACE(i);
    CheckRoundTrip(i % 2 ? v : -v);
    if (HasFatalFailure()) return;
  }
}

// The text of every double stays what the first, plain implementation wrote, its double
// rounding (18 digits, then half up to 15) included.
TEST(RealToText, SameTextAsTheReferenceForMillionsOfDoubles) {
  std::mt19937_64 rng(31337);
  const double kTen[] = {1, 10, 100, 1000, 10000, 100000, 1e6, 1e7, 1e8};
  auto value = [&](int i) {
    switch (i % 6) {
      case 0:  // any bit pattern: every exponent, subnormals, NaN and infinities
        return std::bit_cast<double>(rng());
      case 1:  // coordinates with a few decimals
        return static_cast<double>(static_cast<int64_t>(rng() % 2000000000000u) - 1000000000000) /
               kTen[rng() % std::size(kTen)];
      case 2:  // integers around the 15-digit limit and small ones
        return static_cast<double>(rng() % 4000000000000000u) / kTen[rng() % 2];
      case 3: {  // a neighbour of a 16-digit decimal that ends in 5: the half-up carry
        const double d =
            static_cast<double>(1000000000000000u + rng() % 9000000000000000u) * 10 + 5;
        return std::nextafter(d / kTen[rng() % std::size(kTen)] * 1e-9, rng() % 2 ? kInf : -kInf) *
               std::pow(10.0, static_cast<double>(rng() % 60) - 30);
      }
      case 4:  // log-uniform across the ranges of the two digit paths
        return std::pow(10.0, static_cast<double>(rng() % 4000) / 100.0 - 12.0);
      default:  // angles and computed points carrying all digits
        return std::sin(static_cast<double>(rng() % 1000000)) * kTen[rng() % std::size(kTen)];
    }
  };
  for (int i = 0; i < 3000000; ++i) {
    const double v = value(i);
    const double s = i % 7 == 0 ? -v : v;
    const std::u16string want = real_text_reference::RealToText(s);
    if (RealToText(s) != want) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%a", s);
      ADD_FAILURE() << buf << ": got " << U8(RealToText(s)) << ", want " << U8(want);
      break;
    }
  }
  // Appending writes the same text after whatever the buffer holds.
  std::u16string out = u"x ";
  AppendRealText(out, 0.1);
  AppendRealText(out, -1e300);
  EXPECT_EQ(out, u"x 0.1-1E300");
}

// ---------------------------------------------------------------------------------------------

TEST(PointDistance, ExtendedIntermediates) {
  struct Case {
    double x1, y1, x2, y2, want;
  };
  const Case cases[] = {
      {0, 0, 3, 4, 5},
      {1, 1, -2, -3, 5},
      {2, 2, 2, 2, 0},
      {0, 0, 1, 1, 1.4142135623730951},
      // Squares beyond the double range, or below it, do not overflow or vanish.
      {0, 0, 1e200, 1e200, 1.4142135623730951e200},
      {-1e300, 0, 1e300, 0, 2e300},
      {0, 0, 3e-200, 4e-200, 5e-200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_TRUE(SameBits(PointDistance(c.x1, c.y1, c.x2, c.y2), c.want));
  }
}

// ---------------------------------------------------------------------------------------------

TEST(TextRoutines, LengthAndChar) {
  EXPECT_EQ(TextLength(u""), 0);
  EXPECT_EQ(TextLength(u"abc"), 3);
  EXPECT_EQ(TextLength(u"a\U0001F600"), 3);  // a surrogate pair counts 2

  const std::u16string s = u"ab\U0001F600";
  EXPECT_EQ(TextChar(s, 0), u"a");
  EXPECT_EQ(TextChar(s, 1), u"b");
  EXPECT_EQ(TextChar(s, 2), std::u16string(1, u'\xD83D'));
  EXPECT_EQ(TextChar(s, 3), std::u16string(1, u'\xDE00'));
  EXPECT_EQ(TextChar(s, 4), u"");
  EXPECT_EQ(TextChar(s, -1), u"");
  EXPECT_EQ(TextChar(u"", 0), u"");
  EXPECT_EQ(TextChar(std::u16string(1, u'\0'), 0), std::u16string(1, u'\0'));
}

TEST(TextRoutines, Pos) {
  struct Case {
    const char16_t* sub;
    const char16_t* s;
    int32_t want;
  };
  const Case cases[] = {
      {u"lg", u"lgn", 0},          {u"n", u"lgn", 2},    {u"x", u"abc", -1},
      {u"", u"abc", -1},           {u"a", u"", -1},      {u"", u"", -1},
      {u"abcd", u"abc", -1},       {u"ab", u"xabab", 1}, {u"=", u"file=C", 4},
      {u"\u3000", u"a\u3000b", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.sub) + " in " + U8(c.s));
    EXPECT_EQ(TextPos(c.sub, c.s), c.want);
  }
}

TEST(TextRoutines, FromAndMid) {
  EXPECT_EQ(TextFrom(u"file=C", 5), u"C");
  EXPECT_EQ(TextFrom(u"abc", 0), u"abc");
  EXPECT_EQ(TextFrom(u"abc", -4), u"abc");
  EXPECT_EQ(TextFrom(u"abc", 3), u"");
  EXPECT_EQ(TextFrom(u"abc", 100), u"");
  EXPECT_EQ(TextFrom(u"", 0), u"");

  struct Case {
    int32_t i, n;
    const char16_t* want;
  };
  const Case cases[] = {
      {-1, 1, u"a"},
      {5, 2, u""},
      {1, 10, u"bc"},
      {0, 3, u"abc"},
      {1, 1, u"b"},
      {0, 0, u""},
      {1, -1, u""},
      {3, 1, u""},
      {-5, 2, u"ab"},
      {2, std::numeric_limits<int32_t>::max(), u"c"},
      {std::numeric_limits<int32_t>::min(), 1, u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.n));
    EXPECT_EQ(TextMid(u"abc", c.i, c.n), c.want);
  }
}

TEST(TextRoutines, StripBlanks) {
  struct Case {
    const char16_t* s;
    const char16_t* want;
  };
  const Case cases[] = {
      {u"", u""},
      {u" \u3000\t\r\n \u3000", u""},
      {u" a\u3000b ", u"ab"},
      {u"\x01x\x1Fy\x7F", u"xy\x7F"},  // DEL is not below U+0020
      {u"\u00A0a", u"\u00A0a"},        // nor is a no-break space removed
      {u"\U0001F600 \uFF71", u"\U0001F600\uFF71"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.want));
    EXPECT_EQ(StripBlanks(c.s), c.want);
  }
}

TEST(TextRoutines, IsHalfWidthChar) {
  struct Case {
    std::u16string s;
    bool want;
  };
  const Case cases[] = {
      {u"\t", false},
      {u"\x1F", false},
      {u" ", true},
      {u"A", true},
      {u"~", true},
      {u"\x7F", false},
      {u"\u00A0", false},
      {u"\uFF60", false},
      {u"\uFF61", true},
      {u"\uFF71", true},
      {u"\uFF9F", true},
      {u"\uFFA0", false},
      {u"\u3042", false},
      {u"", false},
      // Whole texts compare ordinally against the bounds.
      {u"ab", true},
      {u"~a", false},
      {u"\uFF9Fa", false},
      {u"\uFF71a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(U8(c.s)));
    EXPECT_EQ(IsHalfWidthChar(c.s), c.want);
  }
}

TEST(TextRoutines, SurrogateKind) {
  struct Case {
    std::u16string s;
    int32_t want;
  };
  const Case cases[] = {
      {std::u16string(1, u'\xD800'), 1},
      {std::u16string(1, u'\xDBFF'), 1},
      {std::u16string(1, u'\xDC00'), 2},
      {std::u16string(1, u'\xDFFF'), 2},
      {std::u16string(1, u'\xD7FF'), 0},
      {std::u16string(1, u'\xE000'), 0},
      {u"a", 0},
      {u"", 0},
      {u"\U0001F600", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s.empty() ? 0 : static_cast<int>(c.s[0]));
    EXPECT_EQ(SurrogateKind(c.s), c.want);
  }
}

}  // namespace
