/*
 * Runs a tab strip: it keeps the tab items, measures and places them, answers the mouse and
 * accelerator keys, and paints the strip through an off-screen bitmap. The shown tabs live in two
 * parallel lists, FShownItems (collection indices in strip order) and FTabList (the captions as
 * measured), and each item's FShownIndex points back into them. Layout turns measured widths into
 * FSlots starting at the tab FFirstShown, and hit testing, dragging and painting all read those
 * slots. Setting FRelayout asks the next Layout to bring the selected tab into view, and Paint
 * runs Layout before it draws.
 */
#include "controls/plixTabset.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/Scroller.h"
#include "controls/plixShapes32.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/WinApi.h"

namespace {

// The blanks a close box on the tab adds to the measured caption.
const WideString kCloseBlanks = u"      ";

// The result serves to count a caption's letters and to draw text with TextOut, which would print
// the marks instead of underlining a letter.
WideString WithoutAmpersands(const WideString& S) {
  WideString out;
  for (const char16_t c : S)
    if (c != u'&') out += c;
  return out;
}

// Only a to z change, by the fixed distance of 32 to the capitals; an accented letter therefore
// matches in its own case only.
char16_t UpperChar(char16_t C) { return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 32) : C; }

// Whether Caption marks Char as its accelerator: the letter after a single
// "&" ("&&" stands for an ampersand), letter case ignored.
bool IsAccel(char16_t Char, const WideString& Caption) {
  // The bound i + 1 < size keeps the letter after the mark readable, makes an empty caption end
  // the loop at once, and means that a trailing "&" marks nothing.
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != u'&') continue;
    if (Caption[i + 1] == u'&') {
      // Stepping over the second "&" keeps it from being read as the mark of the letter behind it:
      // in "A&&B" the scan goes on at B.
      ++i;
      continue;
    }
    // The first single "&" decides; later ones are not looked at.
    return UpperChar(Caption[i + 1]) == UpperChar(Char);
  }
  return false;
}

// A straight piece of a Bezier path: the segment's control points lie on
// its ends.
void LineTo(TArrayOfFixedPoint& Path, TFixed X, TFixed Y) {
  // The current end of the path is the start of the new segment, so Path must already hold its
  // start point.
  const TFixedPoint from = Path.back();
  Path.push_back(from);
  Path.push_back({X, Y});
  Path.push_back({X, Y});
}

void CurveTo(TArrayOfFixedPoint& Path, TFixedPoint C1, TFixedPoint C2, TFixedPoint End) {
  Path.push_back(C1);
  Path.push_back(C2);
  Path.push_back(End);
}

TFixedPoint FP(Integer X, Integer Y) { return {Fixed(X), Fixed(Y)}; }

// A rectangle from (L, T) to (R, B) whose top right corner is a cubic curve
// from Radius left of the corner to Radius below it, its control points
// Inset from the corner along each edge.
TArrayOfFixedPoint TopRightRounded(Integer L, Integer T, Integer R, Integer B, Integer Radius, Integer Inset) {
  // Five segments after the start point give 1 + 3 * 5 = 16 points, the count the flattener asks
  // for. The last segment returns to (L, B), which closes the shape.
  TArrayOfFixedPoint p{FP(L, B)};
  LineTo(p, Fixed(L), Fixed(T));
  LineTo(p, Fixed(R - Radius), Fixed(T));
  CurveTo(p, FP(R - Inset, T), FP(R, T + Inset), FP(R, T + Radius));
  LineTo(p, Fixed(R), Fixed(B));
  LineTo(p, Fixed(L), Fixed(B));
  return p;
}

// A rectangle whose bottom right corner sweeps from Radius above the corner
// to Radius right of the bottom left corner, the control points Inset from
// the corner along each edge.
TArrayOfFixedPoint BottomRightSwept(Integer L, Integer T, Integer R, Integer B, Integer Radius, Integer Inset) {
  // The bottom edge is only Radius long, because the curve runs from the right side to L + Radius.
  // With L = 0, R = 30, B = 40 and Radius 10 it goes from (30, 30) to (10, 40).
  TArrayOfFixedPoint p{FP(L, T)};
  LineTo(p, Fixed(R), Fixed(T));
  LineTo(p, Fixed(R), Fixed(B - Radius));
  CurveTo(p, FP(R, B - Inset), FP(R - Inset, B), FP(L + Radius, B));
  LineTo(p, Fixed(L), Fixed(B));
  LineTo(p, Fixed(L), Fixed(T));
  return p;
}

// Bits 0 and 2 without bits 1 and 3 give a single antialiased fill; the extra closed outline would
// need all four bits.
constexpr TplixDrawStyle kFilledAA = dsFilled | dsAntialiased;

}  // namespace

// ---- TTabMargin ------------------------------------------------------------------

void TTabMargin::Changed() {
  // The strip hooks OnChange in its constructor, so a changed margin remakes the captions, asks
  // for a new layout and repaints.
  if (OnChange) OnChange(this);
}

void TTabMargin::SetLeftMargin(TMarginSize Value) {
  if (Value == FLeftMargin) return;
  FLeftMargin = Value;
  Changed();
}

void TTabMargin::SetTopMargin(TMarginSize Value) {
  if (Value == FTopMargin) return;
  FTopMargin = Value;
  Changed();
}

void TTabMargin::SetRightMargin(TMarginSize Value) {
  if (Value == FRightMargin) return;
  FRightMargin = Value;
  Changed();
}

// The fields are copied directly rather than through the setters, so the strip is told once and
// not up to three times. A source of another type is left to TPersistent.
void TTabMargin::Assign(const TPersistent* Source) {
  if (const auto* m = dynamic_cast<const TTabMargin*>(Source)) {
    FLeftMargin = m->FLeftMargin;
    FTopMargin = m->FTopMargin;
    FRightMargin = m->FRightMargin;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TTabCollectionItem ----------------------------------------------------------

TTabCollectionItem::TTabCollectionItem(TTabCollection* Collection) : FCollection(Collection) {
  // The colours and directions are copied from the strip at this moment, so later changes to the
  // strip's own values do not reach items that exist already. The number in the caption counts
  // shown tabs: with two shown the new one is "TabSheet3", whatever is hidden.
  const TplixTabset* s = Collection->Owner();
  FCaption = u"TabSheet" + AnsiToWide(IntToStr(s->ShownCount() + 1));
  FTextColor = s->TextColor();
  FTabColor = s->UnselectedColor();
  FTabColorTo = s->UnSelectedColorTo();
  FTabGradientDirection = s->GradientDirection();
  FHoverGradientDirection = s->HoverGradientDirection();
}

TTabCollectionItem::~TTabCollectionItem() = default;

Integer TTabCollectionItem::Index() const { return FCollection->IndexOf(this); }

void TTabCollectionItem::Repaint() { FCollection->Owner()->Invalidate(); }

void TTabCollectionItem::SetCaption(const WideString& Value) {
  FCaption = Value;
  FCollection->Owner()->ItemCaptionChanged(this);
}

// Showing a tab appends it to the end of the strip and not to the place it had before. Hiding
// works from FShownIndex, so FVisible can stay true until the strip has dropped the tab.
void TTabCollectionItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  TplixTabset* s = FCollection->Owner();
  if (Value) {
    FVisible = true;
    s->ItemShown(this);
  } else {
    s->ItemHidden(this);
    FVisible = false;
  }
}

// A tab with its own close box has blanks added to its entry, so the entries and widths must be
// remade, not just repainted.
void TTabCollectionItem::SetShowClose(bool Value) {
  FShowClose = Value;
  FCollection->Owner()->RecomputeCaptions();
}

void TTabCollectionItem::SetTextColor(TColor Value) {
  FTextColor = Value;
  Repaint();
}
void TTabCollectionItem::SetTabColor(TColor Value) {
  FTabColor = Value;
  Repaint();
}
void TTabCollectionItem::SetTabColorTo(TColor Value) {
  FTabColorTo = Value;
  Repaint();
}
void TTabCollectionItem::SetTabGradientDirection(TGradientDirection Value) {
  FTabGradientDirection = Value;
  Repaint();
}
void TTabCollectionItem::SetHoverGradientDirection(TGradientDirection Value) {
  FHoverGradientDirection = Value;
  Repaint();
}
// A repaint is enough although an image widens the tab, because Paint lays the tabs out with fresh
// measurements.
void TTabCollectionItem::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  Repaint();
}

