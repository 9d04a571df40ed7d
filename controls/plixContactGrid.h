// The card view of the record sections (contacts, vault, bookmarks,
// resources, the mail list's card pane, the home page's boards and the
// browser window's side panel): one card (TcgCellObject) per record, owned
// by the grid, arranged in rows, columns or a fixed number of columns,
// scrolled with two themed range bars, painted into the 32-bit paint box
// buffer, and mouse and keys turned into selection, resizing, scrolling and
// events for the section windows.
//
// Card positions are content coordinates; content = client + scroll
// position. The public settings are fields the owner sets directly (as the
// section windows do) before it arranges the cards and updates the view.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/cgCellObject.h"
#include "platform/gr32/PaintBox32.h"

class TRangeBar;

using TCellMouseClickUpEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X,
                                                  Integer Y, TcgCellObject* oRec)>;
using TCellDataLaunchHyperLinkEvent =
    std::function<void(TObject* Sender, const WideString& URL, TcgCellObject* oRec, TPcgCellData cRec)>;
// Index carries the card's description in and out; ReturnHeight is true
// while the card is measured.
using TOnGetDescriptionEvent =
    std::function<void(TObject* Sender, TcgCellObject* oRec, WideString& Index, bool ReturnHeight)>;
using TOnGetDataImageIndexEvent = std::function<void(TObject* Sender, TcgCellObject* oRec, TPcgCellData eRec,
                                                     Integer& ImageIndex, bool ReturnHeight)>;

class TplixContactGrid : public TPaintBox32 {
  VX_CLASS(TplixContactGrid, TPaintBox32)
  explicit TplixContactGrid(TComponent* AOwner);
  ~TplixContactGrid() override;

  // ---- settings -------------------------------------------------------------
  // 0: rows, left to right, wrapping down; 1: columns, top to bottom,
  // wrapping right; other values arrange nothing.
  Integer Orientation = 0;
  // With Orientation 0: ColumnCount columns of one width, each with its own
  // running height.
  bool FixedColumns = false;
  Integer LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
  Integer HorzSpacing = 10, VertSpacing = 10;
  bool AutoArrange = true;
  bool AutoHeight = false;
  Integer DefaultCellWidth = 100;
  Integer DefaultCellHeight = 200;
  TColor32 DefaultHeaderColor = 0xFFFFFF00;
  TColor32 DefaultBodyColor;  // the palette window colour
  TColor32 DefaultFrameColor = 0xFF000000;
  Integer DefaultFrameWidth = 2;
  bool DefaultShowFrame = true;
  bool DefaultShadow = false;
  TColor32 DefaultShadowColor = 0xFF7F7F7F;
  Integer DefaultShadowOffsetX = 5, DefaultShadowOffsetY = 5;
  Integer DefaultShadowBlur = 5;
  Integer DefaultShadowAlpha = 128;
  bool AllowResizeLeft = true, AllowResizeTop = true, AllowResizeRight = true, AllowResizeBottom = true;
  bool ResizeAllCells = false;
  bool RememberCellWidth = false;
  bool PaintWhileMoving = false;
  bool ShowSelection = true;
  bool AutoHideScrollBars = true;
  bool ShowHorzScrollBar = true;
  // $FFFFFFFF stands for the palette window colour.
  TColor32 BackgroundColor;  // the palette base colour
  // 0 tiled with the content, 1 tiled from the corner, 2 centred, 3 stretched.
  Integer BackgroundMode = 0;
  bool ShowBackgroundBitmap = true;
  bool ShowGrid = false;
  Integer GridSize = 10;
  bool SnapToGrid = false;
  Integer SnapDistance = 5;
  bool ShowExpandButtons = false;
  // The next mouse press picks a card and raises OnPickingCell.
  bool PickMode = false;
  // No resizing, moving, multiple selection or move cursor.
  bool Locked = false;

  // The number of fixed columns, at most 1000 (the running heights kept).
  Integer ColumnCount() const noexcept { return FColumnCount; }
  void SetColumnCount(Integer Value);
  static constexpr Integer MaxColumnCount = 1000;

  TBitmap32* BackgroundBitmap() const noexcept { return FBackgroundBitmap.get(); }

  // ---- state ---------------------------------------------------------------
  // Arrangement and paint order: later cards lie on top.
  const std::vector<std::unique_ptr<TcgCellObject>>& Cells() const noexcept { return FCells; }
  Integer CellCount() const noexcept { return static_cast<Integer>(FCells.size()); }
  TcgCellObject* Cell(Integer Index) const;
  Integer IndexOfCell(const TcgCellObject* Cell) const;
  TcgCellObject* FocusedCell() const noexcept { return FFocusedCell; }
  void SetFocusedCell(TcgCellObject* Value) noexcept { FFocusedCell = Value; }
  TcgCellObject* HotCell() const noexcept { return FHotCell; }
  Integer SelectedCount() const noexcept { return FSelectedCount; }
  Integer ExtentWidth() const noexcept { return FExtentWidth; }
  Integer ExtentHeight() const noexcept { return FExtentHeight; }
  TRangeBar* HorzScrollBar() const noexcept { return FHorzScrollBar; }
  TRangeBar* VertScrollBar() const noexcept { return FVertScrollBar; }
  // The scroll position: the bars' positions rounded.
  Integer HorzPosition() const;
  Integer VertPosition() const;
  // The card being resized with the mouse (any edge).
  bool Resizing() const noexcept { return FResizeBottom || FResizeTop || FResizeLeft || FResizeRight; }

