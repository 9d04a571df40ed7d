// The contacts section window on a database made from the template: its
// frame, settings as another reader sees them, folder commands, the list and
// the cards over their folders, the record tabs with the comments, pictures,
// a run through its controls across a reopen, and the running program's tab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Color32.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TestSupport.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/WinApi.h"
#include "sections/contacts/ContactListRows.h"
#include "sections/contacts/uContactsForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "CommandFakes.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// The editors the window asks the data module for.
class TEditorLog : public TLoggedCommandWindows {
public:
  // Answers as though the editor had opened and notes the request as text, so a test can compare
  // the whole sequence. Kind 3 with id -1, for example, becomes "open 3 -1", which the cards test
  // expects when no contact is focused.
  bool OpenEditor(const TEditorRequest& Request) override {
    Log.push_back("open " + std::to_string(static_cast<Integer>(Request.Kind)) + " " + std::to_string(Request.Id));
    return true;
  }
};

// Each test works on a fresh data module and its own copy of the template database. The tests
// write rows through the data module or its table, let the window load them, and check either the
// window or the stored rows through a separate query. The window under test is held in Form and
// the data module in the global dm, so a helper that touches Form needs NewForm to have run first.
class ContactsFormTest : public ShellTest {
protected:
  // The steps depend on their order: the data module must exist before its dialogs and editors are
  // replaced, and the copied database must be in place before it is opened. A failed ASSERT here
  // skips the test body but still runs TearDown, so TearDown has to cope with a half-finished
  // start.
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    // The test's own copy takes the rows it adds and deletes, which keeps the template unchanged.
    // copy_file with default options throws if the target exists, so the folder must not already
    // hold a contacts.vxm.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "contacts.vxm");
    dm->Dialogs = &Dialogs;
    dm->CommandWindows = &Editors;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "contacts.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
    // 600 is the type of the section's top folder; the folders the tests add below it have type
    // 601. Its id is kept because folders are added under it and tests choose it by id.
    Top = dm->GetTopFolderId(600);
    ASSERT_GT(Top, 0);
  }
  // The window goes first, while the data module it works with still exists. The dialog and editor
  // pointers are cleared before dm is deleted because they point at members of this fixture. The
  // theme colour is process-wide and some tests change it, so the default is put back for the next
  // test.
  void TearDown() override {
    delete Form;
    Form = nullptr;
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->CommandWindows = nullptr;
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    ShellTest::TearDown();
  }
  // Replaces the current window, so a reference returned by an earlier call is dead after this
  // one. The window is not shown yet: a test that needs the shown state calls Show itself. The old
  // window is deleted, not closed, which matters to tests that write settings between two calls.
  TContactsForm& NewForm() {
    delete Form;
    Form = new TContactsForm(nullptr);
    // As docked into its browser tab: without a border.
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 1000, 640);
    // A fixed clock makes texts that count days predictable. With 10 May 2027 as today, the 14 May
    // birthday given by AddContact reads "Due in 4 days."
    Form->Clock = [] { return EncodeDate(2027, 5, 10) + EncodeTime(15, 0, 0, 0); };
    dm->SectionForms[static_cast<size_t>(SectionContacts)] = Form;
    return *Form;
  }
  // Close frees the window through a posted message, so the queue has to run before the settings
  // file is read or another window is made. Form is then set to null without a delete; otherwise
  // TearDown or the next NewForm would free it a second time.
  void CloseForm() {
    Form->Close();
    VclTest::RunPostedMessages();
    Form = nullptr;  // freed by its close
  }
  // Runs a query of its own, so the result comes from the database and not from what the window
  // has loaded. The statement must name its result column N. No row gives -1, which keeps a
  // missing record apart from a count or value of 0.
  Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  static WideString N(Int64 V) { return UTF8Decode(IntToStr(V)); }
  // Adds the folder through the data module and not through the tree, so a window that is already
  // open does not show it. Tests call it before NewForm, except where an unloaded subfolder is
  // just what they need.
  Integer AddFolder(Integer Parent, const WideString& Name) {
    return dm->AddFolderRecord(Parent, 601, Name, 12, Now(), 0, WideString(), false);
  }
  // Stores a contact with the same filled fields each time, so the card and column checks can rely
  // on them. Only the folder, name, flag colour and extra fields vary. It moves the cursor of the
  // shared Contacts table, so code that reads another contact afterwards has to locate it again.
  Integer AddContact(Integer FolderId, const WideString& FileAs, TColor Colour = clNone,
                     const WideString& Extra = WideString()) {
    TPlixDBTable& t = dm->Table("Contacts");
    t.Append();
    t.SetInteger("Folder", FolderId);
    t.SetWideString("FileAs", FileAs);
    t.SetWideString("FullName", FileAs);
    t.SetWideString("JobTitle", u"Engineer");
    t.SetWideString("CompanyName", u"Acme");
    t.SetWideString("BusinessAddressStreet", u"1 Main St");
    t.SetWideString("BusinessAddressCity", u"Springfield");
    t.SetWideString("HomeAddressCity", u"Shelbyville");
    t.SetWideString("PrimaryEmailAddress", u"someone@example.org");
    t.SetWideString("PrimaryURL", u"https://example.org");
    t.SetWideString("PrimaryTelephoneNumber", u"555-0100");
    // Extra fields are lines of name, tab and value, each ended by CR LF: "Shoe\t42\r\n" is the
    // field Shoe with the value 42.
    t.SetWideMemo("ExtraFields", Extra);
    t.SetInteger("flag5", Colour);
    t.SetDateTime("Birthday", EncodeDate(1980, 5, 14));
    t.Post();
    // Read after Post, while the table's cursor is still on the new record.
    return t.GetInteger("id");
  }
  void Choose(Integer FolderId) { dm->SelectNodeById(Form->vstContactsTree, FolderId); }
  // Names in the order the list shows them, walked from the first node to the last. It works in
  // card view too, since the rows are loaded even while the list is hidden. A node without row
  // data is skipped.
  std::vector<WideString> Listed() {
    std::vector<WideString> names;
    for (TVirtualNode* n = Form->vstContactsList->GetFirst(); n != nullptr; n = Form->vstContactsList->GetNext(n))
      if (TContactRow* row = Form->Row(n)) names.push_back(row->FileAs);
    return names;
  }
  std::vector<WideString> CardTitles() {
    std::vector<WideString> titles;
    for (const auto& card : Form->CardGrid->Cells()) titles.push_back(card->Title);
    return titles;
  }
  // Finds the row by contact id and gives null when the contact is not listed, for instance
  // because of a letter tab. Tests look the node up afresh each time, as a reload of the list may
  // replace the nodes.
  TVirtualNode* ListNode(Integer Id) {
    for (TVirtualNode* n = Form->vstContactsList->GetFirst(); n != nullptr; n = Form->vstContactsList->GetNext(n))
      if (TContactRow* row = Form->Row(n); row != nullptr && row->Id == Id) return n;
    return nullptr;
  }
  // Rights are stored three places further on than their number: right 92 is entry 95 and right 35
  // is entry 38. Changing one here does not refresh the window, so tests choose a folder or
  // contact again afterwards.
  void SetRight(Integer Right, bool On) { dm->SignInState().UserRights[static_cast<size_t>(Right) + 3] = On ? 1 : 0; }

  TTestFolder Folder{"contactsform"};
  TScriptedDialogs Dialogs;
  TEditorLog Editors;
  // Null while no window exists, which includes the time after CloseForm. The fixture owns the
  // window and deletes it unless the window was freed by its own close.
  TContactsForm* Form = nullptr;
  Integer Top = 0;
};

