/*
 * Tests a list of record IDs that serves as a view of a table, and a pool of equally sized record
 * buffers. The list is filled by adding, by inserting at a place or by collecting the IDs it is
 * asked about, and is then stepped through or addressed by record number. Much of it turns on
 * whether the list is still sorted, which decides if duplicates are noticed, and on being active,
 * without which steps find nothing. A random run compares the list with a plain vector. The pool
 * is checked for reuse, for freeing its memory and for use by several threads.
 */
#include "engine/storage/table/RecordBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/MemoryManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

// The table as the bitmap sees it. A test sets the two ordering answers before it builds the
// bitmap, and Records before it calls TuneGrowth.
struct TTestTable : TZDRRecordBitmapTable {
  bool PageOnly = false;
  bool RowFirst = false;
  Int64 Records = 0;
  bool RecordIDsComparePageOnly() const override { return PageOnly; }
  bool RecordIDsCompareRowFirst() const override { return RowFirst; }
  Int64 GetTableRecordCount() const override { return Records; }
};

TZDRNavigationInfo Ask(const TZDRRecordBitmap& Bitmap, Byte Mode, bool Bof, bool Eof, TZDRRecordID Current = {}) {
  TZDRNavigationInfo info;
  info.Mode = Mode;
  info.Bof = Bof;
  info.Eof = Eof;
  info.RecordID = Current;
  // No status that the tests expect, so a GetRecord that returned without setting one would be
  // noticed.
  info.Status = 99;
  Bitmap.GetRecord(info);
  return info;
}

TEST(TZDRRecordBitmap, NeedsItsTableAndTakesItsOrdering) {
  EXPECT_EQ(RaisedZDRError([] { TZDRRecordBitmap b(nullptr); }, 10425), "Nil pointer occured - Native error: 10425");
  TTestTable table;
  table.RowFirst = true;
  TZDRRecordBitmap b(&table);
  EXPECT_TRUE(b.IDs().CompareRowFirst);
  EXPECT_FALSE(b.IDs().ComparePageOnly);
  EXPECT_FALSE(b.Active());
  EXPECT_FALSE(b.OrderedByIndex());
  EXPECT_FALSE(b.Collecting());
  EXPECT_EQ(b.IDs().GrowDelta(), 10);
  EXPECT_EQ(b.IDs().MaxDelta(), 100);
}

TEST(TZDRRecordBitmap, NavigatesTheListFromEitherEndAndFromAnId) {
  TTestTable table;
  TZDRRecordBitmap b(&table);
  EXPECT_EQ(Ask(b, grmNext, true, false).Status, 3);  // not active
  b.SetAllRecords(true);
  EXPECT_EQ(Ask(b, grmNext, true, false).Status, 2);  // active, empty
  for (Integer p : {10, 20, 30}) b.AddRecordID({p, 1});

  struct Case {
    Byte Mode;
    bool Bof, Eof;
    TZDRRecordID Current;
    Byte Status;
    Integer FoundPage;  // -1: RecordID stays as asked
  };
  // Status 3 means there is no current record, 1 that the step went before the first and 2 that it
  // went past the last. A step from {15, 1} gives 3, as the ID stepped from must be in the list.
  // {20, 2} is not found either, since the page alone does not make a match here.
  const Case cases[] = {
      {grmCurrent, true, false, {}, 3, -1},   {grmNext, true, false, {}, 0, 10},
      {grmPrior, true, false, {}, 1, -1},     {grmCurrent, false, true, {}, 3, -1},
      {grmNext, false, true, {}, 2, -1},      {grmPrior, false, true, {}, 0, 30},
      {grmCurrent, false, false, {20, 1}, 0, 20}, {grmNext, false, false, {20, 1}, 0, 30},
      {grmNext, false, false, {30, 1}, 2, -1},    {grmPrior, false, false, {20, 1}, 0, 10},
      {grmPrior, false, false, {10, 1}, 1, -1},   {grmNext, false, false, {15, 1}, 3, -1},
      {grmCurrent, false, false, {20, 2}, 3, -1},
  };
  for (const Case& c : cases) {
    const TZDRNavigationInfo info = Ask(b, c.Mode, c.Bof, c.Eof, c.Current);
    EXPECT_EQ(info.Status, c.Status) << int(c.Mode) << c.Bof << c.Eof << c.Current.PageNo;
    // A step that finds nothing must leave the ID the caller asked with.
    const TZDRRecordID expected = c.FoundPage < 0 ? c.Current : TZDRRecordID{c.FoundPage, 1};
    EXPECT_EQ(info.RecordID, expected) << int(c.Mode) << c.Bof << c.Eof << c.Current.PageNo;
  }
}

