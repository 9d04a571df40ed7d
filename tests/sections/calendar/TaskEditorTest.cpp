// The task editor on a real database: its layout and pictures, every column
// it loads and saves (and those it leaves alone), a new task's defaults,
// the save's refusals and questions, files, sounds and links, its stored
// window settings, and a task typed into the window, saved, and found in
// the tasks window after the database was closed and reopened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "controls/MFEdit.h"
#include "controls/PlixWrappers.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/calendar/uTaskEditorForm.h"
#include "sections/calendar/uTasksForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/ShellCommandWindows.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace taskeditortest {

// Narrow text compares with plain literals and stays readable in a failure message.
std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// Gives the full path for a picture and creates its folder, but not the picture. The folder lies
// outside the test folder, so pictures outlive the run.
std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// Wednesday, ten in the morning.
const TDateTime Day = EncodeDate(2026, 3, 11);
// The 10.0 matters: 10 / 24 in integers would be 0 and give midnight.
const TDateTime Morning = Day + 10.0 / 24;

// Stands in for the folder dialog. A negative Answer plays a cancel, and any other value is handed
// back as the chosen folder.
class TFakeChooser : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    // Packs both types into one number for an easy comparison: section 300 with choosable type 301
    // is recorded as 300301. The request is noted before the answer, so a cancelled one counts
    // too.
    Asked.push_back(Choice.SectionTopType * 1000 + Choice.ChoosableType);
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  Integer Answer = -1;
  std::vector<Integer> Asked;
};

// Stands in for the dialog that picks a parent task. As with the folder chooser, a negative Id is
// a cancel and leaves both arguments untouched.
class TFakeItemChooser : public TItemChooser {
public:
  bool Choose(Integer& FolderType, Integer& RecordId) override {
    if (Id < 0) return false;
    FolderType = 302;
    RecordId = Id;
    return true;
  }
  Integer Id = -1;
};

