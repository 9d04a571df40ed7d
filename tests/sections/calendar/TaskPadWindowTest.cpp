// The calendar window's task pad on a real database: loading on the Tasks
// tab, rows, texts, icons, sorting and the in-place update, the filter menu
// and the filter chosen from it, the commands, the balloon, a task dropped on
// the scheduler, the filter dialog and its file, the pictures, and a filter
// made in the dialog that the pad still applies after a reopen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "RecordingBalloon.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/calendar/CalendarTaskPad.h"
#include "sections/calendar/TaskFilters.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/calendar/uFilterTasks.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

std::string tpU8(const WideString& Text) { return UTF8Encode(Text); }

// Pictures go to the folder named by VX_SCREENSHOTS, or to one under the temp folder if it is
// unset. The folder is created first, so callers can write to the returned path at once.
std::string tpShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}


// The event editor the drop opens: it records what it was given.
class TPadDropEditor : public TcxSchedulerEventEditor {
public:
  // Keeps references to both events: FEvent is the one the scheduler wants edited, and FSeen
  // belongs to the test and must outlive the editor.
  TPadDropEditor(TSchedulerEvent& Event, TSchedulerEvent& Seen) : FEvent(Event), FSeen(Seen) {}
  // Copies the event and answers Cancel without opening a window, so the test neither waits for a
  // user nor confirms the new event.
  Integer ShowModal() override {
    FSeen = FEvent;
    return mrCancel;
  }
  bool Modified() const override { return false; }

private:
  TSchedulerEvent& FEvent;
  TSchedulerEvent& FSeen;
};

// Monday 2 March 2026, noon.
const TDateTime tpMonday = EncodeDate(2026, 3, 2);

// The tests share one database, opened once for the suite, and SetUp wipes the tasks and settings
// between them. A test writes tasks with AddTask, opens the window with NewForm and reads the
// result from the pad through Listed and NodeOf, or from the table itself. A window that is
// already open does not see a new task until the pad reloads.
class TaskPadWindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Db.Begin("calendartaskpad", "taskpad.vxm"); }
  static void TearDownTestSuite() { Db.End(); }
  void SetUp() override {
    // A skip in SetUp drops the test body but TearDown still runs, which is why TearDown checks dm
    // again.
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // Without removing both files, a filter or folder history stored by one test would be loaded
    // by the next one's window.
    fs::remove(dm->Folders().SettingsFileName());
    fs::remove(FilterFile());
    Exec(u"DELETE FROM TaskEvents;");
    TSignInState& state = dm->SignInState();
    state.SignedIn = true;
    state.UserRights.fill(1);
    // Matches the default Resource of AddTask, so tasks added without a resource belong to the
    // signed-in user.
    state.UserResourceKey = u"ada";
    dm->Settings.TaskAutoClosedOnComplete = true;
    Db.ClearMessages();
    // Bar is static and outlives a test, so its record is emptied before the window can report to
    // it.
    Bar = TRecordingBalloon();
    dm->NavigatorMiniBar = &Bar;
  }
  void TearDown() override {
    if (dm == nullptr) return;
    // The window is deleted while the bar is still set; the pointer is cleared afterwards.
    CloseForm();
    dm->NavigatorMiniBar = nullptr;
  }
  static std::string FilterFile() { return dm->Folders().ProgramFolder + "FilterSettings.ini"; }
  static void Exec(const WideString& Sql) { TCalendarSuiteDatabase::Exec(Sql); }
  // Writes straight to the table and returns the id of the new record. Status, Done and Percent
  // are stored as given, so a test can build a task that is "Completed" but not Done.
  static Integer AddTask(const WideString& Subject, const WideString& Status, TDateTime Due, Integer Percent = 0,
                         bool Done = false, const WideString& Priority = u"Normal",
                         const WideString& Resource = u"ada") {
    TPlixDBTable& t = dm->Table("TaskEvents");
    t.Append();
    t.SetInteger("FolderId", 1);
    t.SetWideString("Subject", Subject);
    t.SetWideString("Status", Status);
    t.SetDateTime("DueDate", Due);
    t.SetBoolean("Done", Done);
    t.SetInteger("PercentComplete", Percent);
    t.SetWideString("Priority", Priority);
    t.SetWideString("ResourceID", Resource);
    t.Post();
    return t.GetInteger("id");
  }
  TCalendarForm& NewForm(bool TasksTab = true) {
    // One window exists at a time, so calling NewForm again serves the tests as closing and
    // reopening the calendar.
    CloseForm();
    Form = new TCalendarForm(nullptr);
    // Pins the window's time to Monday noon before it is shown, so texts such as "Due tomorrow."
    // do not depend on the day of the run.
    Form->Clock = [] { return tpMonday + 0.5; };
    Form->SetBounds(0, 0, 1100, 640);
    dm->SectionForms[1] = Form;
    Form->Show();
    Form->cxScheduler1->GoToDate(tpMonday, vmDay);
    VclTest::RunPostedMessages();
    // A cell of Ada's makes her the calendar user.
    Form->cxScheduler1->SetSelection(tpMonday + 0.4, tpMonday + 0.42, 0);
    // The handler is called by hand so that the user is set before the pad is loaded on the Tasks
    // tab.
    Form->cxScheduler1SelectionChanged(nullptr);
    if (TasksTab) ShowTab(3);
    return *Form;
  }
  void ShowTab(Integer Tab) {
    Form->RecordTabs->SetTabIndex(Tab);
    // The panel's Tag tells which tab the window has taken over. The handler is called by hand
    // just when setting the index did not already bring that about, which avoids a second load.
    if (Form->PanelRecordTabs->Tag() != Tab) Form->RecordTabsChange(Tab);
    VclTest::RunPostedMessages();
  }
  void CloseForm() {
    if (Form == nullptr) return;
    // The entry is cleared before the delete, so dm does not keep a pointer to a deleted window.
    // Messages still waiting are run afterwards, before the next window opens.
    if (dm->SectionForms[1] == Form) dm->SectionForms[1] = nullptr;
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }
  TCalendarTaskPad& Pad() { return *Form->TaskPad; }
  TVirtualStringTree& Tree() { return *Form->vstTaskPad; }
  // The subjects in the pad's order.
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (TVirtualNode* n = Tree().GetFirst(); n != nullptr; n = Tree().GetNext(n))
      out.push_back(tpU8(Pad().Row(n)->Subject));
    return out;
  }
  // Returns the first match or null. Callers hand the result on without a check, so they must ask
  // for a subject that is listed.
  TVirtualNode* NodeOf(const std::string& Subject) {
    for (TVirtualNode* n = Tree().GetFirst(); n != nullptr; n = Tree().GetNext(n))
      if (tpU8(Pad().Row(n)->Subject) == Subject) return n;
    return nullptr;
  }
  void Focus(const std::string& Subject) {
    TVirtualNode* n = NodeOf(Subject);
    // An ASSERT in a helper leaves the helper alone: the test is marked as failed but runs on.
    ASSERT_NE(n, nullptr) << Subject;
    // Some commands work on the selection and not on the focus, so older selections are dropped
    // and the node gets both.
    Tree().ClearSelection();
    Tree().SetFocusedNode(n);
    Tree().SetSelected(n, true);
  }
  // Matches the whole caption and returns null if there is none; the tests call Click on the
  // result directly.
  static TTBCustomItem* ItemOf(TTBCustomItem* Menu, const WideString& Caption) {
    for (Integer i = 0; i < Menu->Count(); ++i)
      if (Menu->Items(i)->Caption() == Caption) return Menu->Items(i);
    return nullptr;
  }
  static std::vector<std::string> Captions(TTBCustomItem* Menu) {
    std::vector<std::string> out;
    for (Integer i = 0; i < Menu->Count(); ++i) out.push_back(tpU8(Menu->Items(i)->Caption()));
    return out;
  }
  static TDateTime StoredDate(Integer Id, const char* Field) {
    TPlixDBTable& t = dm->Table("TaskEvents");
    // ASSERT needs a function that returns void, so a value-returning helper has to use EXPECT.
    // The date comes from the table, not from the pad's copy.
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t.GetDateTime(Field);
  }
  // Static members live as long as the suite, while Form below starts as null in each test because
  // the fixture object is new.
  static inline TCalendarSuiteDatabase Db;
  static inline TRecordingBalloon Bar;
  TCalendarForm* Form = nullptr;
};

