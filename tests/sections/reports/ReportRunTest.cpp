// "Run Report" on a database of the schema: the questions, the status text,
// the statistics written to the report-settings file (read back by Python's
// configparser), the document read back from its items, the export rows
// (read back by Python's csv module), a picture of the result, and the
// compiled statements against a model of the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ReportPeer.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVItem.h"
#include "platform/richview/RVTable.h"
#include "platform/richview/RichViewXML.h"
#include "platform/richview/RVDocument.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/TestSupport.h"
#include "sections/reports/ReportCompiler.h"
#include "sections/reports/ReportFieldsMap.h"
#include "sections/reports/ReportSettingsFile.h"
#include "sections/reports/ReportWriter.h"
#include "sections/reports/ReportsModel.h"
#include "tests/datamodule/DataModuleTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Wednesday 10 March 2021, 15:30. The expected texts are worked out from this moment: a task due
// on 8 March reads "Overdue by 2 days." and the last run is written as "10-03-2021 15:30:00".
// Changing it breaks those literals across the suite.
const TDateTime kRunNow = EncodeDate(2021, 3, 10) + EncodeTime(15, 30, 0, 0);

// The rows of a delimited file as Python's csv module reads them.
std::vector<std::vector<std::string>> CsvRows(const std::string& File, const std::string& Separator) {
  // The peer prints one line per row: the field count, a colon, then the fields in hex with tabs
  // between them. "2:6869<tab>31" gives the row {"hi", "1"}. Hex keeps tabs and line breaks inside
  // a field from being taken for the peer's own separators.
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : RunReportPeer("report_peer.py", "csv '" + File + "' '" + Separator + "'")) {
    const std::size_t colon = line.find(':');
    const int count = std::stoi(line.substr(0, colon));
    std::vector<std::string> fields;
    std::string rest = line.substr(colon + 1);
    // The count drives the loop, not the tabs, so empty fields at the end survive: after
    // "2:6869<tab>" the second pass finds no tab and an empty rest, and adds an empty string.
    for (int i = 0; i < count; ++i) {
      const std::size_t tab = rest.find('\t');
      const std::string hex = rest.substr(0, tab);
      std::string bytes;
      // Written as k + 1 < size because size() - 1 would wrap around for an empty field. Two
      // digits make one byte, so UTF-8 text comes back byte for byte.
      for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
      fields.push_back(bytes);
      rest = tab == std::string::npos ? "" : rest.substr(tab + 1);
    }
    rows.push_back(fields);
  }
  return rows;
}

// One column section of the settings file. The constructor's defaults let a case give just field
// and label; the total is then written as "None". Extra goes into the section as it stands, so
// each of its lines has to be a complete "key=value".
struct TCol {
  TCol(std::string AField, std::string ALabel, std::string ACalc = "None", std::string AExtra = "")
      : Field(std::move(AField)), Label(std::move(ALabel)), Calc(std::move(ACalc)), Extra(std::move(AExtra)) {}
  std::string Field;
  std::string Label;
  std::string Calc;
  std::string Extra;  // more "key=value" lines of the column section
};

// One condition section. Op is the operator's number as the file stores it; the model in the
// random test spells the numbers out, for example 3 for "contains", 5 for "equals" and 11 for "is
// blank".
struct TCond {
  std::string Field;
  int Op;
  std::string Value;
};

// Row 0 is the header row, whose texts end in a tab ("Subject<tab>"). A cell of several paragraphs
// comes back with CR LF between them.
std::string Cell(const TRVTableItemInfo& Table, Integer Row, Integer Col) {
  return UTF8Encode(Table.Cells(Row, Col)->GetPlainText());
}

