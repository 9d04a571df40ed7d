// A lock for short critical sections that wait for nothing else while held
// (a look-up in a small table, a few stores, now and then a small table
// cleared or grown): taking and giving it back cost one atomic exchange and
// one store, where a mutex costs a call each way. A thread finding it held
// yields until it is free, so a holder that was preempted still gets to run.
// Meets the Lockable requirements, for std::lock_guard.
#pragma once

#include <atomic>
#include <thread>

class TZDRShortLock {
public:
  void lock() noexcept {
    while (FHeld.exchange(true, std::memory_order_acquire))
      while (FHeld.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  bool try_lock() noexcept {
    return !FHeld.load(std::memory_order_relaxed) && !FHeld.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { FHeld.store(false, std::memory_order_release); }

private:
  std::atomic<bool> FHeld{false};
};
