// Saves, edits, line removals, emptied lines, changed references and rows
// deleted behind the editors' backs, at random, against a model of the
// FinanceTrans rows: after every step the table must hold exactly the rows
// the model holds, and every transaction must read back as the model has
// it. A save that meets a vanished row must leave the table as it was.
// Replay a run with VX_FINANCE_SEED=<seed> and VX_FINANCE_STEPS=<steps>.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FinanceStoreFixture.h"
#include "platform/rtl/Variant.h"
#include "sections/finance/FinanceAmounts.h"
#include "tests/support/EnvNumber.h"

namespace {

// One row as the model holds it; NULL columns are empty optionals.
struct TModelRow {
  Integer Folder = 0;
  // Rows saved as general transactions keep Type and LineNum empty, because ApplyGeneral builds a
  // fresh row and sets neither. Bank and order rows get both.
  std::optional<Integer> Type;
  WideString Ref;
  std::optional<Integer> LineNum;
  Currency Gross;
  std::optional<Currency> Net, Tax;
  std::optional<Integer> Quantity;
  std::optional<WideString> Description;
  WideString ItemRef;
  Integer Contact = 0;
  Integer Flag = 0;
  TDateTime Date = 0;
  // Compares all fields, so a NULL amount differs from a zero one. A column added here must also
  // be read in Stored and printed in Describe, or CheckTable will report rows as different without
  // showing why.
  bool operator==(const TModelRow&) const = default;
};

using TModel = std::map<Integer, TModelRow>;

// The data layer stores an empty text as NULL.
std::optional<WideString> StoredText(const WideString& Text) {
  return Text.empty() ? std::nullopt : std::optional<WideString>(Text);
}

std::string Describe(const TModelRow& R) {
  auto amount = [](const std::optional<Currency>& A) { return A ? CurrToStr(*A) : std::string("NULL"); };
  return "folder " + std::to_string(R.Folder) + ", type " + (R.Type ? std::to_string(*R.Type) : "NULL") + ", ref " +
         UTF8Encode(R.Ref) + ", line " + (R.LineNum ? std::to_string(*R.LineNum) : "NULL") + ", gross " +
         CurrToStr(R.Gross) + ", net " + amount(R.Net) + ", tax " + amount(R.Tax) + ", qty " +
         (R.Quantity ? std::to_string(*R.Quantity) : "NULL") + ", desc " +
         (R.Description ? UTF8Encode(*R.Description) : "NULL") + ", item " + UTF8Encode(R.ItemRef) + ", contact " +
         std::to_string(R.Contact) + ", flag " + std::to_string(R.Flag) + ", date " + FloatToStr(R.Date);
}

// A stored line whose every cell was cleared in the grid.
template <typename TLine>
TLine Emptied(const TLine& Line) {
  TLine emptied;
  // Keeping the RowId makes this an edit of a stored row rather than a blank new line. WalkLines
  // then finds the line empty and erases the row.
  emptied.RowId = Line.RowId;
  return emptied;
}

// The rows a bank or order transaction holds now, which its own reference
// may carry.
template <typename TTransaction>
std::set<Integer> OwnRows(const TTransaction& T) {
  std::set<Integer> own;
  if (T.Id >= 0) own.insert(T.Id);
  for (const auto& line : T.Lines)
    if (line.RowId >= 0) own.insert(line.RowId);
  return own;
}

// The record as a save leaves it: the removed lines dropped.
template <typename TTransaction>
TTransaction WithoutRemovedLines(TTransaction T) {
  // The remaining lines keep their order, which WalkLines needs because it pairs them with the
  // original lines by position.
  T.Lines.erase(std::remove_if(T.Lines.begin(), T.Lines.end(), [](const auto& L) { return L.Removed; }), T.Lines.end());
  return T;
}

// The model's walk over the grid lines of a save: removed and emptied lines
// lose their rows; every other line is written into its stored row (false
// when that row is gone) or into a new row with the id the save gave it
// (After holds the lines as the save left them).
template <typename TLine, typename TWrite>
bool WalkLines(const std::vector<TLine>& Before, const std::vector<TLine>& After, TModel& Model, TWrite&& Write) {
  // Counts only the lines that were not removed, since After has no entry for the removed ones.
  // With Before = [A removed, B, C], B is paired with After[0] and C with After[1]. Emptied lines
  // do take a place in After.
  size_t kept = 0;
  for (const TLine& line : Before) {
    const Integer afterId = line.Removed ? -1 : After[kept++].RowId;
    if (line.Removed || IsEmptyLine(line)) {
      // Erasing an id the model no longer has does nothing, so a row that vanished under a removed
      // or emptied line does not fail the walk. Only a line that still has to be written needs its
      // row.
      if (line.RowId >= 0) Model.erase(line.RowId);
      continue;
    }
    const bool inserted = line.RowId < 0;
    const Integer id = inserted ? afterId : line.RowId;
    // Model may already be partly changed at this point. Callers therefore pass a copy and discard
    // it on false.
    if (!inserted && Model.count(id) == 0) return false;
    if (inserted && Model.count(id) != 0) ADD_FAILURE() << "a new line took the id " << id << " of a row in use";
    // An edit starts from the stored row, so columns that Write leaves alone keep their values.
    // For a bank line these are Net, Tax and Quantity.
    TModelRow row = inserted ? TModelRow() : Model[id];
    Write(line, inserted, id, row);
    Model[id] = row;
  }
  return true;
}

enum TKind { kGeneral, kBank, kSale, kPurchase };

// A transaction the editors can open, by the row they open it on.
struct TOpenable {
  TKind Kind;
  // For a general transaction this is its single row, for an order its head row, and for a bank
  // transaction one of its lines, which can change from save to save.
  Integer Handle;
  WideString Ref;
};

class FinanceTransRandomized : public FinanceStoreFixture {
protected:
  // The one source of chance in the walk. Adding, dropping or reordering a draw changes what a
  // given seed replays.
  std::mt19937 Random;