// One database per suite, opened once (an open costs about a second under
// the sanitizers); each case empties the tables it uses and the reports
// folder.
class ReportRunTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Made before the template is looked for, because each fixture binds Under to *Shared in its
    // constructor, even in a run where SetUp then skips the case.
    Shared = std::make_unique<TDataModuleUnderTest>();
    if (!DefaultsTemplate().empty()) Opened = Shared->Dm.OpenDatabaseFile(Shared->CopyOfTemplate("reports.vxd"));
  }
  static void TearDownTestSuite() {
    // The database is closed while the data module still exists; after the reset there would be
    // nothing left to close it with. Clearing both statics lets the second suite, which shares
    // them through inheritance, start afresh in the same process.
    if (Shared && Shared->Dm.VxOrg().GetConnected()) Shared->Dm.CloseDatabase();
    Shared.reset();
    Opened = false;
  }

  void SetUp() override {
    if (DefaultsTemplate().empty()) GTEST_SKIP() << "the build made no template of new databases";
    // The settings are global, so they are kept here and put back in TearDown. The patterns below
    // shape the expected texts: "15:30:00, 10/03/2021" is LongTimeFormat with ShortDateFormat, and
    // "Wednesday, 10 March 2021" is LongDateFormat. In these patterns nn stands for minutes.
    Saved = FormatSettings;
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.DateSeparator = '/';
    FormatSettings.TimeSeparator = ':';
    FormatSettings.ShortDateFormat = "dd/mm/yyyy";
    FormatSettings.LongDateFormat = "dddd, d mmmm yyyy";
    FormatSettings.ShortTimeFormat = "hh:nn";
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    ASSERT_TRUE(Opened);
    Under.SignInAsAdministrator();
    // The dialog recorder lives as long as the suite. Left-over answers would be given to this
    // case's first question, and left-over questions would upset the checks on their number.
    Under.Dialogs.Answers.clear();
    Under.Dialogs.Questions.clear();
    Under.Dialogs.Messages.clear();
    // Takes the settings file and everything beside it away; Load creates the folder again when it
    // writes its file.
    fs::remove_all(fs::path(ReportsFile()).parent_path());
    // Folders and NoteProperties are not in this list. A case that adds rows there must pick its
    // own out by a condition, as the stored-body test does by name.
    for (const char* table : {"TaskEvents", "Contacts", "DayViewEvents", "FinanceTrans", "Bookmarks", "EmailList"})
      Exec(std::string("DELETE FROM ") + table);
    Under.Dm.Settings.CurrentReportsFileName = UTF8Decode(ReportsFile());
    Document = std::make_unique<TRichViewEdit>(nullptr);
    Document->SetStyle(&Styles);
  }
  void TearDown() override {
    // Taken down in the reverse order of their making: the compiler was built on the model and the
    // document, and the document points at Styles, which is a member and outlives it.
    Compiler.reset();
    Model.reset();
    Document.reset();
    FormatSettings = Saved;
  }

  void Exec(const std::string& Sql) {
    TPlixDBQuery query(&Under.Dm.VxOrg());
    query.GetSQL().SetText(UTF8Decode(Sql));
    query.ExecSQL();
  }

  // The folder's path is joined on without a separator, so it has to end in one.
  std::string ReportsFile() const { return Under.Folder.Path() + "Data Files/Reports/Run.vxr"; }

  // Report 1 of the file, on Table, made current, with a compiler on a
  // fixed clock.
  TReportCompiler& Load(const std::string& Table, const std::vector<TCol>& Columns,
                        const std::vector<TCond>& Conditions = {}, const std::string& Settings = "") {
    // The counts come from the vectors, so they agree with the sections written below. Settings is
    // placed before the first column section, which makes its keys belong to the report itself.
    // The colon and question mark in the name are there for the check on the output file name.
    std::string text = "[ReportsConfig]\nNumOfReports=1\n[ReportsDefs_1]\nReportName=Open: Tasks?\nReportTable=" +
                       Table + "\nNumOfColumns=" + std::to_string(Columns.size()) +
                       "\nNumOfConditions=" + std::to_string(Conditions.size()) + "\n" + Settings + "\n";
    // Sections and DataFieldOrder both count from 1, so the report's columns stand in the order of
    // the vector.
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      const TCol& c = Columns[i];
      text += "[ReportsDefs_1_Column_" + std::to_string(i + 1) + "]\nDataField=" + c.Field +
              "\nDataFieldOrder=" + std::to_string(i + 1) + "\nColumnTitle=" + c.Label +
              "\nColumnTotalize=" + c.Calc + "\n" + c.Extra + "\n";
    }
    for (std::size_t i = 0; i < Conditions.size(); ++i) {
      const TCond& c = Conditions[i];
      text += "[ReportsDefs_1_Condition_" + std::to_string(i + 1) + "]\nFieldName=" + c.Field +
              "\nConditionOperator=" + std::to_string(c.Op) + "\nConditionValue=" + c.Value + "\n";
    }
    fs::create_directories(fs::path(ReportsFile()).parent_path());
    // The stream is a temporary, closed at the end of this statement. The text is therefore
    // completely on disk before LoadReportList reads it.
    std::ofstream(ReportsFile(), std::ios::binary) << text;
    Model = std::make_unique<TReportsModel>(Under.Dm);
    Model->LoadReportList();
    Model->FocusListRow(1);
    // A second Load in the same case destroys the compiler of the first, so a reference returned
    // earlier must not be used after this point. The cases take a new reference or go through
    // Compiler.
    Compiler = std::make_unique<TReportCompiler>(Under.Dm, *Model, *Document);
    Compiler->Clock.Now = [] { return kRunNow; };
    // The tick count stands still, so no time passes during a run. A finished report is
    // nevertheless expected to say "1 second(s)", while one that ended in an SQL error is expected
    // to record 0.
    Compiler->Clock.Ticks = [] { return Cardinal{5000}; };
    return *Compiler;
  }

  // The id is read after Post, once the record is stored. Callers build the expected links from
  // it, and the random test compares whole sets of these ids.
  Integer AddTask(const WideString& Subject, TDateTime Due, bool Done, double Percent, Integer Folder = 12) {
    TPlixDBTable& t = Under.Dm.Table("TaskEvents");
    t.SetActive(true);
    t.Append();
    t.SetWideString("Subject", Subject);
    t.SetDateTime("DueDate", Due);
    t.SetBoolean("Done", Done);
    t.SetFloat("PercentComplete", Percent);
    t.SetInteger("FolderId", Folder);
    t.Post();
    return t.GetInteger("id");
  }

  // The document's table (the first table item).
  const TRVTableItemInfo* Table() const {
    // The pointer belongs to the document's item. A further Execute fills the document anew, so
    // the cases call Table() again after each run instead of keeping the old pointer. A vertical
    // layout has no table and gives nullptr.
    for (Integer i = 0; i < Document->ItemCount(); ++i)
      if (Document->RVData().GetItemKind(i) == rvkTable) return Document->RVData().GetItem(i).Table.get();
    return nullptr;
  }
  // The names carry the column's number from 1, such as "Label1" or "Data3". An index outside the
  // list throws through at() instead of reading past its end.
  std::string StyleName(Integer Style) const { return UTF8Encode(Styles.TextStyles.at(Style).StyleName); }
  // The paragraphs of the document outside tables, "|" between them.
  std::string Paragraphs() const {
    // The bar goes before each item that starts a paragraph, except the first item, so an empty
    // paragraph shows as two bars in a row or a bar at the end. A label and its value are two
    // items of one paragraph and stay joined. A table adds its bar but no text.
    std::string text;
    for (Integer i = 0; i < Document->ItemCount(); ++i) {
      const TCustomRVItemInfo& item = Document->RVData().GetItem(i);
      if (i > 0 && item.ParaStart) text += "|";
      if (item.Kind == rvkBreak) text += "---";
      if (item.Kind == rvkText) text += UTF8Encode(item.TextW());
    }
    return text;
  }
  // The peer prints section, key and value with tabs between them. Just the first two tabs split
  // the line, so a value may hold tabs itself. "<absent>" tells a key that was not written from
  // one with an empty value. Every call starts a Python process.
  std::string IniValue(const std::string& Section, const std::string& Key) {
    for (const std::string& line : RunReportPeer("ini_peer.py", "dump '" + ReportsFile() + "'")) {
      const std::size_t a = line.find('\t');
      const std::size_t b = line.find('\t', a + 1);
      if (line.substr(0, a) == Section && line.substr(a + 1, b - a - 1) == Key) return line.substr(b + 1);
    }
    return "<absent>";
  }

  static inline std::unique_ptr<TDataModuleUnderTest> Shared;
  static inline bool Opened = false;
  TFormatSettings Saved;
  // Bound when the fixture is constructed, which gtest does after SetUpTestSuite has filled
  // Shared.
  TDataModuleUnderTest& Under = *Shared;
  // Declared before Document, so that it is destroyed after the editor that points at it.
  TRVStyle Styles;
  std::unique_ptr<TRichViewEdit> Document;
  std::unique_ptr<TReportsModel> Model;
  std::unique_ptr<TReportCompiler> Compiler;
};

// The per-source rules and the wide runs, in a suite of their own so that
// the two run side by side.
class ReportSourcesTest : public ReportRunTest {};

// Without a sort column Execute first asks whether to go on unsorted, so cases that are not about
// that question start from these lines. The closing line break lets them append further settings.
const std::string kSorted = "ReportSortColumn=Subject\nReportSortDirection=Ascending\n";

}  // namespace

