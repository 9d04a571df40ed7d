// "Add/Edit Account": edits one mail or feed account. The accounts list
// copies a record in with LoadAccount and back out with StoreAccount once
// the window closed with OK.
#pragma once

#include "controls/WinMagnetForm.h"
#include "datamodule/MailData.h"

class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TImage;
class TLabel;
class TPanel;
class TRadioButton;

// The hosted mail service whose servers the window fills in when the
// address belongs to its domain (set when the program is built).
struct TMailServicePreset {
  WideString Domain;
  WideString Pop3Host;
  WideString ImapHost;
  WideString SmtpHost;
};
TMailServicePreset BuiltMailServicePreset();

class TMailAccDetailsForm : public TWinMagnetForm {
  VX_CLASS(TMailAccDetailsForm, TWinMagnetForm)
  explicit TMailAccDetailsForm(TComponent* AOwner);
  ~TMailAccDetailsForm() override;

  TPanel* TopPanel = nullptr;
  TLabel* lbName = nullptr;
  TEdit* edName = nullptr;
  TLabel* lbMailAddress = nullptr;
  TEdit* edMailAddress = nullptr;
  TGroupBox* gbSending = nullptr;
  TEdit* edSendHost = nullptr;
  TEdit* edSMTPPort = nullptr;
  TEdit* edSMTPUserName = nullptr;
  TEdit* edSMTPPassword = nullptr;
  TLabel* lbSMTPNote = nullptr;
  TCheckBox* cbSMTPUsesSSL = nullptr;
  TCheckBox* cbSMTPUsesTLS = nullptr;
  TCheckBox* cbCanSend = nullptr;
  TGroupBox* gbReceiving = nullptr;
  TRadioButton* rbPOP3 = nullptr;
  TRadioButton* rbIMAP = nullptr;
  TRadioButton* rbFeed = nullptr;
  TLabel* lbRecvHost = nullptr;
  TEdit* edRecvHost = nullptr;
  TLabel* lbRecvPort = nullptr;
  TEdit* edPOP3Port = nullptr;
  TLabel* lbRecvUserName = nullptr;
  TEdit* edPOP3UserName = nullptr;
  TLabel* lbRecvPassword = nullptr;
  TEdit* edPOP3Password = nullptr;
  TLabel* lbRecvNote = nullptr;
  TCheckBox* cbLeaveOnServer = nullptr;
  TCheckBox* cbPOP3UsesSSL = nullptr;
  TCheckBox* cbCanCheck = nullptr;
  TButton* plixButton2 = nullptr;  // "Check URL..."
  TImage* imgKind[3] = {nullptr, nullptr, nullptr};
  TButton* ButtonHelp = nullptr;
  TButton* ButtonCancel = nullptr;
  TButton* plixButton1 = nullptr;  // "&Save"

  // The servers the preset fills in; the build's values at first.
  TMailServicePreset Preset;

  // The record's values into the controls, and the controls' values into
  // the record (the fields the window does not show stay as they are).
  void LoadAccount(const TMailAccItemData& Account);
  void StoreAccount(TMailAccItemData& Account) const;
  // 0 POP3, 1 IMAP4, 2 feed, by the radio buttons.
  Integer Kind() const;
  void SetKind(Integer Kind);

  // Layout and enabling by kind, and the preset; runs on every change.
  void edNameChange();
  // Save: closes with OK once the account has a name.
  void plixButton1Click();
  // Check URL: whether the feed address answers.
  void plixButton2Click();

private:
  void ReadPlacement();
  void WritePlacement();
  bool FLayingOut = false;
};