  // Gives 0 to N - 1. N must be positive, so picks from Open or from a list of lines need a check
  // that it is not empty.
  int Pick(int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); }
  bool Chance(int Percent) { return Pick(100) < Percent; }
  Currency Amount() {
    // The cast comes before the subtraction because the generator is unsigned. The result runs
    // from -100000000 to 100000000 in scaled units.
    Int64 scaled = static_cast<Int64>(Random() % 200000001) - 100000000;
    // Clears the last two scaled digits towards zero, so -12345 becomes -12300. The other draws
    // keep the finer digits, to exercise exact storage of the amounts.
    if (Chance(60)) scaled -= scaled % 100;
    // Zero gets extra weight because it decides cases: a zero withdrawal lets the deposit through,
    // and a zero credit reads back as not a credit.
    if (Chance(10)) scaled = 0;
    return Currency::FromScaled(scaled);
  }
  WideString Text() {
    // The empty word exercises the NULL path, and the others cover accented letters, a quote and
    // the euro sign. Pick(6) must match the number of words.
    static const char16_t* const words[] = {u"", u"rent", u"caf\u00e9", u"O'Brien", u"fees \u20ac", u"x"};
    return words[Pick(6)];
  }
  // Only four days are possible, so bank lines often share a date and their order then rests on
  // the line number.
  TDateTime Day() { return EncodeDate(2026, 1, 1) + Pick(4); }

