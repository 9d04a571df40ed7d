// The finance window's transaction list: the statement of a folder's rows,
// the totals and running sums in Currency, the cell texts, group keys and
// sort order without a window; then the list in the window on one database
// for the whole suite: bank and general folders with their totals, the
// filters, grouping, sorting by header clicks, painting by pixel probes, the
// item count written back, the CSV export read by Python's csv module, the
// import command, a randomized fill against a model, and an import through
// the real import window that outlives a reopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CSVImportWindow.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/finance/FinanceTransList.h"
#include "sections/finance/uFinanceForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tools/import/ImportCSVWindow.h"
#include "tools/import/uImportCSVForm.h"

namespace fs = std::filesystem;

namespace {

WideString FltW(const std::string& S) { return UTF8Decode(S); }
std::string FltU(const WideString& S) { return UTF8Encode(S); }
// Currency counts ten-thousandths, so a sum written as a double, such as 12.5, becomes exactly
// 125000 units and later additions stay exact.
Currency FltC(double V) { return FloatToCurr(V); }
// Each of red, green and blue within Tolerance.
bool FltNear(TColor A, TColor B, Integer Tolerance) {
  // The shifts 0, 8 and 16 pick the three colour bytes. The top byte of a TColor is left out of
  // the comparison.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<Integer>((A >> shift) & 0xFF) - static_cast<Integer>((B >> shift) & 0xFF)) > Tolerance)
      return false;
  return true;
}

// Names by id; every lookup counted.
class TFltLookups : public TFinanceListLookups {
public:
  WideString FlagName(Integer Id) override { return Get("flag", Id); }
  WideString ResourceCaption(Integer Id) override { return Get("resource", Id); }
  WideString ContactName(Integer Id) override { return Get("contact", Id); }
  WideString TypeName(Integer Id) override { return Get("type", Id); }
  WideString CategoryName(Integer Id) override { return Get("category", Id); }
  // An entry appears with the first lookup of its kind, so count() == 0 proves that a kind was
  // never asked for.
  std::map<std::string, Integer> Calls;

private:
  // The name is built from the kind and the id, "flag" and 3 giving "flag 3", so a text in the
  // wrong column or with the wrong id is seen at once.
  WideString Get(const std::string& Kind, Integer Id) {
    ++Calls[Kind];
    return FltW(Kind + " " + std::to_string(Id));
  }
};

// ---- the statement ----

TEST(FinanceListSQLTest, StatementsOfTheFolderKindsFiltersAndSelections) {
  struct Case {
    const char* Name;
    TFinanceListQuery Query;
    const char16_t* Sql;
  };
  // The list runs five ids past the limit of 1000 checked below.
  std::vector<Integer> many;
  for (Integer i = 1; i <= 1005; ++i) many.push_back(i);
  // Only folder ids and type are required. Tab 0 adds no clause on the reference, and the dates
  // have an effect only when Filter is true.
  auto q = [](std::vector<Integer> Ids, Integer Type, Integer Tab = 0, const char16_t* Letter = u"", bool Filter = false,
              TDateTime From = 0, TDateTime To = 0) {
    TFinanceListQuery r;
    r.FolderIds = std::move(Ids);
    r.FinanceType = Type;
    r.JumpTab = Tab;
    r.Letter = Letter;
    r.FilterOn = Filter;
    r.DateFrom = From;
    r.DateTo = To;
    return r;
  };
  // The texts are compared character by character, so the double blanks count. Type 0 also takes
  // rows whose type is NULL, while other types must match exactly. Jump tab 1 asks for the ten
  // digits whatever its caption says. The dates appear as named parameters, never as values, and a
  // date of 0 leaves its side open.
  const std::vector<Case> cases = {
      {"general", q({12}, 0),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"12\")  AND  ( (FinanceType = \"0\") OR (FinanceType IS NULL) )"
       u"  ORDER BY TransDate;"},
      {"sales", q({5}, 10),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"5\")  AND  (FinanceType = \"10\")   ORDER BY TransDate;"},
      {"purchases", q({6}, 20),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"6\")  AND  (FinanceType = \"20\")   ORDER BY TransDate;"},
      {"three selected banks", q({7, 8, 9}, 3),
       u"SELECT * FROM FinanceTrans  WHERE (FolderId IN (7,8,9))  AND  (FinanceType = \"3\")   ORDER BY TransDate;"},
      {"letter", q({4}, 3, 4, u"C"),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"4\")  AND  (TransactionRef LIKE \"C%\")  AND  (FinanceType = "
       u"\"3\")   ORDER BY TransDate;"},
      {"digits", q({4}, 0, 1, u"123"),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"4\")  AND  (TransactionRef LIKE \"0%\" OR TransactionRef LIKE "
       u"\"1%\" OR TransactionRef LIKE \"2%\" OR TransactionRef LIKE \"3%\" OR TransactionRef LIKE \"4%\" OR "
       u"TransactionRef LIKE \"5%\" OR TransactionRef LIKE \"6%\" OR TransactionRef LIKE \"7%\" OR TransactionRef LIKE "
       u"\"8%\" OR TransactionRef LIKE \"9%\")  AND  ( (FinanceType = \"0\") OR (FinanceType IS NULL) )  ORDER BY "
       u"TransDate;"},
      {"a caption that is no letter stays out", q({4}, 3, 5, u"\"; DELETE"),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"4\")  AND  (FinanceType = \"3\")   ORDER BY TransDate;"},
      {"both dates", q({4}, 3, 0, u"", true, 45000.5, 45010.5),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"4\")  AND  (TransDate >= :edDateFrom)  AND  (TransDate <= "
       u":edDateTo)  AND  (FinanceType = \"3\")   ORDER BY TransDate;"},
      {"only the end date", q({4}, 3, 0, u"", true, 0, 45010.5),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"4\")  AND  (TransDate <= :edDateTo)  AND  (FinanceType = "
       u"\"3\")   ORDER BY TransDate;"},
      {"dates without the filter", q({4}, 3, 0, u"", false, 45000.5, 45010.5),
       u"SELECT * FROM FinanceTrans  WHERE  (FolderId=\"4\")  AND  (FinanceType = \"3\")   ORDER BY TransDate;"},
  };
  for (const Case& c : cases) EXPECT_EQ(FltU(TFinanceListSQL::Text(c.Query)), FltU(c.Sql)) << c.Name;
  // At most 1000 ids, the clicked one first.
  const std::string capped = FltU(TFinanceListSQL::Text(q(many, 3)));
  // Text keeps the given order and cuts the end: 1 to 1000 stay and 1001 to 1005 go.
  EXPECT_NE(capped.find("(FolderId IN (1,2,3,"), std::string::npos);
  EXPECT_NE(capped.find(",999,1000)) "), std::string::npos);
  EXPECT_EQ(capped.find(",1001"), std::string::npos);
  // The bound dates: the start of the first day and the last millisecond of
  // the last one.
  EXPECT_EQ(TFinanceListSQL::FromParam(45000.75), 45000.0);
  // ToParam(45010.25) must stay on day 45010 and move 06:00 to 23:59:59.999. Otherwise a row from
  // the evening of the end date would fall outside the filter.
  Word h, m, s, ms;
  DecodeTime(TFinanceListSQL::ToParam(45010.25), h, m, s, ms);
  EXPECT_EQ(std::floor(TFinanceListSQL::ToParam(45010.25)), 45010.0);
  EXPECT_EQ((std::vector<Word>{h, m, s, ms}), (std::vector<Word>{23, 59, 59, 999}));
}

// ---- totals ----

TFinanceListRow FltRow(double Gross, double Tax = 0, double Net = 0, TDateTime Date = 45000) {
  // Id 1 makes it an ordinary row, as group rows are told by FinanceGroupRowId. The default date
  // 45000 lies before the "now" of 46000 that the totals tests pass.
  TFinanceListRow r;
  r.Id = 1;
  r.Gross = FltC(Gross);
  r.Tax = FltC(Tax);
  r.Net = FltC(Net);
  r.TransDate = Date;
  return r;
}

TEST(FinanceTotalsTest, BankAndGeneralBarsRunningSumsAndTheCurrentBalance) {
  {
    TFinanceTotals t;
    // Add changes the totals and also writes the running sums into the row, so the rows go in by
    // reference and in list order. 100 goes to the credits and -40 to the debits. The zero row
    // raises the count to 3 and repeats the running sum of 60.
    std::vector<TFinanceListRow> rows = {FltRow(100), FltRow(-40), FltRow(0)};
    for (TFinanceListRow& r : rows) t.Add(r, true, false, 46000);
    EXPECT_EQ(t.Credits, FltC(100));
    EXPECT_EQ(t.Debits, FltC(-40));
    EXPECT_EQ(t.Balance, FltC(60));
    EXPECT_EQ(t.Count, 3);
    EXPECT_EQ(rows[0].RunningGross, FltC(100));
    EXPECT_EQ(rows[1].RunningGross, FltC(60));
    EXPECT_EQ(rows[2].RunningGross, FltC(60));
    EXPECT_EQ(t.CurrentBalance, Currency()) << "only with Highlight Current Balance";
  }
  {
    TFinanceTotals t;
    // For a general folder the three bars mean something else: credits hold the net 10 + 20 = 30,
    // debits the tax 1.5 + 3 = 4.5 and the balance the gross 11.5 + 23 = 34.5. The unit cost comes
    // from the net, 20 / 4 = 5. A quantity of zero leaves it at zero instead of dividing.
    std::vector<TFinanceListRow> rows = {FltRow(11.5, 1.5, 10), FltRow(23, 3, 20)};
    rows[1].Quantity = FltC(4);
    for (TFinanceListRow& r : rows) t.Add(r, false, false, 46000);
    EXPECT_EQ(t.Credits, FltC(30));
    EXPECT_EQ(t.Debits, FltC(4.5));
    EXPECT_EQ(t.Balance, FltC(34.5));
    EXPECT_EQ(rows[1].RunningNet, FltC(30));
    EXPECT_EQ(rows[1].RunningTax, FltC(4.5));
    EXPECT_EQ(rows[1].UnitCost, FltC(5));
    EXPECT_EQ(rows[0].UnitCost, Currency()) << "no quantity";
  }
  {
    // A row dated after now leaves the current balance at the one before.
    TFinanceTotals t;
    // The first two rows are dated before 46000 and give 50 + 25 = 75. The third still lowers the
    // full balance to 70.
    std::vector<TFinanceListRow> rows = {FltRow(50, 0, 0, 45999), FltRow(25, 0, 0, 45999.9), FltRow(-5, 0, 0, 46001)};
    for (TFinanceListRow& r : rows) t.Add(r, true, true, 46000);
    EXPECT_EQ(t.CurrentBalance, FltC(75));
    EXPECT_EQ(t.Balance, FltC(70));
  }
  {
    // Exact sums: 100,000 amounts of 0.10.
    TFinanceTotals t;
    // 0.10 has no exact binary form, so a sum kept in doubles would drift over 100,000 additions.
    // In Currency the result is exactly 10000.
    TFinanceListRow r = FltRow(0.10, 0.10, 0.10);
    for (int i = 0; i < 100000; ++i) t.Add(r, true, false, 0);
    EXPECT_EQ(t.Gross, Currency::FromInteger(10000));
    EXPECT_EQ(t.Credits, Currency::FromInteger(10000));
    // Only the digits and separators are looked for, since this test does not set the currency
    // sign.
    EXPECT_NE(FltU(FinanceCurrencyText(t.Gross)).find("10,000.00"), std::string::npos);
  }
}

// ---- texts, keys, sorting ----

TEST(FinanceListTextTest, CellTextsGroupKeysAndGroupRows) {
  // The settings are global. Format 1 puts the minus before the sign, as in "-$12.50", and both
  // are put back at the end of the test.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.CurrencyString = "$";
  FormatSettings.NegCurrFormat = 1;
  TFltLookups names;
  // Contact and category get id 0 on purpose, to show that such ids give a blank cell and start no
  // lookup.
  TFinanceListRow r = FltRow(-12.5, 2.5, -15, EncodeDate(2024, 3, 9));
  r.Reference = u"R-1";
  r.ResourceId = 4;
  r.ContactId = 0;
  r.FlagMarker = 3;
  r.Description = u"Lunch";
  r.Quantity = FltC(2.5);
  r.Importance = 40;
  r.Texts[1] = u"note";
  r.Amounts[0] = FltC(1234.5);
  r.TransType = 2;
  r.TransCategory = 0;
  r.ItemReference = u"Cafe";
  r.RunningGross = FltC(-12.5);
  r.UnitCost = FltC(-6);
  // The numbers are list columns, in the order of the export's header line: 0 flag marker, 1
  // reference, 2 resource, 3 contact, 4 description, 5 date, 6 quantity, 7 net, 8 tax, 9 gross, 10
  // importance, then 25 deposit, 26 withdrawal, 27 balance, 28 payee and 29 category. A text ends
  // in one blank, and an empty cell is that blank alone. The gross of -12.5 therefore fills the
  // withdrawal column and leaves the deposit column blank.
  const std::vector<std::pair<Integer, std::string>> texts = {
      {0, "flag 3 "},        {1, "R-1 "},        {2, "resource 4 "},      {3, " "},
      {4, "Lunch "},         {5, FltU(UTF8Decode(DateTimeToShortText(EncodeDate(2024, 3, 9)))) + " "},
      {6, "2.5 "},           {9, "-$12.50 "},    {10, "40% "},            {11, " "},
      {14, "$1,234.50 "},    {18, "note "},      {20, "type 2 "},         {23, "-$12.50 "},
      {24, "-$6.00 "},       {25, " "},          {26, "-$12.50 "},        {27, "-$12.50 "},
      {28, "Cafe "},         {29, " "},          {30, " "},
  };
  for (const auto& [column, text] : texts) EXPECT_EQ(FltU(FinanceRowText(r, column, names)), text) << column;
  // Names are looked up once, ids below 1 not at all.
  FinanceRowText(r, 2, names);
  // Both texts were already made once in the loop. The row keeps the names it has looked up, so
  // the counts stay at 1.
  FinanceRowText(r, 0, names);
  EXPECT_EQ(names.Calls["resource"], 1);
  EXPECT_EQ(names.Calls["flag"], 1);
  EXPECT_EQ(names.Calls.count("contact"), 0u);
  // An importance below zero shows as a blank cell, not as "-1%".
  r.Importance = -1;
  EXPECT_EQ(FltU(FinanceRowText(r, 10, names)), " ");
  // Keys: the row's text, empty for the balance columns, unit cost without
  // a quantity.
  EXPECT_EQ(FltU(FinanceGroupKey(r, 1, names)), "R-1 ");
  EXPECT_EQ(FltU(FinanceGroupKey(r, 9, names)), "-$12.50 ");
  for (const Integer empty : {21, 22, 23, 25, 26, 27}) EXPECT_EQ(FltU(FinanceGroupKey(r, empty, names)), " ") << empty;
  // The row still holds a unit cost of -6, but without a quantity the key must be blank.
  r.Quantity = Currency();
  EXPECT_EQ(FltU(FinanceGroupKey(r, 24, names)), " ");
  // A normal row leaves the group column blank; a group row shows its key
  // there and the summed columns only.
  EXPECT_EQ(FltU(FinanceCellText(r, 1, 1, names)), " ");
  // The group row starts as a copy of the full row, so its description and flag are set. The
  // checks of columns 4 and 0 below prove that a group row hides them: they expect "", not the
  // single blank of an empty ordinary cell.
  TFinanceListRow g = r;
  g.Id = FinanceGroupRowId;
  g.GroupKey = u"R-1 ";
  // The sums and the importance must start at zero, because AddToFinanceGroup adds to what the row
  // already holds.
  g.Gross = g.Tax = g.Net = g.RunningGross = Currency();
  g.Importance = 0;
  // The three rows give a gross of 10 + 20 + 5 = 35 and a net of 9 + 18 + 0 = 27. The importance
  // is 50 + 25 = 75 over the two rows that have one, cut to 37.
  AddToFinanceGroup(g, FltRow(10, 1, 9));
  TFinanceListRow second = FltRow(20, 2, 18);
  second.Importance = 50;
  AddToFinanceGroup(g, second);
  TFinanceListRow third = FltRow(5);
  third.Importance = 25;
  AddToFinanceGroup(g, third);
  EXPECT_EQ(FltU(FinanceCellText(g, 1, 1, names)), "R-1 ");
  EXPECT_EQ(FltU(FinanceCellText(g, 9, 1, names)), "$35.00 ");
  EXPECT_EQ(FltU(FinanceCellText(g, 7, 1, names)), "$27.00 ");
  EXPECT_EQ(FltU(FinanceCellText(g, 10, 1, names)), "37% ") << "75 div 2 rows above 0";
  EXPECT_EQ(FltU(FinanceCellText(g, 27, 1, names)), "$35.00 ");
  // The group's gross is positive, yet its deposit cell stays blank. Only the balance column
  // repeats the sum.
  EXPECT_EQ(FltU(FinanceCellText(g, 25, 1, names)), " ");
  EXPECT_EQ(FltU(FinanceCellText(g, 4, 1, names)), "");
  EXPECT_EQ(FltU(FinanceCellText(g, 0, 1, names)), "");
  EXPECT_EQ(FltU(FinanceGroupStaticText(1)), "1 transaction");
  EXPECT_EQ(FltU(FinanceGroupStaticText(2)), "2 transactions");
  // Later tests format money through the same global.
  FormatSettings = saved;
}

TEST(FinanceListSortTest, TextsByTheRootCollationNumbersAndGroupsAgainstTheDirection) {
  TFltLookups names;
  auto text = [](const char16_t* Ref) {
    TFinanceListRow r;
    r.Reference = Ref;
    return r;
  };
  // Without case, accents after their base letter, non-Latin texts after
  // Latin ones.
  const std::vector<const char16_t*> order = {u"\u00c4pfel", u"apple", u"Banana", u"\u00e9clair", u"zebra",
                                              u"\u0430\u0431\u0432"};
  // Checking each neighbour pair fixes the whole order. The second check passes the descending
  // flag and still expects the ascending answer: ordinary rows ignore the flag, and the tree does
  // the reversing.
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    TFinanceListRow a = text(order[i]), b = text(order[i + 1]);
    EXPECT_LT(CompareFinanceRows(a, b, 1, -1, false, names), 0) << i;
    EXPECT_GT(CompareFinanceRows(b, a, 1, -1, true, names), 0) << i;
  }
  // Column 25 shows nothing for -7 but still compares by gross, so 5 comes after -7. Column 27
  // reports the rows as equal, which leaves them in the order in which they were filled.
  TFinanceListRow a = FltRow(5), b = FltRow(-7);
  EXPECT_GT(CompareFinanceRows(a, b, 9, -1, false, names), 0);
  EXPECT_GT(CompareFinanceRows(a, b, 25, -1, false, names), 0) << "deposit sorts by gross";
  EXPECT_EQ(CompareFinanceRows(a, b, 27, -1, false, names), 0) << "balances keep the date order";
  // Until here both rows had the date 45000. One more day is enough to put a after b.
  a.TransDate = 45001;
  EXPECT_GT(CompareFinanceRows(a, b, 5, -1, false, names), 0);
  // Group rows by the group column, reversed when descending so that the
  // tree's reversal keeps them ascending.
  TFinanceListRow g1 = text(u"Alpha "), g2 = text(u"beta ");
  // The contact counts as loaded, so the comparison uses the names set here and asks the lookups
  // for nothing.
  g1.Id = g2.Id = FinanceGroupRowId;
  g1.ContactName = u"Alpha";
  g2.ContactName = u"beta";
  g1.ContactLoaded = g2.ContactLoaded = true;
  g1.GroupKey = u"Alpha ";
  g2.GroupKey = u"beta ";
  // The sort column is 9, but two group rows are compared by the group column, here 3. The
  // descending flag turns the sign around.
  EXPECT_LT(CompareFinanceRows(g1, g2, 9, 3, false, names), 0);
  EXPECT_GT(CompareFinanceRows(g1, g2, 9, 3, true, names), 0);
  // A summed group column: by the key's value.
  g1.GroupKeyValue = 100;
  // The key texts are still "Alpha " and "beta ", which would order the rows the other way. 100
  // against 20 must decide, as the text "$100.00" would sort before "$20.00".
  g2.GroupKeyValue = 20;
  EXPECT_GT(CompareFinanceRows(g1, g2, 1, 9, false, names), 0);
}

