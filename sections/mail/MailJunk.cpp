/*
 * Builds the junk commands of the messages window and runs them on the rows of its message list.
 * The sender commands copy a list out of the data module, edit the copy by the selected rows, hand
 * it back whole and then write it to its text file. The folder check reads the stored body of each
 * message, passes its lines to the blocklist code and replaces the selection with the messages
 * found. Lists, settings and database are reached through the global dm, so the commands return at
 * once when it is null.
 */
#include "sections/mail/MailJunk.h"

#include <set>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/Blocklists.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/TextLines.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/WideStrings.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailPreview.h"
#include "sections/mail/uMailsForm.h"

namespace {

constexpr Integer MjJunkFolderType = 1360;

WideString MjNum(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// An information message with "Don't show this again." bound to the
// setting.
void MjTellOnce(bool& Setting, const WideString& Text) {
  // With the setting off nothing is shown, and without dialogs the setting stays as it was.
  // Otherwise the setting takes over whatever AskOnce leaves in again.
  if (!Setting || dm == nullptr || dm->Dialogs == nullptr) return;
  bool again = true;
  dm->Dialogs->AskOnce(TDataModuleMessage::Information, Text, {u"OK"}, again);
  Setting = again;
}

// Gives a copy, so that callers can append and erase without touching the data module's list until
// they hand the result to ReplaceSenderList. A null list counts as an empty one.
std::vector<WideString> MjLines(const TWideStringList* List) {
  std::vector<WideString> lines;
  if (List != nullptr)
    for (Integer i = 0; i < List->Count(); ++i) lines.push_back(List->Strings(i));
  return lines;
}

// Address must already be in lower case, because only the stored line is lowered here; an address
// with capitals would find nothing. Returns the index of the first match, or -1.
Integer MjIndexOf(const std::vector<WideString>& Lines, const WideString& Address) {
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (WideLowerCase(Lines[i]) == Address) return static_cast<Integer>(i);
  return -1;
}

}  // namespace

std::vector<AnsiString> MailJunkZones(const AnsiString& DataFolder) {
  std::vector<WideString> lines;
  std::vector<AnsiString> zones;
  // Only a failed load brings in the built-in zones. A file that loads but has nothing except
  // blank lines gives an empty result, and callers then have no zone to ask.
  if (!LoadTextLines(DataFolder + "/dnsbl.txt", lines)) {
    for (const char* zone : Tdm::DefaultBlocklistZones()) zones.emplace_back(zone);
    return zones;
  }
  for (const WideString& line : lines) {
    // Trimming comes before the test, so a line of spaces is dropped too and does not become a
    // zone with an empty name.
    const AnsiString zone = Trim(UTF8Encode(line));
    if (!zone.empty()) zones.push_back(zone);
  }
  return zones;
}

TMailJunk::TMailJunk(TMailsForm& AForm) : Form(AForm) { BuildActions(); }

// Creates the actions first and the menu items second, since the items are given the action
// pointers stored here. The lambdas outlive this call; f is a reference, so what they captured is
// the form itself and not a local that is gone by then.
void TMailJunk::BuildActions() {
  TMailsForm& f = Form;
  auto selection = [&f] { return f.vstMailsList->SelectedCount() > 0; };
  actMoveToJunk = f.NewAction("actMoveToJunk", u"Move to Junk", [this] { MoveToJunk(); },
                              [&f, selection](TAction& A) {
                                // Besides needing a selection, the command is off while the
                                // current folder is itself of the junk type, where a move would
                                // lead nowhere.
                                A.SetEnabled(selection() &&
                                             !(f.HasCurrentNode && f.CurrentNode.FolderType == MjJunkFolderType));
                              });
  actAddToWhitelist = f.NewAction("actAddToWhitelist", u"Add Sender To Whitelist", [this] { AddSenders(false); },
                                  [selection](TAction& A) { A.SetEnabled(selection()); });
  actRemoveSenderFromWhitelist =
      f.NewAction("actRemoveSenderFromWhitelist", u"Remove Sender From Whitelist", [this] { RemoveSenders(false); },
                  [selection](TAction& A) { A.SetEnabled(selection()); });
  actAddToBlacklist = f.NewAction("actAddToBlacklist", u"Add Sender To Blacklist", [this] { AddSenders(true); },
                                  [selection](TAction& A) { A.SetEnabled(selection()); });
  actRemoveSenderFromBlacklist =
      f.NewAction("actRemoveSenderFromBlacklist", u"Remove Sender From Blacklist", [this] { RemoveSenders(true); },
                  [selection](TAction& A) { A.SetEnabled(selection()); });
  // Has no enabling rule, unlike the others, because the check walks all rows and does not depend
  // on the selection.
  actCheckMessageIsJunk = f.NewAction("actCheckMessageIsJunk", u"Check Folder For Junk", [this] { CheckFolderForJunk(); });

  auto item = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* i = new TSpTBXItem(&Form);
    i->SetAction(Action);
    Parent->Add(i);
  };
  // A menu that is not found, or is of another class, makes the cast give null, and its items are
  // then left out while the actions still exist.
  if (auto* messages = dynamic_cast<TTBCustomItem*>(Form.FindComponent("smMessages"))) {
    auto* junk = new TSpTBXSubmenuItem(&Form);
    junk->SetName("smJunkMail");
    junk->SetCaption(u"Junk");
    for (TAction* a : {actMoveToJunk, actAddToWhitelist, actRemoveSenderFromWhitelist, actAddToBlacklist,
                       actRemoveSenderFromBlacklist})
      item(junk, a);
    junk->Add(new TSpTBXSeparatorItem(&Form));
    item(junk, actCheckMessageIsJunk);
    messages->Add(junk);
  }
  if (auto* popup = dynamic_cast<TSpTBXPopupMenu*>(Form.FindComponent("pmMailsList"))) {
    popup->Items()->Add(new TSpTBXSeparatorItem(&Form));
    // The popup gets a shorter choice: the two removal commands and the folder check are offered
    // in the Junk submenu alone.
    for (TAction* a : {actMoveToJunk, actAddToWhitelist, actAddToBlacklist}) item(popup->Items(), a);
  }
}

