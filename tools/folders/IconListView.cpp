/*
 * Draws and runs a scrolling list of icons in three layouts that share one set of geometry
 * functions. Painting, hit testing, band selection and placing the name editor all go through
 * ItemRect, which turns an index into a client rectangle from the style, the width and the first
 * shown line. Mouse and keyboard input change the Selected flags in the items together with the
 * focused and anchor indexes, then repaint and raise OnSelectionChanged. One edit box is made on
 * first use and reused for later names; FEditIndex tells whether an edit is running.
 */
#include "tools/folders/IconListView.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

// Runs parallel to ColumnWidths: Paint uses one index for both, so a column added or moved here
// has to change there too.
const std::array<const char16_t*, 4> TIconListView::ColumnCaptions{u"Name", u"Size", u"Date", u"Type"};

namespace {

constexpr Integer Gap = 6;

// Right and Bottom are exclusive, so rectangles that just touch do not meet: one ending at 54
// misses one starting at 54.
bool Meets(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// Orders the corners whichever way the drag went and adds 1 to make the far edges exclusive. A
// drag from (10, 10) to (4, 20) gives 4, 10, 11, 21.
TRect Normalised(TPoint A, TPoint B) {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X) + 1, std::max(A.Y, B.Y) + 1};
}

}  // namespace

TIconListView::TIconListView(TComponent* AOwner) : TCustomControl(AOwner) {
  SetTabStop(true);
  SetColor(ThemeWindow);
}

TIconListView::~TIconListView() = default;

void TIconListView::SetStyle(TIconListStyle Value) {
  if (FStyle == Value) return;
  // The editor was placed for the old layout, so the edit is cancelled before the style changes.
  // The top line goes back to 0 because a line holds a different number of items in each style.
  EndEdit(false);
  FStyle = Value;
  FTopLine = 0;
  Invalidate();
}

void TIconListView::SetImages(TPlixPngImageList* Value) {
  FImages = Value;
  Invalidate();
}

void TIconListView::EndUpdate() {
  // Calls nest: the repaint comes when the outermost BeginUpdate is closed, and a surplus
  // EndUpdate cannot take the count below zero.
  if (FUpdating > 0 && --FUpdating == 0) Invalidate();
}

void TIconListView::Changed() {
  if (FUpdating == 0) Invalidate();
}

void TIconListView::Clear() {
  EndEdit(false);
  // Noted before the items go, since the event is raised just when a selection is really lost.
  const bool hadSelection = SelCount() > 0;
  FItems.clear();
  FTopLine = 0;
  FFocused = -1;
  FAnchor = -1;
  Changed();
  if (hadSelection && OnSelectionChanged) OnSelectionChanged(this);
}

Integer TIconListView::Add(const TIconListItem& Item) {
  FItems.push_back(Item);
  Changed();
  return Count() - 1;
}

std::vector<Integer> TIconListView::SelectedIndexes() const {
  std::vector<Integer> out;
  for (Integer i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].Selected) out.push_back(i);
  return out;
}

Integer TIconListView::FirstSelected() const {
  for (Integer i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].Selected) return i;
  return -1;
}

Integer TIconListView::SelCount() const {
  return static_cast<Integer>(
      std::count_if(FItems.begin(), FItems.end(), [](const TIconListItem& I) { return I.Selected; }));
}

