// The data module's run-time menus over a database of the program's tables:
// the bookmarks menus (folders, recently visited, rights), the phrase menus
// of the scratchpad and the focused text input, the header's column menu,
// and the CSV export of a list read back by an independent CSV reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FocusHost.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// A menu's items as texts: "-" a separator, "{caption}" a label,
// "[caption]" a sub-menu, the caption of any other item.
std::vector<std::string> Describe(const TTBCustomItem& Menu) {
  // The list has one entry for each direct item, so two separators in a row show as two dashes.
  // Sub-menus appear by caption only; their own items are not followed.
  std::vector<std::string> items;
  for (Integer i = 0; i < Menu.Count(); ++i) {
    const TTBCustomItem* item = Menu.Items(i);
    switch (item->ItemKind()) {
      case ikSeparator: items.push_back("-"); break;
      case ikLabel: items.push_back("{" + U8(item->Caption()) + "}"); break;
      case ikSubmenu: items.push_back("[" + U8(item->Caption()) + "]"); break;
      default: items.push_back(U8(item->Caption())); break;
    }
  }
  return items;
}

// Searches the direct items for the exact caption and returns the first hit, or null. The item
// belongs to the menu, and the pointer is of no use once the menu has been rebuilt.
TTBCustomItem* FindItem(const TTBCustomItem& Menu, const WideString& Caption) {
  for (Integer i = 0; i < Menu.Count(); ++i)
    if (Menu.Items(i)->Caption() == Caption) return Menu.Items(i);
  return nullptr;
}

// Records what the dispatcher and the bookmarks menu ask of the program.
class TRecordingLinks : public TLinkServices {
public:
  void PopupThemeMenu() override {}
  void RunCommand(const AnsiString&) override {}
  void CustomizeHomePage() override {}
  void OpenRecentDatabase(const WideString&) override {}
  void RebuildHomePage() override {}
  void OpenJotletFile(const WideString&) override {}
  // One of two calls that leave a trace: links into the program end up in Sections, addresses for
  // a browser in Opened.
  void SwitchToSection(Integer Section) override { Sections.push_back(Section); }
  void ShowHelpTopic(const AnsiString&) override {}
  bool SectionWindowExists(Integer) override { return false; }
  bool SelectFolderNode(Integer, Integer) override { return false; }
  void SelectListItem(Integer, Integer) override {}
  void FocusSectionList(Integer) override {}
  void ShowCalendarEvent(TDateTime, Integer, bool) override {}
  void ShowJournalDate(TDateTime) override {}
  void GoToDocumentAnchor(const WideString&) override {}
  void RunDocumentQuickSearch(const WideString&) override {}
  void DialPhoneNumber(const AnsiString&) override {}
  void ComposeNewMail(const AnsiString&) override {}
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override { Opened.push_back({URL, Target}); }
  bool IsEmailAddressText(const AnsiString&) override { return false; }

  std::vector<Integer> Sections;
  std::vector<std::pair<AnsiString, Integer>> Opened;
};

// A menu item is filled by the data module's own popup handlers and then read back as text,
// without a pop-up window in most tests. The phrase tests below build on the same fixture.
class MenusTest : public ::testing::Test {
protected:
  // The filler row takes id 0. A menu tagged 0 means the top folder and a ParentId of 0 means no
  // parent, so a real folder with that id could not be told apart.
  MenusTest() {
    VclTest::Begin();
    ConnectWithTables(Dm(), T.Folder / "main.vxm", {"Folders", "Bookmarks"});
    // Ids count from 0: the first row of Folders is a filler.
    Dm().Table("Folders").Append();
    Dm().Table("Folders").Post();
    T.SignInAsAdministrator();
    Dm().LinkServices = &Links;
    Menu = std::make_unique<TSpTBXSubmenuItem>(nullptr);
  }
  // The menu and the host window go first, while the data module and the VCL test environment they
  // were used with are still there. Left to the members' own destruction, they would outlive
  // VclTest::End.
  ~MenusTest() override {
    Menu.reset();
    Host.reset();
    Disconnect(Dm());
    VclTest::End();
  }

  Tdm& Dm() { return T.Dm; }
  // Order decides the place among the folders of one parent. The tests give the top bookmarks
  // folder type 1100 and the folders below it 1101.
  Integer AddFolder(Integer ParentId, Integer FolderType, const WideString& Name, Integer Order) {
    TPlixDBTable& folders = Dm().Table("Folders");
    folders.Append();
    folders.SetInteger("ParentId", ParentId);
    folders.SetInteger("FolderType", FolderType);
    folders.SetWideString("Name", Name);
    folders.SetInteger("order", Order);
    folders.Post();
    return static_cast<Integer>(folders.GetLastAutoInc("id"));
  }
  Integer AddBookmark(Integer FolderId, const WideString& Title, const WideString& URL, TDateTime LastVisit = 0) {
    TPlixDBTable& bookmarks = Dm().Table("Bookmarks");
    bookmarks.Append();
    bookmarks.SetInteger("FolderId", FolderId);
    bookmarks.SetWideString("Title", Title);
    bookmarks.SetWideString("URL", URL);
    // A visit of 0 leaves the field unset rather than storing a date, which is how a bookmark that
    // was never visited is made.
    if (LastVisit != 0) bookmarks.SetDateTime("LastVisit", LastVisit);
    bookmarks.Post();
    return static_cast<Integer>(bookmarks.GetLastAutoInc("id"));
  }
  // The menu opened for that folder tag and browser target.
  std::vector<std::string> Open(Integer Tag, Integer Target = 1003, const WideString& Caption = u"Bookmarks") {
    // The tag chooses the content: 0 the top folder, -3 the recently visited list, any other value
    // the folder with that id. The help context carries the browser target and the caption the
    // folder's name; the handler reads them, so they are set before it is called.
    Menu->SetTag(Tag);
    Menu->SetHelpContext(Target);
    Menu->SetCaption(Caption);
    Dm().sbmGoToURLsPopup(Menu.get());
    return Describe(*Menu);
  }
  // The host is made at first use, so tests that need no focus open no window.
  TFocusHost& Focus() {
    if (!Host) Host = std::make_unique<TFocusHost>();
    return *Host;
  }

  TDataModuleUnderTest T;
  TRecordingLinks Links;
  std::unique_ptr<TSpTBXSubmenuItem> Menu;
  std::unique_ptr<TFocusHost> Host;
};

// The first 50 characters are the 26 small letters and A to X, so a cut caption ends in "X" before
// its dots.
const WideString Sixty = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXyz12345678";

