/*
 * Runs a table whose records, BLOB values and index pages live in memory. Emptying the table and
 * changing its indexes take the data lock and run inside Committed, which flushes the page cache
 * or discards it on failure. Row changes pass through RunPending, which notes the record as it
 * was; RollbackChanges uses that note to put records and index keys back. A saved table is a
 * header, a prelude and a body that may be compressed, and the body's parts are loaded in the
 * order they were saved. BLOB values sit in blocks of their own, which records name by handle.
 */
#include "engine/storage/memory/MemoryTableData.h"

#include <cstring>
#include <limits>

#include "engine/foundations/Compression.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/memory/IndexKeys.h"
#include "engine/storage/memory/MemoryTableStream.h"
#include "engine/storage/table/ScopedLocks.h"
#include "engine/storage/memory/StreamValues.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "platform/rtl/DateTime.h"

namespace {

// 4 bytes of block count, 8 of uncompressed size and 8 of compressed size.
constexpr Integer BLOBEntryHeaderSize = 20;

// An engine block released with the holder unless it was handed on.
struct TOwnedBlock {
  void* Block = nullptr;
  ~TOwnedBlock() {
    if (Block != nullptr) {
      try {
        ZDRMemoryManager()->FreeMem(Block);
      } catch (...) {
      }
    }
  }
};

}  // namespace

TZDRMemoryTableData::TZDRMemoryTableData(TZDRDatabaseData* DatabaseData, Integer AAllocBy)
    : TZDRAdvancedTableData(DatabaseData), AllocBy(AAllocBy) {
  UseOwnPageCache(PageManager);
  InMemory = true;
  Temporary = false;
  LockManager = std::make_unique<TZDRTableLockManager>(
      this, false, DatabaseData != nullptr ? DatabaseData->LockParams : TZDRLockParams{});
}

// The content goes first, because dropping the indexes and committing pages still work on the page
// cache that is released last.
TZDRMemoryTableData::~TZDRMemoryTableData() {
  ReleaseContent();
  ReleaseOwnPageCache();
}

// Closes the cursors, drops the indexes and empties the records. These steps have handlers of
// their own, so a failure in one does not keep the next from running, and none leaves this
// noexcept method.
void TZDRMemoryTableData::ReleaseContent() noexcept {
  try {
    const std::vector<TZDRCursor*> cursors = Cursors();
    for (TZDRCursor* cursor : cursors) {
      try {
        cursor->CloseTable();
      } catch (...) {
      }
    }
  } catch (...) {
  }
  // No session of a memory database has id 0: the clean-up works as none of
  // them.
  try {
    if (IndexManager) IndexManager->DropAllIndexes(0);
    CommitPages();
  } catch (...) {
  }
  try {
    EmptyRecords(0);
  } catch (...) {
  }
}

// The cast is unchecked and relies on CreateRecordManager having made the manager; null stays
// null.
TZDRMemoryRecordManager* TZDRMemoryTableData::MemoryRecords() const noexcept {
  return static_cast<TZDRMemoryRecordManager*>(RecordManager.get());
}

// Needs the field definitions in place, since they give the record size and the BLOB fields. A
// former manager is dropped without releasing the BLOB values of its records, so EmptyRecords has
// to come before.
void TZDRMemoryTableData::CreateRecordManager() {
  RecordManager.reset();
  NoteBLOBFields();
  RecordManager = std::make_unique<TZDRMemoryRecordManager>(this, AllocBy, GetRecordSize());
}

void TZDRMemoryTableData::NoteBLOBFields() {
  FBLOBFields.clear();
  if (const TZDRFieldDefs* fields = GetFieldDefs())
    for (Integer i = 0; i < fields->Count(); ++i)
      if (IsBLOBFieldType(fields->GetFieldDef(i)->DataType)) FBLOBFields.push_back(i);
  HasBLOBFields = !FBLOBFields.empty();
}

bool TZDRMemoryTableData::BLOBModified(const void* RecordBuffer, Integer FieldNo) const {
  return const_cast<TZDRMemoryTableData*>(this)->IsBLOBModified(RecordBuffer, FieldNo);
}

void TZDRMemoryTableData::MarkBLOBModified(void* RecordBuffer, Integer FieldNo, bool Modified) {
  SetBLOBModified(RecordBuffer, FieldNo, Modified);
}

