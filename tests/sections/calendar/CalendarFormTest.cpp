// The calendar window on a real database: its composition and stored
// layout, the views and their navigation, the menus built as they open, the
// calendar users, the record panel and the event's card, the full refresh,
// an event made through the scheduler that survives a reopen, the pictures
// of its views, and the running program's calendar tab.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "datamodule/AppFolders.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "controls/vtree/VirtualTrees.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TestSupport.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/CalendarSectionWindow.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Pictures go to the folder named by VX_SCREENSHOTS, or to calendar-screenshots under the system's
// temporary folder when it is unset. The folder is made on demand, so a caller can write to the
// returned path at once. A picture of the same name from an earlier run is left in place.
std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// The plain text of a rich view's items.
std::string ViewText(TCustomRichView* View) {
  std::string out;
  TCustomRVData& data = View->RVData();
  // Items that hold no text, such as pictures, are skipped. The blank after each item keeps
  // neighbours apart, so a search finds a phrase only when it lies within one item or is split
  // exactly at a blank.
  for (Integer i = 0; i < data.ItemCount(); ++i)
    if (data.GetItem(i).IsText()) out += U8(data.GetItemTextW(i)) + " ";
  return out;
}

// Gives the edited event its subject and kind and saves it, as the event
// editor does.
class TSavingEditor : public TcxSchedulerEventEditor {
public:
  // The event is held by reference, since the edit must land in the scheduler's own object; it has
  // to outlive the editor.
  TSavingEditor(TSchedulerEvent& Event, WideString Subject) : FEvent(Event), FSubject(std::move(Subject)) {}
  // Answers mrOk without opening a window, so a test never waits in a modal loop.
  Integer ShowModal() override {
    FEvent.Subject = FSubject;
    FEvent.RecType = CalendarEventKind;
    return mrOk;
  }
  bool Modified() const override { return true; }

private:
  TSchedulerEvent& FEvent;
  WideString FSubject;
};

// A fixed day, so the expected dates don't depend on when the tests run. Dates count in days:
// Tuesday + 0.5 is noon, and Tuesday + 10.0 / 24 is 10:00.
const TDateTime Tuesday = EncodeDate(2026, 3, 3);

// One data module and database for the suite (opening them is the slow
// part); each test starts from an empty calendar and no stored layout.
class CalendarFormTest : public ::testing::Test {
protected:
  // Without VX_DEFAULTS_TEMPLATE this returns before anything is made and dm stays null. SetUp,
  // TearDown and TearDownTestSuite each test for that, which turns the suite into skipped tests
  // and not crashes.
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("calendarform");
    fs::create_directories(*Folder / "System");
    // The one template serves twice: as the defaults file in the System folder, and as
    // calendar.vxm, the database that Open() opens.
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "calendar.vxm");
    // Set before the data module is made, so that settings looked up below the user's
    // configuration folder land in the test folder. The last argument, 1, replaces a value already
    // in the environment.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    Open();
  }
  // The teardown undoes the setup in reverse. The scripted dialogs are detached before the
  // database closes and deleted only after the data module, and the folder goes last, once no
  // database in it is open.
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CloseDatabase();
    // Drops the callbacks before the data module is deleted, so its destructor has none left to
    // call.
    dm->Hooks = TDataModuleHooks();
    delete dm;
    dm = nullptr;
    delete Dialogs;
    Dialogs = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    // Messages posted by the deletions above are handled while the test environment still stands,
    // that is before End().
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // The tests share one data module, so whatever one of them may change is put back here. A skip
  // leaves SetUp at once, but googletest still calls TearDown, which therefore has its own null
  // check.
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // Without a settings file the window opens with its defaults. Removing a file that doesn't
    // exist is no error here.
    fs::remove(SettingsFile());
    TPlixDBQuery rows(&dm->VxOrg());
    rows.SetDatabaseName(dm->VxOrg().DatabaseName());
    // This statement goes past the store straight to the table, so the store has to be cleared
    // separately below; otherwise it could still show events whose rows are gone.
    rows.GetSQL().SetText(u"DELETE FROM DayViewEvents;");
    rows.ExecSQL();
    dm->SchedulerDBStorage().Clear();
    // Loads the users the database itself holds. Tests that add their own therefore find them by
    // counting back from ResourceCount() and never assume that theirs start at index 0.
    dm->LoadSchedulerResources();
    // The font test sets another theme font on the shared settings; this takes it back.
    dm->Settings.MainThemeFontName = u"Segoe UI";
    // A test that failed inside a busy section must not hand its count on to the next one's check
    // for 0.
    Dialogs->BusyDepth = 0;
  }
  // The window goes first, then the plain theme colour returns, as the picture test ends on the
  // dark one.
  void TearDown() override {
    if (dm == nullptr) return;
    CloseForm();
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
  }
  // Also used by tests that close the database halfway, to bring the shared one back for the tests
  // after them.
  static void Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "calendar.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  }
  // At most one window exists at a time: an earlier one is closed first, so a reference from a
  // previous call is dead after this one. Stored settings must be written before the call, as the
  // window takes up its layout while it opens.
  TCalendarForm& NewForm() {
    CloseForm();
    // Made without an owner, so the fixture has to delete it, which CloseForm does.
    Form = new TCalendarForm(nullptr);
    Form->SetBounds(0, 0, 1100, 640);
    // Registered with the data module before it is shown, so code that looks for the calendar
    // window through SectionForms finds it from the start.
    dm->SectionForms[1] = Form;
    Form->Show();
    // Work the window posts to itself while opening is finished before a test looks at it.
    VclTest::RunPostedMessages();
    return *Form;
  }
  // Does nothing when no window is open, so it may be called twice. It deletes the window without
  // asking OnCloseQuery; tests that want the layout stored on closing call that handler
  // themselves.
  void CloseForm() {
    if (Form == nullptr) return;
    // Cleared before the delete, so the data module is not left with a pointer to a dead window; a
    // slot that holds another form is left alone.
    if (dm->SectionForms[1] == Form) dm->SectionForms[1] = nullptr;
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }
  std::string SettingsFile() const { return dm->Folders().SettingsFileName(); }
  // Replaces the whole file, so keys of an earlier call are gone, and an empty string leaves just
  // the section's heading. The stream is a temporary, so the file is complete and closed when the
  // statement ends.
  void WriteSettings(const std::string& Lines) { std::ofstream(SettingsFile()) << "[Calendar]\n" << Lines; }
  // The Calendar section's value of the key, as the window wrote it.
  std::string Stored(const char* Key) {
    TplixRegistry s(SettingsFile());
    if (!s.OpenKey("Calendar", false) || !s.ValueExists(Key)) return "<none>";
    return s.ReadString(Key);
  }
  // Adds calendar users to the store, visible or not.
  void AddUsers(Integer Count, bool Visible = true) {
    TSchedulerDBStorage& store = dm->SchedulerDBStorage();
    for (Integer i = 0; i < Count; ++i) {
      TSchedulerResource r;
      // The id is built from the store's count at that moment, so repeated calls go on counting:
      // with 2 users in the store the next ones are user2 and user3. The new users sit at the end
      // of the store.
      r.ResourceID = UTF8Decode("user" + std::to_string(store.ResourceCount()));
      r.Name = r.ResourceID;
      r.Visible = Visible;
      store.AddResource(r);
    }
  }
  // Returns the store's own event. What a test changes through the reference afterwards is a
  // change in memory; tests that need it in the database call PostEvent.
  TSchedulerEvent& AddEvent(const WideString& Subject, TDateTime Start, TDateTime Finish) {
    return dm->SchedulerDBStorage().AddEvent([&](TSchedulerEvent& E) {
      E.Subject = Subject;
      E.StartDate = Start;
      E.EndDate = Finish;
      E.RecType = CalendarEventKind;
    });
  }
  static TPoint Middle(const TRect& R) { return {R.Left + R.Width() / 2, R.Top + R.Height() / 2}; }
  // Needs an open window. The subjects come in the order in which the scheduler lists its visible
  // events.
  std::vector<WideString> ShownSubjects() {
    std::vector<WideString> out;
    for (TSchedulerEvent* e : Form->cxScheduler1->VisibleEvents()) out.push_back(e->Subject);
    return out;
  }
  // The captions of a menu's items, "-" for a separator.
  static std::vector<std::string> Captions(TTBCustomItem* Menu) {
    std::vector<std::string> out;
    for (Integer i = 0; i < Menu->Count(); ++i) {
      TTBCustomItem* item = Menu->Items(i);
      // The action is updated first, because its caption may depend on the window's state. The
      // item's own caption wins over the action's, and an item with neither counts as a separator.
      if (item->Action() != nullptr) item->Action()->Update();
      WideString caption = item->Caption();
      if (caption.empty() && item->Action() != nullptr)
        caption = static_cast<TCustomAction*>(item->Action())->Caption();
      out.push_back(caption.empty() ? "-" : U8(caption));
    }
    return out;
  }
  // Looks at one level of the menu and at the items' own captions, not those of their actions as
  // Captions() does. The first match wins; null means there is none.
  static TTBCustomItem* ItemNamed(TTBCustomItem* Menu, const std::string& Caption) {
    for (Integer i = 0; i < Menu->Count(); ++i)
      if (U8(Menu->Items(i)->Caption()) == Caption) return Menu->Items(i);
    return nullptr;
  }
  // The folder and the dialogs belong to the suite. Form does not: googletest makes a new fixture
  // object for each test, so it starts out null.
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  TCalendarForm* Form = nullptr;
};

