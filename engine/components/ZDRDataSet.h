// TZDRDataSet: the engine's dataset. It holds one engine cursor and maps the
// dataset framework's record-buffer protocol onto it; the table and query
// datasets derive from it and decide how the cursor is made (CreateCursor).
//
// The dataset binds a database component through the sessions while any of
// its DB flags is set; opening sets the "opened" flag, closing clears it and
// so releases the database (RemoveDataSet, then the session's
// CloseDatabase).
//
// Record buffers are the cursor's: the record image up to DataEnd, the
// 6-byte record id, the bookmark flag at DataEnd + 6 (0 current, 1 before
// the first, 2 after the last, 3 inserted), then the calculated fields. A
// bookmark is the record id; BookmarkSize is 7 and its last byte unused.
//
// Writes go through the cursor's record writes, which leave a result code
// rather than raise; every code the dataset does not know raises too, so no
// refused write passes as stored. The bound database's record events fire
// around them with the record as engine values (OldValues, NewValues), which
// are filled only for the time of the event.
//
// Key buffers (for the table component's keys and ranges) are record id
// buffers of the cursor: the record image, then at DataEnd a modified flag
// (1 byte) and at DataEnd + 2 the number of key fields given (Int32).
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "engine/foundations/Owned.h"
#include "engine/foundations/ZDRStreams.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Types.h"

class TIndexDefs;
class TZDRAdvFieldDefs;
class TZDRConstraintDefs;
class TZDRCursor;
class TZDRDatabase;
class TZDRExpression;
class TZDRFieldDefs;
class TZDRForeignKeyDefs;
class TZDRIndexDefs;
class TZDRLocalSession;
class TZDRVariant;
class TZDRWideStringList;
class Variant;

using TZDRArrayOfTZDRVariant = std::vector<std::unique_ptr<TZDRVariant>>;

class TZDRDataSet : public TDataSet {
  VX_CLASS(TZDRDataSet, TDataSet)

  // The DB flags in use.
  static constexpr Integer dbfOpened = 0;
  static constexpr Integer dbfPrepared = 1;
  static constexpr Integer dbfExecuting = 2;
  static constexpr Integer dbfProvider = 10;

  explicit TZDRDataSet(TComponent* AOwner);
  ~TZDRDataSet() override;

