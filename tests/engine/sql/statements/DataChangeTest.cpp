// INSERT, UPDATE and DELETE run through the query component on a database
// file: the rows they write, the rows affected they report, the errors of
// constraints, types and missing columns, and what a failure part way keeps.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sql/statements/SQLDataChange.h"
#include "platform/db/Fields.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "DataChangeTestSupport.h"
#include "tests/engine/components/ZDRTableRestructureSupport.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

using restructure_tests::RestructureTest;

// Runs INSERT, UPDATE and DELETE against a real table in the test's database and compares both the
// reported row count and the stored rows. Run and RunError execute a text through a query that
// lives for that one call, while NewQuery hands out queries that a test can give parameters and
// run again. The tests for INSERT build their own tables; those for UPDATE and DELETE start from a
// table r of ten known rows and compare what R reads back with what Expected computes. Handlers
// that a test sets on the database must be cleared again before the test ends.
class DataChangeTest : public RestructureTest {
protected:
  // Runs Text through a query of its own and answers its rows affected.
  Integer Run(const std::string& Text) { return RunSQL(Name(), Text); }

  // The native error that running Text raises, 0 for an error of the
  // dataset framework; -1 when it runs.
  Integer RunError(const std::string& Text, AnsiString* Message = nullptr) {
    try {
      // The row count is dropped here, so a text that runs gives -1 even if it changed nothing.
      Run(Text);
    } catch (const EZDRException& e) {
      if (Message != nullptr) *Message = e.Message();
      // The engine's exception is handled ahead of the general one, so its native code is not lost
      // to the 0 below.
      return e.NativeError;
    } catch (const Exception& e) {
      if (Message != nullptr) *Message = e.Message();
      return 0;
    }
    return -1;
  }

  // The answer joins fields with commas and rows with "; ", and shows NULL as "-". Rows do not
  // come in the order of insertion: further down, "-,3,-" is inserted last and listed first.
  AnsiString Rows(const char* Table) { return RestructureTest::Rows(AnsiToWide(Table)); }

  // A closed query on the test's database with Text, freed with the test.
  TZDRQuery& NewQuery(const WideString& Text) {
    // The vector holds pointers, so a reference handed out earlier stays valid when a later call
    // makes the vector grow.
    Queries.push_back(std::make_unique<TZDRQuery>(nullptr));
    Queries.back()->SetDatabaseName(Name());
    Queries.back()->SQL().SetText(Text);
    return *Queries.back();
  }

  void TearDown() override {
    // The queries use the test's database, so they go before the base class takes its turn.
    Queries.clear();
    RestructureTest::TearDown();
  }

  std::vector<std::unique_ptr<TZDRQuery>> Queries;

  // t: id AUTOINC (from 0; a given value is kept), a INTEGER NOT NULL DEFAULT 7, b VARCHAR(10) DEFAULT 'dflt',
  // m MEMO, w WIDEMEMO; a unique index on b.
  void MakeT() {
    Run("CREATE TABLE t (id AUTOINC, a INTEGER NOT NULL DEFAULT 7, b VARCHAR(10) DEFAULT 'dflt', m MEMO, "
        "w WIDEMEMO, PRIMARY KEY (id))");
    Run("CREATE UNIQUE INDEX ub ON t (b)");
  }
};

// ---- INSERT ... VALUES and defaults ----------------------------------------------------

struct TInsertCase {
  const char* Text;
  const char* Rows;  // of t afterwards
};

// Covers which field takes which value. In VALUES (NULL, 2 * 3, 'a' + 'b') the NULL lets id count
// itself to 0, a gets 6, b gets "ab", and the fields past the third value stay NULL. A column left
// out takes its default, but an explicit NULL for b stays NULL instead of becoming "dflt".
TEST_F(DataChangeTest, InsertValuesFillTheNamedOrTheFirstFields) {
  const TInsertCase cases[] = {
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "0,1,x,-,-"},
      {"INSERT INTO t (b, a) VALUES ('x', 1)", "0,1,x,-,-"},
      {"INSERT INTO t VALUES (5, 1, 'x', 'memo', 'wide')", "5,1,x,memo,wide"},
      {"INSERT INTO t VALUES (NULL, 2 * 3, 'a' + 'b')", "0,6,ab,-,-"},
      {"INSERT INTO t (m, a) VALUES ('abc', 1)", "0,1,dflt,abc,-"},
      {"INSERT INTO t (a, b, m) VALUES (1, NULL, NULL)", "0,1,-,-,-"},
      // Defaults only.
      {"INSERT INTO t", "0,7,dflt,-,-"},
  };
  for (const TInsertCase& c : cases) {
    // A new table for each case starts id at 0 again, which the expected rows rely on.
    MakeT();
    EXPECT_EQ(Run(c.Text), 1) << c.Text;
    EXPECT_EQ(Rows("t"), c.Rows) << c.Text;
    Run("DROP TABLE t");
  }
}

