// TZDRLocalCursor: the cursor on a table of this process's storage (a disk
// table, a memory table or a table of the temporary database). It opens the
// table through its session's database data, keeps copies of the table's
// definitions, and hands every record operation to the table data, passing
// its session along.
//
// Record writes do not raise: PostRecord, DeleteRecord, EditRecord and
// CancelRecord leave a result code in LastResult and a text in
// LastErrorText for the caller to report:
//   -1 add, -2 update, -3 delete failed; -8 refused by the storage (a
//   constraint); -9 edit, -10 delete, -11 cancel refused on a temporary
//   table.
//
// Open BLOB streams: the cursor owns every stream in OpenBLOBs until
// CloseBLOB (which stores a writable stream's content into the record
// buffer) or CloseBLOBs (which discards it).
#pragma once

#include "engine/storage/table/Cursor.h"

class TZDRDatabaseData;

// Result codes of the record writes.
enum : Integer {
  lcrAddFailed = -1,
  lcrUpdateFailed = -2,
  lcrDeleteFailed = -3,
  lcrRefusedByStorage = -8,
  lcrTemporaryEdit = -9,
  lcrTemporaryDelete = -10,
  lcrTemporaryCancel = -11,
};

class TZDRLocalCursor : public TZDRCursor {
public:
  TZDRLocalCursor();
  // Closes the table; failures are dropped.
  ~TZDRLocalCursor() override;

  // ---- opening and closing -------------------------------------------------
  // Opens the cursor's table (TableName) in its session's database: a memory
  // or temporary cursor takes the table data the database already holds, a
  // disk cursor finds or makes it. A memory cursor given field definitions
  // creates a missing table with them and, with RecreateMemoryTable, rebuilds
  // an empty table whose structure differs (a table holding records, or one
  // that another cursor has open, is kept). Nothing happens on an open cursor. 20161 "Table not found, table
  // name = %s" when there is no table; 20162 without a connected session.
  void OpenTable(TZDRFieldDefs* fieldDefs, TZDRIndexDefs* indexDefs, TZDRConstraintDefs* constraintDefs) override;
  // Binds the cursor to table data directly, without opening the table for
  // it (the storage's own cursors); CloseTable then leaves the table data
  // alone.
  TZDRLocalCursor& AttachTableData(TZDRTableData& tableData);
  // Copies the table's fields (prepared) and constraints, the projection of
  // all fields unless KeepProjection, and the record buffer sizes.
  void LoadFieldDefs() override;
  // While open: fresh copies of the table's indexes and constraints, then
  // LoadFieldDefs.
  void RefreshDefs() override;
  TZDRIndexDefs* GetIndexDefs() override;
  // Closes the table for the cursor (unless attached) and frees what the
  // open made: the bitmap, filter, bound condition, definitions and every
  // open BLOB stream (unstored).
  void CloseTable() override;

  // ---- records -------------------------------------------------------------
  // grOK, grBOF, grEOF or grError; on grOK the record id and state byte are
  // written into the record buffer.
  Integer GetRecord(Byte mode) override;
  Int64 GetRecordCount() override;
  bool CountKeyGroups(const std::vector<Integer>& FieldNos, const TZDRKeyGroupSink& Sink) override;
  void SetRecNo(Int64 recNo) override;
  Int64 GetRecNo() override;
  bool IsCurrentRecordValid() override;
  // Locks the current record for editing.
  void EditRecord() override;
  // Drops open BLOB writes and the edit (the record lock too unless
  // KeepLock).
  void CancelRecord(bool keepLock) override;
  // Append inserts the record buffer as a new record; otherwise it updates
  // the record whose id is stored in the buffer. BLOB streams still open for
  // writing are closed and stored first, so that no written content is lost.
  void PostRecord(bool append) override;
  // Deletes the record whose id is stored in the record buffer.
  void DeleteRecord() override;
  // Every record the cursor yields: the whole table, or those within its
  // filter, range and bound condition.
  void DeleteAllRecords() override;
  void UpdateRecordValues(const TZDRWideStringList* fieldNames, const TZDRVariantArray& values,
                          bool skipForeignKeys) override;
  Int64 GetLastAutoIncValue(Integer fieldNo) override;
  void SetAutoIncValue(Integer fieldNo, Int64 value) override;
  // A disk table's entry of the table directory, else the table's change
  // stamp.
  void GetTableInfo(TZDRTableChangeStamp& info) override;
  bool IsTemporaryTable() override;
  bool IsInMemoryTable() override;

