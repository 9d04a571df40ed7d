// A database file with disk tables for the disk table data tests: the disk
// database data with its file open for one or two sessions, cursors that
// open tables by name the way the session layer's cursor does, and rows of
// integer, text and BLOB fields.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/storage/table/LocalBLOBStream.h"
#include "engine/storage/table/Transaction.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/btree/BTreeIndex.h"
#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/DiskTableData.h"
#include "engine/storage/disk/TableDirectory.h"
#include "engine/storage/records/RecordBuffers.h"
#include "engine/storage/table/BLOBValueBlocks.h"
#include "tests/engine/sessions/SessionDoubles.h"
#include "tests/engine/storage/disk/DiskTestSupport.h"
#include "tests/engine/storage/table/TestSession.h"

namespace disktable_test {

// A cursor of the tests: Open asks the database data for the table data of
// its table name and attaches to it, then takes the table's fields and a
// record buffer; Close detaches.
class TDiskTestCursor : public TStubCursor {
public:
  TDiskTestCursor(TStorageTestSession& S, const WideString& Table, bool ExclusiveUse = false) {
    Session = &S;
    TableName = Table;
    Exclusive = ExclusiveUse;
  }
  ~TDiskTestCursor() override {
    try {
      Close();
    } catch (...) {
    }
  }

  TZDRDiskTableData& Open(TZDRDiskDatabaseData& Db) {
    auto* table = static_cast<TZDRDiskTableData*>(Db.GetTableData(*this));
    table->AttachCursor(this);
    TableData = table;
    Attached = true;
    FieldDefs = std::make_unique<TZDRFieldDefs>();
    FieldDefs->Assign(*table->GetFieldDefs());
    ComputeRecordSizes();
    CurrentRecordBuffer = AllocRecordBuffer();
    InitRecordBuffer(CurrentRecordBuffer, false);
    return *table;
  }
  void Close() {
    if (!Attached) return;
    Attached = false;
    if (CurrentRecordBuffer != nullptr) FreeRecordBuffer(CurrentRecordBuffer);
    TableData->DetachCursor(this);
  }
  TZDRDiskTableData& Table() const { return *static_cast<TZDRDiskTableData*>(TableData); }
};

struct TFieldSpec {
  const char16_t* Name;
  Byte Type;
  Integer Size = 0;
};

inline void AddFields(TZDRFieldDefs& Defs, std::initializer_list<TFieldSpec> Specs) {
  for (const TFieldSpec& s : Specs) {
    TZDRFieldDef* f = Defs.Add();
    f->Name = s.Name;
    f->SetType(s.Type, s.Size);
  }
}

inline TZDRIndexDef* AddIndex(TZDRIndexDefs& Defs, const char16_t* Name, std::initializer_list<const char16_t*> Columns,
                              bool Unique = false) {
  TZDRIndexDef* d = Defs.Add();
  d->Name = Name;
  for (const char16_t* c : Columns) d->Columns.push_back({c, false, false});
  d->Unique = Unique;
  return d;
}

// The options of the tests' sessions on the database file at Path: a few
// session slots, short lock waits.
inline void PrepareTestSession(TZDRBaseSession& S, const AnsiString& Path, bool ExclusiveFile = false) {
  S.DatabaseFileName = Path;
  S.Exclusive = ExclusiveFile;
  S.MaxSessionCount = 8;
  S.PageSize = 4096;
  S.ExtentPageCount = 8;
  S.RandomSearchRetryCount = 10;
  S.LockRetryCount = 1;
  S.LockDelay = 1;
}

// One connection of a process to the file: its own database data and a
// session, connected; an open transaction is rolled back and the session
// disconnected when it goes.
class TDiskConnection {
public:
  explicit TDiskConnection(const AnsiString& Path, bool ReadOnly = false) {
    PrepareTestSession(S, Path);
    S.ReadOnly = ReadOnly;
    Db.ConnectSession(S);
  }
  ~TDiskConnection() {
    try {
      if (S.Transaction) S.Transaction->Rollback();
      S.Transaction.reset();
      Db.DisconnectSession(S);
    } catch (...) {
    }
  }
  TDiskConnection(const TDiskConnection&) = delete;
  TDiskConnection& operator=(const TDiskConnection&) = delete;

  TZDRDiskDatabaseData Db;
  TStorageTestSession S;
};

class DiskTableDataTest : public DiskTest {
protected:
  void SetUp() override {
    DiskTest::SetUp();
    RegisterBTreeIndexFactory();
    Create();
    Db = std::make_unique<TZDRDiskDatabaseData>();
    Connect(*Db, S1);
  }
  void TearDown() override {
    CloseAll();
    DiskTest::TearDown();
  }