  // The rows of the table, as the model holds them.
  TModel Stored() {
    // Reads the whole table without a filter. Rows that other tests or the fixture put there would
    // therefore count as differences, since the model starts empty.
    TPlixDBQuery query(&Main());
    query.SetDatabaseName(Main().DatabaseName());
    query.GetSQL().SetText(
        u"SELECT id, FolderId, FinanceType, TransactionRef, TransLineNum, GrossAmount, NetAmount, TaxAmount, "
        u"Quantity, Description, ItemReference, ContactId, flag01, TransDate FROM FinanceTrans");
    query.Open();
    TModel rows;
    for (query.First(); !query.GetEof(); query.Next()) {
      TFields& f = *query.GetFields();
      auto isNull = [&](const char* Name) { return f.FindField(Name)->IsNull(); };
      // Amounts arrive as floating point and go back to Currency, so the comparison with the model
      // is exact rather than within a tolerance.
      auto amount = [&](const char* Name) { return FloatToCurr(query.GetFloat(Name)); };
      TModelRow row;
      row.Folder = query.GetInteger("FolderId");
      // NULL is tested before the value is read, so that a NULL type stays distinct from type 0.
      // The other optional columns follow the same rule.
      if (!isNull("FinanceType")) row.Type = query.GetInteger("FinanceType");
      row.Ref = query.GetWideString("TransactionRef");
      if (!isNull("TransLineNum")) row.LineNum = query.GetInteger("TransLineNum");
      row.Gross = amount("GrossAmount");
      if (!isNull("NetAmount")) row.Net = amount("NetAmount");
      if (!isNull("TaxAmount")) row.Tax = amount("TaxAmount");
      if (!isNull("Quantity")) row.Quantity = static_cast<Integer>(query.GetFloat("Quantity"));
      // An empty text that is not NULL is folded into NULL here, so the comparison does not tell
      // the two apart.
      if (!isNull("Description")) row.Description = StoredText(query.GetWideString("Description"));
      row.ItemRef = query.GetWideString("ItemReference");
      row.Contact = query.GetInteger("ContactId");
      row.Flag = query.GetInteger("flag01");
      row.Date = query.GetDateTime("TransDate");
      rows[query.GetInteger("id")] = row;
    }
    return rows;
  }

  // Whether the save must refuse the reference: new or changed, and carried
  // by rows of another transaction.
  template <typename TTransaction>
  bool Refused(const TTransaction& T) const {
    // A stored transaction may keep its reference even if others carry it too. That does happen,
    // because NewGeneral sometimes borrows a reference and is still saved.
    if (T.Id >= 0 && T.TransactionRef == T.LoadedRef) return false;
    // Rows of the transaction itself do not count as a clash. The answer depends on the state
    // before the save, so callers must ask before they call the store.
    const std::set<Integer> own = OwnRows(T);
    for (const auto& [id, row] : Model)
      if (row.Ref == T.TransactionRef && own.count(id) == 0) return true;
    return false;
  }

  // ---- general transactions ----

  void RandomiseGeneral(TGeneralTransaction& T) {
    T.FolderId = 1 + Pick(3);
    T.TransDate = Chance(20) ? 0 : Day();
    T.Quantity = Pick(5);
    T.Credit = Chance(50);
    // These amounts may be negative on purpose. The sign that is stored comes from Credit alone,
    // as ApplyGeneral works it out.
    T.Gross = Amount();
    T.Tax = Amount();
    T.Net = Amount();
    T.Description = Text();
    T.ItemReference = Text();
    T.ContactId = Pick(4);
    T.Flag = Pick(3);
  }

  void ApplyGeneral(const TGeneralTransaction& T, Integer Id) {
    // A gross of -12.50 is stored as 12.50 for a credit and as -12.50 otherwise, whatever sign was
    // typed. Net and tax follow the same rule.
    auto sign = [&](Currency A) { return T.Credit ? Abs(A) : -Abs(A); };
    TModelRow row;
    row.Folder = T.FolderId;
    row.Ref = T.TransactionRef;
    row.Gross = sign(T.Gross);
    row.Net = sign(T.Net);
    row.Tax = sign(T.Tax);
    row.Quantity = T.Quantity;
    row.Description = StoredText(T.Description);
    row.ItemRef = T.ItemReference;
    row.Contact = T.ContactId;
    row.Flag = T.Flag;
    row.Date = T.TransDate;
    Model[Id] = row;
  }

  void NewGeneral() {
    TGeneralTransaction t;
    RandomiseGeneral(t);
    // A borrowed reference must still be saved here, unlike for bank and order transactions. It
    // also sets up shared references for their later edits.
    t.TransactionRef = Chance(30) && !Open.empty() ? Open[Pick(static_cast<int>(Open.size()))].Ref
                                                   : Store->NewTransactionRef();
    ASSERT_EQ(Store->SaveGeneral(t), TFinanceSaveResult::Saved);
    // Must come before ApplyGeneral, which puts this very id into the model.
    ASSERT_EQ(Model.count(t.Id), 0u) << "a new row took the id of a row in use";
    ApplyGeneral(t, t.Id);
    Open.push_back({kGeneral, t.Id, t.TransactionRef});
  }

