#include "engine/storage/page/Caches.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <vector>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/page/PageManager.h"
#include "platform/win/Kernel.h"

// ---- the unit's process-wide state ---------------------------------------

namespace {

std::vector<Integer> NumbersOf(const TZDRPageArray& Array) {
  std::vector<Integer> numbers;
  numbers.reserve(static_cast<size_t>(Array.Count()));
  for (Integer i = 0; i < Array.Count(); ++i) numbers.push_back(Array.GetItem(i));
  return numbers;
}

// Set when the unit's state is gone at program end; a cache destroyed later
// (one owned by a static that outlives this unit) no longer unregisters.
// Trivially destructible, so it can still be read then.
std::atomic<bool> UnitEnded{false};

// The memory reference comes first so that the allocator outlives the
// thread; the destructor stops and joins the thread before the lock and the
// reference are released.
struct TCacheUnit {
  TZDRMemoryManagerReference MemoryReference;
  TZDRReadWriteThreadSyncBySingleCriticalSection CacheManagerLock;
  std::unique_ptr<TZDRCacheManagerThread> Thread;
  // Readable without the lock by the diagnostics accessor.
  std::atomic<TZDRCacheManagerThread*> Current{nullptr};

  ~TCacheUnit() {
    StopThread();
    UnitEnded.store(true);
  }

  void StopThread() noexcept {
    std::unique_ptr<TZDRCacheManagerThread> ending;
    try {
      TZDRSyncAccess guard(CacheManagerLock, true);
      ending = std::move(Thread);
      Current.store(nullptr);
    } catch (const std::exception& e) {
      ReportPageFault(AnsiString("Cache manager thread could not be stopped: ") + e.what());
      return;
    }
    if (!ending) return;
    ending->Stop();
    try {
      ending->WaitFor();
    } catch (const std::exception& e) {
      ReportPageFault(AnsiString("Cache manager thread could not be joined: ") + e.what());
    }
  }
};

TCacheUnit& Unit() {
  static TCacheUnit unit;
  return unit;
}

void RegisterCache(TZDRCache* Cache) {
  TCacheUnit& unit = Unit();
  TZDRSyncAccess guard(unit.CacheManagerLock, true);
  if (!unit.Thread) {
    auto thread = std::make_unique<TZDRCacheManagerThread>();
    thread->Start();
    unit.Thread = std::move(thread);
    unit.Current.store(unit.Thread.get());
  }
  unit.Thread->Register(Cache);
}

void UnregisterCache(TZDRCache* Cache) noexcept {
  if (UnitEnded.load()) return;
  try {
    TCacheUnit& unit = Unit();
    TZDRSyncAccess guard(unit.CacheManagerLock, true);
    if (unit.Thread) unit.Thread->Unregister(Cache);
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Cache could not be unregistered: ") + e.what());
  }
}

// Every release stamps its page: the coarse clock, since the stamps only
// age pages for trimming (by whole seconds and more).
Cardinal DefaultTickCount() { return static_cast<Cardinal>(GetCoarseTickCount64()); }

// The buffers of the caches' spare page objects (see SparePageBytes).
std::atomic<Int64> SparePageBytesHeld{0};

Int64 DefaultMemoryInUse() {
  const TZDRMemoryManager* manager = ZDRMemoryManager();
  return manager ? manager->AllocatedBytes() - SparePageBytesHeld.load(std::memory_order_relaxed) : 0;
}

// The numbers of both lists, the first one's first.
std::vector<Integer> NumbersOf(const TZDRPageArray& First, const TZDRPageArray& Second) {
  std::vector<Integer> numbers = NumbersOf(First);
  const std::vector<Integer> more = NumbersOf(Second);
  numbers.insert(numbers.end(), more.begin(), more.end());
  return numbers;
}

}  // namespace

TZDRCacheManagerThread* CacheManagerThread() noexcept {
  return UnitEnded.load() ? nullptr : Unit().Current.load();
}

void StopCacheManagerThread() noexcept {
  if (!UnitEnded.load()) Unit().StopThread();
}

// ---- TZDRCache -----------------------------------------------------------

struct TZDRCache::TSavepoint {
  // A page's bytes at the mark: all of them, or only the pieces its changes
  // since said they write (Pieces: offset and length, in the order kept,
  // their bytes one after the other in Bytes; none overlaps another), and
  // with Shift above 0 a move of [ShiftFrom + Shift, ShiftTo) down by Shift
  // that comes first (see TZDRChangedBytes).
  struct TImage {
    Integer PageNo = -1;
    std::vector<Byte> Bytes;
    std::vector<std::pair<Integer, Integer>> Pieces;
    Integer Size = 0;
    bool Whole = true;
    Integer ShiftFrom = 0;
    Integer ShiftTo = 0;
    Integer Shift = 0;
    Integer State = 0;
    Byte StateType = 0;

    void TakeWhole(const Byte* Buffer, Integer PageSize) {
      Bytes.assign(Buffer, Buffer + PageSize);
      Pieces.clear();
      Size = PageSize;
      Whole = true;
      Shift = 0;
    }
    void TakePart(const Byte* Buffer, Integer PageSize, const TZDRChangedBytes& Changed, bool Moved) {
      Bytes.clear();
      Pieces.clear();
      Size = PageSize;
      Whole = false;
      Shift = 0;
      AddStretch(Buffer, 0, Changed.HeadBytes);
      if (Moved) {
        ShiftFrom = Changed.From;
        ShiftTo = Changed.To;
        Shift = Changed.Shift;
        AddStretch(Buffer, Changed.To - Changed.Shift, Changed.To);
      } else {
        AddStretch(Buffer, Changed.From, Changed.To);
      }
    }
    // The whole page as it was at the mark, from Buffer as it is now.
    void MakeWhole(const Byte* Buffer) {
      std::vector<Byte> whole(Buffer, Buffer + Size);
      PutBack(whole.data());
      Bytes.swap(whole);
      Pieces.clear();
      Whole = true;
      Shift = 0;
    }
    // Adds the bytes of [From, To) no piece holds yet, from Buffer, which
    // still holds them as they were at the mark.
    void AddStretch(const Byte* Buffer, Integer From, Integer To) {
      From = std::max<Integer>(From, 0);
      To = std::min(To, Size);
      while (From < To) {
        // The first piece that ends after From decides what of the stretch
        // is missing from From on.
        Integer gapEnd = To;
        Integer skipTo = -1;
        for (const auto& piece : Pieces) {
          const Integer low = piece.first;
          const Integer high = piece.first + piece.second;
          if (high <= From || low >= To) continue;
          if (low <= From) {
            skipTo = std::max(skipTo, high);
          } else {
            gapEnd = std::min(gapEnd, low);
          }
        }
        if (skipTo > From) {
          From = skipTo;
          continue;
        }
        Pieces.emplace_back(From, gapEnd - From);
        Bytes.insert(Bytes.end(), Buffer + From, Buffer + gapEnd);
        From = gapEnd;
      }
    }
    void PutBack(Byte* Buffer) const {
      if (Whole) {
        std::memcpy(Buffer, Bytes.data(), Bytes.size());
        return;
      }
      if (Shift > 0)
        std::memmove(Buffer + ShiftFrom, Buffer + ShiftFrom + Shift, static_cast<size_t>(ShiftTo - ShiftFrom - Shift));
      std::size_t at = 0;
      for (const auto& piece : Pieces) {
        std::memcpy(Buffer + piece.first, Bytes.data() + at, static_cast<size_t>(piece.second));
        at += static_cast<size_t>(piece.second);
      }
    }
  };
  // A number list as it stood at the mark. A row change sets a mark and
  // mostly only appends to the lists, so the mark keeps their counts, and
  // copies a list's entries only before something cuts into them: a
  // rollback then cuts off what was appended, or puts the copy back.
  struct TMarkedList {
    Integer Count = 0;
    bool Copied = false;
    std::vector<Integer> Numbers;
    std::vector<Integer> At(const TZDRPageArray& Now) const {
      if (Copied) return Numbers;
      std::vector<Integer> numbers;
      numbers.reserve(static_cast<size_t>(Count));
      for (Integer i = 0; i < Count; ++i) numbers.push_back(Now.GetItem(i));
      return numbers;
    }
  };
  Integer SessionID = -1;
  bool HadModification = false;
  TMarkedList Allocated;
  TMarkedList Released;
  TMarkedList Freed;
  std::set<Integer> Joined;
  // The images in use are the first ImageCount; the ones after them keep
  // their buffers for the next mark, since nearly every row change marks
  // and copies a handful of pages. Found by a look along the few in use,
  // through Index once there are many.
  std::vector<TImage> Images;
  std::size_t ImageCount = 0;
  std::map<Integer, std::size_t> Index;
  static constexpr std::size_t IndexFrom = 32;
  static constexpr std::size_t KeptBuffers = 64;

