// "Run Report": one report definition of the parameters tree turned into one
// SELECT over the report's source table, run on the data module's database
// and written into the report document (ReportWriter.h), with the run's
// questions, its status text and its statistics in the report-settings file.
//
// What goes into the statement. Field names come only from the field
// catalogue of the source table (a column, condition or sort field that is
// not in it is left out), so no name of a definition file reaches the SQL.
// Text values are quoted by the engine's own literal quoting (EnclosedText:
// the closing quote doubled), date values are parameters of the query, and
// numbers, amounts and yes/no words are written from the values read, never
// as typed. Definitions are files users exchange.
#pragma once

#include <functional>
#include <vector>

#include "platform/richview/RVStyle.h"
#include "platform/rtl/Types.h"

class Tdm;
class TCustomRichViewEdit;
class TReportFieldCatalogue;
class TReportsModel;

// "Now" and the tick count of a run; tests give a fixed clock.
struct TReportClock {
  std::function<TDateTime()> Now;
  std::function<Cardinal()> Ticks;
  TDateTime ReadNow() const;
  Cardinal ReadTicks() const;
};

// The working record of one data column.
struct TRepColumnDefs {
  WideString LabelText;        // the label, with a tab after it when not empty
  WideString FieldExpression;  // the catalogue field
  Integer WidthPixels = 0;     // 0: automatic
  WideString AlignmentWord;
  WideString FormatText;
  Integer DataStyleNo = 0;
  Integer LabelStyleNo = 0;
  TRVColor DataCellColor = 0xFFFFFF;
  TRVColor LabelCellColor = 0xF1F1F1;
  Integer Calculation = 0;  // 0 none, 1 Sum, 2 Count, 3 Average, 4 Min, 5 Max
  long double Sum = 0;
  Integer Count = 0;
  long double Average = 0;
  long double MinValue = 0;
  long double MaxValue = 0;
  // The font-style strings of the label and the data (the writer reads them
  // in column order into one font).
  WideString LabelFontText;
  WideString DataFontText;
  // Whether a value has set MinValue and MaxValue yet.
  bool HasExtremes = false;
};

// One filter condition row.
struct TRepConditionDef {
  Integer Number = 0;
  Integer EditorKind = 0;
  WideString Field;
  Integer Operator = 0;
  WideString Value;
};

// What a run reads of the definition.
struct TReportDefinition {
  Integer Table = 0;  // TReportTableKind
  bool ClassicTable = true;
  bool SeparatorLine = true;
  bool BlankLine = false;
  bool PageBreak = false;
  WideString StartText, EndText, CustomDateFormat, Title;
  WideString StartFontText, EndFontText;
  Integer CellPadding = 3;
  TRVColor BorderColor = 0xC0C0C0;
  TRVColor PageColor = 0xFFFFFF;
  WideString SortField;
  WideString Direction;
  // The columns with a catalogue field, at most 25 column rows read.
  std::vector<TRepColumnDefs> Columns;
  std::vector<TRepConditionDef> Conditions;
};

inline constexpr Integer MaxReportRunColumns = 25;
inline constexpr Integer RightRunReports = 20;

// The definition as the model's parameters tree and catalogue hold it.
TReportDefinition ReadReportDefinition(const TReportsModel& Model);

// The moments the date words of conditions stand for, from one "now".
struct TReportDateAnchors {
  TDateTime Now = 0;
  TDateTime StartOfMonth = 0, EndOfMonth = 0;
  TDateTime StartOfWeek = 0, EndOfWeek = 0;  // ISO week: Monday to Sunday
  TDateTime StartOfToday = 0, EndOfToday = 0;
  TDateTime StartOfTomorrow = 0, EndOfTomorrow = 0;
  TDateTime StartOfYesterday = 0, EndOfYesterday = 0;
  static TReportDateAnchors At(TDateTime Now);
  // The moment of a condition's date word or date text (trimmed, any case);
  // 0 when it is neither.
  TDateTime ValueOf(const WideString& Value) const;
};

// The statement of a definition, in its parts.
struct TReportSQL {
  WideString SelectList;  // "SELECT ..."
  WideString FromText;
  WideString WhereText;  // empty when no condition was added
  WideString OrderText;  // empty without a sort column
  bool HasSortColumn = false;
  // The date parameters ":name" of the WHERE text with their values.
  std::vector<std::pair<AnsiString, TDateTime>> DateParams;
  WideString Text() const { return SelectList + FromText + WhereText + OrderText; }
};

TReportSQL BuildReportSQL(const TReportDefinition& Definition, const TReportFieldCatalogue& Catalogue,
                          const TReportDateAnchors& Anchors);

// The run of the reports window's "Run Report" and the state of the window
// it reads and leaves.
class TReportCompiler {
public:
  TReportCompiler(Tdm& Dm, TReportsModel& Model, TCustomRichViewEdit& Document);

  TReportClock Clock;
  // The window's check actions "Use Long Date Format" and "Show Day of Week
  // in Date".
  bool UseLongDateFormat = false;
  bool ShowDOWinDate = false;
  // The export state the export command sets around one run.
  WideString ExportFileName;
  Integer ExportMode = 0;
  WideChar ExportSeparator = u',';
  // The window's "Add a New Data Column" action and its saving of the
  // result file.
  std::function<void()> OnAddDataColumn;
  std::function<void()> OnSaveReportResult;

  // The window's state after runs.
  TDateTime LastRunTime = 0;
  WideString StatusBarCaption;
  WideString LastRunLabel;

  // The run state of the last run.
  TReportDefinition Definition;
  TReportDateAnchors Anchors;
  TReportSQL SQL;
  Integer RecordCount = 0;
  Integer Seconds = 0;

  // actCompileReportUpdate: a report is current and the signed-in user has
  // "Run Reports".
  bool actCompileReportUpdate() const;
  // The data folder's "Reports/" + the cleaned report name + "_Report_" +
  // the number + ".jtl"; empty without a current, listed report.
  WideString ReportOutputFileName() const;
  // The run; false when it stopped before the query (a precondition, a
  // question answered no, a message).
  bool Execute();

private:
  bool Ask(Integer Kind, const WideString& Text, const WideString& Yes, const WideString& No);
  void WriteStatistics(TDateTime When);

  Tdm& FDm;
  TReportsModel& FModel;
  TCustomRichViewEdit& FDocument;
};
