// "Print Page Setup": the margins in millimetres or inches, the background
// and black-text options and the header and footer lines (show flag,
// template with macros, alignment, font) with a live sample. The print
// preview fills the controls from the print settings and reads them back on
// OK; the dialog itself stores nothing.
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"
#include "platform/rtl/Types.h"

class TFontDialog;
class TPopupMenu;
class TMenuItem;
class TplixButton;
class TplixCheckBox;
class TplixEdit;
class TplixGroupBox;
class TplixLabel;
class TplixPanel;
class TplixRadioButton;

class TPageSetupForm : public TWinMagnetForm {
  VX_CLASS(TPageSetupForm, TWinMagnetForm)
  explicit TPageSetupForm(TComponent* AOwner);

  // " Margins "
  TplixEdit *RzMultiEdit1, *RzMultiEdit2, *RzMultiEdit3, *RzMultiEdit4;
  TplixLabel *Label1, *Label3, *Label8, *Label10;
  TplixRadioButton *rbMillimeters, *rbInches;
  // " Options "
  TplixRadioButton *RzRadioButton1, *RzRadioButton2;
  TplixCheckBox* cbForceBlackFonts;
  // " Header "
  TplixCheckBox* RzCheckBox1;
  TplixEdit* RzMultiEdit5;
  TplixButton *MMButton6, *MMButton2;
  TPopupMenu* TBPopupMenu1;
  TplixRadioButton *RzRadioButton3, *RzRadioButton4, *RzRadioButton5;
  TplixPanel* RzPanel5;
  // " Footer "
  TplixCheckBox* RzCheckBox2;
  TplixEdit* RzMultiEdit6;
  TplixButton *MMButton3, *MMButton1;
  TPopupMenu* TBPopupMenu2;
  TplixRadioButton *RzRadioButton6, *RzRadioButton7, *RzRadioButton8;
  TplixPanel* RzPanel2;
  // Buttons
  TplixButton *MMButton8, *MMButton9, *MMButton4;
  // The font dialog the font buttons open (the data module's, or one of
  // the dialog's own when none is given).
  TFontDialog* fd = nullptr;
  std::function<void(const AnsiString& Topic)> ShowHelpTopic;

  void RzMultiEdit1Change(TObject* Sender);
  void rbMillimetersClick(TObject* Sender);
  void rbInchesClick(TObject* Sender);
  // The Insert menus' items: the macro of the item's Tag at the caret.
  void TBItem1Click(TObject* Sender);
  void TBItem6Click(TObject* Sender);
  void MMButton6Click(TObject* Sender);
  void MMButton3Click(TObject* Sender);
  void MMButton4Click(TObject* Sender);

  // The alignment the radio buttons choose: 0 left, 1 centred, 2 right; and
  // setting it.
  Integer HeaderAlignment() const;
  Integer FooterAlignment() const;
  void SetHeaderAlignment(Integer Value);
  void SetFooterAlignment(Integer Value);
  // A margin edit's value in millimetres as the caller reads it: whole
  // numbers in millimetres, decimals in inches converted (0 when no number).
  Integer MarginMM(const TplixEdit* Edit) const;
  // The sample text of a template.
  static WideString SampleText(const WideString& Template);

private:
  void InsertMacro(TplixEdit* Edit, Integer Tag);
  void ChooseFont(TplixPanel* Sample);
  bool FChanging = false;
};
