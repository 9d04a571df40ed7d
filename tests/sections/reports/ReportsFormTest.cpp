// The reports section window on a database made from the template: its
// frame and commands over the rights, the report list with its cards, the
// parameters tree driven through its handlers, runs with their saved
// results, the quick search, the exports read back by independent tools,
// its settings, pictures, a run through its controls across a reopen, and
// the running program's tab.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "ReportPeer.h"
#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVItem.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "tests/support/PdfPeer.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "sections/reports/ReportCompiler.h"
#include "sections/reports/ReportParamsEditor.h"
#include "sections/reports/ReportSettingsFile.h"
#include "sections/reports/ReportsModel.h"
#include "sections/reports/uReportsForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// The runs in these tests happen at this fixed moment, 10 May 2027 at 15:00. Expected texts format
// it with the same "t, dddddd" pattern the window is checked against, so they hold on whatever day
// the tests run.
const TDateTime kRunAt = EncodeDate(2027, 5, 10) + EncodeTime(15, 0, 0, 0);

// The folder dialog answers with one folder.
class TFixedChooser : public TFolderChooser {
public:
  // The proposed name is logged before the answer is given, so a test can check both how often the
  // dialog was asked and with what. A negative Answer works as Cancel: FolderId is still written,
  // but the result is false.
  bool Execute(TFolderChoice& Choice) override {
    Asked.push_back(Choice.Name);
    Choice.FolderId = Answer;
    return Answer >= 0;
  }
  // Starts negative, so a chooser that has not been set up refuses. A test that wants a folder
  // must put a real folder id here first.
  Integer Answer = -1;
  std::vector<WideString> Asked;
};

// The save dialog answers with a file and a filter.
class TExportDialogs : public TScriptedDialogs {
public:
  // The dialog is recorded before the answer is looked at, so a cancelled dialog counts too, and
  // the recorded copy holds what the window passed in, without the FilterIndex set below. An empty
  // SaveAnswer means Cancel and leaves FileName alone.
  bool AskSaveFile(TSaveFileDialog& Dialog, WideString& FileName) override {
    SaveDialogs.push_back(Dialog);
    if (!SaveAnswer) return false;
    FileName = *SaveAnswer;
    Dialog.FilterIndex = Filter;
    return true;
  }
  // One-based position in the save dialog's filter list. The export test relies on this order: 1
  // is the document file, 2 RTF, 3 UTF-8 text, 4 UTF-16 text, 5 and 6 HTML, 7 comma-separated and
  // 8 tab-separated rows.
  Integer Filter = 1;
};

// What a command prints, with its exit status.
std::string Shell(const std::string& Command, int* Status = nullptr) {
  // The pipe carries standard output; error output goes wherever the command line sends it, which
  // is why callers add "2>/dev/null". If the pipe cannot be opened the result is empty and Status
  // keeps its earlier value.
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // This is the wait status from pclose, not the bare exit code: 0 still means success, but on
  // Linux an exit code of 1 arrives as 256. Compare it with 0 and nothing else.
  const int status = ::pclose(pipe);
  if (Status != nullptr) *Status = status;
  return output;
}

// Binary mode keeps the bytes as they lie on disk, which the byte-order-mark and line-end checks
// need. A file that cannot be opened gives an empty string, so callers search for content and do
// not rely on an error.
std::string FileBytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Flattens one menu level to text so a whole menu can be compared with a list in one check. A
// submenu contributes its own caption and is not entered.
std::vector<std::string> Captions(TTBCustomItem* Menu) {
  std::vector<std::string> captions;
  for (Integer i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* item = Menu->Items(i);
    if (item->ItemKind() == ikSeparator) {
      captions.push_back("-");
      continue;
    }
    WideString caption = item->Caption();
    // An item without a caption of its own shows that of its action, so the action is asked in
    // that case. An item with neither is listed as an empty string.
    if (caption.empty() && item->Action() != nullptr)
      if (auto* action = dynamic_cast<TAction*>(item->Action())) caption = action->Caption();
    captions.push_back(UTF8Encode(caption));
  }
  return captions;
}

