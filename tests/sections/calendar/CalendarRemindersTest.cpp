// The two reminder windows on a real database: the calendar's (rows, the
// snooze list with its before-start entries, the detail, the commands, the
// keys, the kept selection, the refresh by the layer clock, its settings
// and picture) and the tasks' (the snooze intervals, dismissing and
// snoozing one row or all, what closing does, the rows of gone items, its
// settings and place), and both opened by the data module's minute timer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "DataModuleTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/AppFolders.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Kernel.h"
#include "sections/calendar/cxSchedulerReminderWindow.h"
#include "shell/TaskReminderForm.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace reminder_windows_test {

std::string U8(const WideString& Text) { return UTF8Encode(Text); }

std::string Shot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

const TDateTime Day = EncodeDate(2026, 3, 2);
const TDateTime Minute = 1.0 / 1440;

// The reminder time runs with the layer clock, from half past a minute so
// that each tick lands well inside its minute.
class TLayerClock : public TReminderClock {
public:
  TDateTime Now() override { return Base + static_cast<double>(GetTickCount() - Tick) / 86400000.0; }
  void Start(TDateTime At) {
    Base = At;
    Tick = GetTickCount();
  }
  TDateTime Base = 0;
  Cardinal Tick = 0;
};

class CalendarRemindersTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!Db.Begin("reminderwindows", "reminders.vxm")) return;
    dm->ReminderClock = &Clock;
  }
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->StopReminderTimer();
    dm->ReminderClock = nullptr;
    Db.End();
  }
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    fs::remove(dm->Folders().SettingsFileName());
    Exec(u"DELETE FROM DayViewEvents;");
    Exec(u"DELETE FROM TaskEvents;");
    dm->SchedulerDBStorage().Clear();
    Clock.Start(Day + 10.0 / 24 + 30.0 / 86400);
    TSignInState& state = dm->SignInState();
    state.SignedIn = true;
    state.UserRights.fill(1);
    state.UserResourceKey = u"ada";
    dm->Settings.AlarmOnTop = true;
    dm->Settings.IgnoreNotifyDays = false;
    dm->Settings.AlarmActionOnClose = 2;
    // The window tests let every due reminder fall due.
    Alert = dm->SchedulerDBStorage().Reminders().OnAlertReminder;
    dm->SchedulerDBStorage().Reminders().OnAlertReminder = nullptr;
  }
  void TearDown() override {
    if (dm == nullptr) return;
    dm->SchedulerDBStorage().Reminders().OnAlertReminder = Alert;
    if (TSchedulerReminderWindow* w = dm->SchedulerDBStorage().Reminders().Window()) w->CloseReminders();
    VclTest::RunPostedMessages();
  }
  static void Open() { ASSERT_TRUE(Db.Open()); }
  static void Exec(const WideString& Sql) { TCalendarSuiteDatabase::Exec(Sql); }
  // A stored event with its reminder on, Lead minutes before its start.
  static TSchedulerEvent& Event(const WideString& Subject, TDateTime Start, Integer Lead, bool Series = false) {
    return dm->SchedulerDBStorage().AddEvent([&](TSchedulerEvent& E) {
      E.Subject = Subject;
      E.Notes = Subject + u" notes";
      E.StartDate = Start;
      E.EndDate = Start + 1.0 / 24;
      E.ResourceID = u"ada";
      E.RecType = CalendarEventKind;
      E.ReminderOn = true;
      E.AlarmFileName = u"/sounds/" + Subject + u".wav";
      if (Series) {
        E.EventType = etPattern;
        E.Recurrence.OccurrenceLimit = 5;
      }
      E.SetReminderLead(Lead);
    });
  }
  static TcxSchedulerReminderForm* Check() {
    dm->SchedulerDBStorage().Reminders().Check(Clock.Now());
    return dynamic_cast<TcxSchedulerReminderForm*>(dm->SchedulerDBStorage().Reminders().Window());
  }
  static std::vector<std::string> Choices(TcxSchedulerReminderForm& W) {
    std::vector<std::string> out;
    for (Integer i = 0; i < W.cbSnoozeTime->Items()->Count(); ++i) out.push_back(U8(W.cbSnoozeTime->Items()->Strings(i)));
    return out;
  }
  static void SelectOnly(TcxSchedulerReminderForm& W, std::initializer_list<Integer> Rows) {
    for (Integer i = 0; i < W.lvItems->Items()->Count(); ++i) W.lvItems->Items()->Item(i)->SetSelected(false);
    for (Integer r : Rows) W.lvItems->Items()->Item(r)->SetSelected(true);
  }
  static Integer TaskId(const WideString& Subject, TDateTime Reminder, TDateTime Due) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"INSERT INTO TaskEvents (Subject, Notes, FolderId, Reminder, ReminderDate, DueDate) "
                       u"VALUES (:Subject, :Notes, 1, TRUE, :Reminder, :Due)");
    q.ParamByName("Subject")->SetAsWideString(Subject);
    q.ParamByName("Notes")->SetAsWideString(Subject + u" notes");
    q.ParamByName("Reminder")->SetAsDateTime(Reminder);
    q.ParamByName("Due")->SetAsDateTime(Due);
    q.ExecSQL();
    TPlixDBQuery id(&dm->VxOrg());
    id.SetDatabaseName(dm->VxOrg().DatabaseName());
    id.GetSQL().SetText(u"SELECT MAX(id) AS n FROM TaskEvents;");
    id.Open();
    return id.GetInteger("n");
  }
  struct TTaskRow {
    bool Found = false, Reminder = false;
    TDateTime At = 0;
  };
  static TTaskRow TaskRow(Integer Id) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT Reminder, ReminderDate FROM TaskEvents WHERE id = :Id;");
    q.ParamByName("Id")->SetAsInteger(Id);
    q.Open();
    if (q.GetEof()) return {};
    return {true, q.GetBoolean("Reminder"), q.GetDateTime("ReminderDate")};
  }
  static std::unique_ptr<TTaskReminderForm> TaskWindow() {
    auto w = std::make_unique<TTaskReminderForm>(nullptr);
    w->Dm = dm;
    w->Clock = [] { return Clock.Now(); };
    return w;
  }
  static inline TCalendarSuiteDatabase Db;
  static inline TLayerClock Clock;
  std::function<void(TSchedulerDBStorage&, TSchedulerReminder&, bool&)> Alert;
};

