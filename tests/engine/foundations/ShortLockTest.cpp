// The short lock keeps its holders apart: threads taking it at once never
// find another inside, and what they change under it adds up.
#include "engine/foundations/ShortLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(ShortLock, HoldersNeverOverlapAndTheirWorkAddsUp) {
  TZDRShortLock lock;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  long counter = 0;  // plain: only the lock keeps the increments whole
  constexpr int Threads = 4;
  constexpr int Rounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&] {
      for (int r = 0; r < Rounds; ++r) {
        std::lock_guard<TZDRShortLock> guard(lock);
        if (inside.fetch_add(1, std::memory_order_relaxed) != 0) overlaps.fetch_add(1);
        ++counter;
        inside.fetch_sub(1, std::memory_order_relaxed);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, static_cast<long>(Threads) * Rounds);
}

TEST(ShortLock, TryLockFailsWhileHeldAndSucceedsOnceFree) {
  TZDRShortLock lock;
  ASSERT_TRUE(lock.try_lock());
  bool other = true;
  std::thread([&] { other = lock.try_lock(); }).join();
  EXPECT_FALSE(other);
  lock.unlock();
  std::thread([&] {
    other = lock.try_lock();
    if (other) lock.unlock();
  }).join();
  EXPECT_TRUE(other);
}
