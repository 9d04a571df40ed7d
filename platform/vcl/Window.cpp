// The platform side of window controls: the widget of each window, the
// routing of its events to the controls as messages, mouse capture, hover,
// dragging, focus, painting surfaces and the Windows-style routines.
#include <QAbstractScrollArea>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/WinApi.h"

namespace vcl {

// ---- native defaults -------------------------------------------------------

namespace {
// The entries point to records in the routing functions' own frames. Several can be live at once,
// because a handler may cause another event before its own message is done.
std::vector<NativeDefault*>& DefaultStack() {
  static std::vector<NativeDefault*> stack;
  return stack;
}
}  // namespace

// Only the address is kept, so the record must outlive the scope. The routing functions declare
// the scope right after the record, and it therefore goes first.
NativeDefaultScope::NativeDefaultScope(NativeDefault& D) { DefaultStack().push_back(&D); }
NativeDefaultScope::~NativeDefaultScope() { DefaultStack().pop_back(); }

// Runs the platform's handling that belongs to a message. The match is by the address of the
// message, so a copy of it finds nothing and gives false. The return value says whether an entry
// was found, not what the default answered; that is kept in Result.
bool RunNativeDefault(TMessage& Message) {
  for (auto it = DefaultStack().rbegin(); it != DefaultStack().rend(); ++it) {
    NativeDefault* d = *it;
    if (d->Message == &Message) {
      if (!d->Ran) {
        // Marked before the call, so a second request for the same message, even from inside the
        // default, does not run it again. An entry without a function counts as run with the
        // result true.
        d->Ran = true;
        d->Result = d->Run ? d->Run() : true;
      }
      return true;
    }
  }
  return false;
}

// Climbs from the widget to the nearest one that belongs to a control. A Window ends the search
// even when it is already cut off from its control. A native widget is known by its vclHandle
// property, so a part of it, such as a scroll area's viewport, leads to the same control.
TWinControl* ControlOfWidget(QWidget* W) {
  for (QWidget* w = W; w != nullptr; w = w->parentWidget()) {
    if (auto* win = dynamic_cast<Window*>(w)) return win->Impl ? win->Impl->Control : nullptr;
    const QVariant v = w->property("vclHandle");
    if (v.isValid())
      if (TWinControl* c = WindowOf(static_cast<HWND>(v.toULongLong()))) return c;
  }
  return nullptr;
}

// ---- input state -------------------------------------------------------------

namespace {

// Input state as of the last routed event that recorded it. GetKeyState, GetCursorPos and
// KeyboardStateToShiftState answer from these values and do not ask the platform, so handlers see
// the state that goes with their message.
Qt::KeyboardModifiers gModifiers;
Qt::MouseButtons gButtons;
TPoint gCursorPos;
// These pointers own nothing. ControlDestroyed must clear them when a control goes, or the next
// event would be sent to a dead object.
TControl* gCapture = nullptr;
TControl* gHover = nullptr;
TWinControl* gFocused = nullptr;
// Set while the layer hands a widget an event of its own making.
bool gBypassRouting = false;
// A depth and not a flag, since a handler can run a nested event loop that routes more input; the
// outer event still counts as user input when the inner one ends.
int gInputDepth = 0;
struct InputScope {
  InputScope() { ++gInputDepth; }
  ~InputScope() { --gInputDepth; }
};

// One drag from its request to its end. Source is set from the start, while Active stays false
// until the pointer has moved by Threshold from Start. Target and Accepted hold the control under
// the pointer and its last answer. A null Source means that there is no drag.
struct DragState {
  TControl* Source = nullptr;
  TDragObject* Object = nullptr;
  bool Active = false;
  Integer Threshold = 0;
  TPoint Start;
  TControl* Target = nullptr;
  bool Accepted = false;
};
DragState gDrag;

NativeUInt MouseKeys() {
  NativeUInt k = 0;
  if (gButtons & Qt::LeftButton) k |= MK_LBUTTON;
  if (gButtons & Qt::RightButton) k |= MK_RBUTTON;
  if (gButtons & Qt::MiddleButton) k |= MK_MBUTTON;
  if (gModifiers & Qt::ShiftModifier) k |= MK_SHIFT;
  if (gModifiers & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

}  // namespace

TShiftState ShiftFromQt(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons) {
  TShiftState s;
  if (Mods & Qt::ShiftModifier) s.Include(ssShift);
  if (Mods & Qt::ControlModifier) s.Include(ssCtrl);
  if (Mods & Qt::AltModifier) s.Include(ssAlt);
  if (Buttons & Qt::LeftButton) s.Include(ssLeft);
  if (Buttons & Qt::RightButton) s.Include(ssRight);
  if (Buttons & Qt::MiddleButton) s.Include(ssMiddle);
  return s;
}

// Translates a Qt key to a Windows virtual key code, with 0 for a key that has none here.
Word VirtualKeyFromQt(int Key, Qt::KeyboardModifiers Mods) {
  // Qt uses one key value for a keypad key and its twin on the main keyboard and tells them apart
  // by the modifier, so the keypad comes first: Key_5 gives VK_NUMPAD0 + 5 with it and '5' without
  // it. Keypad keys not listed, such as Home or Enter, go on to the common table.
  if (Mods & Qt::KeypadModifier) {
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return static_cast<Word>(VK_NUMPAD0 + (Key - Qt::Key_0));
    switch (Key) {
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Slash: return VK_DIVIDE;
      case Qt::Key_Period: case Qt::Key_Comma: return VK_DECIMAL;
      default: break;
    }
  }
  if (Key >= Qt::Key_A && Key <= Qt::Key_Z) return static_cast<Word>('A' + (Key - Qt::Key_A));
  if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return static_cast<Word>('0' + (Key - Qt::Key_0));
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (Key - Qt::Key_F1));
  switch (Key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Semicolon: return 0xBA;
    // The keypad's plus has already returned VK_ADD, so this one is the main keyboard's and shares
    // the code of the equals key.
    case Qt::Key_Equal: case Qt::Key_Plus: return 0xBB;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Slash: return 0xBF;
    case Qt::Key_QuoteLeft: return 0xC0;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_Backslash: return 0xDC;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Apostrophe: return 0xDE;
    default: return 0;
  }
}

// The way back loses the keypad: VK_NUMPAD0 + 5 and '5' both give Key_5, so a caller that needs
// the difference must add the keypad modifier itself.
int QtKeyFromVirtualKey(Word Key) {
  if (Key >= 'A' && Key <= 'Z') return Qt::Key_A + (Key - 'A');
  if (Key >= '0' && Key <= '9') return Qt::Key_0 + (Key - '0');
  if (Key >= VK_F1 && Key <= VK_F12) return Qt::Key_F1 + (Key - VK_F1);
  if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9) return Qt::Key_0 + (Key - VK_NUMPAD0);
  switch (Key) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_APPS: return Qt::Key_Menu;
    default: return Qt::Key_unknown;
  }
}

TControl* CaptureControl() { return gCapture; }

void SetCaptureControl(TControl* Control) {
  if (gCapture == Control) return;
  TControl* old = gCapture;
  // The new holder is in place before the old one is told, so a handler that asks for the capture
  // sees the new state, and one that sets the same control again returns at once.
  gCapture = Control;
  if (old != nullptr) Guarded([&] { old->Perform(WM_CAPTURECHANGED, 0, 0); });
}

TWinControl* FocusedControl() { return gFocused; }

// Moves the focus between controls and sends the messages that go with it: WM_KILLFOCUS and
// CM_EXIT to the old control, then WM_SETFOCUS and CM_ENTER to the new one. Null takes the focus
// away without giving it to another control.
void SetFocusedControl(TWinControl* Control) {
  if (gFocused == Control) return;
  TWinControl* old = gFocused;
  // Set before any message or call to the form, so a nested call with the same control ends at the
  // test above.
  gFocused = Control;
  if (Control != nullptr)
    if (TCustomForm* form = GetParentForm(Control); form != nullptr && form != Control)
      form->SetActiveControl(Control);
  if (old != nullptr) {
    Guarded([&] { old->Perform(WM_KILLFOCUS, Control != nullptr ? Control->Handle() : 0, 0); });
    // A handler may have moved the focus on. The nested call has then sent its own messages, so
    // the rest of this sequence is left out; the same test stands before each later step.
    if (gFocused == Control) Guarded([&] { old->Perform(CM_EXIT, 0, 0); });
  }
  if (Control != nullptr && gFocused == Control) {
    Guarded([&] { Control->Perform(WM_SETFOCUS, old != nullptr && old->HandleAllocated() ? old->Handle() : 0, 0); });
    if (gFocused == Control) Guarded([&] { Control->Perform(CM_ENTER, 0, 0); });
  }
}

