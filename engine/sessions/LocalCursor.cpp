/*
 * Drives one table for a session: it finds or creates the table data object, attaches to it,
 * copies its definitions, and then hands record, search, index and BLOB work to that object with
 * itself as an argument. The cursor keeps the state those calls share, such as the record buffer,
 * filter, range, projection and open BLOB streams. Calls that go through Table() need OpenTable or
 * AttachTableData first. Maintenance operations begin by closing the cursor and look the table
 * data up again. Repair uses both halves: it copies the records through a second cursor into a new
 * table.
 */
#include "engine/sessions/LocalCursor.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/values/ZDRVariant.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/sessions/LocalSession.h"
#include "engine/sessions/TableScript.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/ExpressionServices.h"
#include "engine/storage/memory/MemoryDatabaseData.h"
#include "engine/storage/memory/MemoryTableStream.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/RecordBitmap.h"
#include "engine/storage/table/TableData.h"
#include "platform/rtl/Strings.h"

namespace {

const TZDRMemoryManagerReference MemoryReference;

// How messages of this cursor write a flag.
const char* FlagText(bool value) { return value ? "-1" : "0"; }

// Takes the text of an Exception from its own Message() and falls back to what() for other
// standard exceptions, so that LastErrorText and the repair log can treat both kinds alike.
WideString MessageOf(const std::exception& e) {
  if (const auto* x = dynamic_cast<const Exception*>(&e)) return AnsiToWide(x->Message());
  return AnsiToWide(e.what());
}

// The deleter FinishOpen hands to the owning pointer of the record bitmap.
void FreeRecordBitmap(TZDRRecordBitmap* bitmap) { delete bitmap; }

// Access 0 and 2 let a stream be written. Such streams are stored when CloseStreams runs with
// store set, and RefuseSecondWriter keeps a field from having two of them. OpenBLOB makes the same
// test on the requested access, before there is a stream to ask.
bool Writable(const TZDRLocalBLOBStream& stream) { return stream.Access == 0 || stream.Access == 2; }

// Names are compared through NameHash with the same second argument on both sides, so two names
// count as the same when their hashes agree.
bool SameName(const WideString& a, const WideString& b) {
  return NameHash(a, true) == NameHash(b, true);
}

// The cursor comes back closed, with just its session and memory flag set; the table name has to
// be filled in before OpenTable can find anything.
std::unique_ptr<TZDRCursor> NewLocalCursor(TZDRStorageSession* session, bool inMemory) {
  auto cursor = std::make_unique<TZDRLocalCursor>();
  cursor->Session = session;
  cursor->InMemory = inMemory;
  return cursor;
}

// The storage opens its cursors on other tables (foreign keys) and on the
// tables of a memory database it streams through these.
const bool CursorFactoriesRegistered = [] {
  // The lambda runs while the constant is initialized, which registers both factories without a
  // call from elsewhere. The second one takes the memory flag from the session instead of from its
  // caller.
  SetAuxiliaryCursorFactory(NewLocalCursor);
  RegisterSessionCursorFactory([](TZDRStorageSession& session) { return NewLocalCursor(&session, session.InMemory); });
  return true;
}();

}  // namespace

TZDRLocalCursor::TZDRLocalCursor() = default;

TZDRLocalCursor::~TZDRLocalCursor() {
  // CloseTable rethrows a failed detach, and an exception that left a destructor would end the
  // program, so it is dropped here.
  try {
    CloseTable();
  } catch (...) {
  }
  FreeSaved();
}

// Both pointers are cleared once freed, because OpenTable, CloseTable and the destructor each come
// through here and would otherwise free the same position or buffer twice.
void TZDRLocalCursor::FreeSaved() noexcept {
  FreePosition(SavedPosition);
  SavedPosition = nullptr;
  FreeRecordBuffer(SavedBuffer);
  SavedBuffer = nullptr;
}

// The gate for work that needs an open table: a closed cursor gets error 20163 with the table name
// instead of a null dereference.
TZDRTableData& TZDRLocalCursor::Table() const {
  if (TableData == nullptr) throw EZDRException::CreateFmt(20163, "Table is not open, table name = %s", TableName);
  return *TableData;
}

[[noreturn]] void TZDRLocalCursor::RaiseNotAvailable(Integer code, const char* operation) const {
  throw EZDRException::CreateFmt(code, "Error - %s is not supported yet, table name = %s", AnsiString(operation),
                                 TableName);
}

// ---- opening and closing ------------------------------------------------------

bool TZDRLocalCursor::StructureDiffers(const TZDRFieldDefs* fieldDefs, const TZDRIndexDefs* indexDefs,
                                       const TZDRConstraintDefs* constraintDefs) {
  // Compares by position, so the same fields or indexes in another order count as a difference. A
  // missing list counts as empty, except fieldDefs, which must not be null. The counts are
  // compared before the entries, which is what makes the access by index valid on both sides.
  const TZDRFieldDefs* fields = Table().GetFieldDefs();
  const Integer fieldCount = fields != nullptr ? fields->Count() : 0;
  if (fieldCount != fieldDefs->Count()) return true;
  for (Integer i = 0; i < fieldCount; ++i) {
    const TZDRFieldDef& a = *fields->GetFieldDef(i);
    const TZDRFieldDef& b = *fieldDefs->GetFieldDef(i);
    if (!SameName(a.Name, b.Name) || a.FieldType != b.FieldType || a.Size != b.Size) return true;
  }
  const TZDRIndexDefs* indexes = Table().GetIndexDefs();
  const Integer indexCount = indexes != nullptr ? indexes->Count() : 0;
  if (indexCount != (indexDefs != nullptr ? indexDefs->Count() : 0)) return true;
  for (Integer i = 0; i < indexCount; ++i) {
    const TZDRIndexDef& a = *indexes->GetIndexDef(i);
    const TZDRIndexDef& b = *indexDefs->GetIndexDef(i);
    if (!SameName(a.Name, b.Name) || a.GetColumnCount() != b.GetColumnCount() || a.IndexKind != b.IndexKind ||
        a.Primary != b.Primary || a.Unique != b.Unique)
      return true;
  }
  const TZDRConstraintDefs* constraints = Table().GetConstraintDefs();
  const Integer constraintCount = constraints != nullptr ? constraints->Count() : 0;
  if (constraintCount != (constraintDefs != nullptr ? constraintDefs->Count() : 0)) return true;
  for (Integer i = 0; i < constraintCount; ++i) {
    const TZDRConstraintDef& a = *constraints->GetConstraint(i);
    const TZDRConstraintDef& b = *constraintDefs->GetConstraint(i);
    if (!SameName(a.Name, b.Name) || a.ConstraintType() != b.ConstraintType()) return true;
  }
  return false;
}

