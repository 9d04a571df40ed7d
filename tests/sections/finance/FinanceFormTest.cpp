// The finance section window on a database made from the template: its
// frame and first show, settings as another reader sees them, the list
// layouts per folder type, the calls a chosen node causes, the folder
// commands with their questions, the flag markers, the record tabs and
// panels, pictures, a run through its controls across a reopen, and the
// running program's tab.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "sections/finance/FinanceTransStore.h"
#include "sections/finance/uFinanceForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// Records the list and card operations the data module calls, in order.
class TRecordingFinanceForm : public TFinanceForm {
public:
  using TFinanceForm::TFinanceForm;
  // One entry per call, with the argument or folder type after a space. The overrides note
  // themselves before they call the base, so a call made from within another one stands after it.
  std::vector<std::string> Calls;
  void LoadFolderList(const TFolderNodeData& Node) override {
    Calls.push_back("LoadFolderList " + std::to_string(Node.FolderType));
    TFinanceForm::LoadFolderList(Node);
  }
  void ShowRecordDetails(Integer Id) override {
    Calls.push_back("ShowRecordDetails " + std::to_string(Id));
    TFinanceForm::ShowRecordDetails(Id);
  }
  void SaveSpreadsheet() override {
    Calls.push_back("SaveSpreadsheet");
    TFinanceForm::SaveSpreadsheet();
  }
  void ShowTransactionLines(Integer Id) override {
    Calls.push_back("ShowTransactionLines " + std::to_string(Id));
    TFinanceForm::ShowTransactionLines(Id);
  }
  // The method has no argument, so the entry takes the folder type the data module holds at that
  // moment. This shows whether the save still ran under the folder being left.
  void SaveListLayout() override {
    Calls.push_back("SaveListLayout " + std::to_string(dm->ChosenFolders[SectionFinance].FolderType));
    TFinanceForm::SaveListLayout();
  }
  // Uses the same lookup as SaveListLayout. In a change from 1790 to 1730 the save notes 1790 and
  // the load 1730, so the chosen folder must have changed between the two.
  void LoadListLayout() override {
    Calls.push_back("LoadListLayout " + std::to_string(dm->ChosenFolders[SectionFinance].FolderType));
    TFinanceForm::LoadListLayout();
  }
  void CollapseDetailSplitter() override {
    Calls.push_back("CollapseDetailSplitter");
    TFinanceForm::CollapseDetailSplitter();
  }
};

// Each case gets its own folder, data module and database. The fixture owns the window until
// CloseForm lets it go.
class FinanceFormTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Has to come before the copy below, which takes Defaults.ds4 from the System folder this call
    // fills.
    MakeProgramDataModule(Folder);
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "finance.vxm");
    dm->Dialogs = &Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "finance.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  // The window goes before the data module it works with. The dialogs are a member of this
  // fixture, so the module lets go of them before it is deleted. The null test covers a SetUp that
  // ended early.
  void TearDown() override {
    delete Form;
    Form = nullptr;
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    // The theme colour is global and outlives a case, and one of the tests here changes it.
    SetThemeColor(clBtnFace);
    ShellTest::TearDown();
  }
  // Hands the window back as the type asked for, while Form keeps it as the base class; that is
  // how a test reaches Calls. A window still held is deleted, not closed, so a test that wants the
  // close to run calls CloseForm first.
  template <class TForm = TFinanceForm>
  TForm& NewForm() {
    delete Form;
    auto* form = new TForm(nullptr);
    Form = form;
    // As docked into its browser tab: without a border.
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 1000, 640);
    dm->SectionForms[static_cast<size_t>(SectionFinance)] = Form;
    return *form;
  }
  // Needs an open window, as Form is used without a test. The settings that a later window reads
  // back are written on this way.
  void CloseForm() {
    Form->Close();
    VclTest::RunPostedMessages();
    Form = nullptr;  // freed by its close
  }
  std::string Settings() const { return dm->Folders().SettingsFileName(); }
  // The query must name its result column N. A result of -1 means that no row came back; a COUNT
  // yields a row even for nothing, so there 0 and -1 stay apart.
  Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  static WideString N(Int64 V) { return UTF8Decode(IntToStr(V)); }
  // Gives 0 when the database has no finance root, which the first test relies on.
  Integer Top() { return dm->GetTopFolderId(1700); }
  // The range of types keeps folders of the same name in other sections out. The name goes into
  // the SQL as it stands, so it must not contain a quote.
  Integer FolderNamed(const WideString& Name) {
    return Number(u"SELECT id AS N FROM Folders WHERE Name = '" + Name + u"' AND FolderType >= 1700 AND FolderType "
                  u"< 1800;");
  }
  // Writes the record and leaves the tree alone. Tests that add folders while the window is open
  // reinitialise the parent node before they choose the new one.
  Integer AddFolder(Integer Parent, Integer Type, const WideString& Name) {
    return dm->AddFolderRecord(Parent, Type, Name, 57, Now(), 0, WideString(), false);
  }
  Integer AddTransaction(Integer FolderId, const char* FinanceType = "0") {
    TPlixDBTable& t = dm->Table("FinanceTrans");
    t.Append();
    t.SetInteger("FolderId", FolderId);
    t.SetString("FinanceType", FinanceType);
    t.SetWideString("Description", u"Row");
    t.Post();
    return t.GetInteger("id");
  }
  // A link names both its ends by id and type. In these tests 81000 goes with the ids of
  // transactions and 82000 with the folder ids of spreadsheets.
  void AddLink(Integer FromId, Integer FromType, Integer ToId, Integer ToType) {
    TPlixDBTable& t = dm->Table("Links");
    t.Append();
    t.SetInteger("FromId", FromId);
    t.SetInteger("FromIdType", FromType);
    t.SetInteger("ToId", ToId);
    t.SetInteger("ToIdType", ToType);
    t.Post();
  }
  // A folder without a row gives -1, which matches none of the positions the tests expect, as
  // those count from 1.
  Integer FolderOrder(Integer Id) {
    TPlixDBTable& t = dm->Table("Folders");
    return t.Locate("id", Variant(Id), {}) ? t.GetInteger("order") : -1;
  }
  // The copy without any finance folder, opened again so that the data
  // module finds none of the defaults.
  void RemoveFinanceFolders() {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"DELETE FROM Folders WHERE FolderType >= 1700 AND FolderType < 1800;");
    q.ExecSQL();
    // Copied before the close, so that the reopening does not depend on what closing does to the
    // setting.
    const WideString file = dm->Settings.CurrentDatabaseFileName;
    dm->CloseDatabase();
    ASSERT_TRUE(dm->OpenDatabaseByName(file));
  }
  TVirtualNode* Node(Integer Id) { return dm->FindNodeById(Form->vstFinanceTree, Id); }
  void Choose(Integer Id) { ASSERT_NE(dm->SelectNodeById(Form->vstFinanceTree, Id), nullptr) << Id; }
  const TFolderNodeData* Data(TVirtualNode* N) { return Form->vstFinanceTree->GetNodeRecord<TFolderNodeData>(N); }
  // The names come in the order of the tree, so a comparison with a vector checks the order as
  // well as the presence.
  std::vector<WideString> ChildNames(TVirtualNode* Parent) {
    std::vector<WideString> names;
    for (Cardinal i = 0; i < Parent->ChildCount(); ++i) names.push_back(Data(Parent->Child(i))->Name);
    return names;
  }

  TTestFolder Folder{"financeform"};
  TScriptedDialogs Dialogs;
  TFinanceForm* Form = nullptr;
};

