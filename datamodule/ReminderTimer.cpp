// The reminder timer, the task reminders and the scheduler resources of the
// data module.
#include <algorithm>
#include <cmath>

#include "controls/plixRegistry.h"
#include "datamodule/DatabaseState.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win/FastIniFile.h"
#include "platform/win/Files.h"

namespace {

// One chime: whether it is on, the minute it sounds at, its sound file and
// its text.
struct TChime {
  bool On;
  Integer Minute;
  // Points into Settings and owns nothing, so a chime must not outlive the tick that builds it.
  const WideString* FileName;
  const char16_t* Text;
};

// These are prefixes of column names in Resources, not display text, so they must not be
// translated. Index 0 is Monday, as in the day arrays of TdvResData.
const char16_t* const WeekDays[7] = {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"};

}  // namespace

// The timer tick and the loading of task reminders both take their time from here, so a
// substituted clock moves the chimes, the refresh and the reminders together.
TDateTime Tdm::ReminderNow() { return ReminderClock != nullptr ? ReminderClock->Now() : Now(); }

void Tdm::StartReminderTimer() {
  if (ReminderTimer != nullptr) ReminderTimer->SetEnabled(true);
}

void Tdm::StopReminderTimer() {
  if (ReminderTimer != nullptr) ReminderTimer->SetEnabled(false);
}

// Leaves both pointers null rather than the lists empty. The timer tick tests TaskReminders for
// null before walking it, and the load methods create the lists again.
void Tdm::ClearCalendarLists() {
  TaskReminders.reset();
  SchedulerResources.reset();
}

// One tick works in a fixed order: home page, chimes, calendar refresh, scheduler reminders, task
// reminders. An exception in an earlier step ends the tick, and the later steps wait for the next
// one.
void Tdm::ReminderTimerTimer() {
  for (const char* name : {"DayViewEvents", "TaskEvents", "Folders", "Contacts"})
    if (!Table(name).GetActive()) return;
  // Do Not Disturb holds back the whole tick, the calendar refresh included, not just sounds and
  // alerts. Task reminders passed over this way stay unshown and come up on a later tick.
  if (!FSignIn.SignedIn || Settings.DoNotDisturb) return;

  const TDateTime now = ReminderNow();
  Word hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(now, hour, minute, second, msec);

  if (minute == 0 && ReminderShell != nullptr) ReminderShell->ShowTodayOnHomePage();

  // Built anew on each tick, so changed settings count at once. The custom value is compared with
  // the minute of the hour: 20 sounds at twenty past. If it is 15, both it and the quarter-past
  // chime can sound.
  const TChime chimes[] = {
      {Settings.PlayChime_Custom, Settings.PlayChime_Custom_intervalmins, &Settings.PlayChime_Custom_filename,
       u"This is your custom chime reminder."},
      {Settings.PlayChime_60, 0, &Settings.PlayChime_60_filename, u"This is your hourly chime reminder."},
      {Settings.PlayChime_15, 15, &Settings.PlayChime_15_filename,
       u"This is your quarter past hour chime reminder."},
      {Settings.PlayChime_30, 30, &Settings.PlayChime_30_filename, u"This is your half hour chime reminder."},
      {Settings.PlayChime_45, 45, &Settings.PlayChime_45_filename,
       u"This is your quarter to the hour chime reminder."},
  };
  for (const TChime& chime : chimes) {
    if (!chime.On || chime.Minute != minute) continue;
    // This test comes before the alert, so a chime whose sound file is missing shows no text
    // either.
    if (!FileExists(UTF8Encode(*chime.FileName))) continue;
    if (Settings.ShowChimeAlert && ReminderShell != nullptr) {
      ReminderShell->SetStatusText(chime.Text);
      ReminderShell->ShowAlert(chime.Text, ChimeAlertKind);
    }
    if (ChimeSound != nullptr) ChimeSound->PlayAsync(*chime.FileName);
  }

  // Whole minutes since the last check; more than the setting's refreshes.
  const double minutesSince = std::floor((now - LastCalendarCheck) * 24.0 * 60.0 + 1e-6);
  // The comparison is strict on whole minutes: with a setting of 5 and a last check at 10:00,
  // 10:05 gives 5 and does nothing, while 10:06 gives 6 and refreshes. The small addend above
  // keeps a difference of exactly five minutes from being floored to 4 by rounding.
  if (FSignIn.HasRight(RightAccessCalendar) && actAutoRefreshCalendar->Checked() && !CalendarRefreshing &&
      !CalendarLoading && minutesSince > Settings.AutoRefreshCalendarMins) {
    // Keeps a tick that arrives during the reload from starting a second one. Both the normal and
    // the failing path must clear it, or the automatic refresh would stay off.
    CalendarRefreshing = true;
    try {
      if (ReminderShell != nullptr) {
        ReminderShell->SetStatusText(u"Auto Checking Calendar...");
        ReminderShell->SetBusyCursor(true);
        ReminderShell->SetStatusText(u"Auto Checking Calendar Events...");
        ReminderShell->ReloadCalendarEvents();
        ReminderShell->SetStatusText(u"Auto Checking Calendar Tasks...");
        ReminderShell->AddCalendarTasks();
        ReminderShell->SetStatusText(u"Auto Checking Calendar Contacts...");
        ReminderShell->AddCalendarContactDates();
        ReminderShell->SetStatusText(u"Auto Checking Calendar Journals...");
        ReminderShell->AddCalendarJournalDates();
        ReminderShell->SetStatusText(u"");
        ReminderShell->SetBusyCursor(false);
      }
    } catch (...) {
      // A failed load leaves the cursor and the flag as they were before.
      if (ReminderShell != nullptr) {
        ReminderShell->SetStatusText(u"");
        ReminderShell->SetBusyCursor(false);
      }
      CalendarRefreshing = false;
      // The failed attempt counts as a check too, so the next try comes after the full interval
      // instead of on the next tick.
      LastCalendarCheck = now;
      throw;
    }
    CalendarRefreshing = false;
    LastCalendarCheck = now;
  }

  // The calendar's reminders tick with this clock too; the store's filter
  // decides which of them fall due this minute.
  if (FSchedulerDBStorage && !CalendarLoading) FSchedulerDBStorage->Reminders().Check(now);

  if (FSignIn.HasRight(RightAccessTasks) && Table("DayViewEvents").GetActive() && TaskReminders &&
      !LoadingTaskReminders) {
    CheckingTaskReminders = true;
    bool handed = false;
    try {
      // The list is loaded in ascending reminder order, so walking it backwards hands over the
      // latest reminder first. One set for exactly this moment is not yet due, since its time must
      // lie before now.
      for (auto it = TaskReminders->rbegin(); it != TaskReminders->rend(); ++it) {
        TCalalarms& alarm = *it;
        if (alarm.Shown || !(alarm.ReminderTime > 0) || !(alarm.ReminderTime < now)) continue;
        // The window is made only when the first reminder falls due, then kept and reused by later
        // ticks.
        if (!FTaskReminderWindow && TaskReminderWindowFactory) FTaskReminderWindow = TaskReminderWindowFactory();
        if (FTaskReminderWindow)
          FTaskReminderWindow->AddReminder(alarm.RowKind, alarm.Id, alarm.AlarmFileName, alarm.Due, alarm.Notes,
                                           alarm.Subject);
        // Marks the entry in the list itself, hence the reference above; on a copy the mark would
        // be lost and the reminder handed over again on the next tick.
        alarm.Shown = true;
        handed = true;
      }
      // Shown once after the loop, so several reminders due together appear in one go.
      if (handed && FTaskReminderWindow) FTaskReminderWindow->ShowWindow();
    } catch (...) {
      CheckingTaskReminders = false;
      throw;
    }
    CheckingTaskReminders = false;
  }
}

// Replaces the list the timer tick works through. When a precondition fails, the previous list
// stays as it is. LoadingTaskReminders blocks a nested load and keeps the tick off the list while
// it is being refilled.
void Tdm::LoadTaskReminders() {
  if (LoadingTaskReminders || !FVxOrg->GetConnected() || !Table("DayViewEvents").GetActive() ||
      !FSignIn.HasRight(RightAccessTasks))
    return;
  LoadingTaskReminders = true;
  try {
    if (!TaskReminders) TaskReminders = std::make_unique<std::vector<TCalalarms>>();
    TaskReminders->clear();
    const TDateTime now = ReminderNow();
    TPlixDBQuery query(FVxOrg.get());
    query.SetDatabaseName(FVxOrg->DatabaseName());
    query.GetSQL().SetText(WideString(u"SELECT * FROM TaskEvents WHERE ") +
                           u"( ReminderDate>=:ReminderDate1 ) and ( ReminderDate<=:ReminderDate2 ) " +
                           u"ORDER BY ReminderDate;");
    // The range runs from midnight 60 days back to exactly 24 hours ahead: for now = 45000.75 it
    // is 44940.0 to 45001.75. A reminder further ahead comes in only with a later load.
    query.ParamByName("ReminderDate1")->SetAsDateTime(std::floor(now) - 60);
    query.ParamByName("ReminderDate2")->SetAsDateTime(now + 1);
    query.Open();
    for (query.First(); !query.GetEof(); query.Next()) {
      const TDateTime reminder = query.GetDateTime("ReminderDate");
      // Leaves out rows without a real date: a bare time such as 0.5 truncates to 0.
      if (!(std::trunc(reminder) > 0)) continue;
      TCalalarms alarm;
      alarm.Id = query.GetInteger("id");
      alarm.IdCopy = alarm.Id;
      alarm.Subject = query.GetWideString("Subject");
      alarm.Notes = query.GetWideMemo("Notes");
      alarm.AlarmFileName = query.GetWideString("AlarmFileName");
      const TDateTime due = query.GetDateTime("DueDate");
      // A task without a due date is shown as due at its reminder time.
      alarm.Due = due > 0 ? due : reminder;
      alarm.ReminderTime = reminder;
      TaskReminders->push_back(alarm);
    }
  } catch (...) {
    LoadingTaskReminders = false;
    throw;
  }
  LoadingTaskReminders = false;
}

// Rebuilds the resource list and the scheduler storage side by side. Both are emptied before the
// query, so without a connection they end up empty. BeginUpdate needs its EndUpdate on the failing
// path as well.
void Tdm::LoadSchedulerResources() {
  if (SchedulerStorage != nullptr) {
    SchedulerStorage->BeginUpdate();
    SchedulerStorage->ClearResources();
  }
  SchedulerResources = std::make_unique<std::vector<TdvResData>>();
  try {
    if (FVxOrg->GetConnected()) {
      TPlixDBQuery query(FVxOrg.get());
      query.SetDatabaseName(FVxOrg->DatabaseName());
      // The column name is quoted with the connection's own quote characters, as these differ
      // between database back ends. Resources not marked visible are never loaded.
      query.GetSQL().SetText(u"SELECT * FROM Resources where Resources." + AnsiToWide(FVxOrg->OpenQuote()) +
                             u"Visible" + AnsiToWide(FVxOrg->CloseQuote()) + u"=TRUE ORDER BY Caption; ");
      query.Open();
      // The built-in administrator (whose status is none of the table's)
      // sees every calendar, as the administrators and managers do.
      const bool seesAll = FSignIn.UserStatus == 1 || FSignIn.UserStatus == 2 || FSignIn.IsAdministrator ||
                           FSignIn.IsManager;
      for (query.First(); !query.GetEof(); query.Next()) {
        // A user who may not see everything gets the calendar with their own key and those in
        // their links. A row with an empty id is loaded only for those who see all.
        const WideString resourceID = query.GetWideString("ResourceID");
        // A granted calendar is one whose id occurs in the links text, as
        // the reminder filter of the calendar tests it.
        if (!seesAll && (resourceID.empty() || resourceID != FSignIn.UserResourceKey) &&
            (resourceID.empty() || Pos(resourceID, FSignIn.UserTimeBlockLinks) == 0))
          continue;
        TdvResData data;
        data.Id = query.GetInteger("id");
        data.ResourceID = resourceID;
        data.Caption = query.GetWideString("Caption");
        data.Notes = query.GetWideMemo("Notes");
        data.TitleColor = query.GetInteger("TitleColor");
        data.Color = query.GetInteger("Color");
        data.ImageIndex = query.GetInteger("ImageIndex");
        data.Visible = query.GetBoolean("Visible");
        // Counts loaded rows, not rows read: if the second of three is skipped, the others get
        // positions 0 and 1.
        data.Position = static_cast<Integer>(SchedulerResources->size());
        for (int day = 0; day < 7; ++day) {
          const AnsiString prefix = UTF8Encode(WeekDays[day]);
          data.IsWorkDay[day] = query.GetBoolean(prefix + "_IsWorkDay");
          data.DayBegins[day] = query.GetDateTime(prefix + "_DayBegins");
          data.DayEnds[day] = query.GetDateTime(prefix + "_DayEnds");
        }
        data.URL = query.GetWideString("URL");
        SchedulerResources->push_back(data);
        if (SchedulerStorage != nullptr)
          SchedulerStorage->AddResource(data.Caption, data.ResourceID, data.Visible, data.Color);
      }
    }
  } catch (...) {
    if (SchedulerStorage != nullptr) SchedulerStorage->EndUpdate();
    throw;
  }
  if (SchedulerStorage != nullptr) SchedulerStorage->EndUpdate();
  // Comes after EndUpdate, so the shell refreshes from the finished storage.
  if (ReminderShell != nullptr) ReminderShell->RefreshCalendarResources();
}

namespace {

// The id is the user's text: escaped, so that "=", a bracket or a line break
// in it can neither break the line nor write another resource's key.
AnsiString ResourceKey(TSchedulerStorage& Storage, Integer Index, const char* Suffix) {
  // Keyed by resource id, not by index, so a saved state still finds its resource after the order
  // changes. Loading and saving both build their keys here and must go on doing so.
  return "Resource." + IniNameFromData(UTF8Encode(Storage.ResourceID(Index))) + Suffix;
}

}  // namespace

// Applies the saved visibility and order to the resources already in the storage, so it has to run
// after they are loaded. Text is only tested for being empty.
void Tdm::LoadResourceStates(const WideString& Text) {
  const AnsiString section = DatabaseStateSection(FVxOrg->GetDatabaseFileName(), FVxOrg->DatabaseName(),
                                                  UserResourceId, false);
  if (section.empty() || Text.empty() || SchedulerStorage == nullptr) return;
  TSchedulerStorage& storage = *SchedulerStorage;
  const Integer count = storage.ResourceCount();
  // One slot for each position, holding the id that belongs there; an empty slot means that no
  // resource claimed it.
  std::vector<WideString> order(static_cast<size_t>(std::max<Integer>(count, 0)));
  TplixRegistry store(FFolders.DatabaseStatesFileName());
  const bool open = store.KeyExists(section) && store.OpenKey(section, false);
  for (Integer i = 0; i < count; ++i) {
    if (storage.ResourceID(i).empty()) continue;
    const AnsiString visible = ResourceKey(storage, i, ".Visible");
    // A resource with no saved state is shown, as is every resource with an id when the section
    // does not exist.
    storage.SetResourceVisible(i, open && store.ValueExists(visible) ? store.ReadBool(visible) : true);
    const AnsiString position = ResourceKey(storage, i, ".Position");
    const Integer at = open && store.ValueExists(position) ? store.ReadInteger(position) : 0;
    // A saved position beyond the present count, such as 7 with five resources, is ignored, and
    // that resource ends up behind those that are moved.
    if (at >= 0 && at < count) order[static_cast<size_t>(at)] = storage.ResourceID(i);
  }
  if (open) store.CloseKey();
  // Going backwards puts slot 0 in front at the end: for A, B, C the moves are C, B, A. The index
  // is looked up by id each time because every move shifts the others.
  for (auto slot = order.rbegin(); slot != order.rend(); ++slot) {
    if (slot->empty()) continue;
    for (Integer i = 0; i < storage.ResourceCount(); ++i)
      if (storage.ResourceID(i) == *slot) {
        storage.MoveToFirst(i);
        break;
      }
  }
}

void Tdm::SaveResourceStates(const WideString& Text) {
  const AnsiString section = DatabaseStateSection(FVxOrg->GetDatabaseFileName(), FVxOrg->DatabaseName(),
                                                  UserResourceId, false);
  if (section.empty() || Text.empty() || SchedulerStorage == nullptr) return;
  TplixRegistry store(FFolders.DatabaseStatesFileName());
  if (!store.OpenKey(section, true)) return;
  TSchedulerStorage& storage = *SchedulerStorage;
  for (Integer i = 0; i < storage.ResourceCount(); ++i) {
    // Without an id there is no key of its own; all such resources would write to the same one.
    if (storage.ResourceID(i).empty()) continue;
    store.WriteBool(ResourceKey(storage, i, ".Visible"), storage.ResourceVisible(i));
    // The current index is the position, so the order on screen is saved simply by walking the
    // storage.
    store.WriteInteger(ResourceKey(storage, i, ".Position"), i);
    // LoadResourceStates does not read the name back.
    store.WriteString(ResourceKey(storage, i, ".Name"), UTF8Encode(storage.DisplayName(i)));
  }
  store.CloseKey();
  store.Close();
}

void Tdm::CreateReminderTimer() {
  ReminderTimer = new TTimer(this);
  ReminderTimer->SetName("ReminderTimer");
  // Created switched off; ticks begin only once the LoadTaskReminders hook below has run.
  ReminderTimer->SetEnabled(false);
  ReminderTimer->SetInterval(ReminderTimerInterval);
  ReminderTimer->OnTimer = [this](TObject*) { ReminderTimerTimer(); };
  // Counts creation as a check, so the first automatic refresh waits a full interval.
  LastCalendarCheck = ReminderNow();
  Hooks.StopReminderTimer = [this] { StopReminderTimer(); };
  // Loads before starting, so the first tick finds the list filled. A load that returns early
  // still starts the timer, while one that throws does not.
  Hooks.LoadTaskReminders = [this] {
    LoadTaskReminders();
    StartReminderTimer();
  };
  // The mail lists join here once the mail is built.
  Hooks.ClearRuntimeLists = [this] { ClearCalendarLists(); };
}
