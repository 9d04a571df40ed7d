/*
 * Keeps what the table kinds have in common: the managers for fields, indexes, constraints,
 * sequences and records, the page cache, the change stamp and the list of attached cursors.
 * DefineTable checks the definitions and then builds the managers in an order their links to each
 * other require. Page requests pass straight to the table cache, while changes of structure go
 * through the managers, then update the stamp and, for indexes, refresh the attached cursors. Two
 * separate locks serve the table data and the cursor list. Operations that need the table to
 * themselves refuse to run while cursors are attached.
 */
#include "engine/storage/table/TableData.h"

#include <algorithm>
#include <stdexcept>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "engine/storage/table/ScopedLocks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Streams.h"

namespace {

WideString Upper(const WideString& s) { return ZDRWideUpperCase(s); }


// Restores a cursor's saved position when the scope ends, also by an
// exception.
class TPositionKeeper {
public:
  explicit TPositionKeeper(TZDRCursor& Cursor) : FCursor(Cursor), FPosition(Cursor.SavePosition()) {}
  ~TPositionKeeper() {
    // Restoring comes first because it still reads the saved position that the next call frees.
    FCursor.RestorePosition(FPosition);
    FCursor.FreePosition(FPosition);
  }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
  TZDRCursor& FCursor;
  void* FPosition;
};

}  // namespace

TZDRTableData::TZDRTableData(TZDRDatabaseData* DatabaseData)
    : FLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      FCursorListLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      FDatabaseData(DatabaseData) {
  FChangeStamp.LastChangeTime = Now();
  // Without a page manager the table starts with no cache, and page calls raise until
  // UseOwnPageCache supplies one.
  if (FDatabaseData != nullptr && FDatabaseData->PageManager)
    FCache = std::make_unique<TZDRTableCache>(FDatabaseData->PageManager.get(), FDatabaseData->PageManager->Cache.get());
}

TZDRTableData::~TZDRTableData() {
  // The order matters: the field manager holds a plain pointer to the sequence manager and so goes
  // before it, and the cache goes after the index manager, which may hold its pages.
  FRecordBufferCache.reset();
  IndexManager.reset();
  FieldManager.reset();
  ConstraintManager.reset();
  RecordManager.reset();
  SequenceManager.reset();
  FCache.reset();
  // With Closing set the table does not take itself off the database's list.
  if (FDatabaseData != nullptr && !Closing) {
    try {
      FDatabaseData->RemoveTableData(this);
    } catch (...) {
      // A destructor never raises; the list only loses a stale pointer.
    }
  }
}

// ---- sequences ------------------------------------------------------------------

void TZDRTableData::SaveSequences(TStream& Stream) {
  // The sequences are gathered before anything is written, so a missing manager or an unknown
  // sequence raises while the stream is still untouched. They follow the order of the fields.
  std::vector<TZDRSequenceDef*> sequences;
  if (TZDRFieldDefs* fields = GetFieldDefs()) {
    for (Integer i = 0; i < fields->Count(); ++i) {
      const TZDRFieldDef& field = *fields->GetFieldDef(i);
      if (!IsAutoIncAdvancedType(field.FieldType)) continue;
      if (!SequenceManager)
        throw EZDRException::CreateFmt(30013, SSequenceNotFound, field.SequenceID);
      TZDRSequenceDef* sequence = &SequenceManager->GetSequence(field.SequenceID);
      if (std::find(sequences.begin(), sequences.end(), sequence) == sequences.end()) sequences.push_back(sequence);
    }
  }
  // The count is that of the definitions that follow, so that a reader never
  // reads past them; it equals the number of auto-increment fields, each of
  // which has a sequence of its own.
  WriteInt32(Stream, static_cast<Integer>(sequences.size()), 10205);
  for (TZDRSequenceDef* sequence : sequences) sequence->SaveToStream(Stream);
}

void TZDRTableData::LoadSequences(TStream& Stream) {
  if (!SequenceManager) CreateSequenceManager();
  TZDRSequenceDefs& defs = *SequenceManager->SequenceDefs;
  defs.Clear();
  // Taken before the read, so that the error for a negative count names the place where the count
  // itself stands.
  const Int64 at = Stream.Position();
  const Integer count = ReadInt32(Stream, 10218);
  if (count < 0) throw EZDRException::CreateFmt(10218, SInvalidStreamCount, count, at);
  // Only the definitions are filled here. The fields keep their SequenceID values, which must
  // match the IDs of the loaded sequences for later lookups to succeed.
  for (Integer i = 0; i < count; ++i) defs.Add()->LoadFromStream(Stream);
}