  void EditGeneral(TOpenable& O) {
    TGeneralTransaction t;
    t.Id = O.Handle;
    ASSERT_TRUE(Store->LoadGeneral(t));
    // Refers into the model, so it must not be used after Vanish has erased the row.
    const TModelRow& row = Model.at(O.Handle);
    EXPECT_EQ(t.TransactionRef, row.Ref);
    EXPECT_EQ(t.Gross, row.Gross);
    EXPECT_EQ(t.Net, *row.Net);
    EXPECT_EQ(t.Description, row.Description.value_or(WideString()));
    // A stored gross of zero has lost its side, so a zero credit is expected to load with Credit
    // false.
    EXPECT_EQ(t.Credit, row.Gross > Currency());
    RandomiseGeneral(t);
    const bool vanish = Chance(10);
    // The row goes after the load and before the save, so the editor holds data for a row that no
    // longer exists. The save must report this and not insert the row again, which CheckTable
    // confirms afterwards.
    if (vanish) Vanish(O.Handle);
    const TFinanceSaveResult result = Store->SaveGeneral(t);
    if (vanish) {
      ASSERT_EQ(result, TFinanceSaveResult::RowGone);
      return;
    }
    ASSERT_EQ(result, TFinanceSaveResult::Saved);
    ApplyGeneral(t, t.Id);
  }

  // ---- bank transactions ----

  TBankLine RandomBankLine() {
    TBankLine line;
    if (Chance(15)) return line;  // an empty line
    line.Date = Day();
    line.Payee = Text();
    line.Description = Text();
    // Deposit and withdrawal are drawn separately, so a line can carry both, one or neither.
    if (Chance(50)) line.Deposit = Abs(Amount());
    if (Chance(50)) line.Withdrawal = Abs(Amount());
    line.TypeId = Pick(3);
    return line;
  }

  // The model's view of a bank save; false when a row to edit is gone (the
  // model then stays as it is).
  bool ApplyBank(const TBankTransaction& Before, const TBankTransaction& After, Integer& ExpectedId) {
    // The walk works on a copy that replaces Model only once it has succeeded, so a vanished row
    // in the middle leaves no trace of the earlier lines.
    TModel model = Model;
    Integer n = 0;
    bool lastWriteInserted = Before.Id < 0, any = false;
    Integer lastInserted = -1;
    const bool walked = WalkLines(Before.Lines, After.Lines, model,
                                  [&](const TBankLine& line, bool inserted, Integer id, TModelRow& row) {
                                    lastWriteInserted = inserted;
                                    if (inserted) {
                                      any = true;
                                      lastInserted = id;
                                    }
                                    row.Folder = Before.FolderId;
                                    row.Ref = Before.TransactionRef;
                                    row.Type = FinanceTypeBankLine;
                                    // Numbers only the lines that are written. With [A, emptied,
                                    // B], A gets 1 and B gets 2, so no gap is left.
                                    row.LineNum = ++n;
                                    row.Date = line.Date;
                                    // A withdrawal wins over a deposit: 50 in and 20 out on one
                                    // line gives a gross of -20, and the deposit is lost.
                                    row.Gross = line.Withdrawal != Currency() ? -line.Withdrawal : line.Deposit;
                                    row.Description = StoredText(line.Description);
                                    row.ItemRef = line.Payee;
                                    row.Contact = Before.ContactId;
                                    row.Flag = Before.Flag;
                                  });
    if (!walked) return false;
    // The id follows the last line written. Opened on row 7 with lines [7, new 12], it becomes 12;
    // with [new 12, 7] it stays 7. If nothing was inserted it stays as it was, which is -1 for a
    // new transaction with only empty lines.
    ExpectedId = lastWriteInserted && any ? lastInserted : Before.Id;
    Model = model;
    return true;
  }

