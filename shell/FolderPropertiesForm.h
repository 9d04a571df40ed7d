// The folder properties dialog ("Folder Item Properties") in its plain
// form: the named controls the data module fills and reads, the enabling
// handler, the icon chooser and Save; and the window the data module runs
// it through. One page holds what the full dialog spreads over two tabs.
#pragma once

#include <memory>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "platform/vcl/ExtCtrls.h"

class TButton;
class TCheckBox;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TGroupBox;
class TIcon;
class TImage;
class TLabel;
class TMemo;
class TRadioButton;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TUpDown;

// A colour picker of the dialog: a swatch of the colour, "Automatic" for
// none (clNone). It opens no colour dialog.
class TColorPickerButton : public TPanel {
  VX_CLASS(TColorPickerButton, TPanel)
  explicit TColorPickerButton(TComponent* AOwner);
  Integer SelectedColor() const noexcept { return FSelectedColor; }
  void SetSelectedColor(Integer Value);

private:
  Integer FSelectedColor = 0x1FFFFFFF;
};

class TFolderPropertiesForm : public TWinMagnetForm {
  VX_CLASS(TFolderPropertiesForm, TWinMagnetForm)
  explicit TFolderPropertiesForm(TComponent* AOwner);
  ~TFolderPropertiesForm() override;

  // Details.
  TEdit* LuEdit1;  // Item Name
  TEdit* LuEdit2;  // Created by
  TLabel* Label3;  // "Created on", or "Journal Date"
  TEdit* LuEdit3;  // Created on, read-only
  TDateTimePicker* edTransDate;  // hidden but for journal entries
  TEdit* LuEdit4;  // Item Type, read-only
  TMemo* LuMemo1;  // Comments
  TSpTBXToolbar* FlagToolbar;
  TSpTBXSubmenuItem* TBXSubmenuItem31;  // the flag marker; its tag the marker id
  // Display style.
  TCheckBox* LuCheckBox5;  // "Use customized font style and color"
  TComboBox* lstFonts;
  TEdit* spFontSize;
  TUpDown* spFontSizeButtons;
  TColorPickerButton* ColorPickerButton1;
  TCheckBox* LuCheckBox1;  // Bold
  TCheckBox* LuCheckBox2;  // Italic
  TCheckBox* LuCheckBox3;  // Underlined
  TCheckBox* LuCheckBox4;  // Strike-Out
  TRadioButton* LuRadioButton3;  // "Use default icon"
  TRadioButton* LuRadioButton4;  // "Use custom icon:"
  TImage* Image1;
  TButton* LuButton3;  // "Choose Icon..."
  TCheckBox* cbDivider;
  TCheckBox* cbDividerBottom;
  TColorPickerButton* cpDividerColor;
  TEdit* spDividerHeight;
  TUpDown* spDividerHeightButtons;
  TColorPickerButton* cpBackgroundColor;
  TRadioButton* rbTrans;
  TRadioButton* rbSolid;
  TRadioButton* rbVert;
  TRadioButton* rbHorz;
  TGroupBox* ScopeBox;
  TRadioButton* rbOnlySelectedItems;
  TRadioButton* rbAllSubSameTypes;
  TRadioButton* rbAllSubTypes;
  TCheckBox* cbMakeAsDefault;
  TButton* ButtonSave;
  TButton* ButtonCancel;

  // The dialog's icon; nullptr while none was loaded or chosen.
  TIcon* Icon() const noexcept { return FIcon.get(); }
  void SetIcon(const TIcon* Value);
  // Not owned; "Choose Icon..." does nothing without it.
  TIconLibrary* IconLibrary = nullptr;

  // Font, colour, divider and background controls enabled as the check
  // boxes and the background choice ask.
  void LuCheckBox5Click(TObject* Sender);
  // The icon library: a chosen icon is shown and "Use custom icon:" checked.
  void LuButton3Click(TObject* Sender);

private:
  std::unique_ptr<TIcon> FIcon;
};

// The dialog as the data module runs it: a new form per Execute.
class TFolderPropertiesWindow : public TFolderPropertiesDialog {
public:
  // Not owned; handed to each form.
  TIconLibrary* IconLibrary = nullptr;
  bool Execute(TFolderProperties& Properties) override;
  // The form's controls from Properties, and back.
  static void Fill(TFolderPropertiesForm& Form, const TFolderProperties& Properties);
  static void Read(const TFolderPropertiesForm& Form, TFolderProperties& Properties);
};
