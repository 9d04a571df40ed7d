// The home window on the program's data module and a database made from the
// template: its header, sign-in panel, information panels, month navigator
// and side page, and the pages it writes as HTML.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/PlixEdit.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/TBXPlixGrayTheme.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/desktop/SecretStore.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/gr32/PaintBox32.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXThemes.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/HtmlView.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/HomeForm.h"
#include "shell/HomePanelSources.h"
#include "shell/HomeSidePage.h"
#include "shell/ShellLinkServices.h"
#include "datamodule/utils/vx_shell.h"

namespace fs = std::filesystem;

namespace {

// A secret store kept in memory, as the desktop's would keep it between runs.
class TMemorySecretStore : public TSecretStore {
public:
  // The home window enables its remember-password box only when a store is available, so this
  // answer is what makes the box usable in the tests.
  bool Available() override { return true; }
  bool Store(const AnsiString& Key, const WideString& Secret) override {
    Secrets[Key] = Secret;
    return true;
  }
  // Secret is left untouched when the key is unknown; the result alone tells the two cases apart.
  bool Lookup(const AnsiString& Key, WideString& Secret) override {
    const auto it = Secrets.find(Key);
    if (it == Secrets.end()) return false;
    Secret = it->second;
    return true;
  }
  // Clearing a key that isn't there also counts as success.
  bool Clear(const AnsiString& Key) override {
    Secrets.erase(Key);
    return true;
  }
  // Public so that tests can check directly what was stored. The map belongs to the fixture, not
  // to the data module, and so survives a simulated restart.
  std::map<AnsiString, WideString> Secrets;
};

// What the dispatcher asked of the program.
class TRecordingServices : public TShellLinkServices {
public:
  void SwitchToSection(Integer Section) override { Sections.push_back(Section); }
  // Opened and Targets grow together, so the same index in both describes one call.
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override {
    Opened.push_back(URL);
    Targets.push_back(Target);
  }
  // Accepts every folder, so a link that selects one goes on as if the folder had been found.
  bool SelectFolderNode(Integer, Integer) override { return true; }
  std::vector<Integer> Sections;
  std::vector<AnsiString> Opened;
  std::vector<Integer> Targets;
};

// Gives each test its own folder, database copy, secret store and recorded services, all tied to
// the global data module. The window isn't created here: a test calls ShowHome once its rows and
// settings are in place.
class HomeFormTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The store has to be set before a home window is constructed, because the constructor already
    // reads the remembered password from it.
    SetSecretStore(&Secrets);
    MakeProgramDataModule(Folder);
    DatabaseFile = UTF8Decode(Folder / "Family Notes.vxm");
    // The template is itself a database file, so a plain copy gives a fresh database.
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "Family Notes.vxm");
    OpenDatabase();
  }
  void TearDown() override {
    // The window goes before the data module it works on. Tests that have already freed it leave a
    // null pointer, which delete accepts.
    delete Home;
    Home = nullptr;
    // Services is a member of the fixture, so the data module's pointer to it is dropped before
    // either of them goes away.
    if (dm != nullptr) dm->LinkServices = nullptr;
    delete dm;
    dm = nullptr;
    SetSecretStore(nullptr);
    // A hook may hold references to a test's local variables, so none may stay set for the next
    // test.
    HomeFormHooks() = THomeFormHooks();
    unsetenv("XDG_CONFIG_HOME");
    // Theme colour and toolbar theme are shared by the whole process; a test that changed them
    // would otherwise alter the colours later tests see.
    SetThemeColor(clBtnFace);
    TBXSetTheme("Default");
    ShellTest::TearDown();
  }
  // Opening the fresh copy also signs in, and the tests start from that state. An ASSERT in a
  // helper leaves only the helper, so after a failure the calling test runs on without the link
  // services.
  void OpenDatabase() {
    dm->Settings.CurrentDatabaseFileName = DatabaseFile;
    ASSERT_TRUE(dm->OpenDatabaseByName(DatabaseFile));
    ASSERT_TRUE(dm->SignInState().SignedIn);
    dm->LinkServices = &Services;
  }
  // Ends the data module as the program does and starts it again on the
  // same folder and database.
  void RestartProgram() {
    // The same order as in TearDown: the window first, then the services pointer, then the data
    // module. Afterwards only the files in the folder and the fixture's own members carry over.
    delete Home;
    Home = nullptr;
    dm->LinkServices = nullptr;
    delete dm;
    dm = nullptr;
    dm = new Tdm(nullptr);
    // The folders are set before DataModuleCreate runs and the database is opened last, so the new
    // data module works on the files the old one left.
    dm->SetFolders(TAppFolders::InFolder(Folder.Path()));
    dm->DataModuleCreate();
    OpenDatabase();
  }
  // The first Show only posts the rebuild, so the messages are run here to have the panels ready
  // on return. An earlier window isn't freed: a caller that shows a second one deletes the first
  // itself.
  THomeForm* ShowHome(Integer Width = 1000, Integer Height = 640) {
    Home = new THomeForm(nullptr);
    Home->SetBounds(0, 0, Width, Height);
    Home->Show();
    VclTest::RunPostedMessages();
    return Home;
  }
  // Dates go as the parameters :d0, :d1 ... in their order.
  void Exec(const WideString& Sql, std::vector<TDateTime> Dates = {}) {
    // Dates are bound rather than written into the text, which keeps them independent of any date
    // format. Everything else is part of the statement as given, quotes included.
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    for (std::size_t i = 0; i < Dates.size(); ++i) q.ParamByName("d" + IntToStr(static_cast<Int64>(i)))->SetAsDateTime(Dates[i]);
    q.ExecSQL();
  }
  Integer InsertMarker(Integer Position, Integer Shown) {
    Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('m" + W(Position) + u"', " + W(Position) +
         u", " + W(Shown) + u");");
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    // The highest id is taken as that of the row just inserted, which holds as long as nothing
    // else adds markers in between.
    q.GetSQL().SetText(u"SELECT MAX(id) AS m FROM FlagMarkers;");
    q.Open();
    return q.GetInteger("m");
  }
  static WideString W(Int64 Value) { return AnsiToWide(IntToStr(Value)); }
  std::vector<WideString> Titles() const {
    std::vector<WideString> titles;
    for (Integer i = 0; i < Home->PanelCount(); ++i) titles.push_back(Home->Panel(i)->Title);
    return titles;
  }
  // Returns every line whatever its Kind. Tests that want only the items filter for Kind 1
  // themselves.
  std::vector<WideString> Lines(Integer Panel) const {
    std::vector<WideString> lines;
    for (const auto& line : Home->Panel(Panel)->DataLines) lines.push_back(line->Text);
    return lines;
  }
  // Each letter of Blocks asks for one panel, in that order. The rebuild runs at once, without a
  // posted message.
  void Rebuild(const WideString& Blocks) {
    dm->DatabaseState.PanelBlocks = Blocks;
    Home->RebuildPanels();
  }

  TTestFolder Folder;
  WideString DatabaseFile;
  TMemorySecretStore Secrets;
  TRecordingServices Services;
  THomeForm* Home = nullptr;
};

// ---------------------------------------------------------------------------
// The panel sources and texts

