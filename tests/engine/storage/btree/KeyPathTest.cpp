#include "engine/storage/btree/KeyPath.h"

#include <gtest/gtest.h>

#include <functional>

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
  std::unique_ptr<TZDRKeyPath> first = cache.GetKeyPath(1, 10, 2, false);
  EXPECT_EQ(first->Count, 0);
  EXPECT_EQ(cache.GetCount(), 1);
  TZDRKeyPath stored;
  stored.AddItem(4, 1, 3);
  cache.StoreKeyPath(1, 10, 2, stored);
  EXPECT_EQ(cache.GetKeyPath(1, 10, 2, false)->Count, 1);
  // Bof or Eof reset the cached path.
  EXPECT_EQ(cache.GetKeyPath(1, 10, 2, true)->Count, 0);
  cache.StoreKeyPath(1, 10, 2, stored);
  // Another record: an empty path, and the cached one is reset too.
  EXPECT_EQ(cache.GetKeyPath(1, 11, 2, false)->Count, 0);
  EXPECT_EQ(cache.GetKeyPath(1, 10, 2, false)->Count, 0);
  EXPECT_EQ(KeyPathCodeOf([&] { cache.StoreKeyPath(2, 10, 2, stored); }), 11630);
  cache.GetKeyPath(2, 1, 1, false);
  EXPECT_EQ(cache.GetCount(), 2);
  cache.Clear(1);
  EXPECT_EQ(cache.GetCount(), 1);
  cache.Clear(-1);
  EXPECT_EQ(cache.GetCount(), 0);
}

}  // namespace
