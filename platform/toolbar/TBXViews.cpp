/*
 * Turns the items of a root item into rectangles and paints them, for toolbars, menu bars, status
 * bars and pop-ups alike. Layout asks the visible items what they show, measures them with
 * ItemSize and stores a viewer with a rectangle for each; hit tests and PaintItems then work from
 * those viewers, so they reflect the last Layout. The spacing numbers in ItemSize and PaintItem
 * belong together and have to change together. HotItem, PushedItem, PopupItem and EditingItem are
 * the shared state that decides how an item looks, and Forget has to drop an item from them before
 * it goes away. The free functions at the top let hooks replace colours, pauses and paint steps,
 * with a default when no hook is set.
 */
#include "platform/toolbar/TBXViews.h"

#include <algorithm>

#include "platform/toolbar/TBXCellItems.h"
#include "platform/toolbar/TBXColorPalette.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

namespace {

// A canvas to measure texts on outside painting.
TCanvas* MeasureCanvas() {
  // Made on the first call and kept for the life of the program. Four by four pixels are enough,
  // because the canvas is used for its font measurements and nothing is drawn on it.
  static TBitmap* bitmap = [] {
    auto* b = new TBitmap();
    b->SetSize(4, 4);
    return b;
  }();
  return bitmap->Canvas();
}

// The first is the width of a separator in a row, the second its height in a column, which means
// vertical toolbars as well as pop-ups.
constexpr Integer kSeparatorSize = 6, kPopupSeparatorHeight = 7;

}  // namespace

// Paint draws on an off-screen bitmap whose origin is 0,0, and the result reaches Target in one
// copy, so half-painted states are not seen. The bitmap is not preloaded with Target's pixels, so
// Paint has to cover the whole W by H area. With an empty size Paint is not called at all.
void TBXPaintBuffered(TCanvas* Target, Integer W, Integer H, const std::function<void(TCanvas*)>& Paint) {
  if (W <= 0 || H <= 0) return;
  TBitmap buffer;
  buffer.SetPixelFormat(pf32bit);
  buffer.SetSize(W, H);
  Paint(buffer.Canvas());
  buffer.Canvas()->Flush();
  Target->CopyRect({0, 0, W, H}, buffer.Canvas(), {0, 0, W, H});
}

// One set of hooks for the whole program, created at first use. The reference is writable, and the
// functions below look the hook up on each call, so a hook set later takes effect at the next
// paint.
TSpTBXHooks& SpTBXHooks() {
  static TSpTBXHooks hooks;
  return hooks;
}

// True means the hook has painted the step and the caller must leave out its own painting; without
// a hook the answer is false and the theme paints.
bool SpTBXPaintHook(TSpTBXPaintStep Step, TCanvas* Canvas, const TRect& R, const TSpTBXPaintInfo& Info) {
  const auto& hook = SpTBXHooks().PaintStep;
  return hook && hook(Step, Canvas, R, Info);
}

TColor TBXSysColor(TColor Color) {
  const auto& hook = SpTBXHooks().SystemColor;
  return hook ? hook(Color) : Color;
}

// The hook receives the default pause and its answer replaces it; 2500 stands in while there is no
// Application object.
Integer SpTBXItemHintHidePause() {
  const Integer pause = Application != nullptr ? Application->HintHidePause() : 2500;
  const auto& hook = SpTBXHooks().ItemHintHidePause;
  return hook ? hook(pause) : pause;
}

// The hook works on a copy, so when it returns false Colors stays as it was, even if the hook had
// already written to its argument.
void SpTBXItemGlyphColors(const TTBXItemInfo& Item, TSpTBXGlyphColors& Colors) {
  const auto& hook = SpTBXHooks().ItemGlyphColors;
  TSpTBXGlyphColors c = Colors;
  if (hook && hook(Item, c)) Colors = c;
}

// Both colours are taken over or neither, for the same reason: the hook changes copies that count
// only when it returns true.
void SpTBXViewColors(const TTBXItemInfo& Item, TColor& Back, TColor& Text) {
  const auto& hook = SpTBXHooks().ViewColors;
  TColor b = Back, t = Text;
  if (hook && hook(Item, b, t)) {
    Back = b;
    Text = t;
  }
}

