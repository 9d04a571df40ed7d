// The report list, the parameter rows and the commands of the reports
// window's model, each checked on the file it writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ReportsFixture.h"
#include "sections/reports/ReportSettingsFile.h"

namespace {

// Adds one helper to the shared fixture: the tests that need a hand-written settings file put it
// in place before the model reads it. The others let the model write its own file through
// CreateReport.
class ReportsModelTest : public ReportsFixture {
protected:
  // The parent folders are made first because a test starts without "Data Files". Content replaces
  // what the default file held, so one call has to carry every section the test needs.
  void WriteDefaultFile(const std::string& Content) {
    fs::create_directories(Folder.Path() + "Data Files/Reports");
    WriteFileContent(DefaultFile(), Content);
  }
};

// Takes the direct children in row order and goes no deeper, so comparing the result checks the
// sort order as well as the captions. The reports under a group need a call of their own with the
// group's row.
std::vector<std::string> Captions(const TRepListRow& Row) {
  std::vector<std::string> captions;
  for (const TRepListRow& child : Row.Children) captions.push_back(UTF8Encode(child.Data.Caption));
  return captions;
}

}  // namespace

// Of the seven reports in the file four are listed. The rest are dropped for three different
// reasons: a State, a table word that does not match, and a table the user has no right to.
TEST_F(ReportsModelTest, TheListHoldsTheRootTheAccessibleGroupsAndTheLiveReportsSortedByCaption) {
  // Report 3 is hidden although its State is not "Deleted": for a report, a different word there
  // hides it too. Report 4 is dropped because "events" in lower case is not the table word
  // "Events".
  WriteDefaultFile(
      "[ReportsConfig]\nNumOfReports=7\n"
      "[ReportsDefs_1]\nReportName=zeta\nReportTable=Contacts\n"
      "[ReportsDefs_2]\nReportName=Alpha\nReportTable=Contacts\n"
      "[ReportsDefs_3]\nReportName=beta\nReportTable=Contacts\nState=whatever\n"
      "[ReportsDefs_4]\nReportName=Lower word\nReportTable=events\n"
      "[ReportsDefs_5]\nReportName=Calendar\nReportTable=Events\n"
      "[ReportsDefs_6]\nReportName=Hidden table\nReportTable=Finance\n"
      "[ReportsDefs_7]\nReportName=alpha\nReportTable=Contacts\n");
  // No "Access Finance" (103) and no "Access Planner" (6).
  GrantRights({1, 2, 3, 4, 5, 7, 8, 9, 12, 52, 53});
  // Focus is put on report 2 before the list is loaded again. The check near the end expects the
  // same number to be focused afterwards, so a reload has to find the row by number and not by
  // position.
  Model->FocusListRow(2);
  Model->LoadReportList();
  const TRepListRow& root = Model->ReportList();
  EXPECT_EQ(root.Data.Number, -10000);
  EXPECT_EQ(root.Data.Kind, -10000);
  EXPECT_EQ(root.Data.ImageIndex, 12);
  EXPECT_EQ(root.Data.Caption, u"ReportSettings");
  // The count comes from the file and includes the reports that are not listed. It has to, as the
  // next new report takes its number from it.
  EXPECT_EQ(Model->NumOfReports(), 7);
  // Groups are shown even when they hold no report, as with Bookmarks here. Finance and Planner
  // are missing because their rights were not granted.
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"Bookmarks", "Contacts", "Documents", "Events", "Journals",
                                                      "Messages", "Noteboard", "Resources", "Tasks"}));
  using TGroup = std::tuple<Integer, Integer, Integer>;
  std::vector<TGroup> groups;
  for (const TRepListRow& group : root.Children)
    groups.emplace_back(group.Data.Number, group.Data.Kind, group.Data.ImageIndex);
  // A group's number is its table kind negated, so Bookmarks, kind 6, is row -6. Report numbers
  // are positive, so one number is enough to tell which sort of row is meant;
  // FocusListRow(-rtkTasks) in later tests relies on this.
  EXPECT_EQ(groups, (std::vector<TGroup>{{-6, 6, 22}, {-1, 1, 11}, {-4, 4, 15}, {-3, 3, 10}, {-5, 5, 13},
                                         {-9, 9, 26}, {-8, 8, 14}, {-10, 10, 40}, {-2, 2, 17}}));
  const TRepListRow& contacts = root.Children[1];
  // Case does not count in the sort: "Alpha" and "alpha" stand together ahead of "zeta". Of these
  // two, report 2 comes before report 7.
  EXPECT_EQ(Captions(contacts), (std::vector<std::string>{"Alpha", "alpha", "zeta"}));
  EXPECT_EQ(contacts.Children[0].Data.Number, 2);
  EXPECT_EQ(contacts.Children[1].Data.Number, 7);
  EXPECT_EQ(contacts.Children[0].Data.ImageIndex, 39);
  // On a report row Kind is the kind of its table, 1 for Contacts, while Number is the report's
  // own.
  EXPECT_EQ(contacts.Children[0].Data.Kind, 1);
  EXPECT_EQ(Captions(root.Children[3]), std::vector<std::string>{"Calendar"});
  ASSERT_NE(Model->FocusedRow(), nullptr);
  EXPECT_EQ(Model->FocusedRow()->Data.Number, 2);
  // The numbers come in display order, group by group: 2, 7 and 1 under Contacts, then 5 under
  // Events.
  EXPECT_EQ(ListedReports(), (std::vector<Integer>{2, 7, 1, 5}));
}

