// Small stand-ins for what the table managers reach: a session, a cursor, a
// table data with a record manager over a map, and an index that logs what
// it is asked.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/storage/table/Cursor.h"
#include "engine/schema/MetaDefs.h"
#include "engine/storage/page/PageArray.h"
#include "engine/storage/table/IndexManager.h"
#include "engine/storage/table/RecordManager.h"
#include "engine/storage/table/TableManagerOwner.h"
#include "tests/engine/sessions/SessionDoubles.h"

namespace managers_test {

// A session that is connected and accepts its password, so that code which checks either goes on
// to the part under test.
class TTestSession : public TStubSession {
public:
  bool IsConnected() override { return true; }
  Double GetFormatVersion() override { return 5.5; }
  bool CheckPassword() override { return true; }
};

class TTestCursor : public TStubCursor {
public:
  bool IsInMemoryTable() override { return true; }

  Integer SessionNo = 1;
};

// Records by page number, each a copy of RecordSize bytes.
class TTestRecordManager : public TZDRBaseRecordManager {
public:
  // NextPage is kept, so a record inserted after the table was emptied gets a page number that no
  // earlier record had.
  void Empty(Integer) override { Rows.clear(); }
  bool InsertRecord(const void* Buffer, TZDRRecordID& ID, Integer) override {
    // Each record gets a page of its own, starting at 1. Only the page number is set; the rest of
    // ID stays as the caller passed it.
    ID.PageNo = NextPage++;
    // RecordSize has to be set before the first insert, because it decides how many bytes of
    // Buffer are copied and how many GetRecord later writes back.
    Rows[ID.PageNo].assign(static_cast<const Byte*>(Buffer), static_cast<const Byte*>(Buffer) + RecordSize);
    return true;
  }
  bool RecordExists(const TZDRRecordID& ID, Integer) override { return Rows.count(ID.PageNo) != 0; }
  // Looks at the record ID alone and ignores Bof, Eof and the mode. A missing record gives status
  // 3 and leaves the caller's buffer as it was.
  void GetRecord(TZDRNavigationInfo& Info) override {
    // Counted before the look-up, so a read that finds nothing counts too.
    ++Reads;
    auto It = Rows.find(Info.RecordID.PageNo);
    if (It == Rows.end()) {
      Info.Status = 3;
      return;
    }
    std::memcpy(Info.RecordBuffer, It->second.data(), It->second.size());
    Info.Status = 0;
  }
  Int64 GetRecNo(const TZDRRecordID&, Integer) override { return 0; }

  std::map<Integer, std::vector<Byte>> Rows;
  Integer NextPage = 1;
  int Reads = 0;
};

// The table the managers serve: its definitions, records and answers.
class TTestTable : public TZDRTableManagerOwner {
public:
  const WideString& GetTableName() const override { return Name; }
  Integer NewObjectID() override { return ++LastID; }
  TZDRPageManager* GetPageManager() override { return nullptr; }
  // Logs the request, then hands out consecutive page numbers. On a fresh table a request for 3
  // pages gets 50, 51 and 52, and the next one starts at 53.
  void AllocPages(TZDRPageArray& PageNos, Integer Count, bool, Integer SessionID, Integer StateType, Integer,
                  bool) override {
    Allocations.push_back({Count, SessionID, StateType});
    for (Integer i = 0; i < Count; ++i) PageNos.Add(NextPage++, false);
  }
  void GetChangeStamp(TZDRTableChangeStamp& Stamp) override { Stamp = {}; }
  TZDRBaseRecordManager* GetRecordManager() override { return &Records; }
  TZDRFieldDefs* GetFieldDefs() override { return &Fields; }
  TZDRIndexDefs* GetIndexDefs() override { return Indexes; }
  Integer CursorSessionID(const TZDRCursor& Cursor) const override {
    // The cast is not checked at run time, so a cursor passed to this table has to be a
    // TTestCursor.
    return static_cast<const TTestCursor&>(Cursor).SessionNo;
  }
  // Compares no keys: the answer is the flag the test set. What was asked is logged, so that a
  // test can check which indexes were consulted and whether for an insert.
  bool IsDuplicateKey(Integer, Integer IndexID, const TZDRRecordID&, bool Inserting, const void*,
                      const void*) override {
    DuplicateAsks.push_back({IndexID, Inserting});
    return Duplicate;
  }
  bool IsForeignKeyViolated(TZDRCursor&, TZDRConstraintDefForeignKey& Key) override {
    ForeignKeyAsks.push_back(Key.Name);
    return ForeignKeyViolated;
  }