  // ---- operations -------------------------------------------------------------
  // A new card with the grid's defaults at (X, Y), or centred for X = -1,
  // at the front of Cells or at the end.
  TcgCellObject* AddCell(Integer X, Integer Y, bool AtFront);
  // Frees every card and resets the background.
  void Clear();
  void DeleteSelectedCells();
  void ArrangeCells(bool Remeasure);
  // Repaint, UpdateExtent, UpdateScrollBars.
  void UpdateView();
  void UpdateExtent();
  void UpdateScrollBars();
  // The union of the cards' rectangles ((0, 0, 0, 0) without cards).
  void GetCellsBounds(TRect& Bounds) const;
  void PaintToBitmap(TBitmap32* Bitmap, bool ForScreen);
  void SelectAll(bool Value);
  void SelectRange(Integer From, Integer To);
  Integer FirstSelectedIndex() const;
  void SetCellSelected(TcgCellObject* Cell, bool Value);
  void RecountSelected();
  TcgCellObject* FirstCell() const;
  TcgCellObject* LastCell() const;
  TcgCellObject* PrevCell(const TcgCellObject* Cell) const;
  TcgCellObject* NextCell(const TcgCellObject* Cell) const;
  // Scrolls a card that is not wholly in view to the top left.
  void ScrollToCell(TcgCellObject* Cell);

  // The card routines.
  Integer MeasureCell(TcgCellObject* Cell);
  Integer PaintCell(TBitmap32* Bitmap, TcgCellObject* Cell, bool Measure, TCanvas* Canvas);
  Integer HitTest(const TcgCellObject* Cell, Integer X, Integer Y) const;
  TcgCellData* DataLineAt(const TcgCellObject* Cell, Integer X, Integer Y) const;

  // The point with SnapToGrid's rule (for each coordinate; the rounding up
  // wins when both ways are within SnapDistance).
  TPoint SnapPoint(TPoint P) const;

  // The name of the panning cursor last chosen ("VT_MOVEALL", ...).
  const AnsiString& PanCursorName() const noexcept { return FPanCursorName; }
  bool Panning() const noexcept { return FPanning; }
  bool WheelActive() const noexcept { return FWheelActive; }

  // ---- events -----------------------------------------------------------------
  TNotifyEvent OnModified;
  TNotifyEvent OnDoubleClick;
  TNotifyEvent OnFocusedCellChanged;
  TCellMouseClickUpEvent OnMouseClickUp;
  TNotifyEvent OnPickingCell;
  TNotifyEvent OnScroll;
  TCellDataLaunchHyperLinkEvent OnLaunchHyperLink;
  TOnGetDescriptionEvent OnGetDescription;
  TOnGetDataImageIndexEvent OnGetDataImageIndex;

  // Timer ids of the wheel's glide and of middle-button panning.
  static constexpr NativeUInt WheelTimer = 5, PanTimer = 4;
  // The screen's cursor slot of the panning cursors.
  static constexpr Integer PanCursorSlot = 5;

protected:
  void WndProc(TMessage& Message) override;
  void CreateParams(TCreateParams& Params) override;
  void DoPaintBuffer() override;
  void MouseLeave() override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  // The grid tells double clicks by the time between presses itself.
  void DblClick() override {}
  void KeyDown(Word& Key, TShiftState Shift) override;
  // A drag of records takes the release: the press ends here.
  void DoEndDrag(TObject* Target, Integer X, Integer Y) override;

private:
  TcgCellPaintContext PaintContext() const;
  TPoint ContentPos(Integer X, Integer Y) const;
  void ArrangeBars();
  void FreeCell(Integer Index);
  void NavigateTo(TcgCellObject* Cell);
  void ScrollBarBy(TRangeBar* Bar, Double Delta);
  void WheelTick();
  void PanTick();
  void StopPanAndWheel();
  void UpdatePanCursor();
  void ChangeWidths(Integer Delta);

  std::vector<std::unique_ptr<TcgCellObject>> FCells;
  std::unique_ptr<TBitmap32> FBackgroundBitmap;
  std::unique_ptr<TBitmap32> FArrowUp;
  std::unique_ptr<TBitmap32> FArrowDown;
  TRangeBar* FHorzScrollBar = nullptr;
  TRangeBar* FVertScrollBar = nullptr;
  Integer FColumnCount = 0;
  TcgCellObject* FFocusedCell = nullptr;
  TcgCellObject* FHotCell = nullptr;
  Integer FSelectedCount = 0;
  Integer FExtentWidth = 0;
  Integer FExtentHeight = 0;

  bool FHasLastDown = false;
  Cardinal FLastDownTick = 0;
  bool FDoubleClickPending = false;
  bool FMouseIsDown = false;
  bool FResizeBottom = false, FResizeTop = false, FResizeLeft = false, FResizeRight = false;
  TPoint FLastPos;
  bool FWheelActive = false;
  Integer FWheelDelta = 0;
  Integer FMomentum = 0;
  bool FPanning = false;
  bool FUpdatingBars = false;
  TPoint FPanOrigin;
  TPoint FPanLast;
  AnsiString FPanCursorName;
};
