// TDataSet: the dataset framework's base class. A descendant supplies the
// records (the record-buffer protocol below); the framework keeps a window of
// record buffers, the dataset's state, its fields and definitions, the events
// and the data sources that show it.
//
// Record buffers. The framework holds BufferCount buffers for the records it
// shows (the window) and one scratch buffer beyond them (TempBuffer), all
// made by AllocRecordBuffer. Buffers 0 .. BufferedCount-1 hold consecutive
// records in the dataset's order; ActiveRecord is the one the fields show;
// CurrentRecord is the buffer whose record the descendant's cursor stands on,
// or -1 when that is unknown (CursorPosChanged). Before the framework fetches
// relative to a buffer it puts the cursor there (SetCurrentRecord), through
// InternalSetToRecord for a stored or inserted record, InternalFirst for a
// buffer flagged before-first and InternalLast for one flagged after-last.
// A fetch into the scratch buffer that succeeds makes it part of the window:
// at the end for the next record (the first buffer drops out when the window
// is full) or at the front for the prior record (the last one drops out).
//
// The order of effects:
//   Open:    BeforeOpen; OpenCursor(False): default fields = no fields yet,
//            InternalOpen, buffers allocated, window filled from the first
//            record (Bof set; Eof when it stays empty); state browse
//            (deUpdateState); AfterOpen; AfterScroll unless empty. A failure
//            in OpenCursor closes the cursor again (CloseCursor) and passes on.
//   Close:   BeforeClose; state inactive (deUpdateState); CloseCursor: the
//            record buffers are freed while the descendant's cursor still
//            exists, then InternalClose; AfterClose. Neither event fires
//            while the component is being destroyed. Close does not cancel a
//            pending edit or insert; its record is dropped with the buffers.
//   First, Last, MoveBy (Next, Prior): CheckBrowseMode; BeforeScroll; the
//            move; deDataSetScroll (or deDataSetChange when the window was
//            refilled or changed size); AfterScroll. MoveBy does nothing, no
//            events either, toward an end it already stands at.
//   Insert:  CheckBrowseMode; CheckCanModify; BeforeInsert; BeforeScroll; a
//            buffer opens at the active record (Append: the window is emptied,
//            the new buffer is the only one and the cursor goes last);
//            InitRecord; its bookmark is the former current record's
//            (bfBOF when there was none; Append: bfEOF); InternalInsert; state
//            insert; OnNewRecord (DoOnNewRecord); Modified cleared;
//            deDataSetChange; AfterInsert; AfterScroll. When OnNewRecord
//            raises, the insert is undone (browse, Resync) and the error passes on.
//   Edit:    in insert or edit state nothing; on an empty dataset Insert;
//            otherwise CheckBrowseMode; CheckCanModify; BeforeEdit; the cursor
//            goes to the active record; InternalEdit; calculated fields;
//            state edit; deRecordChange; AfterEdit.
//   Post:    UpdateRecord (deUpdateRecord) in edit and insert state; then in
//            edit or insert state: deCheckBrowseMode; BeforePost; the cursor
//            goes to the active record; InternalPost; state browse;
//            Resync([]); AfterPost. In set-key state only UpdateRecord
//            (descendants finish a key there).
//   Cancel:  in edit or insert state: deCheckBrowseMode; BeforeCancel;
//            BeforeScroll (insert only); the cursor goes to the active record;
//            InternalCancel; state browse; Resync([]); AfterCancel;
//            AfterScroll (insert only). Other states: nothing.
//   Delete:  CheckActive; in insert or set-key state Cancel instead; an empty
//            dataset raises; deCheckBrowseMode; BeforeDelete; BeforeScroll;
//            the cursor goes to the active record; InternalDelete; state
//            browse; Resync([]); AfterDelete; AfterScroll. InternalDelete is
//            reached in edit state too: the descendant decides about the edit.
//   InsertRecord, AppendRecord: Insert or Append (with their events); the
//            values into the fields; UpdateRecord; BeforePost;
//            InternalAddRecord; state browse; Resync([]); AfterPost. A failure
//            after the insert began cancels it (Cancel) and passes on.
//   InternalEdit, InternalPost and InternalDelete run in CheckOperation: an
//            EDatabaseError goes to OnEditError, OnPostError or
//            OnDeleteError, whose action fails (the error passes on), aborts
//            (EAbort) or retries the operation.
//   Refresh: CheckBrowseMode; BeforeRefresh; the cursor goes to the active
//            record; InternalRefresh; Resync([]); AfterRefresh.
//   Resync:  rmExact: the cursor's current record must be fetched (else
//            "Record not found"); otherwise the current, else the next, else
//            the prior record, and with none the window is emptied. That
//            record becomes the active one, with as many records before it
//            as it had (rmCenter: half the window) and the window filled
//            around it; deDataSetChange.
//   GotoBookmark: CheckBrowseMode; BeforeScroll; InternalGotoBookmark;
//            Resync([rmExact, rmCenter]); AfterScroll.
//   A field's new value: the descendant's SetFieldData stores it and sends
//            deFieldChange; DataEvent then sets Modified (data fields),
//            recalculates the calculated fields in edit and insert state
//            (AutoCalcFields), calls the field's OnChange, and tells the
//            data sources (RecordChanged of their links).
//   DataEvent tells the data sources nothing while controls are disabled;
//            the last EnableControls sends deUpdateState when the state
//            changed meanwhile and then deDataSetChange (deLayoutChange when
//            a layout change was held back) unless closed.
//
// Descendants close the dataset in their own destructor: the base destructor
// can no longer reach their overrides. Calculated fields: a descendant that
// fills a record buffer calls GetCalcFields (the calculation state around
// CalculateFields) for it.
#pragma once

