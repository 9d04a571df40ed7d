// The database script the session writes, run back through the query
// component: every table, counter (counting down too), column option,
// index and foreign key comes back as it was, so a second script is the
// same text as the first.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/components/Database.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/DataTypes.h"
#include "engine/sessions/LocalSession.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "tests/engine/components/ZDRTableRestructureSupport.h"

namespace {

using restructure_tests::RestructureTest;

// Fixture whose helpers go through SQL text: tables are made, scripted, dropped and made again
// without touching table objects directly. The base class supplies the database and the picture
// and insert helpers.
class ScriptRoundTripTest : public RestructureTest {
protected:
  // Each call uses a fresh query on the fixture's database, so no SQL text carries over between
  // runs. The text may hold several statements separated by semicolons, which lets a whole script
  // run in one call.
  void Run(const WideString& Text) {
    TZDRQuery query(nullptr);
    query.SetDatabaseName(Name());
    query.SQL().SetText(Text);
    query.ExecSQL();
  }

  // Table definitions, indexes and foreign keys; QuoteNames as asked.
  WideString Script(bool QuoteNames) {
    WideString script;
    // The flags are positional, so their order matters; only the seventh varies between calls, and
    // two scripts are comparable only when it is the same.
    Db->EngineSession()->GetDatabaseScript({true, false, true, false, false, false, QuoteNames, true, false}, script);
    return script;
  }

  // Parent comes first because the foreign key added at the end refers to it. The options lean on
  // awkward input: a table name with a space, negative numbers, a doubled quote inside a default,
  // a descending primary key.
  void MakeTables() {
    Run(u"CREATE TABLE Parent (ID INTEGER NOT NULL, Code WIDESTRING(10), PRIMARY KEY PK_Parent (ID));"
        u"CREATE TABLE [Child Rows] ("
        u" Down AUTOINC (LARGEINT INITIALVALUE -5 INCREMENT -2 MINVALUE -1000 MAXVALUE -1 CYCLED),"
        u" PID INTEGER,"
        u" Temp SMALLINT NOT NULL DEFAULT -3 MINVALUE -40 MAXVALUE -1,"
        u" Ratio FLOAT DEFAULT -0.5,"
        u" Label WIDECHAR(12) DEFAULT 'it''s',"
        u" Raw BYTES(8),"
        u" Body BLOB BLOBBLOCKSIZE 4096 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 6,"
        u" PRIMARY KEY (Down DESC)) COMMENT 'rows, counted down';"
        u"CREATE INDEX ByLabel ON [Child Rows] (Label DESC NOCASE, Temp);"
        u"CREATE UNIQUE INDEX ByPID ON [Child Rows] (PID);"
        u"ALTER TABLE [Child Rows] ADD FOREIGN KEY FK_Parent (PID) REFERENCES Parent"
        u" MATCH FULL ON DELETE CASCADE ON UPDATE SET NULL");
  }

  // The child goes first, since its foreign key refers to Parent.
  void DropTables() { Run(u"DROP TABLE [Child Rows] CASCADE; DROP TABLE Parent"); }
};

TEST_F(ScriptRoundTripTest, TheScriptRecreatesEveryTableAsItWas) {
  MakeTables();
  // The second pass starts from the tables the first pass's script created, so the quoted form is
  // tested on already recreated tables.
  for (bool quote : {false, true}) {
    const WideString first = Script(quote);
    const AnsiString parent = Picture(u"Parent");
    const AnsiString child = Picture(u"Child Rows");
    // Comparing two scripts alone would not notice an option missing from both, so the counter's
    // clause is checked literally before anything is dropped.
    ASSERT_NE(first.find(u"INITIALVALUE -5 INCREMENT -2 MINVALUE -1000 MAXVALUE -1 CYCLED"), WideString::npos)
        << WideToAnsi(first);
    DropTables();
    // An empty list shows that whatever exists after the next run came from the script.
    EXPECT_EQ(TableList(), "");
    Run(first);
    EXPECT_EQ(Script(quote), first) << "quote " << quote;
    EXPECT_EQ(Picture(u"Parent"), parent);
    EXPECT_EQ(Picture(u"Child Rows"), child);
  }

  // These are the tables built by the last, quoted script; their definitions are read field by
  // field, independently of the script text.
  TZDRTable& table = NewTable(u"Child Rows");
  table.Open();
  const TZDRAdvFieldDef* down = table.AdvFieldDefs().Find(u"Down");
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->FieldType, aftAutoIncLargeInt);
  EXPECT_EQ(down->AutoIncInitialValue, -5);
  EXPECT_EQ(down->AutoIncIncrement, -2);
  EXPECT_EQ(down->AutoIncMinValue, -1000);
  EXPECT_EQ(down->AutoIncMaxValue, -1);
  EXPECT_TRUE(down->AutoIncCycled);
  const TZDRAdvFieldDef* temp = table.AdvFieldDefs().Find(u"Temp");
  ASSERT_NE(temp, nullptr);
  EXPECT_TRUE(temp->Required);
  EXPECT_EQ(temp->DefaultValue.GetAsInteger(), -3);
  EXPECT_EQ(temp->MinValue.GetAsInteger(), -40);
  EXPECT_EQ(temp->MaxValue.GetAsInteger(), -1);
  const TZDRAdvFieldDef* body = table.AdvFieldDefs().Find(u"Body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->BLOBBlockSize, 4096);
  EXPECT_EQ(body->BLOBCompressionAlgorithm, 1);
  EXPECT_EQ(body->BLOBCompressionMode, 6);
  EXPECT_EQ(table.Comment(), u"rows, counted down");
  table.Close();

  // The counter counts down from its initial value, the unique index and
  // the foreign key hold.
  Insert(u"Parent", {{{"ID", "1"}}, {{"ID", "2"}}});
  Insert(u"Child Rows", {{{"PID", "1"}, {"TEMP", "-2"}}, {{"PID", "2"}, {"TEMP", "-2"}}});
  // PID 1 is already taken, so the unique index must refuse it.
  EXPECT_FALSE(Accepts(u"Child Rows", {{"PID", "1"}, {"TEMP", "-2"}}));
  // PID 3 is unused in the child but has no row in Parent, so here the foreign key must refuse.
  EXPECT_FALSE(Accepts(u"Child Rows", {{"PID", "3"}, {"TEMP", "-2"}}));
  EXPECT_FALSE(Accepts(u"Child Rows", {{"PID", "3"}, {"TEMP", "5"}}));
  TZDRTable& rows = NewTable(u"Child Rows");
  // Ordering by PID puts the row inserted first at the front, whatever its counter value.
  rows.SetIndexName(u"ByPID");
  rows.Open();
  rows.First();
  const Int64 first = rows.FieldByName("Down")->AsLargeInt();
  rows.Next();
  const Int64 second = rows.FieldByName("Down")->AsLargeInt();
  rows.Close();
  EXPECT_EQ(first, -5) << "the initial value comes first";
  // With an increment of -2 the second row gets -5 - 2 = -7.
  EXPECT_EQ(second, first - 2);
}

}  // namespace