TEST_F(MenusTest, TheTopFolderShowsRecentThenAddThenBookmarksByTitleThenSubFoldersInOrder) {
  // Beta has order 1 and Alpha order 2, so Beta must come first although it was made later and
  // sorts after Alpha by name. "Deeper" and "Elsewhere" belong to sub-folders and must not appear
  // at the top.
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  const Integer alpha = AddFolder(top, 1101, u"Alpha", 2);
  const Integer beta = AddFolder(top, 1101, u"Beta", 1);
  AddFolder(alpha, 1101, u"Deeper", 1);
  AddBookmark(top, u"Zeta", u"http://zeta.example/");
  AddBookmark(top, WideString(), u"http://untitled.example/");
  AddBookmark(top, Sixty, u"http://long.example/");
  AddBookmark(beta, u"Elsewhere", u"http://elsewhere.example/");
  ASSERT_EQ(Sixty.size(), 60u);

  // Bookmarks are sorted by title, not by the caption shown. The empty title comes first although
  // its address is displayed, and "abc..." stands before "Zeta", so capitals don't sort ahead of
  // small letters.
  const std::vector<std::string> expected = {"[Recently Visited]", "-", "Add a new bookmark in Root Folder", "-",
                                             "http://untitled.example/", U8(Sixty.substr(0, 50)) + "...", "Zeta",
                                             "-", "[Beta]", "[Alpha]", "-", "Cancel"};
  EXPECT_EQ(Open(0), expected);

  // Every item carries the browser target; bookmarks their URL, id and image.
  for (Integer i = 0; i < Menu->Count(); ++i) EXPECT_EQ(Menu->Items(i)->HelpContext(), 1003) << i;
  TTBCustomItem* zeta = FindItem(*Menu, u"Zeta");
  ASSERT_NE(zeta, nullptr);
  EXPECT_EQ(zeta->Hint(), u"http://zeta.example/");
  EXPECT_EQ(zeta->ImageIndex(), 29);
  EXPECT_TRUE(zeta->Options().Contains(tboShowHint));
  TTBCustomItem* add = FindItem(*Menu, u"Add a new bookmark in Root Folder");
  ASSERT_NE(add, nullptr);
  // The add item carries the id of the folder to add to, here the top folder's own id and not the
  // 0 its menu was opened with.
  EXPECT_EQ(add->Tag(), top);
  EXPECT_EQ(FindItem(*Menu, u"Recently Visited")->Tag(), -3);
  EXPECT_EQ(FindItem(*Menu, u"Recently Visited")->ImageIndex(), 9);
  EXPECT_EQ(FindItem(*Menu, u"Alpha")->Tag(), alpha);
  EXPECT_EQ(FindItem(*Menu, u"Alpha")->ImageIndex(), 23);
  // A sub-menu's items are drawn from the list the sub-menu names.
  ASSERT_NE(Dm().ImageListFolders, nullptr);
  EXPECT_EQ(FindItem(*Menu, u"Alpha")->SubMenuImages(), static_cast<TCustomImageList*>(Dm().ImageListFolders));
  EXPECT_EQ(FindItem(*Menu, u"Recently Visited")->SubMenuImages(), Dm().ImageListSmall);

  // A sub-folder opens with its name as a large label and no recent list.
  TTBCustomItem* betaMenu = FindItem(*Menu, u"Beta");
  // A sub-menu is filled only when it opens, from the tag and caption that the parent menu gave
  // it.
  betaMenu->DoPopup();
  // The separator after the bookmarks and the one before Cancel are both there even when no
  // sub-folder stands between them. Alpha below shows the same for a folder without bookmarks.
  EXPECT_EQ(Describe(*betaMenu), (std::vector<std::string>{"{Beta}", "Add a new bookmark in Beta", "-", "Elsewhere",
                                                           "-", "-", "Cancel"}));
  EXPECT_EQ(betaMenu->Items(0)->FontSettings().Size, 135);
  EXPECT_EQ(betaMenu->Items(1)->Tag(), beta);
  // The browser target is handed down to the items of a sub-menu, so a bookmark at a deeper level
  // opens in the same place.
  EXPECT_EQ(betaMenu->Items(3)->HelpContext(), 1003);
  FindItem(*Menu, u"Alpha")->DoPopup();
  EXPECT_EQ(Describe(*FindItem(*Menu, u"Alpha")),
            (std::vector<std::string>{"{Alpha}", "Add a new bookmark in Alpha", "-", "-", "[Deeper]", "-", "Cancel"}));

  // Opening again rebuilds rather than adds.
  EXPECT_EQ(Open(0), expected);
}

TEST_F(MenusTest, CaptionsAreCutAfterFiftyCharacters) {
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  // A title of exactly 50 stays whole and one of 51 is cut to 50 with dots added. An address shown
  // in place of a title follows the same rule.
  struct {
    WideString Title;
    WideString URL;
    WideString Caption;
  } const cases[] = {
      {Sixty.substr(0, 50), u"http://a/", Sixty.substr(0, 50)},
      {Sixty.substr(0, 51), u"http://b/", Sixty.substr(0, 50) + u"..."},
      {Sixty, u"http://c/", Sixty.substr(0, 50) + u"..."},
      {WideString(), u"http://" + Sixty + u"/", (u"http://" + Sixty).substr(0, 50) + u"..."},
      // A character of two code units at the cut is kept whole or not at all.
      {Sixty.substr(0, 49) + u"\U0001F600tail", u"http://d/", Sixty.substr(0, 49) + u"..."},
  };
  // In the last case the two code units of the emoji are the 50th and 51st. A plain cut at 50
  // would leave half a character, so 49 are kept.
  for (const auto& c : cases) AddBookmark(top, c.Title, c.URL);
  Open(0);
  // Items are found by their hint, the address, since the second and third case give the same
  // caption.
  for (const auto& c : cases) {
    bool found = false;
    for (Integer i = 0; i < Menu->Count(); ++i)
      if (Menu->Items(i)->Hint() == c.URL) {
        found = true;
        EXPECT_EQ(U8(Menu->Items(i)->Caption()), U8(c.Caption));
      }
    EXPECT_TRUE(found) << U8(c.URL);
  }
}

TEST_F(MenusTest, RecentlyVisitedReachesFromSixtyDaysAgoToTomorrowNewestFirst) {
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  const Integer sub = AddFolder(top, 1101, u"Sub", 1);
  // Both bounds are counted from midnight and both are included: today - 60 and today + 1 are
  // listed. The first row, at today - 60.01, falls just short, and tomorrow noon, at today + 1.5,
  // lies beyond the end.
  TDateTime today = Date();
  for (;;) {
    AddBookmark(top, u"too old", u"http://1/", today - 61 + 0.99);
    AddBookmark(sub, u"sixty days", u"http://2/", today - 60);
    AddBookmark(top, u"this morning", u"http://3/", today + 0.25);
    AddBookmark(sub, u"three days", u"http://4/", today - 3 + 0.6);
    AddBookmark(top, u"tomorrow", u"http://5/", today + 1);
    AddBookmark(top, u"tomorrow noon", u"http://6/", today + 1.5);
    AddBookmark(top, u"never", u"http://7/");
    // The list takes bookmarks from both folders and leaves out the one without a visit.
    const std::vector<std::string> shown = Open(-3, 7, u"Recently Visited");
    // A run across midnight starts again.
    if (Date() != today) {
      today = Date();
      // The table is closed while the script deletes its rows and opened again before new ones are
      // added, so the next round starts from an empty table and the new date.
      Dm().Table("Bookmarks").SetActive(false);
      RunScript(Dm().VxOrg(), u"DELETE FROM Bookmarks;");
      Dm().Table("Bookmarks").SetActive(true);
      continue;
    }
    // This menu has a label but no item for adding a bookmark, and no sub-folders.
    EXPECT_EQ(shown, (std::vector<std::string>{"{Recently Visited}", "tomorrow", "this morning", "three days",
                                               "sixty days", "-", "Cancel"}));
    break;
  }
  EXPECT_EQ(FindItem(*Menu, u"tomorrow")->HelpContext(), 7);
}

TEST_F(MenusTest, WithoutADatabaseOnlyOpenAndCreateAreOffered) {
  // The folder exists before the disconnect, so the short menu comes from the missing connection
  // and not from missing data.
  AddFolder(0, 1100, u"Bookmarks", 1);
  Disconnect(Dm());
  EXPECT_EQ(Open(0), (std::vector<std::string>{"Open Database", "Create Database", "-"}));
  EXPECT_EQ(Menu->Items(0)->HelpContext(), 1003);
}