// Fixture for the window tests. The data module and its database live from SetUp to TearDown,
// while a test may make, close and remake the window in between through NewForm and CloseForm.
// Questions, links and item editors go to the fakes held as members, whose logs the tests read.
class ReportsFormTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    // The tests work on a copy, so the template stays unchanged. copy_file throws when the target
    // already exists, so the folder must not hold a reports.vxm yet.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "reports.vxm");
    // The fakes are in place before the database is opened, so that whatever the opening asks or
    // starts lands in them and not in a real dialog that would wait for a user.
    dm->Dialogs = &Dialogs;
    dm->LinkServices = &Links;
    dm->CommandWindows = &Editors;
    dm->PrinterInstalled = [] { return true; };
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "reports.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
    // Deletions go through without a question, so a test need not script an answer for them.
    dm->Settings.ConfirmDeleteItem = false;
  }
  void TearDown() override {
    // The window goes first, while the data module it works on still exists. Deleting a null Form
    // is harmless, which covers tests that closed the window themselves.
    delete Form;
    Form = nullptr;
    if (dm != nullptr) {
      // These pointers lead to members of the fixture. They are cleared before the module is
      // deleted so that its destruction cannot call into the fakes. The null check above covers a
      // SetUp that stopped before the module was made.
      dm->Dialogs = nullptr;
      dm->LinkServices = nullptr;
      dm->CommandWindows = nullptr;
      delete dm;
      dm = nullptr;
    }
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run afterwards.
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Replaces the current window, so a reference returned earlier is dead after the next call. Size
  // and clock are set before Show, and the window is entered in section slot 8, which the settings
  // test expects to be empty again after a close.
  TReportsForm& NewForm(bool Show = true) {
    delete Form;
    Form = new TReportsForm(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 1100, 700);
    // Both clocks stand still. The second one returns 5000 on each call, so the time between two
    // readings is 0; the card test still expects "1 second(s)", which makes 1 the smallest
    // duration shown.
    Form->SetClock([] { return kRunAt; }, [] { return Cardinal(5000); });
    dm->SectionForms[8] = Form;
    if (Show) Form->Show();
    return *Form;
  }
  void CloseForm() {
    // Closing frees the window by way of a posted message, so the queue must run before the
    // pointer is dropped. Deleting Form here as well would free it twice.
    Form->Close();
    VclTest::RunPostedMessages();
    Form = nullptr;
  }
  // FileAs and FullName get the same text, so a report finds the name whichever of the two its
  // column shows. The company is the same for each contact. The id is read after Post, from the
  // row just stored.
  Integer AddContact(const WideString& FileAs) {
    TPlixDBTable& t = dm->Table("Contacts");
    t.Append();
    t.SetInteger("Folder", dm->GetTopFolderId(600));
    t.SetWideString("FileAs", FileAs);
    t.SetWideString("FullName", FileAs);
    t.SetWideString("CompanyName", u"Acme");
    t.Post();
    return t.GetInteger("id");
  }
  // Focuses the Contacts group and makes a report there with the list's
  // toolbar button.
  Integer NewContactsReport() {
    // Rows of the report list are addressed by one number: a report by its positive number, a
    // table's group by the negated table kind. Minus rtkContacts is therefore the Contacts group
    // and cannot be mistaken for a report.
    Form->SelectReportRow(-rtkContacts);
    // Enabled states are computed from the focused row and the rights. No idle loop runs here to
    // do it, so the refresh is called by hand after the selection changes.
    Form->UpdateActions();
    EXPECT_TRUE(Form->actAddReport->Enabled());
    Form->actAddReport->Execute();
    return Form->Model().CurrentReportNumber();
  }
  // Number tells apart rows that share a role, counting from 1: RoleDataColumn with 2 is the
  // second data column, and role 106 with 1 is a row belonging to the first. Rows that occur once
  // in a report use the default 0.
  TVirtualNode* ParamNode(Integer Role, Integer Number = 0) { return Form->ParamNodeByRole(Role, Number); }
  // Opens the drop-down menu of the row and clicks the item of that caption
  // (in any "More..." level).
  bool ChooseFromMenu(TVirtualNode* Node, Integer Kind, const WideString& Caption) {
    // The popup handler is told just the kind of menu, and takes the row from the tree's focus.
    // Without this line it would fill the menu for whichever row was focused before.
    Form->vstRepParams->SetFocusedNode(Node);
    Form->pmFieldValuePopup(Kind);
    // A std::function, because the lambda has to call itself for submenus. The search goes depth
    // first and returns the first match; an item that opens a submenu is entered but is not itself
    // a match, even if its caption fits.
    std::function<TTBCustomItem*(TTBCustomItem*)> find = [&](TTBCustomItem* Menu) -> TTBCustomItem* {
      for (Integer i = 0; i < Menu->Count(); ++i) {
        TTBCustomItem* item = Menu->Items(i);
        if (item->Caption() == Caption && !item->HasSubmenu()) return item;
        if (item->HasSubmenu())
          if (TTBCustomItem* inner = find(item)) return inner;
      }
      return nullptr;
    };
    TTBCustomItem* item = find(Form->pmFieldValue->Items());
    // False means that no such item was offered, and nothing was clicked. The focus has moved all
    // the same, and the menu stays filled after the call, which the parameters test uses to look
    // at its last item.
    if (item == nullptr) return false;
    item->Click();
    return true;
  }
  // Opens the settings file anew by name, so the check sees what has been written to it and not
  // the rows the model holds. The marker "<absent>" keeps a missing key apart from one with an
  // empty value.
  std::string FileKey(const AnsiString& Section, const AnsiString& Key) {
    TReportSettingsFile file(Form->Model().FileName());
    return UTF8Encode(file.ReadString(Section, Key, u"<absent>"));
  }
  void SetRights(std::initializer_list<Integer> Rights) {
    TSignInState& state = dm->SignInState();
    // Replaces the whole set: earlier rights are cleared first. A right is stored three places
    // after its number, so right 20 is element 23. The window does not notice by itself; call
    // UpdateActions afterwards.
    state.UserRights.fill(0);
    for (Integer right : Rights) state.UserRights[static_cast<std::size_t>(right) + 3] = 1;
  }
  WideString ResultText() { return Form->tmprve->GetPlainText(); }

  // Declared before the other members and so destroyed after them, which keeps the folder in place
  // while they go.
  TTestFolder Folder{"reportsform"};
  TExportDialogs Dialogs;
  TLoggedLinkServices Links;
  TLoggedCommandWindows Editors;
  // Owned by the fixture until CloseForm, after which the window has freed itself and this is
  // null.
  TReportsForm* Form = nullptr;
};

}  // namespace

TEST_F(ReportsFormTest, TheFrameItsMenusAndTheCommandsOverTheRights) {
  TReportsForm& form = NewForm();
  // The window enters itself in the global pointer when it is made; other tests check that closing
  // it clears the pointer again.
  EXPECT_EQ(ReportsForm, &form);
  EXPECT_EQ(form.Caption(), u"Vellumix  - Reports");
  EXPECT_EQ(form.tbReps->Caption(), u"Available Reports Toolbar");
  EXPECT_EQ(form.tbRepParams->Caption(), u"Report Parameters Toolbar");
  EXPECT_EQ(form.tbReport->Caption(), u"Report Toolbar");
  EXPECT_EQ(form.tbQuickSearch->Caption(), u"Quick Search Bar");
  EXPECT_EQ(form.vstRepParams->Header()->Columns()->Items(0)->Text(), u"Name");
  EXPECT_EQ(form.vstRepParams->Header()->Columns()->Items(1)->Width(), 152);
  EXPECT_EQ(Captions(form.pmReps->Items()),
            (std::vector<std::string>{"Create a New Report", "Duplicate Report", "Rename Report", "-", "Delete Report",
                                      "-", "Run Report", "-", "Cancel"}));
  EXPECT_EQ(Captions(form.pmReport->Items()),
            (std::vector<std::string>{"Run Report", "Print Report", "Print Preview", "-", "Copy", "Select All", "-",
                                      "Create a New Document from Report", "Export Report...", "Edit as Jotlet", "-",
                                      "Cancel"}));
  EXPECT_EQ(Captions(form.smReport),
            (std::vector<std::string>{"Run Report", "Create a New Document from Report", "-", "Create a New Report",
                                      "Duplicate Report", "Rename Report", "-", "Delete Report", "-",
                                      "Add a New Data Column", "Remove Data Column", "-", "Add a New Condition",
                                      "Remove Condition", "-", "Move Data Column Up", "Move Data Column Down"}));
  EXPECT_EQ(Captions(form.pmReportParams->Items()).back(), "Cancel");
  // The list: the root row named after the file, the groups below it.
  TVirtualNode* root = form.vstReps->GetFirst();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(form.vstReps->Text(root, 0), u"ReportSettings");
  EXPECT_GE(root->ChildCount(), 9u);

  // Commands over rights and the current report: hidden without the right,
  // disabled without a report.
  struct TCase {
    std::initializer_list<Integer> Rights;
    bool Report;
    // A pointer to member, so a row of the table can name the action without a window at hand. The
    // loop applies it to the open window with form.*(c.Action).
    TAction* TReportsForm::*Action;
    bool Visible, Enabled;
  } cases[] = {
      {{20}, true, &TReportsForm::actCompileReport, true, true},
      {{20}, false, &TReportsForm::actCompileReport, true, false},
      {{19}, true, &TReportsForm::actCompileReport, false, false},
      {{19}, false, &TReportsForm::actPrintReport, true, true},
      {{20}, true, &TReportsForm::actPrintPreview, false, false},
      {{14}, true, &TReportsForm::actExportReport, true, true},
      {{14}, false, &TReportsForm::actCreateDocFromReport, true, false},
      {{53}, true, &TReportsForm::actEditWithJotlet, true, true},
      {{52}, true, &TReportsForm::actDuplicateReport, true, true},
      {{53}, true, &TReportsForm::actRenameReport, true, true},
      {{52}, true, &TReportsForm::actRenameReport, false, false},
      {{54}, true, &TReportsForm::actRemoveReport, true, true},
      {{54}, false, &TReportsForm::actRemoveReport, true, false},
      {{53}, true, &TReportsForm::actAddColumn, true, true},
      {{53}, true, &TReportsForm::actRemoveCondition, true, false},
      {{52}, true, &TReportsForm::actAddReport, true, true},
      {{20}, true, &TReportsForm::actUseLongDateFormat, true, true},
  };
  // The report has to exist before the cases start, and adding one needs right 52. The loop then
  // replaces this broad set for each case.
  SetRights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 19, 20, 52, 53, 54, 103});
  const Integer report = NewContactsReport();
  ASSERT_GT(report, 0);
  for (const TCase& c : cases) {
    // Each case starts again from right 2 alone and adds its own, so nothing carries over from the
    // case before. The case {53} with actRemoveCondition comes out visible but disabled, because
    // the new report has no condition to remove.
    SetRights({2});
    for (Integer r : c.Rights) dm->SignInState().UserRights[static_cast<std::size_t>(r) + 3] = 1;
    // Selecting the group row is how a case gets "no current report". Of the four cases that do
    // so, printing is the one that stays enabled there.
    form.SelectReportRow(c.Report ? report : -rtkContacts);
    form.UpdateActions();
    TAction* action = form.*(c.Action);
    EXPECT_EQ(action->Visible(), c.Visible) << UTF8Encode(action->Caption()) << " report " << c.Report;
    EXPECT_EQ(action->Enabled(), c.Enabled) << UTF8Encode(action->Caption()) << " report " << c.Report;
  }
}

