// The general transaction editor and the tax-rates dialog on one database
// made from the template: a new editor's state, the amount handlers through
// the boxes, the header's menus and choosers, the reference check and the
// close query, loading a debit, opening the same transaction twice, the
// window settings as another reader sees them, the tax-rates dialog through
// its buttons, pictures, and a transaction made through the controls that is
// found again after the database was reopened.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "controls/MFDateEdits.h"
#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/finance/TaxRates.h"
#include "sections/finance/uFinanceTransEditorGeneralForm.h"
#include "sections/finance/uTaxRatesForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/ShellCommandWindows.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;

namespace {

class TFteChooser : public TFolderChooser {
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

// The shell's windows with the lookup editor faked.
class TFteWindows : public TShellCommandWindows {
public:
  Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool, bool) override {
    Editors.push_back(TableName + "|" + UTF8Encode(Title));
    return 1;
  }
  std::vector<std::string> Editors;
};

using TGeneralForm = TFinanceTransEditorGeneralForm;

class FinanceTransEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("financeeditor");
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "finance.vxm");
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    Windows = new TFteWindows;
    Chooser = new TFteChooser;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    dm->Dialogs = Dialogs;
    dm->CommandWindows = Windows;
    dm->FolderChooser = Chooser;
    Open();
    // A stored row of id 0 cannot be edited through the command: the
    // counter is moved past it once.
    Sql(u"INSERT INTO FinanceTrans (TransactionRef) VALUES ('first');");
  }
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    dm->Dialogs = nullptr;
    dm->CommandWindows = nullptr;
    dm->FolderChooser = nullptr;
    dm->CloseDatabase();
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
  static void Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "finance.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    Chooser->Answer = -1;
    Chooser->Asked.clear();
    Windows->Editors.clear();
    Sql(u"DELETE FROM FinanceTrans;");
    GeneralFolder = dm->GetTopFolderId(FinanceTopFolderType);
    dm->DatabaseState.LastFinanceFolderId = 0;
    // As when the finance list shows a folder of general transactions.
    dm->CurrentFinanceFolderType = 1730;
  }
  void TearDown() override {
    if (dm == nullptr) return;
    VclTest::AnswerPopups(nullptr);
    for (TGeneralForm* f : Editors()) {
      f->Modified = false;
      f->Close();
    }
    VclTest::RunPostedMessages();
  }

  static std::vector<TGeneralForm*> Editors() {
    std::vector<TGeneralForm*> editors;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TGeneralForm*>(Screen->Forms(i)); f != nullptr && f->Visible()) editors.push_back(f);
    return editors;
  }
  static TGeneralForm& OpenNew() {
    dm->actAddNewTransaction->Execute();
    EXPECT_FALSE(Editors().empty());
    return *Editors().back();
  }
  static TGeneralForm& OpenStored(Integer Id) {
    dm->DatabaseState.CurrentFinanceTransID = Id;
    dm->CurrentTransactionKind = 0;
    dm->actEditTransaction->Execute();
    return *Editors().back();
  }
  static void Sql(const WideString& Text) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Text);
    q.ExecSQL();
  }
  static std::vector<Integer> TransIds() {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT id FROM FinanceTrans ORDER BY id;");
    q.Open();
    std::vector<Integer> ids;
    for (q.First(); !q.GetEof(); q.Next()) ids.push_back(q.GetInteger("id"));
    return ids;
  }
  static TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& t = dm->Table("FinanceTrans");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t;
  }
  static std::string Text(TControl* Control) {
    if (auto* e = dynamic_cast<TCustomEdit*>(Control)) return UTF8Encode(e->Text());
    if (auto* b = dynamic_cast<TButton*>(Control)) return UTF8Encode(b->Caption());
    if (auto* l = dynamic_cast<TLabel*>(Control)) return UTF8Encode(l->Caption());
    return "?";
  }
  static void Type(TMFEdit* Edit, const char* Value) { Edit->SetText(UTF8Decode(Value)); }
  // The captions of the next menu shown, and the item chosen by its caption.
  static std::vector<std::string>& MenuCaptions() {
    static std::vector<std::string> captions;
    return captions;
  }
  static void AnswerMenuWith(const std::string& Choice) {
    VclTest::AnswerPopups([Choice](TPopupMenu* Menu) -> TMenuItem* {
      MenuCaptions().clear();
      TMenuItem* chosen = nullptr;
      for (Integer i = 0; i < Menu->Items()->Count(); ++i) {
        TMenuItem* item = Menu->Items()->Items(i);
        MenuCaptions().push_back(UTF8Encode(item->Caption()));
        if (UTF8Encode(item->Caption()) == Choice) chosen = item;
      }
      return chosen;
    });
  }
  static Integer AddResource(const WideString& Caption, Double Price) {
    TPlixDBTable& t = dm->Table("Resources");
    t.Append();
    t.SetInteger("FolderId", dm->GetTopFolderId(1500));
    t.SetWideString("Caption", Caption);
    t.SetWideString("ResourceID", Caption + u"-key");
    t.SetFloat("Customvalue1", Price);
    t.Post();
    return t.GetInteger("id");
  }

  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TFteWindows* Windows = nullptr;
  static inline TFteChooser* Chooser = nullptr;
  Integer GeneralFolder = 0;
};

