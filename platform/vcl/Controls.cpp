/*
 * Gives controls their shared behaviour: bounds, alignment, parent and child links, colours and
 * fonts taken from the parent, focus and tab order, input and painting, with Qt widgets as the
 * real windows. Most of it runs as messages: Perform calls WindowProc, which leads to the virtual
 * WndProc, then to event methods and finally to DefaultHandler. A windowed control creates its
 * window on demand, parents before children, and can drop and rebuild it while the control lives
 * on. Graphic controls have no window and are painted by their parent through PaintControls.
 * FControls is shared by much of this: its order is the stacking order, and it drives alignment,
 * hit testing and destruction.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/WinApi.h"

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
  // Any change to the font object, even one made directly through Font(), comes back through this
  // callback, so dependants are told without a separate setter.
  FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
  // The lambda calls the virtual WndProc, so overrides in derived classes run. Code that replaces
  // WindowProc to intercept messages should keep the old value and call it.
  WindowProc = [this](TMessage& M) { WndProc(M); };
}

TControl::~TControl() {
  Destroying();
  vcl::ControlDestroyed(this);
  if (FAction != nullptr) FAction->UnregisterClient(this);
  if (FPopupMenu != nullptr) FPopupMenu->RemoveFreeNotification(this);
  // For a windowed control the TWinControl part and its window are already gone here, so the
  // dynamic_cast in RemoveControl yields null and the parent just drops its list entry and
  // realigns.
  if (FParent != nullptr) FParent->RemoveControl(this);
}

// Climbs to the root of the parent chain, so a form docked in another form yields the outer one.
// The result is null for a null control or when the root is not a form.
TCustomForm* GetParentForm(const TControl* Control) {
  const TControl* c = Control;
  while (c != nullptr && c->Parent() != nullptr) c = c->Parent();
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  // A control that is its own parent would make each walk up the parent chain endless.
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // Leaving the old parent destroys the control's window. InsertControl then schedules a new one
  // if the new parent already has a window.
  if (FParent != nullptr) FParent->RemoveControl(this);
  if (AParent != nullptr) AParent->InsertControl(this);
}

void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // Negative sizes become 0 before the comparison, so asking for width -5 on a control of width 0
  // counts as no change.
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  const bool resized = AWidth != FWidth || AHeight != FHeight;
  // Called before and after the move, because the area the control leaves needs repainting as much
  // as the one it enters.
  InvalidateControl();
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  BoundsChanged();
  InvalidateControl();
  RequestAlign();
  if (resized && !ComponentState().Contains(csLoading)) Resize();
}

// Reports bounds that are already in force. The message carries a pointer to a local structure, so
// a handler must not keep it after returning.
void TControl::BoundsChanged() {
  TWindowPos pos;
  pos.x = FLeft;
  pos.y = FTop;
  pos.cx = FWidth;
  pos.cy = FHeight;
  pos.flags = SWP_NOZORDER | SWP_NOACTIVATE;
  Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<NativeInt>(&pos));
}

// Passes this control along so that AlignControls can place it ahead of a sibling at the same top
// or left edge.
void TControl::RequestAlign() {
  if (FParent != nullptr) FParent->AlignAll(this);
}

TRect TControl::ClientRect() const { return {0, 0, FWidth, FHeight}; }

// Adds the part of the width that is not client area. With a width of 104 and a client width of
// 100, asking for 200 sets the width to 204.
void TControl::SetClientWidth(Integer Value) { SetWidth(Value + (FWidth - ClientWidth())); }
void TControl::SetClientHeight(Integer Value) { SetHeight(Value + (FHeight - ClientHeight())); }

TPoint TControl::ClientOrigin() const {
  if (FParent == nullptr) return {FLeft, FTop};
  const TPoint p = FParent->ClientOrigin();
  return {p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {P.X - o.X, P.Y - o.Y};
}

// Goes through screen coordinates, so the borders of both controls are taken into account by their
// own ClientOrigin.
TPoint TControl::ClientToParent(TPoint P) const {
  if (FParent == nullptr) return P;
  return FParent->ScreenToClient(ClientToScreen(P));
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  const TAlign old = FAlign;
  FAlign = Value;
  (void)old;
  // Needed even when the new value is alNone: the siblings must then take over the strip this
  // control occupied.
  RequestAlign();
}

// Visible says what was asked for, Showing what holds for the whole chain. The walk ends in
// TWinControl::Showing, which looks at the real window of the topmost control.
bool TControl::Showing() const {
  if (!FVisible) return false;
  return FParent == nullptr ? true : FParent->Showing();
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  if (!Value) InvalidateControl();
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  // A control without a window needs no sync: CreateParams reads Visible when the window is made,
  // and CreateWnd syncs it at the end.
  if (auto* w = dynamic_cast<TWinControl*>(this); w != nullptr && w->WindowImpl() != nullptr)
    w->WindowImpl()->SyncVisible();
  if (Value) InvalidateControl();
  RequestAlign();
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  if (auto* w = dynamic_cast<TWinControl*>(this); w != nullptr && w->WindowImpl() != nullptr)
    w->WindowImpl()->SyncEnabled();
  Perform(CM_ENABLEDCHANGED, 0, 0);
  InvalidateControl();
}

void TControl::SetColor(TColor Value) {
  // Setting the colour the control already shows still has to go through when it came from the
  // parent, because it turns the colour into the control's own.
  if (FColor == Value && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    w->Brush()->SetColor(Value);
    // Children still set to follow their parent take the new colour and pass it on; the others
    // keep theirs but still receive the message.
    for (Integer i = 0; i < w->ControlCount(); ++i) w->Controls(i)->ParentChanged(CM_PARENTCOLORCHANGED);
  }
  Invalidate();
}

void TControl::SetParentColor(bool Value) {
  FParentColor = Value;
  if (Value && FParent != nullptr) ParentChanged(CM_PARENTCOLORCHANGED);
}

namespace {
// Set while a control takes its parent's font, so that the change does not
// count as a font of its own.
thread_local const TControl* gAdoptingFont = nullptr;
}  // namespace

void TControl::FontChanged(TObject*) {
  // A font change normally makes the font the control's own. While the control copies its parent's
  // font, gAdoptingFont points to it and the link to the parent is kept.
  if (gAdoptingFont != this) FParentFont = false;
  Perform(CM_FONTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (Integer i = 0; i < w->ControlCount(); ++i) w->Controls(i)->ParentChanged(CM_PARENTFONTCHANGED);
  Invalidate();
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  if (Value && FParent != nullptr) ParentChanged(CM_PARENTFONTCHANGED);
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (Integer i = 0; i < w->ControlCount(); ++i) w->Controls(i)->ParentChanged(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value && FParent != nullptr) ParentChanged(CM_PARENTSHOWHINTCHANGED);
}

// Copies the parent's value only if the matching flag says to follow it. The message is performed
// in either case, so an override sees the parent's change even when nothing was copied.
void TControl::ParentChanged(Cardinal Msg) {
  if (FParent == nullptr) return;
  switch (Msg) {
    case CM_PARENTCOLORCHANGED:
      if (FParentColor) {
        // Sets the field directly because SetColor would clear FParentColor and cut the link to
        // the parent. The brush, the children and the repaint are therefore handled here.
        FColor = FParent->Color();
        if (auto* w = dynamic_cast<TWinControl*>(this)) {
          w->Brush()->SetColor(FColor);
          for (Integer i = 0; i < w->ControlCount(); ++i) w->Controls(i)->ParentChanged(Msg);
        }
        Invalidate();
      }
      break;
    case CM_PARENTFONTCHANGED:
      if (FParentFont) {
        // Adoption nests: Assign fires FontChanged, which makes the children adopt the font before
        // this call returns. Restoring the previous pointer keeps the outer control marked until
        // its own copy is finished.
        const TControl* previous = gAdoptingFont;
        gAdoptingFont = this;
        FFont->Assign(FParent->Font());
        gAdoptingFont = previous;
      }
      break;
    case CM_PARENTSHOWHINTCHANGED:
      if (FParentShowHint) {
        FShowHint = FParent->ShowHint();
        if (auto* w = dynamic_cast<TWinControl*>(this))
          for (Integer i = 0; i < w->ControlCount(); ++i) w->Controls(i)->ParentChanged(Msg);
      }
      break;
    default: break;
  }
  Perform(Msg, 0, 0);
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED, 0, 0);
  vcl::UpdateCursor(this);
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu == Value) return;
  // The registration must follow the pointer. FreeNotification makes a dying menu report to
  // Notification, which clears FPopupMenu before it can dangle.
  if (FPopupMenu != nullptr) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FPopupMenu) FPopupMenu = nullptr;
  if (AComponent == FAction) FAction = nullptr;
}

WideString TControl::Text() const { return FText; }

void TControl::SetText(const WideString& Value) {
  if (FText == Value) return;
  FText = Value;
  TextChanged();
}

void TControl::TextChanged() {
  Perform(CM_TEXTCHANGED, 0, 0);
  Invalidate();
}

void TControl::SetAction(TBasicAction* Value) {
  if (FAction == Value) return;
  if (FAction != nullptr) FAction->UnregisterClient(this);
  FAction = Value;
  if (Value != nullptr) {
    // From now on the action calls back when it changes. The direct call below brings the control
    // in line at once instead of at the next change.
    Value->RegisterClient(this, [this] { ActionChange(FAction); });
    ActionChange(Value);
  }
}

void TControl::ActionChange(TBasicAction* Sender) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (a == nullptr) return;
  if (!a->Caption().empty() || FControlStyle.Contains(csSetCaption)) {
    // An empty action caption leaves the control's own text alone. Enabled, hint and visible are
    // copied regardless, so they overwrite what the control had.
    if (!a->Caption().empty()) SetCaption(a->Caption());
  }
  SetEnabled(a->Enabled());
  SetHint(a->Hint());
  SetVisible(a->Visible());
}

// Handles the message synchronously, without a queue, and returns what the handlers left in
// Result. Going through WindowProc gives an installed hook the first look.
NativeInt TControl::Perform(Cardinal Msg, NativeUInt WParam, NativeInt LParam) {
  TMessage m;
  m.Msg = Msg;
  m.WParam = WParam;
  m.LParam = LParam;
  if (WindowProc)
    WindowProc(m);
  else
    WndProc(m);
  return m.Result;
}

void TControl::InvalidateControl() {
  if (FParent == nullptr || !FParent->HandleAllocated()) return;
  // Only controls without a window are handled here, by marking their rectangle on the parent's
  // widget. Windowed controls repaint through Invalidate.
  if (dynamic_cast<TWinControl*>(this) == nullptr) {
    if (QWidget* w = FParent->WindowImpl()->ClientWidget()) {
      // Without an inner widget the drawing goes to the outer one, whose origin includes the
      // border. With a border of 2, a child at left 10 is at x 12 there.
      const int b = FParent->WindowImpl()->Inner ? 0 : FParent->WindowImpl()->Border;
      w->update(QRect(FLeft + b, FTop + b, FWidth, FHeight));
    }
  }
}

void TControl::Invalidate() {
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (w->WindowImpl() != nullptr) {
      if (w->WindowImpl()->Outer) w->WindowImpl()->Outer->update();
      if (w->WindowImpl()->Inner) {
        w->WindowImpl()->Inner->update();
        // Native widgets can be built from nested widgets. findChildren searches recursively, so
        // the deeper ones are repainted as well.
        for (QWidget* child : w->WindowImpl()->Inner->findChildren<QWidget*>()) child->update();
      }
    }
    return;
  }
  InvalidateControl();
}

void TControl::Update() {
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (w->WindowImpl() != nullptr && w->WindowImpl()->Outer) w->WindowImpl()->Outer->repaint();
    return;
  }
  // A graphic control has no surface of its own, so the request climbs to the nearest windowed
  // parent, which repaints immediately.
  if (FParent != nullptr) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (FParent == nullptr) return;
  auto& list = FParent->FControls;
  // The end of the parent's list is the front: PaintControls draws it last and ControlAtPos tests
  // it first. The list and the widget stacking must change together.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w != nullptr && w->WindowImpl() && w->WindowImpl()->Outer)
    vcl::RaiseWidget(w->WindowImpl()->Outer);
  InvalidateControl();
}

void TControl::SendToBack() {
  if (FParent == nullptr) return;
  auto& list = FParent->FControls;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The start of the list is the back, so this control is painted first and found last by
  // ControlAtPos.
  list.insert(list.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w != nullptr && w->WindowImpl() && w->WindowImpl()->Outer)
    w->WindowImpl()->Outer->lower();
  InvalidateControl();
}

bool TControl::MouseCapture() const { return vcl::CaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
  if (Value)
    vcl::SetCaptureControl(this);
  else if (vcl::CaptureControl() == this)
    vcl::SetCaptureControl(nullptr);
}

void TControl::BeginDrag(bool Immediate, Integer Threshold) {
  // A negative threshold stands for the shared DragThreshold; 0 is passed on as a real value.
  vcl::StartDragging(this, Immediate, Threshold < 0 ? DragThreshold : Threshold);
}

void TControl::EndDrag(bool Drop) {
  if (Dragging()) vcl::StopDragging(Drop);
}

bool TControl::Dragging() const { return vcl::DragActive(this); }

void TControl::PaintTo(HDC, Integer, Integer) {}

// An OnClick handler takes precedence over the linked action. The action executes only when no
// handler is assigned, so a handler that still wants it must run it itself.
void TControl::Click() {
  if (OnClick) {
    OnClick(this);
  } else if (FAction != nullptr) {
    FAction->Execute();
  }
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  Accept = false;
  if (OnDragOver) {
    // Acceptance starts as true once there is a handler, which then only has to refuse. Without a
    // handler the drop is refused.
    Accept = true;
    OnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

void TControl::Loaded() {
  TComponent::Loaded();
  if (FParent != nullptr) {
    // Takes the parent's colour and font again now that loading is over, since the parent's values
    // may have changed after this control was inserted.
    if (FParentColor) ParentChanged(CM_PARENTCOLORCHANGED);
    if (FParentFont) ParentChanged(CM_PARENTFONTCHANGED);
  }
}

void TControl::DefaultHandler(TMessage& Message) { vcl::RunNativeDefault(Message); }

namespace {
TShiftState MouseShift(NativeUInt Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  // The mouse flags in the message carry no Alt bit, so Alt is read from the keyboard state.
  if (KeyboardStateToShiftState().Contains(ssAlt)) s.Include(ssAlt);
  return s;
}
}  // namespace

// Turns raw button and move messages into events. Default handling runs before the control's own
// events, except when an automatic drag takes the press.
void TControl::MouseMessage(TMessage& M) {
  const Integer x = GetXLParam(M.LParam), y = GetYLParam(M.LParam);
  TShiftState shift = MouseShift(M.WParam);
  auto buttonOf = [](Cardinal Msg) {
    switch (Msg) {
      case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return mbRight;
      case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return mbMiddle;
      default: return mbLeft;
    }
  };
  switch (M.Msg) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: {
      const bool dbl = M.Msg == WM_LBUTTONDBLCLK || M.Msg == WM_RBUTTONDBLCLK || M.Msg == WM_MBUTTONDBLCLK;
      // With the capture, the release arrives here even if the pointer has left the control, so
      // the pressed state can be cleared.
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONDBLCLK) {
        // Marks a click as begun; the release completes it. A double-click press sets the mark
        // too, so the order is Click, DblClick on the second press, then Click again on the second
        // release.
        if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
        FControlState.Include(csLButtonDown);
        if (FDragMode == dmAutomatic) {
          // An automatic drag takes the press: the control sees no mouse-down.
          BeginDrag(false);
          return;
        }
      }
      DefaultHandler(M);
      if (dbl) {
        shift.Include(ssDouble);
        if (M.Msg == WM_LBUTTONDBLCLK) DblClick();
      }
      MouseDown(buttonOf(M.Msg), shift, x, y);
      return;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: {
      DefaultHandler(M);
      if (FControlStyle.Contains(csCaptureMouse) && MouseCapture()) SetMouseCapture(false);
      const TMouseButton b = buttonOf(M.Msg);
      if (b == mbLeft) {
        FControlState.Exclude(csLButtonDown);
        if (FControlState.Contains(csClicked)) {
          // Cleared before Click runs, so one press gives at most one click even if the handler
          // causes further mouse messages.
          FControlState.Exclude(csClicked);
          // Pressing inside and releasing outside cancels the click. MouseUp is still called
          // afterwards.
          if (ClientRect().Contains({x, y})) Click();
        }
      }
      MouseUp(b, shift, x, y);
      if (b == mbRight) {
        const TPoint screen = ClientToScreen({x, y});
        // A right release becomes a context menu request. That message carries screen coordinates,
        // hence the conversion.
        Perform(WM_CONTEXTMENU, 0, MakeLParam(screen.X, screen.Y));
      }
      return;
    }
    case WM_MOUSEMOVE:
      DefaultHandler(M);
      MouseMove(shift, x, y);
      return;
    default: break;
  }
}

void TControl::WndProc(TMessage& M) {
  switch (M.Msg) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_MOUSEMOVE:
      MouseMessage(M);
      return;
    case WM_MOUSEWHEEL: {
      // The class library's own wheel notification runs first; the platform
      // scrolls only when no control took the wheel.
      M.Result = Perform(CM_MOUSEWHEEL, M.WParam, M.LParam);
      // A result of 0 means that neither this control nor a parent took the wheel, so the platform
      // may scroll.
      if (M.Result == 0) DefaultHandler(M);
      return;
    }
    case CM_MOUSEWHEEL: {
      // The high word is signed: 0xFF88 must be read as -120, one notch back, and not as 65416.
      const Integer delta = static_cast<SmallInt>(HiWord(M.WParam));
      TShiftState shift = MouseShift(LoWord(M.WParam));
      if (DoMouseWheel(shift, delta, {GetXLParam(M.LParam), GetYLParam(M.LParam)})) {
        M.Result = 1;
      } else if (FParent != nullptr) {
        // An unhandled wheel climbs the parents until one takes it. The result travels back down,
        // so the first control knows whether to run the default.
        M.Result = FParent->Perform(CM_MOUSEWHEEL, M.WParam, M.LParam);
      }
      return;
    }
    case CM_MOUSEENTER:
      if (OnMouseEnter) OnMouseEnter(this);
      return;
    case CM_MOUSELEAVE:
      if (OnMouseLeave) OnMouseLeave(this);
      return;
    case WM_CONTEXTMENU: {
      const TPoint screen{GetXLParam(M.LParam), GetYLParam(M.LParam)};
      bool handled = false;
      // The first chance goes to the handler, in client coordinates. After that come the control's
      // own menu, the parent, and at the top of the chain the default handling.
      DoContextPopup(ScreenToClient(screen), handled);
      if (handled) {
        M.Result = 1;
        return;
      }
      if (FPopupMenu != nullptr && FPopupMenu->AutoPopup()) {
        // Set before the menu opens, so code run by the menu can find out which control it was
        // opened for.
        FPopupMenu->SetPopupComponent(this);
        FPopupMenu->Popup(screen.X, screen.Y);
        M.Result = 1;
        return;
      }
      if (FParent != nullptr) {
        M.Result = FParent->Perform(WM_CONTEXTMENU, M.WParam, M.LParam);
        return;
      }
      DefaultHandler(M);
      return;
    }
    default: break;
  }
  DefaultHandler(M);
}

// ---- TWinControl -------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), FBrush(std::make_unique<TBrush>()) {
  // SetColor and ParentChanged keep the brush equal to the control's colour later; this gives it
  // the same start.
  FBrush->SetColor(Color());
}

TWinControl::~TWinControl() {
  Destroying();
  // Window creation may still be scheduled for this control and must not run on a destroyed
  // object.
  vcl::CancelHandle(this);
  // Children go first, the last first, while this control is still whole.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    // Unlinking before the delete leaves the child without a parent, so its destructor does not
    // call back into this half-destroyed control. The loop rereads the list each time, because a
    // deleted child may take siblings with it.
    RemoveControl(c);
    delete c;
  }
  if (FWnd) FWnd->Destroy();
  FWnd.reset();
}

// A control contains itself by this test; a null argument gives false.
bool TWinControl::ContainsControl(const TControl* Control) const {
  for (const TControl* c = Control; c != nullptr; c = c->Parent())
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(TPoint P, bool AllowDisabled, bool AllowWinControls) const {
  // Searches from the end of the list, the front of the stacking order, so the topmost of
  // overlapping children wins. P is in client coordinates, and only direct children are examined.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!AllowWinControls && dynamic_cast<TWinControl*>(c) != nullptr) continue;
    if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
    if (c->BoundsRect().Contains(P)) return c;
  }
  return nullptr;
}

namespace {
// Moves a window made before its control came under Parent (a form whose
// window was made while it stood alone, then docked into a tab) under the
// parent's window, keeping its handle as a child window does when it changes
// parent: left a window of its own, it never showed inside the parent.
void MoveWindowUnder(TWindowImpl& Child, TWindowImpl& Parent, const TCreateParams& Params) {
  Child.Params = Params;
  // The sunken client edge takes two pixels on each side, a plain border one. The edge wins if
  // both styles are set.
  Child.Border = (Params.ExStyle & WS_EX_CLIENTEDGE) ? 2 : (Params.Style & WS_BORDER) ? 1 : 0;
  Child.Outer->setParent(Parent.Outer.data(), Qt::Widget);
  Child.SyncGeometry();
  // Qt hides a widget when its parent changes, so visibility has to be applied again after the
  // move.
  Child.SyncVisible();
}
}  // namespace

bool TWinControl::WindowUnderParent() const {
  // Also true when there is nothing to move: no window yet, no parent, or a parent without a
  // window.
  return !HandleAllocated() || Parent() == nullptr || !Parent()->HandleAllocated() ||
         FWnd->Outer->parentWidget() == Parent()->FWnd->Outer.data();
}

void TWinControl::MoveWindowUnderParent() {
  if (WindowUnderParent()) return;
  TCreateParams params;
  CreateParams(params);
  MoveWindowUnder(*FWnd, *Parent()->FWnd, params);
}

void TWinControl::InsertControl(TControl* AControl) {
  FControls.push_back(AControl);
  // Must be set before the ParentChanged calls below, which read the parent's values through it
  // and return early when it is null.
  AControl->FParent = this;
  if (AControl->FParentColor) AControl->ParentChanged(CM_PARENTCOLORCHANGED);
  if (AControl->FParentFont) AControl->ParentChanged(CM_PARENTFONTCHANGED);
  if (AControl->FParentShowHint) AControl->ParentChanged(CM_PARENTSHOWHINTCHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    if (w->HandleAllocated())
      w->MoveWindowUnderParent();
    else if (HandleAllocated())
      vcl::ScheduleHandle(w);
  }
  AControl->RequestAlign();
  AControl->InvalidateControl();
}

void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  // Has to come before FParent is cleared, since the area to repaint is found through the parent.
  AControl->InvalidateControl();
  vcl::ControlDestroyed(AControl);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    vcl::CancelHandle(w);
    if (w->FWnd) {
      w->DestroyWnd();
    }
  }
  // The window's end may have run handlers that moved the control already.
  auto at = std::find(FControls.begin(), FControls.end(), AControl);
  if (at != FControls.end()) FControls.erase(at);
  // A handler may already have given the control another parent; that link must not be wiped.
  if (AControl->FParent == this) AControl->FParent = nullptr;
  // The remaining children may now take over the space of the removed one.
  AlignAll(nullptr);
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return FWnd ? FWnd->Handle : 0;
}

bool TWinControl::HandleAllocated() const { return FWnd != nullptr && FWnd->Outer != nullptr; }

// Makes sure the window exists, parents first. It does nothing for a control that is being
// destroyed, so Handle can return 0 in that case.
void TWinControl::HandleNeeded() {
  if (HandleAllocated()) return;
  if (ComponentState().Contains(csDestroying)) return;
  vcl::EnsureApplication();
  if (Parent() != nullptr) Parent()->HandleNeeded();
  if (HandleAllocated()) return;  // the parent made it with its children
  // The window is made right now, so a creation still scheduled for this control is dropped.
  vcl::CancelHandle(this);
  CreateWnd();
}

// Fills the structure from scratch, so an override should call the inherited version first and
// then add its own styles. State such as Visible and Enabled is read here, which is how settings
// made before the window existed reach it.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams{};
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  if (Visible()) Params.Style |= WS_VISIBLE;
  if (!Enabled()) Params.Style |= WS_DISABLED;
  Params.X = Left();
  Params.Y = Top();
  Params.Width = Width();
  Params.Height = Height();
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WinClassName = ClassName();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  CreateWindowHandle(params);
  if (!FWnd) return;
  FWnd->Params = params;
  FWnd->SyncGeometry();
  FWnd->SyncEnabled();
  CreateHandleDone();
  // Children get their windows with the parent.
  std::vector<TControl*> children = FControls;
  for (TControl* c : children)
    if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr) {
      if (!w->HandleAllocated())
        w->HandleNeeded();
      else
        w->MoveWindowUnderParent();
    }
  // Comes after the children have their windows, so that the window appears with its content in
  // place.
  FWnd->SyncVisible();
  AlignAll(nullptr);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  // A derived class may have created FWnd already, in which case it is reused.
  if (!FWnd) FWnd = std::make_unique<TWindowImpl>();
  FWnd->Control = this;
  vcl::CreateOuter(this, *FWnd, Params);
}

void TWinControl::CreateHandleDone() {}

void TWinControl::SaveWindowState() {}

void TWinControl::DestroyWnd() {
  if (!FWnd) return;
  // Must run while the window still holds the state worth saving. The control outlives its window,
  // and HandleNeeded can build a new one later.
  SaveWindowState();
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyWnd();
  // Timers are tied to the window handle and would otherwise outlast it.
  vcl::StopTimersOf(FWnd->Handle);
  FWnd->Destroy();
  FWnd.reset();
}

void TWinControl::RecreateWnd() {
  if (!HandleAllocated()) return;
  SaveWindowState();
  // Setting the old window aside makes HandleAllocated false, so CreateWnd builds a new one. The
  // old one stays alive because the children's widgets still sit in it.
  std::unique_ptr<TWindowImpl> old = std::move(FWnd);
  CreateWnd();
  // The children's windows move over to the new one.
  if (FWnd && old) {
    for (TControl* c : FControls)
      if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && w->FWnd && w->FWnd->Outer) {
        w->FWnd->Outer->setParent(FWnd->Outer);
        w->FWnd->SyncGeometry();
        w->FWnd->SyncVisible();
      }
    vcl::StopTimersOf(old->Handle);
    // Only after the children have moved: a Qt widget deletes its child widgets along with itself.
    old->Destroy();
  }
  Invalidate();
}

// The border on one side, in pixels. Before the window exists it is worked out from the styles
// that CreateParams would ask for, so client sizes can be computed early.
Integer TWinControl::NonClientWidth() const {
  if (FWnd) return FWnd->Border;
  // A window of its own has its frame drawn by the desktop.
  if (Parent() == nullptr) return 0;
  TCreateParams p;
  const_cast<TWinControl*>(this)->CreateParams(p);
  if (p.ExStyle & WS_EX_CLIENTEDGE) return 2;
  if (p.Style & WS_BORDER) return 1;
  return 0;
}

TRect TWinControl::ClientRect() const {
  const Integer b = NonClientWidth();
  // The border counts on both sides: width 100 with a border of 2 leaves 96. A control smaller
  // than its borders gets 0, not a negative size.
  return {0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b)};
}

TPoint TWinControl::ClientOrigin() const {
  if (FWnd && FWnd->Outer) {
    // With a window, Qt knows the true screen position. Without one the position is summed up the
    // parent chain, adding each border.
    const QPoint p = FWnd->Outer->mapToGlobal(QPoint(FWnd->Border, FWnd->Border));
    return {p.x(), p.y()};
  }
  const Integer b = NonClientWidth();
  TPoint o = TControl::ClientOrigin();
  return {o.X + b, o.Y + b};
}

void TWinControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TWindowPos pos;
  pos.x = ALeft;
  pos.y = ATop;
  pos.cx = AWidth;
  pos.cy = AHeight;
  pos.flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (AWidth == Width() && AHeight == Height()) pos.flags |= SWP_NOSIZE;
  if (ALeft == Left() && ATop == Top()) pos.flags |= SWP_NOMOVE;
  if ((pos.flags & SWP_NOSIZE) && (pos.flags & SWP_NOMOVE)) return;
  // Handlers see the proposed bounds here, while Left, Top, Width and Height still return the old
  // ones.
  Perform(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<NativeInt>(&pos));
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TWinControl::BoundsChanged() {
  // The widget must have its new geometry before the messages go out, because handlers may lay out
  // or draw by it.
  if (FWnd) FWnd->SyncGeometry();
  TControl::BoundsChanged();
  const TRect cr = ClientRect();
  Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(cr.Width(), cr.Height()));
  Perform(WM_MOVE, 0, MakeLParam(Left(), Top()));
  if (cr.Width() != FLastClientW || cr.Height() != FLastClientH) {
    const Integer oldW = FLastClientW, oldH = FLastClientH;
    FLastClientW = cr.Width();
    FLastClientH = cr.Height();
    // A negative last size means that no client size was recorded yet. The first size only becomes
    // the baseline; anchors need an earlier one to measure from.
    if (oldW >= 0 && oldH >= 0) ApplyAnchors(oldW, oldH);
    AlignAll(nullptr);
  }
}

void TWinControl::ApplyAnchors(Integer OldClientW, Integer OldClientH) {
  const TCustomForm* form = GetParentForm(this);
  if (ComponentState().Contains(csLoading) || (form != nullptr && form->ComponentState().Contains(csLoading)))
    return;
  // Suppose the client width grows from 200 to 260, so dx is 60. A child anchored left and right
  // gets 60 wider, one anchored only right moves by 60, one with neither moves by 30, and one
  // anchored only left stays.
  const Integer dx = FLastClientW - OldClientW, dy = FLastClientH - OldClientH;
  if (dx == 0 && dy == 0) return;
  // Works on a copy, since SetBounds can run handlers that change the child list.
  std::vector<TControl*> children = FControls;
  for (TControl* c : children) {
    // Aligned children get their bounds from AlignControls, which would override anything set
    // here.
    if (c->Align() != alNone) continue;
    const TAnchors a = c->Anchors();
    Integer l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft))
        w += dx;
      else
        l += dx;
    } else if (!a.Contains(akLeft)) {
      l += dx / 2;
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop))
        h += dy;
      else
        t += dy;
    } else if (!a.Contains(akTop)) {
      t += dy / 2;
    }
    c->SetBounds(l, t, w, h);
  }
}

void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign() {
  // Calls nest, and only the last one realigns, and only if a request came in meanwhile. A surplus
  // call is ignored instead of making the level negative.
  if (FAlignLevel > 0 && --FAlignLevel == 0 && FAlignPending) {
    FAlignPending = false;
    AlignAll(nullptr);
  }
}

void TWinControl::Realign() { AlignAll(nullptr); }

// Inflating by a negative amount shrinks the area on each side: a border width of 3 turns a width
// of 100 into 94. Overrides can reserve more room before alignment.
void TWinControl::AdjustClientRect(TRect& Rect) { InflateRect(Rect, -FBorderWidth, -FBorderWidth); }

void TWinControl::SetBorderWidth(Integer Value) {
  if (FBorderWidth == Value) return;
  FBorderWidth = Value;
  Realign();
  Invalidate();
}

void TWinControl::AlignAll(TControl* AControl) {
  if (FAlignLevel > 0) {
    FAlignPending = true;
    return;
  }
  if (ComponentState().Contains(csDestroying)) return;
  // Moving aligned children asks for alignment again; one pass does it all.
  ++FAlignLevel;
  TRect r = ClientRect();
  AdjustClientRect(r);
  AlignControls(AControl, r);
  --FAlignLevel;
  // Drops the requests raised by this pass's own SetBounds calls; keeping them would start a
  // needless second pass at the next EnableAlign.
  FAlignPending = false;
}

namespace {

// Orders children of one alignment by the edge they dock to, the nearest first. On equal top or
// left edges the earlier entry stays ahead; on equal bottom or right edges the newcomer goes
// first.
bool InsertBefore(const TControl* C1, const TControl* C2, TAlign Align) {
  switch (Align) {
    case alTop: return C1->Top() < C2->Top();
    case alBottom: return C1->Top() + C1->Height() >= C2->Top() + C2->Height();
    case alLeft: return C1->Left() < C2->Left();
    case alRight: return C1->Left() + C1->Width() >= C2->Left() + C2->Width();
    default: return false;
  }
}

}  // namespace

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  // The order decides who gets the corners. In a 300 by 200 area, a top child of height 30 spans
  // the full 300, a left child of width 50 then gets height 170, and the client child receives 250
  // by 170.
  static const TAlign kOrder[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign a : kOrder) {
    std::vector<TControl*> list;
    if (AControl != nullptr && AControl->Align() == a && AControl->Visible() && AControl->Parent() == this)
      list.push_back(AControl);
    for (TControl* c : FControls) {
      if (c == AControl || c->Align() != a || !c->Visible()) continue;
      std::size_t j = 0;
      while (j < list.size() && !InsertBefore(c, list[j], a)) ++j;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), c);
    }
    for (TControl* c : list) {
      switch (a) {
        case alTop:
          c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), c->Height());
          // Reads the height back after SetBounds, so a control that adjusted its own size still
          // takes exactly the strip it occupies.
          Rect.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), Rect.Width(), c->Height());
          Rect.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(Rect.Left, Rect.Top, c->Width(), Rect.Height());
          Rect.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), Rect.Height());
          Rect.Right -= c->Width();
          break;
        case alClient:
          // Does not shrink the rectangle, so several client-aligned children lie on top of each
          // other in the same area.
          c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
          break;
        default: break;
      }
    }
  }
}

bool TWinControl::Showing() const {
  if (!Visible()) return false;
  // A topmost control shows only when its real window is visible on the desktop; the Visible flag
  // alone is not enough.
  if (Parent() == nullptr) return HandleAllocated() && FWnd->Outer && FWnd->Outer->isVisible();
  return Parent()->Showing();
}

bool TWinControl::CanFocus() const {
  // One hidden or disabled ancestor is enough to refuse focus. The chain must also end in a form.
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return GetParentForm(this) != nullptr;
}

bool TWinControl::Focused() const { return vcl::FocusedControl() == this; }

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  HandleNeeded();
  if (QWidget* w = FWnd ? FWnd->ClientWidget() : nullptr) {
    // A widget may delegate its focus to another one; setting it on the proxy directly reaches the
    // widget that takes the keys.
    QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    target->setFocus(Qt::OtherFocusReason);
  }
  // Records the focus here as well if Qt's own focus handling has not already done so during the
  // call above.
  if (vcl::FocusedControl() != this) vcl::SetFocusedControl(this);
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

// Returns the rank among the windowed siblings, not the stored number, so gaps and duplicates in
// FTabOrder do no harm. The stable sort leaves equal values in child order.
Integer TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  Integer n = 0;
  std::vector<const TWinControl*> wins;
  for (Integer i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* w = dynamic_cast<const TWinControl*>(Parent()->Controls(i))) wins.push_back(w);
  std::stable_sort(wins.begin(), wins.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->FTabOrder < b->FTabOrder; });
  for (const TWinControl* w : wins) {
    if (w == this) return n;
    ++n;
  }
  return -1;
}

void TWinControl::SetTabOrder(Integer Value) {
  if (Parent() == nullptr) {
    // Without siblings to rank against, the raw number is kept and serves as the sort key once
    // there is a parent.
    FTabOrder = Value;
    return;
  }
  // Renumber the siblings so that this one takes Value and the others keep
  // their relative order.
  std::vector<TWinControl*> wins;
  for (Integer i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(Parent()->Controls(i)); w != nullptr && w != this) wins.push_back(w);
  std::stable_sort(wins.begin(), wins.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->FTabOrder < b->FTabOrder; });
  // The list leaves out this control, so its size is the last valid place. With A, B and C at 0, 1
  // and 2, giving C the value 0 results in C 0, A 1, B 2.
  Value = std::clamp<Integer>(Value, 0, static_cast<Integer>(wins.size()));
  wins.insert(wins.begin() + Value, this);
  for (std::size_t i = 0; i < wins.size(); ++i) wins[i]->FTabOrder = static_cast<Integer>(i);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
  std::vector<TWinControl*> wins;
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) wins.push_back(w);
  std::stable_sort(wins.begin(), wins.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->FTabOrder < b->FTabOrder; });
  for (TWinControl* w : wins) {
    // Each control is followed directly by its own descendants, so tabbing enters a container
    // before moving on to its next sibling. The list is appended to, not cleared.
    List.push_back(w);
    w->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), CurControl);
  // An unknown or null starting control begins one step outside the range: forward starts at the
  // last entry, so the first one tested is entry 0, and backward starts at 0, so the last is
  // tested first.
  std::size_t start = it == list.end() ? (GoForward ? list.size() - 1 : 0)
                                       : static_cast<std::size_t>(it - list.begin());
  std::size_t i = start;
  for (std::size_t n = 0; n < list.size(); ++n) {
    i = GoForward ? (i + 1) % list.size() : (i + list.size() - 1) % list.size();
    TWinControl* w = list[i];
    // Back at the start after a full circle, so nothing else qualified.
    if (w == CurControl) return nullptr;
    if ((!CheckTabStop || w->TabStop()) && (!CheckParent || w->Parent() == this) && w->CanFocus()) return w;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // With tab stops checked the search covers nested controls; without them it stays among the
  // direct children.
  if (TWinControl* w = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) w->SetFocus();
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  // The key is passed by reference, and a handler that sets it to 0 has consumed it.
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(WideChar& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

namespace vcl {
// Raised by DoKeyDown when a shortcut takes a key, so that the character produced by the same key
// press can be discarded.
bool gKeyTakenAsShortCut = false;
}

namespace {

// A shortcut of the menus and commands around the control: the pop-up
// menus of the control and its parents, then every form from the innermost
// (a form docked into another) out to the top one.
bool IsMenuKey(TWinControl* Control, Word Key, TShiftState Shift) {
  // A modifier key on its own is not a shortcut, and key 0 has already been consumed by a handler.
  if (Key == 0 || Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU) return false;
  const TShortCut sc = ShortCutOfKey(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
  for (TControl* c = Control; c != nullptr; c = c->Parent())
    if (TPopupMenu* menu = c->PopupMenu())
      if (menu->IsShortCut(sc)) return true;
  for (TControl* c = Control; c != nullptr; c = c->Parent())
    if (auto* form = dynamic_cast<TCustomForm*>(c))
      if (form->IsShortCut(sc)) return true;
  return false;
}

}  // namespace

// Returns true when the key was consumed, in which case WndProc skips the default handling. The
// form sees the key first if it previews keys, then shortcuts, then the control.
bool TWinControl::DoKeyDown(TMessage& M) {
  const TShiftState shift = KeyboardStateToShiftState();
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview()) {
    Word key = static_cast<Word>(M.WParam);
    static_cast<TWinControl*>(form)->KeyDown(key, shift);
    // Written back so that a key the form replaced, and not just one it cleared, is what the later
    // steps work with.
    M.WParam = key;
    if (key == 0) return true;
  }
  // A command's shortcut is the command's, not the control's; its
  // characters are not typed either.
  if (IsMenuKey(this, static_cast<Word>(M.WParam), shift)) {
    vcl::gKeyTakenAsShortCut = true;
    M.WParam = 0;
    return true;
  }
  Word key = static_cast<Word>(M.WParam);
  KeyDown(key, shift);
  M.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& M) {
  const TShiftState shift = KeyboardStateToShiftState();
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview()) {
    Word key = static_cast<Word>(M.WParam);
    static_cast<TWinControl*>(form)->KeyUp(key, shift);
    M.WParam = key;
    if (key == 0) return true;
  }
  Word key = static_cast<Word>(M.WParam);
  KeyUp(key, shift);
  M.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& M) {
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview()) {
    WideChar ch = static_cast<WideChar>(M.WParam);
    static_cast<TWinControl*>(form)->KeyPress(ch);
    M.WParam = ch;
    if (ch == 0) return true;
  }
  WideChar ch = static_cast<WideChar>(M.WParam);
  KeyPress(ch);
  M.WParam = ch;
  return ch == 0;
}

// Decides whether a key is for navigation before the control gets it as ordinary input. A result
// of 1 means taken; it is set first and goes back to 0 only if nobody wanted the key.
void TWinControl::DialogKeyMessage(TMessage& M) {
  M.Result = 1;
  const Word key = static_cast<Word>(M.WParam);
  if (Perform(CM_CHILDKEY, key, reinterpret_cast<NativeInt>(this)) != 0) return;
  NativeInt mask = 0;
  switch (key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_ESCAPE: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  // The control is asked whether it wants this kind of key itself. An edit that wants Tab keeps
  // it, otherwise the form may use it to move the focus. Keys without a mask are not offered to
  // the form.
  if (mask != 0 && (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0) {
    if (TCustomForm* form = GetParentForm(this))
      if (form->Perform(CM_DIALOGKEY, key, M.LParam) != 0) return;
  }
  M.Result = 0;
}

void TWinControl::PaintWindow(HDC) {}

// Paints the children that have no window, in list order, so later ones cover earlier ones. Each
// draws with its own top left corner as the origin.
void TWinControl::PaintControls(HDC DC) {
  if (DC == nullptr) return;
  vcl::Surface s;
  if (DC->Impl()->Begin(*DC, s) == nullptr) return;
  std::vector<TControl*> children = FControls;
  for (TControl* c : children) {
    if (dynamic_cast<TWinControl*>(c) != nullptr || !c->Visible()) continue;
    vcl::Surface cs = s;
    cs.Origin = s.Origin + QPoint(c->Left(), c->Top());
    QRegion clip(QRect(0, 0, c->Width(), c->Height()));
    // The parent's clip is shifted into the child's coordinates: for a child at 10, 20 it moves by
    // -10, -20. An empty parent clip means no limit here, not nothing to draw.
    if (!s.Clip.isEmpty()) clip &= s.Clip.translated(-c->Left(), -c->Top());
    if (DC->Impl()->HasUserClip) clip &= DC->Impl()->UserClip.translated(-c->Left(), -c->Top());
    if (clip.isEmpty()) continue;
    cs.Clip = clip;
    cs.Size = QSize(c->Width(), c->Height());
    vcl::BindControlSurface(c, cs);
    vcl::Guarded([&] { c->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(DC), 0); });
    vcl::UnbindControlSurface(c);
  }
}

void TWinControl::PaintTo(HDC DC, Integer X, Integer Y) {
  if (DC == nullptr) return;
  HandleNeeded();
  if (!FWnd || !FWnd->Outer) return;
  vcl::Surface s;
  QPainter* p = DC->Impl()->Begin(*DC, s);
  if (p == nullptr) return;
  p->save();
  // The offset passed to render already contains the surface's origin, so a transform left on the
  // painter would shift the picture again. save and restore bring the old one back.
  p->setTransform(QTransform());
  FWnd->Outer->render(p, s.Origin + QPoint(X, Y), QRegion(), QWidget::DrawChildren);
  p->restore();
}

void TWinControl::Repaint() {
  if (FWnd && FWnd->Outer) FWnd->Outer->repaint();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  Realign();
}

void TWinControl::ParentChanged(Cardinal Msg) {
  TControl::ParentChanged(Msg);
  // A native control shows the colour it takes from its parent.
  if (Msg == CM_PARENTCOLORCHANGED) vcl::SyncNativeLook(this);
}

void TWinControl::TextChanged() {
  TControl::TextChanged();
  // Only a top-level widget has a title bar to update.
  if (FWnd && FWnd->Outer && FWnd->Outer->isWindow()) FWnd->Outer->setWindowTitle(vcl::ToQString(FText));
}

void TWinControl::DefaultHandler(TMessage& M) {
  // The native widget gets the message first; the cases below are fallbacks for what it did not
  // handle.
  if (vcl::RunNativeDefault(M)) return;
  switch (M.Msg) {
    case WM_ERASEBKGND:
      if (M.WParam != 0) {
        auto* dc = reinterpret_cast<HDC>(M.WParam);
        dc->Brush()->SetColor(Color());
        dc->FillRect(ClientRect());
      }
      // Tells the sender that the background is done and needs no further erasing.
      M.Result = 1;
      return;
    case WM_NCPAINT:
      if (FWnd && FWnd->Border > 0) {
        HDC dc = &FWnd->WindowDC;
        const TRect r{0, 0, Width(), Height()};
        auto frame = [&](const TRect& fr, TColor tl, TColor br) {
          dc->Pen()->SetColor(tl);
          dc->MoveTo(fr.Left, fr.Bottom - 2);
          dc->LineTo(fr.Left, fr.Top);
          dc->LineTo(fr.Right - 1, fr.Top);
          dc->Pen()->SetColor(br);
          dc->LineTo(fr.Right - 1, fr.Bottom - 1);
          // The end point of a line is not drawn, so the target lies one pixel beyond the last one
          // wanted.
          dc->LineTo(fr.Left - 1, fr.Bottom - 1);
        };
        if (FWnd->Border >= 2) {
          frame(r, clBtnShadow, clBtnHighlight);
          // The second frame is inset by one pixel, which together with the first fills the
          // two-pixel border.
          frame({1, 1, r.Right - 1, r.Bottom - 1}, cl3DDkShadow, cl3DLight);
        } else {
          frame(r, clWindowFrame, clWindowFrame);
        }
      }
      return;
    case WM_GETTEXTLENGTH:
      M.Result = static_cast<NativeInt>(Text().size());
      return;
    default:
      return;
  }
}

void TWinControl::WndProc(TMessage& M) {
  switch (M.Msg) {
    case CN_KEYDOWN:
      DialogKeyMessage(M);
      return;
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
      if (!DoKeyDown(M)) DefaultHandler(M);
      return;
    case WM_KEYUP: case WM_SYSKEYUP:
      if (!DoKeyUp(M)) DefaultHandler(M);
      return;
    case WM_CHAR:
      if (!DoKeyPress(M)) DefaultHandler(M);
      return;
    case CM_CHILDKEY:
      if (Parent() != nullptr) M.Result = Parent()->Perform(CM_CHILDKEY, M.WParam, M.LParam);
      return;
    case CM_DIALOGKEY: case CM_DIALOGCHAR: {
      // Offered to every child until one takes it.
      std::vector<TControl*> children = FControls;
      for (TControl* c : children) {
        // A previous child's handler may have removed or deleted this one. Its pointer is looked
        // up in the live list before it is used.
        if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
        if (c->Perform(M.Msg, M.WParam, M.LParam) != 0) {
          M.Result = 1;
          return;
        }
      }
      return;
    }
    case CM_COLORCHANGED: case CM_FONTCHANGED: case CM_PARENTCOLORCHANGED: case CM_PARENTFONTCHANGED:
      vcl::SyncNativeLook(this);
      // The widget's font is refreshed for colour messages too, which is harmless repetition. The
      // base class still gets the message afterwards.
      if (FWnd && FWnd->Outer) FWnd->Outer->setFont(vcl::ToQFont(*Font()));
      TControl::WndProc(M);
      return;
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case WM_PAINT:
      if (FWnd && FWnd->Inner) {
        // A native widget must draw itself first, or it would paint over the graphic children.
        DefaultHandler(M);
        // Graphic children over a native control, after its own picture.
        if (std::any_of(FControls.begin(), FControls.end(),
                        [](TControl* c) { return dynamic_cast<TWinControl*>(c) == nullptr; })) {
          TControlCanvas canvas;
          canvas.SetControl(this);
          PaintControls(&canvas);
        }
      } else {
        // Draws on the device context that came with the message, or else on the window's own. It
        // can be null without a window, and PaintControls then returns at once.
        HDC dc = M.WParam != 0 ? reinterpret_cast<HDC>(M.WParam) : (FWnd ? &FWnd->ClientDC : nullptr);
        PaintWindow(dc);
        PaintControls(dc);
      }
      return;
    default: break;
  }
  TControl::WndProc(M);
}

// ---- TControlCanvas ---------------------------------------------------------

void TControlCanvas::SetControl(TControl* Value) {
  FControl = Value;
  Impl()->Control = Value;
}

// ---- TCustomControl and TGraphicControl ------------------------------------

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  FCanvas->Impl()->Control = this;
}

// Sets the destroying state while the canvas still exists. AlignAll and HandleNeeded check that
// state and do no more work for this control.
TCustomControl::~TCustomControl() { Destroying(); }

void TCustomControl::Paint() {}

void TCustomControl::PaintWindow(HDC) {
  // Font, brush colour and clip are set for each paint, so what the previous Paint left on the
  // canvas does not carry over. The second ResetClip drops a clip that Paint set itself.
  FCanvas->SetFont(Font());
  FCanvas->Brush()->SetColor(Color());
  FCanvas->ResetClip();
  FControlState.Include(csCustomPaint);
  Paint();
  FControlState.Exclude(csCustomPaint);
  FCanvas->ResetClip();
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>()) {
  FCanvas->SetControl(this);
  FCanvas->Impl()->Control = this;
}

TGraphicControl::~TGraphicControl() { Destroying(); }

void TGraphicControl::Paint() {}

void TGraphicControl::WndProc(TMessage& M) {
  // Sent by the parent's PaintControls, which has bound this control's surface beforehand. The
  // message ends here, since there is no window for a default handler to paint.
  if (M.Msg == WM_PAINT) {
    FCanvas->SetFont(Font());
    FCanvas->Brush()->SetColor(Color());
    FCanvas->ResetClip();
    Paint();
    FCanvas->ResetClip();
    return;
  }
  TControl::WndProc(M);
}
