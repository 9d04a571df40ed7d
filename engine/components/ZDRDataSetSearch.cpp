// The engine dataset's record selection: the filter text and OnFilterRecord
// on the cursor, the key buffers and the current index, Locate and Lookup
// through the cursor's conditions, table locks and the bulk operations of the
// SQL statements.
#include <cstring>
#include <utility>

#include "engine/components/ZDRDataSet.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

#include "engine/components/EngineCursor.h"

namespace {

// Both offsets count from DataEnd(), so the key state lies behind the record data in the same
// buffer. The count starts at 2, an address that need not suit an Integer, and is therefore moved
// with memcpy.
constexpr Integer KeyModifiedOffset = 0;
constexpr Integer KeyFieldCountOffset = 2;

}  // namespace

// ---- key buffers ----------------------------------------------------------------------

bool TZDRDataSet::KeyModified(TRecordBuffer Buffer) const {
  // A missing buffer counts as unmodified, so ResetCursorRange can ask before AllocKeyBuffers has
  // run.
  return Buffer != nullptr && Buffer[DataEnd() + KeyModifiedOffset] != 0;
}

void TZDRDataSet::SetKeyModified(TRecordBuffer Buffer, bool Value) const {
  Buffer[DataEnd() + KeyModifiedOffset] = Value ? 1 : 0;
}

Integer TZDRDataSet::KeyFieldCount(TRecordBuffer Buffer) const {
  Integer count;
  std::memcpy(&count, Buffer + DataEnd() + KeyFieldCountOffset, sizeof count);
  return count;
}

void TZDRDataSet::SetKeyFieldCount(TRecordBuffer Buffer, Integer Value) const {
  std::memcpy(Buffer + DataEnd() + KeyFieldCountOffset, &Value, sizeof Value);
}

TRecordBuffer TZDRDataSet::InitKeyBuffer(TRecordBuffer Buffer) {
  RequireCursor(10280).ClearRecordIdBuffer(Buffer);
  return Buffer;
}

// Fills each empty slot, from the spares where they fit and otherwise from the cursor, and clears
// each buffer so that no key from an earlier use survives. If a step throws, the slots filled so
// far are released.
void TZDRDataSet::AllocKeyBuffers() {
  TZDRCursor& cursor = RequireCursor(10281);
  // Spares were sized for the cursor that was open when they were stashed, so they fit only while
  // the record id size is the same.
  const bool reuse = FSpareKeyBufferSize == cursor.RecordIdBufferSize;
  try {
    for (Integer i = 0; i < KeyBufferCount; ++i) {
      TRecordBuffer& buffer = FKeyBuffers[i];
      // The swap leaves null in the spare slot; otherwise FreeSpareKeyBuffers below would release
      // a buffer that is now in use.
      if (buffer == nullptr && reuse) std::swap(buffer, FSpareKeyBuffers[i]);
      if (buffer == nullptr) buffer = cursor.AllocRecordIdBuffer();
      InitKeyBuffer(buffer);
    }
  } catch (...) {
    FreeKeyBuffers();
    throw;
  }
  FreeSpareKeyBuffers();
}

void TZDRDataSet::StashKeyBuffers() noexcept {
  if (FCursor == nullptr) {
    FreeKeyBuffers();
    return;
  }
  // Old spares must go first: the swap would otherwise bring them back into FKeyBuffers. With
  // empty spare slots it leaves every key slot null.
  FreeSpareKeyBuffers();
  for (Integer i = 0; i < KeyBufferCount; ++i) std::swap(FSpareKeyBuffers[i], FKeyBuffers[i]);
  FSpareKeyBufferSize = FCursor->RecordIdBufferSize;
  FCurrentKeyBuffer = nullptr;
}

