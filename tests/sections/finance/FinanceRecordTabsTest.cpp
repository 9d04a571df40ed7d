// The finance window's record tabs on a database made from the template:
// the line items of each kind of transaction, every placeholder of the
// cards, the HTML the card's importer is given, the card's images, the tab
// switch and the delayed focus change with their captions, pictures of the
// cards and the line items, and a sale made, reopened and shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <algorithm>
#include <vector>

#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/TestSupport.h"
#include "sections/finance/FinanceAmounts.h"
#include "sections/finance/FinanceLineItems.h"
#include "sections/finance/FinancePlaceholders.h"
#include "sections/finance/FinanceRecordTabs.h"
#include "sections/finance/FinanceTransList.h"
#include "sections/finance/FinanceTransStore.h"
#include "sections/finance/uFinanceForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder, a data module and a database copied from the template, so
// nothing written by one test reaches the next. The tests write rows straight into the tables,
// then drive the finance window through its lists and tabs and read back the card, the line items
// and the captions.
class FinanceRecordTabsTest : public ShellTest {
protected:
  // The data module needs the folder, and the database needs the data module, so the order is
  // fixed. A failed ASSERT here skips the test body but TearDown still runs, possibly with no data
  // module or an unopened database. The cards come from the folder of the program named by
  // VX_PROGRAM, so that variable must be set for the tests that only use the library too.
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    // The program's cards, as the build puts them beside the program.
    const char* program = std::getenv("VX_PROGRAM");
    ASSERT_NE(program, nullptr);
    const fs::path cards = fs::path(program).parent_path() / "System/PreviewCards/Finance";
    ASSERT_TRUE(fs::exists(cards / "TransactionDetails.html")) << cards;
    fs::create_directories(Folder / "System/PreviewCards");
    fs::copy(cards, Folder / "System/PreviewCards/Finance", fs::copy_options::recursive);
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "finance.vxm");
    // Set before the database is opened, so a question raised while opening already goes to the
    // script and not to a real window.
    dm->Dialogs = &Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "finance.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  // The window goes before the data module it works on. The dialogs pointer is cleared first
  // because it points at a member of this fixture. The null check covers a SetUp that stopped
  // before the data module was made.
  void TearDown() override {
    delete Form;
    Form = nullptr;
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Replaces the window of the test, if it has one, and enters the new one in the data module's
  // table of section windows. The fixture owns it. Without a border and at a fixed size, the
  // pictures do not depend on a window manager's frame.
  TFinanceForm& NewForm() {
    delete Form;
    Form = new TFinanceForm(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 1000, 640);
    dm->SectionForms[static_cast<size_t>(SectionFinance)] = Form;
    return *Form;
  }
  // Runs a query whose result column must be named N and returns that column of the first row, or
  // -1 when there is no row. An aggregate such as MIN yields a row even when nothing matches, so
  // -1 can only come from a plain select.
  Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  // Takes the lowest id, so the answer is the same each time when the template has several folders
  // of a type. The tests use 1760 for sales, 1780 for banking and 1790 for general transactions.
  Integer FolderOfType(Integer Type) {
    return Number(u"SELECT MIN(id) AS N FROM Folders WHERE FolderType = " + UTF8Decode(IntToStr(Type)) + u";");
  }
  // The tests fill this by position, as in {ref, 10, u"Sale head", 1, 100, 17.5, 117.5}, so the
  // order of the fields must stay as it is. Fields left off the end are 0, which stands for no
  // folder, resource, contact, type or category.
  struct TRow {
    WideString Ref;
    Integer FinanceType = 0;
    WideString Description;
    double Quantity = 0, Net = 0, Tax = 0, Gross = 0;
    Integer Folder = 0;
    Integer Resource = 0, Contact = 0, Type = 0, Category = 0;
  };
  // Stores the amounts exactly as given and derives none from another, so a test can write a row
  // whose net, tax and gross do not agree. The date is the same for all rows, 4 March 2026, which
  // the date column is checked against.
  Integer AddRow(const TRow& R) {
    TPlixDBTable& t = dm->Table("FinanceTrans");
    t.Append();
    t.SetInteger("FolderId", R.Folder);
    t.SetWideString("TransactionRef", R.Ref);
    t.SetInteger("FinanceType", R.FinanceType);
    t.SetWideString("Description", R.Description);
    t.SetFloat("Quantity", R.Quantity);
    t.SetFloat("NetAmount", R.Net);
    t.SetFloat("TaxAmount", R.Tax);
    t.SetFloat("GrossAmount", R.Gross);
    t.SetInteger("ResourceId", R.Resource);
    t.SetInteger("ContactId", R.Contact);
    t.SetInteger("TransType", R.Type);
    t.SetInteger("TransCategory", R.Category);
    t.SetDateTime("TransDate", EncodeDate(2026, 3, 4));
    t.Post();
    // Read after Post, while the table still stands on the new row; before that the row has no
    // stored id to rely on.
    return t.GetInteger("id");
  }
  // Adds a row with a single column set, enough for the lookup tables. A caller that needs more
  // columns locates the row by the returned id and edits it.
  Integer AddNamed(const char* Table, const char* Column, const WideString& Value) {
    TPlixDBTable& t = dm->Table(Table);
    t.Append();
    t.SetWideString(Column, Value);
    t.Post();
    return t.GetInteger("id");
  }
  // Moves the cursor of the data module's one FinanceTrans table, so the reference stands on this
  // row only until something else moves it. Callers therefore ask again before each read. The
  // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  TPlixDBTable& At(Integer Id) {
    TPlixDBTable& t = dm->Table("FinanceTrans");
    EXPECT_TRUE(t.Locate("id", Variant(Id), {}));
    return t;
  }
  // Each end of a link is an id with its kind, since ids of different tables may be equal. The
  // tests use 81000 for transactions and 82000 for spreadsheets.
  void AddLink(Integer FromId, Integer FromType, Integer ToId, Integer ToType) {
    TPlixDBTable& t = dm->Table("Links");
    t.Append();
    t.SetInteger("FromId", FromId);
    t.SetInteger("FromIdType", FromType);
    t.SetInteger("ToId", ToId);
    t.SetInteger("ToIdType", ToType);
    t.Post();
  }
  // Focuses the list row of the transaction and lets the list's delay pass.
  void Focus(Integer Id) {
    TVirtualStringTree* list = Form->vstFinanceList;
    for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n)) {
      const TFinanceListRow* row = Form->FinanceRow(n);
      if (row != nullptr && row->Id == Id) {
        // From no row, so that focusing the row already focused counts.
        list->SetFocusedNode(nullptr);
        list->SetFocusedNode(n);
        // Moves the test clock on by the whole delay, so the pending focus change is carried out
        // here, without waiting, before the caller looks at the window.
        VclTest::AdvanceClock(TFinanceRecordTabs::ChangeDelay);
        return;
      }
    }
    // Only rows of the folder selected in the tree are listed, so a test must select the right
    // folder first. The failure does not stop the test, which goes on with the focus it had.
    ADD_FAILURE() << "no list row " << Id;
  }
  // Keeps the order of the tree. Unlike the tests of the loader, those of the window compare
  // without sorting, so the order of the rows counts there.
  std::vector<Integer> LineIds() {
    std::vector<Integer> ids;
    TVirtualStringTree* lines = Form->vstTrans;
    for (TVirtualNode* n = lines->GetFirst(); n != nullptr; n = lines->GetNext(n))
      ids.push_back(lines->GetNodeRecord<TFinanceLineRow>(n)->Id);
    return ids;
  }
  // The text of the card after the HTML has been imported, so entities are back to plain
  // characters: &amp; in CardHtml is & here.
  WideString CardText() { return Form->rveFinanceDet->GetPlainText(); }
  // The text as set, with the & that marks the accelerator key still in it.
  WideString TabCaption(Integer I) { return Form->RecordTabs->AdvTabs()->Items(I)->Caption(); }

  TTestFolder Folder{"financetabs"};
  TScriptedDialogs Dialogs;
  TFinanceForm* Form = nullptr;
};

