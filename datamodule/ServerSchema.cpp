/*
 * Turns the table declarations of the local engine into the text that creates the same tables on a
 * MySQL server. ServerSchemaScript joins the statements that ServerSchemaStatements collects by
 * calling ServerTableStatement once for each declared table. That function lists the columns
 * ServerColumns gives it, translates their types through ServerColumnType, and then adds the
 * indexes and the table options. It builds strings and keeps no state; a column type without a
 * counterpart ends the whole run with an exception, before any text is returned.
 */
#include "datamodule/ServerSchema.h"

#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBMysql.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

namespace {

// The size n of a type "WORD (n)"; 0 when there is none.
Integer SizeOf(const AnsiString& Type) {
  // For "WIDESTRING (50)" open is 11 and close 14, so two characters are cut out and 50 comes
  // back. A size that is no number also gives 0, which callers take as no size.
  const size_t open = Type.find('('), close = Type.find(')');
  if (open == AnsiString::npos || close == AnsiString::npos || close < open) return 0;
  return StrToIntDef(Trim(Type.substr(open + 1, close - open - 1)), 0);
}

// Without a parenthesis find gives npos and the whole text is the word, so "AUTOINC MAXVALUE"
// stays two words.
AnsiString WordOf(const AnsiString& Type) { return Trim(Type.substr(0, Type.find('('))); }

// Whether one of the table's NOCASE indexes is on the column.
bool ComparedWithoutCase(const TSchemaTable& Table, const AnsiString& Column) {
  for (const TSchemaIndex& index : Table.Indexes) {
    const AnsiString spec = index.Column;
    const size_t blank = spec.find(' ');
    if (blank != AnsiString::npos && SameText(spec.substr(0, blank), Column) &&
        SameText(Trim(spec.substr(blank + 1)), "NOCASE"))
      return true;
  }
  return false;
}

// A server on Linux tells table names apart by case, where the engine does
// not: a table that the schema declares in one spelling and the data
// module's table object opens in another gets the table object's spelling.
AnsiString ServerTableName(const AnsiString& Declared) {
  if (Declared == "EMailRules") return "EmailRules";
  return Declared;
}

}  // namespace

AnsiString ServerColumnType(const TSchemaColumn& Column) {
  const AnsiString type = Column.Type;
  const AnsiString word = WordOf(type);
  if (word == "SIGNEDINT32") return "INT";
  if (word == "UNSIGNEDINT32") return "INT UNSIGNED";
  if (word == "FLOAT") return "DOUBLE";
  if (word == "LOGICAL") return "TINYINT(1)";
  if (word == "DATETIME") return "DATETIME";
  if (word == "DATE") return "DATE";
  // A text type without a positive size matches neither this line nor the next and ends in the
  // exception below, instead of making a column of length 0.
  if ((word == "WIDESTRING" || word == "STRING") && SizeOf(type) > 0) return "VARCHAR(" + IntToStr(SizeOf(type)) + ")";
  if (word == "CHAR" && SizeOf(type) > 0) return "CHAR(" + IntToStr(SizeOf(type)) + ")";
  if (word == "WIDEMEMO") return "MEDIUMTEXT";
  if (word == "BLOB") return "MEDIUMBLOB";
  if (word == "AUTOINC" || word == "AUTOINC MAXVALUE") return "INT AUTO_INCREMENT PRIMARY KEY";
  throw Exception("The column '" + AnsiString(Column.Name) + "' has the type '" + type +
                  "', which has no type on the server");
}

std::vector<TSchemaColumn> ServerColumns(const TSchemaTable& Table) {
  // A copy, so the added columns never get into the shared declaration.
  std::vector<TSchemaColumn> columns = Table.Columns;
  for (const TAddedColumn& added : AddedColumns())
    if (SameText(added.Table, Table.Name)) columns.push_back(added.Column);
  return columns;
}

AnsiString ServerTableStatement(const TSchemaTable& Table) {
  AnsiString text = "CREATE TABLE " + ServerIdentifier(ServerTableName(Table.Name)) + " (";
  bool first = true;
  for (const TSchemaColumn& column : ServerColumns(Table)) {
    if (!first) text += ", ";
    first = false;
    text += ServerIdentifier(column.Name) + " " + ServerColumnType(column);
    const AnsiString word = WordOf(column.Type);
    const bool isText = word == "WIDESTRING" || word == "STRING" || word == "CHAR" || word == "WIDEMEMO";
    if (isText && ComparedWithoutCase(Table, column.Name)) text += " COLLATE utf8mb4_unicode_ci";
  }
  if (Table.UniqueIdIndex) text += ", UNIQUE INDEX " + ServerIdentifier("@id") + " (" + ServerIdentifier("id") + ")";
  for (const TSchemaIndex& index : Table.Indexes) {
    const AnsiString spec = index.Column;
    // An index declared as "Name NOCASE" keeps just "Name" here, because its case rule already
    // went into the column's collation.
    const AnsiString column = spec.substr(0, spec.find(' '));
    text += ", INDEX " + ServerIdentifier(index.Name) + " (" + ServerIdentifier(column) + ")";
  }
  return text + ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;";
}

std::vector<AnsiString> ServerSchemaStatements() {
  std::vector<AnsiString> statements;
  for (const TSchemaTable& table : SchemaTables()) statements.push_back(ServerTableStatement(table));
  return statements;
}

AnsiString ServerSchemaScript() {
  AnsiString script;
  for (const AnsiString& statement : ServerSchemaStatements()) script += statement + "\n";
  return script;
}