// Removes a control from the shared input state without sending it or others a message. If the
// source of a drag goes, the whole drag is forgotten. If only the target goes, the drag continues
// and finds a new target with the next move.
void ControlDestroyed(TControl* Control) {
  if (gCapture == Control) gCapture = nullptr;
  if (gHover == Control) gHover = nullptr;
  if (gFocused == Control) gFocused = nullptr;
  if (gDrag.Source == Control) gDrag = DragState{};
  if (gDrag.Target == Control) gDrag.Target = nullptr;
  // A window control takes its children along, so state that points to a control inside it is
  // cleared as well.
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    if (gCapture != nullptr && w->ContainsControl(gCapture)) gCapture = nullptr;
    if (gHover != nullptr && w->ContainsControl(gHover)) gHover = nullptr;
    if (gFocused != nullptr && w->ContainsControl(gFocused)) gFocused = nullptr;
    if (gDrag.Source != nullptr && w->ContainsControl(gDrag.Source)) gDrag = DragState{};
    if (gDrag.Target != nullptr && w->ContainsControl(gDrag.Target)) gDrag.Target = nullptr;
  }
  // Surface bindings are keyed by the control's address, which a later control could receive
  // again.
  UnbindControlSurface(Control);
}

QCursor ToQCursor(TCursor Cursor) {
  // The values from -22 to 0 are the built-in cursors; others are looked up in the Screen object's
  // list, with the arrow for one that is not registered.
  if (Cursor > 0 || Cursor < -22) {
    if (HCURSOR h = Screen->Cursors(Cursor)) return h->Cursor;
    return QCursor(Qt::ArrowCursor);
  }
  switch (Cursor) {
    case crNone: return QCursor(Qt::BlankCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crUpArrow: return QCursor(Qt::UpArrowCursor);
    case crHourGlass: case crSQLWait: return QCursor(Qt::WaitCursor);
    case crDrag: case crMultiDrag: return QCursor(Qt::DragMoveCursor);
    case crNoDrop: case crNo: return QCursor(Qt::ForbiddenCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    case crAppStart: return QCursor(Qt::BusyCursor);
    case crHelp: return QCursor(Qt::WhatsThisCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

namespace {
// The widget that shows a control's cursor. A graphic control has none of its own and uses its
// parent's client widget. The result is null while the window concerned does not exist.
QWidget* HostWidget(TControl* Control) {
  if (auto* w = dynamic_cast<TWinControl*>(Control)) return w->WindowImpl() ? w->WindowImpl()->ClientWidget() : nullptr;
  if (Control->Parent() != nullptr && Control->Parent()->WindowImpl() != nullptr)
    return Control->Parent()->WindowImpl()->ClientWidget();
  return nullptr;
}
}  // namespace

void UpdateCursor(TControl* Control) {
  if (Control == nullptr) return;
  QWidget* w = HostWidget(Control);
  if (w == nullptr) return;
  // Later lines override earlier ones: a cursor set for the whole screen wins over the drag
  // cursor, which wins over the control's own.
  TCursor c = Control->Cursor();
  if (gDrag.Active) c = gDrag.Accepted ? gDrag.Source->DragCursor() : crNoDrop;
  if (Screen->Cursor() != crDefault) c = Screen->Cursor();
  if (c == crDefault) {
    // With the default cursor a native widget gets back the one it chooses itself, such as the
    // text beam of an edit field; a plain window shows the arrow.
    if (dynamic_cast<TWinControl*>(Control) != nullptr && dynamic_cast<TWinControl*>(Control)->WindowImpl()->Inner)
      w->unsetCursor();
    else
      w->setCursor(Qt::ArrowCursor);
  } else {
    w->setCursor(ToQCursor(c));
  }
}

// ---- dragging -----------------------------------------------------------------

bool DragActive(const TControl* Control) { return gDrag.Source == Control && gDrag.Source != nullptr; }

namespace {

// The deepest visible control at a screen point, searching the shown forms
// (the most recently shown first) and their children by bounds.
TControl* ControlAtScreen(TPoint P, bool AllowDisabled) {
  std::vector<TCustomForm*> forms;
  for (Integer i = Screen->FormCount() - 1; i >= 0; --i) forms.push_back(Screen->Forms(i));
  for (TCustomForm* f : forms) {
    // A form placed inside another control is skipped here, because the search reaches it through
    // its parent.
    if (!f->Visible() || !f->HandleAllocated() || f->Parent() != nullptr) continue;
    TWinControl* at = f;
    TPoint local = f->ScreenToClient(P);
    if (!f->ClientRect().Contains(local)) continue;
    for (;;) {
      TControl* child = at->ControlAtPos(local, AllowDisabled, true);
      if (child == nullptr) return at;
      // The point is carried down in client coordinates: less the child's position, then less its
      // border. With the child at (10, 10) and a border of 2, the point (50, 40) becomes (40, 30)
      // and then (38, 28).
      local = {local.X - child->Left(), local.Y - child->Top()};
      auto* w = dynamic_cast<TWinControl*>(child);
      if (w == nullptr) return child;
      const Integer b = w->WindowImpl() ? w->WindowImpl()->Border : 0;
      local = {local.X - b, local.Y - b};
      // A point on the child's border lies outside its client area, so it belongs to the child
      // itself and not to anything in it.
      if (!w->ClientRect().Contains(local)) return w;
      at = w;
    }
  }
  return nullptr;
}

// Tells the controls under the pointer about an active drag. When the target changes, the old one
// gets dsDragLeave before the new one gets dsDragEnter; while it stays the same it gets
// dsDragMove. The source they see is the drag object if the start handler supplied one, else the
// dragged control.
void DragMoveTo(TPoint Screen) {
  TControl* target = ControlAtScreen(Screen, false);
  if (target != gDrag.Target) {
    if (gDrag.Target != nullptr) {
      const TPoint p = gDrag.Target->ScreenToClient(Screen);
      bool accept = false;
      TObject* source = gDrag.Object != nullptr ? static_cast<TObject*>(gDrag.Object) : gDrag.Source;
      // The answer to a leave message is not used.
      Guarded([&] { TControlAccess::DragOver(gDrag.Target, source, p.X, p.Y, dsDragLeave, accept); });
    }
    gDrag.Target = target;
    // A new target has to accept for itself; the old one's answer must not carry over.
    gDrag.Accepted = false;
    if (target != nullptr) {
      const TPoint p = target->ScreenToClient(Screen);
      bool accept = false;
      TObject* source = gDrag.Object != nullptr ? static_cast<TObject*>(gDrag.Object) : gDrag.Source;
      Guarded([&] { TControlAccess::DragOver(target, source, p.X, p.Y, dsDragEnter, accept); });
      gDrag.Accepted = accept;
    }
  } else if (target != nullptr) {
    const TPoint p = target->ScreenToClient(Screen);
    bool accept = false;
    TObject* source = gDrag.Object != nullptr ? static_cast<TObject*>(gDrag.Object) : gDrag.Source;
    Guarded([&] { TControlAccess::DragOver(target, source, p.X, p.Y, dsDragMove, accept); });
    gDrag.Accepted = accept;
  }
  // A handler may have ended the drag, and then no source is left whose cursor could be shown.
  if (gDrag.Source != nullptr) UpdateCursor(gDrag.Target != nullptr ? gDrag.Target : gDrag.Source);
}

// Turns a pending drag into a running one: the start handler may supply a drag object, then the
// control under the pointer gets its first drag message.
void ActivateDrag() {
  gDrag.Active = true;
  TDragObject* object = nullptr;
  TControl* source = gDrag.Source;
  Guarded([&] { TControlAccess::DoStartDrag(source, object); });
  if (gDrag.Source != source) return;  // the handler ended it
  gDrag.Object = object;
  // Cleared directly, so the source gets no WM_CAPTURECHANGED. From here on RouteMouse gives mouse
  // moves and releases to the drag.
  if (gCapture == source) gCapture = nullptr;
  DragMoveTo(gCursorPos);
}

}  // namespace

// Requests a drag. A request during another drag is ignored. Without Immediate nothing visible
// happens until RouteMouse sees the pointer move far enough from the position stored here.
void StartDragging(TControl* Control, bool Immediate, Integer Threshold) {
  if (gDrag.Source != nullptr) return;
  gDrag = DragState{};
  gDrag.Source = Control;
  gDrag.Threshold = Threshold;
  gDrag.Start = gCursorPos;
  if (Immediate) ActivateDrag();
}

void StopDragging(bool Drop) {
  if (gDrag.Source == nullptr) return;
  // The shared state is cleared before any handler runs, so a handler can start a new drag, and a
  // nested call returns at once; the rest works on the copy.
  DragState d = gDrag;
  gDrag = DragState{};
  // A drag that never passed its threshold ends without events.
  if (!d.Active) return;
  // A drop counts only on a target that accepted it. Otherwise the target is told that the drag
  // left, and the source's end handler gets a null target and the point (0, 0).
  TControl* target = (Drop && d.Accepted) ? d.Target : nullptr;
  TPoint p{0, 0};
  TObject* source = d.Object != nullptr ? static_cast<TObject*>(d.Object) : d.Source;
  if (target != nullptr) {
    p = target->ScreenToClient(gCursorPos);
    Guarded([&] { target->DragDrop(source, p.X, p.Y); });
  } else if (d.Target != nullptr) {
    const TPoint q = d.Target->ScreenToClient(gCursorPos);
    bool accept = false;
    Guarded([&] { TControlAccess::DragOver(d.Target, source, q.X, q.Y, dsDragLeave, accept); });
  }
  Guarded([&] { TControlAccess::DoEndDrag(d.Source, target, p.X, p.Y); });
  UpdateCursor(d.Source);
}

// ---- mouse routing -------------------------------------------------------------

namespace {

// Sends CM_MOUSELEAVE to the old control before CM_MOUSEENTER to the new one. The second test
// covers a leave handler that changed the hover itself; the newer change then stands.
void SetHover(TControl* Control) {
  if (gHover == Control) return;
  TControl* old = gHover;
  gHover = Control;
  if (old != nullptr) Guarded([&] { old->Perform(CM_MOUSELEAVE, 0, 0); });
  if (Control != nullptr && gHover == Control) Guarded([&] { Control->Perform(CM_MOUSEENTER, 0, 0); });
}

Cardinal MouseMessageOf(QEvent::Type T, Qt::MouseButton B, bool DoubleClicks) {
  // Windows numbers the button messages in threes: left, then right, then middle. A right release
  // is WM_LBUTTONUP + 3, which is WM_RBUTTONUP.
  const int base = B == Qt::RightButton ? 3 : B == Qt::MiddleButton ? 6 : 0;
  switch (T) {
    case QEvent::MouseButtonPress: return WM_LBUTTONDOWN + base;
    case QEvent::MouseButtonRelease: return WM_LBUTTONUP + base;
    // A control that does not ask for double clicks gets the second press as an ordinary one, so
    // fast clicking loses nothing.
    case QEvent::MouseButtonDblClick: return DoubleClicks ? WM_LBUTTONDBLCLK + base : WM_LBUTTONDOWN + base;
    default: return WM_MOUSEMOVE;
  }
}

}  // namespace

bool InUserInput() { return gInputDepth > 0; }

// Turns a mouse event of a widget into a message for the right control. A running drag comes
// first, then the control holding the capture, then a graphic child under the pointer, and last
// the widget's own control. Default is the platform's handling, which the control can request
// through RunNativeDefault while its message is being handled.
bool RouteMouse(TWinControl* Control, QWidget* Source, QEvent* E, const std::function<bool()>& Default) {
  InputScope input;
  if (E->type() == QEvent::Leave) {
    // Leaving a widget ends the hover only if it lies in this control, since another widget may
    // have taken it already. During a capture the hover stays as it was.
    if (gHover != nullptr && (gHover == Control || Control->ContainsControl(gHover)) && gCapture == nullptr)
      SetHover(nullptr);
    return Default ? Default() : true;
  }
  // Entering sets no hover; the move that follows does, once it is known which control is under
  // the pointer.
  if (E->type() == QEvent::Enter) return Default ? Default() : true;
  if (E->type() == QEvent::Wheel) {
    auto* we = static_cast<QWheelEvent*>(E);
    gModifiers = we->modifiers();
    gButtons = we->buttons();
    const QPoint g = we->globalPosition().toPoint();
    gCursorPos = {g.x(), g.y()};
    // The vertical movement counts first; the horizontal one is used when there is no vertical
    // one.
    const int delta = we->angleDelta().y() != 0 ? we->angleDelta().y() : we->angleDelta().x();
    TMessage m;
    m.Msg = WM_MOUSEWHEEL;
    // The low word holds keys and buttons, the high word the signed distance in 16 bits. The cast
    // through Word prevents sign extension: -120 becomes 0xFF88 and so 0xFF880000 before the low
    // word is added.
    m.WParam = (MouseKeys() & 0xFFFF) | (static_cast<NativeUInt>(static_cast<Word>(static_cast<SmallInt>(delta))) << 16);
    // The wheel message carries screen coordinates, unlike the button and move messages below,
    // which use the target's client coordinates.
    m.LParam = MakeLParam(g.x(), g.y());
    bool handled = false;
    // The application's hook sees the wheel before the control does and can keep it from the
    // control by setting handled.
    if (Application != nullptr && Application->OnMessage) Guarded([&] { Application->OnMessage(m, handled); });
    if (handled) {
      E->accept();
      return true;
    }
    NativeDefault d{&m, Default};
    NativeDefaultScope scope(d);
    Guarded([&] { Control->WindowProc(m); });
    E->accept();
    return true;
  }
  auto* me = static_cast<QMouseEvent*>(E);
  // The extra (back and forward) buttons are no left button: they reach only
  // the application's message hook.
  if (me->button() == Qt::BackButton || me->button() == Qt::ForwardButton) {
    // The release of such a button is swallowed without a message, and a double click counts as
    // one more press.
    if (E->type() == QEvent::MouseButtonPress || E->type() == QEvent::MouseButtonDblClick) {
      const QPoint g = me->globalPosition().toPoint();
      TMessage m;
      m.Msg = WM_XBUTTONDOWN;
      const NativeUInt which = me->button() == Qt::BackButton ? 0x20 : 0x40;
      m.WParam = (MouseKeys() & 0xFFFF) | which;
      m.LParam = MakeLParam(g.x(), g.y());
      bool handled = false;
      if (Application != nullptr && Application->OnMessage) Guarded([&] { Application->OnMessage(m, handled); });
    }
    E->accept();
    return true;
  }
  // Recorded before any handler runs, because drag tests, hit tests and the Windows-style routines
  // read these values.
  gModifiers = me->modifiers();
  gButtons = me->buttons();
  const QPoint g = me->globalPosition().toPoint();
  gCursorPos = {g.x(), g.y()};
  const QEvent::Type type = E->type();

  // A drag owns the mouse: below the threshold a release is still a click.
  if (gDrag.Source != nullptr) {
    if (type == QEvent::MouseMove) {
      if (!gDrag.Active) {
        // Either direction is enough. With a threshold of 5 and a start at (100, 100), (104, 104)
        // is still a click while (105, 100) starts the drag.
        if (std::abs(gCursorPos.X - gDrag.Start.X) >= gDrag.Threshold ||
            std::abs(gCursorPos.Y - gDrag.Start.Y) >= gDrag.Threshold)
          ActivateDrag();
      } else {
        DragMoveTo(gCursorPos);
      }
      // If the start handler ended the drag at once, Active is false again and the move goes on as
      // an ordinary one.
      if (gDrag.Active) return true;
    } else if (type == QEvent::MouseButtonRelease) {
      if (gDrag.Active) {
        // The release that ends a running drag belongs to the drag: the capture is given up and
        // the control gets no button-up message.
        StopDragging(true);
        if (gCapture != nullptr) SetCaptureControl(nullptr);
        return true;
      }
      // The pending drag is dropped and the release goes on to the control as the end of a click.
      gDrag = DragState{};
    }
  }

  TControl* target = Control;
  if (gCapture != nullptr) {
    target = gCapture;
  } else if (Control->WindowImpl() != nullptr) {
    // A graphic child takes the input over it (a native control's too: the
    // platform's control then does not see it).
    const TPoint local = Control->ScreenToClient(gCursorPos);
    if (TControl* child = Control->ControlAtPos(local, false, false)) target = child;
  }
  // During a capture the hover does not follow the pointer. A release does not change it either.
  if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress) {
    if (gCapture == nullptr) SetHover(target);
  }
  // Relative to the control that gets the message, not to the widget. Under capture the pointer
  // may lie outside it, and the coordinates can then be negative.
  const TPoint local = target->ScreenToClient(gCursorPos);
  TMessage m;
  m.Msg = MouseMessageOf(type, me->button(), target->ControlStyle().Contains(csDoubleClicks));
  m.WParam = MouseKeys();
  m.LParam = MakeLParam(local.X, local.Y);
  const bool own = target == Control;
  // The platform's handling belongs to the widget's own control. A graphic child or another
  // control with the capture gets an empty default, which counts as run but does nothing.
  NativeDefault d{&m, own ? Default : std::function<bool()>()};
  NativeDefaultScope scope(d);
  Guarded([&] { target->WindowProc(m); });
  if (type == QEvent::MouseMove) {
    UpdateCursor(target);
    Guarded([&] { Application->HintMouseMessage(target, gCursorPos); });
  }
  (void)Source;
  E->accept();
  return true;
}

// ---- keys -------------------------------------------------------------------------

bool RouteKey(TWinControl* Control, QEvent* E, const std::function<bool()>& Default) {
  InputScope input;
  auto* ke = static_cast<QKeyEvent*>(E);
  gModifiers = ke->modifiers();
  const Word vk = VirtualKeyFromQt(ke->key(), ke->modifiers());
  const bool alt = (ke->modifiers() & Qt::AltModifier) != 0;
  if (E->type() == QEvent::KeyRelease) {
    TMessage up;
    up.Msg = alt ? WM_SYSKEYUP : WM_KEYUP;
    up.WParam = vk;
    NativeDefault d{&up, Default};
    NativeDefaultScope scope(d);
    Guarded([&] { Control->WindowProc(up); });
    E->accept();
    return true;
  }
  // Dialog keys first (Tab, Enter, Escape, arrows the control does not want).
  TMessage cn;
  cn.Msg = CN_KEYDOWN;
  cn.WParam = vk;
  Guarded([&] { Control->WindowProc(cn); });
  // A nonzero result means that a dialog key was used up, so neither a key-down nor a character
  // message follows.
  if (cn.Result != 0) {
    E->accept();
    return true;
  }
  const QString text = ke->text();
  // The Delete key can carry the character 0x7F as its text; it is no typed character.
  bool hasText = !text.isEmpty() && text[0].unicode() != 0x7F;
  // Shortcut-style control characters without Ctrl come from special keys only.
  if (hasText && text[0].unicode() < 0x20 && !(ke->modifiers() & Qt::ControlModifier) && vk != VK_RETURN &&
      vk != VK_BACK && vk != VK_TAB && vk != VK_ESCAPE)
    hasText = false;
  bool keyDownDefaultRan = false;
  TMessage kd;
  kd.Msg = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  kd.WParam = vk;
  // A key-down handler may run a nested loop in which other keys are routed. Each call therefore
  // works with a cleared flag and puts the outer value back afterwards.
  const bool outerTaken = gKeyTakenAsShortCut;
  gKeyTakenAsShortCut = false;
  {
    NativeDefault d{&kd, [&] {
                      keyDownDefaultRan = true;
                      // A key with text leaves the platform's handling to its character message
                      // below, or the widget would insert the text twice. Keys without text, such
                      // as the arrows, get it here.
                      return hasText || !Default ? true : Default();
                    }};
    NativeDefaultScope scope(d);
    Guarded([&] { Control->WindowProc(kd); });
  }
  const bool taken = gKeyTakenAsShortCut;
  gKeyTakenAsShortCut = outerTaken;
  // The command may have closed the window: nothing of the key is left to do.
  if (taken) {
    E->accept();
    return true;
  }
  (void)keyDownDefaultRan;
  // Alt with a character is an accelerator: the form gets it in upper case to look for a matching
  // caption, and no WM_CHAR is sent, so a text field does not insert it.
  if (alt && !text.isEmpty()) {
    if (TCustomForm* form = GetParentForm(Control)) {
      const WideChar ch = static_cast<WideChar>(text[0].toUpper().unicode());
      Guarded([&] { form->Perform(CM_DIALOGCHAR, ch, 0); });
    }
    E->accept();
    return true;
  }
  if (hasText) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      const WideChar original = static_cast<WideChar>(text[i].unicode());
      TMessage c;
      c.Msg = WM_CHAR;
      c.WParam = original;
      const bool last = i + 1 == text.size();
      NativeDefault d{&c, [&, last] {
                        // The platform's event holds the whole text, so its default runs once,
                        // with the last character. A key that gives "ab" sends two WM_CHAR
                        // messages but inserts "ab" only once.
                        if (!last) return true;
                        if (c.WParam == original) return Default ? Default() : true;
                        // A handler changed the character: the control gets that one.
                        QKeyEvent changed(QEvent::KeyPress, ke->key(), ke->modifiers(),
                                          QString(QChar(static_cast<char16_t>(c.WParam))));
                        QWidget* w = Control->WindowImpl() ? Control->WindowImpl()->ClientWidget() : nullptr;
                        if (w != nullptr) {
                          // Straight to the widget: the key went through the messages once.
                          gBypassRouting = true;
                          QCoreApplication::sendEvent(w, &changed);
                          gBypassRouting = false;
                        }
                        return true;
                      }};
      NativeDefaultScope scope(d);
      Guarded([&] { Control->WindowProc(c); });
    }
  }
  E->accept();
  return true;
}

// A control counts as dying as soon as one of its parents is being destroyed, even if its own turn
// has not come yet.
bool Dying(const TControl* C) {
  for (; C != nullptr; C = C->Parent())
    if (C->ComponentState().Contains(csDestroying)) return true;
  return false;
}

bool RouteFocus(TWinControl* Control, QEvent* E, const std::function<bool()>& Default) {
  // The widget handles the change first, so the platform's focus is settled before the controls'
  // handlers run.
  const bool result = Default ? Default() : true;
  if (E->type() == QEvent::FocusIn && !Dying(Control)) {
    auto* fe = static_cast<QFocusEvent*>(E);
    // When a window merely becomes active again, the remembered control stays the focused one. A
    // focus loss does not clear it either, so it survives a switch to another program.
    if (fe->reason() != Qt::ActiveWindowFocusReason || gFocused == nullptr) SetFocusedControl(Control);
  }
  return result;
}

// ---- surfaces --------------------------------------------------------------------

namespace {
// Surfaces lent to controls for the time they are painted, kept by address. They hold a painter
// they do not own, so each binding must be removed before that painter ends.
std::map<const TControl*, Surface>& Bindings() {
  static std::map<const TControl*, Surface> b;
  return b;
}
}  // namespace

void BindControlSurface(TControl* Control, const Surface& S) { Bindings()[Control] = S; }
void UnbindControlSurface(TControl* Control) { Bindings().erase(Control); }

bool ControlSurface(TControl* Control, Surface& S) {
  // A bound surface wins over the control's own window, which lets a control be painted somewhere
  // else. A graphic control without a binding has no surface.
  auto it = Bindings().find(Control);
  if (it != Bindings().end()) {
    S = it->second;
    return true;
  }
  if (auto* w = dynamic_cast<TWinControl*>(Control); w != nullptr && w->WindowImpl() != nullptr)
    return w->WindowImpl()->ClientSurface(S);
  return false;
}

// ---- the window widget -------------------------------------------------------------

namespace {
// Mouse, key and focus events of a window or native widget go to the
// control as messages; Default is the platform's handling of the input,
// Focus the handling of focus changes. False for other events.
bool RouteInput(TWinControl* C, QWidget* W, QEvent* E, const std::function<bool()>& Default,
                const std::function<bool()>& Focus, bool& Result) {
  // Two answers come back: the return value says whether the event was one of these, and Result is
  // what the widget's event function should then return.
  switch (E->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
      Result = RouteMouse(C, W, E, Default);
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      Result = RouteKey(C, E, Default);
      return true;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      Result = RouteFocus(C, E, Focus);
      return true;
    case QEvent::ContextMenu:
      // Context menus come from the right button's release, as WM_CONTEXTMENU.
      E->accept();
      Result = true;
      return true;
    default:
      return false;
  }
}
}  // namespace

namespace {
// The widgets whose events are being handled, innermost last. A QPointer becomes null when its
// widget is deleted, so an entry does no harm if a handler deletes the widget.
std::vector<QPointer<QWidget>>& DispatchStack() {
  static std::vector<QPointer<QWidget>> s;
  return s;
}
}  // namespace

DispatchScope::DispatchScope(QWidget* W) { DispatchStack().emplace_back(W); }
DispatchScope::~DispatchScope() { DispatchStack().pop_back(); }

// True if an event of the widget or of something inside it is still being handled.
// TWindowImpl::Destroy asks this before it deletes: the platform would otherwise return into a
// deleted object.
bool Dispatching(const QWidget* W) {
  for (const QPointer<QWidget>& d : DispatchStack())
    for (const QWidget* p = d.data(); p != nullptr; p = p->parentWidget())
      if (p == W) return true;
  return false;
}

namespace vcl {
TExternalDropData ExternalDropData(const QMimeData* Mime) {
  TExternalDropData data;
  if (Mime == nullptr) return data;
  data.HasText = Mime->hasText();
  if (data.HasText) data.Text = Mime->text().toStdU16String();
  // Only the first of several links is passed on.
  if (Mime->hasUrls() && !Mime->urls().isEmpty()) {
    data.HasURL = true;
    data.URL = Mime->urls().front().toString().toStdU16String();
    // Browsers give the link's title as the "text/x-moz-url" second line.
    const QByteArray moz = Mime->data(QStringLiteral("text/x-moz-url"));
    if (!moz.isEmpty()) {
      const QStringList lines = QString::fromUtf16(reinterpret_cast<const char16_t*>(moz.constData()),
                                                   moz.size() / 2).split(QLatin1Char('\n'));
      if (lines.size() > 1) data.Title = lines.at(1).trimmed().toStdU16String();
    }
  }
  return data;
}
}  // namespace vcl

namespace {
void ApplyOwnerOfOwned(QWidget* Owner);
}  // namespace

Window::Window(TWindowImpl* I, QWidget* Parent, Qt::WindowFlags Flags) : QWidget(Parent, Flags), Impl(I) {
  // Without tracking Qt reports moves only while a button is down, and hover, cursors and hints
  // would stand still.
  setMouseTracking(true);
  // Forms take drops from other programs when they ask for them.
  if (Parent == nullptr) setAcceptDrops(true);
  setFocusPolicy(Qt::NoFocus);
  // Qt need not clear the background, because paintEvent has the control paint the whole window.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

Window::~Window() { Impl = nullptr; }

bool Window::event(QEvent* E) {
  DispatchScope scope(this);
  // Before the control is connected and once it is going, the widget acts as a plain one and no
  // handler is called.
  if (Impl == nullptr || Impl->Control == nullptr || Dying(Impl->Control)) return QWidget::event(E);
  TWinControl* c = Impl->Control;
  auto base = [this, E] { return QWidget::event(E); };
  switch (E->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
      const bool active = E->type() == QEvent::WindowActivate;
      Guarded([&] {
        c->Perform(WM_NCACTIVATE, active ? 1 : 0, 0);
        c->Perform(WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
      });
      return base();
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* f = dynamic_cast<TCustomForm*>(c);
      auto* de = static_cast<QDropEvent*>(E);
      // A form without a drag-over handler refuses foreign drags outright. With one, each enter,
      // move and drop asks it again, so a drop needs a fresh acceptance.
      if (f == nullptr || !f->OnExternalDragOver) {
        E->ignore();
        return true;
      }
      const TExternalDropData data = vcl::ExternalDropData(de->mimeData());
      // The pointer of a drag from another program is where the drop lands,
      // so that the form can tell which of its controls is under it.
      const QPoint g = mapToGlobal(de->position().toPoint());
      gCursorPos = {g.x(), g.y()};
      bool accept = false;
      Guarded([&] { f->OnExternalDragOver(data, accept); });
      if (!accept) {
        E->ignore();
        return true;
      }
      de->acceptProposedAction();
      if (E->type() == QEvent::Drop && f->OnExternalDrop) Guarded([&] { f->OnExternalDrop(data); });
      return true;
    }
    case QEvent::Show:
      if (isWindow()) {
        // Showing is the moment when the platform window exists: this window gets its owner, and
        // windows it owns that were made earlier are attached to it.
        ApplyOwner(*Impl);
        ApplyOwnerOfOwned(this);
      }
      return base();
    case QEvent::Close:
      // The form decides (OnCloseQuery, OnClose); the window only hides.
      E->ignore();
      if (auto* f = dynamic_cast<TCustomForm*>(c)) Guarded([&] { f->Close(); });
      return true;
    case QEvent::Resize:
    case QEvent::Move:
      if (isWindow()) {
        const QRect g = geometry();
        // The user or the desktop moved the window, so the control follows. Without the
        // comparison, a change that came from the control would go back to it and round again.
        // Child windows are placed by their controls and need none of this.
        if (g.x() != c->Left() || g.y() != c->Top() || g.width() != c->Width() || g.height() != c->Height())
          Guarded([&] { c->SetBounds(g.x(), g.y(), g.width(), g.height()); });
      }
      return base();
    default: {
      bool result = false;
      // The window's own input has no platform handling to run.
      if (RouteInput(c, this, E, nullptr, base, result)) return result;
      return base();
    }
  }
}

// Paints in three steps: the non-client band with WM_NCPAINT, then for a window without a native
// widget the background with WM_ERASEBKGND and the content with WM_PAINT. The device contexts are
// bound to the painter just for their step, since it ends with this function.
void Window::paintEvent(QPaintEvent*) {
  DispatchScope scope(this);
  if (Impl == nullptr || Impl->Control == nullptr || Dying(Impl->Control)) return;
  // Kept locally because a handler may destroy the window, which sets the member to null.
  TWindowImpl* impl = Impl;
  TWinControl* c = impl->Control;
  QPainter p(this);
  impl->OuterPainter = &p;
  const int b = impl->Border;
  // Under a native control the window shows the control's colour wherever
  // the native one leaves its background (check boxes, button corners).
  if (impl->Inner) p.fillRect(rect(), ToQColor(c->Color()));
  // The non-client band: the whole window, for the control to paint.
  impl->WindowDC.Impl()->Bound = Surface{&p, QPoint(0, 0), size(), QRegion()};
  impl->WindowDC.Impl()->HasBound = true;
  impl->WindowDC.ResetClip();
  Guarded([&] { c->Perform(WM_NCPAINT, 1, 0); });
  impl->WindowDC.Impl()->HasBound = false;
  impl->WindowDC.ResetClip();
  if (!impl->Inner) {
    // The client area lies inside the border on both sides: 100 pixels with a border of 2 leave
    // 96. A window smaller than its borders gets 0, not a negative size.
    const QSize client(std::max(0, width() - 2 * b), std::max(0, height() - 2 * b));
    impl->ClientDC.Impl()->Bound = Surface{&p, QPoint(b, b), client, QRegion()};
    impl->ClientDC.Impl()->HasBound = true;
    impl->ClientDC.ResetClip();
    Guarded([&] { c->Perform(WM_ERASEBKGND, reinterpret_cast<NativeUInt>(&impl->ClientDC), 0); });
    impl->ClientDC.ResetClip();
    Guarded([&] { c->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(&impl->ClientDC), 0); });
    impl->ClientDC.Impl()->HasBound = false;
    impl->ClientDC.ResetClip();
  }
  // A null member means that the window was taken down during painting, and the state is then left
  // alone.
  if (Impl != nullptr) impl->OuterPainter = nullptr;
}

// Routes an event of a native widget placed inside a window. Base is the widget's own handling; it
// runs directly when there is no control to ask or when the event was made by RouteKey, otherwise
// when the control lets its message reach the default.
bool RouteNativeEvent(TWindowImpl* Impl, QWidget* W, QEvent* E, const std::function<bool()>& Base) {
  DispatchScope scope(W);
  // What the platform does while a window goes reaches no handler.
  if (Impl == nullptr || Impl->Control == nullptr || gBypassRouting || Dying(Impl->Control)) return Base();
  TWinControl* c = Impl->Control;
  switch (E->type()) {
    case QEvent::Paint: {
      // From here ClientSurface may open a painter on the widget, which it does at the first
      // drawing request.
      Impl->InnerPainting = true;
      Impl->InnerPaintDevice = W;
      TMessage m;
      m.Msg = WM_PAINT;
      bool result = true;
      NativeDefault d{&m, [&] {
                        // The platform paints first; a painter the control began
                        // before the default must end for it.
                        if (Impl->InnerPainter != nullptr) {
                          delete Impl->InnerPainter;
                          Impl->InnerPainter = nullptr;
                        }
                        result = Base();
                        return result;
                      }};
      {
        NativeDefaultScope scope(d);
        Guarded([&] { c->WindowProc(m); });
      }
      // A painter opened after the default, or without it, must end before the paint event
      // returns.
      if (Impl->InnerPainter != nullptr) {
        delete Impl->InnerPainter;
        Impl->InnerPainter = nullptr;
      }
      Impl->InnerPainting = false;
      Impl->InnerPaintDevice = nullptr;
      return true;
    }
    default: {
      bool result = false;
      if (RouteInput(c, W, E, Base, Base, result)) return result;
      return Base();
    }
  }
}

namespace {

// The top-level windows that have an owner, followed when the owner's window
// is made again or goes first.
std::vector<TWindowImpl*>& OwnedWindows() {
  static std::vector<TWindowImpl*> owned;
  return owned;
}

void ForgetOwned(TWindowImpl& Impl) {
  auto& owned = OwnedWindows();
  owned.erase(std::remove(owned.begin(), owned.end(), &Impl), owned.end());
}

// Keeps the list in step with the parameters: a window is listed once while it names an owner and
// removed when it names none. It must be called after each change of WndParent.
void TrackOwned(TWindowImpl& Impl) {
  auto& owned = OwnedWindows();
  const bool listed = std::find(owned.begin(), owned.end(), &Impl) != owned.end();
  if (Impl.Params.WndParent != 0 && !listed) owned.push_back(&Impl);
  if (Impl.Params.WndParent == 0 && listed) ForgetOwned(Impl);
}

}  // namespace

// Makes the outer widget of a control from its creation parameters and connects the two. The
// widget keeps a pointer to Impl, which must therefore stay where it is until Destroy cuts the
// link.
void CreateOuter(TWinControl* Control, TWindowImpl& Impl, const TCreateParams& Params) {
  EnsureApplication();
  Impl.Control = Control;
  Impl.Params = Params;
  const bool topLevel = Control->Parent() == nullptr;
  QWidget* parentWidget = nullptr;
  Qt::WindowFlags flags = Qt::Widget;
  if (topLevel) {
    flags = Qt::Window;
    if ((Params.Style & WS_POPUP) || !(Params.Style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    if (Params.ExStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    if (Params.ExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    if (Params.ExStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
    // The platform draws the frame of a top-level window, so there is no border inside the widget.
    Impl.Border = 0;
  } else {
    TWindowImpl* pi = Control->Parent()->WindowImpl();
    parentWidget = pi != nullptr ? pi->Outer.data() : nullptr;
    // The sunken edge takes 2 pixels and wins over the plain border of 1. Client coordinates start
    // behind this width in layout, painting and hit tests.
    Impl.Border = (Params.ExStyle & WS_EX_CLIENTEDGE) ? 2 : (Params.Style & WS_BORDER) ? 1 : 0;
  }
  auto* w = new Window(&Impl, parentWidget, flags);
  if (Params.ExStyle & WS_EX_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  Impl.Outer = w;
  // The handle must exist before the property is set, because ControlOfWidget uses it to find the
  // control.
  Impl.Handle = RegisterWindow(Control);
  w->setProperty("vclHandle", QVariant::fromValue<qulonglong>(Impl.Handle));
  if (topLevel) w->setWindowTitle(ToQString(Params.Caption));
  w->setFont(ToQFont(*Control->Font()));
  if (topLevel) TrackOwned(Impl);
}

namespace {

// The owner's top-level widget, null when the owner has no window now (or
// names the window itself).
QWidget* OwnerWidget(const TWindowImpl& Impl) {
  if (Impl.Params.WndParent == 0 || !Impl.Outer) return nullptr;
  TWinControl* owner = WindowOf(Impl.Params.WndParent);
  TWindowImpl* oi = owner != nullptr ? owner->WindowImpl() : nullptr;
  if (oi == nullptr || !oi->Outer) return nullptr;
  // The owner may name a control inside a form; what counts is the top-level window around it.
  QWidget* top = oi->Outer->window();
  return top == Impl.Outer.data() ? nullptr : top;
}

}  // namespace

void ApplyOwner(TWindowImpl& Impl) {
  if (!Impl.Outer || !Impl.Outer->isWindow()) return;
  // The platform window is made when the widget first shows; the owner is
  // given to it then (the Show event comes before the window maps).
  QWindow* win = Impl.Outer->windowHandle();
  if (win == nullptr) return;
  QWidget* ow = OwnerWidget(Impl);
  QWindow* owner = ow != nullptr ? ow->windowHandle() : nullptr;
  // A chain of owners leading back to the window would put it above itself.
  for (QWindow* p = owner; p != nullptr; p = p->transientParent())
    if (p == win) {
      owner = nullptr;
      break;
    }
  // Never a parent widget: that would own the form's window and delete it
  // with the owner's.
  if (win->transientParent() != owner) win->setTransientParent(owner);
}

void UpdateOwner(TWinControl* Control) {
  TWindowImpl* impl = Control != nullptr ? Control->WindowImpl() : nullptr;
  if (impl == nullptr || !impl->Outer || !impl->Outer->isWindow()) return;
  TCreateParams params;
  // The parameters are asked for afresh, but only the owner is taken from them; the window keeps
  // its styles and is not made again.
  TControlAccess::CreateParams(Control, params);
  impl->Params.WndParent = params.WndParent;
  TrackOwned(*impl);
  ApplyOwner(*impl);
}

namespace {

// Windows shown after the owner hide behind nothing of it: an owner whose
// platform window was made after its owned window's takes them on now.
void ApplyOwnerOfOwned(QWidget* Owner) {
  for (TWindowImpl* o : std::vector<TWindowImpl*>(OwnedWindows()))
    if (OwnerWidget(*o) == Owner) ApplyOwner(*o);
}

// The windows owned by a window that goes: to the control's new window when
// it is made again, else to the main form's, else to none (never to a
// window that is gone).
void HandOverOwned(TWindowImpl& Gone) {
  // Needs the handle and the control of the window that goes, so Destroy calls it before clearing
  // them.
  if (Gone.Handle == 0) return;
  TWinControl* control = Gone.Control;
  TWindowImpl* remade = control != nullptr ? control->WindowImpl() : nullptr;
  HWND next = 0;
  if (remade != nullptr && remade != &Gone && remade->Outer) {
    next = remade->Handle;
  } else if (Application != nullptr) {
    TCustomForm* main = Application->MainForm();
    if (main != nullptr && main != control && main->HandleAllocated() && main->WindowImpl() != &Gone)
      next = main->WindowImpl()->Handle;
  }
  // The loop runs over a copy because TrackOwned can remove entries from the list.
  for (TWindowImpl* o : std::vector<TWindowImpl*>(OwnedWindows())) {
    if (o == &Gone || o->Params.WndParent != Gone.Handle) continue;
    // The window that takes over may itself be one of those owned; it then gets no owner instead
    // of itself.
    o->Params.WndParent = next == o->Handle ? 0 : next;
    TrackOwned(*o);
    ApplyOwner(*o);
  }
}

}  // namespace

void SyncNativeLook(TWinControl* Control) {
  TWindowImpl* impl = Control->WindowImpl();
  // Just for native widgets: other windows paint with the control's font and colours themselves.
  if (impl == nullptr || !impl->Inner) return;
  QWidget* w = impl->Inner;
  w->setFont(ToQFont(*Control->Font()));
  QPalette pal = w->palette();
  const QColor back = ToQColor(Control->Color());
  const QColor text = ToQColor(Control->Font()->Color());
  // Native widgets take their background from different palette roles, so all three get the
  // control's colour; the same goes for the three text roles.
  pal.setColor(QPalette::Base, back);
  pal.setColor(QPalette::Window, back);
  pal.setColor(QPalette::Button, back);
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::ButtonText, text);
  pal.setColor(QPalette::Highlight, ToQColor(clHighlight));
  pal.setColor(QPalette::HighlightedText, ToQColor(clHighlightText));
  w->setPalette(pal);
}

// Puts a native widget into a window made by CreateOuter, which must have run before because the
// handle is copied from there.
void AttachInner(TWindowImpl& Impl, QWidget* Inner) {
  Impl.Inner = Inner;
  Inner->setProperty("vclHandle", QVariant::fromValue<qulonglong>(Impl.Handle));
  Inner->setMouseTracking(true);
  // The mouse events of a scroll area arrive at its viewport, which needs tracking of its own.
  if (auto* sa = qobject_cast<QAbstractScrollArea*>(Inner)) sa->viewport()->setMouseTracking(true);
  // Placed beneath its siblings, so that the windows of child controls stay visible above it.
  Inner->lower();
  SyncNativeLook(Impl.Control);
  Inner->show();
}

}  // namespace vcl

// ---- TWindowImpl ----------------------------------------------------------------------

QWidget* TWindowImpl::ClientWidget() const {
  if (Inner) return Inner.data();
  return Outer.data();
}

// Supplies the painter for the client area while the window paints: the outer painter for a plain
// window, or one opened on demand for a native widget. At other times it gives false and asks for
// a repaint, so drawing code must be able to run again from the paint message.
bool TWindowImpl::ClientSurface(vcl::Surface& S) {
  if (OuterPainter != nullptr && !Inner) {
    S.Painter = OuterPainter;
    S.Origin = QPoint(Border, Border);
    S.Size = QSize(std::max(0, Outer->width() - 2 * Border), std::max(0, Outer->height() - 2 * Border));
    S.Clip = QRegion();
    return true;
  }
  if (InnerPainting && InnerPaintDevice != nullptr) {
    if (InnerPainter == nullptr) InnerPainter = new QPainter(InnerPaintDevice);
    S.Painter = InnerPainter;
    S.Origin = QPoint(0, 0);
    S.Size = InnerPaintDevice->size();
    S.Clip = QRegion();
    return true;
  }
  // Outside painting nothing is drawn; the control paints itself again soon.
  if (Outer) Outer->update();
  return false;
}

void TWindowImpl::SyncGeometry() {
  if (!Outer || Control == nullptr) return;
  if (Outer->isWindow()) {
    // Setting an unchanged geometry is avoided, as top-level windows report their geometry back to
    // the control.
    if (Outer->geometry() != QRect(Control->Left(), Control->Top(), Control->Width(), Control->Height()))
      Outer->setGeometry(Control->Left(), Control->Top(), Control->Width(), Control->Height());
  } else {
    Integer pb = 0;
    if (Control->Parent() != nullptr && Control->Parent()->WindowImpl() != nullptr)
      pb = Control->Parent()->WindowImpl()->Border;
    // Widgets are placed from the outer corner of the parent, controls from its client corner:
    // Left 10 in a parent with a border of 2 becomes 12.
    Outer->setGeometry(pb + Control->Left(), pb + Control->Top(), Control->Width(), Control->Height());
  }
  if (Inner) {
    const TRect cr = Control->ClientRect();
    Inner->setGeometry(Border, Border, cr.Width(), cr.Height());
  }
}

void TWindowImpl::SyncVisible() {
  if (!Outer || Control == nullptr) return;
  // The widget's own state, not whether it shows: a child hidden while its
  // parent is not shown yet must stay hidden when the parent shows.
  if (Outer->isHidden() == Control->Visible()) Outer->setVisible(Control->Visible());
}

void TWindowImpl::SyncEnabled() {
  if (!Outer || Control == nullptr) return;
  Outer->setEnabled(Control->Enabled());
}

TWindowImpl::~TWindowImpl() { vcl::ForgetOwned(*this); }

// Takes the window down in a fixed order: owned windows are passed on while the handle is still
// known, then the control and the handle are cut off, and the widgets go last. A second call finds
// nothing left to do.
void TWindowImpl::Destroy() {
  vcl::ForgetOwned(*this);
  vcl::HandOverOwned(*this);
  // Events the platform sends while the widgets go reach no control.
  Control = nullptr;
  if (Handle != 0) vcl::UnregisterWindow(Handle);
  Handle = 0;
  if (Outer) {
    if (auto* w = dynamic_cast<vcl::Window*>(Outer.data())) w->Impl = nullptr;
    QWidget* o = Outer.data();
    // Cleared before the widget is hidden, so anything that runs because of it already finds no
    // window.
    Outer = nullptr;
    Inner = nullptr;
    o->hide();
    if (vcl::Dispatching(o)) {
      // The platform is still handling an event of the widget or of one
      // inside it: the widgets go once the loop runs again, cut off from the
      // control (and silent) meanwhile.
      QList<QWidget*> widgets = o->findChildren<QWidget*>();
      widgets.push_back(o);
      for (QWidget* w : widgets) {
        if (auto* win = dynamic_cast<vcl::Window*>(w)) win->Impl = nullptr;
        if (auto* link = dynamic_cast<vcl::NativeLink*>(w)) link->FImpl = nullptr;
        w->blockSignals(true);
      }
      o->deleteLater();
    } else {
      delete o;
    }
  }
}

// ---- the Windows-style routines --------------------------------------------------------

TPoint GetCursorPos() { return vcl::gCursorPos; }

TShiftState KeyboardStateToShiftState() { return vcl::ShiftFromQt(vcl::gModifiers, vcl::gButtons); }

TControl* FindDragTarget(TPoint ScreenPos, bool AllowDisabled) { return vcl::ControlAtScreen(ScreenPos, AllowDisabled); }

TWinControl* FindControl(HWND Handle) { return vcl::WindowOf(Handle); }

bool GetCursorPos(TPoint& P) {
  P = vcl::gCursorPos;
  return true;
}

SmallInt GetKeyState(Integer VirtKey) {
  bool down = false;
  switch (VirtKey) {
    case VK_SHIFT: down = vcl::gModifiers & Qt::ShiftModifier; break;
    case VK_CONTROL: down = vcl::gModifiers & Qt::ControlModifier; break;
    case VK_MENU: down = vcl::gModifiers & Qt::AltModifier; break;
    case VK_LBUTTON: down = vcl::gButtons & Qt::LeftButton; break;
    case VK_RBUTTON: down = vcl::gButtons & Qt::RightButton; break;
    case VK_MBUTTON: down = vcl::gButtons & Qt::MiddleButton; break;
    default: break;
  }
  // Bit 15 is the sign bit of the 16-bit result, so a key that is down gives -32768; tests with <
  // 0 and with & 0x8000 both work. Keys not listed above are reported as up.
  return down ? static_cast<SmallInt>(0x8000 - 0x10000) : 0;
}

bool FlashWindow(HWND Wnd, bool) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  QApplication::alert(c->WindowImpl()->Outer.data());
  return true;
}

bool MessageBeep(Cardinal) {
  QApplication::beep();
  return true;
}

HWND GetFocus() {
  return vcl::gFocused != nullptr && vcl::gFocused->HandleAllocated() ? vcl::gFocused->Handle() : 0;
}

// A graphic control can hold the capture but has no handle, so the answer is then 0.
HWND GetCapture() {
  auto* w = dynamic_cast<TWinControl*>(vcl::gCapture);
  return w != nullptr && w->HandleAllocated() ? w->Handle() : 0;
}

HWND SetCapture(HWND Wnd) {
  const HWND old = GetCapture();
  // A handle that belongs to no control ends the current capture, as ReleaseCapture does.
  vcl::SetCaptureControl(vcl::WindowOf(Wnd));
  return old;
}

bool ReleaseCapture() {
  vcl::SetCaptureControl(nullptr);
  return true;
}

// A region lives on the heap until DeleteObject frees it or SetWindowRgn takes it over.
struct TRegionImpl {
  QRegion Region;
};

namespace {
QRegion PathRegion(const QPainterPath& Path) {
  // The curves become straight pieces with whole-number corners, so the outline is an
  // approximation.
  return QRegion(Path.toFillPolygon().toPolygon(), Qt::WindingFill);
}
}  // namespace

HRGN CreateRectRgn(Integer L, Integer T, Integer R, Integer B) {
  // This QRect constructor takes the last pixel inside, not the edge after it: (0, 0, 10, 10)
  // covers pixels 0 to 9, and (0, 0, 0, 0) gives an empty region.
  return new TRegionImpl{QRegion(QRect(QPoint(L, T), QPoint(R - 1, B - 1)))};
}

HRGN CreateRoundRectRgn(Integer L, Integer T, Integer R, Integer B, Integer EllipseW, Integer EllipseH) {
  QPainterPath path;
  // The ellipse is given by its full width and height, while Qt wants radii: 20 becomes 10.
  path.addRoundedRect(QRectF(L, T, R - L - 1, B - T - 1), EllipseW / 2.0, EllipseH / 2.0);
  return new TRegionImpl{PathRegion(path)};
}

HRGN CreateEllipticRgn(Integer L, Integer T, Integer R, Integer B) {
  return new TRegionImpl{QRegion(QRect(L, T, R - L, B - T), QRegion::Ellipse)};
}

HRGN CreatePolygonRgn(const std::vector<TPoint>& Points, Integer FillMode) {
  QPolygon poly;
  for (const TPoint& p : Points) poly << QPoint(p.X, p.Y);
  return new TRegionImpl{QRegion(poly, FillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill)};
}

Integer CombineRgn(HRGN Dest, HRGN A, HRGN B, Integer Mode) {
  if (Dest == nullptr || A == nullptr) return RGNERROR;
  // Built apart from Dest, so Dest may also be one of the operands. A missing B counts as an empty
  // region, and an unknown mode leaves Dest as it was.
  QRegion r;
  switch (Mode) {
    case RGN_AND: r = B ? A->Region & B->Region : QRegion(); break;
    case RGN_OR: r = B ? A->Region | B->Region : A->Region; break;
    case RGN_XOR: r = B ? A->Region ^ B->Region : A->Region; break;
    case RGN_DIFF: r = B ? A->Region - B->Region : A->Region; break;
    case RGN_COPY: r = A->Region; break;
    default: return RGNERROR;
  }
  Dest->Region = r;
  return r.isEmpty() ? NULLREGION : r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool PtInRegion(HRGN Rgn, Integer X, Integer Y) { return Rgn != nullptr && Rgn->Region.contains(QPoint(X, Y)); }

bool DeleteObject(HRGN Rgn) {
  delete Rgn;
  return Rgn != nullptr;
}

Integer SetWindowRgn(HWND Wnd, HRGN Rgn, bool Redraw) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr || c->WindowImpl() == nullptr) {
    // The region is taken over even when the call fails; the caller must not use or free it after
    // any call.
    delete Rgn;
    return 0;
  }
  TWindowImpl* impl = c->WindowImpl();
  if (Rgn == nullptr) {
    impl->HasRegion = false;
    impl->Region = QRegion();
    if (impl->Outer) impl->Outer->clearMask();
  } else {
    impl->HasRegion = true;
    // The window keeps a copy of the shape, so the handle can be freed right away.
    impl->Region = Rgn->Region;
    delete Rgn;
    if (impl->Outer && !(impl->Outer->isWindow() && vcl::Offscreen())) impl->Outer->setMask(impl->Region);
  }
  if (Redraw && impl->Outer) impl->Outer->update();
  return 1;
}

Integer GetWindowRgn(HWND Wnd, HRGN Dest) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr || Dest == nullptr || !c->WindowImpl()->HasRegion) return RGNERROR;
  Dest->Region = c->WindowImpl()->Region;
  return Dest->Region.rectCount() <= 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool FrameRgn(HDC DC, HRGN Rgn, TColor Color, Integer W, Integer H) {
  if (DC == nullptr || Rgn == nullptr) return false;
  // The region's boundary: its pixels that have a neighbour outside it.
  const QRegion& r = Rgn->Region;
  // A pixel is inside if the region also covers the pixels W to its left and right and H above and
  // below it. For a 10 by 10 square with W = H = 1 this leaves the middle 8 by 8, and the frame is
  // the ring of one pixel around it.
  const QRegion inner = r & r.translated(W, 0) & r.translated(-W, 0) & r.translated(0, H) & r.translated(0, -H);
  const QRegion frame = r - inner;
  for (const QRect& rect : frame) {
    // The colour stays in the context's brush after the call.
    DC->Brush()->SetColor(Color);
    DC->FillRect(vcl::FromQRect(rect));
  }
  return true;
}

HDC GetWindowDC(HWND Wnd) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return nullptr;
  // The context is part of the window and not made for the caller. ReleaseDC therefore frees
  // nothing and just removes the clipping the caller may have set.
  return &c->WindowImpl()->WindowDC;
}

HDC GetDC(HWND Wnd) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return nullptr;
  return &c->WindowImpl()->ClientDC;
}

Integer ReleaseDC(HWND, HDC DC) {
  if (DC != nullptr) DC->ResetClip();
  return 1;
}

bool GetWindowRect(HWND Wnd, TRect& R) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  const Integer b = c->WindowImpl()->Border;
  // The client origin lies behind the border, so the border is taken off again: an origin of (102,
  // 52) with a border of 2 gives a window at (100, 50).
  const TPoint o = c->ClientOrigin();
  R = Bounds(o.X - b, o.Y - b, c->Width(), c->Height());
  return true;
}