// Begins on a database without finance folders, so making the window has to add the root and its
// five children. A second window then has to find them and add none.
TEST_F(FinanceFormTest, TheFrameTheDefaultFoldersAndTheFirstShow) {
  RemoveFinanceFolders();
  // Shows that the removal worked, so the folders found in the tree below were added when the
  // window was made.
  ASSERT_EQ(Top(), 0);
  TFinanceForm& form = NewForm();
  // Making the window sets this global, and closing it sets the global back to null, as checked
  // further down.
  EXPECT_EQ(FinanceForm, &form);
  EXPECT_EQ(form.Caption(), u"Vellumix  - Finance");
  EXPECT_EQ(form.vstFinanceTree->Tag(), 12);
  TVirtualNode* root = form.vstFinanceTree->GetFirst();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(form.vstFinanceTree->RootNodeCount(), 1u);
  EXPECT_EQ(Data(root)->Name, u"Finance");
  EXPECT_EQ(Data(root)->FolderType, 1700);
  EXPECT_EQ(Data(root)->ImageIndex, 42);
  EXPECT_EQ(Data(root)->id, Top());
  EXPECT_TRUE(form.vstFinanceTree->Expanded(root));
  // These names are not the template's: it has "Finance Folder" where the defaults have
  // "Transactions" and "General".
  const std::vector<WideString> defaults = {u"Transactions", u"Credits/Sales", u"Debits/Purchases", u"Banking",
                                            u"General"};
  EXPECT_EQ(ChildNames(root), defaults);
  std::vector<Integer> types;
  for (Cardinal i = 0; i < root->ChildCount(); ++i) types.push_back(Data(root->Child(i))->FolderType);
  // The first and the last child share the type 1790, so the types are compared in the order of
  // the children.
  EXPECT_EQ(types, (std::vector<Integer>{1790, 1760, 1770, 1780, 1790}));
  // Taken after the defaults were added, to be compared with the count once a second window has
  // been made.
  const Integer folders = Number(u"SELECT COUNT(*) AS N FROM Folders;");
  // The jump bar: built, hidden, and not yet listening.
  ASSERT_EQ(form.TransactionJumpBar->AdvTabs()->Count(), 28);
  // The 28 tabs are two plus the alphabet: ALL at 0, 123 at 1, and the letters from A at 2 to Z at
  // 27.
  EXPECT_EQ(form.TransactionJumpBar->AdvTabs()->Items(0)->Caption(), u"ALL");
  EXPECT_EQ(form.TransactionJumpBar->AdvTabs()->Items(1)->Caption(), u"123");
  EXPECT_EQ(form.TransactionJumpBar->AdvTabs()->Items(2)->Caption(), u"A");
  EXPECT_EQ(form.TransactionJumpBar->AdvTabs()->Items(27)->Caption(), u"Z");
  EXPECT_FALSE(form.TransactionJumpBar->Visible());
  EXPECT_FALSE(static_cast<bool>(form.TransactionJumpBar->OnChange));
  const char16_t* tabs[] = {u"Finance &Details", u"&Transactions", u"All &Related Links"};
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(form.RecordTabs->AdvTabs()->Items(i)->Caption(), tabs[i]);
  EXPECT_EQ(form.PanelFinanceNav->Width(), 189);
  EXPECT_EQ(form.PanelFinanceDet->Height(), 162);
  EXPECT_EQ(form.vstFinanceList->Header()->Columns()->Count(), 32);
  EXPECT_EQ(form.vstTrans->Header()->Columns()->Count(), 15);
  ASSERT_NE(form.NotesPane, nullptr);
  EXPECT_EQ(form.NotesPane->Parent(), form.PanelTab2);
  EXPECT_FALSE(form.PanelSpreadSheet->Visible());
  EXPECT_EQ(form.TemplatePaths.size(), 5u);
  EXPECT_NE(form.TemplatePaths[4].find("PreviewCards/Finance/SpreadSheetDetails.html"), std::string::npos);

  // The first show selects the remembered top-level node and only then
  // listens to the jump bar.
  dm->DatabaseState.LastFinanceFolderId = Top();
  form.Show();
  EXPECT_TRUE(static_cast<bool>(form.TransactionJumpBar->OnChange));
  EXPECT_EQ(form.vstFinanceTree->FocusedNode(), root);
  EXPECT_EQ(dm->ChosenFolders[SectionFinance].FolderType, 1700);
  // Goes through OnChange, which the show has just connected; without the handler JumpBarTab would
  // not follow to 3.
  form.TransactionJumpBar->SetTabIndex(3);
  EXPECT_EQ(form.JumpBarTab, 3);
  // A second window on the same database adds no folder.
  CloseForm();
  EXPECT_EQ(FinanceForm, nullptr);
  TFinanceForm& again = NewForm();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders;"), folders);
  EXPECT_EQ(ChildNames(again.vstFinanceTree->GetFirst()), defaults);
}

// The template brings finance folders of its own, so the count has to be equal before and after.
// None of the defaults is added beside them, not even "General", which the template lacks.
TEST_F(FinanceFormTest, ADatabaseWithTheDefaultFoldersGetsNoMore) {
  const Integer folders = Number(u"SELECT COUNT(*) AS N FROM Folders;");
  TFinanceForm& form = NewForm();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders;"), folders);
  TVirtualNode* root = form.vstFinanceTree->GetFirst();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Data(root)->Name, u"Finance");
  EXPECT_EQ(ChildNames(root),
            (std::vector<WideString>{u"Credits/Sales", u"Debits/Purchases", u"Banking", u"Finance Folder"}));
}

// Builds one window under the light colour and one under the dark. The colour is set before the
// window is made, and the expected shades are computed from the theme's own colour.
TEST_F(FinanceFormTest, ThemeProbesCustomLabelsAndPictures) {
  TAppSettings& a = dm->Settings;
  // Seven labels are emptied and two are set, so a label that lands in the wrong column shows.
  for (WideString* label : {&a.GenFinancelabCustomDate2, &a.GenFinancelabCustomDate3, &a.GenFinancelabCustomAmount1,
                            &a.GenFinancelabCustomAmount3, &a.GenFinancelabCustomText1, &a.GenFinancelabCustomText2,
                            &a.GenFinancelabCustomText3})
    *label = WideString();
  a.GenFinancelabCustomDate1 = u"Due";
  a.GenFinancelabCustomAmount2 = u"Paid";
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    SetThemeColor(dark ? 0x303030 : clBtnFace);
    TFinanceForm& form = NewForm();
    form.Show();
    EXPECT_EQ(form.PanelRecordTabs->Color(), ShiftColor(ThemeBtnFace, -32));
    EXPECT_EQ(form.vstFinanceTree->Color(), ShiftColor(ThemeBtnFace, 8));
    EXPECT_EQ(form.PanelTotals->Color(), ThemeBtnFace);
    EXPECT_EQ(form.smiGroupBy->FontSettings().Color, ThemeHyperlink);
    EXPECT_EQ(form.cbQuickSearchField->FontSettings().Color, ThemeHyperlink);
    EXPECT_EQ(form.smiQuickSearchOperator->FontSettings().Color, ThemeHyperlink);
    TVirtualTreeColumns* columns = form.vstFinanceList->Header()->Columns();
    EXPECT_EQ(columns->Items(11)->Text(), u"Due");
    EXPECT_EQ(columns->Items(11)->Hint(), u"Due");
    EXPECT_EQ(columns->Items(15)->Text(), u"Paid");
    // Date1 stands in column 11 and Amount2 in 15, so the seven emptied labels belong to the other
    // columns from 12 to 19. An empty label has to clear the heading and the hint alike.
    for (const Integer empty : {12, 13, 14, 16, 17, 18, 19}) {
      EXPECT_EQ(columns->Items(empty)->Text(), u"") << empty;
      EXPECT_EQ(columns->Items(empty)->Hint(), u"") << empty;
    }
    // Columns 10 and 20 border the custom ones and must keep their own headings.
    EXPECT_EQ(columns->Items(10)->Text(), u"Importance");
    EXPECT_EQ(columns->Items(20)->Text(), u"Type");
    // A pixel of the record-tabs strip between its tabs and its toolbar,
    // and one in the tree's empty area below its nodes.
    {
      TBitmap strip;
      ASSERT_TRUE(VclTest::Grab(form.PanelRecordTabs, strip));
      // By the layout the record-tabs test expects at the top, the tabs begin at 2 and are as wide
      // as the strip less the toolbar less 8. They end 6 pixels short of the toolbar's width, so 3
      // pixels short falls into the gap.
      const Integer x = form.PanelRecordTabs->Width() - form.tbRecordTabsToolbar->Width() - 3;
      EXPECT_EQ(strip.Canvas()->Pixel(x, 12), ShiftColor(ThemeBtnFace, -32));
      TBitmap tree;
      ASSERT_TRUE(VclTest::Grab(form.vstFinanceTree, tree));
      // 40 pixels up from the lower edge lies below the few nodes of the tree, where its own
      // background shows.
      EXPECT_EQ(tree.Canvas()->Pixel(10, form.vstFinanceTree->Height() - 40), ShiftColor(ThemeBtnFace, 8));
    }
    const std::string picture = ShotFile(std::string("FinanceForm_") + (dark ? "dark" : "light") + ".png");
    ASSERT_TRUE(VclTest::GrabPng(&form, picture));
    if (dark) {
      form.SpTBXItem53Click(1);
      ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("FinanceForm_tabs_bottom.png")));
    }
    // Closed within the round, so that the next window is built after the colour has changed.
    CloseForm();
  }
}

