// The hyperlink dialog: the target of a hyperlink in rich text (a web or
// e-mail address, a telephone number, a local file, an item of the database
// or any other text) and the link's normal and hover colours. It only edits
// these and reports how it was closed: OK (mrOk), Go (mrRetry) or Cancel.
#pragma once

#include "controls/WinMagnetForm.h"

class TColorPickerButton;
class TComboBox;
class TImage;
class TPanel;
class TplixButton;
class TplixCheckBox;
class TplixGroupBox;
class TplixLabel;
class TplixRadioGroup;

class TRichHyperlinkForm : public TWinMagnetForm {
  VX_CLASS(TRichHyperlinkForm, TWinMagnetForm)
  explicit TRichHyperlinkForm(TComponent* AOwner);
  ~TRichHyperlinkForm() override;

  // Set by the caller before showing.
  bool ItemLinksAllowed = true;
  bool ShowCustomization = false;

  TPanel* PanelHeader = nullptr;
  TImage* ImageHeader = nullptr;
  TplixLabel* labTitle = nullptr;
  TplixLabel* labHeader = nullptr;
  TplixGroupBox* gbType = nullptr;
  TplixRadioGroup* rgType = nullptr;
  TplixGroupBox* gbTarget = nullptr;
  TplixLabel* labInstruction = nullptr;
  TComboBox* txtTarget = nullptr;
  TplixButton* btnClear = nullptr;
  TplixButton* btnCopy = nullptr;
  TplixButton* btnPaste = nullptr;
  TplixButton* btnGo = nullptr;
  TplixButton* btnChooseFile = nullptr;
  TplixButton* btnChooseItem = nullptr;
  TplixGroupBox* gbCustomization = nullptr;
  TplixGroupBox* gbNormal = nullptr;
  TplixGroupBox* gbHover = nullptr;
  TColorPickerButton* cmbText = nullptr;
  TColorPickerButton* cmbTextBack = nullptr;
  TColorPickerButton* cmbHoverText = nullptr;
  TColorPickerButton* cmbHoverTextBack = nullptr;
  TplixCheckBox* cbAsNormal = nullptr;
  TplixButton* btnHelp = nullptr;
  TplixButton* btnOK = nullptr;
  TplixButton* btnCancel = nullptr;

  // The target as OK or Go left it.
  WideString Target() const;
  void SetPickerColors(Integer Text, Integer TextBack, Integer HoverText, Integer HoverTextBack);
  void GetPickerColors(Integer& Text, Integer& TextBack, Integer& HoverText, Integer& HoverTextBack) const;

  void FormShow(TObject* Sender);
  void rgTypeClick(TObject* Sender);
  void btnOKClick(TObject* Sender);
  void btnGoClick(TObject* Sender);
  bool ChooseFile();
  bool ChooseItem();
  // Selects the type the target names, running nothing.
  void ClassifyTarget();
  void UpdateControls();

private:
  void PrepareTarget();
  void ChoosePickerColor(TColorPickerButton* Picker, bool Background);
  void ShowPickerColor(TColorPickerButton* Picker, Integer Color, bool Background);
  Integer PickerColor(const TColorPickerButton* Picker) const;
  Integer FOriginalHeight = 0;
  bool FUpdating = false;
};
