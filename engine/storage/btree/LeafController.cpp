/*
 * Works on a single leaf page: finds, inserts, deletes and checks the entries that pair a key with
 * a row reference. Searches go through BinarySearch, which gives the place of a match or, without
 * one, the place where the key would go in. Changes mark the page first, then move the entries,
 * then split or merge when the fill is out of bounds. The find methods add this page's item to the
 * key path only on success, which lets the node above drop just its own item and try another
 * child.
 */
#include "engine/storage/btree/LeafController.h"

#include <cstring>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/btree/BTreePages.h"
#include "engine/storage/btree/KeyPath.h"
#include "engine/storage/page/Caches.h"

void TZDRBTreeLeafController::Insert(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) {
  Integer result = 0;
  const Integer pos = BinarySearch(Key, 0, bsmAny, result, TZDRBTreeKeyRef::AllColumns);
  // The entry goes in at pos: the entries from there on move up by one, the
  // new one is written in their place and the count changes, nothing else
  // of the page, so that a savepoint keeps only the head and the entry's
  // worth of bytes the move covers. A split that follows changes only the
  // head of this page (its next page and count); what else it writes is
  // other pages'.
  TZDRChangedBytes changed;
  changed.HeadBytes = TZDRBTreePage::HeaderSize;
  changed.From = static_cast<Integer>(Page.KeyAt(pos) - Page.GetBuffer());
  // Covers the moved entries plus the new one: with 10 entries of 20 bytes and pos 7 that is (10 -
  // 7 + 1) * 20 = 80 bytes.
  changed.To = changed.From + (Page.GetEntryCount() - pos + 1) * Page.GetEntrySize();
  changed.Shift = Page.GetEntrySize();
  MarkModified(SessionID, &changed);
  InsertEntryAt(Key, Ref, pos);
  // The entry is already in the page here, so the split shares out all entries, the new one
  // included. KeyPath holds only the levels above, as the leaf adds no item of its own.
  if (IsOverfull()) Split(SessionID, KeyPath);
}

bool TZDRBTreeLeafController::Delete(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) {
  Integer pos = 0;
  // A miss returns before the page is marked, so the node above can go on to the next child that
  // may hold the same key.
  if (!FindEntryPos(Key, Ref, pos)) return false;
  MarkModified(SessionID);
  RemoveEntryAt(pos);
  if (IsUnderfull()) TryMerge(SessionID, KeyPath);
  return true;
}

void TZDRBTreeLeafController::FreeSubtree(Integer SessionID, Integer KeepPageNo, Integer /*Depth*/) {
  if (Page.GetPageNo() != KeepPageNo) Page.Index.FreePage(SessionID, Page.GetPageNo());
}

void TZDRBTreeLeafController::CheckIntegrity(Integer /*SessionID*/, TZDRKeyPath& /*KeyPath*/) {
  for (Integer i = 0; i + 1 < Page.GetEntryCount(); ++i)
    if (Page.KeyRef.CompareKeys(Page.KeyAt(i), Page.KeyAt(i + 1), TZDRBTreeKeyRef::AllColumns) > 0)
      throw EZDRException::CreateFmt(20028, "Index integrity violated. PageNo=%d EntryNo=%d", Page.GetPageNo(), i);
}

bool TZDRBTreeLeafController::FindEntry(Integer /*SessionID*/, const Byte* Key, TZDRKeyPath& KeyPath,
                                        const Byte* Ref) {
  Integer pos = 0;
  if (!FindEntryPos(Key, Ref, pos)) return false;
  KeyPath.AddItem(Page.GetPageNo(), pos, Page.GetEntryCount());
  return true;
}

bool TZDRBTreeLeafController::FindFirst(Integer /*SessionID*/, TZDRKeyPath& KeyPath) {
  if (Page.GetEntryCount() == 0) return false;
  KeyPath.AddItem(Page.GetPageNo(), 0, Page.GetEntryCount());
  return true;
}

bool TZDRBTreeLeafController::FindLast(Integer /*SessionID*/, TZDRKeyPath& KeyPath) {
  if (Page.GetEntryCount() == 0) return false;
  KeyPath.AddItem(Page.GetPageNo(), Page.GetEntryCount() - 1, Page.GetEntryCount());
  return true;
}

