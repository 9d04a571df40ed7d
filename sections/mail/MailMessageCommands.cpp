/*
 * Builds the message commands of the mail section and carries them out on the list's focused or
 * selected messages, from replying and sending to marking, moving, archiving and deleting. The
 * actions are created first and then hung into the menus, which share them. A handler picks its
 * rows from the list, works on the stored messages and then brings rows, folder tree and status
 * counts into line. Moves, marks and purges run in one transaction for the whole batch, rule runs
 * in one per message. The form's MoveMessages serves delete, move and archive alike, and its
 * MarkMessages hands the nodes to MarkNodes.
 */
#include "sections/mail/MailMessageCommands.h"

#include <map>
#include <memory>
#include <utility>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/MailData.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/utils/vx_shell.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailTemplates.h"
#include "sections/mail/uMailMsgForm.h"
#include "sections/mail/uMailsForm.h"

namespace {

// The rights of the commands (byte numbers of the rights block).
constexpr Integer MmcRightLink = 26;
constexpr Integer MmcRightOpen = 82;
constexpr Integer MmcRightSend = 84;
constexpr Integer MmcRightReply = 85;
constexpr Integer MmcRightForward = 86;
constexpr Integer MmcRightCompose = 89;
constexpr Integer MmcRightDelete = 105;
// The Links table holds a kind beside the id at both ends of a link. New links are added with this
// number and PurgeMessages deletes by it, so the two must agree or links of erased messages stay
// behind.
constexpr Integer MmcMessageKind = 51000;
constexpr Integer MmcMailTopType = 1300;
constexpr Integer MmcUserFolderType = 1301;
constexpr Integer MmcOutboxType = 1330;
// The type of the current folder decides what Delete does: in a folder of this type messages are
// erased, elsewhere they are moved to the deleted folder.
constexpr Integer MmcDeletedType = 1350;
// Up to this many rows a command shows no progress.
constexpr Integer MmcQuietRows = 20;

WideString MmcNum(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Compares without regard to case by raising both texts to upper case. An empty Part is found in
// any text, so a caller whose Part can be empty has to test for that first, as the account search
// does.
bool MmcContainsText(const WideString& Text, const WideString& Part) {
  return WideUpperCase(Text).find(WideUpperCase(Part)) != WideString::npos;
}

// Without a dialogs object the answer is the third button. The callers go on only for the first
// button, so a question that cannot be shown counts as not agreed.
Integer MmcAsk(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  return dm->Dialogs != nullptr ? dm->Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}

// A question the user can switch off; the setting is its "Don't show this
// again." box. Switched off, the answer is yes.
bool MmcConfirmOnce(bool& Setting, TDataModuleMessage Kind, const WideString& Text, const WideString& Yes) {
  if (!Setting) return true;
  // Holds the state of the box and starts as "ask again". If no dialog can be shown it stays true,
  // so the setting is kept and the answer is no.
  bool again = true;
  const Integer answer =
      dm->Dialogs != nullptr ? dm->Dialogs->AskOnce(Kind, Text, {Yes, u"&Cancel"}, again) : mrThirdButton;
  // Stored whichever button closed the question, so the choice made in the box also holds after a
  // Cancel.
  Setting = again;
  return answer == mrFirstButton;
}

void MmcBusy(bool On) {
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(On);
}

// Replaces the text left from the previous call, so one query object can run a series of
// statements. The text comes in as UTF-8 and is widened for the query.
void MmcExec(TPlixDBQuery& Query, const AnsiString& Sql) {
  Query.GetSQL().SetText(UTF8Decode(Sql));
  Query.ExecSQL();
}

// The sender address of replies and forwards: the first sending account's.
WideString MmcSenderAddress() {
  // The accounts are loaded before the list is read, so that a change to them counts for the next
  // reply. With no sending account the result is empty and the editor opens without a sender.
  dm->LoadMailAccounts();
  return dm->SendAccounts.empty() ? WideString() : dm->SendAccounts.front()->FromAddress;
}

}  // namespace

// Groups count from 0 but the columns from 1. Increment with Group 0, Count 3 and FolderId 12
// gives UPDATE Folders SET numofread_user1=numofread_user1+3 WHERE id="12"; and without Increment
// the sign is a minus. The caller must keep Group within 0 to 9, as this function does not test
// it.
AnsiString MailReadCounterStatement(bool Increment, Integer Group, Integer Count, Integer FolderId) {
  const AnsiString column = "numofread_user" + IntToStr(Group + 1);
  return "UPDATE Folders SET " + column + "=" + column + (Increment ? "+" : "-") + IntToStr(Count) + " WHERE id=\"" +
         IntToStr(FolderId) + "\";";
}

// Writes the change of one folder as additions to the stored values, so counts need not be read
// first. Items -2 and Read -1 for group 3 and folder 7 give UPDATE Folders SET
// NumOfItems=NumOfItems-2, numofread_user4=numofread_user4-1 WHERE id="7"; and a change of 0 items
// is written as +0. The read column is left out when nothing read was moved or the group has no
// column, which is the case outside 0 to 9.
AnsiString MailFolderDeltaStatement(Integer FolderId, Integer Group, const TMailFolderDelta& Delta) {
  auto change = [](const AnsiString& Column, Integer By) {
    // The sign is written as the operator and the number without it, so that a negative change
    // does not come out as "+-2".
    return Column + "=" + Column + (By < 0 ? "-" : "+") + IntToStr(By < 0 ? -By : By);
  };
  AnsiString sql = "UPDATE Folders SET " + change("NumOfItems", Delta.Items);
  if (Delta.Read != 0 && Group >= 0 && Group < 10) sql += ", " + change("numofread_user" + IntToStr(Group + 1), Delta.Read);
  return sql + " WHERE id=\"" + IntToStr(FolderId) + "\";";
}

// A sent date not after 1 counts as unset and the received date takes its place. A message sent in
// March 2024 goes to "Archive: Mar 2024", with the month name as FormatDateTime writes it. The
// Archive command recognises such folders by their first seven letters, so the start of this text
// and those tests must change together.
WideString MailArchiveFolderName(TDateTime SentDate, TDateTime ReceivedDate) {
  const TDateTime month = SentDate > 1.0 ? SentDate : ReceivedDate;
  return u"Archive: " + UTF8Decode(FormatDateTime("mmm yyyy", month));
}

// The mark is looked for anywhere in the subject and in any case, so repeated forwarding does not
// pile it up. "Plan" becomes "Fw: Plan", while "FW: Plan" and "Re: fw: Plan" stay as they are.
// "Fwd: Plan" does not contain "Fw:" and becomes "Fw: Fwd: Plan".
WideString MailSectionForwardSubject(const WideString& Subject) {
  return MmcContainsText(Subject, u"Fw:") ? Subject : u"Fw: " + Subject;
}

// Takes what follows the first "@" and drops angle brackets and quotes from it, so text that ends
// in "@host>" gives "host". Text without an "@" gives an empty result, which callers must not
// treat as a match with another empty domain.
WideString MailAddressDomain(const WideString& Address) {
  const WideString trimmed = Trim(Address);
  const auto at = trimmed.find(u'@');
  if (at == WideString::npos) return WideString();
  WideString domain;
  for (char16_t c : trimmed.substr(at + 1))
    if (c != u'<' && c != u'>' && c != u'"') domain += c;
  return domain;
}

// ============================================================================
// the commands and their places
// ============================================================================

TMailMessageCommands::TMailMessageCommands(TMailsForm& AForm) : Form(AForm) {
  // The form is passed as owner of the timer, as it is for the menu items, so the form frees them
  // and this class does not.
  MailMsgReadTimer = new TTimer(&Form);
  MailMsgReadTimer->SetName("MailMsgReadTimer");
  // Off until something arms it, so creating the window marks nothing as read. A timeout of 0 or
  // less leaves the interval as the timer has it by default.
  MailMsgReadTimer->SetEnabled(false);
  // Armed by the preview for each unread message it shows.
  if (dm != nullptr && dm->Settings.MailPreviewMsgReadTimeout > 0)
    MailMsgReadTimer->SetInterval(static_cast<Cardinal>(dm->Settings.MailPreviewMsgReadTimeout));
  MailMsgReadTimer->OnTimer = [this](TObject*) { MailMsgReadTimerTimer(); };
  // The menus take the action pointers as they are at the time, so the actions have to exist
  // before BuildMenus runs.
  BuildActions();
  BuildMenus();
  BuildPaneCommands();
}

// Walks either the whole list or the selection and keeps real messages: group rows and rows
// without a positive id are passed over. Callers rely on this and use Form.Row(n) without a null
// test. The nodes still belong to the list, so the result is meant to be used up before the list
// is loaded again.
std::vector<TVirtualNode*> TMailMessageCommands::MessageNodes(bool All) const {
  std::vector<TVirtualNode*> nodes;
  TVirtualStringTree* list = Form.vstMailsList;
  for (TVirtualNode* n = All ? list->GetFirst() : list->GetFirstSelected(); n != nullptr;
       n = All ? list->GetNext(n) : list->GetNextSelected(n)) {
    const TMailListRow* row = Form.Row(n);
    if (row != nullptr && !row->IsGroup() && row->Id > 0) nodes.push_back(n);
  }
  return nodes;
}

void TMailMessageCommands::BuildActions() {
  TMailsForm& f = Form;
  // These small helpers are captured by copy in the actions' update functions, because those
  // functions outlive this call and references to the local helpers would dangle. The form itself
  // may be captured by reference, since it is the object behind f and not a local. Without a data
  // module every right counts as refused.
  auto right = [](Integer Right) { return dm != nullptr && dm->SignInState().HasRight(Right); };
  // A focused group row counts as no message, so actions built on this are disabled there.
  auto focused = [&f]() -> TMailListRow* {
    TMailListRow* row = f.Row(f.vstMailsList->FocusedNode());
    return row != nullptr && !row->IsGroup() ? row : nullptr;
  };
  auto selection = [&f] { return f.vstMailsList->SelectedCount() > 0; };
  auto rows = [&f] { return f.vstMailsList->RootNodeCount() > 0; };

  actComposeMail = f.NewAction("actComposeMail", u"Compose Mail", [] {
    if (dm != nullptr && dm->actAddMail != nullptr) dm->actAddMail->Execute();
  }, [right](TAction& A) {
    A.SetVisible(right(MmcRightCompose));
    A.SetEnabled(right(MmcRightCompose));
  });
  actReplyMail = f.NewAction("actReplyMail", u"Reply to...", [this] { actReplyMailExecute(false); },
                             [right, focused](TAction& A) {
                               A.SetVisible(right(MmcRightReply));
                               A.SetEnabled(focused() != nullptr && right(MmcRightReply));
                             });
  // Needs a focused message, a selection and the right to reply, and is hidden when one of them is
  // missing. Plain Reply stays visible with the right alone and is merely disabled.
  actReplyAll = f.NewAction("actReplyAll", u"Reply All...", [this] { actReplyMailExecute(true); },
                            [right, focused, selection](TAction& A) {
                              const bool on = focused() != nullptr && selection() && right(MmcRightReply);
                              A.SetEnabled(on);
                              A.SetVisible(on);
                            });
  actReplyAll->SetTag(1);
  actForwardMail = f.NewAction("actForwardMail", u"Forward", [this] { actForwardMailExecute(); },
                               [right, focused](TAction& A) {
                                 A.SetVisible(right(MmcRightForward));
                                 A.SetEnabled(focused() != nullptr && right(MmcRightForward));
                               });
  actOpenMail = f.NewAction("actOpenMail", u"Open Message", [this] { actOpenMailExecute(); },
                            [right, focused](TAction& A) {
                              A.SetVisible(right(MmcRightOpen));
                              A.SetEnabled(focused() != nullptr && right(MmcRightOpen));
                            });
  // Enabled in a folder of the Outbox type and while no other sending is under way, so a second
  // run cannot be started from here during the first.
  actSendSelectedMail = f.NewAction(
      "actSendSelectedMail", u"Send Selected Mail", [this] { actSendSelectedMailExecute(); },
      [right, focused, &f](TAction& A) {
        const TMailListRow* row = focused();
        A.SetVisible(right(MmcRightSend));
        A.SetEnabled(dm != nullptr && !dm->MailSending && row != nullptr && row->Id > 0 && f.HasCurrentNode &&
                     f.CurrentNode.FolderType == MmcOutboxType && right(MmcRightSend));
      });
  actDeletMail = f.NewAction("actDeletMail", u"Delete", [this] { actDeletMailExecute(); },
                             [right, selection](TAction& A) {
                               A.SetVisible(right(MmcRightDelete));
                               A.SetEnabled(selection() && right(MmcRightDelete));
                             });
  actMovMails = f.NewAction("actMovMails", u"Move to...", [this] { actMovMailsExecute(); },
                            [selection](TAction& A) { A.SetEnabled(selection()); });
  actChangeColorOfMail = f.NewAction("actChangeColorOfMail", u"Change Mail Color...",
                                     [this] { actChangeColorOfMailExecute(); }, [right, selection](TAction& A) {
                                       A.SetVisible(right(MmcRightOpen));
                                       A.SetEnabled(selection() && right(MmcRightOpen));
                                     });
  actCreateLinkTo = f.NewAction("actCreateLinkTo", u"Link to...", [this] { actCreateLinkToExecute(); },
                                [right, focused](TAction& A) {
                                  const TMailListRow* row = focused();
                                  A.SetVisible(right(MmcRightLink));
                                  A.SetEnabled(row != nullptr && row->Id >= 0 && right(MmcRightLink));
                                });

  // The position in these four arrays is the Kind given to MarkMessages: 0 read, 1 unread, 2
  // replied, 3 not replied. A new entry or another order here must be matched in the switch of
  // MarkNodes, or a caption would set a different mark.
  const char* const selectedNames[4] = {"actMarkSelectedAsRead", "actMarkSelectedAsUnRead",
                                        "actMarkSelectedAsReplied", "actMarkSelectedAsNotReplied"};
  const char16_t* const selectedCaptions[4] = {u"Mark Selected as Read", u"Mark Selected as UnRead",
                                               u"Mark Selected as Replied", u"Mark Selected as Not Replied"};
  const char* const allNames[4] = {"actMarkAllAsRead", "actMarkAllAsUnRead", "actMarkAllAsReplied",
                                   "actMarkAllAsNotReplied"};
  const char16_t* const allCaptions[4] = {u"Mark All as Read", u"Mark All as UnRead", u"Mark All as Replied",
                                          u"Mark All as Not Replied"};
  for (Integer kind = 0; kind < 4; ++kind) {
    // The index is captured by value, because the loop variable is gone by the time the action is
    // executed.
    actMarkSelected[kind] = f.NewAction(selectedNames[kind], selectedCaptions[kind],
                                        [&f, kind] { f.MarkMessages(false, kind); },
                                        [selection](TAction& A) { A.SetEnabled(selection()); });
    actMarkAll[kind] = f.NewAction(allNames[kind], allCaptions[kind], [&f, kind] { f.MarkMessages(true, kind); },
                                   [rows](TAction& A) { A.SetEnabled(rows()); });
  }
  // The handler is empty because this action stands on the submenu itself: it supplies the caption
  // and greys the submenu out while the list has no rows. The work is done by the eight items
  // inside.
  actMarkMails = f.NewAction("actMarkMails", u"Mark as...", [] {}, [rows](TAction& A) { A.SetEnabled(rows()); });
  actGoToNextUnread = f.NewAction("actGoToNextUnread", u"Go to Next Unread Message",
                                  [&f] { f.GoToMarkedMessage(true, 1); },
                                  [&f](TAction& A) { A.SetEnabled(f.UnreadCount > 0); });
  actGoToPreviousUnread = f.NewAction("actGoToPreviousUnread", u"Go to Previous Unread Message",
                                      [&f] { f.GoToMarkedMessage(false, 1); },
                                      [&f](TAction& A) { A.SetEnabled(f.UnreadCount > 0); });

  actRunRules = f.NewAction("actRunRules", u"Run Rules on Selected Messages", [this] { RunRules(false); },
                            [focused, selection](TAction& A) { A.SetEnabled(focused() != nullptr && selection()); });
  actRunRulesOnFolder = f.NewAction("actRunRulesOnFolder", u"Run Rules on Folder", [this] { RunRules(true); },
                                    [rows](TAction& A) { A.SetEnabled(rows()); });
  // Disabled inside a folder whose name starts with "Archive", so archive folders are not nested
  // in one another. The handler makes the same test again before it acts.
  actArchive = f.NewAction("actArchive", u"Archive", [this] { actArchiveExecute(); }, [&f, focused](TAction& A) {
    const TFolderNodeData* node = f.vstMailsTree->GetNodeRecord<TFolderNodeData>(f.vstMailsTree->FocusedNode());
    A.SetEnabled(node != nullptr && node->Name.substr(0, 7) != u"Archive" && focused() != nullptr);
  });
  actEmptyDeletedFolder = f.NewAction("actEmptyDeletedFolder", u"Empty Deleted Folder...",
                                      [this] { EmptyFolder(false); }, [right](TAction& A) {
                                        A.SetVisible(right(MmcRightDelete));
                                        A.SetEnabled(right(MmcRightDelete));
                                      });
  actEmptyJunkFolder = f.NewAction("actEmptyJunkFolder", u"Empty Junk Folder...", [this] { EmptyFolder(true); },
                                   [right](TAction& A) {
                                     A.SetVisible(right(MmcRightDelete));
                                     A.SetEnabled(right(MmcRightDelete));
                                   });
  actHighlightDuplicates =
      f.NewAction("actHighlightDuplicates", u"Highlight Duplicates", [this] { actHighlightDuplicatesExecute(); });
}

// Fills the message menu, the navigator menu and the context menu of the list. Items are bound to
// actions, so caption, visibility and enabled state come from one place for every menu in which an
// action appears.
void TMailMessageCommands::BuildMenus() {
  auto item = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* i = new TSpTBXItem(&Form);
    i->SetAction(Action);
    Parent->Add(i);
  };
  auto separator = [this](TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(&Form)); };
  // A menu that is not found, or is of another class, comes back as null, and its part is skipped
  // while the rest is still built.
  auto* messages = dynamic_cast<TTBCustomItem*>(Form.FindComponent("smMessages"));
  auto* navigator = dynamic_cast<TTBCustomItem*>(Form.FindComponent("smNavigator"));
  // "Mark as..." with its eight items, used by the menu and the list's own.
  auto markMenu = [this, item](TTBCustomItem* Parent, const char* Name) {
    auto* mark = new TSpTBXSubmenuItem(&Form);
    mark->SetName(Name);
    mark->SetAction(actMarkMails);
    for (TAction* a : actMarkSelected) item(mark, a);
    mark->Add(new TSpTBXSeparatorItem(&Form));
    for (TAction* a : actMarkAll) item(mark, a);
    Parent->Add(mark);
  };
  if (messages != nullptr) {
    // The menu may already hold items of its own, and a separator is put in front of the new ones
    // only then.
    if (messages->Count() > 0) separator(messages);
    for (TAction* a : {actComposeMail, actOpenMail, actReplyMail, actReplyAll, actForwardMail, actSendSelectedMail})
      item(messages, a);
    separator(messages);
    for (TAction* a : {actDeletMail, actMovMails, actArchive, actChangeColorOfMail, actCreateLinkTo}) item(messages, a);
    separator(messages);
    markMenu(messages, "smMarkMails");
    for (TAction* a : {actGoToNextUnread, actGoToPreviousUnread}) item(messages, a);
    smAutoMarkRead = new TSpTBXSubmenuItem(&Form);
    smAutoMarkRead->SetName("smAutoMarkRead");
    smAutoMarkRead->SetCaption(u"Auto Mark Message as Read...");
    struct TDelay {
      const char16_t* Caption;
      Integer Tag;
    };
    // The tag is the delay in milliseconds and is also the value stored in the settings. Because 0
    // already means that the read state is left alone, "Immediately" uses 10 rather than 0.
    for (const TDelay& d : {TDelay{u"Do Not Change Read Status", 0}, TDelay{u"Immediately", 10},
                            TDelay{u"After 1 Second", 1000}, TDelay{u"After 5 Seconds", 5000},
                            TDelay{u"After 10 Seconds", 10000}}) {
      auto* i = new TSpTBXItem(&Form);
      i->SetCaption(d.Caption);
      i->SetTag(d.Tag);
      i->SetRadioItem(true);
      i->OnClick = [this, i](TObject*) { SpTBXItem153Click(static_cast<Integer>(i->Tag())); };
      smAutoMarkRead->Add(i);
    }
    // The radio marks are worked out anew each time the submenu opens, so they follow the setting
    // wherever it was changed. A stored delay that is not among the five tags leaves the items
    // unchecked.
    smAutoMarkRead->OnPopup = [this](TObject*) {
      const Integer current = dm != nullptr ? dm->Settings.MailPreviewMsgReadTimeout : 0;
      for (Integer k = 0; k < smAutoMarkRead->Count(); ++k)
        smAutoMarkRead->Items(k)->SetChecked(smAutoMarkRead->Items(k)->Tag() == current);
    };
    messages->Add(smAutoMarkRead);
    separator(messages);
    for (TAction* a : {actRunRules, actRunRulesOnFolder, actHighlightDuplicates}) item(messages, a);
  }
  if (navigator != nullptr) {
    separator(navigator);
    for (TAction* a : {actEmptyDeletedFolder, actEmptyJunkFolder}) item(navigator, a);
  }
  // The list's context menu.
  auto* popup = new TSpTBXPopupMenu(&Form);
  popup->SetName("pmMailsList");
  for (TAction* a : {actOpenMail, actReplyMail, actReplyAll, actForwardMail, actSendSelectedMail}) item(popup->Items(), a);
  separator(popup->Items());
  markMenu(popup->Items(), "smListMarkMails");
  for (TAction* a : {actDeletMail, actMovMails, actArchive, actChangeColorOfMail, actCreateLinkTo, actRunRules})
    item(popup->Items(), a);
  Form.vstMailsList->SetPopupMenu(popup);
  // A double click on a message opens it or answers it, as the setting says.
  Form.vstMailsList->OnDblClick = [this](TObject*) {
    TAction* action = dm != nullptr && dm->Settings.OpenMessOnDblClick ? actOpenMail : actReplyMail;
    // The action is updated first, since its enabled state may date from another focused row. On a
    // group row the update disables it and the double click does nothing.
    action->Update();
    if (action->Enabled()) action->Execute();
  };
}

