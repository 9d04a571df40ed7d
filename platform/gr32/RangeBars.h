// Scroll bars drawn by the program: TArrowBar (arrow buttons at both ends
// and a track between, the colours, the look and its settings) and TRangeBar
// (a range, a window onto it and a real position, moved by the user with the
// buttons, the track and the handle).
//
// Two looks: rbsDefault, and rbsMac, which the program's theme paints
// through the hook points below; while no hook is set (or a hook declines),
// rbsMac shows the plain look of rbsDefault.
#pragma once

#include <functional>

#include "platform/vcl/Controls.h"

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TRBStyle { rbsDefault, rbsMac };
// Which way an arrow points; for a piece of track, the side of the handle it
// lies on (drLeft and drUp before the handle, drRight and drDown after it).
enum TRBDirection { drLeft, drUp, drRight, drDown };
// The parts of a bar under a point.
enum TRBZone { zNone, zBtnPrev, zTrackPrev, zHandle, zTrackNext, zBtnNext };
// Sides of a rectangle.
enum TRBEdge { reLeft, reTop, reRight, reBottom };
using TRBEdges = TSet<TRBEdge>;

class TArrowBar;

// The painting hooks of the rbsMac look, one set for the program, set on
// the main thread. Each paints its part of the bar on Canvas inside R and
// answers true, or answers false to leave the part to the plain look.
struct TArrowBarHooks {
  using TButtonHook = std::function<bool(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, TRBDirection Direction,
                                         bool Pushed, bool Enabled, bool Hot)>;
  using THandleHook =
      std::function<bool(TArrowBar* Bar, TCanvas* Canvas, const TRect& R, bool Horz, bool Pushed, bool Hot)>;
  TButtonHook DrawButton;
  // The track, in two pieces either side of the handle (Direction says which).
  TButtonHook DrawTrack;
  THandleHook DrawHandle;
};
void SetArrowBarHooks(const TArrowBarHooks& Hooks);
const TArrowBarHooks& ArrowBarHooks();

class TArrowBar : public TCustomControl {
  VX_CLASS(TArrowBar, TCustomControl)
  explicit TArrowBar(TComponent* AOwner);
  ~TArrowBar() override;

  TScrollBarKind Kind() const noexcept { return FKind; }
  void SetKind(TScrollBarKind Value);
  TRBStyle Style() const noexcept { return FStyle; }
  void SetStyle(TRBStyle Value);
  // bsSingle draws a one-pixel frame in BorderColor; other values none.
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool ShowArrows() const noexcept { return FShowArrows; }
  void SetShowArrows(bool Value);

  // The colours besides Color (the track's): frame, buttons, handle, and the
  // light and dark edges of buttons and handle.
  TColor BorderColor() const noexcept { return FBorderColor; }
  void SetBorderColor(TColor Value);
  TColor ButtonColor() const noexcept { return FButtonColor; }
  void SetButtonColor(TColor Value);
  TColor HandleColor() const noexcept { return FHandleColor; }
  void SetHandleColor(TColor Value);
  TColor HighLightColor() const noexcept { return FHighLightColor; }
  void SetHighLightColor(TColor Value);
  TColor ShadowColor() const noexcept { return FShadowColor; }
  void SetShadowColor(TColor Value);

  // Settings read by the rbsMac hooks: a rounded handle, the track's kind
  // (0 plain, 1 level bars), filling of the pressed track in TrackColor, and
  // the scale of labels. The plain look does not use them.
  bool RoundedHandle() const noexcept { return FRoundedHandle; }
  void SetRoundedHandle(bool Value);
  Integer TrackKind() const noexcept { return FTrackKind; }
  void SetTrackKind(Integer Value);
  bool TrackFill() const noexcept { return FTrackFill; }
  void SetTrackFill(bool Value);
  TColor TrackColor() const noexcept { return FTrackColor; }
  void SetTrackColor(TColor Value);
  Integer LabelScale() const noexcept { return FLabelScale; }
  void SetLabelScale(Integer Value);