// No settings have been written and the window is not shown, so these are the values that making
// it leaves behind. The later tests that toggle an action start from them.
TEST_F(FinanceFormTest, SettingsWithoutTheSectionKeepTheDesignedState) {
  TFinanceForm& form = NewForm();
  EXPECT_EQ(form.vstFinanceList->Header()->SortColumn(), 5);
  EXPECT_EQ(form.vstFinanceList->Header()->SortDirection(), sdAscending);
  EXPECT_EQ(form.GroupColumn, -1);
  EXPECT_TRUE(form.actBackColourOfTransaction->Checked());
  EXPECT_FALSE(form.actBackColourOfType->Checked());
  EXPECT_FALSE(form.actBackColourOfCategory->Checked());
  EXPECT_FALSE(form.actBackColourOfGrid->Checked());
  EXPECT_TRUE(form.actHighlightCurrentBalance->Checked());
  EXPECT_FALSE(form.actExpandAllGroups->Checked());
  EXPECT_EQ(form.SearchOperatorCaption, u"Contains");
  EXPECT_EQ(form.SearchFieldCaption, u"Reference");
  EXPECT_TRUE(form.QuickSearchHistory.empty());
}

// Three windows follow one another on one settings file. The first writes by closing, the second
// reads and closes with its detail panel collapsed, and the third must still know the height 210.
TEST_F(FinanceFormTest, SettingsAsAnotherReaderSeesThemAndReadBack) {
  TFinanceForm& form = NewForm();
  form.Show();
  form.PanelFinanceDet->SetHeight(210);
  form.PanelFinanceNav->SetWidth(230);
  form.QuickSearchHistory = {u"newest", u"middle", u"oldest"};
  form.GroupColumn = 3;
  // Both actions toggle. Highlighting starts on and goes off, and the grid's back colour starts
  // off and goes on, so each differs from its designed state when it is read back.
  form.actHighlightCurrentBalance->Execute();
  form.actBackColourOfGrid->Execute();
  form.SearchFieldCaption = u"Payee";
  form.SearchFieldTag = 4;
  CloseForm();

  // Collapsed at the second close: the height stays the one written before.
  TFinanceForm& second = NewForm();
  second.Show();
  EXPECT_EQ(second.PanelFinanceDet->Height(), 210);
  EXPECT_EQ(second.PanelFinanceNav->Width(), 230);
  EXPECT_EQ(second.QuickSearchHistory, (std::vector<WideString>{u"newest", u"middle", u"oldest"}));
  EXPECT_EQ(second.GroupColumn, 3);
  EXPECT_FALSE(second.actHighlightCurrentBalance->Checked());
  EXPECT_TRUE(second.actBackColourOfGrid->Checked());
  EXPECT_EQ(second.cbQuickSearchField->Caption(), u"Payee");
  EXPECT_EQ(second.cbQuickSearchField->Tag(), 4);
  second.actShowRecordCard->Execute();
  EXPECT_TRUE(second.SplitterFinanceDet->Collapsed());
  // Taken before the close, because the list's layout is saved under the type of the folder chosen
  // at that time.
  const std::string prefix = std::to_string(dm->ChosenFolders[SectionFinance].FolderType) + ".";
  CloseForm();

  const std::string script = Folder / "read.py";
  // RawConfigParser leaves percent signs alone, strict=False accepts repeated keys, and
  // optionxform=str keeps the letter case. The items come out in the order of the file, which the
  // sequence check below needs.
  std::ofstream(script) << "import configparser, sys\n"
                           "c = configparser.RawConfigParser(strict=False)\n"
                           "c.optionxform = str\n"
                           "c.read(sys.argv[1], encoding='utf-8')\n"
                           "for k, v in c['Finance'].items(): print(k + '=' + v)\n";
  FILE* pipe = popen(("python3 '" + script + "' '" + Settings() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> order;
  std::map<std::string, std::string> read;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    const auto eq = l.find('=');
    // order keeps the keys as they follow one another, and read keeps their values; a plain map
    // would lose the sequence.
    order.push_back(l.substr(0, eq));
    read[l.substr(0, eq)] = l.substr(eq + 1);
  }
  // The exit status is known once the pipe has been read to its end. A script that found no
  // Finance section ends with an error and fails here.
  ASSERT_EQ(pclose(pipe), 0);
  // The keys in the order they are written (the list's columns in between).
  const std::vector<std::string> sequence = {
      "ss.ShowGrid", "ss.ShowHeaders", "ss.ShowPageNavBar", "groupbycolumn", "ExpandAllGroups", "FlagMark.tag",
      "PanelSectionHeader.visible", "StatusBar.visible", "RecordTabs.index", prefix + "vstFinanceList.ListViewColWid.0",
      prefix + "vstFinanceList.Header.SortColumn", "vstFinanceLinks.ListViewColWid.0", "vstTrans.ListViewColWid.0",
      "vstTrans.Header.SortDirection", "PanelFinanceDet.height", "SplitterFinanceDet.shrunken",
      "PanelFinanceNav.width", "SplitterFinance.shrunken", "MRUQuickSearchs.Count", "MRUQuickSearch0",
      "MRUQuickSearch2", "HighlightCurrentBalance", "GridFieldsSearchTerm.text", "GridSearchOperator",
      "GridSearchField", "GridSearchOperator.caption", "GridSearchField.caption", "ShowBackColourOfType",
      "ShowBackColourOfCategory", "ShowBackColourOfTransaction", "ShowBackColourOfGrid"};
  size_t at = 0;
  for (const std::string& key : sequence) {
    // The search begins where the last key was found. Other keys may stand in between, but one
    // that comes earlier in the file than its predecessor is not found.
    const auto found = std::find(order.begin() + static_cast<std::ptrdiff_t>(at), order.end(), key);
    ASSERT_NE(found, order.end()) << key << " missing or out of order";
    at = static_cast<size_t>(found - order.begin());
  }
  const std::map<std::string, std::string> expected = {
      {"SplitterFinanceDet.shrunken", "1"}, {"PanelFinanceDet.height", "210"},
      {"PanelFinanceNav.width", "230"},     {"SplitterFinance.shrunken", "0"},
      {"MRUQuickSearchs.Count", "3"},       {"MRUQuickSearch0", "newest"},
      {"MRUQuickSearch2", "oldest"},        {"groupbycolumn", "3"},
      {"HighlightCurrentBalance", "0"},     {"ShowBackColourOfGrid", "1"},
      {"GridSearchField.caption", "Payee"}, {"GridSearchOperator.caption", "Contains"},
      {prefix + "vstFinanceList.Header.SortColumn", "5"}};
  // Indexing with a key the file lacks gives an empty text, which then differs from the expected
  // value and names the key.
  for (const auto& [key, value] : expected) EXPECT_EQ(read[key], value) << key;
  EXPECT_EQ(read.count("Top"), 0u) << "a docked window writes no position";

  // The third window opens the details again at the height kept.
  TFinanceForm& third = NewForm();
  third.Show();
  // The panel is collapsed here, so its present height says nothing; the splitter's restore size
  // is what it will open to.
  EXPECT_TRUE(third.SplitterFinanceDet->Collapsed());
  EXPECT_EQ(third.SplitterFinanceDet->RestoreSize(), 210);
}

// Leaving a folder stores the layout under the type being left, and the new type's layout is
// loaded after that. The width 144 and sort column 9 of the sales folder must come back after
// banking was set to 33 and 27.
TEST_F(FinanceFormTest, EachFolderKindKeepsItsOwnListLayout) {
  TFinanceForm& form = NewForm();
  form.Show();
  const Integer sales = FolderNamed(u"Credits/Sales");
  const Integer banking = FolderNamed(u"Banking");
  Choose(sales);
  EXPECT_EQ(dm->ChosenFolders[SectionFinance].FolderType, 1760);
  form.vstFinanceList->Header()->Columns()->Items(1)->SetWidth(144);
  form.vstTrans->Header()->Columns()->Items(2)->SetWidth(99);
  form.vstFinanceList->Header()->SetSortColumn(9);
  Choose(banking);
  EXPECT_EQ(dm->ChosenFolders[SectionFinance].FolderType, 1780);
  // Banking had nothing stored: the sales layout stays on screen.
  form.vstFinanceList->Header()->Columns()->Items(1)->SetWidth(33);
  form.vstFinanceList->Header()->SetSortColumn(27);
  Choose(sales);
  EXPECT_EQ(form.vstFinanceList->Header()->Columns()->Items(1)->Width(), 144);
  EXPECT_EQ(form.vstFinanceList->Header()->SortColumn(), 9);
  EXPECT_EQ(form.vstTrans->Header()->Columns()->Items(2)->Width(), 99);
  Choose(banking);
  EXPECT_EQ(form.vstFinanceList->Header()->Columns()->Items(1)->Width(), 33);
  EXPECT_EQ(form.vstFinanceList->Header()->SortColumn(), 27);
  // Read while the window is still open, so the layouts must have been written when the folders
  // were changed and not just at the close.
  TplixRegistry s(Settings());
  ASSERT_TRUE(s.OpenKey("Finance", false));
  EXPECT_EQ(s.ReadInteger("1760.vstFinanceList.ListViewColWid.1"), 144);
  EXPECT_EQ(s.ReadInteger("1760.vstTrans.ListViewColWid.2"), 99);
  EXPECT_EQ(s.ReadInteger("1780.vstFinanceList.ListViewColWid.1"), 33);
  EXPECT_EQ(s.ReadInteger("1760.groupbycolumn"), -1);
}

// The recorded calls are compared as whole lists, so a call that is added, dropped or moved fails
// the test.
TEST_F(FinanceFormTest, TheCallsAChosenNodeCauses) {
  const Integer top = Top();
  ASSERT_GT(top, 0);
  // The folders are made before the window, so its tree loads them without a reinitialised parent.
  const Integer sheet = AddFolder(top, 1740, u"Budget");
  const Integer general = FolderNamed(u"Finance Folder");
  const Integer user = AddFolder(general, 1730, u"Travel");
  const Integer deleted = AddFolder(top, 5700, u"Deleted Items");
  TRecordingFinanceForm& form = NewForm<TRecordingFinanceForm>();
  form.Show();
  form.Calls.clear();
  // Sets up a known start whatever the first show chose. The general folder, of type 1790, is
  // chosen next and its calls are thrown away, so the first list checked holds just what leaving
  // it for the user folder causes.
  dm->ChosenFolders[SectionFinance].FolderType = 1700;
  dm->DatabaseState.CurrentFinanceTransID = 77;
  dm->SelectNodeById(form.vstFinanceTree, general);
  form.Calls.clear();
  Choose(user);
  // The layout of 1790 is saved before that of 1730 is loaded, and the rows come after the layout.
  // The two calls with -1 empty the lines and the card, as no record is chosen yet.
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"SaveSpreadsheet", "SaveListLayout 1790", "LoadListLayout 1730",
                                                  "LoadFolderList 1730", "ShowTransactionLines -1",
                                                  "ShowRecordDetails -1"}));
  EXPECT_EQ(dm->DatabaseState.LastFinanceFolderId, user);
  EXPECT_EQ(dm->CurrentFinanceFolderType, 1730);
  EXPECT_EQ(form.RecordTabs->AdvTabs()->Items(0)->Caption(), u"&Details");
  form.Calls.clear();
  Choose(top);
  // Going to the top folder neither saves nor loads a layout, unlike the change between the two
  // folders before.
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"SaveSpreadsheet", "LoadFolderList 1700", "ShowTransactionLines -1",
                                                  "ShowRecordDetails -1"}));
  EXPECT_EQ(dm->ChosenFolders[SectionFinance].FolderName, u"");
  EXPECT_EQ(dm->CurrentFinanceFolderType, 1700);
  form.Calls.clear();
  // The detail panel is collapsed before anything else happens. No layout is saved, as the top
  // folder is being left, and none is loaded for the sheet.
  Choose(sheet);
  // The sheet's card, shown by the list fill, is not emptied afterwards.
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"CollapseDetailSplitter", "SaveSpreadsheet", "LoadFolderList 1740"}));
  EXPECT_TRUE(form.SplitterFinanceDet->Collapsed());
  EXPECT_TRUE(form.PanelSpreadSheet->Visible());
  EXPECT_FALSE(form.PanelTrans->Visible());
  // The folder's id also serves as the id of the spreadsheet.
  EXPECT_EQ(dm->DatabaseState.CurrentSpreadSheetID, sheet);
  form.Calls.clear();
  Choose(deleted);
  // The deleted-items folder loads nothing: the spreadsheet page stays.
  EXPECT_EQ(form.Calls, (std::vector<std::string>{"SaveSpreadsheet", "SaveListLayout 1740", "LoadListLayout 5700",
                                                  "LoadFolderList 5700", "ShowTransactionLines -1",
                                                  "ShowRecordDetails -1"}));
  EXPECT_TRUE(form.PanelSpreadSheet->Visible());
}