// ---- moving ------------------------------------------------------------------

void TMailJunk::MoveToJunk() {
  // The action's enabling rule is not relied on here; the selection and the current folder are
  // tested again before anything is moved.
  if (dm == nullptr || Form.vstMailsList->SelectedCount() == 0 || !Form.HasCurrentNode) return;
  const Integer junk = Form.JunkFolderId();
  if (junk < 0) return;
  bool& setting = dm->Settings.ConfirmMoveItem;
  if (setting) {
    bool again = true;
    // Without dialogs nobody can confirm, so the answer becomes a button other than the first and
    // the move is dropped.
    const Integer answer =
        dm->Dialogs != nullptr
            ? dm->Dialogs->AskOnce(TDataModuleMessage::Confirmation,
                                   u"Are you sure you want to move the selected messages to the Junk folder?",
                                   {u"&Move to Junk", u"&Cancel"}, again)
            : mrThirdButton;
    // Stored before the answer is looked at, so the choice about asking again counts even when the
    // user cancels.
    setting = again;
    if (answer != mrFirstButton) return;
  }
  Form.MoveMessages(junk, 1);
}

// ---- the sender lists ------------------------------------------------------------

void TMailJunk::AddSenders(bool Blacklist) {
  // Works on copies of both lists, because adding a sender to one takes it off the other. Memory
  // is updated before the files are written, so after a failed write the change still holds in the
  // data module and only the error is shown.
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TVirtualStringTree* list = Form.vstMailsList;
  if (list->SelectedCount() == 0) return;
  std::vector<WideString> target = MjLines(Blacklist ? d.SenderBlacklist.get() : d.SenderWhitelist.get());
  std::vector<WideString> other = MjLines(Blacklist ? d.SenderWhitelist.get() : d.SenderBlacklist.get());
  Integer added = 0, removed = 0;
  WideString lastAdded;
  // Every row of that sender shows the new state.
  auto markRows = [&](const WideString& Address, bool InTarget, bool InOther) {
    // Walks all rows and not just the selected ones, as other messages in the list may come from
    // the same sender. Group rows are passed over because they stand for no single message.
    for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n)) {
      TMailListRow* row = Form.Row(n);
      if (row == nullptr || row->IsGroup() || row->RawSentFrom != Address) continue;
      (Blacklist ? row->Blacklisted : row->Whitelisted) = InTarget;
      (Blacklist ? row->BlacklistChecked : row->WhitelistChecked) = true;
      (Blacklist ? row->Whitelisted : row->Blacklisted) = InOther;
      (Blacklist ? row->WhitelistChecked : row->BlacklistChecked) = true;
    }
  };
  for (TVirtualNode* n = list->GetFirstSelected(); n != nullptr; n = list->GetNextSelected(n)) {
    const TMailListRow* row = Form.Row(n);
    if (row == nullptr || row->IsGroup()) continue;
    const WideString address = WideLowerCase(row->RawSentFrom);
    if (address.empty()) continue;
    // Looking in the growing copy also catches repeats within the selection. With three selected
    // messages of one new sender, the first adds the address and the other two find it, so added
    // ends at 1 and the message names that sender.
    if (MjIndexOf(target, address) < 0) {
      target.push_back(address);
      ++added;
      lastAdded = address;
    }
    // Done even when the address was in the target list already, so that a sender found in both
    // lists ends up in one.
    if (const Integer at = MjIndexOf(other, address); at >= 0) {
      other.erase(other.begin() + at);
      ++removed;
    }
    markRows(address, true, false);
  }
  d.ReplaceSenderList(Blacklist, target);
  // The other list is replaced, and its file written below, only if something was taken off it.
  // Since the writes are joined by &&, a failure on the first file skips the second.
  if (removed > 0) d.ReplaceSenderList(!Blacklist, other);
  const AnsiString folder = d.Folders().DataFolder;
  const bool saved = SaveTextLines(folder + (Blacklist ? "/blacklist.txt" : "/whitelist.txt"), target) &&
                     (removed == 0 || SaveTextLines(folder + (Blacklist ? "/whitelist.txt" : "/blacklist.txt"), other));
  list->Invalidate();
  if (!saved) {
    if (d.Dialogs != nullptr)
      d.Dialogs->ShowMessage(TDataModuleMessage::Error, u"The sender list could not be written to the data folder.");
    return;
  }
  bool& setting = Blacklist ? d.Settings.ConfirmBlackList : d.Settings.ConfirmWhiteList;
  // If all the selected senders were listed already, added is 0 and neither message appears.
  if (added == 1)
    MjTellOnce(setting, Blacklist ? lastAdded + u" has been added to the blacklist. Therefore, any new messages from "
                                                u"this sender will be regarded as Junk. This message is selected so "
                                                u"you can move or flag it where appropriate."
                                  : lastAdded + u" has been added to the whitelist and not considered as Junk. This "
                                                u"message is selected so you can move or flag it where appropriate.");
  if (added > 1)
    MjTellOnce(setting, Blacklist ? MjNum(added) + u" senders have been added to the blacklist. Therefore, any new "
                                                   u"messages from this sender will be regarded as Junk. These "
                                                   u"messages are selected so you can move or flag them where "
                                                   u"appropriate."
                                  : MjNum(added) + u" senders have been added to the whitelist and not considered as "
                                                   u"Junk. These messages are selected so you can move or flag them "
                                                   u"where appropriate.");
  // The current message is shown again after whitelisting, as this setting ties its images to the
  // sender being on that list.
  if (!Blacklist && d.Settings.GetMessagesImagesIfWhitelist && Form.Preview)
    Form.ShowRecordDetails(d.DatabaseState.CurrentMailID);
}

