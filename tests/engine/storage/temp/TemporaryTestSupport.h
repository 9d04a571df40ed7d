// The temporary database of a test with a session and cursors on it, and
// records of a table of (ID INTEGER, NAME CHAR(8)), optionally with a BLOB.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/temp/TemporaryDatabaseData.h"
#include "engine/storage/temp/TemporaryRecordManager.h"
#include "engine/storage/temp/TemporaryTableData.h"
#include "tests/engine/sessions/SessionDoubles.h"
#include "tests/engine/storage/table/TestSession.h"

// A cursor that keeps its current record in its own Buffer. NewRecord, SetID and ID use TableData,
// so the cursor must first be attached to a table.
class TTempCursor : public TStubCursor {
public:
  explicit TTempCursor(TZDRStorageSession* S) {
    Session = S;
    Temporary = true;
  }
  // Buffer is destroyed before the base destructor runs, so the pointer into it is cleared first.
  ~TTempCursor() override { CurrentRecordBuffer = nullptr; }
  // A record buffer of the table's size, every field null.
  void NewRecord() {
    Buffer.assign(static_cast<size_t>(RecordBufferSize) + 8, 0);
    // Taken anew for each record, because assign may move the memory.
    CurrentRecordBuffer = Buffer.data();
    for (Integer i = 0; i < TableData->GetFieldDefs()->Count(); ++i) SetRecordFieldNull(i, true, Buffer.data());
  }
  void SetID(Integer ID) {
    SetRecordFieldValue(0, TableData->GetFieldDefs()->RecordLayout(), &ID, CurrentRecordBuffer);
  }
  Integer ID(const void* Record) const {
    // Stays -1 if the read stores no value, which keeps a missing ID apart from ID 0.
    Integer v = -1;
    GetRecordFieldValue(0, TableData->GetFieldDefs()->RecordLayout(), &v, Record);
    return v;
  }

  std::vector<Byte> Buffer;
};

class TemporaryTest : public ::testing::Test {
protected:
  TemporaryTest() {
    // Comes before any table is made, as indexed tables need the factory.
    RegisterBTreeIndexFactory();
    Database = std::make_unique<TZDRTemporaryDatabaseData>();
    Database->ConnectSession(Session);
  }
  ~TemporaryTest() override {
    // Cursors point to the session and to tables of the database, so they go first. The session is
    // disconnected while the database still exists, and the encryption flag is reset for the next
    // test.
    Cursors.clear();
    Database->DisconnectSession(Session);
    Database.reset();
    ResetEngineEncryptionUsedForTesting();
  }

  // The order fixes the field numbers the tests use: 0 is ID, 1 is NAME and 2 is DATA.
  static void Fields(TZDRFieldDefs& Defs, bool WithBLOB) {
    TZDRFieldDef* f = Defs.Add();
    f->Name = u"ID";
    f->SetType(aftInteger, 0);
    f = Defs.Add();
    f->Name = u"NAME";
    f->SetType(aftChar, 8);
    if (WithBLOB) {
      f = Defs.Add();
      f->Name = u"DATA";
      f->SetType(aftBLOB, 0);
    }
  }

  // A new table of the database, made through a new cursor that stays
  // attached; with Indexed an index on ID.
  TZDRTemporaryTableData& NewTable(bool Indexed = false, bool WithBLOB = false) {
    TTempCursor& c = NewCursor();
    auto* table = static_cast<TZDRTemporaryTableData*>(Database->CreateTableData(c));
    TZDRFieldDefs fields;
    Fields(fields, WithBLOB);
    TZDRIndexDefs indexes;
    if (Indexed) {
      TZDRIndexDef* d = indexes.Add();
      d->Name = u"BY_ID";
      d->Columns.push_back({u"ID", false, false});
    }
    TZDRConstraintDefs constraints;
    table->CreateTable(&c, &fields, &indexes, &constraints);
    // The layout comes from the fields, so the cursor is attached only after CreateTable.
    Attach(c, *table);
    return *table;
  }
  TTempCursor& NewCursor() {
    // Cursors are held by pointer, so references to them stay valid when the vector grows.
    Cursors.push_back(std::make_unique<TTempCursor>(&Session));
    return *Cursors.back();
  }
  static void Attach(TTempCursor& c, TZDRTemporaryTableData& Table) {
    c.TableName = Table.TableName();
    Table.InitCursorLayout(c);
    Table.AttachCursor(&c);
    c.TableData = &Table;
    c.Attached = true;
  }
  TTempCursor& CursorOf(TZDRTemporaryTableData& Table) {
    // With several cursors on a table, the one made first is returned.
    for (auto& c : Cursors)
      if (c->TableData == &Table) return *c;
    ADD_FAILURE() << "no cursor on the table";
    return *Cursors.front();
  }
  // To is exclusive: 0 and 3 insert the IDs 0, 1 and 2.
  void Insert(TZDRTemporaryTableData& Table, Integer From, Integer To) {
    TTempCursor& c = CursorOf(Table);
    for (Integer id = From; id < To; ++id) {
      c.NewRecord();
      c.SetID(id);
      ASSERT_TRUE(Table.InsertRecord(c)) << id;
    }
  }
  // The IDs in physical order.
  std::vector<Integer> IDs(TZDRTemporaryTableData& Table) {
    std::vector<Integer> ids;
    // Uses a buffer of its own, so the cursor's current record is left alone.
    std::vector<Byte> buf(static_cast<size_t>(Table.GetRecordSize()));
    auto& records = *Table.TemporaryRecords();
    for (Int64 n = 0; n < records.RecordCount; ++n) {
      EXPECT_TRUE(records.ReadRecordAt(buf.data(), n));
      ids.push_back(CursorOf(Table).ID(buf.data()));
    }
    return ids;
  }

  // Declared first and so destroyed last, after the session, database and cursors.
  TZDRMemoryManagerReference Reference;
  TStorageTestSession Session;
  std::unique_ptr<TZDRTemporaryDatabaseData> Database;
  std::vector<std::unique_ptr<TTempCursor>> Cursors;
};
