// The query component over a database file: its text and parameters, the
// prepared state, running scripts of table and index statements, the rows
// affected, the database's SQL events and the master link.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "engine/components/Database.h"
#include "engine/components/Session.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/sql/algebra/QueryDataSets.h"
#include "engine/sql/algebra/ZDRAO.h"
#include "engine/sql/statements/DDLTable.h"
#include "engine/sql/statements/SQLCommand.h"
#include "engine/sql/statements/SQLProcessor.h"
#include "engine/values/SQLParams.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

using QueryComponentTest = QueryTest;

// A row count of -1 means the query has neither been prepared nor run yet. A script of table
// statements turns it into 0, and UnPrepare does not bring -1 back.
TEST_F(QueryComponentTest, AFreshQueryIsUnpreparedAndReportsNoRows) {
  TZDRQuery& query = NewQuery();
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(query.SQLProcessor(), nullptr);
  EXPECT_EQ(query.GetRowsAffected(), -1);
  EXPECT_TRUE(query.ParamCheck());
  EXPECT_FALSE(query.RequestLive());
  EXPECT_EQ(query.Params().Count(), 0);
}

// The text itself is rewritten: the question marks are numbered from 0 in the order they stand, so
// the text read back differs from the one that was set. The colon belongs to the text and is not
// part of the parameter's name.
TEST_F(QueryComponentTest, QuestionMarksBecomeNamedParametersInOrder) {
  TZDRQuery& query = NewQuery("CREATE TABLE t (a INTEGER DEFAULT ?, b WIDESTRING(5) DEFAULT ?)");
  const std::string text = WideToAnsi(query.SQL().GetText());
  EXPECT_NE(text.find(":ZDR_MS_Param0"), std::string::npos) << text;
  EXPECT_NE(text.find(":ZDR_MS_Param1"), std::string::npos) << text;
  EXPECT_EQ(text.find('?'), std::string::npos) << text;
  ASSERT_EQ(query.Params().Count(), 2);
  EXPECT_EQ(query.Params().Items(0)->Name(), "ZDR_MS_Param0");
  EXPECT_EQ(query.Params().Items(1)->Name(), "ZDR_MS_Param1");
}

// Values are carried over by name, not by position. y is the second parameter of the first text
// and the first of the new one, yet it keeps its 8. The new name z starts as null, and x, which
// the new text no longer mentions, is gone from the list.
TEST_F(QueryComponentTest, ParameterValuesOfUnchangedNamesSurviveANewText) {
  TZDRQuery& query = NewQuery("CREATE TABLE t (a INTEGER DEFAULT :x, b INTEGER DEFAULT :y)");
  ASSERT_EQ(query.Params().Count(), 2);
  query.ParamByName("x")->SetAsInteger(7);
  query.ParamByName("y")->SetAsInteger(8);
  query.SQL().SetText(u"CREATE TABLE t (b INTEGER DEFAULT :y, c INTEGER DEFAULT :z)");
  ASSERT_EQ(query.Params().Count(), 2);
  EXPECT_EQ(query.Params().Items(0)->Name(), "y");
  EXPECT_EQ(query.ParamByName("y")->AsInteger(), 8);
  EXPECT_TRUE(query.ParamByName("z")->IsNull());
  EXPECT_EQ(query.Params().FindParam("x"), nullptr);
}

TEST_F(QueryComponentTest, WithoutParamCheckANewTextLeavesTheParameters) {
  TZDRQuery& query = NewQuery("CREATE TABLE t (a INTEGER DEFAULT :x)");
  // The switch is turned off after the first text has been set, so x is already in the list. The
  // second text names another parameter, and the list still holds x alone.
  query.SetParamCheck(false);
  query.SQL().SetText(u"CREATE TABLE t (a INTEGER DEFAULT :other)");
  ASSERT_EQ(query.Params().Count(), 1);
  EXPECT_EQ(query.Params().Items(0)->Name(), "x");
}

// The script runs in one ExecSQL call, and its index statements rely on the Notes table made two
// statements earlier. A script made up of table and index statements reports 0 rows affected and
// leaves the query closed.
TEST_F(QueryComponentTest, ExecSQLRunsEveryStatementOfAScript) {
  TZDRQuery& query = NewQuery(
      "CREATE TABLE Folders (ID AUTOINC, Name WIDESTRING(60) NOT NULL, PRIMARY KEY (ID));\n"
      "CREATE TABLE Notes (ID AUTOINC, Folder INTEGER, Title WIDESTRING(100) DEFAULT 'untitled', Body WIDEMEMO);\n"
      "CREATE INDEX ByFolder ON Notes (Folder);\n"
      "CREATE UNIQUE INDEX ByTitle ON Notes (Title DESC NOCASE)");
  query.ExecSQL();
  EXPECT_EQ(TableNames(), (std::set<std::string>{"FOLDERS", "NOTES"}));
  EXPECT_EQ(query.GetRowsAffected(), 0);
  EXPECT_FALSE(query.Active());

  TZDRTable& notes = NewTable(u"Notes");
  notes.Open();
  ASSERT_EQ(notes.FieldDefs().Count(), 4);
  // Columns count from 0 (ID, Folder, Title, Body), so item 2 is Title with its declared length of
  // 100.
  EXPECT_EQ(notes.FieldDefs()[2]->Size(), 100);
  EXPECT_GE(notes.IndexDefs().IndexOf("ByFolder"), 0);
  const Integer byTitle = notes.IndexDefs().IndexOf("ByTitle");
  // IndexOf gives a negative number for a missing name. The result is used as a subscript next, so
  // the check has to stop the test here.
  ASSERT_GE(byTitle, 0);
  EXPECT_TRUE(notes.IndexDefs()[byTitle]->Options().Contains(ixUnique));
  notes.Close();

  TZDRTable& folders = NewTable(u"Folders");
  folders.Open();
  // Item 1 is Name, the column declared NOT NULL.
  EXPECT_TRUE(folders.FieldDefs()[1]->Required());
  // The statement gives the primary key's index no name, so it is looked up by its ixPrimary
  // option.
  bool primary = false;
  for (Integer i = 0; i < folders.IndexDefs().Count(); ++i)
    if (folders.IndexDefs()[i]->Options().Contains(ixPrimary)) primary = true;
  EXPECT_TRUE(primary);
  folders.Close();
}

