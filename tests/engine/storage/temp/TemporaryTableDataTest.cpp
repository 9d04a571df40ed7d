/*
 * Exercises temporary tables from creation through inserting, indexing, spilling, streaming and
 * clearing to deletion. A row is prepared in a cursor's buffer and handed to InsertRecord, then
 * read back in physical order from the record manager or in key order from the index. Memory
 * shortage is forced by a BlockAllocator that throws, which sends rows to an overflow file, and
 * refused calls are checked by their error number. BLOB values live in a separate store, and the
 * row holds only the position of its entry there. The last part uses a table whose second index
 * can refuse a key, to check that a failed insert leaves no trace.
 */
#include "engine/storage/temp/TemporaryTableData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ZDRStreams.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/memory/StreamValues.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/FieldManager.h"
#include "engine/storage/table/IndexManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/temp/TemporaryTestSupport.h"

namespace {

using TemporaryTable = TemporaryTest;

// CreateTable is refused twice, for an empty field list (10132) and for a foreign key (11426). The
// third call, on the same table and field list, must still succeed, so a refusal may leave nothing
// half made.
TEST_F(TemporaryTable, CreateRefusesBeforeItChangesAnything) {
  TTempCursor& c = NewCursor();
  auto* table = static_cast<TZDRTemporaryTableData*>(Database->CreateTableData(c));
  const WideString name = table->TableName();
  TZDRFieldDefs none;
  RaisedZDRError([&] { table->CreateTable(&c, &none, nullptr, nullptr); }, 10132);
  TZDRFieldDefs fields;
  Fields(fields, false);
  TZDRConstraintDefs constraints;
  TZDRConstraintDefForeignKey* key = constraints.AddForeignKey();
  key->Name = u"FK";
  key->TableName = u"OTHER";
  // The cursor now carries a different name, so a create that took over the cursor's name before
  // refusing would fail the name check below.
  c.TableName = u"CHANGED";
  RaisedZDRError([&] { table->CreateTable(&c, &fields, nullptr, &constraints); }, 11426);
  EXPECT_EQ(table->TableName(), name);
  EXPECT_EQ(table->GetFieldDefs(), nullptr);
  c.TableName = name;
  table->CreateTable(&c, &fields, nullptr, nullptr);
  EXPECT_NE(table->TemporaryRecords(), nullptr);
  // None of the fields is a BLOB, so no store is made.
  EXPECT_EQ(table->BlobStore(), nullptr);
  EXPECT_GT(table->CreationTime, 0);
}

// Single updates and deletes answer false while DeleteRecords raises 11301; the list of IDs shows
// that none of the three touched a row.
TEST_F(TemporaryTable, InsertOnly) {
  TZDRTemporaryTableData& t = NewTable();
  Insert(t, 0, 3);
  TTempCursor& c = CursorOf(t);
  // An insert leaves the cursor on the new record. Record IDs count from 0, so the third row has
  // number 2.
  EXPECT_EQ(TemporaryRecordNo(c.CurrentRecordID), 2);
  EXPECT_FALSE(c.Bof || c.Eof);
  EXPECT_FALSE(t.UpdateRecord(c));
  EXPECT_FALSE(t.DeleteRecord(c));
  RaisedZDRError([&] { t.DeleteRecords(c); }, 11301);
  EXPECT_EQ(IDs(t), (std::vector<Integer>{0, 1, 2}));
  // InsertRecord takes the row from this buffer and raises 10135 when there is none.
  c.CurrentRecordBuffer = nullptr;
  RaisedZDRError([&] { t.InsertRecord(c); }, 10135);
}

// Physical record numbers count from 1 while record IDs count from 0, so row 3 has ID 2 and ID 0
// has number 1.
TEST_F(TemporaryTable, PhysicalRecordNumbers) {
  TZDRTemporaryTableData& t = NewTable();
  Insert(t, 0, 3);
  TTempCursor& c = CursorOf(t);
  // Number 0 is accepted and lands on the first record, just as 1 does.
  for (Int64 recNo : {0, 1}) {
    t.SetRecNoInPhysicalOrder(c, recNo);
    EXPECT_EQ(TemporaryRecordNo(c.CurrentRecordID), 0);
  }
  t.SetRecNoInPhysicalOrder(c, 3);
  EXPECT_EQ(t.GetRecNoInPhysicalOrder(c), 3);
  EXPECT_EQ(t.TemporaryRecords()->GetRecNo(TemporaryRecordID(0)), 1);
  // The low 32 bits of the first ID are 0 and those of the second are 5, so a comparison that
  // looked at the low half alone would not give 1.
  EXPECT_EQ(t.CompareRecordIDs(TemporaryRecordID(Int64(1) << 32), TemporaryRecordID(5)), 1);
  TZDRRecordID id;
  // Both halves are nonzero (3 above, 9 below), so losing either one in the conversion shows.
  t.Int64ToRecordID(id, (Int64(3) << 32) + 9);
  EXPECT_EQ(t.RecordIDToInt64(id), (Int64(3) << 32) + 9);
}

// Keys go in unsorted and must come out sorted. The cache must hold no modified page and no active
// session after the inserts, so nothing is left for a caller to commit.
TEST_F(TemporaryTable, RecordsEnterTheIndexAndItsPagesAreCommitted) {
  TZDRTemporaryTableData& t = NewTable(true);
  TTempCursor& c = CursorOf(t);
  for (Integer id : {5, 3, 9, 1}) {
    c.NewRecord();
    c.SetID(id);
    ASSERT_TRUE(t.InsertRecord(c));
  }
  EXPECT_EQ(t.Cache()->ModifiedPageCount(), 0);
  EXPECT_EQ(t.Cache()->ActiveSessionID(), -1);
  const Integer indexID = t.GetIndexDefs()->GetIndexDef(0)->ObjectID;
  std::vector<Byte> buf(static_cast<size_t>(c.RecordBufferSize));
  TZDRNavigationInfo info;
  info.IndexID = indexID;
  // Bof makes the first call start before the lowest key. The loop clears it afterwards, so that
  // later calls move on from the place kept in info, until Status is no longer 0.
  info.Bof = true;
  info.Mode = grmNext;
  info.RecordBuffer = buf.data();
  std::vector<Integer> order;
  for (t.IndexManager->GetRecord(0, info); info.Status == 0; t.IndexManager->GetRecord(0, info)) {
    order.push_back(c.ID(buf.data()));
    info.Bof = false;
  }
  EXPECT_EQ(order, (std::vector<Integer>{1, 3, 5, 9}));
}

// Two blocks are granted and the third is refused. Two blocks hold 2000 rows, so of 2002 rows the
// last two, IDs 2000 and 2001, go to the file.
TEST_F(TemporaryTable, RecordsSpillToTheOverflowFileWhenABlockIsRefused) {
  TZDRTemporaryTableData& t = NewTable();
  int granted = 0;
  t.TemporaryRecords()->BlockAllocator = [&granted](Int64 size) -> void* {
    if (granted == 2) throw std::runtime_error("Memory limit exceeded");
    ++granted;
    return ZDRMemoryManager()->GetMem(size);
  };
  Insert(t, 0, 2002);
  TZDRTemporaryRecordManager& records = *t.TemporaryRecords();
  EXPECT_EQ(records.InMemoryCount(), 2000);
  ASSERT_NE(records.OverflowFile(), nullptr);
  std::vector<Byte> raw(static_cast<size_t>(records.RecordSize));
  // The file starts with the first spilled row at offset 0; rows in memory have no place reserved
  // in it.
  records.OverflowFile()->SetPosition(0);
  ASSERT_EQ(records.OverflowFile()->Read(raw.data(), records.RecordSize), records.RecordSize);
  EXPECT_EQ(CursorOf(t).ID(raw.data()), 2000);
  // Reading by physical number has to cross from the memory blocks to the file without a gap.
  EXPECT_EQ(IDs(t).back(), 2001);
}

TEST_F(TemporaryTable, EmptyingDeletesTheOverflowFileAndRenewsTheBLOBStore) {
  TZDRTemporaryTableData& t = NewTable(true, true);
  ASSERT_NE(t.BlobStore(), nullptr);
  t.BlobStore()->WriteBuffer("abc", 3);
  // Every block is refused, so even the first row is written to the overflow file.
  t.TemporaryRecords()->BlockAllocator = [](Int64) -> void* { throw std::runtime_error("Memory limit exceeded"); };
  Insert(t, 0, 3);
  // The name is copied now, because the file is expected to be gone when it is checked after
  // emptying.
  const WideString file = t.TemporaryRecords()->OverflowFile()->FileName();
  TTempCursor& c = CursorOf(t);
  // The base refuses while cursors are attached, before anything changes.
  RaisedZDRError([&] { t.EmptyTable(&c, false); }, 10072);
  EXPECT_EQ(t.BlobStore()->Size(), 3);
  // Without KeepTable, detaching the only cursor would delete the table instead of leaving it to
  // be emptied.
  c.KeepTable = true;
  t.DetachCursor(&c);
  t.EmptyTable(&c, false);
  EXPECT_FALSE(FileExistsWide(file.c_str()));
  EXPECT_EQ(t.TemporaryRecords()->RecordCount, 0);
  ASSERT_NE(t.BlobStore(), nullptr);
  EXPECT_EQ(t.BlobStore()->Size(), 0);
  // The emptied table must be usable again, and only the new row 7 may be found in it.
  Attach(c, t);
  Insert(t, 7, 8);
  EXPECT_EQ(IDs(t), (std::vector<Integer>{7}));
}

// The keys of the index on ID in index order.
std::vector<Integer> IndexedIDs(TZDRTemporaryTableData& t, TTempCursor& c) {
  std::vector<Byte> buf(static_cast<size_t>(c.RecordBufferSize));
  TZDRNavigationInfo info;
  // Takes index definition 0, so the table must have been made with an index.
  info.IndexID = t.GetIndexDefs()->GetIndexDef(0)->ObjectID;
  info.Bof = true;
  info.Mode = grmNext;
  info.RecordBuffer = buf.data();
  std::vector<Integer> order;
  for (t.IndexManager->GetRecord(0, info); info.Status == 0; t.IndexManager->GetRecord(0, info)) {
    order.push_back(c.ID(buf.data()));
    info.Bof = false;
  }
  return order;
}

TEST_F(TemporaryTable, ClearingRowsKeepsTheOneCursorAndRefusesWithAnother) {
  TZDRTemporaryTableData& t = NewTable(true, true);
  t.BlobStore()->WriteBuffer("abc", 3);
  TTempCursor& c = CursorOf(t);
  // Rounds of rows, some of them spilled to the overflow file, each round
  // cleared while the cursor stays; the index holds only the last round.
  std::mt19937 random(20261217);
  for (int round = 0; round < 6; ++round) {
    // Odd rounds refuse every block, so their rows go to the file; even rounds stay in memory. The
    // alternation checks that clearing leaves neither kind of storage behind for the next round.
    const bool spill = round % 2 == 1;
    t.TemporaryRecords()->BlockAllocator = [spill](Int64 size) -> void* {
      if (spill) throw std::runtime_error("Memory limit exceeded");
      return ZDRMemoryManager()->GetMem(size);
    };
    std::vector<Integer> ids;
    // A round has 0 to 39 rows, so clearing an empty table can occur too. IDs are below 1000 and
    // may repeat, and the index must return each duplicate.
    const int count = static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) ids.push_back(static_cast<Integer>(random() % 1000));
    for (Integer id : ids) {
      c.NewRecord();
      c.SetID(id);
      ASSERT_TRUE(t.InsertRecord(c));
    }
    EXPECT_EQ(IDs(t), ids) << round;
    std::vector<Integer> sorted = ids;
    std::stable_sort(sorted.begin(), sorted.end());
    EXPECT_EQ(IndexedIDs(t, c), sorted) << round;
    // Read before ClearRows, since the file should not exist afterwards. It stays empty when
    // nothing was spilled, and the check on the file is then skipped.
    const WideString file =
        t.TemporaryRecords()->OverflowFile() != nullptr ? t.TemporaryRecords()->OverflowFile()->FileName() : WideString();
    t.ClearRows(c);
    // A cleared table leaves its cursor before the first row, with Eof unset although there are no
    // rows.
    EXPECT_TRUE(c.Bof);
    EXPECT_FALSE(c.Eof);
    EXPECT_EQ(t.TemporaryRecords()->RecordCount, 0);
    EXPECT_TRUE(IndexedIDs(t, c).empty());
    ASSERT_NE(t.BlobStore(), nullptr);
    EXPECT_EQ(t.BlobStore()->Size(), 0);
    if (!file.empty()) {
      EXPECT_FALSE(FileExistsWide(file.c_str()));
    }
    EXPECT_EQ(t.CursorCount(), 1);
  }
  // A second cursor: nothing changes.
  Insert(t, 4, 6);
  TTempCursor& other = NewCursor();
  Attach(other, t);
  // The refusal depends on a second cursor being attached and not on which one asks, so both calls
  // raise 10072.
  RaisedZDRError([&] { t.ClearRows(c); }, 10072);
  RaisedZDRError([&] { t.ClearRows(other); }, 10072);
  EXPECT_EQ(IDs(t), (std::vector<Integer>{4, 5}));
  EXPECT_EQ(IndexedIDs(t, c), (std::vector<Integer>{4, 5}));
}

