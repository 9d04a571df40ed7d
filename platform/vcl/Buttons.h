// Speed buttons: flat tool buttons without a window, in groups of which one
// stays down.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TCustomImageList;

class TSpeedButton : public TGraphicControl {
  VX_CLASS(TSpeedButton, TGraphicControl)
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;

  // Buttons of one parent with the same GroupIndex (above 0) are a group:
  // pressing one puts it down and the others up.
  Integer GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(Integer Value) noexcept { FGroupIndex = Value; }
  bool Down() const noexcept { return FDown; }
  void SetDown(bool Value);
  bool AllowAllUp() const noexcept { return FAllowAllUp; }
  void SetAllowAllUp(bool Value) noexcept { FAllowAllUp = Value; }
  bool Flat() const noexcept { return FFlat; }
  void SetFlat(bool Value);
  // The glyph: NumGlyphs images side by side (up, disabled, down, exclusive);
  // its bottom-left pixel's colour is transparent.
  TBitmap* Glyph() const noexcept { return FGlyph.get(); }
  void SetGlyph(const TBitmap* Value);
  Integer NumGlyphs() const noexcept { return FNumGlyphs; }
  void SetNumGlyphs(Integer Value);
  TButtonLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TButtonLayout Value);
  Integer Margin() const noexcept { return FMargin; }
  void SetMargin(Integer Value);
  Integer Spacing() const noexcept { return FSpacing; }
  void SetSpacing(Integer Value);
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  // The state painted now.
  TButtonState State() const noexcept { return FState; }

  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;

private:
  void UpdateExclusive();
  Integer FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  bool FFlat = false;
  std::unique_ptr<TBitmap> FGlyph;
  Integer FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  Integer FMargin = -1;
  Integer FSpacing = 4;
  bool FTransparent = true;
  TButtonState FState = bsUp;
  bool FDragging = false;
  bool FMouseInControl = false;
};
