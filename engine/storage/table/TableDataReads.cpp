// How a table data serves a cursor's reads: navigation through the cursor's
// view, counts and record numbers, the scan engine that finds the records
// satisfying a set of conditions, and the BLOB values of record buffers.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/table/ExpressionServices.h"
#include "engine/storage/records/RecordIDArray.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/RecordBitmap.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/TableData.h"

namespace {

// The three numbers are the index id and the record id's page number and item number, in that
// order; TScan::NoPosition is where they are filled in.
constexpr const char* SNoPosition = "Cannot find record position in index %d, RecordID = %d %d";

// A record buffer for the time of one read or scan: a pooled one of the
// table when it is large enough, else a block of the engine allocator. One
// that stands in for the cursor's own buffer (AsCursorBuffer) has the
// cursor's size, record id and state byte included.
class TScratchRecord {
public:
  TScratchRecord(TZDRTableData& Table, const TZDRCursor& Cursor, bool AsCursorBuffer) {
    // A buffer that stands in for the cursor's takes the larger of the two sizes: a table record
    // of 200 bytes and a cursor buffer of 216 give 216. The tail matters because a record id may
    // be written at DataEnd, behind the field data.
    const Integer size = std::max(Table.GetRecordSize(), AsCursorBuffer ? Cursor.RecordBufferSize : 0);
    TZDRRecordBufferCache* cache = Table.RecordBufferCache();
    // A pooled buffer too small for the request is passed over, not grown. FCache is set only on
    // this branch, and the destructor goes by it to decide where the buffer returns, so the two
    // must change together.
    if (cache != nullptr && cache->BufferSize() >= size) {
      FBuffer = static_cast<Byte*>(cache->Acquire());
      FCache = cache;
    } else {
      FBuffer = static_cast<Byte*>(ZDRMemoryManager()->AllocMem(size));
    }
  }
  ~TScratchRecord() {
    if (FCache != nullptr) {
      FCache->Release(FBuffer);
      return;
    }
    try {
      ZDRMemoryManager()->FreeMem(FBuffer);
    } catch (...) {
      // A destructor never raises; the block is only lost.
    }
  }
  // Each instance hands its buffer back once; a copy would hand the same one back twice.
  TScratchRecord(const TScratchRecord&) = delete;
  TScratchRecord& operator=(const TScratchRecord&) = delete;

  Byte* Get() const noexcept { return FBuffer; }

private:
  Byte* FBuffer = nullptr;
  TZDRRecordBufferCache* FCache = nullptr;
};

// Points the cursor's record buffer elsewhere for a scope.
class TBufferSwap {
public:
  // The buffer is borrowed, not owned, and must outlive the swap. Declare the TScratchRecord first
  // and the swap after it: destruction runs in reverse, so the cursor has its own buffer back
  // before the scratch one is released.
  TBufferSwap(TZDRCursor& Cursor, Byte* Buffer) : FCursor(Cursor), FSaved(Cursor.CurrentRecordBuffer) {
    Cursor.CurrentRecordBuffer = Buffer;
  }
  ~TBufferSwap() { FCursor.CurrentRecordBuffer = FSaved; }
  TBufferSwap(const TBufferSwap&) = delete;
  TBufferSwap& operator=(const TBufferSwap&) = delete;

private:
  TZDRCursor& FCursor;
  Byte* FSaved;
};

// Brings a cursor's saved position back when the scope ends, unless told to
// keep the position it reached.
// The cursor's place (what TZDRCursor::SavePosition keeps: Bof, Eof and the
// record id), put back as the scope ends unless kept. Held here by value:
// every keyed search saves one, and a block for it is work of its own.
class TSavedPosition {
public:
  explicit TSavedPosition(TZDRCursor& Cursor)
      : FCursor(Cursor), FBof(Cursor.Bof), FEof(Cursor.Eof), FRecordID(Cursor.CurrentRecordID) {}
  ~TSavedPosition() {
    if (!FRestore) return;
    FCursor.Bof = FBof;
    FCursor.Eof = FEof;
    FCursor.CurrentRecordID = FRecordID;
  }
  TSavedPosition(const TSavedPosition&) = delete;
  TSavedPosition& operator=(const TSavedPosition&) = delete;
  // Called as the last step of a successful search. Until then a failure or an exception on the
  // way out still puts the cursor back where it stood.
  void Keep() noexcept { FRestore = false; }

private:
  TZDRCursor& FCursor;
  bool FBof;
  bool FEof;
  TZDRRecordID FRecordID;
  bool FRestore = true;
};

// Owns one scan state for a scope and gives it back to the index that made it. The index is held
// by reference, so it has to outlive the holder; a scan left early by return or exception still
// frees its state.
class TScanStateHolder {
public:
  explicit TScanStateHolder(TZDRIndex& Index) : FIndex(Index), FState(Index.CreateScanState()) {}
  ~TScanStateHolder() {
    try {
      FIndex.FreeScanState(FState);
    } catch (...) {
      // A destructor never raises.
    }
  }
  TScanStateHolder(const TScanStateHolder&) = delete;
  TScanStateHolder& operator=(const TScanStateHolder&) = delete;
  TZDRScanState* Get() const noexcept { return FState; }

private:
  TZDRIndex& FIndex;
  TZDRScanState* FState;
};

// Owns one key path, the place of an entry in an index. It can be moved but not copied, so that
// paths can sit in a vector and be swapped about by GuardedSort; a holder moved from has a null
// path and frees nothing.
class TKeyPathHolder {
public:
  explicit TKeyPathHolder(TZDRIndex& Index) : FIndex(&Index), FPath(Index.CreateKeyPath()) {}
  ~TKeyPathHolder() { Free(); }
  TKeyPathHolder(TKeyPathHolder&& Other) noexcept : FIndex(Other.FIndex), FPath(Other.FPath) { Other.FPath = nullptr; }
  // The path held so far is freed through its own index before FIndex is overwritten, since the
  // two holders may belong to different indexes. Moving onto itself must do nothing, or the path
  // would be freed and then kept.
  TKeyPathHolder& operator=(TKeyPathHolder&& Other) noexcept {
    if (this != &Other) {
      Free();
      FIndex = Other.FIndex;
      FPath = Other.FPath;
      Other.FPath = nullptr;
    }
    return *this;
  }
  TZDRKeyPath* Get() const noexcept { return FPath; }

private:
  // FPath keeps its old value here. That is fine for both callers: the destructor ends the object
  // and the move assignment overwrites the pointer at once. A new caller would have to clear it.
  void Free() noexcept {
    if (FPath == nullptr) return;
    try {
      FIndex->FreeKeyPath(FPath);
    } catch (...) {
      // A destructor never raises.
    }
  }
  TZDRIndex* FIndex;
  TZDRKeyPath* FPath;
};

// Whether a key comparison result satisfies a comparison kind.
bool KindHolds(Byte Kind, Integer Compared) {
  // Compared is the record's key against the condition's key. For kind 3, a record key of 7
  // against 5 compares positive and holds, while 5 against 5 does not. Kind 0 marks an expression,
  // which TScan::Holds answers before it gets here, so it falls to false.
  switch (Kind) {
    case 1: return Compared == 0;
    case 2: return Compared < 0;
    case 3: return Compared > 0;
    case 4: return Compared <= 0;
    case 5: return Compared >= 0;
    default: return false;
  }
}

// Equality counts as a lower and an upper bound at once, which lets TScan::Intersect treat it as a
// range whose two ends meet.
bool IsLowerBound(Byte Kind) { return Kind == 1 || Kind == 3 || Kind == 5; }
bool IsUpperBound(Byte Kind) { return Kind == 1 || Kind == 2 || Kind == 4; }
bool IsExclusive(Byte Kind) { return Kind == 2 || Kind == 3; }

// Quick sort by a three-way comparison that refuses to run off the range
// when the comparison contradicts itself: 11330.
template <class T, class TCompare>
void GuardedSort(std::vector<T>& Items, TCompare Compare) {
  // Ranges still to be sorted wait on an explicit list instead of the call stack. An empty or
  // one-element vector leaves that list empty, and the function returns without comparing
  // anything.
  const auto count = static_cast<Integer>(Items.size());
  auto fail = [&](Integer Hi, Integer Lo, Integer IHi, Integer ILo) {
    return EZDRException::CreateFmt(
        11330, "Sorting error in TZDRRecordIDArray: Hi = %d, Lo = %d, iHi = %d, iLo = %d, ItemCount = %d", Hi, Lo,
        IHi, ILo, count);
  };
  std::vector<std::pair<Integer, Integer>> ranges;
  if (count > 1) ranges.emplace_back(0, count - 1);
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    while (lo < hi) {
      // The pivot is taken from the middle and parked at hi. The partition loop swaps only
      // positions below hi, so the reference to the pivot stays on the same element throughout.
      // Taking half the distance also avoids overflow in lo + hi.
      const Integer p = lo + (hi - lo) / 2;
      std::swap(Items[static_cast<size_t>(p)], Items[static_cast<size_t>(hi)]);
      T& pivot = Items[static_cast<size_t>(hi)];
      Integer store = lo;
      for (Integer i = lo; i < hi; ++i) {
        // Only items strictly below the pivot go left; equal ones stay right. From 5, 3, 8, 1 the
        // pivot is 3, parking it gives 5, 1, 8, 3, the loop gives 1, 5, 8, 3 with store at 1, and
        // the last swap leaves 1, 3, 8, 5.
        if (Compare(Items[static_cast<size_t>(i)], pivot) < 0) {
          std::swap(Items[static_cast<size_t>(i)], Items[static_cast<size_t>(store)]);
          ++store;
        }
      }
      std::swap(Items[static_cast<size_t>(store)], Items[static_cast<size_t>(hi)]);
      // The pivot now stands where nothing after it may compare below it.
      for (Integer i = store + 1; i <= hi; ++i)
        if (Compare(Items[static_cast<size_t>(i)], Items[static_cast<size_t>(store)]) < 0) throw fail(hi, lo, i, store);
      // The larger part is put aside and the loop goes on with the smaller, which keeps the list
      // of waiting ranges short even when pivots fall badly. A waiting range may be empty or hold
      // one item; the inner loop then does not start.
      if (store - lo < hi - store) {
        ranges.emplace_back(store + 1, hi);
        hi = store - 1;
      } else {
        ranges.emplace_back(lo, store - 1);
        lo = store + 1;
      }
    }
  }
}

}  // namespace

// ---- reading ----------------------------------------------------------------------

void TZDRTableData::ReadRecord(Integer SessionID, TZDRNavigationInfo& Info) {
  // Single entry point for record reads in this code: it checks the managers and the buffer, then
  // hands the request to one of two readers. The outcome comes back in Info, mainly as Status,
  // where 0 means that a record was read.
  if (!RecordManager) throw EZDRException(10015, SNilPointer);
  if (!IndexManager) throw EZDRException(10380, SNilPointer);
  if (Info.RecordBuffer == nullptr) throw EZDRException(10016, SNilPointer);
  Info.SessionID = SessionID;
  // A reader that leaves the request alone reports the record as missing.
  Info.Status = 3;
  // Only a move needs the index. Reading the current record goes by its id straight to the record
  // manager, even when the request names an index.
  if (Info.IndexID != -1 && Info.Mode != grmCurrent)
    IndexManager->GetRecord(SessionID, Info);
  else
    RecordManager->GetRecord(Info);
}

