// The resource editor on one database made from the template: opening
// through the data module's commands, the record's columns round-tripped,
// the kind table, the save's refusals, the sign-in page's lists and stored
// form, its pictures, and a restricted user made through the controls who
// signs in after the database was reopened.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "controls/MFDateEdits.h"
#include "controls/MFEdit.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/uResourceItemEditor2Form.h"
#include "sections/records/uURLForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/datamodule/FocusHost.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CaptionFit.h"

namespace fs = std::filesystem;

namespace {

// Answers the folder chooser without a window. A negative Answer plays the user's cancel; another
// value is handed back as the chosen folder's id.
class TAnsweringChooser : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    // Logged before the answer is looked at, so a cancelled request can be checked as well.
    Asked.push_back({Choice.SectionTopType, Choice.ChoosableType});
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  // Starts as a cancel, and SetUp puts it back to -1, so a test that wants a folder has to set its
  // id first.
  Integer Answer = -1;
  std::vector<std::pair<Integer, Integer>> Asked;
};

// The shell's windows with the categories editor and the tax-rates dialog
// answered here.
class TResourceEditorWindows : public TShellCommandWindows {
public:
  // Records the call, then runs OnCategories, then returns the preset answer. The callback stands
  // for what the user edits while the dialog is open, so a test can change the table before the
  // editor sees the result. An answer of 1 counts as OK and 0 as Cancel.
  Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool UseColor,
                               bool UseIcon) override {
    CategoryEditors.push_back({TableName, Title, UseColor, UseIcon});
    if (OnCategories) OnCategories(TableName);
    return CategoriesAnswer;
  }
  void ShowTaxRatesDialog(bool) override { ++TaxRatesDialogs; }
  struct TCategoriesCall {
    AnsiString Table;
    WideString Title;
    bool UseColor, UseIcon;
  };
  std::vector<TCategoriesCall> CategoryEditors;
  std::function<void(const AnsiString&)> OnCategories;
  Integer CategoriesAnswer = 1;
  Integer TaxRatesDialogs = 0;
};

// The whole suite shares one data module and one database file. SetUp empties Resources, but
// folders, protected values and settings changed by a test stay for the next one, so a test that
// touches those puts them back itself where later tests depend on them.
class ResourceEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    // Without the template dm stays null. SetUp then skips each test, and both teardown functions
    // return early on the same check.
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("resourceeditor");
    fs::create_directories(*Folder / "System");
    // The template is copied twice: once as the defaults file under System and once as the
    // database the tests open. The tests write to the second copy and leave the source alone.
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "resources.vxm");
    // Set before the data module is created, so that a per-user configuration folder looked up
    // from then on lies inside the test folder.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    Windows = new TResourceEditorWindows;
    Chooser = new TAnsweringChooser;
    dm = new Tdm(nullptr);
    // The folders have to be known before DataModuleCreate runs, since the module works with the
    // suite's own directory from there on.
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    // These three objects belong to the suite. The data module gets plain pointers, which
    // TearDownTestSuite clears before it deletes the objects.
    dm->Dialogs = Dialogs;
    dm->CommandWindows = Windows;
    dm->FolderChooser = Chooser;
    Open();
  }
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    // Detached first, so that closing the database and destroying the module cannot reach an
    // object that is about to be deleted.
    dm->Dialogs = nullptr;
    dm->CommandWindows = nullptr;
    dm->FolderChooser = nullptr;
    dm->CloseDatabase();
    dm->Hooks = TDataModuleHooks();
    delete dm;
    dm = nullptr;
    delete Dialogs;
    delete Windows;
    delete Chooser;
    unsetenv("XDG_CONFIG_HOME");
    // Messages posted during the teardown are delivered while the window layer still exists; the
    // test folder goes last, after its users.
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // A database in sign-in mode opens with nobody signed in.
  static void Open(bool SignsIn = true) {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "resources.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    // With SignsIn false the opening must succeed and still leave nobody signed in; the caller
    // then signs in by hand.
    ASSERT_EQ(dm->SignInState().SignedIn, SignsIn);
    dm->Settings.IndexBuildMode = 1;
    // Both hooks only append to static logs, which SetUp clears. Tests read from them how often a
    // save asked for indexing, whether the record counted as existing, and which tables were
    // stamped as changed.
    dm->Hooks.IndexRecordText = [](const AnsiString& Table, Integer Id, bool Existing) {
      Indexed.push_back({Table, Id, Existing});
    };
    dm->Hooks.MarkTableChanged = [](const AnsiString& Table, TDateTime) { Stamped.push_back(Table); };
  }
  // Gives each test an empty Resources table, empty logs and a chooser that cancels.
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    Chooser->Answer = -1;
    Chooser->Asked.clear();
    Indexed.clear();
    Stamped.clear();
    Sql(u"DELETE FROM Resources;");
    ResourcesFolder = dm->GetTopFolderId(1500);
    // The folder a new resource is put in. The tests expect OpenNew to show this id and a save to
    // store it.
    dm->DatabaseState.LastResourceFolderId = ResourcesFolder;
    // Window placement is kept in this file. Without the removal, the maximised state saved by one
    // test would shape the windows of the next.
    fs::remove(*Folder / "VellumixSettings.ini");
  }
  // Closes whatever editors a test left open, also after a failed assertion. Clearing both change
  // marks, the form's and the note's, keeps Close from asking whether to cancel the changes.
  void TearDown() override {
    if (dm == nullptr) return;
    for (TResourceItemEditor2Form* f : Editors()) {
      f->Modified = false;
      if (f->NoteEdit != nullptr) f->NoteEdit->SetIsModified(false);
      f->Close();
    }
    VclTest::RunPostedMessages();
  }

  // The visible resource editors in the order of Screen's list. The visibility check leaves out a
  // form that is closed but still listed. The result is a copy, so a caller may close forms while
  // walking it.
  static std::vector<TResourceItemEditor2Form*> Editors() {
    std::vector<TResourceItemEditor2Form*> editors;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TResourceItemEditor2Form*>(Screen->Forms(i)); f != nullptr && f->Visible())
        editors.push_back(f);
    return editors;
  }
  // Goes through the data module's command, as the user's menu does, and takes the last editor in
  // Screen's list for the one just opened.
  static TResourceItemEditor2Form& OpenNew() {
    dm->actAddNewResource->Execute();
    EXPECT_FALSE(Editors().empty());
    return *Editors().back();
  }
  // The edit command takes its record from CurrentResID, so the id is set first. If that record is
  // already open, the command shows the existing editor and this returns that same form.
  static TResourceItemEditor2Form& OpenStored(Integer Id) {
    dm->DatabaseState.CurrentResID = Id;
    dm->actEditResource->Execute();
    return *Editors().back();
  }
  // Runs one statement that returns no rows, straight on the open database. Lists the program has
  // already loaded do not notice it; a test that changes such a table has to have them reloaded.
  static void Sql(const WideString& Text) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Text);
    q.ExecSQL();
  }
  // The ids of the stored resources, in id order.
  static std::vector<Integer> ResourceIds() {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT id FROM Resources ORDER BY id;");
    q.Open();
    std::vector<Integer> ids;
    for (q.First(); !q.GetEof(); q.Next()) ids.push_back(q.GetInteger("id"));
    return ids;
  }
  // Back to a database that signs its built-in administrator in.
  static void ResetSignInMode() {
    // Saving an administrator writes the sign-in mode and name into the database itself, for
    // example "signin" under dbmode. Left there, the next Open would find nobody signed in and
    // fail its check.
    for (const char16_t* key : {u"dbmode", u"dbau", u"dbap"}) ASSERT_TRUE(dm->WriteProtectedValue(key, u""));
  }
  // Returns the data module's table positioned on the row, not a copy. A missing id fails the test
  // but does not stop it.
  static TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& t = dm->Table("Resources");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t;
  }
  static Integer AddFolder(Integer Type, const WideString& Name) {
    // A folder type's parent is looked up under the number below it: type 1501 goes under the top
    // folder of 1500, and 1201 under that of 1200.
    const Integer parent = dm->GetTopFolderId(Type - 1);
    TPlixDBTable& t = dm->Table("Folders");
    t.Append();
    t.SetInteger("FolderType", Type);
    t.SetInteger("ParentId", parent);
    t.SetWideString("Name", Name);
    t.Post();
    // Read after Post, when the new row has its id.
    return t.GetInteger("id");
  }
  static Integer AddResource(const WideString& Caption, bool Visible) {
    TPlixDBTable& t = dm->Table("Resources");
    t.Append();
    t.SetInteger("FolderId", ResourcesFolder);
    t.SetWideString("Caption", Caption);
    // A predictable key in place of a GUID. "Cy" gets "Cy-key", so a stored list of keys can be
    // compared as literal text.
    t.SetWideString("ResourceID", Caption + u"-key");
    t.SetBoolean("Visible", Visible);
    t.Post();
    return t.GetInteger("id");
  }
  // Reads the captions in the tree's own order, parents before their children, collapsed branches
  // included. TopOnly keeps the nodes at level 0.
  static std::vector<WideString> Captions(TVirtualStringTree* Tree, bool TopOnly = false) {
    std::vector<WideString> captions;
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
      if (!TopOnly || Tree->GetNodeLevel(n) == 0) captions.push_back(Tree->Text(n, NoColumn));
    return captions;
  }
  // Gives the first node with exactly this caption, in tree order, or null when there is none.
  static TVirtualNode* Find(TVirtualStringTree* Tree, const WideString& Caption) {
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
      if (Tree->Text(n, NoColumn) == Caption) return n;
    return nullptr;
  }
  // A click on the row's check box.
  static void ClickCheck(TVirtualStringTree* Tree, TVirtualNode* Node) {
    // The row is scrolled into view before its rectangle is asked for, because the click needs a
    // position inside the visible area.
    Tree->ScrollIntoView(Node);
    const TRect r = Tree->GetDisplayRect(Node, NoColumn);
    // Each level shifts the check box by one indent, and 6 more pixels land inside it. With an
    // indent of 18, for example, a row at level 2 is clicked 42 pixels from its left edge, at half
    // its height.
    VclTest::Click(Tree, r.Left + static_cast<Integer>(Tree->GetNodeLevel(Node) * Tree->Indent()) + 6,
                   (r.Top + r.Bottom) / 2);
  }
  // Empties an ordinary edit first, so the typed text replaces the old one instead of joining it.
  // Other controls get just the keystrokes. The text arrives as key input, so the change handlers
  // run as they do for a user.
  static void Type(TWinControl* Edit, const WideString& Text) {
    if (auto* e = dynamic_cast<TCustomEdit*>(Edit)) e->SetText(WideString());
    VclTest::TypeText(Edit, Text);
  }
  static void ChooseMenuEntry(TPopupMenu* Menu, TButton* Button, Integer Index) {
    // The answer has to be in place before the click, because the button opens its menu during
    // Click. It is removed afterwards so that it cannot answer a later popup. Index counts from 0:
    // entry 2 of the mail groups is "Group 3".
    VclTest::AnswerPopups([Menu, Index](TPopupMenu*) { return Menu->Items()->Items(Index); });
    Button->Click();
    VclTest::AnswerPopups(nullptr);
  }
  // Saves as the Save button does; the editor closes on success.
  static void Save(TResourceItemEditor2Form& F) {
    // Closing finishes through posted messages, so they are run before the caller looks at
    // Editors(). A refused save leaves the editor in that list.
    F.LuButton1->Click();
    VclTest::RunPostedMessages();
  }

  // One request to index a record. Existing is false for a record just created and true for one
  // saved again.
  struct TIndexed {
    AnsiString Table;
    Integer Id;
    bool Existing;
  };
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TResourceEditorWindows* Windows = nullptr;
  static inline TAnsweringChooser* Chooser = nullptr;
  static inline std::vector<TIndexed> Indexed;
  static inline std::vector<AnsiString> Stamped;
  static inline Integer ResourcesFolder = 0;
};