// ---- TTabCollection ----------------------------------------------------------------

TTabCollection::~TTabCollection() = default;

// Throws on a bad index, so callers that may hold -1 go through the strip's ItemAt, which gives
// null instead.
TTabCollectionItem* TTabCollection::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)].get();
}

TTabCollectionItem* TTabCollection::Add() {
  FItems.push_back(std::unique_ptr<TTabCollectionItem>(new TTabCollectionItem(this)));
  TTabCollectionItem* item = FItems.back().get();
  // The item must be in FItems before the strip hears of it, since ItemAdded asks for its Index,
  // which is found by searching that list.
  FOwner->ItemAdded(item);
  return item;
}

void TTabCollection::Delete(Integer Index) {
  TTabCollectionItem* item = Items(Index);
  // The strip is told while the item is still in the list: it needs the item's index and looks up
  // the other shown items by their old indices. The erase then makes the indices it has shifted
  // true.
  FOwner->ItemDestroyed(item);
  FItems.erase(FItems.begin() + Index);
}

// Deleting from the end means that no remaining shown item needs its index shifted.
void TTabCollection::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

// Compares addresses and does not read through Item; -1 means that the item is not in this
// collection.
Integer TTabCollection::IndexOf(const TTabCollectionItem* Item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<Integer>(i);
  return -1;
}

// ---- TplixTabset: construction and properties ---------------------------------------

TplixTabset::TplixTabset(TComponent* AOwner)
    : TCustomControl(AOwner),
      FAdvTabs(std::make_unique<TTabCollection>(this)),
      FTabMargin(std::make_unique<TTabMargin>()),
      FTabBackGround(std::make_unique<TPicture>()),
      FTabBackGroundSelected(std::make_unique<TPicture>()),
      FBuffer(std::make_unique<TBitmap32>()) {
  // OnClick tells of a changed selection only; a click itself is no event.
  FControlStyle = FControlStyle - csClickEvents + csOpaque;
  SetParentFont(false);
  Font()->SetName(u"Tahoma");
  SetBounds(0, 0, 185, 21);
  // RecomputeCaptions also sets FRelayout, so the selected tab is brought back into view if the
  // new margins push it out.
  FTabMargin->OnChange = [this](TObject*) {
    RecomputeCaptions();
    Invalidate();
  };
  FTabBackGround->OnChange = [this](TObject*) { Invalidate(); };
  FTabBackGroundSelected->OnChange = [this](TObject*) { Invalidate(); };
  // The scroller starts hidden; Layout places it and shows it once the tabs need it.
  FScroller = new TScroller(this);
  FScroller->SetVisible(false);
  FScroller->SetParent(this);
  FScroller->SetColor(FBackgroundColor);
  FScroller->OnClick = [this](TObject* Sender) { ScrollerClick(Sender); };
}

TplixTabset::~TplixTabset() {
  // Puts the strip into the csDestroying state, in which ItemDestroyed returns at once and leaves
  // the lists alone.
  Destroying();
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  // The items go while the strip is whole; they tell it nothing now.
  FAdvTabs.reset();
}

void TplixTabset::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // A resize repaints through Resize, not by redrawing the whole window.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TplixTabset::Loaded() {
  TCustomControl::Loaded();
  RecomputeCaptions();
}

// A vertical tsDotNet strip gets a top margin of 2 where it has none. SetTabPosition makes the
// same check, so the result does not depend on which of the two properties is set first.
void TplixTabset::SetTabStyle(TAdvTabStyle Value) {
  FTabStyle = Value;
  if (Value == tsDotNet && Vertical() && FTabMargin->TopMargin() == 0) FTabMargin->SetTopMargin(2);
  Invalidate();
}

void TplixTabset::SetTabPosition(TAdvTabPosition Value) {
  FTabPosition = Value;
  if (Vertical() && FTabStyle == tsDotNet && FTabMargin->TopMargin() == 0) FTabMargin->SetTopMargin(2);
  FScroller->SetScrollPosition(Vertical() ? spVertical : spHorizontal);
  // The strip's length is now measured along the other side, so the tabs that fit may change and
  // the selected one may have to be brought into view again.
  FRelayout = true;
  Invalidate();
}

void TplixTabset::SetTabHeight(Integer Value) {
  // The band is as thick as TabHeight; nothing else depends on it.
  Store(FTabHeight, Value);
}

void TplixTabset::SetStartMargin(Integer Value) { Store(FStartMargin, Value); }
void TplixTabset::SetEndMargin(Integer Value) { Store(FEndMargin, Value); }
void TplixTabset::SetTabOverlap(TTabOverlapSize Value) { Store(FTabOverlap, Value); }
void TplixTabset::SetLowerSelected(Integer Value) { Store(FLowerSelected, Value); }
void TplixTabset::SetShowScroller(TShowScroller Value) { Store(FShowScroller, Value); }
void TplixTabset::SetSelectedColor(TColor Value) { Store(FSelectedColor, Value); }
void TplixTabset::SetSelectedColorTo(TColor Value) { Store(FSelectedColorTo, Value); }
void TplixTabset::SetUnselectedColor(TColor Value) { Store(FUnselectedColor, Value); }
void TplixTabset::SetUnSelectedColorTo(TColor Value) { Store(FUnSelectedColorTo, Value); }
void TplixTabset::SetTabHoverColor(TColor Value) { Store(FTabHoverColor, Value); }
void TplixTabset::SetTabHoverColorTo(TColor Value) { Store(FTabHoverColorTo, Value); }
void TplixTabset::SetTextColor(TColor Value) { Store(FTextColor, Value); }
void TplixTabset::SetTabBorderColor(TColor Value) { Store(FTabBorderColor, Value); }
void TplixTabset::SetGradientDirection(TGradientDirection Value) { Store(FGradientDirection, Value); }
void TplixTabset::SetShowFocus(bool Value) { Store(FShowFocus, Value); }

