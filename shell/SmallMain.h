// The MiniBar, the program's main window: a borderless, stay-on-top launcher
// bar drawn from its layout file, with the tray icon, the four global hot
// keys, the bar's menus and the pop-up alert. Creating it opens the last
// database and runs the start-section action; it answers the hand-over of a
// later start ("LastParams"), and closing it ends the program after asking
// every open window.
#pragma once

#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "shell/MiniBarLayout.h"

class TAlertWindow;
class TBalloon;
class TBitmap32;
class TChimeSound;
class TFolderPropertiesWindow;
class TGlobalHotKeys;
class TItemChooserWindow;
class TMenuItem;
class TMiniBarMenus;
class TMiniBarReminderShell;
class TPlixPngImageList;
class TPopupMenu;
class TShellCommandWindows;
class TShellDialogs;
class TShellLinkServices;
class TSpeechVoice;
class TSpTBXRightAlignSpacerItem;
class TTimer;
class TTrayIcon;
enum TTrayMouse : int;

// The MiniBar's own messages.
inline constexpr Cardinal WM_TRAY_CALLBACK = 0x0400 + 1;
inline constexpr Cardinal WM_MINIBAR_STARTUP = 0x0400 + 40;
// Sent by the start-up message: act on "LastParams".
inline constexpr Cardinal WM_PROCESS_COMMANDLINE = 0x0400 + 130;
// Posted by the creation when VELLUMIX_SNAPSHOT names a picture file. With
// VELLUMIX_SNAPSHOT_COMMAND naming a data-module command, the picture is of
// the window that command shows modally, which is then closed.
inline constexpr Cardinal WM_TAKE_SNAPSHOT = 0x0400 + 132;
inline constexpr Cardinal WM_MINIBAR_DROP = 0x0400 + 137;
// A global hot key was pressed (WParam: its id 1..4).
inline constexpr Cardinal WM_HOTKEY = 0x0312;

// The texts of the bar's title, tray and messages.
inline constexpr const char16_t* TrayTip = u"Harlaxon Vellumix";
inline constexpr const char16_t* ShutdownQuestion = u"Are you sure you want to completely shutdown Vellumix";
inline constexpr const char16_t* ComposeNeedsDatabaseText =
    u"In order to send, compose or receive messages, you need to have a database open, signed in and available.";
inline constexpr const char16_t* NoBarEditorText = u"Unable to open the MiniBar Designer because it can't be found.";

// One global hot-key slot as the settings hold it, with the combination
// parsed at registration.
struct THotKeySlot {
  bool Active = false;
  WideString Text;
  Integer Action = 0;
  Word ShortCut = 0;
  bool Registered = false;
};

// A "-compose" hand-over read by RFC 6068: the address and the subject.
struct TComposeRequest {
  WideString Address;
  WideString Subject;
};
TComposeRequest ParseComposeParams(const WideString& LastParams);

// The shortcut value of a text such as "Ctrl+Alt+K" (0 for "None" or a
// text that names no key).
Word HotKeyTextToShortCut(const WideString& Text);

class TSmallMain : public TWinMagnetForm, public TNavigatorMiniBar {
  VX_CLASS(TSmallMain, TWinMagnetForm)
  explicit TSmallMain(TComponent* AOwner);
  ~TSmallMain() override;

  // ---- the bar (layout, drawing, mouse) ----
  TMiniBarLayout Layout;
  // Four bands, one under the other.
  std::unique_ptr<TBitmap32> BarBitmap;
  TColor TintColor = 0;
  bool DrawnStyle = true;
  bool ShowBubbleHints = true;
  bool FadeIfMouseOut = false;
  bool AutoHide = false;
  AnsiString LayoutFile;
  bool MouseTimerOn = false;
  TBalloon* Balloon = nullptr;
  TTimer* MouseTimer = nullptr;
  TPlixPngImageList* MiniBarImages = nullptr;
  TAlertWindow* AlertWindow = nullptr;
  // Where the layouts are: the data folder's "MiniBar/" and its default file.
  AnsiString LayoutFolder() const;
  AnsiString DefaultLayoutFile() const;
  void LoadBarLayout();
  void BuildBar();
  void PaintLayered();
  void Refresh();
  // The picture shown now (window size).
  const TBitmap32& Picture() const { return *FPicture; }
  // Enabled of an object from its name's rule and the sign-in.
  bool ObjectEnabled(const TvFormObj& Obj) const;
  // The object a click runs.
  void RunObjectClick(const TvFormObj& Obj);
  // The cursor as the bar sees it (tests set it; else the screen's).
  std::function<TPoint()> CursorPos;

  // ---- start-up, hand-over, shutdown ----
  void OpenLastDatabase();
  void RunStartAction(TSectionBrowser* Browser);
  void WMStartUp();
  void WMProcessCommandLine();
  void WMSecondInstance();
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // The last browser window, or nullptr.
  TSectionBrowser* LastBrowser() const;
  // Whether the bar may go out of sight now: a tray icon shows or a browser
  // window is open (otherwise nothing could bring the program back).
  bool CanHideBar() const;
  void HideBar();
  void ShowBar();