bool GetClientRect(HWND Wnd, TRect& R) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  R = c->ClientRect();
  return true;
}

bool InvalidateRect(HWND Wnd, const TRect* R, bool) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  QWidget* w = c->WindowImpl()->ClientWidget();
  if (w == nullptr) return false;
  if (R == nullptr)
    c->Invalidate();
  else
    w->update(vcl::ToQRect(*R).translated(c->WindowImpl()->Inner ? 0 : c->WindowImpl()->Border,
                                            c->WindowImpl()->Inner ? 0 : c->WindowImpl()->Border));
  return true;
}

bool IsWindowVisible(HWND Wnd) {
  TWinControl* c = vcl::WindowOf(Wnd);
  return c != nullptr && c->WindowImpl()->Outer && c->WindowImpl()->Outer->isVisible();
}

bool SetWindowPos(HWND Wnd, HWND, Integer X, Integer Y, Integer W, Integer H, Cardinal Flags) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  // Position and size are set in one call, with the current values standing in for a part that is
  // to stay. With both flags set the bounds are not touched.
  if (!(Flags & SWP_NOMOVE) || !(Flags & SWP_NOSIZE))
    c->SetBounds(Flags & SWP_NOMOVE ? c->Left() : X, Flags & SWP_NOMOVE ? c->Top() : Y,
                 Flags & SWP_NOSIZE ? c->Width() : W, Flags & SWP_NOSIZE ? c->Height() : H);
  QWidget* o = c->WindowImpl()->Outer.data();
  if (o == nullptr) return true;
  if (Flags & SWP_SHOWWINDOW) {
    // The attribute has to be set before the widget is shown, and it stays set afterwards.
    if (Flags & SWP_NOACTIVATE) o->setAttribute(Qt::WA_ShowWithoutActivating, true);
    o->show();
    if (!(Flags & SWP_NOZORDER)) vcl::RaiseWidget(o);
  }
  if (Flags & SWP_HIDEWINDOW) o->hide();
  return true;
}

