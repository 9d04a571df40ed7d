// Table operations that write outside a transaction, each made to fail at
// every one of its file operations in turn: the error reaches the caller, and
// the tables are as before the operation, in the same process and in the
// file. A sequence set, a table deleted, a table created with a foreign key
// and a foreign key added (whose action record goes into the table it
// references).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"

namespace disktable_test {
namespace {

// Runs a change to the tables once with its file operations counted, then once more for each
// counted operation with that operation failing, from the same file bytes each time. Each test
// supplies the change and its checks as callables, which FailEveryOperation calls between its own
// reopenings of the file. The callables share Db, S1 and Cursors with the fixture, so a cursor
// left open by a change that threw stays in Cursors until a check or Close clears it.
class DiskTableFailedWritesTest : public DiskTableDataTest {
protected:
  void SetUp() override {
    DiskTableDataTest::SetUp();
    // The session borrows this pointer from Db, so Close clears it before Db is destroyed and
    // Reopen sets it to the new object.
    S1.DatabaseData = Db.get();
    SetAuxiliaryCursorFactory([](TZDRStorageSession*, bool) { return std::make_unique<TZDRLocalCursor>(); });
  }
  void TearDown() override {
    // The hook goes first: it may still refer to locals of FailEveryOperation if a test was left
    // early, and closing the file below must not run into it.
    SetFileFaultHookForTesting(nullptr);
    SetAuxiliaryCursorFactory(nullptr);
    Close();
    DiskTableDataTest::TearDown();
  }

  // May be called repeatedly: a second call finds no cursors and a null Db, so the base TearDown
  // can run CloseAll again after it.
  void Close() {
    Cursors.clear();
    S1.DatabaseData = nullptr;
    CloseAll();
  }
  // The new database data has nothing in memory from the old one, so what is checked afterwards
  // comes from the file.
  void Reopen() {
    Close();
    Db = std::make_unique<TZDRDiskDatabaseData>();
    Connect(*Db, S1);
    S1.DatabaseData = Db.get();
  }

  // Runs Change once while counting its file operations and checks the
  // outcome with After; then, each time from the file as it was before,
  // once for each of those operations failing with a full disk. Before sees
  // the state before the change in the process that failed, and again
  // after reopening the file.
  void FailEveryOperation(const std::function<void()>& Change, const std::function<void()>& Before,
                          const std::function<void()>& After) {
    // The file is closed before its bytes are taken, so the copy is the state every failing round
    // starts from.
    Close();
    const std::string original = Content(Path());
    Reopen();
    Integer operations = 0;
    // Returning 0 lets the operation go ahead, so this run just counts. The hook is set after
    // Reopen to keep the operations of connecting out of the count.
    SetFileFaultHookForTesting([&](TFileOperation, THandle) -> Cardinal {
      ++operations;
      return 0;
    });
    Change();
    SetFileFaultHookForTesting(nullptr);
    After();
    // Without this a hook that was hardly called would leave the loop below with little or nothing
    // to fail, and the test would pass without testing.
    ASSERT_GT(operations, 3);

    for (Integer failing = 1; failing <= operations; ++failing) {
      SCOPED_TRACE(failing);
      Close();
      // A journal left by the previous round belongs to other file contents, so it goes before the
      // original bytes return. Removing a file that is not there is no error.
      std::filesystem::remove((Path() + ".journal").c_str());
      Put(Path(), original);
      Reopen();
      Integer seen = 0;
      // Just one operation fails in a round. With failing at 3, calls 1 and 2 return 0, call 3
      // returns the error and call 4 onwards return 0 again, so whatever the engine does to undo
      // the change can reach the file.
      SetFileFaultHookForTesting(
          [&](TFileOperation, THandle) -> Cardinal { return ++seen == failing ? ERROR_DISK_FULL : 0; });
      bool raised = false;
      try {
        Change();
      } catch (const EZDRException&) {
        raised = true;
      }
      SetFileFaultHookForTesting(nullptr);
      if (seen < failing) continue;  // fewer operations this time: nothing failed
      EXPECT_TRUE(raised) << "the failure reached the caller";
      {
        SCOPED_TRACE("in the process that failed");
        Before();
      }
      // The journal is not removed here, unlike at the start of a round: the file is opened just
      // as the failed process left it.
      Reopen();
      SCOPED_TRACE("in the file");
      Before();
    }
  }

