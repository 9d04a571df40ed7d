// Records appended from delimited files on a database of the program's
// schema: the defaults of each table, the conversions by field type, the
// contacts' lists, and one transaction for the whole import.
#include <gtest/gtest.h>

#include <cmath>

#include "CSVImportTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "tools/import/CSVImportSink.h"

namespace {

// TDateTime counts days, so 1.0 / 24 is one hour: a stamp 59 minutes off passes, one 61 minutes
// off fails. The slack lets a time stamped during the import be compared with a Now() taken before
// or after it.
bool Near(TDateTime A, TDateTime B) { return std::fabs(A - B) < 1.0 / 24; }

}  // namespace

// The first row converts in full, the second has a bad icon, and the third has a bad percentage
// and a bad date. A cell that does not convert must cost only its own value and not the row, so
// all three rows are counted.
TEST_F(CSVImportFixture, TasksTakeTheirDefaultsAndEachColumnItsFieldsType) {
  const std::string file = PythonFile(
      "tasks.csv", {{u"Subject", u"Done %", u"Due", u"Notes", u"Icon", u"Unknown", u"Left out"},
                    {u"Caf\u00e9 \u20ac", u"50", u"2024-01-05", u"first\r\nnote", u"7", u"u", u"x"},
                    {u"Second", u"12.5", u"2024-01-05 10:00:00", u"", u"x", u"u", u"x"},
                    {u"Third", u"abc", u"not a date", u"n", u"", u"u", u"x"}});
  // The last list has one entry per file column: the 1-based place of its field in the list before
  // it, or 0 to leave the column out. Here column 6 goes to NoSuchField, which must not stop the
  // import, and column 7 is dropped.
  const TCSVImportTarget target = Target("TaskEvents",
                                         {{"Subject", u"Subject"},
                                          {"PercentComplete", u"% Complete"},
                                          {"DueDate", u"Due Date"},
                                          {"Notes", u"Notes"},
                                          {"IconIndex", u"Icon"},
                                          {"NoSuchField", u"Nothing"}},
                                         {1, 2, 3, 4, 5, 6, 0});
  const TDateTime before = Now();
  EXPECT_EQ(ImportCSVRecords(Dm(), target, u",", file, nullptr), 3);

  EXPECT_EQ(Marked, std::vector<AnsiString>{"TaskEvents"});
  const std::vector<Integer> ids = IndexedIds();
  // The loop below indexes ids by row, so a shorter list has to end the test here. Ids and
  // expected rows pair by position, which also requires the records to be indexed in file order.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(FolderItems(FolderId), 3);
  EXPECT_EQ(Dm().CountFolderItems("TaskEvents", FolderId), 3);

  // Cells that do not convert read back as 0: the icon "x", the percentage "abc" and the due date
  // "not a date". Ten o'clock is ten of 24 hours, hence the 10.0 / 24 added to the day.
  const struct {
    WideString Subject;
    Double Percent;
    TDateTime Due;
    WideString Notes;
    Integer Icon;
  } expected[] = {
      {u"Caf\u00e9 \u20ac", 50, EncodeDate(2024, 1, 5), u"first\r\nnote", 7},
      {u"Second", 12.5, EncodeDate(2024, 1, 5) + 10.0 / 24, u"", 0},
      {u"Third", 0, 0, u"n", 0},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TPlixDBTable& t = Row("TaskEvents", ids[i]);
    EXPECT_EQ(t.GetWideString("Subject"), expected[i].Subject);
    EXPECT_DOUBLE_EQ(t.GetFloat("PercentComplete"), expected[i].Percent);
    // A fraction such as 10/24 has no exact binary form, so dates are compared within 1e-6 of a
    // day, which is less than a tenth of a second.
    EXPECT_NEAR(t.GetDateTime("DueDate"), expected[i].Due, 1e-6);
    EXPECT_EQ(t.GetWideMemo("Notes"), expected[i].Notes);
    EXPECT_EQ(t.GetInteger("IconIndex"), expected[i].Icon);
    EXPECT_EQ(t.GetInteger("FolderId"), FolderId);
    EXPECT_EQ(t.GetWideString("Status"), u"Not Started");
    // The float field holds the colour as a signed number: 0xFF000005 cast to a 32-bit Integer is
    // -16777211, while the unsigned 4278190085 would not match. FontColor is read as unsigned and
    // needs no cast.
    EXPECT_DOUBLE_EQ(t.GetFloat("BackColor"), static_cast<Integer>(0xFF000005u));
    EXPECT_EQ(t.GetCardinal("FontColor"), 0xFF000008u);
    EXPECT_EQ(t.GetInteger("FontSize"), 8);
    EXPECT_EQ(t.GetWideString("Priority"), u"Normal");
    EXPECT_EQ(t.GetWideString("EventTypeName"), u"Normal");
    EXPECT_FALSE(t.GetBoolean("Done"));
    EXPECT_EQ(t.GetDateTime("StartDate"), 0);
    EXPECT_TRUE(Near(t.GetDateTime("CreatedOn"), before));
  }
}