#include <memory>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/rtl/Classes.h"

class TDataSet : public TComponent {
  VX_CLASS(TDataSet, TComponent)

  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  // ---- Opening and state -----------------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const noexcept { return FState != dsInactive && FState != dsOpening; }
  virtual void SetActive(bool Value);
  TDataSetState State() const noexcept { return FState; }
  bool Modified() const noexcept { return FModified; }

  // ---- Navigation ------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by Distance records; answers how far it got (negative backwards).
  Integer MoveBy(Integer Distance);
  bool Bof() const noexcept { return FBOF; }
  bool Eof() const noexcept { return FEOF; }
  bool IsEmpty() const noexcept { return FActiveRecord >= FRecordCount && FState != dsInsert; }
  void Refresh();
  virtual void Resync(TResyncMode Mode);
  // -1 when the descendant cannot tell.
  Integer RecordCount() { return GetRecordCount(); }
  Integer RecNo() { return GetRecNo(); }
  virtual void SetRecNo(Integer Value);

  // ---- Editing ---------------------------------------------------------------
  void Insert();
  void Append();
  void Edit();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // A new record with the values in field order (Unassigned leaves a field as
  // InitRecord made it, Null clears it), stored at once through
  // InternalAddRecord.
  void InsertRecord(const std::vector<Variant>& Values);
  void AppendRecord(const std::vector<Variant>& Values);
  // Ends an edit (Post when modified, else Cancel) or a key edit (Post).
  // Every move asks first: the browsing case stays inline.
  void CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (FState == dsEdit || FState == dsInsert || FState == dsSetKey) EndEditForBrowse();
  }
  // Lets the data links write what their controls hold (deUpdateRecord).
  void UpdateRecord();
  // Every field of the record being edited becomes null.
  void ClearFields();
  bool CanModify() { return GetCanModify(); }

  // ---- Bookmarks -------------------------------------------------------------
  bool BookmarkAvailable();
  // Empty when no bookmark is available.
  TBookmark GetBookmark();
  // An empty bookmark does nothing.
  void GotoBookmark(const TBookmark& Bookmark);
  bool BookmarkValid(const TBookmark& Bookmark) { return BookmarkValid(BookmarkData(Bookmark)); }
  Integer CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    return CompareBookmarks(BookmarkData(Bookmark1), BookmarkData(Bookmark2));
  }
  // nullptr stands for no bookmark.
  virtual bool BookmarkValid(const Byte* Bookmark);
  virtual Integer CompareBookmarks(const Byte* Bookmark1, const Byte* Bookmark2);

  // ---- Fields and definitions -----------------------------------------------
  TFields& Fields() const noexcept { return *FFields; }
  Integer FieldCount() const;
  TField* FieldByName(const AnsiString& FieldName) const;
  TField* FindField(const AnsiString& FieldName) const;
  TField* FieldByNumber(Integer FieldNo) const;
  // The fields named in a ";"-separated list, in its order; an unknown name
  // raises "Field '<name>' not found".
  void GetFieldList(std::vector<TField*>& List, const AnsiString& FieldNames) const;
  // The value of one field, or an array of the values of several.
  Variant FieldValues(const AnsiString& FieldNames) const;
  void SetFieldValues(const AnsiString& FieldNames, const Variant& Values);
  TFieldDefs& FieldDefs() const noexcept { return *FFieldDefs; }
  bool DefaultFields() const noexcept { return FDefaultFields; }
  Integer CalcFieldsSize() const noexcept { return FCalcFieldsSize; }
  bool AutoCalcFields() const noexcept { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }

  // ---- Search ----------------------------------------------------------------
  // The generic forms walk the records from the first one with controls
  // disabled and one BeforeScroll and AfterScroll around the whole search;
  // Locate stays where it found the record, or returns to where it was.
  virtual bool Locate(const AnsiString& KeyFields, const Variant& KeyValues,
                      TLocateOptions Options);
  // The values of ResultFields of the first record that matches; Null when
  // none. The current record does not change.
  virtual Variant Lookup(const AnsiString& KeyFields, const Variant& KeyValues,
                         const AnsiString& ResultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const noexcept { return FFound; }

  // ---- Filters (stored here; descendants apply them) --------------------------
  const AnsiString& Filter() const noexcept { return FFilterText; }
  void SetFilter(const AnsiString& Value) { SetFilterText(Value); }
  virtual void SetFilterText(const AnsiString& Value);
  bool Filtered() const noexcept { return FFiltered; }
  virtual void SetFiltered(bool Value);
  TFilterOptions FilterOptions() const noexcept { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions Value);
  const TFilterRecordEvent& OnFilterRecord() const noexcept { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& Value);

  // ---- Controls --------------------------------------------------------------
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const noexcept { return FDisableCount != 0; }

  // ---- Field data (used by the fields) -----------------------------------
  // Native form in Buffer; the answer is whether the field has a value.
  virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
  // With NativeFormat False the value is converted by DataConvert.
  bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat);
  // A string field's text of the active record read where the dataset
  // holds it, in one copy: tfrNull or tfrValue (Text set, at most the
  // field's Size characters, as GetFieldData and the field's scan give it);
  // tfrUnserved leaves the read to the field's own path through
  // GetFieldData, which is all this base class does.
  enum TFieldTextRead { tfrUnserved, tfrNull, tfrValue };
  virtual TFieldTextRead ReadFieldText(const TField* Field, WideString& Text);
  virtual TFieldTextRead ReadFieldText(const TField* Field, AnsiString& Text);
  // Buffer nullptr makes the field null. Descendants send deFieldChange.
  virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
  void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);
  // Between a field's value form (TDateTime for date, time and date-time;
  // the TSQLTimeStamp record for time stamps) and the native form.
  virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);
  // A stream over a BLOB field's value of the active record; the caller owns it.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  virtual void CloseBlob(TField* Field);
  // Copies the cursor's current record into Buffer; False when there is none.
  virtual bool GetCurrentRecord(TRecordBuffer Buffer);
  TRecordBuffer ActiveBuffer() const noexcept {
    return FBuffers.empty() ? nullptr : FBuffers[static_cast<std::size_t>(FActiveRecord)];
  }
  virtual bool GetIsIndexField(TField* Field);

  // ---- Master and detail -------------------------------------------------------
  // The data source this dataset follows, if any.
  virtual TDataSource* GetDataSource() const;
  // Whether following DataSource's datasets up their own data sources
  // arrives at this dataset.
  bool IsLinkedTo(const TDataSource* DataSource) const;
  virtual void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                   std::vector<TField*>& DetailFields);

  // Tells the data sources and their links; handles field changes itself.
  virtual void DataEvent(TDataEvent Event, NativeInt Info);

  // ---- Events ----------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;

