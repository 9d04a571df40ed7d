/*
 * Builds the account window in code and moves one account's values between its controls and a
 * TMailAccItemData record. The constructor creates the controls, routes their change and click
 * events to edNameChange, and then lays the window out once. LoadAccount fills the controls and
 * StoreAccount reads them back, so a caller edits its own record and nothing here writes to the
 * database. edNameChange adapts captions, visibility and enabling to the chosen kind, and can fill
 * in the servers from Preset. FLayingOut is the shared guard that stops the controls' own events
 * from re-entering it while values are being set.
 */
#include "sections/mail/uMailAccDetailsForm.h"

#include <string>

#include "controls/FormPlace.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"

#ifndef VX_MAIL_PRESET_DOMAIN
// Only the domain macro is tested, so a build that defines it must define the three host macros as
// well, or BuiltMailServicePreset does not compile. The strings are read as UTF-8.
#define VX_MAIL_PRESET_DOMAIN ""
#define VX_MAIL_PRESET_POP3 ""
#define VX_MAIL_PRESET_IMAP ""
#define VX_MAIL_PRESET_SMTP ""
#endif

TMailServicePreset BuiltMailServicePreset() {
  return {UTF8Decode(VX_MAIL_PRESET_DOMAIN), UTF8Decode(VX_MAIL_PRESET_POP3), UTF8Decode(VX_MAIL_PRESET_IMAP),
          UTF8Decode(VX_MAIL_PRESET_SMTP)};
}

namespace {

constexpr const char* AccDetailsSection = "MailAccDetails";
// The folder images that stand for the kinds: POP3, IMAP4, feed.
constexpr Integer AccDetailsKindImages[3] = {26, 45, 52};

WideString AccDetailsNumber(Integer Value) { return UTF8Decode(std::to_string(Value)); }
// Anything that is not a number becomes port 0 instead of raising an error: " 587 " gives 587,
// while an empty box or "abc" gives 0.
Integer AccDetailsPort(const TEdit* Edit) { return StrToIntDef(UTF8Encode(Trim(Edit->Text())), 0); }

TLabel* AccDetailsLabel(TWinControl* Parent, TComponent* Owner, const char16_t* Caption, Integer Left, Integer Top,
                        Integer Width = 140) {
  auto* label = Place<TLabel>(Parent, Owner, Left, Top, Width, 16);
  label->SetCaption(Caption);
  return label;
}

TEdit* AccDetailsEdit(TWinControl* Parent, TComponent* Owner, const char* Name, Integer Left, Integer Top,
                      Integer Width) {
  auto* edit = Place<TEdit>(Parent, Owner, Left, Top, Width, 22);
  edit->SetName(Name);
  // Cleared after SetName because in the VCL naming a fresh control can also put the name into its
  // text.
  edit->SetText(u"");
  return edit;
}

TCheckBox* AccDetailsCheck(TWinControl* Parent, TComponent* Owner, const char* Name, const char16_t* Caption,
                           Integer Left, Integer Top) {
  auto* box = Place<TCheckBox>(Parent, Owner, Left, Top, 262, 20);
  box->SetName(Name);
  box->SetCaption(Caption);
  return box;
}

}  // namespace

