/*
 * Runs memory tables through cursors and sessions: creating, locking, renaming, emptying,
 * deleting, numbering records, and saving and loading the table stream. BLOB values are followed
 * through the global number of value blocks, compared with a count taken earlier in the same test.
 * The stream tests save a table, check or alter the bytes at known offsets, and load them into a
 * new table with its own cursor. Failed loads are expected to leave neither rows nor value blocks
 * behind.
 */
#include "engine/storage/memory/MemoryTableData.h"

#include <gtest/gtest.h>

#include "engine/foundations/Compression.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/memory/MemoryTableStream.h"
#include "engine/storage/memory/StreamValues.h"
#include "engine/storage/table/ConstraintManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/memory/MemoryTestSupport.h"

namespace {

using Rows_t = std::vector<std::pair<Integer, Integer>>;

class MemoryTable : public MemoryTest {
protected:
  // A table saved and loaded again into a new table data of the database
  // through a new cursor.
  TZDRMemoryTableData& Load(TStream& s, TMemCursor*& Cursor) {
    Cursor = &NewCursor();
    // A placeholder: after a successful load the table carries the name stored in the stream.
    Cursor->TableName = u"LOADING";
    auto* t = static_cast<TZDRMemoryTableData*>(Database->CreateTableData(*Cursor));
    // Reading starts at the stream's current position, so the caller must have placed it at the
    // table's first byte.
    t->LoadFromStream(Cursor, s);
    return *t;
  }
};

TEST_F(MemoryTable, CreateRefusesATableWithoutFields) {
  TMemCursor& c = NewCursor();
  c.TableName = u"T";
  auto* t = static_cast<TZDRMemoryTableData*>(Database->CreateTableData(c));
  TZDRFieldDefs none;
  // The refusal leaves the table object usable, as the same object is created with fields right
  // after.
  RaisedZDRError([&] { t->CreateTable(&c, &none, nullptr, nullptr); }, 11989);
  TZDRFieldDefs fields;
  Fields(fields, true);
  c.Description = u"a comment";
  t->CreateTable(&c, &fields, nullptr, nullptr);
  EXPECT_EQ(t->Comment, u"a comment");
  EXPECT_TRUE(t->HasBLOBFields);
  EXPECT_GT(t->CreationTime, 0);
  ASSERT_NE(t->MemoryRecords(), nullptr);
  EXPECT_EQ(t->MemoryRecords()->AllocBy(), 1000);
}

TEST_F(MemoryTable, CursorsLockTheTable) {
  TZDRMemoryTableData& t = NewTable(u"T");
  NoLockWaits(t);
  TStorageTestSession other;
  Connect(other);
  TMemCursor& exclusive = NewCursor(&other);
  exclusive.Exclusive = true;
  // The first session's cursor holds "IS".
  const AnsiString m = RaisedZDRError([&] { Attach(exclusive, t); }, 11912);
  EXPECT_NE(m.find("cannot lock table in 'X' mode, table name = 'T', SessionID = 2"), AnsiString::npos) << m;
  EXPECT_EQ(t.CursorCount(), 1);
  Detach(*Cursors.front());
  EXPECT_FALSE(t.Opened);
  Attach(exclusive, t);
  EXPECT_TRUE(t.Exclusive);
  EXPECT_TRUE(t.Opened);
  TMemCursor& shared = NewCursor();
  RaisedZDRError([&] { Attach(shared, t); }, 11913);
  // Deleting needs the exclusive lock too.
  RaisedZDRError([&] { t.DeleteTable(&Session, true, true); }, 11893);
  Detach(exclusive);
  EXPECT_FALSE(t.Exclusive);
  // Attaching succeeds only if neither the exclusive cursor nor the refused attempts above left a
  // lock behind.
  Attach(shared, t);
  Detach(shared);
  Disconnect(other);
}

TEST_F(MemoryTable, DeletingIsRefusedWhileACursorOfTheDeletingSessionIsAttached) {
  // The session's own cursor does not keep it from the exclusive lock; the
  // deletion is refused as the table being in use and gives the lock back.
  TZDRMemoryTableData& t = NewTable(u"T");
  NoLockWaits(t);
  const AnsiString m = RaisedZDRError([&] { t.DeleteTable(&Session, true, false); }, 10782);
  EXPECT_NE(m.find("Error - table 'T' is in use"), AnsiString::npos) << m;
  EXPECT_EQ(t.CursorCount(), 1);
  EXPECT_TRUE(t.Opened);
  Detach(*Cursors.front());
  TStorageTestSession other;
  Connect(other);
  TMemCursor& exclusive = NewCursor(&other);
  exclusive.Exclusive = true;
  // Another session can take the exclusive lock only if the refused deletion gave its own back.
  Attach(exclusive, t);
  EXPECT_TRUE(t.Exclusive);
  Detach(exclusive);
  Disconnect(other);
}

TEST_F(MemoryTable, TableOperationsRefuseFirst) {
  TZDRMemoryTableData& t = NewTable(u"T");
  NewTable(u"Other");
  TMemCursor& c = *Cursors.front();
  // The existing table is called "Other", so names are compared without regard to case.
  RaisedZDRError([&] { t.RenameTable(&c, u"OTHER"); }, 11491);
  EXPECT_EQ(t.TableName(), u"T");
  Insert(t, 1);
  TZDRConstraintDefForeignKeyAction* action = t.GetConstraintDefs()->AddForeignKeyAction();
  action->Name = u"FK_Action";
  action->TableName = u"Other";
  action->DeleteAction = 0;
  // With false as the second argument, a foreign key action on the table blocks emptying. With
  // true that check is passed over and the attached cursor becomes the obstacle, so the cursor is
  // detached before the call that succeeds.
  RaisedZDRError([&] { t.EmptyTable(&c, false); }, 11494);
  EXPECT_EQ(t.MemoryRecords()->RecordCount, 1);
  // The base refuses while cursors are attached.
  RaisedZDRError([&] { t.EmptyTable(&c, true); }, 10072);
  EXPECT_EQ(t.MemoryRecords()->RecordCount, 1);
  Detach(c);
  // Taken after the refused calls, so the increase by one below belongs to the successful emptying
  // alone.
  const Cardinal changes = t.ChangeStamp().ChangeCount;
  t.EmptyTable(&c, true);
  EXPECT_EQ(t.MemoryRecords()->RecordCount, 0);
  EXPECT_EQ(t.ChangeStamp().LastOperation, topEmptyTable);
  EXPECT_EQ(t.ChangeStamp().ChangeCount, changes + 1);
}

TEST_F(MemoryTable, EmptyingAndDeletingFreeTheBLOBValues) {
  const Integer before = BLOBValueBlockCount();
  TZDRMemoryTableData& t = NewTable(u"T", true, true);
  const std::string a = "first", b = "second";
  Insert(t, 1, &a);
  Insert(t, 2);
  Insert(t, 3, &b);
  // Three rows but two blocks: a null value takes none.
  EXPECT_EQ(BLOBValueBlockCount(), before + 2);
  TMemCursor& c = *Cursors.front();
  // Both emptying and deleting are refused while a cursor is attached.
  Detach(c);
  t.EmptyTable(&c, true);
  EXPECT_EQ(BLOBValueBlockCount(), before);
  Insert(t, 4, &a);
  t.DeleteTable(&Session, true, false);
  EXPECT_EQ(BLOBValueBlockCount(), before);
  EXPECT_EQ(t.GetIndexDefs()->Count(), 0);
}

TEST_F(MemoryTable, PhysicalRecordNumbers) {
  TZDRMemoryTableData& t = NewTable(u"T");
  for (Integer id = 0; id < 6; ++id) Insert(t, id);
  ASSERT_TRUE(t.MemoryRecords()->DeleteRecord({2, 0}));
  TMemCursor& c = *Cursors.front();
  // Physical record numbers start at 1 and skip free slots: slots 0, 1 and 3 are the first three
  // in use, so number 3 is slot 3.
  t.SetRecNoInPhysicalOrder(c, 3);
  EXPECT_EQ(c.CurrentRecordID.PageNo, 3);
  EXPECT_EQ(t.GetRecNoInPhysicalOrder(c), 3);
  t.SetRecNoInPhysicalOrder(c, 99);  // none: the cursor stays
  EXPECT_EQ(c.CurrentRecordID.PageNo, 3);
  // A cursor placed on a freed slot has no record number, which is answered with -1.
  c.CurrentRecordID = {2, 0};
  EXPECT_EQ(t.GetRecNoInPhysicalOrder(c), -1);
  EXPECT_EQ(t.CompareRecordIDs({1, 0}, {2, 0}), -1);
  EXPECT_EQ(t.RecordIDToInt64({7, 0}), 7);
}

TEST_F(MemoryTable, StreamHeaderAndRecordsWithDeletedSlots) {
  TZDRMemoryTableData& t = NewTable(u"Orders", true);
  t.Comment = u"kept";
  for (Integer id = 0; id < 10; ++id) Insert(t, 100 + id);
  ASSERT_TRUE(t.MemoryRecords()->DeleteRecord({3, 0}));
  ASSERT_TRUE(t.MemoryRecords()->DeleteRecord({9, 0}));
  TZDRMemoryStream s;
  // The prefix puts the table at offset 3, which shows that a table need not begin at the start of
  // its stream.
  s.WriteBuffer("pre", 3);
  t.SaveToStream(s, 0, 0, 1234, true);
  const Byte* h = s.Memory() + 3;
  EXPECT_EQ(std::memcmp(h, "ZDS5", 4), 0);
  EXPECT_EQ(GetDouble(h + 4), 5.5);
  EXPECT_EQ(GetInt64(h + 12), 8);
  EXPECT_EQ(GetInt64(h + 20), 0);
  EXPECT_EQ(GetInt32(h + 36), 1234);
  EXPECT_EQ(h[40], 0);
  EXPECT_EQ(h[41], 1);
  EXPECT_EQ(s.Position(), s.Size());
  s.SetPosition(3);
  // Load follows without another SetPosition, so ReadTableName has to leave the stream where the
  // table begins.
  EXPECT_EQ(ReadTableName(s), u"Orders");

  TMemCursor* c;
  TZDRMemoryTableData& n = Load(s, c);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(n.TableName(), u"Orders");
  EXPECT_EQ(n.Comment, u"kept");
  EXPECT_EQ(c->Description, u"kept");
  EXPECT_EQ(n.CreationTime, t.CreationTime);
  EXPECT_EQ(n.ChangeStamp(), t.ChangeStamp());
  // Rows pairs slot and ID, so equality also means that the gap at slot 3 was kept and the records
  // were not moved together.
  EXPECT_EQ(Rows(n), Rows(t));
  EXPECT_EQ(Rows(n).size(), 8u);
  EXPECT_EQ(n.GetIndexDefs()->Count(), 1);
  EXPECT_FALSE(n.MemoryRecords()->NeverDeleted());
}

TEST_F(MemoryTable, BLOBEntriesFollowTheirRecord) {
  TZDRMemoryTableData& t = NewTable(u"T", false, true);
  const std::string a = "0123456789";
  Insert(t, 1, &a);
  Insert(t, 2);
  TZDRMemoryStream s;
  t.SaveToStream(s, 0, 0, 0, true);
  // The stream ends with: record 1's image, its entry, record 2's image.
  const Integer size = t.GetRecordSize();
  // Positions are worked out backwards from the end, which avoids depending on the length of the
  // header and definitions. Record 2 has a null value and therefore no entry, so its image comes
  // last.
  const Byte* end = s.Memory() + s.Size();
  const Byte* second = end - size;
  // An entry is a 4-byte integer and two 8-byte sizes, 20 bytes together, followed by the value's
  // 10 bytes.
  const Byte* entry = second - (20 + 10);
  const Byte* first = entry - size;
  EXPECT_EQ(ID(t, first), 1);
  EXPECT_EQ(ID(t, second), 2);
  // In the stream the BLOB field of a record image holds the position of its entry.
  EXPECT_EQ(GetInt64(first + t.GetFieldDefs()->GetFieldDef(2)->BufferOffset), entry - s.Memory());
  EXPECT_EQ(GetInt32(entry), 1);
  EXPECT_EQ(GetInt64(entry + 4), 10);
  EXPECT_EQ(GetInt64(entry + 12), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 20), 10), a);

  s.SetPosition(0);
  const Integer before = BLOBValueBlockCount();
  TMemCursor* c;
  TZDRMemoryTableData& n = Load(s, c);
  EXPECT_EQ(BLOBValueBlockCount(), before + 1);
  EXPECT_EQ(Data(n, 0), a);
  EXPECT_EQ(Data(n, 1), "<null>");
}

