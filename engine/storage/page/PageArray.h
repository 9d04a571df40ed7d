// The two containers of page numbers the caches are built on: an unsorted,
// growable list of page numbers, and a list kept in ascending page order with
// a page object beside each number.
//
// Neither locks: each is guarded by the lock of the cache that owns it.
//
// Both grow and shrink in steps that double each time they are used, up to a
// ceiling, so that a list that keeps growing reallocates less and less often
// while a small list stays small.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TZDRPage;

class TZDRPageArray {
public:
  // The caches create theirs with (0, 1, 100).
  TZDRPageArray(Integer InitialCount, Integer Delta, Integer MaxDelta);

  Integer Count() const noexcept { return FCount; }
  Integer Capacity() const noexcept { return FCapacity; }
  Integer GrowDelta() const noexcept { return FGrowDelta; }
  Integer ShrinkDelta() const noexcept { return FShrinkDelta; }
  Integer MaxDelta() const noexcept { return FMaxDelta; }

  // -1 outside 0..Count-1; SetItem ignores such an index.
  Integer GetItem(Integer Index) const noexcept;
  void SetItem(Integer Index, Integer PageNo) noexcept;
  // The first index holding PageNo; -1 when absent.
  Integer IndexOf(Integer PageNo) const noexcept;
  // Appends an absent PageNo and answers its index. A present one answers -1
  // with IgnoreExisting, else raises 11812.
  Integer Add(Integer PageNo, bool IgnoreExisting);
  // Appends PageNo without looking for it first: for a number the caller
  // knows is absent (one the free space just handed out), where Add's search
  // would make filling a long list quadratic.
  void Append(Integer PageNo);
  // Raises 11812, as Add would have, when an entry from From on repeats one
  // before it or another of them: the check of numbers appended in a batch,
  // in time linear in Count.
  void CheckAppended(Integer From) const;
  // Removes the entry at Index (ignored outside 0..Count-1), moving the later
  // ones down.
  void Delete(Integer Index);
  // Deletes the first occurrence of PageNo, if any.
  void Remove(Integer PageNo);
  // Copies the last N entries of Source (all when N is 0 or not less than
  // Source.Count) to the end of this array in their order; Source keeps them.
  // Answers the number copied.
  Integer AppendFrom(const TZDRPageArray& Source, Integer N);
  // The same, but the entries are cut from the end of Source.
  Integer MoveFrom(TZDRPageArray& Source, Integer N);
  // Sets the count under the growth policy; new entries hold 0.
  void SetCount(Integer NewCount);
  void Clear() { SetCount(0); }

private:
  std::vector<Integer> FItems;  // its size is the capacity
  Integer FCount = 0;
  Integer FGrowDelta;
  Integer FShrinkDelta;
  Integer FMaxDelta;
  Integer FCapacity = 0;
};

// Page numbers in strictly ascending order, each with its page object. The
// array does not own the page objects: removing an entry never frees one.
class TZDRSortedPageArray {
public:
  // The caches create theirs with (0, 10, 1000).
  TZDRSortedPageArray(Integer InitialCount, Integer Delta, Integer MaxDelta);

  Integer Count() const noexcept { return FCount; }
  Integer Capacity() const noexcept { return FCapacity; }
  Integer GrowDelta() const noexcept { return FGrowDelta; }
  Integer ShrinkDelta() const noexcept { return FShrinkDelta; }

