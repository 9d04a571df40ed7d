/*
 * Opens an engine table as a dataset, creates and alters the table and its indexes, and handles
 * key search, ranges and master-detail links. Definitions pass through the converters into the
 * engine's lists, which are then handed to a cursor. Table operations need the dataset closed and
 * run on a short-lived cursor; index operations use the open cursor if there is one. Searches and
 * ranges share numbered key buffers: 0 is the search key, 1 and 2 the range being set, 3 and 4 the
 * range the cursor last received, 5 the copy that Cancel brings back.
 */
#include "engine/components/ZDRTable.h"

#include "engine/components/Session.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalSession.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"

#include <cstring>

#include "engine/components/EngineCursor.h"

namespace {

// Builds the exception and leaves the throw to the caller. Code tells the places apart: 10916 is
// the open, 10919 CreateTable.
EZDRException NoCursor(Integer Code) { return EZDRException::CreateFmt(Code, "Error - cannot create cursor"); }
// The key information behind a key buffer's record image.
constexpr Integer KeyExclusiveOffset = 1;

}  // namespace

// The handlers capture this, which holds because the table owns the link.
TZDRTable::TZDRTable(TComponent* AOwner) : TZDRDataSet(AOwner), FMasterLink(std::make_unique<TMasterDataLink>(this)) {
  FMasterLink->OnMasterChange = [this](TObject* Sender) { MasterChanged(Sender); };
  FMasterLink->OnMasterDisable = [this](TObject* Sender) { MasterDisabled(Sender); };
}

TZDRTable::~TZDRTable() {
  try {
    // Closed here, while the object is still a TZDRTable: virtual calls from a base destructor no
    // longer reach the overrides of this class. An exception must not leave a destructor, so a
    // failing close is swallowed.
    SetActive(false);
  } catch (...) {
  }
}

// ---- properties -----------------------------------------------------------------

void TZDRTable::SetTableName(const WideString& Value) {
  // During loading the name is stored without the inactive check and without an event.
  if (ComponentState().Contains(csLoading)) {
    FTableName = Value;
    return;
  }
  // Tested before CheckInactive, so assigning the name it already has is no error on an open
  // table.
  if (Value == FTableName) return;
  CheckInactive();
  FTableName = Value;
  // DataEvent marks the index definitions as stale on this event, since they belonged to the old
  // name.
  DataEvent(dePropertyChange, 0);
}

// Shares FIndexSpec with SetIndexFieldNames, so setting either property replaces the other.
void TZDRTable::SetIndexName(const WideString& Value) { SetIndex(Value, false); }

// An empty list is stored with ByFields false, the same state as an empty index name; clearing
// either property therefore means no chosen index.
void TZDRTable::SetIndexFieldNames(const WideString& Value) { SetIndex(Value, !Value.empty()); }

// An open cursor is proof enough. Otherwise the bound database is asked, or one is opened for this
// question alone and closed again whether the question succeeds or throws.
bool TZDRTable::Exists() {
  if (FCursor != nullptr) return true;
  if (FTableName.empty()) return false;
  if (TZDRDatabase* bound = Database()) return bound->TableExists(FTableName);
  TZDRDatabase* database = OpenDatabase();
  if (database == nullptr) return false;
  bool result = false;
  try {
    result = database->TableExists(FTableName);
  } catch (...) {
    database->Session()->CloseDatabase(database);
    throw;
  }
  database->Session()->CloseDatabase(database);
  return result;
}

// True only while the table is closed and the database has no table of that name, so a real table
// called "Tables" is not taken for the system one.
bool TZDRTable::IsSystemTablesTable() {
  return !Active() && !Exists() && ZDRWideUpperCase(FTableName) == u"TABLES";
}

// True asks the caller to stop. Without a handler the answer stays false.
bool TZDRTable::DoProgress(Double Progress, TZDRTableOperation Operation) {
  bool abort = false;
  if (OnProgress) OnProgress(this, Progress, Operation, abort);
  return abort;
}

