// The first values of auto-increment columns declared through SQL: the first
// row gets the declared initial value itself, counting up or down, at the
// edges of the 64-bit range and across a cycle. A counter an older file
// stored goes on from its stored value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/Database.h"
#include "engine/components/ZDRTable.h"
#include "engine/components/query/ZDRQuery.h"
#include "engine/foundations/ZDRException.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/components/ZDRTableRestructureSupport.h"

namespace {

using restructure_tests::RestructureTest;

class AutoIncFirstValuesTest : public RestructureTest {
protected:
  void Run(const std::string& Text) {
    TZDRQuery query(nullptr);
    query.SetDatabaseName(Name());
    query.SQL().SetText(AnsiToWide(Text));
    query.ExecSQL();
  }

  // Appends Count rows with the counter left null and gives the counter
  // values in the order written.
  std::vector<Int64> Draw(const WideString& Table, Integer Count) {
    TZDRTable& table = NewTable(Table);
    table.Open();
    std::vector<Int64> values;
    for (Integer i = 0; i < Count; ++i) {
      table.Append();
      table.FieldByName("N")->SetAsInteger(i);
      table.Post();
      values.push_back(table.FieldByName("C")->AsLargeInt());
    }
    table.Close();
    Forget(table);
    return values;
  }
};

struct TFirstValuesCase {
  const char* Counter;  // the clause after the column name
  std::vector<Int64> Expected;
};

TEST_F(AutoIncFirstValuesTest, TheFirstRowGetsTheInitialValue) {
  const std::vector<TFirstValuesCase> cases = {
      {"AUTOINC", {0, 1, 2}},
      {"AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED)", {0, 1, 2}},
      {"AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE MAXVALUE 2147483647 NOCYCLED)", {0, 1, 2}},
      {"AUTOINC (LARGEINT INITIALVALUE 1 INCREMENT 2 NOMAXVALUE CYCLED)", {1, 3, 5}},
      {"AUTOINC (INTEGER INITIALVALUE 100 INCREMENT 10)", {100, 110, 120}},
      {"AUTOINC (LARGEINT INITIALVALUE 5 INCREMENT -2 MINVALUE -100 MAXVALUE 100)", {5, 3, 1}},
      {"AUTOINC (LARGEINT INITIALVALUE -5 INCREMENT -2 MINVALUE -1000 MAXVALUE -1 CYCLED)", {-5, -7, -9}},
      // A cycle: past the maximum the counter starts again at the minimum,
      // going down past the minimum at the maximum.
      {"AUTOINC (INTEGER INITIALVALUE 8 INCREMENT 1 MINVALUE 3 MAXVALUE 9 CYCLED)", {8, 9, 3, 4}},
      {"AUTOINC (INTEGER INITIALVALUE 4 INCREMENT -1 MINVALUE 3 MAXVALUE 9 CYCLED)", {4, 3, 9, 8}},
      {"AUTOINC (INTEGER INITIALVALUE 3 INCREMENT 5 MINVALUE 3 MAXVALUE 9 CYCLED)", {3, 8, 3}},
      // The edges of the 64-bit range, one step inside.
      {"AUTOINC (LARGEINT INITIALVALUE -9223372036854775807 INCREMENT 1 MINVALUE -9223372036854775808)",
       {-9223372036854775807LL, -9223372036854775806LL}},
      {"AUTOINC (LARGEINT INITIALVALUE 9223372036854775806 INCREMENT -1 MINVALUE -5 NOMAXVALUE)",
       {9223372036854775806LL, 9223372036854775805LL}},
      {"AUTOINC (LARGEINT INITIALVALUE 9223372036854775806 INCREMENT 1 NOMAXVALUE)", {9223372036854775806LL,
                                                                                      9223372036854775807LL}},
  };
  Integer n = 0;
  for (const TFirstValuesCase& c : cases) {
    SCOPED_TRACE(c.Counter);
    const std::string table = "T" + std::to_string(n++);
    Run("CREATE TABLE " + table + " (N INTEGER, C " + c.Counter + ")");
    EXPECT_EQ(Draw(AnsiToWide(table), static_cast<Integer>(c.Expected.size())), c.Expected);
  }
}

TEST_F(AutoIncFirstValuesTest, AnInitialValueTheStepCannotReachIsRefused) {
  for (const char* counter : {
           "AUTOINC (LARGEINT INITIALVALUE -9223372036854775808 INCREMENT 1 MINVALUE -9223372036854775808)",
           "AUTOINC (LARGEINT INITIALVALUE 9223372036854775807 INCREMENT -1 NOMAXVALUE)",
           "AUTOINC (LARGEINT INITIALVALUE -9223372036854775800 INCREMENT 100 MINVALUE -9223372036854775808)",
       }) {
    SCOPED_TRACE(counter);
    bool refused = false;
    try {
      Run(std::string("CREATE TABLE R (N INTEGER, C ") + counter + ")");
    } catch (const EZDRException& e) {
      refused = true;
      EXPECT_NE(e.Message().find("initial value of field 'C'"), AnsiString::npos) << e.Message();
      EXPECT_NE(e.Message().find("30519"), AnsiString::npos) << e.Message();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(TableList(), "") << "nothing was left behind";
  }
}

// A file written while a new counter still stood at its initial value: the
// stored value is read back, never worked out again from the definition.
TEST_F(AutoIncFirstValuesTest, AStoredCounterGoesOnFromItsStoredValue) {
  Run("CREATE TABLE OLD (N INTEGER, C AUTOINC (AUTOINC INITIALVALUE 0 INCREMENT 1 NOMINVALUE NOMAXVALUE NOCYCLED))");
  {
    TZDRTable& table = NewTable(u"OLD");
    table.Open();
    table.SetLastAutoincValue(1, 0);
    table.Close();
    Forget(table);
  }
  Db->Disconnect();
  Db->Open();
  EXPECT_EQ(Draw(u"OLD", 2), (std::vector<Int64>{1, 2}));
  Db->Disconnect();
  Db->Open();
  EXPECT_EQ(Draw(u"OLD", 1), (std::vector<Int64>{3}));
}

}  // namespace
