// The rows the finance store writes for each kind of transaction, the steps
// after a save, the cases in which nothing is written, and reading back.
#include <gtest/gtest.h>

#include "FinanceStoreFixture.h"
#include "platform/rtl/Variant.h"
#include "sections/finance/FinanceAmounts.h"

namespace {

// Builders for one filled record of each transaction kind, shared by the suites below. Each
// builder returns by value and sets no id, so the first save of a result inserts and a test can
// change its copy freely before saving.
class FinanceTransStoreTest : public FinanceStoreFixture {
protected:
  // The ids and codes are all different (folder 7, contact 5, resource 6, type 8, category 9), so
  // two swapped columns show up in a comparison. One slot of each custom array is filled, at a
  // different index each time: CustomDates[1] must land in CustomDate2, CustomAmounts[0] in
  // CustomAmount1 and CustomTexts[2] in CustomText3, which exposes a shift between index and
  // column number.
  TGeneralTransaction General(bool Credit) {
    TGeneralTransaction t;
    t.FolderId = 7;
    t.TransactionRef = u"G-1";
    t.TransDate = EncodeDate(2026, 5, 20);
    t.CustomDates[1] = EncodeDate(2026, 7, 1);
    t.CustomAmounts[0] = C("50.5");
    t.CustomTexts[2] = u"third";
    t.Quantity = 2;
    t.Importance = 40;
    t.Credit = Credit;
    t.Gross = C("-119");  // the sign of the choice wins over the shown sign
    t.Tax = C("19");
    t.Net = C("100");
    t.ItemReference = u"other ref";
    t.Description = u"Office chairs";
    t.ContactId = 5;
    t.ResourceId = 6;
    t.TransType = 8;
    t.TransCategory = 9;
    t.BackColor = 0xFF00;
    t.Flag = 3;
    return t;
  }

  // Deposit and Withdrawal may both be non-zero, and it is left to the save to turn them into one
  // signed gross amount. The description is derived from the payee, so a test can work out the
  // expected text of a row from the payee alone.
  TBankLine BankLine(const char16_t* Payee, const char* Deposit, const char* Withdrawal, TDateTime Date) {
    TBankLine line;
    line.Payee = Payee;
    line.Description = WideString(u"for ") + Payee;
    line.Deposit = C(Deposit);
    line.Withdrawal = C(Withdrawal);
    line.Date = Date;
    line.TypeId = 2;
    line.CategoryId = 4;
    return line;
  }

  TBankTransaction Bank() {
    TBankTransaction t;
    t.FolderId = 11;
    t.TransactionRef = u"B-1";
    t.ContactId = 21;
    t.BackColor = 0x123456;
    t.Flag = 2;
    // The three lines cover the sign cases: Alpha is a plain deposit (+10), Beta has both amounts
    // (20 in and 5 out, stored as -5), Gamma is a plain withdrawal (-7.5). Their dates are one day
    // apart, so ordering by date can be checked.
    t.Lines = {BankLine(u"Alpha", "10", "0", EncodeDate(2026, 5, 1)),
               BankLine(u"Beta", "20", "5", EncodeDate(2026, 5, 2)),
               BankLine(u"Gamma", "0", "7.5", EncodeDate(2026, 5, 3))};
    return t;
  }

  // The amounts are worked out in the order net, tax, gross, because each step needs the one
  // before: 3 at 10 gives net 30, 17.5 % of that gives tax 5.25, and the gross is 35.25. A
  // quantity of 0 gives a net of 0, so a test that wants amounts on such a line has to set them
  // afterwards.
  TOrderLine OrderLine(const char16_t* Description, Integer Quantity, const char* UnitCost, const char* Rate) {
    TOrderLine line;
    line.Description = Description;
    line.Quantity = Quantity;
    line.UnitCost = C(UnitCost);
    line.Rate = C(Rate);
    line.Net = NetFromQuantity(Quantity, line.UnitCost);
    line.Tax = TaxFromRate(line.Net, line.Rate);
    line.Gross = GrossFromNet(line.Net, line.Tax);
    line.TypeId = 1;
    line.CategoryId = 2;
    line.ResourceId = 0;
    return line;
  }

  // Kind is the finance type of the head row. The totals and the outstanding amount are left
  // unset, as the save fills them in. The reference is fixed, so a test that stores more than one
  // order has to give each its own, or the later save is refused as ReferenceInUse.
  TOrderTransaction Order(Integer Kind) {
    TOrderTransaction t;
    t.Kind = Kind;
    t.FolderId = 13;
    t.TransactionRef = u"S-1";
    t.TransDate = EncodeDate(2026, 5, 10);
    t.DispatchDate = EncodeDate(2026, 5, 12);
    t.DespatchMethod = u"Courier";
    t.PaymentMethod = u"Cash";
    t.PaymentStatus = u"Partially Paid";
    t.AmountPaid = C("10");
    t.PaymentReference = u"PAY-9";
    t.ContactId = 31;
    t.BackColor = 77;
    t.Flag = 1;
    t.Lines = {OrderLine(u"Widgets", 3, "10", "17.5"), OrderLine(u"Gadgets", 1, "4.99", "5")};
    return t;
  }
};

// Suites of their own, so that they run side by side.
class FinanceTransRows : public FinanceTransStoreTest {};
class FinanceTransTail : public FinanceTransStoreTest {};
class FinanceTransSaveRefusals : public FinanceTransStoreTest {};
class FinanceTransReading : public FinanceTransStoreTest {};

}  // namespace

