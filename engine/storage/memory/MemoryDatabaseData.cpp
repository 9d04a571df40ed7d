/*
 * Keeps a database in memory and moves it as a whole to and from a stream. Table contents go
 * through session cursors, which a registered factory makes, one new cursor per table; stored
 * functions go through a manager made by a second factory. Both factories sit in one process-wide
 * holder under its own mutex, apart from the database write access that guards the tables. Saving
 * and loading must keep the same order: table count, tables, then stored functions.
 */
#include "engine/storage/memory/MemoryDatabaseData.h"

#include <mutex>

#include "engine/foundations/DataTypes.h"
#include "engine/storage/table/ScopedLocks.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/storage/table/Cursor.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/storage/memory/MemoryTableData.h"
#include "engine/storage/memory/MemoryTableStream.h"
#include "engine/storage/memory/StreamValues.h"
#include "engine/storage/table/TableData.h"
#include "platform/rtl/Strings.h"

namespace {

struct TFactories {
  std::mutex Mutex;
  TZDRStoredFunctionManagerFactory StoredFunctions;
  TZDRSessionCursorFactory Cursors;
};

// The function-local static is built on first use, so a factory can be registered during static
// initialisation of another unit, whatever the order.
TFactories& Factories() {
  static TFactories f;
  return f;
}

std::unique_ptr<TZDRCursor> NewSessionCursor(TZDRStorageSession& Session) {
  TZDRSessionCursorFactory factory;
  {
    std::lock_guard<std::mutex> lock(Factories().Mutex);
    // The factory is copied under the mutex and called after it is released, so a factory that
    // registers another one does not deadlock.
    factory = Factories().Cursors;
  }
  if (!factory) throw EZDRException(11996, "Error - no cursor class is registered for memory database streams");
  std::unique_ptr<TZDRCursor> cursor = factory(Session);
  if (!cursor) throw EZDRException(11996, "Error - no cursor class is registered for memory database streams");
  return cursor;
}

// The smallest table stream: a header and an empty name.
constexpr Int64 MinTableStreamSize = TZDRMemoryTableHeader::StoredSize + 4;

}  // namespace

void RegisterMemoryStoredFunctionManagerFactory(TZDRStoredFunctionManagerFactory Factory) {
  std::lock_guard<std::mutex> lock(Factories().Mutex);
  Factories().StoredFunctions = std::move(Factory);
}

void RegisterSessionCursorFactory(TZDRSessionCursorFactory Factory) {
  std::lock_guard<std::mutex> lock(Factories().Mutex);
  Factories().Cursors = std::move(Factory);
}

TZDRMemoryDatabaseData::TZDRMemoryDatabaseData() {
  InMemory = true;
  Temporary = false;
  LockParams = {1000, 1};
  TZDRStoredFunctionManagerFactory factory;
  {
    std::lock_guard<std::mutex> lock(Factories().Mutex);
    // Asked once, here: a factory registered later does not reach databases that already exist.
    factory = Factories().StoredFunctions;
  }
  if (factory) StoredFunctionManager = factory();
}

void TZDRMemoryDatabaseData::ConnectSession(TZDRBaseSession& Session) {
  // The id and the registration under one hold, so that two sessions
  // connecting at once never draw the same id.
  TZDRDatabaseWriteAccess guard(*this);
  Session.SessionID = GetFreeSessionID();
  TZDRDatabaseData::ConnectSession(Session);
}

TZDRTableData* TZDRMemoryDatabaseData::CreateTableData(TZDRCursor& Cursor) {
  auto table = std::make_unique<TZDRMemoryTableData>(this, Cursor.MemoryTableAllocBy);
  table->SetTableName(Cursor.TableName);
  AddTableData(table.get());
  // The pointer is given up after AddTableData has returned; if naming or adding throws, the table
  // is destroyed here.
  return table.release();
}

void TZDRMemoryDatabaseData::GetTableComment(const WideString& TableName, WideString& Comment) {
  TZDRDatabaseWriteAccess guard(*this);
  const TZDRTableData* table = FindTableDataByName(TableName);
  Comment = table != nullptr ? table->Comment : WideString();
}

void TZDRMemoryDatabaseData::SetTableComment(const WideString& TableName, const WideString& Comment) {
  TZDRDatabaseWriteAccess guard(*this);
  if (TZDRTableData* table = FindTableDataByName(TableName)) table->Comment = Comment;
}

void TZDRMemoryDatabaseData::SaveToStream(TZDRStorageSession& Session, TStream& Stream, Byte Algorithm, Byte Level,
                                          Integer Value) {
  // Held for the whole save, so that the count written first matches the tables that follow.
  TZDRDatabaseWriteAccess guard(*this);
  TZDRWideStringList names(0, 10, 100);
  GetTableNames(Session, names);
  WriteInt32(Stream, names.Count(), 11759);
  for (Integer i = 0; i < names.Count(); ++i) {
    std::unique_ptr<TZDRCursor> cursor = NewSessionCursor(Session);
    cursor->TableName = names.Get(i);
    cursor->SaveTableToStream(Stream, true, Algorithm, Level, Value, false);
  }
  // No marker is written without a manager; the stream then simply ends after the last table.
  if (StoredFunctionManager) StoredFunctionManager->SaveToStream(Stream);
}

void TZDRMemoryDatabaseData::LoadFromStream(TZDRStorageSession& Session, TStream& Stream) {
  TZDRDatabaseWriteAccess guard(*this);
  // Taken before the count is read, so the error below reports where the count starts.
  const Int64 at = Stream.Position();
  const Integer count = ReadInt32(Stream, 11760);
  // Bounds the count by what the remaining bytes could hold: with room for three smallest tables,
  // 3 passes and 4 is refused. Dividing avoids the overflow that multiplying a huge count could
  // bring.
  if (count < 0 || count > BytesLeft(Stream) / MinTableStreamSize)
    throw EZDRException::CreateFmt(11760, "Invalid table count = %d in stream. Position = %d", count, at);
  for (Integer i = 0; i < count; ++i) {
    std::unique_ptr<TZDRCursor> cursor = NewSessionCursor(Session);
    cursor->TableName = ReadTableName(Stream);
    try {
      cursor->LoadTableFromStream(Stream);
    } catch (...) {
      try {
        // The inner handler swallows a failing close, so the rethrow below still raises the load's
        // exception.
        cursor->CloseTable();
      } catch (...) {
        // The load's own failure is the one that matters.
      }
      throw;
    }
  }
  // Bytes left after the last table are taken as stored functions, so nothing else may follow the
  // database in the stream.
  if (BytesLeft(Stream) == 0) return;
  if (!StoredFunctionManager)
    throw EZDRException(11997, "Error - stored functions in stream, but the database has no stored function manager");
  StoredFunctionManager->LoadFromStream(Stream);
}
