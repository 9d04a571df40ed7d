// The message editor's templates put in front of the body: the new-mail
// template of every new message and the header of a reply or forward, read
// from the "Defaults" folder (seeded from "System" on first use); and the
// editor's own "Reply" and "Forward" of the message it shows.
#include <memory>

#include "controls/PlixWrappers.h"
#include "datamodule/VellumixMain.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/db/Params.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/win/FileStream.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/mail/MailTemplates.h"
#include "sections/mail/uMailMsgForm.h"

namespace {

struct TRplFiles {
  const char* Plain;
  const char* PlainSeed;
  const char* Rich;
  const char* RichSeed;
};
constexpr TRplFiles RplReplyFiles{"MailReplyHeaderText.txt", "defaults.mrht", "MailReplyHeaderRich.jtl",
                                  "defaults.mrhr"};
constexpr TRplFiles RplForwardFiles{"MailForwardHeaderText.txt", "defaults.mfht", "MailForwardHeaderRich.jtl",
                                    "defaults.mfhr"};
constexpr TRplFiles RplNewMailFiles{"NewMailTemplateText.txt", "defaults.nmtt", "NewMailTemplateRich.jtl",
                                    "defaults.nmtr"};

AnsiString RplEnsure(const char* File, const char* Seed) {
  if (dm == nullptr) return AnsiString();
  return EnsureMailTemplateFile(dm->DefaultsFolder(), dm->Folders().SystemFolder, File, Seed);
}

// The template put in front of the body: the plain file's text (or the
// built-in one) with its placeholders replaced; in rich format the rich
// file instead when there is one, its placeholders replaced throughout the
// whole body.
void RplInsert(TMailMsgForm& Form, const TRplFiles& Files, const WideString& BuiltIn,
               const TMailTemplateFields& Fields) {
  WideString text = BuiltIn;
  const AnsiString plain = RplEnsure(Files.Plain, Files.PlainSeed);
  if (!plain.empty()) ReadMailTemplateText(plain, text);
  text = ReplaceMailTemplateFields(text, Fields) + u"\r\n";
  if (Form.MessageFormat == 1) {
    Form.plaintexteditor->SetText(text + Form.plaintexteditor->Text());
    if (Form.plaintexteditor->CanFocus()) Form.plaintexteditor->SetFocus();
    return;
  }
  TCustomRichViewEdit* editor = Form.rve;
  // The caret and the insertion work on the editor's window.
  editor->HandleNeeded();
  const AnsiString rich = RplEnsure(Files.Rich, Files.RichSeed);
  bool inserted = false;
  if (!rich.empty()) {
    try {
      TFileStream stream(rich, fmOpenRead | fmShareDenyWrite);
      editor->CaretToStart();
      inserted = editor->InsertRVFFromStreamEd(stream);
    } catch (const std::exception&) {
      inserted = false;
    }
    if (inserted) {
      ReplaceMailTemplateFieldsInRichText(editor->RVData(), Fields);
      editor->Format();
    }
  }
  if (!inserted) {
    editor->CaretToStart();
    editor->InsertText(text);
  }
  editor->CaretToStart();
  if (editor->CanFocus()) editor->SetFocus();
}

TMailTemplateSource RplSource(TMailMsgForm& Form) {
  return {Form.edFrom->Text(), Form.edTo->Text(), Form.edSubject->Text()};
}

bool RplStoredMessage(Integer MailId, AnsiString& Bytes) {
  Integer folder = 0, mailType = 0;
  return MailMsgStoredMessage(MailId, Bytes, folder, mailType);
}

}  // namespace

bool MailMsgStoredMessage(Integer MailId, AnsiString& Bytes, Integer& FolderId, Integer& MailType) {
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return false;
  Integer bodyId = -1;
  {
    TPlixDBQuery list(&dm->VxOrg());
    list.SetDatabaseName(dm->VxOrg().DatabaseName());
    list.GetSQL().SetText(u"SELECT BodyId, FolderId, MailType FROM EmailList WHERE id = :id;");
    list.ParamByName("id")->SetAsInteger(MailId);
    list.Open();
    if (list.GetEof()) return false;
    bodyId = list.GetInteger("BodyId");
    FolderId = list.GetInteger("FolderId");
    MailType = list.GetInteger("MailType");
  }
  TPlixDBQuery body(&dm->VxOrg());
  body.SetDatabaseName(dm->VxOrg().DatabaseName());
  body.GetSQL().SetText(u"SELECT Body FROM EmailBody WHERE id = :id;");
  body.ParamByName("id")->SetAsInteger(bodyId);
  body.Open();
  if (body.GetEof()) return false;
  Bytes = ReadBlobBytes(body, "Body");
  return true;
}