// Covers the window before and after Show: what construction alone sets up, then what depends on
// the view mode, and last the state of the folder commands on the top folder. View mode 0 is the
// cards and 1 is the list.
TEST_F(ContactsFormTest, TheFrameAsCreatedAndFirstShown) {
  dm->Settings.CurrentContactListViewMode = 0;
  // Set before the window is made, so the shades checked below are derived from a dark base and
  // would differ if a control kept its default colour.
  SetThemeColor(0x303030);
  TContactsForm& form = NewForm();
  EXPECT_EQ(ContactsForm, &form);
  EXPECT_EQ(form.Caption(), u"Vellumix  - Contacts");
  TVirtualNode* root = form.vstContactsTree->GetFirst();
  ASSERT_NE(root, nullptr);
  const TFolderNodeData* data = form.vstContactsTree->GetNodeRecord<TFolderNodeData>(root);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->id, Top);
  EXPECT_EQ(data->Name, u"Contacts");
  EXPECT_EQ(data->FolderType, 600);
  EXPECT_EQ(data->ImageIndex, 11);
  EXPECT_TRUE(form.vstContactsTree->Expanded(root));
  EXPECT_EQ(form.vstContactsTree->Tag(), 2);
  const char16_t* tabs[] = {u"Contact &Details", u"Co&mments", u"All &Related Links"};
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(form.RecordTabs->AdvTabs()->Items(i)->Caption(), tabs[i]);
  const std::pair<const char16_t*, Integer> links[] = {{u"Name", 200}, {u"Details", 285}, {u"Date", 100}};
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(form.vstContactLinks->Header()->Columns()->Items(i)->Text(), links[i].first);
    EXPECT_EQ(form.vstContactLinks->Header()->Columns()->Items(i)->Width(), links[i].second);
  }
  EXPECT_EQ(form.vstContactsList->Header()->Columns()->Count(), ContactListColumnCount);
  // One tab for no filter, one for digits and 26 Latin letters take indexes 0 to 27. That leaves
  // 29 tabs from index 28 on, where the Cyrillic letters stand.
  EXPECT_EQ(form.ContactJumpBar->AdvTabs()->Count(), 57);
  EXPECT_EQ(form.PanelContactsNav->Width(), 189);
  EXPECT_EQ(form.PanelContactsDet->Height(), 162);
  ASSERT_NE(form.NotesPane, nullptr);
  EXPECT_EQ(form.NotesPane->LayoutPrefix, u"contacts");
  EXPECT_EQ(form.NotesPane->Parent(), form.PanelTab2);

  form.Show();
  // Card view: the list hidden, "List View" offered.
  EXPECT_TRUE(form.CardGrid->Visible());
  EXPECT_FALSE(form.vstContactsList->Visible());
  // The visible and enabled states of actions are worked out in an update pass. It is called by
  // hand because no message loop is idling here; without it the checks would see the states from
  // before Show.
  form.UpdateActions();
  EXPECT_TRUE(form.actListView->Visible());
  EXPECT_FALSE(form.actCardView->Visible());
  EXPECT_EQ(form.PanelRecordTabs->Color(), ShiftColor(ThemeBtnFace, -32));
  EXPECT_EQ(form.vstContactsTree->Color(), ShiftColor(ThemeBtnFace, 8));
  // The switch has to store the new mode in the settings, swap the two controls and swap the two
  // commands at once: no further update pass is run before the checks.
  form.actListView->Execute();
  EXPECT_EQ(dm->Settings.CurrentContactListViewMode, 1);
  EXPECT_TRUE(form.vstContactsList->Visible());
  EXPECT_FALSE(form.CardGrid->Visible());
  EXPECT_TRUE(form.actCardView->Visible());
  EXPECT_FALSE(form.actListView->Visible());

  // The folder commands on the top folder.
  form.vstContactsTree->SetFocusedNode(root);
  // The enabled states depend on the focused folder, so they are refreshed after the focus is set.
  // The top folder may get new folders but can be neither renamed nor deleted.
  form.UpdateActions();
  EXPECT_TRUE(form.actNavAddFolder->Enabled());
  EXPECT_FALSE(form.actNavRename->Enabled());
  EXPECT_FALSE(form.actNavDelete->Enabled());
  EXPECT_EQ(form.actNavAddFolder->Caption(), u"Add New Folder");
  EXPECT_EQ(form.actNavAddFolder->ShortCut(), ShortCut('A', scCtrl));
  EXPECT_EQ(form.actNavAddSubFolder->ShortCut(), ShortCut('A', scCtrl | scShift));
  EXPECT_EQ(form.actNavMoveUp->ShortCut(), ShortCut(0x26, scAlt));
  EXPECT_EQ(form.actNavDelete->ShortCut(), 0x2E);
}