  // Geometry in client coordinates: the area inside the frame, each part's
  // rectangle (empty when absent) and the part under a point.
  TRect InnerRect() const;
  TRect ZoneRect(TRBZone Zone) const;
  // The sides of the track that lie on the bar's outer edge with no frame
  // of the bar's own over them (both long sides of a frameless bar): the
  // rbsMac look draws its edge lines there.
  TRBEdges TrackOuterEdges() const;
  TRBZone ZoneAt(Integer X, Integer Y) const;
  // The part under the pointer, and the one held pressed (zHandle while the
  // handle is dragged).
  TRBZone HotZone() const noexcept { return FHotZone; }
  TRBZone PushedZone() const noexcept { return FPushedZone; }

  // Any change of the position; and the changes the user made.
  TNotifyEvent OnChange;
  TNotifyEvent OnUserChange;

protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

  // The handle's rectangle inside the track (empty without a handle).
  virtual TRect HandleRect() const;
  // One step of a button or of the track, by the user.
  virtual void DoStep(TRBZone Zone);
  // The handle dragged Offset pixels along the bar from where it was pressed.
  virtual void DoDrag(Integer Offset);
  virtual void DoDragStart() {}
  // The plain look; rbsMac goes through the hooks first.
  virtual void DoDrawButton(const TRect& R, TRBDirection Direction, bool Pushed, bool Enabled, bool Hot);
  virtual void DoDrawTrack(const TRect& R, TRBDirection Direction, bool Pushed, bool Enabled, bool Hot);
  virtual void DoDrawHandle(const TRect& R, bool Horz, bool Pushed, bool Hot);

  // The track between the buttons, and its length along the bar.
  TRect TrackRect() const;
  Integer TrackLength() const;
  // The bar's length along its kind.
  Integer BarLength() const { return FKind == sbHorizontal ? Width() : Height(); }
  void Changed();
  void UserChanged();

private:
  // The piece of the inner area from From to To along the bar.
  TRect Span(Integer From, Integer To) const;
  Integer ButtonSize() const;
  // Stores a setting that changes the look.
  template <class T>
  void Update(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Invalidate();
  }
  void SetHot(TRBZone Zone);
  void StopPressing();

  TScrollBarKind FKind = sbHorizontal;
  TRBStyle FStyle = rbsDefault;
  TBorderStyle FBorderStyle = bsSingle;
  bool FShowArrows = true;
  TColor FBorderColor = clWindowFrame;
  TColor FButtonColor = clBtnFace;
  TColor FHandleColor = clBtnFace;
  TColor FHighLightColor = clBtnHighlight;
  TColor FShadowColor = clBtnShadow;
  bool FRoundedHandle = false;
  Integer FTrackKind = 0;
  bool FTrackFill = false;
  TColor FTrackColor = clBtnShadow;
  Integer FLabelScale = 0;
  TRBZone FHotZone = zNone;
  TRBZone FPushedZone = zNone;
  TPoint FMouse;
  Integer FDragOrigin = 0;
};

class TRangeBar : public TArrowBar {
  VX_CLASS(TRangeBar, TArrowBar)
  explicit TRangeBar(TComponent* AOwner);

  // The whole extent and the part of it in view; a Window of 0 stands for
  // the bar's own length (EffectiveWindow).
  Integer Range() const noexcept { return FRange; }
  void SetRange(Integer Value);
  Integer Window() const noexcept { return FWindow; }
  void SetWindow(Integer Value);
  Integer EffectiveWindow() const;
  // A button moves the position by Increment, the track by EffectiveWindow.
  Integer Increment() const noexcept { return FIncrement; }
  void SetIncrement(Integer Value) noexcept { FIncrement = Value; }
  // Between 0 and MaxPosition (Range − EffectiveWindow, at least 0); a
  // dragged handle gives fractions.
  Double Position() const noexcept { return FPosition; }
  void SetPosition(Double Value);
  Double MaxPosition() const;

protected:
  TRect HandleRect() const override;
  void DoStep(TRBZone Zone) override;
  void DoDrag(Integer Offset) override;
  void DoDragStart() override { FDragStart = FPosition; }
  void Resize() override;

private:
  // Stores Value limited to 0 .. MaxPosition; true when it changed.
  bool Move(Double Value);
  void Clamp();

  Integer FRange = 0;
  Integer FWindow = 0;
  Integer FIncrement = 8;
  Double FPosition = 0;
  Double FDragStart = 0;
};
