/*
 * Keeps one table in a database file on disk: creation, opening, restructuring, emptying, renaming
 * and deletion, on top of the storage-neutral base class. A change is made in the table cache
 * first, the structure or state stream is written after it, and then cached pages, directory and
 * change stamp go to the file as one atomic unit; a failure discards the cached pages. Opening
 * leads from a cursor through the directory entry and the table lock to LoadTable, and the last
 * cursor to leave unloads the table. Where both are needed, the table data lock is taken before
 * the directory lock.
 */
#include "engine/storage/disk/DiskTableData.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/table/ScopedLocks.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/DiskRecordManager.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/disk/TableLockFile.h"
#include "engine/storage/disk/TablePageMap.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "platform/rtl/DateTime.h"

namespace {

constexpr const char* SInTransaction = "Cannot perform this operation inside a transaction";
constexpr const char* SNotInDatabase = "Table '%s' does not exist in the database file '%s'";

// Cache state types of the two stream files.
constexpr Integer MetadataStateType = 4;
constexpr Integer StateFileStateType = 5;

// A null session counts as being outside a transaction, so a cursor's session can be passed in
// unchecked.
bool InTransaction(TZDRStorageSession* Session) { return Session != nullptr && Session->InTransaction(); }

// The cache's pages, the directory and the stamp slot of one change reach the
// file together or not at all.
template <class F>
void AsOneUnit(TZDRPageManager* Pages, F&& Writes) {
  // Without a page manager there is no unit to open, and the writes run on their own.
  if (Pages == nullptr) {
    Writes();
    return;
  }
  // An exception from Writes skips Commit, so the unit goes out of scope uncommitted and the
  // exception passes on to the caller's handler.
  TZDRAtomicWrite unit(*Pages);
  Writes();
  unit.Commit();
}

}  // namespace

// ---- construction ------------------------------------------------------------------

TZDRDiskTableData::TZDRDiskTableData(TZDRDiskDatabaseData* DatabaseData)
    : TZDRAdvancedTableData(DatabaseData),
      FPageManager(DatabaseData != nullptr ? DatabaseData->GetDiskPageManager() : nullptr),
      FDiskDatabaseData(DatabaseData) {
  // The initializer list guards only FPageManager against a null database. The refusal comes here,
  // before the lines below dereference either pointer.
  if (DatabaseData == nullptr || FPageManager == nullptr) throw EZDRException(13871, SNilPointer);
  // Disk tables index their rows with B-trees over the table cache.
  IndexFactory = [](TZDRBaseIndexManager& Manager) { return std::make_unique<TZDRBTreeIndex>(&Manager); };
  RandomSearchRetryCount = DatabaseData->RandomSearchRetryCount;
  Exclusive = false;
  // Table locks have to be visible outside this process only if MaxSessionCount is not 0 and the
  // file is not held exclusively. With MaxSessionCount 5 on an exclusively opened file this is
  // false, and OpenLockFile then returns at once.
  const bool sharedFile = DatabaseData->MaxSessionCount != 0 && !FPageManager->Exclusive;
  LockManager = std::make_unique<TZDRTableLockManager>(this, sharedFile, DatabaseData->LockParams);
}

TZDRDiskTableData::~TZDRDiskTableData() {
  // The lock manager tells the lock file of the locks it still releases, so
  // it goes first.
  LockManager.reset();
  SequenceManager.reset();
  FMetadataFile.reset();
  FStateFile.reset();
  FLockFile.reset();
}

TZDRPageManager* TZDRDiskTableData::GetPageManager() { return FPageManager; }

// The cast is unchecked and holds because CreateRecordManager puts a disk record manager there.
// The result is null while the table is not loaded, so callers have to test for it, here or
// through RecordManager.
TZDRDiskRecordManager* TZDRDiskTableData::DiskRecordManager() const noexcept {
  return static_cast<TZDRDiskRecordManager*>(RecordManager.get());
}

// ---- change stamp ------------------------------------------------------------------

static_assert(sizeof(TZDRTableChangeStamp) == 16, "the known stamp keeps it in two words");

// Packs into two words the conditions under which a remembered stamp may stand in for the slot in
// the file: the access period, the undo count, the slot's place, and whether the file is held
// exclusively. If one of them changes, the remembered copy no longer matches and the slot is read
// again.
TZDRDiskTableData::TStampValidity TZDRDiskTableData::StampValidity(bool Opening) const noexcept {
  Cardinal undo = 0;
  bool exclusive = false;
  if (FPageManager != nullptr) {
    undo = FPageManager->StorageUndoCount();
    exclusive = FPageManager->Exclusive;
  }
  Cardinal period = 0;
  // A stretch that opens keeps the period it opens in: the period moves on
  // only when a stretch ends.
  const bool current = AccessPeriodOpen(period) || Opening || exclusive;
  // With the file held exclusively no other process can write the slot, so the period is left out
  // of the key and a stamp remembered in one stretch still matches in the next.
  if (exclusive) period = 0;
  TStampValidity v;
  // The period takes the lower half and the undo count the upper half: period 7 with 2 undos gives
  // 0x0000000200000007.
  v.Counts = uint64_t(period) | (uint64_t(undo) << 32);
  // The page number passes through Cardinal so that a negative one cannot sign-extend into the
  // offset above it. Page 3 with offset 32 gives 0x0000002000000003 before the two flag bits are
  // added.
  v.Place = uint64_t(static_cast<Cardinal>(DirectoryEntry.StampPageNo)) |
            (uint64_t(DirectoryEntry.StampOffset) << 32) | (exclusive ? TStampValidity::ExclusiveBit : 0) |
            (current ? TStampValidity::CurrentBit : 0);
  return v;
}

// Reads the remembered stamp without a lock, by the sequence number StoreKnownStamp raises before
// and after it writes. False means that a writer was active or came in between, and Known is then
// left untouched.
bool TZDRDiskTableData::ReadKnownStamp(TKnownStamp& Known) const noexcept {
  const Cardinal before = FKnownStampSequence.load(std::memory_order_acquire);
  // An odd number means that a writer is between its first and last step, so the words may be half
  // old and half new.
  if ((before & 1) != 0) return false;
  uint64_t words[KnownStampWords];
  for (size_t i = 0; i < KnownStampWords; ++i) words[i] = FKnownStampWords[i].load(std::memory_order_relaxed);
  // Keeps the relaxed loads of the words ahead of the second look at the sequence. If it was 4
  // before and is 6 now, a whole store ran meanwhile and the words read may be mixed.
  std::atomic_thread_fence(std::memory_order_acquire);
  if (FKnownStampSequence.load(std::memory_order_relaxed) != before) return false;
  Known.Validity.Counts = words[0];
  Known.Validity.Place = words[1];
  // The stamp fills exactly words 2 and 3, which is why its size is asserted to be 16 bytes.
  std::memcpy(static_cast<void*>(&Known.Stamp), &words[2], sizeof(Known.Stamp));
  return true;
}

// The writing side of ReadKnownStamp. Callers hold FStampLock, because the sequence is loaded and
// raised in separate steps: two writers that both loaded 4 would both store 5 and 6, and a reader
// could not tell their words apart.
void TZDRDiskTableData::StoreKnownStamp(const TKnownStamp& Known) noexcept {
  uint64_t words[KnownStampWords] = {Known.Validity.Counts, Known.Validity.Place, 0, 0};
  std::memcpy(&words[2], &Known.Stamp, sizeof(Known.Stamp));
  const Cardinal sequence = FKnownStampSequence.load(std::memory_order_relaxed);
  // The number becomes odd before the first word changes. The release fence after it ensures that
  // a reader who sees a new word also sees the changed sequence on its second look.
  FKnownStampSequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (size_t i = 0; i < KnownStampWords; ++i) FKnownStampWords[i].store(words[i], std::memory_order_relaxed);
  // The number is even again, and the release order makes the words visible to a reader whose
  // acquire load sees it.
  FKnownStampSequence.store(sequence + 2, std::memory_order_release);
}

