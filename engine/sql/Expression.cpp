/*
 * Runs the life of a parsed expression: parsing fills Root, binding points its nodes at a cursor,
 * an operator or a record buffer, and evaluation asks the root node for its value. Many operations
 * only check that there is a tree and pass the call on to Root, so an empty expression answers
 * with nullptr, 0 or False instead of failing. Binding ends in Prepare, so that the nodes are
 * prepared against what they are bound to now. After ParseCondition and ParseValue the Lexer
 * pointer still points at the caller's lexer, which the expression doesn't own.
 */
#include "engine/sql/Expression.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprCursorAccess.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/ExprNodeCondition.h"
#include "engine/sql/ExprOperator.h"
#include "engine/sql/ExpressionParser.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

TZDRExpression::TZDRExpression(TZDRLocalSession* session, TZDRSQLParams* params) : Session(session), Params(params) {}

TZDRExpression::~TZDRExpression() { ClearTree(); }

void TZDRExpression::ClearTree() { Root.reset(); }

void TZDRExpression::Prepare() {
  if (Root) Root->Prepare();
}

void TZDRExpression::ParseCondition(TZDRLexer& lexer) {
  // The old tree goes before the first token is read, so a syntax error leaves the expression
  // empty.
  ClearTree();
  Lexer = &lexer;
  if (!lexer.PeekToken(Token))
    throw EZDRException::CreateFmt(30118, "Unexpected end of SQL command found at line %d, column %d", Token.Line,
                                   Token.Column);
  Root = ParseConditionTree(*this);
  FlattenAnd();
  if (Cursor != nullptr) Prepare();
}

void TZDRExpression::ParseValue(TZDRLexer& lexer) {
  Lexer = &lexer;
  if (!lexer.PeekToken(Token))
    throw EZDRException::CreateFmt(30136, "Unexpected end of SQL command found at line %d, column %d", Token.Line,
                                   Token.Column);
  // Root is replaced only when the parse returns; an error leaves the earlier tree in place.
  Root = ParseValueTree(*this);
}

void TZDRExpression::ParseFilterText(TZDRCursor* cursor, const WideString& text, bool caseInsensitive,
                                     bool partialCompare) {
  Cursor = cursor;
  CaseInsensitive = caseInsensitive;
  PartialCompare = partialCompare;
  TZDRLexer lexer(text, nullptr);
  // The lexer is a local of this method, so the pointer to it must be cleared on the way out, by
  // return or by exception. Declared after the lexer, this guard is destroyed before it.
  struct TLexerRelease {
    TZDRExpression& E;
    ~TLexerRelease() { E.Lexer = nullptr; }
  } release{*this};
  if (!lexer.NextCommand()) throw EZDRException(30119, "Blank SQL command");
  ParseCondition(lexer);
  // A filter is one condition; what follows it would be dropped unseen.
  TToken rest = Token;
  // In "A = 1 B = 2" the parse stops at B, which is then reported with its position. When the
  // current command is used up, a further command with a token in it counts as left over too.
  const bool more = rest.TokenType != tktNone || (lexer.NextCommand() && lexer.PeekToken(rest));
  if (more) {
    ClearTree();
    throw EZDRException::CreateFmt(ZDRErrorFilterTextLeftOver, "Unexpected token '%s' found at line %d, column %d",
                                   rest.Text, rest.Line, rest.Column);
  }
}

// Makes one flat list of a top-level AND, so that its conditions can be handled one by one. The
// children of a nested AND go to the end of the list and are examined there in turn, so deeper
// nesting unfolds in the same loop. The order can change: (a AND b) AND c starts as [(a AND b), c]
// and ends as [c, a, b].
void TZDRExpression::FlattenAnd() {
  if (!Root || Root->OperatorCode != ocAnd) return;
  auto& children = Root->Children;
  for (size_t i = 0; i < children.size();) {
    TZDRExprNode* child = children[i].get();
    if (child != nullptr && child->OperatorCode == ocAnd && dynamic_cast<TZDRExprNodeBoolean*>(child) != nullptr) {
      // Moved out before the erase, so the nested node outlives its place in the list while its
      // children are taken. The next child slides into position i, hence no increment here.
      TZDRExprNodePtr emptied = std::move(children[i]);
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
      for (auto& grandChild : emptied->Children) children.push_back(std::move(grandChild));
      emptied->Children.clear();
    } else {
      ++i;
    }
  }
}

void TZDRExpression::AssignFrom(const TZDRExpression& source, bool copyTree) {
  // The settings are copied before the tree, because the copied nodes get this expression as their
  // owner and can look at its session and parameters. ExecutionCount is a shared pointer, so the
  // copy follows the same counter as the source.
  Command = source.Command;
  StoredFunction = source.StoredFunction;
  Session = source.Session;
  Params = source.Params;
  Lexer = source.Lexer;
  CaseInsensitive = source.CaseInsensitive;
  PartialCompare = source.PartialCompare;
  NullsDistinct = source.NullsDistinct;
  ExecutionCount = source.ExecutionCount;
  ClearTree();
  if (copyTree && source.Root) Root = CopyNode(source.Root.get(), this);
}