// The values are typed, saved and then read from the table directly, before a second editor loads
// them. Checking the columns on their own keeps a mistake in saving from being hidden by a
// matching mistake in loading.
TEST_F(ResourceEditorTest, ANewResourceGetsItsDefaultsAndEveryColumnComesBackAsSaved) {
  TResourceItemEditor2Form& f = OpenNew();
  EXPECT_EQ(f.Caption(), u"Add/Edit Resource");
  EXPECT_EQ(f.FolderId(), ResourcesFolder);
  // Filling in the defaults must not count as a change, or closing an untouched new editor would
  // ask a question.
  EXPECT_FALSE(f.Modified);
  EXPECT_TRUE(f.rbNoSignIn->Checked());
  Type(f.edName, u"  Meeting room  ");
  EXPECT_TRUE(f.Modified);
  Type(f.edDesc, u"Second floor");
  Type(f.edMail, u"room@example.org");
  // "ddddd" is the short date format of the current settings, so the typed text has the form the
  // date box reads, whatever the locale.
  Type(f.edStartDate, AnsiToWide(FormatDateTime("ddddd", EncodeDate(2026, 5, 4))));
  f.ShowResourceKind(20);
  // The control arrays follow a fixed column order, which the checks below pin down: Measures[0]
  // is ProdLength, StockLevels[0] InStock, StockLevels[2] MinimumLevel, Costs[7]
  // GrossPurchasePrice and CustomTexts[4] Customtext5. Reordering an array would move values to
  // other columns.
  Type(f.Measures[0], u"2.5");
  Type(f.MeasureUnits[0], u"meters");
  Type(f.StockLevels[0], u"7");
  Type(f.StockLevels[2], u"3");
  Type(f.Costs[7], u"12.25");
  Type(f.CustomTexts[4], u"fifth");
  f.WorkDays[0]->SetChecked(true);
  Type(f.DayBegins[0], u"09:00");
  Type(f.DayEnds[0], u"17:30");
  f.rbStatusPromotional->SetChecked(true);
  // Fills the reference from the clock, 4 May 2026 at 17:30:05 giving 260504173005. The text
  // cannot be known in advance, so it is kept for the comparisons after the save.
  f.plixButton6Click();
  const WideString reference = f.edSerialNum->Text();
  EXPECT_EQ(reference.size(), 12u) << "yymmddhhnnss";
  Save(f);
  EXPECT_TRUE(Editors().empty()) << "a save closes the editor";
  ASSERT_EQ(ResourceIds().size(), 1u);
  const Integer id = ResourceIds()[0];
  TPlixDBTable& t = Row(id);
  const WideString key = t.GetWideString("ResourceID");
  EXPECT_EQ(key.size(), 36u) << "a GUID without braces";
  EXPECT_NE(key.front(), u'{');
  // A date of 0 means none was set, so anything above 1 shows that the save stamped the record.
  EXPECT_GT(t.GetDateTime("CreationDate"), 1);
  EXPECT_EQ(t.GetWideString("Caption"), u"  Meeting room  ") << "stored as typed";
  EXPECT_EQ(t.GetInteger("Color"), 13358025);
  EXPECT_EQ(t.GetInteger("flag5"), 536870911);
  EXPECT_EQ(t.GetInteger("ItemType"), 20);
  EXPECT_EQ(t.GetDateTime("StartDate"), EncodeDate(2026, 5, 4));
  // An empty date box is stored as 0, and the reloaded editor below turns that back into an empty
  // box.
  EXPECT_EQ(t.GetDateTime("ExpiryDate"), 0);
  EXPECT_EQ(t.GetDateTime("edLastStockTakeDate"), 0);
  EXPECT_EQ(t.GetFloat("ProdLength"), 2.5);
  EXPECT_EQ(t.GetWideString("ProdLengthDesc"), u"meters");
  EXPECT_EQ(t.GetInteger("InStock"), 7);
  EXPECT_EQ(t.GetInteger("MinimumLevel"), 3);
  EXPECT_EQ(t.GetFloat("GrossPurchasePrice"), 12.25);
  EXPECT_EQ(t.GetFloat("TotalPurchaseCost"), 12.25) << "the total follows the purchase price";
  EXPECT_EQ(t.GetWideString("Customtext5"), u"fifth");
  EXPECT_EQ(t.GetInteger("ProductStatus"), 1);
  EXPECT_TRUE(t.GetBoolean("Mon_IsWorkDay"));
  // Times are fractions of a day: 09:00 is 0.375 and 17:30 about 0.7292. The tolerance of 1e-9
  // days is less than a tenth of a millisecond.
  EXPECT_NEAR(t.GetDateTime("Mon_DayBegins"), EncodeTime(9, 0, 0, 0), 1e-9);
  EXPECT_NEAR(t.GetDateTime("Mon_DayEnds"), EncodeTime(17, 30, 0, 0), 1e-9);
  // The three "All Same" boxes of a new resource copy Monday's values.
  EXPECT_TRUE(t.GetBoolean("Sun_IsWorkDay"));
  EXPECT_NEAR(t.GetDateTime("Tue_DayBegins"), EncodeTime(9, 0, 0, 0), 1e-9);
  EXPECT_NEAR(t.GetDateTime("Tue_DayEnds"), EncodeTime(17, 30, 0, 0), 1e-9);
  EXPECT_EQ(t.GetWideString("StorageLocation"), u"Default");
  EXPECT_EQ(t.GetWideString("SerialNum"), reference);
  EXPECT_EQ(t.GetDateTime("LastIndexTime"), 0);
  EXPECT_NE(t.GetWideMemo("Notes").find(u"rvxml"), WideString::npos) << "the notes as the XML of a document";
  ASSERT_EQ(Indexed.size(), 1u);
  EXPECT_FALSE(Indexed[0].Existing) << "a new record is indexed without clearing";
  // The save stamps exactly one table, once.
  EXPECT_EQ(Stamped, (std::vector<AnsiString>{"Resources"}));

  // Reloaded, the editor shows what was stored; saved again, nothing moves.
  TResourceItemEditor2Form& again = OpenStored(id);
  EXPECT_EQ(again.edName->Text(), u"  Meeting room  ");
  EXPECT_EQ(again.edStartDate->Value(), EncodeDate(2026, 5, 4));
  EXPECT_TRUE(again.edExpiresOn->Text().empty());
  EXPECT_EQ(again.ResourceKind(), 20);
  EXPECT_EQ(again.smiResourceKind->Caption(), u"Product");
  EXPECT_NEAR(again.DayEnds[0]->Time(), EncodeTime(17, 30, 0, 0), 1e-9);
  EXPECT_TRUE(again.rbStatusPromotional->Checked());
  EXPECT_FALSE(again.Modified);
  // A second editor on the same record could overwrite the first one's changes, so the command has
  // to find the open form.
  EXPECT_EQ(&OpenStored(id), &again) << "the open editor comes to the front";
  EXPECT_EQ(Editors().size(), 1u);
  // Changes a single field. The columns checked after this save must come through the load and the
  // second save unaltered.
  Type(again.edContactName, u"Ann");
  Save(again);
  TPlixDBTable& u = Row(id);
  EXPECT_EQ(u.GetWideString("ResourceID"), key) << "written once";
  EXPECT_EQ(u.GetWideString("ContactName"), u"Ann");
  EXPECT_EQ(u.GetWideString("SerialNum"), reference);
  EXPECT_EQ(u.GetFloat("ProdLength"), 2.5);
  ASSERT_EQ(Indexed.size(), 2u);
  EXPECT_TRUE(Indexed[1].Existing);
}

