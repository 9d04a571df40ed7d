// TZDRStoredFunction: one parsed stored function, its parameter list (the
// declared parameters, the declared variables, and "RESULT" when a result is
// declared) and the statements of its body, which the function runs as
// copies bound to each caller's own parameter list.
//
// A function is shared by every session of its database. Callers take a use
// (BeginUse) before they run it and give it back (EndUse); the manager that
// gives a function up while it is in use only marks it Dropped, and the last
// EndUse frees it.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TZDRLocalSession;
class TZDRReadWriteThreadSyncBySingleCriticalSection;
class TZDRSQLParams;
class TZDRVariant;

// A statement of a function's body as the function runs it; the statement
// layer wraps its statements in this.
class TZDRStoredFunctionCommand {
public:
  virtual ~TZDRStoredFunctionCommand() = default;
  // Makes a runnable copy of the statement for Session and Params, runs it
  // (a result set it gives is dropped) and frees it, also on failure; 12186
  // when no copy can be made.
  virtual void RunCopy(TZDRLocalSession* Session, TZDRSQLParams* Params) = 0;
  // The statement is a CREATE FUNCTION (refused in a body).
  virtual bool IsCreateFunction() const { return false; }
};

using TZDRStoredFunctionCommands = std::vector<std::unique_ptr<TZDRStoredFunctionCommand>>;

class TZDRStoredFunction {
public:
  // Params may be empty; a declared result (ResultType not 0) appends the
  // null "RESULT" of that type, sized by ResultSize when above 0.
  TZDRStoredFunction(const WideString& Name, std::unique_ptr<TZDRStoredFunctionCommands> Commands,
                     Integer ResultSize, Byte ResultType, Integer ParamCount, std::unique_ptr<TZDRSQLParams> Params,
                     std::vector<Integer> ParamSizes = {});
  // Wipes the name; a statement that fails to go does not stop the others.
  ~TZDRStoredFunction();
  TZDRStoredFunction(const TZDRStoredFunction&) = delete;
  TZDRStoredFunction& operator=(const TZDRStoredFunction&) = delete;

  // Position in Params by name without regard to case; -1 when absent.
  Integer IndexOfParam(const WideString& Name) const;
  // A new list with a copy of every entry (names and values); nullptr when
  // the function has no list.
  std::unique_ptr<TZDRSQLParams> CopyParams() const;
  // The declared size of entry Index (0 when none was written).
  Integer ParamSize(Integer Index) const;
  Integer GetParamListCount() const;

  void BeginUse();
  // After the last use of a dropped function the function frees itself:
  // the caller must not touch it afterwards.
  void EndUse();
  // The manager gives the function up: freed now when unused, else marked
  // Dropped for its last EndUse. Function is nullptr afterwards.
  static void Release(TZDRStoredFunction*& Function) noexcept;
  Integer GetUseCount() const;

  // Runs the body with Params, the caller's own copy (CopyParams) with the
  // argument values in place; Result receives RESULT cast to ResultType.
  // 12118 without Result for a function with a result, 12114 for a list of
  // the wrong length, 12117 without "RESULT" in the list.
  void Execute(TZDRLocalSession* Session, TZDRSQLParams* Params, TZDRVariant* Result);

  WideString Name;
  Byte ResultType = 0;
  Integer ResultSize = 0;
  std::unique_ptr<TZDRSQLParams> Params;
  // Owned; nullptr for an empty body.
  std::unique_ptr<TZDRStoredFunctionCommands> Commands;
  Integer ParamCount = 0;

private:
  std::vector<Integer> FParamSizes;
  std::unique_ptr<TZDRReadWriteThreadSyncBySingleCriticalSection> UseLock;
  Integer UseCount = 0;
  bool Dropped = false;
};

// The function's use taken for a scope and given back at its end.
class TZDRStoredFunctionUse {
public:
  explicit TZDRStoredFunctionUse(TZDRStoredFunction* Function) : FFunction(Function) {
    if (FFunction != nullptr) FFunction->BeginUse();
  }
  ~TZDRStoredFunctionUse() {
    if (FFunction != nullptr) FFunction->EndUse();
  }
  TZDRStoredFunctionUse(const TZDRStoredFunctionUse&) = delete;
  TZDRStoredFunctionUse& operator=(const TZDRStoredFunctionUse&) = delete;

private:
  TZDRStoredFunction* FFunction;
};