// ============================================================================
// compose, reply, forward, open
// ============================================================================

bool TMailMessageCommands::FocusedStored(TMailListRow& Row, AnsiString& Bytes) const {
  // Fetches the focused message for reply, forward and open. It fails for a group row, a row
  // without a positive id, a null data module or a message that cannot be read. After a true
  // result the callers may therefore use dm without testing it again.
  const TMailListRow* focused = Form.Row(Form.vstMailsList->FocusedNode());
  if (focused == nullptr || focused->IsGroup() || focused->Id <= 0 || dm == nullptr) return false;
  // A copy, not a pointer, because the callers go on to mark messages and open windows and still
  // need the values as they were when the command started.
  Row = *focused;
  Integer folder = 0, mailType = 0;
  return MailMsgStoredMessage(Row.Id, Bytes, folder, mailType);
}

// The new window is also remembered in LastEditor, which therefore names the latest one opened
// through this class.
TMailMsgForm* TMailMessageCommands::OpenStored(const AnsiString& Bytes, const WideString& Caption) {
  LastEditor = TMailMsgForm::OpenStoredCopy(Bytes, Caption);
  return LastEditor;
}

// The order matters: the body goes into the editor first, because once the parts are cleared the
// message has nothing left to load it from. The attachment list is refreshed after the clearing,
// so it shows what will really be sent along.
void TMailMessageCommands::ShowLoaded(TMailMsgForm& Editor, bool ClearParts) {
  Editor.LoadMessageBody();
  if (ClearParts) {
    Editor.MailMessage->MessageParts.Clear();
    Editor.MailMessage->Body.Clear();
  }
  Editor.RefreshAttachmentList();
  Editor.RefreshHeaderList();
  Editor.Show();
}

