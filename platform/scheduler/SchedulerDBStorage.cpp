/*
 * Keeps scheduler events and resources in memory, expands recurring series into occurrences,
 * raises reminders, and answers conflict and free-time queries. A new event is a draft until
 * PostEvent moves it into the posted list that the queries read. Series occurrences are not
 * stored: they are computed on demand, and a changed or deleted one is stored as an exception that
 * hides the computed one with the same index. Reminders point at events the store owns, so
 * removals tell the reminder list to forget them. Change notices are gathered between BeginUpdate
 * and EndUpdate, which must be paired.
 */
#include "platform/scheduler/SchedulerDBStorage.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerRecurrence.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Little-endian writers and readers of the stored pattern.
void PutInt32(AnsiString& Out, size_t At, Integer Value) {
  // The unsigned cast makes the shifts work on plain bits for negative values too. 258 is written
  // as 02 01 00 00, and -1 as four FF bytes.
  const auto bits = static_cast<Cardinal>(Value);
  for (size_t i = 0; i < 4; ++i) Out[At + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void PutDouble(AnsiString& Out, size_t At, Double Value) {
  UInt64 bits = 0;
  // Copying the bits keeps the exact value, and the shifts below fix the byte order whatever the
  // machine's own order is.
  std::memcpy(&bits, &Value, sizeof bits);
  for (size_t i = 0; i < 8; ++i) Out[At + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

Integer GetInt32(const AnsiString& In, size_t At) {
  Cardinal bits = 0;
  // Going through Byte stops a signed char from being sign-extended: 0xFF would otherwise set all
  // the higher bits as well.
  for (size_t i = 0; i < 4; ++i) bits |= static_cast<Cardinal>(static_cast<Byte>(In[At + i])) << (8 * i);
  return static_cast<Integer>(bits);
}

Double GetDouble(const AnsiString& In, size_t At) {
  UInt64 bits = 0;
  for (size_t i = 0; i < 8; ++i) bits |= static_cast<UInt64>(static_cast<Byte>(In[At + i])) << (8 * i);
  Double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// The offsets are the stored format and must match LoadFromText exactly. Fields are packed without
// alignment, so a Double starts at 9. Byte 35 belongs to no field and stays zero, because
// YearInterval ends at 34 and ReminderDay starts at 36.
AnsiString TSchedulerRecurrenceInfo::SaveToText() const {
  AnsiString text(StoredSize, '\0');
  PutInt32(text, 0, OccurrenceLimit);
  PutInt32(text, 4, DayIndex);
  text[8] = static_cast<char>(DayKind);
  PutDouble(text, 9, RangeEnd);
  text[17] = static_cast<char>(WeekdaySet);
  PutInt32(text, 18, Interval);
  text[22] = static_cast<char>(RecurKind);
  PutDouble(text, 23, PatternStart);
  PutInt32(text, 31, YearInterval);
  PutInt32(text, 36, ReminderDay);
  return text;
}

bool TSchedulerRecurrenceInfo::LoadFromText(const AnsiString& Text) {
  // The length is checked before any field is written, so a text of another size returns false and
  // leaves the pattern as it was.
  if (Text.size() != static_cast<size_t>(StoredSize)) return false;
  OccurrenceLimit = GetInt32(Text, 0);
  DayIndex = GetInt32(Text, 4);
  DayKind = static_cast<Byte>(Text[8]);
  RangeEnd = GetDouble(Text, 9);
  WeekdaySet = static_cast<Byte>(Text[17]);
  Interval = GetInt32(Text, 18);
  RecurKind = static_cast<Byte>(Text[22]);
  PatternStart = GetDouble(Text, 23);
  YearInterval = GetInt32(Text, 31);
  ReminderDay = GetInt32(Text, 36);
  return true;
}

// ---- reminders ------------------------------------------------------------------

namespace {

// floor rounds down below zero too: 110.25 gives 110 and -0.25 gives -1, where a plain cast would
// give 0.
Integer DayNumberOf(TDateTime Value) { return static_cast<Integer>(std::floor(Value)); }

}  // namespace

TSchedulerReminders::TSchedulerReminders(TSchedulerDBStorage& Storage) : FStorage(Storage) {}

TSchedulerReminders::~TSchedulerReminders() {
  if (FWindow == nullptr) return;
  TSchedulerReminderWindow* window = FWindow;
  // The pointer is cleared before the call, so a window that answers with WindowClosed finds
  // nothing left to reset.
  FWindow = nullptr;
  window->RemindersGone();
}

// A set Clock replaces the system time, which lets a caller control when snoozed reminders come
// back.
TDateTime TSchedulerReminders::NowTime() const { return Clock ? Clock() : Now(); }

bool TSchedulerReminders::IsLocked() const { return FStorage.IsUpdating(); }

const TSchedulerReminder& TSchedulerReminders::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("TSchedulerReminders::Items: index out of range");
  return FList[static_cast<size_t>(Index)]->Reminder;
}

WideString TSchedulerReminders::Caption() const {
  if (Count() == 1) return u"1 Reminder";
  return UTF8Decode(std::to_string(Count())) + u" Reminders";
}

WideString TSchedulerReminders::DueText(const TSchedulerReminder& Reminder, TDateTime Now) const {
  // Without a handler or an event the text is empty; the wording comes entirely from the handler.
  if (!OnGetDueText || Reminder.Event == nullptr) return {};
  return OnGetDueText(Reminder.Event->StartDate, Now);
}

// Fills Out and tells whether Event has a reminder to show at Now. The order matters: the event's
// own time is found first, a snooze may then replace it, and only the resulting time is compared
// with Now and with the dismissed marks. Out may be partly filled when the result is false.
bool TSchedulerReminders::Candidate(TSchedulerEvent& Event, TDateTime Now, TEntry& Out) {
  if (!Event.ReminderOn || !Event.Enabled || Event.EventType == etException || Event.EventType == etOccurrence)
    return false;
  Out.Reminder.Source = &Event;
  if (Event.EventType == etPattern) {
    // The latest occurrence whose reminder time has come; the ones before it
    // were due earlier and are past.
    const TDateTime lead = Event.StartDate - Event.EffectiveReminderDate();
    // lead is the distance from reminder to start, so looking up to Now + lead finds starts whose
    // reminder has come. With a pattern start of 100.5 and a reminder at 100.25, lead is 0.25; at
    // Now = 110.3 the search runs to 110.55, and an occurrence starting at 110.5 has its reminder
    // at 110.25.
    TSchedulerOccurrenceCalculator calculator(Event);
    const Integer count = calculator.CountUpTo(Now + lead);
    TSchedulerOccurrence occurrence;
    if (count == 0 || !calculator.Occurrence(count - 1, occurrence)) return false;
    const TDateTime at = occurrence.Start - lead;
    // Silence works by whole days. After a dismissal at 110.25 ReminderDay is 110, so a reminder
    // at 110.25 stays quiet and one at 111.25 passes.
    if (DayNumberOf(at) <= Event.Recurrence.ReminderDay) return false;
    // An occurrence with a stored exception is not reminded through the series. A changed one is
    // an event of its own and takes the other branch; a deleted one was refused at the top.
    for (const TSchedulerEvent* exception : FStorage.Exceptions(Event))
      if (exception->OccurrenceIndex == occurrence.Index) return false;
    Out.Reminder.ReminderDate = at;
    Out.Reminder.OccurrenceIndex = occurrence.Index;
  } else {
    Out.Reminder.Event = &Event;
    Out.Reminder.ReminderDate = Event.EffectiveReminderDate();
  }
  // The occurrence index is part of the key, so that different occurrences of one series have
  // separate marks and entries.
  Out.Key = {Event.StoreId(), Out.Reminder.OccurrenceIndex};
  // The time before any snooze is kept, because Snooze needs it to write a mark that matches again
  // at the next check.
  Out.BaseAt = Out.Reminder.ReminderDate;
  // A mark applies only while the event still gives the time it was made for. Moving the event's
  // reminder therefore ends the snooze.
  for (const TMark& mark : FSnoozed)
    if (mark.Key == Out.Key && mark.ReminderDate == Out.Reminder.ReminderDate) Out.Reminder.ReminderDate = mark.Until;
  if (Out.Reminder.ReminderDate > Now) return false;
  // Dismissals hold the time that was shown, so they are compared after the snooze. If 100.25 was
  // snoozed to 100.5 and then dismissed, each check maps 100.25 to 100.5 again and finds that
  // mark.
  for (const TMark& mark : FDismissed)
    if (mark.Key == Out.Key && mark.ReminderDate == Out.Reminder.ReminderDate) return false;
  for (const auto& entry : FList)
    if (entry->Key == Out.Key) return false;
  if (Out.Reminder.OccurrenceIndex >= 0) {
    TSchedulerOccurrence occurrence;
    TSchedulerOccurrenceCalculator(Event).Occurrence(Out.Reminder.OccurrenceIndex, occurrence);
    // The full copy is made only once the reminder has passed the tests. The entry owns it and
    // Reminder.Event points into it, so that pointer is good only as long as the entry lives.
    Out.Occurrence = std::make_unique<TSchedulerEvent>(Event);
    TSchedulerDBStorage::MakeOccurrence(*Out.Occurrence, Event, occurrence);
    Out.Reminder.Event = Out.Occurrence.get();
  }
  return true;
}

// Gathers the due reminders, offers each to OnAlertReminder, and lists those the handler did not
// take. The result holds copies whose Event may point into list entries, so it should be used
// before those entries are dismissed or forgotten.
std::vector<TSchedulerReminder> TSchedulerReminders::Check(TDateTime Now) {
  std::vector<TSchedulerReminder> due;
  if (!Active) return due;
  // The handler may delete events: the ones gone since are passed over (the
  // store counts its removals, so the common case costs no look-up).
  std::vector<TSchedulerEvent*> events;
  events.reserve(FStorage.FEvents.size());
  // Plain pointers are collected first because a handler may add or delete events, which would
  // invalidate an iterator over the store's own list. Events added meanwhile wait for the next
  // check.
  for (const auto& event : FStorage.FEvents) events.push_back(event.get());
  const UInt64 removals = FStorage.FRemovals;
  auto gone = [&](const TSchedulerEvent* Event) { return FStorage.FRemovals != removals && !FStorage.Holds(Event); };
  std::vector<std::unique_ptr<TEntry>> fired;
  for (TSchedulerEvent* event : events) {
    if (gone(event)) continue;
    auto entry = std::make_unique<TEntry>();
    if (!Candidate(*event, Now, *entry)) continue;
    bool handled = false;
    if (OnAlertReminder) OnAlertReminder(FStorage, entry->Reminder, handled);
    // The handler may have deleted this very event, so gone is asked again before the entry is
    // kept.
    if (handled || gone(event)) continue;
    fired.push_back(std::move(entry));
  }
  // A handler may also have deleted an event that fell due before its own.
  fired.erase(std::remove_if(fired.begin(), fired.end(), [&](const auto& e) { return gone(e->Reminder.Source); }),
              fired.end());
  for (const auto& entry : fired) due.push_back(entry->Reminder);
  if (fired.empty()) return due;
  // The window is told before and after the list changes, and new entries are added between the
  // two calls. A window is created only when none is open.
  if (FWindow != nullptr) FWindow->BeforeRemindersChange();
  for (auto& entry : fired) FList.push_back(std::move(entry));
  if (FWindow != nullptr) {
    FWindow->AfterRemindersChange();
  } else if (WindowFactory) {
    FWindow = WindowFactory(*this);
    if (FWindow != nullptr) FWindow->ShowReminders();
  }
  return due;
}

template <class TPred>
void TSchedulerReminders::RemoveWhere(TPred Drop) {
  // Without a match the window hears nothing. Drop runs here and again in the loop below, so it
  // must give the same answer both times.
  if (std::none_of(FList.begin(), FList.end(), [&](const auto& e) { return Drop(*e); })) return;
  if (FWindow != nullptr) FWindow->BeforeRemindersChange();
  // The entries go after the window has let go of them.
  std::vector<std::unique_ptr<TEntry>> gone;
  for (auto it = FList.begin(); it != FList.end();) {
    if (Drop(**it)) {
      gone.push_back(std::move(*it));
      it = FList.erase(it);
    } else {
      ++it;
    }
  }
  if (FWindow != nullptr) FWindow->AfterRemindersChange();
  // FWindow is tested again because the window may have closed itself, through WindowClosed,
  // during the call before.
  if (FList.empty() && FWindow != nullptr) FWindow->CloseReminders();
}

void TSchedulerReminders::Dismiss(const TSchedulerReminder& Item) {
  // A copy: Item may be the list's own, which goes below.
  const TSchedulerReminder Reminder = Item;
  // Source is compared by address before it is read, so a reminder whose event has left the store
  // is ignored.
  if (!FStorage.Holds(Reminder.Source)) return;
  TSchedulerEvent& source = *Reminder.Source;
  const TKey key{source.StoreId(), Reminder.OccurrenceIndex};
  const TDateTime at = Reminder.ReminderDate;
  // The older mark of the same key is replaced, which keeps one dismissal per event or occurrence.
  FDismissed.erase(std::remove_if(FDismissed.begin(), FDismissed.end(), [&](const TMark& m) { return m.Key == key; }),
                   FDismissed.end());
  FDismissed.push_back({key, at});
  RemoveWhere([&](const TEntry& e) { return e.Key == key; });
  // The store is asked again because the window calls made by RemoveWhere could have led to the
  // event being deleted.
  if (Reminder.OccurrenceIndex >= 0 && FStorage.Holds(&source)) {
    // The series remembers it in its stored pattern: reminders up to that
    // day stay silent, also after the store is loaded again.
    source.Recurrence.ReminderDay = std::max(source.Recurrence.ReminderDay, DayNumberOf(at));
    // Posting raises OnEventModified, which gives the program the chance to save the new
    // ReminderDay with the pattern. The max above keeps the day from going back: with 110 stored,
    // dismissing a reminder of day 108 leaves 110.
    FStorage.PostEvent(source);
  }
}

void TSchedulerReminders::DismissAll() {
  // Dismiss reads only the source, the index and the time of a reminder, so
  // the copies stay good while the entries go.
  std::vector<TSchedulerReminder> all;
  for (const auto& entry : FList) all.push_back(entry->Reminder);
  // The update bracket joins the changes of the dismissed series into one OnChanged. The catch
  // closes it as well, or the store would stay locked after an exception.
  FStorage.BeginUpdate();
  try {
    for (const TSchedulerReminder& reminder : all) Dismiss(reminder);
  } catch (...) {
    FStorage.EndUpdate();
    throw;
  }
  FStorage.EndUpdate();
}

// Hides a listed reminder until Span from now; Span is in days, so five minutes is 5/1440. A
// reminder that is not in the list is ignored.
void TSchedulerReminders::Snooze(const TSchedulerReminder& Reminder, TDateTime Span) {
  if (!FStorage.Holds(Reminder.Source)) return;
  const TKey key{Reminder.Source->StoreId(), Reminder.OccurrenceIndex};
  auto it = std::find_if(FList.begin(), FList.end(), [&](const auto& e) { return e->Key == key; });
  if (it == FList.end()) return;
  // The mark keeps the reminder time the event gives now (it may have moved
  // since the reminder fell due), so that the event finds its moved time at
  // every check.
  const TDateTime original =
      Reminder.OccurrenceIndex < 0 ? Reminder.Source->EffectiveReminderDate() : (*it)->BaseAt;
  // A new snooze replaces the earlier one. An occurrence uses BaseAt because the pattern's own
  // reminder date belongs to the pattern's start, not to this occurrence.
  FSnoozed.erase(std::remove_if(FSnoozed.begin(), FSnoozed.end(), [&](const TMark& m) { return m.Key == key; }),
                 FSnoozed.end());
  FSnoozed.push_back({key, original, NowTime() + Span});
  // The entry must go, since Candidate refuses keys still in the list; once the mark's time comes,
  // Check can list it again. Reminder may belong to that entry and is not read after this.
  RemoveWhere([&](const TEntry& e) { return e.Key == key; });
}

void TSchedulerReminders::OpenEvent(TSchedulerEvent& Event) {
  if (OnOpenEvent) OnOpenEvent(FStorage, Event);
}

void TSchedulerReminders::WindowClosed(TSchedulerReminderWindow* Window) {
  // A late message from an earlier window must not detach the current one.
  if (Window == FWindow) FWindow = nullptr;
}

// Drops the marks and entries of one event, so that no entry keeps a pointer to an event about to
// be destroyed.
void TSchedulerReminders::Forget(Integer StoreId) {
  auto mine = [&](const TMark& m) { return m.Key.StoreId == StoreId; };
  FDismissed.erase(std::remove_if(FDismissed.begin(), FDismissed.end(), mine), FDismissed.end());
  FSnoozed.erase(std::remove_if(FSnoozed.begin(), FSnoozed.end(), mine), FSnoozed.end());
  RemoveWhere([&](const TEntry& e) { return e.Key.StoreId == StoreId; });
}

void TSchedulerReminders::ForgetAll() {
  FDismissed.clear();
  FSnoozed.clear();
  RemoveWhere([](const TEntry&) { return true; });
}

// ---- the store ------------------------------------------------------------------

TSchedulerDBStorage::TSchedulerDBStorage() : FReminders(*this) {}

TSchedulerDBStorage::~TSchedulerDBStorage() = default;

TSchedulerEvent& TSchedulerDBStorage::Events(Integer Index) const {
  if (Index < 0 || Index >= EventCount()) throw std::out_of_range("TSchedulerDBStorage::Events: index out of range");
  return *FEvents[static_cast<size_t>(Index)];
}

// Searches posted events only; a draft from CreateEvent is not found.
TSchedulerEvent* TSchedulerDBStorage::FindEvent(Integer StoreId) const {
  for (const auto& event : FEvents)
    if (event->FStoreId == StoreId) return event.get();
  return nullptr;
}

std::vector<std::unique_ptr<TSchedulerEvent>>::iterator TSchedulerDBStorage::Find(
    std::vector<std::unique_ptr<TSchedulerEvent>>& List, const TSchedulerEvent& Event) {
  return std::find_if(List.begin(), List.end(), [&](const auto& e) { return e.get() == &Event; });
}

// The event is owned by the draft list and does not show in queries until PostEvent. It has to end
// in PostEvent, or in CancelEvent, which destroys it.
TSchedulerEvent& TSchedulerDBStorage::CreateEvent() {
  auto event = std::make_unique<TSchedulerEvent>();
  event->FStoreId = FNextStoreId++;
  FCreated.push_back(std::move(event));
  return *FCreated.back();
}

void TSchedulerDBStorage::PostEvent(TSchedulerEvent& Event) {
  auto created = Find(FCreated, Event);
  if (created != FCreated.end()) {
    // Only the owning pointer moves between the lists; the event keeps its address, so the
    // caller's reference stays valid after posting.
    std::unique_ptr<TSchedulerEvent> owned = std::move(*created);
    FCreated.erase(created);
    owned->FPosted = true;
    FEvents.push_back(std::move(owned));
    Changed();
    Notify(OnEventInserted, Event);
    return;
  }
  if (Find(FEvents, Event) == FEvents.end())
    throw std::invalid_argument("TSchedulerDBStorage::PostEvent: the event is not of this store");
  Changed();
  Notify(OnEventModified, Event);
}

void TSchedulerDBStorage::CancelEvent(TSchedulerEvent& Event) {
  auto created = Find(FCreated, Event);
  // Destroys a draft, after which the caller's reference is dead. A posted event is left alone.
  if (created != FCreated.end()) FCreated.erase(created);
}

TSchedulerEvent& TSchedulerDBStorage::AddEvent(const std::function<void(TSchedulerEvent& Event)>& Fill) {
  TSchedulerEvent& event = CreateEvent();
  try {
    if (Fill) Fill(event);
  } catch (...) {
    // If Fill throws, the half-filled draft is removed before the exception goes on, and nothing
    // is posted.
    CancelEvent(event);
    throw;
  }
  PostEvent(event);
  return event;
}

void TSchedulerDBStorage::DeleteEvent(TSchedulerEvent& Event) {
  auto posted = Find(FEvents, Event);
  if (posted == FEvents.end()) {
    CancelEvent(Event);
    return;
  }
  if (Event.EventType == etPattern && HasExceptions(Event)) {
    RemoveExceptions(Event);
    // Deleting exceptions shifts the list and runs handlers, so the old iterator cannot be used
    // and the pattern itself may be gone.
    posted = Find(FEvents, Event);
    if (posted == FEvents.end()) return;
  }
  // Ownership is taken out of the list so that the event stays alive while the reminders let go of
  // it and OnEventDeleted reads it. It is destroyed on return.
  std::unique_ptr<TSchedulerEvent> owned = std::move(*posted);
  FEvents.erase(posted);
  // Check compares this count to learn that its collected pointers need a look-up, so code that
  // removes posted events must raise it.
  ++FRemovals;
  owned->FPosted = false;
  FReminders.Forget(owned->FStoreId);
  Changed();
  Notify(OnEventDeleted, *owned);
}

// Unlike DeleteEvent, this raises no OnEventDeleted and leaves the exceptions of a pattern in the
// store. An index out of range is ignored.
void TSchedulerDBStorage::RemoveEvent(Integer Index) {
  if (Index < 0 || Index >= EventCount()) return;
  FReminders.Forget(FEvents[static_cast<size_t>(Index)]->FStoreId);
  FEvents.erase(FEvents.begin() + Index);
  ++FRemovals;
  Changed();
}

void TSchedulerDBStorage::Clear() {
  const bool had = !FEvents.empty() || !FCreated.empty();
  // Reminders go first, while the events their entries point to still exist.
  FReminders.ForgetAll();
  FEvents.clear();
  ++FRemovals;
  FCreated.clear();
  if (had) Changed();
}

namespace {

bool Overlaps(TDateTime EventStart, TDateTime EventFinish, TDateTime Start, TDateTime Finish) {
  // Ranges are half-open: an event from 9 to 10 does not overlap 10 to 11. An event without length
  // counts where it starts, so one at 10 belongs to 10 to 11 and not to 9 to 10.
  return EventFinish > EventStart ? EventStart < Finish && EventFinish > Start
                                  : EventStart >= Start && EventStart < Finish;
}

bool IsException(const TSchedulerEvent& Event) {
  return Event.EventType == etException || Event.EventType == etCustom;
}

}  // namespace

// Compares addresses without reading the event, so it can be asked about a pointer whose event may
// be gone.
bool TSchedulerDBStorage::Holds(const TSchedulerEvent* Event) const {
  return Event != nullptr &&
         std::any_of(FEvents.begin(), FEvents.end(), [&](const auto& e) { return e.get() == Event; });
}

// Expects Copy to be a copy of Pattern already and changes only what differs. The store id 0 marks
// it as not stored, and ParentID with OccurrenceIndex ties it to its series. With a pattern start
// of 100.5 and a reminder at 100.25, an occurrence at 107.5 gets 107.25.
void TSchedulerDBStorage::MakeOccurrence(TSchedulerEvent& Copy, TSchedulerEvent& Pattern,
                                         const TSchedulerOccurrence& O) {
  Copy.FStoreId = 0;
  Copy.FPosted = false;
  Copy.FPattern = &Pattern;
  Copy.EventType = etOccurrence;
  Copy.StartDate = O.Start;
  Copy.EndDate = O.Finish;
  // The reminder keeps its distance to the start.
  Copy.ReminderDate = O.Start - (Pattern.StartDate - Pattern.EffectiveReminderDate());
  Copy.ParentID = Pattern.RecId;
  Copy.OccurrenceIndex = O.Index;
}

// Exceptions are gathered first and without regard to the range, because an occurrence moved out
// of the range must still hide its original place inside it. The list refers to stored events by
// pointer, so it must not be used after they are deleted.
TSchedulerEventList TSchedulerDBStorage::EventsBetween(TDateTime Start, TDateTime Finish) const {
  // The changed and deleted occurrences by the series they belong to.
  std::unordered_map<Integer, std::vector<Integer>> taken;
  for (const auto& event : FEvents)
    if (IsException(*event) && event->ParentID > 0) taken[event->ParentID].push_back(event->OccurrenceIndex);
  TSchedulerEventList list;
  for (const auto& event : FEvents) {
    switch (event->EventType) {
      case etException:
        break;
      case etPattern: {
        const std::vector<Integer>* gone = nullptr;
        if (event->RecId > 0) {
          auto it = taken.find(event->RecId);
          if (it != taken.end()) gone = &it->second;
        }
        TSchedulerOccurrenceCalculator calculator(*event);
        for (const TSchedulerOccurrence& o : calculator.Between(Start, Finish)) {
          if (gone != nullptr && std::find(gone->begin(), gone->end(), o.Index) != gone->end()) continue;
          // Only the pattern, index and times are noted here; the list builds the event itself
          // when it is first read.
          list.FItems.push_back({nullptr, event.get(), o.Index, o.Start, o.Finish});
        }
        break;
      }
      default:
        // Changed occurrences come through here as well and are shown at their own times.
        if (Overlaps(event->StartDate, event->EndDate, Start, Finish)) list.FItems.push_back({event.get()});
    }
  }
  return list;
}

TSchedulerEvent& TSchedulerEventList::operator[](Integer Index) const {
  // A negative index becomes a huge unsigned one, so at throws for it too.
  TItem& item = FItems.at(static_cast<size_t>(Index));
  if (item.Event == nullptr) {
    // The copy is made once and remembered in the item, so repeated reads give the same object.
    // FMade owns it through a pointer, which keeps references valid as FMade grows, but not beyond
    // the list's life.
    FMade.push_back(std::make_unique<TSchedulerEvent>(*item.Pattern));
    TSchedulerOccurrence o;
    o.Index = item.Index;
    o.Start = item.Start;
    o.Finish = item.Finish;
    TSchedulerDBStorage::MakeOccurrence(*FMade.back(), *item.Pattern, o);
    item.Event = FMade.back().get();
  }
  return *item.Event;
}

// ---- series -----------------------------------------------------------------------------

TSchedulerEvent* TSchedulerDBStorage::FindPattern(const TSchedulerEvent& Occurrence) const {
  // The direct link is used only while its pattern is still stored; otherwise the series is looked
  // up by record id.
  if (Occurrence.Pattern() != nullptr && Holds(Occurrence.Pattern())) return Occurrence.Pattern();
  if (Occurrence.ParentID <= 0) return nullptr;
  for (const auto& event : FEvents)
    if (event->EventType == etPattern && event->RecId == Occurrence.ParentID) return event.get();
  return nullptr;
}

std::vector<TSchedulerEvent*> TSchedulerDBStorage::Exceptions(const TSchedulerEvent& Pattern) const {
  std::vector<TSchedulerEvent*> found;
  if (Pattern.RecId <= 0) return found;
  for (const auto& event : FEvents)
    if (IsException(*event) && event->ParentID == Pattern.RecId) found.push_back(event.get());
  return found;
}

TSchedulerEvent& TSchedulerDBStorage::AddException(const TSchedulerEvent& Occurrence, Integer EventType) {
  TSchedulerEvent* pattern = FindPattern(Occurrence);
  // Exceptions are tied to their series by RecId, so a pattern without a positive one cannot have
  // any.
  if (pattern == nullptr || pattern->RecId <= 0)
    throw std::invalid_argument("TSchedulerDBStorage: the series of the occurrence is not stored");
  TSchedulerEvent& stored = CreateEvent();
  const Integer id = stored.FStoreId;
  // The assignment also overwrites the identity of the new event, so the lines below restore its
  // store id and clear what ties it to the source. OccurrenceIndex is kept on purpose: it is what
  // hides the computed occurrence.
  stored = Occurrence;
  stored.FStoreId = id;
  stored.FPosted = false;
  stored.FPattern = nullptr;
  stored.EventType = EventType;
  stored.ParentID = pattern->RecId;
  stored.Recurrence = pattern->Recurrence;
  // A row of its own: the pattern's row identity is not the new one's.
  stored.RecId = -1;
  stored.EventID.clear();
  PostEvent(stored);
  return stored;
}

TSchedulerEvent& TSchedulerDBStorage::StoreOccurrence(const TSchedulerEvent& Occurrence) {
  if (Occurrence.EventType == etCustom && Holds(&Occurrence)) {
    // Holds has shown that this is the store's own event, so it can be changed through the
    // reference and posted in place.
    TSchedulerEvent& stored = const_cast<TSchedulerEvent&>(Occurrence);
    PostEvent(stored);
    return stored;
  }
  if (Occurrence.EventType != etOccurrence)
    throw std::invalid_argument("TSchedulerDBStorage::StoreOccurrence: the event is no occurrence of a series");
  return AddException(Occurrence, etCustom);
}

void TSchedulerDBStorage::DeleteOccurrence(TSchedulerEvent& Occurrence) {
  if (Occurrence.EventType == etCustom && Holds(&Occurrence)) {
    // The row is turned into a deletion marker instead of being removed. Without it the series
    // would produce the original occurrence again.
    Occurrence.EventType = etException;
    PostEvent(Occurrence);
  } else if (Occurrence.EventType == etOccurrence) {
    AddException(Occurrence, etException);
  } else {
    DeleteEvent(Occurrence);
  }
}

void TSchedulerDBStorage::RemoveExceptions(const TSchedulerEvent& Pattern) {
  const std::vector<TSchedulerEvent*> exceptions = Exceptions(Pattern);
  if (exceptions.empty()) return;
  BeginUpdate();
  try {
    // Handlers of one deletion may remove further exceptions, so each collected pointer is checked
    // before use.
    for (TSchedulerEvent* event : exceptions)
      if (Holds(event)) DeleteEvent(*event);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- conflicts and free time ------------------------------------------------------------

namespace {

// Whether Other stands for the same item as Self: itself, the event an
// editor's copy came from, the same occurrence, or, for a pattern, one of
// its own occurrences.
bool SameItem(const TSchedulerEvent& Other, const TSchedulerEvent& Self) {
  // Computed occurrences all have store id 0, so that id must not count as a match.
  if (&Other == &Self || (Self.StoreId() != 0 && Other.StoreId() == Self.StoreId())) return true;
  const bool otherOccurs = Other.EventType == etOccurrence || Other.EventType == etCustom;
  if (Self.EventType == etPattern)
    return otherOccurs && (Other.Pattern() == &Self || (Self.RecId > 0 && Other.ParentID == Self.RecId));
  if (Self.EventType == etOccurrence || Self.EventType == etCustom) {
    const bool sameSeries = (Self.Pattern() != nullptr && Other.Pattern() == Self.Pattern()) ||
                            (Self.ParentID > 0 && Other.ParentID == Self.ParentID);
    return otherOccurs && sameSeries && Other.OccurrenceIndex == Self.OccurrenceIndex;
  }
  return Self.RecId > 0 && Other.RecId == Self.RecId && Other.RecType == Self.RecType &&
         Other.EventType == Self.EventType;
}

// Rounds up to whole minutes, 1440 to a day. The small subtraction keeps rounding noise from
// adding a minute: 0.375 is minute 540 and stays there, while 540.72 becomes 541.
TDateTime WholeMinutesUp(TDateTime Value) { return std::ceil(Value * 1440.0 - 1e-6) / 1440.0; }

}  // namespace

// Only events of the same resource conflict, and Self's own stored form does not count.
bool TSchedulerDBStorage::Intersects(const TSchedulerEvent& Self, TDateTime Start, TDateTime Finish) const {
  for (TSchedulerEvent* other : EventsBetween(Start, Finish))
    if (other->ResourceID == Self.ResourceID && !SameItem(*other, Self)) return true;
  return false;
}

bool TSchedulerDBStorage::IsEventIntersect(const TSchedulerEvent& Event) const {
  if (Event.EventType != etPattern) return Intersects(Event, Event.StartDate, Event.EndDate);
  TSchedulerOccurrenceCalculator calculator(Event);
  TSchedulerOccurrence first;
  if (!calculator.First(first)) return false;
  // A series may have no end, so only occurrences within 366 days of the first one are tested.
  for (const TSchedulerOccurrence& o : calculator.Between(first.Start, first.Start + 366))
    if (Intersects(Event, o.Start, o.Finish)) return true;
  return false;
}

bool TSchedulerDBStorage::FindAvailableTime(const TSchedulerEvent& Event, TDateTime From, TDateTime& Start,
                                            TDateTime& Finish) const {
  // The length is rounded to whole minutes, and an end before the start counts as zero length.
  const TDateTime length = std::max(0.0, std::round((Event.EndDate - Event.StartDate) * 1440.0) / 1440.0);
  TSchedulerResource work;
  // If no resource matches, the default working days and hours of TSchedulerResource apply.
  for (const TSchedulerResource& r : FResources)
    if (r.ResourceID == Event.ResourceID) work = r;
  constexpr TDateTime Slack = 1e-7;
  const TDateTime from = WholeMinutesUp(From);
  for (Integer day = DayNumberOf(from); day <= DayNumberOf(from) + 366; ++day) {
    // Maps the day number to a bit of WorkDays: days 1 and 8 give bit 0, day 0 gives bit 6. Adding
    // 7 keeps the result from being negative.
    const Integer weekDay = ((day - 1) % 7 + 7) % 7;
    if (((work.WorkDays >> weekDay) & 1) == 0) continue;
    const TDateTime dayStart = day + work.WorkStart, dayFinish = day + work.WorkFinish;
    TDateTime at = std::max(from, dayStart);
    // Slack absorbs rounding errors in the sums, so that an event ending exactly at closing time
    // still fits.
    if (at + length > dayFinish + Slack) continue;
    std::vector<std::pair<TDateTime, TDateTime>> busy;
    for (TSchedulerEvent* other : EventsBetween(dayStart, dayFinish))
      if (other->ResourceID == Event.ResourceID && !SameItem(*other, Event))
        busy.emplace_back(other->StartDate, other->EndDate);
    // The sweep needs the busy times in order of their start, since it stops at the first gap that
    // is long enough.
    std::sort(busy.begin(), busy.end());
    for (const auto& [busyStart, busyFinish] : busy) {
      if (at + length <= busyStart + Slack) break;
      // Moves past the busy time, never backwards when a short one lies inside a longer one. For
      // one hour from 9, with 9 to 10 and 10:30 to 12 busy, at goes to 10, then to 12, and 12 to
      // 13 is returned.
      at = std::max(at, busyFinish);
    }
    if (at + length <= dayFinish + Slack) {
      Start = at;
      Finish = at + length;
      return true;
    }
  }
  return false;
}

void TSchedulerDBStorage::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing. OnChanged is raised once, at the
  // outermost end, and only if something changed.
  if (FUpdateDepth == 0) return;
  if (--FUpdateDepth > 0 || !FChangedInUpdate) return;
  // Cleared before the handler runs, so that changes the handler makes in an update of its own are
  // noted afresh.
  FChangedInUpdate = false;
  if (OnChanged) OnChanged(*this);
}

void TSchedulerDBStorage::Changed() {
  if (FUpdateDepth > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (OnChanged) OnChanged(*this);
}

void TSchedulerDBStorage::Notify(const TSchedulerEventNotify& Handler, TSchedulerEvent& Event) {
  if (!Handler) return;
  bool handled = false;
  // Runs at once even during an update; only OnChanged is held back. The handler's handled value
  // is not read here.
  Handler(*this, Event, handled);
}

TSchedulerResource& TSchedulerDBStorage::Resources(Integer Index) {
  if (Index < 0 || Index >= ResourceCount())
    throw std::out_of_range("TSchedulerDBStorage::Resources: index out of range");
  return FResources[static_cast<size_t>(Index)];
}

const TSchedulerResource& TSchedulerDBStorage::Resources(Integer Index) const {
  if (Index < 0 || Index >= ResourceCount())
    throw std::out_of_range("TSchedulerDBStorage::Resources: index out of range");
  return FResources[static_cast<size_t>(Index)];
}

void TSchedulerDBStorage::AddResource(const TSchedulerResource& Resource) {
  FResources.push_back(Resource);
  Changed();
}

void TSchedulerDBStorage::ClearResources() {
  if (FResources.empty()) return;
  FResources.clear();
  Changed();
}

void TSchedulerDBStorage::MoveResource(Integer From, Integer To) {
  const Integer count = ResourceCount();
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  TSchedulerResource moved = std::move(FResources[static_cast<size_t>(From)]);
  FResources.erase(FResources.begin() + From);
  // To is the final position, counted after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  FResources.insert(FResources.begin() + To, std::move(moved));
  Changed();
}

Integer TSchedulerDBStorage::ResourceImageIndex(Integer Index) {
  const TSchedulerResource& resource = Resources(Index);
  // The result stays -1 when there is no handler or it sets nothing.
  Integer image = -1;
  if (OnGetResourceImageIndex) OnGetResourceImageIndex(*this, resource, image);
  return image;
}

WideString TSchedulerDBStorage::ResourceDisplayName(Integer Index) {
  const TSchedulerResource& resource = Resources(Index);
  WideString name = resource.Name;
  // The handler receives the stored name and may replace it for display; the resource keeps its
  // own.
  if (OnGetResourceName) OnGetResourceName(*this, resource, name);
  return name;
}
