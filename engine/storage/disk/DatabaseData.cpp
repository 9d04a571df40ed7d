/*
 * Keeps one database file open for as long as sessions are connected to it. The first connection
 * opens the file, later ones join it, and the last one to leave closes it. The rest hangs on
 * PageManager: it is null while the file is closed, and the system files hold a plain pointer to
 * the manager, so they are built after it and freed before it. Table directory questions run
 * inside WithTables, which locks, refreshes and unlocks around them. Questions on version, page
 * counts, encryption and password go through WithPageManager, which sets up a short-lived manager
 * when the file is closed.
 */
#include "engine/storage/disk/DatabaseData.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineLog.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/storage/table/Cursor.h"
#include "engine/storage/table/ScopedLocks.h"
#include "engine/storage/table/StoredFunctionAccess.h"
#include "engine/storage/disk/DatabaseFile.h"
#include "engine/storage/disk/DiskPageManager.h"
#include "engine/storage/disk/DiskTableData.h"
#include "engine/storage/disk/SessionsFile.h"
#include "engine/storage/disk/StoredFunctionStorage.h"
#include "engine/storage/disk/SystemDirectory.h"
#include "engine/storage/disk/TableDirectory.h"

namespace {

// An upper bound that ConnectSession applies whatever session count the file's header carries.
constexpr Integer SessionLimit = ZDRMaxSessionCount;

[[noreturn]] void RaiseTooManySessions(Integer Code, Integer Limit) {
  throw EZDRException::CreateFmt(
      Code, "Cannot connect session, maximum number of connections exceeded. MaxSessionCount = %d", Limit);
}

// Runs Body with the database's page manager, or with one of the question's
// own that has the session's file open read-only and shared.
template <class TBody>
auto WithPageManager(TZDRDatabaseData& Data, TZDRBaseSession& S, TBody&& Body) {
  // An open database answers through its shared manager. Otherwise a local manager opens the file
  // and lets go of it at the end of the scope; the return type is plain auto, so the answer leaves
  // as a value and not as a reference into that manager. The flag passed to Body tells the two
  // cases apart, which CheckPassword needs.
  if (Data.PageManager) return Body(static_cast<TZDRDiskPageManager&>(*Data.PageManager), false);
  TZDRDiskPageManager Own(Data.LockParams);
  Own.CryptoInfo = S.CryptoInfo;
  bool ReadOnly = true;
  Own.OpenDatabaseFile(S.DatabaseFileName, S.DatabaseFileNameUnicode, true, false, ReadOnly);
  return Body(Own, true);
}

// Registration and the opening of a database may run on different threads, hence the mutex next to
// the factory.
struct TDiskFactorySlot {
  std::mutex Mutex;
  TZDRDiskStoredFunctionManagerFactory Factory;
};

// A function-local static is built on first use, so a registration that runs during another unit's
// static initialization still finds a constructed slot.
TDiskFactorySlot& DiskFactorySlot() {
  static TDiskFactorySlot slot;
  return slot;
}

// Returns a copy made under the lock. OpenDatabaseFile can then call the factory without holding
// the mutex, and a registration at the same moment cannot change it in mid-call.
TZDRDiskStoredFunctionManagerFactory DiskStoredFunctionManagerFactory() {
  std::lock_guard<std::mutex> lock(DiskFactorySlot().Mutex);
  return DiskFactorySlot().Factory;
}

}  // namespace

// Counts for databases opened from now on; one that is already open keeps the manager it got.
// Registering an empty function switches the feature off, because OpenDatabaseFile tests the
// factory before it calls it.
void RegisterDiskStoredFunctionManagerFactory(TZDRDiskStoredFunctionManagerFactory Factory) {
  std::lock_guard<std::mutex> lock(DiskFactorySlot().Mutex);
  DiskFactorySlot().Factory = std::move(Factory);
}

TZDRDiskDatabaseData::TZDRDiskDatabaseData() {
  InMemory = false;
  Temporary = false;
}

