/*
 * Lays out, paints and operates docks, toolbars and status bars, and times the hints of their
 * items. A change to an item or setting leads to Rearrange, which measures the items, lets the
 * dock place the toolbar (or sizes it directly) and then lays the items out in ItemArea. The dock
 * in turn asks its toolbars for NeededSize and sets their bounds; an FArranging flag on each side
 * stops the two from calling each other endlessly. Mouse input is matched to an item through the
 * view, whose hot, pushed and popup items hold the state that painting shows.
 */
#include "platform/toolbar/TBXToolbars.h"

#include <algorithm>
#include <map>

#include "platform/toolbar/TBXEditor.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/WinApi.h"
#include "platform/vcl/Messages.h"

// ---- dock -----------------------------------------------------------------------

TSpTBXDock::TSpTBXDock(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = FControlStyle + csAcceptsControls;
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 0);
  SetAlign(alTop);
  FThemeToken = AddTBXThemeNotify([this] { Invalidate(); });
}

TSpTBXDock::~TSpTBXDock() {
  // Marks the dock as being destroyed first, so that ArrangeToolbars returns at once if it is
  // called while the dock is being taken down.
  Destroying();
  RemoveTBXThemeNotify(FThemeToken);
}

void TSpTBXDock::SetPosition(TTBDockPosition Value) {
  FPosition = Value;
  // Indexed by the position's value, so the order here must stay that of TTBDockPosition.
  static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(aligns[Value]);
  for (Integer i = 0; i < ToolbarCount(); ++i) Toolbars(i)->Rearrange();
  ArrangeToolbars();
}

void TSpTBXDock::SetAllowDrag(bool Value) {
  if (FAllowDrag == Value) return;
  FAllowDrag = Value;
  // Grips come and go with the permission.
  for (Integer i = 0; i < ToolbarCount(); ++i) Toolbars(i)->Rearrange();
  ArrangeToolbars();
}

void TSpTBXDock::SetBoundLines(TTBXBoundLines Value) {
  FBoundLines = Value;
  ArrangeToolbars();
  Invalidate();
}

Integer TSpTBXDock::ToolbarCount() const {
  Integer n = 0;
  for (Integer i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TSpTBXToolbar*>(Controls(i)) != nullptr) ++n;
  return n;
}

// Index counts toolbars only: with a toolbar, a button and another toolbar as children, index 1 is
// the third child. An index past the last toolbar gives nullptr.
TSpTBXToolbar* TSpTBXDock::Toolbars(Integer Index) const {
  for (Integer i = 0; i < ControlCount(); ++i)
    if (auto* t = dynamic_cast<TSpTBXToolbar*>(Controls(i)))
      if (Index-- == 0) return t;
  return nullptr;
}

// Groups the visible toolbars by DockRow, packs each row along the dock and stacks the rows across
// it; the sum of the row sizes becomes the dock's own height or width. DockPos is a wish, not a
// fixed place: two 80-pixel bars at positions 0 and 50 end up at 0 and 80, while a second one at
// 120 keeps its gap.
void TSpTBXDock::ArrangeToolbars() {
  // Setting the dock's size below can come back here through Resize.
  if (FArranging || ComponentState().Contains(csDestroying)) return;
  FArranging = true;
  const bool vertical = Vertical();
  // The map keeps rows in ascending order and leaves no room for unused numbers, so rows 0 and 5
  // lie directly next to each other.
  std::map<Integer, std::vector<TSpTBXToolbar*>> rows;
  for (Integer i = 0; i < ToolbarCount(); ++i) {
    TSpTBXToolbar* t = Toolbars(i);
    if (t->Visible()) rows[t->DockRow()].push_back(t);
  }
  // A bound line takes one pixel of the dock, which the toolbars must not cover.
  const Integer lead = FBoundLines.Contains(vertical ? blLeft : blTop) ? 1 : 0;
  const Integer trail = FBoundLines.Contains(vertical ? blRight : blBottom) ? 1 : 0;
  Integer across = lead;
  const Integer length = vertical ? Height() : Width();
  for (auto& [row, bars] : rows) {
    // Stable, so bars with the same DockPos keep the order of the dock's controls.
    std::stable_sort(bars.begin(), bars.end(),
                     [](TSpTBXToolbar* a, TSpTBXToolbar* b) { return a->DockPos() < b->DockPos(); });
    Integer rowSize = 0, pos = 0;
    for (TSpTBXToolbar* t : bars) {
      TSize s = t->NeededSize();
      Integer along = vertical ? s.cy : s.cx;
      const Integer thick = vertical ? s.cx : s.cy;
      pos = std::max(pos, t->DockPos());
      if (t->FullSize()) {
        pos = 0;
        along = std::max(along, length);
      }
      if (vertical)
        t->SetBounds(across, pos, thick, along);
      else
        t->SetBounds(pos, across, along, thick);
      pos += along;
      rowSize = std::max(rowSize, thick);
    }
    across += rowSize;
  }
  across += trail;
  if (vertical)
    SetWidth(across);
  else
    SetHeight(across);
  for (auto& [row, bars] : rows)
    for (TSpTBXToolbar* t : bars) t->Invalidate();
  FArranging = false;
  Invalidate();
}

