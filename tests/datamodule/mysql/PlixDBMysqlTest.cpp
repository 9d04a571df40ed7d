// The data layer's server back end against the MariaDB test server: the
// column list from DESCRIBE, the record work's own statements, value
// literals, texts, queries and what a rejected statement leaves behind.
// What the layer writes is read back with the mariadb command-line client.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datamodule/PlixDBMysql.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Kernel.h"
#include "tests/datamodule/mysql/ServerBackEnd.h"

namespace {

// Each test gets a newly created Items table and a Table object already described from it. Admin
// works past the data layer, so what the layer wrote is checked by an independent reader.
class PlixDBMysqlTest : public ::testing::Test {
protected:
  void SetUp() override {
    BackEnd = std::make_unique<TServerBackEnd>(TestDatabaseName());
    // A fatal failure here makes the test framework skip the test body, so no test runs without a
    // connection.
    ASSERT_TRUE(BackEnd->Database().GetConnected()) << BackEnd->Database().MySQLClient()->LastError();
    BackEnd->CreateItems();
    Table = MakeTable("Items");
  }
  void TearDown() override {
    // The table holds a pointer to the database inside BackEnd, so it has to go first.
    Table.reset();
    BackEnd.reset();
  }

  std::unique_ptr<TPlixDBTable> MakeTable(const AnsiString& Name) {
    auto table = std::make_unique<TPlixDBTable>(&Db(), false, Name);
    // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(table->DescribeServerTable()) << Db().LastServerError();
    return table;
  }
  TPlixDB& Db() { return BackEnd->Database(); }
  std::string Admin(const std::string& SQL) { return BackEnd->Admin(SQL); }
  // One value read by the admin account, without its line break.
  std::string AdminValue(const std::string& SQL) {
    std::string text = Admin(SQL);
    // Just the last line break goes, so a result of several rows keeps the breaks between them.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  Integer Count() { return std::stoi(AdminValue("SELECT COUNT(*) FROM Items")); }

  std::unique_ptr<TServerBackEnd> BackEnd;
  std::unique_ptr<TPlixDBTable> Table;
};

// ---- the column list ------------------------------------------------------------------

TEST_F(PlixDBMysqlTest, DescribeTypesTheColumnsByTheServersTypeTexts) {
  Admin("CREATE TABLE Kinds (a INT, b TINYINT(1), c DOUBLE, e DATETIME, f VARCHAR(20), g CHAR(5), h TEXT, "
        "i MEDIUMTEXT, j LONGBLOB, k BLOB, l MEDIUMBLOB, m INT UNSIGNED, n DATE, o FLOAT, p TINYINT, q LONGTEXT, "
        "id INT AUTO_INCREMENT PRIMARY KEY)");
  auto kinds = MakeTable("Kinds");
  // The order is that of the CREATE TABLE, since the fields are compared by index. Close relatives
  // differ: FLOAT is known but DOUBLE is not, DATETIME but not DATE, BLOB and MEDIUMBLOB but not
  // LONGBLOB, TEXT and MEDIUMTEXT but not LONGTEXT.
  const std::vector<std::pair<std::string, TFieldType>> expected = {
      {"a", ftInteger},  {"b", ftUnknown}, {"c", ftUnknown}, {"e", ftDateTime}, {"f", ftWideString},
      {"g", ftWideString}, {"h", ftString}, {"i", ftString}, {"j", ftUnknown}, {"k", ftBlob},
      {"l", ftBlob},     {"m", ftInteger}, {"n", ftUnknown}, {"o", ftFloat},    {"p", ftUnknown},
      {"q", ftUnknown},  {"id", ftInteger}};
  // Fatal on purpose, as the loop below indexes RowFields by the expected list.
  ASSERT_EQ(kinds->RowFields().size(), expected.size());
  for (size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(expected[n].first);
    EXPECT_EQ(kinds->RowFields()[n]->FieldName(), expected[n].first);
    EXPECT_EQ(kinds->RowFields()[n]->DataType(), expected[n].second);
    // Asked in upper case although the columns were created in lower case: looking up a field by
    // name ignores case.
    EXPECT_EQ(kinds->GetFieldDataType(AnsiString(UpperCase(expected[n].first))), expected[n].second);
  }
  EXPECT_EQ(kinds->BackEnd(), pdbMySQL);
  EXPECT_TRUE(kinds->GetActive());
  EXPECT_TRUE(kinds->FieldExists("J"));
  EXPECT_FALSE(kinds->FieldExists("z"));
}

TEST_F(PlixDBMysqlTest, DescribeFailsWithoutAClientOrATable) {
  TPlixDB noClient("NoClient");
  TPlixDBTable orphan(&noClient, false, "Items");
  EXPECT_FALSE(orphan.DescribeServerTable());
  // The failed describe still leaves the table marked as a server table, but not active.
  EXPECT_EQ(orphan.BackEnd(), pdbMySQL);
  EXPECT_FALSE(orphan.GetActive());

  TPlixDBTable missing(&Db(), false, "Missing");
  EXPECT_FALSE(missing.DescribeServerTable());
  EXPECT_TRUE(missing.RowFields().empty());
  // rfind with position 0 tests for a beginning. The rest is the server's own wording and names
  // the schema, so it is left out of the comparison; 1146 is the error for a table that does not
  // exist.
  EXPECT_EQ(Db().LastServerError().rfind("DESCRIBE on Missing (error 1146): ", 0), 0u) << Db().LastServerError();
}

// ---- record work -------------------------------------------------------------------------

TEST_F(PlixDBMysqlTest, ANewTableObjectInsertsAndTakesTheServersId) {
  // Two rows are there already, so the new row's id has to be taken from the server and cannot be
  // guessed from an empty table.
  Admin("INSERT INTO Items (Code) VALUES ('before'), ('before')");
  // A new table object starts in insert state, so the fields can be set and posted without Append.
  EXPECT_EQ(Table->EditState(), TPlixDBTable::esInsert);
  Table->SetString("Code", "first");
  Table->SetInteger("Qty", 7);
  Table->Post();
  EXPECT_EQ(Table->EditState(), TPlixDBTable::esBrowse);
  const std::string id = AdminValue("SELECT MAX(id) FROM Items");
  EXPECT_EQ(std::to_string(Table->GetLastAutoInc("ignored")), id);
  EXPECT_EQ(std::to_string(Table->LastInsertId()), id);
  EXPECT_EQ(std::to_string(Table->GetInteger("id")), id);
  EXPECT_EQ(AdminValue("SELECT CONCAT(Code, '/', Qty, '/', IFNULL(Name, 'null')) FROM Items WHERE id = " + id),
            "first/7/null");
  // In browse state a further Post sends nothing.
  Table->SetString("Code", "again");
  Table->Post();
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Db().LastServerError(), "");
}

TEST_F(PlixDBMysqlTest, AnUpdateNeedsAnIdOfZeroOrMore) {
  Admin("CREATE TABLE NoId (Code VARCHAR(20)); INSERT INTO NoId VALUES ('kept')");
  Admin("INSERT INTO Items (id, Code) VALUES (1, 'kept')");
  auto noId = MakeTable("NoId");
  noId->Edit();
  noId->SetString("Code", "changed");
  // Without an id column there is nothing to name the row by, so Post leaves the table alone and
  // still returns to browse state. An UPDATE without a condition would change every row.
  noId->Post();
  EXPECT_EQ(noId->EditState(), TPlixDBTable::esBrowse);
  EXPECT_EQ(AdminValue("SELECT Code FROM NoId"), "kept");

  ASSERT_TRUE(Table->Locate("id", Variant(1), {}));
  Table->Edit();
  // The id is overwritten after the row was found, so Post sees -1 and writes nothing. The next
  // Locate reads the row again, and the same change with id 1 goes through.
  Table->SetInteger("id", -1);
  Table->SetString("Code", "changed");
  Table->Post();
  EXPECT_EQ(AdminValue("SELECT Code FROM Items"), "kept");

  ASSERT_TRUE(Table->Locate("id", Variant(1), {}));
  Table->Edit();
  Table->SetString("Code", "changed");
  Table->Post();
  EXPECT_EQ(AdminValue("SELECT Code FROM Items"), "changed");
  // The two posts that wrote nothing left no error either, so they were skipped and not rejected.
  EXPECT_EQ(Db().LastServerError(), "");
}

TEST_F(PlixDBMysqlTest, APostWithoutChangesIsRejectedAndNoted) {
  std::vector<AnsiString> noted;
  Db().OnServerError = [&](const AnsiString& Text) { noted.push_back(Text); };
  const Integer before = Table->LastInsertId();
  // No field is changed between Append and Post, so the INSERT has nothing to set and the server
  // answers with a syntax error, 1064. The edit state ends all the same, and the last id stays
  // what it was.
  Table->Append();
  Table->Post();
  EXPECT_EQ(Table->EditState(), TPlixDBTable::esBrowse);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Table->LastInsertId(), before);
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0], Db().LastServerError());
  EXPECT_EQ(noted[0].rfind("INSERT on Items (error 1064): ", 0), 0u) << noted[0];
}

