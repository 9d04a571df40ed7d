// The home page's events due, tasks due and finance panels on a database made
// from the template, and the "Customize Home Page" dialog that sets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/desktop/SecretStore.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/CustomHomePageForm.h"
#include "shell/HomeDueWindows.h"
#include "shell/HomeForm.h"
#include "shell/HomePanelSources.h"
#include "shell/ShellCommandWindows.h"
#include "shell/ShellLinkServices.h"
#include "tests/support/CaptionFit.h"

namespace fs = std::filesystem;

namespace {

// No desktop secret service: the home window remembers no password.
class TNoSecretStore : public TSecretStore {
public:
  bool Available() override { return false; }
  bool Store(const AnsiString&, const WideString&) override { return false; }
  bool Lookup(const AnsiString&, WideString&) override { return false; }
  bool Clear(const AnsiString&) override { return false; }
};

// ColorToRGB resolves theme and system colours to plain RGB, and the mask forces full opacity, so
// an expected value compares equal to an opaque line colour whatever alpha the conversion gives.
TColor32 C32(TColor Color) { return Color32(ColorToRGB(Color)) | 0xFF000000; }
WideString W(Int64 Value) { return AnsiToWide(IntToStr(Value)); }
// Expected dates go through FormatDateTime at run time, so the tests carry no date written out in
// one fixed format.
WideString Fmt(const char* Format, TDateTime Value) { return UTF8Decode(FormatDateTime(Format, Value)); }

// Fixture for the home page tests. Each test works on its own folder holding a fresh copy of the
// template database, opened through the global dm. Home is a raw pointer that the fixture owns:
// ShowHome creates it, and RestartProgram and TearDown delete it. Secrets, Services and Windows
// are only lent out by address, so TearDown has to take them back before the fixture goes.
class HomeDueTest : public ShellTest {
protected:
  // The order matters: the secret store is replaced before the data module exists, and the
  // template has to be copied under its new name before OpenDatabase can open that file.
  void SetUp() override {
    ShellTest::SetUp();
    SetSecretStore(&Secrets);
    MakeProgramDataModule(Folder);
    DatabaseFile = UTF8Decode(Folder / "Due Notes.vxm");
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "Due Notes.vxm");
    OpenDatabase();
  }
  // The home window goes before the data module it was built on. The pointers into this fixture
  // are cleared next, and then the process-wide hooks, which would otherwise reach the following
  // test.
  void TearDown() override {
    delete Home;
    Home = nullptr;
    if (dm != nullptr) {
      dm->LinkServices = nullptr;
      dm->CommandWindows = nullptr;
    }
    delete dm;
    dm = nullptr;
    SetSecretStore(nullptr);
    // One test points this at an object on its own stack, so the pointer has to be cleared here.
    CalendarDateSelection() = nullptr;
    CustomHomePageHooks() = TCustomHomePageHooks();
    VclTest::AnswerPopups(nullptr);
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Both SetUp and RestartProgram come through here, because a new Tdm has neither the link
  // services nor the command windows until they are set again.
  void OpenDatabase() {
    dm->Settings.CurrentDatabaseFileName = DatabaseFile;
    ASSERT_TRUE(dm->OpenDatabaseByName(DatabaseFile));
    ASSERT_TRUE(dm->SignInState().SignedIn);
    dm->LinkServices = &Services;
    dm->CommandWindows = &Windows;
  }
  // Closes the database (its state saved), ends the data module and starts
  // it again on the same folder and database.
  void RestartProgram() {
    delete Home;
    Home = nullptr;
    dm->CloseDatabase();
    dm->LinkServices = nullptr;
    dm->CommandWindows = nullptr;
    delete dm;
    dm = new Tdm(nullptr);
    // The new data module is given the test's folder before DataModuleCreate, so it starts on the
    // same files as the one just deleted. This is what makes a saved setting observable after the
    // restart.
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    OpenDatabase();
  }
  // Stores the window in Home for TearDown to delete, so call it once per program run;
  // RestartProgram resets Home to null first. Posted messages are run before returning, so work
  // that Show has queued is done when a test looks at the panels.
  THomeForm* ShowHome(Integer Width = 1000, Integer Height = 640) {
    Home = new THomeForm(nullptr);
    Home->SetBounds(0, 0, Width, Height);
    Home->Show();
    VclTest::RunPostedMessages();
    return Home;
  }
  // Runs one statement with Dates bound by position: the first to :d0, the second to :d1 and so
  // on. Dates are never written into the SQL. Text is, by the callers' string concatenation, so a
  // caption or subject given to AddResource or AddTask must not contain an apostrophe, which would
  // end the SQL literal.
  void Exec(const WideString& Sql, std::vector<TDateTime> Dates = {}) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    for (std::size_t i = 0; i < Dates.size(); ++i)
      q.ParamByName("d" + IntToStr(static_cast<Int64>(i)))->SetAsDateTime(Dates[i]);
    q.ExecSQL();
  }
  // Takes the highest id as the newest row, so call it straight after the INSERT whose id is
  // wanted, before another row goes into the same table.
  Integer LastId(const WideString& Table) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT MAX(id) AS m FROM " + Table + u";");
    q.Open();
    return q.GetInteger("m");
  }
  // The statement must name its result column v, as in "SELECT ShowOnHomePage AS v"; the value is
  // read by that name.
  Integer Scalar(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    return q.GetInteger("v");
  }
  void AddResource(const WideString& Caption, const WideString& Key) {
    Exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('" + Caption + u"', '" + Key +
         u"', TRUE, 0, 1);");
    // The row was inserted behind the data module's back, so the scheduler's resources are loaded
    // again before events or tasks refer to the new key.
    dm->LoadSchedulerResources();
  }
  // Adds straight to the scheduler storage rather than by SQL, so subjects may contain
  // apostrophes. More runs after the defaults are filled in and can therefore override any of
  // them, such as RecType, State or AllDay.
  TSchedulerEvent& AddEvent(const WideString& Subject, TDateTime Start, TDateTime Finish, const WideString& Resource,
                            const std::function<void(TSchedulerEvent&)>& More = nullptr) {
    return dm->SchedulerDBStorage().AddEvent([&](TSchedulerEvent& E) {
      E.RecType = CalendarEventKind;
      E.Subject = Subject;
      E.StartDate = Start;
      E.EndDate = Finish;
      E.ResourceID = Resource;
      E.State = 2;
      if (More) More(E);
    });
  }
  // Done and Status are separate columns and are set independently, which lets a test make them
  // disagree, for example Done FALSE with Status 'Completed'. The third date, :d2, is the creation
  // time.
  void AddTask(const WideString& Subject, TDateTime Start, TDateTime Due, const WideString& Resource,
               const WideString& Status = u"Not Started", bool Done = false, Integer FolderId = 1,
               const WideString& Priority = u"Normal") {
    Exec(u"INSERT INTO TaskEvents (Subject, FolderId, ResourceID, Done, Status, Priority, StartDate, DueDate, "
         u"CreatedOn) VALUES ('" +
             Subject + u"', " + W(FolderId) + u", '" + Resource + u"', " + (Done ? u"TRUE" : u"FALSE") + u", '" +
             Status + u"', '" + Priority + u"', :d0, :d1, :d2);",
         {Start, Due, Now()});
  }
  // The panel of the letter, built alone.
  TcgCellObject* Only(const WideString& Letters) {
    // The panels are rebuilt on every call, so settings changed just before it take effect. Take
    // the panel and its lines anew from the result instead of keeping pointers from an earlier
    // build. If no panel came out, the expectation fails without stopping the test and null is
    // returned.
    dm->DatabaseState.PanelBlocks = Letters;
    Home->RebuildPanels();
    EXPECT_EQ(Home->PanelCount(), 1);
    return Home->PanelCount() > 0 ? Home->Panel(0) : nullptr;
  }
  // Kind -1 gives every line including the filter headings; the tests pass 1 to get just the item
  // lines, one for each event, task or transaction, in panel order.
  static std::vector<WideString> Texts(TcgCellObject* Panel, Integer Kind = -1) {
    std::vector<WideString> texts;
    for (const auto& line : Panel->DataLines)
      if (Kind < 0 || line->Kind == Kind) texts.push_back(line->Text);
    return texts;
  }
  // Compares the whole text and returns the first match, or null, which the tests also use to
  // prove that a line is absent. The line still belongs to the panel.
  static const TcgCellData* LineOf(TcgCellObject* Panel, const WideString& Text) {
    for (const auto& line : Panel->DataLines)
      if (line->Text == Text) return line.get();
    return nullptr;
  }

  TTestFolder Folder;
  WideString DatabaseFile;
  TNoSecretStore Secrets;
  TShellLinkServices Services;
  TShellCommandWindows Windows;
  THomeForm* Home = nullptr;
};