// The order matters. Defaults such as port 25 and the ticked boxes are set before the handlers are
// attached, so they cause no layout run on half-built controls; edNameChange touches nearly every
// control and needs them all to exist. The saved position is read after Loaded, and one explicit
// edNameChange at the end brings the window into its POP3 layout.
TMailAccDetailsForm::TMailAccDetailsForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("MailAccDetailsForm");
  SetCaption(u"Add/Edit Account");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(601);
  SetClientHeight(398);
  Preset = BuiltMailServicePreset();

  TopPanel = Place<TPanel>(this, this, 0, 0, 601, 56);
  TopPanel->SetName("TopPanel");
  TopPanel->SetCaption(u"");
  TopPanel->SetBevelOuter(bvNone);
  lbName = AccDetailsLabel(TopPanel, this, u"Account Name", 8, 6);
  edName = AccDetailsEdit(TopPanel, this, "edName", 8, 24, 280);
  lbMailAddress = AccDetailsLabel(TopPanel, this, u"Default Email Address", 304, 6, 200);
  edMailAddress = AccDetailsEdit(TopPanel, this, "edMailAddress", 304, 24, 289);

  gbSending = Place<TGroupBox>(this, this, 305, 60, 288, 290);
  gbSending->SetName("gbSending");
  gbSending->SetCaption(u" Sending Messages (SMTP) ");
  AccDetailsLabel(gbSending, this, u"Server Host Name or Address", 10, 20, 200);
  edSendHost = AccDetailsEdit(gbSending, this, "edSendHost", 10, 38, 200);
  AccDetailsLabel(gbSending, this, u"Port", 220, 20, 50);
  edSMTPPort = AccDetailsEdit(gbSending, this, "edSMTPPort", 220, 38, 56);
  edSMTPPort->SetText(u"25");
  AccDetailsLabel(gbSending, this, u"User Name", 10, 66);
  edSMTPUserName = AccDetailsEdit(gbSending, this, "edSMTPUserName", 10, 84, 130);
  AccDetailsLabel(gbSending, this, u"Password", 146, 66);
  edSMTPPassword = AccDetailsEdit(gbSending, this, "edSMTPPassword", 146, 84, 130);
  edSMTPPassword->SetPasswordChar(u'*');
  lbSMTPNote = AccDetailsLabel(gbSending, this, u"Leave blank if not required", 10, 110, 260);
  cbSMTPUsesSSL = AccDetailsCheck(gbSending, this, "cbSMTPUsesSSL", u"Uses SSL (Secure Socket Layers)", 10, 134);
  cbSMTPUsesTLS = AccDetailsCheck(gbSending, this, "cbSMTPUsesTLS", u"Uses TLS (Transport Layer Security)", 10, 158);
  cbCanSend = AccDetailsCheck(gbSending, this, "cbCanSend", u"Include this when sending messages", 10, 190);
  cbCanSend->SetChecked(true);

  gbReceiving = Place<TGroupBox>(this, this, 8, 60, 288, 290);
  gbReceiving->SetName("gbReceiving");
  gbReceiving->SetCaption(u" Receiving Messages ");
  rbPOP3 = Place<TRadioButton>(gbReceiving, this, 10, 18, 104, 20);
  rbPOP3->SetName("rbPOP3");
  rbPOP3->SetCaption(u"POP3 (Email)");
  rbIMAP = Place<TRadioButton>(gbReceiving, this, 116, 18, 112, 20);
  rbIMAP->SetName("rbIMAP");
  rbIMAP->SetCaption(u"IMAP4 (Email)");
  rbFeed = Place<TRadioButton>(gbReceiving, this, 10, 38, 180, 20);
  rbFeed->SetName("rbFeed");
  rbFeed->SetCaption(u"Data Feed (RSS, Atom)");
  rbPOP3->SetChecked(true);
  lbRecvHost = AccDetailsLabel(gbReceiving, this, u"POP3 Server Host Address", 10, 62, 200);
  edRecvHost = AccDetailsEdit(gbReceiving, this, "edRecvHost", 10, 80, 200);
  lbRecvPort = AccDetailsLabel(gbReceiving, this, u"Port", 220, 62, 50);
  edPOP3Port = AccDetailsEdit(gbReceiving, this, "edPOP3Port", 220, 80, 56);
  edPOP3Port->SetText(u"110");
  lbRecvUserName = AccDetailsLabel(gbReceiving, this, u"User Name", 10, 108);
  edPOP3UserName = AccDetailsEdit(gbReceiving, this, "edPOP3UserName", 10, 126, 130);
  lbRecvPassword = AccDetailsLabel(gbReceiving, this, u"Password", 146, 108);
  edPOP3Password = AccDetailsEdit(gbReceiving, this, "edPOP3Password", 146, 126, 130);
  edPOP3Password->SetPasswordChar(u'*');
  lbRecvNote = AccDetailsLabel(gbReceiving, this, u"Leave blank if not required", 10, 152, 260);
  cbLeaveOnServer = AccDetailsCheck(gbReceiving, this, "cbLeaveOnServer", u"Leave messages on server", 10, 176);
  cbLeaveOnServer->SetChecked(true);
  cbPOP3UsesSSL = AccDetailsCheck(gbReceiving, this, "cbPOP3UsesSSL", u"Uses SSL (Secure Socket Layers)", 10, 200);
  cbCanCheck = AccDetailsCheck(gbReceiving, this, "cbCanCheck", u"Include this when checking messages", 10, 232);
  cbCanCheck->SetChecked(true);
  // At left 220 and 96 wide this button ends at 316, past the group's normal width of 288. It is
  // shown just for feeds, when edNameChange widens the group to 585.
  plixButton2 = Place<TButton>(gbReceiving, this, 220, 108, 96, 26);
  plixButton2->SetName("plixButton2");
  plixButton2->SetCaption(u"Check URL...");
  // The three pictures lie on the same spot, in the order of Kind(), and edNameChange shows the
  // one whose index equals the kind. Without a data module they stay blank.
  for (Integer i = 0; i < 3; ++i) {
    imgKind[i] = Place<TImage>(gbReceiving, this, 244, 24, 32, 32);
    imgKind[i]->SetName(i == 0 ? "imgPOP3" : i == 1 ? "imgIMAP" : "imgFeed");
    imgKind[i]->SetCenter(true);
    if (dm != nullptr && dm->ImageListFolders != nullptr)
      dm->ImageListFolders->GetBitmap(AccDetailsKindImages[i], imgKind[i]->Picture()->Bitmap());
  }

  ButtonHelp = Place<TButton>(this, this, 8, 362, 90, 28);
  ButtonHelp->SetName("ButtonHelp");
  ButtonHelp->SetCaption(u"&Help");
  ButtonCancel = Place<TButton>(this, this, 407, 362, 90, 28);
  ButtonCancel->SetName("ButtonCancel");
  ButtonCancel->SetCaption(u"&Cancel");
  ButtonCancel->SetCancel(true);
  ButtonCancel->SetModalResult(mrCancel);
  // Save has no modal result of its own, unlike Cancel, because plixButton1Click must first check
  // the name and may keep the window open.
  plixButton1 = Place<TButton>(this, this, 503, 362, 90, 28);
  plixButton1->SetName("plixButton1");
  plixButton1->SetCaption(u"&Save");
  plixButton1->SetDefault(true);

  // Each text box and option shares one handler, since a change to a host, the address or the kind
  // can alter what the rest of the window shows or allows.
  for (TEdit* e : {edName, edMailAddress, edSendHost, edSMTPPort, edSMTPUserName, edSMTPPassword, edRecvHost,
                   edPOP3Port, edPOP3UserName, edPOP3Password})
    e->OnChange = [this](TObject*) { edNameChange(); };
  for (TButtonControl* b : std::initializer_list<TButtonControl*>{cbSMTPUsesSSL, cbSMTPUsesTLS, cbCanSend,
                                                                  cbLeaveOnServer, cbPOP3UsesSSL, cbCanCheck,
                                                                  rbPOP3, rbIMAP, rbFeed})
    b->OnClick = [this](TObject*) { edNameChange(); };
  plixButton1->OnClick = [this](TObject*) { plixButton1Click(); };
  plixButton2->OnClick = [this](TObject*) { plixButton2Click(); };
  ButtonHelp->OnClick = [](TObject*) {
    if (dm != nullptr && dm->LinkServices != nullptr) dm->LinkServices->ShowHelpTopic("Managing Messages Accounts");
  };
  OnClose = [this](TObject*, TCloseAction&) { WritePlacement(); };
  Loaded();
  ReadPlacement();
  edNameChange();
}

