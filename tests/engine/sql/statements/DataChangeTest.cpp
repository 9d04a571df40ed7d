// INSERT, UPDATE and DELETE run through the query component on a database
// file: the rows they write, the rows affected they report, the errors of
// constraints, types and missing columns, and what a failure part way keeps.
#include <gtest/gtest.h>

#include <array>
#include <string>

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
#include "tests/engine/components/ZDRTableRestructureSupport.h"

namespace {

using restructure_tests::RestructureTest;

class DataChangeTest : public RestructureTest {
protected:
  // Runs Text through a query of its own and answers its rows affected.
  Integer Run(const std::string& Text) {
    TZDRQuery query(nullptr);
    query.SetDatabaseName(Name());
    query.SQL().SetText(AnsiToWide(Text));
    query.ExecSQL();
    return query.GetRowsAffected();
  }

  // The native error that running Text raises; -1 when it runs.
  Integer RunError(const std::string& Text, AnsiString* Message = nullptr) {
    try {
      Run(Text);
    } catch (const EZDRException& e) {
      if (Message != nullptr) *Message = e.Message();
      return e.NativeError;
    }
    return -1;
  }

  AnsiString Rows(const char* Table) { return RestructureTest::Rows(AnsiToWide(Table)); }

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
      {"INSERT INTO MEMORY t (a) VALUES (1)", ""},
  };
  for (const TInsertCase& c : cases) {
    MakeT();
    const AnsiString text = c.Text;
    if (text.find("MEMORY") != AnsiString::npos) {
      // A MEMORY table of that name in the memory database takes the row.
      TZDRQuery query(nullptr);
      query.SetDatabaseName(Name());
      query.SQL().SetText(u"CREATE TABLE MEMORY t (a INTEGER)");
      query.ExecSQL();
      EXPECT_EQ(Run(c.Text), 1) << c.Text;
      TZDRTable memory(nullptr);
      memory.SetInMemory(true);
      memory.SetTableName(u"t");
      memory.Open();
      EXPECT_EQ(memory.RecordCount(), 1);
      EXPECT_EQ(memory.Fields()[0]->AsInteger(), 1);
      memory.Close();
      memory.DeleteTable();
    } else {
      EXPECT_EQ(Run(c.Text), 1) << c.Text;
    }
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
    Integer code = -1;
    try {
      Run(f.Text);
    } catch (const EZDRException& e) {
      code = e.NativeError;
    } catch (const Exception&) {
      code = 0;
    }
    if (f.Code != 0)
      EXPECT_EQ(code, f.Code) << f.Text;
    else
      EXPECT_NE(code, -1) << f.Text;
    EXPECT_EQ(Rows("t"), "0,1,x,-,-") << f.Text;
  }
  // The table takes the next row as usual afterwards.
  EXPECT_EQ(Run("INSERT INTO t (a, b) VALUES (2, 'y')"), 1);
  EXPECT_EQ(Rows("t"), "0,1,x,-,-; 1,2,y,-,-");
}

TEST_F(DataChangeTest, AColumnListAndValuesOfAnotherCountAreRefused) {
  MakeT();
  AnsiString message;
  EXPECT_EQ(RunError("INSERT INTO t (a, b) VALUES (1)", &message), ZDRErrorInsertColumnCount);
  EXPECT_NE(message.find("2 columns but gives 1 values"), AnsiString::npos) << message;
  EXPECT_EQ(Rows("t"), "");
}

TEST_F(DataChangeTest, InsertWithParametersRunsAgainWithTheNewValues) {
  MakeT();
  TZDRQuery query(nullptr);
  query.SetDatabaseName(Name());
  query.SQL().SetText(u"INSERT INTO t (a, b) VALUES (:a, :b)");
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
  EXPECT_EQ(Run("CREATE TABLE u (a INTEGER); INSERT INTO u VALUES (1)"), 1);
}

}  // namespace

// ---- a database script with data -------------------------------------------------------

TEST_F(DataChangeTest, ADatabaseScriptWithDataRecreatesTheTablesAndTheirRows) {
  Run("CREATE TABLE Kinds (id AUTOINC, i INTEGER, s SMALLINT, l LARGEINT, f FLOAT, c VARCHAR(20), "
      "w WIDESTRING(20), d DATE, t TIME, ts TIMESTAMP, b BOOLEAN, m MEMO, wm WIDEMEMO, bl BLOB, "
      "PRIMARY KEY (id));"
      "CREATE INDEX ByC ON Kinds (c DESC NOCASE);"
      "CREATE TABLE [Other Rows] ([Key] INTEGER NOT NULL, Label WIDECHAR(10) DEFAULT 'x', PRIMARY KEY ([Key]))");
  Run("INSERT INTO Kinds VALUES (NULL, -5, 7, 9007199254740993, -1.25, 'it''s', 'wide', NULL, NULL, NULL, TRUE, "
      "'memo text', 'wide memo', NULL)");
  Run("INSERT INTO Kinds (i, c) VALUES (2147483647, '')");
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
    for (Integer i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    kinds.FieldByName("bl")->SetAsString(bytes);
    kinds.Post();
    kinds.Close();
    Forget(kinds);
  }
  const AnsiString kindsRows = Rows("Kinds");
  const AnsiString otherRows = Rows("Other Rows");
  const std::array<bool, 9> options = {true, false, true, false, true, true, false, true, false};
  WideString first;
  Db->EngineSession()->GetDatabaseScript(options, first);
  ASSERT_NE(first.find(u"INSERT INTO"), WideString::npos) << WideToAnsi(first);

  Run("DROP TABLE Kinds; DROP TABLE [Other Rows]");
  EXPECT_EQ(TableList(), "");
  TZDRQuery script(nullptr);
  script.SetDatabaseName(Name());
  script.SQL().SetText(first);
  script.ExecSQL();
  EXPECT_EQ(script.GetRowsAffected(), 5);
  EXPECT_EQ(Rows("Kinds"), kindsRows);
  EXPECT_EQ(Rows("Other Rows"), otherRows);
  WideString second;
  Db->EngineSession()->GetDatabaseScript(options, second);
  EXPECT_EQ(WideToAnsi(second), WideToAnsi(first));
}