TEST_F(FinanceTransEditorTest, NewTransactionStartsFromTheDefaults) {
  dm->Settings.GenFinancelabCustomText1 = u"Invoice No";
  dm->Settings.GenFinancelabCustomAmount3 = u"Deposit";
  const TDateTime before = Now();
  TGeneralForm& f = OpenNew();
  EXPECT_EQ(UTF8Encode(f.Caption()), "Add/Edit General Transaction");
  EXPECT_EQ(f.EditorKind(), ekGeneralTransaction);
  EXPECT_EQ(f.EditedId(), -1);
  const std::string ref = Text(f.edTransactionRef);
  ASSERT_EQ(ref.size(), 12u) << ref;
  EXPECT_EQ(ref.find_first_not_of("0123456789"), std::string::npos) << ref;
  // The box shows minutes.
  EXPECT_GE(f.edTransDate->Value(), before - 61.0 / 86400);
  EXPECT_LE(f.edTransDate->Value(), Now() + 1.0 / 86400);
  EXPECT_EQ(Text(f.edImportance), "100");
  EXPECT_EQ(Text(f.edQuantity), "1");
  EXPECT_EQ(Text(f.edTaxPerc.Edit), "19");
  EXPECT_TRUE(f.rbTransDB->Checked());
  EXPECT_FALSE(f.rbTransCR->Checked());
  EXPECT_EQ(UTF8Encode(f.rbTransDB->Caption()), "Purchase/Debit (DB)");
  EXPECT_EQ(Text(f.labCustomText[0]), "Invoice No");
  EXPECT_EQ(Text(f.labCustomAmount[2]), "Deposit");
  EXPECT_EQ(Text(f.labCustomDate[1]), "Date 2");
  EXPECT_EQ(Text(f.eb_ItemFolder), "Choose a folder");
  EXPECT_EQ(Text(f.TBXSubmenuItem31), "Not Flagged");
  EXPECT_EQ(Text(f.cbResource), "Choose Resource...");
  EXPECT_EQ(Text(f.cbContact), "Choose Contact...");
  ASSERT_EQ(f.RecordTabs->VisibleTabs(), 1);
  EXPECT_EQ(UTF8Encode(f.RecordTabs->AdvTabs()->Items(0)->Caption()), "&Details");
  EXPECT_FALSE(f.RecordTabs->AdvTabs()->Items(1)->Visible());
  EXPECT_FALSE(f.Modified);
  // The labels follow the settings on every show.
  dm->Settings.GenFinancelabCustomText1 = u"Order No";
  f.Hide();
  f.Show();
  EXPECT_EQ(Text(f.labCustomText[0]), "Order No");
  dm->Settings.GenFinancelabCustomText1 = u"Text 1";
  dm->Settings.GenFinancelabCustomAmount3 = u"Other";
  // A new transaction starts in the last finance folder.
  dm->DatabaseState.LastFinanceFolderId = GeneralFolder;
  TGeneralForm& second = OpenNew();
  EXPECT_EQ(second.FolderId, GeneralFolder);
  EXPECT_EQ(Text(second.eb_ItemFolder), UTF8Encode(dm->GetFolderName(GeneralFolder)));
}

