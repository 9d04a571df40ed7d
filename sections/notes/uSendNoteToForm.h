// "Send Network Note": who sends, to which computer and port, under which
// title and in which format, with the recent receivers and a trial
// connection; and the notes section's sender the data module sends through.
#pragma once

#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/NetworkNotes.h"

class TButton;
class TEdit;
class TGroupBox;
class TLabel;
class TMenuItem;
class TPopupMenu;
class TRadioButton;
class TSpTBXButton;

class TSendNoteToForm : public TWinMagnetForm {
  VX_CLASS(TSendNoteToForm, TWinMagnetForm)
  explicit TSendNoteToForm(TComponent* AOwner);

  static constexpr Integer MaxReceivers = 100;

  TGroupBox *gbSender = nullptr, *gbReceiver = nullptr, *gbNote = nullptr;
  TEdit* edSelfHost = nullptr;
  TEdit* edHost = nullptr;
  TSpTBXButton* btnRecentReceivers = nullptr;
  TPopupMenu* pmRecentReceivers = nullptr;
  TMenuItem *pmrChooseFromContacts = nullptr, *pmrClearHistory = nullptr;
  // The port, 0 to 65535.
  TEdit* spPort = nullptr;
  TButton* btnTestIt = nullptr;
  TEdit* edTitle = nullptr;
  TRadioButton *rbRichText = nullptr, *rbPlainText = nullptr, *rbStickiesv5 = nullptr;
  TButton *btnHelp = nullptr, *btnSend = nullptr, *btnCancel = nullptr;

  // Most recent first, at most MaxReceivers, no two alike.
  const std::vector<WideString>& Receivers() const noexcept { return FReceivers; }
  void AddReceiver(const WideString& Receiver);
  void ClearHistory();
  Word Port() const;
  TNetworkNoteFormat Format() const;

  // The checks of "&Send" and "&Test It": false after the message, with the
  // focus in the box at fault.
  bool CheckFields(bool ForTest);
  void btnSendClick();
  void btnTestItClick();
  void ChooseFromContacts();
  void LoadSettings();
  void SaveSettings();

private:
  void FillRecentMenu();
  std::vector<WideString> FReceivers;
};

// The dialog and the sticky-notes sender, as the data module uses them.
TNetworkNoteSending& NetworkNoteSending();
