#include "platform/win/Kernel.h"

#include <atomic>

#include <pthread.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace {
std::atomic<TickCountSource> gTickCountSource{nullptr};
}

void SetTickCountSource(TickCountSource Source) { gTickCountSource.store(Source); }

Cardinal GetTickCount() {
  if (TickCountSource source = gTickCountSource.load()) return source();
  return static_cast<Cardinal>(GetTickCount64());
}

UInt64 GetTickCount64() { return MonotonicNanoseconds() / 1000000u; }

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
  if (bytes == 0) bytes = 1;
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

void* GlobalFree(void* memory) {
  std::free(memory);
  return nullptr;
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
  if (available > total) available = total;
  status.ullTotalPhys = total;
  status.ullAvailPhys = available;
  status.dwMemoryLoad = total == 0 ? 0 : static_cast<Cardinal>(100 - available * 100 / total);
  return true;
}

Cardinal GetVersion() {
  constexpr Cardinal major = 6, minor = 1, build = 7601;
  return major | (minor << 8) | (build << 16);
}