// Between the two CREATE statements stand two empty ones, the second holding just a line break and
// a space, and the script ends in a semicolon. The runner must step over them and still reach B.
TEST_F(QueryComponentTest, EmptyStatementsBetweenOthersDoNotEndTheScript) {
  TZDRQuery& query = NewQuery("CREATE TABLE A (x INTEGER);;\n ; CREATE TABLE B (y INTEGER);");
  query.ExecSQL();
  EXPECT_TRUE(HasTable("A"));
  EXPECT_TRUE(HasTable("B"));
}

TEST_F(QueryComponentTest, DropAndRenameStatementsChangeTheTableList) {
  NewQuery("CREATE TABLE A (x INTEGER); CREATE TABLE B (y INTEGER); CREATE TABLE C (z INTEGER)").ExecSQL();
  // The last statement drops a table that does not exist and still succeeds without IF EXISTS,
  // unlike DROP INDEX, which fails on a missing index. Both spellings of the table rename are run,
  // RENAME TABLE and ALTER TABLE ... RENAME TO.
  NewQuery("DROP TABLE A; RENAME TABLE B TO B2; ALTER TABLE C RENAME TO C2; DROP TABLE NoSuchTable").ExecSQL();
  EXPECT_EQ(TableNames(), (std::set<std::string>{"B2", "C2"}));
}

TEST_F(QueryComponentTest, AlterTableRenamesAColumnAndSetsTheComment) {
  NewQuery("CREATE TABLE T (Old INTEGER, Other INTEGER) COMMENT 'first'").ExecSQL();
  NewQuery("ALTER TABLE T RENAME COLUMN Old TO Renamed; ALTER TABLE T MODIFY COMMENT 'second'").ExecSQL();
  TZDRTable& table = NewTable(u"T");
  table.Open();
  EXPECT_EQ(table.FieldDefs()[0]->Name(), "Renamed");
  table.Close();
  WideString comment;
  // The comment is asked for by table name from the engine session, after the table component has
  // been closed.
  Db->EngineSession()->GetTableComment(u"T", comment);
  EXPECT_EQ(comment, u"second");
}

TEST_F(QueryComponentTest, DropIndexRemovesItAndIfExistsForgivesAMissingOne) {
  NewQuery("CREATE TABLE T (a INTEGER, b INTEGER); CREATE INDEX Ia ON T (a); CREATE INDEX Ib ON T (b)").ExecSQL();
  // The last statement names the existing index Ib but another column. IF NOT EXISTS goes by the
  // index name alone, so the statement does nothing and Ib stays on b, which the Fields check
  // below confirms.
  NewQuery("DROP INDEX T.Ia; DROP INDEX IF EXISTS T.Missing; CREATE INDEX IF NOT EXISTS Ib ON T (a)").ExecSQL();
  TZDRTable& table = NewTable(u"T");
  table.Open();
  EXPECT_LT(table.IndexDefs().IndexOf("Ia"), 0);
  const Integer ib = table.IndexDefs().IndexOf("Ib");
  ASSERT_GE(ib, 0);
  EXPECT_EQ(table.IndexDefs()[ib]->Fields(), "b");
  table.Close();
  // Without IF EXISTS the same missing index makes the statement fail.
  EXPECT_ANY_THROW(NewQuery("DROP INDEX T.Missing").ExecSQL());
}

// The rows and column names of an open query, one text a row.
std::vector<std::string> Shown(TZDRQuery& Query) {
  // The first text is the header made of the field names, so an open query without rows gives one
  // text and n rows give n + 1. With the columns id and a and the row 1, 10 the result is "id;a;",
  // "1;10;". Reading starts with First, so an open query can be shown repeatedly; it is left at
  // its end.
  std::vector<std::string> rows;
  std::string names;
  for (Integer i = 0; i < Query.FieldCount(); ++i) names += Query.Fields()[i]->FieldName() + ";";
  rows.push_back(names);
  for (Query.First(); !Query.Eof(); Query.Next()) {
    std::string row;
    for (Integer i = 0; i < Query.FieldCount(); ++i) row += Query.Fields()[i]->AsString() + ";";
    rows.push_back(row);
  }
  return rows;
}

TEST_F(QueryComponentTest, APreparedQueryKeepsItsTableUntilUnpreparedAndThenSeesItChanged) {
  // A prepared query keeps its table open from one run to the next, and
  // every run takes the parameter's current value. While it does, the
  // table's structure cannot be changed under it: the change fails and the
  // query reads on as before. Unprepared, it lets the table go, and the
  // next run reads the changed or re-created table.
  NewQuery("CREATE TABLE T (id INTEGER, a INTEGER); INSERT INTO T (id, a) VALUES (1, 10); "
           "INSERT INTO T (id, a) VALUES (2, 20)")
      .ExecSQL();
  // The last statements of the body create T again with its first columns and rows, so the live
  // pass starts from the same state as the copied one.
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "copied");
    TZDRQuery& query = NewQuery("SELECT * FROM T WHERE id = :id");
    query.SetRequestLive(live);
    query.Prepare();
    // The query is closed again before the rows are returned. Between runs it is therefore the
    // preparation, not an open result, that keeps the table and blocks the changes tried below.
    const auto run = [&](int id) {
      query.ParamByName("id")->SetAsInteger(id);
      query.Open();
      std::vector<std::string> rows = Shown(query);
      query.Close();
      return rows;
    };
    EXPECT_EQ(run(1), (std::vector<std::string>{"id;a;", "1;10;"}));
    EXPECT_EQ(run(2), (std::vector<std::string>{"id;a;", "2;20;"}));
    EXPECT_ANY_THROW(NewQuery("ALTER TABLE T ADD (b INTEGER)").ExecSQL());
    EXPECT_EQ(run(1), (std::vector<std::string>{"id;a;", "1;10;"}));
    RaisedZDRError([&] { NewQuery("DROP TABLE T").ExecSQL(); }, 30250);
    EXPECT_EQ(run(2), (std::vector<std::string>{"id;a;", "2;20;"}));
    query.UnPrepare();
    NewQuery("ALTER TABLE T ADD (b INTEGER)").ExecSQL();
    // The new column is filled so that the next runs can show it being read: id 2 must give 200
    // and id 1 must give 100.
    NewQuery("UPDATE T SET b = id * 100").ExecSQL();
    query.Prepare();
    EXPECT_EQ(run(2), (std::vector<std::string>{"id;a;b;", "2;20;200;"}));
    EXPECT_EQ(run(1), (std::vector<std::string>{"id;a;b;", "1;10;100;"}));
    query.UnPrepare();
    NewQuery("DROP TABLE T").ExecSQL();
    NewQuery("CREATE TABLE T (id INTEGER, c INTEGER); INSERT INTO T (id, c) VALUES (1, 7)").ExecSQL();
    // The query is not prepared here, so Open has to do all the work itself. It must find the new
    // column c, and since the new T holds id 1 alone, the run for id 2 gives just the header.
    EXPECT_EQ(run(1), (std::vector<std::string>{"id;c;", "1;7;"}));
    EXPECT_EQ(run(2), (std::vector<std::string>{"id;c;"}));
    query.UnPrepare();
    NewQuery("DROP TABLE T").ExecSQL();
    // The failing Open leaves the lambda before its Close. UnPrepare then puts the query back into
    // a known state before T is made again for the next pass.
    EXPECT_ANY_THROW(run(1));
    query.UnPrepare();
    NewQuery("CREATE TABLE T (id INTEGER, a INTEGER); INSERT INTO T (id, a) VALUES (1, 10); "
             "INSERT INTO T (id, a) VALUES (2, 20)")
        .ExecSQL();
  }
}

