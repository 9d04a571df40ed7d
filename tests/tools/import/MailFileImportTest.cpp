// Mail files imported into a mail folder of a real database: single
// messages written by Python's email package, mailboxes written and read
// back by Python's mailbox package (and split by formail), ".dbx" files laid
// out by a struct script, and damaged files of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "MailImportTestSupport.h"
#include "datamodule/MailData.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/ZDRTable.h"
#include "platform/db/DataSet.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "tests/datamodule/MailTestSupport.h"
#include "tools/import/MailFileImport.h"

namespace {

// Gives each test its own mail data module and compares what an import reports with three separate
// traces of it: the list rows read by StoredIds(), the folder's item count read by Added(), and
// the ids handed to the index hook. A test that stores or refuses a file checks these against each
// other, since a row, a count and an index call could go wrong apart.
class MailFileImportTest : public ::testing::Test {
protected:
  // The count is taken before a test imports anything, so Added() gives a difference and does not
  // depend on an empty inbox. The hook only notes the ids in Indexed, in the order of the calls,
  // which lets a test compare them with StoredIds().
  void SetUp() override {
    Folder = Dm.GetTopFolderId(MailInboxFolderType);
    // A fatal failure here makes gtest skip the test body, so no import runs with a folder id of
    // 0.
    ASSERT_GT(Folder, 0);
    ItemsBefore = Mail.NumOfItems(Folder);
    Dm.Settings.IndexBuildMode = 1;
    Dm.Hooks.IndexRecordText = [this](const AnsiString& Table, Integer Id, bool) {
      EXPECT_EQ(Table, "EmailList");
      Indexed.push_back(Id);
    };
  }

  std::string File(const std::string& Name) const { return Mail.Under.Folder / Name; }

  // The folder's list rows, oldest first.
  std::vector<Integer> StoredIds() {
    std::vector<Integer> ids;
    // The query reads the rows on its own, apart from the table that ListRow() positions. Ordering
    // by id matters: tests pair ids[i] with the i-th message of a file.
    TPlixDBQuery query(&Dm.VxOrg());
    query.SetDatabaseName(Dm.VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM EmailList WHERE FolderId = " + UTF8Decode(std::to_string(Folder)) +
                           u" ORDER BY id;");
    query.Open();
    for (query.First(); !query.GetEof(); query.Next()) ids.push_back(query.GetInteger("id"));
    return ids;
  }
  // The answer is the table standing on the row, not a copy of the row. Read what is needed from
  // it before calling ListRow() or Body() again, as both locate anew.
  TPlixDBTable& ListRow(Integer Id) {
    TPlixDBTable& list = Dm.Table("EmailList");
    // An id that is not found fails the test but goes on, because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(list.Locate("id", Variant(Id), {}));
    return list;
  }
  // Follows the list row's BodyId to its row in EmailBody and reads the blob there whole, so the
  // result can be compared byte for byte with a file.
  std::string Body(Integer ListId) {
    const Integer bodyId = ListRow(ListId).GetInteger("BodyId");
    TPlixDBTable& bodies = Dm.Table("EmailBody");
    EXPECT_TRUE(bodies.Locate("id", Variant(bodyId), {}));
    auto blob = bodies.CreateBlobStream("Body", TPlixDBTable::bsRead);
    std::string bytes(static_cast<std::size_t>(blob->Size()), '\0');
    if (!bytes.empty()) blob->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return bytes;
  }
  std::vector<std::string> StoredSubjects() {
    std::vector<std::string> subjects;
    for (const Integer id : StoredIds()) subjects.push_back(UTF8Encode(ListRow(id).GetWideString("Subject")));
    return subjects;
  }
  // Comes from the folder's item count, not from counting rows, so a row stored without raising
  // the count shows up.
  Integer Added() { return Mail.NumOfItems(Folder) - ItemsBefore; }