void TZDRMemoryTableData::ReleaseBLOB(void* RecordBuffer, Integer FieldNo) { FreeBLOB(RecordBuffer, FieldNo); }

void TZDRMemoryTableData::CommitPages() {
  try {
    FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), 0, 0);
  } catch (...) {
    DiscardCache();
    throw;
  }
}

// Runs Body and then commits the pages it changed. DiscardCache covers cached pages and not the
// records or the table's own members, so what Body did to those stays done when it throws.
// CommitPages stands outside the handler because it discards the cache itself.
template <class TBody>
void TZDRMemoryTableData::Committed(TBody&& Body) {
  try {
    Body();
  } catch (...) {
    DiscardCache();
    throw;
  }
  CommitPages();
}

// ---- structure -------------------------------------------------------------------

void TZDRMemoryTableData::CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                                      TZDRConstraintDefs* ConstraintDefs) {
  if (FieldDefs == nullptr || FieldDefs->Count() == 0)
    throw EZDRException(11989, SNoFieldsSpecified);
  if (Cursor == nullptr) throw EZDRException(11887, SNilPointer);
  const TZDRIndexDefs noIndexes;
  const TZDRConstraintDefs noConstraints;
  DefineTable(*Cursor, *FieldDefs, IndexDefs != nullptr ? *IndexDefs : noIndexes,
              ConstraintDefs != nullptr ? *ConstraintDefs : noConstraints);
  Comment = Cursor->Description;
  CreationTime = Now();
}

// Holds the table exclusively while it refuses remaining cursors, lets the base class do its part,
// drops the indexes and frees the records with their BLOB values; the second lambda gives the lock
// back.
void TZDRMemoryTableData::DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool Force) {
  const Integer sessionID = SessionIDOf(Session);
  if (!LockTableExclusive(sessionID))
    throw EZDRException::CreateFmt(11893, SNotOpenedExclusive, TableName());
  ZDRReleaseAfter(
      [&] {
        // The session's own cursors do not keep it from the exclusive lock,
        // yet they read the rows and definitions that deleting takes away.
        RefuseOtherCursors(nullptr, 10782);
        Committed([&] {
          TZDRTableData::DeleteTable(Session, DropReferences, Force);
          if (IndexManager) IndexManager->DropAllIndexes(sessionID);
          EmptyRecords(sessionID);
        });
      },
      [&] { UnlockTableExclusive(sessionID); });
}

void TZDRMemoryTableData::EmptyTable(TZDRCursor* Cursor, bool IgnoreForeignKeys) {
  const TZDRConstraintDefs* constraints = GetConstraintDefs();
  // Emptying takes the records away in one go, without a delete per row for such keys to act on,
  // so it is refused before the lock is taken.
  if (!IgnoreForeignKeys && constraints != nullptr && constraints->HasForeignKeyActionA())
    throw EZDRException::CreateFmt(
        11494, "Cannot empty table '%s' - foreign key(s) with delete action referencing this table exists",
        TableName());
  TZDRTableDataLock lock(*this, true);
  Committed([&] {
    TZDRTableData::EmptyTable(Cursor, IgnoreForeignKeys);
    EmptyRecords(Cursor != nullptr ? SessionIDOf(Cursor->Session) : -1);
    DataChanged(topEmptyTable);
  });
}

void TZDRMemoryTableData::RenameTable(TZDRCursor* Cursor, const WideString& NewName) {
  if (TZDRDatabaseData* database = DatabaseData()) {
    const TZDRTableData* other = database->FindTableDataByName(NewName);
    if (other != nullptr && other != this)
      throw EZDRException::CreateFmt(
          11491, "Cannot rename table '%s' to '%s' - table with such name already exists", TableName(), NewName);
  }
  TZDRAdvancedTableData::RenameTable(Cursor, NewName);
}

void TZDRMemoryTableData::RenameField(TZDRCursor* Cursor, const WideString& OldName, const WideString& NewName) {
  // The session's own cursors do not keep the renaming cursor from the
  // exclusive lock; the name must not change under them.
  RefuseOtherCursors(Cursor, 10782);
  TZDRAdvancedTableData::RenameField(Cursor, OldName, NewName);
}