TMailMsgForm* TMailMessageCommands::actReplyMailExecute(bool All) {
  TMailListRow row;
  AnsiString bytes;
  if (!FocusedStored(row, bytes)) return nullptr;
  // Marks the whole selection as read, not the focused message alone, and does so before the type
  // of the message is looked at.
  Form.MarkMessages(false, 0);
  // A draft cannot be answered, so it is opened for editing instead, and that window is the
  // result.
  if (row.MailType == 1) {
    TMailMsgForm* draft = actOpenMailExecute();
    if (draft != nullptr) draft->SetIsModified(false);
    return draft;
  }
  if (row.MailType == 3) return nullptr;
  TMailMsgForm* editor = OpenStored(bytes, u"Vellumix - Reply to Message");
  editor->IsReply = true;
  editor->MessageId = row.Id;
  editor->MessageFolderId = row.FolderId;
  editor->EditorMode = 1;
  editor->SetShowHint(Application->ShowHint());
  TIdMessage& message = *editor->MailMessage;
  // Kept now because ClearSourceHeader later removes the Message-ID of the source. It returns
  // below as the In-reply-to header, which ties the answer to the message it belongs to.
  const AnsiString answered = message.MsgId;
  // Read before the message's From is overwritten with the user's own address further down. After
  // that the original sender would no longer be available here.
  WideString to = message.From.Address;
  WideString cc;
  // With exactly one recipient, Reply All addresses the sender alone, as Reply does. With two
  // recipients A and B the To field becomes the sender, A and B, and the copy list is carried over
  // as well.
  if (All && message.Recipients.Count() != 1) {
    to = message.From.Address + u", " + message.Recipients.EMailAddresses();
    cc = message.CCList.EMailAddresses();
  }
  const WideString sender = MmcSenderAddress();
  message.From = TIdEMailAddressItem(WideString(), sender);
  editor->SetFields(sender, to, MailReplySubject(row.Subject), cc, WideString());
  ShowLoaded(*editor, dm->Settings.ClearAttachmentsBeforeReply);
  editor->InsertReplyHeader();
  editor->ClearSourceHeader();
  if (!answered.empty()) message.ExtraHeaders.SetValues("In-reply-to", answered);
  // The fields, the body and the reply header were filled in by the program. Clearing the flag at
  // the end keeps them from counting as the user's changes.
  editor->SetIsModified(false);
  return editor;
}

