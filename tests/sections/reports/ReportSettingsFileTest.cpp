// The report-settings file: its round trip against an independent INI peer,
// the defaults of absent keys, its encoding, and the text forms of its values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ReportsFixture.h"
#include "platform/rtl/DateTime.h"
#include "sections/reports/ReportSettingsFile.h"

namespace {

using TKeyTuple = std::tuple<std::string, std::string, std::string>;

// An unset INI_PEER becomes an empty string, because building a std::string from the null pointer
// that getenv then returns would be undefined behaviour.
std::string PeerScript() {
  const char* peer = std::getenv("INI_PEER");
  return peer != nullptr ? peer : "";
}

// Runs the peer and returns what it printed; fails the test when it fails.
std::string RunPeer(const std::string& Arguments) {
  // The single quotes keep a path with spaces, such as one through the "Data Files" folder, a
  // single shell argument. Callers quote the paths inside Arguments in the same way.
  const std::string command = "/usr/bin/python3 '" + PeerScript() + "' " + Arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  // EXPECT_NE records a failure but lets the function go on, and an ASSERT cannot be used in a
  // function that returns a value. The explicit return keeps fread and pclose away from a null
  // pipe.
  if (pipe == nullptr) return "";
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose waits for the child and returns its wait status, so 0 means that the peer exited
  // normally with code 0. It has to come after the read loop has drained the pipe.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return output;
}

// Expects one key per line as section, tab, key, tab, value, and keeps the order in which the peer
// printed them. The order matters to callers that compare key sequences.
std::vector<TKeyTuple> PeerDump(const std::string& File) {
  std::vector<TKeyTuple> keys;
  std::istringstream lines(RunPeer("dump '" + File + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t a = line.find('\t');
    // The split uses the first two tabs, so later tabs stay in the value. For
    // "ReportsConfig\tNumOfReports\t3", a is 13 and b is 26: the key is the 12 characters from 14,
    // and the value starts at 27.
    const std::size_t b = line.find('\t', a + 1);
    keys.emplace_back(line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1));
  }
  return keys;
}

// Hands the keys over in the tab-separated form that PeerDump parses, through the Scratch file,
// whose content is replaced. A tab in a section or key, or a line break anywhere, would shift the
// fields. A peer failure shows up through the check in RunPeer.
void PeerWrite(const std::string& File, const std::vector<TKeyTuple>& Keys, const std::string& Scratch) {
  std::string input;
  for (const auto& [section, key, value] : Keys) input += section + "\t" + key + "\t" + value + "\n";
  WriteFileContent(Scratch, input);
  RunPeer("write '" + File + "' '" + Scratch + "'");
}

class ReportSettingsFileTest : public ReportsFixture {};

}  // namespace

