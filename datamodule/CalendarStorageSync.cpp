// The calendar store kept in step with DayViewEvents (and, for task events
// shown on the calendar, with TaskEvents): the load, the three notification
// handlers, the reminder filter, opening a reminded item, the calendar
// users' names and pictures, the two calendar commands and the database log.
#include <cmath>
#include <limits>

#include "datamodule/BlobBytes.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RemoteDatabase.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/components/Database.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"
#include "platform/win/Guids.h"

namespace {

// Links the in-memory calendar store to the database in both directions. CreateCalendarStore
// attaches the store's notifications to handlers of Tdm, LoadCalendar fills the store from
// DayViewEvents and then adds the overlays, and the insert, modify and delete handlers write the
// user's changes back. RecType tells which table an event stands for and RecId names its row; the
// handlers rely on both. CalendarLoading is set during a load so that events coming from the
// database are not written to it again. The reminder handlers decide who sees an alert and open
// the item behind it.
constexpr Integer RightEditContacts = 35;
constexpr Integer CalendarSection = 1;

// A colour column (a floating column in the events tables) as a colour; the
// scheduler's default for a value no colour can have.
Integer ColourOf(Double Value) {
  // The test is written as a negation so that NaN, which fails each comparison, also ends in the
  // default colour. Converting a value outside the range would be undefined.
  if (!(Value >= std::numeric_limits<Integer>::min() && Value <= std::numeric_limits<Integer>::max()))
    return SchedulerDefaultColor;
  return static_cast<Integer>(Value);
}

// An all-day event with its reminder on but not enabled gives 1 + 4 = 5. ReadEventColumns takes
// the value apart with the same constants, so a new flag has to be added in both places.
Integer OptionsOf(const TSchedulerEvent& Event) {
  return (Event.AllDay ? EventOptionAllDay : 0) | (Event.Enabled ? EventOptionEnabled : 0) |
         (Event.ReminderOn ? EventOptionReminderOn : 0);
}

// The columns an insert and a modification both write.
void WriteEventColumns(TPlixDBTable& Rows, const TSchedulerEvent& Event) {
  // The row must already be in append or edit mode, and the caller posts it. Columns that differ
  // between the two cases, such as EventID and CreatedOn, are left to the insert handler.
  WriteBlobBytes(Rows, "RecurrenceInfo", Event.Recurrence.SaveToText());
  Rows.SetInteger("RecurrenceIdNum", Event.OccurrenceIndex);
  Rows.SetInteger("ParentID", Event.ParentID);
  Rows.SetWideString("Subject", Event.Subject);
  Rows.SetWideString("Location", Event.Location);
  Rows.SetDateTime("StartDate", Event.StartDate);
  Rows.SetDateTime("EndDate", Event.EndDate);
  Rows.SetInteger("EventType", Event.EventType);
  Rows.SetInteger("State", Event.State);
  Rows.SetWideString("ResourceID", Event.ResourceID);
  Rows.SetFloat("BackColor", Event.BackColor);
  // Stores the effective date, not the plain field, so after the next load ReminderDate holds what
  // was effective at the time of saving.
  Rows.SetDateTime("ReminderDate", Event.EffectiveReminderDate());
  Rows.SetInteger("AlarmLeadIndex", Event.ReminderLeadMinutes);
  Rows.SetInteger("Options", OptionsOf(Event));
  Rows.SetInteger("GenericType", Event.GenericType);
  Rows.SetInteger("GenericCategory", Event.GenericCategory);
  Rows.SetWideString("Contact", Event.Contact);
  Rows.SetInteger("FontColor", Event.FontColor);
  Rows.SetInteger("flag1", Event.flag1);
  // The texts keep every character: their columns are wide.
  Rows.SetWideString("AlarmFileName", Event.AlarmFileName);
  Rows.SetWideMemo("Attachments", Event.Attachments);
  Rows.SetWideString("FontStyle", Event.FontStyle);
  Rows.SetWideMemo("Notes", Event.Notes);
}

// The counterpart of WriteEventColumns: a column added to one needs its line in the other, or its
// value is lost between saving and loading.
void ReadEventColumns(TPlixDBQuery& Row, TSchedulerEvent& Event) {
  // A stored pattern of another length keeps the default one.
  Event.Recurrence.LoadFromText(ReadBlobBytes(Row, "RecurrenceInfo"));
  Event.ParentID = Row.GetInteger("ParentID");
  Event.OccurrenceIndex = Row.GetInteger("RecurrenceIdNum");
  // Ties the event to its row. The modify and delete handlers ignore events whose RecId is not
  // above 0.
  Event.RecId = Row.GetInteger("id");
  Event.Subject = Row.GetWideString("Subject");
  Event.Location = Row.GetWideString("Location");
  Event.StartDate = Row.GetDateTime("StartDate");
  Event.EndDate = Row.GetDateTime("EndDate");
  Event.EventType = Row.GetInteger("EventType");
  Event.State = Row.GetInteger("State");
  Event.ResourceID = Row.GetWideString("ResourceID");
  Event.BackColor = ColourOf(Row.GetFloat("BackColor"));
  Event.ReminderDate = Row.GetDateTime("ReminderDate");
  Event.ReminderLeadMinutes = Row.GetInteger("AlarmLeadIndex");
  // Bits other than the three known ones are ignored here and are gone once the event is saved
  // again.
  const Integer options = Row.GetInteger("Options");
  Event.AllDay = (options & EventOptionAllDay) != 0;
  Event.Enabled = (options & EventOptionEnabled) != 0;
  Event.ReminderOn = (options & EventOptionReminderOn) != 0;
  Event.Notes = Row.GetWideMemo("Notes");
  Event.GenericType = Row.GetInteger("GenericType");
  Event.GenericCategory = Row.GetInteger("GenericCategory");
  Event.Contact = Row.GetWideString("Contact");
  Event.FontColor = Row.GetInteger("FontColor");
  Event.FontStyle = Row.GetWideString("FontStyle");
  Event.CreatedOn = Row.GetDateTime("CreatedOn");
  Event.flag1 = Row.GetInteger("flag1");
  Event.AlarmFileName = Row.GetWideString("AlarmFileName");
  Event.Attachments = Row.GetWideMemo("Attachments");
  // Not read from a column: a row of this table is a calendar event by definition, and the
  // handlers write to DayViewEvents only for this kind.
  Event.RecType = CalendarEventKind;
}

// Runs Work inside a transaction of the engine database (one already open
// is joined); the changes land whole or not at all.
template <class TWork>
void InOneTransaction(TPlixDB& Db, TWork Work) {
  RunInEngineTransaction(Db, Work);
}

}  // namespace