// ---- what the managers ask ----------------------------------------------------

Integer TZDRTableData::NewObjectID() {
  if (FDatabaseData == nullptr) throw std::logic_error("table data without database data makes no object ids");
  return FDatabaseData->NewObjectID();
}

// Null before SetFieldDefs has installed a manager; callers have to test for it. The two getters
// below follow the same rule.
TZDRFieldDefs* TZDRTableData::GetFieldDefs() { return FieldManager ? FieldManager->FieldDefs.get() : nullptr; }

TZDRIndexDefs* TZDRTableData::GetIndexDefs() { return IndexManager ? IndexManager->IndexDefs.get() : nullptr; }

TZDRConstraintDefs* TZDRTableData::GetConstraintDefs() {
  return ConstraintManager ? ConstraintManager->ConstraintDefs.get() : nullptr;
}

Int64 TZDRTableData::GetTableRecordCount() const { return RecordManager ? RecordManager->GetRecordCount() : 0; }
bool TZDRTableData::HasTableRecords() const { return RecordManager && RecordManager->HasRecords(); }

TZDRBaseIndexManager& TZDRTableData::RequireIndexManager() const {
  // For callers that cannot go on without indexes. Those that can, such as EmptyAllIndexes, test
  // the pointer themselves.
  if (!IndexManager) throw std::logic_error("table data has no index manager");
  return *IndexManager;
}

// ---- the table cache ------------------------------------------------------------

TZDRTableCache& TZDRTableData::TableCache() const {
  // Every page call below comes through here, so a table without a cache fails with this error
  // instead of following a null pointer.
  if (!FCache) throw std::logic_error("table data has no page cache");
  return *FCache;
}

TZDRPage* TZDRTableData::AllocPage(Integer SessionID, Integer StateType, Integer State, bool NoPin) {
  return TableCache().AllocNewPage(SessionID, StateType, State, NoPin);
}

void TZDRTableData::FreePage(Integer SessionID, Integer PageNo, Integer StateType, Integer State) {
  TableCache().FreePage(SessionID, PageNo, StateType, State);
}

void TZDRTableData::AllocPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd, Integer SessionID,
                               Integer StateType, Integer State, bool NoPin) {
  TableCache().AllocPages(PageNos, Count, AtEnd, SessionID, StateType, State, NoPin);
}

void TZDRTableData::FreePages(TZDRPageArray& PageNos, Integer SessionID, Integer StateType, Integer State,
                              Integer Count) {
  TableCache().FreePages(PageNos, SessionID, StateType, State, Count);
}

TZDRPage* TZDRTableData::GetPage(Integer SessionID, Integer PageNo, Integer StateType, Integer State, bool Read,
                                 bool ForModification) {
  return TableCache().GetPage(SessionID, PageNo, StateType, State, Read, ForModification);
}

void TZDRTableData::ReleasePage(TZDRPage* Page) { TableCache().ReleasePage(Page); }

bool TZDRTableData::CacheHoldsPageFor(Integer SessionID, Integer PageNo) const {
  return TableCache().HoldsPageFor(SessionID, PageNo);
}

TZDRSortedPageArray* TZDRTableData::MarkPageModified(Integer SessionID, TZDRPage* Page, Integer StateType,
                                                     Integer State, const TZDRChangedBytes* Changed) {
  return TableCache().MarkModified(SessionID, Page, StateType, State, Changed);
}

void TZDRTableData::FlushChanges(Integer ChangeCount, Integer Reason, Integer StructureChangeCount) {
  TableCache().CommitChanges(ChangeCount, Reason, StructureChangeCount);
}

void TZDRTableData::DiscardCache() {
  // The pages go back to what is committed: key paths kept over the
  // cancelled changes no longer lead where they did.
  if (IndexManager) IndexManager->NoteRowsChanged();
  TableCache().CancelChanges();
}

void TZDRTableData::UseOwnPageCache(TZDRPageManager& Pages) {
  // Replaces whatever cache the table had. Unlike the constructor, it passes no cache of the page
  // manager, only the page manager itself.
  FCache = std::make_unique<TZDRTableCache>(&Pages, nullptr);
}