TEST_F(ReportsFormTest, CardsOfAGroupAndOfTheRootAndADoubleClickSelectsTheReport) {
  AddContact(u"Lee, Ann");
  TReportsForm& form = NewForm();
  const Integer first = NewContactsReport();
  // Calls the tree's own event, as happens when a user finishes editing the caption in place. The
  // rename therefore takes the window's full path and not a shortcut through the model.
  form.vstReps->OnNewText(form.vstReps, form.vstReps->FocusedNode(), 0, u"Clients");
  form.vstRepParamsNewText(ParamNode(3000), ParamValueColumn, u"All clients");
  form.vstRepParamsNewText(ParamNode(3001), ParamValueColumn, u"Everyone we work for");
  form.actCompileReport->Execute();
  Form->SelectReportRow(-rtkContacts);
  // This report keeps its default name and is not run, so its card can be compared with that of a
  // report that has both a new name and a saved run.
  const Integer second = NewContactsReport();

  form.SelectReportRow(-rtkContacts);
  EXPECT_FALSE(form.vstRepParams->GetFirst() != nullptr) << "a group row shows no parameters";
  ASSERT_EQ(form.mmfolder->BlockCount(), 2);
  // List order: by caption.
  TmmObjectBase* clients = form.mmfolder->Block(0);
  // "Clients" comes before "Contacts Report" because l sorts before o, so the renamed report has
  // the first card.
  EXPECT_EQ(clients->InternalId, first);
  EXPECT_EQ(clients->TitleText, u"Clients");
  EXPECT_EQ(clients->DescriptionText, u"All clients\r\nEveryone we work for\r\n\r\nLast run on: " +
                                          UTF8Decode(FormatDateTime("t, dddddd", kRunAt)) +
                                          u"\r\nNum of reported items: 1\r\nTime taken: 1 second(s)\r\n");
  // BorderWidth packs two numbers: the lowest byte is 2 and the next one 9, as in 9 * 256 + 2 =
  // 2306. The masks leave higher bits unchecked.
  EXPECT_EQ(clients->BorderWidth & 0xFF, 2);
  EXPECT_EQ((clients->BorderWidth >> 8) & 0xFF, 9);
  TmmObjectBase* other = form.mmfolder->Block(1);
  EXPECT_EQ(other->InternalId, second);
  EXPECT_EQ(other->DescriptionText, u"Contacts Report\r\n") << "the title only: never run";

  // The root: one card per table group, titled with the table word.
  form.SelectReportRow(RootRowNumber);
  ASSERT_EQ(static_cast<Cardinal>(form.mmfolder->BlockCount()), form.vstReps->GetFirst()->ChildCount());
  bool contacts = false;
  for (Integer i = 0; i < form.mmfolder->BlockCount(); ++i) {
    // The cards of the root carry the group rows' negative numbers, so a double click can select a
    // group by the same route as a report.
    EXPECT_LT(form.mmfolder->Block(i)->InternalId, 0);
    EXPECT_EQ(form.mmfolder->Block(i)->DescriptionText, u"");
    // The flag gathers over the whole loop, because the test does not fix at which position the
    // Contacts card stands.
    contacts = contacts || form.mmfolder->Block(i)->TitleText == u"Contacts";
  }
  EXPECT_TRUE(contacts);

  // A card's double click selects its row.
  form.SelectReportRow(-rtkContacts);
  // The handler takes no argument and works on the focused card, so the focus must be set first.
  // Card 1 belongs to the second report.
  form.mmfolder->FocusedBlock = form.mmfolder->Block(1);
  form.ReportCardDblClick();
  EXPECT_EQ(form.Model().CurrentReportNumber(), second);
  EXPECT_NE(form.vstRepParams->GetFirst(), nullptr);

  // Renaming in the list writes ReportName; an empty text changes nothing.
  TVirtualNode* row = form.vstReps->FocusedNode();
  // Blanks count as an empty name. The key must still hold the default, "Contacts Report " and the
  // number.
  form.vstReps->OnNewText(form.vstReps, row, 0, u"  ");
  EXPECT_EQ(FileKey(ReportSection(second), "ReportName"), "Contacts Report " + std::to_string(second));
  form.vstReps->OnNewText(form.vstReps, row, 0, u"Suppliers");
  EXPECT_EQ(FileKey(ReportSection(second), "ReportName"), "Suppliers");
  // The list is sorted by caption, so a rename can move the row. The check asks for the focused
  // row again and does not trust the node taken before the rename.
  EXPECT_EQ(form.vstReps->Text(form.vstReps->FocusedNode(), 0), u"Suppliers");
  EXPECT_EQ(form.Model().CurrentReportNumber(), second);
}