TEST(FinanceListPaintTest, ImportanceBarsAndBands) {
  // The bar's right end is its left end plus its share of the width: 10 + 50% of 100 = 60. Below 8
  // pixels, after 4 are taken off, no bar is drawn, so 12 passes and 11, with 7 pixels, does not.
  Integer right = 0;
  EXPECT_TRUE(FinanceImportanceBar(50, 10, 100, right));
  EXPECT_EQ(right, 60);
  EXPECT_TRUE(FinanceImportanceBar(12, 0, 100, right)) << "12 - 4 = 8 pixels";
  EXPECT_FALSE(FinanceImportanceBar(11, 0, 100, right));
  // A band spans ten points, so 55 falls in band 5. 100 joins band 9 instead of opening a tenth
  // one, and values outside 0 to 100 give -1.
  const std::vector<std::pair<Integer, Integer>> bands = {{-1, -1}, {0, 0}, {9, 0}, {10, 1}, {55, 5},
                                                          {89, 8},  {90, 9}, {100, 9}, {101, -1}};
  for (const auto& [p, band] : bands) EXPECT_EQ(FinanceImportanceBand(p), band) << p;
}

// ---- the window on one database ----

// The import window as the finance command sees it: what it was told, and
// rows it adds as the real one does, on Execute.
class TFltCSVWindow : public TCSVImportWindow {
public:
  // The log belongs to the test, which reads it after the import command has returned.
  explicit TFltCSVWindow(std::vector<std::string>& L) : Log(L) {}
  void SetDelimiter(const WideString& Delimiter) override { Log.push_back("delimiter " + FltU(Delimiter)); }
  void AddField(const AnsiString& Field, const WideString& Caption) override {
    Log.push_back(Field + "=" + FltU(Caption));
  }
  void BuildFieldMenu() override { Log.push_back("menu"); }
  // Execute writes through the table kept here, so SetTarget has to come first.
  void SetTarget(TPlixDBTable& Table, const WideString& FileName, Integer FolderId, const WideString&) override {
    Log.push_back("target " + Table.GetTableName() + " " + FltU(FileName) + " " + std::to_string(FolderId));
    Target = &Table;
    Folder = FolderId;
  }
  bool Execute() override {
    Log.push_back("execute");
    if (!Answer) return false;
    // The new row gets neither a type nor a date. A NULL type counts as a general transaction, so
    // the row appears in a general folder, and without a date it sorts to the front.
    Target->Append();
    Target->SetInteger("FolderId", Folder);
    Target->SetWideString("TransactionRef", u"IMP-1");
    Target->SetFloat("GrossAmount", 12.5);
    Target->Post();
    return true;
  }
  std::vector<std::string>& Log;
  bool Answer = true;
  TPlixDBTable* Target = nullptr;
  Integer Folder = 0;
};

