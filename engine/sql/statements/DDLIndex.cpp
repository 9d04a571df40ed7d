/*
 * Parses and runs CREATE INDEX and DROP INDEX. Each Parse walks the lexer token by token and
 * stores what it reads in the command's fields; the matching Execute works from those fields
 * alone, so a command has to be parsed, or filled through Assign, before it is run. Both Execute
 * methods follow one pattern: a temporary table component is set up, opened exclusively, asked for
 * a single index operation and closed. IF NOT EXISTS and IF EXISTS skip that operation when the
 * index is already there or already gone.
 */
#include "engine/sql/statements/DDLIndex.h"

#include "engine/components/ZDRTable.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/statements/ParseMessages.h"
#include "platform/db/FieldDefs.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kIndexExpected = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kNotExpected = "'NOT' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kExistsExpected = "'EXISTS' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kOnExpected = "'ON' keyword expected, but '%s' found at line %d, column %d";

// Joins the names that pick accepts, or all of them when pick is null, with semicolons between
// them. For (a DESC, b NOCASE) Execute gets "a;b" without a pick, "a" for the descending fields
// and "b" for the case-insensitive ones. Nothing picked gives an empty text.
WideString JoinIndexFields(const std::vector<TZDRIndexField>& fields, bool (*pick)(const TZDRIndexField&)) {
  WideString text;
  for (const TZDRIndexField& field : fields) {
    if (pick != nullptr && !pick(field)) continue;
    if (!text.empty()) text += u";";
    text += field.FieldName;
  }
  return text;
}

bool HasIndex(TZDRTable& table, const WideString& name) { return table.IndexDefs().IndexOf(WideToAnsi(name)) >= 0; }

}  // namespace

// ---- CREATE INDEX --------------------------------------------------------------------

void TZDRDDLCreateIndex::Parse() {
  if (!GetToken()) throw EZDRException(30266, "Blank SQL command");
  if (IsWord(CurrentToken, swUNIQUE)) {
    Unique = true;
    ExpectNextToken(tkReservedWord, 30267, kIndexExpected);
  }
  if (!IsWord(CurrentToken, swINDEX)) RaiseAtToken(30268, kIndexExpected);
  TToken next;
  // IF is only peeked at, because ExpectNextToken below advances before it tests: taking the token
  // here would lose the index name when there is no IF.
  if (Lexer->PeekNextToken(next) && IsWord(next, swIF)) {
    NextToken();
    ExpectNextToken(tkReservedWord, 11236, kNotExpected);
    if (!IsWord(CurrentToken, swNOT)) RaiseAtToken(11237, kNotExpected);
    ExpectNextToken(tkReservedWord, 11238, kExistsExpected);
    if (!IsWord(CurrentToken, swEXISTS)) RaiseAtToken(11239, kExistsExpected);
    IfNotExists = true;
  }
  ExpectNextToken(tkNamesAndWords, 30269, "index name expected, but '%s' found at line %d, column %d");
  IndexName = CurrentToken.Text;
  ExpectNextToken(tkReservedWord, 30270, kOnExpected);
  if (!IsWord(CurrentToken, swON)) RaiseAtToken(30271, kOnExpected);
  ExpectNextToken(tkNamesAndWords, 30272, kTableNameExpected);
  if (IsWord(CurrentToken, swMEMORY)) {
    InMemory = true;
    ExpectNextToken(tkNamesAndWords, 11301, kTableNameExpected);
  }
  TableName = CurrentToken.Text;
  ExpectNextToken(tkLeftParenthesis, 30273, "'(' symbol expected, but '%s' found at line %d, column %d");
  for (;;) {
    ExpectNextToken(tkNamesAndWords, 30274, "Field name expected, but '%s' found at line %d, column %d");
    IndexFields.push_back(TZDRIndexField{CurrentToken.Text, false, false});
    // The reference stays valid while the options are read, since IndexFields grows only when the
    // next column name begins. Options may come in either order and the later of two opposites
    // wins, so "a DESC ASC" ends ascending.
    TZDRIndexField& field = IndexFields.back();
    for (;;) {
      ExpectNextToken(tkAnyKind, 30161, "");
      if (CurrentToken.TokenType == tktRightParenthesis || CurrentToken.TokenType == tktComma) break;
      // A word that is no key option would be dropped unseen; refuse it.
      if (!ReadKeyOption(CurrentToken, field))
        RaiseAtToken(ZDRErrorUnknownColumnOption, "Unknown column option '%s' at line %d, column %d");
    }
    if (CurrentToken.TokenType == tktRightParenthesis) break;
  }
  NextToken();
  CheckNoTokensLeft();
}