TEST_F(QueryComponentTest, DroppingATableThatIsHeldOpenFailsAndLeavesItWhole) {
  // Whoever holds the table open, a prepared query of either kind or an open
  // table, of this session or another, DROP TABLE is refused as the table
  // being in use: the table, its rows and the holder's reading stay as they
  // were. Once let go, the table drops, and the holder's next run or open
  // finds it gone.
  const std::vector<std::string> rows{"id;a;", "1;10;", "2;20;"};
  struct Holder {
    const char* name;
    bool query;       // a prepared SELECT, else an open table component
    bool live;        // the prepared SELECT is live
    bool otherHolds;  // the holder is of the second session
    bool otherDrops;  // the DROP comes from the second session
  };
  // The sessions are mixed in both directions: in two cases the second session holds the table and
  // the first drops it, and in one case the first holds it and the second drops it.
  const Holder holders[] = {
      {"copied prepared query", true, false, false, false},
      {"live prepared query", true, true, false, false},
      {"copied prepared query of another session", true, false, true, false},
      {"live prepared query dropped by another session", true, true, false, true},
      {"open table", false, false, false, false},
      {"open table of another session", false, false, true, false},
  };
  // The second session opens the same database name and path, and it is made once so that it lives
  // through all the holder cases.
  OtherSession other(Name(), Path());
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.name);
    NewQuery("CREATE TABLE T (id INTEGER, a INTEGER); INSERT INTO T (id, a) VALUES (1, 10); "
             "INSERT INTO T (id, a) VALUES (2, 20)")
        .ExecSQL();
    // Each call makes a new query in the session chosen by the case, so the same DROP can be tried
    // while the table is held and repeated after it is let go.
    const auto dropT = [&] {
      (h.otherDrops ? other.NewQuery("DROP TABLE T") : NewQuery("DROP TABLE T")).ExecSQL();
    };
    TZDRQuery* query = nullptr;
    TZDRTable* table = nullptr;
    // The two kinds of holder read in different ways but give texts of the same form, header
    // first, so one expected list serves both.
    std::function<std::vector<std::string>()> read;
    if (h.query) {
      const char* select = "SELECT * FROM T WHERE id >= :low";
      query = h.otherHolds ? &other.NewQuery(select) : &NewQuery(select);
      query->SetRequestLive(h.live);
      query->Prepare();
      read = [query] {
        query->ParamByName("low")->SetAsInteger(1);
        query->Open();
        std::vector<std::string> shown = Shown(*query);
        query->Close();
        return shown;
      };
      // This first run matters: Prepare succeeds even when the table is missing, as the end of the
      // test shows, so it is the run that has to find and open T.
      EXPECT_EQ(read(), rows);
    } else {
      table = h.otherHolds ? &other.NewTable(u"T") : &NewTable(u"T");
      table->Open();
      read = [table] {
        std::vector<std::string> shown{"id;a;"};
        for (table->First(); !table->Eof(); table->Next())
          shown.push_back(table->Fields()[0]->AsString() + ";" + table->Fields()[1]->AsString() + ";");
        return shown;
      };
    }

    // The raised code belongs to the DROP TABLE statement. The cause beneath it shows in the
    // message, which must carry both the "in use" text and the code 10782.
    const AnsiString message = RaisedZDRError(dropT, 30250);
    EXPECT_NE(message.find("Error - table 'T' is in use"), AnsiString::npos) << message;
    EXPECT_NE(message.find("10782"), AnsiString::npos) << message;
    EXPECT_TRUE(HasTable("T"));
    EXPECT_EQ(read(), rows);
    // A separate query counts the rows while the holder still keeps T, which also shows that the
    // refused DROP does not stand in the way of other readers.
    TZDRQuery& count = NewQuery("SELECT COUNT(*) FROM T");
    count.Open();
    EXPECT_EQ(count.Fields()[0]->AsInteger(), 2);
    count.Close();
    // Refused twice over, the table is still whole.
    RaisedZDRError(dropT, 30250);
    EXPECT_EQ(read(), rows);

    if (query != nullptr) {
      query->UnPrepare();
      dropT();
      EXPECT_FALSE(HasTable("T"));
      // Preparing only keeps the text; the run looks for the table.
      query->Prepare();
      EXPECT_ANY_THROW(read());
      EXPECT_FALSE(query->Active());
      query->UnPrepare();
    } else {
      // An open table component holds T by being open, so closing it is enough for the DROP to go
      // through. A later Open must fail and leave the component inactive.
      table->Close();
      dropT();
      EXPECT_FALSE(HasTable("T"));
      EXPECT_ANY_THROW(table->Open());
      EXPECT_FALSE(table->Active());
    }
  }
}

