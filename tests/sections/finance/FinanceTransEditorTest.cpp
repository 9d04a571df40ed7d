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
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/finance/FinanceListFile.h"
#include "sections/finance/RecentBankList.h"
#include "sections/finance/TaxRates.h"
#include "sections/finance/uFinanceTransEditorBankForm.h"
#include "sections/finance/uFinanceTransEditorForm.h"
#include "sections/finance/uFinanceTransEditorGeneralForm.h"
#include "sections/finance/uTaxRatesForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/ShellCommandWindows.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/CaptionFit.h"

namespace fs = std::filesystem;

namespace {

class TFteChooser : public TFolderChooser {
public:
  // A negative Answer plays a cancelled dialog: the question is still recorded, the choice keeps
  // its folder, and the caller gets false. Zero or more is handed back as the chosen folder id.
  bool Execute(TFolderChoice& Choice) override {
    Asked.push_back({Choice.SectionTopType, Choice.ChoosableType});
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  Integer Answer = -1;
  // The section type and the choosable type of each question, in order; a general transaction asks
  // with {1700, 1730}.
  std::vector<std::pair<Integer, Integer>> Asked;
};

// The shell's windows with the lookup editor faked.
class TFteWindows : public TShellCommandWindows {
public:
  // Records the call as "table|title" and returns at once, so a menu entry that manages a lookup
  // table can be tested without its window.
  Integer ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title, bool, bool) override {
    Editors.push_back(TableName + "|" + UTF8Encode(Title));
    return 1;
  }
  std::vector<std::string> Editors;
};

using TGeneralForm = TFinanceTransEditorGeneralForm;

// The shown windows of that class, in the screen's order.
template <class F>
std::vector<F*> OpenForms() {
  // Hidden windows are left out, so an empty result means that no such window is shown, not that
  // none exists. The callers that open a window take the last element as the one just opened.
  std::vector<F*> forms;
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (auto* f = dynamic_cast<F*>(Screen->Forms(i)); f != nullptr && f->Visible()) forms.push_back(f);
  return forms;
}

// One data module, one database and one set of fakes serve the whole suite, because starting them
// is done once in SetUpTestSuite. What a test leaves in a table other than FinanceTrans, in a
// setting or in a file is therefore seen by the tests after it, and the tests put such things back
// where it matters.
class FinanceTransEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Without the variable nothing is made and dm stays null, which SetUp and both teardown steps
    // take as the sign to do nothing.
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("financeeditor");
    fs::create_directories(*Folder / "System");
    // The template is copied twice: once as the defaults file in the System folder and once as the
    // database that the tests open and change.
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "finance.vxm");
    // Set before the data module exists, so that whatever follows the XDG rule for configuration
    // files works in the test folder and not in the user's own.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    Windows = new TFteWindows;
    Chooser = new TFteChooser;
    dm = new Tdm(nullptr);
    // The folders come first, then DataModuleCreate, then the fakes, and the database is opened
    // last, so that a question raised during opening already meets the scripted dialogs.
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
    // The fakes are detached before the database closes and deleted after the data module, so it
    // holds no pointer to a deleted fake at any moment. Messages still posted run before the
    // toolkit ends, and the folder goes last because the files in it were in use until then.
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
  // Used for the first opening and again by the tests that close the database to read their rows
  // back. A failed assertion leaves only this function, so the caller runs on and fails at its own
  // checks.
  static void Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "finance.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  // Clears what the static fakes recorded and scripted in the test before. FinanceTrans is the one
  // table emptied here, so a test can expect TransIds to hold just its own rows, while contacts
  // and lookup rows of earlier tests may still be there.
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
    // With 0 there is no last folder to take over, and a new editor shows "Choose a folder" until
    // a test sets one.
    dm->DatabaseState.LastFinanceFolderId = 0;
    // As when the finance list shows a folder of general transactions.
    dm->CurrentFinanceFolderType = 1730;
  }
  void TearDown() override {
    if (dm == nullptr) return;
    // The popup answers may refer to things that belonged to the test, so they are removed before
    // the windows are closed.
    VclTest::AnswerPopups(nullptr);
    // Closes what a test left open, also after a failed assertion. Modified is cleared first,
    // since a changed editor would ask its question with no answer scripted.
    for (TFinanceTransEditorFrame* f : OpenForms<TFinanceTransEditorFrame>()) {
      f->Modified = false;
      f->Close();
    }
    // Closing finishes through posted messages; they run here so that the next test does not find
    // these windows.
    VclTest::RunPostedMessages();
  }

  // The shown general editors, in the screen's order; a bank or an order window is not among them.
  static std::vector<TGeneralForm*> Editors() {
    std::vector<TGeneralForm*> editors;
    for (Integer i = 0; i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<TGeneralForm*>(Screen->Forms(i)); f != nullptr && f->Visible()) editors.push_back(f);
    return editors;
  }
  // Runs the action the user would run, so the editor gets its kind, folder and first values the
  // ordinary way. Several editors can be open at once, and the last is returned.
  static TGeneralForm& OpenNew() {
    dm->actAddNewTransaction->Execute();
    EXPECT_FALSE(Editors().empty());
    return *Editors().back();
  }
  // The edit action takes the row from DatabaseState and the kind from CurrentTransactionKind, so
  // both are set before it runs. Kind 0 asks for the general editor; EditStored further down does
  // the same for the other kinds.
  static TGeneralForm& OpenStored(Integer Id) {
    dm->DatabaseState.CurrentFinanceTransID = Id;
    dm->CurrentTransactionKind = 0;
    dm->actEditTransaction->Execute();
    return *Editors().back();
  }
  // Text may hold several statements divided by semicolons, as the clean-up calls do. It goes
  // straight to the database and past the data module's caches, so after a change to a lookup
  // table the caches must be freed as well.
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
  // The result is the data module's own table standing on the row, not a copy. Read the values
  // before anything else moves that table.
  static TPlixDBTable& Row(Integer Id) {
    TPlixDBTable& t = dm->Table("FinanceTrans");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t;
  }
  // Edits give their text, buttons and labels their caption. Another control, or null, gives "?",
  // which fails a comparison even where an empty text was expected.
  static std::string Text(TControl* Control) {
    if (auto* e = dynamic_cast<TCustomEdit*>(Control)) return UTF8Encode(e->Text());
    if (auto* b = dynamic_cast<TButton*>(Control)) return UTF8Encode(b->Caption());
    if (auto* l = dynamic_cast<TLabel*>(Control)) return UTF8Encode(l->Caption());
    return "?";
  }
  // Replaces the whole text in one step, so the change handlers work on the complete value and not
  // on its first characters.
  static void Type(TMFEdit* Edit, const char* Value) { Edit->SetText(UTF8Decode(Value)); }
  // The captions of the next menu shown, and the item chosen by its caption.
  static std::vector<std::string>& MenuCaptions() {
    // Holds the captions of the latest menu answered through AnswerMenuWith; the next menu clears
    // them first.
    static std::vector<std::string> captions;
    return captions;
  }
  // Choice is captured by value because the menu opens later, after this call has returned. The
  // answer stays in force for further menus until it is replaced or TearDown removes it. Captions
  // are compared as the menu holds them, so an ampersand in a name has to be written "&&". Without
  // a match the menu closes with nothing chosen.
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
  // Price goes into Customvalue1, the field from which the editor takes a unit cost. The id is
  // read after Post, when the row has been stored.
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

  // The settings file's section as Python's configparser reads it.
  static std::map<std::string, std::string> ReadSection(const std::string& Section) {
    const std::string script = *Folder / "read.py";
    // A reader that shares no code with the program shows that the file is well formed for others
    // too. RawConfigParser leaves percent signs alone, strict=False accepts repeated keys, and
    // replacing optionxform keeps the keys' upper and lower case, which would otherwise be
    // lowered.
    std::ofstream(script) << "import configparser, sys\n"
                             "c = configparser.RawConfigParser(strict=False)\n"
                             "c.optionxform = str\n"
                             "c.read(sys.argv[1], encoding='utf-8')\n"
                             "for k, v in c[sys.argv[2]].items(): print(k + '=' + v)\n";
    FILE* pipe = popen(("python3 '" + script + "' '" + dm->Folders().SettingsFileName() + "' '" + Section + "'").c_str(),
                       "r");
    std::map<std::string, std::string> read;
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return read;
    // One read takes at most 511 characters, so a key with its value has to fit into that.
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
      std::string l(line);
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      // The first equals sign divides key and value, so a value may hold further ones.
      const auto eq = l.find('=');
      if (eq != std::string::npos) read[l.substr(0, eq)] = l.substr(eq + 1);
    }
    // A section that does not exist makes the script end with an error, and its exit status shows
    // here; the map alone would just look empty.
    EXPECT_EQ(pclose(pipe), 0);
    return read;
  }

  // These are static because SetUpTestSuite makes them before the first fixture object exists.
  // They stay null when the suite is skipped.
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline TFteWindows* Windows = nullptr;
  static inline TFteChooser* Chooser = nullptr;
  // Read again for each test in SetUp, since the fixture object is a new one.
  Integer GeneralFolder = 0;
};

// Changes two label settings, looks at a fresh editor, then opens a second one while the first is
// still shown. The settings belong to the shared data module and are put back before the end.
TEST_F(FinanceTransEditorTest, NewTransactionStartsFromTheDefaults) {
  dm->Settings.GenFinancelabCustomText1 = u"Invoice No";
  dm->Settings.GenFinancelabCustomAmount3 = u"Deposit";
  // Taken before the editor opens, so that the date in its box can be held between this moment and
  // the check.
  const TDateTime before = Now();
  TGeneralForm& f = OpenNew();
  EXPECT_EQ(UTF8Encode(f.Caption()), "Add/Edit General Transaction");
  EXPECT_EQ(f.EditorKind(), ekGeneralTransaction);
  // An editor whose transaction has not been stored yet has the id -1.
  EXPECT_EQ(f.EditedId(), -1);
  const std::string ref = Text(f.edTransactionRef);
  // The proposed reference is twelve digits long; the size is asserted before the search for any
  // other character.
  ASSERT_EQ(ref.size(), 12u) << ref;
  EXPECT_EQ(ref.find_first_not_of("0123456789"), std::string::npos) << ref;
  // The box shows minutes.
  EXPECT_GE(f.edTransDate->Value(), before - 61.0 / 86400);
  // Date-times count in days, so 1.0 / 86400 is one second. The lower bound gives 61 seconds
  // because the box drops the seconds: 12:00:59 reads back as 12:00:00, which is 59 seconds early.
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
  // The tabs object still holds a second tab, but a general transaction shows the first alone.
  // This is asserted since Items(0) is read next.
  ASSERT_EQ(f.RecordTabs->VisibleTabs(), 1);
  EXPECT_EQ(UTF8Encode(f.RecordTabs->AdvTabs()->Items(0)->Caption()), "&Details");
  EXPECT_FALSE(f.RecordTabs->AdvTabs()->Items(1)->Visible());
  // Filling in the defaults must not count as an edit, or closing an untouched editor would ask
  // about unsaved changes.
  EXPECT_FALSE(f.Modified);
  // The labels follow the settings on every show.
  dm->Settings.GenFinancelabCustomText1 = u"Order No";
  f.Hide();
  f.Show();
  EXPECT_EQ(Text(f.labCustomText[0]), "Order No");
  // The labels are set to their ordinary texts for the tests that follow.
  dm->Settings.GenFinancelabCustomText1 = u"Text 1";
  dm->Settings.GenFinancelabCustomAmount3 = u"Other";
  // A new transaction starts in the last finance folder.
  dm->DatabaseState.LastFinanceFolderId = GeneralFolder;
  // The first editor is still open, so this also shows that a new transaction gets a window of its
  // own and does not reuse the one on the screen.
  TGeneralForm& second = OpenNew();
  EXPECT_EQ(second.FolderId, GeneralFolder);
  EXPECT_EQ(Text(second.eb_ItemFolder), UTF8Encode(dm->GetFolderName(GeneralFolder)));
}

