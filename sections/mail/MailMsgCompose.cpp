// The message editor's outgoing side: the MIME message built from the
// window, its store in the drafts folder or the outbox, the send checks and
// the account choice, and the commands that shape the message before that
// (priorities, charset, the one-way switch to plain text, "New Message").
#include <algorithm>
#include <typeinfo>

#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/MailData.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/Charsets.h"
#include "platform/mime/IdMessage.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVItem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Guids.h"
#include "sections/mail/MailThreads.h"
#include "sections/mail/uMailMsgForm.h"

namespace {

constexpr Integer MsgDraftsFolderType = 1320;
constexpr Integer MsgDraftMailType = 1;
constexpr Integer MsgMessageItemKind = 51000;
const char16_t* const MsgExampleAddress = u"name@example.com";
const char16_t* const MsgNoAccountText =
    u"Unable to perform this operation because you need to setup at least one active account with a valid SMTP Host "
    u"server in Vellumix.";

// Looks the action up by name. dynamic_cast turns a missing component or one of another class into
// null, and then nothing runs.
void MsgRunManageAccounts() {
  if (dm == nullptr) return;
  if (auto* action = dynamic_cast<TBasicAction*>(dm->FindComponent("actManageMailAccounts"))) action->Execute();
}

struct MsgTGraphicRow {
  const std::type_info& Type;
  const char* ContentType;
  const char* Extension;
};

// Compares exact dynamic types, so a class derived from TBitmap finds no row. The pointer returned
// leads into a static table and stays valid; null means the format is not listed.
const MsgTGraphicRow* MsgGraphicRowOf(const TGraphic& Graphic) {
  // There is no metafile class here: its row of "application/octet-stream"
  // has nothing to match.
  static const MsgTGraphicRow rows[] = {{typeid(TJPEGImage), "image/jpeg", "jpg"}, {typeid(TBitmap), "image/bmp", "bmp"},
                                     {typeid(TIcon), "image/x-icon", "ico"},    {typeid(TPngImage), "image/png", "png"},
                                     {typeid(TGIFImage), "image/gif", "gif"}};
  for (const MsgTGraphicRow& row : rows)
    if (typeid(Graphic) == row.Type) return &row;
  return nullptr;
}

}  // namespace

// ---- tables --------------------------------------------------------------------------

const TMessageCharset MessageCharsets[MessageCharsetCount] = {
    {"us-ascii", u"English (US-ASCII)"},
    {"iso-8859-1", u"Western (ISO-8859-1)"},
    {"iso-8859-2", u"Central European (ISO-8859-2)"},
    {"iso-8859-3", u"South European (ISO-8859-3)"},
    {"iso-8859-4", u"Baltic (ISO-8859-4)"},
    {"iso-8859-9", u"Turkish (ISO-8859-9)"},
    {"iso-8859-10", u"Nordic (ISO-8859-10)"},
    {"iso-8859-13", u"Baltic (ISO-8859-13)"},
    {"iso-8859-14", u"Celtic (ISO-8859-14)"},
    {"iso-8859-15", u"Western (ISO-8859-15)"},
    {"iso-8859-16", u"Romanian (ISO-8859-16)"},
    {"windows-1250", u"Central European (Windows-1250)"},
    {"windows-1252", u"Western (Windows-1252)"},
    {"windows-1254", u"Turkish (Windows-1254)"},
    {"windows-1257", u"Baltic (Windows-1257)"},
    {"iso-2022-jp", u"Japanese (ISO-2022-JP)"},
    {"shift_jis", u"Japanese (Shift_JIS)"},
    {"euc-jp", u"Japanese (EUC-JP)"},
    {"big5", u"Chinese Traditional (Big5)"},
    {"big5-hkscs", u"Chinese Traditional (Big5-HKSCS)"},
    {"x-euc-tw", u"Chinese Traditional (EUC-TW)"},
    {"gb2312", u"Chinese Simplified (GB2312)"},
    {"hz-gb-2312", u"Chinese Simplified (HZ)"},
    {"x-gbk", u"Chinese Simplified (GBK)"},
    {"iso-2022-cn", u"Chinese Simplified (ISO-2022-CN)"},
};

