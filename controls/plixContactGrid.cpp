/*
 * Lays cards out on a scrollable surface, paints them and turns mouse, wheel and key input into
 * selection, resizing, moving, link launches and scrolling. The grid owns the cards in FCells; the
 * focused and hot cards are plain pointers into that list and must be dropped before their cards
 * go. List order is also stacking order: painting runs forward, so later cards lie on top, and the
 * mouse routines search backward to meet the topmost first. Cards are kept in content coordinates,
 * and the two range bars hold the scroll offset that ContentPos adds to window coordinates. After
 * cards change, ArrangeCells places them and UpdateView then refreshes the extent and the bars;
 * the methods that add or select cards leave both to the caller.
 */
#include "controls/plixContactGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/PlixControls.h"
#include "controls/plixControl.h"
#include "platform/gr32/RangeBars.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Kernel.h"

namespace {

constexpr Integer BarSize = 11;
constexpr Cardinal DoubleClickTime = 500;

// A missing resource leaves the bitmap empty and raises nothing. Blend mode makes drawing use the
// picture's alpha.
void LoadArrow(TBitmap32& Bitmap, const AnsiString& Name) {
  if (!ResourceExists("PNGGRAPHIC", Name)) return;
  TResourceStream stream(Name, "PNGGRAPHIC");
  Bitmap.LoadFromStream(stream);
  Bitmap.SetDrawMode(dmBlend);
}

// Footer and outside codes are left out, so a press on a card's footer neither selects nor focuses
// it.
bool IsHit(Integer Code) {
  return Code == htInside || Code == htTopEdge || Code == htLeftEdge || Code == htRightEdge ||
         Code == htBottomEdge || Code == htExpandButton;
}

}  // namespace

TplixContactGrid::TplixContactGrid(TComponent* AOwner)
    : TPaintBox32(AOwner),
      FBackgroundBitmap(std::make_unique<TBitmap32>()),
      FArrowUp(std::make_unique<TBitmap32>()),
      FArrowDown(std::make_unique<TBitmap32>()) {
  // The counter is shared by all grids, so cards of two grids can carry the same ID; an ID
  // identifies a card within one grid at most.
  ResetCellCounter();
  DefaultBodyColor = Color32(ThemeWindow);
  BackgroundColor = Color32(ThemeBtnFace);
  // Without this option the arrow keys would move the focus between controls and never reach
  // KeyDown.
  SetOptions({pboWantArrowKeys});
  // The link and title hints show at once at the pointer.
  SetShowHint(true);
  LoadArrow(*FArrowUp, "HMART_ARROWUP");
  LoadArrow(*FArrowDown, "HMART_ARROWDN");

  // Each bar is created with the grid as its owner, which frees it, so the destructor doesn't
  // mention the bars.
  auto makeBar = [this](TScrollBarKind Kind) {
    auto* bar = new TRangeBar(this);
    bar->SetKind(Kind);
    if (Kind == sbVertical)
      bar->SetWidth(BarSize);
    else
      bar->SetHeight(BarSize);
    StyleThemedRangeBar(bar);
    bar->SetParent(this);
    // A position change always repaints, but OnScroll is raised only for scrolling from outside
    // the layout code: UpdateScrollBars and ArrangeBars set FUpdatingBars while they adjust the
    // bars.
    bar->OnChange = [this](TObject*) {
      Invalidate();
      if (!FUpdatingBars && OnScroll) OnScroll(this);
    };
    return bar;
  };
  FVertScrollBar = makeBar(sbVertical);
  FHorzScrollBar = makeBar(sbHorizontal);
  UpdateScrollBars();
}

TplixContactGrid::~TplixContactGrid() {
  // The timers are stopped first, while the window may still exist, and the two plain pointers are
  // cleared before the cards they point to are freed.
  StopPanAndWheel();
  FFocusedCell = nullptr;
  FHotCell = nullptr;
  FCells.clear();
}

// Only the upper limit is enforced, because ArrangeCells indexes a vector of MaxColumnCount
// entries with the column. With zero or less, ArrangeCells falls back to flowing rows even when
// FixedColumns is set.
void TplixContactGrid::SetColumnCount(Integer Value) { FColumnCount = std::min(Value, MaxColumnCount); }

// ---- cards and selection -------------------------------------------------------------

TcgCellObject* TplixContactGrid::Cell(Integer Index) const {
  // An index out of range gives nullptr, which PrevCell, NextCell and the key handling rely on at
  // the ends of the list.
  if (Index < 0 || Index >= CellCount()) return nullptr;
  return FCells[static_cast<std::size_t>(Index)].get();
}

Integer TplixContactGrid::IndexOfCell(const TcgCellObject* Cell) const {
  // Only addresses are compared and the card is never read, so a pointer to an already freed card
  // may be passed to find out whether it is still in the grid.
  if (Cell == nullptr) return -1;
  for (std::size_t i = 0; i < FCells.size(); ++i)
    if (FCells[i].get() == Cell) return static_cast<Integer>(i);
  return -1;
}

