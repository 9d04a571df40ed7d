/*
 * Converts calendar times to the process's local time, from UTC directly or from a named zone
 * through ICU. Both routes end in LocalOfSeconds, which turns seconds since 1970 into a TDateTime
 * with localtime_r, so ICU supplies only the rules of the source zone. Converted results are in
 * whole seconds.
 */
#include "platform/rtl/TimeZones.h"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace {

// Days from 1 January 1970 to 30 December 1899, and the span a calendar
// time can have.
constexpr double UnixEpochDays = 25569.0;
constexpr double FirstDay = -693593.0;    // 1 January of year 1
constexpr double LastDay = 2958466.0;     // 1 January 10000

// NaN and infinities fail here, before they could reach a cast to an integer type.
bool InCalendar(TDateTime Value) { return std::isfinite(Value) && Value >= FirstDay && Value < LastDay; }

std::vector<UChar> ZoneId(const AnsiString& Zone) {
  // UTF-8 never decodes to more UTF-16 units than it has bytes; the extra unit leaves room for a
  // terminator.
  std::vector<UChar> id(Zone.size() + 1, 0);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(id.data(), static_cast<int32_t>(id.size()), &length, Zone.data(),
                static_cast<int32_t>(Zone.size()), &status);
  if (U_FAILURE(status)) return {};
  id.resize(static_cast<size_t>(length));
  return id;
}

// The seconds since 1970 of a wall time read as UTC, and back.
double WallSeconds(TDateTime Wall) { return std::round((Wall - UnixEpochDays) * 86400.0); }

TDateTime LocalOfSeconds(double Seconds) {
  const std::time_t t = static_cast<std::time_t>(Seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return UnixEpochDays + Seconds / 86400.0;
  TDateTime date = 0, time = 0;
  // Where the local date or time cannot be encoded, the UTC value is the answer. A leap second,
  // 60, is held at 59.
  if (!TryEncodeDate(static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
                     static_cast<Word>(local.tm_mday), date) ||
      !TryEncodeTime(static_cast<Word>(local.tm_hour), static_cast<Word>(local.tm_min),
                     static_cast<Word>(std::min(local.tm_sec, 59)), 0, time))
    return UnixEpochDays + Seconds / 86400.0;
  return date + time;
}

}  // namespace

bool KnownTimeZone(const AnsiString& Zone) {
  const std::vector<UChar> id = ZoneId(Zone);
  if (id.empty()) return false;
  UChar canonical[128];
  UBool system = false;
  UErrorCode status = U_ZERO_ERROR;
  ucal_getCanonicalTimeZoneID(id.data(), static_cast<int32_t>(id.size()), canonical, 128, &system, &status);
  // A well-formed custom id such as GMT+05:00 also succeeds, but with system false, so it does not
  // count as known.
  return U_SUCCESS(status) && system;
}

TDateTime UTCToLocalTime(TDateTime UTC) {
  if (!InCalendar(UTC)) return UTC;
  // For example, 25569.5 is noon on 1 January 1970: 0.5 * 86400 gives 43200 seconds.
  return LocalOfSeconds(WallSeconds(UTC));
}

bool ZoneTimeToLocalTime(const AnsiString& Zone, TDateTime Wall, TDateTime& Local) {
  if (!KnownTimeZone(Zone) || !InCalendar(Wall)) return false;
  const std::vector<UChar> id = ZoneId(Zone);
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = ucal_open(id.data(), static_cast<int32_t>(id.size()), "en_US", UCAL_GREGORIAN, &status);
  if (U_FAILURE(status) || calendar == nullptr) return false;
  // Proleptic Gregorian all the way back, as TDateTime counts.
  ucal_setGregorianChange(calendar, -8.64e15, &status);
  // A new calendar holds the current time; without clearing, its milliseconds would stay, since
  // ucal_setDateTime does not set them.
  ucal_clear(calendar);
  // The first of two equal wall times wins: 02:30 in Berlin on the night summer time ends still
  // counts as summer time, 00:30 UTC.
  ucal_setAttribute(calendar, UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_FIRST);
  ucal_setAttribute(calendar, UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_FIRST);
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(Wall, year, month, day);
  DecodeTime(Wall, hour, minute, second, msec);
  status = U_ZERO_ERROR;
  ucal_setDateTime(calendar, year, month - 1, day, hour, minute, second, &status);
  const UDate millis = ucal_getMillis(calendar, &status);
  ucal_close(calendar);
  if (U_FAILURE(status)) return false;
  Local = LocalOfSeconds(std::round(millis / 1000.0));
  return true;
}
