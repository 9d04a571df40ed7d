/*
 * Implements a table whose rows are appended and dropped together but not changed or deleted
 * singly. CreateTable or LoadFromStream builds the managers for fields, indexes, constraints and
 * records, and a BLOB store if a field needs one. InsertRecord stores the record, then its index
 * keys, and takes both back if an index fails. BLOB values are appended to FBlobStore, and the
 * record's field holds the offset where its entry starts, so records and store have to be emptied
 * together. Detaching the last cursor deletes the table unless that cursor keeps it.
 */
#include "engine/storage/temp/TemporaryTableData.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/table/StorageSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/memory/IndexKeys.h"
#include "engine/storage/memory/StreamValues.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/RowChangeSupport.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "engine/storage/temp/TemporaryRecordManager.h"
#include "platform/rtl/DateTime.h"

namespace {

// A set flag settles the answer; when it is not set the definitions are still searched one by one.
// Null definitions count as having no foreign key.
bool HasForeignKey(const TZDRConstraintDefs* Defs) {
  if (Defs == nullptr) return false;
  if (Defs->HasForeignKeys) return true;
  for (Integer i = 0; i < Defs->Count(); ++i)
    if (Defs->GetConstraint(i)->ConstraintType() == ctForeignKey) return true;
  return false;
}

}  // namespace

TZDRTemporaryTableData::TZDRTemporaryTableData(TZDRDatabaseData* DatabaseData) : TZDRTableData(DatabaseData) {
  UseOwnPageCache(PageManager);
  InMemory = false;
  Temporary = true;
}

TZDRTemporaryTableData::~TZDRTemporaryTableData() {
  // The index pages are given back, then the cache and the indexes go
  // before the pages they use.
  try {
    if (IndexManager) IndexManager->DropAllIndexes(0);
    CommitPages();
  } catch (...) {
    // The page manager releases whatever is left with itself.
  }
  ReleaseOwnPageCache();
}

TZDRTemporaryRecordManager* TZDRTemporaryTableData::TemporaryRecords() const noexcept {
  // The cast relies on CreateRecordManager, which puts this type into RecordManager; before that
  // call the result is null.
  return static_cast<TZDRTemporaryRecordManager*>(RecordManager.get());
}

void TZDRTemporaryTableData::CreateRecordManager() {
  // The old manager gives back its blocks and file before the new one is built. If the new one's
  // constructor throws, RecordManager is left null, which the row methods test for.
  RecordManager.reset();
  RecordManager = std::make_unique<TZDRTemporaryRecordManager>(GetRecordSize(), BlockMultiplier, RecordsPerBlock);
}

// Locking and unlocking have no effect here, so code in this class cannot count on them to keep
// others out.
void TZDRTemporaryTableData::LockTableData(bool /*ForWrite*/) {}

void TZDRTemporaryTableData::UnlockTableData() {}

void TZDRTemporaryTableData::CommitPages() { FlushChanges(static_cast<Integer>(ChangeStamp().ChangeCount), 0, 0); }

// ---- structure -------------------------------------------------------------------

void TZDRTemporaryTableData::CreateTable(TZDRCursor* Cursor, TZDRFieldDefs* FieldDefs, TZDRIndexDefs* IndexDefs,
                                         TZDRConstraintDefs* ConstraintDefs) {
  if (FieldDefs == nullptr || FieldDefs->Count() == 0)
    throw EZDRException(10132, SNoFieldsSpecified);
  if (HasForeignKey(ConstraintDefs))
    throw EZDRException(11426, "Foreign keys are not supported in temporary tables");
  if (Cursor == nullptr) throw EZDRException(11887, SNilPointer);
  // Null index or constraint definitions mean none, and these empty sets let the calls below take
  // references either way.
  const TZDRIndexDefs noIndexes;
  const TZDRConstraintDefs noConstraints;
  SetTableName(Cursor->TableName);
  // All three sets are validated before the first one is applied, so a refused definition ends the
  // call before any manager is built from it.
  ValidateFieldDefs(*FieldDefs);
  ValidateIndexDefs(IndexDefs != nullptr ? *IndexDefs : noIndexes);
  ValidateConstraintDefs(ConstraintDefs != nullptr ? *ConstraintDefs : noConstraints);
  SetFieldDefs(*FieldDefs);
  CreateIndexManager(IndexDefs != nullptr ? *IndexDefs : noIndexes);
  SetConstraintDefs(ConstraintDefs != nullptr ? *ConstraintDefs : noConstraints);
  // Comes after SetFieldDefs, because the manager is made for the record size those fields give
  // and raises an error for a size of 0.
  CreateRecordManager();
  InitCursorLayout(*Cursor);
  if (HasBLOBFields)
    FBlobStore = std::make_unique<TZDRTemporaryStream>();
  else
    FBlobStore.reset();
  CreationTime = Now();
}