// Goes round in three steps: toolbar places written by hand are read by a new window, its changes
// are written at close, and the file is then checked by a parser that shares no code with the
// program. A last window reads the file once more.
TEST_F(ContactsFormTest, ToolbarPlacesAreKeptUnderTheWindowsSection) {
  {
    // The inner block ends the life of this settings object before the window is built, so the
    // values are in the file when the window reads them.
    TplixRegistry s(dm->Folders().SettingsFileName());
    s.OpenKey("Contacts\\Toolbar_tbQuickSearch", true);
    s.WriteBool("Visible", false);
    s.CloseKey();
    s.OpenKey("Contacts\\Toolbar_tbContactsList", true);
    s.WriteInteger("DockRow", 1);
    s.WriteInteger("DockPos", 40);
    s.Close();
  }
  {
    TContactsForm& form = NewForm();
    EXPECT_FALSE(form.tbQuickSearch->Visible());
    EXPECT_TRUE(form.tbNavigator->Visible()) << "a toolbar without a key stays as designed";
    EXPECT_EQ(form.tbContactsList->DockRow(), 1);
    EXPECT_EQ(form.tbContactsList->DockPos(), 40);
    // A change made in the window itself, so the file checked below must combine it with the
    // places that were read in.
    form.tbNavigator->SetVisible(false);
    CloseForm();
  }
  const std::string out = Folder / "bars.txt";
  const std::string py = Folder / "bars.py";
  // Python's configparser serves as the independent INI reader. It lower-cases keys and expands
  // percent signs by default; both are turned off so that keys and values arrive exactly as
  // written. The script prints one line per toolbar section, as section:Visible,DockRow,DockPos.
  std::ofstream(py) << "import configparser,sys\n"
                       "c=configparser.ConfigParser(interpolation=None)\n"
                       "c.optionxform=str\n"
                       "c.read(sys.argv[1])\n"
                       "open(sys.argv[2],'w').write('\\n'.join(s+':'+c[s]['Visible']+','+c[s]['DockRow']+','+c[s]['DockPos']\n"
                       "  for s in c.sections() if s.startswith('Contacts\\\\Toolbar_')))\n";
  // Needs python3 on the path. The single quotes keep paths with spaces together as one argument
  // each. A script error, such as a section lacking one of the three keys, gives a non-zero status
  // and ends the test here.
  ASSERT_EQ(std::system(("python3 '" + py + "' '" + dm->Folders().SettingsFileName() + "' '" + out + "'").c_str()), 0);
  std::ifstream in(out);
  std::map<std::string, std::string> bars;
  for (std::string line; std::getline(in, line);)
    if (const auto colon = line.find(':'); colon != std::string::npos)
      bars[line.substr(0, colon)] = line.substr(colon + 1);
  EXPECT_EQ(bars.size(), 4u);
  // Just the visible flag is compared for these two, since the test does not set their dock
  // places. The contacts list toolbar was given row 1 and position 40 and is compared whole, as
  // "1,1,40".
  EXPECT_EQ(bars["Contacts\\Toolbar_tbNavigator"].substr(0, 2), "0,");
  EXPECT_EQ(bars["Contacts\\Toolbar_tbQuickSearch"].substr(0, 2), "0,");
  EXPECT_EQ(bars["Contacts\\Toolbar_tbContactsList"], "1,1,40");
  EXPECT_EQ(bars.count("Contacts\\Toolbar_tbRecordTabsToolbar"), 1u);
  // And back in a new window.
  TContactsForm& again = NewForm();
  EXPECT_FALSE(again.tbNavigator->Visible());
  EXPECT_EQ(again.tbContactsList->DockPos(), 40);
}

