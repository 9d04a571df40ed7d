// The window layer's inside: Qt types behind the public classes. Only the
// layer's own .cpp files include this header.
#pragma once

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdio>
#include <deque>
#include <functional>
#include <utility>
#include <map>
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

class TCustomImageList;
namespace VclTest {
class TFileDialogView;
}

struct TExternalDropData;
class QMimeData;

namespace vcl {

// Set when a key down was taken as a command's shortcut (its characters
// then are not sent); the key routing clears it before each key.
extern bool gKeyTakenAsShortCut;

// What another program's drag carries, as the forms' drop events see it.
TExternalDropData ExternalDropData(const QMimeData* Mime);

// The one QApplication of the process, made on first need.
void EnsureApplication();
// The offscreen platform of the tests has no stacking order, opacity or
// window shape; the layer keeps those as flags there.
bool Offscreen();
void RaiseWidget(QWidget* W);

QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& C);
QString ToQString(const WideString& S);
WideString FromQString(const QString& S);
QFont ToQFont(const TFont& Font);
QRect ToQRect(const TRect& R);
TRect FromQRect(const QRect& R);

// Runs F, handing any exception to Application->HandleException so that no
// exception crosses the platform's event handling.
void Guarded(const std::function<void()>& F);
void HandleLayerException(const std::exception& E);

// ---- native defaults -------------------------------------------------------
// While the layer dispatches a message that came from a platform event, the
// platform's own handling of that event waits here; DefaultHandler runs it
// when the control lets the message through.
struct NativeDefault {
  TMessage* Message = nullptr;
  std::function<bool()> Run;
  bool Ran = false;
  bool Result = false;
};
// Pushes D for the time of one dispatch.
class NativeDefaultScope {
public:
  explicit NativeDefaultScope(NativeDefault& D);
  ~NativeDefaultScope();
};
// Runs the waiting default of Message, if any; true when there was one.
bool RunNativeDefault(TMessage& Message);

// ---- window registry -------------------------------------------------------
HWND RegisterWindow(TWinControl* Control);
void UnregisterWindow(HWND Handle);
TWinControl* WindowOf(HWND Handle);
// The window control a platform widget belongs to (walking up its parents).
TWinControl* ControlOfWidget(QWidget* W);

// Handles wanted for controls parented after construction; made on the next
// turn of the message loop.
void ScheduleHandle(TWinControl* Control);
void CancelHandle(TWinControl* Control);
void CreatePendingHandles();

// ---- message queue, clock and timers --------------------------------------
void SchedulePostedFlush();
// Delivers the posted messages, in order, until the queue is empty.
void FlushPosted();
bool QueueEmpty();
UInt64 NowMs();
bool TestClockActive();
void UseTestClock(bool On);
void AdvanceTestClock(Cardinal Ms);
// Timers on the layer clock; a callback timer has no window.
using TimerKey = std::pair<HWND, NativeUInt>;
void StartTimer(HWND Wnd, NativeUInt Id, Cardinal Interval, std::function<void()> Callback);
void StopTimer(HWND Wnd, NativeUInt Id);
void StopTimersOf(HWND Wnd);
// Runs the idle work (OnIdle, action updates) once.
void RunIdle();

// Answers for modal forms in tests: each ShowModal takes the first answer,
// run once the form shows. With test answering on, a modal form without an
// answer closes at once with mrCancel and is counted (from the moment
// answering went on).
void PushModalAnswer(std::function<void(TCustomForm*)> Answer);
void SetTestAnswering(bool On);
Integer UnansweredModals();
// Whether test answering is on, and one more modal window closed for want of
// an answer.
bool TestAnswering();
void CountUnanswered();
// Takes the next answer of a dialog's queue in tests (true outside tests, Out
// left empty); without one the dialog counts as unanswered and is cancelled.
template <typename Answer>
inline bool TakeAnswer(std::deque<Answer>& Queue, Answer& Out, const char* What) {
  if (!vcl::TestAnswering()) return true;
  if (Queue.empty()) {
    std::fprintf(stderr, "vcl: %s shown in a test without an answer; cancelled\n", What);
    vcl::CountUnanswered();
    return false;
  }
  Out = std::move(Queue.front());
  Queue.pop_front();
  return true;
}
// The same for the file dialogs: each takes the first answer once it shows.
void PushFileDialogAnswer(std::function<void(VclTest::TFileDialogView&)> Answer);
void ClearFileDialogAnswers();
void ClearColorAndFontDialogAnswers();
void ClearPrintDialogAnswers();

