// The disk table data over a real database file: where a table's
// definitions, state and rows live, create, re-create, delete, empty and
// rename, the structure-change frame and its undo, opening for cursors with
// the table locks, record numbers and stored BLOB values.
#include "engine/storage/disk/DiskTableData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/storage/table/AuxiliaryCursor.h"
#include "engine/storage/table/ConstraintManager.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/disk/DiskRecordManager.h"
#include "engine/storage/disk/InternalFile.h"
#include "engine/storage/disk/TableLockFile.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/SequenceManager.h"
#include "engine/storage/table/Transaction.h"
#include "tests/engine/storage/disk/DiskTableDataTestSupport.h"

namespace disktable_test {
namespace {

// The page type of a page, read straight from the file.
Word PageTypeAt(TZDRDiskPageManager& Disk, Integer PageNo) {
  // The two bytes are joined low byte first, so 0x05 followed by 0x01 gives 0x0105. Reading from
  // the page manager, past the table's own cache, shows what the file holds at that moment.
  Byte b[2] = {0, 0};
  Disk.ReadPageData(b, PageNo, false, 2, PageHeaderPageTypeOffset);
  return static_cast<Word>(b[0] | (b[1] << 8));
}

// ---- create -----------------------------------------------------------------------------

TEST_F(DiskTableDataTest, CreateKeepsDefinitionsAndStateInFilesOfTheirOwnAndLeavesTheTableClosed) {
  CreatePeople(*Db, S1);
  const TZDRTableListEntry entry = EntryOf(u"PEOPLE");
  EXPECT_NE(entry.TableID, -1);
  EXPECT_EQ(PageTypeAt(Disk(), entry.MetadataFilePageNo), ZDRPageTypeIDTableMetadata);
  EXPECT_EQ(PageTypeAt(Disk(), entry.StateFilePageNo), ZDRPageTypeIDTableMostUpdated);
  EXPECT_EQ(PageTypeAt(Disk(), entry.LocksFilePageNo), PageTypeIDTableLocks);
  EXPECT_GT(entry.CreationDate, 0.0);

  // Creation leaves the table object registered under its name but with no field manager, record
  // manager or metadata file attached. Those appear when a cursor opens the table, which is why
  // the tests go through OpenCursor before they touch rows.
  auto* table = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PEOPLE"));
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->Opened);
  EXPECT_EQ(table->FieldManager, nullptr);
  EXPECT_EQ(table->RecordManager, nullptr);
  EXPECT_EQ(table->MetadataFile(), nullptr);
  EXPECT_EQ(table->GetTableID(), entry.TableID);
  // The stamp exists twice, in the table object and in its slot in the file. Creation has to leave
  // both equal, because another process can see just the slot.
  EXPECT_EQ(StoredStamp(u"PEOPLE"), table->ChangeStamp());

  // Another process's view: a database data of its own finds the same
  // definitions in the file.
  Other = std::make_unique<TZDRDiskDatabaseData>();
  Connect(*Other, S2);
  // The lower-case name must find the entry created as PEOPLE, so this opening also shows that the
  // lookup ignores case.
  TDiskTestCursor& c = OpenCursor(S2, u"people", false, Other.get());
  TZDRDiskTableData& t = c.Table();
  ASSERT_EQ(t.GetFieldDefs()->Count(), 3);
  EXPECT_EQ(t.GetFieldDefs()->GetFieldDef(1)->Name, u"NAME");
  EXPECT_EQ(t.GetFieldDefs()->GetFieldDef(1)->Size, 20);
  ASSERT_EQ(t.GetIndexDefs()->Count(), 1);
  EXPECT_EQ(t.GetIndexDefs()->GetIndexDef(0)->Name, u"IX_ID");
  EXPECT_NE(t.GetIndexDefs()->GetIndexDef(0)->RootPageNo(), -1) << "every index starts with an empty tree";
  EXPECT_TRUE(t.HasBLOBFields);
  // The BLOB field is the last of the three, and its place in the record takes six bytes, so the
  // disk record ends six bytes after that field's offset.
  EXPECT_EQ(t.GetDiskRecordSize(), t.GetFieldDefs()->GetFieldDef(2)->StorageOffset + 6);
  EXPECT_EQ(t.GetTableRecordCount(), 0);
}

// Two refusals are checked against one baseline: a definition without fields, and a name whose
// table is open. Page and table counts are taken before both attempts and compared after both, so
// a page allocated early and then leaked by either one would show.
TEST_F(DiskTableDataTest, CreateRefusesBeforeAnythingIsWritten) {
  CreatePeople(*Db, S1, u"OPEN");
  TDiskTestCursor& open = OpenCursor(S1, u"OPEN");
  const Integer used = UsedPages();
  // The comma operator runs Refresh before the count is read, so the number comes from the
  // directory as stored and not from an older copy in memory.
  const Integer tables = (Directory().Refresh(), Directory().GetTableCount());

  TZDRFieldDefs none;
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
  TDiskTestCursor creator(S1, u"EMPTY");
  TZDRTableData* fresh = Db->GetTableData(creator);
  // Asking the database for an unknown name still yields a table object, though the directory has
  // no entry for it. The refusal must leave it that way, which the last check of this test
  // confirms.
  RaisedZDRError([&] { fresh->CreateTable(&creator, &none, &indexes, &constraints); }, 10025);

  TZDRFieldDefs fields;
  AddFields(fields, {{u"A", aftInteger}});
  TDiskTestCursor again(S1, u"OPEN");
  RaisedZDRError([&] { open.Table().CreateTable(&again, &fields, &indexes, &constraints); }, 10779);

  EXPECT_EQ(UsedPages(), used);
  Directory().Refresh();
  EXPECT_EQ(Directory().GetTableCount(), tables);
  EXPECT_FALSE(InDirectory(u"EMPTY"));
}

// Creating over an existing, closed table replaces its definitions and rows but reuses its
// directory entry. The table ID, the three file pages and the stamp slot must stay put, while the
// stamp itself has to change.
TEST_F(DiskTableDataTest, CreatingANameInTheDirectoryRecreatesThatTable) {
  CreatePeople(*Db, S1);
  const TZDRTableListEntry before = EntryOf(u"PEOPLE");
  const TZDRTableChangeStamp stampBefore = StoredStamp(u"PEOPLE");
  {
    TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
    for (Integer i = 1; i <= 50; ++i) InsertRow(c, i, "n" + std::to_string(i));
    EXPECT_EQ(IDs(c).size(), 50u);
    // The cursor must be closed before the table is created again, since creating over an open
    // table is refused with 10779.
    c.Close();
  }

  TZDRFieldDefs fields;
  AddFields(fields, {{u"CODE", aftInteger}, {u"NOTE", aftVarchar, 10}});
  TZDRIndexDefs indexes;
  AddIndex(indexes, u"IX_CODE", {u"CODE"});
  TZDRConstraintDefs constraints;
  TDiskTestCursor creator(S1, u"PEOPLE");
  Db->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);

