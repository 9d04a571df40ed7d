// One session walks a disk table through its indexes, forwards and
// backwards, while a second session of this process inserts, updates and
// deletes rows between the steps, now and then the very row the walker
// stands on. A model of the rows says what each step must find: the row
// that follows the current one's stored key (its new key once it was
// updated), the end, or a missing record once it was deleted; every row
// found carries the values the model holds. Pages of 512 bytes give the
// indexes a few levels at a hundred rows.
//
// VX_INDEX_WALK_SEED replays a seed; VX_INDEX_WALK_STEPS sets the steps
// (scripts/fuzz runs many with a new seed each round).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/btree/BTreeIndex.h"
#include "tests/engine/sessions/DiskCursorSupport.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"
#include "tests/support/EnvNumber.h"

namespace {

using namespace disk_cursor;

constexpr Integer WalkFieldID = 0;
constexpr Integer WalkFieldGroup = 1;
constexpr Integer WalkFieldName = 2;

struct TWalkRow {
  Int64 Group = 0;
  std::string Name;
  // Where the table keeps the row: a deleted row's place goes to a later
  // insert, and a cursor that stood on it then stands on the new row.
  TZDRRecordID Place;
};
using TWalkRows = std::map<Int64, TWalkRow>;

// The walked indexes and the order each gives the model's rows; the ID
// ends every key so that the order is total.
struct TWalkIndex {
  const char16_t* Name;
  bool (*Before)(Int64 IDA, const TWalkRow& A, Int64 IDB, const TWalkRow& B);
};
const std::vector<TWalkIndex>& WalkIndexes() {
  static const std::vector<TWalkIndex> indexes = {
      {u"IX_ID", [](Int64 a, const TWalkRow&, Int64 b, const TWalkRow&) { return a < b; }},
      {u"IX_GROUP",
       [](Int64 a, const TWalkRow& ra, Int64 b, const TWalkRow& rb) {
         return ra.Group != rb.Group ? ra.Group < rb.Group : a < b;
       }},
      {u"IX_NAME",
       [](Int64 a, const TWalkRow& ra, Int64 b, const TWalkRow& rb) {
         return ra.Name != rb.Name ? ra.Name > rb.Name : a < b;
       }},
  };
  return indexes;
}

// The row next to the key (ID, Row) in the index's order, or none.
std::optional<Int64> Neighbour(const TWalkRows& Rows, const TWalkIndex& Index, Int64 ID, const TWalkRow& Row,
                               bool Forward) {
  std::optional<Int64> best;
  for (const auto& [id, row] : Rows) {
    if (id == ID) continue;
    const bool beyond = Forward ? Index.Before(ID, Row, id, row) : Index.Before(id, row, ID, Row);
    if (!beyond) continue;
    if (!best || (Forward ? Index.Before(id, row, *best, Rows.at(*best)) : Index.Before(*best, Rows.at(*best), id, row)))
      best = id;
  }
  return best;
}

std::optional<Int64> EndOf(const TWalkRows& Rows, const TWalkIndex& Index, bool First) {
  std::optional<Int64> best;
  for (const auto& [id, row] : Rows)
    if (!best || (First ? Index.Before(id, row, *best, Rows.at(*best)) : Index.Before(*best, Rows.at(*best), id, row)))
      best = id;
  return best;
}

class IndexWalkModelTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
  }
};

class TWalkRun {
public:
  TWalkRun(const AnsiString& Path, unsigned Seed) : Writer(Path, 512), Walker(Path, 512), R(Seed) {
    Writer.CreateDatabase();
    Writer.CreateTable(u"WALK", {{u"ID", aftInteger}, {u"GRP", aftInteger}, {u"NAME", aftVarchar, 20}},
                       {{u"IX_ID", {{u"ID"}}, true, true},
                        {u"IX_GROUP", {{u"GRP"}, {u"ID"}}},
                        {u"IX_NAME", {{u"NAME", true}, {u"ID"}}}});
  }

  TWalkRow NewRow() {
    std::string name = "n";
    for (unsigned i = 0, n = R() % 8; i < n; ++i) name += static_cast<char>('a' + R() % 6);
    return {static_cast<Int64>(R() % 12), name, {}};
  }

  void Insert() {
    const Int64 id = NextID++;
    const TWalkRow row = NewRow();
    TTableCursor& c = Writer.Cursor(u"WALK");
    c.C.InitRecordBuffer(c.C.CurrentRecordBuffer, true);
    c.Put(WalkFieldID, id);
    c.Put(WalkFieldGroup, row.Group);
    c.Put(WalkFieldName, row.Name);
    c.C.PostRecord(true);
    c.Require(c.C.LastResult == 0, "insert of row " + std::to_string(id));
    Rows[id] = row;
    Rows[id].Place = c.C.CurrentRecordID;
  }

  TTableCursor& WriterOn(Int64 ID) {
    TTableCursor& c = Writer.Cursor(u"WALK");
    c.Require(c.Find(u"IX_ID", 1, [&](Byte* Key) { c.Put(WalkFieldID, ID, Key); }), "the row " + std::to_string(ID));
    c.Require(c.Int(WalkFieldID) == ID, "the find of row " + std::to_string(ID) + " stands on " + std::to_string(c.Int(WalkFieldID)));
    return c;
  }