  mailtest::TMailDataModule Mail;
  // Refers into Mail, so Mail must stay declared before it: members are initialised in the order
  // of their declaration.
  Tdm& Dm = Mail.Dm;
  Integer Folder = 0;
  Integer ItemsBefore = 0;
  std::vector<Integer> Indexed;
};

// A single message is stored with the very bytes of its file; the body is compared without
// WithCrLf(), unlike the messages of a mailbox below.
TEST_F(MailFileImportTest, AMessageFileIsStoredWithItsBytesAndDecodedHeaders) {
  const std::string file = File("letter.eml");
  RunMailFixtures("eml '" + file + "'");
  const std::string bytes = ReadBytesOf(file);
  // Guards the subject check further down. If the writer put the subject in the file undecorated,
  // that check would pass without any header being decoded.
  ASSERT_NE(bytes.find("=?utf-8?"), std::string::npos) << "the writer encodes the subject";

  const TMailImportResult result = ImportMailFile(Dm, Folder, file);
  ASSERT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(result.Stored, 1);
  EXPECT_EQ(result.Skipped, 0);
  const std::vector<Integer> ids = StoredIds();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(Body(ids[0]), bytes);

  // The address fields are compared with what the message class itself reads from the file. The
  // subject and the sender's name are compared with literals as well, so the test does not rest on
  // that class alone.
  TIdMessage expected;
  expected.NoDecode = true;
  expected.LoadFromFile(file);
  TPlixDBTable& row = ListRow(ids[0]);
  EXPECT_EQ(row.GetWideString("Subject"), u"Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u20ac price");
  EXPECT_EQ(row.GetWideString("SentFrom"), expected.From.Text());
  EXPECT_NE(row.GetWideString("SentFrom").find(u"Zo\u00eb Sender"), WideString::npos);
  EXPECT_EQ(row.GetWideString("SentTo"), expected.Recipients.Text());
  EXPECT_EQ(row.GetWideString("CC"), expected.CCList.Text());
  EXPECT_TRUE(row.GetBoolean("HasAttachments"));
  EXPECT_EQ(row.GetInteger("FlagId"), 0);
  EXPECT_EQ(row.GetInteger("SpamIndex"), 0);
  EXPECT_EQ(row.GetInteger("MailType"), 0);
  EXPECT_EQ(Added(), 1) << "a message file counts in its folder like the others";
  EXPECT_EQ(Indexed, ids);
}

// A single message that cannot be used makes the import fail and name the file. This differs from
// a mailbox without messages, which ends with Ok set and its unusable parts counted in Skipped.
TEST_F(MailFileImportTest, AMissingOrUnreadableMessageFileStoresNothing) {
  const std::string missing = File("none.eml");
  TMailImportResult result = ImportEmlFile(Dm, Folder, missing);
  EXPECT_FALSE(result.Ok);
  EXPECT_NE(result.Error.find(missing), std::string::npos) << result.Error;

  const std::string garbage = File("garbage.eml");
  // The length of 9 is needed: built from the literal alone, the string would end at the zero
  // byte, after two bytes.
  WriteBytesTo(garbage, std::string("\x01\x02\0binary", 9));
  result = ImportMailFile(Dm, Folder, garbage);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Skipped, 1);
  EXPECT_NE(result.Error.find(garbage), std::string::npos) << result.Error;
  EXPECT_TRUE(StoredIds().empty());
  EXPECT_EQ(Added(), 0);
}