void TZDRTableData::ReleaseOwnPageCache() noexcept {
  // The indexes may hold pages of the cache.
  IndexManager.reset();
  FCache.reset();
}

// ---- change stamp -----------------------------------------------------------

void TZDRTableData::GetChangeStamp(TZDRTableChangeStamp& Stamp) { Stamp = FChangeStamp; }

Byte TZDRTableData::GetLastOperation() { return FChangeStamp.LastOperation; }

void TZDRTableData::DataChanged(Byte Op) {
  // Unsigned arithmetic wraps 4294967295 to 0 as other processes expect.
  ++FChangeStamp.ChangeCount;
  FChangeStamp.LastOperation = Op;
  FChangeStamp.LastChangeTime = Now();
}

void TZDRTableData::StructureChanged(Byte Op) {
  // ChangeCount stays as it is; an operation that must also be seen as a change of data calls
  // DataChanged as well, as AddIndex does.
  ++FChangeStamp.StructureChangeCount;
  FChangeStamp.LastChangeTime = Now();
  FChangeStamp.LastOperation = Op;
}

Cardinal TZDRTableData::RandomStamp() {
  Cardinal value;
  do {
    // Each Random call gives 0 to 2147483646, which leaves the top bit clear; mixing in the tick
    // count ties the result to the time as well. The loop draws again when all 32 bits come out
    // set, so 4294967295 is never returned.
    value = static_cast<Cardinal>(Random(2147483647)) ^ static_cast<Cardinal>(Random(2147483647)) ^
            GetEngineTickCount();
  } while (value == 0xFFFFFFFFu);
  return value;
}

Byte TZDRTableData::RandomStampByte() {
  const Cardinal value = static_cast<Cardinal>(Random(2147483647));
  // The mask keeps the shift between 0 and 31, since shifting a 32-bit value by 32 or more is
  // undefined. A value of 0x12345678 shifted by 8 becomes 0x123456, and the cast keeps 0x56.
  const Cardinal shift = static_cast<Cardinal>(Random(2147483647)) & 31u;
  return static_cast<Byte>(value >> shift);
}

// ---- structure ----------------------------------------------------------------

void TZDRTableData::SetTableName(const WideString& Name) {
  FTableName = Name;
  // The hash must follow every change of the name, so the name is to be set through this method
  // only.
  FTableNameHash = NameHash(Name, true);
}

Integer TZDRTableData::GetRecordSize() {
  const TZDRFieldDefs* defs = GetFieldDefs();
  if (defs == nullptr || defs->Count() == 0)
    throw EZDRException(10131, SNoFieldsSpecified);
  // The record ends where the last field ends, which relies on the last definition also lying last
  // in the buffer. An offset of 12 and a size of 4 give 16 bytes.
  const TZDRFieldDef* last = defs->GetFieldDef(defs->Count() - 1);
  return last->BufferOffset + last->BufferSize;
}

void TZDRTableData::InitCursorLayout(TZDRCursor& Cursor) {
  const TZDRFieldDefs* defs = GetFieldDefs();
  Cursor.FirstFieldOffset = defs != nullptr && defs->Count() > 0 ? defs->GetFieldDef(0)->BufferOffset : 0;
  // Raises 10131 for a table without fields, so a cursor gets a complete layout only once fields
  // exist.
  Cursor.RecordBufferSize = GetRecordSize();
}

void TZDRTableData::CreateIndexManager(const TZDRIndexDefs& Defs) {
  // The old manager goes first. The new one is installed only when complete, so an error in
  // between leaves the table without an index manager.
  IndexManager.reset();
  auto manager = std::make_unique<TZDRBaseIndexManager>(this, IndexFactory);
  manager->IndexDefs->Assign(Defs);
  // Assign copies the definitions the caller passed; each index then gets an ID of its own from
  // this database.
  for (Integer i = 0; i < manager->IndexDefs->Count(); ++i) manager->IndexDefs->GetIndexDef(i)->ObjectID = NewObjectID();
  IndexManager = std::move(manager);
}

void TZDRTableData::EmptyAllIndexes(Integer SessionID) {
  if (IndexManager) IndexManager->EmptyAllIndexes(SessionID);
}

void TZDRTableData::CreateSequenceManager() {
  SequenceManager = std::make_unique<TZDRBaseSequenceManager>(FDatabaseData);
  // The field manager draws its auto-increment values from the new one.
  if (FieldManager) FieldManager->SequenceManager = SequenceManager.get();
}