void TplixTabset::SetCloseButtonAt(TCloseButtonPos Value) {
  if (Value == FCloseButtonAt) return;
  FCloseButtonAt = Value;
  RecomputeCaptions();
  Invalidate();
}

void TplixTabset::SetBackgroundColor(TColor Value) {
  FBackgroundColor = Value;
  FScroller->SetColor(Value);
  FScroller->Invalidate();
  Invalidate();
}

// Hiding the scroller here matters when scrolling is switched off, since Layout by itself hides it
// only in ssAuto with every tab in view. If it is still needed, the next Layout shows it again.
void TplixTabset::SetAutoScroll(bool Value) {
  FAutoScroll = Value;
  FScroller->SetVisible(false);
  Invalidate();
}

// The notification moves from the old list to the new one, so that Notification hears when the
// list in use is destroyed. Image sizes enter the tab widths, hence the new layout.
void TplixTabset::SetImages(TCustomImageList* Value) {
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages != nullptr) FImages->FreeNotification(this);
  RecomputeCaptions();
  Invalidate();
}

// Forgets an image list that is being destroyed elsewhere; without this the next measurement would
// use a dangling pointer.
void TplixTabset::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages && FImages != nullptr) {
    FImages = nullptr;
    RecomputeCaptions();
    Invalidate();
  }
}

// ---- the tab list and the shown items ----------------------------------------------------

Integer TplixTabset::ItemOfPosition(Integer Position) const {
  // Translates a place in the strip into a collection index. The two differ as soon as a tab is
  // hidden or moved; -1 stands for no such tab.
  if (Position < 0 || Position >= ShownCount()) return -1;
  return FShownItems[static_cast<std::size_t>(Position)];
}

// Null for a position out of range, which includes an FTabIndex of -1 when nothing is selected;
// callers test for it.
TTabCollectionItem* TplixTabset::ItemAt(Integer Position) const {
  const Integer i = ItemOfPosition(Position);
  return i < 0 ? nullptr : FAdvTabs->Items(i);
}

WideString TplixTabset::TabListEntry(Integer Position) const {
  if (Position < 0 || Position >= static_cast<Integer>(FTabList.size())) return {};
  return FTabList[static_cast<std::size_t>(Position)];
}

// The caller has already added the item to FShownItems. An entry put at or before the selected one
// pushes the selection along by one place, so the same tab stays selected; an appended entry
// leaves it alone.
void TplixTabset::ListInsert(Integer Position, const WideString& Entry) {
  FTabList.insert(FTabList.begin() + Position, Entry);
  if (Position <= FTabIndex) ++FTabIndex;
  Invalidate();
}

void TplixTabset::ListDelete(Integer Position) {
  const bool wasSelected = Position == FTabIndex;
  FTabList.erase(FTabList.begin() + Position);
  const Integer n = static_cast<Integer>(FTabList.size());
  // When the selected tab goes, its index stays and the tab after it takes over, or the new last
  // one: with three tabs, removing the selected 2 selects 1. Removing the only tab gives -1.
  FTabIndex = std::min(FTabIndex, n - 1);
  // Tabs in view start no later than the last one.
  FFirstShown = std::max(0, std::min(FFirstShown, n - 1));
  FRelayout = true;
  Invalidate();
  // The selection has changed without passing through SetTabIndex, so the event is raised here,
  // and last, when both lists and the item positions agree again.
  if (wasSelected && OnClick) OnClick(this);
}

void TplixTabset::ListClear() {
  FTabList.clear();
  FTabIndex = -1;
  FFirstShown = 0;
  Invalidate();
}

// Rebuilds FShownIndex from FShownItems after an erase or a move. Hidden items are not reached,
// which is why ItemHidden sets its item to -1 itself.
void TplixTabset::Renumber() {
  for (std::size_t p = 0; p < FShownItems.size(); ++p)
    FAdvTabs->Items(FShownItems[p])->FShownIndex = static_cast<Integer>(p);
}

// Rebuilds the measured entries from the items. A tab that shows its own close box gets
// kCloseBlanks appended, which is how MeasureTab comes to leave room for the box.
void TplixTabset::RecomputeCaptions() {
  if (FAdvTabs == nullptr) return;
  for (std::size_t p = 0; p < FShownItems.size() && p < FTabList.size(); ++p) {
    const TTabCollectionItem* item = FAdvTabs->Items(FShownItems[p]);
    FTabList[p] = item->FCaption + (item->FShowClose && FCloseButtonAt == cbTabs ? kCloseBlanks : WideString());
  }
  FRelayout = true;
  Invalidate();
}

// The entry must be in the list before SetTabIndex, because that runs a layout which measures it.
// Each added tab sends the selection to the first tab, subject to OnChange; ItemShown, in
// contrast, leaves the selection where it is.
void TplixTabset::ItemAdded(TTabCollectionItem* Item) {
  FShownItems.push_back(Item->Index());
  Item->FShownIndex = ShownCount() - 1;
  ListInsert(ShownCount() - 1, Item->FCaption);
  SetTabIndex(0);
  RecomputeCaptions();
}

void TplixTabset::ItemShown(TTabCollectionItem* Item) {
  FShownItems.push_back(Item->Index());
  Item->FShownIndex = ShownCount() - 1;
  ListInsert(ShownCount() - 1, Item->FCaption);
  RecomputeCaptions();
}

void TplixTabset::ItemHidden(TTabCollectionItem* Item) {
  const Integer pos = Item->FShownIndex;
  // A hidden item has the position -1, so hiding it a second time, for instance from an OnClick
  // handler, does nothing.
  if (pos < 0 || pos >= ShownCount()) return;
  FShownItems.erase(FShownItems.begin() + pos);
  Item->FShownIndex = -1;
  // Must come before ListDelete, whose OnClick handler may ask for items by position.
  Renumber();
  ListDelete(pos);
}

void TplixTabset::ItemDestroyed(TTabCollectionItem* Item) {
  if (ComponentState().Contains(csDestroying)) return;
  const Integer index = Item->Index();
  if (Item->FVisible) {
    ItemHidden(Item);
    Item->FVisible = false;
  }
  // The collection closes the gap after this call, so every index above the deleted one drops by
  // one. With {0, 3, 1} shown, deleting item 1 first leaves {0, 3} and then {0, 2}.
  for (Integer& i : FShownItems)
    if (i > index) --i;
}

// RecomputeCaptions then adds the close box blanks to the plain caption. A hidden item has no
// entry to change; it gets one from its current caption when it is shown.
void TplixTabset::ItemCaptionChanged(TTabCollectionItem* Item) {
  if (Item->FVisible && Item->FShownIndex >= 0 && Item->FShownIndex < static_cast<Integer>(FTabList.size())) {
    FTabList[static_cast<std::size_t>(Item->FShownIndex)] = Item->FCaption;
    RecomputeCaptions();
  }
  Invalidate();
}