  void CheckBankRead(const TBankTransaction& T) {
    std::vector<std::tuple<TDateTime, Integer, Integer>> order;
    for (const auto& [id, row] : Model)
      if (row.Ref == T.TransactionRef && row.Type == FinanceTypeBankLine) order.emplace_back(row.Date, *row.LineNum, id);
    // The tuple sorts by date, then line number, then id, which is the order the loaded lines must
    // have.
    std::sort(order.begin(), order.end());
    ASSERT_EQ(T.Lines.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const Integer id = std::get<2>(order[i]);
      const TModelRow& row = Model.at(id);
      EXPECT_EQ(T.Lines[i].RowId, id);
      EXPECT_EQ(T.Lines[i].Payee, row.ItemRef);
      EXPECT_EQ(T.Lines[i].Date, row.Date);
      // The one signed amount is split back into two columns. A gross of -20 must read as deposit
      // 0 and withdrawal 20.
      EXPECT_EQ(T.Lines[i].Deposit, row.Gross > Currency() ? row.Gross : Currency());
      EXPECT_EQ(T.Lines[i].Withdrawal, row.Gross > Currency() ? Currency() : Abs(row.Gross));
    }
  }

  void SaveBankAndApply(TBankTransaction& T, std::optional<Integer> Vanished, TOpenable* O) {
    const bool refused = Refused(T);
    // Taken because the save changes T: new lines receive ids and removed lines are dropped. The
    // model needs the lines as they were typed.
    const TBankTransaction before = T;
    const TFinanceSaveResult result = Store->SaveBank(T);
    // The refusal is expected even when a row has also vanished, so the reference check comes
    // before any row is written.
    if (refused) {
      ASSERT_EQ(result, TFinanceSaveResult::ReferenceInUse);
      return;
    }
    Integer expectedId = -1;
    if (result == TFinanceSaveResult::RowGone) {
      ASSERT_TRUE(Vanished.has_value()) << "a save met a row that is there";
      // The model must agree that the walk meets the vanished row.
      Integer ignored = -1;
      const TModel kept = Model;
      // The copy without removed lines stands in for the result of a save that did not happen. Its
      // new line still has id -1, but an edit adds at most one and puts it last, so the walk stops
      // at the vanished row first.
      ASSERT_FALSE(ApplyBank(before, WithoutRemovedLines(before), ignored));
      Model = kept;
      return;
    }
    // A vanished row may still end in Saved, when its line was removed or emptied and nothing had
    // to be written to it.
    ASSERT_EQ(result, TFinanceSaveResult::Saved);
    ASSERT_TRUE(ApplyBank(before, T, expectedId)) << "the store wrote over a vanished row";
    EXPECT_EQ(T.Id, expectedId);
    // The editors open it again on a row it still has.
    Integer handle = Model.count(T.Id) ? T.Id : -1;
    for (const auto& [id, row] : Model)
      if (handle < 0 && row.Ref == T.TransactionRef && row.Type == FinanceTypeBankLine) handle = id;
    // An edit updates its entry in place. A new transaction is added only if it has a row, since
    // one made of empty lines alone cannot be opened.
    if (O != nullptr) {
      O->Handle = handle;
      O->Ref = T.TransactionRef;
    } else if (handle >= 0) {
      Open.push_back({kBank, handle, T.TransactionRef});
    }
  }

  void NewBank() {
    TBankTransaction t;
    t.FolderId = 1 + Pick(3);
    t.ContactId = Pick(4);
    t.Flag = Pick(3);
    // The borrowed reference belongs to a row in the model, so this save must be refused.
    t.TransactionRef = Chance(15) && !Open.empty() ? Open[Pick(static_cast<int>(Open.size()))].Ref
                                                   : Store->NewTransactionRef();
    const int lines = 1 + Pick(4);
    for (int i = 0; i < lines; ++i) t.Lines.push_back(RandomBankLine());
    SaveBankAndApply(t, std::nullopt, nullptr);
  }

