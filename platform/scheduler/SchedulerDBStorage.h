// The scheduler's event store: the window-free data half that the calendar's
// scheduler views sit on. It keeps events, the calendar users (resources)
// and the reminders in memory only; whoever owns it fills it and writes it
// away through the three notifications, which it raises after an event was
// inserted, changed or deleted through Post and Delete. Loaders fill and
// empty it without notifications of their own meaning (the owner tells its
// handlers to do nothing while it loads).
//
// Update brackets: between BeginUpdate and the matching EndUpdate the store
// collects its changes and tells OnChanged once, at the outermost EndUpdate;
// outside a bracket every change tells it at once. The notifications are not
// held back by a bracket.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

// The colour of an event that has none of its own: the scheduler draws it in
// its default label colour.
inline constexpr Integer SchedulerDefaultColor = 0x20000000;
// "No colour", which callers also store to mean the same.
inline constexpr Integer SchedulerNoColor = 0x1FFFFFFF;

// The event kinds of EventType: a simple event, the pattern of a series, an
// occurrence, a deleted occurrence and a changed occurrence. Kinds 1 and 4
// carry a recurrence pattern.
enum TSchedulerEventType : Integer {
  etNone = 0,
  etPattern = 1,
  etOccurrence = 2,
  etException = 3,
  etCustom = 4,
};

// The recurrence pattern of an event, field by field as its 40 stored bytes
// hold it (little-endian, packed):
//   0 OccurrenceCount int32, 4 DayOfMonth int32, 8 DayKind byte,
//   9 RangeEnd double, 17 WeekDays byte, 18 Interval int32, 22 Frequency byte,
//   23 RangeStart double, 31 YearInterval int32, 35 a byte written 0,
//   36 DismissDay int32.
// A new pattern has the defaults below: ten daily occurrences every day from
// the start of the pattern, no range end.
struct TSchedulerRecurrenceInfo {
  // -1 no end; 0 ends at RangeEnd; above 0 the number of occurrences.
  Integer OccurrenceCount = 10;
  // The day of the month, or the week of the month 1 to 5 (5 the last).
  Integer DayOfMonth = 1;
  // 0 a day number, 1 any day, 2 a weekday, 3 a weekend day, 4 to 10 Sunday
  // to Saturday.
  Byte DayKind = 0;
  TDateTime RangeEnd = -1;
  // Bit 0 Sunday ... bit 6 Saturday.
  Byte WeekDays = 0;
  // Every n days, weeks or months; the month of a yearly pattern.
  Integer Interval = 1;
  // 0 daily, 1 weekly, 2 monthly, 3 yearly.
  Byte Frequency = 0;
  TDateTime RangeStart = 0;
  Integer YearInterval = 1;
  // The whole day up to which the series' reminders were dismissed.
  Integer DismissDay = 0;

  static constexpr Integer StoredSize = 40;
  // The 40 bytes.
  AnsiString SaveToText() const;
  // Reads the 40 bytes; false, the pattern unchanged, for a text of any other
  // length.
  bool LoadFromText(const AnsiString& Text);

  friend bool operator==(const TSchedulerRecurrenceInfo&, const TSchedulerRecurrenceInfo&) = default;
};

class TSchedulerDBStorage;

// One event: the scheduler's own fields and the fields the program adds to
// each event. A new event has the values given here.
class TSchedulerEvent {
public:
  // The store's own identity of the event, from 1, never reused while the
  // store lives.
  Integer StoreId() const noexcept { return FStoreId; }
  // Whether the event is in the store (posted), or only created.
  bool Posted() const noexcept { return FPosted; }
  // A series pattern or a changed occurrence.
  bool IsRecurring() const noexcept { return EventType == etPattern || EventType == etCustom; }
  // ReminderDate, or StartDate while ReminderDate is unset (0 or less).
  TDateTime EffectiveReminderDate() const noexcept { return ReminderDate > 0 ? ReminderDate : StartDate; }

  // ---- the scheduler's fields ----
  WideString Subject;
  WideString Location;
  WideString Notes;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  Integer EventType = etNone;
  // Show time as: 0 free, 1 tentative, 2 busy, 3 out of office.
  Integer State = 0;
  // The key of the calendar user the event belongs to; empty for none.
  WideString ResourceID;
  Integer BackColor = SchedulerDefaultColor;
  TDateTime ReminderDate = 0;
  Integer ReminderLeadMinutes = 0;
  bool AllDay = false;
  bool Enabled = true;
  bool ReminderOn = false;
  // An occurrence's link to its pattern event, and its index in the series.
  Integer ParentID = 0;
  Integer OccurrenceIndex = 0;
  TSchedulerRecurrenceInfo Recurrence;

  // ---- the program's fields ----
  // The row the event stands for and its kind; -1 for a new event.
  Integer RecId = -1;
  Integer RecType = -1;
  Integer flag1 = 0;
  Integer GenericType = 0;
  Integer GenericCategory = 0;
  WideString AlarmFileName;
  WideString Attachments;
  Integer FontColor = 0;
  WideString FontStyle;
  WideString Contact;
  WideString EventID;
  TDateTime CreatedOn = 0;
  Integer FolderId = 0;
  WideString Status;
  WideString Priority;
  Integer PercentComplete = 0;
  TDateTime CompletedDate = 0;
  bool Done = false;

private:
  friend class TSchedulerDBStorage;
  Integer FStoreId = 0;
  bool FPosted = false;
};

// One calendar user of the store.
struct TSchedulerResource {
  // The user's key (the events' ResourceID).
  WideString ResourceID;
  WideString Name;
  bool Visible = true;
  Integer Color = 0;
};

// A due reminder: the event and the reminder time that fell due.
struct TSchedulerReminder {
  TSchedulerEvent* Event = nullptr;
  TDateTime ReminderDate = 0;
};

