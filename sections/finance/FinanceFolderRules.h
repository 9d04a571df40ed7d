// The finance folder kinds as the finance window treats them: what a node of
// each kind lists, how its totals bar is captioned, whether the user may
// rename or delete it, and which kind a new sub-folder under it takes; the
// default folders every database gets, and the texts of the delete
// questions. Window-free, so the rules are tested as a table.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

// What the transaction list shows for a node.
enum class TFinanceListKind : Byte { Nothing, General, Sales, Purchases, Banking, Spreadsheet, KeepRows, Ignored };

struct TFinanceFolderKind {
  Integer FolderType;
  const char16_t* PropertiesName;
  TFinanceListKind List;
  // The three captions of the totals bar; empty for kinds without totals.
  const char16_t* Totals[3];
};

struct TFinanceDefaultFolder {
  Integer FolderType;
  const char16_t* Caption;
  Integer ImageIndex;
};

class TFinanceFolderRules {
public:
  static constexpr Integer TopType = 1700;
  static constexpr Integer UserType = 1730;
  static constexpr Integer SpreadsheetType = 1740;
  static constexpr Integer DeletedType = 5700;
  static constexpr Integer TopImage = 42;

  // The kind of a folder type; nullptr for a type that is not finance's.
  static const TFinanceFolderKind* Kind(Integer FolderType);
  static const std::vector<TFinanceFolderKind>& Kinds();
  // "Transactions" first (made with the top folder), then the four defaults
  // by kind: Credits/Sales, Debits/Purchases, Banking, General.
  static const TFinanceDefaultFolder& TransactionsFolder();
  static const std::vector<TFinanceDefaultFolder>& DefaultFolders();

  // User folders (1730, 1765, 1775, 1785) and spreadsheets (1740).
  static bool CanRenameOrDelete(Integer FolderType);
  static bool IsUserFolder(Integer FolderType);
  // The kind a new sub-folder under a node of that type takes.
  static Integer NewSubFolderType(Integer ParentType);
  // The types whose nodes fill the transaction list.
  static bool ListsTransactions(Integer FolderType);

  // The texts of the delete command.
  static WideString SpreadsheetRefusal();
  static WideString SpreadsheetQuestion(const WideString& Caption);
  static WideString SubFoldersQuestion();
  // Count is the number of transactions the delete removes.
  static WideString FolderQuestion(const WideString& Caption, Integer Count);
};