  const TZDRTableListEntry after = EntryOf(u"PEOPLE");
  EXPECT_EQ(after.TableID, before.TableID);
  EXPECT_EQ(after.MetadataFilePageNo, before.MetadataFilePageNo);
  EXPECT_EQ(after.StateFilePageNo, before.StateFilePageNo);
  EXPECT_EQ(after.LocksFilePageNo, before.LocksFilePageNo);
  EXPECT_EQ(after.StampPageNo, before.StampPageNo);
  EXPECT_EQ(after.StampOffset, before.StampOffset);
  // The comparison allows equality because both creations may fall within one step of the clock.
  EXPECT_GE(after.CreationDate, before.CreationDate);
  const TZDRTableChangeStamp stampAfter = StoredStamp(u"PEOPLE");
  // The counters are compared for difference, not for growth: the structure count is a single byte
  // and can wrap, so a newer stamp may hold a smaller number. A change in either counter is
  // enough.
  EXPECT_TRUE(stampAfter.ChangeCount != stampBefore.ChangeCount ||
              stampAfter.StructureChangeCount != stampBefore.StructureChangeCount);

  TDiskTestCursor& c = OpenCursor(S1);
  ASSERT_EQ(c.Table().GetFieldDefs()->Count(), 2);
  EXPECT_EQ(c.Table().GetFieldDefs()->GetFieldDef(0)->Name, u"CODE");
  ASSERT_EQ(c.Table().GetIndexDefs()->Count(), 1);
  EXPECT_EQ(c.Table().GetIndexDefs()->GetIndexDef(0)->Name, u"IX_CODE");
  EXPECT_EQ(c.Table().GetTableRecordCount(), 0);
  EXPECT_TRUE(IDs(c).empty());
}

TEST_F(DiskTableDataTest, TheDirectoryTakesANewCreationDateForAnExistingTableOnly) {
  CreatePeople(*Db, S1);
  // A change to the directory follows a fixed order: take the exclusive lock, refresh, change,
  // save, unlock. Refreshing under the lock keeps the save from writing back an entry list that
  // another process has changed meanwhile.
  ASSERT_TRUE(Db->LockTables(true));
  Directory().Refresh();
  Directory().SetCreationDate(u"people", 45000.5);
  // The failed call for an unknown name sits between the good change and Save, so it must neither
  // add an entry nor disturb the date already set. 45000.5 has an exact binary form, so the later
  // equality check is sound.
  RaisedZDRError([&] { Directory().SetCreationDate(u"GHOST", 45000.5); }, 40003);
  Directory().Save();
  ASSERT_TRUE(Db->UnlockTables());
  EXPECT_EQ(EntryOf(u"PEOPLE").CreationDate, 45000.5);
}

// ---- delete -------------------------------------------------------------------------------