// The tests share one data module and one database, made once for the suite because opening them
// is part of the setup. SetUp therefore empties the task and link tables and resets the settings,
// so that no test depends on another. Rows are checked directly in the database, past the editor.
class TaskEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("taskeditor");
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    // The same template serves as the program's defaults and as the database under test.
    fs::copy_file(templateFile, *Folder / "tasks.vxm");
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    Windows = new TShellCommandWindows;
    Chooser = new TFakeChooser;
    Items = new TFakeItemChooser;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    dm->CommandWindows = Windows;
    dm->FolderChooser = Chooser;
    dm->ItemChooser = Items;
    Open();
  }
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CommandWindows = nullptr;
    dm->FolderChooser = nullptr;
    dm->ItemChooser = nullptr;
    dm->CloseDatabase();
    dm->Hooks = TDataModuleHooks();
    delete dm;
    dm = nullptr;
    delete Dialogs;
    delete Windows;
    delete Chooser;
    delete Items;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // Used by SetUpTestSuite and again by the reopen test. A failed ASSERT leaves this function
  // only; the caller goes on.
  static void Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "tasks.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    Exec(u"DELETE FROM TaskEvents;");
    Exec(u"DELETE FROM Links;");
    // The folder that AddTask files its rows under and that new tasks start in.
    Top = dm->GetTopFolderId(300);
    ASSERT_GT(Top, 0);
    // This state lives in the data module and outlasts a test, so the last choices made by an
    // earlier test would otherwise become the defaults of the next new task.
    TDatabaseState& state = dm->DatabaseState;
    state.LastTaskFolderId = Top;
    state.LastTaskPriority = u"Normal";
    state.LastTaskTypeId = 0;
    state.LastTaskCategoryId = 0;
    dm->NewItemText.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    Dialogs->Messages.clear();
    Dialogs->OpenDialogs.clear();
    Dialogs->OpenFileAnswer.reset();
    Chooser->Answer = -1;
    Chooser->Asked.clear();
    Items->Id = -1;
    Stamped.clear();
    Indexed.clear();
    // The two hooks note which tables a save stamps and which records it passes on for indexing.
    // They capture this fixture, and each test has its own, so they are set anew every time.
    dm->Hooks.MarkTableChanged = [this](const AnsiString& Table, TDateTime) { Stamped.push_back(Table); };
    dm->Hooks.IndexRecordText = [this](const AnsiString& Table, Integer Id, bool Existing) {
      Indexed.push_back(Table + ":" + std::to_string(Id) + (Existing ? ":existing" : ":new"));
    };
    dm->Settings.IndexBuildMode = 1;
    dm->Settings.TaskAutoStartDate = true;
    dm->Settings.TaskAutoClosedOnComplete = true;
    dm->Settings.ConfirmDeleteItem = true;
    // Reminders are on with the custom choice alone, so a test starts with a reminder date that
    // the user may edit.
    dm->Settings.TaskAlarmDateAs = true;
    dm->Settings.TaskAlarmAsDueDate = false;
    dm->Settings.TaskAlarmAsStartDate = false;
    dm->Settings.TaskAlarmBestGuess = false;
    dm->Settings.TaskAlarmAsCustom = true;
    // Drops the window size and sound history kept from an earlier test. A missing file is no
    // error here.
    fs::remove(dm->Folders().SettingsFileName());
  }
  // Closes whatever a test left open, even after a failed ASSERT ended it early.
  void TearDown() override {
    if (dm == nullptr) return;
    for (TTaskEditorForm* f : Editors()) {
      // Both flags count as unsaved edits: the window has its own and the notes pane another.
      // Clearing them lets Close go through without the question about cancelling changes.
      f->Modified = false;
      if (f->NotesPane != nullptr) f->NotesPane->SetIsModified(false);
      f->Close();
    }
    if (auto* tasks = dm->SectionForms[SectionTasks]) {
      // The slot is cleared before the delete, so the data module does not keep a pointer to a
      // dead window.
      dm->SectionForms[SectionTasks] = nullptr;
      delete dynamic_cast<TTasksForm*>(tasks);
    }
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
  }
  static void Exec(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.ExecSQL();
  }
  // Counts the rows a SELECT returns by walking them. A query with COUNT(*) would therefore give
  // 1, not the number it computed.
  static Integer Count(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    Integer n = 0;
    for (q.First(); !q.GetEof(); q.Next()) ++n;
    return n;
  }
  // Lists the visible editors; a closed one that is hidden but still on the screen's list is
  // passed over. The result is a copy, so a caller may close windows while walking it. The openers
  // below take the last entry as the one just opened.
  static std::vector<TTaskEditorForm*> Editors() {
    std::vector<TTaskEditorForm*> editors;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TTaskEditorForm*>(Screen->Forms(i)); f != nullptr && f->Visible())
        editors.push_back(f);
    return editors;
  }
  // A new editor through the data module's command, as the tasks window opens it.
  TTaskEditorForm& OpenNew() {
    dm->actAddNewTask->Execute();
    EXPECT_FALSE(Editors().empty());
    TTaskEditorForm& f = *Editors().back();
    // The fixed clock arrives only after the window has opened, so the dates a new task starts
    // with come from the real day.
    Fix(f);
    return f;
  }
  // Opens through the edit command, which works on the current task, so the id is set first. A
  // task whose editor is already open does not get a second one.
  TTaskEditorForm& OpenStored(Integer Id) {
    dm->DatabaseState.CurrentTaskID = Id;
    dm->actEditTask->Execute();
    EXPECT_FALSE(Editors().empty());
    TTaskEditorForm& f = *Editors().back();
    Fix(f);
    return f;
  }
  // Sets the editor's idea of now to ten on the fixed day, which decides the due strip, completion
  // dates, the reminder check and the modification time.
  static void Fix(TTaskEditorForm& F) { F.Clock = [] { return Morning; }; }
  // A date picked in the edit, as the user's pick tells the window.
  static void Pick(TMFDateTimeEdit* Edit, TDateTime Value) {
    Edit->SetDateTime(Value);
    if (Edit->OnChange) Edit->OnChange(Edit);
  }
  // Writes a bare row past the editor: folder, subject and status. The id is read after Post, once
  // the row is stored.
  Integer AddTask(const WideString& Subject) {
    TPlixDBTable& t = dm->Table("TaskEvents");
    t.Append();
    t.SetInteger("FolderId", Top);
    t.SetWideString("Subject", Subject);
    t.SetWideString("Status", u"Not Started");
    t.Post();
    return t.GetInteger("id");
  }
  // Moves the table to the row and returns the table itself, so the values belong to the row only
  // until the table moves again. It uses EXPECT because an ASSERT cannot stand in a function that
  // returns a value.
  TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& t = dm->Table("TaskEvents");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {})) << Id;
    return t;
  }
  // Finds an entry by its exact caption, or gives null. The editor fills its menus on demand, so
  // the matching Build method has to run first.
  static TMenuItem* MenuItem(TPopupMenu* Menu, const WideString& Caption) {
    for (Integer i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == Caption) return Menu->Items()->Items(i);
    return nullptr;
  }
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TShellCommandWindows* Windows = nullptr;
  static inline TFakeChooser* Chooser = nullptr;
  static inline TFakeItemChooser* Items = nullptr;
  Integer Top = 0;
  // What the hooks saw since SetUp: table names, and table:id:new or table:id:existing.
  std::vector<AnsiString> Stamped;
  std::vector<std::string> Indexed;
};

