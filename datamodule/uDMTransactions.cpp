// The data module's transaction operations around the sections' multi-row
// writes. They act only while UseTransactions is on, which nothing in the
// program does; the write paths call them all the same.
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"

namespace {

// The engine database the operations work on, or nullptr when they do
// nothing.
TZDRDatabase* TransactionDatabase(const Tdm& Dm, TPlixDB& Db) {
  if (!Dm.UseTransactions || !Db.IsEmbedded() || !Db.GetConnected()) return nullptr;
  return Db.EngineDatabase();
}

}  // namespace

void Tdm::StartTransaction() {
  if (TZDRDatabase* db = TransactionDatabase(*this, *FVxOrg); db != nullptr && !db->InTransaction())
    db->StartTransaction();
}

void Tdm::CommitTransaction() {
  if (TZDRDatabase* db = TransactionDatabase(*this, *FVxOrg); db != nullptr && db->InTransaction())
    db->Commit(true);
}

void Tdm::RollbackTransaction() {
  if (TZDRDatabase* db = TransactionDatabase(*this, *FVxOrg); db != nullptr && db->InTransaction())
    db->Rollback();
}