protected:
  // ---- The record-buffer protocol ---------------------------------------------
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  // Frees and sets Buffer to nullptr.
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  // Fetches the cursor's current, next or prior record into Buffer (with its
  // bookmark, flag bfCurrent and calculated fields) and moves the cursor
  // there; DoCheck makes a failure raise instead of answering grError.
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual Word GetRecordSize() = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  // InternalInitRecord, cleared calculated fields, flag bfInserted.
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual void ClearCalcFields(TRecordBuffer Buffer);
  virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void InternalGotoBookmark(const void* Bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  // The cursor before the first or after the last record.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Opens the cursor: field definitions, fields (CreateFields when
  // DefaultFields, BindFields), bookmark size. InternalClose undoes it.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  // Called inside a catch block for an exception that must not propagate.
  virtual void InternalHandleException() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
  virtual void InternalInsert();
  virtual void InternalEdit();
  virtual void InternalCancel();
  virtual void InternalPost() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() = 0;
  virtual bool GetCanModify();
  virtual Integer GetRecordCount();
  virtual Integer GetRecNo();
  // The generic form: when filtered, First or Last (Restart) or the next or
  // prior record; otherwise the descendant must know better (False).
  virtual bool FindRecord(bool Restart, bool GoForward);

  // ---- Framework steps that descendants extend ----------------------------
  // InfoQuery: only the field definitions (InternalInitFieldDefs); the caller
  // closes again with CloseCursor.
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  // The field definitions from the open cursor, or by opening it for
  // information only.
  virtual void InitFieldDefs();
  virtual void UpdateIndexDefs();
  // A definition list changed by the user (not by the dataset itself).
  virtual void DefChanged(TObject* Sender);
  virtual void DoOnNewRecord();
  // Lookup values and OnCalcFields for Buffer (in the calculation state).
  virtual void CalculateFields(TRecordBuffer Buffer);
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoBeforeRefresh();
  virtual void DoAfterRefresh();
  virtual void DoOnCalcFields();

  // ---- Helpers for descendants ---------------------------------------------
  // Changes the state, clears Modified and sends deUpdateState.
  void SetState(TDataSetState Value);
  // A state for the time of one operation, without events; RestoreState
  // returns to the state SetTempState answered.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);
  void SetModified(bool Value) { FModified = Value; }
  void SetFound(bool Value) { FFound = Value; }
  void CheckActive() const {
    if (!Active()) RaiseClosed();
  }
  void CheckInactive() const;
  void CheckCanModify();
  // Fields for every field definition (owned by the dataset).
  void CreateFields();
  void DestroyFields();
  // With this set, the default fields a close frees are kept aside instead
  // when nobody changed them since CreateFields made them, and the next
  // CreateFields takes them back when the definitions are the ones they were
  // made for. Everything a caller can observe is as with fields made anew:
  // while closed the dataset has neither the fields nor the components, and
  // both notifications and field-list events come as at a free and a make.
  void SetKeepDefaultFields(bool Value);
  // Kept fields are freed, and the fields of an open dataset will be freed
  // at its close (after a re-prepare, say).
  void DropKeptFields() noexcept;
  // Whether this dataset's Notification does nothing: kept fields then come
  // and go without notifications while the dataset owns nothing else. A
  // class answers True only for itself, never for a descendant, which may
  // listen.
  virtual bool NotificationsUnheard() const noexcept { return false; }
  // Gives data fields their field numbers (checking name and type against
  // the field definitions), calculated and lookup fields their place in the
  // calculated-fields area, and sets CalcFieldsSize; False undoes it.
  virtual void BindFields(bool Binding);
  void SetDefaultFields(bool Value) { FDefaultFields = Value; }
  // The calculation state around CalculateFields when there are calculated
  // or lookup fields (a record fetch asks at every row).
  void GetCalcFields(TRecordBuffer Buffer) {
    if (FCalcFieldsSize != 0 || FInternalCalcFields) CalculateInCalcState(Buffer);
  }
  void UpdateCursorPos();
  void CursorPosChanged() noexcept { FCurrentRecord = -1; }
  void SetCurrentRecord(Integer Index);
  void ClearBuffers() noexcept;
  bool GetNextRecord();
  bool GetPriorRecord();
  Integer GetNextRecords();
  Integer GetPriorRecords();
  // Runs Operation with the cursor on the active record; see the top.
  void CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent);

  TRecordBuffer CalcBuffer() const noexcept { return FCalcBuffer; }
  TRecordBuffer TempBuffer() const noexcept;
  // Buffer Index of the window (0 .. BufferCount), the scratch one included.
  TRecordBuffer Buffers(Integer Index) const;
  Integer BufferCount() const noexcept { return FBufferCount; }
  // Records in the window.
  Integer BufferedCount() const noexcept { return FRecordCount; }
  Integer ActiveRecord() const noexcept { return FActiveRecord; }
  Integer CurrentRecord() const noexcept { return FCurrentRecord; }
  Integer BookmarkSize() const noexcept { return FBookmarkSize; }
  void SetBookmarkSize(Integer Value) { FBookmarkSize = Value; }
  bool InternalCalcFields() const noexcept { return FInternalCalcFields; }
  // The window's size: the largest BufferCount of the data links, at least 1.
  void UpdateBufferCount();
  void SetBufferCount(Integer Value);

