/*
 * Handles the inner pages of the tree, whose entries pair a separator key with a child page
 * number. Each operation picks a child or a range of children, records the choice in the key path,
 * pins the child and passes the call down. Entry 0 has no separator in use, so searches start at
 * entry 1 and a key below all separators belongs to child 0. InsertIntoNode and DeleteFromNode
 * take the changes that come back up after a child was split or merged, and rely on the path to
 * find the entry concerned.
 */
#include "engine/storage/btree/NodeController.h"

#include "engine/foundations/ZDRException.h"
#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/btree/BTreePages.h"
#include "engine/storage/btree/KeyPath.h"

namespace {

// Puts a child's page number into the four-byte form in which a node's entry stores it.
void RefOfPageNo(Integer PageNo, Byte (&Ref)[4]) noexcept { WriteIndexInt32(Ref, PageNo); }

[[noreturn]] void RaiseIntegrity(Integer Code, Integer PageNo, Integer EntryNo) {
  throw EZDRException::CreateFmt(Code, "Index integrity violated. PageNo=%d EntryNo=%d", PageNo, EntryNo);
}

[[noreturn]] void RaiseLink(Integer Code, Integer PageNo, Integer EntryNo) {
  throw EZDRException::CreateFmt(Code, "Index integrity violated. Invlaid leaf link. PageNo=%d EntryNo=%d", PageNo,
                                 EntryNo);
}

}  // namespace

// Depth counts from the top of the recursion, so 31 passes and 32 raises. Without the limit, a
// page that leads back to one of its ancestors would be followed endlessly.
void TZDRBTreeNodeController::CheckDepth(Integer Depth) const {
  if (Depth >= TZDRKeyPath::MaxLevels) RaiseCircular(0);
}

void TZDRBTreeNodeController::Insert(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) {
  Integer result = 0;
  Integer i = BinarySearch(Key, 1, bsmAny, result, TZDRBTreeKeyRef::AllColumns);
  // Without a match the search gives the first greater separator, and the key belongs to the child
  // before it. With separators 20 and 40 at entries 1 and 2, key 30 gives 2 and then 1, key 5
  // gives 1 and then 0.
  if (result != bsFound) --i;
  KeyPath.AddItem(Page.GetPageNo(), i, Page.GetEntryCount());
  TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(i));
  child.Insert(SessionID, Key, KeyPath, Ref);
  child.Release();
}

bool TZDRBTreeNodeController::Delete(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) {
  Integer low = 0;
  Integer high = 0;
  GetChildRange(Key, 1, TZDRBTreeKeyRef::AllColumns, low, high);
  // Equal keys can spread over several children, so each candidate is tried until one holds the
  // entry with this Ref.
  for (Integer i = low; i <= high; ++i) {
    KeyPath.AddItem(Page.GetPageNo(), i, Page.GetEntryCount());
    TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(i));
    const bool done = child.Delete(SessionID, Key, KeyPath, Ref);
    child.Release();
    if (done) return true;
    // A child that found nothing has left the path as it got it, so only this level's item has to
    // go.
    KeyPath.RemoveLastItem();
  }
  return false;
}

void TZDRBTreeNodeController::FreeSubtree(Integer SessionID, Integer KeepPageNo, Integer Depth) {
  if (Page.GetPageNo() == -1) return;
  CheckDepth(Depth);
  for (Integer i = 0; i < Page.GetEntryCount(); ++i) {
    TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(i));
    // Passes -1 so that KeepPageNo spares only the page the call started at; the pages below are
    // all freed. They go first because this page holds their numbers.
    child.Controller().FreeSubtree(SessionID, -1, Depth + 1);
    child.Release();
  }
  if (Page.GetPageNo() != KeepPageNo) Page.Index.FreePage(SessionID, Page.GetPageNo());
}