// Creates a card with the grid's defaults and returns a pointer that stays valid until the card is
// deleted or the grid cleared. The card is neither arranged nor shown yet: call ArrangeCells or
// UpdateView afterwards, once for a whole batch. AtFront puts it first in the list, which also
// means beneath the others where cards overlap.
TcgCellObject* TplixContactGrid::AddCell(Integer X, Integer Y, bool AtFront) {
  TPoint p{X, Y};
  // X of -1 asks for a centred place and ignores Y. The centring assumes a card of 100 x 75: a
  // grid of 500 x 375 gives (200, 150).
  if (X == -1) p = {(Width() - 100) / 2, (Height() - 75) / 2};
  if (SnapToGrid) p = SnapPoint(p);
  auto cell = std::make_unique<TcgCellObject>();
  cell->Left = p.X;
  cell->Top = p.Y;
  cell->Width = DefaultCellWidth;
  cell->Height = DefaultCellHeight;
  cell->TitleFont->SetName(MainThemeFontName);
  cell->TitleFont->SetSize(MainThemeFontSize + 2);
  cell->TitleFont->SetStyle({});
  cell->Title = AnsiToWide("Cell " + IntToStr(CellCount() + 1));
  cell->DescriptionFont->SetName(MainThemeFontName);
  cell->DescriptionFont->SetSize(MainThemeFontSize);
  cell->Description.clear();
  cell->HeaderColor = DefaultHeaderColor;
  cell->BodyColor = DefaultBodyColor;
  cell->FrameColor = DefaultFrameColor;
  cell->FrameWidth = DefaultFrameWidth;
  cell->ShowFrame = DefaultShowFrame;
  cell->Shadow = DefaultShadow;
  cell->ShadowColor = DefaultShadowColor;
  cell->ShadowOffsetX = DefaultShadowOffsetX;
  cell->ShadowOffsetY = DefaultShadowOffsetY;
  cell->ShadowBlur = DefaultShadowBlur;
  cell->ShadowAlpha = DefaultShadowAlpha;
  cell->FooterColor = 0xFFBFBFBF;
  cell->ShowFooter = false;
  cell->HeaderImageIndex = 0;
  cell->HeaderImageIndex2 = -1;
  cell->HeaderImages = nullptr;
  cell->HeaderImages2 = nullptr;
  cell->Moving = false;
  // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
  TcgCellObject* result = cell.get();
  if (AtFront)
    FCells.insert(FCells.begin(), std::move(cell));
  else
    FCells.push_back(std::move(cell));
  return result;
}

// Besides the cards this resets the background: its bitmap, colour, mode and visibility.
// OnFocusedCellChanged is not raised, though the focused card is gone.
void TplixContactGrid::Clear() {
  FFocusedCell = nullptr;
  FHotCell = nullptr;
  FCells.clear();
  FBackgroundBitmap->SetSize(0, 0);
  BackgroundColor = Color32(ThemeWindow);
  BackgroundMode = 0;
  ShowBackgroundBitmap = false;
  ResetCellCounter();
  RecountSelected();
  UpdateView();
}

// Index must be in range, and the caller must first drop FFocusedCell and FHotCell if they point
// to this card. The selected count isn't adjusted either; DeleteSelectedCells does all of this
// around its loop.
void TplixContactGrid::FreeCell(Integer Index) {
  FCells.erase(FCells.begin() + Index);
}

void TplixContactGrid::DeleteSelectedCells() {
  FFocusedCell = nullptr;
  FHotCell = nullptr;
  // Running backward keeps the indexes still to be visited unchanged when an erase shifts the
  // later cards down.
  for (Integer i = CellCount() - 1; i >= 0; --i)
    if (FCells[static_cast<std::size_t>(i)]->Selected) FreeCell(i);
  RecountSelected();
  if (AutoArrange) ArrangeCells(true);
  UpdateView();
}

// Changes only the flags and the count; repainting and events are the caller's part.
void TplixContactGrid::SelectAll(bool Value) {
  for (auto& cell : FCells) cell->Selected = Value;
  FSelectedCount = Value ? CellCount() : 0;
}

// Replaces the whole selection by the cards From to To, both included. From greater than To
// selects nothing.
void TplixContactGrid::SelectRange(Integer From, Integer To) {
  FSelectedCount = 0;
  for (Integer i = 0; i < CellCount(); ++i) {
    const bool in = From <= i && i <= To;
    FCells[static_cast<std::size_t>(i)]->Selected = in;
    if (in) ++FSelectedCount;
  }
}

Integer TplixContactGrid::FirstSelectedIndex() const {
  for (Integer i = 0; i < CellCount(); ++i)
    if (FCells[static_cast<std::size_t>(i)]->Selected) return i;
  return -1;
}

void TplixContactGrid::SetCellSelected(TcgCellObject* Cell, bool Value) {
  if (Cell == nullptr) return;
  Cell->Selected = Value;
  RecountSelected();
}

// FSelectedCount is a cached number, so code that writes Selected on a card directly has to call
// this afterwards.
void TplixContactGrid::RecountSelected() {
  FSelectedCount = static_cast<Integer>(
      std::count_if(FCells.begin(), FCells.end(), [](const auto& c) { return c->Selected; }));
}

TcgCellObject* TplixContactGrid::FirstCell() const { return FCells.empty() ? nullptr : FCells.front().get(); }

TcgCellObject* TplixContactGrid::LastCell() const { return FCells.empty() ? nullptr : FCells.back().get(); }

TcgCellObject* TplixContactGrid::PrevCell(const TcgCellObject* Cell) const {
  const Integer i = IndexOfCell(Cell);
  // The first card and a card not in the grid (index -1) both give nullptr. The this-> is needed
  // because the parameter hides the method Cell.
  return i > 0 ? this->Cell(i - 1) : nullptr;
}

TcgCellObject* TplixContactGrid::NextCell(const TcgCellObject* Cell) const {
  const Integer i = IndexOfCell(Cell);
  return i >= 0 ? this->Cell(i + 1) : nullptr;
}

// ---- arrangement ---------------------------------------------------------------------

TPoint TplixContactGrid::SnapPoint(TPoint P) const {
  // A grid of no size has nothing to snap to.
  if (GridSize <= 0) return P;
  // Pulls a coordinate to a grid line no further away than SnapDistance and leaves it alone in
  // between. With GridSize 10 and SnapDistance 3, 12 becomes 10, 18 becomes 20 and 15 stays. When
  // both lines are near enough the second test wins, so the upper line is taken.
  auto snap = [this](Integer p) {
    const Integer r = p % GridSize;
    if (SnapDistance >= r) p = p / GridSize * GridSize;
    if (SnapDistance >= GridSize - r) p = (p / GridSize + 1) * GridSize;
    return p;
  };
  return {snap(P.X), snap(P.Y)};
}

