// The internal links over faked section windows: one row per marker in the
// order they are tested, with the edge cases of their parts, and the hints
// of hyperlinks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DataModuleTestSupport.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/toolbar/TB2Item.h"
#include "tests/support/TestFolder.h"

namespace {

// Feeds link texts to the data module's dispatcher and compares the calls it makes on faked
// services, line by line and in order. The board, the home window and the services write to one
// shared log; sets of missing windows and folders and two flags make parts of the program absent.
// RunCases puts a table of URLs through ExecuteLinkURL and checks the answer and the log. The
// fixture supplies a Folders table with known top folders, while tests that need an open database
// make their own data module. Hints, rich view jumps, block selection and the open command use the
// same fakes.
std::string IntText(Integer N) { return std::to_string(N); }
// Logs dates in one fixed form, so the expected lines do not depend on the format in which the
// links write them.
std::string Day(TDateTime D) { return FormatDateTime("yyyy-mm-dd", D); }

// A board of three blocks that logs what is done to it.
class TFakeBoard : public TNoteboardBlocks {
public:
  explicit TFakeBoard(std::vector<std::string>& L) : Log(L) {}
  Integer BlockCount() override { return static_cast<Integer>(Ids.size()); }
  // at() throws on a bad index, so a search that runs past BlockCount fails the test.
  Integer BlockId(Integer Index) override { return Ids.at(static_cast<std::size_t>(Index)); }
  void SelectAll(bool Selected) override { Log.push_back(Selected ? "select all" : "select none"); }
  void SetBlockSelected(Integer Index, bool Selected) override {
    Log.push_back((Selected ? "select " : "deselect ") + IntText(Index));
  }
  void SetFocusedBlock(Integer Index) override { Log.push_back("focus " + IntText(Index)); }
  void CountSelected() override { Log.push_back("count"); }
  void ScrollBlockIntoView(Integer Index) override { Log.push_back("scroll " + IntText(Index)); }
  std::vector<std::string>& Log;
  // Ids differ from indexes: block 77 sits at index 1 and block 12 at index 2, so mixing up the
  // two shows in the log.
  std::vector<Integer> Ids{10, 77, 12};
};

class TFakeHome : public THomeWindow {
public:
  explicit TFakeHome(std::vector<std::string>& L) : Log(L) {}
  void HideSectionAccessPanel() override { Log.push_back("hide access panel"); }
  void PostMessage(Cardinal Msg) override { Log.push_back("post " + std::to_string(Msg)); }
  void RepaintSectionHeader() override { Log.push_back("repaint header"); }
  std::vector<std::string>& Log;
};

// Records every call as a line of text.
class TFakeLinkServices : public TLinkServices {
public:
  TNoteboardBlocks* NoteboardBoard() override { return HasBoard ? &Board : nullptr; }
  void RefreshNoteboardView() override { Log.push_back("refresh noteboard"); }
  THomeWindow* HomeWindow() override { return HasHome ? &Home : nullptr; }
  void PopupThemeMenu() override { Log.push_back("theme menu"); }
  void RunCommand(const AnsiString& ActionName) override { Log.push_back("run " + ActionName); }
  void CustomizeHomePage() override { Log.push_back("customize home"); }
  void OpenRecentDatabase(const WideString& FileName) override { Log.push_back("open db " + UTF8Encode(FileName)); }
  void RebuildHomePage() override { Log.push_back("rebuild home"); }
  void OpenJotletFile(const WideString& FileName) override { Log.push_back("jotlet " + UTF8Encode(FileName)); }
  void SwitchToSection(Integer Section) override { Log.push_back("section " + IntText(Section)); }
  void ShowHelpTopic(const AnsiString& Topic) override { Log.push_back("help " + Topic); }
  bool SectionWindowExists(Integer Section) override { return MissingWindows.count(Section) == 0; }
  // Finds a folder unless its window or its id is listed as missing. A failed search logs nothing,
  // so a test sees it by the calls that are absent after the section switch.
  bool SelectFolderNode(Integer Section, Integer FolderId) override {
    if (!SectionWindowExists(Section) || MissingFolders.count(FolderId) != 0) return false;
    Log.push_back("folder " + IntText(Section) + " " + IntText(FolderId));
    return true;
  }
  void SelectListItem(Integer Section, Integer ItemId) override {
    Log.push_back("item " + IntText(Section) + " " + IntText(ItemId));
  }
  void FocusSectionList(Integer Section) override { Log.push_back("focus list " + IntText(Section)); }
  void ShowCalendarEvent(TDateTime Date, Integer EventId, bool Fixed) override {
    Log.push_back("event " + Day(Date) + " " + IntText(EventId) + (Fixed ? " of calendar or contact" : " of any type"));
  }
  void ShowJournalDate(TDateTime Date) override { Log.push_back("journal date " + Day(Date)); }
  void GoToDocumentAnchor(const WideString& Anchor) override { Log.push_back("anchor " + UTF8Encode(Anchor)); }
  void RunDocumentQuickSearch(const WideString& Text) override { Log.push_back("search " + UTF8Encode(Text)); }
  void DialPhoneNumber(const AnsiString& Number) override { Log.push_back("dial " + Number); }
  void ComposeNewMail(const AnsiString& Address) override { Log.push_back("mail to " + Address); }
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override {
    Log.push_back("browser " + IntText(Target) + " " + URL);
  }
  bool IsEmailAddressText(const AnsiString& Text) override {
    const auto at = Text.find('@');
    return at != AnsiString::npos && at > 0 && Text.find('.', at) != AnsiString::npos &&
           Text.find(' ') == AnsiString::npos;
  }

