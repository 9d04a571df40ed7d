/*
 * Implements forms, the application object and the screen object on top of Qt widgets. A form
 * registers itself with Screen when built, gets its window when shown, and is then driven by the
 * messages that reach its WndProc: activation, show and hide, dialog keys and delayed deletion.
 * ShowModal runs a nested event loop until the form has a result and its OnClose agrees. The
 * application pumps messages, does idle work, reports exceptions and times the hints; the screen
 * supplies geometry, fonts and shared cursors. The globals Application and Screen tie these
 * together and must exist before the first form is built.
 */
#include "platform/vcl/Forms.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <deque>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"

// Application is built before Screen, as definitions in one file run in order. Form constructors
// use Screen without a null check, so no form may be created by a static initialiser that runs
// earlier than these two.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace vcl {

void HandleLayerException(const std::exception& E) {
  if (Application != nullptr) Application->HandleException(E);
}

// Idle work waits until the queue is empty, so action updates see the state left by the messages
// handled before them.
void RunIdle() {
  if (Application != nullptr && QueueEmpty()) Application->DoIdle();
}

namespace {
// Answers are used first in, first out: the first one pushed goes to the first form that enters
// ShowModal.
std::deque<std::function<void(TCustomForm*)>> gModalAnswers;
bool gTestAnswering = false;
Integer gUnanswered = 0;
// One entry for each ShowModal now running, outermost first. The loops are local variables of
// those calls, so each call has to take its entry out before it returns.
std::vector<QEventLoop*> gModalLoops;
}  // namespace

void PushModalAnswer(std::function<void(TCustomForm*)> Answer) { gModalAnswers.push_back(std::move(Answer)); }
// Turning answering off drops the answers left over, so that they cannot reach a form of the next
// test. The count is kept at that point and can still be read after the test.
void SetTestAnswering(bool On) {
  gTestAnswering = On;
  if (!On) gModalAnswers.clear();
  // Counted from the start of the test that turned answering on.
  if (On) gUnanswered = 0;
}
Integer UnansweredModals() { return gUnanswered; }
bool TestAnswering() { return gTestAnswering; }
void CountUnanswered() { ++gUnanswered; }

}  // namespace vcl

// ---- TCustomForm --------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TCustomControl(AOwner) {
  Init();
  // This constructor marks the form as loading, and OnCreate then comes from Loaded. The
  // constructor with the extra Integer leaves the mark out, for forms built in code such as the
  // box in ShowException.
  SetComponentStateItem(csLoading, true);
}

namespace {
// The forms in ShowModal, the innermost last.
std::vector<TCustomForm*>& ModalForms() {
  // A static inside the function is built on first use, whatever order the files are initialised
  // in.
  static std::vector<TCustomForm*> forms;
  return forms;
}

}  // namespace

TCustomForm::TCustomForm(TComponent* AOwner, Integer) : TCustomControl(AOwner) { Init(); }

// Shared by both constructors. The form starts hidden and stops following its parent's font and
// colour before it gets a colour of its own.
void TCustomForm::Init() {
  SetVisible(false);
  SetParentFont(false);
  SetParentColor(false);
  SetColor(clBtnFace);
  FControlStyle = FControlStyle + csAcceptsControls;
  SetBounds(0, 0, 320, 240);
  Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  Destroying();
  // OnDestroy runs while the form is still registered and its members are intact. It goes through
  // Guarded because an exception that leaves a destructor ends the program.
  if (OnDestroy) vcl::Guarded([this] { OnDestroy(this); });
  if (FFormState.Contains(fsModal)) FModalResult = mrCancel;
  auto& forms = Screen->FForms;
  // From here on, every place in this file that holds a plain pointer to the form lets go of it:
  // the screen's list, the active form, the main form and the modal stack. A new list of forms
  // needs its own removal here.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
  if (Application->MainForm() == this) Application->SetMainForm(nullptr);
  ModalForms().erase(std::remove(ModalForms().begin(), ModalForms().end(), this), ModalForms().end());
}

// Makes the name unique within the owner instead of failing on a duplicate. If another component
// is already called Form1, this form tries Form1_1, then Form1_2, until one is free. A form
// without an owner, or a name that is empty or not an identifier, goes straight to the inherited
// method.
void TCustomForm::SetName(const AnsiString& NewName) {
  TComponent* owner = Owner();
  if (owner != nullptr && !NewName.empty() && IsValidIdent(NewName)) {
    TComponent* other = owner->FindComponent(NewName);
    if (other != nullptr && other != this) {
      for (Integer n = 1;; ++n) {
        const AnsiString candidate = NewName + "_" + IntToStr(n);
        TComponent* taken = owner->FindComponent(candidate);
        // A candidate this form already bears counts as free. Form1_1 asked again to become Form1
        // keeps its name instead of moving on to Form1_2.
        if (taken == nullptr || taken == this) {
          TCustomControl::SetName(candidate);
          return;
        }
      }
    }
  }
  TCustomControl::SetName(NewName);
}