TEST_F(FinanceTransRows, AGeneralTransactionIsOneRowWithTheSignOfCreditOrDebit) {
  // The rows as the store leaves them: indexing would stamp LastIndexTime.
  Under.Dm.Settings.IndexBuildMode = 0;
  TGeneralTransaction t = General(true);
  ASSERT_EQ(Store->SaveGeneral(t), TFinanceSaveResult::Saved);
  // The save puts the id of the new row into the record. The second save below depends on it to
  // update that row instead of inserting another.
  ASSERT_GE(t.Id, 0);
  // Kept before the clock moves, so that the update can be shown to leave CreationDate alone while
  // ModifiedDate and LastModificationTime advance.
  const TDateTime created = Clock;
  // The gross was given as -119 and is stored as 119, because Credit decides the sign. Unset
  // custom dates and amounts are written as 0, not NULL, and ModifiedDate stays NULL until the
  // first update. The NULL FinanceType is what sets a general row apart from bank rows (3) and
  // order rows (1, 2, 10, 20).
  ExpectColumns(Row(t.Id),
                {{"FolderId", "7"},
                 {"FinanceType", "NULL"},
                 {"TransLineNum", "NULL"},
                 {"TransactionRef", "G-1"},
                 {"TransDate", Time(EncodeDate(2026, 5, 20))},
                 {"CustomDate1", "0"},
                 {"CustomDate2", Time(EncodeDate(2026, 7, 1))},
                 {"CustomDate3", "0"},
                 {"CustomAmount1", "50.5"},
                 {"CustomAmount2", "0"},
                 {"CustomText3", "third"},
                 {"Quantity", "2"},
                 {"Importance", "40"},
                 {"GrossAmount", "119"},
                 {"TaxAmount", "19"},
                 {"NetAmount", "100"},
                 {"ItemReference", "other ref"},
                 {"Description", "Office chairs"},
                 {"ContactId", "5"},
                 {"ResourceId", "6"},
                 {"TransType", "8"},
                 {"TransCategory", "9"},
                 {"BackColor", Time(0xFF00)},
                 {"flag01", "3"},
                 {"CreationDate", Time(created)},
                 {"ModifiedDate", "NULL"},
                 {"LastModificationTime", Time(created)},
                 {"LastIndexTime", "0"},
                 {"TaxPercent", "NULL"},
                 {"IsCredit", "NULL"},
                 {"Status", "NULL"}},
                "credit");
  // Edited into a debit: minus the absolute values, the row updated.
  Clock += 1;
  // The mismatch is now the other way round: a positive gross on a debit. Tax and net still hold
  // 19 and 100, and all three amounts must turn negative together.
  t.Credit = false;
  t.Gross = C("119");
  ASSERT_EQ(Store->SaveGeneral(t), TFinanceSaveResult::Saved);
  ExpectColumns(Row(t.Id),
                {{"FinanceType", "NULL"},
                 {"GrossAmount", "-119"},
                 {"TaxAmount", "-19"},
                 {"NetAmount", "-100"},
                 {"CreationDate", Time(created)},
                 {"ModifiedDate", Time(Clock)},
                 {"LastModificationTime", Time(Clock)},
                 {"LastIndexTime", "0"}},
                "debit");
  // A single id in the whole table shows that the second save changed the row and did not add one.
  EXPECT_EQ(Ids("SELECT id FROM FinanceTrans"), std::vector<Integer>{t.Id});
  TGeneralTransaction read;
  read.Id = t.Id;
  ASSERT_TRUE(Store->LoadGeneral(read));
  // IsCredit was NULL in the stored row, so the choice has to be derived from the sign of the
  // amount when reading: -119 gives a debit.
  EXPECT_FALSE(read.Credit);
  EXPECT_EQ(read.Gross, C("-119"));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(FinanceTransRows, ABankTransactionIsOneRowPerLineAndRemovingALineRenumbersTheRest) {
  Under.Dm.Settings.IndexBuildMode = 0;
  TBankTransaction t = Bank();
  ASSERT_EQ(Store->SaveBank(t), TFinanceSaveResult::Saved);
  ASSERT_EQ(t.Lines.size(), 3u);
  const char* payees[] = {"Alpha", "Beta", "Gamma"};
  const char* gross[] = {"10", "-5", "-7.5"};  // a withdrawal wins over a deposit
  for (int i = 0; i < 3; ++i) {
    // A bank transaction has no head row, so the reference, folder, contact, colour and flag are
    // repeated in each line's row. Line numbers start at 1. The payee is stored in ItemReference,
    // and only the gross amount is used: net, tax and quantity stay NULL.
    ExpectColumns(Row(t.Lines[i].RowId),
                  {{"FinanceType", "3"},
                   {"TransLineNum", std::to_string(i + 1)},
                   {"TransactionRef", "B-1"},
                   {"FolderId", "11"},
                   {"ContactId", "21"},
                   {"BackColor", Time(0x123456)},
                   {"flag01", "2"},
                   {"ItemReference", payees[i]},
                   {"Description", std::string("for ") + payees[i]},
                   {"GrossAmount", gross[i]},
                   {"TransDate", Time(EncodeDate(2026, 5, 1 + i))},
                   {"TransType", "2"},
                   {"TransCategory", "4"},
                   {"NetAmount", "NULL"},
                   {"TaxAmount", "NULL"},
                   {"Quantity", "NULL"},
                   {"CreationDate", Time(Clock)},
                   {"LastIndexTime", "0"}},
                  payees[i]);
  }
  // The transaction's id is its last inserted row.
  EXPECT_EQ(t.Id, t.Lines[2].RowId);
  // Both ids are taken before the save, because the save drops the removed line from the vector
  // and Lines[1] is then a different line.
  const Integer middle = t.Lines[1].RowId;
  const Integer last = t.Lines[2].RowId;
  Clock += 1;
  // Setting Removed is a request to the next save, which deletes the row, takes the line out of
  // the record and closes the gap in the numbering.
  t.Lines[1].Removed = true;
  ASSERT_EQ(Store->SaveBank(t), TFinanceSaveResult::Saved);
  EXPECT_TRUE(Row(middle).empty());
  // Gamma moves from line number 3 to 2. Its content did not change, yet its row is written again
  // and gets a new ModifiedDate.
  ExpectColumns(Row(last), {{"TransLineNum", "2"}, {"ModifiedDate", Time(Clock)}}, "last line");
  EXPECT_EQ(Ids("SELECT id FROM FinanceTrans ORDER BY id").size(), 2u);
  ASSERT_EQ(t.Lines.size(), 2u);  // the removed line is gone from the record
}

TEST_F(FinanceTransRows, AnOrderIsAHeadRowWithTheTotalsAndOneRowPerLine) {
  // Sales and purchases differ in the stored rows only by finance type: 10 for the head with 1 for
  // its lines, or 20 with 2. The numbers are held as text because the column values are compared
  // as text.
  const struct {
    Integer Kind;
    const char* Head;
    const char* Line;
  } kinds[] = {{FinanceTypeSalesHead, "10", "1"}, {FinanceTypePurchaseHead, "20", "2"}};
  Under.Dm.Settings.IndexBuildMode = 0;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Head);
    TOrderTransaction t = Order(kind.Kind);
    // Both orders end up in the same database, so each needs its own reference (ORD-10 and ORD-20)
    // for the second save to be accepted.
    t.TransactionRef = AnsiToWide(std::string("ORD-") + kind.Head);
    ASSERT_EQ(Store->SaveOrder(t), TFinanceSaveResult::Saved);
    // 30 at 17.5 % is 5.25 tax; 4.99 at 5 % is 0.25 (0.2495 to even).
    EXPECT_EQ(t.TotalOrderCost, C("34.99"));
    // The total is the sum of the line taxes after rounding: 5.25 + 0.25 = 5.50, where unrounded
    // taxes would give 5.4995. From there 34.99 + 5.50 = 40.49, and less the 10 already paid 30.49
    // is outstanding.
    EXPECT_EQ(t.TotalTax, C("5.5"));
    EXPECT_EQ(t.OrderTotal, C("40.49"));
    EXPECT_EQ(t.AmountOutstanding, C("30.49"));
    // These columns are the same in the head row and in each line row. Orders keep their own
    // fields in the general-purpose columns: CustomDate1 is the dispatch date, CustomText1 to 3
    // are the despatch method, payment method and payment status, CustomAmount1 and 2 are the paid
    // and outstanding amounts, and ItemReference is the payment reference. What such a column
    // means therefore depends on FinanceType.
    const std::vector<std::pair<std::string, std::string>> shared = {{"TransactionRef", UTF8Encode(t.TransactionRef)},
                                                                     {"FolderId", "13"},
                                                                     {"ContactId", "31"},
                                                                     {"TransDate", Time(EncodeDate(2026, 5, 10))},
                                                                     {"CustomDate1", Time(EncodeDate(2026, 5, 12))},
                                                                     {"CustomText1", "Courier"},
                                                                     {"CustomText2", "Cash"},
                                                                     {"CustomText3", "Partially Paid"},
                                                                     {"CustomAmount1", "10"},
                                                                     {"CustomAmount2", "30.49"},
                                                                     {"ItemReference", "PAY-9"},
                                                                     {"BackColor", "77"},
                                                                     {"flag01", "1"},
                                                                     {"LastIndexTime", "0"}};
    ExpectColumns(Row(t.Id), shared, "head");
    // Line number 0 is the head's, so the order lines can count from 1. The head carries the
    // totals and has no description or quantity of its own.
    ExpectColumns(Row(t.Id),
                  {{"FinanceType", kind.Head},
                   {"TransLineNum", "0"},
                   {"Quantity", "0"},
                   {"NetAmount", "34.99"},
                   {"TaxAmount", "5.5"},
                   {"GrossAmount", "40.49"},
                   {"Description", "NULL"}},
                  "head");
    const char* net[] = {"30", "4.99"};
    const char* tax[] = {"5.25", "0.25"};
    const char* gross[] = {"35.25", "5.24"};
    const char* quantity[] = {"3", "1"};
    for (int i = 0; i < 2; ++i) {
      ExpectColumns(Row(t.Lines[i].RowId), shared, "line");
      ExpectColumns(Row(t.Lines[i].RowId),
                    {{"FinanceType", kind.Line},
                     {"TransLineNum", std::to_string(i + 1)},
                     {"Quantity", quantity[i]},
                     {"NetAmount", net[i]},
                     {"TaxAmount", tax[i]},
                     {"GrossAmount", gross[i]},
                     {"TransType", "1"},
                     {"TransCategory", "2"}},
                    "line");
    }
  }
}

