/*
 * Turns the tokens of a query into a tree of set operators over SELECTs, and copies such trees and
 * binds them to a run. TZDRSQLUnion leads the parse: it descends from expression to term to
 * primary, creates one TZDRSQLSelect per operand and resumes on the shared lexer where that SELECT
 * stopped. A SELECT keeps its clauses in its own fields and its FROM entries as TZDRTableReference
 * trees. Both kinds of tree grow in place: a node's content moves into a new left child and the
 * node itself becomes the operator. BindContext then carries the stored function, session and
 * parameters down to the expressions.
 */
#include "engine/sql/statements/SQLSelect.h"

#include <typeinfo>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/ExprNodeSubQuery.h"
#include "engine/sql/Expression.h"
#include "engine/sql/statements/ParseMessages.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kPseudonymExpected = "Field pseudonym expected, but '%s' found at line %d, column %d";
constexpr const char* kInvalidSource =
    "Error in Assign method - invalid source class. Self.ClassName = %s, Source.ClassName = %s";


// Null gives null, so an absent clause stays absent in the copy. The copy starts on the source's
// own Session and Params pointers; SetExpressionContext replaces them when the copied statement is
// bound to a run.
std::unique_ptr<TZDRExpression> CopyExpression(const TZDRExpression* source) {
  if (source == nullptr) return nullptr;
  auto copy = std::make_unique<TZDRExpression>(source->Session, source->Params);
  copy->AssignFrom(*source, true);
  copy->InMemory = source->InMemory;
  copy->DatabaseName = source->DatabaseName;
  copy->SessionName = source->SessionName;
  return copy;
}

std::unique_ptr<TZDRWideStringList> CopyList(const TZDRWideStringList* source) {
  if (source == nullptr) return nullptr;
  auto copy = std::make_unique<TZDRWideStringList>(0, 10, 100);
  copy->Assign(source);
  return copy;
}

// Accepts null, so callers can pass an optional clause such as WHERE or ON without testing it. The
// pointers are stored as given, so what they point to has to outlive the expression's use of them.
void SetExpressionContext(TZDRExpression* expression, TZDRStoredFunction* storedFunction, TZDRLocalSession* session,
                          TZDRSQLParams* params) {
  if (expression == nullptr) return;
  expression->StoredFunction = storedFunction;
  expression->Session = session;
  expression->Params = params;
}

// A token as a derived table's text writes it back; a parameter's name is
// quoted, so that any name reads back.
WideString TokenSQLText(const TToken& token) {
  // A parameter called p is written as :'p'; other kinds of token are left to SubQueryTokenText.
  if (token.TokenType == tktParameter) return u":" + EnclosedText(token.Text, u'\'', u'\'');
  return SubQueryTokenText(token);
}

}  // namespace

// ---- TZDRTableReference --------------------------------------------------------

TZDRTableReference::TZDRTableReference() = default;
// Defined here and not in the header, because destroying the unique_ptr members needs the complete
// types that the header only forward-declares.
TZDRTableReference::~TZDRTableReference() = default;

// Four parameters and Right share their names with members: inside this method the plain name is
// the argument, and this-> reaches the member. Left has no such parameter, so plain Left is the
// member. The object keeps its address, which lets ParseJoins go on working with the same Entry
// after each join.
void TZDRTableReference::MakeJoin(std::unique_ptr<TZDRTableReference> Right, Byte JoinType,
                                  std::unique_ptr<TZDRExpression> OnCondition,
                                  std::unique_ptr<TZDRWideStringList> UsingColumns, bool Natural) {
  // The old content, including its own join type, condition and children, has to be moved out
  // before the assignments below overwrite it. For A JOIN B JOIN C the first call leaves (A, B)
  // here; the second moves that pair into the new left and puts C on the right.
  auto left = std::make_unique<TZDRTableReference>();
  left->Kind = Kind;
  left->SessionName = std::move(SessionName);
  left->DatabaseName = std::move(DatabaseName);
  left->TableName = std::move(TableName);
  left->SubQuerySQL = std::move(SubQuerySQL);
  left->SubQueryParams = std::move(SubQueryParams);
  left->Alias = std::move(Alias);
  left->InMemory = InMemory;
  left->Natural = this->Natural;
  left->JoinType = this->JoinType;
  left->Left = std::move(Left);
  left->Right = std::move(this->Right);
  left->UsingColumns = std::move(this->UsingColumns);
  left->OnCondition = std::move(this->OnCondition);
  left->IsTableList = IsTableList;

  Kind = rkJoin;
  // A moved-from string holds an unspecified value, so the names are emptied explicitly.
  // SubQueryParams needs no such line, as a moved-from unique_ptr is null.
  SessionName.clear();
  DatabaseName.clear();
  TableName.clear();
  SubQuerySQL.clear();
  Alias.clear();
  InMemory = false;
  IsTableList = false;
  Left = std::move(left);
  this->Right = std::move(Right);
  this->JoinType = JoinType;
  this->OnCondition = std::move(OnCondition);
  this->UsingColumns = std::move(UsingColumns);
  this->Natural = Natural;
}

