/*
 * Holds the designed columns of the two finance lists and moves their state to and from the
 * settings. A state normally starts from Designed, then Load lays the stored values over it, and
 * Save writes it back under the same keys. Columns are known by their index in the designed
 * tables, in the keys as well as in the state, so the index ties together design, state and
 * settings.
 */
#include "sections/finance/FinanceListLayout.h"

#include "controls/plixRegistry.h"
#include "platform/rtl/Numbers.h"

namespace {

// The place in this table is the column's identity: it ends up in the settings keys and in the
// stored sort column, and DesignedSortColumn 5 means "Date" here. Inserting or reordering entries
// would give stored widths and positions to the wrong columns, so a new column belongs at the end.
const std::vector<TFinanceColumn> List = {
    {u"Flag Marker", u"flag1", true, 22},
    {u"Reference", u"Reference", true, 60},
    {u"Resource Name", u"Resource Name", true, 70},
    {u"Contact Name", u"Contact Name", true, 70},
    {u"Description", u"Description of transaction", false, 70},
    {u"Date", u"Date", true, 70},
    {u"Quantity", u"Quantity", false, 30, true},
    {u"Net", u"Net", false, 70, true},
    {u"Tax", u"Tax", false, 65, true},
    {u"Gross", u"Gross", false, 120, true},
    {u"Importance", u"Importance", false, 120, true},
    {u"Date 1", u"Custom Date 1", false, 100},
    {u"Date 2", u"Custom Date 2", false, 100},
    {u"Date 3", u"Custom Date 3", false, 100},
    {u"Amount Paid", u"Custom Amount 1", false, 100, true},
    {u"Amt Outstanding", u"Custom Amount 1", false, 0, true},
    {u"Amount 3", u"Custom Amount 3", false, 0, true},
    {u"Text 1", u"Custom Text 1", false, 0},
    {u"Text 2", u"Custom Text 2", false, 0},
    {u"Text 3", u"Custom Text 3", false, 0},
    {u"Type", u"Type", false, 0},
    {u"Net Balance", u"Net Balance", false, 120, true},
    {u"Tax Balance", u"Tax Balance", false, 100, true},
    {u"Gross Balance", u"Gross Balance", false, 120, true},
    {u"Unit Cost", u"Unit Cost", false, 100, true},
    {u"Deposit (CR)", u"", true, 100, true},
    {u"Withdrawal (DB)", u"", true, 100, true},
    {u"Balance", u"", true, 100, true},
    {u"Payee", u"", false, 0},
    {u"Category", u"Category", false, 0},
    {u"Created on", u"", false, 0},
    {u"Modified on", u"", false, 0},
};

// Columns 5 to 10 (the quantity and the amounts) are right-aligned.
const std::vector<TFinanceColumn> Lines = {
    {u"Type", u"", true, 40},            {u"Category", u"", true, 57},       {u"Resource ID", u"", true, 75},
    {u"Name", u"", true, 0},             {u"Description", u"", true, 70},    {u"Qty", u"", true, 30, true},
    {u"Unit Cost", u"", true, 60, true}, {u"Tax%", u"", true, 45, true},     {u"Net Price", u"", true, 60, true},
    {u"Tax", u"", true, 45, true},       {u"Gross Price", u"", true, 65, true}, {u"Payee", u"", false, 70},
    {u"Deposit (CR)", u"", false, 0},  {u"Withdrawal (DB)", u"", false, 0}, {u"Date", u"", false, 0},
};

}  // namespace

// Returns a reference to a table built during static initialisation, so it must not be called from
// the initialiser of a global in another source file, where the table may still be empty.
const std::vector<TFinanceColumn>& TFinanceListLayout::ListColumns() { return List; }
// The order follows the column numbers of FinanceLineText: index 5 is the quantity, 12 the deposit
// and 14 the date.
const std::vector<TFinanceColumn>& TFinanceListLayout::LineColumns() { return Lines; }