// Three reports are made: the tasks report, its duplicate and the finance report. The first is
// then deleted, and the file is read once by the peer and once by TReportSettingsFile, so that the
// two readings can be compared.
TEST_F(ReportSettingsFileTest, AFileTheModelWroteReadsBackKeyByKeyInThePeer) {
  const Integer tasks = CreateReport(rtkTasks);
  ASSERT_TRUE(Model->AddCondition());
  ASSERT_TRUE(Model->AddDataColumn());
  ASSERT_TRUE(Model->MoveDataColumn(3, true));
  ASSERT_TRUE(Model->DuplicateReport());
  CreateReport(rtkFinance);
  Dialogs.Answers = {mrFirstButton};
  // The finance report was created last, so the tasks row is focused explicitly to make it the one
  // DeleteReport acts on. The check of ReportsDefs_1 at the end depends on this.
  Model->FocusListRow(tasks);
  ASSERT_TRUE(Model->DeleteReport());

  const std::vector<TKeyTuple> peer = PeerDump(CurrentFile());
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string> order;
  for (const auto& [section, key, value] : peer) {
    // The count has to be tested before the next line, since sections[section] inserts the entry
    // and would make every section look already seen.
    if (!sections.count(section)) order.push_back(section);
    sections[section].push_back(key);
  }
  const std::vector<std::string> expected = {
      "ReportsConfig",          "ReportsDefs_1",          "ReportsDefs_1_Column_1", "ReportsDefs_1_Column_2",
      "ReportsDefs_1_Condition_1", "ReportsDefs_1_Column_3", "ReportsDefs_2",          "ReportsDefs_2_Column_1",
      "ReportsDefs_2_Column_2", "ReportsDefs_2_Column_3", "ReportsDefs_2_Condition_1", "ReportsDefs_3",
      "ReportsDefs_3_Column_1", "ReportsDefs_3_Column_2", "ReportsDefs_3_Column_3", "ReportsDefs_3_Column_4",
      "ReportsDefs_3_Column_5", "ReportsDefs_3_Column_6", "ReportsDefs_3_Column_7"};
  // Both lists are sorted because the test pins which sections exist, not their order in the file.
  // Repeated or surplus sections would still make the vectors differ.
  std::vector<std::string> sorted = order;
  std::vector<std::string> wanted = expected;
  std::sort(sorted.begin(), sorted.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(sorted, wanted);

  TReportSettingsFile file(UTF8Decode(CurrentFile()));
  for (const auto& [section, keys] : sections) {
    SCOPED_TRACE(section);
    // Comparing whole vectors checks the order and number of the keys as well as their names.
    EXPECT_EQ(file.ReadSection(section), std::vector<AnsiString>(keys.begin(), keys.end()));
  }
  for (const auto& [section, key, value] : peer) {
    SCOPED_TRACE(section + "/" + key);
    // The default is a text that no key is expected to hold, so a key that the reader misses
    // cannot pass for one that is present with an empty value.
    EXPECT_EQ(UTF8Encode(file.ReadString(section, key, u"<absent>")), value);
  }
  // Deleting keeps the report's sections and its number: the count stays 3 and report 1 is marked
  // through State, so reports 2 and 3 need no renumbering.
  EXPECT_EQ(Key("ReportsConfig", "NumOfReports"), "3");
  EXPECT_EQ(Key("ReportsDefs_1", "State"), "Deleted");
}

TEST_F(ReportSettingsFileTest, AFileThePeerWroteWithEveryKeyLoadsIntoTheRows) {
  // The peer writes the file before the model has saved anything, so the folder has to be there
  // first.
  fs::create_directories(Folder.Path() + "Data Files/Reports");
  // A hex escape takes in every hex digit that follows it. Here "r" and the spaces end the
  // escapes; a letter from a to f or a digit in such a place would need a split literal.
  const std::string wide = "Z\xC3\xBCrich \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC";  // Zürich – 東京
  const std::vector<TKeyTuple> keys = {
      {"ReportsConfig", "NumOfReports", "1"},
      {"ReportsDefs_1", "State", ""},
      {"ReportsDefs_1", "ReportName", "All of " + wide},
      {"ReportsDefs_1", "ReportTable", "Contacts"},
      {"ReportsDefs_1", "ReportTitle", "Title " + wide},
      {"ReportsDefs_1", "ReportDescription", "About it"},
      {"ReportsDefs_1", "StartOfReportText", "Start [Count]"},
      {"ReportsDefs_1", "StartOfReportTextFontStyle", "Arial,12,[fsBold,fsItalic],clRed,1,0"},
      {"ReportsDefs_1", "EndOfReportText", "End"},
      {"ReportsDefs_1", "EndOfReportTextFontStyle", "Arial,9,[],clBlue,2,0"},
      {"ReportsDefs_1", "CustomDateFormat", "yyyy-mm-dd"},
      {"ReportsDefs_1", "AfterEachRecord", "Blank Line"},
      {"ReportsDefs_1", "Layout", "Vertical"},
      {"ReportsDefs_1", "ReportBackgroundColor", "$00112233"},
      {"ReportsDefs_1", "TableBorderColor", "$00445566"},
      {"ReportsDefs_1", "TableCellPadding", "7"},
      {"ReportsDefs_1", "HeaderText", "Head = [ReportTitle]"},
      {"ReportsDefs_1", "FooterText", "Foot"},
      {"ReportsDefs_1", "LeftMargin", "11"},
      {"ReportsDefs_1", "RightMargin", "12"},
      {"ReportsDefs_1", "TopMargin", "13"},
      {"ReportsDefs_1", "BottomMargin", "14"},
      {"ReportsDefs_1", "ReportSortColumn", "LastName"},
      {"ReportsDefs_1", "ReportSortDirection", "Descending"},
      {"ReportsDefs_1", "NumOfColumns", "1"},
      {"ReportsDefs_1", "NumOfConditions", "1"},
      {"ReportsDefs_1", "LastRun", "05-03-2021 14:07:09"},
      {"ReportsDefs_1", "NumOfItems", "42"},
      {"ReportsDefs_1", "TimeTaken", "2"},
      {"ReportsDefs_1_Column_1", "State", ""},
      {"ReportsDefs_1_Column_1", "DataField", "FileAs"},
      {"ReportsDefs_1_Column_1", "ColumnTitle", "Name " + wide},
      {"ReportsDefs_1_Column_1", "DisplayFormat", "#,##0"},
      {"ReportsDefs_1_Column_1", "LabelFontStyle", "Tahoma,10,[fsUnderline],clBlack,0,0"},
      {"ReportsDefs_1_Column_1", "DataFontStyle", "Tahoma,11,[],clBlack,0,0"},
      {"ReportsDefs_1_Column_1", "LabelCellBackgroundColor", "$00010203"},
      {"ReportsDefs_1_Column_1", "DataCellBackgroundColor", "$00040506"},
      {"ReportsDefs_1_Column_1", "ColumnWidth", "120"},
      {"ReportsDefs_1_Column_1", "ColumnAlign", "Centre"},
      {"ReportsDefs_1_Column_1", "ColumnTotalize", "Count"},
      {"ReportsDefs_1_Column_1", "DataFieldOrder", "1"},
      {"ReportsDefs_1_Condition_1", "State", ""},
      {"ReportsDefs_1_Condition_1", "FieldName", "LastName"},
      {"ReportsDefs_1_Condition_1", "ConditionOperator", "9"},
      {"ReportsDefs_1_Condition_1", "ConditionValue", "Sm"},
  };
  PeerWrite(DefaultFile(), keys, Folder / "keys.tsv");
  Model->LoadReportList();
  ASSERT_EQ(ListedReports(), std::vector<Integer>{1});
  // ParamValueById and ParamGroup take no report number, so the row has to be focused before the
  // parameter checks below.
  Model->FocusListRow(1);
  ASSERT_NE(Model->FocusedRow(), nullptr);
  EXPECT_EQ(Model->FocusedRow()->Data.Caption, UTF8Decode("All of " + wide));

  std::map<std::string, std::string> reportKeys;
  // The exact match leaves out the column and condition sections, whose own State would otherwise
  // overwrite the report's entry.
  for (const auto& [section, key, value] : keys)
    if (section == "ReportsDefs_1") reportKeys[key] = value;
  // Pairs a parameter's role id with the key that fills it. A key listed here must also occur in
  // the list above, because reportKeys[key] yields an empty text for an unknown name and the
  // comparison would then expect that.
  const std::pair<Integer, const char*> byRole[] = {
      {3000, "ReportTitle"},      {3001, "ReportDescription"}, {3002, "StartOfReportText"},
      {3102, "StartOfReportTextFontStyle"}, {3003, "EndOfReportText"}, {3103, "EndOfReportTextFontStyle"},
      {3004, "CustomDateFormat"}, {6000, "AfterEachRecord"},   {6001, "Layout"},
      {3200, "ReportBackgroundColor"}, {3201, "TableBorderColor"}, {3202, "TableCellPadding"},
      {2100, "HeaderText"},       {2101, "FooterText"},        {2000, "LeftMargin"},
      {2001, "RightMargin"},      {2002, "TopMargin"},         {2003, "BottomMargin"},
      {8000, "ReportSortColumn"}, {7000, "ReportSortDirection"}};
  for (const auto& [role, key] : byRole) {
    SCOPED_TRACE(key);
    EXPECT_EQ(UTF8Encode(Model->ParamValueById(role)), reportKeys[key]);
  }
  // With no column loaded, at(0) throws and the test fails, where operator[] would read past the
  // end.
  const TRepParamRow& column = ParamGroup(RoleColumnsGroup).Children.at(0);
  EXPECT_EQ(column.Data.FieldName, u"FileAs");
  EXPECT_EQ(column.Data.Order, 1);
  std::map<Integer, std::string> columnValues;
  for (const TRepParamRow& child : column.Children) columnValues[child.Data.Role] = UTF8Encode(child.Data.Value);
  // The whole map is compared, so a missing role or an additional one fails too. DataField and
  // DataFieldOrder are not among the children; they are checked on the column row itself.
  EXPECT_EQ(columnValues, (std::map<Integer, std::string>{{101, "120"},
                                                          {102, "Centre"},
                                                          {103, "Name " + wide},
                                                          {104, "Tahoma,10,[fsUnderline],clBlack,0,0"},
                                                          {105, "Tahoma,11,[],clBlack,0,0"},
                                                          {106, "$00010203"},
                                                          {107, "$00040506"},
                                                          {108, "Count"},
                                                          {109, "#,##0"}}));
  const TRepParamRow& condition = ParamGroup(RoleConditionsGroup).Children.at(0);
  EXPECT_EQ(condition.Data.Caption, u"LastName");
  EXPECT_EQ(condition.Data.FieldName, u"LastName");
  EXPECT_EQ(condition.Data.Operator, 9);
  EXPECT_EQ(condition.Data.Value, u"Sm");
  // Just the presence of a label is pinned, not its wording. The test of absent keys covers the
  // opposite case, where no LastRun gives an empty label.
  EXPECT_FALSE(Model->LastRunLabel().empty());
}

// The file mixes missing keys with number keys that hold "abc", and both must give the default:
// LeftMargin=abc reads as 10 just like the absent RightMargin. Column 2 and condition 1 have no
// section at all, yet the counts still produce their rows.
TEST_F(ReportSettingsFileTest, AbsentKeysAndIntegerKeysWithoutANumberReadTheirDefaults) {
  fs::create_directories(Folder.Path() + "Data Files/Reports");
  WriteFileContent(DefaultFile(),
                   "[ReportsConfig]\nNumOfReports=1\n[ReportsDefs_1]\nReportTable=Tasks\nNumOfColumns=3\n"
                   "TableCellPadding=abc\nLeftMargin=abc\nNumOfConditions=1\n"
                   "[ReportsDefs_1_Column_1]\nColumnWidth=abc\n[ReportsDefs_1_Column_3]\nDataFieldOrder=abc\n");
  Model->LoadReportList();
  Model->FocusListRow(1);
  // The column roles 101 to 108 name no particular column. That is harmless here, since no column
  // sets a usable value for them: ColumnWidth is "abc" in column 1 and absent in the others, and
  // both read as empty.
  const std::pair<Integer, const char16_t*> defaults[] = {
      {3102, u"Lucida Sans Unicode,14,[],clBlack,0,0"}, {3103, u"Lucida Sans Unicode,8,[],clBlack,0,0"},
      {3200, u"$00FFFFFF"}, {3201, u"$00EEEEEE"}, {3202, u"3"}, {2000, u"10"}, {2001, u"10"}, {2002, u"10"},
      {2003, u"10"}, {6001, u"Classic Table"}, {6000, u"Nothing"}, {7000, u"Ascending"}, {3000, u""},
      {8000, u""}, {104, u"Lucida Sans Unicode,8,[],clBlack,0,0"}, {106, u"$00F1F1F1"}, {107, u"$00FFFFFF"},
      {101, u""}, {102, u"Left"}, {108, u"None"}};
  for (const auto& [role, value] : defaults) {
    SCOPED_TRACE(role);
    EXPECT_EQ(Model->ParamValueById(role), value);
  }
  std::vector<Integer> orders;
  for (const TRepParamRow& row : ParamGroup(RoleColumnsGroup).Children) orders.push_back(row.Data.Order);
  // The default order is the column's own number, so "abc" in column 3 gives 3 and the absent keys
  // of columns 1 and 2 give 1 and 2.
  EXPECT_EQ(orders, (std::vector<Integer>{1, 2, 3}));
  const TRepParamRow& condition = ParamGroup(RoleConditionsGroup).Children.at(0);
  EXPECT_EQ(condition.Data.Caption, u"Choose Field");
  EXPECT_EQ(condition.Data.Operator, 0);
  EXPECT_TRUE(Model->LastRunLabel().empty());
}

TEST_F(ReportSettingsFileTest, AMissingFileReadsAsNoReportsAndTheFirstWriteCreatesIt) {
  Model->LoadReportList();
  EXPECT_TRUE(ListedReports().empty());
  // The list has its 11 top-level rows even without a file, so an empty result of ListedReports
  // does not mean an empty tree.
  EXPECT_EQ(Model->ReportList().Children.size(), 11u);
  // Loading must not create the file; it may appear only with the first change, which CreateReport
  // makes below.
  EXPECT_FALSE(fs::exists(DefaultFile()));
  CreateReport(rtkContacts);
  EXPECT_TRUE(fs::exists(DefaultFile()));
  EXPECT_EQ(Key("ReportsConfig", "NumOfReports"), "1");
}

TEST_F(ReportSettingsFileTest, WideTextsAreWrittenInUTF8AndAnEightBitFileReadsAsISO88591) {
  const std::string name = Folder / "latin.vxr";
  // The byte E9 followed by a space is not valid UTF-8, so the content has to be taken as
  // ISO-8859-1, where E9 is é and BD is ½. Once rewritten in UTF-8 they become the pairs C3 A9 and
  // C2 BD.
  WriteFileContent(name, "[ReportsDefs_1]\r\nReportName=Caf\xE9 \xBD\r\n");
  {
    TReportSettingsFile file(UTF8Decode(name));
    EXPECT_EQ(file.ReadString("ReportsDefs_1", "ReportName", u""), u"Café ½");
    file.WriteString("ReportsDefs_1", "ReportTitle", u"東京");
    // The change has to reach the disk before the raw bytes are compared. The enclosing block also
    // ends this object's life first, so the second reader below starts from the file alone.
    file.UpdateFile();
  }
  // The first change converts the whole file, so both values survive.
  EXPECT_EQ(FileContent(name), "[ReportsDefs_1]\r\nReportName=Caf\xC3\xA9 \xC2\xBD\r\nReportTitle=\xE6\x9D\xB1\xE4\xBA\xAC\r\n");
  TReportSettingsFile again(UTF8Decode(name));
  EXPECT_EQ(again.ReadString("ReportsDefs_1", "ReportName", u""), u"Café ½");
  EXPECT_EQ(again.ReadString("ReportsDefs_1", "ReportTitle", u""), u"東京");
}

// ---- value forms -----------------------------------------------------------------

TEST(ReportValueForms, ColoursAreWrittenAsEightHexDigitsAndReadAsNumbers) {
  // The written form is padded to eight digits in upper case, and each text must also read back to
  // the same number.
  const std::pair<Integer, const char16_t*> written[] = {
      {0x00FFFFFF, u"$00FFFFFF"}, {0x00EEEEEE, u"$00EEEEEE"}, {0, u"$00000000"}, {0x00ABCDEF, u"$00ABCDEF"}};
  for (const auto& [colour, text] : written) {
    EXPECT_EQ(ColorToReportText(colour), text);
    EXPECT_EQ(ReportTextToColor(text), colour);
  }
  // The "$" marks hexadecimal: "abc" without it is no number and gives 0, while "255" is read as
  // decimal. Surrounding blanks are ignored, so " $0000FF00 " gives 0xFF00.
  const std::pair<const char16_t*, Integer> read[] = {{u"abc", 0}, {u"", 0}, {u"255", 255}, {u" $0000FF00 ", 0xFF00}};
  for (const auto& [text, colour] : read) EXPECT_EQ(ReportTextToColor(text), colour) << UTF8Encode(text);
}

// The parts are name, size, bracketed styles, colour, pitch and charset, and commas inside the
// brackets do not separate parts. "Arial,12" leaves the bold style in place, whereas "Arial,12,[]"
// clears it, because a style list that is present replaces the old set.
TEST(ReportValueForms, FontStyleStringsReadPartByPartAndKeepWhatIsMissing) {
  struct TCase {
    const char16_t* Text;
    const char16_t* After;  // the font written again after reading Text over the start font
  };
  // The start font: Courier, 9, bold, clRed, fixed pitch, charset 2.
  const TCase cases[] = {
      {u"Arial,12,[fsBold,fsItalic,fsUnderline,fsStrikeOut],$000000FF,1,238",
       u"Arial,12,[fsBold,fsItalic,fsUnderline,fsStrikeOut],$000000FF,1,238"},
      {u" Arial , 12 , [ fsItalic , fsBold ] , clBlue , 0 , 0 ", u"Arial,12,[fsBold,fsItalic],clBlue,0,0"},
      {u"Arial,12", u"Arial,12,[fsBold],clRed,2,2"},
      {u"Arial,x", u"Arial,9,[fsBold],clRed,2,2"},
      {u"Arial,12,[]", u"Arial,12,[],clRed,2,2"},
      {u"Arial,12,[],clGreen,y,z", u"Arial,12,[],clGreen,2,2"},
      {u"Verdana", u"Verdana,9,[fsBold],clRed,2,2"},
  };
  for (const TCase& c : cases) {
    // A fresh font for each case keeps one case from affecting the next. Every field is set to
    // something other than its default, so a kept value can be told from one that was reset: size
    // 9 against the default 8, for example.
    TRepFontStyle font;
    font.Name = u"Courier";
    font.Size = 9;
    font.Style.Include(fsBold);
    font.Color = u"clRed";
    font.Pitch = 2;
    font.Charset = 2;
    ReadReportFontStyle(c.Text, font);
    // Comparing the rewritten text checks all six parts at once and pins the normal form: no
    // blanks, and styles in a fixed order, so "[ fsItalic , fsBold ]" comes back as
    // "[fsBold,fsItalic]".
    EXPECT_EQ(UTF8Encode(FontStyleToReportText(font)), UTF8Encode(c.After)) << UTF8Encode(c.Text);
  }
  EXPECT_EQ(FontStyleToReportText(TRepFontStyle()), u"Lucida Sans Unicode,8,[],clBlack,0,0");
}

TEST(ReportValueForms, LastRunReadsBackExactlyAndOtherOrdersReadAsNeverRun) {
  // 5 March tells day and month apart, so a swap of the two would show up as "03-05-2021".
  const TDateTime when = EncodeDate(2021, 3, 5) + EncodeTime(14, 7, 9, 0);
  EXPECT_EQ(LastRunToText(when), u"05-03-2021 14:07:09");
  TDateTime read = 0;
  ASSERT_TRUE(TextToLastRun(u"05-03-2021 14:07:09", read));
  EXPECT_EQ(LastRunToText(read), u"05-03-2021 14:07:09");
  // The values count days, so 1e-9 is about 0.09 milliseconds. That allows for rounding in the
  // time fraction but not for an error of a second.
  EXPECT_NEAR(read, when, 1e-9);
  // The rejected texts cover the year-first order, a missing time, an empty text, a day that
  // February lacks, an hour above 23 and letters in place of digits. The value left in read after
  // a refusal is not checked, so callers should go by the result.
  for (const char16_t* never : {u"2021-03-05 14:07:09", u"05-03-2021", u"", u"31-02-2021 10:00:00",
                                u"05-03-2021 25:00:00", u"ab-cd-efgh 14:07:09"}) {
    EXPECT_FALSE(TextToLastRun(never, read)) << UTF8Encode(never);
  }
}
