// The full-text index on a database of the program's schema: opening and
// creating the index file, the lexicon and the postings, indexing rows of
// every indexed table with the stamp and skip rules, and the rebuild and
// update passes under a progress window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <chrono>
#include <vector>

#include "DataModuleTestSupport.h"
#include "FullTextMailFixtures.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Process.h"

namespace {

// What the index asked of its progress window.
struct TProgressCalls {
  // The opening text from ShowIndexProgress comes first, then each update that carries an icon
  // number of zero or more. A full rebuild therefore leaves twelve entries here: "All Tables" and
  // one for each of the eleven sections.
  std::vector<std::string> Texts;  // the table label's texts, in order
  // Texts of the updates that came with a negative icon number, such as "Record 1 of 1: Building
  // Search Index". They are kept apart from Texts so that a test can compare the section sequence
  // exactly and merely search among the messages.
  std::vector<std::string> Messages;
  Integer Shows = 0;
  Integer Closes = 0;
  // Starts and stops are counted separately so that a test can see that they balance, also when
  // the pass is stopped part of the way through.
  Integer BusyStarts = 0;
  Integer BusyStops = 0;
  // "Stop Indexing" is confirmed when this table text is shown.
  std::string StopAt;
};

// Stands in for the real progress window and writes down what the index asks of it. The window
// itself is gone after a pass (Progress() is null again), so the record is kept in a
// TProgressCalls held by reference, which must outlive every window made on it.
class TRecordingIndexProgress : public TFullTextProgressWindow {
public:
  explicit TRecordingIndexProgress(TProgressCalls& Calls) : FCalls(Calls) {}
  // Only a call with Show set counts as a showing. With Show false, neither the counter nor the
  // list of texts changes.
  void ShowIndexProgress(Integer, const WideString& Text, Integer, bool Show, Integer, Integer, Integer) override {
    if (!Show) return;
    ++FCalls.Shows;
    FCalls.Texts.push_back(UTF8Encode(Text));
  }
  // The sign of Icon tells the two kinds of update apart: zero or more is a new table text,
  // negative is a message about the work on the current table. Once the window has been closed,
  // updates leave no record.
  void UpdateIndexProgress(Integer Icon, const WideString& Text, Integer, Integer, Integer, Integer) override {
    if (!FVisible) return;
    if (Icon >= 0) {
      FCalls.Texts.push_back(UTF8Encode(Text));
      // A match only raises a flag, which the index reads through StopRequested() when it chooses
      // to. Nothing is interrupted here, so the table whose text matched can still finish. The
      // flag belongs to this window and is not reset, so a later pass starts with a new window and
      // a lowered flag.
      if (!FCalls.StopAt.empty() && UTF8Encode(Text) == FCalls.StopAt) FStop = true;
    } else {
      FCalls.Messages.push_back(UTF8Encode(Text));
    }
  }
  // Counts the closing, while Close() below only hides the window. A test that expects one closing
  // thus counts calls of this method and not of the other.
  void CloseIndexProgress() override {
    ++FCalls.Closes;
    FVisible = false;
  }
  bool Visible() const override { return FVisible; }
  bool StopRequested() const override { return FStop; }
  void Close() override { FVisible = false; }
  void StartBusyBar() override { ++FCalls.BusyStarts; }
  void StopBusyBar() override { ++FCalls.BusyStops; }

private:
  TProgressCalls& FCalls;
  // Visible from construction on, so updates are recorded even if no ShowIndexProgress came before
  // them.
  bool FVisible = true;
  bool FStop = false;
};

// A data module on a copy of the template, with its index open.
class FullTextIndexTest : public ::testing::Test {
protected:
  // Leaves a connected main database and an open, newly made index file for each test. Without a
  // template of new databases the test is skipped. The assertion at the end is fatal, so a test
  // body does not run on an index that failed to open.
  void SetUp() override {
    if (DefaultsTemplate().empty()) {
      GTEST_SKIP() << "the build made no template of new databases";
    }
    MainFile = Under.CopyOfTemplate("main.vxm");
    Under.ConnectWithoutActivation(MainFile);
    // Called for each window the index wants. Every window is new but reports into the same Calls,
    // so the counts of several passes in one test add up.
    Index.ProgressFactory = [this] { return std::make_unique<TRecordingIndexProgress>(Calls); };
    // Reads the fixture's Clock at the time of the call, not a copy taken here. Tests move the
    // index's "now" forward just by adding to the field, and no stamp depends on the machine's
    // time.
    Index.Clock = [this] { return Clock; };
    ASSERT_TRUE(Index.OpenFullTextIndex());
  }

  TPlixDB& Main() { return Under.Dm.VxOrg(); }

  // Runs a query on a database and gives the rows' values of a column.
  std::vector<Integer> Integers(TPlixDB& Db, const std::string& Sql, const char* Column) {
    TPlixDBQuery query(&Db);
    query.SetDatabaseName(Db.DatabaseName());
    query.GetSQL().SetText(AnsiToWide(Sql));
    query.Open();
    std::vector<Integer> values;
    for (query.First(); !query.GetEof(); query.Next()) values.push_back(query.GetInteger(Column));
    return values;
  }

  // The postings of a table code as word -> record ids.
  std::map<std::string, std::set<Integer>> Postings(Integer Code) {
    std::map<Integer, std::string> words;
    {
      // The inner block ends this query before the posting tables are opened.
      TPlixDBQuery query(Index.Database());
      query.SetDatabaseName("PlxFT");
      query.GetSQL().SetText(u"SELECT WordText, id FROM FTLexicon");
      query.Open();
      for (query.First(); !query.GetEof(); query.Next())
        words[query.GetInteger("id")] = UTF8Encode(query.GetWideString("WordText"));
    }
    std::map<std::string, std::set<Integer>> result;
    // Postings are spread over one table for each word length, FTBase_3 to FTBase_32, so reading
    // everything means thirty queries.
    for (Integer length = 3; length <= 32; ++length) {
      TPlixDBQuery query(Index.Database());
      query.SetDatabaseName("PlxFT");
      query.GetSQL().SetText(AnsiToWide("SELECT OwnerRecId, WordId FROM FTBase_" + std::to_string(length) +
                                        " WHERE OwnerTableid=" + std::to_string(Code)));
      query.Open();
      for (query.First(); !query.GetEof(); query.Next()) {
        // An id the lexicon lacks gives an empty word here. Its length 0 then differs from the
        // table's, and the expectation on the next line reports it.
        const std::string word = words[query.GetInteger("WordId")];
        // Length is counted in UTF-16 units and not in UTF-8 bytes: 東京都 has 3 units (9 bytes) and
        // belongs in FTBase_3, and straße has 6 units (7 bytes) and belongs in FTBase_6.
        EXPECT_EQ(static_cast<Integer>(UTF8Decode(word).size()), length) << word;
        result[word].insert(query.GetInteger("OwnerRecId"));
      }
    }
    return result;
  }

  // Words posted for one record, by position.
  std::vector<std::pair<Integer, std::string>> RecordWords(Integer Code, Integer Id) {
    std::vector<std::pair<Integer, std::string>> result;
    for (Integer length = 3; length <= 32; ++length) {
      TPlixDBQuery query(Index.Database());
      query.SetDatabaseName("PlxFT");
      query.GetSQL().SetText(AnsiToWide(
          "SELECT FTBase_" + std::to_string(length) + ".WrdPosition, FTLexicon.WordText FROM FTBase_" +
          std::to_string(length) + ", FTLexicon WHERE FTLexicon.id=FTBase_" + std::to_string(length) +
          ".WordId AND OwnerTableid=" + std::to_string(Code) + " AND OwnerRecId=" + std::to_string(Id)));
      query.Open();
      for (query.First(); !query.GetEof(); query.Next())
        result.emplace_back(query.GetInteger("WrdPosition"), UTF8Encode(query.GetWideString("WordText")));
    }
    std::sort(result.begin(), result.end());
    return result;
  }

  // RecordWords of every record of the table at once: one query per posting
  // table rather than one per table and record.
  std::map<Integer, std::vector<std::pair<Integer, std::string>>> TableWords(Integer Code) {
    std::map<Integer, std::vector<std::pair<Integer, std::string>>> result;
    for (Integer length = 3; length <= 32; ++length) {
      TPlixDBQuery query(Index.Database());
      query.SetDatabaseName("PlxFT");
      query.GetSQL().SetText(AnsiToWide(
          "SELECT FTBase_" + std::to_string(length) + ".OwnerRecId, FTBase_" + std::to_string(length) +
          ".WrdPosition, FTLexicon.WordText FROM FTBase_" + std::to_string(length) +
          ", FTLexicon WHERE FTLexicon.id=FTBase_" + std::to_string(length) +
          ".WordId AND OwnerTableid=" + std::to_string(Code)));
      query.Open();
      for (query.First(); !query.GetEof(); query.Next())
        result[query.GetInteger("OwnerRecId")].emplace_back(query.GetInteger("WrdPosition"),
                                                            UTF8Encode(query.GetWideString("WordText")));
    }
    // Words of one record come from up to thirty tables, in order of length. Sorting puts them
    // back into order of position.
    for (auto& entry : result) std::sort(entry.second.begin(), entry.second.end());
    return result;
  }

  // Counts rows over all thirty posting tables and all table codes, so 0 means that nothing at all
  // is posted, not just nothing for the table under test.
  Integer PostingCount() {
    Integer count = 0;
    for (Integer length = 3; length <= 32; ++length)
      count += static_cast<Integer>(
          Integers(*Index.Database(), "SELECT OwnerRecId FROM FTBase_" + std::to_string(length), "OwnerRecId").size());
    return count;
  }

  // A row appended through the table object: Text goes into the first
  // wide-string column the row has (the name, title or subject), the
  // modified time and index time as given.
  Integer AddRow(const char* Table, const std::map<std::string, Integer>& Integers, const WideString& Text,
                 TDateTime Modified, TDateTime Indexed, const char* TextColumn = nullptr) {
    TPlixDBTable& table = Under.Dm.Table(Table);
    table.SetActive(true);
    table.Append();
    for (const auto& [name, value] : Integers) table.SetInteger(name, value);
    if (TextColumn != nullptr) {
      table.SetWideString(TextColumn, Text);
    } else if (!Text.empty()) {
      // Looks up the column in the schema, so one call serves tables whose first text column has a
      // different name in each. The loop stops at the first hit and leaves the other text columns
      // empty.
      const TSchemaTable* schema = FindSchemaTable(Table);
      // With a start position of 0, rfind can only match at the beginning, so this asks whether
      // the type starts with WIDESTRING, whatever length follows it.
      for (const TSchemaColumn& column : schema->Columns)
        if (std::string(column.Type).rfind("WIDESTRING", 0) == 0) {
          table.SetWideString(column.Name, Text);
          break;
        }
    }
    if (table.FieldExists("LastModificationTime")) table.SetDateTime("LastModificationTime", Modified);
    // Columns are asked for first because not every table has them: DiaryProperties, for one, is
    // given a ModifiedDate by its test.
    if (table.FieldExists("LastIndexTime") && Indexed > 0) table.SetDateTime("LastIndexTime", Indexed);
    table.Post();
    // After the Post the table still stands on the new row, so its generated id can be read from
    // there. Other tests count on the same.
    return table.GetInteger("id");
  }

