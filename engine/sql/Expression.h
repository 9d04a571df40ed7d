// TZDRExpression: a condition or a value parsed from SQL tokens into a tree
// of expression nodes that it owns, and the operations that bind, evaluate
// and copy that tree.
//
// The parser reads the current statement of a TZDRLexer by recursive descent
// with backtracking: an alternative that does not fit goes back to where it
// started and raises nothing; an error is raised only where a construct was
// recognised by its first word and its continuation is wrong. Parsing stops
// at the first token that continues no rule; that token stays current for
// the caller.
//
// Levels, lowest precedence first: OR; AND lists (and a comparison after a
// Boolean item); NOT; IS [NOT] TRUE/FALSE/UNKNOWN; parenthesised conditions;
// predicates (Boolean constants, comparisons, LIKE, IS [NOT] NULL, BETWEEN,
// IN lists); operands; value expressions; sums; products; signed items;
// text expressions; primaries.
#pragma once

#include <memory>
#include <vector>

#include "engine/foundations/Owned.h"
#include "engine/sql/ExprNode.h"
#include "engine/sql/Lexer.h"
#include "engine/values/SQLDataTypes.h"
#include "platform/rtl/Types.h"

class TZDRCursor;
class TZDRExprOperator;
class TZDRLocalSession;
class TZDRSQLCommand;
class TZDRSQLParams;
class TZDRStoredFunction;

// Native error of a text nested deeper than the parser follows.
constexpr Integer ZDRErrorExpressionTooDeep = 30404;
// Native error of a filter text with tokens after its condition.
constexpr Integer ZDRErrorFilterTextLeftOver = 30405;

// What the analysis of index conditions keeps of a tree (ConditionAnalysis).
struct TZDRIndexConditionPlan;

class TZDRExpression {
public:
  // Empty: case-sensitive, no partial comparison, nulls distinct.
  TZDRExpression(TZDRLocalSession* session, TZDRSQLParams* params);
  ~TZDRExpression();
  TZDRExpression(const TZDRExpression&) = delete;
  TZDRExpression& operator=(const TZDRExpression&) = delete;

  // ---- parsing -------------------------------------------------------------
  // A condition from the lexer's current token into a new tree, whose
  // top-level AND gathers every nested AND; prepared when Cursor is set.
  // 30118 when there is no current token.
  void ParseCondition(TZDRLexer& lexer);
  // A value expression into Root (empty when none fits); 30136 when there is
  // no current token.
  void ParseValue(TZDRLexer& lexer);
  // A dataset filter: the text as one condition on Cursor's fields. 30119
  // "Blank SQL command" for a text without tokens; tokens after the
  // condition raise 30405.
  void ParseFilterText(TZDRCursor* cursor, const WideString& text, bool caseInsensitive, bool partialCompare);

  // ---- the tree --------------------------------------------------------------
  void ClearTree();
  // The settings, the session and parameters of Source, and with CopyTree a
  // deep copy of its tree (else no tree).
  void AssignFrom(const TZDRExpression& source, bool copyTree);

  // The root's value; a null becomes False unless KeepNull. Nullptr without
  // a tree. The value belongs to the root node.
  TZDRVariant* GetResult(bool keepNull);
  // A null result is False; 30110 "Value is Null" without a tree.
  bool GetResultAsBoolean();
  bool IsAggregated();
  bool IsCountAll();
  void ResetAggregates();
  void Accumulate(Integer rowCount);
  bool IsCountAllNode() const;
  // Takes the cursor's session, binds every field to the cursor and its
  // current record buffer, then prepares.
  void BindToCursor(TZDRCursor* cursor);
  // Points every field at Buffer (a record of the bound cursor's layout),
  // then prepares.
  void AssignRecordBuffer(void* buffer);
  // Takes the operator's session and parameters, binds every field to a
  // column of the operator (a query's operator tree), then prepares.
  void BindToOperator(TZDRExprOperator* op);
  Byte GetResultFieldType();
  Integer GetResultSize();
  Integer GetResultPrecision();
  bool IsEmpty() const noexcept { return !Root; }
  bool IsNullConstant() const;
  bool IsFieldReference() const;
  bool IsConstant() const;
  // The names of a root field node; 30198 "Node is not field" otherwise.
  void GetFieldReference(WideString& tableName, WideString& fieldName) const;
  void ResolveSelectListAliases(TZDRSelectListItem* items, Integer count);
  void CollectParams(TZDRExprNodeList& list);
  void CheckNoFieldReferences();

  // ---- state ---------------------------------------------------------------
  // Not owned; the token source while parsing.
  TZDRLexer* Lexer = nullptr;
  TToken Token;
  // Fields made while parsing bind to it at once.
  TZDRCursor* Cursor = nullptr;
  TZDRSQLCommand* Command = nullptr;
  TZDRStoredFunction* StoredFunction = nullptr;
  TZDRLocalSession* Session = nullptr;
  TZDRSQLParams* Params = nullptr;
  TZDRExprNodePtr Root;
  // Comparisons and LIKE made by the parser ignore case.
  bool CaseInsensitive = false;
  // A text constant ending in "*" makes a comparison a prefix comparison.
  bool PartialCompare = false;
  bool NullsDistinct = true;
  bool InMemory = false;
  AnsiString DatabaseName;
  AnsiString SessionName;
  // The executions of the statement the expression belongs to (nullptr
  // outside a statement): a sub-query evaluated in an earlier execution
  // runs again.
  std::shared_ptr<const Cardinal> ExecutionCount;
  // What the search for index conditions found in this tree, for the next
  // run of the same tree: it checks everything it kept against the tree and
  // the table's indexes before using it.
  TZDROwned<TZDRIndexConditionPlan> IndexPlan{nullptr, nullptr};

private:
  void Prepare();
  void FlattenAnd();
};

// A list of owned expressions (the arguments of a call).
class TZDRExpressions {
public:
  TZDRExpressions() = default;
  ~TZDRExpressions();
  TZDRExpressions(const TZDRExpressions&) = delete;
  TZDRExpressions& operator=(const TZDRExpressions&) = delete;

  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TZDRExpression* Items(Integer index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TZDRExpression* Add(TZDRLocalSession* session, TZDRSQLParams* params);
  void Clear();
  // Deep copies of Source's expressions; 12094 for no source.
  void Assign(const TZDRExpressions* source);

private:
  std::vector<std::unique_ptr<TZDRExpression>> FItems;
};

// The name of a field type, GetSQLTypeName, comes with the value system.
// The field type of the first row whose name is Name in upper case; 0 when
// none. (SQLTypeNameToFieldType of the foundations gives the data type.)
Byte SQLTypeNameToAdvancedType(const WideString& name);
