/*
 * Runs the three transaction statements by passing each on to the session that executes it.
 * Parsing looks at no more than one word after the statement's first, and only COMMIT keeps
 * anything from it, the Flush choice. Copying takes two steps: NewInstance makes an unparsed
 * object and Assign carries the parsed state over.
 */
#include "engine/sql/statements/TransactionStatements.h"

#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"

namespace {

// The transaction statements act on the session alone: without one there is
// no transaction to start or end, which must not pass for success.
TZDRLocalSession& RequireSession(TZDRLocalSession* Session, const char* Statement) {
  if (Session == nullptr)
    throw EZDRException::CreateFmt(ZDRErrorTransactionWithoutSession,
                                   "Error - %s needs a connected database: the statement has no session", Statement);
  return *Session;
}

}  // namespace

// ---- START TRANSACTION ------------------------------------------------------------

void TZDRStartTransaction::Parse() {
  if (!NextToken()) RaiseEnd(10845);
  if (!IsWord(CurrentToken, swTRANSACTION)) RaiseAtToken(10846, "SQL token expected, but '%s' found at line %d, column %d");
}

void TZDRStartTransaction::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams*, bool&, bool) {
  // Cleared before the session is checked, so a run that throws does not leave the row count of an
  // earlier one.
  RowsAffected = 0;
  RequireSession(Session, "START TRANSACTION").StartTransaction();
}

std::unique_ptr<TZDRSQLCommand> TZDRStartTransaction::NewInstance() const {
  return std::make_unique<TZDRStartTransaction>(nullptr, StoredFunction, DatabaseParams);
}

// ---- COMMIT -------------------------------------------------------------------------

void TZDRCommit::Parse() {
  // Set on every parse, so a NOFLUSH read earlier by the same object does not carry over. A bare
  // COMMIT has no next token and keeps true.
  Flush = true;
  if (NextToken() && IsWord(CurrentToken, swNOFLUSH)) Flush = false;
}

void TZDRCommit::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  RequireSession(Session, "COMMIT").Commit(Flush);
}

std::unique_ptr<TZDRSQLCommand> TZDRCommit::NewInstance() const {
  // The new object starts with Flush true, whatever this one holds, until Assign copies it.
  return std::make_unique<TZDRCommit>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRCommit::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  // The cast is unchecked: Source must point to a TZDRCommit.
  Flush = static_cast<const TZDRCommit&>(*Source).Flush;
}

// ---- ROLLBACK -----------------------------------------------------------------------

void TZDRRollback::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  RequireSession(Session, "ROLLBACK").Rollback();
}

std::unique_ptr<TZDRSQLCommand> TZDRRollback::NewInstance() const {
  return std::make_unique<TZDRRollback>(nullptr, StoredFunction, DatabaseParams);
}