  // Declared before Index because Index is constructed on Under.Dm. Members are built in order of
  // declaration and destroyed in reverse, so the data module is there for the whole life of the
  // index.
  TDataModuleUnderTest Under;
  WideString MainFile;
  TFullTextIndex Index{Under.Dm};
  TProgressCalls Calls;
  // Dates are counted in days, so Clock - 1 is a day ago and 10.0 / 86400 is ten seconds. A fixed
  // start makes the stamps the same in every run.
  TDateTime Clock = EncodeDate(2026, 6, 1) + EncodeTime(12, 0, 0, 0);
};

// The same fixture for the row indexing and for the passes, as suites of
// their own so that they run side by side.
class FullTextIndexRowsTest : public FullTextIndexTest {};
// Adds nothing to the fixture; the suite name is all that differs.
class FullTextIndexPassTest : public FullTextIndexTest {};

}  // namespace

// Thirty-one tables are the thirty posting tables for word lengths 3 to 32 plus the lexicon. The
// neighbours FTBase_2 and FTBase_33 are asked for too, so that a range wider at either end is
// noticed.
TEST_F(FullTextIndexTest, TheIndexFileIsMadeBesideTheMainFileWithItsThirtyOneTables) {
  // Replaces the extension and does not append to it: main.vxm gives main.vxmsi in the same
  // folder.
  const std::filesystem::path file = std::filesystem::path(UTF8Encode(MainFile)).replace_extension(".vxmsi");
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(Index.Database()->GetDatabaseFileName(), file.string());
  EXPECT_EQ(Index.Database()->DatabaseName(), "PlxFT");
  for (Integer length = 3; length <= 32; ++length)
    EXPECT_TRUE(Index.Database()->TableExists("FTBase_" + std::to_string(length))) << length;
  EXPECT_FALSE(Index.Database()->TableExists("FTBase_2"));
  EXPECT_FALSE(Index.Database()->TableExists("FTBase_33"));
  EXPECT_TRUE(Index.Database()->TableExists("FTLexicon"));
  // A second open keeps what the file holds.
  EXPECT_EQ(Index.GetLexiconWordId(u"kept"), 0);
  // The lexicon is closed before its database is disconnected, the order used here whenever the
  // index is taken down and opened again.
  Index.SetLexiconActive(false);
  Index.Database()->SetConnected(false);
  ASSERT_TRUE(Index.OpenFullTextIndex());
  // Letters A to Z are folded before the search, so KEPT has the key of the word added before the
  // reopening and comes back under the id 0.
  EXPECT_EQ(Index.GetLexiconWordId(u"KEPT"), 0);
  EXPECT_TRUE(Under.Dialogs.Messages.empty());
}

// Both ways of the sort (a comparison sort for a few ids, radix passes for
// many) against a plain sort by page, then item, on random ids with many
// pages equal and every item value.
TEST(FullTextLookupOrder, RecordIDsSortByPageThenItem) {
  // A fixed seed makes each run sort the same ids, so a failing size can be run again.
  std::mt19937 random(66147);
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{100}, size_t{8191}, size_t{8192}, size_t{30000}}) {
    std::vector<TZDRRecordID> ids(size);
    for (TZDRRecordID& id : ids) {
      // About a third of the pages come from 0 to 39, which in a list of thousands gives long runs
      // of equal pages where only the item number decides. The rest are spread over the
      // non-negative 32-bit range.
      id.PageNo = random() % 3 == 0 ? static_cast<Integer>(random() % 40) : static_cast<Integer>(random() & 0x7FFFFFFF);
      // Half of the items are small (0 to 7) and repeat often; the other half use the full width
      // of a Word. Together they exercise ties as well as the high byte.
      id.PageItemNo = static_cast<Word>(random() % 2 == 0 ? random() % 8 : random());
    }
    std::vector<TZDRRecordID> expected = ids;
    // Two ids that compare equal here have the same page and item and cannot be told apart, so the
    // expected result is the same whether or not the sort under test is stable.
    std::stable_sort(expected.begin(), expected.end(), [](const TZDRRecordID& A, const TZDRRecordID& B) {
      return A.PageNo != B.PageNo ? A.PageNo < B.PageNo : A.PageItemNo < B.PageItemNo;
    });
    SortRecordIDsInRowOrder(ids);
    EXPECT_EQ(ids, expected) << size;
  }
}

// Two different failures, each with its own message: the file cannot be created, or a file is
// there but cannot be connected. Either way the open gives false, reports exactly one message, and
// leaves an index whose later calls are refused.
TEST(FullTextIndexOpen, AFileThatCannotBeMadeOrConnectedIsReportedAndLeavesTheIndexClosed) {
  if (DefaultsTemplate().empty()) {
    GTEST_SKIP() << "the build made no template of new databases";
  }
  // Prepare runs after the main database is connected and before the index is opened. It puts an
  // obstacle in the exact place of the index file.
  struct TCase {
    const char* Name;
    std::function<void(const std::filesystem::path& IndexFile)> Prepare;
    const char* Message;
  };
  const TCase cases[] = {
      {"the index file's place cannot be written",
       [](const std::filesystem::path& IndexFile) {
         // The link points into a folder that does not exist, so creating a file through it fails.
         // This needs no file permissions and so works the same for every user.
         std::filesystem::create_symlink(IndexFile.parent_path() / "missing" / "x.vxmsi", IndexFile);
       },
       "Unable to create a new full search index file."},
      {"the index file is no database",
       [](const std::filesystem::path& IndexFile) {
         // Here a file does exist, so there is nothing to create and the failure comes at the
         // connecting step instead.
         std::ofstream(IndexFile) << "this is not a database file of the engine, only text";
       },
       "Unable to connect to full text index file."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case has a data module and a main file of its own, so the messages counted below belong
    // to this case alone.
    TDataModuleUnderTest under;
    const WideString main = under.CopyOfTemplate("main.vxm");
    under.ConnectWithoutActivation(main);
    const std::filesystem::path indexFile = std::filesystem::path(UTF8Encode(main)).replace_extension(".vxmsi");
    c.Prepare(indexFile);
    TFullTextIndex index(under.Dm);
    EXPECT_FALSE(index.OpenFullTextIndex());
    EXPECT_FALSE(index.Connected());
    EXPECT_EQ(under.Dialogs.MessageTexts(), std::vector<WideString>{UTF8Decode(c.Message)});
    // Every operation then does nothing.
    EXPECT_EQ(index.GetLexiconWordId(u"word"), -1);
    // A closed index answers -1, which cannot be mistaken for a word id, since those start at 0.
    // The whole-table call after it gives no result; it only has to return without throwing.
    EXPECT_EQ(index.AddWordPosting(1102, 1, 0, u"word"), -1);
    index.IndexRecordText("Bookmarks", -1, true);
  }
}

// An index file lies beside a main database file, so without such a file there is nothing to open.
// Both situations, an unconnected main database and one set to MySQL, are refused silently, unlike
// the failures in the test above, which each report a message.
TEST(FullTextIndexOpen, NothingIsOpenedWithoutAConnectedMainDatabase) {
  TDataModuleUnderTest under;
  TFullTextIndex index(under.Dm);
  // The index database is the data module's own; it stays unconnected and
  // names no file.
  ASSERT_EQ(index.Database(), &under.Dm.PlxFT());
  EXPECT_FALSE(index.OpenFullTextIndex());
  EXPECT_FALSE(index.Database()->GetConnected());
  EXPECT_EQ(index.Database()->GetDatabaseFileName(), "");
  under.Dm.VxOrg().OpenMySQL("VxOrgServer");
  EXPECT_FALSE(index.OpenFullTextIndex());
  EXPECT_FALSE(index.Database()->GetConnected());
  EXPECT_EQ(index.Database()->GetDatabaseFileName(), "");
  EXPECT_TRUE(under.Dialogs.Messages.empty());
}

// Ids are given in order of first appearance, starting at 0, and a refused word gives -1 and uses
// up no id. That is why the 40-unit word gets 4 after three refusals: hello, über, Über and 東京都
// have taken 0 to 3.
TEST_F(FullTextIndexTest, TheLexiconKeepsEachWordOnceLowerCasedInAToZOnly) {
  struct TCase {
    const char16_t* Word;
    Integer Id;
  };
  // The order of the cases matters, since all of them go into one lexicon. Folding covers only A
  // to Z: Hello and hELLO share an id, but über and Über are two words. The lexicon accepts 3 to
  // 40 units, a wider range than the 3 to 32 of the posting tables.
  const TCase cases[] = {
      {u"Hello", 0},  {u"hELLO", 0}, {u"über", 1},  {u"Über", 2}, {u"東京都", 3}, {u"hello", 0},
      {u"ab", -1},    {u"", -1},     {u"x", -1},
      {u"abcdefghijabcdefghijabcdefghijabcdefghij", 4},    // 40 units
      {u"abcdefghijabcdefghijabcdefghijabcdefghijk", -1},  // 41 units
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Word));
    EXPECT_EQ(Index.GetLexiconWordId(c.Word), c.Id);
  }
  std::vector<std::string> stored;
  TPlixDBQuery query(Index.Database());
  query.SetDatabaseName("PlxFT");
  query.GetSQL().SetText(u"SELECT WordText FROM FTLexicon ORDER BY id");
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) stored.push_back(UTF8Encode(query.GetWideString("WordText")));
  // Five stored words for ten lookups: the repeats and the refused words left no rows.
  EXPECT_EQ(stored, (std::vector<std::string>{"hello", "über", "Über", "東京都",
                                              "abcdefghijabcdefghijabcdefghijabcdefghij"}));
}

TEST_F(FullTextIndexTest, APostingGoesIntoTheTableOfItsLengthAndTooShortOrLongWordsAreRefusedFirst) {
  // The result is the word's lexicon id, here 0 for the first word. Ledger has 6 units, so its
  // posting must be found in FTBase_6, with the position 4 that was passed in.
  EXPECT_EQ(Index.AddWordPosting(602, 9, 4, u"Ledger"), 0);
  EXPECT_EQ(Integers(*Index.Database(), "SELECT WrdPosition FROM FTBase_6 WHERE OwnerTableid=602 AND OwnerRecId=9",
                     "WrdPosition"),
            std::vector<Integer>{4});
  EXPECT_EQ(Index.AddWordPosting(602, 9, 5, u"ab"), -1);
  EXPECT_EQ(Index.AddWordPosting(602, 9, 6, u""), -1);
  // Words of 33 and 40 units would fit into the lexicon but have no posting table. They must be
  // refused before the lexicon is touched, or it would collect words that no posting names.
  const WideString word33(33, u'q');
  const WideString word40(40, u'r');
  EXPECT_EQ(Index.AddWordPosting(602, 9, 7, word33), -1);
  EXPECT_EQ(Index.AddWordPosting(602, 9, 8, word40), -1);
  // Thirty-two units is the longest word that can be posted. Its id 1 follows directly on Ledger's
  // 0, which shows that the four refusals in between took no id.
  EXPECT_EQ(Index.AddWordPosting(602, 9, 9, WideString(32, u's')), 1);
  // The refused words never reached the lexicon.
  EXPECT_EQ(Integers(*Index.Database(), "SELECT id FROM FTLexicon", "id"), (std::vector<Integer>{0, 1}));
  EXPECT_EQ(PostingCount(), 2);
}