TEST_F(TaskEditorTest, TheWindowShowsItsHeaderTabsAndButtonsAndIsPictured) {
  TTaskEditorForm& f = OpenNew();
  EXPECT_EQ(U8(f.Caption()), "Task");
  EXPECT_GE(f.Width(), 697);
  EXPECT_GE(f.Height(), 497);
  // Asks for less than the minimum size; the window must hold at 697 by 497.
  f.SetBounds(f.Left(), f.Top(), 600, 400);
  EXPECT_GE(f.Width(), 697);
  EXPECT_GE(f.Height(), 497);
  ASSERT_EQ(f.RecordTabs->AdvTabs()->Count(), 4);
  const char* captions[4] = {"&Task Details and Comments", "&Other Details", "&Files", "Related &Links"};
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(U8(f.RecordTabs->AdvTabs()->Items(i)->Caption()), captions[i]);
  EXPECT_FALSE(f.RecordTabs->AdvTabs()->Items(3)->Visible()) << "no links for a task not yet stored";
  EXPECT_EQ(U8(f.btnHelp->Caption()), "&Help");
  EXPECT_EQ(U8(f.btnSave->Caption()), "&Save");
  EXPECT_EQ(U8(f.btnCancel->Caption()), "&Cancel");
  EXPECT_EQ(U8(f.labTickle->Caption()), U8(dm->Settings.TaskCustomDateLabel));

  const Integer stored = AddTask(u"Stored");
  // Opened beside the new task's editor for comparison: a stored task has an id to link from, so
  // its fourth tab shows.
  TTaskEditorForm& g = OpenStored(stored);
  EXPECT_TRUE(g.RecordTabs->AdvTabs()->Items(3)->Visible());
  EXPECT_TRUE(g.btnAddLink->Enabled());
  g.Modified = false;
  g.Close();

  f.edtSubject->SetText(u"Prepare the quarterly report");
  f.NotesPane->LoadContentFromText(u"Collect the figures from every branch.\r\nAsk Ann for the charts.\r\n");
  f.OtherTexts[0]->SetText(u"6 hours");
  f.OtherTexts[7]->SetText(u"Q1-2026");
  f.AddFilePath(UTF8Decode(*Folder / "figures.ods"));
  const char* shots[3] = {"task-editor-details.png", "task-editor-other.png", "task-editor-files.png"};
  // Stops before the fourth tab, which is hidden for this unsaved task. Posted messages run after
  // each tab change so that the layout is settled before captions are measured and the picture is
  // taken.
  for (Integer i = 0; i < 3; ++i) {
    f.SetRecordTab(i);
    VclTest::RunPostedMessages();
    EXPECT_EQ(caption_fit::Clipped(&f), std::vector<std::string>()) << shots[i];
    EXPECT_EQ(caption_fit::Overlaps(&f), std::vector<std::string>()) << shots[i];
    const std::string file = ShotFile(shots[i]);
    ASSERT_TRUE(VclTest::GrabPng(&f, file));
    // A picture of a few bytes would mean that nothing was drawn.
    EXPECT_GT(fs::file_size(file), 3000u) << file;
  }
}