// Throws on an unlisted format, where GraphicFileExtension falls back to "bmp".
AnsiString GraphicContentType(const TGraphic& Graphic) {
  const MsgTGraphicRow* row = MsgGraphicRowOf(Graphic);
  if (row == nullptr) throw Exception("Unknown graphic format");
  return row->ContentType;
}

AnsiString GraphicFileExtension(const TGraphic& Graphic) {
  const MsgTGraphicRow* row = MsgGraphicRowOf(Graphic);
  return row != nullptr ? AnsiString(row->Extension) : AnsiString("bmp");
}

THTMLImageItem::THTMLImageItem() : Stream(std::make_unique<TMemoryStream>()) {}
THTMLImageItem::~THTMLImageItem() = default;

// The collection owns the item. Each one is allocated separately, so the pointer returned survives
// later growth of the vector, but not a Clear.
THTMLImageItem* THTMLImagesCollection::Add() {
  FItems.push_back(std::make_unique<THTMLImageItem>());
  return FItems.back().get();
}

WideString AddressDomain(const WideString& Text) {
  const auto at = Text.find(u'@');
  if (at == WideString::npos) return WideString();
  WideString domain = Trim(Text.substr(at + 1));
  domain.erase(std::remove_if(domain.begin(), domain.end(),
                              [](char16_t c) { return c == u'<' || c == u'>' || c == u'"'; }),
               domain.end());
  return WideUpperCase(domain);
}

Integer GuessSendAccount(const std::vector<std::unique_ptr<TMailAccItemData>>& Accounts, const WideString& From) {
  const WideString from = WideUpperCase(From);
  for (std::size_t i = 0; i < Accounts.size(); ++i) {
    const TMailAccItemData& a = *Accounts[i];
    // The test for an empty FromAddress matters: an empty string is found in any text, so such an
    // account would match every sender.
    if (!a.ActiveSend || a.SMTPHost.empty() || a.FromAddress.empty()) continue;
    // A substring search, so a display name and angle brackets around the address in From do no
    // harm.
    if (from.find(WideUpperCase(a.FromAddress)) != WideString::npos) return static_cast<Integer>(i);
  }
  const WideString domain = AddressDomain(From);
  // Without a domain there is nothing to compare, and an empty one must not equal the empty domain
  // of an account address such as "info@".
  if (domain.empty()) return -1;
  for (std::size_t i = 0; i < Accounts.size(); ++i) {
    const TMailAccItemData& a = *Accounts[i];
    const WideString address = Trim(a.FromAddress);
    if (!a.ActiveSend || address.find(u'@') == WideString::npos) continue;
    if (AddressDomain(address) == domain) return static_cast<Integer>(i);
  }
  return -1;
}

// ---- the checks ----------------------------------------------------------------------

bool TMailMsgForm::CheckFrom() {
  const WideString from = edFrom->Text();
  // Only the presence of an "@" is tested. The empty field and the malformed one differ just in
  // the wording of the message.
  if (from.empty() || from.find(u'@') == WideString::npos) {
    MailMsgShow(TDataModuleMessage::Error, (from.empty() ? u"Please enter the \"from\" address. eg: "
                                                             : u"Please enter a valid \"from\" address. eg: ") +
                                                   WideString(MsgExampleAddress));
    // SetFocus raises an exception on a control that cannot take the focus, for example a hidden
    // one, hence the question first.
    if (edFrom->CanFocus()) edFrom->SetFocus();
    return false;
  }
  return true;
}

// The result is false whatever the user answers, so a caller can return it directly as its own
// failure. Only the first button has an effect; Close and Cancel both just dismiss the question.
bool TMailMsgForm::AskNoAccount(bool ThreeButtons) {
  const Integer answer =
      ThreeButtons ? MailMsgAsk(TDataModuleMessage::Error, MsgNoAccountText, {u"Manage &Accounts", u"Clos&e", u"&Cancel"})
                   : MailMsgAsk(TDataModuleMessage::Error, MsgNoAccountText, {u"Manage &Accounts", u"&Cancel"});
  if (answer == mrFirstButton) MsgRunManageAccounts();
  return false;
}

// ---- sending -------------------------------------------------------------------------

