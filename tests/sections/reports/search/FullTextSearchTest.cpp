// The full search without its window: the words, the history, the statement,
// the lexicon's answers and statuses, the hit list and the entries read from
// a database of the program's template indexed by the full-text index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FullSearchFixture.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "sections/reports/search/FullTextEntry.h"
#include "sections/reports/search/FullTextSearch.h"

namespace {

// Checks the full search from its parts up to whole runs on a database. The first tests feed
// tables of cases to functions that need no database: statement, word splitting, history, extracts
// and stored bodies. The fixture's tests then add rows or write postings, call Find, and read what
// the run left in Hits, Entries, Outcome and Status. Rows stay in the shared database until the
// suite ends, so words whose hits are counted must not be reused by another test. Two random tests
// compare the search with a model of the words and with a plain reading of the postings.
std::vector<std::string> WordsAsUtf8(const std::vector<WideString>& Words) {
  std::vector<std::string> out;
  for (const WideString& w : Words) out.push_back(UTF8Encode(w));
  return out;
}

// The pack's own stored form of two paragraphs.
std::string RvfBytes(const WideString& First, const WideString& Second) {
  TRVStyle style;
  // One text style and one paragraph style, because both paragraphs are added with style number 0
  // of each.
  style.TextStyles.resize(1);
  style.ParaStyles.resize(1);
  TRVDocument document(&style);
  document.RVData.AddNLW(First, 0, 0);
  document.RVData.AddNLW(Second, 0, 0);
  TMemoryStream stream;
  SaveRVFToStream(document, stream);
  std::string rvf(static_cast<std::size_t>(stream.Size()), '\0');
  // Saving leaves the stream at its end, so it is wound back before the bytes are read.
  stream.SetPosition(0);
  stream.ReadBuffer(rvf.data(), static_cast<Int64>(rvf.size()));
  return rvf;
}

// The posting table follows from the word's length: a word of 5 characters has its postings in
// FTBase_5. The ids are made up, as building the statement looks nothing up.
TFullTextWord PostedWord(Integer Length, Integer Id) {
  TFullTextWord word;
  word.WordId = Id;
  word.PostingTable = "FTBase_" + std::to_string(Length);
  return word;
}

}  // namespace

// Each word after the first adds one join and one condition. The join compares record and owner
// table, since ids repeat between tables. In the last case two words of length 3 read the same
// table under the aliases Words1 and Words3, and word id 0 counts as a real id.
TEST(FullTextStatement, JoinsEveryWordOnRecordAndOwnerTableInTheOrderTyped) {
  struct TCase {
    std::vector<TFullTextWord> Words;
    const char* Statement;
  };
  const TCase cases[] = {
      {{PostedWord(5, 17)},
       "SELECT distinct Words1.OwnerTableid, Words1.OwnerRecId FROM FTBase_5 Words1  WHERE (Words1.WordId = 17) "
       "ORDER BY Words1.WrdPosition, Words1.WordId"},
      {{PostedWord(5, 17), PostedWord(4, 42)},
       "SELECT distinct Words1.OwnerTableid, Words1.OwnerRecId FROM FTBase_5 Words1 INNER JOIN FTBase_4 Words2 ON "
       "(Words2.OwnerRecId = Words1.OwnerRecId) AND (Words2.OwnerTableid = Words1.OwnerTableid)  WHERE "
       "(Words1.WordId = 17)  AND (Words2.WordId = 42) ORDER BY Words1.WrdPosition, Words1.WordId"},
      {{PostedWord(3, 0), PostedWord(32, 7), PostedWord(3, 9)},
       "SELECT distinct Words1.OwnerTableid, Words1.OwnerRecId FROM FTBase_3 Words1 INNER JOIN FTBase_32 Words2 ON "
       "(Words2.OwnerRecId = Words1.OwnerRecId) AND (Words2.OwnerTableid = Words1.OwnerTableid) INNER JOIN FTBase_3 "
       "Words3 ON (Words3.OwnerRecId = Words1.OwnerRecId) AND (Words3.OwnerTableid = Words1.OwnerTableid)  WHERE "
       "(Words1.WordId = 0)  AND (Words2.WordId = 7)  AND (Words3.WordId = 9) ORDER BY Words1.WrdPosition, "
       "Words1.WordId"},
  };
  // Compared to the character, double blanks before WHERE and AND included.
  for (const TCase& c : cases) EXPECT_EQ(TFullTextSearch::BuildStatement(c.Words), c.Statement);
}

