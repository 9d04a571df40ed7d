/*
 * Keeps a cursor's view as an ordered list of record ids, and pools record buffers for reuse. The
 * view is walked by list position: a record is looked up, its neighbour is taken, and the position
 * found is remembered as a hint that makes the next step cheap. Ids enter by appending, by
 * insertion next to another id, or through Contains while the view is collecting. The buffer cache
 * is separate: it pairs a list of buffers with a bit per buffer that tells whether it is handed
 * out, both guarded by one lock.
 */
#include "engine/storage/table/RecordBitmap.h"

#include <algorithm>
#include <limits>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"

namespace {

// Every engine unit holds the allocator while it is loaded.
const TZDRMemoryManagerReference GRecordBitmapAllocatorReference;

// Entries of an emptied list whose storage a cursor keeps (8 KB).
constexpr Integer KeptEntries = 1024;

constexpr const char* SRecordMissing =
    "Record does not exist, ID = %d, %d. Probably it was deleted by other sessions or by the transaction Rollback.";

}  // namespace

// ---- TZDRRecordBitmap -------------------------------------------------------

namespace {

// Runs in the initializer list, so a null table is refused before the constructor body asks it how
// ids compare.
const TZDRRecordBitmapTable* CheckedTable(const TZDRRecordBitmapTable* TableData) {
  if (!TableData) throw EZDRException(10425, SNilPointer);
  return TableData;
}

}  // namespace

TZDRRecordBitmap::TZDRRecordBitmap(const TZDRRecordBitmapTable* TableData)
    : FTableData(CheckedTable(TableData)), FIDs(0, 10, 100) {
  // Both flags decide how ids are compared, so they are set before the first id enters the list.
  FIDs.ComparePageOnly = FTableData->RecordIDsComparePageOnly();
  FIDs.CompareRowFirst = FTableData->RecordIDsCompareRowFirst();
}

TZDRRecordBitmap::~TZDRRecordBitmap() = default;

// Either value ends collecting. Switching on leaves the ids already listed in place; switching off
// empties the list.
void TZDRRecordBitmap::SetAllRecords(bool Value) {
  FActive = Value;
  FCollecting = false;
  // A small list's storage stays: a look-up by a key rebuilds a view of
  // one or a few records for every run of its statement.
  if (!Value) FIDs.Empty(KeptEntries);
}

// Sizes the list's growth for a view of about a tenth of the table: 500,000 records give a step of
// 500 and a maximum step of 50,000. Below 10 records the division yields 0, and 1000 is used
// instead.
void TZDRRecordBitmap::TuneGrowth() {
  Int64 n = FTableData->GetTableRecordCount() / 10;
  if (n <= 0) n = 1000;
  n = std::min<Int64>(n, std::numeric_limits<Integer>::max());
  FIDs.SetGrowDelta(static_cast<Integer>(std::max<Int64>(n / 100, 10)));
  FIDs.SetMaxDelta(static_cast<Integer>(n));
}

// The ids of a view are distinct, so the one at the hint is the one a
// search would find.
Integer TZDRRecordBitmap::Find(const TZDRRecordID& RecordID) const noexcept {
  // The hint is not adjusted when ids are inserted or deleted, so it is trusted only after its
  // range and the id stored there have been checked.
  if (FHint >= 0 && FHint < FIDs.Count() && FIDs[FHint] == RecordID) return FHint;
  const Integer index = FIDs.IndexOf(RecordID);
  if (index >= 0) FHint = index;
  return index;
}

// Record numbers start at 1: list index 0 answers 1, and an id outside the view answers -1.
Int64 TZDRRecordBitmap::GetRecNo(const TZDRRecordID& RecordID) const noexcept {
  const Integer index = Find(RecordID);
  return index < 0 ? -1 : Int64(index) + 1;
}

void TZDRRecordBitmap::GetRecordIDByRecNo(TZDRRecordID& RecordID, Int64 RecNo) const {
  const Int64 index = RecNo - 1;
  // With 5 ids, record numbers 1 to 5 pass. The error reports the zero-based index, so a request
  // for 6 names item 5.
  if (index < 0 || index >= FIDs.Count())
    throw EZDRException::CreateFmt(11326, SInvalidItemNumber, index, FIDs.Count());
  FHint = static_cast<Integer>(index);
  RecordID = FIDs[FHint];
}

// While collecting, this is not a pure test: the id asked about is added to the view and accepted.
bool TZDRRecordBitmap::Contains(const TZDRRecordID& RecordID) {
  if (FCollecting) {
    AddRecordID(RecordID);
    return true;
  }
  return FIDs.IndexOf(RecordID) >= 0;
}

void TZDRRecordBitmap::AddRecordID(const TZDRRecordID& RecordID) {
  if (FIDs.Count() == 0) {
    FIDs.Append(RecordID);
    FLastAppended = RecordID;
    return;
  }
  // As long as the list is sorted, the last appended id is its largest, so one comparison tells
  // whether order holds. Appending 3, 7, 5 clears Sorted at 5, and later appends are no longer
  // compared.
  const Integer order = FIDs.Sorted ? FIDs.CompareIDs(RecordID, FLastAppended) : 0;
  if (FIDs.Sorted && order == 0)
    throw EZDRException::CreateFmt(11328, "Error adding record to record map - duplicate record ID = %d %d",
                                   RecordID.PageNo, static_cast<Integer>(RecordID.PageItemNo));
  FIDs.Append(RecordID);
  if (FIDs.Sorted) {
    if (order < 0)
      FIDs.Sorted = false;
    else
      FLastAppended = RecordID;
  }
}