namespace {

// The cursor takes the result of a move.
void TakeMove(TZDRCursor& Cursor, const TZDRNavigationInfo& Info) {
  // The id is taken whatever the status, so a caller that must keep its old place has to save it
  // beforehand. Status 1 puts the cursor before the first record and status 2 after the last.
  Cursor.CurrentRecordID = Info.RecordID;
  switch (Info.Status) {
    case 0:
      Cursor.Bof = false;
      Cursor.Eof = false;
      break;
    case 1:
      Cursor.Bof = true;
      Cursor.Eof = false;
      break;
    case 2:
      Cursor.Bof = false;
      Cursor.Eof = true;
      break;
    default:
      // For another status, such as 3 for a missing record, the flags come from the request.
      // FetchRecord and GetRecord fill them from the cursor beforehand, so a reader that does not
      // touch them leaves the cursor's flags as they were.
      Cursor.Bof = Info.Bof;
      Cursor.Eof = Info.Eof;
      break;
  }
}

void FreeBitmap(TZDRRecordBitmap* Bitmap) { delete Bitmap; }

// Makes the cursor's bitmap on first use; the cursor owns it from then on and frees it through
// FreeBitmap. Getting the bitmap does not fill it, so callers ask Active() and run
// BuildCursorBitmap themselves.
TZDRRecordBitmap& CursorBitmap(TZDRCursor& Cursor, const TZDRTableData& Table) {
  if (!Cursor.RecordBitmap) Cursor.RecordBitmap = TZDROwned<TZDRRecordBitmap>(new TZDRRecordBitmap(&Table), FreeBitmap);
  return *Cursor.RecordBitmap;
}

// A record read in part carries its id at once: the filter tested next
// may read it whole again by that id (the cursor stores it only after).
void NoteRead(TZDRCursor& Cursor, const TZDRNavigationInfo& Info) {
  // Only a successful read into the cursor's own buffer is noted. DataEnd is an offset within the
  // cursor's buffer layout, and writing the id at that offset into some other buffer could run
  // past its end.
  if (Info.Status != 0 || Info.RecordBuffer == nullptr || Info.RecordBuffer != Cursor.CurrentRecordBuffer) return;
  Cursor.NoteBufferRead(Info.RecordBuffer, Info.ReadFields != nullptr);
  if (Info.ReadFields != nullptr) WriteRecordID(Info.RecordID, Cursor.CurrentRecordBuffer + Cursor.DataEnd);
}

// A missing or empty expression holds for any record, so callers need not test for a filter first.
// IsTrue is reached only for an expression with content.
bool ExpressionHolds(TZDRExpression* Expression, const void* Buffer) {
  if (Expression == nullptr) return true;
  TZDRExpressionServices& services = ExpressionServices();
  return services.IsEmpty(*Expression) || services.IsTrue(*Expression, Buffer);
}

}  // namespace