TEST_F(QueryComponentTest, DroppingATableNobodyHoldsDeletesItAndItsRows) {
  // Nothing holds the table, or the queries that used it have let it go:
  // DROP TABLE removes it, a new table of the name starts empty, and a
  // query prepared on the name afterwards reads the new one.
  NewQuery("CREATE TABLE T (id INTEGER); INSERT INTO T (id) VALUES (1)").ExecSQL();
  NewQuery("DROP TABLE T").ExecSQL();
  EXPECT_FALSE(HasTable("T"));
  NewQuery("CREATE TABLE T (id INTEGER); INSERT INTO T (id) VALUES (2)").ExecSQL();
  TZDRQuery& query = NewQuery("SELECT * FROM T");
  query.Prepare();
  query.Open();
  // The row is the 2 of the second table, not the 1 of the dropped one.
  EXPECT_EQ(Shown(query), (std::vector<std::string>{"id;", "2;"}));
  query.Close();
  query.UnPrepare();
  TZDRTable& table = NewTable(u"T");
  table.Open();
  table.Close();
  NewQuery("DROP TABLE T").ExecSQL();
  EXPECT_FALSE(HasTable("T"));
  NewQuery("CREATE TABLE T (b INTEGER)").ExecSQL();
  // The query was unprepared before the DROP but kept its text, so Open reads the third T, which
  // has the single column b and no rows.
  query.Open();
  EXPECT_EQ(Shown(query), (std::vector<std::string>{"b;"}));
  query.Close();
}

TEST_F(QueryComponentTest, PreparedQueriesRunAgainAfterRowsAndParametersChangeAgainstAModel) {
  // Prepared queries of several shapes (all columns, some columns in another
  // order, a memo column, an aggregate, a sort, a row range) are run again
  // and again, closed and open, between random inserts, updates and deletes
  // and with random parameter values; each run shows what the model says.
  NewQuery("CREATE TABLE T (id INTEGER, a INTEGER, s WIDESTRING(12), m WIDEMEMO)").ExecSQL();
  struct TRow {
    int Id, A;
    std::string S, M;
  };
  std::vector<TRow> model;
  // Expected works out from the model's rows and the parameter value what Shown must give, header
  // included. Ordered tells whether the order of the rows counts; it is set for the shape with an
  // ORDER BY.
  struct TShape {
    const char* Text;
    bool Ordered;
    std::function<std::vector<std::string>(const std::vector<TRow>&, int)> Expected;
  };
  // Builds one row in the form Shown uses: the values 1 and 10 become "1;10;". The columns have to
  // be passed in the order of the SELECT list, for example s before a in the second shape.
  const auto row = [](std::initializer_list<std::string> values) {
    std::string r;
    for (const std::string& v : values) r += v + ";";
    return r;
  };
  const std::vector<TShape> shapes = {
      {"SELECT * FROM T WHERE id = :p", false,
       [&](const std::vector<TRow>& rows, int p) {
         std::vector<std::string> out{"id;a;s;m;"};
         for (const TRow& r : rows)
           if (r.Id == p) out.push_back(row({std::to_string(r.Id), std::to_string(r.A), r.S, r.M}));
         return out;
       }},
      {"SELECT s, a FROM T WHERE a > :p", false,
       [&](const std::vector<TRow>& rows, int p) {
         std::vector<std::string> out{"s;a;"};
         for (const TRow& r : rows)
           if (r.A > p) out.push_back(row({r.S, std::to_string(r.A)}));
         return out;
       }},
      {"SELECT id, m FROM T WHERE id < :p", false,
       [&](const std::vector<TRow>& rows, int p) {
         std::vector<std::string> out{"id;m;"};
         for (const TRow& r : rows)
           if (r.Id < p) out.push_back(row({std::to_string(r.Id), r.M}));
         return out;
       }},
      {"SELECT COUNT(*) AS n FROM T WHERE a < :p", false,
       [&](const std::vector<TRow>& rows, int p) {
         int n = 0;
         for (const TRow& r : rows) n += r.A < p ? 1 : 0;
         // An aggregate without grouping gives one row even when nothing matches, so the expected
         // list has two texts in either case; with no match they are "n;" and "0;".
         return std::vector<std::string>{"n;", row({std::to_string(n)})};
       }},
      {"SELECT id FROM T WHERE a >= :p ORDER BY id DESC", true,
       [&](const std::vector<TRow>& rows, int p) {
         std::vector<int> ids;
         for (const TRow& r : rows)
           if (r.A >= p) ids.push_back(r.Id);
         // Sorting through reverse iterators puts the ids in descending order, so 1, 3, 2 becomes
         // 3, 2, 1 as ORDER BY id DESC asks.
         std::sort(ids.rbegin(), ids.rend());
         std::vector<std::string> out{"id;"};
         for (int id : ids) out.push_back(row({std::to_string(id)}));
         return out;
       }},
  };
  // The queries stay prepared through the whole loop, so the inserts, updates and deletes below
  // run beside queries that already hold a preparation on T.
  std::vector<TZDRQuery*> queries;
  for (const TShape& shape : shapes) {
    TZDRQuery& q = NewQuery(shape.Text);
    q.Prepare();
    queries.push_back(&q);
  }
  const auto sortedRows = [](std::vector<std::string> rows) {
    // The header stays in first place and just the rows after it are sorted. The size check also
    // keeps begin() + 1 from stepping past the end of an empty list.
    if (rows.size() > 1) std::sort(rows.begin() + 1, rows.end());
    return rows;
  };
  // The fixed seed gives the same sequence of numbers on every run, so a failing step can be
  // reached again.
  std::mt19937 random(20261217);
  int nextId = 1;
  for (int step = 0; step < 160; ++step) {
    const int action = static_cast<int>(random() % 6);
    // Fewer than three rows force an insert, whatever the action. Since a delete needs more than
    // three rows, the model stays at three or more once it gets there, and the remainders by
    // model.size() below have no zero divisor. A delete drawn at exactly three rows falls through
    // to a query run.
    if (action == 0 || model.size() < 3) {
      // Ids count up and are not used again after a delete. The memo repeats one letter 0 to 39
      // times, so empty memos come up too.
      TRow r{nextId++, static_cast<int>(random() % 50), "s" + std::to_string(random() % 100),
             std::string(random() % 40, static_cast<char>('a' + random() % 26))};
      NewQuery("INSERT INTO T (id, a, s, m) VALUES (" + std::to_string(r.Id) + ", " + std::to_string(r.A) + ", '" +
               r.S + "', '" + r.M + "')")
          .ExecSQL();
      model.push_back(r);
    } else if (action == 1) {
      TRow& r = model[random() % model.size()];
      r.A = static_cast<int>(random() % 50);
      NewQuery("UPDATE T SET a = " + std::to_string(r.A) + " WHERE id = " + std::to_string(r.Id)).ExecSQL();
    } else if (action == 2 && model.size() > 3) {
      const size_t k = random() % model.size();
      NewQuery("DELETE FROM T WHERE id = " + std::to_string(model[k].Id)).ExecSQL();
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      const size_t k = random() % shapes.size();
      // The value runs from 0 to nextId + 1. With ids 1 to 3 handed out nextId is 4 and p lies
      // between 0 and 5, so ids below, above and already deleted are asked for as well.
      const int p = static_cast<int>(random() % (nextId + 2));
      TZDRQuery& q = *queries[k];
      q.ParamByName("p")->SetAsInteger(p);
      q.Open();
      std::vector<std::string> shown = Shown(q);
      // Read twice while open: the rows stay.
      EXPECT_EQ(Shown(q), shown);
      q.Close();
      std::vector<std::string> expected = shapes[k].Expected(model, p);
      // Without an ORDER BY the engine is free in its row order, so both sides are sorted before
      // they are compared.
      if (!shapes[k].Ordered) {
        shown = sortedRows(shown);
        expected = sortedRows(expected);
      }
      ASSERT_EQ(shown, expected) << "step " << step << ": " << shapes[k].Text << " with " << p;
    }
  }
  // Two components over the same text: one stays open with its rows while
  // the other runs again and again with other values.
  TZDRQuery& held = NewQuery("SELECT id, a FROM T WHERE a >= :p");
  TZDRQuery& other = NewQuery("SELECT id, a FROM T WHERE a >= :p");
  held.Prepare();
  other.Prepare();
  held.ParamByName("p")->SetAsInteger(25);
  held.Open();
  const std::vector<std::string> heldRows = Shown(held);
  for (int p : {0, 49, 10, 25}) {
    other.ParamByName("p")->SetAsInteger(p);
    other.Open();
    // The second shape tests a > p and these queries test a >= p. For whole numbers a > p - 1 is
    // the same condition, so p - 1 is passed: for p = 0 that is a > -1, which takes in every row
    // of the model. The columns differ, so just the sizes are compared, each with its header.
    EXPECT_EQ(Shown(other).size(), shapes[1].Expected(model, p - 1).size()) << p;
    other.Close();
    // The held query must show the rows of its own value 25 after each run of the other one, also
    // after the run that uses 25 as well.
    EXPECT_EQ(Shown(held), heldRows) << p;
  }
  held.Close();
}