TEST_F(FinanceTransRows, AStoredLineWhoseContentWasEmptiedLosesItsRowAndTheTotalsFollow) {
  TOrderTransaction order = Order(FinanceTypeSalesHead);
  ASSERT_EQ(Store->SaveOrder(order), TFinanceSaveResult::Saved);
  const Integer emptied = order.Lines[1].RowId;
  TOrderLine& line = order.Lines[1];
  // Clearing the description and the three amounts is enough to make the line count as empty. Its
  // quantity of 1, its unit cost, rate, type and category are still set, and neither keep the row
  // alive nor bring the net back: the totals fall to 30, 5.25 and 35.25.
  line.Description.clear();
  line.Net = line.Tax = line.Gross = Currency();
  ASSERT_EQ(Store->SaveOrder(order), TFinanceSaveResult::Saved);
  EXPECT_TRUE(Row(emptied).empty());
  ExpectColumns(Row(order.Id), {{"NetAmount", "30"}, {"TaxAmount", "5.25"}, {"GrossAmount", "35.25"}}, "head");
  // Unlike a line marked as Removed, an emptied line stays in the record. Its RowId goes back to
  // -1, the value of a line without a row, so nothing keeps pointing at the deleted one.
  EXPECT_EQ(order.Lines[1].RowId, -1);

  TBankTransaction bank = Bank();
  bank.TransactionRef = u"B-2";
  ASSERT_EQ(Store->SaveBank(bank), TFinanceSaveResult::Saved);
  const Integer gone = bank.Lines[0].RowId;
  bank.Lines[0] = TBankLine();
  // The blank line gets its old RowId back, as that is the only thing that ties it to the stored
  // row.
  bank.Lines[0].RowId = gone;
  ASSERT_EQ(Store->SaveBank(bank), TFinanceSaveResult::Saved);
  EXPECT_TRUE(Row(gone).empty());
  ExpectColumns(Row(bank.Lines[1].RowId), {{"TransLineNum", "1"}}, "first written line");
}