// ---- loading ----

TEST_F(TaskPadWindowTest, OnlyTheTasksTabListsTheUsersTasks) {
  AddTask(u"Report", u"In Progress", tpMonday + 1, 50);
  AddTask(u"Closed one", u"Completed", tpMonday - 3, 100, true);
  AddTask(u"No status", u"", tpMonday);
  // Belongs to another user and must stay out of the list in the filtered view and under "All
  // Tasks" alike.
  AddTask(u"Someone else's", u"Not Started", tpMonday, 0, false, u"Normal", u"bob");
  NewForm(false);
  EXPECT_EQ(Tree().RootNodeCount(), 0u) << "the Details tab only empties the pad";
  ShowTab(3);
  // No filter chosen: every known status of the user.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Report", "Closed one"}));
  EXPECT_EQ(tpU8(Pad().SpTBXSubmenuItem20->Caption()), "Filtered");
  ShowTab(0);
  // Even a direct load leaves the pad empty while another tab is in front.
  Form->LoadTaskPad();
  EXPECT_EQ(Tree().RootNodeCount(), 0u);
  ShowTab(3);
  // "All Tasks": closed tasks and those without a status too.
  Form->actShowAllTasks->Execute();
  EXPECT_TRUE(Form->actShowAllTasks->Checked());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Report", "No status", "Closed one"}));
  // The button's caption doubles as the filter's state: "Filtered" when no named filter is chosen,
  // "Show Tasks" when all are listed.
  EXPECT_EQ(tpU8(Pad().SpTBXSubmenuItem20->Caption()), "Show Tasks");
  EXPECT_EQ(tpU8(Pad().SpTBXSubmenuItem20->Hint()), "Task List Filter");
}

TEST_F(TaskPadWindowTest, AQuoteInTheUsersIdChangesNothingOfTheQuery) {
  // Pasted into the query text, this id would end its own string and add a condition that is true
  // for each row, and the other user's task would be listed too. Passed as a value, it matches
  // just its own task.
  Exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Quo', 'q\") OR (1=1', TRUE, "
       u"0, 1);");
  dm->LoadSchedulerResources();
  AddTask(u"Ada's", u"Not Started", tpMonday);
  AddTask(u"Quoted user's", u"Not Started", tpMonday, 0, false, u"Normal", u"q\") OR (1=1");
  NewForm();
  // The current user is switched directly, so the pad has to be loaded again by hand.
  dm->DatabaseState.CurrentResourceID = u"q\") OR (1=1";
  Form->LoadTaskPad();
  EXPECT_EQ(Listed(), std::vector<std::string>{"Quoted user's"});
  // SetUp clears TaskEvents but not Resources, so the extra user is removed here; otherwise later
  // tests would find it in the shared database.
  Exec(u"DELETE FROM Resources WHERE Caption = 'Quo';");
  dm->LoadSchedulerResources();
}

