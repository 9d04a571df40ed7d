// TZDRStorageSession: what the storage needs of a session that works on
// database data in this process. The storage reads the session's id and its
// connection settings (the base session), its attached database data and its
// open transaction; the session layer's local session is the one that
// implements it and fills these in.
#pragma once

#include "engine/foundations/Owned.h"
#include "engine/storage/table/BaseSession.h"

class TZDRDatabaseData;
class TZDRTransaction;

class TZDRStorageSession : public TZDRBaseSession {
public:
  bool InTransaction() override { return Transaction != nullptr; }

  // The attached database data, nullptr while not connected; not owned.
  TZDRDatabaseData* DatabaseData = nullptr;
  // The open transaction, nullptr when none; a session has at most one.
  TZDROwned<TZDRTransaction> Transaction{nullptr, nullptr};
};