void TCustomForm::Loaded() {
  // Owned components that are still loading finish first, then the form, and DoCreate comes last,
  // so an OnCreate handler finds them loaded. The count is read again on each pass, which takes in
  // components added meanwhile.
  for (Integer i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (c->ComponentState().Contains(csLoading)) c->FinishLoading();
  }
  TCustomControl::Loaded();
  DoCreate();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}
void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

TRect TCustomForm::ClientRect() const { return TCustomControl::ClientRect(); }
TPoint TCustomForm::ClientOrigin() const { return TCustomControl::ClientOrigin(); }

namespace {

// An owner must be another form, top-level, with its window already made. Callers read
// WindowImpl() of the result without a check and depend on the HandleAllocated test.
bool CanOwn(TCustomForm* Owner, TCustomForm* Form) {
  return Owner != nullptr && Owner != Form && Owner->Parent() == nullptr && Owner->HandleAllocated();
}

// The window a top-level form belongs to. Every other window is blocked
// while a modal form runs, so the innermost one is the active window then,
// whether or not the platform has told of the activation yet.
TCustomForm* DefaultOwner(TCustomForm* Form, const TCreateParams& Params) {
  if (Form->FormState().Contains(fsModal)) {
    // Searched from the innermost modal form outwards. While ShowModal first makes the window, the
    // form is not on the stack yet; when the window is remade later it is, and CanOwn skips it.
    for (auto it = ModalForms().rbegin(); it != ModalForms().rend(); ++it)
      if (CanOwn(*it, Form) && (*it)->Visible()) return *it;
    if (CanOwn(Screen->ActiveForm(), Form) && Screen->ActiveForm()->Visible()) return Screen->ActiveForm();
  }
  TCustomForm* main = Application != nullptr ? Application->MainForm() : nullptr;
  if (!CanOwn(main, Form)) return nullptr;
  // The desktop lifts a window kept above one that stays on top into that
  // layer too: an ordinary window (the program's section windows under its
  // stay-on-top bar) would then cover every other program. Dialogs and tool
  // windows are meant to stay with the bar.
  const bool mainOnTop = main->WindowImpl()->Params.ExStyle & WS_EX_TOPMOST;
  if (mainOnTop && !Form->FormState().Contains(fsModal) && !(Params.ExStyle & WS_EX_TOOLWINDOW)) return nullptr;
  return main;
}

}  // namespace

void TCustomForm::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  if (Parent() != nullptr) return;  // a form docked into another window
  // The inherited parameters describe a child control. A top-level form must drop those bits
  // before the border style adds its own.
  Params.Style &= ~(WS_CHILD | WS_TABSTOP);
  switch (FBorderStyle) {
    case bsNone: Params.Style |= WS_POPUP; break;
    case bsSingle: case bsToolWindow: Params.Style |= WS_CAPTION | WS_BORDER | WS_SYSMENU; break;
    case bsDialog:
      Params.Style |= WS_CAPTION | WS_SYSMENU;
      Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsSizeable: case bsSizeToolWin:
      Params.Style |= WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
  }
  // This must come before the DefaultOwner call below, which reads WS_EX_TOOLWINDOW from Params.
  // Without the bit, a tool window would get no owner when the main form stays on top.
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) Params.ExStyle |= WS_EX_TOOLWINDOW;
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  // A form stays above the window it belongs to: a modal form above the
  // form that was active when it opened, others above the main form. A form
  // whose CreateParams sets WndParent to 0 after this stands on its own.
  if (TCustomForm* owner = DefaultOwner(this, Params); owner != nullptr) Params.WndParent = owner->WindowImpl()->Handle;
}

void TCustomForm::CreateWindowHandle(const TCreateParams& Params) {
  TCustomControl::CreateWindowHandle(Params);
  if (WindowImpl() == nullptr || !WindowImpl()->Outer) return;
  QWidget* w = WindowImpl()->Outer;
  // Opacity belongs to the widget, so it has to be set again each time a window is made, including
  // after RecreateWnd. A blend value of 128 gives 128 / 255, about 0.5.
  if (FAlphaBlend && !vcl::Offscreen()) w->setWindowOpacity(FAlphaBlendValue / 255.0);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // Border and form style reach the window through CreateParams, which applies when a window is
  // made, so a change needs a new window. The test for an equal value above avoids that cost.
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  RecreateWnd();
}

