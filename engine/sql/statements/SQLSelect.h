// Queries: TZDRSQLSelect for one SELECT, TZDRTableReference for the tables,
// derived tables and joins of its FROM clause, TZDRQueryExprNode for query
// expressions that combine SELECTs with UNION, EXCEPT, MINUS and INTERSECT,
// and TZDRSQLUnion, the statement every query is run as.
//
// Grammar, as accepted (keywords in any case):
//   query_expression = term {(UNION | EXCEPT | MINUS) [ALL] [CORRESPONDING
//                      [BY "(" name_list ")"]] term} [ORDER BY ...]
//   term     = primary {INTERSECT [ALL] [CORRESPONDING ...] primary}
//   primary  = "(" query_expression [")"] | select
//   select   = SELECT [ALL | DISTINCT] [TOP n ["," start]] select_list
//              [INTO table_name] FROM table_ref {"," table_ref} [WHERE c]
//              [GROUP BY field {"," field}] [HAVING c] [ORDER BY ...]
//            | GET TABLES [n]
//   table_ref = table_primary {join}
//   table_primary = [MEMORY] [db "."] table [[AS] alias]
//            | "(" SELECT ... ")" [[AS] alias] | "(" table_ref ")"
//   join     = (CROSS | [NATURAL] [INNER | LEFT [OUTER] | RIGHT [OUTER]
//              | FULL [OUTER]]) JOIN table_primary [ON c | USING "(" names ")"]
// INTERSECT binds tighter than the others; all are left-associative. A
// statement that ends before its last token raises 30420 rather than ignore
// the rest (a misspelt WHERE would otherwise read as an alias).
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/SelectList.h"
#include "engine/sql/statements/SQLCommand.h"

class TParams;
class TZDRAO;
class TZDRExpression;
class TZDRWideStringList;

// One FROM entry.
class TZDRTableReference {
public:
  TZDRTableReference();
  ~TZDRTableReference();
  TZDRTableReference(const TZDRTableReference&) = delete;
  TZDRTableReference& operator=(const TZDRTableReference&) = delete;

  // The whole content moves into a new Left; this becomes the join of it
  // with Right. Join chains grow to the left: A JOIN B JOIN C is ((A, B), C).
  void MakeJoin(std::unique_ptr<TZDRTableReference> Right, Byte JoinType, std::unique_ptr<TZDRExpression> OnCondition,
                std::unique_ptr<TZDRWideStringList> UsingColumns, bool Natural);
  // Deep copy; 12189 for no source.
  void Assign(const TZDRTableReference* Source);
  // Hands the context to the ON conditions of this reference and below.
  void SetContext(TZDRStoredFunction* StoredFunction, TZDRLocalSession* Session, TZDRSQLParams* Params);

  static constexpr Byte rkTable = 0;
  static constexpr Byte rkJoin = 1;
  static constexpr Byte rkDerivedTable = 2;
  static constexpr Byte jtCross = 0;
  static constexpr Byte jtInner = 1;
  static constexpr Byte jtLeft = 2;
  static constexpr Byte jtRight = 3;
  static constexpr Byte jtFull = 4;

  Byte Kind = rkTable;
  AnsiString SessionName;
  AnsiString DatabaseName;
  WideString TableName;
  // The text of a derived table.
  WideString SubQuerySQL;
  // A copy of the query's parameters for a derived table.
  std::unique_ptr<TParams> SubQueryParams;
  WideString Alias;
  bool InMemory = false;
  bool Natural = false;
  Byte JoinType = jtCross;
  std::unique_ptr<TZDRTableReference> Left;
  std::unique_ptr<TZDRTableReference> Right;
  std::unique_ptr<TZDRWideStringList> UsingColumns;
  std::unique_ptr<TZDRExpression> OnCondition;
  // The virtual list of tables (GET TABLES).
  bool IsTableList = false;
};

