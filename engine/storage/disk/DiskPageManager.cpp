#include "engine/storage/disk/DiskPageManager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/FreeSpaceManager.h"
#include "engine/storage/disk/RollbackJournal.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/page/PageArray.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Files.h"
#include "platform/win/Kernel.h"

namespace {

// The unit's reference of the engine allocator, for the temporary buffers of
// enciphered transfers.
TZDRMemoryManagerReference MemoryReference;

// The age of a page run, read at every page a scan takes from it: the coarse
// clock (a few milliseconds fine) is plenty for a limit of 50 ms and costs a
// fraction of the precise one.
Cardinal RunClock() { return static_cast<Cardinal>(GetCoarseTickCount64()); }

constexpr Integer HeaderKeyCheckOffset = 26;
constexpr Integer MinimumPageTimeout = 32;
constexpr Integer MinimumUnitTimeout = 10000;
// The first batch of a transaction: a save that splits a page or two of an
// index then costs one unit for them (two flushes), not one per page; what
// it leaves goes back in the commit's own unit, at no flush of its own.
constexpr Integer FirstReserveBatch = 4;
// Later batches: four times what the transaction took so far, at least
// MinReserveBatch, while it took fewer than BulkReserveServed pages; from
// then on it is a bulk load, and batches are BulkReserveGrowth times what
// it took, at most MaxReserveBytes of pages. Each batch is one durable
// unit (two flushes) whatever its size, and the file grows by it at once
// but without data: the pages are holes until written, and what is left
// goes back at the commit, in the commit's own unit. Growing fourfold all
// along took six units for a load of a few thousand pages; the small
// steps first keep what a small transaction takes (and what a power loss
// in the middle of it can leave taken but unused) as it was.
constexpr Integer ReserveGrowth = 4;
constexpr Integer MinReserveBatch = 16;
constexpr Integer BulkReserveServed = 20;
constexpr Integer BulkReserveGrowth = 16;
constexpr Int64 MaxReserveBytes = Int64(64) << 20;
// The most pages one joined write takes: well below the system's limit of
// buffers per call, and a run long enough that a commit's writes cost few
// calls.
constexpr Integer MaxJoinedPages = 256;
// The most bytes a unit holds back before it writes them out (and goes on
// holding): a bulk load in one transaction stays within bounded memory.
constexpr size_t MaxHeldBytes = size_t(16) << 20;
// The most bytes of written held ranges' buffers kept for the next holds:
// the pages a commit holds fault in no fresh memory when the last commits
// held as many, and a huge unit gives back all but this much.
constexpr size_t MaxSpareHeldBytes = size_t(4) << 20;
// The bytes a unit holds before the new pages of a transaction go to the
// file at once (see WritesAtOnce).
constexpr size_t HoldPendingBytes = size_t(1) << 20;
std::atomic<Int64> PendingHoldBytesForTesting{-1};

AnsiString PathText(const AnsiString& AnsiPath, const WideString& WidePath) {
  return AnsiPath.empty() ? UTF8Encode(WidePath) : AnsiPath;
}

// Runs Work while holding the free-space manager's lock; Code is raised when
// the lock cannot be had in time, and the lock goes however Work ends.
template <typename TWork>
void UnderFreeSpaceLock(TZDRDiskPageManager& Manager, bool Write, Integer Code, const AnsiString& Name,
                        TWork&& Work) {
  if (!Manager.LockFreeSpaceManager(Write))
    throw EZDRException::CreateFmt(Code, "Error locking FreeSpaceManager in database '%s'", Name);
  const TZDRScopeExit unlock([&Manager]() noexcept { Manager.UnlockFreeSpaceManager(); });
  Work();
}

// A temporary engine buffer for the enciphered image of a transfer; wiped
// before it goes, as it may have held clear text.
class TTransferBuffer {
public:
  explicit TTransferBuffer(Integer Size) : FSize(Size) {
    FData = static_cast<Byte*>(ZDRMemoryManager()->GetMem(Size > 0 ? Size : 1));
  }
  ~TTransferBuffer() {
    try {
      std::memset(FData, 0, static_cast<size_t>(FSize > 0 ? FSize : 1));
      ZDRMemoryManager()->FreeMem(FData);
    } catch (...) {
      ReportPageFault("Page transfer buffer could not be released");
    }
  }
  TTransferBuffer(const TTransferBuffer&) = delete;
  TTransferBuffer& operator=(const TTransferBuffer&) = delete;
  Byte* Data() const noexcept { return FData; }

private:
  Byte* FData = nullptr;
  Integer FSize;
};

}  // namespace

// ---- header -----------------------------------------------------------------

void TZDRDatabaseHeader::Store(Byte* Block) const noexcept {
  std::memset(Block, 0, ZDRDatabaseHeaderSize);
  std::memcpy(Block, Signature, 4);
  const auto bits = std::bit_cast<UInt64>(Version);
  for (int i = 0; i < 8; ++i) Block[4 + i] = static_cast<Byte>(bits >> (8 * i));
  PutWord(Block + 12, PageSize);
  PutWord(Block + 14, HeaderSize);
  PutWord(Block + 16, ExtentPageCount);
  PutInt32(Block + 18, MaxSessionCount);
  PutInt32(Block + 22, ExtraReserved);
  std::memcpy(Block + HeaderKeyCheckOffset, KeyCheck, ZDRCryptoKeyCheckSize);
  Block[294] = Area1Size;
  Block[295] = Area2Size;
  Block[296] = Area4Size;
  Block[297] = Reserved;
}

void TZDRDatabaseHeader::Load(const Byte* Block) noexcept {
  std::memcpy(Signature, Block, 4);
  UInt64 bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | Block[4 + i];
  Version = std::bit_cast<double>(bits);
  PageSize = GetWord(Block + 12);
  HeaderSize = GetWord(Block + 14);
  ExtentPageCount = GetWord(Block + 16);
  MaxSessionCount = GetInt32(Block + 18);
  ExtraReserved = GetInt32(Block + 22);
  std::memcpy(KeyCheck, Block + HeaderKeyCheckOffset, ZDRCryptoKeyCheckSize);
  Area1Size = Block[294];
  Area2Size = Block[295];
  Area4Size = Block[296];
  Reserved = Block[297];
}

void CheckDatabaseGeometry(Word PageSize, Word ExtentPageCount) {
  if (PageSize <= DiskPageHeaderSize)
    throw EZDRException::CreateFmt(50030, "Error - invalid PageSize = %d, ExtentPageCount = %d",
                                   Integer(PageSize), Integer(ExtentPageCount));
  if (ExtentPageCount < 4) throw EZDRException(50028, "Error - Too small ExtentPageCount: < 4");
  const Int64 perPFS = Int64(PageSize - DiskPageHeaderSize) * 8;
  // An extent that straddles two PFS pages can never be searched or freed.
  if (perPFS % ExtentPageCount != 0)
    throw EZDRException::CreateFmt(50027,
                                   "Error - ExtentPageCount = %d does not divide the pages per PFS page = %d",
                                   Integer(ExtentPageCount), static_cast<Integer>(perPFS));
  if (perPFS * ExtentPageCount > 0x7FFFFFFF)
    throw EZDRException::CreateFmt(50030, "Error - invalid PageSize = %d, ExtentPageCount = %d",
                                   Integer(PageSize), Integer(ExtentPageCount));
}

// ---- construction -------------------------------------------------------------

TZDRDiskPageManager::TZDRDiskPageManager(const TZDRLockParams& Params)
    : LockParams(Params),
      DatabaseFile(std::make_unique<TZDRDatabaseFile>()),
      PageIOLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()),
      FreeSpaceLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      TablesLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      Journal(std::make_unique<TZDRRollbackJournal>(*DatabaseFile)) {
  IsDisk = true;
  // Pages cached before another process's unfinished commit was undone may
  // hold what that commit wrote.
  Journal->OnRecovered = [this] {
    NoteStorageUndone();
    Cache->Clear();
  };
  Journal->BeforeCommitPoint = [this] { ApplySettledPages(); };
}

TZDRDiskPageManager::~TZDRDiskPageManager() {
  try {
    CloseDatabaseFile();
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Database file could not be closed: ") + e.what());
  }
  FreeSpaceManager.reset();
  Cache.reset();
  FreeRunBlocks();
  // TZDRCryptoInfo wipes its password and key as it is replaced.
  CryptoInfo = TZDRCryptoInfo();
}

bool TZDRDiskPageManager::IsOpen() const noexcept { return DatabaseFile->IsOpen(); }

void TZDRDiskPageManager::CheckOpen(Integer Code) const {
  if (!DatabaseFile->IsOpen() || HeaderOffset < 0 || !FreeSpaceManager)
    throw EZDRException(Code, "Database is not opened");
}

// ---- offsets and header ----------------------------------------------------------

void TZDRDiskPageManager::ComputeOffsets() {
  Area1Offset = HeaderOffset + Header.HeaderSize;
  Area2Offset = Area1Offset + Header.Area1Size;
  if (Header.Version < ZDRStoredFunctionAreaVersion) {
    Area3Offset = -1;
    LockBytesOffset = Area2Offset + Header.Area2Size;
  } else {
    Area3Offset = Area2Offset + Header.Area2Size;
    LockBytesOffset = Area3Offset + ZDRArea3Size;
  }
  PagesStart = LockBytesOffset + Header.Area4Size + Header.ExtraReserved;
  SetPageGeometry(Header.PageSize, DiskPageHeaderSize);
}

void TZDRDiskPageManager::CheckStoredHeader() const {
  // The offsets, the area transfers and the bitmap arithmetic all trust
  // these values; a damaged header must fail here, not as a read outside
  // an area or a division by zero later.
  const Integer pageSize = Header.PageSize;
  const Integer extent = Header.ExtentPageCount;
  const Int64 perPFS = Int64(pageSize - DiskPageHeaderSize) * 8;
  const bool geometry = pageSize > DiskPageHeaderSize && extent >= 4 && perPFS >= extent &&
                        perPFS * extent <= 0x7FFFFFFF;
  const bool areas = Header.HeaderSize >= ZDRDatabaseHeaderSize && Header.Area1Size >= ZDRArea1Size &&
                     Header.Area2Size >= ZDRArea2Size && Header.Area4Size >= ZDRArea4Size &&
                     Header.ExtraReserved >= 0;
  // Every open walks the session slots, so a count the engine cannot have
  // written (the options keep it within 0 to ZDRMaxSessionCount) is damage
  // and must not cost the open the walk of up to 2^31 slots.
  const bool sessions = Header.MaxSessionCount >= 0 && Header.MaxSessionCount <= ZDRMaxSessionCount;
  if (!geometry || !areas || !sessions)
    throw EZDRException::CreateFmt(
        50031,
        "Invalid database file %s - damaged header: PageSize = %d, ExtentPageCount = %d, HeaderSize = %d, "
        "ExtraReserved = %d, MaxSessionCount = %d",
        DatabaseFile->DisplayName(), pageSize, extent, Integer(Header.HeaderSize), Header.ExtraReserved,
        Header.MaxSessionCount);
}

