/*
 * Searches, edits, splits and merges the sorted entries of one index page. Positions come from a
 * binary search and feed the insertion and removal of entries, which shift the rest to keep the
 * array dense. Splits and merges also repair the links between neighbouring pages and then change
 * the parent, which they reach through KeyPath, so the path must stand at this page's level when
 * they start. Here -1 as a page number means no neighbour, and the key of a node's entry 0 is not
 * reliable, so merges fetch the real one first.
 */
#include "engine/storage/btree/BTreeController.h"

#include <cstring>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/btree/BTreePages.h"
#include "engine/storage/btree/KeyPath.h"

// Counts the page as if it already had one more entry; an exact fit is still room. With 100 bytes
// left after the headers and 20-byte entries, 4 entries give true and 5 give false.
bool TZDRBTreePageController::HasRoomForEntry() const noexcept {
  return Page.GetPageSize() >=
         (Page.GetEntryCount() + 1) * Page.GetEntrySize() + Page.GetExtraHeaderSize() + TZDRBTreePage::HeaderSize;
}

// A page filled to its last byte is not overfull; it takes at least one byte more than the page
// size.
bool TZDRBTreePageController::IsOverfull() const noexcept {
  return Page.GetPageSize() <
         Page.GetEntryCount() * Page.GetEntrySize() + Page.GetExtraHeaderSize() + TZDRBTreePage::HeaderSize;
}

// The root may hold any number of entries. For other pages the limit is half the space after the
// headers: with 4000 such bytes and 20-byte entries, 99 entries (1980 bytes) are too few and 100
// are enough.
bool TZDRBTreePageController::IsUnderfull() const noexcept {
  if (Page.GetIsRoot() == 1) return false;
  return Page.GetEntryCount() * Page.GetEntrySize() <
         (Page.GetPageSize() - TZDRBTreePage::HeaderSize - Page.GetExtraHeaderSize()) / 2;
}

// Entry size and extra header are taken from this page for both, so the two must share one layout,
// as siblings of the same level do.
bool TZDRBTreePageController::CanMergeWith(const TZDRBTreePage& Sibling) const noexcept {
  return (Page.GetEntryCount() + Sibling.GetEntryCount()) * Page.GetEntrySize() + TZDRBTreePage::HeaderSize +
             Page.GetExtraHeaderSize() <=
         Sibling.GetPageSize();
}

// Adds space for exactly one entry, which is what InsertEntryAt lacks when the page is full.
void TZDRBTreePageController::GrowPage() { Page.EnlargeBuffer(Page.GetPageSize() + Page.GetEntrySize()); }

Integer TZDRBTreePageController::CompareKeyAt(const Byte* Key, Integer i, Integer Columns) const {
  return Page.KeyRef.CompareKeys(Key, Page.KeyAt(i), Columns);
}