  void EditBank(TOpenable& O) {
    TBankTransaction t;
    t.Id = O.Handle;
    ASSERT_TRUE(Store->LoadBank(t));
    CheckBankRead(t);
    for (TBankLine& line : t.Lines) {
      // Of ten outcomes, one removes the line, one empties it, three change the description, two
      // change withdrawal and date, and three leave it alone.
      const int what = Pick(10);
      if (what == 0) line.Removed = true;
      else if (what == 1) line = Emptied(line);
      else if (what < 5) line.Description = Text();
      else if (what < 7) { line.Withdrawal = Abs(Amount()); line.Date = Day(); }
    }
    if (Chance(40)) t.Lines.push_back(RandomBankLine());
    // The borrowed reference may be the transaction's own, in which case nothing has changed and
    // Refused does not count it as a clash.
    if (Chance(15)) t.TransactionRef = Chance(50) ? Store->NewTransactionRef() : Open[Pick(static_cast<int>(Open.size()))].Ref;
    std::optional<Integer> vanished;
    if (Chance(15) && !t.Lines.empty() && t.Lines[0].RowId >= 0) {
      vanished = t.Lines[static_cast<size_t>(Pick(static_cast<int>(t.Lines.size())))].RowId;
      // The pick can land on the line just added, which has no row to delete. Nothing vanishes
      // then, and RowGone would be an error.
      if (*vanished >= 0) Vanish(*vanished); else vanished.reset();
    }
    SaveBankAndApply(t, vanished, &O);
  }

  // ---- sales and purchases ----

  TOrderLine RandomOrderLine() {
    TOrderLine line;
    if (Chance(15)) return line;  // an empty line
    line.Description = Text();
    line.Quantity = Pick(6);
    line.UnitCost = Abs(Amount());
    static const char* const rates[] = {"0", "5", "17.5", "19", "12.345"};
    line.Rate = StrToCurr(rates[Pick(5)]);
    // Net, tax and gross must be worked out in this order, since each uses the one before it.
    line.Net = NetFromQuantity(line.Quantity, line.UnitCost);
    line.Tax = TaxFromRate(line.Net, line.Rate);
    line.Gross = GrossFromNet(line.Net, line.Tax);
    line.ResourceId = Chance(20) ? 1 + Pick(3) : 0;
    return line;
  }

  bool ApplyOrder(const TOrderTransaction& Before, const TOrderTransaction& After) {
    TModel model = Model;
    Integer headId = Before.Id;
    TModelRow head;
    if (headId >= 0) {
      if (model.count(headId) == 0) return false;
      // The head starts from its stored row because its description is not written below and must
      // survive the edit.
      head = model[headId];
    } else {
      headId = After.Id;
      if (model.count(headId) != 0) ADD_FAILURE() << "a new head took the id of a row in use";
    }
    Currency net, tax, gross;
    // The head totals leave out removed and emptied lines. Lines of net 10 and 20 plus a removed
    // one of 5 give a head net of 30.
    for (const TOrderLine& line : Before.Lines)
      if (!line.Removed && !IsEmptyLine(line)) {
        net += line.Net;
        tax += line.Tax;
        gross += line.Gross;
      }
    auto shared = [&](TModelRow& Row) {
      Row.Folder = Before.FolderId;
      Row.Ref = Before.TransactionRef;
      Row.Date = Before.TransDate;
      Row.ItemRef = Before.PaymentReference;
      Row.Contact = Before.ContactId;
      Row.Flag = Before.Flag;
    };
    shared(head);
    head.Type = Before.HeadCode();
    // The head has line number 0 and the lines count from 1. Its quantity is a stored 0, not NULL,
    // and CheckTable would notice the difference.
    head.LineNum = 0;
    head.Quantity = 0;
    head.Net = net;
    head.Tax = tax;
    head.Gross = gross;
    // The head goes in before the lines, so a new line that was given the head's id is caught in
    // WalkLines.
    model[headId] = head;
    Integer n = 0;
    const bool walked =
        WalkLines(Before.Lines, After.Lines, model, [&](const TOrderLine& line, bool, Integer, TModelRow& row) {
          shared(row);
          row.Type = Before.LineCode();
          row.LineNum = ++n;
          row.Quantity = line.Quantity;
          row.Net = line.Net;
          row.Tax = line.Tax;
          row.Gross = line.Gross;
          row.Description = StoredText(line.Description);
        });
    if (!walked) return false;
    Model = model;
    return true;
  }