void TZDRTableData::SetFieldDefs(const TZDRFieldDefs& Defs) {
  // The manager is built aside and moved in at the end, so an error, such as 10421 for a zero
  // block size, leaves the previous fields and HasBLOBFields unchanged. The sequence manager may
  // still be null here; CreateSequenceManager sets the link later in that case.
  auto manager = std::make_unique<TZDRBaseFieldManager>(this, SequenceManager.get());
  TZDRFieldDefs& fields = *manager->FieldDefs;
  fields.Assign(Defs);
  for (Integer i = 0; i < fields.Count(); ++i) fields.GetFieldDef(i)->ObjectID = NewObjectID();
  fields.Prepare();
  bool hasBLOBs = false;
  for (Integer i = 0; i < fields.Count(); ++i) {
    const TZDRFieldDef& field = *fields.GetFieldDef(i);
    if (!IsBLOBFieldType(field.DataType)) continue;
    if (field.BLOBBlockSize == 0)
      throw EZDRException::CreateFmt(10421, "BLOB block size should be > 0 for field %s", field.Name);
    hasBLOBs = true;
  }
  FieldManager = std::move(manager);
  HasBLOBFields = hasBLOBs;
}

void TZDRTableData::SetConstraintDefs(const TZDRConstraintDefs& Defs) {
  auto manager = std::make_unique<TZDRBaseConstraintManager>(this);
  TZDRConstraintDefs& constraints = *manager->ConstraintDefs;
  constraints.Assign(Defs);
  for (Integer i = 0; i < constraints.Count(); ++i) constraints.GetConstraint(i)->ObjectID = NewObjectID();
  ConstraintManager = std::move(manager);
  // Runs on the installed manager. DefineTable has set the fields and indexes by then.
  ConstraintManager->ResolveAll();
}

void TZDRTableData::CreateAutoincSequences() {
  TZDRFieldDefs* fields = GetFieldDefs();
  if (fields == nullptr) return;
  if (!SequenceManager) CreateSequenceManager();
  for (Integer i = 0; i < fields->Count(); ++i) {
    TZDRFieldDef& field = *fields->GetFieldDef(i);
    if (!IsAutoIncAdvancedType(field.FieldType)) continue;
    // The sequence stands one step before its initial value, so that the
    // first generated value is the initial value itself (the program's
    // tables count their ids from 0). A file written earlier keeps the
    // current value it stored; only new sequences start here.
    // ValidateFieldDefs refused an initial value the step cannot reach.
    Int64 before = 0;
    // An initial value of 100 with an increment of 10 stores 90, and the first value drawn is 100.
    // An initial value of 0 with an increment of 1 stores -1.
    __builtin_sub_overflow(field.AutoIncInitialValue, field.AutoIncIncrement, &before);
    WideString name;
    // The name is chosen before the new definition joins the list, so the search for a free name
    // sees only the sequences already there.
    SequenceManager->MakeSequenceName(true, field.Name, FTableName, name);
    TZDRSequenceDef* sequence = SequenceManager->SequenceDefs->Add();
    sequence->Name = name;
    sequence->ObjectID = NewObjectID();
    sequence->DataType = field.DataType;
    sequence->CurrentValue = before;
    sequence->Increment = field.AutoIncIncrement;
    sequence->MinValue = field.AutoIncMinValue;
    sequence->MaxValue = field.AutoIncMaxValue;
    sequence->Cycled = field.AutoIncCycled;
    // This ID is the field's only link to its sequence; SaveSequences finds the sequence through
    // it.
    field.SequenceID = sequence->ObjectID;
  }
}

// Each call needs a matching UnlockTableData; TZDRTableDataLock pairs them for a scope, also when
// an exception leaves it.
void TZDRTableData::LockTableData(bool ForWrite) { TZDRReadWriteThreadSync::BeginAccess(*FLock, ForWrite); }

void TZDRTableData::UnlockTableData() { FLock->Unlock(); }