// One table row for each kind: the navigator's pages in order, then whether the status group, the
// dimensions group and the last-visit box are shown.
TEST_F(ResourceEditorTest, TheKindDecidesTheNavigatorAndTheGroups) {
  TResourceItemEditor2Form& f = OpenNew();
  struct TCase {
    Integer Kind;
    std::vector<WideString> Pages;
    bool Status, Dimensions, LastVisit;
  };
  const std::vector<TCase> cases = {
      {0,
       {u"Details", u"Comments", u"Calendar", u"Permissions", u"Actions Allowed", u"Accessible Folders",
        u"Accessible Calendars"},
       false,
       false,
       true},
      {20, {u"Details", u"Levels", u"Prices", u"Locations", u"Comments", u"Calendar"}, true, true, true},
      {30, {u"Details", u"Prices", u"Locations", u"Comments", u"Calendar"}, true, false, false},
  };
  for (const TCase& c : cases) {
    // The same form is switched from kind to kind, so what an earlier kind showed has to be hidden
    // again, not just left out at creation.
    f.ShowResourceKind(c.Kind);
    EXPECT_EQ(f.NavigatorCaptions(), c.Pages) << c.Kind;
    EXPECT_EQ(f.gbStatus->Visible(), c.Status) << c.Kind;
    EXPECT_EQ(f.gbDimensions->Visible(), c.Dimensions) << c.Kind;
    EXPECT_EQ(f.edLastVisit->Visible(), c.LastVisit) << c.Kind;
    // Each change of kind returns to the first page, since the page shown before may not belong to
    // the new kind.
    EXPECT_EQ(f.ShownPage(), 0);
    ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_kind" + std::to_string(c.Kind) + ".png")));
  }
  // The last kind of the table above was 30, so "Service" is its caption left standing. Another
  // order of the cases would change the expected text.
  f.ShowResourceKind(55);
  EXPECT_TRUE(f.NavigatorCaptions().empty()) << "an unknown kind leaves the navigator empty";
  EXPECT_EQ(f.smiResourceKind->Caption(), u"Service") << "and keeps the caption";
  // The navigator's nodes show their pages.
  f.ShowResourceKind(0);
  f.vstNav->SetSelected(Find(f.vstNav, u"Calendar"), true);
  EXPECT_EQ(f.ShownPage(), 2);
  EXPECT_TRUE(f.Pages[2]->Visible());
  EXPECT_FALSE(f.Pages[0]->Visible());
  // A manager sees no sign-in page.
  TSignInState& user = dm->SignInState();
  // This is the data module's live sign-in state, not a copy. It is set back below because the
  // suite goes on with it.
  user.IsAdministrator = false;
  f.ShowResourceKind(0);
  EXPECT_EQ(f.NavigatorCaptions(), (std::vector<WideString>{u"Details", u"Comments", u"Calendar"}));
  user.IsAdministrator = true;
}

// Every page of every kind as the running program shows it: no caption of a
// label, button, check box, radio button or group is cut off by its control
// or a control around it, and no control lies over another.
TEST_F(ResourceEditorTest, NoCaptionIsCutOffOnAnyPage) {
  TResourceItemEditor2Form& f = OpenNew();
  // Lets pending layout work finish before positions are measured; the same is done after each
  // change of page.
  VclTest::RunPostedMessages();
  ASSERT_EQ(f.cpColor->Caption(), u"Automatic Color");
  for (const Integer kind : {0, 20, 30}) {
    f.ShowResourceKind(kind);
    // The sign-in pages (7 to 9) are a person's.
    for (Integer page = 0; page < (kind == 0 ? 10 : 7); ++page) {
      f.ShowPage(page);
      VclTest::RunPostedMessages();
      // Compared with an empty list rather than counted, so a failure prints which controls are at
      // fault.
      EXPECT_EQ(caption_fit::Clipped(&f), std::vector<std::string>()) << "kind " << kind << ", page " << page;
      EXPECT_EQ(caption_fit::Overlaps(&f), std::vector<std::string>()) << "kind " << kind << ", page " << page;
      // Page 0 differs by kind; the others are pictured once.
      if (kind == 0 || page == 0)
        EXPECT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor-captions-kind" + std::to_string(kind) + "-page" +
                                                  std::to_string(page) + ".png")));
    }
  }
}

TEST_F(ResourceEditorTest, TheSaveRefusesABlankNameAMissingFolderAndAGoneRow) {
  TResourceItemEditor2Form& f = OpenNew();
  // Spaces and a tab count as no name, although a real name keeps its outer spaces when stored.
  Type(f.edName, u" \t ");
  Save(f);
  EXPECT_EQ(Dialogs->MessageTexts(), (std::vector<WideString>{u"You must enter a descriptive name."}));
  EXPECT_EQ(ResourceIds().size(), 0u);
  ASSERT_EQ(Editors().size(), 1u);
  // No folder: the chooser opens; cancelled, nothing is written and the
  // close question comes.
  f.SetFolder(0);
  Type(f.edName, u"Projector");
  // The answer for the question that follows the cancelled chooser: the second button, "Do Not
  // Cancel", keeps the editor and its typed name.
  Dialogs->Answers = {mrSecondButton};
  Save(f);
  // The first number is the section's top folder type and the second the type that may be chosen,
  // so a resource cannot be put into a folder of another section.
  EXPECT_EQ(Chooser->Asked, (std::vector<std::pair<Integer, Integer>>{{1500, 1501}}));
  EXPECT_EQ(ResourceIds().size(), 0u);
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"This record hasn't been saved. Are you sure you want to cancel changes?");
  ASSERT_EQ(Editors().size(), 1u) << "\"Do Not Cancel\" keeps it open";
  // A row deleted while its editor is open.
  const Integer id = AddResource(u"Van", false);
  TResourceItemEditor2Form& g = OpenStored(id);
  // Deletes the row behind the open editor's back. The save must notice that the row is gone and
  // must not add it again as a new one.
  ASSERT_TRUE(dm->Table("Resources").LocateAndDelete("id", Variant(id), {}));
  Type(g.edName, u"Big van");
  // Drops the message of the first refusal, so the comparison sees what this save says.
  Dialogs->Messages.clear();
  Save(g);
  EXPECT_EQ(Dialogs->MessageTexts(),
            (std::vector<WideString>{u"Unable to save this record because it no longer exists in the database."}));
  EXPECT_EQ(ResourceIds().size(), 0u);
  // The changes the original let slip now mark the record: closing asks.
  TResourceItemEditor2Form& h = OpenNew();
  h.ShowPage(9);
  h.actSelectAllExecute();
  EXPECT_TRUE(h.Modified);
}

// Loads one resource with stored calendar and folder lists, changes its role and rights through
// the controls, and then compares the stored columns byte for byte.
TEST_F(ResourceEditorTest, TheSignInListsShowTheirRowsAndStoreTheirExactForm) {
  // Ann, Bob and Cy in the calendar: the list reads them backwards.
  const Integer ann = AddResource(u"Ann", true);
  AddResource(u"Bob", true);
  AddResource(u"Cy", true);
  // The rows were added straight to the table, so the calendar's list has to be read again before
  // the editor can show them.
  dm->LoadSchedulerResources();
  const Integer f12 = AddFolder(1201, u"Bank cards");
  const Integer f7 = AddFolder(601, u"Family");
  const Integer mail = AddFolder(1310, u"Sub mail");
  {
    TPlixDBTable& t = Row(ann);
    t.Edit();
    // Stores three granted folders. The second is deleted before the editor opens, so the loaded
    // list has an id without a folder and must leave it out, along with the section heading it
    // would need.
    WriteBlobBytes(t, "FolderSettings", FolderSettingsBytes({f12, f7, mail}));
    t.Post();
  }
  ASSERT_TRUE(dm->Table("Folders").LocateAndDelete("id", Variant(f7), {}));
  TResourceItemEditor2Form& f = OpenStored(ann);
  EXPECT_EQ(Captions(f.vstCalendars), (std::vector<WideString>{u"Cy", u"Bob", u"Ann"}));
  // Each granted folder hangs under a heading for its section: "Bank cards" under "Vault" and "Sub
  // mail" under "Messages".
  EXPECT_EQ(Captions(f.vstFolders), (std::vector<WideString>{u"Vault", u"Bank cards", u"Messages", u"Sub mail"}));
  // The rights tree: a root, fifteen groups, collapsed.
  TVirtualNode* root = f.vstPerms->GetFirst();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(f.vstPerms->Text(root, NoColumn), u"Allowed Actions");
  EXPECT_EQ(root->ChildCount(), 15u);
  EXPECT_TRUE(f.vstPerms->Expanded(root));
  EXPECT_FALSE(f.vstPerms->Expanded(root->Child(0)));
  // One root, 15 groups and 107 single rights make 123 nodes. The total also counts the rows
  // inside collapsed groups.
  EXPECT_EQ(f.vstPerms->TotalCount(), 1u + 15u + 107u);
  // The own row follows the Name box.
  Type(f.edName, u"Annie");
  // The list runs backwards (Cy, Bob, Ann), which puts the record's own row at index 2.
  EXPECT_EQ(Captions(f.vstCalendars)[2], u"Annie");
  // The lists are greyed unless the role is limited.
  EXPECT_FALSE(f.vstPerms->Enabled());
  f.rbAdmin->SetChecked(true);
  EXPECT_FALSE(f.btnAll->Enabled());
  for (TVirtualNode* n = f.vstCalendars->GetFirst(); n != nullptr; n = f.vstCalendars->GetNext(n))
    EXPECT_TRUE(f.RowOf(f.vstCalendars, n)->Checked) << "an administrator sees every calendar";
  // Going back to no sign-in has to undo what the administrator role did: the name is emptied and
  // the calendar checks go.
  f.rbNoSignIn->SetChecked(true);
  EXPECT_TRUE(f.edUsername->Text().empty());
  for (TVirtualNode* n = f.vstCalendars->GetFirst(); n != nullptr; n = f.vstCalendars->GetNext(n))
    EXPECT_FALSE(f.RowOf(f.vstCalendars, n)->Checked);
  EXPECT_FALSE(f.edUsername->Enabled());
  // A first administrator, then the limited roles may be saved.
  f.rbUser->SetChecked(true);
  Type(f.edUsername, u"ann");
  Type(f.edPassword, u"pw");
  // Refused, because the database has no administrator yet and a limited user alone would leave
  // nobody in charge of it.
  Save(f);
  EXPECT_EQ(Dialogs->MessageTexts().size(), 1u);
  // Compares the first 42 characters, up to the quotation mark after "Sign In"; the rest of the
  // message is left open.
  EXPECT_EQ(Dialogs->MessageTexts()[0].substr(0, 42), u"This resource cannot be a normal \"Sign In\"");
  // A click needs its tree on the shown page. The calendars are on page 9 and the rights on page
  // 7.
  f.ShowPage(9);
  ClickCheck(f.vstCalendars, Find(f.vstCalendars, u"Cy"));
  ClickCheck(f.vstCalendars, Find(f.vstCalendars, u"Annie"));
  f.ShowPage(7);
  // The root carries no check box, so this click must change nothing. The byte comparison after
  // the save would show any right it had switched on.
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Allowed Actions"));  // no check box there
  // A right inside a collapsed group has no place on the screen, so the tree is opened before its
  // rows are clicked.
  f.vstPerms->FullExpand();
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Access Calendar"));
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Access Contacts"));
  for (Integer tab = 0; tab < 3; ++tab) {
    f.ShowPage(7 + tab);
    ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_permissions" + std::to_string(tab) + ".png")));
  }
  // With the database already in sign-in mode, the save that was refused above is accepted without
  // adding an administrator here.
  ASSERT_TRUE(dm->WriteProtectedValue(u"dbmode", u"signin"));
  Dialogs->Messages.clear();
  Save(f);
  EXPECT_TRUE(Dialogs->Messages.empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->MessageTexts()[0]));
  TPlixDBTable& t = Row(ann);
  // A normal user is stored as 3; the administrator in the next test is stored as 1.
  EXPECT_EQ(t.GetInteger("Status"), 3);
  // The list holds keys, not captions, so the rename to "Annie" leaves "Ann-key". The keys follow
  // the list's order, each ends with a line break, and the unchecked Bob is missing.
  EXPECT_EQ(t.GetWideMemo("TimeBlockLinks"), u"Cy-key\r\nAnn-key\r\n");
  // The stored list is closed by -1 after the last folder.
  EXPECT_EQ(GrantedFoldersOf(ReadBlobBytes(t, "FolderSettings")), (std::vector<Integer>{f12, mail, -1}))
      << "the deleted folder is dropped";
  const AnsiString rights = ReadBlobBytes(t, "ItemSettings");
  ASSERT_EQ(rights.size(), 308u);
  // One byte stands for each right at its own position. The two clicked rights are at 4 and 5, and
  // the other 306 bytes must be 0.
  for (size_t i = 0; i < rights.size(); ++i) EXPECT_EQ(rights[i], i == 4 || i == 5 ? 1 : 0) << i;
  // The comparison works because encrypting the same text again gives the same result. The next
  // check makes sure the plain text does not appear within it.
  EXPECT_EQ(t.GetWideString("Password"), AnsiToWide(dm->EncryptProtectedValue(u"pw")));
  EXPECT_EQ(t.GetWideString("Password").find(u"pw"), WideString::npos);
  ResetSignInMode();
}

