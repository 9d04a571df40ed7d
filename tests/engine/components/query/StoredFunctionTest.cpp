// Stored functions through SQL text on a database file: definitions, calls
// from expressions and EXECUTE FUNCTION, session variables, the procedural
// statements, and the function statements' changes of the set.
#include <gtest/gtest.h>

#include "QueryTestSupport.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/SQLParams.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

class StoredFunctionTest : public QueryTest {
protected:
  void Run(const std::string& Text) {
    TZDRQuery& query = NewQuery(Text);
    query.ExecSQL();
  }
  Integer RunError(const std::string& Text, AnsiString* Message = nullptr) {
    try {
      Run(Text);
    } catch (const EZDRException& e) {
      if (Message != nullptr) *Message = e.Message();
      return e.NativeError;
    }
    return -1;
  }
  // The session variable's value as text; "null" for a null.
  std::string Var(const char* Name) {
    TZDRSQLParam* p = Db->EngineSession()->Params->FindParam(AnsiToWide(Name));
    if (p == nullptr) return "<none>";
    if (p->IsNull()) return "null";
    return WideToAnsi(p->GetAsWideString());
  }
};

TEST_F(StoredFunctionTest, ACreatedFunctionIsCalledFromAnAssignment) {
  Run("CREATE FUNCTION Twice(x: INTEGER): INTEGER; BEGIN RESULT := x * 2; END;");
  Run("@r := Twice(21)");
  EXPECT_EQ(Var("@r"), "42");
}

}  // namespace
