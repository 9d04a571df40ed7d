/*
 * Tests of the index manager against scripted test indexes rather than real trees. A shared script
 * logs each index call as text, counts objects created and destroyed, and can make one named call
 * fail, so the tests check the order of calls, the lifetime of index objects and the clean-up
 * after errors. Definitions and open index objects are separate: a definition stays in IndexDefs
 * while its object is opened on demand and closed again. Most checks compare the log since the
 * last look with an exact list.
 */
#include "engine/storage/table/IndexManager.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/table/ManagerTestSupport.h"

using namespace managers_test;

namespace {

using TLog = std::vector<std::string>;

// A table (A Integer) with the indexes I1 (id 1) and I2 (id 2), and one stored
// record at page 1 that the cursor stands on.
class IndexManagerFixture : public ::testing::Test {
protected:
  void SetUp() override {
    AddField(Table.Fields, u"A", aftInteger, 10);
    Table.Fields.Prepare();
    Table.Records.RecordSize = static_cast<Integer>(NullRecord(Table.Fields).size());
    Table.Indexes = Manager.IndexDefs.get();
    AddIndexDef(*Manager.IndexDefs, u"I1", 1, {u"A"});
    AddIndexDef(*Manager.IndexDefs, u"I2", 2, {u"A"}, true);
    Stored = NullRecord(Table.Fields);
    SetRecordFieldNull(0, false, Stored.data());
    Stored[1] = 42;
    TZDRRecordID ID;
    Table.Records.InsertRecord(Stored.data(), ID, 1);
    // Buffer starts all null while Stored has a value in A, so the two differ until the manager
    // reads the stored row into the cursor's buffer. The cursor holds a raw pointer into Buffer,
    // which must not be resized after this.
    Buffer = NullRecord(Table.Fields);
    Cursor.CurrentRecordBuffer = Buffer.data();
    Cursor.CurrentRecordID = ID;
  }
  // Returns the entries since the previous call and empties the log, so each expectation covers
  // only the steps just run.
  TLog Take() {
    TLog L = std::move(S.Log);
    S.Log.clear();
    return L;
  }

  TTestTable Table;
  TTestIndex::TScript S;
  // Declared after Table and S because it is built from both; members are destroyed in reverse, so
  // the script is still there when the manager frees its indexes and they count themselves.
  TZDRBaseIndexManager Manager{&Table, TestIndexFactory(S)};
  TTestCursor Cursor;
  std::vector<Byte> Stored, Buffer;
};

}  // namespace

TEST(Index, RefusesAMissingManagerOrTable) {
  TTestIndex::TScript S;
  RaisedZDRError([&] { TTestIndex I(nullptr, S); }, 11881);
  TZDRBaseIndexManager NoTable(nullptr, TestIndexFactory(S));
  RaisedZDRError([&] { TTestIndex I(&NoTable, S); }, 11882);
}

TEST_F(IndexManagerFixture, OpensIndexesLazilyAndKeepsThem) {
  // A lookup among open indexes does not open one, even though a definition with ID 1 exists.
  EXPECT_EQ(Manager.FindOpenIndex(1), nullptr);
  TZDRIndex* First = Manager.GetIndex(2);
  EXPECT_EQ(First->IndexDef->Name, u"I2");
  EXPECT_NE(First->IndexDef.get(), Manager.IndexDefs->GetIndexDef(1)) << "the index keeps its own copy";
  EXPECT_EQ(Manager.GetIndex(2), First);
  EXPECT_EQ(S.Created, 1);
  EXPECT_EQ(Take(), (TLog{"Open I2"}));
  RaisedZDRError([&] { Manager.GetIndex(3); }, 20018);
  Manager.CloseIndex(2);
  // Closing an index that is no longer open does nothing; the destroyed count stays at 1.
  Manager.CloseIndex(2);
  EXPECT_EQ(S.Destroyed, 1);
  EXPECT_EQ(Manager.FindOpenIndex(2), nullptr);
}

TEST(IndexManager, UsesTheDefaultFactoryAndRefusesWithoutOne) {
  // The script outlives the manager, whose destructor frees the index that
  // counts itself there.
  TTestIndex::TScript S;
  TTestTable Table;
  TZDRBaseIndexManager Manager(&Table);
  AddIndexDef(*Manager.IndexDefs, u"I", 5, {u"A"});
  EXPECT_THROW(Manager.GetIndex(5), std::logic_error);
  DefaultIndexFactory() = TestIndexFactory(S);
  EXPECT_NE(Manager.GetIndex(5), nullptr);
  // The default factory is shared by the whole process and refers to the local script, so it must
  // be reset before S goes out of scope.
  DefaultIndexFactory() = nullptr;
  EXPECT_EQ(S.Log, (TLog{"Open I"}));
}

