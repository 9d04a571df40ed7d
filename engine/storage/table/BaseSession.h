// TZDRBaseSession: the abstract engine session, one client's connection to
// one database: the database's identification and creation parameters, the
// session's SQL parameters and its own named objects (the last value it drew
// from each sequence). The local session implements it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TStream;
class TStrings;
struct TToken;
class TZDRLexer;
class TZDRSQLParams;
class TZDRExpressions;
class TZDRStoredFunction;
class TZDRVariant;
class TZDRWideStringList;

class TZDRSessionNamedObject {
public:
  virtual ~TZDRSessionNamedObject() = default;
  WideString Name;
};

// The last value this session drew from the sequence of that name.
class TZDRSessionNamedObjectSequenceValue : public TZDRSessionNamedObject {
public:
  Int64 Value = 0;
};

class TZDRBaseSession {
public:
  TZDRBaseSession();
  // Wipes the passwords and the crypto settings. An implementation
  // disconnects in its own destructor, before this runs.
  virtual ~TZDRBaseSession();
  TZDRBaseSession(const TZDRBaseSession&) = delete;
  TZDRBaseSession& operator=(const TZDRBaseSession&) = delete;

  virtual bool IsConnected() = 0;
  virtual void SetConnected(bool value) = 0;
  // 10888 "Error - operation is not supported".
  virtual void CreateDatabase();
  virtual void FlushDatabase() = 0;
  virtual Double GetFormatVersion() = 0;
  virtual Cardinal GetSpaceCounter1() = 0;
  virtual Cardinal GetSpaceCounter2() = 0;
  virtual bool IsDatabaseEncrypted() = 0;
  virtual bool IsPasswordNeeded() = 0;
  virtual bool CheckPassword() = 0;
  virtual bool DatabaseExists() = 0;
  virtual void GetTableNames(TZDRWideStringList& list) = 0;
  virtual void GetTablesInfo(bool sorted, TZDRTableInfoArray& infos) = 0;
  virtual void GetTableInfo(const WideString& tableName, TZDRTableChangeStamp& info) = 0;
  virtual bool TableExists(const WideString& tableName) = 0;
  virtual void GetDatabaseScript(const std::array<bool, 9>& options, WideString& script) = 0;
  virtual void SaveDatabaseToStream(TStream& stream) = 0;
  virtual void LoadDatabaseFromStream(TStream& stream, Byte compressionAlgorithm, Byte compressionMode,
                                      Integer value) = 0;
  virtual void AppendDatabaseToFile(const AnsiString& sourceFileName, const AnsiString& targetFileName) = 0;
  virtual void DeleteDatabase() = 0;
  virtual bool IsValidDatabaseFile() = 0;
  virtual bool InTransaction() = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit(bool flush) = 0;
  virtual void Rollback() = 0;
  virtual void ReleaseTableLocks() {}
  virtual void FlushCache() {}
  virtual void GetTableComment(const WideString& tableName, WideString& comment);
  virtual void SetTableComment(const WideString& /*tableName*/, const WideString& /*comment*/) {}
  virtual void CreateStoredFunction(const WideString& script) = 0;
  // The function moves to the database once it holds it.
  virtual void AddStoredFunction(std::unique_ptr<TZDRStoredFunction>& function, const WideString& script) = 0;
  virtual void ParseStoredFunction(TZDRLexer& lexer, const TToken& token, WideString& script,
                                   std::unique_ptr<TZDRStoredFunction>& function) = 0;
  virtual void DropStoredFunction(const WideString& name) = 0;
  virtual void AlterStoredFunction(const WideString& name, const WideString& script) = 0;
  virtual void RenameStoredFunction(const WideString& oldName, const WideString& newName) = 0;
  virtual bool ExecuteStoredFunction(const WideString& name, TZDRSQLParams* params, TZDRVariant* result) = 0;
  virtual void GetStoredFunctionScript(const WideString& name, WideString& script) = 0;
  // Caller: the function whose body holds the call (its variables may
  // stand in the arguments), or nullptr.
  virtual TZDRStoredFunction* FindStoredFunction(TZDRLexer& lexer, std::unique_ptr<TZDRExpressions>& arguments,
                                                 const TToken& token, TZDRStoredFunction* caller = nullptr) = 0;
  virtual void GetStoredFunctionNames(TStrings* names, TStrings* scripts, bool withScripts) = 0;
  virtual void GetStoredFunctionNameLists(TZDRWideStringList* names, TZDRWideStringList* scripts,
                                          bool withScripts) = 0;
  virtual void AppendStoredFunctionScripts(WideString& script) = 0;
  virtual void Release() = 0;

  // The storage's names for the lock settings and the file name.
  TZDRLockParams LockParams() const noexcept { return {LockRetryCount, LockDelay}; }
  const AnsiString& DatabaseFileNameAnsi() const noexcept { return DatabaseFileName; }

  std::vector<std::unique_ptr<TZDRSessionNamedObject>> NamedObjects;
  AnsiString DatabaseName;
  AnsiString SessionName;
  AnsiString DatabaseFileName;
  WideString DatabaseFileNameUnicode;  // used instead of the ANSI name when set
  // -1 until the database data gives one on connection.
  Integer SessionID = -1;
  bool ReadOnly = false;
  bool Exclusive = false;
  bool Temporary = false;
  bool InMemory = false;
  Cardinal MaxSessionCount = 0;
  Cardinal PageSize = 0;
  Word ExtentPageCount = 0;
  Cardinal RandomSearchRetryCount = 0;
  Integer LockRetryCount = 0;
  Integer LockDelay = 0;
  TZDRCryptoInfo CryptoInfo;
  std::unique_ptr<TZDRSQLParams> Params;
  // The second password of the settings block; kept only to be wiped.
  AnsiString SecondPassword;

protected:
  // Overwrites both passwords, the key material and the settings.
  void WipeSecrets() noexcept;
};

// The first named object of exactly that name (case counts), or nullptr.
TZDRSessionNamedObjectSequenceValue* FindSessionSequenceValue(TZDRBaseSession& session, const WideString& name);
// Updates that object's value, or appends a new one.
void SetSessionSequenceValue(TZDRBaseSession& session, const WideString& name, Int64 value);
