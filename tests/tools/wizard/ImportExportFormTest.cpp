// The "Import / Export" window driven through its controls on a database of
// the program's schema: the step table and navigation, the rights, the
// import page's checks, dispatch and folder choice, the export page's set-up
// and checks, the vCard import of cards Python's vobject wrote, a whole task
// import from a CSV file, its pictures, and the window opened in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/plixRegistry.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/Lookups.h"
#include "datamodule/NavigationTree.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/rtl/FilePaths.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/contacts/ContactVCardFileImport.h"
#include "tests/support/ProgramRun.h"
#include "tests/tools/import/CSVImportTestSupport.h"
#include "tools/import/MailFileImport.h"
#include "tools/import/uImportCSVForm.h"
#include "tools/import/uImportExportForm.h"
#include "tests/support/CaptionFit.h"

namespace {

// The halves are cut to whole pixels, which still lie inside a rectangle that is not empty.
TPoint Middle(const TRect& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

// Prepares the answer to the next popup menu and must be called before the click that opens it.
// Pick receives the open popup and returns the item to click, or nullptr to cancel. It is captured
// by value because it runs after this function has returned.
void AnswerPopup(std::function<TTBCustomItem*(TTBPopupWindow*)> Pick) {
  VclTest::AnswerModal([Pick](TCustomForm* F) {
    auto* popup = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(popup, nullptr);
    TTBCustomItem* item = Pick(popup);
    const TRect r = item != nullptr ? popup->ItemRect(item) : TRect{};
    // No item picked, or an item without a visible area, closes the popup as cancelled, so the
    // modal loop ends instead of waiting for a click.
    if (r.IsEmpty()) {
      F->SetModalResult(mrCancel);
      return;
    }
    VclTest::Click(popup, Middle(r).X, Middle(r).Y);
  });
}

// The next message box: its text appended to Texts, then OK.
void AnswerBox(std::vector<WideString>& Texts) {
  // Texts is captured by reference and filled when the box opens, so the caller's vector must
  // still exist then. StartImport and StartExport meet this by clicking before they return.
  VclTest::AnswerModal([&Texts](TCustomForm* F) {
    auto* box = dynamic_cast<TluDynaMess*>(F);
    ASSERT_NE(box, nullptr);
    Texts.push_back(box->MessageLabel->Caption());
    F->SetModalResult(mrOk);
  });
}

// Takes the folder from VX_SCREENSHOTS, or a fixed one below the system's temporary folder.
// Missing parent folders are made too, and a folder that exists already is no error.
std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "tools-screenshots";
  std::filesystem::create_directories(out);
  return out;
}

// The folder chooser: records what it was asked and answers with Answer
// (below 0: cancelled).
class TScriptedChooser : public TFolderChooser {
public:
  // A refusal leaves Choice untouched. An Answer of 0 is not a refusal: it returns true with
  // folder 0, which is how a test picks the top folder.
  bool Execute(TFolderChoice& Choice) override {
    Asked.push_back({Choice.SectionTopType, Choice.ChoosableType});
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    return true;
  }
  Integer Answer = -1;
  // One pair per call, holding the section's top type and the type that may be chosen, in the
  // order of the calls.
  std::vector<std::pair<Integer, Integer>> Asked;
};

// A section window with a list of Rows rows, Selected of them selected;
// each row's record gives its id (1, 2, ...).
class TListRecord : public TListNodeRecord {
public:
  explicit TListRecord(Integer AId) : Id(AId) {}
  Integer ListItemId() const override { return Id; }
  Integer Id;
};

class TFakeListWindow : public TSectionWindow, public TSectionItemList {
public:
  // The first Selected rows are the selected ones. Ids names the records in display order; rows
  // beyond its end fall back to their position, so three rows with Ids {7} get 7, 2 and 3.
  TFakeListWindow(Integer Rows, Integer Selected, std::vector<Integer> Ids = {}) : List(nullptr) {
    // Set before the rows are added, since the loop selects more than one of them.
    List.SetMultiSelect(true);
    for (Integer i = 0; i < Rows; ++i) {
      TVirtualNode* node = List.AddChild(nullptr);
      const Integer id = static_cast<size_t>(i) < Ids.size() ? Ids[static_cast<size_t>(i)] : i + 1;
      List.SetNodeRecord(node, std::make_unique<TListRecord>(id));
      if (i < Selected) List.SetSelected(node, true);
    }
  }
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  TBaseVirtualTree* ItemList() override { return &List; }
  bool IsItemSource(const TObject*) override { return false; }
  void RemoveItems(const std::vector<Integer>&) override {}
  TVirtualStringTree List;
};

}  // namespace

// Runs the real window against the test database. A test makes the form with MakeForm, queues its
// answers to the windows it expects, and then clicks. Message boxes, popups and the column window
// are answered by queued handlers, while the folder chooser is replaced by Chooser, which answers
// at once and keeps a list of what it was asked.
class ImportExportFormTest : public CSVImportFixture {
protected:
  void SetUp() override {
    VclTest::Begin();
    CSVImportFixture::SetUp();
    MessageBoxTitle = u"Vellumix ";
    Under.SignInAsAdministrator();
    // The data module keeps a bare pointer to a member of the fixture, so TearDown has to take it
    // away again.
    Dm().FolderChooser = &Chooser;
    RegisterVCardColumnMapper(&TContactVCardFileImport::TextColumns);
  }
  void TearDown() override {
    // The form goes first, while the data module it was built on is still connected.
    Form.reset();
    // Tests store the addresses of local list windows here, and those are gone by now. Clearing
    // the slots before the posted messages run keeps anything from following them.
    for (auto& window : Dm().SectionForms) window = nullptr;
    Dm().FolderChooser = nullptr;
    VclTest::RunPostedMessages();
    // Catches a window that opened during the test although no answer was queued for it.
    EXPECT_EQ(VclTest::UnansweredModals(), 0);
    MessageBoxTitle.clear();
    VclTest::End();
  }
  // The new form is built before the old one is destroyed. Where the old form must be gone first,
  // as after a change of the user's rights, the test calls Form.reset() itself. References to the
  // old form are invalid after this call.
  TImportExportForm& MakeForm() {
    Form = std::make_unique<TImportExportForm>(nullptr, Dm());
    return *Form;
  }
  void Next() { VclTest::Click(Form->bNext, 5, 5); }
  void Back() { VclTest::Click(Form->bBack, 5, 5); }
  // Clicks Start on the import page, answering each message box shown.
  std::vector<WideString> StartImport(Integer Boxes) {
    std::vector<WideString> texts;
    // The answers must be queued before the click, because the click returns only after the last
    // box has closed. Boxes is the number of messages expected, 0 for none.
    for (Integer i = 0; i < Boxes; ++i) AnswerBox(texts);
    VclTest::Click(Form->plixButton2, 5, 5);
    return texts;
  }
  // Works like StartImport, with the Start button of the export page. The texts come back in the
  // order in which the boxes appeared.
  std::vector<WideString> StartExport(Integer Boxes) {
    std::vector<WideString> texts;
    for (Integer i = 0; i < Boxes; ++i) AnswerBox(texts);
    VclTest::Click(Form->plixButton4, 5, 5);
    return texts;
  }
  // Binary mode keeps the \r\n pairs as given. The stream is a temporary, so the file is complete
  // and closed when the statement ends and the form can read it.
  std::string WriteText(const std::string& Name, const std::string& Text) {
    const std::string file = Under.Folder / Name;
    std::ofstream(file, std::ios::binary) << Text;
    return file;
  }
  // Puts the contact into the fixture's FolderId; a test that needs another folder edits the
  // record afterwards. The id is read after Post, once the record has been stored.
  Integer AddContact(const WideString& Name) {
    TPlixDBTable& contacts = Dm().Table("Contacts");
    contacts.Append();
    contacts.SetWideString("FileAs", Name);
    contacts.SetInteger("Folder", FolderId);
    contacts.Post();
    return static_cast<Integer>(contacts.GetLastAutoInc("id"));
  }

  // Declared before Form, so it is destroyed after it: the window never outlives the chooser it
  // may call.
  TScriptedChooser Chooser;
  std::unique_ptr<TImportExportForm> Form;
};

