// The SQL type name of every field type: the first row of the type table,
// and the foundations' name lookup with its "Unknown" left out.
#include <gtest/gtest.h>

#include "engine/foundations/DataTypes.h"
#include "engine/values/SQLDataTypes.h"
#include "platform/rtl/Strings.h"

namespace {

TEST(SQLTypeNames, EveryFieldTypeHasTheFirstNameOfItsRows) {
  int named = 0;
  for (int type = 0; type <= 255; ++type) {
    const Byte t = static_cast<Byte>(type);
    WideString first;
    for (const TSQLFieldType& row : SQLFieldTypes)
      if (row.AdvancedType == t) {
        first = AnsiToWide(row.Name);
        break;
      }
    const AnsiString foundations = AdvancedTypeName(t);
    const WideString expected = foundations == "Unknown" ? WideString() : AnsiToWide(foundations);
    EXPECT_EQ(first, expected) << "field type " << type;
    EXPECT_EQ(GetSQLTypeName(t), expected) << "field type " << type;
    if (!expected.empty()) ++named;
  }
  // Every field type of the table has a name; the second name of a type
  // (VARCHAR beside STRING) is never the one written.
  EXPECT_GT(named, 30);
  EXPECT_EQ(GetSQLTypeName(aftVarchar), u"STRING");
  EXPECT_EQ(GetSQLTypeName(aftSmallInt), u"SIGNEDINT16");
  EXPECT_EQ(GetSQLTypeName(aftUnknown), u"");
}

}  // namespace