  TImage* FindImage(Integer PageNo) {
    if (ImageCount > IndexFrom) {
      const auto it = Index.find(PageNo);
      return it == Index.end() ? nullptr : &Images[it->second];
    }
    for (std::size_t i = 0; i < ImageCount; ++i)
      if (Images[i].PageNo == PageNo) return &Images[i];
    return nullptr;
  }
  TImage& AddImage(Integer PageNo) {
    if (ImageCount == Images.size()) Images.emplace_back();
    TImage& image = Images[ImageCount++];
    image.PageNo = PageNo;
    if (ImageCount == IndexFrom + 1)
      for (std::size_t i = 0; i < ImageCount; ++i) Index.emplace(Images[i].PageNo, i);
    else if (ImageCount > IndexFrom + 1)
      Index.emplace(PageNo, ImageCount - 1);
    return image;
  }
  // Empty again for the next mark, keeping a few image buffers.
  void Reset() {
    SessionID = -1;
    HadModification = false;
    Allocated = TMarkedList();
    Released = TMarkedList();
    Freed = TMarkedList();
    Joined.clear();
    Index.clear();
    ImageCount = 0;
    if (Images.size() > KeptBuffers) {
      Images.resize(KeptBuffers);
      Images.shrink_to_fit();
    }
  }
};

TZDRCache::TZDRCache(TZDRPageManager* PageManager, TZDRCache* ParentCache, TZDRCacheEnvironment Environment)
    : FPages(std::make_unique<TZDRSortedPageArray>(0, 10, 1000)),
      FPagesLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      FPageManager(PageManager),
      FParentCache(ParentCache),
      FDefaultClock(!Environment.TickCount),
      FEnvironment{Environment.TickCount ? std::move(Environment.TickCount) : DefaultTickCount,
                   Environment.MemoryInUse ? std::move(Environment.MemoryInUse) : DefaultMemoryInUse} {}

TZDRCache::~TZDRCache() {
  ReleaseAll(false);
  FreeSparePages();
}

Int64 SparePageBytes() noexcept { return SparePageBytesHeld.load(std::memory_order_relaxed); }

TZDRPage* TZDRCache::TakeSparePage() noexcept {
  // Most first reads find no spare (until a trim leaves some): they skip
  // the lock. A spare kept meanwhile is only left to the next read.
  if (FSpareCount.load(std::memory_order_relaxed) == 0) return nullptr;
  std::lock_guard<std::mutex> guard(FSpareLock);
  if (FSparePages.empty()) return nullptr;
  TZDRPage* page = FSparePages.back();
  FSparePages.pop_back();
  FSpareCount.store(FSparePages.size(), std::memory_order_relaxed);
  SparePageBytesHeld.fetch_sub(page->PageSize, std::memory_order_relaxed);
  return page;
}

bool TZDRCache::KeepSparePage(TZDRPage* Page) noexcept {
  // A spare keeps the bytes of the page it held until it is used again:
  // with encryption in use, pages are wiped as they go instead.
  if (!Page || Page->PageManager != FPageManager || !Page->OwnsPageSizedBuffer() || EngineEncryptionUsed())
    return false;
  // No bound of their own: a pass first frees the spares the last one left
  // unused, so the spares are at most the pages one pass dropped, and the
  // pages read after it take them back one by one. The cache and its spares
  // together thus never hold more than the cache held before the pass.
  std::lock_guard<std::mutex> guard(FSpareLock);
  try {
    FSparePages.push_back(Page);
  } catch (...) {
    return false;
  }
  FSpareCount.store(FSparePages.size(), std::memory_order_relaxed);
  SparePageBytesHeld.fetch_add(Page->PageSize, std::memory_order_relaxed);
  return true;
}

void TZDRCache::FreeSparePages() noexcept {
  std::vector<TZDRPage*> spares;
  {
    std::lock_guard<std::mutex> guard(FSpareLock);
    spares.swap(FSparePages);
    FSpareCount.store(0, std::memory_order_relaxed);
    for (const TZDRPage* page : spares) SparePageBytesHeld.fetch_sub(page->PageSize, std::memory_order_relaxed);
  }
  for (TZDRPage* page : spares) DisposePage(page);
}

// Called at every page release: the default clock directly, not through
// the hook's indirection.
Cardinal TZDRCache::Now() const { return FDefaultClock ? DefaultTickCount() : FEnvironment.TickCount(); }

void TZDRCache::BeginModification(Integer SessionID, Integer StateType, Integer State) {
  Integer active = -1;
  if (!FActiveSessionID.compare_exchange_strong(active, SessionID) && active != SessionID)
    throw EZDRException::CreateFmt(
        11828,
        "Error in TZDRCache - data modification already started. SessionID = %d, FActiveSessionID "
        "= %d, StateType = %d, State = %d, ClassName = %s, Self = %p",
        SessionID, active, StateType, State, ClassName(), static_cast<const void*>(this));
  if (!FHasModification.load(std::memory_order_acquire)) {
    // Only the session that just opened the modification gets here.
    FAllocatedPages = std::make_unique<TZDRPageArray>(0, 1, 100);
    FReleasedPages = std::make_unique<TZDRPageArray>(0, 1, 100);
    FFreedPages = std::make_unique<TZDRPageArray>(0, 1, 100);
    FModifiedPages = std::make_unique<TZDRSortedPageArray>(0, 10, 1000);
    FModLock = std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this);
    FHasModification.store(true, std::memory_order_release);
  }
  if (StateType == 4)
    FStartState4 = State;
  else
    FStartState = State;
}

void TZDRCache::ModificationRequired() const {
  if (!FHasModification.load(std::memory_order_acquire)) throw EZDRException(11804, SNilPointer);
}

TZDRReadWriteThreadSyncByCriticalSections& TZDRCache::ModLock() const {
  ModificationRequired();
  return *FModLock;
}

TZDRPage* TZDRCache::CreatePage(Integer PageNo, Integer StateType, Integer State, TZDRSortedPageArray* List,
                                bool ForRead) {
  // A spare page object keeps its buffer, which the page manager's
  // preparation uses again rather than allocating one.
  std::unique_ptr<TZDRPage> page(TakeSparePage());
  if (page) {
    page->ResetForReuse(this);
  } else {
    page = std::make_unique<TZDRPage>(FPageManager, this);
    FFreshPages.fetch_add(1, std::memory_order_relaxed);
  }
  page->PageNo = PageNo;
  if (ForRead)
    FPageManager->InitPageForRead(*page);
  else
    FPageManager->InitNewPage(*page);
  page->State = State;
  page->StateType = static_cast<Byte>(StateType);
  page->List = List;
  page->TableID = -1;
  page->Modified = List != FPages.get();
  page->LastAccess = Now();
  return page.release();
}