  // Declared before Board and Home, which hold references to it. The board and home of a copied
  // object would go on logging into the original.
  std::vector<std::string> Log;
  std::set<Integer> MissingWindows;
  std::set<Integer> MissingFolders;
  bool HasBoard = true;
  TFakeBoard Board{Log};
  bool HasHome = true;
  TFakeHome Home{Log};
};

class LinkDispatcherTest : public ::testing::Test {
protected:
  LinkDispatcherTest() {
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path()));
    ConnectWithTables(Dm, Folder / "main.vxm", {"Folders"});
    // Ids from 0: a filler, then the top folders of tasks (1), contacts
    // (2), bookmarks (3) and resources (4).
    for (Integer type : {0, 300, 600, 1100, 1500}) {
      TPlixDBTable& folders = Dm.Table("Folders");
      folders.Append();
      folders.SetInteger("FolderType", type);
      folders.Post();
    }
    Dm.LinkServices = &Services;
  }
  // Runs before the members are destroyed, so the tables are let go while the data module and the
  // folder that holds the file still exist.
  ~LinkDispatcherTest() override { Disconnect(Dm); }

  TTestFolder Folder{"links"};
  Tdm Dm{nullptr};
  TFakeLinkServices Services;
};

using TLog = std::vector<std::string>;

// One link with its expected answer and calls. URL is a bare pointer, so its text has to live
// until RunCases returns. Handled true with an empty Log means that the link was recognised but
// led nowhere.
struct TLinkCase {
  const char* URL;
  bool Handled;
  TLog Log;
};

void RunCases(Tdm& Dm, TFakeLinkServices& Services, const std::vector<TLinkCase>& Cases) {
  for (const TLinkCase& c : Cases) {
    Services.Log.clear();
    EXPECT_EQ(Dm.ExecuteLinkURL(c.URL, 3), c.Handled) << c.URL;
    EXPECT_EQ(Services.Log, c.Log) << c.URL;
  }
}

