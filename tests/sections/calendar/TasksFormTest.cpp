// The tasks window on a real database: its composition, the list of a
// folder with sub-tasks, groups, filters and counters, the card, the
// comments, the stored layout, a task made through the window that is
// listed after a reopen, the pictures, and the running program's tasks tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CommandFakes.h"
#include "CalendarSuiteDatabase.h"
#include "DataModuleTestSupport.h"
#include "datamodule/CSVImportWindow.h"
#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/ReminderTimer.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVPrint.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXCellItems.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/calendar/uTasksForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "tests/support/PdfPeer.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace tasksformtest {

// The program's texts are UTF-16 WideStrings. Converted to UTF-8 they compare with plain string
// literals, and gtest prints them legibly when an expectation fails.
std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// Pictures go to the folder named by VX_SCREENSHOTS, or to calendar-screenshots under the temp
// folder when the variable is unset. The folder is made here, so a caller can write the returned
// path at once. The picture itself isn't created, and one left by an earlier run stays until it is
// overwritten.
std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// Puts a space after each text item and leaves out items that hold no text. A phrase is therefore
// found when it lies in one item, or when its item borders fall where a single space is expected:
// "Fish" and "& chips" as two items give "Fish & chips ".
std::string ViewText(TCustomRichView* View) {
  std::string out;
  TCustomRVData& data = View->RVData();
  for (Integer i = 0; i < data.ItemCount(); ++i)
    if (data.GetItem(i).IsText()) out += U8(data.GetItemTextW(i)) + " ";
  return out;
}

// Wednesday.
const TDateTime Day = EncodeDate(2026, 3, 11);

// The task editor as far as this window needs it: a new task saved into
// the folder shown, then the list reloaded through the navigator.
// An open task editor, as the folder delete asks about them.
class TOpenTaskEditor : public TItemEditorWindow {
public:
  // Id is the task said to be open. The folder delete compares it with the tasks it is about to
  // remove, so it must be the id of a stored task for the refusal to happen.
  explicit TOpenTaskEditor(Integer Id) : FId(Id) {}
  TItemEditorKind EditorKind() const override { return ekTask; }
  Integer EditedId() const override { return FId; }
  // There is no window behind this editor, so there is nothing to raise.
  void BringToFront() override {}

private:
  Integer FId;
};

// Takes the place of the program's command windows. The base class logs each command as text,
// which tests read from Log; this class adds the effect of a saved new task and a list of editors
// that a test can fill to act as if they were open.
class TNewTaskEditor : public TLoggedCommandWindows {
public:
  // The item editors said to be open.
  std::vector<TItemEditorWindow*> Open;
  // The pointers are borrowed. A test that puts a local editor in Open has to empty the list
  // before that editor goes out of scope; SetUp empties it too, but only for the next test.
  std::vector<TItemEditorWindow*> ItemEditors() override { return Open; }
  WideString Subject = u"Buy stamps";
  // The base call comes first so that the command is logged as "new task editor". The row is then
  // written straight to the table with a due date three days after Day, and the list is reloaded
  // at once, so the new task is visible as soon as the action returns.
  void OpenNewTaskEditor() override {
    TLoggedCommandWindows::OpenNewTaskEditor();
    TPlixDBTable& t = dm->Table("TaskEvents");
    t.Append();
    t.SetInteger("FolderId", dm->DatabaseState.LastTaskFolderId);
    t.SetWideString("Subject", Subject);
    t.SetWideString("Status", u"Not Started");
    t.SetWideString("Priority", u"Normal");
    t.SetDateTime("DueDate", Day + 3);
    t.Post();
    // The table was changed without the window knowing, so without this reload the new row would
    // be stored but not listed. The null check covers a command run while no tasks window exists.
    if (TasksForm != nullptr) TasksForm->RefreshList();
  }
};

class TasksFormTest : public ::testing::Test {
protected:
  // Without VX_DEFAULTS_TEMPLATE there is no empty database to copy. The method then returns with
  // dm still null, and SetUp, TearDown and TearDownTestSuite each test for that null.
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("tasksform");
    // The same template serves twice: as System/Defaults.ds4, the program's own template, and as
    // tasks.vxm, the database the tests open. Both copies must exist before Open runs at the end
    // of this method.
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "tasks.vxm");
    // The card the program carries, beside the test's program folder.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    Editors = new TNewTaskEditor;
    dm = new Tdm(nullptr);
    // The folders must be known before DataModuleCreate runs, and the scripted dialogs and command
    // windows are attached before the database is opened, so that a question raised while opening
    // would reach the script and not block on a real dialog.
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    dm->CommandWindows = Editors;
    // The card the program carries, where the window looks for it.
    if (const char* program = std::getenv("VX_PROGRAM")) {
      // VX_PROGRAM names the built program, and its card lies in the System folder beside it. It
      // is copied to the same relative path under the data module's system folder, whose
      // directories may not exist yet.
      const fs::path card = fs::path(dm->Folders().SystemFolder) / "System/PreviewCards/Task/Details.html";
      fs::create_directories(card.parent_path());
      fs::copy_file(fs::path(program).parent_path() / "System/PreviewCards/Task/Details.html", card,
                    fs::copy_options::overwrite_existing);
    }
    Open();
  }
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CommandWindows = nullptr;
    dm->CloseDatabase();
    dm->Hooks = TDataModuleHooks();
    delete dm;
    dm = nullptr;
    delete Dialogs;
    Dialogs = nullptr;
    delete Editors;
    Editors = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // Also used by tests to reopen the file after CloseDatabase, which shows that a change reached
  // the disk. The ASSERT macros need a void function and leave only this one, so after a failed
  // open the calling test carries on with its next line.
  static void Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "tasks.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  // When the suite had no template the test is skipped here. gtest then leaves out the test body
  // but still calls TearDown, which is why TearDown checks dm as well.
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // With no settings file the window starts from its default columns, filters and panes.
    // Removing a file that doesn't exist is no error. A test that wants a stored layout writes it
    // and makes a second window within the same test.
    fs::remove(SettingsFile());
    TPlixDBQuery rows(&dm->VxOrg());
    rows.SetDatabaseName(dm->VxOrg().DatabaseName());
    rows.GetSQL().SetText(u"DELETE FROM TaskEvents;");
    rows.ExecSQL();
    // 300 is the folder type of the tasks' top folder; the folders added under it in these tests
    // have type 301. Its id is read from the database and not assumed, and nearly all the tests'
    // tasks are filed by it.
    Top = dm->GetTopFolderId(300);
    ASSERT_GT(Top, 0);
    dm->DatabaseState.LastTaskFolderId = Top;
    // No task is current and the top folder is the one last shown, so a new window doesn't pick up
    // the row or folder that the test before it left behind.
    dm->DatabaseState.CurrentTaskID = -1;
    dm->Settings.TasksShowSubFolderItems = false;
    // Questions, queued answers, the log and the open editors start empty, so tests can compare
    // their counts directly. Dialogs->Messages is not emptied here: a test that counts messages
    // clears it first.
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    Dialogs->BusyDepth = 0;
    Editors->Log.clear();
    Editors->Open.clear();
  }
  // The window is deleted before the messages are run, so whatever it posted on closing is handled
  // now and not in the next test. The theme colour is put back to the default button face.
  void TearDown() override {
    if (dm == nullptr) return;
    CloseForm();
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
  }
  // Closes the window before it, so at most one exists at a time; a reference from an earlier call
  // is dead after this. The clock and the data module's section slot are set before Show, because
  // the list is built while the window opens, and the posted messages are then run so that tests
  // see the finished window.
  TTasksForm& NewForm() {
    CloseForm();
    Form = new TTasksForm(nullptr);
    // TDateTime counts in days, so 10.0 / 24 adds ten hours: the window believes it is 10:00 on
    // Wednesday, 11 March 2026. "Overdue", "Today" and "Due in 2 days" thus come out the same on
    // whatever day the tests run.
    Form->Clock = [] { return Day + 10.0 / 24; };
    Form->SetBounds(0, 0, 1100, 640);
    dm->SectionForms[SectionTasks] = Form;
    Form->Show();
    VclTest::RunPostedMessages();
    return *Form;
  }
  // The data module's slot is cleared before the window is deleted, so it never holds a dead
  // pointer, and only if it still points to this window. A second call does nothing. No close
  // query is raised here; tests that depend on what happens at closing call OnCloseQuery or
  // SaveSettings first.
  void CloseForm() {
    if (Form == nullptr) return;
    if (dm->SectionForms[SectionTasks] == Form) dm->SectionForms[SectionTasks] = nullptr;
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }
  std::string SettingsFile() const { return dm->Folders().SettingsFileName(); }
  // Writes straight to the table, so a window already open shows the task only after a reload. Due
  // 0 stands for no due date and Parent 0 for the top level. Done is separate from Status: a task
  // added as "Completed" without Done is still an open task for the tabs.
  Integer AddTask(Integer FolderId, const WideString& Subject, const WideString& Status, TDateTime Due,
                  Integer Parent = 0, bool Done = false) {
    TPlixDBTable& t = dm->Table("TaskEvents");
    t.Append();
    t.SetInteger("FolderId", FolderId);
    t.SetWideString("Subject", Subject);
    t.SetWideString("Status", Status);
    t.SetDateTime("DueDate", Due);
    t.SetInteger("ParentID", Parent);
    t.SetBoolean("Done", Done);
    t.SetInteger("PercentComplete", Done ? 100 : 30);
    t.SetWideString("Priority", u"Normal");
    t.Post();
    // The id is given by the database, so it is read after Post.
    return t.GetInteger("id");
  }
  // Each node as "  " per level, then the subject (or the group text and
  // its count).
  std::vector<std::string> Listed() {
    // Children follow directly after their parent, so the lines give the order and the nesting at
    // once. A sub-task reads "  Book hotel"; a group reads "[Deferred |2 items]", where the space
    // before the bar belongs to the group's text and the part after it is the node's static text.
    std::vector<std::string> out;
    TVirtualStringTree* l = Form->vstTasksList;
    for (TVirtualNode* n = l->GetFirst(); n != nullptr; n = l->GetNext(n)) {
      const TTaskRowData* row = Form->Row(n);
      std::string line(2 * l->GetNodeLevel(n), ' ');
      if (row->IsGroup())
        line += "[" + U8(l->Text(n, Form->GroupColumn)) + "|" + U8(l->StaticText(n, Form->GroupColumn)) + "]";
      else
        line += U8(row->Subject);
      out.push_back(line);
    }
    return out;
  }
  // Returns null when the task isn't listed, for instance because a filter hides it. Tests look a
  // row up by its id each time they need it and don't keep a node across a reload.
  TVirtualNode* ListNode(Integer Id) {
    for (TVirtualNode* n = Form->vstTasksList->GetFirst(); n != nullptr; n = Form->vstTasksList->GetNext(n))
      if (const TTaskRowData* row = Form->Row(n); row != nullptr && row->Id == Id) return n;
    return nullptr;
  }
  // Leaves exactly this row selected and focused. Focusing is what makes it the current task and
  // fills the detail pane, and it may raise the question about unsaved comments, so an answer must
  // be queued beforehand. A missing row ends only this helper, not the test.
  void Focus(Integer Id) {
    TVirtualNode* n = ListNode(Id);
    ASSERT_NE(n, nullptr) << Id;
    Form->vstTasksList->ClearSelection();
    Form->vstTasksList->SetSelected(n, true);
    Form->vstTasksList->SetFocusedNode(n);
  }
  // The rights are stored three places further on: right 93 is kept in element 96. The array
  // belongs to the shared data module, so each test that turns a right off turns it on again.
  void SetRight(Integer Right, bool On) { dm->SignInState().UserRights[static_cast<size_t>(Right) + 3] = On ? 1 : 0; }
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TNewTaskEditor* Editors = nullptr;
  // Owned by the fixture: made in NewForm, deleted in CloseForm.
  TTasksForm* Form = nullptr;
  Integer Top = 0;
};

TEST_F(TasksFormTest, TheWindowShowsItsColumnsTabsAndNavigator) {
  TTasksForm& f = NewForm();
  EXPECT_EQ(f.Caption(), u"Vellumix  - Tasks");
  TVTHeader* h = f.vstTasksList->Header();
  // The column numbers are fixed positions used throughout these tests: 4 is the status, 5 the
  // subject and 6 the due date, which is also the default sort column. Inserting a column in
  // between would shift them all.
  ASSERT_EQ(h->Columns()->Count(), 21);
  std::vector<std::string> shown, hidden;
  for (Integer c = 0; c < 21; ++c) {
    const TVirtualTreeColumn* col = h->Columns()->Items(c);
    (col->IsVisible() ? shown : hidden).push_back(U8(col->Text()));
  }
  EXPECT_EQ(hidden, (std::vector<std::string>{"Type", "Category", "Reminder Time", "Folder", "Last Activity Date",
                                              "Review Date", "Tickle date", "Complete Duration"}));
  // The eight hidden columns and these thirteen make up the 21.
  EXPECT_EQ(shown.size(), 13u);
  EXPECT_EQ(h->Columns()->Items(9)->Hint(), u"Progress %");
  EXPECT_EQ(h->Columns()->Items(5)->Width(), 153);
  EXPECT_EQ(h->SortColumn(), 6);
  EXPECT_EQ(h->SortDirection(), sdDescending);
  std::vector<std::string> tabs;
  for (Integer i = 0; i < f.TaskTabs->AdvTabs()->Count(); ++i) tabs.push_back(U8(f.TaskTabs->AdvTabs()->Items(i)->Caption()));
  EXPECT_EQ(tabs, (std::vector<std::string>{"All Tasks", "Open", "Completed", "Closed"}));
  // Only nodes at the outermost level are counted, so task folders left under "Tasks" by other
  // tests don't disturb this.
  ASSERT_EQ(f.vstTasksTree->RootNodeCount(), 1u);
  const TFolderNodeData* root = f.vstTasksTree->GetNodeRecord<TFolderNodeData>(f.vstTasksTree->GetFirst());
  EXPECT_EQ(root->Name, u"Tasks");
  EXPECT_EQ(root->FolderType, 300);
  EXPECT_EQ(root->ImageIndex, 17);
  EXPECT_EQ(f.smDateFilter->Caption(), u"All");
  EXPECT_EQ(f.labTotalFolderItems->Caption(), u"Items: 0");
  // The filter bar's tab strip follows its width, at least 160.
  for (Integer width : {1100, 420}) {
    f.SetBounds(0, 0, width, 640);
    f.UpdateFilterBarWidth();
    // 312 pixels are kept for the rest of the bar. In the window 420 wide the parent is at most
    // 420, which would leave 108 or less, so the lower limit of 160 takes over; it does so for any
    // parent narrower than 472.
    EXPECT_EQ(f.PanelTaskTabs->Width(), std::max(160, f.PanelTaskTabs->Parent()->Width() - 312)) << width;
  }
  EXPECT_EQ(f.PanelTaskTabs->Width(), 160);
}

