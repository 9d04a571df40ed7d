// The page caches trimmed to nothing while a test runs: the cache thread
// trims every unpinned page on each pass, every millisecond, so most page
// reads come from storage again.
#pragma once

#include <chrono>
#include <thread>

#include "engine/foundations/EngineSettings.h"
#include "engine/storage/page/Caches.h"

namespace disktable_test {

class TTinyCache {
public:
  TTinyCache()
      : FMemory(CacheTrimMemory.load()), FInterval(CacheTrimInterval.load()), FSleep(CacheThreadSleep.load()) {
    CacheTrimMemory = 0;
    CacheTrimInterval = 0;
    CacheThreadSleep = 1;
  }
  ~TTinyCache() {
    CacheTrimMemory = FMemory;
    CacheTrimInterval = FInterval;
    CacheThreadSleep = FSleep;
  }
  TTinyCache(const TTinyCache&) = delete;
  TTinyCache& operator=(const TTinyCache&) = delete;

private:
  Int64 FMemory;
  Integer FInterval;
  Integer FSleep;
};

// Lets the cache thread make one pass (two seconds at most), so that a trim
// falls between two steps of a test however busy the machine is.
inline void WaitForACachePass() {
  const Integer from = CacheManagerThread()->PassCount();
  for (int i = 0; i < 2000 && CacheManagerThread()->PassCount() == from; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace disktable_test
