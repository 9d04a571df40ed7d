// The engine dataset's write side: inserting, editing, posting, cancelling
// and deleting records through the cursor with the database's record events,
// the field data in the framework's native forms, BLOB streams, wide memo
// text and the fields as engine values.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/components/Database.h"
#include "engine/components/ZDRDataSet.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/RecordLayout.h"
#include "platform/db/ScratchBuffer.h"
#include "engine/values/ValueBuffers.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

#include "engine/components/EngineCursor.h"

namespace {

// Bytes between the end of a record's data and the calculated-fields area: the record ID, which
// sits directly at DataEnd, and one byte more. GetFieldData and SetFieldData both add this to
// reach a calculated field, so the two must keep using the same distance.
constexpr Integer EditBufferExtraSize = RecordIDSize + 1;
constexpr Double DateDelta = 693594.0;
constexpr Double MSecsPerDay = 86400000.0;

// A cursor with a projection shows its fields in the projection's order and number, so FieldNo - 1
// indexes these definitions. The table's own definitions may number the same field differently;
// code that needs the table's numbers must map through SourceFieldNo, as LocateField does.
const TZDRFieldDefs& VisibleDefs(const TZDRCursor& Cursor) {
  return Cursor.ProjectionDefs ? *Cursor.ProjectionDefs : *Cursor.FieldDefs;
}

bool IsTextFrameworkType(TFieldType Type) {
  return Type == ftString || Type == ftFixedChar || Type == ftWideString || Type == ftFixedWideChar;
}

bool IsWideFrameworkType(TFieldType Type) { return Type == ftWideString || Type == ftFixedWideChar; }

[[noreturn]] void RaiseFieldCopy(TField* Field, Integer Offset, Integer Size) {
  throw EZDRException::CreateFmt(60733, "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                                 Field->FieldNo(), Offset, Size);
}

// Runs a cursor write; a failure that is not the framework's own error
// becomes one, its message behind Prefix.
template <class TWrite>
void Wrapped(const TComponent* Component, const char* Prefix, TWrite&& Write) {
  try {
    Write();
  } catch (const EDatabaseError&) {
    // The framework's own errors pass through unchanged, so a message raised inside the write does
    // not get the prefix put in front of it. This handler has to stand before the std::exception
    // one.
    throw;
  } catch (const std::exception& e) {
    DatabaseError(AnsiString(Prefix) + e.what(), Component);
  }
}

// An engine integer of Size bytes, widened to 64 bits.
Int64 LoadInteger(const Byte* Source, Byte Type) {
  // Signedness follows the engine type, not the width: the byte 0xFF widens to -1 as aftShortInt
  // but to 255 as aftByte. Types outside IsNarrowInteger give 0, so callers test that first.
  switch (Type) {
    case aftShortInt:
    case aftAutoIncShortInt: return static_cast<ShortInt>(Source[0]);
    case aftByte:
    case aftAutoIncByte: return Source[0];
    case aftWord:
    case aftAutoIncWord: {
      Word v;
      std::memcpy(&v, Source, 2);
      return v;
    }
    case aftCardinal:
    case aftAutoIncCardinal: {
      Cardinal v;
      std::memcpy(&v, Source, 4);
      return v;
    }
    default: return 0;
  }
}

void StoreInteger(Byte* Dest, Byte Type, Int64 Value) {
  // Keeps the low bytes of the value without a range check: 300 stored as aftByte becomes 44. The
  // default branch writes four bytes, so it serves the cardinal types and relies on the caller
  // having asked IsNarrowInteger before.
  switch (Type) {
    case aftShortInt:
    case aftAutoIncShortInt:
    case aftByte:
    case aftAutoIncByte: Dest[0] = static_cast<Byte>(Value); break;
    case aftWord:
    case aftAutoIncWord: {
      const Word v = static_cast<Word>(Value);
      std::memcpy(Dest, &v, 2);
      break;
    }
    default: {
      const Cardinal v = static_cast<Cardinal>(Value);
      std::memcpy(Dest, &v, 4);
      break;
    }
  }
}

// The integer types that LoadInteger and StoreInteger convert between engine and framework widths.
// An engine integer type not listed here is moved byte for byte instead, so a type added to one of
// the three functions belongs in all of them.
bool IsNarrowInteger(Byte Type) {
  switch (Type) {
    case aftShortInt:
    case aftAutoIncShortInt:
    case aftByte:
    case aftAutoIncByte:
    case aftWord:
    case aftAutoIncWord:
    case aftCardinal:
    case aftAutoIncCardinal: return true;
    default: return false;
  }
}

// The framework's integer of Size bytes as 64 bits.
Int64 LoadFrameworkInteger(const void* Source, Integer Size) {
  // Sizes 2 and 4 are sign-extended; anything else reads a full eight bytes. Callers let only
  // sizes 2, 4 and 8 through, which keeps the default branch inside the field's buffer.
  switch (Size) {
    case 2: {
      SmallInt v;
      std::memcpy(&v, Source, 2);
      return v;
    }
    case 4: {
      Integer v;
      std::memcpy(&v, Source, 4);
      return v;
    }
    default: {
      Int64 v;
      std::memcpy(&v, Source, 8);
      return v;
    }
  }
}

// Narrowing keeps the bit pattern, so an unsigned value survives a round trip through a four-byte
// field: cardinal 4294967295 shows as -1 here, and StoreInteger turns that -1 back into
// 4294967295.
void StoreFrameworkInteger(void* Dest, Integer Size, Int64 Value) {
  switch (Size) {
    case 2: {
      const SmallInt v = static_cast<SmallInt>(Value);
      std::memcpy(Dest, &v, 2);
      break;
    }
    case 4: {
      const Integer v = static_cast<Integer>(Value);
      std::memcpy(Dest, &v, 4);
      break;
    }
    default: std::memcpy(Dest, &Value, 8); break;
  }
}

// Copied with memcpy because the source may be any position in a raw byte buffer, where a cast to
// a Double pointer would break alignment and aliasing rules. The other small load and store
// helpers do the same.
Double LoadDouble(const void* Source) {
  Double v;
  std::memcpy(&v, Source, sizeof v);
  return v;
}

void StoreDouble(void* Dest, Double Value) { std::memcpy(Dest, &Value, sizeof Value); }

Integer LoadInt32(const void* Source) {
  Integer v;
  std::memcpy(&v, Source, sizeof v);
  return v;
}

void StoreInt32(void* Dest, Integer Value) { std::memcpy(Dest, &Value, sizeof Value); }

}  // namespace

// ---- record events --------------------------------------------------------------

bool TZDRDataSet::HasBeforeInsertRecord() const { return FDatabase != nullptr && FDatabase->BeforeInsertRecord; }
// These tests look at the handler as well as the database, so posting or deleting with no handler
// assigned skips filling the event value arrays, which reads every field of the record.
bool TZDRDataSet::HasAfterInsertRecord() const { return FDatabase != nullptr && FDatabase->AfterInsertRecord; }
bool TZDRDataSet::HasBeforeUpdateRecord() const { return FDatabase != nullptr && FDatabase->BeforeUpdateRecord; }
bool TZDRDataSet::HasAfterUpdateRecord() const { return FDatabase != nullptr && FDatabase->AfterUpdateRecord; }
bool TZDRDataSet::HasBeforeDeleteRecord() const { return FDatabase != nullptr && FDatabase->BeforeDeleteRecord; }
bool TZDRDataSet::HasAfterDeleteRecord() const { return FDatabase != nullptr && FDatabase->AfterDeleteRecord; }
bool TZDRDataSet::HasBeforeExecuteSQL() const { return FDatabase != nullptr && FDatabase->BeforeExecuteSQL; }
bool TZDRDataSet::HasAfterExecuteSQL() const { return FDatabase != nullptr && FDatabase->AfterExecuteSQL; }

WideString TZDRDataSet::EventTableName() const { return FCursor != nullptr ? FCursor->TableName : u"Unknown table"; }

// The handler vetoes the insert by setting abort, and the inverted result means "go on". Without a
// database nothing can object, so the answer is true. The update and delete versions work alike;
// their callers turn a false into a database error.
bool TZDRDataSet::CallBeforeInsertRecord() {
  bool abort = false;
  if (FDatabase != nullptr) FDatabase->DoBeforeInsertRecord(this, EventTableName(), NewValues, abort);
  return !abort;
}

bool TZDRDataSet::CallBeforeUpdateRecord() {
  bool abort = false;
  if (FDatabase != nullptr) FDatabase->DoBeforeUpdateRecord(this, EventTableName(), OldValues, NewValues, abort);
  return !abort;
}

bool TZDRDataSet::CallBeforeDeleteRecord() {
  bool abort = false;
  if (FDatabase != nullptr) FDatabase->DoBeforeDeleteRecord(this, EventTableName(), OldValues, abort);
  return !abort;
}

void TZDRDataSet::CallAfterInsertRecord() {
  if (FDatabase != nullptr) FDatabase->DoAfterInsertRecord(this, EventTableName(), NewValues);
}

void TZDRDataSet::CallAfterUpdateRecord() {
  if (FDatabase != nullptr) FDatabase->DoAfterUpdateRecord(this, EventTableName(), OldValues, NewValues);
}

void TZDRDataSet::CallAfterDeleteRecord() {
  if (FDatabase != nullptr) FDatabase->DoAfterDeleteRecord(this, EventTableName(), OldValues);
}

// Sets up one old and one new value per field, reusing what earlier opens left behind. After an
// open with 5 fields, another with 5 swaps the spare arrays back in; one with 7 breaks them up
// into 10 single values and allocates only the 4 that are missing out of 14.
void TZDRDataSet::CreateEventValues() {
  FreeEventValues();
  const auto count = static_cast<std::size_t>(FAdvFieldDefs->GetCount());
  // The arrays of the last open come back whole when the count is the same.
  if (FSpareOldValues.size() == count && FSpareNewValues.size() == count) {
    // FreeEventValues has just left OldValues and NewValues empty, so these swaps also leave the
    // spare arrays empty. That lets the next FreeEventValues set the arrays aside whole again.
    OldValues.swap(FSpareOldValues);
    NewValues.swap(FSpareNewValues);
    return;
  }
  PoolSpareEventArrays();
  for (std::size_t i = 0; i < count; ++i) {
    OldValues.push_back(TakeEventValue());
    NewValues.push_back(TakeEventValue());
  }
}

std::unique_ptr<TZDRVariant> TZDRDataSet::TakeEventValue() {
  if (FSpareEventValues.empty()) return std::make_unique<TZDRVariant>();
  std::unique_ptr<TZDRVariant> value = std::move(FSpareEventValues.back());
  FSpareEventValues.pop_back();
  return value;
}

void TZDRDataSet::FreeEventValues() {
  // The values go back empty, as new ones are, for the next open: the two
  // arrays whole when nothing is set aside as arrays yet, else one by one.
  for (TZDRArrayOfTZDRVariant* values : {&OldValues, &NewValues})
    for (auto& value : *values) value->Clear(dtUnknown);
  if (FSpareOldValues.empty() && FSpareNewValues.empty()) {
    OldValues.swap(FSpareOldValues);
    NewValues.swap(FSpareNewValues);
    return;
  }
  for (TZDRArrayOfTZDRVariant* values : {&OldValues, &NewValues}) {
    for (auto& value : *values) FSpareEventValues.push_back(std::move(value));
    values->clear();
  }
}

// Breaks the spare arrays up into single values that TakeEventValue can hand out for a different
// field count. Moving leaves null pointers behind, so each array is cleared at once; its size then
// tells truthfully that nothing is set aside.
void TZDRDataSet::PoolSpareEventArrays() {
  for (TZDRArrayOfTZDRVariant* values : {&FSpareOldValues, &FSpareNewValues}) {
    for (auto& value : *values) FSpareEventValues.push_back(std::move(value));
    values->clear();
  }
}

void TZDRDataSet::FillEventValues(TZDRArrayOfTZDRVariant& Values) {
  // Reset before the reads, so that a true flag later means a field was written after this
  // snapshot. InternalPost and InternalAddRecord use it to decide whether the after-event needs
  // the new values read again.
  ValuesModified = false;
  for (Integer i = 0; i < static_cast<Integer>(Values.size()); ++i) GetFieldVariant(*Values[i], i, true, false);
}

void TZDRDataSet::ClearEventValues(TZDRArrayOfTZDRVariant& Values) {
  // Empties the values but keeps the objects and the array sizes, since the next record's events
  // fill the same slots through FillEventValues.
  for (auto& value : Values) value->Clear(dtUnknown);
}

// ---- editing --------------------------------------------------------------------

void TZDRDataSet::FreeSavedRecord() noexcept {
  // May be called with nothing saved, and more than once. The cursor's OldBuffer can point at this
  // same memory, so it is cleared before the buffer is freed; otherwise the cursor would be left
  // holding a dangling pointer.
  if (FSavedRecord == nullptr) return;
  if (FCursor != nullptr) {
    if (FCursor->OldBuffer == FSavedRecord) FCursor->OldBuffer = nullptr;
    FCursor->FreeRecordBuffer(FSavedRecord);
  }
  FSavedRecord = nullptr;
}

// Turns the cursor's last result into a database error and does not return normally. The engine's
// own text wins when there is one; otherwise the number is shown, for example "Error editing
// record: the engine refused it with result -3". It needs a cursor, so callers have passed
// RequireCursor first.
void TZDRDataSet::RaiseLastResult(const char* Prefix) const {
  const WideString& text = FCursor->LastErrorText;
  if (!text.empty()) DatabaseError(AnsiString(Prefix) + UTF8Encode(text), this);
  DatabaseError(AnsiString(Prefix) + "the engine refused it with result " + IntToStr(FCursor->LastResult), this);
}

void TZDRDataSet::InternalInsert() {
  // Without a cursor or in read-only mode this does nothing and raises nothing; InternalPost is
  // where a read-only dataset is refused.
  if (!FReadOnly && FCursor != nullptr) FCursor->BeforeCopyRecord();
}

void TZDRDataSet::InternalEdit() {
  // Read-only mode returns quietly here, with no edit begun in the cursor and no copy saved. The
  // error comes from InternalPost.
  if (FReadOnly) return;
  TZDRCursor& cursor = RequireCursor(10065);
  TRecordBuffer active = ActiveBuffer();
  if (active == nullptr) throw NilPointer(10067);
  cursor.CurrentRecordBuffer = active;
  // The cursor finds the record by its ID, which is stored in the buffer directly after the record
  // data. Buffer and ID are set together so that EditRecord works on the record the dataset shows,
  // not on the one the cursor visited last.
  cursor.CurrentRecordID = ReadRecordID(active + DataEnd());
  cursor.Bof = cursor.Eof = false;
  Wrapped(this, "Error editing record: ", [&] { cursor.EditRecord(); });
  switch (cursor.LastResult) {
    case 0: {
      // The copy is made only once the cursor has accepted the edit, and an older copy is released
      // first so it cannot leak. It keeps the record as it was before the user's changes;
      // InternalPost hands it to the cursor as OldBuffer, and InternalCancel drops it.
      FreeSavedRecord();
      FSavedRecord = cursor.AllocRecordBuffer();
      std::memcpy(FSavedRecord, active, GetRecordSize());
      // The old values must be read now: from here on the user's changes go into the same active
      // buffer, and the original values could no longer be taken from it.
      if (HasBeforeUpdateRecord() || HasAfterUpdateRecord()) FillEventValues(OldValues);
      break;
    }
    // No break follows because DatabaseError throws. The same holds for the result cases in
    // InternalDelete.
    case -9: DatabaseError("Cannot update record in temporary mode", this);
    default: RaiseLastResult("Error editing record: ");
  }
}

void TZDRDataSet::InternalCancel() {
  // The dataset is still in its edit or insert state here, so State() tells which of the two is
  // being given up. An insert never filled OldValues, so only an edit clears them.
  if (State() == dsEdit && (HasBeforeUpdateRecord() || HasAfterUpdateRecord())) ClearEventValues(OldValues);
  TZDRCursor& cursor = RequireCursor(10066);
  FreeSavedRecord();
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  cursor.CancelRecord(State() == dsInsert);
}

// Posts the active record in a fixed order: new values are read, the before-event may veto, the
// cursor writes, the after-event is told. Event values are emptied on success and on failure
// alike, so none of them outlive the post.
void TZDRDataSet::InternalPost() {
  if (!Active()) throw EZDRException::CreateFmt(10029, "Dataset is not opened");
  if (State() != dsInsert && State() != dsEdit)
    throw EZDRException::CreateFmt(10030, "Dataset is not in insert or edit mode");
  if (FReadOnly) throw EZDRException::CreateFmt(10032, "Dataset is in read only mode");
  TZDRCursor& cursor = RequireCursor(10048);
  const bool inserting = State() == dsInsert;
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  // Lends the copy made by InternalEdit to the cursor as the record's earlier state. An insert has
  // none. The loan ends on both ways out, before the copy can be freed.
  if (!inserting) cursor.OldBuffer = FSavedRecord;
  const bool withEvents = inserting ? HasBeforeInsertRecord() || HasAfterInsertRecord()
                                    : HasBeforeUpdateRecord() || HasAfterUpdateRecord();
  try {
    if (withEvents) FillEventValues(NewValues);
    if (inserting) {
      if (HasBeforeInsertRecord() && !CallBeforeInsertRecord())
        DatabaseError("Insert record is blocked by database event", this);
    } else if (HasBeforeUpdateRecord() && !CallBeforeUpdateRecord()) {
      DatabaseError("Update record is blocked by database event", this);
    }
    Wrapped(this, inserting ? "Error inserting record: " : "Error updating record: ",
            [&] { cursor.PostRecord(inserting); });
    // Taken back before the result is examined, so that neither the error path nor FreeSavedRecord
    // leaves the cursor with a pointer to the copy.
    if (cursor.OldBuffer == FSavedRecord) cursor.OldBuffer = nullptr;
    if (cursor.LastResult != 0) RaiseLastResult("");
    // Reached only after a successful write. When the post fails the copy stays, so a dataset
    // still in edit state can post again or cancel.
    if (!inserting) FreeSavedRecord();
    FRecordReady = true;
    if (inserting ? HasAfterInsertRecord() : HasAfterUpdateRecord()) {
      // A before-event handler may have changed fields after the values were read. SetFieldData
      // and writable BLOB streams raise the flag, and only then are the values read a second time,
      // so the after-event sees what was written.
      if (ValuesModified) FillEventValues(NewValues);
      if (inserting)
        CallAfterInsertRecord();
      else
        CallAfterUpdateRecord();
    }
  } catch (...) {
    if (cursor.OldBuffer == FSavedRecord) cursor.OldBuffer = nullptr;
    if (withEvents) {
      ClearEventValues(NewValues);
      if (!inserting) ClearEventValues(OldValues);
    }
    throw;
  }
  if (withEvents) {
    ClearEventValues(NewValues);
    if (!inserting) ClearEventValues(OldValues);
  }
}

// Inserts the buffer passed in rather than going through InternalPost. Exceptions from PostRecord
// are not wrapped here and keep their own type, and result -1 gets a message of its own naming the
// table and its storage mode.
void TZDRDataSet::InternalAddRecord(TRecordBuffer Buffer, bool) {
  if (!Active()) throw EZDRException::CreateFmt(10075, "Dataset is not opened");
  if (State() != dsInsert) throw EZDRException::CreateFmt(10076, "Dataset is not in insert or edit mode");
  if (FReadOnly) throw EZDRException::CreateFmt(10077, "Dataset is in read only mode");
  TZDRCursor& cursor = RequireCursor(10078);
  cursor.CurrentRecordBuffer = Buffer;
  const bool withEvents = HasBeforeInsertRecord() || HasAfterInsertRecord();
  try {
    if (withEvents) FillEventValues(NewValues);
    if (HasBeforeInsertRecord() && !CallBeforeInsertRecord())
      DatabaseError("Insert record is blocked by database event", this);
    cursor.PostRecord(true);
    if (cursor.LastResult == -1) {
      DatabaseErrorFmt("Error adding record, table name = %s, InMemory = %s, Temporary = %s",
                       {cursor.TableName, AnsiString(cursor.InMemory ? "-1" : "0"),
                        AnsiString(cursor.Temporary ? "-1" : "0")},
                       this);
    }
    if (cursor.LastResult != 0) RaiseLastResult("");
    FRecordReady = true;
    if (HasAfterInsertRecord()) {
      if (ValuesModified) FillEventValues(NewValues);
      CallAfterInsertRecord();
    }
  } catch (...) {
    if (withEvents) ClearEventValues(NewValues);
    throw;
  }
  if (withEvents) ClearEventValues(NewValues);
}

void TZDRDataSet::InternalDelete() {
  if (!Active()) throw EZDRException::CreateFmt(10068, "Dataset is not opened");
  if (FReadOnly) throw EZDRException::CreateFmt(10069, "Dataset is in read only mode");
  TZDRCursor& cursor = RequireCursor(10070);
  // An open edit is cancelled first, which also frees its saved copy. The active buffer is fetched
  // only afterwards, because the state that GetActiveRecordBuffer looks at changes with the
  // cancel.
  if (State() == dsEdit) Cancel();
  TRecordBuffer active = GetActiveRecordBuffer();
  if (active == nullptr) throw NilPointer(10071);
  const bool withEvents = HasBeforeDeleteRecord() || HasAfterDeleteRecord();
  try {
    cursor.CurrentRecordBuffer = active;
    if (withEvents) {
      // The old values have to be read before the delete, since both events report them and the
      // record is gone by the time the after-event runs.
      FillEventValues(OldValues);
      if (HasBeforeDeleteRecord() && !CallBeforeDeleteRecord())
        DatabaseError("Delete record is blocked by database event", this);
    }
    // Set a second time on purpose: FillEventValues and whatever the event handler reads also
    // assign the cursor's current buffer. DeleteRecord must act on the record chosen above.
    cursor.CurrentRecordBuffer = active;
    Wrapped(this, "Error deleting record: ", [&] { cursor.DeleteRecord(); });
    switch (cursor.LastResult) {
      case 0:
        FCursorPositioned = true;
        if (HasAfterDeleteRecord()) CallAfterDeleteRecord();
        break;
      case -10: DatabaseError("Cannot delete record in temporary mode", this);
      case -5: DatabaseError("Error deleting record - record was modified by other process", this);
      case -7: DatabaseError("Error deleting record - record was deleted by other process", this);
      default: RaiseLastResult("Error deleting record: ");
    }
  } catch (...) {
    if (withEvents) ClearEventValues(OldValues);
    throw;
  }
  if (withEvents) ClearEventValues(OldValues);
}

// ---- field data -------------------------------------------------------------------

TRecordBuffer TZDRDataSet::GetActiveRecordBuffer() const {
  // The buffer field access works on depends on the dataset state: key values, filters and
  // calculated fields each have their own. Null means there is no record, as when browsing an
  // empty dataset; GetFieldData then reports no value, while SetFieldData throws.
  switch (State()) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsSetKey: return FCurrentKeyBuffer;
    case dsCalcFields:
    case dsInternalCalc: return CalcBuffer();
    case dsFilter: return FFilterBuffer;
    default: return nullptr;
  }
}

