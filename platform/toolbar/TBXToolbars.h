// Docks, toolbars, menu bars and status bars of the toolbar pack. All of
// them paint through the current theme (TBXThemes.h) and repaint when it
// changes.
//
// A dock is aligned to an edge of its parent and stacks the toolbars put on
// it in rows (DockRow, then DockPos), sizing itself to them. A toolbar shows
// the items of its root in one row and sizes itself to them; a menu bar
// stretches across its dock; a status bar aligns to the bottom.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

class TCustomImageList;
class TSpTBXToolbar;
class TTBItemEditor;
class TTimer;

// The hint window of toolbar items: the hint text on the hint colour in the
// screen's hint font, framed in black, shown without taking the focus.
class TSpTBXItemHintWindow : public TCustomForm {
  VX_CLASS(TSpTBXItemHintWindow, TCustomForm)
  explicit TSpTBXItemHintWindow(TComponent* AOwner);
  const WideString& HintText() const noexcept { return FHintText; }
  // Sizes the window to the text and shows it with its top-left at P
  // (screen), kept on the desktop.
  void ActivateHint(TPoint P, const WideString& Text);

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  WideString FHintText;
};

// When an item's hint shows and goes, for toolbars and pop-up windows
// alike: it waits the application's hint pause after the mouse came to the
// item, then stays for SpTBXItemHintHidePause unless hidden first. The
// timers and the window belong to Owner.
class TSpTBXItemHintTimers {
public:
  // Due runs when the pause is over; it decides what to show (Show) or to
  // show nothing.
  TSpTBXItemHintTimers(TWinControl* Owner, std::function<void()> Due);
  // Starts the pause again.
  void Start();
  // Shows Text with its top-left at P (screen) and starts the hide timer.
  void Show(TPoint P, const WideString& Text);
  // Stops both timers and hides the window.
  void Hide();
  // nullptr until a hint first showed.
  TSpTBXItemHintWindow* Window() const noexcept { return FWindow; }

private:
  TWinControl* FOwner;
  std::function<void()> FDue;
  TSpTBXItemHintWindow* FWindow = nullptr;
  TTimer* FShowTimer = nullptr;
  TTimer* FHideTimer = nullptr;
};

enum TTBDockPosition { dpTop, dpBottom, dpLeft, dpRight };

class TSpTBXDock : public TCustomControl {
  VX_CLASS(TSpTBXDock, TCustomControl)
  explicit TSpTBXDock(TComponent* AOwner);
  ~TSpTBXDock() override;

  // The edge; sets the alignment to match.
  TTBDockPosition Position() const noexcept { return FPosition; }
  void SetPosition(TTBDockPosition Value);
  // Whether the toolbars of the dock may be dragged (they then show grips).
  bool AllowDrag() const noexcept { return FAllowDrag; }
  void SetAllowDrag(bool Value);
  TTBXBoundLines BoundLines() const noexcept { return FBoundLines; }
  void SetBoundLines(TTBXBoundLines Value);
  bool Vertical() const noexcept { return FPosition == dpLeft || FPosition == dpRight; }

  // Lays the toolbars out and sizes the dock.
  void ArrangeToolbars();
  Integer ToolbarCount() const;
  TSpTBXToolbar* Toolbars(Integer Index) const;

protected:
  void Paint() override;
  void Resize() override;
  void WndProc(TMessage& Message) override;

private:
  TTBDockPosition FPosition = dpTop;
  bool FAllowDrag = true;
  TTBXBoundLines FBoundLines;
  bool FArranging = false;
  Integer FThemeToken = 0;
};

class TSpTBXToolbar : public TCustomControl, public TShortCutHandler {
  VX_CLASS(TSpTBXToolbar, TCustomControl)
  explicit TSpTBXToolbar(TComponent* AOwner);
  ~TSpTBXToolbar() override;

  TTBRootItem* Items() const noexcept { return FItems.get(); }
  // The shortcuts of the toolbar's items, its menus' items included (the
  // form that owns the toolbar asks once its commands did not take a key).
  bool IsShortCut(TShortCut Key) override;
  TCustomImageList* Images() const noexcept { return FView.Images; }
  void SetImages(TCustomImageList* Value);
  // A menu bar draws its items as menu titles that drop their submenus down.
  bool MenuBar() const noexcept { return FMenuBar; }
  void SetMenuBar(bool Value);
  // Row and position on the dock.
  Integer DockRow() const noexcept { return FDockRow; }
  void SetDockRow(Integer Value);
  Integer DockPos() const noexcept { return FDockPos; }
  void SetDockPos(Integer Value);
  // Stretches across the whole dock.
  bool FullSize() const noexcept { return FFullSize; }
  void SetFullSize(bool Value);
  Integer DragHandleStyle() const noexcept { return FDragHandleStyle; }
  void SetDragHandleStyle(Integer Value);
  bool SingleBorder() const noexcept { return FSingleBorder; }
  void SetSingleBorder(bool Value);
  // The dock the toolbar is on, or nullptr.
  TSpTBXDock* CurrentDock() const;
  bool IsVertical() const { return CurrentDock() != nullptr && CurrentDock()->Vertical(); }