TEST_F(DiskTableDataTest, DeleteFreesEveryPageTheStampSlotAndTheEntry) {
  CreatePeople(*Db, S1, u"KEEP");  // the stamp page stays in use
  // The baseline is taken with KEEP present and PEOPLE not yet created, so the delete has to
  // return the pages of the creation as well as those of the rows, the index and the BLOBs.
  const Integer used = UsedPages();
  CreatePeople(*Db, S1);
  {
    TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
    // Every seventh row carries a 5000-byte BLOB: 300 / 7 gives 42 such rows, or 210000 bytes. The
    // delete therefore has BLOB pages to free besides row and index pages.
    for (Integer i = 1; i <= 300; ++i) InsertRow(c, i, "name", i % 7 == 0 ? std::optional<std::string>(std::string(5000, 'b')) : std::nullopt);
    c.Close();
  }
  EXPECT_GT(UsedPages(), used + 10);
  auto* table = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PEOPLE"));
  // The table was closed with its last cursor above. DeleteTable refuses an open one with 10782.
  table->DeleteTable(&S1, false, false);
  EXPECT_EQ(UsedPages(), used);
  EXPECT_FALSE(InDirectory(u"PEOPLE"));
  EXPECT_TRUE(InDirectory(u"KEEP"));
  EXPECT_EQ(Directory().GetTableCount(), 1);

  // With the last table the stamp page goes too.
  Integer empty = 0;
  {
    auto* keep = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"KEEP"));
    keep->DeleteTable(&S1, false, false);
    // This is the page count with no table left. One more create and delete must come back to it
    // exactly, which fails if the stamp page made for the new table is left behind.
    empty = UsedPages();
  }
  CreatePeople(*Db, S1);
  static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PEOPLE"))->DeleteTable(&S1, false, false);
  EXPECT_EQ(UsedPages(), empty);
  EXPECT_EQ(Directory().GetStampPageCount(), 0);
}

TEST_F(DiskTableDataTest, DeleteRefusesAnOpenOrUnknownTable) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& c = OpenCursor(S1);
  // An open table and an unknown one are told apart by their codes, 10782 and 10780. Even the
  // session that owns the cursor is refused.
  RaisedZDRError([&] { c.Table().DeleteTable(&S1, false, false); }, 10782);
  TDiskTestCursor missing(S1, u"NOWHERE");
  TZDRTableData* none = Db->GetTableData(missing);
  RaisedZDRError([&] { none->DeleteTable(&S1, false, false); }, 10780);
  EXPECT_TRUE(InDirectory(u"PEOPLE"));
}

// ---- empty -----------------------------------------------------------------------------------

TEST_F(DiskTableDataTest, EmptyRemovesEveryRowAndGivesTheirPagesBack) {
  CreatePeople(*Db, S1);
  // The count is taken after creation, so it already includes the empty index's root page.
  // Emptying must return to this number, not to the one before the table existed.
  const Integer used = UsedPages();
  {
    TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
    for (Integer i = 1; i <= 200; ++i) InsertRow(c, i, "someone");
    c.Close();
  }
  EXPECT_GT(UsedPages(), used);
  auto* table = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PEOPLE"));
  // This cursor is never opened. It carries the session and the table name into EmptyTable, which
  // needs the table closed when it starts and leaves it closed when it ends.
  TDiskTestCursor emptier(S1, u"PEOPLE", true);
  table->EmptyTable(&emptier, false);
  EXPECT_FALSE(table->Opened);
  EXPECT_EQ(UsedPages(), used) << "the index keeps only its root";
  EXPECT_EQ(StoredStamp(u"PEOPLE").LastOperation, topEmptyTable);

  TDiskTestCursor& c = OpenCursor(S1);
  EXPECT_EQ(c.Table().GetTableRecordCount(), 0);
  EXPECT_TRUE(IDs(c).empty());
}

// The two refusals are kept apart by the inner scope. Its cursor is closed before the second
// attempt, so that attempt meets a closed table and fails for the transaction (10836) and not for
// the open table (10785).
TEST_F(DiskTableDataTest, EmptyRefusesAnOpenTableAndATransaction) {
  CreatePeople(*Db, S1);
  {
    TDiskTestCursor& c = OpenCursor(S1);
    TDiskTestCursor emptier(S1, u"PEOPLE");
    RaisedZDRError([&] { c.Table().EmptyTable(&emptier, false); }, 10785);
    c.Close();
  }
  auto* table = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PEOPLE"));
  // The transaction has changed nothing in this table. Its presence on the session is enough for
  // EmptyTable to refuse.
  S1.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S1, Db.get()), [](TZDRTransaction* T) { delete T; });
  TDiskTestCursor emptier(S1, u"PEOPLE");
  RaisedZDRError([&] { table->EmptyTable(&emptier, false); }, 10836);
  S1.Transaction.reset();
}

// ---- rename ----------------------------------------------------------------------------------

TEST_F(DiskTableDataTest, RenameRefusesAnyNameInTheDirectoryWithoutRegardToCase) {
  CreatePeople(*Db, S1);
  CreatePeople(*Db, S1, u"Staff");
  auto* table = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PEOPLE"));
  TDiskTestCursor renamer(S1, u"PEOPLE");
  // The last name is the table's own in another case. It is refused like the others, so a rename
  // cannot be used to change just the case of a name.
  for (const WideString& name : {WideString(u"STAFF"), WideString(u"staff"), WideString(u"people")}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    RaisedZDRError([&] { table->RenameTable(&renamer, name); }, 11490);
    EXPECT_EQ(table->TableName(), u"PEOPLE");
  }
  // The remaining refusals each have their own code: no cursor (11506), a table missing from the
  // directory (10791) and an open table (10789). The new name X is free in all three, so the name
  // cannot be the cause.
  RaisedZDRError([&] { table->RenameTable(nullptr, u"X"); }, 11506);
  TDiskTestCursor missing(S1, u"GHOST");
  TZDRTableData* ghost = Db->GetTableData(missing);
  RaisedZDRError([&] { ghost->RenameTable(&missing, u"X"); }, 10791);
  TDiskTestCursor& open = OpenCursor(S1, u"Staff");
  RaisedZDRError([&] { open.Table().RenameTable(&open, u"X"); }, 10789);
}