std::vector<Integer> Ids(const std::vector<TFinanceLineRow>& Rows) {
  std::vector<Integer> ids;
  for (const TFinanceLineRow& r : Rows) ids.push_back(r.Id);
  return ids;
}

// Calls the loader and the column texts directly, without a window. All rows but one share a
// reference, so the kind of the focused row alone decides which of them are listed.
TEST_F(FinanceRecordTabsTest, LineItemsByKindAndTheirColumns) {
  const Integer product = AddNamed("Resources", "Caption", u"Widget");
  {
    TPlixDBTable& r = dm->Table("Resources");
    ASSERT_TRUE(r.Locate("id", Variant(product), {}));
    r.Edit();
    r.SetWideString("SerialNum", u"W-1");
    // The resource's own unit cost. It shows only on a line without a quantity; the first line has
    // one and gets net divided by quantity instead.
    r.SetFloat("Customvalue1", 9.5);
    r.Post();
  }
  const Integer type = AddNamed("FinanceTransTypes", "Name", u"Fees & Charges");
  // A reference with a quote: bound as a parameter, it finds its rows.
  const WideString ref = u"O'Brien-1";
  const Integer head = AddRow({ref, 10, u"Sale head", 1, 100, 17.5, 117.5});
  const Integer line1 = AddRow({ref, 1, u"First", 2.7, 80, 14, 94, 0, product, 0, type});
  const Integer line2 = AddRow({ref, 1, u"Second", 0, 20, 3.5, 23.5, 0, product});
  const Integer debit = AddRow({ref, 0, u"Debit", 1, -80, -14, -94});
  const Integer bank = AddRow({ref, 3, u"Bank", 0, 0, 0, -50});
  const Integer other = AddRow({u"OTHER", 1, u"Elsewhere", 1, 5, 0, 5});
  (void)other;
  struct TCase {
    Integer Focused;
    std::vector<Integer> Expected;
  } cases[] = {{10, {line1, line2}}, {1, {head, debit, line1, line2, bank}}, {20, {}}, {0, {debit}},
               {3, {head, line1, line2, debit, bank}}, {7, {head, line1, line2, debit, bank}}};
  // Kind 10 lists the rows of kind 1, kind 20 those of kind 2 (none here) and kind 0 those of kind
  // 0. Kinds 1, 3 and the unknown 7 list every row of the reference, the head included. Both sides
  // are sorted because the order is not checked here.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Focused);
    std::vector<Integer> ids = Ids(LoadFinanceLines(*dm, ref, c.Focused));
    std::vector<Integer> expected = c.Expected;
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
  }
  // Pasted into the SQL text, this reference would make the condition true for every row; bound as
  // a parameter it is just a reference that no row has. An empty reference lists nothing either,
  // so rows without one are not taken for one transaction.
  EXPECT_TRUE(LoadFinanceLines(*dm, u"' OR '1'='1", 3).empty());
  EXPECT_TRUE(LoadFinanceLines(*dm, WideString(), 3).empty());

  const std::vector<TFinanceLineRow> sale = LoadFinanceLines(*dm, ref, 10);
  ASSERT_EQ(sale.size(), 2u);
  // Picked by id, since the loader's order is not relied on.
  const TFinanceLineRow& first = sale[0].Id == line1 ? sale[0] : sale[1];
  const TFinanceLineRow& second = sale[0].Id == line1 ? sale[1] : sale[0];
  // Quantity 2.7 lists as 2, its unit cost net / 2; tax 14 of 80 is 17.5%.
  const std::vector<WideString> texts = {u"Fees && Charges", u"", u"W-1", u"Widget", u"First", u"2", u"$40.00",
                                         u"17.5%", u"$80.00", u"$14.00", u"$94.00", u"", u"$94.00", u"",
                                         UTF8Decode(DateTimeToShortText(EncodeDate(2026, 3, 4)))};
  // The expected texts stand in column order, so a new or moved column needs its entry at the same
  // place. The && in the first one keeps a single & from being shown as an accelerator mark.
  for (Integer c = 0; c < FinanceLineColumnCount; ++c) EXPECT_EQ(FinanceLineText(first, c), texts[c]) << c;
  // Without a quantity the resource's unit cost stays.
  EXPECT_EQ(FinanceLineText(second, 5), u"0");
  EXPECT_EQ(FinanceLineText(second, 6), u"$9.50");
  const std::vector<TFinanceLineRow> general = LoadFinanceLines(*dm, ref, 0);
  ASSERT_EQ(general.size(), 1u);
  // A debit shows its rate, and its gross as a withdrawal.
  EXPECT_EQ(FinanceLineText(general[0], 7), u"17.5%");
  // The sign of the gross amount chooses the column: -94 leaves the deposit column 12 empty and
  // stands in the withdrawal column 13, in brackets.
  EXPECT_EQ(FinanceLineText(general[0], 12), u"");
  EXPECT_EQ(FinanceLineText(general[0], 13), u"($94.00)");
  EXPECT_EQ(FinanceLineText(general[0], 2), u"");
  // Column 15 lies past the last one and gives an empty text instead of reading out of range.
  EXPECT_EQ(FinanceLineText(general[0], 15), u"");
  // The rate and the unit cost round to two places.
  const Integer odd = AddRow({u"R3", 0, u"Odd", 3, 10, 1.115, 11.115});
  const std::vector<TFinanceLineRow> three = LoadFinanceLines(*dm, u"R3", 0);
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].Id, odd);
  EXPECT_EQ(FinanceLineText(three[0], 6), u"$3.33");
  EXPECT_EQ(FinanceLineText(three[0], 7), u"11.15%");
  // Columns 5 to 10 run from the quantity to the gross amount; the deposit and withdrawal columns
  // 12 and 13 are not counted as amount columns.
  for (Integer c = 0; c < FinanceLineColumnCount; ++c) EXPECT_EQ(IsFinanceLineAmountColumn(c), c >= 5 && c <= 10);
}