// The same fixture goes in under three names, one without an extension and one ending in ".msf",
// and must be split as a mailbox under each. All three rounds store into one folder, so every
// round measures against the state just before it.
TEST_F(MailFileImportTest, AMailboxGivesTheMessagesPythonsMailboxReadsBack) {
  for (const char* name : {"three.mbx", "Inbox", "store.msf"}) {
    SCOPED_TRACE(name);
    const std::string dir = File(std::string(name) + ".out");
    std::filesystem::create_directories(dir);
    const std::string file = File(name);
    RunMailFixtures("mbox '" + file + "' '" + dir + "'");
    std::vector<std::pair<Int64, Int64>> progress;
    const std::vector<Integer> before = StoredIds();
    const Integer itemsBefore = Mail.NumOfItems(Folder);
    const TMailImportResult result =
        ImportMailFile(Dm, Folder, file, [&](Int64 Done, Int64 Total) { progress.emplace_back(Done, Total); });
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Stored, 3);
    EXPECT_EQ(result.Skipped, 0);
    std::vector<Integer> ids = StoredIds();
    // The ids are sorted, so the earlier rounds' messages stand in front. In the second round 3 of
    // 6 ids are dropped and the 3 new ones remain.
    ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(before.size()));
    ASSERT_EQ(ids.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string body = Body(ids[i]);
      // Python's files may have bare LF line ends while the stored text has CR LF, so the expected
      // side is converted before comparing.
      EXPECT_EQ(body, WithCrLf(ReadBytesOf(dir + "/" + std::to_string(i) + ".msg"))) << i;
      EXPECT_EQ(body.find("From MAILER-DAEMON"), std::string::npos) << "separator lines are not kept";
    }
    // The ">" before a quoted "From " line is kept, and a line holding one full stop neither ends
    // the message nor loses its stop.
    EXPECT_NE(Body(ids[0]).find("\r\n>From the start of a line\r\n.\r\nend\r\n"), std::string::npos);
    EXPECT_EQ(Mail.NumOfItems(Folder) - itemsBefore, 3);
    ASSERT_FALSE(progress.empty());
    const auto size = static_cast<Int64>(std::filesystem::file_size(file));
    EXPECT_EQ(progress.back(), std::make_pair(size, size));
    // Pairs compare by Done first, so a sorted list means that the progress never goes back. The
    // check above it pins the last report to the whole file size.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // formail splits the same file into as many messages.
    const std::string count = [&] {
      // formail runs the shell command once for each message, and each run swallows its message
      // and prints "m", so three messages give three lines. If formail cannot be run, the text
      // stays empty and the comparison below fails.
      std::string out;
      if (FILE* pipe = popen(("formail -s sh -c 'cat >/dev/null; echo m' < '" + file + "'").c_str(), "r")) {
        char buffer[256];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
      }
      return out;
    }();
    EXPECT_EQ(count, "m\nm\nm\n");
  }
  EXPECT_EQ(StoredSubjects(), (std::vector<std::string>{"First", "Second", "Third", "First", "Second", "Third",
                                                         "First", "Second", "Third"}));
}

