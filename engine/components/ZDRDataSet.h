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
#pragma once

#include <memory>

#include "platform/db/DataSet.h"
#include "platform/rtl/Types.h"

class TIndexDefs;
class TZDRAdvFieldDefs;
class TZDRConstraintDefs;
class TZDRCursor;
class TZDRDatabase;
class TZDRFieldDefs;
class TZDRForeignKeyDefs;
class TZDRIndexDefs;
class TZDRLocalSession;
class TZDRWideStringList;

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
  void SetFieldData(TField* Field, const void* Buffer) override;
  using TDataSet::SetFieldData;

protected:
  // ---- the descendants' part ----
  // The cursor for OpenCursor; nullptr here.
  virtual std::unique_ptr<TZDRCursor> CreateCursor();
  virtual void DestroyCursor();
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
  void InternalPost() override;
  void InternalDelete() override;

  // The buffer the fields read: the calculation buffer, the filter buffer
  // while a filter runs, else the active buffer.
  TRecordBuffer FieldBuffer() const;

  std::unique_ptr<TZDRCursor> FCursor;
  // Set by the framework's record reads that already put the cursor on the
  // record (so GetRecord does not re-synchronise it).
  bool FCursorPositioned = false;
  bool FRecordReady = false;
  TRecordBuffer FFilterBuffer = nullptr;

private:
  TZDRCursor& RequireCursor(Integer Code) const;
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
  Word FDBFlags = 0;
  TZDRDatabase* FDatabase = nullptr;
  std::unique_ptr<TIndexDefs> FIndexDefs;
  std::unique_ptr<TZDRFieldDefs> FEngineFieldDefs;
  std::unique_ptr<TZDRIndexDefs> FEngineIndexDefs;
  std::unique_ptr<TZDRAdvFieldDefs> FAdvFieldDefs;
  std::unique_ptr<TZDRForeignKeyDefs> FForeignKeyDefs;
  std::unique_ptr<TZDRConstraintDefs> FConstraintDefs;
};