// ShownPosition is the place the tab has after the move: in A B C D, moving A to 2 gives B C A D.
// Both checks come before the first change, so a refused move leaves the lists as they were.
void TplixTabset::MoveItem(TTabCollectionItem* Item, Integer ShownPosition) {
  if (ShownPosition < 0 || ShownPosition >= ShownCount()) throw Exception("Invalid Index");
  const Integer from = Item->ShownIndex();
  if (from < 0) throw Exception("Invalid Index");
  // A move keeps the selected tab selected: it is the same tab in another
  // place (the owner shows its page already).
  const Integer selectedItem = ItemOfPosition(FTabIndex);
  const Integer index = FShownItems[static_cast<std::size_t>(from)];
  const WideString entry = FTabList[static_cast<std::size_t>(from)];
  FShownItems.erase(FShownItems.begin() + from);
  FTabList.erase(FTabList.begin() + from);
  // Position and entry are moved alike, so that the two lists stay parallel. The erase has made
  // them one shorter, which still allows an insert at the old last position.
  FShownItems.insert(FShownItems.begin() + ShownPosition, index);
  FTabList.insert(FTabList.begin() + ShownPosition, entry);
  Renumber();
  if (selectedItem >= 0) FTabIndex = FAdvTabs->Items(selectedItem)->FShownIndex;
  RecomputeCaptions();
}

// ---- selection ---------------------------------------------------------------------------

void TplixTabset::SetTabIndex(Integer Value) {
  // Selecting the current tab again raises no events.
  if (Value == FTabIndex) return;
  const Integer n = ShownCount();
  // -1 means no selection and is allowed; other values out of range select the last tab, or give
  // -1 in an empty strip.
  if (Value < -1 || Value >= n) Value = n - 1;
  if (Value >= 0 && OnChange) {
    bool allow = true;
    // The handler gets the collection index and not the position, and can refuse the change before
    // anything is altered. Clearing the selection is not put to it.
    OnChange(this, ItemOfPosition(Value), allow);
    if (!allow) return;
  }
  FTabIndex = Value;
  FRelayout = true;
  // The layout is renewed before OnClick, so a handler already finds the new tab's slot in place.
  UpdateLayout();
  if (OnClick) OnClick(this);
  Invalidate();
}

// ---- measuring and layout ---------------------------------------------------------------------

void TplixTabset::DoMeasureTab(Integer Index, Integer& TabWidth) {
  if (OnMeasureTab) OnMeasureTab(this, Index, TabWidth);
}

// The width is the caption plus both margins along the strip, less 4, plus the image: a caption of
// 40 with margins of 4 and 4 gives 44, and with a 16 pixel image 60. The 9 pixels between tab
// starts are not included; the callers add them.
Integer TplixTabset::MeasureTab(Integer Position) {
  TCanvas* c = FBuffer->Canvas();
  c->SetFont(Font());
  const TTabCollectionItem* item = ItemAt(Position);
  Integer w = c->TextWidth(TabListEntry(Position));
  // One-letter captions all count as wide as a "W", so such tabs come out equally wide.
  if (item != nullptr && WithoutAmpersands(item->FCaption).size() == 1) w = c->TextWidth(u"W");
  w += FTabMargin->RightMargin() + (Vertical() ? FTabMargin->TopMargin() : FTabMargin->LeftMargin()) - 4;
  if (FImages != nullptr && item != nullptr && item->FImageIndex >= 0)
    w += Vertical() ? FImages->Height() : FImages->Width();
  // The handler has the last word on the width. It is given the shown position, unlike OnChange,
  // which gets the collection index.
  DoMeasureTab(Position, w);
  return w;
}

Integer TplixTabset::StripLength() const { return Vertical() ? ClientHeight() : ClientWidth(); }

// Gives slots to tabs that fit whole. From 9 to 100 with widths 40, 30 and 20, the first two start
// at 9 and 58; the third would end at 126 and gets none. Since x is then past Stop, the loop ends
// with the first tab that does not fit, so slot s always belongs to tab FFirstShown + s.
void TplixTabset::LayoutTabs(Integer Start, Integer Stop) {
  FSlots.clear();
  Integer x = Start;
  for (Integer p = FFirstShown; x < Stop && p < ShownCount(); ++p) {
    const Integer w = MeasureTab(p);
    if (x + w + 9 <= Stop) FSlots.push_back({x, w});
    x += w + 9;
  }
}

void TplixTabset::BringSelectedIntoView(Integer Stop) {
  if (FTabIndex < 0) return;
  const Integer start = FStartMargin + 9;
  if (FTabIndex > FFirstShown + VisibleTabs() - 1) {
    // The earliest first tab from which the tabs up to the selected one fit
    // between the start and the stop the layout uses.
    Integer first = FTabIndex;
    // The selected tab is counted without a check, so it comes first in view even if it is too
    // long to fit. With a start of 9, a stop of 100 and 39 pixels per tab, selecting tab 4 takes
    // in tab 3 (87) but not tab 2 (126), so the view starts at 3.
    Integer used = MeasureTab(FTabIndex) + 9;
    while (first > 0) {
      const Integer w = MeasureTab(first - 1) + 9;
      if (start + used + w > Stop) break;
      used += w;
      --first;
    }
    FFirstShown = first;
  }
  // A selected tab before the view becomes the first one shown.
  if (FTabIndex < FFirstShown) FFirstShown = FTabIndex;
}

void TplixTabset::Layout() {
  // Setting the scroller up below may raise its OnClick; while this flag is set ScrollerClick
  // ignores it, so layout does not re-enter itself.
  FLayingOut = true;
  const Integer length = StripLength();
  const Integer start = FStartMargin + 9;
  Integer stop = length - FEndMargin;
  // With ssAlways the scroller's room is taken off beforehand; with ssAuto it is taken off further
  // down, once the tabs turn out not to fit.
  if (FShowScroller == ssAlways) stop -= FTabOverlap + 24;
  if (!Vertical()) {
    Integer left = Width() - FScroller->Width() - 2;
    if (FCloseButtonAt == cbTabSet) {
      left = Width() - FScroller->Width() - 16;
      // Keeps the tabs off the strip's own close box, which sits in the last 15 pixels.
      stop -= 14;
    }
    FScroller->SetBounds(left, 0, 0, 0);
  } else {
    Integer top = Height() - FScroller->Height() - 2;
    if (FCloseButtonAt == cbTabSet) {
      top = Height() - FScroller->Height() - 15;
      stop -= 15;
    }
    FScroller->SetBounds(ClientWidth() - 16, top, 0, 0);
  }
  LayoutTabs(start, stop);
  const Integer n = ShownCount();
  if (FAutoScroll && (FShowScroller == ssAlways || VisibleTabs() < n)) {
    // Losing the scroller's room can push out further tabs, so they are laid out a second time
    // before the scroll range is worked out.
    if (FShowScroller == ssAuto) {
      stop -= (Vertical() ? FScroller->Height() : FScroller->Width()) + FTabOverlap;
      LayoutTabs(start, stop);
    }
    // The highest position is the first tab from which the rest fill the view: with 10 tabs and 4
    // in view it is 6. The limits are set before the position, so that it is judged against the
    // new range.
    FScroller->SetMax(n - VisibleTabs());
    FScroller->SetMin(0);
    FScroller->SetPosition(FFirstShown);
    FScroller->SetVisible(true);
  } else if (VisibleTabs() == n && FShowScroller == ssAuto) {
    FScroller->SetVisible(false);
  }
  FLayoutStop = stop;
  FLayingOut = false;
  if (FRelayout) {
    // Cleared before the nested call, so that call finds nothing to do here and the recursion ends
    // after one step. It is needed because a moved first tab makes all slots stale.
    FRelayout = false;
    const Integer first = FFirstShown;
    BringSelectedIntoView(stop);
    if (FFirstShown != first) Layout();
  }
}

