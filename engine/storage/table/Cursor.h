// TZDRCursor: the engine's abstract cursor on one table. It holds copies of
// the table's definitions, one current record buffer, the current record
// position, the selected index and the restrictions (filter, range, scan
// conditions) under which records are visited. The local cursor implements
// it; the datasets, the SQL operators and the storage work through it.
//
// Record buffer layout (the sizes follow from the field definitions, see
// ComputeRecordSizes):
//   [null bitmap: one bit per table field, set = null]
//   [the fields at their BufferOffset, BufferSize bytes each]
//   [record id: PageNo Int32, PageItemNo UInt16]     at DataEnd
//   [state byte: 3 just added by this cursor, 0 read] at DataEnd + 6
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundations/Owned.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/table/IndexManager.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRBLOBPlainTarget;
class TZDRBLOBReadBuffer;
class TZDRDataSet;
class TZDRExpression;
class TZDRStorageSession;
class TZDRRecordBitmap;
class TZDRTableData;
class TZDRVariant;
class TZDRWideStringList;

// The key-comparison details of a search key or a range bound.
struct TZDRKeyInfo {
  bool Modified = false;
  bool Exclusive = false;
  // Leading index fields compared; 0 means all of them.
  Integer FieldCount = 0;
};

using TZDRVariantArray = std::vector<TZDRVariant*>;

// Results of GetRecord (modes are TZDRGetRecordMode). In a namespace of their
// own: the window layer's datasets answer with the plain names grOK, grBOF,
// grEOF and grError, and the dataset components see both.
namespace ZDRGetResult {
enum : Integer { grOK = 0, grBOF = 1, grEOF = 2, grError = 3 };
}  // namespace ZDRGetResult

class TZDRCursor {
public:
  TZDRCursor();
  virtual ~TZDRCursor();
  TZDRCursor(const TZDRCursor&) = delete;
  TZDRCursor& operator=(const TZDRCursor&) = delete;

