/*
 * Carries Windows-style calls for thread ids, sleeping, clocks, memory and system facts over to
 * Linux system calls. The tick and performance counters rest on the kernel's monotonic clocks, so
 * setting the wall clock does not move them; only the 32-bit tick count can be replaced by a
 * source of the caller's. VirtualAlloc records each mapping in a table under one lock, and
 * VirtualFree and PrefaultMemory accept only addresses found there. Calls that report an error
 * number leave it through SetLastError.
 */
#include "platform/win/Kernel.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_KERNEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_KERNEL_ASAN 1
#endif
#endif
#ifdef VX_KERNEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <atomic>

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/win/Errors.h"

namespace {

// A child process starts with the forking thread only, under a new id.
void ForgetThreadId() { KernelThreadIds::CachedThreadId = 0; }

UInt64 MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<UInt64>(ts.tv_sec) * 1000000000u + static_cast<UInt64>(ts.tv_nsec);
}

// Reads "Name:   123 kB" lines of /proc/meminfo.
bool ReadMemInfo(UInt64& total, UInt64& available) {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return false;
  bool haveTotal = false, haveAvailable = false;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
      total = kb * 1024;
      haveTotal = true;
    } else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      available = kb * 1024;
      haveAvailable = true;
    }
  }
  std::fclose(f);
  return haveTotal && haveAvailable;
}

}  // namespace

// Zero means that no id is kept; a forked child is put back to it, so that it does not go on under
// its parent's id.
constinit thread_local Cardinal KernelThreadIds::CachedThreadId = 0;

Cardinal KernelThreadIds::LoadThreadId() {
  // Set before any thread keeps an id, so no child can inherit a kept one.
  static const bool forkHandlerSet = (pthread_atfork(nullptr, nullptr, ForgetThreadId), true);
  (void)forkHandlerSet;
  CachedThreadId = static_cast<Cardinal>(gettid());
  return CachedThreadId;
}

void Sleep(Cardinal milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early with the unslept time written to left, so the loop sleeps only
  // the remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {
std::atomic<TickCountSource> gTickCountSource{nullptr};
}

void SetTickCountSource(TickCountSource Source) { gTickCountSource.store(Source); }

// Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days. The source is
// loaded once, so a concurrent change cannot turn it null between the test and the call.
Cardinal GetTickCount() {
  if (TickCountSource source = gTickCountSource.load()) return source();
  return static_cast<Cardinal>(GetTickCount64());
}

UInt64 GetTickCount64() { return MonotonicNanoseconds() / 1000000u; }

// Reads the time of the last kernel tick, which is cheaper but may lag GetTickCount64 by some
// milliseconds.
UInt64 GetCoarseTickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<UInt64>(ts.tv_sec) * 1000u + static_cast<UInt64>(ts.tv_nsec) / 1000000u;
}

Boolean QueryPerformanceCounter(Int64& count) {
  count = static_cast<Int64>(MonotonicNanoseconds());
  return true;
}

Boolean QueryPerformanceFrequency(Int64& frequency) {
  frequency = 1000000000;
  return true;
}

void* GlobalAlloc(Cardinal flags, NativeUInt bytes) {
  if ((flags & ~GPTR) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // malloc(0) may answer null, which would look like a failure here.
  if (bytes == 0) bytes = 1;
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

void* GlobalFree(void* memory) {
  std::free(memory);
  return nullptr;
}

namespace {

// The regions VirtualAlloc made and their lengths, which munmap needs and
// VirtualFree is not given. A region is made per megabytes of blocks, so
// one lock is no contention.
std::mutex& RegionsLock() {
  // Never destroyed, so regions can still be released while static objects are torn down at exit.
  static std::mutex* lock = new std::mutex();
  return *lock;
}
std::unordered_map<void*, NativeUInt>& Regions() {
  static auto* regions = new std::unordered_map<void*, NativeUInt>();
  return *regions;
}

}  // namespace

void PoisonMemory(const void* address, NativeUInt bytes) noexcept {
#ifdef VX_KERNEL_ASAN
  ASAN_POISON_MEMORY_REGION(address, bytes);
#else
  (void)address;
  (void)bytes;
#endif
}

void UnpoisonMemory(const void* address, NativeUInt bytes) noexcept {
#ifdef VX_KERNEL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(address, bytes);
#else
  (void)address;
  (void)bytes;
#endif
}

void* VirtualAlloc(void* address, NativeUInt bytes, Cardinal allocationType, Cardinal protect) {
  if (address || allocationType != (MEM_COMMIT | MEM_RESERVE) || protect != PAGE_READWRITE || bytes == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const NativeUInt systemPage = static_cast<NativeUInt>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192. The table keeps this
  // rounded length.
  bytes = (bytes + systemPage - 1) / systemPage * systemPage;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The table entry may itself run out of memory; the mapping is then given back, since
  // VirtualFree could not find it.
  try {
    std::lock_guard<std::mutex> guard(RegionsLock());
    Regions().emplace(p, bytes);
  } catch (...) {
    munmap(p, bytes);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return p;
}

Boolean VirtualFree(void* address, NativeUInt bytes, Cardinal freeType) {
  NativeUInt length = 0;
  if (address && bytes == 0 && freeType == MEM_RELEASE) {
    std::lock_guard<std::mutex> guard(RegionsLock());
    const auto it = Regions().find(address);
    if (it != Regions().end()) {
      length = it->second;
      // The entry goes before the munmap: once unmapped, the address may be handed to another
      // thread's VirtualAlloc, whose emplace would not replace a stale entry.
      Regions().erase(it);
    }
  }
  if (length == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  munmap(address, length);
  return true;
}

// Makes the pages present and writable ahead of use. The address must be the start of a region;
// the lock is dropped before madvise, so the caller must not free the region meanwhile. Failure
// leaves the last error alone.
Boolean PrefaultMemory(void* address, NativeUInt bytes) noexcept {
#ifndef MADV_POPULATE_WRITE
  // Linux 5.14 and later; older headers do not name it.
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  if (!address || bytes == 0) return false;
  {
    std::lock_guard<std::mutex> guard(RegionsLock());
    const auto it = Regions().find(address);
    if (it == Regions().end() || bytes > it->second) return false;
  }
  return madvise(address, bytes, MADV_POPULATE_WRITE) == 0;
}

Boolean GlobalMemoryStatusEx(TMemoryStatusEx& status) {
  UInt64 total = 0, available = 0;
  if (!ReadMemInfo(total, available)) {
    struct sysinfo si;
    if (sysinfo(&si) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    total = static_cast<UInt64>(si.totalram) * si.mem_unit;
    available = (static_cast<UInt64>(si.freeram) + si.bufferram) * si.mem_unit;
  }
  // Keeps the quotient below at 100 or less, as the unsigned subtraction would otherwise wrap.
  if (available > total) available = total;
  status.ullTotalPhys = total;
  status.ullAvailPhys = available;
  // With 16 GB in all and 4 GB available, 100 - 25 gives a load of 75.
  status.dwMemoryLoad = total == 0 ? 0 : static_cast<Cardinal>(100 - available * 100 / total);
  return true;
}

Cardinal GetVersion() {
  constexpr Cardinal major = 6, minor = 1, build = 7601;
  // Major is in the lowest byte, minor in the next and build in the high word: 0x1DB10106.
  return major | (minor << 8) | (build << 16);
}
