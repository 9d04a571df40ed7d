// The rows of FinanceTrans behind the three transaction editors: what each
// editor holds of a transaction (TGeneralTransaction, TBankTransaction with
// its TBankLine rows, TOrderTransaction with its TOrderLine rows) and the
// store that reads and writes them.
//
// A general transaction is one row (FinanceType left NULL); a bank
// transaction is one row per line (code 3); a sale or purchase is a head row
// (10 or 20, TransLineNum 0, the totals) and one row per line (1 or 2). All
// rows of a transaction share TransactionRef, FolderId, ContactId, BackColor
// and flag01.
//
// Every save runs in one engine transaction: the rows, the deleted lines,
// the table's change stamp and the new Links row land together or not at
// all. The full-text index lives in a database of its own, so a saved row
// is indexed after the commit.
//
// Amounts are Currency: they are written to the FLOAT columns from the
// exact amount and read back rounded to four decimals. A date of 0 is an
// empty date; a stored date of 1 or less reads as empty.
//
// References: a new transaction's reference is the time "yymmddhhnnss",
// with "-2", "-3", ... (the first free) when rows already carry it. A bank,
// sales or purchase transaction is refused when its reference (new, or
// changed since it was read) belongs to rows of another transaction, and it
// reads back only rows of its own kind, so two transactions never share
// rows.
#pragma once

#include <functional>
#include <vector>

#include "datamodule/DataModuleDialogs.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Types.h"

class Tdm;
class TFullTextIndex;
class TPlixDBTable;

// The item type of a finance transaction in links and item URLs.
inline constexpr Integer FinanceTransItemType = 81000;

// FinanceType codes.
inline constexpr Integer FinanceTypeGeneral = 0;
inline constexpr Integer FinanceTypeSalesLine = 1;
inline constexpr Integer FinanceTypePurchaseLine = 2;
inline constexpr Integer FinanceTypeBankLine = 3;
inline constexpr Integer FinanceTypeSalesHead = 10;
inline constexpr Integer FinanceTypePurchaseHead = 20;

// Finance folder types the folder chooser takes.
inline constexpr Integer FinanceTopFolderType = 1700;
inline constexpr Integer FinanceGeneralFolderType = 1730;
inline constexpr Integer FinanceBankFolderType = 1785;

// The messages of a save.
inline constexpr const char16_t* RecordGoneText =
    u"Unable to save this record because it no longer exists in the database.";
inline constexpr const char16_t* ReferenceInUseText =
    u"This Transaction Reference is already used by another transaction.";

// The item a new transaction is to be linked to (the general editor's "Add
// Linked Transaction").
struct TFinanceLinkRequest {
  bool Active = false;
  Integer FromIdType = 0;
  Integer FromId = 0;
};

// What every editor holds of its transaction.
struct TFinanceTransHeader {
  // -1 for a new transaction, else the row the editor was opened on (bank),
  // the head row (sales, purchase) or the only row (general).
  Integer Id = -1;
  // Below 1: none yet (the save asks for one).
  Integer FolderId = 0;
  WideString TransactionRef;
  // The reference as read (empty for a new transaction): a bank or order
  // save checks the reference again only when it differs.
  WideString LoadedRef;
  Integer ContactId = 0;
  Integer BackColor = 0;
  Integer Flag = 0;  // flag01
  // Read for the editor's labels.
  TDateTime CreationDate = 0;
  TDateTime ModifiedDate = 0;
  TDateTime LastModificationTime = 0;
  TFinanceLinkRequest LinkRequest;
};

struct TGeneralTransaction : TFinanceTransHeader {
  TDateTime TransDate = 0;
  TDateTime CustomDates[3] = {0, 0, 0};
  Currency CustomAmounts[3];
  WideString CustomTexts[3];
  Integer Quantity = 1;
  Integer Importance = 100;
  // Saved with the amounts' absolute values when true, else with minus
  // them; read as true when the stored gross is above 0.
  bool Credit = false;
  // As stored when read (signs included).
  Currency Gross, Tax, Net;
  WideString ItemReference;  // "Other Reference"
  WideString Description;
  Integer ResourceId = 0;
  Integer TransType = 0;
  Integer TransCategory = 0;
};

// A line's row id is -1 while the line is not stored: the table's counter
// starts at 0, so 0 is the id of a stored row.
struct TBankLine {
  Integer RowId = -1;
  TDateTime Date = 0;
  Integer TypeId = 0;
  WideString TypeName;
  Integer CategoryId = 0;
  WideString CategoryName;
  Integer ResourceId = 0;
  WideString ResourceIdText;
  WideString ResourceName;
  WideString Payee;
  WideString Description;
  Currency Deposit, Withdrawal;
  // Removed from the grid: a save deletes its row.
  bool Removed = false;
};

struct TBankTransaction : TFinanceTransHeader {
  // The header date (of the row the editor was opened on); not written.
  TDateTime TransDate = 0;
  std::vector<TBankLine> Lines;
};