  // The index of the first entry whose page number is not less than PageNo,
  // in 0..Count.
  Integer FindPosition(Integer PageNo) const noexcept;
  // The index of PageNo; -1 when absent.
  Integer IndexOf(Integer PageNo) const noexcept;
  // The index and page object of PageNo, or -1 and nullptr.
  Integer Find(Integer PageNo, TZDRPage*& Page) const noexcept;
  // The page object of PageNo as Find answers it, by a hash look-up rather
  // than a search: the caches ask for one on every page access.
  TZDRPage* PageOf(Integer PageNo) const noexcept;
  // Inserts in order and answers the index. A present PageNo raises 11802
  // (array of one entry) or 11803 (longer array).
  Integer Insert(Integer PageNo, TZDRPage* Page);
  // Positional insert (Index in 0..Count) and delete (0..Count-1); the caller
  // keeps the order. An index outside the range is ignored.
  void InsertAt(Integer Index, Integer PageNo, TZDRPage* Page);
  void DeleteAt(Integer Index);
  // -1 and nullptr outside 0..Count-1; SetPage ignores such an index.
  Integer GetPageNo(Integer Index) const noexcept;
  TZDRPage* GetPage(Integer Index) const noexcept;
  void SetPage(Integer Index, TZDRPage* Page) noexcept;
  // Removes the entry of PageNo. With IgnoreMissing an absent key does
  // nothing; without it an empty array raises 11799 and an absent key 11800.
  void Delete(Integer PageNo, bool IgnoreMissing);
  void SetCount(Integer NewCount);
  void Clear() { SetCount(0); }
  // Visits every entry in order as Visit(Index, Page, PageAhead), where
  // PageAhead is the page Ahead entries later (nullptr past the end): a pass
  // over the page objects, which lie all over the heap, can ask for those a
  // few steps early. Cheaper than GetPage for each index, which searches for
  // the index's block.
  template <class TVisit>
  void VisitPages(Integer Ahead, TVisit&& Visit) const {
    size_t ab = 0, ak = 0;  // the entry Ahead places on
    for (Integer skip = 0; skip < Ahead && ab < FBlocks.size(); ++skip)
      if (++ak >= FBlocks[ab].size()) ++ab, ak = 0;
    Integer index = 0;
    for (const TBlock& block : FBlocks)
      for (const TEntry& entry : block) {
        TZDRPage* ahead = nullptr;
        if (ab < FBlocks.size()) {
          ahead = FBlocks[ab][ak].Page;
          if (++ak >= FBlocks[ab].size()) ++ab, ak = 0;
        }
        Visit(index++, entry.Page, ahead);
      }
  }
  // Takes every entry of Source (which stays as it is) into this array in
  // one pass over both, as Insert of each would leave it: where both hold a
  // number, Source's page takes the entry, and this array's page, when it
  // is another object, is appended to Replaced. Both must be in order with
  // distinct numbers. A failure to allocate leaves this array as it was.
  void MergeFrom(const TZDRSortedPageArray& Source, std::vector<TZDRPage*>& Replaced);
  // Removes the entries at Indexes (ascending, distinct, in 0..Count-1) in
  // one pass: a cache dropping many pages at once moves the rest once
  // rather than once per page.
  void DeleteAtAll(const std::vector<Integer>& Indexes);

private:
  // The hash of page numbers to page objects beside the sorted entries:
  // open addressing with linear probing, at most half full, a power of two
  // of slots. It follows every change of an entry; when the entries stop
  // being distinct (a positional insert or a count raised by SetCount may
  // do that) it is dropped and PageOf searches until the array is cleared.
  struct TSlot {
    Integer PageNo;
    TZDRPage* Page;
  };
  static constexpr Integer EmptySlot = -1;  // page numbers are never negative
  // The first slot probed for PageNo; the table has at least 16 slots.
  Cardinal HomeOf(Integer PageNo) const noexcept;
  Integer SlotOf(Integer PageNo) const noexcept;
  void HashPut(Integer PageNo, TZDRPage* Page) noexcept;
  void HashErase(Integer PageNo) noexcept;
  void HashRebuild() noexcept;
  void HashDrop() noexcept;
  // SetCount without the hash's rebuild, for the changes of one entry.
  void Resize(Integer NewCount);

  // The entries lie in blocks of at most BlockMax, in order from block to
  // block: an insert or a delete moves the entries of its block only, where
  // one flat array moved every entry after the place (a cache of 16 000
  // pages filed at random, or in two rising runs as a scan reads rows and
  // their items, moved tens of kilobytes a page). Only the array's only
  // block is ever empty.
  struct TEntry {
    Integer PageNo;
    TZDRPage* Page;
  };
  using TBlock = std::vector<TEntry>;
  static constexpr size_t BlockMax = 512;
  // A block below this joins a neighbour when both fit in one.
  static constexpr size_t BlockMin = 64;
  // The block holding Index (in 0..Count-1) and the place in it.
  size_t BlockOf(Integer Index) const noexcept;
  TEntry& EntryAt(Integer Index) noexcept;
  const TEntry& EntryAt(Integer Index) const noexcept;
  // FStarts and FLasts again from block From on.
  void Reindex(size_t From) noexcept;
  // Block B joins a neighbour when it is small and both fit in one;
  // answers the first block whose index changed.
  size_t JoinSmall(size_t B);
  // Entries (in order) into fresh blocks that replace these.
  void Rebuild(const std::vector<Integer>& Numbers, const std::vector<TZDRPage*>& Pages);

  std::vector<TSlot> FSlots;
  Integer FSlotBits = 0;
  Integer FHashed = 0;          // entries in FSlots
  bool FHashValid = true;

  std::vector<TBlock> FBlocks;
  std::vector<Integer> FStarts;  // the index of each block's first entry
  std::vector<Integer> FLasts;   // the page number of each block's last entry
  Integer FCount = 0;
  Integer FGrowDelta;
  Integer FShrinkDelta;
  Integer FMaxDelta;
  // Kept by the growth policy as before the blocks; the blocks grow as
  // their entries do.
  Integer FCapacity = 0;
};