TEST_F(MenusTest, RightsAndGrantedFoldersLimitTheMenu) {
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  const Integer granted = AddFolder(top, 1101, u"Granted", 1);
  AddFolder(top, 1101, u"Hidden", 2);
  AddBookmark(top, u"Top bookmark", u"http://top/");

  // Without "Access Bookmarks" nothing is listed.
  Dm().SignInState().UserRights[7 + 3] = 0;
  EXPECT_TRUE(Open(0).empty());
  Dm().SignInState().UserRights[7 + 3] = 1;

  // Nobody signed in: nothing either.
  Dm().SignInState().SignedIn = false;
  EXPECT_TRUE(Open(0).empty());
  Dm().SignInState().SignedIn = true;

  // A user who is no administrator sees only the folders granted to him.
  Dm().SignInState().IsAdministrator = false;
  // The top folder itself isn't granted, and then the granted folder below it can't be reached
  // from the top menu either.
  Dm().SignInState().GrantedFolders = {granted};
  EXPECT_TRUE(Open(0).empty());
  EXPECT_TRUE(Open(-3).empty());
  // With the top folder granted its bookmarks appear, but "Hidden" is still left out, because
  // sub-folders are checked one by one.
  Dm().SignInState().GrantedFolders = {granted, top};
  EXPECT_EQ(Open(0), (std::vector<std::string>{"[Recently Visited]", "-", "Add a new bookmark in Root Folder", "-",
                                               "Top bookmark", "-", "[Granted]", "-", "Cancel"}));
  // The result is the place in GrantedFolders, so top, the second entry, gives 1. Access is there
  // from 0 up, and -1 means none.
  EXPECT_EQ(Dm().UserFolderIndex(top), 1);
  EXPECT_EQ(Dm().UserFolderIndex(granted), 0);
  EXPECT_EQ(Dm().UserFolderIndex(granted + 100), -1);
  Dm().SignInState().IsAdministrator = true;
  // An administrator gets 0 even for a folder that isn't in the list.
  EXPECT_EQ(Dm().UserFolderIndex(granted + 100), 0);
}

// The file holds nothing but the filler row, and the result has no items at all, not even Cancel.
TEST_F(MenusTest, ADatabaseWithoutABookmarksFolderGivesAnEmptyMenu) { EXPECT_TRUE(Open(0).empty()); }

TEST_F(MenusTest, ChoosingABookmarkRunsItsLinkOrOpensItInTheTargetBrowser) {
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  AddBookmark(top, u"Outside", u"http://example.com/page?a=1");
  // A link into the program: it must go to the section switch with number 1 and leave the count of
  // opened addresses at 1.
  AddBookmark(top, u"Calendar", u"section://1");
  Open(0, 1004);
  FindItem(*Menu, u"Outside")->Click();
  ASSERT_EQ(Links.Opened.size(), 1u);
  EXPECT_EQ(Links.Opened[0].first, "http://example.com/page?a=1");
  EXPECT_EQ(Links.Opened[0].second, 1004);
  FindItem(*Menu, u"Calendar")->Click();
  EXPECT_EQ(Links.Opened.size(), 1u);
  EXPECT_EQ(Links.Sections, std::vector<Integer>{1});
}

TEST_F(MenusTest, AddingABookmarkHereRemembersTheFolderAndRunsTheAddCommand) {
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  const Integer sub = AddFolder(top, 1101, u"Reading", 1);
  Integer runs = 0;
  // The real handler is replaced by one that checks from inside that the folder is already
  // remembered when the command runs. If the order were reversed, the new bookmark would go to the
  // folder used before.
  TAction* add = Dm().actAddBookmark;
  add->OnExecute = [&](TObject*) {
    ++runs;
    EXPECT_EQ(Dm().DatabaseState.LastBookmarkFolderId, sub);
  };
  Open(0);
  TTBCustomItem* reading = FindItem(*Menu, u"Reading");
  reading->DoPopup();
  FindItem(*reading, u"Add a new bookmark in Reading")->Click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Dm().AddURLHereCaption, u"Add a new bookmark in Reading");
  // The handler refers to local variables of this test, so it is taken off before they go.
  add->OnExecute = nullptr;
  // Without the command's handler the folder is still remembered.
  FindItem(*Menu, u"Add a new bookmark in Root Folder")->Click();
  EXPECT_EQ(Dm().DatabaseState.LastBookmarkFolderId, top);
}

TEST_F(MenusTest, ScreenshotOfTheBookmarksAndPhraseMenus) {
  // Runs only when the variable names a folder for the pictures; otherwise the test is skipped and
  // nothing is written.
  const char* folder = std::getenv("VX_SCREENSHOTS");
  if (folder == nullptr) {
    GTEST_SKIP() << "VX_SCREENSHOTS names no folder";
  }
  std::filesystem::create_directories(folder);
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  const Integer reading = AddFolder(top, 1101, u"Reading", 1);
  AddFolder(top, 1101, u"Tools", 2);
  AddBookmark(top, u"Example pages", u"http://example.com/");
  AddBookmark(top, Sixty, u"http://long.example/");
  AddBookmark(reading, u"A paper", u"http://paper.example/");
  // Here a real pop-up is shown and the menu has to fill itself as it opens, so the handler is
  // attached instead of being called as in Open.
  Menu->OnPopup = [this](TObject* Sender) { Dm().sbmGoToURLsPopup(static_cast<TTBCustomItem*>(Sender)); };
  Menu->SetTag(0);
  EXPECT_TRUE(GrabMenuPopup(Menu.get(), std::string(folder) + "/bookmarks-menu.png"));
  Menu->SetTag(reading);
  Menu->SetCaption(u"Reading");
  EXPECT_TRUE(GrabMenuPopup(Menu.get(), std::string(folder) + "/bookmarks-submenu.png"));

  ASSERT_TRUE(Dm().OpenCommonStuffDatabase());
  TPlixDBTable& phrases = Dm().PhraseProperties();
  // The phrase is stored in the top phrase folder, found by its type 900, so that it shows at the
  // first level of the menu.
  ASSERT_TRUE(Dm().PhraseFolders().Locate("FolderType", Variant(900), {}));
  phrases.Append();
  phrases.SetInteger("FolderId", Dm().PhraseFolders().GetInteger("id"));
  phrases.SetInteger("Position", 1);
  phrases.SetWideString("Author", u"Kind regards");
  phrases.SetWideMemo("DocumentBody", u"Kind regards, and thank you.");
  phrases.Post();
  // The phrase menu offers its phrases only while a text input has the focus, so the edit box is
  // focused before the picture is taken.
  Focus().Focus(Focus().Edit);
  auto phraseMenu = std::make_unique<TSpTBXSubmenuItem>(nullptr);
  phraseMenu->OnPopup = [this](TObject* Sender) { Dm().sbmInsCommonPhrasePopup(static_cast<TTBCustomItem*>(Sender)); };
  EXPECT_TRUE(GrabMenuPopup(phraseMenu.get(), std::string(folder) + "/phrase-menu.png"));
}