void TZDRTableData::ValidateFieldDefs(const TZDRFieldDefs& Defs) const {
  if (Defs.Count() == 0)
    throw EZDRException::CreateFmt(11429, "Cannot create table '%s'. No fields were defined", FTableName);
  std::vector<WideString> names;
  for (Integer i = 0; i < Defs.Count(); ++i) {
    const WideString& name = Defs.GetFieldDef(i)->Name;
    if (name.empty())
      throw EZDRException::CreateFmt(11432, "Cannot create table '%s'. Unnamed fields are not allowed", FTableName);
    // Names are compared in upper case, so "Id" and "ID" count as duplicates, and the message
    // shows the upper-case form.
    WideString upper = Upper(name);
    if (std::find(names.begin(), names.end(), upper) != names.end())
      throw EZDRException::CreateFmt(11430, "Cannot create table '%s'. Duplicate field name '%s'", FTableName, upper);
    names.push_back(std::move(upper));
    const TZDRFieldDef& field = *Defs.GetFieldDef(i);
    Int64 before = 0;
    // Works out the same start value that CreateAutoincSequences stores later. An initial value of
    // -9223372036854775808 with an increment of 1 would need a start below the Int64 range and is
    // refused.
    if (IsAutoIncAdvancedType(field.FieldType) &&
        __builtin_sub_overflow(field.AutoIncInitialValue, field.AutoIncIncrement, &before))
      throw EZDRException::CreateFmt(30519,
                                     "Cannot create table '%s'. The initial value of field '%s' lies outside "
                                     "the range its increment can reach",
                                     FTableName, field.Name);
  }
}

void TZDRTableData::ValidateIndexDefs(const TZDRIndexDefs& Defs) const {
  std::vector<WideString> names;
  Integer primaries = 0;
  for (Integer i = 0; i < Defs.Count(); ++i) {
    const TZDRIndexDef* def = Defs.GetIndexDef(i);
    if (def->Name.empty())
      throw EZDRException::CreateFmt(11433, "Cannot create table '%s'. Unnamed indexes are not allowed", FTableName);
    if (def->GetColumnCount() == 0)
      throw EZDRException::CreateFmt(11434, "Cannot create table '%s'. No fields defined in index '%s'", FTableName,
                                     def->Name);
    WideString upper = Upper(def->Name);
    if (std::find(names.begin(), names.end(), upper) != names.end())
      throw EZDRException::CreateFmt(11428, "Cannot create table '%s'. Duplicate index name '%s'", FTableName, upper);
    names.push_back(std::move(upper));
    // The counter rises only for primary indexes, so one is accepted and the second raises.
    if (def->Primary && ++primaries > 1)
      throw EZDRException::CreateFmt(
          11427, "Cannot create table '%s'. Error in indexes definition - multiple primary indexes are not allowed",
          FTableName);
  }
}

void TZDRTableData::ValidateConstraintDefs(const TZDRConstraintDefs& Defs) const {
  std::vector<WideString> names;
  for (Integer i = 0; i < Defs.Count(); ++i) {
    const WideString& name = Defs.GetConstraint(i)->Name;
    // Constraints may go unnamed, unlike fields and indexes, and several unnamed ones do not count
    // as duplicates.
    if (name.empty()) continue;
    WideString upper = Upper(name);
    if (std::find(names.begin(), names.end(), upper) != names.end())
      throw EZDRException::CreateFmt(11431, "Cannot create table '%s'. Duplicate constraint name '%s'", FTableName,
                                     upper);
    names.push_back(std::move(upper));
  }
}

void TZDRTableData::DefineTable(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs, const TZDRIndexDefs& IndexDefs,
                                const TZDRConstraintDefs& ConstraintDefs) {
  // The name is set before the checks because their messages quote it. All three checks run before
  // any manager is replaced.
  SetTableName(Cursor.TableName);
  ValidateFieldDefs(FieldDefs);
  ValidateIndexDefs(IndexDefs);
  ValidateConstraintDefs(ConstraintDefs);
  // The sequence manager comes before the fields, whose manager receives a pointer to it. The
  // sequences themselves come after the fields, because creating them reads each field's settings
  // and writes its SequenceID.
  CreateSequenceManager();
  SetFieldDefs(FieldDefs);
  CreateIndexManager(IndexDefs);
  SetConstraintDefs(ConstraintDefs);
  CreateAutoincSequences();
  // Declared outside the try block so that the handler can still reach the referenced tables and
  // withdraw the foreign-key actions from them.
  TZDRReferencedTables referenced(Cursor.Session, Cursor.InMemory);
  try {
    if (ConstraintDefs.HasForeignKeys) ResolveForeignKeys(Cursor, referenced);
    CreateRecordManager();
    InitCursorLayout(Cursor);
    // The last step that can fail: the referenced tables are published only once the record
    // manager and the cursor's layout are in place.
    PublishReferencedTables(referenced, SessionIDOf(Cursor.Session));
  } catch (...) {
    WithdrawForeignKeyActions(referenced);
    throw;
  }
}

