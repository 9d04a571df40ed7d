// The abstract owner of numbered, fixed-size pages. The disk page manager
// keeps them in the database file, the memory page manager in memory blocks,
// the temporary page manager in memory up to a limit and in a temporary
// stream beyond it. The caches above call these operations to allocate,
// read, write and free pages.
#pragma once

#include <vector>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/rtl/Persistent.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRPage;
class TZDRPageArray;
class TZDRSortedPageArray;
class TZDRDatabaseCache;
class TZDRCache;

class TZDRPageManager : public TObject {
  VX_CLASS(TZDRPageManager, TObject)

  TZDRPageManager();
  ~TZDRPageManager() override;

  virtual Integer GetUsedPageCount();
  // Nothing here; the memory and temporary managers store their pages.
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream);
  // Reserves a page number; -1 here.
  virtual Integer GetNewPageNo();
  // Gives a page whose PageNo is set the buffer that belongs to that page.
  virtual void InitNewPage(TZDRPage& Page);
  // As InitNewPage for a page whose bytes ReadPage fills next; a manager
  // whose read overwrites the whole buffer may leave it unprepared.
  virtual void InitPageForRead(TZDRPage& Page);
  // Appends Count new page numbers to PageNos through AddNewPage (a number
  // already there raises 11812). AtEnd only matters to the disk manager.
  virtual void AllocatePages(TZDRPageArray& PageNos, Integer Count, bool AtEnd);
  // Frees the last Count numbers of PageNos (all when Count is 0), the last
  // one first; PageNos itself does not change.
  virtual void FreePages(TZDRPageArray& PageNos, Integer Count);
  // Allocates a number for Page and prepares its buffer.
  virtual void AddNewPage(TZDRPage& Page) = 0;
  // Returns a number to the free pool.
  virtual void FreePage(Integer PageNo) = 0;
  // ReadPage fills the page's buffer from storage; WritePage stores it.
  virtual void ReadPage(TZDRPage* Page) = 0;
  virtual void WritePage(TZDRPage* Page) = 0;
  // Whether PageNo is reserved for the manager's own structures; no here.
  virtual bool IsSystemPage(Integer PageNo) const;
  virtual void Flush();
  // 11868 (read) or 11870 (write) for no page, 11869 or 11871 for a page
  // without a buffer; then ReadPage or WritePage.
  // A read that continues a run of reads moving forward through storage
  // also asks storage, through ReadAhead, to bring the next pages in the
  // background.
  virtual void SafeReadPage(TZDRPage* Page);
  virtual void SafeWritePage(TZDRPage* Page);
  // SafeWritePage for each of Count pages, in ascending page order; the disk
  // manager writes pages that follow each other in the file with one call.
  virtual void WritePages(TZDRPage* const* Pages, Integer Count);
  virtual void FreePageNumber(Integer PageNo);

  // Atomic writes: the writes between BeginAtomicWrite and the matching
  // EndAtomicWrite(true) reach storage together or not at all, a crash
  // included (the disk manager's rollback journal). Levels nest on one
  // thread. EndAtomicWrite(false), and an EndAtomicWrite(true) that fails,
  // put storage back as it was when the outermost level began. Nothing here:
  // memory and temporary storage have no crash to survive.
  virtual void BeginAtomicWrite() {}
  virtual void EndAtomicWrite(bool Commit) { (void)Commit; }
  // Keeps the stored image of a page the open unit is about to overwrite, so
  // that a series of page writes makes its journal durable once.
  virtual void PrepareWritePage(Integer PageNo) { (void)PageNo; }
  // PrepareWritePage for each of Count pages in ascending page order (the
  // disk manager reads the old images of adjacent pages at once).
  virtual void PrepareWritePages(TZDRPage* const* Pages, Integer Count);
  // A cache that published pages written in the open unit: its committed
  // pages are dropped when the unit is undone. The cache must outlive the
  // unit. AllocatedPageNos are the numbers its modification took from
  // storage; when the unit is undone, nothing refers to them any more.
  virtual void NoteCommittedCache(TZDRCache* Cache, const std::vector<Integer>& AllocatedPageNos) {
    (void)Cache;
    (void)AllocatedPageNos;
  }
  // Numbers a cache took from storage for a modification that nothing
  // refers to until it commits: if the process dies first, whoever opens
  // the storage next gives them back (the disk manager keeps them in a
  // journal of its own).
  virtual void NotePendingPages(const std::vector<Integer>& PageNos) { (void)PageNos; }
  // GetNewPageNo and AllocatePages for such a modification: the numbers are
  // pending pages from the moment storage counts them as taken, so that no
  // moment of a crash keeps them taken with nothing listing them (the disk
  // manager lists them in the unit that takes them).
  virtual Integer GetNewPendingPageNo();
  virtual void AllocatePendingPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd);
  // In an open unit: the modification that took these numbers reaches
  // storage with the unit, so they are no longer given back after a crash
  // once it has.
  virtual void SettlePendingPages(const std::vector<Integer>& PageNos) { (void)PageNos; }
  // A transaction that changes pages starts and ends. While one runs the
  // disk manager takes page numbers from the free space in growing batches,
  // each batch made durable at once, and keeps the numbers not yet handed
  // out as pending pages of its own, so that a crash gives them back;
  // ReleaseSparePages returns them once no transaction runs any more
  // (called in a commit's unit, the return becomes part of the commit).
  virtual void BeginPageReserve() {}
  virtual void EndPageReserve() {}
  virtual void ReleaseSparePages() {}
  // In a commit's unit, before its first write: what releasing the spare
  // numbers will write is made part of the unit's first durable batch of
  // old images, so that the release adds no flushes of its own.
  virtual void PrepareSpareRelease() {}
  // The same for the numbers in PageNos that a commit will free after
  // writing its pages: the maps that freeing them changes join the first
  // durable batch.
  virtual void PrepareFreePages(const TZDRPageArray& PageNos) { (void)PageNos; }
  // The bytes of page PageNo (header and data, PageSize of them) where
  // storage keeps them, lent to a reader instead of read into a page: only
  // for a caller that holds a lock under which no process writes that page
  // (a table's shared lock for a committed page of the table), that found
  // no page object of it in the cache it reads through (a session's own
  // change, or another version, must come from there), and that reads the
  // bytes before it gives them back. Nothing is lent here (false). The
  // bytes are not checked: the reader checks what it reads from them.
  struct TLentPage {
    const Byte* Buffer = nullptr;
    Integer Loan = -1;
  };
  virtual bool LendPage(Integer PageNo, TLentPage& Lent) {
    (void)PageNo;
    Lent = TLentPage();
    return false;
  }
  // Ends a loan of LendPage (an empty one too); false when the bytes lent
  // may not have been storage's (the file was cut while they were read):
  // whatever the reader made of them is void, and it reads the page again
  // the usual way, which reports what storage holds.
  virtual bool ReturnLentPage(TLentPage& Lent) noexcept {
    Lent = TLentPage();
    return true;
  }
  // Moves on whenever storage was put back to an earlier state (an undone
  // unit, a dead process's unit recovered): what was read from storage
  // before may no longer be what it holds.
  Cardinal StorageUndoCount() const noexcept { return FStorageUndoCount.load(std::memory_order_acquire); }

  // The cache in front of the storage, as the callers of a database reach
  // its pages; each call goes straight to Cache.
  TZDRPage* GetPage(Integer SessionID, Integer PageNo, Integer StateType, Integer State, bool Read,
                    bool ForModification);
  void ReleasePage(TZDRPage* Page);
  TZDRSortedPageArray* MarkPageModified(Integer SessionID, TZDRPage* Page, Integer StateType,
                                        Integer State);
  void CommitChanges(Integer State, Integer StateType, Integer State4);
  void CancelChanges();
  // Drops every committed page of the cache.
  void ClearCache();

  // Created with the manager and freed with it; it never calls back into the
  // manager while it goes.
  std::unique_ptr<TZDRDatabaseCache> Cache;
  bool IsDisk = false;
  Word PageSize = 0;
  SmallInt HeaderSize = 0;
  Word PageDataSize = 0;
  // Pages currently allocated (memory and temporary managers).
  Integer UsedPageCount = 0;
  bool Exclusive = false;

