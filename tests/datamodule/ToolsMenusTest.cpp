// The tools menu, its Run Report list read from a report-settings file, the
// paged mail-check menu over a database's accounts, and the window
// commands of the data module (a new browser window, opening a Jotlet, the
// recent lists, the shared date validation).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FocusHost.h"
#include "FolderTreeTestSupport.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/ToolbarLayouts.h"
#include "datamodule/uDM.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "tests/support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// "caption|image|tag", "-" for a separator, "caption>" for a sub-menu,
// "(off)" after a disabled item, "(hidden)" after a hidden one.
std::vector<std::string> ToolsMenuShown(TTBCustomItem* Menu) {
  std::vector<std::string> shown;
  for (Integer i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* item = Menu->Items(i);
    std::string text;
    // A sub-menu's text ends in ">" where another item has its tag, so a group is compared by
    // caption and image alone. Its own items are read by calling this again on the sub-menu.
    if (dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr)
      text = "-";
    else if (dynamic_cast<TSpTBXSubmenuItem*>(item) != nullptr)
      text = UTF8Encode(item->Caption()) + "|" + std::to_string(item->ImageIndex()) + ">";
    else
      text = UTF8Encode(item->Caption()) + "|" + std::to_string(item->ImageIndex()) + "|" +
             std::to_string(item->Tag());
    // The marks are added in this order, so an item both disabled and hidden ends in
    // "(off)(hidden)".
    if (!item->Enabled()) text += "(off)";
    if (!item->Visible()) text += "(hidden)";
    shown.push_back(text);
  }
  return shown;
}

// Right n is kept at index n + 3 of UserRights, so this loop fills indexes 4 to 304. The
// administrator and manager flags are not touched; a test that needs one sets it itself. The tests
// withdraw a right through the same offset, as in UserRights[20 + 3] = 0.
void GrantAll(Tdm& Dm) {
  TSignInState& state = Dm.SignInState();
  state.SignedIn = true;
  for (size_t right = 1; right <= 301; ++right) state.UserRights[right + 3] = 1;
}

// A data module signed in with rights 1 to 301, working in a folder of its own, with scripted
// dialogs in place of real ones so that a command that asks for a file or shows a message can run
// unattended.
class ToolsMenusTest : public ::testing::Test {
protected:
  ToolsMenusTest() {
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path()));
    Dm.Dialogs = &Dialogs;
    GrantAll(Dm);
  }
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // setting names the file. No menu is built here; a test must run the Run Report popup
  // afterwards.
  void WriteReports(const std::string& Text) {
    const std::string file = Folder / "reports.ini";
    std::ofstream(file) << Text;
    Dm.Settings.CurrentReportsFileName = UTF8Decode(file);
  }

  // Dm is declared last and so destroyed first: it holds a pointer to Dialogs and works in Folder,
  // and both must outlive it.
  TTestFolder Folder{"toolsmenus"};
  TScriptedDialogs Dialogs;
  Tdm Dm{nullptr};
};

TEST_F(ToolsMenusTest, ToolsMenuShowsRunReportAndAdminByRightAndStatus) {
  ASSERT_NE(Dm.ToolsSubmenuItem, nullptr);
  EXPECT_EQ(UTF8Encode(Dm.ToolsSubmenuItem->Caption()), "tools");
  Dm.ToolsSubmenuItem->DoPopup();
  ASSERT_GT(Dm.ToolsSubmenuItem->Count(), 0);
  EXPECT_EQ(UTF8Encode(Dm.ToolsSubmenuItem->Items(0)->Caption()), "Database Search");
  EXPECT_EQ(Dm.ToolsSubmenuItem->Items(0)->Action(), Dm.actLaunchQuerySearcher);
  EXPECT_TRUE(Dm.smiToolsRunReport->Visible());
  EXPECT_FALSE(Dm.smiAdmin->Visible()) << "neither administrator nor manager";
  // Two changes before one popup: the manager flag brings the Admin menu in, and the loss of right
  // 10 takes Run Report out. Visibility is worked out when the menu pops up, so DoPopup has to run
  // again before the items are read.
  Dm.SignInState().IsManager = true;
  Dm.SignInState().UserRights[10 + 3] = 0;
  Dm.ToolsSubmenuItem->DoPopup();
  EXPECT_TRUE(Dm.smiAdmin->Visible());
  EXPECT_FALSE(Dm.smiToolsRunReport->Visible());
  // A command that is not built yet shows no item; the new window's does.
  bool browserItem = false;
  // browserItem stays false when no item carries the action, so the check after the loop covers
  // both that the item exists and that it is visible.
  for (Integer i = 0; i < Dm.ToolsSubmenuItem->Count(); ++i) {
    TTBCustomItem* item = Dm.ToolsSubmenuItem->Items(i);
    if (item->Action() == Dm.actLaunchVxBrowser) browserItem = item->Visible();
    if (item->Action() == nullptr && dynamic_cast<TSpTBXSeparatorItem*>(item) == nullptr &&
        dynamic_cast<TSpTBXSubmenuItem*>(item) == nullptr)
      EXPECT_FALSE(item->Visible()) << UTF8Encode(item->Caption());
  }
  EXPECT_TRUE(browserItem);
}

