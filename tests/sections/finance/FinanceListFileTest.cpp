// The data-folder lists of the finance editors: their encodings, the
// tax-rate lines and the defaults of missing files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "sections/finance/FinanceListFile.h"
#include "sections/finance/TaxRates.h"
#include "tests/support/TestFolder.h"

namespace {

using Lines = std::vector<WideString>;

// What python3 reads from a file with open(..., encoding="utf-16"),
// written back as UTF-8 with every line's end shown as "<CRLF>" (newline=""
// keeps the line ends as they are). Empty when python3 is not there.
std::string ReadByPython(const std::string& File, bool& Ran) {
  // The script sits between single quotes for the shell and uses only double quotes itself, so
  // File must hold no single quote. Python's error text goes to /dev/null, and a failure shows in
  // the exit status alone.
  const std::string command =
      "python3 -c 'import sys; t = open(sys.argv[1], encoding=\"utf-16\", newline=\"\").read(); "
      "sys.stdout.buffer.write(t.replace(\"\\r\\n\", \"<CRLF>\").encode(\"utf-8\"))' '" +
      File + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  Ran = false;
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // A shell that finds no python3 exits with 127, and text that python cannot decode makes it exit
  // with 1. Both leave Ran false, so a false Ran does not by itself tell a missing interpreter
  // from a bad file.
  Ran = pclose(pipe) == 0;
  return out;
}

}  // namespace

TEST(FinanceListFile, WritesUtf16LittleEndianWithItsMarkAndCrLfAfterEveryLine) {
  TTestFolder folder("finlist");
  // The last line begins with a character beyond U+FFFF, which takes two UTF-16 units, so it
  // counts 5. The four lines hold 14, 13, 0 and 5 units, with 2 more each for CR LF: 40 units, or
  // 82 bytes with the mark.
  const Lines lines = {u"Standard=17.5%", u"Erm\u00e4\u00dfigt \u20ac=7%", u"", u"\U0001F4B0=1%"};
  TFinanceListFile::Write(folder / "Tax Rates.txt", lines);
  const std::string bytes = FileContent(folder / "Tax Rates.txt");
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
  // The length is given because the text holds zero bytes. Without it the string would end at the
  // first one, after "S".
  EXPECT_EQ(bytes.substr(2, 4), std::string("S\0t\0", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));
  EXPECT_EQ(bytes, TFinanceListFile::Encode(lines));
  // Every line, the empty one too, ends in CR LF.
  EXPECT_EQ(bytes.size(), 2 + 2 * (14 + 2 + 13 + 2 + 0 + 2 + 5 + 2));
  bool ran = false;
  const std::string read = ReadByPython(folder / "Tax Rates.txt", ran);
  // The byte checks above have already run at this point, so a machine without python3 loses only
  // the second opinion.
  if (!ran) GTEST_SKIP() << "no python3 to read the file";
  EXPECT_EQ(read, "Standard=17.5%<CRLF>Erm\u00e4\u00dfigt \u20ac=7%<CRLF><CRLF>\U0001F4B0=1%<CRLF>");
}