// ---- composition and the stored layout ----

TEST_F(CalendarFormTest, WithoutStoredKeysTheWindowOpensOnTodayInOneDay) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  EXPECT_EQ(U8(f.Caption()), "Vellumix  - Calendar");
  // The global variable, the data module's interface and the shell's function must all lead to
  // this one window. The casts give the address of the base part, which may differ from that of
  // the whole object.
  EXPECT_EQ(CalendarForm, &f);
  EXPECT_EQ(dm->CalendarWindows, static_cast<TCalendarWindows*>(&f));
  EXPECT_EQ(CalendarSectionWindow(), static_cast<TCalendarSectionWindow*>(&f));
  EXPECT_TRUE(s.ViewDay().Active());
  ASSERT_EQ(s.SelectedDays().size(), 1u);
  EXPECT_EQ(s.SelectedDays().front(), Date());
  EXPECT_EQ(dm->CalendarDate, Date());
  EXPECT_EQ(s.NavigatorColumns(), 2);
  EXPECT_EQ(s.ResourcesPerPage(), 3);
  EXPECT_EQ(s.StartOfWeek(), dm->Settings.dnStartOfWeek);
  EXPECT_EQ(s.ViewDay().GroupingKind, gkByResource);
  EXPECT_FALSE(s.ViewWeek().CanShow);
  // Zone names of the Etc family carry the sign the other way round: Etc/GMT+6 is six hours behind
  // UTC, so it agrees with the label UTC-6.
  EXPECT_EQ(U8(s.ViewDay().AdditionalTimeZone), "Etc/GMT+6");
  EXPECT_EQ(U8(s.ViewDay().AdditionalTimeZoneLabel), "UTC-6");
  EXPECT_EQ(U8(s.CurrentTimeZoneLabel()), "Local");
  EXPECT_EQ(f.RecordTabs->TabIndex(), 0);
  EXPECT_TRUE(f.PanelTab1->Visible());
  // The detail view, the information panel and the note editor end up in other parents: the first
  // tab, the scheduler's control box and the second tab.
  EXPECT_EQ(f.rveAppDet->Parent(), f.PanelTab1);
  EXPECT_EQ(f.PanelAppsDet->Parent(), s.ControlBox());
  EXPECT_EQ(f.NoteEdit->Parent(), f.PanelTab2);
  // The administrator (role 1) gets the resource navigator.
  EXPECT_TRUE(s.ResourceNavigatorVisible);
  for (TComponent* dock : std::initializer_list<TComponent*>{f.TBXDock13, f.TBXDock20, f.tbCalendarViewControl})
    EXPECT_EQ(dock->Tag(), 1);
  // The dock takes the calendar's own toolbar and turns the main one away.
  EXPECT_TRUE(TCalendarForm::TBXDock13RequestDock(*f.TBXDock13, *f.tbCalendarAppControl));
  EXPECT_FALSE(TCalendarForm::TBXDock13RequestDock(*f.TBXDock13, *f.tbMain));
}

