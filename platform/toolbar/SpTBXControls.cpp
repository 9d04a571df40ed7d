/*
 * Implements a family of themed controls that share one base for hover state, theme changes,
 * background and text. Each Paint draws inside TBXPaintBuffered, and where a control has a frame,
 * glyph or bar it fills a TSpTBXPaintInfo and offers that step to SpTBXPaintHook first; the
 * built-in drawing runs when the hook returns false. Input handlers change a few state fields and
 * invalidate, and Paint reads those fields back. The button and the check controls turn off the
 * inherited click on release and decide themselves when a click happens.
 */
#include "platform/toolbar/SpTBXControls.h"

#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"

namespace {

constexpr Integer kGlyphSize = 13;

}  // namespace

// ---- base -------------------------------------------------------------------------

TSpTBXCustomControl::TSpTBXCustomControl(TComponent* AOwner) : TCustomControl(AOwner) {
  SetParentColor(true);
  // The callback captures this, so the token must be kept and handed back in the destructor;
  // otherwise a later theme change would call into a destroyed control.
  FThemeToken = AddTBXThemeNotify([this] { Invalidate(); });
}

TSpTBXCustomControl::~TSpTBXCustomControl() {
  Destroying();
  RemoveTBXThemeNotify(FThemeToken);
}

void TSpTBXCustomControl::SetSkinType(TSpTBXSkinType Value) {
  FSkinType = Value;
  Invalidate();
}

// Hover and repaint are handled before the message goes on to the base class, and no message is
// swallowed here. Derived controls that override WndProc must pass on what they do not handle, or
// FMouseInControl stops following the pointer.
void TSpTBXCustomControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEENTER: FMouseInControl = true; Invalidate(); break;
    case CM_MOUSELEAVE: FMouseInControl = false; Invalidate(); break;
    case CM_ENABLEDCHANGED: case CM_TEXTCHANGED: case CM_FOCUSCHANGED: Invalidate(); break;
    default: break;
  }
  TCustomControl::WndProc(Message);
}

// Imitates transparency by filling with the parent's colour, or with the control's own colour when
// ParentColor is off. Without a parent that has a window handle, the hook may paint the background
// and the button face colour is the fallback.
void TSpTBXCustomControl::PaintParentBackground(TCanvas* Canvas, const TRect& R) {
  if (Parent() == nullptr || !Parent()->HandleAllocated()) {
    if (!SpTBXPaintHook(psParentBackground, Canvas, R, {})) FillRectColor(Canvas, R, TBXSysColor(clBtnFace));
    return;
  }
  FillRectColor(Canvas, R, TBXSysColor(ParentColor() ? Parent()->Color() : Color()));
}

void TSpTBXCustomControl::PaintText(TCanvas* Canvas, TRect R, const WideString& Text, Cardinal Format, bool Shift) {
  if (Text.empty()) return;
  Canvas->SetFont(Font());
  Canvas->Brush()->SetStyle(bsClear);
  // R is a by-value copy, so the one pixel shift for a pressed look does not move the caller's
  // rectangle.
  if (Shift) OffsetRect(R, 1, 1);
  TColor color = Font()->Color();
  // The two standard text colours are replaced by the theme's button text colour, while a font
  // colour chosen by the user is kept. A disabled control uses the theme's gray in both cases.
  if (color == clWindowText || color == clBtnText) color = TBXSysColor(clBtnText);
  Canvas->Font()->SetColor(Enabled() ? color : TBXSysColor(clGrayText));
  Canvas->DrawText(Text, R, Format);
  // Text is drawn with a clear brush so that the background shows through; the solid style is put
  // back because later drawing on the same canvas fills with the brush.
  Canvas->Brush()->SetStyle(bsSolid);
}

// ---- button -----------------------------------------------------------------------

