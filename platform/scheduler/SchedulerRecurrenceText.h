// The recurrence of an event in words: the calendar card's description and
// the event editor's pattern sentence, from one reading of the pattern. Day
// and month names are FormatSettings' long names.
#pragma once

#include "platform/scheduler/SchedulerDBStorage.h"

// "every weekday", "every 2 weeks on Monday and Friday", "the first weekday
// of every month", "every March 4", ...
WideString RecurrenceDescription(const TSchedulerRecurrenceInfo& Info);
// The days of the set, Sunday first: "Monday", "Monday and Friday",
// "Monday, Wednesday and Friday".
WideString WeekDayListText(Byte WeekdaySet);
// "Occurs " + description + " effective " + the short date of the range's
// start (+ " until " + the short date of its end when it has one) + the
// times (" from " + start + " to " + finish, or " for " + the duration text
// for a day or longer; nothing for an all-day event of one day) + ".".
// Pattern is the series' pattern event: Event itself when it is one.
WideString PatternSentence(const TSchedulerEvent& Pattern);
