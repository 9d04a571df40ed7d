#include "engine/sql/statements/SQLDataChange.h"

#include <vector>

#include "engine/components/DataSetCopy.h"
#include "engine/components/EngineCursor.h"
#include "engine/components/ZDRDataSet.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ScopeExit.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sql/ExprNodeSubQuery.h"
#include "engine/sql/Expression.h"
#include "engine/sql/algebra/ZDRAO.h"
#include "engine/sql/statements/ParseMessages.h"
#include "engine/sql/statements/SQLSelect.h"
#include "engine/sql/statements/StoreValueInField.h"
#include "engine/values/SQLDataTypes.h"
#include "engine/values/ZDRVariant.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr const char* kCloseOrCommaExpected = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kParameterError = "Error parsing parameter '%s' at line %d, column %d";

// Native error of an UPDATE or DELETE run again after its query was freed
// (a text without parameters is parsed anew for every run).
constexpr Integer kErrorChangeQueryGone = 30455;

TToken MadeToken(TTokenType Type, Word ReservedWord, const char16_t* Text, const TToken& Place) {
  TToken token;
  token.TokenType = Type;
  token.ReservedWord = ReservedWord;
  token.Text = Text;
  token.Line = Place.Line;
  token.Column = Place.Column;
  return token;
}

TToken WordToken(TStatementWord Word, const char16_t* Text, const TToken& Place) {
  return MadeToken(tktReservedWord, Word, Text, Place);
}

// One value expression from the current token: 30357 when nothing there is
// a value. Its parameter constants join ParamNodes.
void ParseValueInto(TZDRSQLCommand& Statement, TZDRExpressions& Values) {
  const TToken start = Statement.CurrentToken;
  TZDRExpression& value = *Values.Add(nullptr, nullptr);
  Statement.SetupExpression(value);
  value.ParseValue(*Statement.Lexer);
  Statement.GetToken();
  if (value.IsEmpty()) throw EZDRException::CreateFmt(30357, kParameterError, start.Text, start.Line, start.Column);
  if (Statement.ParamNodes != nullptr) value.CollectParams(*Statement.ParamNodes);
}

// The statement's tokens become Tokens, the cursor on the first. The old
// ones are wiped on the way out, as the lexer wipes every token it drops.
void ReplaceTokens(TZDRLexer& Lexer, std::vector<TToken> Tokens) {
  const Integer count = static_cast<Integer>(Tokens.size());
  Lexer.SetTokenCount(0);
  Lexer.Command.Tokens = std::move(Tokens);
  Lexer.SetTokenCount(count);
}

std::unique_ptr<TZDRExpression> CopyFilter(const std::unique_ptr<TZDRExpression>& Source) {
  if (!Source) return nullptr;
  auto copy = std::make_unique<TZDRExpression>(Source->Session, Source->Params);
  copy->AssignFrom(*Source, true);
  return copy;
}

// Hands the statement's stored function, run parameters and run session to
// its values and its query.
void BindContextTo(TZDRSQLCommand& Statement, TZDRExpressions* Values, TZDRSQLCommand* Query,
                   TZDRExpression* RowFilter) {
  auto bind = [&](TZDRExpression& expression) {
    expression.StoredFunction = Statement.StoredFunction;
    expression.Session = Statement.RunSession;
    expression.Params = Statement.RunParams;
  };
  if (Values != nullptr)
    for (Integer i = 0; i < Values->Count(); ++i) bind(*Values->Items(i));
  if (RowFilter != nullptr) bind(*RowFilter);
  if (Query != nullptr) {
    Query->RunSession = Statement.RunSession;
    Query->RunParams = Statement.RunParams;
    Query->DatabaseParams = Statement.DatabaseParams;
    Query->BindContext();
  }
}

// A new query object that is a copy of Source, or nullptr without one.
template <class TQuery>
std::unique_ptr<TQuery> CopyQuery(const std::unique_ptr<TQuery>& Source) {
  if (!Source) return nullptr;
  std::unique_ptr<TZDRSQLCommand> copy = Source->NewInstance();
  copy->Assign(Source.get());
  return std::unique_ptr<TQuery>(static_cast<TQuery*>(copy.release()));
}