namespace {

// The entries of a page as one search reads them: the keys lie EntrySize
// bytes apart from the first, compared in the search's order.
struct TSearchedKeys {
  const Byte* First;
  size_t EntrySize;
  TZDRBTreeKeyOrder Order;
  Integer Compare(const Byte* Key, Integer i) const { return Order(Key, First + static_cast<size_t>(i) * EntrySize); }
  // The run of entries equal to Key around Pos (an equal one) reaches down
  // to the result, no further than Low: the neighbour is asked first, as
  // most keys are unique, then the run halved.
  Integer FirstEqual(const Byte* Key, Integer Low, Integer Pos) const {
    // With the keys 5 7 7 7 7 9, Low 0 and Pos 3, entry 2 is equal, so the halving runs over 0 to
    // 2: entry 1 is equal, entry 0 is not, and the result is 1.
    if (Pos - 1 < Low || Compare(Key, Pos - 1) != 0) return Pos;
    Integer lo = Low;
    Integer hi = Pos - 1;  // equal
    while (lo < hi) {
      // Rounds down, so mid stays below hi and setting hi to mid always shrinks the range.
      const Integer mid = lo + (hi - lo) / 2;
      if (Compare(Key, mid) == 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    return hi;
  }
  // The same upwards, no further than High.
  Integer LastEqual(const Byte* Key, Integer Pos, Integer High) const {
    if (Pos + 1 > High || Compare(Key, Pos + 1) != 0) return Pos;
    Integer lo = Pos + 1;  // equal
    Integer hi = High;
    while (lo < hi) {
      // Rounds up, the opposite of FirstEqual: with lo 4 and hi 5, rounding down would give 4
      // again and an equal entry there would loop forever.
      const Integer mid = hi - (hi - lo) / 2;
      if (Compare(Key, mid) == 0)
        lo = mid;
      else
        hi = mid - 1;
    }
    return lo;
  }
};

// The result points into the page's buffer, so it must be made anew after entries move or the
// buffer grows.
TSearchedKeys SearchedKeysOf(const TZDRBTreePage& Page, Integer Columns) {
  return TSearchedKeys{Page.KeyAt(0), static_cast<size_t>(Page.GetEntrySize()), TZDRBTreeKeyOrder(Page.KeyRef, Columns)};
}

}  // namespace

Integer TZDRBTreePageController::BinarySearch(const Byte* Key, Integer Low, Integer Mode, Integer& Result,
                                              Integer Columns) const {
  const Integer count = Page.GetEntryCount();
  // Low is ignored here: an empty page answers position 0.
  if (count == 0) {
    Result = bsEmpty;
    return 0;
  }
  const TSearchedKeys keys = SearchedKeysOf(Page, Columns);
  Integer lo = Low;
  Integer hi = count - 1;
  while (lo <= hi) {
    const Integer mid = (lo + hi) / 2;
    const Integer c = keys.Compare(Key, mid);
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      Result = bsFound;
      // Low bounds the run as well as the search, so entries below it are never compared, even
      // when the caller starts above entry 0.
      if (Mode == bsmFirst) return keys.FirstEqual(Key, Low, mid);
      if (Mode == bsmLast) return keys.LastEqual(Key, mid, count - 1);
      return mid;
    }
  }
  // lo is now the first entry from Low on that is greater than Key, which is where Key would be
  // inserted. For the keys 10 20 30 and Key 25 it is 2; for Key 35 it is 3, the entry count, so
  // the result need not be an existing entry.
  Result = bsNotFound;
  return lo;
}

void TZDRBTreePageController::InsertEntryAt(const Byte* Key, const Byte* Ref, Integer Pos) {
  // Must come before KeyAt, because enlarging the buffer may move it and leave an earlier pointer
  // dangling.
  if (!HasRoomForEntry()) GrowPage();
  const Integer count = Page.GetEntryCount();
  const Integer size = Page.GetEntrySize();
  Byte* at = Page.KeyAt(Pos);
  // Opens the gap: with 5 entries and Pos 2, entries 2 to 4 move to 3 to 5. Pos equal to the count
  // moves nothing and appends. Key and Ref are read only after this, so they must not point into
  // the entries that move.
  std::memmove(at + size, at, static_cast<size_t>((count - Pos) * size));
  std::memset(at, 0, static_cast<size_t>(Page.GetKeySize()));
  if (Key) std::memcpy(at, Key, static_cast<size_t>(Page.GetKeySize()));
  std::memcpy(Page.RefAt(Pos), Ref, static_cast<size_t>(Page.GetRefSize()));
  if (Page.GetHasExtraRef() == 1)
    std::memset(Page.RefAt(Pos) + Page.GetRefSize(), 0, static_cast<size_t>(Page.GetExtraRefSize()));
  Page.SetEntryCount(count + 1);
}

void TZDRBTreePageController::RemoveEntryAt(Integer i) {
  const Integer count = Page.GetEntryCount();
  if (count < 1) throw EZDRException(20025, "Index error: page is empty");
  const Integer size = Page.GetEntrySize();
  // With 5 entries and i 1, the three entries 2 to 4 move down by one. i must lie between 0 and
  // count - 1, as a larger one would make the length negative.
  std::memmove(Page.KeyAt(i), Page.KeyAt(i + 1), static_cast<size_t>((count - 1 - i) * size));
  Page.SetEntryCount(count - 1);
}

namespace {

// The first of the entries First to Last (Stride bytes apart from At on)
// whose reference is Ref, or -1. A delete among the equal keys of a common
// value looks at every one of them page after page: with the reference's
// size known here the comparison is a load or two, not a call per entry.
template <size_t Size>
Integer EntryOfRef(const Byte* At, size_t Stride, Integer First, Integer Last, const Byte* Ref) noexcept {
  Byte wanted[Size];
  std::memcpy(wanted, Ref, Size);
  for (Integer i = First; i <= Last; ++i, At += Stride)
    if (std::memcmp(At, wanted, Size) == 0) return i;
  return -1;
}

// At is the reference of entry First, not of entry 0, while the result is a position in the page.
Integer EntryOfRef(const Byte* At, size_t Stride, Integer First, Integer Last, const Byte* Ref,
                   Integer RefSize) noexcept {
  switch (RefSize) {
    case 4:  // a node's child page
      return EntryOfRef<4>(At, Stride, First, Last, Ref);
    case 6:  // a leaf's row: page and item
      return EntryOfRef<6>(At, Stride, First, Last, Ref);
    case 8:
      return EntryOfRef<8>(At, Stride, First, Last, Ref);
    default:
      for (Integer i = First; i <= Last; ++i, At += Stride)
        if (TZDRBTreeKeyRef::SameBytes(At, Ref, RefSize)) return i;
      return -1;
  }
}

}  // namespace

// Pos is written only on success, so a caller's value survives a failed search.
bool TZDRBTreePageController::FindEntryPos(const Byte* Key, const Byte* Ref, Integer& Pos) const {
  const Integer count = Page.GetEntryCount();
  const Integer refSize = Page.GetRefSize();
  if (!Key) {
    for (Integer i = 0; i < count; ++i)
      if (TZDRBTreeKeyRef::SameBytes(Page.RefAt(i), Ref, refSize)) {
        Pos = i;
        return true;
      }
    return false;
  }
  Integer result = 0;
  const Integer all = TZDRBTreeKeyRef::AllColumns;
  const Integer first = BinarySearch(Key, 0, bsmFirst, result, all);
  if (result != bsFound) return false;
  // The equal keys' run is found by halving; only their references are
  // looked at one by one.
  const Integer last = SearchedKeysOf(Page, all).LastEqual(Key, first, count - 1);
  const Integer found =
      EntryOfRef(Page.RefAt(first), static_cast<size_t>(Page.GetEntrySize()), first, last, Ref, refSize);
  if (found < 0) return false;
  Pos = found;
  return true;
}

void TZDRBTreePageController::MarkModified(Integer SessionID, const TZDRChangedBytes* Changed) {
  Page.Index.MarkModified(SessionID, Page, Changed);
}

void TZDRBTreePageController::RaiseCircular(Integer EntryNo) const {
  throw EZDRException::CreateFmt(20032, "Index integrity violated. Circular links. PageNo=%d EntryNo=%d",
                                 Page.GetPageNo(), EntryNo);
}

// ---- splits ------------------------------------------------------------------

void TZDRBTreePageController::Split(Integer SessionID, TZDRKeyPath& KeyPath) {
  if (Page.GetIsRoot() == 1)
    SplitRoot(SessionID);
  else
    SplitPage(SessionID, KeyPath);
}

// The root keeps its page number: its entries move to two new children and it becomes the node
// above them, so the tree gains a level. With 7 entries the left child gets 3 and the right one 4.
void TZDRBTreePageController::SplitRoot(Integer SessionID) {
  TZDRBTreePageAccess& index = Page.Index;
  TZDRBTreePagePtr left = index.NewPage(SessionID);
  TZDRBTreePagePtr right = index.NewPage(SessionID);
  const Integer count = Page.GetEntryCount();
  const Integer half = count / 2;
  left->CopyEntriesFrom(Page, 0, half);
  right->CopyEntriesFrom(Page, half, count - half);
  left->SetIsRoot(0);
  right->SetIsRoot(0);
  left->SetNextPageNo(right->GetPageNo());
  right->SetPrevPageNo(left->GetPageNo());
  Page.SetIsLeaf(0);
  Page.SetEntryCount(0);
  TZDRKeyPath unused;
  // The first child needs no key, since entry 0 of a node is not compared by its key; the second
  // one carries the first key of the right half as separator.
  Page.InsertIntoNode(SessionID, nullptr, unused, left->GetPageNo());
  Page.InsertIntoNode(SessionID, right->KeyAt(0), unused, right->GetPageNo());
  index.ReleasePage(left);
  index.ReleasePage(right);
}

// The upper half moves to a new page on the right, while this page keeps its number and the lower
// half, so the parent's entry for it stays valid and only one entry is added above.
void TZDRBTreePageController::SplitPage(Integer SessionID, TZDRKeyPath& KeyPath) {
  TZDRBTreePageAccess& index = Page.Index;
  TZDRBTreePagePtr right = index.NewPage(SessionID);
  const Integer count = Page.GetEntryCount();
  const Integer half = count / 2;
  right->CopyEntriesFrom(Page, half, count - half);
  // Read before this page's own link is changed below, otherwise the old next page would drop out
  // of the chain.
  right->SetNextPageNo(Page.GetNextPageNo());
  right->SetPrevPageNo(Page.GetPageNo());
  if (right->GetNextPageNo() != -1) {
    TZDRBTreePin next(index, SessionID, right->GetNextPageNo());
    index.MarkModified(SessionID, next);
    next.SetPrevPageNo(right->GetPageNo());
    next.Release();
  }
  Page.SetNextPageNo(right->GetPageNo());
  Page.SetEntryCount(half);
  // The parent's insertion works at the path's current level, so the path goes up for it and comes
  // back down afterwards.
  KeyPath.MoveToParent();
  TZDRBTreePin parent(index, SessionID, KeyPath.GetLevelPageNo());
  parent.InsertIntoNode(SessionID, right->KeyAt(0), KeyPath, right->GetPageNo());
  parent.Release();
  KeyPath.MoveToChild();
  index.ReleasePage(right);
}

// ---- merges ------------------------------------------------------------------

bool TZDRBTreePageController::TryMerge(Integer SessionID, TZDRKeyPath& KeyPath) {
  if (Page.GetIsRoot() == 1) return false;
  if (Page.GetPrevPageNo() != -1 && MergeWithSibling(SessionID, KeyPath, Page.GetPrevPageNo(), true)) return true;
  if (Page.GetNextPageNo() != -1 && MergeWithSibling(SessionID, KeyPath, Page.GetNextPageNo(), false)) return true;
  return false;
}

bool TZDRBTreePageController::MergeWithSibling(Integer SessionID, TZDRKeyPath& KeyPath, Integer SiblingPageNo,
                                               bool IsPrev) {
  TZDRBTreePageAccess& index = Page.Index;
  TZDRBTreePin sibling(index, SessionID, SiblingPageNo);
  if (!CanMergeWith(sibling)) {
    sibling.Release();
    return false;
  }
  if (IsPrev)
    MergeIntoPrev(SessionID, KeyPath, sibling);
  else
    MergeIntoNext(SessionID, KeyPath, sibling);
  // Freed last, because the merge still reads this page's entries and links. A true result
  // therefore means the page must not be used any more.
  index.FreePage(SessionID, Page.GetPageNo());
  sibling.Release();
  return true;
}

void TZDRBTreePageController::MergeIntoPrev(Integer SessionID, TZDRKeyPath& KeyPath, TZDRBTreePage& Sibling) {
  TZDRBTreePageAccess& index = Page.Index;
  TZDRBTreeKeyBuffer separator(Page.KeyRef);
  bool haveSeparator = false;
  KeyPath.MoveToParent();
  TZDRBTreePin parent(index, SessionID, KeyPath.GetLevelPageNo());
  // The path's item at the parent level, whose EntryNo is the parent's entry for this page.
  const TZDRKeyPathItem& item = KeyPath.Items[static_cast<size_t>(KeyPath.Level)];
  if (Page.GetNextPageNo() != -1) {
    TZDRBTreePin next(index, SessionID, Page.GetNextPageNo());
    index.MarkModified(SessionID, next);
    next.SetPrevPageNo(Page.GetPrevPageNo());
    // The parent loses its only child to the previous parent: the separator
    // above must move up to what follows this page, since the parent's next
    // entry, which would say so, does not exist.
    if (item.EntryNo == 0 && parent.GetEntryCount() == 1) {
      next.GetFirstKey(SessionID, separator.Get());
      haveSeparator = true;
    }
    next.Release();
  }
  const Integer count = Page.GetEntryCount();
  // This key becomes an inner key of the sibling, where searches do compare it, so a node first
  // fetches the real smallest key of its subtree.
  if (Page.GetIsLeaf() == 0 && count > 0) Page.GetFirstKey(SessionID, Page.KeyAt(0));
  index.MarkModified(SessionID, Sibling);
  Sibling.AppendEntriesFrom(Page, 0, count);
  Sibling.SetNextPageNo(Page.GetNextPageNo());
  // The path stays at the parent, unlike in SplitPage, as the child it pointed to is leaving the
  // tree.
  parent.DeleteFromNode(SessionID, KeyPath, true, haveSeparator ? separator.Get() : nullptr);
  parent.Release();
}

void TZDRBTreePageController::MergeIntoNext(Integer SessionID, TZDRKeyPath& KeyPath, TZDRBTreePage& Sibling) {
  TZDRBTreePageAccess& index = Page.Index;
  if (Page.GetPrevPageNo() != -1) {
    TZDRBTreePin prev(index, SessionID, Page.GetPrevPageNo());
    index.MarkModified(SessionID, prev);
    prev.SetNextPageNo(Page.GetNextPageNo());
    prev.Release();
  }
  KeyPath.MoveToParent();
  TZDRBTreePin parent(index, SessionID, KeyPath.GetLevelPageNo());
  const Integer count = Page.GetEntryCount();
  // The moved entries' first key, for a separator that would otherwise be
  // taken from an entry 0 key, which is never kept in order.
  TZDRBTreeKeyBuffer separator(Page.KeyRef);
  // Taken while this page still holds its entries; an empty page has no first key, and the parent
  // then gets nullptr.
  if (count > 0) Page.GetFirstKey(SessionID, separator.Get());
  index.MarkModified(SessionID, Sibling);
  // The sibling's entry 0 moves inward: after 2 entries are put in front it is entry 2 and needs
  // its real key. This must precede the move, while that entry is still at position 0.
  if (Page.GetIsLeaf() == 0) Sibling.GetFirstKey(SessionID, Sibling.KeyAt(0));
  Sibling.PrependEntriesFrom(Page, 0, count);
  Sibling.SetPrevPageNo(Page.GetPrevPageNo());
  parent.DeleteFromNode(SessionID, KeyPath, false, count > 0 ? separator.Get() : nullptr);
  parent.Release();
}