void TMailMsgForm::actSendNowExecute() {
  if (dm == nullptr) return;
  HyperlinksTimer->SetEnabled(false);
  if (!CheckFrom()) return;
  // The accounts are loaded before the guess because the guessed index points into
  // dm->SendAccounts. That list must not be reloaded or reordered until BuildAndStoreMessage has
  // used the index.
  if (dm->LoadMailAccounts() == 0) {
    AskNoAccount(true);
    return;
  }
  const WideString from = edFrom->Text();
  const Integer account = GuessSendAccount(dm->SendAccounts, from);
  if (account < 0) {
    MailMsgShow(TDataModuleMessage::Information,
                    u"Vellumix is unable to ascertain which account to use to send this message. Please choose a "
                    u"specific account by using the \"Send Message Now...\" drop down arrow button choices.");
    return;
  }
  // The question appears only when the setting asks for it. Any answer but the first button leaves
  // the window open with nothing stored.
  if (dm->Settings.ConfirmBestGuessAccount &&
      MailMsgAsk(TDataModuleMessage::Information,
              u"Do you want to send this message using the account:  " +
                  dm->SendAccounts[static_cast<std::size_t>(account)]->Name,
              {u"&Send now", u"&Dont Send", u"&Cancel"}) != mrFirstButton)
    return;
  // A false result means a check failed, the user backed out or the store failed; the window then
  // stays open with its text.
  if (!BuildAndStoreMessage(account)) return;
  dm->Settings.LastFromAddress = from;
  // Cleared before Close, so that closing does not ask about unsaved changes.
  SetIsModified(false);
  Close();
}

// Rebuilt at each popup from freshly loaded accounts, so the positions captured by the items match
// dm->SendAccounts as it stands when the menu opens.
void TMailMsgForm::SendSubmenuPopup() {
  SendSubmenu->Clear();
  auto separator = [this] { SendSubmenu->Add(new TSpTBXSeparatorItem(this)); };
  separator();
  if (dm != nullptr) {
    dm->LoadMailAccounts();
    for (std::size_t i = 0; i < dm->SendAccounts.size(); ++i) {
      const TMailAccItemData& a = *dm->SendAccounts[i];
      auto* item = new TSpTBXItem(this);
      // A single "&" in a caption marks an accelerator key. Doubling it shows the character
      // itself: an account named "R&D" is set as "R&&D" and reads "R&D".
      item->SetCaption(StringReplace(a.Name, u"&", u"&&", rfReplaceAll));
      item->SetHint(a.SMTPHost + u":" + UTF8Decode(IntToStr(a.SMTPport)));
      item->SetOptions({tboShowHint});
      item->SetTag(static_cast<NativeInt>(i));
      // The position is captured by value, because the click comes long after the loop variable is
      // gone.
      item->OnClick = [this, i](TObject*) { SendNowWithClick(static_cast<Integer>(i)); };
      SendSubmenu->Add(item);
    }
  }
  separator();
  auto* manage = new TSpTBXItem(this);
  manage->SetCaption(u"Manage Mail/RSS Accounts...");
  // The caption is set beforehand, so the item still has a text when the action is not found.
  if (dm != nullptr)
    if (auto* action = dynamic_cast<TBasicAction*>(dm->FindComponent("actManageMailAccounts"))) manage->SetAction(action);
  SendSubmenu->Add(manage);
  separator();
  auto* cancel = new TSpTBXItem(this);
  cancel->SetCaption(u"Cancel");
  SendSubmenu->Add(cancel);
}

// Sends with the account picked from the submenu. Unlike actSendNowExecute it guesses nothing,
// asks for no confirmation of the account and does not update LastFromAddress.
void TMailMsgForm::SendNowWithClick(Integer Position) {
  if (dm == nullptr || !CheckFrom()) return;
  if (dm->SendAccounts.empty()) {
    AskNoAccount(false);
    return;
  }
  // The position comes from a menu built earlier, so it is checked against the list as it is now.
  if (Position < 0 || Position >= static_cast<Integer>(dm->SendAccounts.size())) return;
  if (!BuildAndStoreMessage(Position)) return;
  SetIsModified(false);
  Close();
}

// ---- building the message ----------------------------------------------------------------