void TSpTBXDock::Resize() {
  TCustomControl::Resize();
  ArrangeToolbars();
}

void TSpTBXDock::WndProc(TMessage& Message) {
  TCustomControl::WndProc(Message);
  if (Message.Msg == CM_COLORCHANGED) Invalidate();
}

void TSpTBXDock::Paint() {
  TTBXTheme* theme = CurrentTheme();
  const Integer w = Width(), h = Height();
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    const TRect r{0, 0, w, h};
    theme->PaintBackgnd(c, r, r, r, TBXSysColor(Color()), false, VT_UNKNOWN);
    theme->PaintDock(c, r, r, static_cast<Integer>(FPosition));
    theme->PaintDockBoundLines(c, FBoundLines, r);
  });
}

// ---- item hints -------------------------------------------------------------------

TSpTBXItemHintWindow::TSpTBXItemHintWindow(TComponent* AOwner) : TCustomForm(AOwner, 0) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
}

void TSpTBXItemHintWindow::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  Params.Style = (Params.Style & ~WS_CAPTION) | WS_POPUP;
  // The hint must not take the activation: a pop-up window that loses it closes.
  Params.ExStyle |= WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  Params.WndParent = 0;
}

// Wraps the text at 300 pixels and adds the insets that Paint uses, 4 at each side and 2 above and
// below, so text of 100 by 13 gets a window of 108 by 17. The two must change together. Measuring
// on a bitmap needs no window handle.
void TSpTBXItemHintWindow::ActivateHint(TPoint P, const WideString& Text) {
  FHintText = Text;
  TBitmap measure;
  measure.Canvas()->SetFont(Screen->HintFont());
  TRect r{0, 0, 300, 0};
  measure.Canvas()->DrawText(Text, r, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
  const Integer w = r.Width() + 8, h = r.Height() + 4;
  const TRect desk = Screen->DesktopRect();
  // The lower bound is applied last, so a hint larger than the desktop keeps its left and top
  // edges in view.
  P.X = std::max(desk.Left, std::min(P.X, desk.Right - w));
  P.Y = std::max(desk.Top, std::min(P.Y, desk.Bottom - h));
  SetBounds(P.X, P.Y, w, h);
  Invalidate();
  Show();
}

void TSpTBXItemHintWindow::Paint() {
  const Integer w = Width(), h = Height();
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    const TRect r{0, 0, w, h};
    FillRectColor(c, r, TBXSysColor(clInfoBk));
    FrameRectColor(c, r, clBlack);
    c->SetFont(Screen->HintFont());
    c->Font()->SetColor(ColorToRGB(TBXSysColor(clInfoText)));
    c->Brush()->SetStyle(bsClear);
    TRect t{4, 2, w - 4, h - 2};
    c->DrawText(FHintText, t, DT_NOPREFIX | DT_WORDBREAK);
    c->Brush()->SetStyle(bsSolid);
  });
}

// ---- toolbar --------------------------------------------------------------------

