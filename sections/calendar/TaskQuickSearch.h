// The tasks list's quick search without a window: the walk over the rows'
// shown texts in tree order from the first or the next row, the columns it
// tests, the wrap of Find Next and the history of searched terms kept in the
// section's settings.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"

class TplixRegistry;

// The rows the search walks, in tree order over every level.
class TTaskSearchRows {
public:
  virtual ~TTaskSearchRows() = default;
  virtual Integer RowCount() = 0;
  virtual Integer TopLevelCount() = 0;
  virtual Integer ColumnCount() = 0;
  // The text the list shows in the cell (with its trailing blank).
  virtual WideString ShownText(Integer Row, Integer Column) = 0;
  // 0 for a group row.
  virtual Integer TaskId(Integer Row) = 0;
  // The task's rendered details and comments, searched for "Task Comments".
  virtual WideString CommentsText(Integer Row) = 0;
};

enum class TTaskSearchOutcome { tsNothing, tsFound, tsNoItems, tsNoMatch, tsBadExpression };

struct TTaskSearchResult {
  TTaskSearchOutcome Outcome = TTaskSearchOutcome::tsNothing;
  // The matching row, -1 without one.
  Integer Row = -1;
  // The text to show the user ("" for a match or nothing done).
  WideString Message;
};

class TTaskQuickSearch {
public:
  // -1 "Any Column", -2 "Task Comments", else a list column.
  Integer Field = 5;
  // A TQuickSearchOperator (shell/QuickSearch.h).
  Integer Operator = 1;
  WideString Term;
  std::vector<WideString> History;

  // Find First (Next false) or Find Next from the row after Focused (-1 none).
  TTaskSearchResult Find(TTaskSearchRows& Rows, bool Next, Integer Focused);

  // The history and the bar's choices in the section already opened.
  void Load(TplixRegistry& Settings);
  void Save(TplixRegistry& Settings) const;

private:
  Integer Walk(TTaskSearchRows& Rows, Integer Start, bool& BadExpression);
};

extern const char16_t* const TaskRegExprErrorText;
