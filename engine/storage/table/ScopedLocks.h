// Holds for a scope the locks that the table data and the engines take
// around their work: a database data's lock for writing, a table data's lock
// and its cursor list's lock. The end of the scope gives the lock back, also
// when an exception leaves it.
#pragma once

#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"

class TZDRDatabaseWriteAccess {
public:
  explicit TZDRDatabaseWriteAccess(TZDRDatabaseData& Database) : FDatabase(Database) { FDatabase.BeginAccess(true); }
  ~TZDRDatabaseWriteAccess() { FDatabase.EndAccess(); }
  TZDRDatabaseWriteAccess(const TZDRDatabaseWriteAccess&) = delete;
  TZDRDatabaseWriteAccess& operator=(const TZDRDatabaseWriteAccess&) = delete;

private:
  TZDRDatabaseData& FDatabase;
};

// A table data's lock, for reading or writing.
class TZDRTableDataLock {
public:
  TZDRTableDataLock(TZDRTableData& Table, bool ForWrite) : FTable(Table) { FTable.LockTableData(ForWrite); }
  ~TZDRTableDataLock() { FTable.UnlockTableData(); }
  TZDRTableDataLock(const TZDRTableDataLock&) = delete;
  TZDRTableDataLock& operator=(const TZDRTableDataLock&) = delete;

private:
  TZDRTableData& FTable;
};

// A table data's cursor list lock, for reading or writing.
class TZDRCursorListLock {
public:
  TZDRCursorListLock(TZDRTableData& Table, bool ForWrite) : FTable(Table) { FTable.LockCursorList(ForWrite); }
  ~TZDRCursorListLock() { FTable.UnlockCursorList(); }
  TZDRCursorListLock(const TZDRCursorListLock&) = delete;
  TZDRCursorListLock& operator=(const TZDRCursorListLock&) = delete;

private:
  TZDRTableData& FTable;
};