TEST_F(FinanceTransEditorTest, AmountHandlersRecomputeAsTheUserTypes) {
  // Each row: boxes typed in order ("credit"/"debit" clicks a radio
  // button), then the texts expected; a typed box keeps what was typed.
  struct TStep {
    const char* Box;
    const char* Value;
  };
  struct TCase {
    const char* What;
    std::vector<TStep> Steps;
    std::map<std::string, std::string> Expected;
  };
  const std::vector<TCase> cases = {
      {"net then rate", {{"net", "100"}}, {{"gross", "100.00"}, {"rate", "0"}, {"tax", "0.00"}}},
      {"net then rate 17.5",
       {{"net", "100"}, {"rate", "17.5"}},
       {{"tax", "17.50"}, {"gross", "117.50"}, {"net", "100"}}},
      {"gross with tax and a rate",
       {{"net", "50"}, {"rate", "38"}, {"gross", "119"}},
       {{"net", "100.00"}, {"rate", "19"}, {"credit", "1"}, {"unit", "100.00"}}},
      {"quantity 0 keeps unit cost 0", {{"quantity", "0"}, {"net", "10"}}, {{"unit", "0.00"}, {"gross", "10.00"}}},
      {"quantity 4 with net 10", {{"quantity", "4"}, {"net", "10"}}, {{"unit", "2.50"}}},
      {"a rate of 0 stays when gross changes",
       {{"net", "0"}, {"tax", "19"}, {"gross", "119"}},
       {{"net", "100.00"}, {"rate", "0"}, {"credit", "1"}}},
      {"unit cost times quantity",
       {{"quantity", "3"}, {"unit", "1,234.5"}},
       {{"net", "3,703.50"}, {"gross", "3,703.50"}}},
      {"net 0 with tax 5", {{"net", "0"}, {"tax", "5"}}, {{"gross", "5.00"}, {"rate", "0"}}},
      {"a debit keeps its rate",
       {{"net", "-100"}, {"tax", "-19"}},
       {{"rate", "19"}, {"gross", "-119.00"}, {"credit", "0"}}},
      {"a typed rate keeps the debit's sign",
       {{"net", "-100"}, {"rate", "10"}},
       {{"tax", "-10.00"}, {"gross", "-110.00"}}},
      {"credit then debit flips the signs",
       {{"net", "100"}, {"tax", "19"}, {"credit", ""}, {"debit", ""}},
       {{"net", "-100.00"}, {"tax", "-19.00"}, {"gross", "-119.00"}, {"unit", "-100.00"}, {"red", "1"}}},
      {"debit then credit makes them absolute",
       {{"net", "-100"}, {"tax", "-19"}, {"credit", ""}},
       {{"net", "100.00"}, {"gross", "119.00"}, {"red", "0"}}},
  };
  for (const TCase& c : cases) {
    TGeneralForm& f = OpenNew();
    std::map<std::string, TMFEdit*> boxes = {{"net", f.edNetAmount.Edit},   {"tax", f.edTaxAmount.Edit},
                                             {"gross", f.edGrossAmount.Edit}, {"rate", f.edTaxPerc.Edit},
                                             {"unit", f.edUnitCost.Edit},     {"quantity", f.edQuantity}};
    for (const TStep& step : c.Steps) {
      const std::string box = step.Box;
      if (box == "credit")
        f.rbTransCR->SetChecked(true);
      else if (box == "debit")
        f.rbTransDB->SetChecked(true);
      else
        Type(boxes.at(box), step.Value);
    }
    for (const auto& [what, expected] : c.Expected) {
      if (what == "credit")
        EXPECT_EQ(f.rbTransCR->Checked(), expected == "1") << c.What;
      else if (what == "red")
        EXPECT_EQ(f.edNetAmount.Edit->Font()->Color() == ThemeWarning, expected == "1") << c.What;
      else
        EXPECT_EQ(Text(boxes.at(what)), expected) << c.What << ": " << what;
    }
    // Every edit of an amount is a change the close asks about.
    EXPECT_TRUE(f.Modified) << c.What;
    f.Modified = false;
    f.Close();
    VclTest::RunPostedMessages();
  }
}

