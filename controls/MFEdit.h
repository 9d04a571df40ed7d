// A family of input controls with one shared behaviour: a colour while
// focused, a colour that flags an empty required field, an underline look
// without a border, text alignment, optional Return / Escape focus moves and
// an optional capital first letter. The members: a masked edit, an edit with
// a glyph button, a combo box, a number edit with a value gauge and a pop-up
// track bar, and a date-time picker. They serve as the in-place cell editors
// of the trees (VSTEdit.h).
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/rtl/Sets.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

enum TEditStyle { esUnderline, esCtl2D, esCtl3D };
enum TKeySet { ksReturn, ksEscape };
using TKeySets = TSet<TKeySet>;
enum TGlyphStyle {
  gsCustom, gsDefault, gsDropDown, gsCheck, gsDate, gsDirectory, gsEllipsis, gsFile, gsHelp, gsHome, gsMail,
  gsOpen, gsSave, gsSearch, gsTime
};

// The colour of an empty required control: yellow.
constexpr TColor MFRequiredColor = 0x0000FFFF;

// The shared behaviour, over the control class it is added to. Each member
// tells whether it is empty and applies its border looks.
template <class Base>
class TMFEditFamily : public Base {
public:
  explicit TMFEditFamily(TComponent* AOwner) : Base(AOwner) {
    FNormalColor = this->Color();
    this->SetBounds(this->Left(), this->Top(), 101, 21);
  }

  TEditStyle EditStyle() const noexcept { return FEditStyle; }
  virtual void SetEditStyle(TEditStyle Value) {
    FEditStyle = Value;
    ApplyEditStyle();
    this->Invalidate();
  }
  bool FirstCharUpperCase() const noexcept { return FFirstCharUpperCase; }
  void SetFirstCharUpperCase(bool Value) noexcept { FFirstCharUpperCase = Value; }
  TColor FocusedColor() const noexcept { return FFocusedColor; }
  // A new value repaints; while focused it shows at once.
  void SetFocusedColor(TColor Value) {
    if (FFocusedColor == Value) return;
    FFocusedColor = Value;
    this->Invalidate();
    if (this->Focused()) this->SetColor(Value);
  }
  TKeySets Keys() const noexcept { return FKeys; }
  void SetKeys(TKeySets Value) noexcept { FKeys = Value; }
  TBevelStyle LineStyle() const noexcept { return FLineStyle; }
  // Changes only in the underline look (the picker: always), repainting.
  void SetLineStyle(TBevelStyle Value) {
    if (!LineStyleFree() && FEditStyle != esUnderline) return;
    FLineStyle = Value;
    this->Invalidate();
  }
  bool Required() const noexcept { return FRequired; }
  void SetRequired(bool Value) {
    FRequired = Value;
    if (Value) {
      if (IsEmpty() && !this->Focused()) this->SetColor(FRequiredColor);
    } else if (TakesParentColor()) {
      this->SetParentColor(true);
    } else if (this->Color() != clWindow && !this->Focused()) {
      this->SetColor(FNormalColor);
    }
  }
  TColor RequiredColor() const noexcept { return FRequiredColor; }
  void SetRequiredColor(TColor Value) {
    if (FRequiredColor == Value) return;
    FRequiredColor = Value;
    if (FRequired && IsEmpty() && !this->Focused()) this->SetColor(Value);
  }
  // The colour the control returns to when it loses the focus.
  TColor NormalColor() const noexcept { return FNormalColor; }
  // The indexed colours: 1 is the focused colour; no other index is known.
  void SetColorByIndex(Integer Index, TColor Value) {
    if (Index == 1) SetFocusedColor(Value);
  }

protected:
  // Whether the control shows no text.
  virtual bool IsEmpty() const { return this->Text().empty(); }
  // Whether Return is swallowed now (the combo box: while its list is closed).
  virtual bool SwallowsReturn() const { return true; }
  // Whether the underline lines are drawn in the underline look.
  virtual bool DrawsUnderline() const { return true; }
  // Whether LineStyle changes outside the underline look.
  virtual bool LineStyleFree() const { return false; }
  // Applies EditStyle's border and colour.
  virtual void ApplyEditStyle() {
    if (FEditStyle == esUnderline) {
      this->SetParentColor(true);
    } else {
      this->SetParentColor(false);
      this->SetColor(FNormalColor);
    }
  }
  bool TakesParentColor() const { return FEditStyle == esUnderline; }