void TIconListView::SelectItem(Integer Index, bool Selected) {
  if (Index < 0 || Index >= Count()) return;
  TIconListItem& item = FItems[static_cast<std::size_t>(Index)];
  // The focus moves even when the item is already selected; the event below needs a real change.
  // Deselecting leaves the focus where it is.
  if (Selected) FFocused = Index;
  if (item.Selected == Selected) return;
  item.Selected = Selected;
  Changed();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TIconListView::ClearSelection() {
  bool any = false;
  for (TIconListItem& item : FItems) {
    any = any || item.Selected;
    item.Selected = false;
  }
  if (!any) return;
  Changed();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

TSize TIconListView::Cell() const {
  switch (FStyle) {
    case ilsReport: return {ClientWidth(), RowHeight};
    case ilsTiles: return {TileWidth, CellSize};
    default: return {CellSize, CellSize};
  }
}

Integer TIconListView::PerLine() const {
  if (FStyle == ilsReport) return 1;
  // One gap at the left edge and one after each cell: a width of 330 holds 324 / 54 = 6 previews,
  // a width of 329 holds 5. The minimum of 1 keeps the divisions by PerLine valid in a very narrow
  // window.
  return std::max(1, (ClientWidth() - Gap) / (static_cast<Integer>(Cell().cx) + Gap));
}

Integer TIconListView::ContentTop() const { return FStyle == ilsReport ? HeaderHeight : Gap; }

TRect TIconListView::ItemRect(Integer Index) const {
  const TSize cell = Cell();
  const Integer perLine = PerLine();
  const Integer line = Index / perLine - FTopLine;
  const Integer column = Index % perLine;
  const Integer step = FStyle == ilsReport ? 0 : Gap;
  const Integer left = FStyle == ilsReport ? 0 : Gap + column * (static_cast<Integer>(cell.cx) + Gap);
  const Integer top = ContentTop() + line * (static_cast<Integer>(cell.cy) + step);
  return {left, top, left + static_cast<Integer>(cell.cx), top + static_cast<Integer>(cell.cy)};
}

Integer TIconListView::ItemAt(Integer X, Integer Y) const {
  // Starting at the first shown line keeps rows scrolled up behind the report's header from being
  // hit. The tops grow with the index, so the search can stop at the first cell below the window.
  for (Integer i = FTopLine * PerLine(); i < Count(); ++i) {
    const TRect r = ItemRect(i);
    if (r.Top > ClientHeight()) break;
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
  }
  return -1;
}

void TIconListView::SelectInRect(const TRect& R, bool Add) {
  bool changed = false;
  for (Integer i = 0; i < Count(); ++i) {
    TIconListItem& item = FItems[static_cast<std::size_t>(i)];
    // Without Add the selection is worked out afresh, so items drop out when a dragged band
    // shrinks. With Add, an item the band has once touched stays selected. The event is raised
    // once for the whole pass, not per item.
    const bool on = Meets(ItemRect(i), R) || (Add && item.Selected);
    changed = changed || on != item.Selected;
    item.Selected = on;
  }
  if (!changed) return;
  Changed();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TIconListView::DrawPreview(TCanvas* C, const TIconListItem& Item, Integer X, Integer Y, Integer Side) {
  if (FImages == nullptr || Item.ImageIndex < 0 || Item.ImageIndex >= FImages->Count()) return;
  TSize size{0, 0};
  try {
    FImages->GetImageSize(Item.ImageIndex, size);
  } catch (...) {
    return;
  }
  // Centred in the cell; a larger preview starts left of and above it
  // (the division rounds toward zero).
  const Integer dx = (Side - static_cast<Integer>(size.cx)) / 2;
  // A side of 32 in a cell of 48 is moved in by 8; a side of 64 gives -8.
  const Integer dy = (Side - static_cast<Integer>(size.cy)) / 2;
  DrawPngImage(FImages, Item.ImageIndex, C, X + dx, Y + dy, 255, 0);
}

void TIconListView::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect({0, 0, ClientWidth(), ClientHeight()});
  c->Font()->Assign(Font());
  if (FStyle == ilsReport) {
    Integer x = 0;
    c->Brush()->SetColor(clBtnFace);
    c->FillRect({0, 0, ClientWidth(), HeaderHeight});
    for (std::size_t i = 0; i < ColumnCaptions.size(); ++i) {
      const TRect r{x, 0, x + ColumnWidths[i], HeaderHeight};
      c->Brush()->SetStyle(bsClear);
      TRect text{r.Left + 4, r.Top, r.Right - 2, r.Bottom};
      c->DrawText(WideString(ColumnCaptions[i]), text, DT_SINGLELINE | DT_VCENTER);
      c->Pen()->SetColor(clGray);
      c->MoveTo(r.Right - 1, 2);
      c->LineTo(r.Right - 1, HeaderHeight - 2);
      c->Brush()->SetStyle(bsSolid);
      x = r.Right;
    }
  }
  for (Integer i = FTopLine * PerLine(); i < Count(); ++i) {
    const TRect r = ItemRect(i);
    if (r.Top >= ClientHeight()) break;
    const TIconListItem& item = FItems[static_cast<std::size_t>(i)];
    // Drawing the previous item's text leaves the brush clear, so it has to be solid again before
    // this cell is filled.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(item.Selected ? ThemeHighlight : Color());
    c->FillRect(r);
    c->Font()->SetColor(item.Selected ? ThemeHighlightText : Font()->Color());
    if (FStyle == ilsThumbnails) {
      DrawPreview(c, item, r.Left, r.Top, CellSize);
    } else if (FStyle == ilsTiles) {
      DrawPreview(c, item, r.Left, r.Top, CellSize);
      c->Brush()->SetStyle(bsClear);
      // Three lines of 16 fill the 48 high tile: name, size, then date and type together.
      const Integer line = CellSize / 3;
      const WideString lines[3] = {item.Caption, item.Details[0], item.Details[1] + u"  " + item.Details[2]};
      for (Integer l = 0; l < 3; ++l) {
        TRect text{r.Left + CellSize + 4, r.Top + l * line, r.Right - 2, r.Top + (l + 1) * line};
        c->DrawText(lines[l], text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      }
    } else {
      // A preview taller than the row is cut to it.
      c->IntersectClipRect({r.Left, r.Top, r.Left + RowHeight + 4, r.Bottom});
      DrawPreview(c, item, r.Left + 2, r.Top, RowHeight);
      c->ResetClip();
      c->Brush()->SetStyle(bsClear);
      Integer x = 0;
      for (std::size_t col = 0; col < ColumnWidths.size(); ++col) {
        const WideString& text = col == 0 ? item.Caption : item.Details[col - 1];
        // The name starts after the preview at 24 + 6 = 30; the size column starts at 300, so its
        // text runs from 304 to 348.
        const Integer left = x + (col == 0 ? RowHeight + 6 : 4);
        TRect box{left, r.Top, x + ColumnWidths[col] - 2, r.Bottom};
        c->DrawText(text, box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        x += ColumnWidths[col];
      }
    }
    if (i == FFocused && Focused()) c->DrawFocusRect(r);
  }
  if (FBanding) {
    c->Brush()->SetStyle(bsClear);
    c->Pen()->SetColor(ThemeHighlight);
    c->Rectangle(FBand);
  }
  c->Brush()->SetStyle(bsSolid);
}

void TIconListView::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // Ends the edit before the hit test, because OnEdited and OnEditEnded run inside it and their
  // handlers may change the list.
  if (IsEditing()) EndEdit(true);
  if (CanFocus()) SetFocus();
  const Integer index = ItemAt(X, Y);
  FPressAt = {X, Y};
  FPressedOnItem = index >= 0;
  if (Button != mbLeft && Button != mbRight) return;
  if (index < 0) {
    if (Button == mbLeft && !Shift.Contains(ssCtrl)) ClearSelection();
    return;
  }
  if (Button == mbRight) {
    // A right press on a selected item keeps the whole selection, so a command can apply to
    // several items.
    if (!Item(index).Selected) {
      ClearSelection();
      SelectItem(index, true);
    }
    return;
  }
  if (Shift.Contains(ssCtrl)) {
    SelectItem(index, !Item(index).Selected);
    FAnchor = index;
  } else if (Shift.Contains(ssShift) && FAnchor >= 0) {
    // The anchor stays put, so repeated Shift clicks span from the same item: with anchor 5, a
    // click on 9 selects 5 to 9, and a following one on 2 selects 2 to 5.
    const Integer from = std::min(FAnchor, index), to = std::max(FAnchor, index);
    for (Integer i = 0; i < Count(); ++i) FItems[static_cast<std::size_t>(i)].Selected = i >= from && i <= to;
    FFocused = index;
    Changed();
    if (OnSelectionChanged) OnSelectionChanged(this);
  } else {
    // A press on an already selected item leaves the others selected; otherwise several items
    // could not be dragged together. The flags are cleared directly so that SelectItem raises a
    // single event.
    if (!Item(index).Selected) {
      for (TIconListItem& item : FItems) item.Selected = false;
      SelectItem(index, true);
    }
    FAnchor = index;
    FFocused = index;
  }
  Invalidate();
}

void TIconListView::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!Shift.Contains(ssLeft)) return;
  // Movement of up to 4 pixels still counts as a click, so an unsteady hand starts neither a drag
  // nor a band.
  const bool moved = std::abs(X - FPressAt.X) > 4 || std::abs(Y - FPressAt.Y) > 4;
  if (!moved) return;
  if (FPressedOnItem) {
    // Selected icons are dragged onto a folder of the tree.
    if (!Dragging() && SelCount() > 0) BeginDrag(true);
    return;
  }
  FBanding = true;
  FBand = Normalised(FPressAt, {X, Y});
  SelectInRect(FBand, Shift.Contains(ssCtrl));
  Invalidate();
}

void TIconListView::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (FBanding) {
    FBanding = false;
    Invalidate();
  }
  FPressedOnItem = false;
}

