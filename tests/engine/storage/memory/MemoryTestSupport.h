// A memory database of a test with sessions and cursors on it, tables of
// (ID INTEGER, NAME CHAR(8)[, DATA BLOB]) and their records and BLOB values
// put in through the record manager and the value blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/memory/MemoryDatabaseData.h"
#include "engine/storage/memory/MemoryRecordManager.h"
#include "engine/storage/memory/MemoryTableData.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "tests/engine/sessions/SessionDoubles.h"
#include "tests/engine/storage/table/TestSession.h"

// A cursor that saves and loads tables as the session layer's cursor does.
class TMemCursor : public TStubCursor {
public:
  explicit TMemCursor(TZDRStorageSession* S) {
    Session = S;
    InMemory = true;
  }
  ~TMemCursor() override { CurrentRecordBuffer = nullptr; }

  void SaveTableToStream(TStream& Stream, bool IgnoreOpen, Byte Algorithm, Byte Level, Integer Value,
                         bool) override {
    TZDRTableData* t = Session->DatabaseData->FindTableDataByName(TableName);
    if (t == nullptr) throw EZDRException(10154, "Table not found");
    t->SaveToStream(Stream, Algorithm, Level, Value, IgnoreOpen);
  }
  void LoadTableFromStream(TStream& Stream) override {
    KeepTable = true;
    TZDRDatabaseData& db = *Session->DatabaseData;
    if (TZDRTableData* old = db.FindTableDataByName(TableName)) {
      old->DeleteTable(Session, true, false);
      delete old;
    }
    TZDRTableData* t = db.GetTableData(*this);
    try {
      t->LoadFromStream(this, Stream);
    } catch (...) {
      ++FailedLoads;
      delete t;
      throw;
    }
    TableName = t->TableName();
  }
  void CloseTable() override { ++Closes; }

  int FailedLoads = 0;
  int Closes = 0;
};

class MemoryTest : public ::testing::Test {
protected:
  MemoryTest() {
    RegisterBTreeIndexFactory();
    Database = std::make_unique<TZDRMemoryDatabaseData>();
    Database->DatabaseName = "MEMORY";
    Connect(Session);
  }
  // The tables go first: they close the cursors still on them.
  ~MemoryTest() override {
    Disconnect(Session);
    Database.reset();
    Cursors.clear();
    ResetEngineEncryptionUsedForTesting();
  }
  void Connect(TStorageTestSession& S) {
    Database->ConnectSession(S);
    S.DatabaseData = Database.get();
  }
  void Disconnect(TStorageTestSession& S) {
    if (S.DatabaseData == nullptr) return;
    Database->DisconnectSession(S);
    S.DatabaseData = nullptr;
  }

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
  TMemCursor& NewCursor(TZDRStorageSession* S = nullptr) {
    Cursors.push_back(std::make_unique<TMemCursor>(S != nullptr ? S : &Session));
    return *Cursors.back();
  }
  // A new table of the database with a cursor of the session that stays
  // attached.
  TZDRMemoryTableData& NewTable(const WideString& Name, bool Indexed = false, bool WithBLOB = false) {
    TMemCursor& c = NewCursor();
    c.TableName = Name;
    auto* t = static_cast<TZDRMemoryTableData*>(Database->CreateTableData(c));
    TZDRFieldDefs fields;
    Fields(fields, WithBLOB);
    TZDRIndexDefs indexes;
    if (Indexed) {
      TZDRIndexDef* d = indexes.Add();
      d->Name = u"BY_ID";
      d->Columns.push_back({u"ID", false, false});
    }
    t->CreateTable(&c, &fields, &indexes, nullptr);
    Attach(c, *t);
    return *t;
  }
  static void Attach(TMemCursor& c, TZDRMemoryTableData& t) {
    c.TableName = t.TableName();
    t.InitCursorLayout(c);
    t.AttachCursor(&c);
    c.TableData = &t;
    c.Attached = true;
  }
  static void Detach(TMemCursor& c) {
    c.TableData->DetachCursor(&c);
    c.TableData = nullptr;
    c.Attached = false;
  }
  // A record of the table, all fields null but ID (and DATA when given).
  static std::vector<Byte> Record(TZDRMemoryTableData& t, Integer ID, const std::string* Data = nullptr) {
    const TZDRFieldDefs& f = *t.GetFieldDefs();
    std::vector<Byte> r(static_cast<size_t>(t.GetRecordSize()), 0);
    for (Integer i = 0; i < f.Count(); ++i) SetRecordFieldNull(i, true, r.data());
    SetRecordFieldValue(0, f.RecordLayout(), &ID, r.data());
    if (Data != nullptr) {
      // The value block of a BLOB stored as it is (no compression): block
      // count 1, the bytes after the header.
      void* block = ZDRMemoryManager()->GetMem(BLOBValueHeaderSize + static_cast<Int64>(Data->size()));
      WriteBLOBValueHeader(block, {1, static_cast<Int64>(Data->size())});
      std::memcpy(static_cast<Byte*>(block) + BLOBValueHeaderSize, Data->data(), Data->size());
      Byte* slot = r.data() + f.GetFieldDef(2)->BufferOffset;
      WriteBLOBSlotHandle(slot, AddBLOBValueBlock(block));
      WriteBLOBSlotMarker(slot, BLOBSlotShared);
      SetRecordFieldNull(2, false, r.data());
    }
    return r;
  }
  static TZDRRecordID Insert(TZDRMemoryTableData& t, Integer ID, const std::string* Data = nullptr) {
    TZDRRecordID id;
    EXPECT_TRUE(t.MemoryRecords()->InsertRecord(Record(t, ID, Data).data(), id));
    return id;
  }
  static Integer ID(TZDRMemoryTableData& t, const Byte* Record) {
    Integer v = -1;
    GetRecordFieldValue(0, t.GetFieldDefs()->RecordLayout(), &v, Record);
    return v;
  }
  // The BLOB bytes of the record in Slot ("<null>" for a null value).
  static std::string Data(TZDRMemoryTableData& t, Integer Slot) {
    const Byte* r = t.MemoryRecords()->RecordAt(Slot);
    if (IsRecordFieldNull(2, r)) return "<null>";
    const auto* block =
        static_cast<const Byte*>(FindBLOBValueBlock(ReadBLOBSlotHandle(r + t.GetFieldDefs()->GetFieldDef(2)->BufferOffset)));
    if (block == nullptr) return "<no block>";
    const Int64 n = ReadBLOBValueHeader(block).UncompressedSize;
    return std::string(reinterpret_cast<const char*>(block) + BLOBValueHeaderSize, static_cast<size_t>(n));
  }
  // Slot and ID of every record in physical order.
  static std::vector<std::pair<Integer, Integer>> Rows(TZDRMemoryTableData& t) {
    std::vector<std::pair<Integer, Integer>> rows;
    auto& m = *t.MemoryRecords();
    for (Integer s = 0; s < m.Capacity(); ++s)
      if (const Byte* r = m.RecordAt(s)) rows.push_back({s, ID(t, r)});
    return rows;
  }
  // Lock requests of the table give up at once instead of waiting.
  static void NoLockWaits(TZDRMemoryTableData& t) {
    auto clock = std::make_shared<Cardinal>(0);
    t.LockManager->TickCount = [clock] { return *clock += 100; };
    t.LockManager->SleepFor = [](Cardinal) {};
  }

  TZDRMemoryManagerReference Reference;
  TStorageTestSession Session;
  std::unique_ptr<TZDRMemoryDatabaseData> Database;
  std::vector<std::unique_ptr<TMemCursor>> Cursors;
};
