// One page in memory: a buffer of one page plus the bookkeeping the caches
// and page managers need, and the thin handle through which the B-tree code
// reaches a page.
//
// A page either owns its buffer (allocated for it, released with it) or
// borrows the stored image of a memory page manager, so that reading and
// writing a memory page copies nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/foundations/ReadWriteThreadSync.h"
#include "platform/rtl/Types.h"

class TZDRPageManager;
class TZDRCache;
class TZDRSortedPageArray;

// A page's pins and its Deleted mark in one word: dropping a pin tells in
// the same atomic step whether it was the last pin of a page taken off its
// list, and marking a page deleted tells whether anybody still holds it. So
// neither side touches the page after the other may have freed it, and a
// pin costs no lock.
class TZDRPagePins {
public:
  // The pins, without the mark.
  Integer load() const noexcept { return FWord.load(std::memory_order_acquire) & CountMask; }
  // Sets the pins; the mark stays.
  TZDRPagePins& operator=(Integer Count) noexcept;
  // One more pin.
  void operator++() noexcept { FWord.fetch_add(1, std::memory_order_relaxed); }
  // Drops one pin (nothing at 0); true when it was the last pin of a page
  // marked deleted, which the caller then frees.
  bool Unpin() noexcept;
  // Marks the page deleted while someone holds it, and answers true: its
  // last holder frees it. True too for a page whose last holder already
  // dropped its pin and frees it. False when nobody holds it: the caller
  // frees it, and the page is claimed for that, so that no later release
  // frees it again.
  bool MarkDeletedIfPinned() noexcept;
  // Lowers the pins to Keep when there are more.
  void LowerTo(Integer Keep) noexcept;

  bool Deleted() const noexcept { return (FWord.load(std::memory_order_acquire) & DeletedBit) != 0; }
  void SetDeleted(bool Deleted) noexcept;
  // No pins, no mark, no claim: for a page object that nobody can reach,
  // made ready to serve another page.
  void Reset() noexcept { FWord.store(0, std::memory_order_release); }

private:
  static constexpr Integer DeletedBit = 0x40000000;
  // Claimed for freeing, by the release of the last pin of a deleted page or
  // by MarkDeletedIfPinned: exactly one caller frees a page.
  static constexpr Integer ClaimedBit = 0x20000000;
  static constexpr Integer CountMask = ClaimedBit - 1;
  std::atomic<Integer> FWord{0};
};

// The Deleted mark of a page as a flag; it lives in the page's pins word.
class TZDRPageDeletedMark {
public:
  explicit TZDRPageDeletedMark(TZDRPagePins& Pins) noexcept : FPins(Pins) {}
  TZDRPageDeletedMark(const TZDRPageDeletedMark&) = delete;
  TZDRPageDeletedMark& operator=(const TZDRPageDeletedMark&) = delete;
  operator bool() const noexcept { return FPins.Deleted(); }
  bool load() const noexcept { return FPins.Deleted(); }
  TZDRPageDeletedMark& operator=(bool Deleted) noexcept {
    FPins.SetDeleted(Deleted);
    return *this;
  }

private:
  TZDRPagePins& FPins;
};

class TZDRPage {
public:
  // StateType of B-tree index pages, which carry no page signature.
  static constexpr Byte IndexPageStateType = 8;

  // PageManager must not be nullptr (11867). Cache may be.
  TZDRPage(TZDRPageManager* PageManager, TZDRCache* Cache);
  // Releases an owned buffer, wiped first while EngineEncryptionUsed; a
  // failure of the allocator is reported, never raised.
  ~TZDRPage();
  TZDRPage(const TZDRPage&) = delete;
  TZDRPage& operator=(const TZDRPage&) = delete;
  // A page object for every page read: from the engine allocator's regions
  // (uncounted, as before), not the system's heap.
  static void* operator new(std::size_t Size);
  static void operator delete(void* P) noexcept;

  Byte* GetBuffer() const noexcept { return Buffer; }
  Integer GetHeaderSize() const noexcept { return HeaderSize; }
  Integer GetPageSize() const noexcept { return PageSize; }
  Byte* GetData() const noexcept { return Buffer + HeaderSize; }
  Integer GetDataSize() const noexcept { return PageSize - HeaderSize; }

  // A new zero-filled, owned buffer of PageSize bytes with the default page
  // header; an owned buffer held before is released first.
  void AllocBuffer();
  // An owned buffer of PageSize bytes left as the allocator gives it (or as
  // it was, when the page owns such a block already), for a read that fills
  // the whole page at once.
  void AllocBufferForRead();
  // True when the page owns a block of exactly PageSize bytes: one that
  // AllocBuffer and AllocBufferForRead use again rather than replace.
  bool OwnsPageSizedBuffer() const noexcept { return Buffer && OwnsBuffer && FBufferSize == PageSize; }
  // For a page that owns a page-sized buffer: takes Block (a page-sized
  // block of the engine's page memory, which the page now owns) in its
  // place and answers the old one, which the caller now owns.
  Byte* ExchangePageSizedBuffer(Byte* Block) noexcept {
    Byte* old = Buffer;
    Buffer = Block;
    return old;
  }
  // The bookkeeping of a page object nobody can reach any more set back to
  // that of a new one, its buffer kept, so that it serves another page.
  void ResetForReuse(TZDRCache* NewCache) noexcept;
  // Writes the default header: "ZDSP", -1, -1, 0, then 0 up to byte 19.
  void InitHeader() noexcept;
  // Releases an owned buffer, all of it zero-filled first while
  // EngineEncryptionUsed; a borrowed one is only let go, untouched. Buffer becomes nullptr either way.
  void FreeBuffer();
  // Makes the buffer NewSize bytes, keeping its content; the page then owns
  // it. A borrowed image is copied, never changed. 20038 without a buffer,
  // 20039 for a size below PageSize.
  void EnlargeBuffer(Integer NewSize);

