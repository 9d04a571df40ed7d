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
// Series: a pattern event stands for its occurrences, which the range list
// computes (SchedulerRecurrence.h); changed and deleted occurrences are
// stored events of their own, linked to the pattern by ParentID (the
// pattern's RecId) and their index in the series (OccurrenceIndex).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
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
//   0 OccurrenceLimit int32, 4 DayIndex int32, 8 DayKind byte,
//   9 RangeEnd double, 17 WeekdaySet byte, 18 Interval int32, 22 RecurKind byte,
//   23 PatternStart double, 31 YearInterval int32, 35 a byte written 0,
//   36 ReminderDay int32.
// A new pattern has the defaults below: ten daily occurrences every day from
// the start of the pattern, no range end.
struct TSchedulerRecurrenceInfo {
  // -1 no end; 0 ends at RangeEnd; above 0 the number of occurrences.
  Integer OccurrenceLimit = 10;
  // The day of the month, or the week of the month 1 to 5 (5 the last).
  Integer DayIndex = 1;
  // 0 a day number, 1 any day, 2 a weekday, 3 a weekend day, 4 to 10 Sunday
  // to Saturday.
  Byte DayKind = 0;
  TDateTime RangeEnd = -1;
  // Bit 0 Sunday ... bit 6 Saturday.
  Byte WeekdaySet = 0;
  // Every n days, weeks or months; the month of a yearly pattern.
  Integer Interval = 1;
  // 0 daily, 1 weekly, 2 monthly, 3 yearly.
  Byte RecurKind = 0;
  TDateTime PatternStart = 0;
  Integer YearInterval = 1;
  // The whole day up to which the series' reminders were dismissed.
  Integer ReminderDay = 0;

  static constexpr Integer StoredSize = 40;
  // The 40 bytes.
  AnsiString SaveToText() const;
  // Reads the 40 bytes; false, the pattern unchanged, for a text of any other
  // length.
  bool LoadFromText(const AnsiString& Text);

  friend bool operator==(const TSchedulerRecurrenceInfo&, const TSchedulerRecurrenceInfo&) = default;
};

class TSchedulerDBStorage;
struct TSchedulerOccurrence;

// One event: the scheduler's own fields and the fields the program adds to
// each event. A new event has the values given here.
class TSchedulerEvent {
public:
  // The store's own identity of the event, from 1, never reused while the
  // store lives; 0 for an occurrence the store computed.
  Integer StoreId() const noexcept { return FStoreId; }
  // The pattern event of a computed occurrence; nullptr for stored events.
  TSchedulerEvent* Pattern() const noexcept { return FPattern; }
  // Whether the event is in the store (posted), or only created.
  bool Posted() const noexcept { return FPosted; }
  // A series pattern or a changed occurrence.
  bool IsRecurring() const noexcept { return EventType == etPattern || EventType == etCustom; }
  // Sets the reminder's lead time, which moves ReminderDate to that many
  // minutes before the start.
  void SetReminderLead(Integer Minutes) noexcept {
    ReminderLeadMinutes = Minutes;
    ReminderDate = StartDate - Minutes / 1440.0;
  }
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
  // An occurrence's link to its pattern event (the pattern's RecId), and its
  // index in the series from 0 (stored as RecurrenceIdNum).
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
  TSchedulerEvent* FPattern = nullptr;
};

// One calendar user of the store.
struct TSchedulerResource {
  // The user's key (the events' ResourceID).
  WideString ResourceID;
  WideString Name;
  bool Visible = true;
  Integer Color = 0;
  // The user's working hours (times of day) and days (bit 0 Sunday ... bit 6
  // Saturday), which the free-time search keeps to.
  TDateTime WorkStart = 8.0 / 24;
  TDateTime WorkFinish = 17.0 / 24;
  Byte WorkDays = 0x3E;
};

// The events of a time range: stored events, and the occurrences of series
// computed for the range. An occurrence becomes an event object of the list
// when it is first asked for, so a long range costs the calculation and only
// the objects that are used.
class TSchedulerEventList {
public:
  TSchedulerEventList() = default;
  // Moves keep the events where they are; a copy would not.
  TSchedulerEventList(TSchedulerEventList&&) = default;
  TSchedulerEventList& operator=(TSchedulerEventList&&) = default;
  TSchedulerEventList(const TSchedulerEventList&) = delete;
  TSchedulerEventList& operator=(const TSchedulerEventList&) = delete;

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // The event at Index; an occurrence is made on the first call and stays
  // while the list lives.
  TSchedulerEvent& operator[](Integer Index) const;

  // Walks the events in order (each an event pointer).
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TSchedulerEvent*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TSchedulerEvent*;
    const_iterator() = default;
    const_iterator(const TSchedulerEventList* List, Integer Index) : FList(List), FIndex(Index) {}
    TSchedulerEvent* operator*() const { return &(*FList)[FIndex]; }
    const_iterator& operator++() {
      ++FIndex;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++FIndex;
      return was;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

  private:
    const TSchedulerEventList* FList = nullptr;
    Integer FIndex = 0;
  };
  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, Count()}; }

