// Scans of a disk table that another session changes between their steps,
// with the page caches trimmed to nothing all the while: one session walks
// the rows one GetRecord at a time while the other (in the same process, or
// through a database data of its own as another process has it) inserts,
// renames and deletes rows, each change committed at once. Against a model:
// every row a step returns carries a value its id had at some point, no row
// comes twice in one walk, the rows that lived through the whole walk all
// come, and a walk after the changes returns exactly the model.
//
// VX_DISK_SCAN_SEED replays a seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"
#include "tests/engine/storage/disk/TinyCache.h"

namespace disktable_test {
namespace {

class DiskTableScanTest : public DiskTableDataTest, public testing::WithParamInterface<bool> {
protected:
  bool Place(TDiskTestCursor& C, const TZDRRecordID& ID) {
    C.CurrentRecordID = ID;
    C.Bof = false;
    C.Eof = false;
    return C.Table().GetRecord(C, grmCurrent) == 0;
  }
  static std::string NameOf(Integer ID, Integer Version) {
    return "n" + std::to_string(ID) + "v" + std::to_string(Version);
  }
};

TEST_P(DiskTableScanTest, AWalkMeetsTheOtherSessionsCommittedChangesAndStorageUnderATinyCache) {
  const char* seedText = std::getenv("VX_DISK_SCAN_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  SCOPED_TRACE(testing::Message() << "VX_DISK_SCAN_SEED=" << seed);
  std::mt19937 random(seed);
  const bool otherProcess = GetParam();

  CreatePeople(*Db, S1);
  TZDRDiskDatabaseData* theirDb = Db.get();
  if (otherProcess) {
    Other = std::make_unique<TZDRDiskDatabaseData>();
    Connect(*Other, S2);
    theirDb = Other.get();
  } else {
    Connect(*Db, S2);
  }
  TDiskTestCursor& walker = OpenCursor(S1);
  TDiskTestCursor& changer = OpenCursor(S2, u"PEOPLE", false, theirDb);

  std::map<Integer, std::string> model;             // id -> its name now
  std::map<Integer, std::set<std::string>> names;   // every name an id had
  Integer nextID = 1;
  Integer version = 0;
  std::map<Integer, TZDRRecordID> where;           // id -> its row
  // The first rows in one transaction: each commit of its own is flushed.
  S2.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S2, theirDb), [](TZDRTransaction* T) { delete T; });
  for (; nextID <= 120; ++nextID) {
    where[nextID] = InsertRow(changer, nextID, NameOf(nextID, 0));
    model[nextID] = NameOf(nextID, 0);
    names[nextID].insert(NameOf(nextID, 0));
  }
  S2.Transaction->Commit(false);
  S2.Transaction.reset();

  TTinyCache tiny;
  ASSERT_NE(CacheManagerThread(), nullptr);
  const Integer passes = CacheManagerThread()->PassCount();
  int steps = 0;
  for (int walk = 0; walk < 3; ++walk) {
    SCOPED_TRACE(testing::Message() << "walk " << walk);
    std::set<Integer> before;
    for (const auto& [id, name] : model) before.insert(id);
    std::set<Integer> touched;  // deleted or renamed during this walk
    std::set<Integer> seen;
    walker.Bof = true;
    walker.Eof = false;
    for (Byte status = walker.Table().GetRecord(walker, grmNext); status == 0;
         status = walker.Table().GetRecord(walker, grmNext)) {
      walker.Bof = false;
      // Now and then the walk lets the cache thread make a pass, so that
      // trims fall between its steps however busy the machine is.
      if (++steps % 8 == 0) WaitForACachePass();
      const Integer id = GetInt(walker, 0);
      const std::string name = GetText(walker, 1);
      ASSERT_TRUE(seen.insert(id).second) << "row " << id << " twice";
      ASSERT_EQ(names.count(id), 1u) << "row " << id << " never existed";
      EXPECT_EQ(names[id].count(name), 1u) << "row " << id << " shows " << name;
      // Between the walker's steps the other session commits a change.
      const int what = std::uniform_int_distribution<int>(0, 29)(random);
      if (what < 3) {
        where[nextID] = InsertRow(changer, nextID, NameOf(nextID, 0));
        model[nextID] = NameOf(nextID, 0);
        names[nextID].insert(NameOf(nextID, 0));
        ++nextID;
      } else if (what < 7 && !model.empty()) {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
        const Integer target = it->first;
        ASSERT_TRUE(Place(changer, where.at(target)));
        touched.insert(target);
        if (what < 5) {
          // A longer name now and then, so that the text moves to another
          // item.
          const std::string name2 = NameOf(target, ++version) + (what == 4 ? "+longer" : "");
          PutText(changer, 1, name2);
          ASSERT_TRUE(changer.Table().UpdateRecord(changer));
          where[target] = changer.CurrentRecordID;
          model[target] = name2;
          names[target].insert(name2);
        } else {
          ASSERT_TRUE(changer.Table().DeleteRecord(changer));
          model.erase(target);
          where.erase(target);
        }
      }
    }
    for (Integer id : before) {
      if (touched.count(id) == 0) {
        EXPECT_EQ(seen.count(id), 1u) << "row " << id << " was not met";
      }
    }
  }

  // The trimming went on under the walks.
  EXPECT_GT(CacheManagerThread()->PassCount() - passes, 20);

  // Both sessions read what the model holds, from storage.
  for (TDiskTestCursor* c : {&walker, &changer}) {
    std::map<Integer, std::string> read;
    c->Bof = true;
    c->Eof = false;
    for (Byte status = c->Table().GetRecord(*c, grmNext); status == 0;
         status = c->Table().GetRecord(*c, grmNext)) {
      c->Bof = false;
      read[GetInt(*c, 0)] = GetText(*c, 1);
    }
    EXPECT_EQ(read, model);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, DiskTableScanTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "OtherProcess" : "SameProcess");
                         });

}  // namespace
}  // namespace disktable_test