TEST_F(FullTextIndexTest, DeletingPostingsByTableRecordOrBothTouchesOnlyThose) {
  // Starts from an empty index each time and posts four rows: records 0 and 1 for each of the
  // codes 602 and 1102. word0 and word1 have 5 units, so both checks below need to read only
  // FTBase_5.
  auto fill = [&] {
    Index.DeletePostings(std::nullopt, std::nullopt);
    for (Integer code : {602, 1102})
      for (Integer id : {0, 1}) Index.AddWordPosting(code, id, 0, u"word" + AnsiToWide(std::to_string(id)));
  };
  struct TCase {
    std::optional<Integer> Code;
    std::optional<Integer> Id;
    std::vector<Integer> Left602;
    std::vector<Integer> Left1102;
  };
  // An absent code or id means no restriction on it. With only the id 0 given, record 0 goes from
  // both tables and {1} is left in each; with 1102 and 0 given, table 602 keeps {0, 1}. Id 0 is a
  // real record and must not be taken for "no id".
  const TCase cases[] = {
      {std::nullopt, std::nullopt, {}, {}},
      {602, std::nullopt, {}, {0, 1}},
      {std::nullopt, 0, {1}, {1}},
      {1102, 0, {0, 1}, {1}},
  };
  for (const TCase& c : cases) {
    // Filled again for every case, since the deletions of one case would otherwise change what the
    // next one finds.
    fill();
    Index.DeletePostings(c.Code, c.Id);
    EXPECT_EQ(Integers(*Index.Database(), "SELECT OwnerRecId FROM FTBase_5 WHERE OwnerTableid=602 ORDER BY OwnerRecId",
                       "OwnerRecId"),
              c.Left602);
    EXPECT_EQ(Integers(*Index.Database(),
                       "SELECT OwnerRecId FROM FTBase_5 WHERE OwnerTableid=1102 ORDER BY OwnerRecId", "OwnerRecId"),
              c.Left1102);
  }
}

TEST_F(FullTextIndexRowsTest, ARowsWordsArePostedOnceEachAtTheirPositionsRefusedWordsKeepingTheirs) {
  // A repeated word takes no position, so Straße stands at 4 although two more spellings of Report
  // come before it. Words too short to post still take theirs, so mail stands at 1, after E. The
  // hyphen separates words.
  const Integer id = AddRow("Bookmarks", {}, u"E-mail ok Report report REPORT Straße", Clock - 1, 0, "Title");
  Index.IndexRecordText("Bookmarks", id, true);
  // E (0), mail (1), ok (2), Report (3), Straße (4): E and ok are too short.
  const auto words = RecordWords(1102, id);
  // Fatal, so that the three elements read below are known to exist; the exact count is checked at
  // the end.
  ASSERT_GE(words.size(), 3u);
  EXPECT_EQ(words[0], (std::pair<Integer, std::string>{1, "mail"}));
  EXPECT_EQ(words[1], (std::pair<Integer, std::string>{3, "report"}));
  EXPECT_EQ(words[2], (std::pair<Integer, std::string>{4, "straße"}));
  EXPECT_EQ(words.size(), 3u);
}

// Builds one row for each of eight tables, with keys to a folder, a flag marker and type or
// category rows that each hold a word of their own. Finding those words under the table's code
// shows that the joined rows were read along with the row itself.
TEST_F(FullTextIndexRowsTest, EveryIndexedTableIsReadWithItsJoinedRowsAndItsIndexTimeWritten) {
  TPlixDBTable& folders = Under.Dm.Table("Folders");
  folders.SetActive(true);
  const Integer folder = AddRow("Folders", {{"FolderType", 305}, {"ParentId", 0}}, u"", 0, 0, "Name");
  // The folder was appended without a name. It is found again by its id and then given the word
  // that the rows pointing at it must take over.
  folders.Locate("id", Variant(folder), {});
  folders.Edit();
  folders.SetWideString("Name", u"Folderword");
  folders.Post();
  const Integer flag = AddRow("FlagMarkers", {}, u"Flagword", 0, 0, "Name");
  struct TJoined {
    const char* Table;
    const char* Word;
  };
  // Table name to the id of the one row made in it, used as the key values in the table of cases
  // below.
  std::map<std::string, Integer> kinds;
  for (const TJoined& joined : std::initializer_list<TJoined>{{"TaskTypes", "Tasktypeword"},
                                                               {"TaskCategories", "Taskcatword"},
                                                               {"AppTypes", "Apptypeword"},
                                                               {"AppCategories", "Appcatword"},
                                                               {"ResourceTypes", "Restypeword"},
                                                               {"ResourceCategories", "Rescatword"}})
    kinds[joined.Table] = AddRow(joined.Table, {}, UTF8Decode(joined.Word), 0, 0, "Name");
  // Modified thirty days ago and never indexed, which is enough for an unforced pass to take the
  // row.
  const TDateTime old = Clock - 30;
  // Keys are the integer columns that point at the joined rows. Joined holds the words expected
  // from those rows, already lower-cased as the lexicon stores them. MindMapRecs has neither and
  // is checked by its own text only.
  struct TRow {
    const char* Table;
    Integer Code;
    std::map<std::string, Integer> Keys;
    std::vector<std::string> Joined;
  };
  const std::vector<TRow> rows = {
      {"TaskEvents", 302,
       {{"GenericType", kinds["TaskTypes"]}, {"flag1", flag}, {"GenericCategory", kinds["TaskCategories"]},
        {"FolderId", folder}},
       {"tasktypeword", "flagword", "taskcatword", "folderword"}},
      {"MindMapRecs", 403, {}, {}},
      {"PlannerRecs", 503, {{"PlannerId", folder}}, {"folderword"}},
      {"Contacts", 602, {{"Folder", folder}, {"flag1", flag}}, {"folderword", "flagword"}},
      {"DayViewEvents", 802,
       {{"GenericType", kinds["AppTypes"]}, {"flag1", flag}, {"GenericCategory", kinds["AppCategories"]}},
       {"apptypeword", "flagword", "appcatword"}},
      {"Bookmarks", 1102, {{"flag1", flag}, {"FolderId", folder}}, {"flagword", "folderword"}},
      {"Resources", 1502,
       {{"flag1", flag}, {"FolderId", folder}, {"GenericType", kinds["ResourceTypes"]},
        {"GenericCategory", kinds["ResourceCategories"]}},
       {"flagword", "folderword", "restypeword", "rescatword"}},
      {"FinanceTrans", 1750, {{"flag01", flag}, {"FolderId", folder}}, {"flagword", "folderword"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Table);
    // A word that differs for each table, such as "TaskEventsown" with 13 units, well inside the
    // limit of 32. It is posted in lower case, hence the LowerCase in the lookup.
    const std::string own = std::string(row.Table) + "own";
    const Integer id = AddRow(row.Table, row.Keys, UTF8Decode(own), old, 0);
    Index.IndexRecordText(row.Table, -1, false);
    const auto postings = Postings(row.Code);
    EXPECT_EQ(postings.count(LowerCase(own)), 1u);
    for (const std::string& word : row.Joined) EXPECT_EQ(postings.count(word), 1u) << word;
    // The row's index time and the table's stamp are now.
    TPlixDBQuery query(&Main());
    query.SetDatabaseName(Main().DatabaseName());
    query.GetSQL().SetText(AnsiToWide("SELECT LastIndexTime FROM " + std::string(row.Table) +
                                      " WHERE id=" + std::to_string(id)));
    query.Open();
    // A tolerance of 1e-6 days is less than a tenth of a second, so it only absorbs rounding in
    // the stored times.
    EXPECT_NEAR(query.GetDateTime("LastIndexTime"), Clock, 1e-6);
    EXPECT_NEAR(Index.TableIndexed(row.Table), Clock, 1e-6);
  }
}

// The body is written as raw bytes and its form is recognised from its content: markup gives only
// the text between the tags, plain UTF-8 gives its words, and the RTF body and the very short one
// give none.
TEST_F(FullTextIndexRowsTest, DocumentsAndJournalEntriesGiveTheTextOfTheirBodies) {
  struct TCase {
    const char* Table;
    Integer FolderType;
    const char* KeyColumn;
    std::string Body;
    std::vector<std::string> Words;  // besides the folder's name
  };
  // In the first case the tag names and the &amp; entity must not become words, so only xmlbody
  // and tagged remain. "tinybody" has 8 bytes, under the limit named beside it.
  const TCase cases[] = {
      {"NoteProperties", 202, "NoteId", "<p>xmlbody &amp; <b>tagged</b></p>", {"xmlbody", "tagged"}},
      {"NoteProperties", 202, "NoteId", "utf8body Grüße words", {"utf8body", "grüße", "words"}},
      {"NoteProperties", 202, "NoteId", "{\\rtf1 rtfbody hidden}", {}},
      {"NoteProperties", 202, "NoteId", "tinybody", {}},  // 10 bytes or fewer
      {"DiaryProperties", 102, "DiaryId", "<p>journalbody</p>", {"journalbody"}},
  };
  Integer n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    const std::string name = "Docname" + std::to_string(n++);
    // The name belongs to the folder row, while the body sits in the properties row that points
    // back to it through KeyColumn. The folder's id serves as the record id for the indexing call
    // and for the postings.
    const Integer folder = AddRow("Folders", {{"FolderType", c.FolderType}, {"ParentId", 0}}, UTF8Decode(name), 0, 0,
                                  "Name");
    TPlixDBTable& properties = Under.Dm.Table(c.Table);
    properties.SetActive(true);
    properties.Append();
    properties.SetInteger(c.KeyColumn, folder);
    auto stream = properties.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
    stream->WriteBuffer(c.Body.data(), static_cast<Integer>(c.Body.size()));
    stream.reset();
    properties.Post();
    Index.IndexRecordText(c.Table, folder, true);
    std::vector<std::string> words;
    for (const auto& [position, word] : RecordWords(FullTextTableCode(c.Table), folder)) words.push_back(word);
    std::vector<std::string> expected = c.Words;
    // The folder's name is accepted if it was posted, but not demanded. Every other word must
    // match exactly; both lists are sorted first, so positions play no part here.
    for (const std::string& word : words)
      if (word == LowerCase(name)) expected.insert(expected.begin(), word);
    std::sort(words.begin(), words.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words, expected);
  }
}

