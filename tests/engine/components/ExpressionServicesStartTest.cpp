// The engine's start gives the storage the SQL layer's expressions: from then
// on filter texts are parsed instead of refused.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/components/EngineStartup.h"
#include "engine/foundations/DataTypes.h"
#include "engine/schema/MetaDefs.h"
#include "engine/sessions/LocalCursor.h"
#include "engine/sql/SQLExpressionServices.h"
#include "engine/storage/table/ExpressionServices.h"

namespace {

// A suite of its own: a process in which nothing has started the engine.
TEST(ExpressionServicesStartTest, TheEngineStartRegistersTheSQLExpressions) {
  if (EngineRunning()) {
    GTEST_SKIP() << "the engine was started by an earlier test of this process";
  }
  EXPECT_THROW(ExpressionServices(), std::logic_error);
  StartEngine();
  EXPECT_EQ(&ExpressionServices(), &SQLExpressionServices());

  TZDRLocalCursor cursor;
  cursor.FieldDefs = std::make_unique<TZDRFieldDefs>();
  TZDRFieldDef* id = cursor.FieldDefs->Add();
  id->Name = u"ID";
  id->SetType(aftInteger, 0);
  cursor.FieldDefs->Prepare();
  TZDROwned<TZDRExpression> filter = ExpressionServices().ParseFilterCondition(cursor, u"ID = 1", false, false);
  EXPECT_FALSE(ExpressionServices().IsEmpty(*filter));
}

}  // namespace
