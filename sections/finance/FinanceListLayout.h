// The column layouts of the finance window's two lists, the transaction
// list and the line-item list, as the settings keep them: per folder type
// (keys beginning with the type number, so that sales, purchases, banking
// and general folders each keep their own columns) or without a prefix.
// Window-free: the window copies its headers into a layout and back.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TplixRegistry;

struct TFinanceColumn {
  const char16_t* Caption;
  const char16_t* Hint;
  bool Visible;
  // 0: the list's default width.
  Integer Width;
  // Amounts line up on their last digit.
  bool RightAligned = false;
};

struct TFinanceColumnState {
  Integer Width = 0;
  Integer Position = 0;
  bool Visible = true;
};

struct TFinanceListState {
  std::vector<TFinanceColumnState> Columns;
  Integer SortColumn = -1;
  // 0 ascending, 1 descending.
  Integer SortDirection = 0;
};

class TFinanceListLayout {
public:
  // The designed columns of vstFinanceList and vstTrans.
  static const std::vector<TFinanceColumn>& ListColumns();
  static const std::vector<TFinanceColumn>& LineColumns();
  static constexpr Integer DefaultColumnWidth = 50;
  static constexpr Integer DesignedSortColumn = 5;

  // The designed state of a list (positions in designed order).
  static TFinanceListState Designed(const std::vector<TFinanceColumn>& Columns, Integer SortColumn);

  // Prefix: empty, or the folder type and a dot ("1760."); Name the list's
  // name ("vstFinanceList"). Keys: Prefix Name ".ListViewColWid." i, and so on.
  static AnsiString Key(const AnsiString& Prefix, const char* Name, const char* What, Integer Index = -1);
  static AnsiString TypePrefix(Integer FolderType);

  // Writes widths, positions and visibility of each column, then the sort
  // column and direction.
  static void Save(TplixRegistry& Settings, const AnsiString& Prefix, const char* Name, const TFinanceListState& List);
  // Reads sort direction, sort column, then per column width, position and
  // visibility, each only where its key exists; columns beyond the list's
  // are ignored.
  static void Load(TplixRegistry& Settings, const AnsiString& Prefix, const char* Name, TFinanceListState& List);
};
