/*
 * Turns the date text of a feed item into local time, with 0 standing for failure throughout.
 * ParseFeedDate picks the reader by the text's shape: ParseIso for ISO dates, the mail date parser
 * for the rest. ParseIso moves one position through the text, checks the ranges, works out UTC
 * seconds and has UtcSecondsToLocal convert them to the system's time zone.
 */
#include "platform/feed/FeedDates.h"

#include <cctype>
#include <ctime>

#include "platform/mime/MimeCoding.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace vxfeed {

namespace {

// Reads exactly Count digits at Pos.
bool Digits(const AnsiString& s, std::size_t& pos, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
    value = value * 10 + (s[pos] - '0');
  }
  return true;
}

bool Is(const AnsiString& s, std::size_t pos, char c) { return pos < s.size() && s[pos] == c; }

TDateTime UtcSecondsToLocal(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  TDateTime date = 0, time = 0;
  // tm counts years from 1900 and months from 0.
  if (!TryEncodeDate(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                     static_cast<Word>(local.tm_mday), date))
    return 0;
  TryEncodeTime(static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min),
                static_cast<Word>(local.tm_sec > 59 ? 59 : local.tm_sec), 0, time);
  return date + time;
}

// YYYY-MM-DD[(T| )hh:mm[:ss[.f...]][Z|+hh:mm|-hh:mm|+hhmm|+hh]]; false when
// the text has another shape or a field is out of range.
bool ParseIso(const AnsiString& s, TDateTime& result) {
  std::size_t pos = 0;
  int year, month, day, hour = 0, minute = 0, second = 0, offset = 0;
  // The position steps past a separator even on a mismatch, which does no harm as the function
  // then returns.
  if (!Digits(s, pos, 4, year) || !Is(s, pos++, '-') || !Digits(s, pos, 2, month) || !Is(s, pos++, '-') ||
      !Digits(s, pos, 2, day))
    return false;
  if (pos < s.size()) {
    if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return false;
    ++pos;
    if (!Digits(s, pos, 2, hour) || !Is(s, pos++, ':') || !Digits(s, pos, 2, minute)) return false;
    if (Is(s, pos, ':')) {
      ++pos;
      if (!Digits(s, pos, 2, second)) return false;
      // A fraction needs at least one digit; its value is dropped.
      if (Is(s, pos, '.') || Is(s, pos, ',')) {
        ++pos;
        const std::size_t start = pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        if (pos == start) return false;
      }
    }
    if (pos < s.size()) {
      if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
      } else if (s[pos] == '+' || s[pos] == '-') {
        const int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        int zoneHours, zoneMinutes = 0;
        if (!Digits(s, pos, 2, zoneHours)) return false;
        if (Is(s, pos, ':')) ++pos;
        if (pos < s.size() && !Digits(s, pos, 2, zoneMinutes)) return false;
        if (zoneHours > 23 || zoneMinutes > 59) return false;
        // Minutes east of UTC: "+01:30" gives 90, "-05:00" gives -300.
        offset = sign * (zoneHours * 60 + zoneMinutes);
      }
    }
    if (pos != s.size()) return false;
  }
  // The month is checked before DaysInAMonth is asked about it. Second 60, a leap second, passes
  // here and is lowered to 59 below.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(static_cast<Word>(year), static_cast<Word>(month)) ||
      hour > 23 || minute > 59 || second > 60)
    return false;
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second > 59 ? 59 : second;
  // Local time is UTC plus the offset, so the offset is taken off: 18:30:02+01:00 becomes 17:30:02
  // UTC.
  const std::time_t t = timegm(&utc) - static_cast<std::time_t>(offset) * 60;
  result = UtcSecondsToLocal(t);
  return result != 0;
}

}  // namespace

TDateTime ParseFeedDate(const AnsiString& Text) {
  const AnsiString s = Trim(Text);
  if (s.empty()) return 0;
  TDateTime result = 0;
  // "2003-12-13" has its dash at index 4, while "07 Sep 2002" has an "e" there and goes to the
  // mail parser. The size test guards that index.
  if (s.size() >= 5 && std::isdigit(static_cast<unsigned char>(s[0])) && s[4] == '-') {
    return ParseIso(s, result) ? result : 0;
  }
  return vxmime::ParseMailDate(s);
}

}  // namespace vxfeed
