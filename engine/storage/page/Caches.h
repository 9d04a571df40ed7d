// The page caches and the thread that trims them.
//
// Every page the engine reads or changes goes through a cache. A cache keeps
// the committed page images that all sessions share and, beside them, the
// private work of the one session that is changing data: the pages it
// changed, the numbers it allocated and the numbers it freed. Changes reach
// storage only when that session commits; a cancel drops them.
//
// Each page manager owns one database cache; each table owns a table cache,
// which for a table of a database file attaches to the database cache of the
// file's page manager. One thread per process discards committed pages that
// nobody uses once they are old or once the engine's memory use is high; it
// never writes.
//
// Locks: a cache's modification lock before its committed-page lock, a table
// cache before its database cache, any of them before a page's lock. Pages
// handed out are pinned; whoever gets a page releases it. The end of a
// modification drops the modifying session's pins, so that session uses no
// page object after its commit or cancel; the pins of other sessions stay,
// and a page taken out of the cache while another session holds it (replaced,
// found stale, freed, cleared) is freed by that session's last release.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/Persistent.h"
#include "platform/rtl/Thread.h"
#include "platform/rtl/Types.h"

class TZDRPage;
class TZDRPageArray;
class TZDRPageManager;
class TZDRSortedPageArray;
class TZDRReadWriteThreadSyncByCriticalSections;

// The bytes one change of a page may write: its first HeadBytes and the
// stretch [From, To). A savepoint then keeps only these of the page's image
// at the mark; the page's other bytes must stay as they are until the page
// is marked again (a later mark of the page, whole or with other bytes,
// takes what it adds from the page before anything writes there). With
// Shift above 0 the change is narrower still: it moves the bytes of
// [From, To - Shift) up by Shift and writes, besides the head, only
// [From, From + Shift) (an entry put in among fixed-size entries); the mark
// then keeps the head and the Shift bytes the move covers at the stretch's
// end, and a return moves the rest back down.
struct TZDRChangedBytes {
  Integer HeadBytes = 0;
  Integer From = 0;
  Integer To = 0;
  Integer Shift = 0;
};

// What a cache reads of the world: the tick count that dates its pages and
// the engine's bytes in use that decide trimming. Tests replace both to drive
// the clock and the memory counter; an empty hook keeps the default. A cache
// gets its environment when it is made and keeps it: the trim thread may read
// it at any time.
struct TZDRCacheEnvironment {
  std::function<Cardinal()> TickCount;  // GetEngineTickCount
  std::function<Int64()> MemoryInUse;   // the engine allocator's bytes in use
};

class TZDRCache : public TObject {
  VX_CLASS(TZDRCache, TObject)

  ~TZDRCache() override;
  TZDRCache(const TZDRCache&) = delete;
  TZDRCache& operator=(const TZDRCache&) = delete;

  // Starts or continues the modification of SessionID and notes State as the
  // start stamp (for state type 4 separately). 11828 while another session
  // modifies.
  void BeginModification(Integer SessionID, Integer StateType, Integer State);

  // The page PageNo, pinned; release it with ReleasePage. The modifying
  // session sees its own changed pages; other sessions see the committed
  // ones. With Read, a page read from storage or a cached one whose stamp
  // differs from (StateType, State) is filled from storage and carries that
  // stamp from then on. ForModification
  // takes the page into the session's modification. 11801 for session -1.
  TZDRPage* GetPage(Integer SessionID, Integer PageNo, Integer StateType, Integer State, bool Read,
                    bool ForModification);
  // Drops one pin; a page freed while in use goes with its last pin. Takes no
  // cache lock except for such a page.
  void ReleasePage(TZDRPage* Page);

