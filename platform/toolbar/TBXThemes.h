// Toolbar themes: the interface through which every dock, toolbar, menu,
// pop-up, edit item and status bar of the toolbar pack paints, the record of
// an item's state that each painting call receives, and the registry of
// themes by name with the one current theme.
//
// A theme class derives from TTBXDefaultTheme (TBXDefaultTheme.h), is
// registered once under its name and is made current by name; the pack then
// creates one instance of it, calls SetupColorCache and repaints every view.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Graphics.h"

class TCustomImageList;

// View kinds (bit values). A toolbar whose items are drawn transparently on
// the dock adds VT_TRANSPARENTITEMS to its kind.
constexpr Integer VT_UNKNOWN = 0, VT_TOOLBAR = 0x1000, VT_NORMALTOOLBAR = 0x1001, VT_MENUBAR = 0x1002,
                  VT_POPUP = 0x2000, VT_POPUPMENU = 0x2001, VT_LISTBOX = 0x2002, VT_TOOLBOX = 0x2004,
                  VT_CHEVRONMENU = 0x2008, VT_DOCKPANEL = 0x4000, VT_NORMALDOCKPANEL = 0x4001,
                  VT_FLOATING = 0x800, VT_SIZEABLE = 0x400, VT_TRANSPARENTITEMS = 0x200;

// Item options (bit values).
constexpr Integer IO_TOOLBARSTYLE = 0x01, IO_SUBMENUITEM = 0x04, IO_COMBO = 0x08, IO_DESIGNING = 0x10,
                  IO_APPACTIVE = 0x20, IO_RADIO = 0x40;

enum TTBXHoverKind { hkNone, hkKeyboardHover, hkMouseHover };
// Which part of an item a painting call is for.
enum TTBXComboPart { cpNone, cpCombo, cpSplitLeft, cpSplitRight };

// The state of one item as the views hand it to the theme, one record per
// painting call.
struct TTBXItemInfo {
  Integer ViewType = VT_UNKNOWN;
  Integer ItemOptions = 0;
  bool Enabled = true;
  bool Pushed = false;
  TTBXHoverKind HoverKind = hkNone;
  bool Checked = false;
  bool ImageShown = false;
  Integer ImageWidth = 0;
  Integer ImageHeight = 0;
  bool IsVertical = false;
  TTBXComboPart ComboPart = cpNone;
  bool IsPopupParent = false;
  Integer PopupMargin = 0;
  // The item's CustomPosDrawType: 0 stand-alone, 1 left end, 2 middle and
  // 3 right end of a group of buttons drawn as one.
  Integer CustomPosDrawType = 0;
};

// Enabled with hover of any kind, or disabled with keyboard hover: the state
// the themes call "hot".
bool IsItemHot(const TTBXItemInfo& Info);

struct TTBXMargins {
  Integer LeftWidth = 0;
  Integer TopHeight = 0;
  Integer RightWidth = 0;
  Integer BottomHeight = 0;
};
// Margin identifiers.
constexpr Integer MID_TOOLBARITEM = 0, MID_MENUITEM = 1, MID_STATUSPANE = 2;

// Edit items: their buttons and the frame around the text.
constexpr Integer EBT_DROPDOWN = 1, EBT_SPIN = 2;
// Button states of a drop-down button (EBDS_) and of a spin button (EBSS_).
constexpr Integer EBDS_DISABLED = 1, EBDS_HOT = 2, EBDS_PRESSED = 4;
constexpr Integer EBSS_DISABLED = 1, EBSS_HOT = 2, EBSS_UP = 4, EBSS_DOWN = 8;
struct TTBXEditBtnInfo {
  Integer ButtonType = 0;
  Integer ButtonState = 0;
};
struct TTBXEditInfo {
  Integer LeftBtnWidth = 0;
  Integer RightBtnWidth = 0;
  TTBXEditBtnInfo LeftBtnInfo;
  TTBXEditBtnInfo RightBtnInfo;
};

// Close buttons of toolbars, floating windows and dock panels.
constexpr Integer CDBS_VISIBLE = 1, CDBS_HOT = 2, CDBS_PRESSED = 4;

struct TTBXDockPanelInfo {
  Integer ViewType = VT_NORMALDOCKPANEL;
  bool IsVertical = false;
  TPoint BorderSize;
  bool ShowCaption = false;
  // How the caption band is laid out; 4 starts it 6 pixels in.
  Integer CaptionMode = 0;
  WideString Caption;
  Integer CloseButtonState = 0;
};

// Parts of a floating window to redraw.
constexpr Integer WRP_BORDER = 1, WRP_CAPTION = 2, WRP_CLOSEBTN = 4;
struct TTBXWindowInfo {
  Integer ViewType = VT_FLOATING;
  Integer ClientWidth = 0;
  Integer ClientHeight = 0;
  TPoint FloatingBorderSize;
  bool ShowCaption = true;
  WideString Caption;
  Integer CloseButtonState = 0;
  Integer RedrawPart = WRP_BORDER | WRP_CAPTION | WRP_CLOSEBTN;
};

