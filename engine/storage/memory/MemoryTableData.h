// A table of a memory database: its records in one growable buffer (the
// memory record manager), its BLOB values in value blocks of the engine
// allocator, its index pages in a memory page manager of its own. There are
// no transactions: every changing operation commits its index pages at once.
//
// Memory page images are changed in place, so a cancelled change of the
// table cache cannot bring an index page back: an operation checks what can
// refuse it before its first change.
//
// The table stream ("ZDS5", see MemoryTableStream.h) holds the header, the
// prelude and the body: the sequences, the field, constraint and index
// definitions with the index pages, and, with records, the record manager's
// slots and every record image followed by its BLOB entries (20-byte header
// of block count, plain size and compressed size, then the compressed
// bytes); in the image each non-null BLOB slot holds the Int64 position of
// its entry in the body.
#pragma once

#include <memory>
#include <vector>

#include "engine/storage/memory/MemoryRecordManager.h"
#include "engine/storage/page/MemoryPageManager.h"
#include "engine/storage/table/AdvancedTableData.h"

// The index pages outlive the table data that uses them: a base class is
// destroyed after the classes built on it.
struct TZDRMemoryTablePages {
  TZDRMemoryPageManager PageManager;
};

class TZDRMemoryTableData : private TZDRMemoryTablePages,
                            public TZDRAdvancedTableData,
                            public TZDRMemoryBLOBOwner {
public:
  // AllocBy: the first allocation of the record buffer, in records.
  TZDRMemoryTableData(TZDRDatabaseData* DatabaseData, Integer AllocBy);
  // Closes the cursors still on the table and releases records, BLOB values
  // and index pages; failures are dropped.
  ~TZDRMemoryTableData() override;

  TZDRPageManager* GetPageManager() override { return &PageManager; }
  void CreateRecordManager() override;
  TZDRMemoryRecordManager* MemoryRecords() const noexcept;

  // No fields raises 11989 "Error creating table - no fields were
  // specified"; then the defining steps, the comment from the cursor and the
  // creation time.
  void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                   TZDRConstraintDefs* ConstraintDefs) override;
  // Takes the table's exclusive lock for the session (11893 "Error - table
  // '%s' is not opened in exclusive mode" when refused); 10782 "Error -
  // table '%s' is in use" while a cursor of the session is attached; then the base
  // deletion, every index dropped and the records emptied; the pages are
  // committed.
  void DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool Force) override;
  // 11494 "Cannot empty table '%s' - foreign key(s) with delete action
  // referencing this table exists" unless IgnoreForeignKeys.
  void EmptyTable(TZDRCursor* Cursor, bool IgnoreForeignKeys) override;
  // 11491 "Cannot rename table '%s' to '%s' - table with such name already
  // exists".
  void RenameTable(TZDRCursor* Cursor, const WideString& NewName) override;
  // 10782 "Error - table '%s' is in use" while a cursor other than the
  // renaming one is attached, then the base rename.
  void RenameField(TZDRCursor* Cursor, const WideString& OldName, const WideString& NewName) override;
  // Each inside the table data lock (the index ones also inside the cursor
  // list's), its pages committed afterwards.
  void DropConstraint(TZDRCursor& Cursor, const WideString& Name, bool CounterpartDone, bool Force) override;
  void AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor) override;
  void DeleteIndex(Integer IndexID, TZDRCursor* Cursor) override;
  void EmptyAllIndexes(Integer SessionID) override;
  // Locks the table for the cursor's session, "X" for a cursor that asks for
  // exclusive use (11912 when refused), else "IS" (11913): "Error - cannot
  // lock table in '%s' mode, table name = '%s', SessionID = %d".
  void AttachCursor(TZDRCursor* Cursor) override;
  void DetachCursor(TZDRCursor* Cursor) override;

  // The table stream. A zero level is written as 1; Value goes into the
  // header unless the body is compressed. 10155 when the stream cannot go
  // back to the header.
  void SaveToStream(TStream& Stream, Byte Algorithm, Byte Level, Integer Value, bool IgnoreCursors) override;
  // 11607 "Nil pointer occured" without a cursor. Every size, count and
  // position of the stream is checked against the bytes left before it is
  // used. A failure in the header or prelude gives the table back the
  // cursor's table name; a failure in the body deletes the table's content
  // again; either passes on.
  void LoadFromStream(TZDRCursor* Cursor, TStream& Stream) override;

  // Frees every record's BLOB values, then the records.
  void EmptyRecords(Integer SessionID) override;

  // The row changes of the advanced table data, with an undo of their own:
  // the records and index pages of a memory table change in place, so a
  // failed change takes back what it did to the record manager and to the
  // indexes it already reached, and the index pages are committed as the
  // trees link them rather than given back.
  bool InsertRecord(TZDRCursor& Cursor) override;
  bool UpdateRecord(TZDRCursor& Cursor) override;
  bool DeleteRecord(TZDRCursor& Cursor) override;
  void RollbackChanges(Integer SessionID) override;

  // The record at 1-based position RecNo of the physical order (nothing
  // when there is none; 10074 without a record manager), and the position
  // of the cursor's record (-1 when none; 10033).
  void SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo) override;
  Int64 GetRecNoInPhysicalOrder(TZDRCursor& Cursor) override;

  // Record ids are slot numbers.
  Int64 RecordIDToInt64(const TZDRRecordID& RecordID) const;
  void Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const;
  Integer CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B) override;
  bool RecordIDsComparePageOnly() const override { return true; }
  bool RecordIDsCompareRowFirst() const override { return false; }


  // The record count of the stream being loaded.
  Int64 RecordsToLoad = 0;
  Integer AllocBy;

private:
  // The memory record manager's view of the BLOB values.
  const std::vector<Integer>& BLOBFieldNos() const override { return FBLOBFields; }
  bool BLOBModified(const void* RecordBuffer, Integer FieldNo) const override;
  void MarkBLOBModified(void* RecordBuffer, Integer FieldNo, bool Modified) override;
  void ReleaseBLOB(void* RecordBuffer, Integer FieldNo) override;

  void NoteBLOBFields();
  // The table cache's changes written (the table's change count, state type
  // 0), or, when that fails, dropped before the failure passes on.
  void CommitPages();
  template <class TBody>
  void Committed(TBody&& Body);
  void SaveBody(TStream& Body);
  void SaveRecords(TStream& Body);
  void LoadBody(TStream& Body);
  void LoadRecords(TStream& Body);
  void ReleaseContent() noexcept;

  // The row change in progress (one at a time: the operation gate), which
  // RollbackChanges takes back.
  struct TPendingChange {
    enum TKind : Byte { None, Insert, Update, Delete } Kind = None;
    TZDRCursor* Cursor = nullptr;
    Int64 CountBefore = 0;
    TZDRRecordID IDBefore;
    // Update and delete: the record as stored before the change.
    std::vector<Byte> Stored;
  };
  template <class TChange>
  bool RunPending(TPendingChange::TKind Kind, TZDRCursor& Cursor, TChange&& Change);
  void UndoPending(Integer SessionID);

  std::vector<Integer> FBLOBFields;
  TPendingChange FPending;
};