// A hook decides alone; the rule for the default theme applies only without one. The result is
// never sknWindows: sknSkin under "Default" first becomes sknWindows and then sknNone, while under
// another theme it stays sknSkin.
TSpTBXSkinType SpTBXSkinChoice(TSpTBXSkinType Requested) {
  const auto& hook = SpTBXHooks().SkinChoice;
  TSpTBXSkinType skin = Requested;
  if (hook)
    skin = hook(Requested);
  else if (Requested == sknSkin && TBXCurrentThemeName() == "Default")
    // The default theme has no face for push buttons, boxes or bars of its
    // own: those take the system's look.
    skin = sknWindows;
  // No visual styles here: the system's look is the plain one.
  return skin == sknWindows ? sknNone : skin;
}

// Root may be null; Layout then yields no viewers and a size of 0 by 0.
TTBView::TTBView(TTBViewKind Kind, TTBCustomItem* Root) : FKind(Kind), FRoot(Root) {}

// A status bar reports itself as a normal toolbar, and the transparent flag is added for vkToolbar
// alone, so setting TransparentItems on another kind has no effect here.
Integer TTBView::ViewType() const {
  Integer t = VT_NORMALTOOLBAR;
  switch (FKind) {
    case vkMenuBar: t = VT_MENUBAR; break;
    case vkPopup: t = VT_POPUPMENU; break;
    default: break;
  }
  if (TransparentItems && FKind == vkToolbar) t |= VT_TRANSPARENTITEMS;
  return t;
}

// The root's own submenu images win over the list set on the view. The result can be null, which
// callers have to check.
TCustomImageList* TTBView::ItemImages() const {
  if (FRoot != nullptr && FRoot->SubMenuImages() != nullptr) return FRoot->SubMenuImages();
  return Images;
}

// ItemInfo relies on a true answer meaning that ItemImages is not null. A menu bar shows no
// images, whatever the item's display mode says.
bool TTBView::ImageShown(const TTBCustomItem* Item) const {
  TCustomImageList* images = ItemImages();
  if (images == nullptr || Item->ImageIndex() < 0) return false;
  if (Item->DisplayMode() == nbdmTextOnly) return false;
  if (Item->DisplayMode() == nbdmTextOnlyInMenus && FKind == vkPopup) return false;
  return FKind != vkMenuBar;
}

// In a toolbar or status bar, an item without a visible image falls back to its caption in any
// display mode, so it does not end up blank. Next to an image the caption appears only if the mode
// or tboImageAboveCaption asks for it.
bool TTBView::CaptionShown(const TTBCustomItem* Item) const {
  if (FKind == vkPopup || FKind == vkMenuBar) return true;
  if (Item->Caption().empty()) return false;
  if (!ImageShown(Item)) return true;
  return Item->DisplayMode() == nbdmImageAndText || Item->DisplayMode() == nbdmTextOnly ||
         Item->Options().Contains(tboImageAboveCaption);
}

void TTBView::ApplyItemFont(TCanvas* Canvas, const TTBCustomItem* Item) const {
  if (Font != nullptr) Canvas->SetFont(Font);
  const TTBXFontSettings& fs = Item->FontSettings();
  // Size is a percentage of the height, and the sign of the height survives: -12 at 150 gives -18.
  // Whole-number division drops the fraction, so -11 at 150 gives -16.
  if (fs.Size != 100 && fs.Size > 0) Canvas->Font()->SetHeight(Canvas->Font()->Height() * fs.Size / 100);
  if (!fs.Style.Empty()) Canvas->Font()->SetStyle(Canvas->Font()->Style() + fs.Style);
  // The default item of a menu stands out in bold.
  if (FKind != vkToolbar && FKind != vkStatusBar && Item->Options().Contains(tboDefault))
    Canvas->Font()->SetStyle(Canvas->Font()->Style() + TFontStyles{fsBold});
  Canvas->Font()->SetColor(fs.Color);
}

// IO_COMBO needs a submenu as well as DropdownCombo, the same condition under which PaintItem
// draws a split button.
Integer TTBView::ItemOptions(const TTBCustomItem* Item) const {
  Integer o = IO_APPACTIVE;
  if ((FKind == vkToolbar || FKind == vkStatusBar) || Item->Options().Contains(tboToolbarStyle)) o |= IO_TOOLBARSTYLE;
  if (Item->HasSubmenu()) o |= IO_SUBMENUITEM;
  if (Item->HasSubmenu() && Item->DropdownCombo()) o |= IO_COMBO;
  if (Item->RadioItem()) o |= IO_RADIO;
  return o;
}