// A visible or minimised window is asked directly, since the user may have changed its state.
// Otherwise the stored value is returned, the one ShowWindow will apply.
TWindowState TCustomForm::WindowState() const {
  if (WindowImpl() != nullptr && WindowImpl()->Outer) {
    if (WindowImpl()->Outer->isMinimized()) return wsMinimized;
    if (WindowImpl()->Outer->isMaximized()) return wsMaximized;
    if (WindowImpl()->Outer->isVisible()) return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value) {
  // The value is stored even when there is no visible window to apply it to; ShowWindow picks it
  // up later.
  FWindowState = Value;
  if (WindowImpl() == nullptr || !WindowImpl()->Outer || !Visible()) return;
  QWidget* w = WindowImpl()->Outer;
  switch (Value) {
    case wsMinimized: w->showMinimized(); break;
    case wsMaximized: w->showMaximized(); break;
    default: w->showNormal(); break;
  }
}

void TCustomForm::SetAlphaBlend(bool Value) {
  FAlphaBlend = Value;
  // Switching blending off sets the opacity back to 1.0 but keeps FAlphaBlendValue for the next
  // time it is switched on.
  if (WindowImpl() != nullptr && WindowImpl()->Outer && !vcl::Offscreen())
    WindowImpl()->Outer->setWindowOpacity(Value ? FAlphaBlendValue / 255.0 : 1.0);
}

void TCustomForm::SetAlphaBlendValue(Byte Value) {
  FAlphaBlendValue = Value;
  if (FAlphaBlend && WindowImpl() != nullptr && WindowImpl()->Outer && !vcl::Offscreen())
    WindowImpl()->Outer->setWindowOpacity(Value / 255.0);
}

// Places the form, makes its window, shows it, and activates it unless it is meant to appear
// without focus. The position is worked out on every call, so a centred form the user has moved
// returns to the centre when shown again. A 320 x 240 form in a 1920 x 1040 work area at 0, 0
// lands at 800, 400.
void TCustomForm::ShowWindow() {
  if (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
      (FPosition == poMainFormCenter && Application->MainForm() == nullptr)) {
    const TRect d = FPosition == poDesktopCenter ? Screen->DesktopRect() : Screen->WorkAreaRect();
    SetBounds(d.Left + (d.Width() - Width()) / 2, d.Top + (d.Height() - Height()) / 2, Width(), Height());
  } else if (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) {
    TCustomForm* centre = dynamic_cast<TCustomForm*>(Owner());
    // An owner that is not a form falls back to the main form. If that is missing or is this form,
    // the bounds stay as they are.
    if (FPosition == poMainFormCenter || centre == nullptr) centre = Application->MainForm();
    if (centre != nullptr && centre != this)
      SetBounds(centre->Left() + (centre->Width() - Width()) / 2, centre->Top() + (centre->Height() - Height()) / 2,
                Width(), Height());
  }
  HandleNeeded();
  SetVisible(true);
  if (WindowImpl() == nullptr || !WindowImpl()->Outer) return;
  QWidget* w = WindowImpl()->Outer;
  // This has to follow SetVisible(true), because SetWindowState does nothing to the widget while
  // the form is hidden.
  if (FWindowState != wsNormal) SetWindowState(FWindowState);
  // Moves the form to the end of the screen's list, so the list runs from least to most recently
  // shown. Showing a form inside a loop over Screen->Forms(i) therefore shifts the indexes.
  auto& forms = Screen->FForms;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  forms.push_back(this);
  // A window once shown with SW_SHOWNOACTIVATE keeps showing without taking
  // the focus (a reminder popping up while the user types elsewhere).
  if (!(WindowImpl()->Params.ExStyle & WS_EX_NOACTIVATE) && !w->testAttribute(Qt::WA_ShowWithoutActivating)) {
    vcl::RaiseWidget(w);
    w->activateWindow();
  }
}

void TCustomForm::HideWindow() { SetVisible(false); }

void TCustomForm::Show() {
  ShowWindow();
  BringToFront();
}

void TCustomForm::Hide() { HideWindow(); }

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // A form already closed to be freed is closed: asked again (the MiniBar
  // asks every window still shown at shutdown), an OnClose that runs the
  // messages would free it before this call ends.
  if (FReleased) return;
  // A modal form is not hidden here. Setting the result ends the wait in ShowModal, which then
  // calls DoClose and hides the form itself.
  if (FFormState.Contains(fsModal)) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    // Returning here skips the Terminate below, so a main form whose OnClose sets caNone keeps the
    // program running. In the caFree case the form still exists at that test, as Release just
    // posts a message.
    case TCloseAction::caNone: return;
  }
  if (Application->MainForm() == this) Application->Terminate();
}