TEST_F(TaskEditorTest, EveryColumnRoundTripsAndTheOthersStayUntouched) {
  // A link that has nothing to do with this task's save; it must still be the only one at the end.
  Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (1, 2000, 1, 1000);");
  TPlixDBTable& t = dm->Table("TaskEvents");
  t.Append();
  t.SetInteger("FolderId", Top);
  t.SetWideString("Subject", u"Ship the parcel");
  t.SetWideString("Status", u"In Progress");
  t.SetWideString("Priority", u"Urgent");
  // The fraction is cut, not rounded: 37.9 shows as 37 and is saved as 37, where rounding would
  // give 38.
  t.SetFloat("PercentComplete", 37.9);
  t.SetDateTime("StartDate", Day - 2);
  t.SetDateTime("DueDate", Day + 3);
  t.SetDateTime("CompletedDate", 0);
  t.SetDateTime("ReviewDate", Day + 1);
  t.SetDateTime("CreatedOn", Day - 10 + 0.5);
  t.SetFloat("BackColor", static_cast<Double>(ThemeWindow));
  t.SetInteger("FontColor", 0x0000FF);
  t.SetWideString("FontStyle", u"BI");
  t.SetBoolean("Private", true);
  // The flag is off but a reminder date follows. The editor goes by the date, ticks the box and
  // saves the flag as true.
  t.SetBoolean("Reminder", false);
  // Half past nine, two days on. The window splits this into a date edit and a time edit, and
  // ReminderMoment joins them again.
  t.SetDateTime("ReminderDate", Day + 2 + 9.5 / 24);
  t.SetWideString("WorkTime", u"2 h");
  t.SetWideString("Billing", u"Client A");
  t.SetWideString("Contact", u"REF-7");
  // Each line is a path, a tab and a description. The second line has no tab, so it loads as a
  // description with an empty path and is written back with a tab in front.
  t.SetWideMemo("Attachments", u"docs/list.txt\tthe list\r\nno tab here\r\n");
  t.SetWideString("ResourceID", u"nobody-knows-me");
  // Columns the editor never touches.
  t.SetInteger("IconIndex", 17);
  t.SetWideString("Location", u"Dock 4");
  t.SetWideString("CreatedBy", u"importer");
  t.SetInteger("State", 3);
  t.SetWideString("RecurrenceInfo", u"keep me");
  t.Post();
  const Integer id = t.GetInteger("id");

  TTaskEditorForm& f = OpenStored(id);
  EXPECT_EQ(U8(f.edtSubject->Text()), "Ship the parcel");
  EXPECT_EQ(U8(f.cbStatus->Caption()), "In Progress");
  EXPECT_EQ(f.StatusImage, 91);
  EXPECT_EQ(U8(f.cbPriority->Caption()), "Urgent");
  EXPECT_EQ(f.PriorityImage, 488);
  EXPECT_EQ(f.Progress(), 37);
  EXPECT_EQ(f.DateOf(f.dtStartDate), Day - 2);
  EXPECT_EQ(f.DateOf(f.dtCompletedDate), 0);
  // The row never set this column; an empty date reads as 0 and is 0 again after the save.
  EXPECT_EQ(f.DateOf(f.dtLastActivityDate), 0);
  EXPECT_TRUE(f.cbxReminder->Checked()) << "a reminder date alone ticks the box";
  EXPECT_EQ(f.ReminderMoment(), Day + 2 + 9.5 / 24);
  EXPECT_TRUE(f.cbxPrivate->Checked());
  EXPECT_EQ(f.edtSubject->Color(), ThemeWindow);
  EXPECT_EQ(f.edtSubject->Font()->Color(), static_cast<TColor>(0x0000FF));
  EXPECT_EQ(U8(f.OtherTexts[7]->Text()), "REF-7");
  ASSERT_EQ(f.Files.size(), 2u);
  EXPECT_EQ(U8(f.Files[0].Description), "the list");
  EXPECT_EQ(U8(f.Files[1].Path), "");
  EXPECT_EQ(U8(f.Files[1].Description), "no tab here");
  EXPECT_EQ(U8(f.cbUser->Caption()), "Choose User Resource");
  // The strip was first worked out on opening, with the real clock. Asking again uses the fixed
  // one: Day + 3 seen from Day is 3 days.
  f.ShowDueMessage();
  EXPECT_EQ(U8(f.MsgPanel->Caption()), " Due in 3 Days ");
  EXPECT_NE(U8(f.labCreationTime->Caption()).find("Created on"), std::string::npos);
  // Filling the controls must not count as an edit, or closing an untouched task would raise a
  // question.
  EXPECT_FALSE(f.Modified);
  // "Open" on the line without a path does nothing.
  f.FocusFile(1);
  f.OpenFile();
  EXPECT_TRUE(Dialogs->Messages.empty());

  f.SaveClick();
  // The editor closes by a posted message, so the list of editors is checked only after those have
  // run.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty()) << "saved and closed";
  TPlixDBTable& r = Row(id);
  EXPECT_EQ(r.GetFloat("PercentComplete"), 37);
  // The literal pins the number kept in the database, which a comparison with ThemeWindow would
  // not.
  EXPECT_EQ(r.GetFloat("BackColor"), 536870911.0);
  EXPECT_EQ(r.GetInteger("FontColor"), 0x0000FF);
  EXPECT_TRUE(r.GetBoolean("Reminder"));
  EXPECT_EQ(r.GetDateTime("CompletedDate"), 0);
  EXPECT_EQ(r.GetDateTime("LastActivityDate"), 0);
  EXPECT_EQ(r.GetDateTime("TickleDate"), 0);
  EXPECT_EQ(r.GetDateTime("CreatedOn"), Day - 10 + 0.5) << "written on new rows only";
  EXPECT_EQ(U8(r.GetWideString("ResourceID")), "nobody-knows-me") << "an unknown resource is kept";
  EXPECT_EQ(U8(r.GetWideString("Contact")), "REF-7");
  EXPECT_EQ(U8(r.GetWideString("Billing")), "Client A");
  EXPECT_EQ(r.GetInteger("EventKind"), 1);
  EXPECT_EQ(r.GetDateTime("LastIndexTime"), 0);
  // Times are fractions of a day, so the comparison leaves room for rounding: 1e-6 of a day is
  // under a tenth of a second.
  EXPECT_NEAR(r.GetDateTime("LastModificationTime"), Morning, 1e-6);
  EXPECT_EQ(U8(r.GetWideString("FontStyle")), "BI");
  EXPECT_EQ(U8(r.GetWideMemo("Attachments")), "docs/list.txt\tthe list\r\n\tno tab here\r\n");
  EXPECT_EQ(r.GetInteger("IconIndex"), 17);
  EXPECT_EQ(U8(r.GetWideString("Location")), "Dock 4");
  EXPECT_EQ(U8(r.GetWideString("CreatedBy")), "importer");
  EXPECT_EQ(r.GetInteger("State"), 3);
  EXPECT_EQ(U8(r.GetWideString("RecurrenceInfo")), "keep me");
  // One save stamps the table once and indexes the record once, as an existing one.
  EXPECT_EQ(Stamped, (std::vector<AnsiString>{"TaskEvents"}));
  EXPECT_EQ(Indexed, (std::vector<std::string>{"TaskEvents:" + std::to_string(id) + ":existing"}));
  EXPECT_EQ(Count(u"SELECT id FROM Links;"), 1) << "saving a stored task adds no link";
}

