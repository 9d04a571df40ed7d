// The reader of delimited files against Python's csv module, and the rules
// of its own that the module does not share.
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "tests/support/TestFolder.h"
#include "platform/rtl/CodePages.h"
#include "tools/import/CSVPreviewSink.h"
#include "tools/import/DelimitedTextReader.h"

namespace {

// Runs delimited text through the reader and compares the rows a sink receives, header first, with
// expected ones. Expectations come from Python's csv module, which writes these tables and reads
// them back, and from literal byte strings for rules such as padding and dropped CRs. Generated
// inputs then reach the column and field limits and the block boundaries. The last test uses the
// preview sink, which cuts cells and measures columns.
const TCsvRows Awkward = {
    {u"Subject", u"Notes", u"Owner"},
    {u"plain", u"with, comma", u"with \"quotes\""},
    {u"\"", u"\"\"", u""},
    {u"line\nbreak", u"cr\r\nlf", u"lone\rcr"},
    {u"tab\there", u" spaced ", u"ends with quote\""},
    {u"Caf\u00e9 \u20ac", u"\u00fcber", u"\U0001F600"},
};

// Python's writer leaves a lone CR unquoted when its line end is LF, and its
// reader then ends the line there, where this reader drops the CR.
const TCsvRows AwkwardForLf = {
    {u"Subject", u"Notes", u"Owner"},
    {u"plain", u"with, comma", u"with \"quotes\""},
    {u"\"", u"\"\"", u""},
    {u"line\nbreak", u"cr\r\nlf", u"two\n\nbreaks"},
    {u"tab\there", u" spaced ", u"ends with quote\""},
    {u"Caf\u00e9 \u20ac", u"\u00fcber", u"\U0001F600"},
};

// Every character here exists in windows-1252, so the cp1252 case can write it, which the emoji in
// the other tables would prevent. The byte E9 followed by a plain e is invalid UTF-8, so the
// reader can tell the encoding without a mark.
const TCsvRows Latin = {
    {u"Name", u"Town"},
    {u"Ren\u00e9e", u"K\u00f6ln"},
    {u"\u20ac sign", u"quote \" in it"},
};

}  // namespace

TEST(DelimitedTextReader, ReadsWhatPythonsCsvModuleWritesAsItsReaderDoes) {
  const struct {
    const char* Name;
    TPythonCsv Options;
    const TCsvRows& Rows;
    WideString Delimiter;
    // UTF-8 is expected as teUtf8 with or without its mark. Python's utf-16 codec writes the
    // machine's own byte order, so teUtf16LE holds on little-endian machines.
    TTextEncoding Encoding;
  } cases[] = {
      {"QUOTE_MINIMAL, CR LF", {"minimal", "excel", "crlf", "utf-8"}, Awkward, u",", teUtf8},
      {"QUOTE_MINIMAL, LF", {"minimal", "excel", "lf", "utf-8"}, AwkwardForLf, u",", teUtf8},
      {"QUOTE_ALL, CR LF", {"all", "excel", "crlf", "utf-8"}, Awkward, u",", teUtf8},
      {"QUOTE_ALL, LF", {"all", "excel", "lf", "utf-8"}, AwkwardForLf, u",", teUtf8},
      {"excel-tab", {"minimal", "excel-tab", "crlf", "utf-8"}, Awkward, u"\t", teUtf8},
      {"UTF-8 with its mark", {"minimal", "excel", "crlf", "utf-8-sig"}, Awkward, u",", teUtf8},
      {"UTF-16 with its mark", {"minimal", "excel", "crlf", "utf-16"}, Awkward, u",", teUtf16LE},
      {"UTF-16 with its mark, LF", {"all", "excel", "lf", "utf-16"}, Latin, u",", teUtf16LE},
      {"windows-1252", {"minimal", "excel", "crlf", "cp1252"}, Latin, u",", teWindows1252},
  };
  TTestFolder folder("csvread");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = folder / "rows.csv";
    const TCsvRows python = WriteByPython(file, c.Rows, c.Options);
    EXPECT_EQ(python, c.Rows);
    TRecordingSink sink;
    TDelimitedTextReader reader(c.Delimiter);
    reader.ReadFile(file, sink);
    EXPECT_EQ(sink.Rows, python);
    EXPECT_EQ(reader.Encoding(), c.Encoding);
  }
}

TEST(DelimitedTextReader, ReadsBigEndianUtf16) {
  // The length of 16 is needed because the literal holds zero bytes and would otherwise end at the
  // first. High bytes come first, so 20 AC is U+20AC.
  const std::string bytes = std::string("\xFE\xFF\0a\0,\0b\0\n\0\xE9\0,\x20\xAC", 16);
  EXPECT_EQ(ReadRows(bytes), (TCsvRows{{u"a", u"b"}, {u"\u00e9", u"\u20ac"}}));
}

