// The writer of a table's SQL script in the engine's dialect: its CREATE
// TABLE, DROP TABLE, index and foreign-key statements and one INSERT per
// record, as the cursor and the session hand them out.
//
// Names and texts are written so that the lexer reads each back as the
// very name or text it was: a bracketed name doubles "]", a quoted text
// doubles "'", and a name that would not read back as one plain name token
// is bracketed even without QuoteNames.
#pragma once

#include <array>

#include "platform/rtl/Types.h"

class TZDRLocalCursor;

// The options in the order the cursor receives them.
struct TZDRTableScriptOptions {
  bool IncludeTableDefinition = false;
  bool IncludeDropTable = false;
  bool IncludeIndexes = false;
  bool IncludeDropIndexes = false;
  bool IncludeData = false;
  bool IncludeBLOBs = false;
  bool QuoteNames = false;
  bool IncludeForeignKeys = false;

  static TZDRTableScriptOptions From(const std::array<bool, 8>& options);
};

// Name bracketed (with "]" doubled) when Quote asks or when it is not a
// plain name of letters, digits and "_" that starts with a letter or "_".
WideString ScriptName(const WideString& name, bool quote);
// Text in single quotes with each "'" doubled.
WideString ScriptText(const WideString& text);

// Appends the script of the cursor's open table to Script and, with
// IncludeForeignKeys, its foreign-key statements to ForeignKeys. The cursor
// keeps its position and record buffer.
void AppendTableScript(TZDRLocalCursor& cursor, const TZDRTableScriptOptions& options, WideString& script,
                       WideString& foreignKeys);