// Random bookmark folders, bookmarks, visits and grants: every folder's menu
// against a model of the rules.
TEST_F(MenusTest, RandomFoldersShowAsTheirModel) {
  const char* seedText = std::getenv("VX_BOOKMARK_MENU_SEED");
  const char* roundsText = std::getenv("VX_BOOKMARK_MENU_ROUNDS");
  // Without the variables the run is repeatable: seed 4242 and two rounds. The seed and round are
  // part of every failure message in the loop, so a failing case can be run again.
  const unsigned seed =
      seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 4242u;
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 2;
  std::mt19937 random(seed);
  struct TModelFolder {
    Integer Id, Parent, Order;
    WideString Name;
  };
  struct TModelBookmark {
    Integer Folder;
    WideString Title, URL;
    TDateTime Visit;
  };
  const TDateTime today = Date();
  const Integer top = AddFolder(0, 1100, u"Bookmarks", 1);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // The top folder stays: the data module keeps its id once looked up.
    for (const char* table : {"Folders", "Bookmarks"}) Dm().Table(table).SetActive(false);
    // The tables are closed around the scripts and reopened afterwards, so the table objects don't
    // work on rows deleted behind them.
    RunScript(Dm().VxOrg(), UTF8Decode("DELETE FROM Folders WHERE id <> " + std::to_string(top) + ";"));
    RunScript(Dm().VxOrg(), u"DELETE FROM Bookmarks;");
    for (const char* table : {"Folders", "Bookmarks"}) Dm().Table(table).SetActive(true);
    std::vector<TModelFolder> folders;
    folders.push_back({top, 0, 1, u"Bookmarks"});
    // Makes 4 to 11 folders. A parent is picked from those already made, so the tree has no cycles
    // and can grow several levels deep.
    for (int n = 4 + static_cast<int>(random() % 8); n > 0; --n) {
      const TModelFolder& parent = folders[random() % folders.size()];
      const Integer order = static_cast<Integer>(random() % 1000);
      const WideString name = UTF8Decode("F" + std::to_string(folders.size()));
      // Copied before push_back, which may move the vector's elements and leave the reference to
      // the parent dangling.
      const Integer parentId = parent.Id;
      folders.push_back({AddFolder(parentId, 1101, name, order), parentId, order, name});
    }
    std::vector<TModelBookmark> bookmarks;
    // Titles are kept unique and each folder gets at most one bookmark without a title, so sorting
    // by title has a single right answer. Visit days are unique for the same reason.
    std::set<WideString> titles;
    std::set<Integer> untitled;
    std::set<Integer> visitDays;
    for (int n = static_cast<int>(random() % 30); n > 0; --n) {
      const Integer folder = folders[random() % folders.size()].Id;
      WideString title;
      // About one bookmark in five is left untitled, unless its folder has one already.
      if (random() % 5 != 0 || untitled.count(folder) != 0) {
        do {
          std::string t;
          // Lengths from 1 to 70 fall on both sides of the cut at 50. Small letters only, so the
          // model's plain comparison doesn't depend on how capitals are sorted.
          for (int k = 1 + static_cast<int>(random() % 70); k > 0; --k) t += static_cast<char>('a' + random() % 26);
          title = UTF8Decode(t);
        } while (!titles.insert(title).second);
      } else {
        untitled.insert(folder);
      }
      const WideString url = UTF8Decode("http://site" + std::to_string(bookmarks.size()) + ".example/");
      TDateTime visit = 0;
      if (random() % 3 != 0) {
        Integer day;
        // Days run from -65 to 4 and so cross both ends of the list. There are at most 29
        // bookmarks for 70 days, so a free day is always found.
        do day = static_cast<Integer>(random() % 70) - 65;
        while (!visitDays.insert(day).second);
        // Visits lie at noon: day -60 is 59.5 days back and listed, day -61 is 60.5 back and
        // isn't. Day 1 is already past the end at today + 1.
        visit = today + day + 0.5;
      }
      bookmarks.push_back({folder, title, url, visit});
      AddBookmark(folder, title, url, visit);
    }
    const bool admin = random() % 2 == 0;
    std::vector<Integer> granted;
    for (const auto& f : folders)
      if (random() % 3 != 0) granted.push_back(f.Id);
    Dm().SignInState().IsAdministrator = admin;
    Dm().SignInState().GrantedFolders = granted;
    // Administrators pass whatever the list says. Other users need the folder's own id in it; a
    // grant for the parent isn't inherited.
    auto isGranted = [&](Integer Id) {
      return admin || std::find(granted.begin(), granted.end(), Id) != granted.end();
    };
    // The model may cut at 50 without a look at character pairs, since its titles and addresses
    // are plain ASCII.
    auto caption = [](const TModelBookmark& B) {
      const WideString t = B.Title.empty() ? B.URL : B.Title;
      return U8(t.size() > 50 ? t.substr(0, 50) + u"..." : t);
    };

    // Builds the expected menu from the plain lists, step by step: access, recent entry or label,
    // add item, bookmarks, sub-folders, Cancel. It uses neither the database nor the data module,
    // so it is an independent statement of the rules.
    auto model = [&](Integer Tag, const WideString& Name) {
      std::vector<std::string> items;
      const Integer folder = Tag == 0 ? top : Tag;
      // For the recent list the id checked is -3 itself. No folder has that id, so a user who is
      // no administrator gets an empty recent menu whatever was granted.
      if (!isGranted(folder)) return items;
      if (Tag == 0) items.insert(items.end(), {"[Recently Visited]", "-"});
      const WideString shown = Tag == 0 ? WideString(u"Root Folder") : Name;
      if (Tag != 0) items.push_back("{" + U8(shown) + "}");
      // True for the top folder and its sub-folders; the recent list has no folder to add to.
      if (Tag >= 0) items.insert(items.end(), {"Add a new bookmark in " + U8(shown), "-"});
      std::vector<TModelBookmark> listed;
      for (const auto& b : bookmarks)
        if (Tag == -3 ? b.Visit != 0 && b.Visit >= today - 60 && b.Visit <= today + 1 : b.Folder == folder)
          listed.push_back(b);
      if (Tag == -3)
        std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.Visit > b.Visit; });
      else
        std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.Title < b.Title; });
      for (const auto& b : listed) items.push_back(caption(b));
      if (Tag != -3) {
        items.push_back("-");
        std::vector<TModelFolder> children;
        for (const auto& f : folders)
          if (f.Parent == folder && f.Id != folder && isGranted(f.Id)) children.push_back(f);
        std::stable_sort(children.begin(), children.end(),
                         [](const auto& a, const auto& b) { return a.Order < b.Order; });
        for (const auto& f : children) items.push_back("[" + U8(f.Name) + "]");
      }
      items.insert(items.end(), {"-", "Cancel"});
      return items;
    };
    // Folder orders are drawn from 1000 values and may coincide. A menu with such a tie has no
    // single expected order, so the callers leave it out of the comparison.
    auto sameOrder = [&](Integer Parent) {
      // Sub-folders of equal order may come in either order.
      std::set<Integer> orders;
      for (const auto& f : folders)
        if (f.Parent == Parent && f.Id != Parent && isGranted(f.Id) && !orders.insert(f.Order).second) return true;
      return false;
    };
    if (!sameOrder(top)) {
      EXPECT_EQ(Open(0), model(0, WideString()));
    }
    EXPECT_EQ(Open(-3, 1003, u"Recently Visited"), model(-3, u"Recently Visited"));
    for (const auto& f : folders) {
      // The top folder was opened above under tag 0. Folders without a grant are opened too and
      // must give an empty menu.
      if (f.Id == top || sameOrder(f.Id)) continue;
      EXPECT_EQ(Open(f.Id, 1003, f.Name), model(f.Id, f.Name)) << U8(f.Name);
    }
  }
  Dm().SignInState().IsAdministrator = true;
}

// ---- phrases ----