// ---- the calendar's window ----

TEST_F(CalendarRemindersTest, TheCalendarWindowListsItsRemindersAndTheSnoozeChoices) {
  const TDateTime now = Clock.Now();
  Event(u"Series", now + 12 * Minute, 15, true);
  Event(u"Dentist", now - 5 * Minute, 10);
  std::vector<std::string> played;
  TcxSchedulerReminderForm* w = Check();
  ASSERT_NE(w, nullptr);
  w->PlaySound = [&](const WideString& F) { played.push_back(U8(F)); };
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->FormStyle(), fsStayOnTop);
  EXPECT_EQ(U8(w->Caption()), "2 Reminders");
  EXPECT_EQ(U8(w->lvItems->Columns()->Items(0)->Caption()), "Subject");
  EXPECT_EQ(U8(w->lvItems->Columns()->Items(1)->Caption()), "Due in");
  ASSERT_EQ(w->lvItems->Items()->Count(), 2);
  EXPECT_EQ(U8(w->lvItems->Items()->Item(0)->Caption()), "Series");
  EXPECT_EQ(w->lvItems->Items()->Item(0)->ImageIndex(), 3);
  EXPECT_EQ(w->lvItems->Items()->Item(1)->ImageIndex(), 2);
  // The last row is selected at first.
  EXPECT_TRUE(w->lvItems->Items()->Item(1)->Selected());

  // One reminder twelve minutes ahead: three before-start entries, "5
  // minutes before start" chosen.
  SelectOnly(*w, {0});
  std::vector<std::string> expected = {"10 minutes before start", "5 minutes before start", "0 hours before start"};
  for (const TSnoozeChoice& c : CalendarSnoozeChoices) expected.push_back(U8(c.Caption));
  EXPECT_EQ(Choices(*w), expected);
  EXPECT_EQ(w->BeforeStartCount, 3);
  EXPECT_EQ(U8(w->cbSnoozeTime->Text()), "5 minutes before start");
  EXPECT_EQ(U8(w->lbEventCaption->Caption()), "Series");
  EXPECT_EQ(U8(w->lbEventStartTime->Caption()),
            "Start time: " + std::string(FormatDateTime("dddddd t", now + 12 * Minute)));
  EXPECT_EQ(U8(w->rveNoteDet->Text()), "Series notes");
  EXPECT_TRUE(w->btnOpen->Enabled());
  // Selecting it again plays again.
  SelectOnly(*w, {0});
  EXPECT_EQ(played, (std::vector<std::string>{"/sounds/Series.wav", "/sounds/Series.wav"}));

  // A started event: only the fixed entries, "10 minutes" chosen.
  SelectOnly(*w, {1});
  EXPECT_EQ(w->BeforeStartCount, 0);
  EXPECT_EQ(w->cbSnoozeTime->Items()->Count(), 20);
  EXPECT_EQ(U8(w->cbSnoozeTime->Text()), "10 minutes");
  EXPECT_NEAR(w->ChosenSnoozeSpan(), 10 * Minute, 1e-9);

  // Two rows: the count, no before-start entries, no Open.
  SelectOnly(*w, {0, 1});
  EXPECT_EQ(U8(w->lbEventStartTime->Caption()), "2 reminders are selected");
  EXPECT_EQ(U8(w->lbEventCaption->Caption()), "");
  EXPECT_EQ(w->cbSnoozeTime->Items()->Count(), 20);
  EXPECT_FALSE(w->btnOpen->Enabled());
  EXPECT_TRUE(w->bDismiss->Enabled());
  // The detail lies between the list and the buttons.
  EXPECT_GT(w->rveNoteDet->Parent()->Height(), 60);
  const std::string picture = Shot("calendar-reminders.png");
  EXPECT_EQ(caption_fit::Clipped(w), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(w), std::vector<std::string>());
  ASSERT_TRUE(VclTest::GrabPng(w, picture));
  EXPECT_GT(fs::file_size(picture), 2000u);

  // The due texts follow the layer clock every 30 seconds.
  const std::string before = U8(w->lvItems->Items()->Item(0)->SubItems()->Strings(0));
  VclTest::AdvanceClock(5 * 60000);
  const std::string after = U8(w->lvItems->Items()->Item(0)->SubItems()->Strings(0));
  EXPECT_NE(before, after);
  EXPECT_EQ(after, U8(dm->SchedulerDBStorage().Reminders().DueText(dm->SchedulerDBStorage().Reminders().Items(0),
                                                                   Clock.Now())));
}