TEST_F(DiskTableDataTest, RenameMovesTheDirectoryEntryAndKeepsTheRows) {
  CreatePeople(*Db, S1);
  {
    TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
    InsertRow(c, 7, "seven");
    c.Close();
  }
  const TZDRTableListEntry before = EntryOf(u"PEOPLE");
  auto* table = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PEOPLE"));
  TDiskTestCursor renamer(S1, u"PEOPLE");
  table->RenameTable(&renamer, u"Persons");
  EXPECT_EQ(table->TableName(), u"Persons");
  EXPECT_FALSE(table->Opened);
  EXPECT_FALSE(InDirectory(u"PEOPLE"));
  // The entry is found under PERSONS although the table was renamed to Persons: the directory
  // ignores case when it searches, while the table object keeps the spelling it was given.
  const TZDRTableListEntry after = EntryOf(u"PERSONS");
  EXPECT_EQ(after.TableID, before.TableID);
  EXPECT_EQ(StoredStamp(u"Persons").LastOperation, topRenameTable);

  TDiskTestCursor& c = OpenCursor(S1, u"Persons");
  EXPECT_EQ(IDs(c), std::vector<Integer>{7});
  EXPECT_EQ(GetText(c, 1), "seven");
}

// ---- cursors and table locks ---------------------------------------------------------------

TEST_F(DiskTableDataTest, CursorsTakeIntentSharedOrExclusiveAndTheLastOneClosesTheTable) {
  CreatePeople(*Db, S1);
  // Both sessions share one database data object here, so they meet in the same table object and
  // its lock manager. Locks between separate processes are tested further down.
  Connect(*Db, S2);
  TDiskTestCursor& a = OpenCursor(S1);
  TZDRDiskTableData& t = a.Table();
  EXPECT_TRUE(t.Opened);
  EXPECT_NE(t.LockFile(), nullptr) << "a shared file consults the lock file";
  EXPECT_EQ(t.LockManager->Counts().ISCount, 1);
  TDiskTestCursor& b = OpenCursor(S2);
  EXPECT_EQ(&b.Table(), &t);
  EXPECT_EQ(t.LockManager->Counts().ISCount, 2);

  // An exclusive cursor of either session is refused while the other has
  // the table open.
  TDiskTestCursor x(S1, u"PEOPLE", true);
  // The refused cursor must leave no trace. Once b and a are closed, the shared count has to be
  // back at 0, which it would not be if the failed attach had left a lock behind.
  RaisedZDRError([&] { t.AttachCursor(&x); }, 10810);
  b.Close();
  EXPECT_TRUE(t.Opened);
  a.Close();
  EXPECT_FALSE(t.Opened);
  EXPECT_EQ(t.FieldManager, nullptr);
  EXPECT_EQ(t.LockManager->Counts().ISCount, 0);

  TDiskTestCursor& e = OpenCursor(S1, u"PEOPLE", true);
  EXPECT_TRUE(t.Exclusive);
  // For an exclusive lock the manager records the owner's session ID, and -1 stands for no owner.
  // That value must return when the cursor closes, or the table would go on looking locked.
  EXPECT_EQ(t.LockManager->Counts().XOwner, S1.SessionID);
  TDiskTestCursor y(S2, u"PEOPLE");
  RaisedZDRError([&] { t.AttachCursor(&y); }, 10810);
  e.Close();
  EXPECT_FALSE(t.Exclusive);
  EXPECT_EQ(t.LockManager->Counts().XOwner, -1);
}

// The session is unconnected in the first case, and the table is unknown in the second. The attach
// must fail before the table counts as opened, as the last check shows for the unknown name.
TEST_F(DiskTableDataTest, AttachRefusesABadSessionAndAMissingTable) {
  CreatePeople(*Db, S1);
  TStorageTestSession nobody;
  TDiskTestCursor bad(nobody, u"PEOPLE");
  TZDRTableData* t = Db->GetTableData(bad);
  RaisedZDRError([&] { t->AttachCursor(&bad); }, 10669);
  TDiskTestCursor missing(S1, u"GHOST");
  TZDRTableData* ghost = Db->GetTableData(missing);
  RaisedZDRError([&] { ghost->AttachCursor(&missing); }, 10797);
  EXPECT_FALSE(static_cast<TZDRDiskTableData*>(ghost)->Opened);
}

// Two database data objects over one file stand for two processes: their
// table locks meet only in the lock file.
TEST_F(DiskTableDataTest, TheLockFileKeepsTheLocksOfTwoProcessesApart) {
  CreatePeople(*Db, S1);
  Other = std::make_unique<TZDRDiskDatabaseData>();
  Connect(*Other, S2);
  TDiskTestCursor& reader = OpenCursor(S1);
  TDiskTestCursor writer(S2, u"PEOPLE", true);
  TZDRTableData* theirs = Other->GetTableData(writer);
  // The code differs from the 10810 raised between sessions of one process: 10799 when another
  // process's lock stops an exclusive opening, and 10800 below when it stops a shared one.
  RaisedZDRError([&] { theirs->AttachCursor(&writer); }, 10799);
  EXPECT_FALSE(static_cast<TZDRDiskTableData*>(theirs)->Opened);
  reader.Close();

  // This opening succeeds because the reader has closed and its lock has left the file. The same
  // must hold in the other direction when the exclusive cursor closes, or the last opening would
  // fail.
  TDiskTestCursor& exclusive = OpenCursor(S2, u"PEOPLE", true, Other.get());
  TDiskTestCursor late(S1, u"PEOPLE");
  TZDRTableData* ours = Db->GetTableData(late);
  RaisedZDRError([&] { ours->AttachCursor(&late); }, 10800);
  exclusive.Close();
  TDiskTestCursor& now = OpenCursor(S1);
  EXPECT_TRUE(now.Table().Opened);
}

