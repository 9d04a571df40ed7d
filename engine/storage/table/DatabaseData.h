// The in-process form of one open database, shared by every session of the
// process that connects to it, and the engine-wide list of them.
//
// TZDRDatabaseData is the base of the disk, memory and temporary databases.
// It counts the connected sessions, holds the table data objects opened so
// far, hands out object ids from a database-wide sequence and owns the page
// manager that a descendant sets. The sessions find it in the open-database
// list, create it when it is missing, and connect to it.
//
// Threads: Sync guards Sessions and TableDatas; the open-database list has a
// lock of its own, which a session holds across the look-up and the adding
// of a new object, so it may be taken again by the same thread.
#pragma once

#include <memory>
#include <vector>

#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Types.h"

class TZDRBaseSession;
class TStream;
class TZDRCursor;
class TZDRStorageSession;
class TZDRPageManager;
class TZDRReadWriteThreadSyncByCriticalSections;
class TZDRSequenceDef;
class TZDRStoredFunctionAccess;
class TZDRTableData;
class TZDRWideStringList;

class TZDRDatabaseData : public TObject {
  VX_CLASS(TZDRDatabaseData, TObject)

  TZDRDatabaseData();
  // Frees the table data objects and removes the object from the
  // open-database list; never raises.
  ~TZDRDatabaseData() override;
  TZDRDatabaseData(const TZDRDatabaseData&) = delete;
  TZDRDatabaseData& operator=(const TZDRDatabaseData&) = delete;

  // ---- sessions ----
  // Adds the session to Sessions.
  virtual void ConnectSession(TZDRBaseSession& Session);
  // Removes the session from Sessions.
  virtual void DisconnectSession(TZDRBaseSession& Session);
  // Nothing here: a memory or temporary database keeps its tables while no
  // session is connected, until the engine ends. The disk database frees
  // itself when no session is connected (it must have been made with new, as
  // the session layer makes it); the caller's pointer is dangling when the
  // answer is true.
  virtual bool FreeWhenIdle();

  // ---- the tables ----
  // Here: the open table data objects. Names are compared without regard to
  // case (hash first, then the upper-cased names).
  virtual void GetTableNames(TZDRBaseSession& Session, TZDRWideStringList& List);
  virtual void GetTableInfos(bool Sorted, TZDRTableInfoArray& Infos);
  // Zeros when no open table data has the name.
  virtual void GetTableChangeStamp(const WideString& TableName, TZDRTableChangeStamp& Stamp);
  virtual bool TableExists(TZDRBaseSession& Session, const WideString& TableName);
  // The open table data of the cursor's table, or nullptr.
  virtual TZDRTableData* FindTableData(const TZDRCursor& Cursor);
  TZDRTableData* FindTableDataByName(const WideString& TableName);
  // A new table data for the cursor's table, listed in the database's open
  // tables; nullptr here (a kind that opens tables gives one).
  virtual TZDRTableData* CreateTableData(TZDRCursor& Cursor);
  // FindTableData, else CreateTableData.
  TZDRTableData* GetTableData(TZDRCursor& Cursor);
  // The whole database as a stream (memory databases); here 10888 "Error -
  // operation is not supported".
  virtual void SaveToStream(TZDRStorageSession& Session, TStream& Stream, Byte Algorithm, Byte Level, Integer Value);
  virtual void LoadFromStream(TZDRStorageSession& Session, TStream& Stream);
  // Empty here.
  virtual void GetTableComment(const WideString& TableName, WideString& Comment);
  // Nothing here.
  virtual void SetTableComment(const WideString& TableName, const WideString& Comment);

  // ---- the database ----
  // Nothing here.
  virtual void CreateDatabase(TZDRBaseSession& Session);
  virtual void FlushDatabase();
  // After a transaction committed with a flush asked for: FlushDatabase
  // here.
  virtual void FlushAfterCommit();
  // 0, 0, 0, false, true, true here.
  virtual Double GetDatabaseVersion(TZDRBaseSession& Session);
  virtual Integer GetTotalPageCount(TZDRBaseSession& Session);
  virtual Integer GetFreePageCount(TZDRBaseSession& Session);
  virtual bool IsEncrypted(TZDRBaseSession& Session);
  virtual bool HasPassword(TZDRBaseSession& Session);
  virtual bool CheckPassword(TZDRBaseSession& Session);
  // Nothing here.
  virtual void EmbedIntoFile(TZDRBaseSession& Session, const AnsiString& SourceFileName,
                             const AnsiString& DestFileName);
  virtual void RemoveFromFile(TZDRBaseSession& Session);
  // False here.
  virtual bool DatabaseExists(TZDRBaseSession& Session);