TSpTBXToolbar::TSpTBXToolbar(TComponent* AOwner)
    : TCustomControl(AOwner), FView(vkToolbar, nullptr), FItems(std::make_unique<TTBRootItem>(nullptr)) {
  // The view starts without a root and gets it here, when FItems certainly exists.
  FView = TTBView(vkToolbar, FItems.get());
  FView.Font = Font();
  SetColor(clBtnFace);
  FItems->OnRootChange = [this](TTBCustomItem* Item, TTBItemChange Change) { ItemChange(Item, Change); };
  FEditor = std::make_unique<TTBItemEditor>(this, FView, [this] { Invalidate(); });
  FThemeToken = AddTBXThemeNotify([this] {
    Rearrange();
    Invalidate();
  });
  SetBounds(0, 0, 23, 22);
}

// The order matters. The change event is unhooked before the items go, so their deletion can't
// call back into ItemChange, and the view is replaced by an empty one so that it holds no pointers
// to deleted items.
TSpTBXToolbar::~TSpTBXToolbar() {
  Destroying();
  RemoveTBXThemeNotify(FThemeToken);
  FItems->OnRootChange = nullptr;
  if (FView.Images != nullptr) FView.Images->RemoveFreeNotification(this);
  FView = TTBView(vkToolbar, nullptr);
  FItems.reset();
}

bool TSpTBXToolbar::IsShortCut(TShortCut Key) {
  TTBCustomItem* item = FItems->FindShortCut(Key);
  return item != nullptr && item->IsShortCut(Key);
}

// The free notification makes the image list announce its destruction to Notification, which then
// clears the pointer. The old list is unsubscribed first, since this toolbar no longer refers to
// it.
void TSpTBXToolbar::SetImages(TCustomImageList* Value) {
  if (FView.Images == Value) return;
  if (FView.Images != nullptr) FView.Images->RemoveFreeNotification(this);
  FView.Images = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Rearrange();
}

void TSpTBXToolbar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FView.Images) {
    FView.Images = nullptr;
    Rearrange();
  }
}

void TSpTBXToolbar::SetMenuBar(bool Value) {
  FMenuBar = Value;
  FView.SetKind(Value ? vkMenuBar : vkToolbar);
  // A menu bar takes the full length of its dock. Switching back to a toolbar leaves FullSize on.
  if (Value) FFullSize = true;
  Rearrange();
}

void TSpTBXToolbar::SetDockRow(Integer Value) {
  FDockRow = Value;
  if (TSpTBXDock* d = CurrentDock()) d->ArrangeToolbars();
}

void TSpTBXToolbar::SetDockPos(Integer Value) {
  FDockPos = Value;
  if (TSpTBXDock* d = CurrentDock()) d->ArrangeToolbars();
}

void TSpTBXToolbar::SetFullSize(bool Value) {
  FFullSize = Value;
  Rearrange();
}

void TSpTBXToolbar::SetDragHandleStyle(Integer Value) {
  FDragHandleStyle = Value;
  Rearrange();
}

void TSpTBXToolbar::SetSingleBorder(bool Value) {
  FSingleBorder = Value;
  Rearrange();
}

TSpTBXDock* TSpTBXToolbar::CurrentDock() const { return dynamic_cast<TSpTBXDock*>(Parent()); }

bool TSpTBXToolbar::TransparentItems() const { return CurrentDock() != nullptr && !FMenuBar; }

// The old dock has to be read before the inherited call changes the parent. It then closes the gap
// the toolbar left, while Rearrange deals with the new parent.
void TSpTBXToolbar::SetParent(TWinControl* AParent) {
  TSpTBXDock* old = CurrentDock();
  TCustomControl::SetParent(AParent);
  if (old != nullptr && old != AParent) old->ArrangeToolbars();
  Rearrange();
}

// Only the call that brings the count to zero lays out, so nested updates cost one layout. The
// count does not drop below zero.
void TSpTBXToolbar::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) Rearrange();
}

// Space for the drag handle, in pixels: none outside a dock, in a dock that forbids dragging or
// for a menu bar. MeasureItems and ItemArea both use it, which keeps the measured size and the
// item positions in step.
Integer TSpTBXToolbar::GripWidth() const {
  const TSpTBXDock* d = CurrentDock();
  if (d == nullptr || !d->AllowDrag() || FMenuBar) return 0;
  switch (FDragHandleStyle) {
    case DHS_NONE: return 0;
    case DHS_SINGLE: return 6;
    default: return 9;
  }
}