TEST_F(ReportsFormTest, ARunSavesItsResultWhichComesBackAndOpensAsAJotlet) {
  AddContact(u"Lee, Ann");
  AddContact(u"Novak, Petr");
  TReportsForm& form = NewForm();
  const Integer report = NewContactsReport();
  // The name is built from the report's name and its number: report 3 would be saved as "Contacts
  // Report 3_Report_3.jtl". A test that renames the report must expect another file.
  const fs::path result =
      Folder / ("Data Files/Reports/Contacts Report " + std::to_string(report) + "_Report_" + std::to_string(report) +
                ".jtl");
  EXPECT_EQ(form.Compiler().ReportOutputFileName(), UTF8Decode(result.string()));
  // Never run: no result, and "Edit as Jotlet" does nothing.
  EXPECT_EQ(ResultText(), u"");
  // The log is emptied so that what follows is judged by this command's calls alone, and not by
  // calls made while the window was being set up.
  Links.Log.clear();
  form.actEditWithJotlet->Execute();
  EXPECT_TRUE(Links.Log.empty());

  form.actCompileReport->Execute();
  ASSERT_TRUE(fs::exists(result));
  EXPECT_NE(ResultText().find(u"Novak, Petr"), WideString::npos);
  EXPECT_NE(form.lbLastRun->Caption(), u"Last Run on:");
  form.actEditWithJotlet->Execute();
  EXPECT_EQ(Links.Log, (TCallLog{"jotlet " + result.string()}));

  // Another report shows its own (empty) result; the first one's comes back.
  form.SelectReportRow(-rtkContacts);
  const Integer other = NewContactsReport();
  EXPECT_EQ(ResultText(), u"");
  form.SelectReportRow(report);
  EXPECT_NE(ResultText().find(u"Lee, Ann"), WideString::npos);
  (void)other;

  // A damaged result file leaves an empty view.
  std::ofstream(result, std::ios::binary) << "not a document";
  // This report is already the current one, so the check also shows that selecting it again
  // rereads the file. The stream above is a temporary, closed at the end of its statement, so the
  // damaged text is on disk by now.
  form.SelectReportRow(report);
  EXPECT_EQ(ResultText(), u"");

  // The data module's "Run Report" menu selects and runs a report.
  fs::remove(result);
  // With the old result gone, finding the file at the end proves that the menu really started a
  // run. The handler learns the report number from the Tag of the clicked item, and the group row
  // is selected first so that the handler has to change the selection itself.
  TSpTBXItem item(nullptr);
  item.SetTag(report);
  form.SelectReportRow(-rtkContacts);
  dm->ToolsRunReportClick(&item);
  EXPECT_EQ(form.Model().CurrentReportNumber(), report);
  EXPECT_TRUE(fs::exists(result));
}

TEST_F(ReportsFormTest, TheQuickSearchFindsInTheResultAndSaysWhenNothingIsLeft) {
  AddContact(u"Lee, Ann");
  AddContact(u"Leeds, Bob");
  TReportsForm& form = NewForm();
  NewContactsReport();
  form.vstRepParamsNewText(ParamNode(3002), ParamValueColumn, u"Lee and Leeds and the lee shore");
  form.actCompileReport->Execute();
  auto search = [&](const WideString& Text, bool Next) {
    // Old messages are dropped before each search, so an empty list afterwards means that this
    // search said nothing.
    Dialogs.Messages.clear();
    form.GridFieldsSearchTerm->SetText(Text);
    // One handler serves both buttons and tells them apart by the sender: tbiFindFirst begins a
    // search, tbiFindNext goes on from the current selection.
    form.tbiFindQuickSearchClick(Next ? form.tbiFindNext : form.tbiFindFirst);
  };
  // The prefix "regex:" switches to regular expressions. The unclosed bracket makes this one
  // invalid, which must be reported before anything is searched or remembered.
  search(u"regex:(lee", false);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second, u"There is an error in the regular expression search syntax.");
  EXPECT_EQ(form.MRUQuickSearch->Count(), 0) << "nothing searched";

  search(u"LEE", false);
  EXPECT_TRUE(Dialogs.Messages.empty());
  // Case is ignored in the search, so "LEE" selects "Lee". The selection keeps the document's own
  // spelling and is lowered here for the comparison.
  EXPECT_EQ(WideLowerCase(form.tmprve->GetSelText()), u"lee");
  // "Lee", "Leeds", "lee": three finds in the start text (and any in the
  // table), then the message.
  Integer finds = 1;
  Integer a = 0, b = 0, c = 0, d = 0;
  for (;;) {
    // Bounds are saved before the step. When the step fails, a to d describe the last find, and
    // comparing them with the bounds read after the loop shows whether the failed search moved the
    // selection.
    form.tmprve->GetSelectionBounds(a, b, c, d, true);
    search(u"LEE", true);
    if (!Dialogs.Messages.empty()) break;
    ++finds;
    // Stops the test if the search starts over from the top, which would otherwise find the same
    // places without end.
    ASSERT_LT(finds, 20);
  }
  EXPECT_GE(finds, 3);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second, u"No more results found.");
  Integer a2 = 0, b2 = 0, c2 = 0, d2 = 0;
  form.tmprve->GetSelectionBounds(a2, b2, c2, d2, true);
  EXPECT_EQ(std::vector<Integer>({a, b, c, d}), std::vector<Integer>({a2, b2, c2, d2})) << "the caret stays";

  search(u"regex:le+ds", false);
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_EQ(form.tmprve->GetSelText(), u"Leeds");
  // A first search that finds nothing has its own message, different from the one given when
  // "next" runs out.
  search(u"Zanzibar", false);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second, u"No results were found in this current report.");
  // An empty term neither searches nor complains, and it leaves no entry in the history compared
  // below.
  search(u"", false);
  EXPECT_TRUE(Dialogs.Messages.empty());
  // Newest first, no duplicates, at most 20.
  EXPECT_EQ(form.MRUQuickSearch->Items(), (std::vector<WideString>{u"Zanzibar", u"regex:le+ds", u"LEE"}));
  // With the three earlier terms, 33 have been entered. Keeping the newest 20 leaves term29 down
  // to term10, so the three from above are gone.
  for (int i = 0; i < 30; ++i) search(UTF8Decode("term" + std::to_string(i)), false);
  EXPECT_EQ(form.MRUQuickSearch->Count(), 20);
  EXPECT_EQ(form.MRUQuickSearch->Items().front(), u"term29");
}