// Checks three states in turn: the designed values without a section, values read from a prepared
// section, and the section after a close. The last window then confirms that the written values
// can be read again.
TEST_F(ContactsFormTest, SettingsAreWrittenAtCloseAndReadBack) {
  // Without a section: the designed values.
  {
    TContactsForm& form = NewForm();
    EXPECT_TRUE(form.actAlternateListViewRowColors->Checked());
    EXPECT_TRUE(form.actCardViewShowImage->Checked());
    EXPECT_TRUE(form.itemBusinessAddress->Checked());
    EXPECT_FALSE(form.itemHomeAddress->Checked());
    EXPECT_FALSE(form.itemOtherAddress->Checked());
    EXPECT_EQ(form.vstContactsList->Header()->SortColumn(), 1);
    EXPECT_EQ(form.vstContactsList->Header()->SortDirection(), sdAscending);
    EXPECT_EQ(form.CardGrid->LeftMargin, 10);
    EXPECT_EQ(form.CardGrid->HorzSpacing, 10);
    EXPECT_EQ(form.CardGrid->DefaultCellWidth, 200);
    EXPECT_EQ(form.CardGrid->Orientation, 1);
    EXPECT_EQ(form.FlagMarkerTag, 1);
    EXPECT_EQ(form.RecordTabIndex, 0);
  }
  {
    // The first window still exists while these keys are written, and NewForm below deletes it
    // without closing it. The later checks hold only because that deletion leaves the section
    // alone; calling CloseForm before this block instead would add its saved values to the
    // section.
    TplixRegistry s(dm->Folders().SettingsFileName());
    s.OpenKey("Contacts", true);
    s.WriteInteger("RecordTabs.index", 2);
    s.WriteBool("SplitterContactsDet.shrunken", true);
    s.WriteInteger("PanelContactsDet.height", 211);
    s.WriteInteger("PanelContactsNav.width", 230);
    s.WriteBool("ShowHomeAddressInCardView", true);
    s.WriteInteger("ContactList.Header.SortColumn", 6);
    // Direction 1 is descending. Column 6 differs from the designed sort column 1, so the check
    // cannot pass on a default.
    s.WriteInteger("ContactList.Header.SortDirection", 1);
    s.WriteInteger("ContactList.ColWid.6", 222);
    s.WriteBool("ContactList.ColVis.6", true);
    s.WriteInteger("ContactGrid.DefaultCell_Width", 240);
    s.WriteInteger("ContactGrid.ArrangementLayout", 0);
    s.WriteInteger("Width", 700);
    s.WriteInteger("MRUQuickSearchs.Count", 1);
    s.WriteString("MRUQuickSearch0", "lee");
    s.WriteString("GridSearchOperator.caption", "Begins With");
    s.Close();
  }
  dm->Settings.CurrentContactListViewMode = 1;
  TContactsForm& form = NewForm();
  EXPECT_EQ(form.RecordTabIndex, 2);
  EXPECT_TRUE(form.SplitterContactsDet->Collapsed());
  EXPECT_EQ(form.SplitterContactsDet->RestoreSize(), 211) << "a collapsed pane keeps its size to restore";
  EXPECT_EQ(form.PanelContactsNav->Width(), 230);
  EXPECT_TRUE(form.itemHomeAddress->Checked());
  EXPECT_EQ(form.vstContactsList->Header()->SortColumn(), 6);
  EXPECT_EQ(form.vstContactsList->Header()->SortDirection(), sdDescending);
  EXPECT_EQ(form.vstContactsList->Header()->Columns()->Items(6)->Width(), 222);
  EXPECT_TRUE(form.vstContactsList->Header()->Columns()->Items(6)->IsVisible());
  EXPECT_EQ(form.CardGrid->DefaultCellWidth, 240);
  EXPECT_EQ(form.CardGrid->Orientation, 0);
  EXPECT_EQ(form.Width(), 1000) << "bounds are read only while the window has a border";
  form.actAlternateListViewRowColors->Execute();
  // The value is cut to a whole number, not rounded: 17.8 is stored as 17. The next line goes past
  // the upper limit, so 2000 is stored as 1000.
  form.SetCardSpinValue(TContactsForm::csMarginLeft, 17.8);
  form.SetCardSpinValue(TContactsForm::csSpacingV, 2000);
  form.Show();
  form.PanelContactsDet->SetHeight(300);  // collapsed: not written
  CloseForm();

  const std::string out = Folder / "keys.txt";
  const std::string py = Folder / "read.py";
  // Reads the one section and prints its entries as key=value, with the case of the keys kept. It
  // fails if the window wrote no Contacts section.
  std::ofstream(py) << "import configparser,sys\n"
                       "c=configparser.ConfigParser(interpolation=None)\n"
                       "c.optionxform=str\n"
                       "c.read(sys.argv[1])\n"
                       "m=c['Contacts']\n"
                       "open(sys.argv[2],'w').write('\\n'.join(k+'='+m[k] for k in m))\n";
  ASSERT_EQ(std::system(("python3 '" + py + "' '" + dm->Folders().SettingsFileName() + "' '" + out + "'").c_str()), 0);
  std::ifstream in(out);
  std::map<std::string, std::string> keys;
  // The split is at the first equals sign, so a value that contains one stays complete.
  for (std::string line; std::getline(in, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  // Looks only for the presence of the keys and names the missing one in the failure. Values are
  // compared below for the few that the test has set. For the numbered column keys one index
  // stands for the series.
  for (const char* key :
       {"AlternateListViewRowColors", "PanelSectionHeader.visible", "StatusBar.visible", "TBXSubmenuItem31.tag",
        "RecordTabs.index", "ContactJumpBar.visible", "CardViewShowImage", "ShowBusinessAddressInCardView",
        "ShowHomeAddressInCardView", "ShowOtherAddressInCardView", "ContactList.Header.SortColumn",
        "ContactList.Header.SortDirection", "ContactList.ColWid.0", "ContactList.ColPos.55", "ContactList.ColVis.55",
        "ContactGrid.PageMarginLeft", "ContactGrid.PageMarginRight", "ContactGrid.PageMarginTop",
        "ContactGrid.PageMarginBottom", "ContactGrid.CellSpacingH", "ContactGrid.CellSpacingV",
        "ContactGrid.DefaultCell_Width", "ContactGrid.ArrangementLayout", "vstContactLinks.Header.SortColumn",
        "vstContactLinks.Header.SortDirection", "vstContactLinks.ListViewColWid.2", "vstContactLinks.ListViewColPos.2",
        "vstContactLinks.ListViewColVis.2", "SplitterContactsDet.shrunken", "PanelContactsDet.height",
        "SplitterContacts.shrunken", "PanelContactsNav.width"})
    EXPECT_EQ(keys.count(key), 1u) << key;
  EXPECT_EQ(keys.count("Maximized"), 0u) << "docked without a border: no bounds";
  // Saving has to merge into the section: keys the window does not write, like this one and the
  // quick search entries, must still be there afterwards.
  EXPECT_EQ(keys["Width"], "700") << "read, never written: kept as it was";
  EXPECT_EQ(keys["AlternateListViewRowColors"], "0");
  EXPECT_EQ(keys["RecordTabs.index"], "2");
  EXPECT_EQ(keys["PanelContactsDet.height"], "211") << "written only while expanded";
  EXPECT_EQ(keys["PanelContactsNav.width"], "230");
  EXPECT_EQ(keys["ContactList.ColWid.6"], "222");
  EXPECT_EQ(keys["ContactGrid.PageMarginLeft"], "17");
  EXPECT_EQ(keys["ContactGrid.CellSpacingV"], "1000") << "the spin editors stop at 1000";
  EXPECT_EQ(keys["MRUQuickSearch0"], "lee") << "quick search keys kept as read";
  EXPECT_EQ(keys["GridSearchOperator.caption"], "Begins With");

  // A second reading shows that what was written is also understood: the margin comes back as 17
  // and the restore size as 211, although the pane's height was 300 when the window closed.
  TContactsForm& again = NewForm();
  EXPECT_FALSE(again.actAlternateListViewRowColors->Checked());
  EXPECT_EQ(again.CardGrid->LeftMargin, 17);
  EXPECT_EQ(again.SplitterContactsDet->RestoreSize(), 211);
}

// Follows two subfolders from their creation to the delete of one of them. The database is queried
// after the steps, because the tree alone could look right while the stored order, contacts or
// links were not.
TEST_F(ContactsFormTest, FolderCommandsAddMoveAndDeleteWithTheirContacts) {
  TContactsForm& form = NewForm();
  form.Show();
  TVirtualNode* root = form.vstContactsTree->GetFirst();
  form.vstContactsTree->SetFocusedNode(root);
  form.actNavAddSubFolder->Execute();
  // Adding a folder can leave the new node in edit mode with its proposed name. Ending the edit
  // accepts that name before the next command. The root is then focused again, so that the second
  // folder becomes a sibling of the first and not its child.
  if (form.vstContactsTree->IsEditing()) form.vstContactsTree->EndEditNode();
  form.vstContactsTree->SetFocusedNode(root);
  form.actNavAddSubFolder->Execute();
  if (form.vstContactsTree->IsEditing()) form.vstContactsTree->EndEditNode();
  ASSERT_EQ(root->ChildCount(), 2u);
  // The expected names are asked from the data module with the numbers 1 and 2, so the test does
  // not depend on their wording.
  const WideString first = dm->MakeNewFolderName(601, 1);
  const WideString second = dm->MakeNewFolderName(601, 2);
  EXPECT_EQ(form.vstContactsTree->Text(root->Child(0), 0), first);
  EXPECT_EQ(form.vstContactsTree->Text(root->Child(1), 0), second);
  const Integer a = form.vstContactsTree->GetNodeRecord<TFolderNodeData>(root->Child(0))->id;
  const Integer b = form.vstContactsTree->GetNodeRecord<TFolderNodeData>(root->Child(1))->id;

  // Move Down and Move Up renumber the siblings.
  form.vstContactsTree->SetFocusedNode(root->Child(0));
  form.UpdateActions();
  EXPECT_FALSE(form.actNavMoveUp->Enabled());
  EXPECT_TRUE(form.actNavMoveDown->Enabled());
  EXPECT_TRUE(form.actNavRename->Enabled());
  form.actNavMoveDown->Execute();
  EXPECT_EQ(form.vstContactsTree->GetNodeRecord<TFolderNodeData>(root->Child(1))->id, a);
  // Compares the two stored positions with each other and not with fixed numbers, since it is
  // their relation that decides the order. The column name stands in brackets because ORDER is an
  // SQL keyword.
  EXPECT_LT(Number(u"SELECT [order] AS N FROM Folders WHERE id = " + N(b) + u";"),
            Number(u"SELECT [order] AS N FROM Folders WHERE id = " + N(a) + u";"));
  form.actNavMoveUp->Execute();
  EXPECT_EQ(form.vstContactsTree->GetNodeRecord<TFolderNodeData>(root->Child(0))->id, a);

  // A subfolder the tree has not loaded still refuses the delete.
  const Integer hidden = AddFolder(b, u"Hidden");
  ASSERT_GT(hidden, 0);
  TVirtualNode* bNode = root->Child(1);
  form.vstContactsTree->SetFocusedNode(bNode);
  // Calls the handler itself, so the refusal is tested whatever the enabled state of the action.
  // The tree shows no child under this node, which means the handler has to look in the database
  // to find the subfolder.
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this Folder.");
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(b) + u";"), 1);

  // Three contacts: the plural question; "&Cancel" keeps everything.
  const Integer c1 = AddContact(a, u"One");
  AddContact(a, u"Two");
  AddContact(a, u"Three");
  // The highest id belongs to the contact added last, "Three". The link therefore joins two
  // contacts of the folder to be deleted; 2000 is the item type that marks a contact in Links.
  const Integer c2 = Number(u"SELECT MAX(id) AS N FROM Contacts;");
  ASSERT_TRUE(dm->AddLink(2000, c1, 2000, c2));
  form.vstContactsTree->SetFocusedNode(root->Child(0));
  // Del on the navigator is the folder's, and only there.
  form.vstContactsTree->SetFocus();
  // The answers must be in place before the key is sent, because the question is asked and
  // answered inside that call. The first button is "&Cancel", as the check of the button captions
  // shows.
  Dialogs.Answers = {mrFirstButton};
  VclTest::Key(form.vstContactsTree, VK_DELETE);
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, TContactsForm::DeleteFolderQuestion(first, 3));
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Cancel", u"&Delete Folder"}));
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE Folder = " + N(a) + u";"), 3);
  // Del in the list (the cards, as the window opens) with no contact chosen
  // does not reach the folder.
  TWinControl* list = form.vstContactsList->CanFocus() ? static_cast<TWinControl*>(form.vstContactsList)
                                                       : static_cast<TWinControl*>(form.CardGrid);
  // Only a control that can take the focus is a real test of the key, so the view that is showing
  // was picked above; this test does not set the view mode itself.
  ASSERT_TRUE(list->CanFocus());
  form.vstContactsList->ClearSelection();
  form.vstContactsList->SetFocusedNode(nullptr);
  list->SetFocus();
  VclTest::Key(list, VK_DELETE);
  // Still the one question from the first key press: a second would mean that the key had reached
  // the folder command.
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(a) + u";"), 1);
  form.vstContactsTree->SetFocus();
  Dialogs.Answers = {mrSecondButton};
  form.actNavDelete->Execute();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Contacts WHERE Folder = " + N(a) + u";"), 0);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(a) + u";"), 0);
  // The contact may stand at either end of a link, so both ends are searched.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE (FromId = " + N(c1) + u" AND FromIdType = 2000) OR (ToId = " +
                   N(c1) + u" AND ToIdType = 2000);"),
            0)
      << "the contacts' links go with them";
  EXPECT_EQ(form.vstContactsTree->FocusedNode(), root) << "the node before it is focused";
  EXPECT_EQ(root->ChildCount(), 1u);

  // The wording has three forms, for an empty folder, for one record and for several. They are
  // checked directly, without a folder or a dialog.
  EXPECT_EQ(TContactsForm::DeleteFolderQuestion(u"Friends", 0),
            u"Friends\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to "
            u"retrieve it.");
  EXPECT_EQ(TContactsForm::DeleteFolderQuestion(u"Friends", 1),
            u"Friends (Contains 1 record)\r\n\r\nAre you sure you want to delete this folder and the 1 record "
            u"residing in this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(TContactsForm::DeleteFolderQuestion(u"Friends", 3),
            u"Friends (Contains 3 records)\r\n\r\nAre you sure you want to delete this folder and all 3 records "
            u"residing in this folder? Once deleted, you will not be able to retrieve the data.");
}