// ---------------------------------------------------------------------------
// Events due

TEST_F(HomeDueTest, TheEventsPanelKeepsKindsStatesResourcesAndPastEventsByItsSettings) {
  AddResource(u"Ada", u"ada");
  AddResource(u"Bob", u"bob");
  const TDateTime today = Date(), now = Now();
  // Of the nine events added here, five should be listed. The others each miss by one property:
  // "Stranger" has a resource key that was never added, "Maybe" has state 1, "A task" has the
  // wrong record kind and "Next week" lies outside the dates.
  AddEvent(u"Standup", today + 10 / 24.0, today + 11.5 / 24, u"ada", [](TSchedulerEvent& E) { E.Location = u"Room 4"; });
  AddEvent(u"Holiday", today, today + 1, u"bob", [](TSchedulerEvent& E) {
    E.AllDay = true;
    E.State = 0;
  });
  // Placed relative to the present moment so that it is already over. In a run at 00:30 it began
  // at 22:30 yesterday, which the "today and yesterday" window chosen below still covers.
  AddEvent(u"Finished", now - 2 / 24.0, now - 1 / 24.0, u"ada");
  AddEvent(u"Stranger", today + 0.5, today + 0.55, u"zed");
  AddEvent(u"Maybe", today + 0.5, today + 0.55, u"ada", [](TSchedulerEvent& E) { E.State = 1; });
  AddEvent(u"Typed", today + 0.5, today + 0.55, u"ada", [](TSchedulerEvent& E) { E.GenericType = 7; });
  AddEvent(u"A task", today + 0.5, today + 0.55, u"ada", [](TSchedulerEvent& E) { E.RecType = TaskEventKind; });
  AddEvent(u"Birthday", today, today + 1, u"bob", [](TSchedulerEvent& E) {
    E.RecType = ContactDateKind;
    E.AllDay = true;
  });
  AddEvent(u"Next week", today + 8, today + 8.1, u"ada");

  ShowHome();
  TDatabaseState& s = dm->DatabaseState;
  s.Home_AppointmentFilterProps_StartDate = 6;  // today and yesterday
  s.Home_AppointmentFilterProps_StatusTentative = false;
  TcgCellObject* panel = Only(u"a");
  ASSERT_NE(panel, nullptr);
  std::vector<WideString> items = Texts(panel, 1);
  // Compared as a set, because the place of "Finished" among the others depends on the time of day
  // the test runs. The order is checked separately further down.
  std::set<WideString> listed(items.begin(), items.end());
  EXPECT_EQ(listed, (std::set<WideString>{u"Standup (Room 4)", u"Holiday", u"Finished", u"Birthday", u"Typed"}));
  EXPECT_EQ(panel->Title, u"5 Events Due ");
  EXPECT_EQ(panel->HeaderImageIndex, 0);
  // The filter's three lines come first.
  const std::vector<WideString> lines = Texts(panel);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], u"Today and Yesterday");
  EXPECT_EQ(lines[1], u"From: " + Fmt("dddddd", today - 1));
  EXPECT_EQ(lines[2], u"To: " + Fmt("dddddd", today));
  EXPECT_EQ(panel->DataLines[2]->SeparatorColor, C32(ThemeGrayText));

  const TcgCellData* standup = LineOf(panel, u"Standup (Room 4)");
  ASSERT_NE(standup, nullptr);
  const AnsiString link = standup->Name;
  EXPECT_EQ(link.substr(0, 13), "calendarfd://");
  EXPECT_EQ(link.substr(13, 10), FormatDateTime("dd-mm-yyyy", today));
  EXPECT_EQ(link.substr(link.size() - 4), "^ada");
  EXPECT_NE(link.find("@"), AnsiString::npos);
  // 10/24 to 11.5/24 of a day is 10:00 to 11:30, hence "1 hr 30 mins".
  EXPECT_NE(LineOf(panel, Fmt("t", today + 10 / 24.0) + u" to " + Fmt("t", today + 11.5 / 24) + u" Today (1 hr 30 mins)"),
            nullptr);
  EXPECT_NE(LineOf(panel, u"All Day Today (1 day)"), nullptr);

  // Sorted by start, earliest first.
  std::vector<TDateTime> starts;
  // The panel holds only text, so each item is matched to its event by rebuilding the displayed
  // text, "Subject (Location)", and the start dates are collected in panel order. This works
  // because the subjects are distinct. "Holiday" and "Birthday" start together, which is_sorted
  // accepts.
  for (const WideString& item : items) {
    for (Integer i = 0; i < dm->SchedulerDBStorage().EventCount(); ++i) {
      const TSchedulerEvent& e = dm->SchedulerDBStorage().Events(i);
      WideString text = e.Subject + (e.Location.empty() ? WideString() : u" (" + e.Location + u")");
      if (text == item) starts.push_back(e.StartDate);
    }
  }
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));

  // Type, past events, the user's own resource.
  s.Home_AppointmentFilterProps_GenericType = 7;
  // Type 7 leaves the single event that carries it; setting the filter back to 0 lets events of
  // every type in again, as the later checks need.
  EXPECT_EQ(Texts(Only(u"a"), 1), (std::vector<WideString>{u"Typed"}));
  s.Home_AppointmentFilterProps_GenericType = 0;
  s.ShowAppsIncludePastDueOnHomePage = false;
  // "Finished" ended an hour ago, so it disappears once past events are switched off, although its
  // date is still inside the window.
  EXPECT_EQ(LineOf(Only(u"a"), u"Finished"), nullptr);
  s.ShowAppsIncludePastDueOnHomePage = true;
  // A user who is not an administrator sees the events of his own resource only, here the two that
  // belong to "bob".
  dm->SignInState().IsAdministrator = false;
  dm->SignInState().UserResourceKey = u"bob";
  items = Texts(Only(u"a"), 1);
  EXPECT_EQ(std::set<WideString>(items.begin(), items.end()), (std::set<WideString>{u"Holiday", u"Birthday"}));
  // The resource's name before the subject.
  s.ShowAppointmentsUserNameOnHomePage = true;
  // The prefix is the resource's caption "Bob", not its key "bob".
  EXPECT_NE(LineOf(Only(u"a"), u"Bob: Holiday"), nullptr);
}

TEST_F(HomeDueTest, EventsWindowFollowsTheNavigatorWhileTheDayWordsKeepTheRealDate) {
  AddResource(u"Ada", u"ada");
  const TDateTime today = Date();
  AddEvent(u"Today's", today + 0.4, today + 0.45, u"ada");
  AddEvent(u"Tomorrow's", today + 1, today + 2, u"ada", [](TSchedulerEvent& E) { E.AllDay = true; });
  ShowHome();
  dm->DatabaseState.PanelBlocks = u"a";
  // Changing the navigator's date does not need a call to RebuildPanels: the panels follow once
  // the posted messages have run. PanelBlocks is set beforehand so that this rebuild makes the
  // events panel alone.
  Home->HomeDateNavigator->SetDate(today + 1);
  VclTest::RunPostedMessages();
  ASSERT_EQ(Home->PanelCount(), 1);
  TcgCellObject* panel = Home->Panel(0);
  EXPECT_EQ(Texts(panel, 1), (std::vector<WideString>{u"Tomorrow's"}));
  // The window has moved to tomorrow, yet the event is still called "Tomorrow" and not "Today",
  // since the words are reckoned from the real date.
  EXPECT_NE(LineOf(panel, u"All Day Tomorrow (1 day)"), nullptr);
  EXPECT_NE(LineOf(panel, u"From: " + Fmt("dddddd", today + 1)), nullptr);

  // A code above 17 lists nothing; code 0 runs to the end of the month.
  dm->DatabaseState.Home_AppointmentFilterProps_StartDate = 18;
  panel = Only(u"a");
  EXPECT_EQ(panel->Title, u"No Events Due ");
  EXPECT_EQ(Texts(panel), (std::vector<WideString>{u"There are no events due."}));
  // With code 1 just one of the two events falls inside the window, and the title takes the
  // singular "Event".
  dm->DatabaseState.Home_AppointmentFilterProps_StartDate = 1;
  EXPECT_EQ(Only(u"a")->Title, u"1 Event Due ");
}

