// TZDRLocalSession: the session that works on database data in this process
// (a database file, a named memory database or the temporary database). The
// storage reads its id, its database data and its transaction.
//
// Sessions of one database share one database data object: a session finds
// it in the open-database list or creates it there, both under the list's
// lock, and the object frees itself when its last session disconnects.
//
// The operations fall into three groups by what they need of the database
// data:
// - connected ones act only on the attached object (and answer empty, or
//   raise where a missing object is an error, when there is none);
// - attached ones need the attached object as well and raise when the
//   session is not connected: a disconnected session has no object that it
//   may safely keep (another session may free it at any time);
// - borrowed ones (questions about a database file that may be closed) use
//   the attached object or, without one, the open object of the database or
//   a new one that lives only for the call.
#pragma once

#include "engine/storage/table/StorageSession.h"

class TZDRStoredFunctionAccess;

class TZDRLocalSession : public TZDRStorageSession {
public:
  TZDRLocalSession();
  // Frees an open transaction (which rolls it back), then disconnects;
  // failures are dropped.
  ~TZDRLocalSession() override;

  bool IsConnected() override { return DatabaseData != nullptr; }
  // Connecting finds or creates the database data and connects to it (the
  // first session opens the file; the database data gives SessionID). A
  // failed connection releases the object again and leaves the session
  // disconnected. Disconnecting rolls back an open transaction first; the
  // session is disconnected afterwards even when that or the disconnection
  // fails, and the first failure is raised then.
  void SetConnected(bool value) override;
  // 20092 "Cannot create database. Database is already open" when the
  // database is open; otherwise creates it through new database data that is
  // released again (also on failure). The session stays disconnected.
  void CreateDatabase() override;
  // 11235 "Nil pointer occured" while not connected.
  void FlushDatabase() override;
  // Attached: raise 20150, 20151, 20152 while not connected.
  Double GetFormatVersion() override;
  Cardinal GetSpaceCounter1() override;
  Cardinal GetSpaceCounter2() override;
  // Borrowed.
  bool IsDatabaseEncrypted() override;
  bool IsPasswordNeeded() override;
  bool CheckPassword() override;
  // A memory or temporary database exists while it is open; a disk
  // database while its file exists.
  bool DatabaseExists() override;
  // Connected; nothing, an empty array, zeros while not connected.
  void GetTableNames(TZDRWideStringList& list) override;
  void GetTablesInfo(bool sorted, TZDRTableInfoArray& infos) override;
  void GetTableInfo(const WideString& tableName, TZDRTableChangeStamp& info) override;
  // Attached: 20153 while not connected.
  bool TableExists(const WideString& tableName) override;
  // The scripts of every table in list order through one read-only cursor,
  // then, with IncludeForeignKeys, a line break and every table's
  // foreign-key statements, then with IncludeStoredFunctions the stored
  // functions' scripts. No table (or no connection): an empty script.
  void GetDatabaseScript(const std::array<bool, 9>& options, WideString& script) override;
  // Attached (20154, 20155 while not connected); only a memory database
  // keeps itself in a stream, any other kind raises 10888 "Error -
  // operation is not supported". A database is saved uncompressed.
  void SaveDatabaseToStream(TStream& stream) override;
  void LoadDatabaseFromStream(TStream& stream, Byte compressionAlgorithm, Byte compressionMode,
                              Integer value) override;
  // Borrowed.
  void AppendDatabaseToFile(const AnsiString& sourceFileName, const AnsiString& targetFileName) override;
  void DeleteDatabase() override;
  bool IsValidDatabaseFile() override;

  // 10813 "Nil pointer occured" while not connected; 10814 "Transaction
  // already started in database '%s'"; 10831 "Cannot start transaction. Only
  // disk databases are allowed for this" on the temporary database and on a
  // memory database (neither can roll back).
  void StartTransaction() override;
  // 10815 and 10816 "Transaction is not started in database '%s'". A commit
  // that fails has already rolled everything back: the transaction is over
  // and gone either way.
  void Commit(bool flush) override;
  // 10817 and 10818 as above; the transaction is gone afterwards even when
  // a table fails to roll back.
  void Rollback() override;
  // Connected: every open table releases the locks of this SessionID.
  void ReleaseTableLocks() override;
  void FlushCache() override;
  // Connected; an empty comment while not connected.
  void GetTableComment(const WideString& tableName, WideString& comment) override;
  // 11969 "Nil pointer occured" while not connected.
  void SetTableComment(const WideString& tableName, const WideString& comment) override;

  // Each raises "Nil pointer occured" with its own code while not connected
  // (12000, 12104, 12108, 12001, 12209, 12223, 12002, 12003, 12090, 12004,
  // 12005, 12139), then goes to the database's stored-function manager.
  void CreateStoredFunction(const WideString& script) override;
  void AddStoredFunction(std::unique_ptr<TZDRStoredFunction>& function, const WideString& script) override;
  void ParseStoredFunction(TZDRLexer& lexer, const TToken& token, WideString& script,
                           std::unique_ptr<TZDRStoredFunction>& function) override;
  void DropStoredFunction(const WideString& name) override;
  void AlterStoredFunction(const WideString& name, const WideString& script) override;
  void RenameStoredFunction(const WideString& oldName, const WideString& newName) override;
  bool ExecuteStoredFunction(const WideString& name, TZDRSQLParams* params, TZDRVariant* result) override;
  void GetStoredFunctionScript(const WideString& name, WideString& script) override;
  // nullptr when the database has no such function (or no manager).
  TZDRStoredFunction* FindStoredFunction(TZDRLexer& lexer, std::unique_ptr<TZDRExpressions>& arguments,
                                         const TToken& token, TZDRStoredFunction* caller = nullptr) override;
  void GetStoredFunctionNames(TStrings* names, TStrings* scripts, bool withScripts) override;
  void GetStoredFunctionNameLists(TZDRWideStringList* names, TZDRWideStringList* scripts,
                                  bool withScripts) override;
  void AppendStoredFunctionScripts(WideString& script) override;

  // For a session whose database data is already gone: forgets it without
  // disconnecting and frees the session, which must have been made with new
  // and given up by its owner.
  void Release() override;

private:
  // The caller holds the open-database list's lock for the three below.
  // The open database data of this session's database, or nullptr.
  TZDRDatabaseData* FindDatabaseData();
  // New database data for this session's database, in the open-database
  // list: a memory database of the session's name, or the database file
  // with the session's options. The temporary database is made at engine
  // start only: without it 20156 is raised.
  TZDRDatabaseData* CreateDatabaseData();
  TZDRDatabaseData* GetOrCreateDatabaseData();
  // The name a memory database goes by.
  const AnsiString& MemoryDatabaseName() const noexcept;
  // The attached database data; Code "Error - session is not connected to
  // database '%s'" without one.
  TZDRDatabaseData& Attached(Integer code);
  // The attached database data; Code "Nil pointer occured" without one.
  TZDRDatabaseData& Connected(Integer code);
  // Runs Body with the attached database data or a borrowed one (see above).
  template <class TBody>
  auto Borrow(TBody&& body);
  // What the database data answers for a stored-function operation while
  // it has no stored-function manager.
  [[noreturn]] void RaiseNoStoredFunctionManager(Integer code);
  // The connected database's manager: "Nil pointer occured" with
  // ConnectionCode while not connected, the message above with ManagerCode
  // without a manager.
  TZDRStoredFunctionAccess& StoredFunctions(Integer connectionCode, Integer managerCode);
};
