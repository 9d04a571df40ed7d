/*
 * Brings mail files into the focused folder and turns senders or vCard attachments into contacts.
 * BuildActions creates the commands with their enabling rules and places them in the form's menus;
 * each command then checks its conditions again when it runs. The file imports share the last
 * opened folder and refresh the navigation tree once at the end. The contact commands ask through
 * MimAsk, let the user choose a contacts folder, and can move on to the Contacts section through
 * ShowContacts. Storing messages and contacts is left to the data module and the import functions.
 */
#include "sections/mail/MailImports.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "sections/mail/MailAttachments.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/MailPreview.h"
#include "sections/mail/uMailsForm.h"
#include "tools/import/MailFileImport.h"

namespace {

constexpr Integer MimRightImport = 16;
constexpr Integer MimRightAddContact = 37;
constexpr Integer MimRightLocate = 5;
constexpr Integer MimContactsTopType = 600;
constexpr Integer MimContactFolderType = 601;

// Without a data module no right is granted, which hides or disables the commands below.
bool MimRight(Integer Right) { return dm != nullptr && dm->SignInState().HasRight(Right); }

WideString MimNum(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Without a dialog service the answer is the third button. The callers go on only for the first or
// second, so a question that cannot be shown counts as cancelled.
Integer MimAsk(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) {
  return dm != nullptr && dm->Dialogs != nullptr ? dm->Dialogs->Ask(Kind, Text, Buttons) : mrThirdButton;
}

// A path without a slash is returned whole.
WideString MimFileName(const WideString& Path) {
  const std::size_t slash = Path.find_last_of(u'/');
  return slash == WideString::npos ? Path : Path.substr(slash + 1);
}

}  // namespace

TMailImports::TMailImports(TMailsForm& AForm) : Form(AForm) { BuildActions(); }

// Gives -1 when no folder is focused. The imports accept ids above 0 only, so this and any special
// node are refused by one test.
Integer TMailImports::FocusedFolderId() const {
  TVirtualNode* node = Form.vstMailsTree->FocusedNode();
  const TFolderNodeData* data = node == nullptr ? nullptr : Form.vstMailsTree->GetNodeRecord<TFolderNodeData>(node);
  return data == nullptr ? -1 : data->id;
}

void TMailImports::BuildActions() {
  TMailsForm& f = Form;
  auto folderReady = [this] {
    return dm != nullptr && dm->Table("Folders").GetActive() && Form.vstMailsTree->FocusedNode() != nullptr;
  };
  // Looks at the focused row only. The selection may still contain group rows, which
  // AddSenderToContacts skips itself.
  auto rowReady = [&f] {
    const TMailListRow* row = f.Row(f.vstMailsList->FocusedNode());
    return row != nullptr && !row->IsGroup() && f.vstMailsList->SelectedCount() > 0;
  };
  // Visibility follows the right alone, while enabling also needs the state: a user with the right
  // sees the command greyed out, one without it does not see it.
  auto byRight = [](Integer Right, bool Enabled, TAction& A) {
    A.SetEnabled(Enabled && MimRight(Right));
    A.SetVisible(MimRight(Right));
  };
  actImportEMLFromFile = f.NewAction("actImportEMLFromFile", u"Import EML from File...", [this] { ImportEMLFromFile(); },
                                     [=](TAction& A) { byRight(MimRightImport, folderReady(), A); });
  actImportFromOutlookExpress =
      f.NewAction("actImportFromOutlookExpress", u"Import from Outlook Express...", [this] { ImportFromOutlookExpress(); },
                  [=](TAction& A) { byRight(MimRightImport, folderReady(), A); });
  actImportFromOutlook = f.NewAction(
      "actImportFromOutlook", u"Import from Outlook...",
      [] {
        // Nothing is imported here: the command only opens the import and export window at its
        // step for this source.
        if (dm != nullptr && dm->VxOrg().GetConnected() && dm->CommandWindows != nullptr)
          dm->CommandWindows->ShowImportExportStep(17, WideString());
      },
      [this, byRight](TAction& A) { byRight(MimRightImport, Form.vstMailsTree->FocusedNode() != nullptr, A); });
  actImportFromOutlook->SetHint(u"Import Mail From Outlook into Current folder");
  actAddSenderToContacts =
      f.NewAction("actAddSenderToContacts", u"Add Sender To Contacts...", [this] { AddSenderToContacts(); },
                  [=](TAction& A) { byRight(MimRightAddContact, rowReady(), A); });
  actLocateContact = f.NewAction("actLocateContact", u"Locate Contact...", [this] { LocateContact(); },
                                 [=](TAction& A) { byRight(MimRightLocate, rowReady(), A); });
  actLocateContact->SetHint(u"Locate Contact and Show Contacts Section");
  actAddContactFromVCard = f.NewAction("actAddContactFromVCard", u"Add Contact From vCard", [this] { AddContactFromVCard(); },
                                       [this](TAction& A) {
                                         TVirtualNode* n = Form.vstAttachments->FocusedNode();
                                         const auto& rows = Form.Attachments->Rows;
                                         // The index is tested against Rows first, since the tree
                                         // and the row list are separate and may differ in length
                                         // for a moment.
                                         const bool vcard = n != nullptr && n->Index() < rows.size() &&
                                                            rows[n->Index()].Kind == 6;
                                         A.SetEnabled(vcard && MimRight(MimRightAddContact));
                                       });

  // Makes a new item for each place. Items that share an action also share its caption and its
  // enabled state.
  auto item = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* i = new TSpTBXItem(&Form);
    i->SetAction(Action);
    Parent->Add(i);
  };
  if (auto* messages = dynamic_cast<TTBCustomItem*>(Form.FindComponent("smMessages"))) {
    messages->Add(new TSpTBXSeparatorItem(&Form));
    for (TAction* a : {actImportEMLFromFile, actImportFromOutlookExpress, actImportFromOutlook}) item(messages, a);
    messages->Add(new TSpTBXSeparatorItem(&Form));
    for (TAction* a : {actAddSenderToContacts, actLocateContact}) item(messages, a);
  }
  if (auto* popup = dynamic_cast<TSpTBXPopupMenu*>(Form.FindComponent("pmMailsList")))
    for (TAction* a : {actAddSenderToContacts, actLocateContact}) item(popup->Items(), a);
  // The attachments toolbar and menu carry the vCard command too.
  if (Form.Attachments) {
    // Form.Attachments must have been created before this object, or the vCard command gets no
    // menu item at all.
    item(Form.Attachments->tbAttachments->Items(), actAddContactFromVCard);
    item(Form.Attachments->pmAttachments->Items(), actAddContactFromVCard);
  }
}