void TZDRDiskPageManager::ReadHeader() {
  if (!DatabaseFile->IsOpen() || HeaderOffset < 0) throw EZDRException(10459, "Error - database file is not opened.");
  Byte block[ZDRDatabaseHeaderSize];
  ReadFileRange(block, 10464, HeaderOffset, ZDRDatabaseHeaderSize);
  Header.Load(block);
}

// ---- atomic writes ---------------------------------------------------------------

bool TZDRDiskPageManager::Journaled() const noexcept {
  return !ReadOnly && DatabaseFile->IsOpen() && Journal->IsOpen() && Journal->IsReadWrite();
}

Integer TZDRDiskPageManager::GetUnitTimeout() const {
  const Integer timeout = GetLockTimeout();
  return timeout < MinimumUnitTimeout ? MinimumUnitTimeout : timeout;
}

bool TZDRDiskPageManager::RecoverDeadUnit() {
  if (Exclusive) return false;
  if (!ReadOnly) return Journaled() && Journal->RecoverDeadUnit(GetUnitTimeout());
  std::lock_guard<std::mutex> guard(ReadOnlyJournalLock);
  Journal->Open(false, false);
  const TZDRScopeExit close([this]() noexcept { Journal->Close(); });
  return Journal->RecoverDeadUnit(GetUnitTimeout());
}

void TZDRDiskPageManager::BeginAtomicWrite() {
  if (Journaled()) Journal->Begin(GetUnitTimeout());
}

void TZDRDiskPageManager::EndAtomicWrite(bool Commit) {
  if (!Journal->InUnit()) return;
  if (Commit) {
    try {
      // The outermost level writes what the unit held back; a unit undone
      // by a nested level holds nothing, and its commit raises.
      if (Journal->Depth() == 1 && !Journal->Undone()) {
        FreeDeferredPages();
        WriteHeld();
      }
      Journal->Commit();
    } catch (...) {
      DropHeld();
      // A failure before the journal's commit leaves the unit open.
      if (Journal->InUnit() && Journal->Depth() == 1) Journal->Rollback();
      AfterUndo();
      throw;
    }
    if (!Journal->InUnit()) ForgetUnit();
    return;
  }
  // Any level's rollback undoes the whole unit.
  DropHeld();
  Journal->Rollback();
  AfterUndo();
}

// ---- held writes -----------------------------------------------------------------

bool TZDRDiskPageManager::HoldsWrite(const TZDRPage& Page) noexcept {
  if (!Page.Buffer || Page.StateType == FreeSpaceMapStateType || Page.StateType == TableLockFileStateType)
    return false;
  // B-tree pages carry no page type: their state type says they belong to
  // a table's indexes, read under the same locks and stamps as its rows.
  if (Page.StateType == TZDRPage::IndexPageStateType) return true;
  switch (GetWord(Page.Buffer + PageHeaderPageTypeOffset)) {
    case PageTypeIDTablePFSMap:
    case PageTypeIDTableDataSmall:
    case PageTypeIDTableDataLarge:
    case PageTypeIDTableRows:
    case PageTypeIDTablePFS:
    case ZDRPageTypeIDTableMetadata:
    case ZDRPageTypeIDTableMostUpdated:
      return true;
    default:
      return false;
  }
}

TZDRDiskPageManager::THeldRun TZDRDiskPageManager::FirstHeldFrom(Int64 Position) {
  auto first = HeldWrites.upper_bound(Position);
  if (first != HeldWrites.begin()) {
    auto before = std::prev(first);
    if (before->first + static_cast<Int64>(before->second.size()) > Position) return before;
  }
  return first;
}

void TZDRDiskPageManager::HoldWrite(Int64 Position, const Byte* Bytes, Int64 Count) {
  if (Count <= 0) return;
  std::lock_guard<std::mutex> guard(HeldLock);
  const Int64 end = Position + Count;
  auto first = FirstHeldFrom(Position);
  // Most often the same page again, or a stamp inside a held page.
  if (first != HeldWrites.end() && first->first <= Position &&
      first->first + static_cast<Int64>(first->second.size()) >= end) {
    std::memcpy(first->second.data() + (Position - first->first), Bytes, static_cast<size_t>(Count));
    return;
  }
  // The ranges overlapping this one join it; ranges only touching it stay
  // apart, so that a run of new pages is never copied again and again.
  Int64 low = Position;
  Int64 high = end;
  auto last = first;
  while (last != HeldWrites.end() && last->first < end) {
    low = std::min(low, last->first);
    high = std::max(high, last->first + static_cast<Int64>(last->second.size()));
    ++last;
  }
  // The ranges joined and the new bytes cover [low, high) whole, so a
  // spare buffer keeps none of its earlier bytes.
  std::vector<Byte> joined = TakeHeldBuffer(static_cast<size_t>(high - low));
  for (auto it = first; it != last; ++it) {
    std::memcpy(joined.data() + (it->first - low), it->second.data(), it->second.size());
    HeldBytes -= it->second.size();
  }
  std::memcpy(joined.data() + (Position - low), Bytes, static_cast<size_t>(Count));
  HeldWrites.erase(first, last);
  HeldBytes += joined.size();
  HeldWrites.emplace(low, std::move(joined));
  if (HeldBytes > MaxHeldBytes) WriteHeldLocked();
}

void TZDRDiskPageManager::WriteHeldLocked() { WriteHeldRuns(HeldWrites.begin(), HeldWrites.end()); }

void TZDRDiskPageManager::WriteHeldRuns(THeldRun First, THeldRun Last) {
  if (First == Last) return;
  // The old images of every held byte were kept when it was held: one
  // flush makes them durable before the file changes.
  Journal->BeforeWrite();
  std::vector<TFileSegment> segments;
  for (auto it = First; it != Last;) {
    const Int64 start = it->first;
    Int64 next = start;
    segments.clear();
    while (it != Last && it->first == next && segments.size() < size_t(MaxJoinedPages)) {
      segments.push_back({it->second.data(), static_cast<Cardinal>(it->second.size())});
      next += static_cast<Int64>(it->second.size());
      ++it;
    }
    DatabaseFile->WriteSegments(segments.data(), static_cast<Integer>(segments.size()), 10469, true, start);
  }
  // Gone from the list only once written: after a failed write the unit is
  // undone, and its bytes are still seen until then.
  for (auto it = First; it != Last; ++it) {
    HeldBytes -= it->second.size();
    KeepHeldBuffer(std::move(it->second));
  }
  HeldWrites.erase(First, Last);
}

std::vector<Byte> TZDRDiskPageManager::TakeHeldBuffer(size_t Size) {
  // Most holds are one page: the spare of the same size is found at once.
  for (auto it = SpareHeld.rbegin(); it != SpareHeld.rend(); ++it) {
    if (it->size() != Size) continue;
    std::vector<Byte> taken = std::move(*it);
    SpareHeld.erase(std::next(it).base());
    SpareHeldBytes -= Size;
    return taken;
  }
  return std::vector<Byte>(Size);
}

void TZDRDiskPageManager::KeepHeldBuffer(std::vector<Byte>&& Buffer) noexcept {
  if (Buffer.empty() || SpareHeldBytes + Buffer.size() > MaxSpareHeldBytes) return;
  try {
    SpareHeld.push_back(std::move(Buffer));
    SpareHeldBytes += SpareHeld.back().size();
  } catch (const std::bad_alloc&) {
  }
}

void TZDRDiskPageManager::WriteHeld() {
  std::lock_guard<std::mutex> guard(HeldLock);
  WriteHeldLocked();
}

void TZDRDiskPageManager::WriteHeldOverlapping(Int64 Position, Int64 Count) {
  std::lock_guard<std::mutex> guard(HeldLock);
  auto first = FirstHeldFrom(Position);
  // A write that grows the file (Count 0) overlaps nothing.
  auto last = first;
  while (last != HeldWrites.end() && last->first < Position + Count) ++last;
  WriteHeldRuns(first, last);
}

void TZDRDiskPageManager::FreeDeferredPages() {
  // Freeing may free more (nothing does today): until none are left.
  while (!DeferredFrees.empty()) {
    TZDRPageArray pages(0, 1, static_cast<Integer>(DeferredFrees.size()));
    for (Integer pageNo : DeferredFrees) pages.Append(pageNo);
    std::vector<Integer> freed = std::move(DeferredFrees);
    DeferredFrees.clear();
    PrepareFreePages(pages);
    FreeSpaceManager->FreePages(pages, 0);
    SettlePendingPages(freed);
  }
}

void TZDRDiskPageManager::DropHeld() noexcept {
  DeferredFrees.clear();
  std::lock_guard<std::mutex> guard(HeldLock);
  for (auto& [position, bytes] : HeldWrites) KeepHeldBuffer(std::move(bytes));
  HeldWrites.clear();
  HeldBytes = 0;
}

size_t TZDRDiskPageManager::HeldByteCount() {
  std::lock_guard<std::mutex> guard(HeldLock);
  return HeldBytes;
}

bool TZDRDiskPageManager::HeldOverlaps(Int64 Position, Int64 Count) {
  std::lock_guard<std::mutex> guard(HeldLock);
  const auto it = FirstHeldFrom(Position);
  return it != HeldWrites.end() && it->first < Position + Count;
}

