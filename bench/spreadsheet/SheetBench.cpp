// The workbook's formulas: 100 000 formula cells, each the SUM of its three
// neighbours in the row above (a grid of 400 rows by 250 columns under a
// row of numbers), set inside one update bracket and calculated at its end;
// then one number of the top row changed, which recomputes the cone of cells
// below it; then a full Recalc. The peer is the same grid summed directly in
// arrays, the floor of what the work can cost; the two totals must agree.
// Printed: the seconds of each step, the ratios to the peer, and whether the
// set-and-calculate step stays under one second.
//
//   spreadsheet_bench
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSWorkbook.h"

namespace {

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr Integer kRows = 400;
constexpr Integer kCols = 250;

WideString Ref(Integer row, Integer col) { return cxSSCellRefText(TcxSSCellRef{row, col, false, false}); }

double Total(const TcxSSWorkbook& book) {
  double total = 0;
  for (Integer c = 0; c < kCols; ++c) total += book.GetCellValue(0, kRows, c).Number;
  return total;
}

// The grid in arrays: row 0 the numbers, every further row the sums.
double DirectTotal(const std::vector<double>& top) {
  std::vector<double> row = top, next(kCols);
  for (Integer r = 1; r <= kRows; ++r) {
    for (Integer c = 0; c < kCols; ++c) {
      double s = 0;
      for (Integer k = std::max(0, c - 1); k <= std::min(kCols - 1, c + 1); ++k) s += row[k];
      next[c] = s;
    }
    row.swap(next);
  }
  double total = 0;
  for (double v : row) total += v;
  return total;
}

}  // namespace

int main() {
  std::vector<double> top(kCols);
  for (Integer c = 0; c < kCols; ++c) top[c] = (c % 7) * 0.001;

  auto start = Clock::now();
  TcxSSWorkbook book;
  book.BeginUpdate();
  for (Integer c = 0; c < kCols; ++c) book.SetCellText(0, 0, c, AnsiToWide(FloatToStr(top[c])));
  for (Integer r = 1; r <= kRows; ++r)
    for (Integer c = 0; c < kCols; ++c)
      book.SetCellText(0, r, c,
                       u"=SUM(" + Ref(r - 1, std::max(0, c - 1)) + u":" + Ref(r - 1, std::min(kCols - 1, c + 1)) + u")");
  book.EndUpdate();
  const double setSeconds = SecondsSince(start);
  const double ours = Total(book);

  start = Clock::now();
  book.SetCellText(0, 0, kCols / 2, u"1");
  const double changeSeconds = SecondsSince(start);
  top[kCols / 2] = 1;
  const double oursChanged = Total(book);

  start = Clock::now();
  book.Recalc();
  const double recalcSeconds = SecondsSince(start);

  start = Clock::now();
  double direct = 0;
  for (int i = 0; i < 10; ++i) direct = DirectTotal(top);
  const double directSeconds = SecondsSince(start) / 10;

  std::vector<double> first = top;
  first[kCols / 2] = (kCols / 2 % 7) * 0.001;
  const double directFirst = DirectTotal(first);
  const bool agree = std::fabs(ours - directFirst) <= 1e-9 * std::fabs(directFirst) &&
                     std::fabs(oursChanged - direct) <= 1e-9 * std::fabs(direct) &&
                     std::fabs(Total(book) - direct) <= 1e-9 * std::fabs(direct);

  std::printf("spreadsheet: %d formula cells (SUM of three neighbours above)\n", kRows * kCols);
  std::printf("  set and calculate     %8.3f s%s\n", setSeconds, setSeconds < 1 ? "  (under 1 s)" : "  (OVER 1 s)");
  std::printf("  one change, its cone  %8.3f s\n", changeSeconds);
  std::printf("  full Recalc           %8.3f s\n", recalcSeconds);
  std::printf("  direct arrays (peer)  %8.6f s   ratio recalc/direct %.0f\n", directSeconds,
              directSeconds > 0 ? recalcSeconds / directSeconds : 0.0);
  std::printf("  totals %s (%.6g, peer %.6g)\n", agree ? "agree" : "DIFFER", Total(book), direct);
  return agree ? 0 : 1;
}
