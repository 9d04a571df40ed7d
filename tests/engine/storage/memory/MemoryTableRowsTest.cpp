// Row changes of memory tables that fail half-way: what they did is taken
// back, and the index trees stay whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/memory/MemoryTableData.h"
#include "engine/storage/page/Caches.h"
#include "engine/storage/table/IndexManager.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/storage/memory/MemoryTestSupport.h"

namespace {

// A B-tree index that refuses the operation named "<operation> <index>".
class TFailingIndex : public TZDRBTreeIndex {
public:
  // FailIn refers to the table's string, so a test can set or clear a failure long after the
  // indexes were created.
  TFailingIndex(TZDRBaseIndexManager* Manager, std::string& FailIn) : TZDRBTreeIndex(Manager), FailIn(FailIn) {}
  void InsertRecord(TZDRCursor& c) override {
    // Checking before the base call leaves this index untouched when it refuses; what the table
    // did before reaching it is what has to be taken back. The other two operations follow the
    // same order.
    Check("insert");
    TZDRBTreeIndex::InsertRecord(c);
  }
  void UpdateRecord(TZDRCursor& c) override {
    Check("update");
    TZDRBTreeIndex::UpdateRecord(c);
  }
  void DeleteRecord(TZDRCursor& c) override {
    Check("delete");
    TZDRBTreeIndex::DeleteRecord(c);
  }

private:
  void Check(const std::string& Operation) {
    std::string name;
    // Narrowing each character is enough for the plain ASCII index names used here.
    for (char16_t ch : IndexDef->Name) name += static_cast<char>(ch);
    // The text compared contains a space, as in "insert BY_NAME", so an empty FailIn matches no
    // operation.
    if (FailIn == Operation + " " + name) throw EZDRException(99999, "index refused");
  }
  std::string& FailIn;
};

class TFailingTable : public TZDRMemoryTableData {
public:
  explicit TFailingTable(TZDRDatabaseData* Database) : TZDRMemoryTableData(Database, 1000) {
    // Set in the constructor because CreateTable builds the indexes. The lambda keeps this, so the
    // table must not be moved while the factory is in use.
    IndexFactory = [this](TZDRBaseIndexManager& m) { return std::make_unique<TFailingIndex>(&m, FailIn); };
  }
  std::string FailIn;
};

class MemoryTableRows : public MemoryTest {
protected:
  MemoryTableRows() : Cursor(NewCursor()) {
    Cursor.TableName = u"T";
    // Created directly and then added to the database, because CreateTableData would not produce
    // the failing class.
    Table = new TFailingTable(Database.get());
    Table->SetTableName(u"T");
    Database->AddTableData(Table);
    TZDRFieldDefs fields;
    Fields(fields, false);
    TZDRIndexDefs indexes;
    TZDRIndexDef* d = indexes.Add();
    d->Name = u"BY_ID";
    d->Columns.push_back({u"ID", false, false});
    d = indexes.Add();
    d->Name = u"BY_NAME";
    d->Columns.push_back({u"NAME", true, false});
    Table->CreateTable(&Cursor, &fields, &indexes, nullptr);
    Attach(Cursor, *Table);
  }
  void Fill(Integer ID) {
    // Assigning may move the vector's storage, so the cursor is pointed at the buffer again on
    // each call. CurrentRecordID is left alone, which lets an update fill new values for a record
    // chosen separately.
    Buffer.assign(static_cast<size_t>(Cursor.RecordBufferSize) + 8, 0);
    Cursor.CurrentRecordBuffer = Buffer.data();
    const TZDRFieldDefs& f = *Table->GetFieldDefs();
    // Names sort differently from IDs, for example "n10" before "n2", so the two indexes hold
    // their keys in different orders.
    const std::string name = "n" + std::to_string(ID);
    SetRecordFieldValue(0, f.RecordLayout(), &ID, Buffer.data());
    SetRecordFieldValue(1, f.RecordLayout(), name.c_str(), Buffer.data());
  }
  bool Insert(Integer ID) {
    Fill(ID);
    return Table->InsertRecord(Cursor);
  }
  TZDRBTreeIndex& Index(Integer i) {
    return static_cast<TZDRBTreeIndex&>(
        *Table->IndexManager->GetIndex(Table->GetIndexDefs()->GetIndexDef(i)->ObjectID));
  }
  // The IDs in the order of index i; the tree is checked on the way.
  std::vector<Integer> InIndex(Integer i) {
    Index(i).CheckIntegrity(Session.SessionID);
    std::vector<Integer> ids;
    std::vector<Byte> buf(static_cast<size_t>(Cursor.RecordBufferSize) + 8);
    TZDRNavigationInfo info;
    info.SessionID = Session.SessionID;
    info.IndexID = Table->GetIndexDefs()->GetIndexDef(i)->ObjectID;
    info.Bof = true;
    info.Mode = grmNext;
    info.RecordBuffer = buf.data();
    for (Table->IndexManager->GetIndex(info.IndexID)->GetRecord(Session.SessionID, info); info.Status == 0;
         Table->IndexManager->GetIndex(info.IndexID)->GetRecord(Session.SessionID, info)) {
      ids.push_back(ID(*Table, buf.data()));
      // Cleared so that the next call goes on from the key just found instead of starting at the
      // first one again.
      info.Bof = false;
    }
    return ids;
  }
  // Used for the name index, whose order is not the order of the IDs.
  static std::vector<Integer> Sorted(std::vector<Integer> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  TMemCursor& Cursor;
  TFailingTable* Table = nullptr;
  std::vector<Byte> Buffer;
};

TEST_F(MemoryTableRows, AFailedInsertLeavesNeitherRecordNorKey) {
  std::vector<Integer> kept;
  // Enough records for the trees to split pages on the way, failing inserts
  // among them.
  for (Integer id = 0; id < 1200; ++id) {
    // Fails for IDs 3, 10, 17 and so on: 171 of the 1200 inserts, which leaves 1029 records.
    const bool fails = id % 7 == 3;
    Table->FailIn = fails ? "insert BY_NAME" : "";
    if (fails) {
      RaisedZDRError([&] { Insert(id); }, 99999);
    } else {
      ASSERT_TRUE(Insert(id));
      kept.push_back(id);
    }
  }
  EXPECT_EQ(Table->MemoryRecords()->RecordCount, static_cast<Int64>(kept.size()));
  std::vector<Integer> stored;
  for (const auto& row : Rows(*Table)) stored.push_back(row.second);
  // Only the IDs are compared, not the slots, so the test does not settle which slot follows a
  // failed insert.
  EXPECT_EQ(stored, kept);
  EXPECT_EQ(InIndex(0), kept);
  EXPECT_EQ(Sorted(InIndex(1)), kept);
  // Neither finished nor failed inserts may leave a page marked as modified.
  EXPECT_EQ(Table->Cache()->ModifiedPageCount(), 0);
}

TEST_F(MemoryTableRows, AFailedDeleteGivesTheKeysBack) {
  for (Integer id = 0; id < 600; ++id) ASSERT_TRUE(Insert(id));
  Table->FailIn = "delete BY_NAME";
  // The first, an inner and the last slot. Deleting at either end also moves the store's bounds,
  // so taking the deletion back has more to restore there. Slot and ID are equal because the IDs
  // went into an empty table in order.
  for (Integer slot : {0, 100, 599}) {
    Cursor.CurrentRecordID = {slot, 0};
    Cursor.Bof = Cursor.Eof = false;
    RaisedZDRError([&] { Table->DeleteRecord(Cursor); }, 99999);
  }
  EXPECT_EQ(Table->MemoryRecords()->RecordCount, 600);
  EXPECT_EQ(InIndex(0).size(), 600u);
  EXPECT_EQ(InIndex(1).size(), 600u);
  Table->FailIn.clear();
  Cursor.CurrentRecordID = {100, 0};
  // The same slot as in the second failed attempt: the deletion works only if the record and its
  // keys were put back properly.
  ASSERT_TRUE(Table->DeleteRecord(Cursor));
  EXPECT_EQ(InIndex(0).size(), 599u);
}

TEST_F(MemoryTableRows, AFailedUpdateGivesTheOldKeysBack) {
  for (Integer id = 0; id < 600; ++id) ASSERT_TRUE(Insert(id));
  Table->FailIn = "update BY_NAME";
  // Gives the record a new ID and a new name, so the keys of both indexes change, while only
  // BY_NAME refuses.
  Fill(5000);
  Cursor.CurrentRecordID = {42, 0};
  Cursor.Bof = Cursor.Eof = false;
  RaisedZDRError([&] { Table->UpdateRecord(Cursor); }, 99999);
  EXPECT_EQ(ID(*Table, Table->MemoryRecords()->RecordAt(42)), 42);
  const std::vector<Integer> byID = InIndex(0);
  ASSERT_EQ(byID.size(), 600u);
  // An ID key of 5000 left over from the failed update would sort last, behind 599.
  EXPECT_EQ(byID.back(), 599);
  EXPECT_EQ(Sorted(InIndex(1)), Sorted(byID));
  Table->FailIn.clear();
  // The buffer is filled again so that the second attempt starts from the same new values whatever
  // the failed one did to it.
  Fill(5000);
  ASSERT_TRUE(Table->UpdateRecord(Cursor));
  EXPECT_EQ(InIndex(0).back(), 5000);
}

}  // namespace

namespace {

class MemoryTableBLOBRows : public MemoryTest {};

TEST_F(MemoryTableBLOBRows, RowChangesKeepOneBlockPerValue) {
  const Integer before = BLOBValueBlockCount();
  TZDRMemoryTableData& t = NewTable(u"T", true, true);
  TMemCursor& c = *Cursors.front();
  std::vector<Byte> buffer(static_cast<size_t>(c.RecordBufferSize) + 8, 0);
  c.CurrentRecordBuffer = buffer.data();
  // Writes a value for field 2 of the cursor's current buffer. The stored record gets it only with
  // the following insert or update.
  auto write = [&](const std::string& text) {
    std::unique_ptr<TZDRLocalBLOBStream> s = t.GetBLOBStream(c, 0, 0, 2);
    s->WriteBuffer(text.data(), static_cast<Int64>(text.size()));
    s->Modified = true;
    t.WriteBLOB(c, 2, *s);
  };
  auto read = [&] {
    std::unique_ptr<TZDRLocalBLOBStream> s = t.GetBLOBStream(c, 0, 1, 2);
    std::string text(static_cast<size_t>(s->Size()), '\0');
    s->ReadBuffer(text.data(), s->Size());
    return text;
  };
  // The fields start as null, so one that is not set afterwards holds no value.
  for (Integer i = 0; i < t.GetFieldDefs()->Count(); ++i) SetRecordFieldNull(i, true, buffer.data());
  Integer id = 7;
  SetRecordFieldValue(0, t.GetFieldDefs()->RecordLayout(), &id, buffer.data());
  write("first value");
  ASSERT_TRUE(t.InsertRecord(c));
  EXPECT_EQ(BLOBValueBlockCount(), before + 1);
  EXPECT_EQ(Data(t, 0), "first value");

  // An update with a new value frees the old one; reading goes through the
  // table as a cursor does.
  c.SetToBegin();
  ASSERT_EQ(t.GetRecord(c, grmNext), 0);
  EXPECT_EQ(read(), "first value");
  write("second");
  ASSERT_TRUE(t.UpdateRecord(c));
  // The count stays the same although a new value was stored, because the replaced one was
  // released.
  EXPECT_EQ(BLOBValueBlockCount(), before + 1);
  EXPECT_EQ(Data(t, 0), "second");

  // An update that leaves the value keeps its block.
  ASSERT_EQ(t.GetRecord(c, grmCurrent), 0);
  id = 8;
  SetRecordFieldValue(0, t.GetFieldDefs()->RecordLayout(), &id, buffer.data());
  ASSERT_TRUE(t.UpdateRecord(c));
  EXPECT_EQ(BLOBValueBlockCount(), before + 1);
  EXPECT_EQ(Data(t, 0), "second");

  ASSERT_EQ(t.GetRecord(c, grmCurrent), 0);
  ASSERT_TRUE(t.DeleteRecord(c));
  EXPECT_EQ(BLOBValueBlockCount(), before);
  EXPECT_EQ(t.MemoryRecords()->RecordCount, 0);
  // The cursor belongs to the fixture and outlives the local buffer, so it must not keep a pointer
  // to it.
  c.CurrentRecordBuffer = nullptr;
}

}  // namespace