// Gives the natural size of one item; Layout stretches it across the row or column afterwards. The
// font goes on the canvas first because the text measurements below depend on it.
TSize TTBView::ItemSize(TTBCustomItem* Item, TCanvas* Measure) const {
  TTBXTheme* theme = CurrentTheme();
  ApplyItemFont(Measure, Item);
  const WideString caption = StripHotkey(Item->Caption());
  // The height comes from a fixed text with a tall and a descending letter, so captions without
  // descenders, and empty ones, get the same line height.
  const Integer th = Measure->TextHeight(u"Wg");
  const Integer tw = caption.empty() ? 0 : Measure->TextWidth(caption);
  TCustomImageList* images = ItemImages();
  const bool image = ImageShown(Item);
  const Integer iw = image ? images->Width() : 0, ih = image ? images->Height() : 0;
  const bool popup = FKind == vkPopup;
  // Cell palettes are recognised by type and must be caught before the switch on the kind;
  // PaintItem tests in the same order.
  if (const auto* cells = dynamic_cast<const TTBXCellPalette*>(Item)) return cells->GridSize();
  switch (Item->ItemKind()) {
    case ikSeparator:
      // The zero is the size across the row or column, which Layout fills in from the largest
      // item.
      if (popup || Vertical) return {0, kPopupSeparatorHeight};
      return {kSeparatorSize, 0};
    case ikLabel:
    // The 8 is the margin of 4 on either side that PaintItem takes off the rectangle before
    // drawing the text.
    case ikSpacer: return {tw + 8, th + 6};
    case ikColorPalette:
      // The 4 covers a border of 2 on each side, matching the offset of 2 at which PaintItem
      // places the first cell.
      return {TTBXColorPalette::ColCount * TTBXColorPalette::CellSize + 4,
              TTBXColorPalette::RowCount * TTBXColorPalette::CellSize + 4};
    case ikEdit: {
      auto* e = static_cast<TSpTBXEditItem*>(Item);
      const Integer capw = e->EditCaption().empty() ? 0 : Measure->TextWidth(StripHotkey(e->EditCaption())) + 4;
      const Integer frame = theme->GetIntegerMetrics(TMI_EDIT_FRAMEWIDTH);
      const Integer margin = theme->GetIntegerMetrics(TMI_EDIT_TEXTMARGINVERT);
      // Text 13 high with a frame of 1 and a margin of 2 gives 13 + 2 + 4 + 4 = 23; EditRect uses
      // two of the last 4 to keep the box one pixel off the top and bottom.
      return {capw + e->EditWidth() + (popup ? 24 : 0), th + 2 * frame + 2 * margin + 4};
    }
    default: break;
  }
  if (popup) {
    // The image column is at least 16 + 6 = 22 wide. PaintItem computes this column and the text
    // start again with the same formulas; if one side changes alone, captions get cut off or lose
    // their alignment.
    const Integer imageCol = std::max<Integer>(16, images != nullptr ? images->Width() : 16) + 6;
    const Integer textLeft = imageCol + theme->GetIntegerMetrics(TMI_MENU_IMGTEXTSPACE) +
                             theme->GetIntegerMetrics(TMI_MENU_LCAPTIONMARGIN);
    const WideString sc = ShortCutToText(Item->ShortCut());
    const Integer sw = sc.empty() ? 0 : Measure->TextWidth(sc) + 16;
    // PaintItem ends the text at w - TBXMenuCheckWidth - 4, so of the 10 added here 6 remain as
    // slack. The height follows the image list even for items without an image, which keeps the
    // rows of a menu even.
    return {textLeft + tw + sw + TBXMenuCheckWidth + 10,
            std::max<Integer>(images != nullptr ? images->Height() + 6 : 0, th + 8)};
  }
  if (FKind == vkMenuBar) return {tw + 14, th + 6};
  Integer w, h;
  if (Item->Options().Contains(tboImageAboveCaption) && image && CaptionShown(Item)) {
    // The 9 extra pixels of height are 3 above the image, 1 between image and text, and the rest
    // around and below the text, as PaintItem places them.
    w = std::max(iw, tw) + 8;
    h = ih + th + 3 + 6;
  } else {
    const bool text = CaptionShown(Item);
    // An image of 16 with a text of 30 needs 16 + 30 + 4 + 7 = 57. PaintItem starts the image at 4
    // and the text at 24, which leaves 3 pixels at the right.
    w = iw + (text ? tw + (image ? 4 : 0) : 0) + 7;
    h = std::max(ih, text ? th : 0) + 6;
    // An item with neither image nor text still gets a width of at least 16, so there is something
    // to see and click.
    if (!image && !text) w = std::max<Integer>(w, 16);
  }
  // ArrowRect cuts the same width off the right end again, so the arrow does not take room from
  // image and text.
  if (Item->HasSubmenu()) w += theme->GetIntegerMetrics(TMI_SPLITBTN_ARROWWIDTH);
  return {w, h};
}

