// LASTAUTOINC: the call's grammar and its errors, which table of which
// database is opened and how often, and the value in the field's data type,
// over stand-in table services that record what they are asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundations/DataTypes.h"
#include "engine/sql/ExprNodeSystem.h"
#include "engine/sql/ExprTables.h"
#include "tests/engine/foundations/RaisedZDRError.h"
#include "tests/engine/sql/ExprTestSupport.h"

namespace {

// One successful open as the services saw it; the grammar test also uses it for the expected
// values.
struct TOpened {
  std::string Session, Database, Table;
  bool InMemory;
};

// Tables with one auto-increment field ID (of FieldType) whose last value
// is LastValue, and a text field NAME; opening a table named MISSING fails.
class TStandInTables : public TZDRExprTables {
public:
  // Counts its own destruction in the owner, so the opens recorded less Closed gives the tables
  // still open, as long as a test has not cleared Opened. The owner must outlive its tables,
  // because the destructor writes to it.
  class TTable : public TZDRExprAutoIncTable {
  public:
    explicit TTable(TStandInTables& Owner) : Owner(Owner) {}
    ~TTable() override { ++Owner.Closed; }
    // An unknown name returns false and leaves FieldType as it was; the call with NOSUCH turns
    // this into error 30337.
    bool FindFieldType(const WideString& FieldName, Byte& FieldType) override {
      if (FieldName == u"ID") FieldType = Owner.FieldType;
      else if (FieldName == u"NAME") FieldType = aftVarchar;
      else return false;
      return true;
    }
    // Reads the owner's value at the time of the call, so a test can change LastValue under a
    // table that is already open.
    Int64 LastAutoincValue(const WideString& FieldName) override {
      EXPECT_EQ(FieldName, u"ID");
      return Owner.LastValue;
    }
    TStandInTables& Owner;
  };

  std::unique_ptr<TZDRExprAutoIncTable> OpenAutoIncTable(const AnsiString& SessionName,
                                                         const AnsiString& DatabaseName, const WideString& TableName,
                                                         bool InMemory) override {
    // Thrown before the record is made, so a failed open counts neither in Opened nor in Closed.
    if (TableName == u"MISSING") throw EZDRException(10245, "Table 'MISSING' does not exist");
    Opened.push_back({SessionName, DatabaseName, N(TableName), InMemory});
    return std::make_unique<TTable>(*this);
  }
  std::unique_ptr<TZDRExprValueTable> NewValueTable(Byte, Integer, bool) override {
    ADD_FAILURE() << "LASTAUTOINC keeps no values";
    return nullptr;
  }

  std::vector<TOpened> Opened;
  // Not reset when a test clears Opened, so the two can be compared only in a test that leaves
  // Opened alone.
  int Closed = 0;
  Byte FieldType = aftAutoInc;
  Int64 LastValue = 41;
};

class ExprNodeSystemTest : public ExprTest {
protected:
  void SetUp() override {
    ExprTest::SetUp();
    SetExprTables(&Tables);
  }
  // Undoes SetUp in reverse order: the services go first, as they point into this fixture, then
  // the base fixture's own state.
  void TearDown() override {
    SetExprTables(nullptr);
    ExprTest::TearDown();
  }

  // A value expression parsed for the session "S" and the database "DB".
  std::unique_ptr<TZDRExpression> Value(const char* Text, bool InMemory = false) {
    auto e = std::make_unique<TZDRExpression>(nullptr, nullptr);
    e->Cursor = &Cursor;
    // Session, database and the in-memory setting must be in place before ParseValue, because the
    // table is opened during the parse and not at the first evaluation.
    e->SessionName = "S";
    e->DatabaseName = "DB";
    e->InMemory = InMemory;
    Lexer = std::make_unique<TZDRLexer>(W(Text), nullptr);
    EXPECT_TRUE(Lexer->NextCommand());
    e->ParseValue(*Lexer);
    // The lexer sits in a fixture member that the next call replaces, which would leave an earlier
    // expression with a dangling pointer.
    e->Lexer = nullptr;
    return e;
  }

