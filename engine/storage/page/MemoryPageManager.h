// Pages kept in memory blocks: the index pages of memory tables.
//
// Every slot has one block of PageSize bytes from the engine allocator; a
// page object borrows the block instead of copying it, so reading and writing
// a memory page costs no copy. Storage grows 50 slots at a time and is kept,
// freed slots included, until the manager is closed.
#pragma once

#include <memory>
#include <vector>

#include "engine/foundations/EngineUtils.h"
#include "engine/storage/page/PageManager.h"

class TZDRReadWriteThreadSyncByCriticalSections;

class TZDRMemoryPageManager : public TZDRPageManager {
  VX_CLASS(TZDRMemoryPageManager, TZDRPageManager)

  // Pages of PageSize bytes (the MemoryPageSize setting by default; the
  // temporary page manager passes its own size), without a page header.
  explicit TZDRMemoryPageManager(Integer PageSize = -1);
  // Releases what Close did not; pages still in use are reported, not raised.
  ~TZDRMemoryPageManager() override;

  // Releases every storage block, then raises 20023 "Index pages are not
  // released" when pages are still allocated. The manager holds no pages
  // afterwards.
  void Close();

  // The lowest free page number; storage grows by SlotDelta when all slots
  // are taken. 20037 when the chosen number is already allocated.
  Integer GetNewPageNo() override;
  // Page borrows the stored image of its PageNo (an owned buffer is released
  // first). A number without a storage slot raises 10392.
  void InitNewPage(TZDRPage& Page) override;
  void AddNewPage(TZDRPage& Page) override;
  // The slot keeps its block for reuse. An unallocated number raises 10392.
  void FreePage(Integer PageNo) override;
  // 10392 for a page number not allocated; then the page borrows the image.
  void ReadPage(TZDRPage* Page) override;
  // 12294 no page, 12295 header check, 10393 not allocated. An owned buffer
  // (an enlarged page) is copied into the slot, PageSize bytes.
  void WritePage(TZDRPage* Page) override;
  // SlotCount, MaxPageNo, SlotDelta, PageSize, HeaderSize, UsedPageCount,
  // the allocation bits, then every slot's image (10362-10368 writing,
  // 10369-10375 reading). A stream that fails or does not hold a consistent
  // manager leaves the manager as it was.
  void SaveToStream(TStream& Stream) override;
  void LoadFromStream(TStream& Stream) override;

  Integer GetSlotCount() const noexcept { return FSlotCount; }
  Integer GetSlotDelta() const noexcept { return FSlotDelta; }
  Integer GetMaxPageNo() const noexcept { return FMaxPageNo; }
  // Storage blocks held (at least SlotCount once pages were allocated).
  Integer GetStorageLength() const noexcept { return static_cast<Integer>(FStorage.size()); }
  bool IsPageAllocated(Integer PageNo) const;

private:
  // Releases the blocks of Storage, wiped first while EngineEncryptionUsed.
  static void ReleaseStorage(std::vector<Byte*>& Storage);
  void ReleaseAll();
  bool BitSet(Integer PageNo) const;

  // Bit n set: page n allocated; as many bits as slots.
  std::unique_ptr<TZDRBitsArray> FAllocatedBits;
  Integer FSlotCount = 0;
  Integer FSlotDelta = 50;
  Integer FMaxPageNo = 0;
  std::vector<Byte*> FStorage;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FStorageLock;
  bool FClosed = false;
};