void TZDRLocalCursor::OpenTable(TZDRFieldDefs* fieldDefs, TZDRIndexDefs* indexDefs,
                                TZDRConstraintDefs* constraintDefs) {
  // An already open cursor loses its saved position and buffer here and then returns. Otherwise
  // memory and temporary tables are looked up with FindTableData and disk tables with
  // GetTableData; when that gives nothing, the open fails with 20161 unless it is a memory table
  // that comes with field definitions, which is created.
  FreeSaved();
  if (DefinitionsLoaded) return;
  if (Session == nullptr || Session->DatabaseData == nullptr)
    throw EZDRException::CreateFmt(20162, "Cannot open table '%s' - the session is not connected", TableName);
  DatabaseData = Session->DatabaseData;
  TableData = InMemory || Temporary ? DatabaseData->FindTableData(*this) : DatabaseData->GetTableData(*this);
  // Field definitions decide whether the table may be created or rebuilt. Missing index and
  // constraint lists are replaced by the empty local ones, so the later steps have real lists to
  // work with.
  const bool withDefs = InMemory && fieldDefs != nullptr && fieldDefs->Count() > 0;
  TZDRIndexDefs noIndexes;
  TZDRConstraintDefs noConstraints;
  TZDRIndexDefs& indexes = indexDefs != nullptr ? *indexDefs : noIndexes;
  TZDRConstraintDefs& constraints = constraintDefs != nullptr ? *constraintDefs : noConstraints;
  // A failed creation leaves no table data behind for the next open to find.
  auto create = [&] {
    try {
      TableData->CreateTable(this, fieldDefs, &indexes, &constraints);
    } catch (...) {
      // The member is cleared before the removal, so the cursor holds no pointer to an object that
      // is about to be deleted, even if the removal itself throws.
      TZDRTableData* failed = std::exchange(TableData, nullptr);
      DatabaseData->RemoveTableData(failed);
      delete failed;
      throw;
    }
  };
  if (TableData == nullptr) {
    if (withDefs) TableData = DatabaseData->CreateTableData(*this);
    if (TableData == nullptr)
      throw EZDRException::CreateFmt(20161, STableNotFound, TableName);
    create();
  }
  // The table data fills the definitions through RefreshDefs as it takes
  // the cursor in.
  auto attach = [&] {
    // The flag has to be set before the attach, because RefreshDefs returns at once while it is
    // false and the definitions would stay empty. On failure the flag and TableData both go back,
    // so the cursor counts as closed again.
    DefinitionsLoaded = true;
    try {
      TableData->AttachCursor(this);
    } catch (...) {
      DefinitionsLoaded = false;
      TableData = nullptr;
      throw;
    }
  };
  attach();
  // Another cursor still open on the table keeps it as it is: rebuilding
  // would pull its definitions away under it.
  if (withDefs && RecreateMemoryTable && TableData->CursorCount() == 1 &&
      StructureDiffers(fieldDefs, &indexes, &constraints) && Table().GetTableRecordCount() == 0) {
    // The table is rebuilt only while it has no records, so no rows are lost. The cursor leaves it
    // first and clears DefinitionsLoaded, which makes RefreshDefs ignore calls during the
    // creation; the second attach then brings in the new definitions.
    TableData->DetachCursor(this);
    DefinitionsLoaded = false;
    create();
    attach();
  }
  FinishOpen();
  // Attached marks table data lent through AttachTableData. False tells CloseTable that this
  // cursor registered itself and has to be detached.
  Attached = false;
}

// The common end of OpenTable and AttachTableData. BLOB streams left over are dropped without
// being stored, and the record bitmap is made anew for the current table data, so no marks of an
// earlier open carry over.
void TZDRLocalCursor::FinishOpen() {
  SetToBegin();
  CloseBLOBs(false);
  RecordBitmap = TZDROwned<TZDRRecordBitmap>(new TZDRRecordBitmap(TableData), FreeRecordBitmap);
  DefinitionsLoaded = true;
}

// Binds the cursor to table data that the caller already has, without registering through
// AttachCursor. The definitions are therefore copied here by hand, and Attached is set so that
// CloseTable lets go of the table data without a DetachCursor.
TZDRLocalCursor& TZDRLocalCursor::AttachTableData(TZDRTableData& tableData) {
  FreeSaved();
  TableData = &tableData;
  if (const TZDRIndexDefs* indexes = tableData.GetIndexDefs()) IndexDefs->Assign(*indexes);
  if (const TZDRConstraintDefs* constraints = tableData.GetConstraintDefs()) ConstraintDefs->Assign(*constraints);
  LoadFieldDefs();
  FinishOpen();
  Attached = true;
  return *this;
}

void TZDRLocalCursor::LoadFieldDefs() {
  // Builds the new field definitions apart from the old ones. They replace FieldDefs only after
  // Prepare and the range check have passed, and the record sizes are computed after that swap.
  const TZDRFieldDefs* fields = Table().GetFieldDefs();
  auto copy = std::make_unique<TZDRFieldDefs>();
  if (fields != nullptr) copy->Assign(*fields);
  copy->Prepare();
  if (copy->Count() > 0) {
    // The end of the last field plus a record ID and one more byte must still fit an Integer. The
    // cast makes the sum 64-bit, so the test cannot overflow itself: a last field ending exactly
    // at the Integer limit goes past it by RecordIDSize + 1 and raises the range error.
    const TZDRFieldDef& last = *copy->GetFieldDef(copy->Count() - 1);
    if (static_cast<Int64>(last.BufferOffset) + last.BufferSize + RecordIDSize + 1 >
        std::numeric_limits<Integer>::max())
      throw ERangeError(SRangeCheckError);
  }
  // The default projection maps one to one: field 2 gets SourceFieldNo 2. With KeepProjection set,
  // a projection made earlier by SetProjection survives the reload with its source numbers as they
  // were.
  if (!KeepProjection) {
    auto projection = std::make_unique<TZDRFieldDefs>();
    projection->Assign(*copy);
    for (Integer i = 0; i < projection->Count(); ++i) projection->GetFieldDef(i)->SourceFieldNo = i;
    ProjectionDefs = std::move(projection);
  }
  if (const TZDRConstraintDefs* constraints = Table().GetConstraintDefs()) ConstraintDefs->Assign(*constraints);
  FieldDefs = std::move(copy);
  ComputeRecordSizes();
}

void TZDRLocalCursor::RefreshDefs() {
  // A call that comes while the cursor is not taken in, as during the rebuild in OpenTable, is
  // ignored; the next attach fetches the definitions anyway.
  if (!DefinitionsLoaded) return;
  if (const TZDRIndexDefs* indexes = Table().GetIndexDefs()) IndexDefs->Assign(*indexes);
  if (const TZDRConstraintDefs* constraints = Table().GetConstraintDefs()) ConstraintDefs->Assign(*constraints);
  LoadFieldDefs();
}

TZDRIndexDefs* TZDRLocalCursor::GetIndexDefs() {
  // Brings the cursor's own list up to date before handing it out. The list still belongs to the
  // cursor, and since CloseTable puts a new one in its place, the returned pointer must not be
  // kept beyond that.
  if (TableData != nullptr)
    if (const TZDRIndexDefs* indexes = TableData->GetIndexDefs()) IndexDefs->Assign(*indexes);
  return IndexDefs.get();
}

