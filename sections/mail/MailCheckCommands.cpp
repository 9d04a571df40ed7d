/*
 * Commands that hand the data module an account id and start its receive action. BuildActions runs
 * once from the constructor and adds the commands to the form's message menu if that menu is
 * found. The account submenu is not filled there but anew at each popup, so it follows the
 * EmailAccounts table. Every check, whether for all accounts, one account or the focused folder,
 * ends in MccStartCheck. Adding a feed account stands apart: it shows the account dialog and has
 * the data module insert the result.
 */
#include "sections/mail/MailCheckCommands.h"

#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/MailData.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/uMailAccDetailsForm.h"
#include "sections/mail/uMailsForm.h"

namespace {

constexpr Integer MccRightCheck = 83;
constexpr Integer MccFeedFolderType = 1901;
constexpr Integer MccImapFolderType = 1801;
// Accounts on one level of the submenu before its "More..." level.
constexpr Integer MccLevelSize = 20;

// Without a data module there is no sign-in state to ask, so the answer is no.
bool MccMay() { return dm != nullptr && dm->SignInState().HasRight(MccRightCheck); }

// In a caption a single "&" marks the access key and is not shown. Doubling keeps it visible:
// "R&D" becomes "R&&D".
WideString MccDoubledAmpersands(const WideString& Text) {
  WideString out;
  for (char16_t c : Text) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return out;
}

// The action takes no argument, so the id must be in OneAccountToCheck before Execute runs. An id
// of -1 stands for all accounts.
void MccStartCheck(Integer AccountId) {
  if (dm == nullptr || dm->actStartCheckingMails == nullptr) return;
  dm->OneAccountToCheck = AccountId;
  dm->actStartCheckingMails->Execute();
}

}  // namespace

TMailCheckCommands::TMailCheckCommands(TMailsForm& AForm) : Form(AForm) { BuildActions(); }

void TMailCheckCommands::BuildActions() {
  TMailsForm& f = Form;
  actCheckAllAccounts = f.NewAction("actCheckAllAccounts", u"Check All Accounts", [] { MccStartCheck(-1); },
                                    [](TAction& A) {
                                      A.SetEnabled(MccMay());
                                      A.SetVisible(MccMay());
                                    });
  actCheckAllAccounts->SetTag(-1);
  // Null when no node has the focus. The form is held by reference and the lambda is copied into
  // the update handler, so the form must outlive the action.
  auto focusedType = [&f]() -> const TFolderNodeData* {
    TVirtualNode* node = f.vstMailsTree->FocusedNode();
    return node == nullptr ? nullptr : f.vstMailsTree->GetNodeRecord<TFolderNodeData>(node);
  };
  actGetFeedMessages = f.NewAction(
      "actGetFeedMessages", u"Get New Messages for Selected Feed", [this] { CheckFolderAccount(MccFeedFolderType); },
      [focusedType](TAction& A) {
        const TFolderNodeData* data = focusedType();
        const bool feed = data != nullptr && data->FolderType == MccFeedFolderType;
        // Enabled only for a stored feed folder (id above 0), with the Folders table open, the
        // right granted and no receive run under way.
        const bool on = feed && data->id > 0 && dm != nullptr && dm->Table("Folders").GetActive() && MccMay() &&
                        !dm->MailReceiving;
        // The texts are set only while a feed is focused. For other folders they stay as they
        // were, which does not show because the action is hidden then.
        if (feed) {
          A.SetCaption(u"Get New Messages for Selected Feed");
          A.SetHint(u"Get New Messages for the Data Feed");
          A.SetImageIndex(447);
        }
        A.SetEnabled(on);
        A.SetVisible(on);
      });
  actGetIMAPMessages = f.NewAction("actGetIMAPMessages", u"Get New Messages for this Folder",
                                   [this] { CheckFolderAccount(MccImapFolderType); });
  actAddFeedAccount = f.NewAction("actAddFeedAccount", u"Add a New Feed Account...", [this] { actAddFeedAccountExecute(); });

  SpTBXSubmenuItem18 = new TSpTBXSubmenuItem(&Form);
  SpTBXSubmenuItem18->SetName("SpTBXSubmenuItem18");
  SpTBXSubmenuItem18->SetCaption(u"Check for New Messages");
  // The submenu is empty until this handler fills it, so it has to be set before the user can open
  // it.
  SpTBXSubmenuItem18->OnPopup = [this](TObject*) { SpTBXSubmenuItem18Popup(); };
  if (auto* messages = dynamic_cast<TTBCustomItem*>(Form.FindComponent("smMessages"))) {
    messages->Add(new TSpTBXSeparatorItem(&Form));
    messages->Add(SpTBXSubmenuItem18);
    for (TAction* a : {actGetFeedMessages, actGetIMAPMessages, actAddFeedAccount}) {
      auto* i = new TSpTBXItem(&Form);
      i->SetAction(a);
      messages->Add(i);
    }
  }
}