// The table lives as long as a cursor is attached: after the first detach it is still found by
// name, after the second the database lists no tables. The name is copied early because t must not
// be used after the last detach.
TEST_F(TemporaryTable, TheLastCursorToDetachDeletesTheTable) {
  TZDRTemporaryTableData& t = NewTable(true);
  Insert(t, 0, 3);
  const WideString name = t.TableName();
  TTempCursor& first = CursorOf(t);
  TTempCursor& second = NewCursor();
  Attach(second, t);
  t.DetachCursor(&first);
  EXPECT_EQ(Database->FindTableDataByName(name), &t);
  t.DetachCursor(&second);
  EXPECT_EQ(Database->FindTableDataByName(name), nullptr);
  EXPECT_TRUE(Database->GetTableDatas().empty());
}

// KeepTable lets the table outlive its last cursor, so it has to be deleted explicitly. With an
// index that needs a session: passing null raises 11886 and leaves the table in the database.
TEST_F(TemporaryTable, AKeptTableStaysAndAnIndexedOneNeedsASessionToGo) {
  TZDRTemporaryTableData& t = NewTable(true);
  const WideString name = t.TableName();
  TTempCursor& c = CursorOf(t);
  c.KeepTable = true;
  t.DetachCursor(&c);
  EXPECT_EQ(Database->FindTableDataByName(name), &t);
  RaisedZDRError([&] { t.DeleteTable(nullptr, true, false); }, 11886);
  EXPECT_EQ(Database->FindTableDataByName(name), &t);
  t.DeleteTable(&Session, true, false);
  EXPECT_EQ(Database->FindTableDataByName(name), nullptr);
}