bool ShowWindow(HWND Wnd, Integer Cmd) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  QWidget* o = c->WindowImpl()->Outer.data();
  // Read before the change: the result is the previous visibility, not success.
  const bool was = o->isVisible();
  if (Cmd == SW_HIDE) {
    o->hide();
  } else {
    if (Cmd == SW_SHOWNOACTIVATE || Cmd == SW_SHOWNA) o->setAttribute(Qt::WA_ShowWithoutActivating, true);
    o->show();
  }
  return was;
}

NativeInt GetWindowLong(HWND Wnd, Integer Index) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return 0;
  if (Index == GWL_STYLE) return static_cast<NativeInt>(c->WindowImpl()->Params.Style);
  if (Index == GWL_EXSTYLE) return static_cast<NativeInt>(c->WindowImpl()->Params.ExStyle);
  return 0;
}

namespace {

// Scroll bars exist here just for native widgets built on a scroll area; for other controls the
// result is null.
QScrollBar* NativeBar(TWinControl* C, bool Vertical) {
  if (C == nullptr || C->WindowImpl() == nullptr) return nullptr;
  auto* sa = qobject_cast<QAbstractScrollArea*>(C->WindowImpl()->Inner.data());
  if (sa == nullptr) return nullptr;
  return Vertical ? sa->verticalScrollBar() : sa->horizontalScrollBar();
}

}  // namespace