class PhraseMenuTest : public MenusTest {
protected:
  // Phrases live in a database of their own, which has to be open before its folders can be read.
  // The sub-folders found there become the expected menu entries, since the tests don't create
  // them.
  PhraseMenuTest() {
    EXPECT_TRUE(Dm().OpenCommonStuffDatabase());
    TPlixDBTable& folders = Dm().PhraseFolders();
    EXPECT_TRUE(folders.Locate("FolderType", Variant(900), {}));
    Top = folders.GetInteger("id");
    // The sub-folders of the top one, by name, as the scratchpad made them.
    TPlixDBQuery query(&Dm().CommonStuff());
    query.SetDatabaseName(Dm().CommonStuff().DatabaseName());
    query.GetSQL().SetText(u"SELECT Name FROM PhraseFolders WHERE ParentId = :Top;");
    query.ParamByName("Top")->SetAsInteger(Top);
    query.Open();
    for (; !query.GetEof(); query.Next()) SubFolders.push_back("[" + U8(query.GetWideString("Name")) + "]");
    // Sorted here because the query asks for no order, while the menu lists the sub-folders by
    // name.
    std::sort(SubFolders.begin(), SubFolders.end());
  }
  // The author serves as the caption; when it is empty the start of the body is shown instead. The
  // position orders the phrases within a folder.
  void AddPhrase(Integer FolderId, Integer Position, const WideString& Author, const WideString& Body) {
    TPlixDBTable& phrases = Dm().PhraseProperties();
    phrases.Append();
    phrases.SetInteger("FolderId", FolderId);
    phrases.SetInteger("Position", Position);
    phrases.SetWideString("Author", Author);
    phrases.SetWideMemo("DocumentBody", Body);
    phrases.Post();
  }
  std::vector<std::string> OpenPhrases(Integer Tag, const WideString& Caption = u"Insert Phrase") {
    // As with the bookmarks, tag 0 opens the top folder. What the menu offers also depends on the
    // focus at the time of this call.
    Menu->SetTag(Tag);
    Menu->SetCaption(Caption);
    Dm().sbmInsCommonPhrasePopup(Menu.get());
    return Describe(*Menu);
  }
  Integer Top = 0;
  std::vector<std::string> SubFolders;
};

TEST_F(PhraseMenuTest, TheTopFolderListsPhrasesByPositionThenSubFoldersByName) {
  ASSERT_GT(Top, 0);
  ASSERT_FALSE(SubFolders.empty());
  // Added as 2, 1, 3, so that a list in the order of entry would differ from the list by position.
  AddPhrase(Top, 2, WideString(), u"Body of the second");
  AddPhrase(Top, 1, u"Greeting", u"Hello, world");
  AddPhrase(Top, 3, WideString(), Sixty);
  Focus().Focus(Focus().Edit);
  ASSERT_EQ(Focus().Focused(), Focus().Edit);

  // The phrases take the places after the label: Greeting is item 3, the cut text item 5, and the
  // first sub-folder item 7 after a separator. The hint keeps the full body where the caption is
  // cut.
  std::vector<std::string> expected = {"Open Scratchpad...", "-", "{Here}", "Greeting", "Body of the second",
                                       U8(Sixty.substr(0, 50)) + "...", "-"};
  expected.insert(expected.end(), SubFolders.begin(), SubFolders.end());
  expected.insert(expected.end(), {"-", "Cancel"});
  EXPECT_EQ(OpenPhrases(0), expected);
  EXPECT_TRUE(Menu->Items(2)->FontSettings().Style.Contains(fsBold));
  EXPECT_TRUE(Menu->Items(2)->FontSettings().Style.Contains(fsUnderline));
  EXPECT_EQ(FindItem(*Menu, u"Greeting")->Hint(), u"Hello, world");
  EXPECT_EQ(FindItem(*Menu, u"Greeting")->ImageIndex(), 19);
  EXPECT_EQ(Menu->Items(5)->Hint(), Sixty);

  // A folder without phrases shows no label.
  TTBCustomItem* sub = Menu->Items(7);
  sub->DoPopup();
  const std::vector<std::string> inner = Describe(*sub);
  ASSERT_GE(inner.size(), 4u);
  EXPECT_EQ(inner[0], "Open Scratchpad...");
  // In the third place, where the top menu has its "Here" label, a separator follows at once.
  EXPECT_EQ(inner[2], "-");
  EXPECT_EQ(inner.back(), "Cancel");
}

TEST_F(PhraseMenuTest, WhileAListOrNothingTakesTextOnlyCancelIsOffered) {
  AddPhrase(Top, 1, u"Greeting", u"Hello");
  Focus().Focus(Focus().Tree);
  ASSERT_EQ(Focus().Focused(), static_cast<TWinControl*>(Focus().Tree));
  EXPECT_FALSE(Dm().IsTextInputFocused());
  EXPECT_EQ(OpenPhrases(0), std::vector<std::string>{"Cancel"});
  // A control that takes text without being an edit box counts.
  Focus().Focus(Focus().TextTarget);
  // The test is whether the control accepts text, not whether it is an edit box, and the menu
  // follows the same answer.
  EXPECT_TRUE(Dm().IsTextInputFocused());
  EXPECT_EQ(OpenPhrases(0).front(), "Open Scratchpad...");
}

TEST_F(PhraseMenuTest, APhraseGoesIntoTheFocusedEditAsUnicodeText) {
  const WideString phrase = u"Gr\u00FC\u00DFe aus \u6771\u4EAC \U0001F600 \u0160";
  AddPhrase(Top, 1, u"Mixed", phrase);
  AddPhrase(Top, 2, u"Empty", WideString());
  Focus().Focus(Focus().Edit);
  // The text is "[]" with the caret at 1, between the brackets. The phrase must land there and
  // leave both brackets in place; inserting at the end or replacing the text would show.
  Focus().SetEditText(u"[]", 1);
  OpenPhrases(0);
  // The menu is built once and its items are clicked while the focus changes, so the target is the
  // control focused at the time of the click.
  FindItem(*Menu, u"Mixed")->Click();
  EXPECT_EQ(U8(Focus().EditText()), U8(u"[" + phrase + u"]"));
  // An empty phrase inserts nothing.
  FindItem(*Menu, u"Empty")->Click();
  EXPECT_EQ(U8(Focus().EditText()), U8(u"[" + phrase + u"]"));
  // Into a control that takes text.
  Focus().Focus(Focus().TextTarget);
  FindItem(*Menu, u"Mixed")->Click();
  ASSERT_EQ(Focus().InsertedTexts->size(), 1u);
  EXPECT_EQ(U8(Focus().InsertedTexts->front()), U8(phrase));
  // With a list focused nothing is inserted anywhere.
  Focus().Focus(Focus().Tree);
  FindItem(*Menu, u"Mixed")->Click();
  EXPECT_EQ(Focus().InsertedTexts->size(), 1u);
  EXPECT_FALSE(Dm().InsertTextIntoFocusedControl(u"x"));
  // A read-only edit takes nothing.
  Focus().Focus(Focus().Edit);
  Focus().SetEditReadOnly(true);
  // The result tells whether text was inserted: false for a read-only edit, for a list and, in the
  // last line, for empty text.
  EXPECT_FALSE(Dm().InsertTextIntoFocusedControl(u"x"));
  EXPECT_EQ(U8(Focus().EditText()), U8(u"[" + phrase + u"]"));
  EXPECT_FALSE(Dm().InsertTextIntoFocusedControl(WideString()));
}

TEST_F(PhraseMenuTest, ASubFolderOpenedFromTheShownMenuStillSeesTheEditFocused) {
  // The pop-up window of the menu is shown when the sub-folder's menu is
  // built; the text input is still the edit box it was opened over.
  Focus().Focus(Focus().Edit);
  Menu->SetTag(0);
  // The handler is attached because the sub-menu below is opened through a real pop-up and not by
  // a direct call.
  Menu->OnPopup = [this](TObject* Sender) { Dm().sbmInsCommonPhrasePopup(static_cast<TTBCustomItem*>(Sender)); };
  Menu->DoPopup();
  // Keeps the index of the last sub-menu found; any of them would do, and -1 would mean that the
  // edit box wasn't seen as focused.
  Integer sub = -1;
  for (Integer i = 0; i < Menu->Count(); ++i)
    if (Menu->Items(i)->ItemKind() == ikSubmenu) sub = i;
  ASSERT_GE(sub, 0);
  OpenSubmenuOfPopup(Menu.get(), sub);
  const std::vector<std::string> inner = Describe(*Menu->Items(sub));
  ASSERT_FALSE(inner.empty());
  EXPECT_EQ(inner.front(), "Open Scratchpad...");
}