TEST_F(DataChangeTest, AFailedInsertRaisesAndLeavesNoRecord) {
  MakeT();
  ASSERT_EQ(Run("INSERT INTO t (a, b) VALUES (1, 'x')"), 1);
  struct TFailure {
    const char* Text;
    Integer Code;  // 0: any engine error
  };
  const TFailure failures[] = {
      {"INSERT INTO t (a, b) VALUES (2, 'x')", 0},          // unique index on b
      {"INSERT INTO t (a, b) VALUES (NULL, 'y')", 0},       // a is NOT NULL
      {"INSERT INTO t (nosuch) VALUES (1)", 0},             // no such column
      {"INSERT INTO t VALUES (1, 2, 'z', 'm', 'w', 6)", ZDRErrorInsertTooManyValues},
      {"INSERT INTO nosuch VALUES (1)", 0},
  };
  for (const TFailure& f : failures) {
    const Integer code = RunError(f.Text);
    if (f.Code != 0) {
      EXPECT_EQ(code, f.Code) << f.Text;
    }
    else
      EXPECT_NE(code, -1) << f.Text;
    // Compared after each failure, so a leftover record is blamed on the statement that wrote it.
    EXPECT_EQ(Rows("t"), "0,1,x,-,-") << f.Text;
  }
  // The table takes the next row as usual afterwards.
  EXPECT_EQ(Run("INSERT INTO t (a, b) VALUES (2, 'y')"), 1);
  // The new row has id 1, so the refused inserts used up no number.
  EXPECT_EQ(Rows("t"), "0,1,x,-,-; 1,2,y,-,-");
}

TEST_F(DataChangeTest, AColumnListAndValuesOfAnotherCountAreRefused) {
  MakeT();
  AnsiString message;
  // The parser raises this same code for such a text, so the statement is turned down before any
  // row is built.
  EXPECT_EQ(RunError("INSERT INTO t (a, b) VALUES (1)", &message), ZDRErrorInsertColumnCount);
  EXPECT_NE(message.find("2 columns but gives 1 values"), AnsiString::npos) << message;
  EXPECT_EQ(Rows("t"), "");
}

TEST_F(DataChangeTest, InsertWithParametersRunsAgainWithTheNewValues) {
  MakeT();
  TZDRQuery& query = NewQuery(u"INSERT INTO t (a, b) VALUES (:a, :b)");
  // The text is set once and only the parameters change between runs. The count is that of the
  // latest run, 1 each time, not a running total.
  for (Integer i = 1; i <= 3; ++i) {
    query.Params().ParamByName("a")->SetAsInteger(i * 10);
    query.Params().ParamByName("b")->SetAsString("v" + std::to_string(i));
    query.ExecSQL();
    EXPECT_EQ(query.GetRowsAffected(), 1);
  }
  EXPECT_EQ(Rows("t"), "0,10,v1,-,-; 1,20,v2,-,-; 2,30,v3,-,-");
}

TEST_F(DataChangeTest, RowsAffectedAddUpOverTheStatementsOfAText) {
  MakeT();
  EXPECT_EQ(Run("INSERT INTO t (a, b) VALUES (1, 'x'); INSERT INTO t (a, b) VALUES (2, 'y');\n"
                "INSERT INTO t (a, b) VALUES (3, 'z')"),
            3);
  // CREATE TABLE adds nothing to the sum, so only the one inserted row is counted.
  EXPECT_EQ(Run("CREATE TABLE u (a INTEGER); INSERT INTO u VALUES (1)"), 1);
}

}  // namespace

// ---- a database script with data -------------------------------------------------------

