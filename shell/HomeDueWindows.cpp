/*
 * Turns the date-filter codes of the home page into windows of whole days and builds the texts and
 * the SQL of the due panels from them. DueDateWindow and EventsDueWindow settle the codes that
 * depend on the calendar selection or on the panel, then hand the rest to DayRelativeWindow.
 * TasksDueQuery puts one window per date column into the statement as named parameters, with names
 * and values in two parallel vectors. Apart from the pointer behind CalendarDateSelection, no
 * state is kept between calls.
 */
#include "shell/HomeDueWindows.h"

#include <cmath>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"

// Returns a reference to the pointer, so the same function serves to read the selection and to set
// or clear it. Whoever sets it must reset it to nullptr before the object goes away.
TCalendarDateSelection*& CalendarDateSelection() {
  static TCalendarDateSelection* selection = nullptr;
  return selection;
}

TDateTime DayStart(TDateTime Day) { return std::floor(Day); }
// 23:59:59.999 of the day.
TDateTime DayEnd(TDateTime Day) { return std::floor(Day) + 86399999.0 / 86400000.0; }

namespace {

// First and Last may carry a time of day; both are widened to whole days, so a window of one day
// is Span(s, s).
TDueDateWindow Span(TDateTime First, TDateTime Last) {
  TDueDateWindow w;
  w.Start = DayStart(First);
  w.End = DayEnd(Last);
  return w;
}

TDueDateWindow MonthOf(TDateTime Day) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Day, y, m, d);
  return Span(EncodeDate(y, m, 1), EncodeDate(y, m, DaysInAMonth(y, m)));
}

// Days before and after S of codes 6 to 17.
struct TRelative {
  Integer Before, After;
};
constexpr TRelative Relative[] = {{1, 0}, {0, 1}, {1, 1}, {0, 7}, {0, 14}, {0, 21},
                                  {1, 7}, {1, 14}, {1, 21}, {7, 7}, {14, 14}, {21, 21}};

// The window of codes 3 to 17; Any for 0 and None above 17.
TDueDateWindow DayRelativeWindow(Integer Code, TDateTime Day) {
  TDueDateWindow w;
  const TDateTime s = DayStart(Day);
  if (Code == 0) {
    w.Any = true;
  } else if (Code == 3) {
    w = MonthOf(s);
  } else if (Code == 4) {
    // Day 0 (30 December 1899) was a Saturday: its place in a week from Monday is 5.
    const Integer fromMonday = static_cast<Integer>(std::fmod(s + 5.0, 7.0) + 7) % 7;
    w = Span(s - fromMonday, s - fromMonday + 6);
  } else if (Code == 5) {
    w = Span(s, s);
  } else if (Code >= 6 && Code <= 17) {
    // Code 9 takes entry 3, {0, 7}, and so runs from the start of S to the end of S + 7, eight
    // calendar days. The range test above must match the twelve entries of the table.
    const TRelative& r = Relative[Code - 6];
    w = Span(s - r.Before, s + r.After);
  } else {
    w.None = true;
  }
  return w;
}

}  // namespace

TDueDateWindow DueDateWindow(Integer Code, TDateTime Day, TCalendarDateSelection* Selection) {
  if (Code == 1 || Code == 2) {
    // Without a calendar window the panel's own day stands in for the selection.
    if (Selection == nullptr) return Code == 1 ? Span(Day, Day) : MonthOf(Day);
    if (Code == 1) {
      const std::vector<TDateTime> days = Selection->SelectedDays();
      if (days.empty()) {
        TDueDateWindow w;
        // A window of the single value 1.0 excludes ordinary dates, yet unlike None it still gives
        // two usable bounds for a query.
        w.Start = w.End = 1.0;
        return w;
      }
      // The ends come from the first and last element, so days left out between them still lie
      // inside the window.
      return Span(days.front(), days.back());
    }
    TDateTime first = 0, last = 0;
    Selection->NavigatorRange(first, last);
    return Span(first, last);
  }
  return DayRelativeWindow(Code, Day);
}

TDueDateWindow EventsDueWindow(Integer Code, TDateTime Day) {
  if (Code == 0) {
    // Code 0 is not open-ended here as it is in DayRelativeWindow: it ends with the month of Day.
    TDueDateWindow w = MonthOf(Day);
    w.Start = 1.0;
    return w;
  }
  if (Code == 1 || Code == 2) return Span(Day, Day);
  return DayRelativeWindow(Code, Day);
}

namespace {

WideString Fmt(const char* Format, TDateTime Value) { return UTF8Decode(FormatDateTime(Format, Value)); }

// " Today", " Tomorrow", " Yesterday" for a day next to the real date; empty
// for any other.
const char16_t* NearDayWord(TDateTime Day, TDateTime Today) {
  // Both sides are floored first, so the time of day does not count: 23:00 yesterday against 01:00
  // today gives -1.
  const double d = std::floor(Day) - std::floor(Today);
  if (d == 0) return u"Today";
  if (d == 1) return u"Tomorrow";
  if (d == -1) return u"Yesterday";
  return nullptr;
}

}  // namespace