// The server echoes the statement around a syntax error; the note keeps
// the kind and the error but neither the statement nor its values.
TEST_F(PlixDBMysqlTest, ARejectedStatementIsNotedWithoutItsValues) {
  TPlixDBQuery query(&Db());
  query.GetSQL().SetText(u"SELECT 1 FRM Items WHERE Code = :Secret");
  // The value holds both kinds of quote, so a note that merely cut the echoed text at the next
  // quote would still show part of it.
  query.ParamByName("Secret")->SetAsString("S3cret'\"pw");
  query.Open();
  EXPECT_TRUE(query.GetEof());
  const AnsiString note = Db().LastServerError();
  EXPECT_EQ(note.rfind("SELECT (error 1064): You have an error in your SQL syntax", 0), 0u) << note;
  EXPECT_EQ(note.find("S3cret"), AnsiString::npos) << note;
  EXPECT_EQ(note.find("FRM"), AnsiString::npos) << note;

  Table->Append();
  // 26 characters are more than the column takes. The server's message quotes the column name, and
  // the note shows dots in its place.
  Table->SetString("Code", "S3cret-too-long-for-twenty");
  Table->Post();
  EXPECT_EQ(Db().LastServerError().rfind("INSERT on Items (error 1406): Data too long for column '...' at row 1", 0),
            0u)
      << Db().LastServerError();
  EXPECT_EQ(Count(), 0);
}