TEST_F(ReportsModelTest, TheRowsOfADefinitionFollowTheTableWithColumnsSortedByOrder) {
  // For columns and conditions just the exact word "Deleted" hides a row. Column 3 and condition 2
  // carry "deleted" and stay, column 2 and condition 3 go. This is stricter than the rule for
  // reports, where "whatever" was enough.
  WriteDefaultFile(
      "[ReportsConfig]\nNumOfReports=1\n"
      "[ReportsDefs_1]\nReportTable=Contacts\nNumOfColumns=3\nNumOfConditions=3\n"
      "[ReportsDefs_1_Column_1]\nDataField=FileAs\nDataFieldOrder=2\n"
      "[ReportsDefs_1_Column_2]\nDataField=Title\nState=Deleted\n"
      "[ReportsDefs_1_Column_3]\nDataField=LastName\nDataFieldOrder=1\nState=deleted\n"
      "[ReportsDefs_1_Condition_1]\nFieldName=FileAs\nConditionOperator=5\nConditionValue=Smith\n"
      "[ReportsDefs_1_Condition_2]\nState=deleted\n"
      "[ReportsDefs_1_Condition_3]\nState=Deleted\n");
  Model->LoadReportList();
  // Focusing the report row is what loads its definition; the parameter rows read below are those
  // of report 1.
  Model->FocusListRow(1);
  using TRow = std::tuple<Integer, std::string, Integer, Integer, Integer>;  // role, caption, editor, depth, number
  std::vector<TRow> rows;
  // Flattens the tree with each parent ahead of its children, so one vector comparison covers
  // order, nesting and content. It is a std::function because a lambda held in an auto variable
  // could not call itself by name.
  std::function<void(const std::vector<TRepParamRow>&, Integer)> walk = [&](const std::vector<TRepParamRow>& level,
                                                                             Integer depth) {
    for (const TRepParamRow& row : level) {
      rows.emplace_back(row.Data.Role, UTF8Encode(row.Data.Caption), row.Data.EditorKind, depth, row.Data.Number);
      walk(row.Children, depth + 1);
    }
  };
  walk(Model->Params(), 0);
  // A condition is captioned with its field name, and with "Choose Field" while it has none, as
  // condition 2 shows. Group rows have a negative role, editor -1 and number 0.
  std::vector<TRow> expected = {
      {-1, "Filter Conditions", -1, 0, 0}, {5000, "FileAs", 8, 1, 1}, {5000, "Choose Field", 8, 1, 2},
      {-2, "Data Columns", -1, 0, 0}};
  // Column 3 (State "deleted", order 1) comes before column 1 (order 2).
  for (Integer column : {3, 1}) {
    // The column row and its nine children all carry the column's number from the file, not its
    // place on screen: the first column shown has number 3.
    expected.emplace_back(100, "Data Field", 4, 1, column);
    const std::pair<Integer, const char*> children[] = {
        {103, "Column Label"}, {109, "Display Format"}, {104, "Label Font Style"}, {105, "Data Font Style"},
        {106, "Label Cell Background Color"}, {107, "Data Cell Background Color"}, {101, "Column Width"},
        {102, "Text Alignment"}, {108, "Calculate"}};
    // Runs parallel to the children above, so the third entry, 11, is the editor of "Label Font
    // Style". Adding or moving a child means changing both arrays and the loop bound of 9.
    const Integer editors[] = {0, 0, 11, 11, 12, 12, 2, 5, 6};
    for (std::size_t i = 0; i < 9; ++i)
      expected.emplace_back(children[i].first, children[i].second, editors[i], 2, column);
  }
  // These rows belong to the report as a whole, hence number 0. The two "Font Style" rows sit one
  // level deeper, under the start text and the end text, and share a caption; their roles 3102 and
  // 3103 tell them apart.
  const std::vector<TRow> rest = {
      {-3, "Sorting", -1, 0, 0},           {8000, "Sort by Column", 4, 1, 0},
      {7000, "Direction", 7, 1, 0},        {-4, "Report Settings", -1, 0, 0},
      {3000, "Title of report", 0, 1, 0},  {3001, "Brief Description", 0, 1, 0},
      {3002, "Text on Start of Report", 0, 1, 0}, {3102, "Font Style", 11, 2, 0},
      {3003, "Text on End of Report", 0, 1, 0},   {3103, "Font Style", 11, 2, 0},
      {3004, "Custom Date Format", 0, 1, 0},      {6000, "After Each Record", 10, 1, 0},
      {6001, "Data Fields Layout", 9, 1, 0},      {3200, "Page Background Color", 12, 1, 0},
      {3201, "Table Border Color", 12, 1, 0},     {3202, "Table Cell Padding", 2, 1, 0},
      {-5, "Print Settings", -1, 0, 0},           {2100, "Header Text", 0, 1, 0},
      {2101, "Footer Text", 0, 1, 0},             {2000, "Left Margin (MM)", 2, 1, 0},
      {2001, "Right Margin (MM)", 2, 1, 0},       {2002, "Top Margin (MM)", 2, 1, 0},
      {2003, "Bottom Margin (MM)", 2, 1, 0}};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(rows, expected);
  // Operator and value are not part of the tuple compared above, so they are checked on the row
  // itself.
  const TRepParamRow& condition = ParamGroup(RoleConditionsGroup).Children[0];
  EXPECT_EQ(condition.Data.Operator, 5);
  EXPECT_EQ(condition.Data.Value, u"Smith");
  // Index 1 is the second column shown. Column 3 with order 1 comes first, which leaves column 1
  // and its FileAs here.
  EXPECT_EQ(ParamGroup(RoleColumnsGroup).Children[1].Data.FieldName, u"FileAs");
  EXPECT_EQ(Model->CurrentTable(), rtkContacts);
}