// The list of cases grows while it is walked: the folder added under Banking is appended, so that
// a sub-folder of a sub-folder is tried too.
TEST_F(FinanceFormTest, NewSubFoldersTakeTheKindOfTheirParent) {
  TFinanceForm& form = NewForm();
  form.Show();
  const Integer banking = FolderNamed(u"Banking");
  const Integer sales = FolderNamed(u"Credits/Sales");
  const Integer purchases = FolderNamed(u"Debits/Purchases");
  const Integer general = FolderNamed(u"Finance Folder");
  struct TCase {
    Integer Parent;
    Integer Type;
  };
  std::vector<TCase> cases = {{banking, 1785}, {sales, 1765}, {purchases, 1775}, {general, 1730}, {Top(), 1730}};
  for (size_t i = 0; i < cases.size(); ++i) {
    // A copy and not a reference, because the push_back at the end of the round may move the
    // elements of the vector.
    const TCase c = cases[i];
    SCOPED_TRACE(c.Parent);
    Choose(c.Parent);
    TVirtualNode* parent = form.vstFinanceTree->FocusedNode();
    const Cardinal before = parent->ChildCount();
    // The expected name is built with 1730 whatever the parent's type, and with the place the new
    // child will take: a parent with three children asks for number 4.
    const WideString name = dm->MakeNewFolderName(1730, static_cast<Integer>(before) + 1);
    // Brings the actions up to date with the folder just chosen; without it the checks would read
    // the state left by the one before.
    form.UpdateActions();
    EXPECT_FALSE(form.actNavAddFolder->Visible());
    EXPECT_FALSE(form.actNavAddFolder->Enabled());
    ASSERT_TRUE(form.actNavAddSubFolder->Enabled());
    form.actNavAddSubFolder->Execute();
    // The command may leave the new node open for renaming. Ending the edit lets the round go on
    // with a settled name.
    if (form.vstFinanceTree->IsEditing()) form.vstFinanceTree->EndEditNode();
    ASSERT_EQ(parent->ChildCount(), before + 1);
    TVirtualNode* added = form.vstFinanceTree->FocusedNode();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Data(added)->FolderType, c.Type);
    // The pattern may hold the time: the name is the one made just before or
    // just after the command.
    const WideString after = dm->MakeNewFolderName(1730, static_cast<Integer>(before) + 1);
    EXPECT_TRUE(Data(added)->Name == name || Data(added)->Name == after) << UTF8Encode(Data(added)->Name);
    // Asks the table as well as the node, so the stored type is checked and not just the one on
    // screen.
    EXPECT_EQ(Number(u"SELECT FolderType AS N FROM Folders WHERE id = " + N(Data(added)->id) + u";"), c.Type);
    // A sub-folder of the new one is of the same kind.
    if (i == 0) cases.push_back({Data(added)->id, 1785});
  }
  // Rename and delete only for user folders and spreadsheets.
  for (const Integer fixed : {Top(), banking, sales, general}) {
    Choose(fixed);
    form.UpdateActions();
    EXPECT_FALSE(form.actNavRename->Enabled()) << fixed;
    EXPECT_FALSE(form.actNavDelete->Enabled()) << fixed;
    EXPECT_FALSE(form.actFlagSelectedItem->Enabled()) << fixed;
  }
  // A banking type beneath the general folder: the commands go by the folder's own type, not by
  // that of its parent.
  const Integer user = AddFolder(general, 1785, u"Savings");
  form.vstFinanceTree->ReinitNode(Node(general), false);
  Choose(user);
  form.UpdateActions();
  EXPECT_TRUE(form.actNavRename->Enabled());
  EXPECT_TRUE(form.actNavDelete->Enabled());
  EXPECT_TRUE(form.actFlagSelectedItem->Enabled());
  EXPECT_FALSE(form.actNavRefresh->Enabled());
}

