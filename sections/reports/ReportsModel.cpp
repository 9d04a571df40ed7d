/*
 * Keeps the tree of stored reports and the editable rows of the focused one, both backed by a
 * settings file of sections and keys. LoadReportList builds the tree, FocusListRow picks a number
 * from it, and LoadReportDefinition turns that report's sections into FParams, five groups of
 * rows. Two tables tie a row's role to its caption, editor and key, so reading, showing and
 * writing a value all start from the role. Reports, columns and conditions are numbered from 1 and
 * found by that number; removing one marks its section and leaves the stored count alone. The
 * commands change the file first, then reload from it or patch FParams to match.
 */
#include "sections/reports/ReportsModel.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "sections/reports/NewReportDefaults.h"

namespace fs = std::filesystem;

namespace {

const char* const kConfig = "ReportsConfig";
const char16_t* const kDeleted = u"Deleted";
const char16_t* const kFontDefault = u"Lucida Sans Unicode,8,[],clBlack,0,0";

// The order of the list's groups.
const TReportTableKind kListOrder[] = {rtkContacts, rtkTasks,      rtkEvents,    rtkDocuments,
                                       rtkJournals, rtkPlanner,    rtkBookmarks, rtkResources,
                                       rtkMessages, rtkNoteboard,  rtkFinance};

// A row read from one key. Integer rows show their default when the key
// holds no whole number.
struct TKeyRow {
  // Identifies the row when a value is looked up or its key is wanted. ParamKey returns the first
  // match over both tables, so a role must not occur twice in them.
  Integer Role;
  const char16_t* Caption;
  Integer Editor;
  const char* Key;
  const char16_t* Default;
  bool Integral;
  Integer Parent;  // the role of the row it belongs under (a group or a row)
};

// Each shown column gets one row per entry, in this order. The role is the same in every column,
// so only the row's Number tells whose value it is.
const TKeyRow kColumnChildren[] = {
    {103, u"Column Label", rpeText, "ColumnTitle", u"", false, RoleDataColumn},
    {109, u"Display Format", rpeText, "DisplayFormat", u"", false, RoleDataColumn},
    {104, u"Label Font Style", rpeFontStyle, "LabelFontStyle", kFontDefault, false, RoleDataColumn},
    {105, u"Data Font Style", rpeFontStyle, "DataFontStyle", kFontDefault, false, RoleDataColumn},
    {106, u"Label Cell Background Color", rpeColor, "LabelCellBackgroundColor", u"$00F1F1F1", false, RoleDataColumn},
    {107, u"Data Cell Background Color", rpeColor, "DataCellBackgroundColor", u"$00FFFFFF", false, RoleDataColumn},
    {101, u"Column Width", rpeNumber, "ColumnWidth", u"", true, RoleDataColumn},
    {102, u"Text Alignment", rpeAlignment, "ColumnAlign", u"Left", false, RoleDataColumn},
    {108, u"Calculate", rpeCalculation, "ColumnTotalize", u"None", false, RoleDataColumn},
};

// The report's own rows after the columns, in tree order.
const TKeyRow kReportRows[] = {
    {8000, u"Sort by Column", rpeField, "ReportSortColumn", u"", false, RoleSortingGroup},
    {7000, u"Direction", rpeDirection, "ReportSortDirection", u"Ascending", false, RoleSortingGroup},
    {3000, u"Title of report", rpeText, "ReportTitle", u"", false, RoleSettingsGroup},
    {3001, u"Brief Description", rpeText, "ReportDescription", u"", false, RoleSettingsGroup},
    {3002, u"Text on Start of Report", rpeText, "StartOfReportText", u"", false, RoleSettingsGroup},
    {3102, u"Font Style", rpeFontStyle, "StartOfReportTextFontStyle", u"Lucida Sans Unicode,14,[],clBlack,0,0", false,
     3002},
    {3003, u"Text on End of Report", rpeText, "EndOfReportText", u"", false, RoleSettingsGroup},
    {3103, u"Font Style", rpeFontStyle, "EndOfReportTextFontStyle", kFontDefault, false, 3003},
    {3004, u"Custom Date Format", rpeText, "CustomDateFormat", u"", false, RoleSettingsGroup},
    {6000, u"After Each Record", rpeAfterRecord, "AfterEachRecord", u"Nothing", false, RoleSettingsGroup},
    {6001, u"Data Fields Layout", rpeLayout, "Layout", u"Classic Table", false, RoleSettingsGroup},
    {3200, u"Page Background Color", rpeColor, "ReportBackgroundColor", u"$00FFFFFF", false, RoleSettingsGroup},
    {3201, u"Table Border Color", rpeColor, "TableBorderColor", u"$00EEEEEE", false, RoleSettingsGroup},
    {3202, u"Table Cell Padding", rpeNumber, "TableCellPadding", u"3", true, RoleSettingsGroup},
    {2100, u"Header Text", rpeText, "HeaderText", u"", false, RolePrintGroup},
    {2101, u"Footer Text", rpeText, "FooterText", u"", false, RolePrintGroup},
    {2000, u"Left Margin (MM)", rpeNumber, "LeftMargin", u"10", true, RolePrintGroup},
    {2001, u"Right Margin (MM)", rpeNumber, "RightMargin", u"10", true, RolePrintGroup},
    {2002, u"Top Margin (MM)", rpeNumber, "TopMargin", u"10", true, RolePrintGroup},
    {2003, u"Bottom Margin (MM)", rpeNumber, "BottomMargin", u"10", true, RolePrintGroup},
};

// The position in this list is also the index into FParams and FGroupExpanded, so the order here
// must agree with the numbers 1 to 5 that SetGroupExpanded takes.
const struct {
  Integer Role;
  const char16_t* Caption;
} kGroups[] = {{RoleConditionsGroup, u"Filter Conditions"},
               {RoleColumnsGroup, u"Data Columns"},
               {RoleSortingGroup, u"Sorting"},
               {RoleSettingsGroup, u"Report Settings"},
               {RolePrintGroup, u"Print Settings"}};

// The number is parsed only as a test and the text itself is returned. A LeftMargin of "12" comes
// back as "12", while "wide" gives the default "10"; a ColumnWidth that doesn't parse gives an
// empty text, its default.
WideString ReadKeyRow(TReportSettingsFile& File, const AnsiString& Section, const TKeyRow& Row) {
  const WideString value = File.ReadString(Section, Row.Key, Row.Default);
  Integer number = 0;
  if (Row.Integral && !TryStrToInt(Trim(UTF8Encode(value)), number)) return Row.Default;
  return value;
}

// Number is the column or condition number that WriteParam later uses to find the section. It
// stays 0 for the groups and for the report's own rows, whose values live in the report's section.
TRepParamRow MakeRow(Integer Role, const WideString& Caption, Integer Editor, const WideString& Value = WideString(),
                     Integer Number = 0) {
  TRepParamRow row;
  row.Data.Role = Role;
  row.Data.Caption = Caption;
  row.Data.EditorKind = Editor;
  row.Data.Value = Value;
  row.Data.Number = Number;
  return row;
}

// Works down the whole tree. The sort is stable, so reports with equal names stay in the order
// they were added, by number.
void SortByCaption(TRepListRow& Row) {
  std::stable_sort(Row.Children.begin(), Row.Children.end(), [](const TRepListRow& a, const TRepListRow& b) {
    return WideCompareText(a.Data.Caption, b.Data.Caption) < 0;
  });
  for (TRepListRow& child : Row.Children) SortByCaption(child);
}

// Depth first, the row itself before its children. One search serves the root, the table headings
// and the reports because their numbers don't overlap: headings are negative, reports positive.
const TRepListRow* FindListRow(const TRepListRow& Row, Integer Number) {
  if (Row.Data.Number == Number) return &Row;
  for (const TRepListRow& child : Row.Children)
    if (const TRepListRow* found = FindListRow(child, Number)) return found;
  return nullptr;
}

// Walks in display order, a row before its children, and stops at the first match. The pointer
// leads into the vector given, so it is void once rows are added, moved or cleared there.
const TRepParamRow* FindParam(const std::vector<TRepParamRow>& Rows, const std::function<bool(const TRepParamData&)>& Match) {
  for (const TRepParamRow& row : Rows) {
    if (Match(row.Data)) return &row;
    if (const TRepParamRow* found = FindParam(row.Children, Match)) return found;
  }
  return nullptr;
}

// With the error code, a name that can't be examined counts as a missing file and doesn't throw. A
// folder of that name gives false as well.
bool FileExistsW(const WideString& Name) {
  std::error_code error;
  return fs::is_regular_file(fs::path(UTF8Encode(Name)), error);
}

}  // namespace

