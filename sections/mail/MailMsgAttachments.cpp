// The message editor's attachments tab: the file attachment parts of the
// window's message, listed with their kinds, a picture preview, and the
// commands that add, remove and save them, also files dropped on the list.
// A picture is previewed from the part's own decoded file: a received
// attachment's name never chooses a file of the program's folders.
#include <filesystem>
#include <memory>

#include "datamodule/PlixDBInterface.h"
#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "datamodule/VellumixMain.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/uDM.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/MailTemplates.h"
#include "sections/mail/uMailMsgForm.h"

namespace {

// The open dialog's folder of the last attachment added, for the next one.
WideString AttOpenFolder;

// Chooses the picture class from the file name's ending alone, not from the bytes. "Photo.JPG"
// gives ".jpg" and a TJPEGImage, while a name with no dot or an unlisted ending gives null, which
// AttPreview turns into false.
std::unique_ptr<TGraphic> AttPictureOf(const WideString& Name) {
  const std::size_t dot = Name.rfind(u'.');
  const WideString ext = dot == WideString::npos ? WideString() : WideLowerCase(Name.substr(dot));
  if (ext == u".png") return std::make_unique<TPngImage>();
  if (ext == u".jpg" || ext == u".jpeg") return std::make_unique<TJPEGImage>();
  if (ext == u".gif") return std::make_unique<TGIFImage>();
  if (ext == u".bmp" || ext == u".dib") return std::make_unique<TBitmap>();
  if (ext == u".ico") return std::make_unique<TIcon>();
  return nullptr;
}

// The picture of the file shown in the preview; false when there is none
// or it cannot be read.
bool AttPreview(TImage& Image, const WideString& Name, const AnsiString& File) {
  try {
    if (auto picture = AttPictureOf(Name)) {
      // Name only picks the class and File supplies the bytes, so the two may differ. The load
      // comes before the hand-over to the image control, so a file that fails to load leaves the
      // control's current picture in place.
      picture->LoadFromFile(File);
      Image.Picture()->SetGraphic(picture.get());
      return true;
    }
  } catch (const std::exception&) {
  }
  return false;
}

// The folder of a chosen file, with its trailing '/'.
WideString AttFolderOf(const WideString& FileName) { return UTF8Decode(ExtractFilePath(UTF8Encode(FileName))); }

WideString AttCount(Integer Count) { return UTF8Decode(IntToStr(Count)); }

}  // namespace

// Rebuilds the tree, AttachmentRows and both captions from the message's parts. Call it after each
// change to the parts, since every row stores a part index that an insertion or deletion can make
// stale.
void TMailMsgForm::RefreshAttachmentList() {
  vstAttachments->BeginUpdate();
  vstAttachments->Clear();
  AttachmentRows.clear();
  Integer count = 0;
  for (Integer i = 0; i < MailMessage->MessageParts.Count(); ++i) {
    TIdMessagePart* part = MailMessage->MessageParts.Items(i);
    if (part->PartType() != mptAttachment) continue;
    // With "winmail.dat" and one other attachment the captions say 2 while the list has a single
    // row, so this count must not be used as the number of rows.
    ++count;
    // Counted but not listed: the other program's wrapper of rich mail.
    if (part->FileName == u"winmail.dat") continue;
    TAttachmentRow row;
    row.Part = i;
    // The number is the part's place in the message, not in the list: an unnamed attachment at
    // part index 2 becomes "Attachment 3".
    row.Name = part->FileName.empty() ? u"Attachment " + AttCount(i + 1) : part->FileName;
    row.Kind = MailAttachmentKind(row.Name);
    row.ContentType = part->ContentType;
    AttachmentRows.push_back(row);
    // One top-level node goes in for each row pushed, in the same order. FocusedAttachment relies
    // on this when it uses a node's index as a subscript into AttachmentRows.
    vstAttachments->AddChild(nullptr);
  }
  vstAttachments->EndUpdate();
  sbLabel3->SetCaption(count == 0   ? WideString(u"No Attachments")
                       : count == 1 ? WideString(u"1 Attachment")
                                    : AttCount(count) + u" Attachments");
  RecordTabs->AdvTabs()->Items(1)->SetCaption(count == 0 ? WideString(u"&Attachments")
                                                         : u"&Attachments (" + AttCount(count) + u")");
}

// Returns a pointer into AttachmentRows, or null when nothing usable is focused. The pointer dies
// with the next RefreshAttachmentList, which clears that vector.
const TMailMsgForm::TAttachmentRow* TMailMsgForm::FocusedAttachment() const {
  TVirtualNode* node = vstAttachments->FocusedNode();
  if (node == nullptr || node->Index() >= AttachmentRows.size()) return nullptr;
  const TAttachmentRow& row = AttachmentRows[node->Index()];
  // The row's part index is tested against the message as it is now, because the parts may have
  // been replaced or shortened since the list was built.
  if (row.Part < 0 || row.Part >= MailMessage->MessageParts.Count()) return nullptr;
  return &row;
}

// Adds the file to the message and updates the preview only. The list and the modified flag are
// left to the callers, so a drop of many files refreshes once. A null result and an exception both
// come back as false.
bool TMailMsgForm::AddAttachmentFile(const WideString& Path) {
  AttachmentImg->Picture()->SetGraphic(nullptr);
  try {
    if (MailMessage->MessageParts.AddAttachmentFromFile(UTF8Encode(Path)) == nullptr) return false;
  } catch (const std::exception&) {
    return false;
  }
  // Name and file are the same path here, as the picture is read from the chosen file itself. The
  // placeholder panel and the image control are then switched so that just one of them is visible.
  const bool shown = MailAttachmentPreviewOnAdd(Path) && AttPreview(*AttachmentImg, Path, UTF8Encode(Path));
  Panel_NoneImage->SetVisible(!shown);
  AttachmentImg->SetVisible(shown);
  return true;
}