TEST(TZDRRecordBitmap, AscendingIdsStaySortedAndOneOutOfOrderSwitchesToLinearSearch) {
  TTestTable table;
  TZDRRecordBitmap b(&table);
  for (Integer p = 0; p < 30; ++p) b.AddRecordID({p, 0});
  EXPECT_TRUE(b.IDs().Sorted);
  // The pages start at 0, so page 17 is the 18th entry.
  EXPECT_EQ(b.GetRecNo({17, 0}), 18);
  EXPECT_EQ(RaisedZDRError([&] { b.AddRecordID({29, 0}); }, 11328),
            "Error adding record to record map - duplicate record ID = 29 0 - Native error: 11328");
  EXPECT_EQ(b.GetCount(), 30);

  TZDRRecordBitmap c(&table);
  // 6 comes after 7, which ends the sorted state. Its number is then 3, its place in the list, and
  // not 2, its rank by value.
  for (Integer p : {5, 7, 6}) c.AddRecordID({p, 0});
  EXPECT_FALSE(c.IDs().Sorted);
  EXPECT_TRUE(c.Contains({6, 0}));
  EXPECT_EQ(c.GetRecNo({6, 0}), 3);
  EXPECT_FALSE(c.Contains({8, 0}));
  c.AddRecordID({7, 0});  // no longer checked once unsorted
  EXPECT_EQ(c.GetCount(), 4);

  // The list's own ordering decides what "ascending" means.
  TTestTable rowFirst;
  rowFirst.RowFirst = true;
  TZDRRecordBitmap d(&rowFirst);
  // With the row compared first, {9, 1} before {1, 2} is ascending although the page falls. {2, 1}
  // then has a lower row than the last entry and ends the sorted state.
  d.AddRecordID({9, 1});
  d.AddRecordID({1, 2});
  EXPECT_TRUE(d.IDs().Sorted);
  d.AddRecordID({2, 1});
  EXPECT_FALSE(d.IDs().Sorted);
}

TEST(TZDRRecordBitmap, InsertsDeletesAndNumbers) {
  TTestTable table;
  TZDRRecordBitmap b(&table);
  for (Integer p : {1, 2, 3}) b.AddRecordID({p, 0});
  b.InsertRecordID({9, 0}, {}, true, false);  // greatest, appended: still marks unsorted
  EXPECT_FALSE(b.IDs().Sorted);
  // The flags choose the place: the first appends, the second puts the ID in front, and with
  // neither it goes behind the ID given. So 1, 2, 3, 9 becomes 0, 1, 2, 3, 9, and 5 then goes in
  // behind 2.
  b.InsertRecordID({0, 0}, {}, false, true);
  b.InsertRecordID({5, 0}, {2, 0}, false, false);
  std::vector<Integer> pages;
  for (Int64 n = 1; n <= b.GetCount(); ++n) {
    TZDRRecordID id;
    b.GetRecordIDByRecNo(id, n);
    pages.push_back(id.PageNo);
  }
  EXPECT_EQ(pages, (std::vector<Integer>{0, 1, 2, 5, 3, 9}));
  EXPECT_EQ(RaisedZDRError([&] { b.InsertRecordID({6, 0}, {4, 0}, false, false); }, 11332),
            "Record does not exist, ID = 4, 0. Probably it was deleted by other sessions or by the transaction "
            "Rollback. - Native error: 11332");

  b.DeleteRecordID({5, 0});
  EXPECT_EQ(b.GetCount(), 5);
  EXPECT_EQ(b.GetRecNo({5, 0}), -1);
  EXPECT_EQ(RaisedZDRError([&] { b.DeleteRecordID({5, 0}); }, 11327),
            "Record does not exist, ID = 5, 0. Probably it was deleted by other sessions or by the transaction "
            "Rollback. - Native error: 11327");

  // A value that is not in the list, to show that a refused number leaves the caller's ID alone.
  TZDRRecordID id{77, 7};
  // Record numbers start at 1 but the message counts from 0, so number 0 is reported as item -1.
  EXPECT_EQ(RaisedZDRError([&] { b.GetRecordIDByRecNo(id, 0); }, 11326),
            "Invalid item number - ItemNo = -1, ItemCount = 5 - Native error: 11326");
  RaisedZDRError([&] { b.GetRecordIDByRecNo(id, 6); }, 11326);
  EXPECT_EQ(id, (TZDRRecordID{77, 7}));
}