void TCustomForm::Release() {
  if (FReleased) return;
  // The deletion waits for the posted CM_RELEASE, so code still running in this form's methods can
  // finish first. The flag allows one such message; a second would concern a form that is already
  // gone.
  FReleased = true;
  PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::SetModalResult(TModalResult Value) {
  FModalResult = Value;
  // Quits every running modal loop, not just this form's own. Loops whose form has no result yet
  // are simply entered again by their ShowModal.
  if (Value != mrNone && FFormState.Contains(fsModal))
    for (QEventLoop* loop : vcl::gModalLoops) loop->quit();
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || FFormState.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  vcl::CancelHandle(this);
  // A modal window takes the mouse: a control that holds it (a button whose
  // release opened this window is still in that release) loses it now, or
  // every click on this window would go to that control.
  if (vcl::CaptureControl() != nullptr) vcl::SetCaptureControl(nullptr);
  FModalResult = mrNone;
  // Must be set before HandleNeeded and UpdateOwner, since DefaultOwner chooses the owner window
  // by this flag.
  FFormState.Include(fsModal);
  HandleNeeded();
  // A window made before it went modal belonged to the main form.
  vcl::UpdateOwner(this);
  if (WindowImpl() != nullptr && WindowImpl()->Outer) WindowImpl()->Outer->setWindowModality(Qt::ApplicationModal);
  ModalForms().push_back(this);
  Show();
  if (!vcl::gModalAnswers.empty()) {
    // The answer leaves the queue before it runs, so a second modal form opened by it takes the
    // next answer. The zero timer delays the call until the event loop is turning.
    auto answer = std::move(vcl::gModalAnswers.front());
    vcl::gModalAnswers.pop_front();
    QTimer::singleShot(0, [this, answer] { vcl::Guarded([&] { answer(this); }); });
  } else if (vcl::gTestAnswering) {
    std::fprintf(stderr, "vcl: modal form %s shown in a test without an answer; closed with mrCancel\n",
                 ClassName().c_str());
    ++vcl::gUnanswered;
    // With a result already set, the first pass below skips loop.exec(), so a test does not hang
    // waiting for a user.
    FModalResult = mrCancel;
  }
  QEventLoop loop;
  vcl::gModalLoops.push_back(&loop);
  for (;;) {
    // The result is tested before waiting because code run by Show, such as an OnShow handler, may
    // have set it already. This loop was not in gModalLoops then, so no quit would arrive for it.
    if (FModalResult == mrNone) loop.exec();
    // Reached when another form's result ended this loop. Say A has opened B and A gets its
    // result: B's loop returns, finds mrNone and waits again, and A's loop ends once B has closed.
    if (FModalResult == mrNone) continue;
    TCloseAction action = caHide;
    vcl::Guarded([&] { DoClose(action); });
    if (action == TCloseAction::caNone) {
      // OnClose refused, so the result is cleared and the wait starts over.
      FModalResult = mrNone;
      continue;
    }
    break;
  }
  // The vector holds the address of a local variable. Left in, the next SetModalResult on a modal
  // form would call quit on a loop that no longer exists.
  vcl::gModalLoops.erase(std::remove(vcl::gModalLoops.begin(), vcl::gModalLoops.end(), &loop),
                         vcl::gModalLoops.end());
  ModalForms().erase(std::remove(ModalForms().begin(), ModalForms().end(), this), ModalForms().end());
  Hide();
  // Lifts the modality so that a later plain Show does not block the other windows.
  if (WindowImpl() != nullptr && WindowImpl()->Outer) WindowImpl()->Outer->setWindowModality(Qt::NonModal);
  FFormState.Exclude(fsModal);
  return FModalResult;
}

// Throws for a hidden or disabled form. Otherwise the focus goes to the remembered active control,
// or to the form itself when there is none that can take it.
void TCustomForm::SetFocus() {
  if (!Visible() || !Enabled()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  HandleNeeded();
  WindowImpl()->Outer->activateWindow();
  if (FActiveControl != nullptr && FActiveControl->CanFocus())
    FActiveControl->SetFocus();
  else
    vcl::SetFocusedControl(this);
}

namespace {

// Through every owned component that is not a form (a form has keys of its
// own only while the focus is on it or on a control docked into it).
bool OwnedNotForm(TComponent* C) { return dynamic_cast<TCustomForm*>(C) == nullptr && C->ComponentCount() > 0; }

// Each owned action list in turn: in each the first action with that
// shortcut decides (a disabled one leaves the key to the next list).
bool DispatchToLists(TComponent* Owner, TShortCut Key) {
  // Goes through the components in the order they are owned and descends into those that own
  // others, leaving out nested forms. The search stops at the first list that takes the key.
  for (Integer i = 0; i < Owner->ComponentCount(); ++i) {
    TComponent* c = Owner->Components(i);
    if (auto* list = dynamic_cast<TActionList*>(c)) {
      if (list->IsShortCut(Key)) return true;
    } else if (OwnedNotForm(c) && DispatchToLists(c, Key)) {
      return true;
    }
  }
  return false;
}

bool DispatchToHandlers(TComponent* Owner, TShortCut Key) {
  for (Integer i = 0; i < Owner->ComponentCount(); ++i) {
    TComponent* c = Owner->Components(i);
    if (auto* handler = dynamic_cast<TShortCutHandler*>(c))
      if (handler->IsShortCut(Key)) return true;
    // Unlike in DispatchToLists, a handler that declined the key is still searched for components
    // of its own.
    if (OwnedNotForm(c) && DispatchToHandlers(c, Key)) return true;
  }
  return false;
}

}  // namespace

bool TCustomForm::IsShortCut(TShortCut Key) {
  // A key of 0 stands for no shortcut and must not match items that have none.
  if (Key == 0) return false;
  // The commands first, then the toolbars and menu bars (for their items
  // without a command of the form's, such as the data module's).
  return DispatchToLists(this, Key) || DispatchToHandlers(this, Key);
}

void TCustomForm::FocusControl(TWinControl* Control) {
  if (Control != nullptr && Control->CanFocus()) Control->SetFocus();
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  // Without this the form would keep a pointer to a freed control and use it at the next
  // activation.
  if (Operation == opRemove && AComponent == FActiveControl) FActiveControl = nullptr;
}

// Records the control without moving the focus; SetFocus and WM_ACTIVATE act on it later.
// FreeNotification is needed because the control may belong to another owner, whose removals this
// form would not hear of.
void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  FActiveControl = Control;
  if (Control != nullptr) Control->FreeNotification(this);
}

void TCustomForm::WndProc(TMessage& M) {
  switch (M.Msg) {
    case WM_ACTIVATE: {
      // The low word of WParam carries the activation state; the high word tells whether the
      // window is minimised and has to be left out.
      const bool active = LoWord(M.WParam) != WA_INACTIVE;
      // A repeated message with the same state fires no second OnActivate or OnDeactivate.
      if (active != FActive) {
        FActive = active;
        if (active) {
          Screen->FActiveForm = this;
          FFormState.Include(fsActivated);
          Activate();
          if (FActiveControl != nullptr && FActiveControl->CanFocus() && vcl::FocusedControl() != FActiveControl)
            FActiveControl->SetFocus();
        } else {
          // Cleared only if it still names this form. When another form was activated before this
          // message arrived, its entry must stand.
          if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
          Deactivate();
        }
      }
      TCustomControl::WndProc(M);
      return;
    }
    case CM_VISIBLECHANGED:
      if (M.WParam != 0)
        DoShow();
      else
        DoHide();
      TCustomControl::WndProc(M);
      return;
    case CM_RELEASE:
      // The object is gone after this line, so nothing may touch a member or call the inherited
      // WndProc.
      delete this;
      return;
    case CM_DIALOGKEY: {
      const Word key = static_cast<Word>(M.WParam);
      const TShiftState shift = KeyboardStateToShiftState();
      // Tab moves on and Shift+Tab back through the whole form, stopping at tab stops. With Ctrl
      // or Alt held the key goes to the inherited handling. A Result of 1 reports the key as used.
      if (key == VK_TAB && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        SelectNext(FActiveControl, !shift.Contains(ssShift), true);
        M.Result = 1;
        return;
      }
      if ((key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) && FActiveControl != nullptr &&
          FActiveControl->Parent() != nullptr) {
        // Arrow keys stay among the children of the active control's parent and ignore tab stops.
        // Right and Down go forward, Left and Up go back.
        FActiveControl->Parent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
        M.Result = 1;
        return;
      }
      TCustomControl::WndProc(M);
      return;
    }
    default: break;
  }
  TCustomControl::WndProc(M);
}

// ---- TApplication --------------------------------------------------------------

namespace {
// The hint window: text on the hint colour, never taking the focus.
QLabel* gHintWidget = nullptr;
// Separate ids let the delay before a hint and the time it stays up be started and stopped
// independently.
constexpr NativeUInt kHintShowTimer = 0x4801;
constexpr NativeUInt kHintHideTimer = 0x4802;
}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

// The hint controls are watched: a freed control must not stay tracked.
void TApplication::Track(TControl*& Field, TControl* Value) {
  if (Field == Value) return;
  TControl* old = Field;
  Field = Value;
  // Both fields may hold the same control, so the notification is dropped only when neither does.
  // Field is assigned first so that this test sees the new state: if both held one button and
  // FHintControl is cleared, FHintTracked still needs the notification.
  if (old != nullptr && old != FHintControl && old != FHintTracked) old->RemoveFreeNotification(this);
  if (Value != nullptr) Value->FreeNotification(this);
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FHintControl) {
    // Cleared before CancelHint, whose Track call then finds nothing to change and leaves the
    // control being destroyed alone.
    FHintControl = nullptr;
    CancelHint();
  }
  if (AComponent == FHintTracked) FHintTracked = nullptr;
}
TApplication::~TApplication() = default;