void TZDRTemporaryTableData::DeleteTable(TZDRStorageSession* Session, bool DropReferences, bool Force) {
  const TZDRIndexDefs* indexes = GetIndexDefs();
  const bool indexed = indexes != nullptr && indexes->Count() > 0;
  // The session is needed only for dropping indexes, so a table without them can be deleted with
  // none. The check comes before anything is changed.
  if (indexed && Session == nullptr) throw EZDRException(11886, SNilPointer);
  // Stands outside the try: if the base refuses, no row or index has been dropped yet and the
  // cache is kept.
  TZDRTableData::DeleteTable(Session, DropReferences, Force);
  try {
    if (indexed) IndexManager->DropAllIndexes(Session->SessionID);
    if (RecordManager) RecordManager->Empty(0);
    FBlobStore.reset();
    CommitPages();
  } catch (...) {
    DiscardCache();
    throw;
  }
  // The object may destroy itself here, so neither this method nor a caller may touch the table
  // afterwards. It stays alive while a cursor is attached or when it belongs to no database.
  if (CursorCount() == 0 && DatabaseData() != nullptr) delete this;
}

void TZDRTemporaryTableData::EmptyTable(TZDRCursor* Cursor, bool IgnoreDeleteActions) {
  try {
    // The base refuses before it changes anything, so its checks come first.
    TZDRTableData::EmptyTable(Cursor, IgnoreDeleteActions);
    DropRows();
  } catch (...) {
    DiscardCache();
    throw;
  }
}

void TZDRTemporaryTableData::ClearRows(TZDRCursor& Cursor) {
  // The given cursor has to be the only one attached, since any other would be left standing on a
  // record that no longer exists.
  if (CursorCount() != 1 || Cursors().front() != &Cursor)
    throw EZDRException::CreateFmt(10072, "Cannot delete table '%s'. Table is open by another dataset", TableName());
  try {
    // The index keys go before the records they name; DropRows itself does not empty the indexes.
    EmptyAllIndexes(SessionIDOf(Cursor.Session));
    DropRows();
  } catch (...) {
    DiscardCache();
    throw;
  }
  // The old id names a dropped record, so the cursor is reset and put before the first row.
  Cursor.CurrentRecordID = TZDRRecordID();
  Cursor.SetToBegin();
}

void TZDRTemporaryTableData::DropRows() {
  // A store still in memory is emptied for the next rows rather than made
  // anew; one that went to a file, or was made under other settings, is.
  if (HasBLOBFields) {
    if (!FBlobStore || !FBlobStore->EmptyForRefill()) FBlobStore = std::make_unique<TZDRTemporaryStream>();
  } else
    FBlobStore.reset();
  if (RecordManager) RecordManager->Empty(0);
  CommitPages();
}

void TZDRTemporaryTableData::AttachCursor(TZDRCursor* Cursor) {
  SetTableName(Cursor->TableName);
  TZDRTableData::AttachCursor(Cursor);
}

void TZDRTemporaryTableData::DetachCursor(TZDRCursor* Cursor) {
  // The base detaches first, so that the count below no longer includes this cursor.
  TZDRTableData::DetachCursor(Cursor);
  // DeleteTable may destroy this object, so it has to remain the last step.
  if (CursorCount() == 0 && !Cursor->KeepTable) DeleteTable(Cursor->Session, true, false);
}

void TZDRTemporaryTableData::AddIndex(TZDRIndexDef& IndexDef, TZDRCursor* Cursor) {
  try {
    TZDRTableData::AddIndex(IndexDef, Cursor);
    CommitPages();
  } catch (...) {
    DiscardCache();
    throw;
  }
}

// ---- streams -------------------------------------------------------------------