// The data module and its database are opened once for the whole suite, and the tests share them
// through static members. Each test starts from an empty transaction table and makes its own
// window, so no test may count on rows of another, though settings can carry over.
class FinanceListFormTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Without the template Folder stays null. SetUp then skips each test, and TearDownTestSuite
    // has nothing to undo.
    if (std::getenv("VX_DEFAULTS_TEMPLATE") == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("financelist");
    MakeProgramDataModule(*Folder);
    if (dm == nullptr) return;
    fs::copy_file(*Folder / "System/Defaults.ds4", *Folder / "list.vxm");
    Dialogs = new TScriptedDialogs;
    // From here on save dialogs are answered from this object, so an export does not stop to wait
    // for a user.
    dm->Dialogs = Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "list.vxm");
    Opened = dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName);
    // The whole suite expects amounts such as "-$40.00", so the global format is set once here and
    // the former one kept for the end.
    SavedFormat = new TFormatSettings(FormatSettings);
    FormatSettings.CurrencyString = "$";
    FormatSettings.NegCurrFormat = 1;
  }
  static void TearDownTestSuite() {
    if (Folder == nullptr) return;
    FormatSettings = *SavedFormat;
    delete SavedFormat;
    if (dm != nullptr) {
      // The data module must not hold on to the dialogs or a factory while it goes down, and
      // Dialogs is deleted only after it. The folder goes last, because the open database lies
      // inside it.
      dm->Dialogs = nullptr;
      dm->CSVImportWindowFactory = nullptr;
      delete dm;
      dm = nullptr;
    }
    delete Dialogs;
    // Environment variables belong to the process and would reach the suites that run after this
    // one.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VELLUMIX_SOUND_DEVICE");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  void SetUp() override {
    if (Folder == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // Opened is also false when no data module was made. Stopping here keeps the lines below from
    // using a null Dialogs.
    ASSERT_TRUE(Opened);
    Dialogs->Messages.clear();
    Dialogs->SaveAnswer.reset();
    Dialogs->SaveFilterIndex = 0;
    Dialogs->SaveDialogs.clear();
    // Rows and added folders of the test before are removed, among them the type 1730 folders made
    // through AddFolderRecord. The folders looked up by name, such as "Banking", stay.
    Sql(u"DELETE FROM FinanceTrans;");
    Sql(u"DELETE FROM Folders WHERE FolderType IN (1730, 1765, 1775, 1785);");
  }
  void TearDown() override {
    // The window goes before the posted messages run, so that what its closing posted is handled
    // here and not in the next test. The factory is cleared because it may refer to variables of
    // the finished test.
    delete Form;
    Form = nullptr;
    dm->CSVImportWindowFactory = nullptr;
    VclTest::RunPostedMessages();
  }
  static void Sql(const WideString& Text) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Text);
    q.ExecSQL();
  }
  static Integer Number(const WideString& Text) {
    // The statement must call its result N, as the value is read by that name.
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Text);
    q.Open();
    q.First();
    // -1 stands for "no row", so callers can tell it from a real id by testing for more than 0.
    return q.GetEof() ? -1 : q.GetInteger("N");
  }
  static Integer FolderNamed(const char16_t* Name) {
    // The type range keeps folders of the same name in other sections out of the answer.
    return Number(u"SELECT id AS N FROM Folders WHERE Name = '" + WideString(Name) +
                  u"' AND FolderType >= 1700 AND FolderType < 1800;");
  }
  // The folder of general transactions: "Finance Folder" in the template,
  // "General" in a database whose finance folders the window made.
  static Integer GeneralFolder() {
    // The import test at the end removes the finance folders, and the window then makes "General".
    // Asking for both names keeps the tests independent of their order.
    const Integer general = FolderNamed(u"General");
    return general > 0 ? general : FolderNamed(u"Finance Folder");
  }
  TFinanceForm& NewForm() {
    // There is one window at a time: a second call deletes the first, and references to that one
    // end with it.
    delete Form;
    Form = new TFinanceForm(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 1000, 640);
    // The clock stands at noon on 15 June 2024, so a row dated 16 June is in the future whenever
    // the test runs.
    Form->Clock = [] { return EncodeDate(2024, 6, 15) + 0.5; };
    // The window is registered before it is shown, so that the data module can already find it
    // while it fills itself.
    dm->SectionForms[static_cast<size_t>(SectionFinance)] = Form;
    Form->Show();
    return *Form;
  }
  struct TFltTrans {
    Integer Folder;
    const char* Type;  // nullptr: none
    const char16_t* Ref;
    double Gross, Tax, Net;
    TDateTime Date;
    Integer ContactId = 0;
    Integer Importance = 0;
    Integer BackColor = 0;
  };
  static Integer Add(const TFltTrans& T) {
    TPlixDBTable& t = dm->Table("FinanceTrans");
    t.Append();
    t.SetInteger("FolderId", T.Folder);
    // With a null Type the field is never set and stays NULL, which the general folders list just
    // like "0".
    if (T.Type != nullptr) t.SetString("FinanceType", T.Type);
    t.SetWideString("TransactionRef", T.Ref);
    t.SetFloat("GrossAmount", T.Gross);
    t.SetFloat("TaxAmount", T.Tax);
    t.SetFloat("NetAmount", T.Net);
    t.SetDateTime("TransDate", T.Date);
    t.SetInteger("ContactId", T.ContactId);
    t.SetInteger("Importance", T.Importance);
    t.SetInteger("BackColor", T.BackColor);
    t.Post();
    return t.GetInteger("id");
  }
  // ASSERT returns from this function only, and the calling test goes on. A folder that was not
  // found therefore shows up as this failure followed by others.
  void Choose(Integer Id) { ASSERT_NE(dm->SelectNodeById(Form->vstFinanceTree, Id), nullptr) << Id; }
  std::string Cell(TVirtualNode* Node, Integer Column) { return FltU(Form->vstFinanceList->Text(Node, Column)); }
  // The top-level rows' texts in a column, in the list's order.
  std::vector<std::string> Column(Integer C, TVirtualNode* Parent = nullptr) {
    // Without a Parent the root's children are read, which are the groups when the list is
    // grouped. With a group node they are the rows inside it, whether it is open or not.
    std::vector<std::string> out;
    TVirtualNode* p = Parent != nullptr ? Parent : Form->vstFinanceList->RootNode();
    for (Cardinal i = 0; i < p->ChildCount(); ++i) out.push_back(Cell(p->Child(i), C));
    return out;
  }
  static std::string Label(TLabel* L) { return FltU(L->Caption()); }
  // Rows of a CSV file as Python's csv module reads them, fields joined by
  // "|".
  static std::vector<std::string> PythonRows(const std::string& File, const char* Delimiter) {
    // The script and its output lie beside the CSV file and are removed after a good run.
    // Delimiter goes straight into the Python source, so a tab is passed as a backslash and a "t",
    // which Python turns into the tab.
    const std::string out = File + ".rows";
    const std::string script =
        std::string("import csv,sys\nwith open(sys.argv[1], newline='', encoding='utf-8') as f:\n for r in "
                    "csv.reader(f, delimiter='") +
        Delimiter + "'): print('|'.join(r))\n";
    const std::string py = File + ".py";
    std::ofstream(py) << script;
    const std::string command = "python3 '" + py + "' '" + File + "' > '" + out + "'";
    std::vector<std::string> rows;
    // A single marker row makes the size checks of the callers fail, and the marker shows up in
    // the message when rows are compared.
    if (std::system(command.c_str()) != 0) return {"<python failed>"};
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    fs::remove(out);
    fs::remove(py);
    return rows;
  }

  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  static inline bool Opened = false;
  static inline TFormatSettings* SavedFormat = nullptr;
  // This one is not static: each test has its own fixture object and so begins without a window.
  TFinanceForm* Form = nullptr;
};

