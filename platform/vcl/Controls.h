// Controls: the visual components. TControl has bounds, visibility, colour,
// font, mouse events and drag and drop; TWinControl has a window of its own
// (created on demand), children, alignment, focus and keys; TCustomControl
// paints itself on its Canvas; TGraphicControl has no window and is painted
// by its parent.
//
// Every control receives its window messages as TMessage records with the
// Windows numbers through WindowProc (by default the virtual WndProc). An
// override that does not call the inherited WndProc suppresses the default
// handling of the message, including the platform's own (typing into an
// edit, painting a native control).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TBasicAction;
class TControlCanvas;
struct TWindowImpl;

// A window handle: a number that names one live window; 0 for none. The
// number of a destroyed window is never given out again.
using HWND = NativeUInt;

using TCursor = SmallInt;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                  crHandPoint = -21, crSizeAll = -22, crSize = -22;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
enum TDragMode { dmManual, dmAutomatic };
enum TDragKind { dkDrag, dkDock };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
// Border styles of controls and forms.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };

enum TControlStyleItem {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector,
  csActionClient,
  csMenuEvents,
  csParentBackground
};
using TControlStyle = TSet<TControlStyleItem>;

enum TControlStateItem { csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded,
                         csFocusing, csCreating, csPaintCopy, csCustomPaint, csDestroyingHandle };
using TControlState = TSet<TControlStateItem>;

// What a control drags: the control itself unless OnStartDrag supplies one.
class TDragObject : public TObject {
  VX_CLASS(TDragObject, TObject)
  TControl* Control = nullptr;
};

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, Integer X, Integer Y)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, WideChar& Key)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, Integer WheelDelta, TPoint MousePos, bool& Handled)>;
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, Integer X, Integer Y,
                                          TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, Integer X, Integer Y)>;
using TStartDragEvent = std::function<void(TObject* Sender, TDragObject*& DragObject)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, Integer X, Integer Y)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// The window-creation parameters a control asks for; CreateParams fills them
// and the layer turns them into the window's flags.
struct TCreateParams {
  WideString Caption;
  Cardinal Style = 0;
  Cardinal ExStyle = 0;
  Integer X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = 0;
  struct {
    Cardinal style = 0;
  } WindowClass;
  AnsiString WinClassName;
};

// The class library's notifications of key handling before the control's
// own WM_KEYDOWN / WM_CHAR (dialog keys are taken there).
constexpr Cardinal CN_BASE = 0xBC00;
constexpr Cardinal CN_KEYDOWN = CN_BASE + WM_KEYDOWN, CN_CHAR = CN_BASE + WM_CHAR,
                   CN_COMMAND = CN_BASE + WM_COMMAND;

class TControl : public TComponent {
  VX_CLASS(TControl, TComponent)
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const noexcept { return FParent; }
  virtual void SetParent(TWinControl* AParent);