// Repaint draws at once. An import keeps the thread busy, so a caption that waited for the next
// paint message would not be seen until the end.
void TMailImports::ShowStatusCaption(const WideString& Text) {
  if (TSpTBXRightAlignSpacerItem* caption = Form.StatusBarCaption()) caption->SetCaption(Text);
  if (Form.tbStatusBar != nullptr) Form.tbStatusBar->Repaint();
  if (OnStatusCaption) OnStatusCaption(Text);
}

// ---- imports ------------------------------------------------------------------

void TMailImports::ImportEMLFromFile() {
  if (dm == nullptr || dm->Dialogs == nullptr || !dm->Table("Folders").GetActive() ||
      !dm->Table("EmailList").GetActive())
    return;
  // The folder is read once, before the dialog opens, so all chosen files go into the same one.
  const Integer folder = FocusedFolderId();
  if (folder <= 0) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Email Message Import File";
  // The program folder is offered the first time, then the folder of the last import. FOpenFolder
  // is shared by both import commands.
  dialog.InitialFolder = FOpenFolder.empty() ? UTF8Decode(dm->Folders().ProgramFolder) : FOpenFolder;
  dialog.Filter = u"EMail message files (*.eml)|*.eml";
  dialog.FilterIndex = 1;
  std::vector<WideString> files;
  if (!dm->Dialogs->AskOpenFiles(dialog, files) || files.empty()) return;
  // Remembered only after files were chosen; a cancelled dialog leaves the old folder.
  FOpenFolder = UTF8Decode(ExtractFilePath(UTF8Encode(files.front())));
  for (const WideString& file : files) {
    std::error_code error;
    // The error_code form does not throw, so a file that has vanished or cannot be reached is
    // passed over and the others still follow.
    if (!std::filesystem::is_regular_file(UTF8Encode(file).c_str(), error)) continue;
    // A message that cannot be read is skipped without a word.
    ImportEmlFile(*dm, folder, UTF8Encode(file));
  }
  // Refreshed once after the loop rather than per message.
  dm->RefreshNavigationTree(Form.vstMailsTree, Form.vstMailsTree->FocusedNode());
}