TEST_F(PlixDBMysqlTest, LocateUsesAConnectionOfItsOwn) {
  // seq_1_to_3000 is a virtual table of MariaDB's sequence engine with one row for each number, so
  // Code c2500 gets id 2500.
  Admin("INSERT INTO Items (Code) SELECT CONCAT('c', seq) FROM seq_1_to_3000");
  TPlixDBQuery stream(&Db());
  stream.GetSQL().SetText(u"SELECT Code FROM Items ORDER BY id");
  // The result is left partly read while Locate and LocateAndDelete run below. On a shared
  // connection their statements would collide with the rows still waiting.
  stream.ExecSQL();
  ASSERT_FALSE(stream.GetEof()) << Db().LastServerError();
  EXPECT_EQ(stream.GetString("Code"), "c1");
  Integer rows = 1;
  stream.Next();
  ++rows;
  ASSERT_TRUE(Table->Locate("Code", Variant(AnsiString("c2500")), {}));
  EXPECT_EQ(Table->GetInteger("id"), 2500);
  EXPECT_TRUE(Table->LocateAndDelete("Code", Variant(AnsiString("c3000")), {}));
  // Two rows are counted by now and the loop adds the other 2998. The reader still gets c3000, as
  // its SELECT ran before the delete, while the table is down to 2999 rows.
  for (stream.Next(); !stream.GetEof(); stream.Next()) ++rows;
  EXPECT_EQ(rows, 3000);
  EXPECT_EQ(Count(), 2999);
}

