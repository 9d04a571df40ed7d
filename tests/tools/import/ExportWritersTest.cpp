// The CSV and mail writers on a real database: files read back by Python's
// csv, mailbox and email packages, imported again through the program's CSV
// and mail imports, the rows each option chooses, and a failed export that
// leaves the older file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "ExportTestSupport.h"
#include "MailImportTestSupport.h"
#include "datamodule/MailData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "tests/datamodule/MailTestSupport.h"
#include "tools/import/CSVImportSink.h"
#include "tools/import/ExportWriters.h"
#include "tools/import/MailFileImport.h"

namespace {

// The rows Python's csv reader reads, each field the hex of its UTF-8.
const char* const CsvReadPeer = R"PY(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print(' '.join(v.encode('utf-8').hex() or '-' for v in row))
)PY";

std::vector<std::vector<WideString>> ReadByPythonCsv(const TTestFolder& Folder, const std::string& File) {
  int status = 0;
  const std::vector<std::string> lines = RunPeer(Folder.Path(), CsvReadPeer, {File}, "UTC", status);
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  // The last line of the peer's output is shown as the reason, if there is any output.
  EXPECT_EQ(status, 0) << (lines.empty() ? "" : lines.back());
  std::vector<std::vector<WideString>> rows;
  for (const std::string& line : lines) {
    std::vector<WideString> row;
    // The peer prints hex so that a field's own blanks, commas and line breaks can't be taken for
    // the blank between fields or the end of a row.
    for (const std::string& field : SplitOn(line, ' ')) row.push_back(UTF8Decode(BytesOfHex(field)));
    rows.push_back(row);
  }
  return rows;
}

// Returns the new folder's id, which the tests put into FolderId of the rows they want to pick out
// later.
Integer NewFolder(Tdm& Dm, const WideString& Name) {
  TPlixDBTable& folders = Dm.Table("Folders");
  folders.Append();
  folders.SetWideString("Name", Name);
  folders.SetInteger("NumOfItems", 0);
  folders.Post();
  return static_cast<Integer>(folders.GetLastAutoInc("id"));
}

std::filesystem::perms Permissions(const std::string& File) {
  // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits, so the
  // result can be compared with owner_read | owner_write directly.
  return std::filesystem::status(File).permissions() & std::filesystem::perms::all;
}

class CSVExport : public ExportFixture {
protected:
  Integer Task(const WideString& Subject, const WideString& Notes, TDateTime Due, Integer Folder) {
    return Append("TaskEvents", [&](TPlixDBTable& t) {
      t.SetWideString("Subject", Subject);
      t.SetWideMemo("Notes", Notes);
      t.SetDateTime("DueDate", Due);
      // 37.5 has an exact binary form, so its text can come back from the import without a
      // rounding difference.
      t.SetFloat("PercentComplete", 37.5);
      t.SetInteger("FolderId", Folder);
    });
  }
};