// ---- rows ------------------------------------------------------------------------------------

TEST_F(DiskTableDataTest, RowsReachTheOtherProcessAndSurviveReopening) {
  const auto [mineAt, theirsAt] = PeopleInTwoProcesses();
  TDiskTestCursor& mine = *mineAt;
  TDiskTestCursor& theirs = *theirsAt;
  for (Integer i = 1; i <= 120; ++i) InsertRow(mine, i, "row" + std::to_string(i));
  // The other side's cursor was opened before these inserts. It must notice them without being
  // reopened, so its count and its scan cannot rest on what it had cached.
  EXPECT_EQ(theirs.Table().GetRecordCount(theirs, false), 120);
  std::vector<Integer> ids = IDs(theirs);
  ASSERT_EQ(ids.size(), 120u);
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), 120);

  // A change there is seen here.
  InsertRow(theirs, 500, "theirs");
  EXPECT_EQ(mine.Table().GetRecordCount(mine, false), 121);
  CloseAll();

  // The new database data object starts with nothing in memory, so the 120 + 1 rows it finds must
  // come from the file.
  Db = std::make_unique<TZDRDiskDatabaseData>();
  Connect(*Db, S1);
  TDiskTestCursor& again = OpenCursor(S1);
  EXPECT_EQ(IDs(again).size(), 121u);
  EXPECT_EQ(again.Table().GetTableRecordCount(), 121);
}

// A stretch of accesses (here a cursor's table access) reads the stamp slot
// as it opens and answers the stamp from it while it stays open: each
// stretch must see what the other process's commits left in the slot.
TEST_F(DiskTableDataTest, EachStretchOfAccessesAnswersTheStampTheOtherProcessLeft) {
  const auto [mineAt, theirsAt] = PeopleInTwoProcesses();
  TDiskTestCursor& mine = *mineAt;
  TDiskTestCursor& theirs = *theirsAt;
  auto& ours = static_cast<TZDRDiskTableData&>(mine.Table());
  // Inserts of the other process before each stretch.
  const Integer inserts[] = {1, 0, 2, 0, 0, 3, 1};
  // The row total doubles as the next ID, so no ID repeats. After the seven stretches it stands at
  // 1, 1, 3, 3, 3, 6 and 7. The stretches with no insert check that an unchanged slot is answered
  // correctly too.
  Integer rows = 0;
  for (const Integer n : inserts) {
    for (Integer i = 0; i < n; ++i) InsertRow(theirs, ++rows);
    TZDRTableChangeStamp slot;
    Other->GetTableChangeStamp(u"PEOPLE", slot);  // no stretch open there: from the slot
    ours.BeginCursorAccess(mine, false, 11892);
    // The second pass is answered while the stretch is still open, and must give the same stamp
    // and row count as the first.
    for (int read = 0; read < 2; ++read) {
      TZDRTableChangeStamp seen;
      ours.GetChangeStamp(seen);
      EXPECT_EQ(seen, slot) << "after " << rows << " rows, read " << read;
      EXPECT_EQ(ours.GetRecordCount(mine, false), rows);
    }
    // Each Begin needs its End within the same round. If the stretch stayed open, the next round
    // would be answered from the slot as it was read earlier and would miss the new inserts.
    ours.EndCursorAccess(mine, false);
  }
}

// A record ID is turned into one number and back. The page number weighs far more than the slot,
// so large page numbers leave the 32-bit range and the conversion has to be done in 64 bits.
TEST_F(DiskTableDataTest, RecordIDsAsNumbersUseSixtyFourBits) {
  TZDRFieldDefs fields;
  AddFields(fields, {{u"ID", aftInteger}, {u"PAD", aftBytes, 95}});
  TZDRIndexDefs indexes;
  TZDRConstraintDefs constraints;
  TDiskTestCursor creator(S1, u"WIDE");
  Db->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  TDiskTestCursor& c = OpenCursor(S1, u"WIDE");
  TZDRDiskTableData& t = c.Table();
  ASSERT_EQ(t.DiskRecordManager()->RecordsPerPage(), 40);
  // 451 is 7 * 64 + 3, while packing by the 40 records of a page would give 7 * 40 + 3 = 283. The
  // numbers therefore have gaps, and consecutive rows on different pages do not get consecutive
  // numbers.
  EXPECT_EQ(t.RecordIDToInt64(TZDRRecordID{7, 3}), 451);
  struct TCase {
    Integer PageNo;
    Word Slot;
  };
  // The cases cover the last slot of page 0, the first page whose number passes 32 bits (2^26 * 64
  // + 5 = 4294967301) and the highest page an Integer can hold (2147483647 * 64 + 39 =
  // 137438953447).
  for (const TCase& k : {TCase{7, 3}, TCase{0, 39}, TCase{1 << 26, 5}, TCase{2147483647, 39}}) {
    const Int64 n = t.RecordIDToInt64(TZDRRecordID{k.PageNo, k.Slot});
    EXPECT_GE(n, 0);
    TZDRRecordID back;
    t.Int64ToRecordID(back, n);
    EXPECT_EQ(back.PageNo, k.PageNo);
    EXPECT_EQ(back.PageItemNo, k.Slot);
  }
  EXPECT_EQ(t.CompareRecordIDs(TZDRRecordID{7, 3}, TZDRRecordID{7, 3}), 0);
  // The page decides before the slot: slot 0 of page 8 comes after slot 39 of page 7. Page numbers
  // compare as signed values, so -1 sorts before any real page.
  EXPECT_EQ(t.CompareRecordIDs(TZDRRecordID{8, 0}, TZDRRecordID{7, 39}), 1);
  EXPECT_EQ(t.CompareRecordIDs(TZDRRecordID{-1, 0}, TZDRRecordID{7, 0}), -1);
  EXPECT_EQ(t.CompareRecordIDs(TZDRRecordID{7, 2}, TZDRRecordID{7, 3}), -1);
}