void TMailMsgForm::rveSaveImage2(const TGraphic& Graphic, WideString& Location) {
  // The item is added before it is named, so Count already includes it and the first picture
  // becomes Image1, for example "Image1.png".
  THTMLImageItem* item = HtmlImages.Add();
  item->FileName =
      u"Image" + UTF8Decode(IntToStr(HtmlImages.Count())) + u"." + UTF8Decode(GraphicFileExtension(Graphic));
  Graphic.SaveToStream(*item->Stream);
  item->ContentType = GraphicContentType(Graphic);
  item->ContentId = CreateGUIDText();
  // This reference goes into the HTML as the picture's source. It resolves only because
  // BuildAndStoreMessage later gives the picture's part the same id.
  Location = u"cid:" + UTF8Decode(item->ContentId);
}

// Target selects checks and destination: 0 or more is a position in dm->SendAccounts, stored in
// the outbox and sent; -1 and -2 store in the drafts folder; -3 stores in the outbox without
// starting the send. The window's own MailMessage is rebuilt in place, so its attachments carry
// over and a failed store leaves it changed. False means that nothing was stored.
bool TMailMsgForm::BuildAndStoreMessage(Integer Target) {
  if (dm == nullptr) return false;
  TIdMessage& m = *MailMessage;
  // 1. Only a send checks the fields.
  if (Target >= 0) {
    HyperlinksTimer->SetEnabled(false);
    if (dm->SendAccounts.empty()) return AskNoAccount(true);
    if (Target >= static_cast<Integer>(dm->SendAccounts.size())) return false;
    if (edFrom->Text().empty()) {
      MailMsgShow(TDataModuleMessage::Error, u"Please enter the \"from\" address. eg: " + WideString(MsgExampleAddress));
      if (edFrom->CanFocus()) edFrom->SetFocus();
      return false;
    }
    if (Trim(edTo->Text()).empty()) {
      MailMsgShow(TDataModuleMessage::Error, u"Please enter a \"to\" address. eg: " + WideString(MsgExampleAddress));
      if (edTo->CanFocus()) edTo->SetFocus();
      return false;
    }
    // An empty subject is allowed, but only after an explicit Yes.
    if (edSubject->Text().empty() &&
        MailMsgAsk(TDataModuleMessage::Confirmation, u"Are you sure you want an empty subject?",
                {u"&Yes", u"Back To &Edit", u"&Cancel"}) != mrFirstButton) {
      if (edSubject->CanFocus()) edSubject->SetFocus();
      return false;
    }
  }
  // 2. The headers.
  m.CharSet = "utf-8";
  m.Encoding = meDefault;
  // The message may have been loaded from stored bytes. Its delivery headers belong to that
  // earlier mail, and its content headers would contradict the types set below.
  for (const char* name : {"X-UIDL", "Delivered-To", "Received", "Content-Type", "Content-Transfer-Encoding"})
    m.Headers.RemoveHeader(name);
  m.ExtraHeaders.SetValues("X-Mailer", "Vellumix v1.2");
  m.Date = Now();
  m.Recipients.SetEMailAddresses(edTo->Text());
  m.CCList.SetEMailAddresses(edCC->Text());
  m.BccList.SetEMailAddresses(edBCC->Text());
  m.ReplyTo.SetEMailAddresses(edFrom->Text());
  m.From.SetText(edFrom->Text());
  m.Subject = edSubject->Text();
  // 3.
  HtmlImages.Clear();
  RecordTabs->SetTabIndex(0);
  // Runs from the last part to the first, so a deletion does not shift the indexes still to be
  // visited. Attachments stay; text parts from an earlier build would otherwise pile up at each
  // save.
  auto removeTextParts = [&m] {
    for (Integer i = m.MessageParts.Count() - 1; i >= 0; --i)
      if (m.MessageParts.Items(i)->PartType() == mptText) m.MessageParts.Delete(i);
  };
  // Read before this build adds its pictures as attachment parts, which would otherwise count as
  // attachments and change the choice of structure below.
  const bool attached = m.MessageParts.AttachmentCount() > 0;
  if (MessageFormat == 1) {
    // 4. Plain text in the body style sheet's code page.
    removeTextParts();
    m.Body.Clear();
    // The same code page supplies the charset name in the headers and the conversion of the text,
    // so label and bytes agree. It is the value kxMsgEncodingClick sets. A code page without a
    // charset name leaves the charset parameter out.
    const Integer codePage = rvs.DefCodePage;
    const AnsiString charset = CodePageToCharset(codePage);
    if (attached) {
      m.Encoding = meMIME;
      m.ContentType = charset.empty() ? AnsiString("multipart/mixed") : "multipart/mixed;\tcharset=\"" + charset + "\"";
    } else {
      m.Encoding = meDefault;
      m.ContentType = charset.empty() ? AnsiString("text/plain") : "text/plain;\tcharset=\"" + charset + "\"";
    }
    m.CharSet = charset;
    m.Body.SetText(WideToCodePage(plaintexteditor->Text(), codePage));
  } else {
    // 5. Rich text as HTML, UTF-8 from the start.
    m.Encoding = meMIME;
    m.CharSet = "UTF-8";
    THtmlDocumentWriter writer;
    writer.Flavour = rvhfStyleSheets;
    writer.Options = {rvsoMiddleOnly, rvsoNoHypertextImageBorders, rvsoImageSizes, rvsoUseCheckpointsNames,
                      rvsoInlineCSS, rvsoUTF8};
    writer.Title = edSubject->Text();
    writer.ImagesPrefix = "img";
    // Called while the writer runs. It stores each picture through rveSaveImage2, which replaces
    // the source with a "cid:" reference; Handled then tells the writer not to save the picture
    // itself. Items without a graphic are left to the writer.
    writer.OnSavePicture = [this](const TCustomRVItemInfo& Item, const AnsiString&, WideString& Source,
                                  bool& Handled) {
      if (!Item.Graphic) return;
      rveSaveImage2(*Item.Graphic, Source);
      Handled = true;
    };
    // Has to come before the pictures are counted, since HtmlImages is filled by the callback
    // during this call.
    const AnsiString html = writer.Write(rve->Document());
    const bool plain = dm->Settings.MailMessageIncludePlainMsg;
    const AnsiString plainText = plain ? UTF8Encode(rve->Document().SaveTextW(80)) : AnsiString();
    const bool pictures = HtmlImages.Count() > 0;
    removeTextParts();
    m.Body.SetText(plainText);
    // Adds a text part with no body of its own that serves as a multipart node. Parent is an index
    // in MessageParts, -1 meaning the top level.
    auto container = [&m](const AnsiString& Type, Integer Parent) {
      TIdText* part = m.MessageParts.AddText();
      part->ContentType = Type;
      part->ParentPart = Parent;
    };
    // The structure follows from three facts: pictures, a plain alternative, attachments. With
    // neither pictures nor a plain alternative, an attachment gives "multipart/mixed" and none
    // gives "multipart/alternative". Pictures need "multipart/related", which ties the HTML to the
    // images it refers to.
    if (!pictures && (!plain || !attached)) {
      m.ContentType = attached ? "multipart/mixed" : "multipart/alternative";
    } else if (pictures && !plain) {
      m.ContentType = "multipart/related; type=\"text/html\"";
    } else if (pictures && !attached) {
      m.ContentType = "multipart/related; type=\"multipart/alternative\"";
      // There are no attachments here and the text parts are gone, so this container becomes part
      // 0, the parent the HTML part names further down.
      container("multipart/alternative", -1);
    } else if (!pictures) {
      m.ContentType = "multipart/mixed; type=\"multipart/alternative\"";
      container("multipart/alternative", -1);
    } else {
      m.ContentType = "multipart/related; type=\"multipart/alternative\"";
      container("multipart/related; type=\"multipart/alternative\"", -1);
      container("multipart/alternative", 0);
    }
    TIdText* htmlPart = m.MessageParts.AddText();
    htmlPart->Body.SetText(html);
    htmlPart->ContentType = "text/html";
    htmlPart->CharSet = "UTF-8";
    // Case 2 names its HTML part's parent: the alternative container.
    if (pictures && plain && !attached) htmlPart->ParentPart = 0;
    for (Integer i = 0; i < HtmlImages.Count(); ++i) {
      THTMLImageItem* image = HtmlImages.Items(i);
      try {
        // SaveToStream left the position at the end, so the stream is rewound for the part to be
        // read from its first byte.
        image->Stream->SetPosition(0);
        TIdAttachment* part = m.MessageParts.AddAttachmentFromStream(*image->Stream);
        part->FileName = image->FileName;
        // The header form of a content id has angle brackets, the URL form has not: an id X is
        // `<X>` here and `cid:X` in the HTML.
        part->ContentID = "<" + image->ContentId + ">";
        part->ContentDisposition = "inline";
        part->ContentType = image->ContentType;
      } catch (const std::exception&) {
        // A picture whose part cannot be made is left out.
      }
    }
    RefreshAttachmentList();
  }
  // 6. The store.
  if (Target == -1 || Target == -2) {
    // A negative DraftId means the message has no draft row yet, so one is added; otherwise the
    // existing row is overwritten. This branch returns before the link request is handled, so a
    // pending link is made only for a message put in the outbox.
    const Integer drafts = dm->GetTopFolderId(MsgDraftsFolderType);
    const bool stored = DraftId < 0 ? dm->StoreComposedMessage(drafts, -1, false, 0, m, MsgDraftMailType)
                                    : dm->UpdateStoredMessage(DraftId, m, MsgDraftMailType);
    if (!stored) return false;
    SetIsModified(false);
    AfterStore(drafts);
    return true;
  }
  const Integer outbox = dm->GetTopFolderId(MailOutboxFolderType);
  if (!dm->StoreComposedMessage(outbox, -1, false, 0, m, 0)) return false;
  // Kept at once, because dm holds only the id of the latest store, while both the send and the
  // link below need this row.
  const Integer stored = dm->LastStoredMailId;
  if (Target == -3) {
    AfterStore(outbox);
  } else {
    // The message is sent by its stored id, so the store has to succeed first.
    dm->StartSendingMail(Target, stored);
    // MessageId is the mail being answered, not the new one. actReplyToSenderExecute sets these
    // three fields together, so a forward or a new message marks nothing as replied to.
    if (EditorMode == 1 && IsReply && MessageId > 0) {
      TPlixDBTable& list = dm->Table("EmailList");
      dm->StartTransaction();
      try {
        if (list.Locate("id", Variant(MessageId), {})) {
          list.Edit();
          list.SetBoolean("HasRepliedTo", true);
          list.Post();
        }
        // Also reached when the answered mail is no longer in the list; the transaction is then
        // empty.
        dm->CommitTransaction();
      } catch (const std::exception&) {
        // Only the mark is undone. The reply is already stored and its sending started, so the
        // method still reports success.
        dm->RollbackTransaction();
      }
    }
  }
  if (LinkRequestSet && stored > 0) {
    dm->AddLink(LinkRequest.SourceKind, LinkRequest.SourceId, MsgMessageItemKind, stored);
    dm->RefreshLinkLists();
  }
  SetIsModified(false);
  return true;
}