// The order at the start is Credits/Sales, Debits/Purchases, Banking, Finance Folder. One move up
// gives Banking 2 and Debits/Purchases 3; two moves down then give Banking 4 and Finance Folder 3.
TEST_F(FinanceFormTest, MovingAFolderRenumbersItsSiblings) {
  TFinanceForm& form = NewForm();
  form.Show();
  const Integer banking = FolderNamed(u"Banking");
  Choose(banking);
  form.UpdateActions();
  ASSERT_TRUE(form.actNavMoveUp->Enabled());
  form.actNavMoveUp->Execute();
  EXPECT_EQ(ChildNames(form.vstFinanceTree->GetFirst()),
            (std::vector<WideString>{u"Credits/Sales", u"Banking", u"Debits/Purchases", u"Finance Folder"}));
  EXPECT_EQ(FolderOrder(banking), 2);
  EXPECT_EQ(FolderOrder(FolderNamed(u"Debits/Purchases")), 3);
  form.actNavMoveDown->Execute();
  form.actNavMoveDown->Execute();
  EXPECT_EQ(FolderOrder(banking), 4);
  EXPECT_EQ(FolderOrder(FolderNamed(u"Finance Folder")), 3);
  // Banking is last now, and the down command goes off once the actions are brought up to date.
  form.UpdateActions();
  EXPECT_FALSE(form.actNavMoveDown->Enabled());
}

// Projects holds Old, and Old holds the spreadsheet Costs. Keep is a sibling with a transaction
// and a link of its own, both of which must survive.
TEST_F(FinanceFormTest, DeletingAFolderTakesItsWholeSubtree) {
  TFinanceForm& form = NewForm();
  form.Show();
  const Integer general = FolderNamed(u"Finance Folder");
  const Integer a = AddFolder(general, 1730, u"Projects");
  const Integer b = AddFolder(a, 1730, u"Old");
  const Integer sheet = AddFolder(b, 1740, u"Costs");
  const Integer keep = AddFolder(general, 1730, u"Keep");
  // One transaction lies in Projects and two in Old, which makes the 3 records of the second
  // question.
  const Integer ta = AddTransaction(a);
  const Integer tb1 = AddTransaction(b);
  AddTransaction(b);
  const Integer tk = AddTransaction(keep);
  // The records to be deleted stand at either end of a link: ta and the sheet where it starts, tb1
  // where it leads to. The fourth link belongs to the transaction that stays.
  AddLink(ta, 81000, 5, 60000);
  AddLink(9, 60000, tb1, 81000);
  AddLink(sheet, 82000, 7, 60000);
  AddLink(tk, 81000, 5, 60000);
  form.vstFinanceTree->ReinitNode(Node(general), false);
  Choose(a);
  // Sub-folders not loaded yet: the question comes all the same.
  Dialogs.Answers = {mrSecondButton};
  // Calls the handler itself and not the action, so the test does not depend on the action being
  // enabled.
  form.actNavDeleteExecute();
  // The second button cancels, so the chain ends after one question and the folder's row is still
  // there.
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text,
            u"This folder contains sub-folder. Deleting this folder will also remove the sub-folders. Are you sure "
            u"you want to continue?");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"Continue to &Delete", u"&Cancel"}));
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(a) + u";"), 1);
  // The count covers the subtree.
  Dialogs.Questions.clear();
  // One answer for each question: go on in spite of the sub-folders, then delete the folder.
  Dialogs.Answers = {mrFirstButton, mrFirstButton};
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(Dialogs.Questions[1].Text,
            u"Projects (Contains 3 records)\r\n\r\nAre you sure you want to delete this folder and all 3 records "
            u"residing in this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(Dialogs.Questions[1].Buttons, (std::vector<WideString>{u"&Delete Folder", u"&Cancel"}));
  EXPECT_EQ(Node(a), nullptr);
  for (const Integer gone : {a, b, sheet})
    EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(gone) + u";"), 0) << gone;
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans WHERE FolderId IN (" + N(a) + u"," + N(b) + u");"), 0);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM SpreadSheets WHERE SpreadSheetId = " + N(sheet) + u";"), 0);
  // Counts links with a transaction at either end or a spreadsheet at the start. Four such links
  // were laid, and the one of the kept transaction remains.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE (FromIdType = 81000 OR ToIdType = 81000 OR FromIdType = "
                   u"82000);"),
            1);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans WHERE id = " + N(tk) + u";"), 1);
  // The node above is chosen.
  ASSERT_NE(form.vstFinanceTree->FocusedNode(), nullptr);
  EXPECT_EQ(Data(form.vstFinanceTree->FocusedNode())->id, general);
}

// One folder for each course a deletion can take: no records, one record, a spreadsheet with a
// sub-item, and two records with the confirmation switched off.
TEST_F(FinanceFormTest, DeleteQuestionsAndTheSwitchedOffConfirmation) {
  TFinanceForm& form = NewForm();
  form.Show();
  const Integer general = FolderNamed(u"Finance Folder");
  const Integer empty = AddFolder(general, 1730, u"Empty");
  const Integer one = AddFolder(general, 1765, u"One");
  const Integer quick = AddFolder(general, 1775, u"Quick");
  AddTransaction(one);
  AddTransaction(quick);
  AddTransaction(quick);
  const Integer sheet = AddFolder(general, 1740, u"Plan");
  AddFolder(sheet, 1730, u"Under the sheet");
  form.vstFinanceTree->ReinitNode(Node(general), false);

  Choose(empty);
  Dialogs.Answers = {mrSecondButton};
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text,
            u"Empty\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to "
            u"retrieve it.");
  EXPECT_NE(Node(empty), nullptr) << "cancelled";

  Choose(one);
  // Questions are collected from call to call, so the list is emptied before a command whose
  // questions are counted.
  Dialogs.Questions.clear();
  Dialogs.Answers = {mrFirstButton};
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text,
            u"One (Contains 1 record)\r\n\r\nAre you sure you want to delete this folder and the 1 record residing "
            u"in this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans WHERE FolderId = " + N(one) + u";"), 0);
  EXPECT_EQ(Node(one), nullptr);

  // A spreadsheet with sub-items is refused; nothing is deleted.
  Choose(sheet);
  Dialogs.Questions.clear();
  // No new answer is supplied: the refusal is a message, so Questions has to stay empty while
  // Messages gets one entry.
  form.actNavDeleteExecute();
  EXPECT_TRUE(Dialogs.Questions.empty());
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"Any SpreadSheet that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this SpreadSheet.");
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(sheet) + u";"), 1);

  // Switched off: deleted at once, with its transactions.
  dm->Settings.ConfirmDeleteItem = false;
  Choose(quick);
  form.actNavDeleteExecute();
  EXPECT_TRUE(Dialogs.Questions.empty());
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans WHERE FolderId = " + N(quick) + u";"), 0);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(quick) + u";"), 0);
}