TEST_F(TaskPadWindowTest, RowsShowTheirTextsIconsAndOrder) {
  const Integer report = AddTask(u"Report", u"In Progress", tpMonday + 1 + 0.4, 50, false, u"Urgent");
  AddTask(u"Invoice", u"Not Started", tpMonday - 5, 10, false, u"Important");
  AddTask(u"Archive", u"Completed", tpMonday - 2, 100, true, u"Low");
  AddTask(u"Call", u"Deferred", tpMonday + 3 + 0.2, 25);
  NewForm();
  TVirtualStringTree& t = Tree();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Report", "Invoice", "Call", "Archive"})) << "subject, descending";
  TVirtualNode* r = NodeOf("Report");
  // The tree shows the text without the trailing blank that TaskCellText adds.
  EXPECT_EQ(tpU8(t.Text(r, 0)), "Open");
  EXPECT_EQ(tpU8(t.Text(r, 4)), "In Progress");
  EXPECT_EQ(tpU8(t.Text(r, 9)), "50%");
  EXPECT_EQ(tpU8(t.Text(r, 10)), "Urgent");
  EXPECT_EQ(tpU8(t.Text(r, 8)), "Ada");
  EXPECT_EQ(tpU8(t.Text(r, 14)), "Due tomorrow.");
  EXPECT_EQ(tpU8(t.Text(NodeOf("Invoice"), 14)), "Overdue by 5 days.");
  // Days are counted from the start of the clock's day: 3.2 days after Monday midnight gives 3.
  // Counted from noon it would be 2.7 and read "2 days". The same holds for "Due tomorrow.", which
  // is 1.4 days away.
  EXPECT_EQ(tpU8(t.Text(NodeOf("Call"), 14)), "Due in 3 days.");
  EXPECT_EQ(tpU8(t.Text(NodeOf("Archive"), 14)), "");
  EXPECT_EQ(tpU8(t.Text(NodeOf("Archive"), 0)), "Closed");
  EXPECT_EQ(t.GetImageIndex(r, ikNormal, 0), 92);
  EXPECT_EQ(t.GetImageIndex(NodeOf("Archive"), ikNormal, 0), 88);
  EXPECT_EQ(t.GetImageIndex(r, ikNormal, 4), 91);
  EXPECT_EQ(t.GetImageIndex(NodeOf("Call"), ikNormal, 4), 86);
  EXPECT_EQ(t.GetImageIndex(r, ikNormal, 10), 488);
  EXPECT_EQ(t.GetImageIndex(NodeOf("Invoice"), ikNormal, 10), 486);
  EXPECT_EQ(t.GetImageIndex(NodeOf("Call"), ikNormal, 10), -1);
  // A header click sorts by priority in the direction that stands (the
  // subject's descending); a second one reverses: urgent first, then by id.
  TVTHeaderHitInfo hit;
  hit.Column = 10;
  hit.Button = mbLeft;
  t.OnHeaderClick(t.Header(), hit);
  // Still descending, so the order runs from low to urgent.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Archive", "Call", "Invoice", "Report"}));
  t.OnHeaderClick(t.Header(), hit);
  EXPECT_EQ(t.Header()->SortDirection(), sdAscending);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Report", "Invoice", "Call", "Archive"}));
  hit.Button = mbRight;
  hit.Column = 5;
  t.OnHeaderClick(t.Header(), hit);
  // The right click names column 5, yet column 10 stays the sort column.
  EXPECT_EQ(t.Header()->SortColumn(), 10) << "only a left click sorts";
  // The planner's update changes the row in place and does not re-sort.
  hit.Button = mbLeft;
  hit.Column = 5;
  // A new column keeps the direction that stands, now ascending, so the subjects run from A
  // upwards.
  t.OnHeaderClick(t.Header(), hit);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Archive", "Call", "Invoice", "Report"}));
  Form->UpdateTaskPadRow(report, u"Aardvark report", tpMonday + 9, tpMonday + 2);
  // "Aardvark report" would sort first by subject but stays in last place, because the update
  // rewrites the row without sorting.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Archive", "Call", "Invoice", "Aardvark report"}));
  EXPECT_EQ(Pad().Row(NodeOf("Aardvark report"))->StartDate, tpMonday + 2);
  EXPECT_EQ(tpU8(t.Text(NodeOf("Aardvark report"), 14)), "Due in 9 days.");
  // A double click edits the focused task.
  Focus("Call");
  // The change handler is called by hand; it stores the focused task's id, which the commands work
  // with.
  t.OnChange(&t, t.FocusedNode());
  EXPECT_GT(Pad().TaskPadTaskId, 0);
}

// ---- filters from the menu and the reloads ----

TEST_F(TaskPadWindowTest, TheFilterMenuListsTheUsersCalendarListFilters) {
  AddTask(u"Today's", u"Not Started", tpMonday + 0.6);
  AddTask(u"Last week's", u"In Progress", tpMonday - 6, 20);
  AddTask(u"Next month's", u"Not Started", tpMonday + 40);
  AddTask(u"Done earlier", u"Completed", tpMonday - 2, 100, true);
  const TTaskFilterFile file(FilterFile());
  // The user's section holds the number of filters, and filter n has its own section
  // "Props-n-user". The menu takes the filters with Section 1, so the second one is left out, yet
  // the third keeps its number 3.
  file.WriteInteger("ada", "NumOfFilters", 3);
  file.WriteInteger("Props-1-ada", "Section", 1);
  file.WriteText("Props-1-ada", "Name", u"Due today and late ones");
  file.WriteInteger("Props-1-ada", "DueDate", 5);
  file.WriteInteger("Props-2-ada", "Section", 2);
  file.WriteText("Props-2-ada", "Name", u"Planner overlay");
  file.WriteInteger("Props-3-ada", "Section", 1);
  file.WriteText("Props-3-ada", "Name", u"A filter whose name runs long");
  NewForm();
  TSpTBXSubmenuItem* menu = Pad().SpTBXSubmenuItem20;
  // The menu is filled when it opens, so the handler has to run before items are looked up. Empty
  // captions in the list below are the separators.
  menu->OnPopup(menu);
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"Edit or Create New Filters...", "", "All Tasks",
                                                      "Due today and late ones", "A filter whose name runs long", "",
                                                      "Always Include Overdue Tasks",
                                                      "Highlight Overdue Tasks In Red", "", "&Cancel"}));
  // Choosing "Due today and late ones": today's task only; with the overdue
  // option every open task due before today too.
  ItemOf(menu, u"Due today and late ones")->Click();
  EXPECT_EQ(Listed(), std::vector<std::string>{"Today's"});
  // A long name is cut after 20 characters, blanks included, and "..." is added.
  EXPECT_EQ(tpU8(Pad().SpTBXSubmenuItem20->Caption()), "Due today and late o...");
  // The choice is written to the file at once, not when the window closes.
  EXPECT_EQ(file.SelectedFilter(u"ada"), 1);
  Form->actIncludeOverdueTasks->Execute();
  // The overdue option adds the open task of six days ago on top of the date filter. "Done
  // earlier" also lies before today but is closed, so it stays out.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Today's", "Last week's"}));
  // Highlighting needs the overdue option and a filter.
  Form->actHighlightOverdueTasks->Update();
  EXPECT_TRUE(Form->actHighlightOverdueTasks->Enabled());
  menu->OnPopup(menu);
  EXPECT_TRUE(ItemOf(menu, u"Due today and late ones")->Checked());
  // The section 1 filter without status keys: closed tasks are in, chosen
  // or loaded at start alike.
  ItemOf(menu, u"A filter whose name runs long")->Click();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Today's", "Next month's", "Last week's", "Done earlier"}));
  EXPECT_EQ(tpU8(Pad().SpTBXSubmenuItem20->Caption()), "A filter whose name ...");
  NewForm();
  // Loaded from the file by the new window. The number is the filter's place in the file, not its
  // place in the menu.
  EXPECT_EQ(Pad().SelectedFilter, 3);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Today's", "Next month's", "Last week's", "Done earlier"}));
}