TEST_F(ReportsModelTest, GroupsTheUserMayNotUseAreHiddenAndStillAnswerTheLookUps) {
  // The values are picked to expose a wrong look-up. The two fonts differ in size, 10 and 20, and
  // the report title is itself "Font Style", so a search that compared values instead of captions
  // would stop at the wrong row.
  WriteDefaultFile(
      "[ReportsConfig]\nNumOfReports=1\n"
      "[ReportsDefs_1]\nReportTable=Tasks\nStartOfReportTextFontStyle=Arial,10,[],clBlack,0,0\n"
      "EndOfReportTextFontStyle=Arial,20,[],clBlack,0,0\nLeftMargin=25\nReportTitle=Font Style\n");
  struct TCase {
    std::initializer_list<Integer> Rights;
    bool Columns, Settings, Print;
  };
  // Right 53 decides on the column and settings groups together, right 19 on the print group.
  // Right 3 is in every case, so the four rows cover each combination of the other two.
  const TCase cases[] = {{{3, 53, 19}, true, true, true}, {{3, 19}, false, false, true}, {{3, 53}, true, true, false},
                         {{3}, false, false, false}};
  for (const TCase& c : cases) {
    GrantRights(c.Rights);
    // The report is focused after the rights have changed, so the groups checked below are the
    // ones shown under the new rights.
    Model->FocusListRow(1);
    EXPECT_TRUE(ParamGroup(RoleConditionsGroup).Visible);
    EXPECT_TRUE(ParamGroup(RoleSortingGroup).Visible);
    EXPECT_EQ(ParamGroup(RoleColumnsGroup).Visible, c.Columns);
    EXPECT_EQ(ParamGroup(RoleSettingsGroup).Visible, c.Settings);
    EXPECT_EQ(ParamGroup(RolePrintGroup).Visible, c.Print);
    // Hidden rows still answer: the compiler reads the margins whatever the
    // user may see.
    EXPECT_EQ(Model->ParamValueByCaption(u"Left Margin (MM)"), u"25");
  }
  // The first row in tree order with the caption: the start text's font.
  EXPECT_EQ(Model->ParamValueByCaption(u"Font Style"), u"Arial,10,[],clBlack,0,0");
  // The second font row cannot be reached by its caption, as the first match wins. Its id is the
  // way to it.
  EXPECT_EQ(Model->ParamValueById(3103), u"Arial,20,[],clBlack,0,0");
  // Captions are compared with case. A caption or an id that no row has gives an empty string,
  // which a caller cannot tell from a row whose value is empty.
  EXPECT_EQ(Model->ParamValueByCaption(u"font style"), u"");
  EXPECT_EQ(Model->ParamValueByCaption(u"Title of report"), u"Font Style");
  EXPECT_EQ(Model->ParamValueById(4242), u"");
}

TEST_F(ReportsModelTest, DeletedReportsKeepTheirSectionsAndTheirNumbers) {
  // The reports get the numbers 1 to 3, so the one deleted next lies in the middle and leaves a
  // gap.
  for (Integer i = 0; i < 3; ++i) CreateReport(rtkTasks);
  Model->FocusListRow(2);
  // Answers are queued before the command that asks. The first button is the one that confirms, as
  // the button captions checked below show.
  Dialogs.Answers = {mrFirstButton};
  ASSERT_TRUE(Model->DeleteReport());
  // An ASSERT, because the lines after it index the first question and must not run on an empty
  // list.
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, u"Are you sure you want to delete this report?");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Delete Report", u"Do &Not Delete"}));
  EXPECT_EQ(Dialogs.Questions[0].Kind, TDataModuleMessage::Confirmation);
  // Zero stands for no current report. A group has to be focused before a report can be added,
  // since the focused row supplies the table.
  EXPECT_EQ(Model->CurrentReportNumber(), 0);
  Model->FocusListRow(-rtkTasks);
  ASSERT_TRUE(Model->actAddReportExecute());
  // The new number is the stored count plus one, 3 + 1 = 4. Number 2 is not handed out again, as
  // its sections are still in the file and would mix with those of a new report.
  EXPECT_EQ(Model->CurrentReportNumber(), 4);
  EXPECT_EQ(Key("ReportsConfig", "NumOfReports"), "4");
  EXPECT_EQ(Key("ReportsDefs_2", "State"), "Deleted");
  EXPECT_EQ(Key("ReportsDefs_2", "ReportName"), "Tasks Report 2");
  EXPECT_EQ(Key("ReportsDefs_2_Column_1", "DataField"), "Subject");
  EXPECT_EQ(ListedReports(), (std::vector<Integer>{1, 3, 4}));
}

