/*
 * Saves workbooks in the binary xls form and checks them two ways: by loading the bytes again and
 * comparing with the original, and by looking into the records and formula tokens that were
 * written. FillSample builds the broad sample used by the first two tests, while the others build
 * small workbooks around one rule, such as number forms, long texts, sizes, dates or tokens. Some
 * load cells directly with LoadCell, which takes a ready value and so avoids reading it from text.
 * Multi-byte fields in the records are put together low byte first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "XlsTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/spreadsheet/cxSSXlsTokens.h"

using namespace cxSSXls;

namespace {

// Three pages with values, texts, formulas of every token kind, styles,
// sizes and merged ranges.
void FillSample(TcxSSWorkbook& book) {
  // Both pages must exist before the captions, cells and styles below can name page index 1 or 2.
  book.AddPage();
  book.AddPage();
  book.SetPageCaption(0, u"Summe");
  // Letters outside Latin and a space, so the caption needs wide characters in the file and quotes
  // in the formulas that use it.
  book.SetPageCaption(1, u"Данные 2");
  book.SetPageCaption(2, u"Third");
  Set(book, "A1", "1");
  Set(book, "A2", "2.5");
  Set(book, "A3", "-7");
  Set(book, "A4", "0.1");
  // Only some decimals have a short form: 0.1 is 10/100 and fits one, while 123456789.123 in the
  // next line needs the full eight-byte number.
  Set(book, "A5", "123456789.123");
  Set(book, "B1", "Grüße ここ");
  Set(book, "B2", "TRUE");
  Set(book, "B3", "#DIV/0!");
  Set(book, "B4", "text");
  Set(book, "C1", "=SUM(A1:A3)+A$1*$A2-A3/2^2");
  Set(book, "C2", "=IF(A1>0,\"pos\",\"neg\")");
  Set(book, "C3", "=AVERAGE(A1:A3)&\"x\"");
  Set(book, "C4", "=COUNT(A1:A5)+MAX(A1:A5)-MIN(A1:A5)");
  Set(book, "C5", "=ROUND(A2*3.25,1)+ABS(-A3)+INT(A2)+MOD(7,3)+LEN(B4)");
  Set(book, "C6", "=CONCATENATE(\"a\",B4,1)");
  Set(book, "C7", "=NOT(AND(TRUE,OR(FALSE,A1<>1)))");
  Set(book, "C8", "=(A1+A2)*-A3%");
  // A range used as an operand of the plus gives #VALUE!, which is the expected result; what
  // matters is that both page references and the range come back unchanged.
  Set(book, "C9", "='Данные 2'!A1+Third!B2:B3");
  Set(book, "C10", "=SUM('Данные 2'!A1:B2)");
  Set(book, "C11", "=#N/A");
  Set(book, "C12", "=IF(A1,1)");
  Set(book, "C13", "=A1>=A2");
  // A formula whose result is a text with no characters, which must load as a formula and not as
  // an empty cell.
  Set(book, "C14", "=\"\"");
  // The argument left out in the middle must be kept, or the formula would come back with two
  // arguments.
  Set(book, "C15", "=SUM(A1,,A3)");
  Set(book, "D8", "1");  // a run of numbers in a row
  Set(book, "E8", "2.5");
  Set(book, "F8", "-3");
  Set(book, "A1", "7", 1);
  Set(book, "B2", "2", 2);
  Set(book, "B3", "3", 2);
  book.ChangeStyle(0, R("B1:B2"), [](TcxSSCellStyle& s) {
    s.Bold = true;
    s.FontColor = 2;
    s.HorzAlign = TcxSSHorzAlign::Center;
  });
  book.ChangeStyle(0, R("A1:A2"), [](TcxSSCellStyle& s) {
    s.Italic = true;
    s.Underline = true;
    s.StrikeOut = true;
    s.FontName = u"Courier New";
    s.FontSize = 14;
    s.FillColor = 10;
  });
  // Three neighbours with a style and no content, which the writer joins into the MULBLANK record
  // looked for later.
  book.ChangeStyle(0, R("D1:F1"), [](TcxSSCellStyle& s) { s.FillColor = 5; });  // styled empty cells
  book.ChangeStyle(0, R("A4"), [](TcxSSCellStyle& s) {
    s.NumberFormat = TcxSSNumberFormat::Fixed;
    s.Decimals = 3;
  });
  book.ChangeStyle(0, R("A5"), [](TcxSSCellStyle& s) {
    s.NumberFormat = TcxSSNumberFormat::Percent;
    s.Decimals = 1;
  });
  book.SetCellText(1, 3, 0, u"2024-03-01");
  book.ChangeStyle(1, R("A4"), [](TcxSSCellStyle& s) { s.NumberFormat = TcxSSNumberFormat::Date; });
  book.SetColumnWidth(0, 0, 0, 140);
  book.SetColumnWidth(0, 3, 5, 33);
  book.SetColumnWidth(1, 7, 7, 0);
  book.SetRowHeight(0, 4, 4, 40);
  // These rows lie far below the last cell of the page, so their heights have to be written
  // although the rows hold nothing.
  book.SetRowHeight(2, 100, 101, 5);
  book.MergeCells(0, R("E5:G7"));
  book.MergeCells(2, R("A10:B10"));
  // Entry 10 is the fill of A1:A2 above, so the changed colour is one that cells use.
  book.SetPaletteColor(10, 0x123456);
  book.SetActivePage(1);
}

TEST(XlsFile, SavedWorkbookLoadsAsItWas) {
  TcxSSWorkbook book;
  FillSample(book);
  // Taken before saving, so a writer that altered the workbook while saving it would not go
  // unnoticed.
  const std::string before = FileDump(book);
  auto loaded = LoadBytes(SaveBytes(book));
  EXPECT_EQ(FileDump(*loaded), before);
  // And again: load, save, load gives the same model.
  auto again = LoadBytes(SaveBytes(*loaded));
  // A small loss on each pass, such as a rounded size, could build up; the second file must still
  // match the first dump.
  EXPECT_EQ(FileDump(*again), before);
  // What was loaded calculates as the original did.
  loaded->Recalc();
  // Recalc works the results out again from the loaded formulas, so this tests the formulas and
  // not just the values stored beside them.
  EXPECT_EQ(FileDump(*loaded), before);
  EXPECT_EQ(Value(*loaded, "C9"), "e:#VALUE!");
  EXPECT_EQ(Value(*loaded, "C10"), "n:7");
  EXPECT_EQ(Text(*loaded, "C9"), "='Данные 2'!A1+Third!B2:B3");
}

TEST(XlsFile, StreamHoldsTheRecordsInTheirOrder) {
  TcxSSWorkbook book;
  FillSample(book);
  const std::vector<Byte> stream = TcxSSXlsWriter(book).WorkbookStream();
  const auto records = Records(stream);
  std::vector<Word> globals;
  for (const auto& [id, data] : records) {
    // Repeats such as the many FONT and XF records count as one, so the comparison is about order
    // and not about how many there are. The first EOF ends the workbook's own part, and the pages
    // follow it.
    if (globals.empty() || globals.back() != id) globals.push_back(id);
    if (id == rEOF) break;
  }
  const std::vector<Word> expected = {rBOF, rCODEPAGE, rWINDOW1, rDATEMODE, rFONT, rFORMAT, rXF, rSTYLE, rPALETTE,
                                      rBOUNDSHEET, rSUPBOOK, rEXTERNSHEET, rSST, rEXTSST, rEOF};
  EXPECT_EQ(globals, expected);
  // CODEPAGE says UTF-16; each BOUNDSHEET's offset is its page's BOF.
  for (const auto& [id, data] : records)
    if (id == rCODEPAGE) EXPECT_EQ(data[0] | (data[1] << 8), 1200);
  Integer sheets = 0;
  for (const auto& [id, data] : records)
    if (id == rBOUNDSHEET) {
      // The first four bytes hold the position of the page's BOF, counted from the start of the
      // stream.
      const std::size_t at = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::size_t>(data[3]) << 24);
      // The reads below go up to at + 7, so this has to stop the test before they could run past
      // the end.
      ASSERT_LT(at + 8, stream.size());
      EXPECT_EQ(stream[at] | (stream[at + 1] << 8), rBOF);
      // A record starts with two bytes of id and two of length, and BOF's data with two of
      // version, so the kind of the part is at offset 6. This value means a worksheet.
      EXPECT_EQ(stream[at + 6] | (stream[at + 7] << 8), 0x0010);
      ++sheets;
    }
  EXPECT_EQ(sheets, 3);
  // The first page's records, in order (cells collapsed to one kind each).
  std::vector<Word> first;
  std::size_t i = 0;
  while (records[i].first != rEOF) ++i;
  // Steps over the EOF of the workbook's part to the first page's BOF, then collects ids up to
  // that page's own EOF, which is left out of the list.
  for (++i; records[i].first != rEOF; ++i)
    if (first.empty() || first.back() != records[i].first) first.push_back(records[i].first);
  auto has = [&](Word id) { return std::find(first.begin(), first.end(), id) != first.end(); };
  EXPECT_EQ(first.front(), rBOF);
  EXPECT_EQ(first[1], rDEFCOLWIDTH);
  EXPECT_EQ(first[2], rCOLINFO);
  EXPECT_EQ(first[3], rDIMENSIONS);
  EXPECT_EQ(first[4], rROW);
  // Each kind comes from a cell of the sample: the run D8:F8 gives MULRK, the styled D1:F1
  // MULBLANK, and a formula with a text result the STRING that follows it.
  for (Word id : {rRK, rNUMBER, rLABELSST, rBOOLERR, rFORMULA, rSTRING, rMULBLANK, rMULRK}) EXPECT_TRUE(has(id)) << id;
  EXPECT_EQ(first[first.size() - 1], rMERGEDCELLS);
  EXPECT_EQ(first[first.size() - 2], rWINDOW2);
}

// The form of each number: RK where one of its forms holds the number
// exactly, NUMBER otherwise.
TEST(XlsFile, NumbersTakeTheShortestExactForm) {
  // In the form, bit 0 means the stored number is a hundred times the value and bit 1 that it is a
  // 30-bit integer. So -12.34 is kept as -1234 with form 3. The integers run from -536870912 to
  // 536870911; one more, 536870912, still fits as a shortened double, form 0. 5368709.12 would
  // need 536870912 as its integer and becomes a NUMBER. Negative zero takes form 0, as an integer
  // would lose its sign.
  struct Case {
    Double Value;
    Word Record;
    Integer Form;  // the RK form's two flag bits
  } cases[] = {
      {1234, rRK, 2}, {-536870912, rRK, 2}, {536870912, rRK, 0}, {-12.34, rRK, 3}, {0.1, rRK, 3},
      {2.5, rRK, 0}, {1.0 / 3, rNUMBER, 0}, {1e300, rNUMBER, 0}, {-0.0, rRK, 0}, {5368709.12, rNUMBER, 0}, {1.5e-5, rNUMBER, 0},
  };
  for (const Case& c : cases) {
    TcxSSWorkbook book;
    TcxSSCell cell;
    cell.Kind = TcxSSCellKind::Number;
    // The value is put in as it is, because 1/3 or negative zero typed as text might not arrive
    // with the same bits.
    cell.Value = TcxSSValue::MakeNumber(c.Value);
    book.LoadCell(0, 0, 0, cell);
    const auto records = Records(TcxSSXlsWriter(book).WorkbookStream());
    bool found = false;
    for (const auto& [id, data] : records)
      if (id == rRK || id == rNUMBER) {
        found = true;
        EXPECT_EQ(id, c.Record) << c.Value;
        // Row, column and style take six bytes, so the number starts at offset 6 and its lowest
        // two bits are the form.
        if (id == rRK) EXPECT_EQ(data[6] & 3, c.Form) << c.Value;
      }
    // Without this a file that held no number record would pass, since the loop would have
    // compared nothing.
    EXPECT_TRUE(found);
    auto loaded = LoadBytes(SaveBytes(book));
    const Double back = loaded->GetCellValue(0, 0, 0).Number;
    // Compares the bits, because == holds negative zero and zero to be equal.
    EXPECT_EQ(std::memcmp(&back, &c.Value, 8), 0) << c.Value;
  }
}

TEST(XlsFile, LongSharedTextsGoOnInContinueRecords) {
  TcxSSWorkbook book;
  std::vector<WideString> texts;
  for (Integer i = 0; i < 40; ++i) {
    WideString t;
    // Odd texts are Latin, which fits one byte a letter, and even ones Cyrillic, which needs two.
    // The lengths grow from 300 to 963, so record ends fall at varied places inside the texts.
    for (Integer k = 0; k < 300 + i * 17; ++k) t += static_cast<char16_t>(i % 2 ? u'a' + k % 26 : 0x0430 + k % 32);
    texts.push_back(t);
  }
  // At two bytes a letter this is 18000 bytes, more than two full records of 8224, so it must be
  // broken at least twice.
  texts.push_back(WideString(9000, u'ж'));  // longer than one record
  texts.push_back(u"");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TcxSSCell cell;
    cell.Kind = TcxSSCellKind::Text;
    cell.Value = TcxSSValue::MakeText(texts[i]);
    book.LoadCell(0, static_cast<Integer>(i), 0, cell);
    book.LoadCell(0, static_cast<Integer>(i), 1, cell);  // the same text twice
  }
  const auto records = Records(TcxSSXlsWriter(book).WorkbookStream());
  Integer continues = 0;
  for (const auto& [id, data] : records) {
    // The most data one record of this file form may hold.
    EXPECT_LE(data.size(), 8224u);
    if (id == rCONTINUE) ++continues;
    if (id == rSST) {
      // The 42 texts stand in two cells each, so the table counts 84 uses but lists 42 texts; a
      // writer that did not share them would list 84.
      EXPECT_EQ(data[0] | (data[1] << 8), static_cast<Integer>(texts.size() * 2));  // texts in cells
      EXPECT_EQ(data[4] | (data[5] << 8), static_cast<Integer>(texts.size()));      // texts listed
    }
  }
  EXPECT_GE(continues, 3);
  auto loaded = LoadBytes(SaveBytes(book));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(loaded->GetCellValue(0, static_cast<Integer>(i), 0).Text, texts[i]) << i;
    EXPECT_EQ(loaded->GetCellValue(0, static_cast<Integer>(i), 1).Text, texts[i]) << i;
  }
}

TEST(XlsFile, SizesReadBackExactly) {
  TcxSSWorkbook book;
  const Integer sizes[] = {0, 1, 2, 5, 7, 17, 64, 79, 81, 100, 255, 1000, 1792};
  for (Integer i = 0; i < static_cast<Integer>(std::size(sizes)); ++i) {
    // Sizes go to every second column and every third row, so the untouched neighbours can show
    // below that a size did not spread.
    book.SetColumnWidth(0, i * 2, i * 2, sizes[i]);
    book.SetRowHeight(0, i * 3, i * 3, sizes[i]);
  }
  auto loaded = LoadBytes(SaveBytes(book));
  for (Integer i = 0; i < static_cast<Integer>(std::size(sizes)); ++i) {
    EXPECT_EQ(loaded->Page(0).ColumnWidth(i * 2), sizes[i]);
    EXPECT_EQ(loaded->Page(0).RowHeight(i * 3), sizes[i]);
    EXPECT_EQ(loaded->Page(0).ColumnWidth(i * 2 + 1), cxSSDefaultColumnWidth);
    EXPECT_EQ(loaded->Page(0).RowHeight(i * 3 + 1), cxSSDefaultRowHeight);
  }
  // The units of the file: 1/256 of a 7-pixel character, 15 twips a pixel.
  EXPECT_EQ(WidthToColdx(7), 256);
  // 80 * 256 / 7 is 2925.7, so the conversion rounds to the nearest unit and does not cut off.
  EXPECT_EQ(WidthToColdx(80), 2926);
  EXPECT_EQ(ColdxToWidth(256 * 20), 140);
  EXPECT_EQ(HeightToTwips(17), 255);
  EXPECT_EQ(TwipsToHeight(600), 40);
  EXPECT_EQ(TwipsToHeight(300), 20);
  // One pixel is about 36.6 units, so rounding to a unit never loses the pixel; this proves it for
  // each width the file can hold.
  for (Integer p = 0; p <= 1792; ++p) ASSERT_EQ(ColdxToWidth(WidthToColdx(p)), p);
  EXPECT_EQ(ColdxToWidth(WidthToColdx(5000)), 1792);  // the widest the file holds
}

TEST(XlsFile, DayNumbersFollowTheFilesCalendar) {
  // The file's calendar has a 29 February 1900 that never was, its day 60. From 61 on both counts
  // agree, while days 2 to 60 are one lower in the file: 60 becomes 59 and 2.75 becomes 1.75. Day
  // 1 would then fall on 0, where plain times live, so it takes the unused 60, and 1.5 becomes
  // 60.5. Values below 1 stay as they are.
  struct Case {
    Double DateTime;
    Double Serial;
  } cases[] = {
      {61, 61}, {45352, 45352}, {60, 59}, {2, 1}, {11, 10}, {0.5, 0.5}, {2.75, 1.75}, {61.25, 61.25}, {-5, -5},
      {1, 60}, {1.5, 60.5}, {0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToSerial(c.DateTime), c.Serial) << c.DateTime;
    EXPECT_EQ(SerialToDateTime(c.Serial, false), c.DateTime) << c.Serial;
  }
  // The second argument picks the calendar that counts from 1904, whose day 0 is this day.
  EXPECT_EQ(SerialToDateTime(0, true), 1462);  // 1 January 1904
  // Day 1 with any time of day: the day, and the time to 2^-47 of a day.
  for (Double t : {1.042, 1.1, 1.999999, 1.0000001}) EXPECT_NEAR(SerialToDateTime(DateTimeToSerial(t), false), t, 1e-14);
  // In a file: the stored number of a date cell is its serial.
  TcxSSWorkbook book;
  book.SetCellText(0, 0, 0, u"=TODAY()");
  TcxSSCell cell;
  cell.Kind = TcxSSCellKind::Number;
  cell.Value = TcxSSValue::MakeNumber(11);
  TcxSSCellStyle date;
  date.NumberFormat = TcxSSNumberFormat::Date;
  // The style must be in the workbook first, as the cell stores only its number.
  cell.Style = book.AddStyle(date);
  book.LoadCell(0, 1, 0, cell);
  for (const auto& [id, data] : Records(TcxSSXlsWriter(book).WorkbookStream()))
    if (id == rRK && (data[0] | (data[1] << 8)) == 1) EXPECT_EQ(data[6] | (data[7] << 8), (10 << 2) | 2);
  auto loaded = LoadBytes(SaveBytes(book));
  EXPECT_EQ(loaded->GetCellValue(0, 1, 0).Number, 11);
  EXPECT_EQ(FileDump(*loaded), FileDump(book));
}

// Formulas of the model the file form has no token for are written as
// their values; every other formula keeps its tokens.
TEST(XlsFile, FormulasWithoutTokensAreWrittenAsValues) {
  TcxSSWorkbook book;
  Set(book, "A1", "=NOSUCHFUNC(1)");
  Set(book, "A2", "=SOMENAME+1");
  Set(book, "A3", "=VLOOKUP(1,B1:C2,2)");  // no handler, but the file knows it
  auto loaded = LoadBytes(SaveBytes(book));
  // The kind is checked as well as the value, since a formula that had survived would show the
  // same #NAME? error.
  EXPECT_EQ(loaded->Page(0).Cell(0, 0)->Kind, TcxSSCellKind::Error);
  EXPECT_EQ(Value(*loaded, "A1"), "e:#NAME?");
  EXPECT_EQ(loaded->Page(0).Cell(1, 0)->Kind, TcxSSCellKind::Error);
  EXPECT_EQ(Text(*loaded, "A3"), "=VLOOKUP(1,B1:C2,2)");
}

TEST(XlsFile, FormulaTokensAreTheFilesOwn) {
  // Tokens stand in the order of calculation, operands before their operator, so =1+2 is written
  // as 1, 2 and then the plus.
  struct Case {
    const char* Formula;
    const char* Tokens;  // hex, after the length
  } cases[] = {
      {"=1+2", "1e01001e020003"},
      {"=A1", "44000000c0"},
      {"=$B$3", "4402000100"},
      {"=SUM(A1:B2)", "250000010000c001c042010400"},
      {"=-2.5%", "1f00000000000004401314"},
      {"=\"ab\"", "1702006162"},
      {"=TRUE", "1d01"},
      {"=#DIV/0!", "1c07"},
      {"=ABS(A1)", "24000000c0411800"},
      {"=(1)", "1e010015"},
      {"=NOW()", "19010000414a00"},
      {"=IF(A1,1,2)", "24000000c019020700" "1e0100" "19080a00" "1e0200" "19080300" "42030100"},
      {"=SUM(1,,2)", "1e0100161e020042030400"},
      {"=SUMIF(A1:A2,\">1\")", "250000010000c000c0" "1702003e31" "42025901"},
      {"='Page 1'!A1", "5a0000000000c0"},
  };
  for (const Case& c : cases) {
    TcxSSWorkbook book;
    book.SetCellText(0, 0, 0, W(c.Formula));
    std::vector<Byte> tokens;
    // The function given here turns a page into its number in the file, and 0 will do as the cases
    // name no page but the first. ASSERT, because the lines below skip two bytes that a failed
    // call might not have written.
    ASSERT_TRUE(EncodeFormula(*book.Page(0).Cell(0, 0)->Formula, [](Integer) { return 0; }, tokens)) << c.Formula;
    EXPECT_EQ(Hex(std::vector<Byte>(tokens.begin() + 2, tokens.end())), c.Tokens) << c.Formula;
    // The leading length counts the tokens without its own two bytes: =1+2 has 7 bytes of tokens
    // in a vector of 9.
    EXPECT_EQ(tokens[0] | (tokens[1] << 8), static_cast<Integer>(tokens.size() - 2));
  }
}

}  // namespace