void TIconListView::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0x71 /* F2 */ && FFocused >= 0) {
    EditCaption(FFocused);
    Key = 0;
    return;
  }
  Integer step = 0;
  if (Key == VK_LEFT) step = -1;
  if (Key == VK_RIGHT) step = 1;
  if (Key == VK_UP) step = -PerLine();
  if (Key == VK_DOWN) step = PerLine();
  if (step == 0 || Count() == 0) return;
  // With nothing focused an arrow key goes to the first item. Otherwise the step is clamped to the
  // list: from 16 of 20 items with 6 a line, Down aims at 22 and lands on 19.
  const Integer target = std::clamp(FFocused < 0 ? 0 : FFocused + step, 0, Count() - 1);
  for (TIconListItem& item : FItems) item.Selected = false;
  FAnchor = target;
  SelectItem(target, true);
  const Integer line = target / PerLine();
  const Integer shown = std::max(1, (ClientHeight() - ContentTop()) / (static_cast<Integer>(Cell().cy) + Gap));
  if (line < FTopLine) FTopLine = line;
  if (line >= FTopLine + shown) FTopLine = line - shown + 1;
  Invalidate();
  Key = 0;
}

bool TIconListView::DoMouseWheel(TShiftState, Integer WheelDelta, TPoint) {
  // Rounds up so that a partly filled last line counts: 20 items at 6 a line make 4 lines.
  const Integer lines = (Count() + PerLine() - 1) / PerLine();
  // One wheel notch is 120, and turning down is negative: -120 moves the report on by 3 rows and
  // the other styles by 1 line. An empty list stays at 0.
  FTopLine = std::clamp(FTopLine - WheelDelta / 120 * (FStyle == ilsReport ? 3 : 1), 0, std::max(0, lines - 1));
  Invalidate();
  return true;
}

