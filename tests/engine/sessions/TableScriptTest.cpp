// The SQL scripts of tables and databases, as whole texts, and the names
// and texts in them as the lexer reads them back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sessions/TableScript.h"
#include "engine/sql/Lexer.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "tests/engine/sessions/MaintenanceSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

// Copies one UTF-16 unit into one char, so a text survives this and the way back in ScriptWiden as
// long as it is plain ASCII, as the names and values in these tests are.
std::string ScriptNarrow(const WideString& s) { return std::string(s.begin(), s.end()); }
WideString ScriptWiden(const std::string& s) { return WideString(s.begin(), s.end()); }

// The flags go by position: 0 definition, 1 drop table, 2 indexes, 3 drop indexes, 4 data, 5
// BLOBs, 6 quote names, 7 foreign keys. This one sets 0 alone, the next 0 and 4.
const std::array<bool, 8> DefinitionOnly{true, false, false, false, false, false, false, false};
const std::array<bool, 8> DefinitionAndData{true, false, false, false, true, false, false, false};
// Flag 5 works along with flag 4: with data alone, a BLOB field is left out of the INSERT and the
// remaining fields are listed by name.
const std::array<bool, 8> DataWithBLOBs{false, false, false, false, true, true, false, false};

using maintenance::TOwnedCursor;

// Every token of every statement of a script.
std::vector<TToken> Tokens(const WideString& script) {
  std::vector<TToken> tokens;
  TZDRLexer lexer(script, nullptr);
  while (lexer.NextCommand()) {
    TToken token;
    // PeekToken gives the first token of the statement and GetNextToken those after it, which is
    // why the loop stores a token before fetching the next. A statement with no token is skipped.
    // "SELECT [A]]B] FROM T" gives four tokens, the name at index 1.
    if (!lexer.PeekToken(token)) continue;
    do
      tokens.push_back(token);
    while (lexer.GetNextToken(token));
  }
  return tokens;
}

// Gives each test a new disk database with a connected session. Tests create a table through one
// cursor, open it through another, and compare the text from Script with the whole expected
// script. Sessions and cursors live in the fixture's vectors, so the references handed out stay
// good until TearDown.
class TableScriptTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    // One session creates the database file and a second one connects to it. Cursors work on the
    // second, which Session points to.
    NewSession().CreateDatabase();
    Session = &NewSession();
    Session->SetConnected(true);
  }
  void TearDown() override {
    // Cursors hold a bare pointer to their session, so they must go before the sessions do, and
    // both before the base class cleans up.
    Cursors.clear();
    Sessions.clear();
    DiskTest::TearDown();
  }
  TZDRLocalSession& NewSession() { return maintenance::NewDiskSession(Sessions, Path()); }
  // The cursor is not opened here. That suits CreateTable, and lets a test set Exclusive or
  // Description first.
  TZDRLocalCursor& Cursor(const WideString& table) {
    Cursors.push_back(std::make_unique<TOwnedCursor>());
    TZDRLocalCursor& c = *Cursors.back();
    c.Session = Session;
    c.TableName = table;
    return c;
  }
  TZDRLocalCursor& Open(const WideString& table) {
    TZDRLocalCursor& c = Cursor(table);
    c.OpenTable(nullptr, nullptr, nullptr);
    // InitRecordBuffer, SetFieldValue and PostRecord in the tests work on this buffer, so a cursor
    // taken from Cursor() instead would have none to fill.
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    return c;
  }
  static TZDRFieldDef* Field(TZDRFieldDefs& defs, const char16_t* name, Byte type, Integer size = 0) {
    return maintenance::AddField(defs, name, type, size);
  }
  // T: ID Integer, NAME Varchar(20), primary index PK on ID.
  void CreateExampleTable() {
    TZDRFieldDefs fields;
    Field(fields, u"ID", aftInteger);
    Field(fields, u"NAME", aftVarchar, 20);
    TZDRIndexDefs indexes;
    TZDRConstraintDefs constraints;
    // Fills both lists: the index that carries the key and the constraint that names it.
    // CreateTable needs to be given the two together.
    maintenance::AddPrimaryKey(indexes, constraints, u"PK", u"ID");
    Cursor(u"T").CreateTable(&fields, &indexes, &constraints);
  }
  static std::string Script(TZDRLocalCursor& c, const std::array<bool, 8>& options) {
    // A new string for each call keeps the result of one option set apart from the next.
    WideString script;
    c.GetTableScript(options, script);
    return ScriptNarrow(script);
  }

  // Members are destroyed in reverse order of declaration, so the memory manager reference
  // outlasts the sessions and cursors below it. Keep it first.
  TZDRMemoryManagerReference Reference;
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  TZDRLocalSession* Session = nullptr;
  std::vector<std::unique_ptr<TOwnedCursor>> Cursors;
};