TEST(FullTextWords, TheTrimmedTextSplitsAtEveryBlank) {
  // Trimming takes tabs and line ends off the outside, but inside the text only a blank splits, so
  // "alpha\tbeta" stays one word. Two blanks in a row give an empty word between them, which a
  // search then treats as a word not found.
  const std::pair<const char16_t*, std::vector<std::string>> cases[] = {
      {u"alpha beta", {"alpha", "beta"}},
      {u"  \talpha\r\n", {"alpha"}},
      {u"alpha  beta", {"alpha", "", "beta"}},
      {u"alpha\tbeta", {"alpha\tbeta"}},
      {u"", {}},
      {u" \t ", {}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(WordsAsUtf8(TFullTextSearch::SplitWords(text)), words) << UTF8Encode(text);
}

TEST(FullTextWords, TheHistoryKeepsTenTextsNewestFirstEachOnce) {
  std::vector<AnsiString> history;
  // Twelve texts, "text 0" to "text 11", into a list of ten: the two oldest fall out and "text 2"
  // becomes the last.
  for (int i = 0; i < 12; ++i) TFullTextSearch::AddToHistory(history, AnsiToWide("text " + std::to_string(i)));
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history.front(), "text 11");
  EXPECT_EQ(history.back(), "text 2");
  // A text already in the list moves to the front instead of being added again, so the size stays
  // 10 and "text 11" slips to second place.
  TFullTextSearch::AddToHistory(history, u"text 5");
  EXPECT_EQ(history.size(), 10u);
  EXPECT_EQ(history[0], "text 5");
  EXPECT_EQ(history[1], "text 11");
  EXPECT_EQ(std::count(history.begin(), history.end(), "text 5"), 1);
  TFullTextSearch::AddToHistory(history, u"Grüße 東京");
  EXPECT_EQ(history[0], UTF8Encode(u"Grüße 東京"));
}

TEST(FullTextEntryValues, ExtractsStartAtTheBodyOrTwentyBeforeTheFirstWord) {
  const WideString filler(100, u'x');
  struct TCase {
    const char* Name;
    WideString Text, Body;
    std::vector<WideString> Words;
    WideString Expected;
  };
  const WideString early = u"0123456789012345678901234567 alpha tail";  // word at index 29
  const WideString late = u"01234567890123456789012345678 alpha " + filler + filler + filler;  // index 30
  // For a word at index 30 the extract starts at 30 - 20 = 10 and takes 197 characters, which with
  // the leading dots makes 200. At index 29 it starts at the beginning with no leading dots. A
  // body gets closing dots even when it is shown whole; a plain text gets them only when it was
  // cut at 200. Only the first word is looked for, and with its case: "Alpha" is not found
  // although "alpha" follows in the list.
  const TCase cases[] = {
      {"no body: the text", u"plain notes", WideString(), {u"alpha"}, u"plain notes"},
      {"a long text is cut", filler + filler + filler, WideString(), {u"alpha"}, (filler + filler) + u"..."},
      {"an xml text is made plain", u"<?xml version=\"1.0\"?><p>made plain</p>", WideString(), {}, u"made plain"},
      {"the word before index 30", WideString(), early, {u"alpha"}, early + u"..."},
      {"the word at index 30", WideString(), late, {u"alpha"},
       u"..." + late.substr(10, 197) + u"..."},
      {"the word not in the body", WideString(), late, {u"omega"}, late.substr(0, 200) + u"..."},
      {"the first word counts, as typed", WideString(), late, {u"Alpha", u"alpha"}, late.substr(0, 200) + u"..."},
      {"no words", WideString(), early, {}, early + u"..."},
      {"the body wins over the text", u"the notes", u"short body", {u"body"}, u"short body..."},
  };
  for (const TCase& c : cases) EXPECT_EQ(UTF8Encode(EntryTextExtract(c.Text, c.Body, c.Words)), UTF8Encode(c.Expected)) << c.Name;
}

TEST(FullTextEntryValues, MessageImagesAndDocumentHighlightParts) {
  struct TCase {
    Integer Type;
    bool Read, Replied;
    Integer Image;
  };
  // The flags choose among the images of one type: type 0 gives 250 when read and replied to and
  // 248 when neither.
  const TCase cases[] = {{1, false, true, 247}, {2, true, false, 60},  {2, false, true, 81},
                         {0, true, true, 250},  {3, true, false, 249}, {0, false, false, 248}};
  for (const TCase& c : cases) EXPECT_EQ(MessageImageIndex(c.Type, c.Read, c.Replied), c.Image) << c.Type << c.Read;
  EXPECT_EQ(DocumentHighlightPart({}), "");
  EXPECT_EQ(DocumentHighlightPart({u"alpha"}), "&q=alpha");
  // Several words become one alternation in the order typed, while a single word is passed as it
  // is, without the regex prefix.
  EXPECT_EQ(DocumentHighlightPart({u"alpha", u"beta", u"Grüße"}), "&q=regex:(alpha|beta|" + UTF8Encode(u"Grüße") + ")");
}

TEST(FullTextEntryValues, StoredBodiesBecomePlainTextOrNothing) {
  const std::string rvf = RvfBytes(u"rich body Grüße", u"second paragraph");

  struct TCase {
    const char* Name;
    std::string Body;
    const char* Expected;
  };
  // The form of the body is told from its bytes alone. "tiny body!" is exactly 10 bytes, the
  // longest body that still gives nothing. Half of a stored document must give an empty text, not
  // a part of one.
  const TCase cases[] = {
      {"markup", "<p>xml &amp; <b>tagged</b> body</p>", "xml & tagged body"},
      {"the pack's own form", rvf, "rich body Grüße\r\nsecond paragraph"},
      {"rtf", "{\\rtf1\\ansi rtf body text\\par}", "rtf body text"},
      {"plain text", "plain utf8 body Grüße", "plain utf8 body Grüße"},
      {"ten bytes or fewer", "tiny body!", ""},
      {"a damaged form of the pack", rvf.substr(0, rvf.size() / 2), ""},
  };
  for (const TCase& c : cases) {
    const std::string text = UTF8Encode(StoredBodyExtractText(c.Body));
    EXPECT_NE(text.find(c.Expected), std::string::npos) << c.Name << ": " << text;
    // An empty Expected is found in any text, so these cases need a comparison of their own.
    if (*c.Expected == '\0') EXPECT_EQ(text, "") << c.Name;
  }
  // The text of a message starts after the blank line that ends its headers; a raw text as short
  // as the next one gives nothing.
  EXPECT_EQ(UTF8Encode(MessageExtractText("Subject: headers\r\nFrom: a@b\r\n\r\nThe message text")),
            "The message text");
  EXPECT_EQ(UTF8Encode(MessageExtractText("short")), "");
}

// ---- on an indexed database ------------------------------------------------------

namespace {

class FullTextSearchTest : public ::testing::Test {
protected:
  // One indexed database for the suite (opening one costs seconds); each
  // test uses words of its own and gives back the rights it takes.
  static void SetUpTestSuite() {
    // A null Shared after this makes SetUp skip each test.
    Shared = std::make_unique<TFullSearchData>();
    if (!Shared->Open("fulltext.vxm")) Shared.reset();
  }
  static void TearDownTestSuite() { Shared.reset(); }
  // Each test gets a new search object, so unticked sections, a chosen way of joining or a history
  // set by one test do not reach the next. Only the database is shared.
  void SetUp() override {
    if (!Shared) GTEST_SKIP() << "the build made no template of new databases";
    Shared->Under.SignInAsAdministrator();
    Search = std::make_unique<TFullTextSearch>(Dm());
    // A clock that moves 250 ms at each reading. A run that reads it at its start and at its end
    // always reports 0.25 seconds, which lets the statuses be compared in full.
    Search->TickCount = [this] { return Tick += 250; };
  }
  // Signing in again restores the rights a test set to 0, also when the test stopped at a fatal
  // assertion.
  void TearDown() override {
    if (Shared) Shared->Under.SignInAsAdministrator();
  }
  // Searches the text; the shown entries' titles.
  std::vector<std::string> Find(const WideString& Text) {
    // Each run replaces the results of the one before, so a test that compares two searches must
    // copy the hits in between. The titles cover the entries shown, which can be fewer than the
    // hits.
    Search->WordsText = Text;
    Search->Run();
    std::vector<std::string> titles;
    for (const TFullTextEntry& e : Search->Entries) titles.push_back(UTF8Encode(e.Title));
    return titles;
  }
  Tdm& Dm() { return Shared->Under.Dm; }
  // For searches whose hits may share a position, since the order among those is left open.
  static std::vector<std::string> Sorted(std::vector<std::string> Titles) {
    std::sort(Titles.begin(), Titles.end());
    return Titles;
  }

  static inline std::unique_ptr<TFullSearchData> Shared;
  std::unique_ptr<TFullTextSearch> Search;
  Cardinal Tick = 1000;
};

}  // namespace

TEST_F(FullTextSearchTest, StatusesFollowWhatTheLexiconAndThePostingsHold) {
  Shared->AddTask(u"Quarterly alpha review", u"beta notes");
  Shared->AddTask(u"Second alpha item");
  Shared->Add("Contacts", {{"FileAs", u"Alpha Person"}}, {{"Folder", Shared->Under.Dm.GetTopFolderId(600)}});
  std::vector<AnsiString> history;
  Search->History = &history;
  struct TCase {
    const char16_t* Text;
    TFullTextOutcome Outcome;
    const char* Status;
  };
  // The outcome turns on whether the lexicon holds every word. "beta second" has two known words
  // that no record holds together, so it is a finished search with no results. "alpha zzzq" has an
  // unknown word and gets a suggestion made of the known ones. In "alpha  beta" the empty word
  // between the blanks is the missing one.
  const TCase cases[] = {
      {u"quarterly", ftoHits, "Found 1 matching result.  (0.25 seconds)"},
      {u"ALPHA", ftoHits, "Found 3 matching results.  (0.25 seconds)"},
      {u"alpha beta", ftoHits, "Found 1 matching result.  (0.25 seconds)"},
      {u"beta second", ftoHits, "Found no matching results.  (0.25 seconds)"},
      {u"zzzq qqqz", ftoStatusInPane, "Found no matching words for zzzq qqqz"},
      {u" alpha zzzq ", ftoStatusInPane, "No items found for [alpha zzzq]. Consider trying [alpha]"},
      {u"alpha  beta", ftoStatusInPane, "No items found for [alpha  beta]. Consider trying [alpha beta]"},
      {u"al", ftoStatusInPane, "Found no matching words for al"},
      {u"alphaalphaalphaalphaalphaalphaalpha", ftoStatusInPane,
       "Found no matching words for alphaalphaalphaalphaalphaalphaalpha"},
  };
  for (const TCase& c : cases) {
    Find(c.Text);
    EXPECT_EQ(Search->Outcome, c.Outcome) << UTF8Encode(c.Text);
    EXPECT_EQ(UTF8Encode(Search->Status), c.Status);
  }
  // Twenty words search nothing; nineteen are searched.
  WideString nineteen = u"alpha";
  for (int i = 1; i < 19; ++i) nineteen += u" alpha";
  Find(nineteen);
  EXPECT_EQ(Search->Outcome, ftoHits);
  // The same word nineteen times joins its postings with themselves and still gives each of the
  // three records once.
  EXPECT_EQ(Search->Entries.size(), 3u);
  Find(nineteen + u" alpha");
  EXPECT_EQ(Search->Outcome, ftoCleared);
  EXPECT_TRUE(Search->Status.empty());
  EXPECT_TRUE(Search->Entries.empty());
  EXPECT_TRUE(Search->Statement.empty());
  // Every text searched went to the history, the newest first.
  ASSERT_EQ(history.size(), 10u);
  // Nine cases and two long texts make eleven searches, so the first, "quarterly", has fallen out
  // of the ten. The text of twenty words was searched for nothing but is remembered all the same,
  // and the last case stands third.
  EXPECT_EQ(history[0], UTF8Encode(nineteen + u" alpha"));
  EXPECT_EQ(history[2], "alphaalphaalphaalphaalphaalphaalpha");
}

TEST_F(FullTextSearchTest, WordsOutsideAToZAreFoundByTheWritersOwnKey) {
  Shared->AddTask(u"Straße nach 東京都 und ÄRGER");
  // Only A to Z are lowered when a key is made, so "STRAßE" and "Straße" meet in "straße".
  EXPECT_EQ(Find(u"STRAßE"), std::vector<std::string>{UTF8Encode(u"Straße nach 東京都 und ÄRGER")});
  EXPECT_EQ(Find(u"東京都").size(), 1u);
  // Accented capitals are not lowered: the writer keeps them as they are.
  EXPECT_EQ(Find(u"ärger").size(), 0u);
  // "ärger" is another key than the one stored, so the lexicon does not know the word and no
  // postings are read.
  EXPECT_EQ(Search->Outcome, ftoStatusInPane);
  EXPECT_EQ(Find(u"ÄRGER").size(), 1u);
}

TEST_F(FullTextSearchTest, PostingsJoinOnTheOwnerTableAsWellAsTheRecord) {
  // A contact and a task of the same id, each holding one of the words, are
  // no hit; a record id posted under two codes gives two hits.
  const Integer id = 777777;
  // The postings are written without any rows behind them. The hits can be checked this way
  // because they come from the postings alone.
  Shared->Post(302, {id}, u"lantern");
  Shared->Post(602, {id}, u"harbour");
  Find(u"harbour lantern");
  EXPECT_EQ(Search->Outcome, ftoHits);
  EXPECT_EQ(Search->Hits.Count(), 0);
  // Both words under both codes: one hit per code.
  Shared->Post(602, {id}, u"lantern");
  Shared->Post(302, {id}, u"harbour");
  Find(u"harbour lantern");
  // A set, because the postings lie at equal positions and the order of the two hits is not fixed.
  std::set<std::pair<Integer, Integer>> hits;
  for (const TFullTextHit& h : Search->Hits.Items()) hits.insert({h.OwnerTable, h.RecordId});
  EXPECT_EQ(hits, (std::set<std::pair<Integer, Integer>>{{302, id}, {602, id}}));
}

TEST_F(FullTextSearchTest, PostingsJoinedHereGiveTheStatementsRowsInItsOrder) {
  // Records of two codes in a shuffled order of positions; the second and
  // third words on some of them. No two rows of the first word share a
  // position: the statement leaves the order of equal positions open.
  std::vector<Integer> first;
  // 7 and 61 have no common factor, so the 60 values are all different and lie between 501 and
  // 560: 1 gives 507, 9 gives 502. The row order thus differs from the order of the ids.
  for (Integer id = 1; id <= 60; ++id) first.push_back(id * 7 % 61 + 500);
  Shared->Post(302, first, u"quillwort");
  // Positions 100 to 102, clear of the 0 to 59 used by the first call.
  Shared->Post(602, {first[3], first[9], first[20]}, u"quillwort", 100);
  std::vector<Integer> second(first.rbegin(), first.rend());
  // Keeps first[59] down to first[20]. All three words together then hold for first[50],
  // first[45], first[30] and first[25] under 302 and for first[20] under 602, five hits in all.
  second.resize(40);
  Shared->Post(302, second, u"sedgegrass");
  Shared->Post(602, {first[9], first[20]}, u"sedgegrass", 100);
  Shared->Post(302, {first[50], first[45], first[30], first[25]}, u"bulrush");
  Shared->Post(602, {first[20], 999}, u"bulrush", 100);
  for (const char16_t* text : {u"quillwort", u"quillwort sedgegrass", u"sedgegrass quillwort", u"quillwort sedgegrass bulrush",
                               u"bulrush quillwort", u"bulrush sedgegrass quillwort"}) {
    std::vector<std::pair<Integer, Integer>> byStatement, joinedHere;
    // The same text is searched twice, by the SQL statement and by the join in the program's own
    // code; rows and order must agree.
    Search->JoinPostingsHere = false;
    Find(text);
    ASSERT_EQ(Search->Outcome, ftoHits) << UTF8Encode(text);
    for (const TFullTextHit& h : Search->Hits.Items()) byStatement.emplace_back(h.OwnerTable, h.RecordId);
    Search->JoinPostingsHere = true;
    Find(text);
    for (const TFullTextHit& h : Search->Hits.Items()) joinedHere.emplace_back(h.OwnerTable, h.RecordId);
    // Without this, two empty lists would pass as equal.
    EXPECT_FALSE(byStatement.empty()) << UTF8Encode(text);
    EXPECT_EQ(joinedHere, byStatement) << UTF8Encode(text);
  }
}

TEST_F(FullTextSearchTest, UntickedSectionsMissingRightsAndBinnedMessagesAreNeitherShownNorCounted) {
  Shared->AddTask(u"Saffron task");
  Shared->Add("Contacts", {{"FileAs", u"Saffron contact"}}, {{"Folder", Shared->Under.Dm.GetTopFolderId(600)}});
  const Integer binned = Shared->AddMessage(u"Saffron binned", "Subject: x\r\n\r\nbody text here");
  const Integer junk = Shared->AddMessage(u"Saffron junk", "Subject: x\r\n\r\nbody text here");
  Shared->AddMessage(u"Saffron kept", "Subject: x\r\n\r\nbody text here");
  // Moved after indexing: the postings stay, the folder hides them.
  for (const auto& [id, type] : {std::pair{binned, 1350}, std::pair{junk, 1360}}) {
    // Only the folder changes and the row is not indexed again, so the messages are still found as
    // hits.
    TPlixDBTable& mails = Shared->Under.Dm.Table("EmailList");
    ASSERT_TRUE(mails.Locate("id", Variant(id), {}));
    mails.Edit();
    mails.SetInteger("FolderId", Shared->Under.Dm.GetTopFolderId(type));
    mails.Post();
  }
  EXPECT_EQ(Sorted(Find(u"saffron")), (std::vector<std::string>{"Saffron contact", "Saffron kept", "Saffron task"}));
  // Hits counts what the postings gave, both moved messages included. The status counts what is
  // left after sections, rights and folders are applied, which is 3.
  EXPECT_EQ(Search->Hits.Count(), 5);
  EXPECT_EQ(UTF8Encode(Search->Status).rfind("Found 3 matching results.", 0), 0u);
  Search->Sections.Ticked[ftsTasks] = false;
  EXPECT_EQ(Sorted(Find(u"saffron")), (std::vector<std::string>{"Saffron contact", "Saffron kept"}));
  Search->Sections.Ticked[ftsTasks] = true;
  // Right number n is kept at index n + 3 of the array. Tasks are ticked again above, so only the
  // missing rights can hide an entry now.
  Shared->Under.Dm.SignInState().UserRights[2 + 3] = 0;  // contacts
  Shared->Under.Dm.SignInState().UserRights[9 + 3] = 0;  // messages
  EXPECT_EQ(Find(u"saffron"), std::vector<std::string>{"Saffron task"});
  EXPECT_EQ(UTF8Encode(Search->Status).rfind("Found 1 matching result.", 0), 0u);
}

TEST_F(FullTextSearchTest, AtMostTwoThousandAndOneRowsAreReadAndAHundredEntriesShown) {
  std::vector<Integer> ids;
  // Added without indexing, so that the postings written by hand below are the only ones for these
  // rows.
  for (int i = 0; i < 105; ++i) ids.push_back(Shared->Add("TaskEvents", {{"Subject", u"Bulk"}}, {}, false));
  std::vector<Integer> postings = ids;
  // Fills up with 2395 ids that belong to no row added here. The real tasks come first and so have
  // the lowest positions, which puts them at the front of the hits.
  for (Integer i = 0; static_cast<Integer>(postings.size()) < 2500; ++i) postings.push_back(100000 + i);
  postings.push_back(0);
  postings.push_back(-4);
  Shared->Post(302, postings, u"bulkword");
  Find(u"bulkword");
  EXPECT_EQ(Search->RowsCounted, TFullTextHitList::MaxCountedRows);
  EXPECT_EQ(Search->Hits.Count(), 2001);
  // 105 tasks could be shown, so it is the limit of a hundred that ends the list.
  EXPECT_EQ(Search->Entries.size(), 100u);
  for (const TFullTextHit& h : Search->Hits.Items()) EXPECT_GT(h.RecordId, 0);
}

TEST_F(FullTextSearchTest, EntriesCarryTheSectionsURLFlagTitleTextAndIcon) {
  const Integer taskFolder = Dm().GetTopFolderId(300);
  const Integer task =
      Shared->Add("TaskEvents", {{"Subject", u"Copper task"}, {"Notes", u"copper notes of the task"}},
               {{"FolderId", taskFolder}, {"flag1", 3}});
  const Integer untitled = Shared->Add("TaskEvents", {{"Notes", u"copper without subject"}}, {{"FolderId", taskFolder}});
  const Integer bookmark = Shared->Add("Bookmarks", {{"Title", u"Copper site"}, {"URL", u"https://copper.example/"}},
                                    {{"FolderId", Dm().GetTopFolderId(1100)}});
  const Integer finance = Shared->Add("FinanceTrans", {{"TransactionRef", u"TR-9"}, {"Description", u"Copper bill"}},
                                   {{"FolderId", Dm().GetTopFolderId(1700)}});
  const Integer document = Shared->AddDocument(u"Copper document", "<p>the body: copper words</p>");
  const Integer unread = Shared->AddMessage(u"Copper mail", "Subject: c\r\n\r\nMessage body about copper",
                                         {{"MailType", 0}, {"HasReadMU", 0}});
  Search->Sections.ShowTextExtract = false;
  Find(u"copper");
  // Record id and table code packed into one key: record 12 of table 302 becomes 120302. The codes
  // lie below 10000, so two entries cannot share a key.
  std::map<Integer, TFullTextEntry> byId;
  for (const TFullTextEntry& e : Search->Entries) byId[e.RecordId * 10000 + e.OwnerTable] = e;
  ASSERT_EQ(byId.size(), 6u);
  const TFullTextEntry& t = byId.at(task * 10000 + 302);
  EXPECT_EQ(t.URL, "task://" + std::to_string(taskFolder) + "/" + std::to_string(task));
  EXPECT_EQ(t.FlagId, 3);
  EXPECT_EQ(t.IconList, filFolders);
  EXPECT_EQ(t.Icon, 17);
  EXPECT_TRUE(t.Text.empty());
  // The entry keeps the empty title as it is; the word "Untitled" is put in by the window.
  EXPECT_TRUE(byId.at(untitled * 10000 + 302).Title.empty());
  const TFullTextEntry& b = byId.at(bookmark * 10000 + 1102);
  EXPECT_EQ(UTF8Encode(b.BookmarkURL), "https://copper.example/");
  EXPECT_EQ(b.Icon, 22);
  // The title of a finance row is its reference and its description joined by a blank.
  EXPECT_EQ(UTF8Encode(byId.at(finance * 10000 + 1750).Title), "TR-9 Copper bill");
  EXPECT_EQ(byId.at(finance * 10000 + 1750).Icon, 42);
  EXPECT_EQ(byId.at(document * 10000 + 202).URL, "quillary://id." + std::to_string(document) + "&q=copper");
  const TFullTextEntry& m = byId.at(unread * 10000 + 1400);
  EXPECT_EQ(m.IconList, filSmall);
  // The image for type 0, unread and not replied to, the same as in the table of MessageImageIndex
  // above.
  EXPECT_EQ(m.Icon, 248);

  Search->Sections.ShowTextExtract = true;
  Find(u"copper body");
  // Both the document and the message hold "body" beside "copper"; the other copper rows do not.
  ASSERT_EQ(Search->Entries.size(), 2u);
  for (const TFullTextEntry& e : Search->Entries) {
    if (e.OwnerTable == 202) {
      EXPECT_EQ(e.URL, "quillary://id." + std::to_string(document) + "&q=regex:(copper|body)");
      EXPECT_EQ(UTF8Encode(e.Text), "the body: copper words...");
    } else {
      EXPECT_EQ(e.OwnerTable, 1400);
      EXPECT_EQ(UTF8Encode(e.Text), "Message body about copper...");
    }
  }
  Find(u"copper notes");
  ASSERT_EQ(Search->Entries.size(), 1u);
  // No closing dots here: a task's notes are a plain text shorter than the limit, while the two
  // extracts before came from stored bodies.
  EXPECT_EQ(UTF8Encode(Search->Entries[0].Text), "copper notes of the task");
}

// The document is indexed with a good body and its body is then replaced by half of a stored form.
// The postings still find it, and reading the extract must not cost the entry.
TEST_F(FullTextSearchTest, AnUnreadableBodyGivesNoExtractAndTheEntryStays) {
  const Integer document = Shared->AddDocument(u"Cobalt document", "<p>cobalt</p>");
  TPlixDBTable& properties = Dm().Table("NoteProperties");
  ASSERT_TRUE(properties.Locate("NoteId", Variant(document), {}));
  properties.Edit();
  {
    const std::string rvf = RvfBytes(u"cobalt body", u"more");
    const std::string damaged = rvf.substr(0, rvf.size() / 2);
    // The stream lives in a block of its own so that it is finished before the row is posted.
    auto stream = properties.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
    stream->WriteBuffer(damaged.data(), static_cast<Integer>(damaged.size()));
  }
  properties.Post();
  Search->Sections.ShowTextExtract = true;
  EXPECT_EQ(Find(u"cobalt"), std::vector<std::string>{"Cobalt document"});
  EXPECT_TRUE(Search->Entries[0].Text.empty());
}

// Random tasks and contacts of a small vocabulary against a model of which
// records hold every searched word.
TEST_F(FullTextSearchTest, RandomRecordsAndSearchesMatchAModelOfTheWords) {
  const char* seedText = std::getenv("VX_FULLSEARCH_SEED");
  const char* roundsText = std::getenv("VX_FULLSEARCH_RECORDS");
  // The seed is fixed unless the environment names another, so a failure can be repeated from the
  // seed in its message. The standard leaves the method of the distributions open, so another
  // standard library may draw other records from the same seed.
  const unsigned seed = seedText ? static_cast<unsigned>(std::stoul(seedText)) : 147u;
  const int records = roundsText ? std::stoi(roundsText) : 16;
  std::mt19937 random(seed);
  const std::vector<std::string> vocabulary = {"amber", "birch", "cedar", "delta", "ember",
                                               "fjord", "grove", "heron", "inlet", "juniper"};
  std::map<std::pair<Integer, Integer>, std::set<std::string>> model;
  auto someWords = [&] {
    std::string text;
    std::set<std::string> words;
    const int n = std::uniform_int_distribution<int>(1, 3)(random);
    for (int i = 0; i < n; ++i) {
      std::string w = vocabulary[std::uniform_int_distribution<std::size_t>(0, vocabulary.size() - 1)(random)];
      words.insert(w);
      // Makes a capital of the first letter in about one word of three ('a' 97 - 32 = 'A' 65). The
      // model keeps the small form, so the search must find the word in either case.
      if (random() % 3 == 0) w[0] = static_cast<char>(w[0] - 32);
      text += w + " ";
    }
    return std::pair{text, words};
  };
  for (int i = 0; i < records; ++i) {
    auto [text, words] = someWords();
    if (random() % 2 == 0) {
      model[{302, Shared->AddTask(UTF8Decode(text))}] = words;
    } else {
      model[{602, Shared->Add("Contacts", {{"FileAs", UTF8Decode(text)}}, {{"Folder", Dm().GetTopFolderId(600)}})}] =
          words;
    }
  }
  for (int q = 0; q < 40; ++q) {
    const auto [text, words] = someWords();
    // Takes off the blank that someWords leaves at the end.
    Find(UTF8Decode(text.substr(0, text.size() - 1)));
    std::set<std::pair<Integer, Integer>> expected;
    // A record is expected when its words include every searched one: {amber, birch, cedar}
    // answers {amber, cedar}. std::includes needs both ranges sorted, which sets are.
    for (const auto& [key, held] : model)
      if (std::includes(held.begin(), held.end(), words.begin(), words.end())) expected.insert(key);
    std::set<std::pair<Integer, Integer>> found;
    for (const TFullTextHit& h : Search->Hits.Items()) found.insert({h.OwnerTable, h.RecordId});
    // A word that no record got is not in the lexicon, so there was no join to compare; the model
    // must then expect nothing either.
    if (Search->Outcome == ftoStatusInPane) {
      EXPECT_TRUE(expected.empty()) << text;
      continue;
    }
    ASSERT_EQ(Search->Outcome, ftoHits) << text << " seed " << seed;
    EXPECT_EQ(found, expected) << text << " seed " << seed;
    // Holds while no search matches more than a hundred records, the most entries shown. Keep this
    // in mind when raising VX_FULLSEARCH_RECORDS.
    EXPECT_EQ(Search->Entries.size(), expected.size()) << text;
  }
}

namespace {

// The join as it was first written: every posting of each word read by a
// statement, the first word's rows in the statement's order kept where every
// other word holds the pair, ordered by position, each pair once.
std::vector<std::pair<Integer, Integer>> ReadEveryPosting(TPlixDB& Db, const std::vector<TFullTextWord>& Words) {
  // One posting as read, with its position, which is needed for the final order but not for the
  // join. Words must hold at least one word, as the first supplies the rows.
  struct TRead {
    Integer Table, Record, Position;
  };
  auto read = [&Db](const TFullTextWord& Word) {
    TPlixDBQuery query(&Db);
    query.SetDatabaseName(Db.DatabaseName());
    query.GetSQL().SetText(AnsiToWide("SELECT OwnerTableid, OwnerRecId, WrdPosition FROM " + Word.PostingTable +
                                      " WHERE WordId = " + std::to_string(Word.WordId)));
    query.Open();
    std::vector<TRead> rows;
    for (query.First(); !query.GetEof(); query.Next())
      rows.push_back({query.GetInteger("OwnerTableid"), query.GetInteger("OwnerRecId"), query.GetInteger("WrdPosition")});
    return rows;
  };
  std::vector<TRead> rows = read(Words[0]);
  for (std::size_t k = 1; k < Words.size(); ++k) {
    std::set<std::pair<Integer, Integer>> held;
    for (const TRead& r : read(Words[k])) held.insert({r.Table, r.Record});
    // Drops the rows whose table and record do not both occur among the other word's postings. The
    // order of the remaining rows is kept.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&held](const TRead& R) { return held.count({R.Table, R.Record}) == 0; }),
               rows.end());
  }
  // Stable, so rows at equal positions stay in the order the first word's statement gave them.
  std::stable_sort(rows.begin(), rows.end(), [](const TRead& A, const TRead& B) { return A.Position < B.Position; });
  std::vector<std::pair<Integer, Integer>> result;
  std::set<std::pair<Integer, Integer>> seen;
  // A pair posted twice, say at positions 1 and 3, keeps its place at 1 and is dropped at 3.
  for (const TRead& r : rows)
    if (seen.insert({r.Table, r.Record}).second) result.emplace_back(r.Table, r.Record);
  return result;
}

}  // namespace