TReportsModel::TReportsModel(Tdm& Dm) : FDm(Dm) {}

// Read from the settings at each call and not kept here, so a switch of file takes effect at the
// next read or write.
const WideString& TReportsModel::FileName() const noexcept { return FDm.Settings.CurrentReportsFileName; }

bool TReportsModel::HasRight(Integer Right) const { return FDm.SignInState().HasRight(Right); }

// The state is kept in FGroupExpanded even while no definition is loaded, so it can be applied
// when the groups are next built. Any other number than 1 to 5 is ignored.
void TReportsModel::SetGroupExpanded(Integer Group, bool Expanded) {
  if (Group < 1 || Group > 5) return;
  FGroupExpanded[static_cast<std::size_t>(Group - 1)] = Expanded;
  if (FParams.size() == 5) FParams[static_cast<std::size_t>(Group - 1)].Expanded = Expanded;
}

// Null for the root, for which FocusListRow stores 0, and for a number that is no longer in the
// list. The row belongs to FList and is lost when the list is loaded again.
const TRepListRow* TReportsModel::FocusedRow() const {
  if (FCurrentReportNumber == 0) return nullptr;
  return FindListRow(FList, FCurrentReportNumber);
}

// ---- the list ----------------------------------------------------------------

void TReportsModel::LoadReportList() {
  TReportSettingsFile file(FileName());
  // The highest number given out, not the count of reports shown: deleted ones are included, so
  // the loop below must go over all of them.
  FNumOfReports = file.ReadInteger(kConfig, "NumOfReports", 0);
  FList = TRepListRow();
  FList.Data = {RootRowNumber, RootRowNumber, UTF8Decode(fs::path(UTF8Encode(FileName())).stem().string()),
                RootRowImage};
  for (TReportTableKind kind : kListOrder) {
    const TReportTableInfo* table = ReportTableByKind(kind);
    // Without the right to a table its heading is left out, and its reports then find no group to
    // join and stay hidden too.
    if (!HasRight(table->Right)) continue;
    TRepListRow group;
    // The heading's number is the table's kind negated, which keeps it apart from report numbers.
    // FocusListRow turns it back: a number of -3 means the table of kind 3.
    group.Data = {-table->Kind, table->Kind, table->Word, table->ImageIndex};
    FList.Children.push_back(std::move(group));
  }
  for (Integer n = 1; n <= FNumOfReports; ++n) {
    const AnsiString section = ReportSection(n);
    // Any text in State hides the report, whereas columns and conditions are hidden only by the
    // exact word "Deleted".
    if (!file.ReadString(section, "State", u"").empty()) continue;
    const TReportTableInfo* table = ReportTableByWord(file.ReadString(section, "ReportTable", u""));
    if (table == nullptr) continue;
    for (TRepListRow& group : FList.Children) {
      if (group.Data.Kind != table->Kind) continue;
      TRepListRow report;
      report.Data = {n, table->Kind, file.ReadString(section, "ReportName", u""), ReportRowImage};
      group.Children.push_back(std::move(report));
    }
  }
  // This sorts the headings as well as the reports under them, so the order in which the groups
  // were added survives only between equal captions.
  SortByCaption(FList);
}

