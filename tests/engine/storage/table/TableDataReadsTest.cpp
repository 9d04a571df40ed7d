// Reading through a table data: navigation, restricted views in record
// bitmaps, counts and record numbers, the scan engine and BLOB values. The
// table has real B-tree indexes over test pages and records walked in
// physical order (ascending page numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "engine/storage/table/TableData.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/btree/BTreeTestSupport.h"
#include "tests/engine/storage/table/FakeExpressions.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"
#include "tests/engine/storage/table/TestSession.h"
#include "tests/engine/storage/table/TestTable.h"

namespace {

using namespace fake_expressions;
using managers_test::AddField;
using managers_test::AddIndexDef;

// The B-tree index, with the bounds of every scan it runs written down.
class TWatchedIndex : public TZDRBTreeIndex {
public:
  // The page counter is a callback, so it answers how many images the provider holds when the
  // index asks, not how many there were at construction.
  TWatchedIndex(TZDRBaseIndexManager* Manager, TestPageProvider* Pages, std::vector<std::string>& Scans)
      : TZDRBTreeIndex(Manager, Pages, [Pages] { return static_cast<Integer>(Pages->Images.size()); }),
        FScans(Scans) {}
  // Writes one entry when a scan starts, that is when First is set or the state has not started,
  // and passes the call on unchanged. An entry reads name, start bound kind, end bound kind and
  // direction, with 0 for a missing bound: K = 7 gives "IX_K 1/0 fwd", ID >= 2 with ID < 5 gives
  // "IX_ID 5/2 fwd". The kinds are 1 equal, 2 less, 3 greater, 4 less or equal, 5 greater or
  // equal.
  bool ScanNext(Integer SessionID, bool First, TZDRScanState* State, TZDRRecordID& RecordID, const void* RecordBuffer,
                const TZDRScanBound* EndBound, const TZDRScanBound* StartBound, bool Forward) override {
    if (First || State->Started == 0)
      FScans.push_back(Narrow(IndexDef->Name) + " " + std::to_string(StartBound ? StartBound->Kind : 0) + "/" +
                       std::to_string(EndBound ? EndBound->Kind : 0) + (Forward ? " fwd" : " bwd"));
    return TZDRBTreeIndex::ScanNext(SessionID, First, State, RecordID, RecordBuffer, EndBound, StartBound, Forward);
  }

private:
  // Refers to the log of the table that made the index, so the indexes of one table share a list,
  // in the order their scans start.
  std::vector<std::string>& FScans;
};

// A table a test can look into: Scans tells which index scans ran and with what bounds, and Rows()
// gives the stored records, the count of reads and the page whose read is to fail.
class TReadsTable : public TStorageTestTable {
public:
  TReadsTable() : Pages(256) {
    // Captures this, since the indexes work on Pages and Scans of this very object. The table must
    // therefore stay where it was built.
    IndexFactory = [this](TZDRBaseIndexManager& Manager) {
      return std::make_unique<TWatchedIndex>(&Manager, &Pages, Scans);
    };
  }
  // Takes over the record size once, at this moment, so the table has to know its fields before
  // the manager is created.
  void CreateRecordManager() override {
    auto records = std::make_unique<managers_test::TOrderedRecordManager>();
    records->RecordSize = GetRecordSize();
    RecordManager = std::move(records);
  }
  // The cast holds because CreateRecordManager puts exactly this type there. It must not be called
  // before the record manager exists.
  managers_test::TOrderedRecordManager& Rows() {
    return static_cast<managers_test::TOrderedRecordManager&>(*RecordManager);
  }

  TestPageProvider Pages;
  std::vector<std::string> Scans;
};

// Fields ID INTEGER, NAME CHAR(8), K INTEGER, DATA BLOB; a unique index IX_ID
// on ID and IX_K on K.
class TableDataReadsTest : public ::testing::Test {
protected:
  // Creates the table through the cursor, attaches the cursor and gives it a buffer of null
  // fields. The cursor keeps a raw pointer into Buffer, so Buffer has to be filled in place and
  // must not reallocate. The index IDs are fetched by position, which ties 0 and 1 to the order of
  // the AddIndexDef calls.
  TableDataReadsTest() {
    TZDRFieldDefs fields;
    AddField(fields, u"ID", aftInteger, 0);
    AddField(fields, u"NAME", aftChar, 0, 8);
    AddField(fields, u"K", aftInteger, 0);
    AddField(fields, u"DATA", aftBLOB, 0);
    TZDRIndexDefs indexes;
    AddIndexDef(indexes, u"IX_ID", 0, {u"ID"}, true);
    AddIndexDef(indexes, u"IX_K", 0, {u"K"});
    TZDRConstraintDefs constraints;
    Table.CreateTable(&Cursor, &fields, &indexes, &constraints);
    Table.AttachCursor(&Cursor);
    Buffer = managers_test::NullRecord(Table.Fields());
    Cursor.CurrentRecordBuffer = Buffer.data();
    IdIndex = Table.Indexes().GetIndexDef(0)->ObjectID;
    KIndex = Table.Indexes().GetIndexDef(1)->ObjectID;
  }
  // Takes the cursor apart while the table still lives: Cursor is declared before Table and so is
  // destroyed after it. The expressions are released before the table whose fields they were made
  // from. BLOB values live in blocks outside Buffer and would stay allocated if just the vector
  // were destroyed.
  ~TableDataReadsTest() override {
    Cursor.CurrentRecordBuffer = nullptr;
    Cursor.FilterExpression.reset();
    Cursor.BoundCondition.reset();
    Table.FreeAllBLOBs(Buffer.data());
    Table.DetachCursor(&Cursor);
  }

  // Starts from a record of nulls, so an empty Name leaves NAME null. The result serves as a
  // stored row and also as a key for ranges and searches, where the columns outside the index play
  // no part.
  std::vector<Byte> Row(Integer Id, const std::string& Name, Integer K) {
    std::vector<Byte> b = managers_test::NullRecord(Table.Fields());
    TFakeExpressionServices::Write(Table.Fields(), u"ID", Int64(Id), b.data());
    if (!Name.empty()) TFakeExpressionServices::Write(Table.Fields(), u"NAME", Name, b.data());
    TFakeExpressionServices::Write(Table.Fields(), u"K", Int64(K), b.data());
    return b;
  }

  // Stores a record and its keys the way an insert does; answers its id.
  TZDRRecordID Insert(Integer Id, const std::string& Name = "keep", Integer K = 0) {
    std::vector<Byte> b = Row(Id, Name, K);
    TZDRRecordID rid;
    // The record goes in first, because the index entries need the id this call fills in.
    Table.RecordManager->InsertRecord(b.data(), rid, 1);
    // The index manager is handed nothing but the cursor, so the new row and its id are lent to
    // the cursor and its old position is put back afterwards. Otherwise an insert would move a
    // cursor that a test has already placed.
    Byte* saved = Cursor.CurrentRecordBuffer;
    const TZDRRecordID savedID = Cursor.CurrentRecordID;
    Cursor.CurrentRecordBuffer = b.data();
    Cursor.CurrentRecordID = rid;
    Table.IndexManager->InsertRecord(Cursor);
    Cursor.CurrentRecordBuffer = saved;
    Cursor.CurrentRecordID = savedID;
    return rid;
  }

  // Reads the four bytes of an INTEGER field, from the cursor's own Buffer unless From is given.
  // The null flag is not looked at, and fields of another width would be misread. Copying with
  // memcpy makes an unaligned offset harmless.
  Integer Field(const char16_t* Name, const Byte* From = nullptr) {
    const TZDRFieldDef& f = *Table.Fields().GetFieldDefByName(Name);
    Integer v;
    std::memcpy(&v, (From ? From : Buffer.data()) + f.BufferOffset, 4);
    return v;
  }

  // The ID values the cursor meets walking its view from the start.
  std::vector<Integer> Walk(bool Forward = true) {
    // Goes on until GetRecord answers something other than 0, its answer for a record read. The
    // position the cursor had before is lost, and it ends at Eof or, walking backward, at Bof.
    std::vector<Integer> out;
    if (Forward)
      Cursor.SetToBegin();
    else
      Cursor.SetToEnd();
    while (Table.GetRecord(Cursor, Forward ? grmNext : grmPrior) == 0) out.push_back(Field(u"ID"));
    return out;
  }

  // The ID values of the records a scan collects, in collected order.
  std::vector<Integer> Collect(TZDRExpression* Expression) {
    // Has FindRecords fill a bitmap instead of answering a single id, then turns the collected ids
    // into ID values, keeping the bitmap's order.
    TZDRRecordBitmap bitmap(&Table);
    Cursor.SetToBegin();
    Table.FindRecords(Cursor, Expression, false, true, &bitmap, nullptr, true, true, nullptr);
    std::vector<Integer> out;
    std::vector<Byte> b(Buffer.size());
    for (Integer i = 0; i < bitmap.IDs().Count(); ++i) {
      // Taken straight from the stored rows, so the Reads counter that tests compare stays as the
      // scan left it. at() throws if the bitmap names a record that is not stored.
      b = Table.Rows().Rows.at(bitmap.IDs()[i].PageNo);
      out.push_back(Field(u"ID", b.data()));
    }
    return out;
  }

  TZDROwned<TZDRExpression> Expr(std::initializer_list<TFakeComparison> List) {
    return TFakeExpressionServices::Make(Table.Fields(), List);
  }