// Steps, numbers and jumps over a list that inserts and deletes move under
// the place last asked for, against a vector of the same ids (fixed seed).
TEST(TZDRRecordBitmap, NavigationFollowsInsertsAndDeletesLikeAList) {
  TTestTable table;
  TZDRRecordBitmap b(&table);
  b.SetAllRecords(true);
  std::vector<TZDRRecordID> model;
  std::mt19937 random(4711);
  auto draw = [&](Integer High) { return std::uniform_int_distribution<Integer>(0, High)(random); };
  // Each insert takes a new page number, so no ID comes twice and searching the model finds one
  // place at most.
  Integer nextPage = 1;
  TZDRRecordID current;
  // True while the model stands on no record, as at the start, after a step past an end and after
  // its record was deleted.
  bool atEnd = true;
  for (Integer step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const auto count = static_cast<Integer>(model.size());
    const Integer action = draw(9);
    // An empty list gets an insert whatever was drawn, so the other branches can count on at least
    // one entry to choose from.
    if (action <= 2 || count == 0) {
      const TZDRRecordID id{nextPage++, static_cast<Word>(draw(3))};
      if (count == 0 || draw(3) == 0) {
        b.InsertRecordID(id, {}, false, true);
        model.insert(model.begin(), id);
      } else {
        const Integer after = draw(count - 1);
        b.InsertRecordID(id, model[static_cast<size_t>(after)], false, false);
        model.insert(model.begin() + after + 1, id);
      }
    } else if (action == 3) {
      const Integer at = draw(count - 1);
      // Once its record is deleted the place cannot be stepped from, since a step from an unknown
      // ID gives status 3. The next step enters from an end instead.
      if (!atEnd && model[static_cast<size_t>(at)] == current) atEnd = true;
      b.DeleteRecordID(model[static_cast<size_t>(at)]);
      model.erase(model.begin() + at);
    } else if (action == 4) {
      const Integer at = draw(count - 1);
      TZDRRecordID id;
      b.GetRecordIDByRecNo(id, at + 1);
      ASSERT_EQ(id, model[static_cast<size_t>(at)]);
      current = id;
      atEnd = false;
    } else {
      const Byte mode = draw(1) == 0 ? grmNext : grmPrior;
      // Off the list, a step forward starts at Bof and a step back at Eof, so that it enters at
      // the first or the last record.
      const TZDRNavigationInfo info = Ask(b, mode, atEnd && mode == grmNext, atEnd && mode == grmPrior, current);
      Integer place = -1;
      if (!atEnd) place = static_cast<Integer>(std::find(model.begin(), model.end(), current) - model.begin());
      // The index expected: standing on index 4, next wants 5 and prior wants 3. Off the list,
      // next wants 0 and prior wants the last one.
      const Integer want = atEnd ? (mode == grmNext ? 0 : count - 1) : place + (mode == grmNext ? 1 : -1);
      if (want < 0 || want >= count) {
        ASSERT_EQ(info.Status, mode == grmNext ? 2 : 1);
        atEnd = true;
      } else {
        ASSERT_EQ(info.Status, 0);
        ASSERT_EQ(info.RecordID, model[static_cast<size_t>(want)]);
        current = info.RecordID;
        atEnd = false;
      }
    }
    // Asked after each action, so a remembered place that an insert or delete in front of it
    // should have moved shows up at once.
    if (!atEnd) {
      const auto place = std::find(model.begin(), model.end(), current) - model.begin();
      ASSERT_EQ(b.GetRecNo(current), place + 1);
    }
    ASSERT_EQ(b.GetCount(), static_cast<Int64>(model.size()));
  }
}