void TZDRCache::DisposePage(TZDRPage* Page) noexcept {
  // The page's destructor wipes and releases its buffer and reports, never
  // raises, a failure of the allocator.
  std::unique_ptr<TZDRPage> owned(Page);
}

bool TZDRCache::Unpin(TZDRPage& Page) noexcept { return Page.UseCount.Unpin(); }

bool TZDRCache::MarkDeletedIfInUse(TZDRPage& Page) noexcept { return Page.UseCount.MarkDeletedIfPinned(); }

void TZDRCache::Discard(TZDRPage* Page) noexcept {
  if (!Page) return;
  // Off its list before the mark: once marked, the holder's last release
  // may free the page at any moment.
  Page->List = nullptr;
  if (!MarkDeletedIfInUse(*Page)) DisposePage(Page);
}

void TZDRCache::EndModificationPins(TZDRPage& Page) noexcept {
  const Integer keep = std::max<Integer>(0, Page.SharedPins);
  Page.SharedPins = 0;
  Page.UseCount.LowerTo(keep);
}

void TZDRCache::UnfileCommitted(TZDRPage* Page) {
  TZDRPage* filed = nullptr;
  const Integer index = FPages->Find(Page->PageNo, filed);
  if (index >= 0 && filed == Page) FPages->DeleteAt(index);
}

TZDRPage* TZDRCache::ReadAgain(TZDRPage* Page, Integer StateType, Integer State) {
  auto stale = [&] {
    return Page->State.load(std::memory_order_acquire) != State ||
           Page->StateType.load(std::memory_order_acquire) != StateType;
  };
  {
    // No new holder can find the page while the pages lock is held for
    // writing, and the old ones are counted in its pins.
    TZDRSyncAccess guard(*FPagesLock, true);
    TZDRPageLock lock(*Page);
    if (!stale()) return Page;
    // Only a page still shared is filled in place: one that joined a
    // modification since it was found holds that modification's changes,
    // which a fill from storage would undo.
    if (Page->UseCount.load() == 1 && Page->List == FPages.get()) {
      FPageManager->SafeReadPage(Page);
      // Stamped as what it now holds: a page whose number was freed and
      // taken again elsewhere holds another kind of page, and the old stamp
      // would have its write checked, and its next reads trusted, as the
      // kind it was.
      Page->State.store(State, std::memory_order_release);
      Page->StateType.store(static_cast<Byte>(StateType), std::memory_order_release);
      NoteCommittedStamp(*Page);
      return Page;
    }
  }
  // Others use the buffer as it is: the version asked for goes into a page
  // of this caller's own, filed nowhere, which its release frees.
  std::unique_ptr<TZDRPage> own(CreatePage(Page->PageNo, StateType, State, nullptr));
  own->Modified = false;
  FPageManager->SafeReadPage(own.get());
  own->Deleted = true;
  own->UseCount = 1;
  if (Unpin(*Page)) DisposePage(Page);
  return own.release();
}

TZDRPage* TZDRCache::GetPage(Integer SessionID, Integer PageNo, Integer StateType, Integer State, bool Read,
                             bool ForModification) {
  // Checked before a modification can be opened in the name of no session.
  if (SessionID == -1)
    throw EZDRException::CreateFmt(
        11801, "Error in TZDRCache.GetPage - invalid parameters. PageNo = %d, SessionID = %d", PageNo,
        SessionID);
  if (ForModification) BeginModification(SessionID, StateType, State);

  TZDRPage* page = nullptr;
  bool pinned = false;
  if (FActiveSessionID.load() == SessionID) {
    TZDRSyncAccess guard(ModLock(), false);
    page = FModifiedPages->PageOf(PageNo);
    // Only a page got for a change keeps its image of the mark here; one
    // got for reading is marked modified before anything writes it, and
    // that keeps the image then. Copying every page a change only reads
    // (the index nodes on the way down, the map pages searched) would
    // copy most of what the modification holds at every row.
    if (page && ForModification) NoteTouched(*page);
  }

  if (!page) {
    {
      TZDRSyncAccess guard(*FPagesLock, false);
      page = FPages->PageOf(PageNo);
      if (page) {
        // Pinned before the lock goes, so that a trim cannot free it first.
        ++page->UseCount;
        pinned = true;
      }
    }
    // A page of the version asked for is used without a lock; another one
    // is read again.
    if (page && Read &&
        (page->State.load(std::memory_order_acquire) != State ||
         page->StateType.load(std::memory_order_acquire) != StateType)) {
      try {
        page = ReadAgain(page, StateType, State);
      } catch (...) {
        // Storage failed on the page: the shared one goes, with its last
        // holder.
        {
          TZDRSyncAccess guard(*FPagesLock, true);
          UnfileCommitted(page);
          Discard(page);
        }
        if (Unpin(*page)) DisposePage(page);
        throw;
      }
    }

    if (!page) {
      // The modified pages' list is read only behind the check that a
      // modification is open, never speculatively: the session that opens
      // the next modification replaces it while other sessions read pages.
      TZDRSortedPageArray* list = FPages.get();
      if (ForModification) {
        ModificationRequired();
        list = FModifiedPages.get();
      }
      std::unique_ptr<TZDRPage> fresh(CreatePage(PageNo, StateType, State, list, Read));
      if (Read) FPageManager->SafeReadPage(fresh.get());
      if (ForModification) {
        TZDRSyncAccess guard(ModLock(), true);
        FModifiedPages->Insert(PageNo, fresh.get());
        NoteJoined(PageNo);
        fresh->SessionID = SessionID;
        page = fresh.release();
      } else {
        TZDRSyncAccess guard(*FPagesLock, true);
        // One search gives both the answer and the place to file the page.
        const Integer at = FPages->FindPosition(PageNo);
        const bool numbered = FPages->GetPageNo(at) == PageNo;
        TZDRPage* filed = numbered ? FPages->GetPage(at) : nullptr;
        if (filed && (!Read || (filed->State.load(std::memory_order_acquire) == State &&
                                filed->StateType.load(std::memory_order_acquire) == StateType))) {
          // Another session filed the page meanwhile; its object is shared.
          page = filed;
        } else if (numbered) {
          // Another session filed another version meanwhile: one that asked
          // with an older stamp and read storage before a commit wrote the
          // page. Shared, it would hand this caller the old bytes under a
          // stamp it never checks again; the page just read takes its place,
          // and the old one goes with its last holder.
          FPages->SetPage(at, fresh.get());
          Discard(filed);
          NoteCommittedStamp(*fresh);
          page = fresh.release();
        } else {
          FPages->InsertAt(at, PageNo, fresh.get());
          NoteCommittedStamp(*fresh);
          page = fresh.release();
        }
        // As for a page found: pinned before a trim can see it unpinned.
        ++page->UseCount;
        pinned = true;
        ShedOverLimit(page->PageSize);
      }
    } else if (ForModification) {
      try {
        // The pages lock keeps new holders away from the moment the other
        // sessions' pins are counted until the page has left the shared
        // list: a pin taken in between would be dropped with the
        // modification's own, and the page freed while held.
        TZDRSyncAccess guard(ModLock(), true);
        TZDRSyncAccess pagesGuard(*FPagesLock, true);
        FModifiedPages->Insert(PageNo, page);
        NoteJoined(PageNo);
        JoinModification(*page, SessionID);
        UnfileCommitted(page);
      } catch (...) {
        if (Unpin(*page)) DisposePage(page);
        throw;
      }
    }
  }

  // No stamp of the last use here: a pinned page is never trimmed, and its
  // release stamps it.
  if (!pinned) ++page->UseCount;
  return page;
}

