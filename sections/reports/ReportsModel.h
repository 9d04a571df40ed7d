// What the reports window shows and changes, without the window: the report
// list of the current report-settings file, the parameters tree of the
// current report, its field catalogue, and the commands that create, copy,
// remove and rearrange definitions and switch files. Every change is written
// to the file at once, key by key; the file is opened afresh for each read or
// change.
//
// Numbers are never reused: removed reports, columns and conditions keep
// their sections in the file with State "Deleted". A report's State hides it
// whatever its text; a column or condition is removed only by the exact word
// "Deleted".
#pragma once

#include <array>
#include <vector>

#include "platform/rtl/Types.h"
#include "sections/reports/ReportFieldsMap.h"
#include "sections/reports/ReportSettingsFile.h"

class Tdm;

// Rights the reports commands test.
inline constexpr Integer RightPrint = 19;
inline constexpr Integer RightAddReports = 52;
inline constexpr Integer RightEditReports = 53;
inline constexpr Integer RightDeleteReports = 54;

// ---- the report list -------------------------------------------------------

inline constexpr Integer RootRowNumber = -10000;
inline constexpr Integer RootRowImage = 12;
inline constexpr Integer ReportRowImage = 39;

struct TRepListData {
  Integer Number = 0;  // report number; minus the table code for a group; -10000 for the root
  Integer Kind = 0;    // table code; -10000 for the root
  WideString Caption;
  Integer ImageIndex = 0;
};

struct TRepListRow {
  TRepListData Data;
  std::vector<TRepListRow> Children;
};

// ---- the parameters tree ---------------------------------------------------

enum TRepParamEditor : Integer {
  rpeNone = -1,  // group rows
  rpeText = 0,
  rpeNumber = 2,
  rpeField = 4,
  rpeAlignment = 5,
  rpeCalculation = 6,
  rpeDirection = 7,
  rpeCondition = 8,
  rpeLayout = 9,
  rpeAfterRecord = 10,
  rpeFontStyle = 11,
  rpeColor = 12,
};

// Role ids of the rows.
inline constexpr Integer RoleConditionsGroup = -1;
inline constexpr Integer RoleColumnsGroup = -2;
inline constexpr Integer RoleSortingGroup = -3;
inline constexpr Integer RoleSettingsGroup = -4;
inline constexpr Integer RolePrintGroup = -5;
inline constexpr Integer RoleCondition = 5000;
inline constexpr Integer RoleDataColumn = 100;

struct TRepParamData {
  Integer Role = 0;
  WideString Caption;
  WideString Value;
  Integer EditorKind = rpeNone;
  WideString FieldName;
  Integer Operator = 0;
  Integer Number = 0;  // column or condition number (and of a column's children)
  Integer Order = 0;   // DataFieldOrder of a column row
};

struct TRepParamRow {
  TRepParamData Data;
  bool Visible = true;
  bool Expanded = false;
  std::vector<TRepParamRow> Children;
};

// The most columns and conditions one report shows.
inline constexpr Integer MaxReportColumns = 24;
inline constexpr Integer MaxReportConditions = 199;

class TReportsModel {
public:
  // The current file is the data module's CurrentReportsFileName setting.
  explicit TReportsModel(Tdm& Dm);

  // ---- state ----
  const WideString& FileName() const noexcept;
  Integer CurrentReportNumber() const noexcept { return FCurrentReportNumber; }
  Integer NumOfReports() const noexcept { return FNumOfReports; }
  Integer CurrentTable() const noexcept { return FCurrentTable; }
  const TRepListRow& ReportList() const noexcept { return FList; }
  // The five group rows, in order, with their children.
  const std::vector<TRepParamRow>& Params() const noexcept { return FParams; }
  const TReportFieldCatalogue& Catalogue() const noexcept { return FCatalogue; }
  // "Last Run: " and the time of the last run, or empty.
  const WideString& LastRunLabel() const noexcept { return FLastRunLabel; }
  // The focused row of the list: the current report's row, nullptr when it
  // is not listed.
  const TRepListRow* FocusedRow() const;
  // The expanded flag of group row 1 to 5, kept over every reload.
  void SetGroupExpanded(Integer Group, bool Expanded);

  // ---- loading ----
  void LoadReportList();
  // Rebuilds the parameters tree and the catalogue of the current report;
  // for a group row or none the tree is cleared.
  void LoadReportDefinition();
  // The focused row of the list changes: a report row (Number above 0), a
  // group row (minus the table code) or the root; loads its definition.
  void FocusListRow(Integer Number);

  // The Value of the first row in tree order with that exact caption or role
  // id; empty when none.
  WideString ParamValueByCaption(const WideString& Caption) const;
  WideString ParamValueById(Integer Role) const;

  // ---- changes of one parameter row (the window's editor) ----
  // The rows, for the editor that changes their values in place.
  std::vector<TRepParamRow>& EditParams() noexcept { return FParams; }
  // The file key a row's value is stored under (nullptr for rows without
  // one: groups, conditions, column rows).
  static const char* ParamKey(Integer Role);
  // Writes Key of the row's section (the condition's, the column's or the
  // report's) after the Reports folder check; false when the folder cannot
  // be made or no report is current.
  bool WriteParam(const TRepParamData& Row, const AnsiString& Key, const WideString& Value);
  bool WriteParam(const TRepParamData& Row, const AnsiString& Key, Integer Value);
  // "Rename Report": the text as entered becomes ReportName unless it is
  // empty once trimmed; the list is reloaded.
  bool RenameReport(Integer Report, const WideString& Text);

  // ---- commands; each returns whether it did anything ----
  // "Create a New Report" for the current source table.
  bool actAddReportExecute();
  bool DuplicateReport();
  bool DeleteReport();
  bool AddDataColumn();
  bool RemoveDataColumn(Integer Column);
  bool MoveDataColumn(Integer Column, bool Up);
  void RenumberColumnOrder();
  bool AddCondition();
  bool RemoveCondition(Integer Condition);

  // ---- the report-settings file commands, given the chosen file ----
  // "Create New Report Settings" and "Open Existing Report Settings...": the
  // chosen file becomes current; nothing is written.
  void CreateNewReportSettings(const WideString& ChosenFile);
  void OpenExistingReportSettings(const WideString& ChosenFile);
  // "Save Report Settings As...": the current file (when it exists) is copied
  // over the chosen one, which becomes current. False when the copy failed;
  // the current file then stays.
  bool SaveReportSettingsAs(const WideString& ChosenFile);

  // Makes sure the data folder's "Reports" folder exists (with its parents);
  // false when it still does not.
  bool ForceReportsFolder() const;

private:
  bool HasRight(Integer Right) const;
  bool Confirm(const WideString& Text, const WideString& Yes, const WideString& No);
  void SwitchFile(const WideString& ChosenFile);
  void ReloadAll();
  TRepParamRow* Group(Integer Role);
  void BuildDefinition(TReportSettingsFile& File);
  Integer ShownColumns();
  // Writes NumOfReports + 1 and returns it.
  Integer TakeNextReportNumber(TReportSettingsFile& File);

  Tdm& FDm;
  Integer FCurrentReportNumber = 0;
  Integer FNumOfReports = 0;
  Integer FCurrentTable = rtkNone;
  TRepListRow FList;
  std::vector<TRepParamRow> FParams;
  std::array<bool, 5> FGroupExpanded{};
  TReportFieldCatalogue FCatalogue;
  WideString FLastRunLabel;
};
