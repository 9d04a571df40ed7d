#include "engine/foundations/MemoryManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundations/ByteCodec.h"
#include "engine/foundations/EngineSettings.h"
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
  std::memset(block, 0, FrontBytes + SizeOffset);
  PutCardinal(data + SizeOffset, static_cast<Cardinal>(Size));
  data[MethodOffset] = method;
  PutCardinal(data + HeadOffset, HeadMark);
  PutCardinal(data + Size, TailMark);
  FAllocatedBytes.fetch_add(Size, std::memory_order_relaxed);
  return data;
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
    // Never below 0, in one atomic step: the count is the caches' reading
    // of memory in use, taken on other threads without a lock.
    Int64 inUse = FAllocatedBytes.load(std::memory_order_relaxed);
    while (!FAllocatedBytes.compare_exchange_weak(inUse, inUse > size ? inUse - size : 0, std::memory_order_relaxed)) {
    }
    SystemFree(method, data - FrontBytes);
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