// The SELECT that drives an UPDATE or DELETE: parsed from the lexer's
// rewritten tokens, which it must use up. Its result must be the target
// table's own cursor; what would make the planner copy the rows into a
// temporary table is refused here, before anything runs.
std::unique_ptr<TZDRSQLSelect> ParseTargetSelect(TZDRSQLCommand& Statement, const char* Verb) {
  std::unique_ptr<TZDRSQLSelect> select =
      NewParsedStatement<TZDRSQLSelect>(Statement.Lexer, false, Statement.StoredFunction, Statement.DatabaseParams);
  select->Lexer = nullptr;
  Statement.CheckNoTokensLeft();
  const char* reason = nullptr;
  if (select->TableRefCount() != 1)
    reason = "more than one table";
  else if (select->TableRefs[0]->Kind == TZDRTableReference::rkJoin)
    reason = "a join";
  else if (select->TableRefs[0]->Kind == TZDRTableReference::rkDerivedTable)
    reason = "a derived table";
  else if (select->TableRefs[0]->IsTableList)
    reason = "the list of tables";
  else if (select->GroupBy.Count() > 0 || select->Having)
    reason = "a grouping";
  if (reason != nullptr)
    throw EZDRException::CreateFmt(ZDRErrorChangeNotOnTable, "Error - %s cannot change rows of %s, only of one table",
                                   AnsiString(Verb), AnsiString(reason));
  Statement.TableName = select->TableRefs[0]->TableName;
  return select;
}

// After the first run of a statement with parameters, the parameter
// constants its query's tree collected become the statement's own, so that
// the values of every later run reach them.
void TakeQueryParameters(TZDRSQLCommand& Statement, TZDRSQLCursorCommand& Query) {
  if (Statement.ParamNodes == nullptr || Statement.IsRerun || !Query.Root) return;
  TZDRAO::MoveParameters(Query.Root.get(), *Statement.ParamNodes);
}

// A WHERE with a sub-query would make the planner copy the rows it finds
// (the table's cursor never tests a sub-query); such a condition leaves the
// SELECT, which then gives the table's own rows, and is tested on each of
// them. Its parameter constants become the statement's.
void TakeRowFilter(TZDRSQLCommand& Statement, TZDRSQLSelect& Select, std::unique_ptr<TZDRExpression>& RowFilter) {
  if (RowFilter || !Select.Where || !HoldsSubQuery(Select.Where->Root.get())) return;
  RowFilter = std::move(Select.Where);
  if (Statement.ParamNodes != nullptr) RowFilter->CollectParams(*Statement.ParamNodes);
}

// The bookmarks of the rows to change: every row of the set that passes
// Filter (all of them without one), fixed before the first change, since a
// change can move its row within the order being walked.
std::vector<TBookmark> RowsToChange(TZDRDataSet& Rows, TZDRExpression* Filter) {
  if (Filter != nullptr) Filter->BindToCursor(Rows.Cursor());
  std::vector<TBookmark> marks;
  Rows.First();
  while (!Rows.Eof() && !Rows.IsEmpty()) {
    if (Filter != nullptr) Filter->AssignRecordBuffer(Rows.GetActiveRecordBuffer());
    if (Filter == nullptr || Filter->GetResultAsBoolean()) marks.push_back(Rows.GetBookmark());
    Rows.Next();
  }
  return marks;
}

// Runs the driving SELECT with a live result and answers the dataset whose
// records are the table's rows to change.
TZDRDataSet& RunTargetSelect(TZDRSQLCommand& Statement, TZDRSQLSelect* Select, TZDRLocalSession* Session,
                             bool AsRoot, TZDRSQLParams* Params, const char* Verb) {
  if (Select == nullptr)
    throw EZDRException::CreateFmt(kErrorChangeQueryGone, "Error - the %s statement must be parsed again to run",
                                   AnsiString(Verb));
  Select->IsRerun = Statement.IsRerun;
  Select->LockType = 1;
  bool readOnly = false;
  Select->Execute(Session, AsRoot, Params, readOnly, true);
  TakeQueryParameters(Statement, *Select);
  TZDRDataSet* result = Select->GetResultDataSet();
  TZDRCursor* cursor = result != nullptr ? result->Cursor() : nullptr;
  // A temporary copy would take the changes and report them while the
  // table stays as it was.
  if (cursor == nullptr || cursor->Temporary || CompareText(WideToAnsi(cursor->TableName),
                                                            WideToAnsi(Statement.TableName)) != 0)
    throw EZDRException::CreateFmt(ZDRErrorChangeOnCopy,
                                   "Error - %s cannot change rows of table %s through a temporary copy of them; an "
                                   "ORDER BY needs an index of the table that serves it, and the condition must be "
                                   "one the table can test",
                                   AnsiString(Verb), Statement.TableName);
  return *result;
}

}  // namespace