TEST_F(TaskPadWindowTest, TheCalendarDateReloadsOnlyAFilterOfTheSelectedDays) {
  const TTaskFilterFile file(FilterFile());
  file.WriteInteger("ada", "NumOfFilters", 2);
  file.WriteInteger("ada", "SelectedFilter", 1);
  file.WriteInteger("Props-1-ada", "Section", 1);
  file.WriteText("Props-1-ada", "Name", u"Selected days");
  // DueDate 1 ties the filter to the days selected in the calendar, 2 to the range shown. The two
  // handlers called below each reload the pad for their own code.
  file.WriteInteger("Props-1-ada", "DueDate", 1);
  file.WriteInteger("Props-2-ada", "Section", 1);
  file.WriteText("Props-2-ada", "Name", u"Shown range");
  file.WriteInteger("Props-2-ada", "DueDate", 2);
  AddTask(u"Wednesday's", u"Not Started", tpMonday + 2 + 0.5);
  AddTask(u"Friday's", u"Not Started", tpMonday + 4 + 0.5);
  NewForm();
  TcxScheduler& s = *Form->cxScheduler1;
  // Three selected days: from the start of the first to the end of the last.
  s.SelectDays({tpMonday, tpMonday + 1, tpMonday + 2});
  Form->LoadTaskPad();
  // Wednesday's task is due at noon of the third selected day, so it is listed just because the
  // range runs to that day's end. Friday's lies outside.
  EXPECT_EQ(Listed(), std::vector<std::string>{"Wednesday's"});
  AddTask(u"Tuesday's", u"Not Started", tpMonday + 1 + 0.2);
  s.OnNavigatorSelectionChanged(&s);
  // The new task turns up without a call to LoadTaskPad, which proves that the handler reloaded
  // the pad.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Wednesday's", "Tuesday's"}));
  // The period change reloads a filter with code 2 only.
  AddTask(u"Thursday's", u"Not Started", tpMonday + 3);
  s.OnNavigatorPeriodChanged(&s);
  EXPECT_EQ(Tree().RootNodeCount(), 2u);
  Pad().TBItemSelFilterClick(2);
  // Later counts are compared with this one, so the test need not know how many tasks the shown
  // range holds.
  const Cardinal before = Tree().RootNodeCount();
  AddTask(u"Saturday's", u"Not Started", tpMonday + 5);
  s.OnNavigatorSelectionChanged(&s);
  EXPECT_EQ(Tree().RootNodeCount(), before) << "code 2 does not follow the selected day";
  s.OnNavigatorPeriodChanged(&s);
  EXPECT_EQ(Tree().RootNodeCount(), before + 1);
}

// ---- commands ----

TEST_F(TaskPadWindowTest, ClosingAndReopeningFollowTheAutoCloseSetting) {
  const Integer report = AddTask(u"Report", u"In Progress", tpMonday + 1, 40);
  const Integer old = AddTask(u"Old", u"Completed", tpMonday - 9, 100);
  TPlixDBTable& t = dm->Table("TaskEvents");
  // Edit works on the record the table stands on, so the task has to be located first.
  ASSERT_TRUE(t.Locate("id", Variant(old), {}));
  t.Edit();
  t.SetDateTime("CompletedDate", tpMonday - 7);
  t.Post();
  NewForm();
  Focus("Report");
  Form->TaskPad->actMarkTaskAsDone->Execute();
  EXPECT_TRUE(Pad().Row(NodeOf("Report"))->Done);
  EXPECT_EQ(tpU8(Pad().Row(NodeOf("Report"))->Status), "Completed");
  EXPECT_EQ(Pad().Row(NodeOf("Report"))->PercentComplete, 100);
  // The completion date is the clock's day without its time: the clock stands at noon, the stored
  // value at midnight.
  EXPECT_EQ(StoredDate(report, "CompletedDate"), tpMonday);
  Focus("Old");
  Form->TaskPad->actMarkTaskAsDone->Execute();
  EXPECT_EQ(StoredDate(old, "CompletedDate"), tpMonday - 7) << "a completion date stays";
  // Reopening keeps status and percentage.
  Form->TaskPad->actMarkTaskAsNotDone->Execute();
  ASSERT_TRUE(t.Locate("id", Variant(old), {}));
  EXPECT_FALSE(t.GetBoolean("Done"));
  EXPECT_EQ(tpU8(t.GetWideString("Status")), "Completed");
  EXPECT_EQ(t.GetInteger("PercentComplete"), 100);
  // With the setting off only Done changes.
  dm->Settings.TaskAutoClosedOnComplete = false;
  // Added while the window is open, so the pad must be loaded again before the task can be
  // focused. SetUp turns the setting back on for the next test.
  const Integer plain = AddTask(u"Plain", u"Not Started", tpMonday + 2, 10);
  Form->LoadTaskPad();
  Focus("Plain");
  Form->TaskPad->actMarkTaskAsDone->Execute();
  ASSERT_TRUE(t.Locate("id", Variant(plain), {}));
  EXPECT_TRUE(t.GetBoolean("Done"));
  EXPECT_EQ(tpU8(t.GetWideString("Status")), "Not Started");
  EXPECT_EQ(t.GetInteger("PercentComplete"), 10);
  // A date of 1 or less counts as not set, so closing left no completion date here.
  EXPECT_LE(t.GetDateTime("CompletedDate"), 1);
}