void TZDRCache::ReleasePage(TZDRPage* Page) {
  if (!Page) return;
  Page->LastAccess = Now();
  // A committed page without pins may be trimmed at any moment after the
  // pin goes: only the last holder of a page taken off its list goes on.
  if (!Unpin(*Page)) return;
  if (FHasModification.load(std::memory_order_acquire)) {
    TZDRSyncAccess guard(*FModLock, true);
    TZDRPage* filed = nullptr;
    const Integer index = FModifiedPages->Find(Page->PageNo, filed);
    if (index >= 0 && filed == Page) FModifiedPages->DeleteAt(index);
  }
  DisposePage(Page);
}

TZDRPage* TZDRCache::NewModificationPage(Integer SessionID, Integer Number, Integer StateType, Integer State,
                                         bool NoPin) {
  std::unique_ptr<TZDRPage> page(CreatePage(Number, StateType, State, FModifiedPages.get()));
  page->UseCount = NoPin ? 0 : 1;
  page->SessionID = SessionID;
  page->Modified = true;
  FModifiedPages->Insert(Number, page.get());
  NoteJoined(Number);
  return page.release();
}

TZDRPage* TZDRCache::AllocNewPage(Integer SessionID, Integer StateType, Integer State, bool NoPin) {
  BeginModification(SessionID, StateType, State);
  TZDRSyncAccess guard(ModLock(), true);
  Integer number = -1;
  for (Integer i = FFreedPages->Count() - 1; i >= 0; --i) {
    TZDRPage* left = nullptr;
    const Integer candidate = FFreedPages->GetItem(i);
    if (FModifiedPages->Find(candidate, left) < 0) {
      KeepMarkedNumbers(*FFreedPages, i);
      FFreedPages->Delete(i);
      number = candidate;
      break;
    }
  }
  const bool fromStorage = number < 0;
  if (fromStorage) {
    // Pending from the unit that takes it on.
    number = FPageManager->GetNewPendingPageNo();
    // Storage hands out a number once until it is freed.
    FAllocatedPages->Append(number);
  }
  try {
    return NewModificationPage(SessionID, number, StateType, State, NoPin);
  } catch (...) {
    // Allocated numbers stay listed so that a cancel returns them; a reused
    // one is freed again.
    if (!fromStorage) FFreedPages->Add(number, true);
    throw;
  }
}

void TZDRCache::DropFromModification(Integer PageNo) noexcept {
  try {
    TZDRPage* page = nullptr;
    const Integer index = FModifiedPages->Find(PageNo, page);
    if (index >= 0) {
      if (page) NoteTouched(*page);
      // A page still in use keeps its entry, so that its number is not
      // reused before its last release.
      if (!page || !MarkDeletedIfInUse(*page)) {
        FModifiedPages->DeleteAt(index);
        DisposePage(page);
      }
    }
    const Integer at = FAllocatedPages->IndexOf(PageNo);
    if (at >= 0) {
      KeepMarkedNumbers(*FAllocatedPages, at);
      FAllocatedPages->Delete(at);
      FReleasedPages->Add(PageNo, false);
    }
  } catch (...) {
    // The number is freed all the same.
  }
}

void TZDRCache::FreePage(Integer SessionID, Integer PageNo, Integer StateType, Integer State) {
  BeginModification(SessionID, StateType, State);
  TZDRSyncAccess guard(ModLock(), true);
  const Integer index = FFreedPages->IndexOf(PageNo);
  if (index >= 0)
    throw EZDRException::CreateFmt(11807, SPageAlreadyExists, PageNo, index);
  DropFromModification(PageNo);
  FFreedPages->Add(PageNo, false);
}

void TZDRCache::AllocPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd, Integer SessionID,
                           Integer StateType, Integer State, bool NoPin) {
  BeginModification(SessionID, StateType, State);
  TZDRSyncAccess guard(ModLock(), true);
  const Integer before = PageNos.Count();
  std::vector<Integer> reused;        // taken from the freed numbers
  std::vector<TZDRPage*> created;     // page objects made by this call
  Integer fromStorage = 0;
  try {
    if (!AtEnd && FFreedPages->Count() > 0) {
      const Integer freedCount = FFreedPages->Count();
      KeepMarkedNumbers(*FFreedPages, Count <= 0 || Count >= freedCount ? 0 : freedCount - Count);
      const Integer taken = PageNos.MoveFrom(*FFreedPages, Count);
      std::vector<Integer> stillUsed;
      for (Integer i = PageNos.Count() - taken; i < PageNos.Count();) {
        const Integer number = PageNos.GetItem(i);
        TZDRPage* left = nullptr;
        if (FModifiedPages->Find(number, left) >= 0) {
          // A page object of it is still in use: not free for reuse yet.
          stillUsed.push_back(number);
          PageNos.Delete(i);
          continue;
        }
        reused.push_back(number);
        created.push_back(NewModificationPage(SessionID, number, StateType, State, NoPin));
        ++i;
      }
      for (Integer number : stillUsed) FFreedPages->Add(number, true);
    }
    const Integer remaining = Count - static_cast<Integer>(reused.size());
    if (remaining > 0) {
      const Integer start = PageNos.Count();
      try {
        FPageManager->AllocatePendingPages(PageNos, remaining, AtEnd);
      } catch (...) {
        fromStorage = PageNos.Count() - start;
        throw;
      }
      fromStorage = PageNos.Count() - start;
      std::vector<Integer> taken;
      for (Integer i = start; i < PageNos.Count(); ++i) taken.push_back(PageNos.GetItem(i));
      for (Integer number : taken) FAllocatedPages->Append(number);
      for (Integer number : taken)
        created.push_back(NewModificationPage(SessionID, number, StateType, State, NoPin));
    }
  } catch (...) {
    // Everything this call made is undone; numbers storage handed out stay
    // listed as allocated, so that a cancel returns them.
    for (TZDRPage* page : created) {
      TZDRPage* filed = nullptr;
      const Integer index = FModifiedPages->Find(page->PageNo, filed);
      if (index >= 0 && filed == page) FModifiedPages->DeleteAt(index);
      DisposePage(page);
    }
    for (Integer i = PageNos.Count() - fromStorage; i < PageNos.Count(); ++i)
      FAllocatedPages->Add(PageNos.GetItem(i), true);
    for (Integer number : reused) FFreedPages->Add(number, true);
    PageNos.SetCount(before);
    throw;
  }
}

void TZDRCache::FreePages(TZDRPageArray& PageNos, Integer SessionID, Integer StateType, Integer State,
                          Integer Count) {
  if (PageNos.Count() == 0) return;
  BeginModification(SessionID, StateType, State);
  TZDRSyncAccess guard(ModLock(), true);
  const Integer first = Count <= 0 || Count >= PageNos.Count() ? 0 : PageNos.Count() - Count;
  for (Integer i = first; i < PageNos.Count(); ++i) {
    const Integer index = FFreedPages->IndexOf(PageNos.GetItem(i));
    if (index >= 0)
      throw EZDRException::CreateFmt(11846, SPageAlreadyExists,
                                     PageNos.GetItem(i), index);
  }
  for (Integer i = first; i < PageNos.Count(); ++i) DropFromModification(PageNos.GetItem(i));
  FFreedPages->AppendFrom(PageNos, Count);
}

