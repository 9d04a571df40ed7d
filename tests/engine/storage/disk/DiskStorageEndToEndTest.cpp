// The storage as a whole: a database file with three tables and their
// indexes, rows inserted, updated and deleted by two processes in turn, every
// index checked against a full scan, and the file reopened.
//
// VX_STORAGE_ROWS sets the rows per table (100000 for the full run); the
// default keeps the test quick under the sanitizers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/Transaction.h"
#include "platform/win/Process.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"

namespace disktable_test {
namespace {

Integer RowCount() {
  const char* text = std::getenv("VX_STORAGE_ROWS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? static_cast<Integer>(value) : 3000;
}

constexpr Integer Batch = 500;
const char16_t* const EndToEndTables[] = {u"ORDERS", u"ITEMS", u"NOTES"};

// What a row holds after each step; both processes compute it the same way.
struct TRow {
  Integer Qty = 0;
  std::string Name;
};

std::string NameOf(Integer ID, Integer Version) {
  return "n" + std::to_string((ID * 7919 + Version * 104729) % 100003) + "-" + std::to_string(Version);
}

// The steps: the parent inserts the first half, the child the second half
// and then updates every third row and deletes every fifth, the parent then
// updates every fourth and deletes every eleventh.
bool DeletedByChild(Integer ID) { return ID % 5 == 0; }
bool DeletedByParent(Integer ID) { return ID % 11 == 0; }

std::map<Integer, TRow> Expected(Integer Rows) {
  std::map<Integer, TRow> rows;
  for (Integer id = 1; id <= Rows; ++id) {
    if (DeletedByChild(id) || DeletedByParent(id)) continue;
    TRow r{id % 97, NameOf(id, 0)};
    if (id % 3 == 0) r = {r.Qty + 1000, NameOf(id, 1)};
    if (id % 4 == 0) r = {r.Qty + 2000, NameOf(id, 2)};
    rows[id] = r;
  }
  return rows;
}

// One process's work on the file: its own database data and session, one
// exclusive cursor per table, changes committed in batches.
class TProcess : public TDiskConnection {
public:
  using TDiskConnection::TDiskConnection;

  void CreateTables() {
    for (const char16_t* name : EndToEndTables) {
      TZDRFieldDefs fields;
      AddFields(fields, {{u"ID", aftInteger}, {u"QTY", aftInteger}, {u"NAME", aftVarchar, 40}});
      TZDRIndexDefs indexes;
      AddIndex(indexes, u"IX_ID", {u"ID"}, true);
      AddIndex(indexes, u"IX_NAME", {u"NAME"});
      TZDRConstraintDefs constraints;
      TDiskTestCursor creator(S, name);
      Db.GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
    }
  }
  void Open() {
    for (const char16_t* name : EndToEndTables) {
      Cursors.push_back(std::make_unique<TDiskTestCursor>(S, name, true));
      Cursors.back()->Open(Db);
    }
  }

  // Runs Change for each id, Batch of them to a transaction.
  template <class F>
  void InBatches(Integer From, Integer To, F Change) {
    for (Integer id = From; id <= To; ++id) {
      if (!S.Transaction)
        S.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S, &Db), [](TZDRTransaction* T) { delete T; });
      Change(id);
      if ((id - From + 1) % Batch == 0 || id == To) {
        S.Transaction->Commit(false);
        S.Transaction.reset();
      }
    }
  }

  void Insert(Integer From, Integer To) {
    InBatches(From, To, [&](Integer id) {
      for (auto& c : Cursors) {
        c->InitRecordBuffer(c->CurrentRecordBuffer, false);
        DiskTableDataTest::PutInt(*c, 0, id);
        DiskTableDataTest::PutInt(*c, 1, id % 97);
        DiskTableDataTest::PutText(*c, 2, NameOf(id, 0));
        if (!c->Table().InsertRecord(*c)) throw std::runtime_error("insert refused");
      }
    });
  }

  // The record id of every row of a table by its ID, from a full scan.
  std::map<Integer, TZDRRecordID> Scan(TDiskTestCursor& C) {
    return DiskTableDataTest::RecordIDsByID(C);
  }

  bool Place(TDiskTestCursor& C, const TZDRRecordID& ID) {
    C.CurrentRecordID = ID;
    C.Bof = false;
    C.Eof = false;
    return C.Table().GetRecord(C, grmCurrent) == 0;
  }