  void Update(Int64 ID) {
    TTableCursor& c = WriterOn(ID);
    TWalkRow row = NewRow();
    // Now and then only one of the keys moves.
    if (R() % 3 == 0) row.Group = Rows.at(ID).Group;
    if (R() % 3 == 0) row.Name = Rows.at(ID).Name;
    c.C.EditRecord();
    c.Put(WalkFieldGroup, row.Group);
    c.Put(WalkFieldName, row.Name);
    c.C.PostRecord(false);
    c.Require(c.C.LastResult == 0, "update of row " + std::to_string(ID));
    c.Require(c.C.CurrentRecordID == Rows.at(ID).Place, "the place of row " + std::to_string(ID));
    row.Place = Rows.at(ID).Place;
    Rows[ID] = row;
  }

  void Delete(Int64 ID) {
    TTableCursor& c = WriterOn(ID);
    c.C.DeleteRecord();
    c.Require(c.C.LastResult == 0, "delete of row " + std::to_string(ID));
    Rows.erase(ID);
  }

  Int64 AnyID() {
    auto it = Rows.begin();
    std::advance(it, static_cast<long>(R() % Rows.size()));
    return it->first;
  }

  // The writer's changes before a step: often none, so that the walker
  // also takes runs of steps over a table nobody changes.
  void Changes() {
    if (R() % 3 != 0) return;
    for (unsigned n = 1 + R() % 2; n > 0; --n) {
      const unsigned pick = R() % 10;
      const bool current = Current && Rows.count(*Current) && R() % 3 == 0;
      if (Rows.size() < 20 || pick < 3) {
        Insert();
      } else if (pick < 7) {
        Update(current ? *Current : AnyID());
      } else {
        Delete(current ? *Current : AnyID());
      }
    }
  }

  // One step of the walker against the model; an empty text when it agrees.
  std::string Step() {
    TTableCursor& c = Walker.Cursor(u"WALK");
    const TWalkIndex& index = WalkIndexes()[IndexNo];
    std::optional<Int64> want;
    Integer wantResult = ZDRGetResult::grOK;
    if (!Current) {
      c.C.SetIndexName(index.Name);
      if (Forward)
        c.C.SetToBegin();
      else
        c.C.SetToEnd();
      want = EndOf(Rows, index, Forward);
    } else {
      // The row that now stands where the current one stood, if any.
      std::optional<Int64> there;
      for (const auto& [id, row] : Rows)
        if (row.Place == CurrentPlace) there = id;
      if (there)
        want = Neighbour(Rows, index, *there, Rows.at(*there), Forward);
      else
        wantResult = ZDRGetResult::grError;
    }
    if (wantResult == ZDRGetResult::grOK && !want) wantResult = Forward ? ZDRGetResult::grEOF : ZDRGetResult::grBOF;
    const Integer got = c.C.GetRecord(Forward ? grmNext : grmPrior);
    const std::string where = std::string(Forward ? "a step forwards" : "a step backwards") + " through " +
                              Narrow(index.Name) + (Current ? " from row " + std::to_string(*Current) : " from the end");
    if (got != wantResult)
      return where + " answers " + std::to_string(got) + " instead of " + std::to_string(wantResult);
    if (got != ZDRGetResult::grOK) {
      // The walk starts again, on any index in any direction.
      Current.reset();
      IndexNo = R() % WalkIndexes().size();
      Forward = R() % 2 == 0;
      return "";
    }
    const Int64 id = c.Int(WalkFieldID);
    if (c.C.CurrentRecordID != Rows.at(*want).Place) return where + " stands on another place than row " + std::to_string(*want);
    if (id != *want) return where + " stands on row " + std::to_string(id) + " instead of " + std::to_string(*want);
    const TWalkRow& row = Rows.at(id);
    if (c.Int(WalkFieldGroup) != row.Group || c.Text(WalkFieldName) != row.Name)
      return where + " reads row " + std::to_string(id) + " as " + std::to_string(c.Int(WalkFieldGroup)) + "/" +
             c.Text(WalkFieldName) + " instead of " + std::to_string(row.Group) + "/" + row.Name;
    Current = id;
    CurrentPlace = c.C.CurrentRecordID;
    // Now and then the walk turns round.
    if (R() % 8 == 0) Forward = !Forward;
    return "";
  }

  TCursorSession Writer;
  TCursorSession Walker;
  std::mt19937 R;
  TWalkRows Rows;
  Int64 NextID = 1;
  std::optional<Int64> Current;
  TZDRRecordID CurrentPlace;
  size_t IndexNo = 0;
  bool Forward = true;
};

TEST_F(IndexWalkModelTest, StepsThroughIndexesFollowTheRowsAnotherSessionChanges) {
  const unsigned seed = EnvNumber("VX_INDEX_WALK_SEED", 20261218);
  const unsigned steps = EnvNumber("VX_INDEX_WALK_STEPS", 1000);
  TWalkRun run(Path(), seed);
  for (int i = 0; i < 120; ++i) run.Insert();
  for (unsigned step = 0; step < steps; ++step) {
    run.Changes();
    const std::string failure = run.Step();
    ASSERT_EQ(failure, "") << "seed " << seed << ", step " << step;
  }
}

}  // namespace