TEST_F(FinanceTransTail, TheCommonTailStampsLinksAndIndexes) {
  // A new linked transaction: the stamp, the Links row, the lists refreshed
  // and the row indexed.
  TGeneralTransaction t = General(true);
  // The second value of the request becomes FromIdType and the third FromId. The other end of the
  // link is the new transaction's row, with 81000 as its type.
  t.LinkRequest = {true, 3000, 456};
  ASSERT_EQ(Store->SaveGeneral(t), TFinanceSaveResult::Saved);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", Index.TableChanged("FinanceTrans")), "2026-06-01 12:00:00");
  TPlixDBQuery links(&Main());
  links.SetDatabaseName(Main().DatabaseName());
  links.GetSQL().SetText(u"SELECT FromId, FromIdType, ToId, ToIdType FROM Links");
  links.Open();
  ASSERT_FALSE(links.GetEof());
  EXPECT_EQ(links.GetInteger("FromIdType"), 3000);
  EXPECT_EQ(links.GetInteger("FromId"), 456);
  EXPECT_EQ(links.GetInteger("ToId"), t.Id);
  EXPECT_EQ(links.GetInteger("ToIdType"), 81000);
  links.Next();
  // The end of the query right after the first row proves that the save made one link and no more.
  EXPECT_TRUE(links.GetEof());
  links.Close();
  EXPECT_EQ(Links.Refreshes, 1);
  EXPECT_EQ(IndexedIds(), std::set<Integer>{t.Id});
  // An update adds no link, however the request reads.
  ASSERT_EQ(Store->SaveGeneral(t), TFinanceSaveResult::Saved);
  EXPECT_EQ(Ids("SELECT id FROM Links").size(), 1u);
  EXPECT_EQ(Links.Refreshes, 1);

  // The update switch: a new row is indexed only when the table is not
  // stamped as indexed after its change; an update is indexed whatever the
  // stamps say.
  Clock += 1;
  // The indexed stamp is set ten days ahead, as a TDateTime counts in days. The next save stamps
  // its change at Clock, which is earlier, so the table counts as indexed after that change and
  // the new row must be left out.
  Index.MarkTableIndexed("FinanceTrans", Clock + 10);
  TGeneralTransaction second = General(false);
  second.Description = u"Printer paper";
  ASSERT_EQ(Store->SaveGeneral(second), TFinanceSaveResult::Saved);
  EXPECT_EQ(IndexedIds().count(second.Id), 0u);
  // The test leaves the stamps as they are here, so what gets the row indexed now is that the save
  // is an update.
  second.Description = u"Printer toner";
  ASSERT_EQ(Store->SaveGeneral(second), TFinanceSaveResult::Saved);
  EXPECT_EQ(IndexedIds().count(second.Id), 1u);

  // With "IndexBuildMode" other than 1 nothing is indexed.
  Under.Dm.Settings.IndexBuildMode = 0;
  TGeneralTransaction third = General(true);
  ASSERT_EQ(Store->SaveGeneral(third), TFinanceSaveResult::Saved);
  third.Description = u"changed";
  // The update is the telling half of this check, since the step above showed that an update is
  // otherwise indexed whatever the stamps say.
  ASSERT_EQ(Store->SaveGeneral(third), TFinanceSaveResult::Saved);
  EXPECT_EQ(IndexedIds().count(third.Id), 0u);
}

// The id of a bank transaction names one of its rows, and that row is the one linked and indexed.
// It moves to the last inserted row when a save inserts something, and stays where it is when a
// save only updates.
TEST_F(FinanceTransTail, TheBankTransactionsIdFollowsItsLastWrite) {
  TBankTransaction t = Bank();
  t.LinkRequest = {true, 2000, 9};
  ASSERT_EQ(Store->SaveBank(t), TFinanceSaveResult::Saved);
  // New: the last inserted row, linked and indexed as a new row.
  EXPECT_EQ(t.Id, t.Lines[2].RowId);
  // Three rows were written but the set holds a single id, so the other two lines were not
  // indexed.
  EXPECT_EQ(IndexedIds(), std::set<Integer>{t.Id});
  EXPECT_EQ(Ids("SELECT id FROM Links WHERE ToId = " + std::to_string(t.Id) + " AND ToIdType = 81000").size(), 1u);

  // Opened on the first line and edited: an update of that id.
  TBankTransaction edited;
  // Any row of a bank transaction can be used to open it. The first line's row was not indexed by
  // the save above, so finding it in the index further down proves that the update put it there.
  edited.Id = t.Lines[0].RowId;
  ASSERT_TRUE(Store->LoadBank(edited));
  edited.Lines[0].Description = u"Alpha edited";
  Clock += 1;
  ASSERT_EQ(Store->SaveBank(edited), TFinanceSaveResult::Saved);
  EXPECT_EQ(edited.Id, t.Lines[0].RowId);
  EXPECT_EQ(IndexedIds().count(edited.Id), 1u);

  // A line appended last: the id moves to the new row, indexed as new.
  edited.Lines.push_back(BankLine(u"Delta", "1", "0", EncodeDate(2026, 5, 9)));
  Clock += 1;
  ASSERT_EQ(Store->SaveBank(edited), TFinanceSaveResult::Saved);
  EXPECT_EQ(edited.Id, edited.Lines.back().RowId);
  EXPECT_EQ(IndexedIds().count(edited.Id), 1u);
  // The link was asked for once, by the first save.
  EXPECT_EQ(Ids("SELECT id FROM Links").size(), 1u);

  // A new transaction whose lines are all empty inserts nothing: no link,
  // no index step, the id stays.
  TBankTransaction empty;
  empty.FolderId = 11;
  empty.TransactionRef = u"B-empty";
  empty.Lines.resize(2);
  empty.LinkRequest = {true, 2000, 9};
  // Taken here because the index already holds ids from the steps above, and only a change in it
  // would matter.
  const std::set<Integer> before = IndexedIds();
  // Saved is also the result when there was nothing to write, so it does not promise a row. An id
  // that is still -1 shows the difference.
  ASSERT_EQ(Store->SaveBank(empty), TFinanceSaveResult::Saved);
  EXPECT_EQ(empty.Id, -1);
  EXPECT_EQ(IndexedIds(), before);
  EXPECT_EQ(Ids("SELECT id FROM Links").size(), 1u);
}

