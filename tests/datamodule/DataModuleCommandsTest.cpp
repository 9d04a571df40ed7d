// The data module's small commands over a database of the program's tables:
// the item editors (a deleted record's message, an open editor raised), the
// update handlers' rights, the wizard, search, tax-rate and shut-down
// commands, the address check over a faked GET and the home page
// customisation.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "ItemCommandFakes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "tests/support/TestFolder.h"

namespace {

// An open editor: its kind, record and how often it was raised.
using TFakeEditor = TEditorFake;

// Opens editors as the program would (each new one joins the open windows)
// and records every other window asked for.
class TFakeCommandWindows : public TCommandWindows {
public:
  // The list is built anew for each call and only borrows: Editors keeps ownership, so the
  // pointers hold until a test clears it.
  std::vector<TItemEditorWindow*> ItemEditors() override {
    std::vector<TItemEditorWindow*> open;
    for (const auto& editor : Editors) open.push_back(editor.get());
    return open;
  }
  void OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool* HidePasswords) override {
    Editors.push_back(std::make_unique<TFakeEditor>(Kind, Id));
    // The pointer is turned into one number: null gives -1, false 0 and true 1. VaultHides uses
    // the same coding, so a test can compare the two directly.
    HideStates.push_back(HidePasswords == nullptr ? -1 : *HidePasswords ? 1 : 0);
  }
  void OpenNewTaskEditor() override { ++NewTasks; }
  // Unlike OpenItemEditor, this keeps the whole request. Both add to Editors, so an editor opened
  // either way is found by the next ItemEditors call.
  bool OpenEditor(const TEditorRequest& Request) override {
    Editors.push_back(std::make_unique<TFakeEditor>(Request.Kind, Request.Id));
    Requests.push_back(Request);
    return true;
  }
  bool VaultHidesPasswords(bool& Hidden) override {
    // Without a vault window Hidden is left untouched, so the caller has to go by the result
    // before it reads the value.
    if (VaultHides < 0) return false;
    Hidden = VaultHides == 1;
    return true;
  }
  void CloseMiniBar() override { ++MiniBarCloses; }
  void ShowImportExportWizard(Integer Step, const WideString& ExportFile) override {
    Wizards.push_back({Step, ExportFile});
  }
  void ShowSearchWindow() override { ++Searches; }
  void ShowTaxRatesDialog(bool ShowHints) override { TaxRates.push_back(ShowHints); }
  void ShowCustomHomePageDialog() override { ++HomePageDialogs; }
  WideString ShowScratchpad() override { return WideString(); }

  std::vector<std::unique_ptr<TFakeEditor>> Editors;
  std::vector<TEditorRequest> Requests;
  std::vector<Integer> HideStates;
  // -1: no vault window; 0 or 1 its password-hiding state.
  Integer VaultHides = -1;
  Integer NewTasks = 0;
  Integer MiniBarCloses = 0;
  std::vector<std::pair<Integer, WideString>> Wizards;
  Integer Searches = 0;
  std::vector<bool> TaxRates;
  Integer HomePageDialogs = 0;
};

class CommandsTest : public ::testing::Test {
protected:
  // Only the tables these tests touch are made. The sign-in as administrator gives each test a
  // state in which commands run; tests then take away one condition at a time.
  CommandsTest() {
    ConnectWithTables(Dm(), T.Folder / "main.vxm",
                      {"Folders", "Bookmarks", "TaskEvents", "Vault", "Contacts", "Resources", "FinanceTrans"});
    T.SignInAsAdministrator();
    Dm().CommandWindows = &Windows;
  }
  // Some tests have disconnected already when this runs, so Disconnect has to bear a second call.
  ~CommandsTest() override { Disconnect(Dm()); }