TEST_F(TableScriptTest, TheExampleTableAndItsRecord) {
  CreateExampleTable();
  TZDRLocalCursor& c = Open(u"T");
  // NAME ends with a comma because the PRIMARY KEY line follows it. In a table without a key the
  // last field has none.
  const std::string create =
      "CREATE TABLE T (\r\n"
      "\tID INTEGER,\r\n"
      "\tNAME STRING (20),\r\n"
      "PRIMARY KEY PK (ID)\r\n"
      ");\r\n";
  EXPECT_EQ(Script(c, DefinitionOnly), create);
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  TZDRVariant v;
  v.SetAsInteger(1);
  c.SetFieldValue(v, 0, true);
  // The variant still holds the integer for ID, so it is cleared before it takes a string.
  v.Clear(dtUnknown);
  v.SetAsString("x");
  c.SetFieldValue(v, 1, true);
  c.PostRecord(true);
  // A failed post shows in LastResult, so it is checked here, before a missing INSERT could be
  // taken for a script error.
  ASSERT_EQ(c.LastResult, 0) << ScriptNarrow(c.LastErrorText);
  // All fields are written, so the INSERT needs no list of field names.
  EXPECT_EQ(Script(c, DefinitionAndData), create + "INSERT INTO T VALUES (\r\n\t1,\r\n\t'x'\r\n);\r\n");
  // The cursor stays where it was.
  EXPECT_TRUE(c.DefinitionsLoaded);
}

TEST_F(TableScriptTest, DefaultsAutoIncrementsDatesAndBLOBs) {
  TZDRFieldDefs fields;
  // The BLOB is the first field on purpose: when it is left out, the list has to start at A
  // without a stray comma.
  Field(fields, u"B", aftBLOB);
  Field(fields, u"A", aftAutoInc);
  Field(fields, u"N", aftVarchar, 10)->DefaultValue.SetAsString("O'Brien");
  Field(fields, u"D", aftDateTime);
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
  // The closing bracket in the name forces brackets even without the quote option, and is doubled
  // inside them: O]DD becomes [O]]DD].
  Cursor(u"O]DD").CreateTable(&fields, &indexes, &constraints);
  TZDRLocalCursor& c = Open(u"O]DD");
  const std::string create =
      "CREATE TABLE [O]]DD] (\r\n"
      "\tB BLOB BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,\r\n"
      "\tA  AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED),\r\n"
      "\tN STRING (10) DEFAULT 'O''Brien',\r\n"
      "\tD DATETIME\r\n"
      ");\r\n";
  EXPECT_EQ(Script(c, DefinitionOnly), create);

  // A and N are not set by the test. The script shows 0 for A, which equals its INITIALVALUE, and
  // the default text for N.
  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  TZDRVariant v;
  // 5 March 2007, 14:07:09.045 is written as 3/5/2007 14:7:9:45: month first and no leading zeros,
  // matching the format string that TODATE gets beside it.
  v.SetAsDateTime(EncodeDate(2007, 3, 5) + EncodeTime(14, 7, 9, 45));
  c.SetFieldValue(v, 3, true);
  // The BLOB is opened, written and closed between setting up the buffer and posting it, so that
  // it belongs to the record being inserted.
  TStream* blob = c.OpenBLOB(0, 0, 0);
  blob->WriteBuffer("hi", 2);
  // What the dataset's BLOB stream does after a write.
  dynamic_cast<TZDRStream&>(*blob).Modified = true;
  c.CloseBLOB(0);
  c.PostRecord(true);
  ASSERT_EQ(c.LastResult, 0) << ScriptNarrow(c.LastErrorText);
  const std::string values = "\t0,\r\n\t'O''Brien',\r\n\tTODATE('3/5/2007 14:7:9:45','M/D/YYYY H24:N:S:Z')\r\n);\r\n";
  // Without BLOBs the other fields are listed, with no comma before the first.
  EXPECT_EQ(Script(c, {false, false, false, false, true, false, false, false}),
            "INSERT INTO [O]]DD] (A, N, D) VALUES (\r\n" + values);
  // The two bytes of "hi" are aGk= in Base64. With the BLOB included all fields are written again,
  // so the list of names disappears.
  EXPECT_EQ(Script(c, DataWithBLOBs), "INSERT INTO [O]]DD] VALUES (\r\n\tTOBLOB ('aGk=',MIME64),\r\n" + values);

  // Read back, the names and the text are what they were.
  const std::vector<TToken> tokens = Tokens(ScriptWiden(Script(c, DefinitionAndData)));
  // The tokens begin CREATE, TABLE, name, so the name is at index 2. Its text has the brackets
  // removed and the doubled one made single.
  ASSERT_GT(tokens.size(), 3u);
  EXPECT_EQ(tokens[2].TokenType, tktBracketedString);
  EXPECT_EQ(ScriptNarrow(tokens[2].Text), "O]DD");
  // The text stands in both the DEFAULT clause and the INSERT; finding it once is enough.
  bool quoted = false;
  for (const TToken& t : tokens)
    if (t.TokenType == tktQuotedString && ScriptNarrow(t.Text) == "O'Brien") quoted = true;
  EXPECT_TRUE(quoted);
}

