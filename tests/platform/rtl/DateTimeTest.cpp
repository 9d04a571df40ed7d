/*
 * Checks encoding, decoding, formatting and parsing of TDateTime, a double whose whole part counts
 * days from 30 December 1899 and whose fraction, taken in absolute value, is the time of day. Most
 * tests run a table of cases through one function or a Try and raising pair. Formatting and
 * parsing follow the global FormatSettings, so tests of other conventions change it before they
 * call. The last tests compare the clock functions with the C library's time and list the default
 * settings.
 */
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/platform/rtl/PinnedFormatSettings.h"

namespace {

// Tests overwrite the global FormatSettings and do not put it back, while others expect the United
// States texts, so providing known settings is left to the base class.
class DateTimeTest : public PinnedFormatSettings {};

struct Parts {
  Word year, month, day, hour, minute, second, msec;
  bool operator==(const Parts&) const = default;
};

// Date and time are decoded by separate calls that must round alike: 0.9999999999 has to give 31
// December at 0:00, not 30 December at 0:00.
Parts Decode(TDateTime v) {
  Parts p{};
  DecodeDate(v, p.year, p.month, p.day);
  DecodeTime(v, p.hour, p.minute, p.second, p.msec);
  return p;
}

std::ostream& operator<<(std::ostream& os, const Parts& p) {
  return os << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":"
            << p.second << "." << p.msec;
}

TEST_F(DateTimeTest, DecodesKnownVectors) {
  struct Case {
    TDateTime value;
    Parts parts;
  };
  // Day 60 is 28 February 1900 and day 61 is 1 March, since 1900 has no leap day. For 2958465.999,
  // 0.999 of 86400 seconds is 86313.6 seconds, or 23:58:33.600. A date before year 1 decodes to
  // zeros instead of raising.
  const std::vector<Case> cases = {
      {36925.5, {2001, 2, 3, 12, 0, 0, 0}},
      {0.0, {1899, 12, 30, 0, 0, 0, 0}},
      {1.0, {1899, 12, 31, 0, 0, 0, 0}},
      {2.0, {1900, 1, 1, 0, 0, 0, 0}},
      {60.0, {1900, 2, 28, 0, 0, 0, 0}},
      {61.0, {1900, 3, 1, 0, 0, 0, 0}},
      {-1.0, {1899, 12, 29, 0, 0, 0, 0}},
      {-1.25, {1899, 12, 29, 6, 0, 0, 0}},  // the fraction is the time in absolute value
      {-0.5, {1899, 12, 30, 12, 0, 0, 0}},
      {-693593.0, {1, 1, 1, 0, 0, 0, 0}},
      {2958465.999, {9999, 12, 31, 23, 58, 33, 600}},
      {36925.0 + 45909007.0 / MSecsPerDay, {2001, 2, 3, 12, 45, 9, 7}},
      {0.9999999999, {1899, 12, 31, 0, 0, 0, 0}},  // rounds to the next midnight
      {-693594.0, {0, 0, 0, 0, 0, 0, 0}},         // before year 1
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.value), c.parts) << c.value;
}

TEST_F(DateTimeTest, EncodesAndRoundTrips) {
  // Halves and quarters of a day are exact in binary, so plain equality is enough here.
  EXPECT_EQ(EncodeDate(2001, 2, 3) + EncodeTime(12, 0, 0, 0), 36925.5);
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / MSecsPerDay);
  const std::vector<Parts> samples = {
      {1, 1, 1, 0, 0, 0, 0},        {1582, 10, 15, 1, 2, 3, 4},  {1850, 6, 15, 6, 30, 0, 0},
      {1899, 12, 29, 23, 59, 59, 999}, {1900, 2, 28, 12, 0, 0, 1}, {2000, 2, 29, 0, 0, 0, 500},
      {2024, 12, 31, 18, 45, 30, 250}, {9999, 12, 31, 23, 59, 59, 0},
  };
  // The sample of 29 December 1899 at 23:59:59.999 shows why the sign matters: its date is -1, so
  // the value must lie just above -2. Adding the time would give a value just below 0, which
  // decodes as 30 December at 0:00:00.001.
  for (const Parts& p : samples) {
    const TDateTime date = EncodeDate(p.year, p.month, p.day);
    const TDateTime time = EncodeTime(p.hour, p.minute, p.second, p.msec);
    // Before 30 December 1899 the time counts away from zero.
    const TDateTime value = date >= 0 ? date + time : date - time;
    EXPECT_EQ(Decode(value), p) << p;
  }
}

