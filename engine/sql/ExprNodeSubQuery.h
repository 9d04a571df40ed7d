// Sub-queries inside expressions: a scalar value (SELECT ...), a test
// x [NOT] IN (SELECT ...) and [NOT] EXISTS (SELECT ...).
//
// A sub-query is not planned into the outer statement's operator tree: the
// parser rebuilds its SQL text and the node runs that text as a query of its
// own against the outer statement's database. It is therefore independent of
// the outer row (not correlated): the scalar and EXISTS forms are evaluated
// once per execution of the statement, the IN form opens its query once per
// execution and searches it for every row. A replayed statement keeps its
// nodes, so each node notes the execution it was evaluated in and runs again,
// with the current parameter values, in a later one.
//
// The query component, a layer above, makes the queries (TZDRSubQueryMaker,
// registered by its static registrar); without one a sub-query raises 30430.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/ExprNode.h"
#include "platform/rtl/Types.h"

class TZDRSQLParams;
struct TToken;

// Native error of a sub-query while no query component is linked.
constexpr Integer ZDRErrorNoSubQueryMaker = 30430;
// Native error of a sub-query column that names a table of the outer query.
constexpr Integer ZDRErrorCorrelatedSubQuery = 30431;

// The query a sub-query node runs.
class TZDRSubQuery {
public:
  TZDRSubQuery() = default;
  virtual ~TZDRSubQuery() = default;
  TZDRSubQuery(const TZDRSubQuery&) = delete;
  TZDRSubQuery& operator=(const TZDRSubQuery&) = delete;

  // Every parameter of the query takes the value of the parameter of the
  // same name in Params, when there is one.
  virtual void TakeParamValues(const TZDRSQLParams& Params) = 0;
  // Runs the text; the result is positioned on its first row.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Active() = 0;
  virtual Int64 RecordCount() = 0;
  // The first result column's value in the current row, its field type and
  // its size.
  virtual void GetFirstFieldValue(TZDRVariant& Value) = 0;
  virtual Byte FirstFieldType() = 0;
  virtual Integer FirstFieldSize() = 0;
  // A row whose first column equals Value exactly (case-sensitive; a null
  // finds a null).
  virtual bool LocateFirstField(const TZDRVariant& Value) = 0;
};

class TZDRSubQueryMaker {
public:
  TZDRSubQueryMaker() = default;
  virtual ~TZDRSubQueryMaker() = default;
  TZDRSubQueryMaker(const TZDRSubQueryMaker&) = delete;
  TZDRSubQueryMaker& operator=(const TZDRSubQueryMaker&) = delete;

  // A prepared query of the text on the database and session given. The
  // names are the tables of the outer queries: a column of the sub-query
  // qualified by one of them that its own FROM does not declare under that
  // name raises 30431 when the sub-query is planned.
  virtual std::unique_ptr<TZDRSubQuery> NewSubQuery(const WideString& SQL, bool InMemory,
                                                    const AnsiString& DatabaseName, const AnsiString& SessionName,
                                                    const std::vector<WideString>& OuterTableNames) = 0;
};

// A token as a sub-query's rebuilt text writes it: names in brackets or back
// quotes and text literals enclosed again, a parameter as ":" and its name.
WideString SubQueryTokenText(const TToken& Token);

// The maker in use, or nullptr; not owned.
TZDRSubQueryMaker* SubQueryMaker() noexcept;
// Returns the previous one.
TZDRSubQueryMaker* SetSubQueryMaker(TZDRSubQueryMaker* Maker) noexcept;

// The scalar form; the IN and EXISTS forms change only how the value is
// found.
class TZDRExprNodeSubQuery : public TZDRExprNode {
public:
  // SQL is the rebuilt text; StatementParams (not owned; may be nullptr)
  // are the outer statement's parameters, whose values the sub-query's
  // parameters of the same names take at every execution. Operand (IN
  // only) becomes the only child.
  TZDRExprNodeSubQuery(TZDRExpression* Owner, const WideString& SQL, const TZDRSQLParams* StatementParams,
                       bool InMemory, const AnsiString& DatabaseName, const AnsiString& SessionName, bool Negated,
                       TZDRExprNodePtr Operand);
  ~TZDRExprNodeSubQuery() override;
  const char* ClassName() const override { return "TZDRExprNodeSubQuery"; }

  // The first row's first column: 10848 "Subquery returns no rows", 10849
  // "Subquery returns multiple rows".
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  Integer GetDataSize() override;
  // A sub-query is never handed to a table's cursor: its errors would come
  // out as a failed read there.
  bool IsTableLocal(TZDRExprOperator*) override { return false; }
  // In a text with parameters the node counts as one of them: the tree
  // that holds it is kept and executed again, and the node runs again with
  // the new values.
  void CollectParams(TZDRExprNodeList& List) override;
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* Owner) override;
  void Assign(const TZDRExprNode* Source) override;

  WideString SQL;
  const TZDRSQLParams* StatementParams = nullptr;
  bool InMemory = false;
  AnsiString DatabaseName;
  AnsiString SessionName;
  bool Negated = false;
  // The IN operand (the first child), or nullptr.
  TZDRExprNode* Operand = nullptr;
  // The tables the outer queries declare (set by the planner of the
  // statement that holds the node).
  std::vector<WideString> OuterTableNames;
  // Evaluated in the execution EvaluatedIn of the owning statement.
  bool Evaluated = false;
  Cardinal EvaluatedIn = 0;

protected:
  // True when the node must evaluate (again) in this execution; then marks it
  // evaluated.
  bool StartEvaluation();
  // The query of the text with the current parameter values.
  TZDRSubQuery& OpenQuery();
  void FreeQuery() noexcept;
  // Copies the text and settings of Source (the IN operand is the copied
  // first child).
  void CopySettings(const TZDRExprNodeSubQuery& Source);

  std::unique_ptr<TZDRSubQuery> Query;
  // The owning statement's execution count, taken when the node was made.
  std::shared_ptr<const Cardinal> ExecutionCount;
  Byte ResultType = 0;
  Integer ResultSize = 0;
};

class TZDRExprNodeSubQueryIN : public TZDRExprNodeSubQuery {
public:
  using TZDRExprNodeSubQuery::TZDRExprNodeSubQuery;
  const char* ClassName() const override { return "TZDRExprNodeSubQueryIN"; }

  // Whether the operand's value is among the first column's values (never
  // null); 10850 without an operand. The query stays open for later rows.
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  Integer GetDataSize() override { return 0; }
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* Owner) override;
};

class TZDRExprNodeSubQueryExists : public TZDRExprNodeSubQuery {
public:
  using TZDRExprNodeSubQuery::TZDRExprNodeSubQuery;
  const char* ClassName() const override { return "TZDRExprNodeSubQueryExists"; }

  // Whether the result has a row (inverted when Negated).
  TZDRVariant& GetValue() override;
  Byte GetFieldType() override;
  Integer GetDataSize() override { return 0; }
  TZDRExprNodePtr CreateEmptyCopy(TZDRExpression* Owner) override;
};

// Whether Node or any node below it is a sub-query.
bool HoldsSubQuery(const TZDRExprNode* Node);