// Where the defaults are known from the test above, the fixtures differ from them, such as 3
// navigator columns against 2 and 5 users a page against 3. A key that was ignored on reading
// would come back as its default and be noticed.
TEST_F(CalendarFormTest, EachKeyFamilyIsReadAndWrittenBack) {
  // One fixture per family of keys; the window reads each, and its close
  // writes the same values back.
  const std::vector<std::vector<std::pair<std::string, std::string>>> families = {
      {{"DateNavigator.ColCount", "3"}, {"DateNavigator.RowCount", "2"}, {"DateNavigator.Visible", "0"},
       {"DateNavigator.ViewPositionRight", "0"}, {"ControlBox.Visible", "0"}},
      {{"Day.GroupingKind", "2"}, {"Week.GroupingKind", "1"}, {"Month.GroupingKind", "1"},
       {"Week.CompressWeekends", "1"}, {"Month.CompressWeekends", "1"}, {"Week.ShowTimeAsClock", "1"},
       {"Month.ShowTimeAsClock", "1"}, {"Day.AlwaysShowEventTime", "1"}},
      {{"TimeBarIntervals", "15"}, {"TimeStepIntervals", "30"}, {"MinorUnitWidth", "80"}, {"TG.MajorUnit", "3"},
       {"ShowWorkTimeOnly", "1"}, {"ResourcesPerPage", "5"}, {"Scheduler.Font.Size", "11"}},
      {{"ResourceHeaders.ImagePosition", "1"}, {"ResourceHeaders.RotateCaptions", "1"}},
      {{"ShowEventBalloon", "0"}, {"ShowTaskBalloon", "0"}, {"ShowAppTypeOnEvent", "0"}, {"EventGradients", "1"},
       {"ShowTasksOtherColor", "0"}, {"OverlayTaskColor", "255"}, {"ShowOverlayTaskIcons_OpenClosed", "0"},
       {"ShowOverlayTaskIcons_Priority", "1"}, {"ShowOverlayTaskIcons_Status", "1"}, {"ShowOverlayTaskGauge", "0"},
       {"ShowAllTasks.checked", "1"}, {"tbiIncludeOverdueTasks.checked", "1"}, {"tbiHighlightOverdueTasks.checked", "1"}},
      {{"AdditionalTimeZoneName", "Europe/Berlin"}, {"ShowAdditionalTimeZone", "0"}, {"AdditionalTimeZoneLabel", "CET"}},
      {{"PanelSectionHeader.visible", "0"}, {"StatusBar.visible", "0"}, {"TBXSubmenuItem31.tag", "4"},
       {"TaskPadFolder", "12"}, {"vstAppLinks.ListViewColWid.0", "210"}, {"vstAppLinks.ListViewColVis.1", "0"},
       {"vstAppLinks.Header.SortColumn", "2"}, {"vstAppLinks.Header.SortDirection", "1"}}};
  for (const auto& family : families) {
    std::string lines;
    for (const auto& [key, value] : family) lines += key + "=" + value + "\n";
    WriteSettings(lines);
    NewForm();
    // Starts as false, so a true afterwards shows that the handler itself allowed the close.
    bool canClose = false;
    Form->OnCloseQuery(Form, canClose);
    EXPECT_TRUE(canClose);
    // Compared as text, so a switch has to come back as "0" or "1" and not in another spelling.
    for (const auto& [key, value] : family) EXPECT_EQ(Stored(key.c_str()), value) << key;
    // The zone's id won over its place, which the window writes beside it.
    if (family.front().first == "AdditionalTimeZoneName")
      EXPECT_EQ(Stored("AdditionalTimeZone"), std::to_string(ZoneIndexById(TcxScheduler::TimeZones(), "Europe/Berlin")));
    // Closed before the next round writes its file. NewForm would close this window only after
    // WriteSettings, with the new family's lines already in place.
    CloseForm();
  }
}

TEST_F(CalendarFormTest, TheStoredViewModeAndDaysAreRestoredFromToday) {
  // Modes 4 and 7 name no view: the window stays on one day.
  for (const char* mode : {"4", "7"}) {
    WriteSettings(std::string("CalendarViewMode=") + mode + "\n");
    NewForm();
    EXPECT_TRUE(Form->cxScheduler1->ViewDay().Active()) << mode;
    EXPECT_EQ(Form->cxScheduler1->SelectedDays().size(), 1u) << mode;
  }
  // Mode 3 is the month view. The tab index counts from 0, so 2 is the third tab and the first
  // one's panel is hidden.
  WriteSettings("CalendarViewMode=3\nRecordTabs.index=2\n");
  NewForm();
  EXPECT_TRUE(Form->cxScheduler1->ViewWeeks().Active());
  EXPECT_EQ(Form->RecordTabs->TabIndex(), 2);
  EXPECT_TRUE(Form->PanelTab3->Visible());
  EXPECT_FALSE(Form->PanelTab1->Visible());
  // Seven days in the day view save as one-day mode with seven days; the
  // next start selects seven days from today.
  WriteSettings("");
  NewForm();
  // The days start on a fixed Tuesday, yet the next window begins with today: what is stored is
  // the number of days, not their dates.
  Form->cxScheduler1->SelectDays(DaysFrom(Tuesday, 7));
  Form->SaveSettings();
  EXPECT_EQ(Stored("CalendarViewMode"), "0");
  EXPECT_EQ(Stored("SelectedDays.Count"), "7");
  NewForm();
  EXPECT_TRUE(Form->cxScheduler1->ViewDay().Active());
  EXPECT_EQ(Form->cxScheduler1->SelectedDays(), DaysFrom(Date(), 7));
  // Five days save as the work-days mode.
  Form->cxScheduler1->SelectDays(DaysFrom(Tuesday, 5));
  Form->SaveSettings();
  EXPECT_EQ(Stored("CalendarViewMode"), "1");
}

// ---- views and navigation ----

TEST_F(CalendarFormTest, TheViewCommandsShowTheirPeriods) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // Replaces the source of the week's first day, so the machine's regional settings don't decide
  // the expected days.
  f.FirstDayOfWeek = [] { return 1; };  // Monday
  // Goes to 2 April 2026 first, so the week command has to come back to the current week by
  // itself.
  s.GoToDate(Tuesday + 30, vmDay);
  f.ShowWeekCalendar->Execute();
  // The current week, whichever month was shown.
  EXPECT_EQ(s.SelectedDays(), DaysFrom(StartOfWeekOf(Date(), 1), 7));
  EXPECT_TRUE(s.ViewDay().Active());
  // The check marks are worked out when the actions are updated, so each look at Checked() needs
  // this call before it.
  f.UpdateActions();
  EXPECT_TRUE(f.ShowWeekCalendar->Checked());
  EXPECT_FALSE(f.Show1DayCalendar->Checked());
  f.ShowMonthCalendar->Execute();
  EXPECT_TRUE(s.ViewWeeks().Active());
  f.UpdateActions();
  EXPECT_TRUE(f.ShowMonthCalendar->Checked());
  f.ShowTimeGridCalendar->Execute();
  EXPECT_TRUE(s.ViewTimeGrid().Active());
  f.ShowYearCalendar->Execute();
  EXPECT_TRUE(s.ViewYear().Active());
  f.UpdateActions();
  EXPECT_TRUE(f.ShowYearCalendar->Checked());
  s.SelectDays({Tuesday});
  // Empties the cell selection, with -1 for no user, so that the selected day alone points to 3
  // March when the day view opens.
  s.SetSelection(0, 0, -1);
  f.Show1DayCalendar->Execute();
  EXPECT_TRUE(s.ViewDay().Active());
  EXPECT_EQ(s.SelectedDays(), std::vector<TDateTime>{Tuesday});
  EXPECT_EQ(dm->CalendarDate, Tuesday);
  f.UpdateActions();
  EXPECT_TRUE(f.Show1DayCalendar->Checked());
  // The work days are the users' own.
  dm->SchedulerResources = std::make_unique<std::vector<TdvResData>>(1);
  // The day index counts from Monday, so 0 to 4 are Monday to Friday. Hours are fractions of a
  // day: 8.0 / 24 is 08:00.
  for (Integer day = 0; day < 5; ++day) {
    (*dm->SchedulerResources)[0].IsWorkDay[day] = true;
    (*dm->SchedulerResources)[0].DayBegins[day] = 8.0 / 24;
    (*dm->SchedulerResources)[0].DayEnds[day] = 17.0 / 24;
  }
  // Has to come before the command, which shows the scheduler's work days as this call sets them.
  // From Tuesday 3 March it then selects Monday the 2nd to Friday the 6th.
  f.ApplyUserWorkHours();
  f.Show5DayCalendar->Execute();
  EXPECT_EQ(s.SelectedDays(), DaysFrom(EncodeDate(2026, 3, 2), 5));
  f.UpdateActions();
  EXPECT_TRUE(f.Show5DayCalendar->Checked());

  // "Go to Today" by mode: one day stays one day, the time grid selects
  // today alone.
  s.GoToDate(Tuesday, vmDay);
  // Today replaces the one selected day; the number of days stays 1.
  f.actGoToToday->Execute();
  EXPECT_EQ(s.SelectedDays(), std::vector<TDateTime>{Date()});
  f.ShowTimeGridCalendar->Execute();
  s.SelectDays({Tuesday});
  f.actGoToToday->Execute();
  EXPECT_EQ(s.SelectedDays(), std::vector<TDateTime>{Date()});
  EXPECT_TRUE(s.ViewTimeGrid().Active());
}

