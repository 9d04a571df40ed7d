// The messages window's commands on its list rows: compose, reply, reply
// to all, forward, open, send a waiting message of the Outbox, delete,
// move, colour, flag, link, the read and replied marks with the jumps to
// unread messages and the read delay, and the housekeeping of stored
// messages (run the rules, archive, empty Deleted and Junk, duplicates).
// The window owns one object; the operations other units call stay
// members of TMailsForm (MoveMessages, MarkMessages, GoToMarkedMessage,
// AdjustFolderNodeCount).
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TAction;
class TCustomRichView;
class TDropComboTarget;
class TMailListRow;
class TMailMsgForm;
class TMailsForm;
class TObject;
class TSpTBXItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTimer;
class TTBCustomItem;
class TVirtualNode;

// The statement that changes the read counter of mail group Group (0 to 9)
// of one folder by Count: "UPDATE Folders SET numofread_userN=numofread_userN+"
// (or "-"), Count, " WHERE id=" and the folder id in double quotes, ";".
AnsiString MailReadCounterStatement(bool Increment, Integer Group, Integer Count, Integer FolderId);
// What a move changes in one folder: its items and the signed-in group's
// read counter.
struct TMailFolderDelta {
  Integer Items = 0;
  Integer Read = 0;
};
// "UPDATE Folders SET NumOfItems=NumOfItems-2, numofread_user1=numofread_user1-1
// WHERE id=\"7\";" (the read counter only when it changes and Group is 0 to 9).
AnsiString MailFolderDeltaStatement(Integer FolderId, Integer Group, const TMailFolderDelta& Delta);
// The name of the archive folder of a message: "Archive: " and "mmm yyyy"
// of its sent date when that is above 1, else of its received date.
WideString MailArchiveFolderName(TDateTime SentDate, TDateTime ReceivedDate);
// "Fw: " in front unless "Fw:" occurs anywhere, ignoring case.
WideString MailSectionForwardSubject(const WideString& Subject);
// The domain of an address text: after the first "@" of the trimmed text,
// every "<", ">" and double quote removed; empty without "@".
WideString MailAddressDomain(const WideString& Address);

class TMailMessageCommands {
public:
  explicit TMailMessageCommands(TMailsForm& Form);

  TMailsForm& Form;

  TAction* actComposeMail = nullptr;
  TAction* actReplyMail = nullptr;
  TAction* actReplyAll = nullptr;
  TAction* actForwardMail = nullptr;
  TAction* actOpenMail = nullptr;
  TAction* actSendSelectedMail = nullptr;
  TAction* actDeletMail = nullptr;
  TAction* actMovMails = nullptr;
  TAction* actChangeColorOfMail = nullptr;
  TAction* actCreateLinkTo = nullptr;
  // Read, unread, replied, not replied; the selection, then every row.
  TAction* actMarkSelected[4] = {};
  TAction* actMarkAll[4] = {};
  TAction* actMarkMails = nullptr;
  TAction* actGoToNextUnread = nullptr;
  TAction* actGoToPreviousUnread = nullptr;
  TAction* actRunRules = nullptr;
  TAction* actRunRulesOnFolder = nullptr;
  TAction* actArchive = nullptr;
  TAction* actEmptyDeletedFolder = nullptr;
  TAction* actEmptyJunkFolder = nullptr;
  TAction* actHighlightDuplicates = nullptr;
  // "Auto Mark Message as Read..." with its five delays.
  TSpTBXSubmenuItem* smAutoMarkRead = nullptr;
  TTimer* MailMsgReadTimer = nullptr;

  // The editors the commands opened last (nullptr for none); they free
  // themselves when closed.
  TMailMsgForm* LastEditor = nullptr;

  // The handlers. Reply and open give the editor they opened.
  TMailMsgForm* actReplyMailExecute(bool All);
  TMailMsgForm* actForwardMailExecute();
  TMailMsgForm* actOpenMailExecute();
  void actSendSelectedMailExecute();
  void actDeletMailExecute();
  void actMovMailsExecute();
  void actChangeColorOfMailExecute();
  void actCreateLinkToExecute();
  // The marker of the item's Tag, or without one the marker last chosen.
  void FlagMarkerClick(TObject* Sender);
  void TBXSubmenuItem31Click();
  // A new marker from the flag menu's edit item, applied to the selection.
  void bfmAddNewFlagMarkerAcceptText(WideString& Text, bool& Accept);
  void SpTBXItem153Click(Integer Delay);
  void RunRules(bool WholeFolder);

  // ---- the reading pane (MailPaneCommands.cpp) ----
  // The read timer runs once per message the preview shows unread: the
  // preview arms it, and when it fires the message still focused is
  // marked read.
  void ArmReadTimer();
  void MailMsgReadTimerTimer();
  // "Mail Messages..." under "Print Preview" (mode 0) and under "Print",
  // "Print Messages..." of the list's menu (mode 1).
  TSpTBXItem* SpTBXItem162 = nullptr;
  TSpTBXItem* SpTBXItem146 = nullptr;
  TSpTBXItem* SpTBXItem165 = nullptr;
  void SpTBXItem146Click(Integer Mode);
  // Files dropped on the related-links list are linked to the message.
  TDropComboTarget* DropFileTarget1 = nullptr;
  void DropFileTarget1Drop(const std::vector<WideString>& FileNames);
  // The commands on the reading pane's toolbar and the section's toolbar.
  TSpTBXToolbar* tbMailMessage = nullptr;
  TSpTBXToolbar* tbMailSection = nullptr;
  void actArchiveExecute();
  void EmptyFolder(bool Junk);
  void actHighlightDuplicatesExecute();

  // The rows of the selection (or of the whole list) with a positive id,
  // in list order.
  std::vector<TVirtualNode*> MessageNodes(bool All) const;
  // Marks the rows (kind 0 read ... 3 not replied) and keeps each
  // message's folder counters; Progress shows the status texts.
  void MarkNodes(const std::vector<TVirtualNode*>& Nodes, Integer Kind, bool Progress);

private:
  void BuildActions();
  void BuildMenus();
  void BuildPaneCommands();
  // The focused message row and its stored text; false when there is no
  // such row or its records are missing.
  bool FocusedStored(TMailListRow& Row, AnsiString& Bytes) const;
  // A new editor on a copy of the stored text.
  TMailMsgForm* OpenStored(const AnsiString& Bytes, const WideString& Caption);
  // The body loaded (the parts dropped when asked), the lists refreshed,
  // the editor shown.
  void ShowLoaded(TMailMsgForm& Editor, bool ClearParts);
  // Removes the rows' messages with their links and index entries, in one
  // transaction; false when nothing ran.
  // FolderId above 0: every message of that folder, its counters reset.
  bool PurgeMessages(const std::vector<std::pair<Integer, Integer>>& IdAndBody, Integer FolderId, bool Progress);
};
