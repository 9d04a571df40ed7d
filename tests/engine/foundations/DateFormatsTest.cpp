/*
 * Checks the date picture engine in both directions: a picture is compiled into tokens once, and
 * the same tokens then write a date as text or read text back into a date. Expected values are
 * built from calendar parts, and parsed results are compared by millisecond because they are
 * floating-point sums. Month and day names come from the global format settings, so the test that
 * changes them has to put them back. Further cases cover errors, maximum text widths, assignment
 * between formatters and weekday numbering.
 */
#include "engine/foundations/DateFormats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundations/ZDRException.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {

// Builds the expected TDateTime from its parts. Before 30 December 1899 the day is negative, but
// the fraction still counts forward in time by its size, so it is subtracted: 29 December 1899
// 06:00 is -1 - 0.25 = -1.25. Adding it would give -0.75, which is 18:00 of that day.
TDateTime At(Word y, Word mo, Word d, Word h = 0, Word mi = 0, Word s = 0, Word ms = 0) {
  const TDateTime date = EncodeDate(y, mo, d);
  const TDateTime time = EncodeTime(h, mi, s, ms);
  return date >= 0 ? date + time : date - time;
}

// Two values name the same millisecond.
::testing::AssertionResult SameInstant(TDateTime a, TDateTime b) {
  // Rounds both sides to whole milliseconds, since the same moment reached by different sums can
  // differ in the last bits of the double.
  if (std::llround(a * MSecsPerDay) == std::llround(b * MSecsPerDay)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b;
}

// The year that parsing fills in when the picture has a month but no year.
Integer CurrentYear() {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Date(), y, m, d);
  return y;
}

std::vector<TDateFormatToken> Compile(const char16_t* picture) { return TDateFormater(picture).Tokens; }