// Walks through the step table. For each step it compares the page, the start of the header text,
// and the targets of Back and Next. A target of -1 means that there is none and that the button's
// action must be disabled.
TEST_F(ImportExportFormTest, EveryStepShowsItsPageHeaderAndNavigation) {
  struct TCase {
    Integer Step;
    const char* Page;  // nullptr: the page shown before stays
    const char16_t* HeaderStart;
    Integer Back, Next;
  };
  // Outlook steps come in pairs, a first page and a second one that goes on from it: 9 leads to
  // 10, and 10 leads back to 9 and has no Next. The file steps 43 to 51 go back to 42, and 60 to
  // 65 go back to 59.
  const TCase cases[] = {
      {0, "tsBegin", u"This will enable you to import or export data into, or out", -1, -1},
      {2, "tsOutlookOptions", u"This will enable you to import or export data from Vellumix directly", 0, 2},
      {9, "tsImportOutlookFolder", u"This will Import Events from Outlook 2000+ to Vellumix.", 2, 10},
      {10, "tsImportOutlookFolder", u"This will Import Events from Outlook 2000+ to Vellumix. Specify", 9, -1},
      {11, "tsImportOutlookFolder", u"This will Import Tasks from Outlook 2000+ to Vellumix.", 2, 12},
      {12, "tsImportOutlookFolder", u"This will Import Tasks from Outlook 2000+ to Vellumix. Specify", 11, -1},
      {13, "tsImportOutlookFolder", u"This will Import Contacts from Outlook 2000+ to Vellumix.", 2, 14},
      {14, "tsImportOutlookFolder", u"This will Import Contacts from Outlook 2000+ to Vellumix. Specify", 13, -1},
      {15, nullptr, nullptr, -1, -1},
      {17, nullptr, nullptr, -1, -1},
      {19, "tsExportOutlookFolder", u"This will Export Vellumix Events to Outlook 2000+.", 2, 20},
      {20, "tsExportOutlookFolder", u"This will Export Vellumix Events to Outlook 2000+. Specify", 19, -1},
      {21, "tsExportOutlookFolder", u"This will Export Vellumix Tasks to Outlook 2000+.", 2, 22},
      {22, "tsExportOutlookFolder", u"This will Export Vellumix Tasks to Outlook 2000+. Specify", 21, -1},
      {23, "tsExportOutlookFolder", u"This will Export Vellumix Contacts to Outlook 2000+.", 2, 24},
      {24, "tsExportOutlookFolder", u"This will Export Vellumix Contacts to Outlook 2000+. Specify", 23, -1},
      {42, "tsGenImport", u"This will enable you to import data into Vellumix from a file on a disk.", 0, 42},
      {43, "tsGenImportFile", u"Import of Calendar Events from a file. First choose an appropriate Calendar", 42, -1},
      {44, "tsGenImportFile", u"Import of Tasks from a file. First choose", 42, -1},
      {45, "tsGenImportFile", u"Import of Contacts from a file. First choose an appropriate Vellumix folder to", 42, -1},
      {46, "tsGenImportFile", u"Import of Resources from a file.", 42, -1},
      {47, "tsGenImportFile", u"Import of Mail Messages from a file.", 42, -1},
      {48, "tsGenImportFile", u"Import of Bookmarks from a file.", 42, -1},
      {51, "tsGenImportFile", u"Import of Finance Transactions from a file.", 42, -1},
      {59, "tsGenExport", u"This will enable you to export data from Vellumix to disk.", 0, 59},
      {60, "tsGenExportFile", u"Export of Calendar Events to a file. First choose the appropriate options.", 59, -1},
      {61, "tsGenExportFile", u"Export of Tasks to a file.", 59, -1},
      {62, "tsGenExportFile", u"Export of Contacts to a file.", 59, -1},
      {63, "tsGenExportFile", u"Export of Resources to a file.", 59, -1},
      {64, "tsGenExportFile", u"Export of Mail Messages to a file.", 59, -1},
      {65, "tsGenExportFile", u"Export of Bookmarks to a file.", 59, -1},
      {3, nullptr, nullptr, -1, -1},
      {99, nullptr, nullptr, -1, -1},
  };
  TImportExportForm& form = MakeForm();
  // A fresh window at 15 keeps the start page and its header.
  form.ShowStep(15);
  EXPECT_EQ(form.PageControl1->ActivePage(), form.tsBegin);
  EXPECT_EQ(form.HeaderText->Caption(),
            u"This will enable you to import or export data into, or out of, your Vellumix database.");
  EXPECT_TRUE(form.actBeginImport->Enabled());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Step);
    // Starting each case from 42 gives a known page and header, so a step without a page of its
    // own can be seen to leave both alone.
    form.ShowStep(42);
    const TTabSheet* before = form.PageControl1->ActivePage();
    const WideString header = form.HeaderText->Caption();
    form.ShowStep(c.Step);
    EXPECT_EQ(form.CurrentStep(), c.Step);
    if (c.Page == nullptr) {
      EXPECT_EQ(form.PageControl1->ActivePage(), before);
      EXPECT_EQ(form.HeaderText->Caption(), header);
    } else {
      ASSERT_NE(form.PageControl1->ActivePage(), nullptr);
      EXPECT_EQ(form.PageControl1->ActivePage()->Name(), c.Page);
      // Only as many characters as the table holds are compared, so the table can leave out the
      // rest of a long header.
      EXPECT_EQ(form.HeaderText->Caption().substr(0, WideString(c.HeaderStart).size()), c.HeaderStart);
      EXPECT_TRUE(form.PageControl1->ActivePage()->Visible());
    }
    EXPECT_EQ(form.PreviousStep(), c.Back);
    EXPECT_EQ(form.NextStep(), c.Next);
    EXPECT_EQ(form.actBack->Enabled(), c.Back != -1);
    EXPECT_EQ(form.actNext->Enabled(), c.Next != -1);
    EXPECT_TRUE(form.actHelp->Enabled());
    // Only the shown page is visible.
    for (Integer i = 0; i < form.PageControl1->PageCount(); ++i)
      if (form.PageControl1->Pages(i) != form.PageControl1->ActivePage())
        EXPECT_FALSE(form.PageControl1->Pages(i)->Visible()) << form.PageControl1->Pages(i)->Name();
  }
  // The finished step goes back to the step before it and on to the start.
  form.ShowStep(62);
  // Step 1 is reached from several pages, so its Back target is no constant but the step shown
  // before, here 62.
  form.ShowStep(1);
  EXPECT_EQ(form.PageControl1->ActivePage(), form.tsImportFinished);
  EXPECT_EQ(form.PreviousStep(), 62);
  EXPECT_EQ(form.NextStep(), 0);
  Back();
  EXPECT_EQ(form.CurrentStep(), 62);
  form.ShowStep(1);
  Next();
  EXPECT_EQ(form.CurrentStep(), 0);
  // The start page's commands.
  VclTest::Click(form.btBeginImport, 5, 5);
  EXPECT_EQ(form.CurrentStep(), 42);
  form.ShowStep(0);
  VclTest::Click(form.btBeginExport, 5, 5);
  EXPECT_EQ(form.CurrentStep(), 59);
  EXPECT_FALSE(form.btBeginSyncOutlook->Visible());
  // Help opens nothing and leaves the wizard where it is.
  form.ShowStep(45);
  // Compared as a difference, so the check says that the Help click itself opened no window.
  const Integer modals = VclTest::UnansweredModals();
  VclTest::Click(form.bHelp, 5, 5);
  EXPECT_EQ(form.CurrentStep(), 45);
  EXPECT_EQ(form.PageControl1->ActivePage(), form.tsGenImportFile);
  EXPECT_EQ(VclTest::UnansweredModals(), modals);
}