TEST_F(DiskTableDataTest, PhysicalRecordNumbersWalkTheRows) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& c = OpenCursor(S1);
  std::vector<TZDRRecordID> ids;
  for (Integer i = 1; i <= 5; ++i) ids.push_back(InsertRow(c, i));
  // Record numbers start at 1, so number 3 is the row at index 2 of the list. With five rows,
  // number 6 is past the end and is refused with 10580.
  c.Table().SetRecNoInPhysicalOrder(c, 3);
  EXPECT_EQ(c.CurrentRecordID, ids[2]);
  EXPECT_EQ(c.Table().GetRecNoInPhysicalOrder(c), 3);
  RaisedZDRError([&] { c.Table().SetRecNoInPhysicalOrder(c, 6); }, 10580);
}

TEST_F(DiskTableDataTest, TableStreamsAreRefused) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& c = OpenCursor(S1);
  TZDRMemoryStream stream;
  RaisedZDRError([&] { c.Table().LoadFromStream(&c, stream); }, 11668);
  RaisedZDRError([&] { c.Table().SaveToStream(stream, 0, 0, 0, true); }, 11669);
}

// ---- BLOB values -----------------------------------------------------------------------------

TEST_F(DiskTableDataTest, StoredBLOBsAreReadFromTheirItemsAndNeverFreedThroughTheBuffer) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& c = OpenCursor(S1);
  std::string value;
  // The letters repeat every 26 bytes, and 4096 % 26 is 14, so neighbouring 4096-byte stretches
  // differ. A piece read twice, skipped or put in the wrong place changes the value.
  for (Integer i = 0; i < 20000; ++i) value += static_cast<char>('a' + (i * 7) % 26);
  InsertRow(c, 1, "one", value);
  // Counted after the insert, so that the later checks measure what reading, freeing and assigning
  // do to the number of value blocks held in memory.
  const Integer blocks = BLOBValueBlockCount();

  c.Bof = true;
  ASSERT_EQ(c.Table().GetRecord(c, grmNext), 0);
  ASSERT_FALSE(c.Table().IsBLOBModified(c.CurrentRecordBuffer, 2)) << "the slot holds the item's reference";
  EXPECT_TRUE(ReadBLOB(c, 2) == value);
  EXPECT_EQ(BLOBValueBlockCount(), blocks) << "reading made no value block";

  // Freeing a stored value only makes the field null.
  c.Table().FreeBLOB(c.CurrentRecordBuffer, 2);
  EXPECT_TRUE(IsRecordFieldNull(2, c.CurrentRecordBuffer));
  EXPECT_EQ(BLOBValueBlockCount(), blocks);

  // A value the buffer owns goes with its block.
  PutBLOB(c, 2, "fresh");
  EXPECT_EQ(BLOBValueBlockCount(), blocks + 1);
  EXPECT_EQ(ReadBLOB(c, 2), "fresh");
  c.Table().FreeBLOB(c.CurrentRecordBuffer, 2);
  EXPECT_TRUE(IsRecordFieldNull(2, c.CurrentRecordBuffer));
  EXPECT_EQ(BLOBValueBlockCount(), blocks);

  // A stored value of a field whose block size is 0 cannot be streamed.
  ASSERT_EQ(c.Table().GetRecord(c, grmCurrent), 0);
  c.Table().GetFieldDefs()->GetFieldDef(2)->BLOBBlockSize = 0;
  RaisedZDRError([&] { ReadBLOB(c, 2); }, 10628);
  // The definition belongs to the open table and not to this check, so the block size is put back
  // for whatever still uses the table.
  c.Table().GetFieldDefs()->GetFieldDef(2)->BLOBBlockSize = 102400;
}

// ---- the structure-change frame --------------------------------------------------------------