  TFakeExpressionServices Services;
  TStorageTestSession Session{1};
  TStorageTestCursor Cursor{&Session};
  TReadsTable Table;
  std::vector<Byte> Buffer;
  Integer IdIndex = -1;
  Integer KIndex = -1;
};

// ---- navigation ---------------------------------------------------------------------

TEST_F(TableDataReadsTest, AnEmptyTableAnswersEndWithoutTouchingTheCursor) {
  Cursor.SetToBegin();
  // An id that no record has, so a change made by one of the three calls would show below. The
  // answer 2 stands for the end of the view, and here it comes for grmCurrent too.
  Cursor.CurrentRecordID = TZDRRecordID{7, 1};
  for (Byte mode : {grmNext, grmPrior, grmCurrent}) EXPECT_EQ(Table.GetRecord(Cursor, mode), 2);
  EXPECT_TRUE(Cursor.Bof);
  EXPECT_FALSE(Cursor.Eof);
  EXPECT_EQ(Cursor.CurrentRecordID, (TZDRRecordID{7, 1}));
  EXPECT_EQ(Table.Rows().Reads, 0);
}

TEST_F(TableDataReadsTest, WalksPhysicalOrderAndIndexOrder) {
  // The records take pages 1, 2 and 3 with K 7, 9 and 8. IX_ID therefore gives IDs 1, 2, 3, while
  // IX_K, with K rising, gives 3, 2, 1.
  for (Integer id : {3, 1, 2}) Insert(id, "keep", 10 - id);
  EXPECT_EQ(Walk(), (std::vector<Integer>{3, 1, 2})) << "physical order";
  EXPECT_TRUE(Cursor.Eof);
  EXPECT_EQ(Walk(false), (std::vector<Integer>{2, 1, 3}));
  EXPECT_TRUE(Cursor.Bof);
  Cursor.IndexID = IdIndex;
  EXPECT_EQ(Walk(), (std::vector<Integer>{1, 2, 3}));
  EXPECT_EQ(Walk(false), (std::vector<Integer>{3, 2, 1}));
  Cursor.IndexID = KIndex;
  EXPECT_EQ(Walk(), (std::vector<Integer>{3, 2, 1}));
}

TEST_F(TableDataReadsTest, OnlyAMissingRecordReadsAsMissing) {
  const TZDRRecordID a = Insert(1);
  const TZDRRecordID b = Insert(2);
  Cursor.CurrentRecordID = a;
  Cursor.Bof = Cursor.Eof = false;
  EXPECT_EQ(Table.GetRecord(Cursor, grmCurrent), 0);
  EXPECT_TRUE(Table.RecordExists(Cursor));

  // Removes just the row and leaves its index entries. GetRecord answers 3 for a current record
  // that is gone, which sets it apart from 2, the end of a view.
  Table.Rows().Rows.erase(a.PageNo);
  EXPECT_EQ(Table.GetRecord(Cursor, grmCurrent), 3);
  EXPECT_FALSE(Table.RecordExists(Cursor));

  // A read that fails is an error, for unrestricted and restricted cursors.
  Table.Rows().FailingRead = b.PageNo;
  // The row of a is gone already, so the first step from the beginning reads b, the page set to
  // fail.
  Cursor.SetToBegin();
  RaisedZDRError([&] { Table.GetRecord(Cursor, grmNext); }, 99003);
  // Now the same failure strikes while the view of the filter is being built. An active bitmap is
  // walked as the complete view, so one left active here would hide records from later reads.
  Cursor.FilterExpression = Expr({{u"NAME", fkEqual, std::string("keep")}});
  RaisedZDRError([&] { Table.GetRecord(Cursor, grmNext); }, 99003);
  EXPECT_FALSE(Cursor.RecordBitmap->Active()) << "no half-built view is left behind";
}

TEST_F(TableDataReadsTest, ReadRecordNeedsItsManagersAndABuffer) {
  TStorageTestTable bare;
  TZDRNavigationInfo info;
  // The checks are met one after another: without a record manager the code is 10015, with a
  // record manager alone it is 10380, and the complete table gets as far as the info, left at its
  // defaults, and raises 10016.
  RaisedZDRError([&] { bare.ReadRecord(1, info); }, 10015);
  bare.RecordManager = std::make_unique<managers_test::TTestRecordManager>();
  RaisedZDRError([&] { bare.ReadRecord(1, info); }, 10380);
  RaisedZDRError([&] { Table.ReadRecord(1, info); }, 10016);
}

// ---- restricted views -----------------------------------------------------------------

TEST_F(TableDataReadsTest, AFilteredCursorWalksItsBitmap) {
  for (Integer id = 1; id <= 10; ++id) Insert(id, id % 2 ? "odd" : "even", 0);
  Cursor.FilterExpression = Expr({{u"NAME", fkEqual, std::string("odd")}});
  EXPECT_EQ(Table.GetRecordCount(Cursor, false), 5);
  ASSERT_TRUE(Cursor.RecordBitmap && Cursor.RecordBitmap->Active());
  // Taken after the count, which has built the bitmap. From here on both walks must get by with
  // the bitmap alone.
  const Integer evaluations = Services.Evaluations;
  EXPECT_EQ(Walk(), (std::vector<Integer>{1, 3, 5, 7, 9}));
  EXPECT_EQ(Walk(false), (std::vector<Integer>{9, 7, 5, 3, 1}));
  EXPECT_EQ(Services.Evaluations, evaluations) << "the view is walked without evaluating the filter again";

  // Record numbers start at 1 and count within the view, so 2 is the second odd record, ID 3. The
  // read with grmCurrent then loads it into Buffer, where Field looks.
  Table.SetRecNo(Cursor, 2);
  EXPECT_EQ(Table.GetRecNo(Cursor), 2);
  Table.GetRecord(Cursor, grmCurrent);
  EXPECT_EQ(Field(u"ID"), 3);
  Table.SetRecNo(Cursor, 99);
  Table.GetRecord(Cursor, grmCurrent);
  EXPECT_EQ(Field(u"ID"), 9) << "a number above the count goes to the last record";
  EXPECT_EQ(Table.GetRecNo(Cursor), 5);
  // The two ends are treated differently: 99 was brought down to the count of 5, but 0 raises an
  // error. Past the end no record is current, and GetRecNo answers -1.
  RaisedZDRError([&] { Table.SetRecNo(Cursor, 0); }, 11326);
  Cursor.SetToEnd();
  EXPECT_EQ(Table.GetRecNo(Cursor), -1);
}

TEST_F(TableDataReadsTest, ARangeRestrictsTheCurrentIndex) {
  for (Integer id = 1; id <= 8; ++id) Insert(id);
  // Keys for IX_ID, whose single column is ID; NAME stays null and K is 0 without any effect on
  // the range. From 3 exclusive to 6 inclusive leaves 4, 5, 6.
  std::vector<Byte> low = Row(3, "", 0), high = Row(6, "", 0);
  Cursor.IndexID = IdIndex;
  Cursor.RangeLow = low.data();
  Cursor.RangeHigh = high.data();
  Cursor.LowExclusive = true;
  EXPECT_EQ(Walk(), (std::vector<Integer>{4, 5, 6}));
  // The bitmap was built for the old limits, so it is discarded before they change. The next walk
  // builds it anew as 3, 4, 5.
  Cursor.RecordBitmap->SetAllRecords(false);
  Cursor.LowExclusive = false;
  Cursor.HighExclusive = true;
  EXPECT_EQ(Walk(), (std::vector<Integer>{3, 4, 5}));
  EXPECT_EQ(Table.Scans.back(), "IX_ID 5/2 fwd") << "the range bounds the index scan";

  std::vector<Byte> probe = Row(6, "", 0);
  // IsInCursorRange judges the record in the cursor's buffer, not the bitmap: ID 6 is outside
  // while the high end is exclusive and inside as soon as the flag is cleared, without a new view.
  Cursor.CurrentRecordBuffer = probe.data();
  EXPECT_FALSE(Table.IsInCursorRange(Cursor));
  Cursor.HighExclusive = false;
  EXPECT_TRUE(Table.IsInCursorRange(Cursor));
  Cursor.CurrentRecordBuffer = Buffer.data();
}

TEST_F(TableDataReadsTest, CountsAndRecordNumbersOfAnUnrestrictedCursor) {
  std::vector<TZDRRecordID> ids;
  // IDs 5 down to 1 take pages 1 to 5, so number 2 means ID 4 in physical order but ID 2 in IX_ID.
  for (Integer id : {5, 4, 3, 2, 1}) ids.push_back(Insert(id));
  EXPECT_EQ(Table.GetRecordCount(Cursor, false), 5);
  // Physical order.
  Table.SetRecNo(Cursor, 2);
  EXPECT_EQ(Cursor.CurrentRecordID, ids[1]);
  EXPECT_EQ(Table.GetRecNo(Cursor), 2);
  Table.SetRecNo(Cursor, 50);
  EXPECT_EQ(Cursor.CurrentRecordID, ids[4]);
  // Index order.
  Cursor.IndexID = IdIndex;
  Table.SetRecNo(Cursor, 2);
  Table.GetRecord(Cursor, grmCurrent);
  EXPECT_EQ(Field(u"ID"), 2);
  EXPECT_EQ(Table.GetRecNo(Cursor), 2);
  Table.SetRecNo(Cursor, 6);
  EXPECT_EQ(Table.GetRecNo(Cursor), 5);
  // The cursor stands on ID 5, the last in IX_ID. Its index entry stays behind and the row alone
  // is removed, so the number fails for want of the record, not of the entry.
  Table.Rows().Rows.erase(Cursor.CurrentRecordID.PageNo);
  EXPECT_EQ(Table.GetRecNo(Cursor), -1) << "a record that cannot be read has no number";
}

// ---- the scan engine ------------------------------------------------------------------

TEST_F(TableDataReadsTest, WithoutIndexedConditionsRecordsAreReadInTheCursorsOrder) {
  for (Integer id : {4, 2, 6}) Insert(id, id == 2 ? "x" : "y", 0);
  auto e = Expr({{u"NAME", fkEqual, std::string("y")}});
  TZDRRecordID found;
  Cursor.SetToBegin();
  // The two flags after found give direction and starting point: true, true searches forward from
  // the first record, and false, true backward from the last. With the second flag false the
  // search goes on from the cursor's record and leaves that record itself out.
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, true, nullptr));
  EXPECT_EQ(found.PageNo, 1);
  Cursor.IndexID = IdIndex;
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, true, nullptr));
  EXPECT_EQ(found.PageNo, 1) << "ID 4 comes first in IX_ID among the matches";
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, false, true, nullptr));
  EXPECT_EQ(found.PageNo, 3);
  // No index leads with NAME, so the condition gives no bounds to scan with. Following IX_ID just
  // for its order does not go through ScanNext and is not logged.
  EXPECT_TRUE(Table.Scans.empty());
  EXPECT_EQ(Table.RecordBufferCache()->GetCount(), 1) << "every scan took the same pooled buffer";
  EXPECT_EQ(Table.RecordBufferCache()->GetUsedCount(), 0);
}