void TReportsModel::FocusListRow(Integer Number) {
  // The root stands for no report and no table, which also makes actAddReportExecute refuse.
  if (Number == RootRowNumber) {
    FCurrentReportNumber = 0;
    FCurrentTable = rtkNone;
  } else {
    FCurrentReportNumber = Number;
    // A heading names its table directly. For a report the table is left as it was until
    // LoadReportDefinition reads it from the report's section.
    if (Number < 0 && ReportTableByKind(-Number) != nullptr) FCurrentTable = -Number;
  }
  LoadReportDefinition();
}

// ---- the definition ------------------------------------------------------------

TRepParamRow* TReportsModel::Group(Integer Role) {
  for (TRepParamRow& row : FParams)
    if (row.Data.Role == Role) return &row;
  return nullptr;
}

// Builds all rows from the file for a positive FCurrentReportNumber. The five groups must go in
// first, because each later row is appended to a group found by role.
void TReportsModel::BuildDefinition(TReportSettingsFile& File) {
  const Integer n = FCurrentReportNumber;
  const AnsiString section = ReportSection(n);
  FParams.clear();
  for (const auto& group : kGroups) FParams.push_back(MakeRow(group.Role, group.Caption, rpeNone));

  const Integer conditions = File.ReadInteger(section, "NumOfConditions", 0);
  for (Integer i = 1; i <= conditions; ++i) {
    const AnsiString s = ConditionSection(n, i);
    // The removed entry is skipped but its number stays taken. With conditions 1 to 3 and the
    // second removed, the rows carry Numbers 1 and 3 and still lead to their own sections.
    if (File.ReadString(s, "State", u"") == kDeleted) continue;
    const WideString field = File.ReadString(s, "FieldName", u"");
    // The prompt is only a caption; FieldName below keeps the empty text, so a condition without a
    // field can still be told apart.
    TRepParamRow row = MakeRow(RoleCondition, field.empty() ? WideString(u"Choose Field") : field, rpeCondition,
                               File.ReadString(s, "ConditionValue", u""), i);
    row.Data.FieldName = field;
    row.Data.Operator = File.ReadInteger(s, "ConditionOperator", 0);
    Group(RoleConditionsGroup)->Children.push_back(std::move(row));
  }

  const Integer columns = File.ReadInteger(section, "NumOfColumns", 0);
  for (Integer i = 1; i <= columns; ++i) {
    const AnsiString s = ColumnSection(n, i);
    if (File.ReadString(s, "State", u"") == kDeleted) continue;
    TRepParamRow row = MakeRow(RoleDataColumn, u"Data Field", rpeField, WideString(), i);
    row.Data.FieldName = File.ReadString(s, "DataField", u"");
    // A column without a stored order takes its own number, which is how one just added is placed
    // after a reload.
    row.Data.Order = File.ReadInteger(s, "DataFieldOrder", i);
    for (const TKeyRow& child : kColumnChildren)
      row.Children.push_back(MakeRow(child.Role, child.Caption, child.Editor, ReadKeyRow(File, s, child), i));
    Group(RoleColumnsGroup)->Children.push_back(std::move(row));
  }

  for (const TKeyRow& key : kReportRows) {
    TRepParamRow row = MakeRow(key.Role, key.Caption, key.Editor, ReadKeyRow(File, section, key));
    // This row is edited as a field, like a data column, so the stored text serves both as its
    // value and as its field name.
    if (key.Role == 8000) row.Data.FieldName = row.Data.Value;
    // The result is null when the parent is a report row, not a group. The search below sees only
    // rows already placed, so in kReportRows a parent such as 3002 has to stand before its child
    // 3102; otherwise no parent is found to append to.
    TRepParamRow* parent = Group(key.Parent);
    if (parent == nullptr) {
      // A child of the report row above it (the start and end texts' fonts).
      for (TRepParamRow& group : FParams)
        for (TRepParamRow& candidate : group.Children)
          if (candidate.Data.Role == key.Parent) parent = &candidate;
    }
    parent->Children.push_back(std::move(row));
  }
}