void TZDRBTreeNodeController::CheckIntegrity(Integer SessionID, TZDRKeyPath& KeyPath) {
  TZDRBTreePageAccess& index = Page.Index;
  const Integer count = Page.GetEntryCount();
  const Integer pageNo = Page.GetPageNo();
  TZDRBTreeKeyBuffer key(Page.KeyRef);
  for (Integer i = 0; i < count; ++i) {
    // The path holds just the ancestors at this point, as each round removes its own item, so
    // finding this page there means a loop.
    if (KeyPath.ContainsPage(pageNo)) RaiseCircular(i);
    KeyPath.AddItem(pageNo, i, count);
    TZDRBTreePin child(index, SessionID, Page.ChildAt(i));
    // Neighbouring entries must agree with the sibling links of their children. The outer links of
    // the first and last child lead out of this node and are not compared here.
    if (i > 0 && Page.ChildAt(i - 1) != child.GetPrevPageNo()) RaiseLink(20033, pageNo, i);
    if (i < count - 1 && Page.ChildAt(i + 1) != child.GetNextPageNo()) RaiseLink(20034, pageNo, i);
    child.CheckIntegrity(SessionID, KeyPath);
    child.Release();
    KeyPath.RemoveLastItem();
  }
  if (count < 3) return;
  // Each round checks separators i and i + 1 against each other and against the children beside
  // them; with 4 entries i is 1 and then 2.
  for (Integer i = 1; i <= count - 2; ++i) {
    const TZDRBTreeKeyRef& keyRef = Page.KeyRef;
    if (keyRef.CompareKeys(Page.KeyAt(i), Page.KeyAt(i + 1), TZDRBTreeKeyRef::AllColumns) > 0) RaiseIntegrity(20029, pageNo, i);
    TZDRBTreePin before(index, SessionID, Page.ChildAt(i - 1));
    before.GetLastKey(SessionID, key.Get());
    before.Release();
    // The child before a separator may end with a key equal to it, which is why searches for equal
    // keys also look one child to the left.
    if (keyRef.CompareKeys(key.Get(), Page.KeyAt(i), TZDRBTreeKeyRef::AllColumns) > 0) RaiseIntegrity(20030, pageNo, i);
    TZDRBTreePin after(index, SessionID, Page.ChildAt(i + 1));
    after.GetFirstKey(SessionID, key.Get());
    after.Release();
    if (keyRef.CompareKeys(key.Get(), Page.KeyAt(i + 1), TZDRBTreeKeyRef::AllColumns) < 0) RaiseIntegrity(20031, pageNo, i);
  }
}

bool TZDRBTreeNodeController::FindEntry(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath,
                                        const Byte* Ref) {
  Integer low = 0;
  Integer high = 0;
  GetChildRange(Key, 1, TZDRBTreeKeyRef::AllColumns, low, high);
  return FindEntryInChildren(SessionID, Key, KeyPath, Ref, low, high);
}

bool TZDRBTreeNodeController::FindFirst(Integer SessionID, TZDRKeyPath& KeyPath) {
  KeyPath.AddItem(Page.GetPageNo(), 0, Page.GetEntryCount());
  TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(0));
  const bool found = child.FindFirst(SessionID, KeyPath);
  child.Release();
  return found;
}

bool TZDRBTreeNodeController::FindLast(Integer SessionID, TZDRKeyPath& KeyPath) {
  const Integer last = Page.GetEntryCount() - 1;
  KeyPath.AddItem(Page.GetPageNo(), last, Page.GetEntryCount());
  TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(last));
  const bool found = child.FindLast(SessionID, KeyPath);
  child.Release();
  return found;
}

bool TZDRBTreeNodeController::Find(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind,
                                   const Byte* Key, Integer Columns) {
  Integer low = 0;
  Integer high = 0;
  // Kind 0 compares no key, and the null pointer makes GetChildRange return every child.
  GetChildRange(Kind == 0 ? nullptr : Key, Kind, Columns, low, high);
  return FindInChildren(SessionID, Forward, KeyPath, Kind, Key, Columns, low, high);
}

