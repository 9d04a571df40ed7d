// Forms, the application object and the screen.
//
// A form class builds its controls in its constructor (what a designed form
// resource held) and then calls Loaded(), which finishes loading every owned
// component and runs OnCreate. CreateNew makes a form without that step.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"

class TMenuItem;
struct TCursorImpl;
using HCURSOR = TCursorImpl*;

using TModalResult = Integer;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11;

// The engine's "no compression" is caNone too; it is the engine's that is
// scoped (ZDRCompression::caNone), so a close handler's plain caNone keeps the
// form open.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// Data another program drags onto a form: its text and its first address
// (with the address's title where the source gives one).
struct TExternalDropData {
  bool HasText = false;
  bool HasURL = false;
  WideString Text;
  WideString URL;
  WideString Title;
};
using TExternalDragOverEvent = std::function<void(const TExternalDropData& Data, bool& Accept)>;
using TExternalDropEvent = std::function<void(const TExternalDropData& Data)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TCustomControl {
  VX_CLASS(TCustomForm, TCustomControl)
  // A form whose constructor builds its controls: loading until Loaded().
  explicit TCustomForm(TComponent* AOwner);
  // A form without a designed part (no loading step).
  TCustomForm(TComponent* AOwner, Integer Dummy);
  ~TCustomForm() override;

  // A name the owner has given another component already becomes the first
  // free one of Name_1, Name_2...: as the resource reader names every form it
  // loads, so that any number of windows of one kind (panes several section
  // windows make, owned by the application) can exist at once. An invalid
  // identifier still raises.
  void SetName(const AnsiString& NewName) override;

  void Show();
  void Hide();
  // Asks OnCloseQuery, then OnClose decides: hide (the default), free
  // (released), minimise or nothing. A modal form answers mrCancel instead.
  void Close();
  bool CloseQuery();
  // Frees the form once the messages now waiting are handled.
  void Release();
  // Shows the form modally and returns its ModalResult once set.
  TModalResult ShowModal();
  void SetFocus() override;
  void FocusControl(TWinControl* Control);
  // A key down the focused control (on this form or a form docked into it)
  // did not take yet: the action lists the form owns (also those of the
  // components it owns, forms excepted) and then its other shortcut handlers
  // (toolbars) get it. True when one acted.
  virtual bool IsShortCut(TShortCut Key);

  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value);
  TFormState FormState() const noexcept { return FFormState; }
  TWinControl* ActiveControl() const noexcept { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  bool Active() const noexcept { return FActive; }

  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TFormStyle FormStyle() const noexcept { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition Value) noexcept { FPosition = Value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);
  bool KeyPreview() const noexcept { return FKeyPreview; }
  void SetKeyPreview(bool Value) noexcept { FKeyPreview = Value; }
  bool AlphaBlend() const noexcept { return FAlphaBlend; }
  void SetAlphaBlend(bool Value);
  Byte AlphaBlendValue() const noexcept { return FAlphaBlendValue; }
  void SetAlphaBlendValue(Byte Value);
  bool AutoScroll() const noexcept { return FAutoScroll; }
  void SetAutoScroll(bool Value) noexcept { FAutoScroll = Value; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  // Drops from other programs: offered while OnExternalDragOver accepts,
  // then handed to OnExternalDrop. Without OnExternalDragOver none is taken.
  TExternalDragOverEvent OnExternalDragOver;
  TExternalDropEvent OnExternalDrop;

  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;

protected:
  friend struct TFormAccess;
  void CreateParams(TCreateParams& Params) override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  // The active control going away leaves the form without one: a section
  // window freed while one of its controls was the active control of the
  // browser window it was docked in left that window pointing at it.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void Paint() override;
  virtual void DoCreate();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();

private:
  void ShowWindow();
  void HideWindow();
  void Init();

  TModalResult FModalResult = mrNone;
  TFormState FFormState;
  TWinControl* FActiveControl = nullptr;
  bool FActive = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  bool FKeyPreview = false;
  bool FAlphaBlend = false;
  Byte FAlphaBlendValue = 255;
  bool FAutoScroll = false;
  bool FReleased = false;
};

class TForm : public TCustomForm {
  VX_CLASS(TForm, TCustomForm)
  using TCustomForm::TCustomForm;
};

// The reading order of the application's windows.
enum TBiDiMode { bdLeftToRight, bdRightToLeft };

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
// Every wheel turn and extra-button press of the application's windows
// before its control sees it; Handled drops it.
using TMessageEvent = std::function<void(TMessage& Msg, bool& Handled)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplication : public TComponent {
  VX_CLASS(TApplication, TComponent)
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  TCustomForm* MainForm() const noexcept { return FMainForm; }
  void SetMainForm(TCustomForm* Value) noexcept { FMainForm = Value; }
  const WideString& Title() const noexcept { return FTitle; }
  void SetTitle(const WideString& Value) { FTitle = Value; }
  bool ShowHint() const noexcept { return FShowHint; }
  void SetShowHint(bool Value);
  Integer HintPause() const noexcept { return FHintPause; }
  void SetHintPause(Integer Value) noexcept { FHintPause = Value; }
  Integer HintHidePause() const noexcept { return FHintHidePause; }
  void SetHintHidePause(Integer Value) noexcept { FHintHidePause = Value; }
  // The pause before a hint shows when the pointer moves on from another
  // control's hint.
  Integer HintShortPause() const noexcept { return FHintShortPause; }
  void SetHintShortPause(Integer Value) noexcept { FHintShortPause = Value; }
  TBiDiMode BiDiMode() const noexcept { return FBiDiMode; }
  // Right to left mirrors every window of the application.
  void SetBiDiMode(TBiDiMode Value);
  TColor HintColor() const noexcept { return FHintColor; }
  void SetHintColor(TColor Value) noexcept { FHintColor = Value; }
  bool Terminated() const noexcept { return FTerminated; }
  HWND Handle() const noexcept { return 0; }
  bool Active() const;

  // Makes the platform's application, which every window and message box
  // needs; the first window does it too.
  void Initialize();
  // Handles every waiting event and posted message, then the idle step.
  void ProcessMessages();
  // Runs the message loop until Terminate.
  void Run();
  void Terminate();
  // Creates a form owned by the application; the first becomes MainForm.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = new T(this);
    if (FMainForm == nullptr) FMainForm = Reference;
  }

  // For an exception out of an event handler: OnException, or the message.
  void HandleException(const std::exception& E);
  void ShowException(const std::exception& E);

  // Shows the hint of the control under the screen point at once, at the
  // pointer; CancelHint hides a shown hint.
  void ActivateHint(TPoint CursorPos);
  void CancelHint();
  // The pointer moved over a control (starts or moves the hint timing).
  void HintMouseMessage(TControl* Control, TPoint ScreenPos);

  void Minimize();
  void Restore();
  void BringToFront();

  TIdleEvent OnIdle;
  TMessageEvent OnMessage;
  TExceptionEvent OnException;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnHint;

  // The idle step: OnIdle, then every action list's updates.
  void DoIdle();
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The control whose hint shows, or nullptr.
  TControl* HintControl() const noexcept { return FHintControl; }
  const WideString& ShownHint() const noexcept { return FShownHint; }

private:
  void ShowHintText(const WideString& Text, TPoint At);
  void Track(TControl*& Field, TControl* Value);

  TCustomForm* FMainForm = nullptr;
  WideString FTitle;
  bool FShowHint = true;
  Integer FHintPause = 500;
  Integer FHintHidePause = 2500;
  Integer FHintShortPause = 50;
  TBiDiMode FBiDiMode = bdLeftToRight;
  TColor FHintColor = clInfoBk;
  bool FTerminated = false;
  bool FInIdle = false;
  TControl* FHintControl = nullptr;
  TControl* FHintTracked = nullptr;
  WideString FShownHint;
};

