/*
 * Draws a button without a window of its own and tracks the mouse on it, either as a push button
 * or as one of a group that stays down. FDown holds the lasting state and FState the look being
 * drawn, which may differ while FDragging is set. MouseDown starts the drag, MouseMove adjusts the
 * look, and MouseUp settles both before calling Click. Paint reads this state and changes none of
 * it.
 */
#include "platform/vcl/Buttons.h"

#include <algorithm>

#include "platform/vcl/ExtCtrls.h"

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  SetBounds(0, 0, 23, 22);
  SetParentColor(true);
  // csClickEvents is off because MouseUp calls Click itself, for a release inside the button only.
  FControlStyle = FControlStyle + csCaptureMouse + csDoubleClicks - csClickEvents;
}

TSpeedButton::~TSpeedButton() {
  Destroying();
  // The glyph outlives this body as a member, so its handler must not reach the button any more.
  FGlyph->OnChange = nullptr;
}

void TSpeedButton::SetDown(bool Value) {
  // A button outside a group can't stay down.
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  // Without FAllowAllUp a down button refuses to come up here; it is raised when another of its
  // group goes down, as UpdateExclusive writes FDown directly.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  FState = Value ? bsExclusive : bsUp;
  Invalidate();
  if (Value) UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || Parent() == nullptr) return;
  for (Integer i = 0; i < Parent()->ControlCount(); ++i) {
    // Groups are formed among siblings of one parent; controls of other kinds give nullptr and are
    // passed over.
    auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (b != nullptr && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
      b->FDown = false;
      b->FState = bsUp;
      b->Invalidate();
    }
  }
}

void TSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}
void TSpeedButton::SetGlyph(const TBitmap* Value) { FGlyph->Assign(Value); }
void TSpeedButton::SetNumGlyphs(Integer Value) {
  // At least 1, since Paint divides the glyph's width by this; at most 4, the number of states it
  // can pick.
  FNumGlyphs = std::clamp<Integer>(Value, 1, 4);
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}
void TSpeedButton::SetMargin(Integer Value) {
  FMargin = Value;
  Invalidate();
}
void TSpeedButton::SetSpacing(Integer Value) {
  FSpacing = Value;
  Invalidate();
}
void TSpeedButton::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // Leaving the button with the mouse held lifts an up button's look again, while a down button
  // looks down inside and outside.
  TButtonState next = bsUp;
  if (ClientRect().Contains({X, Y})) next = FDown ? bsExclusive : bsDown;
  else if (FDown) next = bsExclusive;
  if (next != FState) {
    FState = next;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging || Button != mbLeft) return;
  FDragging = false;
  const bool inside = ClientRect().Contains({X, Y});
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (inside) {
    SetDown(!FDown);
    // Derived from FDown again because SetDown may have refused: a down button without FAllowAllUp
    // still has FDown true and stays bsExclusive.
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  } else {
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  // Comes last, so click handlers find the new Down state.
  if (inside) Click();
}

void TSpeedButton::WndProc(TMessage& M) {
  if (M.Msg == CM_MOUSEENTER || M.Msg == CM_MOUSELEAVE) {
    FMouseInControl = M.Msg == CM_MOUSEENTER;
    if (FFlat) Invalidate();
  }
  TGraphicControl::WndProc(M);
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (!FTransparent || !FFlat) {
    c->Brush()->SetColor(Color());
    c->FillRect(r);
  }
  const bool pressed = FState == bsDown || FState == bsExclusive;
  if (!FFlat || FMouseInControl || pressed) {
    // Frame3D shrinks the rectangle it is given, so it gets a copy and r stays whole for the
    // layout.
    TRect frame = r;
    Frame3D(c, frame, pressed ? clBtnShadow : clBtnHighlight, pressed ? clBtnHighlight : clBtnShadow, 1);
  }
  if (FState == bsExclusive && !FDragging) {
    c->Brush()->SetColor(cl3DLight);
    TRect inner = r;
    // Leaves the one-pixel frame drawn above uncovered.
    InflateRect(inner, -1, -1);
    c->FillRect(inner);
  }
  // Glyph and caption laid out together.
  Integer gw = 0, gh = 0;
  if (!FGlyph->Empty()) {
    gw = FGlyph->Width() / FNumGlyphs;
    gh = FGlyph->Height();
  }
  c->SetFont(Font());
  const WideString text = Text();
  TRect tr{0, 0, r.Width(), 0};
  // DT_CALCRECT only measures: tr receives the text's size and nothing is drawn.
  if (!text.empty()) c->DrawText(text, tr, DT_CALCRECT | DT_SINGLELINE);
  const Integer tw = text.empty() ? 0 : tr.Width(), th = text.empty() ? 0 : tr.Height();
  const bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
  const Integer spacing = (gw > 0 && tw > 0) ? FSpacing : 0;
  const Integer total = horizontal ? gw + spacing + tw : gh + spacing + th;
  // A negative margin centres glyph and text as one block. With width 80, glyph 16, spacing 4 and
  // text 40, the total is 60 and start is 10, so a left glyph sits at 10 and the text at 30.
  Integer start = FMargin >= 0 ? FMargin : ((horizontal ? r.Width() : r.Height()) - total) / 2;
  const Integer shift = pressed ? 1 : 0;
  TPoint gp, tp;
  if (horizontal) {
    gp.Y = (r.Height() - gh) / 2;
    tp.Y = (r.Height() - th) / 2;
    if (FLayout == blGlyphLeft) {
      gp.X = start;
      tp.X = start + gw + spacing;
    } else {
      tp.X = start;
      gp.X = start + tw + spacing;
    }
  } else {
    gp.X = (r.Width() - gw) / 2;
    tp.X = (r.Width() - tw) / 2;
    if (FLayout == blGlyphTop) {
      gp.Y = start;
      tp.Y = start + gh + spacing;
    } else {
      tp.Y = start;
      gp.Y = start + th + spacing;
    }
  }
  if (gw > 0) {
    // The glyph holds its images side by side: up, disabled, pressed, staying down. A state
    // without an image uses the first; with a width of 16, index 2 copies from x = 32.
    Integer index = 0;
    if (!Enabled() && FNumGlyphs > 1) index = 1;
    else if (FState == bsDown && FNumGlyphs > 2) index = 2;
    else if (FState == bsExclusive && FNumGlyphs > 3) index = 3;
    TBitmap part;
    part.SetSize(gw, gh);
    part.Canvas()->CopyRect({0, 0, gw, gh}, FGlyph->Canvas(), Bounds(index * gw, 0, gw, gh));
    part.SetTransparent(true);
    // Taken from the whole glyph, so each image uses the same transparent colour whatever its own
    // pixels are.
    part.SetTransparentColor(FGlyph->TransparentColor());
    c->Draw(gp.X + shift, gp.Y + shift, &part);
  }
  if (!text.empty()) {
    c->Brush()->SetStyle(bsClear);
    TRect textRect = Bounds(tp.X + shift, tp.Y + shift, tw, th);
    if (!Enabled()) {
      // Disabled text looks engraved: a highlight copy one pixel down and right goes first, then
      // the shadow-coloured text over it.
      TRect s = textRect;
      OffsetRect(s, 1, 1);
      c->Font()->SetColor(clBtnHighlight);
      c->DrawText(text, s, DT_SINGLELINE);
      c->Font()->SetColor(clBtnShadow);
    }
    c->DrawText(text, textRect, DT_SINGLELINE);
  }
}