void TZDRDiskPageManager::ReadFileRange(void* Buffer, Integer ErrorCode, Int64 Position, Integer Count) {
  std::unique_lock<std::mutex> guard(HeldLock);
  auto it = FirstHeldFrom(Position);
  const Int64 end = Position + Count;
  if (it == HeldWrites.end() || it->first >= end) {
    guard.unlock();
    DatabaseFile->ReadBuffer(Buffer, ErrorCode, true, Position, Count);
    return;
  }
  // Held pages may lie past the file's end: the file is read only where
  // they leave a gap.
  Int64 covered = 0;
  for (auto run = it; run != HeldWrites.end() && run->first < end; ++run)
    covered += std::min(end, run->first + static_cast<Int64>(run->second.size())) - std::max(Position, run->first);
  if (covered < Count) DatabaseFile->ReadBuffer(Buffer, ErrorCode, true, Position, Count);
  auto* out = static_cast<Byte*>(Buffer);
  for (; it != HeldWrites.end() && it->first < end; ++it) {
    const Int64 low = std::max(Position, it->first);
    const Int64 high = std::min(end, it->first + static_cast<Int64>(it->second.size()));
    std::memcpy(out + (low - Position), it->second.data() + (low - it->first), static_cast<size_t>(high - low));
  }
}

void TZDRDiskPageManager::ForgetUnit() noexcept {
  UnitCaches.clear();
  UnitAllocatedPages.clear();
  UnitOrphanedPages.clear();
  {
    std::lock_guard<std::mutex> guard(ReserveLock);
    SpareReleasedInUnit.clear();
  }
  std::lock_guard<std::mutex> guard(PendingLock);
  UnitSettledPages.clear();
}

// ---- pending pages -------------------------------------------------------------

bool TZDRDiskPageManager::PendingHas(Integer PageNo) const noexcept {
  return std::binary_search(PendingPages.begin(), PendingPages.end(), PageNo);
}

void TZDRDiskPageManager::NotePendingPages(const std::vector<Integer>& PageNos) {
  std::lock_guard<std::mutex> guard(PendingLock);
  if (!PendingJournal || PageNos.empty()) return;
  // Spare numbers handed out are listed already.
  std::vector<Integer> added;
  added.reserve(PageNos.size());
  for (Integer pageNo : PageNos)
    if (!PendingHas(pageNo)) added.push_back(pageNo);
  if (added.empty()) return;
  // Journaled in the order asked, listed in memory in order and once each.
  std::vector<Integer> sorted(added);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const auto oldEnd = static_cast<std::ptrdiff_t>(PendingPages.size());
  // Outside a unit they stay in memory even when the write fails: the
  // caller's modification fails, and its cancel frees them through the same
  // list. Inside one the unit is undone, which gives them back to the free
  // space: they are not pending then.
  PendingPages.insert(PendingPages.end(), sorted.begin(), sorted.end());
  // Numbers are mostly handed out upwards: the merge is then no more than
  // the append.
  if (oldEnd > 0 && PendingPages[static_cast<size_t>(oldEnd) - 1] > sorted.front())
    std::inplace_merge(PendingPages.begin(), PendingPages.begin() + oldEnd, PendingPages.end());
  try {
    PendingJournal->Append(added);
  } catch (...) {
    if (Journal->InUnit()) {
      std::vector<Integer> kept;
      kept.reserve(PendingPages.size() - sorted.size());
      std::set_difference(PendingPages.begin(), PendingPages.end(), sorted.begin(), sorted.end(),
                          std::back_inserter(kept));
      PendingPages.swap(kept);
    }
    throw;
  }
}

void TZDRDiskPageManager::SettlePendingPages(const std::vector<Integer>& PageNos) {
  std::lock_guard<std::mutex> guard(PendingLock);
  if (!PendingJournal || !Journal->InUnit()) return;
  for (Integer pageNo : PageNos)
    if (PendingHas(pageNo)) UnitSettledPages.push_back(pageNo);
}

std::vector<Integer> TZDRDiskPageManager::PendingPageNos() {
  std::lock_guard<std::mutex> guard(PendingLock);
  return PendingPages;
}

void TZDRDiskPageManager::ApplySettledPages() {
  std::lock_guard<std::mutex> guard(PendingLock);
  if (!PendingJournal || UnitSettledPages.empty()) return;
  // A number noted twice settles once; one no longer listed settles none.
  std::vector<Integer> noted(UnitSettledPages);
  std::sort(noted.begin(), noted.end());
  noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
  std::vector<Integer> settled;
  std::vector<Integer> remaining;
  remaining.reserve(PendingPages.size());
  // One pass over both sorted lists.
  auto next = noted.begin();
  for (Integer pageNo : PendingPages) {
    while (next != noted.end() && *next < pageNo) ++next;
    if (next != noted.end() && *next == pageNo)
      settled.push_back(pageNo);
    else
      remaining.push_back(pageNo);
  }
  UnitSettledPages.clear();
  // The settled numbers stay as conditional entries of this unit: a crash
  // before its commit point puts the unit back, and whoever does reads them
  // as pending again, since nothing committed refers to them then. Raises
  // before anything changed in memory; the unit is then undone.
  PendingJournal->Rewrite(remaining, settled, Journal->UnitNonce());
  PendingPages.swap(remaining);
}

// ---- spare pages for transactions -------------------------------------------------

Integer ReserveBatchSize(Integer Served, Integer Needed, Word PageSize) noexcept {
  // The first batch is of FirstReserveBatch pages (most transactions need
  // no more); from then on a transaction is likely to need many.
  if (Served <= 0) return std::max(Needed, FirstReserveBatch);
  const Int64 most = std::max<Int64>(MaxReserveBytes / std::max<Int64>(PageSize, 1), MinReserveBatch);
  const Int64 factor = Served < BulkReserveServed ? ReserveGrowth : BulkReserveGrowth;
  const Int64 grown = std::min<Int64>(std::max<Int64>(factor * Int64(Served), MinReserveBatch), most);
  return std::max(Needed, static_cast<Integer>(grown));
}

void TZDRDiskPageManager::BeginPageReserve() {
  std::lock_guard<std::mutex> guard(ReserveLock);
  ++ReserveUsers;
}

void TZDRDiskPageManager::EndPageReserve() {
  std::lock_guard<std::mutex> guard(ReserveLock);
  if (ReserveUsers > 0) --ReserveUsers;
  if (ReserveUsers == 0) ReserveServed = 0;
}

