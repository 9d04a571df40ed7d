// Where an entry sits in a B-tree: one item per level from the root down to
// the leaf entry, and the per-session cache that lets a cursor step on from
// its current record without searching again.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundations/ShortLock.h"
#include "platform/rtl/Types.h"

struct TZDRKeyPathItem {
  Integer PageNo = 0;
  Integer EntryNo = 0;
  Integer EntryCount = 0;  // entries of the page when the item was recorded
};

// What a kept path was found under: the table's committed change count
// (moved by every commit of any session or process), the storage's undo
// count and the index manager's count of row changes made or undone in this
// process. Under another stamp the path may no longer lead where it did.
struct TZDRKeyPathStamp {
  Cardinal TableChanges = 0;
  Cardinal StorageUndos = 0;
  Cardinal RowChanges = 0;
  friend bool operator==(const TZDRKeyPathStamp&, const TZDRKeyPathStamp&) = default;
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

  // The entries of one leaf page as read under Stamp, which the B-tree
  // index keeps with a session's or a scan's path so that the steps along a
  // leaf need not find the page again. Under an unchanged stamp no row
  // changed, was undone or committed, so the page holds the same entries
  // whatever the path did since; the path itself never reads them.
  struct TLeafEntries {
    Integer PageNo = -1;
    TZDRKeyPathStamp Stamp;
    Integer EntrySize = 0;
    Integer KeySize = 0;
    Integer EntryCount = 0;
    std::vector<Byte> Entries;  // the page's entries as they lie there
    // The leaf the last read without a copy was of: a second read of it
    // copies the leaf, a walk of one step copies nothing.
    Integer SeenPageNo = -1;
  };
  TLeafEntries Leaf;
};


// One kept path per session, with the record it leads to and the stamp it
// was found under. The path is worked on where it is kept: a step takes its
// session's entry with UseEntry and, once the path stands on its record,
// marks the entry with Keep. Sessions reading the table at once share the
// list, so looking an entry up or adding one is guarded; a session's own
// entry is only ever worked on by that session, and an entry stays where it
// is until it is cleared.
class TZDRKeyPathCache {
public:
  // A session's entry. Clear drops entries only outside the session's steps
  // (its cursor leaving the table, a row change or an index emptied or
  // dropped, which hold the table's gate that every step holds too), so a
  // step may keep the entry from UseEntry to Keep.
  struct TEntry {
    const Integer SessionID;
    Integer RecordPageNo;
    Word RecordPageItemNo;
    bool Leads;  // the path leads to the record
    TZDRKeyPathStamp Stamp;
    TZDRKeyPath Path;
  };

  TZDRKeyPathCache() = default;
  ~TZDRKeyPathCache();
  TZDRKeyPathCache(const TZDRKeyPathCache&) = delete;
  TZDRKeyPathCache& operator=(const TZDRKeyPathCache&) = delete;

  // Drops the session's entry; -1 drops every entry.
  void Clear(Integer SessionID);
  // The session's entry, its path in place: as kept when it leads to this
  // record under this stamp and ForceReset is not set, else reset (an entry
  // is made for a session without one). Until Keep it leads to no record,
  // so a step that fails half way leaves nothing held.
  TEntry& UseEntry(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo, const TZDRKeyPathStamp& Stamp,
                   bool ForceReset);
  // UseEntry's path.
  TZDRKeyPath& Use(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo, const TZDRKeyPathStamp& Stamp,
                   bool ForceReset) {
    return UseEntry(SessionID, RecordPageNo, RecordPageItemNo, Stamp, ForceReset).Path;
  }
  // The entry's path now leads to this record, found under Stamp. Only the
  // entry's session writes it, and the others never read more of it than
  // its session id, so it needs no lock.
  static void Keep(TEntry& Entry, Integer RecordPageNo, Word RecordPageItemNo, const TZDRKeyPathStamp& Stamp) noexcept {
    Entry.RecordPageNo = RecordPageNo;
    Entry.RecordPageItemNo = RecordPageItemNo;
    Entry.Stamp = Stamp;
    Entry.Leads = true;
  }
  // The same for the session's entry; 11630 for a session without one.
  void Keep(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo, const TZDRKeyPathStamp& Stamp);
  // True when the session's entry holds a path that leads to this record,
  // found under this stamp.
  bool Holds(Integer SessionID, Integer RecordPageNo, Word RecordPageItemNo,
             const TZDRKeyPathStamp& Stamp) const noexcept;

  Integer GetCount() const;

private:
  TEntry* Find(Integer SessionID) noexcept;

  // Held for a look-up, an addition or a removal of an entry.
  mutable TZDRShortLock FLock;
  std::vector<std::unique_ptr<TEntry>> FItems;
};