// Whoever holds T open and how: a prepared query of either kind or an open
// table component, of the test's session or of the second session.
struct TableHolder {
  const char* name;
  bool query;       // a prepared SELECT, else an open table component
  bool live;        // the prepared SELECT is live
  bool otherHolds;  // the holder is of the second session
};

constexpr TableHolder TableHolders[] = {
    {"copied prepared query", true, false, false},
    {"live prepared query", true, true, false},
    {"copied prepared query of another session", true, false, true},
    {"open table", false, false, false},
    {"open table of another session", false, false, true},
};

// A holder at work: it keeps the table from the moment it is made until let
// go, reads its rows meanwhile and lets go once.
class HeldTable {
public:
  // One of the two pointers is set: a query is used when there is one, otherwise the table must
  // not be null. The holder owns neither, and as it has no destructor the table stays held until
  // LetGo is called.
  HeldTable(TZDRQuery* query, TZDRTable* table) : Query(query), Table(table) {
    if (Query != nullptr) {
      Query->Prepare();
    } else {
      Table->Open();
    }
  }
  std::vector<std::string> Read() {
    // The header is fixed text, so a holder has to select id and a in that order, and its query
    // needs a parameter named low. A query is closed after reading and stays prepared; a table
    // component stays open, standing at its end.
    std::vector<std::string> shown{"id;a;"};
    if (Query != nullptr) {
      Query->ParamByName("low")->SetAsInteger(1);
      Query->Open();
      for (Query->First(); !Query->Eof(); Query->Next())
        shown.push_back(Query->Fields()[0]->AsString() + ";" + Query->Fields()[1]->AsString() + ";");
      Query->Close();
    } else {
      for (Table->First(); !Table->Eof(); Table->Next())
        shown.push_back(Table->Fields()[0]->AsString() + ";" + Table->Fields()[1]->AsString() + ";");
    }
    return shown;
  }
  void LetGo() {
    if (Query != nullptr)
      Query->UnPrepare();
    else
      Table->Close();
  }

private:
  TZDRQuery* Query;
  TZDRTable* Table;
};

