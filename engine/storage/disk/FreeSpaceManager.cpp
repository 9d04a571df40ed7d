/*
 * Hands out and takes back page numbers of a database file, keeping the record in bit maps that
 * are themselves pages of the file. A PFS bit is set for a page in use, a GAM bit for an extent
 * with at least one page in use, and an SGAM bit for an extent with none left. The public
 * operations go through RunOperation, which holds the lock, runs the bit changes, then commits the
 * maps and stores the counters as one unit, or cancels both. At most one page of each map kind is
 * held at a time, in slots shared by the search, the growth at the end and the freeing, and all
 * slots must be empty when an operation starts.
 */
#include "engine/storage/disk/FreeSpaceManager.h"

#include <cstring>
#include <exception>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/page/PageManager.h"

namespace {

// Indexed by TMapKind, as FPages, FData and the first three error codes are, so the order must
// match that enumeration.
const char* const KindNames[3] = {"PFS", "GAM", "SGAM"};

// The codes of the public operations: held page (PFS, GAM, SGAM), lock and
// unlock failures.
constexpr Integer GetFreePageNoCodes[5] = {11813, 11814, 11815, 11808, 11707};
constexpr Integer FreePageNoCodes[5] = {11819, 11820, 11821, 11708, 11709};
constexpr Integer AllocatePagesCodes[5] = {11836, 11837, 11838, 11839, 11840};
constexpr Integer FreePagesCodes[5] = {11841, 11842, 11843, 11844, 11845};

}  // namespace

// One PFS bit covers a page and one GAM or SGAM bit covers an extent, so a GAM page reaches
// ExtentPageCount times as far as a PFS page. With 1000 data bytes and extents of 8 pages, a PFS
// page covers 8000 pages and a GAM page 64000.
TZDRDatabaseFreeSpaceManager::TZDRDatabaseFreeSpaceManager(TZDRDiskPageManager* PageManager)
    : FPageManager(PageManager) {
  ExtentPageCount = PageManager->Header.ExtentPageCount;
  PagesPerPFSPage = Integer(PageManager->PageDataSize) * 8;
  PagesPerGAMPage = PagesPerPFSPage * Integer(ExtentPageCount);
}

TZDRDatabaseFreeSpaceManager::~TZDRDatabaseFreeSpaceManager() { ReleaseMapPages(); }

// ---- counters -----------------------------------------------------------------

void TZDRDatabaseFreeSpaceManager::LoadCounters(const Byte* Area) {
  // All three values are checked or read before the members change, so a damaged area leaves the
  // counters as they were. The lower limit of 3 is the size InitMaps gives a new file.
  const Integer total = GetInt32(Area);
  const Integer free = GetInt32(Area + 4);
  // Every search and walk is bounded by the page count; one that no file can
  // have must stop here.
  if (total < 3 || free < 0 || free > total)
    throw EZDRException::CreateFmt(
        50032, "Invalid database file %s - damaged free space counters: TotalPageCount = %d, FreePageCount = %d",
        FPageManager->GetDatabaseFile().DisplayName(), total, free);
  TotalPageCount = total;
  FreePageCount = free;
  ChangeCounter = GetInt32(Area + 8);
}

// The layout must stay the one LoadCounters reads: total at byte 0, free at 4, change counter at
// 8.
void TZDRDatabaseFreeSpaceManager::StoreCounters(Byte* Area) const noexcept {
  PutInt32(Area, TotalPageCount);
  PutInt32(Area + 4, FreePageCount);
  PutInt32(Area + 8, ChangeCounter);
}

// ---- geometry -----------------------------------------------------------------

bool TZDRDatabaseFreeSpaceManager::IsSystemPage(Integer PageNo) const noexcept {
  // A negative number counts as no system page, so DoFreePage rejects it with its range error
  // instead.
  if (PageNo < 0) return false;
  const Integer inGAM = PageNo % PagesPerGAMPage;
  // With 8000 pages per PFS page and 64000 per GAM page, the system pages are 0, 1, 2, 8000, 16000
  // and so on, then 64000, 64001 and 64002.
  return PageNo % PagesPerPFSPage == 0 || inGAM == 1 || inGAM == 2;
}