TZDRDiskDatabaseData::~TZDRDiskDatabaseData() {
  // An exception that left the destructor would end the program, so a failed close is logged or
  // dropped here.
  if (PageManager) {
    EngineLog("Database data of '" + DatabaseName + "' destroyed with its file open; the file is closed now");
    try {
      CloseDatabaseFile();
    } catch (const std::exception& e) {
      EngineLog(AnsiString("Closing the database file failed: ") + e.what());
    } catch (...) {
    }
  }
  // The settings wipe themselves; the password goes first all the same.
  std::fill(CryptoInfo.Password.begin(), CryptoInfo.Password.end(), '\0');
  CryptoInfo = TZDRCryptoInfo();
}

// The downcast holds because OpenDatabaseFile stores a TZDRDiskPageManager in PageManager. A null
// pointer stays null, which callers use as the test for a closed file.
TZDRDiskPageManager* TZDRDiskDatabaseData::GetDiskPageManager() const noexcept {
  return static_cast<TZDRDiskPageManager*>(PageManager.get());
}

// ---- opening and closing ----------------------------------------------------

void TZDRDiskDatabaseData::FreeSystemFiles() noexcept {
  // The reverse of the order in which OpenDatabaseFile builds them, and done while the page
  // manager they read through still exists.
  StoredFunctionManager.reset();
  ActiveSessions.reset();
  TableList.reset();
  SystemDirectory.reset();
}

void TZDRDiskDatabaseData::OpenDatabaseFile(TZDRBaseSession& S) {
  LockParams = S.LockParams();
  CryptoInfo = S.CryptoInfo;
  DatabaseName = S.DatabaseFileName;
  DatabaseNameUnicode = S.DatabaseFileNameUnicode;
  if (PageManager) throw EZDRException::CreateFmt(10498, SDatabaseFileInUse, DatabaseName);
  // The manager stays in a local variable until the system files are loaded. A failure half way
  // therefore leaves PageManager null, and the database still counts as closed.
  auto Manager = std::make_unique<TZDRDiskPageManager>(LockParams);
  Manager->CryptoInfo = CryptoInfo;
  try {
    bool ReadOnly = S.ReadOnly;
    Manager->OpenDatabaseFile(S.DatabaseFileName, S.DatabaseFileNameUnicode, false, S.Exclusive, ReadOnly);
    // The flag is copied back after the open, so the session goes on with the mode the manager
    // settled on and not with the one it asked for.
    S.ReadOnly = ReadOnly;
    // The manager's settings after the open replace the session's copy, and ConnectSession later
    // hands them to each session that connects. Without an algorithm a mode means nothing, so it
    // is set to 0 as well.
    CryptoInfo = Manager->CryptoInfo;
    if (CryptoInfo.CryptoAlgorithm == 0) CryptoInfo.CryptoMode = 0;
    SystemDirectory = std::make_unique<TZDRSystemDirectory>(Manager.get());
    // Has to come before the other two files, whose start pages are looked up in the directory.
    SystemDirectory->Load();
    ActiveSessions = std::make_unique<TZDRActiveSessionFile>(Manager.get(), LockParams);
    ActiveSessions->Open(SystemDirectory->FindEntry(SystemFileKindActiveSessions));
    TableList = std::make_unique<TZDRTableListFile>(Manager.get());
    TableList->OpenFile(SystemDirectory->FindEntry(SystemFileKindTableList));
  } catch (...) {
    // The system files point at the local manager, so they must go before unwinding destroys it.
    FreeSystemFiles();
    throw;  // the manager closes its file as it goes
  }
  MaxSessionCount = Manager->Header.MaxSessionCount;
  PageSize = Manager->Header.PageSize;
  ExtentPageCount = Manager->Header.ExtentPageCount;
  RandomSearchRetryCount = static_cast<Integer>(S.RandomSearchRetryCount);
  PageManager = std::move(Manager);
  // The stored-function manager reads through the page manager, so it comes
  // last; the first lookup loads the set.
  const Integer functionsPage = SystemDirectory->FindEntry(SystemFileKindStoredFunctions);
  const TZDRDiskStoredFunctionManagerFactory factory = DiskStoredFunctionManagerFactory();
  // A negative page means that the directory has no such entry. The open is complete in that case
  // too, with StoredFunctionManager left null.
  if (functionsPage < 0 || !factory) return;
  try {
    StoredFunctionManager = factory(*this, functionsPage);
  } catch (...) {
    // PageManager already owns the open file here, so getting back to the closed state takes a
    // full close, not just FreeSystemFiles.
    try {
      CloseDatabaseFile();
    } catch (...) {
      // The manager's failure is the one to report.
    }
    throw;
  }
}