// Rows of random references (quotes, percent signs and underscores among
// them) and kinds, against a model of which rows each kind of focused row
// lists, with their quantities and unit costs. Long runs: scripts/fuzz
// (VX_FINANCE_LINES_SEED, VX_FINANCE_LINES_ROWS).
TEST_F(FinanceRecordTabsTest, RandomLineItemsFollowAModel) {
  const char* seedText = std::getenv("VX_FINANCE_LINES_SEED");
  const char* rowsText = std::getenv("VX_FINANCE_LINES_ROWS");
  // A fixed seed by default, so an ordinary run gives the same rows each time. The trace below
  // prints the seed with a failure, so that run can be repeated.
  const unsigned seed = seedText != nullptr ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 140u;
  const int count = rowsText != nullptr ? std::atoi(rowsText) : 40;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // A and a must stay apart, and 50% and A_ would act as patterns in a LIKE comparison. The
  // accented one leaves ASCII, and the empty one must list nothing even though rows with it exist.
  const WideString refs[] = {u"A", u"a", u"O'K", u"50%", u"A_", u"A B", u"\u00e9t\u00e9", u""};
  const Integer kinds[] = {0, 1, 2, 3, 10, 20};
  // What the loader should report for a row, not what is stored: the quantity is already without
  // its fraction.
  struct TModelRow {
    WideString Ref;
    Integer Kind;
    Integer Quantity;  // stored as Quantity + a fraction
    Currency Net;
  };
  std::map<Integer, TModelRow> model;
  for (int i = 0; i < count; ++i) {
    // The quantity runs from -1 to 5. The net runs from -10000.00 to 10000.00 in whole cents,
    // since Currency counts ten-thousandths and a step of 100 is one cent. Braces evaluate their
    // parts from left to right, so the random numbers are drawn in a fixed order and a seed gives
    // the same rows.
    TModelRow m{refs[random() % std::size(refs)], kinds[random() % std::size(kinds)],
                static_cast<Integer>(random() % 7) - 1,
                Currency::FromScaled(static_cast<Int64>(random() % 2000001) * 100 - 100000000)};
    const double fraction = (random() % 10) / 10.0;
    // The fraction points away from zero, so cutting it off gives the model's quantity back: 2
    // becomes 2.7 and lists as 2, -1 becomes -1.3 and lists as -1. Added to -1 instead, 0.3 would
    // give -0.7, which cuts to 0.
    const double quantity = m.Quantity >= 0 ? m.Quantity + fraction : m.Quantity - fraction;
    const Integer id = AddRow({m.Ref, m.Kind, u"Row", quantity, m.Net.ToDouble(), 0, m.Net.ToDouble()});
    model[id] = m;
  }
  for (const WideString& ref : refs) {
    for (Integer focused : {0, 1, 2, 3, 10, 20, 99}) {
      // The model's rule: a focused 0, 10 or 20 asks for rows of kind 0, 1 or 2, and -1 means rows
      // of whatever kind. The 99 stands for a kind that no row has.
      const Integer wanted = focused == 0 ? 0 : focused == 10 ? 1 : focused == 20 ? 2 : -1;
      std::vector<Integer> expected;
      if (!ref.empty())
        for (const auto& [id, m] : model)
          if (m.Ref == ref && (wanted < 0 || m.Kind == wanted)) expected.push_back(id);
      const std::vector<TFinanceLineRow> rows = LoadFinanceLines(*dm, ref, focused);
      // The model is a map ordered by id, so its list comes out ascending and only the loaded ids
      // need sorting.
      std::vector<Integer> ids = Ids(rows);
      std::sort(ids.begin(), ids.end());
      ASSERT_EQ(ids, expected) << UTF8Encode(ref) << " " << focused;
      for (const TFinanceLineRow& row : rows) {
        const TModelRow& m = model.at(row.Id);
        EXPECT_EQ(row.Quantity, m.Quantity);
        EXPECT_EQ(row.Net, m.Net);
        // Net / quantity in whole cents, halves to the even cent.
        Currency unit;
        // With quantity 0 the expected unit cost stays 0: these rows name no resource whose cost
        // could be used.
        if (m.Quantity != 0) {
          // Works on absolute values, so negative amounts round like positive ones, and in
          // integers, so no binary fraction disturbs a tie. The net is in ten-thousandths, and
          // dividing by the quantity times 100 gives cents.
          const Int64 n = m.Net.Value < 0 ? -m.Net.Value : m.Net.Value;
          const Int64 d = static_cast<Int64>(m.Quantity < 0 ? -m.Quantity : m.Quantity) * 100;
          Int64 cents = n / d;
          const Int64 twice = (n % d) * 2;
          // Compares twice the remainder with the divisor. A net of 0.35 over 2 is 3500 / 200, or
          // 17 with remainder 100: a tie, and 17 is odd, so it becomes 18 cents. A net of 0.25
          // gives 12 and the same tie, and stays 12.
          if (twice > d || (twice == d && cents % 2 == 1)) ++cents;
          // One negative side makes the unit cost negative; two cancel out.
          const bool negative = (m.Net.Value < 0) != (m.Quantity < 0);
          unit = Currency::FromScaled((negative ? -cents : cents) * 100);
        }
        EXPECT_EQ(row.UnitCost, unit) << "net " << CurrToStr(m.Net) << " quantity " << m.Quantity << " gives "
                                      << CurrToStr(row.UnitCost) << ", not " << CurrToStr(unit);
      }
    }
  }
}