TEST_F(TasksFormTest, SubTasksStandUnderTheirParentsAndCountersFollowTheFilters) {
  // The four tasks cover the cases one by one: a parent, an overdue sub-task, an undated sub-task,
  // and a closed task whose parent 99999 doesn't exist. The last must still be listed, at the top
  // level.
  const Integer plan = AddTask(Top, u"Plan trip", u"In Progress", Day + 5);
  const Integer hotel = AddTask(Top, u"Book hotel", u"Not Started", Day - 2, plan);
  AddTask(Top, u"Get visa", u"Deferred", 0, plan);
  AddTask(Top, u"Orphan", u"Completed", Day - 20, 99999, true);
  TTasksForm& f = NewForm();
  // Sorted by due date, descending, within each level.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Plan trip", "  Book hotel", "  Get visa", "Orphan"}));
  EXPECT_EQ(f.labTotalFolderItems->Caption(), u"Items: 4");
  // "Orphan" is twenty days past its date but closed, so "Book hotel" is the only one counted.
  EXPECT_EQ(f.labTotalOverdue->Caption(), u"Overdue: 1");
  EXPECT_TRUE(f.labTotalOverdue->FontSettings().Style.Contains(fsBold));
  EXPECT_EQ(f.labTotalDeferred->Caption(), u"1");
  // The "Open" tab drops the closed task; a parent filtered out leaves its
  // sub-tasks at the top.
  f.TaskTabs->SetTabIndex(1);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Plan trip", "  Book hotel", "  Get visa"}));
  // The button toggles, so this click switches "In Progress" off and hides "Plan trip". Its two
  // sub-tasks have other statuses and move up a level. The filter stays off for the rest of the
  // test.
  f.smfInProgress->Click();
  EXPECT_FALSE(f.smfInProgress->Checked());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Book hotel", "Get visa"}));
  // Only tasks due today: the overdue one stays by the overdue rule, the
  // undated one by "Include Tasks with no DueDate".
  f.tbiTasksDueToday->Click();
  EXPECT_EQ(f.smDateFilter->Caption(), u"Today");
  EXPECT_FALSE(f.tbiAllTasks->Checked());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Book hotel", "Get visa"}));
  // With both exceptions off, nothing is left: "Book hotel" was due two days ago and "Get visa"
  // has no date, so neither is due today. The counters go by the listed rows, so the overdue count
  // falls to 0 and loses its bold type.
  f.tbiIncludeTasksNoDueDate->Click();
  f.tbiIncludeOverdueTasks->Click();
  EXPECT_EQ(Listed(), std::vector<std::string>{});
  EXPECT_EQ(f.labTotalOverdue->Caption(), u"Overdue: 0");
  EXPECT_FALSE(f.labTotalOverdue->FontSettings().Style.Contains(fsBold));
  // The completed tab lists by status; the status buttons stand disabled.
  f.tbiAllTasks->Click();
  f.TaskTabs->SetTabIndex(2);
  // The buttons can't narrow a tab that is itself chosen by status, so "Orphan" is listed whatever
  // their state.
  EXPECT_FALSE(f.smfDeferred->Enabled());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Orphan"}));
  // UpdateTaskRow changes the row in place and reloads nothing.
  f.TaskTabs->SetTabIndex(0);
  // Back on the first tab "Book hotel" is listed again, at the top level, since its parent is
  // still filtered out. The row must be present, as the next call changes the row held by the
  // list.
  ASSERT_NE(ListNode(hotel), nullptr);
  f.UpdateTaskRow(hotel, u"Book a cabin", Day, Day + 1);
  EXPECT_EQ(f.Row(ListNode(hotel))->Subject, u"Book a cabin");
  EXPECT_EQ(f.Row(ListNode(hotel))->DueDate, Day + 1);
}

TEST_F(TasksFormTest, GroupRowsCountTheirTasksAndStayAscending) {
  AddTask(Top, u"Alpha", u"Deferred", Day + 1);
  AddTask(Top, u"Beta", u"Completed", Day + 2);
  AddTask(Top, u"Gamma", u"Deferred", Day + 3);
  TTasksForm& f = NewForm();
  // The argument is the column's number. The groups come out in ascending order although the sort
  // is descending by due date; that sort works inside each group, where "Gamma" (Day + 3) precedes
  // "Alpha" (Day + 1).
  f.GroupByItemClick(4);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"[Completed |1 item]", "  Beta", "[Deferred |2 items]", "  Gamma",
                                                "  Alpha"}));
  // A group row is 4 pixels taller and shows no text in other columns.
  TVirtualNode* group = f.vstTasksList->GetFirst();
  EXPECT_EQ(group->NodeHeight(), f.vstTasksList->DefaultNodeHeight() + 4);
  EXPECT_EQ(f.vstTasksList->Text(group, 5), u"");
  EXPECT_EQ(f.vstTasksList->Text(group->Child(0), 4), u"") << "task rows leave the grouping column empty";
  // By subject, descending, then ascending: the tasks turn, the groups stay.
  f.HeaderClick(5);
  // The first click on a column that wasn't the sort column starts with descending order, and a
  // second click on the same one reverses it.
  EXPECT_EQ(f.vstTasksList->Header()->SortDirection(), sdDescending);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"[Completed |1 item]", "  Beta", "[Deferred |2 items]", "  Gamma",
                                                "  Alpha"}));
  f.HeaderClick(5);
  EXPECT_EQ(f.vstTasksList->Header()->SortDirection(), sdAscending);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"[Completed |1 item]", "  Beta", "[Deferred |2 items]", "  Alpha",
                                                "  Gamma"}));
  // The Group By menu: the hierarchy, one item per column, Cancel.
  f.BuildGroupByMenu(f.smGroupBy);
  // 25 entries for 21 columns: the hierarchy and one entry after it come first, the columns fill
  // places 2 to 22, and two entries end the menu. Column c therefore stands at 2 + c, which makes
  // 2 + 4 the status entry.
  ASSERT_EQ(f.smGroupBy->Count(), 25);
  EXPECT_EQ(f.smGroupBy->Items(0)->Caption(), u"Task Hierarchy");
  EXPECT_FALSE(f.smGroupBy->Items(0)->Checked());
  EXPECT_TRUE(f.smGroupBy->Items(2 + 4)->Checked());
  EXPECT_EQ(f.smGroupBy->Items(24)->Caption(), u"Cancel");
  // A hidden column chosen for grouping is shown.
  f.GroupByItemClick(1);
  EXPECT_TRUE(f.vstTasksList->Header()->Columns()->Items(1)->IsVisible());
  f.smGroupBy->Items(0)->Click();
  // -1 means not grouped. The tree then hangs on the subject column again, which is where the
  // sub-tasks are indented.
  EXPECT_EQ(f.GroupColumn, -1);
  EXPECT_EQ(f.MainColumn, 5);
}

TEST_F(TasksFormTest, FoldersListTheirOwnTasksAndTheTopNeedsItsRight) {
  // Type 301 marks a task folder below the top one. "Team" is filed inside "Work", so the test has
  // a folder at each of three levels with one task in each.
  const Integer work = dm->AddFolderRecord(Top, 301, u"Work", 17, Now(), 1, WideString(), false);
  const Integer team = dm->AddFolderRecord(work, 301, u"Team", 17, Now(), 2, WideString(), false);
  AddTask(Top, u"At the top", u"", 0);
  AddTask(work, u"At work", u"", 0);
  AddTask(team, u"In the team", u"", 0);
  TTasksForm& f = NewForm();
  // The top folder lists the tasks of the folders below it even while the sub-folder setting is
  // off; the setting matters for the other folders, as the following steps show.
  EXPECT_EQ(Listed().size(), 3u);
  ASSERT_NE(dm->SelectNodeById(f.vstTasksTree, work), nullptr);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"At work"}));
  // The folder's count is written back.
  TPlixDBTable& folders = dm->Table("Folders");
  // Listing a folder also stores the number of its tasks in the Folders table. Locate moves the
  // shared table to the folder's row, and GetInteger reads from wherever the table stands.
  ASSERT_TRUE(folders.Locate("id", Variant(work), {}));
  EXPECT_EQ(folders.GetInteger("NumOfItems"), 1);
  // With the sub-folders' tasks.
  dm->Settings.TasksShowSubFolderItems = true;
  f.vstTasksTree->SetExpanded(f.vstTasksTree->FocusedNode(), true);
  // The setting was changed directly and not through the menu, so the list has to be told to
  // reload.
  f.RefreshList();
  EXPECT_EQ(Listed().size(), 2u);
  // Without the right to the top folder its list is empty.
  SetRight(93, false);
  // Right 93 guards the top folder. Selecting the folder still works without it, but no task is
  // listed and the counter says 0, so the tasks aren't given away by their number either.
  dm->SelectNodeById(f.vstTasksTree, Top);
  EXPECT_EQ(Listed(), std::vector<std::string>{});
  EXPECT_EQ(f.labTotalFolderItems->Caption(), u"Items: 0");
  SetRight(93, true);
}

TEST_F(TasksFormTest, TheCardAndTheCommentsOfTheFocusedTask) {
  // The ampersand is there on purpose. The card is HTML, and the subject must come out of it as
  // plain "Fish & chips" and not as markup.
  const Integer fish = AddTask(Top, u"Fish & chips", u"In Progress", Day + 2);
  const Integer tea = AddTask(Top, u"Tea", u"", 0);
  TTasksForm& f = NewForm();
  Focus(fish);
  EXPECT_EQ(dm->DatabaseState.CurrentTaskID, fish);
  const std::string card = ViewText(f.rveTasksDet);
  EXPECT_NE(card.find("Fish & chips"), std::string::npos) << card;
  EXPECT_NE(card.find("Due in 2 days."), std::string::npos) << card;
  EXPECT_NE(card.find("Vellumix 1.2"), std::string::npos) << card;
  EXPECT_EQ(f.RecordTabs->AdvTabs()->Items(2)->Caption(), u"&Related Links");
  // A missing card file shows the page that says so.
  const AnsiString path = f.CardPath;
  // Only the path is changed, so the card must be read again when ShowTaskDetails is called
  // directly; the row's focus hasn't moved. The path is put back before the pane is used further.
  f.CardPath = path + ".missing";
  f.ShowTaskDetails(fish);
  EXPECT_NE(ViewText(f.rveTasksDet).find("cannot be found."), std::string::npos);
  f.CardPath = path;

  // The comments load on tab 1 only and are saved when the row changes.
  f.RecordTabs->SetTabIndex(1);
  // CommentsTaskId names the task whose comments are in the editor. A save goes to that task,
  // which need not be the row focused by then.
  EXPECT_EQ(f.CommentsTaskId, fish);
  ASSERT_NE(f.NoteEdit, nullptr);
  EXPECT_FALSE(f.NoteEdit->rve->ReadOnly());
  f.NoteEdit->LoadContentFromText(u"Extra vinegar.");
  // Stands for the user's typing. The save action is enabled by this flag, and the question on
  // leaving the row depends on it.
  f.NoteEdit->SetIsModified(true);
  f.UpdateActions();
  EXPECT_TRUE(f.actSaveComments->Enabled());
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  ASSERT_TRUE(tasks.Locate("id", Variant(fish), {}));
  tasks.Edit();
  // A value other than 0, so that the 0 found after the save shows that saving reset it.
  tasks.SetDateTime("LastIndexTime", 5);
  tasks.Post();
  // The question comes up inside the change of row, so the answer has to be queued before Focus.
  // The first button is "Save Comments".
  Dialogs->Answers.push_back(mrFirstButton);
  Focus(tea);
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Kind, TDataModuleMessage::Confirmation);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"Do you want to save changes to the Task's Comments");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Save Comments", u"Do &Not Save"}));
  // Read through the id again, since saving and changing the row may have moved the shared table.
  ASSERT_TRUE(tasks.Locate("id", Variant(fish), {}));
  const WideString notes = tasks.GetWideMemo("Notes");
  EXPECT_NE(notes.find(u"Extra vinegar."), WideString::npos);
  EXPECT_EQ(notes.substr(0, 1), u"<") << "stored as the rich-text XML";
  EXPECT_EQ(tasks.GetDateTime("LastIndexTime"), 0);
  EXPECT_GT(tasks.GetDateTime("LastModificationTime"), 1);
  EXPECT_EQ(f.CommentsTaskId, tea);

  // "Do Not Save" writes nothing, and neither does the close later.
  f.NoteEdit->LoadContentFromText(u"Earl Grey.");
  f.NoteEdit->SetIsModified(true);
  Dialogs->Answers.push_back(mrSecondButton);
  // Leaving the comments tab asks just as a change of row does. The second button discards the
  // text and must also clear the change, or the window would save "Earl Grey." later.
  f.RecordTabs->SetTabIndex(0);
  EXPECT_EQ(Dialogs->Questions.size(), 2u);
  // Changed again and then the window closes: saved without a question.
  f.RecordTabs->SetTabIndex(1);
  EXPECT_EQ(f.CommentsTaskId, tea);
  f.NoteEdit->LoadContentFromText(u"Green tea.");
  f.NoteEdit->SetIsModified(true);
  // Starts as false, so the handler itself has to allow the close. The number of questions stays
  // at 2: on closing, changed comments are saved without asking.
  bool canClose = false;
  f.OnCloseQuery(&f, canClose);
  EXPECT_TRUE(canClose);
  CloseForm();
  EXPECT_EQ(Dialogs->Questions.size(), 2u);
  ASSERT_TRUE(tasks.Locate("id", Variant(tea), {}));
  EXPECT_NE(tasks.GetWideMemo("Notes").find(u"Green tea."), WideString::npos);
  EXPECT_EQ(tasks.GetWideMemo("Notes").find(u"Earl Grey."), WideString::npos);

  // Without "Edit Tasks" the pane is read-only and nothing is saved.
  SetRight(RightEditTasks, false);
  // The window is made after the right was taken away, so the pane has to be read-only from the
  // start.
  TTasksForm& g = NewForm();
  g.RecordTabs->SetTabIndex(1);
  Focus(fish);
  EXPECT_TRUE(g.NoteEdit->rve->ReadOnly());
  g.NoteEdit->LoadContentFromText(u"Changed");
  g.NoteEdit->SetIsModified(true);
  // Called directly and not through the action, which would be disabled. The method itself has to
  // refuse to write without the right.
  g.actSaveCommentsExecute();
  ASSERT_TRUE(tasks.Locate("id", Variant(fish), {}));
  EXPECT_EQ(tasks.GetWideMemo("Notes").find(u"Changed"), WideString::npos);
  SetRight(RightEditTasks, true);
}