  Tdm& Dm() { return T.Dm; }
  // Adds an empty row and returns the id the table's counter gave it. Counters begin at 0, so the
  // first row of a table may have id 0, which is a valid id here; -1 is what stands for no current
  // item.
  Integer AddRow(const char* Table) {
    TPlixDBTable& table = Dm().Table(Table);
    table.Append();
    table.Post();
    return static_cast<Integer>(table.GetLastAutoInc("id"));
  }
  // Rights are stored three places further on than their number: right 7, for example, is element
  // 10 of UserRights.
  void SetRight(Integer Right, bool On) { Dm().SignInState().UserRights[static_cast<std::size_t>(Right) + 3] = On; }

  TDataModuleUnderTest T;
  TFakeCommandWindows Windows;
};

// One editor command: the table its record lives in, the kind of editor expected and the message
// shown when the record is gone.
struct TEditorCase {
  const char* Table;
  TItemEditorKind Kind;
  const char16_t* Missing;
};

// The FinanceTrans rows share a table and a message and differ in the kind of editor, which the
// command picks from CurrentTransactionKind.
const TEditorCase EditorCases[] = {
    {"Bookmarks", ekBookmark, u"Unable to edit this URL record because it no longer exists in the database."},
    {"TaskEvents", ekTask, u"Unable to edit this Task record because it no longer exists in the database."},
    {"Vault", ekVaultItem, u"Unable to edit this record because it no longer exists in the database."},
    {"Contacts", ekContact, u"Unable to edit this record because it no longer exists in the database."},
    {"Resources", ekResource, u"Unable to edit this record because it no longer exists in the database."},
    {"FinanceTrans", ekGeneralTransaction, u"Unable to edit this record because it no longer exists in the database."},
    {"FinanceTrans", ekBankTransaction, u"Unable to edit this record because it no longer exists in the database."},
    {"FinanceTrans", ekSaleTransaction, u"Unable to edit this record because it no longer exists in the database."},
    {"FinanceTrans", ekPurchaseTransaction,
     u"Unable to edit this record because it no longer exists in the database."},
};

TEST_F(CommandsTest, EditorsOpenOnceAndADeletedRecordGivesItsMessage) {
  for (const TEditorCase& c : EditorCases) {
    SCOPED_TRACE(c.Table);
    // The cases share one fixture, so editors and messages of the case before are dropped; the
    // counts below start from none.
    Windows.Editors.clear();
    T.Dialogs.Messages.clear();
    Integer kept = AddRow(c.Table);
    // The transaction command takes ids above 0 only.
    if (kept == 0) kept = AddRow(c.Table);
    // The id of a row that did exist and was then deleted. It differs from kept, so an editor
    // opened for the wrong record would be noticed.
    const Integer gone = AddRow(c.Table);
    ASSERT_TRUE(Dm().Table(c.Table).LocateAndDelete("id", Variant(gone), {}));
    // Puts the id into the field that the command for this kind reads, then runs the command
    // through its action, as a menu or a key would. The result of Execute isn't checked; the tests
    // look at the windows and messages instead.
    auto run = [&](Integer Id) {
      switch (c.Kind) {
        case ekBookmark:
          Dm().DatabaseState.CurrentBookmarkID = Id;
          return Dm().actEditBookmark->Execute();
        case ekTask:
          Dm().DatabaseState.CurrentTaskID = Id;
          return Dm().actEditTask->Execute();
        case ekVaultItem:
          Dm().CurrentVaultItemID = Id;
          return Dm().actEditPassword->Execute();
        case ekContact:
          Dm().DatabaseState.CurrentContactID = Id;
          return Dm().actEditContact->Execute();
        case ekResource:
          Dm().DatabaseState.CurrentResID = Id;
          return Dm().actEditResource->Execute();
        case ekGeneralTransaction:
        case ekBankTransaction:
        case ekSaleTransaction:
        case ekPurchaseTransaction:
          Dm().DatabaseState.CurrentFinanceTransID = Id;
          // The numbers that select the transaction editor: 3 bank, 10 sale, 20 purchase. The
          // general editor is reached with 0.
          Dm().CurrentTransactionKind = c.Kind == ekBankTransaction   ? 3
                                        : c.Kind == ekSaleTransaction ? 10
                                        : c.Kind == ekPurchaseTransaction ? 20
                                                                          : 0;
          return Dm().actEditTransaction->Execute();
        default:
          break;
      }
      // Reached only for a kind that has no case above; EditorCases holds none.
      return false;
    };

    run(gone);
    EXPECT_TRUE(Windows.Editors.empty());
    // Asserted, since the next two lines read the first message.
    ASSERT_EQ(T.Dialogs.Messages.size(), 1u);
    EXPECT_EQ(T.Dialogs.Messages[0].first, TDataModuleMessage::Error);
    EXPECT_EQ(T.Dialogs.Messages[0].second, WideString(c.Missing));

    run(kept);
    ASSERT_EQ(Windows.Editors.size(), 1u);
    EXPECT_EQ(Windows.Editors[0]->EditorKind(), c.Kind);
    EXPECT_EQ(Windows.Editors[0]->EditedId(), kept);
    // The second time the open editor comes to the front.
    run(kept);
    ASSERT_EQ(Windows.Editors.size(), 1u);
    EXPECT_EQ(Windows.Editors[0]->Raised, 1);
    EXPECT_EQ(T.Dialogs.Messages.size(), 1u);
    // None is current: nothing at all.
    run(-1);
    EXPECT_EQ(Windows.Editors.size(), 1u);
    EXPECT_EQ(T.Dialogs.Messages.size(), 1u);
  }
}