  struct TAllocation {
    Integer Count, SessionID, StateType;
  };
  WideString Name = u"T";
  // NewObjectID counts up before it returns, so the first id given out is 101.
  Integer LastID = 100;
  Integer NextPage = 50;
  std::vector<TAllocation> Allocations;
  TTestRecordManager Records;
  TZDRFieldDefs Fields;
  TZDRIndexDefs* Indexes = nullptr;
  bool Duplicate = false;
  bool ForeignKeyViolated = false;
  std::vector<std::pair<Integer, bool>> DuplicateAsks;
  std::vector<WideString> ForeignKeyAsks;
};

// An index that writes "<operation> <index name>" into a shared log for each
// call, and raises in the operation named in FailIn.
class TTestIndex : public TZDRIndex {
public:
  // What the test and its index objects share. The indexes hold it by reference, so it has to
  // outlive them, and Destroyed can still be read after the last index is gone.
  struct TScript {
    std::vector<std::string> Log;
    std::string FailIn;   // "<operation> <index name>"
    int Created = 0;      // index objects made
    int Destroyed = 0;
    Integer RootOnInsert = 77;  // root an index without pages takes
  };

  TTestIndex(TZDRBaseIndexManager* Manager, TScript& Script) : TZDRIndex(Manager), S(Script) { ++S.Created; }
  ~TTestIndex() override { ++S.Destroyed; }

