// Row changes of a disk table in transactions, against a model of the rows:
// one session inserts, updates and deletes rows in transactions that it
// commits or rolls back, some of its changes failing part way (after the
// row's text was already stored, or at a duplicate key), while another
// session (in the same process, or through a database data of its own as
// another process has it) commits changes of its own between the
// transactions, and reads what was committed in the middle of the writer's;
// now and then a process opening the file anew reads it too.
// After every transaction both sessions read exactly the model (the
// auto-increment values too, which a failed insert and a rolled back
// transaction give back) and the table's row count agrees, and
// inside a transaction the search for a page with space answers the first
// page of the map that has room, as a plain look at every map entry finds
// it, however the map changed, was rolled back or was changed by the other
// session before.
//
// VX_ROW_CHANGES_SEED replays a seed, VX_ROW_CHANGES_ROUNDS sets the number
// of transactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/DiskRecordManager.h"
#include "engine/storage/disk/TablePageMap.h"
#include "engine/storage/page/Page.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace disktable_test {
namespace {

struct TModelRow {
  std::string Name;
  bool HasData = false;
  std::string Data;
  Integer Serial = -1;  // the auto-increment value the insert took
  friend bool operator==(const TModelRow&, const TModelRow&) = default;
};
using TRowModel = std::map<Integer, TModelRow>;

class RowChangesModelTest : public DiskTableDataTest, public testing::WithParamInterface<bool> {
protected:
  bool Place(TDiskTestCursor& C, const TZDRRecordID& ID) {
    C.CurrentRecordID = ID;
    C.Bof = false;
    C.Eof = false;
    return C.Table().GetRecord(C, grmCurrent) == 0;
  }
  // Every row the cursor's session reads, by id, and where each lies.
  TRowModel ReadAll(TDiskTestCursor& C, std::map<Integer, TZDRRecordID>* Where = nullptr) {
    TRowModel rows;
    C.Bof = true;
    C.Eof = false;
    for (Byte status = C.Table().GetRecord(C, grmNext); status == 0; status = C.Table().GetRecord(C, grmNext)) {
      C.Bof = false;
      TModelRow row;
      row.Name = GetText(C, 1);
      row.HasData = !IsRecordFieldNull(2, C.CurrentRecordBuffer);
      if (row.HasData) row.Data = ReadBLOB(C, 2);
      row.Serial = GetInt(C, 3);
      const Integer id = GetInt(C, 0);
      EXPECT_EQ(rows.count(id), 0u) << "row " << id << " twice";
      rows[id] = row;
      if (Where != nullptr) (*Where)[id] = C.CurrentRecordID;
    }
    return rows;
  }
  // Sets the row's fields in the cursor's buffer.
  void Fill(TDiskTestCursor& C, Integer ID, const TModelRow& Row) {
    PutInt(C, 0, ID);
    PutText(C, 1, Row.Name);
    if (Row.HasData) {
      PutBLOB(C, 2, Row.Data);
    } else {
      C.Table().FreeBLOB(C.CurrentRecordBuffer, 2);
    }
  }
  static std::string Text(std::mt19937& Random, size_t Length, char First) {
    std::string s(Length, First);
    for (char& c : s) c = static_cast<char>(First + Random() % 26);
    return s;
  }
  static TModelRow RandomRow(std::mt19937& Random) {
    TModelRow row;
    // Short and long texts, so that string items of many sizes fill and
    // free the item pages.
    row.Name = Text(Random, 1 + Random() % 20, 'a');
    row.HasData = Random() % 3 != 0;
    if (row.HasData) {
      const size_t sizes[4] = {1, 300, 1500, 3900};
      row.Data = Text(Random, 1 + Random() % sizes[Random() % 4], 'A');
    }
    return row;
  }

