// The data module's minute timer (chimes, calendar refresh, task reminders),
// the task reminder list and the scheduler resources with their per-user
// states, on a clock, a sound sink, a storage and windows of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/support/TestFolder.h"

namespace {

// Time moves only when a test sets it, so everything one tick decides rests on the same instant.
class TFixedClock : public TReminderClock {
public:
  TDateTime Now() override { return Time; }
  TDateTime Time = 0;
};

// Keeps the file names instead of playing them, so the number of entries is the number of sounds
// started.
class TRecordingSound : public TChimeSoundSink {
public:
  void PlayAsync(const WideString& FileName) override { Played.push_back(UTF8Encode(FileName)); }
  std::vector<std::string> Played;
};

// Everything the timer tells the windows, in order, as text.
class TRecordingShell : public TReminderShell {
public:
  void SetStatusText(const WideString& Text) override { Log.push_back("status '" + UTF8Encode(Text) + "'"); }
  void ShowAlert(const WideString& Text, Integer Kind) override {
    Log.push_back("alert " + std::to_string(Kind) + " '" + UTF8Encode(Text) + "'");
  }
  void ShowTodayOnHomePage() override { Log.push_back("today"); }
  void ReloadCalendarEvents() override { Log.push_back("events"); }
  void AddCalendarTasks() override { Log.push_back("tasks"); }
  void AddCalendarContactDates() override { Log.push_back("contacts"); }
  void AddCalendarJournalDates() override { Log.push_back("journals"); }
  // Logged among the other calls, so a test can check that the cursor is set back, and after which
  // step.
  void SetBusyCursor(bool On) override { Log.push_back(On ? "busy" : "normal"); }
  void RefreshCalendarResources() override { Log.push_back("refresh resources"); }
  std::vector<std::string> Log;
};

// The data module owns the window it gets from the factory. The entries go to a log of the
// fixture, so a test can read them without reaching the window.
class TRecordingReminderWindow : public TTaskReminderWindow {
public:
  explicit TRecordingReminderWindow(std::vector<std::string>& Log) : FLog(Log) {}
  void AddReminder(Integer RowKind, Integer Id, const WideString& AlarmFileName, TDateTime Due,
                   const WideString& Notes, const WideString& Subject) override {
    // Due is a count of days. Times 24 * 60 and rounded it becomes whole minutes, which hides the
    // small errors of the fraction; the test rounds its expected values the same way.
    FLog.push_back("add " + std::to_string(RowKind) + " " + std::to_string(Id) + " " + UTF8Encode(Subject) + " " +
                   UTF8Encode(Notes) + " " + UTF8Encode(AlarmFileName) + " due " +
                   std::to_string(static_cast<long long>(std::llround(Due * 24 * 60))));
  }
  void ShowWindow() override { FLog.push_back("show"); }

private:
  std::vector<std::string>& FLog;
};

struct TStoredResource {
  WideString Caption;
  WideString ResourceID;
  bool Visible;
  Integer Color;
};

// Holds the resources in a plain vector, whose order is the display order the tests compare. An
// Index is not checked, so callers must stay within 0 to ResourceCount() - 1.
class TListStorage : public TSchedulerStorage {
public:
  // Depth counts the updates still open; a test finding 0 after a load knows that every begin had
  // its end.
  void BeginUpdate() override { ++Depth; }
  void EndUpdate() override { --Depth; }
  void ClearResources() override { Resources.clear(); }
  void AddResource(const WideString& Caption, const WideString& ResourceID, bool Visible, Integer Color) override {
    Resources.push_back({Caption, ResourceID, Visible, Color});
  }
  Integer ResourceCount() override { return static_cast<Integer>(Resources.size()); }
  WideString ResourceID(Integer Index) override { return Resources[static_cast<size_t>(Index)].ResourceID; }
  WideString DisplayName(Integer Index) override { return Resources[static_cast<size_t>(Index)].Caption; }
  bool ResourceVisible(Integer Index) override { return Resources[static_cast<size_t>(Index)].Visible; }
  void SetResourceVisible(Integer Index, bool Visible) override {
    Resources[static_cast<size_t>(Index)].Visible = Visible;
  }
  void MoveToFirst(Integer Index) override {
    // A copy, not a reference, because erase shifts the elements. The resources that stood before
    // Index move back by one: moving index 2 of A B C gives C A B, so an index taken earlier may
    // then name another resource.
    const TStoredResource moved = Resources[static_cast<size_t>(Index)];
    Resources.erase(Resources.begin() + Index);
    Resources.insert(Resources.begin(), moved);
  }
  // Each resource gives its id, a "-" when hidden, and a blank. One without an id gives only the
  // blank, which is why some expected texts end in two.
  std::string Order() const {
    std::string order;
    for (const TStoredResource& r : Resources) order += UTF8Encode(r.ResourceID) + (r.Visible ? "" : "-") + " ";
    return order;
  }
  std::vector<TStoredResource> Resources;
  Integer Depth = 0;
};

// 2026-03-02 10:00, a Monday.
const TDateTime kReminderDay = EncodeDate(2026, 3, 2);
// Adds the time to midnight of kReminderDay as a fraction of a day: 10:30 is 630 / 1440 = 0.4375.
TDateTime At(Integer Hour, Integer Minute) { return kReminderDay + (Hour * 60 + Minute) / (24.0 * 60.0); }

// A data module signed in as the administrator on the tables the timer
// needs, with the test's clock, sound, windows and storage.
class TReminderFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ConnectWithTables(Dm(), under.Folder / "reminders.vxm",
                      {"DayViewEvents", "TaskEvents", "Folders", "Contacts", "Resources"});
    under.SignInAsAdministrator();
    // The data module gets the addresses of fixture members, not ownership. As under is declared
    // first, it is destroyed after them, so no tick may run once the test is over.
    Dm().ReminderClock = &Clock;
    Dm().ChimeSound = &Sound;
    Dm().ReminderShell = &Shell;
    Dm().SchedulerStorage = &Storage;
    // Counts its calls, so a test can tell one window used again from a new one for each tick.
    Dm().TaskReminderWindowFactory = [this] {
      ++WindowsMade;
      return std::make_unique<TRecordingReminderWindow>(WindowLog);
    };
    SoundFile = under.Folder / "chime.wav";
    // Four letters are enough: the sound sink records only the name, but a chime stays silent when
    // its file does not exist.
    std::ofstream(SoundFile) << "RIFF";
    TAppSettings& s = Dm().Settings;
    // All five chimes share one file, so the names in Sound.Played do not tell which chime rang;
    // the texts in the shell's log do.
    for (WideString* f : {&s.PlayChime_Custom_filename, &s.PlayChime_60_filename, &s.PlayChime_15_filename,
                          &s.PlayChime_30_filename, &s.PlayChime_45_filename})
      *f = UTF8Decode(SoundFile);
    s.DoNotDisturb = false;
    Clock.Time = At(10, 0);
    // Starts the refresh interval at the test's own 10:00. An older time could make the first tick
    // refresh the calendar and add its lines to the shell's log.
    Dm().LastCalendarCheck = Clock.Time;
  }
  void TearDown() override { Disconnect(Dm()); }

  Tdm& Dm() { return under.Dm; }
  // Calls the timer's handler directly instead of waiting a minute for it. The clock has to be set
  // first, because the handler reads it.
  void Tick(TDateTime Time) {
    Clock.Time = Time;
    Dm().ReminderTimerTimer();
  }
  // A Due of 0 stands for a task without a due date. The notes are "n" and the id, so a logged
  // reminder shows which row its texts came from.
  void AddTask(Integer Id, TDateTime Reminder, TDateTime Due, const std::string& Subject) {
    TPlixDBQuery q(&Dm().VxOrg());
    q.SetDatabaseName(Dm().VxOrg().DatabaseName());
    q.GetSQL().SetText(u"INSERT INTO TaskEvents (id, Subject, Notes, AlarmFileName, ReminderDate, DueDate) "
                       u"VALUES (:id, :Subject, :Notes, :Alarm, :Reminder, :Due)");
    q.ParamByName("id")->SetAsInteger(Id);
    q.ParamByName("Subject")->SetAsWideString(UTF8Decode(Subject));
    q.ParamByName("Notes")->SetAsWideString(u"n" + UTF8Decode(std::to_string(Id)));
    q.ParamByName("Alarm")->SetAsWideString(u"a.wav");
    q.ParamByName("Reminder")->SetAsDateTime(Reminder);
    q.ParamByName("Due")->SetAsDateTime(Due);
    q.ExecSQL();
  }
  // The color is ten times the id and only Monday is set as a work day, so the resources test can
  // check that the fields of a row stay together.
  void AddResource(Integer Id, const std::string& ResourceID, const std::string& Caption, bool Visible) {
    TPlixDBQuery q(&Dm().VxOrg());
    q.SetDatabaseName(Dm().VxOrg().DatabaseName());
    q.GetSQL().SetText(u"INSERT INTO Resources (id, ResourceID, Caption, Visible, Color, Mon_IsWorkDay) "
                       u"VALUES (:id, :rid, :cap, :vis, :color, :mon)");
    q.ParamByName("id")->SetAsInteger(Id);
    q.ParamByName("rid")->SetAsWideString(UTF8Decode(ResourceID));
    q.ParamByName("cap")->SetAsWideString(UTF8Decode(Caption));
    q.ParamByName("vis")->SetAsBoolean(Visible);
    q.ParamByName("color")->SetAsInteger(Id * 10);
    q.ParamByName("mon")->SetAsBoolean(true);
    q.ExecSQL();
  }

  TDataModuleUnderTest under;
  TFixedClock Clock;
  TRecordingSound Sound;
  TRecordingShell Shell;
  TListStorage Storage;
  std::vector<std::string> WindowLog;
  Integer WindowsMade = 0;
  std::string SoundFile;
};