// ---- input ------------------------------------------------------------------
TShiftState ShiftFromQt(Qt::KeyboardModifiers Mods, Qt::MouseButtons Buttons);
Word VirtualKeyFromQt(int Key, Qt::KeyboardModifiers Mods);
int QtKeyFromVirtualKey(Word Key);

// Routes a platform mouse event of a window widget to the controls: capture,
// graphic children, dragging, enter and leave. Default runs the platform's
// handling of the event (native controls).
// Whether the control or one of its parents is being destroyed.
bool Dying(const TControl* C);
// Whether a mouse or key event of the user is being handled now (native
// notifications then count as the user's doing).
bool InUserInput();
bool RouteMouse(TWinControl* Control, QWidget* Source, QEvent* E, const std::function<bool()>& Default);
bool RouteKey(TWinControl* Control, QEvent* E, const std::function<bool()>& Default);
bool RouteFocus(TWinControl* Control, QEvent* E, const std::function<bool()>& Default);
void ControlDestroyed(TControl* Control);
TControl* CaptureControl();
void SetCaptureControl(TControl* Control);
void SetFocusedControl(TWinControl* Control);
TWinControl* FocusedControl();
void StartDragging(TControl* Control, bool Immediate, Integer Threshold);
void StopDragging(bool Drop);
bool DragActive(const TControl* Control);
// The cursor shown over a control (its own, or the drag cursor).
void UpdateCursor(TControl* Control);
QCursor ToQCursor(TCursor Cursor);

// ---- painting ---------------------------------------------------------------
// Where a canvas draws: a painter (owned elsewhere) with an origin and the
// size of the surface.
struct Surface {
  QPainter* Painter = nullptr;
  QPoint Origin;
  QSize Size;
  QRegion Clip;  // surface coordinates; empty means the whole surface
};

}  // namespace vcl

struct TCanvasImpl {
  // A bitmap's image (the bitmap owns it) or an external painter surface.
  QImage* Image = nullptr;
  std::unique_ptr<QPainter> OwnPainter;
  vcl::Surface Bound;      // set while a control paints
  bool HasBound = false;
  TControl* Control = nullptr;  // a control canvas resolves through its control
  QRegion UserClip;        // surface coordinates; invalid while unclipped
  bool HasUserClip = false;

  // The painter and surface to draw with now; nullptr when nothing is
  // painted (drawing is dropped).
  QPainter* Begin(TCanvas& Canvas, vcl::Surface& S);
  void End();
};

struct TBitmapImpl {
  QImage Image;
};

// The rest of a stream, from its position: the bytes of a graphic's file form.
QByteArray ReadGraphicBytes(TStream& Stream);

// A PNG file of the image through libpng with that zlib level (-1 its
// default) and only those row filters (pngf... bits); an indexed image is
// written with its palette, one with an alpha channel as colour type 6,
// others as colour type 2. Raises EInvalidGraphic when libpng fails.
QByteArray EncodePngTuned(const QImage& Image, int Level, unsigned char Filters);

struct TCursorImpl {
  QCursor Cursor;
};

// The platform side of one window control.
struct TWindowImpl {
  TWinControl* Control = nullptr;
  HWND Handle = 0;
  QPointer<QWidget> Outer;  // the window rectangle (top-level for forms)
  QPointer<QWidget> Inner;  // a native control filling the client area
  TCreateParams Params;
  Integer Border = 0;       // non-client band
  // Painting state of the current paint event.
  QPainter* OuterPainter = nullptr;
  QPainter* InnerPainter = nullptr;  // begun lazily while the native control paints
  QWidget* InnerPaintDevice = nullptr;
  bool InnerPainting = false;
  TCanvas ClientDC;
  TCanvas WindowDC;
  // The text-layout rectangle of edits (EM_SETRECT); empty when unset.
  TRect FormatRect;
  QRegion Region;           // SetWindowRgn; empty when none
  bool HasRegion = false;
  Integer CaretHidden = 0;  // HideCaret calls not yet matched by ShowCaret

  // Client-area surface of the current paint (Outer or Inner).
  bool ClientSurface(vcl::Surface& S);
  QWidget* ClientWidget() const;
  // Applies the control's bounds, visibility and enabled state to the widgets.
  void SyncGeometry();
  void SyncVisible();
  void SyncEnabled();
  void Destroy();
  ~TWindowImpl();
};