TEST_F(MemoryTable, CompressedStreamsRoundTrip) {
  for (Byte algorithm : {ZDRCompression::caZLIB, ZDRCompression::caBZIP, ZDRCompression::caPPM}) {
    SCOPED_TRACE(int(algorithm));
    // The tables of all three rounds live in the same database, so each gets its own name.
    TZDRMemoryTableData& t = NewTable(u"T" + WideString(1, char16_t('0' + algorithm)), false, true);
    const std::string a(5000, 'z');
    // Odd IDs get the 5000-byte value and even IDs a null one: 25 values, 125,000 bytes. The whole
    // stream has to be smaller than these values alone.
    for (Integer id = 0; id < 50; ++id) Insert(t, id, id % 2 ? &a : nullptr);
    TZDRMemoryStream s;
    t.SaveToStream(s, algorithm, 0, 77, true);
    EXPECT_EQ(s.Memory()[40], algorithm);
    EXPECT_EQ(s.Memory()[41], 1);
    EXPECT_GT(GetInt64(s.Memory() + 20), GetInt32(s.Memory() + 36));
    EXPECT_LT(s.Size(), 25 * 5000);
    s.SetPosition(0);
    TMemCursor* c;
    TZDRMemoryTableData& n = Load(s, c);
    EXPECT_EQ(Rows(n), Rows(t));
    EXPECT_EQ(Data(n, 1), a);
    EXPECT_EQ(Data(n, 2), "<null>");
  }
}

