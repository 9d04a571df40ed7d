// A temporary table: a query result or a session's temporary dataset.
//
// It belongs to the one cursor that made it (all sessions of the temporary
// database share the id 0), takes no locks and has no transactions, foreign
// keys or sequences. Records are only appended; its BLOB values are appended
// to a temporary stream, and its index pages go to a temporary page manager
// that spills to a temporary stream as well. Every change commits its index
// pages at once. The table deletes itself when its last cursor detaches,
// unless that cursor keeps it.
#pragma once

#include <memory>

#include "engine/storage/page/TemporaryPageManager.h"
#include "engine/storage/table/TableData.h"

class TZDRTemporaryRecordManager;
class TZDRTemporaryStream;

// The index pages outlive the table data that uses them: a base class is
// destroyed after the classes built on it.
struct TZDRTemporaryTablePages {
  TZDRTemporaryPageManager PageManager;
};

class TZDRTemporaryTableData : private TZDRTemporaryTablePages, public TZDRTableData {
public:
  explicit TZDRTemporaryTableData(TZDRDatabaseData* DatabaseData);
  ~TZDRTemporaryTableData() override;

  TZDRPageManager* GetPageManager() override { return &PageManager; }
  TZDRTemporaryPageManager& Pages() noexcept { return PageManager; }
  void CreateRecordManager() override;
  TZDRTemporaryRecordManager* TemporaryRecords() const noexcept;

  // Nothing: the table has one user.
  void LockTableData(bool ForWrite) override;
  void UnlockTableData() override;

  // No fields raises 10132 "Error creating table - no fields were
  // specified", a foreign key 11426 "Foreign keys are not supported in
  // temporary tables", both before anything changes. Then the name, the
  // checks, fields, indexes, constraints, the record manager, the cursor's
  // layout and, with BLOB fields, the BLOB store.
  void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                   TZDRConstraintDefs* ConstraintDefs) override;
  // The base checks; without a session an indexed table raises 11886 "Nil
  // pointer occured". Indexes, records and BLOB values go and the index
  // pages are committed (cancelled on a failure, which passes on). With no
  // cursor attached the table data then frees itself (when it belongs to a
  // database): the caller must not touch it afterwards.
  void DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool Force) override;
  void EmptyTable(TZDRCursor* Cursor, bool IgnoreDeleteActions) override;
  // The rows, their index keys and the BLOB values go while Cursor, the
  // table's only cursor, stays attached and goes to the start: a query's
  // result refilled by the query's next run. With any other cursor attached
  // it raises 10072 and nothing changes.
  void ClearRows(TZDRCursor& Cursor);
  void AttachCursor(TZDRCursor* Cursor) override;
  // The last cursor to go deletes the table, unless it keeps it.
  void DetachCursor(TZDRCursor* Cursor) override;
  void AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor) override;

  // The field definitions, the index definitions and pages, the records,
  // then the BLOB store's size (Int64, 11194) and bytes. No compression, and
  // attached cursors do not matter. The stream is left at its end.
  void SaveToStream(TStream& Stream, Byte Algorithm, Byte Level, Integer Value, bool IgnoreCursors) override;
  // The table takes a new unique name (the cursor's session must not see a
  // table of that name), then the parts in that order (the BLOB size 11195,
  // checked against the bytes left). A BLOB field with block size 0 raises
  // 11333 "BLOB block size should be > 0 for field %s". The stream is left
  // behind the table.
  void LoadFromStream(TZDRCursor* Cursor, TStream& Stream) override;

  // Rows. No record manager raises 10134, no record buffer 10135 ("Nil
  // pointer occured"). The record is appended and enters every index, whose
  // pages are committed; the cursor stands on it. A failed index leaves
  // neither the record nor index changes behind and passes on; a refusal of
  // the record manager answers false.
  bool InsertRecord(TZDRCursor& Cursor) override;
  // Not supported: false.
  bool DeleteRecord(TZDRCursor& Cursor) override;
  bool UpdateRecord(TZDRCursor& Cursor) override;
  // 11301 "Error - operation is not supported".
  void DeleteRecords(TZDRCursor& Cursor) override;
  // Record n has number n + 1: 10136 and 10137 "Nil pointer occured" without
  // a record manager.
  void SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo) override;
  Int64 GetRecNoInPhysicalOrder(TZDRCursor& Cursor) override;

  // BLOB values go to the BLOB store (10140, 10144 "Nil pointer occured"
  // without one). A stored value is read (into Scratch) when Mode is 0 and
  // LoadValue is set: the field's position must name an entry of the store
  // (10141) whose header and bytes are there (10142, 10148 for a short
  // read). With InPlace, a store still in memory hands the bytes to it
  // where they lie instead of copying them into Scratch.
  bool FindStoredBLOB(TZDRCursor& Cursor, Byte Mode, Byte LoadValue, Integer FieldNo, TZDRBLOBReadBuffer& Scratch,
                      TZDRStoredBLOBBytes& Stored, TZDRStoredBLOBUse* InPlace = nullptr) override;
  // A modified value is appended: an empty one makes the field null, any
  // other gets a 20-byte header (block count, plain and compressed size; a
  // failed seek to the end raises 10422, a short write 10145) and its
  // compressed bytes, and the field takes the header's position. Earlier
  // entries stay where they are.
  void WriteBLOB(TZDRCursor& Cursor, Integer FieldNo, TZDRLocalBLOBStream& BlobStream) override;
  void StoreBLOB(TZDRCursor& Cursor, Integer FieldNo, Int64 Plain, TStream& Bytes, Int64 BlockCount,
                 Int64 UncompressedSize) override;
  // Nothing: entries live as long as the table.
  void FreeBLOB(void* Buffer, Integer FieldNo) override;

  // Record ids are 48-bit numbers.
  Int64 RecordIDToInt64(const TZDRRecordID& RecordID) const;
  void Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const;
  Integer CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B) override;
  bool RecordIDsComparePageOnly() const override { return false; }
  bool RecordIDsCompareRowFirst() const override { return true; }


  // nullptr while the table has no BLOB fields.
  TZDRTemporaryStream* BlobStore() const noexcept { return FBlobStore.get(); }

  Integer BlockMultiplier = 10;
  Integer RecordsPerBlock = 1000;

private:
  void CommitPages();
  // The records and the BLOB store of EmptyTable and ClearRows.
  void DropRows();

  std::unique_ptr<TZDRTemporaryStream> FBlobStore;
};