TEST_F(DateTimeTest, InvalidPartsRaiseConvertErrors) {
  // Each entry breaks one rule: a leap day in a common year, years outside 1 to 9999, months
  // outside 1 to 12, and days outside the month.
  const std::vector<Parts> dates = {
      {2023, 2, 29, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0},    {10000, 1, 1, 0, 0, 0, 0},
      {2023, 0, 1, 0, 0, 0, 0},  {2023, 13, 1, 0, 0, 0, 0}, {2023, 4, 31, 0, 0, 0, 0},
      {2023, 1, 0, 0, 0, 0, 0},
  };
  for (const Parts& p : dates) {
    // The odd starting value shows that a failed attempt leaves the output untouched.
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(p.year, p.month, p.day, v));
    EXPECT_EQ(v, 123);
    try {
      EncodeDate(p.year, p.month, p.day);
      ADD_FAILURE() << p;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  // Hour 24 is refused, so the end of a day can only be written as 0:00 of the next.
  const std::vector<Parts> times = {
      {0, 0, 0, 24, 0, 0, 0}, {0, 0, 0, 0, 60, 0, 0}, {0, 0, 0, 0, 0, 60, 0}, {0, 0, 0, 0, 0, 0, 1000},
  };
  for (const Parts& p : times) {
    TDateTime v = 0;
    EXPECT_FALSE(TryEncodeTime(p.hour, p.minute, p.second, p.msec, v));
    try {
      EncodeTime(p.hour, p.minute, p.second, p.msec);
      ADD_FAILURE() << p;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
  }
  Word y = 0, m = 0, d = 0;
  // A value that is no number or far beyond the day range raises EInvalidOp, not the EConvertError
  // used for bad parts.
  EXPECT_THROW(DecodeDate(std::nan(""), y, m, d), EInvalidOp);
  EXPECT_THROW(DecodeDate(1e300, y, m, d), EInvalidOp);
}

TEST_F(DateTimeTest, CalendarHelpers) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  EXPECT_EQ(DaysInAMonth(2023, 4), 30);
  // A month that does not exist has 0 days and raises nothing.
  EXPECT_EQ(DaysInAMonth(2023, 13), 0);
  EXPECT_EQ(DayOfWeek(EncodeDate(2001, 2, 3)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);  // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1);  // Sunday
  // The day is cut towards zero, to -1. Rounding down to -2 would give 28 December, a Thursday.
  EXPECT_EQ(DayOfWeek(-1.25), 6);                   // 29 December 1899, a Friday
}

TEST_F(DateTimeTest, FormatDateTimeSpecifiers) {
  // Saturday, 3 February 2001, 14:05:09.007
  const TDateTime v = EncodeDate(2001, 2, 3) + EncodeTime(14, 5, 9, 7);
  struct Case {
    const char* format;
    const char* text;
  };
  // An m counts as minutes when the last specifier before it was an hour, even across a blank, so
  // in "mm/dd hh mm" the first is the month and the second the minute. An AM/PM marker turns the
  // hour to the 12-hour clock although it stands after it, so the hour cannot be written without
  // looking ahead. AMPM takes its text from the settings, while am/pm and a/p keep the case
  // written in the format. Quoted text and letters without a meaning are copied.
  const std::vector<Case> cases = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2001-02-03 14:05:09.007"},
      {"d/m/yy", "3/2/01"},
      {"y", "01"},
      {"ddd dddd", "Sat Saturday"},
      {"mmm mmmm", "Feb February"},
      {"MMMM", "February"},
      {"h:n:s z", "14:5:9 7"},
      {"hh:mm", "14:05"},  // m right after h is the minute
      {"mm/dd hh mm", "02/03 14 05"},
      {"h:mm AMPM", "2:05 PM"},
      {"hh:mm am/pm", "02:05 pm"},
      {"HH:MM AM/PM", "02:05 PM"},
      {"h a/p", "2 p"},
      {"h A/P", "2 P"},
      {"c", "2/3/2001 2:05:09 PM"},
      {"ddddd", "2/3/2001"},
      {"dddddd", "Saturday, February 03, 2001"},
      {"t", "2:05 PM"},
      {"tt", "2:05:09 PM"},
      {"'yyyy' \"mm\" yyyy", "yyyy mm 2001"},
      {"yyyy.mm.dd", "2001.02.03"},
      {"'unclosed", "unclosed"},
      {"x", "x"},
      {"a", "a"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, v), c.text) << c.format;
}

TEST_F(DateTimeTest, FormatDateTimeEdgeValues) {
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
  // The general format leaves out the time at exact midnight, even for day 0.
  EXPECT_EQ(FormatDateTime("c", 36925.0), "2/3/2001");
  EXPECT_EQ(FormatDateTime("c", 0.0), "12/30/1899");
  // On the 12-hour clock hour 0 is shown as 12 AM and hour 12 as 12 PM.
  EXPECT_EQ(FormatDateTime("h:nn AMPM", 0.0), "12:00 AM");
  EXPECT_EQ(FormatDateTime("h:nn AMPM", 0.5), "12:00 PM");
  EXPECT_EQ(FormatDateTime("hh:nn", 0.5), "12:00");
  EXPECT_THROW(FormatDateTime("c", std::numeric_limits<double>::infinity()), EInvalidOp);
}

TEST_F(DateTimeTest, FormattingFollowsTheSettings) {
  const TDateTime v = EncodeDate(2001, 2, 3) + EncodeTime(14, 5, 9, 0);
  // The slash and colon in a format are placeholders: "dd/mm/yyyy" comes out as 03-02-2001 and
  // "hh:nn:ss" as 14.05.09.
  FormatSettings.DateSeparator = '-';
  FormatSettings.TimeSeparator = '.';
  FormatSettings.TimeAMString = "vorm.";
  FormatSettings.TimePMString = "nachm.";
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  FormatSettings.LongTimeFormat = "hh:nn:ss";
  // Month names are indexed from 0, so index 1 is February.
  FormatSettings.LongMonthNames[1] = "Februar";
  EXPECT_EQ(DateTimeToStr(v), "03-02-2001 14.05.09");
  EXPECT_EQ(FormatDateTime("mmmm h:nn ampm", v), "Februar 2.05 nachm.");
  // A format that names itself cannot recurse without end.
  FormatSettings.ShortDateFormat = "c";
  // The time appears just once, so the nested c adds none of its own, and no date text comes out
  // because the setting holds nothing but c.
  EXPECT_EQ(FormatDateTime("c", v), "  14.05.09");
}

TEST_F(DateTimeTest, StandardTexts) {
  EXPECT_EQ(DateTimeToStr(36925.5), "2/3/2001 12:00:00 PM");
  EXPECT_EQ(DateToStr(36925.5), "2/3/2001");
  EXPECT_EQ(TimeToStr(36925.5), "12:00:00 PM");
  // Unlike the general format, TimeToStr writes midnight out.
  EXPECT_EQ(TimeToStr(0.0), "12:00:00 AM");
}

TEST_F(DateTimeTest, StrToDateTable) {
  // A date without a year takes the current one, so the clock is read to build the expected value
  // for "2/3".
  TSystemTime now;
  GetLocalTime(now);
  struct Case {
    const char* text;
    bool valid;
    TDateTime value;
  };
  // Blanks are allowed around numbers and separators, but a separator must be the one in the
  // settings and must be followed by a number. The result -1 is a valid date, so only the returned
  // flag can tell failure.
  const std::vector<Case> cases = {
      {"2/3/2001", true, 36925},
      {" 2/3/2001 ", true, 36925},
      {"2 / 3 / 2001", true, 36925},
      {"12/31/1999", true, EncodeDate(1999, 12, 31)},
      {"12/29/1899", true, -1},
      {"2/3/01", true, 36925},
      {"2/3", true, EncodeDate(now.wYear, 2, 3)},
      {"2/30/2001", false, 0},
      {"13/1/2001", false, 0},
      {"2-3-2001", false, 0},
      {"2/3/2001 x", false, 0},
      {"2/", false, 0},
      {"", false, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime v = 7;
    EXPECT_EQ(TryStrToDate(c.text, v), c.valid);
    if (c.valid) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(StrToDate(c.text), c.value);
    } else {
      // If nothing is raised, ADD_FAILURE reports it; an exception of another type would leave the
      // loop and fail the test.
      try {
        StrToDate(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + AnsiString(c.text) + "' is not a valid date");
      }
    }
  }
}

TEST_F(DateTimeTest, StrToDateFollowsTheOrderOfTheShortDateFormat) {
  // The order of day, month and year letters in the format decides how the numbers are read, so
  // 3.2.2001 is 3 February here. The separator comes from its own setting and has to be changed
  // along with it.
  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  FormatSettings.DateSeparator = '.';
  EXPECT_EQ(StrToDate("3.2.2001"), 36925);
  EXPECT_THROW(StrToDate("2/3/2001"), EConvertError);
  FormatSettings.ShortDateFormat = "yyyy-MM-dd";
  FormatSettings.DateSeparator = '-';
  EXPECT_EQ(StrToDate("2001-02-03"), 36925);
  EXPECT_EQ(StrToDate(DateToStr(36925)), 36925);
}

TEST_F(DateTimeTest, TwoDigitYearsFallIntoTheCenturyWindow) {
  TSystemTime now;
  GetLocalTime(now);
  const Integer year = now.wYear;
  FormatSettings.TwoDigitYearCenturyWindow = 50;
  // Year (year - 50) is the first of the window, the year before it the last.
  const Integer first = year - 50;
  // The window spans 100 years, so each two-digit ending fits exactly one of them. In 2024 it
  // would run from 1974 to 2073: 74 gives 1974 and 73 gives 2073.
  const Integer last = first + 99;
  auto twoDigits = [](Integer y) { return std::to_string(y % 100); };
  TDateTime v = 0;
  ASSERT_TRUE(TryStrToDate(("1/1/" + twoDigits(first)).c_str(), v));
  EXPECT_EQ(v, EncodeDate(first, 1, 1));
  ASSERT_TRUE(TryStrToDate(("1/1/" + twoDigits(last)).c_str(), v));
  EXPECT_EQ(v, EncodeDate(last, 1, 1));
  // A window of 0 switches the sliding off and uses the current century: in 2024, 2024 / 100 * 100
  // + 5 is 2005.
  FormatSettings.TwoDigitYearCenturyWindow = 0;
  ASSERT_TRUE(TryStrToDate("1/1/5", v));
  EXPECT_EQ(v, EncodeDate(year / 100 * 100 + 5, 1, 1));
  ASSERT_TRUE(TryStrToDate("1/1/0005", v));  // four digits are taken as written
  EXPECT_EQ(v, EncodeDate(5, 1, 1));
}

TEST_F(DateTimeTest, StrToTimeTable) {
  struct Case {
    const char* text;
    bool valid;
    Word h, n, s, ms;
  };
  // The digits after the point are a count of milliseconds, not a decimal fraction: 3.45 is 3
  // seconds and 45 milliseconds. With an AM or PM marker, which may stand on either side, the hour
  // must be 1 to 12, so 13:00 PM and 0:30 AM fail; 12 AM becomes hour 0 and 12 PM stays 12.
  const std::vector<Case> cases = {
      {"12:30", true, 12, 30, 0, 0},
      {"14:05:09", true, 14, 5, 9, 0},
      {"1:2:3.45", true, 1, 2, 3, 45},
      {"12", true, 12, 0, 0, 0},
      {" 7:15 ", true, 7, 15, 0, 0},
      {"2:05 PM", true, 14, 5, 0, 0},
      {"2:05pm", true, 14, 5, 0, 0},
      {"PM 2:05", true, 14, 5, 0, 0},
      {"12:00 AM", true, 0, 0, 0, 0},
      {"12:00 PM", true, 12, 0, 0, 0},
      {"11:59:59 PM", true, 23, 59, 59, 0},
      {"13:00 PM", false, 0, 0, 0, 0},
      {"0:30 AM", false, 0, 0, 0, 0},
      {"24:00", false, 0, 0, 0, 0},
      {"12:60", false, 0, 0, 0, 0},
      {"12:", false, 0, 0, 0, 0},
      {"12:30 XM", false, 0, 0, 0, 0},
      {"x", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime v = 0;
    EXPECT_EQ(TryStrToTime(c.text, v), c.valid);
    if (c.valid) {
      EXPECT_EQ(v, EncodeTime(c.h, c.n, c.s, c.ms));
    } else {
      try {
        StrToTime(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + AnsiString(c.text) + "' is not a valid time");
      }
    }
  }
}

TEST_F(DateTimeTest, StrToDateTimeTable) {
  struct Case {
    const char* text;
    bool valid;
    TDateTime value;
  };
  // Either half may stand alone: a date means midnight and a time falls on day 0, so "12:00" is
  // 0.5. Before day 0 the time is taken away from the date, so 29 December 1899 at 6:00 is -1 -
  // 0.25. One bad half makes the whole text invalid.
  const std::vector<Case> cases = {
      {"2/3/2001 12:00", true, 36925.5},
      {"2/3/2001", true, 36925},
      {"12:00", true, 0.5},
      {"2/3/2001 2:05:09 PM", true, EncodeDate(2001, 2, 3) + EncodeTime(14, 5, 9, 0)},
      {"12/29/1899 6:00", true, -1.25},
      {"2/3/2001 x", false, 0},
      {"2/3/2001 25:00", false, 0},
      {"x 2/3/2001", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime v = 7;
    EXPECT_EQ(TryStrToDateTime(c.text, v), c.valid);
    if (c.valid) {
      EXPECT_EQ(v, c.value);
    } else {
      try {
        StrToDateTime(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + AnsiString(c.text) + "' is not a valid date and time");
      }
    }
  }
  // The default texts stop at seconds, so the samples carry no milliseconds; those would be lost
  // on the way back.
  for (TDateTime x : {36925.5, 0.0, -1.25, EncodeDate(2024, 7, 1) + EncodeTime(23, 59, 58, 0)})
    EXPECT_EQ(StrToDateTime(DateTimeToStr(x)), x) << x;
}

TEST_F(DateTimeTest, SystemTimeIsUtcWithMilliseconds) {
  TSystemTime st;
  GetSystemTime(st);
  const time_t secs = time(nullptr);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
  EXPECT_LE(st.wHour, 23);
  EXPECT_LE(st.wMilliseconds, 999);
  // wDayOfWeek counts from 0 for Sunday, DayOfWeek from 1.
  EXPECT_EQ(st.wDayOfWeek + 1, DayOfWeek(EncodeDate(st.wYear, st.wMonth, st.wDay)));
  // The UTC clock as days since 30 December 1899 (25569 is 1 January 1970).
  const double utcDays = static_cast<double>(secs) / SecsPerDay + 25569.0;
  // The clocks are read one after another and time() gives whole seconds, so five seconds of
  // difference are allowed.
  EXPECT_NEAR(SystemTimeToDateTime(st), utcDays, 5.0 / SecsPerDay);
  const TDateTime now = Now();
  EXPECT_NEAR(now - Date() - Time(), 0.0, 5.0 / SecsPerDay);
}

// No fixture is used, because the values come from DefaultFormatSettings itself and not from the
// global settings. The name lists start at 0 with January and Sunday.
TEST(FormatSettingsDefaults, AreFixedUnitedStatesEnglish) {
  const TFormatSettings fs = DefaultFormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(fs.LongDateFormat, "dddd, MMMM dd, yyyy");
  EXPECT_EQ(fs.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(fs.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(fs.TimeAMString, "AM");
  EXPECT_EQ(fs.TimePMString, "PM");
  EXPECT_EQ(fs.CurrencyString, "$");
  EXPECT_EQ(fs.CurrencyFormat, 0);
  EXPECT_EQ(fs.NegCurrFormat, 0);
  EXPECT_EQ(fs.CurrencyDecimals, 2);
  EXPECT_EQ(fs.ShortMonthNames[0], "Jan");
  EXPECT_EQ(fs.LongMonthNames[11], "December");
  EXPECT_EQ(fs.ShortDayNames[0], "Sun");
  EXPECT_EQ(fs.LongDayNames[6], "Saturday");
  EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 50);
}

}  // namespace