// The preview of the selected tasks' cards or comments: one document, one
// task a page in selection order, laid out by the real preview window.
TEST_F(TasksFormTest, SelectedTasksArePreviewedOneTaskAPage) {
  // The default sort is by due date, descending, so the list shows delta, charlie, bravo, alpha:
  // the reverse of the order in which they are added. This tells the list's order apart from the
  // order of the ids.
  const Integer alpha = AddTask(Top, u"Alpha errand", u"Not Started", Day + 1);
  const Integer bravo = AddTask(Top, u"Bravo errand", u"In Progress", Day + 2);
  const Integer charlie = AddTask(Top, u"Charlie errand", u"Deferred", Day + 3);
  const Integer delta = AddTask(Top, u"Delta errand", u"Not Started", Day + 4);
  TTasksForm& f = NewForm();
  // Comments written through the pane, as the user would.
  f.RecordTabs->SetTabIndex(1);
  for (const auto& [id, text] : std::vector<std::pair<Integer, WideString>>{
           {alpha, u"Alpha note."}, {bravo, u"Bravo note."}, {charlie, u"Charlie note."}, {delta, u"Delta note."}}) {
    Focus(id);
    // Each text is saved before the next row is focused, so no question comes up; the test checks
    // at its end that none was asked.
    ASSERT_EQ(f.CommentsTaskId, id);
    f.NoteEdit->LoadContentFromText(text);
    f.NoteEdit->SetIsModified(true);
    f.actSaveCommentsExecute();
  }
  f.RecordTabs->SetTabIndex(0);
  // Charlie ends up focused but not selected, and the other three selected. The preview must go by
  // the selection, while the detail pane belongs to the focused row and has to return to Charlie
  // afterwards.
  Focus(charlie);
  for (const Integer id : {alpha, bravo, delta}) f.vstTasksList->SetSelected(ListNode(id), true);
  f.vstTasksList->SetSelected(ListNode(charlie), false);
  // The selection order is the list's order of the rows.
  std::vector<std::string> subjects, notesInOrder;
  std::vector<Integer> listed;
  for (TVirtualNode* n = f.vstTasksList->GetFirst(); n != nullptr; n = f.vstTasksList->GetNext(n)) {
    const TTaskRowData* row = f.Row(n);
    if (row->Id == charlie) continue;
    listed.push_back(row->Id);
    subjects.push_back(U8(row->Subject));
    // Takes the first word of the subject: "Delta errand" gives "Delta note.", the comment stored
    // for that task above.
    notesInOrder.push_back(U8(row->Subject).substr(0, U8(row->Subject).find(' ')) + " note.");
  }
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(f.SelectedTaskIds(), listed);
  // Each of Words found in Text, one after the other.
  auto inOrder = [](const std::string& Text, const std::vector<std::string>& Words) {
    // The search goes on behind the word just found, so the words have to follow each other
    // without overlapping. A word that occurs only before the previous one counts as missing.
    size_t at = 0;
    for (const std::string& w : Words) {
      const size_t found = Text.find(w, at);
      if (found == std::string::npos) return false;
      at = found + w.size();
    }
    return true;
  };

  // What one preview produced. The preview window lives only inside the runner, so everything the
  // test checks later is copied into this record before the window goes.
  struct TRun {
    Integer Mode = -1;
    Integer Pages = 0;
    std::string Text;
    std::vector<Integer> PageStarts;  // the items that start a page
  };
  std::vector<TRun> runs;
  std::string shot;
  // The pages are laid out on the PDF test printer's paper.
  const std::string pdf = (fs::path(Folder->Path()) / "preview.pdf").string();
  // Must come before the previews, because the number of pages depends on the printer's paper.
  // RemoveTestPrinter undoes it at the end of the test.
  VclTest::InstallPdfPrinter(pdf);
  const TPrintPreviewRunner saved = PrintPreviewRunner();
  // Takes the place of the runner that would show the preview to the user. It is called while the
  // action executes, uses the real preview window, and gets the tasks through Fill. The pages can
  // be counted only after the text was formatted and then divided into pages, hence the order of
  // the calls.
  SetPrintPreviewRunner([&](Tdm& D, TComponent*, Integer Mode, const TPrintFillStep& Fill) {
    // The flag is set for the length of the run; the test checks after it that it was cleared
    // again.
    EXPECT_TRUE(D.Printing);
    TPrintPrev preview(nullptr, D);
    preview.prve->Clear();
    Fill(preview);
    preview.prve->Format();
    preview.Repaginate(true);
    TRun run;
    run.Mode = Mode;
    run.Pages = preview.RVPrint1->PagesCount();
    run.Text = ViewText(preview.prve);
    TCustomRVData& data = preview.prve->RVData();
    // Three pages give two entries, as the first page starts without a break.
    for (Integer i = 0; i < data.ItemCount(); ++i)
      if (data.GetItem(i).PageBreakBefore) run.PageStarts.push_back(i);
    // Only the first run is printed and pictured. It sets shot, so the run for the comments skips
    // this part and leaves the PDF of the cards as it is.
    if (shot.empty()) {
      // Printed as well, and read back by an independent reader.
      preview.RVPrint1->Print(u"Tasks");
      preview.SetBounds(0, 0, 800, 600);
      preview.Show();
      preview.TBItem1Click(nullptr);
      VclTest::RunPostedMessages();
      shot = ShotFile("tasks-preview-details.png");
      EXPECT_TRUE(VclTest::GrabPng(&preview, shot));
    }
    runs.push_back(run);
  });
  // Answers for the system, so the test doesn't depend on a printer being set up on the machine.
  // It is set to null again further down, as the data module outlives the test.
  dm->PrinterInstalled = [] { return true; };
  f.UpdateActions();
  ASSERT_TRUE(f.actPrintPreviewTaskDetails->Enabled());
  ASSERT_TRUE(f.actPrintPreviewTaskDetails->Execute());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(dm->Printing);
  EXPECT_EQ(runs[0].Mode, 0);
  EXPECT_EQ(runs[0].Pages, 3);
  EXPECT_EQ(runs[0].PageStarts.size(), 2u);
  const std::string& cards = runs[0].Text;
  EXPECT_TRUE(inOrder(cards, subjects)) << cards;
  EXPECT_EQ(cards.find("Charlie errand"), std::string::npos);
  EXPECT_GT(fs::file_size(shot), 4000u);
  ASSERT_EQ(pdfpeer::Pages(pdf), 3);
  // Each page must hold the subject in its own place and neither of the other two, so nine checks
  // are made. The PDF's pages count from 1 and the vector from 0.
  for (int page = 1; page <= 3; ++page) {
    const std::string text = pdfpeer::Text(pdf, page, page);
    for (int other = 1; other <= 3; ++other)
      EXPECT_EQ(text.find(subjects[static_cast<size_t>(other - 1)]) != std::string::npos, other == page)
          << "page " << page << ": " << text;
  }
  // The pane follows the focused row again.
  EXPECT_NE(ViewText(f.rveTasksDet).find("Charlie errand"), std::string::npos);
  // Previewing the cards leaves the pane on its first tab; previewing the comments, below,
  // switches it to tab 1.
  EXPECT_EQ(f.RecordTabIndex(), 0);

  // The comments: the pane's tab changes to them, the notes of the three.
  ASSERT_TRUE(f.actPrintPreviewTaskComments->Execute());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(f.RecordTabIndex(), 1);
  EXPECT_EQ(runs[1].Pages, 3);
  const std::string& notes = runs[1].Text;
  EXPECT_TRUE(inOrder(notes, notesInOrder)) << notes;
  EXPECT_EQ(notes.find("Charlie note."), std::string::npos);
  // The comments of three other tasks passed through the preview, but the editor ends with those
  // of the focused row, so a later save can't go to the wrong task.
  EXPECT_EQ(f.CommentsTaskId, charlie);
  EXPECT_TRUE(Dialogs->Questions.empty());

  // Nothing selected: no preview. No printer: the message and no preview.
  f.vstTasksList->ClearSelection();
  // Nothing is selected although a row may still be focused. The action ends quietly, with no
  // third run recorded.
  f.actPrintPreviewTaskDetails->Execute();
  EXPECT_EQ(runs.size(), 2u);
  Focus(alpha);
  dm->PrinterInstalled = [] { return false; };
  // SetUp keeps old messages, so they are cleared before the one expected here is counted.
  Dialogs->Messages.clear();
  f.actPrintPreviewTaskDetails->Execute();
  EXPECT_EQ(runs.size(), 2u);
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
  EXPECT_EQ(Dialogs->Messages[0].second, u"A default printer must be defined first. Please consult the Windows help on "
                                       u"setting up a default printer.");
  EXPECT_FALSE(dm->Printing);
  dm->PrinterInstalled = nullptr;
  SetPrintPreviewRunner(saved);
  VclTest::RemoveTestPrinter();

  // Without the print right the previews are not offered.
  SetRight(19, false);
  // Taking the print right away hides the two actions and doesn't merely disable them. Their state
  // is worked out anew in UpdateActions, so it has to be called after each change of the right.
  f.UpdateActions();
  EXPECT_FALSE(f.actPrintPreviewTaskDetails->Visible());
  EXPECT_FALSE(f.actPrintPreviewTaskComments->Visible());
  SetRight(19, true);
  f.UpdateActions();
  EXPECT_TRUE(f.actPrintPreviewTaskComments->Visible());
}

// Whether the navigator shows the list as filtered: any status, tab or
// due-date filter that can hide a task.
TEST_F(TasksFormTest, TheListCountsAsFilteredWhileAFilterCanHideTasks) {
  TTasksForm& f = NewForm();
  EXPECT_FALSE(f.ListFiltered());
  struct TCase {
    const char* Name;
    std::function<void(bool)> Set;  // true: the filter on
  };
  // Each case switches one filter on and then off again, so a result of true belongs to that
  // filter alone and the next case starts from an unfiltered window.
  const std::vector<TCase> cases = {
      {"Not Started off", [&](bool On) { f.smfNotStarted->SetChecked(!On); }},
      {"Deferred off", [&](bool On) { f.smfDeferred->SetChecked(!On); }},
      {"tab Open", [&](bool On) { f.TaskTab = On ? 1 : 0; }},
      {"tab Closed", [&](bool On) { f.TaskTab = On ? 3 : 0; }},
      {"due this week",
       [&](bool On) {
         // SetChecked sets the mark without running the click that would release the other date
         // filters, so "all tasks" is switched by hand to keep exactly one of the two checked.
         f.tbiTasksDueThisWeek->SetChecked(On);
         f.tbiAllTasks->SetChecked(!On);
       }},
      {"without no due date", [&](bool On) { f.tbiIncludeTasksNoDueDate->SetChecked(!On); }},
  };
  for (const TCase& c : cases) {
    c.Set(true);
    EXPECT_TRUE(f.ListFiltered()) << c.Name;
    c.Set(false);
    EXPECT_FALSE(f.ListFiltered()) << c.Name;
  }
  // The overdue switch only adds tasks.
  f.tbiIncludeOverdueTasks->SetChecked(!f.tbiIncludeOverdueTasks->Checked());
  // Overdue tasks are an exception to the date filter: switching them on or off matters only while
  // such a filter is set, and here all dates are shown.
  EXPECT_FALSE(f.ListFiltered());
}

