/*
 * Keeps the state that sessions share on one open database: its tables, its connected sessions and
 * the sequence that numbers its objects. Sync guards all three, taken shared to read the lists or
 * the counter and exclusive to change them. Table lookup goes from a cursor to its table name to a
 * search of TableDatas, and GetTableData turns to CreateTableData when that finds nothing. Much of
 * the rest is a plain default answer for databases that lack the feature. A separate process-wide
 * list with its own mutex lets callers find a database object that is already open.
 */
#include "engine/storage/table/DatabaseData.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/schema/MetaDefs.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/Cursor.h"
#include "engine/storage/table/StoredFunctionAccess.h"
#include "engine/storage/page/PageManager.h"
#include "engine/storage/table/AdvancedTableData.h"
#include "engine/storage/table/TableData.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

// The mutex is recursive because a thread that holds a TZDROpenDatabaseListLock may call the list
// functions below, which lock it again. The list does not own its items.
struct TOpenDatabaseList {
  std::recursive_mutex Mutex;
  std::vector<TZDRDatabaseData*> Items;
};

// A local static is built at the first call, so the list is ready even when static initialisation
// elsewhere uses it.
TOpenDatabaseList& OpenList() {
  static TOpenDatabaseList List;
  return List;
}

// Memory and temporary databases are named by the program, not by a path;
// their names keep the case-blind matching of all engine object names.
bool SameObjectName(const AnsiString& A, const AnsiString& B) {
  const WideString WA = AnsiToWide(A);
  const WideString WB = AnsiToWide(B);
  // The uppercased names are compared only when the hashes agree; equal hashes alone do not prove
  // equal names.
  return NameHash(WA, true) == NameHash(WB, true) && WideUpperCase(WA) == WideUpperCase(WB);
}

}  // namespace

// ---- TZDRDatabaseData ------------------------------------------------------

TZDRDatabaseData::TZDRDatabaseData()
    : Sync(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)),
      Sequence(std::make_unique<TZDRSequenceDef>()) {}

// Removing an object that was never listed does nothing, so this also suits a database that was
// not registered.
TZDRDatabaseData::~TZDRDatabaseData() {
  FreeAllTableData();
  RemoveOpenDatabaseData(this);
}

void TZDRDatabaseData::ConnectSession(TZDRBaseSession& Session) { AddSession(Session); }
void TZDRDatabaseData::DisconnectSession(TZDRBaseSession& Session) { RemoveSession(Session); }

bool TZDRDatabaseData::FreeWhenIdle() { return false; }

void TZDRDatabaseData::GetTableNames(TZDRBaseSession&, TZDRWideStringList& List) {
  TZDRSyncAccess Guard(*Sync, false);
  for (const TZDRTableData* T : TableDatas) List.Add(T->TableName());
}

void TZDRDatabaseData::GetTableInfos(bool Sorted, TZDRTableInfoArray& Infos) {
  {
    TZDRSyncAccess Guard(*Sync, false);
    Infos.clear();
    for (TZDRTableData* T : TableDatas) {
      TZDRTableChangeStamp Stamp;
      T->GetChangeStamp(Stamp);
      TZDRTableInfo Info;
      Info.Name = T->TableName();
      Info.Comment = T->Comment;
      AssignTableInfoStamp(Info, Stamp);
      Info.CreationDate = T->CreationTime;
      Infos.push_back(std::move(Info));
    }
  }
  // Sorting needs no lock, since Infos belongs to the caller. The last argument is the index of
  // the last item: three tables give 0 and 2, and the empty check keeps it from becoming -1.
  if (Sorted && !Infos.empty()) SortTableInfoArray(Infos, 0, static_cast<Integer>(Infos.size()) - 1);
}