// Meant to run right after a store, since it takes the row to show from dm->LastStoredMailId.
// Without a mail section window there is nothing to update.
void TMailMsgForm::AfterStore(Integer FolderId) {
  if (TMailsSectionWindow* window = MailsSectionWindow(*dm)) {
    window->AddToFolderNodeCounts(FolderId, 1, dm->SignInState().UserMailIndex, 0);
    window->AddStoredMessageToList(FolderId, dm->LastStoredMailId);
  }
}

// ---- priorities, charset, plain text -------------------------------------------------------

void TMailMsgForm::ShowPriorityBanner(const WideString& Text) {
  // An empty text hides the panel, which is how normal priority shows no banner.
  Label9->SetCaption(Text);
  PanelPriority->SetVisible(!Text.empty());
  PlaceSubjectPanel();
}

void TMailMsgForm::SetPriority(Integer Value) {
  static const char16_t* const banners[5] = {u" This message is Highest Priority", u" This message is High Priority",
                                             u"", u" This message is Low Priority",
                                             u" This message is Lowest Priority"};
  // Values run from 0, the highest, to 4, the lowest, with 2 as normal; 7 becomes 4. The clamp
  // guards the index into banners, and since the value is cast straight to TIdMessagePriority, the
  // order of the banners must follow that enum.
  Value = std::clamp(Value, 0, 4);
  MailMessage->Priority = static_cast<TIdMessagePriority>(Value);
  ShowPriorityBanner(banners[Value]);
  SetIsModified(true);
  UpdateMsgActions();
}