TEST_F(TaskEditorTest, ANewTaskStartsWithTheLastChoicesAndTheSeedText) {
  const Integer parent = AddTask(u"Move house");
  Exec(u"INSERT INTO TaskTypes (Name, Position) VALUES ('Errand', 1);");
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT id FROM TaskTypes WHERE Name = 'Errand';");
  q.Open();
  const Integer type = q.GetInteger("id");
  q.Close();
  dm->DatabaseState.LastTaskPriority = u"Important";
  dm->DatabaseState.LastTaskTypeId = type;
  // The first line becomes the subject and the rest goes into the notes.
  dm->NewItemText = u"Book the van\r\nA big one\r\nBefore Friday";
  dm->DatabaseState.CurrentTaskID = parent;
  // A subtask takes the current task as its parent. This is a different command from the one in
  // OpenNew, so the steps that fetch the editor and fix its clock are repeated here.
  dm->actAddSubTask->Execute();
  ASSERT_FALSE(Editors().empty());
  TTaskEditorForm& f = *Editors().back();
  Fix(f);
  EXPECT_EQ(f.FolderId(), Top);
  EXPECT_EQ(U8(f.cbPriority->Caption()), "Important");
  EXPECT_EQ(f.PriorityImage, 486);
  EXPECT_EQ(f.cbType->Tag(), type);
  EXPECT_EQ(U8(f.cbType->Caption()), "Errand");
  EXPECT_EQ(U8(f.cbStatus->Caption()), "Not Started");
  EXPECT_EQ(f.StatusImage, 93);
  // The start came from the real day, so its exact value is unknown; above 1 tells it from an
  // empty 0. Start and due date agree, which is why the strip reads as due today.
  EXPECT_GT(f.DateOf(f.dtStartDate), 1);
  EXPECT_EQ(f.DateOf(f.dtStartDate), f.DateOf(f.dtDueDate));
  EXPECT_EQ(U8(f.LastDueMessage), " Due today.");
  EXPECT_TRUE(f.MsgPanel->Visible());
  EXPECT_EQ(f.ebParentID->Tag(), parent);
  EXPECT_EQ(U8(f.ebParentID->Caption()), "Move house");
  EXPECT_EQ(U8(f.edtSubject->Text()), "Book the van");
  // The notes are held as a formatted body and have to be turned into plain text before searching.
  EXPECT_NE(U8(StoredBodyToWideText(f.NotesPane->GetContentText())).find("A big one"), std::string::npos);
  EXPECT_FALSE(f.Modified);
  EXPECT_FALSE(f.cbxReminder->Checked());

  // The parent chooser refuses the task itself, takes another task.
  f.TaskId = parent;
  Items->Id = parent;
  f.ChooseParent();
  EXPECT_EQ(Dialogs->MessageTexts(), (std::vector<WideString>{u"This task cannot be the same as the selected parent task."}));
  EXPECT_EQ(f.ebParentID->Tag(), parent);
  // Back to an unsaved task; with the parent's id still in place the save would go to the parent's
  // row instead of adding one.
  f.TaskId = -1;
  f.ClearParent();
  f.SaveClick();
  VclTest::RunPostedMessages();
  // A cleared parent is stored as 0, not left empty.
  const Integer saved = Count(u"SELECT id FROM TaskEvents WHERE ParentID = 0 AND Subject = 'Book the van';");
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(U8(dm->DatabaseState.LastTaskPriority), "Important");
  EXPECT_EQ(dm->DatabaseState.LastTaskTypeId, type);
  // AddTask gives the parent row no EventID, so the one match is the task saved by the editor.
  EXPECT_EQ(Count(u"SELECT id FROM TaskEvents WHERE Length(EventID) = 36;"), 1);
}

TEST_F(TaskEditorTest, StatusProgressAndOpenStateThroughTheControls) {
  TTaskEditorForm& f = OpenNew();
  // Empties the default start date, so that the typed progress has to fill it, now from the fixed
  // clock.
  Pick(f.dtStartDate, 0);
  f.spinComplete->SetText(u"37");
  EXPECT_EQ(U8(f.cbStatus->Caption()), "In Progress");
  EXPECT_EQ(f.DateOf(f.dtStartDate), Day);
  f.spinComplete->SetText(u"100");
  EXPECT_EQ(U8(f.cbStatus->Caption()), "Completed");
  EXPECT_EQ(f.DateOf(f.dtCompletedDate), Day);
  EXPECT_FALSE(f.rbClosed->Checked()) << "a typed 100 completes without closing";
  f.BuildStatusMenu();
  ASSERT_NE(MenuItem(f.pmStatus, u"Not Started"), nullptr);
  MenuItem(f.pmStatus, u"Not Started")->Click();
  EXPECT_EQ(f.Progress(), 0);
  // The menu's Completed also closes the task, since TaskAutoClosedOnComplete is on; the typed 100
  // above did not.
  MenuItem(f.pmStatus, u"Completed")->Click();
  EXPECT_TRUE(f.rbClosed->Checked());
  EXPECT_FALSE(f.dtDueDate->Enabled());
  EXPECT_FALSE(f.cbStatus->Enabled());
  EXPECT_FALSE(f.MsgPanel->Visible()) << "a closed task shows no due strip";
  f.rbOpen->SetChecked(true);
  EXPECT_TRUE(f.dtDueDate->Enabled());
  // The task is open again but its status still reads Completed. The strip returns all the same,
  // for it goes by the open state and not by the status.
  Pick(f.dtDueDate, Day + 1);
  EXPECT_EQ(U8(f.MsgPanel->Caption()), " Due tomorrow.");
  EXPECT_TRUE(f.Modified);
  f.BuildProgressMenu();
  EXPECT_EQ(f.pmProgress->Items()->Count(), 11);
  EXPECT_EQ(U8(f.pmProgress->Items()->Items(0)->Caption()), "100 %");
  EXPECT_EQ(U8(f.pmProgress->Items()->Items(10)->Caption()), "0 %");
  f.BuildPriorityMenu();
  MenuItem(f.pmPriority, u"Low")->Click();
  EXPECT_EQ(f.PriorityImage, 487);
  f.BuildLookupMenu(false);
  EXPECT_EQ(U8(f.pmType->Items()->Items(f.pmType->Items()->Count() - 1)->Caption()), "Cancel");

  // The reminder: the default preset leaves the date to the user; in the
  // past it is refused and the editor stays.
  dm->Settings.TaskAlarmDateAs = true;
  // Switched on before the box is ticked, because ticking applies the preset. The reminder then
  // follows the due date, Day + 1, and its edit is locked.
  dm->Settings.TaskAlarmAsDueDate = true;
  f.cbxReminder->SetChecked(true);
  EXPECT_EQ(f.DateOf(f.dtReminderDate), Day + 1);
  EXPECT_FALSE(f.dtReminderDate->Enabled());
  dm->Settings.TaskAlarmAsDueDate = false;
  Pick(f.dtReminderDate, Day);
  // Nine o'clock, one hour before the editor's fixed ten, so the reminder is already past.
  Pick(f.dtReminderTime, 9.0 / 24);
  f.SaveClick();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Dialogs->MessageTexts(), (std::vector<WideString>{u"You cannot set a reminder that occurs in the past."}));
  EXPECT_EQ(Editors().size(), 1u);
  // The check runs before anything is written, so the refused save leaves no row.
  EXPECT_EQ(Count(u"SELECT id FROM TaskEvents;"), 0);
  f.cbxReminder->SetChecked(false);
  f.SaveClick();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty());
  TPlixDBTable& r = dm->Table("TaskEvents");
  // No subject was typed, and the save went through without one; the row is found by that.
  ASSERT_TRUE(r.Locate("Subject", Variant(WideString()), {}));
  EXPECT_FALSE(r.GetBoolean("Reminder"));
  // The edits still held a date, but with the box unticked it is saved as 0.
  EXPECT_EQ(r.GetDateTime("ReminderDate"), 0);
  EXPECT_EQ(U8(r.GetWideString("Priority")), "Low");
  EXPECT_EQ(U8(r.GetWideString("Status")), "Completed");
}