  // ---- properties ----
  const AnsiString& DatabaseName() const noexcept { return FDatabaseName; }
  void SetDatabaseName(const AnsiString& Value);
  const AnsiString& SessionName() const noexcept { return FSessionName; }
  void SetSessionName(const AnsiString& Value);
  bool InMemory() const noexcept { return FInMemory; }
  // True also names the database "MEMORY"; False leaves the name.
  void SetInMemory(bool Value);
  bool Temporary() const noexcept { return FTemporary; }
  // True names the database "TEMP_" and the current thread's id: the SQL
  // layer's result tables live in the thread's temporary database.
  void SetTemporary(bool Value);
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value) noexcept { FReadOnly = Value; }
  bool StoreDefs() const noexcept { return FStoreDefs; }
  void SetStoreDefs(bool Value) noexcept { FStoreDefs = Value; }
  // On only while a table is rebuilt to repair it: every cursor the dataset
  // makes then reads damaged records as far as it can.
  bool RepairMode() const noexcept { return FRepairMode; }
  void SetRepairMode(bool Value) noexcept { FRepairMode = Value; }

  TZDRDatabase* Database() const noexcept { return FDatabase; }
  TZDRCursor* Cursor() const noexcept { return FCursor.get(); }
  // The engine session of the bound database, or nullptr.
  TZDRLocalSession* GetLocalSession() const;
  bool DBFlag(Integer Flag) const noexcept { return Flag >= 0 && Flag < 16 && (FDBFlags & (1u << Flag)) != 0; }

  // ---- binding ----
  virtual void Disconnect();
  // Setting the first flag binds the database (11245 "Cannot open database
  // '%s'" when none can be bound); clearing the last one releases it.
  virtual void SetDBFlag(Integer Flag, bool Value);

  // ---- definitions ----
  // The framework's index definitions, the engine's field and index
  // definitions, the advanced field and foreign-key definitions and the
  // constraints, as read from the cursor at the last open (or set by a
  // caller for a new table).
  TIndexDefs& IndexDefs() const noexcept { return *FIndexDefs; }
  TZDRFieldDefs& EngineFieldDefs() const noexcept { return *FEngineFieldDefs; }
  TZDRIndexDefs& EngineIndexDefs() const noexcept { return *FEngineIndexDefs; }
  TZDRAdvFieldDefs& AdvFieldDefs() const noexcept { return *FAdvFieldDefs; }
  TZDRForeignKeyDefs& ForeignKeyDefs() const noexcept { return *FForeignKeyDefs; }
  TZDRConstraintDefs& ConstraintDefs() const noexcept { return *FConstraintDefs; }
  // The restructure copies: the index, advanced field and foreign-key
  // definitions as read at the last open. They outlive the close; ALTER
  // TABLE edits them and the table's restructure builds the new table from
  // them.
  TIndexDefs& RestructureIndexDefs() const noexcept { return *FRestructureIndexDefs; }
  TZDRAdvFieldDefs& RestructureAdvFieldDefs() const noexcept { return *FRestructureAdvFieldDefs; }
  TZDRForeignKeyDefs& RestructureForeignKeyDefs() const noexcept { return *FRestructureForeignKeyDefs; }
  // The advanced field, index and foreign-key definitions of another table.
  void CopyDefsFrom(const TZDRDataSet& Table);
  // Empties the framework's field and index definitions, the advanced field,
  // engine index and foreign-key definitions.
  void ClearDefs();
  // Set once a dataset was made with an owner in the design state; nothing
  // at run time depends on it.
  static bool DesignModeSeen() noexcept { return DesignModeSeenFlag(); }
  // "5.50 ".
  AnsiString CurrentVersion() const;
  // Dest takes Source, the case-insensitive and descending lists included.
  static void CopyIndexDefs(const TIndexDefs& Source, TIndexDefs& Dest);
  // The name of an index of the open cursor that covers the fields ('' when
  // none); 11382 "Nil pointer occured" without a cursor.
  void FindIndexByFields(const TZDRWideStringList* FieldNames, const TZDRWideStringList* Options,
                         WideString& IndexName, const TZDRWideStringList* CaseOptions);

  // ---- record protocol overrides visible to callers ----
  bool BookmarkValid(const Byte* Bookmark) override;
  Integer CompareBookmarks(const Byte* Bookmark1, const Byte* Bookmark2) override;
  using TDataSet::BookmarkValid;
  using TDataSet::CompareBookmarks;
  void SetRecNo(Integer Value) override;
  bool GetCurrentRecord(TRecordBuffer Buffer) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  using TDataSet::GetFieldData;
  // A data field's text straight from the active record buffer (one copy
  // into Text); calculated fields and other types go the buffered way.
  TFieldTextRead ReadFieldText(const TField* Field, WideString& Text) override;
  TFieldTextRead ReadFieldText(const TField* Field, AnsiString& Text) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::SetFieldData;
  void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) override;
  // Between a TDateTime (the SQL time stamp record for time stamps) and the
  // engine's date, time and time stamp forms.
  void NativeDateTimeConvert(TField* Field, const void* Source, bool ToNative, void* Dest);
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  void CloseBlob(TField* Field) override;
  // Closes Stream, one the field's OpenDataSetBlob gave; the field's other
  // streams stay open.
  void CloseBlob(TField* Field, TStream* Stream);
  // The cursor's BLOB stream for the field of the cursor's record buffer;
  // it stays the cursor's until CloseBlob.
  TStream* OpenDataSetBlob(TField* Field, TBlobStreamMode Mode);
  bool IsWideMemoField(TField* Field);
  // UTF-16 text; a stored text of an odd number of bytes is single-byte text.
  WideString GetWideMemoText(TField* Field);
  // Stores UTF-16 without terminator; an empty text makes the field null.
  void SetWideMemoText(TField* Field, const WideString& Text);
  // The fields as engine values, by visible or by table field number.
  void GetFieldVariant(TZDRVariant& Value, Integer Index, bool CopyData, bool TableNumbering);
  void SetFieldVariant(const TZDRVariant& Value, Integer Index, bool TableNumbering);
  // Where a visible field's value lies in the record buffers, found once for
  // a caller that reads it in place row after row (the group key of a walk)
  // instead of through GetFieldVariant's checks at every read: a field whose
  // value is its bytes in the record (not a BLOB). False for a field read
  // another way, or while no cursor is open.
  struct TZDRFieldPlace {
    Integer Index = -1;
    Integer TableFieldNo = -1;
    Integer Offset = 0;
    Integer Size = 0;
    Byte DataType = 0;
    // The definitions it was found in; another list finds it again.
    const TZDRFieldDefs* Defs = nullptr;
    const TZDRFieldDefs* VisibleDefs = nullptr;
  };
  bool LocateField(Integer Index, TZDRFieldPlace& Place) const;
  // The field's bytes in the record that field access uses now, where
  // GetFieldVariant without a copy would refer to them (a field left out of
  // a record read in part is read first); nullptr when the field is null or
  // there is no record. 10315 when the field can no longer be found in place.
  const Byte* FieldBytes(TZDRFieldPlace& Place);
  // The record buffer that field access uses in the current state.
  TRecordBuffer GetActiveRecordBuffer() const;

  // ---- record events of the bound database ----
  bool HasBeforeInsertRecord() const;
  bool HasAfterInsertRecord() const;
  bool HasBeforeUpdateRecord() const;
  bool HasAfterUpdateRecord() const;
  bool HasBeforeDeleteRecord() const;
  bool HasAfterDeleteRecord() const;
  bool HasBeforeExecuteSQL() const;
  bool HasAfterExecuteSQL() const;
  // True when the handler left Abort False.
  bool CallBeforeInsertRecord();
  bool CallBeforeUpdateRecord();
  bool CallBeforeDeleteRecord();
  void CallAfterInsertRecord();
  void CallAfterUpdateRecord();
  void CallAfterDeleteRecord();
  // One null value per visible field in each array.
  void CreateEventValues();
  void FreeEventValues();
  void FillEventValues(TZDRArrayOfTZDRVariant& Values);
  void ClearEventValues(TZDRArrayOfTZDRVariant& Values);
  TZDRArrayOfTZDRVariant OldValues;
  TZDRArrayOfTZDRVariant NewValues;
  // Set by every field write and writable BLOB stream since the values were
  // last filled.
  bool ValuesModified = false;

  // ---- key buffers and the current index ----
  static constexpr Integer KeyBufferCount = 6;
  // 0 search key, 1 and 2 range bounds being edited, 3 and 4 the range in
  // force, 5 a copy kept while a key is edited.
  TRecordBuffer KeyBuffer(Integer Index) const noexcept { return FKeyBuffers[Index]; }
  TRecordBuffer CurrentKeyBuffer() const noexcept { return FCurrentKeyBuffer; }
  void SetCurrentKeyBuffer(TRecordBuffer Buffer) noexcept { FCurrentKeyBuffer = Buffer; }
  bool KeyModified(TRecordBuffer Buffer) const;
  void SetKeyModified(TRecordBuffer Buffer, bool Value) const;
  Integer KeyFieldCount(TRecordBuffer Buffer) const;
  void SetKeyFieldCount(TRecordBuffer Buffer, Integer Value) const;
  void AllocKeyBuffers();
  void FreeKeyBuffers() noexcept;
  // Zero-filled with every field null.
  TRecordBuffer InitKeyBuffer(TRecordBuffer Buffer);
  // The current index's fields (1-based numbers among the table's fields)
  // and the sum of their buffer sizes; empty without an index.
  void GetIndexInfo();
  Integer IndexFieldCount() const noexcept { return static_cast<Integer>(FIndexFieldMap.size()); }
  const std::vector<Word>& IndexFieldMap() const noexcept { return FIndexFieldMap; }
  Integer KeySize() const noexcept { return FKeySize; }
  bool GetIsIndexField(TField* Field) override;
  bool IsIndexActive() const;
  // Drops the range in force (True when there was one) unless a statement
  // bound a condition to the cursor.
  bool ResetCursorRange();
  void SwitchToIndex(const WideString& IndexName);

  // ---- filters and search ----
  void SetFiltered(bool Value) override;
  void SetFilterText(const AnsiString& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
  void SetFilterData(const AnsiString& Text, TFilterOptions Options);
  void ActivateFilters();
  void DeactivateFilters();
  // The OnFilterRecord verdict on a record buffer; True while not filtered.
  bool RecordFilter(TRecordBuffer Buffer);
  bool Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  Variant Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields) override;
  // Puts the cursor on the first record that matches, in the temporary
  // buffer; the dataset's current record stays.
  bool LocateRecord(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options);

  // ---- table locks and statement support ----
  void LockTable(Byte LockType);
  void UnlockTable(Byte LockType);
  // Every record the cursor yields (within its filter, range or bound
  // condition); the dataset's buffers are not refreshed.
  void DeleteAllRecords();
  void UpdateRecordValues(const TZDRWideStringList* FieldNames, const std::vector<TZDRVariant*>& Values);
  // Shows FieldNames under OutputNames: reopens on the same cursor unless
  // the dataset shows exactly those names already.
  void SetProjection(const TZDRWideStringList* FieldNames, const TZDRWideStringList* OutputNames);
  // The cursor owns the condition from here.
  void AttachExpression(TZDROwned<TZDRExpression> Expression);
  // The cursor's current record id (6 bytes).
  void GetCursorPosition(void* Position) const;