// Covers what decides which contacts are listed: the chosen folder or folders, the letter tab and
// the right to see everything. It also covers when the folder's stored number of contacts is
// corrected from the loaded list.
TEST_F(ContactsFormTest, FoldersTabsRightsAndTheCountRepair) {
  const Integer work = AddFolder(Top, u"Work");
  const Integer home = AddFolder(Top, u"Home");
  // The names are stored out of order and test the sorting: digits come first, the lower-case
  // "baker" falls before "Miller" because case is ignored, and the Cyrillic name comes last.
  for (const char16_t* name : {u"Miller, Ann", u"3M Support", u"baker, Bo", u"Миронов"}) AddContact(work, name);
  AddContact(home, u"Moss, Kim");
  // Deliberately wrong, since the folder holds 4 contacts. Loading the unfiltered folder has to
  // replace the 9.
  dm->SetFolderItemCount(work, 9);
  dm->Settings.CurrentContactListViewMode = 1;
  TContactsForm& form = NewForm();
  form.Show();
  Choose(work);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"3M Support", u"baker, Bo", u"Miller, Ann", u"Миронов"}));
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + N(work) + u";"), 4) << "the count repaired";
  EXPECT_EQ(CardTitles(), Listed()) << "cards in query order";

  // "123", then "M", then the Cyrillic tab; the count stays as repaired.
  dm->SetFolderItemCount(work, 4);
  // Index 1 is the tab for digits. The folder has one such name, so a count taken from this
  // filtered list would turn the stored 4 into 1, which the check below would catch.
  form.ContactJumpBar->SetTabIndex(1);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"3M Support"}));
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + N(work) + u";"), 4)
      << "a filtered list does not rewrite the folder's count";
  // The Latin letters start at index 2 and M is the thirteenth, so its index is 2 + 12 = 14.
  form.ContactJumpBar->SetTabIndex(14);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Miller, Ann"}));
  form.ContactJumpBar->SetTabIndex(2 + 26 + 12);  // "М"
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Миронов"}));
  form.ContactJumpBar->SetTabIndex(0);

  // The top folder lists every contact, only with its right.
  Choose(Top);
  EXPECT_EQ(Listed().size(), 5u);
  // The right is read when a folder loads. Choosing the other folder in between makes the return
  // to the top folder a real change of node, so the list is loaded again without the right.
  SetRight(92, false);
  Choose(work);
  Choose(Top);
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(CardTitles().empty());
  Choose(home);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Moss, Kim"}));
  SetRight(92, true);

  // Two folders at once.
  TVirtualNode* workNode = dm->FindNodeById(form.vstContactsTree, work);
  TVirtualNode* homeNode = dm->FindNodeById(form.vstContactsTree, home);
  form.vstContactsTree->SetSelected(workNode, true);
  form.vstContactsTree->SetSelected(homeNode, true);
  dm->SetFolderItemCount(home, 7);
  // Loads by the data of one folder while two are selected. The list must follow the selection and
  // show 4 + 1 = 5 contacts, and the wrong count of 7 shows whether the total was written to this
  // folder.
  form.LoadFolderList(*form.vstContactsTree->GetNodeRecord<TFolderNodeData>(homeNode));
  EXPECT_EQ(Listed().size(), 5u);
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + N(home) + u";"), 7)
      << "with two folders the count is left alone";

  // Other folder types change nothing.
  TFolderNodeData other;
  // The five contacts from the step before stay listed, so an unknown type neither clears nor
  // reloads the list.
  other.FolderType = 201;
  form.LoadFolderList(other);
  EXPECT_EQ(Listed().size(), 5u);
}

