// The planner window on one database for the suite: its composition, the
// navigator's commands, the folder cards, a planner loaded with its types,
// filter and overlays, the views and years written back, the event card,
// the stored settings, a planner made through the window that shows its
// event after a reopen, the pictures, and the running program's tab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/NavigationTree.h"
#include "platform/planner/SPPlannerSource.h"
#include "platform/planner/SPYearPlanner.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "sections/calendar/uPlannerForm.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace plannerformtest {

std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// The last part of the chosen folder is replaced, so a setting of /build/shots/calendar leads to
// /build/shots/planner. The folder is made on demand, and callers get a path they can write to at
// once.
std::string ShotFile(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  // The planner's pictures stand beside the calendar's, in a folder of their own.
  out = out.parent_path() / "planner";
  fs::create_directories(out);
  return (out / Name).string();
}

// Each text item is followed by a space, the last one too. A view with a single text therefore
// compares with a trailing space, and a view without text gives an empty string.
std::string ViewText(TCustomRichView* View) {
  std::string out;
  TCustomRVData& data = View->RVData();
  for (Integer i = 0; i < data.ItemCount(); ++i)
    if (data.GetItem(i).IsText()) out += U8(data.GetItemTextW(i)) + " ";
  return out;
}

// A whole number, so it is midnight of 9 March. Tests add days to it directly and hours as
// fractions of 24.
const TDateTime March = EncodeDate(2026, 3, 9);

// The fixture shares one open database between its tests, because making it is the slow part. Each
// test starts from cleared rows, default state and full test rights, and works on at most one
// form, which the fixture owns. Rows are usually written first, then NewForm shows the window and
// Select loads a folder or planner from them.
class PlannerFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Db = new TCalendarSuiteDatabase;
    // Begin can fail after it has already made the folder, dialogs and data module, so End is
    // called on failure too; it returns at once if there is no data module. A null Db afterwards
    // tells SetUp, TearDown and the suite's end that there is nothing to work with.
    if (!Db->Begin("plannerform", "planner.vxm")) {
      Db->End();
      delete Db;
      Db = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (Db == nullptr) return;
    Db->End();
    delete Db;
    Db = nullptr;
  }
  void SetUp() override {
    if (Db == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // A closing form stores its layout and switches here. Without the removal the next test's
    // window would start with the settings of the one before.
    fs::remove(SettingsFile());
    for (const char16_t* sql : {u"DELETE FROM PlannerRecs;", u"DELETE FROM PlannerProperties;",
                                u"DELETE FROM TaskEvents;", u"DELETE FROM DayViewEvents;"})
      TCalendarSuiteDatabase::Exec(sql);
    // Only the folders and planners made by tests go. The built-in top folder, type 500, must stay
    // because its id is read just below.
    TCalendarSuiteDatabase::Exec(u"DELETE FROM Folders WHERE FolderType IN (501, 502);");
    // The SQL above works on the tables and bypasses the storage object, so that object is cleared
    // separately.
    dm->SchedulerDBStorage().Clear();
    Top = dm->GetTopFolderId(500);
    // A fatal failure in SetUp keeps the test body from running, so no test works with a missing
    // top folder.
    ASSERT_GT(Top, 0);
    dm->DatabaseState.LastPlannerFolderId = Top;
    dm->DatabaseState.CurrentPlannerID = -1;
    dm->Settings.ConfirmDeleteItem = true;
    Db->ClearMessages();
    // Signed in as the suite's calendar user, not one with every right.
    dm->SignInState().UserResourceKey = u"ada";
    dm->SignInState().UserStatus = 3;
    // Tests switch single rights off, and some end without restoring them, so the ones used here
    // are set again before every test.
    for (Integer right : {1, 3, 19, 46, 47, 96}) SetRight(right, true);
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp skipped the test, and then there is no data module to
    // touch.
    if (Db == nullptr) return;
    CloseForm();
    SetThemeColor(clBtnFace);
    VclTest::RunPostedMessages();
  }
  // Replaces the current form, so a reference from an earlier call is dead afterwards. The form is
  // entered as the planner section's window before it is shown, and posted messages are run so
  // that work queued by showing it is done before the test looks.
  TPlannerForm& NewForm() {
    CloseForm();
    Form = new TPlannerForm(nullptr);
    Form->SetBounds(0, 0, 1100, 640);
    dm->SectionForms[SectionPlanner] = Form;
    Form->Show();
    VclTest::RunPostedMessages();
    return *Form;
  }
  void CloseForm() {
    if (Form == nullptr) return;
    // The data module must not keep a pointer to a deleted form. The entry is cleared only if it
    // still names this one.
    if (dm->SectionForms[SectionPlanner] == Form) dm->SectionForms[SectionPlanner] = nullptr;
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }
  std::string SettingsFile() const { return dm->Folders().SettingsFileName(); }
  // Rights are stored three places further on than their number, so right 46 is element 49.
  void SetRight(Integer Right, bool On) { dm->SignInState().UserRights[static_cast<size_t>(Right) + 3] = On ? 1 : 0; }
  // A folder row (with its PlannerProperties row for a planner).
  Integer AddFolder(Integer Parent, Integer Type, const WideString& Name) {
    return dm->AddFolderRecord(Parent, Type, Name, 0, Now(), 0, WideString(), false);
  }
  void SetOrder(Integer Id, Integer Order) {
    TPlixDBTable& t = dm->Table("Folders");
    // A failed assertion here leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(t.Locate("id", Variant(Id), {}));
    t.Edit();
    t.SetInteger("order", Order);
    t.Post();
  }
  // The row is written straight to the table, not through the window. An open form does not list
  // it until its planner is selected. The new id can be read only after Post.
  Integer AddEvent(Integer Planner, const WideString& Text, TDateTime Start, TDateTime End, Integer Type,
                   const WideString& Category) {
    TPlixDBTable& t = dm->Table("PlannerRecs");
    t.Append();
    t.SetInteger("PlannerId", Planner);
    t.SetWideString("Description", Text);
    t.SetDateTime("StartDate", Start);
    t.SetDateTime("EndDate", End);
    t.SetInteger("EventTypeIndex", Type);
    t.SetWideString("EventCategory", Category);
    t.SetInteger("ImageIndex", -1);
    t.SetBoolean("Confidential", false);
    t.Post();
    return static_cast<Integer>(t.GetLastAutoInc("id"));
  }
  // Needs an open form. Running the posted messages lets whatever the selection queued finish
  // before the caller inspects the result. Selecting the same node again is also how tests reload
  // it after changing rows or rights.
  TVirtualNode* Select(Integer Id) {
    TVirtualNode* node = dm->SelectNodeById(Form->vstPlannersTree, Id);
    VclTest::RunPostedMessages();
    return node;
  }
  // The grid's items as "text|tag|colour".
  std::vector<std::string> Items() {
    // The tag tells the sources apart: the planner's own events carry "vxorg", overlays a calendar
    // or task address. The colour number differs too: for own events it is the event type's index,
    // for overlays a real colour value.
    std::vector<std::string> out;
    TSPPlannerSource* s = Form->SPPlannerSource1;
    for (Integer i = 0; i < s->Count(); ++i)
      out.push_back(U8(s->Items(i)->Text()) + "|" + s->Items(i)->Tag() + "|" + std::to_string(s->Items(i)->Color()));
    return out;
  }
  // A menu's captions, "-" for a separator.
  static std::vector<std::string> Captions(TTBCustomItem* Menu) {
    std::vector<std::string> out;
    for (Integer i = 0; i < Menu->Count(); ++i) {
      TTBCustomItem* item = Menu->Items(i);
      // An item tied to an action is named by the action, so its caption is read first and the
      // item's own caption serves only when there is no action.
      if (dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr)
        out.push_back("-");
      else
        out.push_back(U8(item->Action() != nullptr ? static_cast<TAction*>(item->Action())->Caption()
                                                   : item->Caption()));
    }
    return out;
  }
  Integer PropertiesValue(Integer Planner, const char* Column) {
    TPlixDBTable& p = dm->Table("PlannerProperties");
    // An assertion that returns cannot be used in a function with a result, so a missing row is
    // recorded as a failure and the read goes on.
    EXPECT_TRUE(p.Locate("PlannerId", Variant(Planner), {})) << Column;
    return p.GetInteger(Column);
  }
  // gtest makes a new fixture object for each test, so the database has to be static to last
  // through the suite.
  static inline TCalendarSuiteDatabase* Db = nullptr;
  TPlannerForm* Form = nullptr;
  Integer Top = 0;
};

