/*
 * Loads and saves finance transactions of three kinds in the rows of one table: a general one is a
 * single row, a bank one is a row per line, and an order is a head row followed by its line rows.
 * Rows of a bank transaction or an order are held together by a shared reference text, which is
 * checked against other rows before saving. A save asks for a folder if needed, writes a copy of
 * the transaction inside InTransaction, copies it back to the caller on success and then runs the
 * link and index steps. A load locates the row of the given Id, reads the header from it and
 * gathers the lines by reference and kind.
 */
#include "sections/finance/FinanceTransStore.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "sections/finance/FinanceAmounts.h"

namespace {

// The queries below spell the table name out in their SQL, so a rename has to change them too.
constexpr const char* FinanceTransTable = "FinanceTrans";

// A date of 1 or less counts as not set and becomes 0: 0.5 gives 0, while 45000.25 is kept with
// its time of day.
TDateTime StoredDate(TDateTime Value) { return Value <= 1 ? 0 : Value; }

// Cuts the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The range is tested first
// because casting a double that does not fit an Integer is undefined; such values, infinities and
// NaN give 0.
Integer WholeQuantity(Double Value) {
  if (!std::isfinite(Value) || std::fabs(Value) > 2147483647.0) return 0;
  return static_cast<Integer>(std::trunc(Value));
}

// Row id 0 counts as stored; a negative id marks a row still to be appended.
bool IsStoredRow(Integer RowId) { return RowId >= 0; }

bool ContainsRowId(const std::vector<Integer>& Ids, Integer Id) { return std::find(Ids.begin(), Ids.end(), Id) != Ids.end(); }

// The query over the main database with its name set, as every reader here
// makes it.
class TFinanceQuery {
public:
  TFinanceQuery(TPlixDB& Db, const char16_t* Sql) : FQuery(&Db) {
    FQuery.SetDatabaseName(Db.DatabaseName());
    FQuery.GetSQL().SetText(Sql);
  }
  TPlixDBQuery* operator->() { return &FQuery; }
  TPlixDBQuery& operator*() { return FQuery; }

private:
  TPlixDBQuery FQuery;
};

// Returns the ids of the rows of all kinds that carry the reference, or an empty list. The
// reference is bound as a parameter, so quotes in it cannot change the statement.
std::vector<Integer> RowsOfReference(TPlixDB& Db, const WideString& Reference) {
  TFinanceQuery query(Db, u"SELECT id FROM FinanceTrans WHERE TransactionRef = :Ref");
  query->ParamByName("Ref")->SetAsWideString(Reference);
  query->Open();
  std::vector<Integer> ids;
  for (query->First(); !query->GetEof(); query->Next()) ids.push_back(query->GetInteger("id"));
  query->Close();
  return ids;
}

}  // namespace

// What runs after the rows of a save: whether the link and index steps run,
// for which row, and whether it is new.
struct TFinanceTransStore::TTail {
  // Stays false when the save wrote nothing to index or link; RunTail then returns at once.
  bool Run = false;
  bool NewRow = false;
  Integer RowId = -1;
  // Set from the result of AddLink, so the link lists are refreshed only after a link was really
  // added.
  bool Linked = false;
};

// Sums from zero on each call, leaving out the lines a save would not write, so the totals match
// the stored rows. With lines of 120 and 60 gross and 100 paid, OrderTotal is 180 and
// AmountOutstanding 80; paying more than the total makes the latter negative.
void TOrderTransaction::UpdateTotals() {
  TotalOrderCost = Currency();
  TotalTax = Currency();
  OrderTotal = Currency();
  for (const TOrderLine& line : Lines) {
    if (line.Removed || IsEmptyLine(line)) continue;
    TotalOrderCost += line.Net;
    TotalTax += line.Tax;
    OrderTotal += line.Gross;
  }
  AmountOutstanding = OrderTotal - AmountPaid;
}

// Date, type and category are not looked at: a line with nothing but these counts as empty, and
// SaveBank deletes its row if it had one.
bool IsEmptyLine(const TBankLine& Line) {
  return Line.Payee.empty() && Line.Description.empty() && Line.ResourceName.empty() && Line.ResourceId <= 0 &&
         Line.Deposit == Currency() && Line.Withdrawal == Currency();
}

// Of the amounts only the gross is tested. A line with gross 0 is still kept if it has a
// description, a resource name or a resource id.
bool IsEmptyLine(const TOrderLine& Line) {
  return Line.Gross == Currency() && Line.Description.empty() && Line.ResourceName.empty() && Line.ResourceId <= 0;
}

