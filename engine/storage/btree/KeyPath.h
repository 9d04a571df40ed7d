// Where an entry sits in a B-tree: one item per level from the root down to
// the leaf entry, and the per-session cache that lets a cursor step on from
// its current record without searching again.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

struct TZDRKeyPathItem {
  Integer PageNo = 0;
  Integer EntryNo = 0;
  Integer EntryCount = 0;  // entries of the page when the item was recorded
};

class TZDRKeyPath {
public:
  static constexpr Integer MaxLevels = 32;

  TZDRKeyPath() = default;

  void Reset() noexcept {
    Count = 0;
    Level = 0;
  }
  // Writes the item at Level and moves down; a tree deeper than 32 levels
  // raises 11660 and leaves the path as it was.
  void AddItem(Integer PageNo, Integer EntryNo, Integer EntryCount);
  void RemoveLastItem() noexcept {
    --Level;
    --Count;
  }
  void MoveToParent() noexcept { --Level; }
  void MoveToChild() noexcept { ++Level; }
  // PageNo of the item at Level; 20040 when Level is outside the items.
  Integer GetLevelPageNo() const;
  bool ContainsPage(Integer PageNo) const noexcept;
  // Position of A against B in key order: both must have the same Count
  // (20051) and the same page on every level (20052).
  static Integer ComparePaths(const TZDRKeyPath& A, const TZDRKeyPath& B);
  // The entry's relative place in key order, in [0, 1).
  Double GetPosition() const noexcept;
  void Assign(const TZDRKeyPath& Source) noexcept;

  std::array<TZDRKeyPathItem, MaxLevels> Items{};
  Integer Count = 0;
  Integer Level = 0;
};

// One cached path per session, with the record it leads to.
class TZDRKeyPathCache {
public:
  TZDRKeyPathCache() = default;
  ~TZDRKeyPathCache();
  TZDRKeyPathCache(const TZDRKeyPathCache&) = delete;
  TZDRKeyPathCache& operator=(const TZDRKeyPathCache&) = delete;

  // Drops the session's entry; -1 drops every entry.
  void Clear(Integer SessionID);
  // A copy of the session's path when it leads to this record and ForceReset
  // is not set; else an empty path, the cached one being reset (or a new
  // entry made for the session).
  std::unique_ptr<TZDRKeyPath> GetKeyPath(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
                                          bool ForceReset);
  // The session's entry takes the record and a copy of the path; 11630 for a
  // session without an entry.
  void StoreKeyPath(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo, const TZDRKeyPath& KeyPath);
  // True when the session's entry holds a path that leads to this record.
  bool Holds(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo) const noexcept;

  Integer GetCount() const noexcept { return static_cast<Integer>(FItems.size()); }

private:
  struct TItem {
    Integer SessionID;
    Integer RecordPageNo;
    Word RecordPageItemNo;
    std::unique_ptr<TZDRKeyPath> KeyPath;
  };
  TItem* Find(Integer SessionID) noexcept;

  std::vector<TItem> FItems;
};