  void ClearKeyPaths(Integer SessionID) override { Note("ClearKeyPaths" + std::to_string(SessionID)); }
  // The base call comes first because the lines after it use IndexDef. If Note raises, neither
  // definition has received root page 900 yet, so a failed creation leaves both roots as they
  // were.
  void CreateIndex(TZDRCursor& Cursor, TZDRIndexDef& Def) override {
    TZDRIndex::CreateIndex(Cursor, Def);
    Note("CreateIndex");
    Def.RootPageNo() = IndexDef->RootPageNo() = 900;
  }
  void CreateEmptyIndex(Integer SessionID, Integer Root, TZDRIndexDef& Def) override {
    TZDRIndex::CreateEmptyIndex(SessionID, Root, Def);
    // The root is part of the operation's name: an index A made on page 12 is logged as
    // "CreateEmptyIndex12 A", and FailIn has to spell it the same way.
    Note("CreateEmptyIndex" + std::to_string(Root));
    Def.RootPageNo() = IndexDef->RootPageNo() = Root;
  }
  void DropIndex(Integer, bool EmptyOnly) override { Note(EmptyOnly ? "Empty" : "Drop"); }
  void Open(const TZDRIndexDef& Def) override {
    TZDRIndex::Open(Def);
    Note("Open");
  }
  void GetRecord(Integer, TZDRNavigationInfo&) override { Note("GetRecord"); }
  TZDRKeyPath* CreateKeyPath() override { return nullptr; }
  void FreeKeyPath(TZDRKeyPath*&) override {}
  bool FindRecordKey(Integer, const TZDRRecordID&, TZDRKeyPath&, const void*) override { return false; }
  Integer CompareKeyPaths(const TZDRKeyPath*, const TZDRKeyPath*) override { return 0; }
  Int64 GetRecNo(Integer, const TZDRRecordID&, TZDRRecordBitmap*, const void*) override { return -1; }
  void GetRecordIDByRecNo(Integer, TZDRRecordBitmap*, TZDRRecordID&, Int64) override {}
  TZDRScanState* CreateScanState() override { return nullptr; }
  void FreeScanState(TZDRScanState*&) override {}
  bool ScanNext(Integer, bool, TZDRScanState*, TZDRRecordID&, const void*, const TZDRScanBound*,
                const TZDRScanBound*, bool) override {
    return false;
  }
  Integer CompareRecordKeys(const void*, const void*, Integer ColumnCount) override {
    Note("Compare" + std::to_string(ColumnCount));
    return 0;
  }
  Integer GetBoundDirection(const TZDRScanSearchCondition&) override { return 0; }
  Int64 EstimateRangeCount(Integer, const TZDRScanSearchCondition&, const TZDRScanSearchCondition&, Int64) override {
    return 0;
  }
  bool IsKeyUnique(Integer, const void*) override { return true; }
  bool IsKeyUniqueOnUpdate(Integer, const void*, const void*) override { return true; }
  void InsertRecord(TZDRCursor&) override {
    Note("Insert");
    // Stands for the first key giving an index its root page: -1 becomes RootOnInsert, while a
    // root already there is kept. A failure raised by Note comes before this, so the root then
    // stays -1.
    if (IndexDef->RootPageNo() == -1) IndexDef->RootPageNo() = S.RootOnInsert;
  }
  void DeleteRecord(TZDRCursor&) override { Note("Delete"); }
  void UpdateRecord(TZDRCursor&) override { Note("Update"); }

private:
  // The entry is logged before the comparison with FailIn, so the operation that raises is the
  // last one in the log.
  void Note(const std::string& Operation) {
    const std::string Entry = Operation + " " + WideToAnsiName();
    S.Log.push_back(Entry);
    if (Entry == S.FailIn) throw EZDRException(99999, "test failure");
  }
  std::string WideToAnsiName() const {
    std::string Name;
    // Without a definition the name stays empty and the entry ends in the space that Note adds.
    // The cast narrows each character, so index names in tests should be plain ASCII.
    if (IndexDef)
      for (char16_t c : IndexDef->Name) Name += static_cast<char>(c);
    return Name;
  }
  TScript& S;
};

inline TZDRIndexFactory TestIndexFactory(TTestIndex::TScript& Script) {
  // The script is captured by reference, so it has to live as long as the factory and the indexes
  // made by it.
  return [&Script](TZDRBaseIndexManager& Manager) { return std::make_unique<TTestIndex>(&Manager, Script); };
}

inline TZDRFieldDef* AddField(TZDRFieldDefs& Defs, const char16_t* Name, Byte Type, Integer ObjectID,
                              Integer Size = 0) {
  TZDRFieldDef* F = Defs.Add();
  F->Name = Name;
  F->ObjectID = ObjectID;
  F->SetType(Type, Size);
  return F;
}

// The columns are added in the order given, with both of their flags false. The definition belongs
// to Defs; the pointer returned lets the caller go on changing it.
inline TZDRIndexDef* AddIndexDef(TZDRIndexDefs& Defs, const char16_t* Name, Integer ObjectID,
                                 std::initializer_list<const char16_t*> Columns, bool Unique = false,
                                 bool Primary = false) {
  TZDRIndexDef* D = Defs.Add();
  D->Name = Name;
  D->ObjectID = ObjectID;
  for (const char16_t* C : Columns) D->Columns.push_back({C, false, false});
  D->Unique = Unique;
  D->Primary = Primary;
  return D;
}

// A record buffer of the prepared field list, every field null.
inline std::vector<Byte> NullRecord(const TZDRFieldDefs& Fields) {
  // The end of the last field gives the length: at offset 9 with 4 bytes the record takes 13. The
  // list must have a field, and its offsets must have been worked out already.
  const TZDRFieldDef& Last = *Fields.GetFieldDef(Fields.Count() - 1);
  std::vector<Byte> Buffer(static_cast<size_t>(Last.BufferOffset + Last.BufferSize), 0);
  for (Integer i = 0; i < Fields.Count(); ++i) SetRecordFieldNull(i, true, Buffer.data());
  return Buffer;
}

// Records by page number that are walked in physical order (ascending page
// numbers) and counted: GetRecord follows Bof, Eof and the mode, RecordCount
// follows inserts, updates and deletes, GetRecNo is the place in that order.
// A read of the page number in FailingRead raises, as a damaged page would.
class TOrderedRecordManager : public TTestRecordManager {
public:
  bool InsertRecord(const void* Buffer, TZDRRecordID& ID, Integer Session) override {
    TTestRecordManager::InsertRecord(Buffer, ID, Session);
    // Taken from the map's size rather than counted up, so it agrees with Rows after each change.
    // Page numbers only grow, so a new record is the last one in the order.
    RecordCount = static_cast<Int64>(Rows.size());
    return true;
  }
  bool UpdateRecord(const void* Buffer, const TZDRRecordID& ID, Integer) override {
    auto It = Rows.find(ID.PageNo);
    if (It == Rows.end()) return false;
    // Copies as many bytes as the stored record has, so Buffer must hold at least that many.
    std::memcpy(It->second.data(), Buffer, It->second.size());
    return true;
  }
  bool DeleteRecord(const TZDRRecordID& ID, Integer) override {
    const bool Erased = Rows.erase(ID.PageNo) != 0;
    RecordCount = static_cast<Int64>(Rows.size());
    return Erased;
  }
  void Empty(Integer) override {
    Rows.clear();
    RecordCount = 0;
  }
  void GetRecord(TZDRNavigationInfo& Info) override {
    ++Reads;
    // The end iterator means that no record was found; the branches below replace it when there is
    // one.
    auto It = Rows.end();
    if (Info.Bof || Info.Eof) {
      // Neither end has a current record, so this is status 3 and not a step past an end.
      if (Info.Mode == grmCurrent) {
        Info.Status = 3;
        return;
      }
      // Only a step into the table finds a record here. Prior at Bof and next at Eof leave the end
      // iterator and get status 1 and 2 below.
      if (Info.Bof && Info.Mode == grmNext) It = Rows.begin();
      if (Info.Eof && Info.Mode == grmPrior && !Rows.empty()) It = std::prev(Rows.end());
    } else if (Info.Mode == grmCurrent) {
      It = Rows.find(Info.RecordID.PageNo);
      if (It == Rows.end()) {
        Info.Status = 3;
        return;
      }
    } else if (Info.Mode == grmNext) {
      // Finds the next greater page even when the current record is gone: with pages 1, 2 and 4, a
      // step on from 3 gives 4.
      It = Rows.upper_bound(Info.RecordID.PageNo);
    } else {
      // The first page not below the current one, then one back: with pages 1, 2 and 4, prior from
      // 4 gives 2, and prior from 1 finds nothing.
      It = Rows.lower_bound(Info.RecordID.PageNo);
      It = It == Rows.begin() ? Rows.end() : std::prev(It);
    }
    if (It == Rows.end()) {
      Info.Status = Info.Mode == grmPrior ? 1 : 2;
      return;
    }
    // Raised before the record ID and the buffer are written, so the caller's position is still
    // the one it asked from. The read has been counted.
    if (It->first == FailingRead) throw EZDRException(99003, "test read failure");
    Info.RecordID = TZDRRecordID{It->first, 0};
    std::memcpy(Info.RecordBuffer, It->second.data(), It->second.size());
    Info.Status = 0;
  }
  Int64 GetRecNo(const TZDRRecordID& ID, Integer) override {
    // Numbers start at 1 and follow the page order: with pages 1, 2 and 4, page 4 is number 3. A
    // missing record gives -1.
    Int64 No = 0;
    for (const auto& Row : Rows) {
      ++No;
      if (Row.first == ID.PageNo) return No;
    }
    return -1;
  }

  // Page numbers start at 1, so -1 makes no read fail.
  Integer FailingRead = -1;
};

}  // namespace managers_test
