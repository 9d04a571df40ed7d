// The session layer's cursor over a disk table from end to end: a table with
// two indexes made in a database file, rows added through the cursor, the
// file reopened by another process that walks, finds, ranges, filters,
// updates and deletes through its cursor, and every index checked against a
// full scan by both processes.
//
// VX_CURSOR_ROWS sets the rows (100000 for the full run); the default keeps
// the test quick under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sessions/LocalSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/values/ZDRVariant.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/DatabaseData.h"
#include "engine/storage/table/TableData.h"
#include "platform/win/Process.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"
#include "tests/engine/storage/table/FakeExpressions.h"

namespace {

Integer RowCount() {
  const char* text = std::getenv("VX_CURSOR_ROWS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? static_cast<Integer>(value) : 2000;
}

constexpr Integer Batch = 500;
constexpr Integer FieldID = 0;
constexpr Integer FieldQty = 1;
constexpr Integer FieldName = 2;

struct TRow {
  Integer Qty = 0;
  std::string Name;
  bool operator==(const TRow&) const = default;
};
using TRows = std::map<Integer, TRow>;

std::string NameOf(Integer ID, Integer Version) {
  return "n" + std::to_string((ID * 7919 + Version * 104729) % 100003) + "-" + std::to_string(Version);
}

// The child updates every third row and deletes every fifth.
TRows Expected(Integer Rows, bool Changed) {
  TRows rows;
  for (Integer id = 1; id <= Rows; ++id) {
    TRow r{id % 97, NameOf(id, 0)};
    if (Changed && id % 5 == 0) continue;
    if (Changed && id % 3 == 0) r = {r.Qty + 1000, NameOf(id, 1)};
    rows[id] = r;
  }
  return rows;
}

// Filters of the form "QTY = N", the only kind this test sets.
class TQtyFilterServices : public fake_expressions::TFakeExpressionServices {
public:
  TZDROwned<TZDRExpression> ParseFilterCondition(TZDRCursor& Cursor, const WideString& Text, bool, bool) override {
    const std::string text(Text.begin(), Text.end());
    if (text.rfind("QTY = ", 0) != 0) throw std::invalid_argument("unexpected filter " + text);
    return Make(*Cursor.FieldDefs, {{u"QTY", fake_expressions::fkEqual, Int64(std::stoll(text.substr(6)))}});
  }
};

void Require(bool Condition, const std::string& What) {
  if (!Condition) throw std::runtime_error(What);
}

// One process's session on the database file and its cursor on ROWS.
class TCursorProcess {
public:
  explicit TCursorProcess(const AnsiString& Path) : Session(Path), S(Session.S) {}
  // The session then rolls back what is open and disconnects.
  ~TCursorProcess() {
    try {
      Close();
    } catch (...) {
    }
  }

  void CreateDatabaseAndTable() {
    Session.CreateDatabase();
    Session.CreateTable(u"ROWS", {{u"ID", aftInteger}, {u"QTY", aftInteger}, {u"NAME", aftVarchar, 40}},
                        {{u"IX_ID", {{u"ID"}}, true}, {u"IX_NAME", {{u"NAME"}}}});
  }
  void Open() {
    if (!S.IsConnected()) S.SetConnected(true);
    C.Session = &S;
    C.TableName = u"ROWS";
    C.OpenTable(nullptr, nullptr, nullptr);
    C.CurrentRecordBuffer = C.AllocRecordBuffer();
    Key = C.AllocRecordBuffer();
    High = C.AllocRecordBuffer();
  }
  void Close() {
    C.SearchKey = nullptr;
    C.CloseTable();
    for (Byte** b : {&C.CurrentRecordBuffer, &Key, &High}) {
      C.FreeRecordBuffer(*b);
      *b = nullptr;
    }
  }

  // Runs Change for each item, Batch of them to a transaction.
  template <class TItems, class TChange>
  void InBatches(const TItems& Items, TChange Change) {
    size_t done = 0;
    for (const auto& item : Items) {
      if (!S.InTransaction()) S.StartTransaction();
      Change(item);
      if (++done % Batch == 0 || done == Items.size()) S.Commit(false);
    }
  }

  void Put(Integer FieldNo, Integer Value, Byte* Buffer = nullptr) { disk_cursor::PutInt(C, FieldNo, Value, Buffer); }
  void Put(Integer FieldNo, const std::string& Value, Byte* Buffer = nullptr) {
    disk_cursor::PutText(C, FieldNo, Value, Buffer);
  }
  Integer Int(Integer FieldNo) { return static_cast<Integer>(disk_cursor::IntOf(C, FieldNo)); }
  std::string Text(Integer FieldNo) { return disk_cursor::TextOf(C, FieldNo); }
  TRow Row() { return {Int(FieldQty), Text(FieldName)}; }

  // The rows in a permuted order, so that neither index follows the
  // physical order.
  void Add(Integer Rows) {
    const Integer step = Rows % 7919 == 0 ? 7907 : 7919;
    std::vector<Integer> ids;
    for (Integer k = 0; k < Rows; ++k) ids.push_back(static_cast<Integer>((Int64(k) * step) % Rows) + 1);
    InBatches(ids, [&](Integer id) {
      C.InitRecordBuffer(C.CurrentRecordBuffer, true);
      Put(FieldID, id);
      Put(FieldQty, id % 97);
      Put(FieldName, NameOf(id, 0));
      C.PostRecord(true);
      Require(C.LastResult == 0, "adding " + std::to_string(id) + ": " + Narrow(C.LastErrorText));
    });
  }

  // Each row by its ID with its record id, walking the current index (or
  // the physical order) forwards.
  std::map<Integer, TZDRRecordID> Walk(std::vector<Integer>* Order = nullptr, TRows* Rows = nullptr) {
    std::map<Integer, TZDRRecordID> ids;
    C.SetToBegin();
    while (C.GetRecord(grmNext) == ZDRGetResult::grOK) {
      const Integer id = Int(FieldID);
      Require(ids.emplace(id, C.CurrentRecordID).second, "row " + std::to_string(id) + " seen twice");
      if (Order != nullptr) Order->push_back(id);
      if (Rows != nullptr) (*Rows)[id] = Row();
    }
    return ids;
  }
  // Stands on the row of that ID through IX_ID.
  bool FindID(Integer ID) {
    C.SetIndexName(u"IX_ID");
    C.InitRecordBuffer(Key, false);
    Put(FieldID, ID, Key);
    C.SearchKey = Key;
    C.SearchKeyInfo.FieldCount = 1;
    if (!C.FindKey(1)) return false;
    Require(C.GetRecord(grmCurrent) == ZDRGetResult::grOK, "the found row cannot be read");
    return Int(FieldID) == ID;
  }
  Integer CountInRange(Integer Low, Integer HighID, bool LowExclusive) {
    C.SetIndexName(u"IX_ID");
    C.InitRecordBuffer(Key, false);
    Put(FieldID, Low, Key);
    C.InitRecordBuffer(High, false);
    Put(FieldID, HighID, High);
    TZDRKeyInfo info;
    info.FieldCount = 1;
    C.SetRange(Key, High, info, info, LowExclusive, false);
    Integer count = 0;
    for (const auto& [id, rid] : Walk()) {
      Require(id >= Low && id <= HighID && !(LowExclusive && id == Low), "row " + std::to_string(id) + " out of range");
      ++count;
    }
    C.CancelRange();
    return count;
  }

  // Everything the cursor shows of the table agrees with Want: the full
  // scan, both indexes (in their order and against the scan), the count,
  // finds, a range and a filter.
  void Verify(const TRows& Want) {
    C.SetIndexName(u"");
    Require(C.IndexID == -1, "no index expected");
    TRows rows;
    const std::map<Integer, TZDRRecordID> scan = Walk(nullptr, &rows);
    Require(rows.size() == Want.size(), "full scan: " + std::to_string(rows.size()) + " rows");
    Require(rows == Want, "full scan: rows differ from what was written");
    Require(C.GetRecordCount() == static_cast<Int64>(Want.size()), "record count");

    C.SetIndexName(u"IX_ID");
    std::vector<Integer> order;
    Require(Walk(&order) == scan, "IX_ID and the full scan disagree");
    for (size_t i = 1; i < order.size(); ++i) Require(order[i - 1] < order[i], "IX_ID out of order");
    std::vector<Integer> backwards;
    C.SetToEnd();
    while (C.GetRecord(grmPrior) == ZDRGetResult::grOK) backwards.push_back(Int(FieldID));
    Require(std::vector<Integer>(backwards.rbegin(), backwards.rend()) == order, "IX_ID backwards");

    C.SetIndexName(u"IX_NAME");
    std::vector<Integer> byName;
    Require(Walk(&byName) == scan, "IX_NAME and the full scan disagree");
    for (size_t i = 1; i < byName.size(); ++i)
      Require(Want.at(byName[i - 1]).Name <= Want.at(byName[i]).Name, "IX_NAME out of order");

    // Finds: present, deleted and beyond the last row.
    const Integer last = Want.empty() ? 0 : Want.rbegin()->first;
    for (Integer id = 1; id <= last; id += std::max<Integer>(1, last / 50)) {
      const bool present = Want.count(id) > 0;
      Require(FindID(id) == present, "find " + std::to_string(id));
      if (present) Require(Row() == Want.at(id), "found row " + std::to_string(id) + " differs");
    }
    Require(!FindID(last + 1), "find beyond the last row");

    const Integer low = last / 3;
    const Integer high = low + last / 4;
    Integer want = 0;
    Integer wantExclusive = 0;
    for (const auto& [id, row] : Want) {
      if (id >= low && id <= high) ++want;
      if (id > low && id <= high) ++wantExclusive;
    }
    Require(CountInRange(low, high, false) == want, "range");
    Require(CountInRange(low, high, true) == wantExclusive, "range with an exclusive low end");

    for (const Integer qty : {5, 1005}) {
      C.SetIndexName(u"IX_ID");
      C.SetFilter(AnsiToWideText("QTY = " + std::to_string(qty)), false, false);
      std::vector<Integer> filtered;
      Walk(&filtered);
      std::vector<Integer> wantFiltered;
      for (const auto& [id, row] : Want)
        if (row.Qty == qty) wantFiltered.push_back(id);
      Require(filtered == wantFiltered, "filter QTY = " + std::to_string(qty));
      Require(C.GetRecordCount() == static_cast<Int64>(wantFiltered.size()), "filtered count");
      C.ClearFilter();
    }
    C.SetIndexName(u"");
  }

  void UpdateAndDelete(Integer Rows) {
    std::vector<Integer> updated;
    std::vector<Integer> deleted;
    for (Integer id = 1; id <= Rows; ++id) {
      if (id % 5 == 0)
        deleted.push_back(id);
      else if (id % 3 == 0)
        updated.push_back(id);
    }
    InBatches(updated, [&](Integer id) {
      Require(FindID(id), "row to update " + std::to_string(id) + " not found");
      C.EditRecord();
      Put(FieldQty, Int(FieldQty) + 1000);
      Put(FieldName, NameOf(id, 1));
      C.PostRecord(false);
      Require(C.LastResult == 0, "updating " + std::to_string(id) + ": " + Narrow(C.LastErrorText));
    });
    InBatches(deleted, [&](Integer id) {
      Require(FindID(id), "row to delete " + std::to_string(id) + " not found");
      C.DeleteRecord();
      Require(C.LastResult == 0, "deleting " + std::to_string(id) + ": " + Narrow(C.LastErrorText));
    });
  }

  static std::string Narrow(const WideString& s) { return std::string(s.begin(), s.end()); }
  static WideString AnsiToWideText(const std::string& s) { return WideString(s.begin(), s.end()); }

  disk_cursor::TCursorSession Session;
  TZDRLocalSession& S;
  TZDRLocalCursor C;
  Byte* Key = nullptr;
  Byte* High = nullptr;
};

class CursorEndToEndTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }
  TZDRMemoryManagerReference Reference;
  TQtyFilterServices Services;
};