TEST_F(CalendarRemindersTest, SnoozingDismissingAndTheKeys) {
  const TDateTime now = Clock.Now();
  TSchedulerEvent& single = Event(u"Single", now + 12 * Minute, 15);
  TSchedulerEvent& series = Event(u"Weekly", now + 20 * Minute, 30, true);
  TcxSchedulerReminderForm* w = Check();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->lvItems->Items()->Count(), 2);

  // "5 minutes before start" moves the single event's reminder time.
  SelectOnly(*w, {0});
  ASSERT_EQ(U8(w->cbSnoozeTime->Text()), "5 minutes before start");
  VclTest::Click(w->btnSnooze, 5, 5);
  EXPECT_NEAR(single.ReminderDate, single.StartDate - 5 * Minute, 1e-9);
  // For a series the pattern takes it, and its reminder day the day before.
  SelectOnly(*w, {1});
  w->cbSnoozeTime->SetItemIndex(0);  // "15 minutes before start"
  ASSERT_EQ(U8(w->cbSnoozeTime->Text()), "15 minutes before start");
  VclTest::Click(w->btnSnooze, 5, 5);
  EXPECT_NEAR(series.ReminderDate, series.StartDate - 15 * Minute, 1e-9);
  EXPECT_EQ(series.Recurrence.ReminderDay, static_cast<Integer>(Day) - 1);

  // A fixed span snoozes through the reminders: the row goes.
  SelectOnly(*w, {0});
  w->cbSnoozeTime->SetItemIndex(w->BeforeStartCount + 2);  // "15 minutes"
  VclTest::Click(w->btnSnooze, 5, 5);
  ASSERT_EQ(w->lvItems->Items()->Count(), 1);
  EXPECT_EQ(U8(w->lvItems->Items()->Item(0)->Caption()), "Weekly");

  // A new reminder keeps the selection.
  Event(u"Later", now - Minute, 0);
  SelectOnly(*w, {0});
  Check();
  ASSERT_EQ(w->lvItems->Items()->Count(), 2);
  EXPECT_TRUE(w->lvItems->Items()->Item(0)->Selected());
  EXPECT_FALSE(w->lvItems->Items()->Item(1)->Selected());

  // Delete dismisses the selected rows; with none it selects the last.
  Word del = VK_DELETE;
  w->lvItemsKeyDown(w->lvItems, del, {});
  ASSERT_EQ(w->lvItems->Items()->Count(), 1);
  SelectOnly(*w, {});
  w->lvItemsKeyDown(w->lvItems, del, {});
  EXPECT_TRUE(w->lvItems->Items()->Item(0)->Selected());
  // Dismiss All empties the list, which closes the window and writes its
  // settings.
  VclTest::Click(w->bDismissAll, 5, 5);
  VclTest::RunPostedMessages();
  EXPECT_EQ(dm->SchedulerDBStorage().Reminders().Count(), 0);
  EXPECT_EQ(dm->SchedulerDBStorage().Reminders().Window(), nullptr);
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("CalReminderForm", false));
  EXPECT_TRUE(settings.ValueExists("Top"));
  EXPECT_TRUE(settings.ValueExists("PanelReminderDet.height"));
  EXPECT_FALSE(settings.ReadBool("SplitterReminderDet.shrunken"));

  // Escape closes the window; the reminder stays.
  Event(u"Escape", now - Minute, 0);
  w = Check();
  ASSERT_NE(w, nullptr);
  Word esc = VK_ESCAPE;
  w->FormKeyDown(w, esc, {});
  VclTest::RunPostedMessages();
  EXPECT_EQ(dm->SchedulerDBStorage().Reminders().Window(), nullptr);
  EXPECT_EQ(dm->SchedulerDBStorage().Reminders().Count(), 1);
}