// Two rules of an unforced pass are tried in turn. A table is passed over when its change stamp is
// not later than its index stamp; within a table that is read, a row is passed over when its
// modified time is earlier than its index time.
TEST_F(FullTextIndexRowsTest, AnUpdateSkipsUnchangedTablesAndRowsAndClearsRowsSavedSinceTheirLastIndex) {
  const TDateTime t0 = Clock - 10;
  const Integer a = AddRow("Contacts", {}, u"alphaword", t0, 0);
  const Integer b = AddRow("Contacts", {}, u"betaword", t0 - 1, t0);  // indexed after its change
  // Both stamps set and the change not later: nothing, even for row a.
  Index.MarkTableChanged("Contacts", t0 - 2);
  // Changed at t0 - 2 and indexed at t0 - 1, so the table counts as up to date. Row a has never
  // been indexed, yet it is not looked at, because the table's stamps decide before any row is
  // read.
  Index.MarkTableIndexed("Contacts", t0 - 1);
  Index.IndexRecordText("Contacts", -1, false);
  EXPECT_EQ(PostingCount(), 0);
  // A later change: row a (index time 0) is indexed, row b is not changed.
  Index.AddWordPosting(602, a, 0, u"staleword");
  // Now the change (t0 + 1) is later than the index stamp (t0 - 1), so the rows are read. Row a
  // has no index time and is due; row b, changed at t0 - 1 and indexed at t0, is not.
  Index.MarkTableChanged("Contacts", t0 + 1);
  Index.IndexRecordText("Contacts", -1, false);
  const auto postings = Postings(602);
  EXPECT_EQ(postings.count("alphaword"), 1u);
  EXPECT_EQ(postings.count("staleword"), 0u) << "the row's old postings were cleared first";
  EXPECT_EQ(postings.count("betaword"), 0u);
  EXPECT_NEAR(Index.TableIndexed("Contacts"), Clock, 1e-6);
  // Forcing posts every row again.
  Index.IndexRecordText("Contacts", -1, true);
  // Row b still has an index time later than its change, so only the forced pass could have
  // reached it.
  EXPECT_EQ(Postings(602).count("betaword"), 1u);
  EXPECT_EQ(Postings(602)["alphaword"], std::set<Integer>{a});
  (void)b;
}

// A saver that leaves the index time as it was: the record is indexed, then
// changed (modified time later than its index time), then passed again. Its
// old postings go before the new ones, so each posting is there once.
TEST_F(FullTextIndexRowsTest, ARecordChangedSinceItsIndexTimeHoldsEachPostingOnceAfterTheNextPass) {
  // Both ways of passing a record are tried, since each must clear the old postings. The row made
  // in the first round stays in the table, but the second round passes only its own record.
  for (const bool wholeTable : {true, false}) {
    SCOPED_TRACE(wholeTable ? "update of the table" : "pass of the record");
    Index.DeletePostings(std::nullopt, std::nullopt);
    Clock += 10.0 / 86400;  // every stamp is a later one
    const Integer id = AddRow("Bookmarks", {}, u"alpha gamma", Clock - 1, 0, "Title");
    // The save's change stamp has to be set as well as the row's times. Otherwise the table would
    // look unchanged to an unforced pass and the row would not be read.
    Index.MarkTableChanged("Bookmarks", Clock);
    Clock += 10.0 / 86400;
    Index.IndexRecordText("Bookmarks", wholeTable ? -1 : id, false);
    ASSERT_EQ(RecordWords(1102, id), (std::vector<std::pair<Integer, std::string>>{{0, "alpha"}, {1, "gamma"}}));

    Clock += 10.0 / 86400;
    {
      // Changes the row with a statement of its own because the index time must stay as it was.
      // The savers modelled in the other tests set it to 0, which is a different case.
      TPlixDBQuery change(&Main());
      change.SetDatabaseName(Main().DatabaseName());
      change.GetSQL().SetText(u"update Bookmarks set Title = :t, LastModificationTime = :m where id=:id");
      change.ParamByName("t")->SetAsWideString(u"alpha delta");
      change.ParamByName("m")->SetAsDateTime(Clock);
      change.ParamByName("id")->SetAsInteger(id);
      change.ExecSQL();
    }
    Index.MarkTableChanged("Bookmarks", Clock);
    {
      // The case itself: an index time that is set and older than the change.
      TPlixDBQuery row(&Main());
      row.SetDatabaseName(Main().DatabaseName());
      row.GetSQL().SetText(AnsiToWide("SELECT LastIndexTime, LastModificationTime FROM Bookmarks WHERE id=" +
                                      std::to_string(id)));
      row.Open();
      ASSERT_FALSE(row.GetEof());
      // These two assertions check the starting situation, not the index: if the index time were
      // missing or later than the change, the rest of the test would prove something else.
      ASSERT_GT(row.GetDateTime("LastIndexTime"), 0);
      ASSERT_LT(row.GetDateTime("LastIndexTime"), row.GetDateTime("LastModificationTime"));
    }
    Clock += 10.0 / 86400;
    Index.IndexRecordText("Bookmarks", wholeTable ? -1 : id, false);
    // alpha is in both texts at position 0 and must be there once, not twice; gamma gives way to
    // delta at position 1.
    EXPECT_EQ(RecordWords(1102, id), (std::vector<std::pair<Integer, std::string>>{{0, "alpha"}, {1, "delta"}}));
  }
}

// The only row was changed at t0 - 1 and indexed at t0, so it is not due. The pass reads the table
// because it has no index stamp yet, finds nothing to do, and must leave the stamp at 0 and not
// write the current time.
TEST_F(FullTextIndexRowsTest, AWholeTablePassWithNothingIndexedLeavesTheIndexStampAlone) {
  const TDateTime t0 = Clock - 10;
  AddRow("Resources", {}, u"unchangedword", t0 - 1, t0);
  Index.MarkTableChanged("Resources", t0 - 2);
  Index.IndexRecordText("Resources", -1, false);  // no index stamp yet, so the table is read
  EXPECT_EQ(Index.TableIndexed("Resources"), 0);
  EXPECT_EQ(PostingCount(), 0);
}

// Record ids start at 0 and -1 means the whole table, so the test for "one record" has to be zero
// or more. Were 0 taken for the whole table, the forced call would also clear fiveword.
TEST_F(FullTextIndexRowsTest, RecordIdZeroRewritesOnlyItsOwnPostings) {
  Index.AddWordPosting(1102, 0, 0, u"zeroword");
  Index.AddWordPosting(1102, 5, 0, u"fiveword");
  Index.AddWordPosting(602, 0, 0, u"contactword");
  Index.IndexRecordText("Bookmarks", 0, true);  // the template used up id 0: no row, postings cleared
  EXPECT_EQ(Postings(1102), (std::map<std::string, std::set<Integer>>{{"fiveword", {5}}}));
  EXPECT_EQ(Postings(602), (std::map<std::string, std::set<Integer>>{{"contactword", {0}}}));
}

// The call is forced, so times and stamps cannot be the reason that two of the three messages are
// missing; the folder alone decides.
TEST_F(FullTextIndexRowsTest, MessagesInTheDeletedAndJunkFoldersAreNeverIndexed) {
  const Integer junk = Under.Dm.GetTopFolderId(1360);
  const Integer deleted = Under.Dm.GetTopFolderId(1350);
  const Integer inbox = Under.Dm.GetTopFolderId(1310);
  // Without these, a folder that was not found would put the messages somewhere else, and their
  // absence from the index would prove nothing.
  ASSERT_GT(junk, 0);
  ASSERT_GT(deleted, 0);
  // The raw message lives in a table of its own. Only the inbox message points at it through
  // BodyId, so words from the body can come from that message alone.
  TPlixDBTable& bodies = Under.Dm.Table("EmailBody");
  bodies.SetActive(true);
  bodies.Append();
  {
    const std::string raw = MailPlainOnly;
    auto stream = bodies.CreateBlobStream("Body", TPlixDBTable::bsWrite);
    stream->WriteBuffer(raw.data(), static_cast<Integer>(raw.size()));
  }
  bodies.Post();
  const Integer body = bodies.GetInteger("id");
  const Integer kept =
      AddRow("EmailList", {{"FolderId", inbox}, {"BodyId", body}}, u"inboxword", Clock - 1, 0, "Subject");
  AddRow("EmailList", {{"FolderId", junk}}, u"junkword", Clock - 1, 0, "Subject");
  AddRow("EmailList", {{"FolderId", deleted}}, u"deletedword", Clock - 1, 0, "Subject");
  Index.IndexRecordText("EmailList", -1, true);
  const auto postings = Postings(1400);
  EXPECT_EQ(postings.count("inboxword"), 1u);
  EXPECT_EQ(postings.count("junkword"), 0u);
  EXPECT_EQ(postings.count("deletedword"), 0u);
  EXPECT_EQ(postings.at("inboxword"), std::set<Integer>{kept});
  // The stored raw message gives its text, subject and addresses.
  EXPECT_EQ(postings.count("justplain"), 1u);
  EXPECT_EQ(postings.count("quarterly"), 1u);
  EXPECT_EQ(postings.count("carl"), 1u);
}

// This table keeps its modified time in ModifiedDate, not in LastModificationTime. The entry's
// name comes from the folder row that DiaryId points at, while the index time must be written to
// the DiaryProperties row, where the next pass reads it.
TEST_F(FullTextIndexRowsTest, AJournalEntrysIndexTimeIsWrittenWhereItIsRead) {
  const Integer entry = AddRow("Folders", {{"FolderType", 102}, {"ParentId", 0}}, u"Entryname", 0, 0, "Name");
  TPlixDBTable& diary = Under.Dm.Table("DiaryProperties");
  diary.SetActive(true);
  diary.Append();
  diary.SetInteger("DiaryId", entry);
  diary.SetDateTime("ModifiedDate", Clock - 5);
  diary.Post();
  Index.IndexRecordText("DiaryProperties", -1, false);
  EXPECT_EQ(Postings(102).count("entryname"), 1u);
  EXPECT_EQ(Integers(Main(), "SELECT DiaryId FROM DiaryProperties WHERE LastIndexTime > 0", "DiaryId"),
            std::vector<Integer>{entry});
  // A second update finds the entry not changed.
  Index.DeletePostings(std::nullopt, std::nullopt);
  // Puts the change stamp after the index stamp so that the table is read again. The entry was
  // modified five days before it was indexed, so the row itself is not due, and the cleared index
  // stays empty.
  Index.MarkTableChanged("DiaryProperties", Clock + 1);
  Clock += 1;
  Index.IndexRecordText("DiaryProperties", -1, false);
  EXPECT_EQ(PostingCount(), 0);
}