void TZDRTableData::DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool Force) {
  if (!Force && !FCursors.empty())
    throw EZDRException::CreateFmt(20017, "Cannot delete table '%s'. Table is open by another dataset", FTableName);
  // An empty set lets the rest of the method run unchanged for a table that has no constraint
  // manager.
  TZDRConstraintDefs noConstraints;
  TZDRConstraintDefs& constraints = GetConstraintDefs() ? *GetConstraintDefs() : noConstraints;
  // The caller must ask for references to be dropped; otherwise a table on either side of a
  // foreign key is refused.
  if (!DropReferences && (constraints.HasForeignKeys || constraints.HasForeignKeyActions))
    throw EZDRException::CreateFmt(11481, "Cannot delete table '%s' - foreign key constraint(s) violated", FTableName);
  if (Session != nullptr) {
    struct TCounterpart {
      WideString Table;
      WideString Name;
    };
    std::vector<TCounterpart> counterparts;
    const WideString self = Upper(FTableName);
    for (Integer i = 0; i < constraints.Count(); ++i) {
      const TZDRConstraintDef* def = constraints.GetConstraint(i);
      // The cast below is valid only for these two kinds, so other constraints have to be skipped
      // first.
      if (def->ConstraintType() != ctForeignKey && def->ConstraintType() != ctForeignKeyAction) continue;
      const auto* key = static_cast<const TZDRConstraintDefForeignKeyAction*>(def);
      // When a table refers to itself, as employees do to their managers, both halves of the key
      // lie in this table and there is no other table to change.
      if (Upper(key->TableName) == self) continue;
      // The names are copied, so the list does not depend on the constraint definitions while the
      // other tables are being changed.
      counterparts.push_back({key->TableName, key->KeyName});
    }
    // Every counterpart is checked before the first is dropped, so that a
    // refusal leaves every foreign-key pair whole; the cursors stay open from
    // the checks to the drops, so that no other session can come between.
    TZDRAuxiliaryCursors cursors(Session, InMemory, true);
    for (const TCounterpart& c : counterparts) CheckCounterpartConstraint(cursors, c.Table, c.Name);
    for (const TCounterpart& c : counterparts) DropCounterpartConstraint(cursors, c.Table, c.Name);
  }
  // Also done without a session, when no other table was visited. The definitions stay in the
  // list; only the flags that announce them are cleared.
  constraints.HasForeignKeys = false;
  constraints.HasForeignKeyActions = false;
}

void TZDRTableData::EmptyTable(TZDRCursor* Cursor, bool /*IgnoreDeleteActions*/) {
  if (!FCursors.empty())
    throw EZDRException::CreateFmt(10072, "Cannot delete table '%s'. Table is open by another dataset", FTableName);
  if (Cursor == nullptr) throw EZDRException(11887, SNilPointer);
  // Only the index entries are removed here; the rows are not touched by this method.
  EmptyAllIndexes(SessionIDOf(Cursor->Session));
}

void TZDRTableData::RenameTable(TZDRCursor* Cursor, const WideString& NewName) {
  if (!FCursors.empty())
    throw EZDRException::CreateFmt(10150, "Cannot rename table '%s'. Table is open by another dataset", FTableName);
  const TZDRConstraintDefs* constraints = GetConstraintDefs();
  // The other tables are updated while FTableName still holds the old name, which they need to
  // find their references.
  if (Cursor != nullptr && constraints != nullptr && (constraints->HasForeignKeys || constraints->HasForeignKeyActions))
    RenameTableInReferences(*Cursor, FTableName, NewName);
  SetTableName(NewName);
  // Counts the change of structure first; the line after it then replaces topNone with the actual
  // operation. ChangeCount does not move, since no row changed.
  StructureChanged(topNone);
  FChangeStamp.LastOperation = topRenameTable;
}

void TZDRTableData::LoadFromStream(TZDRCursor* /*Cursor*/, TStream& /*Stream*/) {
  // This check is all the method does: nothing is read, and the table stays as it is.
  if (!FCursors.empty())
    throw EZDRException::CreateFmt(10152, "Cannot load table '%s'. Table is open by another dataset", FTableName);
}