TEST_F(FinanceTransEditorTest, ChoosersTakeOnlyTheirItemsAndTheResourcePrice) {
  TGeneralForm& f = OpenNew();
  const Integer free = AddResource(u"Free Thing", 0);
  const Integer priced = AddResource(u"Widget & Co", 12.5);
  std::vector<TChooserCaller> asked;
  Integer answerType = 1502, answerId = free;
  f.ChooseItem = [&](TChooserCaller Caller, Integer& Type, Integer& Id) {
    asked.push_back(Caller);
    Type = answerType;
    Id = answerId;
    return true;
  };
  Type(f.edQuantity, "2");
  Type(f.edUnitCost.Edit, "3");
  f.Modified = false;
  f.cbResource->Click();
  EXPECT_EQ(f.ResourceId, free);
  EXPECT_EQ(Text(f.edUnitCost.Edit), "3") << "a price of 0 leaves the unit cost";
  EXPECT_TRUE(f.Modified);
  answerId = priced;
  f.cbResource->Click();
  EXPECT_EQ(Text(f.cbResource), "Widget && Co");
  EXPECT_EQ(Text(f.edUnitCost.Edit), "12.50");
  EXPECT_EQ(Text(f.edNetAmount.Edit), "25.00");
  // A folder of resources is no resource.
  answerType = 1501;
  f.cbResource->Click();
  EXPECT_EQ(f.ResourceId, priced);
  // Contacts: only a contact (602) is taken.
  TPlixDBTable& contacts = dm->Table("Contacts");
  contacts.Append();
  contacts.SetInteger("Folder", dm->GetTopFolderId(600));
  contacts.SetWideString("FileAs", u"Miller, Ann");
  contacts.Post();
  const Integer contact = contacts.GetInteger("id");
  answerType = 600;
  answerId = contact;
  f.cbContact->Click();
  EXPECT_EQ(f.ContactId, 0);
  answerType = 602;
  f.cbContact->Click();
  EXPECT_EQ(f.ContactId, contact);
  EXPECT_EQ(Text(f.cbContact), "Miller, Ann");
  EXPECT_EQ(asked, (std::vector<TChooserCaller>{ccFinanceResource, ccFinanceResource, ccFinanceResource,
                                                 ccFinanceContact, ccFinanceContact}));
  f.actClearContactExecute();
  EXPECT_EQ(f.ContactId, 0);
  EXPECT_EQ(Text(f.cbContact), "Choose Contact");
  // Locating a contact that is gone says so.
  f.ContactId = 999999;
  f.actLocateContactExecute();
  ASSERT_FALSE(Dialogs->Messages.empty());
  EXPECT_EQ(UTF8Encode(Dialogs->Messages.back().second), "Contact cannot be found in the Contacts section.");
  f.ResourceId = 999999;
  f.actLocateResourceExecute();
  EXPECT_EQ(UTF8Encode(Dialogs->Messages.back().second), "Resource cannot be found in the Resources section.");
  f.actEditResourceExecute();
  EXPECT_EQ(UTF8Encode(Dialogs->Messages.back().second),
            "Unable to edit this record because it no longer exists in the database.");
  Sql(u"DELETE FROM Resources; DELETE FROM Contacts;");
}

TEST_F(FinanceTransEditorTest, HeaderMenusListTheirTablesAndMarkTheChoice) {
  Sql(u"DELETE FROM FlagMarkers;");
  TPlixDBTable& markers = dm->Table("FlagMarkers");
  const std::pair<const char16_t*, Integer> rows[2] = {{u"Later", 0}, {u"Tom & Jerry", 1}};
  Integer position = 2;
  std::vector<Integer> ids;
  for (const auto& [name, home] : rows) {
    markers.Append();
    markers.SetWideString("Name", name);
    markers.SetInteger("ShowOnHomePage", home);
    markers.SetInteger("Position", position--);
    markers.Post();
    ids.push_back(markers.GetInteger("id"));
  }
  dm->FreeFlagMarkerCache();
  dm->CacheFlagMarkers();
  TGeneralForm& f = OpenNew();
  AnswerMenuWith("Later");
  f.TBXSubmenuItem31->Click();
  EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"Flag Markers", "-", "Not Flagged", "-",
                                                      "Tom && Jerry [On Home Page]", "Later", "-", "Cancel"}));
  EXPECT_EQ(f.FlagId, ids[0]);
  EXPECT_EQ(Text(f.TBXSubmenuItem31), "Later");
  AnswerMenuWith("Not Flagged");
  f.TBXSubmenuItem31->Click();
  EXPECT_EQ(f.FlagId, 0);
  EXPECT_EQ(Text(f.TBXSubmenuItem31), "Not Flagged");

  Sql(u"DELETE FROM FinanceTransTypes; DELETE FROM FinanceTransCategories;");
  TPlixDBTable& types = dm->Table("FinanceTransTypes");
  types.Append();
  types.SetWideString("Name", u"Fuel");
  types.SetInteger("Position", 0);
  types.Post();
  const Integer fuel = types.GetInteger("id");
  dm->FreeLookupCaches();
  f.Modified = false;
  AnswerMenuWith("Fuel");
  f.cbType->Click();
  EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"Manage Finance Types", "-", "Fuel", "-", "Cancel"}));
  EXPECT_EQ(f.TypeId, fuel);
  EXPECT_EQ(Text(f.cbType), "Fuel");
  EXPECT_TRUE(f.Modified);
  AnswerMenuWith("Manage Category Types");
  f.cbCat->Click();
  EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"Manage Category Types", "-", "-", "Cancel"}));
  f.SpTBXItem2->Click();
  EXPECT_EQ(Windows->Editors, (std::vector<std::string>{"FinanceTransCategories|Finance Categories",
                                                        "FinanceTransTypes|Finance Types"}));
  // The colour: "More" takes the dialog's colour, "Automatic Color" none.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    D.ChooseColor(static_cast<TColor>(0x3366CC));
    D.Accept();
  });
  AnswerMenuWith("More");
  f.edBackColor->Click();
  EXPECT_EQ(f.BackColor, 0x3366CC);
  EXPECT_EQ(Text(f.edBackColor), "More");
  AnswerMenuWith("Automatic Color");
  f.edBackColor->Click();
  EXPECT_EQ(f.BackColor, 0);
  EXPECT_EQ(Text(f.edBackColor), "Automatic Color");
  Sql(u"DELETE FROM FinanceTransTypes; DELETE FROM FlagMarkers;");
  dm->FreeLookupCaches();
}