// Ann has both extra fields, bob only the second and Cid none. This gives the extra columns their
// captions and provides a missing value for the sorting.
TEST_F(ContactsFormTest, ColumnsSortingExtrasAndTheFlagColumn) {
  const Integer work = AddFolder(Top, u"Work");
  const Integer ann = AddContact(work, u"Ann", clNone, u"Pet\tRex\r\nShoe\t42\r\n");
  AddContact(work, u"bob", clNone, u"Shoe\t40\r\n");
  AddContact(work, u"Cid");
  dm->Settings.CurrentContactListViewMode = 1;
  TContactsForm& form = NewForm();
  form.Show();
  Choose(work);
  TVirtualTreeColumns* columns = form.vstContactsList->Header()->Columns();
  // The extra columns start at 43 and take their captions from the names found in the loaded
  // contacts: two names fill 43 and 44, and 45 keeps its placeholder.
  EXPECT_EQ(columns->Items(43)->Text(), u"Pet");
  EXPECT_EQ(columns->Items(44)->Text(), u"Shoe");
  EXPECT_EQ(columns->Items(45)->Text(), u"extra 3");
  EXPECT_EQ(form.vstContactsList->Text(ListNode(ann), 44), u"42");
  EXPECT_EQ(form.vstContactsList->Text(ListNode(ann), 27), u"Due in 4 days.");
  EXPECT_EQ(form.vstContactsList->Text(ListNode(ann), 1), u"Ann");
  // Header clicks: the sort column again flips, another column sorts up.
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Ann", u"bob", u"Cid"}));
  // Column 1 is already the sort column, ascending, so this click turns the order round.
  form.HeaderClick(1);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Cid", u"bob", u"Ann"}));
  // The direction stays descending from the click before: 42 for Ann, 40 for bob, then Cid without
  // a value. The next click on the same column reverses this, which puts the missing value first.
  form.HeaderClick(44);
  EXPECT_EQ(form.vstContactsList->Header()->SortColumn(), 44);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Ann", u"bob", u"Cid"})) << "another column keeps the direction";
  form.HeaderClick(44);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Cid", u"bob", u"Ann"})) << "no value first";

  // The flag column: a click posts the menu, not while mail is checked.
  const TRect flag = form.vstContactsList->GetDisplayRect(ListNode(ann), 0);
  const TRect name = form.vstContactsList->GetDisplayRect(ListNode(ann), 1);
  dm->MailReceiving = true;
  // The offsets of 3 and 2 pixels place the point just inside the cell. The two refused clicks
  // come before the accepted one, so the pending flag cannot be left over from an earlier success.
  form.ListMouseUp(flag.Left + 3, flag.Top + 2);
  EXPECT_FALSE(form.FlagMenuPending());
  dm->MailReceiving = false;
  form.ListMouseUp(name.Left + 3, name.Top + 2);
  EXPECT_FALSE(form.FlagMenuPending()) << "only the flag column";
  form.ListMouseUp(flag.Left + 3, flag.Top + 2);
  EXPECT_TRUE(form.FlagMenuPending());
  // The menu is opened from a posted message and not inside the mouse event, so the request stays
  // pending until the queue has run.
  VclTest::RunPostedMessages();
  EXPECT_FALSE(form.FlagMenuPending()) << "the window's handler took the message";
  form.ListMouseMove(flag.Left + 3, flag.Top + 2, false);
  EXPECT_EQ(form.vstContactsList->Cursor(), -151);
  form.ListMouseMove(name.Left + 3, name.Top + 2, false);
  EXPECT_EQ(form.vstContactsList->Cursor(), crDefault);
}