TEST_F(HomeDueTest, EventColoursComeFromTheEventOnlyWhenAskedAndNormalised) {
  AddResource(u"Ada", u"ada");
  const TDateTime today = Date();
  // clNone and clWindow are not plain RGB values. Used as they stand they would give a meaningless
  // colour, so the panel has to replace them with the theme's text and window colours, as the last
  // two checks expect.
  AddEvent(u"Plain", today + 0.9, today + 0.95, u"ada", [](TSchedulerEvent& E) {
    E.FontColor = static_cast<Integer>(clNone);
    E.BackColor = static_cast<Integer>(clWindow);
  });
  AddEvent(u"Red", today + 0.96, today + 0.97, u"ada", [](TSchedulerEvent& E) {
    // A TColor holds its bytes as blue, green, red, so 0x0000C0 is a dark red and 0x40E0E0 a
    // yellow; C32 puts them into the order of the panel's colours.
    E.FontColor = 0x0000C0;
    E.BackColor = 0x40E0E0;
  });
  ShowHome();
  TcgCellObject* panel = Only(u"a");
  // Until the settings ask for the event's own colours, even an event that has some is shown in
  // the link colour.
  EXPECT_EQ(LineOf(panel, u"Red")->TextColor, C32(ThemeHyperlink));
  dm->DatabaseState.HomeUseAppTextColor = true;
  dm->DatabaseState.HomeUseAppBackColor = true;
  panel = Only(u"a");
  EXPECT_EQ(LineOf(panel, u"Red")->TextColor, C32(TColor(0x0000C0)));
  EXPECT_EQ(LineOf(panel, u"Red")->BackColor, C32(TColor(0x40E0E0)));
  EXPECT_EQ(LineOf(panel, u"Plain")->TextColor, C32(ThemeWindowText));
  EXPECT_EQ(LineOf(panel, u"Plain")->BackColor, C32(ThemeWindow));
}

// ---------------------------------------------------------------------------
// Tasks due

TEST_F(HomeDueTest, TheTasksPanelListsOpenTasksStartingAndDueOnTheDay) {
  AddResource(u"Ada", u"ada");
  AddResource(u"Bob", u"bob");
  const TDateTime today = Date();
  // Only three of these eight tasks belong in the panel at first. "Started yesterday" fails the
  // start date, "Late" both dates, "Already done" has Done set, "Odd status" has a status text the
  // filter does not know, and "Nobodys" has no resource.
  AddTask(u"Both today", today + 0.3, today + 0.75, u"ada");
  AddTask(u"Started yesterday", today - 1, today + 0.5, u"ada");
  AddTask(u"Already done", today, today, u"ada", u"Not Started", true);
  AddTask(u"Marked completed", today, today, u"bob", u"Completed");
  AddTask(u"Odd status", today, today, u"ada", u"Finished");
  AddTask(u"Nobodys", today, today, u"");
  AddTask(u"Urgent one", today, today, u"bob", u"In Progress", false, 1, u"Urgent");
  AddTask(u"Late", today - 20, today - 3, u"ada", u"Waiting on someone", false, 9);

  ShowHome();
  TDatabaseState& s = dm->DatabaseState;
  TcgCellObject* panel = Only(u"b");
  ASSERT_NE(panel, nullptr);
  // By due date: the two due at midnight before the one due in the evening.
  EXPECT_EQ(Texts(panel, 1), (std::vector<WideString>{u"Marked completed", u"Urgent one", u"Both today"}));
  EXPECT_EQ(panel->Title, u"3 Tasks Due");
  EXPECT_EQ(panel->HeaderImageIndex, 7);
  const std::vector<WideString> lines = Texts(panel);
  EXPECT_EQ(lines[0], u"Due Today");
  EXPECT_EQ(lines[1], u"Start Today");
  // The time is shown only where there is one: the task due at 18:00 has it before the date, while
  // those due at midnight show the date alone.
  EXPECT_NE(LineOf(panel, Fmt("t, dddddd", today + 0.75) + u" Due Today."), nullptr);
  EXPECT_NE(LineOf(panel, Fmt("dddddd", today) + u" Due Today."), nullptr);
  const TcgCellData* item = LineOf(panel, u"Both today");
  EXPECT_EQ(item->Name.substr(0, 9), "task://1/");

  // The status text decides, not Done.
  s.Home_TaskFilterProps_StatusCompleted = false;
  // This task has Done FALSE and Status 'Completed', so its disappearance shows that the text is
  // what the setting looks at.
  EXPECT_EQ(LineOf(Only(u"b"), u"Marked completed"), nullptr);
  s.Home_TaskFilterProps_StatusCompleted = true;
  // Priority 4 matches the text 'Urgent', 5 matches none of these tasks, and 0 switches the filter
  // off.
  s.Home_TaskFilterProps_Priority = 4;
  EXPECT_EQ(Texts(Only(u"b"), 1), (std::vector<WideString>{u"Urgent one"}));
  s.Home_TaskFilterProps_Priority = 5;
  EXPECT_EQ(Only(u"b")->Title, u"No Tasks Due");
  s.Home_TaskFilterProps_Priority = 0;

  // Overdue rows come past the folder and date filters, in the warning colour.
  s.Home_TaskFilterProps_FolderId = 1;
  s.HomePageTasksIncludeOverdueItems = true;
  panel = Only(u"b");
  // "Late" is in folder 9 and began 20 days ago, so neither the folder nor the start filter would
  // let it in. It comes as an overdue row, and first because its due date is the earliest.
  EXPECT_EQ(Texts(panel, 1).front(), u"Late");
  const TcgCellData* late = LineOf(panel, Fmt("dddddd", today - 3) + u" Overdue by 3 days.");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->TextColor, C32(ThemeWarning));
  // An administrator's overdue bound includes the midnight that starts the
  // day (open tasks due then come too, of any resource); anyone else's does not.
  s.Home_TaskFilterProps_FolderId = 9;
  // With folder 9 chosen, no task due today passes the ordinary filter, so all four rows come from
  // the overdue part. "Marked completed" counts as open there because Done is FALSE, and "Nobodys"
  // needs no resource. "Started yesterday" (due 12:00) and "Both today" (due 18:00) lie after the
  // midnight bound.
  EXPECT_EQ(Texts(Only(u"b"), 1), (std::vector<WideString>{u"Late", u"Marked completed", u"Urgent one", u"Nobodys"}));
  dm->SignInState().IsAdministrator = false;
  dm->SignInState().UserResourceKey = u"ada";
  // For Ada the bound excludes today's midnight and other people's rows are left out, so only the
  // task due three days ago remains.
  EXPECT_EQ(Texts(Only(u"b"), 1), (std::vector<WideString>{u"Late"}));
  dm->SignInState().IsAdministrator = true;
  s.Home_TaskFilterProps_FolderId = 0;
  s.HomePageTasksIncludeOverdueItems = false;

  // Someone else sees his own rows only; a code above 17 filters nothing.
  dm->SignInState().IsAdministrator = false;
  dm->SignInState().UserResourceKey = u"bob";
  s.ShowTasksUserNameOnHomePage = true;
  // Bob owns just these two tasks, and with the user name setting on, each subject begins with the
  // resource's caption.
  EXPECT_EQ(Texts(Only(u"b"), 1), (std::vector<WideString>{u"Bob: Marked completed", u"Bob: Urgent one"}));
  // Code 18 behaves differently here than in the events and finance panels, where it empties the
  // list: for tasks it lifts the date filter, and both of Bob's rows stay.
  s.Home_TaskFilterProps_StartDate = 18;
  s.Home_TaskFilterProps_DueDate = 18;
  s.ShowTasksTimeDueOnHomePage = false;
  panel = Only(u"b");
  EXPECT_EQ(panel->Title, u"2 Tasks Due");
  // With the time due setting off, the line is the bare date, without the words "Due Today." after
  // it.
  EXPECT_NE(LineOf(panel, Fmt("dddddd", today)), nullptr);
  // Nothing listed.
  dm->SignInState().UserResourceKey = u"nobody";
  panel = Only(u"b");
  EXPECT_EQ(panel->Title, u"No Tasks Due");
  EXPECT_EQ(Texts(panel).back(), u"There are no tasks due.");
}