void TZDRDataSet::FreeSpareKeyBuffers() noexcept {
  // A cursor's record id buffers come from the engine's memory manager, so
  // they go back there even when no cursor is left (a dataset that outlives
  // the manager has nothing left to give back).
  TZDRMemoryManager* memory = ZDRMemoryManager();
  for (TRecordBuffer& buffer : FSpareKeyBuffers) {
    if (buffer != nullptr && memory != nullptr) memory->FreeMem(buffer);
    buffer = nullptr;
  }
  FSpareKeyBufferSize = 0;
}

void TZDRDataSet::FreeKeyBuffers() noexcept {
  for (TRecordBuffer& buffer : FKeyBuffers) {
    if (buffer != nullptr && FCursor != nullptr) FCursor->FreeRecordBuffer(buffer);
    buffer = nullptr;
  }
  FCurrentKeyBuffer = nullptr;
}

// ---- the current index -------------------------------------------------------------------

void TZDRDataSet::GetIndexInfo() {
  // Map and size are emptied first and set only at the end from locals, so a failed lookup leaves
  // no half-built index information.
  FIndexFieldMap.clear();
  FKeySize = 0;
  if (FCursor == nullptr || FCursor->IndexName.empty()) return;
  TZDRCursor& cursor = *FCursor;
  TZDRIndexDefs* indexes = cursor.GetIndexDefs();
  const TZDRIndexDef* index =
      indexes != nullptr ? static_cast<const TZDRIndexDef*>(indexes->FindByName(cursor.IndexName)) : nullptr;
  if (index == nullptr) throw EZDRException::CreateFmt(10325, "Cannot find index %s", cursor.IndexName);
  std::vector<Word> map;
  Integer size = 0;
  for (Integer i = 0; i < index->GetColumnCount(); ++i) {
    const Integer no = cursor.FieldDefs->IndexOfName(index->GetColumn(i).FieldName);
    if (no < 0) throw EZDRException::CreateFmt(10325, "Cannot find index %s", cursor.IndexName);
    // The map stores field numbers counted from 1, the form GetIsIndexField compares with
    // FieldNo(): the definition at position 0 is stored as 1.
    map.push_back(static_cast<Word>(no + 1));
    size += cursor.FieldDefs->GetFieldDef(no)->BufferSize;
  }
  FIndexFieldMap = std::move(map);
  FKeySize = size;
}

bool TZDRDataSet::GetIsIndexField(TField* Field) {
  if (Field == nullptr || Field->FieldNo() <= 0) return false;
  for (Word no : FIndexFieldMap)
    if (no == Field->FieldNo()) return true;
  return false;
}

bool TZDRDataSet::IsIndexActive() const {
  if (FCursor == nullptr) throw NilPointer(10381);
  return FCursor->IndexID != -1;
}

bool TZDRDataSet::ResetCursorRange() {
  TZDRCursor& cursor = RequireCursor(10287);
  // A bound condition keeps the range and the key buffers as they are. Without one the range is
  // cancelled in either case, while the result tells only whether buffer 3 or 4 held a modified
  // key.
  if (cursor.BoundCondition != nullptr) return false;
  bool result = false;
  if (KeyModified(FKeyBuffers[3]) || KeyModified(FKeyBuffers[4])) {
    InitKeyBuffer(FKeyBuffers[3]);
    InitKeyBuffer(FKeyBuffers[4]);
    result = true;
  }
  cursor.CancelRange();
  return result;
}

void TZDRDataSet::SwitchToIndex(const WideString& IndexName) {
  // Range, position and record bitmap are dealt with while the old index is still current. The new
  // name must be set before GetIndexInfo, which reads it back from the cursor.
  ResetCursorRange();
  UpdateCursorPos();
  if (FCursor != nullptr) {
    FCursor->ResetRecordBitmap();
    FCursor->SetIndexName(IndexName);
  }
  FIndexFieldMap.clear();
  FKeySize = 0;
  GetIndexInfo();
}

// ---- filters --------------------------------------------------------------------------

bool TZDRDataSet::IsRecordFilterActive() const { return Filtered() && static_cast<bool>(OnFilterRecord()); }

