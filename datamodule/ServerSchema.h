// The schema of a main database on a MySQL or MariaDB server, made from the
// tables the program declares (DatabaseSchema) and the columns it adds to
// older files: the program never creates tables or columns there, so its
// administrator runs this script once on an empty schema before the first
// remote open.
//
// Each engine type has one server type: SIGNEDINT32 INT, UNSIGNEDINT32 INT
// UNSIGNED, FLOAT DOUBLE, LOGICAL TINYINT(1), DATETIME, DATE, WIDESTRING (n)
// and STRING (n) VARCHAR(n), CHAR (n) CHAR(n), WIDEMEMO MEDIUMTEXT and BLOB
// MEDIUMBLOB (the types the data layer's DESCRIBE reads as memo and BLOB;
// LONGTEXT and LONGBLOB would read as unknown, and a BLOB would then go out
// as text). The counter "id" is INT AUTO_INCREMENT PRIMARY KEY. Every index
// keeps its name; text compares case-sensitively (utf8mb4_bin), as the
// engine's indexes do, except in the columns of NOCASE indexes, which
// compare without regard to case (utf8mb4_unicode_ci). Table names keep the
// spelling the data module's table objects use ("EmailRules"), since the
// server tells names apart by case.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

struct TSchemaColumn;
struct TSchemaTable;

// The server type of a column; raises for a type word without one.
AnsiString ServerColumnType(const TSchemaColumn& Column);
// The table's columns on the server: the declared ones, then those that
// AddedColumns() adds to it, in their order. A local open adds the latter to
// an older file; a server schema has them from the start, since the open
// adds nothing there.
std::vector<TSchemaColumn> ServerColumns(const TSchemaTable& Table);
// "CREATE TABLE `name` (...) ...;" with its columns and indexes.
AnsiString ServerTableStatement(const TSchemaTable& Table);
// The statement of each table of the main database, in creation order.
std::vector<AnsiString> ServerSchemaStatements();
// The statements as one script, each on a line of its own.
AnsiString ServerSchemaScript();
