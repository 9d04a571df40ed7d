#include "engine/storage/page/PageArray.h"

#include <algorithm>
#include <unordered_set>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"

namespace {

// The capacity policy of both arrays. Answers the capacity the storage must
// have for NewCount entries, updating the deltas as they are used: a delta
// doubles (up to MaxDelta) each time before it is applied, so an array made
// with Delta 1 first grows by 2.
Integer PlanCapacity(Integer NewCount, Integer Count, Integer Capacity, Integer& GrowDelta,
                     Integer& ShrinkDelta, Integer MaxDelta) {
  if (NewCount <= 0) return 0;
  if (NewCount > Capacity) {
    GrowDelta = std::min(2 * GrowDelta, MaxDelta);
    return NewCount < Capacity + GrowDelta ? Capacity + GrowDelta : NewCount;
  }
  if (NewCount < Count && Capacity - NewCount > ShrinkDelta) {
    ShrinkDelta = std::min(2 * ShrinkDelta, MaxDelta);
    return NewCount;
  }
  return Capacity;
}

}  // namespace

// ---- TZDRPageArray -------------------------------------------------------

TZDRPageArray::TZDRPageArray(Integer InitialCount, Integer Delta, Integer MaxDelta)
    : FGrowDelta(Delta), FShrinkDelta(Delta), FMaxDelta(MaxDelta) {
  SetCount(InitialCount);
}

Integer TZDRPageArray::GetItem(Integer Index) const noexcept {
  return Index >= 0 && Index < FCount ? FItems[Index] : -1;
}

void TZDRPageArray::SetItem(Integer Index, Integer PageNo) noexcept {
  if (Index >= 0 && Index < FCount) FItems[Index] = PageNo;
}

Integer TZDRPageArray::IndexOf(Integer PageNo) const noexcept {
  for (Integer i = 0; i < FCount; ++i)
    if (FItems[i] == PageNo) return i;
  return -1;
}

Integer TZDRPageArray::Add(Integer PageNo, bool IgnoreExisting) {
  const Integer existing = IndexOf(PageNo);
  if (existing >= 0) {
    if (IgnoreExisting) return -1;
    throw EZDRException::CreateFmt(11812, SPageAlreadyExists, PageNo,
                                   existing);
  }
  Append(PageNo);
  return FCount - 1;
}

void TZDRPageArray::Append(Integer PageNo) {
  const Integer index = FCount;
  SetCount(FCount + 1);
  FItems[index] = PageNo;
}

void TZDRPageArray::CheckAppended(Integer From) const {
  if (From < 0) From = 0;
  if (From >= FCount) return;
  auto raise = [&](Integer At) {
    const Integer pageNo = FItems[static_cast<size_t>(At)];
    throw EZDRException::CreateFmt(11812, SPageAlreadyExists, pageNo, IndexOf(pageNo));
  };
  // Numbers handed out at the end of the file come in rising order above
  // every one held before: one pass tells that none repeats.
  {
    Int64 highest = From > 0 ? Int64(*std::max_element(FItems.begin(), FItems.begin() + From))
                             : Int64(FItems[static_cast<size_t>(From)]) - 1;
    Integer i = From;
    for (; i < FCount && FItems[static_cast<size_t>(i)] > highest; ++i) highest = FItems[static_cast<size_t>(i)];
    if (i == FCount) return;
  }
  // Short lists are searched; a long one is hashed once for the batch.
  if (FCount <= 64) {
    for (Integer i = From; i < FCount; ++i)
      for (Integer j = 0; j < i; ++j)
        if (FItems[static_cast<size_t>(j)] == FItems[static_cast<size_t>(i)]) raise(i);
    return;
  }
  std::unordered_set<Integer> seen(FItems.begin(), FItems.begin() + From);
  for (Integer i = From; i < FCount; ++i)
    if (!seen.insert(FItems[static_cast<size_t>(i)]).second) raise(i);
}

