/*
 * Manages a page's buffer and header, and the pin word that decides who may dispose of a deleted
 * page. A buffer is either owned by the page or borrowed from its manager, and OwnsBuffer decides
 * whether FreeBuffer frees it or merely forgets it. New and enlarged buffers are installed through
 * ReplaceBuffer, which lets go of the old one first. The pin word holds a count and two flags in
 * one atomic, so a count and its flags change in a single step.
 */
#include "engine/storage/page/Page.h"

#include <algorithm>
#include <cstring>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/PageManager.h"

namespace {

// Lets the null check run inside the initializer list, which also reads the page geometry through
// the same pointer.
TZDRPageManager* CheckedManager(TZDRPageManager* PageManager) {
  if (!PageManager) throw EZDRException(11867, SNilPointer);
  return PageManager;
}

}  // namespace

TZDRPage::TZDRPage(TZDRPageManager* PageManager, TZDRCache* Cache)
    : PageManager(CheckedManager(PageManager)),
      Cache(Cache),
      HeaderSize(PageManager->HeaderSize),
      PageSize(PageManager->PageSize),
      LastAccess(GetEngineTickCount()) {}

TZDRPage::~TZDRPage() {
  try {
    FreeBuffer();
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Page buffer could not be released: ") + e.what());
  }
}

void* TZDRPage::operator new(std::size_t Size) { return TZDRMemoryManager::GetObjectMem(static_cast<Int64>(Size)); }

void TZDRPage::operator delete(void* P) noexcept { TZDRMemoryManager::FreeObjectMem(P); }

void TZDRPage::AllocBuffer() {
  // A reused buffer is cleared so that nothing of the previous page shows through under the new
  // header.
  if (OwnsPageSizedBuffer())
    std::memset(Buffer, 0, static_cast<size_t>(PageSize));
  else
    ReplaceBuffer(static_cast<Byte*>(ZDRMemoryManager()->AllocPageMem(PageSize)), PageSize);
  InitHeader();
}

void TZDRPage::AllocBufferForRead() {
  // A reused buffer keeps its old bytes and no header is written, so the caller must fill the
  // whole page.
  if (OwnsPageSizedBuffer()) return;
  ReplaceBuffer(static_cast<Byte*>(ZDRMemoryManager()->GetPageMem(PageSize)), PageSize);
}

// Leaves the buffer and its ownership as they are, so a following AllocBuffer or
// AllocBufferForRead can reuse the block.
void TZDRPage::ResetForReuse(TZDRCache* NewCache) noexcept {
  Cache = NewCache;
  List = nullptr;
  PageNo = -1;
  Modified = false;
  UseCount.Reset();
  SharedPins = 0;
  SessionID = 0;
  State.store(0, std::memory_order_relaxed);
  StateType.store(3, std::memory_order_relaxed);
  // The cache stamps the page as it files it (CreatePage): a clock read
  // here would be one more for every page a scan reads.
  LastAccess.store(0, std::memory_order_relaxed);
  TableID = -1;
}

void TZDRPage::InitHeader() noexcept {
  // Elements without an initializer are zero. With a PageSize of 10, the page gets the four
  // letters, the first -1 and two bytes of the second.
  Byte header[20] = {'Z', 'D', 'S', 'P'};
  PutInt32(header + 4, -1);
  PutInt32(header + 8, -1);
  PutInt32(header + 12, 0);
  // Bytes 16 to 19 (UInt16 0, Byte 0, Byte 0) are 0 already. A page smaller
  // than the header gets what fits.
  std::memcpy(Buffer, header, static_cast<size_t>(std::clamp(PageSize, 0, 20)));
}

void TZDRPage::FreeBuffer() {
  if (!Buffer) return;
  // A borrowed image belongs to the page manager and must be neither wiped nor freed here.
  if (!OwnsBuffer) {
    Buffer = nullptr;
    return;
  }
  // The whole block, so that the bytes an enlarged page added are wiped too.
  if (EngineEncryptionUsed()) std::memset(Buffer, 0, static_cast<size_t>(std::max(PageSize, FBufferSize)));
  ZDRMemoryManager()->FreeMem(Buffer);
  FBufferSize = 0;
}