void TplixTabset::UpdateLayout() { Layout(); }

// Leaves FRelayout alone on purpose of scrolling: the selected tab may leave the view instead of
// being pulled back at once.
void TplixTabset::ScrollerClick(TObject*) {
  if (FLayingOut) return;
  const Integer p = FScroller->Position();
  if (p < 0 || p >= ShownCount()) return;
  FFirstShown = p;
  UpdateLayout();
  Invalidate();
}

void TplixTabset::Resize() {
  TCustomControl::Resize();
  const Integer n = ShownCount();
  if (n >= 2) {
    const Integer start = FStartMargin + 9;
    const Integer stop = StripLength() - FEndMargin;
    Integer fit = 0;
    Integer x = start;
    for (Integer p = 0; p < n && x < stop; ++p) {
      const Integer w = MeasureTab(p);
      if (x + w + 9 > stop) break;
      ++fit;
      x += w + 9;
    }
    // Fills up a strip that has grown. With six tabs, the view starting at 3 and three tabs in
    // view, room for four moves the start to 2; if all fit, it goes back to 0. VisibleTabs still
    // holds the count from the layout before the resize.
    if (fit > VisibleTabs() || fit == n) FFirstShown = n - fit;
  }
  FRelayout = true;
  Invalidate();
}

// ---- hit testing and the mouse ------------------------------------------------------------------

Integer TplixTabset::TabAtPos(Integer X, Integer Y) const {
  if (!ClientRect().Contains({X, Y})) return -1;
  const Integer along = Vertical() ? Y : X;
  for (std::size_t s = 0; s < FSlots.size(); ++s)
    if (along >= FSlots[s].Start && along < FSlots[s].Start + FSlots[s].Width + 9)
      return FFirstShown + static_cast<Integer>(s);
  return -1;
}

// Used for painting as well as for hit testing, so the box seen is the box clicked. It is empty
// for a tab that is out of view or has no box of its own.
TRect TplixTabset::TabCloseRect(Integer Position) const {
  const Integer slot = Position - FFirstShown;
  const TTabCollectionItem* item = ItemAt(Position);
  if (slot < 0 || slot >= VisibleTabs() || item == nullptr || !item->FShowClose || FCloseButtonAt != cbTabs)
    return {};
  const TTabSlot& s = FSlots[static_cast<std::size_t>(slot)];
  const bool selected = Position == FTabIndex;
  const Integer lower = selected ? FLowerSelected : 0;
  const Integer lm = FTabMargin->LeftMargin(), tm = FTabMargin->TopMargin();
  switch (FTabPosition) {
    case pTop: case pBottom: return Bounds(s.Start + lm + 2, tm + 2 + lower, 12, 11);
    case pRight: return Bounds(lm + 2 - lower, s.Start + tm + 2, 12, 11);
    // A left-hand tab reads upwards, so its box sits at the lower end. With a start of 9, a width
    // of 50 and a top margin of 2 the tab ends at 69 and the box runs from 54 to 65.
    default: return Bounds(lm + 2 + lower, s.Start + s.Width + 10 - tm - 2 - 11, 12, 11);
  }
}

TRect TplixTabset::StripCloseRect() const {
  if (FCloseButtonAt != cbTabSet) return {};
  return Vertical() ? Rect(3, Height() - 13, 15, Height() - 1) : Rect(Width() - 15, 3, Width() - 3, 15);
}

// Tabs that are not selected may show a box too, but only the selected tab's box reacts; a press
// on another one selects that tab.
bool TplixTabset::OverCloseBox(Integer X, Integer Y) const { return TabCloseRect(FTabIndex).Contains({X, Y}); }

// The strip's box acts on the selected tab, and only if that tab may be closed.
bool TplixTabset::OverStripClose(Integer X, Integer Y) const {
  const TTabCollectionItem* item = ItemAt(FTabIndex);
  return item != nullptr && item->FShowClose && StripCloseRect().Contains({X, Y});
}

// One picture is enough to switch the whole strip to picture drawing, which leaves out the border
// line and the hover colours.
bool TplixTabset::HasTabPictures() const {
  return (FTabBackGround->Graphic() != nullptr && !FTabBackGround->Graphic()->Empty()) ||
         (FTabBackGroundSelected->Graphic() != nullptr && !FTabBackGroundSelected->Graphic()->Empty());
}

void TplixTabset::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  FPressSelected = false;
  if (Button != mbLeft) return;
  // The close boxes are tested before the tabs, because a tab's box lies inside the tab. The press
  // is only noted; MouseUp closes the tab if the button is released over the same box.
  if (OverCloseBox(X, Y)) {
    FClosePressed = true;
    Invalidate();
    return;
  }
  if (OverStripClose(X, Y)) {
    FStripClosePressed = true;
    Invalidate();
    return;
  }
  const Integer along = Vertical() ? Y : X;
  const Integer across = Vertical() ? X : Y;
  if (across < 0 || across > BandThickness()) return;
  // A press may miss the slot by 3 pixels in the first half of the band and by 4 in the second. A
  // slot at 9 with a width of 40 then takes 6 to 52, or 5 to 53, which is narrower than what
  // TabAtPos accepts.
  const Integer e = across < BandThickness() / 2 ? 3 : 4;
  for (std::size_t s = 0; s < FSlots.size(); ++s) {
    const TTabSlot& slot = FSlots[s];
    if (along < slot.Start - e || along > slot.Start + slot.Width + e) continue;
    const Integer position = FFirstShown + static_cast<Integer>(s);
    SetTabIndex(position);
    // OnChange may have refused the tab, and then no drag may start, as a drop moves the selected
    // tab. The threshold of 6 pixels lets a plain click stay a click.
    if (FTabIndex == position) {
      FPressSelected = true;
      if (FTabRearrange) BeginDrag(false, 6);
    }
    return;
  }
}

void TplixTabset::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  const bool hot = OverCloseBox(X, Y);
  // Repaints only when the pointer enters or leaves the box, not on every move.
  if (hot != FCloseHot) {
    FCloseHot = hot;
    Invalidate();
  }
  const Integer across = Vertical() ? X : Y;
  if (across < 0 || across > BandThickness() || HasTabPictures()) return;
  if (FTabHoverColor == clNone && FTabHoverColorTo == clNone) return;
  const Integer t = TabAtPos(X, Y);
  // Moving onto an empty part of the strip keeps the last hovered tab; CM_MOUSELEAVE clears it.
  if (t >= 0 && t != FHoverTab) {
    FHoverTab = t;
    Invalidate();
  }
}