  // A new page in the modification, reusing a number the modification freed
  // when no page object of it is left, else a new number from storage.
  // Pinned unless NoPin.
  TZDRPage* AllocNewPage(Integer SessionID, Integer StateType, Integer State, bool NoPin);
  // Frees PageNo in the modification; storage gets it back at commit. 11807
  // for a number already freed in this modification.
  void FreePage(Integer SessionID, Integer PageNo, Integer StateType, Integer State);
  // Appends Count new numbers to PageNos with page objects in the
  // modification; AtEnd takes them from the end of storage and reuses no
  // freed number. A failure leaves PageNos and the modification as before.
  void AllocPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd, Integer SessionID,
                  Integer StateType, Integer State, bool NoPin);
  // Frees the last Count numbers of PageNos (all when Count is 0). 11846 when
  // one of them is already freed in this modification (nothing is freed).
  void FreePages(TZDRPageArray& PageNos, Integer SessionID, Integer StateType, Integer State,
                 Integer Count);
  // Takes a page got for reading into the modification; answers the list of
  // modified pages. Changed, when given, names the only bytes the caller's
  // change writes (see TZDRChangedBytes).
  TZDRSortedPageArray* MarkModified(Integer SessionID, TZDRPage* Page, Integer StateType,
                                    Integer State, const TZDRChangedBytes* Changed = nullptr);

  // Writes the modified pages and returns the freed numbers to storage as
  // one unit of atomic writes of the page manager, then publishes the pages,
  // stamps what stays and discards stale committed pages. A failed write or
  // flush (of the pages, the freed numbers or the unit's end) raises with
  // storage as before the commit and the modification open and whole, for
  // the caller to cancel.
  void CommitChanges(Integer State, Integer StateType, Integer State4);
  // Inside the unit a commit will run in, before anything else of the unit
  // is written: the pages CommitChanges will write have their old images
  // kept now, so that they share the unit's first durable batch of them.
  void PrepareCommitWrites();
  // Drops the modification: allocated numbers go back to storage, freed ones
  // stay allocated, changed pages are discarded unwritten.
  void CancelChanges();
  // A mark in SessionID's open modification that RollbackToSavepoint
  // returns to, so that one failed operation of a longer modification undoes
  // only its own work: the pages changed after the mark get back their
  // images of that moment, pages that joined the modification after it
  // leave it, numbers allocated after it go back to storage and numbers
  // freed after it stay allocated. Without a modification of SessionID the
  // return is a cancel. One mark at a time (a new one replaces it); commit
  // and cancel drop it. Changes that a page manager keeps in place (the
  // memory page manager lends its storage to the pages) are undone only for
  // the pages that were changed before the mark.
  void SetSavepoint(Integer SessionID);
  void RollbackToSavepoint();
  void ReleaseSavepoint() noexcept;
  bool HasSavepoint() const noexcept { return static_cast<bool>(FSavepoint); }
  // Moves at every cancel and every return to a savepoint: whatever was
  // derived from the modification's pages may be stale once it moved.
  Cardinal UndoCount() const noexcept { return FUndoCount.load(std::memory_order_acquire); }
  // Discards every committed page object.
  void Clear();
  // The committed pages' bytes, all of them and the pinned ones: a read
  // that files a page leaves at most CacheSizeLimit plus the pinned pages.
  Int64 CachedPageBytes() const;
  Int64 PinnedPageBytes() const;
  // The spare page objects kept for the next pages made, and how many page
  // objects were made with fresh memory rather than from a spare.
  Int64 SparePageCount() const noexcept { return static_cast<Int64>(FSpareCount.load(std::memory_order_relaxed)); }
  Int64 FreshPageCount() const noexcept { return FFreshPages.load(std::memory_order_relaxed); }
  // Discards the committed pages that nobody uses and that are older than
  // CachePageMaxAge, or all of them once the engine's bytes in use reach
  // CacheTrimMemory.
  void Trim();

  TZDRPageManager* GetPageManager() const noexcept { return FPageManager; }
  TZDRCache* GetParentCache() const noexcept { return FParentCache; }
  // -1 while no modification is open.
  Integer ActiveSessionID() const noexcept { return FActiveSessionID.load(); }
  // Snapshots for diagnostics and tests, each under its lock.
  Integer CachedPageCount() const;
  Integer ModifiedPageCount() const;
  std::vector<Integer> AllocatedPageNos() const;
  std::vector<Integer> FreedPageNos() const;
  // The committed page object of PageNo (not pinned), nullptr when none.
  TZDRPage* FindCachedPage(Integer PageNo) const;
  // Whether GetPage of SessionID would answer PageNo from a page object of
  // this cache (the session's own changed page, or a committed one of any
  // stamp) rather than read it from storage: only then may a reader take
  // the page's bytes from storage itself (TZDRPageManager::LendPage).
  bool HoldsPageFor(Integer SessionID, Integer PageNo) const;

