/*
 * Finds a field type's SQL name by scanning the type table in order.
 */
#include "engine/values/SQLDataTypes.h"

#include "platform/rtl/Strings.h"

WideString GetSQLTypeName(Byte fieldType) {
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (row.AdvancedType == fieldType) return AnsiToWide(row.Name);
  return WideString();
}
