// Queries through TZDRQuery over a small database of related tables: the
// rows the engine gives are compared with those SQLite gives for the same
// question. Where the dialects differ by design, the SQLite text asks the
// engine's question, and the difference is pinned by a test of its own:
// - a comparison meeting a null is False ("<>" True), so NOT never turns an
//   unknown into a match;
// - SUM of only nulls is 0, AVG of integers the integer quotient, MIN and
//   MAX of text ignore case;
// - NULL + 5 is 5, "= ''" is IS NULL, BETWEEN ignores case;
// - a null tested by IN is found when the sub-query's column holds a null,
//   and NOT IN is never unknown;
// - INTERSECT ALL and EXCEPT ALL keep other multiplicities.
#include <random>

#include "tests/engine/components/query/SelectTestSupport.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace select_test {
namespace {

class SelectQueryTest : public SelectTest {
protected:
  void SetUp() override {
    SelectTest::SetUp();
    // dept 1..8, emp 1..240, proj 1..300; a few nulls in every nullable
    // column, a department without employees, employees without department.
    std::mt19937 random(20261217);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* cities[] = {"Oslo", "Bergen", "oslo", "Turku"};
    std::vector<TRow> depts;
    for (int id = 1; id <= 8; ++id)
      depts.push_back({id, "D" + std::to_string(id), id == 5 ? TCell() : TCell(cities[pick(4)])});
    MakeTable("dept", {{"id", "INTEGER"}, {"name", "VARCHAR(20)"}, {"city", "VARCHAR(20)"}}, depts, "id");
    const char* names[] = {"ann", "Bob", "cid", "Dee", "eve", "Fay", "gus", "Hal"};
    std::vector<TRow> emps;
    for (int id = 1; id <= 240; ++id) {
      const int d = pick(10);
      emps.push_back({id, std::string(names[pick(8)]) + std::to_string(id % 7), d < 8 ? TCell(d + 1) : TCell(),
                      pick(12) == 0 ? TCell() : TCell(1000 + pick(50) * 10), id > 1 ? TCell(1 + pick(id - 1)) : TCell()});
    }
    MakeTable("emp",
              {{"id", "INTEGER"}, {"name", "VARCHAR(20)"}, {"dept_id", "INTEGER"}, {"salary", "INTEGER"},
               {"boss_id", "INTEGER"}},
              emps, "id");
    std::vector<TRow> projs;
    for (int id = 1; id <= 300; ++id)
      projs.push_back({id, 1 + pick(260), pick(9) == 0 ? TCell() : TCell(pick(40))});
    MakeTable("proj", {{"id", "INTEGER"}, {"emp_id", "INTEGER"}, {"hours", "INTEGER"}}, projs);
  }
};

TEST_F(SelectQueryTest, JoinsOfEveryKindGiveSQLitesRows) {
  const char* queries[] = {
      "SELECT e.id, d.name FROM emp e, dept d WHERE e.dept_id = d.id",
      "SELECT e.id, d.name FROM emp e, dept d WHERE d.id = e.dept_id AND e.salary > 1200",
      "SELECT e.id, d.id FROM emp e, dept d WHERE e.id < 4",
      "SELECT e.id, d.name FROM emp e INNER JOIN dept d ON e.dept_id = d.id",
      "SELECT e.id, d.name FROM emp e JOIN dept d ON d.id = e.dept_id AND d.city = 'Oslo'",
      "SELECT e.id, d.name FROM emp e LEFT JOIN dept d ON e.dept_id = d.id",
      "SELECT e.id, d.name FROM emp e LEFT OUTER JOIN dept d ON e.dept_id = d.id AND d.city = 'Oslo'",
      "SELECT e.id, d.name FROM emp e LEFT JOIN dept d ON e.dept_id = d.id AND e.salary > 1300",
      "SELECT e.id, d.name FROM emp e LEFT JOIN dept d ON e.dept_id = d.id WHERE d.city = 'Bergen'",
      "SELECT e.id, d.name FROM emp e RIGHT JOIN dept d ON e.dept_id = d.id",
      "SELECT e.id, d.name FROM dept d RIGHT OUTER JOIN emp e ON e.dept_id = d.id AND d.id > 3",
      "SELECT e.id, d.name FROM emp e FULL JOIN dept d ON e.dept_id = d.id",
      "SELECT e.id, d.name FROM emp e FULL OUTER JOIN dept d ON e.dept_id = d.id AND e.salary < 1100",
      "SELECT e.id, b.name FROM emp e JOIN emp b ON e.boss_id = b.id WHERE b.salary > 1400",
      "SELECT e.id, d.name, p.id FROM emp e LEFT JOIN dept d ON e.dept_id = d.id LEFT JOIN proj p ON p.emp_id = e.id",
      ("SELECT e.id, d.name, p.hours FROM (emp e LEFT JOIN dept d ON e.dept_id = d.id) INNER JOIN proj p ON "
       "p.emp_id = e.id"),
      "SELECT p.id, e.name, d.city FROM proj p, emp e, dept d WHERE p.emp_id = e.id AND e.dept_id = d.id",
      "SELECT d.id, e.id FROM dept d CROSS JOIN emp e WHERE e.id <= 3",
  };
  for (const char* q : queries) ExpectSameRows(q, false);
}

TEST_F(SelectQueryTest, UsingAndNaturalJoinsPairTheNamedColumns) {
  MakeTable("a", {{"k", "INTEGER"}, {"x", "INTEGER"}}, {{1, 10}, {2, 20}, {3, 30}, {TCell(), 40}});
  MakeTable("b", {{"k", "INTEGER"}, {"y", "INTEGER"}}, {{1, 100}, {1, 101}, {3, 300}, {TCell(), 400}});
  // The engine keeps both k columns of USING and NATURAL.
  ExpectSameRows("SELECT a.x, b.y FROM a JOIN b USING (k)", false);
  ExpectSameRows("SELECT a.x, b.y FROM a LEFT JOIN b USING (k)", false);
  ExpectSameRows("SELECT x, y FROM a NATURAL JOIN b", false);
}

TEST_F(SelectQueryTest, GroupingGivesSQLitesRows) {
  struct TCase {
    const char* Engine;
    const char* SQLite;
  };
  const TCase cases[] = {
      {"SELECT dept_id, COUNT(*) FROM emp GROUP BY dept_id", nullptr},
      {"SELECT dept_id, COUNT(salary), MIN(salary), MAX(salary) FROM emp GROUP BY dept_id", nullptr},
      {"SELECT dept_id, SUM(salary) FROM emp GROUP BY dept_id HAVING COUNT(*) > 25", nullptr},
      {"SELECT COUNT(*) FROM emp WHERE salary > 1300", nullptr},
      {"SELECT COUNT(*), SUM(hours) FROM proj", nullptr},
      {"SELECT d.city, COUNT(*) FROM emp e, dept d WHERE e.dept_id = d.id GROUP BY d.city", nullptr},
      {"SELECT emp_id, COUNT(DISTINCT hours) FROM proj GROUP BY emp_id", nullptr},
      // SUM of only nulls is 0.
      {"SELECT emp_id, SUM(hours) FROM proj GROUP BY emp_id",
       "SELECT emp_id, COALESCE(SUM(hours), 0) FROM proj GROUP BY emp_id"},
      // AVG of integers is the integer quotient (no negative values here).
      {"SELECT dept_id, AVG(salary) FROM emp GROUP BY dept_id",
       "SELECT dept_id, SUM(salary) / COUNT(salary) FROM emp GROUP BY dept_id"},
  };
  for (const TCase& c : cases) ExpectSameRows(c.Engine, false, c.SQLite ? c.SQLite : "");
}

TEST_F(SelectQueryTest, OrderingDistinctAndRowRangesGiveSQLitesRows) {
  struct TCase {
    const char* Engine;
    const char* SQLite;
  };
  const TCase cases[] = {
      {"SELECT id, salary FROM emp ORDER BY salary DESC, id", nullptr},
      {"SELECT id, dept_id FROM emp WHERE dept_id IS NOT NULL ORDER BY 2, 1 DESC", nullptr},
      {"SELECT DISTINCT dept_id FROM emp ORDER BY dept_id", nullptr},
      {"SELECT DISTINCT salary, dept_id FROM emp ORDER BY 1, 2", nullptr},
      {"SELECT TOP 5 id, name FROM emp ORDER BY id DESC", "SELECT id, name FROM emp ORDER BY id DESC LIMIT 5"},
      {"SELECT TOP 4, 3 id FROM emp ORDER BY id", "SELECT id FROM emp ORDER BY id LIMIT 4 OFFSET 2"},
      {"SELECT TOP 3 e.id, d.name FROM emp e, dept d WHERE e.dept_id = d.id ORDER BY e.id",
       "SELECT e.id, d.name FROM emp e, dept d WHERE e.dept_id = d.id ORDER BY e.id LIMIT 3"},
      {"SELECT dept_id, COUNT(*) FROM emp GROUP BY dept_id ORDER BY 2 DESC, 1",
       "SELECT dept_id, COUNT(*) FROM emp GROUP BY dept_id ORDER BY 2 DESC, 1 NULLS LAST"},
  };
  for (const TCase& c : cases) ExpectSameRows(c.Engine, true, c.SQLite ? c.SQLite : "");
}

TEST_F(SelectQueryTest, SetOperationsGiveSQLitesRows) {
  const char* queries[] = {
      "SELECT dept_id FROM emp UNION SELECT id FROM dept",
      "SELECT dept_id FROM emp UNION ALL SELECT id FROM dept",
      "SELECT dept_id FROM emp INTERSECT SELECT id FROM dept",
      "SELECT id FROM dept EXCEPT SELECT dept_id FROM emp",
      "SELECT emp_id FROM proj EXCEPT SELECT id FROM emp WHERE salary > 1200",
      // INTERSECT binds before UNION.
      "SELECT id FROM dept WHERE id < 3 UNION SELECT emp_id FROM proj INTERSECT SELECT id FROM emp WHERE id < 20",
  };
  for (const char* q : queries) ExpectSameRows(q, false);
  ExpectSameRows("SELECT id FROM dept MINUS SELECT dept_id FROM emp", false,
                 "SELECT id FROM dept EXCEPT SELECT dept_id FROM emp");
  // Text orders "a" < "A" < "b".
  ExpectSameRows("SELECT id, name FROM dept WHERE id < 4 UNION SELECT id, name FROM emp WHERE id < 3 ORDER BY 1, 2",
                 true,
                 "SELECT id, name FROM dept WHERE id < 4 UNION SELECT id, name FROM emp WHERE id < 3 ORDER BY 1, 2 "
                 "COLLATE NOCASE, 2 DESC");
}

TEST_F(SelectQueryTest, SubQueriesGiveSQLitesRows) {
  struct TCase {
    const char* Engine;
    const char* SQLite;
  };
  const TCase cases[] = {
      {"SELECT id FROM emp WHERE dept_id IN (SELECT id FROM dept WHERE city = 'Oslo')", nullptr},
      {"SELECT id FROM emp WHERE salary = (SELECT MAX(salary) FROM emp)", nullptr},
      {"SELECT id, (SELECT COUNT(*) FROM dept) FROM emp WHERE id < 5", nullptr},
      {"SELECT id FROM dept WHERE EXISTS (SELECT id FROM emp WHERE salary > 1480)", nullptr},
      {"SELECT id FROM dept WHERE NOT EXISTS (SELECT id FROM emp WHERE salary > 5000)", nullptr},
      {"SELECT x.id, x.n FROM (SELECT dept_id AS id, COUNT(*) AS n FROM emp GROUP BY dept_id) AS x, dept d "
       "WHERE x.id = d.id",
       nullptr},
      {"SELECT t.id FROM (SELECT id FROM emp WHERE salary > 1400) t WHERE t.id < 50", nullptr},
      // IN finds a tested null among the sub-query's nulls; NOT IN is never
      // unknown.
      {"SELECT id FROM emp WHERE dept_id NOT IN (SELECT dept_id FROM emp WHERE salary > 1450)",
       "SELECT id FROM emp e WHERE NOT EXISTS (SELECT 1 FROM emp s WHERE s.salary > 1450 AND s.dept_id IS "
       "e.dept_id)"},
      {"SELECT id FROM emp WHERE dept_id IN (SELECT dept_id FROM emp WHERE salary > 1450)",
       "SELECT id FROM emp e WHERE EXISTS (SELECT 1 FROM emp s WHERE s.salary > 1450 AND s.dept_id IS e.dept_id)"},
  };
  for (const TCase& c : cases) ExpectSameRows(c.Engine, false, c.SQLite ? c.SQLite : "");
}

TEST_F(SelectQueryTest, ParametersReachTheQueryAndItsSubQueries) {
  TZDRQuery& query = NewQuery(
      "SELECT id FROM emp WHERE salary > :low AND dept_id IN (SELECT id FROM dept WHERE id <= :top) ORDER BY id");
  for (const auto& [low, top] : {std::pair{1300, 3}, std::pair{1450, 8}, std::pair{1000, 1}}) {
    query.ParamByName("low")->SetAsInteger(low);
    query.ParamByName("top")->SetAsInteger(top);
    query.Open();
    const std::string filter = " salary > " + std::to_string(low) + " AND dept_id IN (SELECT id FROM dept WHERE id <= " +
                               std::to_string(top) + ") ORDER BY id";
    EXPECT_EQ(Rows(query), Oracle.Rows("SELECT id FROM emp WHERE" + filter)) << low << " " << top;
    query.Close();
  }
}

TEST_F(SelectQueryTest, AReplayedQueryRunsItsSubQueriesWithTheNewValues) {
  // A text with parameters is parsed once and replayed; the scalar and
  // EXISTS sub-queries must not keep the first run's answer.
  TZDRQuery& query = NewQuery(
      "SELECT id FROM dept WHERE id = (SELECT MAX(dept_id) FROM emp WHERE id <= :n) AND EXISTS (SELECT id FROM emp "
      "WHERE id = :n AND salary IS NOT NULL)");
  query.Prepare();
  for (int n : {3, 40, 3, 200}) {
    query.ParamByName("n")->SetAsInteger(n);
    query.Open();
    const std::string sn = std::to_string(n);
    EXPECT_EQ(Rows(query), Oracle.Rows("SELECT id FROM dept WHERE id = (SELECT MAX(dept_id) FROM emp WHERE id <= " +
                                       sn + ") AND EXISTS (SELECT id FROM emp WHERE id = " + sn +
                                       " AND salary IS NOT NULL)"))
        << n;
    query.Close();
  }
  query.UnPrepare();
}

TEST_F(SelectQueryTest, APreparedQuerySortedByAnIndexStaysSortedInEveryRun) {
  // The index serves the ORDER BY: its rows come sorted run after run,
  // with and without a row range, live or copied. Rows of equal salary may
  // come in any order, so the rows are compared as a set and the salaries
  // in order.
  NewQuery("CREATE INDEX ByDeptSalary ON emp (dept_id, salary)").ExecSQL();
  struct TCase {
    const char* Engine;
    const char* Oracle;
    bool Live;
  };
  const TCase cases[] = {
      {"SELECT salary, id FROM emp WHERE dept_id = :d ORDER BY dept_id, salary",
       "SELECT salary, id FROM emp WHERE dept_id = %d", false},
      {"SELECT salary, id FROM emp WHERE dept_id = :d ORDER BY dept_id, salary",
       "SELECT salary, id FROM emp WHERE dept_id = %d", true},
      {"SELECT DISTINCT salary FROM emp WHERE dept_id = :d ORDER BY dept_id, salary",
       "SELECT DISTINCT salary FROM emp WHERE dept_id = %d", false},
  };
  const auto salaries = [](const TRows& Rows) {
    TRows result;
    for (const std::string& row : Rows) result.push_back(row.substr(0, row.find('|')));
    return result;
  };
  for (const TCase& c : cases) {
    TZDRQuery& query = NewQuery(c.Engine);
    query.SetRequestLive(c.Live);
    query.Prepare();
    for (int d : {3, 1, 8, 3, 6}) {
      query.ParamByName("d")->SetAsInteger(d);
      query.Open();
      char oracle[200];
      std::snprintf(oracle, sizeof oracle, c.Oracle, d);
      const TRows rows = Rows(query);
      EXPECT_EQ(Sorted(rows), Sorted(Oracle.Rows(oracle))) << c.Engine << " d = " << d;
      EXPECT_EQ(salaries(rows), salaries(Oracle.Rows(std::string(oracle) + " ORDER BY salary"))) << c.Engine << " d = " << d;
      query.Close();
    }
  }
  // A row range cut from the sorted rows: the first three salaries.
  TZDRQuery& top = NewQuery("SELECT TOP 3 salary FROM emp WHERE dept_id = :d ORDER BY dept_id, salary");
  top.Prepare();
  for (int d : {2, 7, 2}) {
    top.ParamByName("d")->SetAsInteger(d);
    top.Open();
    EXPECT_EQ(Rows(top), Oracle.Rows("SELECT salary FROM emp WHERE dept_id = " + std::to_string(d) +
                                     " ORDER BY salary LIMIT 3"))
        << d;
    top.Close();
  }
}

TEST_F(SelectQueryTest, ScalarSubQueriesNeedExactlyOneRow) {
  RaisedZDRError([&] { EngineRows("SELECT id FROM dept WHERE id = (SELECT id FROM emp WHERE id < 0)"); }, 10848);
  RaisedZDRError([&] { EngineRows("SELECT id FROM dept WHERE id = (SELECT id FROM emp)"); }, 10849);
  // One row with a null gives null, which equals nothing.
  EXPECT_EQ(EngineRows("SELECT id FROM dept WHERE id = (SELECT city FROM dept WHERE id = 5)"), TRows{});
  EXPECT_EQ(EngineRows("SELECT (SELECT city FROM dept WHERE id = 5) FROM dept WHERE id = 1"), TRows{"null"});
}

TEST_F(SelectQueryTest, ASubQueryCannotNameTheOuterQuerysTables) {
  const char* refused[] = {
      "SELECT id FROM emp e WHERE EXISTS (SELECT d.id FROM dept d WHERE d.id = e.dept_id)",
      // The inner FROM declares emp as u: emp.dept_id would read u's row.
      "SELECT id FROM emp WHERE dept_id IN (SELECT emp.dept_id FROM emp AS u WHERE u.id < 5)",
      "SELECT id FROM dept WHERE id = (SELECT MAX(dept.id) FROM emp)",
      // Through two levels.
      ("SELECT id FROM dept d WHERE id IN (SELECT dept_id FROM emp WHERE id IN (SELECT emp_id FROM proj WHERE "
       "proj.hours = d.id))"),
  };
  for (const char* q : refused) {
    const AnsiString message = RaisedZDRError([&] { EngineRows(q); }, 30431);
    EXPECT_NE(message.find("outer query"), AnsiString::npos) << q << ": " << message;
  }
  // A name the sub-query declares itself, qualified or not, is its own.
  ExpectSameRows("SELECT id FROM emp e WHERE e.dept_id IN (SELECT e.id FROM dept e WHERE e.city = 'Oslo')", false);
  ExpectSameRows("SELECT id FROM emp WHERE dept_id IN (SELECT id FROM dept WHERE id < 4)", false);
}

TEST_F(SelectQueryTest, TheEnginesOwnSemanticsHoldOnPurpose) {
  struct TCase {
    const char* SQL;
    TRows Expected;
  };
  const TCase cases[] = {
      // NULL + 5 is 5.
      {"SELECT salary + 5 FROM emp WHERE id = (SELECT MIN(id) FROM emp WHERE salary IS NULL)", {"5"}},
      // "<>" meeting a null is True: dept 5 has no city.
      {"SELECT id FROM dept WHERE city <> 'Oslo' AND id = 5", {"5"}},
      // "= ''" is IS NULL.
      {"SELECT id FROM dept WHERE city = ''", {"5"}},
      // SUM of only nulls is 0.
      {"SELECT SUM(salary) FROM emp WHERE salary IS NULL", {"0"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(EngineRows(c.SQL), c.Expected) << c.SQL;
  // BETWEEN ignores case: both spellings of Oslo are in the range.
  EXPECT_EQ(EngineRows("SELECT COUNT(*) FROM dept WHERE city BETWEEN 'OSLO' AND 'OSLO'"),
            Oracle.Rows("SELECT COUNT(*) FROM dept WHERE UPPER(city) = 'OSLO'"));
  // MIN of text ignores case.
  MakeTable("c", {{"s", "VARCHAR(5)"}}, {{"b"}, {"B"}, {"a"}, {"A"}});
  EXPECT_EQ(EngineRows("SELECT MIN(s), MAX(s) FROM c"), (TRows{"a|b"}));
  // AVG of integers is the integer quotient.
  MakeTable("n", {{"v", "INTEGER"}}, {{1}, {2}});
  EXPECT_EQ(EngineRows("SELECT AVG(v) FROM n"), TRows{"1"});
  // Set operations with ALL: INTERSECT ALL gives each probe-side row found
  // on the other side; EXCEPT ALL drops every left row that occurs on the
  // right.
  MakeTable("l", {{"v", "INTEGER"}}, {{1}, {1}, {1}, {2}});
  MakeTable("r", {{"v", "INTEGER"}}, {{1}, {3}});
  EXPECT_EQ(Sorted(EngineRows("SELECT v FROM l EXCEPT ALL SELECT v FROM r")), TRows{"2"});
  // The right side has fewer rows, so the left side's rows are probed.
  EXPECT_EQ(Sorted(EngineRows("SELECT v FROM l INTERSECT ALL SELECT v FROM r")), (TRows{"1", "1", "1"}));
  EXPECT_EQ(Sorted(EngineRows("SELECT v FROM r INTERSECT ALL SELECT v FROM l")), (TRows{"1", "1", "1"}));
}

TEST_F(SelectQueryTest, PlanningErrorsNameWhatIsWrong) {
  struct TCase {
    const char* SQL;
    Integer Code;
    const char* Text;
  };
  const TCase cases[] = {
      {"SELECT * FROM emp WHERE nosuch = 1", 11764, "nosuch"},
      {"SELECT * FROM emp e JOIN dept d ON e.dept_id = d.id AND nosuch = 2", 12230, "not applicable"},
      {"SELECT * FROM (SELECT id FROM emp)", 11655, "alias"},
      {"SELECT * FROM nosuchtable", 10303, "nosuchtable"},
      // An inner join needs a key equality (FROM a, b is the cross join).
      {"SELECT e.id FROM emp e JOIN dept d", 10333, "Empty field list"},
      {"SELECT e.id FROM emp e LEFT JOIN dept d ON e.dept_id > d.id", 10333, "Empty field list"},
  };
  for (const TCase& c : cases) {
    const AnsiString message = RaisedZDRError([&] { EngineRows(c.SQL); }, c.Code);
    EXPECT_NE(message.find(c.Text), AnsiString::npos) << c.SQL << ": " << message;
  }
}

TEST_F(SelectQueryTest, OnlyALiveResultOnABaseTableIsEditable) {
  struct TCase {
    const char* SQL;
    bool Live;
    bool ReadOnly;
  };
  const TCase cases[] = {
      {"SELECT * FROM dept", true, false},
      {"SELECT * FROM dept WHERE id > 2", true, false},
      {"SELECT * FROM dept", false, true},
      {"SELECT DISTINCT city FROM dept", true, true},
      {"SELECT e.id FROM emp e, dept d WHERE e.dept_id = d.id", true, true},
      {"SELECT COUNT(*) FROM dept", true, true},
  };
  for (const TCase& c : cases) {
    TZDRQuery& query = NewQuery(c.SQL);
    query.SetRequestLive(c.Live);
    query.Open();
    EXPECT_EQ(query.ReadOnly(), c.ReadOnly) << c.SQL;
    query.Close();
  }
}

TEST_F(SelectQueryTest, TablesAreUnlockedAfterAQueryWhateverHappens) {
  // A second database component on the file has an engine session of its
  // own, whose write lock a read lock of the query's session would refuse.
  std::unique_ptr<TZDRDatabase> other = NewDatabase(Name() + "_other");
  other->Open();
  TZDRTable reader(nullptr), writer(nullptr);
  reader.SetDatabaseName(Name());
  reader.SetTableName(u"emp");
  writer.SetDatabaseName(Name() + "_other");
  writer.SetTableName(u"emp");
  reader.Open();
  writer.Open();
  reader.LockTable(0);
  EXPECT_THROW(writer.LockTable(1), EZDRException);
  reader.UnlockTable(0);
  const auto writable = [&] {
    try {
      writer.LockTable(1);
    } catch (const EZDRException&) {
      return false;
    }
    writer.UnlockTable(1);
    return true;
  };
  ASSERT_TRUE(writable());
  EngineRows("SELECT e.id FROM emp e, dept d WHERE e.dept_id = d.id");
  EXPECT_TRUE(writable());
  RaisedZDRError([&] { EngineRows("SELECT id FROM emp WHERE id = (SELECT id FROM dept)"); }, 10849);
  EXPECT_TRUE(writable());
  reader.Close();
  writer.Close();
  other->Disconnect();
}

TEST_F(SelectQueryTest, AScriptShowsItsLastQuery) {
  EXPECT_EQ(EngineRows("SELECT id FROM emp WHERE id = 1; SELECT id FROM dept WHERE id < 3"), (TRows{"1", "2"}));
  EXPECT_EQ(EngineRows("GET TABLES").size(), 3u);
}

}  // namespace
}  // namespace select_test