TEST_F(PlannerFormTest, TheWindowShowsItsPanesTabsAndNavigator) {
  TPlannerForm& f = NewForm();
  EXPECT_EQ(f.Caption(), u"Vellumix  - Planner");
  EXPECT_EQ(f.PanelPlannerLeft->Width(), 186);
  EXPECT_EQ(f.PanelPlannerDet->Height(), 248);
  std::vector<std::string> tabs;
  for (Integer i = 0; i < f.RecordTabs->AdvTabs()->Count(); ++i)
    tabs.push_back(U8(f.RecordTabs->AdvTabs()->Items(i)->Caption()));
  EXPECT_EQ(tabs, (std::vector<std::string>{"Event &Details", "&Comments", "&Links"}));
  ASSERT_EQ(f.vstPlannersTree->RootNodeCount(), 1u);
  EXPECT_EQ(f.vstPlannersTree->Tag(), 7);
  // The single root is the built-in top folder, recognised by type 500. Folders and planners below
  // it have types 501 and 502.
  const TFolderNodeData* root = f.vstPlannersTree->GetNodeRecord<TFolderNodeData>(f.vstPlannersTree->GetFirst());
  EXPECT_EQ(root->Name, u"Year Planners");
  EXPECT_EQ(root->FolderType, 500);
  EXPECT_EQ(root->ImageIndex, 16);
  EXPECT_EQ(Captions(f.TBXToolbar15->Items()),
            (std::vector<std::string>{"Add Folder", "Add Sub Folder", "Rename", "Add a New Planner", "Move Up",
                                      "Move Down", "Delete"}));
  for (TTBCustomItem* menu : {f.pmPlanner->Items(), f.pmNavigator->Items()}) EXPECT_EQ(Captions(menu).back(), "Cancel");
  // The first show chose the top folder: its (empty) cards, no year.
  EXPECT_TRUE(f.PanelFolder->Visible());
  EXPECT_FALSE(f.Panel25->Visible());
  EXPECT_EQ(f.tbYearLabel->Caption(), u"");
  // Without the rights their commands go.
  SetRight(46, false);
  SetRight(19, false);
  // Changing a right does nothing to the commands by itself; their state is worked out again here.
  // A missing right hides a command, while a right without a suitable selection only disables it,
  // as the print preview shows at the end.
  f.UpdateActions();
  EXPECT_FALSE(f.actAddPlanner->Visible());
  EXPECT_FALSE(f.actPrintPreviewPlanner->Visible());
  SetRight(46, true);
  SetRight(19, true);
  f.UpdateActions();
  EXPECT_TRUE(f.actAddPlanner->Visible() && f.actAddPlanner->Enabled());
  EXPECT_TRUE(f.actPrintPreviewPlanner->Visible());
  EXPECT_FALSE(f.actPrintPreviewPlanner->Enabled()) << "no planner shown";
}