TMailMsgForm* TMailMessageCommands::actForwardMailExecute() {
  TMailListRow row;
  AnsiString bytes;
  if (!FocusedStored(row, bytes)) return nullptr;
  // Tested before anything is marked, so a refused draft leaves the read state of the selection
  // untouched.
  if (row.MailType == 1) {
    if (dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"You cannot Forward a Draft Message.");
    return nullptr;
  }
  Form.MarkMessages(false, 0);
  const WideString sender = MmcSenderAddress();
  TMailMsgForm* editor = OpenStored(bytes, u"Vellumix - Forward Message");
  editor->IsReply = false;
  // A forward is a message of its own, so the editor is not tied to the row it came from. A reply,
  // by contrast, carries the id and the folder of the message it answers.
  editor->MessageId = -1;
  editor->EditorMode = 0;
  TIdMessage& message = *editor->MailMessage;
  message.From = TIdEMailAddressItem(WideString(), sender);
  editor->SetFields(sender, WideString(), MailSectionForwardSubject(row.Subject), WideString(), WideString());
  ShowLoaded(*editor, dm->Settings.ClearAttachmentsBeforeForward);
  editor->InsertForwardHeader();
  // The forwarded copy is a new message: the source's Message-ID and
  // signature lines are not sent again.
  editor->ClearSourceHeader();
  editor->SetIsModified(false);
  return editor;
}

TMailMsgForm* TMailMessageCommands::actOpenMailExecute() {
  TMailListRow row;
  AnsiString bytes;
  if (!FocusedStored(row, bytes)) return nullptr;
  Form.MarkMessages(false, 0);
  const bool isDraft = row.MailType == 1;
  TMailMsgForm* editor = OpenStored(bytes, isDraft ? u"Vellumix - Edit Draft Message" : u"Vellumix - Message");
  TIdMessage& message = *editor->MailMessage;
  editor->MessageId = row.Id;
  editor->MessageFolderId = row.FolderId;
  // A draft goes back into an editable window and keeps its row id in DraftId. Its sender and
  // recipients come from the list row, whereas subject and copies are read from the stored
  // message.
  if (isDraft) {
    editor->DraftId = row.Id;
    editor->IsReply = false;
    editor->EditorMode = 0;
    editor->SetFields(row.SentFrom, row.SentTo, message.Subject, message.CCList.EMailAddresses(),
                      message.BccList.EMailAddresses());
    ShowLoaded(*editor, false);
  } else {
    editor->IsReply = true;
    // The commands here use three modes: 0 for a text to be written, as with drafts and forwards,
    // 1 for a reply and 2 for reading. Mode 2 goes with the read-only switch below.
    editor->EditorMode = 2;
    editor->SetFields(message.From.Text(), message.Recipients.EMailAddresses(), message.Subject,
                      message.CCList.EMailAddresses(), message.BccList.EMailAddresses());
    editor->LoadMessageBody();
    editor->SetReadOnly(true);
    editor->RefreshAttachmentList();
    editor->RefreshHeaderList();
    editor->Show();
  }
  editor->FocusEditor();
  editor->SetIsModified(false);
  return editor;
}

// ============================================================================
// send from the Outbox
// ============================================================================

void TMailMessageCommands::actSendSelectedMailExecute() {
  // Finds the account that fits the sender of the focused Outbox message and starts sending that
  // one message. The search has two passes: an account whose address occurs in the sender text,
  // and failing that one with the same domain. A sender without an "@" ends the command without a
  // message.
  if (dm == nullptr || !dm->Table("Folders").GetActive() || Form.vstMailsTree->FocusedNode() == nullptr) return;
  const TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
  if (row == nullptr || row->IsGroup() || row->Id <= 0 || Form.vstMailsList->SelectedCount() == 0) return;
  if (row->SentFrom.find(u'@') == WideString::npos) return;
  // Sender and id are copied because accounts are loaded and questions may be shown before they
  // are used, and the row pointer is not relied on across that.
  const WideString from = row->SentFrom;
  const Integer id = row->Id;
  dm->LoadMailAccounts();
  const auto& accounts = dm->SendAccounts;
  if (accounts.empty()) {
    if (MmcAsk(TDataModuleMessage::Error,
               u"Unable to perform this operation because you need to setup at least one active mail account with a "
               u"valid SMTP Host server in Vellumix.",
               {u"Manage &Accounts", u"Clos&e", u"&Cancel"}) == mrFirstButton &&
        dm->actManageMailAccounts != nullptr)
      dm->actManageMailAccounts->Execute();
    return;
  }
  // Both loops stop at the first hit, so the order of the accounts decides between several that
  // fit. An empty account address must be passed over here, because an empty text would be found
  // in any sender.
  Integer chosen = -1;
  for (std::size_t i = 0; i < accounts.size() && chosen < 0; ++i)
    if (!accounts[i]->FromAddress.empty() && MmcContainsText(from, accounts[i]->FromAddress))
      chosen = static_cast<Integer>(i);
  if (chosen < 0) {
    // For a sender at "host" an account at "HOST" fits, since both domains are raised to upper
    // case. The test for an empty domain keeps a sender that ends in "@" from matching an account
    // address that ends the same way.
    const WideString domain = WideUpperCase(MailAddressDomain(from));
    for (std::size_t i = 0; i < accounts.size() && chosen < 0; ++i) {
      const WideString address = Trim(accounts[i]->FromAddress);
      if (address.find(u'@') != WideString::npos && !domain.empty() &&
          WideUpperCase(MailAddressDomain(address)) == domain)
        chosen = static_cast<Integer>(i);
    }
  }
  if (chosen < 0) {
    if (dm->Dialogs != nullptr)
      dm->Dialogs->ShowMessage(TDataModuleMessage::Information,
                               u"Vellumix is unable to ascertain which account to use to send this message. ");
    return;
  }
  if (dm->Settings.ConfirmBestGuessAccount &&
      MmcAsk(TDataModuleMessage::Information,
             u"Do you want to send this message using the account:  " + accounts[static_cast<std::size_t>(chosen)]->Name,
             {u"&Send now", u"&Dont Send", u"&Cancel"}) != mrFirstButton)
    return;
  // Passes the position in dm->SendAccounts, not an account id, so the list must keep its order
  // between the search above and this call.
  dm->StartSendingMail(chosen, id);
}

// ============================================================================
// delete, move, purge
// ============================================================================