void TMailImports::ImportFromOutlookExpress() {
  if (dm == nullptr || dm->Dialogs == nullptr || !dm->Table("Folders").GetActive()) return;
  const Integer folder = FocusedFolderId();
  if (folder <= 0) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Email Messages Import File";
  dialog.InitialFolder = FOpenFolder.empty() ? UTF8Decode(dm->Folders().ProgramFolder) : FOpenFolder;
  dialog.Filter = u"Outlook Express files (*.dbx)|*.dbx|";
  dialog.FilterIndex = 1;
  std::vector<WideString> files;
  if (!dm->Dialogs->AskOpenFiles(dialog, files) || files.empty()) return;
  FOpenFolder = UTF8Decode(ExtractFilePath(UTF8Encode(files.front())));
  // The count returned is not needed here, as each file reports its own result in the status bar.
  for (const WideString& file : files) ImportDbxFile(folder, file);
  dm->RefreshNavigationTree(Form.vstMailsTree, Form.vstMailsTree->FocusedNode());
}

// Returns the number of messages stored, 0 for a missing or damaged file. The global function
// called below has the same name, so it needs the leading "::"; without it the compiler would find
// this method.
Integer TMailImports::ImportDbxFile(Integer FolderId, const WideString& FileName) {
  std::error_code error;
  if (dm == nullptr || !std::filesystem::is_regular_file(UTF8Encode(FileName).c_str(), error)) return 0;
  Form.Repaint();
  const WideString name = MimFileName(FileName);
  ShowStatusCaption(u"Attempting to add Mails from " + name);
  // The one checked reader of these files; every message of the file is
  // stored in one transaction, so a damaged file stores none.
  const TMailImportResult result =
      ::ImportDbxFile(*dm, FolderId, UTF8Encode(FileName), {}, [&](Integer Stored, Integer Total) {
        // The caption is repainted at every tenth message only (0, 10, 20 and so on), since
        // painting for each one would slow a large import.
        if (Stored % 10 == 0)
          ShowStatusCaption(u"Import in progress..... " + name + u": " + MimNum(Stored) + u" item(s) out of " +
                            MimNum(Total) + u" have been added.");
      });
  // A failed run counts as 0 even if Stored had already risen, because the transaction keeps none
  // of its messages.
  const Integer stored = result.Ok ? result.Stored : 0;
  ShowStatusCaption(u"Import finished. " + name + u": " + MimNum(stored) + u" item(s) were added.");
  return stored;
}

// ---- contacts ------------------------------------------------------------------

Integer TMailImports::ChooseContactsFolder() {
  // A negative result means no folder was chosen, and the callers stop on it.
  return dm == nullptr ? -1 : dm->ChooseFolder(MimContactsTopType, MimContactFolderType, -1);
}

void TMailImports::ShowContacts(Integer FolderId, const std::vector<Integer>& Ids) {
  if (dm == nullptr || dm->LinkServices == nullptr) return;
  TLinkServices& links = *dm->LinkServices;
  // The order matters: the section must be open and the folder selected before its list can hold
  // the items to select. If either step fails, no item is selected.
  links.SwitchToSection(SectionContacts);
  if (!links.SectionWindowExists(SectionContacts) || !links.SelectFolderNode(SectionContacts, FolderId)) return;
  for (Integer id : Ids) links.SelectListItem(SectionContacts, id);
}