TEST_F(ResourceEditorTest, TheLastAdministratorCannotBeDemotedAndTheWindowKeepsItsPlace) {
  TResourceItemEditor2Form& f = OpenNew();
  Type(f.edName, u"Boss");
  f.rbAdmin->SetChecked(true);
  Type(f.edUsername, u"boss");
  // A name without a password is refused, and the same editor is then completed and saved.
  Save(f);
  ASSERT_EQ(Dialogs->MessageTexts(),
            (std::vector<WideString>{
                u"This resource is a \"Sign In\" so it must have a complete username and password."}));
  Type(f.edPassword, u"s3cret");
  Dialogs->Messages.clear();
  Save(f);
  ASSERT_TRUE(Dialogs->Messages.empty());
  // Saving the first administrator also switches the database to sign-in mode and records the user
  // name, without a further step by the user.
  EXPECT_EQ(dm->ReadProtectedValue(1, u"dbmode"), u"signin");
  EXPECT_EQ(dm->ReadProtectedValue(1, u"dbau"), u"boss");
  ASSERT_EQ(ResourceIds().size(), 1u);
  const Integer id = ResourceIds()[0];
  TResourceItemEditor2Form& g = OpenStored(id);
  // The password is stored encrypted but comes back into the box as it was typed, so an unrelated
  // change can be saved without entering it again.
  EXPECT_EQ(g.edPassword->Text(), u"s3cret");
  g.rbManager->SetChecked(true);
  Save(g);
  EXPECT_EQ(Dialogs->MessageTexts(),
            (std::vector<WideString>{u"This database must keep at least one DB Administrator."}));
  // The refusal must come before anything is written, so the row still has the administrator's 1.
  EXPECT_EQ(Row(id).GetInteger("Status"), 1);
  g.rbAdmin->SetChecked(true);
  g.SetWindowState(wsMaximized);
  // Removed just before the save, so what the file holds afterwards was written when this editor
  // closed.
  fs::remove(*Folder / "VellumixSettings.ini");
  Save(g);
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("ResourceItemDetails", false));
  EXPECT_TRUE(settings.ReadBool("MainWindow.Maximized"));
  EXPECT_FALSE(settings.ValueExists("MainWindow.Top")) << "a maximised window writes only the flag";
  // The placement belongs to the kind of window, not to the record: an editor for a new resource
  // opens maximised too.
  TResourceItemEditor2Form& h = OpenNew();
  EXPECT_EQ(h.WindowState(), wsMaximized);
  ResetSignInMode();
}

// End to end: an administrator makes a restricted user with two rights and
// one folder through the controls; after the database was reopened the user
// signs in with what was typed and gets those rights and that folder.
TEST_F(ResourceEditorTest, ARestrictedUserMadeInTheEditorSignsInAfterTheDatabaseWasReopened) {
  // A folder below the resources' top folder. Granting it must not grant the folder above, which
  // is checked after the sign-in.
  const Integer granted = AddFolder(1501, u"Workshop");
  // The administrator comes first, since a limited user is refused while the database has none.
  TResourceItemEditor2Form& boss = OpenNew();
  Type(boss.edName, u"Boss");
  boss.rbAdmin->SetChecked(true);
  Type(boss.edUsername, u"boss");
  Type(boss.edPassword, u"b0ss");
  Save(boss);
  // The first message, if there is one, tells why a save was refused. The check for an empty list
  // comes first because there may be no message to print.
  ASSERT_TRUE(Editors().empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->MessageTexts()[0]));

  TResourceItemEditor2Form& f = OpenNew();
  Type(f.edName, u"Rita");
  f.vstNav->SetSelected(Find(f.vstNav, u"Calendar"), true);
  // Tuesday's own hours: its controls follow Monday until the boxes are off.
  for (TCheckBox* box : {f.LuCheckBox10, f.LuCheckBox8, f.LuCheckBox9}) VclTest::Click(box, 5, 5);
  ASSERT_TRUE(f.WorkDays[1]->Enabled());
  // Real clicks are used here instead of SetChecked, so a disabled or covered control would make
  // the test fail.
  VclTest::Click(f.WorkDays[1], 5, 5);
  Type(f.DayBegins[1], u"08:15");
  Type(f.DayEnds[1], u"16:45");
  f.vstNav->SetSelected(Find(f.vstNav, u"Permissions"), true);
  VclTest::Click(f.rbUser, 5, 5);
  ASSERT_TRUE(f.rbUser->Checked());
  Type(f.edUsername, u"rita");
  Type(f.edPassword, u"Wh1stle");
  // Entry 2 is shown as "Group 3", and the signed-in user later reports mail index 2: the stored
  // index counts from 0 and the caption from 1.
  ChooseMenuEntry(f.pmMailGroups, f.edMailGroupNumber, 2);
  EXPECT_EQ(f.edMailGroupNumber->Caption(), u"Group 3");
  f.vstPerms->FullExpand();
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Access Resources"));
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Edit Resources"));
  // The chooser's answer has to be ready before the menu entry is clicked, because that entry asks
  // for the folder at once.
  Chooser->Answer = granted;
  ChooseMenuEntry(f.pmFolders, f.btnAssignFolder, 6);
  EXPECT_EQ(Chooser->Asked.back(), (std::pair<Integer, Integer>{1500, 1501}));
  // Assigning a folder also switches to the folders tab, so the user sees the new row.
  EXPECT_EQ(f.permTabs->TabIndex(), 1);
  EXPECT_EQ(Captions(f.vstFolders), (std::vector<WideString>{u"Resources", u"Workshop"}));
  Save(f);
  ASSERT_TRUE(Editors().empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->MessageTexts()[0]));
  {
    // Reads the stored column past the editor. The block ends the query before the database is
    // closed below.
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT Password FROM Resources WHERE Caption = 'Rita';");
    q.Open();
    ASSERT_FALSE(q.GetEof());
    EXPECT_EQ(q.GetWideString("Password").find(u"Wh1stle"), WideString::npos) << "never in the clear";
  }

  // Closing and opening again makes the sign-in depend on what reached the file, not on anything
  // the editor left in memory.
  dm->CloseDatabase();
  Open(false);
  // A failed attempt must leave the database ready for the next one, which follows with the right
  // password.
  EXPECT_FALSE(dm->SignIn(u"rita", u"whistle"));
  ASSERT_TRUE(dm->SignIn(u"rita", u"Wh1stle"));
  const TSignInState& user = dm->SignInState();
  EXPECT_FALSE(user.IsAdministrator);
  EXPECT_EQ(user.UserStatus, 3);
  EXPECT_EQ(user.UserCaption, u"Rita");
  EXPECT_EQ(user.UserMailIndex, 2);
  // Rights 12 and 26 are the two that were checked in the tree. 25, next to 26, and 1 must stay
  // off, which would catch a list shifted by one place.
  EXPECT_TRUE(user.HasRight(12));
  EXPECT_TRUE(user.HasRight(26));
  EXPECT_FALSE(user.HasRight(1));
  EXPECT_FALSE(user.HasRight(25));
  EXPECT_EQ(user.GrantedFolders, (std::vector<Integer>{granted, -1}));
  // An index of 0 or more means the user may use the folder and a negative one that he may not.
  EXPECT_GE(dm->UserFolderIndex(granted), 0);
  EXPECT_LT(dm->UserFolderIndex(ResourcesFolder), 0);
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT * FROM Resources WHERE Caption = 'Rita';");
  q.Open();
  ASSERT_FALSE(q.GetEof());
  EXPECT_TRUE(q.GetBoolean("Tue_IsWorkDay"));
  EXPECT_NEAR(q.GetDateTime("Tue_DayBegins"), EncodeTime(8, 15, 0, 0), 1e-9);
  EXPECT_NEAR(q.GetDateTime("Tue_DayEnds"), EncodeTime(16, 45, 0, 0), 1e-9);
  EXPECT_EQ(q.GetInteger("FolderId"), ResourcesFolder);
  // Back to the built-in administrator for the other cases.
  ResetSignInMode();
  // The mode is cleared before the database is closed, so the opening that follows signs the
  // built-in administrator in again, as Open expects by default.
  dm->CloseDatabase();
  Open();
}