TEST(HomePanelSourcesTest, EveryCodeLinksItsItemByItsTemplate) {
  THomePanelRow row;
  row.Id = 7;
  row.Folder = 3;
  row.LinkDate = EncodeDate(2024, 5, 6);
  row.ResourceID = u"R1";
  // The expected date is formatted by DateToStr, so the links match under whatever short date
  // format is in force.
  const AnsiString date = DateToStr(row.LinkDate);
  // Three shapes of link appear: date and id, folder and id, or the id alone. The calendar link
  // also carries the resource after a caret. An unknown code, here 999, gives an empty link.
  const std::vector<std::pair<Integer, AnsiString>> cases = {
      {102, "journal://" + date + "@7"},
      {202, "quillary://id.7"},
      {302, "task://3/7"},
      {402, "noteboard://7"},
      {502, "planner://7"},
      {602, "contact://3/7"},
      {802, "calendar://" + date + "@7^R1"},
      {1102, "urlbookmark://3/7"},
      {1400, "messages://3/7"},
      {1502, "resource://3/7"},
      {1740, "financesheet://7"},
      {1750, "financetrans://3/7"},
      {999, ""},
  };
  for (const auto& [code, link] : cases) EXPECT_EQ(HomePanelLink(code, row), link) << code;
  // Twelve sources, one for each code above except the unknown 999.
  EXPECT_EQ(HomePanelSources().size(), 12u);
}

TEST(HomePanelSourcesTest, StatementsQuoteTheNumbersAndBindTheDates) {
  // This source reads the general Folders table, so it needs the FolderType condition as well; the
  // sources below have tables of their own.
  EXPECT_EQ(UTF8Encode(HomeFlaggedSQL(*FindHomePanelSource(102), 4)),
            "SELECT * FROM Folders WHERE (flag1 = '4') AND (FolderType = '102') ORDER BY CreationDate DESC;");
  // Messages keep their flag in FlagId, not in flag1 as the other tables here do.
  EXPECT_EQ(UTF8Encode(HomeFlaggedSQL(*FindHomePanelSource(1400), 2)),
            "SELECT * FROM EmailList WHERE (FlagId = '2') ORDER BY CreationDate DESC;");
  EXPECT_EQ(UTF8Encode(HomeFlaggedSQL(*FindHomePanelSource(302), 2)),
            "SELECT * FROM TaskEvents WHERE (flag1 = '2') ORDER BY CreatedOn DESC;");
  // Folder 0 adds no folder condition, and contacts are limited only by the upper date, :date99.
  EXPECT_EQ(UTF8Encode(HomeRecentSQL(*FindHomePanelSource(602), 0, 0)),
            "SELECT id, Folder, FileAs, CreationTime, flag1 FROM Contacts WHERE (CreationTime <= :date99) ORDER BY "
            "CreationTime DESC;");
  // Option 1 restricts the type of message, and folder 12 adds its condition. The rows are limited
  // by the date received but ordered by the date sent.
  EXPECT_EQ(UTF8Encode(HomeRecentSQL(*FindHomePanelSource(1400), 12, 1)),
            "SELECT id, FolderId, Subject, RawSentFrom, EmailSentDate, EmailRecdDate, HasReadMU, HasRepliedTo, "
            "MailType, FlagId FROM EmailList WHERE (FolderId = '12') AND (MailType = '2') AND (EmailRecdDate >= "
            ":date90) AND (EmailRecdDate <= :date99) ORDER BY EmailSentDate DESC;");
  // Any type of message with option 2; every folder without one.
  EXPECT_EQ(UTF8Encode(HomeRecentSQL(*FindHomePanelSource(1400), 0, 2)).find("MailType ="), AnsiString::npos);
}

TEST(HomePanelSourcesTest, DueTextsIconsAndTitles) {
  // Positive days lie ahead and negative ones are past. The days next to today have their own
  // wording; the counting form starts at two days away.
  const std::vector<std::pair<Integer, const char16_t*>> due = {{0, u" Due today."},
                                                              {1, u" Due tomorrow."},
                                                              {-1, u" Due yesterday."},
                                                              {-2, u" Overdue by 2 days."},
                                                              {3, u" Due in 3 days."}};
  for (const auto& [days, text] : due) EXPECT_EQ(HomeTaskDueText(days), text) << days;
  // Type 1 has one icon whatever the flags would say in the other types' cases; type 2 is shown
  // with two icons that differ by the first flag, and type 0 with three that depend on both.
  EXPECT_EQ(HomeMailIcon(1, false, false), 247);
  EXPECT_EQ(HomeMailIcon(2, false, false), 81);
  EXPECT_EQ(HomeMailIcon(2, true, false), 60);
  EXPECT_EQ(HomeMailIcon(0, true, true), 250);
  EXPECT_EQ(HomeMailIcon(0, false, false), 248);
  EXPECT_EQ(HomeMailIcon(0, true, false), 249);
  EXPECT_EQ(HomeFlaggedTitle(u"Contacts", 3), u"3 Flagged Contacts");
  // The flagged title has no singular form, so one item still reads "Contacts".
  EXPECT_EQ(HomeFlaggedTitle(u"Contacts", 1), u"1 Flagged Contacts");
  EXPECT_EQ(HomeFlaggedTitle(u"Contacts", 0), u"No Flagged Contacts");
  // With zero items a recent title drops the number instead of saying "No", and bookmarks are
  // worded as visited rather than recent.
  EXPECT_EQ(HomeRecentTitle(1102, u"Bookmarks", 0), u"recently visited Bookmarks");
  EXPECT_EQ(HomeRecentTitle(602, u"Contacts", 2), u"2 recent Contacts");
  EXPECT_EQ(HomeJotletsTitle(0), u"No Recent Jotlet Documents");
}

TEST(HomePanelSourcesTest, OnlyWebAndMailAddressesLink) {
  // An address counts with a scheme, as a bare www name, or as mail, either alone or in angle
  // brackets after a name.
  for (const char16_t* link : {u"https://news.example.org/", u"http://a.b", u"www.example.org", u"ann@example.org",
                               u"Ann Lee <ann@example.org>", u"mailto:ann@example.org"})
    EXPECT_TRUE(HomeAddressIsLink(link)) << UTF8Encode(link);
  // The program's own vxsys commands and file links are refused, so text taken from a record can't
  // become a command when it is clicked. Empty brackets count as no address.
  for (const char16_t* plain : {u"vxsys://CreateDatabase", u"file:///etc/passwd", u"Ann Lee", u"", u"<>"})
    EXPECT_FALSE(HomeAddressIsLink(plain)) << UTF8Encode(plain);
}

// ---------------------------------------------------------------------------
// The side page, start page and introduction