// Mirrors AddSenders for a single list: the other list and its row flags are left alone. The list
// is handed back and written even when no selected sender was on it.
void TMailJunk::RemoveSenders(bool Blacklist) {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TVirtualStringTree* list = Form.vstMailsList;
  if (list->SelectedCount() == 0) return;
  std::vector<WideString> lines = MjLines(Blacklist ? d.SenderBlacklist.get() : d.SenderWhitelist.get());
  Integer removed = 0;
  WideString lastRemoved;
  for (TVirtualNode* n = list->GetFirstSelected(); n != nullptr; n = list->GetNextSelected(n)) {
    const TMailListRow* row = Form.Row(n);
    if (row == nullptr || row->IsGroup()) continue;
    const WideString address = WideLowerCase(row->RawSentFrom);
    // An empty address is turned into "not found" without a search, so a message without a sender
    // cannot remove a line. Once a sender's line is erased, further selected messages of that
    // sender normally end up here as well and are not counted twice.
    const Integer at = address.empty() ? -1 : MjIndexOf(lines, address);
    if (at < 0) continue;
    lines.erase(lines.begin() + at);
    ++removed;
    lastRemoved = address;
    for (TVirtualNode* m = list->GetFirst(); m != nullptr; m = list->GetNext(m)) {
      TMailListRow* same = Form.Row(m);
      if (same == nullptr || same->IsGroup() || same->RawSentFrom != address) continue;
      (Blacklist ? same->Blacklisted : same->Whitelisted) = false;
      (Blacklist ? same->BlacklistChecked : same->WhitelistChecked) = true;
    }
  }
  d.ReplaceSenderList(Blacklist, lines);
  const bool saved = SaveTextLines(d.Folders().DataFolder + (Blacklist ? "/blacklist.txt" : "/whitelist.txt"), lines);
  list->Invalidate();
  if (!saved) {
    if (d.Dialogs != nullptr)
      d.Dialogs->ShowMessage(TDataModuleMessage::Error, u"The sender list could not be written to the data folder.");
    return;
  }
  bool& setting = Blacklist ? d.Settings.ConfirmBlackList : d.Settings.ConfirmWhiteList;
  const WideString listName = Blacklist ? u"blacklist." : u"whitelist.";
  if (removed == 1) MjTellOnce(setting, lastRemoved + u" has been removed from the " + listName);
  if (removed > 1) MjTellOnce(setting, MjNum(removed) + u" senders have been removed from the " + listName);
}