std::vector<Integer> TZDRDiskPageManager::SparePageNos() {
  std::lock_guard<std::mutex> guard(ReserveLock);
  std::vector<Integer> numbers(SparePages.begin(), SparePages.end());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

bool TZDRDiskPageManager::TakeSparePages(TZDRPageArray& PageNos, Integer Count) {
  Integer batch = 0;
  {
    std::lock_guard<std::mutex> guard(ReserveLock);
    if (ReserveUsers == 0 || Count <= 0 || !PendingJournal || Journal->InUnit()) return false;
    if (static_cast<Integer>(SparePages.size()) >= Count) {
      for (Integer i = 0; i < Count; ++i) {
        PageNos.Append(SparePages.front());
        SparePages.pop_front();
      }
      ReserveServed += Count;
      return true;
    }
    // The spare ones are used first; the batch covers the rest.
    batch = ReserveBatchSize(ReserveServed, Count - static_cast<Integer>(SparePages.size()), PageSize);
  }
  // Taken without the reserve lock: the allocation waits for units of other
  // threads, which may release spare numbers meanwhile.
  TZDRPageArray taken(0, 1, batch);
  std::vector<Integer> numbers;
  // Listed in the unit that takes them: a crash after its commit finds them
  // in the pending-page journal, one before it finds them free again.
  AllocateInUnit([&] {
    FreeSpaceManager->AllocatePages(taken, batch, false);
    numbers.clear();
    numbers.reserve(static_cast<size_t>(taken.Count()));
    for (Integer i = 0; i < taken.Count(); ++i) numbers.push_back(taken.GetItem(i));
    for (Integer pageNo : numbers)
      if (pageNo < 0 || pageNo >= FreeSpaceManager->TotalPageCount)
        throw EZDRException::CreateFmt(10707, SInvalidPageNo, pageNo);
    NotePendingPages(numbers);
  });
  std::lock_guard<std::mutex> guard(ReserveLock);
  SparePages.insert(SparePages.end(), numbers.begin(), numbers.end());
  // Lowest first, as the free-space manager hands them out one by one.
  std::sort(SparePages.begin(), SparePages.end());
  for (Integer i = 0; i < Count; ++i) {
    PageNos.Append(SparePages.front());
    SparePages.pop_front();
  }
  ReserveServed += Count;
  return true;
}

void TZDRDiskPageManager::ReleaseSparePages() {
  std::vector<Integer> spare;
  {
    std::lock_guard<std::mutex> guard(ReserveLock);
    if (ReserveUsers > 0 || SparePages.empty()) return;
    spare.assign(SparePages.begin(), SparePages.end());
    SparePages.clear();
  }
  TZDRPageArray pages(0, 1, static_cast<Integer>(spare.size()));
  for (Integer pageNo : spare) pages.Append(pageNo);
  const bool inUnit = Journal->InUnit();
  try {
    // Settles them as well: they leave the pending-page journal with the
    // unit that frees them.
    FreePages(pages, 0);
  } catch (...) {
    // Still allocated and pending: they go at the next release or the close.
    std::lock_guard<std::mutex> guard(ReserveLock);
    SparePages.insert(SparePages.end(), spare.begin(), spare.end());
    std::sort(SparePages.begin(), SparePages.end());
    throw;
  }
  if (inUnit && Journal->InUnit()) {
    std::lock_guard<std::mutex> guard(ReserveLock);
    SpareReleasedInUnit.insert(SpareReleasedInUnit.end(), spare.begin(), spare.end());
  }
}

void TZDRDiskPageManager::PrepareSpareRelease() {
  if (!Journaled() || !Journal->InUnit() || !FreeSpaceManager) return;
  std::vector<Integer> spare;
  {
    std::lock_guard<std::mutex> guard(ReserveLock);
    // The committing transaction is the last one, or the release waits
    // for another and nothing is to be written.
    if (ReserveUsers > 1 || SparePages.empty()) return;
    spare.assign(SparePages.begin(), SparePages.end());
  }
  ProtectMapsOf(spare);
}

void TZDRDiskPageManager::PrepareFreePages(const TZDRPageArray& PageNos) {
  if (!Journaled() || !Journal->InUnit() || !FreeSpaceManager || PageNos.Count() == 0) return;
  std::vector<Integer> numbers;
  numbers.reserve(static_cast<size_t>(PageNos.Count()));
  for (Integer i = 0; i < PageNos.Count(); ++i) {
    // A number the freeing will refuse changes nothing.
    const Integer pageNo = PageNos.GetItem(i);
    if (pageNo >= 0 && pageNo < FreeSpaceManager->TotalPageCount) numbers.push_back(pageNo);
  }
  ProtectMapsOf(numbers);
}

void TZDRDiskPageManager::ProtectMapsOf(const std::vector<Integer>& Numbers) {
  // The map pages that freeing them may change: each one's PFS page, and its
  // interval's GAM and SGAM pages; then the counters.
  std::set<Integer> maps;
  for (Integer pageNo : Numbers) {
    Integer map = 0;
    Integer bit = 0;
    FreeSpaceManager->GetPFSPosition(pageNo, map, bit);
    maps.insert(map);
    FreeSpaceManager->GetGAMPosition(pageNo, map, bit);
    maps.insert(map);
    maps.insert(map + 1);
  }
  for (Integer map : maps) Journal->Protect(GetPageOffset(map), PageSize);
  PrepareFreeSpaceWrite();
}

void TZDRDiskPageManager::PrepareFreeSpaceWrite() {
  if (Journaled() && Journal->InUnit()) Journal->Protect(Area1Offset, ZDRArea1Size);
}

void TZDRDiskPageManager::ReleaseSpareOnClose() noexcept {
  {
    std::lock_guard<std::mutex> guard(ReserveLock);
    ReserveUsers = 0;
    ReserveServed = 0;
    SpareReleasedInUnit.clear();
  }
  try {
    ReleaseSparePages();
  } catch (const std::exception& e) {
    // Still in the pending-page journal: the next open gives them back.
    ReportPageFault(AnsiString("Spare pages could not be given back at the close: ") + e.what());
  }
  std::lock_guard<std::mutex> guard(ReserveLock);
  SparePages.clear();
}

void TZDRDiskPageManager::GiveBackPendingPages(TZDRPendingPageJournal& Pending) {
  // The pages of a unit of the dead process that was put back count too.
  const std::vector<Integer> leftover = Pending.Read(Journal->RecoveredNonces());
  if (leftover.empty()) {
    // An empty file (the one just made for this process, mostly) has
    // nothing to cut or flush; only a torn entry is cut away.
    if (Pending.Length() > 0) Pending.Rewrite({});
    return;
  }
  const std::set<Integer> numbers(leftover.begin(), leftover.end());
  TZDRAtomicWrite unit(*this);
  TZDRPageArray pages(0, 1, 100);
  for (Integer pageNo : numbers) {
    if (IsSystemPage(pageNo) || pageNo >= FreeSpaceManager->TotalPageCount) continue;
    if (FreeSpaceManager->IsSystemPage(pageNo)) {
      ReportPageFault(AnsiString("A pending page of a dead process is a map page and stays: ") +
                      std::to_string(pageNo).c_str());
      continue;
    }
    pages.Add(pageNo, true);
  }
  try {
    // One that is free already is what a power loss leaves when it undid
    // the allocation of its batch, whose end was not flushed (see
    // AllocateInUnit): it is passed over.
    if (pages.Count() > 0) FreeSpaceManager->FreePagesInUse(pages);
  } catch (const std::exception& e) {
    // The unit is undone and the numbers stay listed: a later open tries
    // again, and until then they are only lost to the free space.
    ReportPageFault(AnsiString("Pending pages of a dead process could not be given back: ") + e.what());
    return;
  }
  // Emptied before the unit's commit point: a crash in between leaks the
  // pages again rather than letting a later open free them twice.
  Pending.Rewrite({});
  unit.Commit();
}

void TZDRDiskPageManager::OpenPendingJournal() {
  const Integer slots = std::max<Integer>(1, Header.MaxSessionCount);
  // Pages a dead process left can only be in a file that exists: one
  // listing of the folder spares trying every slot's name once this
  // process has its own. A file made after the listing belongs to a live
  // process, or its pages go back at a later open.
  std::vector<Integer> present;
  const bool listed = TZDRPendingPageJournal::ListSlots(Journal->AnsiFileName(), Journal->WideFileName(), slots,
                                                        present);
  for (Integer slot = 1; slot <= slots; ++slot) {
    if (listed && PendingJournal && !std::binary_search(present.begin(), present.end(), slot)) continue;
    auto pending = std::make_unique<TZDRPendingPageJournal>();
    if (!pending->Claim(Journal->AnsiFileName(), Journal->WideFileName(), slot, !PendingJournal)) continue;
    GiveBackPendingPages(*pending);
    if (!PendingJournal) {
      std::lock_guard<std::mutex> guard(PendingLock);
      PendingJournal = std::move(pending);
    }
  }
}

void TZDRDiskPageManager::ClosePendingJournal() noexcept {
  std::lock_guard<std::mutex> guard(PendingLock);
  if (!PendingJournal) return;
  // What is still pending was never committed: the next open gives it back.
  PendingJournal->Release(PendingPages.empty());
  PendingJournal.reset();
  PendingPages.clear();
  UnitSettledPages.clear();
}

void TZDRDiskPageManager::NoteAllocated(Integer PageNo) {
  if (Journal->InUnit()) UnitAllocatedPages.insert(PageNo);
}

bool TZDRDiskPageManager::IsPendingPage(Integer PageNo) {
  std::lock_guard<std::mutex> guard(PendingLock);
  return PendingJournal && PendingHas(PageNo);
}

void TZDRDiskPageManager::PrepareWritePage(Integer PageNo) {
  if (Journal->InUnit()) Journal->Protect(GetPageOffset(PageNo), PageSize, !IsPendingPage(PageNo));
}

void TZDRDiskPageManager::PrepareWritePages(TZDRPage* const* Pages, Integer Count) {
  if (!Journal->InUnit()) return;
  std::vector<const Byte*> buffers;
  for (Integer i = 0; i < Count;) {
    const Integer first = Pages[i]->PageNo;
    const bool durable = !IsPendingPage(first);
    Integer n = 1;
    const Integer run = AdjacentRun(Pages + i, Count - i);
    while (n < run && IsPendingPage(first + n) != durable) ++n;
    // Pages stored as they lie are compared with what the file holds, so
    // that only their changed bytes are journaled; enciphered ones are
    // journaled whole (the write itself narrows nothing either).
    buffers.clear();
    for (Integer k = 0; k < n; ++k) {
      const TZDRPage& page = *Pages[i + k];
      if (!page.Buffer || (IsEncrypted() && !IsClearPage(page))) {
        buffers.clear();
        break;
      }
      buffers.push_back(page.Buffer);
    }
    Journal->Protect(GetPageOffset(first), Int64(n) * PageSize, durable, buffers.empty() ? nullptr : buffers.data(),
                     PageSize);
    i += n;
  }
}

Integer TZDRDiskPageManager::AdjacentRun(TZDRPage* const* Pages, Integer Count) const noexcept {
  Integer n = 1;
  while (n < Count && n < MaxJoinedPages && Pages[n] != nullptr && Pages[n]->PageNo == Pages[0]->PageNo + n) ++n;
  return n;
}

void TZDRDiskPageManager::NoteCommittedCache(TZDRCache* Published, const std::vector<Integer>& AllocatedPageNos) {
  if (!Published || !Journal->InUnit()) return;
  for (Integer pageNo : AllocatedPageNos)
    if (UnitAllocatedPages.count(pageNo) == 0) UnitOrphanedPages.push_back(pageNo);
  for (TZDRCache* known : UnitCaches)
    if (known == Published) return;
  UnitCaches.push_back(Published);
}

void TZDRDiskPageManager::FreeOrphanedPages() noexcept {
  std::vector<Integer> orphaned;
  orphaned.swap(UnitOrphanedPages);
  UnitAllocatedPages.clear();
  {
    std::lock_guard<std::mutex> guard(PendingLock);
    UnitSettledPages.clear();
  }
  if (orphaned.empty() || !FreeSpaceManager) return;
  try {
    TZDRPageArray pages(0, 1, 100);
    for (Integer pageNo : orphaned) pages.Add(pageNo, true);
    FreePages(pages, 0);
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("Pages of an undone commit could not be freed: ") + e.what());
  } catch (...) {
    ReportPageFault("Pages of an undone commit could not be freed");
  }
}

void TZDRDiskPageManager::AfterUndo() noexcept {
  try {
    std::vector<TZDRCache*> caches;
    caches.swap(UnitCaches);
    for (TZDRCache* published : caches) published->Clear();
    Cache->Clear();
    if (FreeSpaceManager) {
      Byte area[ZDRArea1Size];
      ReadFreeSpaceArea(area);
      FreeSpaceManager->LoadCounters(area);
    }
  } catch (const std::exception& e) {
    ReportPageFault(AnsiString("After an undone commit the caches could not be cleared: ") + e.what());
  } catch (...) {
    ReportPageFault("After an undone commit the caches could not be cleared");
  }
  NoteStorageUndone();
  // Spare numbers freed in the undone unit are allocated again in the file:
  // spare again, and pending again in case the undo came after the unit
  // settled them.
  std::vector<Integer> spare;
  {
    std::lock_guard<std::mutex> guard(ReserveLock);
    spare.swap(SpareReleasedInUnit);
    SparePages.insert(SparePages.end(), spare.begin(), spare.end());
    std::sort(SparePages.begin(), SparePages.end());
  }
  if (!spare.empty()) {
    try {
      NotePendingPages(spare);
    } catch (const std::exception& e) {
      ReportPageFault(AnsiString("Spare pages of an undone commit could not be listed: ") + e.what());
    }
  }
  // Pages taken before the unit for what it would have written are
  // referred to by nothing now; freed in units of their own once the undone
  // one is over.
  if (!Journal->InUnit()) FreeOrphanedPages();
}