// Checks the values behind the cards, as plain text and as HTML, without a window or a template
// file. The same placeholder object serves a full row, a row whose references lead nowhere, a row
// with net 0 and a spreadsheet.
TEST_F(FinanceRecordTabsTest, EveryPlaceholderOfATransactionAndASpreadsheet) {
  TFinancePlaceholders p(*dm);
  // Changed after the placeholder object was made and expected in its answers below, so the
  // captions must be looked up at each call and not kept from the start.
  dm->Settings.GenFinancelabCustomText2 = u"Colour";
  dm->Settings.GenFinancelabCustomDate3 = u"Due";
  const Integer contact = AddNamed("Contacts", "FileAs", u"Smith & Co");
  {
    TPlixDBTable& c = dm->Table("Contacts");
    ASSERT_TRUE(c.Locate("id", Variant(contact), {}));
    c.Edit();
    // The angle brackets test the escaping. One part of the address is left unset on purpose: it
    // shows as an empty piece between two separators, so the other parts keep their places.
    c.SetWideString("BusinessAddressStreet", u"1 <High> St");
    c.SetWideString("BusinessAddressState", u"Kent");
    c.SetWideString("BusinessAddressPostalCode", u"K1");
    c.SetWideString("BusinessAddressCountry", u"UK");
    c.Post();
  }
  const Integer resource = AddNamed("Resources", "Caption", u"Lathe");
  const Integer type = AddNamed("FinanceTransTypes", "Name", u"Rent");
  const Integer category = AddNamed("FinanceTransCategories", "Name", u"Office");
  const Integer folder = FolderOfType(1760);
  const Integer id = AddRow({u"REF-7", 10, u"A \"big\" <sale>", 4, 80, 14, 94, folder, resource, contact, type,
                             category});
  {
    TPlixDBTable& t = At(id);
    t.Edit();
    t.SetWideString("CustomText1", u"Courier");
    t.SetWideString("CustomText2", u"Card");
    t.SetWideString("CustomText3", u"Paid");
    t.SetWideString("ItemReference", u"PAY-1");
    t.SetFloat("CustomAmount1", 50);
    // The gross of 94 less the 50 paid would be 44, so the $44.50 expected below proves that the
    // outstanding amount is read from this column and not computed.
    t.SetFloat("CustomAmount2", 44.5);
    // A stored column, which the plain TaxPercent field shows as an amount, $17.50. TaxPercentage
    // is another thing: it is worked out from tax and net, 14 of 80, and shows as 17.50%.
    t.SetFloat("TaxPercent", 17.5);
    t.SetDateTime("CustomDate1", EncodeDate(2026, 4, 1));
    t.SetWideMemo("Notes", u"line1\rline2");
    t.Post();
  }
  struct TCase {
    const char16_t* Name;
    WideString Value;
  };
  // Covers captions from the settings, derived values, names looked up by id and plain columns
  // shown by their type. A name that is none of these answers with a text naming it, so a mistyped
  // placeholder is visible on the card; upper and lower case count, as taxpercentage shows.
  const TCase cases[] = {
      {u"GenFinancelabCustomText2", u"Colour"},
      {u"GenFinancelabCustomDate3", u"Due"},
      {u"GenFinancelabCustomAmount1", dm->Settings.GenFinancelabCustomAmount1},
      {u"QuantityInt", u"4"},
      {u"DispatchMethod", u"Courier"},
      {u"PaymentMethod", u"Card"},
      {u"PaymentStatus", u"Paid"},
      {u"PaymentReference", u"PAY-1"},
      {u"FlagMarkerName", u""},
      {u"TransTypeName", u"Rent"},
      {u"TransCategoryName", u"Office"},
      {u"FolderName", u"Credits/Sales"},
      {u"ResourceName", u"Lathe"},
      {u"ContactName", u"Smith & Co"},
      {u"ContactNameAddress", u"Smith & Co<br/>1 <High> St<br/><br/>Kent<br/>K1<br/>UK"},
      {u"AmountPaid", u"$50.00"},
      {u"AmountOutstanding", u"$44.50"},
      {u"UnitCost", u"$20.00"},
      {u"TaxPercentage", u"17.50%"},
      {u"DepositAmount", u"$94.00"},
      {u"WithdrawalAmount", u""},
      {u"Description", u"A \"big\" <sale>"},
      {u"TaxPercent", u"$17.50"},
      {u"CustomDate1", UTF8Decode(DateTimeToShortText(EncodeDate(2026, 4, 1)))},
      {u"CustomDate2", u""},
      {u"Notes", u"line1\rline2"},
      {u"FolderId", UTF8Decode(IntToStr(folder))},
      {u"NoSuchThing", u"Unknown Field:NoSuchThing"},
      {u"taxpercentage", u"Unknown Field:taxpercentage"},
  };
  // Locates the row again for each name, since a lookup in between may leave the table's cursor
  // elsewhere.
  for (const TCase& c : cases) EXPECT_EQ(p.TransactionField(At(id), c.Name), c.Value) << UTF8Encode(c.Name);
  // The card's HTML: values escaped, the address's separators kept.
  EXPECT_EQ(p.TransactionFieldHtml(At(id), u"ContactNameAddress"),
            u"Smith &amp; Co<br/>1 &lt;High&gt; St<br/><br/>Kent<br/>K1<br/>UK");
  EXPECT_EQ(p.TransactionFieldHtml(At(id), u"Description"), u"A &quot;big&quot; &lt;sale&gt;");
  // The plain value keeps the carriage return; only the HTML form turns it into a line break, as
  // it would otherwise be lost as white space.
  EXPECT_EQ(p.TransactionFieldHtml(At(id), u"Notes"), u"line1<br>line2");

  // A debit without a contact, resource, type or folder that exists; net 0.
  const Integer debit = AddRow({u"REF-8", 0, u"Debit", 0, -80, -14, -94, 99999, 99999, 99999, 99999, 99999});
  // Ids without a row give empty names and no error. Quantity 0 gives a unit cost of $0.00 with no
  // division, and -14 of -80 is still a positive rate of 17.50%.
  const TCase debits[] = {{u"TaxPercentage", u"17.50%"}, {u"UnitCost", u"$0.00"},     {u"DepositAmount", u""},
                          {u"WithdrawalAmount", u"($94.00)"}, {u"ContactNameAddress", u""}, {u"ContactName", u""},
                          {u"ResourceName", u""},        {u"FolderName", u""},         {u"TransTypeName", u""},
                          {u"TransCategoryName", u""}};
  for (const TCase& c : debits) EXPECT_EQ(p.TransactionField(At(debit), c.Name), c.Value) << UTF8Encode(c.Name);
  // A tax of 5 on a net of 0 has no rate; it must show as 0.00% and not divide by zero.
  const Integer zero = AddRow({u"REF-9", 0, u"Zero", 1, 0, 5, 5});
  EXPECT_EQ(p.TransactionField(At(zero), u"TaxPercentage"), u"0.00%");
  // The flag marker by its name.
  {
    TPlixDBTable& t = At(zero);
    t.Edit();
    t.SetInteger("flag01", 1);
    t.Post();
  }
  EXPECT_EQ(p.TransactionField(At(zero), u"FlagMarkerName"), dm->GetFlagName(1, false));

  // The spreadsheet's columns.
  TPlixDBTable& s = dm->Table("SpreadSheets");
  s.Append();
  s.SetInteger("SpreadSheetId", 4242);
  s.SetWideString("Name", u"Budget <2026>");
  s.SetWideString("Author", u"Ann");
  s.SetDateTime("CreationDate", EncodeDate(2026, 1, 2));
  s.SetInteger("DocumentSize", 512);
  s.Post();
  // Puts the cursor on the stored row, since SpreadsheetField reads whatever row the given table
  // stands on.
  ASSERT_TRUE(s.Locate("SpreadSheetId", Variant(4242), {}));
  EXPECT_EQ(p.SpreadsheetField(s, u"Name"), u"Budget <2026>");
  EXPECT_EQ(p.SpreadsheetField(s, u"Author"), u"Ann");
  EXPECT_EQ(p.SpreadsheetField(s, u"DocumentSize"), u"512");
  EXPECT_EQ(p.SpreadsheetField(s, u"CreationDate"), UTF8Decode(DateTimeToShortText(EncodeDate(2026, 1, 2))));
  // A date never set shows as empty and not as the day the date type counts from.
  EXPECT_EQ(p.SpreadsheetField(s, u"ModifiedDate"), u"");
  EXPECT_EQ(p.SpreadsheetField(s, u"QuantityInt"), u"Unknown Field:QuantityInt");

  // The template of each kind of row.
  const std::pair<Integer, const char*> templates[] = {
      {0, "TransactionDetails.html"},          {1, "TransactionDetailsSales.html"},
      {10, "TransactionDetailsSales.html"},    {2, "TransactionDetailsPurchase.html"},
      {20, "TransactionDetailsPurchase.html"}, {3, "TransactionDetailsBanking.html"},
      {-2, "TransactionDetails.html"},         {30, "TransactionDetails.html"}};
  // Heads and lines of an order share a card, 10 with 1 and 20 with 2. The group row's -2 and an
  // unknown kind such as 30 fall back to the general card.
  for (const auto& [kind, name] : templates) EXPECT_STREQ(TFinancePlaceholders::TemplateName(kind), name) << kind;
}