// Runs a table of typing sequences, one editor per sequence, and compares the boxes that were
// recomputed. A typed net keeps the tax and adjusts rate and gross, a typed rate adjusts tax and
// gross, and a typed gross keeps the tax and adjusts the net.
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
  // The third row in numbers: net 50 at 38 percent gives a tax of 19. Gross 119 less that tax
  // leaves a net of 100, and 19 of 100 is a rate of 19. With quantity 1 the unit cost is 100 too.
  // Where the net is 0 the rate stays 0, and where the quantity is 0 the unit cost stays 0, as
  // there is nothing to divide by.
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
    // A new editor per case, so that no rate, sign or quantity is carried over from the case
    // before.
    TGeneralForm& f = OpenNew();
    // The map is built again for each editor, since the pointers belong to its window. A misspelt
    // box name in a case throws in at() instead of being passed over.
    std::map<std::string, TMFEdit*> boxes = {{"net", f.edNetAmount.Edit},   {"tax", f.edTaxAmount.Edit},
                                             {"gross", f.edGrossAmount.Edit}, {"rate", f.edTaxPerc.Edit},
                                             {"unit", f.edUnitCost.Edit},     {"quantity", f.edQuantity}};
    for (const TStep& step : c.Steps) {
      const std::string box = step.Box;
      // The radio buttons are set through SetChecked, and their handlers then change the signs in
      // the boxes. The step's value plays no part here.
      if (box == "credit")
        f.rbTransCR->SetChecked(true);
      else if (box == "debit")
        f.rbTransDB->SetChecked(true);
      else
        Type(boxes.at(box), step.Value);
    }
    // "credit" and "red" are not boxes: "1" stands for a checked credit button and for a net
    // amount in the warning colour, "0" for the opposite.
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
    // Cleared so that Close asks nothing, and the posted messages run so that the window is gone
    // before the next case takes the last editor as its own.
    f.Modified = false;
    f.Close();
    VclTest::RunPostedMessages();
  }
}

// The chooser is replaced by a function whose answer the test changes between clicks. It shows
// which item types the editor accepts, what a resource's price does to the amounts, and what is
// said when a chosen item no longer exists.
TEST_F(FinanceTransEditorTest, ChoosersTakeOnlyTheirItemsAndTheResourcePrice) {
  TGeneralForm& f = OpenNew();
  const Integer free = AddResource(u"Free Thing", 0);
  const Integer priced = AddResource(u"Widget & Co", 12.5);
  std::vector<TChooserCaller> asked;
  // Captured by reference below, so a later assignment changes what the next click is answered.
  Integer answerType = 1502, answerId = free;
  // Returns true each time, so whether an item is taken depends on the editor's own check of the
  // type.
  f.ChooseItem = [&](TChooserCaller Caller, Integer& Type, Integer& Id) {
    asked.push_back(Caller);
    Type = answerType;
    Id = answerId;
    return true;
  };
  // Quantity and unit cost are set first to have something to compare: the free resource must
  // leave the 3, while the other one puts in 12.50, and 2 times 12.50 is a net of 25.00.
  Type(f.edQuantity, "2");
  Type(f.edUnitCost.Edit, "3");
  f.Modified = false;
  f.cbResource->Click();
  EXPECT_EQ(f.ResourceId, free);
  EXPECT_EQ(Text(f.edUnitCost.Edit), "3") << "a price of 0 leaves the unit cost";
  EXPECT_TRUE(f.Modified);
  answerId = priced;
  f.cbResource->Click();
  // The caption of a button takes a single ampersand as an access key, so the name is shown with
  // it doubled.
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
  // Type 600 comes with the id of a real contact and is still refused; the same id with type 602
  // is taken at the next click.
  f.cbContact->Click();
  EXPECT_EQ(f.ContactId, 0);
  answerType = 602;
  f.cbContact->Click();
  EXPECT_EQ(f.ContactId, contact);
  EXPECT_EQ(Text(f.cbContact), "Miller, Ann");
  // The refused answers are in the list as well, because the type is checked after the chooser has
  // returned. Three clicks went to the resource button and two to the contact button.
  EXPECT_EQ(asked, (std::vector<TChooserCaller>{ccFinanceResource, ccFinanceResource, ccFinanceResource,
                                                 ccFinanceContact, ccFinanceContact}));
  f.actClearContactExecute();
  EXPECT_EQ(f.ContactId, 0);
  // After clearing, the caption has no dots, unlike the "Choose Contact..." of a new editor.
  EXPECT_EQ(Text(f.cbContact), "Choose Contact");
  // Locating a contact that is gone says so.
  f.ContactId = 999999;
  f.actLocateContactExecute();
  ASSERT_FALSE(Dialogs->Messages.empty());
  EXPECT_EQ(UTF8Encode(Dialogs->Messages.back().second), "Contact cannot be found in the Contacts section.");
  f.ResourceId = 999999;
  // The id stays set although the row is missing, so locating and editing each have to look for
  // the row and give their own message.
  f.actLocateResourceExecute();
  EXPECT_EQ(UTF8Encode(Dialogs->Messages.back().second), "Resource cannot be found in the Resources section.");
  f.actEditResourceExecute();
  EXPECT_EQ(UTF8Encode(Dialogs->Messages.back().second),
            "Unable to edit this record because it no longer exists in the database.");
  // SetUp does not empty these two tables.
  Sql(u"DELETE FROM Resources; DELETE FROM Contacts;");
}

// Fills the lookup tables by hand, then compares the menus as whole lists of captions, so that an
// entry too many or a changed order is noticed.
TEST_F(FinanceTransEditorTest, HeaderMenusListTheirTablesAndMarkTheChoice) {
  Sql(u"DELETE FROM FlagMarkers;");
  TPlixDBTable& markers = dm->Table("FlagMarkers");
  const std::pair<const char16_t*, Integer> rows[2] = {{u"Later", 0}, {u"Tom & Jerry", 1}};
  // Counts down while the rows are added: "Later" gets position 2 and "Tom & Jerry" 1. The menu
  // must list them the other way round from their insertion, which proves that it sorts by
  // Position.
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
  // The markers were written past the cache, so it is dropped and loaded again before the editor
  // reads it.
  dm->FreeFlagMarkerCache();
  dm->CacheFlagMarkers();
  TGeneralForm& f = OpenNew();
  AnswerMenuWith("Later");
  f.TBXSubmenuItem31->Click();
  EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"Flag Markers", "-", "Not Flagged", "-",
                                                      "Tom && Jerry [On Home Page]", "Later", "-", "Cancel"}));
  // The first id is that of "Later", the row added first although it stands second in the menu.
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
  // The new type was added directly to its table; the cached lookup lists are freed so that the
  // menu reads it.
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
  // With no categories left, the two separators stand next to each other between the heading and
  // "Cancel".
  EXPECT_EQ(MenuCaptions(), (std::vector<std::string>{"Manage Category Types", "-", "-", "Cancel"}));
  // This item opens the editor of the types. The record then holds the categories first, from the
  // menu entry chosen just before, and the types second.
  f.SpTBXItem2->Click();
  EXPECT_EQ(Windows->Editors, (std::vector<std::string>{"FinanceTransCategories|Finance Categories",
                                                        "FinanceTransTypes|Finance Types"}));
  // The colour: "More" takes the dialog's colour, "Automatic Color" none.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    // The value is compared again below as the plain number 0x3366CC, so the editor has to keep
    // the dialog's colour unchanged. "Automatic Color" is stored as 0.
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
  // Frees the cached names of the rows just deleted, so that later menus do not offer them.
  dm->FreeLookupCaches();
}

// Saving without a reference must keep the window and write nothing. The same editor is then
// closed twice, once with each answer to the question, and an untouched one is closed at the end
// for comparison.
TEST_F(FinanceTransEditorTest, SaveRefusesABlankReferenceAndCloseAsksWhenModified) {
  TGeneralForm& f = OpenNew();
  // A folder is ready to be chosen, so a missing folder cannot be what stops the save.
  Chooser->Answer = GeneralFolder;
  // Spaces, a tab and a control character together still count as blank, so the check must do more
  // than compare with an empty text.
  f.edTransactionRef->SetText(u"  \t\x01 ");
  f.LuButton1->Click();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
  EXPECT_EQ(UTF8Encode(Dialogs->Messages[0].second), "You must enter a Transaction Reference.");
  EXPECT_TRUE(f.Visible());
  EXPECT_TRUE(TransIds().empty());

  Type(f.edQuantity, "7");
  // The scripted answer is the second button, "Do Not Cancel". It is set before the click because
  // the question is answered while the click is being handled.
  Dialogs->Answers = {mrSecondButton};
  f.LuButton2->Click();
  ASSERT_EQ(Dialogs->Questions.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs->Questions[0].Text),
            "This record hasn't been saved. Are you sure you want to cancel changes?");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Cancel Changes", u"Do &Not Cancel"}));
  // Run before looking, so that a close posted by mistake would have taken effect and the editor
  // would be missing.
  VclTest::RunPostedMessages();
  ASSERT_EQ(Editors().size(), 1u) << "\"Do Not Cancel\" keeps the editor";
  EXPECT_EQ(Text(f.edQuantity), "7");
  Dialogs->Answers = {mrFirstButton};
  f.LuButton2->Click();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Editors().empty());
  // The changes were given up, so the table is as empty as before.
  EXPECT_TRUE(TransIds().empty());

  // An editor nobody changed closes without the question.
  OpenNew().LuButton2->Click();
  VclTest::RunPostedMessages();
  // Still the two questions of the first editor; the untouched one added none.
  EXPECT_EQ(Dialogs->Questions.size(), 2u);
  EXPECT_TRUE(Editors().empty());
}

