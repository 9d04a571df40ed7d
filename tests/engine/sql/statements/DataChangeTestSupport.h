// What the data-change tests share: a text run through a query of its own on
// a database, answering its rows affected.
#pragma once

#include <string>

#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

inline Integer RunSQL(const AnsiString& DatabaseName, const std::string& Text) {
  TZDRQuery query(nullptr);
  query.SetDatabaseName(DatabaseName);
  query.SQL().SetText(AnsiToWide(Text));
  query.ExecSQL();
  return query.GetRowsAffected();
}