  void DoEnter() override {
    if (this->Color() != FRequiredColor) FNormalColor = this->Color();
    if (FFocusedColor != this->Color()) this->SetColor(FFocusedColor);
    Base::DoEnter();
  }
  void DoExit() override {
    ShowRestingColour();
    Base::DoExit();
  }
  // After every text change and after Clear: a required control shows
  // whether it is empty (not while focused: it shows the focused colour).
  void RequiredTextChanged() {
    if (!FRequired || this->Focused()) return;
    ShowRestingColour();
  }
  void KeyPress(WideChar& Key) override {
    const bool next = Key == VK_RETURN && FKeys.Contains(ksReturn);
    const bool previous = Key == VK_ESCAPE && FKeys.Contains(ksEscape);
    if (next || previous) {
      Key = 0;
      if (TCustomForm* form = GetParentForm(this)) form->SelectNext(this, next, true);
      return;
    }
    if (Key == VK_RETURN && SwallowsReturn()) {
      Key = 0;
      return;
    }
    if (FFirstCharUpperCase && Key >= 0x20 && IsEmpty()) Key = WideUpperCase(WideString(1, Key))[0];
    Base::KeyPress(Key);
  }
  void WndProc(TMessage& Message) override {
    Base::WndProc(Message);
    if (Message.Msg == WM_PAINT && FEditStyle == esUnderline && DrawsUnderline()) DrawUnderline();
  }

private:
  void ShowRestingColour() {
    if (FRequired && IsEmpty()) {
      if (this->Color() != FRequiredColor) this->SetColor(FRequiredColor);
      return;
    }
    this->SetColor(FNormalColor);
    if (TakesParentColor()) this->SetParentColor(true);
  }
  void DrawUnderline() {
    if (!FCanvas) {
      FCanvas = std::make_unique<TControlCanvas>();
      FCanvas->SetControl(this);
    }
    TColor top = clBtnHighlight, bottom = clBtnShadow;
    if (FLineStyle == bsLowered) std::swap(top, bottom);
    const TRect client = this->ClientRect();
    const Integer w = client.Width(), h = this->Height();
    FCanvas->Pen()->SetWidth(1);
    FCanvas->Pen()->SetStyle(psSolid);
    FCanvas->Pen()->SetColor(top);
    FCanvas->MoveTo(0, h - 2);
    FCanvas->LineTo(w, h - 2);
    FCanvas->Pen()->SetColor(bottom);
    FCanvas->MoveTo(0, h - 1);
    FCanvas->LineTo(w, h - 1);
  }

  TEditStyle FEditStyle = esCtl3D;
  bool FFirstCharUpperCase = false;
  TColor FFocusedColor = clWindow;
  TKeySets FKeys;
  TBevelStyle FLineStyle = bsRaised;
  bool FRequired = false;
  TColor FRequiredColor = MFRequiredColor;
  TColor FNormalColor = clWindow;
  std::unique_ptr<TControlCanvas> FCanvas;
};

// ---- the masked edit ---------------------------------------------------------------------

class TMFCustomEdit : public TMFEditFamily<TCustomMaskEdit> {
  VX_CLASS(TMFCustomEdit, TCustomMaskEdit)
  explicit TMFCustomEdit(TComponent* AOwner);

  // Clears the text; a required edit turns RequiredColor.
  void Clear();

protected:
  void CreateParams(TCreateParams& Params) override;
  void ApplyEditStyle() override;
  void Change() override;
};

class TMFEdit : public TMFCustomEdit {
  VX_CLASS(TMFEdit, TMFCustomEdit)
  using TMFCustomEdit::TMFCustomEdit;
};

// ---- the button edit ---------------------------------------------------------------------

// An edit with a speed button at its right, one pixel narrower than high;
// the text is laid out beside it.
class TMFCustomButtonEdit : public TMFCustomEdit {
  VX_CLASS(TMFCustomButtonEdit, TMFCustomEdit)
  explicit TMFCustomButtonEdit(TComponent* AOwner);

  TSpeedButton* Button() const noexcept { return FButton; }
  // gsCustom keeps the glyph set, gsDefault shows none, gsDropDown the combo
  // box arrow; the others the program's bitmap of that name ("CHECKGLYPH",
  // "DATEGLYPH", ...), none when the program has no such bitmap.
  TGlyphStyle GlyphStyle() const noexcept { return FGlyphStyle; }
  void SetGlyphStyle(TGlyphStyle Value);
  // The resource name of a style's glyph (empty for the first three).
  static AnsiString GlyphResourceName(TGlyphStyle Style);
  // Runs on a click of the button, with the button as Sender; while it runs
  // the edit is in a button click.
  const TNotifyEvent& OnButtonClick() const noexcept { return FOnButtonClick; }
  void SetOnButtonClick(TNotifyEvent Value);
  bool InButtonClick() const noexcept { return FInButtonClick; }

