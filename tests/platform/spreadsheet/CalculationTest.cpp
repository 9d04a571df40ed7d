#include <gtest/gtest.h>

#include "SheetTestSupport.h"
#include "platform/spreadsheet/cxSSFunctions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/spreadsheet/cxSSWorkbook.h"

namespace {

TEST(SheetCalculation, DependantsFollowEachChangeInOrder) {
  TcxSSWorkbook book;
  int calculations = 0;
  book.OnAfterCalculation = [&] { ++calculations; };
  // C1 reads B1 which reads A1; D1 reads all three; they are entered in
  // the order that needs sorting.
  Set(book, "D1", "=A1+B1+C1");
  Set(book, "C1", "=B1*10");
  Set(book, "B1", "=A1+1");
  Set(book, "A1", "1");
  EXPECT_EQ(Value(book, "B1"), "n:2");
  EXPECT_EQ(Value(book, "C1"), "n:20");
  EXPECT_EQ(Value(book, "D1"), "n:23");
  Set(book, "A1", "2");
  EXPECT_EQ(Value(book, "D1"), "n:35");
  EXPECT_GT(calculations, 0);
  // Ranges are followed too, on other pages as well.
  book.AddPage();
  Set(book, "A1", "=SUM('Page 1'!A1:D1)", 1);
  EXPECT_EQ(Value(book, "A1", 1), "n:70");
  Set(book, "A1", "3");
  EXPECT_EQ(Value(book, "A1", 1), "n:94");
  // Emptying a cell recomputes what reads it.
  Set(book, "A1", "");
  EXPECT_EQ(Value(book, "D1"), "n:11");
}

TEST(SheetCalculation, OffMeansNothingRecomputesUntilRecalc) {
  TcxSSWorkbook book;
  Set(book, "A1", "1");
  Set(book, "B1", "=A1*2");
  book.SetAutoCalculate(false);
  Set(book, "A1", "5");
  Set(book, "C1", "=A1+1");
  EXPECT_EQ(Value(book, "B1"), "n:2");
  EXPECT_EQ(Value(book, "C1"), "n:0");
  book.Recalc();
  EXPECT_EQ(Value(book, "B1"), "n:10");
  EXPECT_EQ(Value(book, "C1"), "n:6");
  Set(book, "A1", "7");
  EXPECT_EQ(Value(book, "B1"), "n:10");
  book.SetAutoCalculate(true);
  EXPECT_EQ(Value(book, "B1"), "n:14");
}

TEST(SheetCalculation, UpdateBracketDefersToItsEnd) {
  TcxSSWorkbook book;
  Set(book, "B1", "=A1+A2");
  int calculations = 0;
  book.OnAfterCalculation = [&] { ++calculations; };
  book.BeginUpdate();
  book.BeginUpdate();
  Set(book, "A1", "1");
  Set(book, "A2", "2");
  book.EndUpdate();
  EXPECT_EQ(calculations, 0);
  EXPECT_EQ(Value(book, "B1"), "n:0");
  book.EndUpdate();
  EXPECT_EQ(calculations, 1);
  EXPECT_EQ(Value(book, "B1"), "n:3");
}

TEST(SheetCalculation, CyclesGiveAnErrorAndEnd) {
  TcxSSWorkbook book;
  Set(book, "A1", "=A1+1");
  EXPECT_EQ(Value(book, "A1"), "e:#REF!");
  Set(book, "B1", "=C1");
  Set(book, "C1", "=D1+1");
  Set(book, "D1", "=SUM(B1:B2)");
  EXPECT_EQ(Value(book, "B1"), "e:#REF!");
  EXPECT_EQ(Value(book, "C1"), "e:#REF!");
  EXPECT_EQ(Value(book, "D1"), "e:#REF!");
  Set(book, "E1", "=C1*2");  // reads the cycle without being in it
  EXPECT_EQ(Value(book, "E1"), "e:#REF!");
  Set(book, "D1", "5");  // the cycle is broken
  EXPECT_EQ(Value(book, "B1"), "n:6");
  EXPECT_EQ(Value(book, "E1"), "n:12");
  book.Recalc();
  EXPECT_EQ(Value(book, "E1"), "n:12");
  // Every cell of a cycle is an error, also one that would not pass an
  // error on (COUNT leaves errors out), whichever cell the walk meets first.
  for (const char* first : {"F1", "G1"}) {
    TcxSSWorkbook ring;
    Set(ring, first, std::string(first) == "F1" ? "=COUNT(G1:H1)+1" : "=F1");
    Set(ring, std::string(first) == "F1" ? "G1" : "F1", std::string(first) == "F1" ? "=F1" : "=COUNT(G1:H1)+1");
    EXPECT_EQ(Value(ring, "F1"), "e:#REF!") << first;
    EXPECT_EQ(Value(ring, "G1"), "e:#REF!") << first;
    ring.Recalc();
    EXPECT_EQ(Value(ring, "F1"), "e:#REF!") << first;
  }
}

TEST(SheetCalculation, ALongChainRecomputesWithoutRecursion) {
  constexpr Integer kCells = 100000;
  TcxSSWorkbook book;
  book.BeginUpdate();
  // Column A of rows 1..65536 and then column B: each cell adds 1 to the one before.
  auto place = [](Integer i, Integer& row, Integer& col) {
    row = i % (cxSSMaxRow + 1);
    col = i / (cxSSMaxRow + 1);
  };
  book.SetCellText(0, 0, 0, u"1");
  for (Integer i = 1; i < kCells; ++i) {
    Integer row, col, prow, pcol;
    place(i, row, col);
    place(i - 1, prow, pcol);
    const TcxSSCellRef ref{prow, pcol, false, false};
    book.SetCellText(0, row, col, u"=" + cxSSCellRefText(ref) + u"+1");
  }
  book.EndUpdate();
  Integer row, col;
  place(kCells - 1, row, col);
  EXPECT_EQ(Shown(book.GetCellValue(0, row, col)), "n:100000");
  book.SetCellText(0, 0, 0, u"11");
  EXPECT_EQ(Shown(book.GetCellValue(0, row, col)), "n:100010");
  // Closing the chain into a ring makes every cell an error, and ends.
  book.SetCellText(0, 0, 0, u"=" + cxSSCellRefText(TcxSSCellRef{row, col, false, false}));
  EXPECT_EQ(Shown(book.GetCellValue(0, row, col)), "e:#REF!");
  EXPECT_EQ(Shown(book.GetCellValue(0, 500, 0)), "e:#REF!");
}

TEST(SheetCalculation, UnknownFunctionsKeepTheirCachedValueUntilRecalculated) {
  TcxSSWorkbook book;
  TcxSSCell cell;
  cell.Kind = TcxSSCellKind::Formula;
  cell.Formula = TcxSSFormula::Parse(u"=VLOOKUP(A1,B1:C9,2)", book);
  cell.Value = TcxSSValue::MakeNumber(42);
  book.LoadCell(0, 0, 3, cell);
  Set(book, "E1", "=D1+1");
  EXPECT_EQ(Value(book, "D1"), "n:42");
  EXPECT_EQ(Value(book, "E1"), "n:43");
  EXPECT_EQ(Text(book, "D1"), "=VLOOKUP(A1,B1:C9,2)");
  Set(book, "Z9", "1");  // unrelated to it
  EXPECT_EQ(Value(book, "D1"), "n:42");
  book.Recalc();
  EXPECT_EQ(Value(book, "D1"), "e:#NAME?");
  EXPECT_EQ(Value(book, "E1"), "e:#NAME?");
}

// An extra function that records its walk and answers with the number of
// values it saw.
std::vector<std::string> gWalk;
void WalkRecorder(TcxSSFunctionContext& context) {
  gWalk.clear();
  context.EnumerateValues([](TcxSSFunctionContext& c, const WideString& v) {
    gWalk.push_back(U(v));
    c.RunningTotal += u"|";
  });
  context.SetTextResult(context.RunningTotal);
  if (context.ArgumentCount() > 1) context.SetNumericResult(static_cast<Double>(gWalk.size()));
}

TEST(SheetExtraFunctions, TheTableRefusesKnownNamesAndNumbers) {
  EXPECT_TRUE(RegisterFunction(u"WALKTEST", 9001, WalkRecorder));
  EXPECT_FALSE(RegisterFunction(u"walktest", 9002, WalkRecorder));
  EXPECT_FALSE(RegisterFunction(u"OTHERTEST", 9001, WalkRecorder));
  EXPECT_FALSE(RegisterFunction(u"SUM", 9003, WalkRecorder));
  EXPECT_FALSE(RegisterFunction(u"NEWSUM", 4, WalkRecorder));  // SUM's number
  EXPECT_EQ(cxSSFindFunction(u"otherTest"), nullptr);
  ASSERT_NE(cxSSFindFunctionByNumber(9001), nullptr);
  EXPECT_EQ(U(cxSSFindFunctionByNumber(9001)->Name), "WALKTEST");
  EXPECT_EQ(U(cxSSFindFunction(u"sum")->Name), "SUM");
}

TEST(SheetExtraFunctions, TheWalkTakesTheLastArgumentFirstAndRangesRowByRow) {
  RegisterFunction(u"WALKTEST", 9001, WalkRecorder);
  TcxSSWorkbook book;
  Set(book, "A1", "1.5");
  Set(book, "B1", "x");
  Set(book, "A2", "=1/4");
  Set(book, "B2", "TRUE");
  Set(book, "C1", "=WALKTEST(A1:B3,\"t\",2.25,FALSE,1/0)");
  EXPECT_EQ(Value(book, "C1"), "n:10");
  const std::vector<std::string> expected = {"#DIV/0!", "FALSE", "2.25", "t", "1.5", "x", "0.25", "TRUE", "", ""};
  EXPECT_EQ(gWalk, expected);
  // One argument: the text result stands.
  Set(book, "C2", "=WALKTEST(A1)");
  EXPECT_EQ(Value(book, "C2"), "t:|");
  // The decimal separator of the format settings.
  Set(book, "C2", "");
  const TFormatSettings saved = FormatSettings;
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  book.Recalc();
  FormatSettings = saved;
  EXPECT_EQ(gWalk[4], "1,5");
  EXPECT_EQ(gWalk[2], "2,25");
}

}  // namespace

namespace {

// A chain entered from its far end: the walk goes down the whole chain
// before it computes anything.
TEST(SheetCalculation, AChainEnteredBackwardsRecomputesToo) {
  constexpr Integer kCells = 60000;
  TcxSSWorkbook book;
  book.BeginUpdate();
  for (Integer row = 0; row + 1 < kCells; ++row)
    book.SetCellText(0, row, 0, u"=" + cxSSCellRefText(TcxSSCellRef{row + 1, 0, false, false}) + u"+1");
  book.SetCellText(0, kCells - 1, 0, u"1");
  book.EndUpdate();
  EXPECT_EQ(Shown(book.GetCellValue(0, 0, 0)), "n:60000");
  book.Recalc();
  EXPECT_EQ(Shown(book.GetCellValue(0, 0, 0)), "n:60000");
}

}  // namespace
