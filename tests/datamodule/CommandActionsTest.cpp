// The data module's action list over a database of the template: the
// catalogue of every command with its rule, checked against a model of the
// rules over random states; the update handlers' order and that they change
// nothing; the section, help, tool, manager and category commands; the
// recent-databases list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CommandFakes.h"
#include "DataModuleTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TestSupport.h"

namespace {

// The condition that enables an action, from no condition at all down to never. The switch in the
// random-state test turns each kind into the expected Enabled, so a new kind needs its case there
// as well.
enum TRuleKind { rkAlways, rkOpen, rkSigned, rkRight, rkLinked, rkNever };
// vkAsEnabled hides an action whenever it is disabled. vkByRight ties visibility to the user's
// right alone, so an action can be shown and disabled at once, as Add Bookmark is for a user with
// right 37 while the database is closed.
enum TVisibleKind { vkAsEnabled, vkByRight };

// One command as the tests expect it: the texts and key for the list test, the rule and right for
// the model. Right is 0 where the rule asks for none, and each vkByRight row names a right,
// because the model reads its visibility from that.
struct TCatalogueRow {
  const char* Name;
  const char16_t* Category;
  const char16_t* Caption;
  const char16_t* Hint;
  TShortCut Keys;
  TRuleKind Rule;
  Integer Right;
  TVisibleKind Visible;
  // The section whose being current checks the action; -1 for none.
  Integer CheckedSection;
};

// The character's code serves directly as the virtual key, which holds for digits because their
// key codes equal their character codes. A punctuation mark would not map this way.
constexpr TShortCut CtrlKey(char Key) { return ShortCut(static_cast<Word>(Key), scCtrl); }
// Function key codes run consecutively from VK_F1, hence the minus one: FKey(10) is VK_F1 + 9,
// which is F10, and FKey(1, scShift) is Shift+F1.
constexpr TShortCut FKey(Integer N, TShortCut Modifiers = scNone) {
  return ShortCut(static_cast<Word>(VK_F1 + N - 1), Modifiers);
}

// clang-format off
const TCatalogueRow Catalogue[] = {
    {"actGoToHome", u"Sections", u"Home", u"Home", CtrlKey('1'), rkAlways, 0, vkAsEnabled, 0},
    {"actGoToCalendar", u"Sections", u"Calendar", u"Calendar Events", CtrlKey('2'), rkRight, 1, vkAsEnabled, 1},
    {"actGoToContacts", u"Sections", u"Contacts", u"Contacts", CtrlKey('3'), rkRight, 2, vkAsEnabled, 2},
    {"actGoToTasks", u"Sections", u"Tasks", u"Tasks", CtrlKey('4'), rkRight, 3, vkAsEnabled, 3},
    {"actGoToNotes", u"Sections", u"Documents", u"Notes and Documents", CtrlKey('5'), rkRight, 4, vkAsEnabled, 4},
    {"actGoToJournal", u"Sections", u"Journal", u"Journal", CtrlKey('6'), rkRight, 5, vkAsEnabled, 5},
    {"actGoToNoteboard", u"Sections", u"Noteboard", u"Noteboard", CtrlKey('8'), rkRight, 8, vkAsEnabled, 6},
    {"actGoToPlanner", u"Sections", u"Planner", u"Year Planner", CtrlKey('7'), rkRight, 6, vkAsEnabled, 7},
    {"actGoToReports", u"Sections", u"Reports", u"Reports", scNone, rkRight, 10, vkAsEnabled, 8},
    {"actGoToMail", u"Sections", u"Messages", u"Mail Messages and Feed articles", CtrlKey('9'), rkRight, 9, vkAsEnabled, 9},
    {"actGoToBookmarks", u"Sections", u"Bookmarks", u"URLs and Web Site Bookmarks", CtrlKey('0'), rkRight, 7, vkAsEnabled, 10},
    {"actGoToPasswords", u"Sections", u"Vault", u"Passwords Manager", scNone, rkRight, 11, vkAsEnabled, 11},
    {"actGoToFinance", u"Sections", u"Finance", u"Finance and Spreadsheets", scNone, rkRight, 103, vkAsEnabled, 12},
    {"actGoToResources", u"Sections", u"Resources", u"Users and Resources", scNone, rkRight, 12, vkAsEnabled, 13},
    {"actGoToSearch", u"Sections", u"Search", u"", scNone, rkNever, 0, vkAsEnabled, -1},
    {"actLaunchScratchpad", u"Tools", u"Scratchpad", u"Quotations, Common Phrases, Signatures, Addresses..", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actLaunchIconLibrary", u"Tools", u"Icon Library", u"Manage Icon Library", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actLaunchFilesExplorer", u"Tools", u"Files Explorer", u"Launch File Explorer", FKey(10), rkAlways, 0, vkAsEnabled, -1},
    {"actManageMailRules", u"Common", u"Message Rules...", u"Manage Message Rules", scNone, rkRight, 85, vkAsEnabled, -1},
    {"actManageMailAccounts", u"Common", u"Manage Mail/RSS Accounts...", u"Add, Edit and Delete Message Accounts", scNone, rkRight, 84, vkAsEnabled, -1},
    {"actLaunchFlagMarkers", u"Tools", u"Flag Markers", u"", scNone, rkSigned, 0, vkAsEnabled, -1},
    {"actAppointmentCategories", u"Tools", u"Event Categories", u"", scNone, rkSigned, 0, vkAsEnabled, -1},
    {"actAppointmentTypes", u"Tools", u"Event Types", u"", scNone, rkSigned, 0, vkAsEnabled, -1},
    {"actTaskCategories", u"Tools", u"Task Categories", u"", scNone, rkSigned, 0, vkAsEnabled, -1},
    {"actTaskTypes", u"Tools", u"Task Types", u"", scNone, rkSigned, 0, vkAsEnabled, -1},
    {"actPlannerEventCategories", u"Tools", u"Planner Event Categories", u"", scNone, rkSigned, 0, vkAsEnabled, -1},
    {"actSettings", u"Tools", u"Settings and Preferences", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actCloseDatabase", u"Database", u"Close Current Database", u"", scNone, rkOpen, 0, vkAsEnabled, -1},
    {"actAddLinkedNote", u"Database", u"Add Linked Note", u"", scNone, rkLinked, 40, vkByRight, -1},
    {"actAddLinkedContact", u"Database", u"Add Linked Contact", u"", scNone, rkLinked, 34, vkByRight, -1},
    {"actAddLinkedJournal", u"Database", u"Add Linked Journal", u"", scNone, rkLinked, 43, vkByRight, -1},
    {"actAddLinkedNoteboard", u"Database", u"Add Linked Noteboard", u"", scNone, rkNever, 0, vkAsEnabled, -1},
    {"actAddLinkedAppointment", u"Database", u"Add Linked Event", u"", scNone, rkLinked, 31, vkByRight, -1},
    {"actAddLinkedTask", u"Database", u"Add Linked Task", u"", scNone, rkLinked, 28, vkByRight, -1},
    {"actAddLinkedMail", u"Database", u"Add Linked Mail Message", u"", scNone, rkLinked, 86, vkByRight, -1},
    {"actAddLinkedPassword", u"Database", u"Add Linked Vault Item", u"", scNone, rkNever, 0, vkAsEnabled, -1},
    {"actAddLinkedTransaction", u"Database", u"Add Linked Transaction", u"", scNone, rkLinked, 104, vkByRight, -1},
    {"actAddLinkedBookmark", u"Database", u"Add Linked Bookmark", u"", scNone, rkLinked, 37, vkByRight, -1},
    {"actAddLinkedResource", u"Database", u"Add Linked Resource", u"", scNone, rkLinked, 25, vkByRight, -1},
    {"actAddBookmark", u"Database", u"Add Bookmark", u"", scNone, rkRight, 37, vkByRight, -1},
    {"actAddMail", u"Database", u"Compose Mail Message", u"", scNone, rkRight, 86, vkByRight, -1},
    {"actThemeSetToHarlaxon", u"Theme", u"Harlaxon Dark Theme", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actThemeSetToHarlaxonLight", u"Theme", u"Harlaxon Light Theme", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actThemeSetWindows", u"Theme", u"Windows Theme", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actThemeCustom", u"Theme", u"Other Color...", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actChangeBaseFont", u"Theme", u"Change Base Font", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actChangeMenuFont", u"Theme", u"Change Menu and Toolbar Font", u"Change Menu and Toolbar Font", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actHelp", u"Help", u"Help...", u"", FKey(1), rkAlways, 0, vkAsEnabled, -1},
    {"actFeedback", u"Help", u"Getting Started", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actHarlaxonWebSite", u"Help", u"Harlaxon Online...", u"Harlaxon Online...", FKey(1, scShift), rkAlways, 0, vkAsEnabled, -1},
    {"actCustomerSupport", u"Help", u"Customer Support", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actAbout", u"Help", u"About Vellumix", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    {"actCheckForUpdates", u"Help", u"Check For Updates", u"", scNone, rkAlways, 0, vkAsEnabled, -1},
    // The calendar store's two commands.
    {"actDoNotDisturb", u"Tools", u"Do Not Disturb", u"Do Not Disturb - Reminder Alarms and Events are Enabled", scNone, rkSigned, 0, vkAsEnabled, -1},
    {"actAutoRefreshCalendar", u"Tools", u"Auto Refresh Calendar", u"", scNone, rkRight, 1, vkAsEnabled, -1},
};
// clang-format on

// The rights the rules name, which the random states grant or not.
constexpr Integer RuleRights[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 25, 28, 31, 34, 37, 40, 43, 84, 85, 86, 103, 104};

// Gives each test its own copy of the template database, connected and signed in as administrator,
// with both fakes plugged into the data module. Tests narrow the rights, close tables or move the
// section from there.
class CommandActionsTest : public ::testing::Test {
protected:
  // The data module gets only the addresses of the two fakes, which stay members of the fixture.
  // The fakes are plugged in after connecting and signing in, so their logs start empty.
  CommandActionsTest() {
    DatabaseFile = T.CopyOfTemplate("main.vxm");
    T.ConnectWithoutActivation(DatabaseFile);
    T.SignInAsAdministrator();
    Dm().LinkServices = &Links;
    Dm().CommandWindows = &Windows;
  }
  // Members are destroyed in reverse order of declaration, so the fakes go before T and the data
  // module inside it. Clearing the pointers here keeps the module from holding addresses of
  // destroyed objects while it shuts down.
  ~CommandActionsTest() override {
    Dm().LinkServices = nullptr;
    Dm().CommandWindows = nullptr;
  }

  Tdm& Dm() { return T.Dm; }
  // The cast gives null for a component that is not a TAction, so a caller that cannot be sure of
  // the name has to test the result.
  TAction* Action(const char* Name) { return dynamic_cast<TAction*>(Dm().FindAction(UTF8Decode(Name))); }
  // Every table object closed and the connection down, the sign-in left as
  // it is (a close would reset it).
  void CloseTables() {
    // The tables are closed before their connection goes down, and OpenTables takes the two steps
    // the other way round. Only the table objects and the connection change, so rights, section
    // and current item ids survive.
    for (const auto& table : Dm().Tables()) table->SetActive(false);
    Dm().VxOrg().SetConnected(false);
  }
  // The tables read through the connection, so it has to be up before the first of them is
  // activated.
  void OpenTables() {
    Dm().VxOrg().SetConnected(true);
    for (const auto& table : Dm().Tables()) table->SetActive(true);
  }
  // Every value of every table of the schema, as text.
  std::string Fingerprint() {
    // The text holds the table name and a colon, then one line per row with a bar after each
    // value. Rows come in the order the database returns them, so two prints are meant for
    // comparison within one test on the same file.
    std::string print;
    for (const TSchemaTable& table : SchemaTables()) {
      // Each table gets its own query object, which goes out of scope before the next table is
      // read.
      TPlixDBQuery query(&Dm().VxOrg());
      query.SetDatabaseName(Dm().VxOrg().DatabaseName());
      query.GetSQL().SetText(u"SELECT * FROM " + AnsiToWide(table.Name) + u";");
      query.Open();
      print += std::string(table.Name) + ":";
      for (; !query.GetEof(); query.Next()) {
        for (const TSchemaColumn& column : table.Columns) {
          // Columns whose declared type contains BLOB take no part, so equal prints speak for the
          // remaining columns only.
          if (std::string(column.Type).find("BLOB") != std::string::npos) continue;
          print += query.GetString(column.Name) + "|";
        }
        print += "\n";
      }
    }
    return print;
  }

  // Declared first so that it is built before the fakes and destroyed after them. The destructor
  // above relies on this order.
  TDataModuleUnderTest T;
  WideString DatabaseFile;
  TLoggedLinkServices Links;
  TLoggedCommandWindows Windows;
};

// Works in two directions: first from the catalogue to the list, then from the data module's
// components to the list, so neither a lost command nor an unregistered one goes by.
TEST_F(CommandActionsTest, EveryCommandOfTheCatalogueIsInTheListWithItsTexts) {
  TActionList* list = Dm().ActionList1;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Name(), "ActionList1");
  for (const TCatalogueRow& row : Catalogue) {
    SCOPED_TRACE(row.Name);
    TAction* action = Action(row.Name);
    // A missing action ends the test here, since the checks below dereference it.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->ActionList(), list);
    EXPECT_EQ(action->Category(), row.Category);
    EXPECT_EQ(action->Caption(), row.Caption);
    EXPECT_EQ(action->Hint(), row.Hint);
    EXPECT_EQ(action->ShortCut(), row.Keys);
    EXPECT_GE(action->ImageIndex(), 0);
    // Looking the key up has to lead back to this very action, so two commands sharing one
    // shortcut fail for at least one of them. F1 and Shift+F1 count as different keys because the
    // modifier is part of the shortcut.
    if (row.Keys != scNone) EXPECT_EQ(list->FindShortCut(row.Keys), action);
  }
  // Every action the data module has is in the list, with a category of
  // the toolbar customisation's.
  // "FullTextIndex" is the maintenance commands' (the Admin menu's), "Edit"
  // the clipboard commands'.
  const std::vector<WideString> categories = {u"Database", u"Tools",  u"Sections",      u"Theme",
                                              u"Help",     u"Common", u"FullTextIndex", u"Edit"};
  // Counts the actions among the data module's own components, whatever their class below
  // TCustomAction, for the comparison with the list's size after the loop.
  Integer actions = 0;
  for (Integer i = 0; i < Dm().ComponentCount(); ++i) {
    auto* action = dynamic_cast<TCustomAction*>(Dm().Components(i));
    if (action == nullptr) continue;
    ++actions;
    EXPECT_EQ(action->ActionList(), list) << action->Name();
    EXPECT_NE(std::find(categories.begin(), categories.end(), action->Category()), categories.end())
        << action->Name();
  }
  // Each counted action has been found to belong to the list, so equal numbers also rule out list
  // entries that are not components of the data module.
  EXPECT_EQ(list->ActionCount(), actions);
  // These commands are checked for presence only and have no catalogue row, so the rule model says
  // nothing about them. A name that is not found compares as null against the list and fails
  // without being dereferenced.
  for (const char* landed : {"actExitVx", "actExportICAL", "actLaunchQuerySearcher", "actEditBookmark", "actEditTask",
                             "actAddNewTask", "actEditPassword", "actEditTaxRates", "actNoteServerOn",
                             "actNoteServerOff", "actNoteServerState", "actOpenDatabase", "actCreateDatabase", "actSignIn",
                             "actSignOut"})
    EXPECT_EQ(Action(landed) != nullptr ? Action(landed)->ActionList() : nullptr, list) << landed;
}

// The rules against a model of them, over random states: open or not,
// signed in or not, a random set of rights, a random section with or
// without its current item.
TEST_F(CommandActionsTest, TheRulesHoldOverRandomStates) {
  // scripts/fuzz runs it long with seeds of its own.
  const char* seedText = std::getenv("VX_ACTION_RULES_FUZZ_SEED");
  // Both variables are optional: without them the test runs 160 rounds from seed 7001, the same
  // states each time.
  const char* roundsText = std::getenv("VX_ACTION_RULES_FUZZ_ROUNDS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 7001;
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 160;
  // A failure prints the seed, which is enough to replay the same run, together with the round
  // number traced further down.
  SCOPED_TRACE("seed " + std::to_string(seed));
  // The generator's sequence is fixed by the C++ standard, and the draws below take remainders
  // rather than library distributions, whose results may differ between implementations. One seed
  // therefore gives the same states everywhere, as long as the order of the draws stays as it is.
  std::mt19937 random(seed);
  TSignInState& signIn = Dm().SignInState();
  TDatabaseState& state = Dm().DatabaseState;
  // Mirrors the fixture, which starts with the tables open. If the two disagreed, the first round
  // could skip a switch it needs and the model would expect the wrong state.
  bool open = true;
  for (int round = 0; round < rounds; ++round) {
    // Open in about three rounds of four. The tables are touched only when this round's draw
    // differs from the last state, so a run of open rounds reopens nothing.
    const bool openNow = random() % 4 != 0;
    if (openNow != open) {
      if (openNow)
        OpenTables();
      else
        CloseTables();
      open = openNow;
    }
    signIn.SignedIn = random() % 3 != 0;
    // Cleared before the draw so that rights from the administrator sign-in or an earlier round do
    // not leak into this one.
    signIn.UserRights.fill(0);
    // Each right is granted by a draw of its own, in the slot three above its number: right 37 is
    // held in slot 40. A catalogue row with a new right needs that number in RuleRights too, or
    // the model would only meet it ungranted.
    for (const Integer right : RuleRights)
      if (random() % 2 == 0) signIn.UserRights[static_cast<std::size_t>(right) + 3] = 1;
    // Values 0 to 14. The last belongs to no CheckedSection in the catalogue, so with it all the
    // section actions are expected unchecked.
    Dm().CurrentSection = static_cast<Integer>(random() % 15);
    const Integer current = random() % 2 == 0 ? 5 : 0;
    // The ids left by earlier rounds are wiped in all places, so only the section drawn now can
    // have a current item.
    state.CurrentNoteID = state.CurrentNoteboardCellDBId = state.CurrentPlannerEventDBId = state.CurrentTaskID =
        state.CurrentContactID = state.CurrentBookmarkID = state.CurrentResID = state.CurrentFinanceTransID =
            state.CurrentMailID = 0;
    Links.JournalEntry = Links.CalendarEvent = 0;
    // Indexed by section number, giving the place where that section's current item id is kept.
    // Null marks a section without one: 0, 8, 11 and 14. The size has to match the remainder used
    // for the section draw.
    Integer* currentOf[15] = {nullptr,
                              &Links.CalendarEvent,
                              &state.CurrentContactID,
                              &state.CurrentTaskID,
                              &state.CurrentNoteID,
                              &Links.JournalEntry,
                              &state.CurrentNoteboardCellDBId,
                              &state.CurrentPlannerEventDBId,
                              nullptr,
                              &state.CurrentMailID,
                              &state.CurrentBookmarkID,
                              nullptr,
                              &state.CurrentFinanceTransID,
                              &state.CurrentResID,
                              nullptr};
    if (Integer* id = currentOf[Dm().CurrentSection]) *id = current;
    // Section 3 with a current id of 5 has an item to link to, and section 3 with 0 has none.
    // Section 8 has none even when 5 was drawn, because there is no place to store it.
    const bool hasItem = currentOf[Dm().CurrentSection] != nullptr && current > 0;

    // Runs the handlers once for the whole state. The rows below only read the results, so all of
    // them are judged against the same state.
    Dm().ActionList1->UpdateActions();
    for (const TCatalogueRow& row : Catalogue) {
      SCOPED_TRACE(std::string(row.Name) + " round " + std::to_string(round));
      // Rows without a right carry 0, which is not looked up. The rules of those rows do not use
      // this value.
      const bool right = row.Right > 0 && signIn.HasRight(row.Right);
      bool enabled = false;
      switch (row.Rule) {
        case rkAlways: enabled = true; break;
        case rkOpen: enabled = open; break;
        case rkSigned: enabled = open && signIn.SignedIn; break;
        case rkRight: enabled = open && signIn.SignedIn && right; break;
        // Unlike rkRight, this rule leaves out whether the database is open. CloseTables keeps the
        // sign-in and the ids, so a closed round with a current item still expects the link
        // commands to be enabled.
        case rkLinked: enabled = signIn.SignedIn && right && hasItem; break;
        case rkNever: enabled = false; break;
      }
      // With the right but no current item, a link command is expected visible and disabled. The
      // other rows are expected to vanish as soon as they are disabled.
      bool visible = row.Visible == vkByRight ? right : enabled;
      // Without a version page (the tests' build) there is no update check
      // to offer.
      if (std::string(row.Name) == "actCheckForUpdates") visible = !Dm().UpdateVersionPage.empty();
      TAction* action = Action(row.Name);
      EXPECT_EQ(action->Enabled(), enabled);
      EXPECT_EQ(action->Visible(), visible);
      // Rows with -1 make no claim about Checked, so their actions are not looked at here.
      if (row.CheckedSection >= 0) EXPECT_EQ(action->Checked(), Dm().CurrentSection == row.CheckedSection);
    }
  }
}

// Each update handler assigns Enabled, then Checked, then Visible, writes
// nothing and shows nothing, open or closed.
TEST_F(CommandActionsTest, UpdateHandlersAssignInOrderAndChangeNothing) {
  // A current task gives the link commands something to link to, so their handlers run through the
  // enabled case as well.
  Dm().CurrentSection = 3;
  Dm().DatabaseState.CurrentTaskID = 5;
  // Serves only as the identity under which the change callback is registered and removed again.
  TComponent client(nullptr);
  // Open has to come first, because the closed pass shuts the tables and nothing in this test
  // opens them again.
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "closed");
    if (!open) CloseTables();
    // The fingerprint reads through the connection, so it is taken only in the open pass and
    // compared again when that pass ends.
    const std::string before = open ? Fingerprint() : std::string();
    for (Integer i = 0; i < Dm().ActionList1->ActionCount(); ++i) {
      TCustomAction* action = Dm().ActionList1->Actions(i);
      if (!action->OnUpdate) continue;
      SCOPED_TRACE(action->Name());
      action->Update();
      // The values a normal update arrives at. They are what the second update has to restore
      // after all three have been turned over.
      const bool enabled = action->Enabled(), checked = action->Checked(), visible = action->Visible();
      // Every value turned over, so that each assignment shows as a change.
      action->SetEnabled(!enabled);
      action->SetChecked(!checked);
      action->SetVisible(!visible);
      std::vector<char> order;
      // The last values seen by the callback. They start at the turned-over values, so the first
      // callback compares against the state just before the second update.
      bool e = !enabled, c = !checked, v = !visible;
      // Each notification adds a letter for each property that differs from its last seen value
      // and then remembers the new values. An action that ends enabled was turned to disabled, so
      // its handler's assignment shows up as one E.
      action->RegisterClient(&client, [&] {
        if (action->Enabled() != e) order.push_back('E');
        if (action->Checked() != c) order.push_back('C');
        if (action->Visible() != v) order.push_back('V');
        e = action->Enabled();
        c = action->Checked();
        v = action->Visible();
      });
      action->Update();
      // The callback refers to variables of this loop pass by reference, so it must be gone before
      // they are.
      action->UnregisterClient(&client);
      EXPECT_EQ(action->Enabled(), enabled);
      EXPECT_EQ(action->Visible(), visible);
      // Handlers that leave Checked alone are allowed. For them the turned-over value is still
      // there after the update, which tells the two kinds apart and selects ECV or EV as the
      // expected order.
      const bool assignsChecked = action->Checked() == checked;
      EXPECT_EQ(std::string(order.begin(), order.end()), assignsChecked ? "ECV" : "EV");
      // Puts back the value the handler did not touch, so the action leaves this pass as it came.
      if (!assignsChecked) action->SetChecked(checked);
    }
    if (open) EXPECT_EQ(Fingerprint(), before);
  }
  // Checked after both passes, so it covers the handlers with the database open and closed alike.
  EXPECT_TRUE(T.Dialogs.Messages.empty());
  EXPECT_TRUE(T.Dialogs.Questions.empty());
  EXPECT_TRUE(Links.Log.empty());
  EXPECT_TRUE(Windows.Log.empty());
}

// The window layer's idle step runs the list's updates: nothing else is
// called here.
TEST_F(CommandActionsTest, TheIdleStepReachesTheUpdateHandlers) {
  VclTest::Begin();
  // Running the queue dry leads to the idle step. The first run has to enable the actions and the
  // second, after the tables close, has to disable them, so a single update at start would not be
  // enough.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Dm().actGoToCalendar->Enabled());
  EXPECT_TRUE(Dm().actCloseDatabase->Visible());
  CloseTables();
  VclTest::RunPostedMessages();
  EXPECT_FALSE(Dm().actGoToCalendar->Enabled());
  EXPECT_FALSE(Dm().actCloseDatabase->Visible());
  // Home is the section a new data module starts in, and its action stays checked without a
  // database.
  EXPECT_TRUE(Dm().actGoToHome->Checked());
  VclTest::End();
}

TEST_F(CommandActionsTest, WithoutADatabaseOnlyHomeAndTheSettingsStayOn) {
  CloseTables();
  Dm().ActionList1->UpdateActions();
  for (const TCatalogueRow& row : Catalogue) {
    // The category is a plain character pointer, so it is made a string first. Comparing the
    // pointers would compare addresses and not text.
    if (std::u16string(row.Category) != u"Sections") continue;
    const bool home = std::string(row.Name) == "actGoToHome";
    EXPECT_EQ(Action(row.Name)->Enabled(), home) << row.Name;
    EXPECT_EQ(Action(row.Name)->Visible(), home) << row.Name;
  }
  EXPECT_TRUE(Dm().actSettings->Enabled());
  EXPECT_TRUE(Dm().actSettings->Visible());
  // A user with the bookmark and compose rights still sees both commands,
  // disabled, once the database is closed.
  T.SignInAsAdministrator();
  Dm().SignInState().UserRights.fill(0);
  // Slots 40 and 89 hold rights 37 and 86. All the others were cleared on the line above, so
  // visibility can come from these two only.
  Dm().SignInState().UserRights[37 + 3] = Dm().SignInState().UserRights[86 + 3] = 1;
  Dm().ActionList1->UpdateActions();
  for (TAction* action : {Dm().actAddBookmark, Dm().actAddMail}) {
    EXPECT_TRUE(action->Visible()) << action->Name();
    EXPECT_FALSE(action->Enabled()) << action->Name();
  }
}

TEST_F(CommandActionsTest, AUserWithoutTheVaultRightNeverReachesTheVault) {
  // Slot 14 is right 11, the vault's. The administrator's other rights stay, so a refusal can only
  // come from this one.
  Dm().SignInState().UserRights[11 + 3] = 0;
  // Starts in Contacts, so that a refused switch can be told from a successful one by the section
  // number.
  Dm().CurrentSection = 2;
  Dm().ActionList1->UpdateActions();
  EXPECT_FALSE(Dm().actGoToPasswords->Visible());
  EXPECT_FALSE(Dm().actGoToPasswords->Execute());
  // The switch itself refuses too, whatever asks for it.
  Dm().SwitchToSection(11);
  // SwitchToSection was called directly, without the action in between, so the refusal has to come
  // from the switch itself.
  EXPECT_EQ(Dm().CurrentSection, 2);
  // With the right the command switches.
  Dm().SignInState().UserRights[11 + 3] = 1;
  // No update runs between granting the right and this call, so Execute has to go by the right as
  // it is now and not by the disabled state of the last update.
  EXPECT_TRUE(Dm().actGoToPasswords->Execute());
  EXPECT_EQ(Dm().CurrentSection, 11);
  Dm().ActionList1->UpdateActions();
  EXPECT_TRUE(Dm().actGoToPasswords->Checked());
  // The search command refuses even for an administrator, as its rkNever row says.
  EXPECT_FALSE(Dm().actGoToSearch->Execute());
}

TEST_F(CommandActionsTest, TheProtectedAndNoteboardLinksAreNeverOffered) {
  // A task is current and the administrator holds the rights, so nothing about the state itself
  // forbids a link. The resource command, enabled further down in the same state, serves as the
  // counterexample.
  Dm().CurrentSection = 3;
  Dm().DatabaseState.CurrentTaskID = 5;
  Dm().ActionList1->UpdateActions();
  for (TAction* action : {Dm().actAddLinkedPassword, Dm().actAddLinkedNoteboard}) {
    EXPECT_FALSE(action->Enabled()) << action->Name();
    EXPECT_FALSE(action->Visible()) << action->Name();
  }
  EXPECT_TRUE(Dm().actAddLinkedResource->Enabled());
  // Calls the handler directly, past the disabled action. It has to answer with the error message
  // and must not go on to ask about a link.
  Dm().actAddLinkedPasswordExecute(nullptr);
  EXPECT_EQ(T.Dialogs.Messages,
            (std::vector<std::pair<TDataModuleMessage, WideString>>{
                {TDataModuleMessage::Error, u"Unable to create a link to a protected area."}}));
  EXPECT_TRUE(T.Dialogs.Questions.empty()) << "no link prompt";
}

TEST_F(CommandActionsTest, HelpOpensTheTopicOfTheCurrentSection) {
  const char* topics[] = {"Introduction to the Home Page", "Introduction to Calendar", "Introduction to Contacts",
                          "Introduction to Tasks", "Introduction to Documents", "Introduction to Journals",
                          "Introduction to Noteboard", "Introduction to the Planner", "Introduction to Reports",
                          "Introduction to Messages", "Introduction to Bookmarks", "Introduction to Vault",
                          "Introduction to Finance", "Introduction to Resources", "Welcome", "Welcome"};
  // Runs parallel to the topics above. The last two numbers, 14 and 20, have no topic of their own
  // and fall back to Welcome.
  const Integer sections[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 20};
  for (std::size_t i = 0; i < std::size(sections); ++i) {
    // Emptied on each pass, so the comparison below sees this section's call alone and would
    // notice a second one.
    Links.Log.clear();
    Dm().CurrentSection = sections[i];
    EXPECT_TRUE(Dm().actHelp->Execute());
    EXPECT_EQ(Links.Log, TCallLog{std::string("help ") + topics[i]}) << sections[i];
  }
  Links.Log.clear();
  Dm().MakerWebAddress = "http://127.0.0.1:9/";
  Dm().MakerSupportAddress = "http://127.0.0.1:9/support/";
  Dm().actFeedback->Execute();
  Dm().actHarlaxonWebSite->Execute();
  Dm().actCustomerSupport->Execute();
  // Getting Started is a help topic, while the other two go to the browser with the addresses set
  // just above. The 0 is the browser target as the fake prints it.
  EXPECT_EQ(Links.Log, (TCallLog{"help Getting Started", "browser 0 http://127.0.0.1:9/",
                                 "browser 0 http://127.0.0.1:9/support/"}));
  Dm().actAbout->Execute();
  EXPECT_EQ(Windows.Log, TCallLog{"about Vellumix 1.2"});
}

TEST_F(CommandActionsTest, TheCategoryEditorsTakeTheirTablesTitlesAndButtons) {
  // Pairs each command with the line the fake writes for it. Planner events are the only ones
  // opened without the colour option, and none of the five asks for icons.
  const struct {
    TAction* Action;
    const char* Expected;
  } editors[] = {
      {Dm().actAppointmentCategories, "categories AppCategories \"Event Categories\" colour"},
      {Dm().actAppointmentTypes, "categories AppTypes \"Event Types\" colour"},
      {Dm().actTaskCategories, "categories TaskCategories \"Task Categories\" colour"},
      {Dm().actTaskTypes, "categories TaskTypes \"Task Types\" colour"},
      {Dm().actPlannerEventCategories, "categories PlannerCategories \"Planner Event Categories\""},
  };
  for (const auto& e : editors) {
    Windows.Log.clear();
    EXPECT_TRUE(e.Action->Execute());
    EXPECT_EQ(Windows.Log, TCallLog{e.Expected});
  }
  // Cancelled, the lookup caches stay; after OK they are read again.
  ASSERT_NE(Dm().LookupCache(0), nullptr);
  // Zero stands for a cancelled dialog. It is the fake's default too, so the five editors opened
  // in the loop have not dropped the caches either.
  Windows.CategoriesAnswer = 0;
  EXPECT_EQ(Dm().ShowCategoriesEditor("TaskTypes", u"Task Types", true, false), 0);
  EXPECT_NE(Dm().LookupCache(0), nullptr);
  Windows.CategoriesAnswer = 1;
  EXPECT_EQ(Dm().ShowCategoriesEditor("TaskTypes", u"Task Types", false, true), 1);
  // The non-zero answer has to drop the cache, which then reads as null here. The answer itself is
  // passed on to the caller in both cases.
  EXPECT_EQ(Dm().LookupCache(0), nullptr);
  // A closed table opens no editor.
  Windows.Log.clear();
  Dm().Table("AppTypes").SetActive(false);
  // The handler is shared by the category commands and takes its table from the sender, so the
  // action is passed even in a direct call.
  Dm().actCategoriesEditorExecute(Dm().actAppointmentTypes);
  EXPECT_TRUE(Windows.Log.empty());
}

TEST_F(CommandActionsTest, ManagersShowOnlyWhileTheirTablesAreOpen) {
  Integer rulesLoaded = 0;
  // The hook writes into the same log as the windows, so the comparison also proves the rules are
  // loaded before their manager is shown.
  Dm().Hooks.LoadMailRules = [&] {
    ++rulesLoaded;
    Windows.Log.push_back("load rules");
  };
  Dm().actManageMailRulesExecute(nullptr);
  Dm().actManageMailAccountsExecute(nullptr);
  Dm().actLaunchFlagMarkersExecute(nullptr);
  EXPECT_EQ(Windows.Log, (TCallLog{"load rules", "manager mail rules", "manager mail accounts", "manager flag markers"}));
  Windows.Log.clear();
  for (const char* table : {"EmailRules", "EmailAccounts", "FlagMarkers"}) Dm().Table(table).SetActive(false);
  Dm().actManageMailRulesExecute(nullptr);
  Dm().actManageMailAccountsExecute(nullptr);
  Dm().actLaunchFlagMarkersExecute(nullptr);
  EXPECT_TRUE(Windows.Log.empty());
  // Still one from the first call: with its table closed, the mail rules command skips the loading
  // as well as the window.
  EXPECT_EQ(rulesLoaded, 1);
  // The settings dialog.
  Dm().actSettings->Execute();
  // The fake answers the settings request with a null dialog, so this also shows that the command
  // copes with getting none.
  EXPECT_EQ(Windows.Log, TCallLog{"settings"});
}

TEST_F(CommandActionsTest, TheDatabaseCommandsRunTheirDialogs) {
  // Creating a database needs the defaults file in the System folder, so it is copied there before
  // the create command runs.
  std::filesystem::create_directories(T.Folder / "System");
  std::filesystem::copy_file(DefaultsTemplate(), T.Folder / "System/Defaults.ds4");
  EXPECT_TRUE(Dm().actOpenDatabase->Execute());
  ASSERT_EQ(T.Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(T.Dialogs.OpenDialogs[0].Title, u"Vellumix  - Open An Existing Database");
  EXPECT_TRUE(Dm().actCreateDatabase->Execute());
  ASSERT_EQ(T.Dialogs.FileDialogs.size(), 1u);
  EXPECT_EQ(T.Dialogs.FileDialogs[0].Title, u"Vellumix  - Create A New Database File");
  // A new database made by the command opens as a recent one does.
  const std::string made = T.Folder / "made.vxm";
  // With a file name as the dialog's answer, the next run of the command goes past the dialog and
  // makes the database.
  T.Dialogs.NewFileAnswer = UTF8Decode(made);
  Dm().actCreateDatabase->Execute();
  EXPECT_TRUE(Dm().DatabaseOpen());
  EXPECT_EQ(std::string(Dm().VxOrg().GetDatabaseFileName()), made);
  // Asserted because front() on an empty list would be undefined.
  ASSERT_GE(Dm().mruDatabases->Count(), 1);
  EXPECT_EQ(Dm().mruDatabases->Items().front(), UTF8Decode(made));
  // Closed here while the fakes are still plugged in, before the fixture's destructor clears them.
  Dm().CloseDatabase();
}

TEST_F(CommandActionsTest, ToolWindowsAreMadeOnceAndShownAgain) {
  for (int i = 0; i < 2; ++i) {
    Dm().actLaunchIconLibrary->Execute();
    Dm().actLaunchFilesExplorer->Execute();
    Dm().actLaunchScratchpad->Execute();
  }
  // Three windows are created and shown in the first pass and only shown in the second: three
  // create lines and six show lines.
  EXPECT_EQ(Windows.Log, (TCallLog{"create icon library", "show icon library", "create files explorer",
                                   "show files explorer", "create scratchpad", "show scratchpad", "show icon library",
                                   "show files explorer", "show scratchpad"}));
  // Each show is told the application's hint setting first.
  Dm().Settings.showhints = false;
  Dm().actLaunchIconLibrary->Execute();
  ASSERT_FALSE(Windows.Tools.empty());
  // The icon library was created first, so it is entry 0. It was shown twice with hints on and
  // once after they were switched off, with one value recorded per show.
  EXPECT_EQ(Windows.Tools[0]->Hints, (std::vector<bool>{true, true, false}));
}

TEST_F(CommandActionsTest, TheScratchpadIsNotShownWhenItsDatabaseFails) {
  std::filesystem::create_directories(Dm().Folders().DataFolder);
  // The stream is a temporary, so the file is written and closed when the statement ends, before
  // the database is opened.
  std::ofstream(Dm().Folders().DataFolder + "/Scratchpad.ds4") << "this is no database";
  ASSERT_FALSE(Dm().OpenCommonStuffDatabase());
  Dm().actLaunchScratchpad->Execute();
  // The empty log rules out creating the window as well as showing it.
  EXPECT_TRUE(Windows.Log.empty());
}

TEST_F(CommandActionsTest, ClosingTheDatabaseHidesTheSectionAccessPanel) {
  Dm().ActionList1->UpdateActions();
  ASSERT_TRUE(Dm().actCloseDatabase->Enabled());
  EXPECT_TRUE(Dm().actCloseDatabase->Execute());
  EXPECT_FALSE(Dm().Table("Folders").GetActive());
  // The log fixes the order too: the panel is hidden first, then the home window is posted its
  // message, then its header is repainted.
  EXPECT_EQ(Links.Log, (TCallLog{"hide access panel", "post home 1225", "repaint home header"}));
  // Closed, the command does nothing.
  Links.Log.clear();
  // The handler is called directly, since the action would be disabled by now, and it has to
  // notice for itself that nothing is open.
  Dm().actCloseDatabaseExecute(nullptr);
  EXPECT_TRUE(Links.Log.empty());
}

// ---- the recent-databases list ---------------------------------------------------

class RecentDatabasesTest : public ::testing::Test {
protected:
  // Unlike the fixture above, this one opens no database, so each test starts with none. The mail
  // check is logged together with the link services' calls, which makes its place in the sequence
  // visible.
  RecentDatabasesTest() {
    Dm().LinkServices = &Links;
    Dm().Hooks.StartCheckingMails = [this] { Links.Log.push_back("check mails " + Num(Dm().OneAccountToCheck)); };
  }
  // The database is closed while Links is still plugged in, because closing calls into it. Only
  // then is the pointer cleared, as Links is destroyed before T.
  ~RecentDatabasesTest() override {
    Dm().CloseDatabase();
    Dm().LinkServices = nullptr;
  }
  Tdm& Dm() { return T.Dm; }
  // Gives an empty text when no database is open, so one comparison checks both that a file is
  // open and which one.
  std::string OpenFile() { return Dm().DatabaseOpen() ? std::string(Dm().VxOrg().GetDatabaseFileName()) : ""; }

  TDataModuleUnderTest T;
  TLoggedLinkServices Links;
};

TEST_F(RecentDatabasesTest, ChoosingAnEntryOpensItInPlaceOfTheOpenOne) {
  const WideString first = T.CopyOfTemplate("first.vxm");
  const WideString second = T.CopyOfTemplate("second.vxm");
  // The list's click is the command the recent lists and the links use.
  ASSERT_TRUE(Dm().Hooks.OpenRecentDatabase);
  Dm().Hooks.OpenRecentDatabase(first);
  EXPECT_EQ(OpenFile(), UTF8Encode(first));
  EXPECT_EQ(Links.Log, (TCallLog{"section 0", "hide access panel", "post home 1225", "repaint home header"}));
  EXPECT_EQ(Dm().Settings.CurrentDatabaseFileName, first);
  // The open one again: nothing at all.
  Links.Log.clear();
  // Choosing the file that is already open has to leave the log empty: no section switch, no
  // hiding of the panel and no message to the home window.
  Dm().mruDatabases->OnClick(nullptr, first);
  EXPECT_TRUE(Links.Log.empty());
  EXPECT_EQ(OpenFile(), UTF8Encode(first));
  // Another one, with the mail check at open: every account.
  Dm().Settings.CheckMailAtOpen = true;
  // A leftover single-account choice. Opening has to reset it to -1, the value for every account,
  // before the check starts, and the hook logs the value it finds at that moment.
  Dm().OneAccountToCheck = 4;
  Dm().mruDatabasesClick(nullptr, second);
  EXPECT_EQ(OpenFile(), UTF8Encode(second));
  EXPECT_EQ(Links.Log.back(), "check mails -1");
  // The newest comes first, and the first file appears once although it was chosen twice.
  EXPECT_EQ(Dm().mruDatabases->Items(), (std::vector<WideString>{second, first}));
  // Closed, the same file opens again.
  Dm().CloseDatabase();
  Dm().Settings.CheckMailAtOpen = false;
  // The file name equals the last one opened, but none is open now, so the shortcut for the
  // current file must not apply.
  Dm().mruDatabasesClick(nullptr, second);
  EXPECT_EQ(OpenFile(), UTF8Encode(second));
  EXPECT_TRUE(T.Dialogs.Messages.empty());
}

TEST_F(RecentDatabasesTest, TheListKeepsTwentyWithTheLastOpenedFirst) {
  // Four more than the list holds. The names need no files behind them, as adding an entry opens
  // nothing.
  for (int i = 0; i < 24; ++i) Dm().mruDatabases->Add(UTF8Decode("/nowhere/old" + std::to_string(i) + ".vxm"));
  const WideString file = T.CopyOfTemplate("kept.vxm");
  Dm().mruDatabasesClick(nullptr, file);
  EXPECT_EQ(Dm().mruDatabases->Count(), 20);
  EXPECT_EQ(Dm().mruDatabases->Items().front(), file);
}

TEST_F(RecentDatabasesTest, AMissingFileIsOfferedForRemoval) {
  const WideString missing = UTF8Decode(std::string(T.Folder / "gone.vxm"));
  const WideString question =
      missing + u"\n\nThis database cannot be found. Would you like to remove it from the Recently Opened List?";
  // The refusal comes first and leaves the entry in the list. The second pass adds the same name
  // again, and a count of 0 after removal shows that no second copy was made.
  for (const bool remove : {false, true}) {
    Dm().mruDatabases->Add(missing);
    // The first button is the removing one, matching the order of the button texts compared below.
    T.Dialogs.Answers = {remove ? mrFirstButton : mrSecondButton};
    Dm().mruDatabasesClick(nullptr, missing);
    ASSERT_FALSE(T.Dialogs.Questions.empty());
    EXPECT_EQ(T.Dialogs.Questions.back().Kind, TDataModuleMessage::Error);
    EXPECT_EQ(T.Dialogs.Questions.back().Text, question);
    EXPECT_EQ(T.Dialogs.Questions.back().Buttons, (std::vector<WideString>{u"&Remove from List", u"Do &Not Remove"}));
    EXPECT_EQ(Dm().mruDatabases->Count(), remove ? 0 : 1);
    EXPECT_FALSE(Dm().DatabaseOpen());
  }
}

TEST_F(RecentDatabasesTest, AFileThatIsNoDatabaseLeavesNoneOpen) {
  const WideString first = T.CopyOfTemplate("first.vxm");
  Dm().mruDatabasesClick(nullptr, first);
  ASSERT_TRUE(Dm().DatabaseOpen());
  const std::string bad = T.Folder / "bad.vxm";
  std::ofstream(bad) << "not a database";
  Dm().mruDatabasesClick(nullptr, UTF8Decode(bad));
  // The open database is given up before the new file is tried, so after the failure none is open,
  // not the earlier one.
  EXPECT_FALSE(Dm().DatabaseOpen());
  EXPECT_FALSE(Dm().Table("Folders").GetActive());
  EXPECT_EQ(T.Dialogs.MessageTexts(), std::vector<WideString>{u"Unable to access the database."});
  // The failed file is not entered in the list, and the database opened before it keeps its place.
  EXPECT_EQ(Dm().mruDatabases->Items(), std::vector<WideString>{first});
}

}  // namespace