// Not-null and check constraints on their fields, indexes with their
// column options, the drop statements, bracketed names and the comment.
TEST_F(TableScriptTest, ConstraintsIndexesDropsQuotedNamesAndTheComment) {
  TZDRFieldDefs fields;
  Field(fields, u"ID", aftInteger);
  Field(fields, u"AGE", aftSmallInt);
  Field(fields, u"NAME", aftVarchar, 20);
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
  maintenance::AddPrimaryKey(indexes, constraints, u"PK", u"ID");
  TZDRIndexDef* byName = indexes.Add();
  byName->Name = u"BYNAME";
  byName->SetColumnCount(1);
  byName->GetColumn(0).FieldName = u"NAME";
  // These two options become DESC NOCASE after the column. The columns of UQ leave them unset and
  // are written bare.
  byName->GetColumn(0).Descending = true;
  byName->GetColumn(0).CaseInsensitive = true;
  TZDRIndexDef* unique = indexes.Add();
  unique->Name = u"UQ";
  unique->Unique = true;
  unique->SetColumnCount(2);
  unique->GetColumn(0).FieldName = u"AGE";
  unique->GetColumn(1).FieldName = u"NAME";
  TZDRConstraintDefNotNull* notNull = constraints.AddNotNull();
  notNull->Name = u"NN_ID";
  // The field is found whatever the case of its name.
  notNull->FieldName = u"id";
  TZDRConstraintDefCheck* age = constraints.AddCheck();
  age->Name = u"CK_AGE";
  age->FieldName = u"AGE";
  age->MinValue.SetAsInteger(0);
  age->MaxValue.SetAsInteger(150);
  // Has a minimum but no maximum, so the script must give MINVALUE without MAXVALUE. The quote in
  // the value comes out doubled, as 'A'''.
  TZDRConstraintDefCheck* name = constraints.AddCheck();
  name->Name = u"CK_NAME";
  name->FieldName = u"NAME";
  name->MinValue.SetAsString("A'");
  TZDRLocalCursor& creator = Cursor(u"T");
  // Set before CreateTable, which stores it with the table; the script writes it as the COMMENT.
  // In quoted text the quote is doubled but the bracket is not.
  creator.Description = u"it's ]";
  creator.CreateTable(&fields, &indexes, &constraints);

  TZDRLocalCursor& c = Open(u"T");
  // Not-null and check constraints are folded into the lines of their fields, and their own names
  // do not appear.
  const std::string create =
      "CREATE TABLE [T] (\r\n"
      "\t[ID] INTEGER NOT NULL,\r\n"
      "\t[AGE] SIGNEDINT16 MINVALUE 0 MAXVALUE 150,\r\n"
      "\t[NAME] STRING (20) MINVALUE 'A''',\r\n"
      "PRIMARY KEY [PK] ([ID])\r\n"
      ") COMMENT 'it''s ]';\r\n";
  const std::string byNameIndex = "CREATE INDEX [BYNAME] ON [T] (\r\n\t[NAME] DESC NOCASE\r\n);\r\n";
  const std::string uniqueIndex = "CREATE UNIQUE INDEX [UQ] ON [T] (\r\n\t[AGE],\r\n\t[NAME]\r\n);\r\n";
  // Definition, drop table, indexes, drop indexes, data, BLOBs, quote names, foreign keys.
  EXPECT_EQ(Script(c, {true, true, true, true, false, false, true, false}),
            "DROP TABLE [T] CASCADE;\r\n\r\n" + create + "DROP INDEX IF EXISTS [T].[BYNAME];\r\n" + byNameIndex +
                "DROP INDEX IF EXISTS [T].[UQ];\r\n" + uniqueIndex);
  EXPECT_EQ(Script(c, {false, false, true, false, false, false, true, false}), byNameIndex + uniqueIndex);
  // The drop statements come only with what they drop.
  EXPECT_EQ(Script(c, {false, true, false, true, false, false, true, false}), "");
  // Without QuoteNames plain names stay bare.
  const std::string bare = Script(c, {true, false, true, false, false, false, false, false});
  // 41 is the length of the two expected lines, 18 and 23 characters with their line ends.
  EXPECT_EQ(bare.substr(0, 41), "CREATE TABLE T (\r\n\tID INTEGER NOT NULL,\r\n");
  EXPECT_NE(bare.find("CREATE UNIQUE INDEX UQ ON T (\r\n\tAGE,\r\n\tNAME\r\n);\r\n"), std::string::npos);

  // Read back, the comment is one text.
  bool comment = false;
  for (const TToken& t : Tokens(ScriptWiden(Script(c, {true, true, true, true, false, false, true, false}))))
    if (t.TokenType == tktQuotedString && ScriptNarrow(t.Text) == "it's ]") comment = true;
  EXPECT_TRUE(comment);
}