TEST_F(FullTextSearchTest, JoinedPostingsGiveTheRowsOfEveryPostingReadInOrder) {
  // Random postings of four words (two of one length, so of one table) on
  // records of two codes, many at equal positions, some twice, some removed
  // and written again so that the rows' order in the table is not the order
  // they were first written in; random searches of one to three words.
  const char* seedText = std::getenv("VX_FULLSEARCH_JOIN_SEED");
  const char* roundsText = std::getenv("VX_FULLSEARCH_JOIN_ROUNDS");
  const unsigned seed = seedText ? static_cast<unsigned>(std::stoul(seedText)) : 66147u;
  const int rounds = roundsText ? std::stoi(roundsText) : 3;
  std::mt19937 random(seed);
  const std::vector<WideString> words = {u"quokkas", u"wombats", u"zephyrine", u"ibex"};
  TPlixDB& db = *Shared->Index.Database();
  std::vector<Integer> ids;
  for (const WideString& w : words) ids.push_back(Shared->Index.GetLexiconWordId(w));
  // Runs one statement with its named integer parameters. Called inside the round's transaction,
  // so a round's many single-row inserts are committed together.
  auto run = [&db](const std::string& Text, const std::vector<std::pair<const char*, Integer>>& Values) {
    TPlixDBQuery query(&db);
    query.SetDatabaseName(db.DatabaseName());
    query.GetSQL().SetText(AnsiToWide(Text));
    for (const auto& [name, value] : Values) query.ParamByName(name)->SetAsInteger(value);
    query.ExecSQL();
  };
  auto pick = [&random](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
  for (int round = 0; round < rounds; ++round) {
    RunInOneTransaction(db, [&] {
      // Clears the postings of the round before, so each round starts with none for these words
      // while their lexicon ids stay valid.
      for (std::size_t w = 0; w < words.size(); ++w)
        run("DELETE FROM FTBase_" + std::to_string(words[w].size()) + " WHERE WordId = :w", {{"w", ids[w]}});
      const int records = pick(4, 60);
      std::vector<std::tuple<std::size_t, Integer, Integer, Integer>> written;
      // Starts at -1 so that the ids -1 and 0 are posted as well: the join returns such rows, but
      // they are not counted as hits.
      for (int r = -1; r <= records; ++r)
        for (Integer code : {302, 602})
          for (std::size_t w = 0; w < words.size(); ++w) {
            // "ibex" lands on about a quarter of the records and the others on three fifths, so
            // joins meet both short and long lists.
            if (pick(0, 99) >= (w == 3 ? 25 : 60)) continue;
            const int copies = pick(0, 9) == 0 ? 2 : 1;
            // Only five positions for all postings, which makes equal positions common and puts
            // the order among them to the test.
            for (int c = 0; c < copies; ++c) written.emplace_back(w, code, r, pick(0, 4));
          }
      std::shuffle(written.begin(), written.end(), random);
      const std::string insert = " (OwnerTableid, OwnerRecId, WordId, WrdPosition) VALUES (:t,:r,:w,:p)";
      for (const auto& [w, code, record, position] : written)
        run("INSERT INTO FTBase_" + std::to_string(words[w].size()) + insert,
            {{"t", code}, {"r", record}, {"w", ids[w]}, {"p", position}});
      // A few records' postings taken out and written again at the end.
      for (int again = pick(0, 6); again > 0 && !written.empty(); --again) {
        const auto [w, code, record, position] = written[static_cast<std::size_t>(pick(0, static_cast<int>(written.size()) - 1))];
        // Removes both copies where a word was posted twice on the record; a single one is written
        // back, possibly at another position.
        run("DELETE FROM FTBase_" + std::to_string(words[w].size()) +
                " WHERE (OwnerTableid = :t) AND (OwnerRecId = :r) AND (WordId = :w)",
            {{"t", code}, {"r", record}, {"w", ids[w]}});
        run("INSERT INTO FTBase_" + std::to_string(words[w].size()) + insert,
            {{"t", code}, {"r", record}, {"w", ids[w]}, {"p", pick(0, 4)}});
      }
    });
    for (int q = 0; q < 12; ++q) {
      std::string text;
      for (int n = pick(1, 3); n > 0; --n)
        text += (text.empty() ? "" : " ") + UTF8Encode(words[static_cast<std::size_t>(pick(0, 3))]);
      Find(UTF8Decode(text));
      // All four words are in the lexicon from the start, so even a word left without postings in
      // this round gives a finished search.
      ASSERT_EQ(Search->Outcome, ftoHits) << text << ": " << UTF8Encode(Search->ErrorMessage);
      const std::vector<std::pair<Integer, Integer>> all = ReadEveryPosting(db, Search->Lookups);
      std::vector<std::pair<Integer, Integer>> hits, counted;
      for (const TFullTextHit& h : Search->Hits.Items()) hits.emplace_back(h.OwnerTable, h.RecordId);
      // The full reading still has the ids 0 and below, and the hits do not, so they are filtered
      // out before the two lists are compared in order.
      for (const auto& row : all)
        if (row.second > 0) counted.push_back(row);
      EXPECT_EQ(hits, counted) << text << " seed " << seed << " round " << round;
      // Up to a few counted rows: the same rows as far as they go.
      for (std::size_t limit : {1, 2, 5}) {
        std::vector<std::pair<Integer, Integer>> part;
        for (const TFullTextHit& h : Search->JoinedPostings(static_cast<Integer>(limit)))
          part.emplace_back(h.OwnerTable, h.RecordId);
        std::vector<std::pair<Integer, Integer>> expected;
        std::size_t taken = 0;
        for (const auto& row : all) {
          // Rows with ids of 0 or below pass without using up the limit. For the ids -1, 7, 0, 9,
          // 4 and a limit of 2 the expected part is -1, 7, 0, 9: it ends right after the second
          // counted row.
          if (taken == limit) break;
          expected.push_back(row);
          if (row.second > 0) ++taken;
        }
        EXPECT_EQ(part, expected) << text << " seed " << seed << " limit " << limit;
      }
    }
  }
}