// ---- the adapter of the resources -------------------------------------------------

void TDBSchedulerResources::BeginUpdate() { FStorage.BeginUpdate(); }
void TDBSchedulerResources::EndUpdate() { FStorage.EndUpdate(); }
void TDBSchedulerResources::ClearResources() { FStorage.ClearResources(); }
void TDBSchedulerResources::AddResource(const WideString& Caption, const WideString& ResourceID, bool Visible,
                                        Integer Color) {
  // The store's resource begins with the id and then the caption, the reverse of this method's
  // parameters. Both are strings, so the compiler would not notice a swap.
  FStorage.AddResource({ResourceID, Caption, Visible, Color});
}
Integer TDBSchedulerResources::ResourceCount() { return FStorage.ResourceCount(); }
WideString TDBSchedulerResources::ResourceID(Integer Index) { return FStorage.Resources(Index).ResourceID; }
WideString TDBSchedulerResources::DisplayName(Integer Index) { return FStorage.ResourceDisplayName(Index); }
bool TDBSchedulerResources::ResourceVisible(Integer Index) { return FStorage.Resources(Index).Visible; }
void TDBSchedulerResources::SetResourceVisible(Integer Index, bool Visible) {
  FStorage.Resources(Index).Visible = Visible;
}
void TDBSchedulerResources::MoveToFirst(Integer Index) { FStorage.MoveResource(Index, 0); }

// ---- creation -----------------------------------------------------------------------

namespace {
// One slot for the whole program, null until a maker is registered. It lets the data module open a
// reminder window without depending on the code that defines it.
TSchedulerReminderWindow* (*CalendarReminderWindowMaker)(Tdm&, TSchedulerReminders&) = nullptr;
}  // namespace