void TZDRPageArray::Delete(Integer Index) {
  if (Index < 0 || Index >= FCount) return;
  std::copy(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
  SetCount(FCount - 1);
}

void TZDRPageArray::Remove(Integer PageNo) { Delete(IndexOf(PageNo)); }

Integer TZDRPageArray::AppendFrom(const TZDRPageArray& Source, Integer N) {
  if (Source.FCount == 0) return 0;
  if (N <= 0 || N >= Source.FCount) N = Source.FCount;
  const Integer from = Source.FCount - N;
  const Integer at = FCount;
  SetCount(FCount + N);
  // Source may be this array: its entries are still in place after the resize.
  const std::vector<Integer>& items = &Source == this ? FItems : Source.FItems;
  std::copy(items.begin() + from, items.begin() + from + N, FItems.begin() + at);
  return N;
}

Integer TZDRPageArray::MoveFrom(TZDRPageArray& Source, Integer N) {
  if (&Source == this) return 0;
  const Integer copied = AppendFrom(Source, N);
  Source.SetCount(Source.FCount - copied);
  return copied;
}

void TZDRPageArray::SetCount(Integer NewCount) {
  if (NewCount < 0) NewCount = 0;
  const Integer capacity = PlanCapacity(NewCount, FCount, FCapacity, FGrowDelta, FShrinkDelta, FMaxDelta);
  if (capacity != FCapacity) {
    FItems.resize(static_cast<size_t>(capacity));
    if (capacity == 0) FItems.shrink_to_fit();
    FCapacity = capacity;
  }
  // Entries that come into use again must not show old numbers.
  if (NewCount > FCount) std::fill(FItems.begin() + FCount, FItems.begin() + NewCount, 0);
  FCount = NewCount;
}

// ---- TZDRSortedPageArray -------------------------------------------------

TZDRSortedPageArray::TZDRSortedPageArray(Integer InitialCount, Integer Delta, Integer MaxDelta)
    : FGrowDelta(Delta), FShrinkDelta(Delta), FMaxDelta(MaxDelta) {
  SetCount(InitialCount);
}

size_t TZDRSortedPageArray::BlockOf(Integer Index) const noexcept {
  // The last block starting at or before Index: only an only block is
  // empty, so that one holds Index.
  return static_cast<size_t>(std::upper_bound(FStarts.begin(), FStarts.end(), Index) - FStarts.begin()) - 1;
}

TZDRSortedPageArray::TEntry& TZDRSortedPageArray::EntryAt(Integer Index) noexcept {
  const size_t b = BlockOf(Index);
  return FBlocks[b][static_cast<size_t>(Index - FStarts[b])];
}

const TZDRSortedPageArray::TEntry& TZDRSortedPageArray::EntryAt(Integer Index) const noexcept {
  const size_t b = BlockOf(Index);
  return FBlocks[b][static_cast<size_t>(Index - FStarts[b])];
}

void TZDRSortedPageArray::Reindex(size_t From) noexcept {
  FStarts.resize(FBlocks.size());
  FLasts.resize(FBlocks.size());
  for (size_t b = From; b < FBlocks.size(); ++b) {
    FStarts[b] = b == 0 ? 0 : FStarts[b - 1] + static_cast<Integer>(FBlocks[b - 1].size());
    FLasts[b] = FBlocks[b].empty() ? 0 : FBlocks[b].back().PageNo;
  }
}

size_t TZDRSortedPageArray::JoinSmall(size_t B) {
  if (B >= FBlocks.size()) return B;
  if (FBlocks[B].empty()) {
    if (FBlocks.size() == 1) return B;
    FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(B));
    return B > 0 ? B - 1 : 0;
  }
  if (FBlocks[B].size() >= BlockMin) return B;
  // Without joins, a long-lived cache whose entries leave here and there
  // would end with many near-empty blocks, and every change reindexes them.
  if (B + 1 < FBlocks.size() && FBlocks[B].size() + FBlocks[B + 1].size() <= BlockMax) {
    FBlocks[B].insert(FBlocks[B].end(), FBlocks[B + 1].begin(), FBlocks[B + 1].end());
    FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(B + 1));
    return B;
  }
  if (B > 0 && FBlocks[B - 1].size() + FBlocks[B].size() <= BlockMax) {
    FBlocks[B - 1].insert(FBlocks[B - 1].end(), FBlocks[B].begin(), FBlocks[B].end());
    FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(B));
    return B - 1;
  }
  return B;
}

