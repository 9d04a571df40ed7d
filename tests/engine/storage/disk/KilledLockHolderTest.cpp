// Record locks of processes killed in the middle of their transactions. The
// lock file's session data is written in place, outside the rollback journal
// and without a flush, so what a killed writer leaves of it is whatever it
// had written: this must never keep a live session from a row, never let a
// live session's lock go, and never bring back or lose a committed change.
//
// A holder process keeps one row locked for the whole test. In each round a
// writer process runs transactions that lock and change random rows (some
// rolled back, some asking for the holder's row, which it must be refused)
// and is killed at a random moment; then this process finds exactly the
// reported changes (the one in flight whole or absent), can lock every other
// row without waiting, and is refused the holder's.
//
// VX_LOCK_KILL_ROUNDS sets the rounds (300 for a long run), VX_LOCK_KILL_SEED
// replays one run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/page/Caches.h"
#include "platform/win/Process.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

using disk_cursor::TCursorSession;
using disk_cursor::TTableCursor;

constexpr Int64 RowCount = 8;
// The row the holder keeps locked.
constexpr Int64 HeldRow = RowCount;

using TRows = std::map<Int64, Int64>;  // ID -> QTY

struct TTransaction {
  std::vector<std::pair<Int64, Int64>> Changes;  // ID, new QTY
  bool Commits = true;
  bool AsksForHeldRow = false;
};

// Transaction Txn of a round: two to four rows of the free ones, each given a
// value of its own.
TTransaction TransactionOf(unsigned Seed, Integer Txn) {
  std::mt19937 r(Seed * 7919u + static_cast<unsigned>(Txn));
  TTransaction t;
  std::vector<Int64> ids;
  for (Int64 id = 1; id < HeldRow; ++id) ids.push_back(id);
  std::shuffle(ids.begin(), ids.end(), r);
  const size_t count = 2 + r() % 3;
  for (size_t i = 0; i < count; ++i) t.Changes.emplace_back(ids[i], Int64(Txn) * 100 + ids[i] + Int64(r() % 50));
  t.Commits = r() % 4 != 0;
  t.AsksForHeldRow = r() % 3 == 0;
  return t;
}

// Whether the row the cursor stands on can be locked for an edit now (the
// sessions of the test wait for nobody); the edit is left open.
bool Locks(TTableCursor& c) {
  try {
    c.C.EditRecord();
  } catch (const EZDRException&) {
    return false;
  }
  return c.C.LastResult == 0;
}

bool FindID(TTableCursor& c, Int64 ID) {
  return c.Find(u"IX_ID", 1, [&](Byte* Key) { c.Put(0, ID, Key); }) && c.Int(0) == ID;
}

TRows ReadRows(TTableCursor& c) {
  TRows rows;
  c.Walk(u"IX_ID", true, [&] { rows[c.Int(0)] = c.Int(1); });
  return rows;
}

class KilledLockHolderTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }

  void Create(const AnsiString& path) {
    TCursorSession session(path);
    session.CreateDatabase();
    session.CreateTable(u"NOTES", {{u"ID", aftLargeInt}, {u"QTY", aftLargeInt}},
                        {{u"IX_ID", {{u"ID"}}, true, true}});
    TTableCursor& c = session.Cursor(u"NOTES");
    session.S.StartTransaction();
    for (Int64 id = 1; id <= RowCount; ++id) {
      c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
      c.Put(0, id);
      c.Put(1, Int64(0));
      c.C.PostRecord(true);
      c.Require(c.C.LastResult == 0, "insert");
    }
    session.S.Commit(false);
  }

  // Locks the held row for an edit and keeps it until told to go (or
  // killed).
  static int Hold(const AnsiString& path, TChildProcess& self) {
    try {
      TCursorSession session(path);
      TTableCursor& c = session.Cursor(u"NOTES");
      c.Require(FindID(c, HeldRow), "the held row");
      c.C.EditRecord();
      c.Require(c.C.LastResult == 0, "locking the held row");
      self.Send('h');
      self.Receive();
      c.C.CancelRecord(false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "holder: %s\n", e.what());
      return 1;
    }
    return 0;
  }

  // The round's transactions, one message each when it ended ('c' commit,
  // 'r' rollback; 'x' when the held row was granted).
  static int Write(const AnsiString& path, unsigned Seed, TChildProcess& self) {
    try {
      TCursorSession session(path);
      TTableCursor& c = session.Cursor(u"NOTES");
      for (Integer txn = 1;; ++txn) {
        const TTransaction t = TransactionOf(Seed, txn);
        session.S.StartTransaction();
        for (size_t i = 0; i < t.Changes.size(); ++i) {
          const auto [id, qty] = t.Changes[i];
          if (t.AsksForHeldRow && i == 1) {
            c.Require(FindID(c, HeldRow), "the held row");
            if (Locks(c)) {
              self.Send('x');
              return 3;
            }
          }
          c.Require(FindID(c, id), "a row to change");
          c.C.EditRecord();
          c.Require(c.C.LastResult == 0, "locking a free row");
          c.Put(1, qty);
          c.C.PostRecord(false);
          c.Require(c.C.LastResult == 0, "update");
        }
        if (t.Commits)
          session.S.Commit(false);
        else
          session.S.Rollback();
        if (!self.Send(t.Commits ? 'c' : 'r')) return 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "writer: %s\n", e.what());
      return 2;
    }
  }

  TZDRMemoryManagerReference Reference;
};

