// The query object of the data layer: without a database or a back end it
// does nothing, on the engine it runs the caller's SQL with the engine's
// parameters and errors, and it reads a result column as text by the
// engine's own type of the column.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PlixDBTestSupport.h"
#include "engine/components/query/ZDRQuery.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"

namespace {

// Every operation of a query without an engine query: nothing happens, the
// getters give false, 0 or empty, and the SQL list and the parameters are
// the query's own so that callers can fill them as always.
void ExpectInert(TPlixDBQuery& Query) {
  EXPECT_EQ(Query.EngineQuery(), nullptr);
  Query.GetSQL().SetText(u"SELECT a FROM Missing WHERE a = :a;");
  // The list holds lines and ends each one with CR LF when it is read back, so the text gains a
  // line end it was not given.
  EXPECT_EQ(Query.GetSQL().GetText(), u"SELECT a FROM Missing WHERE a = :a;\r\n");
  // No engine parses the text here, so the name is made on first request. Asking again must give
  // the same object, or a value set through one pointer would be lost to the next caller.
  TParam* param = Query.ParamByName("a");
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(Query.ParamByName("a"), param);
  param->SetAsWideString(u"x");
  EXPECT_NE(Query.ParamByName("b"), param);
  // These calls come before the state checks, so the checks below also show that opening, running
  // and moving left nothing behind.
  Query.Open();
  Query.ExecSQL();
  Query.First();
  Query.Next();
  Query.Close();
  // End of file must be true at once, or the usual loop of First, GetEof and Next would never end
  // on such a query.
  EXPECT_TRUE(Query.GetEof());
  EXPECT_FALSE(Query.GetActive());
  EXPECT_EQ(Query.GetRecordCount(), 0);
  EXPECT_EQ(Query.RowsAffected(), 0);
  EXPECT_EQ(Query.GetFieldCount(), 0);
  EXPECT_EQ(Query.GetFields(), nullptr);
  EXPECT_EQ(Query.GetFieldDefs(), nullptr);
  EXPECT_EQ(Query.GetFieldName(0), "");
  EXPECT_EQ(Query.GetFieldText(0), u"");
  EXPECT_EQ(Query.CreateBlobStream("a", TPlixDBQuery::bsRead), nullptr);
  EXPECT_FALSE(Query.GetBoolean("a"));
  EXPECT_EQ(Query.GetDateTime("a"), 0.0);
  EXPECT_EQ(Query.GetFloat("a"), 0.0);
  EXPECT_EQ(Query.GetInteger("a"), 0);
  EXPECT_EQ(Query.GetCardinal("a"), 0u);
  EXPECT_EQ(Query.GetString("a"), "");
  EXPECT_EQ(Query.GetWideString("a"), u"");
  EXPECT_EQ(Query.GetWideMemo("a"), u"");
}

TEST(PlixDBQueryTest, WithoutADatabaseEveryOperationDoesNothing) {
  TPlixDBQuery query(nullptr);
  EXPECT_EQ(query.BackEnd(), pdbNone);
  EXPECT_EQ(query.PlixDB(), nullptr);
  ExpectInert(query);
}

TEST(PlixDBQueryTest, OnADatabaseWithoutABackEndEveryOperationDoesNothing) {
  // The database object exists but no back end was attached to it, so the query keeps the pointer
  // and still has no engine query.
  TPlixDB db(TestDatabaseName());
  TPlixDBQuery query(&db);
  EXPECT_EQ(query.BackEnd(), pdbNone);
  EXPECT_EQ(query.PlixDB(), &db);
  ExpectInert(query);
}

TEST(PlixDBQueryTest, TheDatabaseNameIsTheCallersOwn) {
  TPlixDBQuery query(nullptr);
  EXPECT_EQ(query.DatabaseName(), "");
  query.SetDatabaseName("Somewhere");
  EXPECT_EQ(query.DatabaseName(), "Somewhere");
}

TEST(PlixDBQueryTest, OnTheEngineTheQueryRunsOnTheDatabasesName) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDBQuery query(&backEnd.Database());
  EXPECT_EQ(query.BackEnd(), pdbEmbedded);
  ASSERT_NE(query.EngineQuery(), nullptr);
  EXPECT_EQ(query.EngineQuery()->DatabaseName(), backEnd.Database().DatabaseName());
  // No component owns the engine query, so no owner's destruction will free it.
  EXPECT_EQ(query.EngineQuery()->Owner(), nullptr);
  // Both calls return the same list object, so SQL written through the query reaches the engine
  // without a copying step.
  EXPECT_EQ(&query.GetSQL(), &query.EngineQuery()->SQL());
  // Before the first execution the engine's count is -1, which differs from the 0 of a statement
  // that changed nothing and from the 0 of a query without an engine.
  EXPECT_EQ(query.RowsAffected(), -1);
  EXPECT_FALSE(query.GetActive());
  EXPECT_EQ(query.GetFields(), &query.EngineQuery()->Fields());
  EXPECT_EQ(query.GetFieldDefs(), &query.EngineQuery()->AdvFieldDefs());
}