void TZDRDiskDatabaseData::CloseDatabaseFile() {
  // The table data objects and the system files go before their file.
  FreeAllTableData();
  FreeSystemFiles();
  // Moving the manager out first leaves PageManager null even when the close raises, so the object
  // does not pass for open afterwards.
  std::unique_ptr<TZDRPageManager> Manager = std::move(PageManager);
  if (Manager) static_cast<TZDRDiskPageManager&>(*Manager).CloseDatabaseFile();
}

// ---- sessions --------------------------------------------------------------

void TZDRDiskDatabaseData::ConnectSession(TZDRBaseSession& S) {
  bool Opened = false;
  {
    // Two sessions that connect at the same time must not both open the file, so the test and the
    // open share one write access. It is given up at the end of this block, before the session
    // gets its id.
    TZDRDatabaseWriteAccess access(*this);
    if (!PageManager) {
      OpenDatabaseFile(S);
      Opened = true;
    }
  }

  TZDRDiskPageManager& Manager = *GetDiskPageManager();
  const bool Exclusive = Manager.Exclusive;
  bool SlotTaken = false;
  try {
    // A file opened exclusively is shared with no other process, so an id that is free within this
    // object will do. Otherwise the id is a slot in the file, which other processes draw from as
    // well.
    if (Exclusive) {
      S.SessionID = GetFreeSessionID();
    } else {
      S.SessionID = ActiveSessions->AllocateSlot();
      SlotTaken = true;
    }
    const Integer Limit = Exclusive ? SessionLimit : std::min(MaxSessionCount, SessionLimit);
    S.MaxSessionCount = static_cast<Cardinal>(MaxSessionCount);
    S.PageSize = static_cast<Cardinal>(PageSize);
    S.ExtentPageCount = ExtentPageCount;
    S.CryptoInfo = CryptoInfo;
    // The count covers the sessions of this object, while a slot number comes from the shared
    // file, so both tests are needed. With a limit of 10, an eleventh session here fails with
    // 10843; a session that gets id 11 fails with 11334 even if this object has just two others.
    if (GetSessionCount() >= Limit) RaiseTooManySessions(10843, Limit);
    if (S.SessionID > Limit) RaiseTooManySessions(11334, Limit);
    AddSession(S);
  } catch (...) {
    // The session that brought the file up takes it down again. Errors during this clean-up are
    // dropped so that the one that made the connection fail is reported.
    if (Opened) {
      try {
        CloseDatabaseFile();
      } catch (...) {
      }
    } else if (SlotTaken) {
      // A later connection that fails must not keep its slot from others.
      try {
        ActiveSessions->ReleaseSlot(S.SessionID);
      } catch (...) {
      }
    }
    throw;
  }
}

bool TZDRDiskDatabaseData::FreeWhenIdle() {
  if (GetSessionCount() != 0) return false;
  // After a true result the object no longer exists, so the caller must not touch its pointer
  // again. This also requires that the object was created with new.
  delete this;
  return true;
}

void TZDRDiskDatabaseData::DisconnectSession(TZDRBaseSession& S) {
  // The session leaves the list first, so that the count below no longer includes it. A failure to
  // release the slot is held back until the file has been closed; raised at once, it would leave
  // the file open after the last session.
  RemoveSession(S);
  std::exception_ptr Pending;
  if (PageManager && !PageManager->Exclusive && ActiveSessions) {
    try {
      ActiveSessions->ReleaseSlot(S.SessionID);
    } catch (...) {
      Pending = std::current_exception();
    }
  }
  if (PageManager && GetSessionCount() == 0) CloseDatabaseFile();
  if (Pending) std::rethrow_exception(Pending);
}

// ---- the table directory ---------------------------------------------------