// The scratchpad picker of the commands, faked.
class TPickerWindows : public TCommandWindows {
public:
  std::vector<TItemEditorWindow*> ItemEditors() override { return {}; }
  void OpenItemEditor(TItemEditorKind, Integer, const bool*) override {}
  void OpenNewTaskEditor() override {}
  bool VaultHidesPasswords(bool&) override { return false; }
  void CloseMiniBar() override {}
  void ShowImportExportWizard(Integer, const WideString&) override {}
  void ShowSearchWindow() override {}
  void ShowTaxRatesDialog(bool) override {}
  void ShowCustomHomePageDialog() override {}
  // Returns the phrase the test has set as picked; an empty one stands for a picker closed without
  // a choice. Shown also counts those calls.
  WideString ShowScratchpad() override {
    ++Shown;
    return Answer;
  }
  WideString Answer;
  Integer Shown = 0;
};

TEST_F(PhraseMenuTest, OpenScratchpadInsertsThePickedPhrase) {
  TPickerWindows windows;
  Dm().CommandWindows = &windows;
  Focus().Focus(Focus().Edit);
  // With the caret at 1 in "ab" the picked text has to come between the two letters.
  Focus().SetEditText(u"ab", 1);
  OpenPhrases(0);
  windows.Answer = u"\u00E9t\u00E9";
  FindItem(*Menu, u"Open Scratchpad...")->Click();
  EXPECT_EQ(U8(Focus().EditText()), U8(u"a\u00E9t\u00E9b"));
  windows.Answer.clear();
  FindItem(*Menu, u"Open Scratchpad...")->Click();
  EXPECT_EQ(U8(Focus().EditText()), U8(u"a\u00E9t\u00E9b"));
  // The picker was opened both times; the second time its empty answer left the text alone.
  EXPECT_EQ(windows.Shown, 2);
  // Not without a text input.
  Focus().Focus(Focus().Tree);
  FindItem(*Menu, u"Open Scratchpad...")->Click();
  // The count stays at 2: without a text input the picker isn't even opened, although the menu
  // item is still there from before.
  EXPECT_EQ(windows.Shown, 2);
  // The fake is a local variable and the data module lives on until the fixture is torn down, so
  // the pointer is cleared here.
  Dm().CommandWindows = nullptr;
}

// ---- the header's column menu ----

class HeaderMenuTest : public ::testing::Test {
protected:
  HeaderMenuTest() { VclTest::Begin(); }
  ~HeaderMenuTest() override {
    Host.reset();
    VclTest::End();
  }
  // Makes the host at first use. After Host has been reset, the next call gives a new tree without
  // columns.
  TVirtualStringTree* Tree() {
    if (!Host) Host = std::make_unique<TFocusHost>();
    return Host->Tree;
  }
  void AddColumns(Integer Count) {
    for (Integer i = 0; i < Count; ++i) {
      TVirtualTreeColumn* column = Tree()->Header()->Columns()->Add();
      column->SetText(UTF8Decode("C" + std::to_string(i)));
      column->SetHint(UTF8Decode("Hint " + std::to_string(i)));
    }
  }
  // Names the tree as the control the menu was opened on, then runs the handler directly. The
  // handler takes the columns from that control, so it has to be set first.
  void Popup() {
    Dm.pmlvHeader->SetPopupComponent(Tree());
    Dm.pmlvHeader->OnPopup(Dm.pmlvHeader);
  }
  TMenuItem* Top() { return Dm.pmlvHeader->Items(); }

  Tdm Dm{nullptr};
  std::unique_ptr<TFocusHost> Host;
};

// The column items of a level and of the levels below it, in order; fails
// the test where the level's shape is not column items, then (when more
// follow) a separator and "More...".
void CollectColumns(const TMenuItem* Level, bool Top, std::vector<Integer>& Tags, std::vector<Integer>& LevelSizes) {
  // The top level ends with a separator and Cancel, which are checked and taken off the count.
  // What remains has the same shape on all levels, so the rest of the function can be used for
  // each.
  Integer count = Level->Count();
  if (Top) {
    ASSERT_GE(count, 2);
    EXPECT_TRUE(Level->Items(count - 2)->IsLine());
    EXPECT_EQ(Level->Items(count - 1)->Caption(), u"Cancel");
    count -= 2;
  }
  Integer columns = 0;
  for (Integer i = 0; i < count; ++i) {
    const TMenuItem* item = Level->Items(i);
    if (item->IsLine()) {
      ASSERT_EQ(i + 2, count) << "a separator stands only before More...";
      const TMenuItem* more = Level->Items(i + 1);
      EXPECT_EQ(more->Caption(), u"More...");
      // The size is stored before going deeper, so the sizes run from the top level down: 45
      // columns give 39 and 6.
      LevelSizes.push_back(columns);
      CollectColumns(more, false, Tags, LevelSizes);
      return;
    }
    Tags.push_back(static_cast<Integer>(item->Tag()));
    ++columns;
  }
  LevelSizes.push_back(columns);
}

TEST_F(HeaderMenuTest, FortyFiveColumnsGiveThirtyNineItemsAndMoreWithSix) {
  AddColumns(45);
  Popup();
  TMenuItem* top = Top();
  // 39 columns and four more items: a separator, More..., another separator and Cancel.
  ASSERT_EQ(top->Count(), 39 + 4);
  EXPECT_EQ(top->Items(0)->Caption(), u"C0");
  EXPECT_EQ(top->Items(38)->Caption(), u"C38");
  EXPECT_TRUE(top->Items(39)->IsLine());
  TMenuItem* more = top->Items(40);
  EXPECT_EQ(more->Caption(), u"More...");
  ASSERT_EQ(more->Count(), 6);
  EXPECT_EQ(more->Items(0)->Caption(), u"C39");
  EXPECT_EQ(more->Items(5)->Caption(), u"C44");
  // The tag is the column's index in the whole header, not its place in the sub-menu: the sixth
  // item here stands for column 44.
  EXPECT_EQ(more->Items(5)->Tag(), 44);
  EXPECT_TRUE(top->Items(41)->IsLine());
  EXPECT_EQ(top->Items(42)->Caption(), u"Cancel");
}