void TZDRTemporaryTableData::SaveToStream(TStream& Stream, Byte /*Algorithm*/, Byte /*Level*/, Integer /*Value*/,
                                          bool /*IgnoreCursors*/) {
  if (!FieldManager || !IndexManager || !RecordManager)
    throw EZDRException::CreateFmt(10153, "Cannot save table '%s'. Table is not created", TableName());
  // LoadFromStream reads the parts in this order: fields, indexes, records, the BLOB byte count
  // and then the BLOB bytes.
  FieldManager->SaveToStream(Stream);
  IndexManager->SaveToStream(Stream);
  RecordManager->SaveToStream(Stream);
  // The count is written even without a store, as 0, so the layout is the same for tables with and
  // without BLOB fields.
  const Int64 blobBytes = FBlobStore ? FBlobStore->Size() : 0;
  WriteInt64(Stream, blobBytes, 11194);
  if (blobBytes > 0) {
    const Int64 at = Stream.Position();
    FBlobStore->SaveToStream(Stream);
    // The position is set from the known start and length, so it does not depend on where the
    // store's own save leaves the stream.
    Stream.Seek(at + blobBytes, soFromBeginning);
  }
  Stream.Seek(0, soFromEnd);
}

void TZDRTemporaryTableData::LoadFromStream(TZDRCursor* Cursor, TStream& Stream) {
  if (Cursor == nullptr || Cursor->Session == nullptr) throw EZDRException(11607, SNilPointer);
  TZDRTableData::LoadFromStream(Cursor, Stream);
  if (TZDRDatabaseData* database = DatabaseData()) {
    WideString name;
    // NewTemporaryTableName compares only with the tables open in the database, so TableExists is
    // asked as well and another name is made until neither finds a match. A table without a
    // database skips this.
    do
      name = NewTemporaryTableName(*database);
    while (database->TableExists(*Cursor->Session, name));
    SetTableName(name);
  }
  // The fields are read into a separate manager first. Unreadable definitions or a bad BLOB block
  // size therefore raise an error while the present managers and rows are still in place.
  auto fields = std::make_unique<TZDRBaseFieldManager>(this, nullptr);
  fields->LoadFromStream(Stream);
  TZDRFieldDefs& defs = *fields->FieldDefs;
  defs.Prepare();
  bool hasBLOBs = false;
  for (Integer i = 0; i < defs.Count(); ++i) {
    const TZDRFieldDef& field = *defs.GetFieldDef(i);
    if (!IsBLOBFieldType(field.DataType)) continue;
    if (field.BLOBBlockSize <= 0)
      throw EZDRException::CreateFmt(11333, "BLOB block size should be > 0 for field %s", field.Name);
    hasBLOBs = true;
  }
  // The old indexes go before the cache is cleared and the fields are replaced, so that no index
  // outlives the pages and definitions it was built on.
  IndexManager.reset();
  // The cache must not keep page objects over the page images the stream
  // replaces.
  if (Cache() != nullptr) Cache()->Clear();
  if (RecordManager) RecordManager->Empty(0);
  FieldManager = std::move(fields);
  HasBLOBFields = hasBLOBs;
  ConstraintManager = std::make_unique<TZDRBaseConstraintManager>(this);
  IndexManager = std::make_unique<TZDRBaseIndexManager>(this, IndexFactory);
  IndexManager->LoadFromStream(Stream);
  // Built from the fields just loaded, so the record manager's own load refuses a stream whose
  // record size does not match them.
  CreateRecordManager();
  RecordManager->LoadFromStream(Stream);
  const Int64 blobBytes = ReadInt64(Stream, 11195);
  // Checked before the store is replaced, so a count that is negative or larger than the rest of
  // the stream is never used for copying.
  if (blobBytes < 0 || blobBytes > BytesLeft(Stream))
    throw EZDRException::CreateFmt(11195, "Invalid BLOB data size = %d in stream. Position = %d, Size = %d", blobBytes,
                                   Stream.Position(), Stream.Size());
  FBlobStore.reset();
  if (HasBLOBFields) {
    FBlobStore = std::make_unique<TZDRTemporaryStream>();
    if (blobBytes > 0) FBlobStore->CopyFromStream(Stream, blobBytes, Stream.Position());
  }
  Stream.Seek(blobBytes, soFromCurrent);
  // A table in a database was renamed above, so the cursor has to follow; otherwise the cursor's
  // name is replaced only when it is empty.
  if (Cursor->TableName.empty() || DatabaseData() != nullptr) Cursor->TableName = TableName();
}

