/*
 * Manages the pins under which index pages are held and reads and writes their headers and
 * entries. A page comes pinned from the provider, gets its wrapper and has its header tested;
 * searches and changes then go to the leaf or the node controller. A non-null Page pointer in the
 * wrapper means that the wrapper still owes the unpin, so an explicit release clears it first.
 * Entry positions are computed from the page's own header, which therefore has to be right before
 * an entry is touched. The setters and entry copies change the buffer alone; telling the storage
 * about it is a separate call to MarkModified.
 */
#include "engine/storage/btree/BTreePages.h"

#include <cstring>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/btree/BTreeKeys.h"
#include "engine/storage/btree/LeafController.h"
#include "engine/storage/btree/NodeController.h"

Integer ReadIndexInt32(const Byte* P) noexcept { return GetInt32(P); }
void WriteIndexInt32(Byte* P, Integer Value) noexcept { PutInt32(P, Value); }

// ---- access ------------------------------------------------------------------

TZDRBTreePagePtr TZDRBTreePageAccess::GetPage(Integer SessionID, Integer PageNo) {
  TZDRPage* cached = Provider.GetPage(SessionID, PageNo);
  TZDRBTreePagePtr page;
  try {
    page = std::make_unique<TZDRBTreePage>(*this, SessionID, cached);
  } catch (...) {
    // Without a finished wrapper no destructor runs for it, so the pin has to be given back here.
    Provider.ReleasePage(SessionID, cached);
    throw;
  }
  page->CheckHeader();  // a failure releases the page through the wrapper
  return page;
}

// Unlike GetPage this does not test the header: the caller still has to write one, by InitRoot or
// CopyEntriesFrom for instance, before it uses the entry accessors.
TZDRBTreePagePtr TZDRBTreePageAccess::NewPage(Integer SessionID) {
  TZDRPage* cached = Provider.AllocPage(SessionID);
  try {
    return std::make_unique<TZDRBTreePage>(*this, SessionID, cached);
  } catch (...) {
    Provider.ReleasePage(SessionID, cached);
    throw;
  }
}

void TZDRBTreePageAccess::ReleasePage(TZDRBTreePagePtr& Page) {
  if (!Page) return;
  TZDRPage* cached = Page->Page;
  const Integer session = Page->SessionID;
  // Clearing the pointer keeps the destructor from unpinning a second time. The unpin below then
  // runs outside any destructor, so its failure reaches the caller.
  Page->Page = nullptr;
  Page.reset();
  Provider.ReleasePage(session, cached);
}

void TZDRBTreePageAccess::FreePage(Integer SessionID, Integer PageNo) { Provider.FreePage(SessionID, PageNo); }

void TZDRBTreePageAccess::MarkModified(Integer SessionID, TZDRBTreePage& Page, const TZDRChangedBytes* Changed) {
  if (Changed)
    Provider.MarkPageBytesModified(SessionID, Page.Page, *Changed);
  else
    Provider.MarkPageModified(SessionID, Page.Page);
}

// ---- page --------------------------------------------------------------------

TZDRBTreePage::TZDRBTreePage(TZDRBTreePageAccess& Index, Integer SessionID, TZDRPage* CachedPage)
    : TZDRPageController(CachedPage),
      Index(Index),
      KeyRef(Index.KeyRef),
      SessionID(SessionID),
      FLeafController(*this),
      FNodeController(*this) {}

TZDRBTreePage::~TZDRBTreePage() {
  if (!Page) return;
  try {
    Index.Provider.ReleasePage(SessionID, Page);
  } catch (...) {
    // Only reached while another failure unwinds; that one is reported.
  }
}

Integer TZDRBTreePage::GetPrevPageNo() const noexcept { return ReadIndexInt32(GetBuffer() + 2); }
void TZDRBTreePage::SetPrevPageNo(Integer Value) noexcept { WriteIndexInt32(GetBuffer() + 2, Value); }
Integer TZDRBTreePage::GetNextPageNo() const noexcept { return ReadIndexInt32(GetBuffer() + 6); }
void TZDRBTreePage::SetNextPageNo(Integer Value) noexcept { WriteIndexInt32(GetBuffer() + 6, Value); }
void TZDRBTreePage::SetKeySize(Integer Value) noexcept { PutWord(GetBuffer() + 12, static_cast<Word>(Value)); }
void TZDRBTreePage::SetEntryCount(Integer Value) noexcept { PutWord(GetBuffer() + 14, static_cast<Word>(Value)); }
void TZDRBTreePage::SetExtraHeaderSize(Integer Value) noexcept { PutWord(GetBuffer() + 16, static_cast<Word>(Value)); }