void TZDRBTreeNodeController::GetFirstKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) {
  CheckDepth(Depth);
  TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(0));
  // Goes through the controller so that Depth is passed on and the limit holds over the whole
  // descent.
  child.Controller().GetFirstKey(SessionID, KeyBuffer, Depth + 1);
  child.Release();
}

void TZDRBTreeNodeController::GetLastKey(Integer SessionID, Byte* KeyBuffer, Integer Depth) {
  CheckDepth(Depth);
  TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(Page.GetEntryCount() - 1));
  child.Controller().GetLastKey(SessionID, KeyBuffer, Depth + 1);
  child.Release();
}

// Narrows a search to the children that can hold qualifying entries; Kind has the meaning it has
// in the leaf's searches. Take separators 20, 20, 40 at entries 1 to 3: for key 20 kind 1 gives
// children 0 to 2, kind 2 only 0, kind 3 gives 2 to 3, kind 4 gives 0 to 2 and kind 5 gives 0 to
// 3. A null Key leaves the full range.
void TZDRBTreeNodeController::GetChildRange(const Byte* Key, Integer Kind, Integer Columns, Integer& Low,
                                            Integer& High) const {
  const Integer count = Page.GetEntryCount();
  Low = 0;
  High = count - 1;
  if (!Key) return;
  Integer result = 0;
  switch (Kind) {
    case 1: {
      const Integer first = BinarySearch(Key, 1, bsmFirst, result, Columns);
      if (result == bsFound) {
        Low = first - 1 < 0 ? 0 : first - 1;
        High = BinarySearch(Key, 1, bsmLast, result, Columns);
      } else {
        // Key lies between two separators, so one child remains: with 20, 20, 40 key 30 gives
        // first = 3 and child 2.
        Low = first - 1;
        High = Low;
      }
      break;
    }
    case 2:
      Low = 0;
      High = BinarySearch(Key, 1, bsmFirst, result, Columns) - 1;
      break;
    case 3: {
      Integer p = BinarySearch(Key, 1, bsmLast, result, Columns);
      if (result != bsFound) --p;
      Low = p;
      High = count - 1;
      break;
    }
    case 4: {
      Integer p = BinarySearch(Key, 1, bsmLast, result, Columns);
      if (result != bsFound) --p;
      Low = 0;
      High = p;
      break;
    }
    case 5:
      Low = BinarySearch(Key, 1, bsmFirst, result, Columns) - 1;
      High = count - 1;
      break;
    default:
      break;
  }
}

bool TZDRBTreeNodeController::FindInChildren(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind,
                                             const Byte* Key, Integer Columns, Integer Low, Integer High) {
  const Integer count = Page.GetEntryCount();
  for (Integer n = 0; n <= High - Low; ++n) {
    // Visits the children in the direction of the search, so the first hit is the nearest one. A
    // child in the range may still hold nothing that qualifies, and then the next is tried.
    const Integer i = Forward ? Low + n : High - n;
    KeyPath.AddItem(Page.GetPageNo(), i, count);
    TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(i));
    const bool found = child.Find(SessionID, Forward, KeyPath, Kind, Key, Columns);
    child.Release();
    if (found) return true;
    KeyPath.RemoveLastItem();
  }
  return false;
}

bool TZDRBTreeNodeController::FindEntryInChildren(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath,
                                                  const Byte* Ref, Integer Low, Integer High) {
  const Integer count = Page.GetEntryCount();
  for (Integer i = Low; i <= High; ++i) {
    KeyPath.AddItem(Page.GetPageNo(), i, count);
    TZDRBTreePin child(Page.Index, SessionID, Page.ChildAt(i));
    const bool found = child.FindEntry(SessionID, Key, KeyPath, Ref);
    child.Release();
    if (found) return true;
    KeyPath.RemoveLastItem();
  }
  return false;
}