TEST_F(DataChangeTest, ADatabaseScriptWithDataRecreatesTheTablesAndTheirRows) {
  // Takes a database through its own script and back: fill two tables, write the script, drop the
  // tables, run the script, then compare rows and a second script. The names Other Rows and Key
  // need their brackets, so the script has to quote them too.
  Run("CREATE TABLE Kinds (id AUTOINC, i INTEGER, s SMALLINT, l LARGEINT, f FLOAT, c VARCHAR(20), "
      "w WIDESTRING(20), d DATE, t TIME, ts TIMESTAMP, b BOOLEAN, m MEMO, wm WIDEMEMO, bl BLOB, "
      "PRIMARY KEY (id));"
      "CREATE INDEX ByC ON Kinds (c DESC NOCASE);"
      "CREATE TABLE [Other Rows] ([Key] INTEGER NOT NULL, Label WIDECHAR(10) DEFAULT 'x', PRIMARY KEY ([Key]))");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would change it. The doubled quote must be doubled again in the script.
  Run("INSERT INTO Kinds VALUES (NULL, -5, 7, 9007199254740993, -1.25, 'it''s', 'wide', NULL, NULL, NULL, TRUE, "
      "'memo text', 'wide memo', NULL)");
  Run("INSERT INTO Kinds (i, c) VALUES (2147483647, '')");
  // The semicolon inside the literal must not end the statement when the script is split into its
  // commands.
  Run("INSERT INTO Kinds (i, s, c, b) VALUES (NULL, -32768, 'semi;colon', FALSE)");
  Run("INSERT INTO [Other Rows] ([Key], Label) VALUES (1, 'one'); INSERT INTO [Other Rows] ([Key]) VALUES (2)");
  {
    // Dates, times and a BLOB of every byte value through the table
    // component, whose typed fields need no literal of their own.
    TZDRTable& kinds = NewTable(u"Kinds");
    kinds.Open();
    kinds.First();
    kinds.Edit();
    kinds.FieldByName("d")->SetAsDateTime(EncodeDate(2026, 12, 17));
    kinds.FieldByName("t")->SetAsDateTime(EncodeTime(13, 45, 30, 0));
    kinds.FieldByName("ts")->SetAsDateTime(EncodeDate(1999, 1, 2) + EncodeTime(3, 4, 5, 0));
    AnsiString bytes;
    // The value starts with a zero byte and contains both quotes and line breaks, so it survives
    // only if its length is kept and its bytes are written in a form that needs no escaping by
    // luck.
    for (Integer i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    kinds.FieldByName("bl")->SetAsString(bytes);
    kinds.Post();
    kinds.Close();
    Forget(kinds);
  }
  // Both tables are read before they are dropped, as these texts are what the recreated rows are
  // measured against.
  const AnsiString kindsRows = Rows("Kinds");
  const AnsiString otherRows = Rows("Other Rows");
  // The same options serve both scripts, otherwise the two texts could not be compared.
  const std::array<bool, 9> options = {true, false, true, false, true, true, false, true, false};
  WideString first;
  Db->EngineSession()->GetDatabaseScript(options, first);
  ASSERT_NE(first.find(u"INSERT INTO"), WideString::npos) << WideToAnsi(first);

  Run("DROP TABLE Kinds; DROP TABLE [Other Rows]");
  // With no table left, whatever is found later must come from the script.
  EXPECT_EQ(TableList(), "");
  TZDRQuery& script = NewQuery(first);
  script.ExecSQL();
  // Three rows of Kinds and two of Other Rows; the statements that create tables and indexes count
  // for nothing.
  EXPECT_EQ(script.GetRowsAffected(), 5);
  EXPECT_EQ(Rows("Kinds"), kindsRows);
  EXPECT_EQ(Rows("Other Rows"), otherRows);
  WideString second;
  Db->EngineSession()->GetDatabaseScript(options, second);
  EXPECT_EQ(WideToAnsi(second), WideToAnsi(first));
}

// ---- UPDATE and DELETE -----------------------------------------------------------------

class RowChangeTest : public DataChangeTest {
protected:
  // r: id AUTOINC, a INTEGER (1..10, indexed), b VARCHAR(10) ('r1'..'r10',
  // unique), c INTEGER (100 - a), m MEMO ('m1'..'m10').
  void SetUp() override {
    // The base class goes first because Run needs the database.
    DataChangeTest::SetUp();
    Run("CREATE TABLE r (id AUTOINC, a INTEGER, b VARCHAR(10), c INTEGER, m MEMO, PRIMARY KEY (id));"
        "CREATE INDEX ByA ON r (a); CREATE UNIQUE INDEX ByB ON r (b)");
    // For i = 3 the row is 3, 'r3', 97, 'm3'. The id counts from 0 and so is one less than a,
    // which is why the tests select by a and not by id.
    for (Integer i = 1; i <= 10; ++i) {
      const std::string n = std::to_string(i);
      Run("INSERT INTO r (a, b, c, m) VALUES (" + n + ", 'r" + n + "', " + std::to_string(100 - i) + ", 'm" + n +
          "')");
    }
  }

  // The rows of r as "a,b,c,m" in id order.
  AnsiString R() {
    TZDRTable& table = NewTable(u"r");
    table.Open();
    AnsiString rows;
    for (table.First(); !table.Eof(); table.Next()) {
      AnsiString row;
      // Starts at 1 to leave out id, whose numbers go on after a delete and refill and would spoil
      // the comparison.
      for (Integer i = 1; i < table.Fields().Count(); ++i) {
        TField* field = table.Fields()[i];
        row += (i == 1 ? "" : ",") + (field->IsNull() ? AnsiString("-") : field->AsString());
      }
      rows += (rows.empty() ? "" : " ") + row;
    }
    table.Close();
    Forget(table);
    return rows;
  }

  // What R() gives after the rows of Changed took their new text.
  static AnsiString Expected(const std::vector<std::pair<Integer, AnsiString>>& Changed, Integer Count = 10) {
    AnsiString rows;
    for (Integer i = 1; i <= Count; ++i) {
      AnsiString row = std::to_string(i) + ",r" + std::to_string(i) + "," + std::to_string(100 - i) + ",m" +
                       std::to_string(i);
      for (const auto& [id, text] : Changed)
        if (id == i) row = text;
      if (row.empty()) continue;
      rows += (rows.empty() ? "" : " ") + row;
    }
    return rows;
  }
};

struct TRowChangeCase {
  const char* Text;
  Integer Rows;
  std::vector<std::pair<Integer, AnsiString>> Changed;  // "" for a deleted row
};

// Every case starts from the full ten rows, so Changed lists just what that one statement did. For
// "a > 8" the rows 9 and 10 change: a becomes 109 and 110, b becomes "xr9" and "xr10", and c and m
// stay.
TEST_F(RowChangeTest, UpdateAndDeleteChangeExactlyTheRowsTheirSelectFinds) {
  const TRowChangeCase cases[] = {
      {"UPDATE r SET c = 0 WHERE a = 3", 1, {{3, "3,r3,0,m3"}}},
      {"UPDATE r SET a = a + 100, b = 'x' + b WHERE a > 8", 2, {{9, "109,xr9,91,m9"}, {10, "110,xr10,90,m10"}}},
      {"UPDATE r SET c = NULL, m = NULL WHERE b = 'r2' OR b = 'r4'", 2, {{2, "2,r2,-,-"}, {4, "4,r4,-,-"}}},
      {"UPDATE r SET m = 'memo' WHERE a BETWEEN 5 AND 6", 2, {{5, "5,r5,95,memo"}, {6, "6,r6,94,memo"}}},
      // Every value reads the row as it was: a and c trade places.
      {"UPDATE r SET a = c, c = a WHERE a = 1", 1, {{1, "99,r1,1,m1"}}},
      {"UPDATE r SET c = 7 WHERE a = 99", 0, {}},
      // Rows that leave the set through their change are each changed once,
      // and none is skipped.
      {"UPDATE r SET a = c - c WHERE a > 7", 3, {{8, "0,r8,92,m8"}, {9, "0,r9,91,m9"}, {10, "0,r10,90,m10"}}},
      {"UPDATE r SET C = 0, B = 'R3' WHERE A = 3", 1, {{3, "3,R3,0,m3"}}},
      {"UPDATE r SET c = 1 WHERE a IN (SELECT a FROM r WHERE b = 'r2')", 1, {{2, "2,r2,1,m2"}}},
      {"DELETE FROM r WHERE EXISTS (SELECT * FROM r WHERE a = 99) OR a = 6", 1, {{6, ""}}},
      {"DELETE FROM r WHERE a = 5", 1, {{5, ""}}},
      {"DELETE FROM r WHERE a > 7 OR b = 'r1'", 4, {{1, ""}, {8, ""}, {9, ""}, {10, ""}}},
      {"DELETE FROM r WHERE a = 99", 0, {}},
      {"DELETE FROM r WHERE a IN (2, 4) ORDER BY a", 2, {{2, ""}, {4, ""}}},
  };
  for (const TRowChangeCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Run(c.Text), c.Rows);
    EXPECT_EQ(R(), Expected(c.Changed));
    // Refills r for the next case, in ascending order so that reading by id gives the rows in the
    // order Expected uses.
    Run("DELETE FROM r");
    for (Integer i = 1; i <= 10; ++i) {
      const std::string n = std::to_string(i);
      Run("INSERT INTO r (a, b, c, m) VALUES (" + n + ", 'r" + n + "', " + std::to_string(100 - i) + ", 'm" + n +
          "')");
    }
  }
  // The last refill has left ten rows, so a statement without WHERE must report all of them.
  EXPECT_EQ(Run("UPDATE r SET c = 1"), 10);
  EXPECT_EQ(Run("DELETE FROM r"), 10);
  EXPECT_EQ(R(), "");
}