TEST_F(FinanceListFormTest, ABankingFolderShowsDepositsWithdrawalsAndBalances) {
  const Integer bank = FolderNamed(u"Banking");
  const TDateTime day = EncodeDate(2024, 6, 10);
  Add({bank, "3", u"B1", 100, 0, 100, day});
  Add({bank, "3", u"B2", -40, 0, -40, day + 1});
  Add({bank, "3", u"B3", 0, 0, 0, day + 2});
  // Tomorrow, seen from the window's clock.
  Add({bank, "3", u"B4", -10, 0, -10, EncodeDate(2024, 6, 16)});
  // A general row and a sales head in the same folder are not bank lines.
  Add({bank, "0", u"G", 5, 0, 5, day});
  Add({bank, "10", u"S", 7, 0, 7, day});
  // The stored count is set to a wrong value first, so the 4 read further down can only come from
  // the list's own write.
  Sql(u"UPDATE Folders SET NumOfItems = 0 WHERE id = " + UTF8Decode(IntToStr(bank)) + u";");
  TFinanceForm& form = NewForm();
  Choose(bank);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"B1 ", "B2 ", "B3 ", "B4 "}));
  EXPECT_EQ(Column(25), (std::vector<std::string>{"$100.00 ", " ", " ", " "}));
  EXPECT_EQ(Column(26), (std::vector<std::string>{" ", "-$40.00 ", " ", "-$10.00 "}));
  // The running balance goes 100, 100 - 40 = 60, 60 + 0 = 60, 60 - 10 = 50. The row of tomorrow
  // takes part here, though not in the current balance.
  EXPECT_EQ(Column(27), (std::vector<std::string>{"$100.00 ", "$60.00 ", "$60.00 ", "$50.00 "}));
  EXPECT_EQ(Label(form.labListGridType), "Banking");
  EXPECT_EQ(Label(form.labDescCredits), "Deposits");
  EXPECT_EQ(Label(form.labDescDebits), "Withdrawals");
  EXPECT_EQ(Label(form.labDescBalance), "Balance");
  EXPECT_EQ(Label(form.labGridTotalItems), "4");
  EXPECT_EQ(Label(form.labGridTotalCredits), "$100.00");
  // The withdrawals add up to -40 - 10 = -50 and keep their sign, so the balance is simply credits
  // plus debits.
  EXPECT_EQ(Label(form.labGridTotalDebits), "-$50.00");
  EXPECT_EQ(Label(form.labGridTotalBalance), "$50.00");
  EXPECT_TRUE(form.labGridCurrentBalance->Visible());
  EXPECT_EQ(Label(form.labGridCurrentBalance), "$60.00") << "the row of tomorrow does not count yet";
  EXPECT_EQ(FltU(form.TotalLabels[0]->Caption()), "Items: 4");
  EXPECT_EQ(FltU(form.TotalLabels[3]->Caption()), "Gross: $50.00");
  EXPECT_EQ(FltU(form.TotalLabels[4]->Caption()), "Amt 1: $0.00");
  // The rows are found by id, as the data module's selection finds them.
  const Integer b2 = Number(u"SELECT id AS N FROM FinanceTrans WHERE TransactionRef = 'B2';");
  // The data module finds the row and makes it the focused one, which is why the kind asked for
  // below is that of a bank row, 3.
  TVirtualNode* found = dm->SelectFinanceTransNode(form.vstFinanceList, b2);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Cell(found, 1), "B2 ");
  EXPECT_EQ(form.FocusedTransactionKind(), 3);
  // The count was written back to the folder's row and node.
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(bank)) + u";"), 4);
  EXPECT_EQ(form.vstFinanceTree->GetNodeRecord<TFolderNodeData>(form.vstFinanceTree->FocusedNode())->NumOfItems, 4);
  // Without the highlight the current balance is hidden.
  form.actHighlightCurrentBalance->Execute();
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  EXPECT_FALSE(form.labGridCurrentBalance->Visible());
  // The action is a switch, so a second Execute turns the highlight on again.
  form.actHighlightCurrentBalance->Execute();
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  // Sorting by the withdrawal column (by gross) leaves the running balances of the date
  // order.
  form.vstFinanceListHeaderClick(26);
  // By gross the order is -40, -10, 0, 100. Each row takes its balance along, so the balance
  // column no longer reads as a running sum from top to bottom.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"B2 ", "B4 ", "B3 ", "B1 "}));
  EXPECT_EQ(Column(27), (std::vector<std::string>{"$60.00 ", "$50.00 ", "$60.00 ", "$100.00 "}));
  // The second click on the same column only turns the direction.
  form.vstFinanceListHeaderClick(26);
  EXPECT_EQ(form.vstFinanceList->Header()->SortDirection(), sdDescending);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"B1 ", "B3 ", "B4 ", "B2 "}));
  form.vstFinanceListHeaderClick(5);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("FinanceList_banking.png")));
}

