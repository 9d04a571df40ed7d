// The message editor's commands on the stored message it shows: moving it
// to the deleted-messages folder, the Junk folder or any mail folder (the
// two folders' counts follow, in the database and in the mail section's
// tree when that window exists), importing a message file into the window
// following the links of the plain editor, and printing the body.
#include <algorithm>
#include <cstddef>

#include "controls/PlixWrappers.h"
#include "datamodule/VellumixMain.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/MailData.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/URLScan.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "sections/mail/uMailMsgForm.h"

namespace {

constexpr Integer CmdDeletedFolderType = 1350;
constexpr Integer CmdMailTopType = 1300;
constexpr Integer CmdMailFolderType = 1301;

// The import dialog's folder, kept for the next import.
WideString CmdImportFolder;

TMailsSectionWindow* CmdMailsWindow() {
  if (dm == nullptr) return nullptr;
  return dynamic_cast<TMailsSectionWindow*>(dm->SectionForms[static_cast<std::size_t>(SectionMessages)]);
}

}  // namespace

Integer MailMsgFixedFolder(Integer FolderType) {
  if (dm == nullptr) return 0;
  const Integer cached = FolderType == CmdDeletedFolderType ? dm->FixedFolders().Deleted
                         : FolderType == MailJunkFolderType ? dm->FixedFolders().Junk
                                                            : 0;
  return cached > 0 ? cached : dm->GetTopFolderId(FolderType);
}

AnsiString MailFolderCountStatement(bool Increment, bool Read, Integer Group, Integer FolderId) {
  const AnsiString sign = Increment ? "+" : "-";
  AnsiString sql = "UPDATE Folders SET NumOfItems=NumOfItems" + sign + "1";
  if (Read) {
    const AnsiString column = "numofread_user" + IntToStr(Group + 1);
    sql += ", " + column + "=" + column + sign + "1";
  }
  return sql + " WHERE id=\"" + IntToStr(FolderId) + "\";";
}

void TMailMsgForm::MoveToFolder(Integer FolderId, bool FromListCommand) {
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  TPlixDBTable& list = dm->Table("EmailList");
  if (!list.GetActive() || !list.Locate("id", Variant(MessageId), {})) return;
  const Integer oldFolder = list.GetInteger("FolderId");
  const Cardinal marks = list.GetCardinal("HasReadMU");
  list.Edit();
  list.SetInteger("FolderId", FolderId);
  list.Post();
  MessageFolderId = FolderId;
  const Integer group = dm->SignInState().UserMailIndex;
  const bool read = group >= 0 && group < 10 && ((marks >> group) & 1u) != 0;
  TMailsSectionWindow* mails = CmdMailsWindow();
  auto count = [&](bool Increment, Integer Folder) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(UTF8Decode(MailFolderCountStatement(Increment, read, group, Folder)));
    query.ExecSQL();
    if (query.RowsAffected() > 0 && mails != nullptr)
      mails->AddToFolderNodeCounts(Folder, Increment ? 1 : -1, group, read ? (Increment ? 1 : -1) : 0);
  };
  count(false, oldFolder);
  count(true, FolderId);
  // Deleted and Junk take the message out of the list the section shows;
  // "Move" selects the target folder or shows the current one again.
  if (mails != nullptr) mails->MessageMovedByEditor(MessageId, FolderId, FromListCommand);
}

namespace {

// "Delete Message" and "Junk": asked unless "ConfirmMoveItem" was switched
// off, then moved and the window closed.
void CmdMoveAndClose(TMailMsgForm& Form, Integer FolderType, const WideString& Question,
                         const WideString& Button) {
  if (dm == nullptr) return;
  bool again = dm->Settings.ConfirmMoveItem;
  if (again) {
    const Integer answer =
        dm->Dialogs != nullptr
            ? dm->Dialogs->AskOnce(TDataModuleMessage::Warning, Question, {Button, u"&Cancel"}, again)
            : mrThirdButton;
    dm->Settings.ConfirmMoveItem = again;
    if (answer != mrFirstButton) return;
  }
  Form.MoveToFolder(MailMsgFixedFolder(FolderType), true);
  Form.SetIsModified(false);
  Form.Close();
}

}  // namespace

void TMailMsgForm::actDeleteMessageExecute() {
  CmdMoveAndClose(*this, CmdDeletedFolderType, u"Are you sure you want to move this message to the deleted folder?",
                      u"&Move to Deleted");
}

void TMailMsgForm::actMoveToJunkExecute() {
  CmdMoveAndClose(*this, MailJunkFolderType, u"Are you sure you want to move this message to the Junk folder?",
                      u"&Move to Junk");
}

