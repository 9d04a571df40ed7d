// The tables of a main database as the program declares them: the 34
// tables in their creation order, each with its columns in the engine's
// type words and its indexes, and the statement text that creates it.
//
// Every table has the counter column "id" (AUTOINC from 0 by 1; in Folders
// and EmailAccounts with the maximum 2147483647) and the primary key
// PrimaryKey on it; every table but Folders also has the unique index "@id".
// WIDEMEMO and BLOB columns are declared with 102400-byte blocks and no
// compression. Names are used exactly as declared ("EMailRules" is opened as
// "EmailRules": the engine matches table names without regard to case).
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

struct TSchemaColumn {
  const char* Name;
  // The type in the engine's words: "SIGNEDINT32", "WIDESTRING (40)",
  // "WIDEMEMO", ...; "AUTOINC" for the counter, "AUTOINC MAXVALUE" for the
  // counter with its maximum.
  const char* Type;
};

struct TSchemaIndex {
  const char* Name;
  // The indexed column, followed by " NOCASE" when it is compared without
  // regard to case.
  const char* Column;
};

struct TSchemaTable {
  const char* Name;
  std::vector<TSchemaColumn> Columns;
  std::vector<TSchemaIndex> Indexes;
  // The unique index "@id" on id.
  bool UniqueIdIndex;
};

// The 34 tables in creation order.
const std::vector<TSchemaTable>& SchemaTables();
// The table of that name (without regard to case), or nullptr.
const TSchemaTable* FindSchemaTable(const AnsiString& Name);
// The table's statements, each ended by ";": CREATE TABLE, the unique index
// "@id" where the table has one, then one CREATE INDEX per index.
AnsiString SchemaStatements(const TSchemaTable& Table);

// The structure version that the upgrade writes under "dbStructureVersion".
inline constexpr const char16_t* CurrentStructureVersion = u"2.72";
// The lines of the script that brings an older database to that version:
// wider sender and recipient columns of EmailList and its column Extract,
// and a narrower EmailAccounts.FromAddress. The blanks and tabs are part of
// the text; the script is run as one request, each line ended by a break.
const std::vector<WideString>& StructureUpgradeLines();

// A column that the program's windows read and write but the table's
// CREATE TABLE text lacks; an open adds it to a database that has none.
struct TAddedColumn {
  const char* Table;
  TSchemaColumn Column;
  // The feature that uses the column.
  const char* UsedBy;
};
const std::vector<TAddedColumn>& AddedColumns();
// The statement that adds these columns to the table: "ALTER TABLE `t`
// ADD(" and the column definitions, as CREATE TABLE writes them.
AnsiString AddColumnsStatement(const AnsiString& Table, const std::vector<TSchemaColumn>& Columns);