  // ---- tray, hot keys, drop ----
  std::unique_ptr<TTrayIcon> TrayIcon;
  void WMTrayIcon(TTrayMouse Mouse);
  THotKeySlot HotKeys[4];
  void RegisterHotKeys();
  void UnregisterHotKeys();
  void WMHotKey(Integer Id);
  void RunHotKeyAction(Integer Action);
  TGlobalHotKeys& GlobalHotKeys() const { return *FHotKeys; }
  // Dropped data: accepted only while connected with a text or an address.
  bool DropAcceptFormat(bool HasText, bool HasURL) const;
  void DropDone(const WideString& URL, const WideString& Title);
  void WMMiniBarDrop();
  WideString DroppedURL, DroppedTitle;
  TMiniBarMenus& Menus() const { return *FMenus; }

  // The application's input hook: the extra mouse buttons go back and
  // forward in the focused browser, the wheel focuses the control under the
  // pointer (Ctrl zooms a browser it focuses) and is dropped over nothing.
  void acAppEvents1Message(TMessage& Msg, bool& Handled);

  // ---- alerts, received notes, status texts, speech ----
  void ShowAlert(Integer Kind, const WideString& Text);
  void AlertWindowAnchorClick(const WideString& Anchor);
  void WMJotletReceived();
  void SetStatusText(const WideString& Text);
  void SetStatusCaption(TSpTBXRightAlignSpacerItem* Item, const WideString& Text);
  void DisplayAppHint(TObject* Sender);
  void Speak(const WideString& Text);
  // The voice Speak uses; the synthesizer's when not set.
  std::unique_ptr<TSpeechVoice> Voice;
  // Where the chimes, the alerts and the reminders play (the device of
  // VELLUMIX_SOUND_DEVICE, else the user's).
  TChimeSound& Sound() const noexcept { return *FSound; }
  // The clock of the alert's heading (tests fix it).
  std::function<TDateTime()> AlertClock;

  // ---- settings "MiniBar" ----
  void LoadSettings();
  void SaveSettings();
  // "Set Position" 0..6.
  void SetBarPosition(Integer Tag);

  // ---- navigator trees (TNavigatorMiniBar) ----
  void ShowBalloon(Integer X, Integer Y, const WideString& Title, const WideString& Text, Byte Kind,
                   Integer Seconds, Byte Corner) override;
  void HideBalloon() override;
  Integer BalloonClientWidth() override;
  WideString BalloonNodeId() override { return FBalloonNodeId; }
  void SetBalloonNodeId(const WideString& Id) override { FBalloonNodeId = Id; }
  bool TreeActionBusy() override { return FTreeActionBusy; }
  void SetTreeActionBusy(bool Value) override { FTreeActionBusy = Value; }
  void SetPendingNode(TBaseVirtualTree* Tree, TVirtualNode* Node) override;
  void PostTreeAction(Cardinal Msg) override;
  TBaseVirtualTree* PendingTree = nullptr;
  TVirtualNode* PendingNode = nullptr;

  // The bar's current hint (a hot, enabled object's).
  const WideString& BarHint() const noexcept { return FBarHint; }

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  TPoint Cursor() const;
  bool CursorNear(Integer Distance) const;
  void UpdateHot(Integer X, Integer Y);
  void TrackMouse();
  void ProcessCommandLine(bool SecondInstance);
  void OpenHandedDatabase(const WideString& FileName);
  void ShowObjectHint(const TvFormObj* Obj);
  void InstallIntoDataModule();
  void TakeSnapshot();
  void SnapshotBrowser();
  void SnapshotWindow();
  bool FSnapshotOfModal = false;

  std::unique_ptr<TBitmap32> FPicture;
  std::unique_ptr<TShellDialogs> FDialogs;
  std::unique_ptr<TShellCommandWindows> FCommandWindows;
  std::unique_ptr<TShellLinkServices> FLinkServices;
  std::unique_ptr<TFolderPropertiesWindow> FFolderProperties;
  std::unique_ptr<TItemChooserWindow> FItemChooser;
  std::unique_ptr<TChimeSound> FSound;
  std::unique_ptr<TMiniBarReminderShell> FReminderShell;
  std::unique_ptr<TGlobalHotKeys> FHotKeys;
  std::unique_ptr<TMiniBarMenus> FMenus;
  bool FBuilt = false;
  bool FTreeActionBusy = false;
  WideString FBalloonNodeId;
  WideString FBarHint;
  bool FDragging = false;
  TPoint FDragOffset;
  AnsiString FSnapshotFile;
  bool FSnapshotAfterHandOver = false;
  WideString FSnapshotCommand;
  bool FSnapshotInCommand = false;
};

extern TSmallMain* SmallMain;