TEST_F(LinkDispatcherTest, EachMarkerInItsOrder) {
  // With the program's own mail switched off, the two address rows at the end of the table would
  // not be handled.
  Dm.Settings.UseMessages = true;
  const std::string data = Dm.Folders().DataFolder;
  RunCases(Dm, Services,
           {
               {"vxsys://theme", true, {"theme menu"}},
               {"vxsys://BuildFTindex", true, {"run actBuildIndexTasks"}},
               {"vxsys://createjotlet", true, {"run actNewJotlet"}},
               {"vxsys://CustomizeHomePage", true, {"customize home"}},
               {"vxsys://Settings", true, {"run actSettings"}},
               {"vxsys://BackupFiles", true, {"run actBackupFiles"}},
               {"vxsys://BackupDatabase", true, {"run actBackupDatabase"}},
               {"vxsys://Calculator", true, {"run actShowCalculator"}},
               {"vxsys://CreateDatabase", true, {"run actCreateDatabase"}},
               {"vxsys://ReadRoughGuide", true, {}},
               {"vxsys://OpenSampleDatabase", true, {"open db " + data + "/Sample Database.vxm"}},
               {"vxsys://CheckForUpdates", true, {"run actCheckForUpdates"}},
               {"vxsys://opendb=/tmp/A b.vxm", true, {"open db /tmp/A b.vxm"}},
               {"vxsys://LaunchScratchpad", true, {"run actLaunchScratchpad"}},
               {"vxsys://GetHomePageRandomQuotation", true, {"rebuild home"}},
               {"section://7", true, {"section 7"}},
               {"vxhelp://topic_12", true, {"help topic_12"}},
               {"contact://2/55", true, {"section 2", "folder 2 2", "item 2 55"}},
               {"task://1/17", true, {"section 3", "folder 3 1", "item 3 17"}},
               {"urlbookmark://3/9", true, {"section 10", "folder 10 3", "item 10 9"}},
               {"resource://4/8", true, {"section 13", "folder 13 4", "item 13 8", "focus list 13"}},
               {"messages://40/41", true, {"section 9", "folder 9 40", "item 9 41"}},
               {"quillary://id.12", true, {"section 4", "folder 4 12"}},
               {"note://30/1", true, {"section 4", "folder 4 30"}},
               {"noteboard://31", true, {"section 6", "folder 6 31"}},
               {"noteboardblock://31/77",
                true,
                {"section 6", "folder 6 31", "select none", "focus 1", "select 1", "count", "scroll 1",
                 "refresh noteboard"}},
               {"financesheet://32", true, {"section 12", "folder 12 32"}},
               {"financetrans://33/5", true, {"section 12", "folder 12 33", "item 12 5", "focus list 12"}},
               {"planner://34/6", true, {"section 7", "folder 7 34"}},
               {"journal://id.5/6/2021@90", true, {"section 5", "journal date 2021-05-06", "folder 5 90"}},
               {"vx://.HomePageSelectorMenu.popup", true, {"customize home"}},
               {"vx://opendatabasedialog.execute", true, {"run actOpenDatabase"}},
               {"dailer://555-1234", true, {"dial 555-1234"}},
               {"dial://555-9", true, {"dial 555-9"}},
               {"mailto:ann@example.org", true, {"mail to ann@example.org"}},
               {"ann@example.org", true, {"mail to ann@example.org"}},
           });
  EXPECT_EQ(Dm.DatabaseState.CurrentPlannerEventDBId, 6) << "the planner selects the event when it loads";
}

