// The data module's minute timer and the two calendar lists beside it: the
// task reminders (tasks whose reminder falls within sixty days before and a
// day after now) and the scheduler resources (the visible Resources rows,
// the calendar's users, whose visibility and order per user are kept in
// "DatabaseStates.ini"). The operations are Tdm's (ReminderTimer.cpp); what
// they reach outside the data module goes through the small interfaces
// below, so that the clock and the sound can be replaced and the windows
// that are built later plug in.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// One task reminder.
struct TCalalarms {
  // True once the reminder went to the reminder window.
  bool Shown = false;
  Integer Id = 0;
  Integer IdCopy = 0;
  // 1 for a task; the reminder window uses 0 for calendar events.
  Integer RowKind = 1;
  WideString Subject;
  WideString Notes;
  WideString AlarmFileName;
  // DueDate, or the reminder time when the row has no positive due date.
  TDateTime Due = 0;
  TDateTime ReminderTime = 0;
};

// The time the timer works by; the data module asks the system clock
// without one.
class TReminderClock {
public:
  virtual ~TReminderClock() = default;
  virtual TDateTime Now() = 0;
};

// Where chimes are played; the data module stays silent without one.
class TChimeSoundSink {
public:
  virtual ~TChimeSoundSink() = default;
  // Starts playing the sound file and returns at once.
  virtual void PlayAsync(const WideString& FileName) = 0;
};

// The task reminder window.
class TTaskReminderWindow {
public:
  virtual ~TTaskReminderWindow() = default;
  virtual void AddReminder(Integer RowKind, Integer Id, const WideString& AlarmFileName, TDateTime Due,
                           const WideString& Notes, const WideString& Subject) = 0;
  virtual void ShowWindow() = 0;
};

// The resources of the calendar's scheduler storage.
class TSchedulerStorage {
public:
  virtual ~TSchedulerStorage() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void ClearResources() = 0;
  virtual void AddResource(const WideString& Caption, const WideString& ResourceID, bool Visible, Integer Color) = 0;
  virtual Integer ResourceCount() = 0;
  virtual WideString ResourceID(Integer Index) = 0;
  virtual WideString DisplayName(Integer Index) = 0;
  virtual bool ResourceVisible(Integer Index) = 0;
  virtual void SetResourceVisible(Integer Index, bool Visible) = 0;
  // Moves the resource at Index to the first place.
  virtual void MoveToFirst(Integer Index) = 0;
};

// What the timer tells the windows around it: the section windows' status
// lines, the MiniBar's alerts, the home window and the calendar. Every call
// does nothing while the window it reaches does not exist.
class TReminderShell {
public:
  virtual ~TReminderShell() = default;
  // The status line of every section window.
  virtual void SetStatusText(const WideString& Text) = 0;
  virtual void ShowAlert(const WideString& Text, Integer Kind) = 0;
  // The home window's date navigator goes to today.
  virtual void ShowTodayOnHomePage() = 0;
  // The calendar loaders of a refresh, in this order.
  virtual void ReloadCalendarEvents() = 0;
  virtual void AddCalendarTasks() = 0;
  virtual void AddCalendarContactDates() = 0;
  virtual void AddCalendarJournalDates() = 0;
  virtual void SetBusyCursor(bool On) = 0;
  // The calendar window takes the scheduler resources again.
  virtual void RefreshCalendarResources() = 0;
};

// The alert kind of a chime on the MiniBar.
inline constexpr Integer ChimeAlertKind = 25;
// The reminder timer's interval.
inline constexpr Cardinal ReminderTimerInterval = 60000;