TEST_F(TasksFormTest, TheLayoutIsStoredAndRestored) {
  {
    // The inner block ends the use of this window's reference; the NewForm further down deletes
    // the window.
    TTasksForm& f = NewForm();
    f.GroupByItemClick(10);
    f.smfDeferred->Click();
    f.TaskTabs->SetTabIndex(3);
    f.tbiTasksDueThisWeek->Click();
    f.tbiHighlightOverdueTasks->Click();
    f.actShowAttachmentsMarker->Execute();
    f.vstTasksList->Header()->Columns()->Items(5)->SetWidth(222);
    f.HeaderClick(5);
    // The layout is written by this call and not by closing the window. Each value changed above
    // differs from the default, so finding it later can't be chance.
    f.SaveSettings();
  }
  TplixRegistry s(SettingsFile());
  // False means that a missing section isn't created, so the check fails if nothing was stored.
  ASSERT_TRUE(s.OpenKey("Tasks", false));
  EXPECT_EQ(s.ReadInteger("taskgroupbycolumn"), 10);
  EXPECT_EQ(s.ReadInteger("TaskTabs.index"), 3);
  EXPECT_FALSE(s.ReadBool("smfDeferred.checked"));
  EXPECT_TRUE(s.ReadBool("tbiTasksDueThisWeek.checked"));
  EXPECT_EQ(s.ReadInteger("vstTasksList.ListViewColWid.5"), 222);
  EXPECT_EQ(s.ReadInteger("vstTasksList.Header.SortColumn"), 5);
  s.CloseKey();
  TTasksForm& g = NewForm();
  EXPECT_EQ(g.GroupColumn, 10);
  EXPECT_EQ(g.TaskTabs->TabIndex(), 3);
  EXPECT_FALSE(g.smfDeferred->Checked());
  EXPECT_TRUE(g.tbiTasksDueThisWeek->Checked());
  EXPECT_FALSE(g.tbiAllTasks->Checked());
  // The caption isn't among the values read from the file above; it has to follow from the
  // restored date filter.
  EXPECT_EQ(g.smDateFilter->Caption(), u"Week");
  EXPECT_TRUE(g.tbiHighlightOverdueTasks->Checked());
  EXPECT_FALSE(g.actShowAttachmentsMarker->Checked());
  EXPECT_EQ(g.vstTasksList->Header()->Columns()->Items(5)->Width(), 222);
  EXPECT_EQ(g.vstTasksList->Header()->SortColumn(), 5);
  // The single header click on column 5 sorted it descending, and the direction comes back with
  // the column.
  EXPECT_EQ(g.vstTasksList->Header()->SortDirection(), sdDescending);
}

TEST_F(TasksFormTest, ATaskMadeThroughTheWindowIsListedAfterAReopen) {
  TTasksForm& f = NewForm();
  // Stands for the refresh that a running program makes when idle. Without it an action's Enabled
  // and Checked may still show an earlier state.
  f.UpdateActions();
  ASSERT_TRUE(f.actAddNewTask->Enabled());
  f.actAddNewTask->Execute();
  EXPECT_EQ(Editors->Log, (std::vector<std::string>{"new task editor"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Buy stamps"}));
  bool canClose = false;
  // Calls the handler that a user's close would reach; CloseForm deletes the window without it.
  f.OnCloseQuery(&f, canClose);
  CloseForm();
  dm->CloseDatabase();
  Open();
  TTasksForm& again = NewForm();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Buy stamps"}));
  const TTaskRowData* row = again.Row(again.vstTasksList->GetFirst());
  EXPECT_EQ(row->Status, u"Not Started");
  // The due date is midnight of Day + 3 and the clock stands at 10:00, so about 2.6 days remain.
  // The text counts calendar days and says 3. The space at its end belongs to the cell's text.
  EXPECT_EQ(U8(again.vstTasksList->Text(again.vstTasksList->GetFirst(), 14)), "Due in 3 days. ");
}

// Quick to-dos, in-place subject editing and closing through the window's
// commands, then read back from the reopened database.
TEST_F(TasksFormTest, ATodoTypedAndClosedInTheListIsClosedAfterAReopen) {
  dm->Settings.TaskAutoClosedOnComplete = true;
  TTasksForm& f = NewForm();
  f.UpdateActions();
  ASSERT_TRUE(f.actAddTodo->Enabled());
  EXPECT_EQ(f.actAddTodo->ShortCut(), ShortCut('Q', scCtrl));
  f.actAddTodo->Execute();
  ASSERT_EQ(Listed(), (std::vector<std::string>{""}));
  ASSERT_TRUE(f.vstTasksList->IsEditing());
  EXPECT_EQ(f.vstTasksList->EditColumn(), 5);
  f.vstTasksList->DefaultEditor()->SetText(u"Water the plants");
  // Ends the editing as Enter would and stores the subject. CancelEditNode would leave the row
  // with the subject it had.
  ASSERT_TRUE(f.vstTasksList->EndEditNode());
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Water the plants"}));
  const Integer id = f.Row(f.vstTasksList->FocusedNode())->Id;
  f.UpdateActions();
  ASSERT_TRUE(f.actMarkAsClosed->Enabled());
  f.actMarkAsClosed->Execute();
  EXPECT_TRUE(f.Row(f.vstTasksList->FocusedNode())->Done);
  // No close query and no save come first: the subject and the closing must already have been
  // written to the database by the commands themselves.
  CloseForm();
  dm->CloseDatabase();
  Open();
  TTasksForm& again = NewForm();
  ASSERT_EQ(Listed(), (std::vector<std::string>{"Water the plants"}));
  const TTaskRowData* row = again.Row(again.vstTasksList->GetFirst());
  EXPECT_EQ(row->Id, id);
  EXPECT_TRUE(row->Done);
  EXPECT_EQ(row->Status, u"Completed");
  EXPECT_EQ(row->PercentComplete, 100);
  // Closing sets the Done flag, the status and the progress together; the first column shows the
  // flag as the text "Closed ".
  EXPECT_EQ(U8(again.vstTasksList->Text(again.vstTasksList->GetFirst(), 0)), "Closed ");
  EXPECT_EQ(row->FolderId, Top);
}

TEST_F(TasksFormTest, SubTodosTakeTheClipboardAndDeletingKeepsTheSubTasks) {
  const Integer parent = AddTask(Top, u"Plan the trip", u"Not Started", 0);
  TTasksForm& f = NewForm();
  // Replaces the system clipboard, so the test neither reads nor depends on what the user has
  // copied.
  f.ClipboardText = [] { return WideString(u"Book the ferry"); };
  Focus(parent);
  dm->DatabaseState.CurrentTaskID = parent;
  f.UpdateActions();
  ASSERT_TRUE(f.actAddSubTodo->Enabled());
  f.actAddSubTodo->Execute();
  ASSERT_TRUE(f.vstTasksList->IsEditing());
  // Cancelling gives up the typing and not the task: the sub-task was stored with the clipboard
  // text before the editor opened.
  f.vstTasksList->CancelEditNode();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Plan the trip", "  Book the ferry"}));
  const TTaskRowData* sub = f.Row(f.vstTasksList->FocusedNode());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->ParentId, parent);
  const Integer subId = sub->Id;
  // Only the subject column opens for editing, and only with the right.
  EXPECT_FALSE(f.vstTasksList->EditNode(f.vstTasksList->FocusedNode(), 4));
  // The subject column is focused correctly now, so it must be the missing right that refuses the
  // editor.
  SetRight(RightEditTasks, false);
  EXPECT_FALSE(f.EditFocusedSubject());
  SetRight(RightEditTasks, true);

  // Deleting the parent asks, then lifts its sub-task to the top.
  dm->Settings.ConfirmDeleteItem = true;
  Focus(parent);
  // The second button is "Do Not Delete". The parent stays focused and selected, so the same
  // command can be repeated below with the other answer.
  Dialogs->Answers.push_back(mrSecondButton);
  f.actTaskDeleteExecute();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"Are you sure you want to delete the selected tasks?");
  EXPECT_EQ(Listed().size(), 2u) << "Do Not Delete keeps them";
  Dialogs->Answers.push_back(mrFirstButton);
  f.actTaskDeleteExecute();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Book the ferry"}));
  TPlixDBTable& t = dm->Table("TaskEvents");
  ASSERT_TRUE(t.Locate("id", Variant(subId), {}));
  // The sub-task's parent is gone, so its ParentID must be set to 0 in the table too; the list
  // alone would show a lost parent in the same way.
  EXPECT_EQ(t.GetInteger("ParentID"), 0);
  EXPECT_FALSE(t.Locate("id", Variant(parent), {}));
}

// The keys of the window's commands, typed on the list as a user does.
TEST_F(TasksFormTest, ShortcutsTypedOnTheListRunTheWindowsCommands) {
  const Integer id = AddTask(Top, u"Call the bank", u"Not Started", Day + 1);
  TTasksForm& f = NewForm();
  Focus(id);
  dm->DatabaseState.CurrentTaskID = id;
  // Keys go to the control with the focus, and the same key can mean something else in the
  // navigator or in the subject editor.
  f.vstTasksList->SetFocus();
  VclTest::Key(f.vstTasksList, 'Q', {ssCtrl});
  ASSERT_TRUE(f.vstTasksList->IsEditing()) << "Ctrl+Q opens a new todo's subject";
  EXPECT_EQ(Listed().size(), 2u);
  // Del while the subject is typed edits the subject: the list's Del (delete
  // the tasks) is not asked.
  dm->Settings.ConfirmDeleteItem = false;
  // With the question turned off just before, a Del that reached the list would delete at once and
  // without a trace in the dialogs. The unchanged count of two rows therefore shows that the key
  // stayed in the editor.
  TEdit* subject = f.vstTasksList->DefaultEditor();
  subject->SetText(u"Pay rent");
  // The caret stands before the first letter, so Del removes the "P" and leaves "ay rent".
  subject->SetSelStart(0);
  VclTest::Key(subject, VK_DELETE);
  EXPECT_EQ(subject->Text(), u"ay rent");
  EXPECT_EQ(Listed().size(), 2u);
  f.vstTasksList->CancelEditNode();
  Focus(id);
  // Ctrl+D marks the focused task closed, once.
  VclTest::Key(f.vstTasksList, 'D', {ssCtrl});
  ASSERT_NE(ListNode(id), nullptr);
  EXPECT_TRUE(f.Row(ListNode(id))->Done);
  // Del asks before it deletes (the list's menu item holds the key).
  dm->Settings.ConfirmDeleteItem = true;
  Focus(id);
  Dialogs->Answers.push_back(mrSecondButton);
  VclTest::Key(f.vstTasksList, VK_DELETE);
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"Are you sure you want to delete the selected tasks?");
  EXPECT_NE(ListNode(id), nullptr) << "Do Not Delete keeps it";
  // Without the right the command is off and the key is the list's.
  constexpr Integer RightDeleteTasks = 30;
  SetRight(RightDeleteTasks, false);
  VclTest::Key(f.vstTasksList, VK_DELETE);
  // The count is still the one from before: without the right the key neither deletes nor asks.
  EXPECT_EQ(Dialogs->Questions.size(), 1u);

  // The navigator's Del deletes its folder only from the navigator: with its
  // question turned off, Del in the list (the tasks' command off) or in the
  // list's subject editor leaves the focused folder alone.
  const Integer errands = dm->AddFolderRecord(Top, 301, u"Errands", 17, Now(), 1, WideString(), false);
  // The folder was written straight to the table, so the navigator has to be rebuilt before its
  // node can be selected.
  f.BuildNavigatorTree();
  ASSERT_NE(dm->SelectNodeById(f.vstTasksTree, errands), nullptr);
  // Looks in the table on each call, so it tells whether the folder was really deleted and not
  // just whether its node is shown.
  auto folderThere = [errands] { return dm->Table("Folders").Locate("id", Variant(errands), {}); };
  dm->Settings.ConfirmDeleteItem = false;
  f.vstTasksList->SetFocus();
  VclTest::Key(f.vstTasksList, VK_DELETE);
  EXPECT_TRUE(folderThere()) << "Del in the list";
  SetRight(RightDeleteTasks, true);
  VclTest::Key(f.vstTasksList, 'Q', {ssCtrl});
  ASSERT_TRUE(f.vstTasksList->IsEditing());
  TEdit* typed = f.vstTasksList->DefaultEditor();
  typed->SetText(u"Post");
  typed->SetSelStart(0);
  VclTest::Key(typed, VK_DELETE);
  EXPECT_EQ(typed->Text(), u"ost");
  EXPECT_TRUE(folderThere()) << "Del in the subject editor";
  f.vstTasksList->CancelEditNode();
  // On the navigator itself the key deletes the folder.
  f.vstTasksTree->SetFocus();
  VclTest::Key(f.vstTasksTree, VK_DELETE);
  EXPECT_FALSE(folderThere()) << "Del in the navigator";
  dm->Settings.ConfirmDeleteItem = true;
  // Folders outlive a test in the shared database, so they are removed for the tests that follow.
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
}