TTBXToolbarInfo TSpTBXToolbar::ToolbarInfo() {
  TTBXToolbarInfo info;
  info.ViewType = FView.ViewType();
  info.IsVertical = IsVertical();
  info.AllowDrag = GripWidth() > 0;
  info.DragHandleStyle = FDragHandleStyle;
  info.ClientWidth = Width();
  info.ClientHeight = Height();
  info.SingleBorder = FSingleBorder;
  CurrentTheme()->GetViewBorder(info.ViewType, info.BorderSize);
  info.Caption = Caption();
  return info;
}

// The grip lies at the left of a horizontal toolbar and at the top of a vertical one. With a
// border of 2 and a grip of 9, items start at (11, 2) or (2, 11).
TRect TSpTBXToolbar::ItemArea() {
  TPoint border;
  CurrentTheme()->GetViewBorder(FView.ViewType(), border);
  const Integer grip = GripWidth();
  if (IsVertical()) return {border.X, border.Y + grip, Width() - border.X, Height() - border.Y};
  return {border.X + grip, border.Y, Width() - border.X, Height() - border.Y};
}

TSize TSpTBXToolbar::NeededSize() {
  // When the dock asks during Rearrange, this returns the size MeasureItems has just stored.
  if (NeededSizeKnown()) return FNeeded;
  const TSize s = MeasureItems();
  // Measuring laid the items out from the corner; they go back in place
  // (a layout of the toolbar's own measures first and places them after).
  const TRect area = ItemArea();
  FView.Layout(area.TopLeft(), FFullSize || FView.Kind() == vkStatusBar ? area.Width() : 0);
  return s;
}

// The stored size holds only for the orientation, transparency, grip and theme it was measured
// with. Anything else that affects the size has to go through Rearrange, which discards it.
bool TSpTBXToolbar::NeededSizeKnown() const {
  return FNeededKnown && FNeededVertical == IsVertical() && FNeededTransparent == TransparentItems() &&
         FNeededGrip == GripWidth() && FNeededTheme == CurrentTheme();
}

TSize TSpTBXToolbar::MeasureItems() {
  if (NeededSizeKnown()) return FNeeded;
  const bool transparent = TransparentItems(), vertical = IsVertical();
  const Integer grip = GripWidth();
  TTBXTheme* theme = CurrentTheme();
  FView.TransparentItems = transparent;
  FView.Vertical = vertical;
  TPoint border;
  theme->GetViewBorder(FView.ViewType(), border);
  const TSize s = FView.Layout({0, 0}, 0);
  // The minimum of 8 along and 16 across keeps a toolbar without items visible. Items of 100 by 22
  // with a border of 2 and a grip of 9 need 113 by 26 when horizontal.
  const Integer along = std::max<Integer>(vertical ? s.cy : s.cx, 8);
  const Integer across = std::max<Integer>(vertical ? s.cx : s.cy, 16);
  FNeeded = vertical ? TSize{across + 2 * border.X, along + grip + 2 * border.Y}
                     : TSize{along + grip + 2 * border.X, across + 2 * border.Y};
  FNeededKnown = true;
  FNeededVertical = vertical;
  FNeededTransparent = transparent;
  FNeededGrip = grip;
  FNeededTheme = theme;
  return FNeeded;
}

// While the component is loading, layout requests are only noted; Loaded then runs a single
// Rearrange for all of them.
bool TSpTBXToolbar::PostponeWhileLoading() {
  if (!ComponentState().Contains(csLoading)) return false;
  FArrangePending = true;
  return true;
}

void TSpTBXToolbar::Loaded() {
  TCustomControl::Loaded();
  if (!FArrangePending) return;
  FArrangePending = false;
  Rearrange();
}

void TSpTBXToolbar::Rearrange() {
  // Done ahead of the early returns, so that even a suppressed call makes the next measurement a
  // fresh one.
  ForgetNeededSize();
  if (FUpdateCount > 0 || FArranging || FItems == nullptr || ComponentState().Contains(csDestroying)) return;
  if (PostponeWhileLoading()) return;
  FArranging = true;
  const TSize s = MeasureItems();
  if (TSpTBXDock* d = CurrentDock())
    d->ArrangeToolbars();
  else
    SetBounds(Left(), Top(), FFullSize && Parent() != nullptr ? Parent()->ClientWidth() : s.cx, s.cy);
  // The item area depends on the toolbar's width and height, so it is read only after the dock or
  // SetBounds has set them.
  const TRect area = ItemArea();
  FView.Layout(area.TopLeft(), FFullSize || FView.Kind() == vkStatusBar ? area.Width() : 0);
  FArranging = false;
  Invalidate();
  // Raised with FArranging already cleared, so a handler's own changes can lay the toolbar out
  // again.
  if (OnRearranged) OnRearranged(this);
}