template <class TBody>
void TZDRDiskDatabaseData::WithTables(bool Write, Integer LockCode, Integer UnlockCode, TBody&& Body) {
  // A closed file is reported in the same way as a refused lock, with the caller's own code. The
  // codes differ from method to method, so an error tells which operation failed.
  if (!PageManager || !LockTables(Write))
    throw EZDRException::CreateFmt(LockCode, "Error locking Tables in database '%s'", DatabaseName);
  ZDRReleaseAfter(
      [&] {
        // Refreshing comes after the lock, since another process could still change the directory
        // before it. The unlock below also runs when the refresh or Body raises.
        TableList->Refresh();
        Body(*TableList);
      },
      [&] {
        if (!UnlockTables())
          throw EZDRException::CreateFmt(UnlockCode, "Error unlocking Tables in database '%s'", DatabaseName);
      });
}

void TZDRDiskDatabaseData::GetTableNames(TZDRBaseSession&, TZDRWideStringList& List) {
  WithTables(false, 11798, 10613, [&](TZDRTableListFile& T) { T.GetTableNames(List); });
}

void TZDRDiskDatabaseData::GetTableInfos(bool Sorted, TZDRTableInfoArray& Infos) {
  WithTables(false, 11927, 11928, [&](TZDRTableListFile& T) { T.GetTableInfos(Sorted, Infos); });
}

void TZDRDiskDatabaseData::GetTableChangeStamp(const WideString& TableName, TZDRTableChangeStamp& Stamp) {
  WithTables(false, 11929, 11930, [&](TZDRTableListFile& T) {
    TZDRTableListEntry Entry;
    // Cleared before the lookup, so that a missing table gives an empty stamp and not what the
    // caller happened to pass in.
    Stamp = TZDRTableChangeStamp();
    if (T.FindTable(NameHash(TableName, true), TableName, Entry)) T.ReadChangeStamp(Entry, Stamp);
  });
}

bool TZDRDiskDatabaseData::TableExists(TZDRBaseSession&, const WideString& TableName) {
  bool Result = false;
  WithTables(false, 10614, 10615,
             [&](TZDRTableListFile& T) { Result = T.IndexOfTable(NameHash(TableName, true), TableName) >= 0; });
  return Result;
}

void TZDRDiskDatabaseData::GetTableComment(const WideString& TableName, WideString& Comment) {
  WithTables(false, 11965, 11966, [&](TZDRTableListFile& T) { T.GetTableComment(TableName, Comment); });
}

void TZDRDiskDatabaseData::SetTableComment(const WideString& TableName, const WideString& Comment) {
  // Refresh, change and Save happen under one write lock. A change made by another process is thus
  // read in first instead of being overwritten with an older directory.
  WithTables(true, 11967, 11968, [&](TZDRTableListFile& T) {
    T.SetTableComment(TableName, Comment);
    T.Save();
  });
}

TZDRTableData* TZDRDiskDatabaseData::CreateTableData(TZDRCursor& Cursor) {
  if (!PageManager) throw EZDRException(10523, SNilPointer);
  auto Table = std::make_unique<TZDRDiskTableData>(this);
  Table->SetTableName(Cursor.TableName);
  // Taken before release, which empties the unique_ptr. The table list owns the object from then
  // on, so the caller gets a pointer it must not delete.
  TZDRTableData* Result = Table.get();
  AddTableData(Table.release());
  return Result;
}

// False stands for a closed file as well as for a lock that was not granted; nothing is raised for
// either here, so callers must check the result.
bool TZDRDiskDatabaseData::LockTables(bool Write) { return PageManager && GetDiskPageManager()->LockTables(Write); }
bool TZDRDiskDatabaseData::UnlockTables() { return PageManager && GetDiskPageManager()->UnlockTables(); }

// Searches the directory as it was last loaded. Unlike the methods built on WithTables it does not
// refresh, so a caller that needs the latest tables refreshes under its lock first.
bool TZDRDiskDatabaseData::FindTable(Cardinal Hash, const WideString& Name, TZDRTableListEntry& Entry) {
  return TableList && TableList->FindTable(Hash, Name, Entry);
}

bool TZDRDiskDatabaseData::FindTableWithComment(Cardinal Hash, const WideString& Name, WideString& Comment,
                                                TZDRTableListEntry& Entry) {
  if (!TableList) {
    Comment.clear();
    return false;
  }
  return TableList->FindTableWithComment(Hash, Name, Comment, Entry);
}