bool TMailMessageCommands::PurgeMessages(const std::vector<std::pair<Integer, Integer>>& IdAndBody, Integer FolderId,
                                         bool Progress) {
  // Erases messages with their bodies and links. With FolderId above 0 the ids must be the
  // contents of that folder, whose rows are then deleted together; otherwise the rows go one at a
  // time. False means there was no connection; a failed statement raises an exception, which both
  // callers show to the user.
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return false;
  Tdm& d = *dm;
  TPlixDBQuery work(&d.VxOrg());
  work.SetDatabaseName(d.VxOrg().DatabaseName());
  TPlixDBQuery links(&d.VxOrg());
  links.SetDatabaseName(d.VxOrg().DatabaseName());
  const bool progress = Progress && IdAndBody.size() > static_cast<std::size_t>(MmcQuietRows);
  const Integer n = static_cast<Integer>(IdAndBody.size());
  if (progress) d.SetMailStatusText(u"Removing Messages...");
  // One transaction covers the whole set, so a failure halfway cannot leave rows without bodies or
  // links to messages that are gone.
  RunInOneTransaction(d.VxOrg(), [&] {
    Integer number = 0;
    for (const auto& [id, body] : IdAndBody) {
      ++number;
      if (progress) d.RefreshMailStatus(u"Removing Message " + MmcNum(number) + u" of " + MmcNum(n));
      // A message removed on its own goes row by row; a whole folder's
      // rows go in one statement after their bodies.
      if (FolderId <= 0) MmcExec(work, "DELETE FROM EmailList WHERE id=\"" + IntToStr(id) + "\";");
      MmcExec(work, FolderId > 0 ? "DELETE FROM EmailBody WHERE id=\"" + IntToStr(body) + "\"; "
                                 : "DELETE FROM EmailBody WHERE id=\"" + IntToStr(body) + "\";");
      // A link can have the message at either end, so both sides are tested. The kind is tested
      // together with the id, because a record of another kind may carry the same number.
      links.GetSQL().SetText(
          u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND (ToIdType = "
          u":Kind2));");
      links.ParamByName("Id1")->SetAsInteger(id);
      links.ParamByName("Kind1")->SetAsInteger(MmcMessageKind);
      links.ParamByName("Id2")->SetAsInteger(id);
      links.ParamByName("Kind2")->SetAsInteger(MmcMessageKind);
      links.ExecSQL();
    }
    // The folder is empty after this statement, so its counters are set to 0 outright instead of
    // being reduced message by message. The loop covers the ten read columns, numofread_user1 to
    // numofread_user10.
    if (FolderId > 0) {
      MmcExec(work, "DELETE FROM EmailList WHERE FolderId=\"" + IntToStr(FolderId) + "\"; ");
      AnsiString counters = "UPDATE Folders SET NumOfItems=0";
      for (Integer g = 1; g <= 10; ++g) counters += ", numofread_user" + IntToStr(g) + "=0";
      MmcExec(work, counters + " WHERE id=\"" + IntToStr(FolderId) + "\";");
    }
  });
  if (progress) d.ClearMailStatusText();
  // Runs after the transaction has ended. If the deletion fails, the exception skips this step and
  // the postings of messages that still exist are kept.
  if (d.Hooks.DeleteRecordPostings)
    for (const auto& entry : IdAndBody) d.Hooks.DeleteRecordPostings("EmailList", entry.first);
  return true;
}

void TMailMessageCommands::actDeletMailExecute() {
  if (dm == nullptr || Form.vstMailsList->SelectedCount() == 0 || Form.vstMailsTree->FocusedNode() == nullptr) return;
  Tdm& d = *dm;
  const bool inDeleted = Form.HasCurrentNode && Form.CurrentNode.FolderType == MmcDeletedType;
  if (!inDeleted) {
    // Without a deleted folder there is nowhere to move the messages, and the command ends rather
    // than erasing them.
    const Integer deleted = Form.DeletedFolderId();
    if (deleted <= 0) return;
    if (!MmcConfirmOnce(d.Settings.ConfirmMoveItem, TDataModuleMessage::Warning,
                        u"Are you sure you want to move the selected messages to the deleted folder?",
                        u"&Move to Deleted"))
      return;
    // The 1 asks MoveMessages to stay in the current folder and select another message, so several
    // deletions can follow one another.
    Form.MoveMessages(deleted, 1);
    return;
  }
  if (!MmcConfirmOnce(d.Settings.ConfirmDeleteItem, TDataModuleMessage::Warning,
                      u"Are you sure you want to completely delete the selected messages?", u"&Delete"))
    return;
  // The row after the removed ones is the one shown once the list reloads.
  if (const TMailListRow* next = Form.Row(FirstTopLevelNode(Form.vstMailsList)); next != nullptr && next->Id > 0)
    d.DatabaseState.CurrentMailID = next->Id;
  std::vector<std::pair<Integer, Integer>> purge;
  // Ids and body ids are gathered before anything is deleted; PurgeMessages needs no access to the
  // list. Selected group rows are left out by MessageNodes, so deleting one does not delete the
  // messages beneath it.
  for (TVirtualNode* n : MessageNodes(false)) purge.emplace_back(Form.Row(n)->Id, Form.Row(n)->BodyId);
  try {
    PurgeMessages(purge, 0, false);
  } catch (const std::exception& e) {
    if (d.Dialogs != nullptr) d.Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(e.what()));
  }
  if (TVirtualNode* node = Form.vstMailsTree->FocusedNode()) d.RefreshNavigationTree(Form.vstMailsTree, node);
}

void TMailMessageCommands::actMovMailsExecute() {
  if (dm == nullptr || Form.vstMailsList->SelectedCount() == 0 || Form.vstMailsTree->FocusedNode() == nullptr) return;
  // A negative result is taken as no choice. The 0 in the next call lets the window follow the
  // messages, or reload the current folder, as the setting says.
  const Integer chosen = dm->ChooseFolder(MmcMailTopType, MmcUserFolderType, Form.CurrentNode.id);
  if (chosen >= 0) Form.MoveMessages(chosen, 0);
}

// ============================================================================
// colour, flags, links
// ============================================================================

void TMailMessageCommands::actChangeColorOfMailExecute() {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  const TMailListRow* focused = Form.Row(Form.vstMailsList->FocusedNode());
  // The dialog starts from the colour of the focused message. If that is the value for "none", or
  // no message is focused, it starts from the window colour, converted to a plain RGB number
  // because clWindow is a system colour.
  Integer colour = focused != nullptr && focused->Id > 0 && focused->RowColor != MailNoRowColor
                       ? focused->RowColor
                       : static_cast<Integer>(ColorToRGB(clWindow));
  if (!dm->ColorDialog(colour)) return;
  TPlixDBTable& list = dm->Table("EmailList");
  for (TVirtualNode* n : MessageNodes(false)) {
    TMailListRow* row = Form.Row(n);
    if (!list.Locate("id", Variant(row->Id), {})) continue;
    list.Edit();
    // The colour of a message's card is stored in the column SpamIndex. RunRules writes its colour
    // to the same column, so both must treat the value alike.
    list.SetInteger("SpamIndex", colour);
    list.Post();
    // The row in memory follows after the post, so a message no longer found in the table keeps
    // its old colour on screen.
    row->RowColor = colour;
    Form.RefreshCard(*row);
  }
  Form.vstMailsList->Invalidate();
  Form.FillCardView();
}

void TMailMessageCommands::FlagMarkerClick(TObject* Sender) {
  if (dm == nullptr) return;
  const auto* item = dynamic_cast<TTBCustomItem*>(Sender);
  // The marker comes from one of three places. A menu item gives its tag; the button
  // TBXSubmenuItem31 itself repeats the marker used last; and a call without a menu item, as after
  // a new marker was typed in, takes dm->PendingFlagId.
  const Integer marker = item != nullptr && item != Form.TBXSubmenuItem31 ? static_cast<Integer>(item->Tag())
                         : item != nullptr                              ? Form.FlagMarkerTag
                                                                        : dm->PendingFlagId;
  if (!dm->Table("Folders").GetActive() || Form.vstMailsTree->FocusedNode() == nullptr) return;
  const TMailListRow* focused = Form.Row(Form.vstMailsList->FocusedNode());
  if (focused == nullptr || focused->Id < 0) return;
  // Done before the loop, because the rows below take their image from this button. Marker 0
  // removes the flag and leaves the button's last marker in place.
  if (marker > 0) {
    Form.FlagMarkerTag = marker;
    Form.TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(marker));
  }
  TPlixDBTable& list = dm->Table("EmailList");
  for (TVirtualNode* n : MessageNodes(false)) {
    TMailListRow* row = Form.Row(n);
    if (!list.Locate("id", Variant(row->Id), {})) continue;
    list.Edit();
    list.SetInteger("FlagId", marker);
    list.Post();
    // The name is emptied and its loaded mark reset together, so the old flag name is not shown
    // and the new one is looked up when next needed.
    row->FlagName.clear();
    row->FlagNameLoaded = false;
    row->FlagId = marker;
    row->FlagImage = marker == 0 ? -1 : Form.TBXSubmenuItem31->ImageIndex();
    Form.RefreshCard(*row);
  }
  Form.vstMailsList->Invalidate();
  Form.FillCardView();
}

void TMailMessageCommands::TBXSubmenuItem31Click() {
  if (Form.FlagMarkerTag >= 0) FlagMarkerClick(Form.TBXSubmenuItem31);
}

void TMailMessageCommands::bfmAddNewFlagMarkerAcceptText(WideString& Text, bool& Accept) {
  // The typed text is not accepted into the edit box; it serves only to create the marker. When
  // that succeeds, the call with a null sender sets the new marker on the selected messages.
  Accept = false;
  if (dm == nullptr || Trim(Text).empty()) return;
  if (dm->AddFlagMarker(Text) > 0) FlagMarkerClick(nullptr);
}