class TZDRSQLSelect : public TZDRSQLCursorCommand {
public:
  // InQueryExpression: a later operand of a set operation, whose ORDER BY is
  // the query expression's.
  TZDRSQLSelect(TZDRLexer* Lexer, bool InQueryExpression, TZDRStoredFunction* StoredFunction,
                const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRSQLSelect() override;
  const char* ClassName() const override { return "TZDRSQLSelect"; }

  // The SELECT grammar and its errors (30155 .. 30194, 11337, 11655 ..
  // 11659, 11978); stops at the first token that continues no rule.
  void Parse() override;
  void BindContext() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;
  // The operator tree of the SELECT. It consumes the parse: the select
  // list, the pushed conditions and the join keys leave the statement.
  // 11764 names the first field of a WHERE part that finds no operator,
  // 30144 such a part without fields, 12230 an ON part that finds no place.
  std::unique_ptr<TZDRAO> BuildAlgebra(TZDRLocalSession* Session, TZDRSQLParams* Params) override;
  // The operator of one FROM entry (nullptr for an entry of no kind).
  std::unique_ptr<TZDRAO> BuildTableReference(TZDRTableReference& Entry, TZDRLocalSession* Session,
                                              TZDRSQLParams* Params);

  // In a sub-query: 30431 for a column qualified by a table of an outer
  // query that this FROM does not declare. Then hands this FROM's names and
  // the outer ones to the SELECT's own sub-queries.
  void CheckOuterReferences();

  Integer SelectCount() const noexcept { return SelectList.Count(); }
  Integer TableRefCount() const noexcept { return static_cast<Integer>(TableRefs.size()); }

  bool Distinct = false;
  // TOP count, start; -1 when absent.
  Integer TopCount = -1;
  Integer TopStart = -1;
  // The select list is "*" (also for GET TABLES).
  bool SelectAll = false;
  TZDRFields SelectList;
  std::vector<std::unique_ptr<TZDRTableReference>> TableRefs;
  std::unique_ptr<TZDRExpression> Where;
  TZDRFields GroupBy;
  std::unique_ptr<TZDRExpression> Having;
  bool InQueryExpression = false;

private:
  void ParseGetTables();
  void ParseSelectList();
  // A table reference with its joins into Entry.
  void ParseTableReference(TZDRTableReference& Entry);
  // A table primary into Entry; false when the current token starts none.
  bool ParseTablePrimary(TZDRTableReference& Entry);
  void ParseDerivedTable(TZDRTableReference& Entry);
  // [[AS] alias] after a table primary (AsCode after AS).
  void ParseTableAlias(TZDRTableReference& Entry, Integer AsCode);
  // The joins that follow a table primary, each made with MakeJoin.
  void ParseJoins(TZDRTableReference& Entry);
  // Visit(node) for every node of the select list, the ON conditions,
  // WHERE and HAVING.
  template <class TVisit>
  void VisitExpressionNodes(TVisit& Visit);
  // A WHERE, ON or HAVING condition from the current token.
  std::unique_ptr<TZDRExpression> ParseCondition();
};

// One node of a query expression: an operand (one SELECT) or a set
// operator over two nodes.
class TZDRQueryExprNode {
public:
  TZDRQueryExprNode();
  ~TZDRQueryExprNode();
  TZDRQueryExprNode(const TZDRQueryExprNode&) = delete;
  TZDRQueryExprNode& operator=(const TZDRQueryExprNode&) = delete;

  static constexpr Byte qkOperand = 0;
  static constexpr Byte qkUnion = 1;
  static constexpr Byte qkExcept = 2;
  static constexpr Byte qkIntersect = 3;

  // The content moves into a new Left; this becomes an operator node of Kind
  // over it and Right. Chains grow to the left.
  void Combine(Byte Kind, std::unique_ptr<TZDRQueryExprNode> Right,
               std::unique_ptr<TZDRWideStringList> CorrespondingColumns, bool Corresponding, bool All);
  // The first operand SELECT, depth first and left before right, that names
  // an INTO table; nullptr when none.
  TZDRSQLSelect* FindIntoSelect() const;
  // Deep copy; every operand a new SELECT assigned from the source's. 12194
  // for no source.
  void Assign(const TZDRQueryExprNode* Source);
  void SetContext(TZDRStoredFunction* StoredFunction, TZDRLocalSession* Session, TZDRSQLParams* Params);

  Byte Kind = qkOperand;
  std::unique_ptr<TZDRQueryExprNode> Left;
  std::unique_ptr<TZDRQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::unique_ptr<TZDRWideStringList> CorrespondingColumns;
  std::unique_ptr<TZDRSQLSelect> Select;
};

class TZDRSQLUnion : public TZDRSQLCursorCommand {
public:
  TZDRSQLUnion(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction, const TZDRSQLDatabaseParams& DatabaseParams);
  ~TZDRSQLUnion() override;
  const char* ClassName() const override { return "TZDRSQLUnion"; }

  // The query expression into ExprRoot, and the INTO destination of its
  // operands; 30193, 30194, 30420 besides the SELECT's errors.
  void Parse() override;
  void BindContext() override;
  std::unique_ptr<TZDRSQLCommand> NewInstance() const override;
  void Assign(const TZDRSQLCommand* Source) override;
  // The tree of the query expression with the ORDER BY of a set operation.
  std::unique_ptr<TZDRAO> BuildAlgebra(TZDRLocalSession* Session, TZDRSQLParams* Params) override;
  // One set operator per operator node, the SELECT's tree per operand.
  std::unique_ptr<TZDRAO> BuildNode(TZDRQueryExprNode& Node, TZDRLocalSession* Session, TZDRSQLParams* Params);

  std::unique_ptr<TZDRQueryExprNode> ExprRoot;
  // A UNION, EXCEPT or MINUS at the top level: ORDER BY belongs to the whole
  // expression.
  bool HasSetOperation = false;

private:
  std::unique_ptr<TZDRQueryExprNode> ParseExpression(Integer Depth);
  std::unique_ptr<TZDRQueryExprNode> ParseTerm(Integer Depth);
  std::unique_ptr<TZDRQueryExprNode> ParsePrimary(Integer Depth);
  // [ALL] [CORRESPONDING [BY "(" names ")"]] after a set operator, then the
  // right operand combined into Node.
  void ParseSetOperation(TZDRQueryExprNode& Node, Byte Kind, Integer Depth);
};