// Pins down the order of the sections and their titles. StoppingDuringSectionThree and the stopped
// rebuild at the end rely on this order when they stop at Contacts, the third section, and expect
// Calendar (4) or Planner (10) to be untouched.
TEST_F(FullTextIndexPassTest, ARebuildWalksTheElevenSectionsInOrderUnderItsWindow) {
  AddRow("Bookmarks", {}, u"bookword", Clock - 1, 0, "Title");
  AddRow("PlannerRecs", {}, u"plannerword", Clock - 1, 0);
  Index.RebuildFullTextIndex();
  EXPECT_EQ(Calls.Texts, (std::vector<std::string>{
                             "All Tables", "Section 1 of 11: Bookmarks", "Section 2 of 11: Resources",
                             "Section 3 of 11: Contacts", "Section 4 of 11: Calendar", "Section 5 of 11: Documents",
                             "Section 6 of 11: Messages", "Section 7 of 11: Finance", "Section 8 of 11: Tasks",
                             "Section 9 of 11: Noteboard", "Section 10 of 11: Planner", "Section 11 of 11: Journals"}));
  EXPECT_EQ(Calls.Closes, 1);
  // The busy bar starts and stops once for each section, whether or not the section has rows: only
  // two of the tables were given a row here.
  EXPECT_EQ(Calls.BusyStarts, 11);
  EXPECT_EQ(Calls.BusyStops, 11);
  // The text has to match the program's own spelling letter for letter.
  EXPECT_NE(std::find(Calls.Messages.begin(), Calls.Messages.end(), "Reseting index data..."), Calls.Messages.end());
  EXPECT_NE(std::find(Calls.Messages.begin(), Calls.Messages.end(), "Preparing Text Index for Bookmarks..."),
            Calls.Messages.end());
  EXPECT_NE(std::find(Calls.Messages.begin(), Calls.Messages.end(), "Record 1 of 1: Building Search Index"),
            Calls.Messages.end());
  EXPECT_EQ(Postings(1102).count("bookword"), 1u);
  EXPECT_EQ(Postings(503).count("plannerword"), 1u);
  // The window exists only during the pass; afterwards the index holds none.
  EXPECT_EQ(Index.Progress(), nullptr);
  // Without a window to index under, nothing is indexed.
  TFullTextIndex bare(Under.Dm);
  // This index was given no progress factory and IndexTableText is called outside a pass, so it
  // has no window. The call only has to return without failing.
  bare.IndexTableText("Bookmarks", -1, true);
}

TEST_F(FullTextIndexPassTest, StoppingDuringSectionThreeLeavesTheLaterSectionsUntouched) {
  AddRow("Contacts", {}, u"contactword", Clock - 1, 0);
  AddRow("DayViewEvents", {}, u"calendarword", Clock - 1, 0);
  AddRow("PlannerRecs", {}, u"plannerword", Clock - 1, 0);
  // A posting for a record that does not exist. The calendar's section would clear it as soon as
  // it ran, so finding it afterwards shows that the section was never begun.
  Index.AddWordPosting(802, 99, 0, u"oldcalendar");
  Calls.StopAt = "Section 3 of 11: Contacts";
  Index.RebuildFullTextIndex();
  EXPECT_EQ(Calls.Texts.back(), "Section 3 of 11: Contacts");
  EXPECT_EQ(Postings(602).count("contactword"), 1u) << "the running table finishes";
  // Also shows that a rebuild clears postings table by table as it reaches them, and not all of
  // them at its start; otherwise a stopped rebuild would leave the later sections empty.
  EXPECT_EQ(Postings(802), (std::map<std::string, std::set<Integer>>{{"oldcalendar", {99}}}));
  EXPECT_TRUE(Postings(503).empty());
  // Still 0, so the next update finds the table without an index stamp and reads it.
  EXPECT_EQ(Index.TableIndexed("DayViewEvents"), 0);
  EXPECT_EQ(Calls.BusyStarts, Calls.BusyStops);
}

// Install() fills the data module's hooks, through which other code reaches the index without
// knowing its class. The test then closes and opens the index by way of the hooks alone.
TEST_F(FullTextIndexTest, TheIndexOnSaveSwitchIsOnFromStartUpAndTheSlotsReachTheIndex) {
  EXPECT_EQ(Index.IndexOnSave, 1);
  Index.Install();
  ASSERT_TRUE(Under.Dm.Hooks.FullTextIndexDatabase);
  EXPECT_EQ(Under.Dm.Hooks.FullTextIndexDatabase(), Index.Database());
  Under.Dm.Hooks.SetFullTextLexiconActive(false);
  Index.Database()->SetConnected(false);
  Under.Dm.Hooks.OpenFullTextIndex();
  EXPECT_TRUE(Index.Connected());
  // The new word can be added, so the lexicon is active again after the hook has opened the index.
  EXPECT_EQ(Index.GetLexiconWordId(u"again"), 0);
}

TEST(FullTextIndexTemplate, TheTemplatesIndexFileHoldsTheIndexTables) {
  TTestFolder folder("ftstemplate");
  const std::string file = folder / "Defaults.ds4si";
  // Creating the file needs no index object and no data module. It is then opened through a plain
  // database object, so the tables are checked independently of OpenFullTextIndex.
  TFullTextIndex::CreateIndexFile(file);
  TPlixDB db("TemplateIndex_" + TestDatabaseName());
  db.OpenEmbedded(db.DatabaseName());
  db.SetDatabaseFileName(file);
  db.SetConnected(true);
  for (Integer length = 3; length <= 32; ++length) EXPECT_TRUE(db.TableExists("FTBase_" + std::to_string(length)));
  EXPECT_TRUE(db.TableExists("FTLexicon"));
  db.SetConnected(false);
}

namespace {

// A model of one indexed table's postings under random saves and passes:
// each row's text, modified and index times, the table's two stamps, and the
// words posted for each row by position (a row indexed again is cleared
// first, so it holds each of its postings once).
struct TIndexModel {
  // Tokens are the words as they were saved, before folding. Modified and Indexed mirror the two
  // time columns, with 0 for a row that was never indexed.
  struct TRow {
    std::vector<std::string> Tokens;
    TDateTime Modified = 0;
    TDateTime Indexed = 0;
  };
  std::map<Integer, TRow> Rows;
  // A multiset, so that a posting written twice in the index shows up as a difference.
  std::map<Integer, std::multiset<std::pair<Integer, std::string>>> Posted;
  // Zero means that the stamp was never set; a pass compares the two stamps only when both are
  // set.
  TDateTime Changed = 0;
  TDateTime IndexedStamp = 0;

  // Sends a time through the stamp's text form and back, so that the model loses the same
  // precision as a stamp that was stored and read again.
  static TDateTime Second(TDateTime Value) { return StampTextToDateTime(DateTimeToStampText(Value)); }

  // For the tokens Alpha, be, ALPHA, mail the result is (0, alpha) and (2, mail): be is too short
  // to post but uses position 1, and ALPHA has the key of a word already seen and uses none.
  static std::vector<std::pair<Integer, std::string>> Words(const std::vector<std::string>& Tokens) {
    std::vector<std::pair<Integer, std::string>> words;
    std::vector<std::string> keys;
    Integer position = 0;
    for (const std::string& token : Tokens) {
      const std::string key = UTF8Encode(LexiconWordKey(UTF8Decode(token)));
      // Repeats are skipped before the position is counted and before the length is looked at, so
      // a word counts for a position just once, at its first place.
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      const size_t units = UTF8Decode(token).size();
      if (units >= 3 && units <= 32) words.emplace_back(position, key);
      ++position;
    }
    return words;
  }

  // Adds postings without removing any. Index() clears the row's old ones first, or they would be
  // counted twice.
  void Post(Integer Id, TDateTime Now) {
    for (const auto& word : Words(Rows[Id].Tokens)) Posted[Id].insert(word);
    Rows[Id].Indexed = Now;
  }

  // The rules of a pass in short form. RecordId of -1 means all rows. A forced pass clears first
  // and takes every row; an unforced one may leave at the stamps, and otherwise clears and posts
  // only the rows that are due.
  void Index(Integer RecordId, bool Force, TDateTime Now) {
    if (!Force && Changed > 0 && IndexedStamp > 0 && Changed <= IndexedStamp) return;
    if (Force) {
      if (RecordId >= 0)
        Posted.erase(RecordId);
      else
        Posted.clear();
    }
    bool any = false;
    for (auto& [id, row] : Rows) {
      if (RecordId >= 0 && id != RecordId) continue;
      // Strictly less: a row whose modified time equals its index time is indexed again, since a
      // change in the same moment could not be told from an indexed state.
      if (!Force && row.Modified < row.Indexed) continue;
      if (!Force) Posted.erase(id);
      Post(id, Now);
      any = true;
      // A pass over one record also moves the stamp of the whole table, but only if that record
      // was indexed. The whole-table pass sets it after the loop, on the same condition.
      if (RecordId >= 0) IndexedStamp = Second(Now);
    }
    if (RecordId < 0 && any) IndexedStamp = Second(Now);
  }
};

}  // namespace