// Stores a debit directly in the table and opens it, which tests the loading apart from the amount
// handlers. Then it makes the radio button and the boxes disagree, to see which of them a save
// follows.
TEST_F(FinanceTransEditorTest, LoadedDebitShowsRedSignsAndSavesTheCheckedSign) {
  TPlixDBTable& t = dm->Table("FinanceTrans");
  t.Append();
  t.SetInteger("FolderId", GeneralFolder);
  t.SetWideString("TransactionRef", u"R-1");
  t.SetFloat("NetAmount", -100);
  t.SetFloat("TaxAmount", -19);
  t.SetFloat("GrossAmount", -119);
  // The row holds no unit cost or rate of its own here. The editor shows -100 divided by 4, which
  // is -25.00, and 19 of 100, which is 19.
  t.SetFloat("Quantity", 4);
  t.SetInteger("Importance", 40);
  const TDateTime created = EncodeDate(2026, 3, 4) + EncodeTime(9, 30, 0, 0);
  t.SetDateTime("CreationDate", created);
  t.SetDateTime("LastModificationTime", 0);
  // The first and the third date are set and the second is left out, so a mix-up between the three
  // boxes would show. The missing one reads as 0.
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
  // Built with the same format letters, so the comparison holds for whatever time and date formats
  // are in force.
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
  // With Updating set, the radio button's handler leaves the boxes alone, and the assertion below
  // confirms that the net still reads -100.00. The save must then write 100 and 119 from the
  // checked sign, not from the texts.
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
  // A general transaction without a chosen type is stored with FinanceType 0. The bank and order
  // rows further down have other values in this field.
  EXPECT_EQ(saved.GetInteger("FinanceType"), 0);
}

// Opens the editor with a request to link the new transaction to another item. The editor carries
// the request until it is saved, when the id of the new row is known and the link can be written.
TEST_F(FinanceTransEditorTest, LinkedTransactionIsLinkedOnceSaved) {
  Sql(u"DELETE FROM Links;");
  TPendingLink link;
  link.PromptResult = 1;
  // The source is the item from which the editor was opened, here id 77 of kind 31000. It becomes
  // the From side of the link, and the new transaction, as kind 81000, the To side.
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
  // There must be one link and no second, so the query has to be at its end after one step.
  q.Next();
  EXPECT_TRUE(q.GetEof());
  // The folder was asked for, as a save without one does.
  EXPECT_EQ(Chooser->Asked, (std::vector<std::pair<Integer, Integer>>{{1700, 1730}}));
  // Links are not emptied in SetUp, so the row is removed here.
  Sql(u"DELETE FROM Links;");
}

TEST_F(FinanceTransEditorTest, WindowPlaceIsStoredForAnotherReader) {
  TGeneralForm& f = OpenNew();
  f.SetBounds(123, 77, f.Width(), f.Height());
  // Read back from the form instead of taken as 77, so the test still holds if the window was
  // placed at another height.
  const Integer top = f.Top();
  f.LuButton2->Click();
  VclTest::RunPostedMessages();
  const std::map<std::string, std::string> read = ReadSection("FinanceTransEditorGeneralForm");
  // The whole section is compared: this editor stores its place and no size, unlike the bank
  // editor, whose test finds a width and a height too.
  EXPECT_EQ(read, (std::map<std::string, std::string>{{"MainWindow.Top", std::to_string(top)},
                                                       {"MainWindow.Left", "123"}}));
  TGeneralForm& again = OpenNew();
  EXPECT_EQ(again.Left(), 123);
}

// Opens the dialog three times. The first visit is cancelled, the second adds, renames, moves and
// deletes rows and saves them, and the third reads the result with the helper panel hidden. What
// is given to AnswerModal runs while the dialog is open, inside Execute.
TEST_F(FinanceTransEditorTest, TaxRatesDialogEditsTheFileThroughItsButtons) {
  const fs::path file = fs::path(dm->Folders().DataFolder) / "Tax Rates.txt";
  // Without the file the dialog offers its built-in rates, which the first visit expects.
  fs::remove(file);
  std::vector<std::vector<std::string>> shown;
  // Lists the rows as "name=rate" in the order shown, so one comparison covers texts and order
  // together.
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
    // A row is added before cancelling, so the check for the missing file shows that an edit was
    // really dropped.
    d.LuButton3->Click();
    d.LuButton2->Click();
  });
  dm->actEditTaxRates->Execute();
  EXPECT_FALSE(fs::exists(file));
  // Proves that the dialog was opened once; if it had not been, the checks inside would have been
  // passed over without a failure.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Standard=17.5%", "Reduced=5%", "Zero=0%"}));

  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto& d = dynamic_cast<TTaxRatesForm&>(*Form);
    // The new row becomes the focused one and opens its name for editing at once. "Item 4" counts
    // on from the three rows present.
    d.LuButton3->Click();
    ASSERT_TRUE(d.vstFlags->IsEditing());
    EXPECT_EQ(d.vstFlags->EditColumn(), 0);
    EXPECT_EQ(UTF8Encode(d.vstFlags->Text(d.vstFlags->FocusedNode(), 0)), "Item 4");
    d.vstFlags->EndEditNode();
    TTaxRateRow* added = d.Row(d.vstFlags->FocusedNode());
    ASSERT_NE(added, nullptr);
    // A row added in this visit has the index -1, and its colour starts as white.
    EXPECT_EQ(added->Index, -1);
    EXPECT_EQ(added->Colour, 0xFFFFFF);
    added->Name = u"Luxury";
    d.LuButton4->Click();
    EXPECT_EQ(d.vstFlags->EditColumn(), 1);
    d.vstFlags->CancelEditNode();
    // Calls the handler with the text a user could type, with blanks around the number and the
    // percent sign. The rate is kept in thousandths of a percent, so 25.125 becomes the whole
    // number 25125.
    d.vstFlags->OnNewText(d.vstFlags, d.vstFlags->FocusedNode(), 1, u" 25.125 % ");
    EXPECT_EQ(added->Rate, 25125);
    // The order is now Standard, Reduced, Luxury, Zero.
    d.LuButton7->Click();  // above "Zero"
    // "Reduced" goes after a refused question, then after a yes.
    d.vstFlags->SetFocusedNode(d.vstFlags->GetNext(d.vstFlags->GetFirst()));
    // Two answers for two clicks on delete: the first refuses and leaves four rows, the second
    // agrees and removes "Reduced". "Standard" is then focused and moved down below "Luxury",
    // which gives Luxury, Standard, Zero in the saved file.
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
  // Read from the file by the loading function, not from the closed dialog. The rate is written
  // with its three decimals and no zeros added.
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
  // Put back at once, because the settings are shared by the suite.
  dm->Settings.HideHelperPanels = false;
  EXPECT_EQ(shown.back(), (std::vector<std::string>{"Luxury=25.125%", "Standard=17.5%", "Zero=0%"}));
  // A dialog that opened without an answer waiting would be counted here.
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // Removed so that later tests start from the built-in rates again.
  fs::remove(file);
}

// Checks that no caption is cut off and no controls overlap, and writes pictures to look at. The
// pictures are not compared with anything; the test requires only that they could be made.
TEST_F(FinanceTransEditorTest, Pictures) {
  TGeneralForm& f = OpenNew();
  // No caption of the editor is cut off.
  EXPECT_EQ(caption_fit::Clipped(&f), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&f), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&f, ShotFile("FinanceTransEditorGeneral_new.png")));
  f.LuButton2->Click();
  VclTest::RunPostedMessages();
  TPlixDBTable& t = dm->Table("FinanceTrans");
  t.Append();
  t.SetInteger("FolderId", GeneralFolder);
  t.SetWideString("TransactionRef", u"260520-0042");
  t.SetWideString("Description", u"Office chairs");
  t.SetFloat("Quantity", 4);
  // A debit whose figures fit together: 19 percent of 221 is 41.99, and the two make 262.99. The
  // picture therefore shows a row such as the editor itself could have stored.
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
    // Leaving with cancel writes no rates file.
    Form->SetModalResult(mrCancel);
  });
  dm->actEditTaxRates->Execute();
}

// Enters a whole transaction through the boxes and buttons, saves it, reopens the database and
// reads the boxes of a second editor. Together the two halves show that storing and loading agree.
TEST_F(FinanceTransEditorTest, TransactionMadeThroughTheControlsSurvivesAReopen) {
  TGeneralForm& f = OpenNew();
  Chooser->Answer = GeneralFolder;
  // The folder is chosen by its button before the save, and the assertion sees that it was asked
  // for with the types of a general transaction.
  f.eb_ItemFolder->Click();
  ASSERT_EQ(Chooser->Asked, (std::vector<std::pair<Integer, Integer>>{{1700, 1730}}));
  Type(f.edTransactionRef, "INV-2026-7");
  Type(f.edDescription, "Printer paper");
  Type(f.edItemReference, "PO 55");
  // Whole minutes, as the box keeps no seconds and the time is compared exactly after the reopen.
  f.edTransDate->SetValue(EncodeDate(2026, 5, 6) + EncodeTime(10, 15, 0, 0));
  Type(f.edImportance, "60");
  f.rbTransCR->SetChecked(true);
  // 5 times 20 gives a net of 100. At 17.5 percent the tax is 17.50 and the gross 117.50, which is
  // asserted before saving so that a wrong sum is not taken for a storage error.
  Type(f.edQuantity, "5");
  Type(f.edUnitCost.Edit, "20");
  Type(f.edTaxPerc.Edit, "17.5");
  Type(f.edCustomText[1], "Box 3");
  // Typed with a thousands separator and expected back with it, although the field holds a number.
  Type(f.edCustomAmount[0].Edit, "1,000.25");
  f.edCustomDate[2]->SetValue(EncodeDate(2026, 7, 8));
  ASSERT_EQ(Text(f.edGrossAmount.Edit), "117.50");
  f.LuButton1->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(Editors().empty());
  ASSERT_EQ(TransIds().size(), 1u);
  const Integer id = TransIds()[0];

  // Closing and opening again makes the editor read the row from the database file and not from
  // what the data module still held.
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
  // A custom date that was not filled in comes back as 0 and not as some default day.
  EXPECT_EQ(e.edCustomDate[0]->Value(), 0);
  EXPECT_NE(Text(e.labCreationTime), "");
  EXPECT_EQ(e.edNetAmount.Edit->Font()->Color(), ThemeWindowText);
}