TEST_F(CalendarFormTest, NextAndPreviousStepByTheView) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  const TDateTime monday = EncodeDate(2026, 3, 2);
  // Monday to Friday moves on by one day, to Tuesday to Saturday.
  s.GoToDate(monday, vmDay);
  s.SelectDays(DaysFrom(monday, 5));
  f.actNextDay->Execute();
  EXPECT_EQ(s.SelectedDays(), DaysFrom(monday + 1, 5));
  // Two steps back from 3 March, so the range ends up before its starting point: 1 to 5 March,
  // beginning on a Sunday. A weekend is not jumped over.
  f.actPreviousDay->Execute();
  f.actPreviousDay->Execute();
  EXPECT_EQ(s.SelectedDays(), DaysFrom(monday - 1, 5));
  // The time grid steps one day from its first day.
  f.ShowTimeGridCalendar->Execute();
  s.SelectDays({monday});
  f.actNextDay->Execute();
  EXPECT_EQ(s.SelectedDays(), std::vector<TDateTime>{monday + 1});
  f.actPreviousDay->Execute();
  f.actPreviousDay->Execute();
  EXPECT_EQ(s.SelectedDays(), std::vector<TDateTime>{monday - 1});
  // The month view counts forward from its first shown date and back from
  // the first selected day.
  s.GoToDate(EncodeDate(2026, 1, 31), vmMonth);
  ASSERT_TRUE(s.ViewWeeks().Active());
  ASSERT_LT(s.FirstVisibleDate(), EncodeDate(2026, 1, 1)) << "the grid starts in December";
  f.actNextDay->Execute();
  EXPECT_TRUE(s.ViewWeeks().Active());
  EXPECT_EQ(s.SelectedDays().front(), EncodeDate(2026, 2, 1));
  EXPECT_EQ(s.SelectedDays().back(), EncodeDate(2026, 2, 28));
  s.GoToDate(EncodeDate(2026, 3, 31), vmMonth);
  // Read before the step, since the command changes the selection. The expected day is one month
  // earlier, cut to a whole day because the fraction would be a time.
  const TDateTime d = s.SelectedDays().front();
  f.actPreviousDay->Execute();
  EXPECT_EQ(s.SelectedDays().front(), std::trunc(MonthStep(d, -1)));
}

TEST_F(CalendarFormTest, TimeScaleFontAndTimeGridOptions) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // The argument is the number of minutes, whatever the method's name says. It goes to the view
  // that is active: the 60 set below in the time grid leaves the day view at 15.
  f.mnu60MinsClick(15);
  EXPECT_EQ(s.ViewDay().TimeScale(), 15);
  f.ShowTimeGridCalendar->Execute();
  f.mnu60MinsClick(60);
  EXPECT_EQ(s.ViewTimeGrid().TimeStep, 60);
  EXPECT_EQ(s.ViewDay().TimeScale(), 15);
  // The width is rounded to whole pixels and kept between 15 and 500: 120.6 gives 121, 2 gives 15
  // and 9000 gives 500.
  f.siUnitWidthValueChange(120.6);
  EXPECT_EQ(s.ViewTimeGrid().MinorUnitWidth(), 121);
  f.siUnitWidthValueChange(2);
  EXPECT_EQ(s.ViewTimeGrid().MinorUnitWidth(), 15);
  f.siUnitWidthValueChange(9000);
  EXPECT_EQ(s.ViewTimeGrid().MinorUnitWidth(), 500);
  f.SetTimeGridMajorUnit(4);
  EXPECT_EQ(s.ViewTimeGrid().MajorUnit(), 4);
  // 9 names no unit; the value is ignored and not moved to the nearest one, so 4 stays.
  f.SetTimeGridMajorUnit(9);
  EXPECT_EQ(s.ViewTimeGrid().MajorUnit(), 4);
  f.ToggleTimeGridWorkDays();
  EXPECT_TRUE(s.ViewTimeGrid().WorkDaysOnly);
  // The time grid's options do nothing while another view shows.
  f.Show1DayCalendar->Execute();
  f.ToggleTimeGridWorkDays();
  f.SetTimeGridMajorUnit(2);
  EXPECT_TRUE(s.ViewTimeGrid().WorkDaysOnly);
  EXPECT_EQ(s.ViewTimeGrid().MajorUnit(), 4);
  // Sizes other than 8 take the theme's font; 8 takes the parent's again.
  dm->Settings.MainThemeFontName = u"Tahoma";
  f.tbiSchedulerFontSizeClick(14);
  EXPECT_FALSE(s.ParentFont());
  EXPECT_EQ(s.Font()->Size(), 14);
  EXPECT_EQ(U8(s.Font()->Name()), "Tahoma");
  f.tbiSchedulerFontSizeClick(8);
  EXPECT_TRUE(s.ParentFont());
  EXPECT_EQ(s.Font()->Size(), f.Font()->Size());
  // The navigator layout items.
  f.TBXItem149Click(305);
  EXPECT_EQ(s.NavigatorColumns(), 3);
  EXPECT_EQ(s.NavigatorRows(), 5);
  s.SetDateNavigatorVisible(false);
  // 99 has no hundreds and so no columns. It is no layout, and the hidden navigator must stay
  // hidden.
  f.TBXItem149Click(99);
  EXPECT_FALSE(s.DateNavigatorVisible());
  // A real layout brings the navigator back. 209 asks for 2 columns and 9 rows, but the rows come
  // out as 5.
  f.TBXItem149Click(209);
  EXPECT_EQ(s.NavigatorColumns(), 2);
  EXPECT_EQ(s.NavigatorRows(), 5);
  EXPECT_TRUE(s.DateNavigatorVisible());
}