private:
  friend class TSchedulerDBStorage;
  struct TItem {
    // The stored event, or the occurrence once made.
    TSchedulerEvent* Event = nullptr;
    // For an occurrence: its pattern, index and times.
    TSchedulerEvent* Pattern = nullptr;
    Integer Index = 0;
    TDateTime Start = 0;
    TDateTime Finish = 0;
  };
  mutable std::vector<TItem> FItems;
  mutable std::vector<std::unique_ptr<TSchedulerEvent>> FMade;
};

// A reminder: the event (for a series, the occurrence, which the reminders
// own), the stored event it comes from (the pattern for an occurrence), the
// occurrence's index (-1 for other events) and the reminder time that fell
// due (a snoozed reminder's moved time).
struct TSchedulerReminder {
  TSchedulerEvent* Event = nullptr;
  TDateTime ReminderDate = 0;
  TSchedulerEvent* Source = nullptr;
  Integer OccurrenceIndex = -1;
};

class TSchedulerReminders;

// The window that shows the reminders; the reminders create it through their
// factory when reminders fall due and tell it around every change of their
// list. It tells WindowClosed when it goes.
class TSchedulerReminderWindow {
public:
  virtual ~TSchedulerReminderWindow() = default;
  virtual void BeforeRemindersChange() = 0;
  virtual void AfterRemindersChange() = 0;
  // Shows the window without taking the focus.
  virtual void ShowReminders() = 0;
  // Closes the window; it frees itself.
  virtual void CloseReminders() = 0;
  // The reminders go first: the window closes and calls them no more.
  virtual void RemindersGone() = 0;
};

// The store's reminders: the reminders that fell due and were neither
// dismissed nor snoozed, in the order they fell due. No timer of its own:
// the owner calls Check every minute.
class TSchedulerReminders {
public:
  explicit TSchedulerReminders(TSchedulerDBStorage& Storage);
  ~TSchedulerReminders();
  TSchedulerReminders(const TSchedulerReminders&) = delete;
  TSchedulerReminders& operator=(const TSchedulerReminders&) = delete;
  TSchedulerDBStorage& Storage() const noexcept { return FStorage; }

  // While off no reminder falls due.
  bool Active = true;
  // The reminders that fall due at Now and are not yet in the list: every
  // posted, enabled event with its reminder on whose reminder time has come
  // (a series: its latest occurrence whose reminder time has come, unless
  // its day is not after the pattern's ReminderDay, or the occurrence was
  // changed or deleted), that was not dismissed at that time and is not
  // snoozed past Now. Each is offered to OnAlertReminder first, whose Handled
  // (false on entry) keeps it from falling due; the others join the list,
  // which shows the window, and are returned.
  std::vector<TSchedulerReminder> Check(TDateTime Now);

  Integer Count() const noexcept { return static_cast<Integer>(FList.size()); }
  const TSchedulerReminder& Items(Integer Index) const;
  // "1 Reminder" or "%d Reminders".
  WideString Caption() const;
  // How long until the reminded event starts (or since), as OnGetDueText
  // words it; empty without a handler.
  WideString DueText(const TSchedulerReminder& Reminder, TDateTime Now) const;

  // The reminder leaves the list and stays silent until its reminder time
  // changes; the reminder of an occurrence also moves the pattern's
  // ReminderDay to its day, and the pattern is posted.
  void Dismiss(const TSchedulerReminder& Reminder);
  void DismissAll();
  // The reminder leaves the list and falls due again Span (days) after now.
  void Snooze(const TSchedulerReminder& Reminder, TDateTime Span);
  // The reminder window's request to open the reminded event.
  void OpenEvent(TSchedulerEvent& Event);
  bool HasOpenHandler() const noexcept { return static_cast<bool>(OnOpenEvent); }
  // The store is in an update bracket.
  bool IsLocked() const;