// ---- the bank and the order editors ---------------------------------------------------------

using TBankForm = TFinanceTransEditorBankForm;
using TOrderForm = TFinanceTransEditorForm;

// The folder type is set to that of a bank folder before the action runs, as if the finance list
// showed one. SetUp changes it back to the general type for the next test.
TBankForm& NewBank() {
  dm->CurrentFinanceFolderType = 1785;
  dm->actAddNewBankTransaction->Execute();
  return *OpenForms<TBankForm>().back();
}

// Sales and purchases share one window class; the folder type and the action decide which of them
// it becomes.
TOrderForm& NewOrder(bool Purchase) {
  dm->CurrentFinanceFolderType = Purchase ? 1775 : 1765;
  (Purchase ? dm->actAddNewPurchaseTransaction : dm->actAddNewSalesTransaction)->Execute();
  return *OpenForms<TOrderForm>().back();
}

template <class F>
F& EditStored(Integer Id, Integer Kind) {
  // Kind is the value of FinanceType in the opened row: 3 for a bank row, 10 for the head row of a
  // sale. F must be the window that this kind opens.
  dm->DatabaseState.CurrentFinanceTransID = Id;
  dm->CurrentTransactionKind = Kind;
  dm->actEditTransaction->Execute();
  return *OpenForms<F>().back();
}

// The n-th shown line (from 0).
TVirtualNode* ShownLine(TVirtualStringTree* Tree, Integer N) {
  // Counts visible nodes. A removed line is hidden but stays in the form's Lines, so after a
  // removal the same number means different lines here and there. Past the end the result is null.
  TVirtualNode* node = Tree->GetFirstVisible();
  for (; node != nullptr && N > 0; --N) node = Tree->GetNextVisible(node);
  return node;
}

std::string Cell(TVirtualStringTree* Tree, Integer Line, TColumnIndex Column) {
  TVirtualNode* node = ShownLine(Tree, Line);
  return node != nullptr ? UTF8Encode(Tree->Text(node, Column)) : "<none>";
}

// Types into the cell's in-place editor; false when the cell refuses it.
bool TypeInCell(TVirtualStringTree* Tree, Integer Line, TColumnIndex Column, const char* Text) {
  // Goes through the tree's own editing, so a column that refuses to be edited refuses here as
  // well, and the new text passes through the form's handler when the editing ends.
  TVirtualNode* node = ShownLine(Tree, Line);
  if (node == nullptr || !Tree->EditNode(node, Column)) return false;
  Tree->DefaultEditor()->SetText(UTF8Decode(Text));
  return Tree->EndEditNode();
}

// A click on the cell: on its left end, or right of its text.
void ClickCell(TVirtualStringTree* Tree, Integer Line, TColumnIndex Column, bool RightOfText) {
  // The point lies two pixels inside the cell and half way down. Some columns react only to the
  // right of their text, so a caller has to say which end it means. The grid posts what the click
  // leads to, which is why the clicks are made inside Popups.
  const TRect r = Tree->GetDisplayRect(ShownLine(Tree, Line), Column);
  VclTest::Click(Tree, RightOfText ? r.Right - 2 : r.Left + 2, (r.Top + r.Bottom) / 2);
}

// Fields names further text columns and their values. The contact stays in the shared database
// unless the test deletes it.
Integer AddContact(const WideString& FileAs, const std::vector<std::pair<const char*, WideString>>& Fields = {}) {
  TPlixDBTable& contacts = dm->Table("Contacts");
  contacts.Append();
  contacts.SetInteger("Folder", dm->GetTopFolderId(600));
  contacts.SetWideString("FileAs", FileAs);
  for (const auto& [field, value] : Fields) contacts.SetWideString(field, value);
  contacts.Post();
  return contacts.GetInteger("id");
}

// Works for the lookup tables that have the columns Name and Position, such as those of the
// finance types and categories.
Integer AddLookup(const char* Table, const WideString& Name) {
  TPlixDBTable& t = dm->Table(Table);
  t.Append();
  t.SetWideString("Name", Name);
  t.SetInteger("Position", 1);
  t.Post();
  return t.GetInteger("id");
}

// The captions of the popups shown while Run runs, each answered with the
// item captioned Choice (none when empty).
std::vector<std::vector<std::string>> Popups(const std::string& Choice, const std::function<void()>& Run) {
  std::vector<std::vector<std::string>> shown;
  VclTest::AnswerPopups([&](TPopupMenu* Menu) -> TMenuItem* {
    std::vector<std::string> captions;
    TMenuItem* chosen = nullptr;
    for (Integer i = 0; i < Menu->Items()->Count(); ++i) {
      TMenuItem* item = Menu->Items()->Items(i);
      captions.push_back(UTF8Encode(item->Caption()));
      // The empty Choice is tested first, so it selects nothing even if a menu has an item without
      // a caption.
      if (!Choice.empty() && captions.back() == Choice) chosen = item;
    }
    shown.push_back(captions);
    return chosen;
  });
  Run();
  // Must run while the answer is still installed, because a click in a grid only posts the call
  // that opens its menu. Afterwards the answer is removed, since it refers to the local variables
  // of this function.
  VclTest::RunPostedMessages();
  VclTest::AnswerPopups(nullptr);
  return shown;
}

// The text a grid shows for an amount, made with the currency format in force, so the tests do not
// depend on its symbol or its place.
std::string Money(Double Value) { return FloatToStrF(Value, ffCurrency, 18, 2); }

// Tests the list alone, first the choice of the entries to show and then the file behind it. The
// contacts come from a small map, so no database is needed.
TEST(RecentBankListTest, ItemsComeNewestFirstAndSkipWhatNamesNoKnownContact) {
  TRecentBankList list;
  list.Entries = {u"Old Bank=1", u"", u"No Equals", u"Gone Bank=99", u"Bad=12x", u"Zero=0", u"Dup=2", u"Dup=2",
                  u"Pct%Bank=%3", u"Long=0000000004999"};
  const std::map<Integer, WideString> known = {{1, u"Old & Co"}, {2, u"Second"}, {3, u"Third"}, {4, u"Fourth"}};
  // False for an unknown id makes the list pass over the entry: "Gone Bank=99" and "Zero=0" drop
  // out this way.
  auto lookup = [&](Integer Id, WideString& FileAs) {
    const auto it = known.find(Id);
    if (it == known.end()) return false;
    FileAs = it->second;
    return true;
  };
  // "Long": only ten characters after "=" are the id, "0000000004".
  std::vector<std::pair<Integer, std::string>> got;
  for (const auto& item : list.Items(lookup)) got.emplace_back(item.Id, UTF8Encode(item.FileAs));
  // Read from the last entry backwards: the long number gives 4, "%3" gives 3 once its percent
  // sign is dropped, and the double entry gives 2 twice. "Bad=12x" and the lines without an equals
  // sign yield nothing, and the oldest entry comes last.
  EXPECT_EQ(got, (std::vector<std::pair<Integer, std::string>>{
                     {4, "Fourth"}, {3, "Third"}, {2, "Second"}, {2, "Second"}, {1, "Old & Co"}}));
  // At most five, the newest.
  list.Entries = {u"a=1", u"b=2", u"c=3", u"d=4", u"e=1", u"f=2"};
  got.clear();
  for (const auto& item : list.Items(lookup)) got.emplace_back(item.Id, UTF8Encode(item.FileAs));
  ASSERT_EQ(got.size(), 5u);
  // Of six entries the five newest remain: 2, 1, 4, 3 and 2. The last is "b", so "a" has fallen
  // out, although "e" names the same contact.
  EXPECT_EQ(got.front().first, 2);
  EXPECT_EQ(got.back().first, 2);

  TTestFolder folder("recentbanks");
  const AnsiString data = folder.Path();
  TRecentBankList banks;
  // A folder without the file gives an empty list and no failure.
  banks.Load(data);
  EXPECT_TRUE(banks.Entries.empty());
  banks.Add(data, u"Bänk", 7);
  // The same bank added again makes a second line; the list does not merge repeated entries.
  banks.Add(data, u"Bänk", 7);
  // Opened as binary so that the line ends are compared as they were written.
  std::ifstream in(folder / "BankNames.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Eight characters of two bytes each in UTF-16, low byte first, make the 16 given as the length;
  // without it the text would end at its first zero byte. The zero after the equals sign is
  // written with three octal digits, so that the digit 7 behind it is not read as part of the
  // escape.
  const std::string line = std::string("B\0\xE4\0n\0k\0=\0007\0\r\0\n\0", 16);
  EXPECT_EQ(bytes, std::string("\xFF\xFE", 2) + line + line);
  // A second object reads the file, which shows that Add wrote it and did not just change its own
  // entries.
  TRecentBankList again;
  again.Load(data);
  EXPECT_EQ(again.Entries, (std::vector<WideString>{u"Bänk=7", u"Bänk=7"}));
}

// Goes through the grid of a new bank transaction: its columns, adding lines, which cells can be
// typed in, how the two amounts exclude each other, and removing a line.
TEST_F(FinanceTransEditorTest, BankEditorGridShowsAndEditsItsLines) {
  TBankForm& f = NewBank();
  EXPECT_EQ(UTF8Encode(f.Caption()), "Add/Edit Bank Transactions");
  EXPECT_EQ(f.EditorKind(), ekBankTransaction);
  EXPECT_EQ(f.pnlHeader->Color(), ShiftColor(ThemeWindow, -16));
  // The head takes today's date without a time, while a new line takes the current moment.
  EXPECT_EQ(f.edTransDate->Value(), Date());
  EXPECT_EQ(Text(f.cbContact), "Choose Bank from Contacts");
  EXPECT_EQ(Text(f.SpTBXSubmenuItem1), " Choose Bank from Contacts");
  std::vector<std::string> columns;
  TVirtualTreeColumns* cols = f.vstTrans->Header()->Columns();
  for (Integer i = 0; i < cols->Count(); ++i)
    columns.push_back(UTF8Encode(cols->Items(i)->Text()) + "/" + std::to_string(cols->Items(i)->Width()) +
                      (cols->Items(i)->IsVisible() ? "" : "/hidden"));
  // Written as text, width and a mark for hidden columns. The two resource columns are there but
  // hidden, so they still count in the column indexes.
  EXPECT_EQ(columns, (std::vector<std::string>{"Num/20", "Date/100", "Type/75", "Category/75", "Resource ID/75/hidden",
                                               "Resource Name/95/hidden", "Payee/100", "Description/130",
                                               "Deposit (CR)/100", "Withdrawal (DB)/100"}));
  // Taken before the lines are added, as the earliest date that the second one may have.
  const TDateTime before = Now();
  f.plixButton1->Click();
  f.plixButton1->Click();
  EXPECT_TRUE(f.Modified);
  ASSERT_EQ(f.Lines().size(), 2u);
  EXPECT_EQ(f.vstTrans->FocusedColumn(), TBankForm::colDate);
  EXPECT_GE(f.Lines()[1]->Date, before);
  EXPECT_EQ(Cell(f.vstTrans, 1, TBankForm::colNum), "2");
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colDate), DateTimeToShortText(f.Lines()[0]->Date));
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colDeposit), "") << "an amount of 0 shows nothing";

  // In-place editing only in the description and the amounts.
  for (TColumnIndex c : {TBankForm::colNum, TBankForm::colDate, TBankForm::colType, TBankForm::colPayee})
    EXPECT_FALSE(TypeInCell(f.vstTrans, 0, c, "x")) << c;
  struct TAmountCase {
    TColumnIndex Column;
    const char* Typed;
    Double Deposit, Withdrawal;
  };
  // Line 0 holds a withdrawal of 3 before each case.
  const TAmountCase amounts[] = {{TBankForm::colDeposit, "12.5", 12.5, 0},
                                 {TBankForm::colWithdrawal, "7.25", 0, 7.25},
                                 {TBankForm::colDeposit, "twelve", 0, 0},
                                 {TBankForm::colWithdrawal, " 1000 ", 0, 1000}};
  for (const TAmountCase& c : amounts) {
    // The 3 must disappear when a deposit is typed, because a line holds one of the two amounts.
    // In the same way the second case clears the 12.5 that the first one left as a deposit.
    f.Lines()[0]->Withdrawal = Currency::FromInteger(3);
    f.Modified = false;
    ASSERT_TRUE(TypeInCell(f.vstTrans, 0, c.Column, c.Typed)) << c.Typed;
    // "twelve" is no number and gives 0, and the blanks around 1000 are ignored. The amounts used
    // can be held exactly in a double, so comparing them for equality is sound.
    EXPECT_EQ(f.Lines()[0]->Deposit.ToDouble(), c.Deposit) << c.Typed;
    EXPECT_EQ(f.Lines()[0]->Withdrawal.ToDouble(), c.Withdrawal) << c.Typed;
    EXPECT_TRUE(f.Modified) << c.Typed;
  }
  ASSERT_TRUE(TypeInCell(f.vstTrans, 0, TBankForm::colDeposit, "12.5"));
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colDeposit), Money(12.5));
  // Looks for the digits alone, so the two decimals are tested whatever the currency symbol is.
  EXPECT_NE(Cell(f.vstTrans, 0, TBankForm::colDeposit).find("12.50"), std::string::npos);
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colWithdrawal), "");
  // The edited line shows its amount as a plain number.
  ASSERT_TRUE(f.vstTrans->EditNode(ShownLine(f.vstTrans, 0), TBankForm::colDescription));
  // Editing the description is enough for the amounts of that line to appear without currency
  // format, so that a value can be changed without removing a symbol first.
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colDeposit), "12.5");
  f.vstTrans->CancelEditNode();
  ASSERT_TRUE(TypeInCell(f.vstTrans, 0, TBankForm::colDescription, "Rent"));
  EXPECT_EQ(f.Lines()[0]->Description, u"Rent");

  // Delete Line hides the focused line; the rest is renumbered.
  ASSERT_TRUE(TypeInCell(f.vstTrans, 1, TBankForm::colDescription, "Second"));
  // The button works on the focused line, which is chosen here so that the line with "Second"
  // remains.
  f.vstTrans->SetFocusedNode(ShownLine(f.vstTrans, 0));
  f.vstTrans->SetSelected(ShownLine(f.vstTrans, 0), true);
  f.Modified = false;
  f.plixButton2->Click();
  EXPECT_TRUE(f.Modified);
  ASSERT_EQ(f.Lines().size(), 2u) << "a removed line stays until the editor closes";
  // Lines still has the removed one at index 0, while the first shown line is now the one at index
  // 1. The cells checked next are read by shown line.
  EXPECT_TRUE(f.Lines()[0]->Removed);
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colDescription), "Second");
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colNum), "1");
  EXPECT_EQ(f.vstTrans->FocusedNode(), ShownLine(f.vstTrans, 0));
}

