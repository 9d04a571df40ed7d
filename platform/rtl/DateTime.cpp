/*
 * Turns TDateTime values into calendar parts and text, and calendar parts, text and the system
 * clock back into TDateTime values. Decoding and formatting both pass through DateTimeToTimeStamp,
 * which rounds to whole milliseconds before splitting day from time, so the two agree near
 * midnight. Day numbers become dates through a calendar based on 1970, with UnixEpochDay and
 * DateDelta shifting between the three day counts in use. Parsing moves one cursor over the text,
 * and the public routines accept a result only when that cursor has reached the end. The Try
 * routines report failure by their result and leave the output untouched; their counterparts throw
 * EConvertError.
 */
#include "platform/rtl/DateTime.h"

#include <time.h>

#include <cmath>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

namespace {

// Days from 1 January 1970 back to 1 January of year 1 (which is day 1).
constexpr Int64 UnixEpochDay = 719163;

// Proleptic Gregorian calendar on day counts relative to 1970-01-01.
Int64 DaysFromCivil(Int64 y, unsigned m, unsigned d) {
  // Years are counted from 1 March, so the leap day falls at the end of a year and needs no
  // special case. January and February therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to round down to the right
  // 400-year era.
  const Int64 era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The day within the March-based year; (153 * month + 2) / 5 gives the days before each month,
  // with March as month 0. For 1 January this is 1532 / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 is the distance from 1 March of year 0 to 1 January 1970.
  // For 1970-01-01: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<Int64>(doe) - 719468;
}

// The inverse of DaysFromCivil, undoing its steps in reverse order. The two must keep the same
// March-based year and the same 719468 offset.
void CivilFromDays(Int64 z, Int64& y, unsigned& m, unsigned& d) {
  z += 719468;
  const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days passed so far, so that dividing by 365 gives whole years. For day 135080
  // of an era: (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<Int64>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the previous March-based year, so they move on to the
  // next calendar year.
  y += m <= 2 ? 1 : 0;
}

// A TDateTime split into a day number (1 = 1 January of year 1) and
// milliseconds of the day, rounded to the millisecond.
struct TimeStamp {
  Int64 Date;
  Integer Time;
};

// Rounding comes before the split, so a time less than half a millisecond short of midnight
// becomes 0:00 of the next day instead of an impossible 24:00.
TimeStamp DateTimeToTimeStamp(TDateTime value) {
  const Int64 ms = Round(static_cast<Extended>(value) * MSecsPerDay);
  TimeStamp ts;
  // Truncation toward zero and the absolute remainder implement the rule for negative values. For
  // -1.25 the count is -108000000 ms: day 693594 - 1 = 693593 and a rest of 21600000 ms, which is
  // 06:00.
  ts.Date = DateDelta + ms / MSecsPerDay;
  const Int64 rest = ms % MSecsPerDay;
  ts.Time = static_cast<Integer>(rest < 0 ? -rest : rest);
  return ts;
}

// Date and time parts joined so that the time of day counts away from the
// day boundary on both sides of 30 December 1899.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // Undoes the split above: day -1 with time 0.25 must give -1.25, whereas plain addition would
  // give -0.75, a time on 30 December 1899.
  return date >= 0 ? date + time : date - time;
}

// Gives 0 for all three parts when the day lies before year 1 or the year does not fit a Word.
// Callers that index by month must allow for month 0.
void DecodeDayNumber(Int64 day, Word& year, Word& month, Word& dayOfMonth) {
  year = month = dayOfMonth = 0;
  if (day <= 0) return;
  Int64 y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(day - UnixEpochDay, y, m, d);
  if (y > 0xFFFF) return;
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  dayOfMonth = static_cast<Word>(d);
}

// Expects 0 to 86399999, the range DateTimeToTimeStamp delivers. For example, 45296789 splits into
// 12, 34, 56 and 789.
void DecodeMSecs(Integer ms, Word& hour, Word& minute, Word& second, Word& msec) {
  hour = static_cast<Word>(ms / 3600000);
  minute = static_cast<Word>(ms / 60000 % 60);
  second = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}