TEST_F(CalendarFormTest, TheAdditionalZoneIsChosenFromTheList) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // The list is filled as the submenu opens, so without this call there would be no zones to look
  // at.
  f.SpTBXSubmenuItem18Popup();
  ASSERT_GT(f.SpTBXSubmenuItem18->Count(), 10);
  EXPECT_EQ(U8(f.SpTBXSubmenuItem18->Items(0)->Caption()), "(none)");
  std::vector<std::string> names;
  for (Integer i = 1; i < f.SpTBXSubmenuItem18->Count(); ++i) names.push_back(U8(f.SpTBXSubmenuItem18->Items(i)->Caption()));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const std::vector<TcxSchedulerTimeZone> zones = TcxScheduler::TimeZones();
  // AdditionalZoneIndex is a position in TimeZones(), not in the menu, which is sorted by caption
  // and starts with "(none)". The item is therefore looked up by its display name.
  const Integer berlin = ZoneIndexById(zones, "Europe/Berlin");
  ASSERT_GE(berlin, 0);
  TTBCustomItem* item = ItemNamed(f.SpTBXSubmenuItem18, U8(zones[static_cast<size_t>(berlin)].DisplayName));
  ASSERT_NE(item, nullptr);
  item->Click();
  EXPECT_EQ(f.AdditionalZoneIndex, berlin);
  EXPECT_EQ(U8(s.ViewDay().AdditionalTimeZone), "Europe/Berlin");
  // Choosing a zone replaces the old label with a single blank, so UTC-6 cannot stay beside
  // Berlin's hours.
  EXPECT_EQ(U8(s.ViewDay().AdditionalTimeZoneLabel), " ");
  const WideString unknown = u"(UTC+00:00) Nowhere/None";
  // The handler goes by the caption. A name that is not in the list changes nothing, while a null
  // pointer stands for "(none)" and sets the index to -1.
  f.tbslTimezoneListClick(&unknown);
  EXPECT_EQ(f.AdditionalZoneIndex, berlin);
  f.tbslTimezoneListClick(nullptr);
  EXPECT_EQ(f.AdditionalZoneIndex, -1);
  EXPECT_TRUE(s.ViewDay().AdditionalTimeZone.empty());
  EXPECT_EQ(U8(f.AdditionalZoneLabel), " ");
  f.actShowAdditionalTimezone->Execute();
  f.UpdateActions();
  EXPECT_TRUE(f.actShowAdditionalTimezone->Checked());
}

// ---- menus built as they open ----

TEST_F(CalendarFormTest, TheViewOptionsMenuIsRebuiltForTheActiveView) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  f.TBXSubmenuItem17Popup();
  std::vector<std::string> day = Captions(f.TBXSubmenuItem17);
  const std::vector<std::string> head = {"Font Size", "Hide Calendars", "Hide Information Panel",
                                         "Show Calendar on Right", "Show Calendar on Left", "-", "Time Bar", "-",
                                         "Group By Resource", "Group By Date", "Group By None", "-",
                                         "Show Type and Category on Event", "Always Show Event Time", "Work Time Only",
                                         "Resource Header", "-", "1 across by 1 down"};
  ASSERT_GE(day.size(), head.size());
  // Only the start and the end of the menu are compared; the navigator layouts between "1 across
  // by 1 down" and "4 across by 4 down" are left out.
  EXPECT_EQ(std::vector<std::string>(day.begin(), day.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(day.back(), "Cancel");
  EXPECT_EQ(day[day.size() - 3], "4 across by 4 down");
  // The checked font size, and the checked layout item of the navigator.
  TTBCustomItem* fonts = f.TBXSubmenuItem17->Items(0);
  // The font sizes are a submenu with a popup of its own; opening the outer menu does not bring
  // its check marks up to date.
  fonts->DoPopup();
  ASSERT_EQ(fonts->Count(), 8);
  for (Integer i = 0; i < fonts->Count(); ++i)
    EXPECT_EQ(fonts->Items(i)->Checked(), fonts->Items(i)->Tag() == s.Font()->Size()) << i;
  TTBCustomItem* twoByOne = ItemNamed(f.TBXSubmenuItem17, "2 across by 1 down");
  ASSERT_NE(twoByOne, nullptr);
  // The tag is the same packed number that TBXItem149Click takes: 2 times 100 plus 1. It is
  // checked because a window without stored keys starts with 2 columns.
  EXPECT_EQ(twoByOne->Tag(), 201);
  EXPECT_TRUE(twoByOne->Checked());
  // Grouping in the month view changes that view alone.
  f.ShowMonthCalendar->Execute();
  // Opened again after each change of view, since the items belong to the view that was active at
  // the last popup.
  f.TBXSubmenuItem17Popup();
  const std::vector<std::string> month = Captions(f.TBXSubmenuItem17);
  EXPECT_EQ(std::count(month.begin(), month.end(), "Show Time As Clock Icons"), 1);
  EXPECT_EQ(std::count(month.begin(), month.end(), "Always Show Event Time"), 0);
  ItemNamed(f.TBXSubmenuItem17, "Group By Date")->Click();
  EXPECT_EQ(s.ViewWeeks().GroupingKind, gkByDate);
  EXPECT_EQ(s.ViewDay().GroupingKind, gkByResource);
  EXPECT_EQ(s.ViewWeek().GroupingKind, gkByDate);
  f.tbiGroupByNoneClick();
  EXPECT_EQ(s.ViewWeeks().GroupingKind, gkNone);
  EXPECT_EQ(s.ViewDay().GroupingKind, gkByResource);
  // The time grid's items.
  f.ShowTimeGridCalendar->Execute();
  f.TBXSubmenuItem17Popup();
  const std::vector<std::string> grid = Captions(f.TBXSubmenuItem17);
  EXPECT_EQ(std::count(grid.begin(), grid.end(), "Group By Date"), 0);
  for (const char* caption : {"Work Days Only", "Work Time Only", "Major Units", "Unit Width"})
    EXPECT_EQ(std::count(grid.begin(), grid.end(), caption), 1) << caption;
  // The resource header items by tag.
  f.SetResourceHeaderLayout(0);
  EXPECT_EQ(s.ResourceHeaderImagePosition, ipTop);
  f.SetResourceHeaderLayout(3);
  EXPECT_EQ(s.ResourceHeaderImagePosition, ipBottom);
  f.SetResourceHeaderLayout(4);
  EXPECT_TRUE(s.ResourceHeaderRotateCaption);
  f.SetResourceHeaderLayout(7);
  EXPECT_EQ(s.ResourceHeaderImagePosition, ipBottom);
  EXPECT_TRUE(s.ResourceHeaderRotateCaption);
}

TEST_F(CalendarFormTest, TheResourcesMenuListsTheStoresUsers) {
  AddUsers(3);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // The index of the first added user, whatever number the database brought along.
  const Integer first = store.ResourceCount() - 3;
  store.Resources(first + 1).Visible = false;
  // Visible was changed directly in the store's record, so the scheduler has to be told to lay
  // itself out again.
  s.LayoutChanged();
  // A cell of the third added user makes that one the current user, whose menu item is then marked
  // as the default.
  s.SetSelection(Tuesday + 0.5, Tuesday + 0.52, first + 2);
  f.TBSubmenuItem1Popup();
  const std::vector<std::string> items = Captions(f.TBXSubmenuItem15);
  ASSERT_GE(items.size(), 7u + 3u);
  EXPECT_EQ(items.back(), "&Cancel");
  EXPECT_EQ(items[items.size() - 2], "-");
  EXPECT_EQ(items[4], "Organize View of Resources...");
  // Counted from the end: Cancel, a separator, then the last user at Count() - 3. The hidden
  // second user is one before it, at Count() - 4.
  TTBCustomItem* last = f.TBXSubmenuItem15->Items(f.TBXSubmenuItem15->Count() - 3);
  EXPECT_EQ(U8(last->Caption()), U8(store.ResourceDisplayName(first + 2)));
  EXPECT_TRUE(last->Options().Contains(tboDefault));
  EXPECT_FALSE(f.TBXSubmenuItem15->Items(f.TBXSubmenuItem15->Count() - 4)->Options().Contains(tboDefault));
  // Choosing the hidden user makes it visible.
  f.TBXSubmenuItem15->Items(f.TBXSubmenuItem15->Count() - 4)->Click();
  EXPECT_TRUE(store.Resources(first + 1).Visible);
  // Deleting users is never offered here.
  f.UpdateActions();
  EXPECT_FALSE(f.actDeleteSelectedUser->Visible());
  EXPECT_FALSE(f.actDeleteSelectedUser->Enabled());
}

// ---- calendar users ----

TEST_F(CalendarFormTest, SelectingAUserShowsItsCalendarAndKeepsTheOthers) {
  AddUsers(120);
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  const Integer base = store.ResourceCount() - 120;
  // Every second user is hidden. The target below, number 111, is odd and so starts out hidden.
  for (Integer i = 0; i < 120; ++i) store.Resources(base + i).Visible = i % 2 == 0;
  TCalendarForm& f = NewForm();
  // Taken after the window has opened and over the whole store, so the database's own users are
  // compared as well.
  std::vector<bool> before;
  for (Integer i = 0; i < store.ResourceCount(); ++i) before.push_back(store.Resources(i).Visible);
  const WideString target = store.Resources(base + 111).ResourceID;
  f.SelectCalendarUser(target);
  // Only the target may change. The cast is there because an element of vector<bool> is a proxy
  // object and not a bool.
  for (Integer i = 0; i < store.ResourceCount(); ++i)
    EXPECT_EQ(store.Resources(i).Visible, i == base + 111 ? true : static_cast<bool>(before[static_cast<size_t>(i)])) << i;
  EXPECT_EQ(f.SelectedUserName, target);
  std::vector<bool> now;
  for (Integer i = 0; i < store.ResourceCount(); ++i) now.push_back(store.Resources(i).Visible);
  // An unknown id must leave each user as it was, and not hide or show anyone.
  f.SelectCalendarUser(u"nobody");
  for (Integer i = 0; i < store.ResourceCount(); ++i) EXPECT_EQ(store.Resources(i).Visible, now[static_cast<size_t>(i)]);
}

TEST_F(CalendarFormTest, TheWorkHoursAreTheUnionOfTheUsers) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // Starts from an empty list, so the one user added below decides the result.
  dm->SchedulerResources = std::make_unique<std::vector<TdvResData>>();
  TdvResData late;
  late.IsWorkDay[2] = true;
  late.DayBegins[2] = 13.5 / 24;
  late.DayEnds[2] = 20.0 / 24;
  dm->SchedulerResources->push_back(late);
  f.RefreshCalendarResources();
  // The users' days count from Monday, the scheduler's bits from Sunday: index 2 is Wednesday,
  // which is bit 3.
  EXPECT_EQ(s.WorkDays, 1 << 3);
  // The user begins at 13:30, but the day still starts at 12:00, and without users it ends at
  // 13:00. So the span begins as 12:00 to 13:00 and users can only widen it: here to 12:00 to
  // 20:00.
  EXPECT_NEAR(s.WorkStart, 12.0 / 24, 1e-9);
  EXPECT_NEAR(s.WorkFinish, 20.0 / 24, 1e-9);
  // The data module's reload of the users ends with the same rule.
  dm->SchedulerResources->clear();
  f.ApplyUserWorkHours();
  EXPECT_EQ(s.WorkDays, 0);
  EXPECT_NEAR(s.WorkFinish, 13.0 / 24, 1e-9);
}

