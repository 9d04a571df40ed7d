// TZDRDatabase: the component through which the program and the engine's own
// datasets reach one database, a database file, a named memory database or
// the engine's temporary database.
//
// It keeps the database's settings (file names, options, lock parameters,
// encryption), owns the engine session while connected, lists the datasets
// attached to it, counts how often it was opened (RefCount), fires the
// record and SQL events of its datasets and queries, and creates, deletes
// and renames database files. Every database component belongs to one
// session (Session.h); datasets find it there by DatabaseName.
//
// Connected while it has an engine session. Open connects when needed and
// raises RefCount; Disconnect closes every attached dataset, frees the
// engine session and sets RefCount to 0. The last dataset that lets go
// lowers RefCount through TZDRSession::CloseDatabase.
//
// HandleShared: a second component of the same session and name, both with
// HandleShared, borrows the first one's engine session. Disconnecting the
// borrower leaves the owner connected; disconnecting the owner disconnects
// its borrowers first, so that none keeps an engine session that is gone.
//
// Component-state errors (a missing name, an operation on an open or closed
// database) are EDatabaseError with the component's name in front; every
// other failure is an EZDRException.
//
// A database file in use cannot be deleted or renamed: before either, the
// database's own locks are asked (another session of this process, or a
// session slot of the file held by another process, or a process that has
// the file open exclusively), and the file system refuses a file that is
// open anywhere.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/components/DatabaseParams.h"
#include "engine/foundations/EngineUtils.h"
#include "platform/rtl/Classes.h"

class TDataSet;
class TStream;
class TStrings;
class TZDRCryptoParamsEditor;
class TZDRLocalSession;
class TZDRQuery;
class TZDRDataSet;
class TZDRReadWriteThreadSyncBySingleCriticalSection;
class TZDRSession;
class TZDRVariant;
class TZDRWideStringList;

// ---- events -----------------------------------------------------------------

enum TZDRDatabaseOperation : Byte {
  dbopCompact,
  dbopRepair,
  dbopCopy,
  dbopChangeDatabaseSettings,
  dbopBackup,
  dbopRestore
};

enum TZDRTableOperation : Byte {
  tbopImport,
  tbopExport,
  tbopCopy,
  tbopRestructure,
  tbopRepair,
  tbopBatchAppend,
  tbopBatchUpdate,
  tbopBatchAppendUpdate,
  tbopBatchCopy,
  tbopBatchDelete
};

// The values of one record, field by field.
using TZDRArrayOfTZDRVariant = std::vector<std::unique_ptr<TZDRVariant>>;

using TZDRDatabaseProgress =
    std::function<void(TObject* Sender, Double Progress, TZDRDatabaseOperation Operation, bool& Abort)>;
using TZDRTableProgress =
    std::function<void(TObject* Sender, Double Progress, TZDRTableOperation Operation, bool& Abort)>;
using TZDROnError =
    std::function<void(TObject* Sender, Integer ErrorCode, Integer NativeError, const AnsiString& ErrorMessage)>;
using TZDROnClientReceiveTextMessage = std::function<void(const AnsiString& Text)>;
using TZDROnClientReceiveUnicodeTextMessage = std::function<void(const WideString& Text)>;
using TZDROnClientReceiveBinaryMessage = std::function<void(const Byte* Buffer, Integer Size)>;
using TZDROnClientReceiveStreamMessage = std::function<void(TStream& Stream)>;
using TZDRBeforeInsertRecord = std::function<void(TZDRDataSet* Sender, const WideString& TableName,
                                                  const TZDRArrayOfTZDRVariant& FieldValues, bool& Abort)>;
using TZDRAfterInsertRecord =
    std::function<void(TZDRDataSet* Sender, const WideString& TableName, const TZDRArrayOfTZDRVariant& FieldValues)>;
using TZDRBeforeUpdateRecord =
    std::function<void(TZDRDataSet* Sender, const WideString& TableName, const TZDRArrayOfTZDRVariant& OldFieldValues,
                       const TZDRArrayOfTZDRVariant& NewFieldValues, bool& Abort)>;
