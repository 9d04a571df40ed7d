// The stored functions of one database: their names, their scripts (the
// CREATE FUNCTION texts, which are the stored truth), a record per function
// and the parsed form of each function once it has been needed.
//
// TZDRStoredFunctionManager keeps the set in memory (memory databases, whose
// database stream carries it); TZDRDiskStoredFunctionManager keeps it in the
// database file and reads it again whenever another session or process
// changed it.
//
// Stream form (little-endian): Int32 Count, UInt32 ChangeCounter (left out
// with SkipHeader); Count items of 24 bytes (Created and Modified as 8-byte
// TDateTime doubles, NameHash, ScriptHash); the names, then the scripts, each
// as a packed name list (an empty one is the 8 bytes 8, 0).
//
// Threads: Lock guards the set. Lookups hold it for reading only while they
// find a function and take a use; the function then runs without the lock,
// kept alive by its use count. A function is parsed outside the lock and
// stored under write access when the entry is still unparsed and its script
// unchanged; of two parses at once one is kept. Changes hold write access.
#pragma once

#include <memory>
#include <vector>

#include "engine/storage/disk/StoredFunctionStorage.h"
#include "engine/storage/table/StoredFunctionAccess.h"
#include "platform/rtl/Types.h"

class TStream;
class TZDRDatabaseData;
class TZDRDiskPageManager;
class TZDRObjectNameArray;
class TZDRReadWriteThreadSyncByCriticalSections;

struct TStoredFunctionItem {
  TDateTime Created = 0;
  TDateTime Modified = 0;
  Integer NameHash = 0;
  Integer ScriptHash = 0;
};

// Native error of a function whose parse needs the function itself (a body
// that calls the function being parsed).
constexpr Integer ZDRErrorStoredFunctionRecursion = 30480;

class TZDRStoredFunctionManager : public TZDRStoredFunctionAccess {
public:
  explicit TZDRStoredFunctionManager(TZDRDatabaseData* DatabaseData);
  // Gives every parsed function up (one in use frees itself at its last
  // EndUse).
  ~TZDRStoredFunctionManager() override;

  // ---- the set (called with write access held) -------------------------------
  virtual void BeginAccess(bool Write);
  virtual void EndAccess();
  // 12175 for a name the set has (any case); the manager owns Function once
  // it is appended.
  virtual void AddFunction(std::unique_ptr<TZDRStoredFunction>& Function, const WideString& Script);
  virtual void DropFunction(const WideString& Name);
  virtual void AlterFunction(TZDRLocalSession* Session, const WideString& Name, const WideString& Script);
  // 12175 when NewName names another function of the set.
  virtual void RenameFunction(TZDRLocalSession* Session, const WideString& Name, const WideString& NewName);

  // ---- TZDRStoredFunctionAccess ------------------------------------------------
  void ParseAndAdd(TZDRLocalSession* Session, const WideString& Script) override;
  void LockedAddFunction(std::unique_ptr<TZDRStoredFunction>& Function, const WideString& Script) override;
  void ParseFunction(TZDRLocalSession* Session, TZDRLexer& Lexer, WideString& Script,
                     std::unique_ptr<TZDRStoredFunction>& Function, const TToken& Token) override;
  void LockedDropFunction(TZDRLocalSession* Session, const WideString& Name) override;
  void LockedAlterFunction(TZDRLocalSession* Session, const WideString& Name, const WideString& Script) override;
  void LockedRenameFunction(TZDRLocalSession* Session, const WideString& Name, const WideString& NewName) override;
  bool ExecuteFunction(TZDRLocalSession* Session, const WideString& Name, TZDRSQLParams* Params,
                       TZDRVariant* Result) override;
  void GetFunctionScript(const WideString& Name, WideString& Script) override;
  TZDRStoredFunction* FindFunction(TZDRLocalSession* Session, TZDRLexer& Lexer,
                                   std::unique_ptr<TZDRExpressions>& Arguments, const TToken& Token,
                                   TZDRStoredFunction* Caller) override;
  void GetFunctionNames(TStrings* Names, TStrings* Scripts, bool Sorted) override;
  void GetFunctionNameLists(TZDRWideStringList* Names, TZDRWideStringList* Scripts, bool Sorted) override;
  void GetAllScripts(WideString& Text) override;
  void SaveToStream(TStream& Stream) override;
  // The whole stream form, under write access (a memory database's load).
  void LoadFromStream(TStream& Stream) override;