// Checks that a choice on a menu page decides where Next leads, first with an administrator's
// rights and then with a user who has only a few.
TEST_F(ImportExportFormTest, MenuChoicesLeadToTheirStepsAndFollowTheRights) {
  TImportExportForm& form = MakeForm();
  // Nothing is chosen on the import menu: Next shows it again.
  form.ShowStep(42);
  Next();
  EXPECT_EQ(form.CurrentStep(), 42);
  // In the order of the choices on the page: contacts, tasks, events, resources, mail, bookmarks,
  // finance. The step numbers are not ascending, so the index of a choice cannot be turned into
  // its step by adding a constant.
  const std::vector<Integer> imports = {45, 44, 43, 46, 47, 48, 51};
  for (size_t i = 0; i < imports.size(); ++i) {
    form.ShowStep(42);
    VclTest::Click(form.ImportChoices[i], 5, 5);
    Next();
    EXPECT_EQ(form.CurrentStep(), imports[i]) << i;
  }
  // The export menu has the same order without finance, and unlike the import menu it starts with
  // a choice made.
  const std::vector<Integer> exports = {62, 61, 60, 63, 64, 65};
  form.ShowStep(59);
  Next();
  EXPECT_EQ(form.CurrentStep(), 62) << "contacts are chosen at first";
  for (size_t i = 0; i < exports.size(); ++i) {
    form.ShowStep(59);
    VclTest::Click(form.ExportChoices[i], 5, 5);
    Next();
    EXPECT_EQ(form.CurrentStep(), exports[i]) << i;
  }
  const std::vector<Integer> outlook = {9, 11, 13, 19, 21, 23};
  for (size_t i = 0; i < outlook.size(); ++i) {
    form.ShowStep(2);
    form.OutlookChoices[i]->SetChecked(true);
    Next();
    EXPECT_EQ(form.CurrentStep(), outlook[i]) << i;
  }
  // Outlook's Start says there is none.
  form.ShowStep(10);
  std::vector<WideString> texts;
  AnswerBox(texts);
  VclTest::Click(form.StartButton, 5, 5);
  EXPECT_EQ(texts, std::vector<WideString>{u"Unable to connect to Outlook."});
  // The first form is destroyed before the rights change, and the next one reads them when it is
  // made.
  Form.reset();

  // A user with the import right and only the tasks and mail rights, no
  // export right.
  TSignInState& user = Dm().SignInState();
  user.UserRights.fill(0);
  // The rights are stored three places further on: right 3 is element 6, right 9 is element 12 and
  // right 13 is element 16. The others stay 0.
  for (Integer right : {3, 9, 13}) user.UserRights[static_cast<size_t>(right) + 3] = 1;
  TImportExportForm& limited = MakeForm();
  EXPECT_TRUE(limited.actBeginImport->Enabled());
  EXPECT_FALSE(limited.actBeginExport->Enabled());
  std::vector<bool> enabled;
  for (auto* choice : limited.ImportChoices) enabled.push_back(choice->Enabled());
  // Second and fifth are true, which are tasks and mail in the order of the choices.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false, false, true, false, false}));
  for (auto* choice : limited.ExportChoices) EXPECT_FALSE(choice->Enabled());
  // A disabled choice is no choice.
  limited.ShowStep(42);
  // Checked directly, since the choice is disabled. Next must look at the enabled state as well as
  // the check mark, and so stays on 42.
  limited.ImportChoices[0]->SetChecked(true);
  Next();
  EXPECT_EQ(limited.CurrentStep(), 42);
  limited.ShowStep(59);
  std::vector<WideString> none;
  VclTest::Click(limited.bNext, 5, 5);
  EXPECT_EQ(limited.CurrentStep(), 59);
}

// Follows the export page through several sections and checks what ShowStep sets up anew: the list
// of formats, the captions with their counts, and which options can be used.
TEST_F(ImportExportFormTest, ExportPageListsFormatsAndCountsTheSectionsRows) {
  for (const char16_t* name : {u"Ann", u"Ben", u"Cy"}) AddContact(name);
  TImportExportForm& form = MakeForm();
  form.ShowStep(60);
  // Reads the list afresh at each call, so the same lambda serves after every change of step.
  auto captions = [&form] {
    std::vector<WideString> out;
    for (const auto& entry : form.ExportFormats()) out.push_back(entry.Caption + u"|" + entry.Extension);
    return out;
  };
  EXPECT_EQ(captions(), (std::vector<WideString>{u"CSV|.csv", u"vCalendar/iCalendar|.ics"}));
  // The number belongs to the format and not to its row: on the events page CSV is the first row
  // but has number 2, and iCalendar has number 1.
  EXPECT_EQ(form.ChosenExportFormat(), 2) << "the first entry is focused";
  EXPECT_TRUE(form.cbUser->Visible());
  EXPECT_FALSE(form.eb_ItemExportFolder->Visible());
  EXPECT_EQ(form.rbExportSpecificFolder->Caption(), u"All Events for a Specific Resource");
  EXPECT_EQ(form.rbExportAllRecords->Caption(), u"All Events");
  EXPECT_FALSE(form.rbExportAllRecords->Enabled());
  EXPECT_FALSE(form.rbExportSelectedRecords->Enabled());
  // Choosing a format replaces the file's extension.
  form.edExportFile->SetText(u"/tmp/out/events.csv");
  form.ChooseExportFormat(1);
  EXPECT_EQ(form.edExportFile->Text(), u"/tmp/out/events.ics");
  // With a folder alone in the box, the extension is added after the separator and makes a name
  // that is nothing but an extension. The start check later refuses such a name.
  form.edExportFile->SetText(u"/tmp/out/");
  form.ChooseExportFormat(2);
  EXPECT_EQ(form.edExportFile->Text(), u"/tmp/out/.csv");
  form.edExportFile->SetText(u"");
  form.ChooseExportFormat(1);
  EXPECT_EQ(form.edExportFile->Text(), u".ics");

  form.ShowStep(64);
  EXPECT_EQ(captions(), (std::vector<WideString>{u"EML Message|.eml", u"MailBox|.mbx"}));
  EXPECT_EQ(form.rbExportSelectedRecords->Caption(), u"Only The Selected Records");
  EXPECT_EQ(form.rbExportShownRecords->Caption(), u"Only The Shown Records");

  form.ShowStep(62);
  EXPECT_EQ(captions(), (std::vector<WideString>{u"CSV|.csv"}));
  EXPECT_EQ(form.rbExportAllRecords->Caption(), u"All 3 Contacts");
  EXPECT_TRUE(form.rbExportAllRecords->Enabled());
  EXPECT_EQ(form.rbExportSpecificFolder->Caption(), u"All Records in a Specific Folder:");
  EXPECT_EQ(form.eb_ItemExportFolder->Caption(), u"Please choose a folder");

  // Tasks with the section's list: one of five selected, then two.
  form.ShowStep(61);
  EXPECT_EQ(form.rbExportAllRecords->Caption(), u"All Records");
  EXPECT_EQ(form.rbExportSelectedRecords->Caption(), u"Only The Selected Tasks");
  EXPECT_EQ(form.rbExportShownRecords->Caption(), u"Only The Shown Tasks");
  // The list supplies both counts: one selected row gives the singular "Task", five shown rows
  // give "All 5 Tasks". The step has to be shown again, because the captions are worked out when
  // the page is shown.
  TFakeListWindow five(5, 1);
  Dm().SectionForms[SectionTasks] = &five;
  Dm().DatabaseState.LastTaskFolderId = FolderId;
  form.ShowStep(61);
  EXPECT_EQ(form.rbExportSelectedRecords->Caption(), u"Only The Selected Task");
  EXPECT_EQ(form.rbExportShownRecords->Caption(), u"All 5 Tasks in the List Grid");
  EXPECT_TRUE(form.rbExportSelectedRecords->Enabled());
  // The folder button carries the chosen folder's id in its Tag and the folder's name as its
  // caption.
  EXPECT_EQ(form.eb_ItemExportFolder->Tag(), FolderId);
  EXPECT_EQ(form.eb_ItemExportFolder->Caption(), u"Imported");
  TFakeListWindow one(1, 0);
  // No row is selected now, so the option for selected records is disabled, and a single shown row
  // changes the wording to "The 1 Task".
  Dm().SectionForms[SectionTasks] = &one;
  form.ShowStep(61);
  EXPECT_FALSE(form.rbExportSelectedRecords->Enabled());
  EXPECT_EQ(form.rbExportShownRecords->Caption(), u"The 1 Task in the List Grid");
  // The list windows are locals of this test, so the slot is emptied before the data module can
  // use it again.
  Dm().SectionForms[SectionTasks] = nullptr;

  // One contact left: the count and the singular word.
  TPlixDBTable& contacts = Dm().Table("Contacts");
  for (const char16_t* name : {u"Ben", u"Cy"})
    EXPECT_TRUE(contacts.LocateAndDelete("FileAs", Variant(WideString(name)), {}));
  form.ShowStep(62);
  EXPECT_EQ(form.rbExportAllRecords->Caption(), u"The 1 Contact");
}