protected:
  // Attach and Detach move pages between a table cache and its parent.
  friend class TZDRTableCache;

  TZDRCache(TZDRPageManager* PageManager, TZDRCache* ParentCache, TZDRCacheEnvironment Environment);

  // A page object of this cache for PageNo, prepared by the page manager and
  // stamped; Modified unless List is the committed list. ForRead: the page's
  // bytes are read from storage next, so its buffer need not be prepared.
  virtual TZDRPage* CreatePage(Integer PageNo, Integer StateType, Integer State,
                               TZDRSortedPageArray* List, bool ForRead = false);

  // Frees the committed pages and drops the modification. Storage is only
  // called back with ReturnNumbers: a database cache goes with its page
  // manager, whose storage is gone by then.
  void ReleaseAll(bool ReturnNumbers) noexcept;
  // Frees a page object; a failure is reported, never raised.
  static void DisposePage(TZDRPage* Page) noexcept;
  // Spare page objects: the pages a trim drops keep their objects and
  // buffers here for the next pages made, and the next trim frees those left
  // unused. Their bytes do not count as
  // bytes in use for the trims (see SparePageBytes).
  TZDRPage* TakeSparePage() noexcept;
  // Keeps an unreachable page object of this cache as a spare; false when
  // it is not fit for that (the caller frees it).
  bool KeepSparePage(TZDRPage* Page) noexcept;
  void FreeSparePages() noexcept;
  Cardinal Now() const;

  // The committed pages: FPagesLock, read for a look-up, write for every
  // change of the list and of the List, Modified and TableID of the pages
  // filed in it. The lock object itself is fixed at construction.
  std::unique_ptr<TZDRSortedPageArray> FPages;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FPagesLock;