// ---- the tasks' window ----

TEST_F(CalendarRemindersTest, TheSnoozeIntervalsGiveTheirMinutes) {
  auto w = TaskWindow();
  struct TCase {
    Integer Index;
    Integer Minutes;
    const char* Caption;
  };
  const TCase cases[] = {{0, 5, "5 minutes"}, {4, 45, "45 minutes"}, {8, 360, "6 hours"}, {15, 8640, "6 days"},
                         {16, 10080, "1 week"}, {17, 0, "1 week"},     {-1, 0, "1 week"}};
  for (const TCase& c : cases) {
    w->SpTBXItem22Click(c.Index);
    EXPECT_EQ(w->SnoozeMinutes(), c.Minutes) << c.Index;
    EXPECT_EQ(U8(w->cboSnoozeLead->Text()), c.Caption) << c.Index;
  }
  // "1 week" snoozes a task to a week from now.
  const Integer id = TaskId(u"Weekly report", Clock.Now() - Minute, Clock.Now());
  w->AddReminder(1, id, u"", Clock.Now(), u"", u"Weekly report");
  w->ShowWindow();
  w->SpTBXItem22Click(16);
  VclTest::Click(w->btnSnooze, 5, 5);
  const TTaskRow r = TaskRow(id);
  EXPECT_TRUE(r.Reminder);
  EXPECT_NEAR(r.At, Clock.Now() + 7, 1.0 / 86400);
  // The last row gone, the window closed and wrote its settings.
  EXPECT_FALSE(w->Visible());
  EXPECT_TRUE(w->Rows().empty());
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("ReminderForm", false));
  EXPECT_EQ(settings.ReadInteger("SnoozeTime.index"), 16);
  EXPECT_TRUE(settings.ValueExists("vstNoteLinks.ListViewColWid.1"));
}