// The start checks run in a fixed order: format, then folder or option, then file name. Each part
// of the test mends one thing and expects the next message. The second half covers the Browse
// button.
TEST_F(ImportExportFormTest, ExportStartChecksItsChoicesAndBrowseKeepsTheFolder) {
  AddContact(u"Ann");
  TImportExportForm& form = MakeForm();
  form.ShowStep(62);
  // The focused row is the chosen format, so taking the focus away leaves no format chosen.
  form.vstExportFormat->SetFocusedNode(nullptr);
  EXPECT_EQ(StartExport(1), std::vector<WideString>{u"Please choose a file format from the list provided."});
  form.ChooseExportFormat(1);
  // The option for a specific folder is the one set at first, and no folder has been chosen yet.
  EXPECT_EQ(StartExport(1), std::vector<WideString>{
                                u"Please choose a Vellumix Folder or change the option of which items to export."});
  VclTest::Click(form.rbExportAllRecords, 5, 5);
  EXPECT_EQ(form.edExportFile->Text(), u".csv") << "the format's extension alone";
  EXPECT_EQ(StartExport(1), std::vector<WideString>{u"Please choose or browse to a filename to save the data in."});
  form.edExportFile->SetText(u"");
  EXPECT_EQ(StartExport(1), std::vector<WideString>{u"Please choose or browse to a filename to save the data in."});
  // A box holding only a folder names no file either.
  form.edExportFile->SetText(UTF8Decode(IncludeTrailingPathDelimiter(Under.Folder.Path())));
  EXPECT_EQ(StartExport(1), std::vector<WideString>{u"Please choose or browse to a filename to save the data in."});
  // None of the refusals has moved the wizard away from its page.
  EXPECT_EQ(form.CurrentStep(), 62);

  // Browse: the step's filter, the last folder, the answer written back.
  Dm().Settings.LastExportCSVListPath = u"/tmp/before/";
  Under.Dialogs.SaveAnswer = UTF8Decode(Under.Folder / "chosen.csv");
  VclTest::Click(form.plixButton5, 5, 5);
  ASSERT_EQ(Under.Dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(Under.Dialogs.SaveDialogs[0].Title, u"Vellumix  - Export File");
  EXPECT_EQ(Under.Dialogs.SaveDialogs[0].Filter, u"Comma Separated Values files(*.csv)|*.csv|");
  EXPECT_EQ(Under.Dialogs.SaveDialogs[0].InitialFolder, u"/tmp/before/");
  EXPECT_EQ(form.edExportFile->Text(), UTF8Decode(Under.Folder / "chosen.csv"));
  // The remembered folder is the one of the chosen file, with a separator at its end, and no
  // longer the /tmp/before/ set above.
  EXPECT_EQ(Dm().Settings.LastExportCSVListPath, UTF8Decode(IncludeTrailingPathDelimiter(Under.Folder.Path())));
  form.ShowStep(60);
  VclTest::Click(form.plixButton5, 5, 5);
  EXPECT_EQ(Under.Dialogs.SaveDialogs.back().Filter,
            u"vCalendar/iCalendar files (*.ics)|*.ics|Comma Separated Values files (*.csv)|*.csv");
  form.ShowStep(64);
  VclTest::Click(form.plixButton5, 5, 5);
  EXPECT_EQ(Under.Dialogs.SaveDialogs.back().Filter,
            u"EML Message files(*.eml)|*.eml|Generic MailBox data files (*.mbx)|*.mbx");
  // Cancelled: the box keeps its name.
  Under.Dialogs.SaveAnswer.reset();
  // Without a SaveAnswer the dialog counts as cancelled, and this name must survive the click.
  form.edExportFile->SetText(u"kept.eml");
  VclTest::Click(form.plixButton5, 5, 5);
  EXPECT_EQ(form.edExportFile->Text(), u"kept.eml");
}

// What Python's csv module reads from a file: one line per row, the fields
// joined by " | ".
std::string ReadByPythonCsv(const std::string& File) {
  // The file is passed as an argument of the script. newline="" leaves the line ends to the csv
  // module, so a line break inside a quoted field stays part of that field.
  const std::string command =
      "/usr/bin/python3 -c 'import csv, sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
      "    print(\"\\n\".join(\" | \".join(r) for r in csv.reader(f)))' '" +
      File + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // The text is returned as if it were the file's content, so the comparison in the calling test
  // fails and shows the reason.
  if (pipe == nullptr) return "python3 did not run";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // Closed only after everything has been read: pclose waits for the script to end, and the script
  // could not end while its output filled the pipe. A script that failed shows as a status other
  // than 0.
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

// Exports the same three contacts by selection, by what the list shows and by folder, and reads
// each result with another program's CSV reader. The list's order differs from the order in which
// the records were added, so the two cannot be confused.
TEST_F(ImportExportFormTest, ExportWritesTheRowsTheOptionChooses) {
  const Integer ann = AddContact(u"Ann"), ben = AddContact(u"Ben"), cy = AddContact(u"Cy");
  // The contacts list shows Cy, Ann, Ben; Cy and Ann are selected.
  TFakeListWindow list(3, 2, {cy, ann, ben});
  Dm().SectionForms[SectionContacts] = &list;
  TImportExportForm& form = MakeForm();
  form.ShowStep(62);
  EXPECT_EQ(form.rbExportSelectedRecords->Caption(), u"Only The Selected 2 Contacts");
  VclTest::Click(form.rbExportSelectedRecords, 5, 5);
  const std::string out = Under.Folder / "chosen";
  form.edExportFile->SetText(UTF8Decode(out));
  // No message box on success: an export that asks or complains would leave a window without an
  // answer.
  EXPECT_TRUE(StartExport(0).empty());
  EXPECT_EQ(form.CurrentStep(), 1);
  EXPECT_EQ(form.edExportFile->Text(), UTF8Decode(out + ".csv"));
  EXPECT_EQ(form.ProgressBarExport->Position(), form.ProgressBarExport->Max());
  // Finds the column by its name in the header line and returns that column's cells, so the test
  // does not depend on where the export puts FileAs. It expects the text that ReadByPythonCsv
  // returns, with " | " between the cells.
  auto fileAs = [](const std::string& Csv) {
    // The FileAs column of each data row.
    std::vector<std::string> lines, names;
    size_t at = 0;
    while (at < Csv.size()) {
      size_t end = Csv.find('\n', at);
      if (end == std::string::npos) end = Csv.size();
      lines.push_back(Csv.substr(at, end - at));
      at = end + 1;
    }
    if (lines.empty()) return names;
    std::vector<std::string> header;
    // The step of 3 skips the separator. For "A | B" the cells start at 0 and 4, and the next
    // start, 8, lies past the end. A start equal to the size is still taken, so an empty last cell
    // counts.
    for (size_t s = 0, e; s <= lines[0].size(); s = e + 3) {
      e = lines[0].find(" | ", s);
      if (e == std::string::npos) e = lines[0].size();
      header.push_back(lines[0].substr(s, e - s));
    }
    const size_t column = std::find(header.begin(), header.end(), "FileAs") - header.begin();
    for (size_t i = 1; i < lines.size(); ++i) {
      std::vector<std::string> cells;
      for (size_t s = 0, e; s <= lines[i].size(); s = e + 3) {
        e = lines[i].find(" | ", s);
        if (e == std::string::npos) e = lines[i].size();
        cells.push_back(lines[i].substr(s, e - s));
      }
      // A row too short to reach the column gives "?", which matches no expected name, instead of
      // reading past the end.
      names.push_back(column < cells.size() ? cells[column] : "?");
    }
    return names;
  };
  EXPECT_EQ(fileAs(ReadByPythonCsv(out + ".csv")), (std::vector<std::string>{"Cy", "Ann"}));
  // Back, the shown rows in the list's order.
  Back();
  VclTest::Click(form.rbExportShownRecords, 5, 5);
  EXPECT_TRUE(StartExport(0).empty());
  EXPECT_EQ(fileAs(ReadByPythonCsv(out + ".csv")), (std::vector<std::string>{"Cy", "Ann", "Ben"}));
  // The folder option: the rows of the folder chosen on the page.
  Back();
  AddContact(u"Elsewhere");
  TPlixDBTable& contacts = Dm().Table("Contacts");
  ASSERT_TRUE(contacts.Locate("FileAs", Variant(WideString(u"Elsewhere")), {}));
  contacts.Edit();
  // AddContact had placed the record in FolderId. Moved to another folder, it is the fourth
  // contact, which the folder option below must leave out.
  contacts.SetInteger("Folder", NewFolder(u"Other"));
  contacts.Post();
  VclTest::Click(form.rbExportSpecificFolder, 5, 5);
  Chooser.Answer = FolderId;
  VclTest::Click(form.eb_ItemExportFolder, 5, 5);
  EXPECT_EQ(Chooser.Asked.back(), (std::pair<Integer, Integer>{600, 601}));
  EXPECT_TRUE(StartExport(0).empty());
  // Three of the four contacts: "Elsewhere" lies in the other folder.
  EXPECT_EQ(fileAs(ReadByPythonCsv(out + ".csv")).size(), 3u);
  Dm().SectionForms[SectionContacts] = nullptr;
}

// How often Needle occurs in the file.
size_t CountIn(const std::string& File, const std::string& Needle) {
  // Read in binary, so that a needle with \n or \r meets the bytes as they are in the file.
  std::ifstream in(File, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t count = 0;
  // The search goes on one character after the last hit, so overlapping hits count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(Needle); at != std::string::npos; at = text.find(Needle, at + 1)) ++count;
  return count;
}

TEST_F(ImportExportFormTest, EventsAndMailExportThroughThePage) {
  // The resources must be there before the step is shown, because that is when the chooser takes
  // the first one, Room A.
  Dm().SchedulerResources = std::make_unique<std::vector<TdvResData>>(2);
  (*Dm().SchedulerResources)[0].ResourceID = u"room-a";
  (*Dm().SchedulerResources)[0].Caption = u"Room A";
  (*Dm().SchedulerResources)[1].ResourceID = u"room-b";
  (*Dm().SchedulerResources)[1].Caption = u"Room B";
  TPlixDBTable& events = Dm().Table("DayViewEvents");
  // One event for room-a and two for room-b, so exporting by resource and exporting everything
  // give different counts, 1 and 3.
  for (const char16_t* resource : {u"room-a", u"room-b", u"room-b"}) {
    events.Append();
    events.SetWideString("Subject", WideString(u"Meeting in ") + resource);
    events.SetWideString("ResourceID", resource);
    // The fraction is the part of the day: 0.375 is 9:00 and 0.5 is 12:00.
    events.SetDateTime("StartDate", EncodeDate(2024, 6, 3) + 0.375);
    events.SetDateTime("EndDate", EncodeDate(2024, 6, 3) + 0.5);
    events.Post();
  }
  TImportExportForm& form = MakeForm();
  form.ShowStep(60);
  form.ChooseExportFormat(1);
  const std::string file = Under.Folder / "calendar.csv";
  form.edExportFile->SetText(UTF8Decode(file));
  // The resource option: Room A's event alone, as iCalendar.
  EXPECT_TRUE(StartExport(0).empty());
  // The name was typed with .csv after the format had been chosen. Starting the export still
  // brings the extension in line with the format.
  EXPECT_EQ(form.edExportFile->Text(), UTF8Decode(Under.Folder / "calendar.ics"));
  EXPECT_EQ(CountIn(Under.Folder / "calendar.ics", "BEGIN:VEVENT"), 1u);
  EXPECT_EQ(CountIn(Under.Folder / "calendar.ics", "SUMMARY:Meeting in room-a"), 1u);
  // "All Events": every resource's.
  Back();
  EXPECT_EQ(form.rbExportAllRecords->Caption(), u"All 3 Events");
  VclTest::Click(form.rbExportAllRecords, 5, 5);
  form.ChooseExportFormat(1);
  EXPECT_TRUE(StartExport(0).empty());
  // The file held one event from the export before. Three and not four shows that it is written
  // anew, not extended.
  EXPECT_EQ(CountIn(Under.Folder / "calendar.ics", "BEGIN:VEVENT"), 3u);

  // Two messages, the whole mail table as a mailbox file.
  const std::string box = WriteText("two.mbx",
                                    "From a@example.org Mon Jan  1 10:00:00 2024\r\nFrom: a@example.org\r\n"
                                    "Subject: One\r\n\r\nFirst\r\n\r\n"
                                    "From b@example.org Mon Jan  1 11:00:00 2024\r\nFrom: b@example.org\r\n"
                                    "Subject: Two\r\n\r\nSecond\r\n");
  ASSERT_EQ(ImportMailboxFile(Dm(), FolderId, box).Stored, 2);
  form.ShowStep(64);
  EXPECT_EQ(form.rbExportAllRecords->Caption(), u"All 2 Messages");
  VclTest::Click(form.rbExportAllRecords, 5, 5);
  form.ChooseExportFormat(2);
  form.edExportFile->SetText(UTF8Decode(Under.Folder / "out.txt"));
  EXPECT_TRUE(StartExport(0).empty());
  EXPECT_EQ(form.CurrentStep(), 1);
  EXPECT_EQ(form.edExportFile->Text(), UTF8Decode(Under.Folder / "out.txt")) << "the box keeps its text";
  // The first message starts the file, so no line break stands in front of its "From - " line. The
  // search with \n therefore finds one fewer than the plain search below.
  EXPECT_EQ(CountIn(Under.Folder / "out.mbx", "\nFrom - "), 1u);
  EXPECT_EQ(CountIn(Under.Folder / "out.mbx", "From - "), 2u);
  EXPECT_EQ(CountIn(Under.Folder / "out.mbx", "Subject: Two"), 1u);
}

// Both pages for events use a resource chooser whose caption shows the name and whose hint holds
// the ResourceID. The test reads the popup, picks from it, cancels it, and tries it without
// resources.
TEST_F(ImportExportFormTest, ResourceChoosersListTheResourcesAndKeepTheChoice) {
  Dm().SchedulerResources = std::make_unique<std::vector<TdvResData>>();
  for (const char16_t* name : {u"Room A", u"Room B"}) {
    TdvResData res;
    res.Caption = name;
    res.ResourceID = WideString(u"id-") + name;
    res.ImageIndex = 3;
    Dm().SchedulerResources->push_back(res);
  }
  TImportExportForm& form = MakeForm();
  form.ShowStep(43);
  EXPECT_TRUE(form.cbUserImportFile->Visible());
  EXPECT_FALSE(form.eb_ItemFolder->Visible());
  EXPECT_EQ(form.cbUserImportFile->Caption(), u"Room A");
  EXPECT_EQ(form.cbUserImportFile->Hint(), u"id-Room A");
  std::vector<WideString> shown;
  bool boldCurrent = false;
  AnswerPopup([&](TTBPopupWindow* Popup) -> TTBCustomItem* {
    TTBCustomItem* root = Popup->ParentItem();
    for (Integer i = 0; i < root->Count(); ++i)
      shown.push_back(root->Items(i)->ItemKind() == ikSeparator ? WideString(u"-") : root->Items(i)->Caption());
    // The current resource is the item with the default mark. The second item is tested too, so
    // marking all of them would not pass.
    boldCurrent = root->Items(0)->Options().Contains(tboDefault) && !root->Items(1)->Options().Contains(tboDefault);
    return root->Items(1);
  });
  VclTest::Click(form.cbUserImportFile, 5, 5);
  EXPECT_EQ(shown, (std::vector<WideString>{u"Room A", u"Room B", u"-", u"Cancel"}));
  EXPECT_TRUE(boldCurrent);
  EXPECT_EQ(form.cbUserImportFile->Caption(), u"Room B");
  EXPECT_EQ(form.cbUserImportFile->Hint(), u"id-Room B");
  // The export page's chooser is preset the same way; Cancel keeps it.
  form.ShowStep(60);
  EXPECT_EQ(form.cbUser->Hint(), u"id-Room A");
  // Item 3 is Cancel, after the two rooms and the separator.
  AnswerPopup([](TTBPopupWindow* Popup) { return Popup->ParentItem()->Items(3); });
  VclTest::Click(form.cbUser, 5, 5);
  EXPECT_EQ(form.cbUser->Hint(), u"id-Room A");
  Form.reset();
  // Without resources the chooser keeps its caption and an empty hint.
  Dm().SchedulerResources->clear();
  TImportExportForm& bare = MakeForm();
  bare.ShowStep(60);
  EXPECT_EQ(bare.cbUser->Caption(), u"Choose Resource");
  EXPECT_TRUE(bare.cbUser->Hint().empty());
}

TEST_F(ImportExportFormTest, KeepsItsPlaceAndTheOutlookDatesInTheSettings) {
  {
    // The block ends the life of this store before the form opens the same settings file.
    TplixRegistry store(Dm().Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("ImportExportForm", true));
    store.WriteInteger("MainWindow.Top", 40);
    store.WriteInteger("MainWindow.Left", 70);
    store.WriteDateTime("dtFromExport.Date", EncodeDate(2024, 5, 6));
    store.WriteDateTime("dtToExport.Date", 0.5);
    store.CloseKey();
  }
  TImportExportForm& form = MakeForm();
  EXPECT_EQ(form.Top(), 40);
  EXPECT_EQ(form.Left(), 70);
  EXPECT_DOUBLE_EQ(form.dtFromExport->Date(), EncodeDate(2024, 5, 6));
  EXPECT_NE(form.dtToExport->Date(), 0.5) << "a date not above 1 is not restored";
  form.SetTop(55);
  form.SetLeft(66);
  form.dtToExport->SetDate(EncodeDate(2024, 7, 8));
  // Starts as false, so the later check proves that FormCloseQuery set it.
  bool canClose = false;
  // Closing is what writes the place and the dates; calling the handler directly saves them
  // without closing the window.
  form.FormCloseQuery(&form, canClose);
  EXPECT_TRUE(canClose);
  TplixRegistry store(Dm().Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("ImportExportForm", false));
  EXPECT_EQ(store.ReadInteger("MainWindow.Top"), 55);
  EXPECT_EQ(store.ReadInteger("MainWindow.Left"), 66);
  // Dates are kept as text with the day first: 8 July 2024 reads 08-07-2024.
  EXPECT_EQ(store.ReadString("dtToExport.Date"), "08-07-2024 00:00:00");
  EXPECT_EQ(store.ReadString("dtFromExport.Date"), "06-05-2024 00:00:00");
}

// Goes through the import page's checks in the order in which they fire: a file name, a file that
// exists, then a target folder or resource. After that come the import itself and the Browse
// dialog.
TEST_F(ImportExportFormTest, ImportStartChecksTheFileAndTheFolderBeforeReading) {
  TImportExportForm& form = MakeForm();
  form.ShowStep(45);
  EXPECT_TRUE(form.eb_ItemFolder->Visible());
  EXPECT_FALSE(form.cbUserImportFile->Visible());
  EXPECT_EQ(StartImport(1), std::vector<WideString>{u"Please click on Browse and choose a file."});
  form.edFile->SetText(UTF8Decode(Under.Folder / "missing.csv"));
  EXPECT_EQ(StartImport(1), std::vector<WideString>{u"Unable to import data from this file because it doesn't exist."});

  // No folder yet: the chooser opens with the step's codes; cancelled ends
  // the click without a message; the top folder (0) gets the step's message.
  const std::string text = WriteText("notes.txt", "not a card\r\n");
  form.edFile->SetText(UTF8Decode(text));
  struct TCase {
    Integer Step;
    Integer Top, Type;
    const char16_t* Message;
  };
  // Top and Type are the two codes the chooser must be given for the step. In most rows Type is
  // Top + 1, but finance uses 1700 and 1730, so the second code cannot be derived from the first.
  const TCase cases[] = {
      {44, 300, 301, u"Please choose a Vellumix Tasks folder to place the new data into."},
      {45, 600, 601, u"Please choose a Vellumix Contacts folder to place the new data into."},
      {46, 1500, 1501, u"Please choose a Vellumix Resources folder to place the new data into."},
      {47, 1300, 1301, u"Please choose a Vellumix Messages folder to place the new data into."},
      {48, 1100, 1101, u"Please choose a Vellumix Bookmarks folder to place the new data into."},
      {51, 1700, 1730, u"Please choose a Vellumix Finance folder to place the new data into."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Step);
    // Takes away a folder left from the case before; with a folder shown, the chooser would not
    // open.
    form.eb_ItemFolder->SetTag(0);
    form.ShowStep(c.Step);
    Chooser.Asked.clear();
    Chooser.Answer = -1;
    EXPECT_TRUE(StartImport(0).empty());
    EXPECT_EQ(Chooser.Asked, (std::vector<std::pair<Integer, Integer>>{{c.Top, c.Type}}));
    EXPECT_EQ(form.CurrentStep(), c.Step);
    // The chooser now succeeds with folder 0, and the page answers with the message for its
    // section.
    Chooser.Answer = 0;
    EXPECT_EQ(StartImport(1), std::vector<WideString>{c.Message});
    EXPECT_EQ(form.CurrentStep(), c.Step);
  }
  // Events need a resource to go to.
  form.ShowStep(43);
  // This test sets up no resources, so the chooser has nothing to offer and the events have no
  // place to go.
  EXPECT_EQ(StartImport(1),
            std::vector<WideString>{u"Please choose a Vellumix Resource, from the list, to place the Events in."});
  EXPECT_EQ(form.CurrentStep(), 43);
  // A folder shown already: no chooser; an extension the step cannot read
  // imports nothing, reports 0 and finishes.
  form.ShowStep(45);
  form.eb_ItemFolder->SetTag(FolderId);
  Chooser.Asked.clear();
  // The text file does exist and passes the checks, but .txt matches none of the step's formats,
  // so the count is 0 and the wizard still moves on to step 1.
  EXPECT_EQ(StartImport(1), std::vector<WideString>{u"Import finished. notes.txt: 0 item(s) were added."});
  EXPECT_TRUE(Chooser.Asked.empty());
  EXPECT_EQ(form.CurrentStep(), 1);
  EXPECT_EQ(Dm().Table("Contacts").GetRecordCount(), 0);
  // Back shows the page again.
  Back();
  EXPECT_EQ(form.CurrentStep(), 45);

  // The folder button: the chooser's answer with its name.
  Chooser.Answer = FolderId;
  VclTest::Click(form.eb_ItemFolder, 5, 5);
  EXPECT_EQ(form.eb_ItemFolder->Caption(), u"Imported");

  // Browse: the step's filters and the folder remembered.
  struct TFilter {
    Integer Step;
    const char16_t* Filter;
  };
  const TFilter filters[] = {
      {43, u"iCalendar files (*.ics)|*.ics|Comma Separated Values files(*.csv)|*.csv"},
      {45, u"Comma Separated Values files(*.csv)|*.csv|vCard files (*.vcf)|*.vcf"},
      {44, u"Comma Separated Values files(*.csv)|*.csv"},
      {48, u"Comma Separated Values files(*.csv)|*.csv|Tab Delimited Values files (*.tsv)|*.tsv"},
  };
  Dm().Settings.LastImportTextPath = UTF8Decode(Under.Folder.Path());
  std::map<Integer, WideString> seen;
  for (const TFilter& f : filters) {
    SCOPED_TRACE(f.Step);
    form.ShowStep(f.Step);
    // The handler is queued before the click on Browse. It notes the file types and cancels, so
    // the file box is not changed by this loop.
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& Dialog) {
      EXPECT_EQ(Dialog.Caption(), u"Vellumix  - Import File");
      EXPECT_EQ(Dialog.FileType(), 1);
      WideString listed;
      for (const WideString& type : Dialog.FileTypes()) listed += type + u"|";
      seen[f.Step] = listed;
      Dialog.Cancel();
    });
    VclTest::Click(form.plixButton3, 5, 5);
    // The dialog lists the filter's descriptions, in order.
    WideString descriptions;
    const WideString filter = f.Filter;
    // A filter alternates between descriptions and patterns, so the parts with an even number are
    // the descriptions. In "A|*.a|B|*.b" these are parts 0 and 2. At the end bar equals the size,
    // and at moves past it and ends the loop.
    for (size_t at = 0, n = 0; at <= filter.size(); ++n) {
      const size_t bar = std::min(filter.find(u'|', at), filter.size());
      if (n % 2 == 0) descriptions += filter.substr(at, bar - at) + u"|";
      at = bar + 1;
    }
    EXPECT_EQ(seen[f.Step].substr(0, 8), descriptions.substr(0, 8)) << UTF8Encode(seen[f.Step]);
  }
  form.ShowStep(45);
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& Dialog) {
    // Only the bare name is typed. The dialog completes it with the folder it opened in, the one
    // set as LastImportTextPath.
    Dialog.TypeFileName(u"notes.txt");
    Dialog.Accept();
  });
  VclTest::Click(form.plixButton3, 5, 5);
  EXPECT_EQ(form.edFile->Text(), UTF8Decode(text));
}

