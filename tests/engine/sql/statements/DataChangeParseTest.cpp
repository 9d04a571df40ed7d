// INSERT, UPDATE and DELETE as the dispatcher parses them: every error of
// their grammar, the rewrite of UPDATE and DELETE into the SELECT that finds
// their rows, and copies of the parsed statements.
#include <gtest/gtest.h>

#include <string>

#include "StatementTestSupport.h"
#include "engine/foundations/WideStringList.h"
#include "engine/sql/Expression.h"
#include "engine/sql/statements/SQLDataChange.h"
#include "engine/sql/statements/SQLSelect.h"

namespace {

// Checks the parser's verdict on INSERT, UPDATE and DELETE texts without running any of them. A
// table of texts goes through ParseError one by one, and each entry fixes the error code that must
// come back, or -1 for a text that parses. The separate tests then parse whole statements with
// ParseAs and look into the objects: names, column lists, value counts and the SELECT held in
// Query. The last test clones parsed statements and looks for the same content in the copies.
struct TParseCase {
  const char* Text;
  Integer Code;  // -1: parses
};

class DataChangeParseTest : public ::testing::TestWithParam<TParseCase> {};

// Compares the one code that ParseError answers, so -1 and an error number go through the same
// check. The message is streamed into the failure text to show which error came instead of the
// expected one.
TEST_P(DataChangeParseTest, RaisesTheGrammarsErrorOrParses) {
  const TParseCase& c = GetParam();
  AnsiString message;
  EXPECT_EQ(ParseError(c.Text, &message), c.Code) << c.Text << ": " << message;
}

// Where two rules could apply, the code tells which one the parser reports. ORDER BY straight
// after the SET list gives 30222, the same as a forgotten comma in "a = 1 b = 2", while ORDER BY
// after a WHERE parses.
const TParseCase kCases[] = {
    // INSERT
    {"INSERT", 30205},
    {"INSERT t VALUES (1)", 30206},
    {"INSERT INTO", 30230},
    {"INSERT INTO t (1) VALUES (1)", 2156},
    {"INSERT INTO t (a b) VALUES (1)", 30212},
    {"INSERT INTO t (a, ) VALUES (1)", 2156},
    {"INSERT INTO t (a)", 30213},
    {"INSERT INTO t VALUES 1", 30214},
    {"INSERT INTO t VALUES", 30214},
    {"INSERT INTO t VALUES ()", 30357},
    {"INSERT INTO t VALUES (1 2)", 30212},
    {"INSERT INTO t VALUES (1, )", 30357},
    {"INSERT INTO t VALUES (1) x", 30420},
    {"INSERT INTO t x", 30420},
    {"INSERT INTO t (a, b) VALUES (1)", ZDRErrorInsertColumnCount},
    {"INSERT INTO t (a) VALUES (1, 2)", ZDRErrorInsertColumnCount},
    {"INSERT INTO t (a, b) VALUES (1, 'x')", -1},
    {"INSERT INTO t VALUES (1, 'x', NULL, 2 * 3)", -1},
    {"INSERT INTO t", -1},
    {"INSERT INTO MEMORY t (a) VALUES (1)", -1},
    {"INSERT INTO t (a) SELECT x FROM u WHERE x > 1", -1},
    {"INSERT INTO t SELECT x FROM u WHER x > 1", 30420},
    // UPDATE
    {"UPDATE", 30161},
    {"UPDATE 1 SET a = 1", 30217},
    {"UPDATE t a = 1", 30220},
    {"UPDATE t", 30220},
    {"UPDATE t SET a 1", 30221},
    {"UPDATE t SET a", 30221},
    {"UPDATE t SET a = 1 b = 2", 30222},
    {"UPDATE t SET a = 1 ORDER BY a", 30222},
    {"UPDATE t SET a = 1,", 30223},
    {"UPDATE t SET a = , b = 1", 30357},
    {"UPDATE t SET a = 1 WHERE a = 1 x", 30420},
    {"UPDATE t SET a = 1, b = a + 1 WHERE a > 0 ORDER BY a", -1},
    {"UPDATE db.t SET a = 1", -1},
    {"UPDATE MEMORY t SET a = 1", -1},
    // DELETE
    {"DELETE t", 30184},
    {"DELETE", 30184},
    {"DELETE FROM t WHER a = 1", 30420},
    {"DELETE FROM t, u", ZDRErrorChangeNotOnTable},
    {"DELETE FROM t JOIN u ON t.a = u.a", ZDRErrorChangeNotOnTable},
    {"DELETE FROM (SELECT * FROM t) d", ZDRErrorChangeNotOnTable},
    {"DELETE FROM t GROUP BY a", ZDRErrorChangeNotOnTable},
    {"DELETE FROM t WHERE a = 1 GROUP BY a HAVING COUNT(*) > 1", ZDRErrorChangeNotOnTable},
    {"UPDATE t SET a = 1 WHERE a = 1 GROUP BY a", ZDRErrorChangeNotOnTable},
    {"DELETE FROM t WHERE a IN (1, 2) ORDER BY a", -1},
    {"DELETE FROM t", -1},
};

// Each array entry becomes a test of its own, numbered by its position from 0, so an entry put in
// the middle shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Texts, DataChangeParseTest, ::testing::ValuesIn(kCases));

TEST(DataChangeParse, InsertKeepsItsColumnsValuesAndQuery) {
  auto values = ParseAs<TZDRSQLInsert>("INSERT INTO MEMORY Items (a, `b c`) VALUES (1, 'x' + 'y')");
  ASSERT_TRUE(values);
  EXPECT_TRUE(values->InMemory);
  EXPECT_EQ(values->TableName, u"Items");
  // GetText ends every name with a line break, the last one too. The backquotes around "b c" are
  // gone, so the list holds the bare name with its space.
  EXPECT_EQ(values->Columns->GetText(), u"a\r\nb c\r\n");
  EXPECT_EQ(values->Values->Count(), 2);
  EXPECT_FALSE(values->Query);

  auto query = ParseAs<TZDRSQLInsert>("INSERT INTO Items SELECT x FROM u");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->Values->Count(), 0);
  ASSERT_TRUE(query->Query);
  // The SELECT sits below an expression root here, while UPDATE and DELETE hold theirs in Query
  // directly.
  EXPECT_EQ(query->Query->ExprRoot->Select->TableRefs[0]->TableName, u"u");