using TZDRAfterUpdateRecord =
    std::function<void(TZDRDataSet* Sender, const WideString& TableName, const TZDRArrayOfTZDRVariant& OldFieldValues,
                       const TZDRArrayOfTZDRVariant& NewFieldValues)>;
using TZDRBeforeDeleteRecord = std::function<void(TZDRDataSet* Sender, const WideString& TableName,
                                                  const TZDRArrayOfTZDRVariant& FieldValues, bool& Abort)>;
using TZDRAfterDeleteRecord =
    std::function<void(TZDRDataSet* Sender, const WideString& TableName, const TZDRArrayOfTZDRVariant& FieldValues)>;
using TZDRBeforeExecuteSQL = std::function<void(TZDRQuery* Sender, bool& Abort)>;
using TZDRAfterExecuteSQL = std::function<void(TZDRQuery* Sender)>;

// ---- TZDRDatabase -------------------------------------------------------------

class TZDRDatabase : public TComponent {
  VX_CLASS(TZDRDatabase, TComponent)

  // Registers with Owner when that is a session, else with the default
  // session; DatabaseName becomes a unique "ZodederadDB_..." name.
  explicit TZDRDatabase(TComponent* AOwner);
  // A private component: it belongs to no session, so no other component's
  // name or state is asked, and it serves only to create, delete and ask
  // about its database (the database statements' own); it cannot connect.
  struct TPrivate {};
  TZDRDatabase(TComponent* AOwner, TPrivate);
  // Disconnects and leaves its session.
  ~TZDRDatabase() override;

  // ---- events (published; those marked "declared only" are never fired) ----
  TZDROnError OnError;  // declared only
  TNotifyEvent AfterConnect, AfterDisconnect, BeforeConnect, BeforeDisconnect;
  TNotifyEvent AfterServerShutdown, BeforeServerShutdown;  // declared only
  TNotifyEvent AfterConnectionLost, BeforeConnectionLost;  // declared only
  TZDRBeforeInsertRecord BeforeInsertRecord;
  TZDRBeforeUpdateRecord BeforeUpdateRecord;
  TZDRBeforeDeleteRecord BeforeDeleteRecord;
  TZDRBeforeExecuteSQL BeforeExecuteSQL;
  TZDRAfterInsertRecord AfterInsertRecord;
  TZDRAfterUpdateRecord AfterUpdateRecord;
  TZDRAfterDeleteRecord AfterDeleteRecord;
  TZDRAfterExecuteSQL AfterExecuteSQL;
  TZDRDatabaseProgress OnProgress;
  TZDRTableProgress OnTableProgress;
  TZDROnClientReceiveTextMessage OnReceiveTextMessage;                // declared only
  TZDROnClientReceiveUnicodeTextMessage OnReceiveUnicodeTextMessage;  // declared only
  TZDROnClientReceiveBinaryMessage OnReceiveBinaryMessage;            // declared only
  TZDROnClientReceiveStreamMessage OnReceiveStreamMessage;            // declared only