TEST_F(RowChangeTest, RowsAffectedAddUpOverTheStatementsOfAText) {
  EXPECT_EQ(Run("UPDATE r SET c = 1; UPDATE r SET m = 'x'"), 20);
  // Three rows updated, one deleted and one inserted make 5.
  EXPECT_EQ(Run("UPDATE r SET c = 2 WHERE a < 4; DELETE FROM r WHERE a = 10; INSERT INTO r (a) VALUES (0)"), 5);
}

// Tells the two ways an UPDATE can run apart by the InBulk flag it leaves behind. The row count is
// 3 either way, so only the flag shows the path. Setting the memo m to NULL goes in bulk, but
// giving it a text does not, even as a single literal or parameter.
TEST_F(RowChangeTest, OnlyConstantsWithoutRecordEventsGoInBulk) {
  struct TPathCase {
    const char* Text;
    bool Bulk;
  };
  const TPathCase cases[] = {
      {"UPDATE r SET c = :v WHERE a > :p", true},
      // A constant is a single literal or parameter, not an expression of them.
      {"UPDATE r SET c = 2 * :v + 1 WHERE a > :p", false},
      {"UPDATE r SET m = NULL WHERE a > :p", true},
      {"UPDATE r SET c = c + :v WHERE a > :p", false},
      {"UPDATE r SET m = 'x' WHERE a > :p", false},
      {"UPDATE r SET m = :v WHERE a > :p", false},
  };
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TZDRQuery& query = NewQuery(AnsiToWide(c.Text));
    // One of the texts has no :v, so the parameter is looked up before it is set.
    if (query.Params().FindParam("v") != nullptr) query.ParamByName("v")->SetAsInteger(5);
    // With 7 the condition finds the rows 8, 9 and 10.
    query.ParamByName("p")->SetAsInteger(7);
    // Prepared, the query keeps its processor and statements after the run.
    query.Prepare();
    query.ExecSQL();
    EXPECT_EQ(query.GetRowsAffected(), 3);
    ASSERT_NE(query.SQLProcessor(), nullptr);
    ASSERT_TRUE(query.SQLProcessor()->Commands);
    // A pointer cast gives null for a statement of another class, which the next check reports
    // before InBulk is read.
    auto* update = dynamic_cast<TZDRSQLUpdate*>(query.SQLProcessor()->Commands->back().get());
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->InBulk, c.Bulk);
  }

  // A record event makes every update go row by row, each row seen once.
  Integer seen = 0;
  // The handler captures seen by reference and therefore must not stay set once this test returns.
  Db->BeforeUpdateRecord = [&](TZDRDataSet*, const WideString& Table, const TZDRArrayOfTZDRVariant&,
                               const TZDRArrayOfTZDRVariant&, bool&) {
    EXPECT_EQ(Table, u"r");
    ++seen;
  };
  // The value is a plain constant, so the handler alone is what keeps this update out of the bulk
  // path. With 2 as the parameter the rows 3 to 10 match, eight in all.
  TZDRQuery& query = NewQuery(u"UPDATE r SET c = 1 WHERE a > :p");
  query.ParamByName("p")->SetAsInteger(2);
  query.Prepare();
  query.ExecSQL();
  EXPECT_EQ(query.GetRowsAffected(), 8);
  EXPECT_EQ(seen, 8);
  EXPECT_FALSE(dynamic_cast<TZDRSQLUpdate&>(*query.SQLProcessor()->Commands->back()).InBulk);
  Db->BeforeUpdateRecord = nullptr;
}