// A spreadsheet without sub-items gets a single question with its own wording and button. Agreeing
// takes the tree node, the row in SpreadSheets and the link that starts at the sheet.
TEST_F(FinanceFormTest, ASpreadsheetIsDeletedWithItsSheetAndLinks) {
  TFinanceForm& form = NewForm();
  form.Show();
  const Integer general = FolderNamed(u"Finance Folder");
  const Integer sheet = AddFolder(general, 1740, u"Forecast");
  AddLink(sheet, 82000, 3, 60000);
  form.vstFinanceTree->ReinitNode(Node(general), false);
  Choose(sheet);
  Dialogs.Answers = {mrFirstButton};
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text,
            u"Forecast\r\n\r\nAre you sure you want to delete this SpreadSheet? Once deleted, you will not be able "
            u"to retrieve it.");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Delete SpreadSheet", u"&Cancel"}));
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM SpreadSheets WHERE SpreadSheetId = " + N(sheet) + u";"), 0);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE FromIdType = 82000;"), 0);
  EXPECT_EQ(Node(sheet), nullptr);
}

TEST_F(FinanceFormTest, TheFlagSubmenuWritesEverySelectedFolder) {
  TFinanceForm& form = NewForm();
  form.Show();
  const Integer general = FolderNamed(u"Finance Folder");
  const Integer x = AddFolder(general, 1730, u"X");
  const Integer y = AddFolder(general, 1785, u"Y");
  form.vstFinanceTree->ReinitNode(Node(general), false);
  Choose(x);
  // The submenu gets its entries when it opens, so the handler is called before they are read.
  form.sbmFlagSelectedNavItemPopup();
  std::vector<WideString> captions;
  for (Integer i = 0; i < form.sbmFlagSelectedNavItem->Count(); ++i)
    captions.push_back(form.sbmFlagSelectedNavItem->Items(i)->Caption());
  ASSERT_GE(captions.size(), 5u);
  EXPECT_NE(std::find(captions.begin(), captions.end(), u"Clear Flag Marker"), captions.end());
  EXPECT_EQ(captions.back(), u"Cancel");
  const Integer markers = Number(u"SELECT COUNT(*) AS N FROM FlagMarkers;");
  // At least four entries besides the flag markers are expected, "Clear Flag Marker" and "Cancel"
  // among them.
  EXPECT_GE(static_cast<Integer>(captions.size()), markers + 4);

  // Both selected; a third node whose row is gone fails alone.
  form.vstFinanceTree->SetSelected(Node(y), true);
  // Put into the tree by hand with an id that no row is expected to have, so the update in the
  // table cannot find it.
  TVirtualNode* ghost = form.vstFinanceTree->AddChild(Node(general));
  auto record = std::make_unique<TFolderNodeData>();
  record->id = 999999;
  record->FolderType = 1730;
  // The tree takes the record over, so the local pointer is empty from here on.
  form.vstFinanceTree->SetNodeRecord(ghost, std::move(record));
  form.vstFinanceTree->SetSelected(ghost, true);
  ASSERT_EQ(form.vstFinanceTree->SelectedCount(), 3u);
  // The value 4 must reach flag1 in the table and the first flag in the node's record. The ghost
  // keeps 0, and its failure must not stop the other two from being written.
  form.FlagSelNavItemClick(4);
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Folders WHERE id = " + N(x) + u";"), 4);
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Folders WHERE id = " + N(y) + u";"), 4);
  EXPECT_EQ(Data(Node(x))->Flags[0], 4);
  EXPECT_EQ(Data(ghost)->Flags[0], 0);
  form.FlagSelNavItemClick(0);
  EXPECT_EQ(Number(u"SELECT flag1 AS N FROM Folders WHERE id = " + N(y) + u";"), 0);
}

// Puts the record tabs at each of their four sides, then hides and shows tabs and panels, and ends
// with the rule for docking a toolbar.
TEST_F(FinanceFormTest, RecordTabsPanelsAndDocks) {
  TFinanceForm& form = NewForm();
  form.Show();
  // Both widths are measured before the first move, because the upright layouts make the strip 24
  // wide and hide the toolbar.
  const Integer width = form.PanelRecordTabs->Width();
  const Integer toolbar = form.tbRecordTabsToolbar->Width();
  struct TCase {
    Integer Tag;
    TAlign Align;
    // A TabsHeight of -1 stands for the full height of the strip.
    Integer Left, Top, TabsWidth, TabsHeight;
    bool Toolbar;
  };
  // Tags 1 and 0 lay the tabs flat in a strip 24 high; tags 2 and 3 stand them upright in one 24
  // wide, without the toolbar. With a strip of 600 and a toolbar of 100 the flat tabs are 600 -
  // 100 - 8 = 492 wide.
  const TCase cases[] = {{1, alBottom, 2, 0, width - toolbar - 8, 19, true},
                         {0, alTop, 2, 4, width - toolbar - 8, 19, true},
                         {2, alLeft, 0, 0, 19, -1, false},
                         {3, alRight, 2, 0, 19, -1, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tag);
    form.SpTBXItem53Click(c.Tag);
    EXPECT_EQ(form.PanelRecordTabs->Align(), c.Align);
    if (c.Tag <= 1)
      EXPECT_EQ(form.PanelRecordTabs->Height(), 24);
    else
      EXPECT_EQ(form.PanelRecordTabs->Width(), 24);
    EXPECT_EQ(form.RecordTabs->Left(), c.Left);
    EXPECT_EQ(form.RecordTabs->Top(), c.Top);
    EXPECT_EQ(form.RecordTabs->Width(), c.TabsWidth);
    EXPECT_EQ(form.RecordTabs->Height(), c.TabsHeight < 0 ? form.PanelRecordTabs->Height() : c.TabsHeight);
    EXPECT_EQ(form.tbRecordTabsToolbar->Visible(), c.Toolbar);
  }
  form.SpTBXItem53Click(0);
  // "Show or Hide Record Tabs": all but the first, the current one the
  // disabled default.
  form.RecordTabs->SetTabIndex(1);
  EXPECT_EQ(form.RecordTabIndex, 1);
  EXPECT_TRUE(form.PanelTab4->Visible());
  // The menu is filled when it opens. It leaves the first tab out, so entry 0 is tab 1 and entry 1
  // is tab 2.
  form.SpTBXSubmenuItem7Popup();
  ASSERT_EQ(form.SpTBXSubmenuItem7->Count(), 4);
  EXPECT_EQ(form.SpTBXSubmenuItem7->Items(0)->Caption(), u"&Transactions");
  EXPECT_FALSE(form.SpTBXSubmenuItem7->Items(0)->Enabled());
  EXPECT_EQ(form.SpTBXSubmenuItem7->Items(1)->Caption(), u"All &Related Links");
  EXPECT_TRUE(form.SpTBXSubmenuItem7->Items(1)->Enabled());
  EXPECT_EQ(form.SpTBXSubmenuItem7->Items(3)->Caption(), u"Cancel");
  // Entry 1 belongs to tab 2, which is the one that has to vanish.
  form.SpTBXSubmenuItem7->Items(1)->Click();
  EXPECT_FALSE(form.RecordTabs->AdvTabs()->Items(2)->Visible());
  // The first tab cannot be hidden: it is not in the menu, and a direct call leaves it visible.
  form.ShowOrHideTabRecordTab(0);
  EXPECT_TRUE(form.RecordTabs->AdvTabs()->Items(0)->Visible());
  // The panel toggles.
  form.UpdateActions();
  EXPECT_TRUE(form.actShowNavigatorTree->Checked());
  form.actShowNavigatorTree->Execute();
  EXPECT_TRUE(form.SplitterFinance->Collapsed());
  // The check mark follows the splitter once the actions are brought up to date, so it is read
  // after this call.
  form.UpdateActions();
  EXPECT_FALSE(form.actShowNavigatorTree->Checked());
  form.actShowRecordCard->Execute();
  EXPECT_TRUE(form.SplitterFinanceDet->Collapsed());
  form.actShowFileAsFilter->Execute();
  EXPECT_TRUE(form.TransactionJumpBar->Visible());
  form.UpdateActions();
  EXPECT_TRUE(form.actShowFileAsFilter->Checked());
  // A toolbar docks only where its tag is the dock's.
  EXPECT_TRUE(TFinanceForm::TBXDock13RequestDock(*form.TBXDock11, *form.tbQuickSearch));
  // With tag 17 the toolbar no longer suits TBXDock11. TBXDock17 takes it after being given the
  // same tag.
  form.tbQuickSearch->SetTag(17);
  EXPECT_FALSE(TFinanceForm::TBXDock13RequestDock(*form.TBXDock11, *form.tbQuickSearch));
  form.TBXDock17->SetTag(17);
  EXPECT_TRUE(TFinanceForm::TBXDock13RequestDock(*form.TBXDock17, *form.tbQuickSearch));
}