// A memory table is written with its database's prefix.
TEST(MemoryTableScript, TheNameCarriesTheMemoryPrefix) {
  RegisterBTreeIndexFactory();
  // Declared before the session so that it is destroyed after it.
  TZDRMemoryManagerReference reference;
  TZDRLocalSession session;
  session.InMemory = true;
  session.DatabaseName = "SCRIPTMEM";
  session.DatabaseFileName = "SCRIPTMEM";
  session.SetConnected(true);
  {
    TZDRFieldDefs fields;
    maintenance::AddField(fields, u"V", aftInteger);
    TZDRIndexDefs indexes;
    TZDRIndexDef* index = indexes.Add();
    index->Name = u"BYV";
    index->SetColumnCount(1);
    index->GetColumn(0).FieldName = u"V";
    TZDRConstraintDefs constraints;
    // The inner scope ends the cursor's life before the session disconnects.
    TOwnedCursor c;
    c.Session = &session;
    c.InMemory = true;
    c.TableName = u"M";
    c.CreateTable(&fields, &indexes, &constraints);
    c.OpenTable(nullptr, nullptr, nullptr);
    WideString script;
    c.GetTableScript({true, true, true, true, false, false, true, false}, script);
    // MEMORY stands before the table name wherever that appears, also in DROP INDEX and after ON,
    // but not before the index name in CREATE INDEX.
    EXPECT_EQ(ScriptNarrow(script),
              "DROP TABLE MEMORY [M] CASCADE;\r\n\r\n"
              "CREATE TABLE MEMORY [M] (\r\n\t[V] INTEGER\r\n);\r\n"
              "DROP INDEX IF EXISTS MEMORY [M].[BYV];\r\n"
              "CREATE INDEX [BYV] ON MEMORY [M] (\r\n\t[V]\r\n);\r\n");
    c.CloseTable();
    c.DeleteTable(false);
  }
  session.SetConnected(false);
  // Data of this memory database still listed after the disconnect is deleted here, picked out by
  // name.
  for (TZDRDatabaseData* data : GetOpenDatabaseDatas())
    if (data->InMemory && data->DatabaseName == "SCRIPTMEM") delete data;
}