  // ---- the operations of the implementations ------------------------------
  virtual void CreateTable(TZDRFieldDefs* fieldDefs, TZDRIndexDefs* indexDefs, TZDRConstraintDefs* constraintDefs) = 0;
  virtual void DeleteTable(bool force) = 0;
  virtual void EmptyTable() = 0;
  virtual void RenameTable(const WideString& newName) = 0;
  // Renames the field in FieldDefs only (in memory): 30345 "Field '%s' not
  // found" when there is no OldName, 30346 "Cannot rename field '%s'. Field
  // '%s' already exists" when NewName is taken.
  virtual void RenameField(const WideString& oldName, const WideString& newName);
  virtual bool RepairTable(WideString& log, TZDRStorageSession* session, TZDRConstraintDefs* constraintDefs) = 0;
  virtual void AddForeignKey(TZDRConstraintDef* constraintDef) = 0;
  virtual void DropConstraint(const WideString& name, bool force, bool counterpartDone) = 0;
  virtual void LoadTableFromStream(TStream& stream) = 0;
  virtual void SaveTableToStream(TStream& stream, bool ignoreOpenDatasets, Byte compressionAlgorithm,
                                 Byte compressionMode, Integer value, bool keepOpen) = 0;
  virtual void GetTableScript(const std::array<bool, 8>& options, WideString& script) = 0;
  virtual void LoadFieldDefs() = 0;
  virtual void OpenTable(TZDRFieldDefs* fieldDefs, TZDRIndexDefs* indexDefs, TZDRConstraintDefs* constraintDefs) = 0;
  virtual void RefreshDefs() {}
  virtual void CloseTable() = 0;
  // Marks every field null; outside the temporary database, and when asked,
  // then writes the fields' defaults.
  virtual void InitRecordBuffer(void* buffer, bool applyDefaults);
  virtual TZDRIndexDefs* GetIndexDefs() { return IndexDefs.get(); }
  virtual void AddIndex(TZDRIndexDef* indexDef) = 0;
  virtual void DeleteIndex(const WideString& name) = 0;
  virtual void DeleteAllIndexes() = 0;
  virtual void FindIndexForFields(const TZDRWideStringList* fieldNames, const TZDRWideStringList* ascDesc,
                                  const TZDRWideStringList* caseOptions, WideString& indexName) = 0;
  virtual bool IsTemporaryTable() = 0;
  virtual bool IsInMemoryTable() = 0;
  virtual bool IsCurrentRecordValid() = 0;
  virtual Int64 GetRecordCount() = 0;
  // The records the cursor shows, counted per run of equal keys of its
  // index over the table fields FieldNos (the index's leading columns,
  // ascending and case-sensitive), from the index alone; false, with
  // nothing handed out, where the storage cannot answer so.
  virtual bool CountKeyGroups(const std::vector<Integer>& /*FieldNos*/, const TZDRKeyGroupSink& /*Sink*/) {
    return false;
  }
  // Mode grmCurrent, grmNext or grmPrior; ZDRGetResult grOK, grBOF, grEOF or grError.
  virtual Integer GetRecord(Byte mode) = 0;
  virtual void SetRecNo(Int64 recNo) = 0;
  virtual Int64 GetRecNo() = 0;
  // Drops a filter (telling the dataset), then stays on the current record,
  // or the next, or the prior one; with none of them it goes to the start.
  virtual void Reset();
  virtual void BeforeCopyRecord() {}
  virtual void EditRecord() = 0;
  virtual void CancelRecord(bool flag) = 0;
  virtual void PostRecord(bool append) = 0;
  virtual void DeleteRecord() = 0;
  virtual void DeleteAllRecords() = 0;
  virtual void UpdateRecordValues(const TZDRWideStringList* fieldNames, const TZDRVariantArray& values,
                                  bool skipForeignKeys) = 0;
  virtual void ResetRecordBitmap() = 0;
  virtual void SetProjection(const TZDRWideStringList* fieldNames, const TZDRWideStringList* displayNames) = 0;
  virtual void SetFilter(const WideString& text, bool caseInsensitive, bool partialCompare) = 0;
  virtual void ClearFilter() = 0;
  virtual bool LocateByExpression(const WideString& fieldNames, const TZDRVariantArray& values, bool caseInsensitive,
                                  bool partialKey) = 0;
  virtual bool FindKey(Byte mode) = 0;
  virtual void CancelRange() = 0;
  virtual void SetRange(void* low, void* high, const TZDRKeyInfo& lowKeyInfo, const TZDRKeyInfo& highKeyInfo,
                        bool lowExclusive, bool highExclusive) = 0;
  virtual void SetBoundCondition(TZDROwned<TZDRExpression> expression) = 0;
  // The stream stays the cursor's until CloseBLOB; FieldNo counts the
  // projected fields.
  virtual TStream* OpenBLOB(Byte mode, Integer fieldNo, Byte access) = 0;
  // Reads the value a read-only stream from OpenBLOB (Mode and FieldNo as
  // there) shows into Target. Answers the plain size, 0 for a null or empty
  // value (Target not asked). Here through such a stream, closed again with
  // CloseBLOB; a cursor that reaches its table data reads without one and
  // leaves its open streams as they are.
  virtual Int64 ReadBLOBValue(Byte mode, Integer fieldNo, TZDRBLOBPlainTarget& target);
  // Stores Size (> 0) bytes at Data as the value of BLOB field FieldNo
  // (counting the projected fields) of the record buffer, as a write stream
  // from OpenBLOB given those bytes and closed would, when that needs no
  // stream (an uncompressed field); false, with nothing done, when a stream
  // must do it. Here always false.
  virtual bool WriteBLOBValue(Integer fieldNo, const void* data, Int64 size);
  virtual void CloseBLOB(Integer fieldNo) = 0;
  // As CloseBLOB, but only Stream, one of the field's open streams; the
  // others stay open. Here all of the field's.
  virtual void CloseBLOBStream(Integer fieldNo, TStream* stream);
  virtual void CloseBLOBs(bool onlyUpdatable) = 0;
  virtual Int64 GetLastAutoIncValue(Integer fieldNo) = 0;
  virtual void SetAutoIncValue(Integer fieldNo, Int64 value) = 0;
  virtual void GetTableInfo(TZDRTableChangeStamp& info) = 0;
  virtual void LockTable(Byte lockType) = 0;
  virtual void UnlockTable(Byte lockType) = 0;

  // ---- the base's own operations ------------------------------------------

  // IndexID := the object id of the index of that name, -1 when none.
  void SetIndexName(const WideString& name);