// Clicks real points in the grid. The form only posts a call for each click, so the menu, the
// chooser or the date box appears when the posted messages run inside Popups.
TEST_F(FinanceTransEditorTest, BankGridClicksPostTheirMenusAndChoosers) {
  const Integer rent = AddLookup("FinanceTransTypes", u"Rent & Rates");
  const Integer office = AddLookup("FinanceTransCategories", u"Office");
  const Integer payee = AddContact(u"Landlord Ltd");
  TBankForm& f = NewBank();
  // The visible columns are 700 wide together, so a window of 1000 has every clicked cell in view.
  f.SetBounds(40, 40, 1000, 560);
  f.Show();
  f.plixButton1->Click();
  // The type menu at the click; the line takes the chosen type.
  f.Modified = false;
  // The menu item has its ampersand doubled, while the cell shows the name as it is stored.
  auto shown = Popups("Rent && Rates", [&] { ClickCell(f.vstTrans, 0, TBankForm::colType, false); });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].front(), "Manage Finance Types");
  EXPECT_EQ(f.Lines()[0]->TypeId, rent);
  EXPECT_EQ(Cell(f.vstTrans, 0, TBankForm::colType), "Rent & Rates");
  EXPECT_TRUE(f.Modified);
  shown = Popups("Office", [&] { ClickCell(f.vstTrans, 0, TBankForm::colCategory, false); });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].front(), "Manage Finance Categories");
  EXPECT_EQ(f.Lines()[0]->CategoryId, office);
  EXPECT_EQ(f.Lines()[0]->TypeId, rent) << "a category leaves the type";
  // A second click while the first one's handler waits is ignored.
  shown = Popups("", [&] {
    ClickCell(f.vstTrans, 0, TBankForm::colType, false);
    ClickCell(f.vstTrans, 0, TBankForm::colCategory, false);
  });
  // Two clicks lead to one menu, since the second finds a call already waiting. Once the messages
  // have run nothing may be pending, or the next click would be ignored too.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_FALSE(f.Calls.Pending());

  // The payee chooser opens only right of the cell's text, and a payee is
  // an edit (the close asks).
  std::vector<TChooserCaller> asked;
  // Answers with a contact, the type 602 that the form accepts, and notes for which purpose it was
  // asked.
  f.ChooseItem = [&](TChooserCaller Caller, Integer& Type, Integer& Id) {
    asked.push_back(Caller);
    Type = 602;
    Id = payee;
    return true;
  };
  f.Modified = false;
  Popups("", [&] { ClickCell(f.vstTrans, 0, TBankForm::colPayee, true); });
  EXPECT_EQ(asked, (std::vector<TChooserCaller>{ccFinanceContact}));
  EXPECT_EQ(f.Lines()[0]->Payee, u"Landlord Ltd");
  EXPECT_TRUE(f.Modified);
  // The cell now holds a name, and the click falls on its beginning. The number of questions stays
  // at one.
  Popups("", [&] { ClickCell(f.vstTrans, 0, TBankForm::colPayee, false); });
  EXPECT_EQ(asked.size(), 1u) << "a click on the text opens nothing";
  EXPECT_FALSE(f.vstTrans->IsEditing());

  // The date editor over the cell; its close-up writes the line's date.
  Popups("", [&] { ClickCell(f.vstTrans, 0, TBankForm::colDate, false); });
  ASSERT_TRUE(f.edGridDate->Visible());
  const TRect cell = f.vstTrans->GetDisplayRect(ShownLine(f.vstTrans, 0), TBankForm::colDate);
  // The date box belongs to the form and the cell's rectangle to the grid, so the grid's own left
  // edge is added to bring both into the same coordinates.
  EXPECT_EQ(f.edGridDate->Left(), f.vstTrans->Left() + cell.Left);
  EXPECT_EQ(f.edGridDate->Width(), cell.Right - cell.Left);
  // The editor shows minutes.
  EXPECT_NEAR(f.edGridDate->Value(), f.Lines()[0]->Date, 61.0 / 86400);
  const TDateTime when = EncodeDate(2026, 3, 4) + EncodeTime(9, 30, 0, 0);
  f.edGridDate->SetValue(when);
  f.Modified = false;
  // Closing the drop-down is played by calling its handler. It writes the box's value into the
  // line and hides the box.
  f.edGridDatePropertiesCloseUp();
  EXPECT_FALSE(f.edGridDate->Visible());
  EXPECT_EQ(f.Lines()[0]->Date, when);
  EXPECT_TRUE(f.Modified);
  // Other columns start editing.
  Popups("", [&] { ClickCell(f.vstTrans, 0, TBankForm::colDescription, false); });
  EXPECT_TRUE(f.vstTrans->IsEditing());
  f.vstTrans->CancelEditNode();
  // The two lookup rows are deleted by id, so rows that were there before stay.
  Sql(u"DELETE FROM FinanceTransTypes WHERE id = " + AnsiToWide(IntToStr(rent)) + u";");
  Sql(u"DELETE FROM FinanceTransCategories WHERE id = " + AnsiToWide(IntToStr(office)) + u";");
}