// ---- index choice ------------------------------------------------------------------

WideString TZDRTable::ResolveIndexName(const WideString& Spec, bool ByFields) {
  // An empty result means that no index was chosen; CreateCursor then leaves the cursor's order
  // alone.
  if (Spec.empty()) return {};
  // Clearing the flag makes Update read the indexes again through UpdateIndexDefs, even if a list
  // is already there.
  IndexDefs().SetUpdated(false);
  IndexDefs().Update();
  // A name is passed on as given; whether such an index exists is not checked here.
  if (!ByFields) return Spec;
  return AnsiToWide(IndexDefs().FindIndexForFields(WideToAnsi(Spec))->Name());
}

// On a closed table this merely stores the choice, which CreateCursor resolves at the next open.
// On an open one the cursor switches first and the choice is stored afterwards, so a failing
// switch leaves the old FIndexSpec in place.
void TZDRTable::SetIndex(const WideString& Spec, bool ByFields) {
  if (Active()) CheckBrowseMode();
  if (Spec == FIndexSpec && ByFields == FIndexByFields) return;
  if (Active()) {
    SwitchToIndex(ResolveIndexName(Spec, ByFields));
    // The master's key values must be laid onto the fields of the new index, so the link range is
    // built again after the switch.
    CheckMasterRange();
  }
  FIndexSpec = Spec;
  FIndexByFields = ByFields;
  // The rows in the buffers still follow the old order until they are read again.
  if (Active()) Resync({});
}

// ---- cursor ---------------------------------------------------------------------------

void TZDRTable::CheckTableName() {
  // A temporary table may be unnamed: CreateTable takes its name from the cursor.
  if (FTableName.empty() && !Temporary()) DatabaseError("Missing TableName property", this);
}

std::unique_ptr<TZDRLocalCursor> TZDRTable::NewCursor() {
  if (Database() == nullptr) throw EZDRException::CreateFmt(10915, "Nil pointer occured");
  auto cursor = std::make_unique<TZDRLocalCursor>();
  cursor->Repairing = RepairMode();
  return cursor;
}

// Adds a definition for each data field that has none yet, so repeated calls add nothing twice.
// Calculated and lookup fields are passed over, as they have no column in the table.
void TZDRTable::AddPersistentFieldDefs() {
  for (Integer i = 0; i < Fields().Count(); ++i) {
    TField* field = Fields()[i];
    if (field->FieldKind() != fkData || FieldDefs().IndexOf(field->FieldName()) >= 0) continue;
    FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
  }
}

std::unique_ptr<TZDRLocalCursor> TZDRTable::OpenTableCursor() {
  std::unique_ptr<TZDRLocalCursor> cursor = NewCursor();
  if (cursor == nullptr) throw NoCursor(10916);
  cursor->Session = GetLocalSession();
  cursor->TableName = FTableName;
  cursor->Exclusive = FExclusive;
  cursor->ReadOnly = ReadOnly();
  cursor->InMemory = InMemory();
  cursor->MemoryTableAllocBy = FMemoryTableAllocBy;
  cursor->Temporary = Temporary();
  // Must precede the conversion below, or columns known only from the field objects would be
  // absent from the engine's list.
  AddPersistentFieldDefs();
  if (FieldDefs().Count() > 0) FieldDefsToEngineFieldDefs(FieldDefs(), EngineFieldDefs());
  if (IndexDefs().Count() > 0) IndexDefsToEngineIndexDefs(IndexDefs(), EngineIndexDefs(), FieldDefs(), AdvFieldDefs());
  cursor->OpenTable(&EngineFieldDefs(), &EngineIndexDefs(), &ConstraintDefs());
  // The engine may open a table read-only whatever was asked.
  SetReadOnly(cursor->ReadOnly);
  FComment = cursor->Description;
  return cursor;
}