// Saves a table with an index, BLOB bytes and rows split between memory and file, and loads it
// into another table of the same database.
TEST_F(TemporaryTable, StreamRoundTrip) {
  TZDRTemporaryTableData& t = NewTable(true, true);
  t.TemporaryRecords()->BlockAllocator = [n = 0](Int64 size) mutable -> void* {
    // Refuses the second block asked for. A block holds 1000 rows, so 1500 rows overflow the first
    // one and the save has to collect rows from both places.
    if (n++ == 1) throw std::runtime_error("Memory limit exceeded");
    return ZDRMemoryManager()->GetMem(size);
  };
  Insert(t, 0, 1500);
  t.BlobStore()->WriteBuffer("blob bytes", 10);
  TZDRMemoryStream s;
  t.SaveToStream(s, 1, 5, 0, false);
  EXPECT_EQ(s.Position(), s.Size());
  // Four foreign bytes follow the table, so the position check after loading shows that the load
  // stops exactly at the end of its own data.
  s.WriteBuffer("tail", 4);
  s.SetPosition(0);

  TTempCursor& c = NewCursor();
  auto* loaded = static_cast<TZDRTemporaryTableData*>(Database->CreateTableData(c));
  loaded->LoadFromStream(&c, s);
  EXPECT_EQ(s.Position(), s.Size() - 4);
  // The loaded table keeps its own name, as the saved one is still in use in this database, and
  // the cursor is given that name.
  EXPECT_NE(loaded->TableName(), t.TableName());
  EXPECT_EQ(c.TableName, loaded->TableName());
  EXPECT_TRUE(loaded->HasBLOBFields);
  ASSERT_NE(loaded->BlobStore(), nullptr);
  EXPECT_EQ(loaded->BlobStore()->Size(), 10);
  Attach(c, *loaded);
  const std::vector<Integer> ids = IDs(*loaded);
  ASSERT_EQ(ids.size(), 1500u);
  for (Integer i = 0; i < 1500; ++i) ASSERT_EQ(ids[static_cast<size_t>(i)], i);
  // The index came along and takes new records.
  Insert(*loaded, 1500, 1501);
  EXPECT_EQ(loaded->GetIndexDefs()->Count(), 1);
}