// A designed width of 0 becomes DefaultColumnWidth: the line column "Name" starts at 50, while
// "Net Price" keeps its 60. Hidden columns get a usable width in the same way, for when they are
// shown. The sort direction stays ascending.
TFinanceListState TFinanceListLayout::Designed(const std::vector<TFinanceColumn>& Columns, Integer SortColumn) {
  TFinanceListState state;
  state.SortColumn = SortColumn;
  for (size_t i = 0; i < Columns.size(); ++i)
    state.Columns.push_back({Columns[i].Width > 0 ? Columns[i].Width : DefaultColumnWidth, static_cast<Integer>(i),
                             Columns[i].Visible});
  return state;
}

// What carries its own trailing dot when an index follows: prefix "1760.", name "vstFinanceList",
// "ListViewColWid." and index 3 give "1760.vstFinanceList.ListViewColWid.3". A negative index adds
// nothing, which suits the sort keys.
AnsiString TFinanceListLayout::Key(const AnsiString& Prefix, const char* Name, const char* What, Integer Index) {
  AnsiString key = Prefix + Name + "." + What;
  if (Index >= 0) key += IntToStr(Index);
  return key;
}

// The closing dot keeps types apart whose numbers begin alike, such as 17 and 1760.
AnsiString TFinanceListLayout::TypePrefix(Integer FolderType) { return IntToStr(FolderType) + "."; }

void TFinanceListLayout::Save(TplixRegistry& Settings, const AnsiString& Prefix, const char* Name,
                              const TFinanceListState& State) {
  // The loop index, not the shown position, goes into the key; the position is stored as a value,
  // so a column the user has moved keeps its key.
  for (size_t i = 0; i < State.Columns.size(); ++i) {
    const Integer c = static_cast<Integer>(i);
    Settings.WriteInteger(Key(Prefix, Name, "ListViewColWid.", c), State.Columns[i].Width);
    Settings.WriteInteger(Key(Prefix, Name, "ListViewColPos.", c), State.Columns[i].Position);
    Settings.WriteBool(Key(Prefix, Name, "ListViewColVis.", c), State.Columns[i].Visible);
  }
  Settings.WriteInteger(Key(Prefix, Name, "Header.SortColumn"), State.SortColumn);
  Settings.WriteInteger(Key(Prefix, Name, "Header.SortDirection"), State.SortDirection);
}

// State must already hold its columns, for example from Designed, because the loop runs over them
// and adds none. With an empty column list no widths are read, and -1 is the one sort column
// accepted.
void TFinanceListLayout::Load(TplixRegistry& Settings, const AnsiString& Prefix, const char* Name,
                              TFinanceListState& State) {
  const AnsiString direction = Key(Prefix, Name, "Header.SortDirection");
  // A stored value other than 1 is read as ascending, so the state holds 0 or 1 after a read.
  if (Settings.ValueExists(direction)) State.SortDirection = Settings.ReadInteger(direction) == 1 ? 1 : 0;
  const AnsiString sort = Key(Prefix, Name, "Header.SortColumn");
  if (Settings.ValueExists(sort)) {
    const Integer column = Settings.ReadInteger(sort);
    // -1 is no sort; a column the list lacks is not taken.
    if (column >= -1 && column < static_cast<Integer>(State.Columns.size())) State.SortColumn = column;
  }
  for (size_t i = 0; i < State.Columns.size(); ++i) {
    const Integer c = static_cast<Integer>(i);
    TFinanceColumnState& column = State.Columns[i];
    if (const AnsiString k = Key(Prefix, Name, "ListViewColWid.", c); Settings.ValueExists(k))
      column.Width = Settings.ReadInteger(k);
    if (const AnsiString k = Key(Prefix, Name, "ListViewColPos.", c); Settings.ValueExists(k))
      column.Position = Settings.ReadInteger(k);
    if (const AnsiString k = Key(Prefix, Name, "ListViewColVis.", c); Settings.ValueExists(k))
      column.Visible = Settings.ReadBool(k);
  }
}
