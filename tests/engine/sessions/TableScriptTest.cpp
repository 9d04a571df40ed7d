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

std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }
WideString Widen(const std::string& s) { return WideString(s.begin(), s.end()); }

const std::array<bool, 8> DefinitionOnly{true, false, false, false, false, false, false, false};
const std::array<bool, 8> DefinitionAndData{true, false, false, false, true, false, false, false};
const std::array<bool, 8> DataWithBLOBs{false, false, false, false, true, true, false, false};

using maintenance::TOwnedCursor;

// Every token of every statement of a script.
std::vector<TToken> Tokens(const WideString& script) {
  std::vector<TToken> tokens;
  TZDRLexer lexer(script, nullptr);
  while (lexer.NextCommand()) {
    TToken token;
    if (!lexer.PeekToken(token)) continue;
    do
      tokens.push_back(token);
    while (lexer.GetNextToken(token));
  }
  return tokens;
}

class TableScriptTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    NewSession().CreateDatabase();
    Session = &NewSession();
    Session->SetConnected(true);
  }
  void TearDown() override {
    Cursors.clear();
    Sessions.clear();
    DiskTest::TearDown();
  }
  TZDRLocalSession& NewSession() { return maintenance::NewDiskSession(Sessions, Path()); }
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
    c.CurrentRecordBuffer = c.AllocRecordBuffer();
    return c;
  }
  static TZDRFieldDef* Field(TZDRFieldDefs& defs, const char16_t* name, Byte type, Integer size = 0) {
    TZDRFieldDef* f = defs.Add();
    f->Name = name;
    f->SetType(type, size);
    return f;
  }
  // T: ID Integer, NAME Varchar(20), primary index PK on ID.
  void CreateExampleTable() {
    TZDRFieldDefs fields;
    Field(fields, u"ID", aftInteger);
    Field(fields, u"NAME", aftVarchar, 20);
    TZDRIndexDefs indexes;
    TZDRIndexDef* pk = indexes.Add();
    pk->Name = u"PK";
    pk->Primary = true;
    pk->Unique = true;
    pk->SetColumnCount(1);
    pk->GetColumn(0).FieldName = u"ID";
    TZDRConstraintDefs constraints;
    MakeKeyConstraint(*pk, constraints);
    Cursor(u"T").CreateTable(&fields, &indexes, &constraints);
  }
  static std::string Script(TZDRLocalCursor& c, const std::array<bool, 8>& options) {
    WideString script;
    c.GetTableScript(options, script);
    return Narrow(script);
  }

  TZDRMemoryManagerReference Reference;
  std::vector<std::unique_ptr<TZDRLocalSession>> Sessions;
  TZDRLocalSession* Session = nullptr;
  std::vector<std::unique_ptr<TOwnedCursor>> Cursors;
};

TEST_F(TableScriptTest, TheExampleTableAndItsRecord) {
  CreateExampleTable();
  TZDRLocalCursor& c = Open(u"T");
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
  v.Clear(dtUnknown);
  v.SetAsString("x");
  c.SetFieldValue(v, 1, true);
  c.PostRecord(true);
  ASSERT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  EXPECT_EQ(Script(c, DefinitionAndData), create + "INSERT INTO T VALUES (\r\n\t1,\r\n\t'x'\r\n);\r\n");
  // The cursor stays where it was.
  EXPECT_TRUE(c.DefinitionsLoaded);
}