// The move allows Key to point into this same page, even where the two ranges overlap.
void TZDRBTreePage::SetKeyAt(Integer i, const Byte* Key) noexcept {
  std::memmove(KeyAt(i), Key, static_cast<size_t>(GetKeySize()));
}

Integer TZDRBTreePage::ChildAt(Integer i) const noexcept { return ReadIndexInt32(RefAt(i)); }

// The result does not pass CheckHeader yet: it is a node without entries and its key size is 0.
void TZDRBTreePage::ClearHeader() noexcept {
  SetIsRoot(0);
  SetIsLeaf(0);
  SetPrevPageNo(-1);
  SetNextPageNo(-1);
  SetRootMark(0);
  SetHasExtraRef(0);
  SetKeySize(0);
  SetEntryCount(0);
  SetExtraHeaderSize(0);
}

void TZDRBTreePage::InitRoot() noexcept {
  ClearHeader();
  SetIsRoot(1);
  SetIsLeaf(1);
  SetRootMark(1);
  SetHasExtraRef(0);
  SetExtraHeaderSize(0);
  // CheckHeader rejects a page whose key size differs from the layout's, so an empty root needs it
  // too.
  SetKeySize(KeyRef.KeySize);
}

void TZDRBTreePage::CopyEntriesFrom(const TZDRBTreePage& Source, Integer First, Integer Count) noexcept {
  // The header goes first because KeyAt and GetEntrySize below read this page's own header. It
  // also brings Source's root flag and sibling links along, which the caller must correct where
  // they differ.
  std::memcpy(GetBuffer(), Source.GetBuffer(), static_cast<size_t>(Source.GetDataOffset()));
  std::memcpy(KeyAt(0), Source.KeyAt(First), static_cast<size_t>(Count * GetEntrySize()));
  SetEntryCount(Count);
}

// Both pages must be of the same kind and key layout, as one entry size serves for both. Room for
// the entries is the caller's to ensure.
void TZDRBTreePage::AppendEntriesFrom(const TZDRBTreePage& Source, Integer First, Integer Count) noexcept {
  const Integer n = GetEntryCount();
  std::memcpy(KeyAt(n), Source.KeyAt(First), static_cast<size_t>(Count * GetEntrySize()));
  SetEntryCount(n + Count);
}

void TZDRBTreePage::PrependEntriesFrom(const TZDRBTreePage& Source, Integer First, Integer Count) noexcept {
  const Integer n = GetEntryCount();
  // The held entries must move up before the new ones are written over their place, and the ranges
  // may overlap. With 3 entries held and Count 2, entries 0 to 2 move to 2 to 4, Source's go to 0
  // and 1, and the count becomes 5.
  std::memmove(KeyAt(Count), KeyAt(0), static_cast<size_t>(n * GetEntrySize()));
  std::memcpy(KeyAt(0), Source.KeyAt(First), static_cast<size_t>(Count * GetEntrySize()));
  SetEntryCount(n + Count);
}

void TZDRBTreePage::CheckHeader() const {
  // Every entry the controllers may touch must lie inside the page; a node
  // without entries has no child to descend into.
  const Integer count = GetEntryCount();
  // The sum is taken in Int64 because a damaged count of up to 65535 times a large entry size can
  // exceed 32 bits. For a 4-byte field the key has 5 bytes; with a 6-byte reference and no extra
  // header, 100 leaf entries end at 18 + 100 * 11 = 1118, which must not exceed the page size. An
  // empty leaf passes.
  const bool sane = GetBuffer() != nullptr && GetIsRoot() <= 1 && GetIsLeaf() <= 1 && GetHasExtraRef() <= 1 &&
                    GetKeySize() == KeyRef.KeySize && KeyRef.KeySize > 0 &&
                    static_cast<Int64>(GetDataOffset()) + static_cast<Int64>(count) * GetEntrySize() <=
                        GetPageSize() &&
                    (GetIsLeaf() == 1 || count > 0);
  if (!sane)
    throw EZDRException::CreateFmt(20035, "Index integrity violated. Invalid page header. PageNo=%d EntryNo=%d",
                                   GetPageNo(), count);
}