void TZDRSortedPageArray::Rebuild(const std::vector<Integer>& Numbers, const std::vector<TZDRPage*>& Pages) {
  // Half-full blocks, so that the inserts that follow split few of them.
  constexpr size_t fill = BlockMax / 2;
  std::vector<TBlock> blocks;
  blocks.reserve(Numbers.size() / fill + 1);
  for (size_t i = 0; i < Numbers.size(); i += fill) {
    const size_t end = std::min(Numbers.size(), i + fill);
    TBlock block;
    block.reserve(BlockMax);
    for (size_t j = i; j < end; ++j) block.push_back({Numbers[j], Pages[j]});
    blocks.push_back(std::move(block));
  }
  std::vector<Integer> starts(blocks.size()), lasts(blocks.size());
  FBlocks.swap(blocks);
  FStarts.swap(starts);
  FLasts.swap(lasts);
  FCount = static_cast<Integer>(Numbers.size());
  Reindex(0);
}

Integer TZDRSortedPageArray::FindPosition(Integer PageNo) const noexcept {
  if (FCount == 0) return 0;
  // The first block whose last number is not less than PageNo holds the
  // place; past all of them it is the end.
  const size_t b = static_cast<size_t>(std::lower_bound(FLasts.begin(), FLasts.end(), PageNo) - FLasts.begin());
  if (b == FBlocks.size()) return FCount;
  const TBlock& block = FBlocks[b];
  const auto at = std::lower_bound(block.begin(), block.end(), PageNo,
                                   [](const TEntry& e, Integer n) { return e.PageNo < n; });
  return FStarts[b] + static_cast<Integer>(at - block.begin());
}

Integer TZDRSortedPageArray::IndexOf(Integer PageNo) const noexcept {
  const Integer i = FindPosition(PageNo);
  return i < FCount && EntryAt(i).PageNo == PageNo ? i : -1;
}

Integer TZDRSortedPageArray::Find(Integer PageNo, TZDRPage*& Page) const noexcept {
  const Integer i = IndexOf(PageNo);
  Page = i >= 0 ? EntryAt(i).Page : nullptr;
  return i;
}

TZDRPage* TZDRSortedPageArray::PageOf(Integer PageNo) const noexcept {
  if (!FHashValid) {
    TZDRPage* page = nullptr;
    Find(PageNo, page);
    return page;
  }
  if (FHashed == 0 || PageNo < 0) return nullptr;
  const TSlot& slot = FSlots[static_cast<size_t>(SlotOf(PageNo))];
  return slot.PageNo == PageNo ? slot.Page : nullptr;
}

Cardinal TZDRSortedPageArray::HomeOf(Integer PageNo) const noexcept {
  // Four consecutive numbers share a home of four adjacent slots (one
  // cache line), one each: a scan looks its pages up in order and meets one
  // line of the table for four pages, not one for each. Fibonacci hashing
  // spreads these groups over the table. (Groups of eight made the probes
  // longer where two groups met.)
  constexpr Integer GroupBits = 2;
  const auto number = static_cast<Cardinal>(PageNo);
  const Cardinal group = ((number >> GroupBits) * 0x9E3779B1u) >> (32 - (FSlotBits - GroupBits));
  return (group << GroupBits) | (number & ((Cardinal(1) << GroupBits) - 1));
}

Integer TZDRSortedPageArray::SlotOf(Integer PageNo) const noexcept {
  const Cardinal mask = (Cardinal(1) << FSlotBits) - 1;
  Cardinal i = HomeOf(PageNo);
  while (FSlots[i].PageNo != EmptySlot && FSlots[i].PageNo != PageNo) i = (i + 1) & mask;
  return static_cast<Integer>(i);
}