TEST_F(TasksFormTest, SetSelectedTasksChangesEverySelectedRowWithoutReloading) {
  // With this setting off, completing a task changes its status without closing it. Because of
  // that the two tasks stay on the "Open" tab after being set to "Completed 100%". The setting is
  // turned on again at the end.
  dm->Settings.TaskAutoClosedOnComplete = false;
  const Integer a = AddTask(Top, u"One", u"Not Started", Day + 1);
  const Integer b = AddTask(Top, u"Two", u"In Progress", 0);
  AddTask(Top, u"Three", u"Not Started", 0);
  TTasksForm& f = NewForm();
  f.TaskTabsChange(1);
  ASSERT_EQ(Listed().size(), 3u);
  Focus(a);
  f.vstTasksList->SetSelected(ListNode(b), true);
  // The entry is looked up by its caption. If the caption changes the pointer stays null and the
  // test stops at the check below.
  TSpTBXItem* completed = nullptr;
  for (Integer i = 0; i < f.smSetSelectedTasks->Count(); ++i)
    if (f.smSetSelectedTasks->Items(i)->Caption() == u"Completed 100%")
      completed = static_cast<TSpTBXItem*>(f.smSetSelectedTasks->Items(i));
  ASSERT_NE(completed, nullptr);
  completed->Click();
  TPlixDBTable& t = dm->Table("TaskEvents");
  for (Integer id : {a, b}) {
    ASSERT_TRUE(t.Locate("id", Variant(id), {}));
    EXPECT_EQ(t.GetWideString("Status"), u"Completed");
    EXPECT_FALSE(t.GetBoolean("Done")) << "the setting is off";
    EXPECT_EQ(f.Row(ListNode(id))->Status, u"Completed");
  }
  // Closing on the "Open" tab leaves the closed rows until the next load.
  f.actMarkAsClosed->Execute();
  // The rows are changed where they stand. They no longer belong on this tab, but they stay until
  // RefreshList applies the filter again, so the user doesn't lose the selection in the middle of
  // a series of changes.
  EXPECT_EQ(Listed().size(), 3u);
  EXPECT_TRUE(f.Row(ListNode(a))->Done);
  f.RefreshList();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Three"}));
  dm->Settings.TaskAutoClosedOnComplete = true;
}

// The mapping window as the import sees it: what it was told, in order.
class TTaskCSVWindow : public TCSVImportWindow {
public:
  // Keeps a reference to the test's own vector, because the window is destroyed when the import
  // ends and the log is read afterwards.
  explicit TTaskCSVWindow(std::vector<std::string>& Log) : FLog(Log) {}
  void SetDelimiter(const WideString& Delimiter) override { FLog.push_back("delimiter " + U8(Delimiter)); }
  void AddField(const AnsiString& Field, const WideString&) override { FLog.push_back(Field); }
  void BuildFieldMenu() override { FLog.push_back("menu"); }
  // The path is cut down to the file name, as the test folder's path differs from run to run.
  void SetTarget(TPlixDBTable& Table, const WideString& FileName, Integer FolderId, const WideString&) override {
    FLog.push_back("target " + Table.GetTableName() + " " + fs::path(U8(FileName)).filename().string() + " " +
                   std::to_string(FolderId));
  }
  // Acts as an import that the user confirmed: it stores one task in the folder last shown and
  // returns true, upon which the tasks window has to reload its list.
  bool Execute() override {
    FLog.push_back("execute");
    TPlixDBTable& t = dm->Table("TaskEvents");
    t.Append();
    t.SetInteger("FolderId", dm->DatabaseState.LastTaskFolderId);
    t.SetWideString("Subject", u"Imported");
    t.Post();
    return true;
  }

private:
  std::vector<std::string>& FLog;
};

TEST_F(TasksFormTest, ImportFromFileHandsTheMappingWindowTheTaskFieldsAndLocateNeedsTheRow) {
  std::vector<std::string> log;
  // The import asks the data module for its mapping window, which is how the recording one gets
  // in. The factory refers to the local log, so it is removed right after the import.
  dm->CSVImportWindowFactory = [&] { return std::make_unique<TTaskCSVWindow>(log); };
  const std::string csv = *Folder / "tasks.csv";
  // The stream is a temporary, so the file is written and closed by the end of this statement. Its
  // content isn't read by the recording window; the file just has to exist for the dialog.
  std::ofstream(csv) << "a\tb\r\n";
  TTasksForm& f = NewForm();
  WideString caption;
  std::vector<WideString> types;
  // The file dialog blocks its caller, so its answer is arranged before the import is started.
  // What the dialog showed is copied out, since the view can't be used after it closes.
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& V) {
    caption = V.Caption();
    types = V.FileTypes();
    // File types are counted from 1, so 2 is the entry found at types[1], the tab-delimited one.
    // The choice is what makes the import announce a tab as its delimiter.
    V.ChooseFileType(2);
    V.TypeFileName(UTF8Decode(csv));
    V.Accept();
  });
  f.ImportTasksFromFile();
  dm->CSVImportWindowFactory = nullptr;
  EXPECT_EQ(caption, u"Vellumix  - Import Tasks from File");
  ASSERT_EQ(types.size(), 2u);
  EXPECT_NE(U8(types[1]).find("Tab Delimited Values files"), std::string::npos);
  // The order is part of the check: the delimiter, the sixteen fields, the menu built from them,
  // then the target and last the run.
  EXPECT_EQ(log, (std::vector<std::string>{"delimiter \t", "Subject", "StartDate", "DueDate", "CompletedDate",
                                           "LastActivityDate", "ReviewDate", "TickleDate", "PercentComplete",
                                           "WorkTime", "TimeSpent", "MileageRequired", "MileageOccurred", "Billing",
                                           "Companies", "Individuals", "Notes", "menu",
                                           "target TaskEvents tasks.csv " + std::to_string(Top), "execute"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Imported"})) << "reloaded after OK";

  // Locate is offered on the top folder only, and a row gone since says so.
  Focus(f.Row(f.vstTasksList->GetFirst())->Id);
  f.UpdateActions();
  EXPECT_TRUE(f.actLocateTask->Enabled());
  // The rows are deleted behind the window's back. The list still shows the task, so the command
  // has to look in the table and report that it is gone.
  TCalendarSuiteDatabase::Exec(u"DELETE FROM TaskEvents;");
  Dialogs->Messages.clear();
  f.actLocateTask->Execute();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
  EXPECT_EQ(Dialogs->Messages[0].second,
            u"Unable to locate this Task record because it no longer exists in the database.");
}

TEST_F(TasksFormTest, TheFlagMenuListsTheMarkersAndFlagsTheSelectedTasks) {
  TCalendarSuiteDatabase::Exec(u"DELETE FROM FlagMarkers;");
  // 41 markers are just enough to fill three levels of the menu: 19 on the first, 20 on the second
  // and 2 on the third. The first name has an ampersand and the second marker is shown on the home
  // page, which gives each a caption of its own.
  for (Integer i = 1; i <= 41; ++i)
    TCalendarSuiteDatabase::Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('" +
                                 UTF8Decode(i == 1 ? std::string("R&D") : "Flag " + std::to_string(i)) + u"', " +
                                 UTF8Decode(std::to_string(i)) + (i == 2 ? u", 1);" : u", 0);"));
  const Integer a = AddTask(Top, u"One", u"", 0);
  const Integer b = AddTask(Top, u"Two", u"", 0);
  AddTask(Top, u"Three", u"", 0);
  TTasksForm& f = NewForm();
  f.BuildFlagMenu();
  TTBCustomItem* m = f.tbiFlagMarker;
  std::vector<std::string> top;
  for (Integer i = 0; i < m->Count(); ++i) top.push_back(U8(m->Items(i)->Caption()));
  ASSERT_GE(top.size(), 5u + 19u + 2u);
  EXPECT_EQ(top[0], "Flags Assigned");
  EXPECT_EQ(top[1], "Clear All Assigned Flags");
  EXPECT_EQ(top[3], "Available Flags");
  // The menu ends with 19 flags, a separator and "More...", which makes 21 entries. Counting from
  // the end finds the first flag whatever the entries before it.
  const std::size_t first = top.size() - 21;
  // A single ampersand in a caption marks the access key, so one in a name has to be doubled to be
  // shown.
  EXPECT_EQ(top[first], "R&&D");
  EXPECT_EQ(top[first + 1], "Flag 2 [On Home Page]");
  EXPECT_EQ(top[first + 18], "Flag 19");
  ASSERT_EQ(top.back(), "More...");
  TTBCustomItem* more = m->Items(m->Count() - 1);
  ASSERT_EQ(more->Count(), 22) << "20 flags, a separator and the next More...";
  EXPECT_EQ(U8(more->Items(0)->Caption()), "Flag 20");
  EXPECT_EQ(U8(more->Items(19)->Caption()), "Flag 39");
  TTBCustomItem* deeper = more->Items(21);
  ASSERT_EQ(deeper->Count(), 2);
  EXPECT_EQ(U8(deeper->Items(1)->Caption()), "Flag 41");

  Focus(a);
  f.vstTasksList->SetSelected(ListNode(b), true);
  // The entry's tag is the id of the marker, and the same number is stored in flag1 of each
  // selected task. The tag is read before the click, as the menu may be built anew.
  const Integer flag = m->Items(static_cast<Integer>(first) + 1)->Tag();
  m->Items(static_cast<Integer>(first) + 1)->Click();
  EXPECT_EQ(f.FlagMarkerTag, flag);
  TPlixDBTable& t = dm->Table("TaskEvents");
  for (Integer id : {a, b}) {
    ASSERT_TRUE(t.Locate("id", Variant(id), {}));
    EXPECT_EQ(t.GetInteger("flag1"), flag);
    EXPECT_EQ(f.Row(ListNode(id))->FlagId, flag);
  }
  // The menu is built again because the mark for the flag last used is given to an entry while the
  // menu is built.
  f.BuildFlagMenu();
  EXPECT_TRUE(m->Items(static_cast<Integer>(first) + 1)->Options().Contains(tboDefault)) << "the flag last used";
  m->Items(1)->Click();
  ASSERT_TRUE(t.Locate("id", Variant(a), {}));
  EXPECT_EQ(t.GetInteger("flag1"), 0);
  TCalendarSuiteDatabase::Exec(u"DELETE FROM FlagMarkers;");
}

TEST_F(TasksFormTest, TheWindowIsPictured) {
  // The tasks are chosen to show the list's states side by side: a parent with sub-tasks, overdue,
  // closed, deferred and undated.
  const Integer plan = AddTask(Top, u"Plan the garden party", u"In Progress", Day + 5);
  AddTask(Top, u"Order the tent", u"Waiting on someone", Day + 1, plan);
  AddTask(Top, u"Invite the neighbours", u"Not Started", Day - 3, plan);
  AddTask(Top, u"Buy lanterns", u"Completed", Day - 1, plan, true);
  AddTask(Top, u"Renew the car insurance", u"Deferred", Day + 14);
  AddTask(Top, u"Call the plumber", u"", 0);
  TTasksForm& f = NewForm();
  f.tbiHighlightOverdueTasks->Click();
  Focus(plan);
  VclTest::RunPostedMessages();
  const std::string hierarchy = ShotFile("tasks-hierarchy.png");
  ASSERT_TRUE(VclTest::GrabPng(&f, hierarchy));
  // The tests check only that the picture was made and isn't next to empty; what it shows is for a
  // person to judge.
  EXPECT_GT(fs::file_size(hierarchy), 4000u);
  const std::string card = ShotFile("tasks-card.png");
  ASSERT_TRUE(VclTest::GrabPng(f.PanelTasksDet, card));
  EXPECT_GT(fs::file_size(card), 1000u);
  f.RecordTabs->SetTabIndex(1);
  f.NoteEdit->LoadContentFromText(u"Ask Ann about the long tables.");
  VclTest::RunPostedMessages();
  const std::string comments = ShotFile("tasks-comments.png");
  ASSERT_TRUE(VclTest::GrabPng(&f, comments));
  // The text was put in for the picture alone. Marking it as unchanged keeps the change of tab
  // below from asking whether to save it.
  f.NoteEdit->SetIsModified(false);
  f.RecordTabs->SetTabIndex(0);
  // Widened by hand, as the icon-wide status column shows no group names.
  f.vstTasksList->Header()->Columns()->Items(4)->SetWidth(130);
  // The widths and the grouping are changed last, after the pictures that need the ordinary list.
  f.GroupByItemClick(4);
  VclTest::RunPostedMessages();
  const std::string grouped = ShotFile("tasks-grouped-by-status.png");
  ASSERT_TRUE(VclTest::GrabPng(&f, grouped));
  EXPECT_GT(fs::file_size(grouped), 4000u);
}

}  // namespace tasksformtest

// The built program: the tasks command opens the section's tab with this
// window in it, and the program's close stores its layout.
TEST(TasksProgram, TheTasksTabOfTheRunningProgramShowsTheWindow) {
  // This test starts the built program as a process of its own, with its own folder, and so needs
  // neither the fixture nor the shared database.
  TTestFolder folder("tasksprogram");
  const std::string picture = tasksformtest::ShotFile("tasks-program.png");
  // A picture left by an earlier run is removed first, so the size checked below belongs to this
  // run.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToTasks", picture);
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_GT(fs::file_size(picture), 1000u) << run.Output;
  // The process has ended, so its settings can be read from the file it left. A "Tasks" section
  // shows that the window was created and that its layout was written on closing.
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  ASSERT_TRUE(settings.OpenKey("Tasks", false)) << "the window was made and closed with the program";
  EXPECT_TRUE(settings.ValueExists("taskgroupbycolumn"));
  settings.CloseKey();
  ASSERT_TRUE(settings.OpenKey("BrowserWindowTabs", false));
  EXPECT_EQ(settings.ReadString("Tab.2"), "vellumix://tasks");
}

namespace tasksformtest {

TEST_F(TasksFormTest, TheQuickSearchBarFindsWrapsAndKeepsItsHistory) {
  // By due date, descending, the list reads "Email ANNA", "Pay rent", "Call Anna". The two matches
  // enclose a row that doesn't match, so going to the next match has to skip one.
  AddTask(Top, u"Call Anna", u"Not Started", Day + 1);
  AddTask(Top, u"Pay rent", u"Not Started", Day + 2);
  AddTask(Top, u"Email ANNA", u"Not Started", Day + 3);
  {
    TTasksForm& f = NewForm();
    f.tbQuickSearch->SetVisible(true);
    VclTest::RunPostedMessages();
    // The buttons are found by their component names. An ASSERT in here leaves only the lambda, so
    // a missing button is reported and the test goes on.
    auto click = [&](const char* Name) {
      auto* item = dynamic_cast<TTBCustomItem*>(f.FindComponent(Name));
      ASSERT_NE(item, nullptr) << Name;
      item->Click();
    };
    auto chooseOperator = [&](const char16_t* Caption) {
      for (Integer i = 0; i < f.cbTaskGridSearchOperator->Count(); ++i)
        if (f.cbTaskGridSearchOperator->Items(i)->Caption() == Caption) f.cbTaskGridSearchOperator->Items(i)->Click();
    };
    auto focusedSubject = [&] {
      const TTaskRowData* row = f.Row(f.vstTasksList->FocusedNode());
      return row != nullptr ? U8(row->Subject) : std::string("(none)");
    };
    // The column menu: any column, the list's headers, the comments, cancel.
    f.TaskQuickSearchFieldPopup();
    // Two entries precede the columns and four follow them, which makes six more than the columns.
    // Column 5, the subject, is therefore at 2 + 5 = 7, and the comments are third from the end.
    ASSERT_EQ(f.cbTaskGridSearchField->Count(), f.vstTasksList->Header()->Columns()->Count() + 6);
    EXPECT_EQ(U8(f.cbTaskGridSearchField->Items(0)->Caption()), "Any Column");
    EXPECT_EQ(U8(f.cbTaskGridSearchField->Items(f.cbTaskGridSearchField->Count() - 3)->Caption()), "Task Comments");
    EXPECT_EQ(U8(f.cbTaskGridSearchField->Items(7)->Caption()), U8(f.vstTasksList->Header()->Columns()->Items(5)->Text()));
    EXPECT_TRUE(f.cbTaskGridSearchField->Items(7)->Checked());  // the subject column by default
    // The rows holding the term, in the list's order.
    std::vector<std::string> annas;
    // The expected rows are gathered from the list itself, in upper case, so the test states the
    // order by what is shown and not by a fixed text.
    for (TVirtualNode* n = f.vstTasksList->GetFirst(); n != nullptr; n = f.vstTasksList->GetNext(n))
      if (WideUpperCase(f.Row(n)->Subject).find(u"ANNA") != WideString::npos) annas.push_back(U8(f.Row(n)->Subject));
    ASSERT_EQ(annas.size(), 2u);
    f.cbTaskGridFieldsSearchTerm->SetText(u"anna");
    // This button goes to the first match and TBXItem178 to the next one. The term is in lower
    // case and still finds "ANNA", so the search takes no notice of case.
    click("TBXItem177");
    EXPECT_EQ(focusedSubject(), annas[0]);
    click("TBXItem178");
    EXPECT_EQ(focusedSubject(), annas[1]);
    click("TBXItem178");  // past the last match: back to the first
    EXPECT_EQ(focusedSubject(), annas[0]);
    // Each step moves the selection along with the focus and leaves no earlier match selected.
    EXPECT_EQ(f.vstTasksList->SelectedCount(), 1u);
    chooseOperator(u"Ends With");
    f.cbTaskGridFieldsSearchTerm->SetText(u"RENT");
    click("TBXItem177");
    EXPECT_EQ(focusedSubject(), "Pay rent");
    f.cbTaskGridFieldsSearchTerm->SetText(u"zebra");
    click("TBXItem177");
    ASSERT_FALSE(Dialogs->Messages.empty());
    EXPECT_EQ(U8(Dialogs->Messages.back().second), "No matching result was found.");
    chooseOperator(u"RegExpr");
    EXPECT_EQ(U8(f.cbTaskGridSearchOperator->Caption()), "RegExpr");
    // The pattern is matched without regard to case as well: "^p.y" finds "Pay rent", with the dot
    // standing for the "a".
    f.cbTaskGridFieldsSearchTerm->SetText(u"^p.y");
    click("TBXItem177");
    EXPECT_EQ(focusedSubject(), "Pay rent");
    // The open bracket is never closed, so the pattern can't be compiled. The search must report
    // that with a message of its own and not as "no match".
    f.cbTaskGridFieldsSearchTerm->SetText(u"(pay");
    click("TBXItem177");
    EXPECT_EQ(U8(Dialogs->Messages.back().second), "There is an error in the regular expression search syntax.");
    // The term is put back without searching. The saved term is then "^p.y" while the newest entry
    // of the history is "(pay", so the second window shows that the two are stored separately.
    f.cbTaskGridFieldsSearchTerm->SetText(u"^p.y");
    ASSERT_TRUE(VclTest::GrabPng(f.tbQuickSearch, ShotFile("tasks-quick-search.png")));
    f.SaveSettings();
  }
  // A new window comes back with the history, the term and the operator.
  TTasksForm& g = NewForm();
  // The newest search comes first, and a faulty pattern is kept like any other term.
  ASSERT_GE(g.QuickSearch.History.size(), 4u);
  EXPECT_EQ(U8(g.QuickSearch.History[0]), "(pay");
  EXPECT_EQ(U8(g.QuickSearch.History[1]), "^p.y");
  EXPECT_EQ(U8(g.cbTaskGridFieldsSearchTerm->Text()), "^p.y");
  EXPECT_EQ(U8(g.cbTaskGridSearchOperator->Caption()), "RegExpr");
  // Text that is typed but not searched for doesn't enter the history.
  g.cbTaskGridFieldsSearchTerm->SetText(u"pay");
  g.TaskQuickSearchHistoryPopup();
  EXPECT_EQ(U8(g.smiTaskQuickSearchHistory->Items(0)->Caption()), "(pay");
}

TEST_F(TasksFormTest, ThePanelTogglesRestoreUsableSizesAndTheDetailsFillTheWindow) {
  TTasksForm& f = NewForm();
  f.UpdateActions();
  ASSERT_TRUE(f.actTogglePanel_Nav->Enabled());
  ASSERT_TRUE(f.actTogglePanel_Both->Enabled());
  // Only the navigator collapsed: toggling both changes nothing.
  f.actTogglePanel_Nav->Execute();
  EXPECT_TRUE(f.SplitterTasks->Collapsed());
  f.actTogglePanel_Both->Execute();
  EXPECT_TRUE(f.SplitterTasks->Collapsed());
  EXPECT_FALSE(f.SplitterTasksDet->Collapsed());
  // Restored from a sliver, the navigator gets a quarter of the window.
  f.SplitterTasks->SetRestoreSize(20);
  // 20 pixels would bring the navigator back too narrow to use, so the stored size is replaced. A
  // quarter of the 1100 pixels is 275; the test asks for no more than a usable 50.
  f.actTogglePanel_Nav->Execute();
  EXPECT_FALSE(f.SplitterTasks->Collapsed());
  EXPECT_GE(f.PanelTasksNav->Width(), 50);
  // Both collapse together and come back with room to use.
  f.actTogglePanel_Both->Execute();
  EXPECT_TRUE(f.SplitterTasks->Collapsed());
  EXPECT_TRUE(f.SplitterTasksDet->Collapsed());
  f.UpdateActions();
  // There is nothing to show in full while the details are collapsed.
  EXPECT_FALSE(f.actTogglePanel_DetailsFull->Enabled());
  f.SplitterTasksDet->SetRestoreSize(10);
  f.actTogglePanel_Both->Execute();
  EXPECT_FALSE(f.SplitterTasks->Collapsed());
  EXPECT_FALSE(f.SplitterTasksDet->Collapsed());
  // The stored 10 pixels are too few for the details, which get half the window's height in their
  // place: 320 of 640.
  EXPECT_EQ(f.PanelTasksDet->Height(), f.Height() / 2);
  // In full the pane takes the window and gives its height back after.
  f.PanelTasksDet->SetHeight(200);
  f.UpdateActions();
  ASSERT_TRUE(f.actTogglePanel_DetailsFull->Enabled());
  f.actTogglePanel_DetailsFull->Execute();
  VclTest::RunPostedMessages();
  EXPECT_FALSE(f.PanelTasksNav->Visible());
  EXPECT_FALSE(f.Panel12->Visible());
  EXPECT_TRUE(f.PanelTasksDet->Visible());
  // More than both the 200 set above and the 320 of a restored pane, so the height can only come
  // from filling the window.
  EXPECT_GT(f.PanelTasksDet->Height(), 400);
  ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("tasks-details-in-full.png")));
  f.actTogglePanel_DetailsFull->Execute();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(f.PanelTasksNav->Visible());
  EXPECT_TRUE(f.Panel12->Visible());
  EXPECT_EQ(f.PanelTasksDet->Height(), 200);
  // The field keeps the height to return to while the pane is in full; 0 means that the pane is in
  // its ordinary place.
  EXPECT_EQ(f.DetailsHeightBeforeFull, 0);
}

