// TZDRLocalSession: the session that works on database data in this process
// (a database file, a named memory database or the temporary database). The
// storage reads its id, its database data and its transaction.
#pragma once

#include "engine/foundations/Owned.h"
#include "engine/sessions/BaseSession.h"

class TZDRDatabaseData;
class TZDRTransaction;

class TZDRLocalSession : public TZDRBaseSession {
public:
  TZDRLocalSession();
  ~TZDRLocalSession() override;

  bool InTransaction() override { return Transaction != nullptr; }

  // The attached database data, nullptr while not connected; not owned.
  TZDRDatabaseData* DatabaseData = nullptr;
  // The open transaction, nullptr when none; a session has at most one.
  TZDROwned<TZDRTransaction> Transaction{nullptr, nullptr};
};
