// Which page of a database file a new page gets, and taking freed pages back.
//
// Three kinds of bitmap pages live inside the file. A PFS page has one bit
// per page for the PagesPerPFSPage pages from its own number on (set: in
// use). Every GAM interval of PagesPerGAMPage pages starts with its PFS page,
// its GAM page (one bit per extent of ExtentPageCount pages: at least one page
// in use) and its SGAM page (same bits: the extent is full). Bits run least
// significant first. System area 1 of the file holds TotalPageCount,
// FreePageCount and a ChangeCounter that every completed operation moves on.
//
// Every public operation runs under the free-space lock of the page manager,
// which in a shared file re-reads area 1, and changes the map pages in the
// page cache (session -3, state type 2, the counter as state) as one
// modification: committed, then area 1 written; or, on any failure, cancelled
// and area 1 read back, so that file and counters stay as they were.
#pragma once

#include "platform/rtl/Types.h"

class TZDRDiskPageManager;
class TZDRPage;
class TZDRPageArray;

class TZDRDatabaseFreeSpaceManager {
public:
  enum TMapKind { mkPFS = 0, mkGAM = 1, mkSGAM = 2 };

  // The geometry comes from the page manager's header and page data size.
  explicit TZDRDatabaseFreeSpaceManager(TZDRDiskPageManager* PageManager);
  // Releases held map pages; never raises.
  ~TZDRDatabaseFreeSpaceManager();
  TZDRDatabaseFreeSpaceManager(const TZDRDatabaseFreeSpaceManager&) = delete;
  TZDRDatabaseFreeSpaceManager& operator=(const TZDRDatabaseFreeSpaceManager&) = delete;

  // Formats the maps of a new database: pages 0 to 2, counters {3, 0, 0}.
  void InitMaps();
  Integer GetFreePageNo();
  void FreePageNo(Integer PageNo);
  // Appends Count new page numbers to PageNos; AtEnd appends every page at
  // the end of the file, otherwise freed pages are reused first.
  void AllocatePages(TZDRPageArray& PageNos, Integer Count, bool AtEnd);
  // Frees the last Count numbers of PageNos (all when Count is 0), the last
  // one first; nothing for an empty array.
  void FreePages(TZDRPageArray& PageNos, Integer Count);
  // Frees those of PageNos that are in use, in one operation, passing over
  // the free ones and those beyond the file.
  void FreePagesInUse(TZDRPageArray& PageNos);

  // Area 1 as stored: the three counters, little-endian. LoadCounters
  // refuses counters no file can have (50032) and then keeps the old ones.
  void LoadCounters(const Byte* Area);
  void StoreCounters(Byte* Area) const noexcept;

  // Whether PageNo is a map page.
  bool IsSystemPage(Integer PageNo) const noexcept;
  // The map page and bit that describe PageNo.
  void GetPFSPosition(Integer PageNo, Integer& MapPageNo, Integer& BitNo) const noexcept;
  void GetGAMPosition(Integer PageNo, Integer& MapPageNo, Integer& BitNo) const noexcept;

  Integer TotalPageCount = 0;
  Integer FreePageCount = 0;
  Integer ChangeCounter = 0;
  Integer PagesPerPFSPage = 0;
  Integer PagesPerGAMPage = 0;
  Word ExtentPageCount = 0;

private:
  struct TOperationCodes {
    Integer HeldPage[3];
    Integer LockFailure;
    Integer UnlockFailure;
  };
  // The frame of every public operation around Work.
  template <typename TWork>
  void RunOperation(const TOperationCodes& Codes, TWork&& Work);

  void LoadMapPage(Integer PageNo, TMapKind Kind, bool ForUpdate, bool Read);
  void ReleaseMapPages() noexcept;
  // The held map pages go and the cache drops their changes; what the cancel
  // could not give back stays allocated, and nothing refers to it.
  void DropMapChanges() noexcept;
  // A page taken without reading: a fresh map page header and a zeroed bitmap.
  void TakeNewMapPage(Integer PageNo, TMapKind Kind);
  void MarkHeldModified(TMapKind Kind);
  bool GetBit(TMapKind Kind, Integer BitNo) const noexcept;
  void SetBit(TMapKind Kind, Integer BitNo, bool Value) noexcept;
  Integer FindFreePage();
  Integer AllocatePageAtEnd();
  void DoFreePage(Integer PageNo);
  void TrimFreeTail();
  // Raises Code with the invalid-bit text when BitNo is outside a map page.
  void CheckBit(Integer BitNo, Integer Code) const;

  TZDRDiskPageManager* FPageManager;
  TZDRPage* FPages[3] = {nullptr, nullptr, nullptr};
  Byte* FData[3] = {nullptr, nullptr, nullptr};
  Integer PFSPageCount = 0;
  Integer GAMPageCount = 0;
};