struct TOrderLine {
  Integer RowId = -1;  // -1 while not stored
  Integer TypeId = 0;
  WideString TypeName;
  Integer CategoryId = 0;
  WideString CategoryName;
  Integer ResourceId = 0;
  WideString ResourceIdText;  // the resource's SerialNum
  WideString ResourceName;    // the resource's Caption
  WideString Description;
  Integer Quantity = 0;
  Currency UnitCost, Rate, Net, Tax, Gross;
  Integer Colour = 0;
  bool Removed = false;
};

struct TOrderTransaction : TFinanceTransHeader {
  // FinanceTypeSalesHead or FinanceTypePurchaseHead; any other kind is
  // written as a purchase.
  Integer Kind = FinanceTypeSalesHead;
  TDateTime TransDate = 0;
  TDateTime DispatchDate = 0;  // CustomDate1
  WideString DespatchMethod;   // CustomText1
  WideString PaymentMethod;    // CustomText2
  WideString PaymentStatus;    // CustomText3
  Currency AmountPaid;         // CustomAmount1
  Currency AmountOutstanding;  // CustomAmount2
  WideString PaymentReference;  // ItemReference
  Currency TotalOrderCost, TotalTax, OrderTotal;
  std::vector<TOrderLine> Lines;

  // The totals over the lines still shown, and what is outstanding.
  void UpdateTotals();
  // The code of the head row and of the line rows.
  Integer HeadCode() const { return Kind == FinanceTypeSalesHead ? FinanceTypeSalesHead : FinanceTypePurchaseHead; }
  Integer LineCode() const { return Kind == FinanceTypeSalesHead ? FinanceTypeSalesLine : FinanceTypePurchaseLine; }
};

// A line of a bank or order grid that holds nothing: such a line is not
// written, and its stored row (if any) is deleted.
bool IsEmptyLine(const TBankLine& Line);
bool IsEmptyLine(const TOrderLine& Line);

// What the editor gives the store to reach the user.
struct TFinanceStoreUser {
  // The folder chooser of the finance section (Tdm::ChooseFolder with the top
  // type, nothing preselected, and the type of folders made in it); the
  // chosen folder, below 0 when cancelled. Without it no folder is chosen.
  std::function<Integer(Integer TopFolderType, Integer NewFolderType)> ChooseFolder;
  std::function<void(TDataModuleMessage Kind, const WideString& Text)> ShowMessage;
};

enum class TFinanceSaveResult {
  Saved,
  NotConnected,    // nothing written
  NoFolder,        // the folder chooser was cancelled; nothing written
  RowGone,         // a row vanished since it was read; message shown, nothing written
  ReferenceInUse,  // message shown, nothing written
};

class TFinanceTransStore {
public:
  // Index may be nullptr: then the data module's full-text hooks stamp and
  // index (the program's index installs them), else nothing does.
  TFinanceTransStore(Tdm& Dm, TFullTextIndex* Index, TFinanceStoreUser User);

  // The time of the references and the stamps; Now by default.
  std::function<TDateTime()> Clock;

  // A reference that no row carries yet.
  WideString NewTransactionRef();
  // A new transaction as the editors start one: id -1, the last finance
  // folder (Tdm::DatabaseState.LastFinanceFolderId when above 0), no contact
  // or resource, a new reference, and the date now (a bank transaction:
  // today, without the time).
  void InitNewTransaction(TGeneralTransaction& Transaction);
  void InitNewTransaction(TBankTransaction& Transaction);
  void InitNewTransaction(TOrderTransaction& Transaction);

  TFinanceSaveResult SaveGeneral(TGeneralTransaction& Transaction);
  TFinanceSaveResult SaveBank(TBankTransaction& Transaction);
  TFinanceSaveResult SaveOrder(TOrderTransaction& Transaction);

  // Read the transaction of Transaction.Id; false when its row is gone (or
  // the database is not connected), the record then untouched.
  bool LoadGeneral(TGeneralTransaction& Transaction);
  bool LoadBank(TBankTransaction& Transaction);
  bool LoadOrder(TOrderTransaction& Transaction);

private:
  struct TTail;
  TPlixDBTable& Rows() const;
  TDateTime NowTime() const;
  bool Connected() const;
  void ReadHeader(TFinanceTransHeader& Transaction) const;
  // A new or changed reference that rows of another transaction carry:
  // the message is shown and true given.
  template <typename TTransaction>
  bool ReferenceRefused(const TTransaction& Transaction);
  bool EnsureFolder(TFinanceTransHeader& Transaction, Integer NewFolderType);
  bool BeginRow(Integer RowId, TTail* Tail);
  void WriteStamps(TDateTime Now);
  void RunTail(const TTail& Tail);
  TFinanceSaveResult Gone();
  void InitNewHeader(TFinanceTransHeader& Transaction);
  WideString LookupName(const char* Table, Integer Id);
  template <typename Write>
  TFinanceSaveResult InTransaction(Write&& Body);

  Tdm& FDm;
  TFullTextIndex* FIndex;
  TFinanceStoreUser FUser;
};