TEST_F(CommandsTest, TheLastMatchingEditorIsRaisedAndOtherKindsDoNotCount) {
  const Integer task = AddRow("TaskEvents");
  const Integer bookmark = AddRow("Bookmarks");
  // A bookmark editor for the same number is another kind of editor.
  Windows.Editors.push_back(std::make_unique<TFakeEditor>(ekBookmark, task));
  Windows.Editors.push_back(std::make_unique<TFakeEditor>(ekTask, task));
  // Editors 1 and 2 both match the task, and only the later one may be raised. Editor 3 has the
  // right kind but another id, so being last isn't enough.
  Windows.Editors.push_back(std::make_unique<TFakeEditor>(ekTask, task));
  Windows.Editors.push_back(std::make_unique<TFakeEditor>(ekTask, task + 100));
  Dm().DatabaseState.CurrentTaskID = task;
  Dm().actEditTaskExecute(nullptr);
  EXPECT_EQ(Windows.Editors.size(), 4u);
  EXPECT_EQ(Windows.Editors[0]->Raised, 0);
  EXPECT_EQ(Windows.Editors[1]->Raised, 0);
  EXPECT_EQ(Windows.Editors[2]->Raised, 1);
  Dm().DatabaseState.CurrentBookmarkID = bookmark;
  Dm().actEditBookmarkExecute(nullptr);
  // Both ids come from the first row of a table and may be equal. Then the bookmark editor at
  // index 0 already shows this bookmark and is raised, leaving four; otherwise a fifth is opened.
  EXPECT_EQ(Windows.Editors.size(), bookmark == task ? 4u : 5u);
}

TEST_F(CommandsTest, AVaultEditorTakesTheVaultWindowsPasswordHiding) {
  const Integer item = AddRow("Vault");
  Dm().CurrentVaultItemID = item;
  // The states are no vault window, passwords shown and passwords hidden. The editors are cleared
  // each time, or the second round would raise the open editor instead of opening one with the new
  // state.
  for (Integer state : {-1, 0, 1}) {
    Windows.Editors.clear();
    Windows.VaultHides = state;
    Dm().actEditPasswordExecute(nullptr);
    ASSERT_FALSE(Windows.HideStates.empty());
    EXPECT_EQ(Windows.HideStates.back(), state);
  }
}