// Returns the stamp from the remembered copy if its validity still matches, else from the slot in
// the file, which is then remembered. Without a slot or a table list, the stamp in memory is the
// answer.
void TZDRDiskTableData::GetChangeStamp(TZDRTableChangeStamp& Stamp) {
  if (DirectoryEntry.StampPageNo < 0 || FDiskDatabaseData->GetTableList() == nullptr) {
    Stamp = ChangeStamp();
    return;
  }
  // Taken before the read: a stretch that ends or an undo that comes while
  // it runs leaves the copy unused.
  const TStampValidity validity = StampValidity();
  if (validity.Current()) {
    TKnownStamp known;
    // If the lock-free read met a writer, it is repeated under the lock that writers hold. No
    // store can then be under way, so the second result needs no test.
    if (!ReadKnownStamp(known)) {
      std::lock_guard<std::mutex> guard(FStampLock);
      ReadKnownStamp(known);
    }
    if (known.Validity == validity) {
      Stamp = known.Stamp;
      return;
    }
  }
  FDiskDatabaseData->ReadChangeStamp(DirectoryEntry, Stamp);
  std::lock_guard<std::mutex> guard(FStampLock);
  // A stamp read outside a stretch is stored as well, but its validity lacks the current bit, so
  // it does not match a validity that passes the Current test above.
  StoreKnownStamp({validity, Stamp});
}

// Refreshes the stamp as the first step of an access stretch. Unlike GetChangeStamp it goes to the
// file even if a remembered copy exists, since another process may have published while no stretch
// was open.
void TZDRDiskTableData::ReadStampOpeningStretch(TZDRTableChangeStamp& Stamp) {
  // A writer of another process that died in its commit may have left pages
  // in the file that its journal still holds: they are undone first, or
  // the stretch would read them (the stamp alone does not tell, as a unit
  // writes its pages in no fixed order with the stamps). An empty journal
  // costs one look at its size.
  if (FPageManager != nullptr) FPageManager->RecoverDeadUnit();
  if (DirectoryEntry.StampPageNo < 0 || FDiskDatabaseData->GetTableList() == nullptr) {
    Stamp = ChangeStamp();
    return;
  }
  // Read with the access's table lock held and under AccessLock, just before
  // the count leaves 0: other processes cannot publish from here on, and
  // this process only within the stretch (which writes the slot, and keeps
  // what it wrote). So the stamp read now is what the stretch's reads would
  // read again first.
  const TStampValidity validity = StampValidity(true);
  // The validity above was taken with Opening set, as the stretch is not counted yet. The copy
  // therefore carries the current bit, and the first GetChangeStamp inside the stretch can use it.
  FDiskDatabaseData->ReadChangeStamp(DirectoryEntry, Stamp);
  std::lock_guard<std::mutex> guard(FStampLock);
  StoreKnownStamp({validity, Stamp});
}

// Writes the slot and then remembers what was written, so that later reads of the stretch need not
// go to the file. The lock is not held during the write itself. The caller must know that the
// entry has a slot; SaveChangeStamp tests for that first.
void TZDRDiskTableData::WriteStampSlot(const TZDRTableChangeStamp& Stamp) {
  const TStampValidity validity = StampValidity();
  {
    // A write that fails leaves the slot unknown.
    std::lock_guard<std::mutex> guard(FStampLock);
    StoreKnownStamp({});
  }
  FDiskDatabaseData->WriteChangeStamp(DirectoryEntry, Stamp);
  std::lock_guard<std::mutex> guard(FStampLock);
  StoreKnownStamp({validity, Stamp});
}

// Does nothing for an entry without a slot. GetChangeStamp answers from FChangeStamp under the
// same condition, so the two stay consistent.
void TZDRDiskTableData::SaveChangeStamp() {
  if (DirectoryEntry.StampPageNo < 0 || FDiskDatabaseData->GetTableList() == nullptr) return;
  WriteStampSlot(ChangeStamp());
}

// ---- the table directory -------------------------------------------------------------

void TZDRDiskTableData::LockDirectory(bool Write, Integer Code) {
  // LockTables reports a refusal through its result, which becomes an exception with the code of
  // the calling operation.
  if (!FDiskDatabaseData->LockTables(Write))
    throw EZDRException::CreateFmt(Code, "Error locking Tables in database '%s'", FDiskDatabaseData->DatabaseName);
  // The list is brought up to date under the lock, since another process may have changed the
  // directory. If Refresh throws, the lock is released right here, because WithDirectory has not
  // yet reached the part that unlocks.
  ZDRReleaseOnFailure([&] { FDiskDatabaseData->GetTableList()->Refresh(); },
                      [&] { FDiskDatabaseData->UnlockTables(); });
}

void TZDRDiskTableData::UnlockDirectory(Integer Code) {
  if (!FDiskDatabaseData->UnlockTables())
    throw EZDRException::CreateFmt(Code, "Error unlocking Tables in database '%s'", FDiskDatabaseData->DatabaseName);
}

// Runs Body with the directory locked and refreshed. The lock is taken outside the release helper,
// so a lock that was refused is not followed by an unlock.
void TZDRDiskTableData::WithDirectory(bool Write, Integer LockCode, Integer UnlockCode,
                                      const std::function<void()>& Body) {
  LockDirectory(Write, LockCode);
  ZDRReleaseAfter(Body, [&] { UnlockDirectory(UnlockCode); });
}

// For use after a failure: the list in memory may already hold an entry added, renamed or removed
// by an operation that never reached the file. Without the mark, later lookups would trust that
// entry.
void TZDRDiskTableData::MarkDirectoryForReload() noexcept {
  if (TZDRTableListFile* list = FDiskDatabaseData->GetTableList()) list->MarkForReload();
}

// Called from handlers that rethrow the first error, so a second exception from the cache must not
// take its place.
void TZDRDiskTableData::CancelQuietly() noexcept {
  try {
    DiscardCache();
  } catch (...) {
    // The change is lost either way; the error that caused it goes on.
  }
}

// Takes back a failed change: first the cached pages, then FChangeStamp, which the change may have
// advanced in memory. For a table with a stamp slot the value comes from the file or from the copy
// known to equal it.
void TZDRDiskTableData::Undo() noexcept {
  CancelQuietly();
  try {
    GetChangeStamp(FChangeStamp);
  } catch (...) {
    // The next access reads the stamp again.
  }
}

// ---- structure -------------------------------------------------------------------

Integer TZDRDiskTableData::GetDiskRecordSize() {
  const TZDRFieldDefs* defs = GetFieldDefs();
  if (defs == nullptr || defs->Count() == 0)
    throw EZDRException(10515, SNoFieldsSpecified);
  // The fields are laid out in storage order, so the record ends where its last field ends: offset
  // 40 and size 8 give 48 bytes.
  const TZDRFieldDef* last = defs->GetFieldDef(defs->Count() - 1);
  return last->StorageOffset + last->StorageSize;
}

void TZDRDiskTableData::CreateRecordManager() {
  // The old manager is destroyed before the new one is built, so two of them never work on the
  // table's pages at once.
  RecordManager.reset();
  RecordManager = std::make_unique<TZDRDiskRecordManager>(GetRecordSize(), this, GetDiskRecordSize(),
                                                          RandomSearchRetryCount);
}

// Writes fields, indexes and constraints one after the other into the metadata stream.
// LoadStructure has to read them in the same order and under the same format version, which is
// taken from the file header.
void TZDRDiskTableData::SaveStructure(Integer SessionID) {
  if (!FMetadataFile || !FieldManager || !IndexManager || !ConstraintManager)
    throw EZDRException(13873, SNilPointer);
  TZDRMemoryStream& stream = *FMetadataFile->GetStream();
  stream.Clear();
  FieldManager->FormatVersion = FPageManager->Header.Version;
  FieldManager->SaveToStream(stream);
  IndexManager->SaveToStream(stream);
  ConstraintManager->SaveToStream(stream);
  FMetadataFile->Save(SessionID, MetadataStateType, static_cast<Integer>(ChangeStamp().ChangeCount));
}

// Rebuilds the definitions from the metadata stream. The field, index and constraint managers must
// exist already; LoadTable creates them before it calls this.
void TZDRDiskTableData::LoadStructure(Integer SessionID) {
  FMetadataFile->Load(SessionID, MetadataStateType, ChangeStamp().StructureChangeCount);
  TZDRMemoryStream& stream = *FMetadataFile->GetStream();
  stream.SetPosition(0);
  FieldManager->FormatVersion = FPageManager->Header.Version;
  FieldManager->LoadFromStream(stream);
  TZDRFieldDefs& fields = *FieldManager->FieldDefs;
  fields.Prepare();
  IndexManager->LoadFromStream(stream);
  ConstraintManager->LoadFromStream(stream);
  // Derived anew from the field types on each load. FreeBLOB relies on it to return at once for
  // tables without BLOB fields.
  HasBLOBFields = false;
  for (Integer i = 0; i < fields.Count(); ++i)
    if (IsBLOBFieldType(fields.GetFieldDef(i)->DataType)) HasBLOBFields = true;
}