  // Reads a field of CurrentRecordBuffer. With UseTableNumbering FieldNo
  // counts FieldDefs (10317 "Invalid field number - FieldNo = %d, FieldCount
  // = %d" when out of range), otherwise ProjectionDefs (10737), whose
  // SourceFieldNo names the table field read. A null field gives a null of
  // the field's type; a BLOB is read whole through OpenBLOB (mode 0, access
  // 1) and closed again. With Copy the value owns its bytes, without it the
  // value refers into the record buffer (not for BLOBs). A BLOB read by
  // table number must be among the projected fields.
  void GetFieldValue(TZDRVariant& value, Integer fieldNo, bool useTableNumbering, bool copy = true);
  // Reads BLOB field FieldNo (counting the projected fields) of the record
  // buffer whole into Value, a value of DataType, through ReadBLOBValue with
  // Mode: Terminator zero bytes follow the content and count in its size; a
  // null or empty value leaves Value null. The value keeps its own buffer
  // from read to read when that is large enough.
  void ReadBLOBInto(TZDRVariant& value, Byte mode, Integer fieldNo, Byte dataType, Integer terminator);
  // Reads BLOB table field FieldNo of the record buffer as GetFieldValue
  // reads it (the same number check and errors, the field read in if left
  // out), but into Target, which may take uncompressed bytes where they lie.
  // Answers the plain size, 0 for a null or empty value (Target not asked).
  Int64 ReadBLOBField(Integer fieldNo, TZDRBLOBPlainTarget& target);
  // The buffer the table data reads this cursor's stored BLOB values into.
  TZDRBLOBReadBuffer& BLOBReadBuffer();
  // Writes Value, cast to the field's data type, into Buffer
  // (CurrentRecordBuffer when nullptr); a null value sets the null bit.
  // Numbers as above with 10318 and 10738. A value for a BLOB field raises
  // "Setting blob field value is not allowed in this method, FieldNo = %d,
  // TableName = %s" (11589 table numbering, 11591 projection) and, like a
  // failed cast, leaves the buffer as it was.
  void SetFieldValue(const TZDRVariant& value, Integer fieldNo, bool useTableNumbering, void* buffer = nullptr);
  // Raw copies of projected field FieldNo (by its SourceFieldNo) through the
  // record routines; GetFieldData answers False for a null field. Out of
  // range: "Invalid field number ..." 10005 and 10006.
  bool GetFieldData(Integer fieldNo, void* dest, const void* buffer = nullptr);
  void SetFieldData(Integer fieldNo, const void* source, void* buffer = nullptr);
  // The text of projected string field FieldNo where Buffer holds it, read
  // as GetFieldData reads it: nullptr for a null field, else its first byte
  // and in Bytes the bytes before its terminator (a null field of any type
  // answers nullptr; other types raise RecordFieldText's error).
  const Byte* GetFieldText(Integer fieldNo, const void* buffer, Integer& bytes);

  // The record buffer sizes from FieldDefs, which must be prepared.
  void ComputeRecordSizes();
  // A RecordBufferSize block of the engine allocator; the first call also
  // allocates SpareRecordBuffer.
  Byte* AllocRecordBuffer();
  void FreeRecordBuffer(Byte*& buffer);
  // A RecordIdBufferSize block (the record without its state byte).
  Byte* AllocRecordIdBuffer();
  // Zero-fills a record id buffer and marks its fields null.
  void ClearRecordIdBuffer(void* buffer);

  void SetToBegin() noexcept { Bof = true, Eof = false; }
  void SetToEnd() noexcept { Bof = false, Eof = true; }
  // An 8-byte block: Bof, Eof, CurrentRecordID.
  void* SavePosition() const;
  // The same into SavedPositionBytes bytes of the caller's, for a position
  // kept only while one call runs.
  static constexpr Integer SavedPositionBytes = 8;
  void SavePositionTo(void* position) const;
  void RestorePosition(const void* position);
  void FreePosition(void*& position) const;

  // Tells the dataset that the record buffer changed, then writes
  // CurrentRecordID at DataEnd and the state byte (3 when Added, else 0).
  void StoreRecordId(bool added);