void TZDRTableReference::Assign(const TZDRTableReference* Source) {
  if (Source == nullptr) throw EZDRException(12189, SNilPointer);
  if (typeid(*Source) != typeid(*this))
    throw EZDRException::CreateFmt(12190, kInvalidSource, AnsiString("TZDRTableReference"),
                                   AnsiString(typeid(*Source).name()));
  // Has to come before the resets below, which would otherwise destroy the children and parameters
  // that are about to be copied.
  if (Source == this) return;
  Kind = Source->Kind;
  SessionName = Source->SessionName;
  DatabaseName = Source->DatabaseName;
  TableName = Source->TableName;
  SubQuerySQL = Source->SubQuerySQL;
  // Dropped first, so that a target that held a derived table does not keep its parameters when
  // the source has none.
  SubQueryParams.reset();
  if (Source->SubQueryParams) {
    SubQueryParams = std::make_unique<TParams>();
    SubQueryParams->Assign(Source->SubQueryParams.get());
  }
  Alias = Source->Alias;
  InMemory = Source->InMemory;
  Natural = Source->Natural;
  JoinType = Source->JoinType;
  Left.reset();
  Right.reset();
  // Each child is copied by the same method, so the recursion goes as deep as the join chain is
  // long: ((A, B), C) takes two levels below the root.
  if (Source->Left) {
    Left = std::make_unique<TZDRTableReference>();
    Left->Assign(Source->Left.get());
  }
  if (Source->Right) {
    Right = std::make_unique<TZDRTableReference>();
    Right->Assign(Source->Right.get());
  }
  UsingColumns = CopyList(Source->UsingColumns.get());
  OnCondition = CopyExpression(Source->OnCondition.get());
  IsTableList = Source->IsTableList;
}

// Recurses through both sides, since each join in the chain has its own ON condition.
// SubQueryParams is left alone: a derived table keeps the copy taken while parsing.
void TZDRTableReference::SetContext(TZDRStoredFunction* StoredFunction, TZDRLocalSession* Session,
                                    TZDRSQLParams* Params) {
  SetExpressionContext(OnCondition.get(), StoredFunction, Session, Params);
  if (Left) Left->SetContext(StoredFunction, Session, Params);
  if (Right) Right->SetContext(StoredFunction, Session, Params);
}

// ---- TZDRSQLSelect --------------------------------------------------------------