TEST_F(TaskPadWindowTest, DeletingAsksOnceAndTakesTheLinksAlong) {
  const Integer a = AddTask(u"First", u"Not Started", tpMonday);
  const Integer b = AddTask(u"Second", u"Not Started", tpMonday);
  AddTask(u"Kept", u"Not Started", tpMonday);
  // Links the first task to another item; 4000 marks the task's side and is what the count at the
  // end looks for.
  Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + UTF8Decode(std::to_string(a)) +
       u", 4000, 1, 2000);");
  NewForm();
  Focus("First");
  // Adds the second node to the selection that Focus made, so the command gets two tasks.
  Tree().SetSelected(NodeOf("Second"), true);
  // "Do Not Delete" keeps them.
  Db.Dialogs->Answers.push_back(mrFirstButton);
  Pad().actDeleteTask->Execute();
  EXPECT_EQ(Tree().RootNodeCount(), 3u);
  // One question stands for both selected tasks.
  ASSERT_EQ(Db.Dialogs->Questions.size(), 1u);
  EXPECT_EQ(tpU8(Db.Dialogs->Questions[0].Text), "Are you sure you want to delete the selected tasks?");
  EXPECT_EQ(tpU8(Db.Dialogs->Questions[0].Buttons[1]), "&Delete");
  Db.Dialogs->Answers.push_back(mrSecondButton);
  Pad().actDeleteTask->Execute();
  EXPECT_EQ(Listed(), std::vector<std::string>{"Kept"});
  // The stored id is reset, so later commands do not point at a deleted task.
  EXPECT_EQ(Pad().TaskPadTaskId, -1);
  TPlixDBTable& t = dm->Table("TaskEvents");
  EXPECT_FALSE(t.Locate("id", Variant(a), {}));
  EXPECT_FALSE(t.Locate("id", Variant(b), {}));
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT COUNT(*) AS n FROM Links WHERE FromIdType = 4000;");
  q.Open();
  EXPECT_EQ(q.GetInteger("n"), 0);
}

TEST_F(TaskPadWindowTest, ATaskGoneFromTheDatabaseIsNeitherEditedNorLocated) {
  const Integer gone = AddTask(u"Gone", u"Not Started", tpMonday);
  NewForm();
  Focus("Gone");
  Tree().OnChange(&Tree(), Tree().FocusedNode());
  ASSERT_EQ(Pad().TaskPadTaskId, gone);
  // Removes the record behind the pad's back: the row is still shown and its id still stored.
  Exec(u"DELETE FROM TaskEvents;");
  Pad().actEditTask->Update();
  // The command stays enabled because Update does not see that the record is gone. The check comes
  // in Execute, which gives a message instead of opening the editor.
  EXPECT_TRUE(Pad().actEditTask->Enabled());
  Pad().actEditTask->Execute();
  Pad().actLocateTask->Execute();
  ASSERT_EQ(Db.Dialogs->Messages.size(), 2u);
  EXPECT_EQ(tpU8(Db.Dialogs->Messages[0].second),
            "Unable to edit this Task record because it no longer exists in the database.");
  EXPECT_EQ(tpU8(Db.Dialogs->Messages[1].second),
            "Unable to locate this Task record because it no longer exists in the database.");
}

TEST_F(TaskPadWindowTest, TheBalloonShowsOnTheModeIconOnceARow) {
  const Integer id = AddTask(u"Report", u"In Progress", tpMonday + 1, 40);
  TPlixDBTable& t = dm->Table("TaskEvents");
  ASSERT_TRUE(t.Locate("id", Variant(id), {}));
  t.Edit();
  // AddTask takes no notes, so they are added to the stored record. The entity for "&" is shown as
  // the word "and" in the balloon.
  t.SetWideMemo("Notes", u"Bring the figures &amp; the charts.");
  t.Post();
  NewForm();
  TVirtualNode* n = NodeOf("Report");
  const TRect icon = Tree().GetDisplayRect(n, 0);
  // The handler is called with a point 6 pixels into column 0, where the mode icon is, halfway
  // down the row.
  Tree().OnMouseMove(&Tree(), {}, icon.Left + 6, icon.Top + icon.Height() / 2);
  ASSERT_EQ(Bar.Shown.size(), 1u);
  EXPECT_EQ(Bar.Shown[0].first, "Report");
  EXPECT_NE(Bar.Shown[0].second.find("Task Status:\tIn Progress 40%\r\n"), std::string::npos) << Bar.Shown[0].second;
  EXPECT_NE(Bar.Shown[0].second.find("\r\n\r\nBring the figures and the charts."), std::string::npos);
  EXPECT_EQ(Bar.LastSeconds, 30);
  Tree().OnMouseMove(&Tree(), {}, icon.Left + 7, icon.Top + icon.Height() / 2);
  EXPECT_EQ(Bar.Shown.size(), 1u) << "the same row is not shown again";
  // Off and on again: the balloon forgets its row.
  Form->actShowTaskBalloon->Execute();
  Tree().OnMouseMove(&Tree(), {}, icon.Left + 6, icon.Top + icon.Height() / 2);
  EXPECT_EQ(Bar.Shown.size(), 1u);
  Form->actShowTaskBalloon->Execute();
  Tree().OnMouseMove(&Tree(), {}, icon.Left + 6, icon.Top + icon.Height() / 2);
  EXPECT_EQ(Bar.Shown.size(), 2u);
  // Another column closes it.
  const Integer hidden = Bar.Hidden;
  const TRect subject = Tree().GetDisplayRect(n, 5);
  Tree().OnMouseMove(&Tree(), {}, subject.Left + 4, subject.Top + 2);
  EXPECT_GT(Bar.Hidden, hidden);
}