protected:
  // PageSize, HeaderSize and the PageDataSize between them.
  void SetPageGeometry(Word NewPageSize, Word NewHeaderSize) noexcept;
  // Raises Code with the text every page manager gives for a page whose
  // header check fails.
  [[noreturn]] void RaiseCorruptedPageHeader(Integer Code, const TZDRPage& Page) const;

  // Little-endian fields of the managers' stream forms; a short transfer
  // raises Code.
  static void WriteStreamInt32(TStream& Stream, Integer Value, Integer Code);
  static void WriteStreamWord(TStream& Stream, Word Value, Integer Code);
  static void WriteStreamInt64(TStream& Stream, Int64 Value, Integer Code);
  static Integer ReadStreamInt32(TStream& Stream, Integer Code);
  static Word ReadStreamWord(TStream& Stream, Integer Code);
  static Int64 ReadStreamInt64(TStream& Stream, Integer Code);
  // A stored field that no manager could have written.
  [[noreturn]] static void RaiseInvalidStream(Integer Code, const char* Field, Int64 Value);
  void NoteStorageUndone() noexcept { FStorageUndoCount.fetch_add(1, std::memory_order_acq_rel); }
  // A hint that pages FirstPageNo.. (Count of them) are about to be read;
  // storage may start bringing them in. Nothing here.
  virtual void ReadAhead(Integer FirstPageNo, Integer Count) noexcept {
    (void)FirstPageNo;
    (void)Count;
  }

private:
  // The reads from storage so far, for the read-ahead: the last page read,
  // how many reads in a row moved forward by a few pages, and the end of the
  // range already hinted. Sessions read at once, so these are only hints:
  // a lost update costs a hint, never a page.
  void NoteReadFromStorage(Integer PageNo) noexcept;
  std::atomic<Integer> FLastReadPageNo{-1};
  std::atomic<Integer> FForwardReads{0};
  std::atomic<Integer> FReadAheadEnd{-1};

  std::atomic<Cardinal> FStorageUndoCount{0};
};

// One level of atomic writes of a page manager for the length of a scope:
// Commit ends it well (and raises when the unit's end fails, storage then
// being as before); a scope left without Commit, by an exception or
// otherwise, ends it with storage put back. A transaction's publish of
// several tables is one such scope around all their commits.
class TZDRAtomicWrite {
public:
  explicit TZDRAtomicWrite(TZDRPageManager& Manager);
  ~TZDRAtomicWrite();
  TZDRAtomicWrite(const TZDRAtomicWrite&) = delete;
  TZDRAtomicWrite& operator=(const TZDRAtomicWrite&) = delete;
  void Commit();

private:
  TZDRPageManager& FManager;
  bool FOpen = true;
};

// Faults found where no exception may leave, such as a page manager
// destroyed with pages still in use. The default handler writes the text as
// one line to the standard error stream; SetPageFaultHandler answers the
// handler it replaces, and an empty handler restores the default.
using TPageFaultHandler = std::function<void(const AnsiString& Message)>;
TPageFaultHandler SetPageFaultHandler(TPageFaultHandler Handler);
void ReportPageFault(const AnsiString& Message) noexcept;