TEST_F(LinkDispatcherTest, EdgeCasesOfTheMarkers) {
  Dm.Settings.UseMessages = true;
  Services.MissingFolders = {404};
  const Integer plannerEvent = Dm.DatabaseState.CurrentPlannerEventDBId;
  RunCases(Dm, Services,
           {
               // Only an item: the top task folder; folder 0 the same.
               {"task://17", true, {"section 3", "folder 3 1", "item 3 17"}},
               {"task://0/17", true, {"section 3", "folder 3 1", "item 3 17"}},
               {"task://1/0", true, {}},
               {"task://404/3", true, {"section 3"}},  // folder not found: nothing selected
               // Messages have no default folder; contacts do.
               {"messages://0/5", true, {}},
               {"contact://0/5", true, {"section 2", "folder 2 2", "item 2 5"}},
               {"contact://x/5", true, {"section 2", "folder 2 2", "item 2 5"}},
               {"resource://0/8", true, {"section 13", "folder 13 4", "item 13 8", "focus list 13"}},
               {"resource://4/0", true, {}},
               // The whole rest must be one number.
               {"noteboard://31/32", true, {}},
               {"noteboard://x", true, {}},
               {"financesheet://0", true, {}},
               {"noteboardblock://404/7", true, {"section 6"}},
               // Markers count anywhere in the text.
               // Its first "/" is the address's: folder "http:" (0, the top
               // folder) and item "/example.org..." (0): handled, nothing chosen.
               {"http://example.org/?q=task://1/5", true, {}},
               {"see task://1/5", true, {"section 3", "folder 3 1", "item 3 5"}},
               {"Task://1/5", false, {}},
               // An unknown command falls to the other text, holding "://".
               {"vxsys://Unknown", false, {}},
               {"section://abc", true, {"section 0"}},
               {"section://-1", true, {}},
               {"quillary://id.12&q=two words#sec 2",
                true,
                {"section 4", "folder 4 12", "anchor sec 2", "search two words"}},
               {"  quillary://ID.7#a  ", true, {"section 4", "folder 4 7", "anchor a"}},
               {"quillary://id.abc", true, {}},
               {"journal://5/6/2021@0", true, {}},
               {"journal://31/31/2021@5", true, {}},
               {"journal://5/6/2021", true, {}},
               {"planner://404/6", true, {"section 7"}},
               {"note://30/0", true, {}},
               {"http://example.org", false, {}},
               {"file:///tmp/x", false, {}},
               {"C:\\x\\y", false, {}},
               {"just words", false, {}},
           });
  EXPECT_EQ(Dm.DatabaseState.CurrentPlannerEventDBId, plannerEvent) << "a planner that was not found keeps the state";
}

TEST_F(LinkDispatcherTest, MailWithAndWithoutTheProgramsOwnMail) {
  // Without the program's own mail a mailto link goes to the browser with the caller's target 3,
  // and the answer is still false. A bare address is not touched.
  Dm.Settings.UseMessages = false;
  RunCases(Dm, Services,
           {
               {"mailto:ann@example.org", false, {"browser 3 mailto:ann@example.org"}},
               {"ann@example.org", false, {}},
           });
  Dm.Settings.UseMessages = true;
  RunCases(Dm, Services, {{"not an address@", false, {}}});
}

TEST_F(LinkDispatcherTest, WindowsNotMadeYet) {
  // SelectFolderNode answers false for these windows, so the calls stop after the section switch:
  // no anchor, no journal date, no list focus.
  Services.MissingWindows = {lsDocuments, lsJournal, lsResources, lsCalendar};
  RunCases(Dm, Services,
           {
               {"quillary://id.12#a", true, {"section 4"}},
               {"journal://5/6/2021@90", true, {"section 5"}},
               {"resource://0/8", true, {"section 13"}},
           });
  EXPECT_EQ(Dm.DatabaseState.CurrentNoteID, 12) << "the documents window selects it when it is made";
}

TEST_F(LinkDispatcherTest, JotletFilesOpenOnlyWhenTheyExist) {
  const std::string file = Folder / "note.jot";
  std::ofstream(file) << "x";
  RunCases(Dm, Services,
           {
               {("jotletrecd://" + file).c_str(), true, {"jotlet " + file}},
               {("jotlet://jotlet://" + file).c_str(), true, {"jotlet " + file}},
               {("jotlet://" + file + ".missing").c_str(), true, {}},
           });
}

TEST_F(LinkDispatcherTest, CalendarLinksNeedAnOpenDatabase) {
  // The fixture has connected a table without opening a database. The link still counts as
  // handled, but even the section switch is left out.
  RunCases(Dm, Services, {{"calendar://5/6/2021@17", true, {}}});
}

