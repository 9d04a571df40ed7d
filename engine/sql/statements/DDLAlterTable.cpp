/*
 * Parses and executes DROP TABLE, ALTER TABLE and RENAME TABLE. For ALTER TABLE the leading
 * keywords settle AlterKind, which then selects both the operand parser and the branch of Execute.
 * Changes to columns and the primary key are made in the restructure definitions of an exclusively
 * opened table and take effect in one RestructureTable call, while renames, dropped constraints
 * and foreign keys go straight to the table's own methods. RENAME TABLE fills the same AlterKind
 * and NewTableName fields. Assign carries the parsed state into an instance made by NewInstance,
 * which has no lexer to parse with.
 */
#include "engine/sql/statements/DDLAlterTable.h"

#include "engine/components/ZDRDefinitions.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sessions/LocalSession.h"

namespace {

// Token kinds accepted as a constraint name. Reserved words are not among them, so a constraint
// named like one has to be quoted or bracketed.
constexpr TTokenKinds tkConstraintNames =
    KindBit(tktString) | KindBit(tktQuotedString) | KindBit(tktBracketedString) | KindBit(tktBackQuotedString);

std::unique_ptr<TZDRWideStringList> NewNameList() { return std::make_unique<TZDRWideStringList>(0, 10, 100); }

// Makes a separate list, so the two commands share no names. A null source leaves the target null.
// Target and source must be different pointers: the reset would otherwise destroy the names before
// they are copied.
void CopyNames(std::unique_ptr<TZDRWideStringList>& target, const std::unique_ptr<TZDRWideStringList>& source) {
  target.reset();
  if (!source) return;
  target = NewNameList();
  target->Assign(source.get());
}

}  // namespace

// ---- DROP TABLE -----------------------------------------------------------------------

void TZDRDDLDropTable::Parse() {
  if (!NextToken()) throw EZDRException(30251, "Blank SQL command");
  ParseTableName();
  if (IsWord(CurrentToken, swCASCADE)) {
    Cascade = true;
    // RESTRICT is consumed without setting anything, so it means the same as leaving the word out.
    NextToken();
  } else if (IsWord(CurrentToken, swRESTRICT)) {
    NextToken();
  }
  CheckStatementEnd();
}

void TZDRDDLDropTable::Execute(TZDRLocalSession*, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  // Built outside the try, so a failure here keeps its own error code instead of becoming 30250.
  std::unique_ptr<TZDRTable> table = BuildTableComponent();
  table->SetExclusive(true);
  try {
    // Dropping a table that does not exist is no error; the statement just does nothing.
    if (table->Exists()) table->DeleteTable(Cascade);
  } catch (const Exception& e) {
    throw EZDRException::CreateFmt(30250, "Error dropping table: '%s'", e.Message());
  }
}

