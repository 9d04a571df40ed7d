// A colour picker button: a swatch of its colour ("Automatic" for none,
// clNone) with a drop-down arrow at its right edge. A click on the swatch
// is the owner's (OnClick: a colour dialog, a menu); the arrow opens the
// colour cells, whose choice becomes the selected colour and fires
// OnChange.
#pragma once

#include <memory>

#include "platform/vcl/ExtCtrls.h"

class TTBXColorPalette;
class TSpTBXSubmenuItem;

class TColorPickerButton : public TPanel {
  VX_CLASS(TColorPickerButton, TPanel)
  explicit TColorPickerButton(TComponent* AOwner);
  ~TColorPickerButton() override;

  static constexpr Integer ArrowWidth = 14;

  Integer SelectedColor() const noexcept { return FSelectedColor; }
  // Shows the colour; fires nothing.
  void SetSelectedColor(Integer Value);
  // The cells the arrow opens; choosing one (its Click) selects its colour
  // and fires OnChange.
  TTBXColorPalette& Palette() const noexcept { return *FPalette; }
  // Opens the cells under the button.
  void DropDown();

  // Fires when the user changed the colour.
  TNotifyEvent OnChange;

  // OnClick for the swatch; the arrow opens the cells instead.
  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  Integer FSelectedColor = 0x1FFFFFFF;
  Integer FDownX = -1;
  std::unique_ptr<TSpTBXSubmenuItem> FMenu;
  TTBXColorPalette* FPalette = nullptr;
};
