// Palette-coloured scroll bars laid over the native ones of the themed list,
// text, grid and rich-text controls. The native bars keep working; an overlay
// window with a range bar covers each of them, follows its place, visibility,
// range and thumb, and scrolls the control when the user moves it. The same
// component gives those controls middle-button panning and, for the rich
// views, a gliding wheel scroll.
//
// The host feeds every window message to HookMessage; the overlays are
// siblings of the host in its parent, so they can lie over its native bars.
#pragma once

#include <functional>

#include "platform/gr32/RangeBars.h"
#include "platform/vcl/Controls.h"

// The wheel glide of the rich views; stored by the application settings
// under "SmoothScroll".
extern bool SmoothScroll;  // True

// The scroll positions of a rich view, through which the overlays and the
// glide move it. The rich-text views implement it.
class IplixRichScroll {
public:
  enum TKind { rkView, rkEdit, rkPrintPreview };
  virtual ~IplixRichScroll() = default;
  virtual TKind RichScrollKind() const = 0;
  virtual Integer VScrollPos() const = 0;
  virtual void SetVScrollPos(Integer Value) = 0;
  virtual Integer HScrollPos() const = 0;
  virtual void SetHScrollPos(Integer Value) = 0;
  virtual Integer VScrollMax() const = 0;
  virtual Integer HScrollMax() const = 0;
  virtual Integer VSmallStep() const = 0;
};

// Makes the range bar of an overlay, owned by Owner.
using TRangeBarFactory = std::function<TRangeBar*(TComponent* Owner)>;

class TplixSubScrollBar;

class TplixInplaceScrollBar : public TWinControl {
  VX_CLASS(TplixInplaceScrollBar, TWinControl)
  // Without Factory a plain range bar.
  TplixInplaceScrollBar(TComponent* AOwner, TRangeBarFactory Factory, TComponent* FactoryOwner);
  explicit TplixInplaceScrollBar(TComponent* AOwner) : TplixInplaceScrollBar(AOwner, nullptr, nullptr) {}
  ~TplixInplaceScrollBar() override;

  TRangeBar* Bar() const noexcept { return FBar; }
  TWinControl* Host() const noexcept { return FHost; }
  void SetHost(TWinControl* Value) noexcept { FHost = Value; }
  TScrollBarKind Kind() const { return FBar->Kind(); }
  void SetKind(TScrollBarKind Value) { FBar->SetKind(Value); }
  bool IsDestroying() const noexcept { return FDestroying; }
  // Off while the user moves the bar.
  bool SyncPosition() const noexcept { return FSyncPosition; }

  void HostMessage(TMessage& Message);
  // Places, shows or hides the overlay over the host's native bar and copies
  // range, window, increment and position.
  void SyncWithHost();
  // The user moved the bar: the host follows.
  void UserChange(TObject* Sender);

protected:
  void DefaultHandler(TMessage& Message) override;

private:
  friend class TplixSubScrollBar;
  TplixSubScrollBar* FSub = nullptr;  // told when the overlay goes first
  bool FDestroying = false;
  TRangeBar* FBar = nullptr;
  TWinControl* FHost = nullptr;
  TRangeBarFactory FFactory;
  bool FSyncPosition = true;
  bool FChanging = false;
};

class TplixSubScrollBar : public TComponent {
  VX_CLASS(TplixSubScrollBar, TComponent)
  TplixSubScrollBar(TWinControl* Host, TRangeBarFactory Factory);
  // Plain range bars and no host yet.
  explicit TplixSubScrollBar(TComponent* AOwner);
  ~TplixSubScrollBar() override;

  void HookMessage(TMessage& Message);
  // After the host's own parent changed; nil is ignored.
  void AttachParent(TWinControl* Parent);
  // Nil (from the host's destructor) takes both overlays off their parent.
  void SetHost(TWinControl* Host);

  TWinControl* Host() const noexcept { return FHost; }
  TplixInplaceScrollBar* VertBar() const noexcept { return FVertBar; }
  TplixInplaceScrollBar* HorzBar() const noexcept { return FHorzBar; }
  bool GlideActive() const noexcept { return FGlideActive; }
  bool Panning() const noexcept { return FPanning; }
  Integer Remaining() const noexcept { return FRemaining; }
  Integer Direction() const noexcept { return FDirection; }
  // The name of the move cursor last chosen ("VT_MOVEALL", ...).
  const AnsiString& PanCursorName() const noexcept { return FPanCursorName; }

  // Timer ids on the host's window.
  static constexpr NativeUInt PanTimer = 4, GlideTimer = 5;

  void UpdatePanCursor(Integer X, Integer Y);

private:
  friend class TplixInplaceScrollBar;
  void MakeBars(TWinControl* Host, const TRangeBarFactory& Factory);
  void BarGone(TplixInplaceScrollBar* Bar);
  void PanStep();
  void SmoothScrollStep();

  TWinControl* FHost = nullptr;
  TplixInplaceScrollBar* FVertBar = nullptr;
  TplixInplaceScrollBar* FHorzBar = nullptr;
  bool FGlideActive = false;
  bool FPanning = false;
  Integer FAnchorX = 0, FAnchorY = 0;
  Integer FLastX = 0, FLastY = 0;
  Integer FDirection = 1;
  Integer FRemaining = 0;
  AnsiString FPanCursorName;
};