  void CheckOrderRead(const TOrderTransaction& T) {
    std::vector<std::pair<Integer, Integer>> order;
    // T.Id is the head row, which must not be listed among the lines.
    for (const auto& [id, row] : Model)
      if (row.Ref == T.TransactionRef && row.Type == T.LineCode() && id != T.Id) order.emplace_back(*row.LineNum, id);
    std::sort(order.begin(), order.end());
    ASSERT_EQ(T.Lines.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const TModelRow& row = Model.at(order[i].second);
      EXPECT_EQ(T.Lines[i].RowId, order[i].second);
      EXPECT_EQ(T.Lines[i].Description, row.Description.value_or(WideString()));
      EXPECT_EQ(T.Lines[i].Quantity, *row.Quantity);
      EXPECT_EQ(T.Lines[i].Net, *row.Net);
      EXPECT_EQ(T.Lines[i].Gross, row.Gross);
      // The rate has no column in the model. It is expected as derived from the stored tax and
      // net, which need not give back the typed rate exactly.
      EXPECT_EQ(T.Lines[i].Rate, RateFromAmounts(*row.Tax, *row.Net));
    }
  }

  void SaveOrderAndApply(TOrderTransaction& T, bool Vanished, TOpenable* O) {
    const bool refused = Refused(T);
    const TOrderTransaction before = T;
    const TFinanceSaveResult result = Store->SaveOrder(T);
    if (refused) {
      ASSERT_EQ(result, TFinanceSaveResult::ReferenceInUse);
      return;
    }
    if (result == TFinanceSaveResult::RowGone) {
      ASSERT_TRUE(Vanished) << "a save met a row that is there";
      const TModel kept = Model;
      ASSERT_FALSE(ApplyOrder(before, WithoutRemovedLines(before)));
      Model = kept;
      return;
    }
    ASSERT_EQ(result, TFinanceSaveResult::Saved);
    ASSERT_TRUE(ApplyOrder(before, T)) << "the store wrote over a vanished row";
    const TKind kind = T.Kind == FinanceTypeSalesHead ? kSale : kPurchase;
    if (O != nullptr) {
      // The head row outlives changes to the lines, so the handle needs no search as it does for
      // bank transactions.
      O->Handle = T.Id;
      O->Ref = T.TransactionRef;
    } else {
      Open.push_back({kind, T.Id, T.TransactionRef});
    }
  }

  void NewOrder(bool Sale) {
    TOrderTransaction t;
    t.Kind = Sale ? FinanceTypeSalesHead : FinanceTypePurchaseHead;
    t.FolderId = 1 + Pick(3);
    t.ContactId = Pick(4);
    t.Flag = Pick(3);
    t.TransDate = Day();
    t.PaymentReference = Text();
    // ApplyOrder does not use this amount, so it must leave no mark on the compared columns.
    t.AmountPaid = Abs(Amount());
    t.TransactionRef = Chance(15) && !Open.empty() ? Open[Pick(static_cast<int>(Open.size()))].Ref
                                                   : Store->NewTransactionRef();
    // May be zero: an order without lines still has its head row and can be opened.
    const int lines = Pick(4);
    for (int i = 0; i < lines; ++i) t.Lines.push_back(RandomOrderLine());
    SaveOrderAndApply(t, false, nullptr);
  }