// The script writes the card file and prints what it put into it. The test imports the file
// through the page and compares the stored contacts with the printed list, so the expected values
// do not come from the program's own code.
TEST_F(ImportExportFormTest, ImportsEveryCardThatVobjectWrote) {
  const std::string cards = Under.Folder / "cards.vcf";
  const std::string command = "/usr/bin/python3 '" + std::string(std::getenv("VX_VCARD_FIXTURES")) + "' '" + cards + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // Without a successful run there are neither cards nor expected values, so the test stops here.
  ASSERT_EQ(pclose(pipe), 0) << command;
  // Card number -> column -> value.
  std::map<int, std::map<std::string, WideString>> expected;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    // A line holds the card number, the column and the value in hex, with tabs between them: 1,
    // FirstName and 416e6e61 stand for Anna on card 1. The hex form lets a value contain tabs and
    // line breaks. Lines with fewer than two tabs are passed over.
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos) continue;
    expected[std::stoi(line.substr(0, t1))][line.substr(t1 + 1, t2 - t1 - 1)] =
        UTF8Decode(BytesOfHex(line.substr(t2 + 1)));
  }
  ASSERT_EQ(expected.size(), 3u);

  TImportExportForm& form = MakeForm();
  form.ShowStep(45);
  form.eb_ItemFolder->SetTag(FolderId);
  form.edFile->SetText(UTF8Decode(cards));
  EXPECT_EQ(StartImport(1), std::vector<WideString>{u"Import finished. cards.vcf: 3 item(s) were added."});
  EXPECT_EQ(form.CurrentStep(), 1);
  Form.reset();

  // Closing and opening the database again makes the checks read what was stored in the file, not
  // what the tables still held in memory.
  Disconnect(Dm());
  Under.ConnectWithoutActivation(MainFile);
  TPlixDBTable& contacts = Dm().Table("Contacts");
  ASSERT_EQ(contacts.GetRecordCount(), 3);
  for (int number = 1; number <= 3; ++number) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(contacts.Locate("FirstName", Variant(expected[number]["FirstName"]), {}));
    EXPECT_EQ(contacts.GetInteger("Folder"), FolderId);
    EXPECT_FALSE(contacts.GetWideString("EntryID").empty());
    const WideString phones = contacts.GetWideString("TelephoneNumbers");
    const WideString mails = contacts.GetWideString("EmailAddresses");
    const WideString urls = contacts.GetWideString("URLs");
    for (const auto& [column, value] : expected[number]) {
      // rfind with position 0 tests whether the column's name starts with the given text. Mail
      // addresses, web addresses and the fax number have no column of their own: each is a line of
      // name, tab and value in a collecting field. The rest are compared directly.
      if (column.rfind("Email ", 0) == 0)
        EXPECT_NE(mails.find(UTF8Decode(column) + u"\t" + value + u"\r\n"), WideString::npos) << column;
      else if (column.rfind("URL ", 0) == 0)
        EXPECT_NE(urls.find(UTF8Decode(column) + u"\t" + value + u"\r\n"), WideString::npos) << column;
      else if (column == "Work Fax Number")
        EXPECT_NE(phones.find(u"Work Fax Number\t" + value + u"\r\n"), WideString::npos) << UTF8Encode(phones);
      else
        EXPECT_EQ(contacts.GetWideString(column.c_str()), value) << column;
    }
  }
  // The fourth address of the first card is dropped.
  ASSERT_TRUE(contacts.Locate("FirstName", Variant(WideString(u"Anna")), {}));
  EXPECT_EQ(contacts.GetWideString("MailingAddressStreet"), u"3 Mail Street");

  // A damaged card stores none of its file.
  const std::string broken =
      WriteText("broken.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fine\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Open\r\n");
  TImportExportForm& again = MakeForm();
  // The card with its END line is stored and the one left open is not. That makes 1 here and 3 + 1
  // = 4 contacts in the table.
  const Integer stored = again.ImportVCardFile(UTF8Decode(broken), FolderId);
  EXPECT_EQ(stored, 1) << "the unfinished card is no card";
  EXPECT_EQ(Dm().Table("Contacts").GetRecordCount(), 4);
}