// Places the cards in list order: fixed columns or wrapping rows for Orientation 0, wrapping
// columns for 1; any other value moves nothing. Remeasure lets MeasureCell set new heights; pass
// false to keep the present ones, as a resize by mouse needs. Neither repaints nor updates the
// bars.
void TplixContactGrid::ArrangeCells(bool Remeasure) {
  const Integer clientW = ClientWidth(), clientH = ClientHeight();
  if (Orientation == 0 && FixedColumns && FColumnCount > 0) {
    // Each column keeps the top for its next card, so columns grow independently and cards of
    // unequal height leave no gaps.
    std::vector<Integer> heights(static_cast<std::size_t>(MaxColumnCount), TopMargin);
    const Integer inner = clientW - LeftMargin - RightMargin;
    // The margins come off once and the spacing once per column. A client width of 640, margins of
    // 10, spacing 10 and 3 columns give 620 / 3 - 10 = 196, with cards at x 10, 216 and 422.
    Integer w = inner / FColumnCount - HorzSpacing;
    if (w < 100 && FColumnCount - 1 > 0) w = inner / (FColumnCount - 1) - HorzSpacing;
    Integer column = 1, x = LeftMargin;
    for (auto& owned : FCells) {
      TcgCellObject& c = *owned;
      // The width is set before measuring, so that the height is computed for the width the card
      // will have.
      c.Width = w;
      if (Remeasure) c.Height = MeasureCell(&c);
      Integer& h = heights[static_cast<std::size_t>(column - 1)];
      c.Top = h;
      c.Left = x;
      h += c.Height + VertSpacing;
      x += c.Width + HorzSpacing;
      // Columns are filled in turn, not by the shortest: with 3 columns the fourth card always
      // goes under the first.
      if (++column > FColumnCount) {
        column = 1;
        x = LeftMargin;
      }
    }
  } else if (Orientation == 0) {
    Integer x = LeftMargin, rowTop = TopMargin, rowHeight = 0;
    for (auto& owned : FCells) {
      TcgCellObject& c = *owned;
      if (Remeasure) c.Height = MeasureCell(&c);
      // The first test keeps a card wider than the grid from wrapping at the start of a row, which
      // would leave an empty row above it. With margins of 10 and a client width of 500, a 200
      // wide card fits at x 300 (510 against 510) and wraps at 301.
      if (x != LeftMargin && x + c.Width + LeftMargin > clientW + RightMargin) {
        x = LeftMargin;
        rowTop += rowHeight + VertSpacing;
        rowHeight = c.Height;
      }
      c.Top = rowTop;
      c.Left = x;
      x += c.Width + HorzSpacing;
      // The tallest card of the row decides where the next row starts.
      rowHeight = std::max(rowHeight, c.Height);
    }
  } else if (Orientation == 1) {
    Integer y = TopMargin, x = LeftMargin, columnWidth = 0;
    const Integer bottom = clientH - (TopMargin + BottomMargin);
    for (auto& owned : FCells) {
      TcgCellObject& c = *owned;
      if (Remeasure) c.Height = MeasureCell(&c);
      // As with rows, a card at the top of a column never wraps, so one taller than the grid still
      // gets a place.
      if (y != TopMargin && y + c.Height + TopMargin > bottom) {
        y = TopMargin;
        x += columnWidth + HorzSpacing;
        columnWidth = c.Width;
      }
      c.Top = y;
      c.Left = x;
      y += c.Height + VertSpacing;
      columnWidth = std::max(columnWidth, c.Width);
    }
  }
}

void TplixContactGrid::GetCellsBounds(TRect& Bounds) const {
  Bounds = Rect(0, 0, 0, 0);
  // UnionRect ignores empty rectangles, so the initial one at the origin doesn't pull the bounds
  // to (0, 0) when the cards begin further in.
  for (const auto& c : FCells) UnionRect(Bounds, Bounds, c->BoundsRect());
}

void TplixContactGrid::UpdateView() {
  Invalidate();
  UpdateExtent();
  UpdateScrollBars();
}

// Sets the extent without the outer margins; UpdateScrollBars computes the same two fields with
// them and has the last word whenever both run.
void TplixContactGrid::UpdateExtent() {
  TRect b;
  GetCellsBounds(b);
  FExtentHeight = std::abs(b.Top) + b.Bottom;
  FExtentWidth = std::abs(b.Left) + b.Right;
}

void TplixContactGrid::UpdateScrollBars() {
  if (FVertScrollBar == nullptr || FHorzScrollBar == nullptr) return;
  FUpdatingBars = true;
  TRect b;
  GetCellsBounds(b);
  // The distance before the first card is added again after the last, or the part above zero is
  // counted in. Cards from 10 to 210 with a BottomMargin of 10 give 10 + 210 + 10 = 230; cards
  // from -50 to 200 give 50 + 200 + 10 = 260.
  FExtentHeight = std::abs(b.Top) + b.Bottom + BottomMargin;
  FExtentWidth = std::abs(b.Left) + b.Right + RightMargin;
  const bool vert = FExtentHeight >= Height(), horz = FExtentWidth >= Width();
  // Lengths and ranges change one after the other: each step would limit
  // the positions by a mix of old and new, so they are put back at the end.
  const Double vertPos = FVertScrollBar->Position(), horzPos = FHorzScrollBar->Position();
  FVertScrollBar->SetEnabled(vert);
  FHorzScrollBar->SetEnabled(horz);
  if (AutoHideScrollBars) {
    FVertScrollBar->SetVisible(vert);
    FHorzScrollBar->SetVisible(ShowHorzScrollBar && horz);
  } else {
    // Bars that are not hidden show, disabled while not needed.
    FVertScrollBar->SetVisible(true);
    FHorzScrollBar->SetVisible(true);
  }
  // A bar that came or went changes the other's length.
  ArrangeBars();
  auto set = [](TRangeBar* Bar, bool On, Integer Extent, Integer Size) {
    StyleThemedRangeBar(Bar);
    if (!On) {
      Bar->SetPosition(0);
      Bar->SetRange(0);
      Bar->SetIncrement(1);
    } else {
      Bar->SetRange(Extent);
      Bar->SetIncrement(Size);
    }
  };
  set(FVertScrollBar, vert, FExtentHeight, Height());
  set(FHorzScrollBar, horz, FExtentWidth, Width());
  if (vert) FVertScrollBar->SetPosition(vertPos);
  if (horz) FHorzScrollBar->SetPosition(horzPos);
  FUpdatingBars = false;
}