Byte TZDRDataSet::AdvancedType(TField* Field) const {
  const TZDRFieldDefs& defs = VisibleDefs(*FCursor);
  // Field numbers start at 1 and definitions at 0, so field 3 is definition 2. Calculated and
  // lookup fields have numbers of 0 or less and fail the check, which is why callers deal with
  // those before asking for a type.
  const Integer no = Field->FieldNo() - 1;
  if (no < 0 || no >= defs.Count())
    throw EZDRException::CreateFmt(10005, "Invalid field number - FieldNo = %d, FieldCount = %d", no, defs.Count());
  return defs.GetFieldDef(no)->FieldType;
}

// Converts between the framework's date forms and the engine's, choosing by the field's framework
// type. Dates and times are 32-bit integers on the engine side and doubles on the other. Types not
// listed leave Dest untouched.
void TZDRDataSet::NativeDateTimeConvert(TField* Field, const void* Source, bool ToNative, void* Dest) {
  switch (Field->DataType()) {
    case ftDate:
      if (ToNative)
        StoreInt32(Dest, DateTimeToEngineDate(LoadDouble(Source)));
      else
        StoreDouble(Dest, EngineDateToDateTime(LoadInt32(Source)));
      break;
    case ftTime:
      if (ToNative)
        StoreInt32(Dest, DateTimeToEngineTime(LoadDouble(Source)));
      else
        StoreDouble(Dest, EngineTimeToDateTime(LoadInt32(Source)));
      break;
    case ftDateTime:
      if (ToNative) {
        const TZDRTimeStamp ts = DateTimeToEngineTimeStamp(LoadDouble(Source));
        std::memcpy(Dest, &ts, sizeof ts);
      } else {
        TZDRTimeStamp ts;
        std::memcpy(&ts, Source, sizeof ts);
        StoreDouble(Dest, EngineTimeStampToDateTime(ts));
      }
      break;
    case ftTimeStamp:
      if (ToNative) {
        TSQLTimeStamp sql;
        std::memcpy(&sql, Source, sizeof sql);
        const TZDRTimeStamp ts = DateTimeToEngineTimeStamp(SQLTimeStampToDateTime(sql));
        std::memcpy(Dest, &ts, sizeof ts);
      } else {
        // Not a mirror of the branch above: GetFieldData has already turned the engine's time
        // stamp into a TSQLTimeStamp, so the way out is a plain copy. On the way in the conversion
        // happens here, and SetFieldData copies the finished engine form.
        std::memcpy(Dest, Source, sizeof(TSQLTimeStamp));
      }
      break;
    default: break;
  }
}

void TZDRDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  // A calculated time stamp lives in the calculated-fields area in the
  // framework's own form; only data fields take the engine's.
  if (Field->DataType() == ftTimeStamp && Field->FieldNo() > 0)
    NativeDateTimeConvert(Field, Source, ToNative, Dest);
  else
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

// Reads a field of the active record in the framework's native form and returns false for null. A
// null Buffer only asks whether there is a value. Calculated fields come from the area behind the
// record; data fields go through the cursor and are converted by engine type.
bool TZDRDataSet::GetFieldData(TField* Field, void* Buffer) {
  if (Field == nullptr || !Active()) return false;
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record == nullptr) return false;
  TZDRCursor& cursor = RequireCursor(10050);
  if (Field->FieldNo() <= 0) {
    // Calculated and lookup fields: a flag byte, then the value.
    const Integer offset = Field->Offset();
    const Integer size = Field->DataSize();
    // The flag byte counts towards the space needed: a field at offset 10 with 4 bytes of data
    // uses bytes 10 to 14, so the area must be at least 15 bytes long.
    if (offset < 0 || size < 0 || offset + 1 + size > CalcFieldsSize()) RaiseFieldCopy(Field, offset, size);
    const Byte* area = record + DataEnd() + EditBufferExtraSize + offset;
    if (area[0] == 0) return false;
    if (Buffer == nullptr) return true;
    if (IsTextFrameworkType(Field->DataType())) {
      const bool wide = IsWideFrameworkType(Field->DataType());
      const Integer unit = wide ? 2 : 1;
      Integer length = 0;
      // Finds the text's end so that only the text and its terminator are copied. A wide field of
      // 10 bytes holding "ab" stops at length 4 and copies 6 bytes. Text that fills the field
      // without a terminator copies all 10, never more, because of the min below.
      while (length + unit <= size) {
        bool zero = area[1 + length] == 0 && (!wide || area[2 + length] == 0);
        if (zero) break;
        length += unit;
      }
      const Integer copied = std::min(size, length + unit);
      std::memcpy(Buffer, area + 1, static_cast<size_t>(copied));
    } else {
      std::memcpy(Buffer, area + 1, static_cast<size_t>(size));
    }
    return true;
  }
  const Integer no = Field->FieldNo() - 1;
  const Byte type = AdvancedType(Field);
  // Whether there is a value needs no copy of it.
  if (Buffer == nullptr) return cursor.GetFieldData(no, nullptr, record);
  const TZDRFieldDef* def = VisibleDefs(cursor).GetFieldDef(no);
  // The engine value lands in a scratch buffer of its own size first, so
  // that no engine form can run past the framework's buffer. Nearly every
  // field fits the one on the stack: a read of a row's columns allocates
  // nothing.
  const size_t rawSize = static_cast<size_t>(std::max(def->BufferSize, 16)) + 2;
  TScratchBuffer<Byte, 2048> scratch(rawSize);
  Byte* raw = scratch.Data();
  if (!cursor.GetFieldData(no, raw, record)) return false;
  if (Buffer == nullptr) return true;
  const Integer size = Field->DataSize();
  switch (type) {
    case aftSingle: {
      Single v;
      std::memcpy(&v, raw, sizeof v);
      StoreDouble(Buffer, static_cast<Double>(v));
      break;
    }
    case aftExtended: StoreDouble(Buffer, static_cast<Double>(LoadExtended(raw))); break;
    case aftTimeStamp: {
      TZDRTimeStamp ts;
      std::memcpy(&ts, raw, sizeof ts);
      const TSQLTimeStamp sql = DateTimeToSQLTimeStamp(EngineTimeStampToDateTime(ts));
      std::memcpy(Buffer, &sql, sizeof sql);
      break;
    }
    case aftDate: {
      Double dt;
      NativeDateTimeConvert(Field, raw, false, &dt);
      // The framework's date is a whole day count shifted by DateDelta, so the time of day is cut
      // off first: 45292.75 becomes 45292 and is stored as 738886.
      StoreInt32(Buffer, static_cast<Integer>(std::trunc(dt) + DateDelta));
      break;
    }
    case aftTime: {
      Double dt;
      NativeDateTimeConvert(Field, raw, false, &dt);
      // Only the time of day counts, as milliseconds: 0.75 gives 64800000. The absolute value
      // keeps the result positive for date-times below zero, so -1.25 gives 0.25 and 21600000.
      const Double fraction = std::fabs(dt - std::trunc(dt));
      StoreInt32(Buffer, static_cast<Integer>(std::llround(fraction * MSecsPerDay)));
      break;
    }
    case aftDateTime: {
      Double dt;
      NativeDateTimeConvert(Field, raw, false, &dt);
      // Date and time travel as one double counting milliseconds from the shifted day: 1.5 becomes
      // 693595.5 days, or 59926651200000. SetFieldData undoes it in reverse order, dividing first
      // and then subtracting DateDelta.
      StoreDouble(Buffer, (dt + DateDelta) * MSecsPerDay);
      break;
    }
    default:
      if (IsNarrowInteger(type) && (size == 2 || size == 4 || size == 8)) {
        // The framework shows the small and unsigned integers in wider
        // fields than the engine stores them in.
        StoreFrameworkInteger(Buffer, size, LoadInteger(raw, type));
      } else {
        if (size < 0) RaiseFieldCopy(Field, 0, size);
        // Copies no more than both sides hold and zeroes the rest of the framework's buffer. With
        // 4 engine bytes and a field of 6, the last 2 bytes become zero instead of keeping
        // whatever the caller had there.
        std::memcpy(Buffer, raw, static_cast<size_t>(std::min(size, def->BufferSize)));
        if (size > def->BufferSize)
          std::memset(static_cast<Byte*>(Buffer) + def->BufferSize, 0, static_cast<size_t>(size - def->BufferSize));
      }
      break;
  }
  return true;
}