TEST_F(TReminderFixture, ChimesSoundAtTheirMinutesOnly) {
  struct TCase {
    const char* Name;
    std::function<void(TAppSettings&)> Setup;
    bool SoundFileExists;
    // The minutes of two hours (0 to 119) at which a sound played.
    std::vector<Integer> Sounded;
  };
  // Switches the quarters off, so that the sounds heard are the custom chime's. An interval of 5
  // rings at 5 minutes past the hour and not again at 10 or 15.
  auto onlyCustom = [](TAppSettings& s) {
    s.PlayChime_60 = s.PlayChime_15 = s.PlayChime_30 = s.PlayChime_45 = false;
    s.PlayChime_Custom = true;
    s.PlayChime_Custom_intervalmins = 5;
  };
  const TCase cases[] = {
      {"custom interval 5 is minute 5 of each hour", onlyCustom, true, {5, 65}},
      {"the four quarters", [](TAppSettings&) {}, true, {0, 15, 30, 45, 60, 75, 90, 105}},
      {"a missing sound file silences", [](TAppSettings&) {}, false, {}},
      {"do not disturb stops everything", [](TAppSettings& s) { s.DoNotDisturb = true; }, true, {}},
      {"nothing switched on", [](TAppSettings& s) { s.PlayChime_60 = s.PlayChime_15 = s.PlayChime_30 = s.PlayChime_45 = false; },
       true, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The settings are copied before Setup changes them and put back at the end of the round, so
    // no case inherits another's switches.
    TAppSettings saved = Dm().Settings;
    c.Setup(Dm().Settings);
    // Only the names change, not the switches, so silence in this case comes from the absent file
    // alone.
    if (!c.SoundFileExists)
      for (WideString* f : {&Dm().Settings.PlayChime_60_filename, &Dm().Settings.PlayChime_15_filename,
                            &Dm().Settings.PlayChime_30_filename, &Dm().Settings.PlayChime_45_filename})
        *f = UTF8Decode(under.Folder / "none.wav");
    // Two hours of ticks could otherwise pass the refresh interval and mix calendar lines into the
    // log.
    Dm().actAutoRefreshCalendar->SetChecked(false);
    std::vector<Integer> sounded;
    // Ticks once for each minute from 10:00 to 11:59; m = 65 is At(11, 5). Comparing the sizes
    // notes a minute once even if two chimes ring in it.
    for (Integer m = 0; m < 120; ++m) {
      const size_t before = Sound.Played.size();
      Tick(At(10 + m / 60, m % 60));
      if (Sound.Played.size() > before) sounded.push_back(m);
    }
    EXPECT_EQ(sounded, c.Sounded);
    // A chime that stays silent must not show its alert either. Other entries are not ruled out,
    // such as the "today" logged on the full hour.
    if (c.Sounded.empty()) {
      EXPECT_TRUE(std::none_of(Shell.Log.begin(), Shell.Log.end(),
                               [](const std::string& e) { return e.rfind("alert", 0) == 0; }));
    }
    Dm().Settings = saved;
    Sound.Played.clear();
    Shell.Log.clear();
  }
}

TEST_F(TReminderFixture, ChimeTextsGoToStatusLinesAndAlerts) {
  Dm().Settings.PlayChime_Custom = true;
  // 7 is none of the quarter minutes, so each tick below rings exactly one chime and logs one
  // text.
  Dm().Settings.PlayChime_Custom_intervalmins = 7;
  Dm().actAutoRefreshCalendar->SetChecked(false);
  const struct {
    Integer Minute;
    const char* Text;
  } cases[] = {{7, "This is your custom chime reminder."},
               {0, "This is your hourly chime reminder."},
               {15, "This is your quarter past hour chime reminder."},
               {30, "This is your half hour chime reminder."},
               {45, "This is your quarter to the hour chime reminder."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Minute);
    Shell.Log.clear();
    Sound.Played.clear();
    // The minutes run 7, 0, 15, so the clock once goes back: a chime depends on the minute it
    // reads, not on the time since the last tick.
    Tick(At(11, c.Minute));
    std::vector<std::string> expected;
    // On the full hour the home page is brought to the current day before the chime's own text
    // appears.
    if (c.Minute == 0) expected.push_back("today");
    expected.push_back(std::string("status '") + c.Text + "'");
    expected.push_back(std::string("alert 25 '") + c.Text + "'");
    EXPECT_EQ(Shell.Log, expected);
    EXPECT_EQ(Sound.Played, std::vector<std::string>{SoundFile});
  }
  // Without the alert setting the chime still sounds, silently on screen.
  Dm().Settings.ShowChimeAlert = false;
  // ShowChimeAlert governs the status line as well as the alert, so the log must stay empty while
  // one sound is still played.
  Shell.Log.clear();
  Sound.Played.clear();
  Tick(At(11, 30));
  EXPECT_TRUE(Shell.Log.empty());
  EXPECT_EQ(Sound.Played.size(), 1u);
}

TEST_F(TReminderFixture, CalendarRefreshAfterTheIntervalWithItsStatusTexts) {
  // With the quarter chimes off, the shell's log can be compared whole with the refresh steps.
  Dm().Settings.PlayChime_60 = Dm().Settings.PlayChime_15 = Dm().Settings.PlayChime_30 =
      Dm().Settings.PlayChime_45 = false;
  Dm().Settings.AutoRefreshCalendarMins = 30;
  // The full order of a refresh: each status text comes before its step, the cursor turns busy
  // after the first text, and the status line is cleared before the cursor is set back.
  const std::vector<std::string> refresh = {
      "status 'Auto Checking Calendar...'", "busy",
      "status 'Auto Checking Calendar Events...'", "events",
      "status 'Auto Checking Calendar Tasks...'", "tasks",
      "status 'Auto Checking Calendar Contacts...'", "contacts",
      "status 'Auto Checking Calendar Journals...'", "journals",
      "status ''", "normal"};
  struct TCase {
    const char* Name;
    Integer MinutesLater;
    std::function<void(Tdm&)> Setup;
    bool Refreshes;
  };
  const TCase cases[] = {
      {"30 whole minutes are not more than 30", 30, [](Tdm&) {}, false},
      {"31 minutes are", 31, [](Tdm&) {}, true},
      {"command unticked", 31, [](Tdm& d) { d.actAutoRefreshCalendar->SetChecked(false); }, false},
      {"an import holds the calendar", 31, [](Tdm& d) { d.CalendarRefreshing = true; }, false},
      {"the calendar loads", 31, [](Tdm& d) { d.CalendarLoading = true; }, false},
      {"no calendar right", 31, [](Tdm& d) { d.SignInState().UserRights[RightAccessCalendar + 3] = 0; }, false},
      {"nobody signed in", 31, [](Tdm& d) { d.SignInState().SignedIn = false; }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Signing in again restores what the last two cases take away, the calendar right and the
    // sign-in itself.
    under.SignInAsAdministrator();
    Dm().actAutoRefreshCalendar->SetChecked(true);
    Dm().CalendarRefreshing = Dm().CalendarLoading = false;
    // Counting from 10:01, the tick comes at 10:31 or 10:32. The elapsed minutes must exceed the
    // setting of 30, so only the second one refreshes.
    Dm().LastCalendarCheck = At(10, 1);
    Shell.Log.clear();
    c.Setup(Dm());
    // Read after Setup, because the import case sets the flag itself. A tick must leave that flag
    // on, and after a refresh of its own it must leave the flag off.
    const bool busy = Dm().CalendarRefreshing;
    Tick(At(10, 1 + c.MinutesLater));
    EXPECT_EQ(Shell.Log, c.Refreshes ? refresh : std::vector<std::string>{});
    // A tick held back keeps the old time, so the interval goes on counting and the refresh can
    // follow once the obstacle is gone. The exact comparison holds because both sides come from
    // the same calculation in At.
    EXPECT_EQ(Dm().LastCalendarCheck, c.Refreshes ? At(10, 1 + c.MinutesLater) : At(10, 1));
    EXPECT_EQ(Dm().CalendarRefreshing, busy);
  }
}

TEST_F(TReminderFixture, TaskRemindersOfTheWindowAreHandedOncePerLoad) {
  const TDateTime now = At(10, 0);
  // The offsets are days. Tasks 1 and 5 lie just outside the span that is loaded, at 61 days back
  // and 2 days ahead; tasks 2 and 4 lie inside, at 59 days back and half a day ahead.
  AddTask(1, now - 61, now - 50, "too old");
  AddTask(2, now - 59, 0, "old enough");
  AddTask(3, now - 1.0 / 24, now + 2, "an hour ago");
  AddTask(4, now + 0.5, now + 3, "tonight");
  AddTask(5, now + 2, now + 3, "too late");
  // The span is counted from the clock, so the clock is set before the load.
  Clock.Time = now;
  Dm().LoadTaskReminders();
  ASSERT_TRUE(Dm().TaskReminders);
  std::vector<Integer> ids;
  for (const TCalalarms& a : *Dm().TaskReminders) {
    ids.push_back(a.Id);
    // Every entry comes from the load as not yet shown, which the ticks below count on.
    EXPECT_FALSE(a.Shown);
    EXPECT_EQ(a.IdCopy, a.Id);
    EXPECT_EQ(a.RowKind, 1);
  }
  EXPECT_EQ(ids, (std::vector<Integer>{2, 3, 4}));
  EXPECT_EQ((*Dm().TaskReminders)[0].Due, (*Dm().TaskReminders)[0].ReminderTime) << "no due date: the reminder";

  Dm().actAutoRefreshCalendar->SetChecked(false);
  // At 10:01 tasks 2 and 3 are due; task 4 is in the list but waits until 22:00. The entries reach
  // the window from the last to the first, so 3 comes before 2, and one show follows them all.
  Tick(At(10, 1));
  const long long dueOf3 = std::llround((now + 2) * 24 * 60);
  // Task 2 has no due date, so the window is given its reminder time, 59 days back.
  const long long dueOf2 = std::llround((now - 59) * 24 * 60);
  EXPECT_EQ(WindowLog, (std::vector<std::string>{"add 1 3 an hour ago n3 a.wav due " + std::to_string(dueOf3),
                                                 "add 1 2 old enough n2 a.wav due " + std::to_string(dueOf2),
                                                 "show"}));
  WindowLog.clear();
  Tick(At(10, 2));
  EXPECT_TRUE(WindowLog.empty()) << "a reminder is handed once per load";
  Dm().LoadTaskReminders();
  Tick(At(10, 3));
  // Three entries are the two reminders and one show; task 4 is still not due at 10:03.
  EXPECT_EQ(WindowLog.size(), 3u) << "a reload makes due reminders appear again";
  EXPECT_EQ(WindowsMade, 1) << "one window, made on first use";
  EXPECT_FALSE(Dm().CheckingTaskReminders);
}

TEST_F(TReminderFixture, RemindersWaitForRightsAndTheReload) {
  // The reminder time of 9:00 has passed at every tick of this test, so only the obstacle of a
  // case can hold the task back.
  AddTask(7, At(9, 0), At(12, 0), "due");
  struct TCase {
    const char* Name;
    std::function<void(Tdm&)> Setup;
  };
  const TCase cases[] = {
      {"do not disturb", [](Tdm& d) { d.Settings.DoNotDisturb = true; }},
      {"a reload runs", [](Tdm& d) { d.LoadingTaskReminders = true; }},
      {"no tasks right", [](Tdm& d) { d.SignInState().UserRights[RightAccessTasks + 3] = 0; }},
      {"the calendar table closed", [](Tdm& d) { d.Table("DayViewEvents").SetActive(false); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The list is loaded before the obstacle is set up and must hold the task; otherwise an empty
    // list would explain the silence.
    Dm().LoadTaskReminders();
    ASSERT_EQ(Dm().TaskReminders->size(), 1u);
    c.Setup(Dm());
    Tick(At(10, 4));
    EXPECT_TRUE(WindowLog.empty());
    // Each obstacle is taken away again, whichever case set it, so the next round meets only its
    // own.
    Dm().Settings.DoNotDisturb = false;
    Dm().LoadingTaskReminders = false;
    under.SignInAsAdministrator();
    Dm().Table("DayViewEvents").SetActive(true);
  }
  // Without the tasks right the list is not rebuilt.
  Dm().TaskReminders->clear();
  // Task 7 is still in the table, so the list stays empty only because the load does nothing
  // without the right.
  Dm().SignInState().UserRights[RightAccessTasks + 3] = 0;
  Dm().LoadTaskReminders();
  EXPECT_TRUE(Dm().TaskReminders->empty());
}

TEST_F(TReminderFixture, UsersSeeTheResourcesTheyMay) {
  // The ids overlap on purpose: "A" and "B" both occur in "AB". The captions sort as Alice, Bob,
  // Carol, which gives A B AB, an order that neither the row ids nor the order of insertion would
  // give.
  AddResource(1, "AB", "Carol", true);
  AddResource(2, "A", "Alice", true);
  AddResource(3, "B", "Bob", true);
  AddResource(4, "H", "Hidden", false);
  struct TCase {
    const char* Name;
    Integer Status;
    const char* Own;
    const char* Permitted;
    std::string Seen;
  };
  const TCase cases[] = {
      {"status 1 sees all visible, by caption", 1, "A", "", "A B AB "},
      {"status 2 too", 2, "", "", "A B AB "},
      {"status 3 without granted calendars sees the own", 3, "A", "", "A "},
      {"status 3 with granted calendars", 3, "A", "B;AB", "A B AB "},
      {"a granted id occurs anywhere in the links", 3, "B", "AB", "A B AB "},
      {"the own id alone", 3, "AB", "B", "B AB "},
      {"no own id and none permitted", 3, "", "", ""},
      {"a hidden row stays hidden", 3, "H", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSignInState& state = Dm().SignInState();
    // Takes the administrator's standing away, so that the user's status decides. With status 3
    // the own id must match whole, while a granted one need only occur in the links: own "AB" does
    // not show "A", but granted "AB" does.
    state.IsAdministrator = false;
    state.UserStatus = c.Status;
    state.UserResourceKey = UTF8Decode(c.Own);
    state.UserTimeBlockLinks = UTF8Decode(c.Permitted);
    Shell.Log.clear();
    // A leftover entry that must be gone after the load, which shows that the storage is emptied
    // before it is filled.
    Storage.Resources.push_back({u"stale", u"stale", true, 0});
    Dm().LoadSchedulerResources();
    EXPECT_EQ(Storage.Order(), c.Seen);
    EXPECT_EQ(Storage.Depth, 0);
    EXPECT_EQ(Shell.Log, std::vector<std::string>{"refresh resources"});
    ASSERT_TRUE(Dm().SchedulerResources);
    std::string listed;
    Integer position = 0;
    for (const TdvResData& r : *Dm().SchedulerResources) {
      listed += UTF8Encode(r.ResourceID) + " ";
      // Positions count the resources listed, without gaps for the rows this user may not see.
      EXPECT_EQ(r.Position, position++);
      EXPECT_TRUE(r.Visible);
      EXPECT_EQ(r.Color, r.Id * 10);
      EXPECT_TRUE(r.IsWorkDay[0]);
      EXPECT_FALSE(r.IsWorkDay[1]);
    }
    EXPECT_EQ(listed, c.Seen);
  }
}

TEST_F(TReminderFixture, ResourceStatesKeepVisibilityAndOrderPerUser) {
  auto fill = [&] {
    // The last resource has no id and so no stored state: its order and visibility must never come
    // from the file.
    Storage.Resources = {{u"Ann", u"A", true, 0}, {u"Ben", u"B", true, 0}, {u"Cy", u"C", true, 0},
                         {u"No id", u"", true, 0}};
  };
  // The section that loading and saving use in this fixture. The text passed to both calls is no
  // part of its name; it only has to be non-empty.
  const AnsiString section = "reminders0";
  {
    // The block closes the store before the data module opens the same file.
    TplixRegistry store(Dm().Folders().DatabaseStatesFileName());
    ASSERT_TRUE(store.OpenKey(section, true));
    // Slots 2, 0 and 1 for A, B and C ask for the order B C A, which differs from the order fill
    // gives.
    store.WriteInteger("Resource.A.Position", 2);
    store.WriteInteger("Resource.B.Position", 0);
    store.WriteInteger("Resource.C.Position", 1);
    store.WriteBool("Resource.C.Visible", false);
    // This is the key an empty id would lead to. It must be ignored, so the resource without an id
    // stays visible.
    store.WriteBool("Resource..Visible", false);
    store.CloseKey();
    store.Close();
  }
  fill();
  Dm().LoadResourceStates(u"");
  EXPECT_EQ(Storage.Order(), "A B C  ") << "an empty text does nothing";
  Dm().LoadResourceStates(u"x");
  EXPECT_EQ(Storage.Order(), "B C- A  ");

  // A round trip through the file gives the same order and visibility; a
  // resource without id writes nothing.
  Dm().SaveResourceStates(u"x");
  {
    TplixRegistry store(Dm().Folders().DatabaseStatesFileName());
    ASSERT_TRUE(store.OpenKey(section, false));
    // What is saved is the index in the storage's current order, B C A, and the caption goes in
    // beside it.
    EXPECT_EQ(store.ReadInteger("Resource.B.Position"), 0);
    EXPECT_EQ(store.ReadInteger("Resource.A.Position"), 2);
    EXPECT_EQ(store.ReadString("Resource.C.Name"), "Cy");
    EXPECT_FALSE(store.ValueExists("Resource..Position"));
    store.CloseKey();
  }
  // Puts back the first order and makes all visible, so only the file can bring the saved state
  // back.
  fill();
  Dm().LoadResourceStates(u"x");
  EXPECT_EQ(Storage.Order(), "B C- A  ");

  // Out-of-range positions leave those resources in their order behind.
  {
    TplixRegistry store(Dm().Folders().DatabaseStatesFileName());
    ASSERT_TRUE(store.OpenKey(section, true));
    // Four resources have the slots 0 to 3, so 9 and -1 name none. C keeps its stored 1 and comes
    // first; A and B follow in list order.
    store.WriteInteger("Resource.B.Position", 9);
    store.WriteInteger("Resource.A.Position", -1);
    store.CloseKey();
    store.Close();
  }
  fill();
  Dm().LoadResourceStates(u"x");
  EXPECT_EQ(Storage.Order(), "C- A B  ");
}

// Resource ids are the user's text: one holding "]", "=", "%" or a line
// break keeps its own order and visibility through the file, and writes no
// key of another resource (the id "A" beside "A=B", the id "B" beside a line
// break before "B").
TEST_F(TReminderFixture, ResourceIdsWithIniCharactersRoundTrip) {
  auto fill = [&] {
    // Beside each awkward id stands the plain one it could be mistaken for: written raw, "A=B"
    // would read as the key of "A", and the line break would put "B" at the start of a line.
    Storage.Resources = {{u"Plain", u"A", true, 0},      {u"Equals", u"A=B", false, 0},
                         {u"Bracket", u"x]", true, 0},  {u"Break", u"line\nB", false, 0},
                         {u"Other", u"B", true, 0},     {u"Percent", u"A%3DB", true, 0},
                         {u"Section", u"\n[s]\n", false, 0}};
  };
  // Starts without a file, so the count of entries at the end sees this one save only.
  std::filesystem::remove(Dm().Folders().DatabaseStatesFileName());
  fill();
  const std::string before = Storage.Order();
  Dm().SaveResourceStates(u"x");
  // Read back in the reverse order: only the stored positions can restore it.
  std::reverse(Storage.Resources.begin(), Storage.Resources.end());
  // Undoes the hidden states too, so the comparison with before checks both what was stored and
  // how it is read.
  for (auto& r : Storage.Resources) r.Visible = true;
  Dm().LoadResourceStates(u"x");
  EXPECT_EQ(Storage.Order(), before);
  TplixRegistry store(Dm().Folders().DatabaseStatesFileName());
  ASSERT_TRUE(store.OpenKey("reminders0", false));
  // The plain ids keep their own positions in the list, 0 and 4, and were not overwritten by the
  // ids that resemble them.
  EXPECT_EQ(store.ReadInteger("Resource.A.Position"), 0);
  EXPECT_EQ(store.ReadInteger("Resource.B.Position"), 4);
  // "=" is written as %3D, and "%" itself as %25. Without the second rule the id "A=B" and the id
  // "A%3DB" would share one key.
  EXPECT_EQ(store.ReadString("Resource.A%3DB.Name"), "Equals");
  EXPECT_EQ(store.ReadString("Resource.A%253DB.Name"), "Percent");
  store.CloseKey();
  EXPECT_FALSE(store.KeyExists("s")) << "an id opened a section";
  const std::string text = FileContent(Dm().Folders().DatabaseStatesFileName());
  size_t lines = 0;
  for (size_t at = text.find("Resource."); at != std::string::npos; at = text.find("Resource.", at + 1)) ++lines;
  // Each resource writes three entries, position, visibility and name, so the seven give 21. A
  // different count means an entry was lost or an id spilled into one of its own.
  EXPECT_EQ(lines, 3 * Storage.Resources.size()) << text;
}

// Random resource lists and stored positions against the rule: the
// resources whose stored position names a slot come first in slot order (a
// later resource with the same slot takes it; a missing position is 0), the
// rest keep their order.
TEST_F(TReminderFixture, RandomResourceStatesMatchTheOrderRule) {
  // The two environment variables choose another run. All steps draw from one generator, so
  // repeating a failure takes the same seed and at least one step more than the reported number.
  const char* seedText = std::getenv("VX_RESOURCE_STATES_FUZZ_SEED");
  const char* stepsText = std::getenv("VX_RESOURCE_STATES_FUZZ_STEPS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 4107u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 60;
  std::mt19937 random(seed);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    // Gives 0 to 6 resources, so the empty list is tried too.
    const int count = static_cast<int>(random() % 7);
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) ids.push_back(random() % 5 == 0 ? "" : "R" + std::to_string(i));
    // The model of the stored order: each place holds the id that claimed it last, and an empty
    // text marks a free one.
    std::vector<std::string> slots(static_cast<size_t>(count));
    std::filesystem::remove(Dm().Folders().DatabaseStatesFileName());
    {
      TplixRegistry store(Dm().Folders().DatabaseStatesFileName());
      ASSERT_TRUE(store.OpenKey("reminders0", true));
      // No resource bears this id, so the entry must change nothing; it gives the section a value
      // even when no resource stores one.
      store.WriteInteger("Resource.none.Position", 0);
      for (const std::string& id : ids) {
        if (id.empty()) continue;
        // A resource without a stored position counts as position 0.
        int at = 0;
        if (random() % 4 != 0) {
          // Draws from -1 to count, so the values just outside both ends occur as well: with 3
          // resources, -1 to 3, of which 0 to 2 are slots.
          at = static_cast<int>(random() % (count + 2)) - 1;
          store.WriteInteger("Resource." + id + ".Position", at);
        }
        // A later id overwrites an earlier one: if R0 and R1 both claim 0, R1 gets the slot and R0
        // falls to the rest.
        if (at >= 0 && at < count) slots[static_cast<size_t>(at)] = id;
      }
      store.CloseKey();
      store.Close();
    }
    Storage.Resources.clear();
    for (const std::string& id : ids) Storage.Resources.push_back({UTF8Decode(id), UTF8Decode(id), true, 0});
    Dm().LoadResourceStates(u"x");
    std::string expected;
    // Marks the resources that hold a slot. Left unmarked are those pushed out of one, those with
    // a position out of range and those without an id.
    std::vector<bool> placed(ids.size(), false);
    for (const std::string& slot : slots) {
      if (slot.empty()) continue;
      expected += slot + " ";
      for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == slot) placed[i] = true;
    }
    // The rest follow in list order; an empty id adds only its blank, as Order writes it.
    for (size_t i = 0; i < ids.size(); ++i)
      if (!placed[i]) expected += ids[i] + " ";
    ASSERT_EQ(Storage.Order(), expected);
  }
}

TEST_F(TReminderFixture, TheTimerRunsFromSignInToClose) {
  ASSERT_NE(Dm().ReminderTimer, nullptr);
  EXPECT_EQ(Dm().ReminderTimer->Interval(), 60000u);
  EXPECT_FALSE(Dm().ReminderTimer->Enabled());
  // Through the hook, loading the reminders also starts the timer, which was still off after the
  // fixture's sign-in.
  Dm().Hooks.LoadTaskReminders();
  EXPECT_TRUE(Dm().ReminderTimer->Enabled());
  Dm().Hooks.StopReminderTimer();
  EXPECT_FALSE(Dm().ReminderTimer->Enabled());
  // Both lists are filled in first, so that the null pointers afterwards are the work of
  // ClearRuntimeLists.
  Dm().TaskReminders = std::make_unique<std::vector<TCalalarms>>();
  Dm().SchedulerResources = std::make_unique<std::vector<TdvResData>>();
  Dm().Hooks.ClearRuntimeLists();
  EXPECT_FALSE(Dm().TaskReminders);
  EXPECT_FALSE(Dm().SchedulerResources);
}

}  // namespace

namespace {

// The calendar's reminders tick with the timer, on the same clock as the
// task reminders: minute by minute from 10:13 to 10:16, a 10:14 reminder
// falls due once, at 10:14; dismissed it never comes back, snoozed it comes
// back after its span, and one posted after its minute stays silent.
TEST_F(TReminderFixture, CalendarRemindersFallDueAtTheirMinuteOnTheTimersClock) {
  TSchedulerReminders& reminders = Dm().SchedulerDBStorage().Reminders();
  std::vector<std::string> fired;
  std::string minute;
  // The data module's own handler is kept and called first by the one set below. A reminder it
  // reports as handled is not recorded, so fired holds only those it lets through.
  const auto filter = reminders.OnAlertReminder;
  ASSERT_TRUE(filter);
  reminders.OnAlertReminder = [&](TSchedulerDBStorage& S, TSchedulerReminder& R, bool& Handled) {
    filter(S, R, Handled);
    if (!Handled) fired.push_back(minute + " " + UTF8Encode(R.Event->Subject));
  };
  auto add = [&](const char16_t* Subject) {
    // The event starts at 10:30 and its reminder is set for 10:14, the second of the four ticks,
    // so the tick at 10:13 can show that nothing comes early.
    Dm().SchedulerDBStorage().AddEvent([&](TSchedulerEvent& e) {
      e.Subject = Subject;
      e.StartDate = At(10, 30);
      e.EndDate = At(11, 0);
      e.ReminderOn = true;
      e.ReminderDate = At(10, 14);
    });
  };
  add(u"dismissed");
  add(u"snoozed");
  add(u"kept");
  for (Integer m = 13; m <= 16; ++m) {
    minute = "10:" + std::to_string(m);
    if (m == 15) add(u"late");  // its minute has passed
    Tick(At(10, m));
    if (m != 14) continue;
    ASSERT_EQ(reminders.Count(), 3);
    // Dismissing takes the first item out of the list, so Items(0) on the next line is already the
    // snoozed one.
    reminders.Dismiss(reminders.Items(0));
    // The span is in days: 2 / 1440 is two minutes, so the reminder of 10:14 returns at 10:16 and
    // is not heard at 10:15.
    reminders.Snooze(reminders.Items(0), 2.0 / (24 * 60));
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"10:14 dismissed", "10:14 snoozed", "10:14 kept", "10:16 snoozed"}));
  // "kept" and "snoozed" are left. The late event never entered the list, and "kept" fired once
  // although it stayed there.
  ASSERT_EQ(reminders.Count(), 2);
  EXPECT_EQ(reminders.Items(0).Event->Subject, u"kept");
  // The due text is the data module's.
  EXPECT_EQ(reminders.DueText(reminders.Items(0), At(10, 16)), u"14 mins");
  // The text counts to the event's start at 10:30, not to the reminder's time: from 9:00 that is
  // 90 minutes. Once the start has passed, it gives the time since then as overdue.
  EXPECT_EQ(reminders.DueText(reminders.Items(0), At(9, 0)), u"1 hr 30 mins");
  EXPECT_EQ(reminders.DueText(reminders.Items(0), At(10, 30)), u"now");
  EXPECT_EQ(reminders.DueText(reminders.Items(0), At(10, 30) + 2), u"2 days OVERDUE");
}

}  // namespace