// The navigator's commands at random against a model of the finance
// folders: sub-folders added under any node, user folders deleted with their
// subtrees (when the command is enabled), folders moved among their
// siblings, transactions filed. The table, the tree's loaded nodes and their
// order follow the model after every step. Long runs: scripts/fuzz
// (VX_FINANCE_TREE_SEED, VX_FINANCE_TREE_STEPS).
TEST_F(FinanceFormTest, NavigatorCommandsFollowAModelOfTheFolders) {
  const char* seedText = std::getenv("VX_FINANCE_TREE_SEED");
  const char* stepsText = std::getenv("VX_FINANCE_TREE_STEPS");
  // Without the variables the run is the same each time, with seed 138 and 24 steps. The seed goes
  // into the trace, so a failure of a long run can be repeated.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 138u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 24;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Gives an index below N, so N must not be 0. The list of ids holds at least the top folder, for
  // which the delete command is expected to be off.
  auto pick = [&random](size_t N) { return static_cast<size_t>(random() % N); };
  dm->Settings.ConfirmDeleteItem = false;
  // Counted before the run, as the base for the total checked after the last step.
  const Integer transactions = Number(u"SELECT COUNT(*) AS N FROM FinanceTrans;");
  TFinanceForm& form = NewForm();
  form.Show();
  struct TFolder {
    Integer Parent;
    Integer Type;
    Integer Items = 0;
  };
  // The model knows each folder by its id, with its parent, its type and the transactions filed
  // during the run. The map of children repeats the parent link in tree order, so the two have to
  // be changed together.
  std::map<Integer, TFolder> model;
  std::map<Integer, std::vector<Integer>> children;  // in the tree's order
  const Integer top = Top();
  model[top] = {0, 1700};
  TVirtualNode* root = Node(top);
  // The start is read from the tree, one level deep. A finance folder further down would not be in
  // the model and would fail the first comparison with the table.
  for (Cardinal i = 0; i < root->ChildCount(); ++i) {
    const TFolderNodeData* d = Data(root->Child(i));
    model[d->id] = {top, d->FolderType};
    children[top].push_back(d->id);
  }
  // The type a new sub-folder takes. Sales, purchases and banking hand on their own user type;
  // 1700, 1730 and 1790 come to 1730.
  auto family = [](Integer Type) {
    if (Type == 1760 || Type == 1765) return 1765;
    if (Type == 1770 || Type == 1775) return 1775;
    if (Type == 1780 || Type == 1785) return 1785;
    return 1730;
  };
  // Takes a folder and what lies beneath it out of the model; the entry in the parent's own list
  // is left to the caller. The recursion erases other entries while this list is walked, which
  // std::map allows without moving it.
  std::function<void(Integer)> drop = [&](Integer Id) {
    for (const Integer c : children[Id]) drop(c);
    children.erase(Id);
    model.erase(Id);
  };
  Dialogs.Answers.clear();
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Collected anew in each step, as folders come and go. The map gives the ids in ascending
    // order, so the same seed leads to the same choices.
    std::vector<Integer> ids;
    for (const auto& [id, f] : model) ids.push_back(id);
    const Integer id = ids[pick(ids.size())];
    Choose(id);
    TVirtualNode* node = form.vstFinanceTree->FocusedNode();
    ASSERT_EQ(Data(node)->id, id);
    form.UpdateActions();
    // Of the ten values 0 to 3 add a sub-folder, 4 and 5 delete, 6 and 7 move, and 8 and 9 file a
    // transaction.
    const unsigned what = random() % 10;
    if (what < 4) {
      form.actNavAddSubFolder->Execute();
      if (form.vstFinanceTree->IsEditing()) form.vstFinanceTree->EndEditNode();
      // The command leaves the focus on the new folder, and that is how its id is learned.
      const Integer added = Data(form.vstFinanceTree->FocusedNode())->id;
      ASSERT_EQ(model.count(added), 0u);
      model[added] = {id, family(model[id].Type)};
      children[id].push_back(added);
    } else if (what < 6) {
      const Integer type = model[id].Type;
      const bool user = type == 1730 || type == 1765 || type == 1775 || type == 1785;
      // A user folder can be deleted by the command when its node has no children. With such a
      // node loaded beneath it the action has to be off.
      const bool expected = user && node->ChildCount() == 0;
      EXPECT_EQ(form.actNavDelete->Enabled(), expected) << model[id].Type;
      if (!form.actNavDelete->Enabled()) continue;
      // The answer is there in case a question is asked in spite of the setting, and it is taken
      // back afterwards so that no later step uses it up.
      Dialogs.Answers = {mrFirstButton};
      form.actNavDeleteExecute();
      Dialogs.Answers.clear();
      // The parent is looked up before drop, which erases the folder's entry in the model.
      auto& siblings = children[model[id].Parent];
      siblings.erase(std::find(siblings.begin(), siblings.end(), id));
      drop(id);
    } else if (what < 8) {
      const bool up = random() % 2 == 0;
      TAction* move = up ? form.actNavMoveUp : form.actNavMoveDown;
      // The root has no siblings in the model, so it is checked by itself: neither direction may
      // be enabled.
      if (id == top) {
        EXPECT_FALSE(move->Enabled());
        continue;
      }
      auto& siblings = children[model[id].Parent];
      const auto at = static_cast<size_t>(std::find(siblings.begin(), siblings.end(), id) - siblings.begin());
      // Among three siblings the one at 0 cannot go up, and the one at 2 cannot go down because 2
      // + 1 is not below 3.
      const bool can = up ? at > 0 : at + 1 < siblings.size();
      ASSERT_EQ(move->Enabled(), can);
      if (!can) continue;
      move->Execute();
      std::swap(siblings[at], siblings[up ? at - 1 : at + 1]);
      // The siblings' rows are numbered 1..n in their new order.
      for (size_t k = 0; k < siblings.size(); ++k) EXPECT_EQ(FolderOrder(siblings[k]), static_cast<Integer>(k) + 1);
    } else if (model[id].Type != 1700) {
      // Nothing is filed in the top folder. A draw of 8 or 9 on it changes nothing, and the
      // comparisons below run all the same.
      AddTransaction(id);
      ++model[id].Items;
    }
    // The table holds what the model holds.
    TPlixDBQuery rows(&dm->VxOrg());
    rows.SetDatabaseName(dm->VxOrg().DatabaseName());
    rows.GetSQL().SetText(u"SELECT id, ParentId, FolderType FROM Folders WHERE FolderType >= 1700 AND FolderType < "
                          u"1800;");
    rows.Open();
    size_t count = 0;
    for (rows.First(); !rows.GetEof(); rows.Next(), ++count) {
      const Integer row = rows.GetInteger("id");
      // Comes first and is fatal, because the lookups after it would add an entry to the model for
      // an unknown id.
      ASSERT_EQ(model.count(row), 1u) << "row " << row << " is not in the model";
      EXPECT_EQ(rows.GetInteger("ParentId"), model[row].Parent) << row;
      EXPECT_EQ(rows.GetInteger("FolderType"), model[row].Type) << row;
    }
    // Each row was found in the model, so equal counts mean that the table and the model hold the
    // same folders.
    EXPECT_EQ(count, model.size());
    std::map<Integer, Integer> filed;
    {
      TPlixDBQuery t(&dm->VxOrg());
      t.SetDatabaseName(dm->VxOrg().DatabaseName());
      t.GetSQL().SetText(u"SELECT FolderId FROM FinanceTrans;");
      t.Open();
      for (t.First(); !t.GetEof(); t.Next()) ++filed[t.GetInteger("FolderId")];
    }
    // A folder without transactions is not in filed, and the lookup then gives 0, which is what
    // the model has for it.
    for (const auto& [folder, f] : model) EXPECT_EQ(filed[folder], f.Items) << folder;
    // Every loaded node stands where the model has it, in its order.
    std::function<void(TVirtualNode*)> walk = [&](TVirtualNode* N) {
      const Integer nid = Data(N)->id;
      // A node without children proves nothing, as its sub-folders may not have been loaded yet,
      // so it is passed over.
      if (N->ChildCount() == 0) return;
      std::vector<Integer> shown;
      for (Cardinal i = 0; i < N->ChildCount(); ++i) {
        shown.push_back(Data(N->Child(i))->id);
        walk(N->Child(i));
      }
      EXPECT_EQ(shown, children[nid]) << "children of " << nid;
    };
    walk(Node(top));
  }
  // Nothing filed in a deleted folder is left.
  Integer filed = 0;
  // The transactions of deleted folders left the model together with their folders. Rows they left
  // behind in the table would push the total above this sum.
  for (const auto& [folder, f] : model) filed += f.Items;
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans;"), transactions + filed);
}

