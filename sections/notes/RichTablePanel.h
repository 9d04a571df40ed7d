// The "Table" page of the rich-text editor's tools panel: the properties of
// the table at the caret and of its edited or selected cells, each change
// written back at once as one undoable edit of the table.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/StdCtrls.h"

class TBaseRichEditForm;
class TCustomRichViewEdit;
class TGroupBox;
class TLabel;
class TMenuItem;
class TOpenDialog;
class TPanel;
class TPopupMenu;
class TRVTableItemInfo;
class TUpDown;

// A number box with up and down buttons. Width boxes show a percentage as
// "50 %" (the postfix "%"), pixels as a plain number and 0 as "Auto".
class TTableSpinEdit : public TEdit {
  VX_CLASS(TTableSpinEdit, TEdit)
  explicit TTableSpinEdit(TComponent* AOwner);

  Integer MinValue = 0, MaxValue = 2000;
  bool WidthNotation = false;
  double Value() const noexcept { return FValue; }
  const WideString& Postfix() const noexcept { return FPostfix; }
  // Shows the value (clamped) without firing OnValueChange.
  void ShowValue(double Value);
  // Shows a stored width: below 0 a percentage, above 0 pixels, 0 "Auto".
  void ShowWidth(Integer Stored);
  // Takes typed text: "%" sets the postfix, "Auto" changes nothing, other
  // text clears it; the number becomes the value and OnValueChange fires.
  void AcceptText(const WideString& Text);
  void Step(bool Up);
  TUpDown* Buttons = nullptr;
  TNotifyEvent OnValueChange;

protected:
  void KeyDown(Word& Key, TShiftState Shift) override;
  void DoExit() override;

private:
  void ShowText();
  double FValue = 0;
  WideString FPostfix;
};

// A button with a drop-down part at its right edge: a colour swatch (colour
// buttons) or a caption.
class TTableDropButton : public TCustomControl {
  VX_CLASS(TTableDropButton, TCustomControl)
  explicit TTableDropButton(TComponent* AOwner);

  bool ShowsColor = true;
  Integer ChosenColor() const noexcept { return FColor; }
  void SetChosenColor(Integer Value);
  TPopupMenu* DropDown = nullptr;
  static constexpr Integer ArrowWidth = 12;

protected:
  void Paint() override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  Integer FColor = 0;  // a rich-text colour (rvclNone: transparent)
};

class TRichTablePanel : public TComponent {
  VX_CLASS(TRichTablePanel, TComponent)
  // Builds the page on the PanelTools_Table of its owner, an editor form.
  explicit TRichTablePanel(TComponent* AOwner);
  ~TRichTablePanel() override;

  void RefreshTablePanel();
  // Writes the value of the control that changed into the table.
  void ApplyChange(TObject* Control);
  // Every control of the page (their enabling goes together).
  const std::vector<TControl*>& PageControls() const noexcept { return FControls; }

  TPanel* tpContent = nullptr;
  TGroupBox* tpgbCell = nullptr;
  TGroupBox* tpgbTable = nullptr;
  TTableDropButton* tpCellBorderColor = nullptr;
  TTableSpinEdit* tpCellHeight = nullptr;
  TTableSpinEdit* tpCellWidth = nullptr;
  TTableSpinEdit* tpCellBorderWidth = nullptr;
  TTableSpinEdit* tpCellPadding = nullptr;
  TTableSpinEdit* tpCellHSpacing = nullptr;
  TTableSpinEdit* tpCellVSpacing = nullptr;
  TTableDropButton* tpCellColor = nullptr;
  TTableDropButton* tpCellBackImg = nullptr;
  TTableSpinEdit* tpTableWidth = nullptr;
  TTableSpinEdit* tpTableBorderWidth = nullptr;
  TTableSpinEdit* tpTableHSpacing = nullptr;
  TTableSpinEdit* tpTableVSpacing = nullptr;
  TButton* tpTableProperties = nullptr;
  TTableDropButton* tpTableBorderColor = nullptr;
  TTableDropButton* tpTableColor = nullptr;
  TTableDropButton* tpTableBackImg = nullptr;
  // The picture menus: load, save, clear, tiled, centred, stretched, cancel.
  struct TBackMenu {
    TPopupMenu* Menu = nullptr;
    TMenuItem *Load = nullptr, *Save = nullptr, *Clear = nullptr, *Tiled = nullptr, *Centered = nullptr,
              *Stretch = nullptr, *Cancel = nullptr;
  };
  TBackMenu CellBack, TableBack;
  TOpenDialog* tpOpenPicture = nullptr;

private:
  void Build();
  TTableSpinEdit* NewSpin(TWinControl* Parent, Integer Row, const WideString& Label, Integer Max, const char* Name);
  TTableDropButton* NewColorButton(TWinControl* Parent, Integer Row, const WideString& Label, const char* Name);
  TBackMenu NewBackMenu(bool Cell);
  void ColorButtonClick(TTableDropButton* Button);
  void SetPageEnabled(bool Value);
  void ShowBackStyle(TBackMenu& Menu, Integer Style);
  // Runs Change on the table at the caret as one undo step, the selection
  // kept, the editor told.
  void ChangeTable(const std::function<void(TRVTableItemInfo& Table, Integer Row, Integer Col, Integer Rows,
                                            Integer Cols)>& Change);
  void LoadBackground(bool Cell);
  void SetBackStyle(bool Cell, Integer Style);

  TBaseRichEditForm* FForm;
  std::vector<TControl*> FControls;
  bool FApplying = false;
};