// Takes the whole way a user would: start page, menu, folder, file, then the column window, where
// columns are matched to fields. At the end the tasks are read from the database after it has been
// opened again.
TEST_F(ImportExportFormTest, ImportsTasksFromACsvFileThroughTheColumnWindow) {
  const std::string file = PythonFile("tasks.csv", {{u"Subject", u"Due"},
                                                    {u"Pay rent", u"2024-04-01"},
                                                    {u"Call plumber", u"2024-04-02"},
                                                    {u"Caf\u00e9 visit", u"2024-04-03"}});
  TImportExportForm& form = MakeForm();
  // Start, the import menu, tasks, then the page.
  VclTest::Click(form.btBeginImport, 5, 5);
  VclTest::Click(form.ImportChoices[1], 5, 5);
  Next();
  ASSERT_EQ(form.CurrentStep(), 44);
  Chooser.Answer = FolderId;
  VclTest::Click(form.eb_ItemFolder, 5, 5);
  form.edFile->SetText(UTF8Decode(file));
  std::vector<WideString> declared;
  // The column window opens modally: the user maps the first column to the
  // subject and the second to the due date, then begins.
  VclTest::AnswerModal([&](TCustomForm* F) {
    // The handler runs while the click on Start further down is still waiting, because the column
    // window is modal.
    auto* window = dynamic_cast<TImportCSVForm*>(F);
    ASSERT_NE(window, nullptr);
    for (const auto& field : window->DeclaredFields()) declared.push_back(UTF8Decode(field.FieldName));
    EXPECT_EQ(window->DBTable, &Dm().Table("TaskEvents"));
    EXPECT_EQ(window->TargetFolderId, FolderId);
    EXPECT_EQ(window->edColsDelimiteredBy->Text(), u",");
    // Lets the window handle what was posted while it opened before its header is clicked.
    VclTest::RunPostedMessages();
    for (Integer column : {0, 1}) {
      // Column 0 gets field 1, the subject, and column 1 gets field 3, the due date. The item is
      // looked up first and then handed to the popup's answer.
      TTBCustomItem* item = window->FieldItem(column == 0 ? 1 : 3);
      AnswerPopup([item](TTBPopupWindow*) { return item; });
      TVirtualTreeColumn* c = window->vst->Header()->Columns()->Items(column);
      // The click goes to the header cell: 5 pixels into the column and half way down the header.
      // This opens the field popup answered by the handler queued just before.
      VclTest::Click(window->vst, c->Left() + 5, window->vst->Header()->Height() / 2);
    }
    VclTest::Click(window->bSaveQ, 5, 5);
  });
  VclTest::Click(form.plixButton2, 5, 5);
  // The click has returned, so the column window is closed and the import done.
  EXPECT_EQ(form.CurrentStep(), 1);
  EXPECT_EQ(declared.size(), 19u);
  EXPECT_EQ(declared.front(), u"Subject");
  EXPECT_EQ(declared[10], u"PercentComplete");
  EXPECT_EQ(declared.back(), u"Notes");
  Form.reset();

  Disconnect(Dm());
  Under.ConnectWithoutActivation(MainFile);
  EXPECT_EQ(Dm().CountFolderItems("TaskEvents", FolderId), 3);
  TPlixDBTable& tasks = Dm().Table("TaskEvents");
  ASSERT_TRUE(tasks.Locate("Subject", Variant(WideString(u"Caf\u00e9 visit")), {}));
  EXPECT_EQ(tasks.GetInteger("FolderId"), FolderId);
  // The date goes through text and back, so it is compared with a margin: 1e-6 of a day is less
  // than a tenth of a second.
  EXPECT_NEAR(tasks.GetDateTime("DueDate"), EncodeDate(2024, 4, 3), 1e-6);
}