TEST_F(DiskTableDataTest, StructureChangesCheckTheirPreconditionsFirst) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& shared = OpenCursor(S1);
  TZDRDiskTableData& t = shared.Table();
  const TZDRTableChangeStamp stamp = StoredStamp(u"PEOPLE");
  TZDRIndexDefs defs;
  TZDRIndexDef& index = *AddIndex(defs, u"IX_NAME", {u"NAME"});
  // The cursor is shared, and each structure change refuses it with a code of its own before doing
  // any work. The index definition lives in a separate list, so the table's own definitions stay
  // untouched.
  RaisedZDRError([&] { t.RenameField(&shared, u"NAME", u"TITLE"); }, 10804);
  RaisedZDRError([&] { t.AddIndex(index, &shared); }, 10609);
  RaisedZDRError([&] { t.DeleteIndex(t.GetIndexDefs()->GetIndexDef(0)->ObjectID, &shared); }, 10610);
  RaisedZDRError([&] { t.DeleteAllIndexes(&shared); }, 10611);
  TZDRConstraintDefForeignKey key;
  RaisedZDRError([&] { t.AddForeignKeyAction(shared, key, -1, u"OTHER"); }, 11874);
  shared.Close();

  TDiskTestCursor& mine = OpenCursor(S1, u"PEOPLE", true);
  S1.Transaction = TZDROwned<TZDRTransaction>(new TZDRTransaction(&S1, Db.get()), [](TZDRTransaction* T) { delete T; });
  // RenameField is refused as soon as the session has a transaction, even one that has written
  // nothing. AddIndex and DeleteIndex are tried after the insert, when this session is the table's
  // writer.
  RaisedZDRError([&] { mine.Table().RenameField(&mine, u"NAME", u"TITLE"); }, 10837);
  // The transaction writes the table once it inserts.
  InsertRow(mine, 1);
  EXPECT_EQ(mine.Table().WriterSession(), S1.SessionID);
  RaisedZDRError([&] { mine.Table().AddIndex(index, &mine); }, 10834);
  RaisedZDRError([&] { mine.Table().DeleteIndex(mine.Table().GetIndexDefs()->GetIndexDef(0)->ObjectID, &mine); },
                 10835);
  S1.Transaction->Rollback();
  S1.Transaction.reset();
  // Neither the refused calls nor the insert that was rolled back may reach the stored stamp, or
  // other processes would reload a table that has not changed.
  EXPECT_EQ(StoredStamp(u"PEOPLE"), stamp);
}

TEST_F(DiskTableDataTest, AStructureChangeIsWrittenWithTheStamp) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
  // The names run from n99 down to n70, the reverse of the order of insertion. All have two
  // digits, so text order equals number order, and the sorted check below fails if the index
  // merely keeps insertion order.
  for (Integer i = 1; i <= 30; ++i) InsertRow(c, i, "n" + std::to_string(100 - i));
  const TZDRTableChangeStamp before = StoredStamp(u"PEOPLE");
  TZDRIndexDefs defs;
  TZDRIndexDef& index = *AddIndex(defs, u"IX_NAME", {u"NAME"});
  c.Table().AddIndex(index, &c);
  c.Table().RenameField(&c, u"DATA", u"PAYLOAD");
  const TZDRTableChangeStamp after = StoredStamp(u"PEOPLE");
  EXPECT_EQ(after, c.Table().ChangeStamp());
  // Two changes, AddIndex and RenameField, add 2. The cast follows the counter's wrap at one byte:
  // 255 + 2 becomes 1. LastOperation keeps the later of the two.
  EXPECT_EQ(after.StructureChangeCount, static_cast<Byte>(before.StructureChangeCount + 2));
  EXPECT_EQ(after.LastOperation, topRenameField);
  c.Close();

  TDiskTestCursor& again = OpenCursor(S1);
  ASSERT_EQ(again.Table().GetIndexDefs()->Count(), 2);
  EXPECT_EQ(again.Table().GetFieldDefs()->GetFieldDef(2)->Name, u"PAYLOAD");
  // The new index holds every row, in key order.
  again.IndexID = again.Table().GetIndexDefs()->GetIndexDef(1)->ObjectID;
  std::vector<std::string> names;
  again.Bof = true;
  for (Byte s = again.Table().GetRecord(again, grmNext); s == 0; s = again.Table().GetRecord(again, grmNext))
    names.push_back(GetText(again, 1));
  ASSERT_EQ(names.size(), 30u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(DiskTableDataTest, AFailedStructureChangeLeavesTheFileAndTheStampAsTheyWere) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
  // All rows share one name, so building a unique index on NAME must fail after work on it has
  // begun. That makes it a test of the undo and not of a precondition.
  for (Integer i = 1; i <= 30; ++i) InsertRow(c, i, "same");
  const TZDRTableChangeStamp before = StoredStamp(u"PEOPLE");
  const Integer used = UsedPages();
  TZDRIndexDefs defs;
  TZDRIndexDef& index = *AddIndex(defs, u"IX_NAME", {u"NAME"}, true);
  EXPECT_THROW(c.Table().AddIndex(index, &c), EZDRException);
  EXPECT_EQ(c.Table().ChangeStamp(), before) << "the stamp is read back from its slot";
  EXPECT_EQ(StoredStamp(u"PEOPLE"), before);
  EXPECT_EQ(UsedPages(), used);
  // Modified pages left in the cache could be written by a later change and bring parts of the
  // failed index into the file, so the undo has to drop them.
  EXPECT_EQ(c.Table().Cache()->ModifiedPageCount(), 0);
  EXPECT_EQ(c.Table().GetIndexDefs()->Count(), 1);
  c.Close();

  TDiskTestCursor& again = OpenCursor(S1);
  EXPECT_EQ(again.Table().GetIndexDefs()->Count(), 1);
  EXPECT_EQ(IDs(again).size(), 30u);
}