TMailAccDetailsForm::~TMailAccDetailsForm() = default;

// Restores the last position. Position becomes poDesigned when either coordinate was saved,
// because poScreenCenter would otherwise centre the window again on showing. Size is not kept, as
// the dialog border does not let the user change it.
void TMailAccDetailsForm::ReadPlacement() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(AccDetailsSection, false)) return;
  if (settings.ValueExists("Top") || settings.ValueExists("Left")) SetPosition(poDesigned);
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
}

// Runs from OnClose, so the position is remembered whether the window was saved or cancelled.
void TMailAccDetailsForm::WritePlacement() {
  if (dm == nullptr) return;
  TplixRegistry settings(dm->Folders().SettingsFileName());
  if (!settings.OpenKey(AccDetailsSection, true)) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
}

Integer TMailAccDetailsForm::Kind() const { return rbFeed->Checked() ? 2 : rbIMAP->Checked() ? 1 : 0; }

// Checking one radio button clears the others in the same group box, so no button has to be
// unchecked here. A value other than 1 or 2 selects POP3.
void TMailAccDetailsForm::SetKind(Integer Kind) {
  (Kind == 2 ? rbFeed : Kind == 1 ? rbIMAP : rbPOP3)->SetChecked(true);
}

// FLayingOut is held while the fields are filled, since each SetText or SetChecked could otherwise
// run edNameChange on a mix of old and new values; with the receiving host still empty, the preset
// might even overwrite the record's servers. A single edNameChange follows once all values are in.
void TMailAccDetailsForm::LoadAccount(const TMailAccItemData& A) {
  FLayingOut = true;
  edName->SetText(A.Name);
  edMailAddress->SetText(A.FromAddress);
  edSendHost->SetText(A.SMTPHost);
  edSMTPPort->SetText(AccDetailsNumber(A.SMTPport));
  edSMTPUserName->SetText(A.SMTPusername);
  edSMTPPassword->SetText(A.SMTPpassword);
  cbSMTPUsesSSL->SetChecked(A.SMTPSSLType == 1);
  cbSMTPUsesTLS->SetChecked(A.SMTPSSLType == 5);
  cbCanSend->SetChecked(A.ActiveSend);
  SetKind(A.AccountOrder);
  edRecvHost->SetText(A.POP3Host);
  edPOP3Port->SetText(AccDetailsNumber(A.POP3port));
  edPOP3UserName->SetText(A.POP3username);
  edPOP3Password->SetText(A.POP3password);
  cbLeaveOnServer->SetChecked(A.KeepOnServer);
  cbPOP3UsesSSL->SetChecked(A.POP3SSLType == 1);
  cbCanCheck->SetChecked(A.Active);
  FLayingOut = false;
  edNameChange();
}