TSpTBXButton::TSpTBXButton(TComponent* AOwner) : TSpTBXCustomControl(AOwner) {
  // The button runs its click itself (press and release inside, Space,
  // Enter and Escape), so the layer's click on release stays off.
  FControlStyle = FControlStyle - csClickEvents;
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

TSpTBXButton::~TSpTBXButton() {
  Destroying();
  // The menu and the image list are not owned. The button withdraws its notification requests here
  // so that neither component later notifies a destroyed button.
  if (FDropDownMenu != nullptr) FDropDownMenu->RemoveFreeNotification(this);
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
}

void TSpTBXButton::SetDefault(bool Value) {
  FDefault = Value;
  Invalidate();
}

void TSpTBXButton::SetChecked(bool Value) {
  FChecked = Value;
  Invalidate();
}

void TSpTBXButton::SetDropDownArrow(bool Value) {
  FDropDownArrow = Value;
  Invalidate();
}

// The old menu's notification is dropped before the new one is requested. Notification then sets
// the pointer to null if the menu is freed first, so Click can rely on a null test. SetImages
// follows the same pattern for Paint.
void TSpTBXButton::SetDropDownMenu(TPopupMenu* Value) {
  if (FDropDownMenu != nullptr) FDropDownMenu->RemoveFreeNotification(this);
  FDropDownMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TSpTBXButton::SetImages(TCustomImageList* Value) {
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Invalidate();
}

void TSpTBXButton::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Invalidate();
}

void TSpTBXButton::Notification(TComponent* AComponent, TOperation Operation) {
  TSpTBXCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FDropDownMenu) FDropDownMenu = nullptr;
  if (AComponent == FImages) FImages = nullptr;
}

// The modal result is set before the inherited click runs, so a click handler can still change it
// on the form. The drop-down menu opens last, at the button's lower left corner in screen
// coordinates.
void TSpTBXButton::Click() {
  if (FModalResult != 0)
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(FModalResult);
  TSpTBXCustomControl::Click();
  if (FDropDownMenu != nullptr) {
    const TPoint p = ClientToScreen({0, Height()});
    FDropDownMenu->SetPopupComponent(this);
    FDropDownMenu->Popup(p.X, p.Y);
  }
}

void TSpTBXButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TSpTBXCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  // FTracking says that a left press began on this button and lasts until release; FPushed is the
  // visible state and follows the pointer in MouseMove. Two fields are needed so that dragging out
  // raises the button and dragging back in lowers it again.
  FTracking = true;
  FPushed = true;
  Invalidate();
}

void TSpTBXButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TSpTBXCustomControl::MouseMove(Shift, X, Y);
  if (!FTracking) return;
  const bool inside = ClientRect().Contains({X, Y});
  if (inside != FPushed) {
    FPushed = inside;
    Invalidate();
  }
}

void TSpTBXButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TSpTBXCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FTracking) return;
  // Both flags are cleared before Click, so a handler that opens a dialog or menu does not leave
  // the button tracking or drawn as pressed.
  FTracking = false;
  FPushed = false;
  Invalidate();
  if (ClientRect().Contains({X, Y})) Click();
}

void TSpTBXButton::KeyDown(Word& Key, TShiftState Shift) {
  TSpTBXCustomControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE && Enabled()) {
    FSpaceDown = true;
    FPushed = true;
    Invalidate();
  }
}

void TSpTBXButton::KeyUp(Word& Key, TShiftState Shift) {
  TSpTBXCustomControl::KeyUp(Key, Shift);
  // A click needs a Space press that this button saw itself. If the key went down while another
  // control had the focus, FSpaceDown is false and the release does nothing.
  if (Key == VK_SPACE && FSpaceDown) {
    FSpaceDown = false;
    FPushed = false;
    Invalidate();
    Click();
  }
}