void TplixTabset::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (FClosePressed) {
    FClosePressed = false;
    if (OverCloseBox(X, Y)) CloseSelectedTab();
    Invalidate();
  } else if (FStripClosePressed) {
    FStripClosePressed = false;
    if (OverStripClose(X, Y)) CloseSelectedTab();
    Invalidate();
  }
}

void TplixTabset::CloseSelectedTab() {
  const Integer position = FTabIndex;
  TTabCollectionItem* item = ItemAt(position);
  if (item == nullptr) return;
  // Taken before any event or selection change, since OnTabClose reports the collection index of
  // the closed tab.
  const Integer tab = item->Index();
  bool canClose = true;
  if (OnCanClose) OnCanClose(this, tab, canClose);
  if (!canClose) return;
  // The neighbour is selected before the tab goes: the one before it or, for the first tab, the
  // last one. With a single tab nothing changes here, and ListDelete clears the selection when the
  // tab is hidden.
  SetTabIndex(position > 0 ? position - 1 : ShownCount() - 1);
  if (OnTabClose) OnTabClose(this, tab);
  // The OnTabClose handler may have deleted the item, so it is looked up again before use. A
  // closed tab is hidden and stays in the collection.
  if (FAdvTabs->IndexOf(item) >= 0) item->SetVisible(false);
}

void TplixTabset::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  TCustomControl::DragOver(Source, X, Y, State, Accept);
  if (Source == this && FTabRearrange) Accept = true;
}

void TplixTabset::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (Source != this || !FTabRearrange) {
    TCustomControl::DragDrop(Source, X, Y);
    return;
  }
  const Integer t = TabAtPos(X, Y);
  if (t < 0 || t == FTabIndex || FTabIndex < 0) return;
  const TTabSlot& slot = FSlots[static_cast<std::size_t>(t - FFirstShown)];
  const Integer half = slot.Start + (slot.Width + 9) / 2;
  // The tab lands before or after tab t, depending on the half it is dropped on. Dragging 1 onto 3
  // gives 2 for the first half and 3 for the second, as taking out tab 1 shifts the others down;
  // dragging 4 onto 1 gives 1 or 2. The result stays within the shown positions.
  Integer to = FTabIndex >= t ? t + 1 : t;
  if ((Vertical() ? Y : X) < half) --to;
  const Integer from = FTabIndex;
  MoveItem(ItemAt(from), to);
  FRelayout = true;
  UpdateLayout();
  Invalidate();
  if (OnTabMoved) OnTabMoved(this, from, to);
}

void TplixTabset::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Asks a dialog to pass character input on to the strip.
      Message.Result = DLGC_WANTCHARS;
      return;
    case CM_DIALOGCHAR: {
      const char16_t ch = static_cast<char16_t>(Message.WParam);
      if (CanFocus())
        for (Integer p = 0; p < ShownCount(); ++p)
          if (IsAccel(ch, ItemAt(p)->FCaption)) {
            // The first tab with a matching mark wins, and the result of 1 reports the key as
            // used, even if OnChange refuses the tab.
            SetTabIndex(p);
            Message.Result = 1;
            return;
          }
      break;
    }
    case CM_MOUSELEAVE:
      FHoverTab = -1;
      FCloseHot = false;
      Invalidate();
      break;
    case CM_FONTCHANGED:
      FRelayout = true;
      Invalidate();
      break;
    case WM_ERASEBKGND:
      // Paint covers the strip from the buffer, so erasing first would only cause flicker.
      Message.Result = 1;
      return;
    default: break;
  }
  TCustomControl::WndProc(Message);
}

// ---- painting ---------------------------------------------------------------------------------

void TplixTabset::Paint() {
  // Renewed on each paint, since changes such as a new image index repaint without a layout of
  // their own.
  Layout();
  const Integer length = StripLength();
  const Integer thickness = std::max(Vertical() ? ClientWidth() : ClientHeight(), BandThickness() + 5);
  if (Vertical())
    FBuffer->SetSize(thickness, length);
  else
    FBuffer->SetSize(length, thickness);
  // The buffer and its canvas live on between paints, so a clip region left over must be lifted
  // before the background is filled.
  FBuffer->ResetClipRect();
  TCanvas* c = FBuffer->Canvas();
  c->SetFont(Font());
  c->ResetClip();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FBackgroundColor);
  c->FillRect(FBuffer->BoundsRect());
  // Last to first, so that each tab lies over the start of the next one where the two overlap.
  for (Integer s = VisibleTabs() - 1; s >= 0; --s) PaintTab(*FBuffer, s);

  if (!HasTabPictures()) {
    const TColor32 line = Color32(FTabBorderColor);
    const Integer band = BandThickness();
    if (FTabStyle == tsDotNet) {
      // Open under the tabs in view: from the strip's start to the first and
      // from the end of the last to the strip's end.
      const Integer first = VisibleTabs() > 0 ? FSlots.front().Start : length;
      const Integer last = VisibleTabs() > 0 ? FSlots.back().Start + FSlots.back().Width + 10 : length;
      auto along = [&](Integer From, Integer To) {
        if (To <= From) return;
        switch (FTabPosition) {
          case pTop: FBuffer->HorzLineS(From, band - 1, To - 1, line); break;
          case pBottom: FBuffer->HorzLineS(From, 0, To - 1, line); break;
          case pLeft: FBuffer->VertLineS(band - 1, From, To - 1, line); break;
          case pRight: FBuffer->VertLineS(0, From, To - 1, line); break;
        }
      };
      along(0, first);
      along(last, length);
    } else {
      switch (FTabPosition) {
        case pTop: FBuffer->HorzLineS(0, band - 1, length - 1, line); break;
        case pBottom: FBuffer->HorzLineS(0, 0, length - 1, line); break;
        case pLeft: FBuffer->VertLineS(band - 1, 0, length - 1, line); break;
        case pRight:
          if (FTabStyle == tsClassic) FBuffer->VertLineS(0, 0, length - 1, line);
          break;
      }
    }
  }
  // The finished picture is copied in one go. The strip's close box is drawn straight onto the
  // canvas and must come afterwards, or the copy would cover it.
  FBuffer->DrawTo(Canvas(), 0, 0);
  if (FCloseButtonAt == cbTabSet) PaintStripClose(Canvas());
}