// A BLOB field with block size 0 raises 11333. The stream holds nothing but field definitions, so
// the refusal has to come before rows are asked for.
TEST_F(TemporaryTable, LoadRefusesABLOBFieldWithoutBlockSize) {
  TZDRFieldDefs defs;
  Fields(defs, true);
  // Field 2 is DATA, the BLOB that Fields adds last.
  defs.GetFieldDef(2)->BLOBBlockSize = 0;
  TZDRMemoryStream s;
  TZDRBaseFieldManager writer(nullptr, nullptr);
  writer.FieldDefs->Assign(defs);
  writer.SaveToStream(s);
  s.SetPosition(0);
  TTempCursor& c = NewCursor();
  auto* table = static_cast<TZDRTemporaryTableData*>(Database->CreateTableData(c));
  RaisedZDRError([&] { table->LoadFromStream(&c, s); }, 11333);
}

// The stream is made to promise 1000 BLOB bytes with none behind the size, and the load must raise
// 11195.
TEST_F(TemporaryTable, LoadChecksTheBLOBSize) {
  TZDRTemporaryTableData& t = NewTable(false, true);
  Insert(t, 0, 2);
  TZDRMemoryStream s;
  t.SaveToStream(s, 0, 0, 0, false);
  // The BLOB size is the last Int64 before the (empty) BLOB bytes.
  PutInt64(s.Memory() + s.Size() - 8, 1000);
  s.SetPosition(0);
  TTempCursor& c = NewCursor();
  auto* table = static_cast<TZDRTemporaryTableData*>(Database->CreateTableData(c));
  RaisedZDRError([&] { table->LoadFromStream(&c, s); }, 11195);
}

}  // namespace