TEST_F(IndexManagerFixture, ChangesGoThroughEveryIndexAndDropCachedPaths) {
  Manager.InsertRecord(Cursor);
  // Each index is opened, changed and cleared of cached paths before the next is touched. The
  // number in the entry is the argument passed, here -1.
  EXPECT_EQ(Take(), (TLog{"Open I1", "Insert I1", "ClearKeyPaths-1 I1", "Open I2", "Insert I2", "ClearKeyPaths-1 I2"}));
  // The first record gave the indexes without pages their roots.
  EXPECT_EQ(Manager.IndexDefs->GetIndexDef(0)->RootPageNo(), 77);
  EXPECT_EQ(Manager.IndexDefs->GetIndexDef(1)->RootPageNo(), 77);

  Manager.UpdateRecord(Cursor);
  // No Open entries here, because the insert left both indexes open.
  EXPECT_EQ(Take(), (TLog{"Update I1", "ClearKeyPaths-1 I1", "Update I2", "ClearKeyPaths-1 I2"}));

  Manager.DeleteRecord(Cursor);
  EXPECT_EQ(Take(), (TLog{"Delete I1", "ClearKeyPaths-1 I1", "Delete I2", "ClearKeyPaths-1 I2"}));
  EXPECT_EQ(Buffer, Stored) << "the keys are built from the stored record";
}

TEST_F(IndexManagerFixture, AFailingIndexLeavesTheLaterOnesUntouched) {
  S.FailIn = "Insert I1";
  RaisedZDRError([&] { Manager.InsertRecord(Cursor); }, 99999);
  // The failing call is logged before it raises. The missing entries show that I1's paths were not
  // cleared and I2 was not even opened.
  EXPECT_EQ(Take(), (TLog{"Open I1", "Insert I1"}));
}

TEST_F(IndexManagerFixture, DeletingARecordAlreadyGoneTouchesNoIndex) {
  Table.Records.Rows.clear();
  Manager.DeleteRecord(Cursor);
  EXPECT_TRUE(Take().empty());
}

TEST_F(IndexManagerFixture, NavigationReReadsTheCurrentRecordUnlessAtAnEnd) {
  TZDRNavigationInfo Info;
  Info.IndexID = 1;
  Info.Mode = grmNext;
  Info.RecordID = Cursor.CurrentRecordID;
  Info.RecordBuffer = Buffer.data();
  Manager.GetRecord(1, Info);
  EXPECT_EQ(Table.Records.Reads, 1);
  EXPECT_EQ(Take(), (TLog{"Open I1", "GetRecord I1"}));

  Info.Bof = true;
  Manager.GetRecord(1, Info);
  EXPECT_EQ(Table.Records.Reads, 1) << "Bof goes straight to the index";
  EXPECT_EQ(Take(), (TLog{"GetRecord I1"}));

  Info.Bof = false;
  // No row exists at page 999, so the re-read fails before any index is opened or called, and Info
  // must come back unchanged.
  Info.RecordID.PageNo = 999;
  Info.Status = 0;
  Manager.GetRecord(1, Info);
  EXPECT_TRUE(Take().empty()) << "a record that is gone ends the move";
  EXPECT_EQ(Info.RecordID.PageNo, 999);
  EXPECT_EQ(Info.Mode, grmNext);
  EXPECT_EQ(Info.Status, 0);
}

TEST_F(IndexManagerFixture, AddIndexBuildsWithANewIdAndDropsTheObject) {
  TZDRIndexDef Def;
  Def.Name = u"I3";
  Def.Columns.push_back({u"A", true, false});
  EXPECT_EQ(Manager.AddIndex(Cursor, Def), 101);
  EXPECT_EQ(Def.ObjectID, 101);
  const TZDRIndexDef& Stored3 = *Manager.IndexDefs->GetIndexDef(2);
  EXPECT_EQ(Stored3.ObjectID, 101);
  // The index builds on its own copy of the definition, so the new root has to be copied back
  // before the object is dropped.
  EXPECT_EQ(Stored3.RootPageNo(), 900) << "the stored definition takes the root";
  EXPECT_TRUE(Stored3.Columns.at(0).Descending);
  EXPECT_EQ(Manager.FindOpenIndex(101), nullptr);
  EXPECT_EQ(S.Created, S.Destroyed);
}