// ---- the rules of the controls ----------------------------------------------------------

std::vector<WideString> PickCaptions(TSpTBXPopupMenu* Menu) {
  std::vector<WideString> captions;
  // Separators are kept as empty captions, so an expected list also fixes where the menu is
  // divided.
  for (Integer i = 0; i < Menu->Items()->Count(); ++i) captions.push_back(Menu->Items()->Items(i)->Caption());
  return captions;
}
// The caption of the entry drawn as the default, empty when none is.
WideString DefaultPick(TSpTBXPopupMenu* Menu) {
  for (Integer i = 0; i < Menu->Items()->Count(); ++i)
    if (Menu->Items()->Items(i)->Options().Contains(tboDefault)) return Menu->Items()->Items(i)->Caption();
  return WideString();
}
// Clicks the first entry with this caption without showing the menu. The menu must have been
// filled by its popup handler before. A missing entry fails the test but does not end it.
void Pick(TSpTBXPopupMenu* Menu, const WideString& Caption) {
  for (Integer i = 0; i < Menu->Items()->Count(); ++i)
    if (Menu->Items()->Items(i)->Caption() == Caption) {
      Menu->Items()->Items(i)->Click();
      return;
    }
  ADD_FAILURE() << "no entry " << UTF8Encode(Caption);
}
// A picture file of W x H pixels in the suite's folder.
AnsiString PictureFile(const fs::path& Folder, Integer W, Integer H, const char* Name) {
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(W, H);
  // A TColor holds blue, green and red from the high byte down. The inner rectangle's 0x206020 is
  // therefore red 0x20, green 0x60 and blue 0x20, which the last test looks for again after the
  // picture was stored and loaded.
  picture.Canvas()->Brush()->SetColor(static_cast<TColor>(0x3080E0));
  picture.Canvas()->FillRect(TRect{0, 0, W, H});
  picture.Canvas()->Brush()->SetColor(static_cast<TColor>(0x206020));
  picture.Canvas()->FillRect(TRect{W / 4, H / 4, W * 3 / 4, H * 3 / 4});
  const AnsiString path = (Folder / Name).string();
  picture.SaveToFile(path);
  return path;
}
// A bitmap in memory for the tests that look at its size; what it shows does not matter.
std::unique_ptr<TBitmap> Bitmap(Integer W, Integer H) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(W, H);
  return b;
}
// A width of 0 means that the image box holds no picture.
Integer ShownWidth(TResourceItemEditor2Form& F) {
  const TGraphic* g = F.Image321->Picture()->Graphic();
  return g == nullptr ? 0 : g->Width();
}
Integer ShownHeight(TResourceItemEditor2Form& F) {
  const TGraphic* g = F.Image321->Picture()->Graphic();
  return g == nullptr ? 0 : g->Height();
}

// LuCheckBox10 ties the working days to Monday, LuCheckBox8 the begins and LuCheckBox9 the ends.
// While a box is checked, the other six controls of its column are disabled and copy Monday.
TEST_F(ResourceEditorTest, WorkingHoursFollowMondayUnderTheirAllSameBoxesAndKeepEachDayInOrder) {
  TResourceItemEditor2Form& f = OpenNew();
  f.vstNav->SetSelected(Find(f.vstNav, u"Calendar"), true);
  for (Integer d = 0; d < 7; ++d) {
    EXPECT_FALSE(f.WorkDays[d]->Checked()) << d;
    EXPECT_EQ(f.DayBegins[d]->Text(), u"00:00") << d;
    EXPECT_EQ(f.DayEnds[d]->Text(), u"23:59") << d;
    EXPECT_EQ(f.WorkDays[d]->Enabled(), d == 0) << d;
    EXPECT_EQ(f.DayBegins[d]->Enabled(), d == 0) << d;
    EXPECT_EQ(f.DayEnds[d]->Enabled(), d == 0) << d;
  }
  for (TCheckBox* box : {f.LuCheckBox10, f.LuCheckBox8, f.LuCheckBox9}) EXPECT_TRUE(box->Checked());
  EXPECT_FALSE(f.Modified);
  ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_calendar.png")));

  Type(f.DayBegins[0], u"08:30");
  for (Integer d = 0; d < 7; ++d) EXPECT_EQ(f.DayBegins[d]->Text(), u"08:30") << d;
  EXPECT_TRUE(f.Modified) << "a time change marks the editor";
  // Cleared so that the next check proves the click marked the editor and not the time typed
  // before it.
  f.Modified = false;
  VclTest::Click(f.WorkDays[0], 5, 5);
  for (Integer d = 0; d < 7; ++d) EXPECT_TRUE(f.WorkDays[d]->Checked()) << d;
  EXPECT_TRUE(f.Modified) << "a working-day change marks the editor";
  // Unchecked, the six other controls of a column are the user's again.
  VclTest::Click(f.LuCheckBox8, 5, 5);
  VclTest::Click(f.LuCheckBox9, 5, 5);
  EXPECT_TRUE(f.DayBegins[2]->Enabled());
  EXPECT_TRUE(f.DayEnds[2]->Enabled());
  // LuCheckBox10 is still checked. Freeing the times must not free the working days.
  EXPECT_FALSE(f.WorkDays[2]->Enabled());
  Type(f.DayBegins[2], u"09:00");
  // 08:00 lies before the begin of 09:00, so the end is moved to 09:00. The value being typed
  // gives way, not the other one.
  Type(f.DayEnds[2], u"08:00");
  EXPECT_EQ(f.DayEnds[2]->Text(), u"09:00") << "an end under its begin moves up";
  Type(f.DayEnds[2], u"17:00");
  Type(f.DayBegins[2], u"18:00");
  EXPECT_EQ(f.DayBegins[2]->Text(), u"17:00") << "a begin over its end falls back";
  EXPECT_EQ(f.DayBegins[3]->Text(), u"08:30") << "other days stay";
  // Checked again, Monday's begin is copied after the check: Wednesday's
  // begin then lies after its end, as it was.
  Type(f.DayBegins[0], u"20:00");
  EXPECT_EQ(f.DayBegins[0]->Text(), u"20:00");
  // Checking the box copies 20:00 to each day and bypasses the order rule: Wednesday's end stays
  // at 17:00, and the pair is stored that way.
  VclTest::Click(f.LuCheckBox8, 5, 5);
  EXPECT_EQ(f.DayBegins[2]->Text(), u"20:00");
  EXPECT_EQ(f.DayEnds[2]->Text(), u"17:00");
  Type(f.edName, u"Hours");
  Save(f);
  ASSERT_TRUE(Editors().empty());
  const Integer id = ResourceIds().back();
  TPlixDBTable& t = Row(id);
  EXPECT_NEAR(t.GetDateTime("Wed_DayBegins"), EncodeTime(20, 0, 0, 0), 1e-9) << "date part 0";
  EXPECT_NEAR(t.GetDateTime("Wed_DayEnds"), EncodeTime(17, 0, 0, 0), 1e-9);
  EXPECT_TRUE(t.GetBoolean("Sat_IsWorkDay"));

  // A stored record whose Tuesday differs opens with that column free.
  t.Edit();
  t.SetDateTime("Tue_DayEnds", EncodeTime(12, 0, 0, 0));
  t.Post();
  TResourceItemEditor2Form& again = OpenStored(id);
  EXPECT_TRUE(again.LuCheckBox10->Checked());
  EXPECT_TRUE(again.LuCheckBox8->Checked());
  // A box is checked on loading when the other days equal Monday, as the begins do at 20:00. The
  // ends differ, so that column opens free.
  EXPECT_FALSE(again.LuCheckBox9->Checked());
  for (Integer d = 0; d < 7; ++d) EXPECT_TRUE(again.DayEnds[d]->Enabled()) << d;
  EXPECT_EQ(again.DayEnds[1]->Text(), u"12:00");
  EXPECT_FALSE(again.DayBegins[1]->Enabled());
  EXPECT_FALSE(again.Modified);
  // The 12-hour clock of the calendar setting.
  dm->Settings.CalUse24HourFormat = false;
  TResourceItemEditor2Form& twelve = OpenNew();
  EXPECT_EQ(twelve.DayEnds[0]->Text(), u"11:59 PM");
  // The setting belongs to the shared data module and is put back for the tests that expect
  // 24-hour times.
  dm->Settings.CalUse24HourFormat = true;
}

