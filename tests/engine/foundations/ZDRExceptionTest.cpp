#include "engine/foundations/ZDRException.h"

#include <gtest/gtest.h>

namespace {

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

TEST(EZDRException, CreateFmtFormatsArgumentsIncluding64Bit) {
  auto e = EZDRException::CreateFmt(10413, "Invalid item number - ItemNo = %d, ItemCount = %d",
                                    Int64(5000000000LL), 7);
  EXPECT_EQ(e.Message(), "Invalid item number - ItemNo = 5000000000, ItemCount = 7 - Native error: 10413");
}

TEST(EZDRException, BadFormatKeepsTextAndMarksIt) {
  auto noArgs = EZDRException::CreateFmt(10413, "Invalid item number - ItemNo = %d, ItemCount = %d");
  EXPECT_EQ(noArgs.Message(),
            "Invalid item number - ItemNo = %d, ItemCount = %d Arguments are invalid! - Native error: 10413");
  auto wrongType = EZDRException::CreateFmt(1, "table %d", "name");
  EXPECT_EQ(wrongType.Message(), "table %d Arguments are invalid! - Native error: 00001");
}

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
  EXPECT_TRUE(WideLikeMatch(u"\u0445", u"\u0425", true));
}

TEST(LikeMatch, ManyWildcardsOnLongTextStayFast) {
  const std::string value(20000, 'a');
  EXPECT_FALSE(AnsiLikeMatch(value.c_str(), "%a%a%a%a%a%a%b", false));
  EXPECT_TRUE(AnsiLikeMatch(value.c_str(), "%a%a%a%a%a%a%", false));
}

}  // namespace