TZDRSortedPageArray* TZDRCache::MarkModified(Integer SessionID, TZDRPage* Page, Integer StateType,
                                             Integer State, const TZDRChangedBytes* Changed) {
  BeginModification(SessionID, StateType, State);
  {
    // Both filing locks: the list the page is on is read while neither
    // list can change it. As in GetPage, the pins are counted and the page
    // unfiled under one hold of the pages lock.
    TZDRSyncAccess guard(ModLock(), true);
    TZDRSyncAccess pagesGuard(*FPagesLock, true);
    if (Page->List == FModifiedPages.get()) {
      NoteTouched(*Page, Changed);
      return FModifiedPages.get();
    }
    FModifiedPages->Insert(Page->PageNo, Page);
    NoteJoined(Page->PageNo);
    JoinModification(*Page, SessionID);
    UnfileCommitted(Page);
  }
  return FModifiedPages.get();
}

void TZDRCache::JoinModification(TZDRPage& Page, Integer SessionID) noexcept {
  // The caller holds one pin; any other is another session's. A page a
  // session re-read for itself alone is filed from now on.
  Page.SharedPins = std::max<Integer>(0, Page.UseCount.load() - 1);
  Page.Deleted = false;
  Page.Modified = true;
  Page.List = FModifiedPages.get();
  Page.SessionID = SessionID;
}

bool TZDRCache::KeepPage(TZDRPage& Page, Integer State, Integer State4, Integer StateType) const {
  if (StateType != 0 && StateType == Page.StateType) {
    const bool keep = Page.Modified || Page.State == State4 || Page.State == FStartState4;
    if (keep) Page.State = State4;
    return keep;
  }
  const bool keep = Page.Modified || Page.State == State || Page.State == FStartState;
  if (keep) Page.State = State;
  return keep;
}

void TZDRCache::NoteCommittedStamp(const TZDRPage& Page) noexcept {
  if (!FStampsUniform) return;
  const bool ofState4 = FUniformStateType != 0 && Page.StateType == FUniformStateType;
  if (Page.State != (ofState4 ? FUniformState4 : FUniformState)) FStampsUniform = false;
}

void TZDRCache::CommitChanges(Integer State, Integer StateType, Integer State4) {
  if (FActiveSessionID.load() == -1) return;
  TZDRSyncAccess modGuard(ModLock(), true);
  TZDRSyncAccess pagesGuard(*FPagesLock, true);
  FSavepoint.reset();

  // Every page and the freed numbers reach storage as one unit of atomic
  // writes, before anything is published: a failed write or flush undoes the
  // unit and leaves the modification whole, for the caller's cancel.
  {
    TZDRAtomicWrite unit(*FPageManager);
    // Their images are kept before the first of them is overwritten, so
    // that the journal is made durable once.
    const std::vector<TZDRPage*> written = PagesToWrite();
    FPageManager->PrepareWritePages(written.data(), static_cast<Integer>(written.size()));
    FPageManager->PrepareFreePages(*FFreedPages);
    FPageManager->WritePages(written.data(), static_cast<Integer>(written.size()));
    if (FFreedPages->Count() > 0) FPageManager->FreePages(*FFreedPages, 0);
    // From the unit's commit on, the pages this modification took are
    // referred to by what it wrote.
    FPageManager->SettlePendingPages(NumbersOf(*FAllocatedPages, *FReleasedPages));
    unit.Commit();
  }

  for (Integer done = 0; done < FModifiedPages->Count(); ++done) {
    TZDRPage* page = FModifiedPages->GetPage(done);
    if (!page) continue;
    FModifiedPages->SetPage(done, nullptr);
    EndModificationPins(*page);
    if (page->Deleted) {
      Discard(page);
      continue;
    }
    KeepPage(*page, State, State4, StateType);
    page->LastAccess = Now();
    page->Modified = false;
    page->List = FPages.get();
    TZDRPage* older = nullptr;
    const Integer index = FPages->Find(page->PageNo, older);
    if (index >= 0) {
      FPages->SetPage(index, page);
      if (older != page) Discard(older);
    } else {
      FPages->Insert(page->PageNo, page);
    }
  }
  FModifiedPages->Clear();

  for (Integer i = 0; i < FFreedPages->Count(); ++i) {
    TZDRPage* cached = nullptr;
    const Integer index = FPages->Find(FFreedPages->GetItem(i), cached);
    if (index >= 0) {
      FPages->DeleteAt(index);
      Discard(cached);
    }
  }
  FFreedPages->Clear();
  const std::vector<Integer> allocated = NumbersOf(*FAllocatedPages, *FReleasedPages);
  FAllocatedPages->Clear();
  FReleasedPages->Clear();

  // The pins of the pages that stay are other sessions' (the modification's
  // own ended with it above): they stay too. The pages just filed carry the
  // stamps of this commit; when all others carry them as well, because the
  // last pass gave them the same ones and nothing stamped differently has
  // been filed since, the pass would change nothing.
  const bool sameStamps = FStampsUniform && StateType == FUniformStateType && State == FUniformState &&
                          (StateType == 0 || State4 == FUniformState4);
  if (!sameStamps) {
    for (Integer i = FPages->Count() - 1; i >= 0; --i) {
      TZDRPage* page = FPages->GetPage(i);
      if (page && KeepPage(*page, State, State4, StateType)) {
        page->Modified = false;
      } else {
        FPages->DeleteAt(i);
        Discard(page);
      }
    }
    FStampsUniform = true;
    FUniformState = State;
    FUniformState4 = State4;
    FUniformStateType = StateType;
  }
  FActiveSessionID.store(-1);
  // Inside a wider unit (a transaction's publish) the pages just published
  // go again when that unit is undone.
  FPageManager->NoteCommittedCache(this, allocated);
}

std::vector<TZDRPage*> TZDRCache::PagesToWrite() const {
  std::vector<TZDRPage*> pages;
  pages.reserve(static_cast<size_t>(FModifiedPages->Count()));
  for (Integer i = 0; i < FModifiedPages->Count(); ++i) {
    TZDRPage* page = FModifiedPages->GetPage(i);
    if (page && !page->Deleted) pages.push_back(page);
  }
  return pages;
}

void TZDRCache::KeepImagesOfModifiedPages() {
  const std::vector<TZDRPage*> pages = PagesToWrite();
  FPageManager->PrepareWritePages(pages.data(), static_cast<Integer>(pages.size()));
  FPageManager->PrepareFreePages(*FFreedPages);
}

void TZDRCache::PrepareCommitWrites() {
  if (FActiveSessionID.load() == -1) return;
  TZDRSyncAccess modGuard(ModLock(), true);
  KeepImagesOfModifiedPages();
}

void TZDRCache::CancelChanges() {
  FUndoCount.fetch_add(1, std::memory_order_acq_rel);
  FSavepoint.reset();
  if (FActiveSessionID.load() == -1) return;
  TZDRSyncAccess modGuard(ModLock(), true);
  TZDRSyncAccess pagesGuard(*FPagesLock, true);
  FActiveSessionID.store(-1);
  FAllocatedPages->AppendFrom(*FReleasedPages, 0);
  FReleasedPages->Clear();
  if (FAllocatedPages->Count() > 0) {
    try {
      FPageManager->FreePages(*FAllocatedPages, 0);
    } catch (...) {
      // Storage keeps them allocated; nothing refers to them.
    }
  }
  FAllocatedPages->Clear();
  FFreedPages->Clear();
  for (Integer i = 0; i < FModifiedPages->Count(); ++i) {
    TZDRPage* page = FModifiedPages->GetPage(i);
    if (!page) continue;
    EndModificationPins(*page);
    Discard(page);
  }
  FModifiedPages->Clear();
}

namespace {

void SetNumbers(TZDRPageArray& Array, const std::vector<Integer>& Numbers) {
  Array.Clear();
  for (Integer number : Numbers) Array.Add(number, true);
}

}  // namespace