// Rebuilds the viewers from scratch, so pointers from Find and ViewerAt are invalid afterwards.
// All sizes are measured before anything is placed, because the common breadth and the spacer's
// share depend on the totals. A MaxWidth of 0 or less means no limit, and columns ignore it.
TSize TTBView::Layout(TPoint Origin, Integer MaxWidth) {
  FViewers.clear();
  FShown.clear();
  if (FRoot == nullptr) return {0, 0};
  std::vector<TTBCustomItem*> shown;
  for (Integer i = 0; i < FRoot->Count(); ++i) {
    TTBCustomItem* item = FRoot->Items(i);
    if (!item->Visible()) continue;
    item->GetShownItems(shown);
  }
  // Keeps the items that do not fit as well, so Shows answers true for them although their viewers
  // are hidden.
  FShown = shown;
  TCanvas* m = MeasureCanvas();
  std::vector<TSize> sizes;
  for (TTBCustomItem* item : shown) sizes.push_back(ItemSize(item, m));
  const bool column = FKind == vkPopup || Vertical;
  Integer across = 0, along = 0;
  for (const TSize& s : sizes) {
    across = std::max(across, column ? s.cx : s.cy);
    along += column ? s.cy : s.cx;
  }
  if (FKind == vkPopup) across = std::max<Integer>(across, 80);
  // Spacers take what a limited width leaves.
  Integer extra = 0;
  // Items of 300 in a MaxWidth of 400 leave 100 to hand out.
  if (!column && MaxWidth > 0 && along < MaxWidth) extra = MaxWidth - along;
  Integer pos = column ? Origin.Y : Origin.X;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    TSize s = sizes[i];
    // The first spacer takes the whole remainder; setting it to 0 leaves later spacers at their
    // own size.
    if (!column && shown[i]->ItemKind() == ikSpacer) {
      s.cx += extra;
      extra = 0;
    }
    TTBItemViewer v;
    v.Item = shown[i];
    if (column)
      v.BoundsRect = Bounds(Origin.X, pos, across, s.cy);
    else
      v.BoundsRect = Bounds(pos, Origin.Y, s.cx, across);
    pos += column ? s.cy : s.cx;
    // With a limit of 100 from an origin of 0, a spacer at 90 to 120 is cut to 90 to 100, while a
    // button there is hidden. The position has already moved on by the full width, so the items
    // after it are hidden too.
    if (!column && MaxWidth > 0 && v.BoundsRect.Right > Origin.X + MaxWidth) {
      // A spacer shrinks to what is left; other items that do not fit are
      // not shown.
      if (v.Item->ItemKind() == ikSpacer && v.BoundsRect.Left < Origin.X + MaxWidth)
        v.BoundsRect.Right = Origin.X + MaxWidth;
      else
        v.Show = false;
    }
    FViewers.push_back(v);
  }
  if (column) return {across, pos - Origin.Y};
  // The width counts hidden items too, so with a limit the result can exceed MaxWidth and tells
  // the caller what the row would need.
  return {std::max(pos - Origin.X, 0), across};
}

// Also finds viewers that are hidden for lack of room, unlike ViewerAt. The pointer leads into
// FViewers and holds until the next Layout or Forget.
TTBItemViewer* TTBView::Find(const TTBCustomItem* Item) {
  for (TTBItemViewer& v : FViewers)
    if (v.Item == Item) return &v;
  return nullptr;
}

bool TTBView::Shows(const TTBCustomItem* Item) const {
  return std::find(FShown.begin(), FShown.end(), Item) != FShown.end();
}

TTBItemViewer* TTBView::ViewerAt(TPoint P) {
  for (TTBItemViewer& v : FViewers)
    if (v.Show && v.BoundsRect.Contains(P)) return &v;
  return nullptr;
}