class TScreen : public TComponent {
  VX_CLASS(TScreen, TComponent)
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  Integer Width() const;
  Integer Height() const;
  TRect DesktopRect() const;
  Integer DesktopLeft() const { return DesktopRect().Left; }
  Integer DesktopTop() const { return DesktopRect().Top; }
  Integer DesktopWidth() const { return DesktopRect().Width(); }
  Integer DesktopHeight() const { return DesktopRect().Height(); }
  TRect WorkAreaRect() const;
  Integer PixelsPerInch() const noexcept { return 96; }

  // Cursor slots: the built-in cursors (negative) and slots the program
  // fills with loaded cursors.
  HCURSOR Cursors(Integer Index) const;
  void SetCursors(Integer Index, HCURSOR Cursor);
  // A cursor other than crDefault shows over every control.
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value);

  TCustomForm* ActiveForm() const noexcept { return FActiveForm; }
  TWinControl* ActiveControl() const;
  Integer FormCount() const noexcept { return static_cast<Integer>(FForms.size()); }
  TCustomForm* Forms(Integer Index) const { return FForms.at(static_cast<std::size_t>(Index)); }
  TFont* HintFont() const noexcept { return FHintFont.get(); }
  TFont* MenuFont() const noexcept { return FMenuFont.get(); }

private:
  friend class TCustomForm;
  friend struct TFormAccess;
  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveForm = nullptr;
  TCursor FCursor = crDefault;
  std::unique_ptr<TFont> FHintFont;
  std::unique_ptr<TFont> FMenuFont;
};

extern TApplication* Application;
extern TScreen* Screen;

// Loads a cursor resource ("CURSOR", a .cur or .png file; the hot spot of a
// .png is its centre); nullptr when there is none. Cursors are shared: the
// same name gives the same cursor, which lives for the whole run.
HCURSOR LoadCursor(NativeUInt Instance, const AnsiString& Name);