TEST_F(TableDataReadsTest, AnIndexedConditionWithoutCurrentIndexGivesPhysicalOrder) {
  // K = 7 on records 2, 3 and 5 (page numbers), inserted with falling IDs.
  const std::vector<Integer> ks = {1, 7, 7, 2, 7, 3};
  // IDs 100 down to 95 go to pages 1 to 6, so K = 7 belongs to IDs 99, 98 and 96. As the IDs fall
  // while the pages rise, the collected list shows which of the two orders was used.
  for (size_t i = 0; i < ks.size(); ++i) Insert(static_cast<Integer>(100 - i), "keep", ks[i]);
  auto e = Expr({{u"K", fkEqual, Int64(7)}});
  const Integer reads = Table.Rows().Reads;
  TZDRRecordID found;
  Cursor.SetToBegin();
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, true, nullptr));
  EXPECT_EQ(found.PageNo, 2);
  Cursor.Bof = false;
  // Page 3 meets the condition itself. Both searches have to step off it, forward to page 5 and
  // backward to page 2.
  Cursor.CurrentRecordID = TZDRRecordID{3, 0};
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, false, nullptr));
  EXPECT_EQ(found.PageNo, 5) << "the nearest match after the cursor";
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, false, false, nullptr));
  EXPECT_EQ(found.PageNo, 2) << "the nearest match before it";
  EXPECT_EQ(Table.Rows().Reads, reads) << "the bounds alone decide: no record is read";
  EXPECT_EQ(Collect(e.get()), (std::vector<Integer>{99, 98, 96})) << "collected in physical order";
  EXPECT_EQ(Table.Scans.front(), "IX_K 1/0 fwd");
  EXPECT_FALSE(AsFake(e.get()).Active().empty()) << "the comparison went back into the expression";
}

TEST_F(TableDataReadsTest, AConditionOnTheCurrentIndexScansFromTheCursor) {
  // IDs 5, 1, 4, 2, 3, 6 take pages 1 to 6, so the cursor put on page 5 further down stands on ID
  // 3.
  for (Integer id : {5, 1, 4, 2, 3, 6}) Insert(id);
  Cursor.IndexID = IdIndex;
  auto e = Expr({{u"ID", fkGreaterOrEqual, Int64(2)}, {u"ID", fkLess, Int64(5)}});
  const Integer reads = Table.Rows().Reads;
  EXPECT_EQ(Collect(e.get()), (std::vector<Integer>{2, 3, 4}));
  EXPECT_EQ(Table.Rows().Reads, reads);
  EXPECT_EQ(Table.Scans.back(), "IX_ID 5/2 fwd");

  // From the record with ID 3 onwards and backwards.
  Cursor.Bof = false;
  Cursor.CurrentRecordID = TZDRRecordID{5, 0};
  TZDRRecordID found;
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, false, nullptr));
  EXPECT_EQ(found.PageNo, 3) << "ID 4";
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, false, false, nullptr));
  EXPECT_EQ(found.PageNo, 4) << "ID 2";
  EXPECT_EQ(Table.Scans.back(), "IX_ID 2/5 bwd") << "backward the upper bound leads";
}

TEST_F(TableDataReadsTest, AConditionOnAnotherIndexIsRankedByTheCursorsIndex) {
  // ID and K run against each other.
  for (Integer id = 1; id <= 6; ++id) Insert(id, "keep", 10 - id);
  Cursor.IndexID = KIndex;
  auto e = Expr({{u"ID", fkGreater, Int64(2)}, {u"ID", fkLessOrEqual, Int64(5)}});
  // The scan over IX_ID meets IDs 3, 4, 5, whose K are 7, 6, 5. Put in the order of the cursor's
  // index, with K rising, they become 5, 4, 3.
  EXPECT_EQ(Collect(e.get()), (std::vector<Integer>{5, 4, 3})) << "sorted by K";
  EXPECT_EQ(Table.Scans.back(), "IX_ID 3/4 fwd");
  TZDRRecordID found;
  Cursor.SetToBegin();
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, true, nullptr));
  EXPECT_EQ(found.PageNo, 5);
  // From ID 4 (K 6) forward comes ID 3 (K 7), backward ID 5 (K 5).
  Cursor.Bof = false;
  Cursor.CurrentRecordID = TZDRRecordID{4, 0};
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, false, nullptr));
  EXPECT_EQ(found.PageNo, 3);
  ASSERT_TRUE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, false, false, nullptr));
  EXPECT_EQ(found.PageNo, 5);
  // ID 3 has the highest K of the matches, 7. What follows it in IX_K are IDs 2 and 1 with K 8 and
  // 9, and both fail ID > 2, so the forward search finds nothing.
  Cursor.CurrentRecordID = TZDRRecordID{3, 0};
  EXPECT_FALSE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, false, nullptr));

  Cursor.AllowUnsortedResult = true;
  EXPECT_EQ(Collect(e.get()), (std::vector<Integer>{3, 4, 5})) << "left in scan order";
}

TEST_F(TableDataReadsTest, ConditionsThatCannotBothHoldFindNothingWithoutReading) {
  for (Integer id = 1; id <= 6; ++id) Insert(id);
  const Integer reads = Table.Rows().Reads;
  // ID > 5 alone would hold for record 6 and ID < 3 for records 1 and 2. That no value meets both
  // can be told from the constants.
  auto e = Expr({{u"ID", fkGreater, Int64(5)}, {u"ID", fkLess, Int64(3)}});
  EXPECT_TRUE(Collect(e.get()).empty());
  TZDRRecordID found;
  EXPECT_FALSE(Table.FindRecords(Cursor, e.get(), false, false, nullptr, &found, true, true, nullptr));
  EXPECT_EQ(Table.Rows().Reads, reads);
  EXPECT_TRUE(Table.Scans.empty()) << "no index is scanned either";
  // Both comparisons must be back in the expression even though the search ended early. If one
  // stayed out, the next use of the same expression would accept too many records.
  EXPECT_EQ(AsFake(e.get()).Active().size(), 2u);
}

TEST_F(TableDataReadsTest, BoundsThatMeetBecomeOneEquality) {
  // K takes the values 1, 2, 0, 1, 2, 0, so K = 1 holds for IDs 1 and 4. The bounds >= 1 and <= 1
  // leave a single value, and the scan runs with kind 1 and no end bound.
  for (Integer id = 1; id <= 6; ++id) Insert(id, "keep", id % 3);
  auto e = Expr({{u"K", fkGreaterOrEqual, Int64(1)}, {u"K", fkLessOrEqual, Int64(1)}});
  EXPECT_EQ(Collect(e.get()), (std::vector<Integer>{1, 4}));
  EXPECT_EQ(Table.Scans.back(), "IX_K 1/0 fwd");
  // A tighter bound replaces a looser one; an equality keeps itself.
  auto f = Expr({{u"ID", fkGreater, Int64(1)}, {u"ID", fkGreater, Int64(3)}, {u"ID", fkLess, Int64(6)}});
  // Of the two lower bounds ID > 3 is the tighter, so the scan starts past 3 instead of past 1,
  // and ID < 6 ends it after 5.
  EXPECT_EQ(Collect(f.get()), (std::vector<Integer>{4, 5}));
  EXPECT_EQ(Table.Scans.back(), "IX_ID 3/2 fwd");
  auto g = Expr({{u"ID", fkLess, Int64(5)}, {u"ID", fkEqual, Int64(2)}});
  EXPECT_EQ(Collect(g.get()), (std::vector<Integer>{2}));
  EXPECT_EQ(Table.Scans.back(), "IX_ID 1/0 fwd");
  // The equality is now just outside the other bound: 2 is not less than 2. Keeping the equality
  // and dropping the bound would wrongly give record 2.
  auto h = Expr({{u"ID", fkLess, Int64(2)}, {u"ID", fkEqual, Int64(2)}});
  EXPECT_TRUE(Collect(h.get()).empty());
}