// ---- rows -------------------------------------------------------------------------

bool TZDRTemporaryTableData::InsertRecord(TZDRCursor& Cursor) {
  if (!RecordManager) throw EZDRException(10134, SNilPointer);
  if (Cursor.CurrentRecordBuffer == nullptr) throw EZDRException(10135, SNilPointer);
  // Only this call needs the position: it is kept on the stack.
  Byte saved[TZDRCursor::SavedPositionBytes];
  // The saved position serves twice: it is restored when an index fails, and it tells
  // SyncBitmapAfterInsert where the cursor stood before the insert.
  Cursor.SavePositionTo(saved);
  TZDRRecordID id;
  if (!RecordManager->InsertRecord(Cursor.CurrentRecordBuffer, id, 0)) return false;
  // Set before the indexes run, because they are given only the cursor and take the new record's
  // id from it.
  Cursor.CurrentRecordID = id;
  TZDRIndexDefs* indexes = GetIndexDefs();
  if (indexes != nullptr && indexes->Count() > 0) {
    try {
      IndexManager->InsertRecord(Cursor);
      CommitPages();
    } catch (...) {
      // Neither the record nor a key of it stays. The index pages changed in
      // place, so the keys the indexes took are taken out again and the pages
      // committed as the trees link them.
      try {
        for (Integer i = 0; i < indexes->Count(); ++i) {
          TZDRIndex& index = *IndexManager->GetIndex(indexes->GetIndexDef(i)->ObjectID);
          // An index that failed, or was not reached, may not hold the key, so each is asked
          // before the key is removed. If only the first of three took it, only that one is
          // changed.
          if (IndexHasKey(index, 0, id, Cursor.CurrentRecordBuffer))
            ChangeIndexKey(index, Cursor, id, Cursor.CurrentRecordBuffer, false);
        }
        CommitPages();
      } catch (...) {
        // What could not be taken back stays; the index's own failure goes on.
      }
      // The next insert gets the same record number again. That is why the keys are removed first:
      // one left behind would then name a different row.
      TemporaryRecords()->DropLastRecord();
      Cursor.RestorePosition(saved);
      throw;
    }
  }
  Cursor.Bof = false;
  Cursor.Eof = false;
  if (IsCursorBitmapActive(Cursor)) SyncBitmapAfterInsert(Cursor, saved);
  return true;
}

// Deleting or updating a single row answers false without raising, so callers have to look at the
// result; DeleteRecords raises an error instead.
bool TZDRTemporaryTableData::DeleteRecord(TZDRCursor& /*Cursor*/) { return false; }

bool TZDRTemporaryTableData::UpdateRecord(TZDRCursor& /*Cursor*/) { return false; }

void TZDRTemporaryTableData::DeleteRecords(TZDRCursor& /*Cursor*/) {
  throw EZDRException(11301, SOperationNotSupported);
}

void TZDRTemporaryTableData::SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo) {
  if (!RecordManager) throw EZDRException(10136, SNilPointer);
  // RecNo starts at 1 and record numbers at 0: 5 gives record 4, and anything below 2 gives the
  // first record. There is no upper check here, so a number past the end shows up only when the
  // record is read.
  Cursor.CurrentRecordID = TemporaryRecordID(RecNo < 2 ? 0 : RecNo - 1);
}

Int64 TZDRTemporaryTableData::GetRecNoInPhysicalOrder(TZDRCursor& Cursor) {
  if (!RecordManager) throw EZDRException(10137, SNilPointer);
  return TemporaryRecordNo(Cursor.CurrentRecordID) + 1;
}

Int64 TZDRTemporaryTableData::RecordIDToInt64(const TZDRRecordID& RecordID) const {
  return TemporaryRecordNo(RecordID);
}

void TZDRTemporaryTableData::Int64ToRecordID(TZDRRecordID& RecordID, Int64 Value) const {
  RecordID = TemporaryRecordID(Value);
}