TEST(ScriptNames, NamesAndTextsReadBackAsThemselves) {
  struct TCase {
    const char16_t* Name;
    bool Quote;
    const char* Written;
  };
  // A plain name gets brackets on request. A bracket, a space, a leading digit or a semicolon
  // brings them in any case.
  const TCase cases[] = {
      {u"PLAIN_1", false, "PLAIN_1"}, {u"PLAIN_1", true, "[PLAIN_1]"}, {u"A]B", false, "[A]]B]"},
      {u"TWO WORDS", false, "[TWO WORDS]"}, {u"1ST", false, "[1ST]"}, {u"X;DROP", false, "[X;DROP]"},
  };
  for (const TCase& c : cases) {
    const WideString written = ScriptName(c.Name, c.Quote);
    EXPECT_EQ(ScriptNarrow(written), c.Written);
    const std::vector<TToken> tokens = Tokens(u"SELECT " + written + u" FROM T");
    // Exactly four tokens show that the name stayed in one piece. A bare X;DROP would end the
    // statement in the middle.
    ASSERT_EQ(tokens.size(), 4u) << c.Written;
    EXPECT_EQ(tokens[1].Text, WideString(c.Name)) << c.Written;
  }
  const std::vector<TToken> tokens = Tokens(u"SELECT " + ScriptText(u"it's ]") + u" FROM T");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(ScriptNarrow(tokens[1].Text), "it's ]");
}

TEST_F(TableScriptTest, TheDatabaseScriptEndsWithTheForeignKeys) {
  CreateExampleTable();
  TZDRFieldDefs fields;
  Field(fields, u"ID", aftInteger);
  Field(fields, u"PID", aftInteger);
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
  Cursor(u"CHILD").CreateTable(&fields, &indexes, &constraints);
  {
    TZDRLocalCursor& child = Cursor(u"CHILD");
    // Set before OpenTable, since the foreign key is added to the table through this open cursor.
    child.Exclusive = true;
    child.OpenTable(nullptr, nullptr, nullptr);
    TZDRConstraintDefForeignKey key;
    key.Name = u"FK_CHILD";
    key.TableName = u"T";
    key.Columns = {{u"PID", -1}};
    key.UpdateAction = raNoAction;
    child.AddForeignKey(&key);
    child.CloseTable();
  }
  WideString script;
  // A database script takes nine options, one more than a table script. Here the definitions and
  // the foreign keys are on.
  Session->GetDatabaseScript({true, false, false, false, false, false, false, true, false}, script);
  const std::string text = ScriptNarrow(script);
  const std::string foreignKey = "\r\nALTER TABLE CHILD ADD FOREIGN KEY FK_CHILD (PID) REFERENCES T  ON UPDATE NO ACTION;";
  // Without this check a shorter text would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(text.size(), foreignKey.size());
  EXPECT_EQ(text.substr(text.size() - foreignKey.size()), foreignKey);
  // The two tables are searched for separately, so the test does not depend on their order.
  EXPECT_NE(text.find("CREATE TABLE CHILD (\r\n\tID INTEGER,\r\n\tPID INTEGER\r\n);\r\n"), std::string::npos);
  EXPECT_NE(text.find("CREATE TABLE T (\r\n"), std::string::npos);
}

TEST(DatabaseScript, AnEmptyOrUnconnectedDatabaseGivesAnEmptyScript) {
  TZDRMemoryManagerReference reference;
  TZDRLocalSession session;
  session.InMemory = true;
  session.DatabaseName = "EMPTY";
  session.DatabaseFileName = "EMPTY";
  // The old text shows that the call empties the string even when it has nothing to write.
  WideString script = u"old";
  session.GetDatabaseScript({true, true, true, true, true, true, true, true, true}, script);
  EXPECT_TRUE(script.empty());
  // The same call again, now connected to a database that has no tables.
  session.SetConnected(true);
  script = u"old";
  session.GetDatabaseScript({true, true, true, true, true, true, true, true, true}, script);
  EXPECT_TRUE(script.empty());
  session.SetConnected(false);
  for (TZDRDatabaseData* data : GetOpenDatabaseDatas())
    if (data->InMemory) delete data;
}

}  // namespace
