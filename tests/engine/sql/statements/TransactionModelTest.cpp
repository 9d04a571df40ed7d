// A randomized test of the transaction statements against a model: random
// sequences of START TRANSACTION, COMMIT [NOFLUSH | WORK] and ROLLBACK, alone
// or several in one script, through new and reused queries, between row
// changes made through the table component, with reconnections (which roll
// back an open transaction). The model knows the committed rows, the rows
// the session sees, whether a transaction is open and which statement of a
// script the session refuses; after every step the table read afresh and the
// database's transaction state must agree with it, and at the end the file
// opened again holds exactly the committed rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ExecutionTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

// VX_SQL_TXN_STEPS lengthens the run (scripts/fuzz), VX_SQL_TXN_SEED replays
// one.
Integer TxnSteps() {
  return static_cast<Integer>(EnvNumber("VX_SQL_TXN_STEPS", 300));
}

Cardinal TxnSeed() {
  return static_cast<Cardinal>(EnvNumber("VX_SQL_TXN_SEED", 20261217));
}

enum class TKind { Start, Commit, Rollback };

struct TStatement {
  TKind Kind;
  std::string Text;
};

class TransactionModelTest : public StatementExecutionTest {
protected:
  std::mt19937 Random{TxnSeed()};

  Integer Pick(Integer Count) { return static_cast<Integer>(Random() % static_cast<Cardinal>(Count)); }

  TStatement RandomStatement() {
    static const char* const starts[] = {"START TRANSACTION", "start transaction", "Start Transaction ignored"};
    static const char* const commits[] = {"COMMIT", "COMMIT NOFLUSH", "commit work", "Commit noflush"};
    static const char* const rollbacks[] = {"ROLLBACK", "rollback work", "ROLLBACK anything"};
    switch (Pick(3)) {
      case 0: return {TKind::Start, starts[Pick(3)]};
      case 1: return {TKind::Commit, commits[Pick(4)]};
      default: return {TKind::Rollback, rollbacks[Pick(3)]};
    }
  }

  // The model's answer to one statement: the native error, or -1 after
  // applying it.
  Integer Apply(const TStatement& Statement) {
    switch (Statement.Kind) {
      case TKind::Start:
        if (InTransaction) return 10814;
        InTransaction = true;
        return -1;
      case TKind::Commit:
        if (!InTransaction) return 10816;
        Committed = Seen;
        InTransaction = false;
        return -1;
      default:
        if (!InTransaction) return 10818;
        Seen = Committed;
        InTransaction = false;
        return -1;
    }
  }

  // Runs a script of one to three statements through a new query or the
  // reused one; the model stops at the first refused statement, as the
  // processor does.
  void RunScript(const std::string& Trace) {
    const Integer count = 1 + Pick(3);
    std::string text;
    Integer expected = -1;
    for (Integer i = 0; i < count; ++i) {
      const TStatement statement = RandomStatement();
      if (!text.empty()) text += Pick(2) == 0 ? "; " : ";\n";
      text += statement.Text;
      if (expected == -1) expected = Apply(statement);
    }
    Integer code = -1;
    try {
      if (Pick(2) == 0) {
        Exec(text);
      } else {
        if (Reused == nullptr) Reused = &NewQuery();
        Reused->SQL().SetText(AnsiToWide(text));
        Reused->ExecSQL();
      }
    } catch (const EZDRException& e) {
      code = e.NativeError;
    }
    ASSERT_EQ(code, expected) << Trace << text;
  }

  void ChangeRow() {
    const Integer choice = Pick(3);
    if (choice == 0 || Seen.empty()) {
      const Integer id = NextId++;
      const std::string name = "n" + std::to_string(id);
      Insert(id, name);
      Seen[id] = name;
    } else {
      auto row = Seen.begin();
      std::advance(row, Pick(static_cast<Integer>(Seen.size())));
      const Integer id = row->first;
      if (choice == 1) {
        const std::string name = "u" + std::to_string(Pick(1000));
        Update(id, name);
        row->second = name;
      } else {
        Remove(id);
        Seen.erase(row);
      }
    }
    if (!InTransaction) Committed = Seen;
  }

  void Check(const std::string& Trace) {
    ASSERT_EQ(Db->InTransaction(), InTransaction) << Trace;
    ASSERT_EQ(ReadRows(), Seen) << Trace;
  }

  TRowMap Committed;
  TRowMap Seen;
  bool InTransaction = false;
  Integer NextId = 1;
  TZDRQuery* Reused = nullptr;
};

TEST_F(TransactionModelTest, RandomTransactionScriptsAgreeWithTheModel) {
  MakeRowsTable();
  const Integer steps = TxnSteps();
  for (Integer step = 0; step < steps; ++step) {
    const std::string trace = "seed " + std::to_string(TxnSeed()) + ", step " + std::to_string(step) + ": ";
    const Integer action = Pick(10);
    if (action < 4) {
      ASSERT_NO_FATAL_FAILURE(RunScript(trace));
    } else if (action < 9) {
      ASSERT_NO_FATAL_FAILURE(ChangeRow()) << trace;
    } else {
      Reused = nullptr;
      Reconnect();
      // Disconnecting rolls an open transaction back.
      Seen = Committed;
      InTransaction = false;
    }
    ASSERT_NO_FATAL_FAILURE(Check(trace));
  }
  Reused = nullptr;
  Reconnect();
  EXPECT_EQ(ReadRows(), Committed);
}

}  // namespace