// Shifts the C library's bases: years count from 1900 and months from 0. The cap on seconds also
// matters to Now and Time, because TryEncodeTime refuses a second of 60.
TSystemTime FromTm(const struct tm& t, long nanoseconds) {
  TSystemTime st;
  st.wYear = static_cast<Word>(t.tm_year + 1900);
  st.wMonth = static_cast<Word>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<Word>(t.tm_wday);
  st.wDay = static_cast<Word>(t.tm_mday);
  st.wHour = static_cast<Word>(t.tm_hour);
  st.wMinute = static_cast<Word>(t.tm_min);
  // A leap second is shown as the last second of its minute.
  st.wSecond = static_cast<Word>(t.tm_sec > 59 ? 59 : t.tm_sec);
  st.wMilliseconds = static_cast<Word>(nanoseconds / 1000000);
  return st;
}

// ---- formatting ----------------------------------------------------------

class DateTimeFormatter {
public:
  // Decodes the value once, so every specifier, nested formats included, sees the same rounded
  // moment. The settings are held by reference and must outlive the formatter.
  DateTimeFormatter(const TFormatSettings& fs, TDateTime value) : FS(fs) {
    const TimeStamp ts = DateTimeToTimeStamp(value);
    DecodeDayNumber(ts.Date, FYear, FMonth, FDay);
    DecodeMSecs(ts.Time, FHour, FMinute, FSecond, FMSec);
    // Day 1 was a Monday, so the remainder is the weekday directly: 693594 % 7 = 6, a Saturday.
    // The second modulo keeps the index into the day names within 0..6 for negative day numbers.
    FDayOfWeek = static_cast<Integer>(((ts.Date % 7) + 7) % 7);  // 0 = Sunday
  }

  // FResult is not cleared here, so one object serves one format.
  AnsiString Run(const AnsiString& format) {
    Append(format, 0);
    return FResult;
  }

private:
  static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

  // Only the text is raised to upper case, so word must be given in capitals.
  static bool StartsWithNoCase(const AnsiString& s, std::size_t at, const char* word) {
    for (std::size_t k = 0; word[k]; ++k)
      if (at + k >= s.size() || Upper(s[at + k]) != word[k]) return false;
    return true;
  }

  // True when an am/pm specifier follows position i (quoted text skipped).
  static bool TwelveHourAhead(const AnsiString& f, std::size_t i) {
    while (i < f.size()) {
      const char c = f[i];
      if (c == '\'' || c == '"') {
        // Skips to the matching quote, so letters inside literal text do not switch the clock to
        // 12 hours. An unclosed quote runs to the end of the format.
        ++i;
        while (i < f.size() && f[i] != c) ++i;
        if (i < f.size()) ++i;
      } else if (Upper(c) == 'A' &&
                 (StartsWithNoCase(f, i, "AM/PM") || StartsWithNoCase(f, i, "A/P") ||
                  StartsWithNoCase(f, i, "AMPM"))) {
        return true;
      } else {
        ++i;
      }
    }
    return false;
  }