TEST_F(QueryComponentTest, ChangingTheStructureOfATableThatIsHeldOpenFailsAndLeavesItWhole) {
  // While any holder keeps T open, renaming a column or the table and
  // emptying it are refused, as DROP TABLE is: the
  // table's name, columns, indexes and rows and the holder's reading stay as
  // they were. Of the holder's own session the refusal says the table is in
  // use; another session's holder already keeps the change from opening the
  // table alone. Let go, each change goes through.
  const std::vector<std::string> rows{"id;a;", "1;10;", "2;20;"};
  struct Change {
    const char* name;
    const char* sql;   // else the table component empties T
    Integer wrapCode;  // the code the statement wraps the refusal in, 0 for none
  };
  // Both spellings of the column rename and both of the table rename are tried. EmptyTable is a
  // method call without a statement around it, hence its wrap code of 0.
  const Change changes[] = {
      {"rename column", "ALTER TABLE T RENAME COLUMN a TO b", 30265},
      {"rename column without the word", "ALTER TABLE T RENAME a TO b", 30265},
      {"alter rename table", "ALTER TABLE T RENAME TO U", 30265},
      {"rename table", "RENAME TABLE T TO U", 30265},
      {"empty table", nullptr, 0},
  };
  OtherSession other(Name(), Path());
  for (const TableHolder& h : TableHolders) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(h.name) + " / " + c.name);
      NewQuery("CREATE TABLE T (id INTEGER, a INTEGER); CREATE INDEX ix0 ON T (id); "
               "INSERT INTO T (id, a) VALUES (1, 10); INSERT INTO T (id, a) VALUES (2, 20)")
          .ExecSQL();
      // Run twice per case, first to be refused and then to go through once the holder has let go,
      // so it makes a new component each time.
      const auto change = [&] {
        if (c.sql != nullptr)
          NewQuery(c.sql).ExecSQL();
        else
          NewTable(u"T").EmptyTable();
      };
      TZDRQuery* query = nullptr;
      TZDRTable* table = nullptr;
      if (h.query) {
        const char* select = "SELECT id, a FROM T WHERE id >= :low";
        query = h.otherHolds ? &other.NewQuery(select) : &NewQuery(select);
        query->SetRequestLive(h.live);
      } else {
        table = h.otherHolds ? &other.NewTable(u"T") : &NewTable(u"T");
      }
      HeldTable held(query, table);
      EXPECT_EQ(held.Read(), rows);

      AnsiString message;
      // The exception is caught by hand because the code can be checked just for the changes that
      // have a wrap code. ADD_FAILURE does not end the test, so the checks on the table below
      // still run if the change was not refused.
      try {
        change();
        ADD_FAILURE() << "the change went through";
      } catch (const EZDRException& e) {
        message = e.Message();
        if (c.wrapCode != 0) {
          EXPECT_EQ(e.NativeError, c.wrapCode) << message;
        }
      }
      if (!h.otherHolds) {
        EXPECT_NE(message.find("Error - table 'T' is in use"), AnsiString::npos) << message;
      }
      EXPECT_TRUE(HasTable("T"));
      EXPECT_FALSE(HasTable("U"));
      EXPECT_EQ(held.Read(), rows);
      {
        // A new component opens T beside the holder and reads the structure afresh. Finding b here
        // would mean that the rename took effect although it was reported as refused.
        TZDRTable& look = NewTable(u"T");
        look.Open();
        EXPECT_NE(look.FindField("a"), nullptr);
        EXPECT_EQ(look.FindField("b"), nullptr);
        EXPECT_EQ(look.RecordCount(), 2);
        look.IndexDefs().Update();
        EXPECT_GE(look.IndexDefs().IndexOf("ix0"), 0);
        EXPECT_LT(look.IndexDefs().IndexOf("ix1"), 0);
        look.Close();
      }

      held.LetGo();
      change();
      // The two table renames leave U behind and the other changes leave T. Whichever is there
      // must go, because the next case creates T again.
      const char* left = HasTable("U") ? "DROP TABLE U" : "DROP TABLE T";
      // Emptying removes the rows but keeps the table, so the count must still open and give 0.
      if (c.sql == nullptr) {
        TZDRQuery& count = NewQuery("SELECT COUNT(*) FROM T");
        count.Open();
        EXPECT_EQ(count.Fields()[0]->AsInteger(), 0);
        count.Close();
      }
      NewQuery(left).ExecSQL();
      EXPECT_FALSE(HasTable("T"));
      EXPECT_FALSE(HasTable("U"));
      // Five holders times five changes make 25 cases, and NewQuery adds to the fixture's list in
      // each of them. Emptying the list here keeps the queries of one case from piling up into the
      // next.
      Queries.clear();
    }
  }
}

TEST_F(QueryComponentTest, DroppingOrRenamingAColumnOfAMemoryTableThatIsHeldOpenFailsAndLeavesItWhole) {
  // The session's own holder does not keep it from the memory table's
  // exclusive lock; DROP TABLE and RENAME COLUMN are refused as the table
  // being in use all the same, and the columns and rows stay. Let go, the
  // change goes through.
  const std::vector<std::string> rows{"id;a;", "1;10;", "2;20;"};
  // These holders belong to the test's own session; otherHolds stays false and is not read in this
  // test.
  const TableHolder holders[] = {
      {"copied prepared query", true, false, false},
      {"live prepared query", true, true, false},
      {"open table", false, false, false},
  };
  struct Change {
    const char* name;
    const char* sql;
    Integer wrapCode;
    bool drops;
  };
  const Change changes[] = {
      {"drop table", "DROP TABLE MEMORY M", 30250, true},
      {"rename column", "ALTER TABLE MEMORY M RENAME COLUMN a TO b", 30265, false},
  };
  // The value is taken before Close, while the row can still be read. After the DROP the same
  // lambda serves to show that the memory table is gone, since its Open must then throw.
  const auto count = [&] {
    TZDRQuery& q = NewQuery("SELECT COUNT(*) FROM MEMORY M");
    q.Open();
    const Integer n = q.Fields()[0]->AsInteger();
    q.Close();
    return n;
  };
  for (const TableHolder& h : holders) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(h.name) + " / " + c.name);
      NewQuery("CREATE TABLE MEMORY M (id INTEGER, a INTEGER); INSERT INTO MEMORY M (id, a) VALUES (1, 10); "
               "INSERT INTO MEMORY M (id, a) VALUES (2, 20)")
          .ExecSQL();
      TZDRQuery* query = nullptr;
      TZDRTable* table = nullptr;
      if (h.query) {
        query = &NewQuery("SELECT id, a FROM MEMORY M WHERE id >= :low");
        query->SetRequestLive(h.live);
      } else {
        table = &NewTable(u"M");
        // Set before HeldTable opens the component, so that the open goes to the memory table M.
        table->SetInMemory(true);
      }
      HeldTable held(query, table);
      EXPECT_EQ(held.Read(), rows);
      const AnsiString message = RaisedZDRError([&] { NewQuery(c.sql).ExecSQL(); }, c.wrapCode);
      EXPECT_NE(message.find("Error - table 'M' is in use"), AnsiString::npos) << message;
      EXPECT_NE(message.find("10782"), AnsiString::npos) << message;
      EXPECT_EQ(held.Read(), rows);
      EXPECT_EQ(count(), 2);
      {
        TZDRQuery& columns = NewQuery("SELECT a FROM MEMORY M");
        // Selecting a by name shows that the column still bears its old name after the refused
        // rename.
        EXPECT_NO_THROW(columns.Open());
        columns.Close();
      }
      held.LetGo();
      NewQuery(c.sql).ExecSQL();
      if (c.drops) {
        EXPECT_ANY_THROW(count());
      } else {
        TZDRQuery& renamed = NewQuery("SELECT b FROM MEMORY M");
        renamed.Open();
        EXPECT_EQ(renamed.RecordCount(), 2);
        renamed.Close();
        // After the rename M still exists and has to be dropped for the next case to create it
        // again; in the other case the change itself has removed it.
        NewQuery("DROP TABLE MEMORY M").ExecSQL();
      }
      Queries.clear();
    }
  }
}