bool GetScrollBarInfo(HWND Wnd, Integer ObjectId, TScrollBarInfo& Info) {
  // Set first, so that each early return leaves the description of an invisible bar. A known
  // window without a bar is not an error and gives true.
  Info.rgstate[0] = STATE_SYSTEM_INVISIBLE;
  Info.rcScrollBar = {};
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  QScrollBar* bar = NativeBar(c, ObjectId == OBJID_VSCROLL);
  // Visibility is judged relative to the window, so the answer is the same while the window itself
  // is hidden.
  if (bar == nullptr || !bar->isVisibleTo(c->WindowImpl()->Outer)) return true;
  const QPoint tl = bar->mapToGlobal(QPoint(0, 0));
  Info.rcScrollBar = Bounds(tl.x(), tl.y(), bar->width(), bar->height());
  Info.rgstate[0] = bar->isEnabled() ? 0 : STATE_SYSTEM_UNAVAILABLE;
  Info.dxyLineButton = ObjectId == OBJID_VSCROLL ? bar->width() : bar->height();
  return true;
}

bool GetScrollInfo(HWND Wnd, Integer Bar, TScrollInfo& Info) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return false;
  if (Bar == SB_CTL) return false;
  QScrollBar* bar = NativeBar(c, Bar == SB_VERT);
  if (bar == nullptr) return false;
  // Windows counts the page inside the range: max = last position + page - 1.
  Info.nMin = bar->minimum();
  Info.nPage = static_cast<Cardinal>(bar->pageStep());
  // With a last position of 90 and a page of 10 this gives 99, and callers get the last position
  // back as nMax - nPage + 1. The fields are filled whatever fMask says.
  Info.nMax = bar->maximum() + bar->pageStep() - 1;
  Info.nPos = bar->value();
  Info.nTrackPos = bar->sliderPosition();
  return true;
}

