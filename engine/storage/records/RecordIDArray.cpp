/*
 * Keeps record ids in a chosen order and finds them again. One comparison, steered by the two
 * order flags, serves both sorting and the halving search, so the flags must not change between a
 * sort and a search that relies on it. Inserting does not check the order; keeping Sorted truthful
 * is up to the owner.
 */
#include "engine/storage/records/RecordIDArray.h"

#include <utility>

#include "engine/foundations/ZDRException.h"

namespace {

template <typename T>
Integer Sign(T A, T B) noexcept {
  // Compares instead of subtracting, since a difference of distant page numbers could overflow.
  return A < B ? -1 : (A > B ? 1 : 0);
}

}  // namespace

// ID is read after the resize and the shift, so it must not refer to an item of this array.
void TZDRRecordIDArray::Insert(Integer Index, const TZDRRecordID& ID) {
  const Integer oldCount = FCount;
  SetSize(oldCount + 1);
  if (Index >= oldCount) {
    FItems[static_cast<size_t>(oldCount)] = ID;
    return;
  }
  // Runs from the end down, so each item is copied before it is overwritten.
  for (Integer i = oldCount; i > Index; --i) FItems[i] = FItems[i - 1];
  FItems[static_cast<size_t>(Index)] = ID;
}

Integer TZDRRecordIDArray::CompareIDs(const TZDRRecordID& A, const TZDRRecordID& B) const noexcept {
  // Page-only order wins when both flags are set.
  if (ComparePageOnly) return Sign(A.PageNo, B.PageNo);
  if (CompareRowFirst) {
    const Integer byRow = Sign(A.PageItemNo, B.PageItemNo);
    // Page -1 sorts after page 1 here, as 0xFFFFFFFF, but before it in the page-first order below.
    return byRow != 0 ? byRow : Sign(static_cast<Cardinal>(A.PageNo), static_cast<Cardinal>(B.PageNo));
  }
  const Integer byPage = Sign(A.PageNo, B.PageNo);
  return byPage != 0 ? byPage : Sign(A.PageItemNo, B.PageItemNo);
}

void TZDRRecordIDArray::Sort() {
  if (FCount > 1) SortRange(0, FCount - 1);
  Sorted = true;
}

void TZDRRecordIDArray::SortRange(Integer Lo, Integer Hi) {
  // The smaller part is sorted by recursion and the larger one in this loop,
  // so that the stack stays shallow on any input.
  while (Lo < Hi) {
    // A copy, because the swaps below may move the middle item.
    const TZDRRecordID pivot = FItems[static_cast<size_t>(Lo + (Hi - Lo) / 2)];
    Integer i = Lo;
    Integer j = Hi;
    do {
      while (CompareIDs(FItems[i], pivot) < 0 && i < Hi) ++i;
      while (CompareIDs(FItems[j], pivot) > 0 && j > 0) --j;
      if (i <= j) {
        std::swap(FItems[i], FItems[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // A part that still reaches Hi would not have shrunk, and the sort might never end. In the
    // message, Hi and Lo are the scan positions j and i, while iHi and iLo are the bounds of the
    // range.
    if (Lo < j && j == Hi)
      throw EZDRException::CreateFmt(
          11329, "Sorting error in TZDRRecordIDArray: Hi = %d, Lo = %d, iHi = %d, iLo = %d, ItemCount = %d", j, i, Hi,
          Lo, FCount);
    if (j - Lo < Hi - i) {
      if (Lo < j) SortRange(Lo, j);
      Lo = i;
    } else {
      if (i < Hi) SortRange(i, Hi);
      Hi = j;
    }
  }
}

Integer TZDRRecordIDArray::IndexOf(const TZDRRecordID& ID) const noexcept {
  if (Sorted && FCount > 10) {
    Integer lo = 0;
    Integer hi = FCount - 1;
    while (lo <= hi) {
      const Integer mid = lo + (hi - lo) / 2;
      const Integer c = CompareIDs(FItems[static_cast<size_t>(mid)], ID);
      // Among equal items this may be any of them, not necessarily the first.
      if (c == 0) return mid;
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return -1;
  }
  for (Integer i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)] == ID) return i;
  return -1;
}