TEST_F(CSVExport, AFilePythonReadsAsTheRowsAndTheImportTakesBack) {
  const Integer folder = NewFolder(Dm(), u"Tasks A");
  const Integer other = NewFolder(Dm(), u"Tasks B");
  // Adding 0.5 to a date makes it noon. The subject holds both a quote and a comma, and the notes
  // a CR LF, the characters that force quoting in CSV.
  const Integer first = Task(u"Say \"hi\", then go", u"two\r\nlines", EncodeDate(2024, 3, 5) + 0.5, folder);
  // A character outside the basic plane (a surrogate pair in the wide string), a lone LF in the
  // notes, and a due date of zero.
  const Integer second = Task(u"Caf\u00e9 \U0001F600", u"lone\nfeed", 0, other);
  // 0.75 is a time of day without a date, the second kind of due date that must come out empty.
  const Integer third = Task(u"", u"", 0.75, folder);

  const std::string file = Path("tasks.csv");
  // The count is of data rows; the header line is not in it.
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeTasks, WidePath("tasks.csv")), 3);
  const std::string bytes = FileBytes(file);
  const auto expected = Texts(u"SELECT * FROM TaskEvents; ");
  ASSERT_EQ(expected.size(), 4u);
  // No byte-order mark; the header's names each quoted; CR LF ends.
  std::string header;
  // Builds the header the writer should give: a quote before the first name, comma and quote
  // before each later one, and a closing quote after each.
  for (size_t i = 0; i < expected[0].size(); ++i) header += (i ? ",\"" : "\"") + UTF8Encode(expected[0][i]) + "\"";
  // The compared piece starts at byte 0, so a byte-order mark would fail it too. The 2 is for the
  // CR LF.
  EXPECT_EQ(bytes.substr(0, header.size() + 2), header + "\r\n");
  EXPECT_NE(bytes.find("\"Say \"\"hi\"\", then go\""), std::string::npos);
  EXPECT_NE(bytes.find("\"two\r\nlines\""), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(Permissions(file), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Every value quoted, an empty one too: each line has twice as many
  // quotes (outside the doubled ones) as columns.
  const size_t lastLine = bytes.rfind("\r\n", bytes.size() - 3) + 2;
  // The search for the line's start begins three bytes before the end, which passes over the
  // file's final CR LF and finds the one before it. That works because the last task has no line
  // break in its fields.
  const std::string last = bytes.substr(lastLine);
  EXPECT_EQ(last.substr(0, 1), "\"");
  // Looks for an empty value between two commas that still has its pair of quotes.
  EXPECT_NE(last.find(",\"\","), std::string::npos) << last;

  const auto read = ReadByPythonCsv(Under.Folder, file);
  // Compares the header and all three rows with what the database itself gives for the same table.
  EXPECT_EQ(read, expected);
  // A date not above 1 is empty; a real one is the data layer's text.
  size_t due = 0;
  while (due < expected[0].size() && expected[0][due] != u"DueDate") ++due;
  // Without the column the index would be one past the end, and the reads below would go out of
  // range.
  ASSERT_LT(due, expected[0].size());
  EXPECT_FALSE(read[1][due].empty());
  EXPECT_TRUE(read[2][due].empty());
  EXPECT_TRUE(read[3][due].empty());

  // Back through the CSV import, mapped by the header's names.
  TCSVImportTarget target;
  // The same table is the target, so the imported rows are told from the exported ones only by
  // their new folder.
  target.TableName = "TaskEvents";
  target.FolderId = NewFolder(Dm(), u"Again");
  for (const char* field : {"Subject", "Notes", "DueDate", "PercentComplete"})
    target.Fields.push_back({field, AnsiToWide(field)});
  // Gives each file column the 1-based position of its field in target.Fields, or 0 when no field
  // has its name. Subject gets 1 and DueDate 3, while id and FolderId get 0, so the imported rows
  // take neither from the file.
  for (const WideString& name : expected[0]) {
    Integer tag = 0;
    for (size_t f = 0; f < target.Fields.size(); ++f)
      if (AnsiToWide(target.Fields[f].FieldName) == name) tag = static_cast<Integer>(f + 1);
    target.ColumnTags.push_back(tag);
  }
  // Three and not four: the header line is not imported as a task.
  ASSERT_EQ(ImportCSVRecords(Dm(), target, u",", file, nullptr), 3);
  const WideString pick = u"SELECT Subject, Notes, DueDate, PercentComplete FROM TaskEvents WHERE FolderId = ";
  // The originals lie in two folders, the imported ones all in the new folder; the four chosen
  // columns must agree row by row.
  auto before = Texts(pick + AnsiToWide(IntToStr(folder)) + u" OR FolderId = " + AnsiToWide(IntToStr(other)) + u"; ");
  auto after = Texts(pick + AnsiToWide(IntToStr(target.FolderId)) + u"; ");
  EXPECT_EQ(after, before);

  // The options: the folder's rows, the listed rows in the list's order.
  TExportRows rows;
  rows.Option = TExportRowOption::SpecificFolder;
  rows.FolderId = folder;
  // Tasks one and three are in this folder, so rows 1 and 3 of the full export are expected, after
  // the header.
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeTasks, WidePath("folder.csv"), rows), 2);
  auto inFolder = ReadByPythonCsv(Under.Folder, Path("folder.csv"));
  ASSERT_EQ(inFolder.size(), 3u);
  EXPECT_EQ(inFolder[1], expected[1]);
  EXPECT_EQ(inFolder[2], expected[3]);
  rows.Option = TExportRowOption::SelectedRecords;
  // The ids are out of table order and the middle one names no row. The export must pass over it
  // and keep the order of the others: third, then first.
  rows.Ids = {third, 999999, first};
  std::vector<std::pair<Integer, Integer>> progress;
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeTasks, WidePath("selected.csv"), rows,
                             [&](Integer Done, Integer Total) { progress.emplace_back(Done, Total); }),
            2);
  auto selected = ReadByPythonCsv(Under.Folder, Path("selected.csv"));
  ASSERT_EQ(selected.size(), 3u);
  EXPECT_EQ(selected[1], expected[3]);
  EXPECT_EQ(selected[2], expected[1]);
  // The total is the three listed ids, although one has no row, so the last report stays at 2 of
  // 3.
  EXPECT_EQ(progress, (std::vector<std::pair<Integer, Integer>>{{0, 3}, {1, 3}, {2, 3}}));
  // ShownRecords reads the same Ids list as SelectedRecords.
  rows.Option = TExportRowOption::ShownRecords;
  rows.Ids = {second};
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeTasks, WidePath("shown.csv"), rows), 1);
  EXPECT_EQ(ReadByPythonCsv(Under.Folder, Path("shown.csv"))[1], expected[2]);
}

