/*
 * Checks the order, editing, search and sorting of an array of record ids. Two flags choose the
 * order in which CompareIDs ranks two ids, and Sort arranges the array by it. IndexOf relies on
 * the Sorted flag: a true flag allows halving, a false one forces a linear search. Insertions and
 * appends leave that flag alone, so whoever adds ids out of order has to clear it or call Sort
 * before searching.
 */
#include "engine/storage/records/RecordIDArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<TZDRRecordID> Items(const TZDRRecordIDArray& a) {
  std::vector<TZDRRecordID> v;
  for (Integer i = 0; i < a.Count(); ++i) v.push_back(a[i]);
  return v;
}

TEST(TZDRRecordIDArray, ComparesByTheChosenOrder) {
  struct Case {
    bool PageOnly, RowFirst;
    TZDRRecordID A, B;
    Integer Expected;
  };
  // {1, 2} against {2, 1} gives -1 by page, but 1 with rows first, because 2 > 1. In row-first
  // order equal rows fall back to the page, compared without sign, so page -1 counts as 0xFFFFFFFF
  // and ranks above page 0.
  const Case cases[] = {
      {false, false, {1, 2}, {2, 1}, -1},
      {false, true, {1, 2}, {2, 1}, 1},
      {true, false, {1, 2}, {2, 1}, -1},
      {true, false, {5, 1}, {5, 9}, 0},
      {true, true, {5, 1}, {5, 9}, 0},  // page-only wins
      {false, false, {5, 1}, {5, 9}, -1},
      {false, false, {-1, 0}, {0, 0}, -1},       // pages signed
      {false, true, {-1, 0}, {0, 0}, 1},         // unsigned in row-first order
      {false, false, {3, 0xFFFF}, {3, 1}, 1},    // rows unsigned
      {false, false, {7, 7}, {7, 7}, 0},
  };
  for (const Case& c : cases) {
    TZDRRecordIDArray a(0, 10, 100);
    a.ComparePageOnly = c.PageOnly;
    a.CompareRowFirst = c.RowFirst;
    EXPECT_EQ(a.CompareIDs(c.A, c.B), c.Expected) << c.A.PageNo << "/" << c.A.PageItemNo;
    // Exchanging the operands must turn the sign round; a comparison without this symmetry could
    // not be used for sorting.
    EXPECT_EQ(a.CompareIDs(c.B, c.A), -c.Expected);
  }
}

TEST(TZDRRecordIDArray, InsertsAppendsAndDeletesWithoutTouchingSorted) {
  TZDRRecordIDArray a(0, 10, 100);
  EXPECT_TRUE(a.Sorted);
  a.Append({1, 1});
  a.Append({3, 1});
  a.Insert(1, {2, 1});
  a.Insert(0, {0, 1});
  a.Insert(9, {9, 9});  // past the end: appends
  EXPECT_EQ(Items(a), (std::vector<TZDRRecordID>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {9, 9}}));
  a.Delete(2);
  EXPECT_EQ(Items(a), (std::vector<TZDRRecordID>{{0, 1}, {1, 1}, {3, 1}, {9, 9}}));
  EXPECT_TRUE(a.Sorted);
}

TEST(TZDRRecordIDArray, FindsByHalvingWhenSortedAndLinearlyOtherwise) {
  for (Integer count : {11, 12, 17, 64, 101}) {
    TZDRRecordIDArray a(0, 10, 100);
    // Only even pages are stored, so each odd page probed below falls into a gap, before the first
    // entry or behind the last. These are the places where halving can miss its end by one.
    for (Integer i = 0; i < count; ++i) a.Append({i * 2, static_cast<Word>(i % 3)});
    for (Integer i = 0; i < count; ++i) EXPECT_EQ(a.IndexOf({i * 2, static_cast<Word>(i % 3)}), i) << count;
    for (Integer i = -1; i <= count; ++i) EXPECT_EQ(a.IndexOf({i * 2 + 1, 0}), -1) << count;
    // Index 1 holds page 2 with row 1 % 3 = 1, so row 0 must not match.
    EXPECT_EQ(a.IndexOf({2, 0}), -1);  // right page, wrong row
  }
  // Unsorted: an out-of-order list is still searched correctly.
  TZDRRecordIDArray a(0, 10, 100);
  for (Integer p : {50, 3, 40, 7, 1, 99, 12, 0, 8, 61, 2, 33}) a.Append({p, 1});
  a.Sorted = false;
  EXPECT_EQ(a.IndexOf({1, 1}), 4);
  EXPECT_EQ(a.IndexOf({33, 1}), 11);
  EXPECT_EQ(a.IndexOf({4, 1}), -1);
}

TEST(TZDRRecordIDArray, PageOnlySearchMatchesAnyRowOfThePage) {
  TZDRRecordIDArray a(0, 10, 100);
  a.ComparePageOnly = true;
  for (Integer i = 0; i < 20; ++i) a.Append({i, 0});
  // The row 77 is stored nowhere; page 13 alone decides, because this list is long enough for the
  // halving search.
  EXPECT_EQ(a.IndexOf({13, 77}), 13);
  // The linear search of a short list compares whole ids.
  TZDRRecordIDArray b(0, 10, 100);
  b.ComparePageOnly = true;
  b.Append({4, 0});
  EXPECT_EQ(b.IndexOf({4, 1}), -1);
}

TEST(TZDRRecordIDArray, SortsInEachOrder) {
  std::mt19937 random(7);
  for (const auto& [pageOnly, rowFirst] : {std::pair{false, false}, {false, true}, {true, false}}) {
    for (Integer count : {0, 1, 2, 3, 10, 257}) {
      TZDRRecordIDArray a(0, 10, 100);
      a.ComparePageOnly = pageOnly;
      a.CompareRowFirst = rowFirst;
      for (Integer i = 0; i < count; ++i)
        a.Append({static_cast<Integer>(random() % 50) - 10, static_cast<Word>(random() % 5)});
      a.Sorted = false;
      a.Sort();
      EXPECT_TRUE(a.Sorted);
      EXPECT_EQ(a.Count(), count);
      for (Integer i = 1; i < count; ++i) EXPECT_LE(a.CompareIDs(a[i - 1], a[i]), 0) << count;
    }
  }
  // Already sorted and reversed input.
  TZDRRecordIDArray a(0, 10, 100);
  for (Integer i = 1000; i > 0; --i) a.Append({i, 0});
  // Appending in falling order left Sorted true, so Sort must do its work whatever the flag says.
  // The second call then meets input that is already in order.
  a.Sort();
  for (Integer i = 0; i < 1000; ++i) ASSERT_EQ(a[i].PageNo, i + 1);
  a.Sort();
  for (Integer i = 0; i < 1000; ++i) ASSERT_EQ(a[i].PageNo, i + 1);
}

}  // namespace