// ---- the blocklists ------------------------------------------------------------

WideString TMailJunk::FindListedSenderAddress(const TStrings& Lines) {
  // Without the data module the result is empty, which callers cannot tell from "not listed". The
  // zones are read from the file on each call, so an edited file takes effect at the next one.
  if (dm == nullptr) return WideString();
  return CheckSenderIpAgainstBlocklists(*dm, Lines, MailJunkZones(dm->Folders().DataFolder), true);
}

WideString TMailJunk::QueryDnsBlocklists(const AnsiString& Address) {
  // An address that fails the public IPv4 test gets the empty answer without any lookup.
  if (dm == nullptr || !IsPublicIPv4Address(Address)) return WideString();
  // The leading :: is needed because the method has the same name as the free function and would
  // hide it.
  return ::QueryDnsBlocklists(*dm, Address, MailJunkZones(dm->Folders().DataFolder));
}

// Runs in three steps: collect the message rows, check them one by one while telling progress,
// then select the hits. Lookups happen inside the loop, so the call returns only after the last
// message or an exception.
void TMailJunk::CheckFolderForJunk() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TVirtualStringTree* list = Form.vstMailsList;
  std::vector<TVirtualNode*> nodes;
  for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n)) {
    const TMailListRow* row = Form.Row(n);
    // Group rows and rows without a positive id have no stored message to read. Collecting the
    // rest up front also gives the total for the progress text.
    if (row != nullptr && !row->IsGroup() && row->Id > 0) nodes.push_back(n);
  }
  // Read once for the whole run, so all messages are checked against the same zones.
  const std::vector<AnsiString> zones = MailJunkZones(d.Folders().DataFolder);
  std::set<TVirtualNode*> marked;
  d.SetMailStatusText(u"Checking Messages...");
  try {
    Integer number = 0;
    for (TVirtualNode* node : nodes) {
      ++number;
      d.SetMailStatusText(u"Checking Message " + MjNum(number) + u" of " + MjNum(static_cast<Int64>(nodes.size())));
      const TMailListRow* row = Form.Row(node);
      // Whitelisted senders are skipped before the database is read or a blocklist asked. They
      // still count in the progress, so the number reaches the total.
      if (row == nullptr || d.IndexInSenderWhitelist(row->RawSentFrom) >= 0) continue;
      AnsiString raw;
      {
        // The inner block destroys the query before the blocklist check, which may take long,
        // begins.
        TPlixDBQuery body(&d.VxOrg());
        body.SetDatabaseName(d.VxOrg().DatabaseName());
        body.GetSQL().SetText(u"SELECT Body FROM EmailBody WHERE id = (SELECT BodyId FROM EmailList WHERE id = :id);");
        body.ParamByName("id")->SetAsInteger(row->Id);
        body.Open();
        // No row comes back when the message is gone or its BodyId is null, since id = NULL
        // matches nothing. Such a message is passed over and the run goes on.
        if (body.GetEof()) continue;
        raw = ReadBlobBytes(body, "Body");
      }
      if (raw.empty()) continue;
      TStringList lines;
      lines.SetText(raw);
      if (!CheckSenderIpAgainstBlocklists(d, lines, zones, true).empty()) marked.insert(node);
    }
  } catch (const std::exception&) {
    // What was found so far is selected; the status is cleared below.
  }
  // The old selection is dropped even when nothing was found, so what is selected afterwards is
  // exactly the result of the check.
  list->ClearSelection();
  TVirtualNode* first = nullptr;
  // Goes through nodes and not through marked, because the set is ordered by pointer value. This
  // way first is the topmost hit in the list, and that is the row scrolled into view.
  for (TVirtualNode* node : nodes)
    if (marked.count(node) > 0) {
      list->SetSelected(node, true);
      if (first == nullptr) first = node;
    }
  if (first != nullptr) list->ScrollIntoView(first, true);
  d.ClearMailStatusText();
  const auto count = static_cast<Integer>(marked.size());
  if (d.Dialogs == nullptr) return;
  if (count == 0)
    d.Dialogs->ShowMessage(TDataModuleMessage::Information, u"No Junk messages were recognized in this folder.");
  else if (count == 1)
    d.Dialogs->ShowMessage(TDataModuleMessage::Information,
                           u"1 message was highlighted as sent from a known spammer. This message is selected so you "
                           u"can move, flag or delete it where appropriate.");
  else
    d.Dialogs->ShowMessage(TDataModuleMessage::Information,
                           MjNum(count) + u" messages was highlighted as sent from a known spammer. These messages "
                                          u"are selected so you can move, flag or delete them where appropriate.");
}