bool TZDRDataSet::RecordFilter(TRecordBuffer Buffer) {
  // The callback can stay installed while Filtered is off, as after SetOnFilterRecord on an
  // unfiltered dataset; this test then lets every record pass.
  if (!IsRecordFilterActive()) return true;
  const TDataSetState saved = SetTempState(dsFilter);
  TRecordBuffer savedBuffer = FFilterBuffer;
  FFilterBuffer = Buffer;
  bool accept = true;
  try {
    OnFilterRecord()(this, accept);
  } catch (...) {
    // The walk stops and the error reaches whoever asked for the records:
    // a record that the handler could not judge is not shown.
    FFilterBuffer = savedBuffer;
    RestoreState(saved);
    if (!FFilterError) FFilterError = std::current_exception();
    throw;
  }
  FFilterBuffer = savedBuffer;
  RestoreState(saved);
  return accept;
}

void TZDRDataSet::RethrowFilterError() {
  if (!FFilterError) return;
  std::exception_ptr error = FFilterError;
  // Cleared before throwing so that a later call does not raise the same error again.
  FFilterError = nullptr;
  // What the walk had collected is incomplete: the cursor builds its view
  // again next time.
  if (FCursor != nullptr) FCursor->ResetRecordBitmap();
  std::rethrow_exception(error);
}

void TZDRDataSet::InstallFilterCallback() {
  // FCursor must be set by the time this runs. The lambda calls RecordFilter, which fetches the
  // handler afresh for each record.
  TZDRCursor& cursor = *FCursor;
  if (OnFilterRecord())
    cursor.FilterCallback = [this](TZDRCursor& Cursor) { return RecordFilter(Cursor.CurrentRecordBuffer); };
  else
    cursor.FilterCallback = nullptr;
  cursor.ResetRecordBitmap();
}

void TZDRDataSet::ActivateFilters() {
  TZDRCursor& cursor = RequireCursor(10269);
  // The partial-compare argument is the option turned round: without foNoPartialCompare the cursor
  // gets true.
  if (!Filter().empty())
    cursor.SetFilter(AnsiToWide(Filter()), FilterOptions().Contains(foCaseInsensitive),
                     !FilterOptions().Contains(foNoPartialCompare));
  else
    cursor.ClearFilter();
  InstallFilterCallback();
}

void TZDRDataSet::DeactivateFilters() { RequireCursor(10270).ClearFilter(); }

void TZDRDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  RequireCursor(10267);
  // The cursor is switched before the property, so a filter that ActivateFilters rejects leaves
  // Filtered at its old value. First() follows even if the value did not change.
  if (Value != Filtered()) {
    if (Value)
      ActivateFilters();
    else
      DeactivateFilters();
    TDataSet::SetFiltered(Value);
  }
  First();
}

void TZDRDataSet::SetFilterText(const AnsiString& Value) { SetFilterData(Value, FilterOptions()); }

void TZDRDataSet::SetFilterOptions(TFilterOptions Value) { SetFilterData(Filter(), Value); }

void TZDRDataSet::SetFilterData(const AnsiString& Text, TFilterOptions Options) {
  bool changed = false;
  if (Active()) {
    CheckBrowseMode();
    RequireCursor(10266);
    // The comparison must come before the properties are overwritten; ActivateFilters, in turn,
    // needs the new ones in place because it reads them back. An unchanged filter is not rebuilt,
    // but a filtered dataset still moves to its first record.
    changed = Text != Filter() || Options != FilterOptions();
  }
  TDataSet::SetFilterText(Text);
  TDataSet::SetFilterOptions(Options);
  if (Active() && Filtered()) {
    if (changed) ActivateFilters();
    First();
  }
}

void TZDRDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  if (!Active()) {
    TDataSet::SetOnFilterRecord(Value);
    return;
  }
  RequireCursor(10275);
  CheckBrowseMode();
  const bool had = static_cast<bool>(OnFilterRecord());
  TDataSet::SetOnFilterRecord(Value);
  if (had != static_cast<bool>(Value)) {
    if (Filtered())
      ActivateFilters();
    else
      InstallFilterCallback();
  }
  if (Filtered()) First();
}