// Index may be null; change stamps and text indexing then go through the data module's hooks,
// where these are set.
TFinanceTransStore::TFinanceTransStore(Tdm& Dm, TFullTextIndex* Index, TFinanceStoreUser User)
    : FDm(Dm), FIndex(Index), FUser(std::move(User)) {}

// The table has one current row, which Locate, Edit, Append and Post act on. BeginRow and the save
// bodies each fetch it here and rely on getting the same table, so nothing may move the row
// between BeginRow and Post.
TPlixDBTable& TFinanceTransStore::Rows() const { return FDm.Table(FinanceTransTable); }

// A Clock that is set replaces the system time for references, default dates and row stamps alike.
TDateTime TFinanceTransStore::NowTime() const { return Clock ? Clock() : Now(); }

// Needs both an open database connection and an active transaction table, since the code uses
// queries on the first and Locate on the second.
bool TFinanceTransStore::Connected() const { return FDm.VxOrg().GetConnected() && Rows().GetActive(); }

// The base is twelve digits, two each for year, month, day, hour, minute and second ("nn" is
// minutes, as "mm" is the month). If rows already use it, "-2", "-3" and so on are tried until one
// is free. Without a connection the base is returned unchecked. Nothing reserves the result:
// another save can take it before this transaction is written.
WideString TFinanceTransStore::NewTransactionRef() {
  const WideString base = AnsiToWide(FormatDateTime("yymmddhhnnss", NowTime()));
  if (!Connected()) return base;
  WideString reference = base;
  for (Integer suffix = 2; !RowsOfReference(FDm.VxOrg(), reference).empty(); ++suffix)
    reference = base + u"-" + AnsiToWide(IntToStr(suffix));
  return reference;
}

template <typename TTransaction>
bool TFinanceTransStore::ReferenceRefused(const TTransaction& Transaction) {
  // A reference read with the transaction stays its own, even where older
  // data shares it with another one.
  if (Transaction.Id >= 0 && Transaction.TransactionRef == Transaction.LoadedRef) return false;
  // The transaction's own rows do not count as a conflict. Lines marked as removed are included,
  // because their rows are still in the table at this point.
  std::vector<Integer> own;
  if (Transaction.Id >= 0) own.push_back(Transaction.Id);
  for (const auto& line : Transaction.Lines)
    if (IsStoredRow(line.RowId)) own.push_back(line.RowId);
  for (const Integer id : RowsOfReference(FDm.VxOrg(), Transaction.TransactionRef)) {
    if (ContainsRowId(own, id)) continue;
    if (FUser.ShowMessage) FUser.ShowMessage(TDataModuleMessage::Error, ReferenceInUseText);
    return true;
  }
  return false;
}

// Id -1 makes the save append a row, and folder 0 makes EnsureFolder ask for one. Fields not named
// here, such as colour, flag and lines, keep what the object held, so a reused object has to be
// cleared by the caller.
void TFinanceTransStore::InitNewHeader(TFinanceTransHeader& Transaction) {
  Transaction.Id = -1;
  Transaction.FolderId = FDm.DatabaseState.LastFinanceFolderId > 0 ? FDm.DatabaseState.LastFinanceFolderId : 0;
  Transaction.ContactId = 0;
  Transaction.TransactionRef = NewTransactionRef();
  Transaction.LoadedRef.clear();
}

void TFinanceTransStore::InitNewTransaction(TGeneralTransaction& Transaction) {
  InitNewHeader(Transaction);
  Transaction.ResourceId = 0;
  Transaction.TransDate = NowTime();
}

void TFinanceTransStore::InitNewTransaction(TBankTransaction& Transaction) {
  InitNewHeader(Transaction);
  // The floor drops the time of day: 45000.75 becomes 45000. SaveBank dates its rows by the lines'
  // own dates, not by this one.
  Transaction.TransDate = std::floor(NowTime());
}

void TFinanceTransStore::InitNewTransaction(TOrderTransaction& Transaction) {
  InitNewHeader(Transaction);
  Transaction.TransDate = NowTime();
}