// A plain TEST under its own suite name, since gtest does not let one suite mix tests with and
// without a fixture class. It opens a real copy of the template, which calendar links need.
TEST(LinkDispatcherOpenTest, CalendarDatesAndEvents) {
  TDataModuleUnderTest under;
  ASSERT_TRUE(under.Dm.OpenDatabaseFile(under.CopyOfTemplate("Open.vxm")));
  TFakeLinkServices services;
  under.Dm.LinkServices = &services;
  const std::string today = Day(Date());
  RunCases(under.Dm, services,
           {
               {"calendar://5/6/2021@17", true, {"section 1", "event 2021-05-06 17 of any type"}},
               {"calendar://5/6/2021@17^Room 2", true, {"section 1", "event 2021-05-06 17 of any type"}},
               {"calendar://5/6/2021@", true, {}},
               {"calendar://no date@17", true, {}},
               {"calendarfd://06-05-2021@17", true, {"section 1", "event 2021-05-06 17 of calendar or contact"}},
               {"calendarfd://2021-05-06@17", true, {"section 1", "event " + today + " 17 of calendar or contact"}},
               {"calendarfd://31-02-2021@3", true, {"section 1", "event " + today + " 3 of calendar or contact"}},
           });
  services.MissingWindows = {lsCalendar};
  RunCases(under.Dm, services, {{"calendar://5/6/2021@17", true, {"section 1"}}});
}

TEST_F(LinkDispatcherTest, HintsOfHyperlinks) {
  // Before is the hint already there; new text follows it after one space. Of the vxsys commands
  // tried here, only opendb adds a text, which names the file. The "|" divides the short hint from
  // the long one, as in VCL hints; with an empty target the short part says "this hyperlink".
  const struct {
    const char* Before;
    const char* Target;
    WideString Expected;
  } cases[] = {
      {"", "vxsys://opendb=/data/Work.vxm", u"Left Click to open the database:\r\n/data/Work.vxm"},
      {"Hint", "vxsys://opendb=/a.vxm", u"Hint Left Click to open the database:\r\n/a.vxm"},
      {"", "vxsys://Settings", u""},
      {"Hint", "vxsys://theme", u"Hint"},
      {"", "http://example.org",
       u"Left Click to launch \r\nhttp://example.org|Left Click to launch: http://example.org"},
      {"", "", u"Left Click to launch this hyperlink|Left Click to launch: "},
  };
  for (const auto& c : cases) {
    WideString hint = UTF8Decode(c.Before);
    Dm.rveHomeItemHint(c.Target, hint);
    EXPECT_EQ(UTF8Encode(hint), UTF8Encode(c.Expected)) << c.Target;
  }
}

TEST_F(LinkDispatcherTest, NoServicesNoLinks) {
  // The same kind of link is handled in the tests above, so the false comes from the services
  // being gone.
  Dm.LinkServices = nullptr;
  EXPECT_FALSE(Dm.ExecuteLinkURL("task://1/2", 0));
}

TEST_F(LinkDispatcherTest, SelectNoteboardBlockSelectsTheOneBlockAndRefreshesTheWindow) {
  // The selection is emptied before the search, so an unknown block such as 99 leaves nothing
  // selected and still refreshes the window. A found block is focused, selected, counted and
  // scrolled to by its index: id 12 gives 2.
  const struct {
    Integer Block;
    bool Found;
    TLog Log;
  } cases[] = {
      {12, true, {"select none", "focus 2", "select 2", "count", "scroll 2", "refresh noteboard"}},
      {10, true, {"select none", "focus 0", "select 0", "count", "scroll 0", "refresh noteboard"}},
      {99, false, {"select none", "refresh noteboard"}},
      {-1, false, {"select none", "refresh noteboard"}},
  };
  for (const auto& c : cases) {
    Services.Log.clear();
    EXPECT_EQ(Dm.SelectNoteboardBlock(&Services.Board, c.Block), c.Found) << c.Block;
    EXPECT_EQ(Services.Log, c.Log) << c.Block;
  }
  // A board of a window that is gone is still searched; nothing to refresh.
  Services.HasBoard = false;
  Services.Log.clear();
  // The board is passed in directly and can still be searched; just the refresh falls away, as the
  // services have no board now.
  EXPECT_TRUE(Dm.SelectNoteboardBlock(&Services.Board, 77));
  EXPECT_EQ(Services.Log, (TLog{"select none", "focus 1", "select 1", "count", "scroll 1"}));
  EXPECT_FALSE(Dm.SelectNoteboardBlock(nullptr, 77));
  // By link the board comes from the services. The folder is selected and, with no board to
  // search, the link ends there, still handled.
  RunCases(Dm, Services, {{"noteboardblock://31/77", true, {"section 6", "folder 6 31"}}});
}

