// The engine dataset over a real disk table through the local cursor:
// binding its database, the record buffers, navigation, bookmarks and record
// numbers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZDRDataSetTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/AdvancedTableData.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/DataSource.h"

namespace {

using namespace dataset_tests;

// Both walks have to see the same five rows, and each open must be matched by one close. The
// dataset takes a reference on its database while open and gives it back on closing, so it can be
// opened a second time.
TEST_F(ZDRDataSetTest, OpensATableAndWalksItBothWays) {
  TTableDataSet ds(Name(), u"PEOPLE");
  // The later counts are compared with this one, so the test does not depend on how many
  // references the fixture's own open already holds.
  const Integer before = Db->RefCount();
  ds.Open();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.Database(), Db.get());
  EXPECT_EQ(Db->RefCount(), before + 1);
  ASSERT_EQ(ds.FieldCount(), 2);
  EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "n1");
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Ids(ds, false), (std::vector<Integer>{5, 4, 3, 2, 1}));
  EXPECT_EQ(ds.RecordCount(), 5);
  ds.Close();
  EXPECT_EQ(ds.Database(), nullptr);
  EXPECT_EQ(Db->RefCount(), before);
  ds.Open();
  EXPECT_EQ(Db->RefCount(), before + 1);
  ds.Close();
  EXPECT_EQ(Db->RefCount(), before);
  // A closed dataset answers 0 here instead of raising.
  EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(ZDRDataSetTest, RecordNumbersAndBookmarks) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ds.First();
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 3);
  const TBookmark third = ds.GetBookmark();
  // Six of the bytes are the cursor position; a later test compares them with what
  // GetCursorPosition writes.
  ASSERT_EQ(third.size(), 7u);
  ds.Last();
  const TBookmark last = ds.GetBookmark();
  EXPECT_EQ(ds.CompareBookmarks(third, last), -1);
  EXPECT_EQ(ds.CompareBookmarks(last, third), 1);
  EXPECT_EQ(ds.CompareBookmarks(third, third), 0);
  // An empty bookmark sorts after a real one, so it gives 1 on the left side and -1 on the right.
  EXPECT_EQ(ds.CompareBookmarks(TBookmark{}, third), 1);
  EXPECT_EQ(ds.CompareBookmarks(third, TBookmark{}), -1);
  EXPECT_TRUE(ds.BookmarkValid(third));
  ds.GotoBookmark(third);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
  ds.SetRecNo(2);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
  // The refused number must not move the dataset, so the row set by SetRecNo(2) is still current
  // afterwards.
  EXPECT_EQ(RaisedZDRError([&] { ds.SetRecNo(0); }, 11622), "Invalid value = 0 for SetRecNo - Native error: 11622");
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
}

// A data link asking for three buffers makes the dataset hold several records over one cursor, so
// the active record and the cursor's own position can differ. The moves below fail if the two are
// not brought back together before a read.
TEST_F(ZDRDataSetTest, AWindowOfSeveralBuffersKeepsTheSharedCursorInStep) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  TDataLink link;
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  ds.First();
  ds.Next();
  ds.Next();
  // This step goes from row 3 to row 4, past the first window of three rows. The two steps back
  // then reverse the direction of the walk.
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 4);
  ds.Prior();
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(Ids(ds), (std::vector<Integer>{1, 2, 3, 4, 5}));
  link.SetDataSource(nullptr);
}

// The first dataset names no known database. The second names a real one but has no table, so its
// CreateCursor returns null. In both cases the failed open must undo what it had bound, and the
// reference count shows that for the second.
TEST_F(ZDRDataSetTest, BindingFailuresLeaveTheDataSetClosedAndUnbound) {
  // No database component of that name, and no file to open.
  TTableDataSet missing("NoSuchDatabase_" + Name(), u"PEOPLE");
  EXPECT_EQ(RaisedZDRError([&] { missing.Open(); }, 11245),
            "Cannot open database 'NoSuchDatabase_" + Name() + "' - Native error: 11245");
  EXPECT_FALSE(missing.Active());
  EXPECT_EQ(missing.Database(), nullptr);

  const Integer before = Db->RefCount();
  TTableDataSet noCursor(Name(), u"");
  EXPECT_EQ(RaisedZDRError([&] { noCursor.Open(); }, 20001), "Error creating table handle - Native error: 20001");
  EXPECT_FALSE(noCursor.Active());
  EXPECT_EQ(noCursor.Database(), nullptr);
  EXPECT_EQ(Db->RefCount(), before);
}

TEST_F(ZDRDataSetTest, PropertiesOfTheDatabaseBinding) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.SetInMemory(true);
  EXPECT_EQ(ds.DatabaseName(), "MEMORY");
  // Leaving memory mode does not bring the earlier name back. The name stays "MEMORY", so it has
  // to be set again before the dataset can open the test's database.
  ds.SetInMemory(false);
  EXPECT_EQ(ds.DatabaseName(), "MEMORY");
  ds.SetInMemory(false);
  ds.SetDatabaseName(Name());
  ds.Open();
  // Database and session names are fixed while the dataset is open. Once it is closed, the same
  // name change is accepted.
  EXPECT_THROW(ds.SetDatabaseName("Other"), EDatabaseError);
  EXPECT_THROW(ds.SetSessionName("Other"), EDatabaseError);
  // Read-only, unlike the names, can be set on an open dataset and takes effect at once.
  ds.SetReadOnly(true);
  EXPECT_FALSE(ds.CanModify());
  ds.Close();
  ds.SetDatabaseName("Other");
  EXPECT_EQ(ds.DatabaseName(), "Other");
}