// A folder of 1 or above is accepted without asking. Otherwise the callback chooses one, and a
// missing callback or a negative answer ends the save with NoFolder. The choice goes straight into
// the caller's transaction, so it is kept even if the save fails later. The saves call this before
// InTransaction, so the store holds no transaction of its own open while the user decides.
bool TFinanceTransStore::EnsureFolder(TFinanceTransHeader& Transaction, Integer NewFolderType) {
  if (Transaction.FolderId >= 1) return true;
  if (!FUser.ChooseFolder) return false;
  const Integer chosen = FUser.ChooseFolder(FinanceTopFolderType, NewFolderType);
  if (chosen < 0) return false;
  Transaction.FolderId = chosen;
  return true;
}

// Ids of 0 or less mean no type or category and give an empty name without a lookup.
WideString TFinanceTransStore::LookupName(const char* Table, Integer Id) {
  if (Id <= 0) return WideString();
  return FDm.GetLookupName(&FDm.Table(Table), Id, false);
}

// Reports the table as changed to the index or, without one, to the hook; with neither it does
// nothing. The saves pass the same time that they put into LastModificationTime.
void TFinanceTransStore::WriteStamps(TDateTime When) {
  if (FIndex != nullptr)
    FIndex->MarkTableChanged(FinanceTransTable, When);
  else if (FDm.Hooks.MarkTableChanged)
    FDm.Hooks.MarkTableChanged(FinanceTransTable, When);
}

template <typename Write>
TFinanceSaveResult TFinanceTransStore::InTransaction(Write&& Body) {
  TPlixDB& db = FDm.VxOrg();
  TZDRDatabase* engine = db.IsEmbedded() ? db.EngineDatabase() : nullptr;
  // Inside a transaction of the caller's the rows join it, and the caller
  // decides what becomes of them.
  const bool own = engine != nullptr && !engine->InTransaction();
  if (own) engine->StartTransaction();
  TFinanceSaveResult result = TFinanceSaveResult::Saved;
  try {
    result = Body();
  } catch (...) {
    // An exception between BeginRow and Post leaves the table in edit or insert state. That
    // pending row is cancelled first, whoever owns the transaction, so that the next user of the
    // table does not inherit it.
    if (TZDRTable* table = Rows().EngineTable(); table != nullptr && (table->State() == dsEdit || table->State() == dsInsert))
      table->Cancel();
    if (own && engine->InTransaction()) engine->Rollback();
    throw;
  }
  if (own) {
    // A result other than Saved undoes rows already posted, for example an order's head when one
    // of its lines turns out to be gone.
    if (result == TFinanceSaveResult::Saved)
      engine->Commit(true);
    else if (engine->InTransaction())
      engine->Rollback();
  }
  // Shown after the rollback, so that a transaction started here is not held open while the
  // message waits.
  if (result == TFinanceSaveResult::RowGone && FUser.ShowMessage)
    FUser.ShowMessage(TDataModuleMessage::Error, RecordGoneText);
  return result;
}

// Appends a row (RowId not stored) or locates and edits the stored one;
// false when the stored row is gone. CreationDate or ModifiedDate is set.
bool TFinanceTransStore::BeginRow(Integer RowId, TTail* Tail) {
  TPlixDBTable& rows = Rows();
  const TDateTime now = NowTime();
  if (RowId < 0) {
    rows.Append();
    rows.SetDateTime("CreationDate", now);
    if (Tail != nullptr) Tail->NewRow = true;
    return true;
  }
  if (!rows.Locate("id", Variant(RowId), {})) return false;
  rows.Edit();
  rows.SetDateTime("ModifiedDate", now);
  if (Tail != nullptr) Tail->NewRow = false;
  return true;
}

// Called after InTransaction has returned Saved, so a transaction owned by the store is already
// committed. The link lists are refreshed whatever the index mode; the text is indexed only in
// mode 1, with the last argument true for a row that existed before.
void TFinanceTransStore::RunTail(const TTail& Tail) {
  if (!Tail.Run) return;
  if (Tail.Linked) FDm.RefreshLinkLists();
  if (FDm.Settings.IndexBuildMode != 1) return;
  if (FIndex != nullptr)
    FIndex->IndexRecordText(FinanceTransTable, Tail.RowId, !Tail.NewRow);
  else if (FDm.Hooks.IndexRecordText)
    FDm.Hooks.IndexRecordText(FinanceTransTable, Tail.RowId, !Tail.NewRow);
}

// What a save body returns when BeginRow cannot find a stored row; InTransaction then shows
// RecordGoneText.
TFinanceSaveResult TFinanceTransStore::Gone() { return TFinanceSaveResult::RowGone; }

