// The history and scratchpad databases: made on first use in an empty data
// folder, the downloads kept per download, the visits, and the home page's
// quotation.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PlixDBTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "engine/schema/MetaDefs.h"
#include "platform/rtl/FieldTypes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Strings.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs a data module on a fresh temporary folder and checks the two side databases it makes there,
// one for downloads and visits, one for phrases. The fixture gives the module its folders and a
// recording browser before a test body starts, so a saved download or visit can be compared both
// in its table and in the row handed to the browser. A test first calls something that opens the
// database it needs, then reads the tables directly. The last test prepares a scratchpad file of
// its own before the module opens it.
struct TDownloadRow {
  Integer Id;
  WideString FileName;
  bool IsComplete;
};

// Keeps the arguments of each update in call order, so a test can tell which row id was reported
// and how often. The unnamed parameters are dropped.
class TRecordingBrowser : public TBrowserRows {
public:
  void UpdateDownloadRow(Integer Id, const WideString& FileName, Integer, bool IsComplete, bool, Integer, Integer,
                         TDateTime, const WideString&) override {
    Downloads.push_back({Id, FileName, IsComplete});
  }
  void UpdateHistoryRow(Integer Id, const WideString& Title, const WideString&, TDateTime) override {
    Visits.emplace_back(Id, Title);
  }
  std::vector<TDownloadRow> Downloads;
  std::vector<std::pair<Integer, WideString>> Visits;
};

class SideDatabasesTest : public ::testing::Test {
protected:
  // The folders must be set before anything is opened, because the database files are looked for
  // under them.
  SideDatabasesTest() {
    Dm.SetFolders(TAppFolders::InFolder(Folder.Path()));
    Dm.BrowserRows = &Browser;
  }
  // The tables are closed before the databases they belong to. This body runs before the members
  // are destroyed, so the files are closed while Folder still exists.
  ~SideDatabasesTest() override {
    for (TPlixDBTable* table : {&Dm.Downloads(), &Dm.History(), &Dm.PhraseFolders(), &Dm.PhraseProperties()})
      table->SetActive(false);
    Dm.WebHistory().SetConnected(false);
    Dm.CommonStuff().SetConnected(false);
  }
  // Asks the engine's table for its index definitions. The result is a set, so the order in which
  // the indexes were made does not matter to the comparisons.
  std::set<std::string> IndexNames(TPlixDBTable& Table) {
    const TZDRIndexDefs& indexes = Table.EngineTable()->EngineIndexDefs();
    std::set<std::string> names;
    for (Integer i = 0; i < indexes.Count(); ++i) names.insert(WideToAnsi(indexes.GetIndexDef(i)->Name));
    return names;
  }
  // A phrase of the quotation folder.
  void AddPhrase(const WideString& Body, const WideString& Author, Integer FolderId) {
    // The scratchpad must be open by now; the quotation test sees to that with its first
    // GetRandomQuotation call.
    TPlixDBTable& phrases = Dm.PhraseProperties();
    phrases.Append();
    phrases.SetInteger("FolderId", FolderId);
    phrases.SetWideMemo("DocumentBody", Body);
    phrases.SetWideString("Author", Author);
    phrases.Post();
  }

  // The order of the three members matters: Dm comes last and is destroyed first, so the folder
  // and the browser it points to outlive it.
  TTestFolder Folder{"side"};
  TRecordingBrowser Browser;
  Tdm Dm{nullptr};
};

TEST_F(SideDatabasesTest, TheDataModuleHoldsItsFourDatabases) {
  // Nothing is opened before these checks: the names are set as soon as the module exists.
  EXPECT_EQ(Dm.VxOrg().DatabaseName(), "VxOrg");
  EXPECT_EQ(Dm.CommonStuff().DatabaseName(), "CommonStuff");
  EXPECT_EQ(Dm.WebHistory().DatabaseName(), "WebHistory");
  EXPECT_EQ(Dm.PlxFT().DatabaseName(), "PlxFT");
  EXPECT_EQ(Dm.FTLexicon().GetTableName(), "FTLexicon");
}

