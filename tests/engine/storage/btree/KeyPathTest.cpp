#include "engine/storage/btree/KeyPath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/ZDRException.h"

namespace {

Integer KeyPathCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZDRException& e) {
    return e.NativeError;
  }
  return 0;
}

TEST(KeyPathTest, AddItemStopsAtThirtyTwoLevels) {
  TZDRKeyPath path;
  for (Integer i = 0; i < 32; ++i) path.AddItem(i, 0, 1);
  EXPECT_EQ(KeyPathCodeOf([&] { path.AddItem(99, 0, 1); }), 11660);
  EXPECT_EQ(path.Count, 32);
  EXPECT_EQ(path.Level, 32);
  EXPECT_TRUE(path.ContainsPage(31));
  EXPECT_FALSE(path.ContainsPage(99));
}

TEST(KeyPathTest, LevelMovesAndRemoval) {
  TZDRKeyPath path;
  path.AddItem(10, 1, 3);
  path.AddItem(20, 2, 5);
  path.MoveToParent();
  EXPECT_EQ(path.GetLevelPageNo(), 20);
  path.MoveToParent();
  EXPECT_EQ(path.GetLevelPageNo(), 10);
  path.MoveToChild();
  path.MoveToChild();
  path.RemoveLastItem();
  EXPECT_EQ(path.Count, 1);
  EXPECT_FALSE(path.ContainsPage(20));
  path.Reset();
  EXPECT_EQ(path.Count, 0);
  EXPECT_EQ(path.Level, 0);
}

TEST(KeyPathTest, PositionIsAMixedRadixFraction) {
  TZDRKeyPath path;
  EXPECT_EQ(path.GetPosition(), 0.0);
  path.AddItem(1, 3, 4);
  EXPECT_DOUBLE_EQ(path.GetPosition(), 0.75);
  path.Reset();
  path.AddItem(1, 0, 4);
  path.AddItem(2, 0, 9);
  EXPECT_EQ(path.GetPosition(), 0.0);
  path.Reset();
  path.AddItem(1, 1, 2);  // second half
  path.AddItem(2, 2, 4);  // three quarters into it
  EXPECT_DOUBLE_EQ(path.GetPosition(), 0.5 + 0.5 * 0.5);
}

TEST(KeyPathTest, ComparePathsByFirstDifferingEntry) {
  TZDRKeyPath a;
  TZDRKeyPath b;
  a.AddItem(1, 0, 3);
  a.AddItem(5, 2, 4);
  b.AddItem(1, 0, 3);
  b.AddItem(5, 3, 4);
  EXPECT_EQ(TZDRKeyPath::ComparePaths(a, b), -1);
  EXPECT_EQ(TZDRKeyPath::ComparePaths(b, a), 1);
  TZDRKeyPath c;
  c.Assign(a);
  EXPECT_EQ(TZDRKeyPath::ComparePaths(a, c), 0);
  TZDRKeyPath shorter;
  shorter.AddItem(1, 0, 3);
  EXPECT_EQ(KeyPathCodeOf([&] { TZDRKeyPath::ComparePaths(a, shorter); }), 20051);
  TZDRKeyPath other;
  other.AddItem(1, 0, 3);
  other.AddItem(6, 2, 4);
  EXPECT_EQ(KeyPathCodeOf([&] { TZDRKeyPath::ComparePaths(a, other); }), 20052);
}

