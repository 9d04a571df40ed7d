/*
 * Checks formulas in a small workbook against fixed tables of text and expected result. Most tests
 * write a formula into a spare cell and read back its value, with a prefix for its kind, or its
 * text. The line drawn throughout is between a formula that is stored and evaluates to an error
 * value, and one that is refused with an exception and leaves the cell as it was. The last test
 * goes round the parser and builds formulas from node lists, where the checks on indexes and depth
 * have to hold on their own.
 */
#include "platform/spreadsheet/cxSSFormula.h"

#include <gtest/gtest.h>

#include "SheetTestSupport.h"
#include "platform/spreadsheet/cxSSWorkbook.h"

namespace {

// A1..A3 hold 1, 2, 3; B1 a text, B2 a number text, B3 TRUE; C1 is empty;
// D1 an error value; page 2 ("Page 2") holds 10 in A1.
class SheetFormulas : public ::testing::Test {
protected:
  TcxSSWorkbook Book;
  // Runs before each test on a new Book, so no test sees what another wrote. The second page has
  // to be added before its A1 can be set; pages count from 0, so it is page 1.
  void SetUp() override {
    Set(Book, "A1", "1");
    Set(Book, "A2", "2");
    Set(Book, "A3", "3");
    Set(Book, "B1", "abc");
    Set(Book, "B2", "=\"5\"");
    Set(Book, "B3", "TRUE");
    Set(Book, "D1", "#N/A");
    Book.AddPage();
    Set(Book, "A1", "10", 1);
  }
  // Z100 lies outside every range the tables use, so the formula cannot become part of its own
  // input. Each call overwrites the one before.
  std::string Eval(const std::string& formula) {
    Set(Book, "Z100", formula);
    return Value(Book, "Z100");
  }
};

TEST_F(SheetFormulas, OperatorsPrecedenceAndValues) {
  // Some rows settle choices that other spreadsheets or languages make differently: powers group
  // from the left, so 2^3^2 is 8^2 = 64, and the minus binds before the power, so -2^2 is 4. A
  // range where a single value is needed is an error value.
  const std::pair<const char*, const char*> cases[] = {
      {"=1+2*3", "n:7"},
      {"=(1+2)*3", "n:9"},
      {"=2^3^2", "n:64"},
      {"=-2^2", "n:4"},
      {"=2^-1", "n:0.5"},
      {"=-A1", "n:-1"},
      {"=+A2", "n:2"},
      {"=50%", "n:0.5"},
      {"=A2*10%", "n:0.2"},
      {"=200%%", "n:0.02"},
      {"=7/2", "n:3.5"},
      {"=1-2-3", "n:-4"},
      {"=12/2/3", "n:2"},
      {"=1+2&\"x\"", "t:3x"},
      {"=\"a\"&\"b\"&1.5", "t:ab1.5"},
      {"=\"say \"\"hi\"\"\"", "t:say \"hi\""},
      {"=1<2", "b:TRUE"},
      {"=2<=2", "b:TRUE"},
      {"=3>4", "b:FALSE"},
      {"=3>=4", "b:FALSE"},
      {"=1=1", "b:TRUE"},
      {"=1<>1", "b:FALSE"},
      {"=1+1=2", "b:TRUE"},
      {"=\"abc\"=\"ABC\"", "b:TRUE"},
      {"=\"a\"<\"B\"", "b:TRUE"},
      {"=9<\"1\"", "b:TRUE"},
      {"=\"z\"<TRUE", "b:TRUE"},
      {"=C1=0", "b:TRUE"},
      {"=C1=\"\"", "b:TRUE"},
      {"=C1+1", "n:1"},
      {"=C1", "n:0"},
      {"=C1&\"x\"", "t:x"},
      {"=B2*2", "n:10"},
      {"=B3+1", "n:2"},
      {"=TRUE", "b:TRUE"},
      {"=false", "b:FALSE"},
      {"=1.5e3", "n:1500"},
      {"=.5", "n:0.5"},
      {"='Page 2'!A1*2", "n:20"},
      {"=A1:A3", "e:#VALUE!"},
  };
  for (const auto& [formula, expected] : cases) EXPECT_EQ(Eval(formula), expected) << formula;
}

TEST_F(SheetFormulas, ErrorsPropagate) {
  // With two errors the left one wins. An unknown function or name and a wrong number of arguments
  // are accepted as formulas and show up only in the value. AND(B1) fails because the text is
  // skipped and nothing is left to test.
  const std::pair<const char*, const char*> cases[] = {
      {"=1/0", "e:#DIV/0!"},
      {"=B1+1", "e:#VALUE!"},
      {"=-B1", "e:#VALUE!"},
      {"=D1+1", "e:#N/A"},
      {"=1/0+D1", "e:#DIV/0!"},
      {"=D1&\"x\"", "e:#N/A"},
      {"=D1=1", "e:#N/A"},
      {"=SUM(A1:D1)", "e:#N/A"},
      {"=SUM(1/0)", "e:#DIV/0!"},
      {"=NOSUCH(1)", "e:#NAME?"},
      {"=undefinedname+1", "e:#NAME?"},
      {"=#REF!", "e:#REF!"},
      {"=#n/a", "e:#N/A"},
      {"=ABS(#NUM!)", "e:#NUM!"},
      {"=IF(D1,1,2)", "e:#N/A"},
      {"=IF(1/0>1,1,2)", "e:#DIV/0!"},
      {"=LEN(D1)", "e:#N/A"},
      {"=CONCATENATE(\"a\",1/0)", "e:#DIV/0!"},
      {"=0^0", "e:#NUM!"},
      {"=(-8)^0.5", "e:#NUM!"},
      {"=10^400", "e:#NUM!"},
      {"=MOD(5,0)", "e:#DIV/0!"},
      {"=ABS(1,2)", "e:#VALUE!"},
      {"=AND(B1)", "e:#VALUE!"},
  };
  for (const auto& [formula, expected] : cases) EXPECT_EQ(Eval(formula), expected) << formula;
}

TEST_F(SheetFormulas, Functions) {
  // The ROUND rows go away from zero on a half and work on the decimal value: 2.675 is slightly
  // less in binary, and times 100 it comes to just under 267.5, yet 2.68 is expected. An argument
  // left out, as in SUM(A1,,A2), adds nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"=SUM(A1:A3)", "n:6"},
      {"=SUM(A1:B3)", "n:6"},  // texts and Booleans in a range are left out
      {"=SUM(A1,B3,\"4\")", "n:5"},  // a reference is a range: its Boolean is left out
      {"=SUM(A1,TRUE,\"4\")", "n:6"},
      {"=SUM(A3:A1)", "n:6"},
      {"=SUM(A1,,A2)", "n:3"},
      {"=AVERAGE(A1:A3)", "n:2"},
      {"=AVERAGE(B1:C3)", "e:#DIV/0!"},
      {"=COUNT(A1:D3)", "n:3"},
      {"=COUNT(1,\"2\",TRUE,B1)", "n:1"},
      {"=COUNT(C1:C9)", "n:0"},
      {"=MAX(A1:A3,-5)", "n:3"},
      {"=MIN(A1:A3,-5)", "n:-5"},
      {"=MAX(B1:C3)", "n:0"},
      {"=IF(A1>0,\"yes\",\"no\")", "t:yes"},
      {"=IF(A1>5,\"yes\",\"no\")", "t:no"},
      {"=IF(A1>5,\"yes\")", "b:FALSE"},
      {"=IF(1/0,1)", "e:#DIV/0!"},
      {"=IF(TRUE,1,1/0)", "n:1"},
      {"=AND(A1:A3)", "b:TRUE"},
      {"=AND(TRUE,0)", "b:FALSE"},
      {"=OR(0,C1:C5,FALSE)", "b:FALSE"},
      {"=OR(0,1)", "b:TRUE"},
      {"=NOT(A1)", "b:FALSE"},
      {"=ROUND(2.675,2)", "n:2.68"},
      {"=ROUND(-2.5,0)", "n:-3"},
      {"=ROUND(1234.5,-2)", "n:1200"},
      {"=ROUND(1.005,2)", "n:1.01"},
      {"=ABS(-4.5)", "n:4.5"},
      {"=INT(-4.5)", "n:-5"},
      {"=INT(4.5)", "n:4"},
      {"=MOD(-7,3)", "n:2"},
      {"=MOD(7,-3)", "n:-2"},
      {"=LEN(\"hello\")", "n:5"},
      {"=LEN(A3*100)", "n:3"},
      {"=CONCATENATE(\"a\",A1,TRUE,C1)", "t:a1TRUE"},
      {"=sum(a1:a3)", "n:6"},
  };
  for (const auto& [formula, expected] : cases) EXPECT_EQ(Eval(formula), expected) << formula;
}