void TReportsModel::LoadReportDefinition() {
  // The groups are about to be rebuilt, so what the user has opened or closed is saved first and
  // put back after BuildDefinition. When FParams is empty the earlier saved state stays.
  for (std::size_t g = 0; g < FParams.size() && g < 5; ++g) FGroupExpanded[g] = FParams[g].Expanded;
  // Covers the root (0) and the table headings (negative), which have no definition to show.
  // FCurrentTable is kept, so a report can still be added under a heading.
  if (FCurrentReportNumber <= 0) {
    FParams.clear();
    FLastRunLabel.clear();
    return;
  }
  if (!FileExistsW(FileName())) return;
  TReportSettingsFile file(FileName());
  const AnsiString section = ReportSection(FCurrentReportNumber);
  TDateTime lastRun = 0;
  FLastRunLabel.clear();
  // A value up to 1 is taken as no run at all, since an unset date is 0; the label then stays
  // empty.
  if (TextToLastRun(file.ReadString(section, "LastRun", u""), lastRun) && lastRun > 1)
    FLastRunLabel = u"Last Run: " + UTF8Decode(FormatDateTime("t, dddddd", lastRun));
  // An unknown table word leaves FCurrentTable unchanged. This must come before the catalogue is
  // filled below, which depends on it.
  if (const TReportTableInfo* table = ReportTableByWord(file.ReadString(section, "ReportTable", u"")))
    FCurrentTable = table->Kind;
  BuildDefinition(file);
  for (std::size_t g = 0; g < 5; ++g) FParams[g].Expanded = FGroupExpanded[g];
  const bool canEdit = HasRight(RightEditReports);
  // The rights only hide groups. Their rows stay in FParams, so ParamValueById and
  // ParamValueByCaption still find the values for a user who may not edit.
  Group(RoleColumnsGroup)->Visible = canEdit;
  Group(RoleSettingsGroup)->Visible = canEdit;
  Group(RolePrintGroup)->Visible = HasRight(RightPrint);
  std::vector<TRepParamRow>& columns = Group(RoleColumnsGroup)->Children;
  // Puts the columns in display order, which may differ from their numbers. Equal orders keep
  // number order: orders 2, 1, 2 for columns 1, 2, 3 show as 2, 1, 3.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const TRepParamRow& a, const TRepParamRow& b) { return a.Data.Order < b.Data.Order; });
  FCatalogue.Fill(FCurrentTable);
}