namespace {

// Returns the whole stream whatever its current position, by sizing the text first and rewinding.
// An empty stream is not read at all.
std::string ReadAll(TStream& s) {
  std::string text(static_cast<size_t>(s.Size()), '\0');
  s.SetPosition(0);
  if (!text.empty()) s.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
  return text;
}

// Writes and reads the BLOB in field 2, so tables have to be made with WithBLOB. Write appends the
// value to the store and puts its position into the cursor's record buffer; the row itself is kept
// only when the test then calls InsertRecord.
class TemporaryBLOBs : public TemporaryTest {
protected:
  // Writes Text into field 2 of the cursor's record buffer.
  void Write(TZDRTemporaryTableData& t, TTempCursor& c, const std::string& Text) {
    std::unique_ptr<TZDRLocalBLOBStream> s = t.GetBLOBStream(c, 0, 0, 2);
    if (!Text.empty()) s->WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
    // WriteBLOB ignores a stream that is not marked modified. An empty Text writes no bytes, so
    // without the mark the field would not be set to null.
    s->Modified = true;
    t.WriteBLOB(c, 2, *s);
  }
  std::string Read(TZDRTemporaryTableData& t, TTempCursor& c) {
    std::unique_ptr<TZDRLocalBLOBStream> s = t.GetBLOBStream(c, 0, 1, 2);
    return ReadAll(*s);
  }
  // Reads field 2 whole as the cursor's value read does, into a target that
  // takes bytes offered in place when TakeInPlace; FromStore tells that the
  // bytes it took lay in the store's own memory.
  class TTempBLOBBytesTarget final : public TZDRBLOBPlainTarget {
  public:
    explicit TTempBLOBBytesTarget(bool TakeInPlace) : FTakeInPlace(TakeInPlace) {}
    // Used when the bytes are to be copied: the target is sized to the value and the reader fills
    // it.
    Byte* Room(Int64 Size) override {
      Bytes.assign(static_cast<size_t>(Size), '\0');
      return reinterpret_cast<Byte*>(Bytes.data());
    }
    // Returning false declines the offer, and the value then has to arrive through Room. When
    // accepted, the bytes are copied at once, because the store's memory may move at a later
    // write.
    bool UseInPlace(const Byte* Data, Int64 Size) override {
      if (!FTakeInPlace) return false;
      Bytes.assign(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size));
      From = Data;
      return true;
    }
    std::string Bytes;
    // Stays null for a copied value, which makes FromStore false. It is only compared with the
    // store's range and not read through.
    const Byte* From = nullptr;

  private:
    bool FTakeInPlace;
  };
  std::string ReadWhole(TZDRTemporaryTableData& t, TTempCursor& c, bool TakeInPlace, bool* FromStore = nullptr) {
    TTempBLOBBytesTarget target(TakeInPlace);
    const Int64 size = t.ReadBLOBValue(c, 0, 2, target);
    EXPECT_EQ(size, static_cast<Int64>(target.Bytes.size()));
    if (FromStore != nullptr) {
      const Byte* memory = t.BlobStore()->MemoryBytes();
      *FromStore = memory != nullptr && target.From >= memory && target.From < memory + t.BlobStore()->Size();
    }
    return target.Bytes;
  }
  // The record holds the entry's offset in the store as an Int64 at the field's BufferOffset.
  Int64 Position(TZDRTemporaryTableData& t, TTempCursor& c) {
    return GetInt64(c.CurrentRecordBuffer + t.GetFieldDefs()->GetFieldDef(2)->BufferOffset);
  }
};

// An entry is 20 bytes of header and then the value. "hello" takes bytes 0 to 24, and "world!"
// written to the same field starts at 25 and ends the store at 51; the first entry stays where it
// was.
TEST_F(TemporaryBLOBs, ValuesAreAppendedAndNeverReused) {
  TZDRTemporaryTableData& t = NewTable(false, true);
  TTempCursor& c = CursorOf(t);
  c.NewRecord();
  c.SetID(1);
  Write(t, c, "hello");
  EXPECT_EQ(Position(t, c), 0);
  EXPECT_EQ(t.BlobStore()->Size(), 20 + 5);
  EXPECT_EQ(Read(t, c), "hello");
  Write(t, c, "world!");
  EXPECT_EQ(Position(t, c), 25);
  EXPECT_EQ(t.BlobStore()->Size(), 25 + 20 + 6);
  EXPECT_EQ(Read(t, c), "world!");
  ASSERT_TRUE(t.InsertRecord(c));
  // An empty value makes the field null and appends nothing.
  c.NewRecord();
  Write(t, c, "");
  EXPECT_TRUE(IsRecordFieldNull(2, c.CurrentRecordBuffer));
  EXPECT_EQ(t.BlobStore()->Size(), 51);
  EXPECT_EQ(Read(t, c), "");
  // A stream nobody changed writes nothing.
  std::unique_ptr<TZDRLocalBLOBStream> untouched = t.GetBLOBStream(c, 0, 0, 2);
  t.WriteBLOB(c, 2, *untouched);
  EXPECT_EQ(t.BlobStore()->Size(), 51);
  t.FreeBLOB(c.CurrentRecordBuffer, 2);
}

