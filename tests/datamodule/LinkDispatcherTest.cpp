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
#include "tests/support/TestFolder.h"

namespace {

std::string Num(Integer N) { return std::to_string(N); }
std::string Day(TDateTime D) { return FormatDateTime("yyyy-mm-dd", D); }

// Records every call as a line of text.
class TFakeLinkServices : public TLinkServices {
public:
  void PopupThemeMenu() override { Log.push_back("theme menu"); }
  void RunCommand(const AnsiString& ActionName) override { Log.push_back("run " + ActionName); }
  void CustomizeHomePage() override { Log.push_back("customize home"); }
  void OpenRecentDatabase(const WideString& FileName) override { Log.push_back("open db " + UTF8Encode(FileName)); }
  void RebuildHomePage() override { Log.push_back("rebuild home"); }
  void OpenJotletFile(const WideString& FileName) override { Log.push_back("jotlet " + UTF8Encode(FileName)); }
  void SwitchToSection(Integer Section) override { Log.push_back("section " + Num(Section)); }
  void ShowHelpTopic(const AnsiString& Topic) override { Log.push_back("help " + Topic); }
  bool SectionWindowExists(Integer Section) override { return MissingWindows.count(Section) == 0; }
  bool SelectFolderNode(Integer Section, Integer FolderId) override {
    if (!SectionWindowExists(Section) || MissingFolders.count(FolderId) != 0) return false;
    Log.push_back("folder " + Num(Section) + " " + Num(FolderId));
    return true;
  }
  void SelectListItem(Integer Section, Integer ItemId) override {
    Log.push_back("item " + Num(Section) + " " + Num(ItemId));
  }
  void FocusSectionList(Integer Section) override { Log.push_back("focus list " + Num(Section)); }
  void SelectNoteboardBlock(Integer BlockId) override { Log.push_back("block " + Num(BlockId)); }
  void ShowCalendarEvent(TDateTime Date, Integer EventId, bool Fixed) override {
    Log.push_back("event " + Day(Date) + " " + Num(EventId) + (Fixed ? " of calendar or contact" : " of any type"));
  }
  void ShowJournalDate(TDateTime Date) override { Log.push_back("journal date " + Day(Date)); }
  void GoToDocumentAnchor(const WideString& Anchor) override { Log.push_back("anchor " + UTF8Encode(Anchor)); }
  void RunDocumentQuickSearch(const WideString& Text) override { Log.push_back("search " + UTF8Encode(Text)); }
  void DialPhoneNumber(const AnsiString& Number) override { Log.push_back("dial " + Number); }
  void ComposeNewMail(const AnsiString& Address) override { Log.push_back("mail to " + Address); }
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override {
    Log.push_back("browser " + Num(Target) + " " + URL);
  }
  bool IsEmailAddressText(const AnsiString& Text) override {
    const auto at = Text.find('@');
    return at != AnsiString::npos && at > 0 && Text.find('.', at) != AnsiString::npos &&
           Text.find(' ') == AnsiString::npos;
  }

  std::vector<std::string> Log;
  std::set<Integer> MissingWindows;
  std::set<Integer> MissingFolders;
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
  ~LinkDispatcherTest() override { Disconnect(Dm); }

  TTestFolder Folder{"links"};
  Tdm Dm{nullptr};
  TFakeLinkServices Services;
};

using TLog = std::vector<std::string>;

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
               {"noteboardblock://31/77", true, {"section 6", "folder 6 31", "block 77"}},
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
  RunCases(Dm, Services, {{"calendar://5/6/2021@17", true, {}}});
}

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
  Dm.LinkServices = nullptr;
  EXPECT_FALSE(Dm.ExecuteLinkURL("task://1/2", 0));
}

}  // namespace