// Follows the two contacts through the cards, the list and the record tabs, which must agree on
// the current contact. Later steps build on the selection left by earlier ones, so their order
// matters.
TEST_F(ContactsFormTest, CardsRecordTabsAndComments) {
  const Integer work = AddFolder(Top, u"Work");
  const Integer ann = AddContact(work, u"Ann", static_cast<TColor>(0x80C0FF));
  const Integer bob = AddContact(work, u"Bob", static_cast<TColor>(0));
  dm->Settings.CurrentContactListViewMode = 0;
  TContactsForm& form = NewForm();
  form.Show();
  Choose(work);
  ASSERT_EQ(CardTitles(), (std::vector<WideString>{u"Ann", u"Bob"}));
  // These pointers are good until the cards are loaded again. After the address switch below, the
  // card is therefore taken from the grid anew.
  TcgCellObject* annCard = form.CardGrid->Cells()[0].get();
  TcgCellObject* bobCard = form.CardGrid->Cells()[1].get();
  EXPECT_EQ(annCard->ID, ann);
  EXPECT_EQ(annCard->FrameWidth, 1);
  EXPECT_EQ(annCard->BodyColor, Color32(static_cast<TColor>(0x80C0FF)));
  // The header is the body colour with 0x20 taken from each channel: 80, C0 and FF become 60, A0
  // and DF.
  EXPECT_EQ(annCard->HeaderColor, Color32(static_cast<TColor>(0x60A0DF)));
  EXPECT_EQ(bobCard->BodyColor, Color32(ThemeWindow)) << "black leaves the palette colours";
  std::vector<std::string> names;
  std::vector<Integer> images;
  for (const auto& line : annCard->DataLines) {
    names.push_back(line->Name);
    images.push_back(line->ImageIndex);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"JobTitle", "CompanyName", "Address", "PrimaryEmailAddress", "PrimaryURL",
                                             "PrimaryTelephoneNumber"}));
  EXPECT_EQ(images, (std::vector<Integer>{-1, -1, 181, 182, 180, 179}));
  // An address is joined from the parts that are filled, each ended by CR LF; the empty parts
  // leave no blank lines.
  EXPECT_EQ(annCard->DataLines[2]->Text, u"1 Main St\r\nSpringfield\r\n");
  EXPECT_EQ(annCard->DataLines[3]->Kind, 1);
  EXPECT_EQ(annCard->DataLines[3]->TextColor, Color32(ThemeHyperlink));
  // The home address switch reloads with one more line.
  form.itemHomeAddress->Click();
  // The home address is inserted after the business address, at index 3, which makes six lines
  // seven. AddContact fills only its city, so the text is a single line.
  ASSERT_EQ(form.CardGrid->Cells()[0]->DataLines.size(), 7u);
  EXPECT_EQ(form.CardGrid->Cells()[0]->DataLines[3]->Text, u"Shelbyville\r\n");

  // Cards to list and back.
  form.CardGrid->SetCellSelected(form.CardGrid->Cells()[1].get(), true);
  form.CardGrid->SetFocusedCell(form.CardGrid->Cells()[1].get());
  form.SelectListFromCards();
  ASSERT_NE(form.vstContactsList->FocusedNode(), nullptr);
  EXPECT_EQ(form.Row(form.vstContactsList->FocusedNode())->Id, bob);
  EXPECT_EQ(dm->DatabaseState.CurrentContactID, bob);
  // The selection is cleared first because the list can hold several selected rows. The other
  // direction is tested here: focusing a row must move both the focus and the selection of the
  // cards.
  form.vstContactsList->ClearSelection();
  form.vstContactsList->SetSelected(ListNode(ann), true);
  form.vstContactsList->SetFocusedNode(ListNode(ann));
  EXPECT_EQ(form.CardGrid->FocusedCell()->ID, ann);
  EXPECT_TRUE(form.CardGrid->FocusedCell()->Selected);
  EXPECT_FALSE(form.CardGrid->Cells()[1]->Selected);

  // A double click on the cards edits the focused contact, else adds one.
  Editors.Log.clear();
  form.CardGrid->OnDoubleClick(form.CardGrid);
  form.CardGrid->SetFocusedCell(nullptr);
  form.CardGrid->OnDoubleClick(form.CardGrid);
  EXPECT_EQ(Editors.Log, (std::vector<std::string>{"open 3 " + std::to_string(ann), "open 3 -1"}));

  // The comments: loaded on tab 1, saved before another row shows.
  form.RecordTabs->SetTabIndex(1);
  EXPECT_EQ(form.CommentsContactId, ann);
  ASSERT_NE(form.NotesPane, nullptr);
  EXPECT_FALSE(form.NotesPane->rve->ReadOnly());
  // Stands in for typing. The modified mark is set after the load, as a change by the user would
  // do.
  form.NotesPane->LoadContentFromText(u"Met at the fair.");
  form.NotesPane->SetIsModified(true);
  form.UpdateActions();
  EXPECT_TRUE(form.actSaveComments->Visible());
  form.ShowRecordDetails(ann);
  EXPECT_TRUE(form.NotesPane->IsModified()) << "the same contact is not reloaded";
  dm->Table("Contacts").Locate("id", Variant(ann), {});
  dm->Table("Contacts").Edit();
  // A value other than 0 is planted here, so the later check for 0 proves that saving the comments
  // resets it.
  dm->Table("Contacts").SetDateTime("LastIndexTime", 5);
  dm->Table("Contacts").Post();
  form.vstContactsList->ClearSelection();
  form.vstContactsList->SetSelected(ListNode(bob), true);
  form.vstContactsList->SetFocusedNode(ListNode(bob));
  EXPECT_EQ(form.CommentsContactId, bob);
  TPlixDBTable& contacts = dm->Table("Contacts");
  // The window uses the same table, so the cursor may stand on another contact by now and has to
  // be put back on Ann. The text is searched for and not compared whole, since Body may hold more
  // than the plain words.
  ASSERT_TRUE(contacts.Locate("id", Variant(ann), {}));
  EXPECT_NE(contacts.GetWideString("Body").find(u"Met at the fair."), WideString::npos);
  EXPECT_EQ(contacts.GetDateTime("LastIndexTime"), 0);
  EXPECT_GT(contacts.GetDateTime("LastModificationTime"), 1);

  // Without "Edit Contacts" the comments are read-only and never saved.
  SetRight(35, false);
  // Ann is selected again so that the pane loads under the changed right. The comments are then
  // altered and the save handler is called directly, so the handler itself has to refuse and not
  // rely on a hidden command.
  form.vstContactsList->ClearSelection();
  form.vstContactsList->SetSelected(ListNode(ann), true);
  form.vstContactsList->SetFocusedNode(ListNode(ann));
  EXPECT_TRUE(form.NotesPane->rve->ReadOnly());
  form.NotesPane->LoadContentFromText(u"Changed");
  form.NotesPane->SetIsModified(true);
  form.actSaveCommentsExecute();
  ASSERT_TRUE(contacts.Locate("id", Variant(ann), {}));
  EXPECT_EQ(contacts.GetWideString("Body").find(u"Changed"), WideString::npos);
  SetRight(35, true);

  // Tab 2 lists the links; the record tabs' menu and positions.
  form.RecordTabs->SetTabIndex(2);
  EXPECT_TRUE(form.PanelTab3->Visible());
  EXPECT_FALSE(form.PanelTab2->Visible());
  form.RecordTabs->SetTabIndex(0);
  // The menu is filled when it opens and has two entries for the three tabs, starting with the
  // second tab. Entry 1 therefore belongs to tab 2, which is what its click hides.
  form.smRecordTabsPopup();
  ASSERT_EQ(form.smRecordTabs->Count(), 2);
  EXPECT_EQ(form.smRecordTabs->Items(0)->Caption(), u"Co&mments");
  form.smRecordTabs->Items(1)->Click();
  EXPECT_FALSE(form.RecordTabs->AdvTabs()->Items(2)->Visible());
  // Position 1 puts the tabs at the bottom, 2 at the left and 0 at the top. The left strip is 24
  // wide and hides the toolbar, so going back to 0 must show it again.
  form.SetRecordTabsPosition(1);
  EXPECT_EQ(form.PanelRecordTabs->Align(), alBottom);
  EXPECT_EQ(form.RecordTabs->Top(), 0);
  EXPECT_EQ(form.RecordTabs->Height(), 19);
  form.SetRecordTabsPosition(2);
  EXPECT_EQ(form.PanelRecordTabs->Align(), alLeft);
  EXPECT_EQ(form.PanelRecordTabs->Width(), 24);
  EXPECT_FALSE(form.tbRecordTabsToolbar->Visible());
  form.SetRecordTabsPosition(0);
  EXPECT_EQ(form.RecordTabs->Top(), 4);
  EXPECT_TRUE(form.tbRecordTabsToolbar->Visible());
}

