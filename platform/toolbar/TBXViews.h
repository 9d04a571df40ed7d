// The layout and painting of a row or column of items, shared by toolbars,
// menu bars, status bars and pop-up menus. Every item is painted on a bitmap
// of its own size, which first receives what the view has painted under it,
// through the current theme's operations with the item's rectangle at (0, 0).
#pragma once

#include <vector>

#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXThemes.h"

class TCustomImageList;
class TFont;

// One shown item and where it is, in the view's client coordinates.
struct TTBItemViewer {
  TTBCustomItem* Item = nullptr;
  TRect BoundsRect;
  // False when the item does not fit and is not shown.
  bool Show = true;
};

enum TTBViewKind { vkToolbar, vkMenuBar, vkStatusBar, vkPopup };

class TTBView {
public:
  TTBView(TTBViewKind Kind, TTBCustomItem* Root);

  TTBViewKind Kind() const noexcept { return FKind; }
  void SetKind(TTBViewKind Value) noexcept { FKind = Value; }
  TTBCustomItem* Root() const noexcept { return FRoot; }
  // The theme's view kind of this view (with VT_TRANSPARENTITEMS when set).
  Integer ViewType() const;
  bool TransparentItems = false;
  bool Vertical = false;
  TCustomImageList* Images = nullptr;
  TFont* Font = nullptr;

  // Lays the items out from Origin; a horizontal view stretches spacers to
  // end at MaxWidth (0: no limit). Returns the size the items need.
  TSize Layout(TPoint Origin, Integer MaxWidth);
  const std::vector<TTBItemViewer>& Viewers() const noexcept { return FViewers; }
  TTBItemViewer* Find(const TTBCustomItem* Item);
  TTBItemViewer* ViewerAt(TPoint P);
  // Whether the view shows the item now.
  bool Shows(const TTBCustomItem* Item) const;
  // The arrow part of a split or drop-down button (empty for others).
  TRect ArrowRect(const TTBItemViewer& V) const;
  // The edit box of an edit item, and its text area within.
  TRect EditRect(const TTBItemViewer& V) const;
  TRect EditTextRect(const TTBItemViewer& V) const;
  // Whether the item opens its submenu from the view (a drop-down button,
  // the arrow of a split button, a menu bar or pop-up submenu item).
  bool OpensSubmenu(const TTBItemViewer& V, TPoint P) const;

  // Hover and press state, set by the control that carries the view.
  TTBCustomItem* HotItem = nullptr;
  TTBXHoverKind HoverKind = hkNone;
  TTBCustomItem* PushedItem = nullptr;
  // The part of a split button pressed (cpSplitLeft or cpSplitRight).
  TTBXComboPart PushedPart = cpNone;
  // The item whose submenu is open now.
  TTBCustomItem* PopupItem = nullptr;
  // The item being edited (its text is then the editor's).
  TTBCustomItem* EditingItem = nullptr;

  // The state handed to the theme for an item (and one of its parts).
  TTBXItemInfo ItemInfo(const TTBItemViewer& V, TTBXComboPart Part) const;
  // The images of the view's items.
  TCustomImageList* ItemImages() const;

  // Paints every shown item onto Canvas, which holds the view's background.
  void PaintItems(TCanvas* Canvas);
  // Paints one item on an item-sized canvas (its rectangle at (0, 0)).
  void PaintItem(TCanvas* Canvas, const TTBItemViewer& V);

  // An item of the view is going away: forget it.
  void Forget(TTBCustomItem* Item);

private:
  bool ImageShown(const TTBCustomItem* Item) const;
  bool CaptionShown(const TTBCustomItem* Item) const;
  TSize ItemSize(TTBCustomItem* Item, TCanvas* Measure) const;
  void ApplyItemFont(TCanvas* Canvas, const TTBCustomItem* Item) const;
  Integer ItemOptions(const TTBCustomItem* Item) const;

  TTBViewKind FKind;
  TTBCustomItem* FRoot;
  std::vector<TTBItemViewer> FViewers;
  std::vector<TTBCustomItem*> FShown;
};

// Paints W x H pixels on an off-screen bitmap, whose pixels the painting can
// read back, and copies the result to Target at (0, 0).
void TBXPaintBuffered(TCanvas* Target, Integer W, Integer H, const std::function<void(TCanvas*)>& Paint);

