// Pages of a temporary table's indexes: in memory below a limit, in a
// temporary stream from it on.
//
// Page numbers below MemoryPageLimit live in a memory page manager; page n
// of the spill range lies in the spill stream at (n - MemoryPageLimit) x
// PageSize. Once the numbers reach the limit every new page is a new spill
// page: freed numbers, low or high, are not handed out again.
//
// Only the session that owns the temporary table uses it, under the cache's
// modification lock, so it takes no lock of its own beyond those of its
// memory pages.
#pragma once

#include <memory>

#include "engine/storage/page/PageManager.h"

class TZDRBitsArray;
class TZDRMemoryPageManager;
class TZDRTemporaryStream;

class TZDRTemporaryPageManager : public TZDRPageManager {
  VX_CLASS(TZDRTemporaryPageManager, TZDRPageManager)

  // Pages of TemporaryPageSize bytes; the limit is TemporaryPagesInMemory.
  TZDRTemporaryPageManager();
  // Releases what Close did not; pages still in use are reported, not raised.
  ~TZDRTemporaryPageManager() override;

  // Raises 20036 "Index pages are not released" while pages are allocated,
  // releasing nothing; otherwise releases the memory pages and the spill
  // stream.
  void Close();

  Integer GetNewPageNo() override;
  // Low numbers borrow their stored image; high numbers get a fresh buffer.
  void InitNewPage(TZDRPage& Page) override;
  // As GetNewPageNo and InitNewPage, except that a spill page that already
  // owns a buffer keeps it.
  void AddNewPage(TZDRPage& Page) override;
  // An unallocated number raises 10396 and changes nothing.
  void FreePage(Integer PageNo) override;
  // 10396 for an unallocated number. A short read of the spill stream raises
  // the stream's read error.
  void ReadPage(TZDRPage* Page) override;
  // 12292 no page, 12293 header check, 10397 not allocated.
  void WritePage(TZDRPage* Page) override;
  // The memory pages' stream form, the allocation bits, NextPageNo,
  // MemoryPageLimit, PageSize, HeaderSize, UsedPageCount, the spill size as
  // Int64 and the spill bytes (11196-11201 writing, 11202-11207 reading). The
  // stream is left just behind the spill bytes. A failed load leaves the
  // manager as it was.
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  Integer GetNextPageNo() const noexcept { return FNextPageNo; }
  Integer GetMemoryPageLimit() const noexcept { return FMemoryPageLimit; }
  bool IsPageAllocated(Integer PageNo) const;
  // nullptr until the first spill page.
  TZDRTemporaryStream* GetSpillStream() const noexcept { return FSpillStream.get(); }
  TZDRMemoryPageManager& GetMemoryPages() const noexcept { return *FMemoryPages; }

private:
  Int64 SpillOffset(Integer PageNo) const noexcept;
  void ReleaseAll();

  std::unique_ptr<TZDRBitsArray> FAllocatedBits;
  Integer FNextPageNo = 0;
  std::unique_ptr<TZDRTemporaryStream> FSpillStream;
  Integer FMemoryPageLimit;
  std::unique_ptr<TZDRMemoryPageManager> FMemoryPages;
  bool FClosed = false;
};