void TMailMessageCommands::actCreateLinkToExecute() {
  if (dm == nullptr || !dm->Table("Folders").GetActive() || Form.vstMailsTree->FocusedNode() == nullptr) return;
  const TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
  if (row == nullptr || row->IsGroup() || row->Id < 0) return;
  const Integer id = row->Id;
  // The list of links is rebuilt only if a link was really added, so a cancelled choice leaves it
  // as it is.
  if (dm->ChooseAndAddLink(MmcMessageKind, id)) dm->ListItemLinks(Form.vstMailLinks, id, MmcMessageKind);
}

// ============================================================================
// read delay
// ============================================================================

void TMailMessageCommands::SpTBXItem153Click(Integer Delay) {
  // Stores the delay and applies it to the running timer. 5000 gives an interval of five seconds
  // and starts it; 0 stops the timer first and then clears its interval, so that messages are no
  // longer marked by time.
  if (dm != nullptr) dm->Settings.MailPreviewMsgReadTimeout = Delay;
  if (Delay > 0) {
    MailMsgReadTimer->SetInterval(static_cast<Cardinal>(Delay));
    MailMsgReadTimer->SetEnabled(true);
  } else {
    MailMsgReadTimer->SetEnabled(false);
    MailMsgReadTimer->SetInterval(0);
  }
}

// ============================================================================
// rules, archive, empty folders, duplicates
// ============================================================================

void TMailMessageCommands::RunRules(bool WholeFolder) {
  // Takes the selected messages or the whole list and lets the rules judge one message after the
  // other. A message that cannot be read, parsed or written is skipped and the walk continues,
  // which is why the transaction lies inside the loop.
  const std::vector<TVirtualNode*> nodes = MessageNodes(WholeFolder);
  if (dm == nullptr || nodes.empty()) return;
  Tdm& d = *dm;
  d.LoadMailRules();
  TPlixDBTable& list = d.Table("EmailList");
  const Integer group = d.SignInState().UserMailIndex;
  Integer changes = 0;
  for (TVirtualNode* n : nodes) {
    // A copy, so the folder and read state used for the counts are those from before the rules
    // acted.
    const TMailListRow row = *Form.Row(n);
    AnsiString bytes;
    Integer folder = 0, mailType = 0;
    if (!MailMsgStoredMessage(row.Id, bytes, folder, mailType) || bytes.empty()) continue;
    TIdMessage message;
    message.NoDecode = true;
    try {
      message.LoadFromBytes(bytes);
    } catch (const std::exception&) {
      continue;
    }
    TMailRuleOutputs outcome;
    // Preset to the folder the message is in. If no rule names another one, the comparison below
    // finds no difference and the message is not moved.
    outcome.Folder = row.FolderId;
    outcome.PutInFolder = true;
    d.ApplyMailRules(2, message, WideString(), WideString(), outcome);
    const bool moves = outcome.PutInFolder && outcome.Folder != row.FolderId && outcome.Folder > 0;
    // Counts what was written for this message. It stays 0 when the row is not found, since the
    // return leaves just the transaction's function, and the tree counts below are then left
    // alone.
    Integer tally = 0;
    try {
      RunInOneTransaction(d.VxOrg(), [&] {
        if (!list.Locate("id", Variant(row.Id), {})) return;
        list.Edit();
        if (outcome.SetFlag && outcome.FlagId >= 0) {
          list.SetInteger("FlagId", outcome.FlagId);
          ++tally;
        }
        if (outcome.Colour > 0) {
          list.SetInteger("SpamIndex", outcome.Colour);
          ++tally;
        }
        if (moves) {
          list.SetInteger("FolderId", outcome.Folder);
          ++tally;
        }
        list.Post();
        if (moves) {
          // Both folders' counts follow the message, as a move does.
          TPlixDBQuery counts(&d.VxOrg());
          counts.SetDatabaseName(d.VxOrg().DatabaseName());
          // The read counters exist for groups 0 to 9, so for other groups the message is moved as
          // unread as far as the stored counters go.
          const bool read = row.ReadBy(group) && group >= 0 && group < 10;
          MmcExec(counts, MailFolderCountStatement(false, read, group, row.FolderId));
          MmcExec(counts, MailFolderCountStatement(true, read, group, outcome.Folder));
          ++tally;
        }
      });
    } catch (const std::exception&) {
      // Rolled back: this message stays as it was, the walk goes on.
      continue;
    }
    // The tree is adjusted after the transaction has ended, so it does not run ahead of the
    // database. A read message takes one item and one read from the old folder and adds both to
    // the new one. AdjustFolderNodeCount itself ignores the read part for groups without a
    // counter.
    if (moves && tally > 0) {
      const bool read = row.ReadBy(group);
      Form.AdjustFolderNodeCount(row.FolderId, -1, true, read ? -1 : 0);
      Form.AdjustFolderNodeCount(outcome.Folder, 1, true, read ? 1 : 0);
    }
    changes += tally;
  }
  if (changes > 0)
    if (TVirtualNode* node = Form.vstMailsTree->FocusedNode()) d.RefreshNavigationTree(Form.vstMailsTree, node);
}

void TMailMessageCommands::actArchiveExecute() {
  if (dm == nullptr || !dm->SignInState().HasRight(MmcRightDelete) || !dm->Table("Folders").GetActive()) return;
  TVirtualNode* folderNode = Form.vstMailsTree->FocusedNode();
  const TFolderNodeData* folder = Form.vstMailsTree->GetNodeRecord<TFolderNodeData>(folderNode);
  const TMailListRow* row = Form.Row(Form.vstMailsList->FocusedNode());
  if (folder == nullptr || row == nullptr || row->IsGroup() || row->Id <= 0) return;
  if (folder->Name.substr(0, 7) == u"Archive") return;
  // The month of the focused message names the folder for the whole selection. Selected messages
  // from other months go into that same folder.
  const WideString name = MailArchiveFolderName(row->SentDate, row->ReceivedDate);
  Integer target = 0;
  Form.vstMailsTree->SetExpanded(folderNode, true);
  // An archive folder of this exact name directly under the current folder is used again; the loop
  // ends at the first one found. Only if there is none is a new folder made below.
  for (Cardinal c = 0; c < folderNode->ChildCount() && target == 0; ++c)
    if (const TFolderNodeData* data = Form.vstMailsTree->GetNodeRecord<TFolderNodeData>(folderNode->Child(c));
        data != nullptr && data->Name == name)
      target = data->id;
  if (target == 0) {
    TVirtualNode* made = dm->AddFolderNodeItalic(Form.vstMailsTree, folderNode, name, WideString(), Now(),
                                                  MmcUserFolderType);
    if (const TFolderNodeData* data = Form.vstMailsTree->GetNodeRecord<TFolderNodeData>(made)) target = data->id;
  }
  if (target > 0) Form.MoveMessages(target, 0);
}

void TMailMessageCommands::EmptyFolder(bool Junk) {
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  Tdm& d = *dm;
  const Integer folder = Junk ? Form.JunkFolderId() : Form.DeletedFolderId();
  if (folder <= 0) return;
  if (!MmcConfirmOnce(d.Settings.ConfirmDeleteItem, TDataModuleMessage::Confirmation,
                      Junk ? WideString(u"Are you sure you want to erase all messages from the root of the Junk "
                                        u"Folder? Once deleted, you will not be able to retrieve the items.")
                           : WideString(u"Are you sure you want to remove all messages from the root of the Deleted "
                                        u"Folder?\r\nWARNING: This may take a long time."),
                      Junk ? u"&Remove Junk Messages" : u"&Remove Deleted Messages"))
    return;
  MmcBusy(true);
  try {
    std::vector<std::pair<Integer, Integer>> purge;
    {
      // The pairs are read completely inside this block, so the query is gone before PurgeMessages
      // begins to delete the rows it was reading.
      TPlixDBQuery rows(&d.VxOrg());
      rows.SetDatabaseName(d.VxOrg().DatabaseName());
      rows.GetSQL().SetText(u"SELECT id, BodyId FROM EmailList WHERE FolderId=\"" + MmcNum(folder) + u"\"; ");
      rows.Open();
      for (rows.First(); !rows.GetEof(); rows.Next()) purge.emplace_back(rows.GetInteger("id"), rows.GetInteger("BodyId"));
    }
    // Emptying Junk shows no progress.
    PurgeMessages(purge, folder, !Junk);
    // The stored counters were set to 0 by PurgeMessages. The tree keeps its own copy in the node,
    // which has to be reset as well or the old numbers would be drawn until the next load.
    if (TFolderNodeData* data = Form.vstMailsTree->GetNodeRecord<TFolderNodeData>(Form.FindFolderNode(folder))) {
      data->NumOfItems = 0;
      data->ReadCounts.fill(0);
    }
    Form.vstMailsTree->Invalidate();
    if (TVirtualNode* node = Form.vstMailsTree->FocusedNode()) d.RefreshNavigationTree(Form.vstMailsTree, node);
  } catch (const std::exception& e) {
    // Catching the error here lets control reach the line that takes the busy cursor away again.
    if (d.Dialogs != nullptr) d.Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(e.what()));
  }
  MmcBusy(false);
}