void TSpTBXButton::WndProc(TMessage& M) {
  switch (M.Msg) {
    // Enter clicks the focused button, or the default button as long as no other button has the
    // focus: with Cancel focused, Enter does not reach a default OK. Escape clicks a button with
    // FCancel set, whatever has the focus. Shift, Ctrl or Alt blocks both, as does a button that
    // cannot take the focus. Result 1 marks the key as handled; the message is not passed to the
    // base class in either case.
    case CM_DIALOGKEY: {
      const Word key = static_cast<Word>(M.WParam);
      TWinControl* focused = Screen != nullptr ? Screen->ActiveControl() : nullptr;
      const bool otherButtonFocused = focused != nullptr && focused != this &&
                                      (dynamic_cast<TSpTBXButton*>(focused) != nullptr ||
                                       dynamic_cast<TButton*>(focused) != nullptr);
      const bool active = Focused() || (FDefault && !otherButtonFocused);
      const TShiftState shift = KeyboardStateToShiftState();
      if (((key == VK_RETURN && active) || (key == VK_ESCAPE && FCancel)) && !shift.Contains(ssShift) &&
          !shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && CanFocus()) {
        Click();
        M.Result = 1;
      }
      return;
    }
    // Tells the Windows dialog code whether this is the default push button, so the answer has to
    // follow FDefault.
    case WM_GETDLGCODE:
      M.Result = DLGC_BUTTON | (FDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
      return;
    default: break;
  }
  TSpTBXCustomControl::WndProc(M);
}

// Draws background, frame, arrow, image, caption and focus rectangle in that order, each over the
// last. A hook that takes the skin or frame step also replaces the arrow, since the arrow is drawn
// in the fallback branches; image, caption and focus rectangle follow regardless.
void TSpTBXButton::Paint() {
  const Integer w = Width(), h = Height();
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    TRect r{0, 0, w, h};
    PaintParentBackground(c, r);
    const TSpTBXSkinType skin = EffectiveSkin();
    const bool down = FPushed || FChecked;
    TSpTBXPaintInfo pi;
    pi.Skin = skin;
    pi.Enabled = Enabled();
    pi.Pushed = FPushed;
    pi.Hot = MouseInControl() && Enabled();
    pi.Checked = FChecked;
    pi.Focused = Focused();
    pi.Default = FDefault;
    pi.DropDownArrow = FDropDownArrow;
    pi.Caption = Caption();
    if (skin == sknSkin) {
      if (!SpTBXPaintHook(psButtonSkin, c, r, pi)) {
        TTBXItemInfo info;
        info.ViewType = VT_NORMALTOOLBAR;
        info.ItemOptions = IO_TOOLBARSTYLE | IO_APPACTIVE;
        info.Enabled = Enabled();
        info.Pushed = FPushed;
        info.Checked = FChecked;
        // The pointer takes priority over keyboard focus, so a focused button shows the keyboard
        // hover while the mouse is elsewhere.
        info.HoverKind = MouseInControl() ? hkMouseHover : (Focused() ? hkKeyboardHover : hkNone);
        CurrentTheme()->PaintButton(c, r, info);
        if (FDropDownArrow) {
          const Integer aw = CurrentTheme()->GetIntegerMetrics(TMI_SPLITBTN_ARROWWIDTH);
          CurrentTheme()->PaintDropDownArrow(c, {w - aw - 2, 0, w - 2, h}, info);
        }
      }
    } else if (!SpTBXPaintHook(psButtonFrame, c, r, pi)) {
      FillRectColor(c, r, TBXSysColor(clBtnFace));
      TRect f = r;
      // The extra outline takes the outermost pixel, and the rectangle shrinks by one so that the
      // edges below are drawn inside it.
      if (FDefault || Focused()) {
        FrameRectColor(c, f, TBXSysColor(clWindowFrame));
        InflateRect(f, -1, -1);
      }
      if (down) {
        FrameRectColor(c, f, TBXSysColor(clBtnShadow));
      } else {
        Edge3D(c, f, TBXSysColor(clBtnHighlight), TBXSysColor(cl3DDkShadow), true);
        Edge3D(c, f, TBXSysColor(cl3DLight), TBXSysColor(clBtnShadow), true);
      }
      if (FDropDownArrow) {
        // The arrow is centred 9 pixels from the right and moves one pixel down and right while
        // pushed. On a 75 by 25 button at rest it is the triangle (63, 11), (69, 11), (66, 14).
        const Integer x = w - 9 + (FPushed ? 1 : 0), y = h / 2 - 1 + (FPushed ? 1 : 0);
        const TColor a = ColorToRGB(TBXSysColor(Enabled() ? clBtnText : clGrayText));
        c->Pen()->SetColor(a);
        c->Brush()->SetColor(a);
        c->Polygon({{x - 3, y}, {x + 3, y}, {x, y + 3}});
      }
    }
    TRect t = r;
    if (FDropDownArrow) t.Right -= 12;
    if (FImages != nullptr && FImageIndex >= 0) {
      // Image and caption are centred as one group, measured without the hotkey mark and with a 4
      // pixel gap. On a 75 pixel wide button without an arrow, a 16 pixel image and 30 pixels of
      // text give x = (75 - 16 - 34) / 2 = 12, and the text starts at 32.
      const Integer tw = Caption().empty() ? 0 : c->TextWidth(StripHotkey(Caption())) + 4;
      const Integer x = (t.Width() - FImages->Width() - tw) / 2 + (down ? 1 : 0);
      const Integer y = (h - FImages->Height()) / 2 + (down ? 1 : 0);
      pi.Images = FImages;
      pi.ImageIndex = FImageIndex;
      if (!SpTBXPaintHook(psGlyph, c, Bounds(x, y, FImages->Width(), FImages->Height()), pi))
        FImages->Draw(c, x, y, FImageIndex, Enabled());
      // x already contains the one pixel press offset and PaintText adds its own, so one is taken
      // off here; otherwise the caption would move two pixels while the image moves one.
      t.Left = x + FImages->Width() + 4 - (down ? 1 : 0);
      PaintText(c, t, Caption(), DT_SINGLELINE | DT_VCENTER, down);
    } else {
      PaintText(c, t, Caption(), DT_SINGLELINE | DT_VCENTER | DT_CENTER, down);
    }
    if (Focused()) {
      TRect fr = r;
      InflateRect(fr, -4, -4);
      // PaintText leaves the caption's colour on the canvas font. Fixed black and white keep the
      // focus rectangle's look independent of it.
      c->Brush()->SetColor(clWhite);
      c->Font()->SetColor(clBlack);
      c->DrawFocusRect(fr);
    }
  });
}