// CustomValues holds price, tax rate, tax, gross price and profit, in that order. In Costs, 8 is
// the total and 9 the margin in percent. The numbers below follow one product through each step.
TEST_F(ResourceEditorTest, PricesCostsAndMarginsAreComputedAsTheyAreTypedAndStoredAsShown) {
  TResourceItemEditor2Form& f = OpenNew();
  Type(f.edName, u"Widget");
  f.ResourceKindClick(20);
  f.vstNav->SetSelected(Find(f.vstNav, u"Prices"), true);
  f.Modified = false;
  Type(f.CustomValues[0], u"100");
  EXPECT_TRUE(f.Modified);
  f.cbTaxCodePopup();
  EXPECT_EQ(PickCaptions(f.pmTax), (std::vector<WideString>{u"Edit Tax Rates", u"", u"Standard=17.50%",
                                                            u"Reduced=5.00%", u"Zero=0.00%"}));
  Pick(f.pmTax, u"Standard=17.50%");
  EXPECT_EQ(f.cbTaxCode->Caption(), u"Standard");
  // The entry is split at "=": the left part becomes the button's caption and the right part the
  // rate. A price of 100 at 17.5 percent gives a tax of 17.5 and a gross price of 117.5.
  EXPECT_EQ(f.CustomValues[1]->Text(), u"17.5");
  EXPECT_EQ(f.CustomValues[2]->Text(), u"17.5");
  EXPECT_EQ(f.CustomValues[3]->Text(), u"117.5");
  EXPECT_EQ(f.CustomValues[4]->Text(), u"117.5");
  EXPECT_EQ(f.Costs[9]->Text(), u"100") << "margin with no costs";
  Type(f.Costs[7], u"50");
  // The profit is the gross price less the total cost: 117.5 - 50 = 67.5. The margin is its share
  // of the gross price: 67.5 / 117.5 = 57.45 percent.
  EXPECT_EQ(f.CustomValues[4]->Text(), u"67.5");
  EXPECT_EQ(f.Costs[9]->Text(), u"57.45");
  f.vstNav->SetSelected(Find(f.vstNav, u"Locations"), true);
  // The four costs of the first location are 10, 20, 30 and 40. Their sum of 100 goes to Costs[0],
  // the total becomes 100 + 50 = 150 and the profit 117.5 - 150 = -32.5.
  for (Integer c = 0; c < 4; ++c) Type(f.LocationCosts[0][c], AnsiToWide(IntToStr(10 * (c + 1))));
  EXPECT_EQ(f.Costs[0]->Text(), u"100");
  EXPECT_EQ(f.Costs[8]->Text(), u"150") << "the total moves at once";
  EXPECT_EQ(f.CustomValues[4]->Text(), u"-32.5");
  // One menu serves the location buttons, so it is prepared for the button given here before an
  // entry is picked.
  f.LocationPopup(1);
  EXPECT_EQ(PickCaptions(f.pmLocation).size(), 10u);
  EXPECT_EQ(PickCaptions(f.pmLocation)[2], u"Site 3");
  f.Modified = false;
  Pick(f.pmLocation, u"Site 3");
  EXPECT_EQ(f.smiLocation[1]->Caption(), u"Site 3");
  // The tag holds the position counted from 0, so "Site 3" is 2.
  EXPECT_EQ(f.smiLocation[1]->Tag(), 2);
  EXPECT_TRUE(f.Modified);
  f.LocationPopup(1);
  EXPECT_EQ(DefaultPick(f.pmLocation), u"Site 3");
  ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_locations.png")));
  // A typed tax value or gross price stays until the next price step.
  f.vstNav->SetSelected(Find(f.vstNav, u"Prices"), true);
  f.Modified = false;
  Type(f.CustomValues[3], u"120");
  EXPECT_TRUE(f.Modified);
  EXPECT_EQ(f.CustomValues[3]->Text(), u"120");
  EXPECT_EQ(f.CustomValues[4]->Text(), u"-32.5") << "typing over starts no step";
  for (Integer i : {0, 1, 2, 3, 8, 9}) EXPECT_TRUE(f.Costs[i]->ReadOnly()) << i;
  EXPECT_TRUE(f.CustomValues[4]->ReadOnly());
  ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_prices.png")));
  Save(f);
  ASSERT_TRUE(Editors().empty());
  const Integer id = ResourceIds().back();
  TPlixDBTable& t = Row(id);
  EXPECT_EQ(t.GetFloat("Customvalue1"), 100);
  EXPECT_EQ(t.GetFloat("Customvalue2"), 17.5);
  EXPECT_EQ(t.GetFloat("Customvalue4"), 120) << "stored as typed";
  EXPECT_EQ(t.GetFloat("CostStorage"), 100);
  EXPECT_EQ(t.GetFloat("TotalPurchaseCost"), 150);
  // Worked out with the computed gross price of 117.5. With the typed 120 it would be -27.08, so
  // this also shows that typing over the price started no calculation.
  EXPECT_EQ(t.GetFloat("ProfitMarginPercentage"), -27.66) << "-32.5 / 117.5";
  EXPECT_EQ(t.GetWideString("StorageLocation"), u"Default");
  EXPECT_EQ(t.GetWideString("ProductionLocation"), u"Site 3");
  // Stored figures that disagree are shown as stored until a change.
  t.Edit();
  // Writes figures that contradict the others. Opening the record must show them as they are and
  // must not mark it as changed.
  t.SetFloat("TotalPurchaseCost", 999);
  t.SetFloat("Customvalue3", 1);
  t.Post();
  TResourceItemEditor2Form& again = OpenStored(id);
  EXPECT_EQ(again.Costs[8]->Text(), u"999");
  EXPECT_EQ(again.CustomValues[2]->Text(), u"1");
  EXPECT_EQ(again.cbTaxCode->Caption(), u"Select Rate") << "the code's name is not stored";
  EXPECT_FALSE(again.Modified);
  Type(again.Costs[5], u"1");
  // 100 for the location, 50 for the purchase and the new 1 make 151; the stored 999 is replaced,
  // not added to.
  EXPECT_EQ(again.Costs[8]->Text(), u"151");
  EXPECT_EQ(again.CustomValues[2]->Text(), u"1") << "the cost step leaves the price alone";
  Type(again.CustomValues[0], u"19.99");
  // 17.5 percent of 19.99 is 3.498, shown as 3.5. The gross price of 23.488 is shown as 23.49.
  EXPECT_EQ(again.CustomValues[2]->Text(), u"3.5");
  EXPECT_EQ(again.CustomValues[3]->Text(), u"23.49");
  // Gross price 0: margin 0.
  Type(again.CustomValues[0], u"0");
  // The margin divides by the gross price, so a price of 0 needs its own result.
  EXPECT_EQ(again.Costs[9]->Text(), u"0");
}

TEST_F(ResourceEditorTest, TheTaxAndUnitMenusReadTheirListsAndMarkTheEditorOnAChoiceOnly) {
  const fs::path data = dm->Folders().DataFolder;
  fs::create_directories(data);
  {
    // The block closes the file, so its text is on the disk before the menu reads it. The empty
    // line is to be skipped, and "Luxury tax" is an entry without a rate.
    std::ofstream out(data / "Tax Rates.txt", std::ios::binary);
    out << "Full=100.00%\r\n\r\nLuxury tax\r\nStandard=17.50%\r\n";
  }
  TResourceItemEditor2Form& f = OpenNew();
  f.ResourceKindClick(20);
  Type(f.CustomValues[0], u"10");
  f.cbTaxCodePopup();
  EXPECT_EQ(PickCaptions(f.pmTax),
            (std::vector<WideString>{u"Edit Tax Rates", u"", u"Full=100.00%", u"Luxury tax", u"Standard=17.50%"}));
  EXPECT_EQ(f.pmTax->Items()->Items(2)->Hint(), u"Full=100.00%");
  Pick(f.pmTax, u"Full=100.00%");
  // The rate is read from five characters: "100.0" from "100.00%" and "17.50" from "17.50%". Both
  // give the full number.
  EXPECT_EQ(f.CustomValues[1]->Text(), u"100") << "the five characters 100.0";
  EXPECT_EQ(f.CustomValues[3]->Text(), u"20");
  f.vstNav->SetSelected(Find(f.vstNav, u"Prices"), true);
  f.cbTaxCodePopup();
  ASSERT_TRUE(GrabMenuPopup(f.pmTax->Items(), ShotFile("ResourceEditor_tax_menu.png")));
  // An entry without "=" recalculates only: a typed tax value goes.
  Type(f.CustomValues[2], u"7");
  f.Modified = false;
  Pick(f.pmTax, u"Luxury tax");
  EXPECT_EQ(f.cbTaxCode->Caption(), u"Full");
  // The entry has no rate of its own, so the earlier 100 percent stays. The typed 7 is replaced by
  // 10, the tax on a price of 10.
  EXPECT_EQ(f.CustomValues[2]->Text(), u"10");
  EXPECT_TRUE(f.Modified);
  // "Edit Tax Rates" opens the dialog and marks nothing; the next opening
  // reads the file again.
  f.Modified = false;
  Pick(f.pmTax, u"Edit Tax Rates");
  EXPECT_EQ(Windows->TaxRatesDialogs, 1);
  EXPECT_FALSE(f.Modified);
  // Without the file the menu falls back to the built-in three rates, which with the edit entry
  // and the separator make five entries.
  fs::remove(data / "Tax Rates.txt");
  f.cbTaxCodePopup();
  EXPECT_EQ(PickCaptions(f.pmTax).size(), 5u);
  EXPECT_EQ(PickCaptions(f.pmTax)[2], u"Standard=17.50%");

  // Units: the built-in list sorted ignoring case, the box's text as default.
  f.UnitPopup(1);
  EXPECT_EQ(PickCaptions(f.pmUnits),
            (std::vector<WideString>{u"cm", u"days", u"hours", u"inches", u"kilometers", u"meters", u"miles",
                                     u"minutes", u"mm", u"months", u"weeks", u"yards", u"years"}));
  EXPECT_EQ(DefaultPick(f.pmUnits), u"");
  f.Modified = false;
  Pick(f.pmUnits, u"kilometers");
  EXPECT_EQ(f.MeasureUnits[1]->Text(), u"kilometers");
  EXPECT_TRUE(f.Modified);
  f.UnitPopup(1);
  EXPECT_EQ(DefaultPick(f.pmUnits), u"kilometers");
  // Sorting ignores case but the comparison with the box does not, so "Kilometers" is no match for
  // the entry "kilometers".
  Type(f.MeasureUnits[1], u"Kilometers");
  f.UnitPopup(1);
  EXPECT_EQ(DefaultPick(f.pmUnits), u"") << "an exact match only";
  Type(f.MeasureUnits[2], u"furlongs");
  f.Modified = false;
  Type(f.Measures[2], u"3");
  EXPECT_TRUE(f.Modified) << "a measure marks the editor";
  f.vstNav->SetSelected(Find(f.vstNav, u"Details"), true);
  f.UnitPopup(1);
  ASSERT_TRUE(GrabMenuPopup(f.pmUnits->Items(), ShotFile("ResourceEditor_unit_menu.png")));
  f.vstNav->SetSelected(Find(f.vstNav, u"Levels"), true);
  ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_levels.png")));
  Type(f.edName, u"Units");
  Save(f);
  TPlixDBTable& t = Row(ResourceIds().back());
  // MeasureUnits[1] goes to ProdSizeDesc and MeasureUnits[2] to ProdWidthDesc. The menus are an
  // aid; a unit that is not in the list is stored too.
  EXPECT_EQ(t.GetWideString("ProdSizeDesc"), u"Kilometers");
  EXPECT_EQ(t.GetWideString("ProdWidthDesc"), u"furlongs") << "free text as typed";
  EXPECT_EQ(t.GetFloat("ProdWidth"), 3);
  EXPECT_EQ(t.GetFloat("Customvalue2"), 100);
}

