// The table services the engine's start registers. LASTAUTOINC: the node
// reads the last auto-increment value of a real table, in the field's type,
// and a table or field that is not there fails when it is parsed. Value
// tables: the values an aggregate keeps, found again by key and read in the
// order of their index.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZDRTableTestSupport.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "engine/sql/ExprTables.h"
#include "engine/sql/Expression.h"
#include "engine/sql/Lexer.h"
#include "engine/values/ZDRVariant.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/foundations/RaisedZDRError.h"

namespace {

class ExprTableAccessTest : public TableComponentTest {
protected:
  void SetUp() override {
    TableComponentTest::SetUp();
    TZDRTable& t = NewTable(u"ORDERS");
    t.AdvFieldDefs().AddFieldDef(u"ID", aftAutoInc, false, 0);
    t.AdvFieldDefs().AddFieldDef(u"ITEM", aftVarchar, false, 10);
    t.CreateTable();
  }

  void AddOrder(const char* Item) {
    TZDRTable& t = NewTable(u"ORDERS");
    t.Open();
    t.Append();
    TZDRVariant v;
    v.SetAsString(Item);
    t.SetFieldVariant(v, 1, false);
    t.Post();
    t.Close();
  }

  std::unique_ptr<TZDRExpression> Value(const char* Text) {
    auto e = std::make_unique<TZDRExpression>(nullptr, nullptr);
    e->DatabaseName = Name();
    Lexer = std::make_unique<TZDRLexer>(AnsiToWide(Text), nullptr);
    EXPECT_TRUE(Lexer->NextCommand());
    e->ParseValue(*Lexer);
    e->Lexer = nullptr;
    return e;
  }

  std::unique_ptr<TZDRLexer> Lexer;
};

TEST_F(ExprTableAccessTest, LastAutoIncReadsTheTablesLastValue) {
  AddOrder("pen");
  AddOrder("ink");
  auto e = Value("LASTAUTOINC(ORDERS, ID)");
  const TZDRVariant* v = e->GetResult(true);
  EXPECT_EQ(v->DataType(), dtInteger);
  EXPECT_EQ(v->GetAsInt64(), 1) << "the ids count from 0";
  // The node's table stays open and sees the next insert.
  AddOrder("nib");
  EXPECT_EQ(e->GetResult(true)->GetAsInt64(), 2);
  // Qualified by the database's name.
  auto q = Value(("LASTAUTOINC(" + Name() + " ORDERS, ID) + 10").c_str());
  EXPECT_EQ(q->GetResult(true)->GetAsInt64(), 12);
}

TEST_F(ExprTableAccessTest, AMissingTableOrFieldFailsWhenParsed) {
  RaisedZDRError([&] { Value("LASTAUTOINC(ORDERS, NOSUCH)"); }, 30337);
  EXPECT_ANY_THROW(Value("LASTAUTOINC(NO_SUCH_TABLE, ID)"));
}

TEST_F(ExprTableAccessTest, AValueTableFindsItsValuesAndReadsThemInOrder) {
  const auto integer = [](Integer V) {
    auto v = std::make_unique<TZDRVariant>();
    v->SetAsInteger(V);
    return v;
  };
  for (const bool descending : {false, true}) {
    // An auto-increment argument is kept as a plain number: the stored
    // values are the group's, not numbered anew.
    auto table = ExprTables().NewValueTable(aftAutoInc, 0, descending);
    EXPECT_FALSE(table->Contains(*integer(7)));
    for (Integer v : {7, 3, 9, 3}) table->Store(*integer(v));
    EXPECT_TRUE(table->Contains(*integer(3)));
    EXPECT_TRUE(table->Contains(*integer(9)));
    EXPECT_FALSE(table->Contains(*integer(4)));
    std::vector<Int64> seen;
    table->ForEach([&](const TZDRVariant& V) { seen.push_back(V.GetAsInt64()); });
    EXPECT_EQ(seen, descending ? (std::vector<Int64>{9, 7, 3, 3}) : (std::vector<Int64>{3, 3, 7, 9}));
  }
  // Texts, each table apart from the others.
  auto first = ExprTables().NewValueTable(aftVarchar, 10, false);
  auto second = ExprTables().NewValueTable(aftVarchar, 10, false);
  TZDRVariant text;
  text.SetAsString("pear");
  first->Store(text);
  EXPECT_TRUE(first->Contains(text));
  EXPECT_FALSE(second->Contains(text));
  text.SetAsString("fig");
  first->Store(text);
  std::string joined;
  first->ForEach([&](const TZDRVariant& V) { joined += V.GetAsString() + ";"; });
  EXPECT_EQ(joined, "fig;pear;");
}

}  // namespace