  bool IsIndexActive() const noexcept { return IndexID != -1; }
  bool HasScanRestriction() const noexcept { return ScanConditionCount > 0; }
  bool IsFiltered() const noexcept {
    return FilterExpression != nullptr || static_cast<bool>(FilterCallback) || BoundCondition != nullptr;
  }
  bool HasRangeText() const noexcept { return RangeLow != nullptr || RangeHigh != nullptr; }
  bool IsRestricted() const noexcept { return IsFiltered() || HasRangeText() || HasScanRestriction(); }
  // Calls the dataset's cursor-changed handler when there is a dataset.
  void NotifyDataSet();

  // ---- fields a read fills ---------------------------------------------------
  // An owner that knows which fields it reads (the SQL operator over its
  // own table component) may let the reads leave the others unread; see
  // ReadFields. Reads then stay correct whatever is asked: a field that a
  // buffer may lack is read with the whole record again first.
  void SetReadFields(std::vector<Byte> fields);
  // A field the owner found it reads after all: later reads fill it, and
  // buffers read before are read again before it is used.
  void AddReadField(Integer tableFieldNo);
  // What a read passes to storage: nullptr when every field is to be read.
  const Byte* ReadFieldsMask() const noexcept {
    // The dataset's own filter may read any field.
    if (ReadFields.empty() || FilterCallback || FieldDefs == nullptr ||
        static_cast<Integer>(ReadFields.size()) != FieldDefs->Count())
      return nullptr;
    return ReadFields.data();
  }
  // A read of this cursor filled Buffer (a record buffer of the cursor's
  // size) in part or whole.
  void NoteBufferRead(const void* buffer, bool inPart) {
    // A walk reads into the same buffer row after row: it is listed already.
    if (inPart ? !PartialBuffers.empty() && PartialBuffers.front() == buffer : PartialBuffers.empty()) return;
    NoteBufferChange(buffer, inPart);
  }
  // Reads Buffer whole again when it was read in part and table field
  // TableFieldNo may be missing from it; any other buffer (a scratch
  // record of the storage, read whole) is left alone.
  void EnsureFieldRead(Integer tableFieldNo, const void* buffer) {
    if (ReadFields.empty() || buffer == nullptr) return;
    const bool known = FieldDefs != nullptr && static_cast<Integer>(ReadFields.size()) == FieldDefs->Count() &&
                       tableFieldNo >= 0 && static_cast<size_t>(tableFieldNo) < ReadFields.size();
    // A field every read fills is in any buffer, read in part or whole.
    if (known && ReadFields[static_cast<size_t>(tableFieldNo)] == 1) return;
    EnsureFieldReadInBuffer(tableFieldNo, buffer, known);
  }
  // A change (edit, post of an edit, delete, changes of many rows) of a
  // cursor whose reads may leave fields unread raises 30490: a buffer read
  // in part is never written back. Owners that set ReadFields never change
  // rows through the cursor.
  void RefusePartialChange() const;