  // Pads with zeros to at least the given number of digits and never shortens: 5 with two digits
  // gives 05, 123 stays 123.
  void Number(Integer value, Integer digits) {
    AnsiString s = std::to_string(value);
    if (static_cast<Integer>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
    FResult += s;
  }

  void Append(const AnsiString& f, int level) {
    // Formats that name other formats (c, ddddd, t, ...) nest at most twice,
    // so a setting that names itself cannot recurse without end.
    if (level >= 2) return;
    // Remembers the last letter specifier, for telling minutes from months. Separators and quoted
    // text leave it alone, and each nested format starts afresh.
    char lastToken = ' ';
    std::size_t i = 0;
    const std::size_t n = f.size();
    while (i < n) {
      const char starter = f[i];
      char token = Upper(starter);
      if (token >= 'A' && token <= 'Z') {
        // In hh:mm the m follows an h, so it means minutes. The token is then stored as N, so a
        // further m means the month again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // The run of the same letter (case ignored) starting at i.
      auto runLength = [&]() {
        // Compares with the letter as written, not with token, so a run of m taken as minutes is
        // still counted whole. It also moves i past the run, which is why each case calls it even
        // when the count is unused.
        std::size_t k = i + 1;
        while (k < n && Upper(f[k]) == Upper(starter)) ++k;
        const auto count = static_cast<Integer>(k - i);
        i = k;
        return count;
      };
      switch (token) {
        case 'Y': {
          const Integer count = runLength();
          if (count <= 2)
            Number(FYear % 100, 2);
          else
            Number(FYear, 4);
          break;
        }
        case 'M': {
          const Integer count = runLength();
          // One or two letters give the number, three the short name, more the long name. Month 0,
          // from a date that could not be decoded, adds no name, as it would index before the
          // array.
          if (count <= 2)
            Number(FMonth, count);
          else if (FMonth >= 1)
            FResult += count == 3 ? FS.ShortMonthNames[FMonth - 1] : FS.LongMonthNames[FMonth - 1];
          break;
        }
        case 'D': {
          const Integer count = runLength();
          if (count <= 2)
            Number(FDay, count);
          else if (count == 3)
            FResult += FS.ShortDayNames[FDayOfWeek];
          else if (count == 4)
            FResult += FS.LongDayNames[FDayOfWeek];
          else if (count == 5)
            Append(FS.ShortDateFormat, level + 1);
          else
            Append(FS.LongDateFormat, level + 1);
          break;
        }
        case 'H': {
          // The position is kept because runLength moves i. The search for an am/pm specifier
          // covers the rest of this format only, not the one that may have named it.
          const std::size_t at = i;
          const Integer count = runLength();
          Integer hour = FHour;
          // On the 12-hour clock 0 becomes 12 and 13 becomes 1; 12 itself stays.
          if (TwelveHourAhead(f, at)) {
            if (hour == 0)
              hour = 12;
            else if (hour > 12)
              hour -= 12;
          }
          Number(hour, count >= 2 ? 2 : 1);
          break;
        }
        case 'N': {
          const Integer count = runLength();
          Number(FMinute, count >= 2 ? 2 : 1);
          break;
        }
        case 'S': {
          const Integer count = runLength();
          Number(FSecond, count >= 2 ? 2 : 1);
          break;
        }
        case 'Z': {
          const Integer count = runLength();
          Number(FMSec, count >= 2 ? 3 : 1);
          break;
        }
        case 'T': {
          const Integer count = runLength();
          Append(count == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, level + 1);
          break;
        }
        case 'C': {
          runLength();
          Append(FS.ShortDateFormat, level + 1);
          // Tests the rounded parts, so a value that rounds to midnight shows the date alone.
          if (FHour != 0 || FMinute != 0 || FSecond != 0 || FMSec != 0) {
            FResult += ' ';
            Append(FS.LongTimeFormat, level + 1);
          }
          break;
        }
        case 'A': {
          const bool pm = FHour >= 12;
          if (StartsWithNoCase(f, i, "AM/PM")) {
            // Copies the marker out of the format itself, which keeps its case: am starts at
            // offset 0 and pm at offset 3.
            FResult.append(f, i + (pm ? 3 : 0), 2);
            i += 5;
          } else if (StartsWithNoCase(f, i, "A/P")) {
            FResult += f[i + (pm ? 2 : 0)];
            i += 3;
          } else if (StartsWithNoCase(f, i, "AMPM")) {
            // This form takes its text from the settings instead of from the format.
            FResult += pm ? FS.TimePMString : FS.TimeAMString;
            i += 4;
          } else {
            // An a that starts no am/pm specifier is plain text.
            FResult += starter;
            ++i;
          }
          break;
        }
        case '/':
          // A zero separator means none is set, so nothing is written for it.
          if (FS.DateSeparator != '\0') FResult += FS.DateSeparator;
          ++i;
          break;
        case ':':
          if (FS.TimeSeparator != '\0') FResult += FS.TimeSeparator;
          ++i;
          break;
        case '\'':
        case '"': {
          std::size_t k = i + 1;
          while (k < n && f[k] != starter) ++k;
          // The text between the quotes is copied unread; without a closing quote it reaches to
          // the end of the format.
          FResult.append(f, i + 1, k - i - 1);
          i = k < n ? k + 1 : k;
          break;
        }
        default:
          FResult += starter;
          ++i;
          break;
      }
    }
  }

  const TFormatSettings& FS;
  Word FYear = 0, FMonth = 0, FDay = 0;
  Word FHour = 0, FMinute = 0, FSecond = 0, FMSec = 0;
  Integer FDayOfWeek = 0;
  AnsiString FResult;
};

// ---- parsing -------------------------------------------------------------

class DateTimeScanner {
public:
  // Both references must outlive the scanner. Its methods share Pos and, on a mismatch, leave it
  // where it was except for blanks already skipped, so alternatives can be tried in turn.
  DateTimeScanner(const TFormatSettings& fs, const AnsiString& s) : FS(fs), S(s) {}

  bool AtEnd() const { return Pos >= S.size(); }

  void Blanks() {
    while (Pos < S.size() && S[Pos] == ' ') ++Pos;
  }

  bool Char(AnsiChar ch) {
    Blanks();
    if (Pos < S.size() && S[Pos] == ch) {
      ++Pos;
      return true;
    }
    return false;
  }

  // Up to the first digit that makes the number reach 1000 or more.
  bool Number(Word& value, Integer& length) {
    Blanks();
    std::size_t k = Pos;
    // The loop stops once the value has four significant digits, so it cannot exceed 9999 and fits
    // a Word. From 12345 it takes 1234 and leaves the 5, which then fails as unexpected text.
    Integer v = 0;
    while (k < S.size() && S[k] >= '0' && S[k] <= '9' && v < 1000) v = v * 10 + (S[k++] - '0');
    if (k == Pos) return false;
    // Leading zeros count, so Date can tell 0024, a full year, from 24, which needs a century.
    length = static_cast<Integer>(k - Pos);
    Pos = k;
    value = static_cast<Word>(v);
    return true;
  }

  bool Text(const AnsiString& word) {
    // An empty marker in the settings must not match, or every time would count as AM.
    if (word.empty()) return false;
    Blanks();
    if (Pos + word.size() > S.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      const char a = S[Pos + k], b = word[k];
      const char ua = (a >= 'a' && a <= 'z') ? static_cast<char>(a - 32) : a;
      const char ub = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : b;
      if (ua != ub) return false;
    }
    Pos += word.size();
    return true;
  }

  bool Date(TDateTime& date) {
    // The first d, m or y in ShortDateFormat decides the order: dd/mm/yyyy gives DMY, yyyy-mm-dd
    // gives YMD. Without any of them it stays MDY.
    enum { MDY, DMY, YMD } order = MDY;
    for (char c : FS.ShortDateFormat) {
      const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      if (u == 'Y') {
        order = YMD;
        break;
      }
      if (u == 'M') break;
      if (u == 'D') {
        order = DMY;
        break;
      }
    }
    Word n1 = 0, n2 = 0, n3 = 0;
    Integer l1 = 0, l2 = 0, l3 = 0;
    if (!(Number(n1, l1) && Char(FS.DateSeparator) && Number(n2, l2))) return false;
    Integer y = 0, m = 0, d = 0, yearLength = 4;
    if (Char(FS.DateSeparator)) {
      if (!Number(n3, l3)) return false;
      switch (order) {
        case MDY:
          y = n3, yearLength = l3, m = n1, d = n2;
          break;
        case DMY:
          y = n3, yearLength = l3, m = n2, d = n1;
          break;
        case YMD:
          y = n1, yearLength = l1, m = n2, d = n3;
          break;
      }
      if (yearLength <= 2) {
        // The window starts at base. With the current year 2024 and a window of 50, base is 1974:
        // 80 becomes 1980, while 30 becomes 1930, lies before base and moves to 2030. A window of
        // 0 keeps the current century.
        const Integer base = CurrentYear() - FS.TwoDigitYearCenturyWindow;
        y += base / 100 * 100;
        if (FS.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
      }
    } else {
      // Two numbers are a day and a month of the current year; YMD reads them as month, then day.
      y = CurrentYear();
      if (order == DMY)
        d = n1, m = n2;
      else
        m = n1, d = n2;
    }
    // Trailing blanks are consumed so that the caller's AtEnd test succeeds.
    Blanks();
    // The range is checked before the casts to Word; TryEncodeDate then checks the month and the
    // day within it.
    return y > 0 && y <= 9999 &&
           TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
  }

  bool Time(TDateTime& time) {
    // A marker may stand before or after the time. The second attempt further down is made only
    // when this one finds nothing.
    Integer baseHour = AmPm();
    if (baseHour >= 0) Blanks();
    Word hour = 0, minute = 0, second = 0, msec = 0;
    Integer length = 0;
    if (!Number(hour, length)) return false;
    if (Char(FS.TimeSeparator)) {
      if (!Number(minute, length)) return false;
      if (Char(FS.TimeSeparator)) {
        if (!Number(second, length)) return false;
        // The digits count as whole milliseconds, not as a decimal fraction: .5 is 5 ms and .500
        // is 500 ms. A value above 999 is refused by TryEncodeTime.
        if (Char(FS.DecimalSeparator) && !Number(msec, length)) return false;
      }
    }
    if (baseHour < 0) baseHour = AmPm();
    if (baseHour >= 0) {
      // With a marker the hour must be 1 to 12, and 12 counts as 0 before the offset is added: 12
      // AM gives 0, 12 PM gives 12 and 1 PM gives 13.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour = static_cast<Word>(hour + baseHour);
    }
    Blanks();
    return TryEncodeTime(hour, minute, second, msec, time);
  }

private:
  // 0 for an AM marker, 12 for a PM marker, -1 for none.
  Integer AmPm() {
    // The settings' own markers are tried before the English ones, which are accepted under any
    // settings.
    if (Text(FS.TimeAMString) || Text("AM")) return 0;
    if (Text(FS.TimePMString) || Text("PM")) return 12;
    return -1;
  }

  static Integer CurrentYear() {
    TSystemTime st;
    GetLocalTime(st);
    return st.wYear;
  }

  const TFormatSettings& FS;
  const AnsiString& S;
  std::size_t Pos = 0;
};

}  // namespace

void GetSystemTime(TSystemTime& time) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm t {};
  gmtime_r(&now.tv_sec, &t);
  time = FromTm(t, now.tv_nsec);
}

// Differs from GetSystemTime only in the conversion; both use the reentrant form, which fills the
// caller's struct instead of a shared one.
void GetLocalTime(TSystemTime& time) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm t {};
  localtime_r(&now.tv_sec, &t);
  time = FromTm(t, now.tv_nsec);
}

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Word year, Word month) {
  static const Word days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
  // DaysInAMonth returns 0 for a bad month, but the month is tested first, so the day is compared
  // with a real length.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInAMonth(year, month))
    return false;
  // Goes from days since 1970 to days since year 1, then to days since 30 December 1899:
  // 1970-01-01 gives 0 + 719163 - 693594 = 25569.
  date = static_cast<TDateTime>(DaysFromCivil(year, month, day) + UnixEpochDay - DateDelta);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime d = 0;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& time) {
  if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000) return false;
  // The sum is at most 86399999, so it fits an Integer. It is converted before the division
  // because an integer division would always give 0; 06:00 gives 21600000 / 86400000 = 0.25.
  time = static_cast<TDateTime>(hour * 3600000 + minute * 60000 + second * 1000 + msec) /
         MSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec) {
  TDateTime t = 0;
  if (!TryEncodeTime(hour, minute, second, msec, t))
    throw EConvertError("Invalid argument to time encode");
  return t;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
  DecodeDayNumber(DateTimeToTimeStamp(date).Date, year, month, day);
}

