// The database kept in a file: the disk form of the database data.
//
// The first session to connect opens the file (page manager, system
// directory, active sessions file, table directory); every session takes a
// slot of the active sessions file as its id, or, on a file opened
// exclusively, the smallest free id; the last session to disconnect closes
// the file again. The questions about a database that nobody has open
// (version, page counts, encryption, password) open the file read-only for
// the time of the question.
//
// The table directory operations run under the inter-process table
// directory lock and refresh the directory first, so they see every other
// process's latest tables.
#pragma once

#include <functional>
#include <memory>

#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/table/DatabaseData.h"

class TZDRActiveSessionFile;
class TZDRDiskPageManager;
class TZDRStoredFunctionAccess;
class TZDRSystemDirectory;
class TZDRTableListFile;
struct TZDRTableListEntry;

class TZDRDiskDatabaseData;

// The statement layer registers how an opened database file gets its
// stored-function manager over the internal file at FirstPageNo (the
// system directory's stored-function entry). A file without that entry (a
// format before stored functions) gets none, and so does every file while no
// factory is registered (a program without the statement layer).
using TZDRDiskStoredFunctionManagerFactory =
    std::function<std::unique_ptr<TZDRStoredFunctionAccess>(TZDRDiskDatabaseData& Data, Integer FirstPageNo)>;
void RegisterDiskStoredFunctionManagerFactory(TZDRDiskStoredFunctionManagerFactory Factory);

class TZDRDiskDatabaseData : public TZDRDatabaseData {
  VX_CLASS(TZDRDiskDatabaseData, TZDRDatabaseData)

  TZDRDiskDatabaseData();
  // A file still open is closed here (failures go to the engine log); the
  // encryption settings are wiped.
  ~TZDRDiskDatabaseData() override;

  // 10843 when the connection limit is reached, 11334 for an id above it,
  // 10842 when every session slot is taken. A failed first connection closes
  // the file again; a failed later one gives its slot back.
  void ConnectSession(TZDRBaseSession& Session) override;
  // Gives the slot back (20095 on failure) and closes the file after the
  // last session.
  void DisconnectSession(TZDRBaseSession& Session) override;
  bool FreeWhenIdle() override;

  void GetTableNames(TZDRBaseSession& Session, TZDRWideStringList& List) override;
  void GetTableInfos(bool Sorted, TZDRTableInfoArray& Infos) override;
  // Zeros for a missing table.
  void GetTableChangeStamp(const WideString& TableName, TZDRTableChangeStamp& Stamp) override;
  bool TableExists(TZDRBaseSession& Session, const WideString& TableName) override;
  void GetTableComment(const WideString& TableName, WideString& Comment) override;
  void SetTableComment(const WideString& TableName, const WideString& Comment) override;

  // A new database file with its system files, left closed.
  void CreateDatabase(TZDRBaseSession& Session) override;
  void FlushDatabase() override;
  // Nothing when the commit went through the rollback journal, whose end
  // flushed the file already.
  void FlushAfterCommit() override;
  Double GetDatabaseVersion(TZDRBaseSession& Session) override;
  Integer GetTotalPageCount(TZDRBaseSession& Session) override;
  Integer GetFreePageCount(TZDRBaseSession& Session) override;
  // False when the file cannot be opened.
  bool IsEncrypted(TZDRBaseSession& Session) override;
  bool HasPassword(TZDRBaseSession& Session) override;
  // False when the file cannot be opened. On a closed database the session
  // gets the file's algorithm and mode in its settings.
  bool CheckPassword(TZDRBaseSession& Session) override;
  // Writes SourceFileName followed by the database file (by the session's
  // path; it must be closed by every process) as DestFileName.
  void EmbedIntoFile(TZDRBaseSession& Session, const AnsiString& SourceFileName,
                     const AnsiString& DestFileName) override;
  void RemoveFromFile(TZDRBaseSession& Session) override;
  bool DatabaseExists(TZDRBaseSession& Session) override;

  // A new disk table data object for the cursor's table name, in
  // TableDatas (which owns it); 10523 "Nil pointer occured" while the file
  // is closed.
  TZDRTableData* CreateTableData(TZDRCursor& Cursor) override;

  // 10498 when a file is already open.
  void OpenDatabaseFile(TZDRBaseSession& Session);
  void CloseDatabaseFile();
  bool LockTables(bool Write);
  bool UnlockTables();
  // The table directory entry of a table; the caller holds the table lock.
  bool FindTable(Cardinal NameHash, const WideString& Name, TZDRTableListEntry& Entry);
  bool FindTableWithComment(Cardinal NameHash, const WideString& Name, WideString& Comment,
                            TZDRTableListEntry& Entry);
  void ReadChangeStamp(const TZDRTableListEntry& Entry, TZDRTableChangeStamp& Stamp);
  void WriteChangeStamp(const TZDRTableListEntry& Entry, const TZDRTableChangeStamp& Stamp);

  // nullptr while the file is closed.
  TZDRDiskPageManager* GetDiskPageManager() const noexcept;
  TZDRTableListFile* GetTableList() const noexcept { return TableList.get(); }
  TZDRSystemDirectory* GetSystemDirectory() const noexcept { return SystemDirectory.get(); }
  TZDRActiveSessionFile* GetActiveSessions() const noexcept { return ActiveSessions.get(); }

  Integer MaxSessionCount = 0;
  Integer PageSize = 0;
  Word ExtentPageCount = 0;
  Integer RandomSearchRetryCount = 0;
  TZDRCryptoInfo CryptoInfo;

private:
  // The frame of every table directory operation: lock, refresh, Body,
  // unlock (an unlock failure replaces a pending error).
  template <class TBody>
  void WithTables(bool Write, Integer LockCode, Integer UnlockCode, TBody&& Body);
  void FreeSystemFiles() noexcept;

  std::unique_ptr<TZDRSystemDirectory> SystemDirectory;
  std::unique_ptr<TZDRActiveSessionFile> ActiveSessions;
  std::unique_ptr<TZDRTableListFile> TableList;
};