void TMailMsgForm::CharsetMenuPopup() {
  CharsetSubmenu->Clear();
  const AnsiString charset = MailMessage->CharSet;
  if (!charset.empty()) {
    auto* current = new TSpTBXItem(this);
    current->SetCaption(u"Current Encoding: " + UTF8Decode(charset));
    CharsetSubmenu->Add(current);
    CharsetSubmenu->Add(new TSpTBXSeparatorItem(this));
  }
  for (Integer i = 0; i < MessageCharsetCount; ++i) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(MessageCharsets[i].Caption);
    // Compared without regard to case. A charset missing from the table, such as the "UTF-8" a
    // rich text build sets, checks no row and appears only in the "Current Encoding" item.
    item->SetChecked(SameText(MessageCharsets[i].MimeName, charset));
    item->OnClick = [this, i](TObject*) { kxMsgEncodingClick(i); };
    CharsetSubmenu->Add(item);
  }
  CharsetSubmenu->Add(new TSpTBXSeparatorItem(this));
  auto* cancel = new TSpTBXItem(this);
  cancel->SetCaption(u"Cancel");
  CharsetSubmenu->Add(cancel);
}

// Applies the charset to the message, the fonts of both editors and the style sheet's code page.
// The code page decides how a plain text body is encoded; a rich text build sets UTF-8 whatever
// was picked here.
void TMailMsgForm::kxMsgEncodingClick(Integer Row) {
  if (Row < 0 || Row >= MessageCharsetCount) return;
  MailMessage->CharSet = MessageCharsets[Row].MimeName;
  const Integer codePage = CharsetToCodePage(MailMessage->CharSet);
  const Byte fontCharset = CodePageToFontCharset(codePage);
  plaintexteditor->Font()->SetCharset(fontCharset);
  rvs.DefCodePage = codePage;
  for (TFontInfo& style : rvs.TextStyles) style.Charset = fontCharset;
  // The former value is put back rather than false, so a caller that had already set Busy keeps
  // it.
  const bool was = Busy;
  Busy = true;
  rve->Format();
  Busy = was;
}