void TZDRDatabaseData::GetTableChangeStamp(const WideString& TableName, TZDRTableChangeStamp& Stamp) {
  // An unknown table name thus leaves a default stamp instead of one from an earlier call.
  Stamp = TZDRTableChangeStamp();
  if (TZDRTableData* T = FindTableDataByName(TableName)) T->GetChangeStamp(Stamp);
}

bool TZDRDatabaseData::TableExists(TZDRBaseSession&, const WideString& TableName) {
  return FindTableDataByName(TableName) != nullptr;
}

TZDRTableData* TZDRDatabaseData::FindTableData(const TZDRCursor& Cursor) {
  return FindTableDataByName(Cursor.TableName);
}

TZDRTableData* TZDRDatabaseData::FindTableDataByName(const WideString& TableName) {
  const Cardinal Hash = NameHash(TableName, true);
  const WideString Upper = WideUpperCase(TableName);
  TZDRSyncAccess Guard(*Sync, false);
  for (TZDRTableData* T : TableDatas) {
    // The hash only narrows the search: two names may share one.
    if (T && T->TableNameHash() == Hash && WideUpperCase(T->TableName()) == Upper) return T;
  }
  return nullptr;
}

void TZDRDatabaseData::FreeAllTableData() noexcept {
  try {
    TZDRSyncAccess Guard(*Sync, true);
    while (!TableDatas.empty()) {
      TZDRTableData* T = TableDatas.front();
      // The pointer leaves the list before its object is deleted, so the list never holds a
      // deleted table. An exception from one table does not stop the loop from freeing the next.
      TableDatas.erase(TableDatas.begin());
      if (!T) continue;
      T->Closing = true;
      try {
        delete T;
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

// With this default, GetTableData answers null for a table that is not listed yet.
TZDRTableData* TZDRDatabaseData::CreateTableData(TZDRCursor&) { return nullptr; }

TZDRTableData* TZDRDatabaseData::GetTableData(TZDRCursor& Cursor) {
  if (TZDRTableData* T = FindTableData(Cursor)) return T;
  return CreateTableData(Cursor);
}

void TZDRDatabaseData::SaveToStream(TZDRStorageSession&, TStream&, Byte, Byte, Integer) {
  throw EZDRException(10888, SOperationNotSupported);
}

void TZDRDatabaseData::LoadFromStream(TZDRStorageSession&, TStream&) {
  throw EZDRException(10888, SOperationNotSupported);
}

void TZDRDatabaseData::GetTableComment(const WideString&, WideString& Comment) { Comment.clear(); }
void TZDRDatabaseData::SetTableComment(const WideString&, const WideString&) {}
void TZDRDatabaseData::CreateDatabase(TZDRBaseSession&) {}
void TZDRDatabaseData::FlushDatabase() {}
void TZDRDatabaseData::FlushAfterCommit() { FlushDatabase(); }
Double TZDRDatabaseData::GetDatabaseVersion(TZDRBaseSession&) { return 0; }
Integer TZDRDatabaseData::GetTotalPageCount(TZDRBaseSession&) { return 0; }
Integer TZDRDatabaseData::GetFreePageCount(TZDRBaseSession&) { return 0; }
bool TZDRDatabaseData::IsEncrypted(TZDRBaseSession&) { return false; }
bool TZDRDatabaseData::HasPassword(TZDRBaseSession&) { return true; }
bool TZDRDatabaseData::CheckPassword(TZDRBaseSession&) { return true; }
void TZDRDatabaseData::EmbedIntoFile(TZDRBaseSession&, const AnsiString&, const AnsiString&) {}
void TZDRDatabaseData::RemoveFromFile(TZDRBaseSession&) {}
bool TZDRDatabaseData::DatabaseExists(TZDRBaseSession&) { return false; }

// Unlike the scoped guards used elsewhere here, this access stays held until EndAccess, so each
// call needs its matching EndAccess on error paths too.
void TZDRDatabaseData::BeginAccess(bool Write) { TZDRReadWriteThreadSync::BeginAccess(*Sync, Write); }
void TZDRDatabaseData::EndAccess() { Sync->Unlock(); }

void TZDRDatabaseData::AddSession(TZDRBaseSession& Session) {
  TZDRSyncAccess Guard(*Sync, true);
  // There is no duplicate check, unlike in AddTableData: a session added twice counts twice in
  // GetSessionCount and needs two RemoveSession calls.
  Sessions.push_back(&Session);
}

void TZDRDatabaseData::RemoveSession(TZDRBaseSession& Session) {
  TZDRSyncAccess Guard(*Sync, true);
  const auto It = std::find(Sessions.begin(), Sessions.end(), &Session);
  if (It != Sessions.end()) Sessions.erase(It);
}

void TZDRDatabaseData::AddTableData(TZDRTableData* TableData) {
  TZDRSyncAccess Guard(*Sync, true);
  if (std::find(TableDatas.begin(), TableDatas.end(), TableData) == TableDatas.end())
    TableDatas.push_back(TableData);
}

void TZDRDatabaseData::RemoveTableData(TZDRTableData* TableData) {
  TZDRSyncAccess Guard(*Sync, true);
  const auto It = std::find(TableDatas.begin(), TableDatas.end(), TableData);
  if (It != TableDatas.end()) TableDatas.erase(It);
}

Integer TZDRDatabaseData::GetSessionCount() {
  TZDRSyncAccess Guard(*Sync, false);
  return static_cast<Integer>(Sessions.size());
}

// Finds the smallest id from 1 up that no listed session has. Nothing is reserved: the id stays
// free until a session carrying it is in Sessions.
Integer TZDRDatabaseData::GetFreeSessionID() {
  TZDRSyncAccess Guard(*Sync, false);
  // Ids are few and small: sort them once instead of rescanning per id.
  std::vector<Integer> Ids;
  Ids.reserve(Sessions.size());
  for (const TZDRBaseSession* S : Sessions) Ids.push_back(S->SessionID);
  std::sort(Ids.begin(), Ids.end());
  // In sorted order, i moves up past each id equal to it and stops at the first larger one: 1, 2,
  // 4 gives 3. Ids below i, such as a repeated 1 or a 0, are passed over, so 0, 1, 1, 2 also gives
  // 3.
  Integer i = 1;
  for (const Integer Id : Ids) {
    if (Id == i) {
      ++i;
    } else if (Id > i) {
      break;
    }
  }
  return i;
}

Integer TZDRDatabaseData::NewObjectID() {
  TZDRSyncAccess Guard(*Sync, true);
  const Int64 Value = Sequence->NextValue();
  // The sequence counts in Int64 but object ids are Integer, so a value that does not fit raises
  // an error instead of being cut to a wrong id.
  if (Value < INT32_MIN || Value > INT32_MAX) throw ERangeError(SRangeCheckError);
  return static_cast<Integer>(Value);
}

Int64 TZDRDatabaseData::CurrentSequenceValue() {
  TZDRSyncAccess Guard(*Sync, false);
  return Sequence->CurrentValue;
}

void TZDRDatabaseData::RaiseSequenceValue(Int64 Value) {
  TZDRSyncAccess Guard(*Sync, true);
  // The counter only moves up, so ids already given out are not repeated: at 50, a Value of 40
  // changes nothing and 70 makes it 70.
  if (Value > Sequence->CurrentValue) Sequence->CurrentValue = Value;
}

void TZDRDatabaseData::FlushCache() {
  if (PageManager) PageManager->ClearCache();
}

void TZDRDatabaseData::UnlockAllTablesForSession(Integer SessionID) {
  std::exception_ptr failure;
  {
    TZDRSyncAccess Guard(*Sync, false);
    for (TZDRTableData* table : TableDatas) {
      // Tables of other kinds, and those without a lock manager, hold no session locks to release
      // here; a null entry also casts to null and is skipped.
      auto* advanced = dynamic_cast<TZDRAdvancedTableData*>(table);
      if (advanced == nullptr || !advanced->LockManager) continue;
      try {
        advanced->UnlockAllForSession(SessionID);
      } catch (...) {
        // Every table gives back the session's locks; the first failure
        // goes on once all have.
        if (!failure) failure = std::current_exception();
      }
    }
  }
  // Rethrown after the block above, so Sync is already released when the caller handles the
  // failure.
  if (failure) std::rethrow_exception(failure);
}

// Fills just the stamp's part of Info; the name, comment and creation date stay as the caller set
// them.
void AssignTableInfoStamp(TZDRTableInfo& Info, const TZDRTableChangeStamp& Stamp) noexcept {
  Info.ChangeCount = Stamp.ChangeCount;
  Info.StructureChangeCount = Stamp.StructureChangeCount;
  Info.Flags = Stamp.Flags;
  Info.Reserved = Stamp.Reserved;
  Info.LastOperation = Stamp.LastOperation;
  Info.LastChangeTime = Stamp.LastChangeTime;
}

// ---- the open-database list ----------------------------------------------

TZDROpenDatabaseListLock::TZDROpenDatabaseListLock() { OpenList().Mutex.lock(); }
// The list cannot change on other threads between construction and this point, which lets a caller
// make a search and a following add one step.
TZDROpenDatabaseListLock::~TZDROpenDatabaseListLock() { OpenList().Mutex.unlock(); }

void AddOpenDatabaseData(TZDRDatabaseData* Data) {
  if (!Data) return;
  TOpenDatabaseList& L = OpenList();
  std::lock_guard<std::recursive_mutex> G(L.Mutex);
  // Adding a listed object again changes nothing, so one RemoveOpenDatabaseData call is always
  // enough.
  if (std::find(L.Items.begin(), L.Items.end(), Data) == L.Items.end()) L.Items.push_back(Data);
}

void RemoveOpenDatabaseData(TZDRDatabaseData* Data) noexcept {
  TOpenDatabaseList& L = OpenList();
  std::lock_guard<std::recursive_mutex> G(L.Mutex);
  const auto It = std::find(L.Items.begin(), L.Items.end(), Data);
  if (It != L.Items.end()) L.Items.erase(It);
}

std::vector<TZDRDatabaseData*> GetOpenDatabaseDatas() {
  TOpenDatabaseList& L = OpenList();
  std::lock_guard<std::recursive_mutex> G(L.Mutex);
  // Returns a copy, so the caller can loop over it while databases are added or removed. The copy
  // does not keep the objects alive.
  return L.Items;
}

TZDRDatabaseData* FindOpenDatabaseData(bool InMemory, bool Temporary, const AnsiString& Name,
                                       const WideString& NameUnicode) {
  // Disk databases are matched by exact, case-sensitive name: by the Unicode name when one is
  // given, otherwise by the AnsiString one.
  const bool ByUnicode = !InMemory && !Temporary && !NameUnicode.empty();
  TOpenDatabaseList& L = OpenList();
  std::lock_guard<std::recursive_mutex> G(L.Mutex);
  for (TZDRDatabaseData* D : L.Items) {
    if (InMemory && !Temporary) {
      if (D->InMemory && !D->Temporary && SameObjectName(D->DatabaseName, Name)) return D;
    } else if (Temporary && !InMemory) {
      // D->InMemory is not looked at, so a database with both flags set is found as a temporary
      // one, while the in-memory case above passes it over. Asking with both flags set matches no
      // case and gives null.
      if (D->Temporary && SameObjectName(D->DatabaseName, Name)) return D;
    } else if (!InMemory && !Temporary) {
      if (D->InMemory || D->Temporary) continue;
      if (ByUnicode ? D->DatabaseNameUnicode == NameUnicode : D->DatabaseName == Name) return D;
    }
  }
  return nullptr;
}