  // The laid-out items, in client coordinates.
  TTBView& View() noexcept { return FView; }
  TRect ItemRect(const TTBCustomItem* Item);
  // The item at a client point, or nullptr.
  TTBCustomItem* ItemAt(TPoint P);
  // Lays out and sizes the toolbar (the dock then re-arranges).
  virtual void Rearrange();
  // The size the toolbar needs for its items. Kept until the toolbar is laid
  // out again: the dock asks every toolbar of its rows at each arrangement,
  // and laying out the items of all of them for a change of one made adding
  // items quadratic.
  TSize NeededSize();
  // The editor of edit items (nullptr until an edit began).
  TTBItemEditor* Editor() const noexcept { return FEditor.get(); }
  // Starts editing an edit item the toolbar shows, as a click on its text
  // does (a window's "focus the search box" command).
  void BeginEditItem(TSpTBXEditItem* Item);

  // Whether the items are drawn transparently on the dock (the usual docked
  // toolbar): true on a dock unless the toolbar is a menu bar.
  bool TransparentItems() const;
  // Updates run in one step: no layout until the last EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  TNotifyEvent OnRearranged;
  void SetParent(TWinControl* AParent) override;

  // The hint of the item under the mouse shows after the application's hint
  // pause, below the item, and hides after SpTBXItemHintHidePause, when the
  // mouse leaves the item or presses. nullptr until a hint first showed.
  TSpTBXItemHintWindow* ItemHintWindow() const noexcept { return FHint.Window(); }

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The theme's description of the toolbar's frame.
  virtual TTBXToolbarInfo ToolbarInfo();
  // The client area of the items (inside the frame and grip).
  virtual TRect ItemArea();
  // Paints the area behind the items.
  virtual void PaintFrame(TCanvas* Canvas, const TRect& Bounds, const TRect& ItemArea);
  // While the owning window is being built, every item added would lay the
  // toolbar and its dock out again (all of their items each time); the
  // layout waits for the end of loading instead, and runs once there.
  bool PostponeWhileLoading();
  void Loaded() override;
  // Forgets the kept NeededSize: the items, their fonts or images changed.
  void ForgetNeededSize() noexcept { FNeededKnown = false; }
  // NeededSize without putting the items back in place: for the toolbar's
  // own layout, which places them after measuring.
  TSize MeasureItems();
  TTBView FView;

private:
  void ItemChange(TTBCustomItem* Item, TTBItemChange Change);
  void DropDown(TTBItemViewer& V);
  void SetHot(TTBCustomItem* Item);
  Integer GripWidth() const;
  bool NeededSizeKnown() const;
  void ShowItemHint();
  void HideItemHint();

  std::unique_ptr<TTBRootItem> FItems;
  std::unique_ptr<TTBItemEditor> FEditor;
  bool FMenuBar = false;
  Integer FDockRow = 0;
  Integer FDockPos = 0;
  bool FFullSize = false;
  Integer FDragHandleStyle = DHS_DOUBLE;
  bool FSingleBorder = false;
  Integer FUpdateCount = 0;
  bool FArranging = false;
  bool FArrangePending = false;
  // The kept NeededSize and what it was measured for.
  bool FNeededKnown = false;
  TSize FNeeded;
  bool FNeededVertical = false;
  bool FNeededTransparent = false;
  Integer FNeededGrip = 0;
  const TTBXTheme* FNeededTheme = nullptr;
  bool FMouseDownOnItem = false;
  Integer FThemeToken = 0;
  TSpTBXItemHintTimers FHint{this, [this] { ShowItemHint(); }};
};

// Toolbars in BeginUpdate for the guard's life: bars built item by item lay
// themselves out once, at its end, instead of after every item.
class TToolbarsUpdate {
public:
  explicit TToolbarsUpdate(std::initializer_list<TSpTBXToolbar*> Bars) : FBars(Bars) {
    for (TSpTBXToolbar* bar : FBars)
      if (bar != nullptr) bar->BeginUpdate();
  }
  ~TToolbarsUpdate() {
    for (TSpTBXToolbar* bar : FBars)
      if (bar != nullptr) bar->EndUpdate();
  }
  TToolbarsUpdate(const TToolbarsUpdate&) = delete;
  TToolbarsUpdate& operator=(const TToolbarsUpdate&) = delete;

private:
  std::vector<TSpTBXToolbar*> FBars;
};

// A status bar: a row of items at the bottom of its form with a size grip.
class TSpTBXStatusBar : public TSpTBXToolbar {
  VX_CLASS(TSpTBXStatusBar, TSpTBXToolbar)
  explicit TSpTBXStatusBar(TComponent* AOwner);

  bool SizeGrip() const noexcept { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  void Rearrange() override;

protected:
  TTBXToolbarInfo ToolbarInfo() override;
  TRect ItemArea() override;
  void PaintFrame(TCanvas* Canvas, const TRect& Bounds, const TRect& ItemArea) override;

private:
  bool FSizeGrip = true;
};