TEST_F(ToolsMenusTest, RunReportListsReportsUnderTheirGroups) {
  // Six reports, of which four are to be listed. The table name is matched by case, so "events" in
  // report 3 finds no group, and report 4 is skipped for its Deleted state. Skipping does not
  // renumber: "Open tasks" keeps 5, the number of its ReportsDefs section, as its tag, although it
  // is second in its group.
  WriteReports(
      "[ReportsConfig]\nNumOfReports=6\n"
      "[ReportsDefs_1]\nState=\nReportName=Due today\nReportTable=Tasks\n"
      "[ReportsDefs_2]\nState=\nReportName=This week\nReportTable=Events\n"
      "[ReportsDefs_3]\nState=\nReportName=Lower case\nReportTable=events\n"
      "[ReportsDefs_4]\nState=Deleted\nReportName=Gone\nReportTable=Tasks\n"
      "[ReportsDefs_5]\nState=\nReportName=Open tasks\nReportTable=Tasks\n"
      "[ReportsDefs_6]\nState=\nReportName=All cards\nReportTable=Contacts\n");
  TSpTBXSubmenuItem menu(nullptr);
  Dm.smiToolsRunReportPopup(&menu);
  ASSERT_EQ(menu.Count(), 11) << "a group per granted right";
  EXPECT_EQ(ToolsMenuShown(&menu)[0], "Calendar Events|10>");
  EXPECT_EQ(ToolsMenuShown(menu.Items(0)), (std::vector<std::string>{"This week|39|2"}));
  EXPECT_EQ(ToolsMenuShown(menu.Items(1)), (std::vector<std::string>{"All cards|39|6"}));
  EXPECT_EQ(ToolsMenuShown(menu.Items(10)), (std::vector<std::string>{"Due today|39|1", "Open tasks|39|5"}));
  EXPECT_EQ(ToolsMenuShown(&menu)[2], "Finance Transactions|42>(hidden)") << "an empty group is hidden";

  // A run switches to the reports section and hands the number over.
  std::vector<Integer> runs;
  // The hook refers to a local list, so it must not be called after the test body has returned.
  // The item clicked below is the second of the last group, "Open tasks", hence the expected 5.
  Dm.Hooks.RunReport = [&](Integer N) { runs.push_back(N); };
  menu.Items(10)->Items(1)->Click();
  EXPECT_EQ(runs, std::vector<Integer>{5});

  // Without right 1 the events group is not made; without right 20 nothing.
  Dm.SignInState().UserRights[1 + 3] = 0;
  // The same menu is filled a second time. A count of 10, not 21, shows that the popup empties the
  // menu before it adds the groups, and Contacts moves up from index 1 to 0.
  Dm.smiToolsRunReportPopup(&menu);
  EXPECT_EQ(menu.Count(), 10);
  EXPECT_EQ(UTF8Encode(menu.Items(0)->Caption()), "Contacts");
  Dm.SignInState().UserRights[20 + 3] = 0;
  Dm.smiToolsRunReportPopup(&menu);
  EXPECT_EQ(menu.Count(), 0);
}

// Adds an open database with an EmailAccounts table. The base constructor has already set the
// folders, dialogs and rights when the connection is made.
class CheckMailMenuTest : public ToolsMenusTest {
protected:
  CheckMailMenuTest() {
    ConnectWithTables(Dm, Folder / "main.vxm", {});
    OpenTableWithFillerRow(Dm, "EmailAccounts");
  }
  // This body runs before the base class's members are destroyed, so the database is closed while
  // Dm and its folder still exist.
  ~CheckMailMenuTest() override { Disconnect(Dm); }
  // Adds one account and returns its id. The id is given by the table, so it is read after Post,
  // when the row has been stored.
  Integer AddAccount(const std::u16string& Name, Integer Order, bool Active, const char16_t* Host) {
    TPlixDBTable& accounts = Dm.Table("EmailAccounts");
    accounts.Append();
    accounts.SetWideString("Name", Name);
    accounts.SetInteger("AccountOrder", Order);
    accounts.SetBoolean("Active", Active);
    accounts.SetWideString("POP3Host", Host);
    accounts.Post();
    return static_cast<Integer>(accounts.GetLastAutoInc("id"));
  }
};