TEST_F(TableDataReadsTest, AnOverlongStringEqualityGivesAnEmptyViewWithoutReading) {
  // These are exactly the first 8 characters of the constant searched for below. A search key cut
  // to the length of the field would match this record by mistake.
  Insert(1, "ABCDEFGH");
  Insert(2, "other");
  // NAME holds 8 characters: no record can hold the 10 of the constant, also
  // not through an index on NAME, whose key would hold only 8 of them.
  TZDRIndexDef byName;
  byName.Name = u"IX_NAME";
  byName.Columns = {{u"NAME", false, false}};
  Table.IndexManager->AddIndex(Cursor, byName);
  const Integer reads = Table.Rows().Reads;
  // ID > 0 holds for both rows and has an index of its own, so the empty view has to come from the
  // length of the NAME constant.
  Cursor.FilterExpression = Expr({{u"ID", fkGreater, Int64(0)}, {u"NAME", fkEqual, std::string("ABCDEFGHIJ")}});
  EXPECT_EQ(Table.GetRecordCount(Cursor, false), 0);
  EXPECT_EQ(Table.GetRecord(Cursor, grmNext), 2);
  EXPECT_EQ(Table.Rows().Reads, reads);
  EXPECT_EQ(Services.Evaluations, 0);
}

TEST_F(TableDataReadsTest, TheScanTakesTheIndexThatPromisesFewestRecords) {
  // K runs through 0 to 19 twice, so each value belongs to two records; 3 is found in IDs 3 and
  // 23.
  for (Integer id = 1; id <= 40; ++id) Insert(id, "keep", id % 20);
  // K = 3 holds for two records, ID > 0 for all: the estimate picks IX_K.
  auto e = Expr({{u"ID", fkGreater, Int64(0)}, {u"K", fkEqual, Int64(3)}});
  EXPECT_EQ(Collect(e.get()), (std::vector<Integer>{3, 23}));
  EXPECT_EQ(Table.Scans.back(), "IX_K 1/0 fwd");
  // An equality on the unique index wins without estimates.
  auto f = Expr({{u"K", fkGreater, Int64(0)}, {u"ID", fkEqual, Int64(17)}});
  // The unique index can give at most one record for ID = 17, whereas K > 0 holds for 38 of the
  // 40; IDs 20 and 40 have K 0.
  EXPECT_EQ(Collect(f.get()), (std::vector<Integer>{17}));
  EXPECT_EQ(Table.Scans.back(), "IX_ID 1/0 fwd");
  // When no estimate is good enough the first indexed condition leads.
  auto g = Expr({{u"ID", fkGreater, Int64(0)}, {u"K", fkGreaterOrEqual, Int64(0)}});
  // Both conditions hold for all 40 records, so neither index narrows the search, and ID stands
  // first in the expression.
  EXPECT_EQ(Collect(g.get()).size(), 40u);
  EXPECT_EQ(Table.Scans.back(), "IX_ID 3/0 fwd");
}

TEST_F(TableDataReadsTest, AnAutoIncrementFirstColumnCountsAsUnique) {
  TZDRFieldDefs fields;
  AddField(fields, u"N", aftAutoIncInteger, 0);
  AddField(fields, u"K", aftInteger, 0);
  TZDRIndexDefs indexes;
  AddIndexDef(indexes, u"IX_K", 0, {u"K"});
  AddIndexDef(indexes, u"IX_N", 0, {u"N"});
  // Separate from the fixture's table, which has no auto-increment field. The cursor is declared
  // after this table and is therefore destroyed before it.
  TReadsTable table;
  TStorageTestCursor cursor{&Session};
  TZDRConstraintDefs constraints;
  table.CreateTable(&cursor, &fields, &indexes, &constraints);
  std::vector<Byte> row = managers_test::NullRecord(table.Fields());
  for (Integer n = 1; n <= 30; ++n) {
    TFakeExpressionServices::Write(table.Fields(), u"N", Int64(n), row.data());
    TFakeExpressionServices::Write(table.Fields(), u"K", Int64(n), row.data());
    // The new id is written straight into the cursor, where the index manager picks it up together
    // with the row buffer. N and K both equal n, so the record for 7 lies on page 7.
    table.RecordManager->InsertRecord(row.data(), cursor.CurrentRecordID, 1);
    cursor.CurrentRecordBuffer = row.data();
    table.IndexManager->InsertRecord(cursor);
  }
  // Both promise one record; the estimates alone would take the first, IX_K.
  auto e = TFakeExpressionServices::Make(table.Fields(), {{u"K", fkEqual, Int64(7)}, {u"N", fkEqual, Int64(7)}});
  cursor.SetToBegin();
  TZDRRecordID found;
  ASSERT_TRUE(table.FindRecords(cursor, e.get(), false, false, nullptr, &found, true, true, nullptr));
  EXPECT_EQ(found.PageNo, 7);
  EXPECT_EQ(table.Scans.back(), "IX_N 1/0 fwd");
  // The row vector was declared after the cursor and is destroyed before it, so the cursor gives
  // up the pointer first.
  cursor.CurrentRecordBuffer = nullptr;
}

TEST_F(TableDataReadsTest, FindsByExpressionAndByTheCursorsIndex) {
  for (Integer id = 1; id <= 5; ++id) Insert(id, "keep", id * 10);
  auto e = Expr({{u"K", fkGreater, Int64(25)}});
  // K is 10, 20, 30, 40, 50, so K > 25 first holds for ID 3. The cursor is put on record 1 to show
  // that a hit moves it and loads Buffer, while the miss after it leaves it on record 3.
  Cursor.CurrentRecordID = TZDRRecordID{1, 0};
  Cursor.Bof = Cursor.Eof = false;
  ASSERT_TRUE(Table.FindByExpression(Cursor, e.get()));
  EXPECT_EQ(Field(u"ID"), 3) << "read as well";
  auto none = Expr({{u"K", fkGreater, Int64(99)}});
  EXPECT_FALSE(Table.FindByExpression(Cursor, none.get()));
  EXPECT_EQ(Cursor.CurrentRecordID, (TZDRRecordID{3, 0})) << "the position stays";
  RaisedZDRError([&] { Table.FindByExpression(Cursor, nullptr); }, 11375);

  // Without a current index there is no order to search in, which is an error and not a miss. Once
  // IX_K is set, the search value comes from SearchKey, a whole record buffer with K filled in.
  RaisedZDRError([&] { Table.FindByCursorIndex(Cursor, fkEqual); }, 11386);
  Cursor.IndexID = KIndex;
  std::vector<Byte> key = Row(0, "", 40);
  Cursor.SearchKey = key.data();
  ASSERT_TRUE(Table.FindByCursorIndex(Cursor, fkEqual));
  EXPECT_EQ(Cursor.CurrentRecordID, (TZDRRecordID{4, 0}));
  // fkGreater passes over the key itself: with 40 in SearchKey the record found is the one with K
  // 50.
  ASSERT_TRUE(Table.FindByCursorIndex(Cursor, fkGreater));
  EXPECT_EQ(Cursor.CurrentRecordID, (TZDRRecordID{5, 0}));
  key = Row(0, "", 41);
  // The assignment gave key new storage, so the pointer must be set again. No record has K 41, and
  // the failed search leaves the cursor on record 5.
  Cursor.SearchKey = key.data();
  EXPECT_FALSE(Table.FindByCursorIndex(Cursor, fkEqual));
  EXPECT_EQ(Cursor.CurrentRecordID, (TZDRRecordID{5, 0}));

  TZDRWideStringList fields(0, 1, 1), order(0, 1, 1), cases(0, 1, 1);
  fields.Add(u"K");
  order.Add(u"ASC");
  cases.Add(u"");
  // Preset to a name no index has, so it can be seen that a hit writes the name of the index and a
  // miss empties it.
  WideString name = u"x";
  Table.FindIndexForFields(Cursor, &fields, name, &order, &cases);
  EXPECT_EQ(Narrow(name), "IX_K");
  // IX_K is ascending, so the same field asked for in descending order matches no index.
  order.Put(0, u"DESC");
  Table.FindIndexForFields(Cursor, &fields, name, &order, &cases);
  EXPECT_TRUE(name.empty());
}

TEST_F(TableDataReadsTest, TheRecordFilterCallbackSeesTheCandidate) {
  for (Integer id = 1; id <= 6; ++id) Insert(id, "keep", id);
  std::vector<Integer> seen;
  // Reads the candidate from the cursor it is handed, because a scan may have put a buffer of its
  // own there. Field without a source would look at Buffer and could judge the wrong record.
  Cursor.FilterCallback = [&](TZDRCursor& C) {
    seen.push_back(Field(u"ID", C.CurrentRecordBuffer));
    return Field(u"ID", C.CurrentRecordBuffer) % 2 == 0;
  };
  auto e = Expr({{u"K", fkGreater, Int64(2)}});
  // K > 2 goes to the index and yields IDs 3 to 6. The callback then rejects 3 and 5, and what it
  // rejects is not collected.
  EXPECT_EQ(Collect(e.get()), (std::vector<Integer>{4, 6}));
  EXPECT_EQ(seen, (std::vector<Integer>{3, 4, 5, 6})) << "only the candidates of the index range";
  // The scan must give the cursor its own buffer back, since Field and the destructor go by
  // Buffer.
  EXPECT_EQ(Cursor.CurrentRecordBuffer, Buffer.data());
  // No filter expression is set here, so the callback by itself makes the view: 2 is back in it,
  // as K > 2 belonged to the search alone.
  EXPECT_EQ(Walk(), (std::vector<Integer>{2, 4, 6}));
}