TEST(HomeSidePageTest, PictureAboveOrBelowTheQuoteAndNothingWithBothOff) {
  THomeSidePageOptions options;
  options.Picture = u"resart://HMART_intro_left1";
  options.QuoteHtml = u"\"Be brief.\"<br><br><b>Anon</b>";
  const WideString above = HomeSidePageHtml(options);
  // Positions in the text stand for the order on the page. A missing picture would give npos, the
  // largest position, and fail the comparison.
  EXPECT_LT(above.find(u"HMART_intro_left1"), above.find(u"Quote of the Day"));
  EXPECT_NE(above.find(u"href=\"vxsys://GetHomePageRandomQuotation\""), WideString::npos);
  EXPECT_NE(above.find(u"alt=\"Show another Random Quote\""), WideString::npos);
  EXPECT_NE(above.find(u"href=\"vxsys://LaunchScratchpad\""), WideString::npos);
  EXPECT_NE(above.find(u"alt=\"Manage Quotations\""), WideString::npos);
  options.ImageAlign = 1;
  const WideString below = HomeSidePageHtml(options);
  EXPECT_GT(below.find(u"HMART_intro_left1"), below.find(u"Quote of the Day"));
  // Switching both parts off leaves an empty but complete page rather than an empty string.
  options.ShowImage = options.ShowQuote = false;
  EXPECT_EQ(HomeSidePageHtml(options), u"<html><body></body></html>");
}

TEST(HomeSidePageTest, TheStartPageNumbersTheRecentDatabasesAndStopsAfterTheSeventh) {
  std::vector<WideString> recent;
  // Ten entries, so that the cut after number seven can be seen.
  for (Integer i = 1; i <= 10; ++i) recent.push_back(u"/data/db" + AnsiToWide(IntToStr(i)) + u".vxm");
  recent[1].clear();  // an empty entry keeps its number free
  recent[2] = u"/data/R&D <old>.vxm";
  const WideString html = HomeStartPageHtml(recent);
  EXPECT_NE(html.find(u"1. <a href=\"vxsys://opendb=/data/db1.vxm\">db1</a>"), WideString::npos);
  // The number is the place in the list, not a running count: the empty second entry leaves a gap,
  // and six links appear for the seven places.
  EXPECT_EQ(html.find(u"2. "), WideString::npos);
  // The path is escaped in the link as well as in the visible text. The text is the file name
  // without its folder and extension.
  EXPECT_NE(html.find(u"3. <a href=\"vxsys://opendb=/data/R&amp;D &lt;old&gt;.vxm\">R&amp;D &lt;old&gt;</a>"),
            WideString::npos);
  EXPECT_NE(html.find(u"7. <a"), WideString::npos);
  EXPECT_EQ(html.find(u"8. <a"), WideString::npos);
  for (const char16_t* link : {u"vxhelp://Getting Started", u"vxhelp://", u"vxsys://CreateDatabase",
                               u"vxsys://CheckForUpdates"})
    EXPECT_NE(html.find(link), WideString::npos) << UTF8Encode(link);
  // The page carries a colour name instead of a value, so ResolveHomeColorNames has to run on it
  // before it is shown.
  EXPECT_NE(html.find(u"bgcolor=\"GenHeaders\""), WideString::npos);
  // With no recent databases the heading is left out too.
  EXPECT_EQ(HomeStartPageHtml({}).find(u"Open a recent database:"), WideString::npos);
  // The colour name is resolved before the page is shown.
  EXPECT_EQ(ResolveHomeColorNames(html, u"#102030").find(u"GenHeaders"), WideString::npos);
}

TEST(HomeSidePageTest, LinkHintsSayWhatAClickDoes) {
  // Commands with their own wording come first, then links to the program's items, which share one
  // text. Anything else repeats the link itself, even a vxsys command without special wording. The
  // bar separates the short hint from the long one, as is usual for VCL hints.
  const std::vector<std::pair<const char16_t*, const char16_t*>> cases = {
      {u"vxsys://opendb=/home/a.vxm", u"Left Click to open the database:\r\n/home/a.vxm"},
      {u"vxsys://ReadRoughGuide", u"Left Click to open the Rough Guide"},
      {u"vxsys://OpenSampleDatabase", u"Left Click to Open Sample Database"},
      {u"vxsys://CreateDatabase", u"Left Click to Create New Database File"},
      {u"vxsys://CheckForUpdates", u"Left Click to Check for Updates"},
      {u"vxsys://LaunchScratchpad",
       u"Left Click to launch \r\nvxsys://LaunchScratchpad|Left Click to launch: vxsys://LaunchScratchpad"},
      {u"contact://1/2", u"Left Click to go to this item"},
      {u"noteboardblock://1/2", u"Left Click to go to this item"},
      {u"https://x.org", u"Left Click to launch \r\nhttps://x.org|Left Click to launch: https://x.org"},
  };
  for (const auto& [link, hint] : cases) EXPECT_EQ(HomeLinkHint(link, WideString()), hint) << UTF8Encode(link);
  // A title given by the page is put before the hint with one space.
  EXPECT_EQ(HomeLinkHint(u"task://1/2", u"Task"), u"Task Left Click to go to this item");
}

TEST(HomeSidePageTest, PickImageFileTakesAFileOrAPictureOfTheFolderAsWritten) {
  TTestFolder folder;
  fs::create_directories(folder / "pictures/sub");
  // Only a.png and d.jpeg qualify: the extension is matched in lower case as written, the text
  // file is no picture, and the subfolder isn't searched.
  for (const char* name : {"pictures/a.png", "pictures/b.PNG", "pictures/c.txt", "pictures/d.jpeg", "pictures/sub/e.png"})
    std::ofstream(folder / name) << "x";
  const WideString dir = UTF8Decode(folder / "pictures");
  std::vector<Integer> counts;
  // The callback receives the number of pictures and returns the index to take, so the test
  // decides what would otherwise be a random choice.
  auto pick = [&](Integer Index) {
    return PickImageFile(dir, [&](Integer Count) {
      counts.push_back(Count);
      return Index;
    });
  };
  EXPECT_EQ(pick(0), UTF8Decode(folder / "pictures/a.png"));
  EXPECT_EQ(pick(1), UTF8Decode(folder / "pictures/d.jpeg"));
  EXPECT_EQ(counts, (std::vector<Integer>{2, 2}));
  // A path that names a file is returned as it stands, whatever its extension; the filter applies
  // only to folders.
  EXPECT_EQ(PickImageFile(UTF8Decode(folder / "pictures/c.txt")), UTF8Decode(folder / "pictures/c.txt"));
  EXPECT_EQ(PickImageFile(UTF8Decode(folder / "missing")), WideString());
  EXPECT_EQ(PickImageFile(WideString()), WideString());
}

// ---------------------------------------------------------------------------
// The window

TEST_F(HomeFormTest, TheFirstShowPostsOneRebuildAndASecondShowNone) {
  // Built by hand instead of through ShowHome, since the state before the messages run is what
  // matters here.
  Home = new THomeForm(nullptr);
  EXPECT_EQ(Home->Caption(), u"Vellumix  - Home");
  Home->SetBounds(0, 0, 900, 600);
  Home->Show();
  // Posted, not sent: nothing is built until the messages run.
  EXPECT_EQ(Home->PanelGrid, nullptr);
  VclTest::RunPostedMessages();
  ASSERT_NE(Home->PanelGrid, nullptr);
  EXPECT_EQ(Home->LabelDBName->Caption(), u"Family Notes");
  // Emptying the grid makes a further rebuild visible: if the second show posted one, the count
  // would no longer be 0.
  Home->PanelGrid->Clear();
  Home->Hide();
  Home->Show();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Home->PanelCount(), 0);
  // With AlwaysRefreshHomePageOnEntry every entry refreshes, at once.
  dm->Settings.AlwaysRefreshHomePageOnEntry = true;
  // No messages are run after this show, so panels can appear only if Show itself rebuilds them.
  Home->Hide();
  Home->Show();
  EXPECT_GT(Home->PanelCount(), 0);
}