void TZDRSortedPageArray::HashPut(Integer PageNo, TZDRPage* Page) noexcept {
  if (!FHashValid) return;
  if (PageNo < 0) {
    HashDrop();
    return;
  }
  if ((FHashed + 1) * 2 > static_cast<Integer>(FSlots.size())) {
    Integer bits = std::max<Integer>(FSlotBits, 4);
    while ((FHashed + 1) * 2 > (Integer(1) << bits)) ++bits;
    std::vector<TSlot> grown;
    try {
      grown.assign(size_t(1) << bits, TSlot{EmptySlot, nullptr});
    } catch (...) {
      // Without room for the hash the searches go on as before.
      HashDrop();
      return;
    }
    grown.swap(FSlots);
    FSlotBits = bits;
    for (const TSlot& slot : grown)
      if (slot.PageNo != EmptySlot) FSlots[static_cast<size_t>(SlotOf(slot.PageNo))] = slot;
  }
  TSlot& slot = FSlots[static_cast<size_t>(SlotOf(PageNo))];
  if (slot.PageNo == PageNo) {
    // A second entry of one number: the hash could not say which one a
    // search finds.
    HashDrop();
    return;
  }
  slot = {PageNo, Page};
  ++FHashed;
}

void TZDRSortedPageArray::HashErase(Integer PageNo) noexcept {
  if (!FHashValid || FHashed == 0 || PageNo < 0) return;
  const Cardinal mask = (Cardinal(1) << FSlotBits) - 1;
  Cardinal i = static_cast<Cardinal>(SlotOf(PageNo));
  if (FSlots[i].PageNo != PageNo) return;
  // Backward-shift deletion: the entries after the hole that probed past it
  // move up, so that no marker of a deleted slot is needed.
  Cardinal j = i;
  for (;;) {
    FSlots[i].PageNo = EmptySlot;
    FSlots[i].Page = nullptr;
    for (;;) {
      j = (j + 1) & mask;
      if (FSlots[j].PageNo == EmptySlot) {
        --FHashed;
        return;
      }
      const Cardinal home = HomeOf(FSlots[j].PageNo);
      // The entry at j stays when its home lies cyclically in (i, j].
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (!stays) break;
    }
    FSlots[i] = FSlots[j];
    i = j;
  }
}

void TZDRSortedPageArray::HashRebuild() noexcept {
  FSlots.clear();
  FSlotBits = 0;
  FHashed = 0;
  FHashValid = true;
  // Sized for all the entries at once, so that the puts never grow it.
  Integer bits = 4;
  while (FCount * 2 > (Integer(1) << bits)) ++bits;
  if (FCount > 0) {
    try {
      FSlots.assign(size_t(1) << bits, TSlot{EmptySlot, nullptr});
      FSlotBits = bits;
    } catch (...) {
      HashDrop();
      return;
    }
  }
  for (const TBlock& block : FBlocks)
    for (const TEntry& e : block) {
      if (!FHashValid) return;
      HashPut(e.PageNo, e.Page);
    }
}

void TZDRSortedPageArray::HashDrop() noexcept {
  FHashValid = false;
  FSlots.clear();
  FSlots.shrink_to_fit();
  FSlotBits = 0;
  FHashed = 0;
}

Integer TZDRSortedPageArray::Insert(Integer PageNo, TZDRPage* Page) {
  const Integer i = FindPosition(PageNo);
  if (i < FCount && EntryAt(i).PageNo == PageNo)
    throw EZDRException::CreateFmt(FCount == 1 ? 11802 : 11803,
                                   SPageAlreadyExists, PageNo, i);
  InsertAt(i, PageNo, Page);
  return i;
}