// The skin types of the SpTBX controls: 0 none (the pack's plain look),
// 1 the system's look, 2 the current theme.
enum TSpTBXSkinType { sknNone = 0, sknWindows = 1, sknSkin = 2 };

// The painting steps of the pack's own drawing that a hook may take over.
enum TSpTBXPaintStep {
  psParentBackground,    // behind a transparent control without a parent window
  psButtonFrame,         // push-button face and frame in the plain look
  psButtonSkin,          // push-button face through the theme
  psCheckFrame,          // box of a check box
  psRadioFrame,          // circle of a radio button
  psStatusBarBackground, // a status bar's body
  psStatusBarSeparator,  // a pane separator of a status bar
  psGroupBoxCaption,     // frame and caption of a group box or captioned panel
  psProgressBar,         // a progress bar and its progress
  psSubmenuArrow,        // the arrow at the right edge of a submenu item
  psCheckMark,           // the mark of a checked item without an image
  psGlyph                // the image of a skinned control (Images, ImageIndex)
};

// What a painting step is about.
struct TSpTBXPaintInfo {
  TSpTBXSkinType Skin = sknNone;
  bool Enabled = true;
  bool Pushed = false;
  bool Hot = false;
  bool Checked = false;
  bool Grayed = false;
  bool Focused = false;
  bool Default = false;
  bool DropDownArrow = false;
  bool Radio = false;
  bool Smooth = false;
  Integer Position = 0;
  Integer Min = 0;
  Integer Max = 100;
  TColor Color = clNone;
  WideString Caption;
  TCustomImageList* Images = nullptr;
  Integer ImageIndex = -1;
};

// How the pack draws a one-colour item glyph (a submenu or drop-down arrow):
// in Color, after a copy one pixel right and down in Emboss (clNone: none),
// the whole moved one pixel right and down with Shift.
struct TSpTBXGlyphColors {
  TColor Color = clNone;
  TColor Emboss = clNone;
  bool Shift = false;
};

// Hook points of the pack. A hook left empty keeps the pack's own behaviour.
struct TSpTBXHooks {
  // Paints a step instead of the pack; false lets the pack paint it.
  std::function<bool(TSpTBXPaintStep Step, TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info)> PaintStep;
  // The colour the pack paints where it would use a system colour (its
  // argument); palette substitution plugs in here.
  std::function<TColor(TColor SystemColor)> SystemColor;
  // The skin a control paints with, given the skin it asks for.
  std::function<TSpTBXSkinType(TSpTBXSkinType Requested)> SkinChoice;
  // How long an item's hint stays, given the application's hide pause.
  std::function<Integer(Integer ApplicationPause)> ItemHintHidePause;
  // The colours of an item's submenu or drop-down arrow; Colors holds the
  // pack's, false keeps them.
  std::function<bool(const TTBXItemInfo& Item, TSpTBXGlyphColors& Colors)> ItemGlyphColors;
  // The selection bar of a hot item in a view and an item's text colour;
  // Back and Text hold the pack's, false keeps them.
  std::function<bool(const TTBXItemInfo& Item, TColor& Back, TColor& Text)> ViewColors;
};
TSpTBXHooks& SpTBXHooks();
// Runs the PaintStep hook; false when there is none or it declined.
bool SpTBXPaintHook(TSpTBXPaintStep Step, TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info);
// SystemColor through the hook.
TColor TBXSysColor(TColor Color);
// The hide pause of item hints: the hook's, else the application's.
Integer SpTBXItemHintHidePause();
// The glyph colours of an item through the hook (Colors holds the pack's).
void SpTBXItemGlyphColors(const TTBXItemInfo& Item, TSpTBXGlyphColors& Colors);
// The selection bar and text colour of an item through the hook.
void SpTBXViewColors(const TTBXItemInfo& Item, TColor& Back, TColor& Text);
// The skin a control paints with: the hook's choice; without a hook a
// request for the theme under the "Default" theme gives the system's look.
// The system's look is always the plain one, since this platform has no
// visual styles.
TSpTBXSkinType SpTBXSkinChoice(TSpTBXSkinType Requested);