TEST_F(HomeFormTest, PanelsFollowTheLettersTheirRightsAndTheItemCount) {
  ShowHome();
  // "E", "a" and "b" are the finance and due panels (the default finance
  // folder 169 does not exist: no name); "t" and "x" build nothing.
  Rebuild(u"Eabuqotx");
  // Six titles for eight letters. The finance title starts with a space because the missing folder
  // leaves its name empty before the amount.
  EXPECT_EQ(Titles(), (std::vector<WideString>{u" " + AnsiToWide(CurrToStrF(FloatToCurr(0), ffCurrency, 2)) + u" CR",
                                               u"No Events Due ", u"No Tasks Due", u"No Recent Jotlet Documents",
                                               u"recently visited Bookmarks", u"recent Messages"}));
  // Even with no documents this panel offers the line that creates one, while the messages panel
  // only says that nothing is recent.
  EXPECT_EQ(Lines(3), (std::vector<WideString>{u"- Create A New Jotlet -"}));
  EXPECT_EQ(Lines(5), (std::vector<WideString>{u"There is nothing recent."}));
  // A letter without its right builds nothing.
  dm->SignInState().UserRights[9 + 3] = 0;
  // Three letters are asked for and two panels come back; the right is restored below so that the
  // later steps aren't affected.
  Rebuild(u"uqo");
  EXPECT_EQ(Titles().size(), 2u);
  dm->SignInState().UserRights[9 + 3] = 1;

  // With N = 0 only the recent spreadsheets (one item) of these remain.
  Exec(u"INSERT INTO Folders (Name, FolderType, CreationDate, ParentId) VALUES ('Budget', 1740, :d0, 0);",
       {Now() - 2});
  Exec(u"INSERT INTO Folders (Name, FolderType, CreationDate, ParentId) VALUES ('Plan', 1740, :d0, 0);", {Now() - 3});
  dm->DatabaseState.NumOfLastItemsOnHomePage = 0;
  // Two spreadsheets exist, yet with N = 0 the title counts one: this panel keeps a minimum of one
  // item where the others disappear.
  Rebuild(u"cuqoAD");
  ASSERT_EQ(Titles(), (std::vector<WideString>{u"1 recent SpreadSheets"}));
  dm->DatabaseState.NumOfLastItemsOnHomePage = 5;
  Rebuild(u"D");
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"2 recent SpreadSheets"}));
  const auto& budget = Home->Panel(0)->DataLines;
  ASSERT_GE(budget.size(), 2u);
  EXPECT_EQ(budget[1]->Text, u"Budget");
  EXPECT_EQ(budget[1]->Kind, 1);
  // The scheme with its "://" is 15 characters long; the id that follows depends on the database.
  EXPECT_EQ(budget[1]->Name.substr(0, 15), "financesheet://");

  // A hidden empty panel still counts in the order numbers.
  dm->DatabaseState.HideHomePanelsIfZeroItems = true;
  Rebuild(u"qD");
  ASSERT_EQ(Home->PanelCount(), 2);
  // Data holds the panel's order number, counted from 1, in place of a pointer. The hidden
  // bookmarks panel took number 1, so the spreadsheets have 2.
  EXPECT_EQ(reinterpret_cast<intptr_t>(Home->Panel(1)->Data), 2);
  EXPECT_FALSE(Home->Panel(0)->ShowHeader);
}

TEST_F(HomeFormTest, TheFlaggedPanelListsShownMarkersInTheirOrder) {
  ShowHome();
  // The marker at position 20 is inserted before the one at 10, so ordering by id instead of
  // position would put Ada first.
  const Integer second = InsertMarker(20, 1), first = InsertMarker(10, 1), hidden = InsertMarker(5, 0);
  auto contact = [&](const char16_t* Name, Integer Flag, Integer DaysAgo) {
    Exec(u"INSERT INTO Contacts (FileAs, Folder, flag1, CreationTime) VALUES ('" + WideString(Name) + u"', 1, " +
             W(Flag) + u", :d0);",
         {Now() - DaysAgo});
  };
  contact(u"Ada", second, 1);
  contact(u"Bob", first, 2);
  contact(u"Cy", first, 1);
  // Dee carries a marker that isn't shown on the home page, so the count stays at 3.
  contact(u"Dee", hidden, 1);
  Rebuild(u"d");
  ASSERT_EQ(Titles(), (std::vector<WideString>{u"3 Flagged Contacts"}));
  std::vector<WideString> items;
  for (const auto& line : Home->Panel(0)->DataLines)
    if (line->Kind == 1) items.push_back(line->Text);
  // The first marker's items (newest first) before the second's.
  EXPECT_EQ(items, (std::vector<WideString>{u"Cy", u"Bob", u"Ada"}));
  Exec(u"DELETE FROM Contacts;");
  Rebuild(u"d");
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"No Flagged Contacts"}));
  EXPECT_EQ(Lines(0), (std::vector<WideString>{u"There are no flagged records."}));
}

TEST_F(HomeFormTest, FlaggedTasksShowTheirDueDaysWithOverdueInTheWarningColour) {
  ShowHome();
  const Integer flag = InsertMarker(1, 1);
  const TDateTime today = Date();
  // The due times are at noon, so the day count has to ignore the time of day. All creation dates
  // stay in the past, the latest 7 days ago.
  for (const auto& [subject, days] : {std::pair{u"Today", 0}, std::pair{u"Soon", 3}, std::pair{u"Late", -2}})
    Exec(u"INSERT INTO TaskEvents (Subject, FolderId, flag1, Done, DueDate, CreatedOn) VALUES ('" +
             WideString(subject) + u"', 1, " + W(flag) + u", False, :d0, :d1);",
         {today + days + 0.5, Now() - 10 + days});
  Rebuild(u"n");
  ASSERT_EQ(Home->PanelCount(), 1);
  // Keyed by the whole line, date and due text together, so a wrong day count shows up as a
  // missing key.
  std::map<WideString, TColor32> dueLines;
  for (const auto& line : Home->Panel(0)->DataLines)
    if (line->Kind == 2) dueLines[line->Text] = line->TextColor;
  auto colourOf = [&](Integer Days) {
    const WideString text = UTF8Decode(FormatDateTime("dddddd", today + Days + 0.5)) + HomeTaskDueText(Days);
    EXPECT_EQ(dueLines.count(text), 1u) << UTF8Encode(text);
    return dueLines[text];
  };
  // ThemeWarning is a symbolic colour and must be resolved to RGB first; the mask makes it fully
  // opaque, as the line's colour is.
  EXPECT_EQ(colourOf(-2), Color32(ColorToRGB(ThemeWarning)) | 0xFF000000);
  EXPECT_NE(colourOf(0), colourOf(-2));
  // Today and later days share the ordinary colour: a task is marked only once its day has passed.
  EXPECT_EQ(colourOf(3), colourOf(0));
}