TEST(PlixDBQueryTest, ParametersComeFromTheTextAndAnUnknownNameRaises) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDBQuery query(&backEnd.Database());
  // Setting the text is enough to create its parameters; the query is neither opened nor prepared
  // here, and the table named does not even exist.
  query.GetSQL().SetText(u"SELECT WStringValue01 FROM dbBoss WHERE MsgId = :MsgId;");
  TParam* param = query.ParamByName("MsgId");
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param, query.EngineQuery()->Params().FindParam("MsgId"));
  EXPECT_EQ(RaisedMessage([&] { query.ParamByName("Other"); }), "Parameter 'Other' not found");
  // The new text has no placeholder, so the old parameter is gone and its name raises. A pointer
  // taken before the SQL changes should not be used afterwards.
  query.GetSQL().SetText(u"SELECT WStringValue01 FROM dbBoss;");
  EXPECT_EQ(RaisedMessage([&] { query.ParamByName("MsgId"); }), "Parameter 'MsgId' not found");
}

TEST(PlixDBQueryTest, ExecSQLRunsEveryStatementOfTheTextInOrder) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  TPlixDBQuery query(&db);
  query.SetDatabaseName(db.DatabaseName());
  // The order matters: the index needs the table First, and ALTER needs the table Second made just
  // before it. The last statement also mixes quoted names and a differently cased type name.
  query.GetSQL().SetText(
      u"CREATE TABLE First (a SIGNEDINT32);CREATE INDEX ByA ON First (a);"
      u"CREATE TABLE Second (b WIDESTRING (10));ALTER TABLE `Second` ADD( `c` SIGNEDINT32, `e` WideChar (5) );");
  query.ExecSQL();
  EXPECT_TRUE(db.TableExists("First"));
  EXPECT_TRUE(db.TableExists("Second"));
  // The table object is created after the script, so the columns it reports include those added by
  // ALTER.
  TPlixDBTable second(&db, false, "Second");
  backEnd.Bind(second);
  EXPECT_TRUE(second.FieldExists("b"));
  EXPECT_TRUE(second.FieldExists("c"));
  EXPECT_EQ(second.GetFieldDataType("c"), ftInteger);
  EXPECT_EQ(second.GetFieldDataType("e"), ftWideString);
}

TEST(PlixDBQueryTest, TheEnginesErrorsReachTheCaller) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  RunScript(db, u"CREATE TABLE Once (a SIGNEDINT32);");
  TPlixDBQuery again(&db);
  again.GetSQL().SetText(u"CREATE TABLE Once (a SIGNEDINT32);");
  EXPECT_THROW(again.ExecSQL(), EZDRException);
  TPlixDBQuery garbled(&db);
  garbled.GetSQL().SetText(u"CREATE TABEL Twice (a SIGNEDINT32);");
  EXPECT_THROW(garbled.ExecSQL(), EZDRException);
  // The misspelled keyword must fail without leaving a table behind.
  EXPECT_FALSE(db.TableExists("Twice"));
  TPlixDBQuery empty(&db);
  // An empty text is an error on the engine, whereas the same call on a query without a back end
  // does nothing.
  EXPECT_THROW(empty.ExecSQL(), EZDRException);
}