// ---- keeping a view in step -------------------------------------------------------------

TEST_F(TableDataReadsTest, AnUpdateThatHidesTheRecordMovesTheCursorOn) {
  std::vector<TZDRRecordID> ids;
  for (Integer id = 1; id <= 4; ++id) ids.push_back(Insert(id));
  Cursor.FilterExpression = Expr({{u"NAME", fkEqual, std::string("keep")}});
  // Builds the view before the first update; the sync has to correct an existing view.
  ASSERT_EQ(Table.GetRecordCount(Cursor, false), 4);

  // Goes through an update as far as the view is concerned: load the record, keep its old
  // contents, store the new ones, then sync. The index manager is left out because NAME is in no
  // index of this table. OldBuffer points into a local vector and is cleared before that vector is
  // gone.
  auto hide = [&](const TZDRRecordID& Id) {
    Cursor.Bof = Cursor.Eof = false;
    Cursor.CurrentRecordID = Id;
    ASSERT_EQ(Table.GetRecord(Cursor, grmCurrent), 0);
    std::vector<Byte> old = Buffer;
    TFakeExpressionServices::Write(Table.Fields(), u"NAME", std::string("gone"), Buffer.data());
    Table.RecordManager->UpdateRecord(Buffer.data(), Id, 1);
    Cursor.OldBuffer = old.data();
    Table.SyncBitmapAfterUpdate(Cursor);
    Cursor.OldBuffer = nullptr;
  };
  hide(ids[1]);
  EXPECT_EQ(Cursor.CurrentRecordID, ids[2]) << "on the next visible record";
  EXPECT_EQ(Field(u"ID"), 3);
  EXPECT_EQ(Table.GetRecordCount(Cursor, false), 3);
  hide(ids[3]);
  EXPECT_EQ(Cursor.CurrentRecordID, ids[2]) << "at the end, on the prior one";
  EXPECT_EQ(Table.GetRecordCount(Cursor, false), 2);
  EXPECT_EQ(Walk(), (std::vector<Integer>{1, 3}));
}

TEST_F(TableDataReadsTest, AnUpdateOfTheKeyPlacesTheRecordAnew) {
  std::vector<TZDRRecordID> ids;
  for (Integer id = 1; id <= 4; ++id) ids.push_back(Insert(id, "keep", id * 10));
  Cursor.IndexID = KIndex;
  Cursor.FilterExpression = Expr({{u"NAME", fkEqual, std::string("keep")}});
  ASSERT_EQ(Walk(), (std::vector<Integer>{1, 2, 3, 4}));

  Cursor.Bof = Cursor.Eof = false;
  Cursor.CurrentRecordID = ids[0];
  ASSERT_EQ(Table.GetRecord(Cursor, grmCurrent), 0);
  std::vector<Byte> old = Buffer;  // where the index reads the old key
  Cursor.OldBuffer = old.data();
  TFakeExpressionServices::Write(Table.Fields(), u"K", Int64(35), Buffer.data());
  Table.RecordManager->UpdateRecord(Buffer.data(), ids[0], 1);
  Table.IndexManager->UpdateRecord(Cursor);
  // At this point both the record and its index entry have the new key. K 35 belongs between 30
  // and 40, so record 1 moves from the first place to the third, and the count stays 4.
  Table.SyncBitmapAfterUpdate(Cursor);
  Cursor.OldBuffer = nullptr;
  EXPECT_EQ(Table.GetRecordCount(Cursor, false), 4);
  EXPECT_EQ(Walk(), (std::vector<Integer>{2, 3, 1, 4}));
}

TEST_F(TableDataReadsTest, AnInsertGoesIntoTheViewAfterItsVisiblePredecessor) {
  for (Integer id : {10, 20, 30}) Insert(id, "keep", id);
  // Lies between 20 and 30 in IX_K but fails the filter. The record next to a new one in the index
  // is thus not always a place to insert after in the view.
  Insert(25, "hidden", 25);
  Cursor.IndexID = KIndex;
  Cursor.FilterExpression = Expr({{u"NAME", fkEqual, std::string("keep")}});
  ASSERT_EQ(Walk(), (std::vector<Integer>{10, 20, 30}));

  // Plays an insert from a cursor standing on ID 10: save the position, store the record, then
  // make it current and sync. The fixture's Insert puts the cursor back, so id and buffer are set
  // by hand. A failing ASSERT in here ends the lambda, not the whole test.
  auto insert = [&](Integer Id, const std::string& Name) {
    Cursor.Bof = Cursor.Eof = false;
    Cursor.CurrentRecordID = TZDRRecordID{1, 0};
    ASSERT_EQ(Table.GetRecord(Cursor, grmCurrent), 0);
    void* saved = Cursor.SavePosition();
    const TZDRRecordID rid = Insert(Id, Name, Id);
    const std::vector<Byte> row = Row(Id, Name, Id);
    // Copies into the storage that is there. Assigning the vector could replace that storage and
    // leave the cursor pointing at freed memory.
    std::copy(row.begin(), row.end(), Buffer.begin());
    Cursor.CurrentRecordID = rid;
    Table.SyncBitmapAfterInsert(Cursor, saved);
    // Released here by the code that saved it, whether or not the sync went back to it.
    Cursor.FreePosition(saved);
  };
  insert(27, "keep");
  EXPECT_EQ(Walk(), (std::vector<Integer>{10, 20, 27, 30})) << "after 20: 25 is not in the view";
  insert(5, "keep");
  EXPECT_EQ(Walk(), (std::vector<Integer>{5, 10, 20, 27, 30})) << "at the front";
  // A record that fails the filter gets no place in the view, so the sync returns to the saved
  // record and loads it again; the count stays at 5.
  insert(15, "hidden");
  EXPECT_EQ(Cursor.CurrentRecordID, (TZDRRecordID{1, 0})) << "back where it stood";
  EXPECT_EQ(Field(u"ID"), 10);
  EXPECT_EQ(Table.GetRecordCount(Cursor, false), 5);
}

// ---- views over the cursor's index and the others ----------------------------------------

// A whole number from the environment, Default where unset.
unsigned KeyedViewEnv(const char* Name, unsigned Default) {
  // An empty variable counts as unset. Reading stops at the first character that is no digit, so
  // "12x" gives 12, and text without a leading number gives 0 instead of Default.
  const char* text = std::getenv(Name);
  return text != nullptr && *text != 0 ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : Default;
}

// Fields ID, K, D (often null) and NAME; IX_ID on ID (unique), IX_K on K,
// IX_KD on (K, D), IX_KDESC on K descending and IX_NK on (NAME, K). A condition
// on K goes to IX_K, the first index that K leads; one on D stays in the
// expression.
class TKeyedViewTable {
public:
  // Follows the same steps as the other fixture: create, attach, then lend the cursor a buffer of
  // nulls. The order of the index definitions matters, as IX_K has to come before the other
  // indexes that K leads for conditions on K to go there.
  TKeyedViewTable() {
    TZDRFieldDefs fields;
    AddField(fields, u"ID", aftInteger, 0);
    AddField(fields, u"K", aftInteger, 0);
    AddField(fields, u"D", aftInteger, 0);
    AddField(fields, u"NAME", aftChar, 0, 8);
    TZDRIndexDefs indexes;
    AddIndexDef(indexes, u"IX_ID", 0, {u"ID"}, true);
    AddIndexDef(indexes, u"IX_K", 0, {u"K"});
    AddIndexDef(indexes, u"IX_KD", 0, {u"K", u"D"});
    // AddIndexDef returns the definition it added, so the direction can be changed before
    // CreateTable uses the list.
    AddIndexDef(indexes, u"IX_KDESC", 0, {u"K"})->Columns[0].Descending = true;
    AddIndexDef(indexes, u"IX_NK", 0, {u"NAME", u"K"});
    TZDRConstraintDefs constraints;
    Table.CreateTable(&Cursor, &fields, &indexes, &constraints);
    Table.AttachCursor(&Cursor);
    Buffer = managers_test::NullRecord(Table.Fields());
    Cursor.CurrentRecordBuffer = Buffer.data();
  }
  // The filter must go while the table lives, since Cursor is destroyed after Table. There is no
  // BLOB field, so no value blocks have to be freed.
  ~TKeyedViewTable() {
    Cursor.CurrentRecordBuffer = nullptr;
    Cursor.FilterExpression.reset();
    Table.DetachCursor(&Cursor);
  }
  // Cursor, session, buffer and index factory hold addresses of one another's objects. A copy
  // would go on pointing into the object it was made from.
  TKeyedViewTable(const TKeyedViewTable&) = delete;
  TKeyedViewTable& operator=(const TKeyedViewTable&) = delete;

  // Answers -1 for an unknown name, the same value that stands for physical order. A misspelt
  // index name would therefore not fail but run the test without an index.
  Integer IndexID(const char16_t* Name) {
    for (Integer i = 0; i < Table.Indexes().Count(); ++i)
      if (Table.Indexes().GetIndexDef(i)->Name == Name) return Table.Indexes().GetIndexDef(i)->ObjectID;
    return -1;
  }