  // A threshold at or next to the value of a random page of the state (any
  // value when there is none).
  static Integer ThresholdNear(TZDRTablePageMapsManager& Map, Integer Session, Byte State, std::mt19937& Random) {
    std::vector<Integer> values;
    const Integer limit = Map.DataPageLimit();
    for (Integer pageNo = 0; pageNo < limit; ++pageNo) {
      Word value = 0;
      Byte state = 0;
      Map.GetPageEntry(Session, pageNo, value, state);
      if (value != TablePageMapNoPage && state == State) values.push_back(value);
    }
    if (values.empty()) return static_cast<Integer>(1 + Random() % 600);
    return std::max<Integer>(1, values[Random() % values.size()] + static_cast<Integer>(Random() % 3) - 1);
  }

  // The first page of the table's map (in the order the search probes, the
  // last map page first) whose entry in State fits Threshold, by a look at
  // every entry; -1 when none fits.
  static Integer FirstFit(TZDRTablePageMapsManager& Map, Integer Session, Byte State, Integer Threshold) {
    const Integer e = Map.EntriesPerMapPage();
    for (Integer position = Map.MapPageCount() - 1; position >= 0; --position) {
      const Integer end = std::min<Integer>(e, Map.DataPageLimit() - position * e);
      for (Integer j = 0; j < end; ++j) {
        Word value = 0;
        Byte state = 0;
        Map.GetPageEntry(Session, position * e + j, value, state);
        if (value == TablePageMapNoPage || state != State) continue;
        if (State == TablePageMapRows ? value < Threshold : value >= Threshold) return position * e + j;
      }
    }
    return -1;
  }
};

TEST_P(RowChangesModelTest, TransactionsWithFailedChangesAndAnotherSessionKeepTheRowsAndTheSpaceSearchRight) {
  const unsigned seed = static_cast<unsigned>(EnvNumber("VX_ROW_CHANGES_SEED", 20261218));
  const Integer rounds = static_cast<Integer>(EnvNumber("VX_ROW_CHANGES_ROUNDS", 16));
  SCOPED_TRACE(testing::Message() << "VX_ROW_CHANGES_SEED=" << seed);
  std::mt19937 random(seed);
  const bool otherProcess = GetParam();

  {
    // The standard table's fields and an auto-increment one, whose value a
    // failed insert and a rolled back transaction give back.
    TZDRFieldDefs fields;
    AddFields(fields, {{u"ID", aftInteger}, {u"NAME", aftVarchar, 20}, {u"DATA", aftBLOB}, {u"SERIAL", aftAutoIncInteger}});
    TZDRIndexDefs indexes;
    AddIndex(indexes, u"IX_ID", {u"ID"}, true);
    TZDRConstraintDefs constraints;
    TDiskTestCursor creator(S1, u"PEOPLE");
    Db->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  }
  // Rows of another table, added between the transactions, spread the
  // table's pages over many blocks of the map's entries.
  CreatePeople(*Db, S1, u"PADDING", false);
  TZDRDiskDatabaseData* theirDb = Db.get();
  if (otherProcess) {
    Other = std::make_unique<TZDRDiskDatabaseData>();
    Connect(*Other, S2);
    theirDb = Other.get();
  } else {
    Connect(*Db, S2);
  }
  TDiskTestCursor& writer = OpenCursor(S1);
  TDiskTestCursor& other = OpenCursor(S2, u"PEOPLE", false, theirDb);
  TDiskTestCursor& padding = OpenCursor(S2, u"PADDING", false, theirDb);
  Integer paddingRows = 0;

  TRowModel model;
  Integer serial = 0;  // the next auto-increment value, committed
  std::map<Integer, TZDRRecordID> where;
  Integer nextID = 1;
  Integer searches = 0;
  Integer failed = 0;
  Integer reopened = 0;
  auto pick = [&](const TRowModel& Rows) {
    auto it = Rows.begin();
    std::advance(it, static_cast<long>(random() % Rows.size()));
    return it->first;
  };

  // New pages go to the file at once from the first, after a few held, or
  // after the usual megabyte (these transactions stay under it).
  const TZDRScopeExit holdBack([]() noexcept { SetPendingHoldBytesForTesting(-1); });
  for (Integer round = 0; round < rounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const Int64 holdBytes[3] = {0, 16 << 10, -1};
    SetPendingHoldBytesForTesting(holdBytes[random() % 3]);
    // The other session's own changes, each committed at once.
    S2.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S2, theirDb), [](TZDRTransaction* T) { delete T; });
    for (Integer k = static_cast<Integer>(random() % 40); k > 0; --k)
      InsertRow(padding, ++paddingRows, "pad", std::string(3000, 'p'));
    S2.Transaction->Commit(false);
    S2.Transaction.reset();
    {
      std::map<Integer, TZDRRecordID> theirWhere;
      ASSERT_EQ(ReadAll(other, &theirWhere), model);
      // None at all now and then: the writer's next transaction then
      // starts from its own last one, committed or rolled back.
      const Integer changes = random() % 3 == 0 ? 0 : static_cast<Integer>(1 + random() % 5);
      for (Integer k = 0; k < changes; ++k) {
        const Integer what = static_cast<Integer>(random() % 3);
        if (what == 0 || model.empty()) {
          const TModelRow row = RandomRow(random);
          other.InitRecordBuffer(other.CurrentRecordBuffer, false);
          Fill(other, nextID, row);
          ASSERT_TRUE(other.Table().InsertRecord(other));
          theirWhere[nextID] = other.CurrentRecordID;
          model[nextID] = row;
          model[nextID++].Serial = serial++;
        } else {
          const Integer id = pick(model);
          ASSERT_TRUE(Place(other, theirWhere.at(id)));
          if (what == 1) {
            TModelRow row = RandomRow(random);
            Fill(other, id, row);
            ASSERT_TRUE(other.Table().UpdateRecord(other));
            theirWhere[id] = other.CurrentRecordID;
            row.Serial = model[id].Serial;
            model[id] = row;
          } else {
            ASSERT_TRUE(other.Table().DeleteRecord(other));
            theirWhere.erase(id);
            model.erase(id);
          }
        }
      }
    }

