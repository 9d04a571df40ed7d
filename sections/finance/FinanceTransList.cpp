/*
 * Supplies the finance list with its query text, totals, group sums, cell texts and sort order.
 * Each row goes through TFinanceTotals::Add, which writes the running balances and unit cost back
 * into it; AddToFinanceGroup sums those balances, so it has to come after. The column numbers 0 to
 * 31 tie the rest together: texts, sort values, summed columns and amounts are all chosen by the
 * same number, so a changed column must be changed in each of these places. Names behind ids come
 * from the lookups, and some are kept on the row.
 */
#include "sections/finance/FinanceTransList.h"

#include <cmath>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Unicode.h"

namespace {

WideString FtlNum(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// A date value of 1 or less counts as unset and gives an empty text; the query's date filter uses
// the same limit.
WideString FtlDate(TDateTime Value) { return Value > 1 ? UTF8Decode(DateTimeToShortText(Value)) : WideString(); }

enum class TFtlSort { Text, Name, Number, Gross, None };

// Columns not listed sort as numbers, so a new one also needs a case in FinanceSortNumber, or all
// its rows compare as equal. The running balances 21 to 23 and 27 do not sort, and 25 and 26 both
// sort by the gross.
TFtlSort FtlSortOf(Integer Column) {
  switch (Column) {
    case 0: return TFtlSort::Name;
    case 1: case 2: case 3: case 4: case 17: case 18: case 19: case 20: case 28: case 29: return TFtlSort::Text;
    case 25: case 26: return TFtlSort::Gross;
    case 21: case 22: case 23: case 27: return TFtlSort::None;
    default: return TFtlSort::Number;
  }
}

}  // namespace

double FinanceSortNumber(const TFinanceListRow& Row, Integer Column) {
  switch (Column) {
    case 5: return Row.TransDate;
    case 6: return Row.Quantity.ToDouble();
    case 7: return Row.Net.ToDouble();
    case 8: return Row.Tax.ToDouble();
    case 9: return Row.Gross.ToDouble();
    case 10: return Row.Importance;
    // The column number minus the first of its block is the array index: column 12 reads Dates[1].
    case 11: case 12: case 13: return Row.Dates[Column - 11];
    case 14: case 15: case 16: return Row.Amounts[Column - 14].ToDouble();
    case 24: return Row.UnitCost.ToDouble();
    case 30: return Row.Created;
    case 31: return Row.Modified;
    default: return 0;
  }
}

namespace {

template <class T>
Integer FtlSign(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

// The rows are not const because asking for a text may store a looked-up name on them. Texts are
// compared without regard to case.
Integer FtlCompareBy(TFinanceListRow& A, TFinanceListRow& B, Integer Column, TFinanceListLookups& Lookups) {
  switch (FtlSortOf(Column)) {
    case TFtlSort::Text:
    case TFtlSort::Name:
      return WideCompareText(FinanceRowText(A, Column, Lookups), FinanceRowText(B, Column, Lookups));
    case TFtlSort::Number: return FtlSign(FinanceSortNumber(A, Column), FinanceSortNumber(B, Column));
    case TFtlSort::Gross: return FtlSign(A.Gross, B.Gross);
    case TFtlSort::None: return 0;
  }
  return 0;
}

}  // namespace

// ============================================================================
// the query
// ============================================================================

WideString TFinanceListSQL::Text(const TFinanceListQuery& Query) {
  WideString condition;
  auto add = [&condition](const WideString& Part) {
    if (!condition.empty()) condition += u" AND ";
    condition += Part;
  };
  // An empty folder list asks for folder 0, so the folder condition is present in every query.
  // From two folders on an IN list is used, which takes the first 1000 ids at most.
  if (Query.FolderIds.size() < 2) {
    add(u" (FolderId=\"" + FtlNum(Query.FolderIds.empty() ? 0 : Query.FolderIds.front()) + u"\") ");
  } else {
    WideString ids;
    for (size_t i = 0; i < Query.FolderIds.size() && i < 1000; ++i) {
      if (i > 0) ids += u",";
      ids += FtlNum(Query.FolderIds[i]);
    }
    add(u"(FolderId IN (" + ids + u")) ");
  }
  // Tab 1 stands for references that begin with a digit. The ten LIKE tests share one pair of
  // brackets, as AND binds tighter than OR and would otherwise tie the other conditions to just
  // one of them.
  if (Query.JumpTab == 1) {
    WideString likes;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
      if (digit > u'0') likes += u" OR ";
      likes += u"TransactionRef LIKE \"" + WideString(1, digit) + u"%\"";
    }
    add(u" (" + likes + u") ");
  } else if (Query.JumpTab > 1 && Query.Letter.size() == 1 && Query.Letter[0] >= u'A' && Query.Letter[0] <= u'Z') {
    // Only the bar's own letters reach the text.
    add(u" (TransactionRef LIKE \"" + Query.Letter + u"%\") ");
  }
  // The parameters appear in the text only under these conditions, so the caller has to bind each
  // of them under the same ones.
  if (Query.FilterOn) {
    if (Query.DateFrom > 1) add(u" (TransDate >= :edDateFrom) ");
    if (Query.DateTo > 1) add(u" (TransDate <= :edDateTo) ");
  }
  // Kind 0 also takes in rows whose FinanceType is NULL, which an equality test alone would drop.
  if (Query.FinanceType != 0)
    add(u" (FinanceType = \"" + FtlNum(Query.FinanceType) + u"\") ");
  else
    add(u" ( (FinanceType = \"0\") OR (FinanceType IS NULL) )");
  WideString sql = u"SELECT * FROM FinanceTrans ";
  if (!condition.empty()) sql += u" WHERE " + condition;
  sql += u" ";
  sql += u" ORDER BY TransDate";
  return sql + u";";
}

// Drops the time of day, so the filter starts at midnight: 45000.75 becomes 45000.
TDateTime TFinanceListSQL::FromParam(TDateTime DateFrom) { return std::floor(DateFrom); }

TDateTime TFinanceListSQL::ToParam(TDateTime DateTo) {
  return std::floor(DateTo) + (24.0 * 60 * 60 * 1000 - 1) / (24.0 * 60 * 60 * 1000);
}

// ============================================================================
// totals and groups
// ============================================================================

void TFinanceTotals::Add(TFinanceListRow& Row, bool Bank, bool Highlight, TDateTime Now) {
  // The sums are raised before they are copied to the row, so a running balance includes its own
  // row: gross amounts of 100 and -30 leave RunningGross at 100 and then 70.
  ++Count;
  Gross += Row.Gross;
  Tax += Row.Tax;
  Net += Row.Net;
  for (int i = 0; i < 3; ++i) Amounts[i] += Row.Amounts[i];
  // Debits is a sum of negative amounts, so the balance is found by adding: credits of 100 and
  // debits of -30 give 70. For other kinds the same three fields carry the net, tax and gross
  // sums.
  if (Bank) {
    if (Row.Gross > Currency())
      Credits += Row.Gross;
    else
      Debits += Row.Gross;
    Balance = Credits + Debits;
  } else {
    Credits = Net;
    Debits = Tax;
    Balance = Gross;
  }
  // Keeps the balance of the latest added row dated before Now. This relies on rows arriving in
  // date order, as the query sorts them; future rows then leave it unchanged.
  if (Highlight && Row.TransDate < Now) CurrentBalance = Balance;
  Row.RunningGross = Gross;
  Row.RunningTax = Tax;
  Row.RunningNet = Net;
  Row.UnitCost = Row.Quantity != Currency() ? Row.Net / Row.Quantity : Currency();
}

void AddToFinanceGroup(TFinanceListRow& Group, const TFinanceListRow& Row) {
  Group.Gross += Row.Gross;
  Group.Tax += Row.Tax;
  Group.Net += Row.Net;
  for (int i = 0; i < 3; ++i) Group.Amounts[i] += Row.Amounts[i];
  Group.Quantity += Row.Quantity;
  // The balance columns show a sum on group rows as the other summed ones.
  Group.RunningGross += Row.RunningGross;
  Group.RunningTax += Row.RunningTax;
  Group.RunningNet += Row.RunningNet;
  // The group shows an average, rebuilt from sum and count with every row. Rows with importance 0
  // are not counted: 80, 0 and 40 give 120 / 2 = 60.
  if (Row.Importance > 0) ++Group.ImportanceCount;
  Group.ImportanceSum += Row.Importance;
  Group.Importance = Group.ImportanceCount > 0 ? Group.ImportanceSum / Group.ImportanceCount : 0;
}

// ============================================================================
// texts
// ============================================================================

WideString FinanceCurrencyText(Currency Amount) { return UTF8Decode(CurrToStrF(Amount, ffCurrency, 2)); }

// Flag, resource and contact names are looked up once per row. Their flags are set even when the
// name comes back empty, so a missing name is not asked for again. Type and category names are
// asked for each time.
WideString FinanceRowText(TFinanceListRow& Row, Integer Column, TFinanceListLookups& Lookups) {
  WideString text;
  switch (Column) {
    case 0:
      if (!Row.FlagNameLoaded) {
        Row.FlagName = Row.FlagMarker > 0 ? Lookups.FlagName(Row.FlagMarker) : WideString();
        Row.FlagNameLoaded = true;
      }
      text = Row.FlagName;
      break;
    case 1: text = Row.Reference; break;
    case 2:
      if (!Row.ResourceLoaded) {
        Row.ResourceCaption = Row.ResourceId >= 1 ? Lookups.ResourceCaption(Row.ResourceId) : WideString();
        Row.ResourceLoaded = true;
      }
      text = Row.ResourceCaption;
      break;
    case 3:
      if (!Row.ContactLoaded) {
        Row.ContactName = Row.ContactId >= 1 ? Lookups.ContactName(Row.ContactId) : WideString();
        Row.ContactLoaded = true;
      }
      text = Row.ContactName;
      break;
    case 4: text = Row.Description; break;
    case 5: text = FtlDate(Row.TransDate); break;
    case 6: text = UTF8Decode(CurrToStr(Row.Quantity)); break;
    case 7: text = FinanceCurrencyText(Row.Net); break;
    case 8: text = FinanceCurrencyText(Row.Tax); break;
    case 9: text = FinanceCurrencyText(Row.Gross); break;
    case 10:
      if (Row.Importance >= 0) text = FtlNum(Row.Importance) + u"%";
      break;
    case 11: case 12: case 13: text = FtlDate(Row.Dates[Column - 11]); break;
    case 14: case 15: case 16: text = FinanceCurrencyText(Row.Amounts[Column - 14]); break;
    case 17: case 18: case 19: text = Row.Texts[Column - 17]; break;
    case 20: text = Row.TransType > 0 ? Lookups.TypeName(Row.TransType) : WideString(); break;
    case 21: text = FinanceCurrencyText(Row.RunningNet); break;
    case 22: text = FinanceCurrencyText(Row.RunningTax); break;
    case 23: case 27: text = FinanceCurrencyText(Row.RunningGross); break;
    case 24: text = FinanceCurrencyText(Row.UnitCost); break;
    // Columns 25 and 26 split the gross by its sign; a gross of zero appears in neither.
    case 25:
      if (Row.Gross > Currency()) text = FinanceCurrencyText(Row.Gross);
      break;
    case 26:
      if (Row.Gross < Currency()) text = FinanceCurrencyText(Row.Gross);
      break;
    case 28: text = Row.ItemReference; break;
    case 29: text = Row.TransCategory > 0 ? Lookups.CategoryName(Row.TransCategory) : WideString(); break;
    case 30: text = FtlDate(Row.Created); break;
    case 31: text = FtlDate(Row.Modified); break;
    default: return WideString();
  }
  // The added space means a known column never returns an empty text, even for a blank value; only
  // an unknown column does.
  return text + u" ";
}

// Running balances and the split gross columns give every row the same key, so they do not divide
// the list. A unit cost without a quantity gets the blank key too, which keeps it apart from a
// real cost of zero.
WideString FinanceGroupKey(TFinanceListRow& Row, Integer GroupColumn, TFinanceListLookups& Lookups) {
  if ((GroupColumn >= 21 && GroupColumn <= 23) || (GroupColumn >= 25 && GroupColumn <= 27)) return u" ";
  if (GroupColumn == 24 && Row.Quantity == Currency()) return u" ";
  return FinanceRowText(Row, GroupColumn, Lookups);
}

bool IsFinanceSummedColumn(Integer Column) {
  return (Column >= 6 && Column <= 10) || (Column >= 14 && Column <= 16) || (Column >= 21 && Column <= 23) ||
         (Column >= 25 && Column <= 27);
}

// FinanceColumnAmount has a case for each of these columns; one added here without a case there
// would read as zero.
bool IsFinanceRedColumn(Integer Column) {
  return (Column >= 7 && Column <= 9) || (Column >= 14 && Column <= 16) || (Column >= 21 && Column <= 23) ||
         Column == 27;
}

Currency FinanceColumnAmount(const TFinanceListRow& Row, Integer Column) {
  switch (Column) {
    case 7: return Row.Net;
    case 8: return Row.Tax;
    case 9: return Row.Gross;
    case 14: case 15: case 16: return Row.Amounts[Column - 14];
    case 21: return Row.RunningNet;
    case 22: return Row.RunningTax;
    case 23: return Row.RunningGross;
    // A group row's balance is its gross.
    case 27: return Row.IsGroup() ? Row.Gross : Row.RunningGross;
    default: return Currency();
  }
}

WideString FinanceCellText(TFinanceListRow& Row, Integer Column, Integer GroupColumn, TFinanceListLookups& Lookups) {
  // An ordinary row leaves the grouped column blank, because its group row already shows the key.
  if (!Row.IsGroup()) return Column == GroupColumn ? u" " : FinanceRowText(Row, Column, Lookups);
  // This test comes before the one for summed columns, so a summed column used for grouping shows
  // its key and not a sum.
  if (Column == GroupColumn) return Row.GroupKey;
  if (!IsFinanceSummedColumn(Column)) return WideString();
  if (Column == 25 || Column == 26) return u" ";
  // Uses the gross as FinanceColumnAmount does; FinanceRowText would give the sum of the running
  // balances.
  if (Column == 27) return FinanceCurrencyText(Row.Gross) + u" ";
  return FinanceRowText(Row, Column, Lookups);
}

WideString FinanceGroupStaticText(Cardinal Rows) {
  return FtlNum(Rows) + (Rows == 1 ? u" transaction" : u" transactions");
}

// ============================================================================
// sorting and painting
// ============================================================================

Integer CompareFinanceRows(TFinanceListRow& A, TFinanceListRow& B, Integer Column, Integer GroupColumn,
                           bool Descending, TFinanceListLookups& Lookups) {
  // As soon as one of the rows is a group, Column plays no part and the grouped column decides.
  if (A.IsGroup() || B.IsGroup()) {
    // Group rows keep the values of their first row but the sums: a summed
    // group column sorts by the value of the key, its first row's.
    Integer result = 0;
    if (GroupColumn >= 0 && IsFinanceSummedColumn(GroupColumn))
      result = FtlSign(A.GroupKeyValue, B.GroupKeyValue);
    else if (GroupColumn >= 0)
      result = FtlCompareBy(A, B, GroupColumn, Lookups);
    // Descending is applied to groups only; the result for two ordinary rows is ascending whatever
    // its value.
    return Descending ? -result : result;
  }
  // A column out of range, such as -1, makes all rows equal.
  if (Column < 0 || Column >= FinanceColumnCount) return 0;
  return FtlCompareBy(A, B, Column, Lookups);
}

// Right is set even when the answer is false. The bar needs 8 units after taking off 4: importance
// 50 in a cell 200 wide at 10 gives Right 110 and true, while importance 5 gives a width of 10,
// leaving 6, and false.
bool FinanceImportanceBar(Integer Importance, Integer CellLeft, Integer CellWidth, Integer& Right) {
  Right = CellLeft + static_cast<Integer>(Trunc(Importance / 100.0 * CellWidth));
  return Right - CellLeft - 4 >= 8;
}

// Maps 0 to 100 onto bands 0 to 9, ten points each, so 57 falls in band 5. The top band also takes
// 100, which the division would put in a band 10; values outside the range have no band and give
// -1.
Integer FinanceImportanceBand(Integer Importance) {
  if (Importance < 0 || Importance > 100) return -1;
  return Importance >= 90 ? 9 : Importance / 10;
}