// ---- general transactions ----

TFinanceSaveResult TFinanceTransStore::SaveGeneral(TGeneralTransaction& Transaction) {
  if (!Connected()) return TFinanceSaveResult::NotConnected;
  if (!EnsureFolder(Transaction, FinanceGeneralFolderType)) return TFinanceSaveResult::NoFolder;
  // The body changes this copy, and the caller's object is replaced only after success. A failed
  // save therefore leaves the caller's Id and amounts as they were.
  TGeneralTransaction work = Transaction;
  TTail tail;
  const TFinanceSaveResult result = InTransaction([&] {
    TPlixDBTable& rows = Rows();
    const TDateTime now = NowTime();
    if (!BeginRow(work.Id, &tail)) return Gone();
    // The sign comes from Credit alone: 50 is written as 50 for a credit and as -50 otherwise.
    // Taking Abs first keeps an amount that is already negative from flipping back when it is
    // saved again.
    auto sign = [&work](Currency Amount) { return work.Credit ? Abs(Amount) : -Abs(Amount); };
    rows.SetInteger("FolderId", work.FolderId);
    rows.SetWideString("TransactionRef", work.TransactionRef);
    rows.SetDateTime("TransDate", work.TransDate);
    for (int i = 0; i < 3; ++i) {
      // The columns are numbered from 1 and the arrays from 0, so index 0 goes to CustomDate1,
      // CustomAmount1 and CustomText1.
      const AnsiString n = IntToStr(i + 1);
      rows.SetDateTime("CustomDate" + n, work.CustomDates[i]);
      rows.SetFloat("CustomAmount" + n, work.CustomAmounts[i].ToDouble());
      rows.SetWideString("CustomText" + n, work.CustomTexts[i]);
    }
    rows.SetFloat("Quantity", work.Quantity);
    rows.SetInteger("Importance", work.Importance);
    rows.SetFloat("GrossAmount", sign(work.Gross).ToDouble());
    rows.SetFloat("TaxAmount", sign(work.Tax).ToDouble());
    rows.SetFloat("NetAmount", sign(work.Net).ToDouble());
    rows.SetWideString("ItemReference", work.ItemReference);
    rows.SetWideString("Description", work.Description);
    rows.SetInteger("ContactId", work.ContactId);
    rows.SetInteger("ResourceId", work.ResourceId);
    rows.SetInteger("TransType", work.TransType);
    rows.SetInteger("TransCategory", work.TransCategory);
    rows.SetInteger("BackColor", work.BackColor);
    rows.SetInteger("flag01", work.Flag);
    rows.SetDateTime("LastModificationTime", now);
    rows.SetDateTime("LastIndexTime", 0);
    rows.Post();
    // The copy takes the signs just written, so that the caller sees the same amounts a load would
    // return.
    work.Gross = sign(work.Gross);
    work.Tax = sign(work.Tax);
    work.Net = sign(work.Net);
    // The new id is known only after Post. A stored row keeps the Id it was located by.
    if (tail.NewRow) work.Id = static_cast<Integer>(rows.GetLastAutoInc("id"));
    tail.Run = true;
    tail.RowId = work.Id;
    WriteStamps(now);
    // A requested link is made for a newly added row only, so saving the same transaction again
    // does not add it twice.
    if (tail.NewRow && work.LinkRequest.Active && work.Id > 0)
      tail.Linked = FDm.AddLink(work.LinkRequest.FromIdType, work.LinkRequest.FromId, FinanceTransItemType, work.Id);
    return TFinanceSaveResult::Saved;
  });
  if (result != TFinanceSaveResult::Saved) return result;
  work.LoadedRef = work.TransactionRef;
  Transaction = work;
  RunTail(tail);
  return result;
}

// The fields every kind keeps in the header of its row, from the row the
// loads located.
void TFinanceTransStore::ReadHeader(TFinanceTransHeader& Transaction) const {
  TPlixDBTable& rows = Rows();
  Transaction.FolderId = rows.GetInteger("FolderId");
  Transaction.TransactionRef = rows.GetWideString("TransactionRef");
  // Kept beside the editable reference so that ReferenceRefused can tell an untouched reference
  // from a changed one.
  Transaction.LoadedRef = Transaction.TransactionRef;
  Transaction.ContactId = rows.GetInteger("ContactId");
  Transaction.BackColor = rows.GetInteger("BackColor");
  Transaction.Flag = rows.GetInteger("flag01");
  Transaction.CreationDate = rows.GetDateTime("CreationDate");
  Transaction.ModifiedDate = rows.GetDateTime("ModifiedDate");
  Transaction.LastModificationTime = rows.GetDateTime("LastModificationTime");
}

