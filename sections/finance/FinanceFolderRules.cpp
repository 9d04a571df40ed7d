/*
 * Answers questions about finance folders from constant tables and fixed type lists, keeping no
 * changing state. A folder type number is the key throughout: Kind looks it up in the table, and
 * ListsTransactions decides from the row found. The rename, delete and sub-folder rules compare
 * the numbers directly, so a new type has to be added to them as well as to the table. The
 * question texts are only composed here; asking them and deleting are up to the caller.
 */
#include "sections/finance/FinanceFolderRules.h"

#include "platform/rtl/Numbers.h"

namespace {

// Each type may appear once, since the lookup stops at the first match. Types that share a list
// kind, such as 1760 and 1765, still need separate rows because the rename and sub-folder rules
// tell them apart.
const std::vector<TFinanceFolderKind> KindTable = {
    {1700, u"Top Finance Folder", TFinanceListKind::Nothing, {u"Net", u"Tax", u"Gross"}},
    {1790, u"Finances Folder", TFinanceListKind::General, {u"Net", u"Tax", u"Gross"}},
    {1730, u"General Finance Folder", TFinanceListKind::General, {u"Net", u"Tax", u"Gross"}},
    {1760, u"Finance Sales Folder", TFinanceListKind::Sales, {u"Net", u"Tax", u"Gross"}},
    {1765, u"Finance Sales Folder", TFinanceListKind::Sales, {u"Net", u"Tax", u"Gross"}},
    {1770, u"Finance Purchases Folder", TFinanceListKind::Purchases, {u"Net", u"Tax", u"Gross"}},
    {1775, u"Finance Purchases Folder", TFinanceListKind::Purchases, {u"Net", u"Tax", u"Gross"}},
    {1780, u"Finance Banking Folder", TFinanceListKind::Banking, {u"Deposits", u"Withdrawals", u"Balance"}},
    {1785, u"Finance Banking Folder", TFinanceListKind::Banking, {u"Deposits", u"Withdrawals", u"Balance"}},
    {1740, u"SpreadSheet", TFinanceListKind::Spreadsheet, {u"", u"", u""}},
    {1766, u"Finance Sales Folder", TFinanceListKind::Ignored, {u"", u"", u""}},
    {1776, u"Finance Purchases Folder", TFinanceListKind::Ignored, {u"", u"", u""}},
    {1786, u"Finance Banking Folder", TFinanceListKind::Ignored, {u"", u"", u""}},
    {5700, u"Deleted Items", TFinanceListKind::KeepRows, {u"", u"", u""}},
};

const TFinanceDefaultFolder Transactions = {1790, u"Transactions", 57};

// 1790 is also the type of Transactions above, so type alone doesn't distinguish that folder from
// General; the caption does.
const std::vector<TFinanceDefaultFolder> Defaults = {
    {1760, u"Credits/Sales", 54},
    {1770, u"Debits/Purchases", 55},
    {1780, u"Banking", 56},
    {1790, u"General", 57},
};

WideString Num(Integer Value) { return UTF8Decode(IntToStr(Value)); }

}  // namespace

const TFinanceFolderKind* TFinanceFolderRules::Kind(Integer FolderType) {
  // Iterating by reference matters: the returned pointer must address the table's own row, not a
  // copy that dies with the loop.
  for (const TFinanceFolderKind& kind : KindTable)
    if (kind.FolderType == FolderType) return &kind;
  return nullptr;
}

const std::vector<TFinanceFolderKind>& TFinanceFolderRules::Kinds() { return KindTable; }
const TFinanceDefaultFolder& TFinanceFolderRules::TransactionsFolder() { return Transactions; }
const std::vector<TFinanceDefaultFolder>& TFinanceFolderRules::DefaultFolders() { return Defaults; }

bool TFinanceFolderRules::IsUserFolder(Integer FolderType) {
  return FolderType == 1730 || FolderType == 1765 || FolderType == 1775 || FolderType == 1785;
}

bool TFinanceFolderRules::CanRenameOrDelete(Integer FolderType) {
  return IsUserFolder(FolderType) || FolderType == SpreadsheetType;
}

Integer TFinanceFolderRules::NewSubFolderType(Integer ParentType) {
  // A sub-folder stays in its parent's family but takes the user type: under 1760 or 1765 it
  // becomes 1765, which can be renamed and deleted.
  switch (ParentType) {
    case 1760:
    case 1765:
      return 1765;
    case 1770:
    case 1775:
      return 1775;
    case 1780:
    case 1785:
      return 1785;
    default:
      // Everything else, including 1700, 1790 and types not in the table, gives 1730.
      return UserType;
  }
}

bool TFinanceFolderRules::ListsTransactions(Integer FolderType) {
  const TFinanceFolderKind* kind = Kind(FolderType);
  // The null test must come first, as unknown types have no row. Nothing counts too, so 1700 gives
  // true, while 1740, 1766 and 5700 give false.
  return kind != nullptr && (kind->List == TFinanceListKind::Nothing || kind->List == TFinanceListKind::General ||
                             kind->List == TFinanceListKind::Sales || kind->List == TFinanceListKind::Purchases ||
                             kind->List == TFinanceListKind::Banking);
}

WideString TFinanceFolderRules::SpreadsheetRefusal() {
  // The first literal is wrapped because + cannot join two bare literals.
  return WideString(u"Any ") + u"SpreadSheet" +
         u" that contains sub-items cannot be deleted. You must first delete the sub-items before attempting to "
         u"delete this " +
         u"SpreadSheet" + u".";
}

WideString TFinanceFolderRules::SpreadsheetQuestion(const WideString& Caption) {
  return Caption + u"\r\n\r\nAre you sure you want to delete this " + u"SpreadSheet" +
         u"? Once deleted, you will not be able to retrieve it.";
}

WideString TFinanceFolderRules::SubFoldersQuestion() {
  return u"This folder contains sub-folder. Deleting this folder will also remove the sub-folders. Are you sure you "
         u"want to continue?";
}

WideString TFinanceFolderRules::FolderQuestion(const WideString& Caption, Integer Count) {
  // A negative count is treated like an empty folder, so no number is shown.
  if (Count <= 0)
    return Caption + u"\r\n\r\nAre you sure you want to delete this folder? Once deleted, you will not be able to "
                     u"retrieve it.";
  const WideString n = Num(Count);
  if (Count == 1)
    return Caption + u" (Contains " + n + u" record)\r\n\r\nAre you sure you want to delete this folder and the " + n +
           u" record residing in this folder? Once deleted, you will not be able to retrieve the data.";
  return Caption + u" (Contains " + n + u" records)\r\n\r\nAre you sure you want to delete this folder and all " + n +
         u" records residing in this folder? Once deleted, you will not be able to retrieve the data.";
}