TEST_F(RowChangeTest, AnUnknownColumnIsNamedWithItsTable) {
  // The second text puts a valid assignment before the unknown column. The unchanged rows at the
  // end show that the name is checked before anything is written.
  for (const char* text : {"UPDATE r SET nosuch = 1", "UPDATE r SET c = c + 1, nosuch = 1 WHERE a = 1"}) {
    AnsiString message;
    EXPECT_EQ(RunError(text, &message), 11590) << text;
    EXPECT_NE(message.find("Cannot find field nosuch in table r"), AnsiString::npos) << message;
  }
  EXPECT_EQ(R(), Expected({}));
}

TEST_F(RowChangeTest, DeleteFiresTheRecordEventOncePerRowAndARefusalStopsIt) {
  Integer seen = 0;
  bool refuse = false;
  // Both locals are captured by reference, so setting refuse later changes the handler's answer
  // without installing it again.
  Db->BeforeDeleteRecord = [&](TZDRDataSet*, const WideString&, const TZDRArrayOfTZDRVariant&, bool& Abort) {
    ++seen;
    Abort = refuse;
  };
  EXPECT_EQ(Run("DELETE FROM r WHERE a <= 4"), 4);
  EXPECT_EQ(seen, 4);
  refuse = true;
  seen = 0;
  AnsiString message;
  // The refusal arrives as an exception of the dataset framework, hence 0 and not a native code.
  EXPECT_EQ(RunError("DELETE FROM r", &message), 0);
  EXPECT_EQ(message, "Delete record is blocked by database event");
  // The first refusal ends the statement; the other five rows are not even offered to the handler.
  EXPECT_EQ(seen, 1);
  Db->BeforeDeleteRecord = nullptr;
  EXPECT_EQ(R(), Expected({{1, ""}, {2, ""}, {3, ""}, {4, ""}}));
}

