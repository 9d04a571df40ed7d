/*
 * Holds what SQL statements share: reading tokens, parsing table names, column lists and sort
 * keys, filling in parameter values, and making copies for a run. On top of that, cursor
 * statements turn themselves into an algebra tree, lock its tables, execute it and unlock them.
 * Names written in the statement come before those in DatabaseParams, the settings of its query.
 * The tree outlives a successful Execute: SetParams can write new values into its constants, and
 * Run then executes it again without rebuilding. The routines for names and lists start at
 * CurrentToken and leave the first token they did not use current.
 */
#include "engine/sql/statements/SQLCommand.h"

#include <limits>
#include <typeinfo>

#include "engine/components/ZDRDataSet.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeArithmetic.h"
#include "engine/sql/Expression.h"
#include "engine/sql/algebra/ZDRAO.h"
#include "engine/components/EngineCursor.h"
#include "engine/sql/statements/ParseMessages.h"
#include "engine/values/SQLParams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {


}  // namespace

// Takes digits only, without a sign, and leaves value untouched on failure. The limit of 11
// characters keeps the 64-bit sum from overflowing; the range test then decides, so 2147483647
// passes and 2147483648 does not. '42' gives 4, then 4 * 10 + 2 = 42.
bool TokenToInteger(const TToken& token, Integer& value) {
  if (token.TokenType != tktInt || token.Text.empty() || token.Text.size() > 11) return false;
  Int64 v = 0;
  for (WideChar c : token.Text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (v > std::numeric_limits<Integer>::max()) return false;
  value = static_cast<Integer>(v);
  return true;
}

// ---- TZDRSQLCommand ------------------------------------------------------------

TZDRSQLCommand::TZDRSQLCommand(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                               const TZDRSQLDatabaseParams& DatabaseParams)
    : Lexer(Lexer), StoredFunction(StoredFunction), DatabaseParams(DatabaseParams) {
  if (Lexer != nullptr) Lexer->PeekToken(CurrentToken);
}

TZDRSQLCommand::~TZDRSQLCommand() { DatabaseParams.WipeNames(); }

void TZDRSQLCommand::CreateParamNodes() {
  if (!FOwnParamNodes) FOwnParamNodes = std::make_unique<TZDRExprNodeList>();
  ParamNodes = FOwnParamNodes.get();
}

void TZDRSQLCommand::Run(TZDRLocalSession* Session, bool RequestLive, TZDRSQLParams* Params, bool& ReadOnly) {
  // The flag lets a cursor statement keep its tree. It has to be cleared on both ways out, or a
  // later direct Execute would reuse the tree instead of building a new one.
  IsRerun = true;
  try {
    Execute(Session, true, Params, ReadOnly, RequestLive);
  } catch (...) {
    IsRerun = false;
    throw;
  }
  IsRerun = false;
}

void TZDRSQLCommand::SetParams(TZDRSQLParams* Params) {
  if (ParamNodes == nullptr || Params == nullptr) return;
  for (TZDRExprNode* node : *ParamNodes) {
    // A parameter node is a constant node itself, told by its type alone.
    auto* constant = node != nullptr && typeid(*node) == typeid(TZDRExprNodeConst)
                         ? static_cast<TZDRExprNodeConst*>(node)
                         : dynamic_cast<TZDRExprNodeConst*>(node);
    if (constant == nullptr) continue;
    // Matching goes by the hash of the name, and each node is looked up separately, so a parameter
    // used twice is filled twice. One missing from Params keeps its former value.
    const Integer index = Params->IndexOfHash(constant->ParamNameHash);
    if (index >= 0) constant->SetParamValue(*Params->GetItem(index), true);
  }
}

void TZDRSQLCommand::Assign(const TZDRSQLCommand* Source) {
  if (Source == nullptr) throw EZDRException(12184, SNilPointer);
  // The classes must be identical, not just related, because derived Assign methods cast Source to
  // their own type on the strength of this test.
  if (typeid(*Source) != typeid(*this))
    throw EZDRException::CreateFmt(
        12185, "Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s",
        AnsiString(ClassName()), AnsiString(Source->ClassName()));
  InMemory = Source->InMemory;
  IntoDatabaseName = Source->IntoDatabaseName;
  IntoTableName = Source->IntoTableName;
  DatabaseName = Source->DatabaseName;
  TableName = Source->TableName;
}

std::unique_ptr<TZDRSQLCommand> TZDRSQLCommand::Clone(const TZDRSQLCommand& Source, TZDRLocalSession* Session,
                                                      TZDRSQLParams* Params) {
  std::unique_ptr<TZDRSQLCommand> result = Source.NewInstance();
  if (!result) throw EZDRException(12184, SNilPointer);
  result->Assign(&Source);
  result->RunSession = Session;
  result->RunParams = Params;
  if (Session != nullptr)
    FillSessionDescriptor(Session, result->DatabaseParams);
  else
    result->DatabaseParams = Source.DatabaseParams;
  // Comes last: it hands RunSession and RunParams to the expressions and nested statements that
  // Assign has just created.
  result->BindContext();
  return result;
}

// ---- parse routines --------------------------------------------------------------

bool TZDRSQLCommand::GetToken() {
  if (Lexer == nullptr) {
    CurrentToken = TToken{};
    return false;
  }
  // Does not move the lexer: calling it again gives the same token, while NextToken goes on to the
  // next.
  return Lexer->PeekToken(CurrentToken);
}

bool TZDRSQLCommand::NextToken() {
  if (Lexer == nullptr) {
    CurrentToken = TToken{};
    return false;
  }
  return Lexer->GetNextToken(CurrentToken);
}

bool TZDRSQLCommand::ExpectNextToken(TTokenKinds Kinds, Integer ErrorCode, const char* Message, const char* Expected) {
  if (!NextToken()) {
    // An ErrorCode of -1 asks for a plain false instead of an exception, though a token of the
    // wrong kind has been consumed even so. With another code the end of the text raises 30161,
    // not ErrorCode.
    if (ErrorCode == -1) return false;
    RaiseEnd(30161);
  }
  if (HasKind(Kinds, CurrentToken)) return true;
  if (ErrorCode == -1) return false;
  if (Expected != nullptr)
    throw EZDRException::CreateFmt(ErrorCode, Message, Expected, CurrentToken.Text, CurrentToken.Line,
                                   CurrentToken.Column);
  RaiseAtToken(ErrorCode, Message);
}

// 'sales.orders' gives DatabaseName sales and TableName orders; 'MEMORY t' sets InMemory and
// TableName t. The flags record what was written, so the query's defaults only fill what was left
// out.
void TZDRSQLCommand::ParseTableName() {
  if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(30230, kTableNameExpected);
  bool memoryWritten = false;
  if (IsWord(CurrentToken, swMEMORY)) {
    memoryWritten = true;
    InMemory = true;
    ExpectNextToken(tkNames, 30231, kTableNameExpected);
  }
  TableName = CurrentToken.Text;
  bool databaseWritten = false;
  const Integer nameIndex = Lexer->GetTokenIndex();
  TToken next;
  if (Lexer->PeekNextToken(next) && next.TokenType == tktDot) {
    const WideString first = CurrentToken.Text;
    NextToken();
    if (NextToken() && HasKind(tkNamesAndWords, CurrentToken)) {
      DatabaseName = WideToAnsi(first);
      TableName = CurrentToken.Text;
      databaseWritten = true;
    } else {
      // No name follows the dot, so the lexer goes back to the first name, which stays the table
      // name. The dot is then left for the caller.
      Lexer->SetTokenIndex(nameIndex, CurrentToken);
    }
  }
  NextToken();
  if (GetInMemory() && !memoryWritten) InMemory = true;
  // A table marked MEMORY in a query that is not in memory gets no default here, as the query's
  // database would be the wrong one; SetupDataSet then names it MEMORY.
  if (InMemory == GetInMemory() && !databaseWritten) DatabaseName = GetDatabaseName();
}

void TZDRSQLCommand::ParseNameList(std::unique_ptr<TZDRWideStringList>& List) {
  // Only names stand here, so a column named like a reserved word is taken
  // as written, as CREATE TABLE takes it.
  if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(10408, kFieldNameExpected);
  if (!List) List = std::make_unique<TZDRWideStringList>(0, 10, 100);
  for (;;) {
    List->Add(CurrentToken.Text);
    NextToken();
    if (CurrentToken.TokenType != tktComma) return;
    NextToken();
    if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(10406, kUnexpectedToken);
  }
}

void TZDRSQLCommand::ParseFieldList(TZDRFields& Fields) {
  for (;;) {
    const TToken start = CurrentToken;
    std::unique_ptr<TZDRExpression> expression = NewExpression();
    // The full expression parser is used so that 't.a' is read as one item, but only a plain field
    // is accepted: 'a + 1' parses and is then refused with 10409, reported at the token where it
    // started.
    expression->ParseValue(*Lexer);
    GetToken();
    if (!expression->IsFieldReference())
      throw EZDRException::CreateFmt(10409, kFieldNameExpected, start.Text, start.Line, start.Column);
    TZDRSelectListItem item;
    expression->GetFieldReference(item.TableName, item.FieldName);
    Fields.Add(std::move(item));
    if (CurrentToken.TokenType != tktComma) return;
    NextToken();
    if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(10410, kUnexpectedToken);
  }
}

bool TZDRSQLCommand::GetInMemory() const { return DatabaseParams.Valid && DatabaseParams.InMemory; }

AnsiString TZDRSQLCommand::GetDatabaseName() const {
  if (!DatabaseName.empty() || !DatabaseParams.Valid) return DatabaseName;
  return DatabaseParams.DatabaseName;
}

AnsiString TZDRSQLCommand::GetSessionName() const {
  return DatabaseParams.Valid ? DatabaseParams.SessionName : AnsiString();
}

void TZDRSQLCommand::SetupDataSet(TZDRDataSet& DataSet) const {
  // MEMORY names the memory database; the query's own database is kept only
  // for a table written without it.
  const bool memory = InMemory || GetInMemory();
  AnsiString database = GetDatabaseName();
  if (InMemory && !GetInMemory() && DatabaseName.empty()) database = "MEMORY";
  DataSet.SetInMemory(memory);
  DataSet.SetDatabaseName(database);
  if (auto* table = dynamic_cast<TZDRTable*>(&DataSet)) table->SetTableName(TableName);
  const AnsiString session = GetSessionName();
  // The session name is given only if the data set uses the statement's own database. When MEMORY
  // was put in above for a query on another database, the names differ and the session is left
  // out.
  if (!session.empty() && CompareText(GetDatabaseName(), DataSet.DatabaseName()) == 0) DataSet.SetSessionName(session);
}

std::unique_ptr<TZDRExpression> TZDRSQLCommand::NewExpression() {
  auto expression = std::make_unique<TZDRExpression>(nullptr, nullptr);
  SetupExpression(*expression);
  return expression;
}

void TZDRSQLCommand::SetupExpression(TZDRExpression& Expression) {
  Expression.Session = RunSession != nullptr ? RunSession : DatabaseParams.Session;
  Expression.Params = RunParams;
  Expression.Command = this;
  Expression.StoredFunction = StoredFunction;
  Expression.InMemory = GetInMemory();
  Expression.DatabaseName = GetDatabaseName();
  Expression.SessionName = GetSessionName();
  // The counter is shared rather than copied, so the increment in TZDRSQLCursorCommand::Execute is
  // seen by the expression.
  Expression.ExecutionCount = ExecutionCount;
}

bool TZDRSQLCommand::HasQueryParams() const {
  if (Lexer == nullptr) return ParsedWithParams;
  return Lexer->Params() != nullptr && Lexer->Params()->GetCount() > 0;
}

void TZDRSQLCommand::CheckNoTokensLeft() {
  if (GetToken()) RaiseAtToken(ZDRErrorTokensAfterStatement, kUnexpectedToken);
}

void TZDRSQLCommand::RaiseAtToken(Integer Code, const char* Message) const {
  throw EZDRException::CreateFmt(Code, Message, CurrentToken.Text, CurrentToken.Line, CurrentToken.Column);
}

void TZDRSQLCommand::RaiseExpected(Integer Code, const char* Expected) const {
  throw EZDRException::CreateFmt(Code, "Token '%s' expected, but '%s' found at line %d, column %d", Expected,
                                 CurrentToken.Text, CurrentToken.Line, CurrentToken.Column);
}

void TZDRSQLCommand::RaiseEnd(Integer Code) const {
  throw EZDRException::CreateFmt(Code, "Unexpected end of SQL command found at line %d, column %d",
                                 CurrentToken.Line, CurrentToken.Column);
}

// ---- TZDRSQLCursorCommand ------------------------------------------------------

TZDRSQLCursorCommand::TZDRSQLCursorCommand(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                                           const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRSQLCommand(Lexer, StoredFunction, DatabaseParams), RequestLive(DatabaseParams.RequestLive) {}

TZDRSQLCursorCommand::~TZDRSQLCursorCommand() { FreeRoot(); }

void TZDRSQLCursorCommand::FreeRoot() noexcept {
  // ParamNodes may point into the tree and must not outlive it, or SetParams would walk freed
  // nodes. A list the statement owns itself is left in place.
  if (Root && ParamNodes == &Root->ParameterNodes) ParamNodes = nullptr;
  try {
    Root.reset();
  } catch (...) {
    // A tree that fails to go must not keep the statement from going.
  }
}

void TZDRSQLCursorCommand::Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool& ReadOnly,
                                   bool RequestLive) {
  RowsAffected = 0;
  this->RequestLive = RequestLive;
  // Sub-queries of the statement's expressions run afresh in every execution.
  ++*ExecutionCount;
  // Run sets IsRerun; a plain Execute starts with a new tree, while a rerun keeps the old one
  // along with the constants SetParams wrote into it.
  if (IsRerun && Root) {
    Root->Reexecute = true;
  } else {
    FreeRoot();
    Root = BuildAlgebra(Session, Params);
    if (HasQueryParams()) Root->MarkParameterisedStatement();
  }
  try {
    Root->LockTables(LockType);
  } catch (...) {
    // A tree whose tables could not be locked is dropped, so the next run builds a new one. A
    // failure further down only unlocks and keeps the tree.
    FreeRoot();
    throw;
  }
  try {
    if (!IntoTableName.empty()) {
      if (IntoDatabaseName.empty()) IntoDatabaseName = InMemory ? AnsiString("MEMORY") : GetDatabaseName();
      Root->SetResultTable(InMemory, IntoTableName, IntoDatabaseName);
    }
    Root->Execute(AsRoot);
  } catch (...) {
    Root->UnlockTables();
    throw;
  }
  Root->UnlockTables();
  if (AsRoot) {
    TZDRCursor* cursor = GetResultCursor();
    // The result can be edited only if a live one was requested, a cursor exists and it is not on
    // a temporary table. With AsRoot false, ReadOnly is left as it was.
    ReadOnly = !(this->RequestLive && cursor != nullptr && !cursor->IsTemporaryTable());
    if (cursor != nullptr) cursor->ReadOnly = ReadOnly;
  }
}

void TZDRSQLCursorCommand::SetParams(TZDRSQLParams* Params) {
  if (ParamNodes == nullptr && Root) ParamNodes = &Root->ParameterNodes;
  TZDRSQLCommand::SetParams(Params);
}

TZDRDataSet* TZDRSQLCursorCommand::GetResultDataSet() { return Root ? Root->GetResultDataSet() : nullptr; }

TZDRCursor* TZDRSQLCursorCommand::GetResultCursor() {
  TZDRDataSet* dataSet = GetResultDataSet();
  return dataSet != nullptr ? dataSet->Cursor() : nullptr;
}

void TZDRSQLCursorCommand::ApplyOrderBy(TZDRAO& Root) {
  if (SortKeys.empty() && OrderByIndexName.empty()) return;
  Root.SetOrderBy(SortKeys, OrderByIndexName, SortSpecCount());
}

void TZDRSQLCursorCommand::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRSQLCursorCommand&>(*Source);
  // The tree is not copied; the copy builds its own when first executed. Assigning to itself keeps
  // the tree.
  if (&source != this) FreeRoot();
  RequestLive = source.RequestLive;
  SortKeys = source.SortKeys;
  OrderByIndexName = source.OrderByIndexName;
}