// Transaction.Id must be set by the caller. When the table is not open or the row is missing, the
// result is false and the transaction is left untouched.
bool TFinanceTransStore::LoadGeneral(TGeneralTransaction& Transaction) {
  if (!Connected()) return false;
  TPlixDBTable& rows = Rows();
  if (!rows.Locate("id", Variant(Transaction.Id), {})) return false;
  TGeneralTransaction& t = Transaction;
  ReadHeader(t);
  t.TransDate = StoredDate(rows.GetDateTime("TransDate"));
  for (int i = 0; i < 3; ++i) {
    const AnsiString n = IntToStr(i + 1);
    t.CustomDates[i] = StoredDate(rows.GetDateTime("CustomDate" + n));
    t.CustomAmounts[i] = StoredAmount(rows.GetFloat("CustomAmount" + n));
    t.CustomTexts[i] = rows.GetWideString("CustomText" + n);
  }
  t.Quantity = WholeQuantity(rows.GetFloat("Quantity"));
  t.Importance = rows.GetInteger("Importance");
  t.Gross = StoredAmount(rows.GetFloat("GrossAmount"));
  t.Tax = StoredAmount(rows.GetFloat("TaxAmount"));
  t.Net = StoredAmount(rows.GetFloat("NetAmount"));
  // Credit is not stored but read from the sign of the gross: 50 gives true, -50 and 0 give false.
  t.Credit = t.Gross > Currency();
  t.ItemReference = rows.GetWideString("ItemReference");
  t.Description = rows.GetWideString("Description");
  t.ResourceId = rows.GetInteger("ResourceId");
  t.TransType = rows.GetInteger("TransType");
  t.TransCategory = rows.GetInteger("TransCategory");
  return true;
}

// ---- bank transactions ----

TFinanceSaveResult TFinanceTransStore::SaveBank(TBankTransaction& Transaction) {
  if (!Connected()) return TFinanceSaveResult::NotConnected;
  // Checked before the folder question, so the user is not asked to choose a folder for a save
  // that will be refused.
  if (ReferenceRefused(Transaction)) return TFinanceSaveResult::ReferenceInUse;
  if (!EnsureFolder(Transaction, FinanceBankFolderType)) return TFinanceSaveResult::NoFolder;
  TBankTransaction work = Transaction;
  TTail tail;
  const TFinanceSaveResult result = InTransaction([&] {
    TPlixDBTable& rows = Rows();
    const TDateTime now = NowTime();
    Integer n = 0;
    // These three values decide the Id and the tail after the loop: whether the last written line
    // was appended, whether any line was, and the id of the newest row.
    bool lastWriteInserted = work.Id < 0;
    bool anyRowInserted = false;
    Integer lastInserted = -1;
    for (TBankLine& line : work.Lines) {
      // A removed line and a line emptied in the grid both lose their row.
      if (line.Removed || IsEmptyLine(line)) {
        if (IsStoredRow(line.RowId)) rows.LocateAndDelete("id", Variant(line.RowId), {});
        // An emptied line stays in the list after the save. Without the reset, filling it in again
        // would make the next save look for the deleted row and end with RowGone.
        line.RowId = -1;
        continue;
      }
      TTail row;
      if (!BeginRow(line.RowId, &row)) return Gone();
      if (row.NewRow)
        lastWriteInserted = anyRowInserted = true;
      else
        lastWriteInserted = false;
      // Counts written lines only, so TransLineNum runs 1, 2, 3 without gaps when lines between
      // them are removed or empty.
      ++n;
      rows.SetInteger("FolderId", work.FolderId);
      rows.SetWideString("TransactionRef", work.TransactionRef);
      rows.SetInteger("FinanceType", FinanceTypeBankLine);
      rows.SetInteger("TransLineNum", n);
      rows.SetDateTime("TransDate", line.Date);
      // One signed column holds both amounts: a withdrawal of 30 is written as -30 and a deposit
      // of 50 as 50. If both are filled in, the withdrawal is the one written; if neither is, the
      // row gets 0.
      Currency gross;
      if (line.Withdrawal != Currency())
        gross = -line.Withdrawal;
      else if (line.Deposit != Currency())
        gross = line.Deposit;
      rows.SetFloat("GrossAmount", gross.ToDouble());
      rows.SetWideString("Description", line.Description);
      rows.SetWideString("ItemReference", line.Payee);
      rows.SetInteger("ContactId", work.ContactId);
      rows.SetInteger("TransType", line.TypeId);
      rows.SetInteger("TransCategory", line.CategoryId);
      rows.SetInteger("BackColor", work.BackColor);
      rows.SetInteger("flag01", work.Flag);
      rows.SetDateTime("LastModificationTime", now);
      rows.SetDateTime("LastIndexTime", 0);
      rows.Post();
      if (row.NewRow) line.RowId = lastInserted = static_cast<Integer>(rows.GetLastAutoInc("id"));
    }
    WriteStamps(now);
    // When the last written line was appended, its row gives the transaction its Id: with stored
    // rows 11 and 12 and a new last line stored as 15, Id becomes 15. If the new line comes before
    // row 12 instead, Id stays and the save counts as a change. A new transaction without any
    // written line matches neither branch, so Run stays false and Id stays -1.
    if (lastWriteInserted && anyRowInserted) {
      work.Id = lastInserted;
      tail.Run = true;
      tail.NewRow = true;
    } else if (!lastWriteInserted) {
      tail.Run = true;
      tail.NewRow = false;
    }
    tail.RowId = work.Id;
    if (tail.Run && tail.NewRow && work.LinkRequest.Active && work.Id > 0)
      tail.Linked = FDm.AddLink(work.LinkRequest.FromIdType, work.LinkRequest.FromId, FinanceTransItemType, work.Id);
    return TFinanceSaveResult::Saved;
  });
  if (result != TFinanceSaveResult::Saved) return result;
  // Removed lines leave the list, while lines that are merely empty remain in it for the caller.
  work.Lines.erase(std::remove_if(work.Lines.begin(), work.Lines.end(), [](const TBankLine& line) { return line.Removed; }),
                   work.Lines.end());
  work.LoadedRef = work.TransactionRef;
  Transaction = work;
  RunTail(tail);
  return result;
}