// Takes the cursor to the closed state even when the detach fails: the exception is held, the rest
// is reset, and it is rethrown at the end. Open BLOB streams are dropped without being stored, so
// pending writes have to be posted or closed with CloseBLOB beforehand. Calling it on a closed
// cursor is allowed.
void TZDRLocalCursor::CloseTable() {
  FreeSaved();
  FreeRecordBuffer(SpareRecordBuffer);
  SpareRecordBuffer = nullptr;
  std::exception_ptr failure;
  // A temporary table the cursor opened goes with its last cursor; the
  // cursor's own temporary session may go with it.
  bool closedTemporary = false;
  if (TableData != nullptr) {
    if (!Attached) {
      // Read before the detach, since a temporary table's object may be gone once its last cursor
      // has left.
      closedTemporary = TableData->Temporary;
      try {
        TableData->DetachCursor(this);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    TableData = nullptr;
  }
  RecordBitmap.reset();
  FilterExpression.reset();
  BoundCondition.reset();
  FieldDefs = std::make_unique<TZDRFieldDefs>();
  if (!KeepProjection) ProjectionDefs = std::make_unique<TZDRFieldDefs>();
  IndexDefs = std::make_unique<TZDRIndexDefs>();
  CloseBLOBs(false);
  ConstraintDefs = std::make_unique<TZDRConstraintDefs>();
  if (OwnsTemporarySession && Temporary && closedTemporary && Session != nullptr) {
    // The session pointer is cleared before the delete, so the cursor does not point at a session
    // being destroyed. A disk table, lent table data or a cursor that was not open leaves
    // closedTemporary false, and the session then stays.
    delete std::exchange(Session, nullptr);
    OwnsTemporarySession = false;
  }
  DefinitionsLoaded = false;
  Attached = false;
  if (failure) std::rethrow_exception(failure);
}

// ---- records --------------------------------------------------------------------

Integer TZDRLocalCursor::GetRecord(Byte mode) {
  const Integer result = Table().GetRecord(*this, mode);
  // At either end of the table or on an error there is no record, so no ID is stored.
  if (result == ZDRGetResult::grOK) StoreRecordId(false);
  return result;
}

Int64 TZDRLocalCursor::GetRecordCount() { return Table().GetRecordCount(*this, false); }

bool TZDRLocalCursor::CountKeyGroups(const std::vector<Integer>& FieldNos, const TZDRKeyGroupSink& Sink) {
  return Table().CountKeyGroups(*this, FieldNos, Sink);
}
void TZDRLocalCursor::SetRecNo(Int64 recNo) { Table().SetRecNo(*this, recNo); }
Int64 TZDRLocalCursor::GetRecNo() { return Table().GetRecNo(*this); }
bool TZDRLocalCursor::IsCurrentRecordValid() { return Table().RecordExists(*this); }

void TZDRLocalCursor::EditRecord() {
  // On a temporary table no lock is taken: LastResult becomes lcrTemporaryEdit and nothing is
  // thrown, so the caller has to look there. Cancelling and deleting answer in the same way with
  // codes of their own.
  RefusePartialChange();
  LastResult = 0;
  if (IsTemporaryTable()) {
    LastResult = lcrTemporaryEdit;
    return;
  }
  Table().LockRecordForEdit(*this);
}

void TZDRLocalCursor::CancelRecord(bool keepLock) {
  LastResult = 0;
  if (IsTemporaryTable()) {
    LastResult = lcrTemporaryCancel;
    return;
  }
  // Drops the writable streams without storing them, so their unposted content is discarded with
  // the edit. Streams opened for reading stay open.
  CloseBLOBs(true);
  Table().CancelEdit(*this, keepLock);
}

WideString TZDRLocalCursor::AddErrorText() const {
  return WideFormat(u"Error adding record, table name = %s, InMemory = %s, Temporary = %s",
                    {TableName, AnsiString(FlagText(InMemory)), AnsiString(FlagText(Temporary))});
}

// Inserts or updates the record in CurrentRecordBuffer. A failure in the storage is reported
// through LastResult and LastErrorText and not by an exception, so callers have to check
// LastResult, as CopyRecordsInto does.
void TZDRLocalCursor::PostRecord(bool append) {
  if (!append) RefusePartialChange();
  LastResult = 0;
  LastErrorText.clear();
  const Integer failed = append ? lcrAddFailed : lcrUpdateFailed;
  // Made only for a failure: a post that succeeds formats nothing.
  const auto failureText = [&] { return append ? AddErrorText() : WideString(u"Error updating record: "); };
  auto fail = [&](const WideString& text) {
    // A lcrRefusedByStorage set during the storage call tells more than the general failure code,
    // so it is kept and only the text is filled in.
    if (LastResult != lcrRefusedByStorage) LastResult = failed;
    LastErrorText = text;
  };
  if (CurrentRecordBuffer == nullptr) {
    fail(failureText() + (append ? u"\r\n" : u"") + AnsiToWide(SNilPointer));
    return;
  }
  try {
    // What was written into a BLOB and not yet closed belongs to this post.
    CloseStreams([](const TZDRLocalBLOBStream& s) { return Writable(s); }, true, 10121);
    if (!append) {
      // The ID comes from the buffer and not from the cursor's last position, so the row updated
      // is the one whose values are in the buffer, even if CurrentRecordID has moved since it was
      // read.
      CurrentRecordID = ReadRecordID(CurrentRecordBuffer + DataEnd);
      LastResult = 0;
    }
    const bool ok = append ? Table().InsertRecord(*this) : Table().UpdateRecord(*this);
    if (!ok) fail(failureText());
  } catch (const std::exception& e) {
    fail(append ? failureText() + u"\r\n" + MessageOf(e) : failureText() + MessageOf(e));
  }
  if (append) StoreRecordId(true);
}

void TZDRLocalCursor::DeleteRecord() {
  // Reports like PostRecord: an exception from the storage ends up in LastErrorText, while a plain
  // false sets lcrDeleteFailed and leaves the text empty. The record deleted is the one whose ID
  // stands in the buffer.
  RefusePartialChange();
  LastErrorText.clear();
  if (IsTemporaryTable()) {
    LastResult = lcrTemporaryDelete;
    return;
  }
  if (CurrentRecordBuffer == nullptr) {
    LastResult = lcrDeleteFailed;
    LastErrorText = AnsiToWide(SNilPointer);
    return;
  }
  CurrentRecordID = ReadRecordID(CurrentRecordBuffer + DataEnd);
  LastResult = 0;
  try {
    if (!Table().DeleteRecord(*this)) LastResult = lcrDeleteFailed;
  } catch (const std::exception& e) {
    LastResult = lcrDeleteFailed;
    LastErrorText = MessageOf(e);
  }
}

// Needed before the bulk operations DeleteAllRecords and UpdateRecordValues. A bitmap that is
// already active is kept, so the view is not built twice.
void TZDRLocalCursor::BuildRestrictedView() {
  // The table data walks the view in the record bitmap once it is built,
  // else every record: a restricted cursor must never reach beyond its view.
  if (IsRestricted() && RecordBitmap && !RecordBitmap->Active()) Table().BuildCursorBitmap(*this);
}

void TZDRLocalCursor::DeleteAllRecords() {
  RefusePartialChange();
  BuildRestrictedView();
  Table().DeleteRecords(*this);
}

void TZDRLocalCursor::UpdateRecordValues(const TZDRWideStringList* fieldNames, const TZDRVariantArray& values,
                                         bool skipForeignKeys) {
  RefusePartialChange();
  BuildRestrictedView();
  // The storage gets a copy, which keeps the caller's array unchanged. The number passed with it
  // is the highest index and not the count: three values give 2, an empty array gives -1.
  TZDRVariantArray copy(values);
  Table().UpdateRecords(*this, fieldNames, skipForeignKeys, static_cast<Integer>(copy.size()) - 1, copy);
}

Int64 TZDRLocalCursor::GetLastAutoIncValue(Integer fieldNo) { return Table().GetLastAutoincValue(fieldNo, Session); }

void TZDRLocalCursor::SetAutoIncValue(Integer fieldNo, Int64 value) { Table().SetAutoincValue(fieldNo, *this, value); }

void TZDRLocalCursor::GetTableInfo(TZDRTableChangeStamp& info) { Table().GetChangeStamp(info); }

// Asks the table data and not the cursor's own flag, so a closed cursor answers false whatever its
// flags say. The same holds for IsInMemoryTable.
bool TZDRLocalCursor::IsTemporaryTable() { return TableData != nullptr && TableData->Temporary; }
bool TZDRLocalCursor::IsInMemoryTable() { return TableData != nullptr && TableData->InMemory; }

// ---- search, filter and range ---------------------------------------------------

void TZDRLocalCursor::FindIndexForFields(const TZDRWideStringList* fieldNames, const TZDRWideStringList* ascDesc,
                                         const TZDRWideStringList* caseOptions, WideString& indexName) {
  Table().FindIndexForFields(*this, fieldNames, indexName, ascDesc, caseOptions);
}

bool TZDRLocalCursor::LocateByExpression(const WideString& fieldNames, const TZDRVariantArray& values,
                                         bool caseInsensitive, bool partialKey) {
  // The condition is built for this one search and belongs to the call; the cursor's own filter
  // expression and record bitmap are not replaced by it.
  TZDROwned<TZDRExpression> condition =
      ExpressionServices().BuildLocateCondition(*this, fieldNames, values, caseInsensitive, partialKey);
  return Table().FindByExpression(*this, condition.get());
}

// A search that misses or throws puts the cursor back at the saved position, so only a hit moves
// it. After a hit the cursor stands on a record, hence both end flags are cleared. The saved
// position is freed on each way out, after the restore that still needs it.
bool TZDRLocalCursor::FindKey(Byte mode) {
  void* saved = SavePosition();
  bool found = false;
  try {
    found = Table().FindByCursorIndex(*this, mode);
  } catch (...) {
    RestorePosition(saved);
    FreePosition(saved);
    throw;
  }
  if (found) {
    Bof = false;
    Eof = false;
  } else {
    RestorePosition(saved);
  }
  FreePosition(saved);
  return found;
}

Int64 TZDRLocalCursor::GatherKeyRecordIDs(Integer columns, Int64 limit, std::vector<TZDRRecordID>* into) {
  return Table().GatherKeyRecordIDs(*this, SearchKey, columns, limit, into);
}

bool TZDRLocalCursor::ReadRecordByID(const TZDRRecordID& id, void* buffer) {
  return Table().ReadRecordByID(*this, id, buffer);
}

void TZDRLocalCursor::SetFilter(const WideString& text, bool caseInsensitive, bool partialCompare) {
  // The old filter goes before the new text is parsed, so a text that fails to parse leaves no
  // filter expression on the cursor.
  FilterExpression.reset();
  FilterExpression = ExpressionServices().ParseFilterCondition(*this, text, caseInsensitive, partialCompare);
  // The bitmap holds the records chosen under the former filter, so it must not be used with the
  // new one. Range changes reset it for the same reason.
  ResetRecordBitmap();
}

void TZDRLocalCursor::ClearFilter() {
  // While a bound condition is set the call has no effect: both the filter and the bitmap stay as
  // they are.
  if (BoundCondition) return;
  FilterExpression.reset();
  ResetRecordBitmap();
}

void TZDRLocalCursor::SetRange(void* low, void* high, const TZDRKeyInfo& lowKeyInfo, const TZDRKeyInfo& highKeyInfo,
                               bool lowExclusive, bool highExclusive) {
  // The key pointers are taken over as they are, without copying the keys, so the buffers have to
  // live until CancelRange or the next SetRange.
  RangeLow = low;
  RangeHigh = high;
  LowKeyInfo = lowKeyInfo;
  HighKeyInfo = highKeyInfo;
  LowExclusive = lowExclusive;
  HighExclusive = highExclusive;
  ResetRecordBitmap();
}

void TZDRLocalCursor::CancelRange() {
  // Two null bounds stand for no range. The key infos and the exclusive flags keep their old
  // values until the next SetRange overwrites them.
  RangeLow = nullptr;
  RangeHigh = nullptr;
  ResetRecordBitmap();
}

void TZDRLocalCursor::SetBoundCondition(TZDROwned<TZDRExpression> expression) {
  // An empty expression removes the condition, after which ClearFilter works again. The binding
  // follows the move, so the expression bound to the cursor is the one the cursor owns.
  BoundCondition = std::move(expression);
  if (BoundCondition) ExpressionServices().BindToCursor(*BoundCondition, *this);
}

void TZDRLocalCursor::ResetRecordBitmap() {
  // The test lets SetRange and CancelRange run on a closed cursor, which has no bitmap yet.
  if (RecordBitmap) RecordBitmap->SetAllRecords(false);
}

void TZDRLocalCursor::SetProjection(const TZDRWideStringList* fieldNames, const TZDRWideStringList* displayNames) {
  // Builds the projection apart and puts it in place at the end, so an unknown field name leaves
  // the former one untouched. The order is that of the list: with table fields ID, Name and Age,
  // the names Age, ID give projected field 0 the SourceFieldNo 2 and projected field 1 the
  // SourceFieldNo 0.
  const Integer count = fieldNames != nullptr ? fieldNames->Count() : 0;
  const Integer displayCount = displayNames != nullptr ? displayNames->Count() : 0;
  if (count != displayCount)
    throw EZDRException::CreateFmt(10321, "Error - different lists length. L1 = %d, L2 = %d", count, displayCount);
  if (count == 0) throw EZDRException(10322, "No fields were specified while setting projection");
  auto projection = std::make_unique<TZDRFieldDefs>();
  for (Integer i = 0; i < count; ++i) {
    const WideString name = fieldNames->Get(i);
    const Integer no = FieldDefs->IndexOfName(name);
    if (no < 0) throw EZDRException::CreateFmt(10323, "Cannot find field %s", name);
    TZDRFieldDef* def = projection->Add();
    def->Assign(*FieldDefs->GetFieldDef(no));
    def->SourceFieldNo = no;
    const WideString shown = displayNames->Get(i);
    // An empty display name keeps the field's own name from the table.
    if (!shown.empty()) def->Name = shown;
  }
  ProjectionDefs = std::move(projection);
}

// ---- indexes --------------------------------------------------------------------

void TZDRLocalCursor::AddIndex(TZDRIndexDef* indexDef) {
  // The check looks at the cursor's own copy of the index definitions, which is why RefreshDefs
  // has to follow a change of the indexes.
  if (IndexDefs->IndexOfName(indexDef->Name) >= 0)
    throw EZDRException::CreateFmt(20022, "Cannot create index '%s'. Index already exists", indexDef->Name);
  Table().AddIndex(*indexDef, this);
  RefreshDefs();
}

void TZDRLocalCursor::DeleteIndex(const WideString& name) {
  const TZDRMetaObjectDef* def = IndexDefs->FindByName(name);
  if (def == nullptr) throw EZDRException::CreateFmt(20021, "Cannot delete index '%s'. Index not found", name);
  // The name serves for the lookup alone; the table data deletes by the ObjectID found there.
  Table().DeleteIndex(def->ObjectID, this);
  RefreshDefs();
}

void TZDRLocalCursor::DeleteAllIndexes() {
  TZDRTableData& table = Table();
  // The list is fetched again after each deletion, because DeleteIndex changes it and an older
  // pointer may no longer hold. Indexes go from the last to the first, and the cursor's own copy
  // is refreshed once at the end.
  for (const TZDRIndexDefs* indexes = table.GetIndexDefs(); indexes != nullptr && indexes->Count() > 0;
       indexes = table.GetIndexDefs())
    table.DeleteIndex(indexes->GetItem(indexes->Count() - 1)->ObjectID, this);
  RefreshDefs();
}

// ---- table locks ----------------------------------------------------------------

void TZDRLocalCursor::LockTable(Byte lockType) { Table().BeginCursorAccess(*this, lockType != 0, 11892); }

// Here as in LockTable the lock type counts just as zero or not zero, so types 1 and 2 mean the
// same access.
void TZDRLocalCursor::UnlockTable(Byte lockType) { Table().EndCursorAccess(*this, lockType != 0); }

// ---- BLOB streams ---------------------------------------------------------------

Integer TZDRLocalCursor::ProjectedTableField(Integer fieldNo, Integer code) const {
  // Turns the caller's field number, a position in the projection, into the table's own number.
  // Valid numbers run from 0 to count - 1, so an empty projection refuses them all. The error code
  // comes from the caller and tells opening (10110) from closing (10118).
  const Integer count = ProjectionDefs->Count();
  if (fieldNo < 0 || fieldNo >= count)
    throw EZDRException::CreateFmt(code, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, count);
  return ProjectionDefs->GetFieldDef(fieldNo)->SourceFieldNo;
}

void TZDRLocalCursor::RefuseSecondWriter(Integer fieldNo, Integer tableField) const {
  // Open streams carry the table's field number, so the comparison uses tableField, and two
  // projected columns over one table field share a single writer. The projected fieldNo is passed
  // in for the message. Streams opened for reading do not stand in the way.
  for (const TStream* open : OpenBLOBs) {
    const auto* stream = dynamic_cast<const TZDRLocalBLOBStream*>(open);
    if (stream == nullptr) throw EZDRException(10114, SNilPointer);
    if (stream->FieldNo == tableField && Writable(*stream))
      throw EZDRException::CreateFmt(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s", fieldNo,
                                     FieldDefs->GetFieldDef(tableField)->Name);
  }
}

// The stream returned still belongs to the cursor. It is deleted when its field or the stream
// itself is closed, when the table is closed, and, if writable, by a post or a cancel, so callers
// must not delete it or use it after that. A null result means the table data gave no stream and
// nothing was listed.
TStream* TZDRLocalCursor::OpenBLOB(Byte mode, Integer fieldNo, Byte access) {
  const Integer tableField = ProjectedTableField(fieldNo, 10110);
  if (access == 0 || access == 2) RefuseSecondWriter(fieldNo, tableField);
  std::unique_ptr<TZDRLocalBLOBStream> stream = Table().GetBLOBStream(*this, mode, access, tableField);
  if (!stream) return nullptr;
  // Listed before it is released: if the list cannot grow and throws, the unique_ptr still frees
  // the stream.
  OpenBLOBs.push_back(stream.get());
  return stream.release();
}

Int64 TZDRLocalCursor::ReadBLOBValue(Byte mode, Integer fieldNo, TZDRBLOBPlainTarget& target) {
  const Integer tableField = ProjectedTableField(fieldNo, 10110);
  return Table().ReadBLOBValue(*this, mode, tableField, target);
}

bool TZDRLocalCursor::WriteBLOBValue(Integer fieldNo, const void* data, Int64 size) {
  const Integer tableField = ProjectedTableField(fieldNo, 10110);
  // A writable stream still open on the field would store its own content when it closes and so
  // replace the value written here; the call is therefore refused first.
  RefuseSecondWriter(fieldNo, tableField);
  return Table().WriteBLOBValue(*this, tableField, data, size);
}

// Closes the open streams that which picks, storing the writable ones first when store is set. The
// index moves on only past a stream that stays, because erasing shifts the next one into its
// place: with A, B and C open and B picked, B goes from index 1 and C is looked at there next. If
// storing throws, that stream and those behind it stay listed.
template <class TWhich>
void TZDRLocalCursor::CloseStreams(TWhich&& which, bool store, Integer nilCode) {
  for (size_t i = 0; i < OpenBLOBs.size();) {
    auto* stream = dynamic_cast<TZDRLocalBLOBStream*>(OpenBLOBs[i]);
    if (stream == nullptr) throw EZDRException(nilCode, SNilPointer);
    if (!which(*stream)) {
      ++i;
      continue;
    }
    // A stream whose content cannot be stored stays open: nothing written
    // goes without a word.
    if (store && Writable(*stream)) Table().WriteBLOB(*this, stream->FieldNo, *stream);
    // Taken out of the list before the delete, so that the list holds no pointer to a stream that
    // is gone.
    OpenBLOBs.erase(OpenBLOBs.begin() + static_cast<std::ptrdiff_t>(i));
    delete stream;
  }
}

// Closes the streams open on the field, readers included, and stores the writable ones.
// CloseBLOBStream narrows this to a single stream.
void TZDRLocalCursor::CloseBLOB(Integer fieldNo) {
  const Integer tableField = ProjectedTableField(fieldNo, 10118);
  CloseStreams([tableField](const TZDRLocalBLOBStream& s) { return s.FieldNo == tableField; }, true, 10120);
}

void TZDRLocalCursor::CloseBLOBStream(Integer fieldNo, TStream* stream) {
  // Both the field and the address must match, so a stream belonging to another field is left
  // open. The pointer passed in is compared and not followed.
  const Integer tableField = ProjectedTableField(fieldNo, 10118);
  CloseStreams([tableField, stream](const TZDRLocalBLOBStream& s) { return s.FieldNo == tableField && &s == stream; },
               true, 10120);
}

void TZDRLocalCursor::CloseBLOBs(bool onlyUpdatable) {
  // With store false, unsaved content is given up here. The ways that keep it are CloseBLOB,
  // CloseBLOBStream and PostRecord.
  CloseStreams([onlyUpdatable](const TZDRLocalBLOBStream& s) { return !onlyUpdatable || Writable(s); }, false,
               10121);
}

// ---- table maintenance ------------------------------------------------------------

TZDRDatabaseData& TZDRLocalCursor::BeginMaintenance() {
  // The cursor lets go of its table first, since its own attachment would count in CursorCount and
  // make the table look in use. The session is tested after that, because closing a temporary
  // table may delete the cursor's own session and leave the pointer null.
  CloseTable();
  if (Session == nullptr || Session->DatabaseData == nullptr)
    throw EZDRException::CreateFmt(20162, "Cannot open table '%s' - the session is not connected", TableName);
  DatabaseData = Session->DatabaseData;
  return *DatabaseData;
}

void TZDRLocalCursor::RefuseInTransaction(Integer code) const {
  // Memory and temporary tables are exempt. The code is the caller's, so that the refused
  // operation can be told from it.
  if (!InMemory && !Temporary && Session != nullptr && Session->InTransaction())
    throw EZDRException(code, "Cannot perform this operation inside a transaction");
}

void TZDRLocalCursor::ReleaseTableData(TZDRTableData* tableData) noexcept {
  // A memory or temporary table lives in its table data; a disk table's
  // object is only its open form, and one that no cursor uses can go. One
  // that another cursor still has open stays theirs.
  if (tableData != nullptr && !InMemory && !Temporary && tableData->CursorCount() == 0) delete tableData;
}

void TZDRLocalCursor::CreateTable(TZDRFieldDefs* fieldDefs, TZDRIndexDefs* indexDefs,
                                  TZDRConstraintDefs* constraintDefs) {
  // Leaves the cursor closed: OpenTable has to follow before records can be written, as
  // RepairTable does with its target. An existing memory or temporary table of the same name is
  // deleted first, so creating one replaces it.
  TZDRDatabaseData& database = BeginMaintenance();
  if ((InMemory || Temporary) && database.FindTableData(*this) != nullptr) DeleteTable(false);
  TZDRTableData* tableData = database.GetTableData(*this);
  if (tableData == nullptr) throw EZDRException(10523, SNilPointer);
  // Definitions copied from another table, as in RepairTable, may still carry the storage
  // references of that table, so they are cleared before the new table is laid out.
  if (indexDefs != nullptr)
    for (Integer i = 0; i < indexDefs->Count(); ++i) indexDefs->GetIndexDef(i)->StorageRef = -1;
  // The table data stays in the database's list, also after a failure: the
  // storage leaves it as the failure left it.
  tableData->CreateTable(this, fieldDefs, indexDefs, constraintDefs);
}

void TZDRLocalCursor::DeleteTable(bool force) {
  TZDRDatabaseData& database = BeginMaintenance();
  RefuseInTransaction(10838);
  // A disk table that some cursor has open, of this session or another, or
  // that a prepared query keeps, is found in the database's list: its open
  // form refuses the deletion as in use. A fresh table data object would
  // know nothing of those cursors and delete the table from under them.
  TZDRTableData* tableData = InMemory || Temporary ? database.FindTableData(*this) : database.GetTableData(*this);
  if (tableData == nullptr) throw EZDRException::CreateFmt(10027, STableNotFound, TableName);
  // A temporary table data frees itself once its table is gone.
  const bool freesItself = tableData->Temporary;
  try {
    tableData->DeleteTable(Session, force, false);
  } catch (...) {
    ReleaseTableData(tableData);
    throw;
  }
  // A temporary table's object may already be gone here. That is why freesItself was read before
  // the deletion and is tested first: the short circuit keeps CursorCount from being called on a
  // freed object.
  if (!freesItself && tableData->CursorCount() == 0) delete tableData;
}

void TZDRLocalCursor::EmptyTable() {
  // The table data is handed to ReleaseTableData whether the emptying succeeds or throws, so an
  // unused disk table's object does not stay behind.
  TZDRDatabaseData& database = BeginMaintenance();
  TZDRTableData* tableData = InMemory || Temporary ? database.FindTableData(*this) : database.GetTableData(*this);
  if (tableData == nullptr) throw EZDRException::CreateFmt(10073, STableNotFound, TableName);
  try {
    tableData->EmptyTable(this, false);
  } catch (...) {
    ReleaseTableData(tableData);
    throw;
  }
  ReleaseTableData(tableData);
}

void TZDRLocalCursor::RenameTable(const WideString& newName) {
  TZDRDatabaseData& database = BeginMaintenance();
  RefuseInTransaction(10839);
  TZDRTableData* tableData = InMemory || Temporary ? database.FindTableData(*this) : database.GetTableData(*this);
  if (tableData == nullptr) throw EZDRException::CreateFmt(10151, STableNotFound, TableName);
  try {
    tableData->RenameTable(this, newName);
  } catch (...) {
    ReleaseTableData(tableData);
    throw;
  }
  // The cursor takes the new name only once the storage has renamed the table, so after a failure
  // TableName still names a table that exists. RepairTable relies on this when it renames the
  // original back.
  TableName = newName;
  ReleaseTableData(tableData);
}

void TZDRLocalCursor::RenameField(const WideString& oldName, const WideString& newName) {
  TZDRDatabaseData& database = BeginMaintenance();
  RefuseInTransaction(11165);
  // As for DeleteTable: a disk table that cursors or prepared queries hold
  // open is renamed in its open form, which sees them and refuses.
  TZDRTableData* tableData = InMemory || Temporary ? database.FindTableData(*this) : database.GetTableData(*this);
  if (tableData == nullptr) throw EZDRException::CreateFmt(11166, STableNotFound, TableName);
  // The table data fills the definitions as it takes the cursor in; a
  // temporary table must outlive this short visit.
  const bool keepTable = std::exchange(KeepTable, true);
  std::exception_ptr failure;
  // Both members are set before AttachCursor, as in OpenTable, because the RefreshDefs call made
  // during the attach needs the flag and the table data. OpenTable itself is not used, since it
  // would also set the cursor up for reading records.
  TableData = tableData;
  DefinitionsLoaded = true;
  try {
    tableData->AttachCursor(this);
    // A failed rename is held back so that the cursor is still detached. The first failure is the
    // one reported: an exception from the detach counts only if the rename went well.
    try {
      tableData->RenameField(this, oldName, newName);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      tableData->DetachCursor(this);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The cursor has already been detached, so TableData is cleared before CloseTable, which then
  // skips a second DetachCursor and resets the rest. ReleaseTableData comes after this, when the
  // cursor no longer counts on the table.
  DefinitionsLoaded = false;
  TableData = nullptr;
  KeepTable = keepTable;
  CloseTable();
  ReleaseTableData(tableData);
  if (failure) std::rethrow_exception(failure);
}

// ---- repair ---------------------------------------------------------------------

namespace {

// A name for a table beside this one that the session does not have yet.
WideString FreeTableName(TZDRStorageSession& session, const WideString& base, const char* infix) {
  // Asks for a name until the session has no table called that. For a table Orders and the infix
  // of the repair, MakeUniqueName is given Orders_REPAIRED_; the loop depends on it giving another
  // name in the next round.
  WideString name;
  do
    name = AnsiToWide(MakeUniqueName(WideToAnsi(base) + infix));
  while (session.TableExists(name));
  return name;
}

// The line a repair appends to its log for a failure.
void LogFailure(WideString& log, const char* what, const WideString& table, const std::exception* e) {
  log += AnsiToWide(what) + table + u"\r\n" + (e != nullptr ? MessageOf(*e) : WideString(u"unknown error")) + u"\r\n";
}

}  // namespace

// Copies the records that can be read into a new table with the same definitions and gives that
// table the original name. False means that the table could not be opened or the new one not set
// up. Records that could not be copied are noted in log while the result stays true, so callers
// should read the log as well. With a session passed in, the copy is made there and the original
// table stays as it is.
bool TZDRLocalCursor::RepairTable(WideString& log, TZDRStorageSession* session, TZDRConstraintDefs* constraintDefs) {
  if (InMemory || Temporary) return true;
  if (!Exclusive)
    throw EZDRException::CreateFmt(11165, SNotOpenedExclusive, TableName);
  try {
    // The cursor may be open already, in which case OpenTable returns early; LoadFieldDefs reads
    // the field definitions afresh in both cases.
    OpenTable(nullptr, nullptr, nullptr);
    LoadFieldDefs();
  } catch (...) {
    return false;
  }
  auto target = std::make_unique<TZDRLocalCursor>();
  target->RepairTarget = true;
  target->InMemory = false;
  target->Temporary = false;
  target->Exclusive = true;
  target->Session = session != nullptr ? session : Session;
  // The copy keeps the values of its auto-increment fields as they were.
  target->KeepAutoincValues = true;
  WideString targetName;
  try {
    targetName = FreeTableName(*target->Session, TableName, "_REPAIRED_");
    target->TableName = targetName;
    // The target gets local copies of the definitions, so what CreateTable changes in them, such
    // as the cleared storage references, does not reach this cursor's own lists.
    TZDRConstraintDefs constraints;
    constraints.Assign(*ConstraintDefs);
    if (constraintDefs != nullptr) constraints.ExtractForeignKeys(constraintDefs);
    TZDRIndexDefs indexes;
    indexes.Assign(*GetIndexDefs());
    TZDRFieldDefs fields;
    fields.Assign(*FieldDefs);
    target->CreateTable(&fields, &indexes, &constraints);
    target->OpenTable(nullptr, nullptr, nullptr);
    target->LoadFieldDefs();
  } catch (...) {
    log += u"Error - repair table failed. Cannot create new table: " + targetName + u"\r\n";
    target.reset();
    CloseTable();
    return false;
  }
  CopyRecordsInto(*target, log);
  target->CloseTable();
  CloseTable();
  // RenameTable changes TableName, so the original name is kept apart for the swap below.
  const WideString originalName = TableName;
  if (session != nullptr) {
    target->RenameTable(originalName);
    return true;
  }
  // The original stays whole under its own name until the copy can take
  // that name: it is renamed aside, the copy renamed in, and only then is
  // the original dropped.
  const WideString asideName = FreeTableName(*Session, originalName, "_ORIGINAL_");
  RenameTable(asideName);
  try {
    target->RenameTable(originalName);
  } catch (...) {
    // TableName is the name set aside at this point, so this gives the original its own name back
    // before the failure goes on to the caller.
    RenameTable(originalName);
    throw;
  }
  // TableName still names the original that was set aside, so that is the table dropped.
  // Afterwards the cursor returns to the original name, which the copy now bears.
  DeleteTable(false);
  TableName = originalName;
  return true;
}

// Reads forward from the first record, and if that fails goes on from the last record backwards,
// so that records behind a damaged place are still reached. A record that cannot be inserted is
// logged and skipped. At the end the auto-increment counters of the target are moved to the
// furthest values copied.
void TZDRLocalCursor::CopyRecordsInto(TZDRLocalCursor& target, WideString& log) {
  // Set aside and put back at the end, because the copying reads into a buffer of its own and must
  // not overwrite the caller's record.
  Byte* const ownBuffer = CurrentRecordBuffer;
  Repairing = true;
  CurrentRecordBuffer = AllocRecordBuffer();
  target.CurrentRecordBuffer = target.AllocRecordBuffer();
  const Integer fieldCount = FieldDefs->Count();
  // One slot for each field, indexed by field number: the greatest value copied for a counter that
  // goes up, the least for one that goes down. Slots of other fields stay at 0 and are not used.
  std::vector<Int64> extremes(static_cast<size_t>(fieldCount), 0);
  Integer copied = 0;
  auto autoInc = [&](Integer i) {
    const TZDRFieldDef& f = *FieldDefs->GetFieldDef(i);
    return IsAutoIncAdvancedType(f.FieldType) && !f.AutoIncCycled;
  };
  auto copyOne = [&] {
    try {
      YieldToMessages();
      // The target was created from copies of this cursor's definitions, so the buffer can be
      // taken over as one block. The BLOB fields need their own copy below, as the buffer holds
      // just references to them.
      std::copy(CurrentRecordBuffer, CurrentRecordBuffer + RecordBufferSize, target.CurrentRecordBuffer);
      target.BeforeCopyRecord();
      if (FieldDefs->HasVarData)
        for (Integer i = 0; i < fieldCount; ++i) {
          if (!IsBLOBFieldType(FieldDefs->GetFieldDef(i)->DataType)) continue;
          // The loop counts table fields while OpenBLOB expects a projected number. The two agree
          // because the target is a new cursor with the one-to-one projection from LoadFieldDefs.
          // The source may have another projection, so its stream is fetched straight from the
          // table data.
          TStream* written = target.OpenBLOB(1, i, 0);
          try {
            std::unique_ptr<TZDRLocalBLOBStream> read = Table().GetBLOBStream(*this, 0, 1, i);
            if (read) written->CopyFrom(*read, 0);
          } catch (...) {
            // An unreadable value is stored empty rather than lose the record.
            written->SetSize(static_cast<Int64>(0));
          }
          if (auto* stream = dynamic_cast<TZDRStream*>(written)) stream->Modified = true;
          target.CloseBLOB(i);
        }
      target.PostRecord(true);
      // PostRecord reports through LastResult, so a negative code is turned into an exception here
      // to reach the log below and keep the record out of the count.
      if (target.LastResult < 0) throw EZDRException(target.LastResult, target.LastErrorText);
      if (FieldDefs->HasAutoInc)
        for (Integer i = 0; i < fieldCount; ++i) {
          if (!autoInc(i)) continue;
          TZDRVariant value;
          target.GetFieldValue(value, i, true);
          if (value.IsNull()) continue;
          const Int64 v = value.GetAsInt64();
          const bool up = FieldDefs->GetFieldDef(i)->AutoIncIncrement >= 0;
          // Going up, the values 5, 9, 7 leave 9; going down, -1, -4, -2 leave -4. While nothing
          // has been copied the value is taken without comparing, since the initial 0 would
          // otherwise win over, say, -5 in a counter that goes up.
          if (copied == 0 || (up ? v > extremes[static_cast<size_t>(i)] : v < extremes[static_cast<size_t>(i)]))
            extremes[static_cast<size_t>(i)] = v;
        }
      ++copied;
    } catch (const std::exception& e) {
      // Drops the streams the failed record left open in the target. A writable one that stayed
      // would make OpenBLOB refuse the same field for the next record.
      target.CloseBLOBs(false);
      LogFailure(log, "Error during table repairing. Cannot insert recird, table:", TableName, &e);
    }
  };
  // Turns a read error into an exception, which ends the pass it came from. The code shows the
  // direction: 11167 for the forward pass, 11168 for the backward one.
  auto raiseUnreadable = [&](Integer code) {
    throw EZDRException::CreateFmt(
        code, "Error during table repairing. Cannot get record, PageNo = %d, PageItemNo = %d, talbeName = %s",
        CurrentRecordID.PageNo, static_cast<Integer>(CurrentRecordID.PageItemNo), TableName);
  };
  bool reached = false;
  try {
    SetToBegin();
    for (;;) {
      const Integer result = GetRecord(grmNext);
      if (result == ZDRGetResult::grEOF) break;
      if (result == ZDRGetResult::grError) raiseUnreadable(11167);
      if (result != ZDRGetResult::grOK) break;
      reached = true;
      copyOne();
    }
  } catch (const std::exception& forward) {
    LogFailure(log, "Error during table repairing. Cannot get records from first, table: ", TableName, &forward);
    // Kept before the backward pass moves CurrentRecordID. If the forward pass read at least one
    // record, the backward pass stops at this ID, so that what was copied is not inserted again:
    // with records 1 to 10 and a failure that leaves the position at 4, it copies 10 down to 5. If
    // none was read, it runs to the beginning.
    const TZDRRecordID failedAt = CurrentRecordID;
    try {
      SetToEnd();
      for (;;) {
        const Integer result = GetRecord(grmPrior);
        if (result == ZDRGetResult::grBOF) break;
        if (reached && CurrentRecordID == failedAt) break;
        if (result == ZDRGetResult::grError) raiseUnreadable(11168);
        if (result != ZDRGetResult::grOK) break;
        copyOne();
      }
    } catch (const std::exception& backward) {
      LogFailure(log, "Error during table repairing. Cannot get records from last, table: ", TableName, &backward);
    }
  }
  Repairing = false;
  FreeRecordBuffer(CurrentRecordBuffer);
  CurrentRecordBuffer = ownBuffer;
  FreeRecordBuffer(target.CurrentRecordBuffer);
  // The records were inserted with their own auto-increment values, so the counters have to be
  // moved to match. With nothing copied the slots still hold their initial 0, and the counters are
  // left alone.
  if (copied > 0 && FieldDefs->HasAutoInc)
    for (Integer i = 0; i < fieldCount; ++i)
      if (autoInc(i)) target.SetAutoIncValue(i, extremes[static_cast<size_t>(i)]);
}

void TZDRLocalCursor::RequireExclusiveTable(Integer missingCode, Integer sharedCode) const {
  // The open table is tested first, so a closed cursor gets missingCode whatever its Exclusive
  // flag says, and sharedCode means a table that is open but not exclusively.
  if (TableData == nullptr) throw EZDRException::CreateFmt(missingCode, STableNotFound, TableName);
  if (!Exclusive)
    throw EZDRException::CreateFmt(sharedCode, SNotOpenedExclusive, TableName);
}

void TZDRLocalCursor::AddForeignKey(TZDRConstraintDef* constraintDef) {
  RequireExclusiveTable(11582, 11583);
  auto* key = dynamic_cast<TZDRConstraintDefForeignKey*>(constraintDef);
  // Any other definition would be taken apart as a key it is not.
  if (key == nullptr || key->ConstraintType() != ctForeignKey)
    throw EZDRException::CreateFmt(20175, "Error - the constraint is not a foreign key, table name = %s", TableName);
  TableData->AddForeignKey(*this, *key);
}

void TZDRLocalCursor::DropConstraint(const WideString& name, bool force, bool counterpartDone) {
  RequireExclusiveTable(11484, 11486);
  // The two flags change places on the way: the table data takes counterpartDone before force, and
  // since both are bool the compiler would not notice a mix-up.
  TableData->DropConstraint(*this, name, counterpartDone, force);
}
void TZDRLocalCursor::LoadTableFromStream(TStream& stream) {
  TZDRDatabaseData& database = BeginMaintenance();
  // A disk table keeps its rows in the file. Refused before anything
  // changes: the stream's table of the same name would otherwise be deleted
  // first.
  if (!InMemory && !Temporary) throw EZDRException(11668, "Error - operation is not supported");
  const bool importing = std::exchange(Importing, true);
  // A temporary table would go with the last cursor that leaves it while it
  // loads.
  const bool keepTable = std::exchange(KeepTable, true);
  auto restore = [&] {
    Importing = importing;
    KeepTable = keepTable;
  };
  try {
    if (!Temporary) {
      // The stream names the table, and the cursor takes that name before it looks for an existing
      // table to delete. A temporary cursor keeps its own name at this point and deletes nothing.
      TableName = ReadTableName(stream);
      if (database.FindTableData(*this) != nullptr) DeleteTable(true);
    }
    TZDRTableData* tableData = database.GetTableData(*this);
    if (tableData == nullptr) throw EZDRException::CreateFmt(10154, STableNotFound, TableName);
    try {
      tableData->LoadFromStream(this, stream);
    } catch (...) {
      // Unlike ReleaseTableData, this also deletes the object of a memory or temporary table when
      // no cursor is on it, so that a half-loaded table is not kept.
      if (tableData->CursorCount() == 0) delete tableData;
      throw;
    }
    // The temporary database gives a loaded table a new unique name.
    TableName = tableData->TableName();
    ReleaseTableData(tableData);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TZDRLocalCursor::SaveTableToStream(TStream& stream, bool ignoreOpenDatasets, Byte compressionAlgorithm,
                                        Byte compressionMode, Integer value, bool keepOpen) {
  // The session and the database are checked here instead of through Table(), because a cursor
  // that is not open can save as well, as long as the database's list holds its table data.
  if (Session == nullptr) throw EZDRException(11762, SNilPointer);
  DatabaseData = Session->DatabaseData;
  if (DatabaseData == nullptr)
    throw EZDRException::CreateFmt(11761,
                                   "DatabaseData not found. DatabaseName = %s, DatabaseFileName = %s, "
                                   "DatabaseFileNameUnicode = %s, InMemory = %s, Temporary = %s",
                                   Session->DatabaseName, Session->DatabaseFileName,
                                   Session->DatabaseFileNameUnicode, AnsiString(Session->InMemory ? "True" : "False"),
                                   AnsiString(Session->Temporary ? "True" : "False"));
  TZDRTableData* tableData = DatabaseData->FindTableData(*this);
  if (tableData == nullptr) throw EZDRException::CreateFmt(10154, STableNotFound, TableName);
  tableData->SaveToStream(stream, compressionAlgorithm, compressionMode, value, ignoreOpenDatasets);
  // Only a table this cursor has open is closed for it: detaching a cursor
  // that never attached would let a temporary table go.
  if (!keepOpen && TableData == tableData && !Attached) CloseTable();
}

void TZDRLocalCursor::GetTableScript(const std::array<bool, 8>& options, WideString& script) {
  // Called for its check alone: a closed cursor raises here, before the caller's script is
  // cleared.
  Table();
  const TZDRTableScriptOptions scriptOptions = TZDRTableScriptOptions::From(options);
  WideString foreignKeys;
  script.clear();
  AppendTableScript(*this, scriptOptions, script, foreignKeys);
  // The foreign keys are gathered in a string of their own so that they come after the rest of the
  // script; without the option that text is left out.
  if (scriptOptions.IncludeForeignKeys) script += foreignKeys;
}