// The text of the first failed check of Body, empty when all held.
std::string Failure(const std::function<void()>& Body) {
  try {
    Body();
    return "";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// A failed check in the child comes back as its exit code, its text on
// stderr.
int InChild(const std::function<void()>& Body) {
  const std::string failure = Failure(Body);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "child: %s\n", failure.c_str());
  return 1;
}

TEST_F(CursorEndToEndTest, RowsWrittenThroughTheCursorReadChangeAndCheckOutInAnotherProcess) {
  const Integer rows = RowCount();
  const AnsiString path = Path();
  {
    TCursorProcess maker(path);
    maker.CreateDatabaseAndTable();
    maker.Open();
    maker.Add(rows);
    ASSERT_EQ(Failure([&] { maker.Verify(Expected(rows, false)); }), "");
  }
  ASSERT_TRUE(GetOpenDatabaseDatas().empty()) << "the file is closed before the other process opens it";

  // No cache thread may hold a lock across the fork.
  StopCacheManagerThread();
  TChildProcess child([&](TChildProcess&) {
    return InChild([&] {
      TCursorProcess other(path);
      other.Open();
      other.Verify(Expected(rows, false));
      other.UpdateAndDelete(rows);
      other.Verify(Expected(rows, true));
    });
  });
  ASSERT_EQ(child.Wait(), 0);

  TCursorProcess reopened(path);
  reopened.Open();
  EXPECT_EQ(Failure([&] { reopened.Verify(Expected(rows, true)); }), "");
}

}  // namespace