bool TFinanceTransStore::LoadBank(TBankTransaction& Transaction) {
  if (!Connected()) return false;
  TPlixDBTable& rows = Rows();
  // Any row of the transaction will do as Id, since the lines are then found through the reference
  // read from it.
  if (!rows.Locate("id", Variant(Transaction.Id), {})) return false;
  TBankTransaction& t = Transaction;
  ReadHeader(t);
  t.TransDate = StoredDate(rows.GetDateTime("TransDate"));
  t.Lines.clear();
  // Rows of the same reference but of another kind belong to another
  // transaction.
  TFinanceQuery query(FDm.VxOrg(),
                   u"SELECT id, TransDate, Description, ItemReference, GrossAmount, TransType, TransCategory "
                   u"FROM FinanceTrans WHERE TransactionRef = :Ref AND FinanceType = 3 "
                   u"ORDER BY TransDate, TransLineNum, id");
  query->ParamByName("Ref")->SetAsWideString(t.TransactionRef);
  query->Open();
  for (query->First(); !query->GetEof(); query->Next()) {
    TBankLine line;
    line.RowId = query->GetInteger("id");
    line.Date = query->GetDateTime("TransDate");
    line.Description = query->GetWideString("Description");
    line.Payee = query->GetWideString("ItemReference");
    const Currency gross = StoredAmount(query->GetFloat("GrossAmount"));
    // Reverses the sign rule of SaveBank: 50 becomes a deposit of 50 and -30 a withdrawal of 30. A
    // gross of 0 leaves both at zero.
    if (gross > Currency())
      line.Deposit = gross;
    else
      line.Withdrawal = Abs(gross);
    line.TypeId = query->GetInteger("TransType");
    line.CategoryId = query->GetInteger("TransCategory");
    t.Lines.push_back(line);
  }
  query->Close();
  // The names are looked up once the query is closed, so the lookups do not run in the middle of
  // reading it.
  for (TBankLine& line : t.Lines) {
    line.TypeName = LookupName("FinanceTransTypes", line.TypeId);
    line.CategoryName = LookupName("FinanceTransCategories", line.CategoryId);
  }
  return true;
}

// ---- sales and purchase transactions ----