// A PFS page is the first page of the range it covers, so the bit number is the distance from it,
// and bit 0 is the PFS page's own.
void TZDRDatabaseFreeSpaceManager::GetPFSPosition(Integer PageNo, Integer& MapPageNo, Integer& BitNo) const noexcept {
  BitNo = PageNo % PagesPerPFSPage;
  MapPageNo = PageNo - BitNo;
}

// Gives the GAM page; the SGAM page of the same interval is the next one and uses the same bit
// number, which callers rely on when they load MapPageNo + 1. With extents of 8 pages, page 21 has
// bit 2 in page 1.
void TZDRDatabaseFreeSpaceManager::GetGAMPosition(Integer PageNo, Integer& MapPageNo, Integer& BitNo) const noexcept {
  const Integer inGAM = PageNo % PagesPerGAMPage;
  MapPageNo = PageNo - inGAM + 1;
  BitNo = inGAM / ExtentPageCount;
}

// GetBit and SetBit do not check their index, so positions worked out for a whole extent are
// checked here first. The limit serves all three kinds, since their data areas have the same size.
// Code tells which caller's check failed.
void TZDRDatabaseFreeSpaceManager::CheckBit(Integer BitNo, Integer Code) const {
  if (BitNo < 0 || BitNo >= PagesPerPFSPage)
    throw EZDRException::CreateFmt(Code, "Error - invalid BitNo = %d, PageDataSize = %d", BitNo,
                                   Integer(FPageManager->PageDataSize));
}

// Bits count from the lowest one of each byte: bit 10 is mask 4 in byte 1. The map page of this
// kind must be held, as FData is null otherwise.
bool TZDRDatabaseFreeSpaceManager::GetBit(TMapKind Kind, Integer BitNo) const noexcept {
  return (FData[Kind][BitNo >> 3] & (1u << (BitNo & 7))) != 0;
}

void TZDRDatabaseFreeSpaceManager::SetBit(TMapKind Kind, Integer BitNo, bool Value) noexcept {
  const auto mask = static_cast<Byte>(1u << (BitNo & 7));
  if (Value)
    FData[Kind][BitNo >> 3] |= mask;
  else
    FData[Kind][BitNo >> 3] &= static_cast<Byte>(~mask);
}

// ---- map pages ----------------------------------------------------------------