TEST_F(TemporaryBLOBs, DamagedPositionsAndSizesAreRefused) {
  TZDRTemporaryTableData& t = NewTable(false, true);
  TTempCursor& c = CursorOf(t);
  c.NewRecord();
  Write(t, c, "abc");
  Byte* slot = c.CurrentRecordBuffer + t.GetFieldDefs()->GetFieldDef(2)->BufferOffset;
  // The entry of "abc" makes the store 23 bytes long. Position 10 is inside it, but a 20-byte
  // header from there would end at 30, so it is refused like the negative and the huge one.
  for (Int64 at : {Int64(-1), Int64(10), Int64(1) << 40}) {
    PutInt64(slot, at);
    RaisedZDRError([&] { t.GetBLOBStream(c, 0, 1, 2); }, 10141);
    for (bool inPlace : {false, true}) RaisedZDRError([&] { ReadWhole(t, c, inPlace); }, 10141);
  }
  // The entry claims more bytes than the store holds.
  PutInt64(slot, 0);
  // The value's size is the Int64 in bytes 12 to 19 of the header. It now claims 1000 bytes where
  // 3 are stored, which is reported as 10142 and not as a bad position.
  t.BlobStore()->SetPosition(12);
  Byte big[8];
  PutInt64(big, 1000);
  t.BlobStore()->WriteBuffer(big, 8);
  RaisedZDRError([&] { t.GetBLOBStream(c, 0, 1, 2); }, 10142);
  for (bool inPlace : {false, true}) RaisedZDRError([&] { ReadWhole(t, c, inPlace); }, 10142);
}

// Values of many lengths read whole, by a reader that takes bytes in place
// or one that wants them copied, and through a stream in pieces, from a
// store in memory and from one moved to its file: every read gives the
// value as written, leaves the store past the entry, and only a store in
// memory offers its bytes in place. A value written after a read in place
// (the store's block may move) reads back as well.
TEST_F(TemporaryBLOBs, WholeReadsInPlaceAndCopiedGiveWhatWasWritten) {
  // The limit is shared by the whole process, so it is saved here and put back at the end of each
  // pass.
  const Integer limit = TemporaryStreamMemoryLimit.load();
  const size_t lengths[] = {1, 2, 19, 20, 21, 1003, 4095, 4096, 4097, 9000, 65537, 200000};
  for (bool onFile : {false, true}) {
    // Set before the table is made, because a store takes its threshold from this limit.
    if (onFile) TemporaryStreamMemoryLimit = 64;
    TZDRTemporaryTableData& t = NewTable(false, true);
    TTempCursor& c = CursorOf(t);
    std::vector<std::vector<Byte>> records;
    std::vector<std::string> values;
    std::vector<Int64> ends;
    for (size_t k = 0; k < std::size(lengths); ++k) {
      std::string value(lengths[k], '\0');
      // The pattern depends on the place in the value and on the row, so bytes from a wrong offset
      // or another entry differ: row 0 starts 0, 7, 14 and row 1 starts 13, 20, 27.
      for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>((i * 7 + k * 13) % 251);
      c.NewRecord();
      c.SetID(static_cast<Integer>(k));
      Write(t, c, value);
      ASSERT_TRUE(t.InsertRecord(c));
      // Copies the record with its BLOB position, so that the row can be put back into the cursor
      // later without navigating to it.
      records.push_back(c.Buffer);
      values.push_back(value);
      // Entries are appended, so the store's size after a write is also the end of this entry,
      // where a whole read must leave the position.
      ends.push_back(t.BlobStore()->Size());
      // Read the row just written in place before the next write grows the
      // store.
      bool fromStore = false;
      ASSERT_EQ(ReadWhole(t, c, true, &fromStore), value) << "length " << value.size();
      EXPECT_TRUE(fromStore);
    }
    // Writes only grow the memory; a size set above the threshold moves the
    // store to its file for good.
    if (onFile) t.BlobStore()->SetSize(t.BlobStore()->Size());
    EXPECT_EQ(t.BlobStore()->InMemory(), !onFile);
    for (size_t k = 0; k < records.size(); ++k) {
      const std::string where = std::string(onFile ? "on file" : "in memory") + ", length " +
                                std::to_string(values[k].size());
      c.Buffer = records[k];
      // Assigning Buffer may move its memory, so the pointer has to be taken again.
      c.CurrentRecordBuffer = c.Buffer.data();
      for (bool takeInPlace : {true, false}) {
        bool fromStore = false;
        EXPECT_EQ(ReadWhole(t, c, takeInPlace, &fromStore), values[k]) << where;
        EXPECT_EQ(fromStore, takeInPlace && !onFile) << where;
        EXPECT_EQ(t.BlobStore()->Position(), ends[k]) << where;
      }
      // In pieces through a stream, of a size that does not divide the value.
      std::unique_ptr<TZDRLocalBLOBStream> s = t.GetBLOBStream(c, 0, 1, 2);
      std::string pieces;
      char part[777];
      // Read gives 0 at the end of the value, and the last piece is usually shorter than the
      // buffer, so only the bytes received are appended.
      for (Integer got; (got = s->Read(part, static_cast<Integer>(sizeof part))) > 0;) pieces.append(part, got);
      EXPECT_EQ(pieces, values[k]) << where;
    }
    // A null field reads as nothing either way.
    c.NewRecord();
    EXPECT_EQ(ReadWhole(t, c, true), "");
    EXPECT_EQ(ReadWhole(t, c, false), "");
    TemporaryStreamMemoryLimit = limit;
  }
}