void TApplication::SetBiDiMode(TBiDiMode Value) {
  FBiDiMode = Value;
  vcl::EnsureApplication();
  QGuiApplication::setLayoutDirection(Value == bdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void TApplication::SetShowHint(bool Value) {
  FShowHint = Value;
  if (!Value) CancelHint();
}

bool TApplication::Active() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void TApplication::Initialize() { vcl::EnsureApplication(); }

void TApplication::ProcessMessages() {
  vcl::EnsureApplication();
  // Handling events can post further messages, so the pump repeats until the queue is empty. Four
  // rounds are the limit, which keeps a handler that posts on every call from holding the caller
  // forever.
  for (int round = 0; round < 4; ++round) {
    vcl::CreatePendingHandles();
    vcl::FlushPosted();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    vcl::FlushPosted();
    if (vcl::QueueEmpty()) break;
  }
  DoIdle();
}

void TApplication::Run() {
  vcl::EnsureApplication();
  // The loop below enters exec again if it returns without Terminate, for instance when Qt quits
  // after the last window closes.
  if (FMainForm != nullptr && !FMainForm->Visible()) FMainForm->Show();
  while (!FTerminated) QApplication::exec();
}

void TApplication::Terminate() {
  // Run tests this flag. If Terminate is called before Run, there is no event loop for exit to
  // end, and the flag alone makes Run return.
  FTerminated = true;
  // exit, not quit: a quit first asks every top-level window to close, and
  // one that keeps its close for its own close query (a tool window still
  // open) makes it ignore the request, so the program never ended.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
}

void TApplication::DoIdle() {
  // An OnIdle handler may call ProcessMessages, which ends in DoIdle again; the flag stops that
  // recursion. Work that can throw belongs inside the Guarded call, as an exception passing this
  // method would leave the flag set and end all idle work.
  if (FInIdle) return;
  FInIdle = true;
  vcl::Guarded([this] {
    bool done = true;
    if (OnIdle) OnIdle(this, done);
    // Works on a copy, since updating actions may create or free lists. Each pointer is looked up
    // in the current lists before it is used, which skips those freed meanwhile.
    std::vector<TActionList*> lists = TActionList::All();
    for (TActionList* l : lists)
      if (std::find(TActionList::All().begin(), TActionList::All().end(), l) != TActionList::All().end())
        l->UpdateActions();
  });
  FInIdle = false;
}

void TApplication::HandleException(const std::exception& E) {
  // EAbort is the silent exception: it ends an operation without a message. Others go to
  // OnException if it is set, and to the message box if not.
  if (dynamic_cast<const EAbort*>(&E) != nullptr) return;
  if (OnException) {
    OnException(this, E);
    return;
  }
  ShowException(E);
}

void TApplication::ShowException(const std::exception& E) {
  // Written first, so the message is on record even if the box cannot be shown.
  std::fprintf(stderr, "%s\n", E.what());
  // A small modal box with the message and one button.
  auto box = std::make_unique<TForm>(nullptr, 0);
  box->SetBorderStyle(bsDialog);
  box->SetPosition(poScreenCenter);
  box->SetCaption(FTitle);
  box->SetClientWidth(360);
  box->SetClientHeight(110);
  // The box is the owner of the label and the button and frees them with itself, so neither is
  // deleted here.
  auto* label = new TLabel(box.get());
  label->SetParent(box.get());
  label->SetBounds(16, 16, 328, 50);
  label->SetWordWrap(true);
  label->SetCaption(UTF8Decode(E.what()));
  auto* ok = new TButton(box.get());
  ok->SetParent(box.get());
  ok->SetBounds(270, 74, 75, 25);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  ok->SetCancel(true);
  ok->SetModalResult(mrOk);
  // As an ordinary modal form, the box takes the next queued answer during a test, or is counted
  // as unanswered.
  box->ShowModal();
}

void TApplication::ShowHintText(const WideString& Text, TPoint At) {
  vcl::EnsureApplication();
  if (gHintWidget == nullptr) {
    // Created on the first hint and reused for later ones; text, font and colours are set afresh
    // each time.
    gHintWidget = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    gHintWidget->setAttribute(Qt::WA_ShowWithoutActivating, true);
    gHintWidget->setMargin(2);
  }
  gHintWidget->setText(vcl::ToQString(Text));
  gHintWidget->setFont(vcl::ToQFont(*Screen->HintFont()));
  QPalette pal = gHintWidget->palette();
  pal.setColor(QPalette::Window, vcl::ToQColor(FHintColor));
  pal.setColor(QPalette::WindowText, vcl::ToQColor(clInfoText));
  gHintWidget->setPalette(pal);
  gHintWidget->setAutoFillBackground(true);
  gHintWidget->adjustSize();
  // Placed 20 pixels lower so the label does not lie under the pointer: a pointer at 100, 200 puts
  // it at 100, 220.
  gHintWidget->move(At.X, At.Y + 20);
  gHintWidget->show();
  // A non-empty FShownHint is how HintMouseMessage knows that a hint is up.
  FShownHint = Text;
  vcl::StartTimer(0, kHintHideTimer, static_cast<Cardinal>(FHintHidePause), [this] {
    vcl::StopTimer(0, kHintHideTimer);
    CancelHint();
  });
  if (OnHint) OnHint(this);
}

void TApplication::ActivateHint(TPoint CursorPos) {
  TControl* c = FindDragTarget(CursorPos, true);
  WideString text;
  // Climbs to the nearest control with a hint text, and that control's ShowHint decides. A label
  // without a hint on a panel with one shows the panel's hint.
  for (TControl* x = c; x != nullptr; x = x->Parent()) {
    if (!x->Hint().empty()) {
      text = x->Hint();
      c = x;
      break;
    }
  }
  if (!FShowHint || c == nullptr || !c->ShowHint() || text.empty()) {
    CancelHint();
    return;
  }
  Track(FHintControl, c);
  ShowHintText(text, CursorPos);
}

void TApplication::CancelHint() {
  vcl::StopTimer(0, kHintShowTimer);
  vcl::StopTimer(0, kHintHideTimer);
  if (gHintWidget != nullptr) gHintWidget->hide();
  FShownHint.clear();
  Track(FHintControl, nullptr);
}

void TApplication::HintMouseMessage(TControl* Control, TPoint ScreenPos) {
  (void)ScreenPos;
  // Movement within one control returns here and does not restart the delay, which thus counts
  // from entering the control.
  if (Control == FHintTracked) return;
  Track(FHintTracked, Control);
  if (!FShownHint.empty()) CancelHint();
  if (!FShowHint || Control == nullptr) return;
  bool wants = false;
  for (TControl* x = Control; x != nullptr; x = x->Parent())
    if (!x->Hint().empty()) {
      wants = x->ShowHint();
      break;
    }
  if (!wants) return;
  // The callback keeps no control pointer. ActivateHint looks up what is under the cursor when the
  // timer fires, so a control freed during the delay is not touched.
  vcl::StartTimer(0, kHintShowTimer, static_cast<Cardinal>(FHintPause), [this] {
    vcl::StopTimer(0, kHintShowTimer);
    ActivateHint(GetCursorPos());
  });
}

void TApplication::Minimize() {
  // SetWindowState leaves the order of the screen's list alone, unlike ShowWindow, so looping by
  // index works here.
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->Visible()) Screen->Forms(i)->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (Screen->Forms(i)->Visible()) Screen->Forms(i)->SetWindowState(wsNormal);
}

void TApplication::BringToFront() {
  if (FMainForm != nullptr && FMainForm->Visible()) FMainForm->Show();
}

// ---- TScreen ----------------------------------------------------------------------

namespace {
// The slots live for the whole run (cursors are shared, as loaded resources are).
std::map<Integer, HCURSOR>& CursorTable() {
  // The map is allocated and not freed, so it can still be used while static objects are destroyed
  // at exit.
  static auto* table = new std::map<Integer, HCURSOR>();
  return *table;
}

// Every cursor loaded, by name: loading a name again gives the same cursor.
std::map<AnsiString, std::unique_ptr<TCursorImpl>>& LoadedCursors() {
  static auto* loaded = new std::map<AnsiString, std::unique_ptr<TCursorImpl>>();
  return *loaded;
}
}  // namespace

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner), FHintFont(std::make_unique<TFont>()), FMenuFont(std::make_unique<TFont>()) {
  FHintFont->SetName(u"Segoe UI");
  FHintFont->SetSize(9);
  FHintFont->SetColor(clInfoText);
  FMenuFont->SetName(u"Segoe UI");
  FMenuFont->SetSize(9);
}

