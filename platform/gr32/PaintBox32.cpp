/*
 * Paints a control by way of an off-screen bitmap, so that the canvas receives each picture in one
 * copy. Paint fits the buffer to the client area, has DoPaintBuffer fill it and copies it out.
 * Descendants change the picture by overriding DoPaintBuffer, and then call OnPaintBuffer
 * themselves.
 */
#include "platform/gr32/PaintBox32.h"

TPaintBox32::TPaintBox32(TComponent* AOwner) : TCustomControl(AOwner), FBuffer(std::make_unique<TBitmap32>()) {
  FControlStyle = FControlStyle + csOpaque;
  SetBounds(0, 0, 192, 192);
  SetTabStop(true);
}

TPaintBox32::~TPaintBox32() { Destroying(); }

void TPaintBox32::DoPaintBuffer() {
  FBuffer->Clear(Color32(Color()));
  if (OnPaintBuffer) OnPaintBuffer(this);
}

void TPaintBox32::Paint() {
  // Repeated from Resize, so DoPaintBuffer can rely on the size even if no Resize came before.
  FBuffer->SetSize(ClientWidth(), ClientHeight());
  DoPaintBuffer();
  FBuffer->DrawTo(Canvas(), 0, 0);
}

void TPaintBox32::Resize() {
  FBuffer->SetSize(ClientWidth(), ClientHeight());
  TCustomControl::Resize();
}

void TPaintBox32::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // The buffer covers the whole client area.
      Message.Result = 1;
      return;
    case CM_MOUSEENTER:
      MouseEnter();
      return;
    case CM_MOUSELEAVE:
      MouseLeave();
      return;
    case WM_GETDLGCODE:
      TCustomControl::WndProc(Message);
      // Added after the base has answered, so its own bits in the result are kept.
      if (FOptions.Contains(pboWantArrowKeys)) Message.Result |= DLGC_WANTARROWS;
      return;
    default: break;
  }
  TCustomControl::WndProc(Message);
}

void TPaintBox32::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TPaintBox32::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TPaintBox32::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOptions.Contains(pboAutoFocus) && CanFocus()) SetFocus();
  TCustomControl::MouseDown(Button, Shift, X, Y);
}
