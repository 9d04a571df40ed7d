// A session for storage tests: the fields the database data sets, an id when
// a test gives one, and a count of flushes; nothing of its own otherwise.
#pragma once

#include <array>
#include <stdexcept>

#include "engine/foundations/EngineUtils.h"
#include "engine/sessions/BaseSession.h"

class TStorageTestSession : public TZDRBaseSession {
public:
  TStorageTestSession() = default;
  explicit TStorageTestSession(Integer ID) { SessionID = ID; }
  bool IsConnected() override { return false; }
  void SetConnected(bool) override {}
  void FlushDatabase() override {
    ++Flushes;
    if (FlushFails) throw std::runtime_error("flush failed");
  }
  Double GetFormatVersion() override { return 0; }
  Cardinal GetSpaceCounter1() override { return 0; }
  Cardinal GetSpaceCounter2() override { return 0; }
  bool IsDatabaseEncrypted() override { return false; }
  bool IsPasswordNeeded() override { return false; }
  bool CheckPassword() override { return false; }
  bool DatabaseExists() override { return false; }
  void GetTableNames(TZDRWideStringList&) override {}
  void GetTablesInfo(bool, TZDRTableInfoArray&) override {}
  void GetTableInfo(const WideString&, TZDRTableChangeStamp&) override {}
  bool TableExists(const WideString&) override { return false; }
  void GetDatabaseScript(const std::array<bool, 9>&, WideString&) override {}
  void SaveDatabaseToStream(TStream&) override {}
  void LoadDatabaseFromStream(TStream&, Byte, Byte, Integer) override {}
  void AppendDatabaseToFile(const AnsiString&, const AnsiString&) override {}
  void DeleteDatabase() override {}
  bool IsValidDatabaseFile() override { return false; }
  bool InTransaction() override { return false; }
  void StartTransaction() override {}
  void Commit(bool) override {}
  void Rollback() override {}
  void CreateStoredFunction(const WideString&) override {}
  void AddStoredFunction(const WideString&, const WideString&) override {}
  void ParseStoredFunction(TZDRLexer&, TZDRSQLParams*, WideString&, TZDRStoredFunction*&) override {}
  void DropStoredFunction(const WideString&) override {}
  void AlterStoredFunction(const WideString&, const WideString&) override {}
  void RenameStoredFunction(const WideString&, const WideString&) override {}
  bool ExecuteStoredFunction(const WideString&, TZDRSQLParams*, TZDRVariant*) override { return false; }
  void GetStoredFunctionScript(const WideString&, WideString&) override {}
  TZDRStoredFunction* FindStoredFunction(TZDRLexer&, TZDRSQLParams*&, const TToken&) override { return nullptr; }
  void GetStoredFunctionNames(TStrings*, TStrings*, bool) override {}
  void GetStoredFunctionNameLists(TZDRWideStringList*, TZDRWideStringList*, bool) override {}
  void AppendStoredFunctionScripts(WideString&) override {}
  void Release() override {}

  Integer Flushes = 0;
  bool FlushFails = false;
};