TEST_F(CSVExport, EventsByResourceEmptyChoicesAndUnknownTables) {
  TExportEvent e;
  e.Subject = u"mine";
  e.Start = EncodeDate(2024, 5, 1) + 0.5;
  e.End = e.Start + 0.1;
  AppendEvent(e);
  e.Subject = u"theirs";
  // The rest of the event is unchanged, so the resource and the subject alone tell the two rows
  // apart.
  e.ResourceID = u"RES-2";
  AppendEvent(e);
  TExportRows rows;
  rows.ResourceID = u"RES-2";
  // The row option is left at its default here; the resource by itself must narrow the two events
  // to one.
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeEvents, WidePath("events.csv"), rows), 1);
  const auto events = ReadByPythonCsv(Under.Folder, Path("events.csv"));
  ASSERT_EQ(events.size(), 2u);
  // Searching the whole row saves the test from depending on the position of the Subject column.
  EXPECT_NE(std::find(events[1].begin(), events[1].end(), u"theirs"), events[1].end());
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeEvents, WidePath("all-events.csv")), 2);

  // A folder without rows: the header alone.
  rows = {};
  // Emptying rows first also cleared the resource left from the events above, so only the folder
  // decides.
  rows.Option = TExportRowOption::SpecificFolder;
  rows.FolderId = 424242;
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeBookmarks, WidePath("none.csv"), rows), 0);
  // No row has the id -1, so Texts returns just the column names, the same as a file with a header
  // alone.
  const auto header = Texts(u"SELECT * FROM Bookmarks WHERE id = -1; ");
  EXPECT_EQ(ReadByPythonCsv(Under.Folder, Path("none.csv")), header);
  EXPECT_EQ(Permissions(Path("none.csv")), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the bookmarks' passwords are for their owner";
  // Every table the page offers, and none other.
  for (const Integer code : {ExportCodeContacts, ExportCodeResources}) {
    const std::string name = "table-" + std::to_string(code) + ".csv";
    // How many rows these tables hold is not the point here; the export has to accept the code and
    // write at least a header.
    EXPECT_GE(ExportTableToCSV(Dm(), code, WidePath(name)), 0);
    EXPECT_FALSE(ReadByPythonCsv(Under.Folder, Path(name)).empty()) << code;
  }
  // A code without a table gives 0 and must not create a file, unlike an empty choice of a known
  // table, which leaves a header.
  EXPECT_EQ(ExportTableToCSV(Dm(), 1234, WidePath("nothing.csv")), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("nothing.csv")));
}

