/*
 * Covers the engine's exception, the case routines for wide text, and LIKE matching in its ANSI
 * and wide forms. For the exception, the tests follow a code and a text into the composed message,
 * including arguments that do not fit the format. For LIKE, a table fixes the meaning of the
 * wildcards, a random test sets the matchers against each other, and a long text shows that many
 * wildcards stay affordable.
 */
#include "engine/foundations/ZDRException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// The code is padded with zeros to five digits but never cut, so 123456 keeps its six. NativeError
// holds the plain number.
TEST(EZDRException, ComposesMessageAndFiveDigitCode) {
  struct Case {
    Integer code;
    const char* expected;
  } cases[] = {
      {30005, "Invalid pointer - Native error: 30005"},
      {2011, "Invalid pointer - Native error: 02011"},
      {0, "Invalid pointer - Native error: 00000"},
      {123456, "Invalid pointer - Native error: 123456"},
  };
  for (const auto& c : cases) {
    EZDRException e(c.code, "Invalid pointer");
    EXPECT_EQ(e.Message(), c.expected);
    EXPECT_EQ(e.NativeError, c.code);
  }
}

// 5000000000 does not fit 32 bits, so %d must take the argument at its full width.
TEST(EZDRException, CreateFmtFormatsArgumentsIncluding64Bit) {
  auto e = EZDRException::CreateFmt(10413, "Invalid item number - ItemNo = %d, ItemCount = %d",
                                    Int64(5000000000LL), 7);
  EXPECT_EQ(e.Message(), "Invalid item number - ItemNo = 5000000000, ItemCount = 7 - Native error: 10413");
}

// Missing arguments or one of the wrong type must not raise a second error while the first is
// being built. The unformatted text is kept with a remark, and the code follows as usual.
TEST(EZDRException, BadFormatKeepsTextAndMarksIt) {
  auto noArgs = EZDRException::CreateFmt(10413, "Invalid item number - ItemNo = %d, ItemCount = %d");
  EXPECT_EQ(noArgs.Message(),
            "Invalid item number - ItemNo = %d, ItemCount = %d Arguments are invalid! - Native error: 10413");
  auto wrongType = EZDRException::CreateFmt(1, "table %d", "name");
  EXPECT_EQ(wrongType.Message(), "table %d Arguments are invalid! - Native error: 00001");
}

// U+00E4 has the ANSI byte E4, while U+0416 has none and becomes a question mark.
TEST(EZDRException, TextOutsideAnsiIsReplacedButCodeStays) {
  EZDRException e(11489, u"Feld \u00E4 \u0416");
  EXPECT_EQ(e.Message(), "Feld \xE4 ? - Native error: 11489");
}

TEST(EZDRException, IsAnEngineExceptionForHandlers) {
  try {
    throw EZDRException(10027, "x");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "x - Native error: 10027");
  }
}

// The last argument of the comparison asks for case to count: with false "abc" equals "ABC", with
// true it does not.
TEST(ZDRWideText, CaseMappingAndComparison) {
  EXPECT_EQ(ZDRWideUpperCase(u"abc\u00E4"), u"ABC\u00C4");
  EXPECT_EQ(ZDRWideLowerCase(u"ABC\u0416"), u"abc\u0436");
  EXPECT_EQ(ZDRWideCompare(u"abc", u"ABC", false), 0);
  EXPECT_NE(ZDRWideCompare(u"abc", u"ABC", true), 0);
  EXPECT_LT(ZDRWideCompare(u"abc", u"abd", true), 0);
  EXPECT_GT(ZDRWideCompare(u"b", u"A", false), 0);
}

struct LikeCase {
  const char* value;
  const char* pattern;
  bool ignoreCase;
  bool expected;
};

// "%" matches any run, also an empty one, and "_" exactly one character. A doubled "%%" asks for
// at least one character, so it fails on an empty value and "a%%" matches "ax" but not "a". The
// bytes E4 and C4 are one letter in its two cases.
const LikeCase kLikeCases[] = {
    {"", "%", false, true},
    {"", "%%", false, false},
    {"ab", "ab%", false, true},
    {"abc", "a_c", false, true},
    {"ac", "a_c", false, false},
    {"", "_", false, false},
    {"", "", false, true},
    {"a", "", false, false},
    {"ABC", "a%c", true, true},
    {"ABC", "a%c", false, false},
    {"abc", "%b%", false, true},
    {"a", "a%%", false, false},
    {"ax", "a%%", false, true},
    {"a", "%a%%", false, false},
    {"abcabd", "%abd", false, true},
    {"abcab", "%abd", false, false},
    {"mississippi", "%iss%ppi", false, true},
    {"mississippi", "m%s_s%i", false, true},
    {"\xE4pfel", "\xC4%", true, true},
    {"\xE4pfel", "\xC4%", false, false},
};