TEST_F(ReportsFormTest, ExportsAreReadBackByIndependentTools) {
  AddContact(u"Lee, Ann");
  AddContact(u"Müller, Jörg");
  TReportsForm& form = NewForm();
  const Integer report = NewContactsReport();
  // The report's name is expected again as the title of the HTML exports further down.
  form.vstReps->OnNewText(form.vstReps, form.vstReps->FocusedNode(), 0, u"Client list");
  form.SelectReportRow(report);
  // A long line of text, for the wrapping rule.
  form.vstRepParamsNewText(ParamNode(3002), ParamValueColumn,
                           u"This start text is long enough to be wrapped by the text exports, which keep every line "
                           u"of the file at eighty characters or fewer, as the old program did.");
  form.actCompileReport->Execute();
  const fs::path out = Folder / "out";
  fs::create_directories(out);
  // Both parts of the dialog's answer are set before the command runs, since the dialog is
  // answered from them during the call. The names passed below vary on purpose: "r" gets the
  // filter's extension, "styled.html" keeps its own, and "again.doc" becomes "again.jtl".
  auto exportTo = [&](Integer Filter, const std::string& Name) {
    Dialogs.Filter = Filter;
    Dialogs.SaveAnswer = UTF8Decode((out / Name).string());
    form.actExportReport->Execute();
  };
  ASSERT_FALSE(Dialogs.SaveDialogs.size());
  exportTo(2, "r");
  ASSERT_EQ(Dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(Dialogs.SaveDialogs[0].Title, u"Export Report to File");
  EXPECT_EQ(Dialogs.SaveDialogs[0].DefaultExtension, u"jtl");
  ASSERT_TRUE(fs::exists(out / "r.rtf"));
  int status = 0;
  // The path is put in single quotes for the shell. The exit status is checked apart from the
  // text, so a tool that is missing or fails is not taken for an export without content.
  const std::string rtf = Shell("unrtf --text '" + (out / "r.rtf").string() + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  // The text tool shows the start text and the labels, and a linked cell by
  // its link; the file holds the cell's text as the link's result.
  EXPECT_NE(rtf.find("This start text is long"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Name"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("contact://"), std::string::npos) << rtf;
  EXPECT_NE(FileBytes(out / "r.rtf").find("{\\fldrslt"), std::string::npos);

  exportTo(3, "plain.txt");
  const std::string plain = FileBytes(out / "plain.txt");
  EXPECT_NE(plain.find("Müller, Jörg"), std::string::npos) << "UTF-8";
  exportTo(4, "wide");
  const std::string wide = FileBytes(out / "wide.txt");
  ASSERT_GE(wide.size(), 2u);
  // FF FE is the byte order mark of little-endian UTF-16. The conversion below starts at byte 3 to
  // skip it, so the mark does not turn up as a character in the first line.
  EXPECT_EQ(wide.substr(0, 2), std::string("\xFF\xFE"));
  const std::string converted = Shell("tail -c +3 '" + (out / "wide.txt").string() + "' | iconv -f UTF-16LE -t UTF-8");
  EXPECT_NE(converted.find("Müller, Jörg"), std::string::npos);
  for (const std::string& text : {plain, converted}) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // getline splits at the line feed and leaves the carriage return of a CR LF pair on the
      // line. It is taken off so that it does not count towards the 80.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The limit is in characters, so the line is decoded before it is measured: "ü" takes two
      // bytes in UTF-8 but counts once.
      EXPECT_LE(UTF8Decode(line).size(), 80u) << line;
    }
  }

  exportTo(5, "report");
  exportTo(6, "styled.html");
  EXPECT_TRUE(fs::exists(out / "report.htm"));
  ASSERT_TRUE(fs::exists(out / "styled.html"));
  EXPECT_FALSE(fs::exists(out / "styled.html.htm"));
  for (const char* file : {"report.htm", "styled.html"}) {
    const std::string path = (out / file).string();
    // The XPath string function returns the bare title text, and xmllint ends its output with a
    // line feed, hence the "\n" in the expected value.
    EXPECT_EQ(Shell("xmllint --html --xpath 'string(//title)' '" + path + "' 2>/dev/null"), "Client list\n") << file;
    const std::string cells = Shell("xmllint --html --xpath '//td' '" + path + "' 2>/dev/null");
    EXPECT_NE(cells.find("Lee, Ann"), std::string::npos) << file;
  }

  exportTo(7, "rows.csv");
  exportTo(8, "tabs.txt");
  for (const auto& [file, separator] : {std::pair<const char*, const char*>{"rows.csv", ","}, {"tabs.txt", "\t"}}) {
    // The name itself contains a comma. Without quotes in the comma-separated file it would fall
    // into two fields, and the hexadecimal run with 2c in the middle would not appear.
    const std::vector<std::string> rows =
        RunReportPeer("report_peer.py", "csv '" + (out / file).string() + "' '" + separator + "'");
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    // The peer prints each field in hexadecimal: "Lee, Ann" as one field.
    EXPECT_NE(all.find("4c65652c20416e6e"), std::string::npos) << file << "\n" << all;
  }
  // ExportMode has to be back at 0 after the exports, or the state of one export would carry over
  // into whatever is compiled next.
  EXPECT_EQ(form.Compiler().ExportMode, 0);

  // The document file reloads with the same items.
  exportTo(1, "again.doc");
  ASSERT_TRUE(fs::exists(out / "again.jtl"));
  // Loading replaces what the view shows, so the text for the comparison is taken first. The
  // stream is then set back to its start, because reading begins at the current position.
  const WideString shown = ResultText();
  TMemoryStream stream;
  stream.LoadFromFile((out / "again.jtl").string());
  stream.SetPosition(0);
  ASSERT_TRUE(form.tmprve->LoadRVFFromStream(stream));
  EXPECT_EQ(ResultText(), shown);

  // Cancel writes nothing.
  const auto before = std::distance(fs::directory_iterator(out), fs::directory_iterator());
  Dialogs.SaveAnswer.reset();
  form.actExportReport->Execute();
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), before);
}

