// The planner window's rules that need no window: what each planner event,
// calendar event and task becomes on the year grid (TPlannerOverlay), the
// values of the planner event's preview card (TPlannerCardFields), the
// category list and the period commands over the view codes.
#pragma once

#include <vector>

#include "platform/planner/SPPlannerLayout.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"
#include "sections/calendar/CalendarEventCard.h"

class TSchedulerEvent;

// One bar as the window adds it to the grid's source.
struct TPlannerItemSpec {
  AnsiString Tag;
  WideString Text;
  TDateTime Start = 0;
  TDateTime End = 0;  // exclusive
  TColor Color = 0;
  Integer RecordId = -1;
};

// Who looks at the overlays: the signed-in user's calendar resource and
// whether the user has status 1 (every right).
struct TPlannerViewer {
  WideString ResourceId;
  bool AllRights = false;
};

// A TaskEvents row as the task overlay reads it.
struct TPlannerTaskRow {
  Integer Id = 0;
  TDateTime StartDate = 0;
  TDateTime DueDate = 0;
  WideString ResourceID;
  WideString Subject;
  Integer FolderId = 0;
  Integer BackColor = 0;
};

class TPlannerOverlay {
public:
  // The item tag of the planner's own events.
  static const char* const OwnTag;
  // A PlannerRecs row: the type clamped to 0..14, an end less than a day
  // after the start (or before it) becomes start + 1 day.
  static TPlannerItemSpec PlannerEvent(Integer Id, const WideString& Description, TDateTime Start, TDateTime End,
                                       Integer TypeIndex);
  // The calendar overlay's range: the whole year.
  static TDateTime YearStart(Integer Year);
  static TDateTime YearEnd(Integer Year);
  // A calendar store event; false when it stays off the grid (another kind
  // of item than a calendar event, a timed event with AllDayOnly, another
  // user's calendar). Timed events cover their days whole.
  static bool CalendarEvent(const TSchedulerEvent& Event, const TPlannerViewer& Viewer, bool AllDayOnly,
                            bool OriginalColor, TColor CustomColor, TPlannerItemSpec& Out);
  // A task row; false when it stays off the grid (no start or due date, due
  // outside the year, another user's task).
  static bool Task(const TPlannerTaskRow& Row, Integer Year, const TPlannerViewer& Viewer, bool OriginalColor,
                   TColor CustomColor, TPlannerItemSpec& Out);
};

// The category names met while loading, in order, each once without regard
// to case (the first spelling met stays).
void AddPlannerCategory(std::vector<WideString>& Categories, const WideString& Category);

// The period commands over the view codes (0..3 quarters, 4 and 5 halves,
// 6 the full year, 7..18 January to December); no wrap into the next year.
bool CanPreviousPlannerPeriod(Integer ViewCode);
bool CanNextPlannerPeriod(Integer ViewCode);
Integer PreviousPlannerPeriod(Integer ViewCode);
Integer NextPlannerPeriod(Integer ViewCode);

// "#RRGGBB" of a colour value 0x00BBGGRR.
WideString PlannerHtmlColor(TColor Color);

class TPlannerCardFields {
public:
  // The value of a placeholder of the planner event's card, read from its
  // PlannerRecs row; Types are the grid's 16 event-type entries (entry 1
  // first).
  static TPreviewCardValue Value(const TEventCardRow& Row, const WideString& FieldName, const TSPEventType* Types);
};