  // D < 0 stands for a null D.
  void Insert(Integer Id, Integer K, Integer D, const std::string& Name) {
    // D is simply not written when it is to be null, because the record starts with null in every
    // field.
    std::vector<Byte> b = managers_test::NullRecord(Table.Fields());
    TFakeExpressionServices::Write(Table.Fields(), u"ID", Int64(Id), b.data());
    TFakeExpressionServices::Write(Table.Fields(), u"K", Int64(K), b.data());
    if (D >= 0) TFakeExpressionServices::Write(Table.Fields(), u"D", Int64(D), b.data());
    TFakeExpressionServices::Write(Table.Fields(), u"NAME", Name, b.data());
    TZDRRecordID rid;
    Table.RecordManager->InsertRecord(b.data(), rid, 1);
    Cursor.CurrentRecordBuffer = b.data();
    Cursor.CurrentRecordID = rid;
    Table.IndexManager->InsertRecord(Cursor);
    Cursor.CurrentRecordBuffer = Buffer.data();
    // Unlike the insert of the other fixture, this one does not restore the position. It leaves
    // the cursor at the beginning with its usual buffer, and IDs remembers where each record went.
    Cursor.SetToBegin();
    IDs[Id] = rid;
  }

  // Looks into the stored row and not through the record manager, so it adds nothing to the Reads
  // counter and works for a record that was found but not loaded.
  Integer IdOf(const TZDRRecordID& Rid) {
    const std::vector<Byte>& row = Table.Rows().Rows.at(Rid.PageNo);
    Integer v;
    std::memcpy(&v, row.data() + Table.Fields().GetFieldDefByName(u"ID")->BufferOffset, 4);
    return v;
  }
  Integer Current() { return IdOf(Cursor.CurrentRecordID); }

  // Takes the ID from the cursor's record id instead of Buffer, so it checks where the cursor
  // stands, not what was loaded.
  std::vector<Integer> Walk(bool Forward) {
    std::vector<Integer> out;
    if (Forward)
      Cursor.SetToBegin();
    else
      Cursor.SetToEnd();
    while (Table.GetRecord(Cursor, Forward ? grmNext : grmPrior) == 0) out.push_back(Current());
    return out;
  }

  // The AND of List over the table's fields.
  TZDROwned<TZDRExpression> Filter(const std::vector<TFakeComparison>& List) {
    // Puts the expression together by hand, because the comparisons come in a vector made at run
    // time. Nodes owns the nodes and Order holds plain pointers to them; each node is allocated by
    // itself, so the pointers stay good while Nodes grows.
    auto e = std::make_unique<TFakeExpression>(Table.Fields());
    for (const TFakeComparison& c : List) {
      e->Nodes.push_back(std::make_unique<TFakeNode>(TFakeNode{c, false}));
      e->Order.push_back(e->Nodes.back().get());
    }
    // Gives up the unique_ptr's ownership and pairs the expression with FreeFake, which then has
    // to release it as the fake it really is.
    return TZDROwned<TZDRExpression>(AsExpression(e.release()), FreeFake);
  }

  // Restricts the cursor to Filter (none for nullptr), its view built anew.
  void Restrict(TZDROwned<TZDRExpression> Filter) {
    Cursor.FilterExpression = std::move(Filter);
    // Drops the view of the former filter, which would otherwise be walked under the new one. The
    // cursor has no bitmap until a restricted view was first needed, hence the check.
    if (Cursor.RecordBitmap) Cursor.RecordBitmap->SetAllRecords(false);
    Cursor.SetToBegin();
  }

  TStorageTestSession Session{1};
  TStorageTestCursor Cursor{&Session};
  TReadsTable Table;
  std::vector<Byte> Buffer;
  // Record id of each inserted row by its ID, so a search can start from a chosen record without
  // looking it up through the table.
  std::map<Integer, TZDRRecordID> IDs;
};

TEST(KeyedViewTest, AConditionOnTheLeadingColumnsOfTheCursorsIndexScansThatIndexWithoutReading) {
  TFakeExpressionServices services;
  struct TCase {
    const char16_t* CursorIndex;
    std::vector<TFakeComparison> Filter;
    std::vector<Integer> View;  // in ID order
    std::string Scan;  // the first scan the view ran
    bool Reads;        // whether building the view read records
  };
  // (ID, K, D, NAME): 1 (2, 5, c), 2 (1, null, a), 3 (2, null, b), 4 (2, 1, a),
  // 5 (3, 0, a), 6 (2, 3, d). The view is the cursor's whole order with the
  // records of View only.
  const std::vector<TCase> cases = {
      {u"IX_KD", {{u"K", fkEqual, Int64(2)}}, {1, 3, 4, 6}, "IX_KD 1/0 fwd", false},
      {u"IX_KD", {{u"K", fkGreaterOrEqual, Int64(2)}}, {1, 3, 4, 5, 6}, "IX_KD 5/0 fwd", false},
      {u"IX_KD", {{u"K", fkGreater, Int64(1)}, {u"K", fkLess, Int64(3)}}, {1, 3, 4, 6}, "IX_KD 3/2 fwd", false},
      {u"IX_KD", {{u"K", fkLessOrEqual, Int64(2)}}, {1, 2, 3, 4, 6}, "IX_KD 4/0 fwd", false},
      {u"IX_KD", {{u"K", fkLess, Int64(2)}, {u"K", fkGreater, Int64(2)}}, {}, "", false},
      // Other conditions are still tested on the records read.
      {u"IX_KD", {{u"K", fkEqual, Int64(2)}, {u"D", fkGreaterOrEqual, Int64(1)}}, {1, 4, 6}, "IX_KD 1/0 fwd", true},
      // Another direction or another leading column: ranked by the cursor's index.
      {u"IX_KDESC", {{u"K", fkEqual, Int64(2)}}, {1, 3, 4, 6}, "IX_K 1/0 fwd", true},
      {u"IX_KDESC", {{u"K", fkLess, Int64(3)}}, {1, 2, 3, 4, 6}, "IX_K 2/0 fwd", true},
      {u"IX_NK", {{u"K", fkEqual, Int64(2)}}, {1, 3, 4, 6}, "IX_K 1/0 fwd", true},
      {u"IX_K", {{u"K", fkEqual, Int64(2)}}, {1, 3, 4, 6}, "IX_K 1/0 fwd", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.CursorIndex) + " " + c.Scan);
    TKeyedViewTable t;
    // A D of -1 stands for null. The first number also selects the name, so record 1 gets "c" and
    // record 6 gets "d".
    const Integer rows[][3] = {{1, 2, 5}, {2, 1, -1}, {3, 2, -1}, {4, 2, 1}, {5, 3, 0}, {6, 2, 3}};
    const char* names[] = {"c", "a", "b", "a", "a", "d"};
    for (const auto& r : rows) t.Insert(r[0], r[1], r[2], names[r[0] - 1]);
    t.Cursor.IndexID = t.IndexID(c.CursorIndex);
    std::vector<Integer> view;
    // Turns the expected IDs into the cursor's order by walking the unrestricted table and keeping
    // those listed. Under IX_KD the records with K 2 and D 1, 3, 5 come as IDs 4, 6, 1, and ID 3
    // falls wherever the index puts a null D.
    for (Integer id : t.Walk(true))
      if (std::find(c.View.begin(), c.View.end(), id) != c.View.end()) view.push_back(id);
    t.Restrict(t.Filter(c.Filter));
    // Cleared after the unrestricted walk and before the count, so the log and the Reads snapshot
    // below cover the building of the view and nothing else.
    t.Table.Scans.clear();
    const Integer reads = t.Table.Rows().Reads;
    EXPECT_EQ(t.Table.GetRecordCount(t.Cursor, false), static_cast<Int64>(c.View.size()));
    if (c.Scan.empty()) {
      EXPECT_TRUE(t.Table.Scans.empty());
    } else {
      ASSERT_FALSE(t.Table.Scans.empty());
      // Looks at the first entry, because that is the scan made for the condition; others may
      // follow it.
      EXPECT_EQ(t.Table.Scans.front(), c.Scan);
    }
    // Compared before the walks, which load records themselves and would blur the question. Bounds
    // and order from the same index can be settled on its keys, while a condition on D or the
    // order of another index needs the records.
    EXPECT_EQ(t.Table.Rows().Reads != reads, c.Reads);
    EXPECT_EQ(t.Walk(true), view);
    std::vector<Integer> back(view.rbegin(), view.rend());
    EXPECT_EQ(t.Walk(false), back);
  }
}