// ---- check box and radio button ---------------------------------------------------

TSpTBXCustomCheckButton::TSpTBXCustomCheckButton(TComponent* AOwner) : TSpTBXCustomControl(AOwner) {
  // OnClick comes from the state change the click makes.
  FControlStyle = FControlStyle - csClickEvents;
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
}

// Raises the click after the new state is stored, so a handler reads the new value. This also
// happens when code sets the state, while setting the same value again stays silent.
void TSpTBXCustomCheckButton::SetState(TCheckBoxState Value) {
  if (FState == Value) return;
  FState = Value;
  Invalidate();
  TSpTBXCustomControl::Click();
}

void TSpTBXCustomCheckButton::SetAlignment(TLeftRight Value) {
  FAlignment = Value;
  Invalidate();
}

// The alignment names the caption's side: taRight puts the box at the left edge. At the default 97
// by 17 the top is (17 - 13) / 2 = 2, and the left is 0 or 84.
TRect TSpTBXCustomCheckButton::GlyphRect() const {
  const Integer top = (Height() - kGlyphSize) / 2;
  const Integer left = FAlignment == taRight ? 0 : Width() - kGlyphSize;
  return Bounds(left, top, kGlyphSize, kGlyphSize);
}

void TSpTBXCustomCheckButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TSpTBXCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  if (CanFocus()) SetFocus();
  FPressed = true;
  Invalidate();
}

