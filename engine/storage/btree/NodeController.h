// Node pages: the entries that point at child pages. Entry i's child holds
// the keys from entry i's key up to entry i+1's key; searches start at entry
// 1, so entry 0's key is never compared on the way down.
#pragma once

#include "engine/storage/btree/BTreeController.h"

class TZDRBTreeNodeController : public TZDRBTreePageController {
public:
  using TZDRBTreePageController::TZDRBTreePageController;

  void Insert(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) override;
  bool Delete(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) override;
  void FreeSubtree(Integer SessionID, Integer KeepPageNo, Integer Depth) override;
  void CheckIntegrity(Integer SessionID, TZDRKeyPath& KeyPath) override;
  bool FindEntry(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) override;
  bool FindFirst(Integer SessionID, TZDRKeyPath& KeyPath) override;
  bool FindLast(Integer SessionID, TZDRKeyPath& KeyPath) override;
  bool Find(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key,
            Integer Columns) override;
  void GetFirstKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) override;
  void GetLastKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) override;

  // The children that may hold keys of the kind over the first Columns
  // columns; all of them without a key.
  void GetChildRange(const Byte* Key, Integer Kind, Integer Columns, Integer& Low, Integer& High) const;
  bool FindInChildren(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key,
                      Integer Columns, Integer Low, Integer High);
  bool FindEntryInChildren(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref, Integer Low,
                           Integer High);
  // The new separator lands right after the entry the insert descended by.
  void InsertIntoNode(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, Integer ChildPageNo);
  // Removes the entry of a child that merged away (the entry at the path's
  // Level) and moves the separators that bounded it. SeparatorKey, when
  // given, replaces a separator that would otherwise come from an entry 0
  // key or from an entry the node does not have.
  void DeleteFromNode(Integer SessionID, TZDRKeyPath& KeyPath, bool MergedIntoPrev, const Byte* SeparatorKey);

private:
  void CheckDepth(Integer Depth) const;
  // Writes Key over entry EntryNo of the page on the path's level Level.
  void SetPathKey(Integer SessionID, const TZDRKeyPath& KeyPath, Integer Level, Integer EntryNo, const Byte* Key);
};
