// Leaf pages: the entries that point at rows.
#pragma once

#include "engine/storage/btree/BTreeController.h"

// The bottom level of the tree, where the recursion of the node controllers ends. SessionID and
// Depth are part of the shared interface; the searches here need neither, because a leaf opens no
// further page.
class TZDRBTreeLeafController : public TZDRBTreePageController {
public:
  using TZDRBTreePageController::TZDRBTreePageController;

  void Insert(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) override;
  bool Delete(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) override;
  void FreeSubtree(Integer SessionID, Integer KeepPageNo, Integer Depth) override;
  void CheckIntegrity(Integer SessionID, TZDRKeyPath& KeyPath) override;
  bool FindEntry(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) override;
  bool FindFirst(Integer SessionID, TZDRKeyPath& KeyPath) override;
  bool FindLast(Integer SessionID, TZDRKeyPath& KeyPath) override;
  // Columns limits how many key columns are compared, so a partial key can match a run of entries.
  bool Find(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key,
            Integer Columns) override;
  void GetFirstKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) override;
  void GetLastKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) override;

  // Compares RefSize bytes of entry i with Ref; i must be an entry of the page.
  bool RefEquals(const Byte* Ref, Integer i) const;
  // The first (FindForward) or last (FindBackward) qualifying entry of the
  // page, added to the key path.
  bool FindForward(TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key, Integer Columns);
  bool FindBackward(TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key, Integer Columns);
};
