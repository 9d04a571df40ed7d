// Processes killed in the middle of their transactions: the pages those
// transactions took from the free space go back when the file is opened
// next, so that a file that many killed processes worked on needs no more
// pages than the same work that ended in a rollback.
//
// VX_KILL_ROUNDS sets how many processes are killed (300 for a long run).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/win/Process.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"

namespace {

using disk_cursor::TCursorSession;
using disk_cursor::TTableCursor;

constexpr Int64 CommittedRows = 40;

Integer UsedPages(TCursorSession& Session) {
  TZDRDiskPageManager* pages = dynamic_cast<TZDRDiskDatabaseData&>(*Session.S.DatabaseData).GetDiskPageManager();
  return pages->GetTotalPageCount() - pages->GetFreePageCount();
}

bool FindID(TTableCursor& c, Int64 ID) {
  return c.Find(u"IX_ID", 1, [&](Byte* Key) { c.Put(0, ID, Key); }) && c.Int(0) == ID;
}

class KilledTransactionTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }

  void Create(const AnsiString& path) {
    TCursorSession session(path);
    session.CreateDatabase();
    session.CreateTable(u"NOTES", {{u"ID", aftLargeInt}, {u"NAME", aftVarchar, 24}, {u"DATA", aftBLOB}},
                        {{u"IX_ID", {{u"ID"}}, true, true}, {u"IX_NAME", {{u"NAME"}}}});
    TTableCursor& c = session.Cursor(u"NOTES");
    session.S.StartTransaction();
    for (Int64 id = 1; id <= CommittedRows; ++id) Insert(c, id, 20);
    session.S.Commit(false);
  }
  static void Insert(TTableCursor& c, Int64 ID, size_t BLOBSize) {
    c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
    c.Put(0, ID);
    c.Put(1, "name" + std::to_string(ID * 37 % 1000));
    c.PutBLOB(2, std::string(BLOBSize, static_cast<char>('a' + ID % 26)));
    c.C.PostRecord(true);
    c.Require(c.C.LastResult == 0, "insert");
  }

  // A transaction that takes pages for new rows and new BLOB values, frees
  // some of committed rows, and is then killed (or rolled back).
  static int Work(const AnsiString& path, TChildProcess& self, bool Killed) {
    try {
      TCursorSession session(path);
      TTableCursor& c = session.Cursor(u"NOTES");
      session.S.StartTransaction();
      for (Int64 id = 1000; id < 1030; ++id) Insert(c, id, 1500);
      for (Int64 id = 1; id <= 10; ++id) {
        c.Require(FindID(c, id), "the row to update");
        c.C.EditRecord();
        c.PutBLOB(2, std::string(3000, 'u'));
        c.C.PostRecord(false);
        c.Require(c.C.LastResult == 0, "update");
      }
      for (Int64 id = 11; id <= 15; ++id) {
        c.Require(FindID(c, id), "the row to delete");
        c.C.DeleteRecord();
        c.Require(c.C.LastResult == 0, "delete");
      }
      if (Killed) {
        self.Send('w');
        self.Receive();  // killed here, its transaction open
      }
      session.S.Rollback();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      return 1;
    }
    return 0;
  }

  // Transactions that commit, in turns: one adds 30 rows with BLOB values
  // and rewrites the BLOBs of ten committed rows, the next takes them away
  // again, Count of them (endless for a negative Count).
  static int CommittingWork(const AnsiString& path, TChildProcess* self, int Count) {
    try {
      TCursorSession session(path);
      TTableCursor& c = session.Cursor(u"NOTES");
      if (self != nullptr) self->Send('s');
      for (int k = 0; Count < 0 || k < Count; ++k) {
        session.S.StartTransaction();
        const bool adding = !FindID(c, 1000);
        for (Int64 id = 1000; id < 1030; ++id) {
          if (adding) {
            Insert(c, id, 1500);
          } else if (FindID(c, id)) {
            c.C.DeleteRecord();
            c.Require(c.C.LastResult == 0, "delete");
          }
        }
        for (Int64 id = 1; id <= 10; ++id) {
          c.Require(FindID(c, id), "the row to update");
          c.C.EditRecord();
          c.PutBLOB(2, std::string(adding ? 3000 : 20, 'u'));
          c.C.PostRecord(false);
          c.Require(c.C.LastResult == 0, "update");
        }
        session.S.Commit(false);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      return 1;
    }
    return 0;
  }

  // The pages the file uses after Rounds processes did the work, each
  // killed or not; the committed rows must all be there.
  Integer UsedAfter(const AnsiString& path, const std::string& original, int Rounds, bool Killed) {
    for (const char* suffix : {".journal", ".journal-1"}) std::filesystem::remove((path + suffix).c_str());
    Put(path, original);
    for (int round = 0; round < Rounds; ++round) {
      StopCacheManagerThread();
      TChildProcess child([&](TChildProcess& self) { return Work(path, self, Killed); });
      if (Killed) {
        EXPECT_EQ(child.Receive(), 'w') << "round " << round;
        child.Kill();
      } else {
        EXPECT_EQ(child.Wait(), 0) << "round " << round;
      }
    }
    TCursorSession session(path);
    TTableCursor& c = session.Cursor(u"NOTES");
    EXPECT_EQ(c.C.GetRecordCount(), CommittedRows);
    for (Int64 id = 1; id <= CommittedRows; ++id) EXPECT_TRUE(FindID(c, id)) << id;
    return UsedPages(session);
  }

  TZDRMemoryManagerReference Reference;
};

