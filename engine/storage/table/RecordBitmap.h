// The set of record ids a restricted cursor sees, and the pool of record
// buffers that the scans of one table reuse.
#pragma once

#include <memory>

#include "engine/foundations/EngineContainers.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/records/RecordIDArray.h"

class TZDRReadWriteThreadSync;

// What a record bitmap reads of the table whose record ids it holds; the
// table data provides it.
class TZDRRecordBitmapTable {
public:
  virtual ~TZDRRecordBitmapTable() = default;
  // How the table's record ids are ordered (see TZDRRecordIDArray).
  virtual bool RecordIDsComparePageOnly() const = 0;
  virtual bool RecordIDsCompareRowFirst() const = 0;
  // Records stored in the table.
  virtual Int64 GetTableRecordCount() const = 0;
};

// The ids of the records a cursor sees, in view order. One per cursor, not
// locked. While ids arrive in ascending order the list stays sorted and is
// searched by halving; one id out of order switches it to linear searches.
class TZDRRecordBitmap {
public:
  // A nil table raises 10425 "Nil pointer occured".
  explicit TZDRRecordBitmap(const TZDRRecordBitmapTable* TableData);
  ~TZDRRecordBitmap();
  TZDRRecordBitmap(const TZDRRecordBitmap&) = delete;
  TZDRRecordBitmap& operator=(const TZDRRecordBitmap&) = delete;

  // True: the cursor's records are exactly the ids in the list. False also
  // empties the list (marked sorted). Either way collecting stops.
  void SetAllRecords(bool Value);
  bool Active() const noexcept { return FActive; }
  // Kept for the table data, which rebuilds the list in index order.
  void SetOrderedByIndex(bool Value) noexcept { FOrderedByIndex = Value; }
  bool OrderedByIndex() const noexcept { return FOrderedByIndex; }
  // While collecting, Contains adds every id it is asked about.
  void SetCollecting(bool Value) noexcept { FCollecting = Value; }
  bool Collecting() const noexcept { return FCollecting; }

  // Sets the list's growth from the table's size before it is refilled: a
  // tenth of the records (1000 for an empty table) as the largest step, a
  // hundredth of that, at least 10, as the step.
  void TuneGrowth();

  Int64 GetCount() const noexcept { return FIDs.Count(); }
  // The 1-based place of RecordID, -1 when it is not in the list.
  Int64 GetRecNo(const TZDRRecordID& RecordID) const noexcept;
  // The id at place RecNo; a place outside the list raises 11326 "Invalid
  // item number - ItemNo = %d, ItemCount = %d" (RecNo - 1, count).
  void GetRecordIDByRecNo(TZDRRecordID& RecordID, Int64 RecNo) const;
  // While collecting: adds RecordID and answers true.
  bool Contains(const TZDRRecordID& RecordID);

  // Appends an id in scan order. While the list is sorted, an id equal to the
  // last one appended raises 11328 "Error adding record to record map -
  // duplicate record ID = %d %d", and a smaller one marks the list unsorted.
  void AddRecordID(const TZDRRecordID& RecordID);
  // Places NewID at the end (Append), at the front (AtStart) or right after
  // AfterID; the list is marked unsorted in every case. A missing AfterID
  // raises 11332.
  void InsertRecordID(const TZDRRecordID& NewID, const TZDRRecordID& AfterID, bool Append, bool AtStart);
  // A missing id raises 11327 "Record does not exist, ID = %d, %d. Probably
  // it was deleted by other sessions or by the transaction Rollback.".
  void DeleteRecordID(const TZDRRecordID& RecordID);

  // Moves from Info's Bof, Eof or RecordID by its Mode and writes the id found
  // to Info.RecordID. Status 3 when the bitmap is not active or the current id
  // is not in the list, 2 when there is nothing next (or no ids at all), 1
  // when there is nothing before, 0 when an id was found.
  void GetRecord(TZDRNavigationInfo& Info) const;

  const TZDRRecordIDArray& IDs() const noexcept { return FIDs; }

private:
  // The place of RecordID, -1 when it is not in the list. The place last
  // found or given is tried first: a walk asks for the record it was handed
  // last, and the ids of a view in its index's order are unsorted, which
  // would make every step a search from the front.
  Integer Find(const TZDRRecordID& RecordID) const noexcept;

  const TZDRRecordBitmapTable* FTableData;
  TZDRRecordIDArray FIDs;
  TZDRRecordID FLastAppended;
  mutable Integer FHint = -1;
  bool FActive = false;
  bool FOrderedByIndex = false;
  bool FCollecting = false;
};

// Record buffers of one size that the cursors of a table share; Acquire and
// Release may run on any thread. A released buffer is handed out again before
// a new one is made; buffers are freed only with the pool.
class TZDRRecordBufferCache {
public:
  explicit TZDRRecordBufferCache(Integer BufferSize);
  ~TZDRRecordBufferCache();
  TZDRRecordBufferCache(const TZDRRecordBufferCache&) = delete;
  TZDRRecordBufferCache& operator=(const TZDRRecordBufferCache&) = delete;

  // A buffer of BufferSize bytes, not zero-filled. Counts that say a buffer
  // is free where none is raise 11763 "Nil pointer occured".
  void* Acquire();
  // Hands a buffer back; an address the pool did not hand out is ignored.
  void Release(void* Buffer);

  Integer GetCount() const;
  Integer GetUsedCount() const;
  Integer BufferSize() const noexcept { return FBufferSize; }

private:
  std::unique_ptr<TZDRReadWriteThreadSync> FLock;
  TZDRPointerArray FBuffers;  // full-width addresses
  Integer FBufferSize;
  TZDRBitsArray FInUse;
};