TEST(TZDRRecordBitmap, CollectsWhileAskedAndClearsOnDeactivation) {
  TTestTable table;
  TZDRRecordBitmap b(&table);
  b.SetCollecting(true);
  // While collecting, a question about an unknown ID adds it and is answered with true. Activating
  // the list ends this and keeps what was gathered, so {5, 0} is then not found.
  EXPECT_TRUE(b.Contains({4, 0}));
  EXPECT_TRUE(b.Contains({8, 0}));
  EXPECT_EQ(b.GetCount(), 2);
  b.SetAllRecords(true);
  EXPECT_FALSE(b.Collecting());
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_FALSE(b.Contains({5, 0}));
  // Marks the list unsorted, so that the check below shows that deactivating resets this as well
  // as the count.
  b.InsertRecordID({1, 0}, {}, true, false);
  b.SetAllRecords(false);
  EXPECT_EQ(b.GetCount(), 0);
  EXPECT_TRUE(b.IDs().Sorted);
  EXPECT_FALSE(b.Active());
}

// A view rebuilt for every run of a look-up keeps its small storage; a
// large list's storage still goes back when the view is dropped, and a
// list refilled in either case holds exactly the new ids, in order.
TEST(TZDRRecordBitmap, AnEmptiedSmallListKeepsItsStorageAndALargeOneGivesItBack) {
  TTestTable table;
  table.Records = 100000;
  TZDRRecordBitmap b(&table);
  // The old list is dropped before the growth is tuned and the new IDs are added; activating comes
  // last and keeps them.
  const auto fill = [&](Integer Count, Integer FirstPage) {
    b.SetAllRecords(false);
    b.TuneGrowth();
    for (Integer i = 0; i < Count; ++i) b.AddRecordID({FirstPage + i, 1});
    b.SetAllRecords(true);
  };
  fill(1, 70);
  const Integer small = b.IDs().Capacity();
  ASSERT_GE(small, 1);
  ASSERT_LE(small, 1024);
  b.SetAllRecords(false);
  EXPECT_EQ(b.IDs().Capacity(), small);
  EXPECT_EQ(b.GetCount(), 0);
  fill(3, 80);
  EXPECT_EQ(b.IDs().Capacity(), small);
  EXPECT_EQ(b.GetCount(), 3);
  EXPECT_TRUE(b.IDs().Sorted);
  for (Int64 no = 1; no <= 3; ++no) {
    TZDRRecordID id;
    b.GetRecordIDByRecNo(id, no);
    // The pages start at 80, so number 1 is page 80.
    EXPECT_EQ(id.PageNo, 79 + no);
  }
  // Out of order before the drop: the refilled list starts sorted again.
  b.InsertRecordID({5, 0}, {}, false, true);
  EXPECT_FALSE(b.IDs().Sorted);
  fill(1, 90);
  EXPECT_TRUE(b.IDs().Sorted);
  EXPECT_EQ(b.GetRecNo({90, 1}), 1);
  EXPECT_EQ(b.GetRecNo({5, 0}), -1);

  fill(5000, 1000);
  ASSERT_GT(b.IDs().Capacity(), 1024);
  b.SetAllRecords(false);
  EXPECT_EQ(b.IDs().Capacity(), 0);
  EXPECT_EQ(b.GetCount(), 0);
  fill(2, 7);
  EXPECT_EQ(b.GetCount(), 2);
  EXPECT_EQ(b.GetRecNo({8, 1}), 2);
}