TEST_F(HomeDueTest, TasksWindowsMoveWithTheNavigatorAndTheCalendarSelection) {
  AddResource(u"Ada", u"ada");
  const TDateTime today = Date();
  AddTask(u"Tomorrow", today + 1, today + 1, u"ada");
  AddTask(u"In March", EncodeDate(2031, 3, 4), EncodeDate(2031, 3, 4), u"ada");
  ShowHome();
  dm->DatabaseState.PanelBlocks = u"b";
  Home->HomeDateNavigator->SetDate(today + 1);
  VclTest::RunPostedMessages();
  ASSERT_EQ(Home->PanelCount(), 1);
  // The due words keep the real date.
  EXPECT_EQ(Texts(Home->Panel(0), 1), (std::vector<WideString>{u"Tomorrow"}));
  EXPECT_NE(LineOf(Home->Panel(0), Fmt("dddddd", today + 1) + u" Due Tomorrow."), nullptr);

  // Plays the calendar with two selected days, 3 and 5 March 2031. The task lies on the 4th, which
  // is not selected itself, so it is found only if the window runs from the first selected day to
  // the last.
  class TSelection : public TCalendarDateSelection {
  public:
    std::vector<TDateTime> SelectedDays() override { return {EncodeDate(2031, 3, 3), EncodeDate(2031, 3, 5)}; }
    void NavigatorRange(TDateTime& First, TDateTime& Last) override { First = Last = 0; }
  } calendar;
  // From here on code 1 means the calendar's selection and no longer the navigator's day, which is
  // still tomorrow. The object lives on this test's stack, so no panel may be rebuilt after the
  // test body ends until the pointer is cleared.
  CalendarDateSelection() = &calendar;
  dm->DatabaseState.Home_TaskFilterProps_DueDate = 1;
  dm->DatabaseState.Home_TaskFilterProps_StartDate = 1;
  EXPECT_EQ(Texts(Only(u"b"), 1), (std::vector<WideString>{u"In March"}));
  EXPECT_EQ(Texts(Home->Panel(0))[0], u"Due Matches Calendar Section Date");
}

// ---------------------------------------------------------------------------
// Finance

TEST_F(HomeDueTest, TheFinancePanelListsTheLast50AndSumsTheBalanceUpToTheDayAfter) {
  // 1730 is the type the finance folder picker accepts as choosable; the same number is checked in
  // the dialog's folder test.
  Exec(u"INSERT INTO Folders (Name, FolderType, ParentId) VALUES ('Household', 1730, 0);");
  const Integer folder = LastId(u"Folders");
  const TDateTime today = Date();
  auto add = [&](const WideString& Text, double Amount, TDateTime When, const WideString& Type, Integer Folder) {
    Exec(u"INSERT INTO FinanceTrans (FolderId, Description, GrossAmount, TransDate, FinanceType, CreationDate) "
         u"VALUES (" +
             W(Folder) + u", '" + Text + u"', " + AnsiToWide(FloatToStr(Amount)) + u", :d0, " + Type + u", :d1);",
         {When, Now()});
  };
  {
    // One statement for the 120 rows, its values bound for each.
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"INSERT INTO FinanceTrans (FolderId, Description, GrossAmount, TransDate, FinanceType) "
                       u"VALUES (:f, :t, 1.0, :d, :k);");
    for (int i = 0; i < 120; ++i) {
      q.ParamByName("f")->SetAsInteger(folder);
      q.ParamByName("t")->SetAsWideString(u"Row " + W(i));
      // Row i is dated 119 - i days ago at noon: row 0 is 119 days old, and row 119 is today's.
      q.ParamByName("d")->SetAsDateTime(today - 119 + i + 0.5);
      // The types alternate between 0 and 20, sixty rows of each. Both count in the balance, which
      // is why it comes to 120.
      q.ParamByName("k")->SetAsInteger(i % 2 ? 20 : 0);
      q.ExecSQL();
    }
  }
  // Four rows that each test a limit: one with no type that is older than all the others, one
  // dated the day after tomorrow, one of type 1, which is neither listed nor summed, and one in
  // another folder. Their order matters for the id worked out below.
  add(u"Untyped", 0.0, today - 200, u"NULL", folder);
  add(u"Future", 1000.0, today + 2, u"3", folder);
  add(u"Sales line", 77.0, today, u"1", folder);
  add(u"Other folder", 5.0, today, u"10", folder + 1);

  ShowHome();
  TDatabaseState& s = dm->DatabaseState;
  s.FolderIdFinanceOnHomePage = folder;
  s.Home_FinanceFilterProps_TransDate = 0;
  TcgCellObject* panel = Only(u"E");
  ASSERT_NE(panel, nullptr);
  std::vector<WideString> items = Texts(panel, 1);
  ASSERT_EQ(items.size(), 50u);
  // The last 50 of the 122 rows of the folder by date: rows 71 to 119 and the future one.
  EXPECT_EQ(items.front(), UTF8Decode(CurrToStrF(FloatToCurr(1.0), ffCurrency, 2)) + u" Row 71");
  EXPECT_EQ(items.back(), UTF8Decode(CurrToStrF(FloatToCurr(1000.0), ffCurrency, 2)) + u" Future");
  // The 120 rows of 1.0 and the 0.0 of "Untyped" make 120. "Future" is listed but dated too late
  // for the balance, and the 77 of type 1 is left out. A positive balance is marked CR.
  EXPECT_EQ(panel->Title, u"Household " + UTF8Decode(CurrToStrF(FloatToCurr(120.0), ffCurrency, 2)) + u" CR");
  EXPECT_EQ(panel->HeaderImageIndex, 14);
  // "Sales line" and "Other folder" were inserted after "Future", so its id is two less than the
  // last one.
  EXPECT_EQ(LineOf(panel, items.back())->Name, "financetrans://" + IntToStr(folder) + "/" + IntToStr(LastId(u"FinanceTrans") - 2));

  // Today's rows only; then a code above 17: nothing listed, the balance kept.
  s.Home_FinanceFilterProps_TransDate = 5;
  panel = Only(u"E");
  // "Sales line" is dated today as well, so its absence here confirms that type 1 is never listed.
  EXPECT_EQ(Texts(panel, 1), (std::vector<WideString>{UTF8Decode(CurrToStrF(FloatToCurr(1.0), ffCurrency, 2)) + u" Row 119"}));
  EXPECT_EQ(Texts(panel)[0], u"Transaction Date Today");
  EXPECT_NE(LineOf(panel, Fmt("t", today + 0.5)), nullptr);
  s.Home_FinanceFilterProps_TransDate = 18;
  panel = Only(u"E");
  EXPECT_EQ(Texts(panel, 1).size(), 0u);
  EXPECT_EQ(Texts(panel).back(), u"There are no transactions.");
  EXPECT_EQ(panel->Title, u"Household " + UTF8Decode(CurrToStrF(FloatToCurr(120.0), ffCurrency, 2)) + u" CR");
  s.HomeShowFinanceBalance = false;
  // Without the balance the title is the folder's name alone, with no trailing space.
  EXPECT_EQ(Only(u"E")->Title, u"Household");
  // Every folder.
  s.FolderIdFinanceOnHomePage = 0;
  s.HomeShowFinanceBalance = true;
  // Folder 0 means all folders: the 5 from "Other folder" joins the 120. The type 1 row stays out
  // here too.
  EXPECT_EQ(Only(u"E")->Title, u"All " + UTF8Decode(CurrToStrF(FloatToCurr(125.0), ffCurrency, 2)) + u" CR");
}

