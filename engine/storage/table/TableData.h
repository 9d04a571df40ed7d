// The stored data of one open table, shared by every cursor of every session
// that has the table open.
//
// The class is abstract: the disk, memory and temporary table data give it
// storage. It keeps the table's name, comment, change stamp and attached
// cursors and carries out the table-level operations: the checks before a
// table is created, delete, empty, rename, field rename and the adding and
// deleting of indexes. It owns the table's field, index, constraint, sequence
// and record managers and, for tables in a database file, the table's page
// cache; the work across tables over foreign keys reaches it through the
// protected operations at the end, which the row layer implements.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/storage/table/Cursor.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/RecordBitmap.h"
#include "engine/storage/table/TableManagerOwner.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRAuxiliaryCursors;
class TZDRBLOBPlainTarget;
class TZDRBLOBReadBuffer;
class TZDRLocalBLOBStream;
struct TZDRStoredBLOBBytes;
class TZDRStoredBLOBUse;
class TZDRReferencedTables;
class TZDRConstraintDefForeignKey;
class TZDRConstraintDefForeignKeyAction;
class TZDRConstraintDefs;
class TZDRDatabaseData;
class TZDRFieldDefs;
class TZDRIndexDef;
class TZDRIndexDefs;
class TZDRStorageSession;
class TZDRBaseConstraintManager;
class TZDRBaseFieldManager;
class TZDRBaseRecordManager;
class TZDRBaseSequenceManager;
class TZDRPage;
struct TZDRChangedBytes;
class TZDRPageArray;
class TZDRPageManager;
class TZDRReadWriteThreadSyncByCriticalSections;
class TZDRSortedPageArray;
class TZDRTableCache;

// The LastOperation codes of the change stamp.
enum TZDRChangeStampOperation : Byte {
  topNone = 0,
  topInsert = 1,
  topUpdate = 2,
  topDelete = 3,
  topCommit = 4,
  topEmptyTable = 5,
  topAddIndex = 6,
  topDeleteIndex = 7,
  topEmptyIndex = 8,
  topAddForeignKey = 9,
  topDropForeignKey = 10,
  topRenameReferencedTable = 11,
  topRenameTable = 12,
  topRenameField = 13,
  topSetAutoincValue = 14,
};

class TZDRTableData : public TZDRTableManagerOwner, public TZDRRecordBitmapTable {
public:
  // DatabaseData is not owned and may be nullptr in a test.
  explicit TZDRTableData(TZDRDatabaseData* DatabaseData);
  // Frees the record buffer cache, the index, field, constraint, record and
  // sequence managers and the table cache, then leaves the database data's
  // table list (unless Closing: the database data is then dropping its whole
  // list itself).
  ~TZDRTableData() override;
  TZDRTableData(const TZDRTableData&) = delete;
  TZDRTableData& operator=(const TZDRTableData&) = delete;

  // ---- change stamp ------------------------------------------------------
  TZDRPageManager* GetPageManager() override = 0;
  virtual Integer GetTableID() { return -1; }
  void GetChangeStamp(TZDRTableChangeStamp& Stamp) override;
  virtual void SaveChangeStamp() {}
  virtual Byte GetLastOperation();
  // ChangeCount + 1, 4294967295 followed by 0; the operation and the time.
  virtual void DataChanged(Byte Op);
  // StructureChangeCount + 1, 255 followed by 0; the time and the operation.
  virtual void StructureChanged(Byte Op);

  // A random 32-bit value other than 0xFFFFFFFF, and a random byte: the seeds
  // of a new disk table's counters, so that a table made again under the same
  // name never repeats the stamp of its predecessor.
  static Cardinal RandomStamp();
  static Byte RandomStampByte();