TEST_F(SheetFormulas, TodayAndNowAreDays) {
  const std::string today = Eval("=TODAY()");
  // Stops here if the value is an error, since std::stod would throw on its text.
  ASSERT_EQ(today.substr(0, 2), "n:");
  const double day = std::stod(today.substr(2));
  EXPECT_GT(day, 40000);
  EXPECT_EQ(day, std::floor(day));
  const double now = std::stod(Eval("=NOW()").substr(2));
  EXPECT_GE(now, day);
  // NOW is asked after TODAY, and midnight may fall between the two calls, so the limit is two
  // days and not one.
  EXPECT_LT(now, day + 2);
}

TEST_F(SheetFormulas, TextReadsBackAsTyped) {
  // Literals keep their typed form, so 1.50 does not become 1.5, and unknown functions and names
  // are kept as well.
  for (const char* text : {"=SUM(A1:A3)", "=A1+B2*(C3-$D$4)", "=IF(A1>=2,\"a\"\"b\",FALSE)", "='Page 2'!A1+1",
                           "=-A1^2%", "=SUM(A1,,B$2)", "=NOSUCH(1,2)", "=FOO+1", "=#DIV/0!", "=1.50", "=TODAY()",
                           "=A1<>B1", "=A1&B1"}) {
    Set(Book, "Z1", text);
    EXPECT_EQ(Text(Book, "Z1"), text);
  }
  // Blanks go and names turn to upper case; below, a range typed from its far corner is put in
  // order.
  Set(Book, "Z1", "= sum( a1 : a3 ) ");
  EXPECT_EQ(Text(Book, "Z1"), "=SUM(A1:A3)");
  Set(Book, "Z1", "=B5:A1");
  EXPECT_EQ(Text(Book, "Z1"), "=A1:B5");
  // A renamed page is renamed in the formulas that name it.
  Set(Book, "Z1", "='Page 2'!A1");
  // The quotes go with the old name, because Totals can stand without them. The value stays 10, so
  // the formula still points at the same page.
  Book.SetPageCaption(1, u"Totals");
  EXPECT_EQ(Text(Book, "Z1"), "=Totals!A1");
  EXPECT_EQ(Value(Book, "Z1"), "n:10");
}