// Starts from a prepared file, looks at the menu it gives, chooses a bank from it and then two
// through the chooser, and follows how the file and the menu grow.
TEST_F(FinanceTransEditorTest, RecentBanksComeFromTheFileAndGrowWithEveryChoice) {
  const Integer first = AddContact(u"First & Bank");
  const Integer second = AddContact(u"Second Bank");
  const fs::path file = fs::path(dm->Folders().DataFolder) / "BankNames.txt";
  // Two good entries and two that must be left out: a line without an equals sign and an id that
  // no contact has. The second good one has percent signs around its id, which are dropped in
  // reading.
  TFinanceListFile::Write(file.string(), {u"First & Bank=" + AnsiToWide(IntToStr(first)), u"Nothing here",
                                          u"Gone=999999", u"Second Bank=%" + AnsiToWide(IntToStr(second)) + u"%"});
  TBankForm& f = NewBank();
  auto shown = Popups("", [&] { f.SpTBXSubmenuItem1->Click(); });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Second Bank", "First && Bank", "-", " Choose Bank from Contacts",
                                                "Edit Contact", "Locate Contact", "Clear Contact", "-", "Cancel"}));
  // The hint shows the plain name, where the caption needs the ampersand doubled.
  EXPECT_EQ(UTF8Encode(f.RecentBankItems[1]->Hint()), "First & Bank");
  // A recent bank chosen: the captions, the id, modified.
  f.Modified = false;
  Popups("First && Bank", [&] { f.SpTBXSubmenuItem1->Click(); });
  EXPECT_EQ(f.ContactId, first);
  EXPECT_EQ(Text(f.cbContact), "First && Bank");
  EXPECT_EQ(Text(f.SpTBXSubmenuItem1), "First && Bank");
  EXPECT_TRUE(f.Modified);
  // Built again after the choice, so that the entry of the current contact is marked as the
  // default item. "First & Bank" is at index 1, since the newest entry comes first.
  f.BuildRecentBanks();
  EXPECT_TRUE(f.RecentBankItems[1]->Default());
  EXPECT_FALSE(f.RecentBankItems[0]->Default());
  // Through the chooser: appended (twice for two choices) and written.
  std::vector<TChooserCaller> asked;
  f.ChooseItem = [&](TChooserCaller Caller, Integer& Type, Integer& Id) {
    asked.push_back(Caller);
    Type = 602;
    Id = second;
    return true;
  };
  f.Modified = false;
  // The menu entry and then the button lead to the same chooser, and both ask for a bank.
  Popups(" Choose Bank from Contacts", [&] { f.SpTBXSubmenuItem1->Click(); });
  f.cbContact->Click();
  EXPECT_EQ(asked, (std::vector<TChooserCaller>{ccFinanceBank, ccFinanceBank}));
  EXPECT_EQ(f.ContactId, second);
  EXPECT_TRUE(f.Modified);
  std::vector<WideString> lines;
  ASSERT_TRUE(TFinanceListFile::Read(file.string(), lines));
  // Four lines were written at the start and each of the two choices added one, the same bank both
  // times. The unusable lines are kept in the file and passed over only in the menu.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], u"Second Bank=" + AnsiToWide(IntToStr(second)));
  EXPECT_EQ(lines[5], lines[4]);
  shown = Popups("", [&] { f.SpTBXSubmenuItem1->Click(); });
  // Three times the second bank: twice from the choices just made and once from the prepared file.
  // The other one has moved down to the fourth place.
  EXPECT_EQ(std::vector<std::string>(shown[0].begin(), shown[0].begin() + 4),
            (std::vector<std::string>{"Second Bank", "Second Bank", "Second Bank", "First && Bank"}));
  // Clear: the captions go back, the id is 0.
  Popups("Clear Contact", [&] { f.SpTBXSubmenuItem1->Click(); });
  EXPECT_EQ(f.ContactId, 0);
  EXPECT_EQ(Text(f.cbContact), "Choose Bank from Contacts");
  // The menu's caption starts with a blank and the button's does not, so the two are compared
  // apart.
  EXPECT_EQ(Text(f.SpTBXSubmenuItem1), " Choose Bank from Contacts");
  // The later bank editors read the same file, so it must not stay.
  fs::remove(file);
}

// Two refusals with two messages: no lines at all, and a line that has an amount but no
// description. After both the window is still open and nothing has been stored.
TEST_F(FinanceTransEditorTest, BankSaveRefusesLinesWithoutDetails) {
  TBankForm& f = NewBank();
  f.LuButton1->Click();
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(Dialogs->Messages[0].second,
            u"This record cannot be saved with no transactions. Please add some detail lines in the list provided.");
  f.plixButton1->Click();
  // A deposit alone is not enough, so the second save is refused as well, now with the message
  // about missing details.
  ASSERT_TRUE(TypeInCell(f.vstTrans, 0, TBankForm::colDeposit, "50"));
  f.LuButton1->Click();
  ASSERT_EQ(Dialogs->Messages.size(), 2u);
  EXPECT_EQ(Dialogs->Messages[1].second,
            u"This record cannot be saved with no transaction details. Please add some detail lines in the list grid "
            u"below.");
  EXPECT_TRUE(TransIds().empty());
  EXPECT_TRUE(f.Visible());
}

// Opens the shared order window as a sale and as a purchase and compares what the kind decides,
// then checks the columns and the three menus under the lines on a sale.
TEST_F(FinanceTransEditorTest, OrderEditorOpenersSetTheirKind) {
  struct TOpenerCase {
    bool Purchase;
    const char* Caption;
    Integer Kind;
    const char* ContactCaption;
    TItemEditorKind EditorKind;
  };
  const TOpenerCase cases[] = {
      {false, "Add/Edit Sales Transactions", 10, " Choose Customer from Contacts", ekSaleTransaction},
      {true, "Add/Edit Purchase Transactions", 20, "Choose Supplier from Contacts", ekPurchaseTransaction}};
  for (const TOpenerCase& c : cases) {
    TOrderForm& f = NewOrder(c.Purchase);
    EXPECT_EQ(UTF8Encode(f.Caption()), c.Caption);
    // 10 stands for a sale and 20 for a purchase. A stored sale has the same 10 in the FinanceType
    // of its head row.
    EXPECT_EQ(f.Kind, c.Kind);
    EXPECT_EQ(f.EditorKind(), c.EditorKind);
    EXPECT_EQ(Text(f.cbContact), c.ContactCaption);
    EXPECT_EQ(f.ImageSale->Visible(), !c.Purchase);
    EXPECT_EQ(f.ImagePurchase->Visible(), c.Purchase);
    EXPECT_FALSE(f.ImageGeneral->Visible());
    EXPECT_EQ(f.pnlHeader->Color(), ShiftColor(ThemeWindow, -16));
    EXPECT_EQ(Text(f.smiDespatchMethod), "Choose Type");
    EXPECT_EQ(Text(f.smiPaymentMethod), "Payment Method");
    EXPECT_EQ(Text(f.smiPaymentStatus), "Choose Payment Status");
    // Setting the kind and its captions is no edit, so the close that follows asks nothing.
    EXPECT_FALSE(f.Modified);
    f.Close();
    VclTest::RunPostedMessages();
  }
  TOrderForm& f = NewOrder(false);
  std::vector<std::string> columns;
  TVirtualTreeColumns* cols = f.vstTrans->Header()->Columns();
  for (Integer i = 0; i < cols->Count(); ++i)
    columns.push_back(UTF8Encode(cols->Items(i)->Text()) + "/" + std::to_string(cols->Items(i)->Width()) +
                      (cols->Items(i)->IsVisible() ? "" : "/hidden"));
  EXPECT_EQ(columns, (std::vector<std::string>{"Num/35", "Type/40", "Category/57", "Resource ID/75", "Name/50",
                                               "Description/70", "Qty/30", "Unit Cost/60", "Tax%/45", "Net Price/60",
                                               "Tax/45", "Gross Price/65", "Color/40/hidden"}));
  // The despatch menu from its defaults, the current entry the default item.
  auto shown = Popups("Courier", [&] { f.smiDespatchMethod->Click(); });
  ASSERT_EQ(shown.size(), 1u);
  // The chosen caption becomes the text of the button, and the choice counts as an edit.
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Standard Post", "Post Air Mail", "Courier", "Registered Post",
                                                "Delivered By Hand", "By Email", "By Collection"}));
  EXPECT_EQ(Text(f.smiDespatchMethod), "Courier");
  EXPECT_TRUE(f.Modified);
  // Opened once more with nothing chosen, because the default mark is set when the menu opens.
  // "Courier" is the third entry, index 2.
  Popups("", [&] { f.smiDespatchMethod->Click(); });
  EXPECT_TRUE(f.pmDespatchMethod->Items()->Items(2)->Default());
  shown = Popups("Cheque", [&] { f.smiPaymentMethod->Click(); });
  EXPECT_EQ(shown[0].size(), 6u);
  EXPECT_EQ(Text(f.smiPaymentMethod), "Cheque");
}