// The kept table state is compared with this count: a different number means that the cache was
// undone after the state was kept. Without a cache the count is 0.
Cardinal TZDRDiskTableData::CacheUndoCount() const noexcept { return Cache() != nullptr ? Cache()->UndoCount() : 0; }

// Writes the state that WriteTableState held back for the writer of a transaction. A session of -1
// means that none is held back. If the state was kept at undo count 3 and the cache now stands at
// 4, it is dropped unwritten.
void TZDRDiskTableData::WriteKeptState() {
  if (FKeptStateSession == -1) return;
  const Integer session = FKeptStateSession;
  // Undone with the modification it was kept for: the pages hold no change
  // it would describe.
  if (CacheUndoCount() == FKeptStateUndo && FStateFile && RecordManager) WriteStateFile(session);
  // Cleared after the write, so a state whose write throws stays marked as kept.
  FKeptStateSession = -1;
}

// Copies the sequences and the page map figures as they stand at the cache's savepoint, so that
// RollbackChanges can take back one row change of a transaction without the state file. The copy
// is made only if the kept state is this session's and still fits the undo count; otherwise Taken
// stays false and the rollback goes the long way.
void TZDRDiskTableData::RowChangeMarked(Integer SessionID) {
  FMarkedState.Taken = false;
  if (FKeptStateSession != SessionID || CacheUndoCount() != FKeptStateUndo || !RecordManager) return;
  FMarkedState.Sequences.clear();
  if (SequenceManager && SequenceManager->SequenceDefs) {
    const TZDRSequenceDefs& defs = *SequenceManager->SequenceDefs;
    for (Integer i = 0; i < defs.Count(); ++i) {
      const TZDRSequenceDef& d = *defs.GetSequenceDef(i);
      // Five numbers per sequence, in an order that RollbackChanges reads back by position:
      // sequence 2 takes elements 10 to 14.
      FMarkedState.Sequences.insert(FMarkedState.Sequences.end(),
                                    {d.MinValue, d.MaxValue, d.CurrentValue, d.Increment, d.Cycled ? 1 : 0});
    }
  }
  const TZDRTablePageMapsManager& maps = DiskRecordManager()->PageMaps();
  FMarkedState.DataPageLimit = maps.DataPageLimit();
  FMarkedState.MapPages = maps.MapPages();
  // Set last, so that an exception during the copying leaves no half-filled mark behind.
  FMarkedState.Taken = true;
}

// Undoes a failed change in one of two ways. With a usable mark, the cache returns to its
// savepoint and the state in memory to the copy from RowChangeMarked, so earlier changes of the
// transaction stay. Without one, a state kept by this writer is dropped and the base class does
// the rollback.
void TZDRDiskTableData::RollbackChanges(Integer SessionID) {
  if (FKeptStateSession == SessionID && SessionID == GetWriterSession()) {
    const bool marked = FMarkedState.Taken;
    // A mark serves one rollback. The next row change has to mark anew.
    FMarkedState.Taken = false;
    if (marked && Cache() != nullptr && Cache()->HasSavepoint() && RecordManager) {
      // The pages go back to the mark, the kept state to what it was then.
      Cache()->RollbackToSavepoint();
      if (SequenceManager && SequenceManager->SequenceDefs) {
        const TZDRSequenceDefs& defs = *SequenceManager->SequenceDefs;
        const std::vector<Int64>& kept = FMarkedState.Sequences;
        // Stops where the copy ends if there are more sequences now than at the mark. With 10
        // numbers kept, sequence 1 passes because 9 is below 10, and sequence 2 does not because
        // 14 is not.
        for (Integer i = 0; i < defs.Count() && 5 * static_cast<size_t>(i) + 4 < kept.size(); ++i) {
          TZDRSequenceDef& d = *defs.GetSequenceDef(i);
          d.MinValue = kept[5 * static_cast<size_t>(i)];
          d.MaxValue = kept[5 * static_cast<size_t>(i) + 1];
          d.CurrentValue = kept[5 * static_cast<size_t>(i) + 2];
          d.Increment = kept[5 * static_cast<size_t>(i) + 3];
          d.Cycled = kept[5 * static_cast<size_t>(i) + 4] != 0;
        }
      }
      DiskRecordManager()->PageMaps().PutBackList(FMarkedState.DataPageLimit, FMarkedState.MapPages);
      // The kept state is still due to be written, so it takes over the undo count as it stands
      // after the rollback. With the old count, WriteKeptState could take it for undone and drop
      // it.
      FKeptStateUndo = CacheUndoCount();
      return;
    }
    // Kept back only during the failed change: the file holds the state of
    // its start, which the rollback reads.
    FKeptStateSession = -1;
  }
  TZDRAdvancedTableData::RollbackChanges(SessionID);
}

void TZDRDiskTableData::ReadTableState(Integer SessionID) {
  // A table that is not loaded has no state to read; LoadTable reads it.
  if (!FStateFile || !RecordManager) return;
  // The kept state goes into the stream first. Otherwise the load below would bring back older
  // values over the newer ones in memory.
  WriteKeptState();
  FStateFile->Load(SessionID, StateFileStateType, static_cast<Integer>(ChangeStamp().ChangeCount));
  TZDRMemoryStream& stream = *FStateFile->GetStream();
  stream.SetPosition(0);
  // Sequences first, then the record manager's state, in the order in which WriteStateFile saved
  // them.
  LoadSequences(stream);
  DiskRecordManager()->LoadState(stream);
  TZDRAdvancedTableData::ReadTableState(SessionID);
}

// The page maps hear of the new count only after the base class has flushed without an exception.
// The record manager may be gone by then, since creation and deletion flush after they have freed
// it.
void TZDRDiskTableData::FlushChanges(Integer ChangeCount, Integer Reason, Integer StructureChangeCount) {
  TZDRAdvancedTableData::FlushChanges(ChangeCount, Reason, StructureChangeCount);
  if (RecordManager) DiskRecordManager()->PageMaps().NoteCommitted(ChangeCount);
}

// For the writer of a transaction this only notes that the state is due, with the session and the
// undo count it belongs to, and WriteKeptState writes it later. Several row changes can thus share
// one write. Other sessions write at once.
void TZDRDiskTableData::WriteTableState(Integer SessionID) {
  if (!FStateFile || !RecordManager) throw EZDRException(13873, SNilPointer);
  // The writer of a transaction keeps it until it must be written.
  if (SessionID == GetWriterSession() && Cache() != nullptr) {
    // A repeated call within the same undo count changes nothing. After an undo, the note is
    // renewed with the new count, since the state now describes later changes.
    if (FKeptStateSession != SessionID || CacheUndoCount() != FKeptStateUndo) {
      FKeptStateSession = SessionID;
      FKeptStateUndo = CacheUndoCount();
    }
    return;
  }
  WriteStateFile(SessionID);
}

// Expects the state file and the record manager to exist; both callers have tested for them.
void TZDRDiskTableData::WriteStateFile(Integer SessionID) {
  TZDRMemoryStream& stream = *FStateFile->GetStream();
  stream.Clear();
  SaveSequences(stream);
  DiskRecordManager()->SaveState(stream);
  FStateFile->Save(SessionID, StateFileStateType, static_cast<Integer>(ChangeStamp().ChangeCount));
}

void TZDRDiskTableData::EmptyRecords(Integer SessionID) {
  if (!RecordManager) throw EZDRException(13875, SNilPointer);
  RecordManager->Empty(SessionID);
}

// Builds the two stream objects over the table cache without attaching them to pages: Open or
// CreateFile has to follow. The table ID is read here, so the directory entry must be filled in
// before.
void TZDRDiskTableData::NewFileObjects() {
  const Integer id = GetTableID();
  FMetadataFile = std::make_unique<TZDRInternalDBFile>(FPageManager, Cache(), true, false, id,
                                                       ZDRPageTypeIDTableMetadata);
  FStateFile = std::make_unique<TZDRInternalDBFile>(FPageManager, Cache(), false, false, id,
                                                    ZDRPageTypeIDTableMostUpdated);
}

// Used by creation on success as well as on failure, as a new table is not left open.
void TZDRDiskTableData::FreeManagersAndFiles() noexcept {
  RecordManager.reset();
  IndexManager.reset();
  ConstraintManager.reset();
  FieldManager.reset();
  SequenceManager.reset();
  FMetadataFile.reset();
  FStateFile.reset();
  FLockFile.reset();
}