TEST_F(SheetFormulas, BadFormulasAreRefusedWithTheirPosition) {
  // Positions count from 1 and include the equals sign. Input that ends too early is reported one
  // past its end, as 4 for =1+, while an unclosed text is reported where it opens, at 2.
  const std::pair<const char*, Integer> cases[] = {
      {"=1+", 4},        {"=(1", 4},        {"=1)", 3},      {"=SUM(1", 7},     {"=\"abc", 2},
      {"=1 2", 4},       {"=A1:", 5},       {"=#FOO", 2},    {"=1..2", 4},      {"=1e", 2},
      {"=@", 2},         {"=SUM(1;2)", 7},  {"='P", 2},      {"=Nope!", 7},   {"=$", 2},
      {"=*2", 2},        {"=A1:B", 5},
  };
  // Gives the cell a content to lose, so each row can show that a refused formula changes nothing.
  Set(Book, "Z1", "old");
  for (const auto& [text, position] : cases) {
    try {
      Set(Book, "Z1", text);
      ADD_FAILURE() << text << " was taken";
    } catch (const EcxSSFormulaError& e) {
      EXPECT_EQ(e.Position, position) << text << ": " << e.Message();
    }
    EXPECT_EQ(Text(Book, "Z1"), "old") << text;
  }
  // A page that does not exist is a reference error, not a parse error.
  Set(Book, "Z1", "='No such page'!A1");
  EXPECT_EQ(Value(Book, "Z1"), "e:#REF!");
}