void TMailMsgForm::actAddAttachmentExecute() {
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Mail Message Add File as Attachment";
  dialog.Filter = u"All files (*.*)|*.*|EXE files (*.exe)|*.exe|ZIP files (*.zip)|*.zip|Text files (*.txt)|*.txt";
  dialog.FilterIndex = 1;
  dialog.InitialFolder = AttOpenFolder;
  WideString file;
  if (!dm->Dialogs->AskOpenDatabaseFile(dialog, file) || file.empty()) return;
  // Stored before the add is tried, so the next dialog opens in this folder even if the file is
  // refused.
  AttOpenFolder = AttFolderOf(file);
  if (AddAttachmentFile(file)) {
    RefreshAttachmentList();
    SetIsModified(true);
  } else {
    MailMsgShow(TDataModuleMessage::Information, file + u"\r\n\r\nThis file could not be added as an attachment.");
  }
}

void TMailMsgForm::DropFileTarget1Drop(const std::vector<WideString>& Paths) {
  for (const WideString& path : Paths)
    if (path.size() < 250) AddAttachmentFile(path);
  RefreshAttachmentList();
  SetIsModified(true);
}

void TMailMsgForm::actRemoveAttachmentExecute() {
  const TAttachmentRow* row = FocusedAttachment();
  if (row == nullptr || dm == nullptr || dm->Dialogs == nullptr) return;
  // Copied out of the row because the number is needed for the deletion, after the question has
  // been asked.
  const Integer part = row->Part;
  bool again = dm->Settings.ConfirmDeleteItem;
  if (again) {
    const WideString name = MailCleanAttachmentName(MailMessage->MessageParts.Items(part)->FileName);
    const Integer answer = dm->Dialogs->AskOnce(
        TDataModuleMessage::Warning, name + u"\r\n\r\nAre you sure you want to remove this attachment from the message?",
        {u"&Delete Attachment", u"&Cancel"}, again);
    // Written back before the answer is checked, so a change AskOnce makes to the flag is kept on
    // Cancel too. Both remove commands share this setting: switching it off in one silences the
    // other.
    dm->Settings.ConfirmDeleteItem = again;
    if (answer != mrFirstButton) return;
  }
  MailMessage->MessageParts.Delete(part);
  RefreshAttachmentList();
  SetIsModified(true);
}

void TMailMsgForm::actRemoveAllAttachmentsExecute() {
  if (dm == nullptr || dm->Dialogs == nullptr) return;
  bool again = dm->Settings.ConfirmDeleteItem;
  if (again) {
    const Integer answer =
        dm->Dialogs->AskOnce(TDataModuleMessage::Warning, u"Are you sure you want to remove ALL attachments from the message?",
                             {u"&Delete All Attachments", u"&Cancel"}, again);
    dm->Settings.ConfirmDeleteItem = again;
    if (answer != mrFirstButton) return;
  }
  // Runs from the last part down, because a deletion shifts the later parts. Going up with
  // attachments at 1 and 2, deleting 1 would move the other to 1 and the loop would step over it.
  // Text parts stay.
  for (Integer i = MailMessage->MessageParts.Count() - 1; i >= 0; --i)
    if (MailMessage->MessageParts.Items(i)->PartType() == mptAttachment) MailMessage->MessageParts.Delete(i);
  RefreshAttachmentList();
  SetIsModified(true);
}

void TMailMsgForm::actSaveAttachmentExecute() {
  const TAttachmentRow* row = FocusedAttachment();
  if (row == nullptr || dm == nullptr || dm->Dialogs == nullptr) return;
  auto* part = MailMessage->MessageParts.AttachmentPart(row->Part);
  if (part == nullptr) return;
  // This dialog object belongs to dm and is not made afresh for each save, so title, extension and
  // filter are set again each time.
  TSaveFileDialog& dialog = dm->SaveDialog1;
  dialog.Title = u"Vellumix  - Save Message Attachment";
  dialog.DefaultExtension.clear();
  dialog.Filter = u"All files (*.*)|*.*";
  dialog.FilterIndex = 1;
  WideString file = MailCleanAttachmentName(row->Name);
  if (!dm->Dialogs->AskSaveFile(dialog, file) || file.empty()) return;
  // The folder stays in the shared dialog for its next use, and it is kept even when the save
  // below fails.
  dialog.InitialFolder = AttFolderOf(file);
  try {
    part->SaveToFile(UTF8Encode(file));
  } catch (const std::exception& error) {
    MailMsgShow(TDataModuleMessage::Error, file + u"\r\n\r\n" + UTF8Decode(error.what()));
  }
}

void TMailMsgForm::vstAttachmentsChange() {
  const TAttachmentRow* row = FocusedAttachment();
  if (row == nullptr) {
    Panel_NoneImage->SetVisible(true);
    AttachmentImg->SetVisible(false);
    return;
  }
  switch (row->Kind) {
    case 1: {
      auto* part = MailMessage->MessageParts.AttachmentPart(row->Part);
      // The row's name serves just to choose the picture class; the bytes come from the part's
      // stored file. A missing part or an unreadable picture shows the placeholder instead.
      const bool shown = part != nullptr && AttPreview(*AttachmentImg, row->Name, part->StoredPathName());
      Panel_NoneImage->SetVisible(!shown);
      AttachmentImg->SetVisible(shown);
      break;
    }
    case 2:
    case 3:
    case 6:
      Panel_NoneImage->SetVisible(true);
      AttachmentImg->SetVisible(false);
      break;
    default:
      break;  // the preview stays as it was
  }
}