  std::function<void(TSchedulerDBStorage& Sender, TSchedulerReminder& Reminder, bool& Handled)> OnAlertReminder;
  std::function<void(TSchedulerDBStorage& Sender, TSchedulerEvent& Event)> OnOpenEvent;
  // The due text of an event starting at Start, seen at Now.
  std::function<WideString(TDateTime Start, TDateTime Now)> OnGetDueText;
  // "Now" of a snooze; the system clock when unset.
  std::function<TDateTime()> Clock;
  // Makes the window when reminders fall due and none is shown.
  std::function<TSchedulerReminderWindow*(TSchedulerReminders& Reminders)> WindowFactory;
  TSchedulerReminderWindow* Window() const noexcept { return FWindow; }
  // The window went.
  void WindowClosed(TSchedulerReminderWindow* Window);

private:
  friend class TSchedulerDBStorage;
  struct TKey {
    Integer StoreId;
    Integer Index;
    friend bool operator==(const TKey&, const TKey&) = default;
  };
  struct TEntry {
    TSchedulerReminder Reminder;
    std::unique_ptr<TSchedulerEvent> Occurrence;
    TKey Key;
    // The reminder time the event gives, before any snooze.
    TDateTime BaseAt = 0;
  };
  struct TMark {
    TKey Key;
    TDateTime ReminderDate;  // the time it was dismissed at, or the time snoozed
    TDateTime Until = 0;     // snoozed: the moved time
  };
  // The reminder of a stored event at Now, or false.
  bool Candidate(TSchedulerEvent& Event, TDateTime Now, TEntry& Out);
  TDateTime NowTime() const;
  // Takes the entries for which Drop says so out of the list, telling the
  // window, and closes it when the list is left empty.
  template <class TPred>
  void RemoveWhere(TPred Drop);
  void Forget(Integer StoreId);
  void ForgetAll();
  TSchedulerDBStorage& FStorage;
  std::vector<std::unique_ptr<TEntry>> FList;
  std::vector<TMark> FDismissed;
  std::vector<TMark> FSnoozed;
  TSchedulerReminderWindow* FWindow = nullptr;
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
  // Deleting a pattern deletes its changed and deleted occurrences first.
  void DeleteEvent(TSchedulerEvent& Event);
  // The event at Index leaves the store and is freed without a notification
  // (a loader taking its own events away).
  void RemoveEvent(Integer Index);
  // Every event (created ones too) leaves without notifications.
  void Clear();
  // The events whose time overlaps Start to Finish (an event of no length
  // counts when it lies inside), in store order: simple events and changed
  // occurrences, and in place of each pattern its occurrences in the range,
  // leaving out those that were deleted or changed (a changed one is listed
  // as itself). Deleted occurrences are never listed.
  TSchedulerEventList EventsBetween(TDateTime Start, TDateTime Finish) const;

  // ---- series ----
  // The posted pattern a changed or deleted occurrence (or a computed one)
  // belongs to; nullptr for none.
  TSchedulerEvent* FindPattern(const TSchedulerEvent& Occurrence) const;
  // The changed and deleted occurrences of a pattern, in store order.
  std::vector<TSchedulerEvent*> Exceptions(const TSchedulerEvent& Pattern) const;
  bool HasExceptions(const TSchedulerEvent& Pattern) const { return !Exceptions(Pattern).empty(); }
  // Stores an edited occurrence (as EventsBetween gave it, with its new
  // values) as a changed occurrence of its series and returns the stored
  // event; a changed occurrence is posted as it is. Raises for an event that
  // is no occurrence, and for a series that is not stored yet (its RecId
  // links the occurrence).
  TSchedulerEvent& StoreOccurrence(const TSchedulerEvent& Occurrence);
  // Deleting one occurrence: a computed one stores a deleted occurrence of
  // its series, a changed one becomes a deleted one.
  void DeleteOccurrence(TSchedulerEvent& Occurrence);
  // Deletes the pattern's changed and deleted occurrences.
  void RemoveExceptions(const TSchedulerEvent& Pattern);

  // ---- conflicts and free time ----
  // Whether the event at its own times (every occurrence within a year of
  // the first, for a pattern) overlaps another event of its resource; the
  // event itself, its stored source and, for an occurrence, the same
  // occurrence do not count.
  bool IsEventIntersect(const TSchedulerEvent& Event) const;
  // The first time from From (to whole minutes) at which an interval as long
  // as the event fits into its resource's working hours of one working day
  // without overlapping another of the resource's events, within a year;
  // false when there is none.
  bool FindAvailableTime(const TSchedulerEvent& Event, TDateTime From, TDateTime& Start, TDateTime& Finish) const;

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
  friend class TSchedulerReminders;
  friend class TSchedulerEventList;
  // Turns a copy of the pattern into its computed occurrence O.
  static void MakeOccurrence(TSchedulerEvent& Copy, TSchedulerEvent& Pattern, const TSchedulerOccurrence& O);
  // Stores a changed or deleted occurrence of the occurrence's series.
  TSchedulerEvent& AddException(const TSchedulerEvent& Occurrence, Integer EventType);
  // Whether the event is posted here (by address, so a stale pointer is safe).
  bool Holds(const TSchedulerEvent* Event) const;
  // Whether an event of the store takes time away from the event Self.
  bool Intersects(const TSchedulerEvent& Self, TDateTime Start, TDateTime Finish) const;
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
  // Events taken out so far; the reminders' check tells from it whether its
  // list of events may hold gone ones.
  UInt64 FRemovals = 0;
  Integer FUpdateDepth = 0;
  bool FChangedInUpdate = false;
};