TEST(TZDRRecordBitmap, GrowthFollowsTheTableSize) {
  struct Case {
    Int64 Records;
    Integer Grow, Max;
  };
  // 500000 records give steps of 500 and 50000, a thousandth and a tenth of them. With 50 records
  // the limit is again a tenth, 5, while the other value stays at 10. For 0 and 9 records the
  // limit is 1000.
  const Case cases[] = {{0, 10, 1000}, {9, 10, 1000}, {50, 10, 5}, {500000, 500, 50000}};
  for (const Case& c : cases) {
    TTestTable table;
    table.Records = c.Records;
    TZDRRecordBitmap b(&table);
    b.TuneGrowth();
    EXPECT_EQ(b.IDs().GrowDelta(), c.Grow) << c.Records;
    EXPECT_EQ(b.IDs().MaxDelta(), c.Max) << c.Records;
  }
}

// ---- buffer pool -----------------------------------------------------------

TEST(TZDRRecordBufferCache, HandsBackAReleasedBufferBeforeMakingANewOne) {
  // Taken before the inner block, which ends the pool's life, so that the last check compares the
  // memory with and without a pool.
  const Int64 before = ZDRMemoryManager()->AllocatedBytes();
  {
    TZDRRecordBufferCache cache(48);
    void* a = cache.Acquire();
    void* b = cache.Acquire();
    void* c = cache.Acquire();
    EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(a), 48);
    EXPECT_EQ(std::set<void*>({a, b, c}).size(), 3u);
    cache.Release(b);
    EXPECT_EQ(cache.GetUsedCount(), 2);
    // Two of the three buffers are in use, so the released one comes back and the pool stays at 3.
    // With none free the next call makes a fourth.
    EXPECT_EQ(cache.Acquire(), b);
    EXPECT_EQ(cache.GetCount(), 3);
    void* d = cache.Acquire();
    EXPECT_EQ(std::set<void*>({a, b, c, d}).size(), 4u);
    EXPECT_EQ(cache.GetCount(), 4);
    EXPECT_EQ(cache.GetUsedCount(), 4);

    // This buffer lies on the stack and does not come from the pool, so releasing it must not
    // change the count of used ones.
    Byte foreign[48];
    cache.Release(foreign);  // ignored
    cache.Release(nullptr);
    EXPECT_EQ(cache.GetUsedCount(), 4);
    cache.Release(a);
    cache.Release(c);
    EXPECT_EQ(cache.Acquire(), a);  // the lowest free one first
    EXPECT_EQ(cache.GetUsedCount(), 3);
  }
  EXPECT_EQ(ZDRMemoryManager()->AllocatedBytes(), before);  // the pool freed every buffer
}

TEST(TZDRRecordBufferCache, ThreadsNeverShareABuffer) {
  TZDRRecordBufferCache cache(16);
  constexpr int Threads = 4;
  std::vector<std::thread> workers;
  // Each thread writes only its own int, so no lock is needed. Elements of a vector of bool could
  // share a byte and would not do.
  std::vector<int> clashes(Threads, 0);  // one element per thread
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        Byte* buffer = static_cast<Byte*>(cache.Acquire());
        // Fills the buffer with the thread's number and reads it back. If another thread held the
        // same buffer, its number could appear in between.
        for (int i = 0; i < 16; ++i) buffer[i] = static_cast<Byte>(t);
        for (int i = 0; i < 16; ++i)
          if (buffer[i] != static_cast<Byte>(t)) clashes[t] = 1;
        cache.Release(buffer);
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(clashes[t], 0);
  EXPECT_EQ(cache.GetUsedCount(), 0);
  // A thread holds one buffer at a time, so four threads need four at most, however many rounds
  // they run.
  EXPECT_LE(cache.GetCount(), Threads);
}

}  // namespace