// Follows one order from its first line to its payment. The expected figures build on each other,
// so a change to a line or to a rate here alters the totals further down.
TEST_F(FinanceTransEditorTest, OrderLinesComputeTheirAmountsAndTheTotals) {
  const fs::path rates = fs::path(dm->Folders().DataFolder) / "Tax Rates.txt";
  // Four lines: two usable rates, one with three decimals to show that none is cut off, an empty
  // line, and one without an equals sign.
  TFinanceListFile::Write(rates.string(), {u"Standard=17.50%", u"Reduced=12.345%", u"", u"Broken"});
  TOrderForm& f = NewOrder(false);
  f.SetBounds(40, 40, 1000, 640);
  f.Show();
  f.plixButton1->Click();
  EXPECT_EQ(f.Lines()[0]->Colour, static_cast<Integer>(ThemeWindow));
  EXPECT_EQ(f.Lines()[0]->Quantity, 0);
  for (TColumnIndex c : {TOrderForm::colNum, TOrderForm::colType, TOrderForm::colTax, TOrderForm::colNet,
                         TOrderForm::colGross})
    EXPECT_FALSE(TypeInCell(f.vstTrans, 0, c, "1")) << c;
  // 3 times 10 is a net of 30. The rate of 17.5 percent chosen next gives a tax of 5.25 and a
  // gross of 35.25.
  ASSERT_TRUE(TypeInCell(f.vstTrans, 0, TOrderForm::colQty, "3"));
  ASSERT_TRUE(TypeInCell(f.vstTrans, 0, TOrderForm::colUnitCost, "10"));
  // The tax-code menu, read again at every opening, right of the cell's text.
  auto shown = Popups("Standard=17.50%", [&] { ClickCell(f.vstTrans, 0, TOrderForm::colTax, true); });
  ASSERT_EQ(shown.size(), 1u);
  // The empty line of the file is left out, but "Broken" is listed. The rates start at index 2,
  // after the edit entry and the separator, so index 3 below is "Reduced".
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Edit Tax Rates", "-", "Standard=17.50%", "Reduced=12.345%",
                                                "Broken"}));
  // A reference to the line itself, so the values read through it later are the current ones.
  const TOrderLine& line = *f.Lines()[0];
  EXPECT_EQ(line.Net.ToDouble(), 30);
  EXPECT_EQ(line.Tax.ToDouble(), 5.25);
  EXPECT_EQ(line.Gross.ToDouble(), 35.25);
  EXPECT_EQ(Cell(f.vstTrans, 0, TOrderForm::colTax), "17.5");
  EXPECT_EQ(Cell(f.vstTrans, 0, TOrderForm::colGross), Money(35.25));
  EXPECT_EQ(Text(f.edTotalOrderCost), "30.00");
  EXPECT_EQ(Text(f.edTotalTax), "5.25");
  EXPECT_EQ(Text(f.edOrderTotal), "35.25");
  // The caption is the part before the equals sign.
  EXPECT_EQ(UTF8Encode(f.TaxCodeCaption), "Standard");
  // A code chosen in another column changes only the caption.
  f.vstTrans->SetFocusedColumn(TOrderForm::colDescription);
  // Called directly to fill the menu from the file before it is opened without a click on the
  // grid.
  f.cbTaxCodePopup();
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(3); });
  f.cbTaxCode->Popup(0, 0);
  VclTest::AnswerPopups(nullptr);
  EXPECT_EQ(UTF8Encode(f.TaxCodeCaption), "Reduced");
  // The focused column decides: with the description focused the code does not reach the line,
  // which keeps its 17.5.
  EXPECT_EQ(line.Rate.ToDouble(), 17.5);
  // Rates are read in full.
  f.vstTrans->SetFocusedColumn(TOrderForm::colTax);
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(3); });
  f.cbTaxCode->Popup(0, 0);
  VclTest::AnswerPopups(nullptr);
  EXPECT_EQ(line.Rate.ToDouble(), 12.345);
  // 12.345 percent of 30 is 3.7035, kept as 3.70, so the tax is rounded to cents while the rate
  // keeps its decimals.
  EXPECT_EQ(line.Tax.ToDouble(), 3.70);
  // A line without "=" is ignored.
  VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(4); });
  f.cbTaxCode->Popup(0, 0);
  VclTest::AnswerPopups(nullptr);
  EXPECT_EQ(line.Rate.ToDouble(), 12.345);

  // The serial number typed: a known resource, else "**Unknown Resource**".
  TPlixDBTable& resources = dm->Table("Resources");
  resources.Append();
  resources.SetInteger("FolderId", dm->GetTopFolderId(1500));
  resources.SetWideString("Caption", u"Desk");
  resources.SetWideString("SerialNum", u"SN-9");
  // The three values are the price, the tax rate and the tax amount: 20 percent of 120.5 is 24.1.
  resources.SetFloat("Customvalue1", 120.5);
  resources.SetFloat("Customvalue2", 20);
  resources.SetFloat("Customvalue3", 24.1);
  resources.Post();
  const Integer desk = resources.GetInteger("id");
  f.plixButton1->Click();
  ASSERT_TRUE(TypeInCell(f.vstTrans, 1, TOrderForm::colResourceId, "SN-404"));
  const TOrderLine& second = *f.Lines()[1];
  // An unknown number is no error: the name says so, and the amounts and the quantity stay 0, so
  // the totals do not change.
  EXPECT_EQ(second.ResourceName, u"**Unknown Resource**");
  EXPECT_EQ(second.Gross.ToDouble(), 0);
  EXPECT_EQ(second.Quantity, 0);
  ASSERT_TRUE(TypeInCell(f.vstTrans, 1, TOrderForm::colResourceId, "SN-9"));
  EXPECT_EQ(second.ResourceId, desk);
  EXPECT_EQ(second.ResourceName, u"Desk");
  EXPECT_EQ(second.Net.ToDouble(), 120.5);
  // A typed serial number brings the price and a quantity of 1 but no tax. The same resource taken
  // through the chooser brings its rate and its tax as well, as the third line shows.
  EXPECT_EQ(second.Tax.ToDouble(), 0);
  EXPECT_EQ(second.Quantity, 1);
  // The cell can be opened and the typing ends normally, but the text is dropped, because the name
  // follows from the resource.
  ASSERT_TRUE(TypeInCell(f.vstTrans, 1, TOrderForm::colName, "typed"));
  EXPECT_EQ(second.ResourceName, u"Desk") << "the name is not typed";
  // Chosen through the chooser: price, rate and tax, and it is an edit.
  f.plixButton1->Click();
  f.ChooseItem = [&](TChooserCaller Caller, Integer& Type, Integer& Id) {
    EXPECT_EQ(Caller, ccFinanceResource);
    Type = 1502;
    Id = desk;
    return true;
  };
  f.Modified = false;
  Popups("", [&] { ClickCell(f.vstTrans, 2, TOrderForm::colResourceId, true); });
  const TOrderLine& third = *f.Lines()[2];
  EXPECT_EQ(third.ResourceId, desk);
  EXPECT_EQ(third.ResourceIdText, u"SN-9");
  EXPECT_EQ(third.Rate.ToDouble(), 20);
  EXPECT_EQ(third.Tax.ToDouble(), 24.1);
  EXPECT_EQ(third.Gross.ToDouble(), 144.6);
  EXPECT_TRUE(f.Modified);
  // The sum of the three gross amounts: 33.70 with the reduced rate, 120.50 without tax, and
  // 144.60.
  EXPECT_EQ(Text(f.edOrderTotal), "298.80");
  // Removing a line lowers the totals at once.
  f.vstTrans->SetFocusedNode(ShownLine(f.vstTrans, 1));
  // Takes away the second line with its 120.50, which leaves 33.70 and 144.60 as the total and 30
  // and 120.50 as the cost.
  f.plixButton2->Click();
  EXPECT_EQ(Text(f.edOrderTotal), "178.30");
  EXPECT_EQ(Text(f.edTotalOrderCost), "150.50");

  // Payment: paid in full, then partly ("Patially Paid" as it always was).
  f.Modified = false;
  Popups("Paid in Full", [&] { f.smiPaymentStatus->Click(); });
  EXPECT_EQ(Text(f.smiPaymentStatus), "Paid In Full");
  // Paid in full copies the total into the paid amount, so nothing is outstanding.
  EXPECT_EQ(Text(f.edAmountPaid), "178.30");
  EXPECT_EQ(Text(f.edAmountOutstanding), "0.00");
  EXPECT_TRUE(f.Modified);
  Popups("Patially Paid", [&] { f.smiPaymentStatus->Click(); });
  EXPECT_EQ(Text(f.smiPaymentStatus), "Partially Paid");
  // Once the order is partly paid the amount is typed, and the rest follows: 178.30 less 100 is
  // 78.30.
  Type(f.edAmountPaid, "100");
  EXPECT_EQ(Text(f.edAmountOutstanding), "78.30");
  // Removed so that the orders of later tests do not get these rates.
  fs::remove(rates);
}

// Gives a contact a business and a home address but no third one, and reads the memo after the
// choice and after each change of the tab.
TEST_F(FinanceTransEditorTest, OrderAddressTabsShowTheContactsAddresses) {
  const Integer customer = AddContact(
      u"Acme", {{"BusinessAddressStreet", u"1 Main St"}, {"BusinessAddressCity", u"Leeds"},
                {"BusinessAddressCountry", u"UK"}, {"HomeAddressStreet", u"2 Home Rd"}, {"HomeAddressCity", u"York"}});
  TOrderForm& f = NewOrder(false);
  f.ChooseItem = [&](TChooserCaller, Integer& Type, Integer& Id) {
    Type = 602;
    Id = customer;
    return true;
  };
  // Another tab is set before the choice, yet the memo shows the business address once a contact
  // is taken.
  f.AddressTabs->SetTabIndex(1);
  f.Modified = false;
  f.cbContact->Click();
  EXPECT_TRUE(f.Modified) << "a chosen customer is an edit";
  // Reads the memo line by line, so that empty lines can be checked as well.
  auto memo = [&] {
    std::vector<std::string> lines;
    for (Integer i = 0; i < f.edContactAddress->Lines()->Count(); ++i)
      lines.push_back(UTF8Encode(f.edContactAddress->Lines()->Strings(i)));
    return lines;
  };
  // Five lines in fixed places: a part that the contact lacks leaves an empty line, so the country
  // stays in the fifth.
  EXPECT_EQ(memo(), (std::vector<std::string>{"1 Main St", "Leeds", "", "", "UK"}));
  // Going to tab 0 first makes the step to tab 1 a change, whichever tab was current after the
  // choice.
  f.AddressTabs->SetTabIndex(0);
  f.AddressTabs->SetTabIndex(1);
  EXPECT_EQ(memo(), (std::vector<std::string>{"2 Home Rd", "York", "", "", ""}));
  f.AddressTabs->SetTabIndex(2);
  EXPECT_EQ(memo(), (std::vector<std::string>{"", "", "", "", ""}));
  f.actClearContactExecute();
  // The cleared caption has no blank in front, unlike the one a new sale shows.
  EXPECT_EQ(Text(f.cbContact), "Choose Customer from Contacts");
  EXPECT_EQ(memo().size(), 5u) << "Clear Contact leaves the memo";
}

// Changes place, size and column widths, closes the windows, reads the settings file with the
// outside reader and then opens new windows to see the values taken over.
TEST_F(FinanceTransEditorTest, BankAndOrderSettingsAreStoredForAnotherReader) {
  TBankForm& b = NewBank();
  b.SetBounds(111, 66, 820, 540);
  b.vstTrans->Header()->Columns()->Items(7)->SetWidth(222);
  const Integer top = b.Top();
  b.LuButton2->Click();
  VclTest::RunPostedMessages();
  std::map<std::string, std::string> read = ReadSection("FinanceTransEditorBankForm");
  // A missing key gives an empty text here and fails the comparison; it does not throw.
  EXPECT_EQ(read["MainWindow.Top"], std::to_string(top));
  EXPECT_EQ(read["MainWindow.Left"], "111");
  EXPECT_EQ(read["MainWindow.Width"], "820");
  EXPECT_EQ(read["MainWindow.Height"], "540");
  EXPECT_EQ(read["vstTrans.ListViewColWid.7"], "222");
  EXPECT_EQ(read["vstTrans.ListViewColWid.0"], "20");
  // Index 9 is the last of the ten columns, so this shows that the widths are written to the end,
  // hidden columns included.
  EXPECT_EQ(read.count("vstTrans.ListViewColWid.9"), 1u);
  TBankForm& again = NewBank();
  EXPECT_EQ(again.Left(), 111);
  EXPECT_EQ(again.Width(), 820);
  EXPECT_EQ(again.vstTrans->Header()->Columns()->Items(7)->Width(), 222);

  TOrderForm& o = NewOrder(true);
  o.vstTrans->Header()->Columns()->Items(5)->SetWidth(99);
  o.LuButton2->Click();
  VclTest::RunPostedMessages();
  read = ReadSection("FinanceTransEditorForm");
  EXPECT_EQ(read["vstTrans.ListViewColWid.5"], "99");
  // The order grid has thirteen columns, so its last index is 12.
  EXPECT_EQ(read.count("vstTrans.ListViewColWid.12"), 1u);
  EXPECT_EQ(read.count("MainWindow.Width"), 1u);
  // The width was set in a purchase and is found in a sale, because both kinds store into the same
  // section.
  EXPECT_EQ(NewOrder(false).vstTrans->Header()->Columns()->Items(5)->Width(), 99);
}