TEST_F(IndexManagerFixture, AFailedBuildLeavesNoDefinition) {
  S.FailIn = "CreateIndex I3";
  TZDRIndexDef Def;
  Def.Name = u"I3";
  RaisedZDRError([&] { Manager.AddIndex(Cursor, Def); }, 99999);
  // The definition added for the build is taken out again, which brings the count back from 3 to
  // 2.
  EXPECT_EQ(Manager.IndexDefs->Count(), 2);
  EXPECT_EQ(Manager.IndexDefs->IndexOfName(u"I3"), -1);
  EXPECT_EQ(S.Created, S.Destroyed);
}

TEST_F(IndexManagerFixture, EmptyTreesTakePagesFromOneAllocation) {
  Manager.CreateEmptyIndexes(4);
  ASSERT_EQ(Table.Allocations.size(), 1u);
  EXPECT_EQ(Table.Allocations[0].Count, 2);
  EXPECT_EQ(Table.Allocations[0].SessionID, 4);
  EXPECT_EQ(Table.Allocations[0].StateType, IndexPageKind);
  // The pages of the single allocation are handed out in definition order: 50 to I1, 51 to I2.
  EXPECT_EQ(Manager.IndexDefs->GetIndexDef(0)->RootPageNo(), 50);
  EXPECT_EQ(Manager.IndexDefs->GetIndexDef(1)->RootPageNo(), 51);
  EXPECT_TRUE(Manager.Indexes.empty());

  // With no definitions there is nothing to allocate, so the shared table still shows one request.
  TZDRBaseIndexManager None(&Table, TestIndexFactory(S));
  None.CreateEmptyIndexes(4);
  EXPECT_EQ(Table.Allocations.size(), 1u);
}

TEST_F(IndexManagerFixture, DropAndEmptyCloseTheirObjects) {
  Manager.GetIndex(1);
  Manager.EmptyAllIndexes(1);
  // I1 was already open and is reused, while I2 is opened just for this; both are closed
  // afterwards.
  EXPECT_EQ(Take(), (TLog{"Open I1", "Empty I1", "Open I2", "Empty I2"}));
  EXPECT_TRUE(Manager.Indexes.empty());
  EXPECT_EQ(Manager.IndexDefs->Count(), 2);

  S.FailIn = "Drop I2";
  RaisedZDRError([&] { Manager.DropIndex(1, 2); }, 99999);
  EXPECT_TRUE(Manager.Indexes.empty()) << "closed also on failure";
  EXPECT_EQ(Manager.IndexDefs->Count(), 2);
  S.FailIn.clear();
  // Discards the entries of the failed drop so that the next check starts from an empty log.
  Take();

  Manager.DropAllIndexes(1);
  // Dropping removes definitions as it goes, yet each index must still be visited exactly once and
  // in order.
  EXPECT_EQ(Take(), (TLog{"Open I1", "Drop I1", "Open I2", "Drop I2"}));
  EXPECT_EQ(Manager.IndexDefs->Count(), 0);
}

TEST_F(IndexManagerFixture, CompareRecordKeysCountsAllColumnsForZero) {
  EXPECT_EQ(Manager.CompareRecordKeys(2, Buffer.data(), Stored.data(), 0), 0);
  Manager.CompareRecordKeys(2, Buffer.data(), Stored.data(), 3);
  // A count of 0 becomes 1, the number of columns in I2, while 3 is passed on as given. The second
  // Open shows that each comparison closes its index again.
  EXPECT_EQ(Take(), (TLog{"Open I2", "Compare1 I2", "Open I2", "Compare3 I2"}));
  EXPECT_TRUE(Manager.Indexes.empty());
  EXPECT_NE(RaisedZDRError([&] { Manager.CompareRecordKeys(8, nullptr, nullptr, 0); }, 11497)
                .find("Cannot find index by ID = 8"),
            AnsiString::npos);
}

TEST_F(IndexManagerFixture, ClosesOpenIndexesWhenDestroyed) {
  {
    // The inner scope runs the destructor before the counts are compared.
    TZDRBaseIndexManager Other(&Table, TestIndexFactory(S));
    AddIndexDef(*Other.IndexDefs, u"X", 1, {u"A"});
    Other.GetIndex(1);
    Other.ClearKeyPaths(3);
  }
  EXPECT_EQ(Take(), (TLog{"Open X", "ClearKeyPaths3 X"}));
  EXPECT_EQ(S.Created, S.Destroyed);
}