TEST_F(SheetFormulas, DeepOrLongFormulasAreRefusedNotOverflowed) {
  std::string deep = "=";
  for (int i = 0; i < 5000; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 5000; ++i) deep += ")";
  EXPECT_THROW(Set(Book, "Z1", deep), EcxSSFormulaError);
  // No parentheses are needed to get depth: each + takes the whole sum before it as its left
  // operand, so 4000 additions nest 4000 levels. The 200 further down have to pass.
  std::string chain = "=1";
  for (int i = 0; i < 4000; ++i) chain += "+1";
  EXPECT_THROW(Set(Book, "Z1", chain), EcxSSFormulaError);
  std::string negations = "=";
  for (int i = 0; i < 4000; ++i) negations += "-";
  EXPECT_THROW(Set(Book, "Z1", negations + "1"), EcxSSFormulaError);
  std::string fine = "=1";
  for (int i = 0; i < 200; ++i) fine += "+1";
  Set(Book, "Z1", fine);
  EXPECT_EQ(Value(Book, "Z1"), "n:201");
}

TEST_F(SheetFormulas, FormulasFromNodesAreCheckedBeforeUse) {
  TcxSSNode one;
  one.Kind = TcxSSNodeKind::Number;
  one.Number = 2.5;
  TcxSSNode ref;
  ref.Kind = TcxSSNodeKind::Reference;
  // Row 1, column 0, with the row absolute and the column not, which prints as A$2.
  ref.First = TcxSSCellRef{1, 0, true, false};
  TcxSSNode add;
  add.Kind = TcxSSNodeKind::Binary;
  add.Op = TcxSSOperator::Multiply;
  // Children are indexes into the node list, and the second argument of FromNodes is the index of
  // the root.
  add.Children = {0, 1};
  TcxSSFormulaPtr f = TcxSSFormula::FromNodes({one, ref, add}, 2);
  EXPECT_EQ(U(f->Text(Book)), "=2.5*A$2");
  TcxSSCell cell;
  cell.Kind = TcxSSCellKind::Formula;
  cell.Formula = f;
  Book.LoadCell(0, 5, 5, cell);
  // The loaded cell's value is read after this: 2.5 times the 2 in A2 is 5.
  Book.Recalc();
  EXPECT_EQ(Value(Book, "F6"), "n:5");

  TcxSSNode loop = add;
  // A node that is its own child would make a walk over the tree endless.
  loop.Children = {0, 2};  // itself
  EXPECT_THROW(TcxSSFormula::FromNodes({one, ref, loop}, 2), EcxSSFormulaError);
  // Index 7 lies outside the three nodes. The next two cases are a root outside the list and an
  // empty list.
  add.Children = {0, 7};
  EXPECT_THROW(TcxSSFormula::FromNodes({one, ref, add}, 2), EcxSSFormulaError);
  EXPECT_THROW(TcxSSFormula::FromNodes({one}, 1), EcxSSFormulaError);
  EXPECT_THROW(TcxSSFormula::FromNodes({}, 0), EcxSSFormulaError);
  std::vector<TcxSSNode> deep = {one};
  // Node i + 1 negates node i, so every index is valid and only the depth of 300 negations is left
  // to refuse.
  for (Integer i = 0; i < 300; ++i) {
    TcxSSNode neg;
    neg.Kind = TcxSSNodeKind::Unary;
    neg.Op = TcxSSOperator::Negate;
    neg.Children = {i};
    deep.push_back(neg);
  }
  EXPECT_THROW(TcxSSFormula::FromNodes(deep, 300), EcxSSFormulaError);
}

}  // namespace