TEST_F(HeaderMenuTest, LevelsHoldThirtyNineThenFortyColumnsEach) {
  // The top level holds up to 39 columns and each level below up to 40, with a new level only when
  // columns are left over: 79 fill two levels exactly and 80 make 39, 40 and 1. No columns leave
  // only the separator and Cancel.
  struct {
    Integer Columns;
    std::vector<Integer> Levels;
  } const cases[] = {
      {0, {0}},           {1, {1}},           {39, {39}},          {40, {39, 1}},
      {79, {39, 40}},     {80, {39, 40, 1}},  {119, {39, 40, 40}}, {120, {39, 40, 40, 1}},
  };
  for (const auto& c : cases) {
    Host.reset();
    AddColumns(c.Columns);
    Popup();
    std::vector<Integer> tags, levels;
    CollectColumns(Top(), true, tags, levels);
    EXPECT_EQ(levels, c.Levels) << c.Columns;
    // The tags joined over all levels must count up from 0, so no column is lost, doubled or out
    // of order where one level passes to the next.
    std::vector<Integer> all(static_cast<std::size_t>(c.Columns));
    for (Integer i = 0; i < c.Columns; ++i) all[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(tags, all) << c.Columns;
  }
}

TEST_F(HeaderMenuTest, ItemsShowTextOrHintAndVisibilityAndSwitchTheColumn) {
  AddColumns(3);
  TVirtualTreeColumns* columns = Tree()->Header()->Columns();
  // Column 1 has only a hint, which must serve as its caption. Column 2 loses its options and with
  // them its visibility, so its item is unchecked.
  columns->Items(1)->SetText(WideString());
  columns->Items(1)->SetHint(u"Flag");
  columns->Items(2)->SetOptions({});
  Popup();
  TMenuItem* top = Top();
  ASSERT_EQ(top->Count(), 5);
  EXPECT_EQ(top->Items(1)->Caption(), u"Flag");
  EXPECT_EQ(top->Items(1)->Hint(), u"Flag");
  EXPECT_EQ(top->Items(0)->Hint(), u"Hint 0");
  EXPECT_TRUE(top->Items(0)->Checked());
  EXPECT_FALSE(top->Items(2)->Checked());

  const Integer width = columns->Items(0)->Width();
  top->Items(0)->Click();
  // Hiding a column sets its shown width to 0 and moves the next one to the left edge, while its
  // own width is kept, so it comes back as wide as before.
  EXPECT_FALSE(columns->Items(0)->IsVisible());
  EXPECT_EQ(columns->Items(0)->ShownWidth(), 0);
  EXPECT_EQ(columns->Items(1)->Left(), 0);
  EXPECT_EQ(columns->Items(0)->Width(), width);
  top->Items(2)->Click();
  EXPECT_TRUE(columns->Items(2)->IsVisible());
  EXPECT_EQ(columns->TotalWidth(), columns->Items(1)->Width() + columns->Items(2)->Width());
  // Clicked again: shown again.
  top->Items(0)->Click();
  EXPECT_TRUE(columns->Items(0)->IsVisible());
  // "Cancel" does nothing; an item whose tag names no column neither.
  top->Items(4)->Click();
  // 17 is beyond the three columns. The handler has to check the tag before using it as an index.
  top->Items(0)->SetTag(17);
  top->Items(0)->Click();
  for (Integer i = 0; i < 3; ++i) EXPECT_TRUE(columns->Items(i)->IsVisible()) << i;
}

TEST_F(HeaderMenuTest, OnlyATreeGetsTheMenu) {
  TPopupMenu other(nullptr);
  Dm.pmlvHeader->SetPopupComponent(&other);
  // This item is a marker: if the handler cleared or filled the menu for a component that is no
  // tree, the count would no longer be 1.
  Dm.pmlvHeader->Items()->Add(new TMenuItem(nullptr));
  Dm.pmlvHeader->OnPopup(Dm.pmlvHeader);
  EXPECT_EQ(Top()->Count(), 1);
  Dm.pmlvHeaderPopup(nullptr);
}

// ---- CSV export ----

// The rows of a CSV file as Python's csv module reads them: each field as
// its UTF-8 bytes in hex ("-" for an empty one), fields split by blanks.
std::vector<std::string> ReadWithPython(const std::string& FileName, bool Tab) {
  // Hex output keeps line breaks and blanks inside a field from being taken for the end of a row
  // or field. Opening with newline='' preserves CR LF within fields, and strict mode makes
  // malformed quoting an error instead of a guess.
  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "  for row in csv.reader(f, delimiter='\\t' if sys.argv[2] == 'tab' else ',', strict=True):\n"
      "    print(' '.join(x.encode('utf-8').hex() or '-' for x in row))\n";
  const std::string scriptFile = FileName + ".py";
  // The stream is a temporary and is closed at the end of this statement, so the script is fully
  // written before python3 starts.
  std::ofstream(scriptFile) << script;
  // The names are put in single quotes for the shell, so a file name passed in must not contain
  // one itself.
  const std::string command = "python3 -S '" + scriptFile + "' '" + FileName + "' " + (Tab ? "tab" : "comma");
  std::vector<std::string> rows;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "python3 did not start";
    return rows;
  }
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // A row the reader rejects ends the script with an error code, which shows up here; the output
  // alone might just look short.
  EXPECT_EQ(pclose(pipe), 0) << "the CSV reader refused the file";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// Gives a row in the form the script prints, so both sides can be compared as strings: the fields
// "1" and "" become "31 -".
std::string HexRow(const std::vector<WideString>& Fields) {
  std::string row;
  static const char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    if (i > 0) row += ' ';
    const std::string bytes = UTF8Encode(Fields[i]);
    if (bytes.empty()) row += '-';
    // The bytes are taken as unsigned, since a negative value shifted right would index in front
    // of the digits.
    for (unsigned char c : bytes) {
      row += digits[c >> 4];
      row += digits[c & 15];
    }
  }
  return row;
}

std::string FileBytes(const std::string& Name) {
  // Binary mode, so the CR LF line ends are read as they stand in the file.
  std::ifstream in(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A list of the test: each node's texts by column, lazy children asked of
// the tree when it first needs them.
class CsvExportTest : public ::testing::Test {
protected:
  // The record attached to a tree node. LazyChildren are kept as plain texts until the tree asks
  // for the node's children.
  struct TRow : TVTNodeRecord {
    std::vector<WideString> Cells;
    std::vector<std::vector<WideString>> LazyChildren;
  };

  CsvExportTest() {
    VclTest::Begin();
    T.Dm.Settings.LastExportCSVListPath = u"/last/export/";
    Tree = Host.Tree;
    // A node without a record or a column without a cell leaves Text as it came in, so a short row
    // isn't read past its end.
    Tree->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                             WideString& Text) {
      const TRow* row = Tree->GetNodeRecord<TRow>(Node);
      if (row != nullptr && Column >= 0 && static_cast<std::size_t>(Column) < row->Cells.size())
        Text = row->Cells[static_cast<std::size_t>(Column)];
    };
    // Turns the stored texts into real nodes when the tree asks. An export that only walked
    // existing nodes would miss these rows.
    Tree->OnInitChildren = [this](TBaseVirtualTree*, TVirtualNode* Node) {
      TRow* row = Tree->GetNodeRecord<TRow>(Node);
      for (const auto& cells : row->LazyChildren) AddRow(Node, cells);
    };
  }
  ~CsvExportTest() override { VclTest::End(); }

  void SetColumns(const std::vector<std::pair<WideString, WideString>>& TextsAndHints) {
    for (const auto& [text, hint] : TextsAndHints) {
      TVirtualTreeColumn* column = Tree->Header()->Columns()->Add();
      column->SetText(text);
      column->SetHint(hint);
    }
  }
  TVirtualNode* AddRow(TVirtualNode* Parent, const std::vector<WideString>& Cells,
                       const std::vector<std::vector<WideString>>& Lazy = {}) {
    TVirtualNode* node = Tree->AddChild(Parent);
    auto row = std::make_unique<TRow>();
    row->Cells = Cells;
    row->LazyChildren = Lazy;
    // Tells the tree that there are children without making them; the nodes appear through
    // OnInitChildren.
    if (!Lazy.empty()) Tree->SetHasChildren(node, true);
    Tree->SetNodeRecord(node, std::move(row));
    return node;
  }
  // Exports to a new file of the test folder; its name.
  std::string Export(Integer Separator, const std::string& Name = "list.csv") {
    const std::string file = T.Folder / Name;
    // The faked save dialog answers with this name, so the export writes there without showing a
    // window.
    T.Dialogs.SaveAnswer = UTF8Decode(file);
    T.Dm.ExportTreeAsCSV(Tree, u"ignored", Separator);
    return file;
  }

  TDataModuleUnderTest T;
  TFocusHost Host;
  TVirtualStringTree* Tree = nullptr;
};

TEST_F(CsvExportTest, HeaderHintsDoubledQuotesAndLazyChildrenReadBackByPython) {
  SetColumns({{u"Name", u"The name"}, {WideString(), u"Flag"}, {u"Note", WideString()}});
  // The third column is hidden, yet it is expected in the file: the export covers all columns, not
  // just those on screen.
  Tree->Header()->Columns()->Items(2)->SetOptions({});
  AddRow(nullptr, {u"plain", u"1", u"say \"hi\""});
  TVirtualNode* parent = AddRow(nullptr, {u"a, b", u"", u"line1\r\nline2"}, {{u"child 1", u"x", u"\u00E9t\u00E9"},
                                                                                {u"child \"2\"", u"y", u"\u6771"}});
  // This child is added before the lazy ones exist. They are appended when the export asks for
  // them, so "made child" comes first in the expected rows although it was given last.
  AddRow(parent, {u"made child", u"z", u"tab\there"});
  // The parent must be collapsed, or the test wouldn't show that rows the user can't see are
  // exported too.
  ASSERT_FALSE(Tree->Expanded(parent));

  const std::string file = Export(1);
  const std::vector<std::string> expected = {
      HexRow({u"Name", u"Flag", u"Note"}),
      HexRow({u"plain", u"1", u"say \"hi\""}),
      HexRow({u"a, b", u"", u"line1\r\nline2"}),
      HexRow({u"made child", u"z", u"tab\there"}),
      HexRow({u"child 1", u"x", u"\u00E9t\u00E9"}),
      HexRow({u"child \"2\"", u"y", u"\u6771"}),
  };
  EXPECT_EQ(ReadWithPython(file, false), expected);
  // Every field quoted, quotes doubled, CR LF after every line.
  const std::string bytes = FileBytes(file);
  // The first 48 bytes are the header line of 22 and the first row of 26. As the comparison starts
  // at byte 0, it also shows that no byte order mark is written.
  EXPECT_EQ(bytes.substr(0, 48), "\"Name\",\"Flag\",\"Note\"\r\n\"plain\",\"1\",\"say \"\"hi\"\"\"\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_NE(bytes.find("\"\xC3\xA9t\xC3\xA9\""), std::string::npos);

  // The dialog as the Part lays it out, and the folder remembered.
  ASSERT_EQ(T.Dialogs.SaveDialogs.size(), 1u);
  const TSaveFileDialog& dialog = T.Dialogs.SaveDialogs[0];
  EXPECT_EQ(dialog.Title, u"Vellumix  - Export List as...");
  EXPECT_EQ(dialog.DefaultExtension, u"csv");
  EXPECT_EQ(dialog.Filter, u"Comma Separated Values files (*.csv)|*.csv");
  EXPECT_EQ(dialog.FilterIndex, 1);
  EXPECT_EQ(dialog.InitialFolder, u"/last/export/");
  // The folder of the chosen file replaces the earlier setting, without the file name.
  EXPECT_EQ(U8(T.Dm.Settings.LastExportCSVListPath), T.Folder.Path());
  EXPECT_EQ(U8(T.Dm.SaveDialog1.InitialFolder), T.Folder.Path());
  EXPECT_EQ(T.Dialogs.BusyDepth, 0);
}