bool TZDRDiskPageManager::WritesAtOnce(Int64 Position, Int64 Count, bool Durable) {
  // Pages the transaction took are referred to by nothing durable before
  // its commit, and their old bytes are kept in memory only: holding them
  // back for the journal's flush protects nothing, and would copy every new
  // page of a bulk insert (megabytes of fresh memory) until the unit ends.
  // Only within the file's size at the unit's start, which no undo after a
  // crash needs to cut back to. A unit that holds little (a save's few new
  // pages) goes on holding them, so that all its records still go out in
  // one journal batch at its end: the first write at once flushes the
  // batch pended so far, one flush more at most for a large unit.
  if (Durable || Count <= 0 || Position < 0 || Position + Count > Journal->SizeAtStart()) return false;
  const Int64 testing = PendingHoldBytesForTesting.load(std::memory_order_relaxed);
  const size_t bound = testing >= 0 ? static_cast<size_t>(testing) : HoldPendingBytes;
  std::lock_guard<std::mutex> guard(HeldLock);
  return HeldBytes >= bound;
}

template <typename TWrite>
void TZDRDiskPageManager::JournaledWrite(Int64 Position, Int64 Count, TWrite&& Write, bool Durable,
                                         const Byte* NewBytes, bool Hold) {
  if (!Journaled()) {
    Write();
    return;
  }
  TZDRAtomicWrite unit(*this);
  const bool volatileOnly = WritesAtOnce(Position, Count, Durable);
  if (volatileOnly || !Hold || NewBytes == nullptr) WriteHeldOverlapping(Position, Count);
  Journal->Protect(Position, Count, Durable, NewBytes ? &NewBytes : nullptr, Count);
  if (volatileOnly) {
    Journal->BeforeVolatileWrite();
    Write();
    WrittenAtOnce.fetch_add(Count, std::memory_order_relaxed);
  } else if (Hold && NewBytes != nullptr) {
    HoldWrite(Position, NewBytes, Count);
  } else {
    Journal->BeforeWrite();
    Write();
  }
  unit.Commit();
}

template <typename TAllocate>
void TZDRDiskPageManager::AllocateInUnit(TAllocate&& Allocate) {
  if (!Journaled() || Journal->InUnit()) {
    Allocate();
    return;
  }
  TZDRAtomicWrite unit(*this);
  Journal->MarkUndoHarmless();
  Allocate();
  unit.Commit();
}

void TZDRDiskPageManager::WriteFileBuffer(const void* Buffer, Integer ErrorCode, Int64 Position, Integer Count,
                                          bool Hold) {
  JournaledWrite(
      Position, Count, [&] { DatabaseFile->WriteBuffer(Buffer, ErrorCode, true, Position, Count); }, true,
      Hold ? static_cast<const Byte*>(Buffer) : nullptr, Hold);
}

void TZDRDiskPageManager::WriteSessionStateBuffer(const void* Buffer, Integer ErrorCode, Int64 Position,
                                                  Integer Count) {
  DatabaseFile->WriteBuffer(Buffer, ErrorCode, true, Position, Count);
}

// ---- header and areas --------------------------------------------------------------

void TZDRDiskPageManager::WriteHeader() {
  if (!DatabaseFile->IsOpen() || HeaderOffset < 0) return;
  if (ReadOnly && !Exclusive) return;
  Byte block[ZDRDatabaseHeaderSize];
  Header.Store(block);
  WriteFileBuffer(block, 10462, HeaderOffset, ZDRDatabaseHeaderSize);
}

void TZDRDiskPageManager::ReadArea(Byte* Buffer, Int64 Offset, Integer Size, Integer Code) {
  ReadFileRange(Buffer, Code, Offset, Size);
}
void TZDRDiskPageManager::WriteArea(const Byte* Buffer, Int64 Offset, Integer Size, Integer Code) {
  WriteFileBuffer(Buffer, Code, Offset, Size);
}

void TZDRDiskPageManager::ReadFreeSpaceArea(Byte* Buffer) { ReadArea(Buffer, Area1Offset, ZDRArea1Size, 11780); }
void TZDRDiskPageManager::WriteFreeSpaceArea(const Byte* Buffer) {
  // The pages counted must exist before the count says so, so that a file
  // shorter than its count can only be a damaged one.
  TZDRAtomicWrite unit(*this);
  ExtendFileToPages(GetInt32(Buffer));
  WriteArea(Buffer, Area1Offset, ZDRArea1Size, 11781);
  unit.Commit();
}
void TZDRDiskPageManager::ReadTableListArea(Byte* Buffer) { ReadArea(Buffer, Area2Offset, ZDRArea2Size, 11782); }
void TZDRDiskPageManager::WriteTableListArea(const Byte* Buffer) {
  WriteArea(Buffer, Area2Offset, ZDRArea2Size, 11783);
}
void TZDRDiskPageManager::ReadStoredFunctionArea(Byte* Buffer) {
  if (Area3Offset > 0) ReadArea(Buffer, Area3Offset, ZDRArea3Size, 12173);
}
void TZDRDiskPageManager::WriteStoredFunctionArea(const Byte* Buffer) {
  if (Area3Offset > 0) WriteArea(Buffer, Area3Offset, ZDRArea3Size, 12174);
}

Int64 TZDRDiskPageManager::GetPageOffset(Integer PageNo) const {
  if (PageNo < 0) throw EZDRException::CreateFmt(10471, SInvalidPageNo, PageNo);
  return PagesStart + Int64(PageNo) * PageSize;
}

// ---- create, open, close ---------------------------------------------------------

void TZDRDiskPageManager::CreateDatabaseFile(const AnsiString& AnsiPath, const WideString& WidePath,
                                             Byte HeaderReserved, Word NewExtentPageCount, Word NewPageSize,
                                             Integer MaxSessionCount) {
  if (DatabaseFile->IsOpen())
    throw EZDRException::CreateFmt(10461, SDatabaseFileInUse, PathText(AnsiPath, WidePath));
  // Settings that would leave pages half enciphered or maps inconsistent are
  // refused before the old file is replaced.
  CheckDatabaseCryptoInfo(CryptoInfo);
  CheckDatabaseGeometry(NewPageSize, NewExtentPageCount);

  DatabaseFile->CreateFile(AnsiPath, WidePath);
  try {
    Header = TZDRDatabaseHeader();
    Header.Reserved = HeaderReserved;
    Header.MaxSessionCount = MaxSessionCount;
    Header.PageSize = NewPageSize;
    Header.ExtentPageCount = NewExtentPageCount;
    Byte keyCheck[ZDRCryptoKeyCheckSize] = {};
    MakeCryptoKeyCheck(CryptoInfo, keyCheck);
    std::memcpy(Header.KeyCheck, keyCheck, ZDRCryptoKeyCheckSize);
    HeaderOffset = 0;
    ComputeOffsets();
    ReadOnly = false;
    Exclusive = true;
    WriteHeader();
    if (IsEncrypted()) SetEngineEncryptionUsed();
    Cache->Clear();
    FreeSpaceManager = std::make_unique<TZDRDatabaseFreeSpaceManager>(this);
    FreeSpaceManager->InitMaps();
    // The new file is written without a journal (there is nothing older to
    // keep); from here on every write is journaled, and whatever journal an
    // earlier file of the name left is void.
    Flush();
    Journal->Open(true, true);
    if (!RollbackJournalEnabled()) Journal->Close();
  } catch (...) {
    FreeSpaceManager.reset();
    Cache->Clear();
    Journal->Close();
    try {
      DatabaseFile->CloseFile();
      DatabaseFile->DeleteFile();
    } catch (...) {
      // The original error is the one that matters.
    }
    HeaderOffset = -1;
    throw;
  }
}

void TZDRDiskPageManager::AbandonOpen() noexcept {
  ClosePendingJournal();
  FreeSpaceManager.reset();
  Journal->Close();
  try {
    Cache->Clear();
    Windows->Release();
    if (DatabaseFile->IsOpen()) DatabaseFile->CloseFile();
  } catch (...) {
    // Closing after a failed open; the open's error is reported.
  }
  HeaderOffset = -1;
}

void TZDRDiskPageManager::OpenDatabaseFile(const AnsiString& AnsiPath, const WideString& WidePath,
                                           bool SkipKeyCheck, bool OpenExclusive, bool& OpenReadOnly) {
  Exclusive = OpenExclusive;
  ReadOnly = OpenReadOnly;
  if (DatabaseFile->IsOpen())
    throw EZDRException::CreateFmt(10462, SDatabaseFileInUse, PathText(AnsiPath, WidePath));
  Byte access = ReadOnly ? TZDRDatabaseFile::AccessReadOnly : TZDRDatabaseFile::AccessReadWrite;
  Byte share = Exclusive ? TZDRDatabaseFile::ShareExclusive : TZDRDatabaseFile::ShareShared;
  DatabaseFile->OpenFile(AnsiPath, WidePath, false, access, share);
  if (access == TZDRDatabaseFile::AccessReadOnly) {
    ReadOnly = true;
    OpenReadOnly = true;
  }
  try {
    // Before anything reads the file: a commit that a crash interrupted is
    // undone. A read-only open cannot, and refuses such a file (50102).
    // Measuring without the journal still repairs first.
    Journal->Open(!ReadOnly, false);
    Journal->RecoverAtOpen(GetUnitTimeout());
    if (ReadOnly || !RollbackJournalEnabled()) Journal->Close();
    HeaderOffset = DatabaseFile->FindSignature(ZDRDatabaseSignature, 0);
    if (HeaderOffset < 0)
      throw EZDRException::CreateFmt(11289, "Invalid database file %s - Zodederad signature not found",
                                     PathText(AnsiPath, WidePath));
    ReadHeader();
    if (std::memcmp(Header.Signature, ZDRDatabaseSignature, 4) != 0)
      throw EZDRException::CreateFmt(10470, "Invalid signature = %s. Should be %s",
                                     AnsiString(Header.Signature, 4), AnsiString(ZDRDatabaseSignature, 4));
    if (!(Header.Version >= ZDRMinDatabaseVersion && Header.Version <= ZDRMaxDatabaseVersion))
      throw EZDRException::CreateFmt(10637, "Invalid version number = %f. Should be %f", Header.Version,
                                     ZDRDatabaseVersion);
    CheckStoredHeader();
    ComputeOffsets();
    CryptoInfo.CryptoAlgorithm = Header.CryptoAlgorithm();
    CryptoInfo.CryptoMode = Header.CryptoMode();
    if (!SkipKeyCheck) {
      if (!CheckCryptoKey(Header.KeyCheck, CryptoInfo))
        throw EZDRException::CreateFmt(10712, "Error opening database file '%s', invalid encryption key",
                                       DatabaseFile->DisplayName());
      // Only ever switched on: an unencrypted database opened now must not
      // stop the wiping of what an encrypted one left behind.
      if (IsEncrypted()) SetEngineEncryptionUsed();
    }
    Cache->Clear();
    FreeSpaceManager = std::make_unique<TZDRDatabaseFreeSpaceManager>(this);
    if (Exclusive) {
      Byte area[ZDRArea1Size];
      ReadFreeSpaceArea(area);
      FreeSpaceManager->LoadCounters(area);
    }
    UnderFreeSpaceLock(*this, true, 12297, PathText(AnsiPath, WidePath), [this] { AdjustFileSize(false); });
    if (!ReadOnly && Journal->IsOpen()) OpenPendingJournal();
  } catch (...) {
    AbandonOpen();
    throw;
  }
}