TEST_F(ReportsModelTest, RemovedColumnsKeepTheirNumbersAndTheRestAreRenumbered) {
  // The default columns have no DataFieldOrder of their own that the checks rely on; the orders
  // read below are the ones written by the removal.
  CreateReport(rtkEvents);  // columns 1 to 3
  Dialogs.Answers = {mrFirstButton};
  ASSERT_TRUE(Model->RemoveDataColumn(2));
  EXPECT_EQ(Dialogs.Questions.at(0).Text, u"Are you sure you want to remove this data column from the report?");
  EXPECT_EQ(Dialogs.Questions.at(0).Buttons, (std::vector<WideString>{u"&Remove", u"Do &Not Remove"}));
  ASSERT_TRUE(Model->AddDataColumn());
  // Removing column 2 leaves the count at 3, so the added column becomes number 4.
  EXPECT_EQ(ShownColumns(), (std::vector<Integer>{1, 3, 4}));
  EXPECT_EQ(Key("ReportsDefs_1", "NumOfColumns"), "4");
  EXPECT_EQ(Key("ReportsDefs_1_Column_2", "State"), "Deleted");
  EXPECT_EQ(Key("ReportsDefs_1_Column_1", "DataFieldOrder"), "1");
  // Only the order closes the gap: column 3 moves up to place 2, while its section name, field and
  // width stay as they were.
  EXPECT_EQ(Key("ReportsDefs_1_Column_3", "DataFieldOrder"), "2");
  EXPECT_EQ(Key("ReportsDefs_1_Column_3", "DataField"), "EndDate");
  EXPECT_EQ(Key("ReportsDefs_1_Column_3", "ColumnWidth"), "110");
  // Only the count is written for a new column; its rows show the new
  // column's fonts until the definition is read again.
  EXPECT_EQ(Key("ReportsDefs_1_Column_4", "DataField"), "<absent>");
  // The third column shown is number 4, and its child at index 2 is "Label Font Style". Its value
  // here differs from the one after the reload below, because the column has no font key in the
  // file and reading a definition supplies another default.
  EXPECT_EQ(ParamGroup(RoleColumnsGroup).Children[2].Children[2].Data.Value, u"Tahoma,8,[],clBlack,0,0");
  Model->LoadReportDefinition();
  EXPECT_EQ(ShownColumns(), (std::vector<Integer>{1, 3, 4}));
  EXPECT_EQ(ParamGroup(RoleColumnsGroup).Children[2].Children[2].Data.Value,
            u"Lucida Sans Unicode,8,[],clBlack,0,0");
}

TEST_F(ReportsModelTest, MovingAColumnRenumbersTheOrderOfEveryColumn) {
  CreateReport(rtkResources);  // columns 1 to 4
  // The first argument is the column's number, not its place. True moves it one place up and false
  // one place down: 1 2 3 4 becomes 1 3 2 4, then 3 1 2 4.
  ASSERT_TRUE(Model->MoveDataColumn(3, true));
  EXPECT_EQ(ShownColumns(), (std::vector<Integer>{1, 3, 2, 4}));
  ASSERT_TRUE(Model->MoveDataColumn(1, false));
  EXPECT_EQ(ShownColumns(), (std::vector<Integer>{3, 1, 2, 4}));
  // Column 3 is now the first and column 4 the last, so neither can go further and the command
  // reports false.
  EXPECT_FALSE(Model->MoveDataColumn(3, true));
  EXPECT_FALSE(Model->MoveDataColumn(4, false));
  // Entry i - 1 is the place of column i. With 3 1 2 4 on screen, column 1 is at place 2, column 2
  // at 3, column 3 at 1 and column 4 at 4.
  const char* orders[] = {"2", "3", "1", "4"};
  for (Integer i = 1; i <= 4; ++i)
    EXPECT_EQ(Key("ReportsDefs_1_Column_" + std::to_string(i), "DataFieldOrder"), orders[i - 1]);
  // Reading the definition again shows that the order comes back from the file and was not just
  // held in the rows.
  Model->LoadReportDefinition();
  EXPECT_EQ(ShownColumns(), (std::vector<Integer>{3, 1, 2, 4}));
}

TEST_F(ReportsModelTest, ShownColumnsAndConditionsStopAtTheirLimits) {
  // A Journals report starts without columns, so the 24 additions below are the whole allowance
  // and the next one fails.
  CreateReport(rtkJournals);
  for (Integer i = 0; i < 24; ++i) ASSERT_TRUE(Model->AddDataColumn());
  EXPECT_FALSE(Model->AddDataColumn());
  EXPECT_EQ(Key("ReportsDefs_1", "NumOfColumns"), "24");
  // A removed column frees a place, its number is not taken again.
  Dialogs.Answers = {mrFirstButton};
  ASSERT_TRUE(Model->RemoveDataColumn(5));
  ASSERT_TRUE(Model->AddDataColumn());
  // The limit applies to the columns shown, not to the highest number: 24 are shown, yet the count
  // is 25 because removed column 5 still has its number.
  EXPECT_EQ(Key("ReportsDefs_1", "NumOfColumns"), "25");
  for (Integer i = 0; i < 199; ++i) ASSERT_TRUE(Model->AddCondition());
  EXPECT_FALSE(Model->AddCondition());
  EXPECT_EQ(Key("ReportsDefs_1", "NumOfConditions"), "199");
  // The reload has to look through all 25 column numbers and skip the removed one. Stopping at 24
  // would lose the column added last.
  Model->LoadReportDefinition();
  EXPECT_EQ(ParamGroup(RoleConditionsGroup).Children.size(), 199u);
  EXPECT_EQ(ParamGroup(RoleColumnsGroup).Children.size(), 24u);
}