TEST_F(ResourceEditorTest, KindTypeAndCategoryMenusAreRebuiltAtEachOpening) {
  // Replaces the types and categories with known rows. The types are inserted against their
  // Position, so the menu's order shows that Position decides: Cars at 1 comes before Rooms &
  // Halls at 2.
  Sql(u"DELETE FROM ResourceTypes;");
  Sql(u"DELETE FROM ResourceCategories;");
  Sql(u"INSERT INTO ResourceTypes (Name, Color, Position) VALUES ('Rooms & Halls', 255, 2);");
  Sql(u"INSERT INTO ResourceTypes (Name, Color, Position) VALUES ('Cars', 65280, 1);");
  Sql(u"INSERT INTO ResourceCategories (Name, Color, Position) VALUES ('Hired', 16711680, 1);");
  // The rows were changed with plain statements, which the cached lists cannot know of.
  dm->FreeLookupCaches();
  TResourceItemEditor2Form& f = OpenNew();
  f.smiResourceKindPopup();
  ASSERT_EQ(f.pmKind->Items()->Count(), 3);
  for (Integer i = 0; i < 3; ++i) EXPECT_FALSE(f.pmKind->Items()->Items(i)->Default());
  f.Modified = false;
  f.pmKind->Items()->Items(2)->Click();
  EXPECT_EQ(f.ResourceKind(), 30);
  EXPECT_FALSE(f.gbDimensions->Visible());
  EXPECT_TRUE(f.gbStatus->Visible());
  EXPECT_TRUE(f.Modified);

  f.cbTypePopup();
  // The "&" of a name is doubled in the menu, because a single one would mark the next letter as a
  // shortcut key and vanish.
  EXPECT_EQ(PickCaptions(f.pmType), (std::vector<WideString>{u"Manage Resource Types", u"", u"Cars",
                                                             u"Rooms && Halls", u"", u"Cancel"}));
  EXPECT_EQ(DefaultPick(f.pmType), u"");
  f.Modified = false;
  Pick(f.pmType, u"Cancel");
  EXPECT_FALSE(f.Modified);
  Pick(f.pmType, u"Rooms && Halls");
  EXPECT_EQ(f.cbType->Caption(), u"Rooms && Halls");
  EXPECT_TRUE(f.Modified);
  // The tag holds the type's row id. It ties the choice to the row, so a type that is renamed can
  // still be found.
  const Integer rooms = static_cast<Integer>(f.cbType->Tag());
  f.cbTypePopup();
  EXPECT_EQ(DefaultPick(f.pmType), u"Rooms && Halls");
  // The types editor: OK looks the caption up again, Cancel changes nothing.
  Windows->OnCategories = [](const AnsiString&) {
    Sql(u"UPDATE ResourceTypes SET Name = 'Halls' WHERE Name = 'Rooms & Halls';");
  };
  // The callback renames the row even though the answer is Cancel. The button must keep its old
  // text until an OK makes the editor look the name up by id.
  Windows->CategoriesAnswer = 0;
  f.Modified = false;
  f.SpTBXItem2Click();
  EXPECT_EQ(f.cbType->Caption(), u"Rooms && Halls");
  Windows->CategoriesAnswer = 1;
  Pick(f.pmType, u"Manage Resource Types");
  ASSERT_EQ(Windows->CategoryEditors.size(), 2u);
  EXPECT_EQ(Windows->CategoryEditors[1].Table, "ResourceTypes");
  EXPECT_EQ(Windows->CategoryEditors[1].Title, u"Resource Types");
  EXPECT_TRUE(Windows->CategoryEditors[1].UseColor);
  EXPECT_EQ(f.cbType->Caption(), u"Halls");
  EXPECT_EQ(f.cbType->Tag(), rooms);
  EXPECT_FALSE(f.Modified) << "management marks nothing";
  // The windows object is shared by the suite, so a callback left in place would run in later
  // tests.
  Windows->OnCategories = nullptr;
  // No category chosen: OK leaves "Choose Category".
  f.SpTBXItem3Click();
  EXPECT_EQ(Windows->CategoryEditors.back().Table, "ResourceCategories");
  EXPECT_EQ(Windows->CategoryEditors.back().Title, u"Resource Categories");
  EXPECT_EQ(f.cbClass->Caption(), u"Choose Category");
  f.cbClassPopup();
  EXPECT_EQ(PickCaptions(f.pmClass)[0], u"Manage Resource Categories");
  Pick(f.pmClass, u"Hired");
  EXPECT_EQ(f.cbClass->Caption(), u"Hired");
  Windows->CategoryEditors.clear();
  Type(f.edName, u"Typed");
  Save(f);
  TPlixDBTable& t = Row(ResourceIds().back());
  EXPECT_EQ(t.GetInteger("GenericType"), rooms);
  EXPECT_EQ(t.GetInteger("ItemType"), 30);
  TResourceItemEditor2Form& again = OpenStored(ResourceIds().back());
  EXPECT_EQ(again.cbType->Caption(), u"Halls");
  EXPECT_EQ(again.cbClass->Caption(), u"Hired");
}