// The counts start at random values, so a new or recreated table is unlikely to show the stamp of
// its predecessor. LastChangeTime is not touched; creation and recreation set it before they write
// the slot.
void TZDRDiskTableData::NewStamp() {
  FChangeStamp.ChangeCount = RandomStamp();
  FChangeStamp.StructureChangeCount = RandomStampByte();
  FChangeStamp.Flags = 0;
  FChangeStamp.Reserved = 0;
  FChangeStamp.LastOperation = topNone;
}

// ---- opening and closing ----------------------------------------------------------

void TZDRDiskTableData::LoadTable(Integer SessionID) {
  Cache()->TableID = GetTableID();
  // With no transaction writing, the cache is attached here and detached again in UnloadTable. A
  // transaction that is still running has its cache attached already.
  if (WriterSession() == -1) Cache()->Attach();
  if (!ConstraintManager) ConstraintManager = std::make_unique<TZDRBaseConstraintManager>(this);
  if (!SequenceManager) CreateSequenceManager();
  // The field manager is handed the sequence manager, so that one has to exist first.
  if (!FieldManager) FieldManager = std::make_unique<TZDRBaseFieldManager>(this, SequenceManager.get());
  IndexManager = std::make_unique<TZDRBaseIndexManager>(this, IndexFactory);
  NewFileObjects();
  try {
    // LoadStructure loads the metadata stream by the StructureChangeCount of this stamp, so the
    // stamp has to be read before it.
    GetChangeStamp(FChangeStamp);
    FMetadataFile->Open(DirectoryEntry.MetadataFilePageNo);
    LoadStructure(SessionID);
    // Needs the field definitions just loaded, which give the record sizes. It also has to come
    // before ReadTableState, which returns without reading anything if there is no record manager.
    CreateRecordManager();
    FStateFile->Open(DirectoryEntry.StateFilePageNo);
    // Read once more, so that the state below is loaded under the stamp that is valid after its
    // file has been opened.
    GetChangeStamp(FChangeStamp);
    ReadTableState(SessionID);
  } catch (...) {
    // A table that cannot be read stays closed.
    UnloadTable(SessionID);
    throw;
  }
  // Set only when structure and state are both loaded. DetachCursor and the checks before a
  // structure change go by it.
  Opened = true;
}

// Closes the table in memory and keeps DirectoryEntry. It also serves as cleanup for a load that
// failed halfway, so some of the managers may be null here.
void TZDRDiskTableData::UnloadTable(Integer /*SessionID*/) {
  // The transaction that goes on without the table still publishes its
  // state.
  WriteKeptState();
  // The managers go only after the kept state has been written, which takes both the sequences and
  // the record manager.
  RecordManager.reset();
  SequenceManager.reset();
  IndexManager.reset();
  ConstraintManager.reset();
  FieldManager.reset();
  Opened = false;
  // While a transaction is still writing, its cache stays attached because it holds changes that
  // are not in the file yet.
  if (WriterSession() == -1) DetachCacheQuietly();
}

void TZDRDiskTableData::DetachCacheQuietly() noexcept {
  if (Cache() == nullptr || Cache()->TableID == -1) return;
  try {
    Cache()->Detach();
  } catch (...) {
    // The database cache only loses pages it would read again.
  }
}

// Connects the lock manager in memory with the table's lock file, so that each lock taken or
// released is passed on to other processes too. Without a shared file the callbacks stay unset and
// locks live in memory alone.
void TZDRDiskTableData::OpenLockFile() {
  if (!LockManager || !LockManager->SharedFile()) return;
  ForgetLockFile();
  // No cache is passed, so the lock file works on the page manager directly. Requests of other
  // processes must be visible at once and cannot wait for a flush of the table cache.
  auto file = std::make_unique<TZDRTableLockFile>(FPageManager, LockManager->WaitTime(), GetTableID(), nullptr);
  TZDRTableLockManager* manager = LockManager.get();
  // Requests are dated on the lock manager's clock, so that their ages
  // compare across both.
  file->TickCount = [manager] { return manager->TickCount(); };
  file->OpenFile(DirectoryEntry.LocksFilePageNo);
  // The callbacks below hold this bare pointer while FLockFile owns the object. ForgetLockFile
  // therefore clears them before it frees the file.
  TZDRTableLockFile* lockFile = file.get();
  FLockFile = std::move(file);
  LockManager->OnTryLock = [lockFile](const TZDRTableLockRecord& R) { return lockFile->TryLock(R); };
  LockManager->OnUnlock = [lockFile](const TZDRTableLockRecord& R, bool All) { lockFile->Unlock(R, All); };
  LockManager->OnClearWait = [lockFile](const TZDRTableLockRecord& R) { lockFile->ClearWait(R); };
}

// ---- create ------------------------------------------------------------------------

void TZDRDiskTableData::CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                                    TZDRConstraintDefs* ConstraintDefs) {
  Exclusive = true;
  TZDRTableDataLock tableLock(*this, true);
  // Either way out, before the lock goes.
  TZDRScopeExit leave([this]() noexcept {
    DetachCacheQuietly();
    Exclusive = false;
  });
  if (Cursor == nullptr) throw EZDRException(10523, SNilPointer);
  if (FieldDefs == nullptr || FieldDefs->Count() == 0)
    throw EZDRException(10025, SNoFieldsSpecified);
  // Empty definitions take the place of null arguments, so that the code below can work with
  // references.
  TZDRIndexDefs noIndexes;
  TZDRConstraintDefs noConstraints;
  const TZDRIndexDefs& indexes = IndexDefs != nullptr ? *IndexDefs : noIndexes;
  const TZDRConstraintDefs& constraints = ConstraintDefs != nullptr ? *ConstraintDefs : noConstraints;
  SetTableName(Cursor->TableName);
  // The definitions are checked before the directory is read or a page is touched, so that a bad
  // one is refused while there is nothing to undo.
  ValidateFieldDefs(*FieldDefs);
  ValidateIndexDefs(indexes);
  ValidateConstraintDefs(constraints);
  if (Opened) throw EZDRException::CreateFmt(10779, STableInUse, TableName());

  try {
    bool exists = false;
    // The lookup also fills Comment and DirectoryEntry, and RecreateTable depends on the entry to
    // find the existing files.
    WithDirectory(true, 10616, 10617, [&] {
      exists = FDiskDatabaseData->FindTableWithComment(TableNameHash(), TableName(), Comment, DirectoryEntry);
    });
    if (exists) {
      // An existing name is no error: the table is emptied and gets the new layout under its old
      // directory entry and table ID.
      RecreateTable(*Cursor, *FieldDefs, indexes, constraints);
      // The creation date follows in a directory change of its own, after RecreateTable has
      // committed. A failure at this point leaves the new layout in place with the old date.
      WithDirectory(true, 11931, 11932, [&] {
        DirectoryEntry.CreationDate = Now();
        FDiskDatabaseData->GetTableList()->SetCreationDate(TableName(), DirectoryEntry.CreationDate);
        FDiskDatabaseData->GetTableList()->Save();
      });
    } else {
      CreateNewTable(*Cursor, *FieldDefs, indexes, constraints);
    }
  } catch (...) {
    // Pages still in the cache are dropped, and the table list is marked because AddTable may
    // already have put the entry into memory.
    CancelQuietly();
    MarkDirectoryForReload();
    throw;
  }
}