  // ---- shared operations ----
  // Take and release Sync.
  void BeginAccess(bool Write);
  void EndAccess();
  void AddSession(TZDRBaseSession& Session);
  void RemoveSession(TZDRBaseSession& Session);
  // The list owns what it holds. Adding a table data that is already listed
  // does nothing; removing takes it off the list without freeing it.
  void AddTableData(TZDRTableData* TableData);
  void RemoveTableData(TZDRTableData* TableData);
  // Frees every table data object, each with Closing set and already off the
  // list when its destructor runs; their failures are ignored.
  void FreeAllTableData() noexcept;
  Integer GetSessionCount();
  // The smallest positive id that no connected session has.
  Integer GetFreeSessionID();
  // The Sequence's next value; one that does not fit in 32 bits raises
  // ERangeError.
  Integer NewObjectID();
  // The database-wide sequence's current value, which a memory table stream
  // carries; a loaded stream's value raises it, never lowers it.
  Int64 CurrentSequenceValue();
  void RaiseSequenceValue(Int64 Value);
  // Drops the committed pages of the page manager's cache, when there is a
  // page manager.
  void FlushCache();
  // Releases every table and record lock the session holds on the tables
  // of the database that take locks; every table is asked even when one
  // fails, and the first failure is raised afterwards.
  void UnlockAllTablesForSession(Integer SessionID);

  const std::vector<TZDRBaseSession*>& GetSessions() const noexcept { return Sessions; }
  const std::vector<TZDRTableData*>& GetTableDatas() const noexcept { return TableDatas; }

  AnsiString DatabaseName;
  WideString DatabaseNameUnicode;
  bool InMemory = false;
  bool Temporary = false;
  TZDRLockParams LockParams;
  // Owned; none until a descendant sets it.
  std::unique_ptr<TZDRPageManager> PageManager;
  // Owned; none for a database of a format without stored functions, or
  // in a program that links no SQL statement layer. A descendant frees it
  // before its page manager.
  std::unique_ptr<TZDRStoredFunctionAccess> StoredFunctionManager;

protected:
  // Sessions and TableDatas; taken by the operations above.
  TZDRReadWriteThreadSyncByCriticalSections& GetSync() noexcept { return *Sync; }

private:
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> Sync;
  std::vector<TZDRBaseSession*> Sessions;
  std::vector<TZDRTableData*> TableDatas;
  std::unique_ptr<TZDRSequenceDef> Sequence;
};

// Copies the stamp's fields into a table listing's item.
void AssignTableInfoStamp(TZDRTableInfo& Info, const TZDRTableChangeStamp& Stamp) noexcept;

// ---- the open-database list ----------------------------------------------

// Holds the list's lock for its lifetime; re-entrant on one thread, so a
// session may look up and add under one guard.
class TZDROpenDatabaseListLock {
public:
  TZDROpenDatabaseListLock();
  ~TZDROpenDatabaseListLock();
  TZDROpenDatabaseListLock(const TZDROpenDatabaseListLock&) = delete;
  TZDROpenDatabaseListLock& operator=(const TZDROpenDatabaseListLock&) = delete;
};

// Adds an object (once; a second add of the same object does nothing). The
// list does not own it: the object's destructor removes it.
void AddOpenDatabaseData(TZDRDatabaseData* Data);
void RemoveOpenDatabaseData(TZDRDatabaseData* Data) noexcept;
// A copy of the list in its order.
std::vector<TZDRDatabaseData*> GetOpenDatabaseDatas();

// The first open database data that is the asked one:
// - InMemory (and not Temporary): a memory database of that Name;
// - Temporary (and not InMemory): the temporary database of that Name;
// - neither: a disk database, by NameUnicode when that is not empty, else by
//   Name.
// A disk database's name is its path and is compared exactly, as paths are
// case-sensitive here; memory and temporary names are compared without
// regard to case. nullptr when none matches.
TZDRDatabaseData* FindOpenDatabaseData(bool InMemory, bool Temporary, const AnsiString& Name,
                                       const WideString& NameUnicode);