TEST_F(CommandsTest, NothingOpensWithoutADatabaseOrASignIn) {
  const Integer task = AddRow("TaskEvents");
  Dm().DatabaseState.CurrentTaskID = task;
  // The two conditions are tested one at a time: first signed out with the database connected,
  // then signed in again with the database disconnected. Neither case may open an editor or show a
  // message.
  Dm().SignInState().SignedIn = false;
  Dm().actEditTaskExecute(nullptr);
  EXPECT_TRUE(Windows.Editors.empty());
  Dm().SignInState().SignedIn = true;
  Disconnect(Dm());
  Dm().actEditTaskExecute(nullptr);
  Dm().actAddNewTaskExecute(nullptr);
  EXPECT_TRUE(Windows.Editors.empty());
  EXPECT_EQ(Windows.NewTasks, 0);
  EXPECT_TRUE(T.Dialogs.Messages.empty());
}

TEST_F(CommandsTest, EditCommandsFollowConnectionCurrentItemSignInAndRight) {
  // The action is held as a pointer to a member of Tdm, and the current item as a pointer to the
  // field the command reads. Null means that the command doesn't depend on a current item.
  struct {
    TAction* Tdm::*Action;
    Integer Right;
    Integer* Current;
  } const commands[] = {
      {&Tdm::actEditBookmark, RightEditBookmarks, &Dm().DatabaseState.CurrentBookmarkID},
      {&Tdm::actEditTask, RightEditTasks, &Dm().DatabaseState.CurrentTaskID},
      {&Tdm::actEditPassword, RightEditVault, &Dm().CurrentVaultItemID},
      {&Tdm::actAddNewTask, RightAddTasks, nullptr},
  };
  // In these rows Visible follows the right alone, while Enabled needs connection, sign-in, right
  // and a current item of 0 or more. A user with the right but nothing selected therefore sees a
  // greyed command: current -1 gives disabled but visible.
  struct {
    bool Connected, SignedIn, Right;
    Integer Current;
    bool Enabled, Visible;
  } const states[] = {
      {true, true, true, 0, true, true},      {true, true, true, 5, true, true},
      {true, true, true, -1, false, true},    {true, true, false, 5, false, false},
      {true, false, true, 5, false, true},    {false, true, true, 5, false, true},
      {false, false, false, -1, false, false},
  };
  for (const auto& command : commands) {
    TAction* action = Dm().*command.Action;
    for (const auto& s : states) {
      SCOPED_TRACE(UTF8Encode(action->Caption()) + " connected " + std::to_string(s.Connected) + " signed in " +
                   std::to_string(s.SignedIn) + " right " + std::to_string(s.Right) + " current " +
                   std::to_string(s.Current));
      // The connection is changed only where the row differs from the present state. The last row
      // leaves the database disconnected, so the first row of the next command connects it again.
      if (s.Connected != Dm().VxOrg().GetConnected()) {
        if (s.Connected)
          Dm().VxOrg().SetConnected(true);
        else
          Disconnect(Dm());
      }
      Dm().SignInState().SignedIn = s.SignedIn;
      SetRight(command.Right, s.Right);
      if (command.Current != nullptr) *command.Current = s.Current;
      // Runs the action's update handler by hand; Enabled and Visible are read only after it has
      // worked on the state set above.
      action->Update();
      // The new-task command has no current item.
      const bool enabled = command.Current == nullptr ? s.Connected && s.SignedIn && s.Right : s.Enabled;
      EXPECT_EQ(action->Enabled(), enabled);
      EXPECT_EQ(action->Visible(), s.Visible);
    }
    SetRight(command.Right, true);
  }
}

