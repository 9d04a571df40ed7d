// The data module's side of the calendar store: the resource interface the
// reminder timer's resource loader works on, implemented over the
// scheduler's event store; the windows that opening a reminded item reaches;
// and the fixed texts of the calendar loaders. The sync itself is Tdm's
// (CalendarStorageSync.cpp, CalendarOverlays.cpp).
#pragma once

#include <vector>

#include "datamodule/ReminderTimer.h"
#include "platform/rtl/Types.h"

class TSchedulerDBStorage;

// The store's resources as TSchedulerStorage; the store stays its owner's.
class TDBSchedulerResources : public TSchedulerStorage {
public:
  explicit TDBSchedulerResources(TSchedulerDBStorage& Storage) : FStorage(Storage) {}
  void BeginUpdate() override;
  void EndUpdate() override;
  void ClearResources() override;
  void AddResource(const WideString& Caption, const WideString& ResourceID, bool Visible, Integer Color) override;
  Integer ResourceCount() override;
  WideString ResourceID(Integer Index) override;
  // The name the store shows (its name handler's answer).
  WideString DisplayName(Integer Index) override;
  bool ResourceVisible(Integer Index) override;
  void SetResourceVisible(Integer Index, bool Visible) override;
  void MoveToFirst(Integer Index) override;

private:
  TSchedulerDBStorage& FStorage;
};

// The calendar window and the contact editors as the reminder window's open
// request reaches them. The calendar section implements it; tests fake it.
class TCalendarWindows {
public:
  virtual ~TCalendarWindows() = default;
  // Restores, shows and brings to the front the open contact editor of that
  // contact; false when none is open.
  virtual bool BringContactEditorToFront(Integer ContactId) = 0;
  // A new contact editor owned by the application, given the id, loaded from
  // the contact's row and shown.
  virtual void OpenContactEditor(Integer ContactId) = 0;
  virtual bool CalendarWindowExists() = 0;
  // The scheduler shows that date.
  virtual void ShowCalendarDate(TDateTime Date) = 0;
  // The store identities of the events the scheduler shows now.
  virtual std::vector<Integer> ShownEventStoreIds() = 0;
  // Selects the shown event, shows its date and makes it visible for its
  // calendar user.
  virtual void SelectShownEvent(Integer StoreId) = 0;
  // The calendar window's command that edits the selected event.
  virtual void EditSelectedAppointment() = 0;
};

// The kinds of rows the store's events stand for (their RecType).
inline constexpr Integer CalendarEventKind = 3000;
inline constexpr Integer TaskEventKind = 4000;
inline constexpr Integer ContactDateKind = 2000;
inline constexpr Integer JournalEntryKind = 6000;
inline constexpr Integer FinanceTransactionKind = 81000;

// The bits of DayViewEvents.Options.
inline constexpr Integer EventOptionAllDay = 1;
inline constexpr Integer EventOptionEnabled = 2;
inline constexpr Integer EventOptionReminderOn = 4;

// The statement of the task overlay for its two settings
// ("OverlayTasksWithNoDueDate", "OverlayTasksOnCalendarType").
WideString TaskOverlaySQL(bool WithNoDueDate, Integer OverlayType);
// The statements of the other three overlays.
WideString ContactDatesOverlaySQL();
WideString JournalOverlaySQL();
WideString FinanceOverlaySQL();