// Writes just the fields the window edits, so the caller should pass the record it loaded to keep
// the others, such as the id and the statistics. Boxes that are hidden or disabled are stored too.
// The kind goes into AccountOrder, and a feed's URL shares POP3Host with the mail servers.
void TMailAccDetailsForm::StoreAccount(TMailAccItemData& A) const {
  A.Active = cbCanCheck->Checked();
  A.ActiveSend = cbCanSend->Checked();
  A.AccountOrder = Kind();
  A.Name = edName->Text();
  A.FromAddress = edMailAddress->Text();
  A.SMTPHost = edSendHost->Text();
  A.SMTPport = AccDetailsPort(edSMTPPort);
  A.SMTPusername = edSMTPUserName->Text();
  A.SMTPpassword = edSMTPPassword->Text();
  A.POP3Host = edRecvHost->Text();
  A.POP3port = AccDetailsPort(edPOP3Port);
  A.POP3username = edPOP3UserName->Text();
  A.POP3password = edPOP3Password->Text();
  A.KeepOnServer = cbLeaveOnServer->Checked();
  A.POP3SSLType = cbPOP3UsesSSL->Checked() ? 1 : 0;
  // TLS wins over SSL when both are ticked.
  A.SMTPSSLType = cbSMTPUsesTLS->Checked() ? 5 : cbSMTPUsesSSL->Checked() ? 1 : 0;
}

