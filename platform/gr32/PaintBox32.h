// A control whose picture is a 32-bit bitmap of its client size: each paint
// lets DoPaintBuffer (by default the control's colour, then OnPaintBuffer)
// draw the buffer and then shows it. The pointer's coming and going reach
// descendants as MouseEnter and MouseLeave (by default OnMouseEnter and
// OnMouseLeave).
#pragma once

#include <memory>

#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/Controls.h"

// pboWantArrowKeys: the arrow keys reach the control instead of moving the
// focus; pboAutoFocus: a mouse press focuses it.
enum TPaintBoxOption { pboWantArrowKeys, pboAutoFocus };
using TPaintBoxOptions = TSet<TPaintBoxOption>;

class TPaintBox32 : public TCustomControl {
  VX_CLASS(TPaintBox32, TCustomControl)
  explicit TPaintBox32(TComponent* AOwner);
  ~TPaintBox32() override;

  // The buffer; its size follows the client area.
  TBitmap32* Buffer() const noexcept { return FBuffer.get(); }
  TPaintBoxOptions Options() const noexcept { return FOptions; }
  void SetOptions(TPaintBoxOptions Value) noexcept { FOptions = Value; }

  TNotifyEvent OnPaintBuffer;

protected:
  virtual void DoPaintBuffer();
  virtual void MouseEnter();
  virtual void MouseLeave();
  void Paint() override;
  void Resize() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  std::unique_ptr<TBitmap32> FBuffer;
  TPaintBoxOptions FOptions;
};