TEST_F(ReportsFormTest, TheParametersTreeIsEditedThroughItsHandlers) {
  TReportsForm& form = NewForm();
  const Integer report = NewContactsReport();
  const AnsiString section = ReportSection(report);
  // Texts of the tree.
  TVirtualNode* conditions = ParamNode(RoleConditionsGroup);
  ASSERT_NE(conditions, nullptr);
  EXPECT_EQ(form.ParamText(conditions, 0), u"Filter Conditions");
  // With the third argument the row gives its additional text, here the number of conditions. It
  // goes from 0 to 1 once a condition is added.
  EXPECT_EQ(form.ParamText(conditions, 0, true), u" 0  ");
  form.actAddCondition->Execute();
  TVirtualNode* condition = ParamNode(RoleCondition, 1);
  ASSERT_NE(condition, nullptr);
  EXPECT_EQ(form.ParamText(condition, 0), u"(Choose Field) contains");
  EXPECT_EQ(form.ParamText(condition, 1), u"(unused)");
  EXPECT_EQ(form.ParamText(ParamNode(RoleConditionsGroup), 0, true), u" 1  ");
  // The name column's arrow opens the field menu, the value column's the
  // operators.
  ASSERT_TRUE(ChooseFromMenu(condition, rpeField, u"Date of Birth"));
  // The menu shows captions while the file stores field names: "Date of Birth" is written as
  // Birthday, and further down "Notes" as Body.
  EXPECT_EQ(FileKey(ConditionSection(report, 1), "FieldName"), "Birthday");
  ASSERT_TRUE(ChooseFromMenu(condition, rpeCondition, u"Less Than"));
  EXPECT_EQ(form.ParamText(condition, 0), u"Date of Birth less than");
  EXPECT_EQ(Captions(form.pmFieldValue->Items()).back(), "Cancel");
  // The condition now compares a date field, so the text must be something understood as a date.
  // "next week" is not taken and the row stays unused, whereas "Yesterday" is accepted.
  form.vstRepParamsNewText(condition, 1, u"next week");
  EXPECT_EQ(form.ParamText(condition, 1), u"(unused)");
  form.vstRepParamsNewText(condition, 1, u" Yesterday");
  EXPECT_EQ(form.ParamText(condition, 1), u" Yesterday");
  // The settings file keeps values without their outer blanks.
  EXPECT_EQ(FileKey(ConditionSection(report, 1), "ConditionValue"), "Yesterday");
  // The Contacts column picker continues under "More...".
  TVirtualNode* column = ParamNode(RoleDataColumn, 1);
  ASSERT_NE(column, nullptr);
  form.vstRepParams->SetFocusedNode(column);
  form.pmFieldValuePopup(rpeField);
  std::vector<std::string> top = Captions(form.pmFieldValue->Items());
  // 24 fields, then a separator and "More...", then two closing entries. Counting from 0, the
  // separator is therefore entry 24 and "More..." entry 25.
  ASSERT_EQ(top.size(), 24u + 2u + 2u);
  EXPECT_EQ(top[24], "-");
  EXPECT_EQ(top[25], "More...");
  ASSERT_TRUE(ChooseFromMenu(column, rpeField, u"Notes"));
  EXPECT_EQ(FileKey(ColumnSection(report, 1), "DataField"), "Body");
  // Choosing a field also sets the column's title to the field's caption, so the heading in the
  // report follows the choice without a second edit.
  EXPECT_EQ(FileKey(ColumnSection(report, 1), "ColumnTitle"), "Notes");
  EXPECT_EQ(form.ParamText(ParamNode(103, 1), 1), u"Notes");
  EXPECT_EQ(form.ParamText(column, 0, true), u"1 ");
  // Numbers keep the old value for text with a unit.
  form.vstRepParamsNewText(ParamNode(2000), 1, u"10mm");
  EXPECT_EQ(FileKey(section, "LeftMargin"), "10");
  form.vstRepParamsNewText(ParamNode(2000), 1, u"abc");
  form.vstRepParamsNewText(ParamNode(2001), 1, u"12");
  EXPECT_EQ(FileKey(section, "RightMargin"), "12");
  // Editing only where the rules allow it.
  bool allowed = true;
  form.vstRepParams->OnEditing(form.vstRepParams, ParamNode(2000), 0, allowed);
  EXPECT_FALSE(allowed);
  // allowed still holds false from the call before, so this check passes only if the handler
  // writes true itself. The row 3200 below then turns it back.
  form.vstRepParams->OnEditing(form.vstRepParams, ParamNode(2000), 1, allowed);
  EXPECT_TRUE(allowed);
  form.vstRepParams->OnEditing(form.vstRepParams, ParamNode(3200), 1, allowed);
  EXPECT_FALSE(allowed);
  // The colour dialog writes "$%.8X"; the font dialog the font-style string.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& Dialog) {
    Dialog.ChooseColor(0x00336699);
    Dialog.Accept();
  });
  // The click opens a modal dialog, so its answer has to be registered beforehand; without one the
  // call would wait for a user. The colour comes out padded to eight hexadecimal digits.
  form.vstRepParamsMouseUp(ParamNode(3201), 1, true);
  EXPECT_EQ(FileKey(section, "TableBorderColor"), "$00336699");
  VclTest::AnswerFontDialog([](VclTest::TFontDialogView& Dialog) {
    Dialog.ChooseFont(u"DejaVu Serif", 13);
    Dialog.Accept();
  });
  form.vstRepParamsMouseUp(ParamNode(3103), 1, true);
  // "DejaVu Serif,13," is 12 + 1 + 2 + 1 = 16 characters, so the comparison covers font name and
  // size and leaves the rest of the style string open.
  EXPECT_EQ(FileKey(section, "EndOfReportTextFontStyle").substr(0, 16), "DejaVu Serif,13,");
}

TEST_F(ReportsFormTest, SettingsAreWrittenAtCloseAndReadBack) {
  // A first open and close stores the width 300. The second window is closed with its panel
  // collapsed, so this is the value that must survive.
  NewForm().PanelReports->SetWidth(300);
  CloseForm();
  TReportsForm& form = NewForm();
  EXPECT_EQ(form.PanelReports->Width(), 300);
  const Integer report = NewContactsReport();
  form.PanelReportNav->SetHeight(180);
  form.SplitterReport->SetCollapsed(true);
  form.vstRepParams->Header()->Columns()->Items(0)->SetWidth(201);
  form.vstRepParams->SetExpanded(ParamNode(RoleSortingGroup), true);
  form.vstRepParams->SetExpanded(ParamNode(RolePrintGroup), false);
  form.mmfolder->ArrangeMarginLeft = 17;
  form.mmfolder->ArrangeSpacingY = 6;
  form.actShowDOWinDate->Execute();
  // Added oldest first. The history keeps the newest in front, so the file has the third term as
  // MRUQuickSearch0.
  for (const char16_t* term : {u"first", u"zweite Suche", u"третий"}) form.MRUQuickSearch->Add(term);
  form.GridFieldsSearchTerm->SetText(u"typed");
  form.tbQuickSearch->SetVisible(false);
  CloseForm();
  EXPECT_EQ(ReportsForm, nullptr);
  EXPECT_EQ(dm->SectionForms[8], nullptr);
  {
    // A separate reader on the same file checks the stored names and values themselves. Writing
    // and reading back through the window alone would not notice a key renamed on both sides.
    TplixRegistry s(dm->Folders().SettingsFileName());
    // False stands for not creating a missing key, so the assertion fails if the window did not
    // write it. The toolbar has a key of its own below Reports, and it is closed before the parent
    // is opened.
    ASSERT_TRUE(s.OpenKey("Reports\\Toolbar_tbQuickSearch", false));
    EXPECT_FALSE(s.ReadBool("Visible"));
    s.CloseKey();
    ASSERT_TRUE(s.OpenKey("Reports", false));
    EXPECT_EQ(s.ReadInteger("CurrentReportNumber"), report);
    EXPECT_TRUE(s.ReadBool("SplitterReport.shrunken"));
    EXPECT_EQ(s.ReadInteger("PanelReports.width"), 300) << "kept from the close before: not written while collapsed";
    EXPECT_EQ(s.ReadInteger("PanelReportNav.height"), 180);
    EXPECT_EQ(s.ReadInteger("RepParams.ListViewColWid.0"), 201);
    EXPECT_TRUE(s.ReadBool("Node_Sorting.expanded"));
    EXPECT_FALSE(s.ReadBool("Node_PrintSettings.expanded"));
    EXPECT_EQ(s.ReadInteger("MRUQuickSearchs.Count"), 3);
    EXPECT_EQ(s.ReadString("MRUQuickSearch0"), "третий");
  }
  TReportsForm& again = NewForm();
  EXPECT_EQ(again.Model().CurrentReportNumber(), report);
  EXPECT_EQ(again.PanelReportNav->Height(), 180);
  EXPECT_TRUE(again.SplitterReport->Collapsed());
  // The panel comes back collapsed, so its width says nothing; the size it will open to is kept by
  // the splitter.
  EXPECT_EQ(again.SplitterReport->RestoreSize(), 300);
  EXPECT_EQ(again.vstRepParams->Header()->Columns()->Items(0)->Width(), 201);
  EXPECT_TRUE(again.vstRepParams->Expanded(ParamNode(RoleSortingGroup)));
  EXPECT_FALSE(again.vstRepParams->Expanded(ParamNode(RolePrintGroup)));
  EXPECT_EQ(again.mmfolder->ArrangeMarginLeft, 17);
  EXPECT_EQ(again.mmfolder->ArrangeSpacingY, 6);
  EXPECT_TRUE(again.actShowDOWinDate->Checked());
  EXPECT_EQ(again.MRUQuickSearch->Items(), (std::vector<WideString>{u"третий", u"zweite Suche", u"first"}));
  EXPECT_EQ(again.GridFieldsSearchTerm->Text(), u"typed");
  EXPECT_FALSE(again.tbQuickSearch->Visible());
}