TEST_F(FinanceTransTail, OrderLinesAreNeitherIndexedNorLinkedOneByOne) {
  TOrderTransaction t = Order(FinanceTypePurchaseHead);
  t.LinkRequest = {true, 2000, 4};
  ASSERT_EQ(Store->SaveOrder(t), TFinanceSaveResult::Saved);
  // The set holds the head row alone, although the save also wrote two line rows.
  EXPECT_EQ(IndexedIds(), std::set<Integer>{t.Id});
  EXPECT_EQ(Ids("SELECT id FROM Links WHERE ToId = " + std::to_string(t.Id)).size(), 1u);
  // The query above finds the head's link; counting the whole table as well rules out links to the
  // line rows.
  EXPECT_EQ(Ids("SELECT id FROM Links").size(), 1u);
}

TEST_F(FinanceTransSaveRefusals, WithoutAFolderTheChooserIsAskedAndItsCancelWritesNothing) {
  // One entry for each kind of transaction. Save builds a new record on each call, so a cancelled
  // attempt leaves nothing behind for the next one. NewFolderType is the second number the chooser
  // must be called with: 1785 for bank transactions, 1730 for the other two.
  struct TCase {
    const char* Kind;
    Integer NewFolderType;
    std::function<TFinanceSaveResult(Integer Folder)> Save;
  };
  const TCase cases[] = {
      {"general", 1730,
       [this](Integer Folder) {
         TGeneralTransaction t = General(true);
         t.FolderId = Folder;
         const TFinanceSaveResult result = Store->SaveGeneral(t);
         // After a save the record must hold the folder that was really used: the given one if it
         // is 1 or more, otherwise the chooser's answer. Called with 0 and an answer of 42, it has
         // to hold 42.
         if (result == TFinanceSaveResult::Saved) EXPECT_EQ(t.FolderId, Folder >= 1 ? Folder : ChooserAnswer);
         return result;
       }},
      {"bank", 1785,
       [this](Integer Folder) {
         TBankTransaction t = Bank();
         t.FolderId = Folder;
         // Each case is saved twice with success, in folder 42 and in folder 5. Bank and order
         // references must be unique, so a new one is fetched on each call; a general transaction
         // may keep its fixed reference.
         t.TransactionRef = Store->NewTransactionRef();
         return Store->SaveBank(t);
       }},
      {"sale", 1730,
       [this](Integer Folder) {
         TOrderTransaction t = Order(FinanceTypeSalesHead);
         t.FolderId = Folder;
         t.TransactionRef = Store->NewTransactionRef();
         return Store->SaveOrder(t);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    // Counted anew for each case, as the cases before it leave their rows in the table.
    const size_t rows = Ids("SELECT id FROM FinanceTrans").size();
    ChooserCalls.clear();
    // An answer of -1 stands for a cancelled chooser, and the save then ends with NoFolder.
    ChooserAnswer = -1;
    EXPECT_EQ(c.Save(0), TFinanceSaveResult::NoFolder);
    // Comparing the whole list checks the arguments and also that the chooser was asked exactly
    // once.
    EXPECT_EQ(ChooserCalls, (std::vector<std::pair<Integer, Integer>>{{1700, c.NewFolderType}}));
    EXPECT_EQ(Ids("SELECT id FROM FinanceTrans").size(), rows);
    ChooserAnswer = 42;
    EXPECT_EQ(c.Save(0), TFinanceSaveResult::Saved);
    EXPECT_EQ(Ids("SELECT id FROM FinanceTrans WHERE FolderId = 42").size() > 0, true);
    // A folder at hand asks nothing.
    ChooserCalls.clear();
    EXPECT_EQ(c.Save(5), TFinanceSaveResult::Saved);
    EXPECT_TRUE(ChooserCalls.empty());
  }
}

// Each part deletes a row behind the store's back and saves the record that still refers to it.
// The save must report RowGone and leave the remaining rows and the table's change stamp as they
// were, so a save of several rows has to succeed or fail as a whole.
TEST_F(FinanceTransSaveRefusals, NothingIsWrittenWithoutAConnectionOrWhenARowVanished) {
  TGeneralTransaction general = General(true);
  ASSERT_EQ(Store->SaveGeneral(general), TFinanceSaveResult::Saved);
  TBankTransaction bank = Bank();
  ASSERT_EQ(Store->SaveBank(bank), TFinanceSaveResult::Saved);
  TOrderTransaction order = Order(FinanceTypeSalesHead);
  ASSERT_EQ(Store->SaveOrder(order), TFinanceSaveResult::Saved);
  const std::vector<Integer> all = Ids("SELECT id FROM FinanceTrans ORDER BY id");
  std::map<Integer, TRowImage> images;
  for (const Integer id : all) images[id] = Row(id);
  const TDateTime stamp = Index.TableChanged("FinanceTrans");
  // Compares the table with the images taken above: the number of rows, the content of each row
  // and the change stamp. It captures by reference, so a row the test deletes itself must be
  // erased from images before the call, or its absence would be reported as a difference.
  auto unchanged = [&](const char* What) {
    EXPECT_EQ(Ids("SELECT id FROM FinanceTrans ORDER BY id").size(), images.size()) << What;
    for (const auto& [id, image] : images) EXPECT_EQ(Row(id), image) << What << " row " << id;
    EXPECT_EQ(Index.TableChanged("FinanceTrans"), stamp) << What;
  };
  // With the clock moved on, a stray write or stamp would carry a different time from the images.
  // At the same time it could go unnoticed.
  Clock += 1;

  // Vanished rows: the general row, the head row, and a bank line that
  // comes after lines already written by the same save.
  general.Description = u"lost";
  Exec("DELETE FROM FinanceTrans WHERE id = " + std::to_string(general.Id));
  images.erase(general.Id);
  EXPECT_EQ(Store->SaveGeneral(general), TFinanceSaveResult::RowGone);
  unchanged("general");

  // All lines are edited and the third row is then deleted, so the updates of Alpha and Beta come
  // before the failure and have to be undone. The appended line shows that a new row does not
  // survive either.
  for (TBankLine& line : bank.Lines) line.Description += u" edited";
  bank.Lines.push_back(BankLine(u"New", "3", "0", EncodeDate(2026, 6, 1)));
  Exec("DELETE FROM FinanceTrans WHERE id = " + std::to_string(bank.Lines[2].RowId));
  images.erase(bank.Lines[2].RowId);
  // A copy from before the save, to check that a failed save does not change the record's id.
  const TBankTransaction bankBefore = bank;
  EXPECT_EQ(Store->SaveBank(bank), TFinanceSaveResult::RowGone);
  unchanged("bank");
  // The record keeps what the editor had, so that nothing refers to rows
  // that were rolled back.
  EXPECT_EQ(bank.Lines.back().RowId, -1);
  EXPECT_EQ(bank.Id, bankBefore.Id);

  // The edit is on the first line while the second line's row is the one deleted, so a changed
  // first line in the table would mean that half the order was saved.
  order.Lines[0].Description = u"lost";
  Exec("DELETE FROM FinanceTrans WHERE id = " + std::to_string(order.Lines[1].RowId));
  images.erase(order.Lines[1].RowId);
  EXPECT_EQ(Store->SaveOrder(order), TFinanceSaveResult::RowGone);
  unchanged("order line");

  // One message for each of the three refused saves, with the same text for all kinds.
  ASSERT_EQ(Messages.size(), 3u);
  for (const auto& [kind, text] : Messages) {
    EXPECT_EQ(kind, TDataModuleMessage::Error);
    EXPECT_EQ(text, u"Unable to save this record because it no longer exists in the database.");
  }

  // Not connected: nothing is asked, nothing written.
  Messages.clear();
  Main().SetConnected(false);
  TGeneralTransaction fresh = General(true);
  // With no folder, this save would normally ask the chooser. The result NotConnected and the
  // empty list of chooser calls show that the connection is checked first.
  fresh.FolderId = 0;
  EXPECT_EQ(Store->SaveGeneral(fresh), TFinanceSaveResult::NotConnected);
  TBankTransaction freshBank = Bank();
  EXPECT_EQ(Store->SaveBank(freshBank), TFinanceSaveResult::NotConnected);
  TOrderTransaction freshOrder = Order(FinanceTypeSalesHead);
  EXPECT_EQ(Store->SaveOrder(freshOrder), TFinanceSaveResult::NotConnected);
  EXPECT_FALSE(Store->LoadGeneral(general));
  EXPECT_TRUE(ChooserCalls.empty());
  EXPECT_TRUE(Messages.empty());
  // The comparison below reads the database, so the connection has to be back before it can run.
  Under.ConnectWithoutActivation(MainFile);
  unchanged("not connected");
}

TEST_F(FinanceTransReading, TransactionsAreReadBackFieldByField) {
  // General: every column the write sets, dates of 1 or less empty.
  TGeneralTransaction general = General(false);
  ASSERT_EQ(Store->SaveGeneral(general), TFinanceSaveResult::Saved);
  // Written with SQL to get values the builder does not produce. Dates of 1 and 0.5 lie on and
  // below the limit for an empty date and both read as 0. The quantity 2.9 must read as 2, so it
  // is cut and not rounded.
  Exec("UPDATE FinanceTrans SET CustomDate1 = 1, CustomDate3 = 0.5, Quantity = 2.9 WHERE id = " +
       std::to_string(general.Id));
  TGeneralTransaction read;
  read.Id = general.Id;
  ASSERT_TRUE(Store->LoadGeneral(read));
  EXPECT_EQ(read.FolderId, 7);
  EXPECT_EQ(read.TransactionRef, u"G-1");
  EXPECT_EQ(read.LoadedRef, u"G-1");
  EXPECT_EQ(read.TransDate, EncodeDate(2026, 5, 20));
  EXPECT_EQ(read.CustomDates[0], 0);
  EXPECT_EQ(read.CustomDates[1], EncodeDate(2026, 7, 1));
  EXPECT_EQ(read.CustomDates[2], 0);
  EXPECT_EQ(read.CustomAmounts[0], C("50.5"));
  EXPECT_EQ(read.CustomTexts[2], u"third");
  EXPECT_EQ(read.Quantity, 2);
  EXPECT_EQ(read.Importance, 40);
  EXPECT_EQ(read.Gross, C("-119"));
  // Tax and net were given as 19 and 100 and come back with the sign they are stored with. Saving
  // a loaded record does not flip them, since a save starts from the absolute values.
  EXPECT_EQ(read.Tax, C("-19"));
  EXPECT_EQ(read.Net, C("-100"));
  EXPECT_FALSE(read.Credit);
  EXPECT_EQ(read.ItemReference, u"other ref");
  EXPECT_EQ(read.Description, u"Office chairs");
  EXPECT_EQ(read.ContactId, 5);
  EXPECT_EQ(read.ResourceId, 6);
  EXPECT_EQ(read.TransType, 8);
  EXPECT_EQ(read.TransCategory, 9);
  EXPECT_EQ(read.BackColor, 0xFF00);
  EXPECT_EQ(read.Flag, 3);
  EXPECT_EQ(read.CreationDate, Clock);
  read.Id = 999999;
  EXPECT_FALSE(Store->LoadGeneral(read));

  // Bank: lines by the reference (a parameter, quotes and all), ordered by
  // date, deposit or withdrawal from the sign, with the names of their
  // type and category.
  Exec("INSERT INTO FinanceTransTypes (Name, Position) VALUES ('Rent', 1)");
  Exec("INSERT INTO FinanceTransCategories (Name, Position) VALUES ('Home', 1)");
  const Integer typeId = LastId("FinanceTransTypes");
  const Integer categoryId = LastId("FinanceTransCategories");
  TBankTransaction bank = Bank();
  bank.TransactionRef = u"O'Brien's \"bank\"";
  // Alpha now has 3 May and Gamma 1 May, so the order by date is the reverse of the order in which
  // the rows were written. Reading by id or line number would give Alpha first and fail below.
  std::swap(bank.Lines[0].Date, bank.Lines[2].Date);
  for (TBankLine& line : bank.Lines) {
    line.TypeId = typeId;
    line.CategoryId = categoryId;
  }
  ASSERT_EQ(Store->SaveBank(bank), TFinanceSaveResult::Saved);
  TBankTransaction readBank;
  readBank.Id = bank.Lines[1].RowId;
  ASSERT_TRUE(Store->LoadBank(readBank));
  EXPECT_EQ(readBank.TransactionRef, bank.TransactionRef);
  EXPECT_EQ(readBank.FolderId, 11);
  EXPECT_EQ(readBank.ContactId, 21);
  // The date is that of the row used for opening, here Beta's 2 May, and not that of the earliest
  // line.
  EXPECT_EQ(readBank.TransDate, EncodeDate(2026, 5, 2));
  ASSERT_EQ(readBank.Lines.size(), 3u);
  EXPECT_EQ(readBank.Lines[0].Payee, u"Gamma");
  EXPECT_EQ(readBank.Lines[0].Withdrawal, C("7.5"));
  EXPECT_EQ(readBank.Lines[0].Deposit, Currency());
  EXPECT_EQ(readBank.Lines[1].Payee, u"Beta");
  // Beta was saved with a deposit of 20 and a withdrawal of 5. Only the signed gross of -5 is
  // stored, so the deposit cannot come back.
  EXPECT_EQ(readBank.Lines[1].Withdrawal, C("5"));
  EXPECT_EQ(readBank.Lines[2].Payee, u"Alpha");
  EXPECT_EQ(readBank.Lines[2].Deposit, C("10"));
  EXPECT_EQ(readBank.Lines[2].Description, u"for Alpha");
  EXPECT_EQ(readBank.Lines[2].Date, EncodeDate(2026, 5, 3));
  EXPECT_EQ(readBank.Lines[2].TypeName, u"Rent");
  EXPECT_EQ(readBank.Lines[2].CategoryName, u"Home");

  // Order: the head excluded, the quantity cut to a whole number, the rate
  // by rule 4 and the unit cost by rule 5 (the resource's Customvalue1 for a
  // quantity of 0).
  Exec("INSERT INTO Resources (Caption, SerialNum, Customvalue1) VALUES ('Widget', 'W-1', 12.5)");
  const Integer resource = LastId("Resources");
  TOrderTransaction order = Order(FinanceTypeSalesHead);
  // The quantity of 0 makes the computed amounts 0, so they are set by hand below. The tax of 3.5
  // on a net of 20 gives the rate of 17.5 expected when reading.
  order.Lines.push_back(OrderLine(u"Service", 0, "0", "0"));
  order.Lines[2].Net = C("20");
  order.Lines[2].Tax = C("3.5");
  order.Lines[2].Gross = C("23.5");
  order.Lines[2].ResourceId = resource;
  ASSERT_EQ(Store->SaveOrder(order), TFinanceSaveResult::Saved);
  // The unit cost is worked out from the cut quantity: 30 / 3 = 10, where 30 / 3.7 would give
  // about 8.11.
  Exec("UPDATE FinanceTrans SET Quantity = 3.7 WHERE id = " + std::to_string(order.Lines[0].RowId));
  TOrderTransaction readOrder;
  readOrder.Kind = FinanceTypeSalesHead;
  readOrder.Id = order.Id;
  ASSERT_TRUE(Store->LoadOrder(readOrder));
  EXPECT_EQ(readOrder.DespatchMethod, u"Courier");
  EXPECT_EQ(readOrder.PaymentMethod, u"Cash");
  EXPECT_EQ(readOrder.PaymentStatus, u"Partially Paid");
  EXPECT_EQ(readOrder.PaymentReference, u"PAY-9");
  EXPECT_EQ(readOrder.DispatchDate, EncodeDate(2026, 5, 12));
  EXPECT_EQ(readOrder.AmountPaid, C("10"));
  // The first two lines give 40.49, and the service line adds 23.50.
  EXPECT_EQ(readOrder.OrderTotal, C("63.99"));
  ASSERT_EQ(readOrder.Lines.size(), 3u);
  EXPECT_EQ(readOrder.Lines[0].Quantity, 3);
  EXPECT_EQ(readOrder.Lines[0].Rate, C("17.5"));
  EXPECT_EQ(readOrder.Lines[0].UnitCost, C("10"));
  // The line was entered at 5 %, but the rate is derived from the stored amounts. As the tax was
  // rounded up to 0.25, the rate that comes back is 5.01, so a rate does not always survive saving
  // and loading.
  EXPECT_EQ(readOrder.Lines[1].Rate, C("5.01"));  // 0.25 / 4.99, rounded to two places
  EXPECT_EQ(readOrder.Lines[1].UnitCost, C("4.99"));
  EXPECT_EQ(readOrder.Lines[2].Quantity, 0);
  // A net of 20 cannot be divided by a quantity of 0, so the unit cost is taken from the
  // resource's Customvalue1.
  EXPECT_EQ(readOrder.Lines[2].UnitCost, C("12.5"));
  EXPECT_EQ(readOrder.Lines[2].Rate, C("17.5"));
  EXPECT_EQ(readOrder.Lines[2].ResourceName, u"Widget");
  EXPECT_EQ(readOrder.Lines[2].ResourceIdText, u"W-1");
  // The first line has ResourceId 0, and a line without a resource must still be read, with an
  // empty name.
  EXPECT_EQ(readOrder.Lines[0].ResourceName, u"");
}

TEST_F(FinanceTransSaveRefusals, ReferencesStayOneTransactionEach) {
  // A taken default reference gets the first free suffix.
  const WideString base = u"260601120000";
  EXPECT_EQ(Store->NewTransactionRef(), base);
  TBankTransaction first = Bank();
  // The call above returned the same reference and did not reserve it. A reference is taken only
  // once a transaction is stored under it, which is why the second transaction below gets the
  // suffix -2.
  first.TransactionRef = Store->NewTransactionRef();
  ASSERT_EQ(Store->SaveBank(first), TFinanceSaveResult::Saved);
  // Made in the same second: no longer the same reference.
  TBankTransaction second = Bank();
  second.TransactionRef = Store->NewTransactionRef();
  EXPECT_EQ(second.TransactionRef, base + u"-2");
  ASSERT_EQ(Store->SaveBank(second), TFinanceSaveResult::Saved);
  EXPECT_EQ(Store->NewTransactionRef(), base + u"-3");

  // The editors' new transactions start with the next free one, the last
  // finance folder, and the time (a bank transaction: the day).
  Under.Dm.DatabaseState.LastFinanceFolderId = 17;
  TBankTransaction fresh;
  // Set beforehand to show that starting a new transaction also clears what the record held
  // before.
  fresh.ContactId = 4;
  Store->InitNewTransaction(fresh);
  EXPECT_EQ(fresh.Id, -1);
  EXPECT_EQ(fresh.FolderId, 17);
  EXPECT_EQ(fresh.ContactId, 0);
  EXPECT_EQ(fresh.TransactionRef, base + u"-3");
  EXPECT_EQ(fresh.TransDate, EncodeDate(2026, 6, 1));
  TGeneralTransaction freshGeneral;
  // Without a last folder the new record gets folder 0 and not -1. A save with folder 0 asks the
  // chooser.
  Under.Dm.DatabaseState.LastFinanceFolderId = -1;
  Store->InitNewTransaction(freshGeneral);
  EXPECT_EQ(freshGeneral.FolderId, 0);
  EXPECT_EQ(freshGeneral.TransDate, Clock);
  EXPECT_EQ(freshGeneral.Quantity, 1);
  EXPECT_EQ(freshGeneral.Importance, 100);
  EXPECT_FALSE(freshGeneral.Credit);  // "Purchase/Debit (DB)" is checked for a new one

  // Another transaction's reference is refused for a new bank or order
  // transaction and for a changed one, and nothing is written.
  const size_t rows = Ids("SELECT id FROM FinanceTrans").size();
  TBankTransaction taken = Bank();
  taken.TransactionRef = base;
  EXPECT_EQ(Store->SaveBank(taken), TFinanceSaveResult::ReferenceInUse);
  TOrderTransaction takenOrder = Order(FinanceTypeSalesHead);
  // The suffixed reference belongs to a bank transaction and is refused for a sale, so the check
  // reaches across the two kinds.
  takenOrder.TransactionRef = base + u"-2";
  EXPECT_EQ(Store->SaveOrder(takenOrder), TFinanceSaveResult::ReferenceInUse);
  // This record is already stored under the reference with -2. Changing it to one that belongs to
  // the first transaction must be refused just as for a new record.
  second.TransactionRef = base;
  EXPECT_EQ(Store->SaveBank(second), TFinanceSaveResult::ReferenceInUse);
  EXPECT_EQ(Ids("SELECT id FROM FinanceTrans").size(), rows);
  ASSERT_EQ(Messages.size(), 3u);
  for (const auto& [kind, text] : Messages) {
    EXPECT_EQ(kind, TDataModuleMessage::Error);
    EXPECT_EQ(text, u"This Transaction Reference is already used by another transaction.");
  }
  // Its own reference, unchanged or changed back, is no obstacle.
  second.TransactionRef = base + u"-2";
  EXPECT_EQ(Store->SaveBank(second), TFinanceSaveResult::Saved);
  // A general transaction may share a reference; the bank and order readers
  // take only rows of their own kind, so it joins neither.
  TGeneralTransaction general = General(true);
  general.TransactionRef = base;
  ASSERT_EQ(Store->SaveGeneral(general), TFinanceSaveResult::Saved);
  TBankTransaction readFirst;
  readFirst.Id = first.Id;
  ASSERT_TRUE(Store->LoadBank(readFirst));
  // Three lines and not four: the general row now has the same reference, but it has no finance
  // type and is left out.
  EXPECT_EQ(readFirst.Lines.size(), 3u);
  // Older data that shares a reference between a sale and a purchase reads
  // each order with its own lines only.
  TOrderTransaction sale = Order(FinanceTypeSalesHead);
  sale.TransactionRef = u"ORDER";
  ASSERT_EQ(Store->SaveOrder(sale), TFinanceSaveResult::Saved);
  TOrderTransaction purchase = Order(FinanceTypePurchaseHead);
  // The purchase is stored under a reference of its own first, because saving it as ORDER would be
  // refused. The UPDATE below then creates the shared reference, in the head row and the line row
  // alike, as both carry it.
  purchase.TransactionRef = u"ORDER-x";
  // With one line here and two in the sale, the line counts show at once if the two orders were
  // mixed.
  purchase.Lines.pop_back();
  ASSERT_EQ(Store->SaveOrder(purchase), TFinanceSaveResult::Saved);
  Exec("UPDATE FinanceTrans SET TransactionRef = 'ORDER' WHERE TransactionRef = 'ORDER-x'");
  TOrderTransaction readPurchase;
  readPurchase.Kind = FinanceTypePurchaseHead;
  readPurchase.Id = purchase.Id;
  ASSERT_TRUE(Store->LoadOrder(readPurchase));
  EXPECT_EQ(readPurchase.Lines.size(), 1u);
  TOrderTransaction readSale;
  readSale.Id = sale.Id;
  ASSERT_TRUE(Store->LoadOrder(readSale));
  EXPECT_EQ(readSale.Lines.size(), 2u);
  // Saving the purchase rewrites none of the sale's rows.
  const TRowImage saleLine = Row(sale.Lines[0].RowId);
  readPurchase.Lines[0].Description = u"changed";
  Clock += 1;
  // The save is accepted although the sale has the same reference, because the purchase's own
  // reference did not change since it was loaded.
  ASSERT_EQ(Store->SaveOrder(readPurchase), TFinanceSaveResult::Saved);
  EXPECT_EQ(Row(sale.Lines[0].RowId), saleLine);
}