// A later registration replaces the earlier one, and null takes the maker away again.
void RegisterCalendarReminderWindowMaker(TSchedulerReminderWindow* (*Maker)(Tdm&, TSchedulerReminders&)) {
  CalendarReminderWindowMaker = Maker;
}

// Gives null when no maker is registered, so a program without the window can still run the store.
TSchedulerReminderWindow* MakeRegisteredCalendarReminderWindow(Tdm& Dm, TSchedulerReminders& Of) {
  return CalendarReminderWindowMaker != nullptr ? CalendarReminderWindowMaker(Dm, Of) : nullptr;
}

// Must run before anything uses the store or SchedulerStorage. The do-not-disturb and auto-refresh
// actions have to exist already, since only their handlers are attached here, while the sign-in
// and sign-out actions are created here. The handlers capture this, so the store must not outlive
// the data module.
void Tdm::CreateCalendarStore() {
  FSchedulerDBStorage = std::make_unique<TSchedulerDBStorage>();
  TSchedulerDBStorage& store = *FSchedulerDBStorage;
  store.OnEventInserted = [this](TSchedulerDBStorage& S, TSchedulerEvent& E, bool& H) {
    SchedulerDBStorageEventInserted(S, E, H);
  };
  store.OnEventModified = [this](TSchedulerDBStorage& S, TSchedulerEvent& E, bool& H) {
    SchedulerDBStorageEventModified(S, E, H);
  };
  store.OnEventDeleted = [this](TSchedulerDBStorage& S, TSchedulerEvent& E, bool& H) {
    SchedulerDBStorageEventDeleted(S, E, H);
  };
  store.Reminders().OnAlertReminder = [this](TSchedulerDBStorage& S, TSchedulerReminder& R, bool& H) {
    cxSchedulerStorage1RemindersAlertReminder(S, R, H);
  };
  store.Reminders().OnOpenEvent = [this](TSchedulerDBStorage& S, TSchedulerEvent& E) {
    cxSchedulerStorage1RemindersOpenEvent(S, E);
  };
  store.OnGetResourceImageIndex = [this](TSchedulerDBStorage& S, const TSchedulerResource& R, Integer& I) {
    SchedulerDBStorageResourcesGetResourceImageIndex(S, R, I);
  };
  store.OnGetResourceName = [this](TSchedulerDBStorage& S, const TSchedulerResource& R, WideString& N) {
    SchedulerDBStorageResourcesGetResourceNameW(S, R, N);
  };
  store.Reminders().Active = CalendarRemindersActive;
  // The registered maker is looked up when a window is wanted, not now, so registration may also
  // come after this method has run.
  store.Reminders().WindowFactory = [this](TSchedulerReminders& Of) {
    return MakeRegisteredCalendarReminderWindow(*this, Of);
  };
  // Reminders and the loaders take the time from the same source, so an alert and the checks in
  // its handler agree about the present moment.
  store.Reminders().Clock = [this] { return ReminderNow(); };
  store.Reminders().OnGetDueText = [](TDateTime Start, TDateTime Now) {
    return UTF8Decode(DueInText(true, Start, Now));
  };
  // The adapter keeps a reference to the store, so the store is made first and must live as long
  // as the adapter. SchedulerStorage only borrows the adapter.
  FSchedulerResources = std::make_unique<TDBSchedulerResources>(store);
  SchedulerStorage = FSchedulerResources.get();

  actDoNotDisturb->OnExecute = [this](TObject* S) { actDoNotDisturbExecute(S); };
  actDoNotDisturb->OnUpdate = [this](TObject* S) { actDoNotDisturbUpdate(S); };
  actAutoRefreshCalendar->SetCaption(u"Auto Refresh Calendar");
  actAutoRefreshCalendar->OnExecute = [this](TObject* S) { actAutoRefreshCalendarExecute(S); };
  actAutoRefreshCalendar->OnUpdate = [this](TObject* S) { actAutoRefreshCalendarUpdate(S); };
  // The data module is passed as owner and frees the action together with itself.
  actSignIn = new TAction(this);
  actSignIn->SetName("actSignIn");
  actSignIn->SetCaption(u"Sign In");
  actSignIn->OnExecute = [this](TObject* S) { actSignInExecute(S); };
  actSignIn->OnUpdate = [this](TObject* S) { actSignInUpdate(S); };
  actSignOut = new TAction(this);
  actSignOut->SetName("actSignOut");
  actSignOut->SetCaption(u"Sign Out");
  actSignOut->OnExecute = [this](TObject* S) { actSignOutExecute(S); };
  actSignOut->OnUpdate = [this](TObject* S) { actSignOutUpdate(S); };
  // Both start disabled and hidden until their update handlers run.
  for (TAction* action : {actSignIn, actSignOut}) {
    action->SetEnabled(false);
    action->SetVisible(false);
  }

  // Hooks let other parts of the data module start a sign-in or a load without calling these
  // methods directly.
  Hooks.SignInResourceUser = [this](const WideString& UserName, const WideString& Password) {
    return SignInResourceUser(UserName, Password);
  };
  Hooks.LoadCalendar = [this] { LoadCalendar(); };
}

