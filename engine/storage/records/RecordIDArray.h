// A growable, sortable array of record ids: the id lists of record bitmaps
// and of the scans that collect matching records.
#pragma once

#include "engine/foundations/EngineContainers.h"
#include "engine/storage/records/RecordBuffers.h"

class TZDRRecordIDArray : public TZDRGrowableArray<TZDRRecordID> {
public:
  // Sorted starts true: an empty list is in order.
  TZDRRecordIDArray(Integer Size, Integer Delta, Integer MaxDelta) : TZDRGrowableArray(Size, Delta, MaxDelta) {}

  // The items stand in ascending CompareIDs order. Set by the constructor and
  // Sort; the owner clears it before it adds out of order. No change of the
  // array touches it.
  bool Sorted = true;
  // Order by page number alone (memory tables number their records by it).
  bool ComparePageOnly = false;
  // Order by row number first, then by page number.
  bool CompareRowFirst = false;

  // No items, marked sorted. Storage of at most KeepEntries entries stays
  // for the next fill; more goes back as with SetSize(0).
  void Empty(Integer KeepEntries) {
    Sorted = true;
    if (Capacity() > KeepEntries) {
      SetSize(0);
      return;
    }
    FCount = 0;
  }

  // Grows by one and moves the items from Index up; an Index at or past the
  // end appends. Index must not be negative.
  void Insert(Integer Index, const TZDRRecordID& ID);

  // -1, 0 or 1. Page numbers compare signed, except in row-first order where
  // they compare unsigned; row numbers compare unsigned.
  Integer CompareIDs(const TZDRRecordID& A, const TZDRRecordID& B) const noexcept;

  // Quicksort by CompareIDs; sets Sorted. An ordering that contradicts itself
  // raises 11329 "Sorting error in TZDRRecordIDArray: Hi = %d, Lo = %d, iHi =
  // %d, iLo = %d, ItemCount = %d".
  void Sort();

  // The index of ID, -1 when absent. While Sorted and above 10 items it
  // searches by halving with CompareIDs (with ComparePageOnly any item of the
  // same page matches); otherwise it looks from index 0 for an item with the
  // same page and row number.
  Integer IndexOf(const TZDRRecordID& ID) const noexcept;

private:
  void SortRange(Integer Lo, Integer Hi);
};