// Both editors made through their controls, stored, found again after a
// reopen, edited (a line removed) and found again renumbered.
TEST_F(FinanceTransEditorTest, BankAndSaleMadeThroughTheWindowsSurviveAReopenAndAnEdit) {
  const Integer bank = AddContact(u"High Street Bank");
  const Integer customer = AddContact(u"Acme");
  // The bank transaction goes into a folder of its own kind, the sale further down into the
  // general one.
  const Integer bankFolder = dm->GetTopFolderId(1780);
  TBankForm& b = NewBank();
  Chooser->Answer = bankFolder;
  b.eb_ItemFolder->Click();
  b.ChooseItem = [&](TChooserCaller, Integer& Type, Integer& Id) {
    Type = 602;
    Id = bank;
    return true;
  };
  b.cbContact->Click();
  Type(b.edTransactionRef, "BANK-1");
  // Each row holds a description, a deposit and a withdrawal, one of the two amounts being empty.
  const char* const bankLines[3][3] = {{"Salary", "2500", ""}, {"Rent", "", "800.5"}, {"Groceries", "", "64.2"}};
  for (Integer i = 0; i < 3; ++i) {
    b.plixButton1->Click();
    ASSERT_TRUE(TypeInCell(b.vstTrans, i, TBankForm::colDescription, bankLines[i][0]));
    // The empty amount is not typed, since typing into one amount sets the other to 0 and would
    // wipe out the value entered before.
    if (*bankLines[i][1] != '\0') ASSERT_TRUE(TypeInCell(b.vstTrans, i, TBankForm::colDeposit, bankLines[i][1]));
    if (*bankLines[i][2] != '\0') ASSERT_TRUE(TypeInCell(b.vstTrans, i, TBankForm::colWithdrawal, bankLines[i][2]));
    // Three different days, set directly in the lines, so that it can be seen later from which row
    // the date in the head was taken.
    b.Lines()[static_cast<std::size_t>(i)]->Date = EncodeDate(2026, 4, 1 + i);
  }
  // No caption of the editor is cut off.
  EXPECT_EQ(caption_fit::Clipped(&b), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&b), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&b, ShotFile("FinanceTransEditorBank_lines.png")));
  b.LuButton1->Click();
  VclTest::RunPostedMessages();
  // If the save was refused, the first message is printed with the failure and tells why.
  ASSERT_TRUE(OpenForms<TBankForm>().empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->Messages[0].second));

  TOrderForm& s = NewOrder(false);
  Chooser->Answer = GeneralFolder;
  s.eb_ItemFolder->Click();
  s.ChooseItem = [&](TChooserCaller, Integer& Type, Integer& Id) {
    Type = 602;
    Id = customer;
    return true;
  };
  s.cbContact->Click();
  Type(s.edTransactionRef, "SALE-1");
  s.SetBounds(40, 40, 1000, 640);
  s.Show();
  // 4 chairs at 25 are 100, with 17.5 percent tax 117.50. One lamp at 40 comes to 47. The total of
  // 164.50 is asserted before the save.
  const char* const saleLines[2][3] = {{"Chairs", "4", "25"}, {"Lamp", "1", "40"}};
  for (Integer i = 0; i < 2; ++i) {
    s.plixButton1->Click();
    ASSERT_TRUE(TypeInCell(s.vstTrans, i, TOrderForm::colDescription, saleLines[i][0]));
    ASSERT_TRUE(TypeInCell(s.vstTrans, i, TOrderForm::colQty, saleLines[i][1]));
    ASSERT_TRUE(TypeInCell(s.vstTrans, i, TOrderForm::colUnitCost, saleLines[i][2]));
    // The caption has to match an entry of the tax menu exactly. Otherwise nothing is chosen, the
    // line stays without tax and the total fails.
    Popups("Standard=17.50%", [&] { ClickCell(s.vstTrans, i, TOrderForm::colTax, true); });
  }
  ASSERT_EQ(Text(s.edOrderTotal), "164.50");
  // No caption of the editor is cut off.
  EXPECT_EQ(caption_fit::Clipped(&s), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&s), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&s, ShotFile("FinanceTransEditorSale_lines.png")));
  s.LuButton1->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(OpenForms<TOrderForm>().empty()) << (Dialogs->Messages.empty() ? "" : UTF8Encode(Dialogs->Messages[0].second));

  // Writes each stored row as one text with the type, the line number, the description, the gross
  // and the three custom texts between slashes. Ordered by line number, so the lists also show how
  // the rows are numbered.
  auto rowsOf = [](const char16_t* Ref) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(WideString(u"SELECT id, FinanceType, TransLineNum, Description, GrossAmount, CustomText1, "
                                  u"CustomText2, CustomText3 FROM FinanceTrans WHERE TransactionRef = '") +
                       Ref + u"' ORDER BY TransLineNum;");
    q.Open();
    std::vector<std::string> rows;
    for (q.First(); !q.GetEof(); q.Next())
      rows.push_back(std::to_string(q.GetInteger("FinanceType")) + "/" + std::to_string(q.GetInteger("TransLineNum")) +
                     "/" + UTF8Encode(q.GetWideString("Description")) + "/" + FloatToStr(q.GetFloat("GrossAmount")) +
                     "/" + UTF8Encode(q.GetWideString("CustomText1")) + "/" + UTF8Encode(q.GetWideString("CustomText2")) +
                     "/" + UTF8Encode(q.GetWideString("CustomText3")));
    return rows;
  };
  auto firstRow = [](const char16_t* Ref, Integer Line) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(WideString(u"SELECT id FROM FinanceTrans WHERE TransactionRef = '") + Ref +
                       u"' AND TransLineNum = " + AnsiToWide(IntToStr(Line)) + u";");
    q.Open();
    return q.GetEof() ? -1 : q.GetInteger("id");
  };
  // The rows of a bank transaction all have type 3 and are numbered from 1. A deposit is stored as
  // a positive gross and a withdrawal as a negative one.
  EXPECT_EQ(rowsOf(u"BANK-1"), (std::vector<std::string>{"3/1/Salary/2500///", "3/2/Rent/-800.5///",
                                                         "3/3/Groceries/-64.2///"}));
  // Untouched menus are stored as they read.
  EXPECT_EQ(rowsOf(u"SALE-1"),
            (std::vector<std::string>{"10/0//164.5/Choose Type/Payment Method/Choose Payment Status",
                                      "1/1/Chairs/117.5/Choose Type/Payment Method/Choose Payment Status",
                                      "1/2/Lamp/47/Choose Type/Payment Method/Choose Payment Status"}));

  // From here on the editors must work from the file; the windows that made the rows are closed.
  dm->CloseDatabase();
  Open();
  // The bank transaction, opened on its second row: that row's date heads it.
  TBankForm& eb = EditStored<TBankForm>(firstRow(u"BANK-1", 2), 3);
  EXPECT_EQ(eb.edTransDate->Value(), EncodeDate(2026, 4, 2));
  EXPECT_EQ(eb.ContactId, bank);
  EXPECT_EQ(Text(eb.SpTBXSubmenuItem1), "High Street Bank");
  // Opened by its second row, the editor still loads all three lines, as the rows of one
  // transaction belong together.
  ASSERT_EQ(eb.Lines().size(), 3u);
  EXPECT_EQ(Cell(eb.vstTrans, 1, TBankForm::colDescription), "Rent");
  EXPECT_EQ(Cell(eb.vstTrans, 1, TBankForm::colWithdrawal), Money(800.5));
  EXPECT_EQ(Cell(eb.vstTrans, 0, TBankForm::colDeposit), Money(2500));
  eb.vstTrans->SetFocusedNode(ShownLine(eb.vstTrans, 1));
  eb.plixButton2->Click();
  // "Groceries" moves up and takes number 2 in the window at once; the rows in the table change
  // with the save.
  EXPECT_EQ(Cell(eb.vstTrans, 1, TBankForm::colNum), "2");
  EXPECT_EQ(Cell(eb.vstTrans, 1, TBankForm::colDescription), "Groceries");
  eb.LuButton1->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(OpenForms<TBankForm>().empty());

  TOrderForm& es = EditStored<TOrderForm>(firstRow(u"SALE-1", 0), 10);
  EXPECT_EQ(es.Kind, 10);
  EXPECT_EQ(Text(es.cbContact), "Acme");
  // The head row is not shown as a line: three rows are stored and two are listed.
  ASSERT_EQ(es.Lines().size(), 2u);
  EXPECT_EQ(Cell(es.vstTrans, 0, TOrderForm::colDescription), "Chairs");
  EXPECT_EQ(Cell(es.vstTrans, 0, TOrderForm::colQty), "4");
  EXPECT_EQ(Cell(es.vstTrans, 0, TOrderForm::colTax), "17.5");
  EXPECT_EQ(Text(es.edOrderTotal), "164.50");
  es.vstTrans->SetFocusedNode(ShownLine(es.vstTrans, 0));
  es.plixButton2->Click();
  // Without the chairs only the lamp's 47 remains.
  EXPECT_EQ(Text(es.edOrderTotal), "47.00");
  EXPECT_EQ(Cell(es.vstTrans, 0, TOrderForm::colNum), "1");
  es.LuButton1->Click();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(OpenForms<TOrderForm>().empty());

  dm->CloseDatabase();
  Open();
  // Read after a second reopen: the removed row is gone from the table and the rest is numbered
  // without a gap. In the sale the head row carries the new total as well.
  EXPECT_EQ(rowsOf(u"BANK-1"), (std::vector<std::string>{"3/1/Salary/2500///", "3/2/Groceries/-64.2///"}));
  EXPECT_EQ(rowsOf(u"SALE-1"),
            (std::vector<std::string>{"10/0//47/Choose Type/Payment Method/Choose Payment Status",
                                      "1/1/Lamp/47/Choose Type/Payment Method/Choose Payment Status"}));
  TBankForm& again = EditStored<TBankForm>(firstRow(u"BANK-1", 2), 3);
  EXPECT_EQ(Cell(again.vstTrans, 1, TBankForm::colNum), "2");
  EXPECT_EQ(Cell(again.vstTrans, 1, TBankForm::colDescription), "Groceries");
  // A third line would mean that the removed one had come back in loading.
  EXPECT_EQ(ShownLine(again.vstTrans, 2), nullptr);
}

}  // namespace