    // The writer's transaction.
    ASSERT_EQ(ReadAll(writer, &where), model);
    TRowModel changed = model;
    Integer changedSerial = serial;
    S1.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S1, Db.get()), [](TZDRTransaction* T) { delete T; });
    // A failed check leaves no transaction open behind it.
    struct TEndTransaction {
      TStorageTestSession& S;
      ~TEndTransaction() {
        if (!S.Transaction) return;
        try {
          S.Transaction->Rollback();
        } catch (...) {
        }
        S.Transaction.reset();
      }
    } endTransaction{S1};
    const Integer steps = 10 + static_cast<Integer>(random() % 40);
    for (Integer step = 0; step < steps; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      const Integer what = static_cast<Integer>(random() % 10);
      if (what < 4 || changed.empty()) {
        const TModelRow row = RandomRow(random);
        writer.InitRecordBuffer(writer.CurrentRecordBuffer, false);
        Fill(writer, nextID, row);
        ASSERT_TRUE(writer.Table().InsertRecord(writer));
        where[nextID] = writer.CurrentRecordID;
        changed[nextID] = row;
        changed[nextID++].Serial = changedSerial++;
      } else if (what < 6) {
        const Integer id = pick(changed);
        ASSERT_TRUE(Place(writer, where.at(id)));
        TModelRow row = RandomRow(random);
        Fill(writer, id, row);
        ASSERT_TRUE(writer.Table().UpdateRecord(writer));
        where[id] = writer.CurrentRecordID;
        row.Serial = changed[id].Serial;
        changed[id] = row;
      } else if (what < 8) {
        const Integer id = pick(changed);
        ASSERT_TRUE(Place(writer, where.at(id)));
        ASSERT_TRUE(writer.Table().DeleteRecord(writer));
        where.erase(id);
        changed.erase(id);
      } else {
        // A change that fails part way: a value block that does not exist,
        // met after the name's item was stored, so that the row change
        // goes back to its mark.
        writer.InitRecordBuffer(writer.CurrentRecordBuffer, false);
        PutInt(writer, 0, nextID);
        PutText(writer, 1, Text(random, 1 + random() % 20, 'a'));
        Byte* slot = writer.CurrentRecordBuffer + writer.FieldDefs->GetFieldDef(2)->BufferOffset;
        WriteBLOBSlotHandle(slot, 0x7FFFFFF0u);
        WriteBLOBSlotMarker(slot, BLOBSlotOwned);
        SetRecordFieldNull(2, false, writer.CurrentRecordBuffer);
        Integer code = 0;
        try {
          writer.Table().InsertRecord(writer);
        } catch (const EZDRException& e) {
          code = e.NativeError;
        }
        WriteBLOBSlotMarker(slot, 0);
        SetRecordFieldNull(2, true, writer.CurrentRecordBuffer);
        ASSERT_EQ(code, 10548);
        ++failed;
      }
      // The other session reads what was committed, in the middle of the
      // writer's transaction.
      if (random() % 8 == 0) {
        ASSERT_EQ(ReadAll(other), model);
        EXPECT_EQ(other.Table().GetRecordCount(other, false), static_cast<Int64>(model.size()));
      }
      // The search for space in this transaction answers the first fitting
      // page, for rows and for items of a random size.
      auto& table = static_cast<TZDRDiskTableData&>(writer.Table());
      TZDRTablePageMapsManager& map = table.DiskRecordManager()->PageMaps();
      for (const Byte state : {TablePageMapRows, TablePageMapStringItems, TablePageMapBLOBItems}) {
        // Thresholds at and next to a value some page of the state has,
        // where a summary that lags behind the pages answers wrongly.
        const Integer threshold = ThresholdNear(map, S1.SessionID, state, random);
        const Integer expected = FirstFit(map, S1.SessionID, state, threshold);
        if (expected >= 0 && map.MapPageCount() <= map.RandomSearchRetryCount()) {
          Word value = 0;
          TZDRPage* page = map.FindPageWithSpace(S1.SessionID, state, value, threshold);
          const Integer found = page->PageNo;
          table.ReleasePage(page);
          ASSERT_EQ(found, expected) << "state " << int(state) << ", threshold " << threshold;
          ++searches;
        }
      }
    }
    ASSERT_EQ(ReadAll(writer), changed);
    EXPECT_EQ(writer.Table().GetRecordCount(writer, false), static_cast<Int64>(changed.size()));
    if (random() % 3 == 0) {
      S1.Transaction->Rollback();
    } else {
      S1.Transaction->Commit(false);
      model = std::move(changed);
      serial = changedSerial;
    }
    S1.Transaction.reset();
    ASSERT_EQ(ReadAll(writer), model);
    ASSERT_EQ(ReadAll(other), model);
    EXPECT_EQ(other.Table().GetRecordCount(other, false), static_cast<Int64>(model.size()));
    // Now and then a process that opens the file anew reads the model: the
    // new pages a commit wrote at once, and those a rollback gave back, are
    // what the file holds.
    if (random() % 4 == 0 || round + 1 == rounds) {
      TStorageTestSession session;
      TZDRDiskDatabaseData opener;
      Connect(opener, session);
      {
        TDiskTestCursor reader(session, u"PEOPLE", false);
        reader.Open(opener);
        EXPECT_EQ(ReadAll(reader), model);
        ++reopened;
      }
      opener.DisconnectSession(session);
    }
  }
  // The model's changes did happen, and the checks ran.
  EXPECT_GT(failed, 0);
  EXPECT_GT(searches, 0);
  EXPECT_GT(reopened, 0);
  // New pages of the writer's transactions went to the file at once.
  EXPECT_GT(Disk().BytesWrittenAtOnce(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, RowChangesModelTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "OtherProcess" : "SameProcess");
                         });

}  // namespace
}  // namespace disktable_test
