// The named task filters of the calendar users and the calendar's task pad
// that applies them, window-free: the filter file "FilterSettings.ini" (its
// sections, keys and defaults, opened and released around each operation),
// the pad's SQL text with its date parameters, which rows it takes, and the
// pad's own texts, keys and bar colours.
#pragma once

#include <vector>

#include "datamodule/TaskFilterProps.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TTaskRowData;
struct TTaskTextSource;

// ---- the filter file ----
// A ResourceID as the inner part of a section name: "[", "]", CR and LF
// become "%5B", "%5D", "%0D" and "%0A" (they would end or split the
// section line); every other id stays as it always was.
AnsiString TaskFilterResourceName(const WideString& ResourceID);
// "Props-" + number + "-" + ResourceID.
AnsiString TaskFilterSectionName(Integer Number, const WideString& ResourceID);
// The record as a filter starts: every code 0, the statuses on but
// StatusClosed as given, folder, type, category and priority 0, no name.
void ResetTaskFilter(TTaskFilterProps& Filter, bool StatusClosed);

class TTaskFilterFile {
public:
  explicit TTaskFilterFile(AnsiString FileName) : FFileName(std::move(FileName)) {}
  const AnsiString& FileName() const noexcept { return FFileName; }
  // Values of a section; the default when missing or not a number.
  Integer ReadInteger(const AnsiString& Section, const AnsiString& Key, Integer Default) const;
  WideString ReadText(const AnsiString& Section, const AnsiString& Key, const WideString& Default) const;
  void WriteInteger(const AnsiString& Section, const AnsiString& Key, Integer Value) const;
  void WriteText(const AnsiString& Section, const AnsiString& Key, const WideString& Value) const;
  // The keys found in the section overlay the record (the name apart).
  void ReadFilter(const AnsiString& Section, TTaskFilterProps& Filter) const;
  // "Name", then every criterion in the record's order ("Section" stays).
  void WriteFilter(const AnsiString& Section, const WideString& Name, const TTaskFilterProps& Filter) const;

  // The calendar user's "NumOfFilters" and "SelectedFilter".
  Integer FilterCount(const WideString& ResourceID) const;
  Integer SelectedFilter(const WideString& ResourceID) const;
  void WriteSelectedFilter(const WideString& ResourceID, Integer Number) const;
  // The first filter of a user without filters: "NumOfFilters" 1 and
  // "All Open Tasks Due This Week" in section 1.
  void WriteDefaultFilter(const WideString& ResourceID) const;
  // A new filter "New Filter" of section 1, numbered after the highest; its
  // number.
  Integer AddFilter(const WideString& ResourceID) const;
  // The filter the calendar applies for a user: the reset record (every
  // status on) overlaid by the user's selected filter; Selected its number.
  TTaskFilterProps LoadSelected(const WideString& ResourceID, Integer& Selected) const;
  // The filter chosen from the menu: the reset record (StatusClosed as a
  // stored filter reads it when the key is missing) overlaid by its keys,
  // and written as the user's selected filter.
  TTaskFilterProps Choose(const WideString& ResourceID, Integer Number) const;

private:
  AnsiString FFileName;
};

// ---- the task pad's query ----
struct TTaskPadDates {
  TDateTime Today = 0;
  // The scheduler's selected days (0 for none) and the days the date
  // navigator shows.
  TDateTime SelectedFirst = 0, SelectedLast = 0;
  TDateTime ShownFirst = 0, ShownLast = 0;
};
struct TTaskPadParam {
  AnsiString Name;
  TDateTime Value = 0;
};
struct TTaskPadSql {
  WideString Text;
  // Every parameter the text names; "user" is the calendar user (text).
  std::vector<TTaskPadParam> Dates;
};
// The start and end values of a date code (1..17); false for another code.
bool TaskPadCodeRange(Integer Code, const TTaskPadDates& Dates, TDateTime& First, TDateTime& Last);
// "sop"/"eop" .. "soc17"/"eoc17" of a code.
void TaskPadCodeParams(Integer Code, AnsiString& First, AnsiString& Last);
TTaskPadSql BuildTaskPadSql(const TTaskFilterProps& Filter, bool AllTasks, bool IncludeOverdue,
                            const TTaskPadDates& Dates);
// A row of the result is listed: every row with all tasks; else a known
// status whose switch is on, and the filter's priority when it has one.
bool TaskPadTakesRow(const TTaskFilterProps& Filter, bool AllTasks, const WideString& Status,
                     const WideString& Priority);
// The filter button's caption: the name cut to 20 + "..." from 21
// characters, "Filtered" for none.
WideString TaskPadFilterCaption(const WideString& Name);

// ---- the pad's rows ----
WideString TaskPadCellText(const TTaskRowData& Row, Integer Column, const TTaskTextSource& Source);
// The image of a column (normal and selected), -1 none.
Integer TaskPadImageIndex(const TTaskRowData& Row, Integer Column);
Integer CompareTaskPadRows(const TTaskRowData& A, const TTaskRowData& B, Integer Column, const TTaskTextSource& Source);
// The percentage bar of a cell: false when its span is under 12 pixels;
// else the bar's rectangle (inset by 2) and its fill colour.
bool TaskPadBar(Integer Percent, Integer CellLeft, Integer CellTop, Integer CellWidth, Integer CellHeight,
                Integer FaceColor, Integer& Left, Integer& Top, Integer& Right, Integer& Bottom, Integer& Fill);
// The balloon's text of a task (its notes as stored; empty for none).
WideString TaskPadBalloonText(const TTaskRowData& Row, const WideString& Notes, TDateTime Today);