TEST_F(TasksFormTest, ShowTasksInSubFoldersFlipsTheSettingAndReloads) {
  const Integer work = dm->AddFolderRecord(Top, 301, u"Work", 17, Now(), 1, WideString(), false);
  const Integer team = dm->AddFolderRecord(work, 301, u"Team", 17, Now(), 2, WideString(), false);
  AddTask(work, u"At work", u"", 0);
  AddTask(team, u"In the team", u"", 0);
  TTasksForm& f = NewForm();
  ASSERT_NE(dm->SelectNodeById(f.vstTasksTree, work), nullptr);
  // The sub-folder must be opened in the navigator before the list is asked to include its tasks.
  f.vstTasksTree->SetExpanded(f.vstTasksTree->FocusedNode(), true);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"At work"}));
  f.UpdateActions();
  EXPECT_FALSE(f.actNavShowSubRecords->Checked());
  f.actNavShowSubRecords->Execute();
  EXPECT_TRUE(dm->Settings.TasksShowSubFolderItems);
  // No RefreshList is called here: the action changes the setting and reloads the list by itself,
  // unlike a test that writes the setting directly.
  EXPECT_EQ(Listed().size(), 2u);
  f.UpdateActions();
  EXPECT_TRUE(f.actNavShowSubRecords->Checked());
  f.actNavShowSubRecords->Execute();
  EXPECT_FALSE(dm->Settings.TasksShowSubFolderItems);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"At work"}));
}

// The captions of a menu's shown items, "-" for a separator.
std::vector<std::string> MenuCaptions(TTBCustomItem* Menu) {
  // Hidden entries are left out, so the result is what the user sees. A menu that is filled on
  // opening has to be opened, or have DoPopup called, before this tells anything.
  std::vector<std::string> out;
  for (Integer i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* item = Menu->Items(i);
    if (!item->Visible()) continue;
    out.push_back(item->ItemKind() == ikSeparator ? "-" : U8(item->Caption()));
  }
  return out;
}

// Finds hidden entries as well, unlike MenuCaptions. The caption must match exactly, with its
// ampersands: "Errand && Co", "&Cancel". Returns null if there is none.
TTBCustomItem* MenuItem(TTBCustomItem* Menu, const WideString& Caption) {
  for (Integer i = 0; i < Menu->Count(); ++i)
    if (Menu->Items(i)->Caption() == Caption) return Menu->Items(i);
  return nullptr;
}

