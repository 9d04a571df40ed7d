#include "engine/foundations/MemoryManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ShortLock.h"
#include "engine/foundations/ZDRException.h"
#include "platform/win/Errors.h"
#include "platform/win/Kernel.h"

namespace {

// Bytes in front of the data: pad, Size, Method, HeadMark. The pad keeps the
// data on the 16-byte boundary the system allocator gives the block.
constexpr Int64 FrontBytes = 16;
static_assert(alignof(std::max_align_t) >= 16, "the system allocators align less than the pad assumes");
constexpr Int64 TailBytes = 4;
constexpr Int64 SizeOffset = -9;
constexpr Int64 MethodOffset = -5;
constexpr Int64 HeadOffset = -4;
// In the pad: the page pool of a block carved from a page region (its
// number, 1 and up; 0 for a block of the system's heaps) and the region.
constexpr Int64 PoolOffset = -16;
constexpr Int64 RegionOffset = -15;
// The frame the method choice counts: Size, Method and both marks.
constexpr Int64 FrameBytes = 13;

Byte ChooseMethod(Int64 total) {
  if (total <= 726) return TZDRMemoryManager::MethodHeap;
  if (total <= 64500) return TZDRMemoryManager::MethodGlobalHeap;
  if (total <= 1048576) return TZDRMemoryManager::MethodHeap;
  return TZDRMemoryManager::MethodGlobalHeap;
}

// Both give blocks on 16-byte boundaries. A refusal raises with the system's
// reason.
void* SystemAlloc(Byte method, Int64 bytes) {
  void* block = nullptr;
  if (method == TZDRMemoryManager::MethodGlobalHeap) {
    block = GlobalAlloc(GMEM_FIXED, static_cast<NativeUInt>(bytes));
    if (!block)
      throw EZDRException::CreateFmt(30015, "GetMem error: %s", SysErrorMessage(GetLastError()));
  } else {
    block = std::malloc(static_cast<size_t>(bytes));
    if (!block) throw EZDRException::CreateFmt(30015, "GetMem error: %s", "Out of memory");
  }
  return block;
}

void SystemFree(Byte method, void* block) {
  if (method == TZDRMemoryManager::MethodGlobalHeap)
    GlobalFree(block);
  else
    std::free(block);
}

const Byte* DataOf(const void* p) { return static_cast<const Byte*>(p); }

// A pointer is a block of this manager when the head mark precedes it and
// the method byte is one the manager writes; a block with a damaged method
// could not be released safely.
bool IsBlock(const void* p) {
  const Byte* d = DataOf(p);
  if (GetCardinal(d + HeadOffset) != TZDRMemoryManager::HeadMark) return false;
  const Byte method = d[MethodOffset];
  return method == TZDRMemoryManager::MethodHeap || method == TZDRMemoryManager::MethodGlobalHeap;
}

Int64 RecordedSize(const void* p) { return GetCardinal(DataOf(p) + SizeOffset); }

// Writes the frame around Data's Size bytes; the pad carries the page pool
// of the block (0 for the system's heaps) and its region there.
void WriteFrame(Byte* Data, Int64 Size, Byte Method, Byte Pool, Cardinal Region) {
  std::memset(Data - FrontBytes, 0, FrontBytes + SizeOffset);
  Data[PoolOffset] = Pool;
  PutCardinal(Data + RegionOffset, Region);
  PutCardinal(Data + SizeOffset, static_cast<Cardinal>(Size));
  Data[MethodOffset] = Method;
  PutCardinal(Data + HeadOffset, TZDRMemoryManager::HeadMark);
  PutCardinal(Data + Size, TZDRMemoryManager::TailMark);
}

// ---- page blocks --------------------------------------------------------

// The regions of one block size. Each region of 2 MB is cut into slots of
// one framed block each, handed out from its start the first time
// (so memory nobody asked for yet is never touched) and from the region's
// list of released slots after that. A region whose last block goes back
// returns to the system unless it is one of the few empty ones kept for the
// next pages, so that a cache trimmed or closed gives its memory back as
// the system's heaps would.
class TPageBlockPool {
public:
  explicit TPageBlockPool(Int64 Size)
      : Size(Size),
        SlotBytes((FrontBytes + Size + TailBytes + 15) / 16 * 16),
        Slots(static_cast<Integer>(static_cast<Int64>(RegionBytes()) / SlotBytes)) {}