// One long walk through a single window, where each step starts from the focus, tab and card the
// step before has left, so steps cannot be reordered freely.
TEST_F(FinanceRecordTabsTest, TheCardsHtmlTabsCaptionsAndPictures) {
  const Integer sales = FolderOfType(1760);
  const Integer general = FolderOfType(1790);
  const Integer banking = FolderOfType(1780);
  const Integer contact = AddNamed("Contacts", "FileAs", u"Jones Ltd");
  // The description holds markup and the text of a placeholder, so it shows whether values are
  // escaped and whether an inserted value is wrongly searched for placeholders again.
  const Integer sale = AddRow({u"S-100", 10, u"Tools & <parts> |~Field=Notes~|", 1, 80, 14, 94, sales, 0, contact});
  const Integer line1 = AddRow({u"S-100", 1, u"Hammer", 2, 60, 10.5, 70.5, sales});
  const Integer line2 = AddRow({u"S-100", 1, u"Nails", 10, 20, 3.5, 23.5, sales});
  const Integer gen = AddRow({u"G-1", 0, u"Office rent", 1, -500, 0, -500, general});
  const Integer bank1 = AddRow({u"B-1", 3, u"Deposit", 0, 0, 0, 250, banking});
  const Integer bank2 = AddRow({u"B-1", 3, u"Withdrawal", 0, 0, 0, -40, banking});
  // The sale has three links going out. Links count from both ends: with the two from the
  // spreadsheet below, the general row and the first bank row each have two, though both are only
  // targets.
  for (Integer to : {gen, bank1, bank2}) AddLink(sale, 81000, to, 81000);
  const Integer sheet = dm->AddFolderRecord(sales, 1740, u"Budget", 57, Now(), 0, WideString(), false);
  {
    // The folder's own row, when adding the folder made one.
    TPlixDBTable& s = dm->Table("SpreadSheets");
    if (s.Locate("SpreadSheetId", Variant(sheet), {})) {
      s.Edit();
    } else {
      s.Append();
      s.SetInteger("SpreadSheetId", sheet);
    }
    s.SetWideString("Name", u"Budget & plan");
    s.SetWideString("Author", u"Ann");
    s.Post();
  }
  AddLink(sheet, 82000, gen, 81000);
  AddLink(sheet, 82000, bank1, 81000);

  // Made after all rows and links are stored, so the window loads them as it opens.
  TFinanceForm& form = NewForm();
  form.Show();
  // Tall enough to picture a whole card.
  form.PanelFinanceDet->SetHeight(260);
  ASSERT_NE(dm->SelectNodeById(form.vstFinanceTree, sales), nullptr);
  ASSERT_EQ(form.RecordTabIndex, 0);

  // The focus moves; nothing follows before the delay has passed.
  dm->DatabaseState.CurrentFinanceTransID = -1;
  TVirtualNode* saleNode = nullptr;
  for (TVirtualNode* n = form.vstFinanceList->GetFirst(); n != nullptr; n = form.vstFinanceList->GetNext(n))
    if (form.FinanceRow(n) != nullptr && form.FinanceRow(n)->Id == sale) saleNode = n;
  ASSERT_NE(saleNode, nullptr);
  form.vstFinanceList->SetFocusedNode(saleNode);
  // Stops one step short of the delay and then takes the last one, which pins the moment of the
  // change exactly.
  VclTest::AdvanceClock(TFinanceRecordTabs::ChangeDelay - 1);
  EXPECT_EQ(dm->DatabaseState.CurrentFinanceTransID, -1);
  VclTest::AdvanceClock(1);
  EXPECT_EQ(dm->DatabaseState.CurrentFinanceTransID, sale);
  EXPECT_EQ(dm->CurrentTransactionKind, 10);
  EXPECT_EQ(form.CommentsId, -1);
  EXPECT_EQ(TabCaption(0), u"Transaction &Details");
  EXPECT_EQ(TabCaption(2), u"All &Related Links (3)");
  // The sales card: the description as typed, never expanded; the
  // contact's address with its separators.
  const WideString& html = form.RecordTabsPart->CardHtml;
  EXPECT_NE(html.find(u"Sales Order S-100"), WideString::npos);
  EXPECT_NE(html.find(u"Tools &amp; &lt;parts&gt; |~Field=Notes~|"), WideString::npos);
  // A contact without an address still gives all five separators, the empty parts keeping their
  // places.
  EXPECT_NE(html.find(u"<b>Jones Ltd<br/><br/><br/><br/><br/></b>"), WideString::npos);
  EXPECT_NE(html.find(u"$94.00"), WideString::npos);
  EXPECT_NE(CardText().find(u"Tools & <parts> |~Field=Notes~|"), WideString::npos) << UTF8Encode(CardText());
  EXPECT_TRUE(form.PanelTab1->Visible());
  ASSERT_TRUE(VclTest::GrabPng(form.PanelFinanceDet, ShotFile("FinanceCard_sales.png")));

  // The line items of the sale, not its head; the links tab.
  form.RecordTabs->SetTabIndex(1);
  EXPECT_EQ(form.PanelRecordTabs->Tag(), 1);
  // The numbers in the panel names do not follow the tabs: tab 0 shows PanelTab1, tab 1 PanelTab4
  // and tab 2 PanelTab3.
  EXPECT_TRUE(form.PanelTab4->Visible());
  EXPECT_FALSE(form.PanelTab1->Visible());
  EXPECT_FALSE(form.PanelTab2->Visible());
  EXPECT_EQ(LineIds(), (std::vector<Integer>{line1, line2}));
  // The line-item tab takes the count off the links caption; it returns when the links or the card
  // are shown.
  EXPECT_EQ(TabCaption(2), u"All &Related Links");
  const std::pair<Integer, bool> columns[] = {{0, true}, {3, true}, {10, true}, {11, false}, {14, false}};
  // Columns 11 and 14 are hidden in the window, although the column texts are still made for them.
  for (const auto& [c, shown] : columns) EXPECT_EQ(form.vstTrans->Header()->Columns()->Items(c)->IsVisible(), shown);
  EXPECT_EQ(form.vstTrans->Header()->Columns()->Items(1)->Width(), 57);
  // The quantity and the amounts (columns 5 to 10) line up on their right.
  for (Integer c = 0; c < form.vstTrans->Header()->Columns()->Count(); ++c)
    EXPECT_EQ(form.vstTrans->Header()->Columns()->Items(c)->Alignment(),
              c >= 5 && c <= 10 ? taRightJustify : taLeftJustify)
        << c;
  ASSERT_TRUE(VclTest::GrabPng(form.PanelFinanceDet, ShotFile("FinanceLines_sales.png")));
  form.RecordTabs->SetTabIndex(2);
  EXPECT_TRUE(form.PanelTab3->Visible());
  EXPECT_EQ(TabCaption(2), u"All &Related Links (3)");
  EXPECT_GT(form.vstFinanceLinks->TotalCount(), 0u);

  // Only the visible tab follows the focus: the line items stay.
  form.RecordTabs->SetTabIndex(0);
  // The list holds the rows of the selected folder only, so the folder must change before Focus
  // can find the row.
  ASSERT_NE(dm->SelectNodeById(form.vstFinanceTree, general), nullptr);
  Focus(gen);
  EXPECT_EQ(dm->CurrentTransactionKind, 0);
  EXPECT_EQ(TabCaption(2), u"All &Related Links (2)");
  EXPECT_NE(form.RecordTabsPart->CardHtml.find(u"Office rent"), WideString::npos);
  EXPECT_NE(form.RecordTabsPart->CardHtml.find(u"($500.00)"), WideString::npos);
  ASSERT_TRUE(VclTest::GrabPng(form.PanelFinanceDet, ShotFile("FinanceCard_general.png")));
  // A bank row lists every row of its reference.
  ASSERT_NE(dm->SelectNodeById(form.vstFinanceTree, banking), nullptr);
  Focus(bank2);
  EXPECT_EQ(dm->CurrentTransactionKind, 3);
  EXPECT_NE(form.RecordTabsPart->CardHtml.find(u"($40.00)"), WideString::npos);
  ASSERT_TRUE(VclTest::GrabPng(form.PanelFinanceDet, ShotFile("FinanceCard_bank.png")));
  form.RecordTabs->SetTabIndex(1);
  EXPECT_EQ(LineIds(), (std::vector<Integer>{bank1, bank2}));
  // On the line-item tab a new focus leaves the card as it was.
  Focus(bank1);
  EXPECT_EQ(dm->DatabaseState.CurrentFinanceTransID, bank1);
  EXPECT_NE(form.RecordTabsPart->CardHtml.find(u"($40.00)"), WideString::npos);
  EXPECT_EQ(LineIds(), (std::vector<Integer>{bank1, bank2}));
  form.RecordTabs->SetTabIndex(0);
  // Going back to the card tab fills it for the row focused meanwhile, so the first bank row's
  // amount replaces the second's.
  EXPECT_NE(form.RecordTabsPart->CardHtml.find(u"$250.00"), WideString::npos);

  // A group row: id -2, an empty card, no line items.
  form.ShowRecordDetails(-2);
  // The card of the row before must be gone, in the HTML as well as in the viewer.
  EXPECT_TRUE(form.RecordTabsPart->CardHtml.empty());
  EXPECT_EQ(form.rveFinanceDet->ItemCount(), 0);
  form.ShowTransactionLines(-2);
  EXPECT_TRUE(LineIds().empty());

  // A missing template shows its full path.
  fs::remove(Folder / "System/PreviewCards/Finance/TransactionDetailsBanking.html");
  // Called directly, without a focus change. The current kind is still 3 from the bank row, which
  // leads to the template just removed.
  form.ShowRecordDetails(bank2);
  const WideString missing = UTF8Decode(form.TemplatePaths[3]);
  EXPECT_EQ(form.RecordTabsPart->CardHtml,
            u"<body bgcolor=\"Window\" text=\"WindowText\" leftmargin=20 marginwidth=20><p><font size=2>Preview Card "
            u"file<br><b>" + missing + u"</b><br>cannot be found.<br></p></body>");
  EXPECT_NE(CardText().find(u"cannot be found."), WideString::npos);
  // The exact HTML of a template of our own.
  std::ofstream(form.TemplatePaths[0], std::ios::trunc)
      << "<p>|~Field=Description~| / |~Field= \"TaxPercentage\"~| |~Field=Bogus~|</p>\n<p>|~Field=Open\n";
  // A direct call does not go through the focus change that sets the kind, so it is set here to
  // match the general template at index 0.
  dm->CurrentTransactionKind = 0;
  // Blanks and quotes around a field name are ignored, an unknown name is reported in its place,
  // and a placeholder without its end mark stays as typed. Line ends come out as carriage return
  // and line feed, with none after the last line. Tax 0 on -500 gives 0.00%.
  form.ShowRecordDetails(gen);
  EXPECT_EQ(form.RecordTabsPart->CardHtml,
            u"<p>Office rent / 0.00% Unknown Field:Bogus</p>\r\n<p>|~Field=Open");
  EXPECT_EQ(form.FillPreviewFields(u"Description"), u"Office rent");
  // Away from the card tab, a fill only captions the links tab.
  form.RecordTabs->SetTabIndex(1);
  // Emptied first, so a fill that wrongly wrote the card would be noticed.
  form.RecordTabsPart->CardHtml.clear();
  form.FillTransactionCard(form.TemplatePaths[0], sale);
  EXPECT_TRUE(form.RecordTabsPart->CardHtml.empty());
  EXPECT_EQ(TabCaption(2), u"All &Related Links (3)");
  // Without a record, id 0, the caption loses its count.
  form.FillTransactionCard(form.TemplatePaths[0], 0);
  EXPECT_EQ(TabCaption(2), u"All &Related Links");
  form.RecordTabs->SetTabIndex(0);

  // A spreadsheet node keeps its card; its links are of kind 82000.
  ASSERT_NE(dm->SelectNodeById(form.vstFinanceTree, sheet), nullptr);
  // Selecting a spreadsheet may leave the card pane collapsed; the action opens it, so the card is
  // filled and can be pictured.
  if (form.SplitterFinanceDet->Collapsed()) form.actShowRecordCard->Execute();
  EXPECT_EQ(dm->DatabaseState.CurrentSpreadSheetID, sheet);
  EXPECT_NE(form.RecordTabsPart->CardHtml.find(u"Budget &amp; plan"), WideString::npos);
  EXPECT_NE(CardText().find(u"Budget & plan"), WideString::npos);
  EXPECT_EQ(TabCaption(2), u"All &Related Links (2)");
  EXPECT_EQ(form.GetSpreadsheetField(u"Author"), u"Ann");
  form.PanelFinanceDet->SetHeight(260);
  ASSERT_TRUE(VclTest::GrabPng(form.PanelFinanceDet, ShotFile("FinanceCard_spreadsheet.png")));
  form.RecordTabs->SetTabIndex(2);
  EXPECT_EQ(TabCaption(2), u"All &Related Links (2)");
}

