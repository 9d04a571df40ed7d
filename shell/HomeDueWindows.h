// The date windows of the home page's due and finance panels: one per
// date-filter code (0 to 17), relative to the panels' day, and the texts the
// events and tasks panels build from them. Window-free.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

// A date window from the start (00:00:00.000) of its first day to the end
// (23:59:59.999) of its last. Any: no condition (code 0); None: nothing
// passes (a code above 17).
struct TDueDateWindow {
  TDateTime Start = 0;
  TDateTime End = 0;
  bool Any = false;
  bool None = false;
  // Whether a stored date lies in the window (both ends included).
  bool Contains(TDateTime Value) const noexcept { return Any || (!None && Value >= Start && Value <= End); }
};

// The calendar section's selected days and the range of its date navigator,
// as the home panels read them; the calendar window implements it while it
// exists.
class TCalendarDateSelection {
public:
  virtual ~TCalendarDateSelection() = default;
  // The selected days in the order the scheduler keeps them; empty for none.
  virtual std::vector<TDateTime> SelectedDays() = 0;
  // The first and last date of the navigator.
  virtual void NavigatorRange(TDateTime& First, TDateTime& Last) = 0;
};

// The calendar window's selection while it exists (nullptr otherwise).
TCalendarDateSelection*& CalendarDateSelection();

TDateTime DayStart(TDateTime Day);
TDateTime DayEnd(TDateTime Day);

// The window of a code for the day S (tasks and finance panels): codes 1 and
// 2 read the selection (with no selected days the single value 1.0); without
// one code 1 is S and code 2 S's month.
TDueDateWindow DueDateWindow(Integer Code, TDateTime Day, TCalendarDateSelection* Selection);
// The events panel's window: code 0 from 1.0 to the end of S's month, codes
// 1 and 2 the day S, the others as above.
TDueDateWindow EventsDueWindow(Integer Code, TDateTime Day);

// What the time line of an event shows.
struct TDueEventTimes {
  TDateTime Start = 0;
  TDateTime Finish = 0;
  bool AllDay = false;
};
// "All Day Today", "10:00 AM to 11:30 AM Tomorrow" and the other forms,
// "today" being the real date; with Duration " (" + the span + ")".
WideString EventTimeLine(const TDueEventTimes& Event, TDateTime Today, bool Duration);

// "No Events Due ", "1 Event Due ", "4 Events Due ".
WideString EventsDueTitle(Integer Count);
// "No Tasks Due", "1 Tasks Due", "4 Tasks Due".
WideString TasksDueTitle(Integer Count);
// The priority text of a priority code (1 to 4); empty for any other.
WideString TaskPriorityText(Integer Code);
// Whether a task's Status text passes the six status switches (in the order
// not started, in progress, completed, waiting on someone, waiting for
// something, deferred); any other text fails.
bool TaskStatusPasses(const WideString& Status, const bool (&Switches)[6]);

// The statement of the tasks due panel and the parameters it names (each
// to be bound to Bounds[i]); the resource parameter "res" is named only for
// a user who is not an administrator.
struct TTasksDueQuery {
  WideString Sql;
  std::vector<AnsiString> Names;
  std::vector<TDateTime> Bounds;
  bool NeedsResource = false;
};
struct TTasksDueFilter {
  // Due, start, completed, review, tickle, last activity, reminder.
  Integer DateCodes[7] = {};
  bool StatusOpen = true;
  bool StatusClosed = false;
  Integer FolderId = 0;
  Integer GenericType = 0;
  Integer GenericCategory = 0;
  bool IncludeOverdue = false;
  bool Administrator = false;
};
TTasksDueQuery TasksDueQuery(const TTasksDueFilter& Filter, TDateTime Day, TCalendarDateSelection* Selection);
