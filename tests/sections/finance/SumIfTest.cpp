/*
 * Checks the SUMIF handler at three levels: formulas calculated in a workbook, a walk of plain
 * text arguments handed straight to the handler, and its comparing and number-reading helpers. The
 * handler takes its last argument first, so it meets the summed values, then the criterion, then
 * the tested values, and pairs the tested with the summed by a running index. Texts that read as
 * numbers are collected until the first one that does not, which becomes the criterion. Reading
 * depends on the global separators, so cases that change them must restore them.
 */
#include "sections/finance/ssCustomFunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSCalculator.h"
#include "platform/spreadsheet/cxSSFunctions.h"
#include "platform/spreadsheet/cxSSWorkbook.h"

namespace {

WideString W(const std::string& s) { return UTF8Decode(s); }
std::string U(const WideString& s) { return UTF8Encode(s); }

// Sets the format settings' separators for one test and puts them back.
class TSeparators {
public:
  TSeparators(char decimal, char thousands) : FSaved(FormatSettings) {
    // These are process-wide settings, read whenever a text is turned into a number or back. The
    // object must therefore stay in scope until the last such conversion of its case.
    FormatSettings.DecimalSeparator = decimal;
    FormatSettings.ThousandSeparator = thousands;
  }
  ~TSeparators() { FormatSettings = FSaved; }

private:
  TFormatSettings FSaved;
};

// A workbook with SUMIF: the tested values go down column A, the summed
// values down column B ("" leaves a cell empty), the formula into D1.
struct TSumIfCase {
  const char* Name;
  std::vector<const char*> Tested;
  std::vector<const char*> Summed;
  const char* Formula;
  double Expected;
};

double RunCase(const TSumIfCase& c) {
  // Each case registers again, which is harmless because a repeated registration leaves the
  // existing entry in place.
  RegisterSheetFunctions();
  TcxSSWorkbook book;
  for (std::size_t i = 0; i < c.Tested.size(); ++i) book.SetCellText(0, static_cast<Integer>(i), 0, W(c.Tested[i]));
  for (std::size_t i = 0; i < c.Summed.size(); ++i) book.SetCellText(0, static_cast<Integer>(i), 1, W(c.Summed[i]));
  // Row and column count from 0, so row 0, column 3 is D1, clear of the test data in columns A and
  // B.
  book.SetCellText(0, 0, 3, W(c.Formula));
  const TcxSSValue v = book.GetCellValue(0, 0, 3);
  EXPECT_EQ(v.Kind, TcxSSValueKind::Number) << c.Name;
  return v.Number;
}

const std::vector<TSumIfCase>& Cases() {
  // Two results are easy to misread. With criterion 5 the values become 1, 2, 3, 5 and the tested
  // "x" turns into the criterion; its first character is dropped as an operator, leaving an empty
  // text that matches only the empty cell, paired with 1. In the rounding case 0.125 becomes 0.13,
  // then 0.255 becomes 0.26, where rounding once at the end would give 0.25.
  static const std::vector<TSumIfCase> cases = {
      {"texts tested against >=b", {"a", "b", "c"}, {"1", "2", "3"}, "=SUMIF(A1:A3,\">=b\",B1:B3)", 5},
      {"an empty summed cell counts 0 and keeps the pairing", {"a", "b", "c"}, {"1", "", "3"},
       "=SUMIF(A1:A3,\">=a\",B1:B3)", 4},
      {">9 compares as text", {"90", "10"}, {"1", "2"}, "=SUMIF(A1:A2,\">9\",B1:B2)", 1},
      {"=5 is equality", {"5", "6", "5"}, {"1", "2", "3"}, "=SUMIF(A1:A3,\"=5\",B1:B3)", 4},
      {"a numeric criterion joins the values; the next text is the criterion", {"x", "", "y"}, {"1", "2", "3"},
       "=SUMIF(A1:A3,5,B1:B3)", 1},
      {"a criterion text that reads as a number joins the values", {"x", "", "y"}, {"1", "2", "3"},
       "=SUMIF(A1:A3,\"5\",B1:B3)", 1},
      {"a text in the summed range ends the values", {"a", "b", "c"}, {"1", "x", "3"},
       "=SUMIF(A1:A3,\">=a\",B1:B3)", 0},
      {"a thousands separator makes a text that ends the values", {"a", "b", "c"}, {"1", "1,000", "3"},
       "=SUMIF(A1:A3,\">=a\",B1:B3)", 0},
      {"more tested values than summed add nothing", {"a", "b", "c", "d"}, {"1", "2"},
       "=SUMIF(A1:A4,\">=a\",B1:B2)", 3},
      {"no match", {"a", "b"}, {"1", "2"}, "=SUMIF(A1:A2,\">z\",B1:B2)", 0},
      {"each addition rounds to two decimals", {"a", "b"}, {"0.125", "0.125"}, "=SUMIF(A1:A2,\">=a\",B1:B2)", 0.26},
      {"case does not matter", {"Apple", "apple", "APPLE", "pear"}, {"1", "2", "4", "8"},
       "=SUMIF(A1:A4,\"=apple\",B1:B4)", 7},
      {"<= and <", {"a", "b", "c"}, {"1", "2", "4"}, "=SUMIF(A1:A3,\"<=b\",B1:B3)+SUMIF(A1:A3,\"<b\",B1:B3)", 4},
  };
  return cases;
}

TEST(SumIf, EdgeCasesOfItsArgumentWalk) {
  for (const TSumIfCase& c : Cases()) EXPECT_DOUBLE_EQ(RunCase(c), c.Expected) << c.Name;
}

TEST(SumIf, EdgeCasesUnderADecimalComma) {
  TSeparators comma(',', '.');
  TSumIfCase c{"decimal comma", {"a", "b"}, {"1,5", "2,25"}, "=SUMIF(A1:A2,\">=a\",B1:B2)", 3.75};
  EXPECT_DOUBLE_EQ(RunCase(c), 3.75);
  // A point is the thousands separator now: "1.000" is a text and ends the values.
  TSumIfCase t{"thousands point", {"a", "b", "c"}, {"1", "1.000", "3"}, "=SUMIF(A1:A3,\">=a\",B1:B3)", 0};
  EXPECT_DOUBLE_EQ(RunCase(t), 0);
  for (const TSumIfCase& each : Cases()) {
    // Under a decimal comma "1,000" would read as the number 1 and no longer end the values, and
    // "0.125" would stop being a number, so the expected results would not hold.
    if (std::string(each.Name).find("two decimals") != std::string::npos ||
        std::string(each.Name).find("thousands") != std::string::npos)
      continue;  // their texts are written with a point
    EXPECT_DOUBLE_EQ(RunCase(each), each.Expected) << each.Name;
  }
}

// The cells an argument walk of plain values needs: none.
class TNoCells : public TcxSSCellSource {
public:
  bool PageExists(Integer) const override { return false; }
  TcxSSValue CellValue(Integer, Integer, Integer) const override { return TcxSSValue(); }
  void VisitRange(Integer, const TcxSSRange&, const std::function<void(const TcxSSValue&)>&) const override {}
};

// Runs the handler on a walk of the given texts (in the order visited) and
// answers the total text.
std::string TotalOfWalk(const std::vector<std::string>& walk, TcxSSValue* result = nullptr) {
  std::vector<TcxSSFunctionArgument> args;
  // The handler starts at the last argument, so the walk is stored back to front: for 1, 2, >z, a,
  // b the arguments are b, a, >z, 2, 1.
  for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
    TcxSSFunctionArgument a;
    // Numbers go in as texts too, which leaves it to the handler to recognise them.
    a.Value = TcxSSValue::MakeText(W(*it));
    args.push_back(a);
  }
  TNoCells cells;
  TcxSSFunctionContext context(cells, std::move(args));
  SumIfHandler(context);
  if (result != nullptr) *result = context.Result();
  return U(context.RunningTotal);
}