// An item being deleted is dropped from the view and the editor without a layout. A mere repaint
// request skips the layout as well; any other change may alter sizes and goes to Rearrange. The
// editor is tested because the change event is hooked up before it is created.
void TSpTBXToolbar::ItemChange(TTBCustomItem* Item, TTBItemChange Change) {
  if (Change == tbicDeleting) {
    FView.Forget(Item);
    if (FEditor) FEditor->Forget(Item);
    return;
  }
  if (Change == tbicInvalidated) {
    Invalidate();
    return;
  }
  Rearrange();
}

TRect TSpTBXToolbar::ItemRect(const TTBCustomItem* Item) {
  if (TTBItemViewer* v = FView.Find(Item)) return v->BoundsRect;
  return {};
}

TTBCustomItem* TSpTBXToolbar::ItemAt(TPoint P) {
  TTBItemViewer* v = FView.ViewerAt(P);
  return v != nullptr ? v->Item : nullptr;
}

void TSpTBXToolbar::PaintFrame(TCanvas* C, const TRect& Bounds, const TRect& Area) {
  TTBXTheme* theme = CurrentTheme();
  theme->PaintToolbarNCArea(C, Bounds, ToolbarInfo());
  const Integer vt = FView.ViewType();
  const TRect dock = CurrentDock() != nullptr ? CurrentDock()->ClientRect() : Bounds;
  theme->PaintBackgnd(C, dock, Area, Area, theme->GetViewColor(vt), false, vt);
}

void TSpTBXToolbar::Paint() {
  const Integer w = Width(), h = Height();
  // The layout follows the size the parent gave.
  const TRect area = ItemArea();
  FView.TransparentItems = TransparentItems();
  FView.Layout(area.TopLeft(), FFullSize || FView.Kind() == vkStatusBar ? area.Width() : 0);
  TBXPaintBuffered(Canvas(), w, h, [&](TCanvas* c) {
    PaintFrame(c, {0, 0, w, h}, area);
    FView.PaintItems(c);
  });
}

// Returning early for the same item keeps small mouse movements from restarting the hint pause. A
// change of item hides the old hint and cancels a pending one; a new one starts only if the item
// has hint text and both the toolbar and the application show hints.
void TSpTBXToolbar::SetHot(TTBCustomItem* Item) {
  if (FView.HotItem == Item) return;
  FView.HotItem = Item;
  FView.HoverKind = Item != nullptr ? hkMouseHover : hkNone;
  HideItemHint();
  if (Item != nullptr && !Item->Hint().empty() && ShowHint() && Application != nullptr && Application->ShowHint()) {
    FHint.Start();
  }
  Invalidate();
}

void TSpTBXToolbar::ShowItemHint() {
  // Looked up again when the pause ends, as the hot item may have lost its place in the view by
  // then.
  TTBItemViewer* v = FView.HotItem != nullptr ? FView.Find(FView.HotItem) : nullptr;
  if (v == nullptr || !HandleAllocated()) return;
  FHint.Show(ClientToScreen({v->BoundsRect.Left, v->BoundsRect.Bottom + 2}), v->Item->Hint());
}

void TSpTBXToolbar::HideItemHint() { FHint.Hide(); }

TSpTBXItemHintTimers::TSpTBXItemHintTimers(TWinControl* Owner, std::function<void()> Due)
    : FOwner(Owner), FDue(std::move(Due)) {}

// Restarts the pause from its full length on each call. The timer fires once, since its handler
// switches it off before calling FDue. Timers and window are created on first use and belong to
// FOwner as components.
void TSpTBXItemHintTimers::Start() {
  if (FShowTimer == nullptr) {
    FShowTimer = new TTimer(FOwner);
    FShowTimer->OnTimer = [this](TObject*) {
      FShowTimer->SetEnabled(false);
      FDue();
    };
  }
  FShowTimer->SetEnabled(false);
  // At least 1, because a TTimer with an interval of 0 never fires.
  FShowTimer->SetInterval(static_cast<Cardinal>(std::max(1, Application->HintPause())));
  FShowTimer->SetEnabled(true);
}