  void Update(Integer Every, Integer Version, Integer Add) {
    for (auto& c : Cursors) {
      const std::map<Integer, TZDRRecordID> ids = Scan(*c);
      std::vector<Integer> targets;
      for (const auto& [id, rid] : ids)
        if (id % Every == 0) targets.push_back(id);
      if (targets.empty()) continue;
      InBatches(1, static_cast<Integer>(targets.size()), [&](Integer k) {
        const Integer id = targets[static_cast<size_t>(k - 1)];
        if (!Place(*c, ids.at(id))) throw std::runtime_error("row to update is missing");
        DiskTableDataTest::PutInt(*c, 1, DiskTableDataTest::GetInt(*c, 1) + Add);
        DiskTableDataTest::PutText(*c, 2, NameOf(id, Version));
        if (!c->Table().UpdateRecord(*c)) throw std::runtime_error("update refused");
      });
    }
  }

  void Delete(bool (*Deleted)(Integer)) {
    for (auto& c : Cursors) {
      const std::map<Integer, TZDRRecordID> ids = Scan(*c);
      std::vector<TZDRRecordID> targets;
      for (const auto& [id, rid] : ids)
        if (Deleted(id)) targets.push_back(rid);
      if (targets.empty()) continue;
      InBatches(1, static_cast<Integer>(targets.size()), [&](Integer k) {
        if (!Place(*c, targets[static_cast<size_t>(k - 1)])) throw std::runtime_error("row to delete is missing");
        if (!c->Table().DeleteRecord(*c)) throw std::runtime_error("delete refused");
      });
    }
  }

  std::vector<std::unique_ptr<TDiskTestCursor>> Cursors;
};

class DiskStorageEndToEndTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    TStorageTestSession s;
    PrepareTestSession(s, Path());
    TZDRDiskDatabaseData d;
    d.CreateDatabase(s);
  }

  // Every table holds the expected rows, in a full scan and through each
  // index, whose keys come in order.
  void Verify(TProcess& P, const std::map<Integer, TRow>& Want) {
    for (auto& c : P.Cursors) {
      SCOPED_TRACE(std::string(c->TableName.begin(), c->TableName.end()));
      const std::map<Integer, TZDRRecordID> ids = P.Scan(*c);
      ASSERT_EQ(ids.size(), Want.size());
      EXPECT_EQ(c->Table().GetTableRecordCount(), static_cast<Int64>(Want.size()));
      Integer wrong = 0;
      for (const auto& [id, rid] : ids) {
        const auto it = Want.find(id);
        if (it == Want.end() || !P.Place(*c, rid) || DiskTableDataTest::GetInt(*c, 1) != it->second.Qty ||
            DiskTableDataTest::GetText(*c, 2) != it->second.Name)
          ++wrong;
      }
      EXPECT_EQ(wrong, 0) << "rows that differ from what was written";

      const TZDRIndexDefs& indexes = *c->Table().GetIndexDefs();
      ASSERT_EQ(indexes.Count(), 2);
      for (Integer i = 0; i < indexes.Count(); ++i) {
        SCOPED_TRACE(i);
        c->IndexID = indexes.GetIndexDef(i)->ObjectID;
        c->Bof = true;
        c->Eof = false;
        std::map<Integer, TZDRRecordID> seen;
        Integer lastID = -1;
        std::string lastName;
        bool ordered = true;
        for (Byte s = c->Table().GetRecord(*c, grmNext); s == 0; s = c->Table().GetRecord(*c, grmNext)) {
          const Integer id = DiskTableDataTest::GetInt(*c, 0);
          const std::string name = DiskTableDataTest::GetText(*c, 2);
          if (i == 0 ? id <= lastID : name < lastName) ordered = false;
          lastID = id;
          lastName = name;
          seen[id] = c->CurrentRecordID;
        }
        c->IndexID = -1;
        EXPECT_TRUE(ordered);
        EXPECT_TRUE(seen == ids) << "the index and the full scan disagree";
      }
    }
  }
};

TEST_F(DiskStorageEndToEndTest, TwoProcessesInTurnLeaveEveryIndexInStepWithTheRows) {
  const Integer rows = RowCount();
  const Integer half = rows / 2;
  {
    TProcess parent(Path());
    parent.CreateTables();
    parent.Open();
    parent.Insert(1, half);
    parent.Cursors.clear();

    // No cache thread may hold a lock across the fork.
    StopCacheManagerThread();
    const AnsiString path = Path();
    TChildProcess child([&](TChildProcess&) {
      try {
        TProcess other(path);
        other.Open();
        other.Insert(half + 1, rows);
        other.Update(3, 1, 1000);
        other.Delete(&DeletedByChild);
      } catch (const std::exception&) {
        return 1;
      }
      return 0;
    });
    ASSERT_EQ(child.Wait(), 0);

    parent.Open();
    parent.Update(4, 2, 2000);
    parent.Delete(&DeletedByParent);
    Verify(parent, Expected(rows));
  }
  TProcess reopened(Path());
  reopened.Open();
  Verify(reopened, Expected(rows));
}

}  // namespace
}  // namespace disktable_test