// Works in two stages: the table's files, definitions and empty indexes are built in the cache,
// then entry, pages and stamp are published together under the directory lock. If either stage
// fails, the actions already added to referenced tables are withdrawn.
void TZDRDiskTableData::CreateNewTable(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs,
                                       const TZDRIndexDefs& IndexDefs, const TZDRConstraintDefs& ConstraintDefs) {
  const Integer sessionID = SessionIDOf(Cursor.Session);
  TZDRTableListFile& list = *FDiskDatabaseData->GetTableList();
  NewStamp();
  SetTableName(Cursor.TableName);
  Comment = Cursor.Description;
  // Starts from a blank entry, so that no page number from an earlier lookup gets into the new
  // one.
  DirectoryEntry = TZDRTableListEntry();
  DirectoryEntry.NameHash = static_cast<Integer>(NameHash(TableName(), true));
  DirectoryEntry.TableID = list.NewTableID();
  Cache()->TableID = DirectoryEntry.TableID;

  TZDRReferencedTables referenced(Cursor.Session, Cursor.InMemory);
  try {
    NewFileObjects();
    // Given the table cache, unlike in OpenLockFile, so that the lock file's first pages are
    // written in the same unit as the rest of the table.
    FLockFile = std::make_unique<TZDRTableLockFile>(FPageManager, LockManager->WaitTime(), GetTableID(), Cache());
    CreateSequenceManager();
    DefineNewLayout(Cursor, FieldDefs, IndexDefs, ConstraintDefs, referenced);

    const Integer changeCount = static_cast<Integer>(ChangeStamp().ChangeCount);
    // Each file learns its first page number only when it is created. The numbers are copied into
    // the entry and reach the directory through AddTable.
    FMetadataFile->CreateFile(0, sessionID, ChangeStamp().StructureChangeCount, MetadataStateType);
    DirectoryEntry.MetadataFilePageNo = FMetadataFile->GetFirstPageNo();
    FStateFile->CreateFile(0, sessionID, changeCount, StateFileStateType);
    DirectoryEntry.StateFilePageNo = FStateFile->GetFirstPageNo();
    DirectoryEntry.LocksFilePageNo = FLockFile->CreateFile(sessionID, changeCount);
    DirectoryEntry.CreationDate = Now();
    CreationTime = DirectoryEntry.CreationDate;
    SaveStructure(sessionID);
    WriteTableState(sessionID);
  } catch (...) {
    WithdrawForeignKeyActions(referenced);
    FreeManagersAndFiles();
    throw;
  }
  // The managers are no longer needed: the flush below takes the cached pages and the stamp. The
  // first cursor loads everything again through LoadTable.
  FreeManagersAndFiles();

  // The entry joins the directory before the pages are written, both under
  // the directory lock: a name another process took meanwhile is refused
  // while the new pages can still be cancelled, and nobody sees the entry
  // before its pages are in the file. The tables its keys reference are
  // written in the same unit.
  try {
    WithDirectory(true, 11914, 11915, [&] {
      FChangeStamp.LastChangeTime = Now();
      list.AddTable(DirectoryEntry, Comment, TableName());
      AsOneUnit(FPageManager, [&] {
        FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), MetadataStateType,
                     ChangeStamp().StructureChangeCount);
        list.Save();
        // The slot belongs to the directory entry, so it is written after the list has been saved.
        WriteStampSlot(ChangeStamp());
        PublishReferencedTables(referenced, sessionID);
      });
    });
  } catch (...) {
    // The actions were added to other tables' definitions, which discarding this table's cache
    // does not take back.
    WithdrawForeignKeyActions(referenced);
    throw;
  }
}

// Sets up the new definitions in memory and the cache for both CreateNewTable and RecreateTable;
// saving and flushing are left to them. The fields come first because indexes, constraints and the
// record size build on them.
void TZDRDiskTableData::DefineNewLayout(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs,
                                        const TZDRIndexDefs& IndexDefs, const TZDRConstraintDefs& ConstraintDefs,
                                        TZDRReferencedTables& Referenced) {
  SetFieldDefs(FieldDefs);
  CreateIndexManager(IndexDefs);
  SetConstraintDefs(ConstraintDefs);
  CreateAutoincSequences();
  CreateRecordManager();
  InitCursorLayout(Cursor);
  if (ConstraintDefs.HasForeignKeys) ResolveForeignKeys(Cursor, Referenced);
  IndexManager->CreateEmptyIndexes(SessionIDOf(Cursor.Session));
}

// Gives an existing table a new layout while its directory entry, stream files and lock file stay.
// The old rows and indexes are released in the cache, so nothing is lost in the file until the
// unit at the end commits.
void TZDRDiskTableData::RecreateTable(TZDRCursor& Cursor, const TZDRFieldDefs& FieldDefs,
                                      const TZDRIndexDefs& IndexDefs, const TZDRConstraintDefs& ConstraintDefs) {
  // A definition the new layout would refuse is refused before the old
  // rows go.
  ValidateFieldDefs(FieldDefs);
  const Integer sessionID = SessionIDOf(Cursor.Session);
  Exclusive = true;
  TZDRReferencedTables referenced(Cursor.Session, Cursor.InMemory);
  LoadTable(sessionID);
  try {
    // The qualified call runs the base class's part alone. The override in this class would also
    // remove the directory entry and the files.
    TZDRTableData::DeleteTable(Cursor.Session, true, false);
    const bool hadForeignKeys = GetConstraintDefs() != nullptr && GetConstraintDefs()->HasForeignKeys;
    // The old indexes go with all their pages; the new definitions get
    // empty trees of their own.
    if (IndexManager && IndexManager->IndexDefs->Count() > 0) IndexManager->DropAllIndexes(sessionID);
    RecordManager->Empty(sessionID);
    if (hadForeignKeys) CreateSequenceManager();
    SetTableName(Cursor.TableName);
    // Emptied, the record manager holds no page any more (map pages
    // included); the new layout gets a record manager of its own.
    DefineNewLayout(Cursor, FieldDefs, IndexDefs, ConstraintDefs, referenced);
    SaveStructure(sessionID);
    WriteTableState(sessionID);
    NewStamp();
    // Pages, stamp and the referenced tables' half of the foreign keys go together, so that no
    // reader finds the new layout under the old stamp.
    AsOneUnit(FPageManager, [&] {
      FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), MetadataStateType,
                   ChangeStamp().StructureChangeCount);
      FChangeStamp.LastChangeTime = Now();
      SaveChangeStamp();
      PublishReferencedTables(referenced, sessionID);
    });
  } catch (...) {
    WithdrawForeignKeyActions(referenced);
    // The table is closed either way, since creation leaves nothing open; the caller discards the
    // cached pages.
    UnloadTable(sessionID);
    throw;
  }
  UnloadTable(sessionID);
}

// ---- delete ------------------------------------------------------------------------

void TZDRDiskTableData::DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool /*Force*/) {
  TZDRTableDataLock tableLock(*this, true);
  Exclusive = true;
  // Either way out, before the lock goes.
  TZDRScopeExit leave([this]() noexcept { Exclusive = false; });
  if (Opened) throw EZDRException::CreateFmt(10782, STableInUse, TableName());
  if (Session == nullptr) throw EZDRException(13874, SNilPointer);
  const Integer sessionID = Session->SessionID;
  WithDirectory(false, 13872, 10624, [&] {
    if (!FDiskDatabaseData->FindTable(TableNameHash(), TableName(), DirectoryEntry))
      throw EZDRException::CreateFmt(10780, SNotInDatabase, TableName(), FDiskDatabaseData->DatabaseName);
  });
  Cache()->TableID = GetTableID();
  OpenLockFile();
  // The Opened test covers the cursors of this object only. The exclusive lock also excludes users
  // known through the lock file, which is why OpenLockFile comes before it.
  if (!LockTableExclusive(sessionID)) throw EZDRException::CreateFmt(11891, SNotOpenedExclusive, TableName());

  // Rows, indexes and references are given up in the cache while the table is still loaded. The
  // flush comes later, in DeleteTableFiles, so a failure here can still be cancelled.
  try {
    LoadTable(sessionID);
    TZDRTableData::DeleteTable(Session, DropReferences, false);
    if (IndexManager && IndexManager->IndexDefs->Count() > 0) IndexManager->DropAllIndexes(sessionID);
    RecordManager->Empty(sessionID);
  } catch (...) {
    CancelQuietly();
    MarkDirectoryForReload();
    UnloadTable(sessionID);
    try {
      UnlockTableExclusive(sessionID);
    } catch (...) {
    }
    throw;
  }

  // The entry and its stamp slot, the three files and every page of the
  // rows and indexes go as one unit: a crash or a failed write in between
  // leaves the table whole, never a table without its entry whose pages
  // stay allocated for good.
  bool unlocked = false;
  try {
    // The managers are no longer needed, and DeleteTableFiles opens file objects of its own.
    UnloadTable(sessionID);
    WithDirectory(true, 13872, 12171, [&] {
      AsOneUnit(FPageManager, [&] {
        TZDRTableListFile& list = *FDiskDatabaseData->GetTableList();
        list.DeleteTable(TableNameHash(), TableName());
        list.Save();
        // The lock is released before DeleteTableFiles, because that frees the lock file object
        // and the file's pages. Afterwards there would be no lock file left to release it in.
        UnlockTableExclusive(sessionID);
        // Tells the handler below that the lock is gone, so that it is not released twice.
        unlocked = true;
        DeleteTableFiles(sessionID);
      });
    });
  } catch (...) {
    CancelQuietly();
    MarkDirectoryForReload();
    if (!unlocked) {
      try {
        UnlockTableExclusive(sessionID);
      } catch (...) {
      }
    }
    ForgetTableFiles();
    throw;
  }
  ForgetTableFiles();
  // A blank entry keeps later calls from using page numbers that now belong to nobody or to
  // another table.
  DirectoryEntry = TZDRTableListEntry();
}