TScreen::~TScreen() = default;

namespace {
QRect ScreenGeometry(bool Available) {
  vcl::EnsureApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a primary screen a size of 1024 x 768 is assumed, so that centring still has something
  // to work with.
  if (s == nullptr) return QRect(0, 0, 1024, 768);
  return Available ? s->availableGeometry() : s->geometry();
}
}  // namespace

Integer TScreen::Width() const { return ScreenGeometry(false).width(); }
Integer TScreen::Height() const { return ScreenGeometry(false).height(); }
TRect TScreen::DesktopRect() const { return vcl::FromQRect(ScreenGeometry(false)); }
TRect TScreen::WorkAreaRect() const { return vcl::FromQRect(ScreenGeometry(true)); }

HCURSOR TScreen::Cursors(Integer Index) const {
  auto it = CursorTable().find(Index);
  return it == CursorTable().end() ? nullptr : it->second;
}

// Replacing a slot does not free the cursor it held; handles from LoadCursor belong to the table
// of loaded cursors.
void TScreen::SetCursors(Integer Index, HCURSOR Cursor) { CursorTable()[Index] = Cursor; }

void TScreen::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  vcl::EnsureApplication();
  // Qt stacks override cursors. Removing the previous one before setting the next keeps at most
  // one of ours on the stack, so going back to crDefault needs a single restore.
  if (FCursor != crDefault) QApplication::restoreOverrideCursor();
  FCursor = Value;
  if (Value != crDefault) QApplication::setOverrideCursor(vcl::ToQCursor(Value));
}