TEST_F(MemoryTable, AnOldStreamLoadsWithoutDateStampAndComment) {
  TZDRMemoryTableData& t = NewTable(u"Old");
  t.Comment = u"gone";
  Insert(t, 5);
  TZDRMemoryStream s;
  t.SaveToStream(s, 0, 0, 0, true);
  // Version 4.0: the header, the name, then straight to the sequence value.
  const Integer nameBytes = 4 + 2 * 3;
  // Creation time takes 8 bytes, the change stamp 16, and the comment a 4-byte length plus two
  // bytes for each of the 4 characters of "gone": 36 bytes that the older layout does not have.
  // The 42-byte header and the 10-byte name before them are kept.
  const Integer skipped = 8 + 16 + 4 + 2 * 4;
  TZDRMemoryStream old;
  std::vector<Byte> bytes(s.Memory(), s.Memory() + s.Size());
  PutDouble(bytes.data() + 4, 4.0);
  old.WriteBuffer(bytes.data(), 42 + nameBytes);
  old.WriteBuffer(bytes.data() + 42 + nameBytes + skipped,
                  static_cast<Int64>(bytes.size()) - 42 - nameBytes - skipped);
  old.SetPosition(0);
  TMemCursor* c;
  TZDRMemoryTableData& n = Load(old, c);
  EXPECT_EQ(n.TableName(), u"Old");
  EXPECT_EQ(n.Comment, u"");
  EXPECT_EQ(n.CreationTime, 0);
  EXPECT_EQ(Rows(n), (Rows_t{{0, 5}}));
}