// Through the window's controls on a real database, across a close of the
// window and of the database.
TEST_F(FinanceFormTest, AFolderAndATransactionOutliveAReopen) {
  {
    TFinanceForm& form = NewForm();
    form.Show();
    const Integer banking = FolderNamed(u"Banking");
    Choose(banking);
    form.actNavAddSubFolder->Execute();
    if (form.vstFinanceTree->IsEditing()) form.vstFinanceTree->EndEditNode();
    const TFolderNodeData* added = Data(form.vstFinanceTree->FocusedNode());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->FolderType, 1785);
    // Copied out, since added points at a record that belongs to the tree.
    const Integer folder = added->id;
    // A transaction filed in it, through the data module's store.
    TFinanceTransStore store(*dm, nullptr, TFinanceStoreUser{});
    TGeneralTransaction t;
    // Called before the fields are set, so that it cannot overwrite them.
    store.InitNewTransaction(t);
    t.FolderId = folder;
    t.Description = u"Opening balance";
    ASSERT_EQ(store.SaveGeneral(t), TFinanceSaveResult::Saved);
    form.PanelFinanceNav->SetWidth(260);
    form.PanelFinanceDet->SetHeight(190);
    // Expanded before the close, so that the window made after the reopening has a state to
    // restore. The other checks there need the sub-folder loaded beneath Banking.
    form.vstFinanceTree->SetExpanded(Node(banking), true);
    CloseForm();
  }
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TFinanceForm& again = NewForm();
  again.Show();
  const Integer banking = FolderNamed(u"Banking");
  TVirtualNode* bank = Node(banking);
  ASSERT_NE(bank, nullptr);
  EXPECT_TRUE(again.vstFinanceTree->Expanded(bank)) << "the expanded nodes are restored";
  // Fatal, because the first child is read next. The folder added before the reopening has to be
  // the one child.
  ASSERT_EQ(bank->ChildCount(), 1u);
  const TFolderNodeData* sub = Data(bank->Child(0));
  EXPECT_EQ(sub->FolderType, 1785);
  EXPECT_EQ(again.PanelFinanceNav->Width(), 260);
  EXPECT_EQ(again.PanelFinanceDet->Height(), 190);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans WHERE FolderId = " + N(sub->id) +
                   u" AND Description = 'Opening balance';"),
            1);
  // Its transaction is what the delete question counts.
  Choose(sub->id);
  // The second button cancels, so the question can be read without the folder being deleted.
  Dialogs.Answers = {mrSecondButton};
  again.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_NE(Dialogs.Questions[0].Text.find(u"(Contains 1 record)"), WideString::npos);
}

}  // namespace

namespace {

// The program's first database, made from the template with a few bank
// transactions in its banking folder, and that folder as the finance
// section's last one (the built-in administrator's state), so that the tab
// opens on its rows. The folder's id, -1 without the template.
Integer PlaceBankingDatabase(const TTestFolder& Folder) {
  const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
  if (templateFile == nullptr) return -1;
  const fs::path data = Folder / "prog/Data Files";
  fs::create_directories(data);
  fs::copy_file(templateFile, data / "Vellumix.vxm");
  // A connection of its own and not the global data module, as the program started later opens the
  // file in its own process.
  TPlixDB db("FinanceProgramRows");
  db.OpenEmbedded(db.DatabaseName());
  db.SetDatabaseFileName((data / "Vellumix.vxm").string());
  db.SetConnected(true);
  Integer bank = -1;
  {
    // The queries here and in the loop below live in inner blocks, so they are gone before the
    // connection is closed.
    TPlixDBQuery q(&db);
    q.SetDatabaseName(db.DatabaseName());
    q.GetSQL().SetText(u"SELECT id FROM Folders WHERE FolderType = 1780;");
    q.Open();
    q.First();
    // Without a banking folder the -1 stays and goes back to the caller, which asserts an id above
    // 0.
    if (!q.GetEof()) bank = q.GetInteger("id");
  }
  const struct {
    const char16_t* Ref;
    const char16_t* Description;
    // Kept as text because it goes into the statement as a number literal, once as the gross and
    // once as the net amount, with a tax of 0.
    const char16_t* Gross;
    Integer DaysAgo;
  } rows[] = {{u"DEP 1001", u"Salary", u"2450.00", 20}, {u"CHQ 0417", u"Rent", u"-1125.50", 18},
              {u"DD 2210", u"Electricity", u"-86.40", 12}, {u"DEP 1002", u"Refund", u"39.99", 7},
              {u"CARD 551", u"Groceries", u"-212.75", 3}};
  // The dates are counted back from the day of the run, so the rows stay equally recent whenever
  // the test is run.
  const TDateTime today = Date();
  for (const auto& r : rows) {
    TPlixDBQuery q(&db);
    q.SetDatabaseName(db.DatabaseName());
    q.GetSQL().SetText(u"INSERT INTO FinanceTrans (FolderId, FinanceType, TransactionRef, Description, GrossAmount, "
                       u"NetAmount, TaxAmount, TransDate) VALUES (" +
                       UTF8Decode(IntToStr(bank)) + u", '3', '" + r.Ref + u"', '" + r.Description + u"', " + r.Gross +
                       u", " + r.Gross + u", 0, :d0);");
    // Half a day puts the transaction at noon: with DaysAgo 3 it is dated three days back at
    // 12:00. Passing it as a parameter keeps date formats out of the SQL.
    q.ParamByName("d0")->SetAsDateTime(today - r.DaysAgo + 0.5);
    q.ExecSQL();
  }
  // Closed before the program starts, so this process no longer holds the database.
  db.SetConnected(false);
  // The stream is a temporary and closes at the end of the statement, so the file is complete when
  // the function returns.
  std::ofstream(Folder / "prog/DatabaseStates.ini") << "[Vellumix0]\nLastFinanceFolderId=" << bank << "\n";
  return bank;
}

}  // namespace

// The built program: the finance command opens the section's tab with this
// window in it, on the banking folder last shown with its rows, and the
// program's close saves the window's settings.
TEST(FinanceFormProgram, TheFinanceTabOfTheRunningProgramShowsTheWindow) {
  TTestFolder folder("financeprogram");
  const Integer bank = PlaceBankingDatabase(folder);
  ASSERT_GT(bank, 0) << "VX_DEFAULTS_TEMPLATE names the template, which has a banking folder";
  const std::string picture = ShotFile("FinanceForm_program.png");
  // A picture left by an earlier run would otherwise satisfy the size check without a new one
  // being made.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToFinance", picture);
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_GT(fs::file_size(picture), 20000u) << run.Output;
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  EXPECT_TRUE(settings.KeyExists("Finance")) << "the window was made and closed with the program";
  TplixRegistry states((run.Folder / "DatabaseStates.ini").string());
  ASSERT_TRUE(states.OpenKey("Vellumix0", false));
  // The id was written before the program started, so finding it again means that the run did not
  // replace it with another folder.
  EXPECT_EQ(states.ReadInteger("LastFinanceFolderId"), bank) << "the tab opened on the banking folder";
}