// Compares rather than subtracts, since the difference of two 48-bit numbers may not fit the
// Integer result.
Integer TZDRTemporaryTableData::CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B) {
  const Int64 a = TemporaryRecordNo(A);
  const Int64 b = TemporaryRecordNo(B);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- BLOB values -------------------------------------------------------------------

namespace {

// Four bytes of block count, eight of uncompressed size and eight of stored size; FindStoredBLOB
// and StoreBLOB both use these offsets.
constexpr Integer BLOBEntryHeaderSize = 20;

}  // namespace

// Finds the entry a record's field points to and delivers it in one of two ways: through
// InPlace->Use while the store is in memory, or copied into Scratch and described by Stored. False
// means there is no value to load; a damaged offset or header raises an error.
bool TZDRTemporaryTableData::FindStoredBLOB(TZDRCursor& Cursor, Byte Mode, Byte LoadValue, Integer FieldNo,
                                            TZDRBLOBReadBuffer& Scratch, TZDRStoredBLOBBytes& Stored,
                                            TZDRStoredBLOBUse* InPlace) {
  if (!FBlobStore) throw EZDRException(10140, SNilPointer);
  const TZDRFieldDef& field = *GetFieldDefs()->GetFieldDef(FieldNo);
  if (Mode != 0 || LoadValue == 0 || Cursor.CurrentRecordBuffer == nullptr ||
      IsRecordFieldNull(FieldNo, Cursor.CurrentRecordBuffer))
    return false;
  const Int64 at = GetInt64(Cursor.CurrentRecordBuffer + field.BufferOffset);
  const Int64 size = FBlobStore->Size();
  // The entry's header has to fit before the end. In a store of 100 bytes the last offset accepted
  // is 80.
  if (at < 0 || at > size - BLOBEntryHeaderSize)
    throw EZDRException::CreateFmt(10141, SCannotSetStreamPosition, at, FBlobStore->Position(), size);
  SetStreamPosition(*FBlobStore, 10141, at);
  Byte head[BLOBEntryHeaderSize];
  ReadStreamBuffer(head, BLOBEntryHeaderSize, *FBlobStore, 10142);
  const Integer blockCount = GetInt32(head);
  const Int64 plain = GetInt64(head + 4);
  const Int64 compressed = GetInt64(head + 12);
  // The stored size is compared with the bytes behind the header before it is used to reserve
  // memory. With an entry at 40 in a store of 100 bytes, at most 40 are accepted.
  if (blockCount < 0 || plain < 0 || compressed < 0 || compressed > size - at - BLOBEntryHeaderSize)
    throw EZDRException::CreateFmt(10142, SCannotReadFromStream, at + BLOBEntryHeaderSize, size, compressed,
                                   size - at - BLOBEntryHeaderSize);
  const Byte* memory = InPlace != nullptr && compressed > 0 ? FBlobStore->MemoryBytes() : nullptr;
  if (memory != nullptr) {
    // A store still in memory hands the entry's bytes to the reader where
    // they lie; nothing writes to the store while the reader runs. The
    // stream is left past the entry as a copying read leaves it.
    TZDRStoredBLOBBytes inStore;
    inStore.Data = memory + at + BLOBEntryHeaderSize;
    inStore.Size = compressed;
    inStore.BlockCount = blockCount;
    inStore.UncompressedSize = plain;
    SetStreamPosition(*FBlobStore, 10148, at + BLOBEntryHeaderSize + compressed);
    // On this path Stored is not filled, so a caller that passes InPlace must take the value from
    // Use.
    InPlace->Use(inStore);
    return true;
  }
  Byte* bytes = compressed > 0 ? Scratch.Reserve(compressed) : nullptr;
  for (Int64 done = 0; done < compressed;) {
    // Stream reads take an Integer count, so a value over 1 GiB is read in parts.
    const auto part = static_cast<Integer>(std::min<Int64>(compressed - done, Int64{1} << 30));
    ReadStreamBuffer(bytes + done, part, *FBlobStore, 10148);
    done += part;
  }
  // Points into Scratch, or is null for an entry without bytes, so Scratch has to stay untouched
  // while Stored is in use.
  Stored.Data = bytes;
  Stored.Size = compressed;
  Stored.BlockCount = blockCount;
  Stored.UncompressedSize = plain;
  return true;
}

void TZDRTemporaryTableData::WriteBLOB(TZDRCursor& Cursor, Integer FieldNo, TZDRLocalBLOBStream& BlobStream) {
  if (!FBlobStore) throw EZDRException(10144, SNilPointer);
  // An unmodified value keeps the entry its record already points to; writing it again would only
  // add a second copy to the store.
  if (!BlobStream.Modified) return;
  TZDRCompressedBLOBStream& compressed = BlobStream.CompressedStream();
  StoreBLOB(Cursor, FieldNo, BlobStream.Size(), *compressed.Stream(), compressed.Descriptor().BlockCount,
            compressed.Descriptor().UncompressedSize);
}

void TZDRTemporaryTableData::StoreBLOB(TZDRCursor& Cursor, Integer FieldNo, Int64 Plain, TStream& Bytes,
                                       Int64 BlockCount, Int64 UncompressedSize) {
  if (!FBlobStore) throw EZDRException(10144, SNilPointer);
  if (Cursor.CurrentRecordBuffer == nullptr) throw EZDRException(10144, SNilPointer);
  // A value of no bytes is stored as null and takes no room in the store.
  if (Plain == 0) {
    SetRecordFieldNull(FieldNo, true, Cursor.CurrentRecordBuffer);
    return;
  }
  TStream& bytes = Bytes;
  const Int64 size = bytes.Size();
  // The old end is both the offset of the new entry and the size to cut back to if writing fails.
  const Int64 end = FBlobStore->Size();
  if (FBlobStore->Seek(0, soFromEnd) != end)
    throw EZDRException::CreateFmt(10422, SCannotSetStreamPosition, end,
                                   FBlobStore->Position(), end);
  Byte head[BLOBEntryHeaderSize];
  PutInt32(head, static_cast<Integer>(BlockCount));
  PutInt64(head + 4, UncompressedSize);
  PutInt64(head + 12, size);
  try {
    WriteStreamBuffer(head, BLOBEntryHeaderSize, *FBlobStore, 10145);
    bytes.SetPosition(0);
    // A value's bytes come wrapped as stored bytes, told by their type alone.
    auto* memory = typeid(bytes) == typeid(TZDRStoredBytesStream) ? static_cast<TZDRStoredBytesStream*>(&bytes)
                                                                   : dynamic_cast<TCustomMemoryStream*>(&bytes);
    if (memory != nullptr && memory->Memory() != nullptr) {
      // Bytes that already lie in memory (a value copied into a result)
      // are appended from there, without a chunk to pass them through.
      const Byte* from = static_cast<const Byte*>(memory->Memory());
      // A value of 150000 bytes goes out in parts of 65536, 65536 and 18928.
      for (Int64 done = 0; done < size;) {
        const auto part = static_cast<Integer>(std::min<Int64>(size - done, 65536));
        WriteStreamBuffer(from + done, part, *FBlobStore, 10145);
        done += part;
      }
      // Leaves the source at its end, where the reading branch leaves it too.
      bytes.SetPosition(size);
    } else {
      // The buffer is at least one byte, even for a source without bytes, and no larger than a
      // small value needs.
      TZDRBlock chunk(std::min<Int64>(std::max<Int64>(size, 1), 65536));
      for (Int64 done = 0; done < size;) {
        const auto part = static_cast<Integer>(std::min<Int64>(size - done, 65536));
        ReadStreamBuffer(chunk.Get(), part, bytes, 10145);
        WriteStreamBuffer(chunk.Get(), part, *FBlobStore, 10145);
        done += part;
      }
    }
  } catch (...) {
    // A half-written entry is cut off again; no field names it.
    try {
      FBlobStore->SetSize(end);
    } catch (...) {
    }
    throw;
  }
  // The field is changed only after the whole entry is written, so a failed write leaves the
  // record with its earlier value. An entry the field named before stays in the store unused.
  PutInt64(Cursor.CurrentRecordBuffer + GetFieldDefs()->GetFieldDef(FieldNo)->BufferOffset, end);
  SetRecordFieldNull(FieldNo, false, Cursor.CurrentRecordBuffer);
}

// Single entries are not given back, because the store only grows at its end; their room returns
// when DropRows or DeleteTable clears the whole store.
void TZDRTemporaryTableData::FreeBLOB(void* /*Buffer*/, Integer /*FieldNo*/) {}
