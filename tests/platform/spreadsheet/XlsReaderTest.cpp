/*
 * Checks loading of .xls files from three sources: stored fixtures, a file made by ssconvert, and
 * streams put together here record by record. For the last, Stream lays out globals and one page,
 * InCompoundFile wraps the result, and LoadBytes reads it into a workbook; damaged variants are
 * made by altering bytes before or after the wrapping. Results are compared as short texts, with
 * "n:", "t:" and "b:" marking numbers, texts and booleans. Failing loads must report message and
 * offset and leave the target workbook as it was.
 */
#include <gtest/gtest.h>

#include "XlsTestSupport.h"
#include "platform/spreadsheet/cxSSXlsTokens.h"

using namespace cxSSXls;

namespace {

// Gives "none" when the page has no such cell. The reference must be valid, since the result of
// parsing it is not looked at. The text lists font, size, B or I, font colour, fill, alignment,
// and number format with its decimals.
std::string StyleAt(const TcxSSWorkbook& book, Integer page, const std::string& a1) {
  TcxSSCellRef ref;
  cxSSParseCellRef(W(a1), ref);
  const TcxSSCell* cell = book.Page(page).Cell(ref.Row, ref.Col);
  return cell == nullptr ? "none" : StyleText(book.Style(cell->Style));
}

TEST(XlsReader, LoadsAFileAnotherProgramWrote) {
  TcxSSWorkbook book;
  LoadBytes(FileBytes(FixturePath("xlwt-styled.xls")), book);
  ASSERT_EQ(book.PageCount(), 3);
  EXPECT_EQ(U(book.Page(0).Caption()), "Numbers");
  EXPECT_EQ(U(book.Page(1).Caption()), "Second");
  EXPECT_EQ(U(book.Page(2).Caption()), "Third page");
  // Covers integers, hundredths and values that need a full double; 536870911 is 2^29-1, the
  // largest integer the short RK form can hold.
  const char* numbers[] = {"n:1", "n:-7", "n:536870911", "n:0.5", "n:1.25", "n:0.01", "n:123.45", "n:-3.75",
                           "n:1E-300", "n:3.14159265358979", "n:1E20"};
  for (Integer i = 0; i < 11; ++i) EXPECT_EQ(Value(book, "A" + std::to_string(i + 1)), numbers[i]) << i;
  EXPECT_EQ(Value(book, "C1"), "n:10");
  EXPECT_EQ(Value(book, "F1"), "n:40");
  EXPECT_EQ(Value(book, "A13"), "t:Grüße, ここ");
  EXPECT_EQ(Value(book, "A14"), "b:TRUE");
  EXPECT_EQ(Value(book, "B14"), "b:FALSE");
  // Formulas with the results the file holds, and their texts.
  struct F {
    const char* Cell;
    const char* Text;
    const char* Value;
  } formulas[] = {
      {"A15", "=SUM(A1:A3)", "n:536870905"},
      {"A16", "=SUMIF(C1:F1,\">15\")", "n:90"},
      {"A17", "=IF(A1>0,3,4)", "n:3"},
      {"A18", "=ROUND(A5*2,1)+ABS(A2)", "n:9.5"},
      {"A20", "=Second!B2*2", "n:42"},
  };
  // Text and value are checked apart, since the text is rebuilt from tokens and the value is
  // stored beside them. By hand: 1-7+536870911 is 536870905, and 1.25*2+7 is 9.5.
  for (const F& f : formulas) {
    EXPECT_EQ(Text(book, f.Cell), f.Text);
    EXPECT_EQ(Value(book, f.Cell), f.Value);
  }
  // A function the model does not know keeps its tokens and its result.
  const TcxSSCell* fact = book.Page(0).Cell(18, 0);
  // Row 18 and column 0 count from 0, so this is A19.
  ASSERT_NE(fact, nullptr);
  EXPECT_FALSE(fact->Formula->StoredTokens().empty());
  EXPECT_EQ(Value(book, "A19"), "n:120");
  // Dates: 2024-03-01 and 1900-01-10 (serial 10, one day less than the day number).
  EXPECT_EQ(Value(book, "A21"), "n:45352");
  EXPECT_EQ(Value(book, "A22"), "n:11");
  EXPECT_EQ(book.Style(book.Page(0).Cell(20, 0)->Style).NumberFormat, TcxSSNumberFormat::Date);
  // Styles, palette, sizes and merged ranges of the second page.
  EXPECT_EQ(StyleAt(book, 1, "A1"), "Arial 10 B fc2 fill-1 al2 nf0.2");
  EXPECT_EQ(StyleAt(book, 1, "B1"), "Courier New 14 I fc-1 fill10 al3 nf0.2");
  EXPECT_EQ(book.PaletteColor(10), 0x123456u);
  EXPECT_EQ(StyleAt(book, 1, "A3"), "Arial 10 fc-1 fill-1 al0 nf2.2");
  EXPECT_EQ(StyleAt(book, 1, "B3"), "Arial 10 fc-1 fill-1 al0 nf1.3");
  EXPECT_EQ(book.Page(1).ColumnWidth(0), 140);
  EXPECT_EQ(book.Page(1).ColumnWidth(3), 35);
  // The columns and rows between the sized ones must keep the default, so a size does not spread
  // to its neighbours.
  EXPECT_EQ(book.Page(1).ColumnWidth(1), cxSSDefaultColumnWidth);
  EXPECT_EQ(book.Page(1).RowHeight(4), 40);
  EXPECT_EQ(book.Page(1).RowHeight(3), cxSSDefaultRowHeight);
  ASSERT_EQ(book.Page(1).Merges().size(), 1u);
  EXPECT_EQ(U(SelectionReference(book.Page(1).Merges()[0])), "B7:D8");
  EXPECT_EQ(Value(book, "A1", 2), "t:last");
}

TEST(XlsReader, SavingAnUnchangedFileKeepsEveryCellAndUnknownTokens) {
  const std::vector<Byte> original = FileBytes(FixturePath("xlwt-styled.xls"));
  TcxSSWorkbook book;
  LoadBytes(original, book);
  const std::vector<Byte> saved = SaveBytes(book);
  TcxSSWorkbook again;
  LoadBytes(saved, again);
  // Compares two loaded workbooks rather than bytes, as the writer may lay the file out
  // differently from the program that made it.
  EXPECT_EQ(FileDump(again), FileDump(book));
  // The FACT formula's record holds the tokens of the original byte for byte.
  auto tokensOf = [](const std::vector<Byte>& stream, Integer row) {
    // A FORMULA record starts with its row, low byte first. Twenty bytes of position, style,
    // result and flags come before the token list, so the part returned is the list's 16-bit
    // length and the tokens. The column and page are not checked: the first formula found in that
    // row is taken.
    for (const auto& [id, data] : Records(stream))
      if (id == rFORMULA && (data[0] | (data[1] << 8)) == row) return std::vector<Byte>(data.begin() + 20, data.end());
    return std::vector<Byte>();
  };
  const std::vector<Byte> before = tokensOf(WorkbookStreamOf(original), 18);
  // Without this, a formula missing from both streams would compare as equal.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(Hex(tokensOf(TcxSSXlsWriter(book).WorkbookStream(), 18)), Hex(before));
}

TEST(XlsReader, ReadsRecordsOtherWritersUse) {
  TcxSSWorkbook book;
  LoadBytes(FileBytes(FixturePath("raw-records.xls")), book);
  ASSERT_EQ(book.PageCount(), 1);
  EXPECT_EQ(U(book.Page(0).Caption()), "Raw");
  // RK numbers in their four forms, and MULRK.
  EXPECT_EQ(Value(book, "A1"), "n:1234");
  // An RK is an integer or a shortened double, either of them optionally divided by 100: the
  // integer -1234 with that division reads as -12.34.
  EXPECT_EQ(Value(book, "A2"), "n:-12.34");
  EXPECT_EQ(Value(book, "A3"), "n:2.5");
  EXPECT_EQ(Value(book, "A4"), "n:12.345");
  // A MULRK holds several neighbouring cells of one row in a single record.
  EXPECT_EQ(Value(book, "B5"), "n:7");
  EXPECT_EQ(Value(book, "C5"), "n:8");
  EXPECT_EQ(Value(book, "D5"), "n:9");
  // An 8-bit LABEL decoded by the file's code page (1252: 0x80 is the euro).
  EXPECT_EQ(Value(book, "A6"), "t:€uro");
  // Shared texts, one continued in a CONTINUE record with 16-bit characters.
  EXPECT_EQ(Value(book, "A7"), "t:first");
  // A text that runs on into a CONTINUE record begins there with a new width flag, so the width
  // may change in the middle of a text.
  EXPECT_EQ(Value(book, "B7"), "t:abcдея");
  // A formula's text result from its STRING record.
  EXPECT_EQ(Text(book, "A8"), "=\"ab\"&\"c\"");
  EXPECT_EQ(Value(book, "A8"), "t:abc");
}

TEST(XlsReader, LoadsAFileTheConverterWroteFromCsv) {
  TTestFolder folder("xls");
  // Columns are separated by tabs, so the comma in "gamma, delta" has to stay part of the text.
  WriteFileContent(folder / "in.txt", "name\tamount\nalpha\t1.5\nbeta\t42\ngamma, delta\t-3\n");
  int status = 0;
  RunCommand("ssconvert --import-type=Gnumeric_stf:stf_csvtab --export-type=Gnumeric_Excel:excel_biff8 '" + folder / "in.txt" + "' '" +
                 folder / "out.xls" + "' 2>/dev/null",
             status);
  ASSERT_EQ(status, 0) << "ssconvert failed";
  TcxSSWorkbook book;
  LoadBytes(FileBytes(folder / "out.xls"), book);
  EXPECT_EQ(Value(book, "A1"), "t:name");
  EXPECT_EQ(Value(book, "B2"), "n:1.5");
  EXPECT_EQ(Value(book, "B3"), "n:42");
  EXPECT_EQ(Value(book, "A4"), "t:gamma, delta");
  EXPECT_EQ(Value(book, "B4"), "n:-3");
}

// Records put together by hand, for the damaged files below.
struct TRawBook {
  // Globals begins with its BOF but has no BOUNDSHEET or EOF, which Stream adds; Sheet holds the
  // page's records from BOF on.
  std::vector<Byte> Globals, Sheet;
  // Writes a record as id and length, 16 bits each with the low byte first, then the data. The
  // data must fit a 16-bit length; nothing is split into CONTINUE records.
  static void Rec(std::vector<Byte>& to, Word id, const std::vector<Byte>& data) {
    to.push_back(id & 0xFF);
    to.push_back(id >> 8);
    to.push_back(data.size() & 0xFF);
    to.push_back(data.size() >> 8);
    to.insert(to.end(), data.begin(), data.end());
  }
  std::vector<Byte> Stream() const {
    std::vector<Byte> s = Globals;
    const std::size_t at = s.size();
    // BOUNDSHEET pointing past the globals' EOF, which comes next.
    std::vector<Byte> bs = {0, 0, 0, 0, 0, 0, 1, 0, 'S'};
    // The page starts after the BOUNDSHEET record, a 4-byte header with 9 bytes of data, and the
    // 4-byte EOF. With a lone BOF of 20 bytes in the globals that is 20+17 = 37.
    const std::size_t sheetAt = at + 4 + bs.size() + 4;
    // Two bytes of the offset are filled in, so the globals must stay below 64 KB.
    bs[0] = sheetAt & 0xFF;
    bs[1] = (sheetAt >> 8) & 0xFF;
    Rec(s, rBOUNDSHEET, bs);
    Rec(s, rEOF, {});
    s.insert(s.end(), Sheet.begin(), Sheet.end());
    return s;
  }
};
const std::vector<Byte> kBofGlobals = {0x00, 0x06, 0x05, 0x00, 0xBB, 0x0D, 0xCC, 0x07, 0, 0, 0, 0, 6, 0, 0, 0};
// Differs from the globals' BOF data in the third byte alone, 0x05 there and 0x10 here, which
// tells a page from the globals.
const std::vector<Byte> kBofSheet = {0x00, 0x06, 0x10, 0x00, 0xBB, 0x0D, 0xCC, 0x07, 0, 0, 0, 0, 6, 0, 0, 0};
// Data of a NUMBER record for column A: row, column, XF 15 and the value, 14 bytes together.
std::vector<Byte> Number(Integer row, Double v) {
  TBytesOut d;
  d.U16(row); d.U16(0); d.U16(15); d.F64(v);
  return d.Data;
}

// A stream with the given extra globals and page records.
std::vector<Byte> Stream(const std::vector<std::pair<Word, std::vector<Byte>>>& globals,
                         const std::vector<std::pair<Word, std::vector<Byte>>>& sheet, bool sheetEof = true) {
  // The page always starts with 5 in A1, and the given records follow it, so a test can tell what
  // was read before a fault. Extra globals go between the BOF and the BOUNDSHEET. Without sheetEof
  // the stream simply stops after the last record.
  TRawBook b;
  TRawBook::Rec(b.Globals, rBOF, kBofGlobals);
  for (const auto& [id, d] : globals) TRawBook::Rec(b.Globals, id, d);
  TRawBook::Rec(b.Sheet, rBOF, kBofSheet);
  TRawBook::Rec(b.Sheet, rNUMBER, Number(0, 5));
  for (const auto& [id, d] : sheet) TRawBook::Rec(b.Sheet, id, d);
  if (sheetEof) TRawBook::Rec(b.Sheet, rEOF, {});
  return b.Stream();
}

std::vector<Byte> InCompoundFile(const std::vector<Byte>& stream) {
  TMemoryStream s;
  TcxSSCompoundFile::Write(stream, s);
  // The bytes are copied out because the memory stream ends with this function.
  const Byte* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

TEST(XlsReader, HandMadeStreamLoads) {
  auto book = LoadBytes(InCompoundFile(Stream({}, {{rNUMBER, Number(1, 6)}})));
  EXPECT_EQ(Value(*book, "A1"), "n:5");
  EXPECT_EQ(Value(*book, "A2"), "n:6");
}

// A file in the 1904 form: its day numbers count from 1 January 1904.
TEST(XlsReader, HonoursThe1904Form) {
  TBytesOut styleXf, dateXf;
  styleXf.U16(0); styleXf.U16(0); styleXf.U16(0xFFF5); styleXf.U8(0x20); styleXf.U8(0); styleXf.U8(0); styleXf.U8(0);
  styleXf.U32(0); styleXf.U32(0); styleXf.U16(0x20C0);
  dateXf.U16(0); dateXf.U16(14); dateXf.U16(0x0001); dateXf.U8(0x20); dateXf.U8(0); dateXf.U8(0); dateXf.U8(0);
  dateXf.U32(0); dateXf.U32(0); dateXf.U16(0x20C0);
  for (const Integer mode : {0, 1}) {
    std::vector<std::pair<Word, std::vector<Byte>>> globals = {{rDATEMODE, {static_cast<Byte>(mode), 0}}};
    // The style entries fill the places before kFirstCellXF, so the date format that follows gets
    // index 15, the one Number uses.
    for (Integer i = 0; i < kFirstCellXF; ++i) globals.emplace_back(rXF, styleXf.Data);
    globals.emplace_back(rXF, dateXf.Data);
    auto book = LoadBytes(InCompoundFile(Stream(globals, {})));
    // The page's first cell holds serial 5 in XF 15, a date.
    EXPECT_EQ(Value(*book, "A1"), mode == 1 ? "n:1467" : "n:6");
    EXPECT_EQ(book->Style(0).NumberFormat, TcxSSNumberFormat::Date);
  }
}

// Each damaged file raises EcxSSReadError with its message and offset; the
// target workbook stays as it was.
TEST(XlsReader, DamagedFilesGiveAClearError) {
  const std::vector<Byte> good = Stream({}, {});
  std::vector<Byte> truncated = good;
  // The last record is an EOF without data, just 4 bytes, so 2 of them remain.
  truncated.resize(truncated.size() - 2);  // the last record's header cut
  std::vector<Byte> pastEnd = Stream({}, {{rNUMBER, Number(1, 6)}});
  // Takes off the 4-byte EOF and 6 bytes of the NUMBER before it, leaving 8 bytes where its header
  // promises 14.
  pastEnd.resize(pastEnd.size() - 4 - 6);   // the last NUMBER's data cut
  TBytesOut badSst;
  // Asks for shared text 3, while the table below holds one text, index 0.
  badSst.U16(0); badSst.U16(0); badSst.U16(15); badSst.U32(3);
  TBytesOut sst;
  sst.U32(1); sst.U32(1); sst.U16(1); sst.U8(0); sst.U8('x');
  TBytesOut cut;  // a formula whose token list says 9 bytes but has 3
  cut.U16(1); cut.U16(0); cut.U16(15); cut.F64(1); cut.U16(0); cut.U32(0); cut.U16(9); cut.U8(0x1E); cut.U16(1);
  TBytesOut shortToken;  // tNum with 2 of its 8 bytes
  shortToken.U16(1); shortToken.U16(0); shortToken.U16(15); shortToken.F64(1); shortToken.U16(0); shortToken.U32(0);
  // The list length of 3 is right this time, so the fault shows up in decoding the token and not
  // in measuring the list.
  shortToken.U16(3); shortToken.U8(0x1F); shortToken.U16(0);
  TBytesOut noOperand;  // "+" with one operand
  noOperand.U16(1); noOperand.U16(0); noOperand.U16(15); noOperand.F64(1); noOperand.U16(0); noOperand.U32(0);
  // Four bytes: an integer token of 3 bytes and the operator, which finds one value on the stack
  // where it takes two.
  noOperand.U16(4); noOperand.U8(0x1E); noOperand.U16(1); noOperand.U8(0x03);
  std::vector<Byte> notCompound(2000, 0x41);
  std::vector<Byte> noWorkbook;
  {
    // A compound file whose stream has another name: write one, rename it.
    noWorkbook = InCompoundFile(good);
    const std::u16string name = u"Workbook";
    // The name is 8 characters of 16 bits, 16 bytes. Changing its first byte gives "Xorkbook", of
    // the same length, so nothing else in the file has to move.
    for (std::size_t i = 0; i + 16 <= noWorkbook.size(); ++i)
      if (std::memcmp(noWorkbook.data() + i, name.data(), 16) == 0) noWorkbook[i] = 'X';
  }
  std::vector<Byte> sameCaptions;
  {
    // Two pages whose captions differ only in case: "Ab" and "Cd" renamed "aB".
    TcxSSWorkbook two;
    two.AddPage();
    two.SetPageCaption(0, u"Ab");
    two.SetPageCaption(1, u"Cd");
    sameCaptions = TcxSSXlsWriter(two).WorkbookStream();
    const std::u16string from = u"Cd", to = u"aB";
    // Works on the raw stream before wrapping. Both names take 4 bytes, so record lengths and
    // offsets stay valid; the match relies on the writer storing captions in 16-bit characters.
    for (std::size_t i = 0; i + 4 <= sameCaptions.size(); ++i)
      if (std::memcmp(sameCaptions.data() + i, from.data(), 4) == 0) std::memcpy(sameCaptions.data() + i, to.data(), 4);
    sameCaptions = InCompoundFile(sameCaptions);
  }
  struct Case {
    const char* Name;
    std::vector<Byte> File;
    // A part of the expected error text, not the whole of it.
    const char* Message;
  } cases[] = {
      {"two pages with one caption", sameCaptions, "same caption"},
      {"no compound file", notCompound, "no compound file"},
      {"missing Workbook stream", noWorkbook, "no stream \"Workbook\""},
      {"0-byte stream", InCompoundFile({}), "is empty"},
      {"truncated record", InCompoundFile(truncated), "cut short"},
      {"length past the end", InCompoundFile(pastEnd), "past the end"},
      {"out-of-place CONTINUE", InCompoundFile(Stream({}, {{rCONTINUE, {1, 2}}})), "CONTINUE"},
      {"SST index out of range", InCompoundFile(Stream({{rSST, sst.Data}}, {{rLABELSST, badSst.Data}})),
       "shared text that does not exist"},
      {"token list cut short", InCompoundFile(Stream({}, {{rFORMULA, cut.Data}})), "cut short"},
      {"token cut short", InCompoundFile(Stream({}, {{rFORMULA, shortToken.Data}})), "cut short"},
      {"operator without operands", InCompoundFile(Stream({}, {{rFORMULA, noOperand.Data}})), "operands"},
      {"no EOF", InCompoundFile(Stream({}, {}, false)), "ends before"},
      {"encrypted", InCompoundFile(Stream({{rFILEPASS, {0, 0}}}, {})), "encrypted"},
      {"not BIFF8", InCompoundFile(std::vector<Byte>{0x09, 0x08, 4, 0, 0x00, 0x05, 0x05, 0x00}), "version"},
  };
  for (const Case& c : cases) {
    TcxSSWorkbook target;
    // Gives the target content of its own, so a load that clears or partly fills it before failing
    // shows in the dump compared at the end.
    Set(target, "A1", "keep me");
    const std::string before = FileDump(target);
    try {
      LoadBytes(c.File, target);
      // Notes the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EcxSSReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("at offset"), std::string::npos) << c.Name;
      EXPECT_GE(e.Offset, 0);
    }
    EXPECT_EQ(FileDump(target), before) << c.Name;
  }
}

TEST(XlsReader, FaultHandsOverWhatWasReadAndSuccessReplacesTheTarget) {
  TBytesOut badSst;
  // A shared text in A3 although the file has no table of them; A1 and A2 come before it and can
  // be read.
  badSst.U16(2); badSst.U16(0); badSst.U16(15); badSst.U32(9);
  const std::vector<Byte> file = InCompoundFile(Stream({}, {{rNUMBER, Number(1, 6)}, {rLABELSST, badSst.Data}}));
  TcxSSWorkbook target;
  Set(target, "A1", "old");
  try {
    LoadBytes(file, target);
    FAIL() << "no error";
  } catch (const EcxSSReadError& e) {
    // The error carries a workbook with what was read up to the fault, while the target itself
    // keeps its old content.
    ASSERT_NE(e.Partial, nullptr);
    EXPECT_EQ(Value(*e.Partial, "A1"), "n:5");
    EXPECT_EQ(Value(*e.Partial, "A2"), "n:6");
    EXPECT_EQ(U(e.Partial->Page(0).Caption()), "S");
    // The offset is that of the faulty record.
    const std::vector<Byte> stream = Stream({}, {{rNUMBER, Number(1, 6)}, {rLABELSST, badSst.Data}});
    ASSERT_LT(static_cast<std::size_t>(e.Offset) + 2, stream.size());
    EXPECT_EQ(stream[e.Offset] | (stream[e.Offset + 1] << 8), rLABELSST);
  }
  EXPECT_EQ(Value(target, "A1"), "t:old");
  Integer changes = 0;
  // Attached after the failed load, so it counts the successful one alone.
  target.OnChange = [&] { ++changes; };
  LoadBytes(InCompoundFile(Stream({}, {})), target);
  EXPECT_EQ(Value(target, "A1"), "n:5");
  // Setting "old" was an edit of the previous content; loading must leave no step that would undo
  // into it.
  EXPECT_FALSE(target.History().CanUndo());
  // The whole load gives one notification, not one per cell.
  EXPECT_EQ(changes, 1);
  // The loaded workbook edits and calculates as any other.
  Set(target, "B1", "=A1*2");
  EXPECT_EQ(Value(target, "B1"), "n:10");
}

}  // namespace
