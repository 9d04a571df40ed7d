// The workbook file: three pages of 50 000 cells each (numbers, texts and
// formulas, 2 000 rows by 25 columns) written to memory, read back into a
// workbook, and the same file read by libfreexl, an independent reader of
// the form (values only: it builds no workbook, parses no formula and gives
// no formula results). The totals of the numbers and of the formula results
// read must equal those written (libfreexl's numbers too), else exit 1.
// Printed: the seconds of each step, the ratio of our reading to libfreexl's,
// and whether writing and reading each stay under one second.
//
//   workbook_file_bench
#include <freexl.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSXlsReader.h"
#include "platform/spreadsheet/cxSSXlsWriter.h"

namespace {

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr Integer kPages = 3;
constexpr Integer kRows = 2000;
constexpr Integer kCols = 25;  // 10 numbers, 10 texts, 5 formulas

void Fill(TcxSSWorkbook& book) {
  book.SetPageCount(kPages);
  for (Integer p = 0; p < kPages; ++p)
    for (Integer r = 0; r < kRows; ++r) {
      for (Integer c = 0; c < 10; ++c) {
        TcxSSCell cell;
        cell.Kind = TcxSSCellKind::Number;
        cell.Value = TcxSSValue::MakeNumber(c % 2 ? r * 0.25 + c : r * 1.1 + c);
        book.LoadCell(p, r, c, cell);
      }
      for (Integer c = 10; c < 20; ++c) {
        TcxSSCell cell;
        cell.Kind = TcxSSCellKind::Text;
        cell.Value = TcxSSValue::MakeText(u"Text " + AnsiToWide(IntToStr((r * 7 + c) % 5000)) + u" Ω");
        book.LoadCell(p, r, c, cell);
      }
      const std::string row = std::to_string(r + 1);
      const char* patterns[] = {"=SUM(A#:J#)", "=AVERAGE(A#:E#)*2", "=IF(A#>B#,A#-B#,B#-A#)", "=MAX(A#,C#,E#)+MIN(B#,D#)",
                                "=CONCATENATE(K#,\"-\",L#)"};
      for (Integer c = 20; c < kCols; ++c) {
        std::string text;
        for (const char* q = patterns[c - 20]; *q; ++q) text += *q == '#' ? row : std::string(1, *q);
        TcxSSCell cell;
        cell.Kind = TcxSSCellKind::Formula;
        cell.Formula = TcxSSFormula::Parse(UTF8Decode(text), book);
        book.LoadCell(p, r, c, cell);
      }
    }
  book.Recalc();
}

// The numbers of the number cells, or (Formulas) the numeric results of the
// formula cells.
double NumberTotal(const TcxSSWorkbook& book, bool formulas) {
  double total = 0;
  for (Integer p = 0; p < book.PageCount(); ++p)
    for (const auto& [key, cell] : book.Page(p).Cells())
      if (cell.Value.Kind == TcxSSValueKind::Number && (cell.Kind == TcxSSCellKind::Formula) == formulas)
        total += cell.Value.Number;
  return total;
}

}  // namespace

int main() {
  TcxSSWorkbook book;
  Fill(book);
  const double expected = NumberTotal(book, false);
  const double expectedResults = NumberTotal(book, true);

  auto start = Clock::now();
  TMemoryStream file;
  TcxSSXlsWriter(book).Write(file);
  const double writeSeconds = SecondsSince(start);

  start = Clock::now();
  file.SetPosition(0);
  TcxSSWorkbook loaded;
  TcxSSXlsReader::Read(file, loaded);
  const double readSeconds = SecondsSince(start);
  const double ours = NumberTotal(loaded, false);
  const double oursResults = NumberTotal(loaded, true);

  const std::string path = (std::filesystem::temp_directory_path() / ("vx-workbook-bench-" + std::to_string(::getpid()) + ".xls")).string();
  file.SaveToFile(path);
  start = Clock::now();
  const void* handle = nullptr;
  double peer = 0;
  bool peerOk = freexl_open(path.c_str(), &handle) == FREEXL_OK;
  unsigned int sheets = 0;
  if (peerOk) peerOk = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) == FREEXL_OK;
  for (unsigned int s = 0; peerOk && s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) {
      peerOk = false;
      break;
    }
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
        if (v.type == FREEXL_CELL_INT) peer += v.value.int_value;
        else if (v.type == FREEXL_CELL_DOUBLE) peer += v.value.double_value;
      }
  }
  if (handle != nullptr) freexl_close(handle);
  const double peerSeconds = SecondsSince(start);
  std::filesystem::remove(path);

  std::printf("workbook file: %d pages of %d cells, %lld bytes\n", kPages, kRows * kCols,
              static_cast<long long>(file.Size()));
  std::printf("  write            %.3f s%s\n", writeSeconds, writeSeconds < 1 ? " (under 1 s)" : " (OVER 1 s)");
  std::printf("  read             %.3f s%s\n", readSeconds, readSeconds < 1 ? " (under 1 s)" : " (OVER 1 s)");
  std::printf("  libfreexl read   %.3f s (ours / libfreexl %.2f)\n", peerSeconds, readSeconds / peerSeconds);
  // libfreexl gives no formula results: the peer's total is that of the
  // number cells.
  const bool agree = ours == expected && oursResults == expectedResults &&
                     std::abs(peer - expected) <= 1e-9 * std::abs(expected);
  std::printf("  numbers: written %.17g, read %.17g, libfreexl %.17g\n", expected, ours, peer);
  std::printf("  formula results: written %.17g, read %.17g%s\n", expectedResults, oursResults,
              agree ? "" : " (DISAGREE)");
  return agree && peerOk ? 0 : 1;
}