void TZDRTableData::SaveToStream(TStream& /*Stream*/, Byte /*Algorithm*/, Byte /*Level*/, Integer /*Value*/,
                                 bool IgnoreCursors) {
  // IgnoreCursors lets a table be saved while it is open. Nothing is written here.
  if (!IgnoreCursors && !FCursors.empty())
    throw EZDRException::CreateFmt(10153, "Cannot save table '%s'. Table is open by another dataset", FTableName);
}

void TZDRTableData::RenameField(TZDRCursor* /*Cursor*/, const WideString& OldName, const WideString& NewName) {
  TZDRFieldDefs* fields = GetFieldDefs();
  TZDRFieldDef* field = fields ? fields->GetFieldDefByName(OldName) : nullptr;
  if (field == nullptr) throw EZDRException::CreateFmt(30343, SNoSuchField, OldName);
  // The search covers every field, the one being renamed included, so giving a field its present
  // name also raises 30344.
  if (fields->GetFieldDefByName(NewName) != nullptr)
    throw EZDRException::CreateFmt(30344, "Cannot rename field '%s'. Field '%s' already exists", OldName, NewName);
  // Index columns refer to fields by name, so the test compares upper-case text; a rename would
  // leave such a column pointing at a name that no longer exists. Foreign keys below are matched
  // by the field's object ID instead.
  const WideString upper = Upper(field->Name);
  const TZDRIndexDefs* indexes = GetIndexDefs();
  for (Integer i = 0; indexes != nullptr && i < indexes->Count(); ++i) {
    const TZDRIndexDef* index = indexes->GetIndexDef(i);
    for (const TZDRIndexColumn& column : index->Columns)
      if (Upper(column.FieldName) == upper)
        throw EZDRException::CreateFmt(11489, "Cannot rename field '%s' in table '%s' - index '%s' includes this field",
                                       OldName, FTableName, index->Name);
  }
  const TZDRConstraintDefs* constraints = GetConstraintDefs();
  if (constraints != nullptr && constraints->HasForeignKeys) {
    for (Integer i = 0; i < constraints->Count(); ++i) {
      const TZDRConstraintDef* def = constraints->GetConstraint(i);
      if (def->ConstraintType() != ctForeignKey && def->ConstraintType() != ctForeignKeyAction) continue;
      const auto* key = static_cast<const TZDRConstraintDefForeignKeyAction*>(def);
      for (const TZDRConstraintColumn& column : key->Columns)
        if (column.ID == field->ObjectID)
          throw EZDRException::CreateFmt(
              11488, "Cannot rename field '%s' in table '%s' - foreign key '%s' includes this field", OldName,
              FTableName, key->Name);
    }
  }
  // Reached only after all checks have passed, so a refused rename changes neither the field nor
  // the stamp.
  field->Name = NewName;
  StructureChanged(topNone);
  FChangeStamp.LastOperation = topRenameField;
}

void TZDRTableData::AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor) {
  if (Cursor == nullptr) throw EZDRException(11887, SNilPointer);
  {
    // Adding the index may move the cursor. The inner scope puts it back before the stamp changes,
    // and does so too when AddIndex raises.
    TPositionKeeper keeper(*Cursor);
    RequireIndexManager().AddIndex(*Cursor, IndexDef);
    if (!IndexDef.NoConstraint && !Cursor->Temporary && ConstraintManager)
      ConstraintManager->AddIndexConstraint(IndexDef);
    // Done while the position is still saved, so the cursor already has its new definitions when
    // the position is restored.
    RefreshAttachedCursors();
  }
  StructureChanged(topNone);
  // Called second so that topAddIndex remains as the last operation. Both the structure count and
  // the change count have gone up by one.
  DataChanged(topAddIndex);
}

void TZDRTableData::DeleteIndex(Integer IndexID, TZDRCursor* Cursor) {
  if (Cursor == nullptr) throw EZDRException(11888, SNilPointer);
  TZDRBaseIndexManager& indexes = RequireIndexManager();
  const auto* def = static_cast<const TZDRIndexDef*>(indexes.IndexDefs->FindByID(IndexID));
  // The definition is read before DropIndex, which may free it. An unknown ID skips the constraint
  // step and is left for DropIndex to deal with.
  if (def != nullptr && !def->NoConstraint && !Cursor->Temporary && ConstraintManager)
    ConstraintManager->DropIndexConstraint(IndexID);
  indexes.DropIndex(SessionIDOf(Cursor->Session), IndexID);
  RefreshAttachedCursors();
  StructureChanged(topNone);
  DataChanged(topDeleteIndex);
}