TEST_F(CsvExportTest, ATabSeparatesOnlyForTwo) {
  SetColumns({{u"A", u""}, {u"B", u""}});
  // Each cell contains one of the two separators, so the row reads back correctly only if the
  // fields are quoted in both formats.
  AddRow(nullptr, {u"1,2", u"3\t4"});
  struct {
    Integer Separator;
    bool Tab;
  } const cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {-2, false}};
  for (const auto& c : cases) {
    // 10 is added so that -2 gives "sep8" and no minus sign gets into the file name.
    const std::string file = Export(c.Separator, "sep" + std::to_string(c.Separator + 10) + ".csv");
    const std::string bytes = FileBytes(file);
    // Nine bytes are the whole header line: two quoted letters of three bytes each, the separator
    // and CR LF.
    EXPECT_EQ(bytes.substr(0, 9), c.Tab ? "\"A\"\t\"B\"\r\n" : "\"A\",\"B\"\r\n") << c.Separator;
    EXPECT_EQ(ReadWithPython(file, c.Tab),
              (std::vector<std::string>{HexRow({u"A", u"B"}), HexRow({u"1,2", u"3\t4"})}))
        << c.Separator;
  }
}

TEST_F(CsvExportTest, ACancelledDialogWritesNothingAndAFailedWriteRaisesKeepingTheOldFile) {
  SetColumns({{u"A", u""}});
  AddRow(nullptr, {u"new"});
  // An empty answer stands for a cancelled dialog. The remembered folder must stay as it was and
  // no file may appear.
  T.Dialogs.SaveAnswer.reset();
  T.Dm.ExportTreeAsCSV(Tree, WideString(), 1);
  EXPECT_EQ(T.Dm.Settings.LastExportCSVListPath, u"/last/export/");
  EXPECT_TRUE(std::filesystem::is_empty(T.Folder.Path()));

  // The folder of this path doesn't exist, so the file can't be opened for writing. The error has
  // to reach the caller, with the busy cursor taken back on the way.
  const std::string missing = T.Folder / "no such folder/list.csv";
  T.Dialogs.SaveAnswer = UTF8Decode(missing);
  EXPECT_ANY_THROW(T.Dm.ExportTreeAsCSV(Tree, WideString(), 1));
  EXPECT_EQ(T.Dialogs.BusyDepth, 0);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(CsvExportTest, RandomListsReadBackAsWritten) {
  const char* seedText = std::getenv("VX_CSV_SEED");
  const char* roundsText = std::getenv("VX_CSV_ROUNDS");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261217u;
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 12;
  std::mt19937 random(seed);
  // The pieces are what a CSV writer can trip over: both separators, single and doubled quotes,
  // both kinds of line end, blanks, and characters of two, three and four UTF-8 bytes.
  const std::vector<WideString> pieces = {u"a",    u"Z",  u"7",  u",",      u"\"",     u"\"\"", u"\t",
                                          u"\r\n", u"\n", u" ",  u"\u00E9", u"\u6771", u"\U0001F600", u";"};
  auto text = [&] {
    WideString t;
    // Joins 0 to 5 pieces, so empty fields occur as well. In a list of one column an empty field
    // has to be written as a pair of quotes; a blank line would read back as a row without fields.
    for (int n = static_cast<int>(random() % 6); n > 0; --n) t += pieces[random() % pieces.size()];
    return t;
  };
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    Tree->Clear();
    Tree->Header()->Columns()->Clear();
    const int columns = 1 + static_cast<int>(random() % 4);
    std::vector<std::pair<WideString, WideString>> heads;
    std::vector<std::string> expected;
    std::vector<WideString> header;
    for (int c = 0; c < columns; ++c) {
      // At least a third of the columns get no text, and the expected heading is then the hint.
      // The hint may be empty too, which gives an empty heading.
      heads.push_back({random() % 3 == 0 ? WideString() : text(), text()});
      header.push_back(heads.back().first.empty() ? heads.back().second : heads.back().first);
    }
    SetColumns(heads);
    expected.push_back(HexRow(header));
    auto cells = [&] {
      std::vector<WideString> row;
      for (int c = 0; c < columns; ++c) row.push_back(text());
      return row;
    };
    for (int r = static_cast<int>(random() % 8); r > 0; --r) {
      std::vector<WideString> row = cells();
      std::vector<std::vector<WideString>> lazy;
      for (int k = static_cast<int>(random() % 3); k > 0; --k) lazy.push_back(cells());
      AddRow(nullptr, row, lazy);
      // The expected order is each row followed at once by its children, as a walk down the tree
      // meets them.
      expected.push_back(HexRow(row));
      for (const auto& child : lazy) expected.push_back(HexRow(child));
    }
    const bool tab = random() % 2 == 0;
    const std::string file = Export(tab ? 2 : 1, "random" + std::to_string(round) + ".csv");
    EXPECT_EQ(ReadWithPython(file, tab), expected);
  }
}

}  // namespace
