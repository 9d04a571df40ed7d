// Who may create, open, delete, move and resize which kind of calendar
// event, as rules free of any window; the calendar window's scheduler hooks
// (CalendarEventEditing.cpp) ask them.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

// Where a request to open an event goes.
enum TCalendarOpenRoute { orRefuse, orEventEditor, orJournal, orTaskEditor, orContactEditor };
// What a request to delete an event needs.
enum TCalendarDeleteRule { drRefuse, drAllow, drAsk };

class TCalendarEditRights {
public:
  explicit TCalendarEditRights(std::function<bool(Integer Right)> HasRight) : FHasRight(std::move(HasRight)) {}
  // Opening an event of that kind; Id -1 is an event being created.
  TCalendarOpenRoute Open(Integer Kind, Integer Id) const;
  TCalendarDeleteRule Delete(Integer Kind, bool Cutting) const;
  bool Drag(Integer Kind) const;
  bool Size() const;

private:
  bool Has(Integer Right) const { return FHasRight && FHasRight(Right); }
  std::function<bool(Integer)> FHasRight;
};