void TSpTBXItemHintTimers::Show(TPoint P, const WideString& Text) {
  if (FShowTimer != nullptr) FShowTimer->SetEnabled(false);
  if (FWindow == nullptr) FWindow = new TSpTBXItemHintWindow(FOwner);
  FWindow->ActivateHint(P, Text);
  if (FHideTimer == nullptr) {
    FHideTimer = new TTimer(FOwner);
    FHideTimer->OnTimer = [this](TObject*) { Hide(); };
  }
  FHideTimer->SetInterval(static_cast<Cardinal>(std::max(1, SpTBXItemHintHidePause())));
  FHideTimer->SetEnabled(true);
}

void TSpTBXItemHintTimers::Hide() {
  if (FShowTimer != nullptr) FShowTimer->SetEnabled(false);
  if (FHideTimer != nullptr) FHideTimer->SetEnabled(false);
  if (FWindow != nullptr && FWindow->Visible()) FWindow->Hide();
}

void TSpTBXToolbar::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  TTBItemViewer* v = FView.ViewerAt({X, Y});
  TTBCustomItem* item = nullptr;
  if (v != nullptr) {
    const TTBItemKind k = v->Item->ItemKind();
    if (k != ikSeparator && k != ikLabel && k != ikSpacer) item = v->Item;
  }
  SetHot(item);
}

void TSpTBXToolbar::BeginEditItem(TSpTBXEditItem* Item) {
  // Laid out first, so that the editor opens at the item's present position. A hidden item gets no
  // editor.
  Rearrange();
  if (TTBItemViewer* v = FView.Find(Item); v != nullptr && Item->Visible()) FEditor->Begin(Item, FView.EditTextRect(*v));
}

// Edit items and submenus act on the press; other items are only marked as pushed, and MouseUp
// decides whether they are clicked. FMouseDownOnItem is set on that last path alone, so the
// release after an edit or a drop-down does nothing.
void TSpTBXToolbar::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  HideItemHint();
  FMouseDownOnItem = false;
  if (Button != mbLeft) return;
  TTBItemViewer* v = FView.ViewerAt({X, Y});
  if (v == nullptr || !v->Item->Enabled()) return;
  TTBCustomItem* item = v->Item;
  const TTBItemKind kind = item->ItemKind();
  if (kind == ikSeparator || kind == ikLabel || kind == ikSpacer) return;
  if (kind == ikEdit) {
    auto* e = static_cast<TSpTBXEditItem*>(item);
    const TRect text = FView.EditTextRect(*v);
    if (text.Contains({X, Y})) {
      FEditor->Begin(e, text);
    } else if (auto* spin = dynamic_cast<TTBXSpinEditItem*>(e);
               spin != nullptr && spin->ButtonType() != 0 && FView.EditRect(*v).Contains({X, Y})) {
      const TRect edit = FView.EditRect(*v);
      // The upper half steps up and the rest down: for an edit from 2 to 22 the middle is 12, so Y
      // = 11 goes up and Y = 12 goes down.
      if (Y < (edit.Top + edit.Bottom) / 2)
        spin->StepUp();
      else
        spin->StepDown();
    }
    return;
  }
  if (FView.OpensSubmenu(*v, {X, Y})) {
    DropDown(*v);
    return;
  }
  FView.PushedItem = item;
  FView.PushedPart = item->HasSubmenu() && item->DropdownCombo() ? cpSplitLeft : cpNone;
  FMouseDownOnItem = true;
  Invalidate();
}

void TSpTBXToolbar::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FMouseDownOnItem) return;
  FMouseDownOnItem = false;
  TTBCustomItem* pushed = FView.PushedItem;
  // The pushed state is cleared before Click, whose handler may run for long or change the items.
  FView.PushedItem = nullptr;
  FView.PushedPart = cpNone;
  Invalidate();
  if (pushed == nullptr) return;
  TTBItemViewer* v = FView.ViewerAt({X, Y});
  // Releasing over another item, or over the arrow of an item with a submenu, cancels the click.
  if (v == nullptr || v->Item != pushed) return;
  if (pushed->HasSubmenu() && FView.ArrowRect(*v).Contains({X, Y})) return;
  pushed->Click();
}