void TplixTabset::PaintTab(TBitmap32& Buffer, Integer Slot) {
  const TTabSlot& slot = FSlots[static_cast<std::size_t>(Slot)];
  const Integer position = FFirstShown + Slot;
  const TTabCollectionItem* item = ItemAt(position);
  if (item == nullptr) return;
  const Integer band = BandThickness();
  // One pixel longer than the step of width + 9 between slots, so neighbouring tabs share the line
  // between them.
  const TRect r = Vertical() ? Rect(0, slot.Start, band, slot.Start + slot.Width + 10)
                             : Rect(slot.Start, 0, slot.Start + slot.Width + 10, band);
  const bool selected = position == FTabIndex;
  const bool hoverSet = FTabHoverColor != clNone || FTabHoverColorTo != clNone;
  const bool hover = !selected && hoverSet && position == FHoverTab;

  TColor from = item->FTabColor, to = item->FTabColorTo;
  TGradientDirection direction = item->FTabGradientDirection;
  if (selected) {
    from = FSelectedColor;
    to = FSelectedColorTo;
  } else if (hover) {
    // If only the second hover colour is set, it serves as both, which fillColours turns into a
    // solid fill.
    from = FTabHoverColor != clNone ? FTabHoverColor : FTabHoverColorTo;
    to = FTabHoverColorTo;
    direction = item->FHoverGradientDirection;
  }
  TCanvas* c = Buffer.Canvas();
  auto fillColours = [&](const TRect& R) {
    if (R.IsEmpty()) return;
    if (to == clNone || to == from) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(from);
      c->FillRect(R);
    } else {
      GradientBands(c, from, to, 16, R, direction == gdHorizontal);
    }
  };
  auto outline = [&](const TRect& R) {
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(FTabBorderColor);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(R);
  };

  if (HasTabPictures()) {
    // A selected tab without a picture of its own falls back to the common one. If that is missing
    // too, the tab gets its content and no background.
    TPicture* picture =
        selected && FTabBackGroundSelected->Graphic() != nullptr && !FTabBackGroundSelected->Graphic()->Empty()
            ? FTabBackGroundSelected.get()
            : FTabBackGround.get();
    if (picture->Graphic() != nullptr && !picture->Graphic()->Empty()) {
      if (Vertical())
        DrawBitmapStretchedV(picture->Bitmap(), c, r.Left, r.Top, r.Height());
      else
        DrawBitmapStretchedH(picture->Bitmap(), c, r.Left, r.Top, r.Width());
    }
  } else if (FTabStyle == tsSingleSlant || FTabStyle == tsRightRoundedEdge) {
    if (FTabStyle == tsRightRoundedEdge) fillColours(r);
    const TColor brush = selected ? FSelectedColor : hover ? from : FUnselectedColor;
    const TColor32 fill = Color32(brush);
    // Tabs that are not selected give up FLowerSelected pixels at their top edge in a top or
    // bottom strip, so the selected one stands out.
    const Integer s = selected ? 0 : FLowerSelected;
    const Integer ov = FTabOverlap;
    // GDI may still hold back canvas drawing; it has to reach the bitmap before DrawBezier32
    // writes the pixels directly.
    c->Flush();
    switch (FTabPosition) {
      case pTop:
        DrawBezier32(Buffer, TopRightRounded(r.Left, r.Top + 1 + s, r.Right + ov, r.Bottom, 5, 1), fill, pfAlternate,
                     true, kFilledAA);
        break;
      case pBottom:
        DrawBezier32(Buffer, TopRightRounded(r.Left, r.Top + s, r.Right + ov, r.Bottom, 5, 1), fill, pfAlternate, true,
                     kFilledAA);
        break;
      case pRight:
        DrawBezier32(Buffer, BottomRightSwept(r.Left, r.Top + 1, r.Right + s, r.Bottom + ov, 10, 0), fill,
                     pfAlternate, true, kFilledAA);
        break;
      case pLeft: {
        // The lower edge slants at 45 degrees, because the left side ends as far above the right
        // side as the tab is wide: at 20 pixels across, 20 pixels higher.
        const Integer x = r.Right + s;
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetWidth(1);
        c->Pen()->SetColor(FTabBorderColor);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(brush);
        c->Polygon({{x, r.Bottom + ov}, {x, r.Top + 1}, {r.Left, r.Top + 1}, {r.Left, r.Top + 3},
                    {r.Left, r.Bottom + ov - (x - r.Left)}});
        break;
      }
    }
  } else if (FTabStyle == tsClassic) {
    fillColours(r);
    outline(r);
  } else {  // tsDotNet
    TRect body = r;
    // The selected tab's fill reaches one pixel over the border line, so that tab and content run
    // together.
    if (selected && FTabPosition == pTop) ++body.Bottom;
    if (selected && FTabPosition == pBottom) --body.Top;
    fillColours(body);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(FTabBorderColor);
    // A rectangle's right and bottom lie just outside it, so R and B are the last pixels inside.
    const Integer L = r.Left, T = r.Top, R = r.Right - 1, B = r.Bottom - 1;
    if (selected) {
      // Open towards the content.
      switch (FTabPosition) {
        // LineTo leaves out its end point, so the last leg aims at B + 2 to reach pixel B + 1. The
        // other positions do the same in their own direction.
        case pTop: c->MoveTo(L, B + 1); c->LineTo(L, T); c->LineTo(R, T); c->LineTo(R, B + 2); break;
        case pBottom: c->MoveTo(L, T - 1); c->LineTo(L, B); c->LineTo(R, B); c->LineTo(R, T - 2); break;
        case pLeft: c->MoveTo(R + 1, T); c->LineTo(L, T); c->LineTo(L, B); c->LineTo(R + 2, B); break;
        case pRight: c->MoveTo(L - 1, T); c->LineTo(R, T); c->LineTo(R, B); c->LineTo(L - 2, B); break;
      }
    } else {
      switch (FTabPosition) {
        case pTop: c->MoveTo(L, B); c->LineTo(R + 1, B); break;
        case pBottom: c->MoveTo(L, T); c->LineTo(R + 1, T); break;
        case pLeft: c->MoveTo(R, T); c->LineTo(R, B + 1); break;
        case pRight: c->MoveTo(L, T); c->LineTo(L, B + 1); break;
      }
      // A short separator at the tab's end, left out where the selected tab follows and draws its
      // own edge.
      if (position + 1 != FTabIndex) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(FSelectedColor);
        if (Vertical())
          c->FillRect(Rect(L + 3, B - 2, R - 2, B));
        else
          c->FillRect(Rect(R - 2, T + 3, R, B - 2));
      }
    }
  }
  c->Flush();
  PaintTabContent(Buffer, position, r, selected);
}