// Each case imports one record into its table, then its Check reads that row back, so covering
// another table takes only another entry.
TEST_F(CSVImportFixture, EveryTableTakesTheDefaultsOfItsOwn) {
  const struct {
    const char* Table;
    const char* Field;
    WideString Cell;
    std::function<void(TPlixDBTable&)> Check;
    bool Indexed;
  } cases[] = {
      {"FinanceTrans", "GrossAmount", u"12.5",
       [](TPlixDBTable& t) {
         EXPECT_DOUBLE_EQ(t.GetFloat("GrossAmount"), 12.5);
         EXPECT_EQ(t.GetInteger("TransType"), 0);
         EXPECT_TRUE(Near(t.GetDateTime("CreationDate"), Now()));
       },
       true},
      {"Vault", "Password", u"secret",
       [](TPlixDBTable& t) {
         EXPECT_EQ(t.GetWideString("Password"), u"secret");
         EXPECT_EQ(t.GetInteger("ItemType"), 0);
         EXPECT_TRUE(Near(t.GetDateTime("CreationDate"), Now()));
       },
       false},
      {"Bookmarks", "URL", u"https://example.org/",
       [](TPlixDBTable& t) {
         EXPECT_EQ(t.GetWideString("URL"), u"https://example.org/");
         EXPECT_TRUE(Near(t.GetDateTime("CreationDate"), Now()));
       },
       true},
      {"Resources", "Caption", u"Room 1",
       [](TPlixDBTable& t) {
         EXPECT_EQ(t.GetWideString("Caption"), u"Room 1");
         EXPECT_TRUE(Near(t.GetDateTime("CreationDate"), Now()));
       },
       true},
      {"DayViewEvents", "Subject", u"Meeting",
       [](TPlixDBTable& t) {
         EXPECT_EQ(t.GetWideString("Subject"), u"Meeting");
         EXPECT_EQ(t.GetWideString("ResourceID"), u"RES-1");
         // FolderId stays 0 and the event carries the target's ResourceId instead, yet the item
         // count of the target folder still rises by one, as the loop below expects.
         EXPECT_EQ(t.GetInteger("FolderId"), 0);
         EXPECT_EQ(t.GetInteger("Options"), 2);
         EXPECT_EQ(t.GetInteger("RecurrenceIdNum"), -1);
         EXPECT_EQ(t.GetInteger("ParentID"), -2);
         EXPECT_TRUE(Near(t.GetDateTime("CreatedOn"), Now()));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    // Both lists belong to the fixture and outlive a pass, so they are emptied to let the checks
    // below see this table's import alone.
    Marked.clear();
    Indexed.clear();
    const std::string file = PythonFile(std::string(c.Table) + ".csv", {{u"Value", u"Other"}, {c.Cell, u"o"}});
    TCSVImportTarget target = Target(c.Table, {{c.Field, u"Value"}}, {1, 0});
    target.ResourceId = u"RES-1";
    // All cases share one folder, so its count carries over from table to table and only the rise
    // by one can be checked.
    const Integer before = FolderItems(FolderId);
    ASSERT_EQ(ImportCSVRecords(Dm(), target, u",", file, nullptr), 1);
    EXPECT_EQ(FolderItems(FolderId), before + 1);
    EXPECT_EQ(Marked, std::vector<AnsiString>{c.Table});
    // The id comes from the table's own counter because a Vault import leaves Indexed empty.
    const Integer id = static_cast<Integer>(Dm().Table(c.Table).GetLastAutoInc("id"));
    c.Check(Row(c.Table, id));
    // The vault's passwords never reach the full-text index.
    EXPECT_EQ(Indexed.size(), c.Indexed ? 1u : 0u);
  }
}

TEST_F(CSVImportFixture, ContactsCollectTheirListsAndAreFiledByName) {
  const std::string file =
      PythonFile("contacts.csv", {{u"First", u"Last", u"Company", u"Home", u"Work", u"Mail", u"Birthday", u"Note"},
                                  {u"Ann", u" Lee ", u"Acme", u"", u"555-2", u"ann@example.org", u"2001-02-03", u"n1"},
                                  {u"", u"", u" Acme Ltd ", u"555-3", u"555-4", u"", u"", u""}});
  // No captions are given here, so the labels expected in the lists, such as Work and Mail, can
  // only come from the file's header row.
  const TCSVImportTarget target = Target("Contacts",
                                         {{"FirstName"},
                                          {"LastName"},
                                          {"CompanyName"},
                                          {"PrimaryTelephoneNumber"},
                                          {"TelephoneNumbers"},
                                          {"EmailAddresses"},
                                          {"Birthday"},
                                          {"ExtraFields"}},
                                         {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(ImportCSVRecords(Dm(), target, u",", file, nullptr), 2);
  EXPECT_EQ(Marked, std::vector<AnsiString>{"Contacts"});
  ASSERT_EQ(Indexed.size(), 2u);
  EXPECT_EQ(FolderItems(FolderId), 2);

  TPlixDBTable& first = Row("Contacts", Indexed[0].second);
  EXPECT_EQ(first.GetInteger("Folder"), FolderId);
  // FileAs uses trimmed names, last name first. FullName keeps the blank that leads the cell " Lee
  // " beside the joining one, hence two spaces inside "Ann  Lee".
  EXPECT_EQ(first.GetWideString("FileAs"), u"Lee Ann");
  EXPECT_EQ(first.GetWideString("FullName"), u"Ann  Lee");
  // The empty Home cell adds no line, and the primary number falls to the first one present, 555-2
  // from Work, although the primary field itself was mapped to Home.
  EXPECT_EQ(first.GetWideMemo("TelephoneNumbers"), u"Work\t555-2\r\n");
  EXPECT_EQ(first.GetWideString("PrimaryTelephoneNumber"), u"555-2");
  EXPECT_EQ(first.GetWideMemo("EmailAddresses"), u"Mail\tann@example.org\r\n");
  EXPECT_EQ(first.GetWideString("PrimaryEmailAddress"), u"ann@example.org");
  EXPECT_EQ(first.GetWideMemo("ExtraFields"), u"Note\tn1\r\n");
  EXPECT_EQ(first.GetWideMemo("URLs"), u"");
  // This value must be taken before the next Row call: first and second refer to the same table
  // object, so a later read through first would give the second contact's EntryID.
  const WideString firstEntry = first.GetWideString("EntryID");
  EXPECT_EQ(firstEntry.size(), 36u);
  EXPECT_NEAR(first.GetDateTime("Birthday"), EncodeDate(2001, 2, 3), 1e-6);

  // The same table object, now on the second row.
  TPlixDBTable& second = Row("Contacts", Indexed[1].second);
  // With both names empty the contact is filed under its trimmed company name, and FullName stays
  // empty.
  EXPECT_EQ(second.GetWideString("FileAs"), u"Acme Ltd");
  EXPECT_EQ(second.GetWideString("FullName"), u"");
  // Lines follow the order of the file's columns, and the first number also becomes the primary
  // one.
  EXPECT_EQ(second.GetWideMemo("TelephoneNumbers"), u"Home\t555-3\r\nWork\t555-4\r\n");
  EXPECT_EQ(second.GetWideString("PrimaryTelephoneNumber"), u"555-3");
  EXPECT_NE(second.GetWideString("EntryID"), firstEntry);
}

TEST_F(CSVImportFixture, AnErrorInTheFileImportsNothing) {
  // Three good rows, then a quote that never closes and runs past the
  // largest field.
  std::string bytes = "Subject\r\none\r\ntwo\r\nthree\r\n\"";
  // One unit over the limit is enough to fail, and the failure comes only after three good records
  // have been read.
  bytes.append(TDelimitedTextReader::MaxFieldUnits + 1, 'x');
  const std::string file = Under.Folder / "broken.csv";
  WriteFile(file, bytes);
  const TCSVImportTarget target = Target("TaskEvents", {{"Subject"}}, {1});
  EXPECT_THROW(ImportCSVRecords(Dm(), target, u",", file, nullptr), EDelimitedTextError);
  // The records read before the error must be gone again, and the folder count, the marks and the
  // index must show no trace of them.
  EXPECT_EQ(Dm().CountFolderItems("TaskEvents", FolderId), 0);
  EXPECT_EQ(FolderItems(FolderId), 0);
  EXPECT_TRUE(Marked.empty());
  EXPECT_TRUE(Indexed.empty());
  // The same file mended imports once, with nothing doubled.
  WriteFile(file, "Subject\r\none\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(ImportCSVRecords(Dm(), target, u",", file, nullptr), 3);
  // Had the failed attempt left its three rows behind, this count would be 6.
  EXPECT_EQ(Dm().CountFolderItems("TaskEvents", FolderId), 3);
}

TEST_F(CSVImportFixture, ATableOutsideTheImportsGetsNothing) {
  const std::string file = PythonFile("mail.csv", {{u"Subject"}, {u"x"}});
  // An unsupported table is reported by a result of 0 rather than by an exception, even though the
  // file holds a record.
  EXPECT_EQ(ImportCSVRecords(Dm(), Target("EmailList", {{"Subject"}}, {1}), u",", file, nullptr), 0);
  EXPECT_EQ(Dm().CountFolderItems("EmailList", FolderId), 0);
  EXPECT_TRUE(Marked.empty());
}

TEST(CSVConversions, TakeTheProgramsFormatsAndIsoDates) {
  const TDateTime jan5 = EncodeDate(2024, 1, 5);
  // Each text goes through all three conversions: "42" is an integer and a float, "12.5" only a
  // float, and month 13 is refused as a date. The DateToStr entry is built at run time, so it
  // follows whatever date format is set. Zeros beside a false flag are fillers.
  const struct {
    WideString Text;
    bool IsInteger;
    Integer Integer;
    bool IsFloat;
    Double Float;
    bool IsDate;
    TDateTime Date;
  } cases[] = {
      {u"42", true, 42, true, 42, false, 0},
      {u" -7 ", true, -7, true, -7, false, 0},
      {u"12.5", false, 0, true, 12.5, false, 0},
      {u"abc", false, 0, false, 0, false, 0},
      {u"", false, 0, false, 0, false, 0},
      {u"2024-01-05", false, 0, false, 0, true, jan5},
      {u"2024-01-05 10:00:00", false, 0, false, 0, true, jan5 + 10.0 / 24},
      {u"2024-01-05T10:30", false, 0, false, 0, true, jan5 + 10.5 / 24},
      {u"2024-13-05", false, 0, false, 0, false, 0},
      {UTF8Decode(DateToStr(jan5)), false, 0, false, 0, true, jan5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UTF8Encode(c.Text));
    Integer i = 0;
    Double f = 0;
    TDateTime d = 0;
    EXPECT_EQ(CSVTextToInteger(c.Text, i), c.IsInteger);
    // The value is compared only where success is expected, so what a failed conversion leaves in
    // its output is not fixed by this test.
    if (c.IsInteger) EXPECT_EQ(i, c.Integer);
    EXPECT_EQ(CSVTextToFloat(c.Text, f), c.IsFloat);
    if (c.IsFloat) EXPECT_DOUBLE_EQ(f, c.Float);
    EXPECT_EQ(CSVTextToDateTime(c.Text, d), c.IsDate);
    if (c.IsDate) EXPECT_NEAR(d, c.Date, 1e-6);
  }
}