TEST_F(ReportsModelTest, ANewConditionWritesItsThreeKeysAndARemovedOneStaysInTheFile) {
  CreateReport(rtkContacts);
  ASSERT_TRUE(Model->AddCondition());
  ASSERT_TRUE(Model->AddCondition());
  EXPECT_EQ(Key("ReportsDefs_1", "NumOfConditions"), "2");
  TFastIniFile ini(CurrentFile());
  // Comparing the key names also shows what is left out: no ConditionValue is written until there
  // is one.
  EXPECT_EQ(ini.ReadSection("ReportsDefs_1_Condition_2"),
            (std::vector<AnsiString>{"FieldName", "ConditionOperator", "State"}));
  // The "-" default tells a key that is there but empty from one that is absent; both would read
  // as "" otherwise.
  EXPECT_EQ(ini.ReadString("ReportsDefs_1_Condition_2", "FieldName", "-"), "");
  EXPECT_EQ(ini.ReadString("ReportsDefs_1_Condition_2", "ConditionOperator", "-"), "3");
  EXPECT_EQ(ini.ReadString("ReportsDefs_1_Condition_2", "State", "-"), "");
  const TRepParamRow& shown = ParamGroup(RoleConditionsGroup).Children[1];
  EXPECT_EQ(shown.Data.Caption, u"Choose Field");
  EXPECT_EQ(shown.Data.Operator, 3);
  EXPECT_EQ(shown.Data.EditorKind, rpeCondition);
  Dialogs.Answers = {mrFirstButton};
  ASSERT_TRUE(Model->RemoveCondition(1));
  EXPECT_EQ(Dialogs.Questions.at(0).Text, u"Are you sure you want to remove this condition?");
  EXPECT_EQ(Key("ReportsDefs_1_Condition_1", "State"), "Deleted");
  ASSERT_EQ(ParamGroup(RoleConditionsGroup).Children.size(), 1u);
  // The remaining condition is now the first row but is still number 2. Commands take this number,
  // so a caller must not pass the row's index.
  EXPECT_EQ(ParamGroup(RoleConditionsGroup).Children[0].Data.Number, 2);
  EXPECT_EQ(ParamGroup(RoleConditionsGroup).Children[0].Data.Operator, 3);
}

TEST_F(ReportsModelTest, ADuplicateCopiesEveryKeyOfTheReportItsColumnsAndItsConditions) {
  const Integer source = CreateReport(rtkFinance);
  ASSERT_TRUE(Model->AddCondition());
  ASSERT_TRUE(Model->AddCondition());
  // One answer for each of the two removals that follow. Removed parts are in the source on
  // purpose, since the copy has to carry their State along.
  Dialogs.Answers = {mrFirstButton, mrFirstButton};
  ASSERT_TRUE(Model->RemoveCondition(1));
  ASSERT_TRUE(Model->RemoveDataColumn(2));
  {
    // Adds two keys that a new report does not have, one with text outside ASCII, so a copy built
    // from a fixed list of keys would be caught. The block ends the file object's life before the
    // model works on the file again.
    TReportSettingsFile file(UTF8Decode(CurrentFile()));
    file.WriteString(ReportSection(source), "LastRun", u"05-03-2021 14:07:09");
    file.WriteString(ReportSection(source), "ReportDescription", u"Grüße");
    file.UpdateFile();
  }
  ASSERT_TRUE(Model->DuplicateReport());
  const Integer copy = Model->CurrentReportNumber();
  EXPECT_EQ(copy, 2);
  TFastIniFile ini(CurrentFile());
  // Ten pairs in all: the report, its 7 columns and its 2 conditions, the removed ones included.
  std::vector<std::pair<AnsiString, AnsiString>> sections = {{ReportSection(source), ReportSection(copy)}};
  for (Integer i = 1; i <= 7; ++i) sections.emplace_back(ColumnSection(source, i), ColumnSection(copy, i));
  for (Integer i = 1; i <= 2; ++i) sections.emplace_back(ConditionSection(source, i), ConditionSection(copy, i));
  for (const auto& [from, to] : sections) {
    SCOPED_TRACE(to);
    const std::vector<AnsiString> keys = ini.ReadSection(from);
    // Without this check two missing sections would compare as equal and the test would pass on
    // nothing.
    EXPECT_FALSE(keys.empty());
    EXPECT_EQ(ini.ReadSection(to), keys);
    // The two defaults differ so that a key missing from the copy cannot pass for an empty value
    // in the source.
    for (const AnsiString& key : keys) EXPECT_EQ(ini.ReadString(to, key, "<absent>"), ini.ReadString(from, key, ""));
  }
  EXPECT_EQ(ini.ReadString(ColumnSection(copy, 2), "State", ""), "Deleted");
  EXPECT_EQ(ini.ReadString(ConditionSection(copy, 1), "State", ""), "Deleted");
  EXPECT_EQ(ini.ReadString("ReportsConfig", "NumOfReports", ""), "2");
  // Same name, two rows told apart by their numbers.
  EXPECT_EQ(Captions(Model->ReportList().Children[4]),
            (std::vector<std::string>{"Finance Report 1", "Finance Report 1"}));
  EXPECT_EQ(ListedReports(), (std::vector<Integer>{1, 2}));
  EXPECT_EQ(Model->FocusedRow()->Data.Number, 2);
}

