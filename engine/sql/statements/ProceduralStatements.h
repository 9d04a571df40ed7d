// The procedural statements: assignments to variables (":=", session
// variables written "@name", and inside a stored function its parameters,
// variables and RESULT), BEGIN ... END blocks, IF ... THEN ... [ELSE ...],
// and CREATE, DROP, ALTER and EXECUTE FUNCTION (or PROCEDURE).
//
// A block or an IF branch holds its statements; a copy (for a run of a
// stored function) holds runnable copies bound to the copy's session and
// parameter list, so two runs never share values. Function statements change
// the database's set at once, outside any transaction.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/ExprNodeVariable.h"
#include "engine/sql/Expression.h"
#include "engine/sql/StoredFunction.h"
#include "engine/sql/statements/SQLCommand.h"

// Native error of an assignment whose right side is no value.
constexpr Integer ZDRErrorAssignmentWithoutValue = 30482;

class TZDRSQLAssign : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  ~TZDRSQLAssign() override;
  const char* ClassName() const override { return "TZDRSQLAssign"; }

  // The current token is the target: 12056, 12057, 12055 (a name the
  // function does not declare), 12058, 12059, 12060; 30482 when no value
  // follows ":=".
  void Parse() override;
  // Evaluates the expression in Session with Params and writes the value
  // into the variable.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  void BindContext() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  // Owned by Expression, whose node it is not: the target.
  std::unique_ptr<TZDRExprNodeVariable> Variable;
  std::unique_ptr<TZDRExpression> Expression;
};

class TZDRRSQLBeginEndCommandsBlock : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  ~TZDRRSQLBeginEndCommandsBlock() override;
  const char* ClassName() const override { return "TZDRRSQLBeginEndCommandsBlock"; }

  // The current token is BEGIN (12240); inner blocks join this one's list.
  // The token after the closing END in the same statement stays current.
  // 12239, 12245.
  void Parse() override;
  // Each statement in order with the same arguments (12241 for a missing
  // one).
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  void SetParams(TZDRSQLParams* Params) override;
  void BindContext() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  std::vector<std::unique_ptr<TZDRSQLCommand>> Commands;
};

class TZDRSQLIfThenElse : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  ~TZDRSQLIfThenElse() override;
  const char* ClassName() const override { return "TZDRSQLIfThenElse"; }

  // IF condition THEN statement [ELSE statement]: 12231 .. 12235, 12242.
  void Parse() override;
  // Runs ThenCommand when the condition is true, else ElseCommand when
  // there is one (12243, 12244 for missing parts).
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  void SetParams(TZDRSQLParams* Params) override;
  void BindContext() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  std::unique_ptr<TZDRExpression> Condition;
  std::unique_ptr<TZDRSQLCommand> ThenCommand;
  std::unique_ptr<TZDRSQLCommand> ElseCommand;
};

class TZDRCreateStoredFunction : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  // Wipes the script.
  ~TZDRCreateStoredFunction() override;
  const char* ClassName() const override { return "TZDRCreateStoredFunction"; }

  // The current token is FUNCTION or PROCEDURE; the definition runs over
  // the next statements of the text through END;. 12102 without a session,
  // 12113 inside a function's body; the manager's parse errors.
  void Parse() override;
  // Adds the function (12175 for a name the database has). 12108 without a
  // session. A statement run again adds its script again.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;

  std::unique_ptr<TZDRStoredFunction> ParsedFunction;
  WideString Script;
};

class TZDRDropStoredFunction : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  const char* ClassName() const override { return "TZDRDropStoredFunction"; }

  // 12165, 12162; 30420 for tokens after the name.
  void Parse() override;
  // 12163 without a session; 12085 for an unknown name.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  WideString FunctionName;
};

class TZDRAlterStoredFunction : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  ~TZDRAlterStoredFunction() override;
  const char* ClassName() const override { return "TZDRAlterStoredFunction"; }

  // name 'script' | name MODIFY 'script' | name RENAME TO newname: 12210 ..
  // 12216, 12227, 12228; 30420 for tokens after the form.
  void Parse() override;
  // 12217 without a session, 12229 for a form not parsed.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;

  static constexpr Byte AlterNewScript = 8;
  static constexpr Byte AlterRename = 9;

  WideString FunctionName;
  WideString NewScript;
  WideString NewName;
  Byte AlterKind = 0;
  Integer ErrorLine = 0;
  Integer ErrorColumn = 0;
};

class TZDRExecuteStoredFunction : public TZDRSQLCommand {
public:
  using TZDRSQLCommand::TZDRSQLCommand;
  // Gives back the use the statement holds.
  ~TZDRExecuteStoredFunction() override;
  const char* ClassName() const override { return "TZDRExecuteStoredFunction"; }

  // The function is looked up and its arguments parsed: 12178, 12179,
  // 12180 for an unknown function, 12181 without a session.
  void Parse() override;
  // Runs the function on a copy of its parameters with the arguments'
  // values; a result is dropped. Each run holds a use of its own, so the
  // function outlives a drop while it runs. 12182 without a function.
  void Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
               bool RequestLive) override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  // Copies the arguments; the copy holds a use of the function of its own.
  void Assign(const TZDRSQLCommand* Source) override;

  // One use held for the statement's life.
  TZDRStoredFunction* Function = nullptr;
  std::unique_ptr<TZDRExpressions> Arguments;
};