// Besides the rule in its name, the table fixes what happens around a separator: the one empty
// line before it goes, and a last line without an end gets one. With "b\n\n\nFrom b" the first of
// the two empty lines stays in the message, giving "b\r\n\r\n". An empty file or a lone separator
// gives no message at all.
TEST(MailboxSplit, SeparatorsStandAtTheStartOrAfterAnEmptyLine) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Messages;
  } cases[] = {
      {"two messages", "From a\nS: 1\n\nbody\n\nFrom b\nS: 2\n\nx\n", {"S: 1\r\n\r\nbody\r\n", "S: 2\r\n\r\nx\r\n"}},
      {"body line From stays", "From a\nS: 1\n\nline\nFrom here on\n", {"S: 1\r\n\r\nline\r\nFrom here on\r\n"}},
      {"no separator first", "S: 1\n\nb\n", {"S: 1\r\n\r\nb\r\n"}},
      {"CR LF lines", "From a\r\nS: 1\r\n\r\nb\r\n\r\nFrom b\r\nS: 2\r\n", {"S: 1\r\n\r\nb\r\n", "S: 2\r\n"}},
      {"empty file", "", {}},
      {"separator only", "From x\n", {}},
      {"full stop alone", "From a\nS: 1\n\n.\nafter\n", {"S: 1\r\n\r\n.\r\nafter\r\n"}},
      {"two empty lines", "From a\nS: 1\n\nb\n\n\nFrom b\nS: 2\n", {"S: 1\r\n\r\nb\r\n\r\n", "S: 2\r\n"}},
      {"trailing empty line", "From a\nS: 1\n\nb\n\n", {"S: 1\r\n\r\nb\r\n"}},
      {"no final line end", "From a\nS: 1\n\nb", {"S: 1\r\n\r\nb\r\n"}},
      {"case matters", "From a\nS: 1\n\nfrom b\n", {"S: 1\r\n\r\nfrom b\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> got;
    // Starts below 0 so that the first End has something to exceed. The checks in the callback
    // then want End, a position in the mailbox, to rise with each message and stay within the
    // file's size.
    Int64 last = -1;
    SplitMailbox(c.Bytes, [&](const AnsiString& Message, Int64 End) {
      got.push_back(Message);
      EXPECT_GT(End, last);
      EXPECT_LE(End, static_cast<Int64>(c.Bytes.size()));
      last = End;
    });
    EXPECT_EQ(got, c.Messages);
  }
}

// A text counts as a message when it opens with a header field: a name that is not empty and has
// no space in it, then a colon. The value may be empty, as in "X-Y:", but a zero byte in the text
// rules it out.
TEST(MailboxSplit, WhatCanBeAMessage) {
  const struct {
    std::string Text;
    bool Parsable;
  } cases[] = {
      {"Subject: x\r\n\r\nb\r\n", true}, {"X-Y:\r\n", true},           {"", false},
      {"no header here\r\n", false},     {": empty name\r\n", false}, {std::string("Subject: a\0b", 11), false},
      {"Sub ject: x\r\n", false},        {"Subject", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsParsableMessage(c.Text), c.Parsable) << c.Text;
}

TEST_F(MailFileImportTest, DbxFilesGiveTheirMessagesInWalkOrder) {
  const struct {
    const char* Case;
    Integer Stored;
  } cases[] = {
      {"order", 4},   // node B, node A, then the entries (info, then child)
      {"marker", 1},  // a node with another marker is skipped with its entries
      {"cycle", 2},   // nodes pointing at each other are walked once
      {"zero", 2},    // a zero byte ends a block's text
      {"count0", 0},  // a count of 0 imports nothing
  };
  std::vector<std::string> all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string file = File(std::string(c.Case) + ".dbx");
    // The script both writes the file and prints the subjects it expects, so the expected order
    // comes from the writer and not from the reader under test.
    const TDbxExpectation expected = ParseDbxExpectation(RunMailFixtures(std::string("dbx ") + c.Case + " '" + file + "'"));
    // Holds the script to the table's count first. Otherwise a script that printed nothing could
    // agree with an import that stored nothing.
    ASSERT_EQ(static_cast<Integer>(expected.Subjects.size()), c.Stored);
    const Integer itemsBefore = Mail.NumOfItems(Folder);
    const TMailImportResult result = ImportMailFile(Dm, Folder, file);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Stored, c.Stored);
    // Without a "skipped" line from the script the expected value stays -1, so a missing line is
    // not taken for a count of 0.
    EXPECT_EQ(result.Skipped, expected.Skipped);
    EXPECT_EQ(Mail.NumOfItems(Folder) - itemsBefore, c.Stored);
    all.insert(all.end(), expected.Subjects.begin(), expected.Subjects.end());
    // The folder keeps the messages of earlier cases, so the subjects are compared with all those
    // expected so far.
    EXPECT_EQ(StoredSubjects(), all);
  }
  const std::vector<Integer> ids = StoredIds();
  ASSERT_EQ(ids.size(), 9u);
  // The cases store 4, 1, 2, 2 and 0 messages. The first three take ids[0] to ids[6], so ids[7]
  // and ids[8] are the two of the "zero" case.
  const std::string zero = Body(ids[7]);
  EXPECT_NE(zero.find("Body of Z\r\nkeep"), std::string::npos);
  EXPECT_EQ(zero.find("drop"), std::string::npos);
  EXPECT_NE(Body(ids[8]).find(std::string(700, 'L') + "\r\n"), std::string::npos) << "a text over two blocks";
  EXPECT_EQ(Indexed, ids);
}