TEST_F(TaskPadWindowTest, ATaskDroppedOnTheSchedulerOpensAnEventOfHalfAnHour) {
  AddTask(u"Write minutes", u"Not Started", tpMonday);
  NewForm();
  TcxScheduler& s = *Form->cxScheduler1;
  TSchedulerEvent seen;
  // The lambda holds a reference to seen, so seen is declared before the editor is set and has to
  // live through both drops.
  s.SetEventEditorClass([&seen](TSchedulerEvent& E, Integer, bool) { return std::make_unique<TPadDropEditor>(E, seen); });
  s.GoToDate(tpMonday, vmDay);
  Form->Show1DayCalendar->Execute();
  // Scrolls the day so that the ten o'clock cell is on screen; its position is needed for the
  // drop, and the height is checked first.
  s.ViewDay().TopRow = 18;
  VclTest::RunPostedMessages();
  const TRect ten = s.CellRect(tpMonday + 10.0 / 24, 0);
  ASSERT_GT(ten.Height(), 0);
  Focus("Write minutes");
  bool accept = false;
  // The second argument is the source of the drag. The tree is accepted; the drop from the
  // scheduler itself at the end of the test opens no editor.
  s.OnDragOver(&s, &Tree(), ten.Left + 4, ten.Top + 2, dsDragMove, accept);
  EXPECT_TRUE(accept);
  s.OnDragDrop(&s, &Tree(), ten.Left + 4, ten.Top + 2);
  EXPECT_EQ(tpU8(seen.Subject), "Write minutes");
  EXPECT_NEAR(seen.StartDate, tpMonday + 10.0 / 24, 1e-6);
  // The event starts at the cell's time, 10:00, and ends at 10:30, though the task carries no such
  // length.
  EXPECT_NEAR(seen.EndDate, tpMonday + 10.5 / 24, 1e-6);
  // From elsewhere nothing opens.
  seen = TSchedulerEvent();
  s.OnDragDrop(&s, &s, ten.Left + 4, ten.Top + 2);
  EXPECT_TRUE(seen.Subject.empty());
}

TEST_F(TaskPadWindowTest, TheFolderHistoryIsKeptAndCleared) {
  NewForm();
  // An entry is the folder's id, a backslash and its name. An id that is no number sets the folder
  // to -1 but leaves the entry in the list.
  Pad().FoldersMRU = {u"12\\Work", u"x\\Broken"};
  Pad().TaskPadFoldersMRUClick(u"12\\Work");
  EXPECT_EQ(Form->TaskPadFolderId, 12);
  Pad().TaskPadFoldersMRUClick(u"x\\Broken");
  EXPECT_EQ(Form->TaskPadFolderId, -1);
  bool canClose = false;
  // The history is stored by the close query, not when it changes, so the test calls it before
  // opening a new window.
  Form->OnCloseQuery(Form, canClose);
  NewForm();
  EXPECT_EQ(Pad().FoldersMRU, (std::vector<WideString>{u"12\\Work", u"x\\Broken"}));
  Db.Dialogs->Answers.push_back(mrFirstButton);
  Pad().SpTBXItem81Click();
  // The first answer declines, so both entries are still there; the second one clears them.
  EXPECT_EQ(Pad().FoldersMRU.size(), 2u);
  Db.Dialogs->Answers.push_back(mrSecondButton);
  Pad().SpTBXItem81Click();
  EXPECT_TRUE(Pad().FoldersMRU.empty());
  EXPECT_EQ(tpU8(Db.Dialogs->Questions.back().Text), "Are you sure you want to clear the history of folders?");
}

// ---- the dialog ----

TEST_F(TaskPadWindowTest, TheDialogWritesTheFirstFilterAndEveryChangeAtOnce) {
  NewForm();
  const TTaskFilterFile file(FilterFile());
  {
  TFilterTasks dialog(Form);
  // Whose filters are shown, and of which kind, is set before Show, because the tree is built on
  // opening.
  dialog.ResourceID = "ada";
  dialog.ShowListFilters = true;
  dialog.ShowPlannerOverlayFilters = false;
  dialog.ShowCalendarOverlayFilters = false;
  dialog.AllResources = false;
  dialog.Show();
  VclTest::RunPostedMessages();
  // The default filter, under its group, under the user.
  TVirtualStringTree& t = *dialog.vstFilters;
  ASSERT_EQ(t.RootNodeCount(), 1u);
  TVirtualNode* user = t.GetFirst();
  EXPECT_EQ(tpU8(dialog.NodeData(user)->Caption), "Ada");
  TVirtualNode* group = t.GetNext(user);
  EXPECT_EQ(dialog.NodeData(group)->Id, 1000);
  EXPECT_EQ(dialog.NodeData(group)->ImageIndex, 187);
  TVirtualNode* first = t.GetNext(group);
  EXPECT_EQ(tpU8(dialog.NodeData(first)->Caption), "All Open Tasks Due This Week");
  EXPECT_EQ(dialog.NodeData(first)->ImageIndex, 440);
  // The user had no filters, so opening the dialog made one and wrote it to the file before a
  // button was pressed.
  EXPECT_EQ(file.FilterCount(u"ada"), 1);
  EXPECT_EQ(file.ReadInteger("Props-1-ada", "DueDate", 0), 4);
  // The default's group has no section until the dialog opens again.
  t.SetFocusedNode(group);
  EXPECT_FALSE(dialog.btnNew->Enabled());
  dialog.Close();
  }
  TFilterTasks again(Form);
  again.ResourceID = "ada";
  again.ShowPlannerOverlayFilters = again.ShowCalendarOverlayFilters = again.AllResources = false;
  // Names the filter that the dialog focuses when it opens.
  again.SelectedFilter = 1;
  again.Show();
  VclTest::RunPostedMessages();
  TVirtualStringTree& t2 = *again.vstFilters;
  ASSERT_NE(t2.FocusedNode(), nullptr);
  EXPECT_EQ(again.NodeData(t2.FocusedNode())->Id, 1);
  EXPECT_EQ(tpU8(again.DateButtons[0]->Caption()), "Within This Week");
  // The first assertion pair shows the default's state: it is for open tasks, so the box for
  // closed ones is off.
  EXPECT_FALSE(again.StatusBoxes[1]->Checked());
  // A status box writes at once; Cancel undoes nothing.
  again.StatusBoxes[1]->SetChecked(true);
  EXPECT_EQ(file.ReadInteger("Props-1-ada", "StatusClosed", 0), 1);
  // A date from the list shows the list's words; reopened, the shared naming.
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(1); });
  VclTest::Click(again.DateButtons[1], 5, 5);
  // Takes the prepared answer back, so a later popup is not answered with the same item.
  VclTest::AnswerPopups({});
  EXPECT_EQ(tpU8(again.DateButtons[1]->Caption()), "Matches Current Calendar Date");
  EXPECT_EQ(file.ReadInteger("Props-1-ada", "StartDate", 0), 1);
  // New: the next number, "New Filter", focused and open for its name.
  t2.SetFocusedNode(t2.GetNext(t2.GetFirst()));
  ASSERT_TRUE(again.btnNew->Enabled());
  VclTest::Click(again.btnNew, 5, 5);
  EXPECT_EQ(file.FilterCount(u"ada"), 2);
  ASSERT_TRUE(t2.IsEditing());
  EXPECT_EQ(again.NodeData(t2.FocusedNode())->Id, 2);
  t2.DefaultEditor()->SetText(u"   ");
  VclTest::Key(t2.DefaultEditor(), VK_RETURN);
  // The new filter already has its name in the file; a name of blanks leaves that name as it is.
  EXPECT_EQ(tpU8(file.ReadText("Props-2-ada", "Name", WideString())), "New Filter") << "a blank name is ignored";
  VclTest::Click(again.btnRename, 5, 5);
  ASSERT_TRUE(t2.IsEditing());
  t2.DefaultEditor()->SetText(u"Another");
  VclTest::Key(t2.DefaultEditor(), VK_RETURN);
  EXPECT_EQ(tpU8(file.ReadText("Props-2-ada", "Name", WideString())), "Another");
  VclTest::Click(again.btnNew, 5, 5);
  // Escape drops the name being typed, not the filter, which is why the count is 3 further down.
  VclTest::Key(t2.DefaultEditor(), VK_ESCAPE);
  // Deleting filter 2 of 3 empties its name and keeps the count.
  for (TVirtualNode* n = t2.GetFirst(); n != nullptr; n = t2.GetNext(n))
    if (again.NodeData(n)->Id == 2) t2.SetFocusedNode(n);
  VclTest::Click(again.btnDelete, 5, 5);
  // The default "?" tells an empty name from a missing one: the key is still there and holds no
  // text. Keeping the number and the count lets the other filters keep theirs.
  EXPECT_EQ(tpU8(file.ReadText("Props-2-ada", "Name", u"?")), "");
  EXPECT_EQ(file.FilterCount(u"ada"), 3);
  VclTest::Click(again.btnCancel, 5, 5);
  EXPECT_EQ(file.ReadInteger("Props-1-ada", "StatusClosed", 0), 1);
}