void TZDRSortedPageArray::InsertAt(Integer Index, Integer PageNo, TZDRPage* Page) {
  if (Index < 0 || Index > FCount) return;
  if (FBlocks.empty()) {
    FBlocks.emplace_back();
    FBlocks.back().reserve(BlockMax);
    Reindex(0);
  }
  // At a block's start the entry ends the block before: a rising run files
  // at a block's end, where nothing moves.
  size_t b = Index == FCount ? FBlocks.size() - 1 : BlockOf(Index);
  if (b > 0 && Index == FStarts[b]) --b;
  TBlock& block = FBlocks[b];
  if (block.capacity() == block.size()) block.reserve(BlockMax + 1);
  block.insert(block.begin() + (Index - FStarts[b]), TEntry{PageNo, Page});
  if (block.size() > BlockMax) {
    TBlock upper;
    upper.reserve(BlockMax);
    const size_t half = block.size() / 2;
    upper.assign(block.begin() + static_cast<std::ptrdiff_t>(half), block.end());
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(b + 1), std::move(upper));
    FBlocks[b].resize(half);
  }
  if (FCount >= FCapacity)
    FCapacity = PlanCapacity(FCount + 1, FCount, FCapacity, FGrowDelta, FShrinkDelta, FMaxDelta);
  ++FCount;
  Reindex(b);
  HashPut(PageNo, Page);
}

void TZDRSortedPageArray::DeleteAt(Integer Index) {
  if (Index < 0 || Index >= FCount) return;
  const size_t b = BlockOf(Index);
  TBlock& block = FBlocks[b];
  const auto at = block.begin() + (Index - FStarts[b]);
  HashErase(at->PageNo);
  block.erase(at);
  FCapacity = PlanCapacity(FCount - 1, FCount, FCapacity, FGrowDelta, FShrinkDelta, FMaxDelta);
  --FCount;
  Reindex(JoinSmall(b));
  if (FCount == 0) Resize(0);
}

Integer TZDRSortedPageArray::GetPageNo(Integer Index) const noexcept {
  return Index >= 0 && Index < FCount ? EntryAt(Index).PageNo : -1;
}

TZDRPage* TZDRSortedPageArray::GetPage(Integer Index) const noexcept {
  return Index >= 0 && Index < FCount ? EntryAt(Index).Page : nullptr;
}

void TZDRSortedPageArray::SetPage(Integer Index, TZDRPage* Page) noexcept {
  if (Index < 0 || Index >= FCount) return;
  TEntry& entry = EntryAt(Index);
  entry.Page = Page;
  if (FHashValid && FHashed > 0) {
    TSlot& slot = FSlots[static_cast<size_t>(SlotOf(entry.PageNo))];
    if (slot.PageNo == entry.PageNo) slot.Page = Page;
  }
}

void TZDRSortedPageArray::Delete(Integer PageNo, bool IgnoreMissing) {
  const Integer i = IndexOf(PageNo);
  if (i < 0) {
    if (IgnoreMissing) return;
    if (FCount == 0) throw EZDRException::CreateFmt(11799, "Invalid item count - ItemCount = %d", FCount);
    throw EZDRException::CreateFmt(11800, "Error - element not found. Key = %d, itemCount = %d", PageNo, FCount);
  }
  DeleteAt(i);
}

void TZDRSortedPageArray::SetCount(Integer NewCount) {
  const Integer before = FCount;
  Resize(NewCount);
  if (FCount != before) HashRebuild();
}

void TZDRSortedPageArray::MergeFrom(const TZDRSortedPageArray& Source, std::vector<TZDRPage*>& Replaced) {
  const Integer total = FCount + Source.FCount;
  std::vector<Integer> numbers;
  std::vector<TZDRPage*> pages;
  numbers.reserve(static_cast<size_t>(total));
  pages.reserve(static_cast<size_t>(total));
  const size_t replacedBefore = Replaced.size();
  try {
    Integer i = 0, j = 0;
    while (i < FCount || j < Source.FCount) {
      const TEntry* mine = i < FCount ? &EntryAt(i) : nullptr;
      const TEntry* theirs = j < Source.FCount ? &Source.EntryAt(j) : nullptr;
      if (!theirs || (mine && mine->PageNo < theirs->PageNo)) {
        numbers.push_back(mine->PageNo);
        pages.push_back(mine->Page);
        ++i;
        continue;
      }
      if (mine && mine->PageNo == theirs->PageNo) {
        if (mine->Page != theirs->Page) Replaced.push_back(mine->Page);
        ++i;
      }
      numbers.push_back(theirs->PageNo);
      pages.push_back(theirs->Page);
      ++j;
    }
    Integer growDelta = FGrowDelta, shrinkDelta = FShrinkDelta;
    const Integer capacity = PlanCapacity(static_cast<Integer>(numbers.size()), FCount, FCapacity, growDelta,
                                          shrinkDelta, FMaxDelta);
    Rebuild(numbers, pages);
    FCapacity = capacity;
    FGrowDelta = growDelta;
    FShrinkDelta = shrinkDelta;
  } catch (...) {
    Replaced.resize(replacedBefore);
    throw;
  }
  HashRebuild();
}