void TZDRMemoryTableData::DropConstraint(TZDRCursor& Cursor, const WideString& Name, bool CounterpartDone,
                                         bool Force) {
  TZDRTableDataLock lock(*this, true);
  Committed([&] { TZDRAdvancedTableData::DropConstraint(Cursor, Name, CounterpartDone, Force); });
}

void TZDRMemoryTableData::AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor) {
  // The data lock comes before the cursor list lock, here as in DeleteIndex. Taking the two the
  // other way round elsewhere could make two threads wait for each other.
  TZDRTableDataLock lock(*this, true);
  TZDRCursorListLock cursors(*this, true);
  Committed([&] { TZDRAdvancedTableData::AddIndex(IndexDef, Cursor); });
}

void TZDRMemoryTableData::DeleteIndex(Integer IndexID, TZDRCursor* Cursor) {
  TZDRTableDataLock lock(*this, true);
  TZDRCursorListLock cursors(*this, true);
  Committed([&] { TZDRAdvancedTableData::DeleteIndex(IndexID, Cursor); });
}

void TZDRMemoryTableData::EmptyAllIndexes(Integer SessionID) {
  TZDRTableDataLock lock(*this, true);
  Committed([&] { TZDRAdvancedTableData::EmptyAllIndexes(SessionID); });
}

// Takes the table lock first, X for an exclusive cursor and IS for others, and then enters the
// cursor in the list. The lock stays until DetachCursor, which picks the matching unlock from
// Cursor->Exclusive; that flag must therefore not change while the cursor is attached.
void TZDRMemoryTableData::AttachCursor(TZDRCursor* Cursor) {
  if (Cursor == nullptr) throw EZDRException(11887, SNilPointer);
  SetTableName(Cursor->TableName);
  const Integer sessionID = SessionIDOf(Cursor->Session);
  const bool exclusive = Cursor->Exclusive;
  if (exclusive ? !LockTableExclusive(sessionID) : !LockTableIntentShared(sessionID))
    throw EZDRException::CreateFmt(exclusive ? 11912 : 11913,
                                   "Error - cannot lock table in '%s' mode, table name = '%s', SessionID = %d",
                                   exclusive ? "X" : "IS", TableName(), sessionID);
  // If attaching fails, the lock just taken is given back in the same mode.
  ZDRReleaseOnFailure(
      [&] {
        TZDRCursorListLock cursors(*this, true);
        TZDRAdvancedTableData::AttachCursor(Cursor);
      },
      [&] {
        if (exclusive)
          UnlockTableExclusive(sessionID);
        else
          UnlockTableIntentShared(sessionID);
      });
  if (exclusive) Exclusive = true;
  Opened = true;
}

void TZDRMemoryTableData::DetachCursor(TZDRCursor* Cursor) {
  if (Cursor == nullptr) throw EZDRException(11631, SNilPointer);
  const Integer sessionID = SessionIDOf(Cursor->Session);
  if (Cursor->Exclusive)
    UnlockTableExclusive(sessionID);
  else
    UnlockTableIntentShared(sessionID);
  {
    TZDRCursorListLock cursors(*this, true);
    TZDRAdvancedTableData::DetachCursor(Cursor);
  }
  if (CursorCount() == 0) Opened = false;
}

// ---- records -------------------------------------------------------------------

void TZDRMemoryTableData::EmptyRecords(Integer /*SessionID*/) {
  // Images hold handles to BLOB blocks, so the blocks are freed while the images can still be
  // read; Empty alone would lose them. RecordAt gives null for free slots, which lets the loop run
  // over the gaps.
  TZDRMemoryRecordManager* records = MemoryRecords();
  if (records == nullptr) return;
  if (HasBLOBFields && records->RecordCount > 0)
    for (Integer slot = records->FirstSlot(); slot <= records->LastSlot(); ++slot)
      if (Byte* image = records->RecordAt(slot)) FreeAllBLOBs(image);
  records->Empty();
}

// ---- row changes -----------------------------------------------------------------