TEST_F(PlannerFormTest, NavigatorCommandsAddRenameMoveAndDelete) {
  TPlannerForm& f = NewForm();
  Select(Top);
  f.UpdateActions();
  EXPECT_FALSE(f.actPlannerRename->Enabled()) << "the top folder keeps its name";
  EXPECT_FALSE(f.actPlannerDelete->Enabled());
  f.actPlannerAddSubFolder->Execute();
  // Adding may leave the tree in its inline editor. Cancelling it keeps the name the node was
  // given and lets the next command start from an ordinary focused node.
  if (f.vstPlannersTree->IsEditing()) f.vstPlannersTree->CancelEditNode();
  const TFolderNodeData* folder = f.vstPlannersTree->GetNodeRecord<TFolderNodeData>(f.vstPlannersTree->FocusedNode());
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->FolderType, 501);
  // The id is copied out because the tree changes below, and the pointer to the node's data should
  // not be relied on after that.
  const Integer folderId = folder->id;
  f.actAddPlanner->Execute();
  if (f.vstPlannersTree->IsEditing()) f.vstPlannersTree->CancelEditNode();
  const TFolderNodeData* planner = f.vstPlannersTree->GetNodeRecord<TFolderNodeData>(f.vstPlannersTree->FocusedNode());
  ASSERT_NE(planner, nullptr);
  EXPECT_EQ(planner->FolderType, 502);
  const Integer plannerId = planner->id;
  // View 6 is the full year, the starting view of a new planner.
  EXPECT_EQ(PropertiesValue(plannerId, "PlannerView"), 6) << "the planner got its properties row";
  f.UpdateActions();
  EXPECT_TRUE(f.actPlannerRename->Enabled());
  // A second planner beside the first, then moved above it.
  Select(folderId);
  f.actAddPlanner->Execute();
  if (f.vstPlannersTree->IsEditing()) f.vstPlannersTree->CancelEditNode();
  TVirtualNode* second = f.vstPlannersTree->FocusedNode();
  // The second planner is the last of its siblings, so it can move up and not down. After the move
  // the same node pointer reports index 0.
  EXPECT_EQ(second->Index(), 1u);
  f.UpdateActions();
  EXPECT_TRUE(f.actPlannerMoveUp->Enabled());
  EXPECT_FALSE(f.actPlannerMoveDown->Enabled());
  f.actPlannerMoveUp->Execute();
  EXPECT_EQ(second->Index(), 0u);

  // A folder with sub-items stays.
  Select(folderId);
  f.UpdateActions();
  EXPECT_FALSE(f.actPlannerDelete->Enabled()) << "it has child nodes";
  // The command is disabled here, so the method is called directly to reach its own check and the
  // message it shows.
  f.DeleteNode();
  ASSERT_EQ(Db->Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Db->Dialogs->Messages[0].second,
            u"Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this Folder.");

  // A planner goes with its properties; its events stay.
  const Integer event = AddEvent(plannerId, u"Trip", March, March + 2, 0, u"None");
  Select(plannerId);
  // Scripted answers are taken in order. The second button is Cancel, so this first attempt must
  // leave the row in place; the first button, given later, carries the deletion out.
  Db->Dialogs->Answers.push_back(mrSecondButton);
  f.actPlannerDelete->Execute();
  ASSERT_EQ(Db->Dialogs->Questions.size(), 1u);
  const auto& q = Db->Dialogs->Questions[0];
  EXPECT_EQ(q.Buttons, (std::vector<WideString>{u"&Delete Planner", u"&Cancel"}));
  EXPECT_NE(U8(q.Text).find("\r\n\r\nAre you sure you want to delete this Planner? Once deleted, you will not be able "
                            "to retrieve it."),
            std::string::npos);
  EXPECT_TRUE(dm->Table("Folders").Locate("id", Variant(plannerId), {})) << "cancelled";
  Db->Dialogs->Answers.push_back(mrFirstButton);
  f.actPlannerDelete->Execute();
  EXPECT_FALSE(dm->Table("Folders").Locate("id", Variant(plannerId), {}));
  EXPECT_FALSE(dm->Table("PlannerProperties").Locate("PlannerId", Variant(plannerId), {}));
  // Only the folder row and the properties row are removed. The event row is still found although
  // its planner is gone.
  EXPECT_TRUE(dm->Table("PlannerRecs").Locate("id", Variant(event), {}));
  EXPECT_NE(f.vstPlannersTree->FocusedNode(), nullptr) << "the node above is focused";
}