TEST_F(ReportRunTest, ATasksTableListsItsRecordsWithLinksTotalsAndStatistics) {
  // The subjects are padded to two digits so that sorting them as text keeps the order of
  // creation. With "Task 2" and "Task 10" the rows would no longer line up with ids[i - 1] below.
  std::vector<Integer> ids;
  for (int i = 1; i <= 12; ++i)
    ids.push_back(AddTask(UTF8Decode("Task " + std::string(i < 10 ? "0" : "") + std::to_string(i)),
                          EncodeDate(2021, 3, 8) + i - 1, i == 4, i * 10.0, 12));
  TReportCompiler& run = Load(
      "Tasks",
      {{"Subject", "Subject", "Count", "ColumnWidth=120\nLabelCellBackgroundColor=$00DDEEFF\n"
                                       "LabelFontStyle=Tahoma,10,[fsBold],clNavy,0,0\n"},
       {"DueDuration", "Due"},
       {"PercentComplete", "Done %", "Sum", "DisplayFormat=%.1f\nColumnAlign=Right\n"
                                            "DataCellBackgroundColor=$00F0FFF0\n"}},
      {}, kSorted + "StartOfReportText=Tasks Report listing [Count] Tasks\nEndOfReportText=End of [ReportTitle]\n"
                    "ReportTitle=Open tasks\nTableCellPadding=5\nTableBorderColor=$00112233\n");
  // No question is expected, as there is a data column, a sort column and no earlier result to
  // overwrite.
  ASSERT_TRUE(run.Execute());
  EXPECT_TRUE(Under.Dialogs.Questions.empty());
  EXPECT_EQ(UTF8Encode(run.StatusBarCaption), "Reported 12 matching record(s) in 1 second(s).");
  // The Due Duration column brings in both DueDate and Done, since a finished task shows no due
  // text. The closing RUid and RUFolder are no columns of the report; they supply the two numbers
  // in the link of each row.
  EXPECT_EQ(UTF8Encode(run.SQL.Text()),
            "SELECT `Subject` as \"Subject\", DueDate as \"Due Duration\", Done as \"DueDone\", `PercentComplete` "
            "as \"Percent Complete\", TaskEvents.id as \"RUid\", TaskEvents.FolderId as \"RUFolder\" FROM "
            "TaskEvents  Order by Subject ASC");
  // Start text, table, end text.
  EXPECT_EQ(Document->RVData().GetItemTextW(0), u"Tasks Report listing 12 Tasks");
  EXPECT_EQ(StyleName(Document->RVData().GetItemStyle(0)), "StartOfReport");
  const TRVTableItemInfo* table = Table();
  ASSERT_NE(table, nullptr);
  // The header row, twelve records and the totals row.
  EXPECT_EQ(table->RowCount(), 14);
  EXPECT_EQ(table->ColCount(), 3);
  EXPECT_EQ(table->CellPadding, 5);
  EXPECT_EQ(table->BorderColor, 0x112233);
  // A negative best width is a percentage in TRichView, so the table takes the full width of the
  // page.
  EXPECT_EQ(table->BestWidth, -100);
  EXPECT_EQ(Cell(*table, 0, 0), "Subject\t");
  EXPECT_EQ(Cell(*table, 0, 2), "Done %\t");
  EXPECT_EQ(StyleName(table->Cells(0, 0)->GetItemStyle(0)), "Label1");
  EXPECT_EQ(StyleName(table->Cells(0, 2)->GetItemStyle(0)), "Label3");
  const TFontInfo& label = Styles.TextStyles.at(table->Cells(0, 0)->GetItemStyle(0));
  EXPECT_EQ(label.FontName, u"Tahoma");
  EXPECT_EQ(label.Size, 10);
  EXPECT_TRUE(label.Style.Contains(fsBold));
  // clNavy: a TColor keeps blue in its highest byte, so 0x800000 is a dark blue and not a red.
  EXPECT_EQ(label.Color, 0x800000);
  EXPECT_EQ(table->Cells(0, 0)->Color, 0xDDEEFF);
  EXPECT_EQ(table->Cells(0, 0)->BestWidth, 120);
  EXPECT_EQ(table->Cells(1, 2)->Color, 0xF0FFF0);
  // ColumnAlign=Right arrives as paragraph style 2.
  EXPECT_EQ(table->Cells(1, 2)->GetItemPara(0), 2);
  EXPECT_TRUE(Styles.TextStyles.at(table->Cells(1, 0)->GetItemStyle(0)).Jump);
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Cell(*table, i, 0), "Task " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_EQ(Cell(*table, i, 2), std::to_string(i * 10) + ".0");
    // The link is made of the folder (12, AddTask's default) and the task's id. The computed due
    // text in column 1 carries no link, while the columns beside it do.
    const std::string link = "task://12/" + std::to_string(ids[static_cast<std::size_t>(i - 1)]);
    EXPECT_EQ(UTF8Encode(table->Cells(i, 0)->GetItemTag(0)), link);
    EXPECT_EQ(UTF8Encode(table->Cells(i, 2)->GetItemTag(0)), link);
    EXPECT_EQ(table->Cells(i, 1)->GetItemTag(0), u"");
  }
  // Row i is due on 8 March plus i - 1 days, against today, 10 March: row 1 is two days late, row
  // 3 is due today and row 5, due on the 12th, has two days left. Row 4 would be due tomorrow but
  // is the one marked done.
  EXPECT_EQ(Cell(*table, 1, 1), "Overdue by 2 days.");
  EXPECT_EQ(Cell(*table, 2, 1), "Due yesterday.");
  EXPECT_EQ(Cell(*table, 3, 1), "Due today.");
  EXPECT_EQ(Cell(*table, 4, 1), "");  // done
  EXPECT_EQ(Cell(*table, 5, 1), "Due in 2 days.");
  EXPECT_EQ(Cell(*table, 13, 0), "Count: 12");
  EXPECT_EQ(Cell(*table, 13, 1), "");
  // 10 + 20 + ... + 120 = 780. The total does not follow the column's "%.1f", which gives the data
  // cells their ".0".
  EXPECT_EQ(Cell(*table, 13, 2), "780");
  EXPECT_EQ(Paragraphs().substr(Paragraphs().rfind('|') + 1), "End of Open tasks");
  // The statistics, read by another reader of the file.
  EXPECT_EQ(IniValue("ReportsDefs_1", "LastRun"), "10-03-2021 15:30:00");
  EXPECT_EQ(IniValue("ReportsDefs_1", "NumOfItems"), "12");
  EXPECT_EQ(IniValue("ReportsDefs_1", "TimeTaken"), "1");
  EXPECT_EQ(run.LastRunTime, kRunNow);
  EXPECT_EQ(UTF8Encode(run.LastRunLabel), "Last Run: 15:30, Wednesday, 10 March 2021");
  // Built from the report's name "Open: Tasks?" without the characters a file name cannot hold,
  // and from the report's number. The ReportTitle "Open tasks" plays no part in it.
  EXPECT_EQ(fs::path(UTF8Encode(run.ReportOutputFileName())).filename(), "Open Tasks_Report_1.jtl");
}

TEST_F(ReportRunTest, TheQuestionsStopOrContinueTheRun) {
  AddTask(u"One", kRunNow, false, 1);
  // No data column: the question, and its yes adds one.
  TReportCompiler& empty = Load("Tasks", {});
  EXPECT_TRUE(empty.actCompileReportUpdate());
  // Taking this user right away disables the run action. It is given back at once, as the rest of
  // the case needs to run reports.
  Under.Dm.SignInState().UserRights[20 + 3] = 0;
  EXPECT_FALSE(empty.actCompileReportUpdate());
  Under.Dm.SignInState().UserRights[20 + 3] = 1;
  Integer added = 0;
  empty.OnAddDataColumn = [&] { ++added; };
  Under.Dialogs.Answers = {mrFirstButton};
  // Execute gives false although the answer was yes: the answer only calls OnAddDataColumn, and
  // the user runs the report again once the column is there.
  EXPECT_FALSE(empty.Execute());
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Error);
  EXPECT_EQ(UTF8Encode(Under.Dialogs.Questions[0].Text),
            "You must add at least one data column to the report. Would you like to add a column now?");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Add a Data Column", u"&Cancel"}));
  EXPECT_EQ(added, 1);

  // A column whose field is not in the catalogue selects nothing.
  Under.Dialogs.Questions.clear();
  TReportCompiler& unknown = Load("Tasks", {{"NoSuchField", "X"}}, {}, kSorted);
  EXPECT_FALSE(unknown.Execute());
  EXPECT_TRUE(Under.Dialogs.Questions.empty());
  EXPECT_EQ(Under.Dialogs.MessageTexts(),
            std::vector<WideString>{u"You must choose a Data Field.\r\n\r\nClick on the drop down arrow in the "
                                    u"Reports Parameters/Data Columns and choose a field"});
  // A run that stops before its query leaves the statistics of the report alone.
  EXPECT_EQ(IniValue("ReportsDefs_1", "NumOfItems"), "<absent>");

  // No sort column: the warning; Cancel stops, Continue runs.
  TReportCompiler& unsorted = Load("Tasks", {{"Subject", "Subject"}});
  // The answers are used up in order: the first Execute gets the second button, Cancel, and the
  // next Execute gets the first, Continue.
  Under.Dialogs.Answers = {mrSecondButton, mrFirstButton};
  EXPECT_FALSE(unsorted.Execute());
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Warning);
  EXPECT_EQ(UTF8Encode(Under.Dialogs.Questions[0].Text),
            "You havn't selected a Sort Column. The report can continue, but it will be unsorted.\r\n\r\nClick on "
            "the drop down arrow in Reports Parameters/Sorting and choose a field.");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"Co&ntinue", u"&Cancel"}));
  EXPECT_EQ(IniValue("ReportsDefs_1", "NumOfItems"), "<absent>");
  EXPECT_TRUE(unsorted.Execute());
  EXPECT_EQ(IniValue("ReportsDefs_1", "NumOfItems"), "1");
}

