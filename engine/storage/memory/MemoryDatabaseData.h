// A database held in process memory only: the shared "MEMORY" database and
// the memory databases that sessions in memory mode open under other names.
// Nothing is written to a file; the whole database can be written to a
// stream and read back: an Int32 table count, each table's stream as a
// cursor saves it ("ZDS5", MemoryTableStream.h), then the stored functions.
//
// Every session gets an id of its own (the smallest positive id no connected
// session has), also when several sessions run on one thread, since table
// locks and cached key paths go by session id.
#pragma once

#include <functional>
#include <memory>

#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/StoredFunctionAccess.h"

class TStream;
class TZDRCursor;
class TZDRStorageSession;

// The SQL layer registers how a memory database gets its stored-function
// manager; the session layer how a cursor of a session is made. Set at
// engine start, before any memory database exists.
using TZDRStoredFunctionManagerFactory = std::function<std::unique_ptr<TZDRStoredFunctionAccess>()>;
void RegisterMemoryStoredFunctionManagerFactory(TZDRStoredFunctionManagerFactory Factory);
using TZDRSessionCursorFactory = std::function<std::unique_ptr<TZDRCursor>(TZDRStorageSession& Session)>;
void RegisterSessionCursorFactory(TZDRSessionCursorFactory Factory);

class TZDRMemoryDatabaseData : public TZDRDatabaseData {
  VX_CLASS(TZDRMemoryDatabaseData, TZDRDatabaseData)

  // In memory, lock retries 1000 with a delay of 1 ms, and a stored-function
  // manager when one is registered.
  TZDRMemoryDatabaseData();

  // The base registration under the database's lock, with a session id that
  // no connected session has.
  void ConnectSession(TZDRBaseSession& Session) override;
  // A new memory table data of the cursor's table name, growing by the
  // cursor's MemoryTableAllocBy.
  TZDRTableData* CreateTableData(TZDRCursor& Cursor) override;
  // The open table of that name (hash, then the name without case); "" and
  // nothing without one.
  void GetTableComment(const WideString& TableName, WideString& Comment) override;
  void SetTableComment(const WideString& TableName, const WideString& Comment) override;

  // Under the database's lock for writing: the table count (11759), each
  // table saved by a cursor of Session with the compression settings, then
  // the stored functions.
  void SaveToStream(TZDRStorageSession& Session, TStream& Stream, Byte Algorithm, Byte Level, Integer Value) override;
  // The count (11760; a negative one, or one the bytes left cannot hold,
  // raises 11760 too), each table loaded by a cursor of Session under the
  // name its stream gives, then the stored functions when bytes remain. A
  // failed table passes on after its cursor was detached. Bytes behind the
  // tables without a stored-function manager raise 11997; without a
  // registered cursor class both raise 11996.
  void LoadFromStream(TZDRStorageSession& Session, TStream& Stream) override;
};