void TZDRBTreeNodeController::InsertIntoNode(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath,
                                             Integer ChildPageNo) {
  const Integer count = Page.GetEntryCount();
  // The new child goes directly behind the one it was split from, so KeyPath.Level must stand on
  // this node's item: entry 2 gives position 3. With no more than one entry it is appended.
  const Integer pos = count > 1 ? KeyPath.Items[static_cast<size_t>(KeyPath.Level)].EntryNo + 1 : count;
  Byte ref[4];
  RefOfPageNo(ChildPageNo, ref);
  MarkModified(SessionID);
  InsertEntryAt(Key, ref, pos);
  if (IsOverfull()) Split(SessionID, KeyPath);
}

void TZDRBTreeNodeController::SetPathKey(Integer SessionID, const TZDRKeyPath& KeyPath, Integer Level,
                                         Integer EntryNo, const Byte* Key) {
  const Integer pageNo = KeyPath.Items[static_cast<size_t>(Level)].PageNo;
  // The caller's own page is changed through Page; any other page of the path is pinned and marked
  // first.
  if (pageNo == Page.GetPageNo()) {
    Page.SetKeyAt(EntryNo, Key);
    return;  // marked by DeleteFromNode before anything changed
  }
  TZDRBTreePin page(Page.Index, SessionID, pageNo);
  if (EntryNo >= page.GetEntryCount()) RaiseIntegrity(20029, pageNo, EntryNo);
  Page.Index.MarkModified(SessionID, page);
  page.SetKeyAt(EntryNo, Key);
  page.Release();
}

// Removes the entry of a child that was merged into a sibling. KeyPath.Level must stand on this
// node's item, and SeparatorKey stands in where this page has no separator to offer. Separators
// are put right before the entry goes, since the path's numbers and the key pointer refer to the
// page as it still is.
void TZDRBTreeNodeController::DeleteFromNode(Integer SessionID, TZDRKeyPath& KeyPath, bool MergedIntoPrev,
                                             const Byte* SeparatorKey) {
  const Integer level = KeyPath.Level;
  const Integer entry = KeyPath.Items[static_cast<size_t>(level)].EntryNo;
  const Integer count = Page.GetEntryCount();
  MarkModified(SessionID);
  if (MergedIntoPrev) {
    // This node's subtree now starts at its entry 1: the separator that leads
    // here, at the nearest level above whose entry is not 0, moves up to it.
    const Byte* key = count > 1 ? Page.KeyAt(1) : SeparatorKey;
    // Only the loss of entry 0 changes where this subtree begins. For a path of root entry 2 and
    // entry 0 here, the root's separator 2 takes the key. If every level above is at entry 0, this
    // is the left edge of the tree and no separator leads here.
    if (entry == 0 && key) {
      for (Integer j = level - 1; j >= 0; --j) {
        const TZDRKeyPathItem& item = KeyPath.Items[static_cast<size_t>(j)];
        if (item.EntryNo > 0) {
          SetPathKey(SessionID, KeyPath, j, item.EntryNo, key);
          break;
        }
      }
    }
  } else {
    // The next sibling's subtree now begins with the moved keys: its
    // separator, at the first level upwards where the path is not at the last
    // entry, comes down to the merged child's own separator.
    const Byte* key = entry > 0 ? Page.KeyAt(entry) : SeparatorKey;
    if (key) {
      for (Integer c = level; c >= 0; --c) {
        const TZDRKeyPathItem& item = KeyPath.Items[static_cast<size_t>(c)];
        // At the last entry the next sibling hangs under a higher node, so the search goes up. For
        // entry 1 of 3 it stops at once: entry 2 takes the key of entry 1 and moves into its place
        // with the removal below.
        if (item.EntryNo == item.EntryCount - 1) continue;
        SetPathKey(SessionID, KeyPath, c, item.EntryNo + 1, key);
        break;
      }
    }
  }
  // Comes after the separator updates because key may point into this page, where the removal
  // shifts the entries.
  RemoveEntryAt(entry);
  if (IsUnderfull()) TryMerge(SessionID, KeyPath);
}
