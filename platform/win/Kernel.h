// Kernel services of the platform layer: critical sections, thread ids,
// sleeping, tick counts, the high-resolution counter, the global heap, the
// physical memory figures and the system version.
#pragma once

#include <mutex>

#include "platform/rtl/Types.h"

// Mutual exclusion between threads that the holding thread may enter again;
// each Enter or successful TryEnter is paired with one Leave.
class TCriticalSection {
public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  // Enters when no other thread holds the section; never waits.
  Boolean TryEnter() { return FMutex.try_lock(); }

private:
  std::recursive_mutex FMutex;
};

// The calling thread's id: a positive 32-bit number, the same for the whole
// life of the thread and different from that of every other live thread.
// Every engine lock asks for it, so after the thread's first call it is one
// read of a thread-local word, inline.
namespace KernelThreadIds {
// 0 until the thread first asks; constant-initialised, so reading it needs
// no initialisation check.
extern constinit thread_local Cardinal CachedThreadId;
// Asks the system, keeps the answer and returns it.
Cardinal LoadThreadId();
}  // namespace KernelThreadIds

inline Cardinal GetCurrentThreadId() {
  const Cardinal id = KernelThreadIds::CachedThreadId;
  return id != 0 ? id : KernelThreadIds::LoadThreadId();
}

// Sleeps at least the given milliseconds; 0 gives up the rest of the time slice.
void Sleep(Cardinal milliseconds);

// Milliseconds of a monotonic clock since system start. The 32-bit count wraps
// to 0 after about 49.7 days; differences of two counts are taken modulo 2^32.
// GetTickCount follows the source set by SetTickCountSource while one is set
// (the window layer's replaceable clock); GetTickCount64 is always the real
// clock, for time-outs that must pass whatever the windows' clock does.
Cardinal GetTickCount();
UInt64 GetTickCount64();
// The same clock read at the system timer's resolution (a few milliseconds,
// as the original tick count has): for stamps taken on every page access,
// where reading the precise clock would show in the profile.
UInt64 GetCoarseTickCount64();
using TickCountSource = Cardinal (*)();
void SetTickCountSource(TickCountSource Source);

// The high-resolution counter (nanoseconds of the monotonic clock) and its
// ticks per second.
Boolean QueryPerformanceCounter(Int64& count);
Boolean QueryPerformanceFrequency(Int64& frequency);

// The global heap: fixed blocks only, optionally zero-filled.
inline constexpr Cardinal GMEM_FIXED = 0x0000;
inline constexpr Cardinal GMEM_ZEROINIT = 0x0040;
inline constexpr Cardinal GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// A block of at least one byte; nullptr with ERROR_NOT_ENOUGH_MEMORY when
// there is no memory, with ERROR_INVALID_PARAMETER for any other flag.
void* GlobalAlloc(Cardinal flags, NativeUInt bytes);
// Releases a block of GlobalAlloc (nullptr is ignored); answers nullptr.
void* GlobalFree(void* memory);

// Committed read-write regions of whole system pages, zero-filled. Address
// must be nullptr, AllocationType MEM_COMMIT | MEM_RESERVE and Protect
// PAGE_READWRITE; anything else answers nullptr with
// ERROR_INVALID_PARAMETER, no memory ERROR_NOT_ENOUGH_MEMORY.
inline constexpr Cardinal MEM_COMMIT = 0x00001000;
inline constexpr Cardinal MEM_RESERVE = 0x00002000;
inline constexpr Cardinal MEM_RELEASE = 0x00008000;
inline constexpr Cardinal PAGE_READWRITE = 0x04;
void* VirtualAlloc(void* address, NativeUInt bytes, Cardinal allocationType, Cardinal protect);
// Releases a whole region of VirtualAlloc: bytes 0 and MEM_RELEASE, as the
// region's start. False with ERROR_INVALID_PARAMETER for anything else.
Boolean VirtualFree(void* address, NativeUInt bytes, Cardinal freeType);
// Makes the system pages of a region of VirtualAlloc present at once, in one
// call, rather than one fault at the first touch of each: a heap that is
// about to fill a whole region pays much less for it. The bytes stay zero.
// False, and nothing done, when the system cannot (older kernels) or the
// range is no region's.
Boolean PrefaultMemory(void* address, NativeUInt bytes) noexcept;
// A heap that keeps released blocks for later marks their bytes as not to
// be touched until it hands them out again: under the address sanitizer a
// touch in between is reported as a use after release; otherwise both do
// nothing.
void PoisonMemory(const void* address, NativeUInt bytes) noexcept;
void UnpoisonMemory(const void* address, NativeUInt bytes) noexcept;

// Physical memory: total, available to new work without swapping (the
// kernel's estimate, page cache that can be dropped included), and the
// percentage in use.
struct TMemoryStatusEx {
  Cardinal dwMemoryLoad = 0;
  UInt64 ullTotalPhys = 0;
  UInt64 ullAvailPhys = 0;
};
Boolean GlobalMemoryStatusEx(TMemoryStatusEx& status);

// The system version as the original's version call packs it: major version
// in bits 0-7, minor in bits 8-15, build in bits 16-30, and bit 31 clear for
// the NT family. This layer reports version 6.1, build 7601.
Cardinal GetVersion();