TEST_F(CalendarRemindersTest, TheTaskWindowDismissesSnoozesAndClosesByTheSetting) {
  const TDateTime now = Clock.Now();
  const Integer a = TaskId(u"A", now - Minute, now), b = TaskId(u"B", now - Minute, now),
                c = TaskId(u"C", now - Minute, now);
  auto fill = [&](TTaskReminderForm& W) {
    for (Integer id : {a, b, c}) W.AddReminder(1, id, u"", now, u"", u"task");
    W.ShowWindow();
  };
  {
    auto w = TaskWindow();
    fill(*w);
    // Dismiss the first: its reminder cleared, the next row selected.
    VclTest::Click(w->bDismiss, 5, 5);
    EXPECT_TRUE(w->ActedOn);
    EXPECT_FALSE(TaskRow(a).Reminder);
    EXPECT_EQ(TaskRow(a).At, 0);
    ASSERT_EQ(w->Rows().size(), 2u);
    EXPECT_EQ(w->vstNoteLinks->ItemIndex(), 0);
    // After a single command, closing with the snooze setting leaves the
    // other tasks alone.
    dm->Settings.AlarmActionOnClose = 0;
    w->Close();
    EXPECT_NEAR(TaskRow(b).At, now - Minute, 1.0 / 86400);
  }
  {
    // Untouched with the snooze setting: every task row is snoozed.
    auto w = TaskWindow();
    fill(*w);
    w->SpTBXItem22Click(1);
    dm->Settings.AlarmActionOnClose = 0;
    w->Close();
    for (Integer id : {a, b, c}) EXPECT_NEAR(TaskRow(id).At, now + 10 * Minute, 1.0 / 86400) << id;
  }
  {
    // The dismiss setting clears them all.
    auto w = TaskWindow();
    fill(*w);
    dm->Settings.AlarmActionOnClose = 1;
    w->Close();
    for (Integer id : {a, b, c}) EXPECT_FALSE(TaskRow(id).Reminder) << id;
  }
  {
    // Snooze All keeps the rows until the window closes; a gone task's row
    // leaves with RefreshReminders.
    dm->Settings.AlarmActionOnClose = 2;
    auto w = TaskWindow();
    fill(*w);
    Exec(u"DELETE FROM TaskEvents WHERE id = " + UTF8Decode(std::to_string(b)) + u";");
    w->RefreshReminders();
    ASSERT_EQ(w->Rows().size(), 2u);
    EXPECT_EQ(w->Rows()[1].ItemId, c);
    w->SpTBXItem22Click(0);
    VclTest::Click(w->LuButton1, 5, 5);
    EXPECT_FALSE(w->Visible());
    EXPECT_NEAR(TaskRow(c).At, now + 5 * Minute, 1.0 / 86400);
    // Open hands the task to the task editor's command; a gone task's row
    // does nothing.
    fill(*w);
    w->vstNoteLinks->SetItemIndex(1);
    VclTest::Click(w->btnOpenItem, 5, 5);
    EXPECT_NE(dm->DatabaseState.CurrentTaskID, b);
    w->vstNoteLinks->SetItemIndex(2);
    VclTest::Click(w->btnOpenItem, 5, 5);
    EXPECT_EQ(dm->DatabaseState.CurrentTaskID, c);
    w->Hide();
  }
  // A window kept beyond the screen comes back at 10,10.
  {
    TplixRegistry settings(dm->Folders().SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("ReminderForm", true));
    settings.WriteInteger("Left", 20000);
    settings.WriteInteger("Top", 20000);
  }
  auto w = TaskWindow();
  fill(*w);
  EXPECT_EQ(w->Left(), 10);
  EXPECT_EQ(w->Top(), 10);
  w->Hide();
}

// ---- end to end ----

TEST_F(CalendarRemindersTest, TheMinuteTimerOpensBothWindowsAndASnoozeSurvivesAReopen) {
  dm->SchedulerDBStorage().Reminders().OnAlertReminder = Alert;
  dm->TaskReminderWindowFactory = [] {
    std::unique_ptr<TTaskReminderForm> w = TaskWindow();
    return std::unique_ptr<TTaskReminderWindow>(std::move(w));
  };
  const TDateTime ten = Day + 10.0 / 24;
  const Integer task = TaskId(u"Send the invoice", ten + 14 * Minute, ten + 14 * Minute);
  Event(u"Call the plumber", ten + 30 * Minute, 15);
  dm->LoadTaskReminders();
  dm->LastCalendarCheck = Clock.Now();
  dm->StartReminderTimer();
  TSchedulerReminders& reminders = dm->SchedulerDBStorage().Reminders();
  for (Integer minute = 1; minute <= 14; ++minute) {
    VclTest::AdvanceClock(60000);
    ASSERT_EQ(reminders.Window(), nullptr) << minute;
  }
  VclTest::AdvanceClock(60000);  // 10:15
  auto* calendar = dynamic_cast<TcxSchedulerReminderForm*>(reminders.Window());
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(calendar->Visible());
  ASSERT_EQ(calendar->lvItems->Items()->Count(), 1);
  EXPECT_EQ(U8(calendar->lvItems->Items()->Item(0)->Caption()), "Call the plumber");
  auto* tasks = dynamic_cast<TTaskReminderForm*>(dm->TaskReminderWindow());
  ASSERT_NE(tasks, nullptr);
  EXPECT_TRUE(tasks->Visible());
  ASSERT_EQ(tasks->Rows().size(), 1u);
  EXPECT_EQ(tasks->Rows()[0].ItemId, task);
  // "5 minutes" through the menu, then Snooze.
  tasks->cboSnoozeLead->SetItemIndex(0);
  tasks->cboSnoozeLead->OnSelect(tasks->cboSnoozeLead);
  VclTest::Click(tasks->btnSnooze, 5, 5);
  dm->StopReminderTimer();
  calendar->CloseReminders();
  VclTest::RunPostedMessages();
  dm->TaskReminderWindowFactory = nullptr;
  dm->CloseDatabase();
  dm->SchedulerDBStorage().Clear();
  Open();
  const TTaskRow r = TaskRow(task);
  ASSERT_TRUE(r.Found);
  EXPECT_TRUE(r.Reminder);
  Word h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(r.At, h, m, s, ms);
  EXPECT_EQ(h * 60 + m, 10 * 60 + 20);
}

}  // namespace reminder_windows_test