  Integer Left() const noexcept { return FLeft; }
  Integer Top() const noexcept { return FTop; }
  Integer Width() const noexcept { return FWidth; }
  Integer Height() const noexcept { return FHeight; }
  void SetLeft(Integer Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(Integer Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(Integer Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(Integer Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight);
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }

  // The client area in the control's own client coordinates: (0, 0) to the
  // client size (the window rectangle less the non-client band).
  virtual TRect ClientRect() const;
  Integer ClientWidth() const { return ClientRect().Width(); }
  Integer ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(Integer Value);
  void SetClientHeight(Integer Value);
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint P) const;
  TPoint ScreenToClient(TPoint P) const;
  // A point in this control's client coordinates in its parent's.
  TPoint ClientToParent(TPoint P) const;

  TAlign Align() const noexcept { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors Anchors() const noexcept { return FAnchors; }
  void SetAnchors(TAnchors Value) noexcept { FAnchors = Value; }

  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const noexcept { return FEnabled; }
  virtual void SetEnabled(bool Value);

  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const noexcept { return FParentColor; }
  void SetParentColor(bool Value);
  TFont* Font() const noexcept { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  bool ParentFont() const noexcept { return FParentFont; }
  void SetParentFont(bool Value);

  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value);
  const WideString& Hint() const noexcept { return FHint; }
  void SetHint(const WideString& Value) { FHint = Value; }
  bool ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const noexcept { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TPopupMenu* PopupMenu() const noexcept { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);

  // Caption and Text are one property: the window text.
  virtual WideString Text() const;
  virtual void SetText(const WideString& Value);
  WideString Caption() const { return Text(); }
  void SetCaption(const WideString& Value) { SetText(Value); }

  TDragMode DragMode() const noexcept { return FDragMode; }
  void SetDragMode(TDragMode Value) noexcept { FDragMode = Value; }
  TCursor DragCursor() const noexcept { return FDragCursor; }
  void SetDragCursor(TCursor Value) noexcept { FDragCursor = Value; }
  TDragKind DragKind() const noexcept { return FDragKind; }
  void SetDragKind(TDragKind Value) noexcept { FDragKind = Value; }

  TControlStyle ControlStyle() const noexcept { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) noexcept { FControlStyle = Value; }
  TControlState ControlState() const noexcept { return FControlState; }
  void SetControlState(TControlState Value) noexcept { FControlState = Value; }

  TBasicAction* Action() const noexcept { return FAction; }
  void SetAction(TBasicAction* Value);

  // The message entry; by default the control's WndProc. Replacing it hooks
  // every message (keep the old value to pass messages on).
  std::function<void(TMessage&)> WindowProc;
  NativeInt Perform(Cardinal Msg, NativeUInt WParam, NativeInt LParam);

  void Invalidate();
  void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // Whether the control is shown: visible itself and all its parents.
  virtual bool Showing() const;

  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  // Starts dragging this control: at once, or once the pointer has moved
  // Threshold pixels (-1: the system's drag distance, 5) with the button down.
  void BeginDrag(bool Immediate, Integer Threshold = -1);
  void EndDrag(bool Drop);
  bool Dragging() const;

  // Paints the control and its children onto DC at (X, Y) (a window
  // control only; graphic controls are painted by their parent).
  virtual void PaintTo(HDC DC, Integer X, Integer Y);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TStartDragEvent OnStartDrag;
  TEndDragEvent OnEndDrag;
  TContextPopupEvent OnContextPopup;

  // Runs the default behaviour of a click: the action's Execute when bound
  // to an action with OnExecute, else OnClick.
  virtual void Click();
  virtual void DragDrop(TObject* Source, Integer X, Integer Y);

  // The action's properties changed; the control takes them over.
  virtual void ActionChange(TBasicAction* Sender);

protected:
  friend class TWinControl;
  friend struct TWindowImpl;
  friend struct TControlAccess;

  virtual void WndProc(TMessage& Message);
  // The handling when nothing overrides a message: for window controls the
  // platform's own (native editing, painting); here, nothing.
  virtual void DefaultHandler(TMessage& Message);

  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
  virtual void MouseMove(TShiftState Shift, Integer X, Integer Y);
  virtual bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos);
  virtual void Resize();
  virtual void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept);
  virtual void DoStartDrag(TDragObject*& DragObject);
  virtual void DoEndDrag(TObject* Target, Integer X, Integer Y);
  virtual void DoContextPopup(TPoint MousePos, bool& Handled);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  // The parent's colour, font or hint setting changed.
  virtual void ParentChanged(Cardinal Msg);
  virtual void TextChanged();
  // Called after the bounds changed (before the parent realigns).
  virtual void BoundsChanged();
  // Requests alignment of the parent after a change that moves this control.
  void RequestAlign();
  // The control to which OnClick-style events belong for painting.
  void InvalidateControl();

  WideString FText;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState FControlState;

private:
  void FontChanged(TObject* Sender);
  void MouseMessage(TMessage& Message);

  TWinControl* FParent = nullptr;
  Integer FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  bool FParentColor = false;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  TCursor FCursor = crDefault;
  WideString FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TPopupMenu* FPopupMenu = nullptr;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  TDragKind FDragKind = dkDrag;
  TBasicAction* FAction = nullptr;
};

// The form a control lies on (the top-most form of its parent chain), or nullptr.
TCustomForm* GetParentForm(const TControl* Control);

class TWinControl : public TControl {
  VX_CLASS(TWinControl, TControl)
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  Integer ControlCount() const noexcept { return static_cast<Integer>(FControls.size()); }
  TControl* Controls(Integer Index) const { return FControls.at(static_cast<std::size_t>(Index)); }
  bool ContainsControl(const TControl* Control) const;
  // The child at P (client coordinates): the last visible one containing P;
  // disabled ones only with AllowDisabled, window controls only with
  // AllowWinControls.
  TControl* ControlAtPos(TPoint P, bool AllowDisabled, bool AllowWinControls = false) const;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);

  // The window: created on first need (after construction), destroyed with
  // the control or by RecreateWnd.
  HWND Handle();
  bool HandleAllocated() const;
  void HandleNeeded();
  // Destroys the window and makes a new one from CreateParams, keeping the
  // text, the state and the children.
  void RecreateWnd();
  // Whether the window, if made, is a child of the parent's window (false for
  // a window made while the control had no parent, until it moves under it).
  bool WindowUnderParent() const;