  void Prepare(TZDRBaseSession& S, bool ExclusiveFile = false) { PrepareTestSession(S, Path(), ExclusiveFile); }
  void Create() {
    TStorageTestSession S;
    Prepare(S);
    TZDRDiskDatabaseData D;
    D.CreateDatabase(S);
  }
  void Connect(TZDRDiskDatabaseData& D, TStorageTestSession& S, bool ExclusiveFile = false) {
    Prepare(S, ExclusiveFile);
    D.ConnectSession(S);
  }
  // Cursors first, then the sessions; the last disconnect closes the file.
  void CloseAll() {
    Cursors.clear();
    for (auto* d : {Db.get(), Other.get()}) {
      if (d == nullptr) continue;
      std::vector<TZDRBaseSession*> sessions = d->GetSessions();
      for (TZDRBaseSession* s : sessions) d->DisconnectSession(*s);
    }
    Other.reset();
    Db.reset();
  }

  TZDRDiskPageManager& Disk() const { return *Db->GetDiskPageManager(); }
  Integer UsedPages() const { return Disk().GetTotalPageCount() - Disk().GetFreePageCount(); }
  TZDRTableListFile& Directory() const { return *Db->GetTableList(); }
  bool InDirectory(const WideString& Name) {
    Directory().Refresh();
    return Directory().IndexOfTable(NameHash(Name, true), Name) >= 0;
  }
  TZDRTableListEntry EntryOf(const WideString& Name) {
    Directory().Refresh();
    TZDRTableListEntry e;
    EXPECT_TRUE(Directory().FindTable(NameHash(Name, true), Name, e)) << "no entry";
    return e;
  }
  TZDRTableChangeStamp StoredStamp(const WideString& Name) {
    TZDRTableChangeStamp stamp;
    Db->GetTableChangeStamp(Name, stamp);
    return stamp;
  }

  // The standard table: ID integer, NAME varchar(20), DATA blob, with a
  // unique index on ID.
  void CreatePeople(TZDRDiskDatabaseData& D, TStorageTestSession& S, const WideString& Name = u"PEOPLE",
                    bool WithIndex = true) {
    TZDRFieldDefs fields;
    AddFields(fields, {{u"ID", aftInteger}, {u"NAME", aftVarchar, 20}, {u"DATA", aftBLOB}});
    TZDRIndexDefs indexes;
    if (WithIndex) AddIndex(indexes, u"IX_ID", {u"ID"}, true);
    TZDRConstraintDefs constraints;
    TDiskTestCursor creator(S, Name);
    D.GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  }

  // PARENT: ID integer with the primary key PARENT_PK, NAME varchar(20);
  // what the foreign-key tests refer to.
  void CreateParent() {
    TZDRFieldDefs fields;
    AddFields(fields, {{u"ID", aftInteger}, {u"NAME", aftVarchar, 20}});
    TZDRIndexDefs indexes;
    TZDRIndexDef& primary = *AddIndex(indexes, u"PARENT_PK", {u"ID"}, true);
    primary.Primary = true;
    TZDRConstraintDefs constraints;
    MakeKeyConstraint(primary, constraints);
    TDiskTestCursor creator(S1, u"PARENT");
    Db->GetTableData(creator)->CreateTable(&creator, &fields, &indexes, &constraints);
  }

  // CHILD: ID and PID integers, no index or constraint; PID is what a
  // foreign key to PARENT takes.
  void CreateChild() {
    TZDRFieldDefs fields;
    AddFields(fields, {{u"ID", aftInteger}, {u"PID", aftInteger}});
    TZDRIndexDefs none;
    TZDRConstraintDefs noConstraints;
    TDiskTestCursor creator(S1, u"CHILD");
    Db->GetTableData(creator)->CreateTable(&creator, &fields, &none, &noConstraints);
  }