  // ---- structure ---------------------------------------------------------
  // Frees any RecordManager and makes the kind's one for the record size.
  virtual void CreateRecordManager() = 0;
  // Replaces the IndexManager by one holding a copy of IndexDefs, every
  // definition with a new object id.
  virtual void CreateIndexManager(const TZDRIndexDefs& IndexDefs);
  virtual void InitCursorLayout(TZDRCursor& Cursor);
  virtual void LockTableData(bool ForWrite);
  virtual void UnlockTableData();
  virtual void SaveStructure(Integer /*SessionID*/) {}
  virtual void CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                           TZDRConstraintDefs* ConstraintDefs) = 0;
  virtual void DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool Force);
  virtual void EmptyTable(TZDRCursor* Cursor, bool IgnoreDeleteActions);
  virtual void RenameTable(TZDRCursor* Cursor, const WideString& NewName);
  // The base bodies only refuse while cursors are attached (10152, 10153).
  virtual void LoadFromStream(TZDRCursor* Cursor, TStream& Stream);
  // Algorithm, Level and Value are the compression settings of the kinds
  // whose streams are compressed.
  virtual void SaveToStream(TStream& Stream, Byte Algorithm, Byte Level, Integer Value, bool IgnoreCursors);
  virtual void AttachCursor(TZDRCursor* Cursor);
  virtual void DetachCursor(TZDRCursor* Cursor);
  virtual void RenameField(TZDRCursor* Cursor, const WideString& OldName, const WideString& NewName);
  virtual void AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor);
  virtual void DeleteIndex(Integer IndexID, TZDRCursor* Cursor);
  // Empties every index when there is an IndexManager.
  virtual void EmptyAllIndexes(Integer SessionID);

  // The defining steps of a new table (see DefineTable). Virtual so that a
  // kind can add to them.
  // Replaces the SequenceManager by an empty one over the database data.
  virtual void CreateSequenceManager();
  // Replaces the FieldManager by one bound to the SequenceManager holding a
  // prepared copy of FieldDefs, every definition with a new object id.
  virtual void SetFieldDefs(const TZDRFieldDefs& FieldDefs);
  // Replaces the ConstraintManager by one holding a copy of ConstraintDefs,
  // every definition with a new object id, resolved against the table.
  virtual void SetConstraintDefs(const TZDRConstraintDefs& ConstraintDefs);
  // A sequence for every auto-increment field; the field records its id.
  virtual void CreateAutoincSequences();
  // The count (Int32; 10205 on a short write) and each distinct sequence of
  // the auto-increment fields once, in field order; 30013 for a sequence id
  // the manager does not hold.
  void SaveSequences(TStream& Stream);
  // Replaces the sequence definitions by the ones read (10218 on a short
  // read or a damaged count).
  void LoadSequences(TStream& Stream);

  // The checks made before a table is created; messages name the table.
  void ValidateFieldDefs(const TZDRFieldDefs& FieldDefs) const;
  void ValidateIndexDefs(const TZDRIndexDefs& IndexDefs) const;
  void ValidateConstraintDefs(const TZDRConstraintDefs& ConstraintDefs) const;

  // The buffer offset of the last field plus its buffer size; 10131 without
  // fields.
  Integer GetRecordSize();

  // ---- cursors -----------------------------------------------------------
  void LockCursorList(bool ForWrite);
  void UnlockCursorList();
  // Cursor asks for exclusive use and a cursor of another session is attached.
  bool HasExclusiveCursorOfOtherSession(const TZDRCursor& Cursor);
  // 'Code' "Error - table '%s' is in use" while a cursor other than Cursor
  // (none, for nullptr) is attached.
  void RefuseOtherCursors(const TZDRCursor* Cursor, Integer Code);
  Integer CursorCount() const noexcept { return static_cast<Integer>(FCursors.size()); }
  const std::vector<TZDRCursor*>& Cursors() const noexcept { return FCursors; }
  TZDRRecordBufferCache* RecordBufferCache() const noexcept { return FRecordBufferCache.get(); }

  // ---- what the managers and record bitmaps ask --------------------------
  const WideString& GetTableName() const override { return FTableName; }
  // From the database data; a table data without one cannot make objects.
  Integer NewObjectID() override;
  TZDRBaseRecordManager* GetRecordManager() override { return RecordManager.get(); }
  // nullptr while the table has no such manager.
  TZDRFieldDefs* GetFieldDefs() override;
  TZDRIndexDefs* GetIndexDefs() override;
  TZDRConstraintDefs* GetConstraintDefs();
  Integer CursorSessionID(const TZDRCursor& Cursor) const override { return SessionIDOf(Cursor.Session); }
  Int64 GetTableRecordCount() const override;
  // GetTableRecordCount() != 0, without counting where the engine can.
  bool HasTableRecords() const;

  // ---- the table cache -----------------------------------------------------
  // Each forwards to the table cache unchanged; a table without one (memory
  // and temporary tables) raises std::logic_error, as its record manager and
  // indexes keep their pages elsewhere.
  TZDRPage* AllocPage(Integer SessionID, Integer StateType, Integer State, bool NoPin);
  void FreePage(Integer SessionID, Integer PageNo, Integer StateType, Integer State);
  void AllocPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd, Integer SessionID, Integer StateType,
                  Integer State, bool NoPin) override;
  void FreePages(TZDRPageArray& PageNos, Integer SessionID, Integer StateType, Integer State, Integer Count);
  TZDRPage* GetPage(Integer SessionID, Integer PageNo, Integer StateType, Integer State, bool Read,
                    bool ForModification);
  void ReleasePage(TZDRPage* Page);
  // Whether GetPage of SessionID would answer PageNo from the table's cache
  // (TZDRCache::HoldsPageFor).
  bool CacheHoldsPageFor(Integer SessionID, Integer PageNo) const;
  TZDRSortedPageArray* MarkPageModified(Integer SessionID, TZDRPage* Page, Integer StateType, Integer State,
                                        const TZDRChangedBytes* Changed = nullptr);
  // Writes the table cache's modified pages, stamped with the table's change
  // counters.
  virtual void FlushChanges(Integer ChangeCount, Integer Reason, Integer StructureChangeCount);
  // Drops the modified pages unwritten: how a failed change is undone.
  void DiscardCache();
  // nullptr unless the database data has a page manager or the table keeps
  // its pages in one of its own.
  TZDRTableCache* Cache() const noexcept { return FCache.get(); }

  // ---- rows: reading, scans and BLOB values -------------------------------
  // (TableDataReads.cpp.) Modes are grmCurrent, grmNext and grmPrior; a
  // Status is 0 read, 1 nothing before, 2 nothing after (or an empty table
  // or view), 3 the record is missing or not visible. Read failures other
  // than a missing record pass as exceptions.

  // Moves the cursor through its view: a restricted cursor's record bitmap
  // (built on first use), else the current index or the physical order. The
  // record is read into the cursor's record buffer; the cursor takes the
  // record id, Bof and Eof.
  virtual Byte GetRecord(TZDRCursor& Cursor, Byte Mode);
  // Whether the cursor's current record id names a record of the table.
  virtual bool RecordExists(TZDRCursor& Cursor);
  // The scan engine: the first (or every) record in the cursor's view that
  // satisfies Expression and Condition as well (either may be nullptr).
  // With Collect every match is added to it and the answer is false;
  // otherwise the answer tells whether a record was found, and FoundID (when
  // given) receives it. Forward chooses the direction; FromEnd starts at the
  // first (or last) record instead of after (before) the cursor's. NoLock is
  // for the locking wrapper.
  virtual bool FindRecords(TZDRCursor& Cursor, TZDRExpression* Expression, bool FirstOnly, bool NoLock,
                           TZDRRecordBitmap* Collect, TZDRRecordID* FoundID, bool Forward, bool FromEnd,
                           const TZDRScanSearchCondition* Condition);
  // -1, 0 or 1 in physical order. Here: the order the record bitmaps use
  // (RecordIDsComparePageOnly, RecordIDsCompareRowFirst).
  virtual Integer CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B);
  // The records of the cursor's view: the table's count, or the bitmap's.
  virtual Int64 GetRecordCount(TZDRCursor& Cursor, bool NoLock);
  // The records the cursor shows, counted per run of equal keys of the
  // cursor's index over the table fields FieldNos (its leading columns),
  // from the index's entries without reading the records: see
  // TZDRIndex::CountKeyGroups. False, with nothing handed out, without an
  // index, with a filter of the dataset's own, or when the index cannot.
  virtual bool CountKeyGroups(TZDRCursor& Cursor, const std::vector<Integer>& FieldNos,
                              const TZDRKeyGroupSink& Sink);
  // Places the cursor on record RecNo (1-based) of its view without reading
  // it; a number above the count goes to the last record, an empty view
  // leaves the cursor. A number below 1 raises 11326.
  virtual void SetRecNo(TZDRCursor& Cursor, Int64 RecNo);
  // The cursor's place in its view, -1 when it stands on no record.
  virtual Int64 GetRecNo(TZDRCursor& Cursor);
  // The same in physical order. Here: a walk through the record manager, and
  // the record manager's GetRecNo.
  virtual void SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo);
  virtual Int64 GetRecNoInPhysicalOrder(TZDRCursor& Cursor);

  // A stream over BLOB field FieldNo (a table field) of the cursor's record
  // buffer. LoadValue is the access (0 write, 1 read only, 2 read and
  // write): unless it is 0 the stream starts with the field's value. Mode
  // tells that the record is being inserted; this table data does not use it.
  // 10420 for a field whose BLOB block size is 0; 10112 for a non-null field
  // whose slot names no block. The stored value comes from FindStoredBLOB.
  std::unique_ptr<class TZDRLocalBLOBStream> GetBLOBStream(TZDRCursor& Cursor, Byte Mode, Byte LoadValue,
                                                           Integer FieldNo);
  // Reads the plain bytes of BLOB field FieldNo (a table field) of the
  // cursor's record buffer into Target, as a read-only stream from
  // GetBLOBStream (Mode as there) read whole gives them, with the same
  // errors; answers the plain size, 0 for a null or empty value.
  Int64 ReadBLOBValue(TZDRCursor& Cursor, Byte Mode, Integer FieldNo, TZDRBLOBPlainTarget& Target);
  // Whether a stream from GetBLOBStream (the same arguments) starts from a
  // stored value, and if so the value's stored bytes: in the record's value
  // block or in Scratch, valid until either changes. Raises what
  // GetBLOBStream raises for the field and its value. This table data reads
  // the value block the slot names. With InPlace, a table data that would
  // copy the bytes into Scratch may instead hand them to InPlace where they
  // lie (InPlace.Used is then set, Stored stays empty); this one never does.
  virtual bool FindStoredBLOB(TZDRCursor& Cursor, Byte Mode, Byte LoadValue, Integer FieldNo,
                              TZDRBLOBReadBuffer& Scratch, TZDRStoredBLOBBytes& Stored,
                              TZDRStoredBLOBUse* InPlace = nullptr);
  // Stores a modified stream's content into the field of the cursor's record
  // buffer (an empty one makes the field null), through StoreBLOB; 10429
  // without a record buffer.
  virtual void WriteBLOB(TZDRCursor& Cursor, Integer FieldNo, TZDRLocalBLOBStream& BlobStream);
  // Stores Size (> 0) plain bytes at Data into BLOB field FieldNo (a table
  // field) of the cursor's record buffer as a written stream's content would
  // be stored, without the stream, when the field keeps its values
  // uncompressed; false, with nothing done, for every other field.
  bool WriteBLOBValue(TZDRCursor& Cursor, Integer FieldNo, const void* Data, Int64 Size);
  // Stores a BLOB value in its stored form: Bytes, read from their start,
  // with the counts of its compressed stream's descriptor; Plain is its
  // plain size, 0 making the field null. 10117 when Bytes cannot be read
  // whole; the field then keeps its value.
  virtual void StoreBLOB(TZDRCursor& Cursor, Integer FieldNo, Int64 Plain, TStream& Bytes, Int64 BlockCount,
                         Int64 UncompressedSize);
  // Frees the value block of a non-null BLOB field of Buffer (wiped while
  // the engine has seen encryption) and makes the field null; 10118 when the
  // slot names no block. Nothing in a table without BLOB fields.
  virtual void FreeBLOB(void* Buffer, Integer FieldNo);
  void FreeAllBLOBs(void* Buffer);
  // The blocks the cursor's record buffer owns (marker 0x0F0F).
  void FreeModifiedBLOBs(TZDRCursor& Cursor);
  // Every non-null BLOB field of the cursor's record buffer is marked as not
  // owning its block (0xF0F0), or as owning it when Modified.
  void MarkBLOBsUnmodified(TZDRCursor& Cursor, bool Modified = false);
  bool IsBLOBModified(const void* Buffer, Integer FieldNo);
  void SetBLOBModified(void* Buffer, Integer FieldNo, bool Modified);

  // Reads through the index Info.IndexID when it is not -1 and the mode moves,
  // else through the record manager. 10015, 10380 and 10016 "Nil pointer
  // occured" without record manager, index manager or record buffer.
  void ReadRecord(Integer SessionID, TZDRNavigationInfo& Info);
  // Refills the cursor's record bitmap with the ids of its view, in view
  // order; an empty table leaves it inactive.
  void BuildCursorBitmap(TZDRCursor& Cursor);
  // Index-only reads: the record ids of the entries of the cursor's index
  // whose first Columns key columns equal those of KeyBuffer (a buffer in
  // the table's layout), in the index's order, from its leaves alone (no
  // record is read, the cursor neither moves nor reads its view); at most
  // Limit of them (below 0: all). Answers how many were found; Into, when
  // given, takes them. 11386 without an active index.
  Int64 GatherKeyRecordIDs(TZDRCursor& Cursor, const void* KeyBuffer, Integer Columns, Int64 Limit,
                           std::vector<TZDRRecordID>* Into);
  // Reads the record of ID into Buffer (a record buffer of the cursor's),
  // the cursor left where it stands; false when the table holds no such
  // record.
  bool ReadRecordByID(TZDRCursor& Cursor, const TZDRRecordID& ID, void* Buffer);
  // The cursor's record buffer lies inside its range (true without one).
  bool IsInCursorRange(TZDRCursor& Cursor);
  // The cursor's record buffer passes its range, filter, key condition and
  // record-filter callback.
  bool IsRecordVisible(TZDRCursor& Cursor);
  // GetRecord of a cursor without restrictions.
  Byte FetchRecord(TZDRCursor& Cursor, Byte Mode);
  // Moves the cursor to the first record of its view that satisfies
  // Expression and reads it; otherwise (and on an error) the cursor keeps its
  // position. 11375 "Nil pointer occured" without Expression.
  bool FindByExpression(TZDRCursor& Cursor, TZDRExpression* Expression);
  // The first record whose key in the cursor's index compares with the
  // cursor's search key as Kind says (1 "=" .. 5 ">="); the cursor takes its
  // id (not read). 11386 without a current index.
  bool FindByCursorIndex(TZDRCursor& Cursor, Byte Kind);
  // The name of the index whose columns match, empty when none; 11384 "Cannot
  // find index by ID = %d" when the definitions lose it.
  void FindIndexForFields(TZDRCursor& Cursor, const TZDRWideStringList* FieldNames, WideString& IndexName,
                          const TZDRWideStringList* DescFields, const TZDRWideStringList* CaseInsFields);
  // Keeps an active record bitmap in step after the cursor inserted the
  // record it stands on; a record the cursor does not see sends it back to
  // SavedPosition (from TZDRCursor::SavePosition).
  void SyncBitmapAfterInsert(TZDRCursor& Cursor, const void* SavedPosition);
  // The same after an update (OldBuffer holds the record as it was): a record
  // that left the view moves the cursor to the next visible one, else the
  // prior one.
  void SyncBitmapAfterUpdate(TZDRCursor& Cursor);

  // ---- rows: insert, update and delete -----------------------------------
  // The access every row operation runs inside; nothing here (tables that
  // only one session uses at a time need no locks).
  virtual void BeginAccess(bool /*ForWrite*/, TZDRStorageSession* /*Session*/, bool /*ReleaseGate*/,
                           Integer /*ErrorCode*/) {}
  virtual void EndAccess(bool /*ForWrite*/, TZDRStorageSession* /*Session*/, bool /*KeepGate*/) {}
  // The table-level access of a cursor (its LockTable and UnlockTable):
  // BeginAccess with ReleaseGate and EndAccess with KeepGate for the
  // cursor's session.
  virtual void BeginCursorAccess(TZDRCursor& Cursor, bool ForWrite, Integer ErrorCode) {
    BeginAccess(ForWrite, Cursor.Session, true, ErrorCode);
  }
  virtual void EndCursorAccess(TZDRCursor& Cursor, bool ForWrite) { EndAccess(ForWrite, Cursor.Session, true); }

  // (TableDataRows.cpp.) Checks NewBuffer against the table's constraints;
  // nothing when the table has none. Primary-key and unique constraints ask
  // IsDuplicateKey, foreign keys IsForeignKeyViolated unless
  // SkipForeignKeys.
  virtual void CheckConstraints(TZDRCursor& Cursor, Integer SessionID, bool SkipForeignKeys,
                                const TZDRRecordID& RecordID, bool Inserting, const void* OldBuffer,
                                const void* NewBuffer);
  // False for an empty table; otherwise whether the index IndexID already
  // holds NewBuffer's key (on update: a key other than OldBuffer's own).
  bool IsDuplicateKey(Integer SessionID, Integer IndexID, const TZDRRecordID& RecordID, bool Inserting,
                      const void* OldBuffer, const void* NewBuffer) override;
  // The cursor's record buffer as a new record, over the record the cursor
  // stands on, and the removal of that record; true when the record manager
  // did it.
  virtual bool InsertRecord(TZDRCursor& Cursor) = 0;
  virtual bool DeleteRecord(TZDRCursor& Cursor) = 0;
  virtual bool UpdateRecord(TZDRCursor& Cursor) = 0;
  // Nothing here: a table that only one session uses takes no record locks.
  virtual void LockRecordForEdit(TZDRCursor& /*Cursor*/) {}
  // Frees the BLOB values that the edit made (marked modified in the
  // cursor's record buffer).
  virtual void CancelEdit(TZDRCursor& Cursor, bool KeepLock);
  // Deletes every record of the cursor's view one by one (the view's
  // records read by id from an active bitmap, else in physical order; 11466
  // for one that cannot be read): the foreign-key refusals, index keys, the
  // record, the foreign-key actions, then its BLOB values.
  virtual void DeleteRecords(TZDRCursor& Cursor);
  // Sets the named fields to Values (HighIndex + 1 of them, one per name;
  // 11448 otherwise) in every record of the cursor's view, each checked
  // against the constraints; 11447 for a name that is no field, 11449 for a
  // record that cannot be read, 11990 for one the record manager did not
  // write.
  virtual void UpdateRecords(TZDRCursor& Cursor, const TZDRWideStringList* FieldNames, bool SkipForeignKeys,
                             Integer HighIndex, const TZDRVariantArray& Values);
  // Some foreign key of another table (or of this one) that refers to this
  // table has a delete (Deleting) or update action other than "no action".
  bool HasReferringActions(bool Deleting);
  virtual Int64 GetLastAutoincValue(Integer /*FieldNo*/, TZDRStorageSession* /*Session*/) { return 0; }
  virtual void SetAutoincValue(Integer /*FieldNo*/, TZDRCursor& /*Cursor*/, Int64 /*Value*/) {}

  // ---- foreign keys ------------------------------------------------------
  // A foreign key lives as a pair: the key (kind 1) in the referencing table
  // and its action record (kind 5) in the referenced one, each naming the
  // other table and the other half. The work on the other table goes through
  // auxiliary cursors of the caller's session (AuxiliaryCursor.h).

  // Makes the pair: the key's columns must be fields of this table (11587),
  // its name free (11588), its definition valid, every existing row must
  // satisfy it (11586); the referenced table gets the action record and this
  // table a copy of ForeignKeyDef, which learns its object id and the action
  // record's name and id.
  virtual void AddForeignKey(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef);
  // Drops the constraint Name (11482 when there is none). A half of a
  // foreign-key pair takes the other half with it unless CounterpartDone; a
  // primary key that foreign keys reference is refused (11483) unless Force,
  // which drops those keys first; every other half is checked before the
  // first one is dropped, so that a refusal leaves every pair whole.
  virtual void DropConstraint(TZDRCursor& Cursor, const WideString& Name, bool CounterpartDone, bool Force);
  // Foreign-key constraints that name OldName name NewName; every foreign-key
  // constraint loses a temporary "ZDRFKTNP_" prefix of its own and its other
  // half's name (11585 for a name that is nothing but the prefix).
  virtual void RenameReferencedTable(TZDRCursor& Cursor, const WideString& OldName, const WideString& NewName);
  // Appends the action record of ForeignKeyDef, a key of ReferencingTable
  // whose id there is ID (-1 when unknown); 11875 when the list refuses it.
  virtual TZDRConstraintDefForeignKeyAction* AddForeignKeyAction(TZDRCursor& Cursor,
                                                                 const TZDRConstraintDefForeignKey& ForeignKeyDef,
                                                                 Integer ID, const WideString& ReferencingTable);
  // The referenced table (this one when SelfReference) has a primary key of
  // as many columns as the key (11442, 11443), and each key column and the
  // primary-key column in its place are fields of combinable scalar types
  // (11444 to 11446).
  void ValidateForeignKeyDef(const TZDRConstraintDefForeignKey& ForeignKeyDef, TZDRCursor& ReferencedCursor,
                             bool SelfReference);
  // The row in the cursor's record buffer has no parent row for ForeignKeyDef
  // (a key of this table): by the key's match type a null column may free
  // the row of the need (11421 for an unknown match type, 11422 for a column
  // whose field is gone); otherwise the parent is looked up in the
  // referenced table (11423 when it cannot be opened, 11424 and 11425 for a
  // missing or short primary key there).
  bool IsForeignKeyViolated(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef) override;
  // After Cursor's record (in its record buffer; when Updating, OldBuffer
  // holds it as it was) was updated or deleted: the rows of the tables
  // referencing this one that depend on it are deleted or updated as their
  // keys' actions say, or the change is refused (11454 update, 11455 delete)
  // when a key forbids it. Every refusal anywhere down the cascade is
  // checked before the first dependent row changes, so that a refused
  // change leaves every table as it was; RefusalsChecked skips that check
  // when the caller made it (CheckReferentialActions).
  void ApplyReferentialActions(TZDRCursor& Cursor, bool Updating, bool RefusalsChecked = false);
  // The refusals alone: raises what ApplyReferentialActions would refuse,
  // changing nothing; the caller's record need not be removed yet.
  void CheckReferentialActions(TZDRCursor& Cursor, bool Updating);

