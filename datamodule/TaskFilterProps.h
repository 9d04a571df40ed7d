// One task filter in memory: the criteria the calendar's task pad turns
// into its query and the filter dialog edits. Stored per calendar user in
// "FilterSettings.ini" under the same names.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

struct TTaskFilterProps {
  // Date-filter codes (0 any, 1..17 a range of days).
  Integer DueDate = 0;
  Integer StartDate = 0;
  Integer CompletedDate = 0;
  Integer ReviewDate = 0;
  Integer CustomDate = 0;
  Integer LastActivityDate = 0;
  Integer ReminderDate = 0;
  bool StatusOpen = true;
  bool StatusClosed = false;
  bool StatusCompleted = true;
  bool StatusInProgress = true;
  bool StatusWaitingSomeone = true;
  bool StatusWaitingSomething = true;
  bool StatusDeferred = true;
  bool StatusNotStarted = true;
  Integer FolderId = 0;
  bool IncludeSubfolders = false;
  Integer GenericType = 0;
  Integer GenericCategory = 0;
  // 0 any, 1 "Normal", 2 "Important", 3 "Low", 4 "Urgent".
  Integer Priority = 0;
  WideString Name;
};