void TMailMessageCommands::actHighlightDuplicatesExecute() {
  const std::vector<TVirtualNode*> nodes = MessageNodes(true);
  // Marks left from an earlier run would hide rows from this comparison, so they are reset first.
  for (TVirtualNode* n : nodes) Form.Row(n)->Mark = 0;
  // Compares the rows pair by pair, so the work grows with the square of the list's length. The
  // first message of a set of equals stays unmarked and the others get a mark. With equal rows A,
  // B and C, A marks B and C; both are then skipped as starting points, and the result is a
  // selection of B and C that can be deleted while A remains.
  for (std::size_t a = 0; a < nodes.size(); ++a) {
    const TMailListRow& first = *Form.Row(nodes[a]);
    if (first.Mark != 0) continue;
    for (std::size_t b = 0; b < nodes.size(); ++b) {
      TMailListRow& other = *Form.Row(nodes[b]);
      if (b == a || other.Mark != 0) continue;
      if (other.SentFrom == first.SentFrom && other.SentTo == first.SentTo && other.RawSentFrom == first.RawSentFrom &&
          other.RawSentTo == first.RawSentTo && other.Subject == first.Subject && other.Size == first.Size)
        ++other.Mark;
    }
  }
  Form.vstMailsList->ClearSelection();
  TVirtualNode* firstSelected = nullptr;
  for (TVirtualNode* n : nodes)
    if (Form.Row(n)->Mark > 0) {
      Form.vstMailsList->SetSelected(n, true);
      if (firstSelected == nullptr) firstSelected = n;
    }
  if (firstSelected != nullptr) Form.vstMailsList->ScrollIntoView(firstSelected, true);
}

// ============================================================================
// the window's operations for other units
// ============================================================================

void TMailsForm::MoveMessages(Integer TargetFolderId, Integer StayInFolder) {
  // Moves the selected messages in three stages: the database, then the counts kept in memory,
  // then the list and the focus. StayInFolder other than 0 keeps the current folder open; with 0
  // the setting decides between going to the target folder and reloading the current one.
  if (dm == nullptr || TargetFolderId < 0 || vstMailsTree->FocusedNode() == nullptr) return;
  Tdm& d = *dm;
  TPlixDBTable& list = d.Table("EmailList");
  if (!list.GetActive()) return;
  std::vector<TVirtualNode*> nodes;
  // The selection is copied before any work starts, so the walk does not depend on the list
  // staying unchanged while messages are moved.
  for (TVirtualNode* n = vstMailsList->GetFirstSelected(); n != nullptr; n = vstMailsList->GetNextSelected(n))
    nodes.push_back(n);
  if (nodes.empty()) return;
  TVirtualNode* next = FirstTopLevelNode(vstMailsList);
  // Taken before rows are removed, while the list is still complete. 0 stands for no message to go
  // to.
  const Integer nextId = Row(next) != nullptr && Row(next)->Id > 0 ? Row(next)->Id : 0;
  const Integer count = static_cast<Integer>(nodes.size());
  const bool progress = count > MmcQuietRows;
  if (progress) d.SetMailStatusText(u"Moving Messages...");
  const Integer group = d.SignInState().UserMailIndex;
  // One transaction for the whole move: the rows and the counts of both
  // folders change together or not at all.
  struct TMoved {
    // The old folder and the read state are noted for the counts that are updated after the
    // transaction, when the database already holds the new folder.
    TMailListRow* Row;
    Integer From;
    bool Read;
  };
  std::vector<TMoved> moved;
  std::map<Integer, TMailFolderDelta> deltas;
  try {
    RunInOneTransaction(d.VxOrg(), [&] {
      TPlixDBQuery counts(&d.VxOrg());
      counts.SetDatabaseName(d.VxOrg().DatabaseName());
      Integer number = 0;
      for (TVirtualNode* n : nodes) {
        ++number;
        TMailListRow* row = Row(n);
        // A message already in the target folder is passed over, as are group rows and rows no
        // longer in the table. They add nothing to the counts and stay in the list.
        if (row != nullptr && !row->IsGroup() && row->Id > 0 && row->FolderId != TargetFolderId &&
            list.Locate("id", Variant(row->Id), {})) {
          const bool read = row->ReadBy(group) && group >= 0 && group < 10;
          list.Edit();
          list.SetInteger("FolderId", TargetFolderId);
          list.Post();
          // Entries of a std::map stay where they are when others are inserted, so the first
          // reference remains good after the second lookup. Moving two messages from folder 5 to
          // 9, one of them read, leaves Items -2 and Read -1 for 5, and Items 2 and Read 1 for 9.
          TMailFolderDelta& from = deltas[row->FolderId];
          TMailFolderDelta& to = deltas[TargetFolderId];
          --from.Items;
          ++to.Items;
          if (read) {
            --from.Read;
            ++to.Read;
          }
          moved.push_back({row, row->FolderId, read});
        }
        if (progress) d.RefreshMailStatus(u"Moving Message " + MmcNum(number) + u" of " + MmcNum(count));
      }
      // One statement per folder touched.
      for (const auto& [folder, delta] : deltas)
        if (delta.Items != 0 || delta.Read != 0) MmcExec(counts, MailFolderDeltaStatement(folder, group, delta));
    });
  } catch (const std::exception& e) {
    // The transaction was rolled back. With the list of moved rows emptied, the steps below change
    // no counts and remove no messages, so the window agrees with the database again.
    moved.clear();
    if (d.Dialogs != nullptr) d.Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(e.what()));
  }
  std::vector<Integer> movedIds;
  // The rows are read here for the last time: the pointers lead into the list, and RemoveItems
  // below takes these rows out of it. The status counts must therefore be finished first.
  for (const TMoved& m : moved) {
    AddToFolderNodeCounts(m.From, -1, group, m.Read ? -1 : 0);
    AddToFolderNodeCounts(TargetFolderId, 1, group, m.Read ? 1 : 0);
    movedIds.push_back(m.Row->Id);
    --ItemCount;
    if (!m.Row->HasRepliedTo) --NotRepliedCount;
    if (m.Row->ReadBy(group))
      --ReadCount;
    else
      --UnreadCount;
    TotalSize -= m.Row->Size;
  }
  if (progress) d.ClearMailStatusText();
  RemoveItems(movedIds);
  UpdateStatusCounts();
  if (StayInFolder != 0) {
    TVirtualNode* focus = nextId > 0 ? d.SelectMailNode(vstMailsList, nextId) : nullptr;
    if (focus == nullptr) ShowRecordDetails(-1);
  } else if (d.Settings.FocuseDestinationFolderAfterDD) {
    d.SelectRootNodeById(vstMailsTree, TargetFolderId);
  } else if (TVirtualNode* node = vstMailsTree->FocusedNode()) {
    d.RefreshNavigationTree(vstMailsTree, node);
  }
  vstMailsTree->Invalidate();
}

