// The folder properties dialog ("Folder Item Properties"): the named
// controls the data module fills and reads on the tabs " &Details " and
// " D&isplay Style ", the enabling and sample handlers, the flag marker
// picker, the colour pickers, the icon chooser and Save; and the window the
// data module runs it through.
#pragma once

#include <memory>

#include "controls/ColorPickerButton.h"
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
class TplixTabset;

class TFolderPropertiesForm : public TWinMagnetForm {
  VX_CLASS(TFolderPropertiesForm, TWinMagnetForm)
  explicit TFolderPropertiesForm(TComponent* AOwner);
  ~TFolderPropertiesForm() override;

  // The tabs and their pages.
  TplixTabset* TabSet;
  TPanel* PageDetails;
  TPanel* PageDisplay;
  // Details.
  TEdit* LuEdit1;  // Item Name
  TEdit* LuEdit2;  // Created by
  TLabel* Label3;  // "Created on", or "Journal Date"
  TEdit* LuEdit3;  // Created on, read-only
  TDateTimePicker* edTransDate;  // hidden but for journal entries
  TButton* btnDateClear;  // beside edTransDate: Clear, Now, Today
  TButton* btnDateNow;
  TButton* btnDateToday;
  TEdit* LuEdit4;  // Item Type, read-only
  TMemo* LuMemo1;  // Comments
  TSpTBXToolbar* FlagToolbar;
  TSpTBXSubmenuItem* TBXSubmenuItem31;  // the flag marker; its tag the marker id
  TButton* btnEditFlags;  // "Edit Flag Markers"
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
  // The sample of the item name in the chosen style.
  TPanel* PanelSample;
  TButton* ButtonSave;
  TButton* ButtonCancel;
  TButton* ButtonHelp;

  // The tab shown: 0 details, 1 display style.
  Integer ActiveTab() const;
  void SetActiveTab(Integer Tab);

  // The dialog's icon; nullptr while none was loaded or chosen.
  TIcon* Icon() const noexcept { return FIcon.get(); }
  void SetIcon(const TIcon* Value);
  // Not owned; "Choose Icon..." does nothing without it.
  TIconLibrary* IconLibrary = nullptr;

  // Font, colour, divider and background controls enabled as the check
  // boxes and the background choice ask; the sample redrawn.
  void LuCheckBox5Click(TObject* Sender);
  // The sample: the item name in "Tahoma" 8 points in the window text
  // colour, or with the custom font in the chosen one.
  void LuComboBox1Change(TObject* Sender);
  // The flag marker menu rebuilt from FlagMarkers.
  void TBXSubmenuItem31Popup(TObject* Sender);
  // The picker's value, caption and image for that marker (0 "Not Flagged").
  void SetFlagMarker(Integer FlagId);
  // "Edit Flag Markers": the editor, then the picker refreshed.
  void btnEditFlagsClick(TObject* Sender);
  // The data module's colour dialog preset with the picker's colour.
  void ChooseColor(TColorPickerButton* Picker);
  // A picker's menu: "Automatic" (no colour; the divider's "Choose other
  // color..." opens the colour dialog) and "More...".
  void ColorPickerPopup(TColorPickerButton* Picker);
  // The icon library: a chosen icon is shown and "Use custom icon:" checked.
  void LuButton3Click(TObject* Sender);

  void FormClose(TObject* Sender, TCloseAction& Action);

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