// Toggles when the press began here and the release is inside. There is no MouseMove handling, so
// the box keeps its pressed look while the pointer is dragged outside.
void TSpTBXCustomCheckButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TSpTBXCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FPressed) return;
  FPressed = false;
  Invalidate();
  if (ClientRect().Contains({X, Y})) Toggle();
}

void TSpTBXCustomCheckButton::KeyUp(Word& Key, TShiftState Shift) {
  TSpTBXCustomControl::KeyUp(Key, Shift);
  if (Key == VK_SPACE && Enabled()) Toggle();
}

void TSpTBXCustomCheckButton::Paint() {
  const Integer w = Width(), h = Height();
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    const TRect r{0, 0, w, h};
    PaintParentBackground(c, r);
    const TRect g = GlyphRect();
    const TSpTBXSkinType skin = EffectiveSkin();
    TSpTBXPaintInfo pi;
    pi.Skin = skin;
    pi.Enabled = Enabled();
    pi.Pushed = FPressed;
    pi.Hot = MouseInControl() && Enabled();
    pi.Checked = FState == cbChecked;
    pi.Grayed = FState == cbGrayed;
    pi.Focused = Focused();
    pi.Radio = IsRadio();
    const TSpTBXPaintStep step = IsRadio() ? psRadioFrame : psCheckFrame;
    if (!SpTBXPaintHook(step, c, g, pi)) {
      // The skin's painter takes one set of flags, so the separate states are combined here. The
      // plain look below reads the fields directly and does not use this value.
      Integer state = 0;
      if (FState == cbChecked) state |= PFS_CHECKED;
      if (FState == cbGrayed) state |= PFS_MIXED;
      if (!Enabled()) state |= PFS_DISABLED;
      if (pi.Hot) state |= PFS_HOT;
      if (FPressed) state |= PFS_PUSHED;
      if (Focused()) state |= PFS_FOCUSED;
      if (skin == sknSkin) {
        CurrentTheme()->PaintFrameControl(c, g, IsRadio() ? PFC_RADIOBUTTON : PFC_CHECKBOX, state, 0);
      } else {
        // The plain look: a sunken box or circle on the window colour.
        TRect b = g;
        const TColor face = TBXSysColor((FPressed || !Enabled()) ? clBtnFace : clWindow);
        const TColor mark = TBXSysColor(Enabled() ? clWindowText : clGrayText);
        if (IsRadio()) {
          c->Pen()->SetColor(ColorToRGB(TBXSysColor(clBtnShadow)));
          c->Brush()->SetColor(ColorToRGB(face));
          c->Ellipse(b);
          if (FState == cbChecked) {
            InflateRect(b, -4, -4);
            c->Pen()->SetColor(ColorToRGB(mark));
            c->Brush()->SetColor(ColorToRGB(mark));
            c->Ellipse(b);
          }
        } else {
          Edge3D(c, b, TBXSysColor(clBtnShadow), TBXSysColor(clBtnHighlight), true);
          Edge3D(c, b, TBXSysColor(cl3DDkShadow), TBXSysColor(cl3DLight), true);
          FillRectColor(c, b, face);
          // A grayed box shows the same tick as a checked one, but in gray. The points are offsets
          // from the box centre: for a box at (0, 2) to (13, 15), x is 5 and y is 9, so the tick
          // runs from (3, 9) down to (5, 11) and up to (9, 7).
          if (FState != cbUnchecked) {
            const Integer x = (b.Left + b.Right) / 2 - 1, y = (b.Top + b.Bottom) / 2 + 1;
            const TColor m = ColorToRGB(FState == cbGrayed ? TBXSysColor(clGrayText) : mark);
            c->Pen()->SetColor(m);
            c->Brush()->SetColor(m);
            c->Polygon({{x - 2, y}, {x, y + 2}, {x + 4, y - 2}, {x + 4, y - 4}, {x, y}, {x - 2, y - 2}, {x - 2, y}});
          }
        }
      }
    }
    TRect t = r;
    if (Alignment() == taRight)
      t.Left = g.Right + 4;
    else
      t.Right = g.Left - 4;
    PaintText(c, t, Caption(), DT_SINGLELINE | DT_VCENTER | (Alignment() == taRight ? DT_LEFT : DT_RIGHT), false);
    if (Focused() && !Caption().empty()) {
      TRect fr = t;
      // DT_CALCRECT measures the caption without drawing it. The height is then centred by hand to
      // match DT_VCENTER: text 13 high in a 17 high control gives a rectangle from 1 to 16, one
      // pixel beyond the text above and below.
      c->DrawText(Caption(), fr, DT_SINGLELINE | DT_CALCRECT);
      const Integer fh = fr.Height();
      fr = Bounds(t.Left - 1, (h - fh) / 2 - 1, fr.Width() + 2, fh + 2);
      c->Brush()->SetColor(clWhite);
      c->Font()->SetColor(clBlack);
      c->DrawFocusRect(fr);
    }
  });
}