TEST_F(PlixDBMysqlTest, LocateFillsTheRowAndClearsItWhenNothingIsFound) {
  Admin("INSERT INTO Items (id, Code, Qty, Name, Notes) VALUES (5, 'full', 3, 'n', 'memo'), (6, '', NULL, NULL, NULL)");
  ASSERT_TRUE(Table->Locate("id", Variant(5), {}));
  Table->Edit();
  EXPECT_EQ(Table->GetString("Code"), "full");
  EXPECT_EQ(Table->GetInteger("Qty"), 3);
  Table->SetString("Name", "changed");
  // A row with NULL and empty columns leaves those fields without value.
  ASSERT_TRUE(Table->Locate("id", Variant(AnsiString("6")), {}));
  EXPECT_EQ(Table->EditState(), TPlixDBTable::esEdit);
  // Code is an empty text on the server and the others are NULL; after loading, the two cannot be
  // told apart.
  for (const char* name : {"Code", "Qty", "Name", "Notes", "Stamp"}) {
    SCOPED_TRACE(name);
    const auto& fields = Table->RowFields();
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f->FieldName() == name; });
    ASSERT_NE(it, fields.end());
    EXPECT_FALSE((*it)->HasValue());
    EXPECT_FALSE((*it)->Changed());
  }
  EXPECT_EQ(Table->GetString("Qty"), "");
  EXPECT_EQ(Table->GetInteger("Qty"), 0);
  EXPECT_EQ(Table->GetDateTime("Stamp"), 0);
  EXPECT_FALSE(Table->Locate("id", Variant(7), {}));
  // A failed Locate does not leave the previous row behind, so code that ignores its result reads
  // empty fields and not those of row 6.
  for (const auto& field : Table->RowFields()) EXPECT_FALSE(field->HasValue()) << field->FieldName();
}

TEST_F(PlixDBMysqlTest, LocateAndDeleteIsTrueWhenTheServerAccepts) {
  Admin("INSERT INTO Items (id, Code) VALUES (1, 'a'), (2, 'b')");
  EXPECT_TRUE(Table->LocateAndDelete("id", Variant(1), {}));
  // No row has id 9, yet the result is true: it says that the server accepted the DELETE, not that
  // a row went away. Only a rejected statement, as with the unknown column, gives false.
  EXPECT_TRUE(Table->LocateAndDelete("id", Variant(9), {}));
  EXPECT_FALSE(Table->LocateAndDelete("NoSuchColumn", Variant(2), {}));
  EXPECT_EQ(Db().LastServerError().rfind("DELETE on Items (error 1054): ", 0), 0u) << Db().LastServerError();
  EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(Code) FROM Items"), "b");
  // Without a connected client nothing is asked.
  TPlixDB idle("Idle");
  // This names the schema but does not connect, so both calls below return false without reaching
  // a server.
  idle.OpenMySQL(BackEnd->Schema());
  TPlixDBTable table(&idle, false, "Items");
  EXPECT_FALSE(table.LocateAndDelete("id", Variant(2), {}));
  EXPECT_FALSE(table.Locate("id", Variant(2), {}));
}

// The tick source is a plain function pointer, which a capturing lambda cannot become, so the time
// lives outside the test.
Cardinal TestTicks = 0;
Cardinal TestTickCount() { return TestTicks; }

TEST_F(PlixDBMysqlTest, TheServerCountsATableAtMostEveryThirtySeconds) {
  // The destructor puts the real tick source back however the test ends; otherwise later tests
  // would run on the frozen clock.
  struct TRestore {
    ~TRestore() { SetTickCountSource(nullptr); }
  } restore;
  SetTickCountSource(&TestTickCount);
  // The count is renewed only when more than 30000 ms have passed. 30000 - 0 is not enough, 30001
  // is. From there 60001 - 30001 = 30000 is again too little, and 60002 gives 30001.
  TestTicks = 30000;
  Admin("INSERT INTO Items (Code) VALUES ('a')");
  EXPECT_EQ(Table->GetRecordCount(), 0);  // not yet 30 s after tick 0
  TestTicks = 30001;
  EXPECT_EQ(Table->GetRecordCount(), 1);
  EXPECT_EQ(Table->LastCountTick(), 30001u);
  Admin("INSERT INTO Items (Code) VALUES ('b')");
  TestTicks = 60001;
  EXPECT_EQ(Table->GetRecordCount(), 1);
  EXPECT_EQ(Table->CachedRecordCount(), 1);
  TestTicks = 60002;
  EXPECT_EQ(Table->GetRecordCount(), 2);
  // A failed count keeps the last one.
  Admin("RENAME TABLE Items TO Items2");
  // 100000 - 60002 = 39998, so a new count is really tried. It fails because the table has been
  // renamed, and the 2 from before is returned.
  TestTicks = 100000;
  EXPECT_EQ(Table->GetRecordCount(), 2);
  EXPECT_EQ(Db().LastServerError().rfind("SELECT count on Items (error 1146)", 0), 0u) << Db().LastServerError();
}