TEST_F(HomeDueTest, FinanceLinesShowThePartiesNegativeAmountsAndCustomDates) {
  Exec(u"INSERT INTO Contacts (FileAs, Folder) VALUES ('Grocer, The', 1);");
  const Integer contact = LastId(u"Contacts");
  Exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Ada', 'ada', TRUE, 0, 1);");
  const Integer resource = LastId(u"Resources");
  const TDateTime today = Date();
  // Contact and Resource take 0 for none. All three rows are dated yesterday at 06:00 and differ
  // in the custom date, which the last part of the test filters on.
  auto add = [&](const WideString& Text, double Amount, Integer Contact, Integer Resource, TDateTime Custom) {
    Exec(u"INSERT INTO FinanceTrans (FolderId, Description, GrossAmount, TransDate, ContactId, ResourceId, "
         u"CustomDate1) VALUES (1, '" +
             Text + u"', " + AnsiToWide(FloatToStr(Amount)) + u", :d0, " + W(Contact) + u", " + W(Resource) +
             u", :d1);",
         {today - 1 + 0.25, Custom});
  };
  add(u"Food", -500.0, contact, resource, today);
  add(u"Refund", 20.0, contact, 0, today - 1);
  add(u"Salary", 100.0, 0, resource, today);
  ShowHome();
  TDatabaseState& s = dm->DatabaseState;
  s.FolderIdFinanceOnHomePage = 0;
  s.Home_FinanceFilterProps_TransDate = 6;
  TcgCellObject* panel = Only(u"E");
  // The contact and the resource are joined by a comma and a space. "Grocer, The" already contains
  // one, so the full line reads "Grocer, The, Ada"; where one party is absent, the other stands
  // alone.
  EXPECT_NE(LineOf(panel, u"Grocer, The, Ada"), nullptr);
  EXPECT_NE(LineOf(panel, u"Grocer, The"), nullptr);
  EXPECT_NE(LineOf(panel, u"Ada"), nullptr);
  const WideString food = UTF8Decode(CurrToStrF(FloatToCurr(-500.0), ffCurrency, 2)) + u" Food";
  ASSERT_NE(LineOf(panel, food), nullptr);
  EXPECT_EQ(LineOf(panel, food)->TextColor, C32(ThemeWarning));
  const TcgCellData* salary = LineOf(panel, UTF8Decode(CurrToStrF(FloatToCurr(100.0), ffCurrency, 2)) + u" Salary");
  ASSERT_NE(salary, nullptr);
  EXPECT_EQ(salary->TextColor, C32(ThemeHyperlink));
  EXPECT_NE(LineOf(panel, Fmt("t, dddddd", today - 1 + 0.25)), nullptr);
  // -500 + 20 + 100 is -380, and a negative balance is marked DB.
  EXPECT_EQ(panel->Title.substr(panel->Title.size() - 3), u" DB");
  s.HomeUseFinanceShowContact = false;
  EXPECT_EQ(LineOf(Only(u"E"), u"Grocer, The, Ada"), nullptr);
  // A custom date filter "Today": the row whose date is yesterday goes.
  s.HomeUseFinanceShowContact = true;
  s.Home_FinanceFilterProps_CustomDate1 = 5;
  // The user's own label for the first custom date is what the filter heading uses, giving "Paid
  // Today" after the transaction date line.
  dm->Settings.GenFinancelabCustomDate1 = u"Paid";
  panel = Only(u"E");
  EXPECT_EQ(Texts(panel, 1).size(), 2u);
  EXPECT_EQ(LineOf(panel, UTF8Decode(CurrToStrF(FloatToCurr(20.0), ffCurrency, 2)) + u" Refund"), nullptr);
  EXPECT_EQ(Texts(panel)[1], u"Paid Today");
}

// ---------------------------------------------------------------------------
// The dialog

class CustomHomePageTest : public HomeDueTest {
protected:
  // Opens the picker's menu and clicks the item of that caption.
  static void Choose(THomePicker* Picker, const WideString& Caption) {
    // The answer has to be installed before the click, because the click opens the menu and the
    // answer picks the item in it. Returning null closes the menu with nothing chosen. It is
    // removed straight after the click since it refers to this function's locals.
    bool found = false;
    VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
      for (Integer i = 0; i < Menu->Items()->Count(); ++i)
        if (Menu->Items()->Items(i)->Caption() == Caption) {
          found = true;
          return Menu->Items()->Items(i);
        }
      return nullptr;
    });
    VclTest::Click(Picker, 5, 5);
    VclTest::AnswerPopups(nullptr);
    EXPECT_TRUE(found) << UTF8Encode(Caption);
  }
  // Opens the menu and dismisses it without a choice, so the picker keeps its value, then reads
  // the items the picker's menu was left with.
  static std::vector<WideString> MenuOf(THomePicker* Picker) {
    VclTest::AnswerPopups([](TPopupMenu*) -> TMenuItem* { return nullptr; });
    VclTest::Click(Picker, 5, 5);
    VclTest::AnswerPopups(nullptr);
    std::vector<WideString> items;
    for (Integer i = 0; i < Picker->Menu->Items()->Count(); ++i) items.push_back(Picker->Menu->Items()->Items(i)->Caption());
    return items;
  }
  static std::vector<WideString> Rows(TCustomListBox* List) {
    std::vector<WideString> rows;
    for (Integer i = 0; i < List->Count(); ++i) rows.push_back(List->Items()->Strings(i));
    return rows;
  }
  // Gives -1 where the text is missing. Some rows depend on the user's rights, so tests look a row
  // up by its text instead of relying on a fixed index.
  static Integer RowOf(TCustomListBox* List, const WideString& Text) {
    for (Integer i = 0; i < List->Count(); ++i)
      if (List->Items()->Strings(i) == Text) return i;
    return -1;
  }
  // The form is filled from the current settings, so change DatabaseState before calling this. It
  // is shown without a modal loop, which lets the test go on to click its buttons; the caller owns
  // it.
  std::unique_ptr<TCustomHomePageForm> Open() {
    auto form = std::make_unique<TCustomHomePageForm>(nullptr);
    form->Show();
    return form;
  }
};