// Cycles unchecked, checked, unchecked, with grayed after checked when FAllowGrayed is set. A box
// set to grayed by code goes to unchecked on the next toggle, whatever that setting.
void TSpTBXCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(cbChecked); break;
    case cbChecked: SetState(FAllowGrayed ? cbGrayed : cbUnchecked); break;
    default: SetState(cbUnchecked); break;
  }
}

// A radio button has no grayed state, so that value becomes unchecked before the comparison. The
// group consists of radio buttons directly on the same parent with the same FGroupIndex.
void TSpTBXRadioButton::SetState(TCheckBoxState Value) {
  if (Value == cbGrayed) Value = cbUnchecked;
  if (Value == FState) return;
  if (Value == cbChecked && Parent() != nullptr)
    for (Integer i = 0; i < Parent()->ControlCount(); ++i) {
      auto* r = dynamic_cast<TSpTBXRadioButton*>(Parent()->Controls(i));
      if (r != nullptr && r != this && r->FGroupIndex == FGroupIndex && r->FState == cbChecked) {
        // The field is written directly because SetState would raise a click on the button being
        // switched off. Clearing the others before the base call also means that this button's
        // click handler finds no second checked button in the group.
        r->FState = cbUnchecked;
        r->Invalidate();
      }
    }
  TSpTBXCustomCheckButton::SetState(Value);
}

// Clicking a checked radio button leaves it checked; turning it off takes another button of the
// group or a direct SetState call.
void TSpTBXRadioButton::Toggle() {
  if (FState != cbChecked) SetState(cbChecked);
}

// ---- group box and panel ------------------------------------------------------------

TSpTBXGroupBox::TSpTBXGroupBox(TComponent* AOwner) : TSpTBXCustomControl(AOwner) {
  FControlStyle = FControlStyle + csAcceptsControls;
  SetBounds(0, 0, 185, 105);
}

// Keeps child controls below the caption line and inside the border. With a text height of 13 the
// top moves down by 15 and the other sides move in by 2. The height comes from a fixed character,
// so the space is reserved even without a caption.
void TSpTBXGroupBox::AdjustClientRect(TRect& Rect) {
  TSpTBXCustomControl::AdjustClientRect(Rect);
  Canvas()->SetFont(Font());
  const Integer th = Canvas()->TextHeight(u"0");
  Rect.Top += th;
  InflateRect(Rect, -2, -2);
}

