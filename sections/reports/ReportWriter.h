// The report document of a run: its styles, the records of the open query
// as a table (one row a record, a header row, a totals row) or as a vertical
// list of label-and-value paragraphs, the start and end texts, item links as
// the data cells' tags, and in export mode the same values as delimited rows
// (RFC 4180 quoting, UTF-8).
#pragma once

#include <iosfwd>
#include <vector>

#include "platform/rtl/Types.h"
#include "sections/reports/ReportCompiler.h"

class TPlixDBQuery;

// The start and end texts' macros: "[cr]", "[tab]", "[count]",
// "[reporttitle]", "[currenttime]", "[time]", "[now]", "[currentdate]",
// "[date]", in this order, any letter case.
WideString ExpandReportTextMacros(const WideString& Text, Integer Count, const WideString& Title, TDateTime Now);

// "Due today.", "Overdue by 2 days.", ...; empty for no due date or a done
// task.
WideString DueDurationText(TDateTime DueDate, bool Done, TDateTime Today);

// An event's recurrence in words from its type, its stored pattern (40
// bytes; any other length reads as the default pattern), its options and its
// start and end.
WideString ReportRecurrenceText(Integer EventType, const AnsiString& Pattern, Integer Options, TDateTime Start,
                                TDateTime End);

// A display format from a definition applied to a number: the format may
// hold one conversion "%" [-] [width] [.precision] of f, n, e, g or d (any
// case) and "%%"; false, Text unchanged, for anything else.
bool FormatReportNumber(const WideString& Format, long double Value, WideString& Text);

// One field of an export row: between double quotes, inner ones doubled.
WideString ReportExportField(const WideString& Text);

class TReportDocumentWriter {
public:
  TReportDocumentWriter(Tdm& Dm, TCustomRichViewEdit& Document, const TReportDefinition& Definition,
                        std::vector<TRepColumnDefs>& Columns, TDateTime Now);

  bool UseLongDateFormat = false;
  bool ShowDOWinDate = false;
  // The export file while exporting, with its separator.
  std::ostream* Export = nullptr;
  WideChar Separator = u',';

  // Clears the document and rebuilds its style sheet: four paragraph styles,
  // the text styles 0 to 3, then a label and a data style per column.
  void PrepareDocument();
  // The records of the open query, the totals and the start and end texts.
  void WriteRecords(TPlixDBQuery& Query, Integer RecordCount);
  // A failed query: the message and the statement.
  void WriteError(const WideString& Message, const WideString& SQLText);

private:
  struct TResultColumn;
  WideString ValueText(TPlixDBQuery& Query, const TResultColumn& Column, TRepColumnDefs& Def, bool& Placed,
                       bool& Link);
  WideString DateText(TDateTime Value, const TRepColumnDefs& Def) const;
  WideString RecordLink(TPlixDBQuery& Query) const;
  void PlaceValue(class TRVTableItemInfo* Table, Integer Row, Integer Col, const TRepColumnDefs& Def,
                  const WideString& Text, const WideString& Link, Integer ParaNo);
  void PlaceExtraFields(TRVTableItemInfo* Table, Integer Row, Integer Col, const TRepColumnDefs& Def,
                        const WideString& Value);
  void WriteTotals(TRVTableItemInfo* Table);
  void ExportField(const WideString& Text, bool Last);
  Integer ParaOf(const TRepColumnDefs& Def) const;

  Tdm& FDm;
  TCustomRichViewEdit& FDocument;
  const TReportDefinition& FDef;
  std::vector<TRepColumnDefs>& FColumns;
  TDateTime FNow;
  std::vector<TResultColumn>* FResult = nullptr;
  Integer FExportColumn = 0;
  Integer FExportCount = 0;
};