void TZDRCache::SetSavepoint(Integer SessionID) {
  std::unique_ptr<TSavepoint> savepoint = std::move(FSpareSavepoint);
  if (!savepoint) savepoint = std::make_unique<TSavepoint>();
  savepoint->SessionID = SessionID;
  savepoint->HadModification =
      FActiveSessionID.load() == SessionID && FHasModification.load(std::memory_order_acquire);
  if (savepoint->HadModification) {
    TZDRSyncAccess guard(ModLock(), true);
    savepoint->Allocated.Count = FAllocatedPages->Count();
    savepoint->Released.Count = FReleasedPages->Count();
    savepoint->Freed.Count = FFreedPages->Count();
    FSavepoint = std::move(savepoint);
  } else {
    FSavepoint = std::move(savepoint);
  }
}

void TZDRCache::ReleaseSavepoint() noexcept {
  if (!FSavepoint) return;
  std::unique_ptr<TSavepoint> released;
  if (FHasModification.load(std::memory_order_acquire)) {
    try {
      TZDRSyncAccess guard(*FModLock, true);
      released = std::move(FSavepoint);
    } catch (...) {
      // The lock timed out: only this session works on the notes.
    }
  }
  if (!released) released = std::move(FSavepoint);
  KeepSpareSavepoint(std::move(released));
}

void TZDRCache::KeepSpareSavepoint(std::unique_ptr<TSavepoint> Savepoint) noexcept {
  try {
    Savepoint->Reset();
    FSpareSavepoint = std::move(Savepoint);
  } catch (...) {
    // Only the buffers are not reused.
  }
}

void TZDRCache::NoteTouched(const TZDRPage& Page, const TZDRChangedBytes* Changed) {
  TSavepoint* savepoint = FSavepoint.get();
  if (savepoint == nullptr || !savepoint->HadModification || Page.Buffer == nullptr) return;
  // A page whose change names its bytes keeps only those: a row added to
  // an index leaf moves the entries after its place and the count, not the
  // whole page.
  const bool named = Changed != nullptr && Changed->HeadBytes >= 0 && Changed->From >= 0 &&
                     Changed->To >= Changed->From;
  // A move needs the whole stretch inside the page as it is and apart from
  // the head (a page about to grow for the entry is kept as a stretch).
  const bool moved = named && Changed->Shift > 0 && Changed->Shift <= Changed->To - Changed->From &&
                     Changed->HeadBytes <= Changed->From && Changed->To <= Page.PageSize;
  const bool part =
      named && Changed->HeadBytes + (moved ? Changed->Shift : Changed->To - Changed->From) < Page.PageSize;
  if (TSavepoint::TImage* image = savepoint->FindImage(Page.PageNo)) {
    if (image->Whole) return;
    // Marked again after a move: the bytes the move left are the mark's only
    // as long as nothing else writes there, so the image becomes whole, out
    // of the page as it is with the move undone.
    if (image->Shift > 0) {
      image->MakeWhole(Page.Buffer);
      return;
    }
    // Marked again: what this change adds is still as the mark left it.
    if (part) {
      image->AddStretch(Page.Buffer, 0, Changed->HeadBytes);
      image->AddStretch(Page.Buffer, Changed->From, Changed->To);
    } else {
      image->AddStretch(Page.Buffer, 0, image->Size);
    }
    return;
  }
  if (savepoint->Joined.count(Page.PageNo) != 0) return;
  TSavepoint::TImage& image = savepoint->AddImage(Page.PageNo);
  if (part) {
    image.TakePart(Page.Buffer, Page.PageSize, *Changed, moved);
  } else {
    image.TakeWhole(Page.Buffer, Page.PageSize);
  }
  image.State = Page.State;
  image.StateType = Page.StateType;
}

void TZDRCache::KeepMarkedNumbers(const TZDRPageArray& List, Integer From) {
  TSavepoint* savepoint = FSavepoint.get();
  if (savepoint == nullptr || !savepoint->HadModification) return;
  TSavepoint::TMarkedList& marked = &List == FAllocatedPages.get()  ? savepoint->Allocated
                                    : &List == FReleasedPages.get() ? savepoint->Released
                                                                    : savepoint->Freed;
  if (marked.Copied || From >= marked.Count) return;
  marked.Numbers = marked.At(List);
  marked.Copied = true;
}

void TZDRCache::NoteJoined(Integer PageNo) {
  if (FSavepoint) FSavepoint->Joined.insert(PageNo);
}

void TZDRCache::RollbackToSavepoint() {
  if (!FSavepoint) return;
  FUndoCount.fetch_add(1, std::memory_order_acq_rel);
  std::unique_ptr<TSavepoint> savepoint = std::move(FSavepoint);
  if (!savepoint->HadModification) {
    if (FActiveSessionID.load() == savepoint->SessionID) CancelChanges();
    return;
  }
  if (FActiveSessionID.load() != savepoint->SessionID) return;
  TZDRSyncAccess modGuard(ModLock(), true);

  // Pages that joined after the mark leave; a pinned one goes with its last
  // pin.
  for (Integer number : savepoint->Joined) {
    TZDRPage* page = nullptr;
    const Integer index = FModifiedPages->Find(number, page);
    if (index < 0) continue;
    FModifiedPages->DeleteAt(index);
    Discard(page);
  }
  // Pages of the mark get their images back, those dropped meanwhile anew.
  for (std::size_t i = 0; i < savepoint->ImageCount; ++i) {
    const TSavepoint::TImage& image = savepoint->Images[i];
    const Integer number = image.PageNo;
    TZDRPage* page = nullptr;
    if (FModifiedPages->Find(number, page) < 0 || page == nullptr) {
      page = CreatePage(number, image.StateType, image.State, FModifiedPages.get());
      page->SessionID = savepoint->SessionID;
      FModifiedPages->Insert(number, page);
    }
    page->Deleted = false;
    // A page leaves the modification only after a whole image (see
    // DropFromModification): a page made anew here gets every byte.
    image.PutBack(page->Buffer);
    page->State = image.State;
    page->StateType = image.StateType;
  }
  // Numbers storage handed out after the mark go back to it.
  const std::vector<Integer> allocated = savepoint->Allocated.At(*FAllocatedPages);
  const std::vector<Integer> released = savepoint->Released.At(*FReleasedPages);
  const std::vector<Integer> freed = savepoint->Freed.At(*FFreedPages);
  std::set<Integer> before(allocated.begin(), allocated.end());
  before.insert(released.begin(), released.end());
  TZDRPageArray handedOut(0, 1, 100);
  for (Integer number : NumbersOf(*FAllocatedPages, *FReleasedPages))
    if (before.count(number) == 0) handedOut.Add(number, true);
  if (handedOut.Count() > 0) {
    try {
      FPageManager->FreePages(handedOut, 0);
    } catch (...) {
      // Storage keeps them allocated; nothing refers to them.
    }
  }
  SetNumbers(*FAllocatedPages, allocated);
  SetNumbers(*FReleasedPages, released);
  SetNumbers(*FFreedPages, freed);
}

void TZDRCache::Clear() {
  TZDRSyncAccess guard(*FPagesLock, true);
  FPages->VisitPages(0, [&](Integer, TZDRPage* Page, const TZDRPage*) { Discard(Page); });
  FPages->Clear();
}

bool TZDRCache::CanTrim(TZDRPage& Page, Cardinal Now, Int64 MemoryInUse) const {
  // Under the pages lock nobody can pin the page anew, and a holder that
  // dropped the last pin no longer touches it.
  if (Page.UseCount.load() != 0) return false;
  return TickDifference(Now, Page.LastAccess.load()) > static_cast<Cardinal>(CachePageMaxAge.load()) ||
         MemoryInUse >= CacheTrimMemory.load();
}