private:
  // Records already visited by a check of refusals, so that rows that refer
  // to each other end the walk.
  using TZDRReferentialVisits = std::vector<std::pair<const TZDRTableData*, TZDRRecordID>>;
  void CheckRefusals(TZDRCursor& Cursor, bool Updating, TZDRReferentialVisits& Visits);
  void RunReferentialActions(TZDRCursor& Cursor, bool Updating);
  // Whether a parent row for the cursor's row exists in the referenced
  // table.
  bool ParentExists(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef);
  // Every stored row of this table, read through the cursor, satisfies the
  // key (11586 for the first that does not); the parents are looked up in
  // Referenced through ReferencedCursor.
  void CheckExistingRows(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef, TZDRTableData& Referenced,
                         TZDRCursor& ReferencedCursor);
  // Drops the foreign-key constraints Names of this table and the other half
  // of each, all other halves checked first.
  void DropForeignKeyPairs(TZDRCursor& Cursor, const std::vector<WideString>& Names);
  // Deletes the constraint Name of this table (12172 when there is none).
  void DeleteOwnConstraint(const WideString& Name);

public:

  // Owned; made by the defining steps and by the kinds when they open a
  // table.
  std::unique_ptr<TZDRBaseFieldManager> FieldManager;
  std::unique_ptr<TZDRBaseConstraintManager> ConstraintManager;
  std::unique_ptr<TZDRBaseIndexManager> IndexManager;
  std::unique_ptr<TZDRBaseRecordManager> RecordManager;
  std::unique_ptr<TZDRBaseSequenceManager> SequenceManager;

  void SetTableName(const WideString& Name);
  const WideString& TableName() const noexcept { return FTableName; }
  Cardinal TableNameHash() const noexcept { return FTableNameHash; }
  TZDRDatabaseData* DatabaseData() const noexcept { return FDatabaseData; }
  const TZDRTableChangeStamp& ChangeStamp() const noexcept { return FChangeStamp; }

  bool Closing = false;
  WideString Comment;
  TDateTime CreationTime = 0;
  bool HasBLOBFields = false;
  bool InMemory = false;
  bool Temporary = false;
  bool Exclusive = false;

