// The SQL layer's view of the two type systems.
//
// The type codes, the SQL type table, the lookups between field types, data
// types and dataset field types, the buffer sizes and the group predicates
// live with the foundations (DataTypes.h); the SQL layer calls them there.
// Here are only the groups the value routines need beyond those.
#pragma once

#include "engine/foundations/DataTypes.h"

// The wide text data types that are not BLOBs: WideChar and WideString.
inline bool IsWideCharType(Byte dataType) { return dataType == dtWideChar || dataType == dtWideString; }

// The SQL type name of a field type: the first row of the type table with
// that field type; empty when none. Scripts and expressions both write it.
WideString GetSQLTypeName(Byte fieldType);

// Bytes of one character in a text data type's encoding.
inline Integer TextCharSize(Byte dataType) { return IsWideFieldType(dataType) ? 2 : 1; }