  // ---- search, filter and range -------------------------------------------
  void FindIndexForFields(const TZDRWideStringList* fieldNames, const TZDRWideStringList* ascDesc,
                          const TZDRWideStringList* caseOptions, WideString& indexName) override;
  bool LocateByExpression(const WideString& fieldNames, const TZDRVariantArray& values, bool caseInsensitive,
                          bool partialKey) override;
  // Searches the current index for SearchKey (SearchKeyInfo) with scan
  // condition kind Mode (1 "=", 2 "<", 3 ">", 4 "<=", 5 ">="); found, the
  // cursor stands on the record, else it stays where it was.
  bool FindKey(Byte mode) override;
  // Index-only reads through the table data: the record ids of the current
  // index's entries equal to SearchKey over its first Columns columns (at
  // most Limit; below 0 all), and a record read by id into Buffer; neither
  // moves the cursor (TZDRTableData::GatherKeyRecordIDs, ReadRecordByID).
  Int64 GatherKeyRecordIDs(Integer columns, Int64 limit, std::vector<TZDRRecordID>* into);
  bool ReadRecordByID(const TZDRRecordID& id, void* buffer);
  void SetFilter(const WideString& text, bool caseInsensitive, bool partialCompare) override;
  // Keeps the filter while a bound condition is set.
  void ClearFilter() override;
  // The key buffers stay the caller's.
  void SetRange(void* low, void* high, const TZDRKeyInfo& lowKeyInfo, const TZDRKeyInfo& highKeyInfo,
                bool lowExclusive, bool highExclusive) override;
  void CancelRange() override;
  // The cursor owns the condition from here and frees it on close.
  void SetBoundCondition(TZDROwned<TZDRExpression> expression) override;
  void ResetRecordBitmap() override;
  // The visible fields: FieldNames in order, each shown under its
  // DisplayNames entry when that is not empty. 10321 "Error - different
  // lists length. L1 = %d, L2 = %d", 10322 "No fields were specified while
  // setting projection", 10323 "Cannot find field %s".
  void SetProjection(const TZDRWideStringList* fieldNames, const TZDRWideStringList* displayNames) override;

  // ---- indexes ---------------------------------------------------------------
  // 20022 "Cannot create index '%s'. Index already exists".
  void AddIndex(TZDRIndexDef* indexDef) override;
  // 20021 "Cannot delete index '%s'. Index not found".
  void DeleteIndex(const WideString& name) override;
  void DeleteAllIndexes() override;

  // ---- table locks -----------------------------------------------------------
  // LockType 0 reads, any other writes; the lock is held until UnlockTable
  // with the same type. 11892 when it cannot be had.
  void LockTable(Byte lockType) override;
  void UnlockTable(Byte lockType) override;

  // ---- BLOB streams ----------------------------------------------------------
  // FieldNo counts the projected fields (10110 "Invalid field number -
  // FieldNo = %d, FieldCount = %d"). Access 0 write (starts empty), 1 read
  // only, 2 read and write; a second writable stream on one field raises
  // 10115 "BLOB field already opened. FieldNo = %d, FieldName = %s". The
  // stream stays the cursor's.
  TStream* OpenBLOB(Byte mode, Integer fieldNo, Byte access) override;
  // The field number as for OpenBLOB (10110).
  Int64 ReadBLOBValue(Byte mode, Integer fieldNo, TZDRBLOBPlainTarget& target) override;
  // The field number as for OpenBLOB (10110); 10115 as there while a
  // writable stream is open on the field. Other open streams stay open.
  bool WriteBLOBValue(Integer fieldNo, const void* data, Int64 size) override;
  // Stores every writable stream of the field into the record buffer and
  // frees every stream of it; 10118 for an invalid number.
  void CloseBLOB(Integer fieldNo) override;
  // The one stream, stored first when writable; 10118 as above.
  void CloseBLOBStream(Integer fieldNo, TStream* stream) override;
  // Frees the open streams (only the writable ones with OnlyUpdatable)
  // without storing them.
  void CloseBLOBs(bool onlyUpdatable) override;

