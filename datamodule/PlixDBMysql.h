// The server back end of the data layer (PlixDBInterface): what TPlixDBTable
// and TPlixDBQuery do on a MySQL or MariaDB server, and the texts they build.
//
// The layer writes its own SQL for record work: a value goes in as a string
// literal between double quotes, escaped by the client library (so the
// session runs without ANSI_QUOTES and NO_BACKSLASH_ESCAPES, see
// platform/mysql), an identifier between backticks with a backtick in it
// doubled. Text on the connection is UTF-8.
#pragma once

#include "platform/db/DBTypes.h"
#include "platform/rtl/Types.h"

class TMysqlClient;
class TParams;

// The server's text as wide text and back (UTF-8).
WideString ServerTextToWide(const AnsiString& Text);
AnsiString WideToServerText(const WideString& Text);
// A value as the server's text: ANSI text as it stands, wide text as UTF-8,
// anything else by its usual text form ("" for null).
AnsiString ServerValueText(const Variant& Value);

// Text as a double-quoted literal, escaped by the client's escaping.
AnsiString ServerValueLiteral(const TMysqlClient& Client, const AnsiString& Text);
// Name between backticks, a backtick in it doubled.
AnsiString ServerIdentifier(const AnsiString& Name);

// The field type a column gets from its "Type" text of DESCRIBE.
TFieldType ServerColumnFieldType(const AnsiString& TypeText);

// The SQL text with each ":name" of a parameter replaced by the value
// literal of its AsString. A placeholder is replaced only when the name
// ends there (the next character is no letter, digit or underscore), so
// that ":id" leaves ":idx" alone, and never inside a quoted literal or a
// quoted identifier. Names match case-sensitively; a placeholder without a
// parameter stays as it is.
AnsiString SubstituteServerParameters(const AnsiString& SQL, const TParams* Params, const TMysqlClient& Client);

// A server error text fit for a log: every part between quotes (where the
// server echoes the statement or a value) becomes "...".
AnsiString RedactedServerError(const AnsiString& Text);