void TSpTBXGroupBox::Paint() {
  const Integer w = Width(), h = Height();
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    const TRect r{0, 0, w, h};
    PaintParentBackground(c, r);
    c->SetFont(Font());
    const Integer th = c->TextHeight(u"0");
    TSpTBXPaintInfo pi;
    pi.Skin = EffectiveSkin();
    pi.Enabled = Enabled();
    pi.Caption = Caption();
    pi.Color = TBXSysColor(Color());
    if (SpTBXPaintHook(psGroupBoxCaption, c, r, pi)) return;
    // The frame starts at half the text height, so its top line runs through the middle of the
    // caption. A hook that took the step above has replaced frame and caption together.
    TRect frame{0, th / 2, w, h};
    Edge3D(c, frame, TBXSysColor(clBtnShadow), TBXSysColor(clBtnHighlight), true);
    Edge3D(c, frame, TBXSysColor(clBtnHighlight), TBXSysColor(clBtnShadow), false);
    if (!Caption().empty()) {
      TRect t{8, 0, 0, th};
      c->DrawText(Caption(), t, DT_SINGLELINE | DT_CALCRECT);
      // Wipes out the piece of frame line behind the caption, with 2 pixels to spare on both
      // sides. Text 40 pixels wide occupies 8 to 48 and the band 6 to 50. It must come after the
      // frame and before the text.
      TRect band{6, 0, t.Right + 2, th};
      FillRectColor(c, band, TBXSysColor(ParentColor() && Parent() != nullptr ? Parent()->Color() : Color()));
      PaintText(c, t, Caption(), DT_SINGLELINE, false);
    }
  });
}

TSpTBXPanel::TSpTBXPanel(TComponent* AOwner) : TSpTBXCustomControl(AOwner) {
  FControlStyle = FControlStyle + csAcceptsControls;
  SetBounds(0, 0, 185, 41);
}

void TSpTBXPanel::SetBorders(bool Value) {
  FBorders = Value;
  // AdjustClientRect depends on FBorders, so aligned children have to be laid out again as well as
  // repainted.
  Realign();
  Invalidate();
}

void TSpTBXPanel::AdjustClientRect(TRect& Rect) {
  TSpTBXCustomControl::AdjustClientRect(Rect);
  if (FBorders) InflateRect(Rect, -2, -2);
}

void TSpTBXPanel::Paint() {
  const Integer w = Width(), h = Height();
  const TRect r{0, 0, w, h};
  // Nothing is painted for an empty rectangle.
  if (r.IsEmpty()) return;
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    FillRectColor(c, r, TBXSysColor(Color()));
    if (!FBorders) return;
    TSpTBXPaintInfo pi;
    pi.Skin = EffectiveSkin();
    pi.Enabled = Enabled();
    pi.Color = TBXSysColor(Color());
    // The panel border uses the group box's paint step, here without setting a caption; a hook for
    // that step therefore serves both controls.
    if (SpTBXPaintHook(psGroupBoxCaption, c, r, pi)) return;
    TRect f = r;
    Edge3D(c, f, TBXSysColor(clBtnShadow), TBXSysColor(clBtnHighlight), true);
    Edge3D(c, f, TBXSysColor(clBtnHighlight), TBXSysColor(clBtnShadow), false);
  });
}

// ---- label --------------------------------------------------------------------------

TSpTBXLabel::TSpTBXLabel(TComponent* AOwner) : TSpTBXCustomControl(AOwner) {
  SetBounds(0, 0, 65, 17);
}

void TSpTBXLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustBounds();
}

void TSpTBXLabel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TSpTBXLabel::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

// The size is adjusted before the repaint is requested. Invalidate is still needed, because with
// auto size off, or with a new text of equal size, the bounds do not change.
void TSpTBXLabel::TextChanged() {
  TSpTBXCustomControl::TextChanged();
  AdjustBounds();
  Invalidate();
}

// Does nothing while the component is loading, so a half-loaded label is not resized. An empty
// caption is measured as one space to keep the height of a text line. Text measuring 40 by 13
// gives a label of 44 by 17, and Paint's inset of 2 pixels at left and right uses up the extra
// width.
void TSpTBXLabel::AdjustBounds() {
  if (!FAutoSize || ComponentState().Contains(csLoading)) return;
  Canvas()->SetFont(Font());
  const WideString text = Caption().empty() ? WideString(u" ") : Caption();
  TRect r{0, 0, 0, 0};
  Canvas()->DrawText(text, r, DT_SINGLELINE | DT_CALCRECT);
  SetBounds(Left(), Top(), r.Width() + 4, r.Height() + 4);
}