TEST_F(FinanceTransEditorTest, SaveRefusesABlankReferenceAndCloseAsksWhenModified) {
  TGeneralForm& f = OpenNew();
  Chooser->Answer = GeneralFolder;
  f.edTransactionRef->SetText(u"  \t\x01 ");
  f.LuButton1->Click();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
  EXPECT_EQ(UTF8Encode(Dialogs->Messages[0].second), "You must enter a Transaction Reference.");
  EXPECT_TRUE(f.Visible());
  EXPECT_TRUE(TransIds().empty());

  Type(f.edQuantity, "7");
  Dialogs->Answers = {mrSecondButton};
  f.LuButton2->Click();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs->Questions[0].Text),
            "This record hasn't been saved. Are you sure you want to cancel changes?");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Cancel Changes", u"Do &Not Cancel"}));
  VclTest::RunPostedMessages();
  ASSERT_EQ(Editors().size(), 1u) << "\"Do Not Cancel\" keeps the editor";
  EXPECT_EQ(Text(f.edQuantity), "7");
  Dialogs->Answers = {mrFirstButton};
  f.LuButton2->Click();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty());
  EXPECT_TRUE(TransIds().empty());

  // An editor nobody changed closes without the question.
  OpenNew().LuButton2->Click();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Dialogs->Questions.size(), 2u);
  EXPECT_TRUE(Editors().empty());
}

TEST_F(FinanceTransEditorTest, LoadedDebitShowsRedSignsAndSavesTheCheckedSign) {
  TPlixDBTable& t = dm->Table("FinanceTrans");
  t.Append();
  t.SetInteger("FolderId", GeneralFolder);
  t.SetWideString("TransactionRef", u"R-1");
  t.SetFloat("NetAmount", -100);
  t.SetFloat("TaxAmount", -19);
  t.SetFloat("GrossAmount", -119);
  t.SetFloat("Quantity", 4);
  t.SetInteger("Importance", 40);
  const TDateTime created = EncodeDate(2026, 3, 4) + EncodeTime(9, 30, 0, 0);
  t.SetDateTime("CreationDate", created);
  t.SetDateTime("LastModificationTime", 0);
  t.SetDateTime("CustomDate1", EncodeDate(2026, 1, 1));
  t.SetDateTime("CustomDate3", EncodeDate(2026, 3, 3));
  t.Post();
  const Integer id = t.GetInteger("id");
  TGeneralForm& f = OpenStored(id);
  EXPECT_EQ(f.EditedId(), id);
  EXPECT_TRUE(f.rbTransDB->Checked());
  EXPECT_EQ(Text(f.edNetAmount.Edit), "-100.00");
  EXPECT_EQ(Text(f.edGrossAmount.Edit), "-119.00");
  EXPECT_EQ(Text(f.edTaxPerc.Edit), "19");
  EXPECT_EQ(Text(f.edUnitCost.Edit), "-25.00");
  EXPECT_EQ(Text(f.edImportance), "40");
  for (TMFEdit* e : {f.edNetAmount.Edit, f.edTaxAmount.Edit, f.edGrossAmount.Edit, f.edUnitCost.Edit})
    EXPECT_EQ(e->Font()->Color(), ThemeWarning);
  EXPECT_EQ(Text(f.labCreationTime), "Created on " + FormatDateTime("t", created) + ", " +
                                         FormatDateTime("dddddd", created));
  EXPECT_EQ(Text(f.labModTime), "") << "a stamp of 0 shows nothing";
  EXPECT_EQ(f.edCustomDate[1]->Value(), 0);
  EXPECT_FALSE(f.Modified);

  // Opening it again brings this editor to the front.
  OpenStored(id);
  EXPECT_EQ(Editors().size(), 1u);

  // Checked credit writes the absolute values, whatever the boxes show.
  f.Updating = true;
  f.rbTransCR->SetChecked(true);
  f.Updating = false;
  ASSERT_EQ(Text(f.edNetAmount.Edit), "-100.00");
  f.LuButton1->Click();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty());
  TPlixDBTable& saved = Row(id);
  EXPECT_EQ(saved.GetFloat("NetAmount"), 100);
  EXPECT_EQ(saved.GetFloat("GrossAmount"), 119);
  EXPECT_EQ(saved.GetInteger("Importance"), 40);
  EXPECT_EQ(saved.GetDateTime("CustomDate1"), EncodeDate(2026, 1, 1));
  EXPECT_EQ(saved.GetDateTime("CustomDate3"), EncodeDate(2026, 3, 3));
  EXPECT_EQ(saved.GetInteger("FinanceType"), 0);
}