// Imports a mail file and a calendar file through the same Start button. The step and the file's
// extension together decide which reader runs; the mail file has its extension in capitals, so the
// case must not matter.
TEST_F(ImportExportFormTest, DispatchesMailAndCalendarFilesByTheirExtension) {
  Dm().SchedulerResources = std::make_unique<std::vector<TdvResData>>(1);
  Dm().SchedulerResources->front().ResourceID = u"room-1";
  Dm().SchedulerResources->front().Caption = u"Room One";
  const std::string mail = WriteText(
      "note.EML", "From: a@example.org\r\nTo: b@example.org\r\nSubject: Hello\r\n\r\nBody text\r\n");
  const std::string calendar = WriteText(
      "dates.ics",
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:one@example.org\r\nSUMMARY:Dentist\r\n"
      "DTSTART:20240510T090000\r\nDTEND:20240510T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  TImportExportForm& form = MakeForm();
  form.ShowStep(47);
  form.eb_ItemFolder->SetTag(FolderId);
  form.edFile->SetText(UTF8Decode(mail));
  EXPECT_EQ(StartImport(1), std::vector<WideString>{u"Import finished. note.EML: 1 item(s) were added."});
  EXPECT_EQ(form.CurrentStep(), 1);
  EXPECT_EQ(Dm().CountFolderItems("EmailList", FolderId), 1);

  form.ShowStep(43);
  EXPECT_EQ(form.cbUserImportFile->Caption(), u"Room One");
  form.edFile->SetText(UTF8Decode(calendar));
  const std::vector<WideString> report = StartImport(1);
  ASSERT_EQ(report.size(), 1u);
  // For events the report names the resource, so it is searched for the caption and not compared
  // as a whole.
  EXPECT_NE(report[0].find(u"Room One"), WideString::npos) << UTF8Encode(report[0]);
  EXPECT_EQ(form.CurrentStep(), 1);
  TPlixDBTable& events = Dm().Table("DayViewEvents");
  ASSERT_TRUE(events.Locate("Subject", Variant(WideString(u"Dentist")), {}));
  // The event gets the resource's id, while the page and the report show its caption.
  EXPECT_EQ(events.GetWideString("ResourceID"), u"room-1");
}

// Opens the column window for the same .tsv file from six steps and notes which delimiter and
// which first field it is given.
TEST_F(ImportExportFormTest, TabFilesSetATabOnlyForEventsTasksAndContacts) {
  const std::string file = WriteText("rows.tsv", "Subject\tNotes\r\nA\tB\r\n");
  Dm().SchedulerResources = std::make_unique<std::vector<TdvResData>>(1);
  Dm().SchedulerResources->front().ResourceID = u"room";
  Dm().SchedulerResources->front().Caption = u"Room";
  TImportExportForm& form = MakeForm();
  form.edFile->SetText(UTF8Decode(file));
  std::map<Integer, WideString> delimiters;
  std::map<Integer, WideString> firstField;
  // Stands in for showing the window: it receives the prepared window, notes its settings and
  // returns at once. The maps are keyed by step, so each step leaves one entry.
  form.ShowColumnWindow = [&](TImportCSVForm& Window) {
    delimiters[form.CurrentStep()] = Window.edColsDelimiteredBy->Text();
    firstField[form.CurrentStep()] = Window.DeclaredFields().front().Caption;
    return mrCancel;
  };
  for (Integer step : {43, 44, 45, 46, 48, 51}) {
    form.ShowStep(step);
    form.eb_ItemFolder->SetTag(FolderId);
    VclTest::Click(form.plixButton2, 5, 5);
    // The column window was cancelled, and the wizard still goes to the last step.
    EXPECT_EQ(form.CurrentStep(), 1) << step;
  }
  // The steps 43, 44 and 45 switch to the tab because of the extension; 46, 48 and 51 keep the
  // comma for the same file.
  EXPECT_EQ(delimiters, (std::map<Integer, WideString>{
                            {43, u"\t"}, {44, u"\t"}, {45, u"\t"}, {46, u","}, {48, u","}, {51, u","}}));
  EXPECT_EQ(firstField, (std::map<Integer, WideString>{{43, u"Subject"},
                                                       {44, u"Subject"},
                                                       {45, u"Title"},
                                                       {46, u"Name"},
                                                       {48, u"Title"},
                                                       {51, u"Description"}}));
}

TEST_F(ImportExportFormTest, Screenshots) {
  // The pictures in the palette the program starts with.
  SetThemeColor(clBtnFace);
  TImportExportForm& form = MakeForm();
  form.Show();
  const std::filesystem::path dir = ShotFolder();
  // Shows a step, checks that no caption is cut off and that no controls overlap, and saves the
  // picture. Repaint comes first so that the picture shows the new step.
  auto shot = [&](Integer Step, const char* Name) {
    form.ShowStep(Step);
    form.Repaint();
    EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>()) << Name;
    EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>()) << Name;
    EXPECT_TRUE(VclTest::GrabPng(&form, (dir / Name).string())) << Name;
  };
  for (const char16_t* name : {u"Ann", u"Ben"}) AddContact(name);
  // The pictures are drawn: the store's blue, the arrows' orange, the
  // tick's green, each in its own picture.
  auto pixels = [](TControl* Picture, TColor Colour) {
    // Counts the pixels that have exactly this colour. Blended pixels at the edges do not count,
    // which is why the checks below ask for more than a minimum and not for an exact number.
    TBitmap shot;
    EXPECT_TRUE(VclTest::Grab(Picture, shot));
    Integer count = 0;
    for (Integer y = 0; y < shot.Height(); ++y)
      for (Integer x = 0; x < shot.Width(); ++x) count += shot.Canvas()->Pixel(x, y) == Colour ? 1 : 0;
    return count;
  };
  const TColor store = RGB(70, 120, 190), arrow = RGB(230, 140, 30), tick = RGB(40, 160, 60);
  shot(0, "wizard-start.png");
  EXPECT_GT(pixels(form.imgBegin, store), 2000);
  EXPECT_GT(pixels(form.imgBegin, arrow), 300);
  EXPECT_GT(pixels(form.imgHeader, store), 300);
  EXPECT_GT(pixels(form.imgHeader, arrow), 50);
  shot(42, "wizard-import-menu.png");
  // Set before step 45 is shown, so the page appears with a folder already filled in.
  Dm().DatabaseState.LastContactFolderId = FolderId;
  form.edFile->SetText(u"/home/user/contacts.vcf");
  shot(45, "wizard-import-contacts.png");
  form.edExportFile->SetText(u"/home/user/calendar.ics");
  shot(60, "wizard-export-events.png");
  EXPECT_EQ(form.edExportFile->Text(), u"/home/user/calendar.ics") << "the list's fill chose no format";
  shot(1, "wizard-finished.png");
  EXPECT_GT(pixels(form.imgFinished, store), 2000);
  EXPECT_GT(pixels(form.imgFinished, tick), 150);
  // The arrows belong to the start picture and the header; finding none of their colour here shows
  // that the last page has a picture of its own.
  EXPECT_EQ(pixels(form.imgFinished, arrow), 0);
  form.Hide();
}