WideString EventTimeLine(const TDueEventTimes& Event, TDateTime Today, bool Duration) {
  WideString text;
  const char16_t* startWord = NearDayWord(Event.Start, Today);
  if (Event.AllDay) {
    text = startWord != nullptr ? WideString(u"All Day ") + startWord : u"All Day " + Fmt("dddddd", Event.Start);
    if (Duration)
      text += u" (" + UTF8Decode(DueInText(false, std::floor(Event.Start), std::floor(Event.Finish))) + u")";
    return text;
  }
  // An event that ends on its starting day needs its date just once. In the formats, t is the
  // short time, ddddd the short date and dddddd the long date.
  const bool oneDay = std::floor(Event.Start) == std::floor(Event.Finish);
  if (startWord != nullptr && oneDay)
    text = Fmt("t", Event.Start) + u" to " + Fmt("t", Event.Finish) + u" " + startWord;
  else if (startWord != nullptr || oneDay)
    text = Fmt("t", Event.Start) + u" to " + Fmt("t, dddddd", Event.Finish);
  else
    text = Fmt("t ddddd", Event.Start) + u" to " + Fmt("t, dddddd", Event.Finish);
  if (Duration) text += u" (" + UTF8Decode(DueInText(false, Event.Start, Event.Finish)) + u")";
  return text;
}

WideString EventsDueTitle(Integer Count) {
  if (Count == 0) return u"No Events Due ";
  if (Count == 1) return u"1 Event Due ";
  return UTF8Decode(IntToStr(Count)) + u" Events Due ";
}

WideString TasksDueTitle(Integer Count) {
  const WideString prefix = Count == 0 ? WideString(u"No ") : UTF8Decode(IntToStr(Count)) + u" ";
  return prefix + u"Tasks Due";
}

WideString TaskPriorityText(Integer Code) {
  switch (Code) {
    case 1: return u"Normal";
    case 2: return u"Important";
    case 3: return u"Low";
    case 4: return u"Urgent";
    default: return WideString();
  }
}

bool TaskStatusPasses(const WideString& Status, const bool (&Switches)[6]) {
  static const char16_t* const texts[] = {u"Not Started",        u"In Progress",           u"Completed",
                                          u"Waiting on someone", u"Waiting for something", u"Deferred"};
  // The comparison is exact, including case, and the index found is also the index of the switch.
  // An empty status matches no text and fails.
  for (int i = 0; i < 6; ++i)
    if (Status == texts[i]) return Switches[i];
  return false;
}

namespace {

// The parameter names of a code's window ("sot"/"eot" for the day, ...).
AnsiString BoundName(Integer Code) {
  switch (Code) {
    case 1: return "p";
    case 2: return "r";
    case 3: return "m";
    case 4: return "w";
    case 5: return "t";
    // Code 6 gives c6, and with the prefixes used in TasksDueQuery the parameters soc6 and eoc6.
    default: return "c" + IntToStr(Code);
  }
}

}  // namespace

TTasksDueQuery TasksDueQuery(const TTasksDueFilter& Filter, TDateTime Day, TCalendarDateSelection* Selection) {
  static const char16_t* const columns[7] = {u"DueDate",    u"StartDate",        u"CompletedDate", u"ReviewDate",
                                             u"TickleDate", u"LastActivityDate", u"ReminderDate"};
  TTasksDueQuery q;
  // Adds a parameter once; a repeated name keeps its first value. Two columns with code 5 both
  // refer to :sot and :eot, which works because the same code, day and selection give the same
  // window.
  auto bind = [&](const AnsiString& Name, TDateTime Value) {
    for (const AnsiString& n : q.Names)
      if (n == Name) return;
    q.Names.push_back(Name);
    q.Bounds.push_back(Value);
  };
  // There is a condition from the start, so each later one can simply be appended with AND.
  WideString where = Filter.Administrator ? WideString(u"ResourceID <> ''") : WideString(u"ResourceID = :res");
  q.NeedsResource = !Filter.Administrator;
  for (int i = 0; i < 7; ++i) {
    const Integer code = Filter.DateCodes[i];
    // Codes outside 1 to 17 add no condition, so the Any and None flags of a window need no
    // handling below.
    if (code < 1 || code > 17) continue;
    const TDueDateWindow w = DueDateWindow(code, Day, Selection);
    const AnsiString name = BoundName(code);
    bind("so" + name, w.Start);
    bind("eo" + name, w.End);
    where += u" AND " + WideString(columns[i]) + u" >= :so" + UTF8Decode(name) + u" AND " + columns[i] +
             u" <= :eo" + UTF8Decode(name);
  }
  if (Filter.FolderId > 0) where += u" AND FolderId = " + UTF8Decode(IntToStr(Filter.FolderId));
  // Two equal switches, both on or both off, leave the Done column unrestricted.
  if (Filter.StatusOpen != Filter.StatusClosed) where += Filter.StatusOpen ? u" AND Done = False" : u" AND Done = True";
  if (Filter.GenericType > 0) where += u" AND GenericType = " + UTF8Decode(IntToStr(Filter.GenericType));
  if (Filter.GenericCategory > 0) where += u" AND GenericCategory = " + UTF8Decode(IntToStr(Filter.GenericCategory));
  if (Filter.IncludeOverdue) {
    bind("bot", 1.0);
    // This is the name code 5 uses too. Both mean the start of Day, so it does not matter which of
    // them binds it first.
    bind("sot", DayStart(Day));
    const WideString overdue = Filter.Administrator
                                   ? WideString(u"Done = False AND DueDate >= :bot AND DueDate <= :sot")
                                   : WideString(u"ResourceID = :res AND Done = False AND DueDate > :bot AND DueDate < :sot");
    where = u"(" + where + u") OR (" + overdue + u")";
  }
  q.Sql = u"SELECT * FROM TaskEvents WHERE " + where + u" ORDER BY DueDate;";
  return q;
}