TFinanceSaveResult TFinanceTransStore::SaveOrder(TOrderTransaction& Transaction) {
  if (!Connected()) return TFinanceSaveResult::NotConnected;
  if (ReferenceRefused(Transaction)) return TFinanceSaveResult::ReferenceInUse;
  if (!EnsureFolder(Transaction, FinanceGeneralFolderType)) return TFinanceSaveResult::NoFolder;
  TOrderTransaction work = Transaction;
  // The head's totals are those of the lines that are written.
  work.UpdateTotals();
  TTail tail;
  const TFinanceSaveResult result = InTransaction([&] {
    TPlixDBTable& rows = Rows();
    const TDateTime now = NowTime();
    if (!BeginRow(work.Id, &tail)) return Gone();
    // The fields the head and the lines have in common. It writes to the table's current row, so
    // it must run after BeginRow and before Post. As each line gets the reference again, a changed
    // reference moves the head and its lines together.
    auto shared = [&] {
      rows.SetInteger("FolderId", work.FolderId);
      rows.SetWideString("TransactionRef", work.TransactionRef);
      rows.SetDateTime("TransDate", work.TransDate);
      rows.SetDateTime("CustomDate1", work.DispatchDate);
      rows.SetWideString("CustomText1", work.DespatchMethod);
      rows.SetWideString("CustomText2", work.PaymentMethod);
      rows.SetWideString("CustomText3", work.PaymentStatus);
      rows.SetFloat("CustomAmount1", work.AmountPaid.ToDouble());
      rows.SetFloat("CustomAmount2", work.AmountOutstanding.ToDouble());
      rows.SetWideString("ItemReference", work.PaymentReference);
      rows.SetInteger("ContactId", work.ContactId);
      rows.SetInteger("BackColor", work.BackColor);
      rows.SetInteger("flag01", work.Flag);
      rows.SetDateTime("LastModificationTime", now);
      rows.SetDateTime("LastIndexTime", 0);
    };
    shared();
    rows.SetInteger("FinanceType", work.HeadCode());
    // The head takes number 0 and the lines count from 1. LoadOrder tells them apart by
    // FinanceType and Id, not by this number.
    rows.SetInteger("TransLineNum", 0);
    rows.SetFloat("Quantity", 0);
    rows.SetFloat("NetAmount", work.TotalOrderCost.ToDouble());
    rows.SetFloat("TaxAmount", work.TotalTax.ToDouble());
    rows.SetFloat("GrossAmount", work.OrderTotal.ToDouble());
    rows.Post();
    if (tail.NewRow) work.Id = static_cast<Integer>(rows.GetLastAutoInc("id"));
    tail.Run = true;
    // The tail names the head row, so one index step runs per saved order, not one per line.
    tail.RowId = work.Id;
    WriteStamps(now);
    if (tail.NewRow && work.LinkRequest.Active && work.Id > 0)
      tail.Linked = FDm.AddLink(work.LinkRequest.FromIdType, work.LinkRequest.FromId, FinanceTransItemType, work.Id);

    Integer n = 0;
    for (TOrderLine& line : work.Lines) {
      if (line.Removed || IsEmptyLine(line)) {
        if (IsStoredRow(line.RowId)) rows.LocateAndDelete("id", Variant(line.RowId), {});
        // Makes a later save append a row if this line is filled in again, rather than look for
        // the one just deleted.
        line.RowId = -1;
        continue;
      }
      // Each line has a tail of its own; passing the head's to BeginRow would overwrite its
      // NewRow, which RunTail still needs.
      TTail row;
      if (!BeginRow(line.RowId, &row)) return Gone();
      ++n;
      shared();
      rows.SetInteger("FinanceType", work.LineCode());
      rows.SetInteger("TransLineNum", n);
      rows.SetFloat("Quantity", line.Quantity);
      rows.SetFloat("GrossAmount", line.Gross.ToDouble());
      rows.SetFloat("TaxAmount", line.Tax.ToDouble());
      rows.SetFloat("NetAmount", line.Net.ToDouble());
      rows.SetWideString("Description", line.Description);
      rows.SetInteger("ResourceId", line.ResourceId);
      rows.SetInteger("TransType", line.TypeId);
      rows.SetInteger("TransCategory", line.CategoryId);
      rows.Post();
      if (row.NewRow) line.RowId = static_cast<Integer>(rows.GetLastAutoInc("id"));
    }
    return TFinanceSaveResult::Saved;
  });
  if (result != TFinanceSaveResult::Saved) return result;
  work.Lines.erase(std::remove_if(work.Lines.begin(), work.Lines.end(), [](const TOrderLine& line) { return line.Removed; }),
                   work.Lines.end());
  work.LoadedRef = work.TransactionRef;
  Transaction = work;
  RunTail(tail);
  return result;
}