// Writes pictures of both views in a dark and a light theme, with and without flag colours and
// with Cyrillic names. The test checks that the pictures can be made; it does not compare their
// pixels.
TEST_F(ContactsFormTest, PicturesOfTheListAndTheCards) {
  const Integer work = AddFolder(Top, u"Friends");
  AddContact(work, u"Lee, Ann", static_cast<TColor>(0xC0E0FF));
  AddContact(work, u"Novak, Petr");
  AddContact(work, u"Иванова, Мария");
  AddContact(work, u"Young, Kim", static_cast<TColor>(0xD0FFD0));
  for (const bool dark : {true, false}) {
    // The theme is set before the window of each round is made, so that the window takes its
    // colours from it. The mode goes back to the cards because the round before ended in the list.
    SetThemeColor(dark ? static_cast<TColor>(0x303030) : clBtnFace);
    dm->Settings.CurrentContactListViewMode = 0;
    TContactsForm& form = NewForm();
    form.Show();
    Choose(work);
    const std::string suffix = dark ? "_dark.png" : "_light.png";
    ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ContactsForm_cards" + suffix)));
    form.actListView->Execute();
    form.vstContactsList->SetSelected(form.vstContactsList->GetFirst(), true);
    ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ContactsForm_list" + suffix)));
  }
}

// Through the window's controls, across a close and a reopen of the
// database: a folder made and named in the tree, contacts stored through the
// data module's table, panes resized, a record tab and a letter chosen; all
// of it back afterwards.
TEST_F(ContactsFormTest, FoldersRowsAndLayoutSurviveAReopen) {
  // The list view is used because the row order and the sort direction are checked in it.
  dm->Settings.CurrentContactListViewMode = 1;
  TContactsForm& form = NewForm();
  form.Show();
  form.vstContactsTree->SetFocusedNode(form.vstContactsTree->GetFirst());
  // The navigator toolbar's second button is "Add New Sub Folder".
  TTBCustomItem* addButton = form.tbNavigator->Items()->Items(1);
  // Shows that the button runs the same command that the other tests execute directly, so the
  // click below goes the way a user would take.
  ASSERT_EQ(addButton->Action(), form.actNavAddSubFolder);
  form.UpdateActions();
  ASSERT_TRUE(addButton->Enabled());
  addButton->Click();
  ASSERT_TRUE(form.vstContactsTree->IsEditing());
  form.vstContactsTree->DefaultEditor()->SetText(u"Suppliers");
  ASSERT_TRUE(form.vstContactsTree->EndEditNode());
  // Finds a row only if the name typed in the tree reached the database when the edit ended. The
  // id links the two halves of the test, as tree nodes do not outlive the window.
  const Integer suppliers = Number(u"SELECT id AS N FROM Folders WHERE (FolderType = 601) AND (Name = \"Suppliers\");");
  ASSERT_GT(suppliers, 0);
  const Integer mill = AddContact(suppliers, u"Mill & Co");
  AddContact(suppliers, u"Acme");
  Choose(suppliers);
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Acme", u"Mill & Co"}));
  form.PanelContactsNav->SetWidth(240);
  form.PanelContactsDet->SetHeight(200);
  form.RecordTabs->SetTabIndex(2);
  form.ContactJumpBar->SetTabIndex(14);  // "M"
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Mill & Co"}));
  // Column 1 is sorted ascending by default, so one click stores a descending order that can be
  // told from the default after the reopen.
  form.HeaderClick(1);
  // The window is closed before the database, and its layout is saved at that point. Its close
  // also has to clear the global ContactsForm pointer, or other code would reach a freed window.
  CloseForm();
  EXPECT_EQ(ContactsForm, nullptr);

  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TContactsForm& again = NewForm();
  again.Show();
  TVirtualNode* node = dm->FindNodeById(again.vstContactsTree, suppliers);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(again.vstContactsTree->Text(node, 0), u"Suppliers");
  EXPECT_EQ(again.PanelContactsNav->Width(), 240);
  EXPECT_EQ(again.PanelContactsDet->Height(), 200);
  EXPECT_EQ(again.RecordTabIndex, 2);
  EXPECT_EQ(again.vstContactsList->Header()->SortDirection(), sdDescending);
  Choose(suppliers);
  // Both contacts are listed, in descending order: the sort direction was kept, while the new
  // window lists the folder without the letter filter.
  EXPECT_EQ(Listed(), (std::vector<WideString>{u"Mill & Co", u"Acme"}));
  again.vstContactsList->SetSelected(ListNode(mill), true);
  again.vstContactsList->SetFocusedNode(ListNode(mill));
  EXPECT_EQ(dm->DatabaseState.CurrentContactID, mill);
}

}  // namespace

// The built program: the contacts command opens the section's tab with this
// window in it, and the program's close saves the window's settings.
TEST(ContactsFormProgram, TheContactsTabOfTheRunningProgramShowsTheWindow) {
  // Uses no fixture, because the program runs as a process of its own with its own data module.
  // What it did can be seen only from its exit status, the picture and the files it leaves behind.
  TTestFolder folder("contactsprogram");
  const std::string picture = ShotFile("ContactsForm_program.png");
  // Removes the picture of an earlier run, which could otherwise satisfy the size check below.
  // Removing a file that does not exist is no error.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToContacts", picture);
  // An empty folder means that no program was started, so the test fails here with a hint about
  // the variable and does not go on to read the results.
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  // The browser window with the section's window in its page; an empty page
  // (the window not docked into it) gives a picture of a few kilobytes.
  EXPECT_GT(fs::file_size(picture), 20000u) << run.Output;
  // Read after the program has ended, because the section is written when its window closes.
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  EXPECT_TRUE(settings.KeyExists("Contacts")) << "the window was made and closed with the program";
}