// Brings the window up to date after a move made in an editor; it changes no message in the
// database. FromList means the message was opened from this list, so its row is taken out.
// Otherwise the tree goes to the target folder or reloads the current one, as the setting says.
void TMailsForm::MessageMovedByEditor(Integer MessageId, Integer TargetFolderId, bool FromList) {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  if (FromList) {
    TVirtualNode* node = nullptr;
    for (TVirtualNode* n = vstMailsList->GetFirst(); n != nullptr && node == nullptr; n = vstMailsList->GetNext(n))
      if (const TMailListRow* row = Row(n); row != nullptr && !row->IsGroup() && row->Id == MessageId) node = n;
    if (node != nullptr) {
      // The list command acts on the editor's message alone.
      vstMailsList->ClearSelection();
      vstMailsList->SetSelected(node, true);
      if (d.DatabaseState.CurrentMailID == MessageId) ShowRecordDetails(-1);
      const TMailListRow* next = Row(FirstTopLevelNode(vstMailsList));
      const Integer nextId = next != nullptr && next->Id > 0 ? next->Id : 0;
      if (nextId > 0) d.DatabaseState.CurrentMailID = nextId;
      // The status bar's counters lose the row, as after a move from the list.
      const TMailListRow* moved = Row(node);
      --ItemCount;
      if (!moved->HasRepliedTo) --NotRepliedCount;
      if (moved->ReadBy(d.SignInState().UserMailIndex))
        --ReadCount;
      else
        --UnreadCount;
      TotalSize -= moved->Size;
      RemoveItems({MessageId});
      TVirtualNode* focus = nextId > 0 ? d.SelectMailNode(vstMailsList, nextId) : nullptr;
      if (focus == nullptr) ShowRecordDetails(-1);
      UpdateStatusCounts();
    }
  } else if (d.Settings.FocuseDestinationFolderAfterDD) {
    d.SelectRootNodeById(vstMailsTree, TargetFolderId);
  } else if (TVirtualNode* current = vstMailsTree->FocusedNode()) {
    d.RefreshNavigationTree(vstMailsTree, current);
  }
  vstMailsTree->Invalidate();
}

// Changes the numbers held by the tree node and not those in the database, which the caller has to
// write itself. A folder without a node is ignored. Without AddToCount the numbers stay and the
// tree is just redrawn.
void TMailsForm::AdjustFolderNodeCount(Integer FolderId, Integer Delta, bool AddToCount, Integer ReadDelta) {
  TVirtualNode* node = FindFolderNode(FolderId);
  TFolderNodeData* data = node != nullptr ? vstMailsTree->GetNodeRecord<TFolderNodeData>(node) : nullptr;
  if (data == nullptr) return;
  if (AddToCount) {
    data->NumOfItems += Delta;
    const Integer group = dm != nullptr ? dm->SignInState().UserMailIndex : -1;
    if (group >= 0 && group < 10) data->ReadCounts[static_cast<std::size_t>(group)] += ReadDelta;
  }
  vstMailsTree->Invalidate();
}

void TMailsForm::MarkMessages(bool All, Integer Kind) {
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  // Group rows are collected too and are passed over in MarkNodes. They do count towards the
  // number of rows above which progress is shown.
  std::vector<TVirtualNode*> nodes;
  for (TVirtualNode* n = All ? vstMailsList->GetFirst() : vstMailsList->GetFirstSelected(); n != nullptr;
       n = All ? vstMailsList->GetNext(n) : vstMailsList->GetNextSelected(n))
    nodes.push_back(n);
  Commands->MarkNodes(nodes, Kind, static_cast<Integer>(nodes.size()) > MmcQuietRows);
}

void TMailMessageCommands::MarkNodes(const std::vector<TVirtualNode*>& Nodes, Integer Kind, bool Progress) {
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  Tdm& d = *dm;
  TMailsForm& F = Form;
  const Integer count = static_cast<Integer>(Nodes.size());
  const bool progress = Progress;
  if (progress) d.SetMailStatusText(u"Marking Messages...");
  MmcBusy(true);
  const Integer group = d.SignInState().UserMailIndex;
  // One bit per mail group: group 0 has value 1, group 3 has value 8. Outside 0 to 31 the mask is
  // 0, since shifting a 32-bit value that far is undefined, and a mask of 0 keeps Kind 0 from
  // changing anything.
  const Cardinal bit = group >= 0 && group < 32 ? 1u << group : 0u;
  TPlixDBTable& list = d.Table("EmailList");
  // Each message's own folder: a list of the root or of several folders
  // counts in each of them.
  std::map<Integer, Integer> perFolder;
  Integer read = 0, unread = 0, replied = 0, notReplied = 0;
  Integer number = 0;
  // One transaction: each message is posted on its own, the work is
  // committed once.
  RunInOneTransaction(d.VxOrg(), [&] {
  for (TVirtualNode* n : Nodes) {
    ++number;
    TMailListRow* row = F.Row(n);
    if (row != nullptr && !row->IsGroup() && row->Id > 0) {
      // Writes the value the row already has in memory, so the row must be changed before the
      // call. Flag chooses between the reply mark, a boolean, and the read mask, a number. False
      // means the message was not found in the table, and it is then left out of the tallies.
      auto write = [&](const char* Column, bool Flag) {
        if (!list.Locate("id", Variant(row->Id), {})) return false;
        list.Edit();
        if (Flag)
          list.SetBoolean(Column, row->HasRepliedTo);
        else
          list.SetCardinal(Column, row->HasReadMU);
        list.Post();
        return true;
      };
      switch (Kind) {
        // Acts only on messages not yet read by this group, so marking twice does not count twice.
        // With HasReadMU at 5, read by groups 0 and 2, marking for group 1 gives 7; Kind 1 turns 7
        // back into 5. The bits of other groups stay as they are.
        case 0:
          if (!row->ReadBy(group) && bit != 0) {
            row->HasReadMU |= bit;
            if (write("HasReadMU", false)) {
              ++read;
              ++perFolder[row->FolderId];
            }
          }
          break;
        case 1:
          if (row->ReadBy(group)) {
            row->HasReadMU &= ~bit;
            if (write("HasReadMU", false)) {
              ++unread;
              ++perFolder[row->FolderId];
            }
          }
          break;
        case 2:
          if (!row->HasRepliedTo) {
            row->HasRepliedTo = true;
            if (write("HasRepliedTo", true)) ++replied;
          }
          break;
        case 3:
          if (row->HasRepliedTo) {
            row->HasRepliedTo = false;
            if (write("HasRepliedTo", true)) ++notReplied;
          }
          break;
        default: break;
      }
      F.RefreshCard(*row);
    }
    if (progress) d.RefreshMailStatus(u"Marking Message " + MmcNum(number) + u" of " + MmcNum(count));
  }
  });
  // The reply marks have no counter in Folders, so only Kinds 0 and 1 come here, and only for the
  // ten groups that have a column. While mail is being received, the stored counters and those of
  // the tree are left alone at this point.
  if ((Kind == 0 || Kind == 1) && !d.MailReceiving && group >= 0 && group < 10) {
    TPlixDBQuery counter(&d.VxOrg());
    counter.SetDatabaseName(d.VxOrg().DatabaseName());
    for (const auto& [folder, tally] : perFolder) {
      MmcExec(counter, MailReadCounterStatement(Kind == 0, group, tally, folder));
      // The tree follows only if the statement found the folder's row, which keeps the two numbers
      // together.
      if (counter.RowsAffected() > 0) F.AddToFolderNodeCounts(folder, 0, group, Kind == 0 ? tally : -tally);
    }
  }
  if (progress) d.ClearMailStatusText();
  MmcBusy(false);
  // The status counts take the difference of the tallies, of which just one can be above 0 in a
  // call. Three messages newly read lower the unread count by 3 and raise the read count by 3; two
  // newly replied lower the count of unanswered ones by 2.
  F.NotRepliedCount += notReplied - replied;
  F.UnreadCount += unread - read;
  F.ReadCount += read - unread;
  F.UpdateStatusCounts();
  F.vstMailsList->Invalidate();
  F.vstMailsTree->Invalidate();
  F.FillCardView();
}

void TMailsForm::GoToMarkedMessage(bool Forward, Integer Kind) {
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  TVirtualNode* start = vstMailsList->FocusedNode();
  if (start == nullptr) start = vstMailsList->GetFirst();
  if (start == nullptr) return;
  const Integer group = dm->SignInState().UserMailIndex;
  // Searches from the focused row towards one end of the list and does not wrap around. If nothing
  // matches, selection and focus stay as they were.
  for (TVirtualNode* n = Forward ? vstMailsList->GetNext(start) : vstMailsList->GetPrevious(start); n != nullptr;
       n = Forward ? vstMailsList->GetNext(n) : vstMailsList->GetPrevious(n)) {
    const TMailListRow* row = Row(n);
    if (row == nullptr || row->IsGroup() || row->Id <= 0) continue;
    // Uses the same numbers as MarkNodes: 0 read, 1 unread, 2 replied, 3 and above not replied.
    // The read state is that of the signed-in user's mail group.
    const bool match = Kind == 0   ? row->ReadBy(group)
                       : Kind == 1 ? !row->ReadBy(group)
                       : Kind == 2 ? row->HasRepliedTo
                                   : !row->HasRepliedTo;
    if (!match) continue;
    // The old selection is dropped first, so the message found is the only one selected and later
    // commands act on it alone.
    vstMailsList->ClearSelection();
    vstMailsList->SetSelected(n, true);
    vstMailsList->SetFocusedNode(n);
    vstMailsList->ScrollIntoView(n, true);
    return;
  }
}