void TZDRPage::EnlargeBuffer(Integer NewSize) {
  if (!Buffer) throw EZDRException(20038, "Invalid page buffer. Buffer is Nil");
  if (NewSize < PageSize) throw EZDRException(20039, "Invalid page modification");
  // A new block rather than a reallocation, so that the old one is wiped as
  // it goes and a borrowed image stays as it is until the page is written.
  const Integer keep = OwnsBuffer ? std::min(std::max(PageSize, FBufferSize), NewSize) : PageSize;
  Byte* fresh = static_cast<Byte*>(ZDRMemoryManager()->AllocMem(NewSize));
  std::memcpy(fresh, Buffer, static_cast<size_t>(keep));
  ReplaceBuffer(fresh, NewSize);
}

// Takes over Fresh in every case: if the old buffer cannot be released, Fresh is freed before the
// error goes on, so callers need no cleanup.
void TZDRPage::ReplaceBuffer(Byte* Fresh, Integer Size) {
  try {
    FreeBuffer();
  } catch (...) {
    ZDRMemoryManager()->FreeMem(Fresh);
    throw;
  }
  Buffer = Fresh;
  OwnsBuffer = true;
  FBufferSize = Size;
}

void TZDRPage::Lock() { FLock.LockWrite(); }

void TZDRPage::Unlock() { FLock.Unlock(); }

bool TZDRPage::IsHeaderCorrupted() const {
  if (!Buffer) return true;
  // Index pages that are not system pages pass without a look at their first bytes; other pages
  // must begin with the signature InitHeader writes.
  if (StateType == IndexPageStateType && !PageManager->IsSystemPage(PageNo)) return false;
  return std::memcmp(Buffer, "ZDSP", 4) != 0;
}

// ---- TZDRPagePins ----------------------------------------------------------

TZDRPagePins& TZDRPagePins::operator=(Integer Count) noexcept {
  Integer word = FWord.load(std::memory_order_relaxed);
  // Replaces the count and keeps both flags. A failed exchange reloads word, so each retry starts
  // from the current value; the other loops here rely on the same.
  while (!FWord.compare_exchange_weak(word, (word & ~CountMask) | (Count & CountMask), std::memory_order_acq_rel)) {
  }
  return *this;
}

bool TZDRPagePins::Unpin() noexcept {
  Integer word = FWord.load(std::memory_order_relaxed);
  while ((word & CountMask) > 0) {
    // Dropping the last pin of a deleted page swaps the count for ClaimedBit and returns true,
    // which tells this caller alone that the page is its to dispose of. From DeletedBit with 2
    // pins, the first call returns false and the second true. At count 0 nothing changes.
    const bool last = word == (DeletedBit | 1);
    if (FWord.compare_exchange_weak(word, last ? (DeletedBit | ClaimedBit) : word - 1, std::memory_order_acq_rel))
      return last;
  }
  return false;
}

bool TZDRPagePins::MarkDeletedIfPinned() noexcept {
  Integer word = FWord.load(std::memory_order_relaxed);
  for (;;) {
    // False means the page had no pins and this call has claimed it. True means someone else will
    // finish: either the page is claimed already, or DeletedBit now leaves it to the last Unpin.
    if ((word & ClaimedBit) != 0) return true;
    const Integer marked = (word & CountMask) > 0 ? word | DeletedBit : word | ClaimedBit;
    if (FWord.compare_exchange_weak(word, marked, std::memory_order_acq_rel)) return (word & CountMask) > 0;
  }
}

void TZDRPagePins::LowerTo(Integer Keep) noexcept {
  Integer word = FWord.load(std::memory_order_relaxed);
  // Only ever lowers: with Keep 2, a count of 5 becomes 2 and a count of 1 stays. Keep is not
  // masked, so it must fit in CountMask or it would spill into the flags.
  while ((word & CountMask) > Keep &&
         !FWord.compare_exchange_weak(word, (word & ~CountMask) | Keep, std::memory_order_acq_rel)) {
  }
}

void TZDRPagePins::SetDeleted(bool Deleted) noexcept {
  // One atomic operation on a single bit needs no retry loop and leaves the count and ClaimedBit
  // as they are.
  if (Deleted)
    FWord.fetch_or(DeletedBit, std::memory_order_acq_rel);
  else
    FWord.fetch_and(~DeletedBit, std::memory_order_acq_rel);
}