void TZDRCache::ShedOverLimit(Integer PageSize) noexcept {
  const Int64 limit = CacheSizeLimit.load(std::memory_order_relaxed);
  if (limit <= 0 || PageSize <= 0) return;
  const Integer most = static_cast<Integer>(std::max<Int64>(1, limit / PageSize));
  if (FPages->Count() <= most) return;
  try {
    // Ages rather than stamps, so that the clock's wrap does not make the
    // oldest page look the newest.
    const Cardinal now = Now();
    struct TCandidate {
      Cardinal Age;
      Integer Index;
      TZDRPage* Page;
    };
    std::vector<TCandidate> unused;
    unused.reserve(static_cast<size_t>(FPages->Count()));
    // The page objects lie all over the heap: asking for those a few steps
    // ahead overlaps their misses.
    FPages->VisitPages(8, [&](Integer Index, TZDRPage* Page, const TZDRPage* Ahead) {
      if (Ahead) {
        __builtin_prefetch(&Ahead->UseCount);
        __builtin_prefetch(&Ahead->LastAccess);
      }
      // Under the pages lock nobody pins a page anew: one seen unpinned
      // stays so (see CanTrim).
      if (Page == nullptr || Page->UseCount.load() == 0)
        unused.push_back({Page ? TickDifference(now, Page->LastAccess.load()) : ~Cardinal(0), Index, Page});
    });
    const Integer target = most - most / 8;
    const size_t leaving = std::min(unused.size(), static_cast<size_t>(FPages->Count() - target));
    if (leaving == 0) return;
    if (leaving < unused.size())
      std::nth_element(unused.begin(), unused.begin() + static_cast<std::ptrdiff_t>(leaving), unused.end(),
                       [](const TCandidate& a, const TCandidate& b) { return a.Age > b.Age; });
    std::vector<Integer> indexes;
    indexes.reserve(leaving);
    std::vector<TZDRPage*> pages;
    pages.reserve(leaving);
    for (size_t i = 0; i < leaving; ++i) {
      indexes.push_back(unused[i].Index);
      pages.push_back(unused[i].Page);
    }
    std::sort(indexes.begin(), indexes.end());
    FPages->DeleteAtAll(indexes);
    // Off the list under the lock and unpinned: nobody reaches them now.
    // The next reads of the scan take them back as spares instead of
    // fresh memory: a batch's worth, an eighth of the limit and the page
    // over it, so that a scan makes no fresh page once the list is full;
    // the rest are freed.
    const size_t spareRoom = static_cast<size_t>(most / 8 + 1);
    for (TZDRPage* page : pages) {
      if (page == nullptr) continue;
      if (FSpareCount.load(std::memory_order_relaxed) >= spareRoom || !KeepSparePage(page)) DisposePage(page);
    }
  } catch (...) {
    // Out of memory for the pass: the trim pass still comes.
  }
}

Int64 TZDRCache::CachedPageBytes() const {
  TZDRSyncAccess guard(*FPagesLock, false);
  Int64 bytes = 0;
  for (Integer i = 0; i < FPages->Count(); ++i)
    if (const TZDRPage* page = FPages->GetPage(i)) bytes += page->PageSize;
  return bytes;
}

Int64 TZDRCache::PinnedPageBytes() const {
  TZDRSyncAccess guard(*FPagesLock, false);
  Int64 pinned = 0;
  for (Integer i = 0; i < FPages->Count(); ++i) {
    const TZDRPage* page = FPages->GetPage(i);
    if (page && page->UseCount.load() != 0) pinned += page->PageSize;
  }
  return pinned;
}

void TZDRCache::Trim() {
  // One reading per pass: above the limit the whole pass trims, even as the
  // freed pages bring the count down.
  const Cardinal now = Now();
  // The spares the pages read since the last pass left unused go back to
  // the allocator first; they count as free in the reading anyway.
  FreeSparePages();
  const Int64 memory = FEnvironment.MemoryInUse();
  TZDRSyncAccess guard(*FPagesLock, true);
  for (Integer i = FPages->Count() - 1; i >= 0; --i) {
    try {
      TZDRPage* page = FPages->GetPage(i);
      if (!page) {
        FPages->DeleteAt(i);
      } else if (CanTrim(*page, now, memory)) {
        FPages->DeleteAt(i);
        // Off the list under the lock and unpinned: nobody reaches it now.
        if (!KeepSparePage(page)) DisposePage(page);
      }
    } catch (...) {
      // The next entry is still worth trimming.
    }
  }
}

void TZDRCache::ReleaseAll(bool ReturnNumbers) noexcept {
  FUndoCount.fetch_add(1, std::memory_order_acq_rel);
  try {
    Clear();
    if (ReturnNumbers) {
      CancelChanges();
    } else if (FHasModification.load()) {
      TZDRSyncAccess guard(*FModLock, true);
      FActiveSessionID.store(-1);
      for (Integer i = 0; i < FModifiedPages->Count(); ++i) DisposePage(FModifiedPages->GetPage(i));
      FModifiedPages->Clear();
      KeepMarkedNumbers(*FAllocatedPages, 0);
      KeepMarkedNumbers(*FReleasedPages, 0);
      KeepMarkedNumbers(*FFreedPages, 0);
      FAllocatedPages->Clear();
      FReleasedPages->Clear();
      FFreedPages->Clear();
    }
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Cache could not release its pages: ") + e.what());
  }
}

Integer TZDRCache::CachedPageCount() const {
  TZDRSyncAccess guard(*FPagesLock, false);
  return FPages->Count();
}

Integer TZDRCache::ModifiedPageCount() const {
  if (!FHasModification.load(std::memory_order_acquire)) return 0;
  TZDRSyncAccess guard(*FModLock, false);
  return FModifiedPages->Count();
}

std::vector<Integer> TZDRCache::AllocatedPageNos() const {
  if (!FHasModification.load(std::memory_order_acquire)) return {};
  TZDRSyncAccess guard(*FModLock, false);
  return NumbersOf(*FAllocatedPages);
}

std::vector<Integer> TZDRCache::FreedPageNos() const {
  if (!FHasModification.load(std::memory_order_acquire)) return {};
  TZDRSyncAccess guard(*FModLock, false);
  return NumbersOf(*FFreedPages);
}

bool TZDRCache::HoldsPageFor(Integer SessionID, Integer PageNo) const {
  // The same looks as GetPage's, in its order.
  if (FActiveSessionID.load() == SessionID) {
    TZDRSyncAccess guard(ModLock(), false);
    if (FModifiedPages->PageOf(PageNo) != nullptr) return true;
  }
  TZDRSyncAccess guard(*FPagesLock, false);
  return FPages->PageOf(PageNo) != nullptr;
}

TZDRPage* TZDRCache::FindCachedPage(Integer PageNo) const {
  TZDRSyncAccess guard(*FPagesLock, false);
  TZDRPage* page = nullptr;
  FPages->Find(PageNo, page);
  return page;
}

// ---- TZDRDatabaseCache ---------------------------------------------------

TZDRDatabaseCache::TZDRDatabaseCache(TZDRPageManager* PageManager, TZDRCacheEnvironment Environment)
    : TZDRCache(PageManager, nullptr, std::move(Environment)) {
  RegisterCache(this);
}

TZDRDatabaseCache::~TZDRDatabaseCache() { UnregisterCache(this); }

// ---- TZDRTableCache ------------------------------------------------------

TZDRTableCache::TZDRTableCache(TZDRPageManager* PageManager, TZDRCache* ParentCache,
                               TZDRCacheEnvironment Environment)
    : TZDRCache(PageManager, ParentCache, std::move(Environment)) {
  RegisterCache(this);
}

TZDRTableCache::~TZDRTableCache() {
  try {
    CancelChanges();
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Table cache could not cancel its changes: ") + e.what());
  }
  // Without a table id there is nothing of a table to hand back.
  if (GetParentCache() && TableID != -1) {
    try {
      Detach();
    } catch (const std::exception& e) {
      ReportPageFault(AnsiString("Table cache could not detach: ") + e.what());
    }
  }
  UnregisterCache(this);
  ReleaseAll(true);
}