std::unique_ptr<TZDRSQLCommand> TZDRDDLDropTable::NewInstance() const {
  return std::make_unique<TZDRDDLDropTable>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRDDLDropTable::Assign(const TZDRSQLCommand* Source) {
  TZDRDDLTableManipulation::Assign(Source);
  // The cast is unchecked: Source has to be a TZDRDDLDropTable.
  Cascade = static_cast<const TZDRDDLDropTable&>(*Source).Cascade;
}

// ---- ALTER TABLE ----------------------------------------------------------------------

TZDRDDLAlterTable::TZDRDDLAlterTable(TZDRLexer* Lexer, TZDRStoredFunction* StoredFunction,
                                     const TZDRSQLDatabaseParams& DatabaseParams)
    : TZDRDDLTableManipulation(Lexer, StoredFunction, DatabaseParams),
      DropFieldNames(NewNameList()),
      RenameOldNames(NewNameList()),
      RenameNewNames(NewNameList()) {}

TZDRDDLAlterTable::~TZDRDDLAlterTable() = default;

void TZDRDDLAlterTable::Parse() {
  // The three steps below hand over through CurrentToken: ParseAlterAction stops on the first
  // token of the operands, and ParseAction starts from there.
  if (!NextToken()) throw EZDRException(30261, "Blank SQL command");
  ParseTableName();
  ParseAlterAction();
  ParseAction();
}

// Sets AlterKind and consumes the keywords that lead to it. An opening parenthesis directly after
// ADD or DROP is consumed too and remembered in InParentheses, so that ParseAction can take the
// closing one.
void TZDRDDLAlterTable::ParseAlterAction() {
  constexpr const char* message = "ADD, DROP or ALTER keyword expected, but '%s' found at line %d, column %d";
  if (CurrentToken.TokenType != tktReservedWord) RaiseAtToken(30253, message);
  switch (CurrentToken.ReservedWord) {
    case swADD:
      NextToken();
      if (CurrentToken.TokenType == tktLeftParenthesis) {
        InParentheses = true;
        NextToken();
      }
      if (IsWord(CurrentToken, swCOLUMN)) {
        AlterKind = akAddColumns;
        NextToken();
      } else if (IsWord(CurrentToken, swPRIMARY)) {
        // PRIMARY stays the current token, as does FOREIGN below, because the constraint parsers
        // start from it. COLUMN, in contrast, is a mere noise word and is consumed.
        AlterKind = akAddPrimaryKey;
      } else if (IsWord(CurrentToken, swFOREIGN)) {
        AlterKind = akAddForeignKey;
      } else {
        AlterKind = akAddColumns;
      }
      break;
    case swDROP:
      NextToken();
      if (CurrentToken.TokenType == tktLeftParenthesis) {
        InParentheses = true;
        NextToken();
      }
      if (IsWord(CurrentToken, swCOLUMN)) {
        AlterKind = akDropColumns;
        NextToken();
      } else if (IsWord(CurrentToken, swCONSTRAINT)) {
        AlterKind = akDropConstraint;
        NextToken();
      } else {
        // COLUMN is optional: "DROP a" and "DROP COLUMN a" give the same kind.
        AlterKind = akDropColumns;
      }
      break;
    case swMODIFY:
      AlterKind = akModifyColumns;
      NextToken();
      break;
    case swALTER:
      AlterKind = akModifyColumns;
      NextToken();
      if (IsWord(CurrentToken, swCOLUMN)) NextToken();
      break;
    case swRENAME:
      NextToken();
      // TO directly after RENAME means the table gets the new name; anything else starts a column
      // rename, as in "RENAME COLUMN a TO b" or "RENAME a TO b".
      if (IsWord(CurrentToken, swTO)) {
        AlterKind = akRenameTable;
        NextToken();
      } else {
        AlterKind = akRenameColumn;
        if (IsWord(CurrentToken, swCOLUMN)) NextToken();
      }
      break;
    default:
      RaiseAtToken(30252, message);
  }
}

void TZDRDDLAlterTable::ParseAction() {
  switch (AlterKind) {
    case akAddColumns:
      ParseColumnList(TColumnListUse::Add);
      break;
    case akDropColumns:
      // Reached by "DROP COLUMN (a, b)", where the parenthesis follows COLUMN. In "DROP (a, b)"
      // ParseAlterAction has already taken it, so the list is read by the else branch and the
      // closing parenthesis is consumed after the switch.
      if (CurrentToken.TokenType == tktLeftParenthesis) {
        NextToken();
        ParseNameList(DropFieldNames);
        if (CurrentToken.TokenType == tktRightParenthesis) NextToken();
      } else {
        ParseNameList(DropFieldNames);
      }
      break;
    case akModifyColumns:
      // The comment form is tried first; when it matches, no column list is read and Execute takes
      // its short path.
      if (ParseTableComment())
        CommentOnly = true;
      else
        ParseColumnList(TColumnListUse::Modify);
      break;
    case akRenameColumn:
      ParseRenameColumn();
      break;
    case akRenameTable:
      if (CurrentToken.TokenType == tktNone) RaiseEnd(30161);
      NewTableName = CurrentToken.Text;
      NextToken();
      break;
    case akDropConstraint:
      ParseDropConstraint();
      break;
    case akAddPrimaryKey:
      ParsePrimaryKeyConstraint();
      break;
    // Only akAddForeignKey is left of the kinds ParseAlterAction sets.
    default:
      ParseForeignKeyConstraint();
      break;
  }
  // The ")" of an action written in parentheses, when the action left it.
  if (InParentheses && CurrentToken.TokenType == tktRightParenthesis) NextToken();
  CheckNoTokensLeft();
}

// Adds one name to each list, so that entry i of RenameOldNames belongs to entry i of
// RenameNewNames. ApplyRenameColumns depends on that pairing.
void TZDRDDLAlterTable::ParseRenameColumn() {
  if (CurrentToken.TokenType == tktNone) RaiseEnd(30161);
  RenameOldNames->Add(CurrentToken.Text);
  NextToken();
  if (!IsWord(CurrentToken, swTO)) RaiseExpected(30352, "TO");
  if (!NextToken()) RaiseEnd(30161);
  RenameNewNames->Add(CurrentToken.Text);
  NextToken();
}

void TZDRDDLAlterTable::ParseDropConstraint() {
  if (!HasKind(tkConstraintNames, CurrentToken) || CurrentToken.TokenType == tktNone)
    RaiseAtToken(11495, "Constraint name expected, but '%s' found at line %d, column %d");
  ConstraintName = CurrentToken.Text;
  // A name that ends the statement is complete, and CascadeConstraint keeps the value it had.
  // Whatever follows the name has to be RESTRICT or CASCADE, or 11496 is raised.
  if (!NextToken()) return;
  if (IsWord(CurrentToken, swRESTRICT))
    CascadeConstraint = false;
  else if (IsWord(CurrentToken, swCASCADE))
    CascadeConstraint = true;
  else
    RaiseExpected(11496, "CASCADE or RESTRICT");
  NextToken();
}

void TZDRDDLAlterTable::SetCommentOnly(TZDRLocalSession& Session) { Session.SetTableComment(TableName, Comment); }

void TZDRDDLAlterTable::ApplyAddColumns(TZDRTable& Table) {
  TZDRAdvFieldDefs& columns = Table.RestructureAdvFieldDefs();
  for (Integer i = 0; i < FieldDefs.Count(); ++i) {
    const TSQLFieldDef& def = *FieldDefs.GetItem(i);
    // Columns added by earlier rounds are already in this list, so the check also catches a name
    // given twice in one statement: the second "a" of "ADD (a INTEGER, a INTEGER)" raises 30351.
    // Only the definitions have changed by then, not the table.
    if (columns.IndexOf(def.Name) >= 0)
      throw EZDRException::CreateFmt(30351, "Field by name '%s' already exists", def.Name);
    CopyFieldDef(*columns.Add(), def);
  }
  AddUniqueIndexes(Table.RestructureIndexDefs());
}

void TZDRDDLAlterTable::ApplyDropColumns(TZDRTable& Table) {
  for (Integer i = 0; i < DropFieldNames->Count(); ++i)
    Table.RestructureAdvFieldDefs().Delete(DropFieldNames->Get(i));
}

void TZDRDDLAlterTable::ApplyModifyColumns(TZDRTable& Table) {
  for (Integer i = 0; i < FieldDefs.Count(); ++i) {
    const TSQLFieldDef& def = *FieldDefs.GetItem(i);
    TZDRAdvFieldDef* column = Table.RestructureAdvFieldDefs().Find(def.Name);
    // An unknown name stops the statement before the rebuild, so changes already made to earlier
    // columns of the list are lost with the table component.
    if (column == nullptr) throw EZDRException::CreateFmt(30259, "Field '%s' not found", def.Name);
    // The column keeps the spelling of its name; only the settings the
    // definition names change.
    const WideString name = column->Name;
    CopyFieldDef(*column, def);
    column->Name = name;
  }
}

// Works on the table itself, one pair after another in list order, and needs no RestructureTable
// afterwards.
void TZDRDDLAlterTable::ApplyRenameColumns(TZDRTable& Table) {
  for (Integer i = 0; i < RenameOldNames->Count(); ++i)
    Table.RenameField(RenameOldNames->Get(i), RenameNewNames->Get(i));
}

void TZDRDDLAlterTable::Execute(TZDRLocalSession* Session, bool, TZDRSQLParams*, bool&, bool) {
  RowsAffected = 0;
  if (Session == nullptr) throw EZDRException(12100, SNilPointer);
  // A comment is stored through the session without opening or locking the table. This path lies
  // before the try, so its errors are not wrapped in 30265.
  if (CommentOnly) {
    SetCommentOnly(*Session);
    return;
  }
  try {
    auto table = std::make_unique<TZDRTable>(nullptr);
    SetupDataSet(*table);
    table->SetExclusive(true);
    // Opening loads the table's structure, also into the restructure
    // copies, and proves exclusive access.
    table->Open();
    table->Close();
    // Stays true for the kinds that only edit the restructure definitions; without the rebuild
    // their changes would be lost. Branches that call a method acting on the table directly clear
    // it. A new kind has to choose one of the two.
    bool rebuild = true;
    switch (AlterKind) {
      case akAddColumns:
        ApplyAddColumns(*table);
        break;
      case akDropColumns:
        ApplyDropColumns(*table);
        break;
      case akModifyColumns:
        ApplyModifyColumns(*table);
        break;
      case akRenameColumn:
        ApplyRenameColumns(*table);
        rebuild = false;
        break;
      case akRenameTable:
        table->RenameTable(NewTableName);
        rebuild = false;
        break;
      case akDropConstraint:
        table->DropConstraint(ConstraintName, CascadeConstraint);
        rebuild = false;
        break;
      case akAddPrimaryKey:
        // Adds the key as an index definition only; the rebuild below creates it.
        AddPrimaryKeyIndex(table->RestructureIndexDefs());
        break;
      default:
        if (ForeignKeyDefs)
          for (Integer i = 0; i < ForeignKeyDefs->GetCount(); ++i) table->AddForeignKey(*ForeignKeyDefs->GetItem(i));
        rebuild = false;
        break;
    }
    AnsiString log;
    // A failed rebuild is reported by a false result, not necessarily by an exception, so it is
    // turned into one here with the log as its reason.
    if (rebuild && !table->RestructureTable(log))
      throw EZDRException::CreateFmt(30347, "Restructure table error: '%s'", log);
  } catch (const Exception& e) {
    throw EZDRException::CreateFmt(30265, "Error altering table: '%s'", e.Message());
  }
}

std::unique_ptr<TZDRSQLCommand> TZDRDDLAlterTable::NewInstance() const {
  return std::make_unique<TZDRDDLAlterTable>(nullptr, StoredFunction, DatabaseParams);
}

void TZDRDDLAlterTable::Assign(const TZDRSQLCommand* Source) {
  TZDRDDLTableManipulation::Assign(Source);
  const auto& source = static_cast<const TZDRDDLAlterTable&>(*Source);
  // Assigning a command to itself has to stop here, since CopyNames resets its target first and
  // would empty all three lists.
  if (&source == this) return;
  AlterKind = source.AlterKind;
  CopyNames(DropFieldNames, source.DropFieldNames);
  CopyNames(RenameOldNames, source.RenameOldNames);
  CopyNames(RenameNewNames, source.RenameNewNames);
  // Parsing and the Apply methods use the lists without a null test, so a list that CopyNames left
  // null is replaced by an empty one.
  if (!DropFieldNames) DropFieldNames = NewNameList();
  if (!RenameOldNames) RenameOldNames = NewNameList();
  if (!RenameNewNames) RenameNewNames = NewNameList();
  NewTableName = source.NewTableName;
  ConstraintName = source.ConstraintName;
  CascadeConstraint = source.CascadeConstraint;
  CommentOnly = source.CommentOnly;
}

// ---- RENAME TABLE -------------------------------------------------------------------

void TZDRDDLRenameTable::Parse() {
  if (!GetToken()) throw EZDRException(30354, "Blank SQL command");
  // Set by hand because this statement has no action keyword and never goes through
  // ParseAlterAction.
  AlterKind = akRenameTable;
  ParseTableName();
  // TO is mandatory, as in "RENAME TABLE a TO b"; the token after it is taken as the new name.
  if (!IsWord(CurrentToken, swTO)) RaiseExpected(30355, "TO");
  if (!NextToken()) RaiseEnd(30161);
  NewTableName = CurrentToken.Text;
  NextToken();
  CheckNoTokensLeft();
}

std::unique_ptr<TZDRSQLCommand> TZDRDDLRenameTable::NewInstance() const {
  return std::make_unique<TZDRDDLRenameTable>(nullptr, StoredFunction, DatabaseParams);
}