TEST_F(DiskTableDataTest, DeletingEveryIndexFreesTheirPages) {
  CreatePeople(*Db, S1);
  TDiskTestCursor& c = OpenCursor(S1, u"PEOPLE", true);
  const Integer used = UsedPages();
  TZDRIndexDefs defs;
  TZDRIndexDef& index = *AddIndex(defs, u"IX_NAME", {u"NAME"});
  for (Integer i = 1; i <= 400; ++i) InsertRow(c, i, "name number " + std::to_string(i));
  // This growth covers the rows and the pages IX_ID gained while they were inserted. After
  // DeleteAllIndexes the total must fall below it, which needs the pages of IX_ID to be freed
  // along with those of IX_NAME.
  const Integer rows = UsedPages() - used;
  c.Table().AddIndex(index, &c);
  EXPECT_GT(UsedPages(), used + rows);
  c.Table().DeleteAllIndexes(&c);
  EXPECT_EQ(c.Table().GetIndexDefs()->Count(), 0);
  EXPECT_LT(UsedPages(), used + rows) << "the unique index's root went too";
  c.Close();
  TDiskTestCursor& again = OpenCursor(S1);
  EXPECT_EQ(again.Table().GetIndexDefs()->Count(), 0);
}

// ---- foreign keys ------------------------------------------------------------------------

// The foreign-key work reaches the other table through the session layer's
// cursors, as in the engine.
class DiskForeignKeyTest : public DiskTableDataTest {
protected:
  // The factory and the session's database must be set before any foreign key is added, because
  // that work opens its own cursor on the other table through them.
  void SetUp() override {
    DiskTableDataTest::SetUp();
    S1.DatabaseData = Db.get();
    SetAuxiliaryCursorFactory([](TZDRStorageSession*, bool) { return std::make_unique<TZDRLocalCursor>(); });
    CreateParent();
    CreateChild();
  }
  void TearDown() override {
    // The factory is global and would outlive this test, so it is cleared. The cursors go before
    // the session is disconnected, and the base class's teardown runs last.
    SetAuxiliaryCursorFactory(nullptr);
    Cursors.clear();
    S1.DatabaseData = nullptr;
    if (Db) Db->DisconnectSession(S1);
    DiskTableDataTest::TearDown();
  }
  static std::vector<std::string> Names(TZDRTableData& T) {
    std::vector<std::string> names;
    const TZDRConstraintDefs& c = *T.GetConstraintDefs();
    for (Integer i = 0; i < c.Count(); ++i) {
      const WideString& n = c.GetConstraint(i)->Name;
      // Each UTF-16 unit is narrowed to one char, which is enough for the plain ASCII names used
      // here.
      names.emplace_back(n.begin(), n.end());
    }
    return names;
  }
};

TEST_F(DiskForeignKeyTest, BothHalvesOfAKeyAreWrittenAndAReferencedTableIsEmptiedOnlyByForce) {
  {
    TDiskTestCursor& child = OpenCursor(S1, u"CHILD", true);
    TZDRConstraintDefForeignKey key;
    key.Name = u"FK_CHILD";
    key.TableName = u"PARENT";
    key.Columns = {{u"PID", -1}};
    key.DeleteAction = raCascade;
    // One call on the child writes to two tables: FK_CHILD goes into CHILD, and a matching
    // FK_CHILD_Action into PARENT. The cursor has to be exclusive, as for other structure changes.
    child.Table().AddForeignKey(child, key);
    EXPECT_EQ(StoredStamp(u"CHILD").LastOperation, topAddForeignKey);
    child.Close();
  }
  // Both tables read their halves back from their files.
  {
    TDiskTestCursor& child = OpenCursor(S1, u"CHILD");
    TDiskTestCursor& parent = OpenCursor(S1, u"PARENT");
    EXPECT_EQ(Names(child.Table()), std::vector<std::string>{"FK_CHILD"});
    EXPECT_EQ(Names(parent.Table()), (std::vector<std::string>{"PARENT_PK", "FK_CHILD_Action"}));
    Cursors.clear();
  }
  {
    TDiskTestCursor& rows = OpenCursor(S1, u"PARENT", true);
    InsertRow(rows, 1, "one");
    Cursors.clear();
  }
  auto* parent = static_cast<TZDRDiskTableData*>(Db->FindTableDataByName(u"PARENT"));
  TDiskTestCursor emptier(S1, u"PARENT", true);
  // Without force, being referenced is reason enough to refuse: this test inserts no row into
  // CHILD that could point at the parent's row. The row must still be there afterwards.
  RaisedZDRError([&] { parent->EmptyTable(&emptier, false); }, 11493);
  TDiskTestCursor& kept = OpenCursor(S1, u"PARENT");
  EXPECT_EQ(IDs(kept), std::vector<Integer>{1});
  // The cursor that checked the row has to close first, or the forced call would be refused
  // because the table is open.
  Cursors.clear();
  parent->EmptyTable(&emptier, true);
  TDiskTestCursor& emptied = OpenCursor(S1, u"PARENT");
  EXPECT_TRUE(IDs(emptied).empty());
  // Force removes the rows and leaves the definitions alone: the primary key and the action half
  // of the foreign key are both still present after the table is opened again.
  EXPECT_EQ(Names(emptied.Table()), (std::vector<std::string>{"PARENT_PK", "FK_CHILD_Action"}));
}

}  // namespace
}  // namespace disktable_test