// ---- loading ------------------------------------------------------------------------

void Tdm::LoadCalendar() {
  LoadSchedulerResources();
  // Has to come before the four overlays: it clears the whole store, and overlay events added
  // earlier would be lost.
  LoadCalendarEvents();
  LoadTasksIntoCalendar();
  LoadContactDatesIntoCalendar();
  LoadJournalDatesIntoCalendar();
  LoadFinanceIntoCalendar();
  AfterCalendarLoad();
}

// Replaces the entire content of the store with the rows of DayViewEvents, up to
// CalendarEventLimit. It returns without any change during another load or without a connection.
void Tdm::LoadCalendarEvents() {
  if (CalendarLoading || !FVxOrg->GetConnected()) return;
  TSchedulerDBStorage& store = *FSchedulerDBStorage;
  // Set at the start and again at the end, so a load that fails leaves the time at which it began.
  CalendarLoadTime = ReminderNow();
  store.BeginUpdate();
  CalendarLoading = true;
  try {
    // Runs under CalendarLoading, because a deletion reported for each cleared event would
    // otherwise remove its row from the database.
    store.Clear();
    TPlixDBQuery query(FVxOrg.get());
    query.SetDatabaseName(FVxOrg->DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM DayViewEvents; ");
    bool opened = true;
    try {
      query.Open();
    } catch (const std::exception&) {
      opened = false;
    }
    // The repair command starts only after the update bracket is closed and the flag is reset, so
    // a load made from within it would not be turned away. The store is already empty at this
    // point.
    if (!opened) {
      store.EndUpdate();
      CalendarLoading = false;
      actRepairDatabaseExecute(nullptr);
      return;
    }
    // Rows past the limit are not loaded, so they need not be read either.
    for (Integer row = 1; !query.GetEof() && row <= CalendarEventLimit; query.Next(), ++row) {
      // Rows are counted from 1, so a limit of 3 loads rows 1, 2 and 3, and a limit of 0 loads
      // none. The statement has no ORDER BY, so which rows fall within the limit is up to the
      // database.
      store.AddEvent([&](TSchedulerEvent& Event) { ReadEventColumns(query, Event); });
    }
  } catch (...) {
    store.EndUpdate();
    CalendarLoading = false;
    throw;
  }
  store.EndUpdate();
  CalendarLoading = false;
  CalendarLoadTime = ReminderNow();
}

// ---- the notifications --------------------------------------------------------------

void Tdm::SchedulerDBStorageEventInserted(TSchedulerDBStorage&, TSchedulerEvent& Event, bool&) {
  // Only true calendar events get a new row. Overlay events and events added by a load already
  // have one elsewhere.
  if (CalendarLoading || Event.RecType != CalendarEventKind) return;
  TPlixDBTable& rows = Table("DayViewEvents");
  if (!rows.GetActive()) return;
  const AnsiString guid = CreateGUIDText();
  // Taken once, so that creation time, modification time and the change mark are identical for a
  // new row.
  const TDateTime now = ReminderNow();
  rows.Append();
  WriteEventColumns(rows, Event);
  rows.SetWideString("EventID", AnsiToWide(guid));
  rows.SetDateTime("CreatedOn", now);
  rows.SetDateTime("LastModificationTime", now);
  // Each write sets the index time back to 0, so the row never carries an index time from before
  // its present text.
  rows.SetDateTime("LastIndexTime", 0);
  rows.Post();
  if (Hooks.MarkTableChanged) Hooks.MarkTableChanged("DayViewEvents", now);
  Integer id = 0;
  try {
    // The id can be asked for only after Post, which creates the row. If it cannot be had, the row
    // stays in the table but the event gets no RecId, and later changes to that event are not
    // saved until a load reads the row again.
    id = static_cast<Integer>(rows.GetLastAutoInc("id"));
  } catch (const std::exception&) {
    id = 0;
  }
  if (id <= 0) return;
  Event.EventID = AnsiToWide(guid);
  Event.RecId = id;
  Event.RecType = CalendarEventKind;
  CurrentEventId = id;
  // The last argument tells a new record from a changed one: false here, true in the modify
  // handler. Mode 1 indexes at the time of saving.
  if (Settings.IndexBuildMode == 1 && Hooks.IndexRecordText) Hooks.IndexRecordText("DayViewEvents", id, false);
}

void Tdm::SchedulerDBStorageEventModified(TSchedulerDBStorage&, TSchedulerEvent& Event, bool&) {
  if (CalendarLoading || Event.RecId <= 0) return;
  const TDateTime now = ReminderNow();
  // A task shown on the calendar gives back only its dates and its resource; its other columns are
  // left as they are. Dates of 1.0 or less are stored as 0, meaning no date.
  if (Event.RecType == TaskEventKind) {
    TPlixDBTable& tasks = Table("TaskEvents");
    if (!tasks.GetActive() || !tasks.Locate("id", Variant(Event.RecId), {})) return;
    tasks.Edit();
    tasks.SetDateTime("StartDate", Event.StartDate > 1.0 ? Event.StartDate : 0.0);
    tasks.SetDateTime("DueDate", Event.EndDate > 1.0 ? Event.EndDate : 0.0);
    tasks.SetWideString("ResourceID", Event.ResourceID);
    tasks.Post();
    return;
  }
  // Contact dates, journal entries and finance transactions are not written back, so changing them
  // on the calendar does not alter their source rows.
  if (Event.RecType != CalendarEventKind) return;
  TPlixDBTable& rows = Table("DayViewEvents");
  // A row deleted meanwhile is not made again.
  if (!rows.GetActive() || !rows.Locate("id", Variant(Event.RecId), {})) return;
  rows.Edit();
  WriteEventColumns(rows, Event);
  rows.SetDateTime("LastModificationTime", now);
  rows.SetDateTime("LastIndexTime", 0);
  rows.Post();
  if (Hooks.MarkTableChanged) Hooks.MarkTableChanged("DayViewEvents", now);
  if (Settings.IndexBuildMode == 1 && Hooks.IndexRecordText) Hooks.IndexRecordText("DayViewEvents", Event.RecId, true);
}

void Tdm::SchedulerDBStorageEventDeleted(TSchedulerDBStorage&, TSchedulerEvent& Event, bool&) {
  if (CalendarLoading || Event.RecId <= 0) return;
  const Integer kind = Event.RecType;
  // Only these two kinds own a row that may be deleted from the calendar. For the other overlays
  // the event goes but its source record stays.
  if (kind != CalendarEventKind && kind != TaskEventKind) return;
  const AnsiString table = kind == CalendarEventKind ? "DayViewEvents" : "TaskEvents";
  // Copied because the id is needed again after the deletion, for the links, the index and the
  // log.
  const Integer id = Event.RecId;
  TPlixDB& db = *FVxOrg;
  if (!db.GetConnected()) return;
  // The row and the links that name it go together: a dangling link would
  // open nothing, or another item once the id is given again.
  TPlixDBTable& rows = Table(table);
  if (!rows.GetActive()) return;
  bool deleted = false;
  InOneTransaction(db, [&] {
    deleted = rows.LocateAndDelete("id", Variant(id), {});
    // If the row was already gone, the links are left alone and none of the follow-up steps run.
    if (!deleted) return;
    TPlixDBQuery links(&db);
    links.SetDatabaseName(db.DatabaseName());
    links.GetSQL().SetText(
        u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND (ToIdType = "
        u":Kind2));");
    // Id and kind are matched as a pair because each table counts its own ids: event 5 is (5,
    // 3000) and task 5 is (5, 4000), and deleting one must not take the links of the other. Both
    // ends of a link are checked.
    links.ParamByName("Id1")->SetAsInteger(id);
    links.ParamByName("Kind1")->SetAsInteger(kind);
    links.ParamByName("Id2")->SetAsInteger(id);
    links.ParamByName("Kind2")->SetAsInteger(kind);
    links.ExecSQL();
  });
  // The steps below run only after the transaction has ended. An exception inside it leaves the
  // method first, so nothing is marked or logged for a deletion that did not happen.
  if (!deleted) return;
  if (Hooks.MarkTableChanged) Hooks.MarkTableChanged(table, ReminderNow());
  if (Hooks.DeleteRecordPostings) Hooks.DeleteRecordPostings(table, id);
  if (kind == CalendarEventKind) LogDatabaseMessage(u"deleted DBID " + UTF8Decode(std::to_string(id)));
}

// ---- reminders ----------------------------------------------------------------------

void Tdm::cxSchedulerStorage1RemindersAlertReminder(TSchedulerDBStorage&, TSchedulerReminder& Reminder,
                                                    bool& Handled) {
  // Handled starts as true, which withholds the alert, and each early return leaves it so. It
  // becomes false only when the user is signed in, has the calendar right and the event concerns
  // them.
  Handled = true;
  if (!FSignIn.SignedIn || !FSignIn.HasRight(RightAccessCalendar) || Reminder.Event == nullptr) return;
  const TSchedulerEvent& event = *Reminder.Event;
  // An event without a resource key belongs to nobody in particular and is announced to each user
  // who has the calendar right.
  const WideString& key = event.ResourceID;
  // The time-block links have no format of their own: a key anywhere in
  // them counts.
  const bool own = FSignIn.UserResourceKey == u"Administrator" || key.empty() || key == FSignIn.UserResourceKey ||
                   FSignIn.UserTimeBlockLinks.find(key) != WideString::npos;
  if (!own) return;
  Handled = false;
  const TDateTime now = ReminderNow();
  Word nowHour = 0, nowMinute = 0, second = 0, msec = 0;
  Word atHour = 0, atMinute = 0;
  DecodeTime(now, nowHour, nowMinute, second, msec);
  DecodeTime(Reminder.ReminderDate, atHour, atMinute, second, msec);
  // Only hour and minute are compared. A reminder set for 09:15 passes at 09:15:40 and is withheld
  // at 09:16.
  if (nowHour != atHour || nowMinute != atMinute) {
    Handled = true;
    return;
  }
  if (Settings.IgnoreNotifyDays) {
    // With NotifyIgnoreDays at 3, an event that began yesterday gives 1 + 1 < 3 and is announced,
    // while one from two days ago gives 2 + 1 < 3, which is false, and is withheld. Coming events
    // give 0 or a negative count, so they pass.
    const double days = std::trunc(now) - std::trunc(event.StartDate);
    Handled = !(days + 1 < Settings.NotifyIgnoreDays);
  }
}

void Tdm::cxSchedulerStorage1RemindersOpenEvent(TSchedulerDBStorage&, TSchedulerEvent& Event) {
  // Read first: switching sections may reload the store.
  const TDateTime start = Event.StartDate;
  const Integer storeId = Event.StoreId();
  const Integer kind = Event.RecType;
  const Integer recId = Event.RecId;
  // Contact dates open the contact itself, and this needs the right to edit contacts, not just to
  // see them.
  if (kind == ContactDateKind) {
    if (!FSignIn.HasRight(RightEditContacts) || recId < 0) return;
    bool exists = false;
    // Without a connection exists stays false, so the user gets the same message as for a deleted
    // contact.
    if (FVxOrg->GetConnected()) {
      TPlixDBQuery query(FVxOrg.get());
      query.SetDatabaseName(FVxOrg->DatabaseName());
      query.GetSQL().SetText(u"SELECT id FROM Contacts WHERE id = :Id;");
      query.ParamByName("Id")->SetAsInteger(recId);
      query.Open();
      exists = !query.GetEof();
    }
    if (!exists) {
      ShowMessage(TDataModuleMessage::Error, u"Unable to edit this record because it no longer exists in the database.");
      return;
    }
    // An editor already open for this contact is brought forward instead of opening a second one
    // on the same row. The order of the two tests also guards against a null CalendarWindows.
    if (CalendarWindows == nullptr || CalendarWindows->BringContactEditorToFront(recId)) return;
    CalendarWindows->OpenContactEditor(recId);
    return;
  }
  if (kind != CalendarEventKind) return;
  // The section is switched first and the window looked for afterwards, since it may not exist
  // before its section has been shown.
  SwitchToSection(CalendarSection);
  if (CalendarWindows == nullptr || !CalendarWindows->CalendarWindowExists()) return;
  // The date has to be shown before the list is read, because ShownEventStoreIds knows only the
  // events on display. If none of them has the remembered id, nothing is opened.
  CalendarWindows->ShowCalendarDate(start);
  for (Integer shown : CalendarWindows->ShownEventStoreIds()) {
    if (shown != storeId) continue;
    CalendarWindows->SelectShownEvent(shown);
    // Pending messages run between selecting and editing because the edit command takes no event
    // and works on whatever is selected by then. The loop ends after it, as the list may be out of
    // date once editing has begun.
    ProcessMessages();
    CalendarWindows->EditSelectedAppointment();
    break;
  }
}

// ---- calendar users -----------------------------------------------------------------

void Tdm::SchedulerDBStorageResourcesGetResourceImageIndex(TSchedulerDBStorage&, const TSchedulerResource& Resource,
                                                           Integer& ImageIndex) {
  const TdvResData* data = FindResourceByResourceID(Resource.ResourceID);
  // A resource that is not among the known users gets image 1.
  ImageIndex = data != nullptr ? data->ImageIndex : 1;
}

void Tdm::SchedulerDBStorageResourcesGetResourceNameW(TSchedulerDBStorage&, const TSchedulerResource& Resource,
                                                      WideString& Name) {
  const TdvResData* data = FindResourceByResourceID(Resource.ResourceID);
  // The placeholder makes an event of an unknown or removed user recognisable instead of leaving
  // its name blank.
  Name = data != nullptr ? data->Caption : WideString(u"-?-");
}

// ---- the two calendar commands ------------------------------------------------------

void Tdm::actDoNotDisturbExecute(TObject*) {
  // Three values move together: the setting, CalendarRemindersActive, which CreateCalendarStore
  // reads, and the store's own switch. Changing just one would leave reminders out of step with
  // what the command shows.
  Settings.DoNotDisturb = !Settings.DoNotDisturb;
  CalendarRemindersActive = !Settings.DoNotDisturb;
  FSchedulerDBStorage->Reminders().Active = CalendarRemindersActive;
}

void Tdm::actDoNotDisturbUpdate(TObject*) {
  const bool enabled = (FVxOrg->GetConnected() || Table("Folders").GetActive()) && FSignIn.SignedIn;
  actDoNotDisturb->SetEnabled(enabled);
  // The texts and the image change only when the state shown is not the
  // state set.
  const bool shownOn = actDoNotDisturb->ImageIndex() == 43;
  // The image doubles as the record of the state shown: 43 means on. Update handlers run often, so
  // comparing it with the setting avoids setting texts and image again each time.
  if (shownOn != Settings.DoNotDisturb) ShowDoNotDisturbState();
  actDoNotDisturb->SetVisible(enabled);
}

void Tdm::actAutoRefreshCalendarExecute(TObject*) {
  // Only the check mark is turned over; it is the sole record of the choice here, and no load is
  // started.
  actAutoRefreshCalendar->SetChecked(!actAutoRefreshCalendar->Checked());
}

void Tdm::actAutoRefreshCalendarUpdate(TObject*) {
  // Unlike the do-not-disturb command, this one also needs the calendar right and is hidden from
  // users without it.
  const bool enabled = (FVxOrg->GetConnected() || Table("Folders").GetActive()) && FSignIn.SignedIn &&
                       FSignIn.HasRight(RightAccessCalendar);
  actAutoRefreshCalendar->SetEnabled(enabled);
  actAutoRefreshCalendar->SetVisible(enabled);
}

// ---- the database log ---------------------------------------------------------------

void Tdm::LogDatabaseMessage(const WideString& Text) {
  // The file name is worked out from the folders on each call, and the text is converted to UTF-8
  // before it is appended.
  AppendDatabaseLog(DatabaseLogFileName(FFolders), UTF8Encode(Text));
}