TEST_F(ReportsModelTest, TheQuestionsAreSkippedWhileConfirmingIsOffAndANoChangesNothing) {
  CreateReport(rtkTasks);
  ASSERT_TRUE(Model->AddCondition());
  // The second button declines. One answer is queued for each of the three commands below.
  Dialogs.Answers = {mrSecondButton, mrSecondButton, mrSecondButton};
  EXPECT_FALSE(Model->RemoveDataColumn(1));
  EXPECT_FALSE(Model->RemoveCondition(1));
  EXPECT_FALSE(Model->DeleteReport());
  EXPECT_EQ(Dialogs.AskedOnce, 3);
  EXPECT_EQ(Key("ReportsDefs_1", "State"), "<absent>");
  EXPECT_EQ(Key("ReportsDefs_1_Column_1", "State"), "<absent>");
  // Empty and not "<absent>", because adding a condition writes an empty State key. The report and
  // the column have no such key until they are removed.
  EXPECT_EQ(Key("ReportsDefs_1_Condition_1", "State"), "");
  // "Don't show this again." ticked on a yes switches the setting off.
  Dialogs.TickDontShowAgain = true;
  // One answer for three commands: the first asks and switches the setting off, the other two go
  // ahead without a question. That brings the total from 3 to 4.
  Dialogs.Answers = {mrFirstButton};
  ASSERT_TRUE(Model->RemoveDataColumn(1));
  EXPECT_FALSE(Dm->Settings.ConfirmDeleteItem);
  EXPECT_TRUE(Model->RemoveCondition(1));
  EXPECT_TRUE(Model->DeleteReport());
  EXPECT_EQ(Dialogs.AskedOnce, 4);
  EXPECT_EQ(Key("ReportsDefs_1", "State"), "Deleted");
  EXPECT_EQ(Key("ReportsDefs_1_Condition_1", "State"), "Deleted");
}

TEST_F(ReportsModelTest, CommandsNeedTheirRightsAndACurrentReport) {
  Model->LoadReportList();
  // The root row belongs to no table, so there is nothing to make a report for.
  Model->FocusListRow(RootRowNumber);
  EXPECT_FALSE(Model->actAddReportExecute());
  CreateReport(rtkTasks);
  // The report is created while the rights still allow it, then all but right 3 are taken away.
  // The refusals that follow are therefore due to rights and not to a missing report.
  GrantRights({3});
  EXPECT_FALSE(Model->actAddReportExecute());
  EXPECT_FALSE(Model->DuplicateReport());
  EXPECT_FALSE(Model->DeleteReport());
  EXPECT_FALSE(Model->AddDataColumn());
  EXPECT_FALSE(Model->AddCondition());
  EXPECT_FALSE(Model->MoveDataColumn(2, true));
  EXPECT_EQ(Key("ReportsConfig", "NumOfReports"), "1");
  EXPECT_EQ(Key("ReportsDefs_1", "NumOfConditions"), "<absent>");
  // The right is checked before the question, so a refused deletion does not ask the user first.
  EXPECT_TRUE(Dialogs.Questions.empty());
}

// ---- new reports --------------------------------------------------------------

TEST_F(ReportsModelTest, ANewReportTakesTheNextNumberAndTheStartingKeysOfItsTable) {
  // The count says 4 while just section 2 exists. The new report becomes 5, which shows that the
  // number comes from the count and not from the sections found.
  WriteDefaultFile("[ReportsConfig]\nNumOfReports=4\n[ReportsDefs_2]\nReportTable=Tasks\nReportName=Old\n");
  Model->LoadReportList();
  Model->FocusListRow(2);  // a report row of Tasks is focused
  ASSERT_TRUE(Model->actAddReportExecute());
  EXPECT_EQ(Model->CurrentReportNumber(), 5);
  TFastIniFile ini(CurrentFile());
  // Pins the exact set of keys and their order in the file. Settings not in this list are left to
  // their defaults at reading.
  EXPECT_EQ(ini.ReadSection("ReportsDefs_5"),
            (std::vector<AnsiString>{"ReportName", "ReportTitle", "ReportTable", "ReportSortColumn",
                                     "ReportSortDirection", "NumOfColumns", "HeaderText", "FooterText",
                                     "StartOfReportText", "EndOfReportText"}));
  // The name carries the report's number, the title does not. The words in square brackets are
  // stored as they stand and not filled in at this point.
  const std::pair<const char*, const char*> keys[] = {
      {"ReportName", "Tasks Report 5"},
      {"ReportTitle", "Tasks Report"},
      {"ReportTable", "Tasks"},
      {"ReportSortColumn", "DueDate"},
      {"ReportSortDirection", "Ascending"},
      {"NumOfColumns", "2"},
      {"HeaderText", "[CurrentDate] [CurrentTime] - [ReportTitle]"},
      {"FooterText", "Page [PageNumber] of [PageCount]"},
      {"StartOfReportText", "Tasks Report listing [Count] Tasks"},
      {"EndOfReportText", "Total number of tasks: [Count]"}};
  for (const auto& [key, value] : keys) EXPECT_EQ(ini.ReadString("ReportsDefs_5", key, "<absent>"), value) << key;
  EXPECT_EQ(ini.ReadSection("ReportsDefs_5_Column_1"),
            (std::vector<AnsiString>{"ColumnTitle", "DataField", "ColumnWidth", "ColumnAlign"}));
  EXPECT_EQ(ini.ReadString("ReportsDefs_5_Column_2", "ColumnAlign", ""), "Right");
  EXPECT_EQ(ini.ReadString("ReportsDefs_5_Column_2", "ColumnWidth", ""), "85");
  EXPECT_FALSE(ini.SectionExists("ReportsDefs_5_Column_3"));
  EXPECT_FALSE(ini.SectionExists("ReportsDefs_5_Condition_1"));
  // The new report is listed, focused and loaded.
  EXPECT_EQ(Model->FocusedRow()->Data.Caption, u"Tasks Report 5");
  EXPECT_EQ(Model->ParamValueByCaption(u"Title of report"), u"Tasks Report");
  // No layout key was written above, so this value is the default given when the definition is
  // read.
  EXPECT_EQ(Model->ParamValueByCaption(u"Data Fields Layout"), u"Classic Table");
}