// In view coordinates, like BoundsRect. Empty for pop-ups and menu bars, where the whole item
// opens the submenu and no arrow part is set aside.
TRect TTBView::ArrowRect(const TTBItemViewer& V) const {
  if (!V.Item->HasSubmenu() || FKind == vkPopup || FKind == vkMenuBar) return {};
  const Integer w = CurrentTheme()->GetIntegerMetrics(TMI_SPLITBTN_ARROWWIDTH);
  return {V.BoundsRect.Right - w, V.BoundsRect.Top, V.BoundsRect.Right, V.BoundsRect.Bottom};
}

// The box is measured from the right end, so extra width in a stretched column goes to the caption
// side. In a toolbar, an item from 10 to 130 with an EditWidth of 80 has its box from 50 to 130.
TRect TTBView::EditRect(const TTBItemViewer& V) const {
  auto* e = dynamic_cast<TSpTBXEditItem*>(V.Item);
  if (e == nullptr) return {};
  TRect r = V.BoundsRect;
  r.Left = r.Right - e->EditWidth() - (FKind == vkPopup ? 4 : 0);
  InflateRect(r, 0, -1);
  return r;
}

// A box from 50 to 130 with a frame of 2, a button width of 16 and a text margin of 3 leaves 55 to
// 114: the frame gives 52 to 128, the button takes 14 at the right, the margin 3 at the left.
TRect TTBView::EditTextRect(const TTBItemViewer& V) const {
  auto* e = dynamic_cast<TSpTBXEditItem*>(V.Item);
  if (e == nullptr) return {};
  TTBXTheme* theme = CurrentTheme();
  TRect r = EditRect(V);
  const Integer frame = theme->GetIntegerMetrics(TMI_EDIT_FRAMEWIDTH);
  InflateRect(r, -frame, -frame);
  if (e->ButtonType() != 0) r.Right -= theme->GetIntegerMetrics(TMI_EDIT_BTNWIDTH) - 2;
  r.Left += theme->GetIntegerMetrics(TMI_EDIT_TEXTMARGINHORZ);
  return r;
}

// Only a split button in a toolbar or status bar depends on the point: its arrow opens the submenu
// and the rest of it does not. P is in view coordinates.
bool TTBView::OpensSubmenu(const TTBItemViewer& V, TPoint P) const {
  if (!V.Item->HasSubmenu()) return false;
  if (FKind == vkPopup || FKind == vkMenuBar) return true;
  if (!V.Item->DropdownCombo()) return true;
  return ArrowRect(V).Contains(P);
}

TTBXItemInfo TTBView::ItemInfo(const TTBItemViewer& V, TTBXComboPart Part) const {
  TTBXItemInfo info;
  TTBCustomItem* item = V.Item;
  info.ViewType = ViewType();
  info.ItemOptions = ItemOptions(item);
  info.Enabled = item->Enabled();
  const bool open = item == PopupItem;
  // A PushedPart of cpNone presses the whole item. With cpSplitRight pushed, a query for
  // cpSplitLeft stays up, so the halves of a split button can look different.
  if (item == PushedItem) {
    info.Pushed = Part == cpNone || Part == cpCombo || PushedPart == Part || PushedPart == cpNone;
  }
  // While its submenu is open an item looks pressed, except for the left half of a split button,
  // which is a command of its own.
  if (open && (Part != cpSplitLeft)) info.Pushed = true;
  // The item with the open submenu stays highlighted after the mouse has left it; hkMouseHover
  // stands in when the view has no hover kind set.
  info.HoverKind = (item == HotItem || open) ? (HoverKind == hkNone ? hkMouseHover : HoverKind) : hkNone;
  info.Checked = item->Checked();
  info.ImageShown = ImageShown(item);
  if (info.ImageShown) {
    info.ImageWidth = ItemImages()->Width();
    info.ImageHeight = ItemImages()->Height();
  }
  info.IsVertical = Vertical;
  info.ComboPart = Part;
  info.IsPopupParent = open;
  const Integer pos = item->CustomPosDrawType();
  // Values outside 0 to 3 count as 0, so 5 gives 0.
  info.CustomPosDrawType = (pos >= 0 && pos <= 3) ? pos : 0;
  return info;
}