TEST_F(QueryComponentTest, CreatingATableThatExistsFailsWithItsCode) {
  NewQuery("CREATE TABLE T (a INTEGER)").ExecSQL();
  TZDRQuery& again = NewQuery("CREATE TABLE T (a INTEGER)");
  RaisedZDRError([&] { again.ExecSQL(); }, 30247);
  // The failure must not leave the executing mark behind. As the query was not prepared
  // explicitly, it ends unprepared too.
  EXPECT_FALSE(again.DBFlag(TZDRDataSet::dbfExecuting));
  EXPECT_FALSE(again.Prepared());
}

// The script is not checked as a whole before it starts: A is made although the type in B's
// statement is unknown. What ran before the error is not undone, and C is not reached.
TEST_F(QueryComponentTest, AFailingStatementStopsTheScriptAfterWhatRanBeforeIt) {
  TZDRQuery& query = NewQuery("CREATE TABLE A (x INTEGER); CREATE TABLE B (y NOSUCHTYPE); CREATE TABLE C (z INTEGER)");
  RaisedZDRError([&] { query.ExecSQL(); }, 30232);
  EXPECT_TRUE(HasTable("A"));
  EXPECT_FALSE(HasTable("B"));
  EXPECT_FALSE(HasTable("C"));
  // The run took the database for itself, without an explicit Prepare, and must give it back on
  // failure as well.
  EXPECT_EQ(query.Database(), nullptr);
}

TEST_F(QueryComponentTest, ABlobDefaultIsRefusedBeforeTheTableIsMade) {
  TZDRQuery& query = NewQuery("CREATE TABLE T (a BLOB DEFAULT 'x')");
  const AnsiString message = RaisedZDRError([&] { query.ExecSQL(); }, ZDRErrorBLOBDefault);
  EXPECT_NE(message.find("cannot have a DEFAULT"), AnsiString::npos) << message;
  EXPECT_FALSE(HasTable("T"));
}

TEST_F(QueryComponentTest, SubQueriesOfTheOperatorTreeAreQueries) {
  TZDRQueryDataSets* maker = QueryDataSets();
  ASSERT_NE(maker, nullptr);
  std::unique_ptr<TZDRDataSet> made = maker->NewSubQuery(u"SELECT a FROM T");
  auto* query = dynamic_cast<TZDRQuery*>(made.get());
  ASSERT_NE(query, nullptr);
  // TrimRight takes off trailing white space that the text list may add, so that the statement
  // alone is compared.
  EXPECT_EQ(TrimRight(query->SQL().GetText()), u"SELECT a FROM T");
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->RequestLive());

  query->SQL().SetText(u"SELECT a FROM T WHERE a = :low");
  TParams values(nullptr);
  values.CreateParam(ftInteger, "low", ptInput)->SetAsInteger(7);
  // The call makes the query live and carries the value over by name, so low becomes 7. Passing
  // nullptr for the values, as done next, leaves the query's parameters as they are.
  maker->RequestLiveResult(*query, &values);
  EXPECT_TRUE(query->RequestLive());
  EXPECT_EQ(query->ParamByName("low")->AsInteger(), 7);
  maker->RequestLiveResult(*query, nullptr);
  EXPECT_EQ(query->ParamByName("low")->AsInteger(), 7);

  TZDRTable table(nullptr);
  // A table component is a data set too, so the call compiles; at run time it is refused because
  // it is not a query.
  RaisedZDRError([&] { maker->RequestLiveResult(table, nullptr); }, ZDRErrorNoQueryComponent);

  // An operator of a sub-query reads a query of that text.
  TZDRAO node(nullptr, nullptr, u"SELECT a FROM T", u"s", WideString(), nullptr, nullptr);
  auto* result = dynamic_cast<TZDRQuery*>(node.GetResultDataSet());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(TrimRight(result->SQL().GetText()), u"SELECT a FROM T");
}

TEST_F(QueryComponentTest, OpeningATextWithoutResultFails) {
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER)");
  RaisedZDRError([&] { query.Open(); }, 20001);
  EXPECT_FALSE(query.Active());
  // The statement ran all the same.
  EXPECT_TRUE(HasTable("T"));
}

TEST_F(QueryComponentTest, AnEmptyTextIsRefused) {
  TZDRQuery& query = NewQuery();
  // The two ways in refuse an empty text with codes of their own, 20034 for a run and 30142 for a
  // preparation.
  RaisedZDRError([&] { query.ExecSQL(); }, 20034);
  RaisedZDRError([&] { query.Prepare(); }, 30142);
  EXPECT_FALSE(query.Prepared());
  // The failed preparation leaves no use of the database behind.
  EXPECT_FALSE(query.DBFlag(TZDRDataSet::dbfPrepared));
  EXPECT_EQ(query.Database(), nullptr);
}

TEST_F(QueryComponentTest, AnExplicitlyPreparedQueryStaysPreparedAcrossRuns) {
  // The script drops the table it creates, so it can run twice in a row without meeting its own T.
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER); DROP TABLE T");
  query.Prepare();
  EXPECT_TRUE(query.Prepared());
  ASSERT_NE(query.SQLProcessor(), nullptr);
  query.ExecSQL();
  EXPECT_TRUE(query.Prepared());
  EXPECT_EQ(query.GetRowsAffected(), 0);
  query.ExecSQL();
  query.UnPrepare();
  EXPECT_FALSE(query.Prepared());
  EXPECT_EQ(query.SQLProcessor(), nullptr);
  // The count stays at the 0 of the last run; unpreparing does not reset it to -1.
  EXPECT_EQ(query.GetRowsAffected(), 0);
  EXPECT_EQ(query.Database(), nullptr);
}

TEST_F(QueryComponentTest, ChangingTheTextUnpreparesTheQuery) {
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER)");
  query.Prepare();
  query.SQL().SetText(u"CREATE TABLE U (a INTEGER)");
  EXPECT_FALSE(query.Prepared());
  // Prepare did not run the first text, so T was not made. The new text runs without another
  // Prepare.
  query.ExecSQL();
  EXPECT_TRUE(HasTable("U"));
  EXPECT_FALSE(HasTable("T"));
}

