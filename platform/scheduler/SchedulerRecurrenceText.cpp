/*
 * Puts a recurrence pattern into English words, with day and month names taken from the format
 * settings. RecurrenceDescription() words the rule alone; PatternSentence() adds the start of the
 * range, its end and the times, asking the occurrence calculator for the end date when the range
 * is given as a count. An ordinal, day kind or month out of range becomes empty text, not an
 * error.
 */
#include "platform/scheduler/SchedulerRecurrenceText.h"

#include <cmath>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerRecurrence.h"
#include "platform/scheduler/SchedulerUtils.h"

namespace {

WideString Text(const AnsiString& S) { return UTF8Decode(S); }

WideString Number(Integer N) { return Text(std::to_string(N)); }

WideString Ordinal(Integer DayIndex) {
  static const char16_t* const names[] = {u"first", u"second", u"third", u"fourth", u"last"};
  return DayIndex >= 1 && DayIndex <= 5 ? names[DayIndex - 1] : u"";
}

WideString DayKindText(Integer DayKind) {
  switch (DayKind) {
    case 1:
      return u"day";
    case 2:
      return u"weekday";
    case 3:
      return u"weekend day";
    default:
      // Kind 4 reads name 0, Sunday, and kind 10 reads name 6, Saturday.
      return DayKind >= 4 && DayKind <= 10 ? Text(FormatSettings.LongDayNames[DayKind - 4]) : u"";
  }
}

WideString MonthName(Integer Month) {
  return Month >= 1 && Month <= 12 ? Text(FormatSettings.LongMonthNames[Month - 1]) : u"";
}

}  // namespace

WideString WeekDayListText(Byte WeekdaySet) {
  // The names are collected first so that the last one is known: the set 0x2A gives "Monday,
  // Wednesday and Friday". An empty set gives empty text.
  std::vector<WideString> days;
  for (Integer d = 0; d < 7; ++d)
    if ((WeekdaySet >> d) & 1) days.push_back(Text(FormatSettings.LongDayNames[d]));
  WideString text;
  for (size_t i = 0; i < days.size(); ++i) {
    if (i > 0) text += i + 1 == days.size() ? u" and " : u", ";
    text += days[i];
  }
  return text;
}

WideString RecurrenceDescription(const TSchedulerRecurrenceInfo& Info) {
  const Integer every = Info.Interval;
  switch (Info.RecurKind) {
    case 0:
      if (Info.DayKind == 2) return u"every weekday";
      return every == 1 ? WideString(u"every day") : u"every " + Number(every) + u" days";
    case 1:
      if (every == 1) return u"every " + WeekDayListText(Info.WeekdaySet);
      return u"every " + Number(every) + u" weeks on " + WeekDayListText(Info.WeekdaySet);
    case 2:
      if (Info.DayKind != 0) {
        const WideString which = u"the " + Ordinal(Info.DayIndex) + u" " + DayKindText(Info.DayKind);
        return every == 1 ? which + u" of every month" : which + u" of every " + Number(every) + u" months";
      }
      return every == 1 ? u"day " + Number(Info.DayIndex) + u" of every month"
                        : u"day " + Number(Info.DayIndex) + u" of every " + Number(every) + u" months";
    case 3:
      // For this kind Interval holds the month, not a step: 3 with day index 4 reads "every March
      // 4".
      if (Info.DayKind != 0)
        return u"the " + Ordinal(Info.DayIndex) + u" " + DayKindText(Info.DayKind) + u" of " + MonthName(every);
      return u"every " + MonthName(every) + u" " + Number(Info.DayIndex);
    default:
      return {};
  }
}

WideString PatternSentence(const TSchedulerEvent& Pattern) {
  const TSchedulerRecurrenceInfo& info = Pattern.Recurrence;
  WideString text = u"Occurs " + RecurrenceDescription(info);
  text += u" effective " + Text(FormatDateTime("ddddd", info.PatternStart));
  if (info.OccurrenceLimit == 0) {
    text += u" until " + Text(FormatDateTime("ddddd", info.RangeEnd));
  } else if (info.OccurrenceLimit > 0) {
    // The last of 10 occurrences has index 9; if the series has no such occurrence, the sentence
    // goes without "until".
    TSchedulerOccurrence last;
    if (TSchedulerOccurrenceCalculator(Pattern).Occurrence(info.OccurrenceLimit - 1, last))
      text += u" until " + Text(FormatDateTime("ddddd", last.Start));
  }
  const TDateTime length = Pattern.EndDate - Pattern.StartDate;
  // Lengths are differences of floating-point days, so a whole day is compared with a small
  // tolerance.
  const bool oneWholeDay = Pattern.AllDay && std::fabs(length - 1) < 1e-9;
  if (!oneWholeDay) {
    text += u" from " + Text(FormatDateTime("t", Pattern.StartDate));
    // From one day up an end time alone would not show the length, so it is given as a duration in
    // minutes: 1.5 days are 2160.
    if (length >= 1 - 1e-9)
      text += u" for " + DurationToText(static_cast<Integer>(std::lround(length * 1440)));
    else
      text += u" to " + Text(FormatDateTime("t", Pattern.EndDate));
  }
  return text + u".";
}
