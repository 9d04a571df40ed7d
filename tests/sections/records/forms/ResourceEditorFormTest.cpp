// The resource editor on one database made from the template: opening
// through the data module's commands, the record's columns round-tripped,
// the kind table, the save's refusals, the sign-in page's lists and stored
// form, its pictures, and a restricted user made through the controls who
// signs in after the database was reopened.
#include <gtest/gtest.h>

#include <filesystem>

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
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/uResourceItemEditor2Form.h"
#include "shell/ShellCommandWindows.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;

namespace {

class TAnsweringChooser : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    Asked.push_back({Choice.SectionTopType, Choice.ChoosableType});
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  Integer Answer = -1;
  std::vector<std::pair<Integer, Integer>> Asked;
};

class ResourceEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("resourceeditor");
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "resources.vxm");
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    Windows = new TShellCommandWindows;
    Chooser = new TAnsweringChooser;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    dm->CommandWindows = Windows;
    dm->FolderChooser = Chooser;
    Open();
  }
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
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
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  // A database in sign-in mode opens with nobody signed in.
  static void Open(bool SignsIn = true) {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "resources.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_EQ(dm->SignInState().SignedIn, SignsIn);
    dm->Settings.IndexBuildMode = 1;
    dm->Hooks.IndexRecordText = [](const AnsiString& Table, Integer Id, bool Existing) {
      Indexed.push_back({Table, Id, Existing});
    };
    dm->Hooks.MarkTableChanged = [](const AnsiString& Table, TDateTime) { Stamped.push_back(Table); };
  }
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
    dm->DatabaseState.LastResourceFolderId = ResourcesFolder;
    fs::remove(*Folder / "VellumixSettings.ini");
  }
  void TearDown() override {
    if (dm == nullptr) return;
    for (TResourceItemEditor2Form* f : Editors()) {
      f->Modified = false;
      if (f->NoteEdit != nullptr) f->NoteEdit->SetIsModified(false);
      f->Close();
    }
    VclTest::RunPostedMessages();
  }

  static std::vector<TResourceItemEditor2Form*> Editors() {
    std::vector<TResourceItemEditor2Form*> editors;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TResourceItemEditor2Form*>(Screen->Forms(i)); f != nullptr && f->Visible())
        editors.push_back(f);
    return editors;
  }
  static TResourceItemEditor2Form& OpenNew() {
    dm->actAddNewResource->Execute();
    EXPECT_FALSE(Editors().empty());
    return *Editors().back();
  }
  static TResourceItemEditor2Form& OpenStored(Integer Id) {
    dm->DatabaseState.CurrentResID = Id;
    dm->actEditResource->Execute();
    return *Editors().back();
  }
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
    for (const char16_t* key : {u"dbmode", u"dbau", u"dbap"}) ASSERT_TRUE(dm->WriteProtectedValue(key, u""));
  }
  static TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& t = dm->Table("Resources");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t;
  }
  static Integer AddFolder(Integer Type, const WideString& Name) {
    const Integer parent = dm->GetTopFolderId(Type - 1);
    TPlixDBTable& t = dm->Table("Folders");
    t.Append();
    t.SetInteger("FolderType", Type);
    t.SetInteger("ParentId", parent);
    t.SetWideString("Name", Name);
    t.Post();
    return t.GetInteger("id");
  }
  static Integer AddResource(const WideString& Caption, bool Visible) {
    TPlixDBTable& t = dm->Table("Resources");
    t.Append();
    t.SetInteger("FolderId", ResourcesFolder);
    t.SetWideString("Caption", Caption);
    t.SetWideString("ResourceID", Caption + u"-key");
    t.SetBoolean("Visible", Visible);
    t.Post();
    return t.GetInteger("id");
  }
  static std::vector<WideString> Captions(TVirtualStringTree* Tree, bool TopOnly = false) {
    std::vector<WideString> captions;
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
      if (!TopOnly || Tree->GetNodeLevel(n) == 0) captions.push_back(Tree->Text(n, NoColumn));
    return captions;
  }
  static TVirtualNode* Find(TVirtualStringTree* Tree, const WideString& Caption) {
    for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n))
      if (Tree->Text(n, NoColumn) == Caption) return n;
    return nullptr;
  }
  // A click on the row's check box.
  static void ClickCheck(TVirtualStringTree* Tree, TVirtualNode* Node) {
    Tree->ScrollIntoView(Node);
    const TRect r = Tree->GetDisplayRect(Node, NoColumn);
    VclTest::Click(Tree, r.Left + static_cast<Integer>(Tree->GetNodeLevel(Node) * Tree->Indent()) + 6,
                   (r.Top + r.Bottom) / 2);
  }
  static void Type(TWinControl* Edit, const WideString& Text) {
    if (auto* e = dynamic_cast<TCustomEdit*>(Edit)) e->SetText(WideString());
    VclTest::TypeText(Edit, Text);
  }
  static void ChooseMenuEntry(TPopupMenu* Menu, TButton* Button, Integer Index) {
    VclTest::AnswerPopups([Menu, Index](TPopupMenu*) { return Menu->Items()->Items(Index); });
    Button->Click();
    VclTest::AnswerPopups(nullptr);
  }
  // Saves as the Save button does; the editor closes on success.
  static void Save(TResourceItemEditor2Form& F) {
    F.LuButton1->Click();
    VclTest::RunPostedMessages();
  }

  struct TIndexed {
    AnsiString Table;
    Integer Id;
    bool Existing;
  };
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TShellCommandWindows* Windows = nullptr;
  static inline TAnsweringChooser* Chooser = nullptr;
  static inline std::vector<TIndexed> Indexed;
  static inline std::vector<AnsiString> Stamped;
  static inline Integer ResourcesFolder = 0;
};

