// Files we write, read by independent programs: xlrd (with olefile) and the
// spreadsheet converter ssconvert, which recalculates every formula from
// its tokens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "XlsTestSupport.h"

using namespace cxSSXls;

namespace {

// A negative index stands for no palette entry and prints as "auto"; any other index prints as the
// six hex digits of its palette colour. The buffer holds those digits and the terminator.
std::string ColourText(const TcxSSWorkbook& book, Integer index) {
  if (index < 0) return "auto";
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06x", book.PaletteColor(index));
  return buf;
}

// What xlrd_dump.py prints for the workbook, made from the model.
std::string Expected(const TcxSSWorkbook& book) {
  // The lines must come in the order the script prints them: the sheet, its column widths, row
  // heights, merged ranges, then its cells. Widths and heights go through the same conversion to
  // file units as the format needs, so the comparison is of stored values, not of pixels.
  std::string out = "streams Workbook\n";
  for (Integer p = 0; p < book.PageCount(); ++p) {
    const TcxSSPage& page = book.Page(p);
    out += "sheet " + U(page.Caption()) + "\n";
    for (const auto& [c, w] : page.Layout().ColumnWidths)
      out += "col " + std::to_string(c) + " " + std::to_string(WidthToColdx(w)) + "\n";
    for (const auto& [r, h] : page.Layout().RowHeights)
      out += "row " + std::to_string(r) + " " + std::to_string(HeightToTwips(h)) + "\n";
    std::vector<std::tuple<Integer, Integer, Integer, Integer>> merges;
    // The last row and column become exclusive ends, the way xlrd reports merged ranges: A8:C9
    // gives "merge 7 9 0 3".
    for (const auto& m : page.Merges()) merges.emplace_back(m.Top, m.Bottom + 1, m.Left, m.Right + 1);
    // Sorted by top row first, so the order in which the ranges were merged does not matter.
    std::sort(merges.begin(), merges.end());
    for (const auto& [a, b, c, d] : merges)
      out += "merge " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
    for (const auto& [key, cell] : page.Cells()) {
      const TcxSSCellStyle& st = book.Style(cell.Style);
      const TcxSSValue& v = cell.Value;
      std::string kind, value;
      // An empty cell counts as empty whatever its value field says. The kinds printed are xlrd's
      // cell types: 1 text, 2 number, 3 date, 4 boolean, 5 error, 6 blank but formatted. A formula
      // with an empty result is expected as text of no length, not as a blank.
      switch (cell.Kind == TcxSSCellKind::Empty ? TcxSSValueKind::Empty : v.Kind) {
        case TcxSSValueKind::Empty:
          kind = cell.Kind == TcxSSCellKind::Formula ? "1" : "6";
          break;
        case TcxSSValueKind::Number:
          kind = IsDateFormat(st.NumberFormat) ? "3" : "2";
          // A date is compared as the file's serial, which early in 1900 differs from the model's
          // day number: serial 10 is day number 11.
          value = Num(IsDateFormat(st.NumberFormat) ? DateTimeToSerial(v.Number) : v.Number);
          break;
        case TcxSSValueKind::Text: kind = "1"; value = U(v.Text); break;
        case TcxSSValueKind::Boolean: kind = "4"; value = v.Number != 0 ? "1" : "0"; break;
        case TcxSSValueKind::Error: kind = "5"; value = std::to_string(static_cast<int>(v.Error)); break;
      }
      // The font size is in twentieths of a point, so 14 points print as 280. A negative fill is
      // "none", while a negative font colour is "auto".
      out += "cell " + std::to_string(cxSSKeyRow(key)) + " " + std::to_string(cxSSKeyCol(key)) + " " + kind + " " +
             value + " | " + U(st.FontName) + " " + std::to_string(st.FontSize * 20) + " " + (st.Bold ? "1" : "0") +
             " " + (st.Italic ? "1" : "0") + " " + ColourText(book, st.FontColor) + " " +
             (st.FillColor < 0 ? std::string("none") : ColourText(book, st.FillColor)) + " " +
             std::to_string(static_cast<int>(st.HorzAlign)) + "\n";
    }
  }
  return out;
}

// Expects a new workbook, which has one page already, and adds a second. It covers each value
// kind, formulas, dates, styles, a changed palette entry, sizes and merged ranges.
void Sample(TcxSSWorkbook& book) {
  book.AddPage();
  book.SetPageCaption(0, u"Übersicht");
  book.SetPageCaption(1, u"Данные");
  Set(book, "A1", "10");
  Set(book, "A2", "2.5");
  Set(book, "A3", "-4");
  Set(book, "B1", "Grüße, 中文, ここ");
  Set(book, "B2", "TRUE");
  Set(book, "B3", "#N/A");
  Set(book, "C1", "=SUM(A1:A3)");
  Set(book, "C2", "=B1&\"!\"");
  Set(book, "C3", "=A1>A2");
  Set(book, "C4", "=1/0");
  // Entered while A1 of the second page is still empty; the 21 set at the end makes its result 42.
  // The page needs its caption before a formula can name it.
  Set(book, "C5", "=Данные!A1*2");
  TcxSSCell date;  // 1 March 2024
  date.Kind = TcxSSCellKind::Number;
  date.Value = TcxSSValue::MakeNumber(45352.25);
  TcxSSCellStyle dateStyle;
  dateStyle.NumberFormat = TcxSSNumberFormat::DateTime;
  date.Style = book.AddStyle(dateStyle);
  // Page, row and column count from 0, so this is A6. Loading the cell directly gives it an exact
  // number and style without parsing any text.
  book.LoadCell(0, 5, 0, date);
  date.Value = TcxSSValue::MakeNumber(30);  // before the day that never was
  book.LoadCell(0, 6, 0, date);
  book.ChangeStyle(0, R("A1:B1"), [](TcxSSCellStyle& s) {
    s.Bold = true;
    s.FontColor = 2;
    s.FillColor = 10;
    s.HorzAlign = TcxSSHorzAlign::Center;
  });
  book.ChangeStyle(0, R("A2"), [](TcxSSCellStyle& s) {
    s.Italic = true;
    s.FontName = u"Courier New";
    s.FontSize = 14;
    s.HorzAlign = TcxSSHorzAlign::Right;
  });
  // These two cells have no content, so they reach the file as formatted blanks, kind 6.
  book.ChangeStyle(0, R("D1:E1"), [](TcxSSCellStyle& s) { s.FillColor = 5; });
  // Styles hold the palette index, not the colour, so the fill of A1:B1 set above now prints as
  // 123456.
  book.SetPaletteColor(10, 0x123456);
  book.SetColumnWidth(0, 1, 2, 150);
  book.SetColumnWidth(1, 0, 0, 33);
  book.SetRowHeight(0, 3, 3, 30);
  book.MergeCells(0, R("A8:C9"));
  book.MergeCells(1, R("D2:D5"));
  Set(book, "A1", "21", 1);
  Set(book, "B1", "Текст", 1);
}

TEST(XlsPeer, XlrdSeesWhatWasWritten) {
  TcxSSWorkbook book;
  Sample(book);
  TTestFolder folder("xls");
  const std::string path = folder / "peer.xls";
  const std::vector<Byte> bytes = SaveBytes(book);
  WriteFileContent(path, std::string(bytes.begin(), bytes.end()));
  int status = 0;
  // The script's output is also its error report, so it goes into the failure message when the
  // status is not 0.
  const std::string seen = RunCommand("/usr/bin/python3 '" + FixturePath("xlrd_dump.py") + "' '" + path + "'", status);
  ASSERT_EQ(status, 0) << seen;
  // Names the first difference briefly; the full comparison after it shows both texts.
  EXPECT_EQ(FirstDifference(Expected(book), seen), "");
  EXPECT_EQ(seen, Expected(book));
}

// ssconvert recalculates from the stored tokens; its values are ours.
TEST(XlsPeer, TheConverterComputesTheSameValues) {
  TcxSSWorkbook book;
  book.AddPage();
  book.SetPageCaption(0, u"Data");
  book.SetPageCaption(1, u"Sums");
  const char* data[][2] = {{"A1", "3"}, {"A2", "8"}, {"A3", "1.5"}, {"A4", "-2"}, {"B1", "a"}, {"B2", "b"},
                           {"B3", "a"}, {"B4", "c"}, {"C1", "10"}, {"C2", "20"}, {"C3", "30"}, {"C4", "40"}};
  for (const auto& d : data) Set(book, d[0], d[1]);
  // One formula per row of column A on the second page, so the index here is also the row and the
  // line of the exported text. Entries 5 and 6 are treated by index further down, so adding a
  // formula before them means moving those numbers. Some results by hand: COUNT sees 8 numbers and
  // skips the texts in column B, and (1+2)*3^2-4/8 is 26.5.
  const char* formulas[] = {
      "=SUM(Data!A1:A4)", "=AVERAGE(Data!A1:A4)", "=COUNT(Data!A1:C4)", "=MAX(Data!A1:A4,5)", "=MIN(Data!A1:A4)",
      "=SUMIF(Data!A1:A4,\">2\")", "=SUMIF(Data!A1:A4,\">2\",Data!C1:C4)", "=ROUND(Data!A3*3.21,1)",
      "=IF(Data!A1>2,\"big\",\"small\")", "=ABS(Data!A4)+INT(2.7)+MOD(7,4)", "=LEN(Data!B1&\"xyz\")",
      "=CONCATENATE(Data!B1,Data!B2,1)", "=(1+2)*3^2-4/8", "=-Data!A1%", "=AND(TRUE,NOT(FALSE))",
  };
  Integer row = 0;
  for (const char* f : formulas) book.SetCellText(1, row++, 0, W(f));
  TTestFolder folder("xls");
  const std::vector<Byte> bytes = SaveBytes(book);
  WriteFileContent(folder / "calc.xls", std::string(bytes.begin(), bytes.end()));
  int status = 0;
  // The -S option writes one file per page, with %n replaced by the page's number from 0;
  // page1.csv is therefore the page "Sums".
  const std::string log = RunCommand("ssconvert --recalc -S --export-type=Gnumeric_stf:stf_csv '" + folder / "calc.xls" +
                                         "' '" + folder / "page%n.csv" + "' 2>&1",
                                     status);
  ASSERT_EQ(status, 0) << log;
  const std::string csv = FileContent(folder / "page1.csv");
  ASSERT_FALSE(csv.empty()) << log;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < csv.size()) {
    std::size_t end = csv.find('\n', at);
    // A last line without a line break still counts.
    if (end == std::string::npos) end = csv.size();
    std::string line = csv.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Takes off the quotes around a field. Doubled quotes inside would stay, but no result here
    // contains one.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    lines.push_back(line);
    at = end + 1;
  }
  // Must stop the test on a mismatch, since the loop below indexes lines by formula.
  ASSERT_EQ(lines.size(), std::size(formulas));
  for (Integer i = 0; i < static_cast<Integer>(std::size(formulas)); ++i) {
    const TcxSSValue v = book.GetCellValue(1, i, 0);
    std::string ours = v.Kind == TcxSSValueKind::Boolean ? (v.Number != 0 ? "TRUE" : "FALSE") : U(cxSSValueText(v));
    // SUMIF is the finance section's, not registered here: its sums, on
    // values where comparing as text and as numbers agree, are known.
    if (i == 5) ours = "11";
    // Of 3, 8, 1.5 and -2 the first two are above 2, so entry 5 is 3+8 = 11 and entry 6 adds C1
    // and C2 instead, 10+20 = 30.
    if (i == 6) ours = "30";
    EXPECT_EQ(lines[i], ours) << formulas[i];
  }
}

}  // namespace
