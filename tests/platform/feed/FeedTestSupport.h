// Feeds in the tests: the fixtures of feeds/ (FEED_FIXTURES names the
// folder), a time zone set for one test, and the local time a UTC time
// shows as in the zones the tests set.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/feed/SimpleRSS.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

inline std::string FeedPath(const std::string& Name) {
  const char* folder = std::getenv("FEED_FIXTURES");
  return std::string(folder != nullptr ? folder : "feeds") + "/" + Name;
}

inline TSimpleRSS ReadFeedFile(const std::string& Name) {
  TSimpleRSS feed;
  feed.LoadFromFile(FeedPath(Name));
  return feed;
}

// Sets TZ for its lifetime and puts the old value back.
class TZoneScope {
public:
  explicit TZoneScope(const char* Zone) {
    const char* old = std::getenv("TZ");
    FHad = old != nullptr;
    if (FHad) FOld = old;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~TZoneScope() {
    if (FHad) setenv("TZ", FOld.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  TZoneScope(const TZoneScope&) = delete;
  TZoneScope& operator=(const TZoneScope&) = delete;

private:
  bool FHad = false;
  std::string FOld;
};

// A wall-clock time plus a fixed number of hours (the offset of the zone a
// test set), as a TDateTime.
inline TDateTime WallTime(int Year, int Month, int Day, int Hour, int Minute, int Second, double ShiftHours = 0) {
  return EncodeDate(static_cast<Word>(Year), static_cast<Word>(Month), static_cast<Word>(Day)) +
         EncodeTime(static_cast<Word>(Hour), static_cast<Word>(Minute), static_cast<Word>(Second), 0) +
         ShiftHours / 24.0;
}

// Equal to the second.
inline ::testing::AssertionResult SameSecond(TDateTime Expected, TDateTime Actual) {
  if (std::fabs(Expected - Actual) < 0.5 / SecsPerDay) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << FormatDateTime("yyyy-mm-dd hh:nn:ss", Expected)
                                       << " (" << Expected << "), got "
                                       << (Actual == 0 ? AnsiString("0") : FormatDateTime("yyyy-mm-dd hh:nn:ss", Actual))
                                       << " (" << Actual << ")";
}

inline std::string U8(const WideString& Text) { return UTF8Encode(Text); }