TEST_F(FinanceListFormTest, GeneralFoldersTheTopFolderSelectionsJumpBarAndDateFilter) {
  const Integer general = GeneralFolder();
  const Integer top = dm->GetTopFolderId(1700);
  const Integer other = dm->AddFolderRecord(general, 1730, u"Trips", 57, Now(), 0, WideString(), false);
  const Integer third = dm->AddFolderRecord(general, 1730, u"Food", 57, Now(), 0, WideString(), false);
  const TDateTime day = EncodeDate(2024, 5, 1);
  // Five rows try the limits: one with type "0", one with no type, a bank line that must not
  // appear, and one in each of the two added folders.
  Add({general, "0", u"1st", 110, 10, 100, day});
  Add({general, nullptr, u"Apple", 22, 2, 20, day + 0.75});
  Add({general, "3", u"bank line", 1, 0, 1, day});
  Add({other, nullptr, u"9th", 33, 3, 30, day + 2.99});
  Add({third, nullptr, u"Cab", 1, 0, 1, day + 5});
  TFinanceForm& form = NewForm();
  Choose(general);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1st ", "Apple "}));
  EXPECT_EQ(Label(form.labListGridType), "General Transactions");
  EXPECT_EQ(Label(form.labDescCredits), "Net");
  // "1st" and "Apple" give a net of 100 + 20, a tax of 10 + 2 and a gross of 110 + 22. The bank
  // line of 1 would show up in each sum it entered.
  EXPECT_EQ(Label(form.labGridTotalCredits), "$120.00");
  EXPECT_EQ(Label(form.labGridTotalDebits), "$12.00");
  EXPECT_EQ(Label(form.labGridTotalBalance), "$132.00");
  EXPECT_EQ(FltU(form.TotalLabels[1]->Caption()), "Net: $120.00");
  EXPECT_EQ(FltU(form.TotalLabels[2]->Caption()), "Tax: $12.00");
  // Three selected folders: the clicked one's kind, all three's rows.
  TVirtualNode* a = dm->FindNodeById(form.vstFinanceTree, other);
  TVirtualNode* b = dm->FindNodeById(form.vstFinanceTree, third);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The two folders join the selection while the focus stays on the general one, so the focused
  // folder decides the kind and the selection decides the ids.
  form.vstFinanceTree->SetSelected(a, true);
  form.vstFinanceTree->SetSelected(b, true);
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1st ", "Apple ", "9th ", "Cab "}));
  Choose(general);
  // The selection has to go back to one folder, or the jump bar checks below would also see "9th"
  // and "Cab".
  form.vstFinanceTree->ClearSelection();
  form.vstFinanceTree->SetSelected(form.vstFinanceTree->FocusedNode(), true);
  // The jump bar: references beginning with a digit, then with "A".
  form.TransactionJumpBarChange(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1st "}));
  form.TransactionJumpBarChange(2);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Apple "}));
  // Tab 0 lifts the restriction, and both rows are back.
  form.TransactionJumpBarChange(0);
  EXPECT_EQ(Column(1).size(), 2u);
  // Only the end date: the whole of that day, its evening included.
  form.FilterOn = true;
  // The end is set to day + 0.1, and "Apple" lies at day + 0.75. It stays listed because the bound
  // moves to the last millisecond of that day.
  form.FilterDateTo = day + 0.1;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1st ", "Apple "}));
  // The start is set to day + 0.9, later than both rows, and moves back to midnight. An end of 0
  // means that there is none.
  form.FilterDateFrom = day + 0.9;
  form.FilterDateTo = 0;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  EXPECT_EQ(Column(1), (std::vector<std::string>{"1st ", "Apple "})) << "the start of the first day";
  // One day later both rows fall before the start, and the total must go down to 0 rather than
  // keep its last value.
  form.FilterDateFrom = day + 1;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  EXPECT_TRUE(Column(1).empty());
  EXPECT_EQ(Label(form.labGridTotalItems), "0");
  form.FilterOn = false;
  // The top folder: an empty list and zero totals under "Net", "Tax", "Gross".
  Choose(top);
  EXPECT_EQ(form.vstFinanceList->RootNodeCount(), 0u);
  EXPECT_EQ(Label(form.labListGridType), "Finance");
  EXPECT_EQ(Label(form.labDescDebits), "Tax");
  EXPECT_EQ(Label(form.labGridTotalBalance), "$0.00");
  EXPECT_EQ(FltU(form.TotalLabels[0]->Caption()), "Items: 0");
}

TEST_F(FinanceListFormTest, GroupsWithTheirSumsStaticTextsAndSortDirections) {
  const Integer sales = FolderNamed(u"Credits/Sales");
  TPlixDBTable& contacts = dm->Table("Contacts");
  auto contact = [&contacts](const char16_t* FileAs) {
    contacts.Append();
    contacts.SetWideString("FileAs", FileAs);
    contacts.Post();
    return contacts.GetInteger("id");
  };
  // "Zed Ltd" is added first and so gets the earlier record. The contact order expected below can
  // then come only from the names, and "acme" before "Zed" only from a comparison without case.
  const Integer zed = contact(u"Zed Ltd");
  const Integer acme = contact(u"acme plc");
  const TDateTime day = EncodeDate(2024, 2, 1);
  Add({sales, "10", u"INV-1", 10, 1, 9, day, acme, 40});
  Add({sales, "10", u"INV-2", 30, 3, 27, day + 1, zed, 0});
  Add({sales, "10", u"INV-1", 20, 2, 18, day + 2, zed, 25});
  Add({sales, "10", u"INV-3", 5, 0, 5, day + 3, acme, 0});
  Add({sales, "1", u"INV-1", 99, 0, 99, day, acme});  // a line: never listed
  TFinanceForm& form = NewForm();
  Choose(sales);
  // Setting the property alone does not rebuild the list; the refresh of the focused folder does.
  form.GroupColumn = 1;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  TVirtualStringTree* list = form.vstFinanceList;
  ASSERT_EQ(list->RootNodeCount(), 3u);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"INV-1 ", "INV-2 ", "INV-3 "}));
  TVirtualNode* first = list->RootNode()->Child(0);
  EXPECT_EQ(FltU(list->StaticText(first, 1)), "2 transactions");
  EXPECT_EQ(FltU(list->StaticText(list->RootNode()->Child(1), 1)), "1 transaction");
  // The group "INV-1" joins the grosses 10 and 20, the nets 9 and 18 and the taxes 1 and 2. The
  // line of 99 with the same reference has type 1 and would show at once if it were let in.
  EXPECT_EQ(Cell(first, 9), "$30.00 ");
  EXPECT_EQ(Cell(first, 7), "$27.00 ");
  EXPECT_EQ(Cell(first, 8), "$3.00 ");
  EXPECT_EQ(Cell(first, 10), "32% ") << "(40 + 25) div 2";
  EXPECT_EQ(Cell(first, 3), "") << "a group row shows its column and the sums";
  // The rows inside leave the grouped column blank, as their group row already shows that text.
  // The other columns are filled as usual.
  EXPECT_EQ(Column(1, first), (std::vector<std::string>{" ", " "}));
  EXPECT_EQ(Column(3, first), (std::vector<std::string>{"acme plc ", "Zed Ltd "}));
  // Keys are the cell texts, so the search text needs their closing blank.
  EXPECT_EQ(form.FindGroupNode(1, u"INV-2 "), list->RootNode()->Child(1));
  EXPECT_EQ(form.FindGroupNode(1, u"INV-9 "), nullptr);
  // The total counts the four transactions, not the three groups.
  EXPECT_EQ(Label(form.labGridTotalItems), "4");
  EXPECT_EQ(Label(form.labListGridType), "Credits/Sales");
  EXPECT_FALSE(list->Expanded(first));
  // Grouped by contact, sorted by gross descending: the groups ascending,
  // the rows inside from the highest gross down.
  form.GroupColumn = 3;
  form.actExpandAllGroups->Execute();
  // Column and direction are set directly, without a click, so the refresh below has to apply
  // them.
  list->Header()->SetSortColumn(9);
  list->Header()->SetSortDirection(sdDescending);
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  ASSERT_EQ(list->RootNodeCount(), 2u);
  EXPECT_TRUE(list->Expanded(list->RootNode()->Child(0)));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"acme plc ", "Zed Ltd "}));
  EXPECT_EQ(Column(9, list->RootNode()->Child(0)), (std::vector<std::string>{"$10.00 ", "$5.00 "}));
  EXPECT_EQ(Column(9, list->RootNode()->Child(1)), (std::vector<std::string>{"$30.00 ", "$20.00 "}));
  // A header click on the sort column flips it.
  form.vstFinanceListHeaderClick(9);
  EXPECT_EQ(list->Header()->SortDirection(), sdAscending);
  EXPECT_EQ(Column(3), (std::vector<std::string>{"acme plc ", "Zed Ltd "}));
  EXPECT_EQ(Column(9, list->RootNode()->Child(1)), (std::vector<std::string>{"$20.00 ", "$30.00 "}));
  // Grouped by a summed column: equal amounts share one group (its first
  // row's key), unequal ones do not.
  Add({sales, "10", u"INV-4", 20, 2, 18, day + 4, acme});
  form.GroupColumn = 9;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  // The groups are ordered by value: as texts "$10.00" would come before "$5.00". The group of 20
  // holds an "INV-1" and the new "INV-4", with a net of 18 + 18 = 36.
  EXPECT_EQ(Column(9), (std::vector<std::string>{"$5.00 ", "$10.00 ", "$20.00 ", "$30.00 "}));
  EXPECT_EQ(FltU(list->StaticText(form.FindGroupNode(9, u"$20.00 "), 9)), "2 transactions");
  EXPECT_EQ(Cell(form.FindGroupNode(9, u"$20.00 "), 7), "$36.00 ");
  form.GroupColumn = 3;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("FinanceList_grouped.png")));
  // -1 stands for no grouping.
  form.GroupColumn = -1;
}

