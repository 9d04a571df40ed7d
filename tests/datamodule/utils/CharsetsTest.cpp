/*
 * Pins the charset table and checks the lookups and text conversions that work with its code
 * pages. The table is compared row by row first, and the round-trip test then walks its samples in
 * step with the same table, so a new or moved row has to be entered in both lists. Separate tests
 * cover name and code page lookups with their defaults, known byte sequences, and the code pages
 * that fall back to the system ANSI one. No state is shared, so the tests can run in any order.
 */
#include "datamodule/utils/Charsets.h"

#include <gtest/gtest.h>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"

namespace {

TEST(Charsets, TheBuiltInRowsInTheirOrder) {
  // The order is part of the contract where rows share a code page: looking up a name by code page
  // gives the first one. 20127 therefore gives the empty name of the first row, and 51932 gives
  // "euc-jp", not "x-euc-jp".
  const struct {
    const char* description;
    const char* mime;
    Integer codePage;
    Byte fontCharset;
  } rows[] = {
      {"US ASCII", "", 20127, 0},
      {"US ASCII", "us-ascii", 20127, 0},
      {"Western Europe (ISO)", "iso-8859-1", 28591, 0},
      {"Western Europe (Windows)", "windows-1252", 1252, 0},
      {"Latin (3)", "iso-8859-3", 28593, 162},
      {"Latin (9)", "iso-8859-15", 28605, 0},
      {"Thai", "iso-8859-11", 874, 222},
      {"Japanese (JIS)", "iso-2022-jp", 50220, 128},
      {"Japanese (EUC)", "euc-jp", 51932, 128},
      {"Japanese (EUC)", "x-euc-jp", 51932, 128},
      {"Japanese (Shift-JIS)", "shift-jis", 932, 128},
      {"Japanese (Shift-JIS)", "x-shift-jis", 932, 128},
      {"Chinese - Simplified (GB2312)", "gb2312", 936, 134},
      {"Chinese - Simplified (HZ)", "hz-gb-2312", 52936, 134},
      {"Chinese - Traditional (Big5)", "big5", 950, 136},
      {"Chinese - Traditional (Big5)", "x-big5", 950, 136},
      {"Korean", "iso-2022-kr", 949, 129},
      {"Korean", "KS_C_5601-1987", 949, 129},
      {"Korean (EUC)", "euc-kr", 51949, 129},
      {"Korean (EUC)", "x-euc-kr", 51949, 129},
      {"Central European (ISO)", "iso-8859-2", 28592, 238},
      {"Central European (Windows)", "windows-1250", 1250, 238},
      {"Russian (KOI8-R)", "koi8-r", 20878, 204},
      {"Russian (KOI8-R)", "x-koi8-r", 20878, 204},
      {"Russian (KOI8)", "koi8", 20866, 204},
      {"Russian (KOI8)", "x-koi8", 20866, 204},
      {"Russian (ISO)", "iso-8859-5", 28595, 204},
      {"Russian (Windows)", "windows-1251", 1251, 204},
      {"Greek (ISO)", "iso-8859-7", 28597, 161},
      {"Greek (Windows)", "windows-1253", 1253, 161},
      {"Turkish (ISO)", "iso-8859-9", 28599, 162},
      {"Hebrew (Windows)", "windows-1255", 1255, 177},
      {"Hebrew (ISO)", "ISO-8859-8", 28598, 177},
      {"Arabic (ISO)", "iso-8859-6", 28596, 178},
      {"Baltic (ISO)", "iso-8859-4", 28594, 186},
      {"Unicode (UTF-8)", "utf-8", 65001, 0},
  };
  const auto table = CharsetTable();
  // Stops here on a different row count, since the loop indexes both lists with the table's size.
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_STREQ(table[i].Description, rows[i].description) << i;
    // The comparison minds upper and lower case: "KS_C_5601-1987" and "ISO-8859-8" must keep their
    // capitals, although lookups by name ignore case.
    EXPECT_STREQ(table[i].MimeName, rows[i].mime) << i;
    EXPECT_EQ(table[i].CodePage, rows[i].codePage) << i;
    EXPECT_EQ(table[i].FontCharset, rows[i].fontCharset) << i;
  }
}