  // The page lock; held only while the buffer is re-read from storage.
  void Lock();
  void Unlock();

  // True without a buffer; false for an index page that is not a system page;
  // else true unless the buffer starts with "ZDSP". Page managers refuse to
  // write a page for which this is true.
  bool IsHeaderCorrupted() const;

  // Which lock guards what. A page lives in one cache; "the filing lock" is
  // the lock of the cache list that holds it: the cache's pages lock for the
  // committed list, its modification lock for the modified list (a page that
  // moves between them is changed under the lock of the list it joins, before
  // it leaves the other). The page lock guards the buffer's content while it
  // is re-read from storage.
  TZDRPageManager* const PageManager;  // fixed at construction
  TZDRCache* Cache;                    // the filing lock
  // The cache list the page is filed in (committed or modified pages), the
  // filing lock; nullptr once it was taken off its list while in use, and
  // for a page a session re-read for itself alone.
  TZDRSortedPageArray* List = nullptr;
  Integer PageNo = -1;  // set before the page is filed, then fixed
  // The buffer pointer: changed only by the page's owner while no other user
  // can see the page (made, re-read under the page lock, or enlarged by the
  // modifying session on a page of its own).
  Byte* Buffer = nullptr;
  bool OwnsBuffer = true;  // as Buffer
  bool Modified = false;   // the filing lock
  // Pins, counted without a lock by every user. The last pin of a page
  // taken off its list frees it (see TZDRPagePins).
  TZDRPagePins UseCount;
  // Freed while still in use, or re-read by one session for itself alone:
  // discarded when its last user releases it. Kept in the pins' word.
  TZDRPageDeletedMark Deleted{UseCount};
  // The pins of other sessions the page carried when it joined the
  // modification from the committed pages; the modification lock. The end of
  // the modification drops the modifying session's pins and leaves the page
  // at most these.
  Integer SharedPins = 0;
  Integer SessionID = 0;  // the filing lock (modified pages only)
  // Version stamp of the data in the buffer. Set before the page is filed,
  // or by a commit under the filing lock once the buffer holds that version;
  // read by any user without a lock: a reader that finds its version uses
  // the buffer as it is (its content reached the reader through the filing
  // lock under which the reader found the page), any other takes the page
  // lock, compares again and re-reads.
  std::atomic<Integer> State{0};
  Integer HeaderSize;  // fixed at construction
  Integer PageSize;    // fixed at construction
  std::atomic<Byte> StateType{3};  // as State
  // Tick count of the last use, read by the cache thread.
  std::atomic<Cardinal> LastAccess;
  // The table whose cache holds the page; the filing lock.
  Integer TableID = -1;

private:
  // Releases the current buffer and takes Fresh, an owned block of Size
  // bytes; Fresh is released when the old buffer cannot be.
  void ReplaceBuffer(Byte* Fresh, Integer Size);

  // Bytes of the block the page allocated itself (PageSize, more once
  // enlarged); 0 while it has none.
  Integer FBufferSize = 0;
  // Part of the page, not an allocation of its own: every page read for the
  // first time is made, and every trimmed one freed.
  TZDRReadWriteThreadSyncBySingleCriticalSection FLock;
};

// The handle of the B-tree pages; everything goes to the page.
class TZDRPageController {
public:
  explicit TZDRPageController(TZDRPage* Page) : Page(Page) {}
  virtual ~TZDRPageController() = default;
  TZDRPageController(const TZDRPageController&) = delete;
  TZDRPageController& operator=(const TZDRPageController&) = delete;

  Integer GetPageNo() const noexcept { return Page->PageNo; }
  void SetPageNo(Integer PageNo) noexcept { Page->PageNo = PageNo; }
  Integer GetPageSize() const noexcept { return Page->PageSize; }
  Byte* GetBuffer() const noexcept { return Page->Buffer; }
  void EnlargeBuffer(Integer NewSize) { Page->EnlargeBuffer(NewSize); }

  TZDRPage* Page;
};

// Holds a page's lock for a scope.
class TZDRPageLock {
public:
  explicit TZDRPageLock(TZDRPage& Page) : FPage(Page) { FPage.Lock(); }
  ~TZDRPageLock() { FPage.Unlock(); }
  TZDRPageLock(const TZDRPageLock&) = delete;
  TZDRPageLock& operator=(const TZDRPageLock&) = delete;

private:
  TZDRPage& FPage;
};