TEST_F(PlannerFormTest, FolderCardsListTheGrantedChildrenInOrder) {
  const Integer folder = AddFolder(Top, 501, u"Family");
  const Integer planner = AddFolder(Top, 502, u"School year");
  AddFolder(folder, 502, u"Holidays");
  // The planner first in the folder's order, whatever the ids say.
  SetOrder(planner, 1);
  SetOrder(folder, 2);
  TCalendarSuiteDatabase::Exec(u"UPDATE Folders SET fldrusecustomfont = TRUE, fldrfontname = 'Serif', fldrfontsize = 12, "
                               u"fldrfontbold = TRUE, Notes = 'Term dates' WHERE id = " +
                               UTF8Decode(std::to_string(planner)) + u";");
  TPlannerForm& f = NewForm();
  Select(Top);
  // Two cards, not three: Holidays lies inside Family, and only direct children are listed.
  ASSERT_EQ(f.mmfolder->BlockCount(), 2);
  // The names follow the order of creation, not of display. The planner was added second, but its
  // order of 1 puts it at index 0, ahead of Family with 2.
  const TmmObjectBase& second = *f.mmfolder->Blocks()[0];
  const TmmObjectBase& first = *f.mmfolder->Blocks()[1];
  EXPECT_EQ(first.TitleText, u"Family");
  // Family has no font of its own and gets the default face, size and plain background. The
  // planner below takes font, size and bold from its folder row and has the highlight background.
  EXPECT_EQ(first.TitleBackground, Color32(ThemeBtnFace));
  EXPECT_EQ(first.TitleFont->Name(), u"MS Shell Dlg 2");
  EXPECT_EQ(first.TitleFont->Size(), 8);
  EXPECT_EQ(second.TitleText, u"School year");
  EXPECT_EQ(second.DescriptionText, u"Term dates");
  EXPECT_EQ(second.TitleBackground, Color32(ThemeBtnHighlight));
  EXPECT_EQ(second.TitleFont->Name(), u"Serif");
  EXPECT_EQ(second.TitleFont->Size(), 12);
  EXPECT_TRUE(second.TitleFont->Style().Contains(fsBold));
  // A double click opens the card's folder.
  f.mmfolder->FocusedBlock = f.mmfolder->Blocks()[1].get();
  f.mmfolderDoubleClick();
  VclTest::RunPostedMessages();
  ASSERT_EQ(f.mmfolder->BlockCount(), 1);
  EXPECT_EQ(f.mmfolder->Blocks()[0]->TitleText, u"Holidays");
  // Without the planner-root right the top folder shows no cards.
  SetRight(96, false);
  // Cards are built on selection, so the top folder is selected again for the missing right to
  // take effect.
  Select(Top);
  EXPECT_EQ(f.mmfolder->BlockCount(), 0);
}