// ---- value literals and texts -------------------------------------------------------------

// The escaping the client library documents for a quoted literal.
std::string Escaped(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\x1a': out += "\\Z"; break;
      default: out += c;
    }
  }
  return out;
}

TEST_F(PlixDBMysqlTest, SpecialCharactersRoundTripThroughPostLocateAndParameters) {
  // The texts with a NUL inside carry their length, because a string built from the bare literal
  // would end at the NUL.
  const std::vector<std::string> values = {
      "back\\slash", "double\"quote", "single'quote", std::string("nul\0byte", 8), "line\nfeed",
      "carriage\rreturn", "ctrl\x1az", std::string("\\\"'\0\n\r\x1a", 7), "\\", "ends with \\"};
  for (const std::string& value : values) {
    SCOPED_TRACE(TMysqlTestServer::Hex(value));
    // Clears what a failed round may have left, so that the query below reads exactly one row.
    Admin("DELETE FROM Items");
    Table->Append();
    Table->SetString("Code", value);
    Table->Post();
    // Compared in hex, since the client's text output could escape or break lines at some of these
    // bytes.
    EXPECT_EQ(AdminValue("SELECT HEX(Code) FROM Items"), TMysqlTestServer::Hex(value)) << Db().LastServerError();

    // Locate takes the value as it is, except a backslash before a double
    // quote; a value holding that pair is found through the delete.
    if (value.find("\\\"") == std::string::npos) {
      ASSERT_TRUE(Table->Locate("Code", Variant(AnsiString(value)), {})) << Db().LastServerError();
      const auto& fields = Table->RowFields();
      const auto code = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f->FieldName() == "Code"; });
      // Compares the field's raw bytes with their size, so that whatever follows a NUL is checked
      // too.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>((*code)->Data()), (*code)->Size()), value);
    }

    TPlixDBQuery query(&Db());
    query.GetSQL().SetText(u"SELECT HEX(:v) AS h, COUNT(*) AS n FROM Items WHERE Code = :v");
    query.ParamByName("v")->SetAsString(value);
    // The name occurs twice and both places are filled. The line break at the end comes from the
    // statement being kept as a list of lines.
    EXPECT_EQ(query.SubstitutedSQL(), "SELECT HEX(\"" + Escaped(value) + "\") AS h, COUNT(*) AS n FROM Items WHERE Code = \"" +
                                          Escaped(value) + "\"\r\n");
    EXPECT_EQ(Db().MySQLClient()->EscapeString(value), Escaped(value));
    query.Open();
    EXPECT_EQ(query.GetString("h"), TMysqlTestServer::Hex(value));
    EXPECT_EQ(query.GetInteger("n"), 1);
    EXPECT_TRUE(Table->LocateAndDelete("Code", Variant(AnsiString(value)), {}));
    // The delete returns true even when no row matches, so the count is what proves that the value
    // was found.
    EXPECT_EQ(Count(), 0);
  }
}

TEST_F(PlixDBMysqlTest, LocateTakesABackslashBeforeADoubleQuoteAway) {
  Admin("INSERT INTO Items (Code) VALUES ('say \"hi\"')");
  // Looks for the text with a backslash before each quote, which the stored row does not have;
  // Locate drops them and finds it.
  EXPECT_TRUE(Table->Locate("Code", Variant(AnsiString("say \\\"hi\\\"")), {}));
  EXPECT_EQ(Table->GetString("Code"), "say \"hi\"");
  // The delete takes the value as it stands, which no row has.
  EXPECT_TRUE(Table->LocateAndDelete("Code", Variant(AnsiString("say \\\"hi\\\"")), {}));
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(Table->LocateAndDelete("Code", Variant(AnsiString("say \"hi\"")), {}));
  EXPECT_EQ(Count(), 0);
}