TEST_F(HomeFormTest, AClickOnALineGoesToTheDispatcherAndPanelsRollUp) {
  ShowHome();
  dm->MRUJotlets->Add(u"/notes/Shopping.jtl");
  Rebuild(u"u");
  ASSERT_EQ(Titles(), (std::vector<WideString>{u"1 Recent Jotlet Documents"}));
  TcgCellData* create = Home->Panel(0)->DataLines.back().get();
  // The line that creates a jotlet comes last, after the recent files.
  EXPECT_EQ(create->Text, u"- Create A New Jotlet -");
  EXPECT_FALSE(create->Separator);  // every entry is listed
  TcgCellData* file = Home->Panel(0)->DataLines.front().get();
  EXPECT_EQ(file->Text, u"Shopping");
  // The link ends in a full stop after the file path, so code that takes the path out must allow
  // for it.
  EXPECT_EQ(file->Name, "jotletrecd://" + AnsiString("/notes/Shopping.jtl") + ".");

  // A web line the dispatcher declines opens a new tab of the browser.
  TcgCellData web;
  web.Kind = 1;
  web.Text = u"https://example.org/";
  web.Name = "https://example.org/";
  // The handler is called directly with a line built by hand, which tests the routing apart from
  // any drawing or hit testing.
  Home->HomeGridLaunchHyperLink(&web);
  ASSERT_EQ(Services.Opened.size(), 1u);
  EXPECT_EQ(Services.Opened[0], "https://example.org/");
  EXPECT_EQ(Services.Targets[0], 1001);

  // A click on a drawn line reaches the same place.
  const TcgCellObject* panel = Home->Panel(0);
  Services.Opened.clear();
  // The drawn line gets a new address, so a record of it can come only from the click below and no
  // jotlet is opened.
  TcgCellData* line = Home->Panel(0)->DataLines.front().get();
  line->Name = "https://example.org/other";
  // The line's position is relative to its panel, so both tops are added; half the line height
  // aims at its middle.
  VclTest::Click(Home->PanelGrid, panel->Left + 30, panel->Top + line->LineTop + line->LineHeight / 2);
  ASSERT_EQ(Services.Opened.size(), 1u);
  EXPECT_EQ(Services.Opened[0], "https://example.org/other");

  // The action's enabled state is brought up to date by Update, so it is called before the state
  // is checked.
  Home->actCollapseAll->Update();
  ASSERT_TRUE(Home->actCollapseAll->Enabled());
  Home->actCollapseAll->Execute();
  EXPECT_TRUE(Home->Panel(0)->Collapsed);
  Home->actExpandAll->Execute();
  EXPECT_FALSE(Home->Panel(0)->Collapsed);
}

TEST_F(HomeFormTest, HeaderBandIsTheTintedImageInThreeSlices) {
  ShowHome(1200, 600);
  TBitmap32 art;
  ASSERT_TRUE(LoadPngResourceToBitmap32(&art, "HMART_TOP"));
  // Drawn for RGB(53, 56, 64): untinted there.
  SetThemeColor(RGB(53, 56, 64));
  // The tinted image is made by LoadHeaderImage, so it is called again after each change of the
  // theme colour.
  Home->LoadHeaderImage();
  EXPECT_EQ(Home->HeaderImage->Pixel(50, 40), art.Pixel(50, 40));
  SetThemeColor(RGB(200, 100, 50));
  Home->LoadHeaderImage();
  const TColor32 p = art.Pixel(50, 40), t = Home->HeaderImage->Pixel(50, 40);
  // Each channel is multiplied by the theme's channel and divided by 256 in whole numbers: a red
  // of 128 becomes 128 * 200 / 256 = 100. Alpha goes through the same step with 255, so a full 255
  // ends as 254.
  EXPECT_EQ(RedComponent(t), RedComponent(p) * 200 / 256);
  EXPECT_EQ(GreenComponent(t), GreenComponent(p) * 100 / 256);
  EXPECT_EQ(BlueComponent(t), BlueComponent(p) * 50 / 256);
  EXPECT_EQ(AlphaComponent(t), AlphaComponent(p) * 255 / 256);

  SetThemeColor(RGB(53, 56, 64));
  Home->LoadHeaderImage();
  Home->pbHomeHeadPaintBuffer(nullptr);
  TBitmap32* buffer = Home->pbHomeHead->Buffer();
  const Integer W = buffer->Width(), w = art.Width();
  // The slices can be told apart only when the strip is wider than the image, hence the 1200 pixel
  // window.
  ASSERT_GT(W, w);
  // Left slice at its place, right slice against the right edge, the middle
  // columns stretched between them.
  EXPECT_EQ(buffer->Pixel(60, 40) | 0xFF000000, art.Pixel(60, 40) | 0xFF000000);
  // The right slice keeps its distance from the right edge: image column x lands at W - w + x.
  // Alpha is masked, so only the colours are compared.
  EXPECT_EQ(buffer->Pixel(W - w + 600, 40) | 0xFF000000, art.Pixel(600, 40) | 0xFF000000);
  // This column lies in the stretched middle, which is why it shows image column 405 and not 300.
  EXPECT_EQ(buffer->Pixel(W - w + 300, 40) | 0xFF000000, art.Pixel(405, 40) | 0xFF000000);
}

TEST_F(HomeFormTest, SignInPanelEmptyNameFailureAndSuccess) {
  ShowHome();
  dm->ResetSignIn();
  // ResetSignIn alone changes only the state; the rebuild is what brings up the sign-in panel.
  Home->RebuildPanels();
  ASSERT_TRUE(Home->SectionAccessPanel->Visible());
  // An empty name does nothing.
  Home->sapOKClick(nullptr);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // A wrong password: the message, still signed out.
  WideString shown;
  // The answer is prepared before the click, because the message is modal and the click returns
  // only once it is closed.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    shown = Form->Caption();
    Form->SetModalResult(mrOk);
  });
  Home->sapUserName->SetText(u"Administrator");
  Home->sapPassword->SetText(u"wrong");
  Home->sapOKClick(nullptr);
  EXPECT_FALSE(dm->SignInState().SignedIn);
  EXPECT_TRUE(Home->SectionAccessPanel->Visible());
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  // The built-in login of a fresh database.
  Home->sapUserName->SetText(dm->DefaultLogin);
  Home->sapPassword->SetText(dm->DefaultLogin);
  const TDateTime before = Now();
  Home->sapOKClick(nullptr);
  ASSERT_TRUE(dm->SignInState().SignedIn);
  // One second of tolerance (1 / 86400 of a day) allows for a stored time that is slightly
  // rounded.
  EXPECT_GE(dm->HomeSignInTime, before - 1.0 / 86400);
  // With the remember boxes unticked, a successful sign-in empties both fields.
  EXPECT_TRUE(Home->sapUserName->Text().empty());
  EXPECT_TRUE(Home->sapPassword->Text().empty());
  EXPECT_FALSE(Home->SectionAccessPanel->Visible());
  EXPECT_TRUE(Home->Label9->Visible());
  // Only the fixed 16 characters are compared, since the time after them varies.
  EXPECT_EQ(Home->Label9->Caption().substr(0, 16), u"Signed in since ");
}