TEST_F(PlannerFormTest, APlannerLoadsItsTypesEventsFilterAndOverlays) {
  const Integer planner = AddFolder(Top, 502, u"Year 2026");
  const Integer other = AddFolder(Top, 502, u"Other");
  TCalendarSuiteDatabase::Exec(u"UPDATE PlannerProperties SET PlannerYear = 2026, PlannerView = 1, HeadingFontColor = 0, "
                               u"et01BackColor = 255, et01FontColor = 255, et02BackColor = 65280, et02FontColor = 0, "
                               u"et02Name = 'Travel' WHERE PlannerId = " +
                               UTF8Decode(std::to_string(planner)) + u";");
  AddEvent(planner, u"Ski", March, March + 3, 1, u"Holiday");
  // This row covers three edge cases: type 22, which loads as type 0, a length of only 0.2 days,
  // and a category that differs from "Holiday" in case alone.
  AddEvent(planner, u"Odd type", March + 5, March + 5.2, 22, u"holiday");
  AddEvent(planner, u"Meeting", March + 7, March + 8, 0, u"Work");
  AddEvent(other, u"Elsewhere", March, March + 1, 0, u"Work");
  // A calendar event of the user, one of another user, a birthday; a task.
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  auto calendar = [&](const WideString& Subject, const WideString& Resource, Integer Kind, bool AllDay) {
    // Each event runs from 10:00 to 11:00 on 10 March; only the subject, owner, kind and all-day
    // flag vary. The back colour of 0 is later expected to be drawn white.
    store.AddEvent([&](TSchedulerEvent& E) {
      E.Subject = Subject;
      E.StartDate = March + 1 + 10.0 / 24;
      E.EndDate = March + 1 + 11.0 / 24;
      E.AllDay = AllDay;
      E.ResourceID = Resource;
      E.RecType = Kind;
      E.BackColor = 0;
    });
  };
  calendar(u"Dentist", u"ada", CalendarEventKind, false);
  // Neither this event nor the birthday may reach the grid: the count of five further down leaves
  // room for one appointment and one task besides the planner's three.
  calendar(u"Bob's lunch", u"bob", CalendarEventKind, false);
  calendar(u"Ann's birthday", u"", ContactDateKind, true);
  TPlixDBTable& tasks = dm->Table("TaskEvents");
  tasks.Append();
  tasks.SetInteger("FolderId", 1);
  tasks.SetWideString("Subject", u"Taxes");
  tasks.SetDateTime("StartDate", March);
  tasks.SetDateTime("DueDate", March + 20);
  tasks.SetWideString("ResourceID", u"ada");
  tasks.SetInteger("BackColor", 128);
  tasks.Post();
  tasks.Append();
  tasks.SetInteger("FolderId", 1);
  tasks.SetWideString("Subject", u"Next year's");
  tasks.SetDateTime("StartDate", March);
  // The due date falls in March 2027, outside the planner's year, and this task is not among the
  // loaded items.
  tasks.SetDateTime("DueDate", March + 365);
  tasks.SetWideString("ResourceID", u"ada");
  tasks.Post();

  TPlannerForm& f = NewForm();
  Select(planner);
  EXPECT_TRUE(f.Panel25->Visible());
  EXPECT_FALSE(f.PanelFolder->Visible());
  // View 1 is the second quarter, so the grid begins in April and covers three months.
  EXPECT_EQ(f.PlannerGrid->Year(), 2026);
  EXPECT_EQ(f.PlannerGrid->FirstMonth(), 4);
  EXPECT_EQ(f.PlannerGrid->MonthCount(), 3);
  EXPECT_TRUE(f.LayoutItems[1]->Checked());
  EXPECT_FALSE(f.LayoutItems[6]->Checked());
  EXPECT_EQ(f.tbYearLabel->Caption(), u"2026");
  // The stored heading colour of 0 is not used as black; the theme's button face colour takes its
  // place.
  EXPECT_EQ(f.PlannerGrid->HeadingFontColor(), ThemeBtnFace);
  EXPECT_EQ(f.PlannerGrid->EventType(1).BackColor, 16777215) << "equal bar and text colours draw white";
  EXPECT_EQ(f.PlannerGrid->EventType(2).BackColor, 65280);
  EXPECT_EQ(f.PlannerGrid->EventType(2).Name, u"Travel");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Ski|vxorg|1", "Odd type|vxorg|0", "Meeting|vxorg|0"}));
  // The event starts at March + 5 and ends at March + 5.2. The end is moved to March + 6 so the
  // bar fills one day.
  EXPECT_DOUBLE_EQ(f.SPPlannerSource1->Items(1)->EndDate(), March + 6) << "at least a day";
  // Categories that differ only in case share one menu entry, in the first spelling met. The
  // filter itself is stricter, so choosing "holiday" below finds one event, not two.
  EXPECT_EQ(Captions(f.smCatFilter), (std::vector<std::string>{"All Items", "-", "Holiday", "Work", "-",
                                                               "Planner Event Categories", "-", "Cancel"}));

  // The filter compares exactly and stays for the next planner.
  f.ChooseCategory(u"holiday");
  EXPECT_EQ(Items(), (std::vector<std::string>{"Odd type|vxorg|0"}));
  Select(other);
  // The filter outlives the change of planner: this one holds a single Work event, which "holiday"
  // hides.
  EXPECT_EQ(Items(), (std::vector<std::string>{}));
  Select(planner);
  f.ChooseCategory(u"All Items");
  EXPECT_EQ(Items().size(), 3u);

  // The overlays, with their own colours.
  f.actOverlayAppointments->Execute();
  f.actOverlayTasks->Execute();
  // Overlay items follow the planner's own events, so the appointment is at index 3 and the task
  // at index 4.
  std::vector<std::string> items = Items();
  ASSERT_EQ(items.size(), 5u);
  const std::string day = FormatDateTime("ddddd", March + 1);
  // The comparison stops at the last bar, leaving the colour for the next check. The tag holds the
  // day, the record id after the at sign and the owner after the caret.
  EXPECT_EQ(items[3].substr(0, items[3].rfind('|')), "Dentist|calendar://" + day + "@" +
                                                         std::to_string(f.SPPlannerSource1->Items(3)->RecordId()) +
                                                         "^ada");
  EXPECT_EQ(f.SPPlannerSource1->Items(3)->Color(), 16777215);
  // The appointment begins at 10:00, but its bar starts at midnight because the grid works in
  // whole days.
  EXPECT_DOUBLE_EQ(f.SPPlannerSource1->Items(3)->StartDate(), March + 1);
  EXPECT_NE(items[4].find("Taxes|task://1/"), std::string::npos) << items[4];
  EXPECT_EQ(f.SPPlannerSource1->Items(4)->Color(), 128);
  // Dragged onto another planner, only the planner's own events move.
  f.PlannerGrid->SelectItem(f.SPPlannerSource1->Items(4));
  // The true adds to the selection instead of replacing it, so a task, an own event and an
  // appointment are selected together.
  f.PlannerGrid->SelectItem(f.SPPlannerSource1->Items(0), true);
  f.PlannerGrid->SelectItem(f.SPPlannerSource1->Items(3), true);
  EXPECT_EQ(f.SelectedPlannerItems(), (std::vector<Integer>{f.SPPlannerSource1->Items(0)->RecordId()}));
  EXPECT_TRUE(f.IsPlannerGrid(f.PlannerGrid));
  // This takes the item off the grid without deleting its row: the reload below brings the count
  // back to five.
  f.RemovePlannerItem(f.SPPlannerSource1->Items(0)->RecordId());
  EXPECT_EQ(Items().size(), 4u);
  EXPECT_EQ(Items()[0], "Odd type|vxorg|0");
  f.actOverlayTaskOrigColor->Execute();
  ASSERT_EQ(Items().size(), 5u) << "reloaded";
  EXPECT_EQ(f.SPPlannerSource1->Items(4)->Color(), 16777215) << "the custom task colour";
  f.actOverlayAppAllDayOnly->Execute();
  // The timed appointment drops out, leaving three own events and the task. The birthday is an
  // all-day event and still does not appear.
  EXPECT_EQ(Items().size(), 4u) << "the timed event goes";
  SetRight(1, false);
  SetRight(3, false);
  Select(planner);
  // The overlay switches are still on, yet only the planner's own three events are loaded once
  // both rights are off.
  EXPECT_EQ(Items().size(), 3u) << "the overlays need their sections' rights";
  SetRight(1, true);
  SetRight(3, true);
  store.Clear();
}