// A rich view of scripted items.
class TDispatcherRichView : public TRichViewLinks {
public:
  // What one scripted item answers. The fields need not agree: an item may carry both texts, with
  // Unicode telling which of them the view claims to hold.
  struct TItem {
    AnsiString Tag;
    bool Text = false;
    bool Hyperlink = false;
    bool Unicode = false;
    WideString UnicodeText;
    AnsiString AnsiText;
    bool AnsiRaises = false;
    bool Picture = false;
    TRichViewPicture Pic;
  };
  bool IsMailView() override { return Mail; }
  // An index of -1 becomes a huge unsigned number and at() throws, so the cases with -1 show that
  // the data module checks the index before it asks the view.
  AnsiString ItemTag(Integer I) override { return Items.at(static_cast<std::size_t>(I)).Tag; }
  bool ItemIsText(Integer I) override { return Items.at(static_cast<std::size_t>(I)).Text; }
  bool ItemIsHyperlink(Integer I) override { return Items.at(static_cast<std::size_t>(I)).Hyperlink; }
  bool ItemIsUnicode(Integer I) override { return Items.at(static_cast<std::size_t>(I)).Unicode; }
  WideString ItemUnicodeText(Integer I) override { return Items.at(static_cast<std::size_t>(I)).UnicodeText; }
  AnsiString ItemAnsiText(Integer I) override {
    const TItem& item = Items.at(static_cast<std::size_t>(I));
    if (item.AnsiRaises) throw Exception("no such code page");
    return item.AnsiText;
  }
  // Picture is written only if the item has one; otherwise the caller's record stays as it was.
  bool ItemPicture(Integer I, TRichViewPicture& Picture) override {
    const TItem& item = Items.at(static_cast<std::size_t>(I));
    if (item.Picture) Picture = item.Pic;
    return item.Picture;
  }
  bool Mail = false;
  std::vector<TItem> Items;
};

TEST_F(LinkDispatcherTest, RichViewJumpsGoThroughTheDispatcherThenTheBrowser) {
  TDispatcherRichView view;
  TDispatcherRichView::TItem tagged;
  tagged.Tag = "task://1/5";
  TDispatcherRichView::TItem web;
  web.Tag = "http://example.org";
  TDispatcherRichView::TItem wide;
  wide.Text = true;
  wide.Unicode = true;
  wide.UnicodeText = u"section://3";
  // Carries two different texts, so the logged section shows which one was read: 4 for the 8-bit
  // text, 9 for the Unicode one.
  TDispatcherRichView::TItem narrow;
  narrow.Text = true;
  narrow.AnsiText = "section://4";
  narrow.UnicodeText = u"section://9";
  TDispatcherRichView::TItem raising = narrow;
  raising.AnsiRaises = true;
  TDispatcherRichView::TItem empty;
  empty.Text = true;
  TDispatcherRichView::TItem picture;  // no tag, no text
  view.Items = {tagged, web, wide, narrow, raising, empty, picture};
  // Item is the position in the list above. The link is the item's tag or, where it has none, its
  // text. A link that the dispatcher refuses goes to the browser with target 1001.
  const struct {
    Integer Item;
    bool Mail;
    TLog Log;
  } cases[] = {
      {0, false, {"section 3", "folder 3 1", "item 3 5"}},
      {1, false, {"browser 1001 http://example.org"}},
      {2, false, {"section 3"}},
      {3, false, {"section 4"}},
      {4, false, {"section 9"}},  // the 8-bit reading failed: the Unicode text
      {5, false, {}},
      {6, false, {}},
      {-1, false, {}},
      {0, true, {}},  // the mail window's views handle their own links
  };
  for (const auto& c : cases) {
    Services.Log.clear();
    view.Mail = c.Mail;
    Dm.rveHomeJump(&view, c.Item);
    EXPECT_EQ(Services.Log, c.Log) << c.Item;
  }
  Dm.rveHomeJump(nullptr, 0);
}