void TZDRRecordBitmap::InsertRecordID(const TZDRRecordID& NewID, const TZDRRecordID& AfterID, bool Append,
                                      bool AtStart) {
  // The new id's place follows the view's order, not the id order, so the list can no longer count
  // as sorted. Append wins over AtStart, and AfterID matters only when both are false.
  FIDs.Sorted = false;
  if (Append) {
    FIDs.Append(NewID);
  } else if (AtStart) {
    FIDs.Insert(0, NewID);
  } else {
    const Integer index = FIDs.IndexOf(AfterID);
    if (index < 0)
      throw EZDRException::CreateFmt(11332, SRecordMissing, AfterID.PageNo, static_cast<Integer>(AfterID.PageItemNo));
    FIDs.Insert(index + 1, NewID);
  }
}

void TZDRRecordBitmap::DeleteRecordID(const TZDRRecordID& RecordID) {
  const Integer index = FIDs.IndexOf(RecordID);
  if (index < 0)
    throw EZDRException::CreateFmt(11327, SRecordMissing, RecordID.PageNo, static_cast<Integer>(RecordID.PageItemNo));
  FIDs.Delete(index);
}

void TZDRRecordBitmap::GetRecord(TZDRNavigationInfo& Info) const {
  if (!FActive) {
    Info.Status = 3;
    return;
  }
  const Integer count = FIDs.Count();
  if (count == 0) {
    Info.Status = 2;
    return;
  }
  Integer found = -1;
  if (Info.Bof) {
    if (Info.Mode == grmNext)
      found = 0;
    else
      Info.Status = Info.Mode == grmPrior ? 1 : 3;
  } else if (Info.Eof) {
    if (Info.Mode == grmPrior)
      found = count - 1;
    else
      Info.Status = Info.Mode == grmNext ? 2 : 3;
  } else {
    const Integer current = Find(Info.RecordID);
    if (current < 0) {
      Info.Status = 3;
    } else if (Info.Mode == grmCurrent) {
      found = current;
    } else if (Info.Mode == grmNext) {
      if (current + 1 < count)
        found = current + 1;
      else
        Info.Status = 2;
    } else if (Info.Mode == grmPrior) {
      if (current > 0)
        found = current - 1;
      else
        Info.Status = 1;
    } else {
      Info.Status = 3;
    }
  }
  if (found >= 0) {
    // The next step starts from this record, so its look-up hits the hint and needs no search.
    FHint = found;
    Info.RecordID = FIDs[found];
    Info.Status = 0;
  }
}

// ---- TZDRRecordBufferCache --------------------------------------------------

TZDRRecordBufferCache::TZDRRecordBufferCache(Integer BufferSize)
    : FLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()),
      FBuffers(0, 10, 100),
      FBufferSize(BufferSize) {}

// Frees the buffers still handed out as well, so no user may hold one beyond the cache's life.
TZDRRecordBufferCache::~TZDRRecordBufferCache() {
  for (Integer i = 0; i < FBuffers.Count(); ++i) {
    try {
      ZDRMemoryManager()->FreeMem(FBuffers[i]);
    } catch (...) {
      // One buffer that cannot be freed must not keep the others.
    }
  }
}

// Bit i of FInUse belongs to FBuffers[i]. With three buffers and bits 1, 0, 1, the second is
// handed out again; a new one is allocated only when all are taken. A reused buffer is not
// cleared, so it still holds what its last user left.
void* TZDRRecordBufferCache::Acquire() {
  TZDRSyncAccess access(*FLock, true);
  const Integer count = FBuffers.Count();
  if (count > 0 && FInUse.OnesCount() < count) {
    Integer free = -1;
    if (!FInUse.FindBit(false, free) || free >= count) throw EZDRException(11763, SNilPointer);
    FInUse.SetBit(free, true);
    return FBuffers[free];
  }
  void* buffer = ZDRMemoryManager()->GetMem(FBufferSize);
  try {
    FBuffers.Append(buffer);
    FInUse.SetBitCount(count + 1);
  } catch (...) {
    // The failure may come from the append or from growing the bits. The list is cut back only if
    // the append went through, so that list and bits stay equally long.
    if (FBuffers.Count() > count) FBuffers.SetSize(count);
    ZDRMemoryManager()->FreeMem(buffer);
    throw;
  }
  FInUse.SetBit(count, true);
  return buffer;
}

// Only marks the buffer free; its memory stays with the cache until destruction. A pointer the
// cache does not know is ignored.
void TZDRRecordBufferCache::Release(void* Buffer) {
  TZDRSyncAccess access(*FLock, true);
  for (Integer i = 0; i < FBuffers.Count(); ++i) {
    if (FBuffers[i] == Buffer) {
      FInUse.SetBit(i, false);
      return;
    }
  }
}

// Counts free and used buffers together, which is the highest number that were in use at once.
Integer TZDRRecordBufferCache::GetCount() const {
  TZDRSyncAccess access(*FLock, false);
  return FBuffers.Count();
}

Integer TZDRRecordBufferCache::GetUsedCount() const {
  TZDRSyncAccess access(*FLock, false);
  return FInUse.OnesCount();
}