  auto defaults = ParseAs<TZDRSQLInsert>("insert into Items");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->Values->Count(), 0);
  // No values and no query together mark an insert of defaults only.
  EXPECT_FALSE(defaults->Query);
}

TEST(DataChangeParse, UpdateBecomesASelectOfTheTableAsWrittenWithItsWhere) {
  auto update = ParseAs<TZDRSQLUpdate>("UPDATE Other.Items SET a = a + 1, b = 'x' WHERE a > 2 AND b IS NULL");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->Columns->GetText(), u"a\r\nb\r\n");
  EXPECT_EQ(update->Values->Count(), 2);
  ASSERT_TRUE(update->Query);
  // This refers into the parsed statement and is valid only as long as update lives.
  const TZDRSQLSelect& select = *update->Query;
  EXPECT_TRUE(select.SelectAll);
  ASSERT_EQ(select.TableRefCount(), 1);
  // The database qualifier stays, so the rows are those of the named table.
  EXPECT_EQ(select.TableRefs[0]->DatabaseName, "Other");
  EXPECT_EQ(select.TableRefs[0]->TableName, u"Items");
  EXPECT_TRUE(select.Where);

  auto memory = ParseAs<TZDRSQLUpdate>("UPDATE MEMORY Items SET a = 1");
  ASSERT_TRUE(memory);
  // The MEMORY flag has to reach the table reference of the SELECT, because that is what finds the
  // rows.
  EXPECT_TRUE(memory->Query->TableRefs[0]->InMemory);
  EXPECT_FALSE(memory->Query->Where);
}

TEST(DataChangeParse, DeleteBecomesASelectStarOfItsFromClause) {
  auto deletion = ParseAs<TZDRSQLDelete>("DELETE FROM Items WHERE id = 5 ORDER BY id DESC");
  ASSERT_TRUE(deletion);
  ASSERT_TRUE(deletion->Query);
  EXPECT_TRUE(deletion->Query->SelectAll);
  EXPECT_EQ(deletion->Query->TableRefs[0]->TableName, u"Items");
  EXPECT_TRUE(deletion->Query->Where);
  // ORDER BY becomes one sort entry of the SELECT, and the table name is also kept on the
  // statement itself.
  EXPECT_EQ(deletion->Query->SortSpecCount(), 1);
  EXPECT_EQ(deletion->TableName, u"Items");
}

TEST(DataChangeParse, CopiesCarryEverythingTheOriginalParsed) {
  auto insert = ParseAs<TZDRSQLInsert>("INSERT INTO t (a, b) VALUES (1, 2)");
  // Clone answers the base type. The cast to a reference throws if the copy has another class,
  // which fails the test at once.
  auto insertCopy = TZDRSQLCommand::Clone(*insert, nullptr, nullptr);
  auto& i = dynamic_cast<TZDRSQLInsert&>(*insertCopy);
  EXPECT_EQ(i.TableName, u"t");
  EXPECT_EQ(i.Columns->GetText(), u"a\r\nb\r\n");
  EXPECT_EQ(i.Values->Count(), 2);

  auto select = ParseAs<TZDRSQLInsert>("INSERT INTO t SELECT * FROM u");
  auto selectCopy = TZDRSQLCommand::Clone(*select, nullptr, nullptr);
  ASSERT_TRUE(dynamic_cast<TZDRSQLInsert&>(*selectCopy).Query);

  auto update = ParseAs<TZDRSQLUpdate>("UPDATE t SET a = 1 WHERE b = 2");
  auto updateCopy = TZDRSQLCommand::Clone(*update, nullptr, nullptr);
  auto& u = dynamic_cast<TZDRSQLUpdate&>(*updateCopy);
  EXPECT_EQ(u.Columns->GetText(), u"a\r\n");
  EXPECT_EQ(u.Values->Count(), 1);
  ASSERT_TRUE(u.Query);
  // The condition must survive the copy, since a cloned UPDATE without it would reach every row.
  EXPECT_TRUE(u.Query->Where);

  auto deletion = ParseAs<TZDRSQLDelete>("DELETE FROM t WHERE b = 2");
  auto deleteCopy = TZDRSQLCommand::Clone(*deletion, nullptr, nullptr);
  ASSERT_TRUE(dynamic_cast<TZDRSQLDelete&>(*deleteCopy).Query);
  EXPECT_EQ(dynamic_cast<TZDRSQLDelete&>(*deleteCopy).Query->TableRefs[0]->TableName, u"t");
}

}  // namespace