TEST_F(ReportRunTest, TheOverwriteQuestionComesOnlyWhenTheResultChangedSinceTheLastRun) {
  AddTask(u"One", kRunNow, false, 1);
  TReportCompiler& run = Load("Tasks", {{"Subject", "Subject"}}, {}, kSorted);
  run.Clock = TReportClock();  // the real clock, as the file times are real
  const fs::path result = UTF8Encode(run.ReportOutputFileName());
  // Plays the part of the window that saves the result. The temporary stream closes at once, so
  // the file's time is that of the run, and the runs after it find nothing changed.
  run.OnSaveReportResult = [&] { std::ofstream(result) << "saved"; };
  // Written before any run, as if the user had edited an earlier result.
  std::ofstream(result) << "customized";
  // A window just opened has never run: the existing result is newer.
  Under.Dialogs.Answers = {mrSecondButton};
  EXPECT_FALSE(run.Execute());
  ASSERT_EQ(Under.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Under.Dialogs.Questions[0].Kind, TDataModuleMessage::Confirmation);
  EXPECT_EQ(UTF8Encode(Under.Dialogs.Questions[0].Text),
            "This will overwrite your customized report. Are you sure you want to continue?");
  EXPECT_EQ(Under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Run Report", u"&Cancel"}));
  Under.Dialogs.Answers = {mrFirstButton};
  EXPECT_TRUE(run.Execute());
  EXPECT_EQ(Under.Dialogs.Questions.size(), 2u);
  // Twice in a row without touching the result: no question.
  EXPECT_TRUE(run.Execute());
  EXPECT_TRUE(run.Execute());
  EXPECT_EQ(Under.Dialogs.Questions.size(), 2u);
  // Changed after the last run: asked again.
  fs::last_write_time(result, fs::file_time_type::clock::now() + std::chrono::hours(1));
  // The only answer queued was used by the earlier run, so this question gets none, and the run is
  // expected to stop.
  EXPECT_FALSE(run.Execute());
  EXPECT_EQ(Under.Dialogs.Questions.size(), 3u);
}

TEST_F(ReportRunTest, AnSQLErrorIsWrittenIntoTheDocumentAndStillCounted) {
  AddTask(u"One", kRunNow, false, 1);
  // A pattern on a yes/no field is no valid statement.
  TReportCompiler& run = Load("Tasks", {{"Subject", "Subject"}}, {{"Done", 3, "yes"}}, kSorted);
  Integer saved = 0;
  run.OnSaveReportResult = [&] { ++saved; };
  // Execute reports true although the statement failed. A caller that wants to know whether the
  // query worked has to look at the status text, as the catalogue test does.
  EXPECT_TRUE(run.Execute());
  ASSERT_GE(Document->ItemCount(), 2);
  const std::string first = UTF8Encode(Document->RVData().GetItemTextW(0));
  EXPECT_EQ(first.rfind("Error in report: ", 0), 0u) << first;
  EXPECT_GT(first.size(), std::string("Error in report: ").size());
  EXPECT_EQ(StyleName(Document->RVData().GetItemStyle(0)), "StartOfReport");
  EXPECT_EQ(Document->RVData().GetItemTextW(1), run.SQL.Text());
  EXPECT_EQ(StyleName(Document->RVData().GetItemStyle(1)), "Header");
  // "Error in report: " is 17 characters long; the status bar shows the message without it.
  EXPECT_EQ(UTF8Encode(run.StatusBarCaption), first.substr(17));
  // A failed run still goes through the save step, and its statistics are written with no items
  // and no time.
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(IniValue("ReportsDefs_1", "LastRun"), "10-03-2021 15:30:00");
  EXPECT_EQ(IniValue("ReportsDefs_1", "NumOfItems"), "0");
  EXPECT_EQ(IniValue("ReportsDefs_1", "TimeTaken"), "0");
}

TEST_F(ReportRunTest, TotalsReadTextsAsNumbersAndEmptyReportsKeepTheirHeader) {
  // "abc" counts as 0 and still counts as a record: the sum is 10 + 0 + 5.5 = 15.5, the average
  // 15.5 / 3 = 5.1666..., the least value 0 and the greatest 10.
  for (const char16_t* subject : {u"10", u"abc", u"5.5"}) AddTask(subject, kRunNow, false, 1);
  TReportCompiler& run = Load("Tasks",
                              {{"Subject", "N", "Count"},
                               {"Subject", "S", "Sum"},
                               {"Subject", "A", "Average"},
                               {"Subject", "Lo", "Min"},
                               {"Subject", "Hi", "Max"},
                               {"Location", "L"}},
                              {}, kSorted);
  ASSERT_TRUE(run.Execute());
  const TRVTableItemInfo* table = Table();
  ASSERT_NE(table, nullptr);
  // The header, three records and the totals, which puts the totals in row 4. The sum stands there
  // bare, while the other totals carry a prefix.
  ASSERT_EQ(table->RowCount(), 5);
  std::vector<std::string> totals;
  for (Integer c = 0; c < table->ColCount(); ++c) totals.push_back(Cell(*table, 4, c));
  EXPECT_EQ(totals, (std::vector<std::string>{"Count: 3", "15.5", "Avg: 5.16666666666667", "Min: 0", "Max: 10", ""}));
  // Without records: the header row and the totals row.
  Exec("DELETE FROM TaskEvents");
  // The same compiler runs again on the emptied table. The document is filled anew, so the first
  // table found is the one of this run.
  ASSERT_TRUE(run.Execute());
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(Table()->RowCount(), 2);
  EXPECT_EQ(Cell(*Table(), 0, 1), "S\t");
  EXPECT_EQ(Cell(*Table(), 1, 0), "Count: 0");
  EXPECT_EQ(UTF8Encode(run.StatusBarCaption), "Reported 0 matching record(s) in 1 second(s).");
  // No totals: the header row alone.
  Load("Tasks", {{"Subject", "S"}}, {}, kSorted);
  ASSERT_TRUE(Compiler->Execute());
  EXPECT_EQ(Table()->RowCount(), 1);
}

TEST_F(ReportRunTest, TheVerticalLayoutPutsEveryRecordOnANewPage) {
  AddTask(u"Alpha", kRunNow, false, 1);
  AddTask(u"Beta", kRunNow, false, 2);
  TReportCompiler& run = Load("Tasks", {{"Subject", "Subject"}, {"PercentComplete", "Pct", "Sum"}}, {},
                              kSorted + "Layout=Vertical\nAfterEachRecord=Page Break\nStartOfReportText=Start\n");
  ASSERT_TRUE(run.Execute());
  EXPECT_EQ(Table(), nullptr);
  // Each field becomes a paragraph of label, tab and value. An empty paragraph divides the last
  // record from the totals, and the sum is 1 + 2 = 3.
  EXPECT_EQ(Paragraphs(), "Start|Subject\tAlpha|Pct\t1|Subject\tBeta|Pct\t2||Sum Pct\t3");
  std::vector<Integer> breaks;
  for (Integer i = 0; i < Document->ItemCount(); ++i)
    if (Document->RVData().GetItem(i).PageBreakBefore) breaks.push_back(i);
  // Item 0 is the start text. Each record takes four items, a label and a value for each of its
  // two fields, so the records begin at items 1 and 5. The first one also starts a new page.
  EXPECT_EQ(breaks, (std::vector<Integer>{1, 5}));
  // No link columns in this layout, and no links.
  EXPECT_EQ(run.SQL.SelectList.find(u"RUid"), WideString::npos);
  // Item 2 is the value "Alpha".
  EXPECT_FALSE(Styles.TextStyles.at(Document->RVData().GetItemStyle(2)).Jump);
  // Separator lines and blank lines instead.
  Load("Tasks", {{"Subject", "Subject"}}, {}, kSorted + "Layout=Vertical\nAfterEachRecord=Separator Line\n");
  ASSERT_TRUE(Compiler->Execute());
  // The separator also follows the last record, just as the blank line does in the next layout,
  // whose text therefore ends in a bar.
  EXPECT_EQ(Paragraphs(), "Subject\tAlpha|---|Subject\tBeta|---");
  Load("Tasks", {{"Subject", "Subject"}}, {}, kSorted + "Layout=Vertical\nAfterEachRecord=Blank Line\n");
  ASSERT_TRUE(Compiler->Execute());
  EXPECT_EQ(Paragraphs(), "Subject\tAlpha||Subject\tBeta|");
}

TEST_F(ReportRunTest, ExportRowsReadBackAsCsvAndTabSeparatedValues) {
  // The subject holds whatever can break a delimited file: quotes, a comma, a tab and a line
  // break. It has to come back as one field under either separator.
  AddTask(u"say \"hi\", then\tgo\r\nnext line", kRunNow, false, 1.5);
  AddTask(u"Ωμέγα 東京", kRunNow, false, 2);
  for (const std::string separator : {",", "tab"}) {
    SCOPED_TRACE(separator);
    TReportCompiler& run = Load("Tasks", {{"Subject", "Sub \"ject\""}, {"PercentComplete", "Pct"}}, {}, kSorted);
    const std::string file = Under.Folder.Path() + "export.csv";
    run.ExportFileName = UTF8Decode(file);
    run.ExportMode = 1;
    run.ExportSeparator = separator == "tab" ? u'\t' : u',';
    ASSERT_TRUE(run.Execute());
    const auto rows = CsvRows(file, separator == "tab" ? "tab" : ",");
    // The first row is the column labels, quoted by the same rules as the data. Both passes write
    // the same file name, so the second must replace the first file and not add to it.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"Sub \"ject\"", "Pct"},
                                                           {"say \"hi\", then\tgo\r\nnext line", "1.5"},
                                                           {"Ωμέγα 東京", "2"}}));
  }
  TReportCompiler& vertical = Load("Tasks", {{"Subject", "S"}, {"PercentComplete", "P"}}, {},
                                   kSorted + "Layout=Vertical\n");
  const std::string file = Under.Folder.Path() + "vertical.csv";
  vertical.ExportFileName = UTF8Decode(file);
  // The separator is left as the compiler sets it by default, which the reading below takes to be
  // a comma.
  vertical.ExportMode = 1;
  ASSERT_TRUE(vertical.Execute());
  // An export of the vertical layout has no row of labels.
  EXPECT_EQ(CsvRows(file, ","), (std::vector<std::vector<std::string>>{{"say \"hi\", then\tgo\r\nnext line", "1.5"},
                                                                       {"Ωμέγα 東京", "2"}}));
}