TEST_F(PlixDBMysqlTest, ABlobOfEveryByteRoundTripsThroughTheStreams) {
  std::string bytes;
  for (int n = 0; n < 256; ++n) bytes += static_cast<char>(n);
  TMemoryStream source;
  source.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  Table->Append();
  // The stream stands at its end after the writing and is not rewound here, so the load has to
  // take its content from the start. The column name is again matched without regard to case.
  Table->LoadBlobFromStream("picture", &source);
  Table->SetString("Code", "blob");
  Table->Post();
  EXPECT_EQ(AdminValue("SELECT HEX(Picture) FROM Items"), TMysqlTestServer::Hex(bytes)) << Db().LastServerError();

  auto reader = MakeTable("Items");
  ASSERT_TRUE(reader->Locate("Code", Variant(AnsiString("blob")), {}));
  auto stream = reader->CreateBlobStream("Picture", TPlixDBTable::bsRead);
  ASSERT_EQ(stream->Size(), 256);
  EXPECT_EQ(stream->Position(), 0);
  std::string read(256, '\0');
  stream->ReadBuffer(read.data(), 256);
  EXPECT_EQ(read, bytes);
  // A stream for writing starts empty even though the row has a picture, and an unknown column
  // gives an empty stream instead of null.
  EXPECT_EQ(reader->CreateBlobStream("Picture", TPlixDBTable::bsWrite)->Size(), 0);
  EXPECT_EQ(reader->CreateBlobStream("NoSuchColumn", TPlixDBTable::bsRead)->Size(), 0);

  TPlixDBQuery query(&Db());
  query.GetSQL().SetText(u"SELECT Picture FROM Items");
  query.Open();
  auto fromQuery = query.CreateBlobStream("picture", TPlixDBQuery::bsRead);
  ASSERT_EQ(fromQuery->Size(), 256);
  fromQuery->ReadBuffer(read.data(), 256);
  EXPECT_EQ(read, bytes);

  // An empty stream, or none, leaves no value: the blob is written empty.
  reader->Edit();
  TMemoryStream empty;
  reader->LoadBlobFromStream("Picture", &empty);
  reader->Post();
  // The brackets tell an empty blob from NULL: CONCAT with a NULL argument gives NULL, while an
  // empty value gives [].
  EXPECT_EQ(AdminValue("SELECT CONCAT('[', HEX(Picture), ']') FROM Items"), "[]");
  // Edit clears the changed marks left by the post, so the mark seen after the next load comes
  // from that load alone.
  reader->Edit();
  const auto& fields = reader->RowFields();
  const auto picture = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f->FieldName() == "Picture"; });
  EXPECT_FALSE((*picture)->Changed());
  reader->LoadBlobFromStream("Picture", nullptr);
  EXPECT_TRUE((*picture)->Changed());
  EXPECT_FALSE((*picture)->HasValue());
}

TEST_F(PlixDBMysqlTest, WideTextTravelsAsUtf8) {
  const WideString text = u"Gr\u00fc\u00dfe \u6771\u4eac";
  Table->SetWideString("Name", text);
  Table->SetWideMemo("Notes", text + u"\r\n" + text);
  Table->Post();
  // The literal is split before the e because a hex escape takes every hex digit that follows; in
  // one piece, 9F and e would be read as a single number.
  EXPECT_EQ(AdminValue("SELECT Name FROM Items"), "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC");
  // The hex is worked out on the server, so this checks the stored bytes even if the client
  // converted its text output.
  EXPECT_EQ(AdminValue("SELECT HEX(Name) FROM Items"), TMysqlTestServer::Hex("Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC"));
  auto reader = MakeTable("Items");
  ASSERT_TRUE(reader->Locate("Name", Variant(text), {}));
  EXPECT_EQ(reader->GetWideString("Name"), text);
  EXPECT_EQ(reader->GetWideMemo("Notes"), text + u"\r\n" + text);

  TPlixDBQuery query(&Db());
  query.GetSQL().SetText(u"SELECT Name, Notes FROM Items WHERE Name = :n");
  query.ParamByName("n")->SetAsWideString(text);
  query.Open();
  EXPECT_EQ(query.GetWideString("Name"), text);
  EXPECT_EQ(query.GetWideMemo("Notes"), text + u"\r\n" + text);
  EXPECT_EQ(query.GetFieldText(0), text);
  EXPECT_EQ(query.GetFieldName(1), "Notes");
}

// ---- queries -------------------------------------------------------------------------------