// The background has to be on Canvas before this runs: each item starts from a copy of what lies
// under it, so what the item leaves unpainted still shows the background. The separate bitmap also
// gives PaintItem an origin of 0,0 and keeps its drawing inside the item's rectangle.
void TTBView::PaintItems(TCanvas* Canvas) {
  for (const TTBItemViewer& v : FViewers) {
    if (!v.Show || v.BoundsRect.IsEmpty()) continue;
    const Integer w = v.BoundsRect.Width(), h = v.BoundsRect.Height();
    TBitmap item;
    item.SetPixelFormat(pf32bit);
    item.SetSize(w, h);
    item.Canvas()->CopyRect({0, 0, w, h}, Canvas, v.BoundsRect);
    PaintItem(item.Canvas(), v);
    item.Canvas()->Flush();
    Canvas->CopyRect(v.BoundsRect, item.Canvas(), {0, 0, w, h});
  }
}

// Draws with the item's top-left at 0,0, so rectangles from ArrowRect and EditRect, which are in
// view coordinates, have to be shifted first. Kinds with a face of their own return from the
// switch; what remains is drawn as a menu row, a menu title or a button, depending on the view.
void TTBView::PaintItem(TCanvas* C, const TTBItemViewer& V) {
  TTBXTheme* theme = CurrentTheme();
  TTBCustomItem* item = V.Item;
  const Integer w = V.BoundsRect.Width(), h = V.BoundsRect.Height();
  const TRect r{0, 0, w, h};
  TTBXItemInfo info = ItemInfo(V, cpNone);
  ApplyItemFont(C, item);
  const WideString caption = item->Caption();
  TCustomImageList* images = ItemImages();
  const bool popup = FKind == vkPopup;

  if (auto* cells = dynamic_cast<TTBXCellPalette*>(item)) {
    if (!cells->OnDrawCell) return;
    for (Integer row = 0; row < cells->RowCount(); ++row)
      for (Integer col = 0; col < cells->ColCount(); ++col)
        cells->OnDrawCell(C, cells->CellRect(col, row), col, row, col == cells->HotCol() && row == cells->HotRow());
    return;
  }
  switch (item->ItemKind()) {
    case ikSeparator:
      if (FKind == vkStatusBar) {
        // The pane covers the part left of the middle, less one pixel: a separator 6 wide paints 0
        // to 2.
        if (!SpTBXPaintHook(psStatusBarSeparator, C, {0, 0, w / 2 - 1, h}, {}))
          theme->PaintStatusBar(C, {0, 0, w / 2 - 1, h}, SBP_PANE);
      } else {
        theme->PaintSeparator(C, r, info, popup || Vertical, true);
      }
      return;
    case ikLabel:
    case ikSpacer: {
      // Labels and spacers do not react to the mouse, so the highlight is taken out of the info
      // before the theme sees it.
      info.HoverKind = hkNone;
      Cardinal format = DT_SINGLELINE | DT_VCENTER;
      // The cast is unchecked and also runs for spacers, so an item may report ikLabel or ikSpacer
      // only if it is a TSpTBXLabelItem.
      const TAlignment a = static_cast<TSpTBXLabelItem*>(item)->Alignment();
      if (a == taCenter) format |= DT_CENTER;
      if (a == taRightJustify) format |= DT_RIGHT;
      if (item->ItemKind() == ikSpacer) format |= DT_END_ELLIPSIS;
      TRect t = r;
      InflateRect(t, -4, 0);
      theme->PaintCaption(C, t, info, caption, format, false);
      return;
    }
    case ikColorPalette: {
      auto* palette = static_cast<TTBXColorPalette*>(item);
      Integer selCol = -1, selRow = -1;
      // With no selected cell both indexes are -1, which no cell of the loop matches.
      if (!palette->SelectedCell(selCol, selRow)) selCol = selRow = -1;
      constexpr Integer cell = TTBXColorPalette::CellSize;
      for (Integer row = 0; row < TTBXColorPalette::RowCount; ++row)
        for (Integer col = 0; col < TTBXColorPalette::ColCount; ++col) {
          const TRect box = Bounds(2 + col * cell, 2 + row * cell, cell, cell);
          if (col == selCol && row == selRow) FillRectColor(C, box, TBXSysColor(clHighlight));
          // The swatch sits 3 pixels inside its cell, which leaves a visible ring of the highlight
          // colour around the selected one.
          const TRect swatch{box.Left + 3, box.Top + 3, box.Right - 3, box.Bottom - 3};
          FillRectColor(C, swatch, TBXSysColor(clBtnShadow));
          FillRectColor(C, {swatch.Left + 1, swatch.Top + 1, swatch.Right - 1, swatch.Bottom - 1},
                        TTBXColorPalette::CellColor(col, row));
        }
      return;
    }
    case ikEdit: {
      auto* e = static_cast<TSpTBXEditItem*>(item);
      TRect edit = EditRect(V), text = EditTextRect(V);
      OffsetRect(edit, -V.BoundsRect.Left, -V.BoundsRect.Top);
      OffsetRect(text, -V.BoundsRect.Left, -V.BoundsRect.Top);
      if (!e->EditCaption().empty()) {
        // The gaps of 2 on both sides of the caption are the 4 that ItemSize adds to its width.
        TRect cap{2, 0, edit.Left - 2, h};
        theme->PaintCaption(C, cap, info, e->EditCaption(), DT_SINGLELINE | DT_VCENTER, false);
      }
      TTBXEditInfo ei;
      if (e->ButtonType() != 0) {
        ei.RightBtnWidth = theme->GetIntegerMetrics(TMI_EDIT_BTNWIDTH);
        ei.RightBtnInfo.ButtonType = e->ButtonType();
        ei.RightBtnInfo.ButtonState = e->Enabled() ? 0 : EBSS_DISABLED;
        if (e->Enabled() && item == HotItem) ei.RightBtnInfo.ButtonState |= EBSS_HOT;
        // Pressing the text part (cpSplitLeft) leaves the button up; any other pushed part shows
        // it down.
        if (item == PushedItem) ei.RightBtnInfo.ButtonState |= PushedPart == cpSplitLeft ? EBSS_UP : EBSS_DOWN;
      }
      theme->PaintEditFrame(C, edit, info, ei);
      if (e->EditColor() != clNone && e->Enabled()) FillRectColor(C, text, e->EditColor());
      // The text is left out for the item being edited, so it does not appear a second time
      // beneath the editor.
      if (item != EditingItem) {
        // The clear brush lets the frame or EditColor show behind the letters; it goes back to
        // solid for what is drawn next.
        C->Brush()->SetStyle(bsClear);
        const TColor fc = e->FontSettings().Color;
        C->Font()->SetColor(fc != clNone ? fc : TBXSysColor(e->Enabled() ? clWindowText : clGrayText));
        C->DrawText(e->Text(), text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        C->Brush()->SetStyle(bsSolid);
      }
      return;
    }
    default: break;
  }

  if (popup) {
    const Integer imageCol = std::max<Integer>(16, images != nullptr ? images->Width() : 16) + 6;
    theme->PaintMenuItem(C, r, info);
    const TRect col{0, 0, imageCol, h};
    // The column holds one thing: an image comes before a colour swatch, and a swatch before the
    // check mark. A checked item with an image gets no mark of its own; its state reaches the
    // theme through info.
    if (info.ImageShown) {
      const Integer x = (imageCol - info.ImageWidth) / 2, y = (h - info.ImageHeight) / 2;
      theme->PaintImage(C, Bounds(x, y, info.ImageWidth, info.ImageHeight), info, images, item->ImageIndex());
    } else if (auto* swatch = dynamic_cast<TTBXColorItem*>(item); swatch != nullptr && swatch->Color() != clNone) {
      const TRect box = Bounds((imageCol - 14) / 2, (h - 12) / 2, 14, 12);
      FillRectColor(C, box, swatch->Color());
      FrameRectColor(C, box, TBXSysColor(clBtnShadow));
    } else if (item->Checked()) {
      TSpTBXPaintInfo pi;
      pi.Skin = sknSkin;
      pi.Enabled = item->Enabled();
      pi.Checked = true;
      pi.Radio = item->RadioItem();
      if (!SpTBXPaintHook(psCheckMark, C, col, pi))
        theme->PaintCheckMark(C, col, info);
    }
    const Integer textLeft = imageCol + theme->GetIntegerMetrics(TMI_MENU_IMGTEXTSPACE) +
                             theme->GetIntegerMetrics(TMI_MENU_LCAPTIONMARGIN);
    TRect t{textLeft, 0, w - TBXMenuCheckWidth - 4, h};
    theme->PaintCaption(C, t, info, caption, DT_SINGLELINE | DT_VCENTER, false);
    const WideString sc = ShortCutToText(item->ShortCut());
    if (!sc.empty()) {
      ApplyItemFont(C, item);
      // The shortcut shares the caption's rectangle, aligned to its right end; the 16 that
      // ItemSize adds to its width keeps the two apart. DT_NOPREFIX draws an ampersand as it is.
      theme->PaintCaption(C, t, info, sc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, false);
    }
    return;
  }

  if (FKind == vkMenuBar) {
    theme->PaintButton(C, r, info);
    theme->PaintCaption(C, r, info, caption, DT_SINGLELINE | DT_VCENTER | DT_CENTER, false);
    return;
  }

  // Toolbar buttons.
  TRect face = r;
  // Used below only for items with a submenu; for others ArrowRect is empty and the shifted result
  // means nothing.
  const TRect arrow = [&] {
    TRect a = ArrowRect(V);
    OffsetRect(a, -V.BoundsRect.Left, -V.BoundsRect.Top);
    return a;
  }();
  if (item->HasSubmenu() && item->DropdownCombo()) {
    // The two halves are painted as separate buttons, each with its own info, so one can look
    // pressed without the other. A plain submenu button below has a single face under its arrow,
    // and there the narrower face only positions image and text.
    face.Right = arrow.Left;
    theme->PaintButton(C, face, ItemInfo(V, cpSplitLeft));
    theme->PaintButton(C, arrow, ItemInfo(V, cpSplitRight));
  } else {
    theme->PaintButton(C, r, info);
    if (item->HasSubmenu()) {
      face.Right = arrow.Left;
      theme->PaintDropDownArrow(C, arrow, info);
    }
  }
  // Image and text of a split button follow its left half, so they do not look pressed just
  // because the submenu is open.
  const TTBXItemInfo faceInfo =
      item->HasSubmenu() && item->DropdownCombo() ? ItemInfo(V, cpSplitLeft) : info;
  const bool text = CaptionShown(item);
  if (item->Options().Contains(tboImageAboveCaption) && info.ImageShown && text) {
    const Integer x = (face.Width() - info.ImageWidth) / 2;
    theme->PaintImage(C, Bounds(x, 3, info.ImageWidth, info.ImageHeight), faceInfo, images, item->ImageIndex());
    TRect t{face.Left, 3 + info.ImageHeight + 1, face.Right, face.Bottom - 2};
    theme->PaintCaption(C, t, faceInfo, caption, DT_SINGLELINE | DT_CENTER | DT_TOP, false);
    return;
  }
  Integer x = 4;
  // An image alone is centred in the face; next to a text it starts at 4, and with a width of 16
  // the text begins at 4 + 16 + 4 = 24. A text alone ignores x and is centred over the whole face.
  if (!text && info.ImageShown) x = (face.Width() - info.ImageWidth) / 2;
  if (info.ImageShown) {
    theme->PaintImage(C, Bounds(x, (h - info.ImageHeight) / 2, info.ImageWidth, info.ImageHeight), faceInfo, images,
                      item->ImageIndex());
    x += info.ImageWidth + 4;
  }
  if (text) {
    TRect t{info.ImageShown ? x : 0, 0, face.Right, h};
    theme->PaintCaption(C, t, faceInfo, caption,
                        DT_SINGLELINE | DT_VCENTER | (info.ImageShown ? DT_LEFT : DT_CENTER), false);
  }
}

// Drops Item and everything below it from the view. The test walks up the Parent links, so this
// has to run while the item and its children still exist and are linked.
void TTBView::Forget(TTBCustomItem* Item) {
  auto within = [Item](TTBCustomItem* x) {
    for (TTBCustomItem* p = x; p != nullptr; p = p->Parent())
      if (p == Item) return true;
    return false;
  };
  if (HotItem != nullptr && within(HotItem)) HotItem = nullptr;
  if (PushedItem != nullptr && within(PushedItem)) PushedItem = nullptr;
  if (PopupItem != nullptr && within(PopupItem)) PopupItem = nullptr;
  if (EditingItem != nullptr && within(EditingItem)) EditingItem = nullptr;
  // The remaining viewers keep their rectangles, so a gap stays where the item was until the next
  // Layout.
  FViewers.erase(std::remove_if(FViewers.begin(), FViewers.end(), [&](const TTBItemViewer& v) { return within(v.Item); }),
                 FViewers.end());
  FShown.erase(std::remove_if(FShown.begin(), FShown.end(), within), FShown.end());
}
