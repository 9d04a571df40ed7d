// What the shell's link services and reminder shell reach of the calendar
// section window: the window in Tdm::SectionForms[1] implements it, so that
// the shell needs no header of the section above it.
#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TBaseVirtualTree;

class TCalendarSectionWindow {
public:
  virtual ~TCalendarSectionWindow() = default;
  // The scheduler at the day, the event of that stored id selected (with
  // CalendarAndContactDatesOnly only an event or a contact date) and shown.
  virtual void ShowCalendarEvent(TDateTime Date, Integer EventId, bool CalendarAndContactDatesOnly) = 0;
  virtual bool CalendarHasSelectedEvent() = 0;
  virtual void EditSelectedCalendarEvent() = 0;
  // The record panel's links list.
  virtual TBaseVirtualTree* CalendarLinksList() = 0;
  // The item whose links the record panel shows; false without one.
  virtual bool CalendarLinkOwner(Integer& Kind, Integer& Id) = 0;
  // The current event's stored id, -1 for none.
  virtual Integer CurrentCalendarEventId() = 0;
  // The store's resources were loaded again.
  virtual void RefreshCalendarResources() = 0;
};

// The calendar window while it exists; nullptr otherwise.
TCalendarSectionWindow* CalendarSectionWindow();