template <class TChange>
bool TZDRMemoryTableData::RunPending(TPendingChange::TKind Kind, TZDRCursor& Cursor, TChange&& Change) {
  // Notes the state before the change, so that a rollback during Change can reverse it. An update
  // or delete needs a copy of the stored image; if the cursor stands on no used slot, the copy
  // stays empty and UndoPending does nothing for it.
  TPendingChange pending;
  pending.Kind = Kind;
  pending.Cursor = &Cursor;
  pending.CountBefore = RecordManager ? RecordManager->RecordCount : 0;
  pending.IDBefore = Cursor.CurrentRecordID;
  if (Kind != TPendingChange::Insert && RecordManager) {
    if (const Byte* stored = MemoryRecords()->RecordAt(Cursor.CurrentRecordID.PageNo))
      pending.Stored.assign(stored, stored + RecordManager->RecordSize);
  }
  FPending = std::move(pending);
  // Runs on return and on a throw alike, as the note points to a cursor it does not own.
  TZDRScopeExit forget([this]() noexcept { FPending = {}; });
  return Change();
}

bool TZDRMemoryTableData::InsertRecord(TZDRCursor& Cursor) {
  return RunPending(TPendingChange::Insert, Cursor, [&] { return TZDRAdvancedTableData::InsertRecord(Cursor); });
}

bool TZDRMemoryTableData::UpdateRecord(TZDRCursor& Cursor) {
  return RunPending(TPendingChange::Update, Cursor, [&] { return TZDRAdvancedTableData::UpdateRecord(Cursor); });
}

bool TZDRMemoryTableData::DeleteRecord(TZDRCursor& Cursor) {
  return RunPending(TPendingChange::Delete, Cursor, [&] { return TZDRAdvancedTableData::DeleteRecord(Cursor); });
}

// Reverses the change in the records and index pages and then commits the pages as they stand,
// rather than dropping them. ReadTableState comes last, so it runs after the undo has been
// committed.
void TZDRMemoryTableData::RollbackChanges(Integer SessionID) {
  try {
    UndoPending(SessionID);
  } catch (...) {
    // What could not be taken back stays; the failure of the change itself
    // is the one that goes on.
  }
  FPending = {};
  CommitPages();
  ReadTableState(SessionID);
}

// Goes by what is there, because a change can fail between two indexes. An index is asked for the
// key and put right where needed, so those the change did not reach are left alone.
void TZDRMemoryTableData::UndoPending(Integer SessionID) {
  TPendingChange& p = FPending;
  TZDRMemoryRecordManager* records = MemoryRecords();
  if (p.Kind == TPendingChange::None || p.Cursor == nullptr || records == nullptr) return;
  TZDRCursor& cursor = *p.Cursor;
  TZDRIndexDefs* indexes = GetIndexDefs();
  const Integer indexCount = indexes != nullptr ? indexes->Count() : 0;
  switch (p.Kind) {
    case TPendingChange::Insert: {
      if (records->RecordCount <= p.CountBefore) return;
      // The record went in (its id is the cursor's now): out of every index
      // that took its key, then out of the records. Its BLOB values are the
      // cursor's buffer's again.
      TZDRRecordID id = cursor.CurrentRecordID;
      const Byte* stored = records->RecordAt(id.PageNo);
      if (stored == nullptr) return;
      // Keys go before the record: DeleteRecordAt may move id to the new last slot, and the index
      // calls need the original id. If two of three indexes took the key, the third answers no and
      // is skipped.
      const std::vector<Byte> image(stored, stored + records->RecordSize);
      for (Integer i = 0; i < indexCount; ++i) {
        TZDRIndex& index = *IndexManager->GetIndex(indexes->GetIndexDef(i)->ObjectID);
        if (IndexHasKey(index, SessionID, id, image.data())) ChangeIndexKey(index, cursor, id, image.data(), false);
      }
      // This does not release the BLOB values, so they survive for the cursor's buffer.
      records->DeleteRecordAt(id);
      MarkBLOBsUnmodified(cursor, true);
      cursor.CurrentRecordID = p.IDBefore;
      return;
    }
    case TPendingChange::Update: {
      const TZDRRecordID id = p.IDBefore;
      const Byte* stored = records->RecordAt(id.PageNo);
      if (stored == nullptr || p.Stored.empty() || cursor.CurrentRecordBuffer == nullptr) return;
      // The record manager keeps the old record: the indexes that took the
      // new key get the old one back.
      if (std::memcmp(stored, p.Stored.data(), p.Stored.size()) != 0) return;
      const void* now = cursor.CurrentRecordBuffer;
      for (Integer i = 0; i < indexCount; ++i) {
        TZDRIndex& index = *IndexManager->GetIndex(indexes->GetIndexDef(i)->ObjectID);
        // An index that still has the old key needs nothing. Suppose the change broke off in the
        // second of three indexes, after its old key was removed: the first trades the new key for
        // the old, the second gets the old key in, and the third is skipped.
        if (IndexHasKey(index, SessionID, id, p.Stored.data())) continue;
        if (IndexHasKey(index, SessionID, id, now)) ChangeIndexKey(index, cursor, id, now, false);
        ChangeIndexKey(index, cursor, id, p.Stored.data(), true);
      }
      return;
    }
    case TPendingChange::Delete: {
      const TZDRRecordID id = p.IDBefore;
      if (!records->SlotUsed(id.PageNo) || p.Stored.empty()) return;
      // The record is still there: every index that lost its key gets it
      // back.
      for (Integer i = 0; i < indexCount; ++i) {
        TZDRIndex& index = *IndexManager->GetIndex(indexes->GetIndexDef(i)->ObjectID);
        if (!IndexHasKey(index, SessionID, id, p.Stored.data())) ChangeIndexKey(index, cursor, id, p.Stored.data(), true);
      }
      return;
    }
    default:
      return;
  }
}

