// START TRANSACTION, COMMIT [NOFLUSH] and ROLLBACK: their grammar, the
// flush flag handed to the session, and, through queries on a database
// file, a transaction that spans statements, queries and the table
// component's changes, with the refusals of the session.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ExecutionTestSupport.h"
#include "StatementTestSupport.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sql/statements/TransactionStatements.h"

namespace {

// ---- grammar --------------------------------------------------------------------

TEST(TransactionGrammarTest, StartWantsTransactionAndReadsNothingAfterIt) {
  struct TCase {
    const char* Text;
    Integer Code;  // -1: parses
  };
  // Two refusals are told apart: 10845 when nothing follows START, 10846 when the next token is
  // something other than the word TRANSACTION. The quoted form belongs to the second group, since
  // a string literal does not count as the word.
  const TCase cases[] = {
      {"START TRANSACTION", -1},
      {"start transaction", -1},
      {"START TRANSACTION whatever follows", -1},
      {"START", 10845},
      {"START WORK", 10846},
      {"START 'TRANSACTION'", 10846},
      {"START COMMIT", 10846},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseError(c.Text), c.Code) << c.Text;

  AnsiString message;
  ASSERT_EQ(ParseError("START\n  WORK", &message), 10846);
  EXPECT_EQ(message, "SQL token expected, but 'WORK' found at line 2, column 3 - Native error: 10846");
}

TEST(TransactionGrammarTest, CommitFlushesUnlessNoflushFollowsIt) {
  struct TCase {
    const char* Text;
    bool Flush;
  };
  // Only a NOFLUSH directly after COMMIT clears the flag. In COMMIT WORK NOFLUSH the token after
  // COMMIT is WORK, so the statement still flushes.
  const TCase cases[] = {
      {"COMMIT", true},          {"COMMIT NOFLUSH", false}, {"commit noFlush", false},
      {"COMMIT WORK", true},     {"COMMIT WORK NOFLUSH", true}, {"COMMIT 42", true},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TZDRCommit> commit = ParseAs<TZDRCommit>(c.Text);
    // Stops the test before the dereference below if the text did not parse to a TZDRCommit.
    ASSERT_NE(commit, nullptr) << c.Text;
    EXPECT_EQ(commit->Flush, c.Flush) << c.Text;
  }
  // Copies (a stored function's statement run for its caller) keep the flag.
  std::unique_ptr<TZDRCommit> noflush = ParseAs<TZDRCommit>("COMMIT NOFLUSH");
  std::unique_ptr<TZDRSQLCommand> copy = TZDRSQLCommand::Clone(*noflush, nullptr, nullptr);
  // The class name has to be settled first, because the static_cast on the next line is unchecked.
  ASSERT_STREQ(copy->ClassName(), "TZDRCommit");
  EXPECT_FALSE(static_cast<TZDRCommit&>(*copy).Flush);
}

TEST(TransactionGrammarTest, RollbackIgnoresWhatFollowsIt) {
  for (const char* text : {"ROLLBACK", "ROLLBACK WORK", "rollback to nothing at all"})
    EXPECT_NE(ParseAs<TZDRRollback>(text), nullptr) << text;
}

// A session that records what the statements ask of it.
class TRecordingSession : public TZDRLocalSession {
public:
  // The three overrides only record and never call the base class, so the statements can be
  // executed on a session that has no database behind it.
  void StartTransaction() override { Calls.push_back("start"); }
  void Commit(bool flush) override { Calls.push_back(flush ? "commit flush" : "commit noflush"); }
  void Rollback() override { Calls.push_back("rollback"); }
  std::vector<std::string> Calls;
};

TEST(TransactionGrammarTest, EachStatementHandsOverToTheSessionItRunsIn) {
  // All four statements share one session, so Calls also shows their order.
  TRecordingSession session;
  bool readOnly = false;
  for (const char* text : {"START TRANSACTION", "COMMIT", "COMMIT NOFLUSH", "ROLLBACK"}) {
    std::unique_ptr<TZDRSQLCommand> command = ParseStatement(text);
    command->Execute(&session, true, nullptr, readOnly, false);
    EXPECT_EQ(command->RowsAffected, 0) << text;
  }
  // Comparing the whole vector catches a missing call as well as an extra one: four statements
  // must give exactly four entries.
  EXPECT_EQ(session.Calls, (std::vector<std::string>{"start", "commit flush", "commit noflush", "rollback"}));
}

TEST(TransactionGrammarTest, WithoutASessionTheStatementsRaiseRatherThanDoNothing) {
  bool readOnly = false;
  for (const char* text : {"START TRANSACTION", "COMMIT", "ROLLBACK"}) {
    std::unique_ptr<TZDRSQLCommand> command = ParseStatement(text);
    try {
      // The line after this call is reached only if Execute returns normally. ADD_FAILURE records
      // a failure without throwing, so the loop still goes on to the remaining statements.
      command->Execute(nullptr, true, nullptr, readOnly, false);
      ADD_FAILURE() << text << " ran without a session";
    } catch (const EZDRException& e) {
      EXPECT_EQ(e.NativeError, ZDRErrorTransactionWithoutSession) << text;
      EXPECT_NE(e.Message().find("needs a connected database"), AnsiString::npos) << e.Message();
    }
  }
}

// ---- through queries on a database file ------------------------------------------

class TransactionStatementsTest : public StatementExecutionTest {
protected:
  // The two rows go in while no transaction is open, so a later ROLLBACK must leave them alone.
  // The base SetUp runs first because the table is made in the database it provides.
  void SetUp() override {
    StatementExecutionTest::SetUp();
    MakeRowsTable();
    Insert(1, "one");
    Insert(2, "two");
  }
  // Must list exactly the rows SetUp inserts; the tests compare against it after a rollback.
  const TRowMap Before{{1, "one"}, {2, "two"}};
};

TEST_F(TransactionStatementsTest, ARollbackUndoesEveryChangeMadeSinceTheStart) {
  Exec("START TRANSACTION");
  EXPECT_TRUE(Db->InTransaction());
  // One insert, one update and one delete, so the rollback has to reverse each kind of change.
  Insert(3, "three");
  Update(1, "uno");
  Remove(2);
  // The session sees its own changes while the transaction runs.
  EXPECT_EQ(ReadRows(), (TRowMap{{1, "uno"}, {3, "three"}}));
  Exec("ROLLBACK");
  EXPECT_FALSE(Db->InTransaction());
  EXPECT_EQ(ReadRows(), Before);
  // Reading again over a new connection shows that the undone state is also what the file holds.
  Reconnect();
  EXPECT_EQ(ReadRows(), Before);
}

TEST_F(TransactionStatementsTest, ACommitKeepsTheChangesInTheFileWithAndWithoutFlush) {
  for (const char* commit : {"COMMIT", "COMMIT NOFLUSH", "COMMIT WORK"}) {
    SCOPED_TRACE(commit);
    const TRowMap before = ReadRows();
    // One above the highest id so far. The rows of earlier rounds stay, so the three rounds add 3,
    // 4 and 5.
    const Integer id = static_cast<Integer>(before.rbegin()->first + 1);
    Exec("START TRANSACTION");
    Insert(id, "added");
    // Writing the commit text itself gives row 1 a different value in each round, so a value left
    // from the round before cannot pass for this one.
    Update(1, commit);
    Exec(commit);
    EXPECT_FALSE(Db->InTransaction());
    TRowMap expected = before;
    expected[id] = "added";
    expected[1] = commit;
    EXPECT_EQ(ReadRows(), expected);
    // Disconnecting rolls back whatever is still open, so rows that survive it were really
    // committed.
    Reconnect();
    EXPECT_EQ(ReadRows(), expected);
  }
}

TEST_F(TransactionStatementsTest, OneTransactionSpansTheStatementsOfAScriptAndLaterQueries) {
  // Started in a script of two statements, ended by a query of its own.
  Exec("START TRANSACTION; COMMIT; START TRANSACTION");
  // The COMMIT in the middle ended the first transaction, otherwise the second START would have
  // been refused with 10814. The one open now comes from the last statement.
  EXPECT_TRUE(Db->InTransaction());
  Insert(3, "three");
  // A different query object ends the transaction, which shows that it belongs to the session and
  // not to the query that started it.
  TZDRQuery& rollback = NewQuery("ROLLBACK");
  rollback.ExecSQL();
  // Stays 0 although the rollback has just undone an inserted row.
  EXPECT_EQ(rollback.GetRowsAffected(), 0);
  EXPECT_EQ(ReadRows(), Before);

  // A prepared query runs its statement again at every execution.
  TZDRQuery& start = NewQuery("START TRANSACTION");
  start.Prepare();
  start.ExecSQL();
  Insert(4, "four");
  Exec("COMMIT");
  // The same prepared query starts a second transaction, which is possible only because COMMIT
  // ended the first. Row 4 is therefore kept, while row 5 goes with the ROLLBACK.
  start.ExecSQL();
  Insert(5, "five");
  Exec("ROLLBACK");
  EXPECT_EQ(ReadRows(), (TRowMap{{1, "one"}, {2, "two"}, {4, "four"}}));
}

TEST_F(TransactionStatementsTest, TheSessionRefusesWhatDoesNotFitItsTransactionState) {
  // The session's database is named by its file.
  const AnsiString database = "'" + Path() + "'";
  AnsiString message;
  // COMMIT and ROLLBACK without a transaction give the same sentence; only the native error, 10816
  // or 10818, tells them apart.
  EXPECT_EQ(ExecError("COMMIT", &message), 10816);
  EXPECT_EQ(message, "Transaction is not started in database " + database + " - Native error: 10816");
  EXPECT_EQ(ExecError("ROLLBACK", &message), 10818);
  EXPECT_EQ(message, "Transaction is not started in database " + database + " - Native error: 10818");

  Exec("START TRANSACTION");
  Insert(3, "three");
  EXPECT_EQ(ExecError("START TRANSACTION", &message), 10814);
  EXPECT_EQ(message, "Transaction already started in database " + database + " - Native error: 10814");
  // The refused start leaves the running transaction as it was.
  EXPECT_TRUE(Db->InTransaction());
  // Row 3 was inserted before the refused START, so its disappearance shows that this ends the
  // original transaction.
  Exec("ROLLBACK");
  EXPECT_EQ(ReadRows(), Before);

  // A script stops at its failing statement; what ran before it stays.
  EXPECT_EQ(ExecError("START TRANSACTION; START TRANSACTION; ROLLBACK"), 10814);
  // The first START took effect and the ROLLBACK behind the failing one never ran, so the
  // transaction has to be ended by hand before the checks that follow.
  EXPECT_TRUE(Db->InTransaction());
  Exec("ROLLBACK");
  // No transaction is open here, so a ROLLBACK that ran would give 10818. Getting 10845 shows that
  // the script stopped at START, for which a semicolon counts as nothing following.
  EXPECT_EQ(ExecError("START; ROLLBACK"), 10845);
  EXPECT_EQ(ExecError("START WORK"), 10846);
  EXPECT_FALSE(Db->InTransaction());
}

TEST_F(TransactionStatementsTest, DisconnectingRollsBackAnOpenTransaction) {
  Exec("START TRANSACTION");
  Insert(3, "three");
  Remove(1);
  Reconnect();
  EXPECT_FALSE(Db->InTransaction());
  EXPECT_EQ(ReadRows(), Before);
  // The new connection does not inherit the transaction, so there is nothing left to commit.
  EXPECT_EQ(ExecError("COMMIT"), 10816);
}

TEST_F(TransactionStatementsTest, MemoryAndTemporaryDatabasesHaveNoTransactions) {
  // A query on a memory database.
  auto memory = std::make_unique<TZDRDatabase>(nullptr);
  memory->SetDatabaseName("TxnMemory");
  memory->SetInMemory(true);
  memory->Open();
  {
    // The inner block destroys the query before the database it refers to by name is disconnected
    // and deleted.
    TZDRQuery query(nullptr);
    query.SetDatabaseName("TxnMemory");
    query.SetInMemory(true);
    query.SQL().SetText(u"START TRANSACTION");
    AnsiString message = RaisedZDRError([&] { query.ExecSQL(); }, 10831);
    EXPECT_EQ(message, "Cannot start transaction. Only disk databases are allowed for this - Native error: 10831");
    query.SQL().SetText(u"COMMIT");
    // The refused START opened nothing, so COMMIT fails with the same error as on a disk database
    // without a transaction.
    RaisedZDRError([&] { query.ExecSQL(); }, 10816);
  }
  memory->Disconnect();
  memory->DeleteDatabase();

  // The engine's temporary database, through its session.
  TZDRDatabase* temporary = DefaultSession()->OpenDatabase("TEMP_TXN", false, nullptr, true);
  // Both pointers are checked with ASSERT because the code below dereferences the database and
  // executes on its session.
  ASSERT_NE(temporary, nullptr);
  ASSERT_NE(temporary->EngineSession(), nullptr);
  std::unique_ptr<TZDRSQLCommand> start = ParseStatement("START TRANSACTION");
  bool readOnly = false;
  // The statement is executed directly on the session, without a query, and is refused with the
  // same 10831 as on the memory database.
  RaisedZDRError([&] { start->Execute(temporary->EngineSession(), true, nullptr, readOnly, false); }, 10831);
  EXPECT_FALSE(temporary->InTransaction());
  // The test owns the database that OpenDatabase returned here and has to delete it itself.
  delete temporary;
}

}  // namespace