  // ---- the rest --------------------------------------------------------------
  void Clear();
  Integer IndexOfName(const WideString& Name) const;
  // The parsed function of Name with one use taken for the caller, parsing
  // it when needed (12086 when its script does not parse); nullptr when the
  // set has no such name. Takes the lock itself.
  TZDRStoredFunction* UseParsedFunction(const WideString& Name, TZDRLocalSession* Session);
  // The caller holds write access.
  void LoadFromStream(TStream& Stream, bool SkipHeader);
  // The stream form from part 2 on (SkipHeader) or whole, sized first; with
  // SkipHeader 8 bytes that carry nothing follow the scripts.
  void SaveToMemoryStream(TStream& Stream, bool SkipHeader);

  Integer Count() const noexcept { return Header.Count; }
  const TZDRStoredFunctionHeader& GetHeader() const noexcept { return Header; }
  void SetChangeCounter(Cardinal Value) noexcept { Header.ChangeCounter = Value; }
  const std::vector<TStoredFunctionItem>& GetItems() const noexcept { return Items; }
  // The parsed form of entry Index or nullptr (for tests of the reload).
  TZDRStoredFunction* ParsedFunction(Integer Index) const;

protected:
  // 0 .. 3: names, scripts, parsed list, items differ from Count.
  void CheckCount(Integer FirstCode) const;
  void AdvanceChangeCounter() noexcept;
  void WriteParts(TStream& Stream, bool WithHeader, Integer HeaderCode, Integer ItemsCode, Integer NamesCode,
                  Integer ScriptsCode);
  TZDRDatabaseData* DatabaseData;
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> Lock;
  std::unique_ptr<TZDRObjectNameArray> Names;
  std::unique_ptr<TZDRObjectNameArray> Scripts;
  std::vector<TZDRStoredFunction*> Functions;
  TZDRStoredFunctionHeader Header;
  std::vector<TStoredFunctionItem> Items;
};

class TZDRDiskStoredFunctionManager final : public TZDRStoredFunctionManager {
public:
  // Opens the internal file at FileRef; the first use loads the set.
  TZDRDiskStoredFunctionManager(TZDRDatabaseData* DatabaseData, TZDRDiskPageManager* PageManager, Integer FileRef);
  ~TZDRDiskStoredFunctionManager() override;

  // Reads the header; reloads the set when it was never loaded or another
  // session or process changed it. With LockManager under write access,
  // with LockFile under the file's stored-function lock (12300).
  void Refresh(bool LockFile, bool LockManager);
  void Save();

  void AddFunction(std::unique_ptr<TZDRStoredFunction>& Function, const WideString& Script) override;
  void DropFunction(const WideString& Name) override;
  void AlterFunction(TZDRLocalSession* Session, const WideString& Name, const WideString& Script) override;
  void RenameFunction(TZDRLocalSession* Session, const WideString& Name, const WideString& NewName) override;
  bool ExecuteFunction(TZDRLocalSession* Session, const WideString& Name, TZDRSQLParams* Params,
                       TZDRVariant* Result) override;
  void GetFunctionScript(const WideString& Name, WideString& Script) override;
  TZDRStoredFunction* FindFunction(TZDRLocalSession* Session, TZDRLexer& Lexer,
                                   std::unique_ptr<TZDRExpressions>& Arguments, const TToken& Token,
                                   TZDRStoredFunction* Caller) override;
  void GetFunctionNames(TStrings* Names, TStrings* Scripts, bool Sorted) override;
  void GetFunctionNameLists(TZDRWideStringList* Names, TZDRWideStringList* Scripts, bool Sorted) override;
  void GetAllScripts(WideString& Text) override;

private:
  template <class TBody>
  void Change(Integer Code, TBody&& Body);

  std::unique_ptr<TZDRStoredFunctionStorage> Storage;
};