TEST_F(CommandsTest, ExportToICalNeedsExportAndCalendarAndOpensTheWizardAtStepSixty) {
  // The first row meets all four conditions and each other row takes away one of them. Here the
  // command is hidden as well as disabled, even when the right is there and only the sign-in or
  // the open Folders table is missing.
  struct {
    bool Export, Calendar, SignedIn, Folders, On;
  } const cases[] = {
      {true, true, true, true, true},    {false, true, true, true, false}, {true, false, true, true, false},
      {true, true, false, true, false},  {true, true, true, false, false},
  };
  for (const auto& c : cases) {
    SetRight(RightExport, c.Export);
    SetRight(RightAccessCalendar, c.Calendar);
    Dm().SignInState().SignedIn = c.SignedIn;
    Dm().Table("Folders").SetActive(c.Folders);
    Dm().actExportICAL->Update();
    EXPECT_EQ(Dm().actExportICAL->Enabled(), c.On);
    EXPECT_EQ(Dm().actExportICAL->Visible(), c.On);
  }
  // The last case left Folders closed, so the conditions are put back before the command is run.
  Dm().Table("Folders").SetActive(true);
  SetRight(RightExport, true);
  SetRight(RightAccessCalendar, true);
  Dm().SignInState().SignedIn = true;
  Dm().Settings.LastExportCSVListPath = u"/exports/";
  EXPECT_TRUE(Dm().actExportICAL->Execute());
  ASSERT_EQ(Windows.Wizards.size(), 1u);
  EXPECT_EQ(Windows.Wizards[0].first, 60);
  EXPECT_EQ(Windows.Wizards[0].second, u"/exports/");
  // Run directly without the right: nothing.
  SetRight(RightExport, false);
  // Calling the handler directly goes round the disabled action, so the handler must check the
  // right itself.
  Dm().actExportICALExecute(nullptr);
  EXPECT_EQ(Windows.Wizards.size(), 1u);
}

TEST_F(CommandsTest, DatabaseSearchWaitsForTheMailTransferAndNeedsASearchRight) {
  // Either search right is enough to show the command. A running mail transfer only disables it:
  // the fifth row is visible but not enabled.
  struct {
    bool Advanced, Simple, Mail;
    bool Enabled, Visible;
  } const cases[] = {
      {true, false, false, true, true},  {false, true, false, true, true},  {true, true, false, true, true},
      {false, false, false, false, false}, {true, true, true, false, true},
  };
  for (const auto& c : cases) {
    SetRight(RightSearchAdvancedSQL, c.Advanced);
    SetRight(RightSearchSimple, c.Simple);
    Dm().MailReceiving = c.Mail;
    Dm().actLaunchQuerySearcher->Update();
    EXPECT_EQ(Dm().actLaunchQuerySearcher->Enabled(), c.Enabled);
    EXPECT_EQ(Dm().actLaunchQuerySearcher->Visible(), c.Visible);
  }
  // The last case left the transfer flag set, which would keep the command disabled.
  Dm().MailReceiving = false;
  SetRight(RightSearchSimple, true);
  EXPECT_TRUE(Dm().actLaunchQuerySearcher->Execute());
  EXPECT_EQ(Windows.Searches, 1);
  EXPECT_EQ(ShortCutToText(Dm().actLaunchQuerySearcher->ShortCut()), u"F9");
  EXPECT_EQ(ShortCutToText(Dm().actAddNewTask->ShortCut()), u"Ctrl+Shift+T");
}

TEST_F(CommandsTest, NewTaskTaxRatesAndShutdownReachTheirWindows) {
  EXPECT_TRUE(Dm().actAddNewTask->Execute());
  EXPECT_EQ(Windows.NewTasks, 1);
  // The handler needs the Folders table open, not just a connection: with it closed, the count of
  // new tasks stays at 1.
  Dm().Table("Folders").SetActive(false);
  Dm().actAddNewTaskExecute(nullptr);
  EXPECT_EQ(Windows.NewTasks, 1);

  for (bool hints : {true, false}) {
    // The hint setting is read when the command runs and passed to the dialog, so a change between
    // two runs shows in the second.
    Dm().Settings.showhints = hints;
    Dm().actEditTaxRates->Execute();
    EXPECT_EQ(Windows.TaxRates.back(), hints);
  }
  Dm().actExitVx->Execute();
  EXPECT_EQ(Windows.MiniBarCloses, 1);
  // Every command can be found by its name.
  for (const char16_t* name : {u"actExitVx", u"actExportICAL", u"actLaunchQuerySearcher", u"actEditBookmark",
                               u"actEditTask", u"actAddNewTask", u"actEditPassword", u"actEditTaxRates"})
    EXPECT_NE(Dm().FindAction(name), nullptr) << UTF8Encode(name);
  // With no windows attached the commands have to do nothing. There is no value to check; reaching
  // the end of the test is the result.
  Dm().CommandWindows = nullptr;
  Dm().actExitVx->Execute();
  Dm().actEditTaxRates->Execute();
}