TEST_F(ReportSourcesTest, ValueRulesLinksAndDateFormatsBySource) {
  // Events: options and state words, the recurrence text, the calendar link.
  {
    TPlixDBTable& t = Under.Dm.Table("DayViewEvents");
    t.SetActive(true);
    t.Append();
    t.SetWideString("Subject", u"Standup");
    t.SetDateTime("StartDate", kRunNow);
    t.SetDateTime("EndDate", kRunNow + 1.0 / 24);
    t.SetInteger("Options", 3);
    t.SetInteger("State", 3);
    t.SetWideString("ResourceID", u"2");
    t.Post();
    const Integer id = t.GetInteger("id");
    Load("Events", {{"Subject", "S"}, {"Options", "O"}, {"State", "St"}, {"StartDate", "When"}}, {},
         "ReportSortColumn=Subject\nReportSortDirection=Ascending\n");
    ASSERT_TRUE(Compiler->Execute()) << UTF8Encode(Compiler->StatusBarCaption);
    ASSERT_NE(Table(), nullptr) << Paragraphs();
    EXPECT_EQ(Cell(*Table(), 1, 1), "All Day");
    EXPECT_EQ(Cell(*Table(), 1, 2), "Out of Office");
    EXPECT_EQ(Cell(*Table(), 1, 3), "15:30:00, 10/03/2021");
    // The link is made of the start date, the event's id and its ResourceID.
    EXPECT_EQ(UTF8Encode(Table()->Cells(1, 0)->GetItemTag(0)), "calendarfd://10-03-2021@" + std::to_string(id) + "^2");
    // The two toggles and the custom format.
    const std::pair<std::pair<bool, bool>, const char*> toggles[] = {
        {{true, true}, "15:30:00, Wed Wednesday, 10 March 2021"},
        {{true, false}, "15:30:00, Wednesday, 10 March 2021"},
        {{false, true}, "15:30:00, Wed 10/03/2021"}};
    // The flags are read at each Execute, so no new Load is needed. The short day name is put
    // before the date whatever the pattern, and together with the long pattern, which names the
    // day itself, it gives "Wed Wednesday".
    for (const auto& [flags, text] : toggles) {
      Compiler->UseLongDateFormat = flags.first;
      Compiler->ShowDOWinDate = flags.second;
      ASSERT_TRUE(Compiler->Execute());
      EXPECT_EQ(Cell(*Table(), 1, 3), text);
    }
    Load("Events", {{"StartDate", "When"}, {"EndDate", "To", "None", "DisplayFormat=yyyy-mm-dd\n"}}, {},
         "ReportSortColumn=Subject\nCustomDateFormat=d mmm yy\n");
    ASSERT_TRUE(Compiler->Execute());
    // CustomDateFormat serves the column without a format of its own. In the next column
    // DisplayFormat goes before it and gives "2021-03-10".
    EXPECT_EQ(Cell(*Table(), 1, 0), "10 Mar 21");
    EXPECT_EQ(Cell(*Table(), 1, 1), "2021-03-10");
  }
  // Finance: the type words and the item link.
  {
    TPlixDBTable& t = Under.Dm.Table("FinanceTrans");
    t.SetActive(true);
    for (const Integer type : {0, 3, 20, 7}) {
      t.Append();
      t.SetWideString("Description", UTF8Decode("T" + std::to_string(type)));
      t.SetInteger("FinanceType", type);
      t.SetInteger("FolderId", 3);
      t.Post();
    }
    const Integer last = t.GetInteger("id");
    Load("Finance", {{"Description", "D"}, {"FinanceType", "Kind"}}, {},
         "ReportSortColumn=Description\nReportSortDirection=Ascending\n");
    ASSERT_TRUE(Compiler->Execute()) << UTF8Encode(Compiler->StatusBarCaption);
    ASSERT_EQ(Table()->RowCount(), 5);
    std::vector<std::string> kinds;
    for (Integer r = 1; r <= 4; ++r) kinds.push_back(Cell(*Table(), r, 1));
    // The rows are sorted as text: T0, T20, T3, T7, so type 20 stands before type 3. Type 7 has no
    // word and shows its number. T7 was also posted last, which is why row 4 carries the last id.
    EXPECT_EQ(kinds, (std::vector<std::string>{"General", "Purchases Header", "Bank", "7"}));
    EXPECT_EQ(UTF8Encode(Table()->Cells(4, 0)->GetItemTag(0)), "financetrans://3/" + std::to_string(last));
  }
  // Bookmarks: the status with its reason phrase, an unrated rating.
  {
    TPlixDBTable& t = Under.Dm.Table("Bookmarks");
    t.SetActive(true);
    t.Append();
    t.SetWideString("Title", u"Home");
    t.SetInteger("Status", 404);
    // A rating of -1 is shown as a word and not as a number.
    t.SetInteger("flag2", -1);
    t.Post();
    Load("Bookmarks", {{"Title", "T"}, {"Status", "St"}, {"flag2", "R"}}, {}, "ReportSortColumn=Title\n");
    ASSERT_TRUE(Compiler->Execute()) << UTF8Encode(Compiler->StatusBarCaption);
    EXPECT_EQ(Cell(*Table(), 1, 1), "404 Not Found");
    EXPECT_EQ(Cell(*Table(), 1, 2), "Unrated");
  }
  // Messages: the read state by the signed-in user's bit.
  {
    TPlixDBTable& t = Under.Dm.Table("EmailList");
    t.SetActive(true);
    // With mail index 1 the user's bit is 1 << 1 = 2. The value 1 lacks that bit and reads as
    // unread; 2 and 3 both have it.
    for (const Integer bits : {1, 2, 3}) {
      t.Append();
      t.SetWideString("Subject", UTF8Decode("M" + std::to_string(bits)));
      t.SetInteger("HasReadMU", bits);
      t.Post();
    }
    Under.Dm.SignInState().UserMailIndex = 1;  // bit value 2
    Load("Messages", {{"Subject", "S"}, {"HasReadMU", "Read"}}, {}, "ReportSortColumn=Subject\n");
    ASSERT_TRUE(Compiler->Execute()) << UTF8Encode(Compiler->StatusBarCaption);
    ASSERT_EQ(Table()->RowCount(), 4);
    EXPECT_EQ(Cell(*Table(), 1, 1), "False");
    EXPECT_EQ(Cell(*Table(), 2, 1), "True");
    EXPECT_EQ(Cell(*Table(), 3, 1), "True");
  }
}