// Captions are not unique. "Font Style" belongs to both the start and the end text, and this
// returns the start text's, which comes first; use the role to reach the other. An unknown caption
// gives an empty text.
WideString TReportsModel::ParamValueByCaption(const WideString& Caption) const {
  const TRepParamRow* row = FindParam(FParams, [&](const TRepParamData& data) { return data.Caption == Caption; });
  return row != nullptr ? row->Data.Value : WideString();
}

// A role that repeats per column, such as 101 for the width, gives the value of the first column
// shown. An absent row and an empty value look the same to the caller.
WideString TReportsModel::ParamValueById(Integer Role) const {
  const TRepParamRow* row = FindParam(FParams, [&](const TRepParamData& data) { return data.Role == Role; });
  return row != nullptr ? row->Data.Value : WideString();
}

// ---- commands ----------------------------------------------------------------

bool TReportsModel::ForceReportsFolder() const {
  const fs::path folder = fs::path(FDm.Folders().DataFolder) / "Reports";
  std::error_code error;
  // The result is not used because it is false for a folder that already exists; the test below
  // decides.
  fs::create_directories(folder, error);
  return fs::is_directory(folder, error);
}

// Returns true at once when the user has turned confirmations off. With no dialogs to ask through,
// the answer counts as the second button, so nothing is deleted unasked.
bool TReportsModel::Confirm(const WideString& Text, const WideString& Yes, const WideString& No) {
  if (!FDm.Settings.ConfirmDeleteItem) return true;
  bool showAgain = true;
  const Integer answer = FDm.Dialogs != nullptr
                             ? FDm.Dialogs->AskOnce(TDataModuleMessage::Confirmation, Text, {Yes, No}, showAgain)
                             : mrSecondButton;
  if (answer != mrFirstButton) return false;
  // Stored only after a yes. Declining leaves the setting as it was, whatever was chosen about
  // asking again.
  FDm.Settings.ConfirmDeleteItem = showAgain;
  return true;
}

// The way back from a shown row to the key it was read from. A role found in neither table gives
// null, which callers must test before using it as a key.
const char* TReportsModel::ParamKey(Integer Role) {
  for (const TKeyRow& row : kColumnChildren)
    if (row.Role == Role) return row.Key;
  for (const TKeyRow& row : kReportRows)
    if (row.Role == Role) return row.Key;
  return nullptr;
}

// Changes the file only: the row in FParams keeps its old value until it is set or the definition
// is loaded again. False means nothing was written.
bool TReportsModel::WriteParam(const TRepParamData& Row, const AnsiString& Key, const WideString& Value) {
  if (FCurrentReportNumber <= 0 || !ForceReportsFolder()) return false;
  const Integer n = FCurrentReportNumber;
  AnsiString section = ReportSection(n);
  // Picks the section by role: a condition's by its number, a column's or its child row's
  // likewise, all else the report's own. Role 101 with Number 2 goes to the second column's
  // section, role 3000 to the report's.
  if (Row.Role == RoleCondition) section = ConditionSection(n, Row.Number);
  else if (Row.Role >= RoleDataColumn && Row.Role < 200 && Row.Number > 0) section = ColumnSection(n, Row.Number);
  TReportSettingsFile file(FileName());
  file.WriteString(section, Key, Value);
  file.UpdateFile();
  return true;
}

