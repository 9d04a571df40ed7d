/*
 * Checks the text, date and conversion helpers against fixed results, mostly as tables of inputs
 * and expected outputs whose loop streams the input into the failure message. Size and date texts
 * depend on the global FormatSettings, so SizeTexts and DateTexts are two names for one fixture,
 * and a setting is changed only after the checks that need its first value. The remaining tests
 * share no state and can run in any order. Text positions passed to or from the helpers count from
 * 1, while token indexes count from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/platform/rtl/PinnedFormatSettings.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Lists.h"

namespace {

using SizeTexts = PinnedFormatSettings;

TEST_F(SizeTexts, ThresholdsUnitsAndTheDecimalSeparator) {
  // The unit is chosen before rounding: 1024 * 1024 - 1 is still below the MB limit, so it stays
  // in KB and rounds up to "1024.0". The 5.25 MB row shows that a half goes up to 5.3 and not to
  // the even 5.2. Bit rates also step by 1024, and a negative value gives an empty text in the
  // three forms.
  const struct {
    Int64 value;
    const char* bytes;
    const char* bits;
    const char* shortBytes;
  } cases[] = {
      {0, "0 bytes", "0 bps", "0 b"},
      {1023, "1023 bytes", "1023 bps", "1023 b"},
      {1024, "1.0 KB", "1.0 Kbps", "1.0 k"},
      {1536, "1.5 KB", "1.5 Kbps", "1.5 k"},
      {1024 * 1024 - 1, "1024.0 KB", "1024.0 Kbps", "1024.0 k"},
      {1024 * 1024, "1.0 MB", "1.0 Mbps", "1.0 M"},
      {5 * 1024 * 1024 + 1024 * 1024 / 4, "5.3 MB", "5.3 Mbps", "5.3 M"},
      {Int64(1024) * 1024 * 1024, "1.0 GB", "1.0 Gbps", "1.0 G"},
      {-1, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatByteSize(c.value), c.bytes) << c.value;
    EXPECT_EQ(FormatBitRate(c.value), c.bits) << c.value;
    EXPECT_EQ(FormatShortByteSize(static_cast<Integer>(c.value)), c.shortBytes) << c.value;
  }
  // GB is the largest unit, so 3 * 2^40 bytes are not turned into a higher one but shown as 3 *
  // 1024 GB.
  EXPECT_EQ(FormatByteSize(Int64(3) << 40), "3072.0 GB");
  // The largest 32-bit signed value is one byte short of 2 GB and rounds up to it.
  EXPECT_EQ(FormatShortByteSize(0x7FFFFFFF), "2.0 G");

  // The helpers read the separator at the time of the call, so a change of the global setting
  // shows in the next text.
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(FormatByteSize(1024), "1,0 KB");
  EXPECT_EQ(FormatBitRate(1536), "1,5 Kbps");
  EXPECT_EQ(FormatShortByteSize(1024 * 1024), "1,0 M");
  // Below 1024 the number is written without a fraction, so the separator plays no part.
  EXPECT_EQ(FormatByteSize(1023), "1023 bytes");
}

TEST(StatusTexts, EveryListedCodeAndUnknownOnes) {
  // The texts are compared exactly, including older wordings such as "Moved Temporarily" for 302
  // and "None Acceptable" for 406. The codes 0, -1 and 1000 have texts of their own; 207, 418 and
  // -2 stand for the codes outside the list, which share "Unknown Response".
  const struct {
    Integer code;
    const char* text;
  } cases[] = {
      {0, "Not Checked"},
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Moved Temporarily"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "None Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request-URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {1000, "Unknown Error"},
      {-1, "No Connection"},
      {207, "Unknown Response"},
      {418, "Unknown Response"},
      {-2, "Unknown Response"},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpStatusText(c.code), c.text) << c.code;
}

using DateTexts = PinnedFormatSettings;

TEST_F(DateTexts, ShortAndLongTextsShowTheTimeOnlyWhenThereIsOne) {
  const TDateTime day = EncodeDate(2021, 3, 4);
  // A TDateTime holds days in its whole part and the time of day in its fraction, so a date and a
  // time can simply be added.
  const TDateTime afternoon = day + EncodeTime(14, 5, 0, 0);
  EXPECT_EQ(DateTimeToShortText(day), "3/4/2021");
  EXPECT_EQ(DateTimeToShortText(afternoon), "3/4/2021 2:05 PM");
  EXPECT_EQ(TimeToShortText(afternoon), "2:05 PM");
  // Midnight is a valid time here, whereas the date texts leave it out because a zero fraction
  // means a date without a time.
  EXPECT_EQ(TimeToShortText(day), "12:00 AM");
  EXPECT_EQ(DateTimeToLongText(day), u"Thursday, March 04, 2021");
  EXPECT_EQ(DateTimeToLongText(afternoon), u"2:05 PM, Thursday, March 04, 2021");
  // Values up to and including 1.0 count as unset and give empty texts, even 0.5, which has a time
  // part.
  for (TDateTime unset : {0.0, 1.0, 0.5, -3.0}) {
    EXPECT_EQ(DateTimeToShortText(unset), "") << unset;
    EXPECT_EQ(TimeToShortText(unset), "") << unset;
    EXPECT_EQ(DateTimeToLongText(unset), u"") << unset;
  }
  // Just above that limit: day 0 is 30 December 1899, so 1.5 is noon on the 31st.
  EXPECT_EQ(DateTimeToShortText(1.5), "12/31/1899 12:00 PM");

  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  EXPECT_EQ(DateTimeToShortText(day), "04.03.2021");
}

TEST(DateRoutines, RecodeYearKeepsMonthDayAndTime) {
  const TDateTime time = EncodeTime(9, 30, 15, 500);
  EXPECT_DOUBLE_EQ(RecodeYear(2030, EncodeDate(2021, 7, 14) + time), EncodeDate(2030, 7, 14) + time);
  // Leap year to leap year keeps 29 February; the fallback below is for target years that lack the
  // day.
  EXPECT_DOUBLE_EQ(RecodeYear(2024, EncodeDate(2020, 2, 29)), EncodeDate(2024, 2, 29));
  // 29 February in a year without it is the last day of February.
  EXPECT_DOUBLE_EQ(RecodeYear(2023, EncodeDate(2020, 2, 29) + time), EncodeDate(2023, 2, 28) + time);
  // 0 and 1 come back as 0 without the new year being applied, in line with the date texts, which
  // treat both as unset.
  EXPECT_EQ(RecodeYear(2023, 0), 0);
  EXPECT_EQ(RecodeYear(2023, 1), 0);
  // Year 0 cannot be encoded, and the error reaches the caller instead of being turned into a
  // default date.
  EXPECT_THROW(RecodeYear(0, EncodeDate(2020, 1, 1)), EConvertError);
}

TEST(DateRoutines, DateFilterNames) {
  // The position in this array is the filter code, so the order matters. A new name also needs the
  // loop limit and the first unknown code, both 18, raised.
  const char16_t* names[] = {
      u"Any, including blank dates",
      u"Matches Calendar Section Date",
      u"Within Calendar Section Date Range",
      u"Within This Month",
      u"Within This Week",
      u"Today",
      u"Today and Yesterday",
      u"Today and Tomorrow",
      u"Today, Yesterday and Tomorrow",
      u"Today +7 days",
      u"Today +14 days",
      u"Today +21 days",
      u"Today +7 days, include Yesterday",
      u"Today +14 days, include Yesterday",
      u"Today +21 days, include Yesterday",
      u"Today Plus or Minus 7 days",
      u"Today Plus or Minus 14 days",
      u"Today Plus or Minus 21 days",
  };
  for (Integer code = 0; code < 18; ++code) EXPECT_EQ(DateFilterName(code), names[code]) << code;
  EXPECT_EQ(DateFilterName(18), u"Unknown");
  EXPECT_EQ(DateFilterName(-1), u"Unknown");
}

TEST(ParamTokens, QuotedPartsBlanksAndCounts) {
  const AnsiString line = "  \"/home/ann/My Files/notes.vxm\" -go\t\"\"  task://12 x\"a b\"y ";
  EXPECT_EQ(GetParamToken(line, 0), "/home/ann/My Files/notes.vxm");
  EXPECT_EQ(GetParamToken(line, 1), "-go");
  EXPECT_EQ(GetParamToken(line, 2), "task://12");
  EXPECT_EQ(GetParamToken(line, 3), "xa by");
  // An index past the last token or below 0 gives an empty text, not an error.
  EXPECT_EQ(GetParamToken(line, 4), "");
  EXPECT_EQ(GetParamToken(line, -1), "");
  EXPECT_EQ(ParamTokenCount(line), 4);

  // The position counts from 1 and is moved on by the call. The first token's closing quote is
  // character 32, so the position ends at 33, the blank after it, which the next call skips.
  Integer position = 1;
  EXPECT_EQ(NextParamToken(line, position), "/home/ann/My Files/notes.vxm");
  EXPECT_EQ(position, 33);
  EXPECT_EQ(NextParamToken(line, position), "-go");

  // A quote left open runs to the end; a NUL ends the text; UTF-8 is no blank.
  EXPECT_EQ(GetParamToken("a \"open part", 1), "open part");
  // The length is given because the literal holds a NUL. Only "a" and "b" are counted; reading on
  // past the NUL would give three tokens.
  EXPECT_EQ(ParamTokenCount(AnsiString("a b\0c d", 7)), 2);
  EXPECT_EQ(GetParamToken("caf\xC3\xA9 x", 0), "caf\xC3\xA9");
  EXPECT_EQ(ParamTokenCount(""), 0);
  EXPECT_EQ(ParamTokenCount(" \"\" \t"), 0);
}

TEST(OtherTexts, SplitTextKeepsInnerEmptyPieces) {
  TStringList list;
  // The old entry shows that SplitText empties the list before it fills it.
  list.Add("old");
  SplitText("a,,b,", ',', list);
  // The empty piece between two separators is kept, but the one after a final separator is not, so
  // "a,,b," gives three pieces and not four. A leading separator does give an empty first piece,
  // as the next case shows.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list[1], "");
  EXPECT_EQ(list[2], "b");

  SplitText(",x", ',', list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "");
  EXPECT_EQ(list[1], "x");

  SplitText("", ',', list);
  EXPECT_EQ(list.Count(), 0);
  SplitText("abc", ';', list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], "abc");
}

TEST(OtherTexts, WordAtPosition) {
  // A position just behind a word still belongs to it, as with a caret: 4 gives "one" and 15, one
  // past the end, gives "three". Position 9 is the second of two blanks and touches no word before
  // it, so it gives nothing.
  const AnsiString text = "one two  three";
  const struct {
    Integer position;
    const char* word;
  } cases[] = {{1, "one"}, {2, "one"}, {3, "one"}, {4, "one"}, {5, "two"}, {8, "two"},
               {9, ""},    {10, "three"}, {14, "three"}, {15, "three"}, {0, ""}, {16, ""}};
  for (const auto& c : cases) EXPECT_EQ(WordAtPosition(text, c.position), c.word) << c.position;
  EXPECT_EQ(WordAtPosition("", 1), "");
}

TEST(OtherTexts, Capitalisation) {
  EXPECT_EQ(CapitalizeWords("hELLO wORLD-wide  web", "", " -"), "Hello World-Wide  Web");
  // With "(" in the second argument the bracket does not use up the capital, which goes to the
  // letter after it.
  EXPECT_EQ(CapitalizeWords("  (new) york", "(", " "), "  (New) York");
  EXPECT_EQ(CapitalizeWords("", " ", " "), "");
  // Letters that do not follow a listed character are lowered, so the inner capitals of "mcDONALD"
  // are lost.
  EXPECT_EQ(CapitalizeAfterChars("mcDONALD o'neil", " '"), "Mcdonald O'Neil");
  EXPECT_EQ(CapitalizeAfterChars("", " "), "");
  EXPECT_EQ(LowerCaseASCIIChar('Q'), 'q');
  EXPECT_EQ(LowerCaseASCIIChar('q'), 'q');
  // '@' sits directly before 'A' in ASCII and would change if the range began one too low. The
  // byte 0xC4 below is outside ASCII and must stay as it is.
  EXPECT_EQ(LowerCaseASCIIChar('@'), '@');
  EXPECT_EQ(LowerCaseASCIIChar('\xC4'), '\xC4');
}

TEST(OtherTexts, FontStyleLettersBothWays) {
  // Reading takes the letters in any order, skips unknown ones and is case-sensitive, so "bius"
  // sets nothing. Writing uses the fixed order B, U, I, S, so "SIUB" comes back as "BUIS".
  const struct {
    const char* text;
    TFontStyles style;
    const char* written;
  } cases[] = {
      {"", {}, ""},
      {"B", {fsBold}, "B"},
      {"SIUB", {fsBold, fsItalic, fsUnderline, fsStrikeOut}, "BUIS"},
      {"xIy", {fsItalic}, "I"},
      {"bius", {}, ""},
      {"US", {fsUnderline, fsStrikeOut}, "US"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToFontStyle(c.text), c.style) << c.text;
    EXPECT_EQ(FontStyleToText(c.style), c.written) << c.text;
  }
}

TEST(OtherTexts, GuidTextsAreRandomVersionFourInRegistryForm) {
  std::set<AnsiString> seen;
  for (int i = 0; i < 50; ++i) {
    const AnsiString guid = CreateGUIDText();
    // Stops the test on a wrong length, since the fixed indexes below rely on it. 36 characters
    // leave no room for braces.
    ASSERT_EQ(guid.size(), 36u);
    for (std::size_t k = 0; k < guid.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(guid[k], '-') << guid;
      }
      else
        EXPECT_TRUE((guid[k] >= '0' && guid[k] <= '9') || (guid[k] >= 'A' && guid[k] <= 'F')) << guid;
    }
    // Character 14 is the version digit. Character 19 carries the variant, whose top two bits are
    // 10, which leaves 8, 9, A or B.
    EXPECT_EQ(guid[14], '4') << guid;
    EXPECT_NE(AnsiString("89AB").find(guid[19]), AnsiString::npos) << guid;
    seen.insert(guid);
  }
  // A repeated GUID would collapse in the set and make it smaller than the 50 rounds.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(OtherTexts, PadToBlockSize) {
  // Empty input still gets one full block of zero bytes, while a text that already fills its
  // blocks gets none. 17 bytes are filled up with 15 to reach 32, and a block size of 0 or less
  // returns the text unchanged.
  EXPECT_EQ(PadToBlockSize("", 16), AnsiString(16, '\0'));
  EXPECT_EQ(PadToBlockSize(AnsiString(16, 'a'), 16), AnsiString(16, 'a'));
  EXPECT_EQ(PadToBlockSize(AnsiString(17, 'a'), 16), AnsiString(17, 'a') + AnsiString(15, '\0'));
  EXPECT_EQ(PadToBlockSize("abc", 1), "abc");
  EXPECT_EQ(PadToBlockSize("", 1), AnsiString(1, '\0'));
  EXPECT_EQ(PadToBlockSize("abc", 0), "abc");
  EXPECT_EQ(PadToBlockSize("abc", -8), "abc");
}

TEST(OtherTexts, InchesAndMillimetresRoundHalvesToEven) {
  EXPECT_EQ(InchesToMM(1), 25);
  EXPECT_EQ(InchesToMM(2), 51);
  EXPECT_EQ(InchesToMM(0), 0);
  EXPECT_EQ(InchesToMM(-1), -25);
  // Inches whose millimetres are exactly k + 0.5 in double arithmetic.
  for (int k : {1, 2, 3, 4, 12}) {
    // Dividing and multiplying by 25.4 need not give back the exact half, so the assertion below
    // proves it for these values of k before the rounding is judged. 1.5 then goes to 2 and 2.5
    // also goes to 2.
    const double inches = (k + 0.5) / 25.4;
    ASSERT_EQ(inches * 25.4, k + 0.5);
    EXPECT_EQ(InchesToMM(inches), k % 2 == 0 ? k : k + 1) << k;
  }
  EXPECT_DOUBLE_EQ(MMToInches(127), 5.0);
  // Inches are rounded to two decimals: 100 / 25.4 is 3.937 and becomes 3.94.
  EXPECT_DOUBLE_EQ(MMToInches(100), 3.94);
  EXPECT_DOUBLE_EQ(MMToInches(10), 0.39);
  EXPECT_DOUBLE_EQ(MMToInches(1), 0.04);
  EXPECT_DOUBLE_EQ(MMToInches(0), 0.0);
  EXPECT_DOUBLE_EQ(MMToInches(-25), -0.98);
}

TEST(OtherTexts, AssignTextCopies) {
  // The NUL inside the text would cut the copy to "a" if it went through a C string.
  const AnsiString text("a\0b", 3);
  EXPECT_EQ(AssignText(text), text);
}

}  // namespace