TEST_F(FinanceListFormTest, PixelsOfGroupRowsTintsColoursBarsAndRedAmounts) {
  const Integer general = GeneralFolder();
  const TDateTime day = EncodeDate(2024, 1, 1);
  // The three rows stand for three cases of the stored colour: 0, the value 0x1FFFFFFF that also
  // counts as none, and a real one. Only the third has an importance, and only it has a negative
  // amount.
  Add({general, nullptr, u"A", 1, 0, 1, day, 0, 0, 0});
  Add({general, nullptr, u"B", 2, 0, 2, day + 1, 0, 0, 0x1FFFFFFF});
  Add({general, nullptr, u"C", -3, 0, -3, day + 2, 0, 80, 0x00CC8844});
  TFinanceForm& form = NewForm();
  TVirtualStringTree* list = form.vstFinanceList;
  Choose(general);
  // The probes need both columns on screen, as a hidden column has no cell in the picture.
  for (const Integer c : {10, 9}) list->Header()->Columns()->Items(c)->SetOptions(TVTColumnOptions{coVisible});
  ASSERT_EQ(list->RootNodeCount(), 3u);
  // The marks of a selected or focused row would be painted over the colours that are measured.
  list->ClearSelection();
  list->SetFocusedNode(nullptr);
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(list, shot));
  TVirtualNode* rows[3] = {list->RootNode()->Child(0), list->RootNode()->Child(1), list->RootNode()->Child(2)};
  // Beside a cell's text, where only its background shows: right of a
  // left-aligned text, left of a right-aligned one.
  auto edge = [&](TVirtualNode* Node, Integer Column) {
    // The probe lies 3 pixels in from the cell's empty side and 2 below its top, so no letter can
    // be hit.
    const TRect r = list->GetDisplayRect(Node, Column);
    const bool right = list->Header()->Columns()->Items(Column)->Alignment() == taRightJustify;
    return shot.Canvas()->Pixel(right ? r.Left + 3 : r.Right - 3, r.Top + 2);
  };
  // The amount columns are right-aligned, the others left-aligned; an
  // amount's ink ends at the cell's right margin (less the text's closing
  // blank) and leaves the left of the cell empty.
  for (Integer c = 0; c < list->Header()->Columns()->Count(); ++c) {
    // These ranges are the amount columns: 6 to 10, 14 to 16 and 21 to 27.
    const bool amount = (c >= 6 && c <= 10) || (c >= 14 && c <= 16) || (c >= 21 && c <= 27);
    EXPECT_EQ(list->Header()->Columns()->Items(c)->Alignment(), amount ? taRightJustify : taLeftJustify) << c;
  }
  EXPECT_TRUE(list->Header()->ShowSortGlyphs());
  {
    const TRect gross = list->GetDisplayRect(rows[2], 9);
    // The cell's own background is read from its empty corner, so the search for ink works with
    // any row colour.
    const TColor back = shot.Canvas()->Pixel(gross.Left + 3, gross.Top + 3);
    // It returns at the first pixel that differs from the background. To and the cell's bottom are
    // not included.
    auto inked = [&](Integer From, Integer To) {
      for (Integer x = From; x < To; ++x)
        for (Integer y = gross.Top + 3; y < gross.Bottom; ++y)
          if (shot.Canvas()->Pixel(x, y) != back) return true;
      return false;
    };
    // Shot coordinates are the client's plus the 2-pixel frame.
    EXPECT_FALSE(inked(gross.Left + 3, gross.Left + 60)) << "nothing at the left of a right-aligned amount";
    // The 2 is the frame and the 4 the right margin, so the search covers the last 16 pixels in
    // which the text may stand.
    EXPECT_TRUE(inked(gross.Right + 2 - 4 - 16, gross.Right + 2 - 4)) << "the amount ends at the margin";
    EXPECT_FALSE(inked(gross.Right + 2 - 3, gross.Right + 2)) << "the margin itself stays empty";
  }
  // Black and "no colour" are the list's own: the window colour, the
  // alternate tint on odd rows; the row's own colour otherwise.
  EXPECT_EQ(edge(rows[0], 1), ColorToRGB(ThemeWindow));
  // Row 1 has an odd index and gets the alternate tint, while row 2 shows its stored colour
  // without one.
  EXPECT_EQ(edge(rows[1], 1), ColorToRGB(ShiftColor(ThemeWindow, dm->Settings.ListViewAltColorTint)));
  EXPECT_EQ(edge(rows[2], 1), static_cast<TColor>(0x00CC8844));
  // The importance bar of 80 (96 of 120 pixels) in its band, inside its
  // outline; the row's colour right of it.
  const TRect bar = list->GetDisplayRect(rows[2], 10);
  // The offsets below rest on this width: 80% of 120 is 96, so the pixel at 70 lies inside the bar
  // and the one at 118 beyond it.
  ASSERT_EQ(bar.Width(), 120);
  // An importance of 80 falls in band 8, as a band spans ten points.
  const TColor band = ColorToRGB(static_cast<TColor>(dm->Settings.ListRatingTextColor08));
  EXPECT_TRUE(FltNear(shot.Canvas()->Pixel(bar.Left + 70, bar.Bottom - 4), band, 3))
      << std::hex << shot.Canvas()->Pixel(bar.Left + 70, bar.Bottom - 4) << " " << band;
  // Right of the bar's edge (96) and of the right-aligned "80% " over it.
  EXPECT_EQ(shot.Canvas()->Pixel(bar.Left + 118, bar.Top + 8), static_cast<TColor>(0x00CC8844));
  EXPECT_EQ(edge(rows[1], 10), ColorToRGB(ShiftColor(ThemeWindow, dm->Settings.ListViewAltColorTint))) << "no bar for 0";
  // The text colours: red for a negative amount, bold for group rows.
  TBitmap canvas;
  // The small bitmap only lends its font. The handler is called directly, and what it did to the
  // font is read back, which needs no probing of letters.
  canvas.SetWidth(10);
  canvas.SetHeight(10);
  canvas.Canvas()->Font()->SetColor(clBlack);
  list->OnPaintText(list, canvas.Canvas(), rows[2], 9, ttNormal);
  EXPECT_EQ(canvas.Canvas()->Font()->Color(), ThemeWarning);
  // The font is set to black again, or the red of the last call would still be there.
  canvas.Canvas()->Font()->SetColor(clBlack);
  list->OnPaintText(list, canvas.Canvas(), rows[1], 9, ttNormal);
  EXPECT_EQ(canvas.Canvas()->Font()->Color(), clBlack);
  // Category colours replace the row's when chosen.
  TPlixDBTable& categories = dm->Table("FinanceTransCategories");
  categories.Append();
  categories.SetWideString("Name", u"Travel");
  categories.SetInteger("Color", 0x0033AA33);
  categories.Post();
  const Integer category = categories.GetInteger("id");
  // The statement goes past the window, so the new category shows only after the refresh below.
  Sql(u"UPDATE FinanceTrans SET TransCategory = " + UTF8Decode(IntToStr(category)) + u" WHERE TransactionRef = 'A';");
  // The two sources of the row colour are switched together: the row's own off, the category's on.
  form.actBackColourOfTransaction->SetChecked(false);
  form.actBackColourOfCategory->SetChecked(true);
  form.GroupColumn = 1;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  form.actExpandAllGroups->SetChecked(true);
  // The groups must be open, or the member row would have no place in the picture.
  list->FullExpand();
  list->ClearSelection();
  list->SetFocusedNode(nullptr);
  TBitmap grouped;
  ASSERT_TRUE(VclTest::Grab(list, grouped));
  TVirtualNode* group = list->RootNode()->Child(0);
  TVirtualNode* member = group->Child(0);
  const TRect g = list->GetDisplayRect(group, 3);
  // The picture has the list's frame around the client area: the group
  // row's cells start two lines below their rectangle's top (the frame and
  // the header's closing line).
  EXPECT_EQ(grouped.Canvas()->Pixel(g.Left + 5, g.Top + 2), ColorToRGB(ThemeBtnShadow)) << "the group's top line";
  // The gradient's first line lies under the top line: the next one is a
  // step (about a 24th of the way) from the top colour.
  EXPECT_TRUE(FltNear(grouped.Canvas()->Pixel(g.Left + 5, g.Top + 3), ColorToRGB(ShiftColor(ThemeBtnFace, 8)), 16))
      << std::hex << grouped.Canvas()->Pixel(g.Left + 5, g.Top + 3) << " the gradient's top";
  EXPECT_TRUE(FltNear(grouped.Canvas()->Pixel(g.Left + 5, g.Bottom + 1), ColorToRGB(ThemeWindow), 6))
      << std::hex << grouped.Canvas()->Pixel(g.Left + 5, g.Bottom + 1) << " and its bottom";
  const TRect m = list->GetDisplayRect(member, 3);
  // Row "A" has no colour of its own, so this colour can only be that of its category.
  EXPECT_EQ(grouped.Canvas()->Pixel(m.Left + 5, m.Top + 2), static_cast<TColor>(0x0033AA33));
  // The style is emptied first, so bold can come only from the handler.
  canvas.Canvas()->Font()->SetStyle(TFontStyles{});
  list->OnPaintText(list, canvas.Canvas(), group, 1, ttNormal);
  EXPECT_TRUE(canvas.Canvas()->Font()->Style().Contains(fsBold));
  list->OnPaintText(list, canvas.Canvas(), group, 1, ttStatic);
  EXPECT_EQ(canvas.Canvas()->Font()->Color(), ThemeHyperlink);
  // The flag image: only in column 0, on normal rows unless grouped by it.
  Sql(u"UPDATE FinanceTrans SET flag01 = 1;");
  form.GroupColumn = -1;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  TVirtualNode* flagged = list->RootNode()->Child(0);
  // Without this check an index of -1 would let the next comparison pass with no image at all.
  ASSERT_GE(dm->GetFlagImageIndex(1), 0);
  EXPECT_EQ(list->GetImageIndex(flagged, ikNormal, 0), dm->GetFlagImageIndex(1));
  EXPECT_EQ(list->GetImageIndex(flagged, ikNormal, 1), -1);
  // The switches go back to the colours of the transactions and closed groups, which the later
  // tests expect.
  form.actBackColourOfCategory->SetChecked(false);
  form.actBackColourOfTransaction->SetChecked(true);
  form.actExpandAllGroups->SetChecked(false);
}