void TMailImports::AddSenderToContacts() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TVirtualStringTree* list = Form.vstMailsList;
  const TMailListRow* focused = Form.Row(list->FocusedNode());
  if (focused == nullptr || Form.vstMailsTree->FocusedNode() == nullptr || list->SelectedCount() == 0) return;
  // Only the first button goes on; closing the question or having no dialog service ends here with
  // nothing changed.
  if (MimAsk(TDataModuleMessage::Confirmation,
             u"Are you sure you want to add the Sender(s) of the selected messages to the Contacts.",
             {u"&Add to Contacts", u"&Cancel"}) != mrFirstButton)
    return;
  const Integer folder = ChooseContactsFolder();
  if (folder < 0) return;
  std::vector<Integer> added;
  bool cancelled = false;
  for (TVirtualNode* n = list->GetFirstSelected(); n != nullptr && !cancelled; n = list->GetNextSelected(n)) {
    const TMailListRow* row = Form.Row(n);
    // Group rows, rows without a stored message and messages without a sender are left out
    // silently.
    if (row == nullptr || row->IsGroup() || row->Id <= 0 || row->RawSentFrom.empty()) continue;
    const WideString address = row->RawSentFrom;
    if (d.FindContactIdByEmail(address) >= 0) {
      const Integer answer =
          MimAsk(TDataModuleMessage::Warning,
                 address + u"\r\n\r\nA Contact has been found already in the Contacts section with this email address.",
                 {u"&Skip this one", u"Add to &Contacts", u"&Cancel"});
      // The first button passes to the next message and the second adds a further contact with the
      // same address. Any other answer ends the loop, but contacts added before it are kept.
      if (answer == mrFirstButton) continue;
      if (answer != mrSecondButton) {
        cancelled = true;
        break;
      }
    }
    const Integer id = d.AddSenderToContacts(folder, address, row->SentFrom);
    if (id < 0) continue;
    added.push_back(id);
    // Goes through the whole list, not just the selection, so that other messages from this sender
    // show the mark too. The addresses are compared as exact text.
    for (TVirtualNode* m = list->GetFirst(); m != nullptr; m = list->GetNext(m))
      if (TMailListRow* same = Form.Row(m); same != nullptr && same->RawSentFrom == address) {
        same->IsKnownContact = true;
        same->KnownContactChecked = true;
      }
  }
  // Done before the test for cancelling, since rows may have been marked before the user stopped.
  list->Invalidate();
  if (cancelled || added.empty()) return;
  if (MimAsk(TDataModuleMessage::Information, MimNum(static_cast<Int64>(added.size())) + u" new Contact(s) have been added.",
             {u"&Go to Contacts", u"&Stay in Messages", u"&Cancel"}) == mrFirstButton)
    ShowContacts(folder, added);
}

void TMailImports::LocateContact() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TVirtualStringTree* list = Form.vstMailsList;
  TMailListRow* row = Form.Row(list->FocusedNode());
  if (row == nullptr || row->IsGroup() || row->Id <= 0 || Form.vstMailsTree->FocusedNode() == nullptr ||
      list->SelectedCount() == 0)
    return;
  const WideString address = row->RawSentFrom;
  Integer folder = -1;
  // The call also supplies the contact's folder, which ShowContacts needs to select the right
  // node. The variable is used again below for a folder the user chooses.
  const Integer found = d.FindContactByPrimaryEmail(address, folder);
  if (found >= 0) {
    ShowContacts(folder, {found});
    return;
  }
  // Here "Add" is the second button and staying is the first, so only mrSecondButton goes on.
  if (MimAsk(TDataModuleMessage::Warning,
             address + u"\r\n\r\nA Contact cannot be found in the Contacts section with this primary email address.",
             {u"&Stay in Messages", u"Add to &Contacts", u"&Cancel"}) != mrSecondButton)
    return;
  folder = ChooseContactsFolder();
  if (folder < 0) return;
  const Integer id = d.AddSenderToContacts(folder, address, row->SentFrom);
  if (id < 0) return;
  row->IsKnownContact = true;
  row->KnownContactChecked = true;
  list->Invalidate();
  if (MimAsk(TDataModuleMessage::Information, u"New Contact has been added.",
             {u"&Go to Contact", u"&Stay in Messages", u"&Cancel"}) == mrFirstButton)
    ShowContacts(folder, {id});
}

void TMailImports::AddContactFromVCard() {
  if (dm == nullptr || !Form.Attachments || !Form.Preview) return;
  TVirtualNode* node = Form.vstAttachments->FocusedNode();
  const auto& rows = Form.Attachments->Rows;
  // The same test as in the update handler, repeated because the focus or the rows can have
  // changed since the last update.
  if (node == nullptr || node->Index() >= rows.size() || rows[node->Index()].Kind != 6) return;
  // A reference to the message held by the preview, not a copy. PartIndex counts within that
  // message, so the attachment rows must belong to it; the range test below catches an index that
  // does not fit.
  const TIdMessage& m = Form.Preview->IdMessageInbox;
  const Integer index = rows[node->Index()].PartIndex;
  if (index < 0 || index >= m.MessageParts.Count()) return;
  TIdAttachment* part = m.MessageParts.AttachmentPart(index);
  if (part == nullptr) return;
  // Read from the part's own decoded file: nothing is written for this.
  TMemoryStream stream;
  // An attachment that cannot be read ends the command quietly, before any contact window opens.
  try {
    part->SaveToStream(stream);
  } catch (const std::exception&) {
    return;
  }
  // Writing leaves the position at the end of the stream; without this step the reader would find
  // no data.
  stream.SetPosition(0);
  // The stream is a local object, so the pointer is good only for the length of this call and must
  // not be kept.
  dm->EditContact(&stream);
}