namespace {

// A new editor on a copy of the stored message, its body shown, none of
// its parts kept.
TMailMsgForm* RplOpenCopy(const AnsiString& Bytes, const WideString& Caption) {
  auto* form = new TMailMsgForm(Application);
  form->SetCaption(Caption);
  if (!Bytes.empty()) {
    try {
      form->MailMessage->LoadFromBytes(Bytes);
    } catch (const std::exception&) {
      // What could be read is kept; the window opens all the same.
    }
  }
  return form;
}

// The body shown, then no attachment or picture part of the source kept
// (pictures taken into the rich body stay there); the window shown.
void RplShowWithoutParts(TMailMsgForm& Form) {
  Form.LoadMessageBody();
  Form.MailMessage->MessageParts.Clear();
  Form.MailMessage->Body.Clear();
  Form.RefreshAttachmentList();
  Form.RefreshHeaderList();
  Form.Show();
}

WideString RplFirstRecipient(const TIdMessage& Message) {
  if (Message.Recipients.Count() == 0) return WideString();
  const WideString address = Message.Recipients.Items(0)->Address;
  return address.size() < 100 ? address : WideString();
}

// Clears the copied message's header fields, so that its Message-ID,
// signature and Received lines are not sent again.
void RplClearSourceHeader(TMailMsgForm& Form) {
  TIdMessage& message = *Form.MailMessage;
  const AnsiString encoding = message.CharSet;
  message.ClearHeader();
  message.Encoding = meMIME;
  message.CharSet = encoding.empty() ? AnsiString("UTF-8") : encoding;
}

TDateTime MailMsgTemplateNow(const TMailMsgForm& Form) { return Form.TemplateNow ? Form.TemplateNow() : Now(); }

}  // namespace

TMailMsgForm* TMailMsgForm::OpenStoredCopy(const AnsiString& Bytes, const WideString& Caption) {
  return RplOpenCopy(Bytes, Caption);
}

void TMailMsgForm::ClearSourceHeader() { RplClearSourceHeader(*this); }

void TMailMsgForm::InsertNewMailTemplate() {
  // The template alone is no change of the user's: closing asks nothing.
  const bool modified = IsModified();
  RplInsert(*this, RplNewMailFiles, MailDefaultNewMailText(), NewMailTemplateFields(MailMsgTemplateNow(*this)));
  SetIsModified(modified);
}

void TMailMsgForm::InsertReplyHeader() {
  RplInsert(*this, RplReplyFiles, MailDefaultHeaderText(),
            ReplyTemplateFields(*MailMessage, RplSource(*this), MailMsgTemplateNow(*this)));
}

void TMailMsgForm::InsertForwardHeader() {
  RplInsert(*this, RplForwardFiles, MailDefaultHeaderText(),
            ForwardTemplateFields(*MailMessage, RplSource(*this), MailMsgTemplateNow(*this)));
}

TMailMsgForm* TMailMsgForm::actReplyToSenderExecute() {
  AnsiString bytes;
  if (MessageId < 0 || !RplStoredMessage(MessageId, bytes)) return nullptr;
  TMailMsgForm* form = RplOpenCopy(bytes, u"Vellumix - Reply to Mail Message");
  form->TemplateNow = TemplateNow;
  form->IsReply = true;
  form->MessageId = MessageId;
  form->MessageFolderId = MessageFolderId;
  form->EditorMode = 1;
  TIdMessage& message = *form->MailMessage;
  const AnsiString sourceId = message.MsgId;
  form->SetFields(RplFirstRecipient(message), message.From.Text(), MailReplySubject(message.Subject), WideString(),
                  WideString());
  RplShowWithoutParts(*form);
  form->SetBounds(Left() + 20, Top() + 20, form->Width(), form->Height());
  form->InsertReplyHeader();
  RplClearSourceHeader(*form);
  if (!sourceId.empty()) message.ExtraHeaders.SetValues("In-reply-to", sourceId);
  form->SetIsModified(false);
  return form;
}

TMailMsgForm* TMailMsgForm::actForwardExecute() {
  AnsiString bytes;
  if (MessageId < 0 || !RplStoredMessage(MessageId, bytes)) return nullptr;
  TMailMsgForm* form = RplOpenCopy(bytes, u"Vellumix - Forwarded Mail Message");
  form->TemplateNow = TemplateNow;
  form->IsReply = false;
  form->MessageId = -1;
  form->EditorMode = 0;
  TIdMessage& message = *form->MailMessage;
  form->SetFields(RplFirstRecipient(message), WideString(), MailForwardSubject(message.Subject), WideString(),
                  WideString());
  RplShowWithoutParts(*form);
  form->InsertForwardHeader();
  RplClearSourceHeader(*form);
  form->SetBounds(Left() + 20, Top() + 20, form->Width(), form->Height());
  form->SetIsModified(false);
  return form;
}