// First the question about unsaved spreadsheet comments when the focus moves to a transaction,
// then the pictures handed to the card, last a focused group row.
TEST_F(FinanceRecordTabsTest, TheSpreadsheetCommentsQuestionAndTheCardImages) {
  const Integer folder = FolderOfType(1790);
  const Integer a = AddRow({u"A-1", 0, u"First", 1, 1, 0, 1, folder});
  TFinanceForm& form = NewForm();
  form.Show();
  ASSERT_NE(dm->SelectNodeById(form.vstFinanceTree, folder), nullptr);
  ASSERT_NE(form.NotesPane, nullptr);
  // Modified comments of another spreadsheet: asked, and saved on yes.
  Integer saved = 0;
  // Without its update handler the action keeps the enabled state set here. The handler put in
  // place of the real save only counts.
  form.actSaveComments->OnUpdate = nullptr;
  form.actSaveComments->SetEnabled(true);
  form.actSaveComments->OnExecute = [&saved](TObject*) { ++saved; };
  // The question needs both an id of commented spreadsheet other than -1 and modified text. The
  // steps below take away one of the two at a time and expect no question.
  form.CommentsId = 7;
  form.NotesPane->SetIsModified(true);
  Dialogs.Answers = {mrFirstButton};
  Focus(a);
  // Fatal when it fails, because the next lines read the first question. The list keeps growing
  // over the test, so later sizes count all questions so far.
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, u"Do you want to save changes to the SpreadSheet Comments");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Save Comments", u"Do &Not Save"}));
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(form.CommentsId, -1);
  // Once reset, or not modified, nothing is asked.
  form.NotesPane->SetIsModified(true);
  Focus(a);
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  form.CommentsId = 7;
  form.NotesPane->SetIsModified(false);
  Focus(a);
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  form.CommentsId = 7;
  form.NotesPane->SetIsModified(true);
  // The second button declines: the question is asked again, but the save count stays at 1.
  Dialogs.Answers = {mrSecondButton};
  Focus(a);
  EXPECT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(saved, 1);

  // The resource image: its thumbnail as a JPEG, else the blank picture.
  auto image = [&form](Integer W, Integer H) {
    std::unique_ptr<TGraphic> g;
    form.RecordTabsPart->ImageRequired(u"|~img=ResourceImage~|", W, H, g);
    return g;
  };
  // Checks size, transparency and a white middle. The top row must hold some other colour, which
  // shows the rectangle; only its presence is checked, as a dotted line leaves pixels white.
  auto expectBlank = [](const std::unique_ptr<TGraphic>& G, Integer W, Integer H) {
    auto* bmp = dynamic_cast<TBitmap*>(G.get());
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Width(), W);
    EXPECT_EQ(bmp->Height(), H);
    EXPECT_TRUE(bmp->Transparent());
    EXPECT_EQ(bmp->TransparentColor(), clWhite);
    EXPECT_EQ(bmp->Canvas()->Pixel(W / 2, H / 2), clWhite);
    Integer marked = 0;
    for (Integer x = 0; x < W; ++x) marked += bmp->Canvas()->Pixel(x, 0) != clWhite ? 1 : 0;
    EXPECT_GT(marked, 0) << "the focus rectangle";
  };
  // The focused row names no resource yet, so there is no thumbnail to load.
  expectBlank(image(120, 90), 120, 90);
  const Integer resource = AddNamed("Resources", "Caption", u"Camera");
  {
    TPlixDBTable& t = At(a);
    t.Edit();
    t.SetInteger("ResourceId", resource);
    t.Post();
  }
  TPlixDBTable& r = dm->Table("Resources");
  // Replaces the thumbnail's bytes. The stream is released before Post, so its content belongs to
  // the edit that is being stored.
  auto setThumb = [&r, resource](const std::string& Bytes) {
    ASSERT_TRUE(r.Locate("id", Variant(resource), {}));
    r.Edit();
    std::unique_ptr<TStream> blob = r.CreateBlobStream("ThumbImage", TPlixDBTable::bsWrite);
    if (!Bytes.empty()) blob->WriteBuffer(Bytes.data(), static_cast<Integer>(Bytes.size()));
    blob.reset();
    r.Post();
  };
  // Bytes that are no JPEG lead to the blank picture in the size asked for, not to an error.
  setThumb("not a picture");
  expectBlank(image(30, 20), 30, 20);
  // A real JPEG, made by the layer's own writer.
  TBitmap source;
  source.SetPixelFormat(pf24bit);
  source.SetSize(16, 12);
  source.Canvas()->Brush()->SetColor(clRed);
  source.Canvas()->FillRect(TRect{0, 0, 16, 12});
  TJPEGImage jpeg;
  jpeg.Assign(&source);
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  setThumb(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
  std::unique_ptr<TGraphic> picture = image(120, 90);
  auto* loaded = dynamic_cast<TJPEGImage*>(picture.get());
  ASSERT_NE(loaded, nullptr);
  // The picture keeps its own 16 by 12 pixels; the 120 by 90 asked for matters only to the blank
  // one.
  EXPECT_EQ(loaded->Width(), 16);
  // Any other source gets the blank picture.
  std::unique_ptr<TGraphic> other;
  form.RecordTabsPart->ImageRequired(u"logo.png", 10, 10, other);
  expectBlank(other, 10, 10);

  // A group row focused: the current id is -2, the card empty, no lines.
  form.GroupColumn = 1;
  // The list is rebuilt from the selected folder, now with a group row as the first child of the
  // root.
  dm->RefreshNavigationTree(form.vstFinanceTree, form.vstFinanceTree->FocusedNode());
  TVirtualStringTree* list = form.vstFinanceList;
  ASSERT_GT(list->RootNodeCount(), 0u);
  TVirtualNode* group = list->RootNode()->Child(0);
  ASSERT_NE(form.FinanceRow(group), nullptr);
  ASSERT_TRUE(form.FinanceRow(group)->IsGroup());
  // Fills the card first, so that finding it empty afterwards is the work of the group row.
  form.ShowRecordDetails(a);
  ASSERT_FALSE(form.RecordTabsPart->CardHtml.empty());
  list->SetFocusedNode(nullptr);
  list->SetFocusedNode(group);
  VclTest::AdvanceClock(TFinanceRecordTabs::ChangeDelay);
  EXPECT_EQ(dm->DatabaseState.CurrentFinanceTransID, FinanceGroupRowId);
  EXPECT_TRUE(form.RecordTabsPart->CardHtml.empty());
  EXPECT_EQ(form.rveFinanceDet->ItemCount(), 0);
  form.RecordTabs->SetTabIndex(1);
  EXPECT_TRUE(LineIds().empty());
}