bool TZDRDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = false;
  TZDRCursor& cursor = RequireCursor(10268);
  UpdateCursorPos();
  CursorPosChanged();
  const bool filtered = Filtered();
  if (!filtered) {
    // The search honours Filter and OnFilterRecord also on an unfiltered
    // dataset; the handler judges while the search runs.
    TDataSet::SetFiltered(true);
    // The finish lambda below does not exist yet, so a rejected filter has to undo the flag here.
    try {
      ActivateFilters();
    } catch (...) {
      TDataSet::SetFiltered(false);
      throw;
    }
  }
  // The search reads into a buffer of its own. Afterwards finish puts the cursor's old buffer back
  // before freeing this one, so that the cursor does not go on pointing into it.
  TRecordBuffer scratch = cursor.AllocRecordBuffer();
  Byte* savedBuffer = cursor.CurrentRecordBuffer;
  auto finish = [&] {
    cursor.CurrentRecordBuffer = savedBuffer;
    cursor.FreeRecordBuffer(scratch);
    if (!filtered) {
      TDataSet::SetFiltered(false);
      DeactivateFilters();
      InstallFilterCallback();
    }
  };
  TGetResult result = TGetResult::grError;
  try {
    if (GoForward) {
      // From before the first record, gmNext yields the first match; without Restart the search
      // goes on from the current record. InternalLast and gmPrior mirror this.
      if (Restart) InternalFirst();
      result = GetRecord(scratch, gmNext, false);
    } else {
      if (Restart) InternalLast();
      result = GetRecord(scratch, gmPrior, false);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (result == TGetResult::grOK) {
    // On an unfiltered dataset the temporary filter is already gone, so the buffers are rebuilt
    // around the found record from the normal view.
    Resync({rmExact, rmCenter});
    found = true;
  }
  SetFound(found);
  if (found) DoAfterScroll();
  return found;
}

// ---- search -------------------------------------------------------------------------------

bool TZDRDataSet::LocateRecord(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  TZDRCursor& cursor = RequireCursor(10271);
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<std::unique_ptr<TZDRVariant>> values;
  auto add = [&](const Variant& V) {
    auto value = std::make_unique<TZDRVariant>();
    value->SetAsVariant(V);
    values.push_back(std::move(value));
  };
  // An array supplies one value for each element between its bounds, so bounds 0 to 1 give two key
  // values; a plain variant gives one.
  if (VarIsArray(KeyValues)) {
    for (Integer i = VarArrayLowBound(KeyValues, 1); i <= VarArrayHighBound(KeyValues, 1); ++i)
      add(VarArrayGet(KeyValues, i));
  } else {
    add(KeyValues);
  }
  // These pointers are borrowed: the values list must stay alive until LocateByExpression returns.
  TZDRVariantArray pointers;
  for (auto& value : values) pointers.push_back(value.get());
  const TDataSetState saved = SetTempState(dsFilter);
  TRecordBuffer savedFilter = FFilterBuffer;
  // The cursor and the filter state share TempBuffer() during the search, and Lookup reads the
  // record found from there afterwards.
  FFilterBuffer = TempBuffer();
  cursor.CurrentRecordBuffer = TempBuffer();
  bool found = false;
  try {
    found = cursor.LocateByExpression(AnsiToWide(KeyFields), pointers, Options.Contains(loCaseInsensitive),
                                      Options.Contains(loPartialKey));
  } catch (...) {
    FFilterBuffer = savedFilter;
    RestoreState(saved);
    // If the handler failed, its stored error is thrown here in place of the caught one. The same
    // call after a normal return also brings out an error the cursor did not pass on.
    RethrowFilterError();
    throw;
  }
  FFilterBuffer = savedFilter;
  RestoreState(saved);
  RethrowFilterError();
  return found;
}

bool TZDRDataSet::Locate(const AnsiString& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  DoBeforeScroll();
  const bool found = LocateRecord(KeyFields, KeyValues, Options);
  if (found) {
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  }
  return found;
}

Variant TZDRDataSet::Lookup(const AnsiString& KeyFields, const Variant& KeyValues, const AnsiString& ResultFields) {
  Variant result = Null();
  // A miss gives Null. No Resync or scroll event follows a hit, unlike in Locate.
  if (!LocateRecord(KeyFields, KeyValues, {})) return result;
  const TDataSetState saved = SetTempState(dsCalcFields);
  try {
    // Calculated fields are worked out for the found record first, so ResultFields can name them
    // too.
    CalculateFields(TempBuffer());
    result = FieldValues(ResultFields);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

// ---- table locks and statement support ----------------------------------------------------

void TZDRDataSet::LockTable(Byte LockType) {
  CheckActive();
  RequireCursor(10300).LockTable(LockType);
}

void TZDRDataSet::UnlockTable(Byte LockType) {
  CheckActive();
  RequireCursor(10300).UnlockTable(LockType);
}

void TZDRDataSet::DeleteAllRecords() {
  if (!Active()) throw EZDRException::CreateFmt(11304, "Dataset is not opened");
  if (FReadOnly) throw EZDRException::CreateFmt(11305, "Dataset is in read only mode");
  TZDRCursor& cursor = RequireCursor(11306);
  First();
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  cursor.DeleteAllRecords();
}

void TZDRDataSet::UpdateRecordValues(const TZDRWideStringList* FieldNames, const std::vector<TZDRVariant*>& Values) {
  if (!Active()) throw EZDRException::CreateFmt(11463, "Dataset is not opened");
  if (FReadOnly) throw EZDRException::CreateFmt(11464, "Dataset is in read only mode");
  TZDRCursor& cursor = RequireCursor(11465);
  First();
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  cursor.UpdateRecordValues(FieldNames, Values, false);
}

void TZDRDataSet::SetProjection(const TZDRWideStringList* FieldNames, const TZDRWideStringList* OutputNames) {
  if (FCursor != nullptr) FCursor->KeepProjection = false;
  const Integer count = FieldNames != nullptr ? FieldNames->Count() : 0;
  if (FCursor != nullptr && OutputNames != nullptr && OutputNames->Count() == count) {
    // A projection that already yields these output names in this order needs no reopen: A;B asked
    // of A;B returns here, B;A does not.
    const TZDRFieldDefs& defs = FCursor->ProjectionDefs ? *FCursor->ProjectionDefs : *FCursor->FieldDefs;
    bool same = defs.Count() == count;
    for (Integer i = 0; same && i < count; ++i) same = defs.GetFieldDef(i)->Name == OutputNames->Get(i);
    if (same) return;
  }
  TZDRCursor& cursor = RequireCursor(10320);
  cursor.SetProjection(FieldNames, OutputNames);
  cursor.KeepProjection = true;
  // The flags span Close() and Open() so that the cursor carrying the projection is kept through
  // the reopen; finish clears them on either way out.
  FKeepingCursor = true;
  auto finish = [&] {
    FKeepingCursor = false;
    if (FCursor != nullptr) FCursor->KeepProjection = false;
    if (FKeptCursor != nullptr) {
      // The reopen failed: nothing holds the cursor any more.
      std::unique_ptr<TZDRCursor> kept = std::move(FKeptCursor);
      kept->KeepProjection = false;
      // A failure while closing is swallowed so that the error of the reopen reaches the caller.
      try {
        kept->CloseTable();
      } catch (...) {
      }
      SetDBFlag(dbfOpened, false);
    }
  };
  try {
    Close();
    Open();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TZDRDataSet::AttachExpression(TZDROwned<TZDRExpression> Expression) {
  RequireCursor(10300).SetBoundCondition(std::move(Expression));
}

void TZDRDataSet::GetCursorPosition(void* Position) const {
  if (FCursor == nullptr) throw NilPointer(11352);
  WriteRecordID(FCursor->CurrentRecordID, static_cast<Byte*>(Position));
}