TEST_F(LinkDispatcherTest, HintsOfPicturesAndHotPictures) {
  TDispatcherRichView view;
  TDispatcherRichView::TItem picture;
  picture.Picture = true;
  // The file name stands between "|~" and "~|", which the hint leaves out, and follows the
  // picture's name without a space. TPngImage appears as "pngimage", without its first letter and
  // in lower case.
  picture.Pic = {u"Logo", u"|~pics/logo.png~|", 32, 16, "TPngImage"};
  // Picture and link at once: the link's text comes first, then the picture's.
  TDispatcherRichView::TItem hot = picture;
  hot.Hyperlink = true;
  hot.Tag = "http://x.example";
  TDispatcherRichView::TItem link;
  link.Hyperlink = true;
  link.Text = true;
  link.AnsiText = "http://y.example";
  TDispatcherRichView::TItem plain;
  plain.Text = true;
  plain.AnsiText = "words";
  view.Items = {picture, hot, link, plain};
  // A text that is no hyperlink and an index of -1 leave the hint as it was.
  const struct {
    Integer Item;
    const char* Before;
    WideString Expected;
  } cases[] = {
      {0, "", u" Logopics/logo.png (Width: 32  Height: 16  Type: pngimage)"},
      {0, "Was", u"Was Logopics/logo.png (Width: 32  Height: 16  Type: pngimage)"},
      {1, "",
       u"Left Click to launch \r\nhttp://x.example|Left Click to launch: http://x.example Logopics/logo.png "
       u"(Width: 32  Height: 16  Type: pngimage)"},
      {2, "", u"Left Click to launch \r\nhttp://y.example|Left Click to launch: http://y.example"},
      {3, "Kept", u"Kept"},
      {-1, "Kept", u"Kept"},
  };
  for (const auto& c : cases) {
    WideString hint = UTF8Decode(c.Before);
    Dm.rveHomeItemHint(&view, c.Item, hint);
    EXPECT_EQ(UTF8Encode(hint), UTF8Encode(c.Expected)) << c.Item;
  }
}

TEST_F(LinkDispatcherTest, HidingTheSectionAccessPanel) {
  Dm.HideSectionAccessPanel();
  EXPECT_EQ(Services.Log, (TLog{"hide access panel", "post 1225", "repaint header"}));
  Services.Log.clear();
  // The event handler gets null arguments here and has to make the same three calls as the direct
  // one.
  Dm.SectionAccessPanelHide(nullptr, nullptr);
  EXPECT_EQ(Services.Log, (TLog{"hide access panel", "post 1225", "repaint header"}));
  Services.Log.clear();
  Services.HasHome = false;
  Dm.HideSectionAccessPanel();
  EXPECT_TRUE(Services.Log.empty());
}