// The text GetFieldData would copy into a field's buffer, where the record
// holds it: at most the engine field's and the framework field's bytes, and
// at most MaxUnits units of Unit bytes, the field's own scan of its buffer.
template <class Text>
TDataSet::TFieldTextRead TZDRDataSet::ReadTextInPlace(const TField* Field, bool Wide, Integer MaxUnits,
                                                      Text& Value) {
  // tfrUnserved means this path does not apply and says nothing about the value, while tfrNull is
  // a real answer: the field is null. Calculated fields, inactive datasets and non-matching text
  // types are all unserved.
  if (Field == nullptr || Field->FieldNo() <= 0 || !Active()) return tfrUnserved;
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record == nullptr) return tfrUnserved;
  TZDRCursor& cursor = RequireCursor(10050);
  // A field number outside the definitions is the buffered read's to report.
  const TZDRFieldDefs& defs = VisibleDefs(cursor);
  const Integer no = Field->FieldNo() - 1;
  if (no >= defs.Count()) return tfrUnserved;
  const TZDRFieldDef* def = defs.GetFieldDef(no);
  const Byte type = def->FieldType;
  const bool wideText = type == aftWideChar || type == aftWideVarchar;
  // Wide text is served only from wide columns and narrow text only from narrow ones, since the
  // bytes are copied without any character conversion.
  if ((Wide && !wideText) || (!Wide && type != aftChar && type != aftVarchar)) return tfrUnserved;
  Integer bytes = 0;
  const Byte* text = cursor.GetFieldText(no, record, bytes);
  if (text == nullptr) return tfrNull;
  const Integer unit = Wide ? 2 : 1;
  bytes = std::min({bytes, def->BufferSize, Field->DataSize()});
  // The division drops an odd trailing byte of wide text, and the limit is applied in characters.
  // If the three sizes leave 22 bytes, that is 11 units, and a MaxUnits of 10 gives 10 characters.
  // A negative MaxUnits counts as 0.
  const size_t units = static_cast<size_t>(std::clamp(bytes / unit, 0, std::max(MaxUnits, 0)));
  Value.resize(units);
  if (units > 0) std::memcpy(Value.data(), text, units * static_cast<size_t>(unit));
  return tfrValue;
}