// The 45 accounts split into 19 + 20 + 6. The top level has 3 fixed entries, accounts 00 to 18, a
// separator and "More...", 24 in all; the next has accounts 19 to 38 and the same two closing
// entries; the last has 39 to 44, a separator and "Cancel".
TEST_F(CheckMailMenuTest, FortyFiveAccountsArePagedInLevelsOfTwenty) {
  for (int i = 0; i < 45; ++i) {
    char name[16];
    // Two digits make the order of the names the same as the order of adding. Accounts 03 to 44
    // share the order value 5, so the expected sequence holds by name as well as by insertion.
    std::snprintf(name, sizeof name, "Acc %02d", i);
    AddAccount(UTF8Decode(name), i < 3 ? i : 5, true, u"pop.example");
  }
  // Neither of these may be listed: one is inactive, the other has no host. The full top level
  // would still have 24 entries with them in it, but the last level would grow beyond its 6
  // accounts.
  AddAccount(u"Asleep", 0, false, u"pop.example");
  AddAccount(u"No host", 0, true, u"");
  TSpTBXSubmenuItem menu(nullptr);
  Dm.smiCheckMailPopup(&menu);
  std::vector<std::string> top = ToolsMenuShown(&menu);
  ASSERT_EQ(top.size(), 3u + 19u + 2u);
  EXPECT_EQ(menu.Items(0)->Action(), Dm.FindAction(u"actStartCheckingMails"));
  EXPECT_TRUE(menu.Items(0)->Options().Contains(tboDefault));
  EXPECT_EQ(menu.Items(0)->Tag(), -1);
  EXPECT_EQ(menu.Items(1)->Action(), Dm.actManageMailAccounts);
  EXPECT_EQ(top[2], "-");
  // The first 10 characters hold the caption and the image; the tag after them is left out because
  // it comes from the table. The first three accounts have images of their own, and the fourth has
  // -1.
  EXPECT_EQ(top[3].substr(0, 10), "Acc 00|26|");
  EXPECT_EQ(top[4].substr(0, 10), "Acc 01|45|");
  EXPECT_EQ(top[5].substr(0, 10), "Acc 02|52|");
  EXPECT_EQ(top[6].substr(0, 10), "Acc 03|-1|");
  EXPECT_EQ(top[22], "-");
  EXPECT_EQ(top[23], "More...|-1>");
  TTBCustomItem* more = menu.Items(23);
  ASSERT_EQ(more->Count(), 20 + 2);
  EXPECT_EQ(UTF8Encode(more->Items(0)->Caption()), "Acc 19");
  TTBCustomItem* deepest = more->Items(21);
  EXPECT_EQ(UTF8Encode(deepest->Caption()), "More...");
  std::vector<std::string> last = ToolsMenuShown(deepest);
  ASSERT_EQ(last.size(), 6u + 2u);
  EXPECT_EQ(last[0].substr(0, 6), "Acc 39");
  EXPECT_EQ(last[6], "-");
  EXPECT_EQ(last[7], "Cancel|-1|0");

  // A click checks that account alone.
  std::vector<Integer> checks;
  auto* check = static_cast<TAction*>(Dm.FindAction(u"actStartCheckingMails"));
  // The command's own update handler could disable or hide it again before the click, so it is
  // removed and the state set by hand. OnExecute is replaced too: no mail is fetched, and the
  // account number is noted at the moment a check would read it.
  check->OnUpdate = nullptr;
  check->SetEnabled(true);
  check->SetVisible(true);
  check->OnExecute = [&](TObject*) { checks.push_back(Dm.OneAccountToCheck); };
  menu.Items(3)->Click();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0], static_cast<Integer>(menu.Items(3)->Tag()));

  // Without right 80 the accounts are listed, disabled.
  Dm.SignInState().UserRights[80 + 3] = 0;
  Dm.smiCheckMailPopup(&menu);
  EXPECT_FALSE(menu.Items(3)->Enabled());
}