TEST_F(TableScriptTest, DefaultsAutoIncrementsDatesAndBLOBs) {
  TZDRFieldDefs fields;
  Field(fields, u"B", aftBLOB);
  Field(fields, u"A", aftAutoInc);
  Field(fields, u"N", aftVarchar, 10)->DefaultValue.SetAsString("O'Brien");
  Field(fields, u"D", aftDateTime);
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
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

  c.InitRecordBuffer(c.CurrentRecordBuffer, true);
  TZDRVariant v;
  v.SetAsDateTime(EncodeDate(2007, 3, 5) + EncodeTime(14, 7, 9, 45));
  c.SetFieldValue(v, 3, true);
  TStream* blob = c.OpenBLOB(0, 0, 0);
  blob->WriteBuffer("hi", 2);
  // What the dataset's BLOB stream does after a write.
  dynamic_cast<TZDRStream&>(*blob).Modified = true;
  c.CloseBLOB(0);
  c.PostRecord(true);
  ASSERT_EQ(c.LastResult, 0) << Narrow(c.LastErrorText);
  const std::string values = "\t1,\r\n\t'O''Brien',\r\n\tTODATE('3/5/2007 14:7:9:45','M/D/YYYY H24:N:S:Z')\r\n);\r\n";
  // Without BLOBs the other fields are listed, with no comma before the first.
  EXPECT_EQ(Script(c, {false, false, false, false, true, false, false, false}),
            "INSERT INTO [O]]DD] (A, N, D) VALUES (\r\n" + values);
  EXPECT_EQ(Script(c, DataWithBLOBs), "INSERT INTO [O]]DD] VALUES (\r\n\tTOBLOB ('aGk=',MIME64),\r\n" + values);

  // Read back, the names and the text are what they were.
  const std::vector<TToken> tokens = Tokens(Widen(Script(c, DefinitionAndData)));
  ASSERT_GT(tokens.size(), 3u);
  EXPECT_EQ(tokens[2].TokenType, tktBracketedString);
  EXPECT_EQ(Narrow(tokens[2].Text), "O]DD");
  bool quoted = false;
  for (const TToken& t : tokens)
    if (t.TokenType == tktQuotedString && Narrow(t.Text) == "O'Brien") quoted = true;
  EXPECT_TRUE(quoted);
}

TEST(ScriptNames, NamesAndTextsReadBackAsThemselves) {
  struct TCase {
    const char16_t* Name;
    bool Quote;
    const char* Written;
  };
  const TCase cases[] = {
      {u"PLAIN_1", false, "PLAIN_1"}, {u"PLAIN_1", true, "[PLAIN_1]"}, {u"A]B", false, "[A]]B]"},
      {u"TWO WORDS", false, "[TWO WORDS]"}, {u"1ST", false, "[1ST]"}, {u"X;DROP", false, "[X;DROP]"},
  };
  for (const TCase& c : cases) {
    const WideString written = ScriptName(c.Name, c.Quote);
    EXPECT_EQ(Narrow(written), c.Written);
    const std::vector<TToken> tokens = Tokens(u"SELECT " + written + u" FROM T");
    ASSERT_EQ(tokens.size(), 4u) << c.Written;
    EXPECT_EQ(tokens[1].Text, WideString(c.Name)) << c.Written;
  }
  const std::vector<TToken> tokens = Tokens(u"SELECT " + ScriptText(u"it's ]") + u" FROM T");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(Narrow(tokens[1].Text), "it's ]");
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
  Session->GetDatabaseScript({true, false, false, false, false, false, false, true, false}, script);
  const std::string text = Narrow(script);
  const std::string foreignKey = "\r\nALTER TABLE CHILD ADD FOREIGN KEY FK_CHILD (PID) REFERENCES T  ON UPDATE NO ACTION;";
  ASSERT_GE(text.size(), foreignKey.size());
  EXPECT_EQ(text.substr(text.size() - foreignKey.size()), foreignKey);
  EXPECT_NE(text.find("CREATE TABLE CHILD (\r\n\tID INTEGER,\r\n\tPID INTEGER\r\n);\r\n"), std::string::npos);
  EXPECT_NE(text.find("CREATE TABLE T (\r\n"), std::string::npos);
}

TEST(DatabaseScript, AnEmptyOrUnconnectedDatabaseGivesAnEmptyScript) {
  TZDRMemoryManagerReference reference;
  TZDRLocalSession session;
  session.InMemory = true;
  session.DatabaseName = "EMPTY";
  session.DatabaseFileName = "EMPTY";
  WideString script = u"old";
  session.GetDatabaseScript({true, true, true, true, true, true, true, true, true}, script);
  EXPECT_TRUE(script.empty());
  session.SetConnected(true);
  script = u"old";
  session.GetDatabaseScript({true, true, true, true, true, true, true, true, true}, script);
  EXPECT_TRUE(script.empty());
  session.SetConnected(false);
  for (TZDRDatabaseData* data : GetOpenDatabaseDatas())
    if (data->InMemory) delete data;
}

}  // namespace