void TZDRDiskPageManager::CloseDatabaseFile() {
  if (DatabaseFile->IsOpen() && HeaderOffset >= 0) {
    // Whatever happens to the size, the file is closed.
    std::exception_ptr failure;
    if (FreeSpaceManager) {
      try {
        UnderFreeSpaceLock(*this, true, 12298, DatabaseFile->DisplayName(), [this] { AdjustFileSize(true); });
      } catch (...) {
        failure = std::current_exception();
      }
    }
    try {
      // A file this process never wrote to (or wrote and flushed) has
      // nothing of ours to make durable.
      if (DatabaseFile->HasUnflushedWrites()) Flush();
    } catch (...) {
      // Reported once the file is closed.
      if (!failure) failure = std::current_exception();
    }
    ReleaseSpareOnClose();
    ClosePendingJournal();
    FreeSpaceManager.reset();
    Cache->Clear();
    Journal->Close();
    HeaderOffset = -1;
    Windows->Release();
    try {
      DatabaseFile->CloseFile();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  FreeSpaceManager.reset();
  Cache->Clear();
}

void TZDRDiskPageManager::AdjustFileSize(bool Closing) {
  if (!DatabaseFile->IsOpen() || HeaderOffset < 0 || ReadOnly || !FreeSpaceManager) return;
  const Integer total = FreeSpaceManager->TotalPageCount;
  const Int64 counted = PagesStart + Int64(total) * PageSize;
  const Int64 size = DatabaseFile->GetSize();
  // Zeros in place of lost pages would read as empty pages: a short file is
  // left as it is for repair.
  if (size < counted)
    throw EZDRException::CreateFmt(50100,
                                   "Invalid database file %s - damaged: the file holds %d bytes, its %d pages need %d",
                                   DatabaseFile->DisplayName(), size, total, counted);
  if (!Closing || size == counted) return;
  // What lies after the counted pages goes only when no page there is in
  // use: a damaged count must not take real pages with it. The cut needs no
  // journal: nothing durable refers to those bytes.
  auto cut = [&] {
    Integer pages = total;
    const Integer highest = HighestUsedPage();
    if (highest >= pages) pages = highest + 1;
    const Int64 target = PagesStart + Int64(pages) * PageSize;
    if (DatabaseFile->GetSize() > target) DatabaseFile->SetSize(target);
  };
  // Shared with other processes, it waits for a moment when no unit is under
  // way anywhere (nor a dead one waiting to be put back): then the file's
  // count and page map are a committed state's, which every reader's pages
  // lie within. Without one now the bytes stay; a later close cuts them.
  if (!Exclusive && Journaled())
    Journal->WhileNoUnit(cut);
  else
    cut();
}

void TZDRDiskPageManager::ExtendFileToPages(Integer PageCount) {
  if (!DatabaseFile->IsOpen() || HeaderOffset < 0 || ReadOnly) return;
  const Int64 target = PagesStart + Int64(PageCount) * PageSize;
  if (DatabaseFile->GetSize() >= target) return;
  JournaledWrite(target, 0, [&] { DatabaseFile->SetSize(target); });
}

Integer TZDRDiskPageManager::HighestUsedPage() {
  const Int64 size = DatabaseFile->GetSize();
  if (size <= PagesStart || PageSize == 0) return -1;
  const auto pages = static_cast<Integer>(std::min<Int64>((size - PagesStart) / PageSize, 0x7FFFFFFF));
  if (pages == 0) return -1;
  const Integer perPFS = Integer(PageDataSize) * 8;
  std::vector<Byte> map(PageDataSize);
  for (Integer pfs = ((pages - 1) / perPFS) * perPFS; pfs >= 0; pfs -= perPFS) {
    // Map pages are kept clear in an encrypted file.
    ReadFileRange(map.data(), 10474, GetPageOffset(pfs) + DiskPageHeaderSize, PageDataSize);
    const Integer last = std::min(perPFS - 1, pages - 1 - pfs);
    for (Integer bit = last; bit >= 0; --bit) {
      if ((map[bit / 8] & (1u << (bit % 8))) == 0) continue;
      if (!FreeSpaceManager->IsSystemPage(pfs + bit)) return pfs + bit;
    }
  }
  return -1;
}

bool TZDRDiskPageManager::IsDatabaseFile(const AnsiString& AnsiPath, const WideString& WidePath) {
  if (DatabaseFile->IsOpen()) {
    // A file is named by one of its paths; two empty wide paths are no match.
    const bool same = (!AnsiPath.empty() && AnsiPath == DatabaseFile->FileName()) ||
                      (!WidePath.empty() && WidePath == DatabaseFile->FileNameUnicode());
    if (!same)
      throw EZDRException::CreateFmt(11296, "Invalid parameter DatabaseFileName = %s, FDatabaseFile.FileName = %s",
                                     PathText(AnsiPath, WidePath), DatabaseFile->DisplayName());
    return true;
  }
  if (!DatabaseFileExists(AnsiPath, WidePath)) return false;
  TZDRDatabaseFile probe;
  try {
    Byte access = TZDRDatabaseFile::AccessReadWrite;
    Byte share = TZDRDatabaseFile::ShareShared;
    probe.OpenFile(AnsiPath, WidePath, false, access, share);
    const bool found = probe.FindSignature(ZDRDatabaseSignature, 0) >= 0;
    probe.CloseFile();
    return found;
  } catch (...) {
    return false;  // the probe's destructor closes what is still open
  }
}

void TZDRDiskPageManager::RemoveDatabaseFromFile(const AnsiString& AnsiPath, const WideString& WidePath) {
  if (DatabaseFile->IsOpen())
    throw EZDRException::CreateFmt(11832, SDatabaseFileInUse, PathText(AnsiPath, WidePath));
  if (!DatabaseFileExists(AnsiPath, WidePath)) return;
  TZDRDatabaseFile file;
  Byte access = TZDRDatabaseFile::AccessReadWrite;
  Byte share = TZDRDatabaseFile::ShareExclusive;
  file.OpenFile(AnsiPath, WidePath, false, access, share);
  const Int64 offset = file.FindSignature(ZDRDatabaseSignature, 0);
  if (offset >= 0) {
    file.SetSize(offset);
    // Old images of a database that is gone must never be written into what
    // stays of the file.
    TZDRRollbackJournal journal(file);
    journal.Open(true, true);
    journal.Close();
  }
  file.CloseFile();
}

// ---- counts and page numbers -----------------------------------------------------

Integer TZDRDiskPageManager::GetTotalPageCount() {
  CheckOpen(11778);
  Integer count = 0;
  UnderFreeSpaceLock(*this, false, 12299, DatabaseFile->DisplayName(),
                     [&] { count = FreeSpaceManager->TotalPageCount; });
  return count;
}

Integer TZDRDiskPageManager::GetFreePageCount() {
  CheckOpen(11779);
  Integer count = 0;
  UnderFreeSpaceLock(*this, false, 12300, DatabaseFile->DisplayName(),
                     [&] { count = FreeSpaceManager->FreePageCount; });
  return count;
}

Integer TZDRDiskPageManager::GetUsedPageCount() { return GetTotalPageCount(); }

Integer TZDRDiskPageManager::GetNewPageNo() { return NewPageNo(false); }

Integer TZDRDiskPageManager::GetNewPendingPageNo() { return NewPageNo(true); }

Integer TZDRDiskPageManager::NewPageNo(bool Pending) {
  CheckOpen(11778);
  {
    // Spare numbers are pending already.
    TZDRPageArray spare(0, 1, 1);
    if (TakeSparePages(spare, 1)) return spare.GetItem(0);
  }
  Integer pageNo = -1;
  AllocateInUnit([&] {
    pageNo = FreeSpaceManager->GetFreePageNo();
    if (pageNo < 0 || pageNo >= FreeSpaceManager->TotalPageCount)
      throw EZDRException::CreateFmt(10707, SInvalidPageNo, pageNo);
    if (Pending) NotePendingPages({pageNo});
  });
  NoteAllocated(pageNo);
  return pageNo;
}

void TZDRDiskPageManager::AllocatePages(TZDRPageArray& PageNos, Integer Count, bool AtEnd) {
  TakePages(PageNos, Count, AtEnd, false);
}

void TZDRDiskPageManager::AllocatePendingPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd) {
  TakePages(PageNos, Count, AtEnd, true);
}

void TZDRDiskPageManager::TakePages(TZDRPageArray& PageNos, Integer Count, bool AtEnd, bool Pending) {
  CheckOpen(11778);
  // Pages at the end of the file are appended now, not taken from spare.
  if (!AtEnd && TakeSparePages(PageNos, Count)) return;
  const Integer before = PageNos.Count();
  AllocateInUnit([&] {
    FreeSpaceManager->AllocatePages(PageNos, Count, AtEnd);
    if (!Pending) return;
    std::vector<Integer> taken;
    for (Integer i = before; i < PageNos.Count(); ++i) taken.push_back(PageNos.GetItem(i));
    NotePendingPages(taken);
  });
  for (Integer i = before; i < PageNos.Count(); ++i) NoteAllocated(PageNos.GetItem(i));
}

void TZDRDiskPageManager::FreePages(TZDRPageArray& PageNos, Integer Count) {
  CheckOpen(11778);
  const Integer first = Count <= 0 || Count >= PageNos.Count() ? 0 : PageNos.Count() - Count;
  if (Journaled() && Journal->InUnit() && FreeSpaceManager) {
    // Freed with the others of the unit when it commits.
    for (Integer i = first; i < PageNos.Count(); ++i) DeferredFrees.push_back(PageNos.GetItem(i));
    return;
  }
  // Numbers freed here leave the pending-page journal with the unit.
  TZDRAtomicWrite unit(*this);
  FreeSpaceManager->FreePages(PageNos, Count);
  std::vector<Integer> freed;
  for (Integer i = first; i < PageNos.Count(); ++i) freed.push_back(PageNos.GetItem(i));
  SettlePendingPages(freed);
  unit.Commit();
}

void TZDRDiskPageManager::AddNewPage(TZDRPage& Page) {
  Page.PageNo = GetNewPageNo();
  InitNewPage(Page);
}

void TZDRDiskPageManager::FreePage(Integer PageNo) {
  CheckOpen(11778);
  TZDRAtomicWrite unit(*this);
  FreeSpaceManager->FreePageNo(PageNo);
  SettlePendingPages({PageNo});
  unit.Commit();
}

bool TZDRDiskPageManager::IsSystemPage(Integer PageNo) const { return PageNo < 7; }

void TZDRDiskPageManager::Flush() {
  if (DatabaseFile->IsOpen() && !ReadOnly) DatabaseFile->FlushFileBuffers();
}

// ---- whole pages ---------------------------------------------------------------

void TZDRDiskPageManager::InitPageForRead(TZDRPage& Page) {
  if (IsEncrypted()) {
    InitNewPage(Page);
    return;
  }
  Page.AllocBufferForRead();
  Page.Modified = true;
}

void TZDRDiskPageManager::InitNewPage(TZDRPage& Page) {
  Page.AllocBuffer();
  Page.Modified = true;
  Byte* buffer = Page.Buffer;
  if (IsEncrypted()) {
    // No run of zeros under a known header gives the cipher a crib.
    const auto fill = static_cast<Byte>(static_cast<Cardinal>(Random(2147483647)) ^ GetEngineTickCount());
    std::memset(buffer, fill, PageSize);
  }
  std::memcpy(buffer, "ZDSP", 4);
  PutInt32(buffer + PageHeaderNextPageNoOffset, -1);
  PutInt32(buffer + PageHeaderObjectIDOffset, -1);
  PutWord(buffer + PageHeaderPageTypeOffset, PageTypeIDEmpty);
}

bool TZDRDiskPageManager::IsClearPage(const TZDRPage& Page) const noexcept {
  if (Page.StateType == FreeSpaceMapStateType || Page.StateType == TableLockFileStateType) return true;
  if (!Page.Buffer) return false;
  const Word type = GetWord(Page.Buffer + PageHeaderPageTypeOffset);
  return type == PageTypeIDActiveSessionList || type == PageTypeIDTableLocks;
}

void TZDRDiskPageManager::ReadPage(TZDRPage* Page) {
  if (!Page) throw EZDRException(11868, SNilPointer);
  TZDRSyncAccess io(*PageIOLock, true);
  // A clear file's read fills the whole buffer; an encrypted one looks at the
  // buffer's page type first, so it gets the default header.
  if (!Page->Buffer) {
    if (IsEncrypted())
      Page->AllocBuffer();
    else
      Page->AllocBufferForRead();
  }
  const Int64 offset = GetPageOffset(Page->PageNo);
  if (!IsEncrypted()) {
    if (!ReadPageFromRun(*Page, offset)) ReadFileRange(Page->Buffer, 10466, offset, PageSize);
    return;
  }
  if (IsClearPage(*Page)) {
    ReadFileRange(Page->Buffer, 10466, offset, PageSize);
    return;
  }
  TTransferBuffer image(PageSize);
  ReadFileRange(image.Data(), 10716, offset, PageSize);
  // A page that is kept clear in the file but reached here with a fresh
  // buffer shows itself by its clear header; deciphering it would ruin it.
  const Word type = GetWord(image.Data() + PageHeaderPageTypeOffset);
  const bool storedClear = std::memcmp(image.Data(), "ZDSP", 4) == 0 &&
                           (type == PageTypeIDActiveSessionList || type == PageTypeIDTableLocks);
  if (!storedClear) DecryptBuffer(CryptoInfo, image.Data(), PageSize);
  std::memcpy(Page->Buffer, image.Data(), PageSize);
}

bool TZDRDiskPageManager::ReadPageFromRun(TZDRPage& Page, Int64 Offset) {
  // A step of a few pages forward continues a scan (the pages between are
  // mostly cached already); a few such steps in a row start a run.
  constexpr Integer MaxStep = 16;
  constexpr Integer ForwardReadsBeforeRun = 2;
  constexpr Integer MaxRunWait = 64;
  constexpr Integer RunBytes = 64 * 1024;
  // Long enough for a scan to use its run, far too short for a wait on
  // another process to see the file stand still.
  constexpr Cardinal RunMaxAge = 50;
  const Integer pageNo = Page.PageNo;
  const Integer size = PageSize;
  if (FRunCount > 0 && pageNo >= FRunNext && pageNo < FRunFirst + FRunCount &&
      DatabaseFile->AccessCount() == FRunAccess && TickDifference(RunClock(), FRunTick) <= RunMaxAge &&
      !HeldOverlaps(Offset, size)) {
    Byte*& block = FRunBlocks[size_t(pageNo - FRunFirst)];
    if (Page.OwnsPageSizedBuffer())
      block = Page.ExchangePageSizedBuffer(block);
    else
      std::memcpy(Page.Buffer, block, size_t(size));
    FRunNext = pageNo + 1;
    FRunLastPageNo = pageNo;
    ++FRunServedOfRun;
    FRunPagesServed.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  // Whatever is left of a run is of no use once a page outside it is read.
  // A walk that skips most pages of its runs (rows read in an index's
  // order, say) would copy many pages for each one it reads: a run the
  // walk left having taken less than a quarter of the pages it passed
  // makes the next run wait for twice as many forward reads, a run well
  // used sets the wait back. A run that another access ended says nothing
  // of the walk.
  if (FRunServedOfRun >= 0) {
    if (DatabaseFile->AccessCount() == FRunAccess) {
      const Integer passed = pageNo >= FRunFirst + FRunCount ? FRunCount : FRunNext - FRunFirst;
      if (FRunServedOfRun * 4 < std::max<Integer>(passed, 1)) {
        FRunWait = std::min<Integer>(FRunWait * 2, MaxRunWait);
        FRunForwardReads = 0;
      } else {
        FRunWait = ForwardReadsBeforeRun;
      }
    }
    FRunServedOfRun = -1;
  }
  FRunCount = 0;
  const Integer last = FRunLastPageNo;
  FRunLastPageNo = pageNo;
  if (last >= 0 && pageNo > last && pageNo - last <= MaxStep)
    ++FRunForwardReads;
  else
    FRunForwardReads = 0;
  if (FRunForwardReads < std::max(FRunWait, ForwardReadsBeforeRun) || size <= 0) return false;
  // The page asked for and the pages after it.
  const Integer more = std::max<Integer>(1, RunBytes / size - 1);
  // Held bytes are laid over the file's by ReadFileRange alone.
  if (HeldOverlaps(Offset, Int64(more + 1) * size)) return false;
  if (FRunBlockSize != size) FreeRunBlocks();
  FRunBlocks.reserve(size_t(more));
  FRunBlockSize = size;
  while (FRunBlocks.size() < size_t(more))
    FRunBlocks.push_back(static_cast<Byte*>(ZDRMemoryManager()->GetPageMem(size)));
  std::vector<TFileReadSegment> segments(size_t(more) + 1);
  segments[0] = {Page.Buffer, Cardinal(size)};
  for (Integer k = 0; k < more; ++k) segments[size_t(k) + 1] = {FRunBlocks[size_t(k)], Cardinal(size)};
  const Cardinal before = DatabaseFile->AccessCount();
  const Integer got = DatabaseFile->ReadSegmentsUpTo(segments.data(), more + 1, 10466, Offset);
  // Short of the page itself (or no read access): the plain read reports
  // what it reports.
  if (got < size) return false;
  // Another access during the read may have told someone of a newer commit
  // than the run shows; the page asked for is as good as a read of its own.
  if (got / size > 1 && DatabaseFile->AccessCount() == before) {
    FRunFirst = pageNo + 1;
    FRunCount = got / size - 1;
    FRunNext = pageNo + 1;
    FRunAccess = before;
    FRunTick = RunClock();
    FRunServedOfRun = 0;
    FRunsRead.fetch_add(1, std::memory_order_relaxed);
  }
  return true;
}

bool TZDRDiskPageManager::LendPage(Integer PageNo, TLentPage& Lent) {
  Lent = TLentPage();
  if (IsEncrypted() || PageNo < 0 || PageSize == 0 || !DatabaseFile->IsOpen()) return false;
  const Int64 offset = GetPageOffset(PageNo);
  if (HeldOverlaps(offset, PageSize)) return false;
  TZDRFileWindows::TLoan loan;
  if (!Windows->Lend(DatabaseFile->Handle(), offset, PageSize, loan)) return false;
  Lent.Buffer = loan.Data;
  Lent.Loan = loan.Window;
  FPagesLent.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool TZDRDiskPageManager::ReturnLentPage(TLentPage& Lent) noexcept {
  TZDRFileWindows::TLoan loan{Lent.Buffer, Lent.Loan};
  Lent = TLentPage();
  return Windows->Return(loan);
}

void TZDRDiskPageManager::FreeRunBlocks() noexcept {
  FRunCount = 0;
  for (Byte* block : FRunBlocks) {
    if (!block) continue;
    if (EngineEncryptionUsed()) std::memset(block, 0, size_t(FRunBlockSize));
    try {
      void* p = block;
      ZDRMemoryManager()->FreeMem(p);
    } catch (const std::exception& e) {
      ReportPageFault(AnsiString("A block of a page run could not be released: ") + e.what());
    }
  }
  FRunBlocks.clear();
  FRunBlockSize = 0;
}

void TZDRDiskPageManager::ReadAhead(Integer FirstPageNo, Integer Count) noexcept {
  try {
    // No look at the page count: that takes the free-space lock, and the
    // caller may hold cache locks. A range past the end reads nothing.
    if (!DatabaseFile || !DatabaseFile->IsOpen() || FirstPageNo < 0 || Count <= 0) return;
    const Int64 from = GetPageOffset(FirstPageNo);
    // A hint: a refusal only leaves the reads as they were.
    ::ReadAheadFile(DatabaseFile->Handle(), from, Int64(Count) * PageSize);
  } catch (...) {
  }
}

void TZDRDiskPageManager::WritePage(TZDRPage* Page) {
  if (!Page) throw EZDRException(12290, SNilPointer);
  if (Page->IsHeaderCorrupted()) RaiseCorruptedPageHeader(12291, *Page);
  // A page this process holds as pending is referred to by nothing durable
  // yet: what it held before matters to no recovery after a crash, so its
  // old image is kept in memory only, for a unit that fails, and never
  // journaled (a new page of a transaction reaches the disk once, not twice).
  const bool durable = !IsPendingPage(Page->PageNo);
  const bool hold = HoldsWrite(*Page);
  TZDRSyncAccess io(*PageIOLock, true);
  const Int64 offset = GetPageOffset(Page->PageNo);
  if (!IsEncrypted() || IsClearPage(*Page)) {
    JournaledWrite(
        offset, PageSize, [&] { DatabaseFile->WriteBuffer(Page->Buffer, 10469, true, offset, PageSize); }, durable,
        Page->Buffer, hold);
    return;
  }
  TTransferBuffer image(PageSize);
  std::memcpy(image.Data(), Page->Buffer, PageSize);
  EncryptBuffer(CryptoInfo, image.Data(), PageSize);
  JournaledWrite(
      offset, PageSize, [&] { DatabaseFile->WriteBuffer(image.Data(), 10715, true, offset, PageSize); }, durable,
      static_cast<const Byte*>(image.Data()), hold);
}

void TZDRDiskPageManager::WritePages(TZDRPage* const* Pages, Integer Count) {
  for (Integer i = 0; i < Count;) {
    const Integer run = Pages[i] != nullptr ? AdjacentRun(Pages + i, Count - i) : 1;
    if (run == 1)
      SafeWritePage(Pages[i]);
    else
      WriteAdjacentPages(Pages + i, run);
    i += run;
  }
}

void TZDRDiskPageManager::WriteAdjacentPages(TZDRPage* const* Pages, Integer Count) {
  for (Integer k = 0; k < Count; ++k) {
    if (!Pages[k]->Buffer) throw EZDRException(11871, SNilPointer);
    if (Pages[k]->IsHeaderCorrupted()) RaiseCorruptedPageHeader(12291, *Pages[k]);
  }
  TZDRSyncAccess io(*PageIOLock, true);
  const Int64 offset = GetPageOffset(Pages[0]->PageNo);
  // Pages stored enciphered go out of copies, the others as they lie.
  std::vector<TFileSegment> segments(static_cast<size_t>(Count));
  std::vector<std::unique_ptr<TTransferBuffer>> images;
  for (Integer k = 0; k < Count; ++k) {
    const TZDRPage& page = *Pages[k];
    segments[static_cast<size_t>(k)] = {page.Buffer, PageSize};
    if (!IsEncrypted() || IsClearPage(page)) continue;
    images.push_back(std::make_unique<TTransferBuffer>(PageSize));
    std::memcpy(images.back()->Data(), page.Buffer, PageSize);
    EncryptBuffer(CryptoInfo, images.back()->Data(), PageSize);
    segments[static_cast<size_t>(k)].Data = images.back()->Data();
  }
  const Integer code = images.empty() ? 10469 : 10715;
  const auto write = [&] { DatabaseFile->WriteSegments(segments.data(), Count, code, true, offset); };
  if (!Journaled()) {
    write();
    return;
  }
  // As WritePage: the old images of pending pages are kept in memory only.
  TZDRAtomicWrite unit(*this);
  bool hold = true;
  for (Integer k = 0; k < Count && hold; ++k) hold = HoldsWrite(*Pages[k]);
  bool pending = true;
  for (Integer k = 0; k < Count && pending; ++k) pending = IsPendingPage(Pages[k]->PageNo);
  const bool volatileOnly = WritesAtOnce(offset, Int64(Count) * PageSize, !pending);
  if (!hold || volatileOnly) WriteHeldOverlapping(offset, Int64(Count) * PageSize);
  // Each page's old bytes are compared with the very bytes written (the
  // enciphered copy for a page stored enciphered).
  std::vector<const Byte*> written(static_cast<size_t>(Count));
  for (Integer k = 0; k < Count; ++k)
    written[static_cast<size_t>(k)] = static_cast<const Byte*>(segments[static_cast<size_t>(k)].Data);
  for (Integer k = 0; k < Count;) {
    const bool durable = !IsPendingPage(Pages[k]->PageNo);
    Integer n = 1;
    while (k + n < Count && IsPendingPage(Pages[k + n]->PageNo) != durable) ++n;
    Journal->Protect(GetPageOffset(Pages[k]->PageNo), Int64(n) * PageSize, durable, written.data() + k, PageSize);
    k += n;
  }
  if (volatileOnly) {
    Journal->BeforeVolatileWrite();
    write();
    WrittenAtOnce.fetch_add(Int64(Count) * PageSize, std::memory_order_relaxed);
  } else if (hold) {
    for (Integer k = 0; k < Count; ++k) HoldWrite(offset + Int64(k) * PageSize, written[size_t(k)], PageSize);
  } else {
    Journal->BeforeWrite();
    write();
  }
  unit.Commit();
}

// ---- partial pages -------------------------------------------------------------

void TZDRDiskPageManager::ReadPageData(void* Buffer, Integer PageNo, bool ClearText, Integer Count,
                                       Integer Offset) {
  if (Count < 0 || Offset < 0 || Int64(Offset) + Count > PageSize)
    throw EZDRException::CreateFmt(10476, "Error - invalid page offset = %d, page size = %d", Offset + Count,
                                   Integer(PageSize));
  const Int64 position = GetPageOffset(PageNo) + Offset;
  if (ClearText || !IsEncrypted()) {
    ReadFileRange(Buffer, 10474, position, Count);
    return;
  }
  ReadFileRange(Buffer, 10724, position, Count);
  DecryptBuffer(CryptoInfo, Buffer, Count);
}

void TZDRDiskPageManager::WritePageData(const void* Buffer, Integer PageNo, bool ClearText, Integer Count,
                                        Integer Offset, bool Hold) {
  if (Count < 0 || Offset < 0 || Int64(Offset) + Count > PageSize)
    throw EZDRException::CreateFmt(10477, "Error - invalid page offset = %d, page size = %d", Offset + Count,
                                   Integer(PageSize));
  const Int64 position = GetPageOffset(PageNo) + Offset;
  if (ClearText || !IsEncrypted()) {
    WriteFileBuffer(Buffer, 10475, position, Count, Hold);
    return;
  }
  TTransferBuffer image(Count);
  std::memcpy(image.Data(), Buffer, static_cast<size_t>(Count));
  EncryptBuffer(CryptoInfo, image.Data(), Count);
  WriteFileBuffer(image.Data(), 10725, position, Count, Hold);
}

// ---- inter-process locks ---------------------------------------------------------

Integer TZDRDiskPageManager::GetLockTimeout() const {
  const Integer timeout = GetRetryTimeout(LockParams);
  return timeout < MinimumPageTimeout ? MinimumPageTimeout : timeout;
}

bool TZDRDiskPageManager::LockByteWithTimeout(Int64 Position) {
  const auto timeout = static_cast<Cardinal>(GetLockTimeout());
  const Cardinal start = GetEngineTickCount();
  for (;;) {
    if (DatabaseFile->LockByte(1, Position)) return true;
    if (TickDifference(GetEngineTickCount(), start) > timeout) return false;
  }
}

bool TZDRDiskPageManager::LockInterProcess(Int64 Position, TZDRReadWriteThreadSync* Sync, bool Write) {
  if (Exclusive) {
    if (Sync) TZDRReadWriteThreadSync::BeginAccess(*Sync, Write);
    return true;
  }
  if (!LockByteWithTimeout(Position)) return false;
  TZDRScopeExit unlock([this, Position]() noexcept { DatabaseFile->UnlockByte(1, Position); });
  if (Sync) TZDRReadWriteThreadSync::BeginAccess(*Sync, Write);
  unlock.Dismiss();
  return true;
}

bool TZDRDiskPageManager::UnlockInterProcess(Int64 Position, TZDRReadWriteThreadSync* Sync) {
  const bool unlocked = Exclusive ? true : DatabaseFile->UnlockByte(1, Position);
  if (Sync) Sync->Unlock();
  return unlocked;
}

bool TZDRDiskPageManager::LockFreeSpaceManager(bool Write) {
  if (!LockInterProcess(LockBytesOffset, FreeSpaceLock.get(), Write)) return false;
  if (Exclusive || !FreeSpaceManager) return true;
  TZDRScopeExit unlock([this]() noexcept { UnlockInterProcess(LockBytesOffset, FreeSpaceLock.get()); });
  Byte area[ZDRArea1Size];
  ReadFreeSpaceArea(area);
  FreeSpaceManager->LoadCounters(area);
  unlock.Dismiss();
  return true;
}

bool TZDRDiskPageManager::UnlockFreeSpaceManager() {
  return UnlockInterProcess(LockBytesOffset, FreeSpaceLock.get());
}

bool TZDRDiskPageManager::LockTables(bool Write) {
  return LockInterProcess(LockBytesOffset + 1, TablesLock.get(), Write);
}
bool TZDRDiskPageManager::UnlockTables() { return UnlockInterProcess(LockBytesOffset + 1, TablesLock.get()); }
bool TZDRDiskPageManager::LockStoredFunctions() { return LockInterProcess(LockBytesOffset + 2, nullptr, true); }
bool TZDRDiskPageManager::UnlockStoredFunctions() { return UnlockInterProcess(LockBytesOffset + 2, nullptr); }

bool TZDRDiskPageManager::LockPageByte(Integer PageNo, Integer Offset) {
  return DatabaseFile->LockByte(1, GetPageOffset(PageNo) + Offset);
}
bool TZDRDiskPageManager::UnlockPageByte(Integer PageNo, Integer Offset) {
  return DatabaseFile->UnlockByte(1, GetPageOffset(PageNo) + Offset);
}
bool TZDRDiskPageManager::IsPageByteLocked(Integer PageNo, Integer Offset) {
  return DatabaseFile->IsByteLocked(GetPageOffset(PageNo) + Offset);
}

void SetPendingHoldBytesForTesting(Int64 Bytes) noexcept { PendingHoldBytesForTesting.store(Bytes); }