TEST_F(ZDRDataSetTest, BufferLayoutAndClosingInEditState) {
  TTableDataSet ds(Name(), u"PEOPLE");
  // Both handlers raise one counter, so a single zero check proves that neither of them ran.
  Integer cancelEvents = 0;
  ds.BeforeCancel = [&](TDataSet*) { ++cancelEvents; };
  ds.AfterCancel = [&](TDataSet*) { ++cancelEvents; };
  ds.Open();
  // Seven bytes follow the record data, and ActiveFlag reads the last of them, at DataEnd + 6.
  EXPECT_EQ(ds.Size(), ds.Cursor()->DataEnd + 7);
  ds.First();
  EXPECT_EQ(ds.ActiveFlag(), 0);
  ds.Edit();
  ASSERT_EQ(ds.State(), dsEdit);
  ds.Close();
  EXPECT_FALSE(ds.Active());
  // Closing during an edit goes through InternalCancel once but fires no cancel events.
  EXPECT_EQ(ds.Cancels, 1);
  EXPECT_EQ(cancelEvents, 0);
  EXPECT_EQ(ds.Database(), nullptr);
}

TEST_F(ZDRDataSetTest, DefinitionsAreReadAtOpenAndKeptAsSnapshots) {
  TTableDataSet ds(Name(), u"PEOPLE", u"BYID");
  ds.Open();
  ASSERT_EQ(ds.IndexDefs().Count(), 1);
  EXPECT_EQ(ds.IndexDefs()[0]->Name(), "BYID");
  EXPECT_EQ(ds.IndexDefs()[0]->Fields(), "ID");
  ASSERT_EQ(ds.RestructureIndexDefs().Count(), 1);
  EXPECT_EQ(ds.RestructureIndexDefs()[0]->Name(), "BYID");
  ASSERT_EQ(ds.AdvFieldDefs().GetCount(), 2);
  // Items keep the column order of the table, so item 1 is NAME with its declared length of 20.
  EXPECT_EQ(ds.AdvFieldDefs().GetItem(1)->Name, u"NAME");
  EXPECT_EQ(ds.AdvFieldDefs().GetItem(1)->Size, 20);
  EXPECT_EQ(ds.EngineIndexDefs().Count(), 1);
  EXPECT_EQ(ds.NewValues.size(), 2u);
  EXPECT_EQ(ds.CurrentVersion(), "5.50 ");
  Byte position[6];
  ds.Last();
  ds.GetCursorPosition(position);
  const TBookmark mark = ds.GetBookmark();
  // Only the first six bytes are compared, because the bookmark is one byte longer than the
  // position.
  EXPECT_TRUE(std::equal(position, position + 6, mark.begin()));
  ds.Close();
  // Closing empties the working lists; the restructure copies stay.
  EXPECT_EQ(ds.AdvFieldDefs().GetCount(), 0);
  EXPECT_EQ(ds.EngineIndexDefs().Count(), 0);
  EXPECT_EQ(ds.RestructureAdvFieldDefs().GetCount(), 2);
  EXPECT_TRUE(ds.NewValues.empty());
  EXPECT_EQ(RaisedZDRError([&] { ds.GetCursorPosition(position); }, 11352),
            "Nil pointer occured - Native error: 11352");
  TTableDataSet copy(Name(), u"PEOPLE");
  // The source is opened again because closing it emptied the lists that CopyDefsFrom reads; the
  // copy itself is never opened.
  ds.Open();
  copy.CopyDefsFrom(ds);
  EXPECT_EQ(copy.AdvFieldDefs().GetCount(), 2);
  ASSERT_EQ(copy.IndexDefs().Count(), 1);
  EXPECT_EQ(copy.IndexDefs()[0]->Fields(), "ID");
  copy.ClearDefs();
  EXPECT_EQ(copy.AdvFieldDefs().GetCount(), 0);
  EXPECT_EQ(copy.IndexDefs().Count(), 0);
  EXPECT_EQ(copy.FieldDefs().Count(), 0);
}

// A read that cannot take its table lock fails with the lock's own error,
// which names the table and the mode, not with the bare "Cannot retreive
// record" that hid it; once the lock is free the same walk goes on.
TEST_F(ZDRDataSetTest, AReadWhoseTableLockTimesOutReportsTheLockError) {
  TTableDataSet ds(Name(), u"PEOPLE");
  ds.Open();
  ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
  // The table lock methods used below belong to this class, so the test stops here if the cursor's
  // table is of another kind.
  auto* table = dynamic_cast<TZDRAdvancedTableData*>(ds.Cursor()->TableData);
  ASSERT_NE(table, nullptr);
  // Another session, with the table open, writes outside a transaction.
  auto other = NewDatabase(Name() + "_writer");
  other->Open();
  // Locks are held under a session number. The writer needs one other than the dataset's, or the
  // two would not conflict.
  const Integer writer = other->EngineSession()->SessionID;
  // The intent lock is taken before the stronger lock, and they are released in the opposite
  // order.
  ASSERT_TRUE(table->LockTableIntentShared(writer));
  ASSERT_TRUE(table->LockTableReadWrite(writer));
  try {
    ds.Next();
    // ADD_FAILURE lets the test go on, so the unlocking below still runs when no error was raised.
    ADD_FAILURE() << "the read went through a held lock";
  } catch (const EZDRException& e) {
    EXPECT_EQ(e.NativeError, 11896);
    const std::string text = e.Message();
    EXPECT_NE(text.find("'S' mode"), std::string::npos) << text;
    EXPECT_NE(text.find("PEOPLE"), std::string::npos) << text;
  }
  table->UnlockTableReadWrite(writer);
  table->UnlockTableIntentShared(writer);
  // The failed read did not move the dataset from row 1, so this step reaches row 2 and not row 3.
  ds.Next();
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
  other->Disconnect();
}

}  // namespace