void TZDRDiskDatabaseData::ReadChangeStamp(const TZDRTableListEntry& Entry, TZDRTableChangeStamp& Stamp) {
  // TableList is used without a test here and in WriteChangeStamp, so the file must be open.
  TableList->ReadChangeStamp(Entry, Stamp);
}

void TZDRDiskDatabaseData::WriteChangeStamp(const TZDRTableListEntry& Entry, const TZDRTableChangeStamp& Stamp) {
  TableList->WriteChangeStamp(Entry, Stamp);
}

// ---- the database ----------------------------------------------------------

void TZDRDiskDatabaseData::CreateDatabase(TZDRBaseSession& S) {
  LockParams = S.LockParams();
  CryptoInfo = S.CryptoInfo;
  MaxSessionCount = static_cast<Integer>(S.MaxSessionCount);
  PageSize = static_cast<Integer>(S.PageSize);
  ExtentPageCount = S.ExtentPageCount;
  RandomSearchRetryCount = static_cast<Integer>(S.RandomSearchRetryCount);
  if (PageManager) throw EZDRException::CreateFmt(10498, SDatabaseFileInUse, DatabaseName);
  // A local manager does all the work and PageManager stays null, so a new database still has to
  // be opened by a first connection.
  TZDRDiskPageManager Manager(LockParams);
  Manager.CryptoInfo = CryptoInfo;
  Manager.CreateDatabaseFile(S.DatabaseFileName, S.DatabaseFileNameUnicode, 255, ExtentPageCount,
                             static_cast<Word>(PageSize), MaxSessionCount);
  try {
    // The directory is created first and saved last: each system file has to exist before its
    // first page can be entered, and Save then writes the complete set of entries.
    TZDRSystemDirectory Directory(&Manager);
    Directory.CreateNew();
    TZDRActiveSessionFile Sessions(&Manager, LockParams);
    Directory.AddEntry(SystemFileKindActiveSessions, Sessions.CreateFile(MaxSessionCount));
    TZDRTableListFile Tables(&Manager);
    Directory.AddEntry(SystemFileKindTableList, Tables.CreateFile());
    Integer FunctionsPage = -1;
    TZDRStoredFunctionStorage Functions(&Manager, FunctionsPage, true);
    // The variable starts at -1 and is read only after the storage object has been constructed, so
    // these two steps must stay in this order.
    Directory.AddEntry(SystemFileKindStoredFunctions, FunctionsPage);
    Directory.Save();
    Manager.Flush();
  } catch (...) {
    try {
      Manager.CloseDatabaseFile();
    } catch (...) {
    }
    throw;
  }
  // Closed by an explicit call, outside the try block, so that a failure to close reaches the
  // caller as an error of the creation.
  Manager.CloseDatabaseFile();
}

void TZDRDiskDatabaseData::FlushDatabase() {
  if (PageManager) PageManager->Flush();
}

void TZDRDiskDatabaseData::FlushAfterCommit() {
  // The journal's commit flushed every write of the unit; what was written
  // since is the table lock file's session state, in place and unflushed by
  // design, which a flush here would only make slower.
  TZDRDiskPageManager* pages = GetDiskPageManager();
  if (pages && !pages->CommitsThroughJournal()) pages->Flush();
}

Double TZDRDiskDatabaseData::GetDatabaseVersion(TZDRBaseSession& S) {
  return WithPageManager(*this, S, [](TZDRDiskPageManager& M, bool) {
    M.ReadHeader();
    return M.Header.Version;
  });
}

Integer TZDRDiskDatabaseData::GetTotalPageCount(TZDRBaseSession& S) {
  return WithPageManager(*this, S, [](TZDRDiskPageManager& M, bool) { return M.GetTotalPageCount(); });
}

Integer TZDRDiskDatabaseData::GetFreePageCount(TZDRBaseSession& S) {
  return WithPageManager(*this, S, [](TZDRDiskPageManager& M, bool) { return M.GetFreePageCount(); });
}

bool TZDRDiskDatabaseData::IsEncrypted(TZDRBaseSession& S) {
  try {
    return WithPageManager(*this, S, [](TZDRDiskPageManager& M, bool) {
      M.ReadHeader();
      return M.Header.CryptoAlgorithm() != 0;
    });
  } catch (const EZDRException&) {
    // An engine error turns into false, while other exceptions pass through. The answer therefore
    // covers both a file without encryption and one that could not be read.
    return false;
  }
}