// After emptying, positions start again at 0 and the new value is read back, not "first", which
// lay at the same position before.
TEST_F(TemporaryBLOBs, AfterEmptyingValuesCanBeWrittenAgain) {
  TZDRTemporaryTableData& t = NewTable(false, true);
  TTempCursor& c = CursorOf(t);
  c.NewRecord();
  Write(t, c, "first");
  ASSERT_TRUE(t.InsertRecord(c));
  c.KeepTable = true;
  t.DetachCursor(&c);
  t.EmptyTable(&c, false);
  Attach(c, t);
  c.NewRecord();
  Write(t, c, "again");
  EXPECT_EQ(Position(t, c), 0);
  EXPECT_EQ(Read(t, c), "again");
}

// Rounds of rows with BLOB values of many lengths (empty ones null), each
// round cleared while the cursor stays, as a query's result is refilled at
// every run: every value reads back as written and the store holds exactly
// this round's entries, whatever earlier rounds left, with encryption in use
// or the memory limit changed between rounds. VX_TEMP_BLOB_REFILL_SEED and
// VX_TEMP_BLOB_REFILL_ROUNDS for long runs (scripts/fuzz result-reuse).
TEST_F(TemporaryBLOBs, ClearedRoundsReadBackOnlyTheirOwnValues) {
  const char* seedText = std::getenv("VX_TEMP_BLOB_REFILL_SEED");
  const char* roundsText = std::getenv("VX_TEMP_BLOB_REFILL_ROUNDS");
  // Without the variables the seed is fixed and an ordinary run repeats the same rounds. Failure
  // messages carry the seed and the round, so a long run can be repeated as well.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 40;
  std::mt19937 random(seed);
  TZDRTemporaryTableData& t = NewTable(false, true);
  TTempCursor& c = CursorOf(t);
  const size_t lengths[] = {0, 1, 19, 20, 1003, 1004, 4096, 40000, 66000, 200000};
  const Integer limit = TemporaryStreamMemoryLimit.load();
  for (int round = 0; round < rounds; ++round) {
    const std::string where = "seed " + std::to_string(seed) + ", round " + std::to_string(round);
    if (random() % 5 == 0) SetEngineEncryptionUsed();
    std::vector<std::vector<Byte>> records;
    std::vector<std::string> values;
    Int64 stored = 0;
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) {
      std::string value(lengths[random() % std::size(lengths)], '\0');
      for (char& ch : value) ch = static_cast<char>('A' + random() % 26);
      c.NewRecord();
      c.SetID(k);
      Write(t, c, value);
      ASSERT_EQ(IsRecordFieldNull(2, c.CurrentRecordBuffer), value.empty()) << where;
      ASSERT_TRUE(t.InsertRecord(c)) << where;
      records.push_back(c.Buffer);
      values.push_back(value);
      // Counts what the store must hold: values of 0, 19 and 1004 bytes add 0, 39 and 1024,
      // together 1063. An empty value has no header either.
      if (!value.empty()) stored += 20 + static_cast<Int64>(value.size());
    }
    ASSERT_NE(t.BlobStore(), nullptr) << where;
    EXPECT_EQ(t.BlobStore()->Size(), stored) << where;
    EXPECT_TRUE(t.BlobStore()->InMemory()) << where;
    for (size_t k = 0; k < records.size(); ++k) {
      c.Buffer = records[k];
      c.CurrentRecordBuffer = c.Buffer.data();
      ASSERT_EQ(Read(t, c), values[k]) << where << ", row " << k;
    }
    // The store of the next round is as one made now would be.
    TemporaryStreamMemoryLimit = random() % 4 == 0 ? limit + static_cast<Integer>(random() % 3) : limit;
    t.ClearRows(c);
    ASSERT_NE(t.BlobStore(), nullptr) << where;
    EXPECT_EQ(t.BlobStore()->Threshold(), TemporaryStreamMemoryLimit.load()) << where;
    EXPECT_EQ(t.BlobStore()->BlockSize, TempFileBlockSize.load()) << where;
    EXPECT_EQ(t.BlobStore()->Size(), 0) << where;
    EXPECT_EQ(t.BlobStore()->Position(), 0) << where;
    // A position the last round handed out names nothing now.
    if (!records.empty()) {
      c.Buffer = records.back();
      c.CurrentRecordBuffer = c.Buffer.data();
      // The store is empty now, so the old position is out of range. An empty last value left the
      // field null, with no position to try.
      if (!values.back().empty()) RaisedZDRError([&] { t.GetBLOBStream(c, 0, 1, 2); }, 10141);
    }
    // Stops at the first failing round, since later ones would only bury its message.
    if (HasFailure()) break;
  }
  TemporaryStreamMemoryLimit = limit;
}

