/*
 * Runs a sub-query's text as a separate query and turns its result into the value of an expression
 * node. StartEvaluation compares the statement's execution count with the one last noted and
 * decides whether a kept answer still holds; OpenQuery then gets a query from the registered
 * maker, hands it the parameter values and opens it. The scalar and EXISTS forms free the query as
 * soon as the answer is in the node's value, whereas the IN form leaves it open and searches it on
 * each evaluation. A failed run clears the evaluated mark, so the next call tries again.
 */
#include "engine/sql/ExprNodeSubQuery.h"

#include <atomic>

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/values/SQLParams.h"
#include "engine/values/ZDRVariant.h"

namespace {

// A static inside a function is initialised by the time it is first used, so a registrar that runs
// during the static initialisation of another source file can already store its maker here.
std::atomic<TZDRSubQueryMaker*>& CurrentMaker() noexcept {
  static std::atomic<TZDRSubQueryMaker*> maker{nullptr};
  return maker;
}

}  // namespace

WideString SubQueryTokenText(const TToken& Token) {
  switch (Token.TokenType) {
    case tktQuotedString:
      return EnclosedText(Token.Text, u'\'', u'\'');
    case tktBracketedString:
      return EnclosedText(Token.Text, u'[', u']');
    case tktBackQuotedString:
      return EnclosedText(Token.Text, u'`', u'`');
    // The token's text comes without the colon: a parameter token with the text id is written as
    // :id.
    case tktParameter:
      return u":" + Token.Text;
    default:
      return Token.Text;
  }
}

TZDRSubQueryMaker* SubQueryMaker() noexcept { return CurrentMaker().load(); }

// The exchange is one atomic step, so the pointer returned is exactly the one replaced.
TZDRSubQueryMaker* SetSubQueryMaker(TZDRSubQueryMaker* Maker) noexcept { return CurrentMaker().exchange(Maker); }

// ---- TZDRExprNodeSubQuery ------------------------------------------------------------

TZDRExprNodeSubQuery::TZDRExprNodeSubQuery(TZDRExpression* Owner, const WideString& SQL,
                                           const TZDRSQLParams* StatementParams, bool InMemory,
                                           const AnsiString& DatabaseName, const AnsiString& SessionName,
                                           bool Negated, TZDRExprNodePtr Operand)
    : TZDRExprNode(Owner),
      SQL(SQL),
      StatementParams(StatementParams),
      InMemory(InMemory),
      DatabaseName(DatabaseName),
      SessionName(SessionName),
      Negated(Negated) {
  // The counter is shared with the owner, so the node sees later executions without being told of
  // them.
  if (Owner != nullptr) ExecutionCount = Owner->ExecutionCount;
  if (Operand) {
    // The raw pointer must be taken before the move, which leaves the parameter empty. AddChild
    // receives the ownership; the member only points at the child.
    this->Operand = Operand.get();
    AddChild(std::move(Operand));
  }
}

TZDRExprNodeSubQuery::~TZDRExprNodeSubQuery() { FreeQuery(); }

void TZDRExprNodeSubQuery::FreeQuery() noexcept {
  try {
    Query.reset();
  } catch (...) {
    // A query that fails to close still goes.
  }
}

// Example: evaluated in execution 1, a second call in execution 1 returns false and the kept
// result is used; once the count is 2 the old query is freed and the answer is true. Without a
// counter the execution is taken as 0. The mark is set before the query has run, so callers must
// clear it when the run fails.
bool TZDRExprNodeSubQuery::StartEvaluation() {
  const Cardinal execution = ExecutionCount ? *ExecutionCount : 0;
  if (Evaluated && EvaluatedIn == execution) return false;
  // A later execution of a kept statement: what the last one found is stale.
  FreeQuery();
  Evaluated = true;
  EvaluatedIn = execution;
  return true;
}

TZDRSubQuery& TZDRExprNodeSubQuery::OpenQuery() {
  FreeQuery();
  TZDRSubQueryMaker* maker = SubQueryMaker();
  if (maker == nullptr)
    throw EZDRException(ZDRErrorNoSubQueryMaker, "Error - sub-queries need the query component, which is not linked");
  Query = maker->NewSubQuery(SQL, InMemory, DatabaseName, SessionName, OuterTableNames);
  try {
    // The values must be in place before Open, which runs the text with them.
    if (StatementParams != nullptr) Query->TakeParamValues(*StatementParams);
    Query->Open();
  } catch (...) {
    FreeQuery();
    throw;
  }
  // Type and size are taken from the first successful run and kept, so later executions do not
  // change what the node reports.
  if (ResultType == 0) {
    ResultType = Query->FirstFieldType();
    ResultSize = Query->FirstFieldSize();
  }
  return *Query;
}

TZDRVariant& TZDRExprNodeSubQuery::GetValue() {
  if (!StartEvaluation()) return Value;
  try {
    TZDRSubQuery& query = OpenQuery();
    // The row count is checked before the value is read, so exactly one row gets through: 0 raises
    // 10848 and 2 raises 10849.
    const Int64 count = query.RecordCount();
    if (count <= 0) throw EZDRException(10848, "Subquery returns no rows");
    if (count > 1) throw EZDRException(10849, "Subquery returns multiple rows");
    query.GetFirstFieldValue(Value);
  } catch (...) {
    // The next evaluation tries again rather than hold no value.
    Evaluated = false;
    FreeQuery();
    throw;
  }
  FreeQuery();
  return Value;
}

