// What the storage and the sessions need of a database's stored-function
// manager. The manager parses and runs SQL, so it lives in the statement
// layer; the database data owns it through these interfaces, and the
// statement layer registers how one is made (the memory and the disk
// database each declare a factory slot).
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TStream;
class TStrings;
class TZDRExpressions;
class TZDRLexer;
class TZDRLocalSession;
class TZDRSQLParams;
class TZDRStoredFunction;
class TZDRVariant;
class TZDRWideStringList;
struct TToken;

// The stream form of the set, which a memory database keeps in its own
// stream after its tables.
class TZDRStoredFunctionStreams {
public:
  virtual ~TZDRStoredFunctionStreams() = default;
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;
};

// The operations the local session forwards. Each raises the manager's own
// errors; the session adds the checks for a missing connection or manager.
class TZDRStoredFunctionAccess : public TZDRStoredFunctionStreams {
public:
  // Parses Script and adds the function.
  virtual void ParseAndAdd(TZDRLocalSession* Session, const WideString& Script) = 0;
  // Adds a parsed function; the manager takes it out of Function once it
  // holds it, so a refused add leaves it with the caller.
  virtual void LockedAddFunction(std::unique_ptr<TZDRStoredFunction>& Function, const WideString& Script) = 0;
  // A CREATE FUNCTION statement read from Lexer (its CREATE FUNCTION words
  // already read) into Function, with its captured text in Script.
  virtual void ParseFunction(TZDRLocalSession* Session, TZDRLexer& Lexer, WideString& Script,
                             std::unique_ptr<TZDRStoredFunction>& Function, const TToken& Token) = 0;
  virtual void LockedDropFunction(TZDRLocalSession* Session, const WideString& Name) = 0;
  virtual void LockedAlterFunction(TZDRLocalSession* Session, const WideString& Name, const WideString& Script) = 0;
  virtual void LockedRenameFunction(TZDRLocalSession* Session, const WideString& Name,
                                    const WideString& NewName) = 0;
  // False when there is no function of that name.
  virtual bool ExecuteFunction(TZDRLocalSession* Session, const WideString& Name, TZDRSQLParams* Params,
                               TZDRVariant* Result) = 0;
  // Empty when there is no function of that name.
  virtual void GetFunctionScript(const WideString& Name, WideString& Script) = 0;
  // The function named by Token with one use taken for the caller (given
  // back by EndUse) and its call's arguments parsed from Lexer; nullptr,
  // with the lexer unmoved, when Token names no function. Caller is the
  // function whose body holds the call: its variables may stand in the
  // arguments.
  virtual TZDRStoredFunction* FindFunction(TZDRLocalSession* Session, TZDRLexer& Lexer,
                                           std::unique_ptr<TZDRExpressions>& Arguments, const TToken& Token,
                                           TZDRStoredFunction* Caller) = 0;
  virtual void GetFunctionNames(TStrings* Names, TStrings* Scripts, bool Sorted) = 0;
  virtual void GetFunctionNameLists(TZDRWideStringList* Names, TZDRWideStringList* Scripts, bool Sorted) = 0;
  // Every script in order, joined by CR LF.
  virtual void GetAllScripts(WideString& Text) = 0;
};