TEST_F(HomeFormTest, EnterTwiceWithin100MillisecondsSignsInOnce) {
  ShowHome();
  dm->ResetSignIn();
  Home->RebuildPanels();
  Integer messages = 0;
  // Three answers for three presses: a press that wrongly got through would be counted instead of
  // finding no answer.
  for (Integer i = 0; i < 3; ++i)
    VclTest::AnswerModal([&](TCustomForm* Form) {
      ++messages;
      Form->SetModalResult(mrOk);
    });
  Home->sapUserName->SetText(u"nobody");
  Home->sapPassword->SetText(u"nothing");
  Word key = VK_RETURN;
  Home->sapUserNameKeyUp(Home->sapPassword, key);
  // The clock is moved by the test, so nothing depends on real waiting. The second press comes 50
  // ms after the first and is ignored; the third comes 150 ms later still, which is past the
  // limit.
  VclTest::AdvanceClock(50);
  // The key is set again before each call, so a handler that clears it can't influence the next
  // press.
  key = VK_RETURN;
  Home->sapUserNameKeyUp(Home->sapPassword, key);
  EXPECT_EQ(messages, 1);
  VclTest::AdvanceClock(150);
  key = VK_RETURN;
  Home->sapUserNameKeyUp(Home->sapPassword, key);
  EXPECT_EQ(messages, 2);
}

TEST_F(HomeFormTest, HeaderStripJumpsToTodayAndNavigatorRebuildsThePanels) {
  ShowHome();
  const TDateTime today = Date();
  Home->HomeDateNavigator->SetDate(today - 40);
  EXPECT_EQ(Home->PanelDay(), today - 40);
  Home->pbSectionHeaderMouseUp(mbLeft, Home->pbSectionHeader->Width() - 100);
  EXPECT_EQ(Home->HomeDateNavigator->Date(), today);

  // A new day rebuilds the recent panels around it.
  Exec(u"INSERT INTO Contacts (FileAs, Folder, flag1, CreationTime) VALUES ('Old', 1, 0, :d0);", {today - 30.5});
  dm->DatabaseState.PanelBlocks = u"c";
  // Setting the date rebuilds the panels by itself; no call to RebuildPanels is needed here.
  Home->HomeDateNavigator->SetDate(today - 35);
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"recent Contacts"}));
  Home->HomeDateNavigator->SetDate(today);
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"1 recent Contacts"}));

  // Its settings.
  dm->DatabaseState.HomeCalendarFontSize = 6;
  dm->Settings.dnStartOfWeek = 1;
  dm->Settings.dnShowWeekNumbers = true;
  // Calendar settings take effect at a rebuild, not when they are changed.
  Home->RebuildPanels();
  EXPECT_EQ(Home->HomeDateNavigator->Height(), 108);
  EXPECT_EQ(Home->HomeDateNavigator->StartOfWeek(), 1);
  EXPECT_TRUE(Home->HomeDateNavigator->ShowWeekNumbers());
  dm->DatabaseState.ShowHomeCalendar = false;
  Home->HomeDateNavigator->SetDate(today - 35);
  Home->RebuildPanels();
  EXPECT_FALSE(Home->HomeDateNavigator->Visible());
  // With the calendar hidden the panels use today, although the navigator still holds a day 35
  // days back. Otherwise the user would be left on a day that can't be seen or changed.
  EXPECT_EQ(Home->PanelDay(), today);
}

TEST_F(HomeFormTest, QuickAddFollowsRightsAndTheSelectedDay) {
  ShowHome();
  const TDateTime day = EncodeDate(2026, 3, 14);
  Home->HomeDateNavigator->SetDate(day);
  EXPECT_EQ(Home->CalendarDateLink(), "calendar://" + DateToStr(day) + "@0^0");
  EXPECT_EQ(Home->JournalDateLink(), "journal://" + DateToStr(day) + "@1");
  // Captions and enabled states are refreshed when the menu pops up, so the handler is called
  // after every change of day or rights.
  Home->pmDateNavPopup(nullptr);
  const WideString longDate = UTF8Decode(FormatDateTime("dddddd", day));
  EXPECT_EQ(Home->actAddTaskFromDateSD->Caption(), u"New Task that Starts on " + longDate);
  EXPECT_EQ(Home->actAddTaskFromDateDD->Caption(), u"New Task Due on " + longDate);
  Home->HomeDateNavigator->SetDate(day + 1);
  Home->pmDateNavPopup(nullptr);
  EXPECT_EQ(Home->actAddTaskFromDateDD->Caption(), u"New Task Due on " + UTF8Decode(FormatDateTime("dddddd", day + 1)));

  // Removing this one right disables only the new event command; the commands checked below stay
  // available.
  dm->SignInState().UserRights[31 + 3] = 0;
  Home->pmDateNavPopup(nullptr);
  EXPECT_FALSE(Home->actAddEventFromDate->Enabled());
  for (TAction* a : {Home->actGoToCalendarSectionDate, Home->actAddJournalFromDate, Home->actAddTaskFromDate,
                     Home->actAddTaskFromDateSD, Home->actAddTaskFromDateDD})
    EXPECT_TRUE(a->Enabled()) << UTF8Encode(a->Caption());

  // A new task editor with the dates the command gives.
  std::vector<std::pair<TDateTime, TDateTime>> tasks;
  // The hook takes the place of the task editor and records the dates it would open with. It
  // refers to a local list, and TearDown removes it.
  HomeFormHooks().NewTask = [&](TDateTime Start, TDateTime Due) { tasks.push_back({Start, Due}); };
  Home->actAddTaskFromDateSD->Execute();
  Home->actAddTaskFromDateDD->Execute();
  ASSERT_EQ(tasks.size(), 2u);
  // The date a command doesn't set is passed as 0: the first gives only a start, the second only a
  // due date.
  EXPECT_EQ(tasks[0], std::make_pair(day + 1, TDateTime(0)));
  EXPECT_EQ(tasks[1], std::make_pair(TDateTime(0), day + 1));
}

TEST_F(HomeFormTest, CommandsKeepTheirLimitsAndPrintingNeedsAPrinter) {
  ShowHome();
  // The virtual key codes of the function keys are consecutive, so this is F5.
  EXPECT_EQ(Home->actRefresh->ShortCut(), VK_F1 + 4);
  EXPECT_EQ(Home->actIncreaseVerticalSplitter->ShortCut(), ShortCut(VK_RIGHT, scCtrl | scAlt));
  EXPECT_EQ(Home->actPrintHome->ShortCut(), ShortCut('P', scCtrl));
  EXPECT_EQ(Home->actPrintPreview->ShortCut(), ShortCut('P', scCtrl | scShift));
  Home->PanelLeftSide->SetWidth(40);
  for (Integer i = 0; i < 10; ++i) Home->actReduceVerticalSplitter->Execute();
  EXPECT_LE(Home->PanelLeftSide->Width(), 15);
  // The width is checked before a step, not cut to the limit: in steps of 8 it goes 40, 32, 24,
  // 16, 8 and stops there, since 8 is no longer above 15. Hence a range is tested and not one
  // value.
  EXPECT_GT(Home->PanelLeftSide->Width(), 15 - 8);
  const Integer stopped = Home->PanelLeftSide->Width();
  Home->actReduceVerticalSplitter->Execute();
  EXPECT_EQ(Home->PanelLeftSide->Width(), stopped);
  // Far more steps than the window is wide, so the upper limit is certain to be reached. It too
  // may be passed by less than one step.
  for (Integer i = 0; i < 400; ++i) Home->actIncreaseVerticalSplitter->Execute();
  EXPECT_GE(Home->PanelLeftSide->Width(), Home->PanelHomeBack->Width() - 30);
  EXPECT_LT(Home->PanelLeftSide->Width(), Home->PanelHomeBack->Width() - 30 + 8);

  // Runs only where no printer is installed; elsewhere this part of the test is skipped.
  if (!IsPrinterInstalled()) {
    WideString text;
    VclTest::AnswerModal([&](TCustomForm* Form) { Form->SetModalResult(mrOk); });
    EXPECT_FALSE(Home->PrintHomeSummary(true));
    EXPECT_EQ(VclTest::UnansweredModals(), 0);
  }
}

