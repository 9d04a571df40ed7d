// Columns named like each of the 345 reserved words, through CREATE TABLE,
// INSERT, UPDATE, SELECT and WHERE: one rule for all of them. A reserved word
// names a column as written everywhere the grammar leaves no doubt; where a
// value is read, the dialect's keywords (a value of their own, or a word that
// goes on from a finished value) need brackets, and so does any word followed
// by something that could be its argument; at the head of a column
// definition PRIMARY and FOREIGN open a table constraint.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ExecutionTestSupport.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Exception.h"
#include "platform/db/Fields.h"

namespace {

// The words that need brackets where a value is read, written out here as
// the rule says, not taken from the engine.
const std::set<std::string> kValueKeywords = {
    // values of their own
    "NULL", "TRUE", "FALSE", "NOT", "EXISTS", "ISNULL", "SYSDATE", "NOW", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "RAND", "RANDOM", "SELECT", "ALL", "DISTINCT",
    // words that go on from a finished value
    "AND", "OR", "IS", "IN", "LIKE", "BETWEEN", "MOD", "SHL", "SHR", "XOR", "AS", "FOR", "FROM", "WHERE", "GROUP",
    "ORDER", "BY", "HAVING", "UNION", "INTERSECT", "EXCEPT", "MINUS", "INTO", "VALUES", "SET", "ON", "USING", "JOIN",
    "INNER", "OUTER", "CROSS", "NATURAL", "CORRESPONDING", "ASC", "DESC", "NOCASE", "CASE", "THEN", "ELSE", "END"};
// At the head of a column definition these open a table constraint.
const std::set<std::string> kConstraintWords = {"PRIMARY", "FOREIGN"};

class ReservedWordColumnsTest : public StatementExecutionTest {
protected:
  // The first column of the first row of Text, and how many rows it gave.
  Integer Select(const std::string& Text, Integer& Rows) {
    TZDRQuery& query = NewQuery(Text);
    query.Open();
    Rows = query.RecordCount();
    const Integer value = Rows > 0 ? query.Fields()[0]->AsInteger() : -1;
    query.Close();
    return value;
  }
};

TEST_F(ReservedWordColumnsTest, EveryReservedWordFollowsOneRule) {
  std::set<std::string> seen;
  for (Integer index = 0; index < ReservedWordCount; ++index) {
    const std::string word = WideToAnsi(ReservedWordText(index));
    // "-" ends a word, so END-EXEC can never be read as one.
    if (word.find('-') != std::string::npos || !seen.insert(word).second) continue;
    SCOPED_TRACE(word);
    const std::string bracketed = "[" + word + "]";
    const bool constraint = kConstraintWords.count(word) != 0;
    const bool keyword = kValueKeywords.count(word) != 0;

    // The column statements take every word as written but the two that
    // open constraints.
    const std::string column = constraint ? bracketed : word;
    const std::string create = "CREATE TABLE R (ID INTEGER, ";
    if (constraint) {
      EXPECT_NE(ExecError(create + word + " INTEGER)"), -1);
    }
    ASSERT_EQ(ExecError(create + column + " INTEGER)"), -1);
    ASSERT_EQ(ExecError("INSERT INTO R (ID, " + column + ") VALUES (1, 5)"), -1);
    ASSERT_EQ(ExecError("UPDATE R SET " + column + " = 6 WHERE ID = 1"), -1);

    // Brackets always name the column.
    Integer rows = 0;
    EXPECT_EQ(Select("SELECT " + bracketed + " FROM R", rows), 6);
    EXPECT_EQ(Select("SELECT ID FROM R WHERE " + bracketed + " = 6", rows), 1);
    EXPECT_EQ(rows, 1);

    // As written: the column, unless the word is a keyword where a value is
    // read; then the statement fails, or the word means what it means.
    for (const std::string& text : {"SELECT " + word + " FROM R", "SELECT ID FROM R WHERE " + word + " = 6"}) {
      SCOPED_TRACE(text);
      const bool where = text.find("WHERE") != std::string::npos;
      Integer value = -1;
      bool failed = false;
      AnsiString message;
      try {
        value = Select(text, rows);
      } catch (const Exception& e) {
        // The engine's errors, or the field's when the word gave a value of
        // another type (a date for NOW).
        failed = true;
        message = e.Message();
      }
      const bool readTheColumn = !failed && rows == 1 && value == (where ? 1 : 6);
      if (keyword && !where) {
        EXPECT_FALSE(readTheColumn) << "a keyword read as the column";
      }
      if (!keyword) {
        EXPECT_TRUE(readTheColumn) << (failed ? message : AnsiString("another value"));
      }
    }
    Exec("DROP TABLE R");
  }
}

// Where the grammar leaves doubt the word keeps its meaning: a function word
// followed by its would-be argument is the call that lacks "(", TOP before a
// count is the clause, and TOP before what ends a value is a column.
TEST_F(ReservedWordColumnsTest, AWordFollowedByItsArgumentKeepsItsMeaning) {
  Exec("CREATE TABLE R (ID INTEGER, Position INTEGER, Top INTEGER, Pad INTEGER)");
  Exec("INSERT INTO R (ID, Position, Top, Pad) VALUES (1, 7, 8, 9)");
  Exec("INSERT INTO R (ID, Position, Top, Pad) VALUES (2, 17, 18, 19)");
  Integer rows = 0;
  EXPECT_EQ(Select("SELECT Position, Top FROM R WHERE Pad = 9", rows), 7);
  EXPECT_EQ(Select("SELECT Top, Position FROM R ORDER BY Position DESC", rows), 18);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Select("SELECT TOP 1 Pad FROM R ORDER BY ID DESC", rows), 19);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(Select("SELECT POSITION('b' IN 'abc') FROM R", rows), 2);
  EXPECT_EQ(Select("SELECT R.Top + Pad FROM R WHERE Position > 7 AND Top < 20", rows), 37);
  EXPECT_EQ(ExecError("SELECT POS 'a' FROM R"), 30078);
  EXPECT_EQ(ExecError("SELECT TOP x Pad FROM R"), 30158);
}

}  // namespace