  TStandInTables Tables;
};

TEST_F(ExprNodeSystemTest, TheCallNamesTheTableAndOptionallyTheDatabaseAndMemory) {
  struct TCase {
    const char* Text;
    bool InMemory;
    TOpened Expected;
  };
  // The name before the comma is the table and one in front of it the database, while a leading
  // MEMORY only sets the flag. So "MEMORY T" is table T in "DB", not table T of a database MEMORY.
  // Brackets allow a blank in a name and are dropped.
  const TCase cases[] = {
      {"LASTAUTOINC(T, ID)", false, {"S", "DB", "T", false}},
      {"LASTAUTOINC(OTHER T, ID)", false, {"S", "OTHER", "T", false}},
      {"LASTAUTOINC(MEMORY T, ID)", false, {"S", "DB", "T", true}},
      {"LASTAUTOINC(MEMORY OTHER [my table], ID)", false, {"S", "OTHER", "my table", true}},
      // The expression's in-memory setting counts as MEMORY.
      {"lastautoinc(T, ID)", true, {"S", "DB", "T", true}},
  };
  for (const TCase& c : cases) {
    Tables.Opened.clear();
    auto e = Value(c.Text, c.InMemory);
    ASSERT_FALSE(e->IsEmpty()) << c.Text;
    // Nothing has been evaluated yet, so this one open comes from parsing alone.
    ASSERT_EQ(Tables.Opened.size(), 1u) << c.Text;
    const TOpened& o = Tables.Opened.front();
    EXPECT_EQ(o.Session, c.Expected.Session) << c.Text;
    EXPECT_EQ(o.Database, c.Expected.Database) << c.Text;
    EXPECT_EQ(o.Table, c.Expected.Table) << c.Text;
    EXPECT_EQ(o.InMemory, c.Expected.InMemory) << c.Text;
    EXPECT_EQ(e->Root->OperatorCode, ocLastAutoInc);
  }
}

TEST_F(ExprNodeSystemTest, TheValueHasTheFieldsDataTypeAndTheTableIsOpenedOnce) {
  // The value takes the plain integer type of the same width, while the expression's field type,
  // checked after the loop, stays the auto-increment one.
  for (const auto& [fieldType, dataType] : {std::pair{aftAutoInc, dtInteger}, std::pair{aftAutoIncLargeInt, dtLargeInt},
                                            std::pair{aftAutoIncSmallInt, dtSmallInt}}) {
    Tables.Opened.clear();
    Tables.FieldType = fieldType;
    auto e = Value("LASTAUTOINC(T, ID)");
    for (const Int64 last : {Int64(41), Int64(42), Int64(-1)}) {
      // Changed after the parse, so each evaluation must ask the open table again instead of
      // keeping the first answer. The -1 checks that the sign survives in all three widths.
      Tables.LastValue = last;
      const TZDRVariant* v = e->GetResult(true);
      EXPECT_EQ(v->DataType(), dataType);
      EXPECT_EQ(v->GetAsInt64(), last);
    }
    EXPECT_EQ(Tables.Opened.size(), 1u);
    EXPECT_EQ(e->GetResultFieldType(), fieldType);
  }
  // Inside a larger expression, evaluated again and again.
  Tables.Opened.clear();
  Tables.FieldType = aftAutoInc;
  Tables.LastValue = 7;
  auto e = Value("LASTAUTOINC(T, ID) * 2 + 1");
  // 7 * 2 + 1 is 15 each time, and the five evaluations share the table opened by the parse.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e->GetResult(true)->GetAsInt64(), 15);
  EXPECT_EQ(Tables.Opened.size(), 1u);
}

TEST_F(ExprNodeSystemTest, ACopyOpensItsOwnTable) {
  auto e = Value("LASTAUTOINC(OTHER T, ID)");
  const int closedBefore = Tables.Closed;
  {
    TZDRExpression copy(nullptr, nullptr);
    copy.AssignFrom(*e, true);
    // Entry 0 is the source's open and entry 1 the copy's, made by AssignFrom before any
    // evaluation. The copy was given no database itself, so OTHER comes from the source's node.
    ASSERT_EQ(Tables.Opened.size(), 2u);
    EXPECT_EQ(Tables.Opened[1].Database, "OTHER");
    EXPECT_EQ(copy.GetResult(true)->GetAsInt64(), 41);
  }
  // The end of the block destroys the copy and closes its table only; the source's stays open
  // until the reset below.
  EXPECT_EQ(Tables.Closed, closedBefore + 1);
  e.reset();
  EXPECT_EQ(Tables.Closed, closedBefore + 2);
}

TEST_F(ExprNodeSystemTest, ErrorsOfTheCall) {
  struct TCase {
    const char* Text;
    Integer Code;
    const char* Message;
  };
  // Each wrong token has its own code, depending on where it stands: before the opening
  // parenthesis, after the table name or after the field name. Value only parses, so these errors,
  // the unknown field's included, come before any evaluation.
  const TCase cases[] = {
      // (The lexer refuses unbalanced parentheses before the parser reads.)
      {"LASTAUTOINC T + (ID)", 30086, "Token '(' expected, but 'T' found"},
      {"LASTAUTOINC(DB T X, ID)", 30334, "Token ',' expected, but 'X' found"},
      {"LASTAUTOINC(T, ID X)", 30089, "Token ')' expected, but 'X' found"},
      {"LASTAUTOINC(T, NOSUCH)", 30337, "Field 'NOSUCH' not found"},
      // The errors of opening pass through.
      {"LASTAUTOINC(MISSING, ID)", 10245, "Table 'MISSING' does not exist"},
  };
  for (const TCase& c : cases) {
    const AnsiString message = RaisedZDRError([&] { Value(c.Text); }, c.Code);
    EXPECT_NE(message.find(c.Message), std::string::npos) << c.Text << ": " << message;
  }
  // A failed call leaves no table open.
  EXPECT_EQ(Tables.Closed, static_cast<int>(Tables.Opened.size()));

  // Another code on a system node.
  TZDRExprNodeSystem node(nullptr, ocLastAutoInc, u"T", u"ID", false, "S", "DB");
  // The node is built with a valid code and changed afterwards, so the error comes from GetValue's
  // own check of the code.
  node.OperatorCode = ocAbs;
  RaisedZDRError([&] { node.GetValue(); }, 30338);

  // Without table services.
  SetExprTables(nullptr);
  RaisedZDRError([&] { Value("LASTAUTOINC(T, ID)"); }, ZDRErrorNoExprTables);
}

}  // namespace
