// What the finance window's transaction list is made of, without the
// window: the one query of a folder's rows (TFinanceListSQL), the record of
// a list row (TFinanceListRow), the totals of a fill (TFinanceTotals), the
// cell texts, group keys and the sort order. Amounts are Currency, so that
// totals and running sums are exact whatever the number of rows.
#pragma once

#include <vector>

#include "datamodule/NavigationTree.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

// ---- the query ----

struct TFinanceListQuery {
  // The clicked folder first, then the selected ones (at most 1000 in all);
  // one id: that folder alone.
  std::vector<Integer> FolderIds;
  // FinanceType of the folder's kind: 0 general (or none), 10, 20, 3.
  Integer FinanceType = 0;
  // The jump bar's tab: 0 all, 1 "123", 2 and above the letter of Letter.
  Integer JumpTab = 0;
  WideString Letter;
  // "Switch On Filter" and its two dates (1 or less: not set).
  bool FilterOn = false;
  TDateTime DateFrom = 0;
  TDateTime DateTo = 0;
};

class TFinanceListSQL {
public:
  // The statement, ending with ";"; its dates are the parameters
  // :edDateFrom and :edDateTo.
  static WideString Text(const TFinanceListQuery& Query);
  // The bound values: the start of DateFrom's day and the last millisecond
  // of DateTo's day.
  static TDateTime FromParam(TDateTime DateFrom);
  static TDateTime ToParam(TDateTime DateTo);
};

// ---- one row ----

inline constexpr Integer FinanceGroupRowId = -2;
inline constexpr Integer FinanceColumnCount = 32;

class TFinanceListRow : public TListNodeRecord {
public:
  Integer ListItemId() const override { return Id; }
  bool IsGroup() const { return Id == FinanceGroupRowId; }

  WideString FlagName;
  Integer FlagImage = -1;
  bool FlagNameLoaded = false;
  Integer FlagMarker = 0;
  Integer Id = 0;
  Integer FolderId = 0;
  Integer FinanceType = 0;
  Integer ResourceId = 0;
  WideString ResourceCaption;
  bool ResourceLoaded = false;
  Integer ContactId = 0;
  WideString ContactName;
  bool ContactLoaded = false;
  WideString Description;
  WideString ItemReference;
  Integer TransType = 0;
  Integer TransCategory = 0;
  Currency Gross, Tax, Net;
  TDateTime TransDate = 0;
  WideString Reference;
  WideString Texts[3];
  TDateTime Dates[3] = {};
  Currency Amounts[3];
  Currency Quantity;
  Integer BackColor = 0;
  Integer Importance = 0;
  Currency RunningGross, RunningTax, RunningNet;
  Currency UnitCost;
  Integer ImportanceSum = 0;
  Integer ImportanceCount = 0;
  TDateTime Created = 0;
  TDateTime Modified = 0;
  // A group row: the key its rows share (its group column's text).
  WideString GroupKey;
  // ... and the number it sorts by when the group column is a summed one.
  double GroupKeyValue = 0;
};

// The names a row shows but does not hold: looked up through the data
// module's caches in the window, faked in tests.
class TFinanceListLookups {
public:
  virtual ~TFinanceListLookups() = default;
  virtual WideString FlagName(Integer FlagId) = 0;
  virtual WideString ResourceCaption(Integer ResourceId) = 0;
  virtual WideString ContactName(Integer ContactId) = 0;
  virtual WideString TypeName(Integer TypeId) = 0;
  virtual WideString CategoryName(Integer CategoryId) = 0;
};

// The sums of one fill. Bank folders add each row's gross to Credits when
// above 0, else to Debits; other kinds show net, tax and gross on the bar.
class TFinanceTotals {
public:
  void Clear() { *this = TFinanceTotals(); }
  // Adds the row, sets its running sums and unit cost; Now decides whether
  // it moves the current balance (with Highlight on).
  void Add(TFinanceListRow& Row, bool Bank, bool Highlight, TDateTime Now);

  Integer Count = 0;
  Currency Gross, Tax, Net;
  Currency Amounts[3];
  Currency Credits, Debits, Balance, CurrentBalance;
};

// Adds a row's values into its group row.
void AddToFinanceGroup(TFinanceListRow& Group, const TFinanceListRow& Row);

// ---- texts ----

// The currency text of the lists: precision 18, two decimals, the program's
// currency string.
WideString FinanceCurrencyText(Currency Amount);
// The row's own text in a column (names loaded on first use), with the
// closing blank every cell text has.
WideString FinanceRowText(TFinanceListRow& Row, Integer Column, TFinanceListLookups& Lookups);
// The key a row groups under in GroupColumn, closing blank included. The
// key of a summed column is the row's own value.
WideString FinanceGroupKey(TFinanceListRow& Row, Integer GroupColumn, TFinanceListLookups& Lookups);
// What the list shows in the cell: a normal row all but the group column, a
// group row its key in the group column and the summed columns.
WideString FinanceCellText(TFinanceListRow& Row, Integer Column, Integer GroupColumn, TFinanceListLookups& Lookups);
// "1 transaction", "2 transactions".
WideString FinanceGroupStaticText(Cardinal Rows);
// Columns whose group rows show a sum (or a blank, 25 and 26).
bool IsFinanceSummedColumn(Integer Column);
// Columns painted red when their value is negative.
bool IsFinanceRedColumn(Integer Column);
// The value a red column shows.
Currency FinanceColumnAmount(const TFinanceListRow& Row, Integer Column);

// ---- sorting ----

// The value of a "number" column (dates, quantity, amounts, importance).
double FinanceSortNumber(const TFinanceListRow& Row, Integer Column);

// Negative when A goes first in ascending order. Group rows compare by the
// group column and against the direction, so that the tree's reversal for
// a descending sort leaves the groups ascending.
Integer CompareFinanceRows(TFinanceListRow& A, TFinanceListRow& B, Integer Column, Integer GroupColumn,
                           bool Descending, TFinanceListLookups& Lookups);

// ---- painting ----

// The importance bar of a cell: false when it is narrower than 8 pixels.
// Right is the bar's right edge (the cell's left + p / 100 x width).
bool FinanceImportanceBar(Integer Importance, Integer CellLeft, Integer CellWidth, Integer& Right);
// The "ListRatingTextColor0n" band of an importance (0..9), -1 outside 0..100.
Integer FinanceImportanceBand(Integer Importance);