TEST_F(QueryComponentTest, ATextWithParametersIsParsedOnceAndReplayed) {
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER DEFAULT :v); DROP TABLE T");
  query.ParamByName("v")->SetAsInteger(5);
  query.Prepare();
  query.ExecSQL();
  TZDRLocalSQLProcessor* processor = query.SQLProcessor();
  ASSERT_NE(processor, nullptr);
  ASSERT_NE(processor->Commands, nullptr);
  ASSERT_EQ(processor->Commands->size(), 2u);
  // The address of the first parsed statement is remembered. Finding the same object after the
  // second run shows that the statements were kept and not parsed again.
  const TZDRSQLCommand* first = (*processor->Commands)[0].get();
  EXPECT_FALSE(processor->NeedsParse);

  query.ParamByName("v")->SetAsInteger(6);
  query.ExecSQL();
  ASSERT_EQ(query.SQLProcessor(), processor);
  ASSERT_NE(processor->Commands, nullptr);
  EXPECT_EQ((*processor->Commands)[0].get(), first);
  EXPECT_EQ(processor->Params->GetCount(), 1);
  // The new value reaches the processor although the parsed statements are kept. The default
  // inside the kept CREATE TABLE was taken when it was parsed and remains 5; QueryModelTest checks
  // that on tables that are not dropped at once.
  EXPECT_EQ(processor->Params->GetItem(0)->GetAsInteger(), 6);
  EXPECT_FALSE(HasTable("T"));
}

TEST_F(QueryComponentTest, AFailedReplayDropsTheStatementsAndTheNextRunParsesAgain) {
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER DEFAULT :v)");
  query.ParamByName("v")->SetAsInteger(1);
  query.Prepare();
  query.ExecSQL();
  TZDRLocalSQLProcessor* processor = query.SQLProcessor();
  ASSERT_NE(processor->Commands, nullptr);
  // The first run made T and kept its statements, so this replay meets the existing table. The
  // failure throws the kept statements away but leaves the query prepared with the same processor,
  // which is why the pointer can still be used below.
  RaisedZDRError([&] { query.ExecSQL(); }, 30247);
  EXPECT_EQ(processor->Commands, nullptr);
  EXPECT_TRUE(processor->NeedsParse);
  NewQuery("DROP TABLE T").ExecSQL();
  query.ExecSQL();
  EXPECT_TRUE(HasTable("T"));
  // The run after the failure has parsed the text again, and because it succeeded its statements
  // are kept once more.
  EXPECT_NE(processor->Commands, nullptr);
}

TEST_F(QueryComponentTest, ATextWithoutParametersKeepsNoStatements) {
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER); DROP TABLE T");
  query.Prepare();
  query.ExecSQL();
  ASSERT_NE(query.SQLProcessor(), nullptr);
  // Even after a successful run of a prepared query nothing is kept here, since the text has no
  // parameters.
  EXPECT_EQ(query.SQLProcessor()->Commands, nullptr);
  // Parsed anew: the same text runs again.
  query.ExecSQL();
  EXPECT_FALSE(HasTable("T"));
}

TEST_F(QueryComponentTest, TheDatabaseEventsSurroundEveryRunAndMayBlockIt) {
  Integer before = 0;
  Integer after = 0;
  bool block = true;
  // Setting abort to true stops the run before any statement is carried out. The blocked run
  // therefore counts before = 1 and after = 0, and the one let through brings them to 2 and 1.
  Db->BeforeExecuteSQL = [&](TZDRQuery* sender, bool& abort) {
    ++before;
    EXPECT_NE(sender, nullptr);
    abort = block;
  };
  Db->AfterExecuteSQL = [&](TZDRQuery*) { ++after; };
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER)");
  const AnsiString message = RaisedDatabaseError([&] { query.ExecSQL(); });
  EXPECT_NE(message.find("Execute SQL script is blocked by database event"), AnsiString::npos) << message;
  EXPECT_FALSE(HasTable("T"));
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  block = false;
  query.ExecSQL();
  EXPECT_TRUE(HasTable("T"));
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 1);
  // The handlers refer to local variables of this test, so they are removed before those variables
  // go out of scope.
  Db->BeforeExecuteSQL = nullptr;
  Db->AfterExecuteSQL = nullptr;
}

TEST_F(QueryComponentTest, ADataSourceLeadingBackToTheQueryIsRefused) {
  TZDRQuery& query = NewQuery("CREATE TABLE T (a INTEGER)");
  TDataSource source(nullptr);
  source.SetDataSet(&query);
  // The source already reads from the query, so making it the query's own master would close a
  // loop. The refused assignment leaves the query without a data source.
  const AnsiString message = RaisedDatabaseError([&] { query.SetDataSource(&source); });
  EXPECT_NE(message.find("Circular datalinks are not allowed"), AnsiString::npos);
  EXPECT_EQ(query.GetDataSource(), nullptr);
  source.SetDataSet(nullptr);
}

TEST_F(QueryComponentTest, ParametersReachTheProcessorWithTheirTypes) {
  NewQuery("CREATE TABLE T (a INTEGER DEFAULT :i, b WIDESTRING(9) DEFAULT :w, c BLOB, d DOUBLE DEFAULT :f)");
  // NewQuery has just added the query at the end of the fixture's list.
  TZDRQuery& query = *Queries.back();
  query.ParamByName("i")->SetAsInteger(41);
  query.ParamByName("w")->SetAsWideString(u"wide \u0436");
  query.ParamByName("f")->SetAsFloat(2.5);
  query.ExecSQL();
  TZDRTable& table = NewTable(u"T");
  table.Open();
  // Items 0, 1 and 3 are a, b and d. Item 2 is the BLOB column c, which has no default because a
  // BLOB may not have one. The wide text holds a letter outside ASCII, so a narrowing on the way
  // would show, and 2.5 has an exact binary form, so it can be compared for equality.
  EXPECT_EQ(table.AdvFieldDefs().GetItem(0)->DefaultValue.GetAsInteger(), 41);
  EXPECT_EQ(table.AdvFieldDefs().GetItem(1)->DefaultValue.GetAsWideString(), u"wide \u0436");
  EXPECT_EQ(table.AdvFieldDefs().GetItem(3)->DefaultValue.GetAsDouble(), 2.5);
  table.Close();
}

}  // namespace