TEST_F(ReportSourcesTest, ExtraFieldsBecomeLabelAndValueParagraphs) {
  TPlixDBTable& t = Under.Dm.Table("Contacts");
  t.SetActive(true);
  t.Append();
  t.SetWideString("FileAs", u"Lindqvist, Åsa");
  // Each line is a name, a tab and a value. The second line has a blank name and the third a blank
  // value, and both are dropped, which leaves the shoe size and the last "Pet" line.
  t.SetWideMemo("ExtraFields", u"Shoe size\t38\r\n \tempty name\r\nPet\t  \r\nPet\tCat");
  t.Post();
  Load("Contacts", {{"ExtraFields", "Extra"}, {"FileAs", "Name"}}, {}, "ReportSortColumn=FileAs\n");
  ASSERT_TRUE(Compiler->Execute()) << UTF8Encode(Compiler->StatusBarCaption);
  const TRVTableItemInfo* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Cell(*table, 1, 0), "Shoe size\t38\r\nPet\tCat");
  EXPECT_EQ(Cell(*table, 1, 1), "Lindqvist, Åsa");
  // Within the cell the name takes the label style and the value the data style of column 1, so
  // one cell mixes two styles.
  EXPECT_EQ(StyleName(table->Cells(1, 0)->GetItemStyle(0)), "Label1");
  EXPECT_EQ(StyleName(table->Cells(1, 0)->GetItemStyle(1)), "Data1");
  Load("Contacts", {{"ExtraFields", "Extra"}}, {}, "ReportSortColumn=FileAs\nLayout=Vertical\nAfterEachRecord=Nothing\n");
  ASSERT_TRUE(Compiler->Execute());
  // In the vertical layout the column's label stands alone in a paragraph, and the pairs follow in
  // paragraphs of their own.
  EXPECT_EQ(Paragraphs(), "Extra\t|Shoe size\t38|Pet\tCat");
}

TEST_F(ReportSourcesTest, OnlyTheFirstTwentyFiveColumnRowsAreRead) {
  AddTask(u"One", kRunNow, false, 1);
  std::vector<TCol> columns;
  // A column of no catalogue field gets no working record: the labels stay
  // over their values.
  columns.push_back({"NotAField", "Ghost"});
  // Together with the ghost this makes 26 columns. The first 25 are read, that is the ghost and C1
  // to C24. The ghost is then dropped, which leaves 24, and C25 is not reached.
  for (int i = 1; i <= 25; ++i) columns.push_back({"Subject", "C" + std::to_string(i)});
  TReportCompiler& run = Load("Tasks", columns, {}, kSorted);
  ASSERT_TRUE(run.Execute());
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(run.Definition.Columns.size(), 24u);
  EXPECT_EQ(Table()->ColCount(), 24);
  EXPECT_EQ(Cell(*Table(), 0, 0), "C1\t");
  EXPECT_EQ(Cell(*Table(), 0, 23), "C24\t");
  EXPECT_EQ(Cell(*Table(), 1, 23), "One");
  columns.erase(columns.begin());
  // Now the 25 valid columns fill the limit and Location, the 26th, is left out of the table and
  // of the statement.
  columns.push_back({"Location", "C26"});
  TReportCompiler& full = Load("Tasks", columns, {}, kSorted);
  ASSERT_TRUE(full.Execute());
  EXPECT_EQ(Table()->ColCount(), 25);
  EXPECT_EQ(full.SQL.SelectList.find(u"Location"), WideString::npos);
}