TEST_F(ReportsModelTest, EveryTableStartsWithItsOwnNameColumnsAndTexts) {
  struct TCase {
    TReportTableKind Table;
    const char* Name;
    const char* Sort;  // "<absent>": not written
    const char* Direction;
    Integer Columns;
    bool HeaderAndFooter;
    std::vector<std::string> Fields;
  };
  const TCase cases[] = {
      {rtkContacts, "Contacts Report ", "FileAs", "Ascending", 1, true, {"FileAs"}},
      {rtkTasks, "Tasks Report ", "DueDate", "Ascending", 2, true, {"Subject", "DueDate"}},
      {rtkEvents, "Events Report ", "StartDate", "<absent>", 3, true, {"Subject", "StartDate", "EndDate"}},
      {rtkDocuments, "Documents ", "Folders.Name", "<absent>", 2, true, {"Folders.Name", "CreationDate"}},
      {rtkJournals, "Journals Report ", "<absent>", "<absent>", 0, false, {}},
      {rtkBookmarks, "Bookmarks Report ", "Title", "<absent>", 4, false, {"Title", "URL", "SubmitDate", "LastVisit"}},
      {rtkPlanner, "Planner Report ", "<absent>", "<absent>", 1, false, {"Description"}},
      {rtkNoteboard, "Noteboard ", "TitleText", "Ascending", 1, true, {"TitleText"}},
      {rtkMessages, "Messages Report ", "EmailSentDate", "<absent>", 3, false,
       {"EmailSentDate", "RawSentFrom", "Subject"}},
      {rtkResources, "Resources Report ", "Caption", "<absent>", 4, false,
       {"Caption", "ShortDesc", "StartDate", "LastVisit"}},
      {rtkFinance, "Finance Report ", "TransDate", "<absent>", 7, false,
       {"TransDate", "TransactionRef", "Description", "Quantity", "NetAmount", "TaxAmount", "GrossAmount"}},
  };
  for (const TCase& c : cases) {
    // All reports go into one file, so n runs from 1 to 11 in the order of the cases. The section
    // name used for Finance after the loop depends on Finance staying last.
    const Integer n = CreateReport(c.Table);
    const std::string section = "ReportsDefs_" + std::to_string(n);
    SCOPED_TRACE(section);
    // The names in the table end in a space because the number is appended directly: "Tasks Report
    // " and 2 give "Tasks Report 2".
    EXPECT_EQ(Key(section, "ReportName"), c.Name + std::to_string(n));
    EXPECT_EQ(Key(section, "ReportTable"), UTF8Encode(ReportTableByKind(c.Table)->Word));
    EXPECT_EQ(Key(section, "ReportSortColumn"), c.Sort);
    EXPECT_EQ(Key(section, "ReportSortDirection"), c.Direction);
    // A table without starting columns gets no count key at all, not a "0".
    EXPECT_EQ(Key(section, "NumOfColumns"), c.Columns > 0 ? std::to_string(c.Columns) : "<absent>");
    EXPECT_EQ(Key(section, "HeaderText") != "<absent>", c.HeaderAndFooter);
    EXPECT_EQ(Key(section, "FooterText") != "<absent>", c.HeaderAndFooter);
    for (Integer i = 1; i <= c.Columns; ++i)
      EXPECT_EQ(Key(section + "_Column_" + std::to_string(i), "DataField"), c.Fields[static_cast<std::size_t>(i - 1)]);
    // Every field a new report starts with is one its catalogue offers.
    for (const std::string& field : c.Fields) EXPECT_GT(Model->Catalogue().FieldIndex(UTF8Decode(field)), 0) << field;
    // A direction that is not written reads "Ascending".
    EXPECT_EQ(Model->ParamValueById(7000), u"Ascending");
    EXPECT_EQ(static_cast<Integer>(ShownColumns().size()), c.Columns);
  }
  const std::string finance = "ReportsDefs_11_Column_";
  // The sums are on Quantity, NetAmount, TaxAmount and GrossAmount, columns 4 to 7. The first
  // three columns must have no such key.
  for (Integer i = 1; i <= 7; ++i)
    EXPECT_EQ(Key(finance + std::to_string(i), "ColumnTotalize"), i >= 4 ? "Sum" : "<absent>") << i;
  EXPECT_EQ(Key(finance + "7", "ColumnWidth"), "75");
  EXPECT_EQ(Key(finance + "7", "ColumnAlign"), "Right");
}

// ---- the Reports folder and the file commands -------------------------------------