TEST_F(CalendarFormTest, ACellSelectionOfAUserFillsThePanelOnce) {
  AddUsers(2);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  const Integer user = store.ResourceCount() - 1;
  // No resource: the panel is cleared.
  s.SetSelection(Tuesday + 0.5, Tuesday + 0.52, -1);
  f.cxScheduler1SelectionChanged(nullptr);
  // -1 means that no record is shown.
  EXPECT_EQ(f.RecordKind, -1);
  EXPECT_EQ(f.SelectedKind, -1);
  EXPECT_TRUE(dm->DatabaseState.CurrentResourceID.empty());
  EXPECT_EQ(U8(f.RecordTabs->AdvTabs()->Items(0)->Caption()), "&Detail");
  EXPECT_EQ(U8(f.RecordTabs->AdvTabs()->Items(2)->Caption()), "&Links");
  // A user's cell: the user becomes current, once.
  s.SetSelection(Tuesday + 0.5, Tuesday + 0.52, user);
  f.cxScheduler1SelectionChanged(nullptr);
  EXPECT_EQ(f.RecordKind, CalendarUserKind);
  EXPECT_EQ(dm->DatabaseState.CurrentResourceID, store.Resources(user).ResourceID);
  EXPECT_EQ(U8(f.RecordTabs->AdvTabs()->Items(0)->Caption()), "&Resource");
  // A caption the window would never set. If the same selection filled the panel a second time, it
  // would be overwritten with "&Resource".
  f.RecordTabs->AdvTabs()->Items(0)->SetCaption(u"marker");
  f.cxScheduler1SelectionChanged(nullptr);
  EXPECT_EQ(U8(f.RecordTabs->AdvTabs()->Items(0)->Caption()), "marker");
  // A selected event leaves it alone.
  TSchedulerEvent& e = AddEvent(u"Lunch", Tuesday + 0.5, Tuesday + 0.55);
  s.GoToDate(Tuesday, vmDay);
  s.SelectEvent(e);
  // The same empty selection cleared the panel at the start of the test. Now an event is selected,
  // so its record has to stay.
  s.SetSelection(Tuesday + 0.5, Tuesday + 0.52, -1);
  f.cxScheduler1SelectionChanged(nullptr);
  EXPECT_EQ(f.RecordKind, CalendarEventKind);
}

// ---- the record panel and the card ----