TEST_F(CustomHomePageTest, FillingShowsTheSettingsPickersAndRowsByRights) {
  TDatabaseState& s = dm->DatabaseState;
  s.Home_TaskFilterProps_DueDate = 1;
  s.Home_FinanceFilterProps_CustomDate2 = 17;
  // 13 is not one of the sizes on offer, so the picker shows "Choose size"; "Medium", chosen
  // further down, stands for 12.
  s.HomeCalendarFontSize = 13;
  s.CustomHomePageImage2Align = 3;
  s.FolderIdFinanceOnHomePage = 0;
  auto form = Open();
  EXPECT_EQ(form->Caption(), u"Customize Home Page");
  EXPECT_EQ(form->pkTkDates[0]->Caption(), u"Matches Calendar Section Date");
  EXPECT_EQ(form->pkTkDates[1]->Caption(), u"Today");
  EXPECT_EQ(form->pkFnDates[2]->Caption(), u"Today Plus or Minus 21 days");
  EXPECT_EQ(form->pkCalendarFontSize->Caption(), u"Choose size");
  EXPECT_EQ(form->pkBackImageAlign->Caption(), u"Stretched");
  EXPECT_EQ(form->pkMailType->Caption(), u"Only Email Messages");
  EXPECT_EQ(form->pkTkPriority->Caption(), u"Any");
  EXPECT_EQ(form->pkTkFolder->Caption(), u"Any");
  EXPECT_EQ(form->pkEvType->Caption(), u"Any");
  EXPECT_EQ(form->pkFnFolder->Caption(), u"Any");
  EXPECT_FALSE(form->pkFnType->Visible());
  EXPECT_TRUE(form->cbShowTransactions->Checked());
  EXPECT_TRUE(form->cbShowEventsDue->Checked());
  EXPECT_TRUE(form->cbShowTasksDue->Checked());
  // Every date pick list has the eighteen entries.
  const std::vector<WideString> entries = MenuOf(form->pkEvDates[1]);
  ASSERT_EQ(entries.size(), 18u);
  EXPECT_EQ(entries[1], u"Matches Current Calendar Date");
  EXPECT_EQ(entries[17], u"Today Plus or Minus 21 days");
  Choose(form->pkTkDates[0], u"Matches Current Calendar Date");
  EXPECT_EQ(form->pkTkDates[0]->Value(), 1);
  // The same value 1 had the caption "Matches Calendar Section Date" when the form was filled, but
  // shows the menu's own wording once it is picked there.
  EXPECT_EQ(form->pkTkDates[0]->Caption(), u"Matches Current Calendar Date");
  // The menu item and the caption it leads to are spelled differently, and Choose compares the
  // item's text exactly, so the string here must follow the menu.
  Choose(form->pkBackImageAlign, u"Stetched");
  EXPECT_EQ(form->pkBackImageAlign->Caption(), u"Stretched");
  Choose(form->pkCalendarFontSize, u"Medium");
  EXPECT_EQ(form->pkCalendarFontSize->Caption(), u"Font size: Medium");
  EXPECT_EQ(form->pkCalendarFontSize->Value(), 12);
  Choose(form->pkTkPriority, u"Urgent");
  EXPECT_EQ(form->pkTkPriority->Value(), 4);

  // The panel list from "Eabuqo".
  EXPECT_EQ(Rows(form->lbPanels),
            (std::vector<WideString>{u"Transactions Balance", u"Events Due", u"Tasks Due", u"Recent Jotlet Documents",
                                     u"Last Added Bookmarks", u"Last Added Messages"}));
  EXPECT_EQ(form->clbFlaggedData->Count(), 12);
  EXPECT_TRUE(form->Tabs->AdvTabs()->Items(TCustomHomePageForm::TabEvents)->Visible());
  form.reset();

  // Without the calendar right: no events tab and no "Events" rows.
  dm->SignInState().UserRights[1 + 3] = 0;
  form = Open();
  EXPECT_FALSE(form->Tabs->AdvTabs()->Items(TCustomHomePageForm::TabEvents)->Visible());
  EXPECT_TRUE(form->Tabs->AdvTabs()->Items(TCustomHomePageForm::TabTasks)->Visible());
  EXPECT_EQ(RowOf(form->clbFlaggedData, u"Events"), -1);
  EXPECT_EQ(Rows(form->clbRecentData).size(), 12u);
  // The button is disabled because no EditFlagMarkers hook is set. Below, with the same rights and
  // a hook in place, it is enabled.
  EXPECT_FALSE(form->btnEditFlagMarkers->Enabled());
  form.reset();

  // After the flag marker editor's OK the flags list is read again.
  CustomHomePageHooks().EditFlagMarkers = [this] {
    Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Green', 3, 1);");
    return true;
  };
  form = Open();
  ASSERT_TRUE(form->btnEditFlagMarkers->Enabled());
  EXPECT_EQ(RowOf(form->clbFlags, u"Green"), -1);
  VclTest::Click(form->btnEditFlagMarkers, 5, 5);
  const Integer green = RowOf(form->clbFlags, u"Green");
  ASSERT_GE(green, 0);
  EXPECT_TRUE(form->clbFlags->Checked(green));
}

TEST_F(CustomHomePageTest, FolderPickersAskTheChooserOfTheirSection) {
  Exec(u"INSERT INTO Folders (Name, FolderType, ParentId) VALUES ('Chores', 301, 0);");
  const Integer chores = LastId(u"Folders");
  // Stands in for the folder chooser. It keeps a copy of each request before overwriting FolderId,
  // so Asked shows what the form sent. A negative Answer acts as a cancel.
  struct TChooser : TFolderChooser {
    bool Execute(TFolderChoice& Choice) override {
      Asked.push_back(Choice);
      Choice.FolderId = Answer;
      return Answer >= 0;
    }
    Integer Answer = -1;
    std::vector<TFolderChoice> Asked;
  } chooser;
  dm->FolderChooser = &chooser;
  auto form = Open();
  chooser.Answer = chores;
  Choose(form->pkTkFolder, u"Choose Folder...");
  ASSERT_EQ(chooser.Asked.size(), 1u);
  // Each picker asks for its own section: 300 with folders of type 301 for tasks, 1300 for mail,
  // and 1700 with type 1730 for finance.
  EXPECT_EQ(chooser.Asked[0].SectionTopType, 300);
  EXPECT_EQ(chooser.Asked[0].ChoosableType, 301);
  EXPECT_EQ(form->pkTkFolder->Value(), chores);
  EXPECT_EQ(form->pkTkFolder->Caption(), u"Chores");
  // Cancelled: nothing changes.
  chooser.Answer = -1;
  Choose(form->pkTkFolder, u"Choose Folder...");
  // The folder already chosen is passed along, so that the chooser can open on it.
  EXPECT_EQ(chooser.Asked.back().SelectedAtStart, chores);
  EXPECT_EQ(form->pkTkFolder->Caption(), u"Chores");
  chooser.Answer = chores;
  Choose(form->pkMailFolder, u"Choose Folder...");
  EXPECT_EQ(chooser.Asked.back().SectionTopType, 1300);
  Choose(form->pkFnFolder, u"Choose Folder...");
  EXPECT_EQ(chooser.Asked.back().SectionTopType, 1700);
  EXPECT_EQ(chooser.Asked.back().ChoosableType, 1730);
  // "Any" needs no chooser and stores folder 0, which the finance panel takes as all folders.
  Choose(form->pkFnFolder, u"Any Folder (depends on permissions)");
  EXPECT_EQ(form->pkFnFolder->Value(), 0);
  EXPECT_EQ(form->pkFnFolder->Caption(), u"Any");
  VclTest::Click(form->btnOK, 5, 5);
  EXPECT_EQ(dm->DatabaseState.Home_TaskFilterProps_FolderId, chores);
  EXPECT_EQ(dm->DatabaseState.FolderIdLastMailsOnHomePage, chores);
  EXPECT_EQ(dm->DatabaseState.FolderIdFinanceOnHomePage, 0);
  // The chooser is a local of this test, so the data module must let go of it before the test
  // returns.
  dm->FolderChooser = nullptr;
}

TEST_F(CustomHomePageTest, UpFiveTimesThenATickRestoresTheStandardOrder) {
  auto form = Open();
  form->lbPanels->SetItemIndex(RowOf(form->lbPanels, u"Last Added Messages"));
  // "Last Added Messages" is the letter o, last of the six in "Eabuqo", so five moves bring it to
  // the top; the selection moves with the row.
  for (int i = 0; i < 5; ++i) VclTest::Click(form->btnUp, 5, 5);
  EXPECT_EQ(form->PanelString(), u"oEabuq");
  EXPECT_EQ(form->lbPanels->ItemIndex(), 0);
  // Once more does nothing at the top.
  VclTest::Click(form->btnUp, 5, 5);
  EXPECT_EQ(form->PanelString(), u"oEabuq");
  const Integer tasks = RowOf(form->clbFlaggedData, u"Tasks");
  ASSERT_GE(tasks, 0);
  form->clbFlaggedData->SetChecked(tasks, true);
  // Setting a tick from code does not raise OnClickCheck on a check list box, so the handler that
  // rebuilds the panel string is called by hand.
  form->clbFlaggedData->OnClickCheck(form->clbFlaggedData);
  // The tick throws the manual order away. The standard order is E, a, b, then the flagged
  // letters, then the recent ones, so the new n comes before u, q and o.
  EXPECT_EQ(form->PanelString(), u"Eabnuqo");
  // Unticking "Show Transactions" drops E.
  form->cbShowTransactions->SetChecked(false);
  EXPECT_EQ(form->PanelString(), u"abnuqo");
  // "&Down" and a drop.
  form->lbPanels->SetItemIndex(0);
  VclTest::Click(form->btnDown, 5, 5);
  EXPECT_EQ(form->PanelString(), u"banuqo");
  // The arguments are the row moved, the row it is dropped on, and whether it lands below that
  // row. Row 5 (o) dropped above row 0 turns "banuqo" into "obanuq"; then row 0 dropped below row
  // 2 gives "baonuq".
  form->DropPanel(5, 0, false);
  EXPECT_EQ(form->PanelString(), u"obanuq");
  form->DropPanel(0, 2, true);
  EXPECT_EQ(form->PanelString(), u"baonuq");
  // Dragged with the mouse: row 0 dropped on the top of the last row.
  const TRect last = form->lbPanels->ItemRect(5);
  // Two pixels below the top of the last row counts as its upper half, so b lands above q and not
  // after it.
  VclTest::Drag(form->lbPanels, TPoint{20, form->lbPanels->ItemRect(0).Top + 3}, form->lbPanels,
                TPoint{20, last.Top + 2});
  EXPECT_EQ(form->PanelString(), u"aonubq");
  VclTest::Click(form->btnOK, 5, 5);
  EXPECT_EQ(dm->DatabaseState.PanelBlocks, u"aonubq");
  // Filling the ticks again does not put the panels back into the standard order.
  form = Open();
  EXPECT_EQ(form->PanelString(), u"aonubq");
  EXPECT_TRUE(form->clbFlaggedData->Checked(RowOf(form->clbFlaggedData, u"Tasks")));
}