private:
  void CalculateInCalcState(TRecordBuffer Buffer);
  [[noreturn]] void RaiseClosed() const;
  // CheckBrowseMode's work in the edit, insert and key states.
  void EndEditForBrowse();
  // DataEvent's own work for a field change (Modified, calculated fields,
  // the field's OnChange) and a property change.
  void NoteOwnEvent(TDataEvent Event, NativeInt Info);
  void TellDataSources(TDataEvent Event, NativeInt Info);
  friend class TField;
  friend class TDefCollection;
  friend class TFieldDefs;
  friend class TIndexDefs;
  friend class TDataSource;
  friend class TDataLink;

  static const Byte* BookmarkData(const TBookmark& Bookmark) {
    return Bookmark.empty() ? nullptr : Bookmark.data();
  }
  void AddDataSource(TDataSource* DataSource);
  void RemoveDataSource(TDataSource* DataSource);
  void SetActiveRecordIndex(Integer Value);
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecord(const std::vector<Variant>& Values, bool Append);
  void SetBufListSize(Integer Value);
  void UpdateLinkRanges();
  bool RecordMatches(const std::vector<TField*>& Fields, const Variant& KeyValues,
                     TLocateOptions Options) const;
  bool ScanFor(const std::vector<TField*>& Fields, const Variant& KeyValues,
               TLocateOptions Options);
  // Runs Walk with controls disabled and without scroll events.
  void Quietly(const std::function<void()>& Walk);
  void ReturnTo(const TBookmark& Bookmark);

  TDataSetState FState = dsInactive;
  std::unique_ptr<TFields> FFields;
  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::vector<TDataSource*> FDataSources;
  // BufferCount + 1 buffers while open (the last is the scratch buffer).
  std::vector<TRecordBuffer> FBuffers;
  Integer FBufferCount = 0;
  Integer FRecordCount = 0;
  Integer FActiveRecord = 0;
  Integer FCurrentRecord = -1;
  TRecordBuffer FCalcBuffer = nullptr;
  Integer FBookmarkSize = 0;
  Integer FCalcFieldsSize = 0;
  bool FInternalCalcFields = false;
  bool FBOF = false;
  bool FEOF = false;
  bool FModified = false;
  bool FFound = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FFiltered = false;
  AnsiString FFilterText;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;
  Integer FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  // While a generic search walks the records: no scroll events.
  Integer FQuietScroll = 0;

  // The default fields CreateFields made, in their order, with the
  // definition each was made for: in the field list while open, set aside
  // (FFieldsSetAside) between a close and the next open.
  struct TMadeField {
    TField* Field;
    Integer DefIndex;
    TFieldType DefType;
    Integer DefSize;
  };
  std::vector<TMadeField> FMadeFields;
  Integer FMadeFromDefCount = 0;
  // The definitions' change count when the fields were made or taken back.
  Cardinal FMadeDefsChangeCount = 0;
  bool FFieldsSetAside = false;
  bool FKeepDefaultFields = false;
  bool MadeFieldsListedAsMade() const noexcept;
  bool SetAsideFieldsFitDefs() const;
};