TEST_F(CalendarFormTest, TheEventsCardIsFilledFromItsTemplate) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  const AnsiString path = f.CardTemplates[0];
  EXPECT_NE(path.find("PreviewCards/Event/Details.html"), AnsiString::npos);
  // The subject holds tags and an ampersand on purpose, to show that they reach the card as
  // characters.
  TSchedulerEvent& e = AddEvent(u"Tea <b>&</b> cake", Tuesday + 0.5, Tuesday + 0.55);
  // The card, the comments and the links all find the event by its RecId, so nothing below means
  // anything without a stored row.
  ASSERT_GT(e.RecId, 0) << "the store's insert wrote the row";
  // Without a template: the page that names it.
  fs::remove(path.c_str());
  s.GoToDate(Tuesday, vmDay);
  s.SelectEvent(e);
  EXPECT_EQ(dm->SelectedCalendarEventId, e.RecId);
  EXPECT_NE(ViewText(f.rveAppDet).find("cannot be found"), std::string::npos) << ViewText(f.rveAppDet);
  EXPECT_NE(ViewText(f.rveAppDet).find(path), std::string::npos);
  // With one: the placeholders filled, the subject as text, not markup.
  fs::create_directories(fs::path(path.c_str()).parent_path());
  // Three cases in one template: a field copied as it is, one turned into words, and one that
  // doesn't exist. The temporary stream closes the file before the card is filled.
  std::ofstream(path.c_str()) << "<html><body><p>|~Field=Subject~|</p><p>|~Field=Recurrence~|</p>"
                                 "<p>|~Field=Nothing~|</p></body></html>\n";
  // Called directly, since the event is already selected and the card has to be filled again from
  // the new template.
  f.ShowEventRecord(path, e.RecId);
  const std::string card = ViewText(f.rveAppDet);
  EXPECT_NE(card.find("Tea <b>&</b> cake"), std::string::npos) << card;
  EXPECT_NE(card.find("Not a recurring event."), std::string::npos) << card;
  EXPECT_NE(card.find("Unknown Field:Nothing"), std::string::npos) << card;
  // The field's text comes back unescaped; keeping it from being read as markup is a separate step
  // on the way into the card.
  EXPECT_EQ(U8(f.FillEventPreviewFields(e.RecId, u"Subject")), "Tea <b>&</b> cake");
  // The comments tab loads the row's notes into the pane; the administrator
  // holds the right to edit them.
  f.RecordTabs->SetTabIndex(1);
  // The test runs the tab's change handler itself after setting the index, as the panels and the
  // comments depend on it.
  f.RecordTabsChange(1);
  EXPECT_TRUE(f.PanelTab2->Visible());
  EXPECT_FALSE(f.PanelTab1->Visible());
  EXPECT_EQ(f.CommentsItemId, e.RecId);
  EXPECT_EQ(f.CommentsItemKind, CalendarEventKind);
  EXPECT_FALSE(f.NoteEdit->rve->ReadOnly());
  // The right is looked up each time the tab is shown, so taking it away shows at the next change
  // of tab.
  dm->SignInState().UserRights[32 + 3] = 0;
  f.RecordTabsChange(1);
  EXPECT_TRUE(f.NoteEdit->rve->ReadOnly());
  // The rights belong to the data module shared by the suite, so they are given back for the later
  // tests.
  dm->SignInState().UserRights[32 + 3] = 1;
  // The links tab, and what the link services read.
  f.RecordTabs->SetTabIndex(2);
  f.RecordTabsChange(2);
  EXPECT_EQ(f.PanelRecordTabs->Tag(), 2);
  EXPECT_TRUE(f.PanelTab3->Visible());
  // Both start at 0, so the checks below show that the call filled them in.
  Integer kind = 0, id = 0;
  EXPECT_TRUE(f.CalendarLinkOwner(kind, id));
  EXPECT_EQ(kind, CalendarEventKind);
  EXPECT_EQ(id, e.RecId);
  EXPECT_EQ(f.CurrentCalendarEventId(), e.RecId);
  EXPECT_TRUE(f.CalendarHasSelectedEvent());
  EXPECT_EQ(f.CalendarLinksList(), static_cast<TBaseVirtualTree*>(f.vstAppLinks));
  EXPECT_EQ(Dialogs->BusyDepth, 0);
}

TEST_F(CalendarFormTest, ALinkBringsTheEventIntoView) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  TSchedulerEvent& e = AddEvent(u"Review", Tuesday + 0.6, Tuesday + 0.65);
  // An event has two numbers. ShowCalendarEvent takes the database's RecId, while
  // ShownEventStoreIds and SelectShownEvent work with the store's id.
  const Integer recId = e.RecId;
  const Integer storeId = e.StoreId();
  f.ShowCalendarEvent(Tuesday, recId, true);
  EXPECT_EQ(s.SelectedDays(), std::vector<TDateTime>{Tuesday});
  ASSERT_EQ(s.SelectedEvents().size(), 1u);
  EXPECT_EQ(s.SelectedEvents().front()->RecId, recId);
  s.UnselectEvents();
  // Moves a week away, so that coming back to Tuesday really changes the days shown.
  f.ShowCalendarDate(Tuesday + 7);
  EXPECT_EQ(s.SelectedDays(), std::vector<TDateTime>{Tuesday + 7});
  f.ShowCalendarDate(Tuesday);
  const std::vector<Integer> shown = f.ShownEventStoreIds();
  EXPECT_NE(std::find(shown.begin(), shown.end(), storeId), shown.end());
  f.SelectShownEvent(storeId);
  EXPECT_EQ(s.SelectedEvents().size(), 1u);
}

// ---- full refresh ----

TEST_F(CalendarFormTest, TheFullRefreshRunsTheLoadersInOrder) {
  TCalendarForm& f = NewForm();
  ASSERT_EQ(f.RefreshLoaders.size(), 7u);
  std::vector<int> order;
  // Each loader is replaced by one that notes its own position. i is captured by value, as a
  // reference would be dead once the loop has ended.
  for (int i = 0; i < 7; ++i) f.RefreshLoaders[static_cast<size_t>(i)] = [&order, i] { order.push_back(i); };
  // Nothing while the calendar loads.
  dm->CalendarLoading = true;
  f.actFullRefresh->Execute();
  EXPECT_TRUE(order.empty());
  dm->CalendarLoading = false;
  f.actFullRefresh->Execute();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(dm->CalendarRefreshing);
  EXPECT_EQ(Dialogs->BusyDepth, 0);
  // A failing loader: the rest do not run, the flag and the cursor come back.
  order.clear();
  // The third loader throws, so only 0 and 1 may be noted.
  f.RefreshLoaders[2] = [] { throw std::runtime_error("broken table"); };
  // Called directly and not through the action, so the exception comes straight to the check.
  EXPECT_THROW(f.actFullRefreshExecute(), std::runtime_error);
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  EXPECT_FALSE(dm->CalendarRefreshing);
  EXPECT_FALSE(dm->CalendarLoading);
  EXPECT_EQ(Dialogs->BusyDepth, 0);
}

TEST_F(CalendarFormTest, TheRealLoadersRefillTheStore) {
  TCalendarForm& f = NewForm();
  AddEvent(u"Kept", Tuesday + 0.4, Tuesday + 0.45);
  // Empties the memory but not the table, so the event can only come back by being read from the
  // database.
  dm->SchedulerDBStorage().Clear();
  f.actFullRefreshExecute();
  f.cxScheduler1->GoToDate(Tuesday, vmDay);
  EXPECT_EQ(ShownSubjects(), std::vector<WideString>{u"Kept"});
}

// ---- end to end ----

