#include "engine/storage/page/PageArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "PageTestSupport.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/support/EnvNumber.h"

namespace {

std::vector<Integer> Items(const TZDRPageArray& a) {
  std::vector<Integer> v;
  for (Integer i = 0; i < a.Count(); ++i) v.push_back(a.GetItem(i));
  return v;
}

std::vector<Integer> PageNos(const TZDRSortedPageArray& a) {
  std::vector<Integer> v;
  for (Integer i = 0; i < a.Count(); ++i) v.push_back(a.GetPageNo(i));
  return v;
}

TZDRPageArray Filled(const std::vector<Integer>& items) {
  TZDRPageArray a(0, 1, 100);
  for (Integer n : items) a.Add(n, false);
  return a;
}

// The capacity after each SetCount of a sequence, for both arrays, since
// they share the policy.
TEST(PageArrayGrowth, DeltasDoubleBeforeUseUpToTheirCeiling) {
  struct Step {
    Integer count;
    Integer capacity;
  };
  // Delta 1, ceiling 100: grows by 2, 4, 8 ...; a jump past the next step
  // takes exactly the count; shrinking waits until the slack exceeds the
  // shrink delta, which then doubles in turn.
  const std::vector<Step> steps = {{1, 2},  {2, 2},   {3, 6},  {7, 14}, {40, 40}, {41, 72},
                                   {55, 72}, {54, 54}, {53, 54}, {50, 50}, {0, 0}, {1, 64}};
  TZDRPageArray a(0, 1, 100);
  TZDRSortedPageArray s(0, 1, 100);
  for (const Step& st : steps) {
    a.SetCount(st.count);
    s.SetCount(st.count);
    EXPECT_EQ(a.Count(), st.count);
    EXPECT_EQ(a.Capacity(), st.capacity) << "count " << st.count;
    EXPECT_EQ(s.Capacity(), st.capacity) << "count " << st.count;
  }
}

TEST(PageArrayGrowth, CeilingLimitsTheDelta) {
  TZDRSortedPageArray s(0, 10, 1000);
  const Integer expected[] = {20, 60, 140, 300, 620, 1260, 2260, 3260};
  Integer i = 0;
  for (Integer n = 0; n < 2600; ++n) {
    const Integer before = s.Capacity();
    s.Insert(n, nullptr);
    if (s.Capacity() != before) {
      ASSERT_LT(i, 8);
      EXPECT_EQ(s.Capacity(), expected[i++]);
    }
  }
  EXPECT_EQ(i, 8);
  EXPECT_EQ(s.GrowDelta(), 1000);
}

TEST(PageArrayGrowth, InitialCountAppliesThePolicy) {
  TZDRPageArray a(5, 1, 100);
  EXPECT_EQ(a.Count(), 5);
  EXPECT_EQ(a.Capacity(), 5);
  EXPECT_EQ(a.GetItem(4), 0);
}

TEST(PageArray, ItemsOutsideTheRangeReadAsMinusOneAndIgnoreWrites) {
  TZDRPageArray a = Filled({4, 8});
  EXPECT_EQ(a.GetItem(-1), -1);
  EXPECT_EQ(a.GetItem(2), -1);
  a.SetItem(2, 9);
  a.SetItem(-1, 9);
  a.SetItem(1, 5);
  EXPECT_EQ(Items(a), (std::vector<Integer>{4, 5}));
}

TEST(PageArray, AddRefusesOrIgnoresAPresentNumber) {
  TZDRPageArray a = Filled({4, 8, 6});
  EXPECT_EQ(a.Add(9, false), 3);
  EXPECT_EQ(a.Add(8, true), -1);
  const AnsiString m = RaisedZDRError([&] { a.Add(8, false); }, 11812);
  EXPECT_EQ(m, "Error - page already exists. PageNo = 8, index = 1 - Native error: 11812");
  EXPECT_EQ(Items(a), (std::vector<Integer>{4, 8, 6, 9}));
}

TEST(PageArray, ABatchAppendedIsCheckedForRepeatsAsAddWould) {
  struct TCase {
    const char* Name;
    std::vector<Integer> Before, Batch;
    Integer Repeated;  // -1: none
  };
  std::vector<Integer> many;
  for (Integer i = 0; i < 200; ++i) many.push_back(1000 + 3 * i);
  const TCase cases[] = {
      {"new numbers", {4, 8}, {9, 10}, -1},
      {"an empty batch", {4, 8}, {}, -1},
      {"one held already", {4, 8, 6}, {9, 8}, 8},
      {"twice in the batch", {4}, {9, 9}, 9},
      {"a long list, none repeated", many, {5, 7, 1001}, -1},
      {"a long list, its last repeated", many, {5, many.back()}, many.back()},
      {"a long list, twice in the batch", many, {5, 7, 5}, 5},
      {"a rising batch above a long list", many, {many.back() + 1, many.back() + 2, many.back() + 90}, -1},
      {"a rising batch from the highest held", many, {many.back(), many.back() + 1}, many.back()},
      {"a rising batch through a long list", many, {999, 1000, many.back() + 1}, 1000},
      {"a rising batch, then one held", many, {many.back() + 1, many.back() + 2, 1003}, 1003},
      {"a rising batch alone", {}, {3, 5, 8}, -1},
      {"a batch alone, twice", {}, {3, 5, 5, 8}, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TZDRPageArray a = Filled(c.Before);
    for (Integer n : c.Batch) a.Append(n);
    const auto from = static_cast<Integer>(c.Before.size());
    if (c.Repeated < 0) {
      EXPECT_NO_THROW(a.CheckAppended(from));
    } else {
      const AnsiString m = RaisedZDRError([&] { a.CheckAppended(from); }, 11812);
      EXPECT_NE(m.find("PageNo = " + std::to_string(c.Repeated) + ","), std::string::npos) << m;
    }
  }
}

TEST(PageArray, DeleteAndRemoveKeepTheOrder) {
  TZDRPageArray a = Filled({4, 8, 6, 9});
  a.Delete(1);
  EXPECT_EQ(Items(a), (std::vector<Integer>{4, 6, 9}));
  a.Delete(3);
  a.Remove(7);
  EXPECT_EQ(Items(a), (std::vector<Integer>{4, 6, 9}));
  a.Remove(4);
  EXPECT_EQ(Items(a), (std::vector<Integer>{6, 9}));
  EXPECT_EQ(a.IndexOf(9), 1);
  EXPECT_EQ(a.IndexOf(4), -1);
}

TEST(PageArray, AppendFromAndMoveFromTakeTheLastEntries) {
  struct Case {
    bool move;
    Integer n;
    std::vector<Integer> target;
    std::vector<Integer> source;
    Integer answered;
  };
  const Case cases[] = {
      {false, 2, {1, 12, 13}, {10, 11, 12, 13}, 2}, {false, 0, {1, 10, 11, 12, 13}, {10, 11, 12, 13}, 4},
      {false, 9, {1, 10, 11, 12, 13}, {10, 11, 12, 13}, 4}, {true, 1, {1, 13}, {10, 11, 12}, 1},
      {true, 0, {1, 10, 11, 12, 13}, {}, 4},        {true, 9, {1, 10, 11, 12, 13}, {}, 4},
  };
  for (const Case& c : cases) {
    TZDRPageArray target = Filled({1});
    TZDRPageArray source = Filled({10, 11, 12, 13});
    const Integer answered = c.move ? target.MoveFrom(source, c.n) : target.AppendFrom(source, c.n);
    EXPECT_EQ(answered, c.answered) << c.move << " " << c.n;
    EXPECT_EQ(Items(target), c.target) << c.move << " " << c.n;
    EXPECT_EQ(Items(source), c.source) << c.move << " " << c.n;
  }
  TZDRPageArray target = Filled({1});
  TZDRPageArray empty(0, 1, 100);
  EXPECT_EQ(target.AppendFrom(empty, 0), 0);
  EXPECT_EQ(target.MoveFrom(empty, 3), 0);
  EXPECT_EQ(Items(target), (std::vector<Integer>{1}));
}

TEST(PageArray, AppendFromItselfDoublesTheTail) {
  TZDRPageArray a = Filled({1, 2, 3});
  EXPECT_EQ(a.AppendFrom(a, 2), 2);
  EXPECT_EQ(Items(a), (std::vector<Integer>{1, 2, 3, 2, 3}));
}

TEST(SortedPageArray, FindPositionIsTheLowerBound) {
  TZDRSortedPageArray s(0, 10, 1000);
  EXPECT_EQ(s.FindPosition(5), 0);
  for (Integer n : {9, 3, 7}) s.Insert(n, nullptr);
  EXPECT_EQ(PageNos(s), (std::vector<Integer>{3, 7, 9}));
  const std::pair<Integer, Integer> cases[] = {{1, 0}, {3, 0}, {7, 1}, {8, 2}, {9, 2}, {10, 3}};
  for (auto [pageNo, position] : cases) EXPECT_EQ(s.FindPosition(pageNo), position) << pageNo;
  EXPECT_EQ(s.IndexOf(8), -1);
  EXPECT_EQ(s.IndexOf(9), 2);
}

// FindPosition tries the place after the last insert before it searches:
// every sequence of inserts (ascending runs, two runs interleaved as a scan
// reads rows and their items, descending, with deletes, clears and counts
// set in between) must still answer the lower bound for every number.
TEST(SortedPageArray, FindPositionAfterInsertsIsTheLowerBound) {
  enum TOp { Ins, Del, Clr, Cnt };
  struct TStep {
    TOp Op;
    Integer N;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
  };
  auto run = [](Integer from, Integer to, Integer by) {
    std::vector<TStep> steps;
    for (Integer n = from; by > 0 ? n <= to : n >= to; n += by) steps.push_back({Ins, n});
    return steps;
  };
  auto join = [](std::vector<TStep> a, const std::vector<TStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<TStep> interleaved;
  for (Integer i = 0; i < 30; ++i) {
    if (i % 5 == 0) interleaved.push_back({Ins, 100 + i / 5});
    interleaved.push_back({Ins, 200 + 2 * i});
  }
  const std::vector<TCase> cases = {
      {"ascending", run(1, 40, 1)},
      {"ascending with gaps", run(3, 90, 7)},
      {"descending", run(40, 1, -1)},
      {"below entries filed earlier", join(run(500, 520, 1), run(10, 30, 2))},
      {"two runs interleaved", interleaved},
      {"the last insert's neighbour deleted", join(run(10, 20, 1), {{Del, 20}, {Del, 19}, {Ins, 25}, {Ins, 19}})},
      {"the last insert deleted", join(run(10, 20, 1), {{Del, 20}, {Ins, 21}, {Del, 10}, {Ins, 22}})},
      {"cleared after inserts", join(run(10, 20, 1), {{Clr, 0}, {Ins, 5}, {Ins, 4}, {Ins, 6}})},
      {"count set after inserts", join(run(10, 20, 1), {{Cnt, 3}, {Ins, 30}, {Ins, 13}, {Ins, 40}})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TZDRSortedPageArray a(0, 10, 1000);
    for (size_t step = 0; step < c.Steps.size(); ++step) {
      const TStep& s = c.Steps[step];
      switch (s.Op) {
        case Ins: a.Insert(s.N, nullptr); break;
        case Del: a.Delete(s.N, false); break;
        case Clr: a.Clear(); break;
        case Cnt: a.SetCount(s.N); break;
      }
      const std::vector<Integer> numbers = PageNos(a);
      ASSERT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
      for (Integer probe = -1; probe <= 600; ++probe)
        ASSERT_EQ(a.FindPosition(probe),
                  std::lower_bound(numbers.begin(), numbers.end(), probe) - numbers.begin())
            << "place of " << probe << " after step " << step;
    }
  }
}

TEST_F(PageTest, SortedPageArrayKeepsAPageBesideEachNumber) {
  TZDRSortedPageArray s(0, 10, 1000);
  TZDRPage* a = reinterpret_cast<TZDRPage*>(0x1000);
  TZDRPage* b = reinterpret_cast<TZDRPage*>(0x2000);
  s.Insert(20, a);
  s.Insert(10, b);
  TZDRPage* found = nullptr;
  EXPECT_EQ(s.Find(20, found), 1);
  EXPECT_EQ(found, a);
  EXPECT_EQ(s.Find(15, found), -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(s.GetPage(0), b);
  EXPECT_EQ(s.GetPage(2), nullptr);
  EXPECT_EQ(s.GetPage(-1), nullptr);
  s.SetPage(0, a);
  s.SetPage(5, b);
  EXPECT_EQ(s.GetPage(0), a);
  s.InsertAt(1, 15, b);
  s.InsertAt(4, 99, b);
  EXPECT_EQ(PageNos(s), (std::vector<Integer>{10, 15, 20}));
  EXPECT_EQ(s.GetPage(1), b);
  EXPECT_EQ(s.GetPage(2), a);
  s.DeleteAt(0);
  s.DeleteAt(2);
  EXPECT_EQ(PageNos(s), (std::vector<Integer>{15, 20}));
  EXPECT_EQ(s.GetPage(0), b);
}

TEST(SortedPageArray, InsertOfAPresentNumberNamesTheArraySize) {
  TZDRSortedPageArray s(0, 10, 1000);
  s.Insert(5, nullptr);
  EXPECT_EQ(RaisedZDRError([&] { s.Insert(5, nullptr); }, 11802),
            "Error - page already exists. PageNo = 5, index = 0 - Native error: 11802");
  s.Insert(8, nullptr);
  EXPECT_EQ(RaisedZDRError([&] { s.Insert(8, nullptr); }, 11803),
            "Error - page already exists. PageNo = 8, index = 1 - Native error: 11803");
  EXPECT_EQ(PageNos(s), (std::vector<Integer>{5, 8}));
}

TEST(SortedPageArray, DeleteOfAMissingNumber) {
  TZDRSortedPageArray s(0, 10, 1000);
  s.Delete(4, true);
  EXPECT_EQ(RaisedZDRError([&] { s.Delete(4, false); }, 11799),
            "Invalid item count - ItemCount = 0 - Native error: 11799");
  s.Insert(3, nullptr);
  s.Insert(6, nullptr);
  s.Delete(4, true);
  EXPECT_EQ(RaisedZDRError([&] { s.Delete(4, false); }, 11800),
            "Error - element not found. Key = 4, itemCount = 2 - Native error: 11800");
  s.Delete(3, false);
  EXPECT_EQ(PageNos(s), (std::vector<Integer>{6}));
}

}  // namespace

namespace {

// Every way the sorted array changes, at random, each keeping the order:
// the hash look-up must answer what the search answers, through
// growth, backward-shift deletions over wrapped probe runs, duplicates made
// by positional inserts and by SetCount, deletions of many entries at once,
// and clears. Page objects are fake
// addresses: the array never follows them.
TEST(SortedPageArray, TheHashLookUpAgreesWithTheSearchAfterEveryChange) {
  const char* seedText = std::getenv("VX_PAGE_ARRAY_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  SCOPED_TRACE(testing::Message() << "VX_PAGE_ARRAY_SEED=" << seed);
  std::mt19937 random(seed);
  auto fake = [](Integer n) { return reinterpret_cast<TZDRPage*>(static_cast<std::uintptr_t>(n) * 16 + 16); };
  TZDRSortedPageArray a(0, 10, 1000);
  // Numbers from a narrow range collide in the hash and repeat; a wide one
  // spreads the slots.
  for (Integer range : {40, 5000}) {
    for (int step = 0; step < 6000; ++step) {
      const Integer n = std::uniform_int_distribution<Integer>(0, range)(random);
      switch (std::uniform_int_distribution<int>(0, 19)(random)) {
        case 0:  // now and then a positional insert that repeats a number
          if (a.Count() > 0 && std::uniform_int_distribution<int>(0, 9)(random) == 0) {
            const Integer at = std::uniform_int_distribution<Integer>(0, a.Count())(random);
            a.InsertAt(at, at < a.Count() ? a.GetPageNo(at) : a.GetPageNo(at - 1), fake(n + 1));
          }
          break;
        case 1:
          // Raising the count appends zeros, which keeps the order of an
          // array of at most zeros only.
          if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
            const Integer before = a.Count();
            a.SetCount(a.Count() > 0 && a.GetPageNo(a.Count() - 1) > 0 ? a.Count() / 2 : a.Count() + 1 + n % 3);
            // Entries that come into use again show no old number or page,
            // also where the storage outlived an emptying.
            for (Integer i = before; i < a.Count(); ++i) {
              ASSERT_EQ(a.GetPageNo(i), 0) << "entry " << i << " at step " << step;
              ASSERT_EQ(a.GetPage(i), nullptr) << "entry " << i << " at step " << step;
            }
          }
          break;
        case 2:
          if (std::uniform_int_distribution<int>(0, 4)(random) == 0) a.Clear();
          break;
        case 3:
        case 4:
        case 5:
          if (a.Count() > 0) a.SetPage(std::uniform_int_distribution<Integer>(0, a.Count() - 1)(random), fake(n + 7));
          break;
        case 6:
        case 7:
        case 8:
        case 9:
          a.Delete(n, true);
          break;
        case 10:
          if (a.Count() > 0) a.DeleteAt(std::uniform_int_distribution<Integer>(0, a.Count() - 1)(random));
          break;
        case 11: {  // many entries at once, as a cache over its size limit drops them
          std::vector<Integer> indexes;
          std::vector<Integer> kept;
          std::vector<TZDRPage*> keptPages;
          for (Integer i = 0; i < a.Count(); ++i) {
            if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
              indexes.push_back(i);
            } else {
              kept.push_back(a.GetPageNo(i));
              keptPages.push_back(a.GetPage(i));
            }
          }
          a.DeleteAtAll(indexes);
          ASSERT_EQ(PageNos(a), kept) << "at step " << step;
          for (Integer i = 0; i < a.Count(); ++i) ASSERT_EQ(a.GetPage(i), keptPages[static_cast<size_t>(i)]);
          break;
        }
        default:
          if (a.IndexOf(n) < 0) a.Insert(n, fake(n));
      }
      // The array stays in order here, so the place to file a number is
      // the lower bound, also where FindPosition tries the place after
      // the last insert first.
      const std::vector<Integer> numbers = PageNos(a);
      auto lowerBound = [&](Integer probe) {
        return static_cast<Integer>(std::lower_bound(numbers.begin(), numbers.end(), probe) - numbers.begin());
      };
      for (Integer probe : {n - 1, n, n + 1, n + 2})
        ASSERT_EQ(a.FindPosition(probe), lowerBound(probe)) << "place of " << probe << " at step " << step;
      for (Integer probe = -1; probe <= range + 1; probe += (range > 100 ? 37 : 1)) {
        TZDRPage* found = nullptr;
        a.Find(probe, found);
        ASSERT_EQ(a.PageOf(probe), found) << "page " << probe << " at step " << step;
        ASSERT_EQ(a.FindPosition(probe), lowerBound(probe)) << "place of " << probe << " at step " << step;
      }
      for (Integer i = 0; i < a.Count(); i += std::max<Integer>(1, a.Count() / 16)) {
        TZDRPage* found = nullptr;
        a.Find(a.GetPageNo(i), found);
        ASSERT_EQ(a.PageOf(a.GetPageNo(i)), found) << "entry " << i << " at step " << step;
      }
    }
  }
}

// Random pairs of arrays, some sharing numbers (the same object or
// another), merged in one pass: the result holds what inserting each of the
// source's entries (or replacing the page of a shared number) would, the
// replaced objects are exactly the other objects of shared numbers, the
// source is unchanged, and the hash and the search agree afterwards.
TEST(SortedPageArray, AMergeHoldsWhatInsertingEachEntryWould) {
  const unsigned seed = EnvNumber("VX_PAGE_ARRAY_SEED", 20261218);
  SCOPED_TRACE(testing::Message() << "VX_PAGE_ARRAY_SEED=" << seed);
  std::mt19937 random(seed);
  auto fake = [](Integer n, Integer side) {
    return reinterpret_cast<TZDRPage*>(static_cast<std::uintptr_t>(n) * 64 + 16 * static_cast<std::uintptr_t>(side) + 16);
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Integer range = round % 3 == 0 ? 50 : 5000;
    TZDRSortedPageArray target(0, 10, 1000);
    TZDRSortedPageArray source(0, 10, 1000);
    std::map<Integer, TZDRPage*> model;
    std::vector<TZDRPage*> expectReplaced;
    const int targetCount = static_cast<int>(random() % 400);
    const int sourceCount = static_cast<int>(random() % 400);
    for (int k = 0; k < targetCount; ++k) {
      const Integer n = static_cast<Integer>(random() % static_cast<unsigned>(range));
      if (target.IndexOf(n) >= 0) continue;
      // Now and then an entry without its page.
      TZDRPage* page = random() % 20 == 0 ? nullptr : fake(n, 0);
      target.Insert(n, page);
      model[n] = page;
    }
    for (int k = 0; k < sourceCount; ++k) {
      const Integer n = static_cast<Integer>(random() % static_cast<unsigned>(range));
      if (source.IndexOf(n) >= 0) continue;
      const auto at = model.find(n);
      // A shared number carries the same object or another one.
      TZDRPage* page = at != model.end() && at->second != nullptr && random() % 3 == 0 ? at->second : fake(n, 1);
      source.Insert(n, page);
    }
    for (Integer i = 0; i < source.Count(); ++i) {
      const Integer n = source.GetPageNo(i);
      const auto at = model.find(n);
      if (at != model.end() && at->second != source.GetPage(i)) expectReplaced.push_back(at->second);
      model[n] = source.GetPage(i);
    }
    const std::vector<Integer> sourceBefore = PageNos(source);
    std::vector<TZDRPage*> replaced{fake(0, 3)};  // appended to, never cleared
    target.MergeFrom(source, replaced);
    ASSERT_EQ(replaced.front(), fake(0, 3));
    replaced.erase(replaced.begin());
    std::sort(replaced.begin(), replaced.end());
    std::sort(expectReplaced.begin(), expectReplaced.end());
    ASSERT_EQ(replaced, expectReplaced);
    ASSERT_EQ(PageNos(source), sourceBefore);
    ASSERT_EQ(target.Count(), static_cast<Integer>(model.size()));
    Integer i = 0;
    for (const auto& [n, page] : model) {
      ASSERT_EQ(target.GetPageNo(i), n) << "entry " << i;
      ASSERT_EQ(target.GetPage(i), page) << "entry " << i;
      ++i;
    }
    for (Integer probe = -1; probe <= range; ++probe) {
      TZDRPage* found = nullptr;
      target.Find(probe, found);
      ASSERT_EQ(target.PageOf(probe), found) << "page " << probe;
    }
    // Inserts after a merge file in order and stay found.
    const Integer extra = range + 1 + static_cast<Integer>(random() % 10);
    target.Insert(extra, fake(extra, 2));
    ASSERT_EQ(target.PageOf(extra), fake(extra, 2));
    ASSERT_EQ(target.GetPageNo(target.Count() - 1), extra);
  }
}

}  // namespace

// The sorted array against a plain vector of entries: thousands of entries,
// so that the array's blocks split, empty, join and are rebuilt, filed as a
// cache files them (rising runs, two runs interleaved as a scan reads rows
// and their items, numbers at random), dropped one by one, by number, many
// at once and from the end, merged with another array, cleared. Every
// entry, the place of numbers and the hash are checked against the model.
// VX_PAGE_ARRAY_STEPS lengthens the run (scripts/fuzz).
TEST(SortedPageArray, ManyEntriesAgreeWithAPlainListAfterEveryChange) {
  const unsigned seed = EnvNumber("VX_PAGE_ARRAY_SEED", 20261221);
  const unsigned steps = EnvNumber("VX_PAGE_ARRAY_STEPS", 6000);
  SCOPED_TRACE(testing::Message() << "VX_PAGE_ARRAY_SEED=" << seed);
  std::mt19937 random(seed);
  auto pick = [&](Integer from, Integer to) { return std::uniform_int_distribution<Integer>(from, to)(random); };
  auto fake = [](Integer n) { return reinterpret_cast<TZDRPage*>(static_cast<std::uintptr_t>(n) * 16 + 16); };
  struct TEntry {
    Integer PageNo;
    TZDRPage* Page;
    bool operator==(const TEntry& o) const { return PageNo == o.PageNo && Page == o.Page; }
  };
  std::vector<TEntry> model;
  TZDRSortedPageArray a(0, 10, 1000);
  auto place = [&](Integer n) {
    return static_cast<Integer>(
        std::lower_bound(model.begin(), model.end(), n, [](const TEntry& e, Integer v) { return e.PageNo < v; }) -
        model.begin());
  };
  auto file = [&](Integer n) {
    const Integer at = place(n);
    if (at < static_cast<Integer>(model.size()) && model[static_cast<size_t>(at)].PageNo == n) return;
    ASSERT_EQ(a.Insert(n, fake(n)), at) << n;
    model.insert(model.begin() + at, TEntry{n, fake(n)});
  };
  Integer runA = 0, runB = 50000;
  for (unsigned step = 0; step < steps; ++step) {
    // Grows to several thousand entries, then shrinks now and then.
    const int op = static_cast<int>(pick(0, 99));
    const Integer size = static_cast<Integer>(model.size());
    if (op < 30) {
      for (int k = 0, n = static_cast<int>(pick(1, 40)); k < n; ++k) file(runA += pick(1, 3));
    } else if (op < 45) {
      for (int k = 0, n = static_cast<int>(pick(1, 40)); k < n; ++k) {
        file(runA += pick(1, 2));
        if (k % 3 == 0) file(runB += 1);
      }
    } else if (op < 65) {
      for (int k = 0, n = static_cast<int>(pick(1, 20)); k < n; ++k) file(pick(0, 120000));
    } else if (op < 75 && size > 0) {
      for (int k = 0, n = static_cast<int>(pick(1, 30)); k < n && !model.empty(); ++k) {
        const Integer at = pick(0, static_cast<Integer>(model.size()) - 1);
        a.DeleteAt(at);
        model.erase(model.begin() + at);
      }
    } else if (op < 80) {
      const Integer n = size > 0 && pick(0, 1) == 0 ? model[static_cast<size_t>(pick(0, size - 1))].PageNo
                                                    : pick(0, 120000);
      const Integer at = place(n);
      a.Delete(n, true);
      if (at < size && model[static_cast<size_t>(at)].PageNo == n) model.erase(model.begin() + at);
    } else if (op < 85 && size > 0) {
      // As a cache over its limit sheds: a share of the entries, or a
      // stretch of neighbours that empties whole blocks.
      std::vector<Integer> indexes;
      std::vector<TEntry> kept;
      const bool stretch = pick(0, 1) == 0;
      const Integer from = pick(0, size - 1), to = std::min<Integer>(size, from + pick(1, 3000));
      const Integer share = pick(1, 8);
      for (Integer i = 0; i < size; ++i) {
        const bool drop = stretch ? (i >= from && i < to) : pick(0, share) == 0;
        if (drop)
          indexes.push_back(i);
        else
          kept.push_back(model[static_cast<size_t>(i)]);
      }
      a.DeleteAtAll(indexes);
      model = kept;
    } else if (op < 90 && size > 0) {
      const Integer at = pick(0, size - 1);
      a.SetPage(at, fake(at + 3));
      model[static_cast<size_t>(at)].Page = fake(at + 3);
    } else if (op < 93 && size > 0) {
      const Integer keep = pick(0, size);
      a.SetCount(keep);
      model.resize(static_cast<size_t>(keep));
    } else if (op < 97) {
      // A merge of some hundreds of entries, some numbers shared.
      TZDRSortedPageArray source(0, 10, 1000);
      std::map<Integer, TZDRPage*> theirs;
      for (int k = 0, n = static_cast<int>(pick(1, 600)); k < n; ++k) {
        const Integer number = size > 0 && pick(0, 3) == 0 ? model[static_cast<size_t>(pick(0, size - 1))].PageNo
                                                           : pick(0, 120000);
        theirs[number] = fake(number + 5);
      }
      for (auto [number, page] : theirs) source.Insert(number, page);
      std::vector<TZDRPage*> replaced;
      a.MergeFrom(source, replaced);
      std::map<Integer, TZDRPage*> merged;
      for (const TEntry& e : model) merged[e.PageNo] = e.Page;
      for (auto [number, page] : theirs) merged[number] = page;
      model.clear();
      for (auto [number, page] : merged) model.push_back({number, page});
    } else if (op < 98) {
      a.Clear();
      model.clear();
    }
    ASSERT_EQ(a.Count(), static_cast<Integer>(model.size())) << "at step " << step;
    // Every entry now and then, a sample of them at every step.
    const Integer every = step % 64 == 0 ? 1 : std::max<Integer>(1, a.Count() / 32);
    for (Integer i = 0; i < a.Count(); i += every) {
      ASSERT_EQ(a.GetPageNo(i), model[static_cast<size_t>(i)].PageNo) << "entry " << i << " at step " << step;
      ASSERT_EQ(a.GetPage(i), model[static_cast<size_t>(i)].Page) << "entry " << i << " at step " << step;
    }
    ASSERT_EQ(a.GetPageNo(a.Count()), -1);
    for (int k = 0; k < 16; ++k) {
      const Integer probe = k < 8 && !model.empty() ? model[static_cast<size_t>(pick(0, a.Count() - 1))].PageNo + pick(-1, 1)
                                                    : pick(-1, 120001);
      ASSERT_EQ(a.FindPosition(probe), place(probe)) << "place of " << probe << " at step " << step;
      const Integer at = place(probe);
      TZDRPage* expected =
          at < a.Count() && model[static_cast<size_t>(at)].PageNo == probe ? model[static_cast<size_t>(at)].Page : nullptr;
      ASSERT_EQ(a.PageOf(probe), expected) << "page " << probe << " at step " << step;
    }
  }
}