TEST_F(ReportsFormTest, PicturesOfAReportAndOfTheCards) {
  AddContact(u"Lee, Ann");
  AddContact(u"Novak, Petr");
  TReportsForm& form = NewForm();
  const Integer report = NewContactsReport();
  // ChooseFromMenu answers false for a caption the menu does not offer, so FileAs is tried just
  // when CompanyName is not found.
  ASSERT_TRUE(ChooseFromMenu(ParamNode(RoleDataColumn, 1), rpeField, u"CompanyName") ||
              ChooseFromMenu(ParamNode(RoleDataColumn, 1), rpeField, u"FileAs"));
  form.actAddColumn->Execute();
  ASSERT_TRUE(ChooseFromMenu(ParamNode(RoleDataColumn, 2), rpeField, u"FileAs"));
  for (Integer role : {RoleColumnsGroup, RoleSettingsGroup}) form.vstRepParams->SetExpanded(ParamNode(role), true);
  form.actCompileReport->Execute();
  // The assertion covers the taking of the picture and not its content. The pixel checks below are
  // what judges the drawing.
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ReportsForm_report.png")));
  // The swatch lies 3 pixels inside its cell.
  TVirtualNode* swatch = ParamNode(106, 1);
  ASSERT_NE(swatch, nullptr);
  // The swatch row lies under the first data column, so that row must be open before the grab. A
  // row that is not displayed has an empty rectangle, which the assertion below would catch.
  form.vstRepParams->SetExpanded(ParamNode(RoleDataColumn, 1), true);
  ASSERT_TRUE(VclTest::GrabPng(form.vstRepParams, ShotFile("ReportsForm_parameters.png")));
  TBitmap tree;
  ASSERT_TRUE(VclTest::Grab(form.vstRepParams, tree));
  const TRect cell = form.vstRepParams->GetDisplayRect(swatch, 1);
  ASSERT_FALSE(IsRectEmpty(cell));
  // The picture holds the control's frame around the client area; the
  // swatch starts after a run of exactly 3 pixels of the cell's own fill,
  // across and down.
  const TColor swatchColour = 0xF1F1F1;
  const Integer midY = (cell.Top + cell.Bottom) / 2;
  // Minus 1 stands for "not found". Both searches look at 20 pixels and stop at the first hit, so
  // a swatch that is missing or far off fails the assertions and is not measured.
  Integer firstX = -1, firstY = -1;
  for (Integer x = cell.Left; x < cell.Left + 20 && firstX < 0; ++x)
    if (tree.Canvas()->Pixel(x, midY) == swatchColour) firstX = x;
  for (Integer y = cell.Top; y < cell.Top + 20 && firstY < 0; ++y)
    if (tree.Canvas()->Pixel(cell.Left + 12, y) == swatchColour) firstY = y;
  ASSERT_GT(firstX, 0);
  ASSERT_GT(firstY, 0);
  // Takes the pixel just before the swatch as the fill colour and counts backwards until the
  // colour changes. If the swatch begins at x = 103 and pixels 102, 101 and 100 match while 99
  // differs, the run is 3.
  auto runBefore = [&](Integer X, Integer Y, Integer DX, Integer DY) {
    const TColor fill = tree.Canvas()->Pixel(X - DX, Y - DY);
    Integer run = 0;
    while (tree.Canvas()->Pixel(X - DX * (run + 1), Y - DY * (run + 1)) == fill) ++run;
    return run;
  };
  EXPECT_EQ(runBefore(firstX, midY, 1, 0), 3);
  EXPECT_EQ(runBefore(cell.Left + 12, firstY, 0, 1), 3);
  form.SelectReportRow(-rtkContacts);
  // A second report, so that the picture of the Contacts group shows two cards side by side.
  NewContactsReport();
  form.SelectReportRow(-rtkContacts);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("ReportsForm_cards.png")));
  (void)report;
}

// Through the window's controls, across a close of the window and a reopen
// of the database: a Contacts report made in the list, a column chosen in
// the parameters tree, run; all of it back afterwards, and the result's cell
// link opens the contact.
TEST_F(ReportsFormTest, AReportMadeAndRunInTheWindowSurvivesAReopen) {
  // The id is kept for the end of the test, where the link in the result must lead to this very
  // contact.
  const Integer contact = AddContact(u"Okafor, Ngozi");
  TReportsForm& form = NewForm();
  // The list's toolbar: the first button is "Create a New Report".
  form.SelectReportRow(-rtkContacts);
  TTBCustomItem* add = form.tbReps->Items()->Items(0);
  ASSERT_EQ(add->Action(), form.actAddReport);
  form.UpdateActions();
  ASSERT_TRUE(add->Enabled());
  // Clicks the toolbar item and does not execute the action, so the link between button and
  // command is tested as well.
  add->Click();
  const Integer report = form.Model().CurrentReportNumber();
  ASSERT_GT(report, 0);
  form.actAddColumn->Execute();
  ASSERT_TRUE(ChooseFromMenu(ParamNode(RoleDataColumn, 2), rpeField, u"CompanyName"));
  form.vstRepParamsNewText(ParamNode(3000), 1, u"Who we know");
  form.actCompileReport->Execute();
  EXPECT_NE(ResultText().find(u"Okafor, Ngozi"), WideString::npos);
  // The window is closed while the database is still open, and the close is what stores the
  // current report's number for the next window.
  CloseForm();

  // Copied before the close, so that the reopening does not depend on what closing leaves in the
  // settings.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TReportsForm& again = NewForm();
  TVirtualNode* row = dm->FindNodeById(again.vstReps, report);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(again.vstReps->Text(row, 0), UTF8Decode("Contacts Report " + std::to_string(report)));
  EXPECT_EQ(again.Model().CurrentReportNumber(), report);
  EXPECT_EQ(again.ParamText(ParamNode(RoleDataColumn, 2), 1), u"CompanyName");
  EXPECT_EQ(again.ParamText(ParamNode(3000), 1), u"Who we know");
  // No run has been made in this window, so the text can only have come from the saved result
  // file.
  EXPECT_NE(ResultText().find(u"Okafor, Ngozi"), WideString::npos);
  // The name cell links to the contact; the link goes to the dispatcher.
  TRVTableCellData* cell = nullptr;
  // Walks the items of the result until the cell is found; the tests for a null cell end the outer
  // and the row loop. Just the first column is searched, and a cell must have an item before item
  // 0 is read. The pointer belongs to the view and lasts while its content stays loaded.
  for (Integer i = 0; i < again.tmprve->ItemCount() && cell == nullptr; ++i)
    if (again.tmprve->RVData().GetItemKind(i) == rvkTable) {
      const TRVTableItemInfo* table = again.tmprve->RVData().GetItem(i).Table.get();
      for (Integer r = 0; r < table->RowCount() && cell == nullptr; ++r)
        if (table->Cells(r, 0)->ItemCount() > 0 && table->Cells(r, 0)->GetItemTextW(0) == u"Okafor, Ngozi")
          cell = table->Cells(r, 0);
    }
  ASSERT_NE(cell, nullptr);
  ASSERT_FALSE(cell->GetItemTag(0).empty());
  Links.Log.clear();
  Editors.Log.clear();
  again.ResultLinkClick(*cell, 0);
  // Joins both logs, because the test does not fix whether the contact is opened as a link or in
  // an editor window. What counts is that its id was passed on.
  const std::string log = [&] {
    std::string all;
    for (const std::string& l : Links.Log) all += l + "\n";
    for (const std::string& l : Editors.Log) all += l + "\n";
    return all;
  }();
  EXPECT_NE(log.find(std::to_string(contact)), std::string::npos) << log;
}