// A sale of two lines written through the store, the database closed and
// opened again, the row focused in a new window: its card and its lines.
TEST_F(FinanceRecordTabsTest, ASaleOfTwoLinesIsShownAfterAReopen) {
  const Integer sales = FolderOfType(1760);
  {
    // The store lives only in this block, so it is gone before the database is closed.
    TFinanceTransStore store(*dm, nullptr, TFinanceStoreUser{});
    TOrderTransaction t;
    store.InitNewTransaction(t);
    t.Kind = FinanceTypeSalesHead;
    t.FolderId = sales;
    t.TransactionRef = u"SO-77";
    t.PaymentMethod = u"Invoice";
    t.TransDate = EncodeDate(2026, 6, 1);
    for (const auto& [what, qty, cost] : {std::tuple{u"Chairs", 4, "25"}, std::tuple{u"Desk", 1, "180"}}) {
      TOrderLine line;
      line.Description = what;
      line.Quantity = qty;
      // The costs are given as text and converted to currency, so they never pass through a binary
      // fraction.
      line.UnitCost = StrToCurr(cost);
      line.Rate = StrToCurr("20");
      // Each amount builds on the one before, so the order matters: 4 chairs at 25 make 100 net,
      // 20 tax at 20% and 120 gross; the desk makes 180, 36 and 216.
      line.Net = NetFromQuantity(qty, line.UnitCost);
      line.Tax = TaxFromRate(line.Net, line.Rate);
      line.Gross = GrossFromNet(line.Net, line.Tax);
      t.Lines.push_back(line);
    }
    // Needs all lines in place. Their gross amounts of 120 and 216 add up to the $336.00 looked
    // for on the card.
    t.UpdateTotals();
    ASSERT_EQ(store.SaveOrder(t), TFinanceSaveResult::Saved);
  }
  // Copied before closing, so the reopening does not depend on what the settings hold afterwards.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  const Integer head =
      Number(u"SELECT id AS N FROM FinanceTrans WHERE TransactionRef = 'SO-77' AND FinanceType = 10;");
  // The query gives -1 when no sales head was stored, and there would then be no row to focus.
  ASSERT_GE(head, 0);
  TFinanceForm& form = NewForm();
  form.Show();
  ASSERT_NE(dm->SelectNodeById(form.vstFinanceTree, sales), nullptr);
  Focus(head);
  const WideString& html = form.RecordTabsPart->CardHtml;
  EXPECT_NE(html.find(u"Sales Order SO-77"), WideString::npos);
  EXPECT_NE(html.find(u"Invoice"), WideString::npos);
  EXPECT_NE(html.find(u"$336.00"), WideString::npos) << "the order total";
  EXPECT_NE(CardText().find(u"Invoice"), WideString::npos);
  form.RecordTabs->SetTabIndex(1);
  TVirtualStringTree* lines = form.vstTrans;
  ASSERT_EQ(lines->TotalCount(), 2u);
  std::vector<WideString> shown;
  for (TVirtualNode* n = lines->GetFirst(); n != nullptr; n = lines->GetNext(n))
    shown.push_back(lines->Text(n, 4) + u" " + lines->Text(n, 5) + u" " + lines->Text(n, 6) + u" " +
                    lines->Text(n, 10));
  // Sorted because the order of the lines is not the point here. Each text joins description,
  // quantity, unit cost and gross amount.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<WideString>{u"Chairs 4 $25.00 $120.00", u"Desk 1 $180.00 $216.00"}));
}