protected:
  // ---- the descendants' part ----
  // The cursor for OpenCursor; nullptr here.
  virtual std::unique_ptr<TZDRCursor> CreateCursor();
  virtual void DestroyCursor();
  // The cursor DestroyCursor lets go of, detached from the dataset already:
  // closed and freed here. A descendant whose cursor belongs to another
  // object (the query's belongs to the statement that made it) gives it up
  // without closing it.
  virtual void ReleaseCursor(std::unique_ptr<TZDRCursor> Cursor);
  virtual void AfterCursorOpen() {}

  // Binds the database named by DatabaseName through SessionName's session;
  // nullptr when it cannot be opened.
  TZDRDatabase* OpenDatabase();
  void CheckDatabaseSession();
  // Every definition list from the cursor: the engine fields are its
  // visible ones, the framework's, advanced and foreign-key definitions are
  // converted from them and its constraints; both framework lists end up to
  // date.
  void InitDefsFromCursor(TZDRCursor& Cursor);
  void InitIndexDefsFromCursor(TZDRCursor& Cursor);

  // ---- framework overrides ----
  void SetActive(bool Value) override;
  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalHandleException() override;
  bool IsCursorOpen() override { return FCursor != nullptr; }
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalRefresh() override;
  Integer GetRecordCount() override;
  Integer GetRecNo() override;
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InitRecord(TRecordBuffer Buffer) override;
  Word GetRecordSize() override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  bool GetCanModify() override { return !FReadOnly; }
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  bool FindRecord(bool Restart, bool GoForward) override;

  // The buffer the fields read: the calculation buffer, the filter buffer
  // while a filter runs, else the active buffer.
  TRecordBuffer FieldBuffer() const { return GetActiveRecordBuffer(); }
  // The cursor kept across the reopen of SetProjection; OpenCursor takes it
  // instead of making a new one.
  TZDRCursor* KeptCursor() const noexcept { return FKeptCursor.get(); }

  std::unique_ptr<TZDRCursor> FCursor;
  // Set by the framework's record reads that already put the cursor on the
  // record (so GetRecord does not re-synchronise it).
  bool FCursorPositioned = false;
  bool FRecordReady = false;
  TRecordBuffer FFilterBuffer = nullptr;
  TRecordBuffer FSavedRecord = nullptr;