struct TTBXPopupInfo {
  Integer ViewType = VT_POPUPMENU;
  TPoint BorderSize;
  // The screen rectangle of the item the pop-up opened from (empty for none).
  TRect ParentRect;
};

// Drag-handle styles of toolbars.
constexpr Integer DHS_DOUBLE = 0, DHS_NONE = 1, DHS_SINGLE = 2;
struct TTBXToolbarInfo {
  Integer ViewType = VT_NORMALTOOLBAR;
  bool IsVertical = false;
  bool AllowDrag = false;
  Integer DragHandleStyle = DHS_DOUBLE;
  Integer ClientWidth = 0;
  Integer ClientHeight = 0;
  bool SingleBorder = false;
  TPoint BorderSize;
  Integer CloseButtonState = 0;
  WideString Caption;
};

// Frame controls: kinds and the bits of their state.
constexpr Integer PFC_CHECKBOX = 1, PFC_RADIOBUTTON = 2;
constexpr Integer PFS_CHECKED = 1, PFS_MIXED = 2, PFS_DISABLED = 4, PFS_HOT = 8, PFS_PUSHED = 0x10,
                  PFS_FOCUSED = 0x20;

// Status bar parts.
constexpr Integer SBP_BODY = 0, SBP_PANE = 1, SBP_LASTPANE = 2, SBP_GRIPPER = 3;

// Window buttons of a maximised child window.
constexpr Integer MDIBT_CLOSE = 0, MDIBT_MINIMIZE = 1, MDIBT_MAXIMIZE = 2, MDIBT_RESTORE = 3;
// Directions of page scroll buttons.
constexpr Integer PSBT_UP = 1, PSBT_DOWN = 2, PSBT_LEFT = 3, PSBT_RIGHT = 4;

// The lines a dock draws along its edges.
enum TTBXBoundLine { blTop, blBottom, blLeft, blRight };
using TTBXBoundLines = TSet<TTBXBoundLine>;

// Integer metrics.
constexpr Integer TMI_SPLITBTN_ARROWWIDTH = 10,  // arrow part of split and drop-down buttons
    TMI_MENU_IMGTEXTSPACE = 36,                   // gap between a menu item's image column and its text
    TMI_MENU_LCAPTIONMARGIN = 37,                 // space left of a menu item's text
    TMI_EDIT_FRAMEWIDTH = 60,                     // frame of an edit item
    TMI_EDIT_TEXTMARGINHORZ = 61,                 // text margins inside that frame
    TMI_EDIT_TEXTMARGINVERT = 62,
    TMI_EDIT_BTNWIDTH = 65;                       // button of drop-down and spin edit items

// The system's width of a menu check mark (96 pixels per inch).
constexpr Integer TBXMenuCheckWidth = 13;

VX_DECLARE_EXCEPTION(ETBXThemeError, Exception);

class TTBXTheme : public TObject {
  VX_CLASS(TTBXTheme, TObject)
  template <class T>
  using MetaClassFor = TClassOf<TTBXTheme, const AnsiString&>::Impl<T>;

  explicit TTBXTheme(const AnsiString& AName) : FName(AName) {}
  ~TTBXTheme() override = default;
  const AnsiString& Name() const noexcept { return FName; }

  // Answers.
  virtual TPoint GetImageOffset(TCanvas* Canvas, const TTBXItemInfo& ItemInfo, TCustomImageList* ImageList) = 0;
  virtual TColor GetItemColor(const TTBXItemInfo& ItemInfo) = 0;
  virtual TColor GetItemTextColor(const TTBXItemInfo& ItemInfo) = 0;
  virtual TColor GetItemImageBackground(const TTBXItemInfo& ItemInfo) = 0;
  virtual void GetMargins(Integer MarginID, TTBXMargins& Margins) = 0;
  virtual Integer GetPopupShadowType() = 0;
  // Horizontal (X) and vertical (Y) border widths of a view.
  virtual void GetViewBorder(Integer ViewType, TPoint& Border) = 0;
  virtual TColor GetViewColor(Integer ViewType) = 0;
  virtual void GetViewMargins(Integer ViewType, TTBXMargins& Margins) = 0;