TEST(FinanceListFile, ReadsEachByteOrderMarkAndTextWithoutOne) {
  // The mark and the first letter are separate literals, since "\xFEA" would be read as one long
  // hex escape. In the Windows-1252 case E9 followed by CR is not valid UTF-8, so the bytes must
  // be taken as single-byte text, where 80 is the euro sign. A line end that closes the text adds
  // no empty line, while one between two others does.
  const struct {
    const char* Name;
    std::string Bytes;
    Lines Expected;
  } cases[] = {
      {"UTF-16 LE", std::string("\xFF\xFE" "A\0=\0\xE4\0\r\0\n\0" "B\0\r\0\n\0", 16), {u"A=\u00e4", u"B"}},
      {"UTF-16 BE", std::string("\xFE\xFF" "\0A\0=\x20\xAC\0\n" "\0B", 12), {u"A=\u20ac", u"B"}},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "A=\xE2\x82\xAC\r\nB\r\n", {u"A=\u20ac", u"B"}},
      {"UTF-8 without a mark", "Caf\xC3\xA9\nB", {u"Caf\u00e9", u"B"}},
      {"Windows-1252", "Caf\xE9\r\n\x80 Euro\r", {u"Caf\u00e9", u"\u20ac Euro"}},
      {"line ends of every kind", "a\rb\nc\r\n\r\nd", {u"a", u"b", u"c", u"", u"d"}},
      {"empty", "", {}},
  };
  TTestFolder folder("finlist");
  for (const auto& c : cases) {
    EXPECT_EQ(TFinanceListFile::Decode(c.Bytes), c.Expected) << c.Name;
    WriteFileContent(folder / "list.txt", c.Bytes);
    // The list starts with an entry so that a Read that appends, or that leaves the list alone for
    // the empty file, fails the comparison.
    Lines read = {u"left"};
    ASSERT_TRUE(TFinanceListFile::Read(folder / "list.txt", read)) << c.Name;
    EXPECT_EQ(read, c.Expected) << c.Name;
  }
  Lines untouched = {u"left"};
  EXPECT_FALSE(TFinanceListFile::Read(folder / "missing.txt", untouched));
  EXPECT_EQ(untouched, Lines{u"left"});
}

TEST(FinanceListFile, AFailedWriteLeavesTheOldFile) {
  TTestFolder folder("finlist");
  TFinanceListFile::Write(folder / "BankNames.txt", {u"Bank=1"});
  // The subfolder "missing" does not exist, so the file cannot be created there.
  EXPECT_THROW(TFinanceListFile::Write(folder / "missing/BankNames.txt", {u"Bank=2"}), EFCreateError);
  Lines read;
  ASSERT_TRUE(TFinanceListFile::Read(folder / "BankNames.txt", read));
  EXPECT_EQ(read, Lines{u"Bank=1"});
  // The exact listing also fails when the write left a temporary file or a new subfolder behind.
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"BankNames.txt"});
}

TEST(FinanceListFile, MissingListsGiveTheirDefaultsInOrder) {
  TTestFolder folder("finlist");
  const AnsiString data = folder.Path();
  EXPECT_EQ(LoadTaxRateLines(data), (Lines{u"Standard=17.50%", u"Reduced=5.00%", u"Zero=0.00%"}));
  EXPECT_EQ(LoadDespatchMethods(data), (Lines{u"Standard Post", u"Post Air Mail", u"Courier", u"Registered Post",
                                              u"Delivered By Hand", u"By Email", u"By Collection"}));
  EXPECT_EQ(LoadPaymentMethods(data),
            (Lines{u"Cash", u"Cheque", u"Credit Card", u"Debit Card", u"Payment Processor", u"Other"}));
  // Nothing was written for them.
  EXPECT_TRUE(FolderNames(folder).empty());
  // A file that exists wins, even an empty one.
  WriteFileContent(folder / "Despatch Methods.txt", "\xFF\xFE" + std::string("D\0r\0o\0n\0e\0", 10));
  WriteFileContent(folder / "Payment Methods.txt", "");
  EXPECT_EQ(LoadDespatchMethods(data), Lines{u"Drone"});
  EXPECT_EQ(LoadPaymentMethods(data), Lines{});
}