TEST_F(CheckMailMenuTest, ScreenshotOfTheToolsAndCheckMailMenus) {
  const char* folder = std::getenv("VX_SCREENSHOTS");
  // The skip leaves the test at once, so an ordinary run adds no accounts and writes no pictures.
  if (folder == nullptr) GTEST_SKIP() << "VX_SCREENSHOTS names no folder";
  fs::create_directories(folder);
  AddAccount(u"Home & Family", 0, true, u"pop.example");
  AddAccount(u"Work", 1, true, u"pop.example");
  AddAccount(u"Lists", 2, true, u"pop.example");
  TSpTBXSubmenuItem mail(nullptr);
  mail.SetCaption(u"Check Mail");
  mail.OnPopup = Dm.smiCheckMailPopup;
  EXPECT_TRUE(GrabMenuPopup(&mail, std::string(folder) + "/check-mail-menu.png"));
  // Set before the tools menu is drawn, because its Admin entry is hidden from a user who is
  // neither administrator nor manager.
  Dm.SignInState().IsAdministrator = true;
  EXPECT_TRUE(GrabMenuPopup(Dm.ToolsSubmenuItem, std::string(folder) + "/tools-menu.png"));
  EXPECT_TRUE(GrabMenuPopup(Dm.smiAdmin, std::string(folder) + "/tools-admin-menu.png"));
}

// A browser window that records being brought to the front and ignores the other calls. It writes
// to the factory's log, so the order of making and showing a window can be read from one list.
class TOneBrowser : public TSectionBrowser {
public:
  explicit TOneBrowser(std::vector<std::string>& Log) : FLog(Log) {}
  bool FindTab(Integer, bool) override { return false; }
  void ShowInFront() override { FLog.push_back("in front"); }
  void AddTab(const WideString&, bool) override {}
  void Navigate(const WideString&) override {}
  void CloseSectionTab(Integer) override {}

private:
  std::vector<std::string>& FLog;
};

// Reports no open windows, so a command has to ask for a new one. The factory owns what it makes,
// and the pointer returned by NewWindow is valid until the factory is destroyed. Log is declared
// before Made and so outlives the windows that refer to it.
class TBrowserFactory : public TSectionBrowsers {
public:
  std::vector<TSectionBrowser*> Windows() override { return {}; }
  TSectionBrowser* NewWindow() override {
    Log.push_back("new window");
    Made.push_back(std::make_unique<TOneBrowser>(Log));
    return Made.back().get();
  }
  std::vector<std::string> Log;
  std::vector<std::unique_ptr<TOneBrowser>> Made;
};

TEST_F(ToolsMenusTest, WindowCommandsAndRecentLists) {
  TBrowserFactory browsers;
  Dm.Browsers = &browsers;
  Dm.actLaunchVxBrowser->Execute();
  EXPECT_EQ(browsers.Log, (std::vector<std::string>{"new window", "in front"}));
  // The factory is a local and is gone before Dm, which belongs to the fixture, so the pointer is
  // taken back here.
  Dm.Browsers = nullptr;

  // Open Jotlet: the dialog as the command asks it; cancelled changes nothing.
  Dm.Settings.LastOpenJotletsPath = UTF8Decode(Folder.Path());
  Dm.actOpenJotlet->Execute();
  ASSERT_EQ(Dialogs.OpenDialogs.size(), 1u);
  EXPECT_EQ(UTF8Encode(Dialogs.OpenDialogs[0].Title), "Vellumix  - Open an Existing Jotlet");
  EXPECT_EQ(UTF8Encode(Dialogs.OpenDialogs[0].Filter), "Jotlet files (*.jtl)|*.jtl");
  EXPECT_EQ(Dialogs.OpenDialogs[0].InitialFolder, UTF8Decode(Folder.Path()));
  EXPECT_EQ(Dm.MRUJotlets->Count(), 0);
  // Chosen: its folder is remembered.
  fs::create_directories(Folder / "notes");
  const std::string note = Folder / "notes/Plan.jtl";
  std::ofstream(note) << "x";
  Dialogs.OpenFileAnswer = UTF8Decode(note);
  Dm.actOpenJotlet->Execute();
  // The remembered path keeps its closing slash.
  EXPECT_EQ(UTF8Encode(Dm.Settings.LastOpenJotletsPath), Folder / "notes/");

  Dm.mruDatabases->Add(u"/a.vxm");
  Dm.MRUJotlets->Add(u"/b.jtl");
  Dm.ClearRecentDatabases();
  EXPECT_EQ(Dm.mruDatabases->Count(), 0);
  // The one entry left is the Jotlet added above: clearing the databases must not reach the other
  // list.
  EXPECT_EQ(Dm.MRUJotlets->Count(), 1);
  Dm.ClearRecentJotlets();
  EXPECT_EQ(Dm.MRUJotlets->Count(), 0);

  // The date validation drops the text and keeps the flag.
  for (bool flag : {true, false}) {
    // Both arguments are passed in and read back. Trying both flag values catches a handler that
    // sets the flag to a fixed one.
    WideString error = u"Invalid date";
    bool raised = flag;
    Dm.dtDatePropertiesValidate(nullptr, u"31.02.", error, raised);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(raised, flag);
  }

  // The main toolbar's 28 commands, in order.
  const auto& names = MainToolbarCommands();
  ASSERT_EQ(names.size(), 28u);
  EXPECT_STREQ(names.front(), "actCreateDatabase");
  EXPECT_STREQ(names[5], "actLaunchVxBrowser");
  EXPECT_STREQ(names.back(), "actAddNewNote");
}