TEST_F(SideDatabasesTest, AnEmptyDataFolderGetsTheHistoryWithItsTablesAndIndexes) {
  // Without this check a folder left from elsewhere could hide that opening the database is what
  // creates it.
  ASSERT_FALSE(fs::exists(Folder / "Data Files"));
  ASSERT_TRUE(Dm.OpenHistoryDatabase());
  EXPECT_TRUE(fs::is_regular_file(Folder / "Data Files/History.vxs"));
  EXPECT_EQ(IndexNames(Dm.Downloads()), (std::set<std::string>{"PrimaryKey", "ByFileRef", "BySourceURL",
                                                               "ByFileName", "ByCreationDate", "ByStartDate",
                                                               "ByFinishDate"}));
  EXPECT_EQ(IndexNames(Dm.History()),
            (std::set<std::string>{"PrimaryKey", "ByURL", "ByTitle", "ByVisitDate", "ByCreationDate"}));
  EXPECT_EQ(Dm.Downloads().GetFieldDataType("FileName"), ftWideString);
  EXPECT_EQ(Dm.History().GetFieldDataType("VisitDate"), ftDateTime);
  // Already connected: true at once.
  EXPECT_TRUE(Dm.OpenHistoryDatabase());
}

TEST_F(SideDatabasesTest, TheScratchpadGetsItsSixFoldersAndTheQuotationFolder) {
  ASSERT_TRUE(Dm.OpenCommonStuffDatabase());
  EXPECT_TRUE(fs::is_regular_file(Folder / "Data Files/Scratchpad.ds4"));
  EXPECT_EQ(IndexNames(Dm.PhraseFolders()),
            (std::set<std::string>{"PrimaryKey", "ByParentId", "Byflag1", "ByCreationDate"}));
  EXPECT_EQ(IndexNames(Dm.PhraseProperties()),
            (std::set<std::string>{"PrimaryKey", "ByPhraseId", "ByFolderId", "ByPosition"}));
  EXPECT_EQ(Dm.PhraseProperties().GetFieldDataType("DocumentBody"), ftWideMemo);
  struct TFolder {
    WideString Name;
    Integer Type;
    // The parent is given by name, since the ids are handed out by the database. An empty name
    // stands for ParentId 0, a folder at the top.
    WideString Parent;
  };
  const std::vector<TFolder> expected = {{u"Scratchpad", 900, u""},           {u"Home Page Quotations", 901, u"Scratchpad"},
                                         {u"Quotations", 901, u"Scratchpad"}, {u"Inspirational", 901, u"Quotations"},
                                         {u"Motivational", 901, u"Quotations"}, {u"Writing", 901, u"Scratchpad"}};
  TPlixDBTable& folders = Dm.PhraseFolders();
  // Six rows, with six different names found below, leave no room for an additional folder.
  ASSERT_EQ(folders.GetRecordCount(), 6);
  // Uses a query of its own, so the cursor of the folders table stays on the row being checked. An
  // id without a row gives "?", which matches no expected parent; a dangling ParentId therefore
  // fails instead of passing for a top folder.
  auto nameOf = [&](Integer Id) -> WideString {
    if (Id == 0) return u"";
    TPlixDB& db = Dm.CommonStuff();
    TPlixDBQuery query(&db);
    query.SetDatabaseName(db.DatabaseName());
    query.GetSQL().SetText(u"SELECT Name FROM PhraseFolders WHERE id = " + AnsiToWide(IntToStr(Id)) + u";");
    query.Open();
    return query.GetEof() ? WideString(u"?") : query.GetWideString("Name");
  };
  for (const TFolder& folder : expected) {
    SCOPED_TRACE(WideToAnsi(folder.Name));
    ASSERT_TRUE(folders.Locate("Name", Variant(folder.Name), {}));
    EXPECT_EQ(folders.GetInteger("FolderType"), folder.Type);
    EXPECT_EQ(folders.GetInteger("ImageIndex"), 18);
    EXPECT_EQ(folders.GetInteger("order"), 0);
    EXPECT_EQ(nameOf(folders.GetInteger("ParentId")), folder.Parent);
  }
  // The loop left the cursor on "Writing", so the quotation folder has to be located again before
  // its id is compared with the setting.
  ASSERT_TRUE(folders.Locate("Name", Variant(WideString(u"Home Page Quotations")), {}));
  EXPECT_EQ(Dm.Settings.HomePageQuoteFolderId, folders.GetInteger("id"));
  EXPECT_GT(Dm.Settings.HomePageQuoteFolderId, 0);
}