// ---- INSERT ----------------------------------------------------------------------------

TZDRSQLInsert::TZDRSQLInsert(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                             const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRSQLCommand(Lexer, StoredFunction, DatabaseParams),
      Columns(std::make_unique<TZDRWideStringList>(0, 10, 100)),
      Values(std::make_unique<TZDRExpressions>()) {}

TZDRSQLInsert::~TZDRSQLInsert() {
  if (Table) {
    try {
      Table->Close();
    } catch (...) {
    }
  }
}

void TZDRSQLInsert::Parse() {
  if (HasQueryParams()) CreateParamNodes();
  if (!GetToken()) throw EZDRException(30204, "Blank SQL command");
  if (!NextToken()) RaiseEnd(30205);
  if (!IsWord(CurrentToken, swINTO)) RaiseExpected(30206, "INTO");
  NextToken();
  ParseTableName();
  if (CurrentToken.TokenType == tktLeftParenthesis) {
    for (;;) {
      NextToken();
      if (!HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(2156, kFieldNameExpected);
      Columns->Add(CurrentToken.Text);
      NextToken();
      if (CurrentToken.TokenType == tktRightParenthesis) break;
      if (CurrentToken.TokenType != tktComma) RaiseAtToken(30212, kCloseOrCommaExpected);
    }
    if (!NextToken()) RaiseEnd(30213);
  }
  if (IsWord(CurrentToken, swVALUES)) {
    if (!NextToken() || CurrentToken.TokenType != tktLeftParenthesis) RaiseAtToken(30214, kOpenExpected);
    while (CurrentToken.TokenType != tktRightParenthesis) {
      // The current token is "(" or ",".
      if (!NextToken()) RaiseEnd(30203);
      ParseValueInto(*this, *Values);
      if (CurrentToken.TokenType != tktComma && CurrentToken.TokenType != tktRightParenthesis)
        RaiseAtToken(30212, kCloseOrCommaExpected);
    }
    NextToken();
    CheckNoTokensLeft();
    // A list that names other columns than there are values would put the
    // values into fields nobody named.
    if (Columns->Count() > 0 && Columns->Count() != Values->Count())
      throw EZDRException::CreateFmt(ZDRErrorInsertColumnCount,
                                     "Error - INSERT names %d columns but gives %d values, table name = %s",
                                     Columns->Count(), Values->Count(), TableName);
  } else if (IsWord(CurrentToken, swSELECT)) {
    Query = NewParsedStatement<TZDRSQLUnion>(Lexer, StoredFunction, DatabaseParams);
    Query->ParsedWithParams = Query->HasQueryParams();
    Query->Lexer = nullptr;
  } else {
    CheckNoTokensLeft();
  }
}

void TZDRSQLInsert::Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool&, bool) {
  RowsAffected = 0;
  // A run of a kept statement may find its table still open (its
  // destructor closes it).
  const bool keep = DatabaseParams.KeepTablesOpen && ParamNodes != nullptr && !Query;
  if (!keep || !Table || !Table->Active()) {
    Table = std::make_unique<TZDRTable>(nullptr);
    SetupDataSet(*Table);
    try {
      Table->Open();
    } catch (...) {
      Table.reset();
      throw;
    }
  }
  TZDRScopeExit closeTable([this, keep] {
    if (keep) return;
    std::unique_ptr<TZDRTable> table = std::move(Table);
    table->Close();
  });
  if (Query)
    InsertQueryRows(Session, AsRoot, Params);
  else
    InsertValues();
}

void TZDRSQLInsert::InsertValues() {
  TFields& fields = Table->Fields();
  const bool named = Columns->Count() > 0 && Columns->Count() == Values->Count();
  if (Values->Count() > fields.Count())
    throw EZDRException::CreateFmt(ZDRErrorInsertTooManyValues,
                                   "Error - INSERT gives %d values, but table %s has %d fields", Values->Count(),
                                   TableName, fields.Count());
  Table->Insert();
  try {
    for (Integer i = 0; i < Values->Count(); ++i) {
      const WideString name = named ? Columns->Get(i) : WideString();
      TField* field = name.empty() ? fields[i] : Table->FieldByName(WideToAnsi(name));
      const TZDRVariant* value = Values->Items(i)->GetResult(true);
      if (value == nullptr) {
        const TZDRFieldDef* def = Table->EngineFieldDefs().GetFieldDefByName(AnsiToWide(field->FieldName()));
        throw EZDRException::CreateFmt(30356, "Parameter Value undefined (FieldName='%s', Type='%s')",
                                       field->FieldName(),
                                       def != nullptr ? GetSQLTypeName(def->FieldType) : WideString(u"Unknown"));
      }
      StoreValueInField(value, field);
    }
    Table->Post();
  } catch (...) {
    Table->Cancel();
    throw;
  }
  RowsAffected = 1;
}

void TZDRSQLInsert::InsertQueryRows(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params) {
  Query->IsRerun = IsRerun;
  // The rows are copied, never shown: the text's result stays what it was.
  bool readOnly = false;
  Query->Execute(Session, AsRoot, Params, readOnly, false);
  TakeQueryParameters(*this, *Query);
  TZDRDataSet* result = Query->GetResultDataSet();
  if (result == nullptr) throw EZDRException(30356, "Error - INSERT from SELECT has no result to copy");
  // With a column list the query's columns go into the listed columns in
  // their order; without one, each goes into the field of its name.
  std::vector<WideString> targets;
  if (Columns->Count() > 0) {
    if (Columns->Count() != result->Fields().Count())
      throw EZDRException::CreateFmt(ZDRErrorInsertQueryColumnCount,
                                     "Error - INSERT names %d columns but its query gives %d, table name = %s",
                                     Columns->Count(), result->Fields().Count(), TableName);
    for (Integer i = 0; i < Columns->Count(); ++i) {
      // An unknown name fails here, before any row is copied.
      targets.push_back(AnsiToWide(Table->FieldByName(WideToAnsi(Columns->Get(i)))->FieldName()));
    }
  }
  const Integer before = Table->RecordCount();
  WideString log;
  CopyDataSetToTable(*result, *Table, false, log, tbopCopy, targets.empty() ? nullptr : &targets);
  RowsAffected = Table->RecordCount() - before;
  if (!log.empty())
    throw EZDRException::CreateFmt(11350, "Error - INSERT from SELECT failed, table name = %s, error log: %s",
                                   TableName, log);
}

void TZDRSQLInsert::BindContext() { BindContextTo(*this, Values.get(), Query.get(), nullptr); }

std::unique_ptr<TZDRSQLCommand> TZDRSQLInsert::NewInstance() const {
  return std::make_unique<TZDRSQLInsert>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRSQLInsert::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRSQLInsert&>(*Source);
  Columns->Assign(source.Columns.get());
  Values->Assign(source.Values.get());
  Query = CopyQuery(source.Query);
  Table.reset();
}

// ---- UPDATE ----------------------------------------------------------------------------

TZDRSQLUpdate::TZDRSQLUpdate(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                             const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRSQLCommand(Lexer, StoredFunction, DatabaseParams),
      Columns(std::make_unique<TZDRWideStringList>(0, 10, 100)),
      Values(std::make_unique<TZDRExpressions>()) {}

TZDRSQLUpdate::~TZDRSQLUpdate() = default;

void TZDRSQLUpdate::ClearAssignments() {
  Columns->Clear();
  Values->Clear();
}

void TZDRSQLUpdate::Parse() {
  if (HasQueryParams()) CreateParamNodes();
  if (!GetToken()) throw EZDRException(30216, "Blank SQL command");
  const TToken verb = CurrentToken;
  ExpectNextToken(tkNamesAndWords, 30217, kTableNameExpected);
  const Integer nameStart = Lexer->GetTokenIndex();
  ParseTableName();
  const Integer nameEnd = Lexer->GetTokenIndex();
  if (!IsWord(CurrentToken, swSET)) RaiseExpected(30220, "SET");
  NextToken();
  for (;;) {
    Columns->Add(CurrentToken.Text);
    if (!NextToken() || CurrentToken.Text != u"=") RaiseExpected(30221, "=");
    NextToken();
    ParseValueInto(*this, *Values);
    if (CurrentToken.TokenType == tktNone || IsWord(CurrentToken, swWHERE)) break;
    if (CurrentToken.TokenType != tktComma) RaiseExpected(30222, ",");
    if (!NextToken()) RaiseEnd(30223);
  }

  // select * from <the table as written> [WHERE ...]: the name keeps its
  // MEMORY and database qualifier, so the rows changed are those of the
  // table the statement names.
  const Integer tokenCount = Lexer->Command.TokenCount;
  const Integer whereStart = CurrentToken.TokenType == tktNone ? tokenCount : Lexer->GetTokenIndex();
  const std::vector<TToken>& tokens = Lexer->Command.Tokens;
  std::vector<TToken> rewritten;
  rewritten.push_back(WordToken(swSELECT, u"select", verb));
  rewritten.push_back(MadeToken(tktString, NoReservedWord, u"*", verb));
  rewritten.push_back(WordToken(swFROM, u"from", verb));
  // The values hold their own parameter values; only the tokens after WHERE
  // keep theirs, for the SELECT to read.
  for (Integer i = nameStart; i < nameEnd; ++i) {
    rewritten.push_back(tokens[static_cast<size_t>(i)]);
    rewritten.back().ParamValue.reset();
  }
  for (Integer i = whereStart; i < tokenCount; ++i) rewritten.push_back(tokens[static_cast<size_t>(i)]);
  ReplaceTokens(*Lexer, std::move(rewritten));
  GetToken();
  Query = ParseTargetSelect(*this, "UPDATE");
}

void TZDRSQLUpdate::Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool&, bool) {
  RowsAffected = 0;
  InBulk = false;
  TZDRScopeExit forget([this] {
    // A text without parameters is parsed anew for its next run.
    if (ParamNodes == nullptr) {
      Query.reset();
      RowFilter.reset();
      ClearAssignments();
    }
  });
  if (Query) TakeRowFilter(*this, *Query, RowFilter);
  TZDRDataSet& rows = RunTargetSelect(*this, Query.get(), Session, AsRoot, Params, "UPDATE");
  TZDRCursor* cursor = rows.Cursor();

  bool bulk = !rows.HasBeforeUpdateRecord() && !rows.HasAfterUpdateRecord() && !RowFilter;
  for (Integer i = 0; i < Values->Count(); ++i) {
    const WideString column = Columns->Get(i);
    const TZDRFieldDef* def = rows.EngineFieldDefs().GetFieldDefByName(column);
    if (def == nullptr)
      throw EZDRException::CreateFmt(11590, "Cannot find field %s in table %s", column, TableName);
    TZDRExpression& value = *Values->Items(i);
    value.BindToCursor(cursor);
    if (bulk && (!value.IsConstant() || (IsBLOBAdvancedType(def->FieldType) && !value.IsNullConstant())))
      bulk = false;
  }

  InBulk = bulk;
  if (bulk) {
    std::vector<std::unique_ptr<TZDRVariant>> owned;
    std::vector<TZDRVariant*> values;
    for (Integer i = 0; i < Values->Count(); ++i) {
      owned.push_back(std::make_unique<TZDRVariant>());
      const TZDRVariant* result = Values->Items(i)->GetResult(true);
      if (result != nullptr) owned.back()->Assign(*result, true);
      values.push_back(owned.back().get());
    }
    RowsAffected = rows.RecordCount();
    rows.UpdateRecordValues(Columns.get(), values);
    return;
  }

  // Row by row, each row once.
  const std::vector<TBookmark> marks = RowsToChange(rows, RowFilter.get());
  std::vector<TField*> fields;
  for (Integer i = 0; i < Columns->Count(); ++i) fields.push_back(rows.FieldByName(WideToAnsi(Columns->Get(i))));
  std::vector<std::unique_ptr<TZDRVariant>> next;
  for (Integer i = 0; i < Values->Count(); ++i) next.push_back(std::make_unique<TZDRVariant>());
  for (const TBookmark& mark : marks) {
    rows.GotoBookmark(mark);
    // Every value reads the row as it was before this update changed it.
    for (Integer i = 0; i < Values->Count(); ++i) {
      TZDRExpression& value = *Values->Items(i);
      value.AssignRecordBuffer(rows.GetActiveRecordBuffer());
      const TZDRVariant* result = value.GetResult(true);
      if (result == nullptr) throw EZDRException(30359, "Value is Null");
      next[static_cast<size_t>(i)]->Assign(*result, true);
    }
    rows.Edit();
    try {
      for (size_t i = 0; i < fields.size(); ++i) StoreValueInField(next[i].get(), fields[i]);
      rows.Post();
    } catch (...) {
      rows.Cancel();
      throw;
    }
    ++RowsAffected;
  }
}

void TZDRSQLUpdate::BindContext() { BindContextTo(*this, Values.get(), Query.get(), RowFilter.get()); }

std::unique_ptr<TZDRSQLCommand> TZDRSQLUpdate::NewInstance() const {
  return std::make_unique<TZDRSQLUpdate>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRSQLUpdate::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRSQLUpdate&>(*Source);
  Columns->Assign(source.Columns.get());
  Values->Assign(source.Values.get());
  Query = CopyQuery(source.Query);
  RowFilter = CopyFilter(source.RowFilter);
}

// ---- DELETE ----------------------------------------------------------------------------

TZDRSQLDelete::TZDRSQLDelete(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                             const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRSQLCommand(Lexer, StoredFunction, DatabaseParams) {}

TZDRSQLDelete::~TZDRSQLDelete() = default;

void TZDRSQLDelete::Parse() {
  if (HasQueryParams()) CreateParamNodes();
  if (!GetToken()) RaiseEnd(30224);
  // select * FROM ...: DELETE becomes "*" behind a new first token.
  const TToken verb = CurrentToken;
  std::vector<TToken> rewritten;
  rewritten.push_back(WordToken(swSELECT, u"select", verb));
  rewritten.push_back(MadeToken(tktString, NoReservedWord, u"*", verb));
  for (Integer i = Lexer->GetTokenIndex() + 1; i < Lexer->Command.TokenCount; ++i)
    rewritten.push_back(Lexer->Command.Tokens[static_cast<size_t>(i)]);
  ReplaceTokens(*Lexer, std::move(rewritten));
  GetToken();
  Query = ParseTargetSelect(*this, "DELETE");
}

void TZDRSQLDelete::Execute(TZDRLocalSession* Session, bool AsRoot, TZDRSQLParams* Params, bool&, bool) {
  RowsAffected = 0;
  TZDRScopeExit forget([this] {
    if (ParamNodes == nullptr) {
      Query.reset();
      RowFilter.reset();
    }
  });
  if (Query) TakeRowFilter(*this, *Query, RowFilter);
  TZDRDataSet& rows = RunTargetSelect(*this, Query.get(), Session, AsRoot, Params, "DELETE");
  if (RowFilter) {
    for (const TBookmark& mark : RowsToChange(rows, RowFilter.get())) {
      rows.GotoBookmark(mark);
      rows.Delete();
      ++RowsAffected;
    }
    return;
  }
  if (rows.HasBeforeDeleteRecord() || rows.HasAfterDeleteRecord()) {
    rows.First();
    while (!rows.Eof() && !rows.IsEmpty()) {
      rows.Delete();
      ++RowsAffected;
    }
    return;
  }
  RowsAffected = rows.RecordCount();
  rows.DeleteAllRecords();
}

void TZDRSQLDelete::BindContext() { BindContextTo(*this, nullptr, Query.get(), RowFilter.get()); }

std::unique_ptr<TZDRSQLCommand> TZDRSQLDelete::NewInstance() const {
  return std::make_unique<TZDRSQLDelete>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRSQLDelete::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRSQLDelete&>(*Source);
  Query = CopyQuery(source.Query);
  RowFilter = CopyFilter(source.RowFilter);
}