// The store's reminders: which events' reminders fall due, and the ones
// already dismissed.
class TSchedulerReminders {
public:
  explicit TSchedulerReminders(TSchedulerDBStorage& Storage) : FStorage(Storage) {}
  // While off no reminder falls due.
  bool Active = true;
  // The reminders due at Now, in store order: every posted, enabled event
  // with its reminder on whose reminder time has come and that was not
  // dismissed at that time. Each is offered to OnAlertReminder first, whose
  // Handled (false on entry) keeps it from alerting; the others are returned.
  std::vector<TSchedulerReminder> Check(TDateTime Now);
  // The reminder of the event stays silent until its reminder time changes.
  void Dismiss(const TSchedulerReminder& Reminder);
  // The reminder window's request to open the reminded event.
  void OpenEvent(TSchedulerEvent& Event);

  std::function<void(TSchedulerDBStorage& Sender, TSchedulerReminder& Reminder, bool& Handled)> OnAlertReminder;
  std::function<void(TSchedulerDBStorage& Sender, TSchedulerEvent& Event)> OnOpenEvent;

private:
  friend class TSchedulerDBStorage;
  struct TDismissed {
    Integer StoreId;
    TDateTime ReminderDate;
  };
  void Forget(Integer StoreId);
  TSchedulerDBStorage& FStorage;
  std::vector<TDismissed> FDismissed;
};

// A notification about one event; Handled comes in false, and the store
// does not look at it afterwards.
using TSchedulerEventNotify = std::function<void(TSchedulerDBStorage& Sender, TSchedulerEvent& Event, bool& Handled)>;

class TSchedulerDBStorage {
public:
  TSchedulerDBStorage();
  ~TSchedulerDBStorage();
  TSchedulerDBStorage(const TSchedulerDBStorage&) = delete;
  TSchedulerDBStorage& operator=(const TSchedulerDBStorage&) = delete;

  // ---- events ----
  // The posted events in the order they were posted.
  Integer EventCount() const noexcept { return static_cast<Integer>(FEvents.size()); }
  TSchedulerEvent& Events(Integer Index) const;
  // The posted event of that identity; nullptr for none.
  TSchedulerEvent* FindEvent(Integer StoreId) const;
  // A new event with the default values and its own StoreId, held by the
  // store but not in it until it is posted.
  TSchedulerEvent& CreateEvent();
  // A created event joins the store and OnEventInserted follows; a posted
  // one counts as changed and OnEventModified follows.
  void PostEvent(TSchedulerEvent& Event);
  // A created event that is not to be posted is freed.
  void CancelEvent(TSchedulerEvent& Event);
  // Creates an event, lets Fill set it and posts it; a Fill that raises
  // leaves nothing behind.
  TSchedulerEvent& AddEvent(const std::function<void(TSchedulerEvent& Event)>& Fill);
  // The event leaves the store; OnEventDeleted sees it, then it is freed.
  void DeleteEvent(TSchedulerEvent& Event);
  // The event at Index leaves the store and is freed without a notification
  // (a loader taking its own events away).
  void RemoveEvent(Integer Index);
  // Every event (created ones too) leaves without notifications.
  void Clear();
  // The posted events whose time overlaps Start to Finish (an event of no
  // length counts when it lies inside), in store order. Series are not
  // expanded into their occurrences.
  std::vector<TSchedulerEvent*> EventsBetween(TDateTime Start, TDateTime Finish) const;

  TSchedulerEventNotify OnEventInserted;
  TSchedulerEventNotify OnEventModified;
  TSchedulerEventNotify OnEventDeleted;

  // ---- update brackets ----
  void BeginUpdate() noexcept { ++FUpdateDepth; }
  // Unmatched calls do nothing.
  void EndUpdate();
  bool IsUpdating() const noexcept { return FUpdateDepth > 0; }
  // Told after changes of events or resources (see above).
  std::function<void(TSchedulerDBStorage& Sender)> OnChanged;

  // ---- resources ----
  Integer ResourceCount() const noexcept { return static_cast<Integer>(FResources.size()); }
  TSchedulerResource& Resources(Integer Index);
  const TSchedulerResource& Resources(Integer Index) const;
  void AddResource(const TSchedulerResource& Resource);
  void ClearResources();
  // The resource at From moves to To, the others keeping their order.
  void MoveResource(Integer From, Integer To);
  // The resource's picture and shown name: the handlers' answers, which start
  // as -1 and the resource's Name.
  Integer ResourceImageIndex(Integer Index);
  WideString ResourceDisplayName(Integer Index);
  std::function<void(TSchedulerDBStorage& Sender, const TSchedulerResource& Resource, Integer& ImageIndex)>
      OnGetResourceImageIndex;
  std::function<void(TSchedulerDBStorage& Sender, const TSchedulerResource& Resource, WideString& Name)>
      OnGetResourceName;

  // ---- reminders ----
  TSchedulerReminders& Reminders() noexcept { return FReminders; }

private:
  void Changed();
  void Notify(const TSchedulerEventNotify& Handler, TSchedulerEvent& Event);
  std::vector<std::unique_ptr<TSchedulerEvent>>::iterator Find(std::vector<std::unique_ptr<TSchedulerEvent>>& List,
                                                                const TSchedulerEvent& Event);
  std::vector<std::unique_ptr<TSchedulerEvent>> FEvents;
  // Created and not yet posted.
  std::vector<std::unique_ptr<TSchedulerEvent>> FCreated;
  std::vector<TSchedulerResource> FResources;
  TSchedulerReminders FReminders;
  Integer FNextStoreId = 1;
  Integer FUpdateDepth = 0;
  bool FChangedInUpdate = false;
};