  // ---- state ---------------------------------------------------------------
  Integer MemoryTableAllocBy = 1000;
  // The owner manages ProjectionDefs: the cursor neither rebuilds nor frees
  // them.
  bool KeepProjection = false;
  bool ProjectionSet = false;
  WideString Description;  // the table's comment
  WideString TableName;
  WideString IndexName;
  Integer IndexID = -1;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
  bool Temporary = false;
  TZDRStorageSession* Session = nullptr;  // not owned
  bool DefinitionsLoaded = false;
  Byte* SpareRecordBuffer = nullptr;  // owned
  // The record being written (the new record of an insert or update).
  Byte* CurrentRecordBuffer = nullptr;
  // The record as it was read before an edit; the storage points it at a
  // buffer of its own while an operation needs it. Not owned.
  Byte* OldBuffer = nullptr;
  void* KeyBuffer = nullptr;  // the storage's primary-key check
  std::unique_ptr<TZDRConstraintDefs> ConstraintDefs;
  std::unique_ptr<TZDRFieldDefs> FieldDefs;       // all table fields
  std::unique_ptr<TZDRFieldDefs> ProjectionDefs;  // the visible fields
  std::unique_ptr<TZDRIndexDefs> IndexDefs;
  std::vector<TStream*> OpenBLOBs;
  std::unique_ptr<TZDRBLOBReadBuffer> FBLOBReadBuffer;  // made at the first read
  TZDROwned<TZDRRecordBitmap> RecordBitmap{nullptr, nullptr};
  bool OwnsTemporarySession = false;
  bool Importing = false;
  Byte Flag1 = 0;
  Byte Flag2 = 0;
  bool RepairTarget = false;
  // The result of the last record write; the storage leaves -8 after a
  // failed constraint check.
  Integer LastResult = 0;
  WideString LastErrorText;
  bool RecreateMemoryTable = false;
  // The table stays when this cursor detaches last (a temporary table would
  // delete itself); set while the cursor loads a table from a stream.
  bool KeepTable = false;
  // The disk table's lock that opening took for the session stays when the
  // cursor detaches; the session's table locks release it later.
  bool KeepTableLock = false;
  // The table-level accesses LockTable holds for this cursor that took the
  // session's table lock outside a transaction, on HeldAccessTable, the
  // first taken when its lock manager's count of released holds stood at
  // HeldAccessRelease. The table data keeps them (and forgets them when the
  // cursor attaches or detaches); the cursor's own reads inside them need
  // not take the lock again.
  Integer HeldAccesses = 0;
  const void* HeldAccessTable = nullptr;
  Cardinal HeldAccessRelease = 0;
  Integer FirstFieldOffset = 0;
  Integer DataEnd = 0;
  Integer RecordIdBufferSize = 0;
  Integer RecordBufferSize = 0;
  void* SearchKey = nullptr;
  TZDRKeyInfo SearchKeyInfo;
  TZDROwned<TZDRExpression> FilterExpression{nullptr, nullptr};
  // Also the key condition the storage sets on the cursors it opens to
  // follow foreign keys.
  TZDROwned<TZDRExpression> BoundCondition{nullptr, nullptr};
  void* RangeLow = nullptr;  // owned by the caller
  void* RangeHigh = nullptr;
  TZDRKeyInfo LowKeyInfo;
  TZDRKeyInfo HighKeyInfo;
  bool LowExclusive = false;
  bool HighExclusive = false;
  Integer ScanConditionCount = 0;
  bool Repairing = false;
  // An insert keeps the auto-increment values given in the record.
  bool KeepAutoincValues = false;
  // Collected scan results may stay in scan order.
  bool AllowUnsortedResult = false;
  // The table data the cursor works on; not owned. Attached: it was given
  // (AttachTableData), so the cursor never opens or closes it itself.
  TZDRTableData* TableData = nullptr;
  bool Attached = false;
  TZDRRecordID CurrentRecordID;
  bool Bof = false;
  bool Eof = false;
  // One byte per table field, empty while every read fills every field: 0
  // the reads leave the field unread, 1 they fill it, 2 they fill it but a
  // buffer read before may still lack it.
  std::vector<Byte> ReadFields;
  // The record buffers the last reads into them filled in part.
  std::vector<const void*> PartialBuffers;
  // The owning dataset's record filter.
  std::function<bool(TZDRCursor&)> FilterCallback;
  TZDRDataSet* DataSet = nullptr;
  // Handlers of the owning dataset: the cursor moved or changed, the record
  // buffer changed, a filter was dropped by Reset.
  std::function<void()> OnCursorChanged;
  std::function<void()> OnRecordBufferChanged;
  std::function<void()> OnFilterDropped;

private:
  void NoteBufferChange(const void* buffer, bool inPart);
  // The table field that FieldNo names; RangeCode when out of range. Inline:
  // every field read maps its number.
  Integer TableFieldNo(Integer fieldNo, bool useTableNumbering, Integer tableCode, Integer projectionCode) const {
    const TZDRFieldDefs& list = useTableNumbering ? *FieldDefs : *ProjectionDefs;
    if (fieldNo < 0 || fieldNo >= list.Count())
      RaiseFieldNo(useTableNumbering ? tableCode : projectionCode, fieldNo, list.Count());
    return useTableNumbering ? fieldNo : list.GetFieldDef(fieldNo)->SourceFieldNo;
  }
  [[noreturn]] static void RaiseFieldNo(Integer code, Integer fieldNo, Integer count);
  // What EnsureFieldRead does beyond its quick answer for a field every
  // read fills.
  void EnsureFieldReadInBuffer(Integer tableFieldNo, const void* buffer, bool known);
  // The projected field that shows a table field, -1 when none does.
  Integer ProjectedFieldNo(Integer tableFieldNo) const;
  // FieldNo counts the projected fields, as OpenBLOB takes them.
  void ReadBLOB(TZDRVariant& value, Integer fieldNo, Byte dataType);
};