// Numbers are stored as decimal text, so this shares the section choice and the checks above.
bool TReportsModel::WriteParam(const TRepParamData& Row, const AnsiString& Key, Integer Value) {
  return WriteParam(Row, Key, UTF8Decode(std::to_string(Value)));
}

// Works on the number given, which need not be the focused report. A name of blanks alone is
// refused; any other is stored as typed. Only the list is reloaded, as the name is not among the
// definition's rows.
bool TReportsModel::RenameReport(Integer Report, const WideString& Text) {
  if (Report <= 0 || !HasRight(RightEditReports) || Trim(Text).empty() || !ForceReportsFolder()) return false;
  {
    TReportSettingsFile file(FileName());
    file.WriteString(ReportSection(Report), "ReportName", Text);
    file.UpdateFile();
  }
  LoadReportList();
  return true;
}

// The list goes first, then the definition for whatever number is focused at that moment, so
// callers set FCurrentReportNumber before calling this.
void TReportsModel::ReloadAll() {
  LoadReportList();
  LoadReportDefinition();
}

// With 5 known here and 7 in the file the new number is 8. FNumOfReports itself is not raised; the
// caller's ReloadAll reads it back, after the caller's UpdateFile.
Integer TReportsModel::TakeNextReportNumber(TReportSettingsFile& File) {
  // The file's count wins when another window added reports meanwhile: a
  // number is never given out twice.
  const Integer n = std::max(FNumOfReports, File.ReadInteger(kConfig, "NumOfReports", 0)) + 1;
  File.WriteInteger(kConfig, "NumOfReports", n);
  return n;
}

bool TReportsModel::actAddReportExecute() {
  // A heading's negative number is accepted here, and the new report then belongs to that
  // heading's table; with a report focused it joins that report's table.
  if (!HasRight(RightAddReports) || FCurrentReportNumber == 0 || ReportTableByKind(FCurrentTable) == nullptr)
    return false;
  if (!ForceReportsFolder()) return false;
  TReportSettingsFile file(FileName());
  const Integer n = TakeNextReportNumber(file);
  WriteNewReportDefaults(file, n, FCurrentTable);
  file.UpdateFile();
  // The new report becomes the focused one, so the reload shows its definition. UpdateFile has to
  // come first, since ReloadAll reads through a file object of its own.
  FCurrentReportNumber = n;
  ReloadAll();
  return true;
}

// The copy is made section by section under the new number, taking over every key, including the
// report's name.
bool TReportsModel::DuplicateReport() {
  if (!HasRight(RightAddReports) || FCurrentReportNumber <= 0) return false;
  const Integer source = FCurrentReportNumber;
  TReportSettingsFile file(FileName());
  const Integer m = TakeNextReportNumber(file);
  const auto copySection = [&file](const AnsiString& From, const AnsiString& To) {
    // The keys are copied by the names found in the source section, so keys this code doesn't know
    // are carried along.
    for (const AnsiString& key : file.ReadSection(From)) file.WriteString(To, key, file.ReadString(From, key, u""));
  };
  const Integer columns = file.ReadInteger(ReportSection(source), "NumOfColumns", 0);
  const Integer conditions = file.ReadInteger(ReportSection(source), "NumOfConditions", 0);
  copySection(ReportSection(source), ReportSection(m));
  // Goes over the stored count, removed columns included. Their State is copied with them, so the
  // numbering in the copy matches its copied NumOfColumns.
  for (Integer i = 1; i <= columns; ++i) copySection(ColumnSection(source, i), ColumnSection(m, i));
  for (Integer i = 1; i <= conditions; ++i) copySection(ConditionSection(source, i), ConditionSection(m, i));
  file.UpdateFile();
  FCurrentReportNumber = m;
  ReloadAll();
  return true;
}

// The sections remain in the file with the mark, and the number is not freed for another report.
bool TReportsModel::DeleteReport() {
  if (!HasRight(RightDeleteReports) || FCurrentReportNumber <= 0) return false;
  if (!Confirm(u"Are you sure you want to delete this report?", u"&Delete Report", u"Do &Not Delete")) return false;
  TReportSettingsFile file(FileName());
  file.WriteString(ReportSection(FCurrentReportNumber), "State", kDeleted);
  file.UpdateFile();
  // Cleared before the reload so that the definition of the deleted report is not loaded again.
  FCurrentReportNumber = 0;
  ReloadAll();
  return true;
}