// Returns at once when called from its own changes: filling in the preset sets text boxes and
// check boxes whose events lead back here. The flag must be cleared on the way out, or the window
// would stop reacting to changes.
void TMailAccDetailsForm::edNameChange() {
  if (FLayingOut) return;
  FLayingOut = true;
  const Integer kind = Kind();
  const bool feed = kind == 2;
  // The preset applies to mail accounts alone, and just while the receiving host is blank, so a
  // host the user typed is not replaced. Once it has filled the host in, later changes skip this
  // block. An empty Domain turns the preset off; the comparison ignores case.
  if (!feed && Trim(edRecvHost->Text()).empty() && !Preset.Domain.empty()) {
    WideString name, address;
    SplitNameAndAddress(edMailAddress->Text(), name, address);
    if (WideLowerCase(address).find(WideLowerCase(Preset.Domain)) != WideString::npos) {
      // For IMAP this gives port 993 and for POP3 port 995, the usual ports for connections
      // encrypted from the start, hence the SSL tick. Sending uses 587 with TLS ticked and SSL
      // cleared, which StoreAccount turns into SMTPSSLType 5. The full address serves as both user
      // names.
      edRecvHost->SetText(kind == 1 ? Preset.ImapHost : Preset.Pop3Host);
      edPOP3Port->SetText(kind == 1 ? u"993" : u"995");
      edPOP3UserName->SetText(address);
      cbPOP3UsesSSL->SetChecked(true);
      edSendHost->SetText(Preset.SmtpHost);
      edSMTPPort->SetText(u"587");
      edSMTPUserName->SetText(address);
      cbSMTPUsesSSL->SetChecked(false);
      cbSMTPUsesTLS->SetChecked(true);
    }
  }
  gbSending->SetVisible(!feed);
  // For a feed the receiving group takes over the place of the hidden sending group: 8 + 585 =
  // 593, the same right edge as 305 + 288.
  gbReceiving->SetWidth(feed ? 585 : 288);
  plixButton2->SetVisible(feed);
  for (Integer i = 0; i < 3; ++i) imgKind[i]->SetVisible(i == kind);
  for (TControl* c : std::initializer_list<TControl*>{cbPOP3UsesSSL, cbLeaveOnServer, lbRecvUserName, edPOP3UserName,
                                                      lbRecvPassword, edPOP3Password, lbRecvNote, lbRecvPort,
                                                      edPOP3Port})
    c->SetVisible(!feed);
  lbMailAddress->SetCaption(feed ? u"Reference" : u"Default Mail Address");
  lbRecvHost->SetCaption(feed ? u"Data Feed URL" : kind == 1 ? u"IMAP Server Host Address" : u"POP3 Server Host Address");
  // Settings that need a server stay disabled until its host is filled in. The sending host box
  // itself depends on the kind alone, because it is the box that enables the others.
  const bool sendHost = !feed && !edSendHost->Text().empty();
  const bool recvHost = !edRecvHost->Text().empty();
  for (TControl* c : std::initializer_list<TControl*>{edSMTPPort, edSMTPUserName, edSMTPPassword, cbSMTPUsesSSL,
                                                      cbSMTPUsesTLS, cbCanSend})
    c->SetEnabled(sendHost);
  edSendHost->SetEnabled(!feed);
  cbPOP3UsesSSL->SetEnabled(!feed && recvHost);
  cbLeaveOnServer->SetEnabled(!feed && recvHost);
  cbCanCheck->SetEnabled(recvHost);
  FLayingOut = false;
}

// Saving needs a name that is not blank. Without one, the receiving host, or else the sending
// host, is put in as a suggestion, the error is shown and the window stays open. For example, a
// blank name with receiving host "mail" becomes "mail", and a second press of Save accepts it. If
// both hosts are blank, the name stays empty and Save keeps refusing.
void TMailAccDetailsForm::plixButton1Click() {
  edRecvHost->SetText(Trim(edRecvHost->Text()));
  edSendHost->SetText(Trim(edSendHost->Text()));
  edName->SetText(Trim(edName->Text()));
  if (!edName->Text().empty()) {
    SetModalResult(mrOk);
    return;
  }
  edName->SetText(!edRecvHost->Text().empty() ? edRecvHost->Text() : edSendHost->Text());
  if (dm != nullptr && dm->Dialogs != nullptr)
    dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"You must enter a descriptive name for this account.");
  if (edName->CanFocus()) edName->SetFocus();
}

// Only status 200 counts as a working address; every other result shows the error. The answer's
// content is not looked at, so a web page that is no feed passes too.
void TMailAccDetailsForm::plixButton2Click() {
  if (dm == nullptr) return;
  const Integer status = dm->FetchURL(UTF8Encode(Trim(edRecvHost->Text())));
  if (dm->Dialogs == nullptr) return;
  if (status == 200)
    dm->Dialogs->ShowMessage(TDataModuleMessage::Information,
                             u"This URL appears to be okay.\r\n\r\nThis does not guarantee the feed is 100% correct.");
  else
    dm->Dialogs->ShowMessage(TDataModuleMessage::Error, u"This URL is unavailable and not correct for a valid feed.");
}
