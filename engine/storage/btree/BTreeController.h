// The work on one index page that searches, inserts with splits, deletes
// with merges, frees and checks; the leaf and node controllers fill in the
// operations, this base holds what both share.
//
// A page is marked modified before its bytes change, never after: until it
// is marked, the cache shares its image with every reader, and a cancelled
// modification keeps that image as the committed one (a page that changes
// and then leaves the tree through a merge is never marked at all).
//
// Comparison kinds of Find: 0 none (first or last entry), 1 equal, 2 less,
// 3 greater, 4 less or equal, 5 greater or equal. Find compares over the
// first Columns columns of the key (TZDRBTreeKeyRef::AllColumns: every
// one), a count that travels down the descent with the key: the layout is
// shared by every session searching the index at once.
#pragma once

#include "platform/rtl/Types.h"

class TZDRBTreePage;
class TZDRKeyPath;
struct TZDRChangedBytes;

class TZDRBTreePageController {
public:
  // Results of BinarySearch.
  static constexpr Integer bsFound = 1;
  static constexpr Integer bsNotFound = 2;
  static constexpr Integer bsEmpty = 5;
  // Modes of BinarySearch.
  static constexpr Integer bsmFirst = 0;
  static constexpr Integer bsmLast = 1;
  static constexpr Integer bsmAny = 2;

  explicit TZDRBTreePageController(TZDRBTreePage& Page) : Page(Page) {}
  virtual ~TZDRBTreePageController() = default;
  TZDRBTreePageController(const TZDRBTreePageController&) = delete;
  TZDRBTreePageController& operator=(const TZDRBTreePageController&) = delete;

  virtual void Insert(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) = 0;
  virtual bool Delete(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) = 0;
  // Depth counts the levels above; a chain deeper than a tree can be is a
  // damaged index (20032) rather than an endless descent.
  virtual void FreeSubtree(Integer SessionID, Integer KeepPageNo, Integer Depth) = 0;
  virtual void CheckIntegrity(Integer SessionID, TZDRKeyPath& KeyPath) = 0;
  virtual bool FindEntry(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) = 0;
  virtual bool FindFirst(Integer SessionID, TZDRKeyPath& KeyPath) = 0;
  virtual bool FindLast(Integer SessionID, TZDRKeyPath& KeyPath) = 0;
  virtual bool Find(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key,
                    Integer Columns) = 0;
  virtual void GetFirstKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) = 0;
  virtual void GetLastKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) = 0;

  bool HasRoomForEntry() const noexcept;
  bool IsOverfull() const noexcept;
  bool IsUnderfull() const noexcept;
  // Whether both pages' entries fit in one page. An exact fit merges: an
  // emptied page beside a full sibling must still leave the tree.
  bool CanMergeWith(const TZDRBTreePage& Sibling) const noexcept;
  void GrowPage();
  // Over the first Columns columns, as TZDRBTreeKeyRef::CompareKeys.
  Integer CompareKeyAt(const Byte* Key, Integer i, Integer Columns) const;
  // The position of Key from entry Low on, comparing the first Columns
  // columns; see the result and mode codes.
  Integer BinarySearch(const Byte* Key, Integer Low, Integer Mode, Integer& Result, Integer Columns) const;
  // Key nullptr leaves the new key zero-filled.
  void InsertEntryAt(const Byte* Key, const Byte* Ref, Integer Pos);
  void RemoveEntryAt(Integer i);
  // The entry with Key (first of the equal ones, walking on while equal) and
  // Ref; without a key every entry is looked at.
  bool FindEntryPos(const Byte* Key, const Byte* Ref, Integer& Pos) const;

  // The page itself is marked modified by the caller, before it changed.
  void Split(Integer SessionID, TZDRKeyPath& KeyPath);
  void SplitRoot(Integer SessionID);
  void SplitPage(Integer SessionID, TZDRKeyPath& KeyPath);
  // After a deletion left a non-root page under-filled: merge into the
  // previous sibling, else into the next. True when this page left the tree.
  // The page itself is marked modified by the caller, as for Split.
  bool TryMerge(Integer SessionID, TZDRKeyPath& KeyPath);
  bool MergeWithSibling(Integer SessionID, TZDRKeyPath& KeyPath, Integer SiblingPageNo, bool IsPrev);
  void MergeIntoPrev(Integer SessionID, TZDRKeyPath& KeyPath, TZDRBTreePage& Sibling);
  void MergeIntoNext(Integer SessionID, TZDRKeyPath& KeyPath, TZDRBTreePage& Sibling);

  void MarkModified(Integer SessionID, const TZDRChangedBytes* Changed = nullptr);
  [[noreturn]] void RaiseCircular(Integer EntryNo) const;

  TZDRBTreePage& Page;
};