TZDRBTreePageController& TZDRBTreePage::Controller() const {
  // The flag is read at each call, so a page that changes its kind while pinned gets the other
  // controller from the next call on.
  if (GetIsLeaf() != 1) return FNodeController;
  return FLeafController;
}

TZDRBTreePin::TZDRBTreePin(TZDRBTreePageAccess& Index, Integer SessionID, Integer PageNo)
    : TZDRBTreePage(Index, SessionID, Index.Provider.GetPage(SessionID, PageNo)) {
  CheckHeader();  // a failure unpins the page as the scope ends
}

void TZDRBTreePin::Release() {
  if (!Page) return;
  TZDRPage* cached = Page;
  // Cleared before the call, so that a failing unpin is not tried again by the destructor.
  Page = nullptr;
  Index.Provider.ReleasePage(SessionID, cached);
}

void TZDRBTreePage::Insert(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) {
  Controller().Insert(SessionID, Key, KeyPath, Ref);
}

bool TZDRBTreePage::Delete(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) {
  return Controller().Delete(SessionID, Key, KeyPath, Ref);
}

bool TZDRBTreePage::FindEntry(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, const Byte* Ref) {
  return Controller().FindEntry(SessionID, Key, KeyPath, Ref);
}

bool TZDRBTreePage::FindFirst(Integer SessionID, TZDRKeyPath& KeyPath) {
  return Controller().FindFirst(SessionID, KeyPath);
}

bool TZDRBTreePage::FindLast(Integer SessionID, TZDRKeyPath& KeyPath) {
  return Controller().FindLast(SessionID, KeyPath);
}

bool TZDRBTreePage::Find(Integer SessionID, bool Forward, TZDRKeyPath& KeyPath, Integer Kind, const Byte* Key,
                         Integer Columns) {
  // KeyPath stays as the caller passed it in this case.
  if (GetEntryCount() == 0) return false;
  return Controller().Find(SessionID, Forward, KeyPath, Kind, Key, Columns);
}

void TZDRBTreePage::FreeSubtree(Integer SessionID, Integer KeepPageNo) {
  Controller().FreeSubtree(SessionID, KeepPageNo, 0);
}

void TZDRBTreePage::CheckIntegrity(Integer SessionID, TZDRKeyPath& KeyPath) {
  Controller().CheckIntegrity(SessionID, KeyPath);
}

void TZDRBTreePage::GetFirstKey(Integer SessionID, Byte* KeyBuffer) {
  Controller().GetFirstKey(SessionID, KeyBuffer, 0);
}

void TZDRBTreePage::GetLastKey(Integer SessionID, Byte* KeyBuffer) {
  Controller().GetLastKey(SessionID, KeyBuffer, 0);
}

void TZDRBTreePage::InsertIntoNode(Integer SessionID, const Byte* Key, TZDRKeyPath& KeyPath, Integer ChildPageNo) {
  // The call below bypasses Controller(), so the kind is tested here: the references on a leaf are
  // record ids, not child page numbers.
  if (GetIsLeaf() == 1) throw EZDRException(20020, "Internal index error");
  NodeControl().InsertIntoNode(SessionID, Key, KeyPath, ChildPageNo);
}

void TZDRBTreePage::DeleteFromNode(Integer SessionID, TZDRKeyPath& KeyPath, bool MergedIntoPrev,
                                   const Byte* SeparatorKey) {
  // The message is the same as in InsertIntoNode; only the number tells the two apart.
  if (GetIsLeaf() == 1) throw EZDRException(20024, "Internal index error");
  NodeControl().DeleteFromNode(SessionID, KeyPath, MergedIntoPrev, SeparatorKey);
}