  // ---- table maintenance ---------------------------------------------------------
  // Each operation closes the cursor first and leaves it closed. A disk
  // cursor refuses DeleteTable (10838), RenameTable (10839) and RenameField
  // (11165) inside a transaction; a missing table raises "Table not found,
  // table name = %s" (10027, 10073, 10151, 11166), CreateTable 10523 when
  // the database gives no table data. A memory or temporary table is
  // replaced by CreateTable.
  void CreateTable(TZDRFieldDefs* fieldDefs, TZDRIndexDefs* indexDefs, TZDRConstraintDefs* constraintDefs) override;
  void DeleteTable(bool force) override;
  void EmptyTable() override;
  void RenameTable(const WideString& newName) override;
  // Renames the field in the stored table.
  void RenameField(const WideString& oldName, const WideString& newName) override;
  // Copies the table into a new table of the same structure (in Session's
  // database when given, else beside it) and puts the copy in the original's
  // place; True when copied. A memory or temporary table is True at once;
  // 11165 without exclusive use. Failures go to Log (see the cursor's
  // source for the texts); with ConstraintDefs the foreign keys move there
  // for the caller to re-create once every table is copied.
  bool RepairTable(WideString& log, TZDRStorageSession* session, TZDRConstraintDefs* constraintDefs) override;
  // The foreign key and constraint changes need the table open (11582,
  // 11484 "Table not found, table name = %s") for exclusive use (11583,
  // 11486 "Error - table '%s' is not opened in exclusive mode"); the table
  // data does the rest, both halves of a key included. AddForeignKey takes
  // only a foreign-key definition (20175).
  void AddForeignKey(TZDRConstraintDef* constraintDef) override;
  void DropConstraint(const WideString& name, bool force, bool counterpartDone) override;
  void LoadTableFromStream(TStream& stream) override;
  void SaveTableToStream(TStream& stream, bool ignoreOpenDatasets, Byte compressionAlgorithm, Byte compressionMode,
                         Integer value, bool keepOpen) override;
  void GetTableScript(const std::array<bool, 8>& options, WideString& script) override;

  // The session's database data at the last table operation; not owned.
  TZDRDatabaseData* DatabaseData = nullptr;
  // A position and a record buffer the owning dataset may leave with the
  // cursor; freed by every open, attach and close.
  void* SavedPosition = nullptr;
  Byte* SavedBuffer = nullptr;

private:
  void FreeSaved() noexcept;
  // Closes the cursor and takes its session's database data (20162 when
  // the session is not connected).
  TZDRDatabaseData& BeginMaintenance();
  // "Cannot perform this operation inside a transaction" for a disk cursor.
  void RefuseInTransaction(Integer code) const;
  // Frees a disk table data object that no cursor uses; memory and
  // temporary table data stay with their database.
  void ReleaseTableData(TZDRTableData* tableData) noexcept;
  // Copies every readable record of the open table into the open Target,
  // forwards and, after a failure, backwards up to where it failed; what
  // goes wrong is appended to Log.
  void CopyRecordsInto(TZDRLocalCursor& target, WideString& log);
  // Builds a restricted cursor's view before a walk over all its records.
  void BuildRestrictedView();
  // The open table data; 20163 "Table is not open" without one.
  TZDRTableData& Table() const;
  // 10115 when a writable stream is open on table field TableField (FieldNo
  // as the caller was given it).
  void RefuseSecondWriter(Integer fieldNo, Integer tableField) const;
  // The table field that projected field FieldNo shows; Code when invalid.
  Integer ProjectedTableField(Integer fieldNo, Integer code) const;
  // Structures differ as RecreateMemoryTable compares them.
  bool StructureDiffers(const TZDRFieldDefs* fieldDefs, const TZDRIndexDefs* indexDefs,
                        const TZDRConstraintDefs* constraintDefs);
  // Bof, Eof, a new bitmap over the table data, open.
  void FinishOpen();
  // Frees the streams for which Which answers true; Store hands a writable
  // one to the table data first.
  template <class TWhich>
  void CloseStreams(TWhich&& which, bool store, Integer nilCode);
  // The text of a failed append.
  WideString AddErrorText() const;
  // The table open (MissingCode) for exclusive use (SharedCode).
  void RequireExclusiveTable(Integer missingCode, Integer sharedCode) const;
  [[noreturn]] void RaiseNotAvailable(Integer code, const char* operation) const;
};