TEST(LikeMatch, AnsiAndWideAgreeOnTheCases) {
  for (const auto& c : kLikeCases) {
    EXPECT_EQ(AnsiLikeMatch(c.value, c.pattern, c.ignoreCase), c.expected)
        << '"' << c.value << "\" LIKE \"" << c.pattern << '"';
    WideString value, pattern;
    // Without the cast to unsigned char, a byte such as E4 would widen to FFE4 where char is
    // signed.
    for (const char* s = c.value; *s; ++s) value += char16_t(static_cast<unsigned char>(*s));
    for (const char* s = c.pattern; *s; ++s) pattern += char16_t(static_cast<unsigned char>(*s));
    EXPECT_EQ(WideLikeMatch(value.c_str(), pattern.c_str(), c.ignoreCase), c.expected)
        << "wide: \"" << c.value << "\" LIKE \"" << c.pattern << '"';
  }
}

TEST(LikeMatch, WideWildcardsAreWholeUnits) {
  // U+0425 and U+045F share their low bytes with "%" and "_".
  EXPECT_FALSE(WideLikeMatch(u"abc", u"\u0425", false));
  EXPECT_FALSE(WideLikeMatch(u"a", u"\u045F", false));
  EXPECT_TRUE(WideLikeMatch(u"\u0425", u"\u0425", false));
  // U+0445 is the lower case of U+0425.
  EXPECT_TRUE(WideLikeMatch(u"\u0445", u"\u0425", true));
}

// Case-sensitive matching passes over the value's characters that cannot
// start a match after a "%"; the case-blind one tries them one by one. On
// text without letters the two must agree on every value and pattern,
// whatever the wildcards (fixed seed; VX_LIKE_SEED replays another).
TEST(LikeMatch, TheScanAfterAPercentAgreesWithTryingEveryPosition) {
  const char* seedText = std::getenv("VX_LIKE_SEED");
  // An empty variable counts as unset and leaves the fixed seed in force.
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261217u;
  std::mt19937 random(seed);
  const char16_t valueChars[] = u"0123";
  // The wildcards are listed twice, so half of the pattern's characters are wildcards on average.
  const char16_t patternChars[] = u"0123%%__";
  int matched = 0;
  for (int round = 0; round < 20000; ++round) {
    std::u16string value(random() % 12, u'0');
    for (char16_t& c : value) c = valueChars[random() % 4];
    std::u16string pattern(random() % 8, u'0');
    for (char16_t& c : pattern) c = patternChars[random() % 8];
    const bool sensitive = WideLikeMatch(value.c_str(), pattern.c_str(), false);
    ASSERT_EQ(sensitive, WideLikeMatch(value.c_str(), pattern.c_str(), true))
        << "seed " << seed << ": \"" << std::string(value.begin(), value.end()) << "\" LIKE \""
        << std::string(pattern.begin(), pattern.end()) << '"';
    // Digits and the two wildcards are plain ASCII, so narrowing loses nothing and the ANSI
    // matcher must give the same answer.
    std::string narrowValue(value.begin(), value.end());
    std::string narrowPattern(pattern.begin(), pattern.end());
    ASSERT_EQ(sensitive, AnsiLikeMatch(narrowValue.c_str(), narrowPattern.c_str(), false));
    if (sensitive) ++matched;
  }
  // Both answers occur often enough to mean something.
  EXPECT_GT(matched, 1000);
  EXPECT_LT(matched, 19000);
}

// The first pattern fails only because there is no "b". A matcher that went back to every earlier
// "%" would try the combinations of six positions in 20000 characters and practically never
// finish; it is enough to retry from the latest one.
TEST(LikeMatch, ManyWildcardsOnLongTextStayFast) {
  const std::string value(20000, 'a');
  EXPECT_FALSE(AnsiLikeMatch(value.c_str(), "%a%a%a%a%a%a%b", false));
  EXPECT_TRUE(AnsiLikeMatch(value.c_str(), "%a%a%a%a%a%a%", false));
}

}  // namespace