TEST_F(CSVExport, ManyListedRowsComeInTheListsOrder) {
  std::vector<Integer> ids;
  // Puts the 620 inserts into one transaction instead of committing each by itself.
  RunInOneTransaction(Dm().VxOrg(), [&] {
    for (Integer i = 0; i < 620; ++i)
      ids.push_back(Append("Bookmarks", [i](TPlixDBTable& t) { t.SetInteger("Status", i); }));
  });
  // Reversed, one listed twice, one that names no row: more ids than one
  // read takes.
  std::vector<Integer> listed(ids.rbegin(), ids.rend());
  // In the reversed list ids[5] is already at index 614, so this makes a second copy of it, well
  // away from the first.
  listed.insert(listed.begin() + 550, ids[5]);
  // Inserted last, so it is at index 3 exactly; the erase further down relies on that.
  listed.insert(listed.begin() + 3, 99999999);
  TExportRows rows;
  rows.Option = TExportRowOption::ShownRecords;
  rows.Ids = listed;
  // The list has 620 + 1 + 1 = 622 entries. The id listed twice is written twice and the unknown
  // one not at all, which leaves 621.
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeBookmarks, WidePath("many.csv"), rows), 621);
  const auto read = ReadRows(FileBytes(Path("many.csv")));
  ASSERT_EQ(read.size(), 622u);
  size_t idColumn = 0;
  while (idColumn < read[0].size() && read[0][idColumn] != u"id") ++idColumn;
  ASSERT_LT(idColumn, read[0].size());
  std::vector<Integer> order;
  for (size_t i = 1; i < read.size(); ++i) order.push_back(std::stoi(UTF8Encode(read[i][idColumn])));
  // Taking out the unknown id turns the list into the expected order, with the doubled id still in
  // both places.
  listed.erase(listed.begin() + 3);
  EXPECT_EQ(order, listed);
}

TEST_F(CSVExport, AFailedExportLeavesTheOlderFileAndNoTemporaryOne) {
  for (Integer i = 0; i < 3; ++i) Append("Bookmarks", [i](TPlixDBTable& t) { t.SetInteger("Status", i); });
  // A folder of its own, so the listing below shows only what the exports left and not the test's
  // database.
  std::filesystem::create_directories(Path("out"));
  const std::string target = Path("out/list.csv");
  WriteFile(target, "older contents");
  // A type known only to this test: catching it proves that the callback's own exception comes
  // through the writer unchanged.
  struct EStop : std::runtime_error {
    EStop() : std::runtime_error("stop") {}
  };
  EXPECT_THROW(ExportTableToCSV(Dm(), ExportCodeBookmarks, UTF8Decode(target), {},
                                [](Integer Done, Integer) {
                                  // Throws with two of the three rows done, so the writing has
                                  // begun when it is cut off.
                                  if (Done == 2) throw EStop();
                                }),
               EStop);
  // Throws at the very first report, and the target did not exist before, so nothing at all may
  // remain of it.
  EXPECT_THROW(ExportEventsToICalendar(Dm(), UTF8Decode(Path("out/list.ics")), {},
                                       [](Integer, Integer) { throw EStop(); }),
               EStop);
  EXPECT_EQ(FileBytes(target), "older contents");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(Path("out"))) left.push_back(entry.path().filename());
  // Neither list.ics nor a temporary file may be left beside the older file.
  EXPECT_EQ(left, std::vector<std::string>{"list.csv"});
  // A folder that does not exist: an error naming the file.
  try {
    ExportTableToCSV(Dm(), ExportCodeBookmarks, WidePath("missing/list.csv"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& E) {
    // The message must hold the path the caller gave, so that a user can see which file failed.
    EXPECT_NE(E.Message().find("missing/list.csv"), AnsiString::npos) << E.Message();
  }
  // The successful export replaces the file.
  EXPECT_EQ(ExportTableToCSV(Dm(), ExportCodeBookmarks, UTF8Decode(target)), 3);
  // The old text began with "o"; the export begins with the header's quote.
  EXPECT_NE(FileBytes(target).substr(0, 1), "o");
}

// Each message of a mailbox as Python's mailbox.mbox reads it (hex of its
// bytes), then, per ".eml" file named after it, the subject Python's email
// parser reads.
const char* const MailPeer = R"PY(
import sys, mailbox, email, email.policy
box = mailbox.mbox(sys.argv[1], create=False)
for key in box.keys():
    print('MSG', box.get_bytes(key).hex() or '-')
    print('END')
for name in sys.argv[2:]:
    with open(name, 'rb') as f:
        m = email.message_from_binary_file(f, policy=email.policy.default)
    print('SUBJECT', str(m['subject']).encode('utf-8').hex() or '-')
    body = m.get_body(preferencelist=('plain',))
    print('TEXT', (body.get_content() if body is not None else '').encode('utf-8').hex() or '-')
    print('END')
)PY";