std::unique_ptr<TZDRCursor> TZDRTable::CreateCursor() {
  CheckTableName();
  std::unique_ptr<TZDRLocalCursor> cursor = OpenTableCursor();
  // The index list comes from this cursor, not from a second one that an
  // exclusive open would refuse.
  FOpeningCursor = cursor.get();
  WideString index;
  try {
    // The refresh inside ends in UpdateIndexDefs, where FCursor is still null and FOpeningCursor
    // takes its place.
    index = ResolveIndexName(FIndexSpec, FIndexByFields);
  } catch (...) {
    // The cursor is destroyed as the exception leaves, so the raw pointer has to be cleared first.
    FOpeningCursor = nullptr;
    throw;
  }
  FOpeningCursor = nullptr;
  if (!index.empty()) cursor->SetIndexName(index);
  return cursor;
}

void TZDRTable::ReadStructure() {
  std::unique_ptr<TZDRLocalCursor> cursor = OpenTableCursor();
  InitDefsFromCursor(*cursor);
}

void TZDRTable::UpdateIndexDefs() {
  // An open cursor knows the indexes added or deleted since the open.
  if (TZDRCursor* cursor = FCursor != nullptr ? FCursor.get() : FOpeningCursor) {
    InitIndexDefsFromCursor(*cursor);
    return;
  }
  // Without any cursor the structure is read through a temporary one. The flag is dropped on both
  // ways out.
  SetDBFlag(dbfIndexOperation, true);
  try {
    ReadStructure();
  } catch (...) {
    SetDBFlag(dbfIndexOperation, false);
    throw;
  }
  SetDBFlag(dbfIndexOperation, false);
}

void TZDRTable::DataEvent(TDataEvent Event, NativeInt Info) {
  if (Event == dePropertyChange) IndexDefs().SetUpdated(false);
  TZDRDataSet::DataEvent(Event, Info);
}

void TZDRTable::DefChanged(TObject*) { SetStoreDefs(true); }

// ---- table operations -------------------------------------------------------------------

void TZDRTable::CheckDatabaseWritable() const {
  // A table with no database bound passes. That is why the operations ask again inside Work, which
  // runs after NewCursor has made sure of a database.
  if (Database() != nullptr && Database()->ReadOnly()) DatabaseError("Error - database is in read only mode", this);
}

// Runs Work on a cursor made for this one operation. The cursor is destroyed before the flag is
// cleared, both on success and on an exception, which is passed on.
void TZDRTable::RunTableOperation(Integer NoCursorCode, const std::function<void(TZDRLocalCursor&)>& Work) {
  SetDBFlag(dbfTableOperation, true);
  try {
    std::unique_ptr<TZDRLocalCursor> cursor = NewCursor();
    if (cursor == nullptr) throw NoCursor(NoCursorCode);
    PrepareOperationCursor(*cursor);
    Work(*cursor);
  } catch (...) {
    SetDBFlag(dbfTableOperation, false);
    throw;
  }
  SetDBFlag(dbfTableOperation, false);
}