  void SetEditStyle(TEditStyle Value) override;
  void SetEnabled(bool Value) override;

protected:
  void CreateWnd() override;
  void BoundsChanged() override;

private:
  void LayoutButton();
  TSpeedButton* FButton;
  TGlyphStyle FGlyphStyle = gsDefault;
  TNotifyEvent FOnButtonClick;
  bool FInButtonClick = false;
  bool FLayingOut = false;
};

class TMFButtonEdit : public TMFCustomButtonEdit {
  VX_CLASS(TMFButtonEdit, TMFCustomButtonEdit)
  using TMFCustomButtonEdit::TMFCustomButtonEdit;
};

// ---- the combo box -------------------------------------------------------------------------

class TMFCustomComboEdit : public TMFEditFamily<TCustomComboBox> {
  VX_CLASS(TMFCustomComboEdit, TCustomComboBox)
  explicit TMFCustomComboEdit(TComponent* AOwner);

  // Stored; not applied to the combo box.
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value) noexcept { FAlignment = Value; }
  // Entering with the mouse button up selects the whole text.
  bool AutoSelect() const noexcept { return FAutoSelect; }
  void SetAutoSelect(bool Value) noexcept { FAutoSelect = Value; }
  void Clear();

protected:
  bool SwallowsReturn() const override { return !DroppedDown(); }
  void Change() override;
  // Text set in code changes the required colour too.
  void TextChanged() override;
  void DoEnter() override;

private:
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSelect = true;
};

class TMFComboEdit : public TMFCustomComboEdit {
  VX_CLASS(TMFComboEdit, TMFCustomComboEdit)
  using TMFCustomComboEdit::TMFCustomComboEdit;
};

// ---- the date-time picker ------------------------------------------------------------------

// No underline and no capital first letter; Return and Escape as the others.
class TMFCustomDateTimeEdit : public TMFEditFamily<TDateTimePicker> {
  VX_CLASS(TMFCustomDateTimeEdit, TDateTimePicker)
  explicit TMFCustomDateTimeEdit(TComponent* AOwner);

  // Stored; not applied to the picker.
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value) noexcept { FAlignment = Value; }

protected:
  // A picker always shows a date or a time.
  bool IsEmpty() const override { return false; }
  bool DrawsUnderline() const override { return false; }
  bool LineStyleFree() const override { return true; }
  void ApplyEditStyle() override {}

private:
  TAlignment FAlignment = taLeftJustify;
};

class TMFDateTimeEdit : public TMFCustomDateTimeEdit {
  VX_CLASS(TMFDateTimeEdit, TMFCustomDateTimeEdit)
  using TMFCustomDateTimeEdit::TMFCustomDateTimeEdit;
};

// ---- the number edit -------------------------------------------------------------------------

class TMFCustomNumEdit;

// The thin value gauge under a number edit's text; it can be dragged.
class TMFNumEditGauge : public TCustomControl {
  VX_CLASS(TMFNumEditGauge, TCustomControl)
  // The owner must be the number edit.
  explicit TMFNumEditGauge(TComponent* AOwner);

  TColor BeginColor = clHighlight;
  TColor EndColor = clHighlight;
  Double IncrementGauge = 0;
  Double AroundCenter = 0;

protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  void PickAt(Integer X);
  TMFCustomNumEdit* FEdit;
  bool FPicking = false;
};

// The floating window of the track bar: no caption, no border, never
// activated, on top.
class TMFNumEditPopupForm : public TCustomForm {
  VX_CLASS(TMFNumEditPopupForm, TCustomForm)
  explicit TMFNumEditPopupForm(TComponent* AOwner);
  TTrackBar* TrackBar() const noexcept { return FTrackBar; }

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  TPanel* FPanel;
  TTrackBar* FTrackBar;
};

// The private message after which the spin button goes back to its middle.
constexpr Cardinal MFNumEditSpinReset = 2560;

class TMFCustomNumEdit : public TMFCustomEdit {
  VX_CLASS(TMFCustomNumEdit, TMFCustomEdit)
  explicit TMFCustomNumEdit(TComponent* AOwner);
  ~TMFCustomNumEdit() override;