TEST_F(ResourceEditorTest, ANewResourceGetsItsDefaultsAndEveryColumnComesBackAsSaved) {
  TResourceItemEditor2Form& f = OpenNew();
  EXPECT_EQ(f.Caption(), u"Add/Edit Resource");
  EXPECT_EQ(f.FolderId(), ResourcesFolder);
  EXPECT_FALSE(f.Modified);
  EXPECT_TRUE(f.rbNoSignIn->Checked());
  Type(f.edName, u"  Meeting room  ");
  EXPECT_TRUE(f.Modified);
  Type(f.edDesc, u"Second floor");
  Type(f.edMail, u"room@example.org");
  Type(f.edStartDate, AnsiToWide(FormatDateTime("ddddd", EncodeDate(2026, 5, 4))));
  f.ShowResourceKind(20);
  Type(f.Measures[0], u"2.5");
  Type(f.MeasureUnits[0], u"meters");
  Type(f.StockLevels[0], u"7");
  Type(f.StockLevels[2], u"3");
  Type(f.Costs[9], u"12.25");
  Type(f.CustomTexts[4], u"fifth");
  f.WorkDays[0]->SetChecked(true);
  Type(f.DayBegins[0], u"09:00");
  Type(f.DayEnds[0], u"17:30");
  f.rbStatusPromotional->SetChecked(true);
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
  EXPECT_GT(t.GetDateTime("CreationDate"), 1);
  EXPECT_EQ(t.GetWideString("Caption"), u"  Meeting room  ") << "stored as typed";
  EXPECT_EQ(t.GetInteger("Color"), 13358025);
  EXPECT_EQ(t.GetInteger("flag5"), 536870911);
  EXPECT_EQ(t.GetInteger("ItemType"), 20);
  EXPECT_EQ(t.GetDateTime("StartDate"), EncodeDate(2026, 5, 4));
  EXPECT_EQ(t.GetDateTime("ExpiryDate"), 0);
  EXPECT_EQ(t.GetDateTime("edLastStockTakeDate"), 0);
  EXPECT_EQ(t.GetFloat("ProdLength"), 2.5);
  EXPECT_EQ(t.GetWideString("ProdLengthDesc"), u"meters");
  EXPECT_EQ(t.GetInteger("InStock"), 7);
  EXPECT_EQ(t.GetInteger("MinimumLevel"), 3);
  EXPECT_EQ(t.GetFloat("ProfitMarginPercentage"), 12.25);
  EXPECT_EQ(t.GetWideString("Customtext5"), u"fifth");
  EXPECT_EQ(t.GetInteger("ProductStatus"), 1);
  EXPECT_TRUE(t.GetBoolean("Mon_IsWorkDay"));
  EXPECT_NEAR(t.GetDateTime("Mon_DayBegins"), EncodeTime(9, 0, 0, 0), 1e-9);
  EXPECT_NEAR(t.GetDateTime("Mon_DayEnds"), EncodeTime(17, 30, 0, 0), 1e-9);
  EXPECT_NEAR(t.GetDateTime("Tue_DayEnds"), EncodeTime(23, 59, 0, 0), 1e-9);
  EXPECT_EQ(t.GetWideString("StorageLocation"), u"Default");
  EXPECT_EQ(t.GetWideString("SerialNum"), reference);
  EXPECT_EQ(t.GetDateTime("LastIndexTime"), 0);
  EXPECT_NE(t.GetWideMemo("Notes").find(u"rvxml"), WideString::npos) << "the notes as the XML of a document";
  ASSERT_EQ(Indexed.size(), 1u);
  EXPECT_FALSE(Indexed[0].Existing) << "a new record is indexed without clearing";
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
  EXPECT_EQ(&OpenStored(id), &again) << "the open editor comes to the front";
  EXPECT_EQ(Editors().size(), 1u);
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
    f.ShowResourceKind(c.Kind);
    EXPECT_EQ(f.NavigatorCaptions(), c.Pages) << c.Kind;
    EXPECT_EQ(f.gbStatus->Visible(), c.Status) << c.Kind;
    EXPECT_EQ(f.gbDimensions->Visible(), c.Dimensions) << c.Kind;
    EXPECT_EQ(f.edLastVisit->Visible(), c.LastVisit) << c.Kind;
    EXPECT_EQ(f.ShownPage(), 0);
    ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_kind" + std::to_string(c.Kind) + ".png")));
  }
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
  user.IsAdministrator = false;
  f.ShowResourceKind(0);
  EXPECT_EQ(f.NavigatorCaptions(), (std::vector<WideString>{u"Details", u"Comments", u"Calendar"}));
  user.IsAdministrator = true;
}