TEST_F(RowChangeTest, AStatementIsNotATransaction) {
  // Row by row (the value is no constant): the first row takes "0", the
  // second would duplicate it in the unique index on b.
  AnsiString message;
  EXPECT_NE(RunError("UPDATE r SET b = c - c WHERE a <= 5", &message), -1);
  EXPECT_NE(message.find("Constraint unique 'ByB' violated"), AnsiString::npos) << message;
  // Only the first row holds its new value. The work done before the error stays, and the rows
  // after it are not touched.
  EXPECT_EQ(R(), Expected({{1, "1,0,99,m1"}}));
  // Inside a transaction the whole statement goes with the rollback.
  Run("UPDATE r SET b = 'r1' WHERE a = 1");
  Db->StartTransaction();
  EXPECT_NE(RunError("UPDATE r SET b = c - c WHERE a <= 5"), -1);
  Db->Rollback();
  // The first row would have taken "0" here as well, so finding it unchanged shows that the
  // rollback undid it.
  EXPECT_EQ(R(), Expected({}));

  // INSERT ... SELECT keeps the rows it added before the one that failed,
  // and the log names the one that failed.
  Run("CREATE TABLE u (k INTEGER, v VARCHAR(10)); CREATE UNIQUE INDEX ByV ON u (v);"
      "INSERT INTO u (k, v) VALUES (0, 'r3')");
  // The query gives r1 to r5 and u already holds r3, so the third record breaks the unique index.
  EXPECT_EQ(RunError("INSERT INTO u (k, v) SELECT a, b FROM r WHERE a < 6", &message), 11350);
  EXPECT_NE(message.find("table name = u"), AnsiString::npos) << message;
  EXPECT_NE(message.find("Record #3 was not imported"), AnsiString::npos) << message;
  // The rows 4 and 5 are present too: the copy passes over the refused record, carries on to the
  // end and still raises the error.
  EXPECT_EQ(Rows("u"), "0,r3; 1,r1; 2,r2; 4,r4; 5,r5");
}

TEST_F(RowChangeTest, InsertFromSelectCopiesByColumnListOrByName) {
  Run("CREATE TABLE u (k INTEGER, a INTEGER, b VARCHAR(10))");
  // By position into the listed columns.
  EXPECT_EQ(Run("INSERT INTO u (k, b) SELECT a, b FROM r WHERE a <= 2"), 2);
  EXPECT_EQ(Rows("u"), "1,-,r1; 2,-,r2");
  // Without a list, each column into the field of its name.
  EXPECT_EQ(Run("INSERT INTO u SELECT a, c FROM r WHERE a = 3"), 1);
  EXPECT_EQ(Rows("u"), "-,3,-; 1,-,r1; 2,-,r2");
  // A query that finds nothing is no error and reports 0.
  EXPECT_EQ(Run("INSERT INTO u (a) SELECT a FROM r WHERE a > 99"), 0);
  EXPECT_EQ(RunError("INSERT INTO u (k, a) SELECT a FROM r"), ZDRErrorInsertQueryColumnCount);
  EXPECT_NE(RunError("INSERT INTO u (nosuch) SELECT a FROM r"), -1);
  EXPECT_EQ(Rows("u"), "-,3,-; 1,-,r1; 2,-,r2");
}

// Orders by columns that have no matching index, which makes the engine sort into a copy. A change
// there would not reach r, so the statement is refused and no row may differ afterwards.
TEST_F(RowChangeTest, AChangeThroughATemporaryCopyIsRefused) {
  for (const char* text : {"UPDATE r SET c = 0 WHERE a > 0 ORDER BY c", "DELETE FROM r ORDER BY m",
                           "DELETE FROM r WHERE a > 5 ORDER BY b DESC, c"}) {
    AnsiString message;
    EXPECT_EQ(RunError(text, &message), ZDRErrorChangeOnCopy) << text;
    EXPECT_NE(message.find("temporary copy"), AnsiString::npos) << message;
  }
  EXPECT_EQ(R(), Expected({}));
}

