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

// The entries an emptied sorted array keeps room for (see Resize).
constexpr size_t KeptEmptyStorage = 4096;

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

Integer TZDRSortedPageArray::FindPosition(Integer PageNo) const noexcept {
  // A scan files its pages in ascending runs, each just after the one filed
  // before it: that place is tried first, then the search.
  const Integer next = FLastInserted + 1;
  if (FHashValid && next > 0 && next <= FCount && FPageNos[next - 1] < PageNo && (next == FCount || FPageNos[next] >= PageNo))
    return next;
  return static_cast<Integer>(std::lower_bound(FPageNos.begin(), FPageNos.begin() + FCount, PageNo) -
                              FPageNos.begin());
}

Integer TZDRSortedPageArray::IndexOf(Integer PageNo) const noexcept {
  const Integer i = FindPosition(PageNo);
  return i < FCount && FPageNos[i] == PageNo ? i : -1;
}

Integer TZDRSortedPageArray::Find(Integer PageNo, TZDRPage*& Page) const noexcept {
  const Integer i = IndexOf(PageNo);
  Page = i >= 0 ? FPages[i] : nullptr;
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
  for (Integer i = 0; i < FCount && FHashValid; ++i) HashPut(FPageNos[i], FPages[i]);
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
  if (i < FCount && FPageNos[i] == PageNo)
    throw EZDRException::CreateFmt(FCount == 1 ? 11802 : 11803,
                                   SPageAlreadyExists, PageNo, i);
  InsertAt(i, PageNo, Page);
  return i;
}

void TZDRSortedPageArray::InsertAt(Integer Index, Integer PageNo, TZDRPage* Page) {
  if (Index < 0 || Index > FCount) return;
  const Integer last = FCount;
  // With room left the entry moves in at once: the growth policy changes
  // nothing then, and the entry the insert takes is written below anyway.
  if (FCount < FCapacity)
    ++FCount;
  else
    Resize(FCount + 1);
  std::copy_backward(FPageNos.begin() + Index, FPageNos.begin() + last, FPageNos.begin() + last + 1);
  std::copy_backward(FPages.begin() + Index, FPages.begin() + last, FPages.begin() + last + 1);
  FPageNos[Index] = PageNo;
  FPages[Index] = Page;
  FLastInserted = Index;
  HashPut(PageNo, Page);
}

void TZDRSortedPageArray::DeleteAt(Integer Index) {
  if (Index < 0 || Index >= FCount) return;
  HashErase(FPageNos[Index]);
  std::copy(FPageNos.begin() + Index + 1, FPageNos.begin() + FCount, FPageNos.begin() + Index);
  std::copy(FPages.begin() + Index + 1, FPages.begin() + FCount, FPages.begin() + Index);
  Resize(FCount - 1);
}

Integer TZDRSortedPageArray::GetPageNo(Integer Index) const noexcept {
  return Index >= 0 && Index < FCount ? FPageNos[Index] : -1;
}

TZDRPage* TZDRSortedPageArray::GetPage(Integer Index) const noexcept {
  return Index >= 0 && Index < FCount ? FPages[Index] : nullptr;
}

void TZDRSortedPageArray::SetPage(Integer Index, TZDRPage* Page) noexcept {
  if (Index < 0 || Index >= FCount) return;
  FPages[Index] = Page;
  if (FHashValid && FHashed > 0) {
    TSlot& slot = FSlots[static_cast<size_t>(SlotOf(FPageNos[Index]))];
    if (slot.PageNo == FPageNos[Index]) slot.Page = Page;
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
  FLastInserted = -1;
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
      if (j >= Source.FCount || (i < FCount && FPageNos[i] < Source.FPageNos[j])) {
        numbers.push_back(FPageNos[i]);
        pages.push_back(FPages[i++]);
        continue;
      }
      if (i < FCount && FPageNos[i] == Source.FPageNos[j]) {
        if (FPages[i] != Source.FPages[j]) Replaced.push_back(FPages[i]);
        ++i;
      }
      numbers.push_back(Source.FPageNos[j]);
      pages.push_back(Source.FPages[j++]);
    }
    Resize(static_cast<Integer>(numbers.size()));
  } catch (...) {
    Replaced.resize(replacedBefore);
    throw;
  }
  std::copy(numbers.begin(), numbers.end(), FPageNos.begin());
  std::copy(pages.begin(), pages.end(), FPages.begin());
  FLastInserted = -1;
  HashRebuild();
}

void TZDRSortedPageArray::DeleteAtAll(const std::vector<Integer>& Indexes) {
  if (Indexes.empty()) return;
  Integer kept = Indexes.front();
  size_t next = 0;
  for (Integer i = Indexes.front(); i < FCount; ++i) {
    if (next < Indexes.size() && Indexes[next] == i) {
      HashErase(FPageNos[i]);
      ++next;
      continue;
    }
    FPageNos[kept] = FPageNos[i];
    FPages[kept] = FPages[i];
    ++kept;
  }
  FLastInserted = -1;
  Resize(kept);
}

void TZDRSortedPageArray::Resize(Integer NewCount) {
  if (NewCount < 0) NewCount = 0;
  const Integer capacity = PlanCapacity(NewCount, FCount, FCapacity, FGrowDelta, FShrinkDelta, FMaxDelta);
  if (capacity != FCapacity) {
    // The storage grows with the capacity but stays when the capacity
    // falls: a cache's list of modified pages empties at every commit and
    // fills again at the next change, and allocating and clearing the whole
    // capacity each time cost more than the change. Only a large storage
    // goes when the array empties.
    if (static_cast<size_t>(capacity) > FPages.size()) {
      FPageNos.resize(static_cast<size_t>(capacity));
      FPages.resize(static_cast<size_t>(capacity));
    } else if (capacity == 0 && FPages.size() > KeptEmptyStorage) {
      FPageNos.clear();
      FPages.clear();
      FPageNos.shrink_to_fit();
      FPages.shrink_to_fit();
    }
    FCapacity = capacity;
  }
  if (NewCount > FCount) {
    std::fill(FPageNos.begin() + FCount, FPageNos.begin() + NewCount, 0);
    std::fill(FPages.begin() + FCount, FPages.begin() + NewCount, nullptr);
  }
  FCount = NewCount;
}