// The first message has a body line that starts with "From ", which must not begin a new message
// on import and must be quoted on export. The second has an encoded subject and an 8-bit UTF-8
// body. The third is plain.
const char* const Mailbox =
    "From alice@example.org Fri Jan  5 10:30:00 2024\r\n"
    "From: Alice <alice@example.org>\r\nTo: bob@example.org\r\nSubject: First\r\n"
    "Date: Fri, 05 Jan 2024 10:30:00 +0000\r\nMessage-ID: <1@example.org>\r\n\r\n"
    "Hello Bob,\r\nFrom now on we meet on Fridays.\r\n\r\n"
    "From carol@example.org Sat Jan  6 11:00:00 2024\r\n"
    "From: Carol <carol@example.org>\r\nTo: bob@example.org\r\nSubject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n"
    "Date: Sat, 06 Jan 2024 11:00:00 +0000\r\nMessage-ID: <2@example.org>\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "K\xC3\xB6ln is cold.\r\n\r\n"
    "From dave@example.org Sun Jan  7 12:00:00 2024\r\n"
    "From: Dave <dave@example.org>\r\nTo: bob@example.org\r\nSubject: Third\r\n"
    "Date: Sun, 07 Jan 2024 12:00:00 +0000\r\nMessage-ID: <3@example.org>\r\n\r\n"
    "Last one.\r\n";