// Removed columns are not counted, unlike in the stored NumOfColumns. Rows that are merely hidden
// by a missing right are.
Integer TReportsModel::ShownColumns() {
  TRepParamRow* group = Group(RoleColumnsGroup);
  return group != nullptr ? static_cast<Integer>(group->Children.size()) : 0;
}

// The limit applies to the columns shown, while the new number comes from the stored count. With
// five stored and two of them removed, the new column gets number 6 and order 4.
bool TReportsModel::AddDataColumn() {
  TRepParamRow* group = Group(RoleColumnsGroup);
  if (!HasRight(RightEditReports) || FCurrentReportNumber <= 0 || group == nullptr) return false;
  if (ShownColumns() >= MaxReportColumns) return false;
  if (!ForceReportsFolder()) return false;
  TReportSettingsFile file(FileName());
  const AnsiString section = ReportSection(FCurrentReportNumber);
  const Integer i = file.ReadInteger(section, "NumOfColumns", 0) + 1;
  file.WriteInteger(section, "NumOfColumns", i);
  file.UpdateFile();
  // Shown only: until the user edits them the rows read the file's defaults
  // when the definition is loaded again.
  TRepParamRow row = MakeRow(RoleDataColumn, u"Data Field", rpeField, WideString(), i);
  // Taken before the row is appended, so the count is still that of the existing columns and the
  // new one comes last.
  row.Data.Order = ShownColumns() + 1;
  for (const TKeyRow& child : kColumnChildren) {
    WideString value;
    if (child.Editor == rpeFontStyle) value = u"Tahoma,8,[],clBlack,0,0";
    else if (child.Role == 106) value = u"$00F1F1F1";
    else if (child.Role == 107) value = u"$00FFFFFF";
    else if (child.Role == 102) value = u"Left";
    else if (child.Role == 108) value = u"None";
    row.Children.push_back(MakeRow(child.Role, child.Caption, child.Editor, value, i));
  }
  group->Children.push_back(std::move(row));
  return true;
}

// Column is the stored number, not the position shown. It is looked up before the question is
// asked, so an unknown number fails without a dialog.
bool TReportsModel::RemoveDataColumn(Integer Column) {
  TRepParamRow* group = Group(RoleColumnsGroup);
  if (!HasRight(RightEditReports) || FCurrentReportNumber <= 0 || group == nullptr) return false;
  auto found = std::find_if(group->Children.begin(), group->Children.end(),
                            [Column](const TRepParamRow& row) { return row.Data.Number == Column; });
  if (found == group->Children.end()) return false;
  if (!Confirm(u"Are you sure you want to remove this data column from the report?", u"&Remove", u"Do &Not Remove"))
    return false;
  {
    TReportSettingsFile file(FileName());
    file.WriteString(ColumnSection(FCurrentReportNumber, Column), "State", kDeleted);
    file.UpdateFile();
  }
  group->Children.erase(found);
  // Closes the gap in the order: 1, 2, 3 without the second becomes 1, 2. The column numbers, and
  // with them the sections, do not change.
  RenumberColumnOrder();
  return true;
}

// False at either end of the list, where there is no neighbour to swap with.
bool TReportsModel::MoveDataColumn(Integer Column, bool Up) {
  TRepParamRow* group = Group(RoleColumnsGroup);
  if (!HasRight(RightEditReports) || FCurrentReportNumber <= 0 || group == nullptr) return false;
  std::vector<TRepParamRow>& rows = group->Children;
  auto found = std::find_if(rows.begin(), rows.end(),
                            [Column](const TRepParamRow& row) { return row.Data.Number == Column; });
  if (found == rows.end()) return false;
  if (Up ? found == rows.begin() : found + 1 == rows.end()) return false;
  // The whole rows change places, children included. With columns 1, 2, 3, moving 3 up shows 1, 3,
  // 2; the renumbering then stores order 2 for column 3 and order 3 for column 2.
  std::iter_swap(found, Up ? found - 1 : found + 1);
  RenumberColumnOrder();
  return true;
}