// Tests the record in the cursor's buffer, which must already be loaded, against the range bounds
// by the cursor's index. Without an active index or a range, any record is inside.
bool TZDRTableData::IsInCursorRange(TZDRCursor& Cursor) {
  if (!Cursor.IsIndexActive() || !Cursor.HasRangeText()) return true;
  TZDRIndex& index = *RequireIndexManager().GetIndex(Cursor.IndexID);
  if (Cursor.RangeLow != nullptr) {
    // Only the columns the bound was given for are compared. With a low bound of 10, a record
    // holding 10 compares 0: it stays for an inclusive bound and is dropped for an exclusive one.
    const Integer c = index.CompareRecordKeys(Cursor.CurrentRecordBuffer, Cursor.RangeLow, Cursor.LowKeyInfo.FieldCount);
    if (Cursor.LowExclusive ? c <= 0 : c < 0) return false;
  }
  if (Cursor.RangeHigh != nullptr) {
    // The high bound has its own column count, which may differ from that of the low one, so the
    // two comparisons cannot share it.
    const Integer c =
        index.CompareRecordKeys(Cursor.CurrentRecordBuffer, Cursor.RangeHigh, Cursor.HighKeyInfo.FieldCount);
    if (Cursor.HighExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

// The range, the filter, the bound condition and the callback must all let the record through. The
// callback comes last and sees only records that passed the others; it gets the cursor itself, so
// the cursor's buffer must hold the record by then.
bool TZDRTableData::IsRecordVisible(TZDRCursor& Cursor) {
  if (!IsInCursorRange(Cursor)) return false;
  if (!ExpressionHolds(Cursor.FilterExpression.get(), Cursor.CurrentRecordBuffer)) return false;
  if (!ExpressionHolds(Cursor.BoundCondition.get(), Cursor.CurrentRecordBuffer)) return false;
  return !Cursor.FilterCallback || Cursor.FilterCallback(Cursor);
}

// Serves cursors that do not navigate through a bitmap. A status of 3 can also mean that the
// record was read but a range or filter hides it; the cursor then already stands on that record
// and its buffer holds it.
Byte TZDRTableData::FetchRecord(TZDRCursor& Cursor, Byte Mode) {
  TZDRNavigationInfo info;
  info.Mode = Mode;
  info.IndexID = Cursor.IndexID;
  info.RecordID = Cursor.CurrentRecordID;
  info.RecordBuffer = Cursor.CurrentRecordBuffer;
  info.ReadFields = Cursor.ReadFieldsMask();
  info.Bof = Cursor.Bof;
  info.Eof = Cursor.Eof;
  // A failed read is an error of its own, never a missing record.
  ReadRecord(CursorSessionID(Cursor), info);
  // This has to come before the visibility test below, which may evaluate a filter on a field that
  // was not read and then needs the id in the buffer to read the record whole.
  if (!Cursor.ReadFields.empty()) NoteRead(Cursor, info);
  TakeMove(Cursor, info);
  // Only a range or a filter can hide a record read.
  if (info.Status == 0 && (Cursor.IsFiltered() || Cursor.HasRangeText()) && !IsRecordVisible(Cursor)) return 3;
  return info.Status;
}

// Chooses between two ways of moving. An unrestricted cursor steps through the table or index
// directly; a restricted one steps through its bitmap, built on first need, and then reads the
// record whose id the bitmap gave.
Byte TZDRTableData::GetRecord(TZDRCursor& Cursor, Byte Mode) {
  // 2 is the status for standing after the last record. The cursor's own flags are not touched on
  // this path.
  if (!HasTableRecords()) return 2;
  if (!Cursor.IsRestricted()) return FetchRecord(Cursor, Mode);
  TZDRRecordBitmap& bitmap = CursorBitmap(Cursor, *this);
  if (!bitmap.Active()) BuildCursorBitmap(Cursor);
  TZDRNavigationInfo info;
  info.Mode = Mode;
  info.RecordID = Cursor.CurrentRecordID;
  info.Bof = Cursor.Bof;
  info.Eof = Cursor.Eof;
  bitmap.GetRecord(info);
  if (info.Status == 0) {
    // A second request keeps the move apart from the read: the bitmap has already settled where to
    // go, so the mode and the Bof and Eof flags of the move must not reach the reader.
    TZDRNavigationInfo read;
    read.RecordID = info.RecordID;
    read.RecordBuffer = Cursor.CurrentRecordBuffer;
    read.ReadFields = Cursor.ReadFieldsMask();
    ReadRecord(CursorSessionID(Cursor), read);
    if (!Cursor.ReadFields.empty()) NoteRead(Cursor, read);
    info.Status = read.Status;
    // When the read fails, the id the bitmap chose is kept and the status of the read is reported,
    // so the cursor ends up at the id that could not be read.
    info.RecordID = read.Status == 0 ? read.RecordID : info.RecordID;
  }
  TakeMove(Cursor, info);
  return info.Status;
}

bool TZDRTableData::RecordExists(TZDRCursor& Cursor) {
  if (!RecordManager) throw EZDRException(10015, SNilPointer);
  return RecordManager->RecordExists(Cursor.CurrentRecordID, CursorSessionID(Cursor));
}

// Compares two ids under the table's own ordering rules, set on a throwaway array that serves only
// as the comparer. ScanOtherIndex relies on it to rank candidates by physical order, so these
// settings have to agree with the order in which the table is read.
Integer TZDRTableData::CompareRecordIDs(const TZDRRecordID& A, const TZDRRecordID& B) {
  TZDRRecordIDArray order(0, 1, 1);
  order.ComparePageOnly = RecordIDsComparePageOnly();
  order.CompareRowFirst = RecordIDsCompareRowFirst();
  return order.CompareIDs(A, B);
}

// Fills the cursor's bitmap with the ids that satisfy its filter, bound condition, range and
// callback. The cursor's place and buffer are set aside meanwhile, so building the view does not
// move the cursor.
void TZDRTableData::BuildCursorBitmap(TZDRCursor& Cursor) {
  TZDRRecordBitmap& bitmap = CursorBitmap(Cursor, *this);
  bitmap.SetAllRecords(false);
  // Set before any id is added, as it tells the bitmap whether the ids arrive in index order or in
  // physical order.
  bitmap.SetOrderedByIndex(Cursor.IsIndexActive());
  bitmap.TuneGrowth();
  // An empty table leaves without the final SetAllRecords(true). This is why callers ask Active()
  // a second time after building instead of assuming that it is set.
  if (GetTableRecordCount() == 0) return;
  TScratchRecord record(*this, Cursor, true);
  TSavedPosition position(Cursor);
  TBufferSwap swap(Cursor, record.Get());
  Cursor.SetToBegin();
  try {
    // The scan starts from the beginning, runs forward and wants each match. FindRecords returns
    // false whenever it collects, so its result says nothing here; the outcome is in the bitmap.
    FindRecords(Cursor, nullptr, false, true, &bitmap, nullptr, true, true, nullptr);
  } catch (...) {
    // Ids gathered before the failure must not pass for the whole view, so the bitmap is put back
    // to its starting state before the exception goes on.
    bitmap.SetAllRecords(false);
    throw;
  }
  bitmap.SetAllRecords(true);
}

// Counts the entries of the cursor's index whose first Columns columns equal the key, and appends
// their ids to Into when one is given. A negative Limit means no limit, and 0 returns at once. The
// cursor's filter and range play no part.
Int64 TZDRTableData::GatherKeyRecordIDs(TZDRCursor& Cursor, const void* KeyBuffer, Integer Columns, Int64 Limit,
                                        std::vector<TZDRRecordID>* Into) {
  if (!Cursor.IsIndexActive()) throw EZDRException(11386, "Cannot search by index - no index is active");
  if (Limit == 0 || !HasTableRecords()) return 0;
  TZDRIndex* index = RequireIndexManager().GetIndex(Cursor.IndexID);
  if (index == nullptr) throw EZDRException(10380, SNilPointer);
  // Whether the key is there at all: one search, no entry read after it.
  if (Limit == 1 && Into == nullptr) return index->HoldsKey(CursorSessionID(Cursor), KeyBuffer, Columns) ? 1 : 0;
  TScratchRecord record(*this, Cursor, false);
  // An equal start without an end: the scan ends where the keys stop being
  // equal, without a second descent for the end.
  const TZDRScanBound start{1, KeyBuffer, static_cast<Cardinal>(Columns)};
  TScanStateHolder state(*index);
  const Integer session = CursorSessionID(Cursor);
  TZDRRecordID id;
  Int64 count = 0;
  // The limit is tested before the next entry is fetched: with a limit of 3, the third match ends
  // the loop without a fourth step. Only the first call searches for the key; the later ones go on
  // from the scan state and id.
  for (bool first = true; (Limit < 0 || count < Limit) &&
                          index->ScanNext(session, first, state.Get(), id, record.Get(), nullptr, &start, true);
       first = false) {
    ++count;
    if (Into != nullptr) Into->push_back(id);
  }
  return count;
}

// Reads into the caller's buffer and leaves the cursor's place alone.
bool TZDRTableData::ReadRecordByID(TZDRCursor& Cursor, const TZDRRecordID& ID, void* Buffer) {
  if (!HasTableRecords()) return false;
  TZDRNavigationInfo read;
  read.RecordID = ID;
  read.RecordBuffer = static_cast<Byte*>(Buffer);
  ReadRecord(CursorSessionID(Cursor), read);
  // The id that comes back is compared as well, so a read that ended on another record counts as
  // not found.
  return read.Status == 0 && read.RecordID == ID;
}

// ---- counts and record numbers ----------------------------------------------------------

Int64 TZDRTableData::GetRecordCount(TZDRCursor& Cursor, bool /*NoLock*/) {
  if (!Cursor.IsRestricted()) return GetTableRecordCount();
  TZDRRecordBitmap& bitmap = CursorBitmap(Cursor, *this);
  if (!bitmap.Active()) BuildCursorBitmap(Cursor);
  // The bitmap is still inactive after building when the table is empty, which counts as zero
  // records.
  return bitmap.Active() ? bitmap.GetCount() : 0;
}

// The result tells whether the index could answer, not whether there were groups. False means that
// the caller has to count another way; true without a call to Sink means that there was nothing to
// count.
bool TZDRTableData::CountKeyGroups(TZDRCursor& Cursor, const std::vector<Integer>& FieldNos,
                                   const TZDRKeyGroupSink& Sink) {
  // A callback decides record by record in code the index cannot run, so such a cursor is turned
  // away even though a bitmap could be built for it.
  if (!Cursor.IsIndexActive() || Cursor.FilterCallback || !IndexManager) return false;
  TZDRIndex* index = IndexManager->GetIndex(Cursor.IndexID);
  if (index == nullptr) return false;
  TZDRRecordBitmap* bitmap = nullptr;
  if (Cursor.IsRestricted()) {
    // The records a condition or range leaves are the cursor's bitmap.
    bitmap = &CursorBitmap(Cursor, *this);
    if (!bitmap->Active()) BuildCursorBitmap(Cursor);
    if (!bitmap->Active() || bitmap->Collecting()) return false;
    // An empty view is a complete answer with no groups, so the index is not walked.
    if (bitmap->GetCount() == 0) return true;
  } else if (!HasTableRecords()) {
    return true;
  }
  return index->CountKeyGroups(CursorSessionID(Cursor), FieldNos, bitmap, Sink);
}

// Moves the cursor to the record with a one-based number in its view. Only the position is set;
// the record itself is not read into the cursor's buffer.
void TZDRTableData::SetRecNo(TZDRCursor& Cursor, Int64 RecNo) {
  // For a restricted cursor this call also builds the bitmap if needed, and the lookup by number
  // below depends on that having happened.
  const Int64 count = GetRecordCount(Cursor, true);
  if (count == 0) return;
  // Too high a number goes to the last record: 15 of 10 becomes 10. Too low a number raises
  // instead, with the zero-based form in the message, so 0 is reported as -1.
  if (RecNo > count) RecNo = count;
  if (RecNo < 1)
    throw EZDRException::CreateFmt(11326, SInvalidItemNumber, RecNo - 1, count);
  TZDRRecordID id = Cursor.CurrentRecordID;
  if (Cursor.IsRestricted()) {
    CursorBitmap(Cursor, *this).GetRecordIDByRecNo(id, RecNo);
  } else if (Cursor.IsIndexActive()) {
    RequireIndexManager().GetIndex(Cursor.IndexID)->GetRecordIDByRecNo(CursorSessionID(Cursor), nullptr, id, RecNo);
  } else {
    // This path sets the cursor's flags and id itself, hence the return before the shared
    // assignment below.
    SetRecNoInPhysicalOrder(Cursor, RecNo);
    return;
  }
  Cursor.Bof = false;
  Cursor.Eof = false;
  Cursor.CurrentRecordID = id;
}

// The one-based number of the cursor's record in its view, or -1 when it has none: before the
// first record, after the last, in an empty view, or when the record cannot be read or found.
Int64 TZDRTableData::GetRecNo(TZDRCursor& Cursor) {
  if (Cursor.Bof || Cursor.Eof) return -1;
  if (Cursor.IsRestricted()) {
    TZDRRecordBitmap& bitmap = CursorBitmap(Cursor, *this);
    if (!bitmap.Active()) BuildCursorBitmap(Cursor);
    if (!bitmap.Active() || bitmap.GetCount() == 0) return -1;
    const Int64 recNo = bitmap.GetRecNo(Cursor.CurrentRecordID);
    return recNo < 1 ? -1 : recNo;
  }
  if (GetTableRecordCount() == 0) return -1;
  if (!Cursor.IsIndexActive()) return GetRecNoInPhysicalOrder(Cursor);
  // The index finds the entry by the record's key, so the record is read first. A scratch buffer
  // takes it, as the cursor's own may hold values not yet written.
  TScratchRecord record(*this, Cursor, false);
  TZDRNavigationInfo read;
  read.RecordID = Cursor.CurrentRecordID;
  read.RecordBuffer = record.Get();
  ReadRecord(CursorSessionID(Cursor), read);
  if (read.Status != 0) return -1;
  return RequireIndexManager().GetIndex(Cursor.IndexID)->GetRecNo(CursorSessionID(Cursor), Cursor.CurrentRecordID,
                                                                  nullptr, record.Get());
}

// Walks forward from the start, one read for each number, so the cost grows with RecNo. If the
// records run out early, the cursor stands on the last one reached; if there are none, it stays
// where it was.
void TZDRTableData::SetRecNoInPhysicalOrder(TZDRCursor& Cursor, Int64 RecNo) {
  TScratchRecord record(*this, Cursor, false);
  TZDRNavigationInfo info;
  info.Mode = grmNext;
  info.RecordBuffer = record.Get();
  info.Bof = true;
  bool moved = false;
  TZDRRecordID reached;
  for (Int64 i = 0; i < RecNo; ++i) {
    ReadRecord(CursorSessionID(Cursor), info);
    if (info.Status != 0) break;
    // Bof must be cleared after the first step, otherwise the next read would again ask for the
    // first record. The id is copied to reached because a later failed read may leave something
    // else in the request.
    info.Bof = false;
    info.Eof = false;
    reached = info.RecordID;
    moved = true;
  }
  if (!moved) return;
  Cursor.Bof = false;
  Cursor.Eof = false;
  Cursor.CurrentRecordID = reached;
}

Int64 TZDRTableData::GetRecNoInPhysicalOrder(TZDRCursor& Cursor) {
  if (!RecordManager) throw EZDRException(10015, SNilPointer);
  return RecordManager->GetRecNo(Cursor.CurrentRecordID, CursorSessionID(Cursor));
}

// ---- finding ---------------------------------------------------------------------------

bool TZDRTableData::FindByExpression(TZDRCursor& Cursor, TZDRExpression* Expression) {
  if (Expression == nullptr) throw EZDRException(11375, SNilPointer);
  TSavedPosition position(Cursor);
  TZDRRecordID found;
  // The search starts at the beginning and FirstOnly is false, so the match returned is the first
  // in the cursor's own order, not the first that some other index happens to meet.
  if (!FindRecords(Cursor, Expression, false, false, nullptr, &found, true, true, nullptr)) return false;
  Cursor.Bof = false;
  Cursor.Eof = false;
  Cursor.CurrentRecordID = found;
  // The record is read before Keep, so that an exception here still returns the cursor to its old
  // place.
  GetRecord(Cursor, grmCurrent);
  position.Keep();
  return true;
}

// Searches the cursor's index with the key in SearchKey, with Kind as the comparison. The filter
// and range still apply, because FindRecords adds them. On success only the position changes;
// loading the record is left to the caller.
bool TZDRTableData::FindByCursorIndex(TZDRCursor& Cursor, Byte Kind) {
  if (!Cursor.IsIndexActive()) throw EZDRException(11386, "Cannot search by index - no index is active");
  TZDRScanSearchCondition condition;
  condition.Kind = Kind;
  condition.KeyBuffer = Cursor.SearchKey;
  condition.KeyColumnCount = Cursor.SearchKeyInfo.FieldCount;
  condition.IndexId = Cursor.IndexID;
  TSavedPosition position(Cursor);
  TZDRRecordID found;
  if (!FindRecords(Cursor, nullptr, false, false, nullptr, &found, true, true, &condition)) return false;
  Cursor.Bof = false;
  Cursor.Eof = false;
  Cursor.CurrentRecordID = found;
  position.Keep();
  return true;
}

void TZDRTableData::FindIndexForFields(TZDRCursor& /*Cursor*/, const TZDRWideStringList* FieldNames,
                                       WideString& IndexName, const TZDRWideStringList* DescFields,
                                       const TZDRWideStringList* CaseInsFields) {
  // The name is emptied first, so an empty result means that no index matches. An id without a
  // definition is a different matter and raises.
  IndexName.clear();
  TZDRBaseIndexManager& indexes = RequireIndexManager();
  const Integer id = indexes.FindIndexByColumns(FieldNames, DescFields, CaseInsFields);
  if (id == -1) return;
  TZDRMetaObjectDef* def = indexes.IndexDefs->FindByID(id);
  if (def == nullptr) throw EZDRException::CreateFmt(11384, "Cannot find index by ID = %d", id);
  IndexName = def->Name;
}

// ---- keeping a view in step with changes ---------------------------------------------

namespace {

// The nearest record before the cursor's, in its index order, that its
// bitmap holds; false when there is none.
bool FindVisiblePrior(TZDRTableData& Table, TZDRCursor& Cursor, TZDRRecordBitmap& Bitmap, TZDRRecordID& Prior) {
  TScratchRecord record(Table, Cursor, false);
  // The step backwards starts from the cursor's record, so the scratch buffer begins as a copy of
  // it together with its id. The cursor's own buffer must stay intact, since its record is the one
  // being placed.
  std::memcpy(record.Get(), Cursor.CurrentRecordBuffer, static_cast<size_t>(Table.GetRecordSize()));
  TZDRNavigationInfo info;
  info.Mode = grmPrior;
  info.IndexID = Cursor.IndexID;
  info.RecordID = Cursor.CurrentRecordID;
  info.RecordBuffer = record.Get();
  // Steps back through index entries until the bitmap holds one. With records 3, 5 and 8 in the
  // index and only 3 in the view, placing 8 passes over 5 and returns 3. Reaching the start of the
  // index, or any other non-zero status, ends the search with false.
  for (;;) {
    Table.ReadRecord(Table.CursorSessionID(Cursor), info);
    if (info.Status != 0) return false;
    info.Bof = false;
    info.Eof = false;
    if (info.RecordID != Cursor.CurrentRecordID && Bitmap.Contains(info.RecordID)) {
      Prior = info.RecordID;
      return true;
    }
  }
}

// Adds the cursor's record to the bitmap at its proper place. Without an index the id alone
// settles that place; with one, the nearest visible record before it does, and the last argument
// tells the bitmap when there is no such record.
void PlaceInBitmap(TZDRTableData& Table, TZDRCursor& Cursor, TZDRRecordBitmap& Bitmap) {
  if (!Cursor.IsIndexActive()) {
    Bitmap.InsertRecordID(Cursor.CurrentRecordID, TZDRRecordID{}, true, false);
    return;
  }
  TZDRRecordID prior;
  const bool found = FindVisiblePrior(Table, Cursor, Bitmap, prior);
  Bitmap.InsertRecordID(Cursor.CurrentRecordID, prior, false, !found);
}

}  // namespace

// Expects the new record in the cursor's buffer. If the view hides it, the cursor returns to the
// saved position and reads that record again, unless it stood at an end where there is nothing to
// read.
void TZDRTableData::SyncBitmapAfterInsert(TZDRCursor& Cursor, const void* SavedPosition) {
  if (!IsRecordVisible(Cursor)) {
    Cursor.RestorePosition(SavedPosition);
    if (!Cursor.Bof && !Cursor.Eof) GetRecord(Cursor, grmCurrent);
    return;
  }
  // A bitmap not yet built needs no repair: the next use builds it by a scan that meets the new
  // record too.
  if (!Cursor.IsRestricted() || !Cursor.RecordBitmap || !Cursor.RecordBitmap->Active()) return;
  PlaceInBitmap(*this, Cursor, *Cursor.RecordBitmap);
}

// Four cases follow from two questions, whether the view shows the record now and whether the
// bitmap held it before: add it, move it if its index key changed, take it out, or do nothing.
void TZDRTableData::SyncBitmapAfterUpdate(TZDRCursor& Cursor) {
  if (!Cursor.IsRestricted() || !Cursor.RecordBitmap || !Cursor.RecordBitmap->Active()) return;
  TZDRRecordBitmap& bitmap = *Cursor.RecordBitmap;
  const TZDRRecordID id = Cursor.CurrentRecordID;
  const bool held = bitmap.Contains(id);
  if (IsRecordVisible(Cursor)) {
    if (!held) {
      PlaceInBitmap(*this, Cursor, bitmap);
    } else if (Cursor.IsIndexActive() && Cursor.OldBuffer != nullptr &&
               RequireIndexManager().GetIndex(Cursor.IndexID)->CompareRecordKeys(Cursor.CurrentRecordBuffer,
                                                                                 Cursor.OldBuffer, 0) != 0) {
      // The old entry goes before the new one is placed, so the id is not held twice.
      bitmap.DeleteRecordID(id);
      PlaceInBitmap(*this, Cursor, bitmap);
    }
    return;
  }
  if (!held) return;
  TZDRNavigationInfo info;
  info.RecordID = id;
  info.Mode = grmNext;
  // The neighbour is looked up while the bitmap still holds the id, because the move starts from
  // its place. In a view of 4, 7, 9, dropping 7 puts the cursor on 9 and dropping 9 puts it on 7;
  // dropping the only record sends it to the beginning.
  bitmap.GetRecord(info);
  if (info.Status != 0) {
    // The request is set up again because the failed move forward may have changed the id in it.
    info.RecordID = id;
    info.Mode = grmPrior;
    bitmap.GetRecord(info);
  }
  bitmap.DeleteRecordID(id);
  if (info.Status != 0) {
    Cursor.SetToBegin();
    return;
  }
  Cursor.Bof = false;
  Cursor.Eof = false;
  Cursor.CurrentRecordID = info.RecordID;
  GetRecord(Cursor, grmCurrent);
}

// ---- BLOB values -------------------------------------------------------------------------

namespace {

// The engine's wipe setting: blocks that held values are zero-filled before
// they go back while the engine has seen encryption.
void ReleaseValueBlock(void* Block) {
  // The size comes from the allocator and covers the whole block, header included. The wipe has to
  // come before FreeMem, after which the memory is no longer ours to write.
  if (EngineEncryptionUsed())
    std::memset(Block, 0, static_cast<size_t>(ZDRMemoryManager()->GetBlockSize(Block)));
  ZDRMemoryManager()->FreeMem(Block);
}

}  // namespace

bool TZDRTableData::FindStoredBLOB(TZDRCursor& Cursor, Byte /*Mode*/, Byte LoadValue, Integer FieldNo,
                                   TZDRBLOBReadBuffer& /*Scratch*/, TZDRStoredBLOBBytes& Stored,
                                   TZDRStoredBLOBUse* /*InPlace*/) {
  TZDRFieldDefs* fields = GetFieldDefs();
  if (fields == nullptr) throw EZDRException(10112, SNilPointer);
  const TZDRFieldDef& field = *fields->GetFieldDef(FieldNo);
  // Checked before the null test, so a field without a block size raises even when the record
  // holds no value in it.
  if (field.BLOBBlockSize == 0) throw EZDRException(10420, SZeroStreamBlockSize);
  if (LoadValue == 0 || Cursor.CurrentRecordBuffer == nullptr || IsRecordFieldNull(FieldNo, Cursor.CurrentRecordBuffer))
    return false;
  // The record holds only a small slot with a handle; the value lies in a block of its own, found
  // by that handle. A field that is not null but whose handle finds no block is an error, not an
  // empty value.
  const Byte* slot = Cursor.CurrentRecordBuffer + field.BufferOffset;
  const auto* block = static_cast<const Byte*>(FindBLOBValueBlock(ReadBLOBSlotHandle(slot)));
  if (block == nullptr) throw EZDRException(10112, SNilPointer);
  const TZDRBLOBValueHeader header = ReadBLOBValueHeader(block);
  // Data points into the block itself, nothing is copied. It is good only as long as that block
  // is, so it must be used before the field is stored to or freed.
  Stored.Data = block + BLOBValueHeaderSize;
  Stored.Size = std::max<Int64>(ZDRMemoryManager()->GetBlockSize(block) - BLOBValueHeaderSize, 0);
  Stored.BlockCount = header.BlockCount;
  Stored.UncompressedSize = header.UncompressedSize;
  return true;
}

std::unique_ptr<TZDRLocalBLOBStream> TZDRTableData::GetBLOBStream(TZDRCursor& Cursor, Byte Mode, Byte LoadValue,
                                                                  Integer FieldNo) {
  TZDRStoredBLOBBytes stored;
  const bool found = FindStoredBLOB(Cursor, Mode, LoadValue, FieldNo, Cursor.BLOBReadBuffer(), stored);
  const TZDRFieldDef& field = *GetFieldDefs()->GetFieldDef(FieldNo);
  if (!found) return NewLocalBLOBStream(Cursor, field, FieldNo, LoadValue);
  // The callback fills the stream with the bytes as stored and returns the two counts from the
  // header that go with them. It captures a local variable by reference, so it must have run
  // before this function returns.
  return NewLocalBLOBStream(Cursor, field, FieldNo, LoadValue, [&](TZDRTemporaryStream& inner) {
    if (stored.Size > 0) inner.WriteBuffer(stored.Data, stored.Size);
    return TZDRStoredBLOBValue{stored.BlockCount, stored.UncompressedSize};
  });
}

namespace {

// The plain bytes read into the target straight from where the stored ones
// lie.
class TPlainFromStoredBytes final : public TZDRStoredBLOBUse {
public:
  TPlainFromStoredBytes(const TZDRFieldDef& Field, TZDRBLOBPlainTarget& Target) : FField(Field), FTarget(Target) {}
  void Use(const TZDRStoredBLOBBytes& Stored) override {
    // The size and the mark are set together, so a caller that sees Used can take Size as the
    // length of what went into the target.
    Size = ReadStoredBLOBPlain(FField, Stored, FTarget);
    Used = true;
  }
  Int64 Size = 0;

private:
  const TZDRFieldDef& FField;
  TZDRBLOBPlainTarget& FTarget;
};

}  // namespace

Int64 TZDRTableData::ReadBLOBValue(TZDRCursor& Cursor, Byte Mode, Integer FieldNo, TZDRBLOBPlainTarget& Target) {
  TZDRStoredBLOBBytes stored;
  TPlainFromStoredBytes inPlace(*GetFieldDefs()->GetFieldDef(FieldNo), Target);
  // FindStoredBLOB is offered the reader so that the bytes can be consumed during the search. If
  // Used is set afterwards, a second Use would put the value into the target twice; otherwise the
  // bytes returned in stored are read here. No value gives 0.
  if (!FindStoredBLOB(Cursor, Mode, 1, FieldNo, Cursor.BLOBReadBuffer(), stored, &inPlace)) return 0;
  if (inPlace.Used) return inPlace.Size;
  inPlace.Use(stored);
  return inPlace.Size;
}

void TZDRTableData::WriteBLOB(TZDRCursor& Cursor, Integer FieldNo, TZDRLocalBLOBStream& BlobStream) {
  // A stream that was only read has nothing to store, and the field keeps its present block.
  if (!BlobStream.Modified) return;
  if (Cursor.CurrentRecordBuffer == nullptr) throw EZDRException(10429, SNilPointer);
  TZDRCompressedBLOBStream& compressed = BlobStream.CompressedStream();
  StoreBLOB(Cursor, FieldNo, BlobStream.Size(), *compressed.Stream(), compressed.Descriptor().BlockCount,
            compressed.Descriptor().UncompressedSize);
}

// A shortcut for uncompressed fields that needs no BLOB stream. False means that nothing was
// stored and the record is unchanged, so the caller has to take another way.
bool TZDRTableData::WriteBLOBValue(TZDRCursor& Cursor, Integer FieldNo, const void* Data, Int64 Size) {
  TZDRFieldDefs* fields = GetFieldDefs();
  if (fields == nullptr || Data == nullptr || Size <= 0) return false;
  const TZDRFieldDef& field = *fields->GetFieldDef(FieldNo);
  // A stream would refuse the field (10420); an uncompressed value's stored
  // form is its plain bytes, counted as a new stream counts them.
  if (field.BLOBBlockSize == 0 || field.BLOBCompressionAlgorithm != ZDRCompression::caNone) return false;
  TZDRStoredBytesStream bytes(static_cast<const Byte*>(Data), Size);
  StoreBLOB(Cursor, FieldNo, Size, bytes, 0, Size);
  return true;
}

// Puts a value into the record's field. Plain decides between a value and null, and Bytes supplies
// what is stored, which for a compressed field has another length than Plain. The block is made
// first, then the old one released, then the slot and null flag updated.
void TZDRTableData::StoreBLOB(TZDRCursor& Cursor, Integer FieldNo, Int64 Plain, TStream& Bytes, Int64 BlockCount,
                              Int64 UncompressedSize) {
  if (Cursor.CurrentRecordBuffer == nullptr) throw EZDRException(10429, SNilPointer);
  const TZDRFieldDef& field = *GetFieldDefs()->GetFieldDef(FieldNo);
  Byte* slot = Cursor.CurrentRecordBuffer + field.BufferOffset;
  const bool null = IsRecordFieldNull(FieldNo, Cursor.CurrentRecordBuffer);
  // The slot of a null field is not read, as its content need not mean anything.
  const Cardinal old = null ? 0 : ReadBLOBSlotHandle(slot);
  // Only a block this record owns may be released below. A slot marked as shared refers to a block
  // others may still use, so it is merely overwritten.
  const bool ownsOld = !null && ReadBLOBSlotMarker(slot) == BLOBSlotOwned;
  Cardinal handle = 0;
  if (Plain != 0) {
    // The new block is complete before the old one goes, so that a failure
    // leaves the field with its value.
    TStream& underlying = Bytes;
    const Int64 size = underlying.Size();
    void* block = ZDRMemoryManager()->AllocMem(BLOBValueHeaderSize + size);
    try {
      TZDRBLOBValueHeader header;
      header.BlockCount = static_cast<Integer>(BlockCount);
      header.UncompressedSize = UncompressedSize;
      WriteBLOBValueHeader(block, header);
      underlying.SetPosition(0);
      Int64 done = 0;
      while (done < size) {
        // Read takes its count as an Integer, so large values are copied in parts of at most 1
        // GiB: 2.5 GiB takes two full parts and one of half that size, provided the stream
        // delivers each part whole.
        const auto part = static_cast<Integer>(std::min<Int64>(size - done, 1 << 30));
        const Integer read = underlying.Read(static_cast<Byte*>(block) + BLOBValueHeaderSize + done, part);
        // A stream that ends early stops the loop instead of spinning in it; the length check
        // after the loop then turns the short copy into an error.
        if (read <= 0) break;
        done += read;
      }
      if (done != size)
        throw EZDRException::CreateFmt(
            10117, SCannotReadFromStream,
            underlying.Position(), size, BLOBValueHeaderSize + size, done);
      // Registering the block comes last in the guarded part. Until then nothing else knows of it,
      // so the handler can release it without leaving a handle behind.
      handle = AddBLOBValueBlock(block);
    } catch (...) {
      ReleaseValueBlock(block);
      throw;
    }
  }
  if (ownsOld)
    if (void* oldBlock = RemoveBLOBValueBlock(old)) ReleaseValueBlock(oldBlock);
  // For an empty value this writes handle 0, and the field is then marked null, so the slot no
  // longer names the block just released.
  WriteBLOBSlotHandle(slot, handle);
  if (handle == 0) {
    SetRecordFieldNull(FieldNo, true, Cursor.CurrentRecordBuffer);
    return;
  }
  WriteBLOBSlotMarker(slot, BLOBSlotOwned);
  SetRecordFieldNull(FieldNo, false, Cursor.CurrentRecordBuffer);
}

// Releases a field's block and leaves the field null; a field already null is passed over. The
// slot's marker is not looked at, so deciding whether the block is this buffer's to free falls to
// the caller, as FreeModifiedBLOBs does.
void TZDRTableData::FreeBLOB(void* Buffer, Integer FieldNo) {
  if (!HasBLOBFields || Buffer == nullptr || IsRecordFieldNull(FieldNo, Buffer)) return;
  Byte* slot = static_cast<Byte*>(Buffer) + GetFieldDefs()->GetFieldDef(FieldNo)->BufferOffset;
  void* block = RemoveBLOBValueBlock(ReadBLOBSlotHandle(slot));
  if (block == nullptr) throw EZDRException(10118, SNilPointer);
  // The slot and the null flag are cleared before the block goes back, so the record does not
  // point at released memory even if the release raises.
  WriteBLOBSlotHandle(slot, 0);
  SetRecordFieldNull(FieldNo, true, Buffer);
  ReleaseValueBlock(block);
}

void TZDRTableData::FreeAllBLOBs(void* Buffer) {
  TZDRFieldDefs* fields = GetFieldDefs();
  if (!HasBLOBFields || fields == nullptr) return;
  for (Integer i = 0; i < fields->Count(); ++i)
    if (IsBLOBFieldType(fields->GetFieldDef(i)->DataType)) FreeBLOB(Buffer, i);
}

// Frees only blocks whose slot is marked as owned, which leaves shared ones for their other users.
// A null field with an old marker does no harm, since FreeBLOB passes null fields over.
void TZDRTableData::FreeModifiedBLOBs(TZDRCursor& Cursor) {
  TZDRFieldDefs* fields = GetFieldDefs();
  if (!HasBLOBFields || fields == nullptr || Cursor.CurrentRecordBuffer == nullptr) return;
  for (Integer i = 0; i < fields->Count(); ++i)
    if (IsBLOBFieldType(fields->GetFieldDef(i)->DataType) && IsBLOBModified(Cursor.CurrentRecordBuffer, i))
      FreeBLOB(Cursor.CurrentRecordBuffer, i);
}

// Despite its name it sets the mark either way: owned when Modified is true, shared when it is
// false. No block is freed or copied; only the answer to who may release it changes. Null fields
// have no block and are skipped.
void TZDRTableData::MarkBLOBsUnmodified(TZDRCursor& Cursor, bool Modified) {
  TZDRFieldDefs* fields = GetFieldDefs();
  if (!HasBLOBFields || fields == nullptr || Cursor.CurrentRecordBuffer == nullptr) return;
  for (Integer i = 0; i < fields->Count(); ++i)
    if (IsBLOBFieldType(fields->GetFieldDef(i)->DataType) && !IsRecordFieldNull(i, Cursor.CurrentRecordBuffer))
      SetBLOBModified(Cursor.CurrentRecordBuffer, i, Modified);
}

// Modified and owned are the same mark: StoreBLOB gives a new value a block of its own and marks
// the slot so. Only the marker is read, so callers who care about null fields test for them
// separately.
bool TZDRTableData::IsBLOBModified(const void* Buffer, Integer FieldNo) {
  const Byte* slot = static_cast<const Byte*>(Buffer) + GetFieldDefs()->GetFieldDef(FieldNo)->BufferOffset;
  return ReadBLOBSlotMarker(slot) == BLOBSlotOwned;
}

void TZDRTableData::SetBLOBModified(void* Buffer, Integer FieldNo, bool Modified) {
  Byte* slot = static_cast<Byte*>(Buffer) + GetFieldDefs()->GetFieldDef(FieldNo)->BufferOffset;
  WriteBLOBSlotMarker(slot, Modified ? BLOBSlotOwned : BLOBSlotShared);
}

// ---- the scan engine ---------------------------------------------------------------------

namespace {

using TConditions = std::vector<TZDRScanSearchCondition>;

// What the intersection of two index conditions of one index leaves.
enum class TMerge { Empty, KeepExisting, Replaced, Both };

// Runs one search. The caller fills Expressions and ReadFields, then calls Normalise, Choose and
// Run in that order. Choose leaves positions into Index, so the vector must not be reordered or
// shortened afterwards.
class TScan {
public:
  TScan(TZDRTableData& Table, TZDRCursor& Cursor, bool FirstOnly, TZDRRecordBitmap* Collect, bool Forward,
        bool FromEnd)
      : T(Table),
        C(Cursor),
        FFirstOnly(FirstOnly),
        FCollect(Collect),
        FForward(Forward),
        FFromEnd(FromEnd),
        FSession(Table.CursorSessionID(Cursor)) {}

  // Normalises the index conditions of the array (those of a kind other
  // than 0); false when no record can satisfy them.
  bool Normalise(const TZDRScanSearchConditionArray& Conditions);
  void Choose();
  // True only when a single match was wanted and Found holds its id. A collecting scan returns
  // false even after adding records, so its result is read from the bitmap.
  bool Run(TZDRRecordID& Found);

  TConditions Index;        // index conditions after normalisation
  TConditions Expressions;  // expression conditions
  // The cursor's fields to read when the scan's conditions are the
  // cursor's own (filter, bound, range, keys); nullptr reads whole records.
  const Byte* ReadFields = nullptr;

private:
  TZDRIndex& IndexOf(Integer IndexID) {
    if (!T.IndexManager) throw EZDRException(10380, SNilPointer);
    return *T.IndexManager->GetIndex(IndexID);
  }
  // The definition of an index by its id, nullptr for none. The list takes
  // index definitions only (it refuses any other item as it is added).
  const TZDRIndexDef* IndexDefOf(Integer IndexID) const {
    const TZDRIndexDefs* defs = T.GetIndexDefs();
    return defs != nullptr ? static_cast<const TZDRIndexDef*>(defs->FindByID(IndexID)) : nullptr;
  }
  // Key columns of a condition, 0 standing for all columns of its index.
  Integer Columns(const TZDRScanSearchCondition& Condition);
  TMerge Intersect(TZDRScanSearchCondition& Existing, const TZDRScanSearchCondition& Added);
  bool IsPair(Integer First);
  bool IsUniqueLike(const TZDRScanSearchCondition& Condition);
  // The primary condition is an equality over every column of a unique or
  // primary index, without a second bound: at most one entry meets it, so
  // the scan ends after the first.
  bool IsSingleEntry();
  Int64 CursorPosition();

  bool Holds(const TZDRScanSearchCondition& Condition, const void* Buffer);
  bool Accept(Byte* Buffer);
  // The index scan itself enforces the primary condition and the second bound. The record has to
  // be read only if something is left to check: a further index condition, an expression or the
  // callback.
  bool NeedsRead() const {
    return static_cast<Integer>(Index.size()) > (FSecond >= 0 ? 2 : 1) || !Expressions.empty() ||
           static_cast<bool>(C.FilterCallback);
  }
  bool ReadByID(const TZDRRecordID& ID, Byte* Buffer);
  // A scan record read in part is one of the cursor's buffers read in part
  // while the scan runs, its id behind the data: a condition that reads a
  // field left out has the cursor read the record whole again first.
  bool InPart() const noexcept { return ReadFields != nullptr; }
  void NoteInPart(Byte* Buffer, const TZDRRecordID& ID) {
    C.NoteBufferRead(Buffer, true);
    WriteRecordID(ID, Buffer + C.DataEnd);
  }
  // Withdraws the note about a partly read buffer when the scan ends, by whichever way. Declare it
  // after the scratch record, so that the note is gone before the buffer is released and can serve
  // somebody else.
  class TInPartScope {
  public:
    TInPartScope(TScan& Scan, Byte* Buffer) : FScan(Scan), FBuffer(Buffer) {}
    ~TInPartScope() {
      if (FScan.InPart()) FScan.C.NoteBufferRead(FBuffer, false);
    }
    TInPartScope(const TInPartScope&) = delete;
    TInPartScope& operator=(const TInPartScope&) = delete;

  private:
    TScan& FScan;
    Byte* FBuffer;
  };

  bool OnCursorIndex(TZDRScanSearchCondition& Condition);
  bool ServedByCursorIndex();
  bool ScanInOrder(TZDRRecordID& Found);
  bool ScanOwnIndex(TZDRRecordID& Found);
  bool ScanOtherIndex(TZDRRecordID& Found, bool ByCursorIndex);
  void AddCollected(const std::vector<TZDRRecordID>& IDs) {
    for (const TZDRRecordID& id : IDs) FCollect->AddRecordID(id);
  }
  [[noreturn]] void NoPosition(Integer Code, Integer IndexID, const TZDRRecordID& ID) {
    throw EZDRException::CreateFmt(Code, SNoPosition, IndexID, ID.PageNo, static_cast<Integer>(ID.PageItemNo));
  }

  TZDRTableData& T;
  TZDRCursor& C;
  bool FFirstOnly;
  TZDRRecordBitmap* FCollect;
  bool FForward;
  bool FFromEnd;
  Integer FSession;
  // Positions in Index of the leading condition and of the bound that closes its range; -1 stands
  // for none.
  Integer FPrimary = -1;
  Integer FSecond = -1;
};

Integer TScan::Columns(const TZDRScanSearchCondition& Condition) {
  if (Condition.KeyColumnCount > 0) return Condition.KeyColumnCount;
  const TZDRIndexDef* def = IndexDefOf(Condition.IndexId);
  return def != nullptr ? def->GetColumnCount() : 0;
}

TMerge TScan::Intersect(TZDRScanSearchCondition& Existing, const TZDRScanSearchCondition& Added) {
  const Integer colsA = Columns(Existing);
  const Integer colsB = Columns(Added);
  const Integer cols = std::min(colsA, colsB);
  // Existing against Added over the common columns.
  const Integer c = IndexOf(Existing.IndexId).CompareRecordKeys(Existing.KeyBuffer, Added.KeyBuffer, cols);

  // A condition over more columns bounds the common ones only loosely: an
  // equality stays one, a lower or upper bound becomes inclusive.
  auto loosen = [](Byte Kind) -> Byte { return Kind == 1 ? 1 : IsLowerBound(Kind) ? 5 : 4; };
  // With bounds on (a, b) above (5, 3) and on a alone, only a is compared. The first then says
  // just a >= 5, because (5, 4) satisfies it, so it may not count as exclusive.
  const Byte kindA = colsA > cols ? loosen(Existing.Kind) : Existing.Kind;
  const Byte kindB = colsB > cols ? loosen(Added.Kind) : Added.Kind;

  // The bounds of the intersection: which side gives the lower and the upper
  // one (0 none, 1 Existing, 2 Added).
  int lower = 0, upper = 0;
  // The tighter lower bound wins. For a >= 3 with a > 5 added, c is negative and the added one
  // gives the bound. On equal keys an exclusive bound beats an inclusive one. The upper side
  // mirrors this, with the smaller key winning.
  if (IsLowerBound(kindA)) lower = 1;
  if (IsLowerBound(kindB)) {
    if (lower == 0 || c < 0 || (c == 0 && IsExclusive(kindB) && !IsExclusive(kindA))) lower = 2;
  }
  if (IsUpperBound(kindA)) upper = 1;
  if (IsUpperBound(kindB)) {
    if (upper == 0 || c > 0 || (c == 0 && IsExclusive(kindB) && !IsExclusive(kindA))) upper = 2;
  }
  bool equality = false;
  if (lower != 0 && upper != 0 && lower != upper) {
    // Lower key against upper key.
    const Integer lu = lower == 1 ? c : -c;
    const Byte lowerKind = lower == 1 ? kindA : kindB;
    const Byte upperKind = upper == 1 ? kindA : kindB;
    // No key fits if the lower bound lies above the upper one, as in a >= 7 with a <= 4, or if
    // they meet and one side excludes the key, as in a >= 5 with a < 5. Two inclusive bounds that
    // meet, a >= 5 with a <= 5, make an equality.
    if (lu > 0 || (lu == 0 && (IsExclusive(lowerKind) || IsExclusive(upperKind)))) return TMerge::Empty;
    equality = lu == 0;
  }
  // Conditions over different numbers of columns can be shown to contradict each other, but one
  // cannot replace the other without losing columns, so both stay.
  if (colsA != colsB) return TMerge::Both;
  if (equality) {
    if (Existing.Kind != 1) {
      if (Added.Kind == 1) Existing = Added;
      Existing.Kind = 1;
      return TMerge::Replaced;
    }
    return TMerge::KeepExisting;
  }
  // If one side supplies every bound there is, it alone is enough: a = 5 makes a >= 3 superfluous.
  // For a >= 3 with a < 9 each side supplies one bound, and both are kept.
  const bool fromA = lower != 2 && upper != 2;
  const bool fromB = lower != 1 && upper != 1;
  if (fromA) return TMerge::KeepExisting;
  if (fromB) {
    Existing = Added;
    return TMerge::Replaced;
  }
  return TMerge::Both;
}

bool TScan::Normalise(const TZDRScanSearchConditionArray& Conditions) {
  const Integer count = Conditions.Count();
  const auto isIndexCondition = [&](Integer i) { return Conditions[i].Kind != 0; };
  // Index by index, in the order each first appears.
  for (Integer lead = 0; lead < count; ++lead) {
    if (!isIndexCondition(lead)) continue;
    const Integer id = Conditions[lead].IndexId;
    bool seen = false;
    // Each index is handled once, when its first condition comes up. The conditions of one index
    // thus end up side by side, which IsPair needs, as it looks only at direct neighbours.
    for (Integer j = 0; j < lead && !seen; ++j) seen = isIndexCondition(j) && Conditions[j].IndexId == id;
    if (seen) continue;
    const size_t first = Index.size();
    for (Integer k = lead; k < count; ++k) {
      if (!isIndexCondition(k) || Conditions[k].IndexId != id) continue;
      const TZDRScanSearchCondition& added = Conditions[k];
      bool absorbed = false;
      // A new condition is tried against those of its own index only. From a >= 3, a < 9 and a >
      // 5, the second is added, and the third replaces the first, leaving a > 5 and a < 9.
      for (size_t i = first; i < Index.size() && !absorbed; ++i) {
        switch (Intersect(Index[i], added)) {
          // A contradiction between two conditions settles the whole search, since all of them
          // must hold; no index is then scanned.
          case TMerge::Empty: return false;
          case TMerge::KeepExisting:
          case TMerge::Replaced: absorbed = true; break;
          case TMerge::Both: break;
        }
      }
      if (!absorbed) Index.push_back(added);
    }
  }
  return true;
}

// Tells whether this condition and the next one close a range between them: same index, and bounds
// in opposite directions. An equality or an open end without a partner is no pair.
bool TScan::IsPair(Integer First) {
  if (First + 1 >= static_cast<Integer>(Index.size())) return false;
  const TZDRScanSearchCondition& a = Index[static_cast<size_t>(First)];
  const TZDRScanSearchCondition& b = Index[static_cast<size_t>(First) + 1];
  if (a.IndexId != b.IndexId) return false;
  TZDRIndex& index = IndexOf(a.IndexId);
  const Integer da = index.GetBoundDirection(a);
  const Integer db = index.GetBoundDirection(b);
  return da != 0 && db != 0 && da != db;
}

// An equality likely to leave few records, good enough to lead without an estimate. The column
// count is not checked, so this is no promise of a single match; IsSingleEntry makes the stricter
// test.
bool TScan::IsUniqueLike(const TZDRScanSearchCondition& Condition) {
  if (Condition.Kind != 1 || Condition.IndexId == -1 || T.GetIndexDefs() == nullptr) return false;
  const TZDRIndexDef* def = IndexDefOf(Condition.IndexId);
  if (def == nullptr) return false;
  if (def->Unique || def->Primary) return true;
  if (def->GetColumnCount() == 0 || T.GetFieldDefs() == nullptr) return false;
  const TZDRFieldDef* field = T.GetFieldDefs()->GetFieldDefByName(def->GetColumn(0).FieldName);
  return field != nullptr && IsAutoIncAdvancedType(field->FieldType);
}

bool TScan::IsSingleEntry() {
  if (FPrimary < 0 || FSecond >= 0 || T.GetIndexDefs() == nullptr) return false;
  const TZDRScanSearchCondition& primary = Index[static_cast<size_t>(FPrimary)];
  if (primary.Kind != 1) return false;
  const TZDRIndexDef* def = IndexDefOf(primary.IndexId);
  if (def == nullptr || !(def->Unique || def->Primary) || def->GetColumnCount() == 0 ||
      Columns(primary) != def->GetColumnCount())
    return false;
  // Only the key constraint keeps a second entry out: an index marked
  // unique without one (or with the checks off) may hold repeated keys.
  if (!T.ConstraintManager || T.ConstraintManager->NoConstraints || !T.ConstraintManager->ConstraintDefs) return false;
  const TZDRConstraintDefs& constraints = *T.ConstraintManager->ConstraintDefs;
  for (Integer i = 0; i < constraints.Count(); ++i) {
    const TZDRConstraintDef& constraint = *constraints.GetConstraint(i);
    if ((constraint.ConstraintType() == ctPrimary || constraint.ConstraintType() == ctUnique) &&
        static_cast<const TZDRConstraintDefUnique&>(constraint).IndexID == primary.IndexId)
      return true;
  }
  return false;
}

// How many records lie before the cursor in physical order: none when starting from an end or
// before the first record, all of them after the last. Choose uses it to judge how much a plain
// walk would still have to read.
Int64 TScan::CursorPosition() {
  if (FFromEnd || C.Bof || !T.RecordManager) return 0;
  if (C.Eof) return T.GetTableRecordCount();
  return T.RecordManager->GetRecNo(C.CurrentRecordID, FSession);
}

// Picks the condition that drives the scan. An equality on a unique-like index wins outright, then
// a lone condition on the cursor's own index; otherwise the index with the smallest estimate is
// weighed against the table's size.
void TScan::Choose() {
  const auto count = static_cast<Integer>(Index.size());
  for (Integer i = 0; i < count && FPrimary < 0; ++i)
    if (IsUniqueLike(Index[static_cast<size_t>(i)])) FPrimary = i;
  if (FPrimary < 0 && count == 1 && C.IsIndexActive() && Index[0].IndexId == C.IndexID) FPrimary = 0;
  if (FPrimary >= 0) return;

  const Int64 total = T.GetTableRecordCount();
  Integer best = -1;
  bool bestPair = false;
  Int64 bestEstimate = 0;
  for (Integer i = 0; i < count; ++i) {
    const TZDRScanSearchCondition& a = Index[static_cast<size_t>(i)];
    if (a.IndexId == -1) continue;
    const bool pair = IsPair(i);
    const TZDRScanSearchCondition& b = pair ? Index[static_cast<size_t>(i) + 1] : a;
    const Int64 estimate = IndexOf(a.IndexId).EstimateRangeCount(FSession, a, b, total);
    // An estimate of the whole table is no gain and is not considered. Among the rest the smallest
    // wins, and on a tie the earlier one stays.
    if (estimate < total && (best < 0 || estimate < bestEstimate)) {
      best = i;
      bestPair = pair;
      bestEstimate = estimate;
    }
    // The partner was counted within the range just estimated, so it is not weighed again by
    // itself.
    if (pair) ++i;
  }
  if (best >= 0) {
    // Without a cursor index the yardstick is a fifth of the records still ahead. The estimate is
    // dropped when its square exceeds the limit, written as a division so that it cannot overflow.
    // With a limit of 10000, 100 is kept, and 101 is dropped because 10000 / 101 gives 99.
    const Int64 limit = C.IsIndexActive() ? total : (total - std::clamp<Int64>(CursorPosition(), 0, total)) / 5;
    if (bestEstimate > 0 && bestEstimate > limit / bestEstimate) best = -1;
  }
  // With no estimate good enough, the first condition that names an index leads, along with its
  // partner. FPrimary stays -1 only if no condition names an index, and Run then walks the records
  // in the cursor's order.
  if (best < 0) {
    for (Integer i = 0; i < count && best < 0; ++i)
      if (Index[static_cast<size_t>(i)].IndexId != -1) {
        best = i;
        bestPair = IsPair(i);
      }
  }
  FPrimary = best;
  if (best < 0 || !bestPair) return;
  FSecond = best + 1;
  // Scanning forward the lower bound leads, backward the upper one.
  const Integer direction = IndexOf(Index[static_cast<size_t>(best)].IndexId).GetBoundDirection(Index[static_cast<size_t>(best)]);
  // A negative direction leads a forward scan. Going backward the two change places, so that the
  // scan starts at the upper bound and ends at the lower one.
  if ((direction < 0) != FForward) std::swap(FPrimary, FSecond);
}

bool TScan::Holds(const TZDRScanSearchCondition& Condition, const void* Buffer) {
  // Kind 0 is an expression and has no key; the other kinds compare the record's key with the
  // condition's by that condition's own index, whichever index the scan runs on.
  if (Condition.Kind == 0) return ExpressionHolds(Condition.Expression, Buffer);
  const Integer c = IndexOf(Condition.IndexId).CompareRecordKeys(Buffer, Condition.KeyBuffer, Condition.KeyColumnCount);
  return KindHolds(Condition.Kind, c);
}

// Checks what the index scan has not: the conditions other than the primary and its partner, the
// expressions, and at last the callback. The buffer must hold the record already, so callers read
// it first.
bool TScan::Accept(Byte* Buffer) {
  for (Integer i = 0; i < static_cast<Integer>(Index.size()); ++i)
    if (i != FPrimary && i != FSecond && !Holds(Index[static_cast<size_t>(i)], Buffer)) return false;
  for (const TZDRScanSearchCondition& e : Expressions)
    if (!Holds(e, Buffer)) return false;
  if (!C.FilterCallback) return true;
  // The callback reads the record through the cursor's record buffer.
  TBufferSwap swap(C, Buffer);
  return C.FilterCallback(C);
}

bool TScan::ReadByID(const TZDRRecordID& ID, Byte* Buffer) {
  TZDRNavigationInfo read;
  read.RecordID = ID;
  read.RecordBuffer = Buffer;
  read.ReadFields = ReadFields;
  // Any status but 0 gives false, and the scans then pass over the candidate as if it did not
  // match.
  T.ReadRecord(FSession, read);
  if (read.Status != 0) return false;
  if (InPart()) NoteInPart(Buffer, read.RecordID);
  return true;
}

// Settles the starting point, then picks one of three scans: in the cursor's order without an
// index condition, over the cursor's own index, or over another index with the matches ranked
// afterwards.
bool TScan::Run(TZDRRecordID& Found) {
  if (FPrimary >= static_cast<Integer>(Index.size()))
    throw EZDRException::CreateFmt(10382, "Invalid condition number = %d, count = %d", FPrimary,
                                   static_cast<Integer>(Index.size()));
  // Standing before the first record a forward scan starts at an end, and
  // after the last one it finds nothing; backward the other way round.
  if (!FFromEnd) {
    // A forward search from after the last record has nothing ahead of it and ends at once. From
    // before the first record there is no current record to start from, so it becomes a search
    // from an end.
    if (FForward ? C.Eof : C.Bof) return false;
    if (FForward ? C.Bof : C.Eof) FFromEnd = true;
  }
  if (FPrimary < 0) return ScanInOrder(Found);
  const Integer indexID = Index[static_cast<size_t>(FPrimary)].IndexId;
  if (!C.IsIndexActive()) return ScanOtherIndex(Found, false);
  // ServedByCursorIndex is more than a question: when it says yes, it has already rewritten the
  // primary and second conditions to name the cursor's index, which ScanOwnIndex then reads.
  if (indexID == C.IndexID || ServedByCursorIndex()) return ScanOwnIndex(Found);
  return ScanOtherIndex(Found, true);
}

// Moves Condition onto the cursor's index where that index begins with the
// condition's key columns, in the same directions and case rules: the keys
// are then the same values compared the same way, so the cursor's index
// meets the records the condition holds for, already in the cursor's order.
bool TScan::OnCursorIndex(TZDRScanSearchCondition& Condition) {
  const TZDRIndexDefs* defs = T.GetIndexDefs();
  const TZDRFieldDefs* fields = T.GetFieldDefs();
  if (defs == nullptr || fields == nullptr) return false;
  const TZDRIndexDef* own = IndexDefOf(Condition.IndexId);
  const TZDRIndexDef* cursor = IndexDefOf(C.IndexID);
  if (own == nullptr || cursor == nullptr || own->IndexKind != cursor->IndexKind) return false;
  const Integer columns = Columns(Condition);
  if (columns <= 0 || columns > own->GetColumnCount() || columns > cursor->GetColumnCount()) return false;
  for (Integer i = 0; i < columns; ++i) {
    const TZDRIndexColumn& a = own->GetColumn(i);
    const TZDRIndexColumn& b = cursor->GetColumn(i);
    const TZDRFieldDef* field = fields->GetFieldDefByName(a.FieldName);
    // Fields are compared by definition, not by name, so two names that lead to the same field
    // agree. A condition on (City) fits a cursor index on (City, Name); one on (Name) does not,
    // since City comes first there.
    if (field == nullptr || field != fields->GetFieldDefByName(b.FieldName) || a.Descending != b.Descending ||
        a.CaseInsensitive != b.CaseInsensitive)
      return false;
  }
  Condition.IndexId = C.IndexID;
  // The count is written out even if it was 0 before, because 0 stands for all columns of the
  // index, and the cursor's index may have more of them than the key holds.
  Condition.KeyColumnCount = columns;
  return true;
}

// Whether the scan can run over the cursor's index instead of the primary
// condition's: instead of reading every candidate whole to rank it by the
// cursor's index, the cursor's index gives the candidates in order. Only
// where both give the same records in the same order: a scan from an end,
// every match wanted (a first match is the first in the other index's
// order), collected forwards (a collection is sorted ascending).
bool TScan::ServedByCursorIndex() {
  if (FFirstOnly || !FFromEnd || (FCollect != nullptr && !FForward) || C.AllowUnsortedResult) return false;
  TZDRScanSearchCondition primary = Index[static_cast<size_t>(FPrimary)];
  TZDRScanSearchCondition second;
  if (FSecond >= 0) second = Index[static_cast<size_t>(FSecond)];
  // Work is done on copies, and both must fit before either is written back. Otherwise a range
  // could end up with its two bounds on different indexes.
  if (!OnCursorIndex(primary) || (FSecond >= 0 && !OnCursorIndex(second))) return false;
  Index[static_cast<size_t>(FPrimary)] = primary;
  if (FSecond >= 0) Index[static_cast<size_t>(FSecond)] = second;
  return true;
}

// No index condition: the records in the cursor's order, each checked.
bool TScan::ScanInOrder(TZDRRecordID& Found) {
  // The full cursor layout is needed when the callback reads the record through the cursor, or
  // when a partial read has its id written behind the data.
  TScratchRecord record(T, C, static_cast<bool>(C.FilterCallback) || InPart());
  TInPartScope inPart(*this, record.Get());
  TZDRNavigationInfo info;
  info.Mode = FForward ? grmNext : grmPrior;
  info.IndexID = C.IndexID;
  info.RecordBuffer = record.Get();
  info.ReadFields = ReadFields;
  // From an end the flag alone says where to start: Bof for a forward walk, Eof for a backward
  // one. Otherwise the walk goes on from the cursor's record, which is not itself tested.
  if (FFromEnd) {
    info.Bof = FForward;
    info.Eof = !FForward;
  } else {
    info.RecordID = C.CurrentRecordID;
  }
  for (;;) {
    T.ReadRecord(FSession, info);
    if (info.Status != 0) return false;
    // Both flags are cleared after each successful read, so that the next one steps on from the id
    // in the request and does not start over at the end.
    info.Bof = false;
    info.Eof = false;
    if (InPart()) NoteInPart(record.Get(), info.RecordID);
    if (!Accept(record.Get())) continue;
    if (FCollect != nullptr) {
      FCollect->AddRecordID(info.RecordID);
      if (FFirstOnly) return false;
      continue;
    }
    Found = info.RecordID;
    return true;
  }
}

// The primary condition is on the cursor's index: the scan runs in the
// cursor's order from its record (or an end) between the bounds.
bool TScan::ScanOwnIndex(TZDRRecordID& Found) {
  const TZDRScanSearchCondition& primary = Index[static_cast<size_t>(FPrimary)];
  TZDRIndex& index = IndexOf(primary.IndexId);
  TScratchRecord record(T, C, static_cast<bool>(C.FilterCallback) || InPart());
  TInPartScope inPart(*this, record.Get());
  TZDRRecordID id;
  // A scan that goes on from the cursor needs its record and id as the place to step from. If that
  // record can no longer be read, nothing is found.
  if (!FFromEnd) {
    if (!ReadByID(C.CurrentRecordID, record.Get())) return false;
    id = C.CurrentRecordID;
  }
  const TZDRScanBound start{primary.Kind, primary.KeyBuffer, static_cast<Cardinal>(primary.KeyColumnCount)};
  TZDRScanBound end;
  if (FSecond >= 0) {
    const TZDRScanSearchCondition& second = Index[static_cast<size_t>(FSecond)];
    end = TZDRScanBound{second.Kind, second.KeyBuffer, static_cast<Cardinal>(second.KeyColumnCount)};
  }
  TScanStateHolder state(index);
  const bool check = NeedsRead();
  // The shortcut for a unique key holds only for a scan from an end, where the first step lands on
  // the one possible entry. The loop stops after that step whether or not the entry passed the
  // other checks.
  const bool single = FFromEnd && IsSingleEntry();
  bool stepped = false;
  // Starting from the cursor, first is false from the outset, so the index is not asked to search
  // for the start bound but to go on from the record just read.
  for (bool first = FFromEnd;
       !(single && stepped) &&
       index.ScanNext(FSession, first, state.Get(), id, record.Get(), FSecond >= 0 ? &end : nullptr, &start, FForward);
       first = false) {
    stepped = true;
    if (check && (!ReadByID(id, record.Get()) || !Accept(record.Get()))) continue;
    if (FCollect != nullptr) {
      FCollect->AddRecordID(id);
      if (FFirstOnly) return false;
      continue;
    }
    Found = id;
    return true;
  }
  return false;
}

// The primary condition is on another index than the cursor's: the
// candidates come in that index's order and are ranked by the cursor's order
// (its index, or the physical order without one).
bool TScan::ScanOtherIndex(TZDRRecordID& Found, bool ByCursorIndex) {
  const TZDRScanSearchCondition& primary = Index[static_cast<size_t>(FPrimary)];
  TZDRIndex& index = IndexOf(primary.IndexId);
  TZDRIndex* cursorIndex = ByCursorIndex ? &IndexOf(C.IndexID) : nullptr;
  TScratchRecord record(T, C, static_cast<bool>(C.FilterCallback) || InPart());
  TInPartScope inPart(*this, record.Get());
  const bool sorted = !C.AllowUnsortedResult;
  // True when one match is wanted and it must be the closest in the cursor's order, as opposed to
  // collecting or taking whichever match comes first.
  const bool nearest = FCollect == nullptr && !FFirstOnly;

  // Where the cursor stands in its index.
  std::unique_ptr<TKeyPathHolder> cursorPath;
  // The cursor's own place in its index is needed only to rule out candidates at or behind it.
  // From an end there are none to rule out, and cursorPath stays null.
  if (ByCursorIndex && nearest && !FFromEnd) {
    TZDRNavigationInfo read;
    read.RecordID = C.CurrentRecordID;
    read.RecordBuffer = record.Get();
    T.ReadRecord(FSession, read);
    if (read.Status != 0) NoPosition(10387, C.IndexID, C.CurrentRecordID);
    if (read.RecordID != C.CurrentRecordID) NoPosition(10415, C.IndexID, C.CurrentRecordID);
    cursorPath = std::make_unique<TKeyPathHolder>(*cursorIndex);
    if (!cursorIndex->FindRecordKey(FSession, C.CurrentRecordID, *cursorPath->Get(), record.Get()))
      NoPosition(10386, C.IndexID, C.CurrentRecordID);
  }

  const TZDRScanBound start{primary.Kind, primary.KeyBuffer, static_cast<Cardinal>(primary.KeyColumnCount)};
  TZDRScanBound end;
  if (FSecond >= 0) {
    const TZDRScanSearchCondition& second = Index[static_cast<size_t>(FSecond)];
    end = TZDRScanBound{second.Kind, second.KeyBuffer, static_cast<Cardinal>(second.KeyColumnCount)};
  }
  // Finding a candidate's place in the cursor's index takes its field values, so with a cursor
  // index each candidate is read even if there is nothing left to check.
  const bool read = ByCursorIndex || NeedsRead();
  std::vector<TZDRRecordID> collected;
  std::vector<std::pair<TZDRRecordID, TKeyPathHolder>> ranked;
  bool have = false;
  TZDRRecordID best;
  std::unique_ptr<TKeyPathHolder> bestPath;

  TScanStateHolder state(index);
  TZDRRecordID id;
  const bool single = IsSingleEntry();
  // The scan begins at the start bound even when the cursor stands mid-table: the order of this
  // index says nothing about where the cursor's order continues, so all candidates have to be
  // seen.
  for (bool first = true;
       (first || !single) &&
       index.ScanNext(FSession, first, state.Get(), id, record.Get(), FSecond >= 0 ? &end : nullptr, &start, FForward);
       first = false) {
    if (read && (!ReadByID(id, record.Get()) || !Accept(record.Get()))) continue;
    if (FCollect == nullptr && FFirstOnly) {
      Found = id;
      return true;
    }
    if (FCollect != nullptr) {
      // The place in the cursor's index is looked up while the record is still in the scratch
      // buffer; the sort after the loop then needs only the paths.
      if (ByCursorIndex && sorted) {
        TKeyPathHolder path(*cursorIndex);
        if (!cursorIndex->FindRecordKey(FSession, id, *path.Get(), record.Get())) NoPosition(11331, C.IndexID, id);
        ranked.emplace_back(id, std::move(path));
      } else {
        collected.push_back(id);
      }
      // Leaves the loop and does not return, because the id gathered is handed to the bitmap only
      // below.
      if (FFirstOnly) break;
      continue;
    }
    if (!ByCursorIndex) {
      if (!FFromEnd) {
        // Without a cursor index the ids give the order. Taking ids as plain numbers, with the
        // cursor at 5 going forward and candidates 9, 2, 7: 9 becomes the best, 2 lies behind the
        // cursor and is skipped, 7 replaces 9 and is found.
        const Integer c = T.CompareRecordIDs(id, C.CurrentRecordID);
        if (FForward ? c <= 0 : c >= 0) continue;
      }
      const Integer b = have ? T.CompareRecordIDs(id, best) : 0;
      if (!have || (FForward ? b < 0 : b > 0)) {
        best = id;
        have = true;
      }
      continue;
    }
    auto path = std::make_unique<TKeyPathHolder>(*cursorIndex);
    if (!cursorIndex->FindRecordKey(FSession, id, *path->Get(), record.Get())) NoPosition(10432, C.IndexID, id);
    if (cursorPath) {
      // The same choice as for ids, made with index paths: a candidate at or behind the cursor in
      // the direction of travel is dropped, and of the rest the nearest is kept with its path for
      // the next comparison.
      const Integer c = cursorIndex->CompareKeyPaths(path->Get(), cursorPath->Get());
      if (FForward ? c <= 0 : c >= 0) continue;
    }
    const Integer b = have ? cursorIndex->CompareKeyPaths(path->Get(), bestPath->Get()) : 0;
    if (!have || (FForward ? b < 0 : b > 0)) {
      best = id;
      bestPath = std::move(path);
      have = true;
    }
  }

  if (FCollect == nullptr) {
    if (have) Found = best;
    return have;
  }
  // Ids went either into ranked or into collected, never both, so nothing is lost by returning
  // here. The order is ascending whatever the direction of the scan.
  if (!ranked.empty()) {
    GuardedSort(ranked, [&](const auto& A, const auto& B) {
      return cursorIndex->CompareKeyPaths(A.second.Get(), B.second.Get());
    });
    for (const auto& item : ranked) FCollect->AddRecordID(item.first);
    return false;
  }
  // Unless an unsorted result is allowed, ids are put into physical order here. Otherwise they
  // reach the bitmap in the order the scanned index gave them.
  if (sorted && !ByCursorIndex)
    GuardedSort(collected, [&](const TZDRRecordID& A, const TZDRRecordID& B) { return T.CompareRecordIDs(A, B); });
  AddCollected(collected);
  return false;
}

}  // namespace

bool TZDRTableData::FindRecords(TZDRCursor& Cursor, TZDRExpression* Expression, bool FirstOnly, bool /*NoLock*/,
                                TZDRRecordBitmap* Collect, TZDRRecordID* FoundID, bool Forward, bool FromEnd,
                                const TZDRScanSearchCondition* Condition) {
  // An empty table is answered before any condition is built or expression examined.
  if (GetTableRecordCount() == 0) return false;

  TZDRScanSearchConditionArray conditions;
  if (Condition != nullptr) conditions.Add(*Condition);
  // The caller's expression, the filter and the bound condition are treated alike from here on: a
  // record has to satisfy each one present.
  for (TZDRExpression* e : {Expression, Cursor.FilterExpression.get(), Cursor.BoundCondition.get()})
    if (e != nullptr) conditions.AddExpression(e);
  if (Cursor.IsIndexActive()) {
    // The range joins as ordinary conditions on the cursor's index, 3 or 5 for the low bound and 2
    // or 4 for the high one. This lets Normalise merge it with a search key: looking for 12 within
    // 1 to 10 is found empty without a scan.
    TZDRScanSearchCondition range;
    range.IndexId = Cursor.IndexID;
    if (Cursor.RangeLow != nullptr) {
      range.Kind = Cursor.LowExclusive ? 3 : 5;
      range.KeyBuffer = Cursor.RangeLow;
      range.KeyColumnCount = Cursor.LowKeyInfo.FieldCount;
      conditions.Add(range);
    }
    if (Cursor.RangeHigh != nullptr) {
      range.Kind = Cursor.HighExclusive ? 2 : 4;
      range.KeyBuffer = Cursor.RangeHigh;
      range.KeyColumnCount = Cursor.HighKeyInfo.FieldCount;
      conditions.Add(range);
    }
  }

  bool hasExpressions = false;
  for (Integer i = 0; i < conditions.Count(); ++i) hasExpressions = hasExpressions || conditions[i].Expression != nullptr;
  // An equality no stored string can meet finds nothing. Asked before the
  // comparisons an index serves leave the expressions, as the index key
  // would hold the constant cut to the field's size.
  if (hasExpressions)
    for (Integer i = 0; i < conditions.Count(); ++i)
      if (conditions[i].Expression != nullptr && ExpressionServices().HasOverlongStringEquality(*conditions[i].Expression))
        return false;

  TZDRExtractedConditions extracted;
  bool result = false;
  try {
    // Comparisons an index can serve are turned into index conditions. What this creates is listed
    // in extracted and has to be released after the scan, on the normal path as well as the
    // failing one.
    if (hasExpressions) conditions.ExtractIndexConditions(ExpressionServices(), GetIndexDefs(), extracted);
    TScan scan(*this, Cursor, FirstOnly, Collect, Forward, FromEnd);
    // A caller's own expression may read any field.
    if (Expression == nullptr) scan.ReadFields = Cursor.ReadFieldsMask();
    // Runs after the extraction, so only what stayed an expression is taken here; the index
    // conditions in the same array are picked up by Normalise.
    for (Integer i = 0; i < conditions.Count(); ++i)
      if (conditions[i].Kind == 0 && !ExpressionServices().IsEmpty(*conditions[i].Expression))
        scan.Expressions.push_back(conditions[i]);  // an empty one holds for every record
    if (scan.Normalise(conditions)) {
      scan.Choose();
      TZDRRecordID found;
      // FoundID is written only on success, so a caller's variable keeps its value when nothing is
      // found or when the records go to a bitmap.
      result = scan.Run(found) && Collect == nullptr;
      if (result && FoundID != nullptr) *FoundID = found;
    }
  } catch (...) {
    try {
      if (!extracted.empty()) TZDRScanSearchConditionArray::ReleaseExtracted(ExpressionServices(), extracted);
    } catch (...) {
      // The scan's own failure is the one to report.
    }
    throw;
  }
  if (!extracted.empty()) TZDRScanSearchConditionArray::ReleaseExtracted(ExpressionServices(), extracted);
  return result;
}