void TZDRMemoryTableData::SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo) {
  TZDRMemoryRecordManager* records = MemoryRecords();
  if (records == nullptr) throw EZDRException(10074, SNilPointer);
  // RecNo counts from 1 and the record manager from 0, so 1 asks for position 0. With no such
  // record, as for 0, the cursor stays where it was.
  const Integer slot = records->FindRecordByNumber(RecNo - 1);
  if (slot >= 0) Cursor.CurrentRecordID = {slot, 0};
}

Int64 TZDRMemoryTableData::GetRecNoInPhysicalOrder(TZDRCursor& Cursor) {
  TZDRMemoryRecordManager* records = MemoryRecords();
  if (records == nullptr) throw EZDRException(10033, SNilPointer);
  // GetRecordNumber can give a number for a free slot too, so an unused slot is caught here.
  if (!records->SlotUsed(Cursor.CurrentRecordID.PageNo)) return -1;
  return records->GetRecordNumber(Cursor.CurrentRecordID.PageNo);
}

// The row part is dropped, as it is 0 for memory records: slot 7 becomes 7 and comes back as {7,
// 0}.
Int64 TZDRMemoryTableData::RecordIDToInt64(const TZDRRecordID& RecordID) const { return RecordID.PageNo; }

void TZDRMemoryTableData::Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const {
  RecordID = {static_cast<Integer>(Value), 0};
}

Integer TZDRMemoryTableData::CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B) {
  return A.PageNo < B.PageNo ? -1 : (A.PageNo > B.PageNo ? 1 : 0);
}

// ---- streams -------------------------------------------------------------------