  // Reading parses the text (an empty text is the limited 0; a text that does
  // not parse, or parses outside the limits, gives the stored value), writes
  // it back when it was not as read, and answers it rounded to the display.
  Double Value();
  void SetValue(Double Value);
  Double MinValue() const noexcept { return FMinValue; }
  void SetMinValue(Double Value);
  // 0 (or equal to MinValue): no limits.
  Double MaxValue() const noexcept { return FMaxValue; }
  void SetMaxValue(Double Value);
  Double Increment() const noexcept { return FIncrement; }
  void SetIncrement(Double Value) noexcept { FIncrement = Value; }
  // Decimals shown, -1 to 6 (-1: general format, 4 digits).
  Integer Precision() const noexcept { return FPrecision; }
  void SetPrecision(Integer Value);
  const AnsiString& ValueUnit() const noexcept { return FValueUnit; }
  void SetValueUnit(const AnsiString& Value);
  // Paste and cut only when set (and not read-only).
  bool EditorEnabled() const noexcept { return FEditorEnabled; }
  void SetEditorEnabled(bool Value) noexcept { FEditorEnabled = Value; }
  Double GaugeMinValue() const noexcept { return FGaugeMinValue; }
  void SetGaugeMinValue(Double Value);
  Double GaugeMaxValue() const noexcept { return FGaugeMaxValue; }
  void SetGaugeMaxValue(Double Value);
  // Values picked with the gauge or the track bar snap to its multiples.
  Double IncrementGauge() const noexcept { return FGauge->IncrementGauge; }
  void SetIncrementGauge(Double Value) noexcept { FGauge->IncrementGauge = Value; }
  Double GaugeAroundCenter() const noexcept { return FGauge->AroundCenter; }
  void SetGaugeAroundCenter(Double Value);
  TColor GaugeBeginColor() const noexcept { return FGauge->BeginColor; }
  void SetGaugeBeginColor(TColor Value);
  TColor GaugeEndColor() const noexcept { return FGauge->EndColor; }
  void SetGaugeEndColor(TColor Value);
  Integer GaugeHeight() const noexcept { return FGaugeHeight; }
  void SetGaugeHeight(Integer Value);
  bool TrackBarEnabled() const noexcept { return FTrackBarEnabled; }
  void SetTrackBarEnabled(bool Value);
  TTrackBarOrientation TrackBarOrientation() const noexcept { return FTrackBarOrientation; }
  void SetTrackBarOrientation(TTrackBarOrientation Value);
  // 50 to 300.
  Integer TrackBarWidth() const noexcept { return FTrackBarWidth; }
  void SetTrackBarWidth(Integer Value);
  bool DroppedDown() const noexcept { return FDroppedDown; }

  // The parts, for the cell editor link and the tests.
  TUpDown* SpinButton() const noexcept { return FSpin; }
  TSpeedButton* DropButton() const noexcept { return FDropButton; }
  TPanel* ButtonPanel() const noexcept { return FPanel; }
  TMFNumEditGauge* Gauge() const noexcept { return FGauge; }
  TMFNumEditPopupForm* Popup() const noexcept { return FPopup; }

  // Whether the limits apply: MaxValue is not 0 and differs from MinValue.
  bool LimitsApply() const;
  // The value limited, formatted and parsed as this edit does.
  Double Limit(Double X) const;
  WideString FormatValue(Double X) const;
  bool ParseValue(const WideString& Text, Double& X) const;
  // The gauge's range (the gauge limits, or the value limits when both are 0).
  void GaugeRange(Double& Min, Double& Max) const;
  // The value shown now, without writing anything.
  Double ShownValue() const;
  // One step of the spin button or the arrow keys.
  void Spin(bool Up);

  void SetEnabled(bool Value) override;

protected:
  void WndProc(TMessage& Message) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(WideChar& Key) override;
  void Change() override;
  void DoExit() override;
  void CreateWnd() override;
  void BoundsChanged() override;

private:
  friend class TMFNumEditGauge;
  void WriteValue(Double X);
  // The text without the unit (or without what follows its first blank).
  WideString NumberPart(const WideString& Text) const;
  void Layout();
  Integer MinimumHeight() const;
  void UpdateGlyph();
  void MoveThumb();
  void DropPress(Integer X, Integer Y);
  void DropMove(Integer X, Integer Y);
  void DropRelease();
  void ShowPopup();

  Double FValue = 0;
  Double FMinValue = 0;
  Double FMaxValue = 0;
  Double FIncrement = 1;
  Integer FPrecision = 2;
  AnsiString FValueUnit;
  bool FEditorEnabled = false;
  Double FGaugeMinValue = 0;
  Double FGaugeMaxValue = 0;
  Integer FGaugeHeight = 3;
  bool FTrackBarEnabled = true;
  TTrackBarOrientation FTrackBarOrientation = trHorizontal;
  Integer FTrackBarWidth = 125;
  bool FDroppedDown = false;
  TPoint FPressPoint;
  bool FWriting = false;
  bool FLayingOut = false;

  TPanel* FPanel;
  TUpDown* FSpin;
  TSpeedButton* FDropButton;
  TMFNumEditGauge* FGauge;
  TMFNumEditPopupForm* FPopup;
};

class TMFNumEdit : public TMFCustomNumEdit {
  VX_CLASS(TMFNumEdit, TMFCustomNumEdit)
  using TMFCustomNumEdit::TMFCustomNumEdit;
};