TEST_F(ReportsFormTest, PrintingUsesTheReportsMarginsHeaderAndFooter) {
  const std::string pdf = Folder / "printed.pdf";
  VclTest::InstallPdfPrinter(pdf);
  RegisterPrintPreview();
  AddContact(u"Lee, Ann");
  TReportsForm& form = NewForm();
  const Integer report = NewContactsReport();
  // Enough text for two pages.
  WideString words;
  // The words share the prefix "word" so that they can be told from header, footer and table when
  // their position is measured in the printed page.
  for (int i = 0; i < 900; ++i) words += UTF8Decode("word" + std::to_string(i) + " ");
  form.vstRepParamsNewText(ParamNode(3002), ParamValueColumn, words);
  // A margin row that holds no number prints with 15 mm (the file's
  // reading gives such a row its default, so the row is set here).
  TRepParamRow& leftMargin = form.Model().EditParams()[4].Children[2];
  ASSERT_EQ(leftMargin.Data.Caption, u"Left Margin (MM)");
  leftMargin.Data.Value = u"abc";
  (void)report;
  form.actCompileReport->Execute();
  auto print = [&](bool Header) {
    // The old file is removed first, so its existence afterwards shows that this call printed, and
    // not the one before.
    fs::remove(pdf);
    dm->Settings.Print_header_showonpage = Header;
    dm->Settings.Print_footer_showonpage = true;
    // The answer is registered before the command, because printing opens a modal dialog and waits
    // for it.
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) {
      D.ShowOptions();
      D.ChooseAllPages();
      D.Accept();
    });
    form.actPrintReport->Execute();
    return fs::exists(pdf);
  };
  ASSERT_TRUE(print(false));
  ASSERT_GE(pdfpeer::Pages(pdf), 2);
  // Starts far to the right of any page, so the first matching word replaces it. The smallest XMin
  // is then the left edge of the body text on page 1.
  double left = 1e9;
  for (const pdfpeer::Word& w : pdfpeer::Words(pdf, 1, 1))
    if (w.Text.rfind("word", 0) == 0) left = std::min(left, w.XMin);
  // 15 mm and the document's own few pixels of margin (10 mm would start
  // near 32 points, 20 mm near 60).
  EXPECT_GE(left, 15 / 25.4 * 72);
  // 15 mm are 15 / 25.4 * 72 = 42.5 points, so the accepted range runs from 42.5 to 48.5 and
  // excludes both the 10 mm and the 20 mm case.
  EXPECT_LE(left, 15 / 25.4 * 72 + 6);
  const std::string page1 = pdfpeer::Text(pdf, 1, 1);
  EXPECT_NE(page1.find("Page 1 of " + std::to_string(pdfpeer::Pages(pdf))), std::string::npos) << page1;
  EXPECT_EQ(page1.find("Contacts Report"), std::string::npos) << "no header without the setting";
  // The name was missing from the page a moment ago, so finding it now shows that it comes from
  // the header and not from the body.
  ASSERT_TRUE(print(true));
  EXPECT_NE(pdfpeer::Text(pdf, 1, 1).find("Contacts Report"), std::string::npos);
  // Without a printer: the message, nothing printed.
  dm->PrinterInstalled = [] { return false; };
  Dialogs.Messages.clear();
  form.actPrintPreview->Execute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second, NoDefaultPrinterText);
  // The test printer is installed for the whole process, so it is removed here and does not stay
  // on for later tests.
  VclTest::RemoveTestPrinter();
}

TEST_F(ReportsFormTest, ANewDocumentIsMadeFromTheResult) {
  AddContact(u"Lee, Ann");
  TFixedChooser chooser;
  chooser.Answer = dm->GetTopFolderId(200);
  ASSERT_GT(chooser.Answer, 0);
  // The chooser is a local variable. The pointer is reset right after the command, so that the
  // data module does not keep it beyond this test.
  dm->FolderChooser = &chooser;
  // As the browser's reports tab leaves it.
  dm->CurrentSection = 8;
  TReportsForm& form = NewForm();
  NewContactsReport();
  form.vstRepParamsNewText(ParamNode(3000), ParamValueColumn, u"Our clients");
  form.actCompileReport->Execute();
  form.actCreateDocFromReport->Execute();
  dm->FolderChooser = nullptr;
  // The proposed name is the report's title, a blank and the time of the run, in the same format
  // as on the cards.
  const WideString name = u"Our clients " + UTF8Decode(FormatDateTime("t, dddddd", kRunAt));
  ASSERT_EQ(chooser.Asked, (std::vector<WideString>{name}));
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT id FROM Folders WHERE (FolderType = 202) AND (Name = :n);");
  // The name goes in as a parameter, so its commas, colons and blanks need no quoting in the
  // statement.
  query.ParamByName("n")->SetAsWideString(name);
  query.Open();
  EXPECT_FALSE(query.GetEof()) << "the document was made";
  // These two fields hand the content over to the new item. They must be empty afterwards, or the
  // next item made would start with this report's text.
  EXPECT_TRUE(dm->NewItemBody.empty());
  EXPECT_TRUE(dm->NewItemText.empty());
}

// The built program: the reports command opens the section's tab with this
// window in it, and the program's close saves the window's settings.
TEST(ReportsFormProgram, TheReportsTabOfTheRunningProgramShowsTheWindow) {
  TTestFolder folder("reportsprogram");
  const std::string picture = ShotFile("ReportsForm_program.png");
  // A picture left by an earlier run would satisfy the size check below, so it is removed before
  // the program starts.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToReports", picture);
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  // The size is a rough sign that something was drawn and not a check of the content. file_size
  // throws if the program left no picture, which also fails the test.
  EXPECT_GT(fs::file_size(picture), 20000u) << run.Output;
  // Read after the program has ended, from the folder it ran in, since the window stores its
  // settings when it closes.
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  EXPECT_TRUE(settings.KeyExists("Reports")) << "the window was made and closed with the program";
}