private:
  friend class TZDRBlobStream;
  static std::atomic<bool>& DesignModeSeenFlag() noexcept;
  void FreeSavedRecord() noexcept;
  WideString EventTableName() const;
  // Raises a write's last result that is not 0 with the cursor's text.
  [[noreturn]] void RaiseLastResult(const char* Prefix) const;
  // The exception that a filter handler raised inside a cursor walk comes
  // out of the walk here.
  void RethrowFilterError();
  void InstallFilterCallback();
  bool IsRecordFilterActive() const;
  // A field's definition among the visible fields.
  Byte AdvancedType(TField* Field) const;
  // Both ReadFieldText forms: Wide for UTF-16 engine texts, MaxUnits the
  // field's own limit in characters.
  template <class Text>
  TFieldTextRead ReadTextInPlace(const TField* Field, bool Wide, Integer MaxUnits, Text& Value);
  // Every record call asks for the cursor: the check stays inline, the
  // raise does not.
  TZDRCursor& RequireCursor(Integer Code) const {
    if (FCursor == nullptr) RaiseNoCursor(Code);
    return *FCursor;
  }
  [[noreturn]] static void RaiseNoCursor(Integer Code);
  template <class TProbe>
  static void Probing(TZDRCursor& Cursor, bool ScratchBuffer, TProbe&& Probe);
  // Holds the record id a bookmark names.
  Integer DataEnd() const;

  AnsiString FDatabaseName;
  AnsiString FSessionName;
  bool FInMemory = false;
  bool FTemporary = false;
  bool FReadOnly = false;
  bool FStoreDefs = false;
  bool FRepairMode = false;
  Word FDBFlags = 0;
  TZDRDatabase* FDatabase = nullptr;
  std::unique_ptr<TIndexDefs> FIndexDefs;
  std::unique_ptr<TZDRFieldDefs> FEngineFieldDefs;
  std::unique_ptr<TZDRIndexDefs> FEngineIndexDefs;
  std::unique_ptr<TZDRAdvFieldDefs> FAdvFieldDefs;
  std::unique_ptr<TZDRForeignKeyDefs> FForeignKeyDefs;
  std::unique_ptr<TZDRConstraintDefs> FConstraintDefs;
  std::unique_ptr<TIndexDefs> FRestructureIndexDefs;
  std::unique_ptr<TZDRAdvFieldDefs> FRestructureAdvFieldDefs;
  // Whether FieldDefs were built from a cursor's fields (FEngineFieldDefs)
  // and the list's change count right after.
  bool FFieldDefsBuilt = false;
  Cardinal FFieldDefsChangeCount = 0;
  std::unique_ptr<TZDRForeignKeyDefs> FRestructureForeignKeyDefs;
  TRecordBuffer FKeyBuffers[KeyBufferCount] = {};
  TRecordBuffer FCurrentKeyBuffer = nullptr;
  // The key buffers and event values of the last open, kept by the close
  // for the next open (a query run again): taken again when the records are
  // of the same size, freed otherwise and when the dataset goes. Nothing a
  // caller reads sees them; KeyBuffer and the event value arrays are empty
  // while closed, as before.
  TRecordBuffer FSpareKeyBuffers[KeyBufferCount] = {};
  Integer FSpareKeyBufferSize = 0;
  TZDRArrayOfTZDRVariant FSpareEventValues;
  // The value arrays of the last open, set aside whole by the close.
  TZDRArrayOfTZDRVariant FSpareOldValues;
  TZDRArrayOfTZDRVariant FSpareNewValues;
  // Moves the values of the arrays set aside into FSpareEventValues.
  void PoolSpareEventArrays();
  void StashKeyBuffers() noexcept;
  void FreeSpareKeyBuffers() noexcept;
  // The framework's record buffers the last close set aside (all of one
  // size), taken by the next open's buffers of that size.
  static constexpr Integer SpareRecordBufferSlots = 4;
  TRecordBuffer FSpareRecordBuffers[SpareRecordBufferSlots] = {};
  Integer FSpareRecordBufferCount = 0;
  Integer FSpareRecordBufferSize = 0;
  bool FSettingAsideRecordBuffers = false;
  void FreeSpareRecordBuffers() noexcept;
  std::unique_ptr<TZDRVariant> TakeEventValue();
  std::vector<Word> FIndexFieldMap;
  Integer FKeySize = 0;
  std::unique_ptr<TZDRCursor> FKeptCursor;
  bool FKeepingCursor = false;
  std::exception_ptr FFilterError;
};

// The stream over a BLOB field of an engine dataset's active record. It
// wraps the cursor's BLOB stream; freeing it stores what was written into
// the record buffer and, when something was written, tells the field once.
class TZDRBlobStream : public TZDRStream {
  VX_CLASS(TZDRBlobStream, TZDRStream)

  // 10106 for writing on a read-only dataset; 11633 for a field of another
  // kind of dataset. Writing starts with an empty value.
  TZDRBlobStream(TField* Field, TBlobStreamMode Mode);
  ~TZDRBlobStream() override;

  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, Word Origin) override;
  void SetSize(Int64 NewSize) override;
  Int64 GetSize() override;

private:
  TField* FField;
  TZDRDataSet* FDataSet;
  TStream* FStream = nullptr;  // the cursor's
};