// Releases the pages of the metadata, state and lock files and flushes the cache. It has to run
// inside the unit DeleteTable opens, since the flush also carries the released rows and indexes.
void TZDRDiskTableData::DeleteTableFiles(Integer SessionID) {
  const Integer changeCount = static_cast<Integer>(ChangeStamp().ChangeCount);
  NewFileObjects();
  FMetadataFile->Open(DirectoryEntry.MetadataFilePageNo);
  FMetadataFile->Load(SessionID, MetadataStateType, ChangeStamp().StructureChangeCount);
  FMetadataFile->DeleteFile(SessionID, MetadataStateType, changeCount);
  FStateFile->Open(DirectoryEntry.StateFilePageNo);
  FStateFile->Load(SessionID, StateFileStateType, changeCount);
  FStateFile->DeleteFile(SessionID, StateFileStateType, changeCount);
  // The lock file's direct object goes; one over the cache frees it.
  ForgetLockFile();
  // This object works over the table cache, so the lock file's pages are released together with
  // the others and come back if the unit fails.
  FLockFile = std::make_unique<TZDRTableLockFile>(FPageManager, LockManager->WaitTime(), GetTableID(), Cache());
  FLockFile->DeleteFile(DirectoryEntry.LocksFilePageNo, SessionID, changeCount);
  FlushChanges(changeCount, 0, 0);
}

// Safe to call at any time, also when no lock file was ever opened.
void TZDRDiskTableData::ForgetLockFile() noexcept {
  // The callbacks go before the object they call.
  if (LockManager) {
    LockManager->OnTryLock = nullptr;
    LockManager->OnUnlock = nullptr;
    LockManager->OnClearWait = nullptr;
  }
  FLockFile.reset();
}

void TZDRDiskTableData::ForgetTableFiles() noexcept {
  ForgetLockFile();
  FMetadataFile.reset();
  FStateFile.reset();
}

// ---- empty -------------------------------------------------------------------------

void TZDRDiskTableData::EmptyTable(TZDRCursor* Cursor, bool Force) {
  TZDRTableDataLock tableLock(*this, true);
  if (Cursor == nullptr) throw EZDRException(11887, SNilPointer);
  if (Opened) throw EZDRException::CreateFmt(10785, STableInUse, TableName());
  // The emptying is flushed to the file at once, so it cannot take part in a transaction that
  // might be rolled back.
  if (InTransaction(Cursor->Session)) throw EZDRException(10836, SInTransaction);
  const Integer sessionID = SessionIDOf(Cursor->Session);
  // The table was closed until now, so attaching the cursor locks and loads it. The detach at the
  // end unloads it again.
  AttachCursor(Cursor);
  ZDRReleaseAfterBodyFirst(
      [&] {
        const TZDRConstraintDefs* constraints = GetConstraintDefs();
        // Rows of other tables may depend on the ones removed here, and emptying runs no delete
        // actions for them. Force skips the check.
        if (!Force && constraints != nullptr && constraints->HasForeignKeyActionA())
          throw EZDRException::CreateFmt(
              11493, "Cannot empty table '%s' - foreign key(s) with delete action referencing this table exists",
              TableName());
        try {
          EmptyAllIndexes(sessionID);
          RecordManager->Empty(sessionID);
          // Comes before WriteTableState because the state stream is saved under the ChangeCount
          // that stands at that moment.
          DataChanged(topEmptyTable);
          WriteTableState(sessionID);
          AsOneUnit(FPageManager, [&] {
            FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), 0, 0);
            SaveChangeStamp();
          });
        } catch (...) {
          Undo();
          throw;
        }
      },
      [&] { DetachCursor(Cursor); });
}

// ---- rename ------------------------------------------------------------------------

void TZDRDiskTableData::RenameTable(TZDRCursor* Cursor, const WideString& NewName) {
  TZDRTableDataLock tableLock(*this, true);
  const WideString oldName = TableName();
  // Tells the handler whether there is anything to undo and unload, since most of the checks fail
  // before the table is loaded.
  bool loaded = false;
  Integer sessionID = -1;
  try {
    if (Cursor == nullptr) throw EZDRException(11506, SNilPointer);
    sessionID = SessionIDOf(Cursor->Session);
    Exclusive = true;
    const Cardinal newHash = NameHash(NewName, true);
    if (Opened) throw EZDRException::CreateFmt(10789, STableInUse, TableName());

    WithDirectory(false, 10790, 10794, [&] {
      TZDRTableListEntry other;
      if (FDiskDatabaseData->FindTable(newHash, NewName, other))
        throw EZDRException::CreateFmt(11490, "Cannot rename table '%s' to '%s' - table with such name already exists",
                                       TableName(), NewName);
      if (!FDiskDatabaseData->FindTable(TableNameHash(), TableName(), DirectoryEntry))
        throw EZDRException::CreateFmt(10791, SNotInDatabase, TableName(), FDiskDatabaseData->DatabaseName);
      // Loaded while the directory is still locked, so that the entry just found cannot be changed
      // or removed before its pages are read.
      LoadTable(sessionID);
      loaded = true;
    });

    TZDRTableData::RenameTable(Cursor, NewName);
    WithDirectory(true, 12169, 12170, [&] {
      // The table carries its old name until the unit has committed, so that after a failure the
      // name in memory is still the one in the file's directory.
      SetTableName(oldName);
      try {
        // Changes the list in memory only. Save puts it into the file inside the unit, and the
        // handler has it reread if that fails.
        FDiskDatabaseData->GetTableList()->RenameTable(oldName, NewName);
        SaveStructure(sessionID);
        AsOneUnit(FPageManager, [&] {
          FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), MetadataStateType,
                       ChangeStamp().StructureChangeCount);
          FDiskDatabaseData->GetTableList()->Save();
          SaveChangeStamp();
        });
      } catch (...) {
        Undo();
        MarkDirectoryForReload();
        throw;
      }
      SetTableName(NewName);
    });
  } catch (...) {
    SetTableName(oldName);
    if (loaded) {
      // The references may already carry the new name; the stamp and the
      // definitions come back from the file.
      Undo();
      UnloadTable(sessionID);
    }
    Exclusive = false;
    throw;
  }
  UnloadTable(sessionID);
  Exclusive = false;
}

void TZDRDiskTableData::LoadFromStream(TZDRCursor* /*Cursor*/, TStream& /*Stream*/) {
  throw EZDRException(11668, SOperationNotSupported);
}

void TZDRDiskTableData::SaveToStream(TStream& /*Stream*/, Byte /*Algorithm*/, Byte /*Level*/, Integer /*Value*/,
                                     bool /*IgnoreCursors*/) {
  throw EZDRException(11669, SOperationNotSupported);
}

// ---- cursors -----------------------------------------------------------------------

void TZDRDiskTableData::RaiseCursorLockError(Integer Code, const char* Mode, Integer SessionID) const {
  throw EZDRException::CreateFmt(Code, "Error - cannot lock table in '%s' mode, table name = '%s', SessionID = %d",
                                 Mode, TableName(), SessionID);
}

// Sessions are compared by pointer, so an exclusive cursor of the same session does not count as
// foreign.
bool TZDRDiskTableData::HasExclusiveCursorOfAnotherSession(const TZDRCursor& Cursor) {
  TZDRCursorListLock listLock(*this, false);
  return std::any_of(Cursors().begin(), Cursors().end(),
                     [&](const TZDRCursor* c) { return c->Session != Cursor.Session && c->Exclusive; });
}

// For the failure path of AttachCursor, where the first error has to survive. DetachCursor calls
// the unlock methods itself and lets their errors out.
void TZDRDiskTableData::ReleaseCursorLock(Integer SessionID, bool ExclusiveCursor) noexcept {
  try {
    if (ExclusiveCursor)
      UnlockTableExclusive(SessionID);
    else
      UnlockTableIntentShared(SessionID);
  } catch (...) {
    // Released in memory; a failure of the lock file goes with its handle.
  }
}