void TZDRMemoryTableData::SaveToStream(TStream& Stream, Byte Algorithm, Byte Level, Integer Value,
                                       bool IgnoreCursors) {
  TZDRTableDataLock lock(*this, true);
  TZDRTableData::SaveToStream(Stream, Algorithm, Level, Value, IgnoreCursors);
  if (!FieldManager || !RecordManager)
    throw EZDRException::CreateFmt(10153, "Cannot save table '%s'. Table is not created", TableName());
  // The header is written twice, first to hold its place and at the end with the final sizes. The
  // stream must therefore allow going back, and the header has to take the same number of bytes
  // both times.
  const Int64 start = Stream.Position();
  TZDRMemoryTableHeader header;
  header.RecordCount = RecordManager->RecordCount;
  header.Algorithm = Algorithm;
  header.Level = Level == 0 ? 1 : Level;
  header.CompressedSize = Value;
  WriteMemoryTableHeader(Stream, header, 10155);
  TZDRMemoryTablePrelude prelude;
  prelude.Name = TableName();
  prelude.CreationDate = CreationTime;
  GetChangeStamp(prelude.ChangeStamp);
  prelude.Comment = Comment;
  prelude.SequenceValue = DatabaseData() != nullptr ? DatabaseData()->CurrentSequenceValue() : 0;
  WriteMemoryTablePrelude(Stream, prelude);
  if (Algorithm == ZDRCompression::caNone) {
    SaveBody(Stream);
  } else {
    // Packing needs the whole body in memory first. BLOB positions in it count from the body's own
    // start, which matches the unpacked stream that loading reads from.
    TZDRMemoryStream body;
    SaveBody(body);
    if (body.Size() > std::numeric_limits<Integer>::max())
      throw EZDRException::CreateFmt(10155, "Table '%s' is too large to be compressed", TableName());
    Integer packedSize = 0;
    THeapBuffer packed;
    if (CompressBuffer(Algorithm, header.Level, body.Memory(), packedSize, packed, static_cast<Integer>(body.Size()))) {
      WriteStreamBuffer(packed.get(), packedSize, Stream, 10155);
      header.CompressedSize = packedSize;
      header.BodySize = body.Size();
    } else {
      // A body that the coder does not take is kept as it is.
      WriteStreamBuffer(body.Memory(), static_cast<Integer>(body.Size()), Stream, 10155);
      header.Algorithm = ZDRCompression::caNone;
      header.CompressedSize = Value;
    }
  }
  const Int64 end = Stream.Position();
  SetStreamPosition(Stream, 10155, start);
  WriteMemoryTableHeader(Stream, header, 10155);
  SetStreamPosition(Stream, 10155, end);
}

void TZDRMemoryTableData::SaveBody(TStream& Body) {
  // LoadBody reads these parts in the same order, so a change here needs its counterpart there.
  SaveSequences(Body);
  FieldManager->SaveToStream(Body);
  if (ConstraintManager) {
    ConstraintManager->SaveToStream(Body);
  } else {
    // Loading reads a constraint part in every case, so a table without a constraint manager
    // writes one from an empty manager to keep the two in step.
    TZDRBaseConstraintManager none(this);
    none.SaveToStream(Body);
  }
  IndexManager->SaveToStream(Body);
  // An empty table writes no record part; loading decides the same from the header's record count.
  if (RecordManager->RecordCount > 0) SaveRecords(Body);
}

void TZDRMemoryTableData::SaveRecords(TStream& Body) {
  TZDRMemoryRecordManager& records = *MemoryRecords();
  records.SaveToStream(Body);
  const Integer size = records.RecordSize;
  const TZDRFieldDefs& fields = *GetFieldDefs();
  std::vector<Byte> image(static_cast<size_t>(size));
  // Walks the used slots from the front. GetRecord clears Bof and stores the id found, so the next
  // call goes on from there, and status 2 ends the loop.
  TZDRNavigationInfo info;
  info.Bof = true;
  info.Mode = grmNext;
  info.RecordBuffer = image.data();
  for (records.GetRecord(info); info.Status == 0; records.GetRecord(info)) {
    struct TEntry {
      Byte Header[BLOBEntryHeaderSize];
      const Byte* Data;
      Integer Size;
    };
    std::vector<TEntry> entries;
    // BLOB entries follow the image directly, and their positions are worked out before it is
    // written because it carries them. An image of 100 bytes at 1000 with values of 30 and 50
    // bytes puts the entries at 1100 and 1150.
    Int64 at = Body.Position() + size;
    for (Integer field : FBLOBFields) {
      if (IsRecordFieldNull(field, image.data())) continue;
      Byte* slot = image.data() + fields.GetFieldDef(field)->BufferOffset;
      // The handle is read before the slot is overwritten with the stream position below. image is
      // a copy, so the table's own record keeps its handle.
      const Byte* block = static_cast<const Byte*>(FindBLOBValueBlock(ReadBLOBSlotHandle(slot)));
      TEntry e{};
      Int64 compressed = 0;
      TZDRBLOBValueHeader value;
      if (block != nullptr) {
        value = ReadBLOBValueHeader(block);
        compressed = ZDRMemoryManager()->GetBlockSize(block) - BLOBValueHeaderSize;
        e.Data = block + BLOBValueHeaderSize;
        e.Size = static_cast<Integer>(compressed);
      }
      PutInt32(e.Header, value.BlockCount);
      PutInt64(e.Header + 4, value.UncompressedSize);
      PutInt64(e.Header + 12, compressed);
      PutInt64(slot, at);
      at += BLOBEntryHeaderSize + compressed;
      entries.push_back(e);
    }
    WriteStreamBuffer(image.data(), size, Body, FBLOBFields.empty() ? 10200 : 10197);
    for (const TEntry& e : entries) {
      WriteStreamBuffer(e.Header, BLOBEntryHeaderSize, Body, 10198);
      if (e.Size > 0) WriteStreamBuffer(e.Data, e.Size, Body, 10199);
    }
  }
}