// The update moves each row forward in the very index it is read by. A row going from 1 to 2 could
// be met again as the next one and be raised repeatedly, so both the count of 10 and the values,
// each raised by exactly one, are checked.
TEST_F(RowChangeTest, ARowByRowUpdateOfTheOrderingKeyVisitsEachRowOnce) {
  EXPECT_EQ(Run("UPDATE r SET a = a + 1 WHERE a > 0 ORDER BY a"), 10);
  AnsiString expected;
  // Row i keeps its b, c and m and only a goes up: the first row reads "2,r1,99,m1".
  for (Integer i = 1; i <= 10; ++i)
    expected += (i == 1 ? "" : " ") + std::to_string(i + 1) + ",r" + std::to_string(i) + "," +
                std::to_string(100 - i) + ",m" + std::to_string(i);
  EXPECT_EQ(R(), expected);
  // No index serves the descending order: the rows would be a copy.
  EXPECT_EQ(RunError("UPDATE r SET a = a - 20 WHERE a > 0 ORDER BY a DESC"), ZDRErrorChangeOnCopy);
  EXPECT_EQ(R(), expected);
}

TEST_F(RowChangeTest, ATextEndingInAChangeHasNoResultButReportsItsRows) {
  TZDRQuery& query = NewQuery(u"UPDATE r SET c = 1 WHERE a > 6");
  // A find result of 0 means that the message begins with these words. The failed Open does not
  // spoil the query, which runs by ExecSQL right after.
  EXPECT_EQ(RaisedZDRError([&] { query.Open(); }, 20001).find("Error creating table handle"), 0u);
  query.ExecSQL();
  EXPECT_EQ(query.GetRowsAffected(), 4);
  query.UnPrepare();
  // The count outlives the prepared statement.
  EXPECT_EQ(query.GetRowsAffected(), 4);

  TZDRQuery& both = NewQuery(u"INSERT INTO r (a, b) VALUES (42, 'new'); SELECT a, b FROM r WHERE a = 42");
  // The last statement decides whether there is a result. The INSERT runs on the way, so the
  // SELECT already finds its row.
  both.Open();
  EXPECT_EQ(both.RecordCount(), 1);
  EXPECT_EQ(both.FieldByName("b")->AsString(), "new");
  both.Close();
}

TEST_F(RowChangeTest, ParametersReachTheValuesAndTheWhereOfEveryRun) {
  TZDRQuery& update = NewQuery(u"UPDATE r SET c = :c WHERE a = :a");
  TZDRQuery& deletion = NewQuery(u"DELETE FROM r WHERE a >= :from");
  for (Integer i = 1; i <= 3; ++i) {
    update.ParamByName("c")->SetAsInteger(i * 1000);
    update.ParamByName("a")->SetAsInteger(i);
    update.ExecSQL();
    EXPECT_EQ(update.GetRowsAffected(), 1);
  }
  Run("CREATE TABLE u (k INTEGER, v VARCHAR(10))");
  TZDRQuery& copy = NewQuery(u"INSERT INTO u (k, v) SELECT a, b FROM r WHERE a > :above AND a < 5");
  // The values go up and down so that a result kept from an earlier run would show. With 3 only
  // row 4 is copied, with 1 the rows 2, 3 and 4, and with 4 none, which is 4 minus the parameter
  // each time.
  for (Integer above : {3, 1, 4}) {
    copy.ParamByName("above")->SetAsInteger(above);
    copy.ExecSQL();
    EXPECT_EQ(copy.GetRowsAffected(), 4 - above);
  }
  EXPECT_EQ(Rows("u"), "2,r2; 3,r3; 4,r4; 4,r4");
  deletion.ParamByName("from")->SetAsInteger(9);
  deletion.ExecSQL();
  EXPECT_EQ(deletion.GetRowsAffected(), 2);
  deletion.ParamByName("from")->SetAsInteger(7);
  deletion.ExecSQL();
  // Rows 9 and 10 went in the first run, so from 7 on only 7 and 8 are left to delete.
  EXPECT_EQ(deletion.GetRowsAffected(), 2);
  EXPECT_EQ(R(), Expected({{1, "1,r1,1000,m1"}, {2, "2,r2,2000,m2"}, {3, "3,r3,3000,m3"}, {7, ""}, {8, ""},
                           {9, ""}, {10, ""}}));
}