void TZDRTable::CreateTable() {
  CheckInactive();
  CheckTableName();
  RunTableOperation(10919, [&](TZDRLocalCursor& cursor) {
    CheckDatabaseWritable();
    cursor.Importing = true;
    cursor.Description = FComment;
    cursor.MemoryTableAllocBy = FMemoryTableAllocBy;
    AddPersistentFieldDefs();
    // The advanced list leads when it holds anything: FieldDefs are then rewritten from it. Only
    // when it is empty is it built from FieldDefs, with defaults for what the framework cannot
    // say.
    if (AdvFieldDefs().GetCount() == 0) {
      FieldDefsToAdvFieldDefs(FieldDefs(), AdvFieldDefs());
    } else {
      TDefCollection::TInternalUpdate update(FieldDefs());
      AdvFieldDefsToFieldDefs(AdvFieldDefs(), FieldDefs());
    }
    // Indexes are converted before the fields, because AdvFieldDefsToEngineDefs reads
    // EngineIndexDefs to make the primary-key and unique constraints.
    if (IndexDefs().Count() > 0)
      IndexDefsToEngineIndexDefs(IndexDefs(), EngineIndexDefs(), FieldDefs(), AdvFieldDefs());
    AdvFieldDefsToEngineDefs(AdvFieldDefs(), EngineFieldDefs(), EngineIndexDefs(), Temporary(), ConstraintDefs());
    // Appends to the list, so it has to follow the converter above, which replaces the list's
    // content.
    ForeignKeyDefsToConstraints(ForeignKeyDefs(), ConstraintDefs());
    cursor.CreateTable(&EngineFieldDefs(), &EngineIndexDefs(), &ConstraintDefs());
    // Keeps the name the cursor ended up with, so that a later open asks for the same temporary
    // table.
    if (Temporary()) FTableName = cursor.TableName;
  });
}

void TZDRTable::DeleteTable(bool Force) {
  CheckInactive();
  CheckTableName();
  RunTableOperation(10920, [&](TZDRLocalCursor& cursor) {
    CheckDatabaseWritable();
    cursor.DeleteTable(Force);
  });
}

void TZDRTable::EmptyTable() {
  CheckInactive();
  RunTableOperation(10921, [&](TZDRLocalCursor& cursor) {
    CheckDatabaseWritable();
    cursor.EmptyTable();
  });
}

void TZDRTable::RenameTable(const WideString& NewName) {
  CheckInactive();
  // Catches a read-only database that is already bound before a cursor is made; the check inside
  // Work covers one bound only by the operation.
  CheckDatabaseWritable();
  RunTableOperation(10922, [&](TZDRLocalCursor& cursor) {
    CheckDatabaseWritable();
    cursor.RenameTable(NewName);
    // Reached only if the engine's rename did not throw. The member is written directly, so no
    // property-change event is sent.
    FTableName = NewName;
  });
}

void TZDRTable::RenameField(const WideString& OldName, const WideString& NewName) {
  CheckInactive();
  RunTableOperation(10959, [&](TZDRLocalCursor& cursor) { cursor.RenameField(OldName, NewName); });
}

// ---- index changes ----------------------------------------------------------------------