TEST_F(FullTextIndexPassTest, RandomSavesAndPassesMatchAModelOfThePostings) {
  const char* seedText = std::getenv("VX_FULLTEXT_SEED");
  const char* stepsText = std::getenv("VX_FULLTEXT_STEPS");
  // The default seed is fixed, so ordinary runs repeat each other; the two variables replay
  // another sequence or run a longer one. The seed is part of every failure message.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261217u;
  const int steps = stepsText != nullptr ? std::atoi(stepsText) : 16;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Spellings that fold together (alpha, Alpha, ALPHA) stand beside some that stay apart (Über,
  // über), along with words that are too short and words of 32 and 33 units on either side of the
  // posting limit.
  const std::vector<std::string> vocabulary = {
      "alpha", "Alpha", "ALPHA", "be",     "ab",   "mail", "東京都", "Straße", "straße", "x1y2", "Über", "über",
      std::string(32, 'k'), std::string(33, 'm'), "delta", "Gamma", "gamma"};
  const std::vector<std::string> separators = {" ", "-", ", ", ".", "  "};
  // Gives an index from 0 to n - 1. n must not be 0, since n - 1 would then wrap round to the
  // largest value.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  // Returns the text to save and leaves the same words in Tokens for the model. The separators do
  // not occur inside any word of the vocabulary, so cutting the text gives the tokens back.
  auto text = [&](std::vector<std::string>& Tokens) {
    Tokens.clear();
    std::string result;
    const size_t n = 1 + pick(5);
    for (size_t i = 0; i < n; ++i) {
      Tokens.push_back(vocabulary[pick(vocabulary.size())]);
      if (i > 0) result += separators[pick(separators.size())];
      result += Tokens.back();
    }
    return result;
  };
  TIndexModel model;
  TPlixDBTable& table = Under.Dm.Table("Bookmarks");
  table.SetActive(true);
  for (int step = 0; step < steps; ++step) {
    Clock += 2.0 / 86400;  // two seconds: every stamp is a later one
    // While there are no rows only a new one can be made. After that, 0 saves a new row, 1 changes
    // one, 2 passes one record, 3 and 4 update the table, and 5 rebuilds it, each with a chance of
    // one in six.
    const size_t action = model.Rows.empty() ? 0 : pick(6);
    std::string done;
    if (action <= 1) {
      // A save, as the savers make one: the text, the modified time, the
      // index time cleared, the table's change stamp.
      Integer id = -1;
      TIndexModel::TRow row;
      const std::string title = text(row.Tokens);
      if (action == 0 || model.Rows.empty()) {
        table.Append();
      } else {
        auto it = model.Rows.begin();
        std::advance(it, static_cast<long>(pick(model.Rows.size())));
        id = it->first;
        ASSERT_TRUE(table.Locate("id", Variant(id), {}));
        table.Edit();
      }
      table.SetWideString("Title", UTF8Decode(title));
      // One second before Clock, so that a pass at Clock itself gives an index time later than the
      // change, and the next update leaves the row alone.
      table.SetDateTime("LastModificationTime", Clock - 1.0 / 86400);
      table.SetDateTime("LastIndexTime", 0);
      table.Post();
      id = table.GetInteger("id");
      row.Modified = Clock - 1.0 / 86400;
      // Replaces the row's text and times but not its entry in Posted: saving alone changes no
      // postings, so the old words stay in the index until a pass takes the row.
      model.Rows[id] = row;
      Index.MarkTableChanged("Bookmarks", Clock);
      model.Changed = TIndexModel::Second(Clock);
      done = "save " + std::to_string(id) + ": " + title;
      if (pick(2) == 0) {
        // Moves on so that the index stamp is later than the change stamp just set. A following
        // update then finds the table unchanged and leaves it.
        Clock += 2.0 / 86400;
        Index.IndexRecordText("Bookmarks", id, false);
        model.Index(id, false, Clock);
        done += ", indexed at once";
      }
    } else if (action == 2) {
      auto it = model.Rows.begin();
      std::advance(it, static_cast<long>(pick(model.Rows.size())));
      const bool force = pick(2) == 0;
      // An unforced pass over one record obeys the table's stamps too, so it may do nothing even
      // when that row is due. The model follows the same rule.
      Index.IndexRecordText("Bookmarks", it->first, force);
      model.Index(it->first, force, Clock);
      done = "record " + std::to_string(it->first) + (force ? " forced" : "");
    } else if (action <= 4) {
      Index.IndexRecordText("Bookmarks", -1, false);
      model.Index(-1, false, Clock);
      done = "update";
    } else {
      Index.IndexRecordText("Bookmarks", -1, true);
      model.Index(-1, true, Clock);
      done = "rebuild";
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + done);
    auto words = TableWords(1102);
    for (const auto& [id, row] : model.Rows) {
      // Rows with no words of a fitting length, or not yet passed, have no entry and compare as
      // empty on both sides.
      const auto& actual = words[id];
      const std::multiset<std::pair<Integer, std::string>> got(actual.begin(), actual.end());
      const auto expected = model.Posted.count(id) ? model.Posted.at(id) : std::multiset<std::pair<Integer, std::string>>{};
      ASSERT_EQ(got, expected) << "record " << id;
    }
    // The model's stamp has been through the same text form, so the two agree to far less than a
    // millisecond.
    ASSERT_NEAR(Index.TableIndexed("Bookmarks"), model.IndexedStamp, 1e-9);
  }
}

// Saves write through a writer kept from one save to the next (its
// statements prepared, its posting tables open, its word ids known). Random
// saves, deletes, forced re-indexes, saves undone in the caller's
// transaction, another connection's postings and new words, reconnects and
// rebuilds in between must leave the postings a fresh pass gives, and a
// lexicon that holds each word once under the id its postings name.
// VX_FULLTEXT_KEPT_SEED and VX_FULLTEXT_KEPT_STEPS replay or lengthen it.
TEST_F(FullTextIndexPassTest, SavesThroughTheKeptWriterLeaveWhatAFreshPassWrites) {
  const char* seedText = std::getenv("VX_FULLTEXT_KEPT_SEED");
  const char* stepsText = std::getenv("VX_FULLTEXT_KEPT_STEPS");
  const unsigned seed =
      seedText != nullptr && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261220u;
  const int steps = stepsText != nullptr && *stepsText ? std::atoi(stepsText) : 30;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  // A small fixed vocabulary, so that words come back, and fresh words, so
  // that the lexicon grows from both connections.
  const std::vector<std::string> vocabulary = {"alpha", "Alpha", "beta", "gamma", "東京都", "Straße", "über",
                                               "Über",  "ab",    "x1y2", std::string(32, 'k'), std::string(33, 'm')};
  // One counter numbers both the fresh and the undone words, so no number is used twice and each
  // such word is new to the lexicon when it is first made.
  int fresh = 0;
  // Words of saves that were undone come back in later saves.
  std::vector<std::string> undone;
  auto word = [&]() -> std::string {
    if (!undone.empty() && pick(4) == 0) return undone[pick(undone.size())];
    // Up to 19 letters q are added, so these words fall into many different posting tables while
    // staying under 32 units.
    if (pick(4) == 0) return "fresh" + std::to_string(fresh++) + std::string(pick(20), 'q');
    return vocabulary[pick(vocabulary.size())];
  };
  auto title = [&] {
    std::string text;
    for (size_t i = 0, n = 1 + pick(7); i < n; ++i) text += (i > 0 ? " " : "") + word();
    return text;
  };
  TPlixDBTable& table = Under.Dm.Table("Bookmarks");
  table.SetActive(true);
  // titles follows the rows of the main database and indexed the rows whose postings should be
  // present. check() computes its expectation from the two together.
  std::map<Integer, std::string> titles;  // the records and their texts
  std::set<Integer> indexed;              // those whose postings are in
  // A negative id appends a new row, any other edits that row. Only the main database changes
  // here; each caller decides whether the postings follow.
  auto setTitle = [&](Integer Id, const std::string& Title) {
    if (Id < 0) {
      table.Append();
    } else {
      ASSERT_TRUE(table.Locate("id", Variant(Id), {}));
      table.Edit();
    }
    table.SetWideString("Title", UTF8Decode(Title));
    table.SetDateTime("LastIndexTime", 0);
    table.Post();
    titles[table.GetInteger("id")] = Title;
  };
  auto anyRecord = [&] {
    auto it = titles.begin();
    std::advance(it, static_cast<long>(pick(titles.size())));
    return it->first;
  };
  // Gives the random steps six records to work on, all indexed by a forced pass over the table.
  for (int i = 0; i < 6; ++i) setTitle(-1, title());
  Index.IndexRecordText("Bookmarks", -1, true);
  for (const auto& entry : titles) indexed.insert(entry.first);

  // The other connection to the index file writes postings of another
  // table (contacts) with words of its own, as a second running program
  // indexing its saves would.
  const std::string indexFile = Index.Database()->GetDatabaseFileName();
  TPlixDB other("PlxFTOther");
  other.OpenEmbedded(other.DatabaseName());
  other.SetDatabaseFileName(indexFile);
  other.SetConnected(true);
  // What the second connection wrote under the code 602. None of the steps on Bookmarks may
  // disturb it, so check() compares it every time.
  std::map<Integer, std::vector<std::pair<Integer, std::string>>> otherPosted;
  auto otherRun = [&](const std::string& Sql) {
    TPlixDBQuery query(&other);
    query.SetDatabaseName(other.DatabaseName());
    query.GetSQL().SetText(UTF8Decode(Sql));
    query.ExecSQL();
  };
  // Looks the word up and, if it is absent, inserts it and looks again: the first round may
  // insert, the second reads the id the database gave. The key is folded as in the index, so both
  // connections agree on what is the same word.
  auto otherWordId = [&](const std::string& Word) {
    const std::string key = UTF8Encode(LexiconWordKey(UTF8Decode(Word)));
    for (int attempt = 0; attempt < 2; ++attempt) {
      TPlixDBQuery query(&other);
      query.SetDatabaseName(other.DatabaseName());
      query.GetSQL().SetText(u"SELECT id FROM FTLexicon WHERE WordText = :w");
      query.ParamByName("w")->SetAsWideString(UTF8Decode(key));
      query.Open();
      if (!query.GetEof()) return query.GetInteger("id");
      query.Close();
      TPlixDBQuery insert(&other);
      insert.SetDatabaseName(other.DatabaseName());
      insert.GetSQL().SetText(u"INSERT INTO FTLexicon (WordText) VALUES (:w)");
      insert.ParamByName("w")->SetAsWideString(UTF8Decode(key));
      insert.ExecSQL();
    }
    ADD_FAILURE() << "the other connection could not add " << key;
    return -1;
  };

  // Every posting of the saved table, and of the other connection's, as
  // (position, word) per record; the lexicon's words, each once.
  auto check = [&](const std::string& When) {
    SCOPED_TRACE(When);
    std::map<Integer, std::string> lexicon;
    std::set<std::string> words;
    {
      TPlixDBQuery query(Index.Database());
      query.SetDatabaseName("PlxFT");
      query.GetSQL().SetText(u"SELECT id, WordText FROM FTLexicon");
      query.Open();
      for (query.First(); !query.GetEof(); query.Next()) {
        const std::string text = UTF8Encode(query.GetWideString("WordText"));
        // insert() reports false for a word already in the set, which would mean that one word has
        // two ids and its postings are divided between them.
        ASSERT_TRUE(words.insert(text).second) << "the lexicon holds " << text << " twice";
        lexicon[query.GetInteger("id")] = text;
      }
    }
    // Grouped by table code, then record id. Postings of both connections are read in one go and
    // separated here.
    std::map<Integer, std::map<Integer, std::vector<std::pair<Integer, std::string>>>> posted;
    for (Integer length = 3; length <= 32; ++length) {
      TPlixDBQuery query(Index.Database());
      query.SetDatabaseName("PlxFT");
      query.GetSQL().SetText(AnsiToWide("SELECT OwnerTableid, OwnerRecId, WordId, WrdPosition FROM FTBase_" +
                                        std::to_string(length)));
      query.Open();
      for (query.First(); !query.GetEof(); query.Next()) {
        const auto found = lexicon.find(query.GetInteger("WordId"));
        ASSERT_NE(found, lexicon.end()) << "a posting names word id " << query.GetInteger("WordId")
                                        << ", which the lexicon does not hold";
        ASSERT_EQ(static_cast<Integer>(UTF8Decode(found->second).size()), length) << found->second;
        posted[query.GetInteger("OwnerTableid")][query.GetInteger("OwnerRecId")].emplace_back(
            query.GetInteger("WrdPosition"), found->second);
      }
    }
    std::map<Integer, std::vector<std::pair<Integer, std::string>>> expected;
    // Uses the program's own cutting and folding. Each word of the cut counts one position, also
    // those too short or too long to be posted. Repeats are not dropped here, unlike in
    // TIndexModel::Words; the cut is taken as it comes.
    for (const Integer id : indexed) {
      std::vector<WideString> cut;
      CutIntoWords(UTF8Decode(titles.at(id)), cut);
      Integer position = 0;
      for (const WideString& each : cut) {
        if (each.size() >= 3 && each.size() <= 32) expected[id].emplace_back(position, UTF8Encode(LexiconWordKey(each)));
        ++position;
      }
    }
    // Postings arrive in order of word length, so both groups have to be put into order of
    // position before they are compared.
    for (auto* side : {&posted[1102], &posted[602]})
      for (auto& entry : *side) std::sort(entry.second.begin(), entry.second.end());
    for (auto it = expected.begin(); it != expected.end();) it = it->second.empty() ? expected.erase(it) : std::next(it);
    ASSERT_EQ(posted[1102], expected);
    ASSERT_EQ(posted[602], otherPosted);
  };
  check("the first pass");

  for (int step = 0; step < steps; ++step) {
    std::string done;
    // anyRecord() needs at least one record, and the delete step can remove the last one. Every
    // step therefore begins with a table that has a row.
    if (titles.empty()) {
      // Deletes took every record: a new one is saved first.
      setTitle(-1, title());
      const Integer saved = table.GetInteger("id");
      Index.IndexRecordText("Bookmarks", saved, true);
      indexed.insert(saved);
      done = "save of " + std::to_string(saved) + " into the emptied table, then ";
    }
    // Eleven equally likely values. 0 to 2 are saves, and 8 has no case of its own, so it goes to
    // the default, the rebuild.
    switch (pick(11)) {
      case 0:
      case 1:
      case 2: {
        // One save in four makes a new record, the others change an existing one.
        const Integer id = pick(4) == 0 ? -1 : anyRecord();
        setTitle(id, title());
        const Integer saved = id < 0 ? table.GetInteger("id") : id;
        Index.IndexRecordText("Bookmarks", saved, true);
        indexed.insert(saved);
        done += "save of " + std::to_string(saved) + ": " + titles[saved];
        break;
      }
      case 3: {
        // A record deleted with its postings, as the sections delete one.
        const Integer id = anyRecord();
        {
          TPlixDBQuery remove(&Main());
          remove.SetDatabaseName(Main().DatabaseName());
          remove.GetSQL().SetText(AnsiToWide("DELETE FROM Bookmarks WHERE id=" + std::to_string(id)));
          remove.ExecSQL();
        }
        Index.DeletePostings(1102, id);
        titles.erase(id);
        indexed.erase(id);
        done += "delete of " + std::to_string(id);
        break;
      }
      case 4: {
        // A save inside the caller's transaction of the index database,
        // which the caller then undoes: its new words are not in the
        // lexicon, so the writer must not keep their ids.
        const Integer id = anyRecord();
        const std::string before = titles[id];
        // Remembered so that word() can bring it back in a later save. If the writer had kept the
        // id from the undone transaction, that save would post an id the lexicon lacks, and
        // check() would report it.
        undone.push_back("undone" + std::to_string(fresh++));
        const std::string text = title() + " " + undone.back();
        setTitle(id, text);
        // The transaction covers the index database only. The row in the main database keeps the
        // new title after the rollback, so it is set back by hand below. The postings need no
        // repair, since the rollback leaves those of the earlier text.
        Index.Database()->EngineDatabase()->StartTransaction();
        Index.IndexRecordText("Bookmarks", id, true);
        Index.Database()->EngineDatabase()->Rollback();
        setTitle(id, before);
        done += "save of " + std::to_string(id) + " undone: " + text;
        break;
      }
      case 5: {
        const Integer record = 1 + static_cast<Integer>(pick(5));
        // Clears the record's postings in all thirty tables, length 3 first and then 4 to 32,
        // before new ones are written, as a save of an existing contact would.
        otherRun("DELETE FROM FTBase_3 WHERE OwnerTableid=602 AND OwnerRecId=" + std::to_string(record));
        for (Integer length = 4; length <= 32; ++length)
          otherRun("DELETE FROM FTBase_" + std::to_string(length) + " WHERE OwnerTableid=602 AND OwnerRecId=" +
                   std::to_string(record));
        otherPosted.erase(record);
        std::vector<WideString> cut;
        CutIntoWords(UTF8Decode(title()), cut);
        Integer position = 0;
        for (const WideString& each : cut) {
          if (each.size() >= 3 && each.size() <= 32) {
            const std::string key = UTF8Encode(LexiconWordKey(each));
            otherRun("INSERT INTO FTBase_" + std::to_string(each.size()) +
                     " (OwnerTableid, OwnerRecId, WordId, WrdPosition) VALUES (602," + std::to_string(record) + "," +
                     std::to_string(otherWordId(key)) + "," + std::to_string(position) + ")");
            otherPosted[record].emplace_back(position, key);
          }
          ++position;
        }
        // A title of only too short or too long words posts nothing. Asking with count() first
        // avoids creating an empty entry, which would make otherPosted differ from what was read.
        if (otherPosted.count(record)) std::sort(otherPosted[record].begin(), otherPosted[record].end());
        done += "the other connection's contact " + std::to_string(record);
        break;
      }
      case 6: {
        const Integer id = anyRecord();
        Index.IndexRecordText("Bookmarks", id, true);
        indexed.insert(id);
        done += "forced index of " + std::to_string(id);
        break;
      }
      case 7: {
        // The data module closes the lexicon first and opens the index
        // again, or (its compacting) connects the database itself; a
        // disconnect reached any other way must drop the kept writer too.
        const size_t way = pick(3);
        // Way 1 is the abrupt one: the database is disconnected while the lexicon is still active.
        // Ways 0 and 2 close the lexicon first; way 0 then opens the index as a whole, the other
        // two connect the database and activate the lexicon themselves.
        if (way != 1) Index.SetLexiconActive(false);
        Index.Database()->SetConnected(false);
        if (way == 0) {
          ASSERT_TRUE(Index.OpenFullTextIndex());
        } else {
          Index.Database()->SetConnected(true);
          Index.SetLexiconActive(true);
        }
        done += way == 0 ? "reconnect" : way == 1 ? "reconnect without closing the lexicon" : "connected again";
        break;
      }
      case 9: {
        // The main database connected anew: the record statements kept
        // for the saves belong to the old connection.
        Main().SetConnected(false);
        Main().SetConnected(true);
        // The table object is used by the following steps to find and edit rows, so it has to be
        // active on the new connection.
        table.SetActive(true);
        const Integer id = anyRecord();
        Index.IndexRecordText("Bookmarks", id, true);
        indexed.insert(id);
        done += "main database reconnected, then forced index of " + std::to_string(id);
        break;
      }
      case 10: {
        // Another connection to the main file changes a record: the kept
        // record statement reads what is committed now.
        const Integer id = anyRecord();
        const std::string text = title();
        {
          // A connection that lives only for this change. It is closed before the record is
          // indexed, and the modified and index times stay as they are, so the pass has to be
          // forced.
          TPlixDB otherMain("VxOrgOther");
          otherMain.OpenEmbedded(otherMain.DatabaseName());
          otherMain.SetDatabaseFileName(Main().GetDatabaseFileName());
          otherMain.SetConnected(true);
          TPlixDBQuery update(&otherMain);
          update.SetDatabaseName(otherMain.DatabaseName());
          update.GetSQL().SetText(u"UPDATE Bookmarks SET Title = :t WHERE id = :id");
          update.ParamByName("t")->SetAsWideString(UTF8Decode(text));
          update.ParamByName("id")->SetAsInteger(id);
          update.ExecSQL();
          otherMain.SetConnected(false);
        }
        titles[id] = text;
        Index.IndexRecordText("Bookmarks", id, true);
        indexed.insert(id);
        done += "record " + std::to_string(id) + " changed by another connection: " + text;
        break;
      }
      default:
        Index.IndexRecordText("Bookmarks", -1, true);
        indexed.clear();
        // After a rebuild the indexed records are exactly those in the table, whatever the set
        // held before.
        for (const auto& entry : titles) indexed.insert(entry.first);
        done += "rebuild";
        break;
    }
    // Checked after every step, so a failure names the step that caused it and not a later one.
    check("step " + std::to_string(step) + ": " + done);
  }
  other.SetConnected(false);
}

namespace {

// Every row of the lexicon and of the posting tables, in the order the
// tables give them.
std::vector<std::string> IndexRows(TPlixDB& Index) {
  // Word ids and positions are part of each line, and lines stay in table order. Two indexes are
  // equal only if their words were added in the same sequence and got the same ids, which is
  // stricter than comparing words by record.
  std::vector<std::string> rows;
  TPlixDBQuery lexicon(&Index);
  lexicon.SetDatabaseName(Index.DatabaseName());
  lexicon.GetSQL().SetText(u"SELECT id, WordText FROM FTLexicon");
  lexicon.Open();
  for (lexicon.First(); !lexicon.GetEof(); lexicon.Next())
    rows.push_back("lexicon " + std::to_string(lexicon.GetInteger("id")) + " " +
                   UTF8Encode(lexicon.GetWideString("WordText")));
  for (Integer length = 3; length <= 32; ++length) {
    TPlixDBQuery postings(&Index);
    postings.SetDatabaseName(Index.DatabaseName());
    postings.GetSQL().SetText(AnsiToWide("SELECT OwnerTableid, OwnerRecId, WordId, WrdPosition FROM FTBase_" +
                                         std::to_string(length)));
    postings.Open();
    for (postings.First(); !postings.GetEof(); postings.Next())
      rows.push_back("FTBase_" + std::to_string(length) + " " + std::to_string(postings.GetInteger("OwnerTableid")) +
                     " " + std::to_string(postings.GetInteger("OwnerRecId")) + " " +
                     std::to_string(postings.GetInteger("WordId")) + " " +
                     std::to_string(postings.GetInteger("WrdPosition")));
  }
  return rows;
}

}  // namespace

// The pass runs in transactions of a few records with its statements
// prepared once and its word ids kept; the one-statement-at-a-time way
// (a lexicon search and an INSERT of its own for every word) must give the
// same lexicon and postings, row for row: a rebuild over records that share
// words in several spellings, then saves of some of them indexed one by one.
TEST_F(FullTextIndexPassTest, APassInTransactionsWritesWhatOneStatementPerWordWrote) {
  // Seventeen records, one more than four transactions of four hold, so the last transaction is
  // only partly filled. Words come back across records and in several spellings, so an id learned
  // in one transaction is needed in later ones.
  const std::vector<std::string> first = {
      "Alpha beta gamma", "alpha ALPHA Gamma-delta", "Straße strasse STRASSE", "東京都 über Über x1y2",
      "ab be a", std::string(32, 'k') + " " + std::string(33, 'm') + " " + std::string(40, 'n'),
      "report, Report. REPORT; mail-box", "delta epsilon zeta eta theta", "iota kappa lambda mu nu",
      "alpha beta gamma delta epsilon", "zeta eta theta iota kappa", "lambda 東京都 Straße mail",
      "one two three four five six", "seven eight nine ten eleven", "twelve Twelve TWELVE twelve",
      "mixed x1y2 X1Y2 report", "last of the fixed records",
  };
  // Pairs of an index into the list above and the new title; 16 is the last record.
  const std::vector<std::pair<size_t, std::string>> saves = {
      {0, "alpha renamed newword"}, {5, "Gamma gamma fresh"}, {16, "the very last record"}, {3, "über allem"},
  };
  TPlixDBTable& table = Under.Dm.Table("Bookmarks");
  table.SetActive(true);
  std::vector<Integer> ids;
  for (const std::string& title : first) ids.push_back(AddRow("Bookmarks", {}, UTF8Decode(title), Clock - 1, 0, "Title"));
  auto setTitle = [&](Integer Id, const std::string& Title) {
    ASSERT_TRUE(table.Locate("id", Variant(Id), {}));
    table.Edit();
    table.SetWideString("Title", UTF8Decode(Title));
    table.SetDateTime("LastIndexTime", 0);
    table.Post();
  };
  // The position goes up for every word of the cut, even when AddWordPosting refuses it, so
  // refused words keep their places just as in a pass.
  auto post = [&](Integer Id, const std::string& Title) {
    std::vector<WideString> words;
    CutIntoWords(UTF8Decode(Title), words);
    Integer position = 0;
    for (const WideString& word : words) Index.AddWordPosting(1102, Id, position++, word);
  };
  const std::string indexFile = Index.Database()->GetDatabaseFileName();
  // Deleting the postings would not be enough, since the lexicon would keep its words and ids. The
  // file itself is removed, after the lexicon and the connection are closed, so that both ways
  // begin with an empty lexicon.
  auto freshIndex = [&] {
    Index.SetLexiconActive(false);
    Index.Database()->SetConnected(false);
    std::filesystem::remove(indexFile);
    ASSERT_TRUE(Index.OpenFullTextIndex());
  };

  // One statement per word, as each record's words were posted before.
  Index.DeletePostings(1102, std::nullopt);
  for (size_t i = 0; i < first.size(); ++i) post(ids[i], first[i]);
  const std::vector<std::string> oldRebuild = IndexRows(*Index.Database());
  for (const auto& [row, title] : saves) {
    // Only the record's postings go; its old words stay in the lexicon. The single-record pass
    // must leave it the same way, or the later ids would differ.
    Index.DeletePostings(1102, ids[row]);
    post(ids[row], title);
  }
  const std::vector<std::string> oldSaves = IndexRows(*Index.Database());
  // More than 51 rows for 17 records, so the comparisons below cannot succeed on two nearly empty
  // lists.
  ASSERT_GT(oldRebuild.size(), first.size() * 3);

  // The pass, in transactions of four records.
  freshIndex();
  Index.RecordsPerTransaction = 4;
  Index.IndexRecordText("Bookmarks", -1, true);
  EXPECT_EQ(IndexRows(*Index.Database()), oldRebuild);
  for (const auto& [row, title] : saves) {
    setTitle(ids[row], title);
    Index.IndexRecordText("Bookmarks", ids[row], true);
  }
  EXPECT_EQ(IndexRows(*Index.Database()), oldSaves);
}

// Passes are killed at random moments in a child process, as a crash or a
// kill from outside would end them; the next update must complete the
// index: every row then has all its postings, once, and its index time.
// VX_FULLTEXT_KILL_ROUNDS and VX_FULLTEXT_KILL_SEED run it longer or replay
// one run.
TEST_F(FullTextIndexPassTest, APassKilledAtARandomMomentLeavesAnIndexTheNextUpdateCompletes) {
  const char* roundsText = std::getenv("VX_FULLTEXT_KILL_ROUNDS");
  const char* seedText = std::getenv("VX_FULLTEXT_KILL_SEED");
  const int rounds = roundsText != nullptr && *roundsText ? std::atoi(roundsText) : 3;
  const unsigned seed =
      seedText != nullptr && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261219u;
  // Printed even when the test passes, so that any run can be repeated with its seed.
  std::printf("full-text kill test: %d rounds, seed %u\n", rounds, seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<std::string> vocabulary = {"alpha", "Alpha", "beta", "gamma", "Gamma", "delta", "epsilon",
                                               "zeta",  "東京都", "Straße", "über", "Über", "report", "mail",
                                               "ab",    std::string(32, 'k'), std::string(33, 'm'), "x1y2"};
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  auto title = [&](std::vector<std::string>& Tokens) {
    Tokens.clear();
    std::string text;
    for (size_t i = 0, n = 2 + pick(8); i < n; ++i) {
      Tokens.push_back(vocabulary[pick(vocabulary.size())]);
      text += (i > 0 ? " " : "") + Tokens.back();
    }
    return text;
  };
  TPlixDBTable& table = Under.Dm.Table("Bookmarks");
  table.SetActive(true);
  // Record id to the words last saved in it. save() overwrites them together with the row, so this
  // is always what a complete index must reflect.
  std::map<Integer, std::vector<std::string>> tokens;
  // Forty records in transactions of four give the pass ten transactions, and so many different
  // places where it can be cut off.
  for (int i = 0; i < 40; ++i) {
    std::vector<std::string> row;
    const Integer id = AddRow("Bookmarks", {}, UTF8Decode(title(row)), Clock - 1, 0, "Title");
    tokens[id] = row;
  }
  // Does what the program's savers do: new text, a modified time just before Clock, a cleared
  // index time and a change stamp for the table. Without the last, an update could pass the whole
  // table over.
  auto save = [&] {
    auto it = tokens.begin();
    std::advance(it, static_cast<long>(pick(tokens.size())));
    ASSERT_TRUE(table.Locate("id", Variant(it->first), {}));
    table.Edit();
    table.SetWideString("Title", UTF8Decode(title(it->second)));
    table.SetDateTime("LastModificationTime", Clock - 1.0 / 86400);
    table.SetDateTime("LastIndexTime", 0);
    table.Post();
    Index.MarkTableChanged("Bookmarks", Clock);
  };
  auto disconnect = [&] {
    Index.SetLexiconActive(false);
    Index.Database()->SetConnected(false);
    // Each table object is closed before the main database is disconnected, in the parent as well
    // as ahead of every child.
    for (const auto& each : Under.Dm.Tables()) each->SetActive(false);
    Main().SetConnected(false);
  };
  // Used by the child and afterwards by the parent, so both open the databases in the same way.
  // The result tells whether the index could be opened, which after a kill is itself part of the
  // test.
  auto connect = [&] {
    Under.ConnectWithoutActivation(MainFile);
    table.SetActive(true);
    return Index.OpenFullTextIndex();
  };
  auto expectComplete = [&](const std::string& When) {
    SCOPED_TRACE(When);
    auto words = TableWords(1102);
    for (const auto& [id, row] : tokens) {
      std::vector<std::pair<Integer, std::string>> expected = TIndexModel::Words(row);
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(words[id], expected) << "record " << id;
    }
    // A saved row has the index time 0 and a new one has none at all. Both count as not indexed,
    // hence the test for NULL and for values below 1.
    const auto untimed =
        Integers(Main(), "SELECT id FROM Bookmarks WHERE LastIndexTime IS NULL OR LastIndexTime < 1", "id");
    ASSERT_TRUE(untimed.empty()) << untimed.size() << " records without an index time, the first " << untimed[0];
  };

  // The first index, timed, so that the kills land inside the passes.
  Index.RecordsPerTransaction = 4;
  const auto started = std::chrono::steady_clock::now();
  Index.UpdateFullTextIndex();
  // Measures the first pass over all forty records. The kill times are drawn from this and so
  // follow the speed of the machine.
  const auto passMicroseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  expectComplete("the first index");
  int killedInside = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Clock += 2.0 / 86400;
    for (size_t i = 0, n = 1 + pick(12); i < n; ++i) save();
    // Drawn before the child is made, so the parent knows which kind of pass it has cut off and
    // can name it in a failure.
    const bool rebuild = pick(2) == 0;
    // Nothing may be open when the child is made: it connects for itself, and the parent connects
    // again only after the kill. The cache manager's thread is stopped for the same reason.
    disconnect();
    StopCacheManagerThread();
    TChildProcess child([&](TChildProcess& Self) {
      try {
        if (!connect()) return 3;
        // Sent once the databases are open, so that the parent's waiting time runs against the
        // pass itself and not against the connecting.
        if (!Self.Send('s')) return 1;
        if (rebuild)
          Index.RebuildFullTextIndex();
        else
          Index.UpdateFullTextIndex();
        Self.Send('e');
      } catch (const std::exception& e) {
        std::fprintf(stderr, "full-text kill child: %s\n", e.what());
        return 2;
      }
      return 0;
    });
    ASSERT_EQ(child.Receive(), 's') << "the child could not open the databases";
    // Anywhere from no wait to three quarters of the first pass's time, which places most kills
    // before the end without fixing a point for them.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, static_cast<long>(passMicroseconds * 3 / 4))(random)));
    child.Kill();
    // An 'e' means that the child finished before the kill reached it. Such rounds are still
    // checked but not counted, and the count is only printed, since it depends on timing.
    if (child.Receive() != 'e') ++killedInside;
    ASSERT_TRUE(connect());
    // Moves on so that the stamps of the completing update are later than those of the killed
    // pass.
    Clock += 2.0 / 86400;
    Index.UpdateFullTextIndex();
    expectComplete(std::string(rebuild ? "a rebuild" : "an update") + " killed, then an update");
  }
  std::printf("full-text kill test: %d of %d passes killed before their end\n", killedInside, rounds);
}

// A pass stopped from its window leaves the index as a kill would: the
// next update completes it.
TEST_F(FullTextIndexPassTest, AStoppedRebuildLeavesAnIndexTheNextUpdateCompletes) {
  const Integer contact = AddRow("Contacts", {}, u"contactword", Clock - 1, 0);
  const Integer planner = AddRow("PlannerRecs", {}, u"plannerword", Clock - 1, 0);
  // Both rows are indexed in full first, so the rebuild below meets old postings that it replaces
  // in one section and leaves alone in the other.
  Index.UpdateFullTextIndex();
  Clock += 2.0 / 86400;
  for (const auto& [name, id, text] : {std::tuple<const char*, Integer, const char16_t*>{"Contacts", contact, u"newcontact"},
                                       {"PlannerRecs", planner, u"newplanner"}}) {
    TPlixDBTable& rows = Under.Dm.Table(name);
    ASSERT_TRUE(rows.Locate("id", Variant(id), {}));
    rows.Edit();
    const TSchemaTable* schema = FindSchemaTable(name);
    // The same rule as in AddRow, so the new text goes into the column that held the old one.
    for (const TSchemaColumn& column : schema->Columns)
      if (std::string(column.Type).rfind("WIDESTRING", 0) == 0) {
        rows.SetWideString(column.Name, text);
        break;
      }
    rows.SetDateTime("LastModificationTime", Clock - 1.0 / 86400);
    rows.SetDateTime("LastIndexTime", 0);
    rows.Post();
    Index.MarkTableChanged(name, Clock);
  }
  Calls.StopAt = "Section 3 of 11: Contacts";
  Index.RebuildFullTextIndex();
  // Planner is section 10, after the stop at section 3: its posting is still that of the first
  // update, although the row was changed since.
  EXPECT_EQ(Postings(503), (std::map<std::string, std::set<Integer>>{{"plannerword", {planner}}}))
      << "the stop left the later sections alone";
  Clock += 2.0 / 86400;
  // Every new window compares with the same StopAt, so leaving it set would stop the next pass at
  // Contacts as well.
  Calls.StopAt.clear();
  Index.UpdateFullTextIndex();
  EXPECT_EQ(Postings(602), (std::map<std::string, std::set<Integer>>{{"newcontact", {contact}}}));
  // The row's cleared index time and the table's later change stamp are still there, because the
  // stopped rebuild did not reach them. That is how the update knows what is left to do.
  EXPECT_EQ(Postings(503), (std::map<std::string, std::set<Integer>>{{"newplanner", {planner}}}));
  for (const char* name : {"Contacts", "PlannerRecs"})
    EXPECT_TRUE(Integers(Main(), std::string("SELECT id FROM ") + name + " WHERE LastIndexTime < 1", "id").empty())
        << name;
}