TEST_F(TaskPadWindowTest, ThePadAndTheDialogArePictured) {
  AddTask(u"Quarterly report", u"In Progress", tpMonday + 1 + 0.4, 50, false, u"Urgent");
  AddTask(u"Pay the invoice", u"Not Started", tpMonday - 5 + 0.4, 10, false, u"Important");
  AddTask(u"Archive letters", u"Completed", tpMonday - 2, 100, true, u"Low");
  AddTask(u"Call the bank", u"Waiting on someone", tpMonday + 3, 30);
  AddTask(u"Plan the trip", u"In Progress", tpMonday + 8, 95);
  // Written to the file directly, so that filter 1 exists when it is chosen further down.
  TTaskFilterFile(FilterFile()).WriteDefaultFilter(u"ada");
  NewForm();
  Form->actShowAllTasks->Execute();
  Form->actHighlightOverdueTasks->SetChecked(true);
  Form->TBXToolbar20->SetVisible(true);
  VclTest::RunPostedMessages();
  const std::string pad = tpShot("calendar-task-pad.png");
  ASSERT_TRUE(VclTest::GrabPng(Form, pad)) << pad;
  EXPECT_GT(fs::file_size(pad), 2000u);
  // The 50 % bar is sky blue at its bottom edge.
  TBitmap picture;
  ASSERT_TRUE(VclTest::Grab(&Tree(), picture));
  const TRect cell = Tree().GetDisplayRect(NodeOf("Quarterly report"), 9);
  // With a cell wider than 24 pixels, the sampled point 6 pixels in lies in its first quarter,
  // well inside the half that 50 % stands for.
  ASSERT_GT(cell.Width(), 24);
  const Integer c = static_cast<Integer>(picture.Canvas()->Pixel(cell.Left + 6, cell.Bottom - 4));
  // Compares the three colour bytes one by one and allows a difference of 16 in each, so slight
  // shading does not fail the test.
  for (Integer shift : {0, 8, 16})
    EXPECT_NEAR((c >> shift) & 0xFF, (0x00F0CAA6 >> shift) & 0xFF, 16) << std::hex << c;
  // The dialog opens on the chosen filter.
  Pad().TBItemSelFilterClick(1);
  bool shot = false;
  // Replaces the modal call: the dialog is shown without waiting, checked and pictured, then
  // answered as cancelled. The shot flag proves afterwards that this code ran and the picture was
  // saved.
  Pad().ShowFilterDialog = [&shot](TFilterTasks& Dialog) {
    Dialog.Show();
    VclTest::RunPostedMessages();
    EXPECT_EQ(caption_fit::Clipped(&Dialog), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(&Dialog), std::vector<std::string>());
    shot = VclTest::GrabPng(&Dialog, tpShot("calendar-task-filters.png"));
    return static_cast<Integer>(mrCancel);
  };
  Pad().actShowTasks->Execute();
  EXPECT_TRUE(shot);
}

// ---- end to end ----

