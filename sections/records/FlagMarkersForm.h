// "Flag Markers": the dialog that edits the list of flag markers every
// section shares. Changes reach the FlagMarkers table only through Save.
#pragma once

#include <memory>

#include "controls/WinMagnetForm.h"
#include "controls/vtree/VirtualTrees.h"

class TButton;
class TIcon;
class TLabel;
class TPanel;
class TPlixPngImageList;

// One row of the dialog's list.
class TFlagMarkerRow : public TVTNodeRecord {
public:
  // -1 for a marker added since the dialog opened.
  Integer Id = -1;
  WideString Name;
  // Position in the dialog's icon list, -1 for none.
  Integer ImageIndex = -1;
  Integer ShowOnHomePage = 0;
  std::unique_ptr<TIcon> Icon;
};

class TFlagMarkersForm : public TWinMagnetForm {
  VX_CLASS(TFlagMarkersForm, TWinMagnetForm)
  explicit TFlagMarkersForm(TComponent* AOwner);
  ~TFlagMarkersForm() override;

  TPanel* PanelHeader = nullptr;
  TLabel* LabelTitle = nullptr;
  TLabel* LabelNote = nullptr;
  TVirtualStringTree* vstFlags = nullptr;
  TPlixPngImageList* ImageListFlags = nullptr;
  TButton* LuButton3 = nullptr;  // "&Add"
  TButton* LuButton4 = nullptr;  // "&Rename"
  TButton* LuButton5 = nullptr;  // "&Delete"
  TButton* LuButton7 = nullptr;  // "&Up"
  TButton* LuButton8 = nullptr;  // "D&own"
  TButton* LuButton6 = nullptr;  // "Change &Icon"
  TButton* ButtonHelp = nullptr;
  TButton* LuButton1 = nullptr;  // "&Save"
  TButton* LuButton2 = nullptr;  // "&Cancel"
  bool Modified = false;

  TFlagMarkerRow* Row(TVirtualNode* Node) const { return vstFlags->GetNodeRecord<TFlagMarkerRow>(Node); }
  void LoadMarkers();
  void FocusChanged();
  void LuButton3Click();
  void LuButton4Click();
  void LuButton5Click();
  void LuButton6Click();
  void MoveFocused(bool Up);
  void LuButton1Click();
  // Whether the dialog may close (asks when there are unsaved changes).
  bool CanCloseDialog();

private:
  void SetModified();
};

// Shows the dialog modally when the FlagMarkers table is open.
void ShowFlagMarkersDialog();