void TSpTBXLabel::Paint() {
  const Integer w = Width(), h = Height();
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    const TRect r{0, 0, w, h};
    if (FTransparent)
      PaintParentBackground(c, r);
    else
      // The caption's background: the face colour as a gradient with equal
      // ends, as the pack fills its caption bitmaps.
      GradFill(c, r, TBXSysColor(clBtnFace), TBXSysColor(clBtnFace), true);
    Cardinal format = DT_SINGLELINE | DT_VCENTER;
    if (FAlignment == taCenter) format |= DT_CENTER;
    if (FAlignment == taRightJustify) format |= DT_RIGHT;
    TRect t = r;
    InflateRect(t, -2, 0);
    PaintText(c, t, Caption(), format, false);
  });
}

// ---- progress bar -------------------------------------------------------------------

TSpTBXProgressBar::TSpTBXProgressBar(TComponent* AOwner) : TSpTBXCustomControl(AOwner) {
  SetBounds(0, 0, 150, 17);
}

// FMin must not exceed FMax, because SetPosition passes both to std::clamp, so each limit pushes
// the other along when they cross. With a range of 0 to 100, a minimum of 120 makes both limits
// 120 and moves the position there too.
void TSpTBXProgressBar::SetMin(Integer Value) {
  FMin = Value;
  if (FMax < FMin) FMax = FMin;
  SetPosition(FPosition);
}

void TSpTBXProgressBar::SetMax(Integer Value) {
  FMax = Value;
  if (FMin > FMax) FMin = FMax;
  SetPosition(FPosition);
}

void TSpTBXProgressBar::SetPosition(Integer Value) {
  FPosition = std::clamp(Value, FMin, FMax);
  Invalidate();
}

void TSpTBXProgressBar::SetSmooth(bool Value) {
  FSmooth = Value;
  Invalidate();
}

// Scales the position to the area inside a 2 pixel border. A 150 pixel wide bar at 50 of 0 to 100
// gives 146 * 50 / 100 = 73, so the fill runs from 2 to 75. An empty range returns a zero-width
// rectangle before the division, and the product is formed in 64 bits so that large ranges do not
// overflow it.
TRect TSpTBXProgressBar::ProgressRect() const {
  TRect inner{2, 2, Width() - 2, Height() - 2};
  if (inner.IsEmpty() || FMax <= FMin) return {inner.Left, inner.Top, inner.Left, inner.Bottom};
  const Integer w = static_cast<Integer>(static_cast<Int64>(inner.Width()) * (FPosition - FMin) / (FMax - FMin));
  return {inner.Left, inner.Top, inner.Left + w, inner.Bottom};
}

void TSpTBXProgressBar::Paint() {
  const Integer w = Width(), h = Height();
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    const TRect r{0, 0, w, h};
    TSpTBXPaintInfo pi;
    pi.Skin = EffectiveSkin();
    pi.Enabled = Enabled();
    pi.Smooth = FSmooth;
    pi.Position = FPosition;
    pi.Min = FMin;
    pi.Max = FMax;
    if (SpTBXPaintHook(psProgressBar, c, r, pi)) return;
    FillRectColor(c, r, TBXSysColor(clBtnFace));
    TRect f = r;
    Edge3D(c, f, TBXSysColor(clBtnShadow), TBXSysColor(clBtnHighlight), true);
    const TRect p = ProgressRect();
    if (p.IsEmpty()) return;
    // The block look is kept for the plain, non-smooth bar; a skinned bar is filled in one piece
    // even with FSmooth off.
    if (FSmooth || pi.Skin == sknSkin) {
      FillRectColor(c, p, TBXSysColor(clHighlight));
      return;
    }
    // Blocks of the highlight colour with face-coloured gaps.
    for (Integer x = p.Left; x < p.Right; x += 9)
      FillRectColor(c, {x, p.Top, std::min(x + 7, p.Right), p.Bottom}, TBXSysColor(clHighlight));
  });
}