TDataSet::TFieldTextRead TZDRDataSet::ReadFieldText(const TField* Field, WideString& Text) {
  // The wide limit is the field's size in characters. The narrow version passes DataSize, which
  // already bounds the byte count, so there the unit limit changes nothing.
  return ReadTextInPlace(Field, true, Field != nullptr ? Field->Size() : 0, Text);
}

TDataSet::TFieldTextRead TZDRDataSet::ReadFieldText(const TField* Field, AnsiString& Text) {
  return ReadTextInPlace(Field, false, Field != nullptr ? Field->DataSize() : 0, Text);
}

// Writes a field of the active record from the framework's native form; a null Buffer makes the
// field null. It reverses the conversions of GetFieldData and then, in most states, tells the
// dataset that the field changed.
void TZDRDataSet::SetFieldData(TField* Field, const void* Buffer) {
  if (Field == nullptr) return;
  const TDataSetState state = State();
  switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc: break;
    default: throw EZDRException::CreateFmt(10007, "Dataset not in edit or insert mode");
  }
  // While a search key is being filled, a value is accepted only for a field of the current index.
  // If the index reports no fields, that membership test is skipped.
  if (state == dsSetKey && (Field->FieldNo() < 0 || (IndexFieldCount() > 0 && !GetIsIndexField(Field))))
    DatabaseErrorFmt("Field %s is not in the current index", {Field->DisplayName()}, this);
  TZDRCursor& cursor = RequireCursor(10051);
  TRecordBuffer record = GetActiveRecordBuffer();
  if (record == nullptr) throw NilPointer(10051);
  // Tells InternalPost and InternalAddRecord that event values read earlier are out of date.
  // FillEventValues clears it again.
  ValuesModified = true;
  if (Field->FieldNo() <= 0) {
    const Integer offset = Field->Offset();
    const Integer size = Field->DataSize();
    if (offset < 0 || size < 0 || offset + 1 + size > CalcFieldsSize()) RaiseFieldCopy(Field, offset, size);
    Byte* area = record + DataEnd() + EditBufferExtraSize + offset;
    // The flag byte alone decides whether a calculated field has a value. Setting null leaves the
    // old bytes in place, and GetFieldData stops at the flag before it looks at them.
    area[0] = Buffer != nullptr ? 255 : 0;
    if (Buffer != nullptr) {
      if (IsTextFrameworkType(Field->DataType())) {
        const Byte advanced = IsWideFrameworkType(Field->DataType()) ? aftWideVarchar : aftVarchar;
        const Integer terminator = IsWideFrameworkType(Field->DataType()) ? 2 : 1;
        // The limit leaves room for the terminator written after the text: a wide field of 22
        // bytes may hold 20 bytes of text and 2 of terminator, so the write stays within the size
        // checked above.
        const Integer length = DataTypeTextLength(Buffer, advanced, size - terminator);
        std::memcpy(area + 1, Buffer, static_cast<size_t>(length));
        std::memset(area + 1 + length, 0, static_cast<size_t>(terminator));
      } else {
        std::memcpy(area + 1, Buffer, static_cast<size_t>(size));
      }
    }
  } else {
    // Runs before anything is stored, so a value rejected with an exception leaves the one in the
    // record as it was.
    Field->Validate(Buffer);
    const Integer no = Field->FieldNo() - 1;
    const Byte type = AdvancedType(Field);
    const TZDRFieldDef* def = VisibleDefs(cursor).GetFieldDef(no);
    if (Buffer == nullptr) {
      cursor.SetFieldData(no, nullptr, record);
    } else {
      // Starts out zeroed, so a framework value shorter than the engine field is padded with
      // zeros: 4 bytes copied into an 8-byte field leave the other 4 zero. The minimum size
      // matches the scratch buffer in GetFieldData.
      std::vector<Byte> raw(static_cast<size_t>(std::max(def->BufferSize, 16)) + 2, 0);
      const Integer size = Field->DataSize();
      switch (type) {
        case aftDate: {
          // Takes the day shift off again: 738886 gives 45292, which NativeDateTimeConvert turns
          // into the engine's date integer.
          const Double dt = LoadInt32(Buffer) - DateDelta;
          NativeDateTimeConvert(Field, &dt, true, raw.data());
          break;
        }
        case aftTime: {
          // MSecsPerDay is a double, so this is a floating-point division: 64800000 gives 0.75 and
          // not 0.
          const Double dt = LoadInt32(Buffer) / MSecsPerDay;
          NativeDateTimeConvert(Field, &dt, true, raw.data());
          break;
        }
        case aftDateTime: {
          const Double dt = LoadDouble(Buffer) / MSecsPerDay - DateDelta;
          NativeDateTimeConvert(Field, &dt, true, raw.data());
          break;
        }
        case aftTimeStamp:
          // DataConvert has made the engine's time stamp already.
          std::memcpy(raw.data(), Buffer, sizeof(TZDRTimeStamp));
          break;
        case aftSingle: {
          // Through the shortest text of the double, so that 0.1 stays 0.1
          // rather than the single nearest to the double's binary value.
          const Double value = LoadDouble(Buffer);
          Double shortest = value;
          if (!TryStrToFloat(FloatToStr(value), shortest)) shortest = value;
          const Single v = static_cast<Single>(shortest);
          std::memcpy(raw.data(), &v, sizeof v);
          break;
        }
        case aftExtended: StoreExtended(raw.data(), static_cast<Extended>(LoadDouble(Buffer))); break;
        default:
          if (IsNarrowInteger(type) && (size == 2 || size == 4 || size == 8)) {
            StoreInteger(raw.data(), type, LoadFrameworkInteger(Buffer, size));
          } else {
            if (size < 0) RaiseFieldCopy(Field, 0, size);
            std::memcpy(raw.data(), Buffer, static_cast<size_t>(std::min(size, def->BufferSize)));
          }
          break;
      }
      cursor.SetFieldData(no, raw.data(), record);
    }
  }
  // No change event is raised while calculated fields, filters or new-value access are being
  // served. The other writable states raise it, including key entry and internal calculation.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

