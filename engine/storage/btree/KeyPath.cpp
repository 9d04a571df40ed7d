/*
 * Records a descent through a B-tree as page and entry numbers, root first, and keeps one such
 * path per session so that a cursor can step on without a new search. AddItem extends a path by
 * moving Level and Count together; a finished path can be compared, copied or turned into a
 * relative position. UseEntry hands a session its entry with the Leads mark cleared, and Keep sets
 * the mark once the path stands on a record. FLock guards the list, while the paths are worked on
 * outside it.
 */
#include "engine/storage/btree/KeyPath.h"

#include "engine/foundations/ZDRException.h"

void TZDRKeyPath::AddItem(Integer PageNo, Integer EntryNo, Integer EntryCount) {
  if (Level < 0 || Level >= MaxLevels)
    throw EZDRException::CreateFmt(
        11660,
        "Error in index system: adding item to key path with invalid ItemNo = %d. PageNo = %d, EntryNo = %d, "
        "EntryCount = %d",
        Level, PageNo, EntryNo, EntryCount);
  TZDRKeyPathItem& item = Items[static_cast<size_t>(Level)];
  item.PageNo = PageNo;
  item.EntryNo = EntryNo;
  item.EntryCount = EntryCount;
  ++Level;
  ++Count;
}

Integer TZDRKeyPath::GetLevelPageNo() const {
  if (Level < 0 || Level >= MaxLevels) throw EZDRException(20040, "Invalid index key path");
  return Items[static_cast<size_t>(Level)].PageNo;
}

bool TZDRKeyPath::ContainsPage(Integer PageNo) const noexcept {
  for (Integer i = 0; i < Count && i < MaxLevels; ++i)
    if (Items[static_cast<size_t>(i)].PageNo == PageNo) return true;
  return false;
}

Integer TZDRKeyPath::ComparePaths(const TZDRKeyPath& A, const TZDRKeyPath& B) {
  if (A.Count != B.Count) throw EZDRException(20051, "Invalid index key path");
  // The first differing entry from the root down decides: entries (2, 7) against (3, 0) give -1
  // whatever the leaf says. Pages are compared only as far as that level, since below it the paths
  // lie in different subtrees.
  for (Integer i = 0; i < A.Count && i < MaxLevels; ++i) {
    const TZDRKeyPathItem& a = A.Items[static_cast<size_t>(i)];
    const TZDRKeyPathItem& b = B.Items[static_cast<size_t>(i)];
    if (a.PageNo != b.PageNo) throw EZDRException(20052, "Invalid index key path");
    if (a.EntryNo != b.EntryNo) return a.EntryNo < b.EntryNo ? -1 : 1;
  }
  return 0;
}

Double TZDRKeyPath::GetPosition() const noexcept {
  // A mixed-radix fraction: the root's entry is the most significant digit.
  // Double rather than 64-bit integers for the weight: 32 levels of up to
  // 65535 entries overflow any integer, and the result is an estimate.
  Double w = 1;
  Double s = 0;
  // Runs from the leaf up so that w is the number of entries below one step of the current level.
  // Root entry 1 of 4 and leaf entry 5 of 10 give s = 5 + 1 * 10 = 15 and w = 40, so 0.375.
  for (Integer i = (Count < MaxLevels ? Count : MaxLevels) - 1; i >= 0; --i) {
    const TZDRKeyPathItem& item = Items[static_cast<size_t>(i)];
    s += static_cast<Double>(item.EntryNo) * w;
    // A count of 0 weighs as 1, which keeps w from becoming 0; an empty path returns 0 / 1.
    w *= static_cast<Double>(item.EntryCount > 0 ? item.EntryCount : 1);
  }
  return s / w;
}