TEST_F(ResourceEditorTest, TheSaveRefusesABlankNameAMissingFolderAndAGoneRow) {
  TResourceItemEditor2Form& f = OpenNew();
  Type(f.edName, u" \t ");
  Save(f);
  EXPECT_EQ(Dialogs->MessageTexts(), (std::vector<WideString>{u"You must enter a descriptive name."}));
  EXPECT_EQ(ResourceIds().size(), 0u);
  ASSERT_EQ(Editors().size(), 1u);
  // No folder: the chooser opens; cancelled, nothing is written and the
  // close question comes.
  f.SetFolder(0);
  Type(f.edName, u"Projector");
  Dialogs->Answers = {mrSecondButton};
  Save(f);
  EXPECT_EQ(Chooser->Asked, (std::vector<std::pair<Integer, Integer>>{{1500, 1501}}));
  EXPECT_EQ(ResourceIds().size(), 0u);
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(Dialogs->Questions[0].Text, u"This record hasn't been saved. Are you sure you want to cancel changes?");
  ASSERT_EQ(Editors().size(), 1u) << "\"Do Not Cancel\" keeps it open";
  // A row deleted while its editor is open.
  const Integer id = AddResource(u"Van", false);
  TResourceItemEditor2Form& g = OpenStored(id);
  ASSERT_TRUE(dm->Table("Resources").LocateAndDelete("id", Variant(id), {}));
  Type(g.edName, u"Big van");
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

TEST_F(ResourceEditorTest, TheSignInListsShowTheirRowsAndStoreTheirExactForm) {
  // Ann, Bob and Cy in the calendar: the list reads them backwards.
  const Integer ann = AddResource(u"Ann", true);
  AddResource(u"Bob", true);
  AddResource(u"Cy", true);
  dm->LoadSchedulerResources();
  const Integer f12 = AddFolder(1201, u"Bank cards");
  const Integer f7 = AddFolder(601, u"Family");
  const Integer mail = AddFolder(1310, u"Sub mail");
  {
    TPlixDBTable& t = Row(ann);
    t.Edit();
    WriteBlobBytes(t, "FolderSettings", FolderSettingsBytes({f12, f7, mail}));
    t.Post();
  }
  ASSERT_TRUE(dm->Table("Folders").LocateAndDelete("id", Variant(f7), {}));
  TResourceItemEditor2Form& f = OpenStored(ann);
  EXPECT_EQ(Captions(f.vstCalendars), (std::vector<WideString>{u"Cy", u"Bob", u"Ann"}));
  EXPECT_EQ(Captions(f.vstFolders), (std::vector<WideString>{u"Vault", u"Bank cards", u"Messages", u"Sub mail"}));
  // The rights tree: a root, fifteen groups, collapsed.
  TVirtualNode* root = f.vstPerms->GetFirst();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(f.vstPerms->Text(root, NoColumn), u"Allowed Actions");
  EXPECT_EQ(root->ChildCount(), 15u);
  EXPECT_TRUE(f.vstPerms->Expanded(root));
  EXPECT_FALSE(f.vstPerms->Expanded(root->Child(0)));
  EXPECT_EQ(f.vstPerms->TotalCount(), 1u + 15u + 107u);
  // The own row follows the Name box.
  Type(f.edName, u"Annie");
  EXPECT_EQ(Captions(f.vstCalendars)[2], u"Annie");
  // The lists are greyed unless the role is limited.
  EXPECT_FALSE(f.vstPerms->Enabled());
  f.rbAdmin->SetChecked(true);
  EXPECT_FALSE(f.btnAll->Enabled());
  for (TVirtualNode* n = f.vstCalendars->GetFirst(); n != nullptr; n = f.vstCalendars->GetNext(n))
    EXPECT_TRUE(f.RowOf(f.vstCalendars, n)->Checked) << "an administrator sees every calendar";
  f.rbNoSignIn->SetChecked(true);
  EXPECT_TRUE(f.edUsername->Text().empty());
  for (TVirtualNode* n = f.vstCalendars->GetFirst(); n != nullptr; n = f.vstCalendars->GetNext(n))
    EXPECT_FALSE(f.RowOf(f.vstCalendars, n)->Checked);
  EXPECT_FALSE(f.edUsername->Enabled());
  // A first administrator, then the limited roles may be saved.
  f.rbUser->SetChecked(true);
  Type(f.edUsername, u"ann");
  Type(f.edPassword, u"pw");
  Save(f);
  EXPECT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_EQ(Dialogs->MessageTexts()[0].substr(0, 42), u"This resource cannot be a normal \"Sign In\"");
  f.ShowPage(9);
  ClickCheck(f.vstCalendars, Find(f.vstCalendars, u"Cy"));
  ClickCheck(f.vstCalendars, Find(f.vstCalendars, u"Annie"));
  f.ShowPage(7);
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Allowed Actions"));  // no check box there
  f.vstPerms->FullExpand();
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Access Calendar"));
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Access Contacts"));
  for (Integer tab = 0; tab < 3; ++tab) {
    f.ShowPage(7 + tab);
    ASSERT_TRUE(VclTest::GrabPng(&f, ShotFile("ResourceEditor_permissions" + std::to_string(tab) + ".png")));
  }
  ASSERT_TRUE(dm->WriteProtectedValue(u"dbmode", u"signin"));
  Dialogs->Messages.clear();
  Save(f);
  EXPECT_TRUE(Dialogs->Messages.empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->MessageTexts()[0]));
  TPlixDBTable& t = Row(ann);
  EXPECT_EQ(t.GetInteger("Status"), 3);
  EXPECT_EQ(t.GetWideMemo("TimeBlockLinks"), u"Cy-key\r\nAnn-key\r\n");
  EXPECT_EQ(GrantedFoldersOf(ReadBlobBytes(t, "FolderSettings")), (std::vector<Integer>{f12, mail, -1}))
      << "the deleted folder is dropped";
  const AnsiString rights = ReadBlobBytes(t, "ItemSettings");
  ASSERT_EQ(rights.size(), 308u);
  for (size_t i = 0; i < rights.size(); ++i) EXPECT_EQ(rights[i], i == 4 || i == 5 ? 1 : 0) << i;
  EXPECT_EQ(t.GetWideString("Password"), AnsiToWide(dm->EncryptProtectedValue(u"pw")));
  EXPECT_EQ(t.GetWideString("Password").find(u"pw"), WideString::npos);
  ResetSignInMode();
}