// ---- BLOBs and wide memos ----------------------------------------------------------

std::unique_ptr<TStream> TZDRDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  if (Mode != bmRead && FReadOnly) throw EZDRException::CreateFmt(10107, "Dataset is in read only mode");
  auto stream = std::make_unique<TZDRBlobStream>(Field, Mode);
  // Set only after the stream exists, so a failed open does not mark the values as changed. Merely
  // opening for writing counts as a change, whether or not anything is written afterwards.
  if (Mode != bmRead) ValuesModified = true;
  return stream;
}

// Closes by field alone, where the overload below closes one given stream. Both first point the
// cursor at the active record, since it may have been left at another buffer by an earlier read.
void TZDRDataSet::CloseBlob(TField* Field) {
  TZDRCursor& cursor = RequireCursor(10108);
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  cursor.CloseBLOB(Field->FieldNo() - 1);
}

void TZDRDataSet::CloseBlob(TField* Field, TStream* Stream) {
  TZDRCursor& cursor = RequireCursor(10108);
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  cursor.CloseBLOBStream(Field->FieldNo() - 1, Stream);
}

// Expects the cursor's current buffer to be set already, as the TZDRBlobStream constructor does.
// The stream returned is closed through CloseBlob and must not be deleted by the caller.
TStream* TZDRDataSet::OpenDataSetBlob(TField* Field, TBlobStreamMode Mode) {
  TZDRCursor& cursor = RequireCursor(10108);
  if (Mode != bmRead && State() != dsInsert && State() != dsEdit)
    throw EZDRException::CreateFmt(10111, "Dataset not in edit or insert mode");
  // Reading passes 1, writing 0 and the remaining mode 2. The first argument of OpenBLOB is 1
  // while inserting or when there is no current buffer, and 0 otherwise; GetFieldVariant picks its
  // mode by the same rule.
  const Byte access = Mode == bmRead ? 1 : Mode == bmWrite ? 0 : 2;
  if (cursor.CurrentRecordBuffer != nullptr) {
    cursor.CurrentRecordID = ReadRecordID(cursor.CurrentRecordBuffer + DataEnd());
    return cursor.OpenBLOB(State() == dsInsert ? 1 : 0, Field->FieldNo() - 1, access);
  }
  return cursor.OpenBLOB(1, Field->FieldNo() - 1, access);
}