void TplixContactGrid::ArrangeBars() {
  if (FVertScrollBar == nullptr || FHorzScrollBar == nullptr) return;
  // A shorter bar limits its position: no user scroll either.
  const bool updating = FUpdatingBars;
  // The flag is restored to its former value rather than cleared, because UpdateScrollBars calls
  // this in the middle of its own update and must stay silent until its end.
  FUpdatingBars = true;
  const bool horz = FHorzScrollBar->Visible() || !AutoHideScrollBars;
  const bool vert = FVertScrollBar->Visible() || !AutoHideScrollBars;
  // Each bar is shortened by the other's thickness so they don't overlap in the corner. In a grid
  // of 300 x 200 with both bars, the vertical one stands at x 289 from y 1 with height 187.
  FVertScrollBar->SetBounds(Width() - BarSize, 1, BarSize, Height() - 2 - (horz ? BarSize : 0));
  FHorzScrollBar->SetBounds(1, Height() - BarSize, Width() - 2 - (vert ? BarSize : 0), BarSize);
  FUpdatingBars = updating;
}

void TplixContactGrid::Resize() {
  TPaintBox32::Resize();
  if (FVertScrollBar == nullptr) return;  // still being made
  if (AutoArrange) {
    // Card heights are kept here: a new window size only moves the cards, or changes their width
    // in fixed columns.
    ArrangeCells(false);
    Invalidate();
    UpdateExtent();
  }
  UpdateScrollBars();
  ArrangeBars();
}

Integer TplixContactGrid::HorzPosition() const {
  return FHorzScrollBar == nullptr ? 0 : static_cast<Integer>(std::lround(FHorzScrollBar->Position()));
}

Integer TplixContactGrid::VertPosition() const {
  return FVertScrollBar == nullptr ? 0 : static_cast<Integer>(std::lround(FVertScrollBar->Position()));
}

TPoint TplixContactGrid::ContentPos(Integer X, Integer Y) const { return {X + HorzPosition(), Y + VertPosition()}; }

void TplixContactGrid::ScrollToCell(TcgCellObject* Cell) {
  if (Cell == nullptr) return;
  // The tested view is shifted by 5 pixels up and left. At position 100 with a client height of
  // 400 it spans 95 to 495: a card from 97 to 300 counts as visible, one from 300 to 498 is
  // scrolled to.
  const Integer left = HorzPosition() - 5, top = VertPosition() - 5;
  const TRect view{left, top, left + ClientWidth(), top + ClientHeight()};
  const TRect r = Cell->BoundsRect();
  const bool inside = r.Left >= view.Left && r.Top >= view.Top && r.Right <= view.Right && r.Bottom <= view.Bottom;
  if (!inside) {
    FVertScrollBar->SetPosition(Cell->Top);
    FHorzScrollBar->SetPosition(Cell->Left);
  }
  UpdateView();
}

void TplixContactGrid::ScrollBarBy(TRangeBar* Bar, Double Delta) { Bar->SetPosition(Bar->Position() + Delta); }

// ---- painting ------------------------------------------------------------------------

TcgCellPaintContext TplixContactGrid::PaintContext() const {
  // The scroll position, options and hot card are copied as they are now, so a context serves one
  // paint or measure and is not kept. The arrows and the two callbacks point back into the grid.
  TcgCellPaintContext x;
  x.ScrollX = HorzPosition();
  x.ScrollY = VertPosition();
  x.ShowSelection = ShowSelection;
  x.PaintWhileMoving = PaintWhileMoving;
  x.Resizing = Resizing();
  x.HotCell = FHotCell;
  x.DefaultCellHeight = DefaultCellHeight;
  x.ShowExpandButtons = ShowExpandButtons;
  x.ArrowUp = FArrowUp.get();
  x.ArrowDown = FArrowDown.get();
  // The handlers take a non-const sender, so the const is cast away. The callbacks look the
  // handler up when called, and without one the passed value stays as it was.
  auto* self = const_cast<TplixContactGrid*>(this);
  x.GetDescription = [self](TcgCellObject* Cell, WideString& Description, bool Measuring) {
    if (self->OnGetDescription) self->OnGetDescription(self, Cell, Description, Measuring);
  };
  x.GetDataImageIndex = [self](TcgCellObject* Cell, TcgCellData* Line, Integer& Index, bool Measuring) {
    if (self->OnGetDataImageIndex) self->OnGetDataImageIndex(self, Cell, Line, Index, Measuring);
  };
  return x;
}

Integer TplixContactGrid::MeasureCell(TcgCellObject* Cell) {
  if (Cell == nullptr) return 0;
  // With AutoHeight off the present height is returned, so ArrangeCells(true) then leaves the
  // heights unchanged.
  if (!AutoHeight) return Cell->Height;
  return PaintCellObject(nullptr, Cell, true, nullptr, PaintContext());
}

Integer TplixContactGrid::PaintCell(TBitmap32* Bitmap, TcgCellObject* Cell, bool Measure, TCanvas* Canvas) {
  return PaintCellObject(Bitmap, Cell, Measure, Canvas, PaintContext());
}

Integer TplixContactGrid::HitTest(const TcgCellObject* Cell, Integer X, Integer Y) const {
  return Cell == nullptr ? htOutside : Cell->HitTest(X, Y);
}