// The position in the group is the truth and the stored orders follow it. Removed columns are not
// in the group and keep their old order, which is not read while they are marked.
void TReportsModel::RenumberColumnOrder() {
  TRepParamRow* group = Group(RoleColumnsGroup);
  if (group == nullptr) return;
  Integer k = 0;
  for (TRepParamRow& row : group->Children) row.Data.Order = ++k;
  if (FCurrentReportNumber <= 0 || !ForceReportsFolder()) return;
  TReportSettingsFile file(FileName());
  for (const TRepParamRow& row : group->Children)
    file.WriteInteger(ColumnSection(FCurrentReportNumber, row.Data.Number), "DataFieldOrder", row.Data.Order);
  file.UpdateFile();
}

// Unlike a new column, a new condition has its keys written at once, so a reload shows the same
// row.
bool TReportsModel::AddCondition() {
  TRepParamRow* group = Group(RoleConditionsGroup);
  if (!HasRight(RightEditReports) || FCurrentReportNumber <= 0 || group == nullptr) return false;
  if (static_cast<Integer>(group->Children.size()) >= MaxReportConditions) return false;
  if (!ForceReportsFolder()) return false;
  TReportSettingsFile file(FileName());
  const AnsiString section = ReportSection(FCurrentReportNumber);
  const Integer i = file.ReadInteger(section, "NumOfConditions", 0) + 1;
  file.WriteInteger(section, "NumOfConditions", i);
  const AnsiString condition = ConditionSection(FCurrentReportNumber, i);
  file.WriteString(condition, "FieldName", u"");
  // The row below gets the same operator. Without this key BuildDefinition would read 0 and the
  // condition would change on the next load.
  file.WriteInteger(condition, "ConditionOperator", 3);
  file.WriteString(condition, "State", u"");
  file.UpdateFile();
  TRepParamRow row = MakeRow(RoleCondition, u"Choose Field", rpeCondition, WideString(), i);
  row.Data.Operator = 3;
  group->Children.push_back(std::move(row));
  return true;
}

// Conditions have no stored order to adjust, so after marking the section the whole definition is
// simply read again, which drops the row.
bool TReportsModel::RemoveCondition(Integer Condition) {
  TRepParamRow* group = Group(RoleConditionsGroup);
  if (!HasRight(RightEditReports) || FCurrentReportNumber <= 0 || group == nullptr) return false;
  const bool shown = std::any_of(group->Children.begin(), group->Children.end(),
                                 [Condition](const TRepParamRow& row) { return row.Data.Number == Condition; });
  if (!shown) return false;
  if (!Confirm(u"Are you sure you want to remove this condition?", u"&Remove", u"Do &Not Remove")) return false;
  {
    TReportSettingsFile file(FileName());
    file.WriteString(ConditionSection(FCurrentReportNumber, Condition), "State", kDeleted);
    file.UpdateFile();
  }
  LoadReportDefinition();
  return true;
}

// ---- the file commands ---------------------------------------------------------

void TReportsModel::SwitchFile(const WideString& ChosenFile) {
  // Both settings are set before the reload because FileName reads the current name from them.
  FDm.Settings.LastOpenReportsPath = UTF8Decode(fs::path(UTF8Encode(ChosenFile)).parent_path().string());
  FDm.Settings.CurrentReportsFileName = ChosenFile;
  ReloadAll();
}

void TReportsModel::CreateNewReportSettings(const WideString& ChosenFile) { SwitchFile(ChosenFile); }

void TReportsModel::OpenExistingReportSettings(const WideString& ChosenFile) { SwitchFile(ChosenFile); }

// If there is no current file yet, nothing is copied and only the name is switched. When the copy
// fails the current file stays in use.
bool TReportsModel::SaveReportSettingsAs(const WideString& ChosenFile) {
  if (FileExistsW(FileName())) {
    std::error_code error;
    const fs::path from(UTF8Encode(FileName()));
    const fs::path to(UTF8Encode(ChosenFile));
    // Choosing the current file again, even by another path to it, counts as saved. Copying a file
    // onto itself would report an error and make this return false.
    if (fs::exists(to, error) && fs::equivalent(from, to, error)) {
      SwitchFile(ChosenFile);
      return true;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) return false;
  }
  SwitchFile(ChosenFile);
  return true;
}