void TZDRMemoryTableData::LoadFromStream(TZDRCursor* Cursor, TStream& Stream) {
  if (Cursor == nullptr) throw EZDRException(11607, SNilPointer);
  TZDRTableDataLock lock(*this, true);
  TZDRTableData::LoadFromStream(Cursor, Stream);
  const WideString cursorTableName = Cursor->TableName;
  TZDRMemoryTableHeader header;
  TZDRMemoryTablePrelude prelude;
  TZDRMemoryStream unpacked;
  try {
    header = ReadMemoryTableHeader(Stream, 10160);
    ReadMemoryTablePrelude(Stream, header.Version, prelude);
    SetTableName(prelude.Name);
    // Comparing with a little less than 5 lets a floating-point 5 that is slightly off still
    // count. For older streams the creation date and change stamp are left alone and the comment
    // is cleared.
    if (header.Version >= 4.99999) {
      CreationTime = prelude.CreationDate;
      FChangeStamp = prelude.ChangeStamp;
      Comment = prelude.Comment;
    } else {
      Comment.clear();
    }
    if (DatabaseData() != nullptr) DatabaseData()->RaiseSequenceValue(prelude.SequenceValue);
    RecordsToLoad = header.RecordCount;
    if (header.Algorithm != ZDRCompression::caNone) {
      // Tested before the block is taken, so the size cannot ask for more bytes than the stream
      // still has.
      if (header.CompressedSize > BytesLeft(Stream))
        throw EZDRException::CreateFmt(10160, "Invalid compressed body size = %d in table stream",
                                       header.CompressedSize);
      TZDRBlock packed(header.CompressedSize);
      ReadStreamBuffer(packed.Get(), header.CompressedSize, Stream, 10160);
      Integer plainSize = static_cast<Integer>(header.BodySize);
      THeapBuffer plain;
      if (!DecompressBuffer(header.Algorithm, packed.Get(), header.CompressedSize, plainSize, plain) ||
          plainSize != header.BodySize)
        throw EZDRException::CreateFmt(10160, "Cannot decompress the body of table '%s'", TableName());
      unpacked.WriteBuffer(plain.get(), plainSize);
      // Writing left the position at the end; the body is read from 0, where its BLOB positions
      // start.
      unpacked.SetPosition(0);
    }
  } catch (...) {
    SetTableName(cursorTableName);
    throw;
  }
  try {
    // From here on the former content is being replaced, so a failure cannot go back to it. The
    // half-loaded table is deleted and the first error is passed on.
    LoadBody(header.Algorithm != ZDRCompression::caNone ? static_cast<TStream&>(unpacked) : Stream);
  } catch (...) {
    try {
      DeleteTable(Cursor->Session, true, false);
    } catch (...) {
      // The load's own failure is the one that matters.
    }
    throw;
  }
  Cursor->Description = Comment;
}

void TZDRMemoryTableData::LoadBody(TStream& Body) {
  // Whatever the table held goes; the cache must not keep page objects over
  // the page images the stream replaces.
  EmptyRecords(0);
  IndexManager.reset();
  if (Cache() != nullptr) Cache()->Clear();
  CreateSequenceManager();
  LoadSequences(Body);
  IndexManager.reset();
  RecordManager.reset();
  auto fields = std::make_unique<TZDRBaseFieldManager>(this, SequenceManager.get());
  fields->LoadFromStream(Body);
  fields->FieldDefs->Prepare();
  // Installed once it has loaded and prepared its fields, and before CreateRecordManager, which
  // needs them for the record size and the BLOB field list.
  FieldManager = std::move(fields);
  if (!ConstraintManager) ConstraintManager = std::make_unique<TZDRBaseConstraintManager>(this);
  ConstraintManager->LoadFromStream(Body);
  IndexManager = std::make_unique<TZDRBaseIndexManager>(this, IndexFactory);
  IndexManager->LoadFromStream(Body);
  CreateRecordManager();
  if (RecordsToLoad > 0) LoadRecords(Body);
}