// Case does not matter. After "windows-" the number itself is taken, so 1254 works without a table
// row; a missing or unreadable number gives 1252, and 0 gives 20127. Unknown names give 20127 too,
// and so does "utf8", because only "utf-8" is in the table.
TEST(Charsets, NamesToCodePages) {
  const struct {
    const char* name;
    Integer codePage;
  } cases[] = {
      {"windows-1251", 1251}, {"Windows-1250", 1250}, {"WINDOWS-1254", 1254}, {"windows-abc", 1252},
      {"windows-", 1252},     {"windows-0", 20127},   {"US-ASCII", 20127},    {"us-ascii", 20127},
      {"ISO-8859-2", 28592},  {"Koi8-R", 20878},      {"KOI8", 20866},        {"ks_c_5601-1987", 949},
      {"UTF-8", 65001},       {"x-unknown", 20127},   {"", 20127},            {"utf8", 20127},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetToCodePage(c.name), c.codePage) << c.name;
}

TEST(Charsets, CodePagesToNamesAndFontCharsets) {
  EXPECT_EQ(CodePageToCharset(20127), "");
  EXPECT_EQ(CodePageToCharset(51932), "euc-jp");
  EXPECT_EQ(CodePageToCharset(28598), "ISO-8859-8");
  EXPECT_EQ(CodePageToCharset(65001), "utf-8");
  // The way back needs a table row: "windows-1254" gives 1254, but 1254 has no row and so no name.
  // An unknown code page likewise gets font charset 0.
  EXPECT_EQ(CodePageToCharset(1254), "");
  EXPECT_EQ(CodePageToFontCharset(65001), 0);
  EXPECT_EQ(CodePageToFontCharset(1251), 204);
  EXPECT_EQ(CodePageToFontCharset(28593), 162);
  EXPECT_EQ(CodePageToFontCharset(950), 136);
  EXPECT_EQ(CodePageToFontCharset(12345), 0);
  EXPECT_EQ(GetLocaleAnsiCodePage(0x0409), 1252);
}