void TplixTabset::PaintTabContent(TBitmap32& Buffer, Integer Position, const TRect& R, bool Selected) {
  const TTabCollectionItem* item = ItemAt(Position);
  TCanvas* c = Buffer.Canvas();
  // Each part takes its share off this rectangle, in the order close box, margins, image; the text
  // gets what is left.
  TRect content = R;
  if (FCloseButtonAt == cbTabs && item->FShowClose) {
    PaintCloseBox(c, TabCloseRect(Position), Selected && FCloseHot, Selected && FClosePressed);
    switch (FTabPosition) {
      // The box begins 2 pixels in and is 12 wide, so 17 leaves a gap of 3 behind it. In the
      // vertical positions it is 11 high, and 16 leaves the same gap.
      case pTop: case pBottom: content.Left += 17; break;
      case pRight: content.Top += 16; break;
      case pLeft: content.Bottom -= 16; break;
    }
  }
  const Integer lm = FTabMargin->LeftMargin(), tm = FTabMargin->TopMargin();
  switch (FTabPosition) {
    case pTop: case pBottom:
      content.Left += lm;
      content.Top += tm + (Selected ? FLowerSelected : 0);
      break;
    case pRight:
      content.Left += lm + 2 - (Selected ? FLowerSelected : 0);
      content.Top += tm;
      break;
    case pLeft:
      content.Bottom -= tm;
      content.Left += lm + (Selected ? FLowerSelected : 0);
      break;
  }
  if (FImages != nullptr && item->FImageIndex >= 0) {
    const Integer iw = FImages->Width(), ih = FImages->Height();
    Integer x = content.Left, y = content.Top;
    if (FTabPosition == pLeft) y = content.Bottom - ih;
    // An index beyond the list draws nothing, yet its room is still kept, in line with MeasureTab,
    // which only asks for an index of at least 0.
    if (item->FImageIndex < FImages->Count()) {
      if (auto* png = dynamic_cast<TPlixPngImageList*>(FImages))
        DrawPngImage(png, item->FImageIndex, c, x, y, 255, 0);
      else
        FImages->Draw(c, x, y, item->FImageIndex, true);
    }
    switch (FTabPosition) {
      case pTop: case pBottom: content.Left += iw + 4; break;
      case pRight: content.Top += ih + 4; break;
      case pLeft: content.Bottom -= ih + 4; break;
    }
  }

  c->SetFont(Font());
  c->Font()->SetColor(item->FTextColor);
  c->SetBkMode(TRANSPARENT);
  c->Brush()->SetStyle(bsClear);
  const WideString plain = WithoutAmpersands(item->FCaption);
  // Longer captions are turned to run along a vertical strip, while a single letter stays upright.
  const bool rotated = Vertical() && plain.size() > 1;
  if (!rotated && FTabPosition == pRight) {
    c->TextOut(content.Left + 3, content.Top, plain);
  } else if (!rotated) {
    TRect box = content;
    // Gets the caption with its "&" marks, since DrawText turns them into the underline; TextOut
    // gets the text without them.
    c->DrawText(item->FCaption, box, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  } else {
    // TextOut does not shorten a long caption, so the clip keeps it inside the tab until
    // ResetClip.
    c->IntersectClipRect(R);
    const Integer h = c->TextHeight(u"T");
    // Orientation counts tenths of a degree counter-clockwise, so left-hand tabs read upwards and
    // right-hand ones downwards. Text turned downwards extends to the left of its origin, which is
    // why it starts h further right. Upward text starts at the bottom and is centred across: a
    // width of 21 and a height of 13 put it 4 pixels in.
    c->Font()->SetOrientation(FTabPosition == pLeft ? 900 : -900);
    if (FTabPosition == pLeft)
      c->TextOut(content.Left + std::max(0, (content.Width() - h) / 2), content.Bottom, plain);
    else
      c->TextOut(content.Left + h, content.Top, plain);
    c->Font()->SetOrientation(0);
    c->ResetClip();
  }
  c->SetBkMode(OPAQUE);
  // Marks the selected tab whenever ShowFocus is on, whether or not the strip has the focus, but
  // not at design time.
  if (FShowFocus && Selected && !ComponentState().Contains(csDesigning)) {
    c->Pen()->SetStyle(psDot);
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(R.Left + 5, R.Top + 3, R.Right - 5, R.Bottom - 3);
    c->Pen()->SetStyle(psSolid);
  }
  c->Flush();
}

void TplixTabset::PaintCloseBox(TCanvas* Canvas, const TRect& Box, bool Hot, bool Pressed) {
  if (Box.IsEmpty()) return;
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(Pressed ? clSilver : clWhite);
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(Hot && !Pressed ? clBlack : clGray);
  Canvas->Rectangle(Box);
  // Two double diagonals.
  Canvas->Pen()->SetColor(Hot && !Pressed ? clGray : clBlack);
  // In a 12 by 11 box at the origin both strokes cover columns 3 to 7. The returning stroke starts
  // at r - 1 and aims at l - 1 because LineTo omits the end point; the second pass, one pixel to
  // the right, doubles the thickness.
  const Integer l = Box.Left + 3, t = Box.Top + 3, r = Box.Right - 4, b = Box.Bottom - 3;
  for (const Integer dx : {0, 1}) {
    Canvas->MoveTo(l + dx, t);
    Canvas->LineTo(r + dx, b);
    Canvas->MoveTo(r - 1 + dx, t);
    Canvas->LineTo(l - 1 + dx, b);
  }
}

void TplixTabset::PaintStripClose(TCanvas* Canvas) {
  const TRect box = StripCloseRect();
  const TTabCollectionItem* item = ItemAt(FTabIndex);
  // A cross drawn in one thin pass shows that the selected tab cannot be closed; OverStripClose
  // ignores clicks in that case.
  const bool bold = item != nullptr && item->FShowClose;
  if (FStripClosePressed) Draw3DFrame(Canvas, box, clBtnShadow, clBtnHighlight);
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(cl3DDkShadow);
  const Integer l = box.Left + 3, t = box.Top + 3, r = box.Right - 3, b = box.Bottom - 3;
  for (const Integer dx : bold ? std::vector<Integer>{0, 1} : std::vector<Integer>{0}) {
    Canvas->MoveTo(l + dx, t);
    Canvas->LineTo(r + dx, b);
    Canvas->MoveTo(r - 1 + dx, t);
    Canvas->LineTo(l - 1 + dx, b);
  }
}

// ---- the toolbar pack's tab outline ------------------------------------------------------------

void TplixTabset::DrawRoundedTab(TBitmap32* Bitmap, const TRect& R, TColor FillColor, Integer Kind,
                                 TColor BorderColor) {
  if (Bitmap == nullptr || Bitmap->Empty() || R.IsEmpty() || Kind < 1 || Kind > 3) return;
  // One less than the size, so the right and bottom edges fall on the rectangle's last pixels.
  const Integer L = R.Left, T = R.Top, W = R.Width() - 1, H = R.Height() - 1;
  const TArrayOfFixedPoint path = Kind == 1 ? BottomRightSwept(L, T, L + W, T + H, 10, 3)
                                            : TopRightRounded(L, T, L + W, T + H, 7, 3);
  Bitmap->Canvas()->Flush();
  DrawBezier32(*Bitmap, path, Color32(FillColor), pfAlternate, true, kFilledAA);
  // Follows the same path as the fill and comes after it, so the border stays on top.
  DrawBezier32(*Bitmap, path, Color32(BorderColor), pfAlternate, true, dsAntialiased);
  if (Kind == 1) return;
  // The shading band darkens towards its edge.
  const TColor fill = ColorToRGB(FillColor);
  const TColor dark = ShiftColor(fill, -32);
  // Seven pixels high and just inside the border: with T = 0 and H = 20, rows 13 to 19 for kind 2
  // and 1 to 7 for kind 3. The colour order is swapped between the two, so the dark end faces the
  // outer edge in both.
  const TRect band = Kind == 2 ? Rect(L + 1, T + H - 7, L + W, T + H) : Rect(L + 1, T + 1, L + W, T + 8);
  GradientFillRect(Bitmap->Canvas(), band, Kind == 2 ? fill : dark, Kind == 2 ? dark : fill, true);
  Bitmap->Canvas()->Flush();
}