  void EditOrder(TOpenable& O) {
    TOrderTransaction t;
    t.Kind = O.Kind == kSale ? FinanceTypeSalesHead : FinanceTypePurchaseHead;
    t.Id = O.Handle;
    ASSERT_TRUE(Store->LoadOrder(t));
    CheckOrderRead(t);
    for (TOrderLine& line : t.Lines) {
      const int what = Pick(10);
      // The last branch replaces the whole content but puts the old RowId back, so it remains an
      // edit of the same row. The fresh line can itself be empty, which then deletes the row.
      if (what == 0) line.Removed = true;
      else if (what == 1) line = Emptied(line);
      else if (what < 5) line = [&] { TOrderLine fresh = RandomOrderLine(); fresh.RowId = line.RowId; return fresh; }();
    }
    if (Chance(40)) t.Lines.push_back(RandomOrderLine());
    if (Chance(30)) t.TransDate = Day();
    if (Chance(15)) t.TransactionRef = Chance(50) ? Store->NewTransactionRef() : Open[Pick(static_cast<int>(Open.size()))].Ref;
    bool vanished = false;
    if (Chance(15)) {
      // The head is among the candidates, so both a missing head and a missing line are tried.
      std::vector<Integer> rows = {t.Id};
      for (const TOrderLine& line : t.Lines)
        if (line.RowId >= 0) rows.push_back(line.RowId);
      Vanish(rows[static_cast<size_t>(Pick(static_cast<int>(rows.size())))]);
      vanished = true;
    }
    SaveOrderAndApply(t, vanished, &O);
  }

  // A row deleted by another road (the finance window's delete command).
  void Vanish(Integer Id) {
    Exec("DELETE FROM FinanceTrans WHERE id = " + std::to_string(Id));
    // Table and model lose the row together. Otherwise CheckTable would blame the following save
    // for the difference.
    Model.erase(Id);
  }

  void CheckTable(unsigned Step) {
    const TModel stored = Stored();
    // The detailed comparison runs only on a mismatch. Its failures are not fatal, so one step
    // reports all its missing, changed and extra rows together.
    if (stored == Model) return;
    for (const auto& [id, row] : Model) {
      const auto found = stored.find(id);
      if (found == stored.end())
        ADD_FAILURE() << "step " << Step << ": row " << id << " is missing: " << Describe(row);
      else if (!(found->second == row))
        ADD_FAILURE() << "step " << Step << ": row " << id << "\n  stored " << Describe(found->second)
                      << "\n  model  " << Describe(row);
    }
    for (const auto& [id, row] : stored)
      if (Model.count(id) == 0) ADD_FAILURE() << "step " << Step << ": row " << id << " should not be there: " << Describe(row);
  }

  TModel Model;
  // Edits hold a reference to an element here, so nothing may be added to the vector while one
  // runs. The save helpers add an entry only when no existing one is passed in.
  std::vector<TOpenable> Open;
};

}  // namespace

TEST_F(FinanceTransRandomized, SavesAndEditsOfEveryKindMatchTheModelOfTheRows) {
  const unsigned seed = EnvNumber("VX_FINANCE_SEED", 135);
  const unsigned steps = EnvNumber("VX_FINANCE_STEPS", 150);
  Random.seed(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  // Indexing every save would only slow the walk; the index steps have
  // their own tests.
  Under.Dm.Settings.IndexBuildMode = 0;
  for (unsigned step = 1; step <= steps; ++step) {
    // Moves the clock of the fixture on by one second, as a fraction of a day.
    Clock += 1.0 / 86400;
    // Drop the transactions that can no longer be opened.
    Open.erase(std::remove_if(Open.begin(), Open.end(), [this](const TOpenable& O) { return Model.count(O.Handle) == 0; }),
               Open.end());
    // With nothing open, only the four kinds of new transaction can be drawn. Otherwise six draws
    // in ten go to an edit.
    const int what = Pick(Open.empty() ? 4 : 10);
    switch (what) {
      case 0: NewGeneral(); break;
      case 1: NewBank(); break;
      case 2: NewOrder(true); break;
      case 3: NewOrder(false); break;
      default: {
        TOpenable& o = Open[static_cast<size_t>(Pick(static_cast<int>(Open.size())))];
        if (o.Kind == kGeneral) EditGeneral(o);
        else if (o.Kind == kBank) EditBank(o);
        else EditOrder(o);
      }
    }
    // A failed ASSERT leaves only the helper it stands in, so the loop has to look for it here
    // before it goes on.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "step " << step;
      return;
    }
    CheckTable(step);
    // Stops at the first difference, since model and table would stay apart and later steps would
    // only repeat it.
    if (HasFailure()) {
      ADD_FAILURE() << "first difference at step " << step;
      return;
    }
  }
}