// At each position the longest matching token wins, in any letter case. HH24H24HHH therefore
// splits into HH24, H24, HH and H, and in YYYYY the fifth Y is left as a literal because a lone Y
// is no token. A token keeps the spelling of the picture, as "Yyyy" shows.
TEST(TDateFormater, CompilesLongestTokensAndLiterals) {
  using T = TDateFormatToken;
  struct Case {
    const char16_t* picture;
    // Compared in full, by kind and by text, so literals must also be split at the same places.
    std::vector<TDateFormatToken> tokens;
  } cases[] = {
      {u"DD-MON-YYYY", {T{dfDD, u"DD"}, T{dfLiteral, u"-"}, T{dfMON, u"MON"}, T{dfLiteral, u"-"}, T{dfYYYY, u"YYYY"}}},
      {u"YYYY'year'", {T{dfYYYY, u"YYYY"}, T{dfLiteral, u"year"}}},
      {u"Yyyy", {T{dfYYYY, u"Yyyy"}}},
      {u"YYYYY", {T{dfYYYY, u"YYYY"}, T{dfLiteral, u"Y"}}},
      {u"MONTH", {T{dfMONTH, u"MONTH"}}},
      {u"hh12:nn ampm", {T{dfHH12, u"hh12"}, T{dfLiteral, u":"}, T{dfNN, u"nn"}, T{dfLiteral, u" "}, T{dfAMPM, u"ampm"}}},
      {u"HH24H24HHH", {T{dfHH24, u"HH24"}, T{dfH24, u"H24"}, T{dfHH, u"HH"}, T{dfH, u"H"}}},
      {u"DDDDYDAYDW", {T{dfDDD, u"DDD"}, T{dfDY, u"DY"}, T{dfDAY, u"DAY"}, T{dfDW, u"DW"}}},
      {u"ZZZZ RM Q", {T{dfZZZ, u"ZZZ"}, T{dfZ, u"Z"}, T{dfLiteral, u" "}, T{dfRM, u"RM"}, T{dfLiteral, u" "}, T{dfQ, u"Q"}}},
      // Quotes: both kinds, the other kind inside, empty sections, an open end.
      {u"'a\"b'x\"c\"", {T{dfLiteral, u"a\"b"}, T{dfLiteral, u"x"}, T{dfLiteral, u"c"}}},
      {u"YY''MM", {T{dfYY, u"YY"}, T{dfLiteral, u""}, T{dfMM, u"MM"}}},
      {u"D'open", {T{dfD, u"D"}, T{dfLiteral, u"open"}}},
      {u"x\u0131", {T{dfLiteral, u"x\u0131"}}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Compile(c.picture), c.tokens) << AnsiString(UTF8Encode(c.picture));
}

// Doubled and tripled tokens pad with zeros, single ones do not: 45 milliseconds are "045" for ZZZ
// and "45" for Z. On the 12-hour clock both midnight and noon are written as 12, and AMPM tells
// them apart.
TEST(TDateFormater, FormatsEveryElement) {
  // A Thursday in a leap year: the eight months before it have 244 days, so DDD is 244 + 5 = 249,
  // and DW counts from Monday and gives 4.
  const TDateTime thursday = At(2024, 9, 5, 13, 7, 9, 45);
  struct Case {
    const char16_t* picture;
    TDateTime value;
    const char16_t* text;
  } cases[] = {
      {u"YYYY-MM-DD HH24:NN:SS.ZZZ", thursday, u"2024-09-05 13:07:09.045"},
      {u"YEAR YY Q M D H24 N S Z", thursday, u"2024 24 3 9 5 13 7 9 45"},
      {u"MONTH MON RM DDD", thursday, u"September Sep IX 249"},
      {u"DAY DY DW", thursday, u"Thursday Thu 4"},
      {u"HH:NN AMPM H12 H HH12", thursday, u"01:07 PM 1 1 01"},
      {u"HH:NN AMPM H", At(2024, 9, 5, 12, 30), u"12:30 PM 12"},
      {u"HH:NN AMPM H", At(2024, 9, 5, 0, 30), u"12:30 AM 12"},
      {u"HH:NN AMPM", At(2024, 9, 5, 11, 59), u"11:59 AM"},
      {u"YYYY'year' \"Q\"Q", thursday, u"2024year Q3"},
      {u"DDD RM", At(2024, 1, 1), u"1 I"},
      {u"DDD RM", At(2024, 12, 31), u"366 XII"},
      {u"DD-MM-YYYY HH24:NN", At(1899, 12, 29, 6, 0), u"29-12-1899 06:00"},
      {u"YYYY", At(24, 3, 1), u"0024"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDateFormater(c.picture).DateTimeToStr(c.value), c.text) << UTF8Encode(c.picture);
}

// Parts missing from the picture get defaults: month and day become 1, and the year becomes the
// current one. If the picture has no date part at all, the date is day zero, 30 December 1899. A
// quarter gives its first month, so Q3 is (3 - 1) * 3 + 1 = July. Two-digit years switch between
// 29, read as 2029, and 30, read as 1930.
TEST(TDateFormater, ParsesTextAsFormattingWritesIt) {
  const Integer year = CurrentYear();
  struct Case {
    const char16_t* picture;
    const char16_t* text;
    TDateTime value;
  } cases[] = {
      {u"DD-MM-YYYY", u"05-01-2024", At(2024, 1, 5)},
      {u"DD-MON-YYYY", u"05-Jan-2024", At(2024, 1, 5)},
      {u"DD-MON-YYYY", u"05-JAN-2024", At(2024, 1, 5)},
      {u"D MONTH YYYY", u"5 september 2024", At(2024, 9, 5)},
      {u"D MONTH YYYY", u"31 May 2024", At(2024, 5, 31)},
      {u"D-M-YYYY", u"5-1-2024", At(2024, 1, 5)},
      {u"RM", u"IX", At(static_cast<Word>(year), 9, 1)},
      {u"RM-YYYY", u"VIII-2024", At(2024, 8, 1)},
      {u"RM-YYYY", u"iv-2024", At(2024, 4, 1)},
      {u"MM/YYYY", u"07/2023", At(2023, 7, 1)},
      {u"YYYY-'Q'Q", u"2023-Q3", At(2023, 7, 1)},
      {u"YYYY DDD", u"2024 249", At(2024, 9, 5)},
      {u"DY DD-MM-YYYY", u"Fri 05-01-2024", At(2024, 1, 5)},
      {u"DAY, DD.MM.YYYY DW", u"friday, 05.01.2024 5", At(2024, 1, 5)},
      {u"YY", u"29", At(2029, 1, 1)},
      {u"YY", u"30", At(1930, 1, 1)},
      {u"HH24:NN", u"12:30", At(1899, 12, 30, 12, 30)},
      {u"HH24:NN:SS.ZZZ", u"23:59:59.999", At(1899, 12, 30, 23, 59, 59, 999)},
      {u"H:N:S.Z", u"7:5:3.2", At(1899, 12, 30, 7, 5, 3, 2)},
      {u"HH:NN AMPM", u"12:30 AM", At(1899, 12, 30, 0, 30)},
      {u"HH:NN AMPM", u"12:30 PM", At(1899, 12, 30, 12, 30)},
      {u"HH:NN AMPM", u"01:05 pm", At(1899, 12, 30, 13, 5)},
      {u"HH:NN AMPM", u"00:30 PM", At(1899, 12, 30, 12, 30)},
      {u"AMPM HH:NN", u"PM 01:05", At(1899, 12, 30, 13, 5)},
      {u"HH24 AMPM", u"13 PM", At(1899, 12, 30, 13)},
      {u"DD-MM-YYYY HH24:NN", u"29-12-1899 06:00", At(1899, 12, 29, 6, 0)},
      {u"YYYY'year'", u"2024YEAR", At(2024, 1, 1)},
      {u"YY''MM", u"2403", At(2024, 3, 1)},
  };
  // The hour is combined with the AM/PM word after reading, which is why the word may come first
  // in the text. 12 AM becomes hour 0, 12 PM stays 12, and 1 PM becomes 13.
  for (const auto& c : cases)
    EXPECT_TRUE(SameInstant(TDateFormater(c.picture).StrToDateTime(c.text), c.value))
        << UTF8Encode(c.picture) << " / " << UTF8Encode(c.text);
}

// Each picture names a full date and a time down to the millisecond, so nothing is lost in the
// text and the value must return unchanged.
TEST(TDateFormater, ReadsBackWhatItWrites) {
  // Includes midnight and noon, where the 12-hour clock is special, a leap day, and a value before
  // the epoch with a negative day.
  const TDateTime values[] = {At(2024, 1, 5, 0, 0), At(2024, 9, 5, 12, 0, 0, 1), At(2023, 12, 31, 23, 59, 59, 999),
                              At(2000, 2, 29, 0, 30, 5, 7), At(1899, 12, 28, 18, 15)};
  // HH24NNSSZZZ has no separators, so reading it back depends on each element taking exactly its
  // own width of digits.
  const char16_t* pictures[] = {
      u"DD-MON-YYYY HH:NN:SS.ZZZ AMPM",    u"DAY, D MONTH YEAR H24:N:S.Z", u"RM/D/YYYY HH24NNSSZZZ",
      u"YYYY DDD H12.NN.SS.ZZZ AMPM",      u"DY DD.MM.YYYY \"at\" HH24:NN:SS.ZZZ DW",
  };
  for (const char16_t* picture : pictures) {
    const TDateFormater f(picture);
    for (TDateTime v : values) {
      const WideString text = f.DateTimeToStr(v);
      EXPECT_TRUE(SameInstant(f.StrToDateTime(text), v)) << UTF8Encode(picture) << " / " << UTF8Encode(text);
    }
  }
}

// The error quotes what stands in place of the word: the wrong word, a single letter, or nothing
// when the text ends there.
TEST(TDateFormater, MissingOrWrongAmPmWordRaises30129) {
  const TDateFormater f(u"HH:NN AMPM");
  for (const auto& [text, found] : {std::pair{u"01:05 XM", "XM"}, std::pair{u"01:05 ", ""}, std::pair{u"01:05 P", "P"}}) {
    try {
      f.StrToDateTime(text);
      ADD_FAILURE() << found;
    } catch (const EZDRException& e) {
      EXPECT_EQ(e.NativeError, 30129);
      EXPECT_EQ(e.Message(), AnsiString("AM/PM word expected, but '") + found + "' found - Native error: 30129");
    }
  }
  // Here the blank before the word is missing first.
  EXPECT_THROW(f.StrToDateTime(u"01:05"), EConvertError);
  // Without a literal before it, the word itself is the first thing missing, so the engine's own
  // exception is raised.
  EXPECT_THROW(TDateFormater(u"HH:NNAMPM").StrToDateTime(u"01:05"), EZDRException);
}

// Positions in the messages start at 1: "05-Jan" has six characters, so the missing '-' is
// reported at 7. Numbers outside the calendar or the clock are refused by the date and time
// encoding. Redundant elements must agree with the date: May is not in quarter 3, and 5 January is
// not day 6 of the year.
TEST(TDateFormater, TextThatDoesNotFitThePictureRaises) {
  struct Case {
    const char16_t* picture;
    const char16_t* text;
    const char* message;  // empty: only the class is checked
  } cases[] = {
      {u"DD-MON-YYYY", u"05-Jan", "'05-Jan' is not a valid date and time: '-' expected at position 7"},
      {u"DD-MON-YYYY", u"05-Jan-", "'05-Jan-' is not a valid date and time: YYYY expected at position 8"},
      {u"DD-MON-YYYY", u"05-Foo-2024", "'05-Foo-2024' is not a valid date and time: MON expected at position 4"},
      {u"DD-MM-YYYY", u"05/01/2024", "'05/01/2024' is not a valid date and time: '-' expected at position 3"},
      {u"DD-MM-YYYY", u"05-01-2024x", "'05-01-2024x' is not a valid date and time: end of text expected at position 11"},
      {u"RM", u"IIII", "'IIII' is not a valid date and time: end of text expected at position 4"},
      {u"RM", u"VV", ""},
      {u"RM", u"Q", "'Q' is not a valid date and time: RM expected at position 1"},
      {u"DD-MM-YYYY", u"xx-01-2024", "'x' is not a valid integer value"},
      {u"DD-MM-YYYY", u"31-04-2024", "Invalid argument to date encode"},
      {u"DD-MM-YYYY", u"00-04-2024", "Invalid argument to date encode"},
      {u"YYYY-'Q'Q", u"2024-Q5", "Invalid argument to date encode"},
      {u"YYYY DDD", u"2023 366", "Invalid argument to date encode"},
      {u"HH24:NN", u"24:00", "Invalid argument to time encode"},
      {u"HH:NN AMPM", u"13:00 PM", "Invalid argument to time encode"},
      {u"HH24:NN", u"-1:00", "Invalid argument to time encode"},
      {u"DY DD-MM-YYYY", u"Sat 05-01-2024", "'Sat 05-01-2024' is not a valid date and time: the day of the week does not match the date"},
      {u"HH24 AMPM", u"13 AM", ""},
      {u"MM Q YYYY", u"05 3 2024", ""},
      {u"DD-MM-YYYY DDD", u"05-01-2024 6", ""},
  };
  for (const auto& c : cases) {
    try {
      TDateFormater(c.picture).StrToDateTime(c.text);
      ADD_FAILURE() << UTF8Encode(c.text) << " was accepted";
    } catch (const EConvertError& e) {
      // An empty message means that any EConvertError will do for this row.
      if (*c.message) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
  }
}

// Names are looked up in the global settings while formatting, parsing and measuring.
TEST(TDateFormater, NamesComeFromTheFormatSettings) {
  // A full copy of the global settings, taken before the first change and written back at the end,
  // because other tests expect the default names.
  const TFormatSettings saved = FormatSettings;
  // An 8-bit string with one byte for the letter; the formatted wide text must contain U+00E4.
  FormatSettings.ShortMonthNames[0] = "J\xE4n";
  // The array starts at Sunday with index 0, so 5 is Friday, the weekday of 5 January 2024.
  FormatSettings.LongDayNames[5] = "Freitagabend";  // 12 characters are the widest a DAY gets
  FormatSettings.LongMonthNames[8] = "Septembermonat";
  const TDateFormater f(u"DD-MON-YYYY DAY");
  EXPECT_EQ(f.DateTimeToStr(At(2024, 1, 5)), u"05-J\u00E4n-2024 Freitagabend");
  // Names match without regard to case, including letters beyond ASCII.
  EXPECT_TRUE(SameInstant(f.StrToDateTime(u"05-J\u00C4N-2024 freitagabend"), At(2024, 1, 5)));
  // The width follows the longest month name in force: the changed one has 14 letters, while
  // September has 9.
  EXPECT_EQ(TDateFormater(u"MONTH").GetMaxTextLength(), 14);
  FormatSettings = saved;
  EXPECT_EQ(TDateFormater(u"MONTH").GetMaxTextLength(), 9);
}

// The sum of the widest text each token can give. Unpadded elements count at full size, so Z takes
// 3 and H takes 2. DAY counts 12, although the longest English name has 9 letters.
TEST(TDateFormater, MaxTextLength) {
  struct Case {
    const char16_t* picture;
    Integer length;
  } cases[] = {
      {u"DD-MON-YYYY", 11},
      {u"MONTH DAY DY", 9 + 1 + 12 + 1 + 3},
      {u"RM Q ZZZ Z DDD", 2 + 1 + 1 + 1 + 3 + 1 + 3 + 1 + 3},
      {u"YEAR YY HH24 H AMPM 'at'", 4 + 1 + 2 + 1 + 2 + 1 + 2 + 1 + 2 + 1 + 2},
      {u"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TDateFormater(c.picture).GetMaxTextLength(), c.length) << UTF8Encode(c.picture);
}

// Behaves like its base apart from the class name, which makes it a foreign source for Assign.
class OtherFormater : public TDateFormater {
public:
  using TDateFormater::TDateFormater;
  // This name appears as Source.ClassName in the expected error.
  WideString ClassName() const override { return u"TOtherFormater"; }
};

TEST(TDateFormater, AssignCopiesTokensOfTheSameClassOnly) {
  TDateFormater target(u"YYYY");
  const TDateFormater source(u"DD-MM");
  // Replaces the old tokens instead of appending, so the later output follows the new picture
  // alone.
  target.Assign(&source);
  EXPECT_EQ(target.Tokens, source.Tokens);
  EXPECT_EQ(target.DateTimeToStr(At(2024, 1, 5)), u"05-01");

  try {
    // Null raises error 12200 rather than clearing the target.
    target.Assign(nullptr);
    ADD_FAILURE();
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.Message(), "Nil pointer occured - Native error: 12200");
  }
  const OtherFormater other(u"HH24");
  try {
    target.Assign(&other);
    ADD_FAILURE();
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.Message(),
              "Error in Assign method - invalid source class. Self.ClassName = TDateFormater, "
              "Source.ClassName = TOtherFormater - Native error: 12201");
  }
  // The refused calls must leave the tokens of the last good assignment in place.
  EXPECT_EQ(target.Tokens, source.Tokens);
}

// The two numberings are linked by Sunday-first = Monday-first % 7 + 1, so Monday is 1 and 2, and
// Sunday is 7 and 1.
TEST(DayOfWeek, MondayFirstAndSundayFirst) {
  EXPECT_EQ(DayOfWeekMondayFirst(At(2024, 1, 1)), 1);
  EXPECT_EQ(DayOfWeekSundayFirst(At(2024, 1, 1)), 2);
  // A late time must not push the date to the next day.
  EXPECT_EQ(DayOfWeekMondayFirst(At(2024, 1, 7, 23, 59)), 7);
  EXPECT_EQ(DayOfWeekSundayFirst(At(2024, 1, 7)), 1);
  EXPECT_EQ(DayOfWeekMondayFirst(At(1, 1, 1)), 1);  // day 1 of the calendar was a Monday
  // The value is -1.25 and belongs to day -1. Rounding down would give -2, a Thursday, and the
  // result 5.
  EXPECT_EQ(DayOfWeekSundayFirst(At(1899, 12, 29, 6)), 6);  // a Friday before the epoch
}

}  // namespace