TZDRPage* TZDRTableCache::CreatePage(Integer PageNo, Integer StateType, Integer State,
                                     TZDRSortedPageArray* List, bool ForRead) {
  TZDRPage* page = TZDRCache::CreatePage(PageNo, StateType, State, List, ForRead);
  page->TableID = TableID;
  return page;
}

void TZDRTableCache::Attach() {
  TZDRCache* parent = GetParentCache();
  if (!parent) return;
  if (TableID == -1) throw EZDRException::CreateFmt(11865, "Error - invalid TableID = %d", TableID);
  TZDRSyncAccess own(*FPagesLock, true);
  TZDRSyncAccess theirs(*parent->FPagesLock, true);
  // The table's pages are taken over in ascending order, so that each joins
  // this cache's sorted list at its end rather than at its front, and leave
  // the parent's list from its end, so that little of it moves: taking them
  // one by one from the parent's end cost a move of this cache's whole list
  // per page.
  std::vector<TZDRPage*> moving;
  for (Integer i = 0; i < parent->FPages->Count(); ++i) {
    TZDRPage* page = parent->FPages->GetPage(i);
    if (!page || page->TableID != TableID) continue;
    // This cache's own image is the newer one: the parent's goes below.
    TZDRPage* mine = nullptr;
    if (FPages->Find(page->PageNo, mine) < 0) moving.push_back(page);
  }
  std::size_t taken = 0;
  try {
    for (; taken < moving.size(); ++taken) {
      TZDRPage* page = moving[taken];
      FPages->Insert(page->PageNo, page);
      page->List = FPages.get();
      page->Cache = this;
    }
  } catch (...) {
    // Everything back where it was: every page in the parent's list only.
    while (taken > 0) {
      TZDRPage* page = moving[--taken];
      FPages->Delete(page->PageNo, true);
      page->List = parent->FPages.get();
      page->Cache = parent;
    }
    throw;
  }
  // The parent's pages carry the parent's stamps.
  if (!moving.empty()) FStampsUniform = false;
  std::size_t kept = moving.size();
  for (Integer i = parent->FPages->Count() - 1; i >= 0; --i) {
    TZDRPage* page = parent->FPages->GetPage(i);
    if (!page || page->TableID != TableID) continue;
    parent->FPages->DeleteAt(i);
    if (kept > 0 && moving[kept - 1] == page)
      --kept;
    else
      Discard(page);
  }
}

void TZDRTableCache::Detach() {
  TZDRCache* parent = GetParentCache();
  if (!parent) return;
  if (TableID == -1) throw EZDRException::CreateFmt(11866, "Error - invalid TableID = %d", TableID);
  TZDRSyncAccess own(*FPagesLock, true);
  TZDRSyncAccess theirs(*parent->FPagesLock, true);
  // This cache's pages carry its own stamps.
  if (FPages->Count() > 0) parent->FStampsUniform = false;
  // Many pages join in one pass over both lists rather than an insert
  // each, which moves the parent's later entries every time; a few join
  // one by one, so that a large parent is not copied for them.
  if (FPages->Count() > 16 && FPages->Count() * Integer(4) >= parent->FPages->Count()) {
    std::vector<TZDRPage*> replaced;
    for (Integer i = 0; i < FPages->Count(); ++i)
      if (!FPages->GetPage(i)) {
        // An entry without its page is dropped, as below.
        FPages->DeleteAt(i--);
      }
    parent->FPages->MergeFrom(*FPages, replaced);
    for (Integer i = 0; i < FPages->Count(); ++i) {
      TZDRPage* page = FPages->GetPage(i);
      page->List = parent->FPages.get();
      page->Cache = parent;
    }
    for (TZDRPage* older : replaced) Discard(older);
    FPages->Clear();
    return;
  }
  for (Integer i = 0; i < FPages->Count(); ++i) {
    TZDRPage* page = FPages->GetPage(i);
    if (!page) continue;
    page->List = parent->FPages.get();
    page->Cache = parent;
    TZDRPage* older = nullptr;
    const Integer index = parent->FPages->Find(page->PageNo, older);
    if (index >= 0) {
      parent->FPages->SetPage(index, page);
      if (older != page) Discard(older);
    } else {
      parent->FPages->Insert(page->PageNo, page);
    }
  }
  FPages->Clear();
}

// ---- TZDRCacheManagerThread ----------------------------------------------

TZDRCacheManagerThread::TZDRCacheManagerThread()
    : FDatabaseCachesLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      FTableCachesLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)) {}

TZDRCacheManagerThread::~TZDRCacheManagerThread() {
  // Execute uses this class's members, so the thread ends before they go.
  Stop();
  if (!Suspended()) {
    try {
      WaitFor();
    } catch (const std::exception& e) {
      ReportPageFault(AnsiString("Cache manager thread could not be joined: ") + e.what());
    }
  }
}

void TZDRCacheManagerThread::Stop() noexcept {
  {
    std::lock_guard<std::mutex> guard(FWakeMutex);
    FStopRequested = true;
  }
  Terminate();
  FWake.notify_all();
}

void TZDRCacheManagerThread::Register(TZDRCache* Cache) {
  if (Terminated()) return;
  const bool database = dynamic_cast<TZDRDatabaseCache*>(Cache) != nullptr;
  TZDRSyncAccess guard(database ? *FDatabaseCachesLock : *FTableCachesLock, true);
  (database ? FDatabaseCaches : FTableCaches).push_back(Cache);
}

void TZDRCacheManagerThread::Unregister(TZDRCache* Cache) {
  if (Terminated()) return;
  // Looked up on both lists: the cache may already be half destroyed, so its
  // class no longer tells which one holds it.
  for (auto* list : {&FDatabaseCaches, &FTableCaches}) {
    TZDRSyncAccess guard(list == &FDatabaseCaches ? *FDatabaseCachesLock : *FTableCachesLock, true);
    list->erase(std::remove(list->begin(), list->end(), Cache), list->end());
  }
}

Integer TZDRCacheManagerThread::DatabaseCacheCount() const {
  TZDRSyncAccess guard(*FDatabaseCachesLock, false);
  return static_cast<Integer>(FDatabaseCaches.size());
}

Integer TZDRCacheManagerThread::TableCacheCount() const {
  TZDRSyncAccess guard(*FTableCachesLock, false);
  return static_cast<Integer>(FTableCaches.size());
}

void TZDRCacheManagerThread::TrimAll(std::vector<TZDRCache*>& Caches,
                                     TZDRReadWriteThreadSyncByCriticalSections& Lock) {
  TZDRSyncAccess guard(Lock, false);
  for (TZDRCache* cache : Caches) {
    if (Terminated()) return;
    try {
      cache->Trim();
    } catch (...) {
      // A cache busy past the lock time-out is trimmed on the next pass.
    }
  }
}

void TZDRCacheManagerThread::Execute() {
  Cardinal last = GetEngineTickCount();
  while (!Terminated()) {
    if (TickDifference(GetEngineTickCount(), last) > static_cast<Cardinal>(CacheTrimInterval.load())) {
      try {
        TrimAll(FTableCaches, *FTableCachesLock);
        TrimAll(FDatabaseCaches, *FDatabaseCachesLock);
      } catch (...) {
        // A list lock that timed out: the next pass tries again.
      }
      ++FPassCount;
      last = GetEngineTickCount();
    }
    std::unique_lock<std::mutex> guard(FWakeMutex);
    FWake.wait_for(guard, std::chrono::milliseconds(std::max(0, CacheThreadSleep.load())),
                   [this] { return FStopRequested; });
  }
}