TEST_F(TaskPadWindowTest, AFilterMadeInTheDialogIsAppliedAfterAReopen) {
  AddTask(u"Today's call", u"Not Started", tpMonday + 0.6);
  AddTask(u"Friday's review", u"In Progress", tpMonday + 4, 20);
  AddTask(u"Next month's audit", u"Not Started", tpMonday + 40);
  AddTask(u"Deferred idea", u"Deferred", tpMonday + 1);
  NewForm();
  Form->actShowAllTasks->Execute();
  ASSERT_EQ(Tree().RootNodeCount(), 4u);
  // The first opening makes the user's default filter, whose group takes
  // new filters from the next opening on.
  VclTest::AnswerModal([](TCustomForm* Shown) {
    // The answer is set up before Execute, since the modal dialog would otherwise hold the test.
    // It receives whatever form is shown, hence the checked cast.
    auto* d = dynamic_cast<TFilterTasks*>(Shown);
    ASSERT_NE(d, nullptr);
    VclTest::Click(d->btnCancel, 5, 5);
  });
  Pad().actShowTasks->Execute();
  // Through the toolbar's "Edit or Create New Filters...": a new filter
  // named "Next week", due within seven days, without deferred tasks.
  VclTest::AnswerModal([](TCustomForm* Shown) {
    auto* d = dynamic_cast<TFilterTasks*>(Shown);
    ASSERT_NE(d, nullptr);
    TVirtualStringTree& t = *d->vstFilters;
    // The user's default filter was made; its group takes a new one.
    t.SetFocusedNode(t.GetNext(t.GetFirst()));
    VclTest::Click(d->btnNew, 5, 5);
    ASSERT_TRUE(t.IsEditing());
    t.DefaultEditor()->SetText(u"Next week");
    VclTest::Key(t.DefaultEditor(), VK_RETURN);
    VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(9); });  // "Today +7 days"
    VclTest::Click(d->DateButtons[0], 5, 5);
    VclTest::AnswerPopups({});
    // The box starts ticked, so one click takes deferred tasks out; "Deferred idea" would
    // otherwise pass the date rule.
    VclTest::Click(d->StatusBoxes[6], 5, 5);  // "Deferred" off
    VclTest::Click(d->btnOK, 5, 5);
  });
  Pad().SpTBXSubmenuItem20->OnPopup(Pad().SpTBXSubmenuItem20);
  ItemOf(Pad().SpTBXSubmenuItem20, u"Edit or Create New Filters...")->Click();
  // Both prepared answers were used, so both dialogs really opened.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_FALSE(Form->actShowAllTasks->Checked());
  // Of the four tasks, the one 40 days ahead fails the date rule and the deferred one the status
  // rule. Closing the dialog with OK also switched "All Tasks" off.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Today's call", "Friday's review"}));
  EXPECT_EQ(tpU8(Pad().SpTBXSubmenuItem20->Caption()), "Next week");
  // The program closes: the window stores its layout, the database closes.
  bool canClose = false;
  Form->OnCloseQuery(Form, canClose);
  CloseForm();
  // Closing and opening the file again proves that the filter comes from what was stored, not from
  // memory. The resources are loaded again before the window needs them.
  dm->CloseDatabase();
  ASSERT_TRUE(Db.Open());
  dm->LoadSchedulerResources();
  NewForm();
  EXPECT_FALSE(Form->actShowAllTasks->Checked());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Today's call", "Friday's review"}));
  EXPECT_EQ(tpU8(Pad().SpTBXSubmenuItem20->Caption()), "Next week");
}

}  // namespace

namespace {

// The built program on a copy of the suite's database with Ada's tasks, its
// calendar window stored on the Tasks tab with every task listed: the
// calendar command pictures the pad in the running program.
TEST_F(TaskPadWindowTest, TheRunningProgramShowsThePadOnTheCalendarsTasksTab) {
  const char* program = std::getenv("VX_PROGRAM");
  if (program == nullptr) GTEST_SKIP() << "VX_PROGRAM names the built program";
  // The program runs in its own process with the real clock, so the tasks are dated from the real
  // day instead of tpMonday.
  const TDateTime today = Date();
  AddTask(u"Quarterly report", u"In Progress", today + 1, 50, false, u"Urgent");
  AddTask(u"Pay the invoice", u"Not Started", today - 3, 10, false, u"Important");
  AddTask(u"Plan the trip", u"In Progress", today + 6, 95);
  TTestFolder folder("taskpadprogram");
  const fs::path prog = folder / "prog";
  fs::create_directories(prog);
  // The database is closed for the copy, so the file on disk is complete, and opened again because
  // the other tests and TearDown still use it.
  dm->CloseDatabase();
  fs::copy_file(Db.File, prog / "tasks.vxm");
  ASSERT_TRUE(Db.Open());
  dm->LoadSchedulerResources();
  PlaceProgram(program, prog / "Vellumix");
  fs::permissions(prog / "Vellumix", fs::perms::owner_all, fs::perm_options::add);
  fs::copy(fs::path(program).parent_path() / "System", prog / "System", fs::copy_options::recursive);
  fs::create_directories(folder / "run");
  // The runtime folder that XDG_RUNTIME_DIR names must belong to its owner alone, so the
  // permissions are replaced and not added to.
  fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
  // The stream is a temporary and closes at the end of the statement, so the settings are on disk
  // before the program starts. They open the calendar on tab 3 with "All Tasks" ticked.
  std::ofstream(prog / "VellumixSettings.ini")
      << "[App]\nStartInSection=1\nCurrentDatabaseFileName=" << (prog / "tasks.vxm").string()
      << "\n\n[Calendar]\nRecordTabs.index=3\nSelectedResourceID=ada\nShowAllTasks.checked=1\n";
  const std::string picture = tpShot("calendar-task-pad-program.png");
  // An older picture would satisfy the check below even if this run made none.
  fs::remove(picture);
  // The offscreen platform needs no display. exec replaces the shell, so the status is the
  // program's own, and its output goes to a file that is printed when a check fails.
  const std::string command = "cd '" + folder.Path() + "' && QT_QPA_PLATFORM=offscreen VELLUMIX_SOUND_DEVICE=null " +
                              "XDG_RUNTIME_DIR='" + (folder / "run") + "' XDG_CONFIG_HOME='" + (folder / "config") +
                              "' VELLUMIX_SNAPSHOT='" + (folder / "bar.png") +
                              "' VELLUMIX_SNAPSHOT_COMMAND=actGoToCalendar VELLUMIX_SNAPSHOT_BROWSER='" + picture +
                              "' exec '" + (prog / "Vellumix").string() + "' > '" + (folder / "output.txt") + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log(folder / "output.txt");
  const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << output;
  ASSERT_TRUE(fs::exists(picture)) << output;
  EXPECT_GT(fs::file_size(picture), 1000u);
}

}  // namespace