TEST_F(PlannerFormTest, ViewsAndYearsAreWrittenBackWithinTheirBounds) {
  const Integer planner = AddFolder(Top, 502, u"Bounds");
  TPlannerForm& f = NewForm();
  Select(planner);
  f.UpdateActions();
  EXPECT_FALSE(f.actPreviousPeriod->Enabled()) << "Full Year";
  EXPECT_FALSE(f.actNextPeriod->Enabled());
  // An entry's index is also the value stored as the view. Single months run from 7 for January to
  // 18 for December, and quarters from 0 to 3.
  f.LayoutItems[7]->Click();  // January
  EXPECT_EQ(PropertiesValue(planner, "PlannerView"), 7);
  f.UpdateActions();
  EXPECT_FALSE(f.actPreviousPeriod->Enabled());
  EXPECT_TRUE(f.actNextPeriod->Enabled());
  // Stepping moves the grid and writes the new view as well: January, 7, becomes February, 8.
  f.actNextPeriod->Execute();
  EXPECT_EQ(f.PlannerGrid->FirstMonth(), 2);
  EXPECT_EQ(PropertiesValue(planner, "PlannerView"), 8);
  f.LayoutItems[18]->Click();
  f.UpdateActions();
  EXPECT_FALSE(f.actNextPeriod->Enabled()) << "December";
  f.LayoutItems[3]->Click();
  f.UpdateActions();
  EXPECT_FALSE(f.actNextPeriod->Enabled()) << "4th Qtr";
  // Quarters step among quarters, so the one before 3 is 2. The months follow their own range and
  // do not run over into them.
  f.actPreviousPeriod->Execute();
  EXPECT_EQ(PropertiesValue(planner, "PlannerView"), 2);

  const Integer year = f.PlannerGrid->Year();
  f.actNextYear->Execute();
  EXPECT_EQ(PropertiesValue(planner, "PlannerYear"), year + 1);
  EXPECT_EQ(U8(f.tbYearLabel->Caption()), std::to_string(year + 1));
  // The limit is written with SQL and the planner selected again to load it, which saves stepping
  // through the years. A further step must leave 2100 as it is, and 1900 at the other end.
  TCalendarSuiteDatabase::Exec(u"UPDATE PlannerProperties SET PlannerYear = 2100 WHERE PlannerId = " +
                               UTF8Decode(std::to_string(planner)) + u";");
  Select(planner);
  f.actNextYear->Execute();
  EXPECT_EQ(f.PlannerGrid->Year(), 2100);
  // The view is set to 6 along with the year, so the check without the right below has a known
  // value to find unchanged.
  TCalendarSuiteDatabase::Exec(u"UPDATE PlannerProperties SET PlannerYear = 1900, PlannerView = 6 WHERE PlannerId = " +
                               UTF8Decode(std::to_string(planner)) + u";");
  Select(planner);
  f.actPreviousYear->Execute();
  EXPECT_EQ(f.PlannerGrid->Year(), 1900);
  EXPECT_EQ(PropertiesValue(planner, "PlannerYear"), 1900);
  // Without the right nothing is written.
  SetRight(47, false);
  f.LayoutItems[0]->Click();
  EXPECT_EQ(PropertiesValue(planner, "PlannerView"), 6);
  SetRight(47, true);
  // The same click as before, now with the right, so the earlier unchanged value was due to the
  // right and not to the click.
  f.LayoutItems[0]->Click();
  EXPECT_EQ(PropertiesValue(planner, "PlannerView"), 0);
}

TEST_F(PlannerFormTest, TheDetailPaneShowsTheCardAndTheComments) {
  const Integer planner = AddFolder(Top, 502, u"Cards");
  const Integer event = AddEvent(planner, u"Fish & chips", March, March + 2, 0, u"Food");
  TPlixDBTable& rows = dm->Table("PlannerRecs");
  ASSERT_TRUE(rows.Locate("id", Variant(event), {}));
  rows.Edit();
  rows.SetWideString("Notes", u"Salt & vinegar");
  rows.Post();
  const fs::path card = Db->Folder->Path() + "/card.html";
  // Three placeholders have a source and Mood has none, which must give a visible note in the card
  // instead of an error.
  std::ofstream(card) << "<p>[|~Field=Description~|] [|~Field=Days~|] [|~Field=Comments~|] [|~Field=Mood~|]</p>\n";
  TPlannerForm& f = NewForm();
  Select(planner);
  f.CardPath = card.string();
  f.ShowEventDetails(event);
  const std::string text = ViewText(f.rvePlanner);
  EXPECT_NE(text.find("Fish & chips"), std::string::npos) << text;
  EXPECT_NE(text.find("2"), std::string::npos) << text;
  EXPECT_NE(text.find("Unknown Field:Mood"), std::string::npos) << text;
  // The tag of this panel chooses what the pane shows: 0 is the card and 1 the comments. It is
  // read while the details are shown, so each change needs another call.
  f.PanelRecordTabs->SetTag(1);
  f.ShowEventDetails(event);
  EXPECT_EQ(ViewText(f.rvePlanner), "Salt & vinegar ");
  f.PanelRecordTabs->SetTag(0);
  f.CardPath = (Db->Folder->Path() + "/missing.html");
  // A path without a file is no failure for the caller; the pane shows the page that explains it.
  f.ShowEventDetails(event);
  const std::string missing = ViewText(f.rvePlanner);
  EXPECT_NE(missing.find("Preview Card file"), std::string::npos) << missing;
  EXPECT_NE(missing.find("cannot be found."), std::string::npos) << missing;
  // An id of -1 means no event, and it must also clear what the pane showed before.
  f.ShowEventDetails(-1);
  EXPECT_EQ(ViewText(f.rvePlanner), "");
}