// Access to the protected members of the controls for the layer's glue.
struct TControlAccess {
  static void WndProc(TControl* C, TMessage& M) { C->WindowProc(M); }
  static void CallWndProc(TControl* C, TMessage& M) { C->WndProc(M); }
  static void CreateWnd(TWinControl* C) { C->CreateWnd(); }
  static void CreateParams(TWinControl* C, TCreateParams& P) { C->CreateParams(P); }
  static void MouseDown(TControl* C, TMouseButton B, TShiftState S, Integer X, Integer Y) { C->MouseDown(B, S, X, Y); }
  static void DragOver(TControl* C, TObject* Source, Integer X, Integer Y, TDragState St, bool& Accept) {
    C->DragOver(Source, X, Y, St, Accept);
  }
  static void DoStartDrag(TControl* C, TDragObject*& D) { C->DoStartDrag(D); }
  static void DoEndDrag(TControl* C, TObject* Target, Integer X, Integer Y) { C->DoEndDrag(Target, X, Y); }
  static void PaintControls(TWinControl* C, HDC DC) { C->PaintControls(DC); }
  static void PaintWindow(TWinControl* C, HDC DC) { C->PaintWindow(DC); }
  static TControlState& State(TControl* C) { return C->FControlState; }
  static void DoEnter(TWinControl* C) { C->DoEnter(); }
  static void DoExit(TWinControl* C) { C->DoExit(); }
};

namespace vcl {

// The widget of every window control: routes its events to the control.
class Window : public QWidget {
public:
  Window(TWindowImpl* Impl, QWidget* Parent, Qt::WindowFlags Flags);
  ~Window() override;
  TWindowImpl* Impl;

protected:
  bool event(QEvent* E) override;
  void paintEvent(QPaintEvent* E) override;
};

// Routes the events of a native widget (inside a Window) to its control; the
// widget's own handling is the messages' default.
bool RouteNativeEvent(TWindowImpl* Impl, QWidget* W, QEvent* E, const std::function<bool()>& Base);

// Marks a widget as handling an event while it lives: a window destroyed
// meanwhile, this widget's or one around it, is deleted once the event loop
// runs again rather than from under the platform's code still running.
class DispatchScope {
public:
  explicit DispatchScope(QWidget* W);
  ~DispatchScope();
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};
// Whether W or a widget inside it is handling an event.
bool Dispatching(const QWidget* W);

// A native widget's link to its window's record, cut when the window goes
// while the widget is still handling an event.
struct NativeLink {
  explicit NativeLink(TWindowImpl* Impl) : FImpl(Impl) {}
  TWindowImpl* FImpl;
};

template <class Base>
class Native : public Base, public NativeLink {
public:
  template <class... A>
  explicit Native(TWindowImpl* Impl, A&&... Args) : Base(std::forward<A>(Args)...), NativeLink(Impl) {}

protected:
  bool event(QEvent* E) override {
    return RouteNativeEvent(FImpl, this, E, [&] { return Base::event(E); });
  }
};

// The same for scroll areas, whose viewport receives mouse and paint events.
template <class Base>
class NativeScroll : public Base, public NativeLink {
public:
  template <class... A>
  explicit NativeScroll(TWindowImpl* Impl, A&&... Args) : Base(std::forward<A>(Args)...), NativeLink(Impl) {}

protected:
  bool event(QEvent* E) override {
    return RouteNativeEvent(FImpl, this, E, [&] { return Base::event(E); });
  }
  bool viewportEvent(QEvent* E) override {
    return RouteNativeEvent(FImpl, this->viewport(), E, [&] { return Base::viewportEvent(E); });
  }
};

// Makes the Window of a control for Params (child or top-level by style).
void CreateOuter(TWinControl* Control, TWindowImpl& Impl, const TCreateParams& Params);
// The owner of a top-level window (its WndParent) as the platform window it
// stays above: read again from the control's CreateParams, then applied.
// Applied alone when the window shows, and when the owner's window goes.
void UpdateOwner(TWinControl* Control);
void ApplyOwner(TWindowImpl& Impl);
// Puts a native widget into the client area of the control's window.
void AttachInner(TWindowImpl& Impl, QWidget* Inner);
// An image of a list as the platform's icon (empty for a bad index).
QIcon ImageListIcon(TCustomImageList* List, Integer Index);
// Gives a native widget the control's font and colours.
void SyncNativeLook(TWinControl* Control);

// Paints a graphic control's area of its parent onto a canvas binding.
void BindControlSurface(TControl* Control, const Surface& S);
void UnbindControlSurface(TControl* Control);
bool ControlSurface(TControl* Control, Surface& S);

}  // namespace vcl
