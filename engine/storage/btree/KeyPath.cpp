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
  for (Integer i = (Count < MaxLevels ? Count : MaxLevels) - 1; i >= 0; --i) {
    const TZDRKeyPathItem& item = Items[static_cast<size_t>(i)];
    s += static_cast<Double>(item.EntryNo) * w;
    w *= static_cast<Double>(item.EntryCount > 0 ? item.EntryCount : 1);
  }
  return s / w;
}

void TZDRKeyPath::Assign(const TZDRKeyPath& Source) noexcept {
  Count = Source.Count;
  Level = Source.Level;
  for (Integer i = 0; i < Count && i < MaxLevels; ++i) Items[static_cast<size_t>(i)] = Source.Items[static_cast<size_t>(i)];
}

TZDRKeyPathCache::~TZDRKeyPathCache() = default;

TZDRKeyPathCache::TItem* TZDRKeyPathCache::Find(Integer SessionID) noexcept {
  for (TItem& item : FItems)
    if (item.SessionID == SessionID) return &item;
  return nullptr;
}

Integer TZDRKeyPathCache::GetCount() const {
  std::lock_guard<TZDRShortLock> guard(FLock);
  return static_cast<Integer>(FItems.size());
}

void TZDRKeyPathCache::Clear(Integer SessionID) {
  std::lock_guard<TZDRShortLock> guard(FLock);
  if (SessionID == -1) {
    FItems.clear();
    return;
  }
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (it->SessionID == SessionID) {
      FItems.erase(it);
      return;
    }
}

TZDRKeyPath& TZDRKeyPathCache::Use(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
                                   const TZDRKeyPathStamp& Stamp, bool ForceReset) {
  std::lock_guard<TZDRShortLock> guard(FLock);
  TItem* item = Find(SessionID);
  if (item == nullptr) {
    FItems.push_back(TItem{SessionID, RecordPageNo, RecordPageItemNo, false, Stamp, std::make_unique<TZDRKeyPath>()});
    return *FItems.back().KeyPath;
  }
  if (ForceReset || !item->Leads || !(item->Stamp == Stamp) || item->RecordPageNo != RecordPageNo ||
      item->RecordPageItemNo != RecordPageItemNo)
    item->KeyPath->Reset();
  item->Leads = false;
  return *item->KeyPath;
}

bool TZDRKeyPathCache::Holds(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
                             const TZDRKeyPathStamp& Stamp) const noexcept {
  std::lock_guard<TZDRShortLock> guard(FLock);
  for (const TItem& item : FItems)
    if (item.SessionID == SessionID)
      return item.Leads && item.Stamp == Stamp && item.RecordPageNo == RecordPageNo &&
             item.RecordPageItemNo == RecordPageItemNo && item.KeyPath->Count > 0;
  return false;
}

void TZDRKeyPathCache::Keep(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
                            const TZDRKeyPathStamp& Stamp) {
  std::lock_guard<TZDRShortLock> guard(FLock);
  TItem* item = Find(SessionID);
  if (!item)
    throw EZDRException::CreateFmt(11630,
                                   "Index error - cannot find the key path: SessionID = %d, RecordID.PageNo = %d, "
                                   "RecordID.PageItemNo = %d, Items.Count = %d",
                                   SessionID, RecordPageNo, static_cast<Integer>(RecordPageItemNo),
                                   static_cast<Integer>(FItems.size()));
  item->RecordPageNo = RecordPageNo;
  item->RecordPageItemNo = RecordPageItemNo;
  item->Stamp = Stamp;
  item->Leads = true;
}