Integer SetScrollInfo(HWND Wnd, Integer Bar, const TScrollInfo& Info, bool) {
  TWinControl* c = vcl::WindowOf(Wnd);
  if (c == nullptr) return 0;
  QScrollBar* bar = NativeBar(c, Bar == SB_VERT);
  if (bar == nullptr) return 0;
  // Only the position is taken over; the range and page stay as the native widget has set them. Qt
  // limits the value to the range, so the result can differ from the request: 120 with a maximum
  // of 90 returns 90.
  if (Info.fMask & SIF_POS) bar->setValue(Info.nPos);
  return bar->value();
}

Integer GetScrollPos(HWND Wnd, Integer Bar) {
  TScrollInfo info;
  info.fMask = SIF_POS;
  // A result of 0 can mean the first position as well as a missing bar.
  return GetScrollInfo(Wnd, Bar, info) ? info.nPos : 0;
}

Integer GetSystemMetrics(Integer Index) {
  switch (Index) {
    // The screen size comes from the Screen object; an index not listed gives 0.
    case SM_CXSCREEN: return Screen->Width();
    case SM_CYSCREEN: return Screen->Height();
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXFRAME: case SM_CYFRAME: return 8;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDRAG: case SM_CYDRAG: return DragThreshold;
    default: return 0;
  }
}