TEST_F(TaskEditorTest, SavingStopsWithoutFolderOrRowAndKeepsTheEdits) {
  // No folder yet: the chooser is asked; a cancel writes nothing.
  dm->DatabaseState.LastTaskFolderId = 0;
  TTaskEditorForm& f = OpenNew();
  f.edtSubject->SetText(u"Water the plants");
  f.SaveClick();
  VclTest::RunPostedMessages();
  // The save itself asks for a folder, in section 300 with choosable type 301, and it asks once.
  EXPECT_EQ(Chooser->Asked, (std::vector<Integer>{300301}));
  ASSERT_EQ(Editors().size(), 1u) << "a cancelled folder choice keeps the editor";
  EXPECT_TRUE(f.Modified);
  EXPECT_EQ(Count(u"SELECT id FROM TaskEvents;"), 0);
  // The same editor saves once the chooser gives a folder; the cancelled attempt did not spoil it.
  Chooser->Answer = Top;
  f.SaveClick();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Count(u"SELECT id FROM TaskEvents WHERE Subject = 'Water the plants';"), 1);

  // The row went away: "&Cancel" keeps the editor, "&Save as New Task" appends.
  const Integer id = AddTask(u"Gone soon");
  TTaskEditorForm& g = OpenStored(id);
  g.edtSubject->SetText(u"Gone and back");
  // Deletes the row behind the open editor, as another user of the database might.
  Exec(u"DELETE FROM TaskEvents WHERE id = " + AnsiToWide(std::to_string(id)) + u";");
  // Answers go by button position, and the second is "&Cancel". The editor must stay open and
  // modified, with nothing written.
  Dialogs->Answers = {mrSecondButton};
  g.SaveClick();
  VclTest::RunPostedMessages();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Questions[0].Text),
            "Unable to save this Task because it no longer exists in the database. Would you like to save it as a new "
            "record?");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Save as New Task", u"&Cancel"}));
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_TRUE(g.Modified);
  // The first button stores the edits as a fresh row, and the editor closes as after an ordinary
  // save.
  Dialogs->Answers = {mrFirstButton};
  g.SaveClick();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty());
  EXPECT_EQ(Count(u"SELECT id FROM TaskEvents WHERE Subject = 'Gone and back';"), 1);

  // The close question.
  TTaskEditorForm& h = OpenNew();
  h.edtSubject->SetText(u"Unsaved");
  Dialogs->Questions.clear();
  Dialogs->Answers = {mrSecondButton};
  bool canClose = true;
  // Calls the handler directly, so the answer can be checked while the window stays open. canClose
  // goes in as true here and as false in the second call, so both results must come from the
  // handler.
  h.FormCloseQuery(canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Questions[0].Text), "This task hasn't been saved. Are you sure you want to cancel any changes?");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Cancel Changes", u"Do &Not Cancel"}));
  Dialogs->Answers = {mrFirstButton};
  h.FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  // Agreeing to drop the changes clears the flag, so a later close does not ask again.
  EXPECT_FALSE(h.Modified);
}