TEST_F(FinanceTransEditorTest, LinkedTransactionIsLinkedOnceSaved) {
  Sql(u"DELETE FROM Links;");
  TPendingLink link;
  link.PromptResult = 1;
  link.SourceKind = 31000;
  link.SourceId = 77;
  ASSERT_TRUE(OpenRegisteredLinkedEditor(leTransaction, link));
  TGeneralForm& f = *Editors().back();
  EXPECT_TRUE(f.LinkRequest.Active);
  Chooser->Answer = GeneralFolder;
  Type(f.edNetAmount.Edit, "5");
  f.LuButton1->Click();
  VclTest::RunPostedMessages();
  ASSERT_EQ(TransIds().size(), 1u);
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT FromId, FromIdType, ToId, ToIdType FROM Links;");
  q.Open();
  ASSERT_FALSE(q.GetEof());
  EXPECT_EQ(q.GetInteger("FromIdType"), 31000);
  EXPECT_EQ(q.GetInteger("FromId"), 77);
  EXPECT_EQ(q.GetInteger("ToIdType"), 81000);
  EXPECT_EQ(q.GetInteger("ToId"), TransIds()[0]);
  q.Next();
  EXPECT_TRUE(q.GetEof());
  // The folder was asked for, as a save without one does.
  EXPECT_EQ(Chooser->Asked, (std::vector<std::pair<Integer, Integer>>{{1700, 1730}}));
  Sql(u"DELETE FROM Links;");
}

