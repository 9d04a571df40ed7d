/*
 * Exercises TList, a growable list of untyped pointers, with contents that can be compared as
 * plain numbers. Items copies a list into a vector through Count and the index operator, and the
 * editing tests compare that snapshot as they go. Their steps build on each other, so changing one
 * shifts the expected values of those after it. The other tests cover growth, error messages and
 * sorting.
 */
#include "platform/rtl/Lists.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/Exception.h"
#include "RaisedMessage.h"

namespace {

// Items are small integers cast to pointers.
void* P(std::intptr_t n) { return reinterpret_cast<void*>(n); }
std::intptr_t N(void* p) { return reinterpret_cast<std::intptr_t>(p); }

std::vector<std::intptr_t> Items(const TList& list) {
  std::vector<std::intptr_t> items;
  for (Integer i = 0; i < list.Count(); ++i) items.push_back(N(list[i]));
  return items;
}


TEST(ListTest, CapacityGrowsByTheOriginalSteps) {
  TList list;
  std::vector<Integer> capacities;
  for (int i = 0; i < 100; ++i) {
    list.Add(P(i));
    // A capacity is recorded only when it changes. The last steps use whole-number division: 76 +
    // 76 / 4 = 95, then 95 + 95 / 4 = 118.
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // 4 at a time up to 8, then 16 up to 64, then a quarter.
  EXPECT_EQ(capacities, (std::vector<Integer>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  list.SetCapacity(100);
  EXPECT_EQ(list.Capacity(), 100);
}

TEST(ListTest, InsertDeleteMoveExchange) {
  TList list;
  for (int i = 1; i <= 5; ++i) list.Add(P(i));
  list.Insert(0, P(10));
  // Index 6 equals the count here, so this insert appends.
  list.Insert(6, P(11));
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{10, 1, 2, 3, 4, 5, 11}));
  list.Delete(3);
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{10, 1, 2, 4, 5, 11}));
  // Remove looks for the value and returns the index it had, or -1 when it is absent.
  EXPECT_EQ(list.Remove(P(4)), 3);
  EXPECT_EQ(list.Remove(P(99)), -1);
  // The target is the index after the move: 10 leaves the front, the others close up, and it lands
  // at 4, the last place.
  list.Move(0, 4);
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{1, 2, 5, 11, 10}));
  list.Move(4, 1);
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{1, 10, 2, 5, 11}));
  list.Exchange(0, 4);
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{11, 10, 2, 5, 1}));
  list.Put(2, P(7));
  EXPECT_EQ(list.IndexOf(P(7)), 2);
  EXPECT_EQ(N(list.First()), 11);
  EXPECT_EQ(N(list.Last()), 1);
}

TEST(ListTest, CountPackAndClear) {
  TList list;
  list.Add(P(1));
  list.SetCount(4);  // new items are nil
  list.Add(P(2));
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{1, 0, 0, 0, 2}));
  list.Pack();
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{1, 2}));
  list.SetCount(1);
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{1}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear gives up the storage as well as the items.
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(ListTest, BadIndexesRaiseListErrors) {
  TList list;
  list.Add(P(1));
  list.Add(P(2));
  // The message carries the offending number: 5 for Exchange(0, 5), the source for Move(7, 0), the
  // target for Move(0, 2). A capacity of 1 is refused because the list holds two items.
  struct TCase {
    std::function<void()> Action;
    const char* Message;
  } cases[] = {
      {[&] { list.Get(2); }, "List index out of bounds (2)"},
      {[&] { list.Get(-1); }, "List index out of bounds (-1)"},
      {[&] { list.Put(2, nullptr); }, "List index out of bounds (2)"},
      {[&] { list.Insert(3, nullptr); }, "List index out of bounds (3)"},
      {[&] { list.Delete(2); }, "List index out of bounds (2)"},
      {[&] { list.Exchange(0, 5); }, "List index out of bounds (5)"},
      {[&] { list.Move(0, 2); }, "List index out of bounds (2)"},
      {[&] { list.Move(7, 0); }, "List index out of bounds (7)"},
      {[&] { list.SetCount(-1); }, "List count out of bounds (-1)"},
      {[&] { list.SetCapacity(1); }, "List capacity out of bounds (1)"},
      {[] { TList().First(); }, "List index out of bounds (0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(RaisedMessage<EListError>(c.Action), c.Message);
  // None of the refused calls may have altered the list.
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{1, 2}));
}

TEST(ListTest, SortOrdersEqualItemsAsTheOriginalDoes) {
  // Items are key * 10 + tag; the comparison looks at the key only.
  auto byKey = [](void* a, void* b) { return static_cast<Integer>(N(a) / 10 - N(b) / 10); };
  TList list;
  for (std::intptr_t v : {21, 11, 22, 12}) list.Add(P(v));
  list.Sort(byKey);
  // The partition exchange is not stable: worked through by hand.
  EXPECT_EQ(Items(list), (std::vector<std::intptr_t>{12, 11, 21, 22}));

  TList many;
  // 7919 and 500 share no factor, so the products modulo 500 hit each number from 0 to 499 once,
  // in scrambled order.
  for (std::intptr_t i = 0; i < 500; ++i) many.Add(P((i * 7919) % 500 * 10));
  many.Sort(byKey);
  for (Integer i = 0; i < many.Count(); ++i) EXPECT_EQ(N(many[i]), i * 10);
}

TEST(ListTest, SortSurvivesAContradictoryComparison) {
  TList list;
  for (int i = 0; i < 50; ++i) list.Add(P(i));
  // Each item claims to be less than any other, so a scan that relied on the comparison alone to
  // stop would run past the ends.
  list.Sort([](void*, void*) { return -1; });  // must stay inside the list
  EXPECT_EQ(list.Count(), 50);
}

}  // namespace