protected:
  // The defining steps of a new table in their order: name, the three checks,
  // sequence manager, fields, index manager, constraints, auto-increment
  // sequences, foreign keys when there are any, record manager and the
  // cursor's layout. The derived CreateTable adds its storage around it.
  void DefineTable(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs, const TZDRIndexDefs& IndexDefs,
                   const TZDRConstraintDefs& ConstraintDefs);

  // Memory and temporary tables keep their index pages in a page manager of
  // their own: the table cache goes on it, without a parent cache. Pages must
  // outlive the table data (or ReleaseOwnPageCache runs first).
  void UseOwnPageCache(TZDRPageManager& Pages);
  void ReleaseOwnPageCache() noexcept;

  // The session's id, -1 without a session.
  virtual Integer SessionIDOf(TZDRStorageSession* Session) const;
  // The index objects the IndexManager makes; unset, the manager takes
  // DefaultIndexFactory().
  TZDRIndexFactory IndexFactory;

  // ---- the foreign keys' side ---------------------------------------------
  // At table creation: the action record of each of the new table's foreign
  // keys goes into the definitions of the table it references, opened in
  // Referenced; every key is validated first. Nothing is written: on a
  // failure the records are withdrawn again.
  virtual void ResolveForeignKeys(TZDRCursor& Cursor, TZDRReferencedTables& Referenced);
  // The body of AddForeignKey with the referenced table opened in
  // Referenced: its definitions take the action record, nothing is written
  // to it, and a failure withdraws the record again.
  void AddForeignKeyTo(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef,
                       TZDRReferencedTables& Referenced);
  // Writes each referenced table's structure with its new action records and
  // its stamp, inside the unit of atomic writes that writes the table whose
  // keys they serve.
  void PublishReferencedTables(TZDRReferencedTables& Referenced, Integer SessionID);
  // Takes the action records back out of the referenced tables' definitions
  // and drops what their caches hold of them (the new table was not made).
  static void WithdrawForeignKeyActions(TZDRReferencedTables& Referenced) noexcept;
  // Raises, changing nothing, when the other half Name of a foreign-key pair
  // could not be dropped from table TableName through Cursors' (exclusive)
  // cursor on it: no table data (11484), not exclusive (11486), no such
  // constraint (11482).
  virtual void CheckCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                          const WideString& Name);
  // Drops it through that cursor.
  virtual void DropCounterpartConstraint(TZDRAuxiliaryCursors& Cursors, const WideString& TableName,
                                         const WideString& Name);
  // Tells every table a foreign key connects to, and this table's own
  // constraints, the new name; every temporary name involved is checked
  // before the first table is told.
  virtual void RenameTableInReferences(TZDRCursor& Cursor, const WideString& OldName, const WideString& NewName);

  TZDRTableChangeStamp FChangeStamp;

private:
  void RefreshAttachedCursors();
  TZDRTableCache& TableCache() const;
  TZDRBaseIndexManager& RequireIndexManager() const;

  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FLock;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FCursorListLock;
  TZDRDatabaseData* FDatabaseData;
  WideString FTableName;
  Cardinal FTableNameHash = 0;
  std::vector<TZDRCursor*> FCursors;
  std::unique_ptr<TZDRRecordBufferCache> FRecordBufferCache;
  std::unique_ptr<TZDRTableCache> FCache;
};