TEST_F(TasksFormTest, ThePopupMenuPalettesAndLookupMenusChangeTheSelectedTasks) {
  TCalendarSuiteDatabase::Exec(u"DELETE FROM TaskTypes;");
  TCalendarSuiteDatabase::Exec(u"INSERT INTO TaskTypes (Name, Color, Position) VALUES ('Errand & Co', 255, 1);");
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Resources;");
  TCalendarSuiteDatabase::Exec(
      u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Ada', 'ada', TRUE, 0, 1);");
  // The owner menu is fed from a list held by the data module, so a person inserted by SQL appears
  // only after this reload.
  dm->LoadSchedulerResources();
  // One task with a later date, one overdue with a time of day (0.5 is noon), and one with no
  // date: the three ways in which a due date can be shifted.
  const Integer a = AddTask(Top, u"Alpha", u"Not Started", Day + 2);
  const Integer b = AddTask(Top, u"Beta", u"Not Started", Day - 5 + 0.5);
  const Integer c = AddTask(Top, u"Gamma", u"Not Started", 0);
  TTasksForm& f = NewForm();
  Focus(b);
  // Beta keeps the focus while the others join the selection. The palette counts from the focused
  // task's date, so which row is focused decides what the cells show.
  for (Integer id : {a, c}) f.vstTasksList->SetSelected(ListNode(id), true);
  f.UpdateActions();

  // The list's pop-up menu, in its order.
  ASSERT_EQ(f.vstTasksList->PopupMenu(), f.pmTasksList);
  EXPECT_EQ(MenuCaptions(f.pmTasksList->Items()),
            (std::vector<std::string>{"Add New Task", "Add SubTask", "Edit Task", "Edit Subject", "-", "Add Todo",
                                      "Add Sub-Todo", "-", "Mark as Closed", "Mark as Open", "Set Selected Tasks...",
                                      "Schedule Task Start Date", "Schedule Task Due Date", "-",
                                      "Locate Task in Folders", "Link Current Task to...", "Add Other Linked Item", "-",
                                      "Delete Selected Tasks"}));

  // A due-date cell shifts each selected task's own date; the palette's
  // base is the focused task's due day (five days ago: "+5" is today).
  const std::string menuShot = ShotFile("tasks-list-popup.png");
  const std::string paletteShot = ShotFile("tasks-due-date-palette.png");
  TTBCustomItem* dueMenu = MenuItem(f.pmTasksList->Items(), u"Schedule Task Due Date");
  ASSERT_NE(dueMenu, nullptr);
  std::vector<std::string> dueCaptions;
  WideString hint;
  // A pop-up menu blocks until it is closed, so the clicks are arranged beforehand. The outer
  // handler gets the menu, arranges the handler for the submenu, and then clicks the entry that
  // opens it.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* top = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(VclTest::GrabPng(top, menuShot));
    VclTest::AnswerModal([&](TCustomForm* G) {
      auto* sub = dynamic_cast<TTBPopupWindow*>(G);
      ASSERT_NE(sub, nullptr);
      // The submenu is filled as it opens, so its captions and its palette are read in here. The
      // palette is the entry at index 1 and has no caption, hence the empty text in the expected
      // list.
      dueCaptions = MenuCaptions(dueMenu);
      auto* cells = dynamic_cast<TTBXCellPalette*>(dueMenu->Items(1));
      ASSERT_NE(cells, nullptr);
      EXPECT_EQ(cells->ColCount(), 7);
      EXPECT_EQ(cells->RowCount(), 4);
      hint = cells->CellHint(2, 0);
      // A cell in the first row stands for its column plus one day. Beta was due at Day - 5, so
      // column 4, five days on, is today.
      EXPECT_TRUE(f.DueDatePalette.CellIsToday(4, 0));
      const TRect r = sub->ItemRect(cells);
      // Seven columns of 24 pixels and four rows of 18, with 4 pixels added each way: 172 by 76.
      EXPECT_EQ(r.Width(), 7 * 24 + 4);
      EXPECT_EQ(r.Height(), 4 * 18 + 4);
      // Column 2 means three days. The cell's rectangle is relative to the palette and the
      // palette's to the window, so both offsets are added to reach a point 5 pixels inside the
      // cell.
      const TRect cell = cells->CellRect(2, 0);
      VclTest::MouseMove(sub, r.Left + cell.Left + 5, r.Top + cell.Top + 5);
      EXPECT_EQ(cells->HotCol(), 2);
      EXPECT_TRUE(VclTest::GrabPng(sub, paletteShot));
      VclTest::Click(sub, r.Left + cell.Left + 5, r.Top + cell.Top + 5);
    });
    const TRect item = top->ItemRect(dueMenu);
    VclTest::Click(top, item.Left + 10, item.Top + item.Height() / 2);
  });
  f.pmTasksList->Popup(100, 100);
  // Checks that no window came up without a handler waiting for it.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  EXPECT_EQ(dueCaptions, (std::vector<std::string>{"Adjust Due Date to:", "", "-", "Today", "Tomorrow",
                                                   "Today+7 Days", "Today+28 Days", "-", "Cancel"}));
  EXPECT_EQ(U8(hint), FormatDateTime("dddddd", Day - 5 + 3));
  TPlixDBTable& t = dm->Table("TaskEvents");
  // Locates the row anew for each reading, as the table is shared. The lambda returns a value, so
  // only EXPECT can be used in it.
  const auto due = [&](Integer Id) {
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t.GetDateTime("DueDate");
  };
  EXPECT_EQ(due(a), Day + 5);
  EXPECT_EQ(due(b), Day - 2 + 0.5) << "its own date and time moved";
  EXPECT_EQ(due(c), Day + 3) << "none: today + 3";
  EXPECT_EQ(f.Row(ListNode(b))->DueDate, Day - 2 + 0.5);

  // The start-date buttons set today + n.
  TTBCustomItem* startMenu = MenuItem(f.pmTasksList->Items(), u"Schedule Task Start Date");
  startMenu->DoPopup();
  EXPECT_EQ(MenuCaptions(startMenu).front(), "Adjust Start Date to:");
  // Unlike the palette, this sets one and the same date for all selected tasks, whatever they had
  // before.
  MenuItem(startMenu, u"Today+7 Days")->Click();
  for (Integer id : {a, b, c}) {
    ASSERT_TRUE(t.Locate("id", Variant(id), {}));
    EXPECT_EQ(t.GetDateTime("StartDate"), Day + 7);
  }

  // Progress, type and owner, each rebuilt on opening.
  f.smTaskProgress->DoPopup();
  EXPECT_EQ(MenuCaptions(f.smTaskProgress).size(), 12u);
  MenuItem(f.smTaskProgress, u"30%")->Click();
  // Shown as a menu (rebuilt as it opens), pictured with its swatch.
  const std::string typeShot = ShotFile("tasks-type-menu.png");
  VclTest::AnswerModal([&](TCustomForm* F) {
    EXPECT_TRUE(VclTest::GrabPng(F, typeShot));
    // A press outside closes the menu without a choice.
    VclTest::Click(F, -5, -5);
  });
  // Shows the menu and waits for a choice. The click outside closes it, so there is no chosen
  // entry and the result is null.
  EXPECT_EQ(TBPopupSubItems(f.smTaskType, dm->ImageListSmall, nullptr, {100, 100}, TRect{100, 100, 101, 101}),
            nullptr);
  EXPECT_EQ(MenuCaptions(f.smTaskType),
            (std::vector<std::string>{"Add or Edit Task Types", "-", "Errand && Co", "-", "Cancel"}));
  auto* errand = dynamic_cast<TTBXColorItem*>(MenuItem(f.smTaskType, u"Errand && Co"));
  ASSERT_NE(errand, nullptr);
  EXPECT_EQ(errand->Color(), 255);
  errand->Click();
  f.smTaskOwner->DoPopup();
  EXPECT_EQ(MenuCaptions(f.smTaskOwner), (std::vector<std::string>{"Ada", "-", "&Cancel"}));
  ASSERT_NE(MenuItem(f.smTaskOwner, u"Ada"), nullptr);
  // Cancel comes first to see that it leaves the owner alone and the menu usable; the choice of
  // Ada then does the work.
  MenuItem(f.smTaskOwner, u"&Cancel")->Click();
  MenuItem(f.smTaskOwner, u"Ada")->Click();
  // The entry is still valid here, since the type menu hasn't been opened again since it was
  // clicked. Its tag is the id of the type, which each task must now have.
  const Integer errandId = errand->Tag();
  for (Integer id : {a, b, c}) {
    ASSERT_TRUE(t.Locate("id", Variant(id), {}));
    EXPECT_EQ(t.GetInteger("PercentComplete"), 30);
    // Nothing set the status directly: choosing 30% moved the tasks from "Not Started" to "In
    // Progress". The owner is stored by the resource's id "ada" and not by its caption "Ada".
    EXPECT_EQ(t.GetWideString("Status"), u"In Progress");
    EXPECT_EQ(t.GetInteger("GenericType"), errandId);
    EXPECT_EQ(t.GetWideString("ResourceID"), u"ada");
  }

  // The detail pane's drop-down holds the whole Tasks menu; its copy of
  // "Set Selected Tasks..." reaches the same commands.
  TTBCustomItem* tasksMenu = MenuItem(f.tbMainMenu->Items(), u"&Tasks");
  ASSERT_NE(tasksMenu, nullptr);
  f.smRecordTabsTasks->DoPopup();
  EXPECT_EQ(MenuCaptions(f.smRecordTabsTasks), MenuCaptions(tasksMenu));
  TTBCustomItem* copied = MenuItem(f.smRecordTabsTasks, u"Set Selected Tasks...");
  ASSERT_NE(copied, nullptr);
  // Each level of the copied menu is filled when it opens, so the levels have to be opened one
  // after the other before the entry can be found.
  copied->DoPopup();
  TTBCustomItem* progress = MenuItem(copied, u"Progress %");
  ASSERT_NE(progress, nullptr);
  progress->DoPopup();
  MenuItem(progress, u"Completed 100%")->Click();
  ASSERT_TRUE(t.Locate("id", Variant(c), {}));
  EXPECT_EQ(t.GetInteger("PercentComplete"), 100);

  // The Outlook entries and the two export entries stay hidden; the
  // Outlook ones reach the wizard's steps.
  for (const WideString& hidden : {u"Import from Outlook...", u"Export Tasks to Outlook...",
                                   u"Export Task Details...", u"Export Task Comments"}) {
    TTBCustomItem* entry = MenuItem(f.smFile, hidden);
    ASSERT_NE(entry, nullptr) << U8(hidden);
    EXPECT_FALSE(entry->Visible()) << U8(hidden);
  }
  EXPECT_FALSE(f.tbiExportTaskDetails->Visible());
  EXPECT_FALSE(f.tbiExportTaskComments->Enabled());
  // The action is executed directly, since its entry can't be clicked while hidden. The log shows
  // the step with which each action would open the wizard.
  f.actImportFromOutlook->Execute();
  f.actExportToOutlook->Execute();
  EXPECT_EQ(Editors->Log, (std::vector<std::string>{"wizard 11", "wizard 21"}));

  // The changes are stored: seen again after a reopen.
  CloseForm();
  dm->CloseDatabase();
  Open();
  TPlixDBTable& again = dm->Table("TaskEvents");
  // Beta shows both kinds of change after the reopen: the shifted date with its noon kept, and the
  // owner.
  ASSERT_TRUE(again.Locate("id", Variant(b), {}));
  EXPECT_EQ(again.GetDateTime("DueDate"), Day - 2 + 0.5);
  EXPECT_EQ(again.GetWideString("ResourceID"), u"ada");
}

}  // namespace tasksformtest