TEST_F(CustomHomePageTest, StoringKeepsTheCountLimitsFlagsHeaderAndRebuildsTheHomePage) {
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Red', 900, 0);");
  const Integer red = LastId(u"FlagMarkers");
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Blue', 901, 1);");
  const Integer blue = LastId(u"FlagMarkers");
  ShowHome();
  ASSERT_TRUE(Home->pbHomeHead->Visible());
  auto form = Open();
  EXPECT_TRUE(form->cbShowHeader->Enabled());
  EXPECT_TRUE(form->cbShowHeader->Checked());
  const Integer redRow = RowOf(form->clbFlags, u"Red");
  ASSERT_GE(redRow, 0);
  EXPECT_FALSE(form->clbFlags->Checked(redRow));
  EXPECT_TRUE(form->clbFlags->Checked(RowOf(form->clbFlags, u"Blue")));
  form->clbFlags->SetChecked(redRow, true);
  // Someone else hides Blue meanwhile: the dialog did not change it, so it stays hidden.
  Exec(u"UPDATE FlagMarkers SET ShowOnHomePage = 0 WHERE id = " + W(blue) + u";");
  form->edMaxCount->SetText(u"7");
  form->cbShowHeader->SetChecked(false);
  form->cbShowLeftPanel->SetChecked(false);
  form->cbShowTasksDue->SetChecked(false);
  VclTest::Click(form->btnApply, 5, 5);
  EXPECT_TRUE(form->Visible());
  // Apply stores the settings but leaves the dialog open, with no modal result.
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(Scalar(u"SELECT ShowOnHomePage AS v FROM FlagMarkers WHERE id = " + W(red) + u";"), 1);
  EXPECT_EQ(Scalar(u"SELECT ShowOnHomePage AS v FROM FlagMarkers WHERE id = " + W(blue) + u";"), 0);
  TDatabaseState& s = dm->DatabaseState;
  EXPECT_EQ(s.NumOfLastItemsOnHomePage, 7);
  // The single count typed in the dialog is copied to every separate list count.
  for (Integer count : s.LastItemsCounts) EXPECT_EQ(count, 7);
  // The header and the left panel are checked before the posted messages are run, so they must
  // change on Apply itself; the panels are checked only after those messages.
  EXPECT_FALSE(Home->pbHomeHead->Visible());
  EXPECT_TRUE(Home->SplitterHomeLeft->Collapsed());
  EXPECT_EQ(s.PanelBlocks, u"Eauqo");
  EXPECT_FALSE(s.Home_TaskFilterProps_IncludeSubfolders);
  // The home page rebuilds from the posted message.
  VclTest::RunPostedMessages();
  ASSERT_GT(Home->PanelCount(), 0);
  for (Integer i = 0; i < Home->PanelCount(); ++i) EXPECT_NE(Home->Panel(i)->Title, u"No Tasks Due");

  // The count: above 100 by typing is taken up to 1000, beyond it is not.
  form->edMaxCount->SetText(u"1000");
  VclTest::Click(form->btnApply, 5, 5);
  EXPECT_EQ(s.NumOfLastItemsOnHomePage, 1000);
  form->edMaxCount->SetText(u"1001");
  VclTest::Click(form->btnApply, 5, 5);
  // 1001 is over the limit, so the previous 1000 stays; the value is not cut down to the limit.
  EXPECT_EQ(s.NumOfLastItemsOnHomePage, 1000);

  // Cancel stores nothing.
  form.reset();
  form = Open();
  form->cbEvDuration->SetChecked(!s.ShowAppointmentsDurationOnHomePage);
  const bool duration = s.ShowAppointmentsDurationOnHomePage;
  form->clbFlags->SetChecked(RowOf(form->clbFlags, u"Red"), false);
  VclTest::Click(form->btnCancel, 5, 5);
  EXPECT_EQ(s.ShowAppointmentsDurationOnHomePage, duration);
  // Red was ticked and stored by Apply earlier. Unticking it and then cancelling must not write to
  // the table.
  EXPECT_EQ(Scalar(u"SELECT ShowOnHomePage AS v FROM FlagMarkers WHERE id = " + W(red) + u";"), 1);
}

TEST_F(CustomHomePageTest, TheHeaderLinkOpensTheDialogWhichKeepsItsTabAndPlace) {
  ShowHome();
  Integer answered = 0;
  // The answer runs while the dialog is open as a modal form. It has to end by closing the form,
  // here with Cancel, or the click on the link would not return.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TCustomHomePageForm*>(Form);
    ASSERT_NE(form, nullptr);
    ++answered;
    form->ShowTab(TCustomHomePageForm::TabRecent);
    form->SetLeft(123);
    form->SetTop(77);
    VclTest::Click(form->btnCancel, 5, 5);
  });
  VclTest::Click(Home->Label8, 3, 3);
  VclTest::RunPostedMessages();
  EXPECT_EQ(answered, 1);
  // The settings file is read directly to show that tab and position are stored even though the
  // dialog was cancelled; Cancel discards only the settings.
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("CustomHomePageForm", false));
  EXPECT_EQ(store.ReadInteger("LastTab"), TCustomHomePageForm::TabRecent);
  EXPECT_EQ(store.ReadInteger("Left"), 123);
  auto form = Open();
  EXPECT_TRUE(form->Pages[TCustomHomePageForm::TabRecent]->Visible());
  EXPECT_FALSE(form->Pages[TCustomHomePageForm::TabStyle]->Visible());
  EXPECT_EQ(form->Left(), 123);
}