void TMailMsgForm::actMoveToFolderExecute() {
  if (dm == nullptr) return;
  const Integer folder = dm->ChooseFolder(CmdMailTopType, CmdMailFolderType, MessageFolderId);
  if (folder > 0) MoveToFolder(folder, false);
}

void TMailMsgForm::actImportFromExecute() {
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Mail Message Import File";
  dialog.Filter = u"Mail message files (*.eml)|*.eml";
  dialog.InitialFolder = CmdImportFolder.empty() ? UTF8Decode(dm->Folders().ProgramFolder) : CmdImportFolder;
  WideString file;
  if (!dm->Dialogs->AskOpenDatabaseFile(dialog, file) || file.empty()) return;
  CmdImportFolder = UTF8Decode(ExtractFilePath(UTF8Encode(file)));
  dm->Dialogs->SetBusyCursor(true);
  bool loaded = false;
  {
    // Read into a message of its own first: a file that is not a message
    // leaves the window's one as it was.
    TIdMessage probe;
    try {
      probe.LoadFromFile(UTF8Encode(file));
      // Any text reads as a message; one with none of a message's own
      // header lines is not one.
      loaded = !probe.From.Address.empty() || probe.Recipients.Count() > 0 || !probe.Subject.empty() ||
               probe.Date != 0 || !probe.MsgId.empty() || !probe.Headers.Values("MIME-Version").empty() ||
               !probe.Headers.Values("Received").empty();
    } catch (const std::exception&) {
      loaded = false;
    }
    if (loaded) MailMessage->LoadFromFile(UTF8Encode(file));
  }
  dm->Dialogs->SetBusyCursor(false);
  if (!loaded) {
    MailMsgShow(TDataModuleMessage::Information,
                UTF8Decode(ExtractFileName(UTF8Encode(file))) +
                    u"\r\n\r\nThis file could not be recognized as a valid EML file.");
    return;
  }
  const bool was = Loading;
  Loading = true;
  LoadMessageBody();
  Loading = was;
  RefreshAttachmentList();
  RefreshHeaderList();
  SetIsModified(true);
}

// ---- links of the plain editor --------------------------------------------------

WideString MailPlainLinkAt(const WideString& Text, Integer Position) {
  if (Position < 0 || static_cast<std::size_t>(Position) > Text.size()) return WideString();
  auto delimiter = [](char16_t C) {
    return C <= u' ' || C == u'<' || C == u'>' || C == u'"' || C == u'\'' || C == u'(' || C == u')' ||
           C == u'[' || C == u']' || C == u'{' || C == u'}' || C == 0x00A0;
  };
  std::size_t start = static_cast<std::size_t>(Position);
  while (start > 0 && !delimiter(Text[start - 1])) --start;
  std::size_t end = static_cast<std::size_t>(Position);
  while (end < Text.size() && !delimiter(Text[end])) ++end;
  WideString word = Text.substr(start, end - start);
  // Sentence marks after an address are not part of it.
  while (!word.empty() && (word.back() == u'.' || word.back() == u',' || word.back() == u';' ||
                           word.back() == u':' || word.back() == u'!' || word.back() == u'?'))
    word.pop_back();
  if (word.empty()) return WideString();
  const AnsiString text = UTF8Encode(word);
  if (IsURLText(text, false)) return word;
  // The program's own item links ("messages://7/42", the ones the templates
  // panel builds) are for the dispatcher: a scheme of letters, "://" and
  // something after it.
  const std::size_t scheme = text.find("://");
  if (scheme != AnsiString::npos && scheme >= 2 && scheme + 3 < text.size() &&
      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(scheme),
                  [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }))
    return word;
  if (IsEmailAddressText(text)) return u"mailto:" + word;
  return WideString();
}

void TMailMsgForm::plaintexteditorJumpToUrl(const WideString& Url) {
  if (dm == nullptr || Url.empty()) return;
  const AnsiString link = UTF8Encode(Url);
  if (!dm->ExecuteLinkURL(link, 1001)) dm->OpenURLInBrowserWindow(link, 1001);
}

// ---- printing --------------------------------------------------------------------

void TMailMsgForm::PrintMessage(Integer Mode) {
  if (dm == nullptr) return;
  if (MessageFormat != 1) {
    dm->PrintRichView(rve, Mode, false);
    return;
  }
  // In plain format the plain editor holds what the user wrote; the rich
  // body may be older. Its text is printed from a document of its own.
  TRichView plain(nullptr);
  plain.SetStyle(&rvs);
  plain.Document().LoadTextW(plaintexteditor->Text(), 0, 0);
  dm->RunPrint(Mode, [&plain](TPrintPreviewHost& Preview) { Preview.AddRichView(&plain, false); });
}