TWinControl* TScreen::ActiveControl() const { return vcl::FocusedControl(); }

HCURSOR LoadCursor(NativeUInt Instance, const AnsiString& Name) {
  (void)Instance;
  // Names are matched without regard to case, so hand and HAND share one cursor.
  const AnsiString key = UpperCase(Name);
  if (auto it = LoadedCursors().find(key); it != LoadedCursors().end()) return it->second.get();
  if (!ResourceExists("CURSOR", Name)) return nullptr;
  vcl::EnsureApplication();
  TResourceStream rs(Name, "CURSOR");
  const QByteArray bytes(static_cast<const char*>(rs.Memory()), static_cast<qsizetype>(rs.Size()));
  QImage img;
  int hx = -1, hy = -1;
  // A .cur file has a 6-byte header and 16 bytes for each entry, so more than 22 bytes are needed
  // before there is any image data. The type field in bytes 2 and 3 is 2 for a cursor.
  if (bytes.size() > 22 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 2 && bytes[3] == 0) {
    // A .cur file: the first entry's hot spot, the image read as an icon.
    hx = static_cast<Byte>(bytes[10]) | (static_cast<Byte>(bytes[11]) << 8);
    hy = static_cast<Byte>(bytes[12]) | (static_cast<Byte>(bytes[13]) << 8);
    QByteArray ico = bytes;
    // The two formats share their layout, and type 1 marks an icon. The change is made on a copy.
    ico[2] = 1;
    img.loadFromData(ico, "ICO");
  } else {
    img.loadFromData(bytes);
  }
  // Nothing is stored for an image that cannot be read, so a later call tries again.
  if (img.isNull()) return nullptr;
  // Formats without a hot spot get the centre of the image: 16, 16 for one of 32 x 32.
  if (hx < 0) {
    hx = img.width() / 2;
    hy = img.height() / 2;
  }
  auto cursor = std::make_unique<TCursorImpl>(TCursorImpl{QCursor(QPixmap::fromImage(img), hx, hy)});
  // Taken before the move below empties the unique_ptr. The table then owns the cursor, whose
  // address does not change, so the handle stays valid.
  HCURSOR handle = cursor.get();
  LoadedCursors()[key] = std::move(cursor);
  return handle;
}