// Transaction.Id must be that of the head row, because amounts paid, dispatch and payment details
// are read from the located row as the order's own.
bool TFinanceTransStore::LoadOrder(TOrderTransaction& Transaction) {
  if (!Connected()) return false;
  TPlixDBTable& rows = Rows();
  if (!rows.Locate("id", Variant(Transaction.Id), {})) return false;
  TOrderTransaction& t = Transaction;
  ReadHeader(t);
  t.TransDate = StoredDate(rows.GetDateTime("TransDate"));
  t.DispatchDate = StoredDate(rows.GetDateTime("CustomDate1"));
  t.DespatchMethod = rows.GetWideString("CustomText1");
  t.PaymentMethod = rows.GetWideString("CustomText2");
  t.PaymentStatus = rows.GetWideString("CustomText3");
  t.AmountPaid = StoredAmount(rows.GetFloat("CustomAmount1"));
  t.AmountOutstanding = StoredAmount(rows.GetFloat("CustomAmount2"));
  t.PaymentReference = rows.GetWideString("ItemReference");
  t.Lines.clear();
  // Only lines of the editor's kind: rows of the same reference of another
  // kind belong to another transaction. Lines come in the order they were
  // saved.
  TFinanceQuery query(FDm.VxOrg(),
                   u"SELECT id, ResourceId, Description, Quantity, NetAmount, TaxAmount, GrossAmount, TransType, "
                   u"TransCategory FROM FinanceTrans WHERE TransactionRef = :Ref AND FinanceType = :Code "
                   u"AND id <> :HeadId ORDER BY TransLineNum, id");
  query->ParamByName("Ref")->SetAsWideString(t.TransactionRef);
  // The code is asked of the caller's object and is not taken from the located row, so the object
  // must already be of the right kind before the load.
  query->ParamByName("Code")->SetAsInteger(t.LineCode());
  query->ParamByName("HeadId")->SetAsInteger(t.Id);
  query->Open();
  for (query->First(); !query->GetEof(); query->Next()) {
    TOrderLine line;
    line.RowId = query->GetInteger("id");
    line.ResourceId = query->GetInteger("ResourceId");
    line.Description = query->GetWideString("Description");
    line.Quantity = WholeQuantity(query->GetFloat("Quantity"));
    line.Net = StoredAmount(query->GetFloat("NetAmount"));
    line.Tax = StoredAmount(query->GetFloat("TaxAmount"));
    line.Gross = StoredAmount(query->GetFloat("GrossAmount"));
    line.TypeId = query->GetInteger("TransType");
    line.CategoryId = query->GetInteger("TransCategory");
    t.Lines.push_back(line);
  }
  query->Close();
  for (TOrderLine& line : t.Lines) {
    // Declared inside the loop so that it starts at zero for each line; otherwise a line without a
    // resource would inherit the cost of the one before.
    Currency resourceCost;
    if (line.ResourceId > 0) {
      TFinanceQuery resource(FDm.VxOrg(), u"SELECT Caption, SerialNum, Customvalue1 FROM Resources WHERE id = :Id");
      resource->ParamByName("Id")->SetAsInteger(line.ResourceId);
      resource->Open();
      // A resource that no longer exists leaves its name and serial text empty and the cost at
      // zero, and the line is still loaded.
      if (!resource->GetEof()) {
        line.ResourceName = resource->GetWideString("Caption");
        line.ResourceIdText = resource->GetWideString("SerialNum");
        resourceCost = StoredAmount(resource->GetFloat("Customvalue1"));
      }
      resource->Close();
    }
    // Rate and unit cost have no column of their own, so they are worked out again from the stored
    // amounts. This has to follow the resource query, whose cost is one of the inputs.
    line.Rate = RateFromAmounts(line.Tax, line.Net);
    line.UnitCost = UnitCostFromNet(line.Net, line.Quantity, resourceCost);
    line.TypeName = LookupName("FinanceTransTypes", line.TypeId);
    line.CategoryName = LookupName("FinanceTransCategories", line.CategoryId);
  }
  // Brings the totals in line with the loaded lines and replaces the stored outstanding amount
  // read above with OrderTotal less AmountPaid.
  t.UpdateTotals();
  return true;
}
