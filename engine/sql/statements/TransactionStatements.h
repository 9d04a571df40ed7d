// START TRANSACTION, COMMIT [NOFLUSH] and ROLLBACK: thin statements over the
// transaction of the engine session that runs them.
//
// The transaction belongs to the session, not to a statement: START
// TRANSACTION in one statement or query and COMMIT in a later one on the
// same database refer to the same transaction. The session keeps at most one
// (10814 for a second start) and only on a database file (10831 for the
// temporary and memory databases, which cannot undo a change).
#pragma once

#include <memory>

#include "engine/sql/statements/SQLCommand.h"

// Native error of a transaction statement run without an engine session
// (a query whose database is not connected).
constexpr Integer ZDRErrorTransactionWithoutSession = 30474;

class TZDRStartTransaction : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  const char* ClassName() const override { return "TZDRStartTransaction"; }

  // The current token is START; 10845 when nothing follows, 10846 when the
  // next word is not TRANSACTION. Later tokens are not examined.
  void Parse() override;
  // The session's StartTransaction: 10814, 10831 pass through.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
};

class TZDRCommit : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  const char* ClassName() const override { return "TZDRCommit"; }

  // The current token is COMMIT; NOFLUSH right after it clears Flush, any
  // other word (COMMIT WORK) is ignored.
  void Parse() override;
  // The session's Commit(Flush): 10816 without a transaction; a commit that
  // fails has rolled the transaction back.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  // The database is asked to write its buffers to the file after the
  // commit.
  bool Flush = true;
};

class TZDRRollback : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  const char* ClassName() const override { return "TZDRRollback"; }

  // No grammar of its own: everything after ROLLBACK is ignored.
  // The session's Rollback: 10818 without a transaction.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
};