TEST(PlixDBQueryTest, GettersLookColumnsUpStrictlyButTheWideOnesGiveEmpty) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  backEnd.CreateItems();
  TPlixDBTable items(&db, false, "Items");
  backEnd.Bind(items);
  items.Append();
  // Only this column is written; Name and Notes stay unset and must read as empty text below.
  items.SetString("Code", "c1");
  items.Post();
  TPlixDBQuery query(&db);
  query.GetSQL().SetText(u"SELECT Code, Name, Notes FROM Items;");
  query.Open();
  query.First();
  ASSERT_FALSE(query.GetEof());
  EXPECT_EQ(query.GetString("Code"), "c1");
  EXPECT_EQ(query.GetWideString("Name"), u"");
  // A missing column is empty for the two wide getters but raises for GetString and GetInteger. A
  // caller of the wide ones therefore gets no sign of a misspelled name.
  EXPECT_EQ(query.GetWideString("Missing"), u"");
  EXPECT_EQ(query.GetWideMemo("Missing"), u"");
  EXPECT_EQ(query.GetWideMemo("Notes"), u"");
  EXPECT_EQ(RaisedMessage([&] { query.GetString("Missing"); }), "Field 'Missing' not found");
  EXPECT_EQ(RaisedMessage([&] { query.GetInteger("Missing"); }), "Field 'Missing' not found");
  // GetWideMemo forgives a missing column but not one of another type: Code exists as a plain
  // string, so this raises.
  EXPECT_EQ(RaisedMessage([&] { query.GetWideMemo("Code"); }), "Field Code is not a wide memo field");
}

TEST(PlixDBQueryTest, SetWorkReadsTheRowsOfAParameterInOrder) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  backEnd.CreateItems();
  TPlixDBTable items(&db, false, "Items");
  backEnd.Bind(items);
  for (Integer i = 0; i < 6; ++i) {
    items.Append();
    items.SetWideString("Name", i % 2 == 0 ? u"even \u0151" : u"odd");
    items.SetInteger("Qty", i);
    // The top bit is set, so the value lies above the signed 32-bit range and shows whether a
    // cardinal survives storing and reading unsigned.
    items.SetCardinal("Mask", 0x80000000u + static_cast<Cardinal>(i));
    // A quarter is exact in binary, so the stored value can be compared without a rounding
    // allowance.
    items.SetFloat("Amount", i + 0.25);
    items.SetBoolean("Done", i % 3 == 0);
    items.Post();
  }
  TPlixDBQuery query(&db);
  query.SetDatabaseName(db.DatabaseName());
  query.GetSQL().SetText(u"SELECT Name, Qty, Mask, Amount, Done FROM Items WHERE Name = :Name ORDER BY Qty;");
  // The value must be set before Open, which runs the statement with it. The non-ASCII letter also
  // checks that wide text arrives intact in the comparison.
  query.ParamByName("Name")->SetAsWideString(u"even \u0151");
  query.Open();
  EXPECT_TRUE(query.GetActive());
  EXPECT_EQ(query.GetRecordCount(), 3);
  ASSERT_EQ(query.GetFieldCount(), 5);
  EXPECT_EQ(query.GetFieldName(0), "Name");
  EXPECT_EQ(query.GetFieldName(4), "Done");
  // The matching rows have Qty 0, 2 and 4, so this steps by two and ends at 6. A wrong order fails
  // inside the loop, and a missing last row fails at the check after it.
  Integer expected = 0;
  for (query.First(); !query.GetEof(); query.Next()) {
    EXPECT_EQ(query.GetWideString("Name"), u"even \u0151");
    EXPECT_EQ(query.GetInteger("Qty"), expected);
    EXPECT_EQ(query.GetCardinal("Mask"), 0x80000000u + static_cast<Cardinal>(expected));
    EXPECT_DOUBLE_EQ(query.GetFloat("Amount"), expected + 0.25);
    EXPECT_EQ(query.GetBoolean("Done"), expected % 3 == 0);
    expected += 2;
  }
  EXPECT_EQ(expected, 6);
  query.Close();
  EXPECT_FALSE(query.GetActive());
}