// Runs the command several times on one data module, so the steps build on each other: cancel,
// open a first file, pick it again, open a second, then pick a file that is no database.
TEST(LinkDispatcherOpenTest, TheOpenDatabaseCommand) {
  TDataModuleUnderTest under;
  TFakeLinkServices services;
  under.Dm.LinkServices = &services;
  Tdm& dm = under.Dm;
  TScriptedDialogs& dialogs = under.Dialogs;
  const WideString first = under.CopyOfTemplate("First.vxm");
  const WideString second = under.CopyOfTemplate("Second.vxm");
  dm.Settings.CheckMailAtOpen = false;

  // Cancelled: nothing happens; the dialog as the command shows it.
  dm.actOpenDatabaseExecute();
  ASSERT_EQ(dialogs.OpenDialogs.size(), 1u);
  const TOpenDatabaseFileDialog& shown = dialogs.OpenDialogs[0];
  EXPECT_EQ(UTF8Encode(shown.Title), "Vellumix  - Open An Existing Database");
  EXPECT_EQ(UTF8Encode(shown.Filter), "Vellumix Database files (vxm)|*.vxm");
  EXPECT_EQ(shown.FilterIndex, 1);
  EXPECT_TRUE(shown.HideReadOnly && shown.PathMustExist && shown.FileMustExist && shown.EnableSizing);
  EXPECT_FALSE(shown.InitialFolder.empty());
  EXPECT_TRUE(services.Log.empty());
  EXPECT_FALSE(dm.DatabaseOpen());

  // The answer stays in place, so the command run again further down chooses the same file.
  dialogs.OpenFileAnswer = first;
  dm.actOpenDatabaseExecute();
  EXPECT_TRUE(dm.DatabaseOpen());
  EXPECT_EQ(UTF8Encode(dm.Settings.CurrentDatabaseFileName), UTF8Encode(first));
  ASSERT_GE(dm.mruDatabases->Count(), 1);
  EXPECT_EQ(UTF8Encode(dm.mruDatabases->Items()[0]), UTF8Encode(first));
  // The program goes to section 0 before the access panel is hidden, which takes the same three
  // calls as in the test above. No mail check appears, as CheckMailAtOpen is off.
  EXPECT_EQ(services.Log, (TLog{"section 0", "hide access panel", "post 1225", "repaint header"}));
  EXPECT_EQ(UTF8Encode(dm.Settings.LastOpenDatabasePath), ExtractFilePath(UTF8Encode(first)))
      << "the next dialog starts in the chosen file's folder";
  EXPECT_TRUE(dialogs.Messages.empty());

  // The database already open: nothing changes, not even a close.
  services.Log.clear();
  dm.actOpenDatabaseExecute();
  EXPECT_TRUE(dm.DatabaseOpen());
  EXPECT_TRUE(services.Log.empty());

  // Another one, with the mail check at open.
  dm.Settings.CheckMailAtOpen = true;
  dialogs.OpenFileAnswer = second;
  dm.actOpenDatabaseExecute();
  EXPECT_TRUE(dm.DatabaseOpen());
  EXPECT_EQ(UTF8Encode(UTF8Decode(dm.VxOrg().GetDatabaseFileName())), UTF8Encode(second));
  // The mail check has to come last; the calls before it are not compared.
  EXPECT_EQ(services.Log.back(), "run actStartCheckingMails");
  EXPECT_EQ(UTF8Encode(dm.mruDatabases->Items()[0]), UTF8Encode(second));

  // A file that is no database: closed, and the one message.
  const std::string bad = under.Folder / "bad.vxm";
  std::ofstream(bad) << "not a database";
  services.Log.clear();
  dialogs.OpenFileAnswer = UTF8Decode(bad);
  dm.actOpenDatabaseExecute();
  EXPECT_FALSE(dm.DatabaseOpen());
  // The section switch is made before the file is tried. The panel calls are missing because the
  // opening failed.
  EXPECT_EQ(services.Log, (TLog{"section 0"}));
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<WideString>{u"Unable to access the database."});
  EXPECT_EQ(dialogs.Messages.back().first, TDataModuleMessage::Error);
  // Neither the failed file's name is kept nor that of the second database, which was closed for
  // it.
  EXPECT_TRUE(dm.Settings.CurrentDatabaseFileName.empty());
}

}  // namespace