// Random rows (duplicate keys, null D) and random filters over every cursor
// order: the restricted view's count, walk both ways, record numbers and
// searches against the unrestricted walk filtered by a model of the
// conditions. VX_KEYED_VIEW_SEED, _ROUNDS and _ROWS size a long run.
TEST(KeyedViewTest, RestrictedViewsMatchTheFilteredOrderOfTheirIndex) {
  TFakeExpressionServices services;
  const unsigned seed = KeyedViewEnv("VX_KEYED_VIEW_SEED", 3217);
  const Integer rounds = static_cast<Integer>(KeyedViewEnv("VX_KEYED_VIEW_ROUNDS", 40));
  const Integer rowCount = static_cast<Integer>(KeyedViewEnv("VX_KEYED_VIEW_ROWS", 40));
  // One generator feeds every choice, so a seed repeats the whole run. Distributions and shuffle
  // may differ between standard libraries, so a seed is sure to repeat only with the same one. An
  // extra draw anywhere changes all that follows.
  std::mt19937 random(seed);
  auto draw = [&](Integer Low, Integer High) { return std::uniform_int_distribution<Integer>(Low, High)(random); };
  const std::vector<std::string> names = {"a", "b", "c"};
  const std::vector<const char16_t*> orders = {nullptr, u"IX_ID", u"IX_K", u"IX_KD", u"IX_KDESC", u"IX_NK"};
  struct TRow {
    Integer K, D;
    std::string Name;
  };

  for (Integer round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    TKeyedViewTable t;
    std::map<Integer, TRow> rows;
    std::vector<Integer> ids(static_cast<size_t>(rowCount));
    for (Integer i = 0; i < rowCount; ++i) ids[static_cast<size_t>(i)] = i + 1;
    // Shuffled so that pages and IDs do not rise together; otherwise physical order and IX_ID
    // would give the same walk and could be mixed up unnoticed.
    std::shuffle(ids.begin(), ids.end(), random);
    for (Integer id : ids) {
      // K comes from five values, so 40 rows hold many duplicates. D is null in one row out of
      // five on average. The braces make the draws happen from left to right, which keeps a seed
      // repeatable.
      TRow r{draw(0, 4), draw(0, 4) == 0 ? -1 : draw(0, 3), names[static_cast<size_t>(draw(0, 2))]};
      rows[id] = r;
      t.Insert(id, r.K, r.D, r.Name);
    }

    // One to three comparisons; a null D meets none.
    auto randomFilter = [&]() {
      std::vector<TFakeComparison> list;
      const Integer count = draw(1, 3);
      for (Integer i = 0; i < count; ++i) {
        // Draws from the five kinds, equal to greater or equal, which are numbered 1 to 5.
        const auto kind = static_cast<TFakeKind>(draw(1, 5));
        switch (draw(0, 5)) {
          // Half of the comparisons fall on K, the column that leads most of the indexes. Its
          // operands go from -1 to 5, one beyond the stored 0 to 4 on either side, so conditions
          // that nothing or everything meets occur too.
          case 0:
          case 1:
          case 2: list.push_back({u"K", kind, Int64(draw(-1, 5))}); break;
          case 3: list.push_back({u"D", kind, Int64(draw(0, 3))}); break;
          case 4: list.push_back({u"ID", kind, Int64(draw(0, rowCount + 1))}); break;
          default: list.push_back({u"NAME", fkEqual, names[static_cast<size_t>(draw(0, 2))]}); break;
        }
      }
      return list;
    };
    // The model the table is held against. It judges the plain rows kept in the map and uses
    // neither the expression nor an index.
    auto holds = [&](const std::vector<TFakeComparison>& List, Integer Id) {
      const TRow& r = rows.at(Id);
      for (const TFakeComparison& c : List) {
        // Names are drawn with equality alone, so the kind is not looked at here. A new kind for
        // NAME in randomFilter would need a case in this branch.
        if (c.Field == u"NAME") {
          if (r.Name != std::get<std::string>(c.Value)) return false;
          continue;
        }
        const Integer v = c.Field == u"K" ? r.K : c.Field == u"D" ? r.D : Id;
        // Without this line the -1 that stands for null would meet a condition such as D < 3.
        if (c.Field == u"D" && v < 0) return false;
        const Int64 w = std::get<Int64>(c.Value);
        const bool ok = c.Kind == fkEqual ? v == w
                        : c.Kind == fkLess ? v < w
                        : c.Kind == fkGreater ? v > w
                        : c.Kind == fkLessOrEqual ? v <= w
                                                  : v >= w;
        if (!ok) return false;
      }
      return true;
    };

    const char16_t* order = orders[static_cast<size_t>(draw(0, static_cast<Integer>(orders.size()) - 1))];
    t.Cursor.IndexID = order ? t.IndexID(order) : -1;
    SCOPED_TRACE(order ? Narrow(order) : std::string("physical order"));
    // The order is taken from the table itself and not from the model. What follows thus checks
    // that a restriction keeps this order, not that the index sorts correctly; the count makes
    // sure that no row is lost.
    const std::vector<Integer> all = t.Walk(true);
    ASSERT_EQ(all.size(), static_cast<size_t>(rowCount));

    for (Integer view = 0; view < 4; ++view) {
      const std::vector<TFakeComparison> filter = randomFilter();
      // Filtering the full walk keeps its order, so equal keys have to come out in the same
      // sequence in the restricted view.
      std::vector<Integer> expected;
      for (Integer id : all)
        if (holds(filter, id)) expected.push_back(id);
      t.Restrict(t.Filter(filter));
      const auto count = static_cast<Integer>(expected.size());

      // The count comes first and builds the view. The walks, numbers and searches that follow
      // then all go over the same bitmap.
      ASSERT_EQ(t.Table.GetRecordCount(t.Cursor, false), count);
      ASSERT_EQ(t.Walk(true), expected);
      ASSERT_EQ(t.Walk(false), std::vector<Integer>(expected.rbegin(), expected.rend()));
      for (Integer i = 0; i < count; ++i) {
        // Record numbers start at 1 and the vector at 0. Going to number i + 1 and asking for the
        // number again must agree in both directions.
        t.Table.SetRecNo(t.Cursor, i + 1);
        ASSERT_EQ(t.Table.GetRecord(t.Cursor, grmCurrent), 0);
        ASSERT_EQ(t.Current(), expected[static_cast<size_t>(i)]) << "record number " << i + 1;
        ASSERT_EQ(t.Table.GetRecNo(t.Cursor), i + 1);
      }
      if (count > 0) {
        t.Cursor.SetToBegin();
        ASSERT_EQ(t.Table.GetRecord(t.Cursor, grmNext), 0);
        EXPECT_EQ(t.Current(), expected.front()) << "first";
        t.Cursor.SetToEnd();
        ASSERT_EQ(t.Table.GetRecord(t.Cursor, grmPrior), 0);
        EXPECT_EQ(t.Current(), expected.back()) << "last";
      }

      // Searches in the view: the first match, and the next and prior ones
      // from a record of it.
      const std::vector<TFakeComparison> wanted = randomFilter();
      // Records have to pass the view's filter as well as the searched condition, so the matches
      // are taken from expected and not from all rows.
      std::vector<Integer> matches;
      for (Integer id : expected)
        if (holds(wanted, id)) matches.push_back(id);
      auto search = t.Filter(wanted);
      TZDRRecordID found;
      t.Cursor.SetToBegin();
      const bool any = t.Table.FindRecords(t.Cursor, search.get(), false, false, nullptr, &found, true, true, nullptr);
      ASSERT_EQ(any, !matches.empty());
      if (any) {
        EXPECT_EQ(t.IdOf(found), matches.front()) << "locate";
      }
      // Starts at a sample of positions to keep long runs short: 40 records give a step of 8 and
      // five starts, while below ten records the step is 1 and each one is tried.
      for (Integer from = 0; from < count; from += std::max<Integer>(1, count / 5)) {
        const Integer at = expected[static_cast<size_t>(from)];
        // Both loops leave out the starting record, since a search from the cursor must not answer
        // the record it stands on. They stop at the first hit, the nearest one on that side.
        std::optional<Integer> next, prior;
        for (Integer i = from + 1; i < count && !next; ++i)
          if (holds(wanted, expected[static_cast<size_t>(i)])) next = expected[static_cast<size_t>(i)];
        for (Integer i = from - 1; i >= 0 && !prior; --i)
          if (holds(wanted, expected[static_cast<size_t>(i)])) prior = expected[static_cast<size_t>(i)];
        for (const bool forward : {true, false}) {
          // Both flags are cleared so that the record id counts as the position; an earlier search
          // or walk may have left the cursor at one of the ends.
          t.Cursor.Bof = t.Cursor.Eof = false;
          t.Cursor.CurrentRecordID = t.IDs.at(at);
          const std::optional<Integer>& want = forward ? next : prior;
          const bool hit =
              t.Table.FindRecords(t.Cursor, search.get(), false, false, nullptr, &found, forward, false, nullptr);
          ASSERT_EQ(hit, want.has_value()) << (forward ? "next" : "prior") << " from " << at;
          if (hit) {
            EXPECT_EQ(t.IdOf(found), *want) << (forward ? "next" : "prior") << " from " << at;
          }
        }
      }
    }
  }
}

// ---- BLOB values ----------------------------------------------------------------------------

class BLOBValuesTest : public TableDataReadsTest {
protected:
  // Position of DATA among the fixture's fields, counted from 0; it must follow if fields are
  // added before it.
  static constexpr Integer DataField = 3;

  // Access 0 writes and starts empty, 1 reads, and 2 does both and starts with the stored value.
  std::unique_ptr<TZDRLocalBLOBStream> Open(Byte Access) { return Table.GetBLOBStream(Cursor, 0, Access, DataField); }

  void Write(const std::string& Content) {
    auto s = Open(0);
    // With empty content nothing is written to the stream, so Modified is set by hand below.
    // WriteBLOB ignores a stream without it, and an empty value could then not clear the field.
    if (!Content.empty()) s->WriteBuffer(Content.data(), static_cast<Int64>(Content.size()));
    s->Modified = true;
    Table.WriteBLOB(Cursor, DataField, *s);
  }

  // Takes the length from the stream, which is 0 for a null field, so null and empty both come
  // back as an empty string. Tests that tell them apart ask Null().
  std::string Read() {
    auto s = Open(1);
    std::string out(static_cast<size_t>(s->Size()), '\0');
    s->SetPosition(0);
    if (!out.empty()) s->ReadBuffer(out.data(), static_cast<Int64>(out.size()));
    return out;
  }

