/*
 * Keeps page images in allocator blocks of one size and lends their addresses to page objects. A
 * page number indexes both the allocation bits and the block table: GetNewPageNo picks a number
 * and sees that a block stands behind it, then InitNewPage points the page at that block. Freeing
 * a page clears its bit and leaves the block in the table. FStorageLock guards the bits, the
 * counters and the table, not the bytes inside the blocks. Pages must give up borrowed buffers
 * before Close or LoadFromStream, because both free the blocks those buffers point into.
 */
#include "engine/storage/page/MemoryPageManager.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Page.h"

TZDRMemoryPageManager::TZDRMemoryPageManager(Integer PageSize)
    : FAllocatedBits(std::make_unique<TZDRBitsArray>()),
      FStorageLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)) {
  // A size of 0 or less, such as the default -1, selects the MemoryPageSize setting.
  SetPageGeometry(static_cast<Word>(PageSize > 0 ? PageSize : MemoryPageSize.load()), 0);
}

TZDRMemoryPageManager::~TZDRMemoryPageManager() {
  // Close sets FClosed before it releases anything, so a Close that threw is not followed by a
  // second release and report here.
  if (FClosed) return;
  try {
    ReleaseAll();
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Memory page storage could not be released: ") + e.what());
  }
  // ReleaseAll leaves UsedPageCount alone, which is why the count still tells after the release
  // how many pages were never freed.
  if (UsedPageCount > 0)
    ReportPageFault("Memory page manager destroyed with " + std::to_string(UsedPageCount) +
                    " index pages not released");
}

void TZDRMemoryPageManager::Close() {
  FClosed = true;
  ReleaseAll();
  if (UsedPageCount > 0) throw EZDRException(20023, "Index pages are not released");
}