private:
  void ModificationRequired() const;
  TZDRReadWriteThreadSyncByCriticalSections& ModLock() const;
  // A page of the modification for Number, pinned unless NoPin.
  TZDRPage* NewModificationPage(Integer SessionID, Integer Number, Integer StateType, Integer State,
                                bool NoPin);
  // FreePage's treatment of one number of the modification (failures ignored).
  void DropFromModification(Integer PageNo) noexcept;
  bool KeepPage(TZDRPage& Page, Integer State, Integer State4, Integer StateType) const;
  // Under the pages lock held for writing, whenever a committed page is
  // filed or restamped other than by a commit's pass: a stamp other than
  // the one the last pass gave ends the knowledge that all carry it.
  void NoteCommittedStamp(const TZDRPage& Page) noexcept;
  bool CanTrim(TZDRPage& Page, Cardinal Now, Int64 MemoryInUse) const;
  // Under the pages lock held for writing, after a read filed a page of
  // PageSize bytes: above CacheSizeLimit the unpinned pages leave, oldest
  // first, until an eighth of the limit is free again (so that a scan pays
  // for a pass over the list once per many pages, not at every page), or
  // none is left unpinned.
  void ShedOverLimit(Integer PageSize) noexcept;
  // Removes the entry of Page from the committed list when it still holds
  // that object.
  void UnfileCommitted(TZDRPage* Page);
  // The page found in the committed list, pinned, holds another version
  // than the one asked for: it is read again. Held by nobody else, the
  // shared page is filled and stamped anew under the pages lock, which keeps
  // new holders away; otherwise the caller gets a page of its own, filed nowhere, in
  // place of its pin on the shared one.
  TZDRPage* ReadAgain(TZDRPage* Page, Integer StateType, Integer State);
  // Files Page in the modification of SessionID (under the modification
  // lock), noting the pins other sessions hold on it.
  void JoinModification(TZDRPage& Page, Integer SessionID) noexcept;
  // Drops one pin; true when it was the last pin of a Deleted page, which
  // the caller then frees.
  static bool Unpin(TZDRPage& Page) noexcept;
  // For a page of the modification at its end: the modifying session's pins
  // go, those other sessions held when the page joined stay.
  static void EndModificationPins(TZDRPage& Page) noexcept;
  // Marks Page Deleted when someone holds it; false, and nothing marked,
  // when nobody does.
  static bool MarkDeletedIfInUse(TZDRPage& Page) noexcept;
  // Frees a page just taken off its list under that list's lock (so that
  // nobody can pin it any more), or leaves it to its last holder's release.
  static void Discard(TZDRPage* Page) noexcept;
  // The savepoint's notes, under the modification lock: a page of the
  // modification about to change or leave it keeps its image of the mark;
  // a number that joins the modification leaves it again at the return.
  void NoteTouched(const TZDRPage& Page, const TZDRChangedBytes* Changed = nullptr);
  void NoteJoined(Integer PageNo);
  // Before List (one of the three number lists) changes at From or below:
  // the savepoint copies what the list held at its mark.
  void KeepMarkedNumbers(const TZDRPageArray& List, Integer From);
  // The modified pages that are to be written, in page order.
  std::vector<TZDRPage*> PagesToWrite() const;
  // PrepareWritePages for them.
  void KeepImagesOfModifiedPages();

  // The modifying session's own: made, used and dropped only by the calls of
  // the session whose modification is open (and by the cache's end), one at
  // a time; the notes in it change under FModLock as well.
  struct TSavepoint;
  std::unique_ptr<TSavepoint> FSavepoint;
  // A released mark's notes, emptied, for the next mark to reuse.
  std::unique_ptr<TSavepoint> FSpareSavepoint;
  void KeepSpareSavepoint(std::unique_ptr<TSavepoint> Savepoint) noexcept;

  TZDRPageManager* FPageManager;  // fixed at construction
  TZDRCache* FParentCache;        // fixed at construction
  // Who modifies; taken and given back by compare-and-swap, read by anyone.
  std::atomic<Integer> FActiveSessionID{-1};
  // The modification lists and their lock exist from the first modification
  // on; FHasModification publishes them to the threads that release pages.
  // The lists are guarded by FModLock, as are the List, Modified, SessionID
  // and SharedPins of the pages filed in FModifiedPages.
  // Numbers storage handed to the modification are on the allocated list
  // while the modification uses them and on the released list once it freed
  // them again: storage still counts those as used until the commit frees
  // them, so a cancel gives back both.
  std::unique_ptr<TZDRPageArray> FAllocatedPages;
  std::unique_ptr<TZDRPageArray> FReleasedPages;
  std::unique_ptr<TZDRPageArray> FFreedPages;
  std::unique_ptr<TZDRSortedPageArray> FModifiedPages;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FModLock;
  std::atomic<bool> FHasModification{false};
  std::atomic<Cardinal> FUndoCount{0};
  // Whether every committed page carries the stamp the last commit's pass
  // gave them (that pass's State, State4 and StateType, kept here): a commit
  // with the same stamps would then neither restamp nor discard any of them
  // and skips the pass over the whole list, which made a run of small
  // commits (a result's rows, each committing its index pages) cost the
  // square of the pages cached. Under FPagesLock; cleared by whatever files
  // or restamps a committed page differently (NoteCommittedStamp, and the
  // pages moved in by Attach and Detach).
  bool FStampsUniform = false;
  Integer FUniformState = 0;
  Integer FUniformState4 = 0;
  Integer FUniformStateType = 0;
  // The start stamps: the modifying session's own (noted by its
  // BeginModification, read by its commit under both locks).
  Integer FStartState = 0;
  Integer FStartState4 = 0;
  // No tick hook was given: Now reads the coarse clock itself.
  const bool FDefaultClock;
  const TZDRCacheEnvironment FEnvironment;  // fixed at construction; no lock
  // Taken last, after any other lock of the cache, and nothing inside it.
  std::mutex FSpareLock;
  std::vector<TZDRPage*> FSparePages;  // FSpareLock
  // Its size, written under FSpareLock, read without it.
  std::atomic<size_t> FSpareCount{0};
  std::atomic<Int64> FFreshPages{0};
};