void DecodeTime(TDateTime time, Word& hour, Word& minute, Word& second, Word& msec) {
  DecodeMSecs(DateTimeToTimeStamp(time).Time, hour, minute, second, msec);
}

// Uses the same remainder as the formatter, plus 1: 30 December 1899 gives 7, a Saturday.
Word DayOfWeek(TDateTime date) {
  const Int64 day = DateTimeToTimeStamp(date).Date;
  return static_cast<Word>(((day % 7) + 7) % 7 + 1);
}

// Ignores wDayOfWeek; a part out of range raises EConvertError from one of the two encoders.
TDateTime SystemTimeToDateTime(const TSystemTime& time) {
  return ComposeDateTime(EncodeDate(time.wYear, time.wMonth, time.wDay),
                         EncodeTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds));
}

// Reads the clock once, so date and time belong to the same moment. Adding separate results of
// Date and Time could mix two days around midnight.
TDateTime Now() {
  TSystemTime st;
  GetLocalTime(st);
  return SystemTimeToDateTime(st);
}

TDateTime Date() {
  TSystemTime st;
  GetLocalTime(st);
  return EncodeDate(st.wYear, st.wMonth, st.wDay);
}

TDateTime Time() {
  TSystemTime st;
  GetLocalTime(st);
  return EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// Takes the global FormatSettings, as do the parsing routines below.
AnsiString FormatDateTime(const AnsiString& format, TDateTime dateTime) {
  return DateTimeFormatter(FormatSettings, dateTime).Run(format);
}

AnsiString DateTimeToStr(TDateTime dateTime) { return FormatDateTime("c", dateTime); }
AnsiString DateToStr(TDateTime date) { return FormatDateTime("ddddd", date); }
AnsiString TimeToStr(TDateTime time) { return FormatDateTime("tt", time); }

bool TryStrToDate(const AnsiString& s, TDateTime& value) {
  DateTimeScanner scan(FormatSettings, s);
  TDateTime d = 0;
  // Text left over after a valid date makes the whole input invalid.
  if (!scan.Date(d) || !scan.AtEnd()) return false;
  value = d;
  return true;
}

TDateTime StrToDate(const AnsiString& s) {
  TDateTime d = 0;
  if (!TryStrToDate(s, d)) throw EConvertError("'" + s + "' is not a valid date");
  return d;
}

bool TryStrToTime(const AnsiString& s, TDateTime& value) {
  DateTimeScanner scan(FormatSettings, s);
  TDateTime t = 0;
  if (!scan.Time(t) || !scan.AtEnd()) return false;
  value = t;
  return true;
}

TDateTime StrToTime(const AnsiString& s) {
  TDateTime t = 0;
  if (!TryStrToTime(s, t)) throw EConvertError("'" + s + "' is not a valid time");
  return t;
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& value) {
  DateTimeScanner scan(FormatSettings, s);
  TDateTime d = 0, t = 0;
  // A date alone leaves t at 0, which is midnight.
  if (scan.Date(d) && (scan.AtEnd() || (scan.Time(t) && scan.AtEnd()))) {
    value = ComposeDateTime(d, t);
    return true;
  }
  // Starts again from the beginning of the text with a new scanner, so 10:30, which fails as a
  // date for lack of a date separator, is still read as a time.
  return TryStrToTime(s, value);
}

TDateTime StrToDateTime(const AnsiString& s) {
  TDateTime v = 0;
  if (!TryStrToDateTime(s, v)) throw EConvertError("'" + s + "' is not a valid date and time");
  return v;
}