// Opens the table for a cursor. The first cursor looks up the directory entry and loads the table;
// later ones are checked against exclusive use. In both cases the table lock, X or IS, is obtained
// before anything of the table is loaded or the cursor joins the list.
void TZDRDiskTableData::AttachCursor(TZDRCursor* Cursor) {
  TZDRTableDataLock tableLock(*this, true);
  if (Cursor == nullptr) throw EZDRException(11887, SNilPointer);
  const Integer sessionID = SessionIDOf(Cursor->Session);
  if (sessionID < 0) throw EZDRException::CreateFmt(10669, "Error - invalid session ID = %d", sessionID);
  if (!Opened) {
    // While the table was closed, another process may have dropped or recreated it, so the old
    // file objects go and the entry is looked up afresh.
    FMetadataFile.reset();
    FStateFile.reset();
    WideString comment;
    SetTableName(Cursor->TableName);
    WithDirectory(false, 10796, 10798, [&] {
      if (!FDiskDatabaseData->FindTableWithComment(TableNameHash(), TableName(), comment, DirectoryEntry))
        throw EZDRException::CreateFmt(10797, SNotInDatabase, TableName(), FDiskDatabaseData->DatabaseName);
    });
    Comment = comment;
    Cache()->TableID = GetTableID();
  } else if (HasExclusiveCursorOfOtherSession(*Cursor) || HasExclusiveCursorOfAnotherSession(*Cursor)) {
    throw EZDRException::CreateFmt(10810, "Error - table '%s' is already opened in exclusive mode", TableName());
  }
  // Has to come before the lock requests below, or they would be granted in memory without other
  // processes seeing them.
  if (LockManager && LockManager->SharedFile() && !FLockFile) OpenLockFile();

  if (Cursor->Exclusive) {
    if (!LockTableExclusive(sessionID)) RaiseCursorLockError(10799, "X", sessionID);
    Exclusive = true;
  } else if (!LockTableIntentShared(sessionID)) {
    RaiseCursorLockError(10800, "IS", sessionID);
  }

  try {
    TZDRCursorListLock listLock(*this, true);
    if (!Opened) {
      // The first cursor sets the flag either way, which also clears a value left from earlier
      // use. A later shared cursor leaves it as it is.
      Exclusive = Cursor->Exclusive;
      LoadTable(sessionID);
    }
    TZDRTableData::AttachCursor(Cursor);
  } catch (...) {
    // The table is closed again only if no other cursor uses it. The lock taken above is given
    // back in either case.
    if (CursorCount() == 0) {
      if (Opened) UnloadTable(sessionID);
      Exclusive = false;
    }
    ReleaseCursorLock(sessionID, Cursor->Exclusive);
    throw;
  }
}

void TZDRDiskTableData::DetachCursor(TZDRCursor* Cursor) {
  if (Cursor == nullptr || !Opened) return;
  TZDRTableDataLock tableLock(*this, true);
  // Mode, lock choice and session are copied before the base class detaches the cursor, because
  // the unlocking below still needs them.
  const bool exclusiveCursor = Cursor->Exclusive;
  const bool keepLock = Cursor->KeepTableLock;
  const Integer sessionID = SessionIDOf(Cursor->Session);
  {
    TZDRCursorListLock listLock(*this, true);
    // A cursor that is not in the list has no lock to give back here, so a second detach of the
    // same cursor does not release the lock twice.
    if (std::find(Cursors().begin(), Cursors().end(), Cursor) == Cursors().end()) return;
    TZDRTableData::DetachCursor(Cursor);
    if (CursorCount() == 0) UnloadTable(sessionID);
  }
  // Tested only after the cursor has left the list, so that a bad session ID cannot keep it there.
  if (sessionID < 0) throw EZDRException::CreateFmt(10801, "Error - invalid session ID = %d", sessionID);
  if (keepLock) {
    // The session holds on to the table: its table locks release it.
  } else if (exclusiveCursor) {
    UnlockTableExclusive(sessionID);
  } else {
    UnlockTableIntentShared(sessionID);
  }
}

// ---- the structure-change frame ----------------------------------------------------

void TZDRDiskTableData::RequireExclusiveCursor(TZDRCursor* Cursor, Integer Code) {
  if (Cursor == nullptr || !Cursor->Exclusive) throw EZDRException::CreateFmt(Code, SNotOpenedExclusive, TableName());
}

// A writer session of -1 means that no transaction is changing the table.
void TZDRDiskTableData::RequireNoWriter(Integer Code) {
  if (WriterSession() != -1) throw EZDRException(Code, SInTransaction);
}

// The common frame for changes of the definitions. Before checks the preconditions, Body changes
// memory and cache, then structure, pages, stamp and AlsoWrite reach the file in one unit. Before
// runs outside the try block, so a refusal there undoes nothing, while any later exception leads
// to Undo.
void TZDRDiskTableData::StructureChange(TZDRCursor* Cursor, bool TakeLock, TFrame Kind,
                                        const std::function<void()>& Before, const std::function<void()>& Body,
                                        const std::function<void()>& AlsoWrite) {
  std::optional<TZDRTableDataLock> tableLock;
  // With TakeLock false no table lock is taken here; RenameReferencedTable calls it that way.
  if (TakeLock) tableLock.emplace(*this, true);
  Before();
  const Integer sessionID = Cursor != nullptr ? SessionIDOf(Cursor->Session) : -1;
  try {
    if (Kind == TFrame::IndexChange) {
      {
        // The cursor list stays locked for writing during an index change, so no cursor can join
        // or leave while the set of indexes changes.
        TZDRCursorListLock listLock(*this, true);
        Body();
      }
    } else {
      Body();
    }
    SaveStructure(sessionID);
    // Index changes save the state stream along with the structure; the Plain kind writes the
    // structure alone.
    if (Kind == TFrame::IndexChange) WriteTableState(sessionID);
    AsOneUnit(FPageManager, [&] {
      FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), MetadataStateType,
                   ChangeStamp().StructureChangeCount);
      SaveChangeStamp();
      // Runs before the unit commits, so that what it writes for other tables stands or falls with
      // this change.
      if (AlsoWrite) AlsoWrite();
    });
  } catch (...) {
    Undo();
    throw;
  }
}

void TZDRDiskTableData::RenameField(TZDRCursor* Cursor, const WideString& OldName, const WideString& NewName) {
  StructureChange(
      Cursor, true, TFrame::Plain,
      [&] {
        if (!Opened || !Exclusive) throw EZDRException::CreateFmt(10804, SNotOpenedExclusive, TableName());
        if (Cursor != nullptr && InTransaction(Cursor->Session)) throw EZDRException(10837, SInTransaction);
        // Exclusive use is granted to a session that has other cursors on
        // the table too; the new name must not change under them.
        RefuseOtherCursors(Cursor, 10782);
      },
      [&] { TZDRTableData::RenameField(Cursor, OldName, NewName); });
}

void TZDRDiskTableData::AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor) {
  StructureChange(
      Cursor, true, TFrame::IndexChange,
      [&] {
        RequireExclusiveCursor(Cursor, 10609);
        RequireNoWriter(10834);
      },
      [&] { TZDRTableData::AddIndex(IndexDef, Cursor); });
}

void TZDRDiskTableData::DeleteIndex(Integer IndexID, TZDRCursor* Cursor) {
  StructureChange(
      Cursor, true, TFrame::IndexChange,
      [&] {
        RequireExclusiveCursor(Cursor, 10610);
        RequireNoWriter(10835);
      },
      [&] { TZDRTableData::DeleteIndex(IndexID, Cursor); });
}

void TZDRDiskTableData::DeleteAllIndexes(TZDRCursor* Cursor) {
  StructureChange(
      Cursor, true, TFrame::IndexChange, [&] { RequireExclusiveCursor(Cursor, 10611); },
      [&] {
        // The list is fetched again and its first index taken each round, because each deletion
        // shortens it: three indexes mean three deletions at position 0. The base class's
        // DeleteIndex is called, so all of them share one frame and one flush.
        while (const TZDRIndexDefs* indexes = GetIndexDefs()) {
          if (indexes->Count() == 0) break;
          TZDRTableData::DeleteIndex(indexes->GetIndexDef(0)->ObjectID, Cursor);
        }
      });
}

void TZDRDiskTableData::AddForeignKey(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKeyDef) {
  // Both halves of the pair reach the file in one unit.
  TZDRReferencedTables referenced(Cursor.Session, Cursor.InMemory);
  try {
    StructureChange(
        &Cursor, true, TFrame::Plain, [] {}, [&] { AddForeignKeyTo(Cursor, ForeignKeyDef, referenced); },
        [&] { PublishReferencedTables(referenced, SessionIDOf(Cursor.Session)); });
  } catch (...) {
    // StructureChange has undone this table by now. The counterparts added to the referenced
    // tables are taken back here.
    WithdrawForeignKeyActions(referenced);
    throw;
  }
}