void TMailCheckCommands::SpTBXSubmenuItem18Popup() {
  TSpTBXSubmenuItem* menu = SpTBXSubmenuItem18;
  // The items of the last popup go first, or each opening would append the whole list again.
  menu->Clear();
  // The accounts' pictures are the folder pictures of their kinds.
  if (dm != nullptr) menu->SetSubMenuImages(dm->ImageListFolders);
  auto* all = new TSpTBXItem(&Form);
  all->SetAction(actCheckAllAccounts);
  all->SetTag(-1);
  all->SetOptions(TTBItemOptions{tboDefault});
  menu->Add(all);
  if (dm != nullptr && dm->actManageMailAccounts != nullptr) {
    auto* manage = new TSpTBXItem(&Form);
    manage->SetAction(dm->actManageMailAccounts);
    menu->Add(manage);
  }
  menu->Add(new TSpTBXSeparatorItem(&Form));
  // The submenu that receives the next item. It moves one step deeper at each "More...".
  TTBCustomItem* level = menu;
  if (dm != nullptr && dm->VxOrg().GetConnected()) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM EmailAccounts ORDER BY AccountOrder,Name");
    query.Open();
    Integer counter = 0;
    for (query.First(); !query.GetEof(); query.Next()) {
      // Skipped before the counter is raised, so an inactive account or one without a host takes
      // up no place on a level.
      if (!query.GetBoolean("Active") || query.GetWideString("POP3Host").empty()) continue;
      // The twentieth account finds the counter at 20, opens "More..." and becomes its first item
      // with the counter back at 0. Accounts 21 to 39 raise it to 19, and account 40 opens the
      // next level.
      if (++counter == MccLevelSize) {
        level->Add(new TSpTBXSeparatorItem(&Form));
        auto* more = new TSpTBXSubmenuItem(&Form);
        more->SetCaption(u"More...");
        if (dm != nullptr) more->SetSubMenuImages(dm->ImageListFolders);
        level->Add(more);
        level = more;
        counter = 0;
      }
      auto* item = new TSpTBXItem(&Form);
      item->SetCaption(MccDoubledAmpersands(query.GetWideString("Name")));
      const Integer kind = query.GetInteger("AccountOrder");
      // The picture follows AccountOrder: 0, 1 and 2 have their own, any other value gets -1,
      // which means no image.
      item->SetImageIndex(kind == 0 ? 26 : kind == 1 ? 45 : kind == 2 ? 52 : -1);
      item->SetEnabled(MccMay());
      const Integer id = query.GetInteger("id");
      item->SetTag(id);
      // The id is captured by value, since the query is gone by the time the item is clicked.
      item->OnClick = [this, id](TObject*) { CheckAccMailClick(id); };
      level->Add(item);
    }
  }
  // Added to the deepest level: with 25 accounts "Cancel" stands at the end of "More...", not in
  // the first level. It has no handler, so choosing it just closes the menu.
  level->Add(new TSpTBXSeparatorItem(&Form));
  auto* cancel = new TSpTBXItem(&Form);
  cancel->SetCaption(u"Cancel");
  level->Add(cancel);
}

void TMailCheckCommands::CheckAccMailClick(Integer AccountId) { MccStartCheck(AccountId); }

void TMailCheckCommands::CheckFolderAccount(Integer FolderType) {
  // Tested here again because the focus and the receive state can change between an action's
  // update and its execution.
  if (dm == nullptr || !dm->Table("Folders").GetActive() || dm->MailReceiving) return;
  TVirtualNode* node = Form.vstMailsTree->FocusedNode();
  const TFolderNodeData* data = node == nullptr ? nullptr : Form.vstMailsTree->GetNodeRecord<TFolderNodeData>(node);
  if (data == nullptr || data->FolderType != FolderType || data->id <= 0) return;
  TPlixDBQuery query(&dm->VxOrg());
  query.SetDatabaseName(dm->VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT id FROM EmailAccounts WHERE FolderId = :f;");
  query.ParamByName("f")->SetAsInteger(data->id);
  query.Open();
  // A folder that belongs to no account starts nothing. If several accounts name the folder, the
  // first row returned is used.
  if (query.GetEof()) return;
  MccStartCheck(query.GetInteger("id"));
}

void TMailCheckCommands::actAddFeedAccountExecute() {
  if (dm == nullptr) return;
  TMailAccItemData account;
  const WideString clip = Trim(GetClipboardText());
  TMailAccDetailsForm details(&Form);
  // Only a plain web address is taken over.
  if (clip.compare(0, 7, u"http://") == 0) {
    details.edRecvHost->SetText(clip);
    details.edName->SetText(UTF8Decode(GuessSiteName(UTF8Encode(clip))));
  }
  details.SetKind(2);
  details.edNameChange();
  // Leaving the dialog by anything but OK ends here, before an account is stored or inserted.
  if (details.ShowModal() != mrOk) return;
  account.id = -1;
  account.FolderId = 0;
  details.StoreAccount(account);
  // The new account goes under the last used mail folder if one is recorded, else -1 is passed as
  // the parent.
  const Integer parent = dm->DatabaseState.LastMailFolderId > 0 ? dm->DatabaseState.LastMailFolderId : -1;
  Integer folder = 0;
  dm->InsertMailAccount(&account, folder, parent);
}