TEST(PlixDBQueryTest, RowsAffectedCountsTheRowsTheLastExecutionChanged) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  backEnd.CreateItems();
  TPlixDBTable items(&db, false, "Items");
  backEnd.Bind(items);
  for (Integer i = 0; i < 5; ++i) {
    items.Append();
    items.SetInteger("Qty", i);
    items.Post();
  }
  TPlixDBQuery update(&db);
  update.GetSQL().SetText(u"UPDATE Items SET Code = :Code WHERE Qty < :Limit;");
  update.ParamByName("Code")->SetAsString("low");
  // Qty runs from 0 to 4, so the limit of 3 matches the rows 0, 1 and 2.
  update.ParamByName("Limit")->SetAsInteger(3);
  update.ExecSQL();
  EXPECT_EQ(update.RowsAffected(), 3);
  // The same query runs again with only a parameter changed. No row matches now, and the count
  // must fall to 0 instead of keeping the 3 of the run before.
  update.ParamByName("Limit")->SetAsInteger(0);
  update.ExecSQL();
  EXPECT_EQ(update.RowsAffected(), 0);
}

// One row of every column type the text reading decides on.
constexpr const char16_t* KindsStatements =
    u"CREATE TABLE Kinds (s STRING (10),i SIGNEDINT32,f FLOAT,b LOGICAL,w WIDESTRING (10),"
    u"m WIDEMEMO BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,"
    u"d DATETIME,sm SIGNEDINT16,c CURRENCY,dt DATE,"
    u"bl BLOB BLOBBLOCKSIZE 102400 BLOBCOMPRESSIONALGORITHM NONE BLOBCOMPRESSIONMODE 0,"
    u"id AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED));";

TEST(PlixDBQueryTest, FieldTextFollowsTheEnginesTypeOfTheColumn) {
  TEmbeddedBackEnd backEnd(TestDatabaseName());
  TPlixDB& db = backEnd.Database();
  RunScript(db, KindsStatements);
  TPlixDBTable kinds(&db, false, "Kinds");
  backEnd.Bind(kinds);
  // The first two stamps, day 0 and exactly day 1, read as empty text; 1.5 and 45000.75 read as
  // dates. The pair 1.0 and 1.5 marks the boundary between the two.
  const TDateTime stamps[] = {0.0, 1.0, 1.5, 45000.75};
  for (Integer row = 0; row < 4; ++row) {
    kinds.Append();
    kinds.SetString("s", "abc");
    kinds.SetInteger("i", -42);
    kinds.SetFloat("f", 1.5);
    kinds.SetBoolean("b", true);
    kinds.SetWideString("w", u"\u0151\u4e2d");
    kinds.SetWideMemo("m", u"memo \u20ac");
    kinds.SetDateTime("d", stamps[row]);
    kinds.SetInteger("sm", 7);
    kinds.SetFloat("c", 2.5);
    kinds.SetDateTime("dt", 45000.0);
    kinds.Post();
  }
  TPlixDBQuery query(&db);
  // The checks below go by position, so this column order and their indexes must change together.
  query.GetSQL().SetText(u"SELECT s, i, f, b, w, m, d, sm, c, dt, bl, id FROM Kinds ORDER BY id;");
  query.Open();
  ASSERT_EQ(query.GetFieldCount(), 12);
  Integer row = 0;
  for (query.First(); !query.GetEof(); query.Next(), ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(query.GetFieldText(0), u"abc");
    EXPECT_EQ(query.GetFieldText(1), u"-42");
    EXPECT_EQ(query.GetFieldText(2), u"1.5");
    EXPECT_EQ(query.GetFieldText(3), u"True");
    EXPECT_EQ(query.GetFieldText(4), u"\u0151\u4e2d");
    EXPECT_EQ(query.GetFieldText(5), u"memo \u20ac");
    if (row < 2) {
      EXPECT_EQ(query.GetFieldText(6), u"");
    }
    else
      EXPECT_EQ(query.GetFieldText(6), AnsiToWide(DateTimeToStr(stamps[row])));
    // The small integer, currency and date columns hold values, yet their text is empty, as is
    // that of the blob that was never written. Empty text from GetFieldText therefore does not
    // mean that the column is NULL.
    EXPECT_EQ(query.GetFieldText(7), u"");
    EXPECT_EQ(query.GetFieldText(8), u"");
    EXPECT_EQ(query.GetFieldText(9), u"");
    EXPECT_EQ(query.GetFieldText(10), u"");
    // The expected number is read by name from the same row, so the test does not depend on where
    // the automatic numbers start.
    EXPECT_EQ(query.GetFieldText(11), AnsiToWide(IntToStr(query.GetInteger("id"))));
  }
  // Without this count a result with no rows would skip the loop and pass.
  EXPECT_EQ(row, 4);
}

}  // namespace