TEST_F(CalendarFormTest, AnEventMadeInTheWindowIsThereAfterAReopen) {
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  // Every event the scheduler wants to edit gets this editor, which fills in the subject and
  // agrees at once.
  s.SetEventEditorClass([](TSchedulerEvent& E, Integer, bool) {
    return std::make_unique<TSavingEditor>(E, u"Dentist");
  });
  // The day through the window's own command, then dragged over 10:00 to
  // 11:00 and Enter.
  s.GoToDate(Tuesday, vmDay);
  f.Show1DayCalendar->Execute();
  // Rows are half an hour high, so row 18 is 09:00 and the cells for 10:00 and 10:30 lie on the
  // screen, where the mouse can reach them.
  s.ViewDay().TopRow = 18;
  VclTest::RunPostedMessages();
  const TRect ten = s.CellRect(Tuesday + 10.0 / 24);
  const TRect eleven = s.CellRect(Tuesday + 10.5 / 24);
  // An empty rectangle would mean that the cell is scrolled out of view, and the drag would miss
  // it.
  ASSERT_GT(ten.Height(), 0);
  // The drag ends in the 10:30 cell, and that cell belongs to the selection, so the event lasts
  // until 11:00.
  VclTest::Drag(&s, Middle(ten), &s, Middle(eleven));
  VclTest::Key(&s, VK_RETURN);
  EXPECT_EQ(ShownSubjects(), std::vector<WideString>{u"Dentist"});
  // The window closes with the program's database.
  bool canClose = false;
  f.OnCloseQuery(&f, canClose);
  // The window goes before the database does, so it never shows events of a closed one.
  CloseForm();
  dm->CloseDatabase();
  // Nothing of the event is left in memory: the reopen reads it.
  dm->SchedulerDBStorage().Clear();
  Open();
  TCalendarForm& again = NewForm();
  again.cxScheduler1->GoToDate(Tuesday, vmDay);
  // The new window has its own scroll position, and CellRect needs the row on the screen again.
  again.cxScheduler1->ViewDay().TopRow = 18;
  ASSERT_EQ(ShownSubjects(), std::vector<WideString>{u"Dentist"});
  const TSchedulerEvent& back = *again.cxScheduler1->VisibleEvents().front();
  // Times may lose a little in storage; one second, 1.0 / 86400 of a day, is allowed.
  EXPECT_NEAR(back.StartDate, Tuesday + 10.0 / 24, 1.0 / 86400);
  EXPECT_NEAR(back.EndDate, Tuesday + 11.0 / 24, 1.0 / 86400);
  // 10:15 lies inside the 10:00 cell, so its middle must hit the event and not an empty cell.
  const TPoint at = Middle(again.cxScheduler1->CellRect(Tuesday + 10.25 / 24));
  EXPECT_EQ(again.cxScheduler1->HitTest(at.X, at.Y).Kind, shkEvent);
}

// ---- pictures ----

TEST_F(CalendarFormTest, TheViewsArePictured) {
  AddUsers(2);
  TCalendarForm& f = NewForm();
  TcxScheduler& s = *f.cxScheduler1;
  const TDateTime monday = EncodeDate(2026, 3, 2);
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  const WideString user = store.Resources(store.ResourceCount() - 1).ResourceID;
  AddEvent(u"Standup", monday + 9.0 / 24, monday + 9.5 / 24);
  AddEvent(u"Planning", monday + 1 + 13.0 / 24, monday + 1 + 15.0 / 24);
  TSchedulerEvent& lunch = AddEvent(u"Lunch with Ann", monday + 2 + 12.0 / 24, monday + 2 + 13.0 / 24);
  lunch.ResourceID = user;
  // The user was set after the insert, so the event has to be posted once more for the change to
  // be stored.
  store.PostEvent(lunch);
  AddEvent(u"Conference", monday + 3, monday + 5).AllDay = true;
  // Each entry sets its own date first, so the pictures don't depend on the view shown before. Row
  // 16 is 08:00, which leaves the 09:00 event in sight.
  const std::vector<std::pair<std::string, std::function<void()>>> views = {
      {"day", [&] { s.GoToDate(monday, vmDay); f.Show1DayCalendar->Execute(); s.ViewDay().TopRow = 16; }},
      {"work-week", [&] { s.GoToDate(monday, vmDay); f.Show5DayCalendar->Execute(); s.ViewDay().TopRow = 16; }},
      {"month", [&] { s.GoToDate(monday, vmMonth); }},
      {"year", [&] { s.GoToDate(monday, vmDay); f.ShowYearCalendar->Execute(); }}};
  for (bool dark : {false, true}) {
    // The colour has to be set before ApplyTheme, which carries it over to the window.
    SetThemeColor(dark ? static_cast<TColor>(0x302C28) : clBtnFace);
    f.ApplyTheme();
    for (const auto& [name, show] : views) {
      show();
      VclTest::RunPostedMessages();
      // Four views in two themes give eight files, such as calendar-day.png and
      // calendar-day-dark.png.
      const std::string file = ShotFile("calendar-" + name + (dark ? "-dark" : "") + ".png");
      ASSERT_TRUE(VclTest::GrabPng(&f, file)) << file;
      // A lower limit on the size catches an empty picture; the contents are not compared.
      EXPECT_GT(fs::file_size(file), 2000u) << file;
    }
  }
}

}  // namespace

// The built program on a database of today's events: the calendar command
// opens the section's tab with this window in it showing them, and the
// program's close stores its layout.
TEST_F(CalendarFormTest, TheCalendarTabOfTheRunningProgramShowsTheDatabasesEvents) {
  const TDateTime today = Date();
  TSchedulerEvent& review = AddEvent(u"Project review", today + 9.0 / 24, today + 10.0 / 24);
  review.Location = u"Room 4";
  dm->SchedulerDBStorage().PostEvent(review);
  // Overlaps the lunch below by half an hour, so the picture also holds two events at the same
  // time.
  AddEvent(u"Dentist", today + 11.0 / 24, today + 12.5 / 24);
  AddEvent(u"Lunch with Ann", today + 12.0 / 24, today + 13.0 / 24);
  TSchedulerEvent& trip = AddEvent(u"Trade fair", today, today + 1);
  trip.AllDay = true;
  dm->SchedulerDBStorage().PostEvent(trip);
  TPlixDBQuery rows(&dm->VxOrg());
  rows.SetDatabaseName(dm->VxOrg().DatabaseName());
  rows.GetSQL().SetText(u"SELECT COUNT(*) AS n FROM DayViewEvents;");
  rows.Open();
  // SetUp emptied the table, so these four rows are exactly the events made above.
  ASSERT_EQ(rows.GetInteger("n"), 4) << "the events are stored before the program reads them";
  rows.Close();
  // Closed before the file is copied, so that the copy holds everything written so far.
  dm->CloseDatabase();
  TTestFolder folder("calendarprogram");
  fs::create_directories(folder / "prog/Data Files");
  fs::copy_file(*Folder / "calendar.vxm", folder / "prog/Data Files/Vellumix.vxm");
  // The program works on the copy; the shared database is opened again for the tests that follow.
  Open();
  const std::string picture = ShotFile("calendar-program.png");
  // A picture left by an earlier run would otherwise pass the size check below, even if this run
  // drew none.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToCalendar", picture);
  // Checked before the status, since a run without a program has no result worth reading.
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  // The tab's page alone, without the window in it, is some 7 kB of one colour.
  EXPECT_GT(fs::file_size(picture), 30000u) << run.Output;
  // Read from the folder of that run and after the program has ended, because the layout is stored
  // as it closes.
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  ASSERT_TRUE(settings.OpenKey("Calendar", false)) << "the window was made and closed with the program";
  EXPECT_TRUE(settings.ValueExists("CalendarViewMode"));
  settings.CloseKey();
  ASSERT_TRUE(settings.OpenKey("BrowserWindowTabs", false));
  // The calendar must also be among the tabs that the program remembers, under its own address.
  EXPECT_EQ(settings.ReadString("Tab.2"), "vellumix://calendar");
}