// The summary goes to the print preview as the document's one picture, the
// size of the panel grid: shown for the preview command, printed at once
// for the print command.
TEST_F(HomeFormTest, TheSummaryIsPreviewedOrPrintedAsOnePicture) {
  ShowHome();
  struct THost : TPrintPreviewHost {
    void AddTreeAsTable(TVirtualStringTree*) override { ++Others; }
    void AddRichView(TCustomRichView*, bool) override { ++Others; }
    void PreviewControlImage(TControl*) override { ++Others; }
    void AddPicture(std::unique_ptr<TBitmap> Picture) override { Pictures.push_back(std::move(Picture)); }
    std::vector<std::unique_ptr<TBitmap>> Pictures;
    // Counts calls of the other kinds, so the test can show that the summary arrives as pictures
    // only.
    Integer Others = 0;
  } host;
  std::vector<Integer> modes;
  // Stands in for the preview window: it notes the mode and runs the fill step on the recording
  // host at once.
  SetPrintPreviewRunner([&](Tdm&, TComponent* Owner, Integer Mode, const TPrintFillStep& Fill) {
    EXPECT_EQ(Owner, Home);
    modes.push_back(Mode);
    Fill(host);
  });
  // A test printer is needed because PrintHomeSummary gives up with a message when there is none.
  VclTest::InstallPdfPrinter(AnsiString(Folder.Path() + "/summary.pdf"));
  // Brings the grid's extent up to date before its size is compared with the pictures.
  Home->PanelGrid->UpdateExtent();
  EXPECT_TRUE(Home->PrintHomeSummary(true));
  EXPECT_TRUE(Home->PrintHomeSummary(false));
  VclTest::RemoveTestPrinter();
  // The runner refers to local variables of this test, so it must not outlive it.
  SetPrintPreviewRunner(nullptr);
  // Passing true previews with mode 0, passing false prints with mode 1.
  EXPECT_EQ(modes, (std::vector<Integer>{0, 1}));
  ASSERT_EQ(host.Pictures.size(), 2u);
  EXPECT_EQ(host.Others, 0);
  EXPECT_EQ(host.Pictures[0]->Width(), Home->PanelGrid->ExtentWidth());
  EXPECT_EQ(host.Pictures[0]->Height(), Home->PanelGrid->ExtentHeight());
}

TEST_F(HomeFormTest, HomeSettingsRoundTripAndThePasswordStaysOutOfTheFile) {
  ShowHome();
  Home->cbRememberUsername->SetChecked(true);
  Home->cbRememberPassword->SetChecked(true);
  Home->sapUserName->SetText(u"ada");
  Home->sapPassword->SetText(u"s3cret");
  Home->pbHomeHead->SetVisible(false);
  Home->PanelLeftSide->SetWidth(300);
  Home->SaveSettings();
  {
    // The store lives in a block of its own, so it is released before the window saves to the same
    // file again.
    TplixRegistry store(dm->Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("Home", false));
    EXPECT_EQ(store.ReadString("Password"), "");
    // The name in its protected form.
    const AnsiString name = store.ReadString("UserName");
    // Equal names give equal protected text, which is why the stored value can be compared
    // directly.
    EXPECT_EQ(name, dm->EncryptProtectedValue(u"ada"));
    // Asks for at least one character other than a and d, so the stored text can't be made up of
    // the name's letters alone.
    EXPECT_NE(name.find_first_not_of("ad"), AnsiString::npos);
    EXPECT_EQ(store.ReadInteger("HomeLeft.width"), 300);
    EXPECT_FALSE(store.ReadBool("pbHomeHead.visible"));
  }
  EXPECT_EQ(Secrets.Secrets["Home/Password"], u"s3cret");
  delete Home;
  // The constructor already loads the settings, so the fields can be checked without showing the
  // window.
  Home = new THomeForm(nullptr);
  EXPECT_EQ(Home->sapUserName->Text(), u"ada");
  EXPECT_EQ(Home->sapPassword->Text(), u"s3cret");
  EXPECT_EQ(Home->PanelLeftSide->Width(), 300);
  EXPECT_FALSE(Home->pbHomeHead->Visible());

  // An unticked password box writes nothing and forgets the secret.
  Home->cbRememberPassword->SetChecked(false);
  Home->SaveSettings();
  EXPECT_EQ(Secrets.Secrets.count("Home/Password"), 0u);

  // A password an older file kept moves to the secret store.
  {
    TplixRegistry store(dm->Folders().SettingsFileName());
    ASSERT_TRUE(store.OpenKey("Home", true));
    // Puts the password back into the settings file, as an older file would have it, with the
    // remember flag that goes with it.
    store.WriteString("Password", dm->EncryptProtectedValue(u"old"));
    store.WriteBool("RememberPassword", true);
    // Closed before the next window is constructed, so that its constructor finds these values.
    store.Close();
  }
  delete Home;
  Home = new THomeForm(nullptr);
  // Construction alone moves the password: it fills the field, goes to the secret store and
  // disappears from the file, as the last check shows.
  EXPECT_EQ(Home->sapPassword->Text(), u"old");
  EXPECT_EQ(Secrets.Secrets["Home/Password"], u"old");
  TplixRegistry store(dm->Folders().SettingsFileName());
  ASSERT_TRUE(store.OpenKey("Home", false));
  EXPECT_EQ(store.ReadString("Password"), "");
}

TEST_F(HomeFormTest, WithoutASecretServiceRememberPasswordIsOff) {
  class TNoSecrets : public TMemorySecretStore {
  public:
    bool Available() override { return false; }
  } none;
  // Replaces the fixture's store before the window is constructed, as the box's state follows from
  // the store found there.
  SetSecretStore(&none);
  ShowHome();
  EXPECT_FALSE(Home->cbRememberPassword->Enabled());
  EXPECT_FALSE(Home->cbRememberPassword->Checked());
  // The local store ends with this test body, while the window is freed only in TearDown; the
  // fixture's store is put back so that no pointer to the local one remains.
  SetSecretStore(&Secrets);
}

