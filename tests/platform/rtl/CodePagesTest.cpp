/*
 * Checks conversions between bytes and UTF-16 text, through the system ANSI code page and through
 * converters chosen by name. Other cases fix what stands in for unmappable characters, malformed
 * bytes and unknown converter names.
 */
#include "platform/rtl/CodePages.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePages, SystemAnsiIsWindows1252AndEveryByteRoundTrips) {
  EXPECT_EQ(SystemAnsiToWide("\x80\x9F\xE9"), u"\u20AC\u0178\u00E9");
  EXPECT_EQ(WideToSystemAnsi(u"\u20AC\u0178\u00E9"), "\x80\x9F\xE9");
  // Bytes start at 1, so byte b sits at index b - 1. Windows-1252 assigns no character to 0x81 and
  // 0x9D; they must become the control codes of the same number or the round trip would lose them.
  AnsiString all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const WideString wide = SystemAnsiToWide(all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(wide[0x81 - 1], u'\u0081');
  EXPECT_EQ(wide[0x9D - 1], u'\u009D');
  EXPECT_EQ(WideToSystemAnsi(wide), all);
}

TEST(CodePages, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(WideToSystemAnsi(u"a\u0416b"), "a?b");
  EXPECT_EQ(WideToCodePageBytes(u"\u0416\u20AC", "windows-1251"), "\xC6\x88");
  EXPECT_EQ(WideToCodePageBytes(u"x\u4E2D", "ISO-8859-1"), "x?");
}

TEST(CodePages, NamedConvertersBothWays) {
  struct Case {
    const char* converter;
    AnsiString bytes;
    WideString text;
  } cases[] = {
      {"windows-1251", "\xCF\xF0\xE8", u"\u041F\u0440\u0438"},
      {"KOI8-R", "\xF0\xD2\xC9", u"\u041F\u0440\u0438"},
      {"ISO-8859-2", "\xB1", u"\u0105"},
      {"UTF-8", "\xC3\xA9", u"\u00E9"},
      {"ISO-2022-JP", "\x1B$B$\"\x1B(B", u"\u3042"},
  };
  // ISO-2022-JP text must end with the escape back to ASCII, so encoding has to flush the
  // converter's state.
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageBytesToWide(c.bytes, c.converter), c.text) << c.converter;
    EXPECT_EQ(WideToCodePageBytes(c.text, c.converter), c.bytes) << c.converter;
  }
}

TEST(CodePages, UnknownConverterGivesEmptyText) {
  EXPECT_FALSE(CodePageConverterExists("no-such-charset"));
  EXPECT_TRUE(CodePageConverterExists("windows-1252"));
  EXPECT_EQ(CodePageBytesToWide("abc", "no-such-charset"), u"");
  EXPECT_EQ(WideToCodePageBytes(u"abc", "no-such-charset"), "");
  EXPECT_EQ(CodePageBytesToWide("abc", ""), u"");
}

TEST(CodePages, UndefinedSequencesBecomeReplacementCharacters) {
  // The literal is split because b would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(CodePageBytesToWide("a\xFF" "b", "UTF-8"), u"a\uFFFDb");
}

}  // namespace