TEST_F(FinanceTransEditorTest, WindowPlaceIsStoredForAnotherReader) {
  TGeneralForm& f = OpenNew();
  f.SetBounds(123, 77, f.Width(), f.Height());
  const Integer top = f.Top();
  f.LuButton2->Click();
  VclTest::RunPostedMessages();
  const std::string script = *Folder / "read.py";
  std::ofstream(script) << "import configparser, sys\n"
                           "c = configparser.RawConfigParser(strict=False)\n"
                           "c.optionxform = str\n"
                           "c.read(sys.argv[1], encoding='utf-8')\n"
                           "for k, v in c['FinanceTransEditorGeneralForm'].items(): print(k + '=' + v)\n";
  FILE* pipe = popen(("python3 '" + script + "' '" + dm->Folders().SettingsFileName() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, std::string> read;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    const auto eq = l.find('=');
    if (eq != std::string::npos) read[l.substr(0, eq)] = l.substr(eq + 1);
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(read, (std::map<std::string, std::string>{{"MainWindow.Top", std::to_string(top)},
                                                       {"MainWindow.Left", "123"}}));
  TGeneralForm& again = OpenNew();
  EXPECT_EQ(again.Left(), 123);
}

TEST_F(FinanceTransEditorTest, TaxRatesDialogEditsTheFileThroughItsButtons) {
  const fs::path file = fs::path(dm->Folders().DataFolder) / "Tax Rates.txt";
  fs::remove(file);
  std::vector<std::vector<std::string>> shown;
  auto rows = [](TTaxRatesForm& D) {
    std::vector<std::string> out;
    for (TVirtualNode* n = D.vstFlags->GetFirst(); n != nullptr; n = D.vstFlags->GetNext(n))
      out.push_back(UTF8Encode(D.vstFlags->Text(n, 0)) + "=" + UTF8Encode(D.vstFlags->Text(n, 1)));
    return out;
  };
  // Cancel after edits writes nothing.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto& d = dynamic_cast<TTaxRatesForm&>(*Form);
    shown.push_back(rows(d));
    EXPECT_EQ(UTF8Encode(d.Caption()), "Tax Rates");
    EXPECT_EQ(d.ClientWidth(), 325);
    EXPECT_EQ(d.ClientHeight(), 396);
    EXPECT_TRUE(d.HdrHlpPanel->Visible());
    for (TButton* b : {d.LuButton3, d.LuButton4, d.LuButton5, d.LuButton7, d.LuButton8, d.LuButton1})
      EXPECT_TRUE(b->Visible()) << UTF8Encode(b->Caption());
    EXPECT_FALSE(d.LuButton6->Visible());
    EXPECT_EQ(UTF8Encode(d.LuButton3->Hint()), "Add a new flag marker");
    EXPECT_EQ(UTF8Encode(d.LuButton8->Hint()), "move Down");
    d.LuButton3->Click();
    d.LuButton2->Click();
  });
  dm->actEditTaxRates->Execute();
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Standard=17.5%", "Reduced=5%", "Zero=0%"}));

  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto& d = dynamic_cast<TTaxRatesForm&>(*Form);
    d.LuButton3->Click();
    ASSERT_TRUE(d.vstFlags->IsEditing());
    EXPECT_EQ(d.vstFlags->EditColumn(), 0);
    EXPECT_EQ(UTF8Encode(d.vstFlags->Text(d.vstFlags->FocusedNode(), 0)), "Item 4");
    d.vstFlags->EndEditNode();
    TTaxRateRow* added = d.Row(d.vstFlags->FocusedNode());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Index, -1);
    EXPECT_EQ(added->Colour, 0xFFFFFF);
    added->Name = u"Luxury";
    d.LuButton4->Click();
    EXPECT_EQ(d.vstFlags->EditColumn(), 1);
    d.vstFlags->CancelEditNode();
    d.vstFlags->OnNewText(d.vstFlags, d.vstFlags->FocusedNode(), 1, u" 25.125 % ");
    EXPECT_EQ(added->Rate, 25125);
    d.LuButton7->Click();  // above "Zero"
    // "Reduced" goes after a refused question, then after a yes.
    d.vstFlags->SetFocusedNode(d.vstFlags->GetNext(d.vstFlags->GetFirst()));
    Dialogs->Answers = {mrSecondButton, mrFirstButton};
    d.LuButton5->Click();
    EXPECT_EQ(rows(d).size(), 4u);
    d.LuButton5->Click();
    ASSERT_EQ(Dialogs->Questions.size(), 2u);
    EXPECT_EQ(UTF8Encode(Dialogs->Questions[0].Text), "Are you sure you want to delete this item?");
    EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Delete ", u"Do &Not Delete"}));
    d.vstFlags->SetFocusedNode(d.vstFlags->GetFirst());
    d.LuButton8->Click();
    d.LuButton1->Click();
  });
  dm->actEditTaxRates->Execute();
  EXPECT_EQ(LoadTaxRateLines(dm->Folders().DataFolder),
            (std::vector<WideString>{u"Luxury=25.125%", u"Standard=17.5%", u"Zero=0%"}));

  // The helper panel follows "HideHelperPanels".
  dm->Settings.HideHelperPanels = true;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto& d = dynamic_cast<TTaxRatesForm&>(*Form);
    EXPECT_FALSE(d.HdrHlpPanel->Visible());
    shown.push_back(rows(d));
    d.LuButton2->Click();
  });
  dm->actEditTaxRates->Execute();
  dm->Settings.HideHelperPanels = false;
  EXPECT_EQ(shown.back(), (std::vector<std::string>{"Luxury=25.125%", "Standard=17.5%", "Zero=0%"}));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  fs::remove(file);
}