// Takes no lock, so a caller passing the shared table must hold the write lock; vectors local to a
// method need none.
void TZDRMemoryPageManager::ReleaseStorage(std::vector<Byte*>& Storage) {
  const bool wipe = EngineEncryptionUsed();
  // Every block goes even when one of them fails; the first failure is passed on.
  std::exception_ptr failure;
  for (Byte*& block : Storage) {
    if (!block) continue;
    try {
      // The wipe covers the size the allocator reports for the block, and it must come before
      // FreeMem, after which the block is no longer ours to touch.
      if (wipe) std::memset(block, 0, static_cast<size_t>(ZDRMemoryManager()->GetBlockSize(block)));
      ZDRMemoryManager()->FreeMem(block);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // Cleared before the rethrow, so that no caller can reach a freed block through the vector.
  Storage.clear();
  if (failure) std::rethrow_exception(failure);
}

void TZDRMemoryPageManager::ReleaseAll() {
  TZDRSyncAccess access(*FStorageLock, true);
  // Counters and bits are reset first because ReleaseStorage may throw; the manager then already
  // describes an empty table.
  FSlotCount = 0;
  FMaxPageNo = 0;
  FAllocatedBits->SetBitCount(0);
  ReleaseStorage(FStorage);
}

// Takes no lock itself, so methods that already hold FStorageLock can call it. Negative numbers
// and numbers past the last bit count as not allocated.
bool TZDRMemoryPageManager::BitSet(Integer PageNo) const {
  return PageNo >= 0 && PageNo < FAllocatedBits->BitCount() && FAllocatedBits->GetBit(PageNo);
}

bool TZDRMemoryPageManager::IsPageAllocated(Integer PageNo) const {
  TZDRSyncAccess access(*FStorageLock, false);
  return BitSet(PageNo);
}

Integer TZDRMemoryPageManager::GetNewPageNo() {
  TZDRSyncAccess access(*FStorageLock, true);
  Integer number;
  // With no clear bit, the next number follows the highest one used: 50 slots all taken have
  // FMaxPageNo 49, so 50 is chosen and the slots grow to 100. An empty manager starts at 0.
  if (!FAllocatedBits->FindBit(false, number)) number = FSlotCount == 0 ? 0 : FMaxPageNo + 1;
  // A set bit here means the bits and the counters disagree (a damaged
  // stream); handing the page out twice would mix two pages' data.
  if (BitSet(number)) throw EZDRException(20037, SNotReleasedPageAllocated);
  if (number >= FSlotCount) {
    FAllocatedBits->SetBitCount(FSlotCount + FSlotDelta);
    FSlotCount += FSlotDelta;
  }
  // Tested apart from the slot count, because a failed allocation leaves the slots grown but the
  // table at its old length. The next call then finds a clear bit and retries the blocks here.
  if (number >= static_cast<Integer>(FStorage.size())) {
    const size_t length = std::max<size_t>(static_cast<size_t>(number) + 1, FStorage.size() + FSlotDelta);
    const size_t old = FStorage.size();
    FStorage.resize(length, nullptr);
    try {
      for (size_t i = old; i < length; ++i) FStorage[i] = static_cast<Byte*>(ZDRMemoryManager()->AllocMem(PageSize));
    } catch (...) {
      // Only the blocks added by this call are released; entries not reached yet are null and get
      // skipped. An error during this cleanup is dropped so that the allocation error is the one
      // raised.
      std::vector<Byte*> added(FStorage.begin() + static_cast<std::ptrdiff_t>(old), FStorage.end());
      FStorage.resize(old);
      try {
        ReleaseStorage(added);
      } catch (...) {
      }
      throw;
    }
  }
  // The bit and the count change only once the block exists, so a failed allocation leaves no page
  // marked as used.
  FAllocatedBits->SetBit(number, true);
  ++UsedPageCount;
  FMaxPageNo = std::max(FMaxPageNo, number);
  return number;
}

void TZDRMemoryPageManager::InitNewPage(TZDRPage& Page) {
  TZDRSyncAccess access(*FStorageLock, false);
  // Checks only that a block exists, not that the page is allocated; ReadPage checks the bit
  // before it comes here.
  if (Page.PageNo < 0 || Page.PageNo >= static_cast<Integer>(FStorage.size()))
    throw EZDRException(10392, SNotReleasedPageAllocated);
  if (Page.Buffer && Page.OwnsBuffer) Page.FreeBuffer();
  Page.OwnsBuffer = false;
  // The borrowed address survives later growth: resizing FStorage moves the pointers, not the
  // blocks.
  Page.Buffer = FStorage[Page.PageNo];
}

void TZDRMemoryPageManager::AddNewPage(TZDRPage& Page) {
  Page.PageNo = GetNewPageNo();
  InitNewPage(Page);
}

void TZDRMemoryPageManager::FreePage(Integer PageNo) {
  TZDRSyncAccess access(*FStorageLock, true);
  // Also stops a second release of the same page from lowering UsedPageCount twice.
  if (!BitSet(PageNo)) throw EZDRException(10392, SNotReleasedPageAllocated);
  FAllocatedBits->SetBit(PageNo, false);
  --UsedPageCount;
}

void TZDRMemoryPageManager::ReadPage(TZDRPage* Page) {
  if (!Page) throw EZDRException(11868, SNilPointer);
  if (!IsPageAllocated(Page->PageNo)) throw EZDRException(10392, SNotReleasedPageAllocated);
  InitNewPage(*Page);
}

void TZDRMemoryPageManager::WritePage(TZDRPage* Page) {
  if (!Page) throw EZDRException(12294, SNilPointer);
  // A page without a buffer counts as corrupted too, so the copy below does not read from null.
  if (Page->IsHeaderCorrupted()) RaiseCorruptedPageHeader(12295, *Page);
  TZDRSyncAccess access(*FStorageLock, false);
  if (!BitSet(Page->PageNo)) throw EZDRException(10393, SNotReleasedPageAllocated);
  Byte* image = FStorage[Page->PageNo];
  // A page that borrowed its image has already changed the slot in place. Only a page with a
  // separate buffer needs the copy, and bytes beyond PageSize are not stored.
  if (Page->Buffer != image) std::memcpy(image, Page->Buffer, PageSize);
}

void TZDRMemoryPageManager::SaveToStream(TStream& Stream) {
  TZDRSyncAccess access(*FStorageLock, false);
  WriteStreamInt32(Stream, FSlotCount, 10362);
  WriteStreamInt32(Stream, FMaxPageNo, 10363);
  WriteStreamInt32(Stream, FSlotDelta, 10364);
  WriteStreamWord(Stream, PageSize, 10365);
  WriteStreamWord(Stream, static_cast<Word>(HeaderSize), 10366);
  WriteStreamInt32(Stream, UsedPageCount, 10367);
  FAllocatedBits->SaveToStream(Stream);
  // Images of free slots are written as well, so that the position in the stream gives the page
  // number on loading.
  for (Integer i = 0; i < FSlotCount; ++i) WriteStreamBuffer(FStorage[i], PageSize, Stream, 10368);
}

void TZDRMemoryPageManager::LoadFromStream(TStream& Stream) {
  // All values are read and checked in locals, in the order SaveToStream writes them, and the
  // members stay untouched until the swap. With 50 slots, a MaxPageNo of 49 passes and 50 is
  // refused.
  const Integer slotCount = ReadStreamInt32(Stream, 10369);
  if (slotCount < 0) RaiseInvalidStream(10369, "SlotCount", slotCount);
  const Integer maxPageNo = ReadStreamInt32(Stream, 10370);
  if (maxPageNo < 0 || (slotCount > 0 && maxPageNo >= slotCount)) RaiseInvalidStream(10370, "MaxPageNo", maxPageNo);
  const Integer slotDelta = ReadStreamInt32(Stream, 10371);
  if (slotDelta <= 0) RaiseInvalidStream(10371, "SlotDelta", slotDelta);
  const Word pageSize = ReadStreamWord(Stream, 10372);
  if (pageSize == 0) RaiseInvalidStream(10372, "PageSize", pageSize);
  const Word headerSize = ReadStreamWord(Stream, 10373);
  if (headerSize > pageSize) RaiseInvalidStream(10373, "HeaderSize", headerSize);
  const Integer usedPageCount = ReadStreamInt32(Stream, 10374);
  if (usedPageCount < 0 || usedPageCount > slotCount) RaiseInvalidStream(10374, "UsedPageCount", usedPageCount);
  auto bits = std::make_unique<TZDRBitsArray>();
  bits->LoadFromStream(Stream);
  if (bits->BitCount() != slotCount) RaiseInvalidStream(10402, "bit count", bits->BitCount());
  if (bits->CountOnes() != usedPageCount) RaiseInvalidStream(10402, "allocated bits", bits->CountOnes());
  // Block by block, so that a short stream stops before it costs the memory
  // its header announces.
  std::vector<Byte*> storage;
  try {
    // Reserving first means push_back cannot throw while it holds a block the vector does not own
    // yet, so the handler below finds every block.
    storage.reserve(static_cast<size_t>(slotCount));
    for (Integer i = 0; i < slotCount; ++i) {
      storage.push_back(static_cast<Byte*>(ZDRMemoryManager()->AllocMem(pageSize)));
      ReadStreamBuffer(storage.back(), pageSize, Stream, 10375);
    }
  } catch (...) {
    try {
      ReleaseStorage(storage);
    } catch (...) {
    }
    throw;
  }
  TZDRSyncAccess access(*FStorageLock, true);
  // After the swap the locals hold the old blocks and bits.
  std::swap(FStorage, storage);
  FAllocatedBits.swap(bits);
  FSlotCount = slotCount;
  FMaxPageNo = maxPageNo;
  FSlotDelta = slotDelta;
  SetPageGeometry(pageSize, headerSize);
  UsedPageCount = usedPageCount;
  // Lets the destructor release the loaded blocks even if the manager had been closed before.
  FClosed = false;
  try {
    // The new content is already in place, so a failure to free the old blocks is reported instead
    // of raised.
    ReleaseStorage(storage);
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Memory page storage could not be released: ") + e.what());
  }
}