// Covers two outcomes. A damaged ".dbx" file fails as a whole, with an error that names the file,
// says "damaged" and gives the reason listed here; a mailbox of meaningless bytes is no error, and
// its content is counted as skipped.
TEST_F(MailFileImportTest, DamagedFilesStoreNothingAndSayWhy) {
  const struct {
    const char* Case;
    const char* Why;
  } dbxCases[] = {
      {"past_end", "lies outside the file"},       {"negative", "lies outside the file"},
      {"unaligned", "is not aligned"},             {"info_length", "claims 2147483648 bytes beyond"},
      {"node_entries", "claims 16777215 entries"}, {"text_loop", "is used twice"},
      {"deep", "deeper than 256 nodes"},           {"text_past_end", "text block at offset"},
      {"short", "header needs 200 bytes"},
  };
  for (const auto& [c, why] : dbxCases) {
    SCOPED_TRACE(c);
    const std::string file = File(std::string(c) + ".dbx");
    RunMailFixtures(std::string("dbx ") + c + " '" + file + "'");
    const TMailImportResult result = ImportMailFile(Dm, Folder, file);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Stored, 0);
    EXPECT_NE(result.Error.find(file), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find("damaged"), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find(why), std::string::npos) << result.Error;
  }

  // Mailboxes of bytes that hold no message: nothing stored, counted.
  std::string random(1 << 16, '\0');
  unsigned state = 153;
  // The unsigned state wraps by definition, so the bytes are the same on every run. They come from
  // bits 16 to 23, since the lowest bits of such a generator repeat after a few steps.
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  const std::string noise = File("noise.mbx");
  WriteBytesTo(noise, random);
  const std::string longLine = File("long.mbx");
  // 200 MiB without one line end, so the splitter meets a single line as long as the file.
  WriteBytesTo(longLine, std::string(200u << 20, 'x'));
  for (const std::string& file : {noise, longLine}) {
    SCOPED_TRACE(file);
    const TMailImportResult result = ImportMailFile(Dm, Folder, file);
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Stored, 0);
    // A lower bound, because the test does not fix how many pieces the random bytes fall into.
    EXPECT_GE(result.Skipped, 1);
  }
  std::filesystem::remove(longLine);
  EXPECT_TRUE(StoredIds().empty());
  EXPECT_EQ(Added(), 0);
  EXPECT_TRUE(Indexed.empty());
}

// Makes the second message of three fail while it is being stored, when the first already has its
// list row and body. The import must then take back everything it did for this file.
TEST_F(MailFileImportTest, AStoringFailureRollsTheWholeFileBack) {
  const std::string dir = File("fail.out");
  std::filesystem::create_directories(dir);
  const std::string file = File("fail.mbx");
  RunMailFixtures("mbox '" + file + "' '" + dir + "'");
  const Integer bodiesBefore = Mail.Count(u"EmailBody");
  Integer posts = 0;
  Dm.Table("EmailList").EngineTable()->BeforePost = [&](TDataSet*) {
    if (++posts == 2) throw Exception("the disk is full");
  };
  TMailImportResult result = ImportMailFile(Dm, Folder, file);
  // The handler refers to the local posts, which ends with this test while the table lives on in
  // the fixture, so it must be taken off. The second import below then runs without it.
  Dm.Table("EmailList").EngineTable()->BeforePost = nullptr;
  // Two posts, not three: the import stops at the failure and does not go on to the third message.
  EXPECT_EQ(posts, 2);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Stored, 0);
  EXPECT_NE(result.Error.find(file), std::string::npos) << result.Error;
  EXPECT_NE(result.Error.find("the disk is full"), std::string::npos) << result.Error;
  EXPECT_TRUE(StoredIds().empty());
  EXPECT_EQ(Mail.Count(u"EmailBody"), bodiesBefore) << "the first message's body went with it";
  EXPECT_EQ(Added(), 0);
  // The first message was posted before the failure, yet its id did not reach the index hook, so
  // the index is not told of a row that was rolled back.
  EXPECT_TRUE(Indexed.empty());

  // The next try stores the file whole.
  result = ImportMailFile(Dm, Folder, file);
  ASSERT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(result.Stored, 3);
  EXPECT_EQ(StoredSubjects(), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(Added(), 3);
}

}  // namespace