TZDRVariant* TZDRExpression::GetResult(bool keepNull) {
  if (!Root) return nullptr;
  TZDRVariant& v = Root->GetValue();
  // An unknown condition counts as False, the way SQL filters rows. The type is set to logical
  // first, since the null may have had another one.
  if (v.IsNull() && !keepNull) {
    v.Clear(dtLogical);
    v.SetAsBoolean(false);
  }
  return &v;
}

bool TZDRExpression::GetResultAsBoolean() {
  if (!Root) throw EZDRException(30110, "Value is Null");
  return GetResult(false)->GetAsBoolean();
}

bool TZDRExpression::IsAggregated() { return Root && Root->IsAggregated(); }

bool TZDRExpression::IsCountAll() { return Root && Root->IsCountAll(); }

void TZDRExpression::ResetAggregates() {
  if (Root) Root->ResetAggregate();
}

void TZDRExpression::Accumulate(Integer rowCount) {
  if (Root) Root->Accumulate(rowCount);
}

// Looks at the root's code alone, while IsCountAll leaves the answer to the root node's own
// method.
bool TZDRExpression::IsCountAllNode() const { return Root && Root->OperatorCode == ocCountAll; }

void TZDRExpression::BindToCursor(TZDRCursor* cursor) {
  if (!Root) return;
  // The session is taken only when there is a tree and a cursor; a null cursor is still passed
  // down to the nodes. BindToOperator differs: it takes session and parameters even for an empty
  // expression.
  if (cursor != nullptr) Session = CursorSession(*cursor);
  Root->BindToCursor(cursor);
  Prepare();
}

void TZDRExpression::BindToOperator(TZDRExprOperator* op) {
  if (op != nullptr) {
    Session = op->GetSession();
    Params = op->GetParams();
  }
  if (!Root) return;
  Root->BindToOperator(op);
  Prepare();
}

void TZDRExpression::AssignRecordBuffer(void* buffer) {
  if (!Root) return;
  Root->SetRecordBuffer(buffer);
  Prepare();
}

Byte TZDRExpression::GetResultFieldType() { return Root ? Root->GetFieldType() : Byte(0); }

Integer TZDRExpression::GetResultSize() { return Root ? Root->GetDataSize() : 0; }

Integer TZDRExpression::GetResultPrecision() { return Root ? Root->GetPrecision() : 0; }

bool TZDRExpression::IsNullConstant() const {
  // A parameter is parsed into a constant node too, so a null parameter also answers True here,
  // and IsConstant is True for it.
  const auto* c = dynamic_cast<const TZDRExprNodeConst*>(Root.get());
  return c != nullptr && c->Value.IsNull();
}

bool TZDRExpression::IsFieldReference() const { return dynamic_cast<const TZDRExprNodeField*>(Root.get()) != nullptr; }

bool TZDRExpression::IsConstant() const { return dynamic_cast<const TZDRExprNodeConst*>(Root.get()) != nullptr; }

void TZDRExpression::GetFieldReference(WideString& tableName, WideString& fieldName) const {
  const auto* field = dynamic_cast<const TZDRExprNodeField*>(Root.get());
  if (field == nullptr) throw EZDRException(30198, "Node is not field");
  tableName = field->TableName;
  fieldName = field->FieldName;
}

void TZDRExpression::ResolveSelectListAliases(TZDRSelectListItem* items, Integer count) {
  if (Root) Root->ResolveSelectListAliases(items, count);
}

void TZDRExpression::CollectParams(TZDRExprNodeList& list) {
  if (Root) Root->CollectParams(list);
}

void TZDRExpression::CheckNoFieldReferences() {
  if (Root) Root->CheckNoFieldReferences();
}

// ---- TZDRExpressions ---------------------------------------------------------

TZDRExpressions::~TZDRExpressions() { Clear(); }

TZDRExpression* TZDRExpressions::Add(TZDRLocalSession* session, TZDRSQLParams* params) {
  FItems.push_back(std::make_unique<TZDRExpression>(session, params));
  return FItems.back().get();
}

void TZDRExpressions::Clear() {
  for (auto& item : FItems) {
    try {
      item.reset();
    } catch (...) {
      // One expression that fails to go must not keep the others.
    }
  }
  FItems.clear();
}

void TZDRExpressions::Assign(const TZDRExpressions* source) {
  // Tested before Clear, so that a missing source leaves the present list as it was.
  if (source == nullptr) throw EZDRException(12094, SNilPointer);
  Clear();
  for (const auto& item : source->FItems) Add(item->Session, item->Params)->AssignFrom(*item, true);
}

// ---- SQL type names ----------------------------------------------------------

Byte SQLTypeNameToAdvancedType(const WideString& name) {
  const AnsiString upper = WideToAnsi(WideUpperCase(name));
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (upper == row.Name) return row.AdvancedType;
  return 0;
}