void TZDRDatabaseFreeSpaceManager::LoadMapPage(Integer PageNo, TMapKind Kind, bool ForUpdate, bool Read) {
  // The slot is emptied before the old page is released, so that if ReleasePage throws,
  // ReleaseMapPages does not release the same page again.
  if (FPages[Kind]) {
    TZDRPage* held = FPages[Kind];
    FPages[Kind] = nullptr;
    FData[Kind] = nullptr;
    FPageManager->ReleasePage(held);
  }
  TZDRPage* page = nullptr;
  AnsiString reason;
  try {
    page = FPageManager->GetPage(FreeSpaceManagerSessionID, PageNo, FreeSpaceMapStateType, ChangeCounter, Read,
                                 ForUpdate);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // Any failure of GetPage leaves here as code 11809 with the original text attached, and the slot
  // stays empty.
  if (!page || !page->Buffer)
    throw EZDRException::CreateFmt(11809, "Error in FreeSpaceManager - GetPage failed. PageNo = %d, PageType = %s.\r\n%s",
                                   PageNo, KindNames[Kind], reason);
  FPages[Kind] = page;
  // The bits begin after the page header, so FData must be set and cleared together with FPages.
  FData[Kind] = page->Buffer + DiskPageHeaderSize;
}

// Runs in the destructor and while exceptions unwind, so nothing may escape from it. Calling it
// with no page held does nothing.
void TZDRDatabaseFreeSpaceManager::ReleaseMapPages() noexcept {
  for (TZDRPage*& page : FPages) {
    TZDRPage* held = page;
    page = nullptr;
    if (!held) continue;
    try {
      FPageManager->ReleasePage(held);
    } catch (...) {
      // A pin left behind only keeps the page in the cache.
    }
  }
  for (Byte*& data : FData) data = nullptr;
}

// The pins go first, then the changes are cancelled; bits written through FData before this are
// not kept.
void TZDRDatabaseFreeSpaceManager::DropMapChanges() noexcept {
  ReleaseMapPages();
  try {
    FPageManager->CancelChanges();
  } catch (...) {
    // Nothing refers to what stays allocated.
  }
}

// Loads without reading, because the page lies past the present end and its content is built here:
// a fresh header, an empty page type and all bits clear.
void TZDRDatabaseFreeSpaceManager::TakeNewMapPage(Integer PageNo, TMapKind Kind) {
  LoadMapPage(PageNo, Kind, true, false);
  // The number may have been cut off the file earlier and still have an
  // object of other content in the cache: the page starts afresh.
  TZDRPage* page = FPages[Kind];
  page->InitHeader();
  page->Buffer[PageHeaderPageTypeOffset] = static_cast<Byte>(PageTypeIDEmpty);
  page->Buffer[PageHeaderPageTypeOffset + 1] = 0;
  std::memset(FData[Kind], 0, FPageManager->PageDataSize);
}

// A page loaded for reading must pass through here before its first SetBit, or its change is not
// recorded as a modification. Further calls on the same page cost nothing.
void TZDRDatabaseFreeSpaceManager::MarkHeldModified(TMapKind Kind) {
  TZDRPage* page = FPages[Kind];
  if (page->Modified) return;
  FPageManager->MarkPageModified(FreeSpaceManagerSessionID, page, FreeSpaceMapStateType, ChangeCounter);
}

// ---- formatting -----------------------------------------------------------------

void TZDRDatabaseFreeSpaceManager::InitMaps() {
  // The first extent of a GAM interval holds the three map pages and one data page, whose use
  // AllocatePageAtEnd records under GAM bit 0 alone; a smaller extent could not hold all four.
  if (ExtentPageCount < 4) throw EZDRException(50028, "Error - Too small ExtentPageCount: < 4");
  ReleaseMapPages();
  TotalPageCount = 3;
  FreePageCount = 0;
  ChangeCounter = 0;
  try {
    TakeNewMapPage(1, mkGAM);
    TakeNewMapPage(2, mkSGAM);
    TakeNewMapPage(0, mkPFS);
    // The map pages count as used themselves, so the search never offers them. They fill three
    // places of extent 0, which has at least four, so its SGAM bit stays clear.
    for (Integer bit = 0; bit < 3; ++bit) SetBit(mkPFS, bit, true);
    SetBit(mkGAM, 0, true);
    FPageManager->ExtendFileToPages(TotalPageCount);
    ReleaseMapPages();
    FPageManager->CommitChanges(ChangeCounter, 0, 0);
    Byte area[ZDRArea1Size];
    StoreCounters(area);
    FPageManager->WriteFreeSpaceArea(area);
  } catch (...) {
    // The creation fails and the file goes with it.
    DropMapChanges();
    throw;
  }
}

// ---- the search -------------------------------------------------------------------

Integer TZDRDatabaseFreeSpaceManager::FindFreePage() {
  // Releases the maps on return and on a throw alike. The result of AllocatePageAtEnd is computed
  // before this runs, so that method can still use the pages held here.
  struct TReleaseHeld {
    TZDRDatabaseFreeSpaceManager* Self;
    ~TReleaseHeld() { Self->ReleaseMapPages(); }
  } release{this};

  // Both counts round up: with 8000 pages per PFS page, 8000 pages need one PFS page and 8001 need
  // two.
  PFSPageCount = (TotalPageCount - 1) / PagesPerPFSPage + 1;
  GAMPageCount = (TotalPageCount - 1) / PagesPerGAMPage + 1;
  // With nothing free inside the file the maps need no search.
  if (FreePageCount <= 0) return AllocatePageAtEnd();

  const Integer E = ExtentPageCount;
  for (Integer i = 0; i < GAMPageCount; ++i) {
    const Integer S = i * PagesPerGAMPage;
    const bool lastInterval = i == GAMPageCount - 1;
    LoadMapPage(S + 2, mkSGAM, false, true);
    LoadMapPage(S + 1, mkGAM, false, true);
    Integer X = PagesPerPFSPage - 1;
    // X is the last extent to look at, inclusive. In the last interval it is cut to the extent
    // where the file ends: 21 pages with extents of 8 give X = 2, which covers pages 16 to 23.
    if (lastInterval && (TotalPageCount - S) / E < X) X = (TotalPageCount - S) / E;
    Integer x = -1;
    for (Integer k = 0; k <= X; ++k)
      if (!GetBit(mkSGAM, k)) {
        x = k;
        break;
      }
    // All extents of this interval are full. Only the last interval may turn to growth; an earlier
    // one passes the search on.
    if (x < 0) {
      if (lastInterval) return AllocatePageAtEnd();
      ReleaseMapPages();
      continue;
    }
    const Integer F = x * E + S;
    Integer pfsPage = 0;
    Integer firstBit = 0;
    GetPFSPosition(F, pfsPage, firstBit);
    LoadMapPage(pfsPage, mkPFS, false, true);
    CheckBit(F - pfsPage, 11826);
    CheckBit(F - pfsPage + E - 1, 11827);
    // Counts the pages in use before the new one is taken, and remembers the lowest free one in q.
    Integer used = 0;
    Integer q = -1;
    for (Integer j = 0; j < E; ++j) {
      if (GetBit(mkPFS, F - pfsPage + j))
        ++used;
      else if (q < 0)
        q = F + j;
    }
    // The extent at the end may have clear bits for pages the file does not have yet; such a
    // number must come from AllocatePageAtEnd, which moves the page count too. In an earlier
    // interval no such pages exist, so the SGAM contradicts the PFS and the maps are damaged.
    if (q < 0 || q >= TotalPageCount) {
      if (lastInterval) return AllocatePageAtEnd();
      throw EZDRException::CreateFmt(50026, "Error - invalid BitNo = %d, PageDataSize = %d", -1,
                                     Integer(FPageManager->PageDataSize));
    }
    MarkHeldModified(mkPFS);
    SetBit(mkPFS, q - pfsPage, true);
    // used is the count before this page. With extents of 8, a count of 0 makes this the extent's
    // first page and sets the GAM bit; a count of 7 makes it the last and sets the SGAM bit.
    if (used == 0 && !GetBit(mkGAM, x)) {
      MarkHeldModified(mkGAM);
      SetBit(mkGAM, x, true);
    }
    if (used >= E - 1 && !GetBit(mkSGAM, x)) {
      MarkHeldModified(mkSGAM);
      SetBit(mkSGAM, x, true);
    }
    FreePageCount = FreePageCount > 0 ? FreePageCount - 1 : 0;
    return q;
  }
  // The last interval always answers; only a page count of 0 gets here.
  return AllocatePageAtEnd();
}

// Grows the file's page count and returns the new data page. When the end falls on a place
// reserved for map pages, those are created first and skipped over. FreePageCount stays as it is,
// since the new page was never counted as free.
Integer TZDRDatabaseFreeSpaceManager::AllocatePageAtEnd() {
  const Integer e = TotalPageCount;
  // The largest step below adds 4 pages, so this limit keeps the count from overflowing.
  if (e > 0x7FFFFFFF - 4)
    throw EZDRException::CreateFmt(50033, "Error - database file is full. TotalPageCount = %d", e);
  const Integer E = ExtentPageCount;
  // A new GAM interval begins: pages e to e + 2 become its maps and e + 3 is handed out. With
  // extents of 4 pages that already fills the first extent, hence the SGAM bit.
  if (e % PagesPerGAMPage == 0) {
    ReleaseMapPages();
    TakeNewMapPage(e, mkPFS);
    TakeNewMapPage(e + 1, mkGAM);
    TakeNewMapPage(e + 2, mkSGAM);
    for (Integer bit = 0; bit < 4; ++bit) SetBit(mkPFS, bit, true);
    SetBit(mkGAM, 0, true);
    if (E == 4) SetBit(mkSGAM, 0, true);
    TotalPageCount += 4;
    return e + 3;
  }
  // Only a new PFS page is due: it takes e and the caller gets e + 1. The extent now has its first
  // pages in use, so its bit is set in the GAM page that already exists.
  if (e % PagesPerPFSPage == 0) {
    ReleaseMapPages();
    Integer g = 0;
    Integer x = 0;
    GetGAMPosition(e, g, x);
    TakeNewMapPage(e, mkPFS);
    LoadMapPage(g, mkGAM, true, true);
    SetBit(mkPFS, 0, true);
    SetBit(mkPFS, 1, true);
    SetBit(mkGAM, x, true);
    TotalPageCount += 2;
    return e + 1;
  }
  Integer f = 0;
  Integer b = 0;
  GetPFSPosition(e, f, b);
  // FindFreePage or an earlier step of a batch may have left the right map page held, perhaps
  // loaded only for reading. It is then marked instead of loaded again.
  if (!FPages[mkPFS] || FPages[mkPFS]->PageNo != f)
    LoadMapPage(f, mkPFS, true, true);
  else
    MarkHeldModified(mkPFS);
  SetBit(mkPFS, b, true);
  const Integer r = e % E;
  // Only the first and last place of an extent can change its GAM or SGAM bit here. With extents
  // of 8, page 16 sets GAM bit 2, and page 23 has PFS bits 16 to 23 checked.
  if (r == 0 || r == E - 1) {
    Integer g = 0;
    Integer x = 0;
    GetGAMPosition(e, g, x);
    if (r == 0) {
      if (!FPages[mkGAM] || FPages[mkGAM]->PageNo != g)
        LoadMapPage(g, mkGAM, true, true);
      else
        MarkHeldModified(mkGAM);
      SetBit(mkGAM, x, true);
    } else {
      // The extent is full only when no earlier page of it was freed.
      bool full = true;
      for (Integer j = b - (E - 1); j <= b; ++j)
        if (j < 0 || !GetBit(mkPFS, j)) full = false;
      if (full) {
        if (!FPages[mkSGAM] || FPages[mkSGAM]->PageNo != g + 1)
          LoadMapPage(g + 1, mkSGAM, true, true);
        else
          MarkHeldModified(mkSGAM);
        SetBit(mkSGAM, x, true);
      }
    }
  }
  TotalPageCount += 1;
  return e;
}

// ---- freeing ------------------------------------------------------------------------

void TZDRDatabaseFreeSpaceManager::DoFreePage(Integer PageNo) {
  // Frees one page inside a running operation. It throws for system pages, numbers outside the
  // file and pages already free, and the caller's operation is then cancelled as a whole.
  if (IsSystemPage(PageNo))
    throw EZDRException::CreateFmt(
        11818, "Invalid PageNo = %d - system page. TotalPageCount = %d, PagePerExt = %d, PagePerPFSPage = %d",
        PageNo, TotalPageCount, PagesPerGAMPage, PagesPerPFSPage);
  if (PageNo < 0 || PageNo >= TotalPageCount)
    throw EZDRException::CreateFmt(11816, "Invalid PageNo = %d, TotalPageCount = %d", PageNo, TotalPageCount);
  const Integer E = ExtentPageCount;
  Integer f = 0;
  Integer b = 0;
  GetPFSPosition(PageNo, f, b);
  LoadMapPage(f, mkPFS, true, true);
  if (!GetBit(mkPFS, b))
    throw EZDRException::CreateFmt(11817, "Error - page is already deleted. PageNo = %d", PageNo);
  SetBit(mkPFS, b, false);
  // A free neighbour may mean that a free run reaches the end, so it is worth a try at trimming;
  // TrimFreeTail changes nothing if the last page is in use.
  const bool nextFree = b < PagesPerPFSPage - 1 && !GetBit(mkPFS, b + 1);
  const Integer first = (PageNo / E) * E - f;
  CheckBit(first, 50006);
  CheckBit(first + E - 1, 50007);
  Integer used = 0;
  for (Integer j = 0; j < E; ++j)
    if (GetBit(mkPFS, first + j)) ++used;
  Integer g = 0;
  Integer x = 0;
  GetGAMPosition(PageNo, g, x);
  // used is the count after the bit was cleared. With extents of 8, a count of 0 means the extent
  // is now empty, and 7 means it was full until now and can be searched again.
  if (used == 0) {
    LoadMapPage(g, mkGAM, true, true);
    CheckBit(x, 11829);
    SetBit(mkGAM, x, false);
  }
  if (used == E - 1) {
    LoadMapPage(g + 1, mkSGAM, true, true);
    CheckBit(x, 11830);
    SetBit(mkSGAM, x, false);
  }
  ReleaseMapPages();
  // Counted before the trim, which subtracts the pages it cuts off, this one possibly among them.
  ++FreePageCount;
  if (PageNo == TotalPageCount - 1 || nextFree) TrimFreeTail();
}

// Moves the end of the file's page count down over free pages. With 21 pages, 19 and 20 free and
// 18 in use, the walk stops at 18, the total becomes 19 and the free count drops by 2.
void TZDRDatabaseFreeSpaceManager::TrimFreeTail() {
  struct TReleaseHeld {
    TZDRDatabaseFreeSpaceManager* Self;
    ~TReleaseHeld() { Self->ReleaseMapPages(); }
  } release{this};

  const Integer last = TotalPageCount - 1;
  Integer f = 0;
  Integer b = 0;
  GetPFSPosition(last, f, b);
  CheckBit(b, 11831);
  if (b == 0) return;
  Integer freed = 0;
  Integer n = last;
  Integer held = -1;
  // Pages 0 to 2 always stay, so the walk ends there even in a damaged map.
  for (; n > 2; --n) {
    Integer pfsPage = 0;
    Integer bit = 0;
    GetPFSPosition(n, pfsPage, bit);
    if (pfsPage != held) {
      LoadMapPage(pfsPage, mkPFS, false, true);
      held = pfsPage;
    }
    if (!GetBit(mkPFS, bit)) {
      ++freed;
      continue;
    }
    // Map pages within the free tail go with it, but they are not added to freed because
    // FreePageCount never included them.
    if (!IsSystemPage(n)) break;
  }
  if (n < last) {
    TotalPageCount = n + 1;
    if (FreePageCount >= freed) FreePageCount -= freed;
  }
}

// ---- public operations -------------------------------------------------------------

template <typename TWork>
void TZDRDatabaseFreeSpaceManager::RunOperation(const TOperationCodes& Codes, TWork&& Work) {
  // A map page still held here would come from an operation that did not clean up, and its content
  // might be older than the lock about to be taken.
  for (Integer kind = 0; kind < 3; ++kind)
    if (FPages[kind]) throw EZDRException(Codes.HeldPage[kind], "Error in FreeSpaceManager - page is not free");
  // The map pages and area 1 change as one unit of the journal, taken
  // before the inter-process lock as every unit is.
  FPageManager->BeginAtomicWrite();
  if (!FPageManager->LockFreeSpaceManager(true)) {
    // The unit is already open at this point, so it must be ended before the error leaves.
    FPageManager->EndAtomicWrite(false);
    throw EZDRException::CreateFmt(Codes.LockFailure, "Error locking FreeSpaceManager in database '%s'",
                                   FPageManager->GetDatabaseFile().DisplayName());
  }
  ZDRReleaseAfter(
      [&] {
        bool unitOpen = true;
        try {
          // The counters' old bytes join the maps' in the journal's first
          // durable batch: one batch of old images for the operation.
          FPageManager->PrepareFreeSpaceWrite();
          Work();
          ReleaseMapPages();
          // Raised before the commit so that the map pages and the stored counters carry the same
          // new value.
          ++ChangeCounter;
          FPageManager->CommitChanges(ChangeCounter, 0, 0);
          Byte area[ZDRArea1Size];
          StoreCounters(area);
          FPageManager->WriteFreeSpaceArea(area);
          unitOpen = false;
          FPageManager->EndAtomicWrite(true);
        } catch (...) {
          // The maps, the unit and the counters go back to what the file
          // holds.
          DropMapChanges();
          // A failing end has put the file back already.
          if (unitOpen) FPageManager->EndAtomicWrite(false);
          try {
            Byte area[ZDRArea1Size];
            FPageManager->ReadFreeSpaceArea(area);
            LoadCounters(area);
          } catch (...) {
            // The next operation's lock reads them again (not in exclusive
            // use, where nobody else changes the file).
          }
          throw;
        }
      },
      [&] {
        if (!FPageManager->UnlockFreeSpaceManager())
          throw EZDRException::CreateFmt(Codes.UnlockFailure, "Error unlocking FreeSpaceManager in database '%s'",
                                         FPageManager->GetDatabaseFile().DisplayName());
      });
}

namespace {
template <typename T>
constexpr auto CodesOf(const Integer (&c)[5]) {
  return T{{c[0], c[1], c[2]}, c[3], c[4]};
}
}  // namespace

Integer TZDRDatabaseFreeSpaceManager::GetFreePageNo() {
  Integer result = -1;
  RunOperation(CodesOf<TOperationCodes>(GetFreePageNoCodes), [&] { result = FindFreePage(); });
  return result;
}

void TZDRDatabaseFreeSpaceManager::FreePageNo(Integer PageNo) {
  RunOperation(CodesOf<TOperationCodes>(FreePageNoCodes), [&] { DoFreePage(PageNo); });
}

// All the numbers come from one operation, so the maps are committed once for the batch. On any
// failure PageNos is cut back to its former length, and the caller keeps what it had before.
void TZDRDatabaseFreeSpaceManager::AllocatePages(TZDRPageArray& PageNos, Integer Count, bool AtEnd) {
  if (Count <= 0) return;
  const Integer before = PageNos.Count();
  try {
    RunOperation(CodesOf<TOperationCodes>(AllocatePagesCodes), [&] {
      // Each number's bit is set as it is handed out, so only a damaged map
      // gives one twice or one the caller holds already: checked once for
      // the batch, which cancels the maps with it.
      for (Integer i = 0; i < Count; ++i) PageNos.Append(AtEnd ? AllocatePageAtEnd() : FindFreePage());
      PageNos.CheckAppended(before);
    });
  } catch (...) {
    // The numbers went back with the cancelled maps.
    PageNos.SetCount(before);
    throw;
  }
}

// The tolerant form: numbers outside the file, already free or listed twice are skipped. A system
// page still throws, because its PFS bit is set and DoFreePage refuses it.
void TZDRDatabaseFreeSpaceManager::FreePagesInUse(TZDRPageArray& PageNos) {
  if (PageNos.Count() == 0) return;
  RunOperation(CodesOf<TOperationCodes>(FreePagesCodes), [&] {
    for (Integer i = PageNos.Count() - 1; i >= 0; --i) {
      const Integer pageNo = PageNos.GetItem(i);
      // The end may move down as freed pages at the end are cut off.
      if (pageNo < 0 || pageNo >= TotalPageCount) continue;
      Integer pfsPage = 0;
      Integer bit = 0;
      GetPFSPosition(pageNo, pfsPage, bit);
      LoadMapPage(pfsPage, mkPFS, false, true);
      if (GetBit(mkPFS, bit)) DoFreePage(pageNo);
    }
  });
}

// The strict form: frees the last Count entries, or all of them when Count is zero, negative or
// too large. With 10 entries and Count 3, first is 7 and entries 9, 8 and 7 are freed. A page
// listed twice throws and cancels the whole batch. PageNos itself is not shortened.
void TZDRDatabaseFreeSpaceManager::FreePages(TZDRPageArray& PageNos, Integer Count) {
  if (PageNos.Count() == 0) return;
  RunOperation(CodesOf<TOperationCodes>(FreePagesCodes), [&] {
    const Integer first = Count <= 0 || Count >= PageNos.Count() ? 0 : PageNos.Count() - Count;
    for (Integer i = PageNos.Count() - 1; i >= first; --i) DoFreePage(PageNos.GetItem(i));
  });
}