// Copies only the items in use. Leaf is left alone, so the target keeps its own copied entries,
// which carry their own page number and stamp.
void TZDRKeyPath::Assign(const TZDRKeyPath& Source) noexcept {
  Count = Source.Count;
  Level = Source.Level;
  for (Integer i = 0; i < Count && i < MaxLevels; ++i) Items[static_cast<size_t>(i)] = Source.Items[static_cast<size_t>(i)];
}

TZDRKeyPathCache::~TZDRKeyPathCache() = default;

// Takes no lock itself: callers hold FLock. The pointer stays good after they release it, because
// growth of the vector moves the unique_ptrs and not the entries.
TZDRKeyPathCache::TEntry* TZDRKeyPathCache::Find(Integer SessionID) noexcept {
  for (const auto& item : FItems)
    if (item->SessionID == SessionID) return item.get();
  return nullptr;
}

Integer TZDRKeyPathCache::GetCount() const {
  std::lock_guard<TZDRShortLock> guard(FLock);
  return static_cast<Integer>(FItems.size());
}

void TZDRKeyPathCache::Clear(Integer SessionID) {
  // Freed outside the lock: a long list of paths is no short section.
  std::vector<std::unique_ptr<TEntry>> gone;
  std::unique_ptr<TEntry> one;
  {
    std::lock_guard<TZDRShortLock> guard(FLock);
    if (SessionID == -1) {
      gone.swap(FItems);
    } else {
      for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if ((*it)->SessionID == SessionID) {
          one = std::move(*it);
          FItems.erase(it);
          // A session has at most one entry, and the erase has made the iterator invalid.
          break;
        }
    }
  }
}

TZDRKeyPathCache::TEntry& TZDRKeyPathCache::UseEntry(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
                                                     const TZDRKeyPathStamp& Stamp, bool ForceReset) {
  {
    std::lock_guard<TZDRShortLock> guard(FLock);
    if (TEntry* item = Find(SessionID)) {
      // Leads is still false here when the session's last step never reached Keep, so a path left
      // half built is reset too.
      if (ForceReset || !item->Leads || !(item->Stamp == Stamp) || item->RecordPageNo != RecordPageNo ||
          item->RecordPageItemNo != RecordPageItemNo)
        item->Path.Reset();
      item->Leads = false;
      return *item;
    }
  }
  // A session's first step: the entry is made outside the lock and only
  // its session adds it, so none can come in between.
  auto made = std::make_unique<TEntry>(TEntry{SessionID, RecordPageNo, RecordPageItemNo, false, Stamp, {}});
  TEntry& entry = *made;
  std::lock_guard<TZDRShortLock> guard(FLock);
  FItems.push_back(std::move(made));
  return entry;
}

bool TZDRKeyPathCache::Holds(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
                             const TZDRKeyPathStamp& Stamp) const noexcept {
  std::lock_guard<TZDRShortLock> guard(FLock);
  // Compares without changing the entry, unlike UseEntry, so asking does not cost the session its
  // kept path.
  for (const auto& item : FItems)
    if (item->SessionID == SessionID)
      return item->Leads && item->Stamp == Stamp && item->RecordPageNo == RecordPageNo &&
             item->RecordPageItemNo == RecordPageItemNo && item->Path.Count > 0;
  return false;
}

void TZDRKeyPathCache::Keep(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
                            const TZDRKeyPathStamp& Stamp) {
  TEntry* item = nullptr;
  size_t count = 0;
  {
    // The count is read together with the look-up so that the error text describes the list that
    // was searched.
    std::lock_guard<TZDRShortLock> guard(FLock);
    item = Find(SessionID);
    count = FItems.size();
  }
  if (!item)
    throw EZDRException::CreateFmt(11630,
                                   "Index error - cannot find the key path: SessionID = %d, RecordID.PageNo = %d, "
                                   "RecordID.PageItemNo = %d, Items.Count = %d",
                                   SessionID, RecordPageNo, static_cast<Integer>(RecordPageItemNo),
                                   static_cast<Integer>(count));
  Keep(*item, RecordPageNo, RecordPageItemNo, Stamp);
}