TEST_F(SideDatabasesTest, TheQuotationIsAPhraseOfItsFolderEscapedAsHtml) {
  // This first call also opens the scratchpad, which stores the id of the quotation folder in the
  // settings. The next line relies on that.
  EXPECT_EQ(Dm.GetRandomQuotation(true), u"??");
  const Integer folder = Dm.Settings.HomePageQuoteFolderId;
  EXPECT_EQ(Dm.GetRandomQuotation(true), u"??") << "no phrase yet";
  AddPhrase(u"Other folders do not count", u"Nobody", folder + 1);
  EXPECT_EQ(Dm.GetRandomQuotation(false), u"??");
  // The text holds each character the HTML form has to escape. With true, the outer quotation
  // marks stay plain and the author follows in bold after two line breaks; with false, body and
  // author come unescaped on one line.
  AddPhrase(u"Less is <more> & \"so\"", u"A & B", folder);
  // One phrase is always the one.
  for (Integer draw = 0; draw < 3; ++draw) {
    EXPECT_EQ(Dm.GetRandomQuotation(true), u"\"Less is &lt;more&gt; &amp; &quot;so&quot;\"<br><br><b>A &amp; B</b>");
    EXPECT_EQ(Dm.GetRandomQuotation(false), u"\"Less is <more> & \"so\"\" A & B");
  }
  AddPhrase(u"Second", u"Two", folder);
  AddPhrase(u"Third", u"Three", folder);
  std::vector<Integer> ranges;
  for (Integer k : {0, 1, 2}) {
    // Replaces the random source: it notes the range asked for and returns k, so the draw is
    // fixed. With k = 1 the second phrase added, "Second", must come back.
    Dm.RandomNumber = [&, k](Integer Range) {
      ranges.push_back(Range);
      return k;
    };
    const WideString expected[] = {u"\"Less is <more> & \"so\"\" A & B", u"\"Second\" Two", u"\"Third\" Three"};
    EXPECT_EQ(Dm.GetRandomQuotation(false), expected[k]);
  }
  // One request per draw, each for 3: the phrase in the other folder would have made it 4.
  EXPECT_EQ(ranges, (std::vector<Integer>{3, 3, 3}));
}

TEST_F(SideDatabasesTest, EachDownloadKeepsItsOwnRowByReferenceAndStart) {
  Dm.Settings.RememberLastDownloaded = true;
  // The half day makes it noon. The finishing call below adds 0.01 of a day, a little over 14
  // minutes.
  const TDateTime start = 46000.5;
  ASSERT_TRUE(Dm.SaveDownloadRecord(7, start, 0, 10, 100, 5, 0, 1, false, false, u"/tmp/a.zip", u"http://x/a.zip"));
  // Another download begun in the same moment.
  ASSERT_TRUE(Dm.SaveDownloadRecord(8, start, 0, 20, 200, 5, 0, 1, false, false, u"/tmp/b.zip", u"http://x/b.zip"));
  // The first one finishes; an empty file name keeps the stored one.
  ASSERT_TRUE(Dm.SaveDownloadRecord(7, start, start + 0.01, 100, 100, 9, 0, 1, true, false, u"", u"http://x/a.zip"));
  TPlixDBTable& table = Dm.Downloads();
  // Three saves but two rows: the third save has the reference and start of the first and updates
  // that row. The start alone would not tell 7 and 8 apart.
  EXPECT_EQ(table.GetRecordCount(), 2);
  ASSERT_TRUE(table.Locate("FileRef", Variant(7), {}));
  EXPECT_EQ(table.GetWideString("FileName"), u"/tmp/a.zip");
  EXPECT_TRUE(table.GetBoolean("IsComplete"));
  EXPECT_EQ(table.GetInteger("FileSize"), 100);
  const Integer firstId = table.GetInteger("id");
  ASSERT_TRUE(table.Locate("FileRef", Variant(8), {}));
  EXPECT_EQ(table.GetWideString("FileName"), u"/tmp/b.zip");
  EXPECT_FALSE(table.GetBoolean("IsComplete"));
  // The browser hears of each save, so entries 0 and 2 carry the same id and entry 1 another.
  ASSERT_EQ(Browser.Downloads.size(), 3u);
  EXPECT_EQ(Browser.Downloads[0].Id, firstId);
  EXPECT_NE(Browser.Downloads[1].Id, firstId);
  EXPECT_EQ(Browser.Downloads[2].Id, firstId);
  EXPECT_TRUE(Browser.Downloads[2].IsComplete);

  // With remembering off the save reports false and leaves the two rows alone, even though the
  // table is already open.
  Dm.Settings.RememberLastDownloaded = false;
  EXPECT_FALSE(Dm.SaveDownloadRecord(9, start, 0, 1, 1, 1, 0, 1, false, false, u"/tmp/c", u"http://x/c"));
  EXPECT_EQ(table.GetRecordCount(), 2);
}