void TMailMsgForm::ConvertToPlainText() {
  // The text is taken from the rich editor first; from the next line on, MessageFormat makes a
  // build read plaintexteditor instead.
  LoadPlainContent(rve->Document().SaveTextW(80));
  MessageFormat = 1;
  PanelTab1->SetVisible(false);
  PanelTab2->SetVisible(true);
  RecordTabs->SetTabIndex(0);
  SpTBXItem86->SetEnabled(false);
  SpTBXItem86->SetVisible(false);
  SetBodyReadOnly(true);
}

void TMailMsgForm::SpTBXItem86Click() {
  // Converting again would overwrite the plain text with the rich editor's old content.
  if (MessageFormat != 0) return;
  ConvertToPlainText();
  // Set here and not in ConvertToPlainText, so converting does not by itself count as a change by
  // the user.
  SetIsModified(true);
}

void TMailMsgForm::actNewMessageExecute() {
  if (dm == nullptr ||
      MailMsgAsk(TDataModuleMessage::Confirmation,
              u"You have not saved or sent your current message, are you sure you want to cancel this message and "
              u"start a new message?",
              {u"&New Message", u"&Cancel"}) != mrFirstButton)
    return;
  HyperlinksTimer->SetEnabled(false);
  // The fields tying the window to its former message are reset together. A leftover link request
  // would attach to the next mail sent, a leftover reply state would mark the old mail as
  // answered, and a leftover DraftId would make the next save overwrite the old draft.
  LinkRequestSet = false;
  LinkRequest = TPendingLink();
  EditorMode = 0;
  IsReply = false;
  MessageId = 0;
  DraftId = -1;
  Loading = true;
  plaintexteditor->Clear();
  Loading = false;
  ResetEditorStyle(rve, true);
  SetReadOnly(false);
  SetBodyReadOnly(MessageFormat == 1);
  ApplyDefaults(true);
  AttachmentImg->Picture()->SetGraphic(nullptr);
  // Emptied before the body, attachments and headers are loaded again, so those calls show an
  // empty message.
  MailMessage->Clear();
  LoadMessageBody();
  RefreshAttachmentList();
  RefreshHeaderList();
  // Comes after LoadMessageBody because the template is put in front of the body already in the
  // editor.
  InsertNewMailTemplate();
  // Follows the steps that fill the window, so a fresh message counts as unchanged.
  SetIsModified(false);
  MsgFormShow();
}