TcgCellData* TplixContactGrid::DataLineAt(const TcgCellObject* Cell, Integer X, Integer Y) const {
  return Cell == nullptr ? nullptr : Cell->DataLineAt(X, Y);
}

void TplixContactGrid::PaintToBitmap(TBitmap32* Bitmap, bool ForScreen) {
  if (Bitmap == nullptr) return;
  const Integer w = Bitmap->Width(), h = Bitmap->Height();
  // Opaque white stands for the theme's window colour here, not for white itself.
  Bitmap->Clear(BackgroundColor == 0xFFFFFFFF ? Color32(ThemeWindow) : BackgroundColor);
  const TBitmap32& bg = *FBackgroundBitmap;
  if (ShowBackgroundBitmap && !bg.Empty()) {
    const Integer bw = bg.Width(), bh = bg.Height();
    switch (BackgroundMode) {
      // The start is moved back by the part of a tile already scrolled past: with tiles 64 wide
      // and position 100, the first is drawn at -36.
      case 0: {
        // The tiles lie on the content's grid and scroll with the cards.
        const Integer x0 = -(HorzPosition() % bw), y0 = -(VertPosition() % bh);
        for (Integer y = y0; y < h; y += bh)
          for (Integer x = x0; x < w; x += bw) bg.DrawTo(*Bitmap, x, y);
        break;
      }
      case 1:
        for (Integer y = 0; y < h; y += bh)
          for (Integer x = 0; x < w; x += bw) bg.DrawTo(*Bitmap, x, y);
        break;
      case 2: bg.DrawTo(*Bitmap, (w - bw) / 2, (h - bh) / 2); break;
      case 3: bg.DrawTo(*Bitmap, Bitmap->BoundsRect()); break;
      default: break;
    }
  }
  if (ShowGrid && GridSize > 0) {
    for (Integer y = -(VertPosition() % GridSize); y < h; y += GridSize) Bitmap->HorzLineTS(0, y, w - 1, 0x10000000);
    for (Integer x = -(HorzPosition() % GridSize); x < w; x += GridSize) Bitmap->VertLineTS(x, 0, h - 1, 0x10000000);
  }
  // One context serves the whole pass. Cards are painted in list order, which is what lets the
  // mouse code treat the highest index as topmost.
  const TcgCellPaintContext context = PaintContext();
  for (auto& cell : FCells) PaintCellObject(Bitmap, cell.get(), false, Bitmap->Canvas(), context);
  // Fills the corner between the bars, which neither covers. Output that isn't for the screen
  // skips it, as it has no bars.
  if (ForScreen) {
    const bool both = FHorzScrollBar->Visible() && FVertScrollBar->Visible();
    if (!AutoHideScrollBars || both)
      Bitmap->FillRectS(Rect(FVertScrollBar->Left(), FHorzScrollBar->Top(), w, h), Color32(ThemeBtnFace));
  }
}

void TplixContactGrid::DoPaintBuffer() {
  TPaintBox32::DoPaintBuffer();
  PaintToBitmap(Buffer(), true);
}

void TplixContactGrid::CreateParams(TCreateParams& Params) {
  TPaintBox32::CreateParams(Params);
  Params.WinClassName = "MINDMAPOBJ";
}

// ---- the wheel and panning -------------------------------------------------------------

void TplixContactGrid::WndProc(TMessage& Message) {
  // Both wheel messages are answered here and don't reach the base class; timer messages with
  // other IDs do.
  switch (Message.Msg) {
    case WM_MOUSEWHEEL:
      // Only the sign of the delta matters to WheelTick. A further notch while the surface still
      // glides refills the momentum and keeps the running timer instead of starting a second.
      FWheelDelta = static_cast<SmallInt>(HiWord(Message.WParam));
      FMomentum = 200;
      if (!FWheelActive) {
        FWheelActive = true;
        SetTimer(Handle(), WheelTimer, 20, nullptr);
      }
      Message.Result = 1;
      return;
    case CM_MOUSEWHEEL:
      // This message scrolls at once by the delta itself: a standard notch of 120 moves 120 pixels
      // back, towards the start.
      ScrollBarBy(Orientation != 0 ? FHorzScrollBar : FVertScrollBar,
                  -static_cast<Double>(static_cast<SmallInt>(HiWord(Message.WParam))));
      UpdateView();
      Message.Result = 1;
      return;
    case WM_TIMER:
      if (Message.WParam == WheelTimer) {
        WheelTick();
        return;
      }
      if (Message.WParam == PanTimer) {
        PanTick();
        return;
      }
      break;
    default: break;
  }
  TPaintBox32::WndProc(Message);
}

void TplixContactGrid::WheelTick() {
  // Halving before use lets the glide die out: from 200 the steps are 100, 50, 25, 12, 6, 3 and 1,
  // together 197 pixels, and the eighth tick stops the timer.
  FMomentum /= 2;
  if (FMomentum == 0) {
    FWheelActive = false;
    KillTimer(Handle(), WheelTimer);
    return;
  }
  ScrollBarBy(Orientation != 0 ? FHorzScrollBar : FVertScrollBar, FWheelDelta > 0 ? -FMomentum : FMomentum);
  UpdateView();
}

void TplixContactGrid::PanTick() {
  // KillTimer doesn't remove a WM_TIMER already in the queue, so a late tick can arrive after
  // panning ended.
  if (!FPanning) return;
  // The distance between pointer and starting point is the step of each tick, so it sets the
  // speed: holding the mouse 30 pixels below the start scrolls 30 pixels every 100 ms.
  ScrollBarBy(FVertScrollBar, FPanLast.Y - FPanOrigin.Y);
  ScrollBarBy(FHorzScrollBar, FPanLast.X - FPanOrigin.X);
  UpdateView();
  UpdatePanCursor();
}