TEST_F(PlixDBMysqlTest, QueriesReadTheirColumnsAsText) {
  Admin("INSERT INTO Items (Code, Qty, Amount, Done, Stamp, Mask) VALUES ('05', -4, 2.5, 1, '2021-03-04 05:06:07', "
        "4294967295), ('0', NULL, NULL, 0, NULL, 0)");
  TPlixDBQuery query(&Db());
  query.GetSQL().SetText(u"SELECT Code, Qty, Amount, Done, Stamp, Mask FROM Items ORDER BY id");
  query.Open();
  EXPECT_EQ(query.GetRecordCount(), 2);
  EXPECT_EQ(query.GetFieldCount(), 6);
  EXPECT_EQ(query.RowsAffected(), 0);
  // Even with two rows at hand the query reports itself inactive and gives out no field objects.
  // Server rows are read through GetEof and the getters by name or index.
  EXPECT_FALSE(query.GetActive());
  EXPECT_EQ(query.GetFields(), nullptr);
  EXPECT_EQ(query.GetFieldDefs(), nullptr);
  EXPECT_TRUE(query.GetBoolean("Code"));  // "05": only exactly "0" is false here
  EXPECT_EQ(query.GetInteger("qty"), -4);
  EXPECT_EQ(query.GetFloat("Amount"), 2.5);
  EXPECT_TRUE(query.GetBoolean("Done"));
  // The time is a fraction of a day, so the tolerance of 1e-9 is less than a tenth of a
  // millisecond.
  EXPECT_NEAR(query.GetDateTime("Stamp"), EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 0), 1e-9);
  EXPECT_EQ(query.GetString("Missing"), "");
  // An unknown column reads as empty text without an error, and as a Boolean that is false,
  // although its text is not "0".
  EXPECT_FALSE(query.GetBoolean("Missing"));
  query.Next();
  EXPECT_FALSE(query.GetEof());
  EXPECT_FALSE(query.GetBoolean("Code"));
  EXPECT_EQ(query.GetInteger("Qty"), 0);
  EXPECT_EQ(query.GetFieldText(1), u"");
  EXPECT_EQ(query.GetDateTime("Stamp"), 0);
  query.Next();
  EXPECT_TRUE(query.GetEof());
  // First goes back to the start after the end was reached, without opening the query again.
  query.First();
  EXPECT_EQ(query.GetString("Code"), "05");
}

TEST_F(PlixDBMysqlTest, CloseKeepsTheTextOfAFailedOpenAndEmptiesASuccessfulOne) {
  TPlixDBQuery query(&Db());
  query.GetSQL().SetText(u"SELECT Code FROM NoSuchTable WHERE Code = :c");
  query.ParamByName("c")->SetAsString("x");
  query.Open();
  EXPECT_TRUE(query.GetEof());
  // After the failed Open, Close keeps both the statement and the parameter. After the successful
  // one below, both are emptied, so a query used again needs its text and values set anew.
  query.Close();
  EXPECT_EQ(query.GetSQL().Count(), 1);
  EXPECT_EQ(query.ParamByName("c")->AsString(), "x");

  query.GetSQL().SetText(u"SELECT Code FROM Items WHERE Code = :c");
  query.Open();
  EXPECT_TRUE(query.GetEof());  // no row, but a result
  EXPECT_EQ(query.GetFieldCount(), 1);
  query.Close();
  EXPECT_EQ(query.GetSQL().Count(), 0);
  EXPECT_EQ(query.ParamByName("c")->AsString(), "");
  EXPECT_EQ(query.GetFieldCount(), 0);
}

TEST_F(PlixDBMysqlTest, ExecSQLRunsWithoutSelectingTheSchemaAgain) {
  TPlixDBQuery query(&Db());
  // One name begins with the other on purpose: filling in :a must not touch the start of :ab,
  // which would leave a stray b behind the value.
  query.GetSQL().SetText(u"INSERT INTO Items (Code) VALUES (:a), (:ab)");
  query.ParamByName("a")->SetAsString("one");
  query.ParamByName("ab")->SetAsString("two");
  query.ExecSQL();
  EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(Code ORDER BY id) FROM Items"), "one,two");
  // An INSERT brings no rows, so the query stands at its end at once and a reading loop would not
  // start.
  EXPECT_TRUE(query.GetEof());
}

}  // namespace