TEST_F(ReportsModelTest, TheReportsFolderIsMadeWithItsParentsBeforeTheWritesThatNeedIt) {
  // Makes sure the folder is really missing at the start; otherwise the test would pass without
  // the model having made it.
  ASSERT_FALSE(fs::exists(Folder.Path() + "Data Files"));
  CreateReport(rtkPlanner);
  EXPECT_TRUE(fs::is_directory(Folder.Path() + "Data Files/Reports"));
  EXPECT_EQ(Key("ReportsDefs_1", "ReportName"), "Planner Report 1");
}

TEST_F(ReportsModelTest, APlainFileInPlaceOfTheReportsFolderDropsTheChangesAndBreaksNothingElse) {
  // A file elsewhere stays writable, so only the checked writes are dropped.
  fs::create_directories(Folder.Path() + "Data Files");
  // A file with the folder's name means the folder can neither be found nor created, on any
  // platform and whatever the rights of the account running the test.
  WriteFileContent(Folder.Path() + "Data Files/Reports", "not a folder");
  const std::string elsewhere = Folder / "Elsewhere.vxr";
  WriteFileContent(elsewhere, "[ReportsConfig]\nNumOfReports=1\n[ReportsDefs_1]\nReportTable=Tasks\nNumOfColumns=2\n");
  Model->OpenExistingReportSettings(UTF8Decode(elsewhere));
  Model->FocusListRow(1);
  const std::string before = FileContent(elsewhere);
  // These commands check the Reports folder even though the current file lies elsewhere and could
  // be written. They report false and leave the file as it was.
  EXPECT_FALSE(Model->actAddReportExecute());
  EXPECT_FALSE(Model->AddDataColumn());
  EXPECT_FALSE(Model->AddCondition());
  EXPECT_TRUE(Model->MoveDataColumn(2, true));  // shown, but the order is not stored
  EXPECT_EQ(FileContent(elsewhere), before);
  EXPECT_EQ(FileContent(Folder.Path() + "Data Files/Reports"), "not a folder");
  // Removing writes without the check.
  Dialogs.Answers = {mrFirstButton};
  EXPECT_TRUE(Model->DeleteReport());
  EXPECT_EQ(Key("ReportsDefs_1", "State"), "Deleted");

  // The default file under the blocked folder reads as no reports.
  Model->OpenExistingReportSettings(UTF8Decode(DefaultFile()));
  EXPECT_TRUE(ListedReports().empty());
  // The eleven table groups do not depend on the file, so they are still there when it cannot be
  // read.
  EXPECT_EQ(Model->ReportList().Children.size(), 11u);
  Model->FocusListRow(-rtkTasks);
  EXPECT_FALSE(Model->actAddReportExecute());
}

TEST_F(ReportsModelTest, TheFileCommandsSwitchFilesAndSaveAsCopiesTheCurrentOne) {
  CreateReport(rtkContacts);
  const std::string original = FileContent(DefaultFile());

  // Create: a new name becomes current, nothing is written.
  const std::string created = Folder / "sub/New.vxr";
  fs::create_directories(Folder / "sub");
  Model->CreateNewReportSettings(UTF8Decode(created));
  EXPECT_FALSE(fs::exists(created));
  EXPECT_EQ(CurrentFile(), created);
  EXPECT_EQ(UTF8Encode(Dm->Settings.LastOpenReportsPath), Folder.Path() + "sub");
  // The root shows the current file's name without folder and extension.
  EXPECT_EQ(Model->ReportList().Data.Caption, u"New");
  EXPECT_TRUE(ListedReports().empty());

  // Create on an existing file keeps and shows its reports.
  Model->CreateNewReportSettings(UTF8Decode(DefaultFile()));
  EXPECT_EQ(ListedReports(), std::vector<Integer>{1});
  EXPECT_EQ(FileContent(DefaultFile()), original);

  // Save As: the current file is copied over the chosen one.
  const std::string copy = Folder / "Copy.vxr";
  // The target starts with a count of 9 so that a merge would show: after the copy nothing of the
  // old content may be left.
  WriteFileContent(copy, "[ReportsConfig]\nNumOfReports=9\n");
  ASSERT_TRUE(Model->SaveReportSettingsAs(UTF8Decode(copy)));
  EXPECT_EQ(FileContent(copy), original);
  EXPECT_EQ(CurrentFile(), copy);
  EXPECT_EQ(ListedReports(), std::vector<Integer>{1});
  Model->FocusListRow(1);
  ASSERT_TRUE(Model->AddCondition());
  EXPECT_EQ(FileContent(DefaultFile()), original);  // changes go to the copy

  // Open: the chosen file becomes current.
  Model->OpenExistingReportSettings(UTF8Decode(DefaultFile()));
  EXPECT_EQ(CurrentFile(), DefaultFile());
  EXPECT_EQ(UTF8Encode(Dm->Settings.LastOpenReportsPath), Folder.Path() + "Data Files/Reports");

  // Save As onto a folder that does not exist fails and keeps the current file.
  EXPECT_FALSE(Model->SaveReportSettingsAs(UTF8Decode(Folder / "missing/Out.vxr")));
  EXPECT_EQ(CurrentFile(), DefaultFile());
  // Save As of a file that does not exist yet only switches.
  Model->CreateNewReportSettings(UTF8Decode(created));
  // There is nothing to copy, which counts as success: the command returns true and the new name
  // becomes current without a file being made.
  ASSERT_TRUE(Model->SaveReportSettingsAs(UTF8Decode(Folder / "Other.vxr")));
  EXPECT_FALSE(fs::exists(Folder / "Other.vxr"));
  EXPECT_EQ(CurrentFile(), Folder / "Other.vxr");
}