bool TZDRDataSet::IsWideMemoField(TField* Field) {
  if (FCursor == nullptr) throw NilPointer(11233);
  const TZDRFieldDefs& defs = VisibleDefs(*FCursor);
  const Integer no = Field->FieldNo() - 1;
  if (no < 0 || no >= defs.Count())
    throw EZDRException::CreateFmt(11234, "Invalid field number - FieldNo = %d, FieldCount = %d", Field->FieldNo(),
                                   defs.Count());
  return defs.GetFieldDef(no)->FieldType == aftWideMemo;
}

WideString TZDRDataSet::GetWideMemoText(TField* Field) {
  if (!IsWideMemoField(Field)) DatabaseErrorFmt("Field %s is not a wide memo field", {Field->FieldName()}, this);
  std::unique_ptr<TStream> stream;
  try {
    stream = CreateBlobStream(Field, bmRead);
  } catch (const std::exception&) {
    // A stream that cannot be opened reads as empty text, so callers cannot tell it from an empty
    // memo. Only a failed open is treated this way; errors while reading still propagate.
    return WideString();
  }
  const Int64 size = stream->Size();
  if (size <= 0) return WideString();
  // Stream reads take a 32-bit count. This bound keeps the cast further down from overflowing.
  if (size > 0x7FFFFFF0) throw EZDRException::CreateFmt(60733, "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d", Field->FieldNo(), 0, -1);
  std::vector<Byte> bytes(static_cast<size_t>(size));
  stream->SetPosition(0);
  const Integer read = stream->Read(bytes.data(), static_cast<Integer>(size));
  // A short read shrinks the buffer to what really arrived, and a negative count is treated as
  // nothing read. The test for an odd length below therefore looks at the actual bytes.
  bytes.resize(static_cast<size_t>(std::max(read, 0)));
  // Every writer stores UTF-16; only an odd count can be single-byte text.
  if (bytes.size() % 2 != 0) {
    AnsiString text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    text = text.substr(0, text.find('\0'));
    return AnsiToWide(text);
  }
  WideString text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), bytes.size());
  // Stops at the first terminator; when there is none, find returns npos and the whole text is
  // kept. Ten bytes give five units, and a zero in the fourth leaves three characters.
  return text.substr(0, text.find(u'\0'));
}

void TZDRDataSet::SetWideMemoText(TField* Field, const WideString& Text) {
  if (!IsWideMemoField(Field)) DatabaseErrorFmt("Field %s is not a wide memo field", {Field->FieldName()}, this);
  if (Text.empty()) {
    // Empty text makes the field null instead of storing an empty BLOB.
    Field->Clear();
    return;
  }
  std::unique_ptr<TStream> stream = CreateBlobStream(Field, bmWrite);
  // Opening with bmWrite has already cut the old content to nothing, so a shorter text leaves no
  // tail behind. Three characters are stored as 6 bytes with no terminator. The change event is
  // raised when the stream is destroyed at the end of the method.
  stream->WriteBuffer(Text.data(), static_cast<Integer>(Text.size() * 2));
}

// Reads one field of the active record into an engine value. Index counts either the table's
// fields or the visible ones, depending on TableNumbering. It also moves the cursor's current
// buffer, which callers in the middle of a cursor operation have to allow for.
void TZDRDataSet::GetFieldVariant(TZDRVariant& Value, Integer Index, bool CopyData, bool TableNumbering) {
  TZDRCursor& cursor = RequireCursor(10315);
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  const TZDRFieldDefs& defs = TableNumbering ? *cursor.FieldDefs : VisibleDefs(cursor);
  if (Index >= 0 && Index < defs.Count() && IsBLOBAdvancedType(defs.GetFieldDef(Index)->FieldType) &&
      Index < Fields().Count()) {
    // Read as the field's read stream shows it, but straight into the
    // value: no stream is opened, and the streams open on the field stay.
    Byte mode = 1;
    if (cursor.CurrentRecordBuffer != nullptr) {
      cursor.CurrentRecordID = ReadRecordID(cursor.CurrentRecordBuffer + DataEnd());
      mode = State() == dsInsert ? 1 : 0;
    }
    cursor.ReadBLOBInto(Value, mode, Fields()[Index]->FieldNo() - 1, defs.GetFieldDef(Index)->DataType, 0);
    return;
  }
  cursor.GetFieldValue(Value, Index, TableNumbering, CopyData);
}

// Works out where a plain field lies in the record buffer, so that FieldBytes can return its bytes
// without copying. It returns false for BLOBs, for fields without a size and for numbers out of
// range, and leaves Place untouched in those cases.
bool TZDRDataSet::LocateField(Integer Index, TZDRFieldPlace& Place) const {
  if (FCursor == nullptr || !FCursor->FieldDefs) return false;
  const TZDRCursor& cursor = *FCursor;
  // The field numbers as the cursor's own reads map them.
  const TZDRFieldDefs* visible = cursor.ProjectionDefs ? cursor.ProjectionDefs.get() : cursor.FieldDefs.get();
  if (Index < 0 || Index >= visible->Count()) return false;
  // A visible number is mapped to the table's: if projection entry 0 has SourceFieldNo 3, the
  // offset, size and type below come from table definition 3, because the record buffer is laid
  // out by the table.
  const Integer no = cursor.ProjectionDefs ? visible->GetFieldDef(Index)->SourceFieldNo : Index;
  if (no < 0 || no >= cursor.FieldDefs->Count()) return false;
  const TZDRFieldDef* def = cursor.FieldDefs->GetFieldDef(no);
  if (IsBLOBAdvancedType(visible->GetFieldDef(Index)->FieldType) || IsBLOBFieldType(def->DataType) ||
      def->BufferSize <= 0)
    return false;
  Place.Index = Index;
  Place.TableFieldNo = no;
  Place.Offset = def->BufferOffset;
  Place.Size = def->BufferSize;
  Place.DataType = def->DataType;
  // Both definition pointers are remembered so that FieldBytes can notice when the cursor has
  // since got other definitions and this place no longer holds.
  Place.Defs = cursor.FieldDefs.get();
  Place.VisibleDefs = visible;
  return true;
}