// Starts each test with three messages in the inbox, brought in by the program's own mailbox
// import, and keeps their ids and stored bytes at matching indexes of Ids and Bodies.
class MailExport : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = Dm.GetTopFolderId(MailInboxFolderType);
    ASSERT_GT(Folder, 0);
    WriteFile(Path("in.mbx"), Mailbox);
    const TMailImportResult result = ImportMailboxFile(Dm, Folder, Path("in.mbx"));
    ASSERT_TRUE(result.Ok) << result.Error;
    Ids = IdsOf(Folder);
    // Four messages here would mean that the line "From now on" was taken for a separator.
    ASSERT_EQ(Ids.size(), 3u);
    // The bytes as stored are the yardstick for the exports, not the text of the constant above,
    // which also holds separators.
    for (const Integer id : Ids) Bodies.push_back(Body(id));
  }
  std::string Path(const std::string& Name) const { return Mail.Under.Folder / Name; }
  // Sorted by id, so the order is that in which the messages were stored.
  std::vector<Integer> IdsOf(Integer FolderId) {
    std::vector<Integer> ids;
    TPlixDBQuery query(&Dm.VxOrg());
    query.SetDatabaseName(Dm.VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT id FROM EmailList WHERE FolderId = " + AnsiToWide(IntToStr(FolderId)) +
                           u" ORDER BY id;");
    query.Open();
    for (; !query.GetEof(); query.Next()) ids.push_back(query.GetInteger("id"));
    return ids;
  }
  // Returns the table itself, placed on the row, and not a copy of it; read the fields before
  // looking up another row.
  TPlixDBTable& ListRow(Integer Id) {
    TPlixDBTable& list = Dm.Table("EmailList");
    EXPECT_TRUE(list.Locate("id", Variant(Id), {}));
    return list;
  }
  // Takes two steps: the list row gives BodyId, and that finds the row in EmailBody with the
  // message's bytes.
  std::string Body(Integer Id) {
    const Integer bodyId = ListRow(Id).GetInteger("BodyId");
    TPlixDBTable& bodies = Dm.Table("EmailBody");
    EXPECT_TRUE(bodies.Locate("id", Variant(bodyId), {}));
    return ReadBlobBytes(bodies, "Body");
  }

  mailtest::TMailDataModule Mail;
  // Refers into Mail and must therefore stay declared after it, since members are set up in the
  // order of declaration.
  Tdm& Dm = Mail.Dm;
  Integer Folder = 0;
  std::vector<Integer> Ids;
  std::vector<std::string> Bodies;
};

// Removes CR and LF in any mix from the end only; line ends inside the text stay and are still
// compared.
std::string WithoutLineEndsAtTheEnd(std::string Text) {
  while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n')) Text.pop_back();
  return Text;
}