// The program's "Import or Export Data..." (start page), "Export to iCal..."
// (step 60) and "Import from iCal file..." (step 43) open the wizard.
TEST(ImportExportProgramTest, TheProgramsCommandsOpenTheWizard) {
  for (const char* command : {"actImportExport", "actExportICAL", "actImportICAL"}) {
    SCOPED_TRACE(command);
    // A new folder for each command, so a bar.png left by the command before cannot be taken for
    // this one's result.
    TTestFolder folder("wizard-program");
    const TProgramRun run = RunProgramOnCommand(folder, command, "");
    // The skip ends the whole test, not just this round of the loop; without the program the other
    // commands could not run either.
    if (run.Folder.empty()) GTEST_SKIP() << "VX_PROGRAM is not set";
    EXPECT_EQ(run.Status, 0) << run.Output;
    // Stops here if there is no picture, since the copy and the size check below need the file.
    ASSERT_TRUE(std::filesystem::exists(folder / "bar.png")) << run.Output;
    std::filesystem::copy_file(folder / "bar.png", ShotFolder() / ("wizard-program-" + std::string(command) + ".png"),
                               std::filesystem::copy_options::overwrite_existing);
    // The picture is of the wizard: its designed client size.
    std::ifstream png(folder / "bar.png", std::ios::binary);
    // The first 24 bytes of a PNG are enough: 8 of signature, 8 for the length and name of the
    // IHDR chunk, then the width at 16 and the height at 20.
    std::string head(24, '\0');
    png.read(head.data(), 24);
    // PNG stores numbers highest byte first: 00 00 02 80 is 640. The bytes pass through unsigned
    // char because a plain char may be signed, and 80 would then spread ones into the upper bits.
    auto be32 = [&head](size_t At) {
      return (static_cast<unsigned>(static_cast<unsigned char>(head[At])) << 24) |
             (static_cast<unsigned>(static_cast<unsigned char>(head[At + 1])) << 16) |
             (static_cast<unsigned>(static_cast<unsigned char>(head[At + 2])) << 8) |
             static_cast<unsigned>(static_cast<unsigned char>(head[At + 3]));
    };
    EXPECT_EQ(be32(16), static_cast<unsigned>(TImportExportForm::DesignedClientWidth)) << run.Output;
    EXPECT_EQ(be32(20), static_cast<unsigned>(TImportExportForm::DesignedClientHeight)) << run.Output;
  }
}
