/*
 * Keeps one colour and shows it as the panel's own background, with an arrow strip painted over
 * the right edge. Where the mouse went down decides what the following click means: the strip
 * opens the palette, the rest is the panel's ordinary click. A picked cell comes back through the
 * palette's OnChange, which stores the colour before the button's own OnChange fires.
 */
#include "controls/ColorPickerButton.h"

#include <vector>

#include "controls/PlixControls.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Graphics.h"

TColorPickerButton::TColorPickerButton(TComponent* AOwner)
    : TPanel(AOwner), FMenu(std::make_unique<TSpTBXSubmenuItem>(nullptr)) {
  SetBevelOuter(bvLowered);
  FPalette = new TTBXColorPalette(FMenu.get());
  FMenu->Add(FPalette);
  FPalette->OnChange = [this](TObject*) {
    SetSelectedColor(FPalette->Color());
    if (OnChange) OnChange(this);
  };
  SetSelectedColor(clNone);
}

// Defaulted here because the header only declares TSpTBXSubmenuItem, and unique_ptr needs the
// complete type to delete it.
TColorPickerButton::~TColorPickerButton() = default;

void TColorPickerButton::SetSelectedColor(Integer Value) {
  FSelectedColor = Value;
  const bool automatic = Value == static_cast<Integer>(clNone);
  SetColor(automatic ? ThemeWindow : static_cast<TColor>(Value));
  SetCaption(automatic ? u"Automatic" : u"");
  Invalidate();
}

// Click gets no coordinates, so the left press leaves its X here. With a width of 100 the arrow
// starts at 86; -1, also restored after each click, counts as the swatch.
void TColorPickerButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FDownX = Button == mbLeft ? X : -1;
  TPanel::MouseDown(Button, Shift, X, Y);
}

void TColorPickerButton::Click() {
  const bool arrow = FDownX >= Width() - ArrowWidth;
  FDownX = -1;
  if (arrow) {
    DropDown();
    return;
  }
  TPanel::Click();
}

void TColorPickerButton::DropDown() {
  if (!Enabled()) return;
  // The cells open on the selected colour, unless it is none of theirs.
  FPalette->OnChange = nullptr;
  // Set with the handler detached, so that opening the cells cannot pass for a choice. The handler
  // must be back before the pop-up runs.
  FPalette->SetColor(static_cast<TColor>(FSelectedColor));
  FPalette->OnChange = [this](TObject*) {
    SetSelectedColor(FPalette->Color());
    if (OnChange) OnChange(this);
  };
  const TPoint topLeft = ClientToScreen({0, 0}), below = ClientToScreen({0, Height()});
  const TRect parent{topLeft, ClientToScreen({Width(), Height()})};
  if (TTBCustomItem* chosen = TBPopupSubItems(FMenu.get(), nullptr, Font(), below, parent)) chosen->Click();
}

void TColorPickerButton::Paint() {
  TPanel::Paint();
  TCanvas* c = Canvas();
  const Integer w = Width(), h = Height();
  const TRect arrow{w - ArrowWidth, 2, w - 2, h - 2};
  c->Brush()->SetColor(ThemeBtnFace);
  c->FillRect(arrow);
  c->Pen()->SetColor(ThemeWindowText);
  c->Brush()->SetColor(ThemeWindowText);
  const Integer cx = (arrow.Left + arrow.Right) / 2, cy = h / 2;
  c->Polygon({{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}});
}
