// The dispatcher: the statement class each text starts, the refusals of
// texts no statement starts with, and the statements this engine does not
// carry out; the words the parsers test for spell what the dialect's table
// holds at their index.
#include <gtest/gtest.h>

#include "StatementTestSupport.h"
#include "engine/foundations/DataTypes.h"
#include "engine/sql/statements/DDLAlterTable.h"
#include "engine/sql/statements/DDLIndex.h"
#include "engine/sql/statements/DDLTable.h"
#include "engine/sql/statements/SQLSelect.h"
#include "engine/sql/statements/StatementWords.h"

namespace {

TEST(StatementWordsTest, EveryIndexSpellsItsWord) {
  // With an empty table the loop would check nothing and still pass.
  ASSERT_GT(StatementWordNameCount, 0);
  for (Integer i = 0; i < StatementWordNameCount; ++i) {
    const TStatementWordName& entry = StatementWordNames[i];
    // Checked in both directions: the name must lead to the index, and the index back to the same
    // spelling. A word shifted in either table fails here.
    EXPECT_EQ(IndexOfReservedWord(entry.Name), entry.Word) << WideToAnsi(entry.Name);
    EXPECT_EQ(ReservedWordText(entry.Word), WideString(entry.Name));
  }
}

// Mixed case must not matter, as the words are compared by their index and not by their letters.
TEST(StatementWordsTest, TheLexerGivesTheIndexWithTheToken) {
  TZDRLexer lexer(u"select From wHeRe", nullptr);
  ASSERT_TRUE(lexer.NextCommand());
  TToken token;
  lexer.PeekToken(token);
  EXPECT_TRUE(IsWord(token, swSELECT));
  // PeekToken gave the current token, SELECT, without moving; GetNextToken steps on first, so it
  // answers FROM and not SELECT again.
  lexer.GetNextToken(token);
  EXPECT_TRUE(IsWord(token, swFROM));
  lexer.GetNextToken(token);
  EXPECT_TRUE(IsWord(token, swWHERE));
  EXPECT_FALSE(IsWord(token, swFROM));
}

// Compares class names, so each text only has to be complete enough to parse; nothing is executed.
// A plain SELECT, one in parentheses and GET TABLES all start as a union.
TEST(DispatcherTest, EachTextStartsItsStatementClass) {
  struct TCase {
    const char* Text;
    const char* Class;
  };
  const TCase cases[] = {
      {"SELECT * FROM t", "TZDRSQLUnion"},
      {"(SELECT * FROM t)", "TZDRSQLUnion"},
      {"GET TABLES", "TZDRSQLUnion"},
      {"CREATE TABLE t (a INTEGER)", "TZDRDDLCreateTable"},
      {"CREATE INDEX i ON t (a)", "TZDRDDLCreateIndex"},
      {"CREATE UNIQUE INDEX i ON t (a)", "TZDRDDLCreateIndex"},
      {"DROP TABLE t", "TZDRDDLDropTable"},
      {"DROP INDEX t.i", "TZDRDDLDropIndex"},
      {"ALTER TABLE t DROP a", "TZDRDDLAlterTable"},
      {"RENAME TABLE t TO u", "TZDRDDLRenameTable"},
      {"RENAME t TO u", "TZDRDDLRenameTable"},
      {"INSERT INTO t VALUES (1)", "TZDRSQLInsert"},
      {"UPDATE t SET a = 1", "TZDRSQLUpdate"},
      {"DELETE FROM t", "TZDRSQLDelete"},
      {"START TRANSACTION", "TZDRStartTransaction"},
      {"COMMIT", "TZDRCommit"},
      {"ROLLBACK", "TZDRRollback"},
      {"CREATE DATABASE FILE 'x.db'", "TZDRCreateDatabase"},
      {"CREATE DATABASE MEMORY m", "TZDRCreateDatabase"},
      {"DROP DATABASE FILE 'x.db'", "TZDRDropDatabase"},
      {"DROP DATABASE MEMORY m", "TZDRDropDatabase"},
      {"@x := 1", "TZDRSQLAssign"},
      {"IF 1 = 1 THEN @x := 1", "TZDRSQLIfThenElse"},
      {"BEGIN @x := 1; END", "TZDRRSQLBeginEndCommandsBlock"},
      {"DROP FUNCTION f", "TZDRDropStoredFunction"},
      {"DROP PROCEDURE p", "TZDRDropStoredFunction"},
      {"ALTER FUNCTION f RENAME TO g", "TZDRAlterStoredFunction"},
      {"ALTER PROCEDURE p 'CREATE FUNCTION p; BEGIN END;'", "TZDRAlterStoredFunction"},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TZDRSQLCommand> command = ParseStatement(c.Text);
    // Stops the test before ClassName is called on a null pointer.
    ASSERT_NE(command, nullptr) << c.Text;
    EXPECT_STREQ(command->ClassName(), c.Class) << c.Text;
  }
}

TEST(DispatcherTest, TextsNoStatementStartsWithAreRefusedWithTheirCode) {
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // The codes tell how far the text got: CREATE alone gives 30148, CREATE with a word it does not
  // know 30147. A start that is no reserved word gives 30154, while WHERE, reserved but starting
  // no statement, gives 30153.
  const TCase cases[] = {
      {"abc", 30154},          {"'text'", 30154},       {"WHERE a = 1", 30153},   {"CREATE", 30148},
      {"CREATE VIEW v", 30147}, {"DROP", 30150},         {"DROP VIEW v", 30149},   {"ALTER", 30152},
      {"ALTER INDEX i", 30151}, {"EXECUTE", 12177},      {"EXECUTE TABLE", 12176}, {"RENAME", 30353},
      {"42", 30154},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseError(c.Text), c.Code) << c.Text;
}

TEST(DispatcherTest, ProceduralStartsThatCannotParseHereRaiseTheirStatementsCodes) {
  // Without a session there is no function to create, find or declare.
  struct TCase {
    const char* Text;
    Integer Code;
  };
  // The ":=" makes "x := 1" an assignment, which then fails with 12055; "x = 1" has no such sign
  // and is refused with 30154 like any unknown start.
  const TCase cases[] = {
      {"x := 1", 12055},          {"RESULT := 1", 12055},   {"CREATE FUNCTION f", 12102},
      {"CREATE PROCEDURE p", 12102}, {"EXECUTE FUNCTION f", 12181}, {"ALTER PROCEDURE p", 12212},
      {"IF 1 = 1 THEN", 12242},   {"x = 1", 30154},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseError(c.Text), c.Code) << c.Text;
}

// Checks that the place is that of the refused word, not of the start of the statement.
TEST(DispatcherTest, RefusalsNameTheTokenAndItsPlace) {
  AnsiString message;
  ASSERT_EQ(ParseError("\n  CREATE VIEW v", &message), 30147);
  EXPECT_NE(message.find("'VIEW'"), AnsiString::npos) << message;
  EXPECT_NE(message.find("line 2, column 10"), AnsiString::npos) << message;
}

}  // namespace