TEST(SumIf, TheTotalIsAFixedTextWithTwoDecimals) {
  EXPECT_EQ(TotalOfWalk({"1", "2", "3", ">=b", "a", "b", "c"}), "5.00");
  EXPECT_EQ(TotalOfWalk({"1", " ", "3", ">=a", "a", "b", "c"}), "4.00");
  TcxSSValue result;
  // Without a match the running total stays an empty text, while the result is still the number 0.
  EXPECT_EQ(TotalOfWalk({"1", "2", ">z", "a", "b"}, &result), "");
  EXPECT_EQ(result.Kind, TcxSSValueKind::Number);
  EXPECT_EQ(result.Number, 0);
  {
    TSeparators comma(',', '.');
    EXPECT_EQ(TotalOfWalk({"1,5", "2", ">=a", "a", "b"}, &result), "3,50");
    EXPECT_DOUBLE_EQ(result.Number, 3.5);
  }
}

TEST(SumIf, AnErrorWhileHandlingAValueKeepsThePairIndex) {
  // The second addition overflows; the total text "INF" no longer reads, so
  // the next two tested values fail and both stay on the third entry.
  TcxSSValue result;
  EXPECT_EQ(TotalOfWalk({"1E308", "1E308", "5", ">=a", "a", "b", "c", "d"}, &result), "INF");
  EXPECT_EQ(SumIfState().PairIndex, 2);
  EXPECT_EQ(result.Number, 0);
  EXPECT_EQ(TotalOfWalk({"1", "2", "3", ">=a", "a", "b", "c", "d"}), "6.00");
  // Index 4 after four tested values and three summed ones shows that the index starts afresh with
  // each walk and moves on even when no partner is left.
  EXPECT_EQ(SumIfState().PairIndex, 4);
}

