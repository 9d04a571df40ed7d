// The base of the command pack's dialogs: the owner window, the dialog font
// and the right-to-left layout of the pack's language, the themes switch, a
// Help button when the pack names a help file, and accessors of the dialogs'
// controls by their kind.
#pragma once

#include <vector>

#include "controls/WinMagnetForm.h"

class TButton;
class TControl;
class TFont;
class TMenuItem;
class TRVAControlPanel;
class TWideStrings;

#include "platform/vcl/StdCtrls.h"

// A colour chooser of the pack's dialogs: its two captions (the default
// colour and "other colour") and the 40 named colours, set by the dialog's
// localisation step.
class TRVColorCombo : public TComboBox {
  VX_CLASS(TRVColorCombo, TComboBox)
  explicit TRVColorCombo(TComponent* AOwner);
  // The chosen colour: the default one (rvclNone) or a named one.
  Integer ChosenColor() const;
  void SetChosenColor(Integer Value);
  WideString DefaultCaption, OtherCaption;
  bool Themed = true;
  // Fills the items: the default caption, the 40 names, the other caption.
  void Fill(const std::vector<WideString>& Names);
};

class TfrmRVBase : public TWinMagnetForm {
  VX_CLASS(TfrmRVBase, TWinMagnetForm)
  // The dialog's owner is the active window (AOwner when there is none).
  // A descendant builds its controls, then calls Loaded().
  explicit TfrmRVBase(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);

  TRVAControlPanel* ControlPanel() const noexcept { return FPanel; }
  // The Help button, when the pack names a help file.
  TButton* HelpButton() const noexcept { return FHelpButton; }
  bool RightToLeftLayout() const noexcept { return FRightToLeft; }
  // The help topic the Help button shows.
  Integer HelpContext = 0;

  // The themes switch of the dialog's scrollers, radio buttons and colour
  // choosers.
  virtual void UseXPThemes(bool Value);
  bool XPThemes() const noexcept { return FXPThemes; }

  // ---- accessors, by the control's kind -------------------------------------------
  bool GetCheckBoxChecked(TControl* Control) const;
  void SetCheckBoxChecked(TControl* Control, bool Value);
  Integer GetCheckBoxState(TControl* Control) const;  // 0 unchecked, 1 checked, 2 greyed
  void SetCheckBoxState(TControl* Control, Integer Value);
  bool GetRadioButtonChecked(TControl* Control) const;
  void SetRadioButtonChecked(TControl* Control, bool Value);
  // The item list of a combo box, list box or radio group.
  TWideStrings* GetXBoxItems(TControl* Control) const;
  Integer GetXBoxItemIndex(TControl* Control) const;
  void SetXBoxItemIndex(TControl* Control, Integer Value);
  void SetControlCaption(TControl* Control, const WideString& Value);
  void SetFormCaption(const WideString& Value);
  WideString GetEditText(TControl* Control) const;
  void SetEditText(TControl* Control, const WideString& Value);
  TFont* GetEditFont(TControl* Control) const;
  void GetEditSelection(TControl* Control, Integer& SelStart, Integer& SelLength) const;
  void HideMenuItem(TMenuItem* Item);

protected:
  void Loaded() override;
  // The localisation step: the colour choosers' captions and names from
  // the pack's messages.
  virtual void Localize();
  // The button that closes with OK.
  virtual TButton* GetOKButton() const;
  TButton* GetCancelButton() const;

private:
  void MirrorChildren(TWinControl* Parent);
  void AddHelpButton();
  TRVAControlPanel* FPanel;
  TButton* FHelpButton = nullptr;
  bool FRightToLeft = false;
  bool FXPThemes = true;
};
