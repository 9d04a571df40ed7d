// The engine's one allocator.
//
// Every engine buffer is framed so that a stray pointer or a write past the
// end shows when the block is released, and the bytes in use are counted so
// that the page caches can decide when to trim. Blocks start on 16-byte
// boundaries; the frame around the caller's bytes is
//   [pad 7][Size 4][Method 1][HeadMark 4] Data [TailMark 4]
// with the head mark in the 4 bytes right before the data and the tail mark
// right after the last data byte, all little-endian.
//
// Each engine unit takes a reference when it starts (StartMemoryManager, or a
// TZDRMemoryManagerReference object defined before the unit's other statics)
// and releases it when it ends; the instance lives while any is held.
#pragma once

#include <atomic>
#include <memory>

#include "platform/rtl/Types.h"

class TZDRMemoryManager {
public:
  static constexpr Cardinal HeadMark = 0xACCACCAC;
  static constexpr Cardinal TailMark = 0xACCEACCE;
  // The Method byte of a block.
  static constexpr Byte MethodHeap = 0;
  static constexpr Byte MethodGlobalHeap = 2;
  // The Method byte of GetObjectMem's memory, which is no block.
  static constexpr Byte MethodObject = 0xB1;

  TZDRMemoryManager();
  ~TZDRMemoryManager();
  TZDRMemoryManager(const TZDRMemoryManager&) = delete;
  TZDRMemoryManager& operator=(const TZDRMemoryManager&) = delete;

  // Size uninitialised bytes. 30286 for 0; 30015 when the memory cannot be
  // had or Size does not fit in 32 bits.
  void* GetMem(Int64 Size);
  // GetMem, then zero-filled.
  void* AllocMem(Int64 Size);
  // The same blocks for page buffers: framed, counted and released (FreeMem)
  // as GetMem's, but carved from regions of a few megabytes that the
  // manager keeps for blocks of one size: a cache reading many pages takes
  // a slot and gives it back with a few stores under a short lock, where
  // the system's heap searches its bins, and a buffer made after one was
  // freed takes its place. A size that is no page's (below 64 or above
  // 65536 bytes), or a region the system refuses, gets GetMem's block.
  void* GetPageMem(Int64 Size);
  void* AllocPageMem(Int64 Size);
  // Releases P's block and sets P to nullptr. P must not be nullptr.
  // 30001 for a pointer that is no block (nothing released); 30137 when the
  // tail mark was overwritten (the block is released and P is nullptr).
  void FreeMem(void*& P);
  // Moves P's content into a block of NewSize bytes; with ZeroFill the bytes
  // past the old size are 0. P must not be nullptr. Every failure is 30014
  // carrying the inner message; P and its block are then unchanged, unless
  // releasing the old block failed, which leaves P nullptr.
  void ReallocMem(void*& P, bool ZeroFill, Int64 NewSize);
  void ReallocMemZeroFill(void*& P, Int64 NewSize) { ReallocMem(P, true, NewSize); }
  // The same for typed pointers; P follows the untyped one, failures included.
  template <typename T>
  void FreeMem(T*& P) {
    TTypedPointer<T> p(P);
    FreeMem(p.Raw);
  }
  template <typename T>
  void ReallocMem(T*& P, bool ZeroFill, Int64 NewSize) {
    TTypedPointer<T> p(P);
    ReallocMem(p.Raw, ZeroFill, NewSize);
  }
  template <typename T>
  void ReallocMemZeroFill(T*& P, Int64 NewSize) {
    ReallocMem(P, true, NewSize);
  }
  // Memory for the objects the caches make by the thousand (a page object
  // for every page read) from the same regions: no engine block (neither
  // counted nor released by FreeMem, which refuses it with 30001), as the
  // objects never were. GetObjectMem raises std::bad_alloc as operator new
  // does; FreeObjectMem takes nullptr.
  static void* GetObjectMem(Int64 Size);
  static void FreeObjectMem(void* P) noexcept;
  // Regions kept for page buffers and objects, and the blocks they give
  // out now (diagnostics and tests).
  static Integer PageRegionCount() noexcept;
  static Int64 PageBlocksInUse() noexcept;
  // The size asked for P's block; 0 for nullptr, 30005 for no block.
  Int64 GetBlockSize(const void* P) const;
  // Free physical memory as the operating system reports it, in bytes.
  static Int64 GetAvailableMemory();

  // Sum of the sizes of the blocks allocated and not yet released; readable
  // from any thread without a lock.
  Int64 AllocatedBytes() const { return FAllocatedBytes.load(std::memory_order_relaxed); }

private:
  template <typename T>
  struct TTypedPointer {
    explicit TTypedPointer(T*& p) : Ref(p), Raw(p) {}
    ~TTypedPointer() { Ref = static_cast<T*>(Raw); }
    T*& Ref;
    void* Raw;
  };

  // Updated by atomic steps alone: every block's allocation and release
  // passes here, so a lock around the count would be taken twice a block.
  std::atomic<Int64> FAllocatedBytes{0};
};

// The one instance; nullptr before the first start and after the last stop.
TZDRMemoryManager* ZDRMemoryManager() noexcept;

// Counted references. The first start creates the manager and sets
// TemporaryPagesInMemory to the 4 KB pages in a tenth of the free physical
// memory; each stop releases one reference (none left stays none), and the
// manager is freed with the last. Both run at program start and end, not
// concurrently with engine work.
void StartMemoryManager();
void StopMemoryManager();

// A unit's reference for the lifetime of the object.
class TZDRMemoryManagerReference {
public:
  TZDRMemoryManagerReference() { StartMemoryManager(); }
  ~TZDRMemoryManagerReference() { StopMemoryManager(); }
  TZDRMemoryManagerReference(const TZDRMemoryManagerReference&) = delete;
  TZDRMemoryManagerReference& operator=(const TZDRMemoryManagerReference&) = delete;
};

// The growth step for a buffer of CurrentSize bytes: 1 KB up to 10 KB, 10 KB
// up to 100 KB, 100 KB up to 1 MB, 1 MB up to 10 MB, 2 MB up to 100 MB, 10 MB
// up to 1 GB and 100 MB above.
Int64 GetGrowDelta(Int64 CurrentSize);

// Copies Count bytes from Source to Dest; the areas may overlap, and Dest
// receives the bytes Source held before the copy.
void MoveMemory(const void* Source, void* Dest, Integer Count);

// Long scripts call this between statements; there is nothing to pump here.
inline void YieldToMessages() {}