  TDiskTestCursor& OpenCursor(TStorageTestSession& S, const WideString& Table = u"PEOPLE", bool ExclusiveUse = false,
                              TZDRDiskDatabaseData* D = nullptr) {
    Cursors.push_back(std::make_unique<TDiskTestCursor>(S, Table, ExclusiveUse));
    Cursors.back()->Open(D != nullptr ? *D : *Db);
    return *Cursors.back();
  }
  // The standard table, open in this process for S1 and in another (Other)
  // for S2: this process's cursor first.
  std::pair<TDiskTestCursor*, TDiskTestCursor*> PeopleInTwoProcesses() {
    CreatePeople(*Db, S1);
    Other = std::make_unique<TZDRDiskDatabaseData>();
    Connect(*Other, S2);
    TDiskTestCursor& mine = OpenCursor(S1);
    return {&mine, &OpenCursor(S2, u"PEOPLE", false, Other.get())};
  }

public:
  // Field access in the cursor's record buffer.
  static void PutInt(TZDRCursor& C, Integer FieldNo, Integer Value) {
    std::memcpy(C.CurrentRecordBuffer + C.FieldDefs->GetFieldDef(FieldNo)->BufferOffset, &Value, 4);
    SetRecordFieldNull(FieldNo, false, C.CurrentRecordBuffer);
  }
  static Integer GetInt(const TZDRCursor& C, Integer FieldNo) {
    Integer v = 0;
    std::memcpy(&v, C.CurrentRecordBuffer + C.FieldDefs->GetFieldDef(FieldNo)->BufferOffset, 4);
    return v;
  }
  // The record id of every row of a table by its ID (field 0), from a full
  // scan in physical order.
  static std::map<Integer, TZDRRecordID> RecordIDsByID(TDiskTestCursor& C) {
    std::map<Integer, TZDRRecordID> ids;
    C.IndexID = -1;
    C.Bof = true;
    C.Eof = false;
    for (Byte s = C.Table().GetRecord(C, grmNext); s == 0; s = C.Table().GetRecord(C, grmNext))
      ids[GetInt(C, 0)] = C.CurrentRecordID;
    return ids;
  }
  static void PutText(TZDRCursor& C, Integer FieldNo, const std::string& Text) {
    Byte* at = C.CurrentRecordBuffer + C.FieldDefs->GetFieldDef(FieldNo)->BufferOffset;
    std::memcpy(at, Text.c_str(), Text.size() + 1);
    SetRecordFieldNull(FieldNo, false, C.CurrentRecordBuffer);
  }
  static std::string GetText(const TZDRCursor& C, Integer FieldNo) {
    return reinterpret_cast<const char*>(C.CurrentRecordBuffer + C.FieldDefs->GetFieldDef(FieldNo)->BufferOffset);
  }
  // A BLOB value written through the table's stream, as a user sets it.
  static void PutBLOB(TDiskTestCursor& C, Integer FieldNo, const std::string& Bytes) {
    std::unique_ptr<TZDRLocalBLOBStream> stream = C.Table().GetBLOBStream(C, 0, 0, FieldNo);
    stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    stream->Modified = true;
    C.Table().WriteBLOB(C, FieldNo, *stream);
  }
  static std::string ReadBLOB(TDiskTestCursor& C, Integer FieldNo) {
    std::unique_ptr<TZDRLocalBLOBStream> stream = C.Table().GetBLOBStream(C, 0, 1, FieldNo);
    std::string bytes(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return bytes;
  }

  // The same value read as a scan's test reads it, where it lies when it
  // lies whole somewhere (TZDRBLOBPlainTarget::UseInPlace).
  static std::string ReadBLOBInPlace(TDiskTestCursor& C, Integer FieldNo) {
    struct TTarget final : TZDRBLOBPlainTarget {
      std::string Bytes;
      Byte* Room(Int64 Size) override {
        Bytes.assign(static_cast<size_t>(Size), '\0');
        return reinterpret_cast<Byte*>(Bytes.data());
      }
      bool UseInPlace(const Byte* Data, Int64 Size) override {
        Bytes.assign(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size));
        return true;
      }
    } target;
    C.Table().ReadBLOBValue(C, 0, FieldNo, target);
    return target.Bytes;
  }

protected:
  TZDRRecordID InsertRow(TDiskTestCursor& C, Integer ID, const std::string& Name = "",
                         const std::optional<std::string>& Data = std::nullopt) {
    C.InitRecordBuffer(C.CurrentRecordBuffer, false);
    PutInt(C, 0, ID);
    if (!Name.empty()) PutText(C, 1, Name);
    if (Data) PutBLOB(C, 2, *Data);
    EXPECT_TRUE(C.Table().InsertRecord(C));
    return C.CurrentRecordID;
  }
  // The IDs of every row in physical order, as the cursor's session reads
  // them.
  std::vector<Integer> IDs(TDiskTestCursor& C) {
    std::vector<Integer> ids;
    C.Bof = true;
    C.Eof = false;
    for (Byte status = C.Table().GetRecord(C, grmNext); status == 0; status = C.Table().GetRecord(C, grmNext)) {
      C.Bof = false;
      ids.push_back(GetInt(C, 0));
    }
    return ids;
  }

  std::unique_ptr<TZDRDiskDatabaseData> Db;
  std::unique_ptr<TZDRDiskDatabaseData> Other;
  TStorageTestSession S1;
  TStorageTestSession S2;
  std::vector<std::unique_ptr<TDiskTestCursor>> Cursors;
};

}  // namespace disktable_test