  // ---- properties ----
  bool Connected() const noexcept { return FEngineSession != nullptr; }
  // While loading, only remembered (applied by Loaded); otherwise Open or
  // Disconnect when the state differs.
  void SetConnected(bool Value);
  // The engine session's format version when connected, else 5.5.
  Double FormatVersion();
  bool KeepConnection() const noexcept { return FKeepConnection; }
  // False at RefCount 0 disconnects.
  void SetKeepConnection(bool Value);
  // The engine's temporary database (set by the session that makes it).
  bool Temporary() const noexcept { return FTemporary; }
  bool HandleShared() const noexcept { return FHandleShared; }
  void SetHandleShared(bool Value) noexcept { FHandleShared = Value; }
  bool HandleBorrowed() const noexcept { return FHandleBorrowed; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  // Takes effect at the next connection.
  void SetReadOnly(bool Value) noexcept { FReadOnly = Value; }
  Integer RefCount() const;
  TZDRSession* Session() const noexcept { return FSession; }
  const AnsiString& SessionName() const noexcept { return FSessionName; }
  void SetSessionName(const AnsiString& Value);
  const AnsiString& DatabaseName() const noexcept { return FDatabaseName; }
  void SetDatabaseName(const AnsiString& Value);
  bool InMemory() const noexcept { return FInMemory; }
  void SetInMemory(bool Value);
  // Setting either file name disconnects and clears the other one.
  const AnsiString& DatabaseFileNameAnsi() const noexcept { return FDatabaseFileNameAnsi; }
  void SetDatabaseFileNameAnsi(const AnsiString& Value);
  const AnsiString& DatabaseFileName() const noexcept { return FDatabaseFileNameAnsi; }
  void SetDatabaseFileName(const AnsiString& Value) { SetDatabaseFileNameAnsi(Value); }
  const WideString& DatabaseFileNameUnicode() const noexcept { return FDatabaseFileNameUnicode; }
  void SetDatabaseFileNameUnicode(const WideString& Value);
  bool Exclusive() const noexcept { return FExclusive; }
  void SetExclusive(bool Value) noexcept { FExclusive = Value; }
  TZDRBackupParamsEditor& BackupParams() const noexcept { return *FBackupParams; }
  TZDRLockParamsEditor& LockParams() const noexcept { return *FLockParams; }
  TZDROptionsEditor& Options() const noexcept { return *FOptions; }
  TZDRCryptoParamsEditor& CryptoParams() const noexcept { return *FCryptoParams; }
  // The engine session while connected (borrowed with HandleBorrowed).
  TZDRLocalSession* EngineSession() const noexcept { return FEngineSession; }

  // ---- connection ----
  // Connects when not connected, then raises RefCount by one. A failed open
  // leaves the component disconnected with RefCount unchanged.
  void Open();
  void Disconnect();
  // For a dataset whose database data was dropped underneath it (a query
  // that dropped its own database): frees the engine session without
  // closing any database data, which is gone, and forgets it. RefCount
  // stays for the session's CloseDatabase.
  void ReleaseEngineSession();
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- the database ----
  // Creates the database described by the component, which must be
  // disconnected and stays so.
  void CreateDatabase();
  void DeleteDatabase();
  bool Exists();
  // Renames the closed database's file and takes the new name; a failed
  // rename raises and changes nothing.
  void RenameDatabaseFile(const AnsiString& NewAnsiName, const WideString& NewUnicodeName);

  // ---- compact, repair and settings change (DatabaseMaintenance.cpp) ----
  // Each copies every table of the disk database into a new database file
  // written beside it and puts that file in the old one's place with one
  // atomic rename. The component must be disconnected (" 4") and Exclusive
  // (10743); memory and temporary databases are refused (10740 compact,
  // 10741 repair, 50029 settings change). The new database takes the
  // options and encryption that the opened file has, or those of the given
  // editors. Progress goes to OnProgress (0, after each table, 100 at the
  // end), each table's to OnTableProgress; a handler that sets Abort stops
  // the operation.
  //
  // Problems are entries of ErrorLog, not exceptions; only the checks above
  // and a failure to put the new file in place raise. Whatever fails, the
  // old file stays as it was, the component ends disconnected and the new
  // file is removed; except that a repair that could not carry every table
  // and key keeps the old file and leaves the repaired copy beside it (the
  // log names it).
  //
  // Raises 10739 with the log when the compact fails.
  void CompactDatabase();
  // Deep runs the record-level repair of each table, which keeps every
  // record it can read. True when the new file is in place and the log
  // stayed empty.
  bool RepairDatabase(AnsiString& ErrorLog, bool Deep);
  // Rebuilds the database with the given options and encryption (either
  // may be nullptr: the file's own then); the log is dropped.
  bool ChangeDatabaseSettings(const TZDROptionsEditor* NewOptions, const TZDRCryptoParamsEditor* NewCryptoParams);
  // The worker of the three above: a settings change when an editor is
  // given, else a repair with Repair (Deep counting only there), else a
  // compact. True when the new file is in place and, for a repair, the log
  // stayed empty.
  bool PerformDatabaseOperation(bool Repair, AnsiString& ErrorLog, const TZDRCryptoParamsEditor* NewCryptoParams,
                                const TZDROptionsEditor* NewOptions, bool Deep);

  // The steps of the worker in their order. Tests make one fail through
  // MaintenanceFaultHook, which sees each step before it runs (CopyTable once
  // per table, AddForeignKey once per key).
  enum class TMaintenanceStep : Byte {
    OpenDatabase,
    CreateNewDatabase,
    ReadTableNames,
    OpenNewDatabase,
    CopyTable,
    AddForeignKey,
    CloseNewDatabase,
    CloseDatabase,
    ReplaceFile,
  };
  std::function<void(TMaintenanceStep)> MaintenanceFaultHook;

  // ---- questions about the database file (DatabaseMaintenance.cpp) ----
  // Asked of the engine session, or of one made for the question when the
  // component is disconnected, under the session lock. The first three
  // raise "Database file '%s' does not exists" (10735, 10736, 10737) for a
  // missing file; an unreadable file answers False, True for CheckPassword
  // only when it is not encrypted.
  bool IsDatabaseEncrypted();
  bool IsPasswordNeeded();
  // Whether CryptoParams open the file; True for a file that is not
  // encrypted, whatever the password.
  bool CheckPassword();
  // Whether the file exists and holds a database of this engine (found by
  // its signature anywhere in the file); False, never an exception, for a
  // missing or foreign file.
  bool IsValidDatabaseFile();

  // ---- tables: the four below connect for the call when disconnected ----
  // False for an empty name and when no connection can be made.
  bool TableExists(const WideString& TableName);
  // 11952 for a nil list.
  void GetTableNames(TStrings* List);
  // 10877 for a nil list; the names are appended.
  void GetWideTableNames(TZDRWideStringList* List);
  void GetTablesInfo(bool Sorted, TZDRTableInfoArray& Info);
  void SetTableComment(const WideString& TableName, const WideString& Comment);

  // ---- transactions: each needs a connection ----
  bool InTransaction();
  void StartTransaction();
  void Commit(bool Flush);
  void Rollback();

  // ---- datasets ----
  TDataSet* GetDataSet(Integer Index) const;
  Integer GetDataSetCount() const noexcept { return static_cast<Integer>(FDataSets.size()); }
  // A dataset that bound itself to the database.
  void AddDataSet(TDataSet* DataSet);
  // Its first occurrence.
  void RemoveDataSet(TDataSet* DataSet);
  // Closes the datasets, the last first; closing detaches a dataset.
  void CloseDataSets();

  // ---- events fired by datasets and queries ----
  void DoBeforeInsertRecord(TZDRDataSet* DataSet, const WideString& TableName, const TZDRArrayOfTZDRVariant& Values,
                            bool& Abort);
  void DoBeforeUpdateRecord(TZDRDataSet* DataSet, const WideString& TableName,
                            const TZDRArrayOfTZDRVariant& OldValues, const TZDRArrayOfTZDRVariant& NewValues,
                            bool& Abort);
  void DoBeforeDeleteRecord(TZDRDataSet* DataSet, const WideString& TableName, const TZDRArrayOfTZDRVariant& Values,
                            bool& Abort);
  void DoBeforeExecuteSQL(TZDRQuery* Query, bool& Abort);
  void DoAfterInsertRecord(TZDRDataSet* DataSet, const WideString& TableName, const TZDRArrayOfTZDRVariant& Values);
  void DoAfterUpdateRecord(TZDRDataSet* DataSet, const WideString& TableName,
                           const TZDRArrayOfTZDRVariant& OldValues, const TZDRArrayOfTZDRVariant& NewValues);
  void DoAfterDeleteRecord(TZDRDataSet* DataSet, const WideString& TableName, const TZDRArrayOfTZDRVariant& Values);
  void DoAfterExecuteSQL(TZDRQuery* Query);
  void DoProgress(TZDRDatabaseOperation Operation, bool& Abort, Double Progress);

  // ---- checks ----
  // "Database name missing" unless temporary.
  void CheckDatabaseName();
  // "Cannot perform this operation on an open database 4" when connected.
  void CheckInactive();
  // The same with " 2".
  void CheckDisconnected();
  // "Database is not opened" when disconnected.
  void CheckConnected();

  // Finds the session named by SessionName (Activate: GetSession, raising
  // 20002; else FindSession) and moves there; Activate also activates it.
  void OpenSession(bool Activate);

protected:
  void Loaded() override;
  // A new engine session, or an exception when none can be made; the one
  // place where sessions are made, so that a test can stand in a failure.
  virtual std::unique_ptr<TZDRLocalSession> NewEngineSession() const;

private:
  friend class TZDRSession;

  // A database name is used by one open component only: the six-line error
  // when another registered component of that name has been opened.
  void ValidateName(const AnsiString& Name);
  // A new engine session with the component's settings.
  std::unique_ptr<TZDRLocalSession> MakeEngineSession() const;
  void CreateEngineSession();
  // Disconnects and frees the owned engine session; failures are dropped.
  void FreeEngineSession() noexcept;
  // The session is going away: nothing may point at it afterwards.
  void SessionGone(TZDRSession* Gone);
  // Disconnects the components of the session that borrow this one's
  // engine session.
  void DisconnectBorrowers();
  // Detaches the borrowers that a failure left connected, before the engine
  // session they point at is freed.
  void ForgetBorrowers() noexcept;
  // As CloseDataSets, going on past a dataset that fails to close.
  void CloseDataSetsDroppingFailures() noexcept;
  // Connects for Body when disconnected, and disconnects again afterwards.
  template <class TBody>
  void WithTemporaryConnection(TBody&& Body);
  // Body, then back to disconnected unless WasConnected, also on failure.
  template <class TBody>
  void RunAndRestoreConnection(bool WasConnected, TBody&& Body);
  // The part of Open that makes and connects the engine session.
  void ConnectEngineSession();
  // Refuses a database file that another session has open.
  void CheckFileNotInUse(Integer Code, const AnsiString& Message);
  // The file name for messages: the ANSI one, else the wide one.
  AnsiString FileDisplayName() const;
  // The frame of the four file questions: the session lock, an engine
  // session (made for the question when disconnected), Ask's answer.
  template <class TAsk>
  bool AskEngineSession(bool RefreshCrypto, TAsk&& Ask);
  // 10735 to 10737 for a missing file.
  void CheckFileExists(Integer Code);

  bool FKeepConnection = true;
  bool FTemporary = false;
  bool FStreamedConnected = false;
  bool FHandleBorrowed = false;
  bool FHandleShared = false;
  bool FReadOnly = false;
  bool FDisconnecting = false;
  Integer FRefCount = 0;
  TZDRLocalSession* FEngineSession = nullptr;  // owned unless FHandleBorrowed
  TZDRSession* FSession = nullptr;
  std::vector<TDataSet*> FDataSets;
  AnsiString FSessionName;
  AnsiString FDatabaseName;
  bool FInMemory = false;
  AnsiString FDatabaseFileNameAnsi;
  WideString FDatabaseFileNameUnicode;
  bool FExclusive = false;
  bool FConfiguring = false;
  bool FPrivate = false;
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> FLock;
  std::unique_ptr<TZDRBackupParamsEditor> FBackupParams;
  std::unique_ptr<TZDRLockParamsEditor> FLockParams;
  std::unique_ptr<TZDROptionsEditor> FOptions;
  std::unique_ptr<TZDRCryptoParamsEditor> FCryptoParams;
};