TEST_F(SideDatabasesTest, EachVisitIsARowOfItsOwn) {
  // This part has to come first: it shows that a visit that is not remembered does not even create
  // the history file.
  Dm.Settings.RememberLastVisited = false;
  EXPECT_FALSE(Dm.AddWebHistoryVisit(u"http://x/", u"X"));
  EXPECT_FALSE(fs::exists(Folder / "Data Files/History.vxs"));
  Dm.Settings.RememberLastVisited = true;
  ASSERT_TRUE(Dm.AddWebHistoryVisit(u"http://x/", u"X"));
  ASSERT_TRUE(Dm.AddWebHistoryVisit(u"http://x/", u"X"));
  EXPECT_EQ(Dm.History().GetRecordCount(), 2);
  ASSERT_EQ(Browser.Visits.size(), 2u);
  // The same address and title twice give two ids; the second visit does not raise a count in the
  // first row.
  EXPECT_NE(Browser.Visits[0].first, Browser.Visits[1].first);
  EXPECT_EQ(Dm.History().GetInteger("VisitCount"), 1);
}

TEST_F(SideDatabasesTest, AnOlderScratchpadsPlainMemoBecomesAWideMemoAndKeepsItsTexts) {
  {
    // A separate database object under its own name builds the file, and the block ends its life
    // before the module opens the same file.
    TPlixDB old("OldScratchpad");
    old.OpenEmbedded(old.DatabaseName());
    fs::create_directories(Folder / "Data Files");
    old.SetDatabaseFileName(Folder / "Data Files/Scratchpad.ds4");
    // The folder and the file name must be in place before the file is created, and the file must
    // exist before connecting.
    old.EngineDatabase()->CreateDatabase();
    old.SetConnected(true);
    RunScript(old,
              u"CREATE TABLE PhraseProperties (FolderId SIGNEDINT32,PhraseId SIGNEDINT32,Position SIGNEDINT32,"
              u"Author WIDESTRING (100),DocumentType SIGNEDINT32,DocumentSize SIGNEDINT32,DocumentBody MEMO,"
              u"CreationDate DATETIME,ModifiedDate DATETIME,"
              u"id  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),"
              u"PRIMARY KEY PrimaryKey (id));"
              u"INSERT INTO PhraseProperties (FolderId, DocumentBody, Author) VALUES (5, 'An old phrase', 'Old');");
    // Disconnecting writes the file off this object, so that the module can open and restructure
    // it.
    old.SetConnected(false);
  }
  ASSERT_TRUE(Dm.OpenCommonStuffDatabase());
  TPlixDBTable& phrases = Dm.PhraseProperties();
  // The column was created as MEMO above, so this type shows that opening converted it; the row
  // checks below show that the text and its neighbours came through.
  EXPECT_EQ(phrases.GetFieldDataType("DocumentBody"), ftWideMemo);
  ASSERT_TRUE(phrases.Locate("FolderId", Variant(5), {}));
  EXPECT_EQ(phrases.GetWideMemo("DocumentBody"), u"An old phrase");
  EXPECT_EQ(phrases.GetWideString("Author"), u"Old");
}

}  // namespace