void TZDRTable::RunIndexOperation(Integer SharedCode, const std::function<void(TZDRCursor&)>& Work) {
  // Done before the flag and FExclusive change; AddIndex looks its columns up in these
  // definitions.
  FieldDefs().Update();
  SetDBFlag(dbfIndexOperation, true);
  // OpenTableCursor reads FExclusive, so a closed table sets it for its own cursor and puts the
  // user's value back afterwards.
  const bool wasExclusive = FExclusive;
  std::unique_ptr<TZDRLocalCursor> own;
  // Runs on success and on failure. It closes just the cursor opened here; the dataset's own
  // cursor stays open.
  auto restore = [&] {
    if (own != nullptr) own->CloseTable();
    own.reset();
    FExclusive = wasExclusive;
    SetDBFlag(dbfIndexOperation, false);
  };
  try {
    TZDRCursor* cursor = FCursor.get();
    if (cursor != nullptr) {
      // Settles a pending edit before the indexes under the open cursor change.
      CheckBrowseMode();
      CursorPosChanged();
      // In-memory and temporary tables are exempt. Any other open table must have been opened
      // exclusively: with Exclusive false, AddIndex fails with 11617 and DeleteIndex with 11618.
      if (!cursor->IsInMemoryTable() && !cursor->IsTemporaryTable() && !cursor->Exclusive)
        throw EZDRException::CreateFmt(SharedCode, u"Error - table '%s' is not opened in exclusive mode", FTableName);
    } else {
      FExclusive = true;
      own = OpenTableCursor();
      cursor = own.get();
    }
    Work(*cursor);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // The framework's view of the indexes is read again when next asked.
  IndexDefs().SetUpdated(false);
}

void TZDRTable::AddIndex(const WideString& Name, const WideString& Fields, const WideString& CaseInsFields,
                         const WideString& DescFields, TIndexOptions Options) {
  RunIndexOperation(11617, [&](TZDRCursor& cursor) {
    // Tested ahead of BuildIndexDef, which would report the same two cases as 20048 and 20049.
    if (Name.empty()) throw EZDRException::CreateFmt(20046, "Invalid index name '%s'", "");
    if (Fields.empty()) throw EZDRException::CreateFmt(20047, "Cannot find index field '%s'", "");
    TZDRIndexDef index;
    BuildIndexDef(index, Name, Fields, AdvFieldDefs(), FieldDefs(), CaseInsFields, DescFields, Options);
    cursor.AddIndex(&index);
  });
}

void TZDRTable::DeleteIndex(const WideString& Name) {
  RunIndexOperation(11618, [&](TZDRCursor& cursor) { cursor.DeleteIndex(Name); });
}

// ---- auto-increment ----------------------------------------------------------------------

Int64 TZDRTable::LastAutoincValue(const AnsiString& FieldName) {
  return GetLastAutoincValue(FieldByName(FieldName)->Index());
}

Int64 TZDRTable::GetLastAutoincValue(Integer FieldIndex) {
  // A closed table answers -1 instead of raising; the setter below goes to CheckActive.
  if (FCursor == nullptr) return -1;
  return FCursor->GetLastAutoIncValue(FieldIndex);
}

void TZDRTable::SetLastAutoincValue(Integer FieldIndex, Int64 Value) {
  if (FCursor == nullptr) CheckActive();
  FCursor->SetAutoIncValue(FieldIndex, Value);
}

// ---- keys and ranges ----------------------------------------------------------------------

template <class TWork>
void TZDRTable::InSetKeyState(TWork&& Work) {
  // In dsSetKey, values assigned to fields go into the current key buffer instead of the record.
  // The earlier state returns even if Work throws, otherwise later assignments would still land in
  // the key.
  const TDataSetState saved = SetTempState(dsSetKey);
  try {
    Work();
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

// Starts the user's editing of key buffer Kind; Post or Cancel ends it through PostKeyBuffer.
void TZDRTable::SetKeyBuffer(Integer Kind, bool Clear) {
  if (FCursor == nullptr) throw NilPointer(10286);
  CheckBrowseMode();
  TRecordBuffer buffer = KeyBuffer(Kind);
  SetCurrentKeyBuffer(buffer);
  // Copied before the buffer is cleared, so that Cancel can bring back the key as it was.
  std::memcpy(KeyBuffer(5), buffer, static_cast<size_t>(FCursor->RecordIdBufferSize));
  if (Clear) InitKeyBuffer(buffer);
  SetState(dsSetKey);
  SetModified(KeyModified(buffer));
  DataEvent(deDataSetChange, 0);
}

void TZDRTable::SetKey() { SetKeyBuffer(0, true); }

void TZDRTable::SetRangeStart() { SetKeyBuffer(1, true); }

void TZDRTable::SetRangeEnd() { SetKeyBuffer(2, true); }

// Fills key buffer Kind by position: the first value goes to the first index field, and so on. Two
// values on a three-field index set the count to 2, so the third field takes no part. More values
// than index fields raise an error in GetIndexField.
void TZDRTable::SetKeyFields(Integer Kind, const std::vector<Variant>& Values) {
  if (FCursor == nullptr) throw NilPointer(10289);
  if (!IsIndexActive()) DatabaseError("No index currently active", this);
  InSetKeyState([&] {
        TRecordBuffer buffer = KeyBuffer(Kind);
        SetCurrentKeyBuffer(buffer);
        InitKeyBuffer(buffer);
        for (Integer i = 0; i < static_cast<Integer>(Values.size()); ++i)
          GetIndexField(i)->SetValue(Values[static_cast<size_t>(i)]);
        SetKeyFieldCount(buffer, static_cast<Integer>(Values.size()));
        SetKeyModified(buffer, Modified());
  });
}

void TZDRTable::PostKeyBuffer(bool Commit) {
  if (FCursor == nullptr) throw NilPointer(10288);
  // Linked controls hand over their pending input on this event, so it comes before the buffer is
  // marked or restored.
  DataEvent(deCheckBrowseMode, 0);
  if (Commit)
    SetKeyModified(CurrentKeyBuffer(), Modified());
  else
    std::memcpy(CurrentKeyBuffer(), KeyBuffer(5), static_cast<size_t>(FCursor->RecordIdBufferSize));
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

void TZDRTable::Post() {
  TZDRDataSet::Post();
  // Still dsSetKey after the base call means that a key, not a record, was being edited.
  if (State() == dsSetKey) PostKeyBuffer(true);
}

void TZDRTable::Cancel() {
  TZDRDataSet::Cancel();
  if (State() == dsSetKey) PostKeyBuffer(false);
}

// Leaves the values in key buffer 0, so a later GotoKey searches for them again.
bool TZDRTable::FindKey(const std::vector<Variant>& Values) {
  CheckBrowseMode();
  SetKeyFields(0, Values);
  return GotoKey();
}

bool TZDRTable::GotoKey() {
  if (FCursor == nullptr) throw NilPointer(10290);
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  TZDRCursor& cursor = *FCursor;
  TRecordBuffer key = KeyBuffer(0);
  cursor.SearchKey = key;
  // A count of 0 means that no number of fields was set, and the whole index key is used: on a
  // three-field index 0 becomes 3, while 2 stays 2.
  const Integer count = KeyFieldCount(key);
  cursor.SearchKeyInfo = TZDRKeyInfo{KeyModified(key), key[cursor.DataEnd + KeyExclusiveOffset] != 0,
                                     count == 0 ? IndexFieldCount() : count};
  const bool found = cursor.FindKey(1);
  // On a miss the rows are not read again and the after-scroll event does not fire, although the
  // before-scroll event already has.
  if (found) {
    Resync({rmExact, rmCenter});
    DoAfterScroll();
  }
  return found;
}

// Gathers the records whose leading index fields equal Values, without moving the dataset to them.
// The cursor must be a TZDRLocalCursor, or the cast throws std::bad_cast.
Int64 TZDRTable::CountKey(const std::vector<Variant>& Values, Int64 Limit, std::vector<TZDRRecordID>* Into) {
  if (FCursor == nullptr) throw NilPointer(10290);
  TZDRLocalCursor& cursor = dynamic_cast<TZDRLocalCursor&>(*FCursor);
  // Integers for integer fields (a posting's key) go straight into a key
  // buffer of their own: the look-ups of a search ask thousands of keys,
  // and the set-key state of the fields costs as much as the index's part.
  bool direct = !Values.empty() && static_cast<Integer>(Values.size()) <= IndexFieldCount() && State() == dsBrowse;
  // One value or field of another type sends the whole key down the slower path, where the fields
  // do the conversion.
  for (Integer i = 0; direct && i < static_cast<Integer>(Values.size()); ++i)
    direct = Values[static_cast<size_t>(i)].VType() == varInteger && GetIndexField(i)->DataType() == ftInteger;
  if (direct) {
    // Zeroed on each call, so nothing of the previous key remains in fields that this one does not
    // set.
    FKeyBuffer.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
    for (Integer i = 0; i < static_cast<Integer>(Values.size()); ++i) {
      const Integer value = Values[static_cast<size_t>(i)].AsInteger();
      // The map holds field numbers from 1 and the cursor counts from 0: field number 3 is written
      // as 2.
      cursor.SetFieldData(IndexFieldMap()[static_cast<size_t>(i)] - 1, &value, FKeyBuffer.data());
    }
    cursor.SearchKey = FKeyBuffer.data();
    return cursor.GatherKeyRecordIDs(static_cast<Integer>(Values.size()), Limit, Into);
  }
  CheckBrowseMode();
  // Overwrites key buffer 0, unlike the direct path, so a search key set earlier is lost.
  SetKeyFields(0, Values);
  TRecordBuffer key = KeyBuffer(0);
  cursor.SearchKey = key;
  const Integer count = KeyFieldCount(key);
  return cursor.GatherKeyRecordIDs(count == 0 ? IndexFieldCount() : count, Limit, Into);
}

// Reads into FReadBuffer, apart from the dataset's row buffers; RecordInteger then takes values
// from there. The buffer is zeroed first, so a failed read does not leave the previous record
// behind.
bool TZDRTable::ReadRecordByID(const TZDRRecordID& ID) {
  if (FCursor == nullptr) throw NilPointer(10290);
  TZDRLocalCursor& cursor = dynamic_cast<TZDRLocalCursor&>(*FCursor);
  FReadBuffer.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
  return cursor.ReadRecordByID(ID, FReadBuffer.data());
}

bool TZDRTable::RecordInteger(const TField& Field, Integer& Value) {
  if (FCursor == nullptr) throw NilPointer(10290);
  // Field numbers below 1 belong to fields without a column, such as calculated ones.
  if (Field.FieldNo() <= 0 || Field.DataType() != ftInteger)
    DatabaseErrorFmt("Field '%s' is no integer field of the table", {Field.FieldName()}, this);
  // Nothing has been read yet, or the buffer is too small for this cursor's records.
  if (FReadBuffer.size() < static_cast<size_t>(FCursor->RecordBufferSize)) return false;
  alignas(8) Byte raw[16] = {};
  // Value is left as the caller had it when the cursor yields no data.
  if (!FCursor->GetFieldData(Field.FieldNo() - 1, raw, FReadBuffer.data())) return false;
  std::memcpy(&Value, raw, sizeof Value);
  return true;
}

// Hands buffers 1 and 2 to the cursor as its range; the result tells whether anything changed.
bool TZDRTable::SetCursorRange() {
  if (FCursor == nullptr) throw NilPointer(10296);
  TZDRCursor& cursor = *FCursor;
  const size_t size = static_cast<size_t>(cursor.RecordIdBufferSize);
  TRecordBuffer start = KeyBuffer(1), end = KeyBuffer(2);
  // The same range as last time costs no call, and False lets ApplyRange keep the current row.
  if (std::memcmp(start, KeyBuffer(3), size) == 0 && std::memcmp(end, KeyBuffer(4), size) == 0) return false;
  auto info = [&](TRecordBuffer key) {
    const Integer count = KeyFieldCount(key);
    return TZDRKeyInfo{KeyModified(key), key[cursor.DataEnd + KeyExclusiveOffset] != 0,
                       count == 0 ? IndexFieldCount() : count};
  };
  const TZDRKeyInfo low = info(start), high = info(end);
  cursor.SetRange(start, end, low, high, low.Exclusive, high.Exclusive);
  // Recorded after SetRange, so if that throws, the next call does not mistake the range for one
  // already applied.
  std::memcpy(KeyBuffer(3), start, size);
  std::memcpy(KeyBuffer(4), end, size);
  return true;
}

void TZDRTable::ApplyRange() {
  CheckBrowseMode();
  if (SetCursorRange()) First();
}

void TZDRTable::CancelRange() {
  CheckBrowseMode();
  // Puts the cursor on the active record first, so that the Resync after the reset starts from
  // that row.
  UpdateCursorPos();
  if (ResetCursorRange()) Resync({});
}

TField* TZDRTable::GetIndexField(Integer I) {
  if (I < 0 || I >= IndexFieldCount()) DatabaseError("Field index out of range", this);
  const Integer fieldNo = IndexFieldMap()[static_cast<size_t>(I)];
  for (Integer i = 0; i < Fields().Count(); ++i)
    if (Fields()[i]->FieldNo() == fieldNo) return Fields()[i];
  // The table has the column but the dataset has no field object for it; its name is taken from
  // the cursor for the message.
  const WideString name = FCursor != nullptr && fieldNo >= 1 && fieldNo <= FCursor->FieldDefs->Count()
                              ? FCursor->FieldDefs->GetFieldDef(fieldNo - 1)->Name
                              : WideString();
  DatabaseErrorFmt("Cannot access index field '%s'", {WideToAnsi(name)}, this);
}

void TZDRTable::SetIndexField(Integer I, TField* Value) { GetIndexField(I)->Assign(Value); }

// ---- master-detail ----------------------------------------------------------------------------

TDataSource* TZDRTable::MasterSource() const { return FMasterLink->DataSource(); }

void TZDRTable::SetMasterSource(TDataSource* Value) {
  // Refuses a source that leads back to this table, before the link changes, so the earlier master
  // stays.
  if (IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
  FMasterLink->SetDataSource(Value);
}

const AnsiString& TZDRTable::MasterFields() const { return FMasterLink->FieldNames(); }

void TZDRTable::SetMasterFields(const AnsiString& Value) { FMasterLink->SetFieldNames(Value); }

// Builds a range of a single key from the master's values, matched to the index fields by
// position. A master value of 7 on the first index field gives a range from 7 to 7; further index
// fields stay unrestricted, as the count is 1.
void TZDRTable::SetLinkRanges(const std::vector<TField*>& MasterFields) {
  if (FCursor == nullptr) throw NilPointer(10299);
  InSetKeyState([&] {
        TRecordBuffer start = KeyBuffer(1);
        InitKeyBuffer(start);
        SetCurrentKeyBuffer(start);
        SetKeyModified(start, true);
        for (Integer i = 0; i < static_cast<Integer>(MasterFields.size()); ++i) {
          TField* master = MasterFields[static_cast<size_t>(i)];
          TField* target = GetIndexField(i);
          if (master->DataType() == ftLargeint) {
            // Null is passed on as null, since reading it as a number would yield a value to
            // search for.
            if (master->IsNull())
              target->Clear();
            else
              target->SetAsLargeInt(master->AsLargeInt());
          } else {
            target->Assign(master);
          }
        }
        SetKeyFieldCount(start, static_cast<Integer>(MasterFields.size()));
  });
  std::memcpy(KeyBuffer(2), KeyBuffer(1), static_cast<size_t>(FCursor->RecordIdBufferSize));
}

// Sets the range without moving to the first row, unlike ApplyRange; SetIndex repositions by its
// own Resync.
void TZDRTable::CheckMasterRange() {
  if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
  SetLinkRanges(FMasterLink->Fields());
  SetCursorRange();
}

void TZDRTable::MasterChanged(TObject*) {
  CheckBrowseMode();
  SetLinkRanges(FMasterLink->Fields());
  // If the master moved to a row with the same key values, the range is unchanged and the detail
  // keeps its row.
  ApplyRange();
}

// Without a master the detail shows all its rows again.
void TZDRTable::MasterDisabled(TObject*) { CancelRange(); }

void TZDRTable::AfterCursorOpen() { CheckMasterRange(); }

void TZDRTable::DoOnNewRecord() {
  if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
    const std::vector<TField*>& masters = FMasterLink->Fields();
    // Copies the master's values into the new record, so that it falls inside the current range.
    // This comes before the base call, so a new-record handler finds them set and may change them.
    for (Integer i = 0; i < static_cast<Integer>(masters.size()); ++i) SetIndexField(i, masters[static_cast<size_t>(i)]);
  }
  TZDRDataSet::DoOnNewRecord();
}

TDataSource* TZDRTable::GetDataSource() const { return FMasterLink->DataSource(); }