namespace tasksformtest {

// The navigator's commands through their actions and menus: two folders
// added (one named by typing), moved, flagged, shown in the properties
// dialog, and deleted with the questions of their contents.
class TRecordedFolderProperties : public TFolderPropertiesDialog {
public:
  std::vector<WideString> Shown;
  // Notes which folder the dialog was asked to show and returns false, as a cancelled dialog does,
  // so the folder keeps its properties.
  bool Execute(TFolderProperties& Properties) override {
    Shown.push_back(Properties.ItemName);
    return false;
  }
};

TEST_F(TasksFormTest, TheNavigatorCommandsAddMoveFlagAndDeleteTaskFolders) {
  // Other tests leave task folders behind. This one counts the nodes under the top folder and
  // checks default names that contain a number, so it has to start with none.
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
  TCalendarSuiteDatabase::Exec(u"DELETE FROM FlagMarkers;");
  TCalendarSuiteDatabase::Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Urgent', 1, 1);");
  Dialogs->Messages.clear();
  TTasksForm& f = NewForm();
  TVirtualStringTree* tree = f.vstTasksTree;
  TVirtualNode* root = tree->GetFirst();
  auto folderId = [&](TVirtualNode* N) { return tree->GetNodeRecord<TFolderNodeData>(N)->id; };
  // Runs a query that gives one row and reads the column named n, so each statement must name its
  // result that way. It looks past the window into what is stored.
  auto number = [](const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    return q.GetInteger("n");
  };
  auto w = [](Integer N) { return UTF8Decode(std::to_string(N)); };
  // The navigator's toolbar and pop-up carry the commands.
  ASSERT_EQ(tree->PopupMenu(), f.pmTasksTree);
  std::vector<std::string> popup;
  for (Integer i = 0; i < f.pmTasksTree->Items()->Count(); ++i) popup.push_back(U8(f.pmTasksTree->Items()->Items(i)->Caption()));
  EXPECT_EQ(popup, (std::vector<std::string>{"Add a New Folder", "Add Sub Folder", "Rename", "Properties...", "Move Up",
                                             "Move Down", "Delete", "Flag Selected Item"}));
  EXPECT_EQ(f.tbNavigatorToolbar->Items()->Items(0)->Action(), f.actNavAddFolder);
  EXPECT_EQ(f.tbNavigatorToolbar->Items()->Items(2)->Action(), f.actNavDelete);

  // A sub-folder named by typing, then one with its default name.
  tree->SetFocusedNode(root);
  f.UpdateActions();
  EXPECT_FALSE(f.actNavDelete->Enabled()) << "the top folder";
  EXPECT_FALSE(f.actNavRename->Enabled());
  // The folder is created at once and its caption opened for editing; what is typed replaces the
  // default name.
  f.actnavAddSubFolder->Execute();
  ASSERT_TRUE(tree->IsEditing());
  tree->DefaultEditor()->SetText(u"Errands");
  ASSERT_TRUE(tree->EndEditNode());
  // Adding moves the focus to the new folder, so the top one is focused again; otherwise the next
  // folder would become a child of "Errands".
  tree->SetFocusedNode(root);
  f.actnavAddSubFolder->Execute();
  if (tree->IsEditing()) tree->EndEditNode();
  ASSERT_EQ(root->ChildCount(), 2u);
  const Integer errands = folderId(root->Child(0));
  const Integer second = folderId(root->Child(1));
  EXPECT_EQ(dm->GetFolderName(errands), u"Errands");
  // The number in a default name is the folder's place among its siblings, so the second child is
  // numbered 2 although the first was given another name.
  EXPECT_EQ(dm->GetFolderName(second), dm->MakeNewFolderName(301, 2));
  // "Add a New Folder" beside a sub-folder: a third one under the top.
  tree->SetFocusedNode(root->Child(1));
  f.actNavAddFolder->Execute();
  if (tree->IsEditing()) tree->EndEditNode();
  ASSERT_EQ(root->ChildCount(), 3u);
  const Integer third = folderId(root->Child(2));
  EXPECT_EQ(dm->GetFolderName(third), dm->MakeNewFolderName(301, 3));
  EXPECT_EQ(dm->GetFolderParentId(third), Top);

  // Move Down renumbers the siblings in the table.
  tree->SetFocusedNode(root->Child(0));
  f.UpdateActions();
  EXPECT_FALSE(f.actNavMoveUp->Enabled());
  ASSERT_TRUE(f.actNavMoveDown->Enabled());
  EXPECT_TRUE(f.actNavRename->Enabled());
  f.actNavMoveDown->Execute();
  // The order was "Errands", second, third and is now second, "Errands", third. From here on
  // Child(1) is "Errands".
  EXPECT_EQ(folderId(root->Child(1)), errands);
  EXPECT_LT(number(u"SELECT [order] AS n FROM Folders WHERE id = " + w(second) + u";"),
            number(u"SELECT [order] AS n FROM Folders WHERE id = " + w(errands) + u";"));
  f.UpdateActions();
  EXPECT_TRUE(f.actNavMoveUp->Enabled());

  // Properties: the shared folder dialog over the focused folder.
  TRecordedFolderProperties properties;
  // The data module gets the address of a local object, so the pointer is cleared straight after
  // the command.
  dm->FolderPropertiesDialog = &properties;
  f.UpdateActions();
  ASSERT_TRUE(f.actNavProperties->Enabled());
  f.actNavProperties->Execute();
  dm->FolderPropertiesDialog = nullptr;
  EXPECT_EQ(properties.Shown, std::vector<WideString>{u"Errands"});

  // The flag submenu, rebuilt on opening, flags both selected folders.
  tree->SetSelected(root->Child(1), true);
  tree->SetSelected(root->Child(2), true);
  // Called directly, as opening the submenu would; its entries are made at that moment from the
  // FlagMarkers table.
  f.sbmFlagSelectedNavItemPopup(f.sbmFlagSelectedNavItem);
  std::vector<std::string> flags;
  for (Integer i = 0; i < f.sbmFlagSelectedNavItem->Count(); ++i)
    flags.push_back(U8(f.sbmFlagSelectedNavItem->Items(i)->Caption()));
  // The entries are counted from the end, where "Clear Flag Marker", the single marker and
  // "Cancel" have fixed places.
  ASSERT_GE(flags.size(), 6u);
  EXPECT_EQ(flags[flags.size() - 5], "Clear Flag Marker");
  EXPECT_EQ(flags[flags.size() - 3], "Urgent [On Home Page]");
  EXPECT_EQ(flags.back(), "Cancel");
  f.sbmFlagSelectedNavItem->Items(f.sbmFlagSelectedNavItem->Count() - 3)->Click();
  const Integer urgent = number(u"SELECT id AS n FROM FlagMarkers;");
  EXPECT_EQ(number(u"SELECT flag1 AS n FROM Folders WHERE id = " + w(errands) + u";"), urgent);
  EXPECT_EQ(number(u"SELECT flag1 AS n FROM Folders WHERE id = " + w(third) + u";"), urgent);
  EXPECT_EQ(number(u"SELECT flag1 AS n FROM Folders WHERE id = " + w(second) + u";"), 0);
  // The node's own data has to change along with the table, or the navigator would draw the old
  // flag until it is rebuilt.
  EXPECT_EQ(tree->GetNodeRecord<TFolderNodeData>(root->Child(1))->Flags[0], urgent);

  // Delete: refused over a sub-folder and over a task open in an editor,
  // asked with the count of the tasks, then the folder and its task gone.
  dm->AddFolderRecord(second, 301, u"Inside", 17, Now(), 2, WideString(), false);
  tree->ClearSelection();
  tree->SetFocusedNode(root->Child(0));
  tree->SetSelected(root->Child(0), true);
  // "Inside" was written to the table and the test didn't rebuild the navigator, so the refusal
  // has to come from what is stored. It is given as a message, before any question is asked.
  f.actNavDelete->Execute();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].second,
            u"Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this Folder.");
  const Integer errand = AddTask(errands, u"Post the parcel", u"Not Started", Day + 1);
  // Filed under the top folder but with its parent in "Errands". Deleting that folder must leave
  // this task in place and set its ParentID to 0.
  const Integer sub = AddTask(Top, u"Buy tape", u"Not Started", 0, errand);
  // The task's reminder is due: it stands in the reminder list until the
  // folder's delete reloads that list.
  {
    TPlixDBTable& t = dm->Table("TaskEvents");
    ASSERT_TRUE(t.Locate("id", Variant(errand), {}));
    t.Edit();
    t.SetDateTime("ReminderDate", Now());
    t.Post();
  }
  // No reminder list at all counts as not reminded, so the check works whether or not reminders
  // have been loaded.
  auto reminded = [](Integer Id) {
    if (!dm->TaskReminders) return false;
    for (const TCalalarms& alarm : *dm->TaskReminders)
      if (alarm.Id == Id) return true;
    return false;
  };
  dm->LoadTaskReminders();
  EXPECT_TRUE(reminded(errand));
  TOpenTaskEditor open(errand);
  // The editor claims to have the task in "Errands" open, which must stop the delete before the
  // question. The list is emptied as soon as this has been checked, since the editor is a local
  // object.
  Editors->Open = {&open};
  tree->SetFocusedNode(root->Child(1));
  f.actNavDelete->Execute();
  ASSERT_EQ(Dialogs->Messages.size(), 2u);
  EXPECT_EQ(Dialogs->Messages[1].second,
            u"You cannot delete a Task that is being edited. First close the appropriate editor.");
  Editors->Open.clear();
  dm->Settings.ConfirmDeleteItem = true;
  // The second button cancels. The question names the folder and the number of its tasks, so a
  // wrong count would show in the text below.
  Dialogs->Answers = {mrSecondButton};
  f.actNavDelete->Execute();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text,
            u"Errands (Contains 1 record)\r\n\r\nAre you sure you want to delete this folder and the 1 record residing "
            u"in this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Delete Folder", u"&Cancel"}));
  EXPECT_EQ(dm->GetFolderName(errands), u"Errands") << "cancelled";
  Dialogs->Answers = {mrFirstButton};
  f.actNavDelete->Execute();
  // The data module gives an empty name for an id that is no longer in the table, so this shows
  // that the folder is gone.
  EXPECT_EQ(dm->GetFolderName(errands), u"");
  EXPECT_EQ(root->ChildCount(), 2u);
  EXPECT_EQ(tree->FocusedNode(), root->Child(0)) << "the node above it";
  EXPECT_EQ(number(u"SELECT COUNT(*) AS n FROM TaskEvents WHERE id = " + w(errand) + u";"), 0);
  EXPECT_FALSE(reminded(errand)) << "the reminders were loaded again";
  EXPECT_EQ(number(u"SELECT ParentID AS n FROM TaskEvents WHERE id = " + w(sub) + u";"), 0);

  // Rename edits the caption in place; the typed name is stored.
  tree->SetFocusedNode(root->Child(1));
  f.UpdateActions();
  ASSERT_TRUE(f.actNavRename->Enabled());
  f.actNavRename->Execute();
  ASSERT_TRUE(tree->IsEditing());
  tree->DefaultEditor()->SetText(u"Chores");
  ASSERT_TRUE(tree->EndEditNode());
  EXPECT_EQ(dm->GetFolderName(third), u"Chores");
  // "Add a New Folder" on the top folder: numbered by the top level's count,
  // filed under the top folder.
  tree->SetFocusedNode(root);
  f.actNavAddFolder->Execute();
  if (tree->IsEditing()) tree->EndEditNode();
  ASSERT_EQ(root->ChildCount(), 3u);
  // The new folder has the focus after being added. The navigator has one node at its top level,
  // so the default name gets the number 2, although the folder is the third child of that node.
  const Integer fourth = folderId(tree->FocusedNode());
  EXPECT_EQ(dm->GetFolderName(fourth), dm->MakeNewFolderName(301, 2));
  EXPECT_EQ(dm->GetFolderParentId(fourth), Top);
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
  TCalendarSuiteDatabase::Exec(u"DELETE FROM FlagMarkers;");
}

// Rows dragged with the mouse: onto a task they become its sub-tasks, onto
// one of their own sub-tasks they stay; onto a navigator folder they move
// there, and a reopened database lists them in that folder.
TEST_F(TasksFormTest, RowsDraggedOntoARowOrAFolderMoveAndStayMovedAfterAReopen) {
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
  const Integer garden = AddTask(Top, u"Garden", u"Not Started", Day + 5);
  const Integer seeds = AddTask(Top, u"Buy seeds", u"Not Started", Day + 1);
  // The tree starts with two levels under "Buy seeds", so that moving a task can be seen to bring
  // its sub-tasks along.
  const Integer dig = AddTask(Top, u"Dig the beds", u"Not Started", Day + 2, seeds);
  TTasksForm& f = NewForm();
  TVirtualStringTree* list = f.vstTasksList;
  // Gives a point 40 pixels in from the left and half way down the row. It is worked out anew for
  // each drag, as the rows change places in between.
  auto at = [](TVirtualStringTree* Tree, TVirtualNode* Node) {
    const TRect r = Tree->GetDisplayRect(Node, NoColumn);
    return TPoint{r.Left + 40, r.Top + r.Height() / 2};
  };
  // -1 stands for a task that isn't stored, to tell it from 0, a task at the top level.
  auto parentOf = [](Integer Id) {
    TPlixDBTable& t = dm->Table("TaskEvents");
    return t.Locate("id", Variant(Id), {}) ? t.GetInteger("ParentID") : -1;
  };
  ASSERT_EQ(Listed(), (std::vector<std::string>{"Garden", "Buy seeds", "  Dig the beds"}));
  // "Buy seeds" with its sub-task onto "Garden".
  VclTest::Drag(list, at(list, ListNode(seeds)), list, at(list, ListNode(garden)));
  // Only the dragged row gets a new parent. "Dig the beds" still belongs to "Buy seeds" and so
  // goes down a level with it.
  EXPECT_EQ(parentOf(seeds), garden);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Garden", "  Buy seeds", "    Dig the beds"}));
  // "Garden" onto its own grandchild: refused, nothing stored.
  VclTest::Drag(list, at(list, ListNode(garden)), list, at(list, ListNode(dig)));
  // Accepting the drop would make "Garden" its own ancestor, and the three tasks would no longer
  // hang on any top-level row.
  EXPECT_EQ(parentOf(garden), 0);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Garden", "  Buy seeds", "    Dig the beds"}));
  // Grouped by status, a drop onto the group row goes to the top level.
  f.GroupByItemClick(4);
  // All three tasks have the same status, so there is a single group and its row is the first one.
  // A group has no task id to serve as parent, hence the 0 expected after the drop.
  ASSERT_TRUE(f.Row(list->GetFirst())->IsGroup());
  VclTest::Drag(list, at(list, ListNode(dig)), list, at(list, list->GetFirst()));
  EXPECT_EQ(parentOf(dig), 0);
  f.GroupByItemClick(-1);

  // A folder of the navigator takes "Dig the beds" by a drop.
  const Integer beds = dm->AddFolderRecord(Top, 301, u"Beds", 17, Now(), 1, WideString(), false);
  // The new folder was written to the table only. Rebuilding gives it a node to drop on, and the
  // top folder is then selected again so that the list shows the task to be dragged.
  f.BuildNavigatorTree();
  dm->SelectNodeById(f.vstTasksTree, Top);
  TVirtualNode* bedsNode = dm->FindNodeById(f.vstTasksTree, beds);
  ASSERT_NE(bedsNode, nullptr);
  ASSERT_NE(ListNode(dig), nullptr);
  // Makes the task to be dragged the current one with its card in the pane, which is the case in
  // which the pane could be left showing a row that has gone.
  list->ClearSelection();
  list->SetFocusedNode(ListNode(dig));
  list->SetSelected(ListNode(dig), true);
  ASSERT_EQ(dm->DatabaseState.CurrentTaskID, dig);
  ASSERT_NE(ViewText(f.rveTasksDet).find("Dig the beds"), std::string::npos);
  VclTest::Drag(list, at(list, ListNode(dig)), f.vstTasksTree, at(f.vstTasksTree, bedsNode));
  // The pane no longer shows the task that left the list.
  EXPECT_EQ(ListNode(dig), nullptr);
  // A command that works on the current task would otherwise still reach the one that was moved
  // away.
  EXPECT_NE(dm->DatabaseState.CurrentTaskID, dig);
  EXPECT_EQ(ViewText(f.rveTasksDet).find("Dig the beds"), std::string::npos);
  TPlixDBTable& t = dm->Table("TaskEvents");
  ASSERT_TRUE(t.Locate("id", Variant(dig), {}));
  EXPECT_EQ(t.GetInteger("FolderId"), beds);
  const std::string shot = ShotFile("tasks-navigator-drop.png");
  ASSERT_TRUE(VclTest::GrabPng(&f, shot));

  // Closed and reopened, the folder lists the task.
  bool canClose = false;
  f.OnCloseQuery(&f, canClose);
  CloseForm();
  dm->CloseDatabase();
  Open();
  TTasksForm& again = NewForm();
  // The new window starts at another folder, so the target folder is chosen first; its list is
  // then read from the reopened database.
  ASSERT_NE(dm->SelectNodeById(again.vstTasksTree, beds), nullptr);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Dig the beds"}));
  TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType = 301;");
}

}  // namespace tasksformtest
