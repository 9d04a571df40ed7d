/*
 * Turns date-times and minute counts into rounded or readable values, and places day bands in
 * lanes. DurationToText picks the largest unit that shows the minutes exactly, and TextToDuration
 * reads such texts back by scaling a leading number by its unit word. The lead-time search and the
 * lane packing stand apart from the texts. Nothing is kept between calls; the texts rely on the
 * global FormatSettings for the decimal separator.
 */
#include "platform/scheduler/SchedulerUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

// A TDateTime counts days, so scaling by 1440 gives minutes: 0.5003 becomes 720.432, rounds to 720
// and returns as 0.5.
TDateTime RoundTime(TDateTime Value) { return std::round(Value * 1440.0) / 1440.0; }

namespace {

constexpr Integer MinutesPerHour = 60, MinutesPerDay = 1440, MinutesPerWeek = 10080;

WideString UnitText(double Count, const char16_t* One, const char16_t* Many) {
  const WideString number = UTF8Decode(FloatToStr(Count));
  return number + u" " + (Count == 1 ? One : Many);
}

bool IsSpace(char16_t C) { return C <= u' '; }

char16_t Lower(char16_t C) { return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C - u'A' + u'a') : C; }

}  // namespace

WideString DurationToText(Integer Minutes) {
  // Weeks come first because 10080 is also a multiple of 72 and would otherwise read "7 days".
  // Zero is kept out here and ends up as "0 minutes".
  if (Minutes > 0 && Minutes % MinutesPerWeek == 0) return UnitText(Minutes / MinutesPerWeek, u"week", u"weeks");
  // 72 minutes are 0.05 of a day, so two decimals lose nothing: 1512 gives "1.05 days", while 1500
  // falls through to "25 hours".
  if (Minutes >= MinutesPerDay && Minutes % 72 == 0)
    return UnitText(std::round(Minutes * 100.0 / MinutesPerDay) / 100.0, u"day", u"days");
  // Six minutes are a tenth of an hour: 90 becomes "1.5 hours", but 100 stays "100 minutes".
  if (Minutes < MinutesPerHour || Minutes % 6 != 0) return UnitText(Minutes, u"minute", u"minutes");
  return UnitText(std::round(Minutes * 10.0 / MinutesPerHour) / 10.0, u"hour", u"hours");
}

bool TextToDuration(const WideString& Text, Integer& Minutes) {
  size_t begin = 0, end = Text.size();
  while (begin < end && IsSpace(Text[begin])) ++begin;
  while (end > begin && IsSpace(Text[end - 1])) --end;
  // The step through unsigned char keeps a separator above 127 from being sign-extended into a
  // different UTF-16 unit.
  const char16_t separator = static_cast<char16_t>(static_cast<unsigned char>(FormatSettings.DecimalSeparator));
  // The leading number: a sign, digits, one decimal separator (or point).
  std::string number;
  size_t i = begin;
  if (i < end && (Text[i] == u'-' || Text[i] == u'+')) number += static_cast<char>(Text[i++]);
  bool digits = false, point = false;
  for (; i < end; ++i) {
    const char16_t c = Text[i];
    if (c >= u'0' && c <= u'9') {
      number += static_cast<char>(c);
      digits = true;
    } else if (!point && (c == separator || c == u'.')) {
      number += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  const double value = std::strtod(number.c_str(), nullptr);
  while (i < end && IsSpace(Text[i])) ++i;
  WideString word;
  for (; i < end; ++i) word += Lower(Text[i]);
  double factor = 1;
  if (word == u"h" || word == u"hour" || word == u"hours")
    factor = MinutesPerHour;
  else if (word == u"d" || word == u"day" || word == u"days")
    factor = MinutesPerDay;
  else if (word == u"w" || word == u"week" || word == u"weeks")
    factor = MinutesPerWeek;
  const double minutes = std::fabs(value * factor);
  // Written as a negated comparison so that NaN fails too. The test must precede the conversion,
  // since a value beyond Integer could not be stored; Minutes is left untouched on failure.
  if (!(minutes < 2147483647.0)) return false;
  Minutes = static_cast<Integer>(Round(minutes));
  return true;
}

Integer NearestLeadTimeIndex(Integer Minutes) {
  Integer best = 0;
  // The strict comparison keeps the earlier entry on a tie: 90 lies 30 from both 60 and 120 and
  // yields index 6. Widening to long long stops the difference from overflowing.
  for (Integer i = 1; i < static_cast<Integer>(LeadTimeMinutes.size()); ++i)
    if (std::llabs(static_cast<long long>(LeadTimeMinutes[i]) - Minutes) <
        std::llabs(static_cast<long long>(LeadTimeMinutes[best]) - Minutes))
      best = i;
  return best;
}

std::vector<Integer> PackBandLanes(const std::vector<std::pair<Integer, Integer>>& Bands) {
  // Each lane's bands by first day; bands within a lane never overlap, so
  // the one starting last before a band's end is the only one that can
  // reach into it.
  std::vector<std::map<Integer, Integer>> lanes;
  std::vector<Integer> out;
  out.reserve(Bands.size());
  for (const auto& [from, to0] : Bands) {
    const Integer to = std::max(to0, from + 1);
    size_t lane = 0;
    for (; lane < lanes.size(); ++lane) {
      const std::map<Integer, Integer>& used = lanes[lane];
      // The entry before this position is the last band starting before the new end. With [1, 4)
      // in the lane, a new [3, 5) finds the end 4 beyond 3 and moves on to the next lane.
      auto after = used.lower_bound(to);
      if (after == used.begin() || std::prev(after)->second <= from) break;
    }
    if (lane == lanes.size()) lanes.emplace_back();
    lanes[lane].emplace(from, to);
    out.push_back(static_cast<Integer>(lane));
  }
  return out;
}