TEST_F(PlannerFormTest, TheSettingsAreStoredAndRestored) {
  {
    TPlannerForm& f = NewForm();
    // Each Execute flips a switch from its default. With no settings file these start as tasks
    // off, original appointment colour on, shadows off, day numbers on and legend shown, so a
    // reopened window that only had defaults would fail the checks below.
    f.actOverlayTasks->Execute();
    f.actOverlayAppOrigColor->Execute();
    f.actEventShadows->Execute();
    f.actDayNumbers->Execute();
    f.actShowLegend->Execute();
    f.OverlayTaskColor = 4321;
    f.PanelPlannerLeft->SetWidth(222);
    f.SplitterPlannerDet->SetCollapsed(true);
    f.PanelRecordTabs->SetTag(2);
    bool close = false;
    // Closing is what stores the settings. The flag starts false, so the handler has to allow the
    // close itself.
    f.OnCloseQuery(&f, close);
    EXPECT_TRUE(close);
  }
  TplixRegistry s(SettingsFile());
  // The false keeps a missing section from being created, so this fails if nothing was stored.
  ASSERT_TRUE(s.OpenKey("Planner", false));
  for (const char* key : {"PanelSectionHeader.visible", "StatusBar.visible", "OverlayAppColor",
                          "mmfolder.DefaultCell_Width", "mmfolder.CellSpacingV", "vstPlannerEventLinks.ListViewColPos.2"})
    EXPECT_TRUE(s.ValueExists(key)) << key;
  EXPECT_FALSE(s.ValueExists("PanelPlannerDet.height")) << "not while collapsed";
  EXPECT_TRUE(s.ReadBool("SplitterPlannerDet.shrunken"));
  s.CloseKey();
  // This deletes the first form and makes one that reads the stored file. The reference above
  // ended with its block, so nothing uses the old form.
  TPlannerForm& again = NewForm();
  EXPECT_TRUE(again.actOverlayTasks->Checked());
  EXPECT_FALSE(again.actOverlayAppOrigColor->Checked());
  EXPECT_TRUE(again.PlannerGrid->EventShadows());
  EXPECT_FALSE(again.PlannerGrid->ShowDayDates());
  EXPECT_FALSE(again.PanelLegend->Visible());
  EXPECT_EQ(again.OverlayTaskColor, 4321);
  EXPECT_EQ(again.PanelPlannerLeft->Width(), 222);
  EXPECT_TRUE(again.SplitterPlannerDet->Collapsed());
  EXPECT_EQ(again.RecordTabs->TabIndex(), 2);
}

TEST_F(PlannerFormTest, APlannerMadeThroughTheWindowShowsItsEventAfterAReopen) {
  TPlannerForm& f = NewForm();
  Select(Top);
  f.UpdateActions();
  ASSERT_TRUE(f.actAddPlanner->Enabled());
  f.actAddPlanner->Execute();
  if (f.vstPlannersTree->IsEditing()) f.vstPlannersTree->CancelEditNode();
  const TFolderNodeData* node = f.vstPlannersTree->GetNodeRecord<TFolderNodeData>(f.vstPlannersTree->FocusedNode());
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->FolderType, 502);
  const Integer planner = node->id;
  // The year is read from the new row, so the event lands in the year the grid will show, whenever
  // the test runs.
  const Integer year = PropertiesValue(planner, "PlannerYear");
  AddEvent(planner, u"Summer camp", EncodeDate(year, 7, 6), EncodeDate(year, 7, 11), 3, u"None");
  bool close = false;
  f.OnCloseQuery(&f, close);
  // The form goes before the database is closed, so no window is left working on closed tables.
  CloseForm();
  dm->CloseDatabase();
  ASSERT_TRUE(Db->Open());
  TPlannerForm& again = NewForm();
  Select(planner);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Summer camp|vxorg|3"}));
  // The bar stands over its days on the grid.
  TSPPlanItem* bar = again.SPPlannerSource1->Items(0);
  // 8 July lies inside the event's days, 6 to 10 July, so the bar must reach past this cell on
  // both sides. The hit test at the end takes the middle of the cell at the bar's height.
  const TRect cell = again.PlannerGrid->CellRect(again.PlannerGrid->DateToCell(EncodeDate(year, 7, 8)));
  const TRect rect = again.PlannerGrid->ItemRect(bar, 7);
  ASSERT_FALSE(rect.IsEmpty());
  EXPECT_LT(rect.Left, cell.Left);
  EXPECT_GT(rect.Right, cell.Right);
  EXPECT_EQ(again.PlannerGrid->ItemAtPos(cell.Left + cell.Width() / 2, rect.Top + rect.Height() / 2), bar);
}