const Byte* TZDRDataSet::FieldBytes(TZDRFieldPlace& Place) {
  TZDRCursor& cursor = RequireCursor(10315);
  const TZDRFieldDefs* visible = cursor.ProjectionDefs ? cursor.ProjectionDefs.get() : cursor.FieldDefs.get();
  // The stored offset is only good for the definitions it was computed from. If either set has
  // been replaced, the place is located anew and updated for the caller; if that fails, the read
  // is refused rather than made at a stale offset.
  if ((cursor.FieldDefs.get() != Place.Defs || visible != Place.VisibleDefs) && !LocateField(Place.Index, Place))
    throw EZDRException::CreateFmt(10315, "Field %d cannot be read in place", Place.Index);
  TRecordBuffer buffer = GetActiveRecordBuffer();
  cursor.CurrentRecordBuffer = buffer;
  if (buffer == nullptr || IsRecordFieldNull(Place.TableFieldNo, buffer)) return nullptr;
  // A field every read fills is in the record whether it was read whole or
  // in part; only another one may have to be read first.
  const std::vector<Byte>& read = cursor.ReadFields;
  if (!read.empty() && !(static_cast<Integer>(read.size()) == cursor.FieldDefs->Count() &&
                         read[static_cast<size_t>(Place.TableFieldNo)] == 1))
    cursor.EnsureFieldRead(Place.TableFieldNo, buffer);
  // Points into the active record buffer itself, so the bytes are to be used before that buffer is
  // refilled or the dataset moves on. Null was returned above for a null field or no record.
  return buffer + Place.Offset;
}

void TZDRDataSet::SetFieldVariant(const TZDRVariant& Value, Integer Index, bool TableNumbering) {
  TZDRCursor& cursor = RequireCursor(10316);
  cursor.CurrentRecordBuffer = GetActiveRecordBuffer();
  const TZDRFieldDefs& defs = TableNumbering ? *cursor.FieldDefs : VisibleDefs(cursor);
  if (!Value.IsNull() && Index >= 0 && Index < defs.Count() &&
      IsBLOBAdvancedType(defs.GetFieldDef(Index)->FieldType) && Index < Fields().Count()) {
    const Byte fieldType = defs.GetFieldDef(Index)->FieldType;
    TField* field = Fields()[Index];
    // These two own converted text that bytes may point into, so they are declared outside the
    // branches and must live until the write at the end is done.
    WideString wide;
    AnsiString ansi;
    const void* bytes = Value.Data();
    Integer size = Value.DataSize();
    if (Value.IsStringType() && !Value.IsBLOBType()) {
      if (Value.DataType() == dtWideString && std::endian::native == std::endian::little) {
        // The stored form already: the text up to its terminator goes as it
        // lies, without a copy.
        bytes = Value.Data();
        size = 2 * WideTextUnits(Value.Data(), Value.DataSize());
      } else if (fieldType == aftWideMemo || Value.IsWideType()) {
        // A wide memo holds UTF-16 only: single-byte text is widened first.
        wide = Value.GetAsWideString();
        bytes = wide.data();
        size = static_cast<Integer>(wide.size() * 2);
      } else {
        ansi = Value.GetAsString();
        bytes = ansi.data();
        size = static_cast<Integer>(ansi.size());
      }
    } else if (fieldType == aftWideMemo && Value.DataType() == dtMemo) {
      wide = AnsiToWide(Value.GetAsString());
      bytes = wide.data();
      size = static_cast<Integer>(wide.size() * 2);
    }
    // An uncompressed value goes into the record buffer as the write stream
    // would store it, with that stream's checks, but without one; other
    // streams open on the field stay open.
    if (size > 0 && cursor.CurrentRecordBuffer != nullptr) {
      if (ReadOnly()) throw EZDRException::CreateFmt(10106, "Dataset is in read only mode");
      if (State() != dsInsert && State() != dsEdit)
        throw EZDRException::CreateFmt(10111, "Dataset not in edit or insert mode");
      cursor.CurrentRecordID = ReadRecordID(cursor.CurrentRecordBuffer + DataEnd());
      // A false result means the cursor did not take the value this way, and control falls through
      // to the ordinary write stream with the same bytes.
      if (cursor.WriteBLOBValue(field->FieldNo() - 1, bytes, size)) {
        // Told as the write stream tells it when it closes.
        try {
          SetModified(true);
          DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field));
        } catch (...) {
          InternalHandleException();
        }
        return;
      }
    }
    TZDRBlobStream stream(field, bmWrite);
    stream.WriteBuffer(bytes, size);
    return;
  }
  cursor.SetFieldValue(Value, Index, TableNumbering, cursor.CurrentRecordBuffer);
}

// ---- the dataset's BLOB stream --------------------------------------------------------

TZDRBlobStream::TZDRBlobStream(TField* Field, TBlobStreamMode Mode) : FField(Field) {
  TDataSet* owner = Field != nullptr ? Field->DataSet() : nullptr;
  auto* dataSet = dynamic_cast<TZDRDataSet*>(owner);
  if (Mode != bmRead && dataSet != nullptr && dataSet->ReadOnly())
    throw EZDRException::CreateFmt(10106, "Dataset is in read only mode");
  if (dataSet == nullptr)
    throw EZDRException::CreateFmt(11633, "The dataset object is not TZDRdataset compatible");
  FDataSet = dataSet;
  TZDRCursor& cursor = dataSet->RequireCursor(10108);
  // Must come before OpenDataSetBlob, which takes the record ID from the cursor's current buffer.
  cursor.CurrentRecordBuffer = dataSet->GetActiveRecordBuffer();
  FStream = dataSet->OpenDataSetBlob(Field, Mode);
  if (FStream == nullptr) throw NilPointer(10108);
  if (auto* engine = dynamic_cast<TZDRStream*>(FStream)) {
    BlockSize = engine->BlockSize;
    // Starts clean, so that the flag seen by the destructor reflects what was done through this
    // object. Write and SetSize raise it.
    engine->Modified = false;
  }
  if (Mode == bmWrite) FStream->SetSize(0);
}

TZDRBlobStream::~TZDRBlobStream() {
  auto* engine = dynamic_cast<TZDRStream*>(FStream);
  // Read before the close, because the engine stream may no longer exist once CloseBlob has run.
  const bool modified = engine != nullptr && engine->Modified;
  try {
    // Only this stream: another one open on the field is its holder's.
    FDataSet->CloseBlob(FField, FStream);
  } catch (...) {
    // Exceptions must not leave a destructor, so they go to the application's handler. A failed
    // close still lets the change notification below run.
    FDataSet->InternalHandleException();
  }
  if (!modified) return;
  try {
    FDataSet->SetModified(true);
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
  } catch (...) {
    FDataSet->InternalHandleException();
  }
}

Integer TZDRBlobStream::Read(void* Buffer, Integer Count) { return FStream->Read(Buffer, Count); }

Integer TZDRBlobStream::Write(const void* Buffer, Integer Count) {
  const Integer written = FStream->Write(Buffer, Count);
  // Only bytes that were really written count as a change; a write that stores nothing raises no
  // event when the stream closes.
  if (written > 0)
    if (auto* engine = dynamic_cast<TZDRStream*>(FStream)) engine->Modified = true;
  return written;
}

Int64 TZDRBlobStream::Seek(Int64 Offset, Word Origin) { return FStream->Seek(Offset, Origin); }

void TZDRBlobStream::SetSize(Int64 NewSize) {
  FStream->SetSize(NewSize);
  // The change is recorded only if the stream really took the new size, so a refused resize does
  // not mark the field as modified.
  if (FStream->Size() == NewSize)
    if (auto* engine = dynamic_cast<TZDRStream*>(FStream)) engine->Modified = true;
}

Int64 TZDRBlobStream::GetSize() { return FStream->Size(); }