TEST_F(KilledTransactionTest, PagesThatKilledTransactionsTookGoBackAtTheNextOpen) {
  const char* text = std::getenv("VX_KILL_ROUNDS");
  const int rounds = text != nullptr && *text != 0 ? std::atoi(text) : 6;
  const AnsiString path = Path();
  Create(path);
  ASSERT_TRUE(GetOpenDatabaseDatas().empty());
  const std::string original = Content(path);
  const Integer withoutKills = UsedAfter(path, original, rounds, false);
  const Integer withKills = UsedAfter(path, original, rounds, true);
  std::printf("killed transactions: %d rounds, %d pages used after rollbacks, %d after kills\n", rounds, withoutKills,
              withKills);
  EXPECT_EQ(withKills, withoutKills);
}

// Writers killed at a random moment of committing transactions: in a
// write, in the commit, between two of them. Whatever state the last commit
// left, one more turn of the work brings the file back to the same rows, and
// it must then need the pages that the same work needs without kills, give or
// take a few.
TEST_F(KilledTransactionTest, PagesOfWritersKilledInTheirCommitsGoBackAtTheNextOpen) {
  const char* text = std::getenv("VX_KILL_ROUNDS");
  const int rounds = text != nullptr && *text != 0 ? std::atoi(text) : 6;
  const char* seedText = std::getenv("VX_KILL_SEED");
  std::mt19937 random(seedText != nullptr && *seedText != 0 ? static_cast<unsigned>(std::atoi(seedText)) : 681u);
  const AnsiString path = Path();
  Create(path);
  ASSERT_TRUE(GetOpenDatabaseDatas().empty());
  const std::string original = Content(path);
  auto settle = [&] {
    // Back to the committed rows alone: one more turn when the added rows
    // are there.
    {
      TCursorSession session(path);
      TTableCursor& c = session.Cursor(u"NOTES");
      if (!FindID(c, 1000)) return;
    }
    EXPECT_EQ(CommittingWork(path, nullptr, 1), 0);
  };
  auto used = [&] {
    TCursorSession session(path);
    TTableCursor& c = session.Cursor(u"NOTES");
    EXPECT_EQ(c.C.GetRecordCount(), CommittedRows);
    return UsedPages(session);
  };
  EXPECT_EQ(CommittingWork(path, nullptr, 2 * rounds), 0);
  settle();
  const Integer withoutKills = used();
  for (const char* suffix : {".journal", ".journal-1"}) std::filesystem::remove((path + suffix).c_str());
  Put(path, original);
  for (int round = 0; round < rounds; ++round) {
    StopCacheManagerThread();
    TChildProcess child([&](TChildProcess& self) { return CommittingWork(path, &self, -1); });
    EXPECT_EQ(child.Receive(), 's');
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 200));
    child.Kill();
  }
  settle();
  const Integer withKills = used();
  std::printf("writers killed at random: %d rounds, %d pages used without kills, %d after the kills\n", rounds,
              withoutKills, withKills);
  EXPECT_LE(withKills, withoutKills + 4);
}

}  // namespace