void TplixContactGrid::StopPanAndWheel() {
  const bool panned = FPanning;
  FPanning = false;
  FWheelActive = false;
  FMomentum = 0;
  // Asking for Handle would create a window where there is none, for example during destruction.
  if (HandleAllocated()) {
    KillTimer(Handle(), PanTimer);
    KillTimer(Handle(), WheelTimer);
  }
  if (panned) SetCursor(crDefault);
}

// Picks the cursor for the direction from the pan's starting point: within 7 pixels on both axes
// the neutral one, dx -20 with dy 3 west, dx -20 with dy -20 northwest. The image goes into one
// fixed slot of Screen, which must be filled before SetCursor selects it; if loading fails, the
// slot keeps its former image.
void TplixContactGrid::UpdatePanCursor() {
  const Integer dx = FPanLast.X - FPanOrigin.X, dy = FPanLast.Y - FPanOrigin.Y;
  const char* name;
  if (std::abs(dx) <= 7 && std::abs(dy) <= 7)
    name = "VT_MOVEALL";
  else if (dx < -8)
    name = dy < -8 ? "VT_MOVENW" : dy < 9 ? "VT_MOVEW" : "VT_MOVESW";
  else if (dx < 9)
    name = dy < 0 ? "VT_MOVEN" : "VT_MOVES";
  else
    name = dy < -8 ? "VT_MOVENE" : dy < 9 ? "VT_MOVEE" : "VT_MOVESE";
  FPanCursorName = name;
  if (HCURSOR c = LoadCursor(HInstance, FPanCursorName)) Screen->SetCursors(PanCursorSlot, c);
  SetCursor(PanCursorSlot);
}

// ---- the mouse -----------------------------------------------------------------------

void TplixContactGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (CanFocus()) SetFocus();
  if (Button == mbMiddle) {
    // The middle button pans and leaves selection and clicks alone.
    if (!FPanning) {
      FPanOrigin = FPanLast = {X, Y};
      FPanning = true;
      SetTimer(Handle(), PanTimer, 100, nullptr);
      UpdatePanCursor();
    }
    TPaintBox32::MouseDown(Button, Shift, X, Y);
    return;
  }
  const Cardinal now = GetTickCount();
  // The subtraction is unsigned and stays right when the tick count wraps: 0xFFFFFF00 followed by
  // 0x00000064 gives 356 ms. Neither the button nor the position is compared, only the time.
  if (FHasLastDown && now - FLastDownTick < DoubleClickTime) {
    // Until the release, MouseMove does nothing but pan tracking and MouseUp ends early, so the
    // second press can't move, resize or launch anything.
    FDoubleClickPending = true;
    if (OnDoubleClick) OnDoubleClick(this);
    FLastDownTick = now;
    return;
  }
  FHasLastDown = true;
  FLastDownTick = now;
  TPaintBox32::MouseDown(Button, Shift, X, Y);
  // A press on empty ground gives the focus back after the loop. A Ctrl or Shift press on a card
  // leaves no card focused, and so starts no drag either.
  TcgCellObject* remembered = FFocusedCell;
  FFocusedCell = nullptr;
  FResizeBottom = FResizeTop = FResizeLeft = FResizeRight = false;
  FMouseIsDown = true;
  FLastPos = ContentPos(X, Y);

  const bool free = !PickMode && !Locked;
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  bool hit = false, rearrange = false;
  // Goes from the topmost card down. A plain press stops at the first card hit, while Ctrl and
  // Shift go on to the cards beneath the same point.
  for (Integer i = CellCount() - 1; i >= 0; --i) {
    TcgCellObject* cell = FCells[static_cast<std::size_t>(i)].get();
    const Integer code = cell->HitTest(FLastPos.X, FLastPos.Y);
    if (free) {
      if (code == htBottomEdge && AllowResizeBottom) {
        FResizeBottom = true;
        if (ctrl) FResizeTop = true;
      } else if (code == htTopEdge && AllowResizeTop) {
        FResizeTop = true;
        if (ctrl) FResizeBottom = true;
      } else if (code == htRightEdge && AllowResizeRight) {
        FResizeRight = true;
        if (ctrl) FResizeLeft = true;
      } else if (code == htLeftEdge && AllowResizeLeft) {
        FResizeLeft = true;
        if (ctrl) FResizeRight = true;
      }
    }
    if (!IsHit(code)) continue;
    hit = true;
    if (ctrl && free) {
      cell->Selected = !cell->Selected;
      continue;
    }
    if (shift && free) {
      // The range runs from the lowest selected index: with card 2 selected, Shift on card 5
      // selects 2 to 5.
      const Integer first = FirstSelectedIndex();
      if (first >= 0) SelectRange(first, i);
      cell->Selected = true;
      continue;
    }
    // A press on a card already selected keeps the rest of the selection, so several cards can be
    // dragged together. In pick mode the card is added to what is selected.
    if (!cell->Selected) {
      if (!PickMode) SelectAll(false);
      cell->Selected = true;
    }
    if (code == htExpandButton) {
      // The two flags must change together, as painting and hit testing may read either.
      cell->Expanded = !cell->Expanded;
      cell->Collapsed = !cell->Expanded;
      rearrange = true;
    }
    FFocusedCell = cell;
    break;
  }
  if (!hit) FFocusedCell = remembered;
  // The loop writes Selected directly in several branches, so the count is renewed once here,
  // before any handler runs.
  RecountSelected();
  if (PickMode) {
    // The handler still sees PickMode set. The mode ends after one press, whether or not a card
    // was hit.
    if (OnPickingCell) OnPickingCell(this);
    PickMode = false;
  }
  if (rearrange && AutoArrange) ArrangeCells(true);
  Invalidate();
  // Dragging records out of the grid; a press that resizes or moves cards
  // keeps the mouse for that.
  const bool movesCards = !AutoArrange && !Locked;
  // Passing false leaves a plain click a click: the drag begins only once the mouse has moved some
  // way with the button down.
  if (Button == mbLeft && hit && FFocusedCell != nullptr && Cursor() != crSizeWE && !Resizing() && !movesCards)
    BeginDrag(false);
}

void TplixContactGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  // Recorded before anything can return, because PanTick reads it to find speed and direction.
  FPanLast = {X, Y};
  if (FPanning) UpdatePanCursor();
  if (FDoubleClickPending) return;
  TPaintBox32::MouseMove(Shift, X, Y);
  TPoint p = ContentPos(X, Y);
  FHotCell = nullptr;
  bool changed = false;
  if (Shift.Contains(ssLeft) && !Locked) {
    if (Resizing()) {
      // The differences are taken from the previous move, not from the press, so FLastPos has to
      // advance after the cards were changed.
      const Integer dx = p.X - FLastPos.X, dy = p.Y - FLastPos.Y;
      for (auto& owned : FCells) {
        TcgCellObject& c = *owned;
        if (!ResizeAllCells && !c.Selected) continue;
        c.Moving = true;
        if (FResizeBottom) c.Height = std::max(c.MinHeight, c.Height + dy);
        if (FResizeRight) {
          c.Width = std::max(c.MinWidth, c.Width + dx);
          // Cards added later by AddCell then start with the width the user chose last.
          if (RememberCellWidth) DefaultCellWidth = c.Width;
        }
        if (FResizeLeft) {
          // The right edge stays where it is.
          const Integer right = c.Left + c.Width;
          // With left 100, width 50, MinWidth 20 and a move of 40 to the right, the width becomes
          // 20 rather than 10 and the left edge 130, so the right edge stays at 150.
          c.Width = std::max(c.MinWidth, c.Width - dx);
          c.Left = right - c.Width;
        }
        if (FResizeTop) {
          const Integer bottom = c.Top + c.Height;
          c.Height = std::max(c.MinHeight, c.Height - dy);
          c.Top = bottom - c.Height;
        }
        // The cached shadow belongs to the old size.
        c.ShadowValid = false;
        changed = true;
      }
      FLastPos = p;
      // False keeps the heights just dragged; with AutoHeight a new measurement would undo them on
      // every move.
      if (AutoArrange) ArrangeCells(false);
    } else if (!AutoArrange && FMouseIsDown) {
      if (SnapToGrid) p = SnapPoint(p);
      const Integer dx = p.X - FLastPos.X, dy = p.Y - FLastPos.Y;
      for (auto& owned : FCells) {
        TcgCellObject& c = *owned;
        if (!c.Selected) continue;
        c.Moving = true;
        // The pointer and each card's new corner are snapped separately, so a card that started
        // off the grid can settle on it. The limit of 0 then keeps dragged cards from going left
        // of or above the content's origin.
        TPoint to{c.Left + dx, c.Top + dy};
        if (SnapToGrid) to = SnapPoint(to);
        c.Left = std::max(0, to.X);
        c.Top = std::max(0, to.Y);
        changed = true;
      }
      FLastPos = p;
    }
  }

  bool inside = false;
  if (!FMouseIsDown && !FPanning) {
    TCursor cursor = crDefault;
    WideString hint;
    for (Integer i = CellCount() - 1; i >= 0; --i) {
      TcgCellObject* cell = FCells[static_cast<std::size_t>(i)].get();
      const Integer code = cell->HitTest(p.X, p.Y);
      if (!Locked) {
        if ((code == htBottomEdge && AllowResizeBottom) || (code == htTopEdge && AllowResizeTop))
          cursor = crSizeNS;
        else if ((code == htLeftEdge && AllowResizeLeft) || (code == htRightEdge && AllowResizeRight))
          cursor = crSizeWE;
        else if (code == htExpandButton)
          cursor = crHandPoint;
      }
      // The first card found whose inside holds the pointer becomes the hot one. Where the loop
      // goes on past it, lower cards are looked at only for the cursor of their edges and expand
      // buttons.
      if (code != htInside || inside) continue;
      inside = true;
      FHotCell = cell;
      // In a free layout the whole card is a handle for moving, so it shows its title and the move
      // cursor; link hints appear only in an arranged grid.
      if (!AutoArrange) {
        hint = cell->Title;
        if (!Locked) cursor = crSizeAll;
        break;
      }
      if (cell->InPictureHotSpot(p.X, p.Y)) {
        hint = AnsiToWide(cell->PictureURL);
        cursor = crHandPoint;
        break;
      }
      if (TcgCellData* line = cell->DataLineAt(p.X, p.Y)) {
        if (line->Kind == 1) {
          hint = line->Text;
          cursor = crHandPoint;
        }
        break;
      }
    }
    // A hint already shown stays while the pointer stays on its link.
    if (!hint.empty()) {
      if (hint != Hint()) {
        SetHint(hint);
        Application->ActivateHint(ClientToScreen({X, Y}));
      }
    } else {
      SetHint(WideString());
      Application->CancelHint();
    }
    SetCursor(cursor);
  }
  Invalidate();
  // Hovering inside a card raises OnModified too, not just a resize or move, so a handler can't
  // take the event as proof of a change.
  if ((changed || inside) && OnModified) OnModified(this);
}

void TplixContactGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Comes before every return, so the release of whichever button ends a pan and its timers.
  StopPanAndWheel();
  if (FDoubleClickPending) {
    FDoubleClickPending = false;
    return;
  }
  TPaintBox32::MouseUp(Button, Shift, X, Y);
  if (Button == mbMiddle) return;
  const TPoint p = ContentPos(X, Y);
  TcgCellObject* clicked = nullptr;
  TPoint relative = p;
  bool contained = false;
  TcgCellObject* linkCell = nullptr;
  TcgCellData* link = nullptr;
  TcgCellObject* pictureCell = nullptr;
  // The targets are all collected before any event is raised, since handlers may change the list.
  // Clicked is the topmost card under the pointer, unless a hyperlink line is found, whose card
  // then takes its place.
  for (Integer i = CellCount() - 1; i >= 0; --i) {
    TcgCellObject* cell = FCells[static_cast<std::size_t>(i)].get();
    cell->Moving = false;
    if (!contained && cell->BoundsRect().Contains(p)) {
      contained = true;
      if (clicked == nullptr) {
        clicked = cell;
        relative = {p.X - cell->Left, p.Y - cell->Top};
      }
    }
    if (cell->Collapsed) continue;
    if (pictureCell == nullptr && cell->InPictureHotSpot(p.X, p.Y)) pictureCell = cell;
    if (link == nullptr) {
      TcgCellData* line = cell->DataLineAt(p.X, p.Y);
      if (line != nullptr && line->Kind == 1) {
        link = line;
        linkCell = cell;
        clicked = cell;
        relative = {p.X - cell->Left, p.Y - cell->Top};
      }
    }
  }
  RecountSelected();
  FMouseIsDown = false;
  FResizeBottom = FResizeTop = FResizeLeft = FResizeRight = false;
  // While the mouse drags, only the picture is refreshed; the extent and the bars catch up here,
  // once.
  UpdateView();
  // A handler may free cards: later events get only cards still here.
  auto alive = [this](TcgCellObject*& Cell) {
    if (IndexOfCell(Cell) < 0) Cell = nullptr;
    return Cell != nullptr;
  };
  if (contained && OnFocusedCellChanged) OnFocusedCellChanged(this);
  if (Button == mbLeft && OnLaunchHyperLink) {
    if (link != nullptr && alive(linkCell)) {
      // Capture is given up first, so that a window opened by the handler receives the mouse.
      ReleaseCapture();
      // A copy, because the handler may free the card and its line while the text is still in use.
      const WideString url = link->Text;
      OnLaunchHyperLink(this, url, linkCell, link);
    }
    if (pictureCell != nullptr && alive(pictureCell)) {
      ReleaseCapture();
      OnLaunchHyperLink(this, AnsiToWide(pictureCell->PictureURL), pictureCell, nullptr);
    }
  }
  // Without a card the event gets content coordinates, with one the coordinates relative to its
  // corner; a card freed meanwhile switches back to the former.
  if (clicked != nullptr && !alive(clicked)) relative = p;
  if (OnMouseClickUp) OnMouseClickUp(this, Button, Shift, relative.X, relative.Y, clicked);
}

void TplixContactGrid::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  // A drag and drop takes the mouse release for itself, so the press state that MouseUp would
  // clear is cleared here.
  FMouseIsDown = false;
  FResizeBottom = FResizeTop = FResizeLeft = FResizeRight = false;
  for (auto& cell : FCells) cell->Moving = false;
  TPaintBox32::DoEndDrag(Target, X, Y);
}

void TplixContactGrid::MouseLeave() {
  FHotCell = nullptr;
  Invalidate();
  TPaintBox32::MouseLeave();
}

// ---- keys ------------------------------------------------------------------------------

void TplixContactGrid::NavigateTo(TcgCellObject* Cell) {
  // Nothing happens at the ends of the list: Up on the first card passes nullptr and keeps focus
  // and selection.
  if (Cell == nullptr) return;
  SelectAll(false);
  FFocusedCell = Cell;
  SetCellSelected(Cell, true);
  ScrollToCell(Cell);
  UpdateView();
  if (OnFocusedCellChanged) OnFocusedCellChanged(this);
}

void TplixContactGrid::ChangeWidths(Integer Delta) {
  for (auto& c : FCells) {
    // A card that would shrink to MinWidth or below is skipped: with a minimum of 20 and a step of
    // -4, width 25 becomes 21 while 24 stays. In fixed columns with AutoArrange on, ArrangeCells
    // sets the widths anew anyway.
    if (Delta < 0 && c->MinWidth >= c->Width + Delta) continue;
    c->Width += Delta;
  }
  if (AutoArrange) ArrangeCells(false);
  UpdateView();
  // Brings the focused card back into view, and in doing so reduces the selection to it and raises
  // OnFocusedCellChanged.
  NavigateTo(FFocusedCell);
}

void TplixContactGrid::KeyDown(Word& Key, TShiftState Shift) {
  const bool ctrl = Shift.Contains(ssCtrl);
  if (ctrl && Key == 'A') {
    if (!FCells.empty()) {
      SelectAll(true);
      UpdateView();
      if (FFocusedCell == nullptr) {
        FFocusedCell = FirstCell();
        if (OnFocusedCellChanged) OnFocusedCellChanged(this);
      }
    }
  } else if (ctrl && Key == VK_ADD) {
    ChangeWidths(4);
  } else if (ctrl && Key == VK_SUBTRACT) {
    ChangeWidths(-4);
  } else {
    // Columns flow sideways in Orientation 1, so the page keys scroll horizontally there, by one
    // client width.
    const bool horz = Orientation == 1;
    TRangeBar* bar = horz ? FHorzScrollBar : FVertScrollBar;
    const Integer page = horz ? ClientWidth() : ClientHeight();
    switch (Key) {
      case VK_PRIOR:
        ScrollBarBy(bar, -page);
        UpdateView();
        break;
      case VK_NEXT:
        ScrollBarBy(bar, page);
        UpdateView();
        break;
      case VK_HOME: NavigateTo(FirstCell()); break;
      case VK_END: NavigateTo(LastCell()); break;
      // With no focused card, Up starts at the last card and Down at the first.
      case VK_UP: NavigateTo(FFocusedCell != nullptr ? PrevCell(FFocusedCell) : LastCell()); break;
      case VK_DOWN: NavigateTo(FFocusedCell != nullptr ? NextCell(FFocusedCell) : FirstCell()); break;
      default: break;
    }
  }
  // The base class gets each key after the grid has acted on it, so its key event sees the new
  // focus and selection.
  TPaintBox32::KeyDown(Key, Shift);
}