Byte TZDRExprNodeSubQuery::GetFieldType() {
  // This run neither sets the evaluated mark nor stores a value, so a later GetValue still runs
  // the query itself.
  if (ResultType == 0) {
    // The type is known once the text has run; its rows do not matter yet.
    OpenQuery();
    FreeQuery();
  }
  if (ResultType == 0) throw EZDRException(30283, "Cannot determine expression type");
  return ResultType;
}

Integer TZDRExprNodeSubQuery::GetDataSize() {
  // Called for its side effect: it makes sure the size has been filled in, running the query if
  // necessary.
  GetFieldType();
  return ResultSize;
}

void TZDRExprNodeSubQuery::CollectParams(TZDRExprNodeList& List) {
  if (StatementParams != nullptr && StatementParams->GetCount() > 0) List.push_back(this);
  TZDRExprNode::CollectParams(List);
}

void TZDRExprNodeSubQuery::CopySettings(const TZDRExprNodeSubQuery& Source) {
  SQL = Source.SQL;
  StatementParams = Source.StatementParams;
  InMemory = Source.InMemory;
  DatabaseName = Source.DatabaseName;
  SessionName = Source.SessionName;
  Negated = Source.Negated;
  ExecutionCount = Source.ExecutionCount;
  OuterTableNames = Source.OuterTableNames;
  ResultType = Source.ResultType;
  ResultSize = Source.ResultSize;
  // A copy runs its own query: it starts unevaluated.
  Evaluated = false;
  // The operand must be this node's own child, not the source's, which may be freed earlier.
  // Assign therefore lets the base class copy the children before it calls this.
  Operand = Source.Operand != nullptr && ChildCount() > 0 ? Child(0) : nullptr;
}

TZDRExprNodePtr TZDRExprNodeSubQuery::CreateEmptyCopy(TZDRExpression* Owner) {
  return std::make_unique<TZDRExprNodeSubQuery>(Owner, WideString(), nullptr, false, AnsiString(), AnsiString(), false,
                                                nullptr);
}

void TZDRExprNodeSubQuery::Assign(const TZDRExprNode* Source) {
  TZDRExprNode::Assign(Source);
  CopySettings(static_cast<const TZDRExprNodeSubQuery&>(*Source));
}

// ---- TZDRExprNodeSubQueryIN ----------------------------------------------------------

TZDRVariant& TZDRExprNodeSubQueryIN::GetValue() {
  // StartEvaluation stands first so that a new execution is always noted and its stale query
  // dropped; the second test reopens when the mark is set but no query is held.
  if (StartEvaluation() || !Query) {
    try {
      OpenQuery();
    } catch (...) {
      Evaluated = false;
      throw;
    }
  }
  if (Operand == nullptr) throw EZDRException(10850, "Error parsing subquery with IN - no argumnet passed");
  // The operand is evaluated on every call, while the opened result is reused.
  const bool found = Query->LocateFirstField(Operand->GetValue());
  // The last row's result keeps its block, which this one overwrites.
  Value.SetNull(dtLogical);
  // The comparison inverts only when Negated: for x = 3 and rows 1 and 3, IN gives true != false,
  // which is true, and NOT IN gives true != true, which is false.
  Value.SetAsBoolean(found != Negated);
  return Value;
}

Byte TZDRExprNodeSubQueryIN::GetFieldType() { return aftBoolean; }

TZDRExprNodePtr TZDRExprNodeSubQueryIN::CreateEmptyCopy(TZDRExpression* Owner) {
  return std::make_unique<TZDRExprNodeSubQueryIN>(Owner, WideString(), nullptr, false, AnsiString(), AnsiString(),
                                                  false, nullptr);
}

// ---- TZDRExprNodeSubQueryExists ------------------------------------------------------

TZDRVariant& TZDRExprNodeSubQueryExists::GetValue() {
  if (!StartEvaluation()) return Value;
  bool rows = false;
  try {
    // Only the presence of rows counts, so column values are not read.
    rows = OpenQuery().RecordCount() > 0;
  } catch (...) {
    Evaluated = false;
    FreeQuery();
    throw;
  }
  FreeQuery();
  Value.SetNull(dtLogical);
  // For NOT EXISTS over an empty result this is false != true, hence true.
  Value.SetAsBoolean(rows != Negated);
  return Value;
}

Byte TZDRExprNodeSubQueryExists::GetFieldType() { return aftBoolean; }

TZDRExprNodePtr TZDRExprNodeSubQueryExists::CreateEmptyCopy(TZDRExpression* Owner) {
  return std::make_unique<TZDRExprNodeSubQueryExists>(Owner, WideString(), nullptr, false, AnsiString(),
                                                      AnsiString(), false, nullptr);
}

bool HoldsSubQuery(const TZDRExprNode* Node) {
  if (Node == nullptr) return false;
  // The cast also matches the IN and EXISTS nodes, which derive from the scalar one. The search
  // goes depth first and stops at the first hit.
  if (dynamic_cast<const TZDRExprNodeSubQuery*>(Node) != nullptr) return true;
  for (Integer i = 0; i < Node->ChildCount(); ++i)
    if (HoldsSubQuery(Node->Child(i))) return true;
  return false;
}