// Hidden items are listed like visible ones, so positions in the result match the indexes of
// Items.
std::vector<std::string> Captions(TTBCustomItem* Menu) {
  std::vector<std::string> captions;
  for (Integer i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* item = Menu->Items(i);
    captions.push_back(dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr ? "-" : UTF8Encode(item->Caption()));
  }
  return captions;
}

TEST_F(ToolsMenusTest, TheAdminMenuHoldsTheListFilesAndTheMaintenanceCommands) {
  Dm.SignInState().IsAdministrator = true;
  Dm.ToolsSubmenuItem->DoPopup();
  EXPECT_EQ(Captions(Dm.smiAdmin),
            (std::vector<std::string>{"Edit Email Whitelist", "Edit Email Blacklist", "Edit Message Defaults",
                                      "Edit DNSBL Servers", "-", "Manage Types, Categories, Flags",
                                      "Edit Contact Defaults", "Edit Note Editor Defaults", "Edit Messages White List",
                                      "Edit Messages Black List", "-", "Edit Research URLs",
                                      "Edit Advert Blocking Patterns", "-", "Build Complete Full Text Index (slow)",
                                      "Incremental Quick Index", "Delete Orphaned Records", "-",
                                      "Clear All Cookies and Cache", "Windows Internet Settings"}));
  // A tag is the number of the list file that the item opens. The two sub-menus below share out 0
  // to 12 between them without overlap, and items directly in the Admin menu carry numbers too,
  // such as 15 and 19.
  auto tags = [](TTBCustomItem* Menu) {
    std::vector<Integer> list;
    for (Integer i = 0; i < Menu->Count(); ++i) list.push_back(static_cast<Integer>(Menu->Items(i)->Tag()));
    return list;
  };
  EXPECT_EQ(tags(Dm.smiAdmin->Items(2)), (std::vector<Integer>{0, 1, 2, 3, 11, 12}));
  EXPECT_EQ(tags(Dm.smiAdmin->Items(6)), (std::vector<Integer>{4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Captions(Dm.smiAdmin->Items(7)), (std::vector<std::string>{"Date Stamp Formats", "Time Stamp Formats"}));
  EXPECT_EQ(Dm.smiAdmin->Items(0)->Tag(), 15);
  EXPECT_EQ(Dm.smiAdmin->Items(12)->Tag(), 19);
  EXPECT_FALSE(Dm.smiAdmin->Items(8)->Visible());
  EXPECT_FALSE(Dm.smiAdmin->Items(9)->Visible());
  // Every command of the types and categories menu exists now.
  TTBCustomItem* manage = Dm.smiAdmin->Items(5);
  ASSERT_EQ(manage->Count(), 11);
  for (Integer i = 0; i < manage->Count(); ++i) EXPECT_NE(manage->Items(i)->Action(), nullptr) << i;
  EXPECT_EQ(Dm.smiAdmin->Items(16)->Action(), Dm.actFixOrphanedRecords);
  EXPECT_EQ(Dm.smiAdmin->Items(18)->Action(), Dm.actClearDownloadCache);
  // A list item opens its file, made from its defaults.
  ASSERT_FALSE(fs::exists(Dm.ListFileName(4)));
  Dm.smiAdmin->Items(6)->Items(0)->Click();
  EXPECT_TRUE(fs::exists(Dm.ListFileName(4)));
}

TEST_F(ToolsMenusTest, TheCommandsThatNeverBecomeAvailableStayHidden) {
  for (TAction* action : {Dm.actHistoryBack, Dm.actHistoryForward, Dm.actHistoryClear, Dm.actRelatedLinksSettings,
                          Dm.actIESettings, Dm.actOpenRemoteDatabase}) {
    action->Update();
    EXPECT_FALSE(action->Enabled()) << UTF8Encode(action->Caption());
    EXPECT_FALSE(action->Visible()) << UTF8Encode(action->Caption());
  }
  // Nothing fills the history; were it filled, its commands would follow.
  Dm.ExecuteLinkHook("contact://1");
  EXPECT_TRUE(Dm.LinksHistory.empty());
  Dm.LinksHistory = {"contact://1", "contact://2"};
  // Positions count from 0, so 1 is the last of the two entries: there is one to go back to and
  // none ahead. Clearing sets the position to -1.
  Dm.LinksHistoryPosition = 1;
  Dm.actHistoryBack->Update();
  Dm.actHistoryForward->Update();
  EXPECT_TRUE(Dm.actHistoryBack->Visible());
  EXPECT_FALSE(Dm.actHistoryForward->Visible());
  Dm.actHistoryClear->Execute();
  EXPECT_TRUE(Dm.LinksHistory.empty());
  EXPECT_EQ(Dm.LinksHistoryPosition, -1);
}

TEST_F(ToolsMenusTest, TheMainToolbarCustomisationOffersTheMainCommands) {
  TSpTBXToolbar toolbar(nullptr);
  // No dialog is connected yet, so the command answers with a message. Once CustomizeToolbarDialog
  // is set, the same call hands over the toolbar and the command names.
  Dm.CustomizeMainToolbar(&toolbar);
  EXPECT_EQ(Dialogs.MessageTexts(),
            (std::vector<WideString>{u"The window \"Customize Toolbar\" is not available in this version of Vellumix."}));
  std::vector<const char*> offered;
  TSpTBXToolbar* customised = nullptr;
  Dm.CustomizeToolbarDialog = [&](TSpTBXToolbar* Toolbar, const std::vector<const char*>& Commands) {
    customised = Toolbar;
    offered = Commands;
  };
  Dm.CustomizeMainToolbar(&toolbar);
  EXPECT_EQ(customised, &toolbar);
  // This compares the char pointers, not the text, so it holds when the list's own pointers are
  // passed on.
  EXPECT_EQ(offered, MainToolbarCommands());
  // Every command offered exists.
  for (const char* name : offered) EXPECT_NE(Dm.FindAction(UTF8Decode(name)), nullptr) << name;
}

TEST_F(ToolsMenusTest, TheBrowserEngineGetsTheSandboxAndMediaBySetting) {
  std::vector<AnsiString> line = {"vellumix"};
  Dm.Settings.EnableMedia = false;
  Tdm::AddBrowserEngineSwitches(line, Dm.Settings);
  EXPECT_EQ(line, (std::vector<AnsiString>{"vellumix", "--enable-sandbox"}));
  // Starting from an empty line shows that the switches are appended to whatever is there. The
  // Flash setting is on as well and adds no switch.
  line = {};
  Dm.Settings.EnableMedia = true;
  Dm.Settings.EnablePPAPIFlash = true;
  Tdm::AddBrowserEngineSwitches(line, Dm.Settings);
  EXPECT_EQ(line, (std::vector<AnsiString>{"--enable-sandbox", "--enable-media-stream"}));
}

TEST_F(ToolsMenusTest, LockingTheToolbarsReachesEveryDockOfEveryWindow) {
  TForm first(nullptr, 0), second(nullptr, 0);
  // Each dock is owned by the form given to it, which frees it. The second form has two docks, so
  // a search that stopped at the first dock of a window would leave c unlocked.
  auto* a = new TSpTBXDock(&first);
  auto* b = new TSpTBXDock(&second);
  auto* c = new TSpTBXDock(&second);
  Dm.LockAllToolbars(true);
  EXPECT_FALSE(a->AllowDrag());
  EXPECT_FALSE(b->AllowDrag());
  EXPECT_FALSE(c->AllowDrag());
  Dm.LockAllToolbars(false);
  EXPECT_TRUE(a->AllowDrag());
  EXPECT_TRUE(c->AllowDrag());
}

}  // namespace