void TZDRSortedPageArray::DeleteAtAll(const std::vector<Integer>& Indexes) {
  if (Indexes.empty() || FCount == 0) return;
  size_t next = 0;
  const size_t first = BlockOf(std::max<Integer>(0, std::min<Integer>(Indexes.front(), FCount - 1)));
  for (size_t b = first; b < FBlocks.size() && next < Indexes.size(); ++b) {
    TBlock& block = FBlocks[b];
    const Integer start = FStarts[b];
    size_t kept = 0;
    for (size_t k = 0; k < block.size(); ++k) {
      if (next < Indexes.size() && Indexes[next] == start + static_cast<Integer>(k)) {
        HashErase(block[k].PageNo);
        ++next;
        continue;
      }
      block[kept++] = block[k];
    }
    block.resize(kept);
  }
  // Empty blocks go, small neighbours join, in one pass.
  size_t out = first;
  for (size_t b = first; b < FBlocks.size(); ++b) {
    if (FBlocks[b].empty()) continue;
    if (out > first && FBlocks[out - 1].size() + FBlocks[b].size() <= BlockMax &&
        (FBlocks[out - 1].size() < BlockMin || FBlocks[b].size() < BlockMin)) {
      FBlocks[out - 1].insert(FBlocks[out - 1].end(), FBlocks[b].begin(), FBlocks[b].end());
      continue;
    }
    if (out != b) FBlocks[out] = std::move(FBlocks[b]);
    ++out;
  }
  if (out == 0 && !FBlocks.empty()) {
    FBlocks.resize(1);
    FBlocks[0].clear();
  } else {
    FBlocks.resize(out);
  }
  Integer count = 0;
  for (const TBlock& block : FBlocks) count += static_cast<Integer>(block.size());
  FCapacity = PlanCapacity(count, FCount, FCapacity, FGrowDelta, FShrinkDelta, FMaxDelta);
  FCount = count;
  Reindex(first > 0 ? first - 1 : 0);
}

void TZDRSortedPageArray::Resize(Integer NewCount) {
  if (NewCount < 0) NewCount = 0;
  const Integer capacity = PlanCapacity(NewCount, FCount, FCapacity, FGrowDelta, FShrinkDelta, FMaxDelta);
  if (NewCount == 0) {
    // A cache's list of modified pages empties at every commit and fills
    // again at the next change: its first block stays for that.
    if (FBlocks.size() > 1) FBlocks.resize(1);
    if (!FBlocks.empty()) {
      FBlocks[0].clear();
      if (FBlocks[0].capacity() > 2 * BlockMax) TBlock().swap(FBlocks[0]);
    }
  } else if (NewCount < FCount) {
    const size_t b = BlockOf(NewCount - 1);
    FBlocks[b].resize(static_cast<size_t>(NewCount - FStarts[b]));
    FBlocks.resize(b + 1);
  } else if (NewCount > FCount) {
    // Entries that come into use again must not show old numbers.
    if (FBlocks.empty()) FBlocks.emplace_back();
    Integer missing = NewCount - FCount;
    while (missing > 0) {
      if (FBlocks.back().size() >= BlockMax) FBlocks.emplace_back();
      TBlock& block = FBlocks.back();
      const Integer room = static_cast<Integer>(BlockMax - block.size());
      const Integer n = std::min(room, missing);
      block.resize(block.size() + static_cast<size_t>(n), TEntry{0, nullptr});
      missing -= n;
    }
  }
  FCapacity = capacity;
  FCount = NewCount;
  Reindex(0);
}
