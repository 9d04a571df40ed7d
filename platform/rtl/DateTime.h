// TDateTime routines of the run-time library.
//
// A TDateTime counts days since 30 December 1899 (0.0); the fraction is the
// time of day. For values below zero the whole part still counts the days and
// the fraction, taken in absolute value, is the time of day: -1.25 is
// 29 December 1899 06:00. Decoding rounds to the nearest millisecond.
//
// Failures raise EConvertError with the original texts: "Invalid argument to
// date encode", "Invalid argument to time encode", "'%s' is not a valid date",
// "'%s' is not a valid time", "'%s' is not a valid date and time". Decoding
// or formatting a value whose millisecond count has no Int64 (NaN, infinite,
// about 1e11 days and more) raises EInvalidOp "Invalid floating point
// operation".
#pragma once

#include "platform/rtl/Types.h"

constexpr Integer HoursPerDay = 24;
constexpr Integer MinsPerDay = 24 * 60;
constexpr Integer SecsPerDay = MinsPerDay * 60;
constexpr Integer MSecsPerDay = SecsPerDay * 1000;
// Days from 1 January of year 1 (day 1) to 30 December 1899.
constexpr Integer DateDelta = 693594;

// A calendar time as the operating system reports it.
struct TSystemTime {
  Word wYear;
  Word wMonth;
  Word wDayOfWeek;  // 0 = Sunday
  Word wDay;
  Word wHour;
  Word wMinute;
  Word wSecond;
  Word wMilliseconds;
};

// The current time in UTC and in the process's local time zone.
void GetSystemTime(TSystemTime& time);
void GetLocalTime(TSystemTime& time);

bool IsLeapYear(Word year);
// Days of Month in Year; 0 for a month outside 1..12.
Word DaysInAMonth(Word year, Word month);

// Year 1..9999, month 1..12, day within the month.
TDateTime EncodeDate(Word year, Word month, Word day);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
// Hour < 24, minute < 60, second < 60, millisecond < 1000.
TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec);
bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& time);
// A value before 1 January of year 1 gives 0 for all three parts.
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime time, Word& hour, Word& minute, Word& second, Word& msec);
// 1 = Sunday .. 7 = Saturday.
Word DayOfWeek(TDateTime date);
TDateTime SystemTimeToDateTime(const TSystemTime& time);

// Local date and time, to the millisecond; its date part; its time part.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Format specifiers (letters in either case), as the original defines them:
//   c       short date, then the long time unless the time is midnight
//   d dd    day; ddd dddd short / long day name; ddddd short date;
//           dddddd long date
//   m mm    month (minute right after an h or hh); mmm mmmm month names
//   yy yyyy year, two / four digits
//   h hh    hour (12-hour clock when the format has an am/pm specifier)
//   n nn    minute; s ss second; z zzz millisecond
//   t tt    short / long time
//   am/pm a/p  "am"/"pm" or "a"/"p" in the case written; ampm TimeAMString /
//           TimePMString
//   /  :    date and time separator; 'x' and "x" literal text; other
//           characters are copied
AnsiString FormatDateTime(const AnsiString& format, TDateTime dateTime);
// FormatDateTime "c", "ddddd" and "tt".
AnsiString DateTimeToStr(TDateTime dateTime);
AnsiString DateToStr(TDateTime date);
AnsiString TimeToStr(TDateTime time);

// Parsing with the settings' separators and the order of day, month and year
// in ShortDateFormat. A date has two or three numbers (without a year the
// current year is taken; a year of one or two digits falls into the century
// window); a time has hours, optional minutes, seconds and milliseconds (after
// the decimal separator), and an optional AM/PM marker before or after it.
// A date and time is a date optionally followed by a time, or a time alone.
TDateTime StrToDate(const AnsiString& s);
bool TryStrToDate(const AnsiString& s, TDateTime& value);
TDateTime StrToTime(const AnsiString& s);
bool TryStrToTime(const AnsiString& s, TDateTime& value);
TDateTime StrToDateTime(const AnsiString& s);
bool TryStrToDateTime(const AnsiString& s, TDateTime& value);