// Every column and condition field of every source that its table has
// runs as a statement.
TEST_F(ReportSourcesTest, EveryCatalogueFieldCompilesToARunnableStatement) {
  // Indexed by source.Kind, so the order must follow the kinds; the empty first entry is the
  // unused 0. Two kinds read from Folders.
  const char* tables[] = {"", "Contacts", "TaskEvents", "DayViewEvents", "Folders", "Folders", "Bookmarks",
                          "PlannerRecs", "MindMapRecs", "EmailList", "Resources", "FinanceTrans"};
  // Fields the compiler works out itself. No table has a column of these names, so the check for
  // presence must let them pass.
  const std::set<std::string> computed = {"DueDuration", "UnitCost", "Anniversarythisyear", "Birthdatethisyear",
                                          "agetoday", "ageexact"};
  for (const TReportTableInfo& source : ReportTables()) {
    SCOPED_TRACE(UTF8Encode(source.Word));
    std::set<std::string> present;
    {
      // SELECT * gives the names of the columns even when the table has no rows. The block ends
      // the query before reports run on the same database.
      TPlixDBQuery query(&Under.Dm.VxOrg());
      query.GetSQL().SetText(UTF8Decode(std::string("SELECT * FROM ") + tables[source.Kind]));
      query.Open();
      for (Integer i = 0; i < query.GetFieldCount(); ++i) present.insert(query.GetFieldName(i));
    }
    TReportFieldCatalogue catalogue;
    catalogue.Fill(source.Kind);
    std::vector<TCol> columns;
    std::vector<TCond> conditions;
    std::string sort;
    for (Integer i = 1; i <= catalogue.Count(); ++i) {
      const TDBFieldsMap& entry = catalogue.Entry(i);
      if (entry.FieldName == u"-") continue;
      const std::string field = UTF8Encode(entry.FieldName);
      // The schema lacks some fields the catalogue offers (the note says which).
      if (field.find('.') == std::string::npos && !computed.count(field) && !present.count(field)) {
        std::printf("%s: no column %s\n", tables[source.Kind], field.c_str());
        continue;
      }
      if (entry.AllowColumn) columns.push_back({field, field});
      if (entry.AllowSort && sort.empty()) sort = field;
      if (!entry.AllowCondition) continue;
      // The value has to suit the kind of the field: a word for a moment, a word for yes or no, or
      // a digit that serves as text and as number.
      const char* value = entry.Kind == rfkDateTime ? "end of week" : entry.Kind == rfkYesNo ? "done" : "1";
      conditions.push_back({field, entry.Kind == rfkText ? 3 : 1, value});
      // Operator 11 asks for a blank. Together with the condition before it no row can match, so a
      // count of 0 is expected even from tables that SetUp does not empty.
      conditions.push_back({field, 11, ""});
    }
    // A report reads no more than 25 columns, so the rest would go untested. Sixty columns, for
    // example, run as 25, 25 and 10, each part with the full list of conditions.
    for (std::size_t from = 0; from < columns.size(); from += 25) {
      const std::vector<TCol> part(columns.begin() + static_cast<std::ptrdiff_t>(from),
                                   columns.begin() + static_cast<std::ptrdiff_t>(std::min(columns.size(), from + 25)));
      Load(UTF8Encode(source.Word), part, conditions,
           "ReportSortColumn=" + sort + "\nReportSortDirection=Descending\n");
      ASSERT_TRUE(Compiler->Execute());
      // This is the real check: Execute also returns true after an SQL error, and the status text
      // then holds the error. The statement is printed with the failure.
      EXPECT_EQ(UTF8Encode(Compiler->StatusBarCaption), "Reported 0 matching record(s) in 1 second(s).")
          << UTF8Encode(Compiler->SQL.Text());
    }
  }
}

TEST_F(ReportRunTest, TheResultShowsInAReadOnlyView) {
  const char16_t* subjects[] = {u"Call the printer", u"Send the quarterly figures", u"Renew the lease", u"Plan the move"};
  for (int i = 0; i < 4; ++i) AddTask(subjects[i], EncodeDate(2021, 3, 8) + 2 * i, i == 3, 25.0 * i);
  Load("Tasks",
       {{"Subject", "Subject", "Count", "ColumnWidth=220\nLabelFontStyle=DejaVu Sans,9,[fsBold],clBlack,0,0\n"
                                        "DataFontStyle=DejaVu Sans,9,[],clNavy,0,0\n"},
        {"DueDate", "Due Date", "None", "ColumnWidth=110\n"},
        {"DueDuration", "Due", "None", "ColumnWidth=140\n"},
        {"PercentComplete", "Done %", "Average", "ColumnAlign=Right\nDisplayFormat=%.0f %%\n"}},
       {}, kSorted + "StartOfReportText=Tasks Report listing [Count] Tasks\n"
                     "StartOfReportTextFontStyle=DejaVu Sans,14,[fsBold],clMaroon,0,0\n"
                     "EndOfReportText=Printed [date]\nTableBorderColor=$00C0C0C0\n");
  ASSERT_TRUE(Compiler->Execute());
  TMemoryStream stream;
  Document->SaveRVFToStream(stream, false);
  // Writing leaves the position at the end of the stream; reading has to start from the beginning.
  stream.SetPosition(0);
  // The view gets a style list of its own instead of the editor's. It is declared before the view,
  // which keeps a pointer to it, and so outlives it.
  TRVStyle viewStyles;
  TRichView view(nullptr);
  view.SetStyle(&viewStyles);
  ASSERT_TRUE(view.LoadRVFFromStream(stream));
  view.SetBounds(0, 0, 640, 300);
  view.Show();
  view.Format();
  EXPECT_EQ(view.ItemCount(), Document->ItemCount());
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path folder = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "reports-screenshots";
  fs::create_directories(folder);
  const std::string file = (folder / "ReportDocument.png").string();
  ASSERT_TRUE(VclTest::GrabPng(&view, file));
  // A rough guard against an empty picture; the look itself is left to whoever opens the file.
  EXPECT_GT(fs::file_size(file), 1000u);
}