void TIconListView::EditCaption(Integer Index) {
  if (Index < 0 || Index >= Count()) return;
  EndEdit(false);
  if (FEditor == nullptr) {
    FEditor = new TEdit(this);
    FEditor->SetParent(this);
    FEditor->OnKeyDown = [this](TObject*, Word& Key, TShiftState) {
      if (Key == VK_RETURN || Key == VK_ESCAPE) {
        const bool accept = Key == VK_RETURN;
        Key = 0;
        EndEdit(accept);
      }
    };
    FEditor->OnExit = [this](TObject*) { EndEdit(true); };
  }
  FEditIndex = Index;
  const TRect r = ItemRect(Index);
  // In the report the box covers the rest of the name column, from 28 to 300. A preview is just 48
  // wide and a tile leaves 100, so both get the minimum width of 120.
  const Integer left = FStyle == ilsReport ? RowHeight + 4 : FStyle == ilsTiles ? r.Left + CellSize + 2 : r.Left;
  const Integer width = FStyle == ilsReport ? ColumnWidths[0] - RowHeight - 4 : std::max<Integer>(120, r.Right - left);
  FEditor->SetBounds(left, r.Top, width, 22);
  FEditor->SetText(Item(Index).Caption);
  FEditor->SetVisible(true);
  FEditor->SelectAll();
  if (FEditor->CanFocus()) FEditor->SetFocus();
}

void TIconListView::EndEdit(bool Accept) {
  if (FEditIndex < 0) return;
  const Integer index = FEditIndex;
  // Cleared before the box is hidden: hiding it can take the focus away, and OnExit then calls
  // EndEdit(true) again, which must find no edit running.
  FEditIndex = -1;
  const WideString text = FEditor->Text();
  FEditor->SetVisible(false);
  if (Accept && index < Count()) {
    // An empty name is refused without asking. OnEdited runs before the caption is stored, so its
    // handler still sees the old name in the item and can refuse the new one.
    bool accepted = !text.empty();
    if (accepted && OnEdited) OnEdited(this, index, text, accepted);
    if (accepted) FItems[static_cast<std::size_t>(index)].Caption = text;
  }
  Invalidate();
  if (OnEditEnded) OnEditEnded(this);
}