TEST_F(PlannerFormTest, TheWindowIsPictured) {
  const Integer family = AddFolder(Top, 501, u"Family");
  const Integer planner = AddFolder(Top, 502, u"Year plan");
  AddFolder(Top, 502, u"Office");
  AddFolder(family, 502, u"Holidays");
  const Integer year = PropertiesValue(planner, "PlannerYear");
  AddEvent(planner, u"Ski trip", EncodeDate(year, 2, 14), EncodeDate(year, 2, 22), 1, u"Holiday");
  const Integer camp = AddEvent(planner, u"Summer camp", EncodeDate(year, 7, 6), EncodeDate(year, 7, 11), 3, u"None");
  AddEvent(planner, u"Conference", EncodeDate(year, 5, 4), EncodeDate(year, 5, 7), 0, u"Work");
  AddEvent(planner, u"Term ends", EncodeDate(year, 12, 18), EncodeDate(year, 12, 19), 5, u"None");
  dm->SchedulerDBStorage().AddEvent([&](TSchedulerEvent& E) {
    E.Subject = u"Dentist";
    E.StartDate = EncodeDate(year, 3, 10) + 0.4;
    E.EndDate = EncodeDate(year, 3, 10) + 0.45;
    E.ResourceID = u"ada";
    E.RecType = CalendarEventKind;
    E.BackColor = 0x80FF80;
  });
  TPlannerForm& f = NewForm();
  Select(Top);
  const std::string cards = ShotFile("planner-folder-cards.png");
  ASSERT_TRUE(VclTest::GrabPng(&f, cards));
  // Pixels are not compared. The lower bound on the size only catches a picture that is empty or
  // almost blank.
  EXPECT_GT(fs::file_size(cards), 3000u);
  // The overlay is switched on before the planner is chosen, so the one load brings four own
  // events and the appointment, five in all.
  f.actOverlayAppointments->Execute();
  Select(planner);
  ASSERT_EQ(f.SPPlannerSource1->Count(), 5);
  const std::string grid = ShotFile("planner-grid-overlays.png");
  ASSERT_TRUE(VclTest::GrabPng(&f, grid));
  EXPECT_GT(fs::file_size(grid), 6000u);
  // With the built program at hand the card uses the template that stands beside it. Otherwise the
  // form keeps its own path, and the checks below still expect something in the pane.
  if (const char* program = std::getenv("VX_PROGRAM"))
    f.CardPath = (fs::path(program).parent_path() / "System/PreviewCards/Planner/Details.html").string();
  dm->DatabaseState.CurrentPlannerEventDBId = camp;
  f.ShowEventDetails(camp);
  VclTest::RunPostedMessages();
  const std::string card = ShotFile("planner-card.png");
  ASSERT_TRUE(VclTest::GrabPng(f.PanelPlannerDet, card));
  EXPECT_GT(fs::file_size(card), 1000u);
  EXPECT_GT(f.rvePlanner->RVData().ItemCount(), 0) << "the card, in its table";
  dm->SchedulerDBStorage().Clear();
}

}  // namespace plannerformtest

// The built program: the planner command opens the section's tab with this
// window in it, showing the planner its database remembers, and the
// program's close stores the window's settings.
TEST(PlannerProgram, ThePlannerTabOfTheRunningProgramShowsAPlannersGrid) {
  // This test does not use the fixture, so it checks for the template itself and skips without it.
  const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
  if (templateFile == nullptr) GTEST_SKIP() << "the build made no template of new databases";
  TTestFolder folder("plannerprogram");
  // The program's first database, made here with a planner in it.
  const fs::path data = folder / "prog/Data Files";
  fs::create_directories(data);
  fs::create_directories(folder / "System");
  fs::copy_file(templateFile, folder / "System/Defaults.ds4");
  fs::copy_file(templateFile, data / "Vellumix.vxm");
  Integer planner = 0;
  {
    // The block prepares the database inside the test process and takes everything down again, so
    // the file is closed before the program opens it.
    VclTest::Begin();
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    TScriptedDialogs dialogs;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(folder.Path()));
    dm->DataModuleCreate();
    dm->Dialogs = &dialogs;
    ASSERT_TRUE(dm->OpenDatabaseByName(UTF8Decode((data / "Vellumix.vxm").string())));
    planner = dm->AddFolderRecord(dm->GetTopFolderId(500), 502, u"Family year", 0, Now(), 0, WideString(), false);
    Word year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    TPlixDBTable& t = dm->Table("PlannerRecs");
    const struct {
      const char16_t* Text;
      Integer Month, Day, Days, Type;
    } events[] = {{u"Ski trip", 2, 14, 8, 1}, {u"Summer camp", 7, 6, 5, 3}, {u"Conference", 5, 4, 3, 0}};
    for (const auto& e : events) {
      t.Append();
      t.SetInteger("PlannerId", planner);
      t.SetWideString("Description", e.Text);
      t.SetDateTime("StartDate", EncodeDate(year, e.Month, e.Day));
      // The end is the start plus the number of days and is not itself covered: 14 February plus 8
      // gives 22 February, with the 21st as the last day.
      t.SetDateTime("EndDate", EncodeDate(year, e.Month, e.Day) + e.Days);
      t.SetInteger("EventTypeIndex", e.Type);
      t.SetWideString("EventCategory", u"None");
      t.Post();
    }
    // The dialogs live on this block's stack, so the data module lets go of them before either is
    // destroyed. The global pointer is also set to null after the delete, leaving nothing dangling
    // for later tests.
    dm->Dialogs = nullptr;
    dm->CloseDatabase();
    dm->Hooks = TDataModuleHooks();
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
  }
  // The planner section's last chosen node of that database (the built-in
  // administrator's state).
  std::ofstream(folder / "prog/DatabaseStates.ini") << "[Vellumix0]\nLastPlannerFolderId=" << planner << "\n";
  const std::string picture = plannerformtest::ShotFile("planner-program.png");
  // A picture left by an earlier run would let the size check pass, so only one written by this
  // run can be found.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToPlanner", picture);
  // An empty folder means that no program was run. The three checks go from that to the exit
  // status and then the picture, so the first failure names the cause.
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_GT(fs::file_size(picture), 1000u) << run.Output;
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  // The section exists only if the window stored its settings on closing, so this proves that the
  // program's own close reached the planner.
  ASSERT_TRUE(settings.OpenKey("Planner", false)) << "the window was made and closed with the program";
  EXPECT_TRUE(settings.ValueExists("PanelPlannerLeft.width"));
  settings.CloseKey();
}