  // The database's table data of Name, made when no cursor asked for it yet.
  TZDRDiskTableData& TableData(const WideString& Name) {
    // The finder just carries the session and table name; it is never opened, so the table data is
    // reached without attaching a cursor.
    TDiskTestCursor finder(S1, Name);
    return *static_cast<TZDRDiskTableData*>(Db->GetTableData(finder));
  }
  static std::vector<std::string> ConstraintNames(TZDRTableData& T) {
    std::vector<std::string> names;
    const TZDRConstraintDefs& c = *T.GetConstraintDefs();
    // Each wide character is narrowed to one char, which is enough for the ASCII names compared
    // here.
    for (Integer i = 0; i < c.Count(); ++i) names.emplace_back(c.GetConstraint(i)->Name.begin(), c.GetConstraint(i)->Name.end());
    return names;
  }
};

TEST_F(DiskTableFailedWritesTest, ASequenceSetOutsideATransactionIsWrittenWithItsStampOrNotAtAll) {
  TZDRFieldDefs fields;
  AddFields(fields, {{u"ID", aftAutoIncInteger}, {u"NAME", aftVarchar, 20}});
  TZDRIndexDefs indexes;
  AddIndex(indexes, u"IX_ID", {u"ID"}, true);
  TZDRConstraintDefs constraints;
  TDiskTestCursor creator(S1, u"COUNTED");
  Db->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  {
    TDiskTestCursor& c = OpenCursor(S1, u"COUNTED");
    for (Integer i = 0; i < 3; ++i) {
      // ID is not set, so the table numbers the rows itself: 0, 1 and 2, which is why the sequence
      // is expected to stand at 2.
      c.InitRecordBuffer(c.CurrentRecordBuffer, false);
      PutText(c, 1, "row");
      ASSERT_TRUE(c.Table().InsertRecord(c));
    }
  }
  Close();
  Reopen();
  const TZDRTableChangeStamp stamp = StoredStamp(u"COUNTED");

  // Clearing Cursors also drops a cursor that the change left open. The value is copied out first,
  // because c is gone after that.
  auto sequenceValue = [&] {
    TDiskTestCursor& c = OpenCursor(S1, u"COUNTED");
    EXPECT_EQ(IDs(c).size(), 3u);
    const Int64 value = c.Table().SequenceManager->GetSequence(c.FieldDefs->GetFieldDef(0)->SequenceID).CurrentValue;
    Cursors.clear();
    return value;
  };
  const Int64 before = sequenceValue();
  ASSERT_EQ(before, 2) << "three rows counted from 0";
  FailEveryOperation(
      [&] {
        TDiskTestCursor& c = OpenCursor(S1, u"COUNTED");
        c.Table().SetAutoincValue(0, c, 100);
      },
      [&] {
        EXPECT_EQ(sequenceValue(), before);
        EXPECT_EQ(StoredStamp(u"COUNTED"), stamp);
      },
      [&] {
        Cursors.clear();
        EXPECT_EQ(sequenceValue(), 100);
        EXPECT_EQ(StoredStamp(u"COUNTED").LastOperation, topSetAutoincValue);
        EXPECT_EQ(StoredStamp(u"COUNTED").Flags & 1, 0) << "no write left in progress";
      });
}

TEST_F(DiskTableFailedWritesTest, ADeletedTableGoesWithAllItsPagesOrStaysWhole) {
  CreatePeople(*Db, S1, u"KEEP");
  // Measured with KEEP alone in the file, this is the count that deleting PEOPLE must return to.
  const Integer usedWithout = UsedPages();
  CreatePeople(*Db, S1);
  {
    TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
    // Rows 9, 18, 27, 36, 45 and 54 get a BLOB of 5000 bytes, more than the 4096-byte page, so the
    // delete has BLOB data to free as well as rows and an index.
    for (Integer i = 1; i <= 60; ++i)
      InsertRow(c, i, "name", i % 9 == 0 ? std::optional<std::string>(std::string(5000, 'b')) : std::nullopt);
  }
  Close();
  Reopen();
  const Integer usedWith = UsedPages();
  Directory().Refresh();
  const Integer tables = Directory().GetTableCount();
  ASSERT_EQ(tables, 2);

  FailEveryOperation(
      [&] { TableData(u"PEOPLE").DeleteTable(&S1, false, false); },
      [&] {
        EXPECT_TRUE(InDirectory(u"PEOPLE"));
        EXPECT_EQ(Directory().GetTableCount(), tables);
        EXPECT_EQ(UsedPages(), usedWith) << "no page freed or lost";
        TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE");
        EXPECT_EQ(IDs(c).size(), 60u);
        Cursors.clear();
      },
      [&] {
        EXPECT_FALSE(InDirectory(u"PEOPLE"));
        EXPECT_TRUE(InDirectory(u"KEEP"));
        EXPECT_EQ(UsedPages(), usedWithout);
      });
}

TEST_F(DiskTableFailedWritesTest, ATableWithAForeignKeyIsMadeTogetherWithItsActionRecordOrNeither) {
  CreateParent();
  Close();
  Reopen();
  const Integer used = UsedPages();
  auto parentConstraints = [&] {
    TDiskTestCursor& parent = OpenCursor(S1, u"PARENT");
    const std::vector<std::string> names = ConstraintNames(parent.Table());
    Cursors.clear();
    return names;
  };

  FailEveryOperation(
      [&] {
        // The definitions are built afresh in every call, since the change runs once for counting
        // and once per failing operation.
        TZDRFieldDefs fields;
        AddFields(fields, {{u"ID", aftInteger}, {u"PID", aftInteger}});
        TZDRIndexDefs none;
        TZDRConstraintDefs keys;
        TZDRConstraintDefForeignKey* key = keys.AddForeignKey();
        key->Name = u"FK_CHILD";
        key->TableName = u"PARENT";
        key->Columns = {{u"PID", -1}};
        TDiskTestCursor creator(S1, u"CHILD");
        Db->GetTableData(creator)->CreateTable(&creator, &fields, &none, &keys);
      },
      [&] {
        EXPECT_FALSE(InDirectory(u"CHILD"));
        EXPECT_EQ(parentConstraints(), std::vector<std::string>{"PARENT_PK"}) << "no action record without its key";
        EXPECT_EQ(UsedPages(), used);
      },
      [&] {
        EXPECT_TRUE(InDirectory(u"CHILD"));
        // The order counts in this comparison: the action record follows the parent's own primary
        // key.
        EXPECT_EQ(parentConstraints(), (std::vector<std::string>{"PARENT_PK", "FK_CHILD_Action"}));
        TDiskTestCursor& child = OpenCursor(S1, u"CHILD");
        EXPECT_EQ(ConstraintNames(child.Table()), std::vector<std::string>{"FK_CHILD"});
        Cursors.clear();
      });
}

TEST_F(DiskTableFailedWritesTest, AForeignKeyAddedToATableIsWrittenWithItsActionRecordOrNeither) {
  CreateParent();
  CreateChild();
  Close();
  Reopen();
  const Integer used = UsedPages();
  auto constraintsOf = [&](const WideString& Table) {
    TDiskTestCursor& c = OpenCursor(S1, Table);
    const std::vector<std::string> names = ConstraintNames(c.Table());
    Cursors.clear();
    return names;
  };

  FailEveryOperation(
      [&] {
        TDiskTestCursor& child = OpenCursor(S1, u"CHILD", true);
        TZDRConstraintDefForeignKey key;
        key.Name = u"FK_CHILD";
        key.TableName = u"PARENT";
        key.Columns = {{u"PID", -1}};
        child.Table().AddForeignKey(child, key);
        Cursors.clear();
      },
      [&] {
        // When AddForeignKey throws, the change never reaches its own clear, so its exclusive
        // cursor on CHILD is released here before the checks open the table again.
        Cursors.clear();
        EXPECT_TRUE(constraintsOf(u"CHILD").empty());
        EXPECT_EQ(constraintsOf(u"PARENT"), std::vector<std::string>{"PARENT_PK"}) << "no action record without its key";
        EXPECT_EQ(UsedPages(), used);
      },
      [&] {
        EXPECT_EQ(constraintsOf(u"CHILD"), std::vector<std::string>{"FK_CHILD"});
        EXPECT_EQ(constraintsOf(u"PARENT"), (std::vector<std::string>{"PARENT_PK", "FK_CHILD_Action"}));
      });
}

}  // namespace
}  // namespace disktable_test