TEST_F(CommandsTest, CustomizingTheHomePageNeedsADatabaseAndASignIn) {
  const WideString message =
      u"Customization of the home page is only available when there's a database open and available.";
  Dm().CustomizeHomePage();
  EXPECT_EQ(Windows.HomePageDialogs, 1);
  EXPECT_TRUE(T.Dialogs.Messages.empty());

  // Signed out first, then signed in but disconnected. Each refusal shows the message once, which
  // makes the two messages expected below.
  Dm().SignInState().SignedIn = false;
  Dm().CustomizeHomePage();
  Dm().SignInState().SignedIn = true;
  Disconnect(Dm());
  Dm().CustomizeHomePage();
  EXPECT_EQ(Windows.HomePageDialogs, 1);
  ASSERT_EQ(T.Dialogs.Messages.size(), 2u);
  for (const auto& shown : T.Dialogs.Messages) {
    EXPECT_EQ(shown.first, TDataModuleMessage::Error);
    EXPECT_EQ(shown.second, message);
  }
}

// ---- FetchURL ----

TEST(FetchURLTest, OneShortReadAndItsStatusPassedOn) {
  TDataModuleUnderTest t;
  // Only 302 is changed, to 200. Other answers pass through as they are, among them 301 and the 0
  // that stands for no answer.
  struct {
    Integer Answer;
    Integer Result;
  } const cases[] = {{200, 200}, {302, 200}, {301, 301}, {404, 404}, {500, 500}, {0, 0}};
  for (const auto& c : cases) {
    Integer calls = 0;
    // The fake checks the request from inside the call, which is the only moment when the busy
    // cursor can be seen at depth 1. After FetchURL has returned, the depth must be 0 again.
    t.Dm.HttpGet = [&](TStream& Stream, const AnsiString& URL, const AnsiString& Headers, bool ReadOnce,
                       Integer BytesToRead) {
      ++calls;
      EXPECT_EQ(URL, "http://example.invalid/status?x=1");
      EXPECT_TRUE(Headers.empty());
      EXPECT_TRUE(ReadOnce);
      EXPECT_EQ(BytesToRead, 2048);
      EXPECT_EQ(t.Dialogs.BusyDepth, 1) << "the hourglass shows during the request";
      EXPECT_EQ(Stream.Size(), 0);
      // Fills the whole 2048 bytes asked for. A body that reaches the limit might invite a second
      // read, but calls must stay at 1.
      const std::string body(static_cast<std::size_t>(BytesToRead), 'x');
      Stream.WriteBuffer(body.data(), BytesToRead);
      return c.Answer;
    };
    EXPECT_EQ(t.Dm.FetchURL("http://example.invalid/status?x=1"), c.Result) << c.Answer;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.Dialogs.BusyDepth, 0);
  }
  // A failing request still puts the cursor back.
  t.Dm.HttpGet = [](TStream&, const AnsiString&, const AnsiString&, bool, Integer) -> Integer {
    throw std::runtime_error("broken");
  };
  // The exception is passed on to the caller, and the busy depth must still drop to 0 on that way
  // out.
  EXPECT_THROW(t.Dm.FetchURL("http://x/"), std::runtime_error);
  EXPECT_EQ(t.Dialogs.BusyDepth, 0);
}

TEST(FetchURLTest, AnAddressThatCannotBeReachedGivesZero) {
  TDataModuleUnderTest t;
  // The real GET: nothing listens on port 1 of the loopback address.
  EXPECT_EQ(t.Dm.FetchURL("http://127.0.0.1:1/"), 0);
  // Text that is no address at all ends in the same 0 as a refused connection, not in an
  // exception.
  EXPECT_EQ(t.Dm.FetchURL("not an address"), 0);
  EXPECT_EQ(t.Dialogs.BusyDepth, 0);
}

}  // namespace