  static constexpr NativeUInt RegionBytes() noexcept { return NativeUInt(2) << 20; }

  // A free slot's data and its region's number; nullptr when the system
  // gives no region.
  Byte* Take(Cardinal& Region) noexcept {
    std::unique_lock<TZDRShortLock> guard(FLock);
    if (FWithRoom < 0) {
      // A pool that needs a third region is filling a cache (a scan, a run
      // of look-ups): its new regions are made present in one call, which
      // costs much less than a fault at every block's first touch. The
      // first two stay untouched until used, so that a small database does
      // not hold memory it never asked for.
      const bool filling = FRegions.size() - FUnusedEntries.size() >= PrefaultFromRegions;
      guard.unlock();
      void* base = VirtualAlloc(nullptr, RegionBytes(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
      if (!base) return nullptr;
      if (filling) PrefaultMemory(base, RegionBytes());
      guard.lock();
      Integer index = -1;
      try {
        if (!FUnusedEntries.empty()) {
          index = FUnusedEntries.back();
          FUnusedEntries.pop_back();
        } else {
          FRegions.emplace_back();
          index = static_cast<Integer>(FRegions.size()) - 1;
        }
      } catch (...) {
        guard.unlock();
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
      }
      FRegions[static_cast<size_t>(index)] = TRegion();
      FRegions[static_cast<size_t>(index)].Base = static_cast<Byte*>(base);
      ++FEmptyKept;
      Link(index);
      RegionCount.fetch_add(1, std::memory_order_relaxed);
    }
    const Integer index = FWithRoom;
    TRegion& region = FRegions[static_cast<size_t>(index)];
    Byte* data;
    if (region.FreeList) {
      data = region.FreeList;
      UnpoisonMemory(data, static_cast<NativeUInt>(SlotBytes - FrontBytes));
      std::memcpy(&region.FreeList, data, sizeof(Byte*));
    } else {
      data = region.Base + Int64(region.Carved) * SlotBytes + FrontBytes;
      ++region.Carved;
    }
    if (region.Used++ == 0) --FEmptyKept;
    if (region.Used == Slots) Unlink(index);
    BlocksInUse.fetch_add(1, std::memory_order_relaxed);
    Region = static_cast<Cardinal>(index);
    return data;
  }

  // Takes back the block at Data of region Region; false, and nothing done,
  // when Data is no block this pool handed out there. The head mark goes
  // with it, so that a second release is refused as no block at all.
  bool Give(Byte* Data, Cardinal Region) noexcept {
    void* release = nullptr;
    {
      std::lock_guard<TZDRShortLock> guard(FLock);
      if (Region >= FRegions.size()) return false;
      const Integer index = static_cast<Integer>(Region);
      TRegion& region = FRegions[Region];
      if (!region.Base || region.Used <= 0) return false;
      const Int64 offset = (Data - FrontBytes) - region.Base;
      if (offset < 0 || offset % SlotBytes != 0 || offset / SlotBytes >= region.Carved) return false;
      PutCardinal(Data + HeadOffset, 0);
      std::memcpy(Data, &region.FreeList, sizeof(Byte*));
      // The frame stays readable, so that a second release is refused as
      // no block rather than reported as a touch of released bytes.
      PoisonMemory(Data, static_cast<NativeUInt>(SlotBytes - FrontBytes));
      region.FreeList = Data;
      if (region.Used-- == Slots) Link(index);
      BlocksInUse.fetch_sub(1, std::memory_order_relaxed);
      if (region.Used == 0) {
        if (FEmptyKept < KeptEmptyRegions) {
          ++FEmptyKept;
        } else {
          Unlink(index);
          release = region.Base;
          region = TRegion();
          // Never fails: the entries it holds are at most the regions'.
          try {
            FUnusedEntries.push_back(index);
          } catch (...) {
          }
          RegionCount.fetch_sub(1, std::memory_order_relaxed);
        }
      }
    }
    if (release) {
      // The system may hand the addresses out again for anything.
      UnpoisonMemory(release, RegionBytes());
      VirtualFree(release, 0, MEM_RELEASE);
    }
    return true;
  }

  const Int64 Size;
  const Int64 SlotBytes;
  const Integer Slots;

  static inline std::atomic<Integer> RegionCount{0};
  static inline std::atomic<Int64> BlocksInUse{0};

private:
  // Empty regions a pool keeps rather than gives back.
  static constexpr Integer KeptEmptyRegions = 2;
  // Regions in use from which a new one is made present at once.
  static constexpr size_t PrefaultFromRegions = 2;

  struct TRegion {
    Byte* Base = nullptr;      // nullptr: an unused entry
    Byte* FreeList = nullptr;  // released slots' data, linked through their first bytes
    Integer Carved = 0;        // slots handed out from the start so far
    Integer Used = 0;
    Integer Prev = -1;  // the list of regions with room
    Integer Next = -1;
  };

  void Link(Integer Index) noexcept {
    TRegion& region = FRegions[static_cast<size_t>(Index)];
    region.Prev = -1;
    region.Next = FWithRoom;
    if (FWithRoom >= 0) FRegions[static_cast<size_t>(FWithRoom)].Prev = Index;
    FWithRoom = Index;
  }
  void Unlink(Integer Index) noexcept {
    TRegion& region = FRegions[static_cast<size_t>(Index)];
    if (region.Prev >= 0)
      FRegions[static_cast<size_t>(region.Prev)].Next = region.Next;
    else
      FWithRoom = region.Next;
    if (region.Next >= 0) FRegions[static_cast<size_t>(region.Next)].Prev = region.Prev;
    region.Prev = region.Next = -1;
  }

  TZDRShortLock FLock;
  std::vector<TRegion> FRegions;       // FLock; entries never move out of their place
  std::vector<Integer> FUnusedEntries;  // FLock
  Integer FWithRoom = -1;               // FLock
  Integer FEmptyKept = 0;               // FLock
};

// The pools live as long as the process, as the system's heaps do: a block
// may be released after the last manager has gone and a new one started.
constexpr Integer PagePoolCount = 16;
constexpr Int64 MinPageBlock = 64;
constexpr Int64 MaxPageBlock = 65536;
std::atomic<TPageBlockPool*> PagePools[PagePoolCount];
std::mutex PagePoolsLock;

// The pool for blocks of Size and its number, nullptr once every pool
// serves another size.
TPageBlockPool* PagePoolFor(Int64 Size, Byte& Number) noexcept {
  for (Integer i = 0; i < PagePoolCount; ++i) {
    TPageBlockPool* pool = PagePools[i].load(std::memory_order_acquire);
    if (!pool) {
      std::lock_guard<std::mutex> guard(PagePoolsLock);
      pool = PagePools[i].load(std::memory_order_acquire);
      if (!pool) {
        pool = new (std::nothrow) TPageBlockPool(Size);
        if (!pool) return nullptr;
        PagePools[i].store(pool, std::memory_order_release);
      }
    }
    if (pool->Size == Size) {
      Number = static_cast<Byte>(i + 1);
      return pool;
    }
  }
  return nullptr;
}

TPageBlockPool* PagePoolNumbered(Byte Number) noexcept {
  return Number >= 1 && Number <= PagePoolCount ? PagePools[Number - 1].load(std::memory_order_acquire) : nullptr;
}

std::atomic<TZDRMemoryManager*> Instance{nullptr};
Cardinal StartCount = 0;

}  // namespace

TZDRMemoryManager::TZDRMemoryManager() = default;

TZDRMemoryManager::~TZDRMemoryManager() = default;

void* TZDRMemoryManager::GetMem(Int64 Size) {
  if (Size == 0) throw EZDRException(30286, "Cannot alocate 0 bytes");
  if (Size < 0 || Size > std::numeric_limits<Cardinal>::max())
    throw EZDRException::CreateFmt(
        30015, "GetMem error: %s",
        AnsiString("Block size " + std::to_string(Size) + " is out of range"));
  const Byte method = ChooseMethod(Size + FrameBytes);
  void* block = SystemAlloc(method, Size + FrontBytes + TailBytes);
  Byte* data = static_cast<Byte*>(block) + FrontBytes;
  WriteFrame(data, Size, method, 0, 0);
  FAllocatedBytes.fetch_add(Size, std::memory_order_relaxed);
  return data;
}

void* TZDRMemoryManager::GetPageMem(Int64 Size) {
  if (Size < MinPageBlock || Size > MaxPageBlock) return GetMem(Size);
  Byte number = 0;
  TPageBlockPool* pool = PagePoolFor(Size, number);
  Cardinal region = 0;
  Byte* data = pool ? pool->Take(region) : nullptr;
  if (!data) return GetMem(Size);
  WriteFrame(data, Size, ChooseMethod(Size + FrameBytes), number, region);
  FAllocatedBytes.fetch_add(Size, std::memory_order_relaxed);
  return data;
}

void* TZDRMemoryManager::AllocPageMem(Int64 Size) {
  void* p = GetPageMem(Size);
  std::memset(p, 0, static_cast<size_t>(Size));
  return p;
}

void* TZDRMemoryManager::GetObjectMem(Int64 Size) {
  Byte number = 0;
  TPageBlockPool* pool = Size >= MinPageBlock && Size <= MaxPageBlock ? PagePoolFor(Size, number) : nullptr;
  Cardinal region = 0;
  Byte* data = pool ? pool->Take(region) : nullptr;
  if (!data) {
    // The frame in front of the object all the same, with no pool named.
    void* block = std::malloc(static_cast<size_t>(Size + FrontBytes + TailBytes));
    if (!block) throw std::bad_alloc();
    data = static_cast<Byte*>(block) + FrontBytes;
    number = 0;
  }
  WriteFrame(data, Size, MethodObject, number, region);
  return data;
}

void TZDRMemoryManager::FreeObjectMem(void* P) noexcept {
  if (!P) return;
  Byte* data = static_cast<Byte*>(P);
  const Byte number = data[PoolOffset];
  if (number == 0) {
    std::free(data - FrontBytes);
    return;
  }
  TPageBlockPool* pool = PagePoolNumbered(number);
  // Only the memory GetObjectMem gave comes here; a pool that does not
  // know it is left alone rather than handed to the system's heap.
  if (pool) pool->Give(data, GetCardinal(data + RegionOffset));
}

Integer TZDRMemoryManager::PageRegionCount() noexcept {
  return TPageBlockPool::RegionCount.load(std::memory_order_relaxed);
}

Int64 TZDRMemoryManager::PageBlocksInUse() noexcept {
  return TPageBlockPool::BlocksInUse.load(std::memory_order_relaxed);
}

void* TZDRMemoryManager::AllocMem(Int64 Size) {
  void* p = GetMem(Size);
  std::memset(p, 0, static_cast<size_t>(Size));
  return p;
}

void TZDRMemoryManager::FreeMem(void*& P) {
  try {
    if (!IsBlock(P)) throw EZDRException(30001, "Invalid pointer");
    Byte* data = static_cast<Byte*>(P);
    const Int64 size = RecordedSize(P);
    const bool overrun = GetCardinal(data + size) != TailMark;
    const Byte method = data[MethodOffset];
    const Byte poolNumber = data[PoolOffset];
    if (poolNumber != 0) {
      // Refused before anything is counted: no block of the pool named.
      TPageBlockPool* pool = PagePoolNumbered(poolNumber);
      if (!pool || pool->Size != size || !pool->Give(data, GetCardinal(data + RegionOffset)))
        throw EZDRException(30001, "Invalid pointer");
    }
    // Never below 0, in one atomic step: the count is the caches' reading
    // of memory in use, taken on other threads without a lock.
    Int64 inUse = FAllocatedBytes.load(std::memory_order_relaxed);
    while (!FAllocatedBytes.compare_exchange_weak(inUse, inUse > size ? inUse - size : 0, std::memory_order_relaxed)) {
    }
    if (poolNumber == 0) SystemFree(method, data - FrontBytes);
    P = nullptr;
    if (overrun) throw EZDRException(30137, "Memory overrun detected");
  } catch (const EZDRException&) {
    throw;
  } catch (const std::exception& e) {
    throw EZDRException::CreateFmt(30138, "FreeAndNillMem error: %s", e.what());
  }
}

void TZDRMemoryManager::ReallocMem(void*& P, bool ZeroFill, Int64 NewSize) {
  try {
    if (!IsBlock(P)) throw EZDRException(30002, "Invalid pointer");
    const Int64 oldSize = RecordedSize(P);
    void* q = GetMem(NewSize);
    std::memcpy(q, P, static_cast<size_t>(std::min(oldSize, NewSize)));
    if (ZeroFill && NewSize > oldSize)
      std::memset(static_cast<Byte*>(q) + oldSize, 0, static_cast<size_t>(NewSize - oldSize));
    try {
      FreeMem(P);
    } catch (...) {
      // The old block is gone and P is nullptr; the copy must not leak.
      FreeMem(q);
      throw;
    }
    P = q;
  } catch (const std::exception& e) {
    throw EZDRException::CreateFmt(30014, "ReallocMem error: %s", e.what());
  }
}

Int64 TZDRMemoryManager::GetBlockSize(const void* P) const {
  if (!P) return 0;
  if (!IsBlock(P)) throw EZDRException(30005, "Invalid pointer");
  return RecordedSize(P);
}

// The full figure, also above 4 GB; the page count drawn from it at start is
// capped to its 32-bit setting instead.
Int64 TZDRMemoryManager::GetAvailableMemory() {
  TMemoryStatusEx status;
  if (!GlobalMemoryStatusEx(status)) return 0;
  return static_cast<Int64>(std::min<UInt64>(status.ullAvailPhys, std::numeric_limits<Int64>::max()));
}

TZDRMemoryManager* ZDRMemoryManager() noexcept { return Instance.load(std::memory_order_acquire); }

void StartMemoryManager() {
  if (StartCount == 0) {
    Instance.store(new TZDRMemoryManager(), std::memory_order_release);
    // A system that reports no figure keeps the stored default rather than
    // sending every temporary page to disk.
    const Int64 pages = TZDRMemoryManager::GetAvailableMemory() / 10 / 4096;
    if (pages > 0)
      TemporaryPagesInMemory = static_cast<Integer>(
          std::min<Int64>(pages, std::numeric_limits<Integer>::max()));
  }
  ++StartCount;
}

void StopMemoryManager() {
  StartCount = StartCount < 2 ? 0 : StartCount - 1;
  if (StartCount == 0) delete Instance.exchange(nullptr, std::memory_order_acq_rel);
}

Int64 GetGrowDelta(Int64 CurrentSize) {
  if (CurrentSize <= 10240) return 1024;
  if (CurrentSize <= 102400) return 10240;
  if (CurrentSize <= 1048576) return 102400;
  if (CurrentSize <= 10485760) return 1048576;
  if (CurrentSize <= 104857600) return 2097152;
  if (CurrentSize <= 1073741824) return 10485760;
  return 104857600;
}

void MoveMemory(const void* Source, void* Dest, Integer Count) {
  if (Count > 0) std::memmove(Dest, Source, static_cast<size_t>(Count));
}
