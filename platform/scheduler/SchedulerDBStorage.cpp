#include "platform/scheduler/SchedulerDBStorage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Little-endian writers and readers of the stored pattern.
void PutInt32(AnsiString& Out, size_t At, Integer Value) {
  const auto bits = static_cast<Cardinal>(Value);
  for (size_t i = 0; i < 4; ++i) Out[At + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void PutDouble(AnsiString& Out, size_t At, Double Value) {
  UInt64 bits = 0;
  std::memcpy(&bits, &Value, sizeof bits);
  for (size_t i = 0; i < 8; ++i) Out[At + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

Integer GetInt32(const AnsiString& In, size_t At) {
  Cardinal bits = 0;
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

AnsiString TSchedulerRecurrenceInfo::SaveToText() const {
  AnsiString text(StoredSize, '\0');
  PutInt32(text, 0, OccurrenceCount);
  PutInt32(text, 4, DayOfMonth);
  text[8] = static_cast<char>(DayKind);
  PutDouble(text, 9, RangeEnd);
  text[17] = static_cast<char>(WeekDays);
  PutInt32(text, 18, Interval);
  text[22] = static_cast<char>(Frequency);
  PutDouble(text, 23, RangeStart);
  PutInt32(text, 31, YearInterval);
  PutInt32(text, 36, DismissDay);
  return text;
}

bool TSchedulerRecurrenceInfo::LoadFromText(const AnsiString& Text) {
  if (Text.size() != static_cast<size_t>(StoredSize)) return false;
  OccurrenceCount = GetInt32(Text, 0);
  DayOfMonth = GetInt32(Text, 4);
  DayKind = static_cast<Byte>(Text[8]);
  RangeEnd = GetDouble(Text, 9);
  WeekDays = static_cast<Byte>(Text[17]);
  Interval = GetInt32(Text, 18);
  Frequency = static_cast<Byte>(Text[22]);
  RangeStart = GetDouble(Text, 23);
  YearInterval = GetInt32(Text, 31);
  DismissDay = GetInt32(Text, 36);
  return true;
}

// ---- reminders ------------------------------------------------------------------

std::vector<TSchedulerReminder> TSchedulerReminders::Check(TDateTime Now) {
  std::vector<TSchedulerReminder> due;
  if (!Active) return due;
  // The handler may change events; the identities are taken first so that
  // a deleted event is passed over.
  std::vector<Integer> ids;
  for (Integer i = 0; i < FStorage.EventCount(); ++i) ids.push_back(FStorage.Events(i).StoreId());
  for (Integer id : ids) {
    TSchedulerEvent* event = FStorage.FindEvent(id);
    if (event == nullptr || !event->ReminderOn || !event->Enabled) continue;
    const TDateTime at = event->EffectiveReminderDate();
    if (at > Now) continue;
    const bool dismissed = std::any_of(FDismissed.begin(), FDismissed.end(), [&](const TDismissed& d) {
      return d.StoreId == id && d.ReminderDate == at;
    });
    if (dismissed) continue;
    TSchedulerReminder reminder{event, at};
    bool handled = false;
    if (OnAlertReminder) OnAlertReminder(FStorage, reminder, handled);
    if (!handled && FStorage.FindEvent(id) != nullptr) due.push_back(reminder);
  }
  return due;
}

void TSchedulerReminders::Dismiss(const TSchedulerReminder& Reminder) {
  if (Reminder.Event == nullptr) return;
  Forget(Reminder.Event->StoreId());
  FDismissed.push_back({Reminder.Event->StoreId(), Reminder.ReminderDate});
}

void TSchedulerReminders::OpenEvent(TSchedulerEvent& Event) {
  if (OnOpenEvent) OnOpenEvent(FStorage, Event);
}

void TSchedulerReminders::Forget(Integer StoreId) {
  FDismissed.erase(std::remove_if(FDismissed.begin(), FDismissed.end(),
                                  [&](const TDismissed& d) { return d.StoreId == StoreId; }),
                   FDismissed.end());
}

// ---- the store ------------------------------------------------------------------

TSchedulerDBStorage::TSchedulerDBStorage() : FReminders(*this) {}

TSchedulerDBStorage::~TSchedulerDBStorage() = default;

TSchedulerEvent& TSchedulerDBStorage::Events(Integer Index) const {
  if (Index < 0 || Index >= EventCount()) throw std::out_of_range("TSchedulerDBStorage::Events: index out of range");
  return *FEvents[static_cast<size_t>(Index)];
}

TSchedulerEvent* TSchedulerDBStorage::FindEvent(Integer StoreId) const {
  for (const auto& event : FEvents)
    if (event->FStoreId == StoreId) return event.get();
  return nullptr;
}

std::vector<std::unique_ptr<TSchedulerEvent>>::iterator TSchedulerDBStorage::Find(
    std::vector<std::unique_ptr<TSchedulerEvent>>& List, const TSchedulerEvent& Event) {
  return std::find_if(List.begin(), List.end(), [&](const auto& e) { return e.get() == &Event; });
}

TSchedulerEvent& TSchedulerDBStorage::CreateEvent() {
  auto event = std::make_unique<TSchedulerEvent>();
  event->FStoreId = FNextStoreId++;
  FCreated.push_back(std::move(event));
  return *FCreated.back();
}

void TSchedulerDBStorage::PostEvent(TSchedulerEvent& Event) {
  auto created = Find(FCreated, Event);
  if (created != FCreated.end()) {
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
  if (created != FCreated.end()) FCreated.erase(created);
}

TSchedulerEvent& TSchedulerDBStorage::AddEvent(const std::function<void(TSchedulerEvent& Event)>& Fill) {
  TSchedulerEvent& event = CreateEvent();
  try {
    if (Fill) Fill(event);
  } catch (...) {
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
  std::unique_ptr<TSchedulerEvent> owned = std::move(*posted);
  FEvents.erase(posted);
  owned->FPosted = false;
  FReminders.Forget(owned->FStoreId);
  Changed();
  Notify(OnEventDeleted, *owned);
}

void TSchedulerDBStorage::RemoveEvent(Integer Index) {
  if (Index < 0 || Index >= EventCount()) return;
  FReminders.Forget(FEvents[static_cast<size_t>(Index)]->FStoreId);
  FEvents.erase(FEvents.begin() + Index);
  Changed();
}

void TSchedulerDBStorage::Clear() {
  const bool had = !FEvents.empty() || !FCreated.empty();
  FEvents.clear();
  FCreated.clear();
  FReminders.FDismissed.clear();
  if (had) Changed();
}

std::vector<TSchedulerEvent*> TSchedulerDBStorage::EventsBetween(TDateTime Start, TDateTime Finish) const {
  std::vector<TSchedulerEvent*> found;
  for (const auto& event : FEvents) {
    const bool overlaps = event->EndDate > event->StartDate
                              ? event->StartDate < Finish && event->EndDate > Start
                              : event->StartDate >= Start && event->StartDate < Finish;
    if (overlaps) found.push_back(event.get());
  }
  return found;
}

void TSchedulerDBStorage::EndUpdate() {
  if (FUpdateDepth == 0) return;
  if (--FUpdateDepth > 0 || !FChangedInUpdate) return;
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
  FResources.insert(FResources.begin() + To, std::move(moved));
  Changed();
}

Integer TSchedulerDBStorage::ResourceImageIndex(Integer Index) {
  const TSchedulerResource& resource = Resources(Index);
  Integer image = -1;
  if (OnGetResourceImageIndex) OnGetResourceImageIndex(*this, resource, image);
  return image;
}

WideString TSchedulerDBStorage::ResourceDisplayName(Integer Index) {
  const TSchedulerResource& resource = Resources(Index);
  WideString name = resource.Name;
  if (OnGetResourceName) OnGetResourceName(*this, resource, name);
  return name;
}