void TZDRMemoryTableData::LoadRecords(TStream& Body) {
  TZDRMemoryRecordManager& records = *MemoryRecords();
  // LoadFromStream checks the layout against this count, so it has to be set first.
  records.RecordsToLoad = RecordsToLoad;
  records.LoadFromStream(Body);
  const Integer size = records.RecordSize;
  const TZDRFieldDefs& fields = *GetFieldDefs();
  std::vector<Byte> image(static_cast<size_t>(size));
  TZDRRecordID slotNo{-1, 0};
  for (Int64 n = 0; n < RecordsToLoad; ++n) {
    ReadStreamBuffer(image.data(), size, Body, 10201);
    std::vector<Cardinal> handles;
    try {
      for (Integer field : FBLOBFields) {
        Byte* slot = image.data() + fields.GetFieldDef(field)->BufferOffset;
        // The slot of a null field is cleared, so no bytes from the stream remain that could pass
        // for a handle.
        if (IsRecordFieldNull(field, image.data())) {
          std::memset(slot, 0, 8);
          continue;
        }
        const Int64 at = GetInt64(slot);
        // Leaves room for the entry header behind the position: in a body of 500 bytes the highest
        // position accepted is 480.
        if (at < 0 || at > Body.Size() - BLOBEntryHeaderSize)
          throw EZDRException::CreateFmt(10202, SCannotSetStreamPosition, at,
                                         Body.Position(), Body.Size());
        SetStreamPosition(Body, 10202, at);
        Byte head[BLOBEntryHeaderSize];
        ReadStreamBuffer(head, BLOBEntryHeaderSize, Body, 10203);
        TZDRBLOBValueHeader value;
        value.BlockCount = GetInt32(head);
        value.UncompressedSize = GetInt64(head + 4);
        const Int64 compressed = GetInt64(head + 12);
        // The sizes are tested before memory is taken. The last test keeps the value plus its
        // header within Integer, which the cast in the read below relies on.
        if (value.BlockCount < 0 || value.UncompressedSize < 0 || compressed < 0 || compressed > BytesLeft(Body) ||
            compressed > std::numeric_limits<Integer>::max() - BLOBValueHeaderSize)
          throw EZDRException::CreateFmt(10203, "Invalid BLOB entry in stream - compressed size = %d, Position = %d",
                                         compressed, at);
        TOwnedBlock block;
        block.Block = ZDRMemoryManager()->GetMem(compressed + BLOBValueHeaderSize);
        WriteBLOBValueHeader(block.Block, value);
        if (compressed > 0)
          ReadStreamBuffer(static_cast<Byte*>(block.Block) + BLOBValueHeaderSize, static_cast<Integer>(compressed),
                           Body, 10204);
        // From here the block is reached through its handle, so the holder lets go of it and the
        // handle is noted for the clean-up below instead.
        const Cardinal handle = AddBLOBValueBlock(block.Block);
        block.Block = nullptr;
        handles.push_back(handle);
        // The 8 bytes held a stream position; they are cleared first so that none of it remains
        // beside the handle and marker.
        std::memset(slot, 0, 8);
        WriteBLOBSlotHandle(slot, handle);
        WriteBLOBSlotMarker(slot, BLOBSlotShared);
      }
      // Entries are read in field order, as they were saved, so the stream now stands at the next
      // image. Once the record is appended, its BLOB values belong to the table.
      records.AppendRecord(image.data(), slotNo);
    } catch (...) {
      // The record's own values are not in the table yet.
      for (Cardinal handle : handles) {
        void* block = RemoveBLOBValueBlock(handle);
        if (block != nullptr) {
          try {
            ZDRMemoryManager()->FreeMem(block);
          } catch (...) {
          }
        }
      }
      throw;
    }
  }
}