TEST_F(MailExport, AMailboxAndMessageFilesPythonReadsAndTheImportTakesBack) {
  // The shown list's order; a message without a row is passed over.
  TExportRows shown;
  shown.Option = TExportRowOption::ShownRecords;
  shown.Ids = {Ids[2], 987654, Ids[0]};
  // The name asked for ends in .txt, but the mailbox is written to out.mbx: the writer puts its
  // own extension in place of the given one.
  EXPECT_EQ(ExportMailMessages(Dm, TMailExportFormat::MailBox, UTF8Decode(Path("out.txt")), shown), 2);
  const std::string box = FileBytes(Path("out.mbx"));
  EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
  // The separator has a dash where a sender could stand, and the received date of the message that
  // follows, here the third.
  const std::string separator =
      "From - " + FormatDateTime("ddd mmm dd hh:nn:ss yyyy", ListRow(Ids[2]).GetDateTime("EmailRecdDate")) + "\r\n";
  EXPECT_EQ(box.substr(0, separator.size()), separator);
  // The line above is built by the same date function as the test's expectation, so this length,
  // 33 characters, guards against a missing part in both. Only lengths are compared, not the hour.
  EXPECT_EQ(separator.size(), std::string("From - Sun Jan 07 12:00:00 2024\r\n").size()) << separator;
  EXPECT_NE(box.find("\r\n>From now on"), std::string::npos);
  EXPECT_EQ(Permissions(Path("out.mbx")), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The folder option: every message of it, one file each.
  TExportRows folder;
  folder.Option = TExportRowOption::SpecificFolder;
  folder.FolderId = Folder;
  // The name is given without an extension, and the files are still found under the .eml names
  // made below.
  EXPECT_EQ(ExportMailMessages(Dm, TMailExportFormat::EmlMessage, UTF8Decode(Path("letters")), folder), 3);
  const std::vector<WideString> names =
      MailExportFileNames(TMailExportFormat::EmlMessage, UTF8Decode(Path("letters.eml")), 3);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[1], UTF8Decode(Path("letters-2.eml")));
  EXPECT_EQ(names[2], UTF8Decode(Path("letters-3.eml")));
  // Message files hold the stored bytes unchanged; the "From " line is quoted in a mailbox only.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(FileBytes(UTF8Encode(names[i])), Bodies[i]) << i;

  int status = 0;
  std::vector<std::string> arguments = {Path("out.mbx")};
  for (const WideString& name : names) arguments.push_back(UTF8Encode(name));
  const auto blocks = PeerBlocks(RunPeer(Mail.Under.Folder.Path(), MailPeer, arguments, "UTC", status));
  ASSERT_EQ(status, 0);
  // Two blocks for the mailbox's messages, then one for each of the three files: indexes 0 and 1,
  // and 2 to 4.
  ASSERT_EQ(blocks.size(), 5u);
  std::string quoted = Bodies[0];
  // Replaces the two bytes of the CR LF before "From now" with the same CR LF and a ">", which
  // gives the first message as the mailbox holds it.
  quoted.replace(quoted.find("\r\nFrom now"), 2, "\r\n>");
  // Python's reader keeps the CR of the lines and drops the last line end.
  EXPECT_EQ(WithoutLineEndsAtTheEnd(BytesOfHex(PeerValue(blocks[0], "MSG"))), WithoutLineEndsAtTheEnd(Bodies[2]));
  EXPECT_EQ(WithoutLineEndsAtTheEnd(BytesOfHex(PeerValue(blocks[1], "MSG"))), WithoutLineEndsAtTheEnd(quoted));
  const WideString subjects[] = {u"First", u"Gr\u00fc\u00dfe", u"Third"};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(PeerText(blocks[2 + i], "SUBJECT"), subjects[i]) << i;
  // Block 3 is the second file. Python decodes its UTF-8 and gives a bare LF as the line end.
  EXPECT_EQ(PeerText(blocks[3], "TEXT"), u"K\u00f6ln is cold.\n");

  // Imported again: the same messages ("From " lines quoted in the mailbox).
  const Integer again = NewFolder(Dm, u"Again");
  TMailImportResult result = ImportMailboxFile(Dm, again, Path("out.mbx"));
  ASSERT_TRUE(result.Ok) << result.Error;
  std::vector<Integer> back = IdsOf(again);
  ASSERT_EQ(back.size(), 2u);
  // Compared by the mailbox's order, in which the third message came first.
  EXPECT_EQ(Body(back[0]), Bodies[2]);
  // The import leaves the ">" in place, so the message comes back in its quoted form and not as
  // the original.
  EXPECT_EQ(Body(back[1]), quoted);
  // With the three inbox messages and the two imported from the mailbox, these three make eight,
  // the number the export of all messages must give below.
  const Integer letters = NewFolder(Dm, u"Letters");
  for (const WideString& name : names) ASSERT_TRUE(ImportEmlFile(Dm, letters, UTF8Encode(name)).Ok);
  back = IdsOf(letters);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Body(back[i]), Bodies[i]) << i;
    // The subject is checked as decoded text, so the second one must have lost its encoded form.
    EXPECT_EQ(ListRow(back[i]).GetWideString("Subject"), subjects[i]);
  }

  // All messages; an empty choice writes an empty mailbox and no message file.
  EXPECT_EQ(ExportMailMessages(Dm, TMailExportFormat::MailBox, UTF8Decode(Path("all.mbx"))), 8);
  TExportRows none;
  // No ids are set, so the selection is empty; it must not be taken to mean all messages.
  none.Option = TExportRowOption::SelectedRecords;
  EXPECT_EQ(ExportMailMessages(Dm, TMailExportFormat::MailBox, UTF8Decode(Path("none.mbx")), none), 0);
  EXPECT_EQ(FileBytes(Path("none.mbx")), "");
  // With one file per message, no message means no file, whereas the mailbox above is created with
  // no bytes in it.
  EXPECT_EQ(ExportMailMessages(Dm, TMailExportFormat::EmlMessage, UTF8Decode(Path("none.eml")), none), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("none.eml")));
}

}  // namespace