TEST_F(TaskEditorTest, ALinkedTaskGetsOneLinkAndLinksAreRemovedOnConfirmation) {
  const Integer source = AddTask(u"Plan the move");
  // Describes a link from the source task to a task still to be made. No target id is set, since
  // the new row has none before it is saved; the save has to complete the link.
  TPendingLink link;
  link.PromptResult = 1;
  link.SourceKind = 4000;
  link.SourceId = source;
  link.TargetKind = 4000;
  ASSERT_TRUE(OpenRegisteredLinkedEditor(leTask, link));
  ASSERT_FALSE(Editors().empty());
  TTaskEditorForm& f = *Editors().back();
  Fix(f);
  f.edtSubject->SetText(u"Call back");
  f.SaveClick();
  VclTest::RunPostedMessages();
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT id FROM TaskEvents WHERE Subject = 'Call back';");
  q.Open();
  ASSERT_FALSE(q.GetEof());
  const Integer id = q.GetInteger("id");
  q.Close();
  // The direction matters: the task the link was started from is the From side, the new one the To
  // side.
  EXPECT_EQ(Count(u"SELECT id FROM Links WHERE FromIdType = 4000 AND FromId = " + AnsiToWide(std::to_string(source)) +
                  u" AND ToIdType = 4000 AND ToId = " +
                  AnsiToWide(std::to_string(id)) + u";"),
            1);
  EXPECT_EQ(Count(u"SELECT id FROM Links;"), 1);
  EXPECT_EQ(Indexed, (std::vector<std::string>{"TaskEvents:" + std::to_string(id) + ":new"}));

  // Opening it again brings its one editor forward; the link is listed.
  TTaskEditorForm& g = OpenStored(id);
  OpenStored(id);
  EXPECT_EQ(Editors().size(), 1u);
  TVirtualNode* linkNode = nullptr;
  for (TVirtualNode* n = g.vstTaskLinks->GetFirst(); n != nullptr; n = g.vstTaskLinks->GetNext(n))
    if (const auto* data = g.vstTaskLinks->GetNodeRecord<TLinkNodeData>(n); data != nullptr && data->LinkId > 0)
      linkNode = n;
  ASSERT_NE(linkNode, nullptr) << "the link is listed";
  // Removing works on the focused node, and the button is enabled only with a link in focus.
  g.vstTaskLinks->SetFocusedNode(linkNode);
  EXPECT_TRUE(g.btnRemoveLink->Enabled());
  Dialogs->Answers = {mrSecondButton};
  g.RemoveLink();
  EXPECT_EQ(Count(u"SELECT id FROM Links;"), 1);
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Questions[0].Text),
            "Are you sure you want to remove this link? This doesn't delete the actual records.");
  // With confirmation off the link goes at once. The question count below stays at 1, the one
  // asked before.
  dm->Settings.ConfirmDeleteItem = false;
  g.RemoveLink();
  EXPECT_EQ(Count(u"SELECT id FROM Links;"), 0);
  EXPECT_EQ(Dialogs->Questions.size(), 1u) << "no question once switched off";
}

TEST_F(TaskEditorTest, FilesSoundsAndWindowSettingsAreKept) {
  const fs::path sounds = fs::path(dm->Folders().ProgramFolder) / "Sounds";
  fs::create_directories(sounds);
  // The contents are a mere placeholder; the test needs the files to exist, not to play.
  std::ofstream(sounds / "chime.wav") << "RIFF";
  std::ofstream(sounds / "bell.wav") << "RIFF";
  TTaskEditorForm& f = OpenNew();
  f.BuildSoundMenu();
  // The menu shows a sound by its file name without the extension.
  ASSERT_NE(MenuItem(f.pmSound, u"chime"), nullptr);
  MenuItem(f.pmSound, u"chime")->Click();
  EXPECT_EQ(U8(f.cbSoundFile->Caption()), "chime");
  Dialogs->OpenFileAnswer = UTF8Decode((sounds / "bell.wav").string());
  f.ChooseSoundFromDisk();
  ASSERT_EQ(Dialogs->OpenDialogs.size(), 1u);
  EXPECT_EQ(U8(Dialogs->OpenDialogs[0].Title), "Vellumix  - Choose a sound file");
  EXPECT_EQ(U8(Dialogs->OpenDialogs[0].Filter), "Sound files (*.wav)|*.wav");
  // The newest choice comes first: chime was picked, then bell, so bell stands at index 0.
  EXPECT_EQ(f.SoundHistory.size(), 2u);
  EXPECT_EQ(U8(f.SoundHistory[0]), (sounds / "bell.wav").string());
  f.BuildSoundMenu();
  EXPECT_EQ(MenuItem(f.pmSound, u"Clear History") != nullptr, true);

  // Files: added relative to the program's folder, moved and removed.
  const fs::path a = fs::path(dm->Folders().ProgramFolder) / "a.txt";
  Dialogs->OpenFileAnswer = UTF8Decode(a.string());
  f.AddFile();
  EXPECT_EQ(U8(Dialogs->OpenDialogs.back().Title), "Vellumix  - Directly Attach a File");
  f.AddFilePath(u"/elsewhere/b.txt");
  ASSERT_EQ(f.Files.size(), 2u);
  // A file inside the program's folder is kept relative to it, so "a.txt" has no folder in front.
  EXPECT_EQ(U8(f.Files[0].Path), "a.txt");
  // The file added last has the focus. Being at the end of the list it can move up but not down.
  EXPECT_TRUE(f.btnFileUp->Enabled());
  EXPECT_FALSE(f.btnFileDown->Enabled());
  // The focus travels with the moved file, so the removal below takes b.txt and leaves a.txt.
  f.MoveFile(-1);
  const std::string outside = U8(f.Files[0].Path);
  // How many parent steps are needed depends on where the test folder lies, so only the head and
  // the last 16 characters, the length of "/elsewhere/b.txt", are compared.
  EXPECT_EQ(outside.substr(0, 3), "../") << "outside the program's folder by parent steps";
  EXPECT_EQ(outside.substr(outside.size() - 16), "/elsewhere/b.txt");
  Dialogs->Answers = {mrFirstButton};
  f.RemoveFiles();
  ASSERT_EQ(f.Files.size(), 1u);
  EXPECT_EQ(U8(f.Files[0].Path), "a.txt");
  EXPECT_EQ(U8(Dialogs->Questions.back().Text), "Are you sure you want to remove the selected item from the list?");
  // Larger than the minimum size, so the width is kept as given and can be recognised in the
  // settings.
  f.SetBounds(20, 30, 800, 600);
  f.Modified = false;
  f.Close();
  VclTest::RunPostedMessages();

  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("TaskEditorForm", false));
  EXPECT_EQ(settings.ReadInteger("Width"), 800);
  EXPECT_EQ(settings.ReadInteger("mruAlarms.Count"), 2);
  // The settings hold the path relative to the program's folder, though SoundHistory holds it in
  // full.
  EXPECT_EQ(settings.ReadString("mruAlarm0"), "Sounds/bell.wav");
  settings.CloseKey();
  // A sound file that went away is dropped on the next read.
  fs::remove(sounds / "chime.wav");
  TTaskEditorForm& g = OpenNew();
  EXPECT_EQ(g.Width(), 800);
  ASSERT_EQ(g.SoundHistory.size(), 1u);
  EXPECT_EQ(U8(g.SoundHistory[0]), (sounds / "bell.wav").string());
  // SetUp does not clear the program's folder, so the sounds would otherwise show up in later
  // tests.
  fs::remove_all(sounds);
}

