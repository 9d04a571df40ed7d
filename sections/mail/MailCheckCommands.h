// The messages window's commands that start the data module's receive run:
// for every account, for one account chosen from the "Check for New
// Messages" submenu, for the feed or IMAP folder focused in the tree; and
// "Add a New Feed Account..." from a web address on the clipboard.
#pragma once

#include "platform/rtl/Types.h"

class TAction;
class TMailsForm;
class TSpTBXSubmenuItem;

class TMailCheckCommands {
public:
  explicit TMailCheckCommands(TMailsForm& AForm);
  TMailCheckCommands(const TMailCheckCommands&) = delete;
  TMailCheckCommands& operator=(const TMailCheckCommands&) = delete;

  TSpTBXSubmenuItem* SpTBXSubmenuItem18 = nullptr;
  TAction* actCheckAllAccounts = nullptr;
  TAction* actGetFeedMessages = nullptr;
  TAction* actGetIMAPMessages = nullptr;
  TAction* actAddFeedAccount = nullptr;

  // Rebuilds the submenu: "Check All Accounts", the accounts manager, then
  // one item per active account with a receive host (19 on the first
  // level, 20 on each "More..." level), then "Cancel".
  void SpTBXSubmenuItem18Popup();
  // Checks the one account whose id is the item's tag.
  void CheckAccMailClick(Integer AccountId);
  // Checks the account of the focused folder of that type (feed 1901, IMAP
  // 1801).
  void CheckFolderAccount(Integer FolderType);
  void actAddFeedAccountExecute();

private:
  void BuildActions();
  TMailsForm& Form;
};