void TZDRDiskTableData::DropConstraint(TZDRCursor& Cursor, const WideString& Name, bool CounterpartDone,
                                       bool Force) {
  StructureChange(
      &Cursor, true, TFrame::Plain, [] {},
      [&] { TZDRTableData::DropConstraint(Cursor, Name, CounterpartDone, Force); });
}

void TZDRDiskTableData::RenameReferencedTable(TZDRCursor& Cursor, const WideString& OldName,
                                              const WideString& NewName) {
  StructureChange(
      &Cursor, false, TFrame::Plain, [] {},
      [&] { TZDRTableData::RenameReferencedTable(Cursor, OldName, NewName); });
}

TZDRConstraintDefForeignKeyAction* TZDRDiskTableData::AddForeignKeyAction(
    TZDRCursor& Cursor, const TZDRConstraintDefForeignKey& ForeignKeyDef, Integer ID,
    const WideString& ReferencingTable) {
  // Filled by Body and returned only after the change is in the file, as a failure leaves by
  // exception.
  TZDRConstraintDefForeignKeyAction* result = nullptr;
  StructureChange(
      &Cursor, true, TFrame::Plain,
      [&] {
        if (!Opened || !Exclusive) throw EZDRException::CreateFmt(11874, SNotOpenedExclusive, TableName());
      },
      [&] { result = TZDRTableData::AddForeignKeyAction(Cursor, ForeignKeyDef, ID, ReferencingTable); });
  return result;
}

// ---- rows ----------------------------------------------------------------------------

Int64 TZDRDiskTableData::RecordIDToInt64(const TZDRRecordID& RecordID) const {
  const TZDRDiskRecordManager* records = DiskRecordManager();
  if (records == nullptr) throw EZDRException(13875, SNilPointer);
  return records->RecordIDToInt64(RecordID);
}

void TZDRDiskTableData::Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const {
  const TZDRDiskRecordManager* records = DiskRecordManager();
  if (records == nullptr) throw EZDRException(13875, SNilPointer);
  records->Int64ToRecordID(RecordID, Value);
}

// Orders by page first and by item within the page: page 3 item 9 comes before page 4 item 1,
// giving -1. Comparing instead of subtracting keeps large page numbers from overflowing.
Integer TZDRDiskTableData::CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B) {
  if (A.PageNo != B.PageNo) return A.PageNo > B.PageNo ? 1 : -1;
  if (A.PageItemNo != B.PageItemNo) return A.PageItemNo > B.PageItemNo ? 1 : -1;
  return 0;
}

namespace {

// A value's item seen on its page handed on as the value's stored bytes.
class TStoredBLOBOnPage final : public TZDRItemInPlace {
public:
  explicit TStoredBLOBOnPage(TZDRStoredBLOBUse& Use) : FUse(Use) {}
  void Use(const Byte* Data, Integer Size, const TZDRDataItemHeader& Header) override {
    // A stored value is never empty (an empty value makes the field null).
    if (Size <= 0) throw EZDRException(10631, SNilPointer);
    TZDRStoredBLOBBytes stored;
    stored.Data = Data;
    stored.Size = Size;
    stored.BlockCount = Header.BlockCount;
    stored.UncompressedSize = Header.UncompressedSize;
    FUse.Use(stored);
    // Set only after the receiver has returned normally. FindStoredBLOB goes by it to tell whether
    // the value was handed over on its page.
    FUse.Used = true;
  }

private:
  TZDRStoredBLOBUse& FUse;
};

}  // namespace

// Finds the stored bytes of a BLOB field the cursor has not modified; null, modified or unloaded
// values are left to the base class. The value is either handed to InPlace, with Stored left
// empty, or returned through Stored. Callers therefore have to look at InPlace->Used before they
// use Stored.
bool TZDRDiskTableData::FindStoredBLOB(TZDRCursor& Cursor, Byte Mode, Byte LoadValue, Integer FieldNo,
                                       TZDRBLOBReadBuffer& Scratch, TZDRStoredBLOBBytes& Stored,
                                       TZDRStoredBLOBUse* InPlace) {
  TZDRFieldDefs* fields = GetFieldDefs();
  if (LoadValue == 0 || Cursor.CurrentRecordBuffer == nullptr || fields == nullptr ||
      IsRecordFieldNull(FieldNo, Cursor.CurrentRecordBuffer) || IsBLOBModified(Cursor.CurrentRecordBuffer, FieldNo))
    return TZDRTableData::FindStoredBLOB(Cursor, Mode, LoadValue, FieldNo, Scratch, Stored, InPlace);

  const TZDRFieldDef& field = *fields->GetFieldDef(FieldNo);
  if (field.BLOBBlockSize == 0) throw EZDRException(10628, SZeroStreamBlockSize);
  // For an unmodified value, the field's slot in the record buffer holds the reference of the item
  // that stores it.
  const TZDRRecordID reference = ReadBLOBSlotReference(Cursor.CurrentRecordBuffer + field.BufferOffset);
  // The result tells which kind of read was begun and has to go back to EndCursorRead unchanged.
  const bool gateOnly = BeginCursorRead(Cursor, 10629);
  TZDRDataItemHeader header;
  Integer size = 0;
  std::optional<TStoredBLOBOnPage> onPage;
  // Only uncompressed values are offered in place, since the receiver gets the bytes just as they
  // lie on the page.
  if (InPlace != nullptr && field.BLOBCompressionAlgorithm == ZDRCompression::caNone) {
    onPage.emplace(*InPlace);
    // The cursor's shared lock of the table covers this read: no process
    // writes the table's committed pages until it goes.
    onPage->FromStorage = gateOnly;
  }
  // The cursor read is ended whether or not ReadItem throws; the table lock inside covers the read
  // of the item alone.
  ZDRReleaseAfter(
      [&] {
        TZDRTableDataLock lock(*this, true);
        if (!RecordManager) throw EZDRException(10631, SNilPointer);
        void* data = nullptr;
        DiskRecordManager()->ReadItem(SessionIDOf(Cursor.Session), reference, size, data, header, false, -1, nullptr,
                                      &Scratch, onPage ? &*onPage : nullptr);
        Stored.Data = static_cast<const Byte*>(data);
      },
      [&] { EndCursorRead(Cursor, gateOnly); });
  // A request for use in place may go unmet. Used then stays false and the value is returned
  // through Stored below.
  if (InPlace != nullptr && InPlace->Used) {
    Stored = TZDRStoredBLOBBytes();
    return true;
  }
  // A stored value is never empty (an empty value makes the field null).
  if (size <= 0) throw EZDRException(10631, SNilPointer);
  Stored.Size = size;
  Stored.BlockCount = header.BlockCount;
  Stored.UncompressedSize = header.UncompressedSize;
  return true;
}

void TZDRDiskTableData::FreeBLOB(void* Buffer, Integer FieldNo) {
  // A null field holds nothing to free. A stored value is set to null below, so a second call for
  // it ends here.
  if (!HasBLOBFields || Buffer == nullptr || IsRecordFieldNull(FieldNo, Buffer)) return;
  // A stored value's slot holds its item reference, which names no block.
  if (IsBLOBModified(Buffer, FieldNo))
    TZDRTableData::FreeBLOB(Buffer, FieldNo);
  else
    SetRecordFieldNull(FieldNo, true, Buffer);
}

void TZDRDiskTableData::SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo) {
  TZDRDiskRecordManager* records = DiskRecordManager();
  if (records == nullptr) throw EZDRException(10566, SNilPointer);
  TZDRRecordID id;
  records->GetRecordIDByRecNo(SessionIDOf(Cursor.Session), id, RecNo);
  // A page number of -1 means that no row has this number. The cursor keeps its old position in
  // that case.
  if (id.PageNo == -1)
    throw EZDRException::CreateFmt(10580, "Error - cannot set RecNo = %d, TableName = '%s'", RecNo, TableName());
  // Only the position is set; the record itself is not read here.
  Cursor.CurrentRecordID = id;
}

Int64 TZDRDiskTableData::GetRecNoInPhysicalOrder(TZDRCursor& Cursor) {
  TZDRDiskRecordManager* records = DiskRecordManager();
  if (records == nullptr) throw EZDRException(10567, SNilPointer);
  return records->GetRecNoInPhysicalOrder(Cursor.CurrentRecordID, SessionIDOf(Cursor.Session));
}