// The picture comes in by file, clipboard and screen capture, and each way ends in the same box of
// at most 128 x 128 pixels.
TEST_F(ResourceEditorTest, TheImageBoxTakesFilesClipboardAndCaptureWithinItsLimits) {
  TResourceItemEditor2Form& f = OpenNew();
  EXPECT_FALSE(f.MMButton8->Enabled());
  EXPECT_FALSE(f.MMButton12->Enabled());
  EXPECT_EQ(f.MMButton9->Hint(), u"Add/Replace image");
  struct TCase {
    Integer W, H, WantW, WantH;
  };
  // The longer side is brought to 128 and the other keeps the proportion: 100 x 300 gives 42.7 x
  // 128, rounded to 43. For 4000 x 10 the height would be 0.3, so it is held at 1 pixel.
  for (const TCase& c : std::vector<TCase>{{256, 128, 128, 64}, {100, 300, 43, 128}, {128, 128, 128, 128},
                                          {4000, 10, 128, 1}}) {
    const AnsiString file = PictureFile(Folder->Path(), c.W, c.H, "picture.bmp");
    ASSERT_TRUE(f.LoadImageFile(file)) << c.W;
    EXPECT_EQ(ShownWidth(f), c.WantW) << c.W << " x " << c.H;
    EXPECT_EQ(ShownHeight(f), c.WantH) << c.W << " x " << c.H;
    ASSERT_NE(f.ImageJpeg(), nullptr);
    EXPECT_EQ(f.ImageJpeg()->Width(), c.WantW);
    EXPECT_TRUE(f.MMButton8->Enabled());
    EXPECT_TRUE(f.MMButton12->Enabled());
  }
  // Too wide: ignored, the picture stays.
  ASSERT_TRUE(f.LoadImageFile(PictureFile(Folder->Path(), 256, 128, "picture.bmp")));
  EXPECT_FALSE(f.LoadImageFile(PictureFile(Folder->Path(), 4001, 10, "wide.bmp")));
  EXPECT_EQ(ShownWidth(f), 128);
  EXPECT_EQ(ShownHeight(f), 64);
  // A bitmap handed over directly has a lower limit than a file: 2000 pixels wide is taken and
  // 2001 is not.
  EXPECT_FALSE(f.SetImageBitmap(*Bitmap(2001, 10)));
  EXPECT_TRUE(f.SetImageBitmap(*Bitmap(2000, 10)));
  EXPECT_EQ(ShownHeight(f), 1);
  // A file that does not exist is refused with false, unlike the damaged file below, which throws.
  EXPECT_FALSE(f.LoadImageFile((fs::path(Folder->Path()) / "missing.png").string()));
  // An unreadable file raises the loader's error and changes nothing.
  {
    std::ofstream((fs::path(Folder->Path()) / "broken.png").string(), std::ios::binary) << "no picture";
  }
  f.Modified = false;
  Dialogs->OpenFilesAnswer = std::vector<WideString>{UTF8Decode((fs::path(Folder->Path()) / "broken.png").string())};
  EXPECT_ANY_THROW(f.MMButton9Click());
  EXPECT_FALSE(f.Modified);
  EXPECT_EQ(ShownWidth(f), 128);
  ASSERT_FALSE(Dialogs->OpenDialogs.empty());
  EXPECT_EQ(Dialogs->OpenDialogs.back().Title, u"Open An Image");
  // "Replace image" takes a file and marks the editor, also one too wide.
  Dialogs->OpenFilesAnswer = std::vector<WideString>{UTF8Decode(PictureFile(Folder->Path(), 4001, 10, "wide.bmp"))};
  f.MMButton9Click();
  EXPECT_TRUE(f.Modified);
  EXPECT_EQ(fs::path(UTF8Encode(dm->Settings.LastOpenPicturePath)), fs::path(Folder->Path()).parent_path());
  // SetUp does not clear this answer, so it is taken back here.
  Dialogs->OpenFilesAnswer.reset();
  // The clipboard.
  f.Modified = false;
  Clipboard()->Assign(Bitmap(300, 150).get());
  f.MMButton10Click();
  EXPECT_EQ(ShownWidth(f), 128);
  EXPECT_EQ(ShownHeight(f), 64);
  EXPECT_TRUE(f.Modified);
  Clipboard()->Assign(Bitmap(2001, 20).get());
  f.MMButton10Click();
  EXPECT_EQ(ShownHeight(f), 64) << "a clipboard bitmap over 2,000 pixels is ignored";
  // The capture minimises the bookmark editors but never this editor.
  dm->actAddNewBookmark->Execute();
  TCustomForm* bookmark = nullptr;
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->ClassName() == "TURLForm") bookmark = Screen->Forms(i);
  ASSERT_NE(bookmark, nullptr);
  // With this setting on, the question before the capture comes with its minimise option already
  // chosen, which the Ask callback records.
  dm->Settings.MinimiseOnScreenCapture = true;
  // Each flag starts with the value that would fail its check, so the test cannot pass when the
  // callbacks are not called.
  bool asked = false, bookmarkMinimised = false, selfMinimised = true;
  f.Capture.Ask = [&](bool& Minimise) {
    asked = Minimise;
    return true;
  };
  f.Capture.Capture = [&](TBitmap& Out, WideString&) {
    // The window states are read during the capture, because the bookmark editor is restored as
    // soon as it ends.
    bookmarkMinimised = bookmark->WindowState() == wsMinimized;
    selfMinimised = f.WindowState() == wsMinimized;
    Out.SetSize(64, 32);
    return true;
  };
  f.Modified = false;
  f.SpTBXItem11Click();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(bookmarkMinimised);
  EXPECT_FALSE(selfMinimised);
  EXPECT_NE(bookmark->WindowState(), wsMinimized) << "restored afterwards";
  // The capture of 64 x 32 is smaller than the box and is not enlarged.
  EXPECT_EQ(ShownWidth(f), 64);
  EXPECT_TRUE(f.Modified);
  // Declined or failed: nothing changes.
  f.Modified = false;
  // Two separate ways to end without a picture: first the user agrees and the capture fails, then
  // the user declines the question.
  f.Capture.Capture = [](TBitmap&, WideString&) { return false; };
  f.SpTBXItem11Click();
  f.Capture.Ask = [](bool&) { return false; };
  f.SpTBXItem11Click();
  EXPECT_FALSE(f.Modified);
  EXPECT_EQ(ShownWidth(f), 64);
  // Clearing the mark lets the bookmark editor close without asking.
  if (auto* url = dynamic_cast<TURLForm*>(bookmark)) url->Modified = false;
  bookmark->Close();
  VclTest::RunPostedMessages();

  // "Save image" writes the progressive JPEG at the setting's quality.
  dm->Settings.JpgThumbnailCapQuality = 60;
  ASSERT_TRUE(f.LoadImageFile(PictureFile(Folder->Path(), 256, 128, "picture.bmp")));
  const std::string saved = (fs::path(Folder->Path()) / "saved.jpg").string();
  Dialogs->SaveAnswer = UTF8Decode(saved);
  f.MMButton12Click();
  Dialogs->SaveAnswer.reset();
  ASSERT_FALSE(Dialogs->SaveDialogs.empty());
  EXPECT_EQ(Dialogs->SaveDialogs.back().DefaultExtension, u"jpg");
  EXPECT_EQ(Dialogs->SaveDialogs.back().Filter, u"JPEG Image files (*.jpg)|*.jpg");
  {
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2u);
    // A JPEG stream starts with the bytes FF D8.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  }
  // Asks ImageMagick for the interlacing, quality, width and height of the saved file. It names a
  // progressive JPEG "JPEG", so the expected line is "JPEG 60 128 64".
  const std::string command = "identify -format '%[interlace] %Q %w %h' '" + saved + "' 2>/dev/null";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // Closed before the assertion, which would otherwise leave the function with the pipe still
    // open.
    pclose(pipe);
    ASSERT_TRUE(read) << "identify (imagemagick) read nothing";
    EXPECT_EQ(std::string(line), "JPEG 60 128 64");
  }
  // Put back because the settings outlive this test.
  dm->Settings.JpgThumbnailCapQuality = 35;

  // Saved, removed and saved again: the stored picture goes.
  Type(f.edName, u"Pictured");
  Save(f);
  const Integer id = ResourceIds().back();
  AnsiString stored = ReadBlobBytes(Row(id), "ThumbImage");
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(stored[0]), 0xFF);
  TResourceItemEditor2Form& again = OpenStored(id);
  EXPECT_EQ(ShownWidth(again), 128);
  EXPECT_TRUE(again.MMButton8->Enabled());
  again.Modified = false;
  again.MMButton8Click();
  EXPECT_TRUE(again.Modified);
  EXPECT_FALSE(again.MMButton8->Enabled());
  EXPECT_FALSE(again.MMButton12->Enabled());
  Save(again);
  // Removing the picture has to empty the stored value too, or the old picture would return at the
  // next opening.
  EXPECT_TRUE(ReadBlobBytes(Row(id), "ThumbImage").empty());
  TResourceItemEditor2Form& none = OpenStored(id);
  EXPECT_EQ(ShownWidth(none), 0);
  EXPECT_FALSE(none.MMButton8->Enabled());
  EXPECT_FALSE(none.MMButton12->Enabled());
  none.Modified = false;
  // Closed before the row is changed, because opening a record that is still open returns the
  // editor already there and would not read the new value.
  none.Close();
  VclTest::RunPostedMessages();
  // A stored value that is no JPEG loads as no picture.
  TPlixDBTable& t = Row(id);
  t.Edit();
  // The first bytes of a GIF file: data that is present but not in the format the editor stores.
  WriteBlobBytes(t, "ThumbImage", AnsiString("GIF89a"));
  t.Post();
  TResourceItemEditor2Form& odd = OpenStored(id);
  EXPECT_EQ(ShownWidth(odd), 0);
  EXPECT_FALSE(odd.MMButton12->Enabled());
}

// Follows one product from the controls to the file and back, with the database closed in between,
// so the second editor can show only what was stored.
TEST_F(ResourceEditorTest, AProductWithPriceTaxAndPictureSurvivesAReopenedDatabase) {
  TResourceItemEditor2Form& f = OpenNew();
  f.ResourceKindClick(20);
  Type(f.edName, u"Lamp");
  f.vstNav->SetSelected(Find(f.vstNav, u"Prices"), true);
  Type(f.CustomValues[0], u"19.99");
  f.cbTaxCodePopup();
  Pick(f.pmTax, u"Reduced=5.00%");
  Type(f.Costs[4], u"2.5");
  // A picture of 300 x 150 is reduced to 128 x 64 on loading. This is the size the reopened record
  // must show.
  ASSERT_TRUE(f.LoadImageFile(PictureFile(Folder->Path(), 300, 150, "lamp.bmp")));
  f.LuButton1->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(Editors().empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->MessageTexts()[0]));
  const Integer id = ResourceIds().back();
  dm->CloseDatabase();
  Open();
  TResourceItemEditor2Form& again = OpenStored(id);
  EXPECT_EQ(again.edName->Text(), u"Lamp");
  EXPECT_EQ(again.CustomValues[0]->Text(), u"19.99");
  EXPECT_EQ(again.CustomValues[1]->Text(), u"5");
  EXPECT_EQ(again.CustomValues[2]->Text(), u"1");  // 0.9995
  // 19.99 and the unrounded tax of 0.9995 make 20.9895, shown as 20.99. Less the cost of 2.5, that
  // leaves 18.4895, shown as 18.49.
  EXPECT_EQ(again.CustomValues[3]->Text(), u"20.99");
  EXPECT_EQ(again.Costs[8]->Text(), u"2.5");
  EXPECT_EQ(again.CustomValues[4]->Text(), u"18.49");
  EXPECT_EQ(again.Costs[9]->Text(), u"88.09");  // 18.49 / 20.99
  EXPECT_EQ(ShownWidth(again), 128);
  EXPECT_EQ(ShownHeight(again), 64);
  EXPECT_TRUE(again.MMButton12->Enabled());
  TBitmap shown;
  shown.Assign(again.Image321->Picture()->Graphic());
  // The middle of the 128 x 64 picture lies in the inner rectangle, which reaches from about 32 to
  // 96 across and 16 to 48 down.
  const TColor centre = shown.Canvas()->Pixel(64, 32);
  // JPEG does not keep exact colours, so each channel may be off by up to 24.
  EXPECT_NEAR(GetRValue(centre), 0x20, 24) << "the picture's own colours";
  EXPECT_NEAR(GetGValue(centre), 0x60, 24);
  // Showing the stored figures and the picture must not count as a change.
  EXPECT_FALSE(again.Modified);
  again.vstNav->SetSelected(Find(again.vstNav, u"Prices"), true);
  ASSERT_TRUE(VclTest::GrabPng(&again, ShotFile("ResourceEditor_reopened.png")));
}

}  // namespace