// A text of each row's script, through the row's code page and back.
TEST(Charsets, EveryRowsScriptRoundTripsThroughItsCodePage) {
  // One sample for each table row, in table order, using only characters that the row's code page
  // can hold; any other would come back as "?" and break the round trip. The last sample also has
  // a character beyond U+FFFF, which takes two char16_t units.
  const struct {
    const char* mime;
    const char16_t* text;
  } samples[] = {
      {"", u"Plain ASCII text 123"},
      {"us-ascii", u"Plain ASCII text 123"},
      {"iso-8859-1", u"Caf\u00E9 cr\u00E8me \u00E0 la fran\u00E7aise"},
      {"windows-1252", u"\u20AC 5 \u2013 \u201Cquoted\u201D \u00FCber"},
      {"iso-8859-3", u"\u0108i \u011Di \u0125o \u0135u \u015Di \u016D"},
      {"iso-8859-15", u"\u20AC \u0160\u017E \u0152uvre"},
      {"iso-8859-11", u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
      {"iso-2022-jp", u"\u3053\u3093\u306B\u3061\u306F\u4E16\u754C"},
      {"euc-jp", u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8"},
      {"x-euc-jp", u"\u65E5\u672C\u8A9E"},
      {"shift-jis", u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8"},
      {"x-shift-jis", u"\u30AB\u30BF\u30AB\u30CA"},
      {"gb2312", u"\u7B80\u4F53\u4E2D\u6587"},
      {"hz-gb-2312", u"\u7B80\u4F53\u4E2D\u6587 abc"},
      {"big5", u"\u4E2D\u6587\u6E2C\u8A66\u90F5\u4EF6"},
      {"x-big5", u"\u7E41\u9AD4\u4E2D\u6587"},
      {"iso-2022-kr", u"\uD55C\uAD6D\uC5B4"},
      {"KS_C_5601-1987", u"\uD55C\uAD6D\uC5B4"},
      {"euc-kr", u"\uC548\uB155\uD558\uC138\uC694"},
      {"x-euc-kr", u"\uC548\uB155"},
      {"iso-8859-2", u"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105"},
      {"windows-1250", u"P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD"},
      {"koi8-r", u"\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451"},
      {"x-koi8-r", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"koi8", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"x-koi8", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"iso-8859-5", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"windows-1251", u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
      {"iso-8859-7", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
      {"windows-1253", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
      {"iso-8859-9", u"\u0130stanbul \u015Fi\u015F \u011F"},
      {"windows-1255", u"\u05E9\u05DC\u05D5\u05DD"},
      {"ISO-8859-8", u"\u05E9\u05DC\u05D5\u05DD"},
      {"iso-8859-6", u"\u0645\u0631\u062D\u0628\u0627"},
      {"iso-8859-4", u"\u0100\u010D\u0112 \u0137\u013C\u0146"},
      {"utf-8", u"\u00E9 \u4E2D \U0001F600"},
  };
  const auto table = CharsetTable();
  ASSERT_EQ(std::size(samples), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Matching the names keeps a sample from being tested with another row's code page after the
    // table is reordered.
    ASSERT_STREQ(samples[i].mime, table[i].MimeName);
    const Integer codePage = table[i].CodePage;
    const WideString text = samples[i].text;
    const AnsiString bytes = WideToCodePage(text, codePage);
    EXPECT_EQ(CodePageToWide(bytes, codePage), text) << samples[i].mime;
    // The bytes are the code page's own, not the windows-1252 fallback's.
    if (codePage != 1252 && codePage != 20127 && codePage != 28591) {
      // A round trip alone does not prove that the right converter ran. The three code pages left
      // out would fail this check rightly: 1252 is the fallback itself, and the samples for 20127
      // and 28591 have the same bytes in windows-1252.
      EXPECT_NE(bytes, WideToSystemAnsi(text)) << samples[i].mime;
    }
  }
}

TEST(Charsets, ConversionsOfKnownBytes) {
  EXPECT_EQ(WideToCodePage(u"\u041F\u0440\u0438", 1251), "\xCF\xF0\xE8");
  // The same three letters as above give other bytes here, so the code page number really selects
  // the converter.
  EXPECT_EQ(WideToCodePage(u"\u041F\u0440\u0438", 20878), "\xF0\xD2\xC9");
  EXPECT_EQ(CodePageToWide("\xB1", 28592), u"\u0105");
  // Two bytes make one character here, so lengths in bytes and in characters differ.
  EXPECT_EQ(CodePageToWide("\xA4\xA4", 950), u"\u4E2D");
  // Characters the code page lacks become "?".
  EXPECT_EQ(WideToCodePage(u"a\u4E2Db", 1251), "a?b");
  // -1 is the default code page, US-ASCII.
  EXPECT_EQ(WideToCodePage(u"abc", -1), "abc");
  // US-ASCII ends at 127, so the accented letter is lost, while code page 0 keeps it as the byte
  // E9 in the test below.
  EXPECT_EQ(WideToCodePage(u"a\u00E9", -1), "a?");
  EXPECT_EQ(CodePageToWide("abc", -1), u"abc");
  EXPECT_EQ(CodePageToWide("", 1251), u"");
  EXPECT_EQ(WideToCodePage(u"", 1251), "");
}

TEST(Charsets, CodePageZeroAndCodePagesWithoutConverterUseTheSystemAnsiCodePage) {
  // None of the three non-ASCII characters exists in US-ASCII, so a wrong fallback to the default
  // code page would show as "?".
  const WideString text = u"\u20AC \u00E9\u00FC";
  const AnsiString ansi = WideToSystemAnsi(text);
  // Fixes the system ANSI code page as windows-1252, where the euro sign is byte 80. If this does
  // not hold, the comparisons below mean nothing, so the test stops.
  ASSERT_EQ(ansi, "\x80 \xE9\xFC");
  // Of the negative values only -1 stands for US-ASCII; -2 is treated like a code page without a
  // converter. Both directions are checked, so text and bytes must agree on the same fallback.
  for (Integer codePage : {0, 37, 65000, 99999, -2}) {
    EXPECT_EQ(WideToCodePage(text, codePage), ansi) << codePage;
    EXPECT_EQ(CodePageToWide(ansi, codePage), text) << codePage;
  }
}

}  // namespace