// Typed into the window, saved, the database closed and opened again: the
// tasks window lists it and a new editor shows every field.
TEST_F(TaskEditorTest, ATaskTypedIntoTheWindowIsFoundAfterAReopen) {
  TTaskEditorForm& f = OpenNew();
  f.edtSubject->SetText(u"Renew the passport");
  Pick(f.dtStartDate, Day + 1);
  Pick(f.dtDueDate, Day + 20);
  f.BuildPriorityMenu();
  MenuItem(f.pmPriority, u"Urgent")->Click();
  f.spinComplete->SetText(u"40");
  // Writes into the inner rich text control, past the pane. Format lays out the added text, and
  // the pane's flag is set by hand because nothing was typed.
  f.NotesPane->rve->Clear();
  f.NotesPane->rve->AddNLW(u"Photos from the shop on Main Street.", 0, 0);
  f.NotesPane->rve->Format();
  f.NotesPane->SetIsModified(true);
  // Goes through the button itself, where the other tests call SaveClick.
  f.btnSave->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(Editors().empty());

  // A save into a closed database says so and keeps the editor and its edits.
  TTaskEditorForm& h = OpenNew();
  h.edtSubject->SetText(u"Not now");
  // The database closes under an open editor with unsaved text. The save must report this and lose
  // nothing.
  dm->CloseDatabase();
  h.SaveClick();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Dialogs->MessageTexts(),
            (std::vector<WideString>{u"Unable to save this record because the database has been closed."}));
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_TRUE(h.Modified);
  h.Modified = false;
  h.Close();
  VclTest::RunPostedMessages();
  Open();
  auto* tasks = new TTasksForm(nullptr);
  tasks->SetBounds(0, 0, 1000, 600);
  // From here TearDown finds the window in its slot and deletes it.
  dm->SectionForms[SectionTasks] = tasks;
  tasks->Show();
  VclTest::RunPostedMessages();
  std::vector<std::string> listed;
  // Stays -1 when the list is empty, which the check after the loop catches before an editor is
  // opened on it.
  Integer id = -1;
  for (TVirtualNode* n = tasks->vstTasksList->GetFirst(); n != nullptr; n = tasks->vstTasksList->GetNext(n)) {
    listed.push_back(U8(tasks->Row(n)->Subject));
    id = tasks->Row(n)->Id;
  }
  // "Not now" is missing, as its save was refused.
  EXPECT_EQ(listed, (std::vector<std::string>{"Renew the passport"}));
  ASSERT_GT(id, 0);
  TTaskEditorForm& g = OpenStored(id);
  EXPECT_EQ(U8(g.edtSubject->Text()), "Renew the passport");
  EXPECT_EQ(g.DateOf(g.dtStartDate), Day + 1);
  EXPECT_EQ(g.DateOf(g.dtDueDate), Day + 20);
  EXPECT_EQ(U8(g.cbPriority->Caption()), "Urgent");
  EXPECT_EQ(g.Progress(), 40);
  // Nobody chose this status; the typed 40 moved it on from Not Started.
  EXPECT_EQ(U8(g.cbStatus->Caption()), "In Progress");
  EXPECT_NE(U8(StoredBodyToWideText(g.NotesPane->GetContentText())).find("Photos from the shop"), std::string::npos);
}

}  // namespace taskeditortest

// The built program: "Add New Task" opens the editor, pictured.
TEST(TaskEditorProgram, TheAddNewTaskCommandOpensTheEditor) {
  // Runs the built program as its own process, apart from the fixture above and its data module.
  TTestFolder folder("taskeditorprogram");
  const std::string picture = taskeditortest::ShotFile("task-editor-program.png");
  // The picture folder outlives a run, so an old picture is removed first; otherwise it could pass
  // for the one this run has to make.
  fs::remove(picture);
  const TProgramRun run =
      RunProgramOnCommand(folder, "actAddNewTask VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  ASSERT_TRUE(fs::exists(picture)) << run.Output;
  EXPECT_GT(fs::file_size(picture), 3000u);
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  EXPECT_TRUE(settings.OpenKey("TaskEditorForm", false)) << "the editor was made and closed with the program";
}