TEST_F(FinanceTransEditorTest, Pictures) {
  TGeneralForm& f = OpenNew();
  EXPECT_TRUE(VclTest::GrabPng(&f, ShotFile("FinanceTransEditorGeneral_new.png")));
  f.LuButton2->Click();
  VclTest::RunPostedMessages();
  TPlixDBTable& t = dm->Table("FinanceTrans");
  t.Append();
  t.SetInteger("FolderId", GeneralFolder);
  t.SetWideString("TransactionRef", u"260520-0042");
  t.SetWideString("Description", u"Office chairs");
  t.SetFloat("Quantity", 4);
  t.SetFloat("NetAmount", -221);
  t.SetFloat("TaxAmount", -41.99);
  t.SetFloat("GrossAmount", -262.99);
  t.SetDateTime("TransDate", EncodeDate(2026, 5, 20) + EncodeTime(14, 5, 0, 0));
  t.SetDateTime("CreationDate", EncodeDate(2026, 5, 20) + EncodeTime(14, 6, 0, 0));
  t.SetDateTime("LastModificationTime", EncodeDate(2026, 5, 21) + EncodeTime(8, 0, 0, 0));
  t.Post();
  TGeneralForm& loaded = OpenStored(t.GetInteger("id"));
  EXPECT_TRUE(VclTest::GrabPng(&loaded, ShotFile("FinanceTransEditorGeneral_debit.png")));
  VclTest::AnswerModal([](TCustomForm* Form) {
    EXPECT_TRUE(VclTest::GrabPng(Form, ShotFile("TaxRatesForm.png")));
    Form->SetModalResult(mrCancel);
  });
  dm->actEditTaxRates->Execute();
}

TEST_F(FinanceTransEditorTest, TransactionMadeThroughTheControlsSurvivesAReopen) {
  TGeneralForm& f = OpenNew();
  Chooser->Answer = GeneralFolder;
  f.eb_ItemFolder->Click();
  ASSERT_EQ(Chooser->Asked, (std::vector<std::pair<Integer, Integer>>{{1700, 1730}}));
  Type(f.edTransactionRef, "INV-2026-7");
  Type(f.edDescription, "Printer paper");
  Type(f.edItemReference, "PO 55");
  f.edTransDate->SetValue(EncodeDate(2026, 5, 6) + EncodeTime(10, 15, 0, 0));
  Type(f.edImportance, "60");
  f.rbTransCR->SetChecked(true);
  Type(f.edQuantity, "5");
  Type(f.edUnitCost.Edit, "20");
  Type(f.edTaxPerc.Edit, "17.5");
  Type(f.edCustomText[1], "Box 3");
  Type(f.edCustomAmount[0].Edit, "1,000.25");
  f.edCustomDate[2]->SetValue(EncodeDate(2026, 7, 8));
  ASSERT_EQ(Text(f.edGrossAmount.Edit), "117.50");
  f.LuButton1->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(Editors().empty());
  ASSERT_EQ(TransIds().size(), 1u);
  const Integer id = TransIds()[0];

  dm->CloseDatabase();
  Open();
  TGeneralForm& e = OpenStored(id);
  EXPECT_EQ(Text(e.edTransactionRef), "INV-2026-7");
  EXPECT_EQ(e.FolderId, GeneralFolder);
  EXPECT_EQ(Text(e.edDescription), "Printer paper");
  EXPECT_EQ(Text(e.edItemReference), "PO 55");
  EXPECT_EQ(e.edTransDate->Value(), EncodeDate(2026, 5, 6) + EncodeTime(10, 15, 0, 0));
  EXPECT_EQ(Text(e.edImportance), "60");
  EXPECT_TRUE(e.rbTransCR->Checked());
  EXPECT_EQ(Text(e.edQuantity), "5");
  EXPECT_EQ(Text(e.edUnitCost.Edit), "20.00");
  EXPECT_EQ(Text(e.edNetAmount.Edit), "100.00");
  EXPECT_EQ(Text(e.edTaxAmount.Edit), "17.50");
  EXPECT_EQ(Text(e.edTaxPerc.Edit), "17.5");
  EXPECT_EQ(Text(e.edGrossAmount.Edit), "117.50");
  EXPECT_EQ(Text(e.edCustomText[1]), "Box 3");
  EXPECT_EQ(Text(e.edCustomAmount[0].Edit), "1,000.25");
  EXPECT_EQ(e.edCustomDate[2]->Value(), EncodeDate(2026, 7, 8));
  EXPECT_EQ(e.edCustomDate[0]->Value(), 0);
  EXPECT_NE(Text(e.labCreationTime), "");
  EXPECT_EQ(e.edNetAmount.Edit->Font()->Color(), ThemeWindowText);
}

}  // namespace