// A memory table and a table of the database share the name r, so a statement that picked the
// wrong one would show in R or in the record left here. The values 1 and 2 become 10 and 20, and
// deleting 10 leaves 20.
TEST_F(RowChangeTest, MemoryTablesAreChangedOnlyWhenNamed) {
  Run("CREATE TABLE MEMORY r (a INTEGER)");
  EXPECT_EQ(Run("INSERT INTO MEMORY r (a) VALUES (1); INSERT INTO MEMORY r (a) VALUES (2)"), 2);
  EXPECT_EQ(Run("UPDATE MEMORY r SET a = a * 10"), 2);
  EXPECT_EQ(Run("DELETE FROM MEMORY r WHERE a = 10"), 1);
  EXPECT_EQ(R(), Expected({}));
  TZDRTable memory(nullptr);
  memory.SetInMemory(true);
  memory.SetTableName(u"r");
  memory.Open();
  EXPECT_EQ(memory.RecordCount(), 1);
  EXPECT_EQ(memory.Fields()[0]->AsInteger(), 20);
  memory.Close();
  memory.DeleteTable();
}

TEST_F(RowChangeTest, AQualifiedTableIsTheOneChanged) {
  CreateFile("other.vxm");
  // The name is put into SQL text without quotes below, so it has to be a valid identifier.
  const AnsiString otherName = Name() + "_other";
  std::unique_ptr<TZDRDatabase> other = NewDatabase(otherName, "other.vxm");
  other->Open();
  {
    TZDRQuery make(nullptr);
    make.SetDatabaseName(otherName);
    make.SQL().SetText(u"CREATE TABLE r (a INTEGER, c INTEGER); INSERT INTO r (a, c) VALUES (1, 1)");
    make.ExecSQL();
  }
  // Both databases have an r with a row where a = 1, so the count alone cannot tell them apart;
  // the comparisons of both tables below do.
  EXPECT_EQ(Run("UPDATE " + otherName + ".r SET c = 5 WHERE a = 1"), 1);
  EXPECT_EQ(Run("INSERT INTO " + otherName + ".r (a, c) VALUES (2, 2)"), 1);
  EXPECT_EQ(Run("DELETE FROM " + otherName + ".r WHERE a = 2"), 1);
  EXPECT_EQ(R(), Expected({}));
  TZDRTable table(nullptr);
  table.SetDatabaseName(otherName);
  table.SetTableName(u"r");
  table.Open();
  // Stops here if the count is wrong, because the next line reads the field of the one expected
  // record.
  ASSERT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(table.FieldByName("c")->AsInteger(), 5);
  table.Close();
  other->Disconnect();
}

TEST_F(RowChangeTest, AConditionWithASubQueryIsTestedOnTheTablesOwnRows) {
  Run("CREATE TABLE u (k INTEGER); INSERT INTO u VALUES (2); INSERT INTO u VALUES (4); INSERT INTO u VALUES (9)");
  // The largest k is 9, so row 9 matches by the subquery and row 1 by its b.
  EXPECT_EQ(Run("UPDATE r SET c = 0 WHERE a = (SELECT MAX(k) FROM u) OR b = 'r1'"), 2);
  EXPECT_EQ(R(), Expected({{1, "1,r1,0,m1"}, {9, "9,r9,0,m9"}}));
  // Restores c by the formula it was filled with, so the last comparison can start from the
  // original rows again.
  Run("UPDATE r SET c = 100 - a");

  TZDRQuery& update = NewQuery(u"UPDATE r SET m = :m WHERE a IN (SELECT k FROM u WHERE k < :below)");
  TZDRQuery& deletion = NewQuery(u"DELETE FROM r WHERE NOT (a IN (SELECT k FROM u WHERE k > :above)) AND a > 8");
  update.ParamByName("m")->SetAsString("first");
  update.ParamByName("below")->SetAsInteger(3);
  update.ExecSQL();
  EXPECT_EQ(update.GetRowsAffected(), 1);
  update.ParamByName("m")->SetAsString("second");
  // With 5 the subquery gives 2 and 4, where 3 gave just 2. Row 2 is changed a second time, so a
  // subquery result kept from the first run would leave row 4 as it was.
  update.ParamByName("below")->SetAsInteger(5);
  update.ExecSQL();
  EXPECT_EQ(update.GetRowsAffected(), 2);
  // No k is above 9, so the list is empty, NOT IN holds for every row and a > 8 alone picks 9 and
  // 10. A smaller value would put 9 in the list and spare that row.
  deletion.ParamByName("above")->SetAsInteger(9);
  deletion.ExecSQL();
  EXPECT_EQ(deletion.GetRowsAffected(), 2);
  EXPECT_EQ(R(), Expected({{2, "2,r2,98,second"}, {4, "4,r4,96,second"}, {9, ""}, {10, ""}}));
}