TEST_F(ResourceEditorTest, TheLastAdministratorCannotBeDemotedAndTheWindowKeepsItsPlace) {
  TResourceItemEditor2Form& f = OpenNew();
  Type(f.edName, u"Boss");
  f.rbAdmin->SetChecked(true);
  Type(f.edUsername, u"boss");
  Save(f);
  ASSERT_EQ(Dialogs->MessageTexts(),
            (std::vector<WideString>{
                u"This resource is a \"Sign In\" so it must have a complete username and password."}));
  Type(f.edPassword, u"s3cret");
  Dialogs->Messages.clear();
  Save(f);
  ASSERT_TRUE(Dialogs->Messages.empty());
  EXPECT_EQ(dm->ReadProtectedValue(1, u"dbmode"), u"signin");
  EXPECT_EQ(dm->ReadProtectedValue(1, u"dbau"), u"boss");
  ASSERT_EQ(ResourceIds().size(), 1u);
  const Integer id = ResourceIds()[0];
  TResourceItemEditor2Form& g = OpenStored(id);
  EXPECT_EQ(g.edPassword->Text(), u"s3cret");
  g.rbManager->SetChecked(true);
  Save(g);
  EXPECT_EQ(Dialogs->MessageTexts(),
            (std::vector<WideString>{u"This database must keep at least one DB Administrator."}));
  EXPECT_EQ(Row(id).GetInteger("Status"), 1);
  g.rbAdmin->SetChecked(true);
  g.SetWindowState(wsMaximized);
  fs::remove(*Folder / "VellumixSettings.ini");
  Save(g);
  TplixRegistry settings(dm->Folders().SettingsFileName());
  ASSERT_TRUE(settings.OpenKey("ResourceItemDetails", false));
  EXPECT_TRUE(settings.ReadBool("MainWindow.Maximized"));
  EXPECT_FALSE(settings.ValueExists("MainWindow.Top")) << "a maximised window writes only the flag";
  TResourceItemEditor2Form& h = OpenNew();
  EXPECT_EQ(h.WindowState(), wsMaximized);
  ResetSignInMode();
}