bool TZDRBTreeLeafController::Find(Integer /*SessionID*/, bool Forward, TZDRKeyPath& KeyPath, Integer Kind,
                                   const Byte* Key, Integer Columns) {
  return Forward ? FindForward(KeyPath, Kind, Key, Columns) : FindBackward(KeyPath, Kind, Key, Columns);
}

// Kind selects the entries wanted against Key: 0 any, 1 equal, 2 less, 3 greater, 4 less or equal,
// 5 greater or equal. For keys 10, 20, 20, 30 and Key 20, kinds 1 to 5 give positions 1, 0, 3, 0
// and 1.
bool TZDRBTreeLeafController::FindForward(TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key, Integer Columns) {
  const Integer count = Page.GetEntryCount();
  if (count == 0) return false;
  Integer result = 0;
  Integer pos = -1;
  switch (Kind) {
    case 0:
      pos = 0;
      break;
    case 1:
      pos = BinarySearch(Key, 0, bsmFirst, result, Columns);
      if (result != bsFound) pos = -1;
      break;
    case 2:
      // If anything lies below Key, entry 0 does, so the search only settles whether there is such
      // an entry.
      pos = BinarySearch(Key, 0, bsmFirst, result, Columns) - 1 >= 0 ? 0 : -1;
      break;
    case 3:
      pos = BinarySearch(Key, 0, bsmLast, result, Columns);
      // On a match pos is the last equal entry and the next one is greater; without a match pos
      // already is the first greater entry.
      if (result == bsFound) ++pos;
      if (pos >= count) pos = -1;
      break;
    case 4: {
      Integer p = BinarySearch(Key, 0, bsmFirst, result, Columns);
      if (result != bsFound) --p;
      pos = p >= 0 ? 0 : -1;
      break;
    }
    case 5:
      pos = BinarySearch(Key, 0, bsmFirst, result, Columns);
      if (pos >= count) pos = -1;
      break;
    default:
      return false;
  }
  if (pos < 0) return false;
  KeyPath.AddItem(Page.GetPageNo(), pos, count);
  return true;
}

// Takes the last qualifying entry instead: for keys 10, 20, 20, 30 and Key 20, kinds 1 to 5 give
// positions 2, 0, 3, 2 and 3.
bool TZDRBTreeLeafController::FindBackward(TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key, Integer Columns) {
  const Integer count = Page.GetEntryCount();
  if (count == 0) return false;
  Integer result = 0;
  Integer pos = -1;
  switch (Kind) {
    case 0:
      pos = count - 1;
      break;
    case 1:
      pos = BinarySearch(Key, 0, bsmLast, result, Columns);
      if (result != bsFound) pos = -1;
      break;
    case 2:
      pos = BinarySearch(Key, 0, bsmFirst, result, Columns) - 1;
      break;
    case 3: {
      Integer p = BinarySearch(Key, 0, bsmLast, result, Columns);
      if (result == bsFound) ++p;
      pos = p < count ? count - 1 : -1;
      break;
    }
    case 4:
      pos = BinarySearch(Key, 0, bsmLast, result, Columns);
      if (result != bsFound) --pos;
      break;
    case 5:
      // Any match will do, because only whether the position lies inside the page matters; the
      // last entry is then the answer.
      pos = BinarySearch(Key, 0, bsmAny, result, Columns) < count ? count - 1 : -1;
      break;
    default:
      return false;
  }
  if (pos < 0) return false;
  KeyPath.AddItem(Page.GetPageNo(), pos, count);
  return true;
}

void TZDRBTreeLeafController::GetFirstKey(Integer /*SessionID*/, Byte* KeyBuffer, Integer /*Depth*/) {
  if (Page.GetEntryCount() == 0) throw EZDRException(20025, "Index error: page is empty");
  std::memmove(KeyBuffer, Page.KeyAt(0), static_cast<size_t>(Page.GetKeySize()));
}

void TZDRBTreeLeafController::GetLastKey(Integer /*SessionID*/, Byte* KeyBuffer, Integer /*Depth*/) {
  if (Page.GetEntryCount() == 0) throw EZDRException(20025, "Index error: page is empty");
  std::memmove(KeyBuffer, Page.KeyAt(Page.GetEntryCount() - 1), static_cast<size_t>(Page.GetKeySize()));
}

bool TZDRBTreeLeafController::RefEquals(const Byte* Ref, Integer i) const {
  return TZDRBTreeKeyRef::SameBytes(Page.RefAt(i), Ref, Page.KeyRef.RefSize);
}