  void DisableAlign();
  void EnableAlign();
  void Realign();

  bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  bool TabStop() const noexcept { return FTabStop; }
  void SetTabStop(bool Value);
  Integer TabOrder() const;
  void SetTabOrder(Integer Value);
  // The focusable children in tab order, depth first.
  void GetTabOrderList(std::vector<TWinControl*>& List) const;
  // The next (or previous) control after CurControl in tab order.
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                               bool CheckParent) const;
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

  Integer BorderWidth() const noexcept { return FBorderWidth; }
  void SetBorderWidth(Integer Value);
  TBrush* Brush() const noexcept { return FBrush.get(); }
  bool DoubleBuffered() const noexcept { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) noexcept { FDoubleBuffered = Value; }
  bool ParentBackground() const noexcept { return FParentBackground; }
  void SetParentBackground(bool Value) noexcept { FParentBackground = Value; }

  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void PaintTo(HDC DC, Integer X, Integer Y) override;
  void Repaint() override;
  bool Showing() const override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

  TWindowImpl* WindowImpl() const noexcept { return FWnd.get(); }

protected:
  friend struct TWindowImpl;
  friend struct TControlAccess;

  void WndProc(TMessage& Message) override;
  void DefaultHandler(TMessage& Message) override;
  virtual void CreateParams(TCreateParams& Params);
  // Makes the window: CreateParams, then CreateWindowHandle.
  virtual void CreateWnd();
  // Makes the platform window for Params; native controls override it.
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void DestroyWnd();
  // After the window exists (children may not have theirs yet).
  virtual void CreateHandleDone();
  // Copies the native window's state into the control's fields before the
  // window goes (text, selection); RecreateWnd restores from them.
  virtual void SaveWindowState();
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  virtual void AdjustClientRect(TRect& Rect);
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyUp(Word& Key, TShiftState Shift);
  virtual void KeyPress(WideChar& Key);
  virtual void DoEnter();
  virtual void DoExit();
  // Paints the client area on DC during WM_PAINT.
  virtual void PaintWindow(HDC DC);
  // Paints the graphic children onto DC (client coordinates).
  void PaintControls(HDC DC);
  void Loaded() override;
  void BoundsChanged() override;
  void ParentChanged(Cardinal Msg) override;
  void TextChanged() override;
  // The width of the non-client band the window's styles give (0 without a
  // border, 2 for a sunken single border, 1 for a flat one).
  Integer NonClientWidth() const;
  void AlignAll(TControl* AControl);

  bool FTabStop = false;

private:
  friend class TControl;
  // Moves a window made while the control had no parent under the parent's.
  void MoveWindowUnderParent();
  bool DoKeyDown(TMessage& Message);
  bool DoKeyPress(TMessage& Message);
  bool DoKeyUp(TMessage& Message);
  void DialogKeyMessage(TMessage& Message);
  void ApplyAnchors(Integer OldClientW, Integer OldClientH);

  std::vector<TControl*> FControls;
  std::unique_ptr<TWindowImpl> FWnd;
  std::unique_ptr<TBrush> FBrush;
  Integer FAlignLevel = 0;
  bool FAlignPending = false;
  Integer FBorderWidth = 0;
  bool FDoubleBuffered = false;
  bool FParentBackground = false;
  Integer FTabOrder = -1;
  Integer FLastClientW = -1;
  Integer FLastClientH = -1;
};

// A canvas that draws on a control while it is painted.
class TControlCanvas : public TCanvas {
  VX_CLASS(TControlCanvas, TCanvas)
  TControl* Control() const noexcept { return FControl; }
  // Binds the canvas to the control: drawing then goes to the control while
  // it paints (a native control's picture too, after the platform's own).
  void SetControl(TControl* Value);

private:
  TControl* FControl = nullptr;
};

class TCustomControl : public TWinControl {
  VX_CLASS(TCustomControl, TWinControl)
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* Canvas() const noexcept { return FCanvas.get(); }

protected:
  virtual void Paint();
  void PaintWindow(HDC DC) override;

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

class TGraphicControl : public TControl {
  VX_CLASS(TGraphicControl, TControl)
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const noexcept { return FCanvas.get(); }

protected:
  void WndProc(TMessage& Message) override;
  virtual void Paint();

private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// Mouse state shared by all controls.
TPoint GetCursorPos();
// The control under a screen point (the deepest, graphic controls included),
// or nullptr.
TControl* FindDragTarget(TPoint ScreenPos, bool AllowDisabled);
TWinControl* FindControl(HWND Handle);
// Keyboard state of the current input event.
TShiftState KeyboardStateToShiftState();
// The drag distance of the system (pixels).
constexpr Integer DragThreshold = 5;