bool TZDRDiskDatabaseData::HasPassword(TZDRBaseSession& S) {
  try {
    return WithPageManager(*this, S, [](TZDRDiskPageManager& M, bool) {
      M.ReadHeader();
      return M.Header.HasPassword();
    });
  } catch (const EZDRException&) {
    return false;
  }
}

bool TZDRDiskDatabaseData::CheckPassword(TZDRBaseSession& S) {
  try {
    return WithPageManager(*this, S, [&](TZDRDiskPageManager& M, bool Own) {
      M.ReadHeader();
      if (Own) {
        // The session learns the file's algorithm and mode; the key stays
        // the session's.
        TZDRCryptoInfo Info = S.CryptoInfo;
        Info.CryptoAlgorithm = M.Header.CryptoAlgorithm();
        Info.CryptoMode = M.Header.CryptoMode();
        S.CryptoInfo = Info;
      }
      // A file without encryption accepts whatever password the session has. Otherwise the
      // session's settings are tested against the check value in the header, which is why the
      // algorithm and mode had to be copied before.
      if (M.Header.CryptoAlgorithm() == 0) return true;
      return CheckCryptoKey(M.Header.KeyCheck, S.CryptoInfo);
    });
  } catch (const EZDRException&) {
    return false;
  }
}

void TZDRDiskDatabaseData::EmbedIntoFile(TZDRBaseSession& S, const AnsiString& SourceFileName,
                                         const AnsiString& DestFileName) {
  TZDRDatabaseFile Source;
  TZDRDatabaseFile Database;
  Byte Access = TZDRDatabaseFile::AccessReadOnly;
  Byte Share = TZDRDatabaseFile::ShareShared;
  Source.OpenFile(SourceFileName, u"", false, Access, Share);
  // Both variables are set again because OpenFile writes the modes it used back into them.
  // Exclusive sharing makes this open fail while anyone else has the database open, so the copy
  // cannot mix two states of it.
  Access = TZDRDatabaseFile::AccessReadOnly;
  Share = TZDRDatabaseFile::ShareExclusive;
  Database.OpenFile(S.DatabaseFileName, S.DatabaseFileNameUnicode, false, Access, Share);
  TZDRDatabaseFile Dest;
  Dest.CreateFile(DestFileName, u"");
  std::vector<Byte> Buffer(65536);
  Int64 At = 0;
  // Done counts within one input and At runs on through the output. With a source of 100000 bytes,
  // blocks of 65536 and 34464 are copied, and the first database block is written at 100000.
  for (TZDRDatabaseFile* From : {&Source, &Database}) {
    const Int64 Size = From->GetSize();
    for (Int64 Done = 0; Done < Size;) {
      const auto Count = static_cast<Integer>(std::min<Int64>(Size - Done, static_cast<Int64>(Buffer.size())));
      From->ReadBuffer(Buffer.data(), 10474, false, Done, Count);
      Dest.WriteBuffer(Buffer.data(), 10475, false, At, Count);
      Done += Count;
      At += Count;
    }
  }
  // The destructor of the file object drops errors, so the explicit close is what lets a failure
  // surface.
  Dest.CloseFile();
}

void TZDRDiskDatabaseData::RemoveFromFile(TZDRBaseSession& S) {
  if (PageManager) {
    GetDiskPageManager()->RemoveDatabaseFromFile(S.DatabaseFileName, S.DatabaseFileNameUnicode);
    return;
  }
  TZDRDiskPageManager Own(LockParams);
  Own.RemoveDatabaseFromFile(S.DatabaseFileName, S.DatabaseFileNameUnicode);
}

bool TZDRDiskDatabaseData::DatabaseExists(TZDRBaseSession& S) {
  if (!DatabaseFileExists(S.DatabaseFileName, S.DatabaseFileNameUnicode)) return false;
  // An open database needs no further look. For a closed one the existence of the file is not
  // enough, so a manager examines its content.
  if (PageManager) return true;
  TZDRDiskPageManager Own(LockParams);
  return Own.IsDatabaseFile(S.DatabaseFileName, S.DatabaseFileNameUnicode);
}