TEST_F(MemoryTable, AFailedLoadGivesBackTheNameOrTheContent) {
  TZDRMemoryTableData& t = NewTable(u"Source", false, true);
  const std::string a = "abc";
  Insert(t, 1, &a);
  Insert(t, 2, &a);
  TZDRMemoryStream s;
  t.SaveToStream(s, 0, 0, 0, true);
  // Copied before the version is overwritten in place, because the later cases start from the
  // undamaged bytes.
  std::vector<Byte> good(s.Memory(), s.Memory() + s.Size());

  // Version 5.6: the header is refused and the table keeps the cursor's name.
  PutDouble(s.Memory() + 4, 5.6);
  s.SetPosition(0);
  TMemCursor& c = NewCursor();
  c.TableName = u"Target";
  auto* n = static_cast<TZDRMemoryTableData*>(Database->CreateTableData(c));
  RaisedZDRError([&] { n->LoadFromStream(&c, s); }, 10162);
  EXPECT_EQ(n->TableName(), u"Target");

  // The second record's BLOB entry is cut off, which the entry's size
  // shows before anything is allocated: the first record and its value are
  // taken away again.
  const Integer before = BLOBValueBlockCount();
  TZDRMemoryStream cut;
  // The last entry is 20 + 3 bytes long, so losing 2 bytes leaves only one of the value's three.
  // The same table object is used again after the refused header.
  cut.WriteBuffer(good.data(), static_cast<Int64>(good.size()) - 2);
  cut.SetPosition(0);
  RaisedZDRError([&] { n->LoadFromStream(&c, cut); }, 10203);
  EXPECT_EQ(BLOBValueBlockCount(), before);
  EXPECT_EQ(n->MemoryRecords()->RecordCount, 0);

  // A BLOB position outside the body.
  const Integer offset = t.GetFieldDefs()->GetFieldDef(2)->BufferOffset;
  // The body ends with two record images, each followed by an entry of 20 + 3 bytes; going back
  // over both pairs gives the first image.
  const Int64 firstImage = static_cast<Int64>(good.size()) - 2 * (t.GetRecordSize() + 20 + 3);
  std::vector<Byte> bad = good;
  // 2 to the power of 40 lies far behind the end of this short stream.
  PutInt64(bad.data() + firstImage + offset, Int64(1) << 40);
  TZDRMemoryStream far;
  far.WriteBuffer(bad.data(), static_cast<Int64>(bad.size()));
  far.SetPosition(0);
  RaisedZDRError([&] { n->LoadFromStream(&c, far); }, 10202);
  EXPECT_EQ(BLOBValueBlockCount(), before);
}