TEST_F(FinanceListFormTest, TheHeaderMovesAndResizesColumnsAndTheLayoutKeepsThem) {
  const Integer general = GeneralFolder();
  TFinanceForm& form = NewForm();
  Choose(general);
  TVirtualStringTree* list = form.vstFinanceList;
  TVirtualTreeColumns* columns = list->Header()->Columns();
  // The test needs the designed order to start from. A layout left over from another run would
  // make the expected places wrong.
  ASSERT_EQ(columns->Items(1)->Position(), 1);
  const Integer y = 5;
  // "Reference" pulled over "Contact Name" takes its place.
  const Integer from = columns->Items(1)->Left() + 20;
  // Both points lie 20 pixels inside their columns, far enough from the dividers that the pull
  // moves a column and does not resize one.
  const Integer to = columns->Items(3)->Left() + 20;
  VclTest::MouseDown(list, from, y);
  // The step halfway, with the button held, turns the press into a drag before the release.
  VclTest::MouseMove(list, (from + to) / 2, y, TShiftState{ssLeft});
  VclTest::MouseUp(list, to, y);
  // Items keeps its index while Position changes. Column 1 goes from place 1 to 3, and columns 2
  // and 3 each move up one, so column 3 is at place 2.
  EXPECT_EQ(columns->Items(1)->Position(), 3);
  EXPECT_EQ(columns->Items(3)->Position(), 2);
  EXPECT_EQ(list->Header()->SortColumn(), TFinanceListLayout::DesignedSortColumn) << "a move sorts nothing";
  // The divider right of "Date" pulled 30 pixels.
  const Integer edge = columns->Items(5)->Left() + columns->Items(5)->Width() - 2;
  // The press lands 2 pixels left of the column's end, where the divider is caught.
  VclTest::MouseDown(list, edge, y);
  VclTest::MouseMove(list, edge + 30, y, TShiftState{ssLeft});
  VclTest::MouseUp(list, edge + 30, y);
  // The designed width of 70 plus the 30 pixels pulled gives 100.
  EXPECT_EQ(columns->Items(5)->Width(), 100);
  // Saved, put back by hand, read again.
  form.SaveListLayout();
  // The place and the width are changed in the window only. LoadListLayout must overwrite them
  // from what was saved, which a load that does nothing would not.
  columns->Items(1)->SetPosition(1);
  columns->Items(5)->SetWidth(70);
  form.LoadListLayout();
  EXPECT_EQ(columns->Items(1)->Position(), 3);
  EXPECT_EQ(columns->Items(3)->Position(), 2);
  EXPECT_EQ(columns->Items(5)->Width(), 100);
  // The designed layout again for the tests after this one.
  columns->Items(1)->SetPosition(1);
  columns->Items(5)->SetWidth(70);
  // The saved layout outlives this window, so the designed one has to be saved and not just shown.
  form.SaveListLayout();
  for (Integer c = 0; c < columns->Count(); ++c) EXPECT_EQ(columns->Items(c)->Position(), c);
}

TEST_F(FinanceListFormTest, TheExportAsPythonReadsItAndTheImportCommand) {
  const Integer general = GeneralFolder();
  const TDateTime day = EncodeDate(2024, 4, 2);
  // The references hold a quote and a comma, the characters that force a CSV writer to quote a
  // field and to double the quotes inside it.
  Add({general, nullptr, u"Q\"1", 10, 1, 9, day});
  Add({general, nullptr, u"Q\"1", 20, 2, 18, day + 1});
  Add({general, nullptr, u"R,2", -5, 0, -5, day + 2});
  TFinanceForm& form = NewForm();
  Choose(general);
  form.GroupColumn = 1;
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  // The groups must be closed here, to prove that the export writes their rows all the same.
  ASSERT_FALSE(form.vstFinanceList->Expanded(form.vstFinanceList->RootNode()->Child(0)));
  const std::string file = (*Folder / "export.csv");
  Dialogs->SaveAnswer = UTF8Decode(file);
  dm->SaveDialog1.FilterIndex = 1;
  form.actExportTrans->Execute();
  std::vector<std::string> rows = PythonRows(file, ",");
  // The lines are the header, the group "Q"1" with two rows and the group "R,2" with one: 1 + 2 +
  // 3 = 6. Group lines stand before their rows, at 1 and 4.
  ASSERT_EQ(rows.size(), 6u) << "header, two groups and three rows";
  EXPECT_EQ(rows[0].find("Flag Marker|Reference|Resource Name|Contact Name|Description|Date|Quantity|Net|Tax|Gross|"
                         "Importance|"),
            0u)
      << rows[0];
  EXPECT_NE(rows[0].find("|Deposit (CR)|Withdrawal (DB)|Balance|Payee|Category|Created on|Modified on"),
            std::string::npos)
      << "hidden columns too";
  auto field = [](const std::string& Row, size_t Index) {
    std::vector<std::string> fields;
    std::stringstream s(Row);
    for (std::string f; std::getline(s, f, '|');) fields.push_back(f);
    return Index < fields.size() ? fields[Index] : std::string("<none>");
  };
  // The group's line shows the key and the gross 10 + 20 = 30, and its description is quite empty.
  // The rows after it have the single blank in the grouped column.
  EXPECT_EQ(field(rows[1], 1), "Q\"1 ");
  EXPECT_EQ(field(rows[1], 9), "$30.00 ");
  EXPECT_EQ(field(rows[1], 4), "");
  EXPECT_EQ(field(rows[2], 1), " ") << "the collapsed group's rows too";
  EXPECT_EQ(field(rows[2], 9), "$10.00 ");
  EXPECT_EQ(field(rows[4], 1), "R,2 ");
  EXPECT_EQ(field(rows[5], 9), "-$5.00 ");
  // A last filter index of 2: tabs.
  dm->SaveDialog1.FilterIndex = 2;
  form.actExportTrans->Execute();
  // The second export overwrites the same file, which must now split at tabs. The comma in "R,2"
  // has become an ordinary character.
  rows = PythonRows(file, "\\t");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(field(rows[4], 1), "R,2 ");
  dm->SaveDialog1.FilterIndex = 1;
  form.GroupColumn = -1;
  // The import: the dialog, the declared fields, the target; OK refills.
  std::vector<std::string> log;
  // The factory keeps a reference to the local log. TearDown clears it, so it is not called after
  // the log is gone.
  dm->CSVImportWindowFactory = [&log] { return std::make_unique<TFltCSVWindow>(log); };
  const std::string source = (*Folder / "in.csv");
  std::ofstream(source) << "x\n";
  dm->Settings.LastImportFilterIndex = 1;
  WideString caption;
  std::vector<WideString> types;
  // The answer is queued before the command runs, because Execute does not return while the file
  // dialog is open.
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& V) {
    caption = V.Caption();
    types = V.FileTypes();
    V.TypeFileName(UTF8Decode(source));
    V.Accept();
  });
  const Integer before = Number(u"SELECT COUNT(*) AS N FROM FinanceTrans;");
  form.actImportTrans->Execute();
  EXPECT_EQ(FltU(caption), "Vellumix  - Import Transactions from CSV");
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(FltU(types[0]).find("Comma Separated Values"), 0u);
  EXPECT_EQ(FltU(dm->Settings.LastImportTextPath), Folder->Path());
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans;"), before + 1);
  EXPECT_EQ(Column(1).front(), "IMP-1 ") << "the list was refilled (a row without a date first)";
  // The three rows added above and the one from the import make 4.
  EXPECT_EQ(Label(form.labGridTotalItems), "4");
  const std::vector<std::string> fields = {
      "Name=Name",           "ItemReference=ItemReference", "TransactionRef=TransactionRef", "TransType=TransType",
      "TransCategory=TransCategory", "GrossAmount=GrossAmount", "TaxAmount=TaxAmount", "NetAmount=NetAmount",
      "TransDate=TransDate", "Description=Description",     "CustomText1=CustomText1",     "CustomText2=CustomText2",
      "CustomText3=CustomText3", "CustomAmount1=CustomAmount1", "CustomAmount2=CustomAmount2",
      "CustomAmount3=CustomAmount3", "CustomDate1=CustomDate1", "CustomDate2=CustomDate2", "CustomDate3=CustomDate3",
      "Importance=Importance", "Quantity=Quantity",         "Status=Status"};
  // The log pins the order of the calls: all fields first, then the menu built from them, then the
  // target, and Execute at the end.
  std::vector<std::string> expected = fields;
  expected.push_back("menu");
  expected.push_back("target FinanceTrans " + source + " " + std::to_string(general));
  expected.push_back("execute");
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(form.actImportTrans->Visible());
  Choose(dm->GetTopFolderId(1700));
  // Cancelling the file dialog changes nothing.
  VclTest::AnswerFileDialog([](VclTest::TFileDialogView& V) { V.Cancel(); });
  // This factory hands out no window, so the command must stop at the cancelled file dialog.
  dm->CSVImportWindowFactory = [] { return std::unique_ptr<TCSVImportWindow>(); };
  form.actImportTrans->Execute();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans;"), before + 1);
}