// The compiled statement against a model of the rows: random tasks, random
// conditions on a text, a number, a yes/no and a date field.
TEST_F(ReportSourcesTest, RandomConditionsSelectWhatAModelOfTheRowsSelects) {
  // VX_REPORT_SEED and VX_REPORT_ROUNDS repeat a failure or run longer. Without them a fixed seed
  // and 40 rounds keep the test the same from run to run. A text that is no number makes the
  // conversion throw.
  const char* seedText = std::getenv("VX_REPORT_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::stoul(seedText)) : 144u;
  const char* roundsText = std::getenv("VX_REPORT_ROUNDS");
  const int rounds = roundsText != nullptr ? std::stoi(roundsText) : 40;
  std::mt19937 random(seed);
  struct TRow {
    std::u16string Subject;
    int Percent;
    bool Done;
    TDateTime Due;
    Integer Id;
  };
  // Chosen to differ in small ways: by case, by quotes, by one word inside another, the empty
  // text, and "%", which is a wildcard in a pattern but plain text in a comparison for equality.
  const std::u16string words[] = {u"call", u"Call", u"mail \"x\"", u"plan", u"", u"call back", u"%", u"recall"};
  std::vector<TRow> rows;
  for (int i = 0; i < 30; ++i) {
    // The percentages step by 25 from 0 to 100. The due dates run from 1 to 20 March at midnight
    // or noon, so some fall exactly on the start of a day and tell "<" from "<=".
    TRow row{words[random() % 8], static_cast<int>(random() % 5) * 25, random() % 2 == 0,
             EncodeDate(2021, 3, 1) + static_cast<int>(random() % 20) + (random() % 2) * 0.5, 0};
    row.Id = AddTask(row.Subject, row.Due, row.Done, row.Percent);
    rows.push_back(row);
  }
  TReportFieldCatalogue catalogue;
  catalogue.Fill(rtkTasks);
  // The same anchors go to the model and to BuildReportSQL, so both mean the same moment by
  // "today" or "end of week".
  const TReportDateAnchors anchors = TReportDateAnchors::At(kRunNow);
  const std::pair<const char16_t*, TDateTime> dates[] = {
      {u"start of week", anchors.StartOfWeek}, {u"end of week", anchors.EndOfWeek}, {u"today", anchors.StartOfToday},
      {u"tomorrow", anchors.StartOfTomorrow},  {u"now", kRunNow}};
  for (int round = 0; round < rounds; ++round) {
    TReportDefinition def;
    def.Table = rtkTasks;
    // The table layout also selects RUid, through which the result is read below; the vertical
    // layout leaves that column out.
    def.ClassicTable = true;
    def.SortField = u"Subject";
    TRepColumnDefs column;
    column.FieldExpression = u"Subject";
    def.Columns.push_back(column);
    // One predicate for each condition of the statement. A row is expected when it passes them
    // all.
    std::vector<std::function<bool(const TRow&)>> tests;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < count; ++k) {
      const int field = static_cast<int>(random() % 4);
      TRepConditionDef c{k + 1, 8, u"", 0, u""};
      if (field == 0) {
        const int ops[] = {3, 4, 5, 6, 9, 10, 11, 12};
        c.Field = u"Subject";
        c.Operator = ops[random() % 8];
        c.Value = words[random() % 8];
        const std::u16string v = c.Value;
        const int op = c.Operator;
        // This also skips the push_back at the end of the loop, so neither the statement nor the
        // model gets the condition. A round may end up with none, and then all rows are expected,
        // as all_of is true for an empty list.
        if (c.Value.empty() && op != 11 && op != 12) continue;  // left out
        // The engine compares texts with regard to case. An empty subject is
        // stored as NULL, which only the blank test and "<>" select.
        tests.push_back([=](const TRow& r) {
          const std::u16string& s = r.Subject;
          // Because of NULL, "does not contain" (4) and "is not blank" (12) both pass over an
          // empty subject.
          if (s.empty()) return op == 11 || op == 6;
          switch (op) {
            // For "call" this takes "call", "call back" and "recall" but not "Call". A lone "%"
            // matches any text that is not NULL, and so its opposite below matches none.
            case 3: return v == u"%" ? true : s.find(v) != std::u16string::npos;
            case 4: return v == u"%" ? false : s.find(v) == std::u16string::npos;
            // Equality is no pattern: "%" here finds just the subject "%".
            case 5: return s == v;
            case 6: return s != v;
            case 9: return v == u"%" ? true : s.rfind(v, 0) == 0;
            // The length is compared first; without that, size() - v.size() would wrap around for
            // a subject shorter than the value.
            case 10: return v == u"%" ? true : s.size() >= v.size() && s.compare(s.size() - v.size(), v.size(), v) == 0;
            case 11: return false;
            default: return true;
          }
        });
      } else if (field == 1) {
        const int ops[] = {1, 2, 5, 6, 7, 8};
        c.Field = u"PercentComplete";
        c.Operator = ops[random() % 6];
        // Drawn from the same steps as the rows, so equality and the limits of "<=" and ">=" are
        // really hit.
        const int v = static_cast<int>(random() % 5) * 25;
        c.Value = UTF8Decode(std::to_string(v));
        const int op = c.Operator;
        tests.push_back([=](const TRow& r) {
          switch (op) {
            case 1: return r.Percent >= v;
            case 2: return r.Percent <= v;
            case 5: return r.Percent == v;
            case 6: return r.Percent != v;
            case 7: return r.Percent < v;
            default: return r.Percent > v;
          }
        });
      } else if (field == 2) {
        c.Field = u"Done";
        c.Operator = random() % 2 == 0 ? 5 : 6;
        const bool yes = random() % 2 == 0;
        // The blank and the capitals are on purpose: the word has to be understood in spite of
        // them.
        c.Value = yes ? u" DONE" : u"open";
        const int op = c.Operator;
        tests.push_back([=](const TRow& r) { return op == 5 ? r.Done == yes : r.Done != yes; });
      } else {
        const int ops[] = {1, 2, 7, 8};
        c.Field = u"DueDate";
        c.Operator = ops[random() % 4];
        const auto& [word, moment] = dates[random() % 5];
        c.Value = word;
        const int op = c.Operator;
        // A copy, because a lambda cannot capture a structured binding before C++20.
        const TDateTime m = moment;
        tests.push_back([=](const TRow& r) {
          switch (op) {
            // Whole moments are compared, not days. "Today" is midnight of 10 March, so a task due
            // at noon that day is after it and fails "<=".
            case 1: return r.Due >= m;
            case 2: return r.Due <= m;
            case 7: return r.Due < m;
            default: return r.Due > m;
          }
        });
      }
      def.Conditions.push_back(c);
    }
    const TReportSQL sql = BuildReportSQL(def, catalogue, anchors);
    SCOPED_TRACE(UTF8Encode(sql.Text()));
    // A multiset, so a statement that returned a row twice would be noticed; a plain set would
    // hide it.
    std::multiset<Integer> expected;
    for (const TRow& r : rows)
      if (std::all_of(tests.begin(), tests.end(), [&](const auto& t) { return t(r); })) expected.insert(r.Id);
    TPlixDBQuery query(&Under.Dm.VxOrg());
    query.GetSQL().SetText(sql.Text());
    // Dates are not written into the statement's text but passed as named parameters, and the
    // query cannot run before each has its value.
    for (const auto& [name, moment] : sql.DateParams) query.ParamByName(name)->SetAsDateTime(moment);
    ASSERT_NO_THROW(query.Open());
    std::multiset<Integer> got;
    for (query.First(); !query.GetEof(); query.Next()) got.insert(query.GetInteger("RUid"));
    EXPECT_EQ(got, expected);
  }
}

// A document's stored body goes after its record, before the table; its
// column keeps its place in the table, empty.
TEST_F(ReportSourcesTest, StoredBodiesStandBeforeTheTable) {
  TRVStyle bodyStyles;
  bodyStyles.TextStyles[0].Unicode = true;
  TRVDocument body(&bodyStyles);
  // The body is made as a real document and saved as XML, the form in which the compiler is to
  // find it in the database.
  body.RVData.AddNLW(u"The body of the document", 0, 0);
  TRichViewXML xml;
  xml.RichView = &body;
  const AnsiString stored = xml.SaveToString();
  TPlixDBTable& folders = Under.Dm.Table("Folders");
  folders.SetActive(true);
  folders.Append();
  folders.SetWideString("Name", u"Report body test");
  folders.SetInteger("FolderType", 202);
  folders.Post();
  const Integer id = folders.GetInteger("id");
  TPlixDBTable& props = Under.Dm.Table("NoteProperties");
  props.SetActive(true);
  props.Append();
  // Ties the body to the record in Folders; the id exists once that record has been posted.
  props.SetInteger("NoteId", id);
  {
    // The block ends the stream before Post, so that no write to the field is still open when the
    // record is stored.
    auto stream = props.CreateBlobStream("DocumentBody", TPlixDBTable::bsWrite);
    stream->WriteBuffer(stored.data(), static_cast<Integer>(stored.size()));
  }
  props.Post();
  Load("Documents", {{"Folders.Name", "Name"}, {"NoteProperties.DocumentBody", "Body"}, {"CreationDate", "Made"}},
       {{"Folders.Name", 5, "Report body test"}}, "ReportSortColumn=Folders.Name\n");
  ASSERT_TRUE(Compiler->Execute()) << UTF8Encode(Compiler->StatusBarCaption);
  // The condition on the name picks out this one record, since Folders is not emptied between
  // cases.
  EXPECT_EQ(Compiler->RecordCount, 1);
  EXPECT_EQ(Document->RVData().GetItemTextW(0), u"The body of the document");
  const TRVTableItemInfo* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->ColCount(), 3);
  EXPECT_EQ(Cell(*table, 0, 1), "Body\t");
  EXPECT_EQ(Cell(*table, 1, 0), "Report body test");
  // The body's column keeps its label and its place but stays empty here, as the text already
  // stands before the table. Dropping the column would shift "Made" to the left.
  EXPECT_EQ(Cell(*table, 1, 1), "");
  // The link of a document ends in its id in Folders, not in that of the NoteProperties record.
  EXPECT_EQ(UTF8Encode(table->Cells(1, 0)->GetItemTag(0)), "quillary://id." + std::to_string(id));
}