TEST_F(HomeFormTest, SidePageImagesAndHints) {
  ShowHome();
  // A missing picture becomes a white placeholder of the requested size.
  TBitmap picture;
  Home->rvhiHomeImageRequired2(u"/no/such/file.png", 30, 20, picture);
  EXPECT_EQ(picture.Width(), 30);
  EXPECT_EQ(picture.Height(), 20);
  EXPECT_TRUE(picture.Transparent());
  EXPECT_EQ(picture.TransparentColor(), clWhite);
  TBitmap art;
  // A requested size of 0 by 0 leaves the resource picture at its own size, 16 pixels wide.
  Home->rvhiHomeImageRequired2(u"resart://HMART_NEXTFRAZE", 0, 0, art);
  EXPECT_EQ(art.Width(), 16);
  TBitmap missing;
  // An unknown resource name is treated like a missing file and yields a placeholder of the
  // requested size.
  Home->rvhiHomeImageRequired2(u"resart://HMART_NONE", 10, 12, missing);
  EXPECT_EQ(missing.Height(), 12);

  // Signed in: the picture and the quote; not signed in: the start page.
  EXPECT_NE(Home->rveHome->Html().find(u"Quote of the Day"), WideString::npos);
  dm->ResetSignIn();
  // BuildHomePage rewrites the side page by itself, so no rebuild of the panels is needed to
  // switch pages.
  Home->BuildHomePage();
  EXPECT_NE(Home->rveHome->Html().find(u"What would you like to do?"), WideString::npos);
}

// ---------------------------------------------------------------------------
// Pictures

TEST_F(HomeFormTest, HomePagePicturedOnALightAndADarkPalette) {
  const Integer flag = InsertMarker(1, 1);
  Exec(u"INSERT INTO Contacts (FileAs, Folder, flag1, CreationTime) VALUES ('Ada Lovelace', 1, " + W(flag) +
           u", :d0);",
       {Now() - 1});
  Exec(u"INSERT INTO Bookmarks (Title, URL, FolderId, flag1, LastVisit, CreationDate) VALUES ('News', "
       u"'https://news.example.org/', 1, 0, :d0, :d1);",
       {Now() - 0.2, Now() - 3});
  dm->DatabaseState.PanelBlocks = u"Eabuqocd";
  dm->MRUJotlets->Add(u"/notes/Shopping.jtl");
  // A TColor holds blue, green, red from the high byte down, so 0x403835 is RGB(53, 56, 64), the
  // colour for which the header image is drawn untinted.
  for (const auto& [base, name] : {std::pair{TColor(0xF0F0F0), "light"}, std::pair{TColor(0x403835), "dark"}}) {
    SetThemeColor(base);
    // Colour and toolbar theme are set before the window is made, so each pass pictures a window
    // built under its own palette.
    SelectStartupToolbarTheme(base);
    ShowHome(1000, 640);
    Home->ApplyTheme();
    VclTest::RunPostedMessages();
    // Every one of the eight letters must give a panel, or the picture would lack one without
    // notice.
    ASSERT_EQ(Home->PanelCount(), 8);
    ASSERT_TRUE(VclTest::GrabPng(Home, ShotFile(std::string("Home_") + name + ".png")));
    // ShowHome creates a new window each time, so this one is freed before the next pass.
    delete Home;
    Home = nullptr;
  }
}

TEST_F(HomeFormTest, SignInIntroAndStartPagesPictured) {
  // The recent list is filled before the window is shown, since the start page is written during
  // the first rebuild.
  dm->mruDatabases->Add(DatabaseFile);
  dm->mruDatabases->Add(u"/data/Work Archive.vxm");
  dm->ResetSignIn();
  ShowHome(900, 560);
  ASSERT_TRUE(Home->SectionAccessPanel->Visible());
  ASSERT_NE(Home->rveHome->Html().find(u"Open a recent database:"), WideString::npos);
  ASSERT_TRUE(VclTest::GrabPng(Home, ShotFile("Home_signin.png")));
  delete Home;
  Home = nullptr;
  // Closing the database switches from the start page to the introduction, a separate view that
  // fills the window's place for panels.
  dm->CloseDatabase();
  ShowHome(900, 560);
  Home->RebuildPanels();
  EXPECT_TRUE(Home->rveIntro->Visible());
  EXPECT_TRUE(Home->LabelDBName->Caption().empty());
  EXPECT_NE(Home->rveIntro->PlainText().find(u"Create Your New Database"), WideString::npos);
  ASSERT_TRUE(VclTest::GrabPng(Home, ShotFile("Home_intro.png")));
}

// ---------------------------------------------------------------------------
// End to end

TEST_F(HomeFormTest, AResourceUserSignsInWithBothRememberBoxesAndFindsThemAfterARestart) {
  // Resources keep passwords in their protected form, so the row is written with the value a
  // sign-in will compare against.
  const AnsiString password = dm->EncryptProtectedValue(u"tulip7");
  Exec(u"INSERT INTO Resources (Caption, ResourceID, Username, Password, Status, FolderId) VALUES ('Ada', 'ada', "
       u"'ada', '" +
       AnsiToWide(password) + u"', 1, 1);");
  dm->ResetSignIn();
  ShowHome();
  ASSERT_TRUE(Home->SectionAccessPanel->Visible());
  // Typing and clicking go through the controls' own message handling, unlike the tests above that
  // set texts and call handlers directly.
  VclTest::TypeText(Home->sapUserName, u"ada");
  VclTest::TypeText(Home->sapPassword, u"tulip7");
  VclTest::Click(Home->cbRememberUsername, 5, 5);
  VclTest::Click(Home->cbRememberPassword, 5, 5);
  ASSERT_TRUE(Home->cbRememberUsername->Checked());
  ASSERT_TRUE(Home->cbRememberPassword->Checked());
  VclTest::Click(Home->sapOK, 10, 10);
  VclTest::RunPostedMessages();
  ASSERT_TRUE(dm->SignInState().SignedIn);
  EXPECT_EQ(dm->SignInState().UserCaption, u"Ada");
  EXPECT_FALSE(Home->SectionAccessPanel->Visible());
  EXPECT_GT(Home->PanelCount(), 0);
  // The name stays in the field because its box is ticked; without the tick a sign-in clears it.
  EXPECT_EQ(Home->sapUserName->Text(), u"ada");
  Home->Close();
  VclTest::RunPostedMessages();
  // The window frees itself once the posted messages have run, so the pointer is dropped or
  // TearDown would delete it a second time.
  Home = nullptr;  // freed on close

  RestartProgram();
  // Reopening the database signs in again by itself, so the state is reset to make the sign-in
  // panel appear.
  dm->ResetSignIn();
  ShowHome();
  EXPECT_TRUE(Home->SectionAccessPanel->Visible());
  EXPECT_EQ(Home->sapUserName->Text(), u"ada");
  EXPECT_EQ(Home->sapPassword->Text(), u"tulip7");
  // The settings file is read as plain text, which finds the password under whatever key it might
  // have been written.
  std::ifstream settings(dm->Folders().SettingsFileName());
  const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("tulip7"), std::string::npos);
  // Nothing is typed this time: the sign-in has to succeed with the remembered name and password
  // alone.
  VclTest::Click(Home->sapOK, 10, 10);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(dm->SignInState().SignedIn);
}

}  // namespace