TEST(KeyPathTest, CacheKeepsOnePathPerSessionAndRecord) {
  TZDRKeyPathCache cache;
  const TZDRKeyPathStamp stamp{7, 1, 3};
  TZDRKeyPath& first = cache.Use(1, 10, 2, stamp, false);
  EXPECT_EQ(first.Count, 0);
  EXPECT_EQ(cache.GetCount(), 1);
  first.AddItem(4, 1, 3);
  cache.Keep(1, 10, 2, stamp);
  EXPECT_TRUE(cache.Holds(1, 10, 2, stamp));
  EXPECT_EQ(cache.Use(1, 10, 2, stamp, false).Count, 1);
  // Taken for a step, the path leads nowhere until it is kept again.
  EXPECT_FALSE(cache.Holds(1, 10, 2, stamp));
  // Bof or Eof reset the cached path.
  cache.Keep(1, 10, 2, stamp);
  EXPECT_EQ(cache.Use(1, 10, 2, stamp, true).Count, 0);
  cache.Use(1, 10, 2, stamp, false).AddItem(4, 1, 3);
  cache.Keep(1, 10, 2, stamp);
  // Another record: an empty path, and the cached one is reset too.
  EXPECT_EQ(cache.Use(1, 11, 2, stamp, false).Count, 0);
  EXPECT_EQ(cache.Use(1, 10, 2, stamp, false).Count, 0);
  EXPECT_EQ(KeyPathCodeOf([&] { cache.Keep(2, 10, 2, stamp); }), 11630);
  cache.Use(2, 1, 1, stamp, false);
  EXPECT_EQ(cache.GetCount(), 2);
  cache.Clear(1);
  EXPECT_EQ(cache.GetCount(), 1);
  cache.Clear(-1);
  EXPECT_EQ(cache.GetCount(), 0);
}

// Any count that moved since the path was kept makes it useless: the path
// is neither held nor handed out again.
TEST(KeyPathTest, APathKeptUnderOtherCountsIsNotUsed) {
  const TZDRKeyPathStamp kept{7, 1, 3};
  const struct {
    const char* What;
    TZDRKeyPathStamp Now;
  } cases[] = {
      {"a commit of any session or process", {8, 1, 3}},
      {"storage put back", {7, 2, 3}},
      {"a row changed or a change undone in this process", {7, 1, 4}},
      {"a count that wrapped round", {7, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TZDRKeyPathCache cache;
    cache.Use(1, 10, 2, kept, false).AddItem(4, 1, 3);
    cache.Keep(1, 10, 2, kept);
    EXPECT_FALSE(cache.Holds(1, 10, 2, c.Now));
    EXPECT_TRUE(cache.Holds(1, 10, 2, kept));
    EXPECT_EQ(cache.Use(1, 10, 2, c.Now, false).Count, 0);
    // Another session's entry does not stand in for the session's own.
    EXPECT_FALSE(cache.Holds(2, 10, 2, kept));
  }
}

// A step keeps its session's entry from UseEntry to Keep without a look-up:
// other sessions' entries coming and going on other threads meanwhile must
// neither move it nor touch what it holds.
TEST(KeyPathTest, AnEntryInUseStaysItsSessionsWhileOtherThreadsComeAndGo) {
  TZDRKeyPathCache cache;
  constexpr Integer Stepping = 4;
  constexpr Integer Rounds = 3000;
  std::atomic<bool> done{false};
  std::atomic<Integer> wrong{0};
  std::vector<std::thread> threads;
  for (Integer session = 1; session <= Stepping; ++session)
    threads.emplace_back([&, session] {
      for (Integer round = 0; round < Rounds; ++round) {
        const TZDRKeyPathStamp stamp{static_cast<Cardinal>(round), 0, 0};
        TZDRKeyPathCache::TEntry& entry = cache.UseEntry(session, round, 1, stamp, false);
        if (entry.SessionID != session || entry.Leads) ++wrong;
        entry.Path.Reset();
        entry.Path.AddItem(session, round, 1);
        std::this_thread::yield();
        TZDRKeyPathCache::Keep(entry, round + 1, 1, stamp);
        if (!cache.Holds(session, round + 1, 1, stamp)) ++wrong;
        if (cache.Use(session, round + 1, 1, stamp, false).Items[0].EntryNo != round) ++wrong;
        cache.Keep(session, round + 1, 1, stamp);
      }
    });
  // Sessions that come and go, many at once, so that the list grows and
  // shrinks under the stepping ones.
  std::thread others([&] {
    for (Integer round = 0; !done.load(); ++round) {
      for (Integer session = 100; session < 140; ++session) cache.Use(session, round, 0, {}, false);
      for (Integer session = 100; session < 140; ++session) cache.Clear(session);
    }
  });
  for (std::thread& t : threads) t.join();
  done = true;
  others.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(cache.GetCount(), Stepping);
}

}  // namespace