  // Painting.
  virtual void PaintBackgnd(TCanvas* Canvas, const TRect& ADockRect, const TRect& ARect, const TRect& AClipRect,
                            TColor AColor, bool Transparent, Integer AViewType) = 0;
  virtual void PaintButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) = 0;
  virtual void PaintCaption(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                            const WideString& ACaption, Cardinal AFormat, bool Rotated) = 0;
  virtual void PaintCheckMark(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) = 0;
  virtual void PaintChevron(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) = 0;
  virtual void PaintEditFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                              const TTBXEditInfo& EditInfo) = 0;
  virtual void PaintEditButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                               const TTBXEditBtnInfo& ButtonInfo) = 0;
  virtual void PaintDock(TCanvas* Canvas, const TRect& ClientRect, const TRect& DockRect, Integer DockPosition) = 0;
  virtual void PaintDockPanelNCArea(TCanvas* Canvas, const TRect& R, const TTBXDockPanelInfo& DockPanelInfo) = 0;
  virtual void PaintDockBoundLines(TCanvas* Canvas, TTBXBoundLines Lines, const TRect& R) = 0;
  virtual void PaintDropDownArrow(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) = 0;
  virtual void PaintFloatingBorder(TCanvas* Canvas, const TRect& ARect, const TTBXWindowInfo& WindowInfo) = 0;
  virtual void PaintFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) = 0;
  virtual void PaintImage(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                          TCustomImageList* ImageList, Integer ImageIndex) = 0;
  virtual void PaintMDIButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                              Integer ButtonKind) = 0;
  virtual void PaintMenuItem(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) = 0;
  virtual void PaintMenuItemFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) = 0;
  virtual void PaintPageScrollButton(TCanvas* Canvas, const TRect& ARect, Integer ButtonType, bool Hot) = 0;
  virtual void PaintPopupNCArea(TCanvas* Canvas, const TRect& R, const TTBXPopupInfo& PopupInfo) = 0;
  virtual void PaintSeparator(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo, bool Horizontal,
                              bool LineSeparator) = 0;
  virtual void PaintToolbarNCArea(TCanvas* Canvas, const TRect& R, const TTBXToolbarInfo& ToolbarInfo) = 0;
  virtual void PaintFrameControl(TCanvas* Canvas, const TRect& R, Integer Kind, Integer State, Integer Params) = 0;
  virtual void PaintStatusBar(TCanvas* Canvas, const TRect& R, Integer Part) = 0;

  virtual Integer GetIntegerMetrics(Integer Index) = 0;
  virtual bool GetBooleanMetrics(Integer Index) = 0;
  // Called when the theme becomes current and when system colours change.
  virtual void SetupColorCache() = 0;

private:
  AnsiString FName;
};

using TTBXThemeClass = const TClassOf<TTBXTheme, const AnsiString&>*;

// Registers a theme class under a name; an empty name or one already
// registered (compared without case) raises ETBXThemeError.
void RegisterTBXTheme(const AnsiString& AName, TTBXThemeClass AThemeClass);
bool IsTBXThemeAvailable(const AnsiString& AName);
// The registered names in registration order ("Default" first).
std::vector<AnsiString> TBXThemeNames();
// Makes the theme of that name current: a new instance is created, its
// colours set up, and every view repaints. An unknown name raises
// ETBXThemeError and leaves the current theme as it was.
void TBXSetTheme(const AnsiString& AName);
// The name of the current theme ("Default" until another is chosen).
AnsiString TBXCurrentThemeName();
// The current theme (never nullptr).
TTBXTheme* CurrentTheme();

// Views hear of every theme change (to repaint); the token removes them.
Integer AddTBXThemeNotify(std::function<void()> Changed);
void RemoveTBXThemeNotify(Integer Token);

// The pack's colours of menus and toolbars, which a theme's SetupColorCache
// may set.
struct TTBXPackColors {
  TColor MenuColor = clMenu;
  TColor MenuTextColor = clMenuText;
  TColor ToolbarColor = clBtnFace;
  TColor ToolbarTextColor = clBtnText;
};
TTBXPackColors& TBXPackColors();

// ---- colour operations ------------------------------------------------------
// Per channel (W x A + (255 - W) x B) / 256, truncated; W from 0 to 255.
// System colours are resolved first.
TColor Blend(TColor C1, TColor C2, Integer W);
// Blend snapped to the nearest colour the screen shows; every screen here
// shows 32-bit colour, so this is Blend.
TColor NearestBlend(TColor C1, TColor C2, Integer W);
// Adds Amount to each of red, green and blue, clamped to 0..255.
TColor Lighten(TColor C, Integer Amount);
// (76 x red + 150 x green + 30 x blue) / 256.
Integer Luminance(TColor C);
// Linear fill from C1 at the top (or left) edge to C2 at the bottom (or right).
void GradFill(TCanvas* Canvas, const TRect& R, TColor C1, TColor C2, bool Vertical);
// A two-colour checkerboard over R.
void DitherRect(TCanvas* Canvas, const TRect& R, TColor C1, TColor C2);
// A one-pixel frame: top and left in TopLeft, bottom and right in
// BottomRight; with Deflate R shrinks by one on every side afterwards.
void Edge3D(TCanvas* Canvas, TRect& R, TColor TopLeft, TColor BottomRight, bool Deflate);
// Fills R with a colour (nothing for clNone).
void FillRectColor(TCanvas* Canvas, const TRect& R, TColor Color);
// A one-pixel rectangle outline of R in Color.
void FrameRectColor(TCanvas* Canvas, const TRect& R, TColor Color);
// A line from (X1, Y1) to (X2, Y2) without the end point.
void DrawLineColor(TCanvas* Canvas, Integer X1, Integer Y1, Integer X2, Integer Y2, TColor Color);
// A monochrome pattern of Rows (leftmost pixel in the top bit) at (X, Y):
// set bits painted in Color, clear bits left alone.
void DrawPattern(TCanvas* Canvas, Integer X, Integer Y, Integer Width, const std::vector<Byte>& Rows, TColor Color);