  Byte* Slot() { return Buffer.data() + Table.Fields().GetFieldDef(DataField)->BufferOffset; }
  // Follows the handle in the slot to the value's block and answers nullptr when no block is
  // registered under it.
  void* Block() { return FindBLOBValueBlock(ReadBLOBSlotHandle(Slot())); }
  bool Null() { return IsRecordFieldNull(DataField, Buffer.data()); }

  // Runs after the fixture's constructor and fills Buffer in place, so the cursor's pointer stays
  // good. The number of blocks present now is the base for later checks, which compare with it
  // instead of with zero.
  void SetUp() override {
    const std::vector<Byte> row = Row(1, "keep", 0);
    std::copy(row.begin(), row.end(), Buffer.begin());
    Blocks = BLOBValueBlockCount();
  }

  Integer Blocks = 0;
};

TEST_F(BLOBValuesTest, AWrittenValueLivesInAValueBlockOfTheBuffer) {
  ASSERT_TRUE(Null());
  Write("hello, world");
  ASSERT_FALSE(Null());
  EXPECT_EQ(ReadBLOBSlotMarker(Slot()), BLOBSlotOwned);
  // Checks the bytes themselves as well, since the two marker functions could agree with each
  // other on a changed layout.
  EXPECT_EQ(Slot()[4], 0x0F);
  EXPECT_EQ(Slot()[5], 0x0F);
  const auto* block = static_cast<const Byte*>(Block());
  ASSERT_NE(block, nullptr);
  const TZDRBLOBValueHeader header = ReadBLOBValueHeader(block);
  EXPECT_EQ(header.UncompressedSize, 12);
  EXPECT_EQ(header.BlockCount, 0) << "an uncompressed value has no blocks";
  EXPECT_EQ(ZDRMemoryManager()->GetBlockSize(block), BLOBValueHeaderSize + 12);
  // The two 12s differ in meaning: the first is the offset at which the content starts, the second
  // the length of the text. The block is thus header plus content and nothing more.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block) + 12, 12), "hello, world");
  EXPECT_EQ(Read(), "hello, world");
  EXPECT_EQ(BLOBValueBlockCount(), Blocks + 1);
}

TEST_F(BLOBValuesTest, ACompressedValueKeepsItsBlocks) {
  // Changes the field definition before the stream is opened. With blocks of 1000 the 4500 bytes
  // need four full ones and one of 500, hence the count of 5 below.
  TZDRFieldDef& f = *Table.Fields().GetFieldDef(DataField);
  f.BLOBCompressionAlgorithm = 1;
  f.BLOBCompressionMode = 6;
  f.BLOBBlockSize = 1000;
  const std::string content(4500, 'z');
  Write(content);
  const auto* block = static_cast<const Byte*>(Block());
  const TZDRBLOBValueHeader header = ReadBLOBValueHeader(block);
  EXPECT_EQ(header.UncompressedSize, 4500);
  EXPECT_EQ(header.BlockCount, 5);
  EXPECT_LT(ZDRMemoryManager()->GetBlockSize(block), 4500);
  EXPECT_EQ(Read(), content);
}

TEST_F(BLOBValuesTest, WritingAgainFreesTheFirstBlockAndEmptyMakesNull) {
  Write("first");
  const Cardinal first = ReadBLOBSlotHandle(Slot());
  Write("second value");
  EXPECT_EQ(FindBLOBValueBlock(first), nullptr) << "the block of the first write is gone";
  EXPECT_EQ(BLOBValueBlockCount(), Blocks + 1);
  EXPECT_EQ(Read(), "second value");

  // An empty value is kept as null: the slot's handle becomes 0 and the block is freed, so the
  // count falls back to the base.
  Write("");
  EXPECT_TRUE(Null());
  EXPECT_EQ(ReadBLOBSlotHandle(Slot()), 0u);
  EXPECT_EQ(BLOBValueBlockCount(), Blocks);
  EXPECT_EQ(Read(), "");

  // A stream that was not modified changes nothing.
  Write("kept");
  // Write access starts with an empty stream, so a WriteBLOB that did not look at Modified would
  // replace "kept" by null.
  auto s = Open(0);
  s->Modified = false;
  Table.WriteBLOB(Cursor, DataField, *s);
  EXPECT_EQ(Read(), "kept");
}

TEST_F(BLOBValuesTest, ABlockTheBufferDoesNotOwnIsLeftToItsOwner) {
  Write("shared");
  const Cardinal shared = ReadBLOBSlotHandle(Slot());
  // Turns the slot's marker from owned to shared. The handle and the block stay, but later writes
  // to this buffer no longer free the block.
  Table.MarkBLOBsUnmodified(Cursor);
  EXPECT_EQ(ReadBLOBSlotMarker(Slot()), BLOBSlotShared);
  EXPECT_FALSE(Table.IsBLOBModified(Buffer.data(), DataField));
  Write("mine");
  EXPECT_NE(ReadBLOBSlotHandle(Slot()), shared);
  EXPECT_NE(FindBLOBValueBlock(shared), nullptr) << "the shared block stays";
  // Even after this call with true, FreeModifiedBLOBs still releases the block of "mine" and
  // leaves the field null. What remains is the shared block, the one above the base count.
  Table.MarkBLOBsUnmodified(Cursor, true);
  Table.FreeModifiedBLOBs(Cursor);
  EXPECT_TRUE(Null());
  EXPECT_EQ(BLOBValueBlockCount(), Blocks + 1);
  // Its owner frees the shared block.
  void* block = RemoveBLOBValueBlock(shared);
  ASSERT_NE(block, nullptr);
  // Removing the block took it out of the registry but did not free it. No slot names it any
  // longer, so nothing else would release the memory.
  ZDRMemoryManager()->FreeMem(block);
}

TEST_F(BLOBValuesTest, StreamsRefuseWhatTheirAccessForbids) {
  Write("abc");
  // A read-only stream refuses to be written and to be resized, each with its own code, and
  // afterwards still reads: from position 1 of "abc" comes 'b'.
  auto s = Open(1);
  RaisedZDRError([&] { s->Write("x", 1); }, 10115);
  RaisedZDRError([&] { s->SetSize(0); }, 10116);
  EXPECT_EQ(s->Seek(1, soFromBeginning), 1);
  char c = 0;
  EXPECT_EQ(s->Read(&c, 1), 1);
  EXPECT_EQ(c, 'b');
  auto w = Open(0);
  EXPECT_EQ(w->Size(), 0) << "write access starts empty";
  auto rw = Open(2);
  EXPECT_EQ(rw->Size(), 3) << "read and write starts with the value";
  rw->SetSize(1);
  EXPECT_EQ(rw->Size(), 1);
}

TEST_F(BLOBValuesTest, ErrorsOfTheValues) {
  // A non-null field whose slot names no block.
  SetRecordFieldNull(DataField, false, Buffer.data());
  // Makes a state that normal writing does not leave: not null, but with handle 0. Opening and
  // freeing each report it under a code of their own.
  WriteBLOBSlotHandle(Slot(), 0);
  RaisedZDRError([&] { Open(1); }, 10112);
  RaisedZDRError([&] { Table.FreeBLOB(Buffer.data(), DataField); }, 10118);
  // Also puts the record in order before the test ends, so FreeAllBLOBs in the fixture's
  // destructor does not meet a slot without a block.
  SetRecordFieldNull(DataField, true, Buffer.data());
  Table.FreeBLOB(Buffer.data(), DataField);  // a null field has nothing to free

  Table.Fields().GetFieldDef(DataField)->BLOBBlockSize = 0;
  RaisedZDRError([&] { Open(0); }, 10420);
}

// An inner stream that announces more bytes than it gives back.
class TShortStream : public TZDRMemoryStream {
public:
  // Keeps back the last two bytes while Size() still counts them: of 10 bytes, a read from the
  // start gets 8 and the next gets 0. The lower limit of 0 keeps the count from turning negative
  // when the position is within those two bytes.
  Integer Read(void* Buffer, Integer Count) override {
    const Int64 left = std::max<Int64>(0, Size() - 2 - Position());
    return TZDRMemoryStream::Read(Buffer, static_cast<Integer>(std::min<Int64>(Count, left)));
  }
};

TEST_F(BLOBValuesTest, AShortReadLeavesTheFieldWithItsValue) {
  Write("old value");
  const Cardinal handle = ReadBLOBSlotHandle(Slot());
  auto inner = std::make_unique<TShortStream>();
  TZDRBLOBStreamDescriptor d;
  d.BlockSize = 100;
  auto compressed = std::make_unique<TZDRCompressedBLOBStream>(*inner, d, true, false);
  compressed->WriteBuffer("0123456789", 10);
  // The compressed stream refers to inner, so both are handed over together. Moving a unique_ptr
  // does not move the object it owns, and the reference stays good.
  TZDRLocalBLOBStream s(std::move(compressed), std::move(inner), DataField, 0, &Cursor);
  s.Modified = true;
  // The stream announces 10 bytes but cannot deliver them. The error has to come before the old
  // block is given up, otherwise the field would be left without a value.
  const AnsiString message = RaisedZDRError([&] { Table.WriteBLOB(Cursor, DataField, s); }, 10117);
  EXPECT_NE(message.find("Stream size = 10"), AnsiString::npos) << message;
  EXPECT_EQ(ReadBLOBSlotHandle(Slot()), handle);
  EXPECT_EQ(Read(), "old value");
  // One block above the base means that the old value is still there and that the block begun for
  // the failed write was released.
  EXPECT_EQ(BLOBValueBlockCount(), Blocks + 1);
}

}  // namespace