// Runs the submenu to its end, as the pop-up is modal, and clicks the chosen item only once the
// toolbar's own state is cleared. The pop-up opens below the item, or to its right on a vertical
// toolbar: an item at screen (100, 50) to (160, 72) opens it at (100, 72) or (160, 50).
void TSpTBXToolbar::DropDown(TTBItemViewer& V) {
  TTBCustomItem* item = V.Item;
  const TRect r = V.BoundsRect;
  SetMouseCapture(false);
  FView.PopupItem = item;
  FView.PushedItem = nullptr;
  // Painted at once, so that the item shows as open before the modal pop-up takes over.
  Repaint();
  const TPoint tl = ClientToScreen(r.TopLeft()), br = ClientToScreen(r.BottomRight());
  TTBCustomItem* chosen = TBPopupSubItems(item, FView.ItemImages(), FMenuBar && Screen != nullptr ? Screen->MenuFont() : Font(),
                                          IsVertical() ? TPoint{br.X, tl.Y} : TPoint{tl.X, br.Y}, TRect{tl, br});
  FView.PopupItem = nullptr;
  FView.HotItem = nullptr;
  Invalidate();
  if (chosen != nullptr) chosen->Click();
}

void TSpTBXToolbar::WndProc(TMessage& Message) {
  TCustomControl::WndProc(Message);
  switch (Message.Msg) {
    case CM_MOUSELEAVE:
      // While a pop-up is open the item it came from stays hot; DropDown clears it afterwards.
      if (FView.PopupItem == nullptr) SetHot(nullptr);
      break;
    case CM_VISIBLECHANGED:
      // The dock leaves hidden toolbars out, so showing or hiding one moves its neighbours.
      if (TSpTBXDock* d = CurrentDock()) d->ArrangeToolbars();
      break;
    case CM_FONTCHANGED:
    case CM_PARENTFONTCHANGED: Rearrange(); break;
    default: break;
  }
}

// ---- status bar -----------------------------------------------------------------

TSpTBXStatusBar::TSpTBXStatusBar(TComponent* AOwner) : TSpTBXToolbar(AOwner) {
  FView.SetKind(vkStatusBar);
  SetDragHandleStyle(DHS_NONE);
  SetAlign(alBottom);
  SetHeight(23);
}

void TSpTBXStatusBar::SetSizeGrip(bool Value) {
  FSizeGrip = Value;
  Rearrange();
}

TTBXToolbarInfo TSpTBXStatusBar::ToolbarInfo() {
  TTBXToolbarInfo info = TSpTBXToolbar::ToolbarInfo();
  info.AllowDrag = false;
  return info;
}

// The size grip keeps 14 pixels free at the right instead of 2: in a bar 200 wide, items end at
// 186 rather than 198.
TRect TSpTBXStatusBar::ItemArea() { return {2, 2, Width() - (FSizeGrip ? 14 : 2), Height() - 1}; }

// Sets only the height, at least 23 pixels, and leaves the width as it is. Unlike the toolbar's
// version it doesn't involve a dock and takes no notice of the update count.
void TSpTBXStatusBar::Rearrange() {
  ForgetNeededSize();
  if (ComponentState().Contains(csDestroying) || PostponeWhileLoading()) return;
  const TSize s = MeasureItems();
  const Integer h = std::max<Integer>(s.cy, 23);
  if (Height() != h) SetHeight(h);
  const TRect area = ItemArea();
  FView.Layout(area.TopLeft(), area.Width());
  Invalidate();
  if (OnRearranged) OnRearranged(this);
}

void TSpTBXStatusBar::PaintFrame(TCanvas* C, const TRect& Bounds, const TRect&) {
  TTBXTheme* theme = CurrentTheme();
  // The theme paints the body only if the hook returns false. The grip is painted in either case,
  // on top of what the hook drew.
  if (!SpTBXPaintHook(psStatusBarBackground, C, Bounds, {})) theme->PaintStatusBar(C, Bounds, SBP_BODY);
  if (FSizeGrip) theme->PaintStatusBar(C, Bounds, SBP_GRIPPER);
}
