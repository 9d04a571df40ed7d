// TZDRBaseRecordManager: the record store of one table. The disk, memory and
// temporary engines each keep their rows their own way behind these
// operations; the table data and the index manager reach the rows only
// through them.
#pragma once

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;

// The counts an index read its entries under (the table's committed change
// count, the storage's undo count and the index manager's row change
// count): while all three stay, no row of the table changed, was undone or
// committed.
struct TZDRRowsStamp {
  Cardinal TableChanges = 0;
  Cardinal StorageUndos = 0;
  Cardinal RowChanges = 0;
};

class TZDRBaseRecordManager {
public:
  TZDRBaseRecordManager() = default;
  virtual ~TZDRBaseRecordManager() = default;
  TZDRBaseRecordManager(const TZDRBaseRecordManager&) = delete;
  TZDRBaseRecordManager& operator=(const TZDRBaseRecordManager&) = delete;

  virtual Int64 GetRecordCount() { return RecordCount; }
  // GetRecordCount() != 0, for an engine that can tell it without counting.
  virtual bool HasRecords() { return GetRecordCount() != 0; }
  virtual void Empty(Integer SessionID) = 0;
  // Stores a new record and answers its id in RecordID.
  virtual bool InsertRecord(const void* RecordBuffer, TZDRRecordID& RecordID, Integer SessionID) = 0;
  // An engine that cannot change rows in place answers False.
  virtual bool UpdateRecord(const void* RecordBuffer, const TZDRRecordID& RecordID, Integer SessionID);
  virtual bool DeleteRecord(const TZDRRecordID& RecordID, Integer SessionID);
  virtual bool RecordExists(const TZDRRecordID& RecordID, Integer SessionID) = 0;
  // With Bof the first record, with Eof the last, otherwise the one Mode
  // names from Info.RecordID (grmCurrent reads that record again); the
  // record goes into Info.RecordBuffer and Info.Status tells what was found.
  virtual void GetRecord(TZDRNavigationInfo& Info) = 0;
  // GetRecord of grmCurrent (neither Bof nor Eof) for a record an index
  // names under Stamp, taken in this same access of the table: the engine
  // may trust what it found out about the table's pages under that stamp.
  virtual void GetRecordUnderStamp(TZDRNavigationInfo& Info, const TZDRRowsStamp& Stamp) {
    (void)Stamp;
    GetRecord(Info);
  }
  // The 1-based position of the record in physical order.
  virtual Int64 GetRecNo(const TZDRRecordID& RecordID, Integer SessionID) = 0;
  // Engines whose rows live in pages of the database file keep nothing in a
  // table stream.
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream);
  // Stores a record behind RecordID while a table is being loaded.
  virtual void AppendRecord(const void* RecordBuffer, TZDRRecordID& RecordID);

  // Bytes of one record buffer of the table.
  Integer RecordSize = 0;
  // Kept by the engines.
  Int64 RecordCount = 0;
  // Set by the table data before each read: the disk engine then checks the
  // page numbers it follows.
  bool RepairMode = false;
};