TEST_F(MemoryTable, DestructionReleasesEverything) {
  const Integer before = BLOBValueBlockCount();
  {
    TZDRMemoryTableData& t = NewTable(u"T", true, true);
    const std::string a = "abc";
    for (Integer id = 0; id < 300; ++id) Insert(t, id, &a);
    TMemCursor& c = *Cursors.front();
    EXPECT_EQ(BLOBValueBlockCount(), before + 300);
    // Deleting the table directly must close the attached cursor, free the 300 values and take the
    // table off the database's list.
    delete &t;
    EXPECT_EQ(c.Closes, 1);
    // The cursor outlives the table, so its pointer is cleared before anything can follow it to
    // the deleted object.
    c.TableData = nullptr;
  }
  EXPECT_EQ(BLOBValueBlockCount(), before);
  EXPECT_TRUE(Database->GetTableDatas().empty());
}

}  // namespace

namespace {

using MemoryTableReload = MemoryTest;

TEST_F(MemoryTableReload, LoadingOverALoadedTableReplacesItsContent) {
  TZDRMemoryTableData& a = NewTable(u"A", true, true);
  const std::string v = "value";
  for (Integer id = 0; id < 5; ++id) Insert(a, id, &v);
  TZDRMemoryTableData& b = NewTable(u"B", true, true);
  Insert(b, 42, &v);
  TZDRMemoryStream sa, sb;
  a.SaveToStream(sa, 0, 0, 0, true);
  b.SaveToStream(sb, 0, 0, 0, true);
  // Includes the six values of the two source tables, so only the values of the loaded table show
  // as a difference. Loading the second stream must free the five values of the first and add one.
  const Integer before = BLOBValueBlockCount();
  TMemCursor& c = NewCursor();
  c.TableName = u"Loaded";
  auto* t = static_cast<TZDRMemoryTableData*>(Database->CreateTableData(c));
  sa.SetPosition(0);
  t->LoadFromStream(&c, sa);
  EXPECT_EQ(BLOBValueBlockCount(), before + 5);
  sb.SetPosition(0);
  t->LoadFromStream(&c, sb);
  EXPECT_EQ(BLOBValueBlockCount(), before + 1);
  EXPECT_EQ(Rows(*t), (std::vector<std::pair<Integer, Integer>>{{0, 42}}));
  EXPECT_EQ(Data(*t, 0), v);
}

}  // namespace