TEST(SumIf, MatchesComparesTextsWithoutCase) {
  struct TMatch {
    const char* Value;
    const char* Criterion;
    bool Expected;
  };
  // The first character of a criterion is dropped whether or not it is an operator, and without
  // one the test is equality: "xabc" matches "abc". A bare operator compares with the empty text,
  // so ">" accepts "x" but not "".
  const TMatch cases[] = {
      {"90", ">9", true},  {"10", ">9", false}, {"B", ">=b", true},  {"a", ">=b", false}, {"b", "<c", true},
      {"c", "<c", false},  {"c", "<=C", true},  {"ABC", "=abc", true}, {"abc", "xabc", true}, {"abd", "=abc", false},
      {"", "", true},      {"", "=", true},     {"x", ">", true},    {"", ">", false},
  };
  for (const TMatch& m : cases)
    EXPECT_EQ(SumIfMatches(W(m.Value), W(m.Criterion)), m.Expected) << m.Value << " " << m.Criterion;
}

TEST(SumIf, ValueDropsThousandsSeparators) {
  EXPECT_DOUBLE_EQ(SumIfValue(u"1,234.50"), 1234.5);
  EXPECT_DOUBLE_EQ(SumIfValue(u"-7"), -7);
  EXPECT_DOUBLE_EQ(SumIfValue(u"abc"), 0);
  EXPECT_DOUBLE_EQ(SumIfValue(u""), 0);
  EXPECT_DOUBLE_EQ(SumIfValue(u"1.2.3"), 0);
  TSeparators comma(',', '.');
  EXPECT_DOUBLE_EQ(SumIfValue(u"1.234,5"), 1234.5);
  EXPECT_DOUBLE_EQ(SumIfValue(u"1,234.5"), 1.2345);  // the point goes, the comma is the decimal one
}

TEST(SumIf, IsRegisteredOnceUnderItsNumber) {
  RegisterSheetFunctions();
  RegisterSheetFunctions();
  const TcxSSFunctionInfo* info = cxSSFindFunction(u"sumif");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Number, 345);
  // Both lookups must give the same entry, not merely an equal one.
  EXPECT_EQ(cxSSFindFunctionByNumber(345), info);
  EXPECT_FALSE(RegisterFunction(u"SUMIF", 999, [](TcxSSFunctionContext&) {}));
}

}  // namespace