TEST_F(KilledLockHolderTest, LocksOfKilledWritersGoWithThemAndTheLiveOnesStay) {
  const char* roundsText = std::getenv("VX_LOCK_KILL_ROUNDS");
  const char* seedText = std::getenv("VX_LOCK_KILL_SEED");
  const int rounds = roundsText && *roundsText ? std::atoi(roundsText) : 8;
  const unsigned seed = seedText && *seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 9401u;
  std::printf("killed lock holders: %d rounds, seed %u\n", rounds, seed);
  std::mt19937 random(seed);
  const AnsiString path = Path();
  Create(path);
  StopCacheManagerThread();
  TChildProcess holder([&](TChildProcess& self) { return Hold(path, self); });
  ASSERT_EQ(holder.Receive(), 'h');

  TRows model;
  for (Int64 id = 1; id <= RowCount; ++id) model[id] = 0;
  int inFlightPresent = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    const unsigned roundSeed = random();
    StopCacheManagerThread();
    TChildProcess writer([&](TChildProcess& self) { return Write(path, roundSeed, self); });
    const int wait = static_cast<int>(random() % 6);
    std::vector<char> reported;
    while (static_cast<int>(reported.size()) < wait) {
      const char m = writer.Receive();
      ASSERT_NE(m, '\0') << "the writer ended before the kill";
      reported.push_back(m);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    writer.Kill();
    for (char m = writer.Receive(); m != '\0'; m = writer.Receive()) reported.push_back(m);
    for (char m : reported) ASSERT_NE(m, 'x') << "the writer was granted the held row";

    TRows expected = model;
    for (size_t k = 0; k < reported.size(); ++k) {
      const TTransaction t = TransactionOf(roundSeed, static_cast<Integer>(k + 1));
      if (reported[k] == 'c')
        for (const auto& [id, qty] : t.Changes) expected[id] = qty;
    }
    TRows withNext = expected;
    const TTransaction next = TransactionOf(roundSeed, static_cast<Integer>(reported.size() + 1));
    if (next.Commits)
      for (const auto& [id, qty] : next.Changes) withNext[id] = qty;

    TCursorSession session(path);
    TTableCursor& c = session.Cursor(u"NOTES");
    const TRows found = ReadRows(c);
    if (found != expected) {
      ASSERT_TRUE(found == withNext) << "the rows hold neither the " << reported.size()
                                     << " reported transactions nor one more";
      ++inFlightPresent;
    }
    model = found;
    // Every row the holder does not hold can be locked at once (no wait);
    // the holder's is refused.
    session.S.StartTransaction();
    for (Int64 id = 1; id < HeldRow; ++id) {
      ASSERT_TRUE(FindID(c, id));
      const bool locked = Locks(c);
      EXPECT_TRUE(locked) << "row " << id << " stays locked after the kill";
      if (locked) c.C.CancelRecord(false);
    }
    ASSERT_TRUE(FindID(c, HeldRow));
    const bool taken = Locks(c);
    EXPECT_FALSE(taken) << "the live holder's lock went with the killed writer";
    if (taken) c.C.CancelRecord(false);
    session.S.Rollback();
  }
  holder.Send('q');
  EXPECT_EQ(holder.Wait(), 0);
  std::printf("killed lock holders: the transaction in flight present in %d of %d rounds\n", inFlightPresent, rounds);
}

}  // namespace
