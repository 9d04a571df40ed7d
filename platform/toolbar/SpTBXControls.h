// The pack's own window controls: push button, check box, radio button,
// group box, panel, label and progress bar. Each paints with a skin type:
// through the current theme (sknSkin, the default) or in the plain look
// (sknNone); the request passes through SpTBXSkinChoice first, and every
// step can be taken over through the pack's paint hook (TBXViews.h).
#pragma once

#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"

class TCustomImageList;
class TPopupMenu;

// Base of the skinned controls: skin type, hover and the theme notification.
class TSpTBXCustomControl : public TCustomControl {
  VX_CLASS(TSpTBXCustomControl, TCustomControl)
  explicit TSpTBXCustomControl(TComponent* AOwner);
  ~TSpTBXCustomControl() override;

  TSpTBXSkinType SkinType() const noexcept { return FSkinType; }
  void SetSkinType(TSpTBXSkinType Value);
  // The skin painted now (the choice for SkinType).
  TSpTBXSkinType EffectiveSkin() const { return SpTBXSkinChoice(FSkinType); }
  bool MouseInControl() const noexcept { return FMouseInControl; }

protected:
  void WndProc(TMessage& Message) override;
  // Fills the control with its background: the parent's colour, or the face
  // colour without a parent window.
  void PaintParentBackground(TCanvas* Canvas, const TRect& R);
  // The caption in the control's font, greyed when disabled.
  void PaintText(TCanvas* Canvas, TRect R, const WideString& Text, Cardinal Format, bool Shift);

private:
  TSpTBXSkinType FSkinType = sknSkin;
  bool FMouseInControl = false;
  Integer FThemeToken = 0;
};

class TSpTBXButton : public TSpTBXCustomControl {
  VX_CLASS(TSpTBXButton, TSpTBXCustomControl)
  explicit TSpTBXButton(TComponent* AOwner);
  ~TSpTBXButton() override;

  // Enter clicks the default button (unless another button has the focus),
  // Escape the cancel button.
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const noexcept { return FCancel; }
  void SetCancel(bool Value) noexcept { FCancel = Value; }
  Integer ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(Integer Value) noexcept { FModalResult = Value; }
  // A button that stays down.
  bool Checked() const noexcept { return FChecked; }
  void SetChecked(bool Value);
  // An arrow at the right edge; with a drop-down menu a click shows it below.
  bool DropDownArrow() const noexcept { return FDropDownArrow; }
  void SetDropDownArrow(bool Value);
  TPopupMenu* DropDownMenu() const noexcept { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* Value);
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value);
  // Whether it shows pressed now.
  bool Pushed() const noexcept { return FPushed; }

  // Sets the form's ModalResult, runs the click, then drops the menu down.
  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool FDefault = false;
  bool FCancel = false;
  Integer FModalResult = 0;
  bool FChecked = false;
  bool FDropDownArrow = false;
  TPopupMenu* FDropDownMenu = nullptr;
  TCustomImageList* FImages = nullptr;
  Integer FImageIndex = -1;
  bool FPushed = false;
  bool FTracking = false;
  bool FSpaceDown = false;
};

// Check boxes and radio buttons.
class TSpTBXCustomCheckButton : public TSpTBXCustomControl {
  VX_CLASS(TSpTBXCustomCheckButton, TSpTBXCustomControl)
  explicit TSpTBXCustomCheckButton(TComponent* AOwner);

  TCheckBoxState State() const noexcept { return FState; }
  // Setting the state in code fires OnClick, as a click does.
  virtual void SetState(TCheckBoxState Value);
  bool Checked() const noexcept { return FState == cbChecked; }
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TLeftRight Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TLeftRight Value);
  // The box (or circle) in client coordinates.
  TRect GlyphRect() const;
  bool Pressed() const noexcept { return FPressed; }

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyUp(Word& Key, TShiftState Shift) override;
  // The user's click: a check box steps its state, a radio button checks.
  virtual void Toggle() = 0;
  virtual bool IsRadio() const = 0;
  TCheckBoxState FState = cbUnchecked;

private:
  TLeftRight FAlignment = taRight;
  bool FPressed = false;
};

class TSpTBXCheckBox : public TSpTBXCustomCheckButton {
  VX_CLASS(TSpTBXCheckBox, TSpTBXCustomCheckButton)
  using TSpTBXCustomCheckButton::TSpTBXCustomCheckButton;
  bool AllowGrayed() const noexcept { return FAllowGrayed; }
  void SetAllowGrayed(bool Value) noexcept { FAllowGrayed = Value; }

protected:
  void Toggle() override;
  bool IsRadio() const override { return false; }

private:
  bool FAllowGrayed = false;
};

// Checking a radio button unchecks the radio buttons of its parent with the
// same GroupIndex.
class TSpTBXRadioButton : public TSpTBXCustomCheckButton {
  VX_CLASS(TSpTBXRadioButton, TSpTBXCustomCheckButton)
  using TSpTBXCustomCheckButton::TSpTBXCustomCheckButton;
  void SetState(TCheckBoxState Value) override;
  Integer GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(Integer Value) noexcept { FGroupIndex = Value; }

protected:
  void Toggle() override;
  bool IsRadio() const override { return true; }

private:
  Integer FGroupIndex = 0;
};

// A frame with a caption in its top edge; a container.
class TSpTBXGroupBox : public TSpTBXCustomControl {
  VX_CLASS(TSpTBXGroupBox, TSpTBXCustomControl)
  explicit TSpTBXGroupBox(TComponent* AOwner);

protected:
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;
};

// A container with an optional frame.
class TSpTBXPanel : public TSpTBXCustomControl {
  VX_CLASS(TSpTBXPanel, TSpTBXCustomControl)
  explicit TSpTBXPanel(TComponent* AOwner);
  bool Borders() const noexcept { return FBorders; }
  void SetBorders(bool Value);

protected:
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;

private:
  bool FBorders = true;
};

class TSpTBXLabel : public TSpTBXCustomControl {
  VX_CLASS(TSpTBXLabel, TSpTBXCustomControl)
  explicit TSpTBXLabel(TComponent* AOwner);
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  void AdjustBounds();

protected:
  void Paint() override;
  void TextChanged() override;

private:
  bool FAutoSize = true;
  TAlignment FAlignment = taLeftJustify;
  bool FTransparent = false;
};

class TSpTBXProgressBar : public TSpTBXCustomControl {
  VX_CLASS(TSpTBXProgressBar, TSpTBXCustomControl)
  explicit TSpTBXProgressBar(TComponent* AOwner);
  Integer Min() const noexcept { return FMin; }
  void SetMin(Integer Value);
  Integer Max() const noexcept { return FMax; }
  void SetMax(Integer Value);
  // Clamped to Min..Max.
  Integer Position() const noexcept { return FPosition; }
  void SetPosition(Integer Value);
  bool Smooth() const noexcept { return FSmooth; }
  void SetSmooth(bool Value);
  // The part of the inner rectangle the progress fills.
  TRect ProgressRect() const;

protected:
  void Paint() override;

private:
  Integer FMin = 0;
  Integer FMax = 100;
  Integer FPosition = 0;
  bool FSmooth = false;
};