// Random rows in random folders of one bank and one general kind, random
// groupings and sorts: the list, its totals, running sums, groups and order
// against a model computed in cents.
TEST_F(FinanceListFormTest, RandomFillsFollowAModel) {
  const char* seedText = std::getenv("VX_FINANCE_LIST_SEED");
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 139u;
  const char* roundsText = std::getenv("VX_FINANCE_LIST_ROUNDS");
  const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 3;
  // A failure prints the seed, and setting VX_FINANCE_LIST_SEED to it repeats the same run.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Both ends are included.
  auto pick = [&random](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
  const Integer bank = FolderNamed(u"Banking");
  TFinanceForm& form = NewForm();
  Choose(bank);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Sql(u"DELETE FROM FinanceTrans;");
    struct TModelRow {
      std::string Ref;
      Int64 Cents;
      TDateTime Date;
      Integer Importance;
      Int64 Running = 0;
    };
    std::vector<TModelRow> model;
    const int count = pick(0, 25);
    for (int i = 0; i < count; ++i) {
      // The last part, i / 100000, keeps the dates apart when day and hour are the same, so the
      // order is never left to chance. For the largest i, 24, it adds about 21 seconds and cannot
      // reach the next hour.
      TModelRow m{std::string(1, static_cast<char>('A' + pick(0, 3))), pick(-5000, 5000),
                  EncodeDate(2024, 1, 1) + pick(0, 40) + pick(0, 23) / 24.0 + i / 100000.0, pick(-1, 100)};
      model.push_back(m);
      // The amount is given as net and gross with no tax. The temporary behind c_str() lives until
      // the end of this statement, long enough for Add to store the text.
      Add({bank, "3", FltW(m.Ref).c_str(), m.Cents / 100.0, 0, m.Cents / 100.0, m.Date, 0, m.Importance});
      // About one row in five gets a companion without a type in the same folder. A bank list must
      // leave it out of the rows, the count and the sums.
      if (pick(0, 4) == 0) Add({bank, nullptr, u"general", 1, 0, 1, m.Date});
    }
    std::stable_sort(model.begin(), model.end(), [](const TModelRow& A, const TModelRow& B) { return A.Date < B.Date; });
    Int64 credits = 0, debits = 0;
    for (TModelRow& m : model) {
      (m.Cents > 0 ? credits : debits) += m.Cents;
      // The debits are negative sums, so adding both gives the balance after this row.
      m.Running = credits + debits;
    }
    // Currency counts ten-thousandths and the model counts cents, hence the factor 100: 1250 cents
    // become 125000 units, or $12.50. The closing blank is that of the cell texts.
    auto money = [](Int64 Cents) { return FltU(FinanceCurrencyText(Currency::FromScaled(Cents * 100))) + " "; };
    const bool grouped = pick(0, 1) == 1;
    form.GroupColumn = grouped ? 1 : -1;
    // 5 is the date column and 27 the balance, whose comparison calls all rows equal. Both must
    // lead to the date order, the second in either direction.
    form.vstFinanceList->Header()->SetSortColumn(pick(0, 1) == 0 ? 5 : 27);
    form.vstFinanceList->Header()->SetSortDirection(pick(0, 1) == 0 ? sdAscending : sdDescending);
    const bool descending = form.vstFinanceList->Header()->SortDirection() == sdDescending;
    dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
    EXPECT_EQ(Label(form.labGridTotalItems), std::to_string(model.size()));
    EXPECT_EQ(Label(form.labGridTotalCredits) + " ", money(credits));
    EXPECT_EQ(Label(form.labGridTotalDebits) + " ", money(debits));
    EXPECT_EQ(Label(form.labGridTotalBalance) + " ", money(credits + debits));
    TVirtualStringTree* list = form.vstFinanceList;
    if (!grouped) {
      // Running balances follow the date order in either direction.
      std::vector<std::string> expected;
      for (const TModelRow& m : model) expected.push_back(money(m.Running));
      // Descending turns the list only when it is sorted by date. With the balance column there is
      // nothing to turn.
      if (descending && list->Header()->SortColumn() == 5) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(Column(27), expected);
      continue;
    }
    // The map keeps its keys sorted, A to D, which is the ascending order the groups must have.
    // Within a group the rows stay in the model's date order.
    std::map<std::string, std::vector<const TModelRow*>> groups;
    for (const TModelRow& m : model) groups[m.Ref].push_back(&m);
    ASSERT_EQ(list->RootNodeCount(), groups.size());
    size_t k = 0;
    for (const auto& [ref, members] : groups) {
      TVirtualNode* g = list->RootNode()->Child(static_cast<Cardinal>(k++));
      EXPECT_EQ(Cell(g, 1), ref + " ") << "groups ascend whatever the direction";
      Int64 sum = 0;
      Integer importance = 0, counted = 0;
      // The importance of each member enters the sum, but only those above 0 are counted. Members
      // of 51 and -1 give 50 div 1 = 50, and a group with none above 0 shows 0%.
      for (const TModelRow* m : members) {
        sum += m->Cents;
        importance += m->Importance;
        if (m->Importance > 0) ++counted;
      }
      EXPECT_EQ(Cell(g, 9), money(sum)) << ref;
      // The group row's balance is the group's own sum, while the rows inside keep the running
      // balance of the whole folder.
      EXPECT_EQ(Cell(g, 27), money(sum)) << ref;
      EXPECT_EQ(Cell(g, 10), std::to_string(counted > 0 ? importance / counted : 0) + "% ") << ref;
      EXPECT_EQ(FltU(list->StaticText(g, 1)), FltU(FinanceGroupStaticText(static_cast<Cardinal>(members.size()))));
      std::vector<std::string> inside;
      for (const TModelRow* m : members) inside.push_back(money(m->Running));
      if (descending && list->Header()->SortColumn() == 5) std::reverse(inside.begin(), inside.end());
      EXPECT_EQ(Column(27, g), inside) << ref;
    }
  }
  form.GroupColumn = -1;
  form.vstFinanceList->Header()->SetSortColumn(5);
  form.vstFinanceList->Header()->SetSortDirection(sdAscending);
}

// End to end: a CSV file imported into "General" through the real import
// window's controls, the database closed and opened again, the rows listed
// with their totals and exported; Python's csv module reads both exports
// alike.
TEST_F(FinanceListFormTest, ImportedRowsOutliveAReopenAndExportAlike) {
  dm->CSVImportWindowFactory = [] { return NewImportCSVWindow(*dm); };
  // A database without finance folders: the window makes "General".
  Sql(u"DELETE FROM Folders WHERE FolderType >= 1700 AND FolderType < 1800;");
  // The path is copied before the database is closed, as it is needed to open the same file again.
  const WideString database = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(database));
  // Making the window is what creates the missing folders, so the id of "General" can only be
  // asked for afterwards.
  NewForm();
  const Integer general = FolderNamed(u"General");
  ASSERT_GT(general, 0);
  const std::string source = (*Folder / "bank.csv");
  // The file tries a comma inside quotes and an accented letter in UTF-8. It is written in binary
  // so that the CR LF ends stay as given.
  std::ofstream(source, std::ios::binary) << "Ref,What,Amount,When\r\n"
                                             "T-1,Rent,-450.5,2024-03-01\r\n"
                                             "T-2,\"Salary, March\",2100,2024-03-25\r\n"
                                             "T-3,Caf\xc3\xa9,-3.2,2024-03-26\r\n";
  {
    TFinanceForm& form = NewForm();
    Choose(general);
    VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& V) {
      V.TypeFileName(UTF8Decode(source));
      V.Accept();
    });
    WideString status;
    // The window is modal, so the steps are queued here and run inside Execute. An ASSERT in them
    // leaves only this function.
    VclTest::AnswerModal([&](TCustomForm* F) {
      auto* window = dynamic_cast<TImportCSVForm*>(F);
      ASSERT_NE(window, nullptr);
      // The check of the columns below needs the window filled, and the work it has posted to
      // itself must run before that.
      VclTest::RunPostedMessages();
      ASSERT_EQ(window->vst->Header()->Columns()->Count(), 4);
      // Ref, What, Amount, When: fields 3, 10, 6 and 9 of the menu.
      const Integer numbers[4] = {3, 10, 6, 9};
      for (Integer c = 0; c < 4; ++c) {
        // For each of the four columns the answer to the menu is queued first and the header is
        // clicked after it, because the click opens the menu and waits until something is chosen.
        TTBCustomItem* item = window->FieldItem(numbers[c]);
        VclTest::AnswerModal([item](TCustomForm* P) {
          auto* popup = dynamic_cast<TTBPopupWindow*>(P);
          ASSERT_NE(popup, nullptr);
          const TRect r = popup->ItemRect(item);
          VclTest::Click(popup, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        });
        TVirtualTreeColumn* column = window->vst->Header()->Columns()->Items(c);
        VclTest::Click(window->vst, column->Left() + 5, window->vst->Header()->Height() / 2);
      }
      // The button starts the import, and the status is copied while the window still exists.
      VclTest::Click(window->bSaveQ, 5, 5);
      status = window->lblStatus->Caption();
    });
    form.actImportTrans->Execute();
    EXPECT_EQ(FltU(status), "Added 3 records");
    EXPECT_EQ(Column(1), (std::vector<std::string>{"T-1 ", "T-2 ", "T-3 "}));
    // Zero proves that the import window and all four menus really opened and used up their
    // answers.
    EXPECT_EQ(VclTest::UnansweredModals(), 0);
  }
  // The imported rows carry no type, which is why a general folder lists them.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM FinanceTrans WHERE FinanceType IS NULL AND FolderId = " +
                   UTF8Decode(IntToStr(general)) + u";"),
            3);
  const std::string first = (*Folder / "first.csv");
  Dialogs->SaveAnswer = UTF8Decode(first);
  Form->actExportTrans->Execute();
  // The window goes before the database it reads from is closed. The pointer is cleared so that
  // NewForm does not delete it a second time.
  delete Form;
  Form = nullptr;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(database));
  dm->Settings.CurrentDatabaseFileName = database;
  TFinanceForm& again = NewForm();
  Choose(general);
  for (const Integer c : {4, 9}) again.vstFinanceList->Header()->Columns()->Items(c)->SetOptions(TVTColumnOptions{coVisible});
  EXPECT_EQ(Column(4), (std::vector<std::string>{"Rent ", "Salary, March ", "Caf\xc3\xa9 "}));
  EXPECT_EQ(Column(9), (std::vector<std::string>{"-$450.50 ", "$2,100.00 ", "-$3.20 "}));
  // -450.50 + 2100.00 - 3.20 = 1646.30.
  EXPECT_EQ(Label(again.labGridTotalBalance), "$1,646.30");
  EXPECT_EQ(FltU(again.TotalLabels[0]->Caption()), "Items: 3");
  const std::string second = (*Folder / "second.csv");
  Dialogs->SaveAnswer = UTF8Decode(second);
  again.actExportTrans->Execute();
  // Both exports hold the header and three rows. Comparing them whole shows that closing and
  // opening the database changed no exported cell.
  const std::vector<std::string> a = PythonRows(first, ","), b = PythonRows(second, ",");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a, b);
  EXPECT_NE(b[2].find("|Salary, March |"), std::string::npos) << b[2];
  EXPECT_NE(b[3].find("|Caf\xc3\xa9 |"), std::string::npos) << b[3];
  ASSERT_TRUE(VclTest::GrabPng(&again, ShotFile("FinanceList_imported.png")));
}

}  // namespace