TEST(TaxRates, LinesAreReadWithTheirWholeRateRoundedToAThousandth) {
  // The decimal separator comes from this global, so "17.50" is a number only while the separator
  // is a point.
  FormatSettings = DefaultFormatSettings();
  // Rates are whole thousandths of a percent: 17.50% is 17500, and 1.23456% is 1234.56
  // thousandths, rounded to 1235. Percent signs drop out of the name and the value alike. A value
  // that is no number, or too large for the range, gives 0 while the line still counts as read.
  // Only a line without "=" is refused.
  const struct {
    const char16_t* Line;
    bool Read;
    const char16_t* Name;
    Integer Rate;
  } cases[] = {
      {u"Standard=17.50%", true, u"Standard", 17500},
      {u"Reduced=5.00%", true, u"Reduced", 5000},
      {u"Zero=0.00%", true, u"Zero", 0},
      {u"Big=100.25%", true, u"Big", 100250},  // read in full, not cut to "100.2"
      {u"Fine=12.345%", true, u"Fine", 12345},
      {u"Odd=0.7%", true, u"Odd", 700},  // not one thousandth lower
      {u"Round=1.23456%", true, u"Round", 1235},
      {u"50%=off=2%", true, u"50", 0},  // the name ends at the first "="; "off=2" is no number
      {u"Per%cent=%12%", true, u"Percent", 12000},
      {u"Blank= 3.5 %", true, u"Blank", 3500},
      {u"Word=abc", true, u"Word", 0},
      {u"Huge=1E300", true, u"Huge", 0},
      {u"Nothing=", true, u"Nothing", 0},
      {u"=4%", true, u"", 4000},
      {u"No equals sign 5%", false, u"", 0},
      {u"", false, u"", 0},
  };
  for (const auto& c : cases) {
    TTaxRate rate;
    ASSERT_EQ(ReadTaxRateLine(c.Line, rate), c.Read) << UTF8Encode(c.Line);
    if (!c.Read) continue;
    EXPECT_EQ(rate.Name, WideString(c.Name)) << UTF8Encode(c.Line);
    EXPECT_EQ(rate.Rate, c.Rate) << UTF8Encode(c.Line);
  }
  TTaxRate standard;
  ASSERT_TRUE(ReadTaxRateLine(u"Standard=17.5%", standard));
  // Percent goes the other way, from 17500 thousandths back to a Currency of 17.5.
  EXPECT_EQ(standard.Percent(), StrToCurr("17.5"));
}

TEST(TaxRates, ASaveAndLoadCycleKeepsRatesAndWideNames) {
  FormatSettings = DefaultFormatSettings();
  TTestFolder folder("finlist");
  const AnsiString data = folder.Path();
  // The defaults are written in the shortest form.
  const std::vector<TTaxRate> defaults = ReadTaxRates(LoadTaxRateLines(data));
  Lines written;
  for (const TTaxRate& rate : defaults) written.push_back(TaxRateLineText(rate));
  EXPECT_EQ(written, (Lines{u"Standard=17.5%", u"Reduced=5%", u"Zero=0%"}));

  // 1 is the smallest rate the format can hold and must come out as 0.001%. The Japanese name
  // would be lost in a single-byte Western encoding, so it proves that names stay wide through the
  // file.
  const std::vector<TTaxRate> rates = {{u"Erm\u00e4\u00dfigt \u20ac", 100250}, {u"\u65e5\u672c", 700},
                                       {u"Tiny", 1}, {u"Credit", -2500}, {u"Standard", 17500}};
  Lines lines;
  for (const TTaxRate& rate : rates) lines.push_back(TaxRateLineText(rate));
  EXPECT_EQ(lines[0], u"Erm\u00e4\u00dfigt \u20ac=100.25%");
  EXPECT_EQ(lines[2], u"Tiny=0.001%");
  EXPECT_EQ(lines[3], u"Credit=-2.5%");
  SaveTaxRateLines(data, lines);
  // The first cycle reads what was formatted from the rates above, and the later ones read what
  // was formatted from a read. A rounding error of one thousandth per pass would show here.
  for (int cycle = 0; cycle < 3; ++cycle) {
    const std::vector<TTaxRate> read = ReadTaxRates(LoadTaxRateLines(data));
    ASSERT_EQ(read.size(), rates.size());
    for (size_t i = 0; i < rates.size(); ++i) {
      EXPECT_EQ(read[i].Name, rates[i].Name) << i;
      EXPECT_EQ(read[i].Rate, rates[i].Rate) << i;
    }
    Lines again;
    for (const TTaxRate& rate : read) again.push_back(TaxRateLineText(rate));
    SaveTaxRateLines(data, again);
  }
  // With a comma as the decimal separator the file uses it too.
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(TaxRateLineText({u"Standard", 17500}), u"Standard=17,5%");
  TTaxRate comma;
  ASSERT_TRUE(ReadTaxRateLine(u"Standard=17,5%", comma));
  EXPECT_EQ(comma.Rate, 17500);
  // Other tests read the same global, so the comma must not outlive this one.
  FormatSettings = DefaultFormatSettings();
}