// In ab"c,d"e,f the quote after ab opens a quoted part, its comma is text, and the part closes
// before e, giving abc,de and f. In four quotes the outer two enclose and the inner two stand for
// one.
TEST(DelimitedTextReader, FollowsItsRulesOfQuotesLinesAndColumns) {
  const struct {
    const char* Name;
    AnsiString Bytes;
    WideString Delimiter;
    TCsvRows Expected;
  } cases[] = {
      {"four quotes are one quote, two an empty field", "h1,h2\n\"\"\"\",\"\"\n", u",", {{u"h1", u"h2"}, {u"\"", u""}}},
      {"doubled quotes before the closing one", "h\n\"say \"\"hi\"\"\"\n", u",", {{u"h"}, {u"say \"hi\""}}},
      {"a quote inside a field opens a quoted part", "h1,h2\nab\"c,d\"e,f\n", u",", {{u"h1", u"h2"}, {u"abc,de", u"f"}}},
      {"CR outside quotes is dropped", "h1,h2\r\na\r,b\r\r\n", u",", {{u"h1", u"h2"}, {u"a", u"b"}}},
      {"CR and LF inside quotes stay", "h\n\"a\r\nb\"\n", u",", {{u"h"}, {u"a\r\nb"}}},
      {"an empty delimiter makes one field a line", "a,b\nc,d\n", u"", {{u"a,b"}, {u"c,d"}}},
      {"a last line without LF", "h1,h2\na,b", u",", {{u"h1", u"h2"}, {u"a", u"b"}}},
      {"a file of one line has no rows", "h1,h2\r\n", u",", {{u"h1", u"h2"}}},
      {"missing cells are empty", "h1,h2,h3\na\n", u",", {{u"h1", u"h2", u"h3"}, {u"a", u"", u""}}},
      {"fields beyond the header are dropped", "h1,h2\na,b,c,d\ne,f\n", u",",
       {{u"h1", u"h2"}, {u"a", u"b"}, {u"e", u"f"}}},
      {"an empty line is a row of empty cells", "h1,h2\n\na,b\n", u",", {{u"h1", u"h2"}, {u"", u""}, {u"a", u"b"}}},
      {"semicolons", "h1;h2\n\"a;b\";c\n", u";", {{u"h1", u"h2"}, {u"a;b", u"c"}}},
      {"invalid UTF-8 reads as windows-1252", "h\n\x80 caf\xE9\n", u",", {{u"h"}, {u"\u20ac caf\u00e9"}}},
      {"an empty file", "", u",", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadRows(c.Bytes, c.Delimiter), c.Expected) << c.Name;
}

// Each line's own fields, for the rich-text table: no header, no padding.
TEST(DelimitedTextReader, ReadsEachLineWithItsOwnFieldsWhenAsked) {
  // An empty line yields no field, a quoted empty field yields one, and a lone comma two. A line
  // of only CR LF counts as empty because the CR is dropped.
  const struct {
    const char* Name;
    AnsiString Bytes;
    TCsvRows Expected;
  } cases[] = {
      {"wider and narrower lines keep their counts", "a,b,c\nd\ne,f,g,h\n", {{u"a", u"b", u"c"}, {u"d"}, {u"e", u"f", u"g", u"h"}}},
      {"an empty line has no fields, a trailing LF adds none", "a\n\r\n\nb\n", {{u"a"}, {}, {}, {u"b"}}},
      {"a quoted empty field is a field", "\"\"\n,\n", {{u""}, {u"", u""}}},
      {"quoting keeps commas and line breaks", "\"x,y\",\"1\n2\"\nz", {{u"x,y", u"1\n2"}, {u"z"}}},
      {"a last comma gives an empty last field", "a,b,\n", {{u"a", u"b", u""}}},
  };
  for (const auto& c : cases) {
    TRecordingSink sink;
    TDelimitedTextReader reader(u",", drOwnFields);
    reader.ReadBytes(c.Bytes, sink);
    EXPECT_EQ(sink.Rows, c.Expected) << c.Name;
  }
  // At most the reader's column limit of one line.
  AnsiString wide;
  // A comma follows every field, so the line holds 251 fields, the last one empty. Those past the
  // limit are dropped, and the next line must still start a fresh row.
  for (int i = 0; i < 250; ++i) wide += "f" + std::to_string(i) + ",";
  TRecordingSink sink;
  TDelimitedTextReader reader(u",", drOwnFields);
  reader.ReadBytes(wide + "\nlast\n", sink);
  ASSERT_EQ(sink.Rows.size(), 2u);
  EXPECT_EQ(sink.Rows[0].size(), static_cast<std::size_t>(TDelimitedTextReader::MaxColumns));
  EXPECT_EQ(sink.Rows[0][199], u"f199");
  EXPECT_EQ(sink.Rows[1], TCsvRow{u"last"});
}

TEST(DelimitedTextReader, KeepsTheFirstTwoHundredHeaderFields) {
  AnsiString header, row;
  for (int i = 0; i < 230; ++i) {
    header += (i ? "," : "") + std::string("c") + std::to_string(i);
    row += (i ? "," : "") + std::to_string(i);
  }
  TRecordingSink sink;
  TDelimitedTextReader(u",").ReadBytes(header + "\n" + row + "\n", sink);
  ASSERT_EQ(sink.Rows.size(), 2u);
  // The sink is told the full count of 230 though only 200 fields are kept, so it can tell that
  // columns were cut.
  EXPECT_EQ(sink.HeaderTotal, 230);
  EXPECT_EQ(sink.Rows[0].size(), 200u);
  EXPECT_EQ(sink.Rows[0].back(), u"c199");
  EXPECT_EQ(sink.Rows[1].size(), 200u);
  EXPECT_EQ(sink.Rows[1].back(), u"199");
}

TEST(DelimitedTextReader, StopsAtAFieldOverSixteenMebibytesNamingItsLine) {
  // The quote opened in line 3 is never closed.
  AnsiString bytes = "h\nfirst\n\"open";
  // The field already holds the four letters of open, so this takes it four units over the limit.
  bytes.append(TDelimitedTextReader::MaxFieldUnits, 'x');
  TRecordingSink sink;
  try {
    TDelimitedTextReader(u",").ReadBytes(bytes, sink);
    ADD_FAILURE() << "no error";
  } catch (const EDelimitedTextError& e) {
    EXPECT_NE(e.Message().find("line 3"), AnsiString::npos) << e.Message();
  }
  // The header and the first row reached the sink before the error and stay there.
  EXPECT_EQ(sink.Rows.size(), 2u);
}

TEST(DelimitedTextReader, DecodesCharactersThatBlocksCut) {
  // Each euro sign's three bytes straddle a block boundary somewhere.
  AnsiString bytes = "h\n";
  WideString expected;
  // The two header bytes shift the characters against the blocks. With blocks of 32025 bytes, as
  // the progress test expects, the first holds 32023 bytes of euro signs: 10674 whole ones and one
  // byte, which the decoder must carry over. Without the header, 32025 divides by three and no
  // character would be cut.
  while (bytes.size() < 3 * TDelimitedTextReader::BlockSize) {
    bytes += "\xE2\x82\xAC";
    expected += u"\u20ac";
  }
  const TCsvRows rows = ReadRows(bytes + "\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], expected);
}

TEST(DelimitedTextReader, ReportsProgressPerBlock) {
  TTestFolder folder("csvprogress");
  const std::string file = folder / "big.csv";
  std::string bytes = "h\n";
  while (bytes.size() < 100000) bytes += "0123456789\n";
  WriteFile(file, bytes);
  std::vector<Int64> positions;
  TRecordingSink sink;
  TDelimitedTextReader reader(u",");
  reader.OnProgress = [&](Int64 Position, Int64 Size) {
    EXPECT_EQ(Size, static_cast<Int64>(bytes.size()));
    positions.push_back(Position);
  };
  reader.ReadFile(file, sink);
  // The file has 2 + 9091 * 11 = 100003 bytes: three full blocks end at 96075, and the last call
  // reports the whole size after the remaining 3928.
  EXPECT_EQ(positions, (std::vector<Int64>{32025, 64050, 96075, static_cast<Int64>(bytes.size())}));
}

// Widths come to 6 pixels a character, without the blanks at the ends. Only measuring trims: the
// header text keeps its blanks, and it is held apart from the rows, hence a single row.
TEST(CSVPreviewSink, CutsCellsForThePreviewAndSizesColumnsFromTrimmedTexts) {
  const AnsiString longCell(300, 'w');
  const AnsiString note(100, 'n');
  TCSVPreviewSink preview;
  TDelimitedTextReader(u",").ReadBytes("Subject,  Notes  ,x\n" + longCell + ",  abc  ," + note + "\n", preview);
  ASSERT_EQ(preview.Rows().size(), 1u);
  EXPECT_EQ(preview.Rows()[0][0].size(), 255u);
  EXPECT_EQ(preview.HeaderTexts()[1], u"  Notes  ");
  // "Subject" is 7 characters, the 300-character cell too wide to count.
  EXPECT_EQ(preview.ColumnWidth(0), 42);
  // "Notes" trimmed: 30 pixels, more than "abc".
  EXPECT_EQ(preview.ColumnWidth(1), 30);
  // A single character is narrower than the least width; 100 characters
  // would be 600 pixels and do not count.
  EXPECT_EQ(preview.ColumnWidth(2), 25);
}