// End to end: an administrator makes a restricted user with two rights and
// one folder through the controls; after the database was reopened the user
// signs in with what was typed and gets those rights and that folder.
TEST_F(ResourceEditorTest, ARestrictedUserMadeInTheEditorSignsInAfterTheDatabaseWasReopened) {
  const Integer granted = AddFolder(1501, u"Workshop");
  TResourceItemEditor2Form& boss = OpenNew();
  Type(boss.edName, u"Boss");
  boss.rbAdmin->SetChecked(true);
  Type(boss.edUsername, u"boss");
  Type(boss.edPassword, u"b0ss");
  Save(boss);
  ASSERT_TRUE(Editors().empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->MessageTexts()[0]));

  TResourceItemEditor2Form& f = OpenNew();
  Type(f.edName, u"Rita");
  f.vstNav->SetSelected(Find(f.vstNav, u"Calendar"), true);
  VclTest::Click(f.WorkDays[1], 5, 5);
  Type(f.DayBegins[1], u"08:15");
  Type(f.DayEnds[1], u"16:45");
  f.vstNav->SetSelected(Find(f.vstNav, u"Permissions"), true);
  VclTest::Click(f.rbUser, 5, 5);
  ASSERT_TRUE(f.rbUser->Checked());
  Type(f.edUsername, u"rita");
  Type(f.edPassword, u"Wh1stle");
  ChooseMenuEntry(f.pmMailGroups, f.edMailGroupNumber, 2);
  EXPECT_EQ(f.edMailGroupNumber->Caption(), u"Group 3");
  f.vstPerms->FullExpand();
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Access Resources"));
  ClickCheck(f.vstPerms, Find(f.vstPerms, u"Edit Resources"));
  Chooser->Answer = granted;
  ChooseMenuEntry(f.pmFolders, f.btnAssignFolder, 6);
  EXPECT_EQ(Chooser->Asked.back(), (std::pair<Integer, Integer>{1500, 1501}));
  EXPECT_EQ(f.permTabs->TabIndex(), 1);
  EXPECT_EQ(Captions(f.vstFolders), (std::vector<WideString>{u"Resources", u"Workshop"}));
  Save(f);
  ASSERT_TRUE(Editors().empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->MessageTexts()[0]));
  {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT Password FROM Resources WHERE Caption = 'Rita';");
    q.Open();
    ASSERT_FALSE(q.GetEof());
    EXPECT_EQ(q.GetWideString("Password").find(u"Wh1stle"), WideString::npos) << "never in the clear";
  }

  dm->CloseDatabase();
  Open(false);
  EXPECT_FALSE(dm->SignIn(u"rita", u"whistle"));
  ASSERT_TRUE(dm->SignIn(u"rita", u"Wh1stle"));
  const TSignInState& user = dm->SignInState();
  EXPECT_FALSE(user.IsAdministrator);
  EXPECT_EQ(user.UserStatus, 3);
  EXPECT_EQ(user.UserCaption, u"Rita");
  EXPECT_EQ(user.UserMailIndex, 2);
  EXPECT_TRUE(user.HasRight(12));
  EXPECT_TRUE(user.HasRight(26));
  EXPECT_FALSE(user.HasRight(1));
  EXPECT_FALSE(user.HasRight(25));
  EXPECT_EQ(user.GrantedFolders, (std::vector<Integer>{granted, -1}));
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
  dm->CloseDatabase();
  Open();
}

}  // namespace