bool TZDRSQLCursorCommand::ParseOrderBy() {
  if (!IsWord(CurrentToken, swORDER)) return false;
  NextToken();
  if (!IsWord(CurrentToken, swBY)) RaiseExpected(30188, "BY");
  NextToken();
  // The index form stands in place of sort keys: SortKeys gets nothing, and ApplyOrderBy passes
  // the index name on.
  if (IsWord(CurrentToken, swINDEX)) {
    NextToken();
    if (!HasKind(tkNames, CurrentToken)) RaiseAtToken(11244, kUnexpectedToken);
    OrderByIndexName = CurrentToken.Text;
    NextToken();
    return true;
  }
  ParseSortSpec();
  while (CurrentToken.TokenType == tktComma) {
    NextToken();
    if (!HasKind(tkNamesWordsAndIntegers, CurrentToken)) RaiseAtToken(30189, kUnexpectedToken);
    ParseSortSpec();
  }
  return true;
}

void TZDRSQLCursorCommand::ParseSortSpec() {
  if (!HasKind(tkNamesWordsAndIntegers, CurrentToken)) RaiseAtToken(30187, kFieldNameExpected);
  TZDRSortKey sortKey;
  if (CurrentToken.TokenType == tktInt) {
    // A position beyond 32 bits names no column of any select list.
    if (!TokenToInteger(CurrentToken, sortKey.FieldNo)) RaiseAtToken(30187, kFieldNameExpected);
  } else {
    sortKey.FieldNo = -1;
    sortKey.FieldName = CurrentToken.Text;
  }
  NextToken();
  if (CurrentToken.TokenType == tktDot) {
    // What was read as the column turns out to be the table: for 't.c' FieldName is first t, then
    // TableName becomes t and FieldName c.
    sortKey.TableName = sortKey.FieldName;
    NextToken();
    if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(30186, kUnexpectedToken);
    sortKey.FieldNo = -1;
    sortKey.FieldName = CurrentToken.Text;
    NextToken();
  }
  if (IsWord(CurrentToken, swASC)) {
    sortKey.Descending = false;
    NextToken();
  } else if (IsWord(CurrentToken, swDESC)) {
    sortKey.Descending = true;
    NextToken();
  }
  // NOCASE is looked for after ASC or DESC only. 'c DESC NOCASE' sets both flags, but in 'c NOCASE
  // DESC' the DESC is left as the current token.
  if (IsWord(CurrentToken, swNOCASE)) {
    sortKey.CaseInsensitive = true;
    NextToken();
  }
  SortKeys.push_back(std::move(sortKey));
}