void TZDRTableData::RefreshAttachedCursors() {
  // The list stays locked for reading while the cursors are called, so neither call may attach or
  // detach a cursor: that would change FCursors under this loop.
  TZDRCursorListLock listLock(*this, false);
  for (TZDRCursor* cursor : FCursors) {
    cursor->RefreshDefs();
    cursor->NotifyDataSet();
  }
}

// ---- cursors --------------------------------------------------------------------

void TZDRTableData::LockCursorList(bool ForWrite) {
  TZDRReadWriteThreadSync::BeginAccess(*FCursorListLock, ForWrite);
}

void TZDRTableData::UnlockCursorList() { FCursorListLock->Unlock(); }

bool TZDRTableData::HasExclusiveCursorOfOtherSession(const TZDRCursor& Cursor) {
  // Only a cursor that asks for exclusive use can get True. The others are then tested by session
  // alone, so a cursor of another session counts whether or not it is exclusive itself.
  if (!Cursor.Exclusive) return false;
  TZDRCursorListLock listLock(*this, false);
  return std::any_of(FCursors.begin(), FCursors.end(), [&](const TZDRCursor* c) { return c->Session != Cursor.Session; });
}

void TZDRTableData::RefuseOtherCursors(const TZDRCursor* Cursor, Integer Code) {
  TZDRCursorListLock listLock(*this, false);
  // Compares cursors, not sessions: a second cursor of the same session is refused too. With a
  // null Cursor, any attached cursor is enough to raise.
  if (std::any_of(FCursors.begin(), FCursors.end(), [&](const TZDRCursor* c) { return c != Cursor; }))
    throw EZDRException::CreateFmt(Code, STableInUse, FTableName);
}

void TZDRTableData::AttachCursor(TZDRCursor* Cursor) {
  // The first cursor creates the buffer pool, whose buffer size is then fixed. A table without
  // fields raises here, before the cursor joins the list.
  if (!FRecordBufferCache) FRecordBufferCache = std::make_unique<TZDRRecordBufferCache>(GetRecordSize());
  {
    TZDRCursorListLock listLock(*this, true);
    FCursors.push_back(Cursor);
  }
  Cursor->HeldAccesses = 0;
  // Runs after the list lock has been given back; only the change of FCursors itself needs that
  // lock.
  Cursor->RefreshDefs();
  Cursor->Description = Comment;
}

void TZDRTableData::DetachCursor(TZDRCursor* Cursor) {
  {
    TZDRCursorListLock listLock(*this, true);
    const auto it = std::find(FCursors.begin(), FCursors.end(), Cursor);
    // A cursor that is not on the list is passed over without an error.
    if (it != FCursors.end()) FCursors.erase(it);
  }
  Cursor->HeldAccesses = 0;
  // Checked after the removal, so a cursor without a session is off the list even though the call
  // raises.
  if (Cursor->Session == nullptr) throw EZDRException(11631, SNilPointer);
  // Key paths are kept per session, not per cursor. If a session has two cursors, closing the
  // first keeps them and closing the second clears them.
  const bool sessionStays = std::any_of(FCursors.begin(), FCursors.end(),
                                        [&](const TZDRCursor* c) { return c->Session == Cursor->Session; });
  const TZDRIndexDefs* indexes = GetIndexDefs();
  if (indexes != nullptr && indexes->Count() > 0 && !sessionStays) IndexManager->ClearKeyPaths(SessionIDOf(Cursor->Session));
  Exclusive = std::any_of(FCursors.begin(), FCursors.end(),
                          [&](const TZDRCursor* c) { return c->Session != Cursor->Session && c->Exclusive; });
  // The last cursor takes the buffers with it, and the next AttachCursor makes a pool with the
  // record size valid at that time.
  if (FCursors.empty()) FRecordBufferCache.reset();
}

Integer TZDRTableData::SessionIDOf(TZDRStorageSession* Session) const {
  // Without a session the managers receive -1 as the session ID, so callers may pass a null
  // session.
  return Session != nullptr ? Session->SessionID : -1;
}