void TZDRDDLCreateIndex::Execute(TZDRLocalSession*, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  const WideString fields = JoinIndexFields(IndexFields, nullptr);
  const WideString descending = JoinIndexFields(IndexFields, [](const TZDRIndexField& f) { return f.Descending; });
  const WideString caseInsensitive =
      JoinIndexFields(IndexFields, [](const TZDRIndexField& f) { return f.CaseInsensitive; });
  auto table = std::make_unique<TZDRTable>(nullptr);
  SetupDataSet(*table);
  table->SetExclusive(true);
  table->Open();
  // Only the name is compared, so with IF NOT EXISTS an index of that name over other columns also
  // counts as present. Without the clause AddIndex is called regardless, and a duplicate name is
  // left for it to judge.
  if (!(IfNotExists && HasIndex(*table, IndexName)))
    table->AddIndex(IndexName, fields, caseInsensitive, descending,
                    Unique ? TIndexOptions{ixUnique} : TIndexOptions{});
  table->Close();
}

std::unique_ptr<TZDRSQLCommand> TZDRDDLCreateIndex::NewInstance() const {
  return std::make_unique<TZDRDDLCreateIndex>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRDDLCreateIndex::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRDDLCreateIndex&>(*Source);
  Unique = source.Unique;
  IfNotExists = source.IfNotExists;
  IndexName = source.IndexName;
  IndexFields = source.IndexFields;
}

// ---- DROP INDEX ----------------------------------------------------------------------

void TZDRDDLDropIndex::Parse() {
  if (!NextToken()) RaiseEnd(30278);
  if (IsWord(CurrentToken, swIF)) {
    ExpectNextToken(tkReservedWord, 11241, kExistsExpected);
    if (!IsWord(CurrentToken, swEXISTS)) RaiseAtToken(11242, kExistsExpected);
    IfExists = true;
    if (!NextToken()) RaiseEnd(11243);
  }
  if (IsWord(CurrentToken, swMEMORY)) {
    InMemory = true;
    ExpectNextToken(tkNamesAndWords, 11302, kTableNameExpected);
  }
  TableName = CurrentToken.Text;
  // Table and index are written as one dotted pair, and the dot has to arrive as a token of its
  // own.
  if (!NextToken()) RaiseEnd(30279);
  if (CurrentToken.TokenType != tktDot) RaiseExpected(30280, ".");
  if (!NextToken()) RaiseEnd(30281);
  IndexName = CurrentToken.Text;
  NextToken();
  CheckNoTokensLeft();
}

void TZDRDDLDropIndex::Execute(TZDRLocalSession*, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  auto table = std::make_unique<TZDRTable>(nullptr);
  SetupDataSet(*table);
  table->SetExclusive(true);
  table->Open();
  // IF EXISTS covers the index alone: the table has been opened before the test is made. Without
  // the clause a missing name still goes to DeleteIndex.
  if (!(IfExists && !HasIndex(*table, IndexName))) table->DeleteIndex(IndexName);
  table->Close();
}

std::unique_ptr<TZDRSQLCommand> TZDRDDLDropIndex::NewInstance() const {
  return std::make_unique<TZDRDDLDropIndex>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRDDLDropIndex::Assign(const TZDRSQLCommand* Source) {
  TZDRSQLCommand::Assign(Source);
  const auto& source = static_cast<const TZDRDDLDropIndex&>(*Source);
  IfExists = source.IfExists;
  IndexName = source.IndexName;
}