TZDRSQLSelect::TZDRSQLSelect(TZDRLexer* Lexer, bool InQueryExpression, TZDRStoredFunction* StoredFunction,
                             const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRSQLCursorCommand(Lexer, StoredFunction, DatabaseParams), InQueryExpression(InQueryExpression) {}

TZDRSQLSelect::~TZDRSQLSelect() = default;

// Reads the clauses in one fixed order and tests each once. A clause out of order, such as WHERE
// after GROUP BY, is therefore not consumed here; it stays as the current token, and the check for
// left-over tokens in TZDRSQLUnion::Parse meets it.
void TZDRSQLSelect::Parse() {
  if (CurrentToken.TokenType == tktNone) throw EZDRException(30155, "Blank SQL command");
  if (IsWord(CurrentToken, swGET)) {
    ParseGetTables();
    return;
  }
  if (!IsWord(CurrentToken, swSELECT))
    RaiseAtToken(30156, "SQL token expected, but '%s' found at line %d, column %d");
  NextToken();
  if (IsWord(CurrentToken, swALL)) {
    Distinct = false;
    NextToken();
  } else if (IsWord(CurrentToken, swDISTINCT)) {
    Distinct = true;
    NextToken();
  }
  // TOP followed by what ends a value ("SELECT Top FROM ...", "SELECT Top,
  // ...") is a column of that name, else the clause.
  TToken afterTop;
  // Only looks ahead: the current token is still the possible TOP, so a column of that name
  // reaches ParseSelectList unconsumed.
  Lexer->PeekNextToken(afterTop);
  if (IsWord(CurrentToken, swTOP) && !EndsValue(afterTop)) {
    NextToken();
    if (!TokenToInteger(CurrentToken, TopCount))
      RaiseAtToken(30158, "Integer expected, but '%s' found at line %d, column %d");
    NextToken();
    // A comma directly after the count belongs to TOP. TOP 10, 5 gives TopCount 10 and TopStart 5,
    // whereas TOP 10, Name raises 30159 because Name is not an integer. Without the comma TopStart
    // stays -1.
    if (CurrentToken.TokenType == tktComma) {
      NextToken();
      if (!TokenToInteger(CurrentToken, TopStart))
        RaiseAtToken(30159, "Integer expected, but '%s' found at line %d, column %d");
      NextToken();
    }
  }
  ParseSelectList();

  if (IsWord(CurrentToken, swINTO)) {
    ExpectNextToken(tkNamesAndWords, 30165, kTableNameExpected);
    ParseTableName();
    // ParseTableName leaves its result in TableName and DatabaseName; it is moved to the INTO
    // fields, and the two are then cleared because a moved-from string has no defined value.
    IntoTableName = std::move(TableName);
    IntoDatabaseName = std::move(DatabaseName);
    TableName.clear();
    DatabaseName.clear();
  }

  if (!IsWord(CurrentToken, swFROM)) RaiseExpected(30184, "FROM");
  ExpectNextToken(tkNamesWordsAndParenthesis, 30180, kTableNameExpected);
  // Commas separate entries, joins stay inside one: FROM A, B JOIN C gives two entries, A and the
  // join of B with C. The entry is stored before it is parsed, so the statement already owns it if
  // parsing throws.
  for (;;) {
    TableRefs.push_back(std::make_unique<TZDRTableReference>());
    ParseTableReference(*TableRefs.back());
    if (CurrentToken.TokenType != tktComma) break;
    ExpectNextToken(tkNamesWordsAndParenthesis, 30181, kTableNameExpected);
  }
  // Gives a misplaced INTO directly after the table list its own message instead of leaving it as
  // an unexpected token.
  if (IsWord(CurrentToken, swINTO))
    throw EZDRException::CreateFmt(11337, "INTO clause should be before FROM, line %d, column %d",
                                   CurrentToken.Line, CurrentToken.Column);

  if (IsWord(CurrentToken, swWHERE)) {
    NextToken();
    Where = ParseCondition();
  }
  if (IsWord(CurrentToken, swGROUP)) {
    NextToken();
    if (!IsWord(CurrentToken, swBY)) RaiseExpected(30185, "BY");
    NextToken();
    ParseFieldList(GroupBy);
  }
  if (IsWord(CurrentToken, swHAVING)) {
    NextToken();
    Having = ParseCondition();
  }
  // A later operand leaves ORDER BY unread, so that TZDRSQLUnion::Parse can apply it to the whole
  // expression. A SELECT standing alone reads its own.
  if (!InQueryExpression) ParseOrderBy();
}

void TZDRSQLSelect::ParseGetTables() {
  NextToken();
  if (!IsWord(CurrentToken, swTABLES)) RaiseExpected(11978, "TABLES");
  SelectAll = true;
  // Builds the FROM entry by hand, so the result has the same shape as a parsed SELECT.
  // IsTableList is what tells it from an ordinary table called TABLES.
  auto list = std::make_unique<TZDRTableReference>();
  list->TableName = u"TABLES";
  list->IsTableList = true;
  list->InMemory = GetInMemory();
  list->DatabaseName = GetDatabaseName();
  list->SessionName = GetSessionName();
  TableRefs.push_back(std::move(list));
  // The sort key is added here because Parse returns right after this method and never reaches
  // ParseOrderBy. GET TABLES sorts by column 1, GET TABLES 2 by column 2.
  TZDRSortKey byColumn;
  byColumn.FieldNo = 1;
  // The token after TABLES is taken, whatever it is; only a number sorts by
  // another column.
  NextToken();
  Integer column = 0;
  if (TokenToInteger(CurrentToken, column)) byColumn.FieldNo = column;
  NextToken();
  SortKeys.push_back(std::move(byColumn));
}

void TZDRSQLSelect::ParseSelectList() {
  // A bare star has to be the entire list. In SELECT *, a FROM t the comma remains as the current
  // token, and Parse raises 30184 for the missing FROM.
  if (CurrentToken.TokenType == tktString && CurrentToken.Text == u"*") {
    SelectAll = true;
    NextToken();
    return;
  }
  for (;;) {
    if (CurrentToken.TokenType == tktNone)
      RaiseAtToken(30160, "Expression expected, but '%s' found at line %d, column %d");
    // ParseValue moves the lexer on, so the first token is kept to let the error name the place
    // where the expression should have begun.
    const TToken start = CurrentToken;
    std::unique_ptr<TZDRExpression> expression = NewExpression();
    expression->ParseValue(*Lexer);
    // The expression read straight from the lexer, so CurrentToken is out of date until it is
    // fetched again. The same holds after ParseCondition and after an operand's Parse.
    GetToken();
    if (expression->IsEmpty())
      throw EZDRException::CreateFmt(30160, "Expression expected, but '%s' found at line %d, column %d", start.Text,
                                     start.Line, start.Column);
    TZDRSelectListItem item;
    // After AS a name is required; without AS a name is taken as the alias if there is one, and
    // otherwise the alias stays empty.
    if (IsWord(CurrentToken, swAS)) {
      NextToken();
      if (!HasKind(tkNames, CurrentToken)) RaiseAtToken(30162, kPseudonymExpected);
      item.Alias = CurrentToken.Text;
      NextToken();
    } else if (HasKind(tkNames, CurrentToken)) {
      item.Alias = CurrentToken.Text;
      NextToken();
    }
    // A plain column is kept as names alone and its expression object is dropped; t.* ends with
    // FieldName "*" and AllFields 1. Anything else keeps the expression, so item.Expression is set
    // only when IsExpression is 1.
    if (expression->IsFieldReference()) {
      expression->GetFieldReference(item.TableName, item.FieldName);
      item.AllFields = item.FieldName == u"*" ? 1 : 0;
      item.IsExpression = 0;
    } else {
      item.IsExpression = 1;
      item.Expression = std::move(expression);
    }
    SelectList.Add(std::move(item));
    if (CurrentToken.TokenType != tktComma) return;
    NextToken();
  }
}

std::unique_ptr<TZDRExpression> TZDRSQLSelect::ParseCondition() {
  std::unique_ptr<TZDRExpression> condition = NewExpression();
  condition->ParseCondition(*Lexer);
  GetToken();
  // Aliases can be resolved here because the select list is complete before FROM, WHERE and HAVING
  // are read; parsing a condition earlier would miss them. With "*" there are no items to look in.
  if (!SelectAll) condition->ResolveSelectListAliases(SelectList.Data(), SelectList.Count());
  return condition;
}

void TZDRSQLSelect::ParseTableReference(TZDRTableReference& Entry) {
  if (!ParseTablePrimary(Entry)) RaiseAtToken(30179, "Field name expected, but '%s' found at line %d, column %d");
  ParseJoins(Entry);
}

// The result is false only when nothing has been consumed, so the caller can raise its own error
// at the current token. Once a primary has begun, failures throw.
bool TZDRSQLSelect::ParseTablePrimary(TZDRTableReference& Entry) {
  if (CurrentToken.TokenType == tktLeftParenthesis) {
    TToken next;
    // The peek leaves "(" as the current token, which is where ParseDerivedTable expects to start.
    if (Lexer->PeekNextToken(next) && IsWord(next, swSELECT)) {
      ParseDerivedTable(Entry);
      return true;
    }
    // The inner reference is parsed into the same Entry, so parentheses add no node but do set the
    // grouping: A JOIN (B JOIN C) becomes (A, (B, C)) instead of ((A, B), C).
    NextToken();
    ParseTableReference(Entry);
    if (CurrentToken.TokenType == tktRightParenthesis) NextToken();
    return true;
  }
  if (!HasKind(tkNamesAndWords, CurrentToken)) return false;
  Entry.Kind = TZDRTableReference::rkTable;
  if (IsWord(CurrentToken, swMEMORY)) {
    Entry.InMemory = true;
    Entry.DatabaseName = "MEMORY";
    // A table must follow; an empty name would only fail later, less clearly.
    if (!NextToken() || !HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(30180, kTableNameExpected);
  } else {
    Entry.InMemory = GetInMemory();
    Entry.DatabaseName = GetDatabaseName();
  }
  Entry.TableName = CurrentToken.Text;
  TToken next;
  // Only a following dot shows that the first name was a database. For db.t, TableName is first
  // db; then db goes to DatabaseName, one step reaches the dot, the next reaches t, and TableName
  // becomes t. After MEMORY a qualifier replaces the database name, but InMemory stays true.
  if (Lexer->PeekNextToken(next) && next.TokenType == tktDot) {
    Entry.DatabaseName = WideToAnsi(CurrentToken.Text);
    NextToken();
    if (!NextToken() || !HasKind(tkNamesAndWords, CurrentToken)) RaiseAtToken(30180, kTableNameExpected);
    Entry.TableName = CurrentToken.Text;
  }
  NextToken();
  ParseTableAlias(Entry, 30177);
  Entry.SessionName = GetSessionName();
  return true;
}

// Keeps the sub-query as text and does not parse it here; the loop only looks for the matching
// parenthesis. Expects "(" as the current token with SELECT next.
void TZDRSQLSelect::ParseDerivedTable(TZDRTableReference& Entry) {
  NextToken();  // SELECT
  Entry.Kind = TZDRTableReference::rkDerivedTable;
  Entry.InMemory = GetInMemory();
  Entry.DatabaseName = GetDatabaseName();
  Entry.SessionName = GetSessionName();
  // The text can mention parameters of the surrounding query, so the entry takes its own set of
  // them; it stays null when the query has none.
  if (DatabaseParams.QueryParams != nullptr) {
    Entry.SubQueryParams = std::make_unique<TParams>();
    Entry.SubQueryParams->Assign(DatabaseParams.QueryParams);
  }
  WideString text = CurrentToken.Text;
  if (!NextToken())
    throw EZDRException::CreateFmt(11656, "Error parsing sub-query - invalid SQL statement: \r\n%s", text);
  // Counts the opening parenthesis already passed. In (SELECT a FROM (SELECT b FROM t) x) the
  // inner "(" raises depth to 2, the inner ")" lowers it to 1 and is copied, and the last ")"
  // reaches 0 and ends the loop without being copied.
  Integer depth = 1;
  for (;;) {
    // Without this test the loop would not end on an unclosed parenthesis, since no further token
    // could bring depth to 0.
    if (CurrentToken.TokenType == tktNone)
      throw EZDRException::CreateFmt(11657, "Missing symbol ')' at line %d, column %d", CurrentToken.Line,
                                     CurrentToken.Column);
    if (CurrentToken.TokenType == tktLeftParenthesis) ++depth;
    if (CurrentToken.TokenType == tktRightParenthesis && --depth == 0) break;
    // Tokens are joined by single spaces, so the spacing and line breaks of the statement are not
    // preserved.
    text += u" ";
    text += TokenSQLText(CurrentToken);
    NextToken();
  }
  Entry.SubQuerySQL = std::move(text);
  NextToken();
  ParseTableAlias(Entry, 11659);
}

// Having no alias is not an error; AsCode is raised only when AS is not followed by a name. The
// test uses tkNames, not the wider tkNamesAndWords accepted for tables, so that a following JOIN
// or WHERE is not swallowed as an alias.
void TZDRSQLSelect::ParseTableAlias(TZDRTableReference& Entry, Integer AsCode) {
  if (IsWord(CurrentToken, swAS)) {
    NextToken();
    if (!HasKind(tkNames, CurrentToken)) RaiseAtToken(AsCode, kPseudonymExpected);
    Entry.Alias = CurrentToken.Text;
    NextToken();
  } else if (HasKind(tkNames, CurrentToken)) {
    Entry.Alias = CurrentToken.Text;
    NextToken();
  }
}

void TZDRSQLSelect::ParseJoins(TZDRTableReference& Entry) {
  for (;;) {
    // Reset for each join. A bare JOIN is an inner join, although the member's own default is
    // jtCross.
    Byte joinType = TZDRTableReference::jtInner;
    bool natural = false;
    // Records that a join word was consumed. From then on JOIN is compulsory and its absence
    // raises 30175; without one, a token other than JOIN just ends the chain.
    bool keyword = false;
    if (IsWord(CurrentToken, swCROSS)) {
      joinType = TZDRTableReference::jtCross;
      keyword = true;
      ExpectNextToken(tkReservedWord, 30168, kUnexpectedToken);
    } else {
      if (IsWord(CurrentToken, swNATURAL)) {
        natural = true;
        keyword = true;
        ExpectNextToken(tkReservedWord, 30169, kUnexpectedToken);
      }
      struct TJoinWord {
        TStatementWord Word;
        Byte Type;
        Integer Code;
      };
      static constexpr TJoinWord joinWords[] = {{swINNER, TZDRTableReference::jtInner, 30170},
                                                {swLEFT, TZDRTableReference::jtLeft, 30171},
                                                {swRIGHT, TZDRTableReference::jtRight, 30172},
                                                {swFULL, TZDRTableReference::jtFull, 30173}};
      // At most one of these words is taken, hence the break. OUTER is optional after LEFT, RIGHT
      // and FULL and changes nothing in the type; INNER OUTER JOIN fails with 30175 because OUTER
      // is then still the current token.
      for (const TJoinWord& w : joinWords) {
        if (!IsWord(CurrentToken, w.Word)) continue;
        joinType = w.Type;
        keyword = true;
        ExpectNextToken(tkReservedWord, w.Code, kUnexpectedToken);
        if (w.Type != TZDRTableReference::jtInner && IsWord(CurrentToken, swOUTER))
          ExpectNextToken(tkReservedWord, 30174, kUnexpectedToken);
        break;
      }
    }
    if (!IsWord(CurrentToken, swJOIN)) {
      if (keyword) RaiseExpected(30175, "JOIN");
      return;
    }
    NextToken();
    auto right = std::make_unique<TZDRTableReference>();
    // Takes a primary, not a full reference. A full one would swallow the joins that follow and
    // turn the chain to the right.
    if (!ParseTablePrimary(*right)) RaiseAtToken(30176, kTableNameExpected);
    std::unique_ptr<TZDRExpression> on;
    std::unique_ptr<TZDRWideStringList> usingColumns;
    // Both forms are optional, and the join type is not consulted. With neither, the condition and
    // the column list go to MakeJoin as null.
    if (IsWord(CurrentToken, swON)) {
      NextToken();
      on = ParseCondition();
    } else if (IsWord(CurrentToken, swUSING)) {
      NextToken();
      if (CurrentToken.TokenType != tktLeftParenthesis) RaiseExpected(30167, "(");
      NextToken();
      ParseNameList(usingColumns);
      if (CurrentToken.TokenType == tktRightParenthesis) NextToken();
    }
    Entry.MakeJoin(std::move(right), joinType, std::move(on), std::move(usingColumns), natural);
  }
}

// Passes on this object's own StoredFunction, RunSession and RunParams, so these have to be set
// before the call, as TZDRQueryExprNode::SetContext does.
void TZDRSQLSelect::BindContext() {
  SelectList.SetContext(StoredFunction, RunSession, RunParams);
  for (auto& reference : TableRefs) reference->SetContext(StoredFunction, RunSession, RunParams);
  SetExpressionContext(Where.get(), StoredFunction, RunSession, RunParams);
  SetExpressionContext(Having.get(), StoredFunction, RunSession, RunParams);
  GroupBy.SetContext(StoredFunction, RunSession, RunParams);
}

// The instance has no lexer and cannot parse; it is meant to be filled by Assign, which also
// replaces the false passed for InQueryExpression.
std::unique_ptr<TZDRSQLCommand> TZDRSQLSelect::NewInstance() const {
  return std::make_unique<TZDRSQLSelect>(nullptr, false, StoredFunction, DatabaseParams);
}

void TZDRSQLSelect::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCursorCommand::Assign(Source);
  // The cast is unchecked at this point, so Source has to be a TZDRSQLSelect.
  const auto& source = static_cast<const TZDRSQLSelect&>(*Source);
  // Guards the clear of TableRefs below, which in a self-assignment would destroy the entries
  // before they are copied.
  if (&source == this) return;
  Distinct = source.Distinct;
  TopCount = source.TopCount;
  TopStart = source.TopStart;
  SelectAll = source.SelectAll;
  SelectList.Assign(&source.SelectList);
  TableRefs.clear();
  for (const auto& reference : source.TableRefs) {
    TableRefs.push_back(std::make_unique<TZDRTableReference>());
    TableRefs.back()->Assign(reference.get());
  }
  Where = CopyExpression(source.Where.get());
  GroupBy.Assign(&source.GroupBy);
  Having = CopyExpression(source.Having.get());
  InQueryExpression = source.InQueryExpression;
}

// ---- TZDRQueryExprNode ----------------------------------------------------------

TZDRQueryExprNode::TZDRQueryExprNode() = default;
TZDRQueryExprNode::~TZDRQueryExprNode() = default;

// As in MakeJoin, this-> marks the members hidden by parameters. ALL and CORRESPONDING belong to
// an operator, so the old ones move down with it: A UNION ALL B UNION C gives a root with All
// false whose left child is the UNION of A and B with All true. Select moves too, so an operator
// node holds no SELECT of its own.
void TZDRQueryExprNode::Combine(Byte Kind, std::unique_ptr<TZDRQueryExprNode> Right,
                                std::unique_ptr<TZDRWideStringList> CorrespondingColumns, bool Corresponding,
                                bool All) {
  auto left = std::make_unique<TZDRQueryExprNode>();
  left->Kind = this->Kind;
  left->Left = std::move(Left);
  left->Right = std::move(this->Right);
  left->All = this->All;
  left->Corresponding = this->Corresponding;
  left->CorrespondingColumns = std::move(this->CorrespondingColumns);
  left->Select = std::move(Select);
  this->Kind = Kind;
  Left = std::move(left);
  this->Right = std::move(Right);
  this->CorrespondingColumns = std::move(CorrespondingColumns);
  this->Corresponding = Corresponding;
  this->All = All;
}

// The pointer returned still belongs to its node. When several operands name an INTO table, the
// leftmost one wins and the others are not reported.
TZDRSQLSelect* TZDRQueryExprNode::FindIntoSelect() const {
  if (Kind == qkOperand) return Select && !Select->IntoTableName.empty() ? Select.get() : nullptr;
  if (Left)
    if (TZDRSQLSelect* found = Left->FindIntoSelect()) return found;
  return Right ? Right->FindIntoSelect() : nullptr;
}

void TZDRQueryExprNode::Assign(const TZDRQueryExprNode* Source) {
  if (Source == nullptr) throw EZDRException(12194, SNilPointer);
  if (typeid(*Source) != typeid(*this))
    throw EZDRException::CreateFmt(12195, kInvalidSource, AnsiString("TZDRQueryExprNode"),
                                   AnsiString(typeid(*Source).name()));
  if (Source == this) return;
  Kind = Source->Kind;
  All = Source->All;
  Corresponding = Source->Corresponding;
  CorrespondingColumns = CopyList(Source->CorrespondingColumns.get());
  Left.reset();
  Right.reset();
  Select.reset();
  if (Source->Left) {
    Left = std::make_unique<TZDRQueryExprNode>();
    Left->Assign(Source->Left.get());
  }
  if (Source->Right) {
    Right = std::make_unique<TZDRQueryExprNode>();
    Right->Assign(Source->Right.get());
  }
  if (Source->Select) {
    // Made without a lexer, since a copy is not parsed again; the Assign that follows fills in the
    // clauses.
    Select = std::make_unique<TZDRSQLSelect>(nullptr, false, Source->Select->StoredFunction,
                                             Source->Select->DatabaseParams);
    Select->Assign(Source->Select.get());
  }
}

void TZDRQueryExprNode::SetContext(TZDRStoredFunction* StoredFunction, TZDRLocalSession* Session,
                                   TZDRSQLParams* Params) {
  // The three fields are set before BindContext because it reads them from the SELECT and hands
  // them to the expressions.
  if (Select) {
    Select->StoredFunction = StoredFunction;
    Select->RunSession = Session;
    Select->RunParams = Params;
    Select->BindContext();
  }
  if (Left) Left->SetContext(StoredFunction, Session, Params);
  if (Right) Right->SetContext(StoredFunction, Session, Params);
}

// ---- TZDRSQLUnion ----------------------------------------------------------------

TZDRSQLUnion::TZDRSQLUnion(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                           const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRSQLCursorCommand(Lexer, StoredFunction, DatabaseParams) {}

TZDRSQLUnion::~TZDRSQLUnion() = default;

// The order matters: the ORDER BY of a set operation has to be read before the check for left-over
// tokens, which would otherwise reject it.
void TZDRSQLUnion::Parse() {
  ExprRoot = ParseExpression(0);
  if (HasSetOperation) ParseOrderBy();
  CheckNoTokensLeft();
  // Only a single SELECT or a UNION at the top carries an INTO destination.
  TZDRSQLSelect* into = nullptr;
  if (ExprRoot->Kind == TZDRQueryExprNode::qkOperand || ExprRoot->Kind == TZDRQueryExprNode::qkUnion)
    into = ExprRoot->FindIntoSelect();
  if (into != nullptr) {
    // Copied, not moved, so the operand still names its own destination. InMemory comes from the
    // same SELECT, to match the destination.
    IntoTableName = into->IntoTableName;
    IntoDatabaseName = into->IntoDatabaseName;
    InMemory = into->InMemory;
  }
}

// Handles the loosest operators and leaves INTERSECT to ParseTerm, so A UNION B INTERSECT C
// becomes UNION(A, INTERSECT(B, C)). Each pass wraps the node so far as the left side, which makes
// A EXCEPT B UNION C read as (A EXCEPT B) UNION C. MINUS is the same operator as EXCEPT.
std::unique_ptr<TZDRQueryExprNode> TZDRSQLUnion::ParseExpression(Integer Depth) {
  std::unique_ptr<TZDRQueryExprNode> node = ParseTerm(Depth);
  for (;;) {
    Byte kind;
    if (IsWord(CurrentToken, swUNION))
      kind = TZDRQueryExprNode::qkUnion;
    else if (IsWord(CurrentToken, swEXCEPT) || IsWord(CurrentToken, swMINUS))
      kind = TZDRQueryExprNode::qkExcept;
    else
      return node;
    // Set before the right operand is parsed, because ParsePrimary passes the flag to the new
    // SELECT as InQueryExpression. Set later, that SELECT would take the ORDER BY meant for the
    // whole expression. Operators inside parentheses have Depth above 0 and do not set it.
    if (Depth == 0) HasSetOperation = true;
    NextToken();
    ParseSetOperation(*node, kind, Depth);
  }
}

std::unique_ptr<TZDRQueryExprNode> TZDRSQLUnion::ParseTerm(Integer Depth) {
  std::unique_ptr<TZDRQueryExprNode> node = ParsePrimary(Depth);
  while (IsWord(CurrentToken, swINTERSECT)) {
    NextToken();
    ParseSetOperation(*node, TZDRQueryExprNode::qkIntersect, Depth);
  }
  return node;
}

std::unique_ptr<TZDRQueryExprNode> TZDRSQLUnion::ParsePrimary(Integer Depth) {
  if (CurrentToken.TokenType == tktLeftParenthesis) {
    NextToken();
    // The parenthesised expression returns as an ordinary node, so its grouping survives in the
    // shape of the tree. The greater depth keeps its operators from marking the whole statement as
    // a set operation.
    std::unique_ptr<TZDRQueryExprNode> node = ParseExpression(Depth + 1);
    if (CurrentToken.TokenType == tktRightParenthesis) NextToken();
    return node;
  }
  if (!IsWord(CurrentToken, swSELECT) && !IsWord(CurrentToken, swGET)) RaiseExpected(30194, "SELECT");
  auto node = std::make_unique<TZDRQueryExprNode>();
  node->Select = std::make_unique<TZDRSQLSelect>(Lexer, HasSetOperation, StoredFunction, DatabaseParams);
  // The operands' expressions count the executions of the whole query.
  node->Select->ExecutionCount = ExecutionCount;
  node->Select->Parse();
  // The lexer goes with the parse; the kept SELECT must not reach it later.
  node->Select->Lexer = nullptr;
  // The operand advanced the shared lexer but kept its own current token, so this object has to
  // fetch the token at which the operand stopped.
  GetToken();
  return node;
}

void TZDRSQLUnion::ParseSetOperation(TZDRQueryExprNode& Node, Byte Kind, Integer Depth) {
  bool all = false;
  bool corresponding = false;
  std::unique_ptr<TZDRWideStringList> columns;
  if (IsWord(CurrentToken, swALL)) {
    all = true;
    NextToken();
  }
  // CORRESPONDING alone sets the flag and leaves the column list null; BY adds the list of names.
  if (IsWord(CurrentToken, swCORRESPONDING)) {
    corresponding = true;
    NextToken();
    if (IsWord(CurrentToken, swBY)) {
      NextToken();
      if (CurrentToken.TokenType != tktLeftParenthesis) RaiseExpected(30193, "(");
      NextToken();
      ParseNameList(columns);
      if (CurrentToken.TokenType == tktRightParenthesis) NextToken();
    }
  }
  // The right side is one level tighter than the operator: a primary for INTERSECT, a whole term
  // for the others. This keeps chains of equal operators growing to the left.
  std::unique_ptr<TZDRQueryExprNode> right =
      Kind == TZDRQueryExprNode::qkIntersect ? ParsePrimary(Depth) : ParseTerm(Depth);
  Node.Combine(Kind, std::move(right), std::move(columns), corresponding, all);
}

void TZDRSQLUnion::BindContext() {
  // An instance that has been neither parsed nor assigned has no root, and binding it does
  // nothing.
  if (ExprRoot) ExprRoot->SetContext(StoredFunction, RunSession, RunParams);
}

std::unique_ptr<TZDRSQLCommand> TZDRSQLUnion::NewInstance() const {
  return std::make_unique<TZDRSQLUnion>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRSQLUnion::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCursorCommand::Assign(Source);
  // Source has to be a TZDRSQLUnion, as the cast is unchecked here. The self test next to it
  // protects ExprRoot, which is reset before the source's tree is copied.
  const auto& source = static_cast<const TZDRSQLUnion&>(*Source);
  if (&source == this) return;
  ExprRoot.reset();
  if (source.ExprRoot) {
    ExprRoot = std::make_unique<TZDRQueryExprNode>();
    ExprRoot->Assign(source.ExprRoot.get());
  }
  HasSetOperation = source.HasSetOperation;
}