// The running program on a database with a sale of two lines, its sales
// folder and the sale remembered as the current ones: the finance tab shows
// the list with the sale focused and its card below.
TEST_F(FinanceRecordTabsTest, TheRunningProgramShowsTheFocusedSalesCard) {
  const Integer sales = FolderOfType(1760);
  const Integer head = AddRow({u"SO-1", 10, u"Program sale", 1, 200, 40, 240, sales});
  AddRow({u"SO-1", 1, u"Lamp", 2, 200, 40, 240, sales});
  // Read while the database is open; the name of the remembered state below is made from it.
  const Integer user = dm->UserResourceId;
  // Closed before the file is copied, so the copy is of a database nobody is writing to.
  dm->CloseDatabase();
  // The program's first database, and what it remembers of it.
  const fs::path program = Folder / "prog";
  fs::create_directories(program / "Data Files");
  fs::copy_file(Folder / "finance.vxm", program / "Data Files/Vellumix.vxm");
  {
    TplixRegistry states((program / "DatabaseStates.ini").string());
    // The state is kept under the database's name followed by the user's id, so both must match
    // the copied file for the program to find it.
    ASSERT_TRUE(states.OpenKey("Vellumix" + IntToStr(user), true));
    states.WriteInteger("LastFinanceFolderId", sales);
    states.WriteInteger("CurrentFinanceTransID", head);
  }
  const std::string picture = ShotFile("FinanceCard_program.png");
  // A picture left by an earlier run would otherwise satisfy the size check at the end.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(Folder, "actGoToFinance", picture);
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  // Only a lower limit for the size, which rules out a missing or nearly empty picture; what it
  // shows is not compared.
  EXPECT_GT(fs::file_size(picture), 20000u) << run.Output;
}

}  // namespace
