// "Phrase Text": the small modal editor of one scratchpad phrase, its text and
// its reference name. The caller fills both, shows it modally and reads them
// back after OK. Leaving with changes in any way but "&Save" asks first; the
// window's place is kept in the settings section "PhraseTextForm".
#pragma once

#include "controls/WinMagnetForm.h"

class TButton;
class TEdit;
class TLabel;
class TMemo;
class TPanel;

class TPhraseTextForm : public TWinMagnetForm {
  VX_CLASS(TPhraseTextForm, TWinMagnetForm)
  explicit TPhraseTextForm(TComponent* AOwner);

  WideString PhraseText() const;
  void SetPhraseText(const WideString& Value);
  WideString ReferenceName() const;
  void SetReferenceName(const WideString& Value);
  bool Modified() const noexcept { return FModified; }

  TMemo* memPhrase = nullptr;
  TPanel* panBottom = nullptr;
  TLabel* labReference = nullptr;
  TEdit* edReference = nullptr;
  TButton* btnSave = nullptr;
  TButton* btnCancel = nullptr;
  TButton* btnHelp = nullptr;

protected:
  void DoShow() override;

private:
  void FormClose(TCloseAction& Action);
  void ReadPlacement();
  void WritePlacement();
  bool FModified = false;
  // Set while the caller or the dialog itself fills the fields.
  bool FFilling = false;
};

// The dialog over Text and Author, modal; true on "&Save", both then
// changed to what was typed.
bool EditPhraseText(WideString& Text, WideString& Author);