// Field 1 is NAME, a CHAR field of a table without a store, so asking for its stream raises 10140.
TEST_F(TemporaryBLOBs, ATableWithoutBLOBFieldsHasNoStore) {
  TZDRTemporaryTableData& t = NewTable();
  TTempCursor& c = CursorOf(t);
  c.NewRecord();
  RaisedZDRError([&] { t.GetBLOBStream(c, 0, 1, 1); }, 10140);
}

}  // namespace

namespace {

// A B-tree index that refuses inserts into the index named "SECOND" while
// Fail is set.
class TRefusingIndex : public TZDRBTreeIndex {
public:
  TRefusingIndex(TZDRBaseIndexManager* Manager, bool& Fail) : TZDRBTreeIndex(Manager), Fail(Fail) {}
  void InsertRecord(TZDRCursor& c) override {
    // Thrown before the base class inserts, so SECOND itself gets no entry for the refused key.
    if (Fail && IndexDef->Name == u"SECOND") throw EZDRException(99999, "index refused");
    TZDRBTreeIndex::InsertRecord(c);
  }
  // Refers to the table's flag, so the test can switch refusal on and off while the indexes exist.
  bool& Fail;
};

class TRefusingTable : public TZDRTemporaryTableData {
public:
  explicit TRefusingTable(TZDRDatabaseData* Database) : TZDRTemporaryTableData(Database) {
    // Set in the constructor because the factory has to be in place before CreateTable makes the
    // indexes.
    IndexFactory = [this](TZDRBaseIndexManager& m) { return std::make_unique<TRefusingIndex>(&m, Fail); };
  }
  bool Fail = false;
};

using TemporaryIndexFailure = TemporaryTest;

// IDs 2, 7, 12 and so on are refused by SECOND, 300 of 1500. Rows and both indexes must then hold
// exactly the 1200 others, so a refused insert has to take back the record and any key already in
// FIRST.
TEST_F(TemporaryIndexFailure, ARefusedKeyTakesTheRecordBack) {
  TTempCursor& c = NewCursor();
  auto* t = new TRefusingTable(Database.get());
  const WideString name = NewTemporaryTableName(*Database);
  // The table is made directly and not by CreateTableData, so it is named and added to the
  // database by hand.
  t->SetTableName(name);
  c.TableName = name;
  Database->AddTableData(t);
  TZDRFieldDefs fields;
  Fields(fields, false);
  TZDRIndexDefs indexes;
  for (const char16_t* n : {u"FIRST", u"SECOND"}) {
    TZDRIndexDef* d = indexes.Add();
    d->Name = n;
    d->Columns.push_back({u"ID", false, false});
  }
  t->CreateTable(&c, &fields, &indexes, nullptr);
  Attach(c, *t);
  std::vector<Integer> kept;
  for (Integer id = 0; id < 1500; ++id) {
    t->Fail = id % 5 == 2;
    c.NewRecord();
    c.SetID(id);
    if (t->Fail) {
      RaisedZDRError([&] { t->InsertRecord(c); }, 99999);
    } else {
      ASSERT_TRUE(t->InsertRecord(c));
      kept.push_back(id);
    }
  }
  EXPECT_EQ(IDs(*t), kept);
  for (Integer i = 0; i < 2; ++i) {
    auto& index = static_cast<TZDRBTreeIndex&>(*t->IndexManager->GetIndex(t->GetIndexDefs()->GetIndexDef(i)->ObjectID));
    // Checks the tree's structure apart from its content, as removing keys could damage it while
    // the walk below still gives the right IDs.
    index.CheckIntegrity(0);
    std::vector<Byte> buf(static_cast<size_t>(c.RecordBufferSize) + 8);
    TZDRNavigationInfo info;
    info.IndexID = index.IndexDef->ObjectID;
    info.Bof = true;
    info.Mode = grmNext;
    info.RecordBuffer = buf.data();
    std::vector<Integer> order;
    for (index.GetRecord(0, info); info.Status == 0; index.GetRecord(0, info)) {
      order.push_back(c.ID(buf.data()));
      info.Bof = false;
    }
    EXPECT_EQ(order, kept) << i;
  }
}

}  // namespace