// The bytes the spare page objects of every cache hold: allocated, yet free
// for the decision to trim, as they were before spares were kept.
Int64 SparePageBytes() noexcept;

// The cache of a page manager; its class puts it on the thread's list of
// database caches.
class TZDRDatabaseCache final : public TZDRCache {
  VX_CLASS(TZDRDatabaseCache, TZDRCache)

  explicit TZDRDatabaseCache(TZDRPageManager* PageManager, TZDRCacheEnvironment Environment = {});
  // Unregisters and frees its pages; an open modification is dropped without
  // calling storage, which goes with the page manager.
  ~TZDRDatabaseCache() override;
};

// The cache of one table. Its pages carry the table's id, so that they can
// move to the parent database cache when the table closes and back when it
// opens again.
class TZDRTableCache final : public TZDRCache {
  VX_CLASS(TZDRTableCache, TZDRCache)

  // ParentCache may be nullptr (memory and temporary tables). The page
  // manager and the parent must outlive the table cache: its destruction
  // returns allocated numbers to storage and hands its pages to the parent.
  TZDRTableCache(TZDRPageManager* PageManager, TZDRCache* ParentCache, TZDRCacheEnvironment Environment = {});
  // Cancels an open modification, detaches and unregisters; failures are
  // reported, never raised.
  ~TZDRTableCache() override;

  // Set by the table's owner, under the table data's lock, before the first
  // page of the table is read; read by the cache after that.
  Integer TableID = -1;

  // Takes the parent's pages of this table. Nothing without a parent; 11865
  // while TableID is -1.
  void Attach();
  // Hands every page to the parent, replacing its pages of the same number.
  // Nothing without a parent; 11866 while TableID is -1.
  void Detach();

protected:
  TZDRPage* CreatePage(Integer PageNo, Integer StateType, Integer State,
                       TZDRSortedPageArray* List, bool ForRead = false) override;
};

// Trims every registered cache each CacheTrimInterval milliseconds, waking
// every CacheThreadSleep milliseconds to look. One per process: the first
// cache starts it, and StopCacheManagerThread (called at engine end) stops
// and joins it.
class TZDRCacheManagerThread final : public TThread {
  VX_CLASS(TZDRCacheManagerThread, TThread)

  TZDRCacheManagerThread();
  // Stops and joins a running thread.
  ~TZDRCacheManagerThread() override;

  // Database caches and table caches go on separate lists; both are ignored
  // once the thread is terminated.
  void Register(TZDRCache* Cache);
  void Unregister(TZDRCache* Cache);
  // Terminates and wakes the thread; WaitFor then returns at once.
  void Stop() noexcept;

  Integer DatabaseCacheCount() const;
  Integer TableCacheCount() const;
  // Trimming passes made so far.
  Integer PassCount() const noexcept { return FPassCount.load(); }

protected:
  void Execute() override;

private:
  void TrimAll(std::vector<TZDRCache*>& Caches, TZDRReadWriteThreadSyncByCriticalSections& Lock);

  std::vector<TZDRCache*> FDatabaseCaches;  // FDatabaseCachesLock
  std::vector<TZDRCache*> FTableCaches;     // FTableCachesLock
  // Both fixed at construction.
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FDatabaseCachesLock;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FTableCachesLock;
  std::atomic<Integer> FPassCount{0};  // the thread counts, anyone reads
  std::mutex FWakeMutex;
  std::condition_variable FWake;  // with FWakeMutex
  bool FStopRequested = false;    // FWakeMutex
};

// The process's cache manager thread, nullptr while none runs. Only for
// diagnostics and tests: the object may go as soon as the engine ends.
TZDRCacheManagerThread* CacheManagerThread() noexcept;
// Engine end: stops the thread and waits until it has ended, before the lock
// and the memory it uses are released. A cache created afterwards starts a
// new one.
void StopCacheManagerThread() noexcept;