// Moves, drops and ticks in any order against a list of letters: a move or a
// drop reorders it, a tick makes it the standard order of what is ticked.
// VX_HOME_PANELS_SEED and _STEPS for longer runs.
TEST_F(CustomHomePageTest, RandomPanelEditsFollowAListOfLetters) {
  const char* seedText = std::getenv("VX_HOME_PANELS_SEED");
  const char* stepsText = std::getenv("VX_HOME_PANELS_STEPS");
  // The fixed default seed makes each ordinary run the same. On a failure the message gives the
  // seed, step and operation; to repeat it, set the seed variable to that number and run at least
  // that many steps.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 8131u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 400;
  std::mt19937 random(seed);
  // The remainder is taken from the generator directly. The sequence of mt19937 is fixed by the
  // standard, so a seed gives the same edits with every standard library, which the library's
  // distributions do not promise.
  auto pick = [&](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };
  auto form = Open();
  // The rows' letters in the lists' order, as the dialog's lists show them.
  const WideString flaggedOrder = u"sdfrphlvjBnA", recentOrder = u"cueqogkwiDmC";
  std::set<char16_t> ticked = {u'E', u'a', u'b', u'u', u'q', u'o'};
  WideString model = u"Eabuqo";
  auto standard = [&] {
    WideString letters;
    for (char16_t c : WideString(u"Eab") + flaggedOrder + recentOrder)
      if (ticked.count(c) != 0) letters += c;
    return letters;
  };
  for (int step = 0; step < steps; ++step) {
    // 0 is up, 1 is down, 2 is a drop and 3 is a tick. When the list is too short for the
    // operation chosen, the step falls through to a tick, so an emptied list fills up again.
    const int op = pick(4);
    const int n = static_cast<int>(model.size());
    if (op <= 1 && n > 0) {
      const int row = pick(n);
      form->lbPanels->SetItemIndex(row);
      const bool up = op == 0;
      VclTest::Click(up ? form->btnUp : form->btnDown, 5, 5);
      const int to = up ? row - 1 : row + 1;
      // Up on the first row and down on the last leave the list alone, so the model swaps only
      // when the target row exists.
      if (to >= 0 && to < n) std::swap(model[static_cast<std::size_t>(row)], model[static_cast<std::size_t>(to)]);
    } else if (op == 2 && n > 1) {
      const int from = pick(n), onto = pick(n);
      const bool below = pick(2) == 1;
      form->DropPanel(from, onto, below);
      if (from != onto) {
        const char16_t moved = model[static_cast<std::size_t>(from)];
        const int target = below ? onto + 1 : onto;
        // Inserting before erasing keeps the target index valid. The old copy has moved one place
        // on if it stood at or after the target. Dropping row 0 of "obanuq" below row 2 gives
        // target 3: "obaonuq", then row 0 is erased, leaving "baonuq".
        model.insert(static_cast<std::size_t>(target), 1, moved);
        model.erase(static_cast<std::size_t>(from < target ? from : from + 1), 1);
      }
    } else {
      // 27 choices: 0 to 2 are the check boxes for E, a and b, 3 to 14 the flagged rows and 15 to
      // 26 the recent rows.
      const int which = pick(3 + 12 + 12);
      char16_t letter = 0;
      if (which < 3) {
        TCheckBox* box = which == 0 ? form->cbShowTransactions : which == 1 ? form->cbShowEventsDue : form->cbShowTasksDue;
        letter = u"Eab"[which];
        box->SetChecked(!box->Checked());
      } else {
        const bool flagged = which < 15;
        TCheckListBox* list = flagged ? form->clbFlaggedData : form->clbRecentData;
        const int row = flagged ? which - 3 : which - 15;
        letter = (flagged ? flaggedOrder : recentOrder)[static_cast<std::size_t>(row)];
        list->SetChecked(row, !list->Checked(row));
        list->OnClickCheck(list);
      }
      if (ticked.count(letter) != 0) ticked.erase(letter);
      else ticked.insert(letter);
      // Any tick, on or off, replaces the model by the standard order, so earlier moves and drops
      // are lost, just as in the dialog.
      model = standard();
    }
    ASSERT_EQ(UTF8Encode(form->PanelString()), UTF8Encode(model)) << "step " << step << " op " << op << " seed " << seed;
  }
}

// ---------------------------------------------------------------------------
// Pictures

TEST_F(CustomHomePageTest, PanelsAndEveryTabPictured) {
  AddResource(u"Ada", u"ada");
  const TDateTime today = Date();
  AddEvent(u"Design review", today + 0.6, today + 0.65, u"ada", [](TSchedulerEvent& E) { E.Location = u"Room 2"; });
  AddEvent(u"Team day", today, today + 1, u"ada", [](TSchedulerEvent& E) { E.AllDay = true; });
  AddTask(u"Send the invoices", today + 0.2, today + 0.7, u"ada");
  AddTask(u"Call the plumber", today, today, u"ada", u"In Progress");
  Exec(u"INSERT INTO FinanceTrans (FolderId, Description, GrossAmount, TransDate) VALUES (1, 'Groceries', -42.5, :d0);",
       {today + 0.4});
  Exec(u"INSERT INTO FinanceTrans (FolderId, Description, GrossAmount, TransDate) VALUES (1, 'Salary', 1800, :d0);",
       {today - 1 + 0.4});
  dm->DatabaseState.FolderIdFinanceOnHomePage = 0;
  dm->DatabaseState.Home_FinanceFilterProps_TransDate = 6;
  // Set before the window is first shown, so the first build already has finance as panel 0,
  // events as 1 and tasks as 2.
  dm->DatabaseState.PanelBlocks = u"Eab";
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Urgent', 1, 1);");
  Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Follow up', 2, 0);");
  ShowHome(1100, 640);
  ASSERT_EQ(Home->PanelCount(), 3);
  EXPECT_EQ(Home->Panel(1)->Title, u"2 Events Due ");
  EXPECT_EQ(Home->Panel(2)->Title, u"2 Tasks Due");
  ASSERT_TRUE(VclTest::GrabPng(Home, ShotFile("Home_due_panels.png")));

  auto form = Open();
  // Used in the file names by tab index, so the names must keep the order of the tabs and there
  // must be one for each.
  static const char* const names[] = {"style", "events", "tasks", "flagged", "recent", "finance"};
  for (Integer tab = 0; tab < TCustomHomePageForm::TabCount; ++tab) {
    form->ShowTab(tab);
    EXPECT_TRUE(form->Pages[tab]->Visible());
    // Both checks return a list of the offending captions, so comparing with an empty list names
    // them in the failure message.
    EXPECT_EQ(caption_fit::Clipped(form.get()), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(form.get()), std::vector<std::string>());
    ASSERT_TRUE(VclTest::GrabPng(form.get(), ShotFile(std::string("CustomHomePage_") + names[tab] + ".png")));
  }
}

// ---------------------------------------------------------------------------
// End to end

TEST_F(CustomHomePageTest, AnEventTaskAndTheCustomisationSurviveAReopening) {
  AddResource(u"Ada", u"ada");
  const TDateTime today = Date();
  AddEvent(u"Dentist", today + 0.7, today + 0.72, u"ada");
  AddTask(u"Renew passport", today, today + 0.5, u"ada");
  // Nine bookmarks, two more than the limit of 7 set later, so the last check can tell a limited
  // list from a complete one. Their last visits are about 14 minutes apart.
  for (int i = 0; i < 9; ++i)
    Exec(u"INSERT INTO Bookmarks (Title, URL, FolderId, flag1, LastVisit, CreationDate) VALUES ('Site " + W(i) +
             u"', 'https://site" + W(i) + u".example.org/', 1, 0, :d0, :d1);",
         {Now() - 0.01 * (i + 1), Now() - 3});
  // The first restart proves that the event and the task were really written to the database,
  // before any window has been opened.
  RestartProgram();

  ShowHome();
  dm->DatabaseState.PanelBlocks = u"ab";
  Home->RebuildPanels();
  ASSERT_EQ(Home->PanelCount(), 2);
  EXPECT_EQ(Texts(Home->Panel(0), 1), (std::vector<WideString>{u"Dentist"}));
  EXPECT_EQ(Texts(Home->Panel(1), 1), (std::vector<WideString>{u"Renew passport"}));
  // Puts all six panels back, so that the dialog below has a messages row at the bottom to move up
  // five places.
  dm->DatabaseState.PanelBlocks = u"Eabuqo";

  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TCustomHomePageForm*>(Form);
    ASSERT_NE(form, nullptr);
    form->lbPanels->SetItemIndex(RowOf(form->lbPanels, u"Last Added Messages"));
    for (int i = 0; i < 5; ++i) VclTest::Click(form->btnUp, 5, 5);
    form->edMaxCount->SetText(u"7");
    VclTest::Click(form->btnOK, 5, 5);
  });
  Home->actCustomizeHomePage->Execute();
  VclTest::RunPostedMessages();
  EXPECT_EQ(dm->DatabaseState.PanelBlocks, u"oEabuq");

  RestartProgram();
  EXPECT_EQ(dm->DatabaseState.PanelBlocks, u"oEabuq");
  EXPECT_EQ(dm->DatabaseState.NumOfLastItemsOnHomePage, 7);
  ShowHome();
  ASSERT_EQ(Home->PanelCount(), 6);
  EXPECT_EQ(Home->Panel(0)->Title, u"recent Messages");
  // The saved order "oEabuq" puts messages at 0, finance at 1, events at 2, tasks at 3 and
  // bookmarks at 5.
  EXPECT_EQ(Home->Panel(2)->Title, u"1 Event Due ");
  // The tasks title keeps the plural for a single task, whereas the events title has a singular
  // form.
  EXPECT_EQ(Home->Panel(3)->Title, u"1 Tasks Due");
  TcgCellObject* bookmarks = Home->Panel(5);
  std::vector<WideString> sites;
  for (const auto& line : bookmarks->DataLines)
    if (line->Kind == 1 && line->Name.substr(0, 14) == "urlbookmark://") sites.push_back(line->Text);
  EXPECT_EQ(sites.size(), 7u);
}

}  // namespace
