/*
 * Paints toolbars, menus, edit fields, dock panels, floating windows and small controls in a
 * classic bevelled look, mostly from system colours. The Get methods answer with colours, borders,
 * margins and sizes, and the Paint methods draw into the rectangle they are given, guided by an
 * info record or state flags. PaintButton is the common base: chevrons and MDI buttons draw their
 * glyph over it, and it passes menu-style items on to PaintMenuItemFrame. SetupColorCache fills
 * the shared pack colours and ToolbarColor, which the colour getters read, so it has to run before
 * they can reflect a reset.
 */
#include "platform/toolbar/TBXDefaultTheme.h"

#include <algorithm>

#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/WinApi.h"

namespace {

// The whole mask is compared, not just tested for a common bit, so a view type that shares only
// part of a constant with several bits does not match.
bool IsToolbarView(Integer ViewType) { return (ViewType & VT_TOOLBAR) == VT_TOOLBAR; }
bool IsMenuBar(Integer ViewType) { return (ViewType & VT_MENUBAR) == VT_MENUBAR; }
bool IsPopupView(Integer ViewType) { return (ViewType & VT_POPUP) == VT_POPUP; }
bool IsToolbarStyle(const TTBXItemInfo& I) { return (I.ItemOptions & IO_TOOLBARSTYLE) != 0; }

// Pen and brush get the same colour so that the outline belongs to the shape. Both stay changed
// afterwards, so later drawing has to set its own.
void FilledPolygon(TCanvas* Canvas, const std::vector<TPoint>& Points, TColor Color) {
  const TColor c = ColorToRGB(Color);
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(c);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(c);
  Canvas->Polygon(Points);
}

// A one-colour item glyph (a submenu or drop-down arrow) in the colours the
// hook may choose: an embossed copy first, the whole shifted when asked.
void ItemGlyph(TCanvas* Canvas, std::vector<TPoint> Points, const TTBXItemInfo& Item, TSpTBXGlyphColors Colors) {
  // Runs before Shift and Emboss are read, so that changes it makes to the colours take effect.
  // With Shift a corner at (10, 12) moves to (11, 13), and its embossed copy lies at (12, 14).
  SpTBXItemGlyphColors(Item, Colors);
  const Integer shift = Colors.Shift ? 1 : 0;
  for (TPoint& p : Points) p = {p.X + shift, p.Y + shift};
  if (Colors.Emboss != clNone) {
    std::vector<TPoint> copy = Points;
    for (TPoint& p : copy) p = {p.X + 1, p.Y + 1};
    FilledPolygon(Canvas, copy, Colors.Emboss);
  }
  FilledPolygon(Canvas, Points, Colors.Color);
}

}  // namespace

TPoint TTBXDefaultTheme::GetImageOffset(TCanvas*, const TTBXItemInfo&, TCustomImageList*) { return {0, 0}; }

TColor TTBXDefaultTheme::GetItemColor(const TTBXItemInfo& ItemInfo) { return GetViewColor(ItemInfo.ViewType); }

TColor TTBXDefaultTheme::GetItemTextColor(const TTBXItemInfo& ItemInfo) {
  // Disabled items leave here, before SpTBXViewColors is asked, so their text is grey in every
  // view.
  if (!ItemInfo.Enabled) return clGrayText;
  // An item without the toolbar style counts as a menu item even when its view is neither a popup
  // nor a menu bar.
  const bool inMenu = IsPopupView(ItemInfo.ViewType) || IsMenuBar(ItemInfo.ViewType) || !IsToolbarStyle(ItemInfo);
  TColor text = inMenu ? TBXPackColors().MenuTextColor : TBXPackColors().ToolbarTextColor;
  // Matches the clHighlight fill that hot menu items get behind their text.
  if (inMenu && ItemInfo.HoverKind != hkNone) text = clHighlightText;
  // Needed only because the call takes a colour pair; the background is dropped here and used in
  // PaintMenuItemFrame.
  TColor back = clHighlight;
  SpTBXViewColors(ItemInfo, back, text);
  return text;
}

TColor TTBXDefaultTheme::GetItemImageBackground(const TTBXItemInfo& ItemInfo) { return GetItemColor(ItemInfo); }

void TTBXDefaultTheme::GetMargins(Integer MarginID, TTBXMargins& Margins) {
  // Zeroed first, so a margin ID not handled below gives no margins at all.
  Margins = {};
  if (MarginID == MID_STATUSPANE) {
    Margins.RightWidth = 2;
    Margins.BottomHeight = 2;
  } else if (MarginID == MID_MENUITEM) {
    Margins.LeftWidth = 1;
    Margins.RightWidth = 1;
  }
}

void TTBXDefaultTheme::GetViewBorder(Integer ViewType, TPoint& Border) {
  // Tested first because it can be combined with a view kind: a floating toolbar gets the system
  // frame widths, not the 2 pixels of a docked one.
  if ((ViewType & VT_FLOATING) != 0) {
    const bool sizeable = (ViewType & VT_SIZEABLE) != 0;
    Border = {GetSystemMetrics(sizeable ? SM_CXFRAME : SM_CXDLGFRAME),
              GetSystemMetrics(sizeable ? SM_CYFRAME : SM_CYDLGFRAME)};
  } else if (IsToolbarView(ViewType) || (ViewType & VT_DOCKPANEL) == VT_DOCKPANEL) {
    Border = {2, 2};
  } else if ((ViewType & VT_LISTBOX) == VT_LISTBOX) {
    Border = {2, 2};
  } else if (IsPopupView(ViewType)) {
    Border = {3, 3};
  } else {
    Border = {0, 0};
  }
}

TColor TTBXDefaultTheme::GetViewColor(Integer ViewType) {
  // The first match wins, so a type with the toolbar bits gets the cached colour whatever other
  // bits it carries.
  if (IsToolbarView(ViewType)) return ToolbarColor;
  if ((ViewType & VT_POPUPMENU) == VT_POPUPMENU || (ViewType & VT_CHEVRONMENU) == VT_CHEVRONMENU)
    return TBXPackColors().MenuColor;
  if ((ViewType & VT_LISTBOX) == VT_LISTBOX || (ViewType & VT_TOOLBOX) == VT_TOOLBOX) return clWindow;
  return clBtnFace;
}

void TTBXDefaultTheme::GetViewMargins(Integer, TTBXMargins& Margins) { Margins = {}; }

void TTBXDefaultTheme::PaintBackgnd(TCanvas* Canvas, const TRect&, const TRect& ARect, const TRect& AClipRect,
                                    TColor AColor, bool Transparent, Integer) {
  if (Transparent) return;
  TRect r;
  // Fills only the overlap: an area from 0 to 100 with a clip from 80 to 120 is painted from 80 to
  // 100. Without an overlap nothing is drawn.
  if (!IntersectRect(r, ARect, AClipRect)) return;
  FillRectColor(Canvas, r, AColor);
}

void TTBXDefaultTheme::PaintButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  TRect r = ARect;
  const bool hot = IsItemHot(ItemInfo);
  // Menu bar items get a flat highlight and no bevel, so they are finished before the toolbar
  // drawing below.
  if (IsMenuBar(ItemInfo.ViewType)) {
    if (((ItemInfo.Pushed || ItemInfo.Checked) && ItemInfo.Enabled) || hot) FillRectColor(Canvas, r, clHighlight);
    return;
  }
  if (!IsToolbarStyle(ItemInfo)) {
    PaintMenuItemFrame(Canvas, r, ItemInfo);
    return;
  }
  // The right part of a split button starts one pixel early, so its bevel overlaps the edge of the
  // left part.
  if (ItemInfo.ComboPart == cpSplitRight) r.Left -= 1;
  if ((ItemInfo.Pushed || ItemInfo.Checked) && ItemInfo.Enabled) {
    // The dither marks an item that is checked but at rest; while it is pushed or hot, only the
    // sunken edge shows.
    if (ItemInfo.Checked && !ItemInfo.Pushed && !hot) {
      TRect inner = r;
      InflateRect(inner, -1, -1);
      DitherRect(Canvas, inner, clBtnFace, clBtnHighlight);
    }
    // Shadow before highlight gives a sunken edge; the swapped order below gives a raised one.
    Edge3D(Canvas, r, clBtnShadow, clBtnHighlight, false);
  } else if (hot || (ItemInfo.ItemOptions & IO_DESIGNING) != 0) {
    Edge3D(Canvas, r, clBtnHighlight, clBtnShadow, false);
  }
  // Placed by ARect, not by the widened r, so the extra pixel does not move the arrow.
  if (ItemInfo.ComboPart == cpSplitRight) PaintDropDownArrow(Canvas, ARect, ItemInfo);
}

void TTBXDefaultTheme::PaintCaption(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                    const WideString& ACaption, Cardinal AFormat, bool Rotated) {
  TRect r = ARect;
  // The caption follows the sunken bevel by one pixel. Menu bar and menu-style items stay put, as
  // PaintButton gives them a flat fill.
  if ((ItemInfo.Pushed || ItemInfo.Checked) && !IsMenuBar(ItemInfo.ViewType) && IsToolbarStyle(ItemInfo))
    OffsetRect(r, 1, 1);
  Canvas->Brush()->SetStyle(bsClear);
  const TColor saved = Canvas->Font()->Color();
  // A font colour of clNone leaves the choice to the theme; any other colour set by the caller is
  // kept. The saved value is put back at the end, so a later call with the same font finds clNone
  // again.
  if (saved == clNone) Canvas->Font()->SetColor(GetItemTextColor(ItemInfo));
  if (Rotated) {
    // Text of vertical toolbars runs top to bottom.
    const Integer orientation = Canvas->Font()->Orientation();
    // Orientation counts in tenths of a degree, so this is 270 degrees.
    Canvas->Font()->SetOrientation(2700);
    const Integer h = Canvas->TextHeight(ACaption);
    // Turned this way, the text extends to the left of its starting point, so half the text height
    // is added to the middle. With a width of 22 and a height of 14 it starts at 18 and covers 4
    // to 18.
    Canvas->TextOut(r.Left + (r.Width() + h) / 2, r.Top + 2, ACaption);
    Canvas->Font()->SetOrientation(orientation);
  } else {
    Canvas->DrawText(ACaption, r, AFormat);
  }
  Canvas->Font()->SetColor(saved);
  // The clear brush kept the text from filling its background; later fills expect a solid one.
  Canvas->Brush()->SetStyle(bsSolid);
}

void TTBXDefaultTheme::PaintCheckMark(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  const Integer x = (ARect.Left + ARect.Right) / 2 - 1, y = (ARect.Top + ARect.Bottom) / 2 + 1;
  const TColor c = ItemInfo.Enabled ? GetItemTextColor(ItemInfo) : clGrayText;
  if ((ItemInfo.ItemOptions & IO_RADIO) != 0) {
    // An octagon in place of a circle: it spans x - 2 to x + 3 and y - 3 to y + 2, with the
    // corners cut off.
    FilledPolygon(Canvas, {{x - 1, y - 3}, {x + 2, y - 3}, {x + 3, y - 2}, {x + 3, y + 1}, {x + 2, y + 2},
                           {x - 1, y + 2}, {x - 2, y + 1}, {x - 2, y - 2}},
                  c);
  } else {
    Canvas->Pen()->SetColor(ColorToRGB(c));
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetStyle(psSolid);
    // The line runs along the tick, returns one pixel lower and closes, which makes the stroke two
    // pixels thick without a fill.
    Canvas->Polyline({{x - 2, y - 2}, {x, y}, {x + 4, y - 4}, {x + 4, y - 3}, {x, y + 1}, {x - 2, y - 1},
                      {x - 2, y - 2}});
  }
}

void TTBXDefaultTheme::PaintChevron(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  // Comes first, since its fill or bevel would otherwise cover the arrows.
  PaintButton(Canvas, ARect, ItemInfo);
  const TColor c = ItemInfo.Enabled ? clBtnText : clGrayText;
  if (ItemInfo.IsVertical)
    DrawPattern(Canvas, ARect.Right - 9, ARect.Top + 2, 5, {0x88, 0xD8, 0x70, 0x20, 0x88, 0xD8, 0x70, 0x20}, c);
  else
    DrawPattern(Canvas, ARect.Left + 2, ARect.Top + 4, 8, {0xCC, 0x66, 0x33, 0x66, 0xCC}, c);
}

void TTBXDefaultTheme::PaintEditFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                      const TTBXEditInfo& EditInfo) {
  TRect r = ARect;
  Edge3D(Canvas, r, clBtnShadow, clBtnHighlight, true);
  Edge3D(Canvas, r, cl3DDkShadow, cl3DLight, true);
  TRect text = r;
  // The button strip is cut off the field so that the two fills do not overlap: with r from 2 to
  // 98 and a button of 13, the field ends at 85 and the button takes 85 to 98.
  if (EditInfo.RightBtnWidth > 0) text.Right -= EditInfo.RightBtnWidth;
  FillRectColor(Canvas, text, ItemInfo.Enabled ? clWindow : clBtnFace);
  if (EditInfo.RightBtnWidth > 0) {
    TRect b{text.Right, r.Top, r.Right, r.Bottom};
    PaintEditButton(Canvas, b, ItemInfo, EditInfo.RightBtnInfo);
  }
}

void TTBXDefaultTheme::PaintEditButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                       const TTBXEditBtnInfo& ButtonInfo) {
  TRect r = ARect;
  // Either the button's own flag or a disabled item greys the arrow.
  const bool disabled = (ButtonInfo.ButtonState & EBDS_DISABLED) != 0 || !ItemInfo.Enabled;
  const TColor arrow = disabled ? clGrayText : clBtnText;
  if (ButtonInfo.ButtonType == EBT_DROPDOWN) {
    FillRectColor(Canvas, r, clBtnFace);
    const bool pressed = (ButtonInfo.ButtonState & EBDS_PRESSED) != 0;
    TRect f = r;
    if (pressed)
      Edge3D(Canvas, f, clBtnShadow, clBtnHighlight, false);
    else
      Edge3D(Canvas, f, clBtnHighlight, clBtnShadow, false);
    // Arrow and bevel move together: a pressed button shifts its arrow by one pixel right and
    // down.
    const Integer x = (r.Left + r.Right) / 2 + (pressed ? 1 : 0), y = (r.Top + r.Bottom) / 2 - 1 + (pressed ? 1 : 0);
    FilledPolygon(Canvas, {{x - 2, y}, {x + 2, y}, {x, y + 2}}, arrow);
    return;
  }
  const Integer mid = (r.Top + r.Bottom) / 2;
  // The upper half rounds up and the lower one rounds down, so both are equally high. A height of
  // 17 gives 0 to 9 and 8 to 17, sharing one row; a height of 16 splits cleanly at 8.
  TRect up{r.Left, r.Top, r.Right, (r.Top + r.Bottom + 1) / 2};
  TRect down{r.Left, mid, r.Right, r.Bottom};
  for (int part = 0; part < 2; ++part) {
    TRect p = part == 0 ? up : down;
    // Each half has its own pressed bit, so one can look sunken while the other stays raised.
    const bool pressed = (ButtonInfo.ButtonState & (part == 0 ? EBSS_UP : EBSS_DOWN)) != 0;
    FillRectColor(Canvas, p, clBtnFace);
    TRect f = p;
    if (pressed)
      Edge3D(Canvas, f, clBtnShadow, clBtnHighlight, false);
    else
      Edge3D(Canvas, f, clBtnHighlight, clBtnShadow, false);
    const Integer x = (p.Left + p.Right) / 2 + (pressed ? 1 : 0);
    const Integer y = (p.Top + p.Bottom) / 2 + (pressed ? 1 : 0);
    if (part == 0)
      FilledPolygon(Canvas, {{x - 2, y + 1}, {x + 2, y + 1}, {x, y - 1}}, arrow);
    else
      FilledPolygon(Canvas, {{x - 2, y - 1}, {x + 2, y - 1}, {x, y + 1}}, arrow);
  }
}

void TTBXDefaultTheme::PaintDock(TCanvas*, const TRect&, const TRect&, Integer) {}

void TTBXDefaultTheme::PaintDockPanelNCArea(TCanvas* Canvas, const TRect& R, const TTBXDockPanelInfo& Info) {
  FillRectColor(Canvas, R, clBtnFace);
  TRect f = R;
  Edge3D(Canvas, f, clBtnHighlight, clBtnShadow, false);
  if (Info.ShowCaption) {
    // The caption band is 16 pixels high and keeps two pixels clear of the panel's edge at the top
    // and sides.
    TRect band{R.Left + 2, R.Top + 2, R.Right - 2, R.Top + 18};
    FillRectColor(Canvas, band, clInactiveCaption);
    Canvas->Font()->SetColor(clInactiveCaptionText);
    TRect t = band;
    t.Left += 2;
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->DrawText(Info.Caption, t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    Canvas->Brush()->SetStyle(bsSolid);
  }
}

// Only the size of R is used. The lines start from (0, 0), so the canvas origin has to be the
// corner of the bounded area.
void TTBXDefaultTheme::PaintDockBoundLines(TCanvas* Canvas, TTBXBoundLines Lines, const TRect& R) {
  const Integer w = R.Width(), h = R.Height();
  if (Lines.Contains(blTop)) DrawLineColor(Canvas, 0, 0, w, 0, clBtnShadow);
  if (Lines.Contains(blLeft)) DrawLineColor(Canvas, 0, 0, 0, h, clBtnShadow);
  if (Lines.Contains(blBottom)) DrawLineColor(Canvas, 0, h - 1, w, h - 1, clBtnHighlight);
  if (Lines.Contains(blRight)) DrawLineColor(Canvas, w - 1, 0, w - 1, h, clBtnHighlight);
}

void TTBXDefaultTheme::PaintDropDownArrow(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  // One row above the middle, so that the three rows of the downward arrow, y to y + 2, are
  // centred on it.
  const Integer x = (ARect.Left + ARect.Right) / 2, y = (ARect.Top + ARect.Bottom) / 2 - 1;
  // No emboss by default. The last value shifts the arrow along with a pushed or checked button.
  const TSpTBXGlyphColors c{ItemInfo.Enabled ? clBtnText : clGrayText, clNone,
                            ItemInfo.Pushed || ItemInfo.Checked};
  if (ItemInfo.IsVertical)
    ItemGlyph(Canvas, {{x, y - 2}, {x, y + 2}, {x + 2, y}}, ItemInfo, c);
  else
    ItemGlyph(Canvas, {{x - 2, y}, {x + 2, y}, {x, y + 2}}, ItemInfo, c);
}

void TTBXDefaultTheme::PaintFloatingBorder(TCanvas* Canvas, const TRect& ARect, const TTBXWindowInfo& Info) {
  TRect r = ARect;
  // Border and caption are redrawn independently, as chosen by RedrawPart.
  if ((Info.RedrawPart & WRP_BORDER) != 0) {
    Edge3D(Canvas, r, cl3DLight, cl3DDkShadow, true);
    Edge3D(Canvas, r, clBtnHighlight, clBtnShadow, true);
    TRect inner = ARect;
    InflateRect(inner, -2, -2);
    FrameRectColor(Canvas, inner, clBtnFace);
  }
  if (Info.ShowCaption && (Info.RedrawPart & WRP_CAPTION) != 0) {
    // Four pixels less than the system caption height: 23 gives a band of 19.
    const Integer ch = GetSystemMetrics(SM_CYCAPTION) - 4;
    TRect band{ARect.Left + Info.FloatingBorderSize.X, ARect.Top + Info.FloatingBorderSize.Y,
               ARect.Left + Info.FloatingBorderSize.X + Info.ClientWidth, ARect.Top + Info.FloatingBorderSize.Y + ch};
    FillRectColor(Canvas, band, clActiveCaption);
    TRect t = band;
    InflateRect(t, -2, 0);
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Font()->SetColor(clCaptionText);
    Canvas->DrawText(Info.Caption, t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    Canvas->Brush()->SetStyle(bsSolid);
  }
}

void TTBXDefaultTheme::PaintFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo&) {
  TRect r = ARect;
  Edge3D(Canvas, r, clBtnShadow, clBtnHighlight, true);
  Edge3D(Canvas, r, cl3DDkShadow, cl3DLight, false);
}

void TTBXDefaultTheme::PaintImage(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                  TCustomImageList* ImageList, Integer ImageIndex) {
  // An index of -1 or one past the list simply draws no image.
  if (ImageList == nullptr || ImageIndex < 0 || ImageIndex >= ImageList->Count()) return;
  Integer x = ARect.Left, y = ARect.Top;
  // The same condition under which PaintButton draws its sunken edge, so a disabled image does not
  // move.
  if (ItemInfo.Enabled && (ItemInfo.Pushed || ItemInfo.Checked)) {
    ++x;
    ++y;
  }
  ImageList->Draw(Canvas, x, y, ImageIndex, ItemInfo.Enabled);
}

void TTBXDefaultTheme::PaintMDIButton(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo,
                                      Integer ButtonKind) {
  PaintButton(Canvas, ARect, ItemInfo);
  const Integer shift = ItemInfo.Pushed ? 1 : 0;
  const Integer cx = (ARect.Left + ARect.Right) / 2 + shift, cy = (ARect.Top + ARect.Bottom) / 2 + shift;
  switch (ButtonKind) {
    case MDIBT_CLOSE:
      DrawPattern(Canvas, cx - 3, cy - 3, 7, {0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6}, clBtnText);
      break;
    case MDIBT_MINIMIZE: FillRectColor(Canvas, {cx - 3, cy + 1, cx + 3, cy + 3}, clBtnText); break;
    case MDIBT_RESTORE:
      // Two overlapping window outlines, one at the lower left and one at the upper right.
      FrameRectColor(Canvas, {cx - 4, cy - 1, cx + 2, cy + 4}, clBtnText);
      FrameRectColor(Canvas, {cx - 2, cy - 4, cx + 4, cy + 1}, clBtnText);
      break;
    default: FrameRectColor(Canvas, {cx - 4, cy - 4, cx + 4, cy + 4}, clBtnText); break;
  }
}

void TTBXDefaultTheme::PaintMenuItem(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  PaintMenuItemFrame(Canvas, ARect, ItemInfo);
  if ((ItemInfo.ItemOptions & IO_SUBMENUITEM) != 0) {
    const Integer w = TBXMenuCheckWidth;
    // The arrow starts two thirds of the check column's width from the right edge. Multiplying
    // first loses less to rounding: a width of 20 gives 13, where dividing first would give 12.
    const Integer x = ARect.Right - 2 * w / 3, y = (ARect.Top + ARect.Bottom) / 2;
    const TSpTBXGlyphColors c{ItemInfo.Enabled ? (ItemInfo.HoverKind != hkNone ? clHighlightText : clMenuText)
                                               : clGrayText};
    ItemGlyph(Canvas, {{x, y - 3}, {x, y + 3}, {x + 3, y}}, ItemInfo, c);
  }
}

void TTBXDefaultTheme::PaintMenuItemFrame(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo& ItemInfo) {
  if (!IsItemHot(ItemInfo)) return;
  TColor back = clHighlight, text = clHighlightText;
  // GetItemTextColor makes the same call for the text, so a changed fill and its text colour come
  // from one source. The text colour is not needed here.
  SpTBXViewColors(ItemInfo, back, text);
  FillRectColor(Canvas, ARect, back);
}

void TTBXDefaultTheme::PaintPageScrollButton(TCanvas* Canvas, const TRect& ARect, Integer ButtonType, bool Hot) {
  TRect r = ARect;
  FillRectColor(Canvas, r, clBtnFace);
  if (Hot) Edge3D(Canvas, r, clBtnHighlight, clBtnShadow, false);
  // Integer steps from left to right: a smaller side of 17 gives 8, then 24, then 6.
  const Integer half = std::min(r.Width(), r.Height()) / 2 * 3 / 4;
  PaintArrowGlyph(Canvas, ARect, ButtonType, half, clBtnText);
}

void TTBXDefaultTheme::PaintPopupNCArea(TCanvas* Canvas, const TRect& R, const TTBXPopupInfo& PopupInfo) {
  TRect r = R;
  Edge3D(Canvas, r, cl3DLight, cl3DDkShadow, true);
  Edge3D(Canvas, r, clBtnHighlight, clBtnShadow, true);
  // The innermost frame has the popup's own background colour, so it reads as part of the
  // interior.
  FrameRectColor(Canvas, r, GetViewColor(PopupInfo.ViewType));
}

void TTBXDefaultTheme::PaintSeparator(TCanvas* Canvas, const TRect& ARect, const TTBXItemInfo&, bool Horizontal,
                                      bool) {
  if (Horizontal) {
    // Puts the shadow and highlight lines on either side of the middle: from 0 to 6 they fall on
    // rows 2 and 3, which looks like a groove.
    const Integer y = (ARect.Top + ARect.Bottom) / 2 - 1;
    DrawLineColor(Canvas, ARect.Left + 1, y, ARect.Right - 1, y, clBtnShadow);
    DrawLineColor(Canvas, ARect.Left + 1, y + 1, ARect.Right - 1, y + 1, clBtnHighlight);
  } else {
    const Integer x = (ARect.Left + ARect.Right) / 2 - 1;
    DrawLineColor(Canvas, x, ARect.Top + 2, x, ARect.Bottom - 2, clBtnShadow);
    DrawLineColor(Canvas, x + 1, ARect.Top + 2, x + 1, ARect.Bottom - 2, clBtnHighlight);
  }
}

Integer TTBXDefaultTheme::GripSize(Integer DragHandleStyle) {
  switch (DragHandleStyle) {
    case DHS_NONE: return 0;
    // One bar needs 6 pixels and the second adds 3, the step between bars in PaintToolbarNCArea.
    case DHS_SINGLE: return 6;
    default: return 9;
  }
}

void TTBXDefaultTheme::PaintToolbarNCArea(TCanvas* Canvas, const TRect& R, const TTBXToolbarInfo& Info) {
  TRect r = R;
  FillRectColor(Canvas, r, GetViewColor(Info.ViewType));
  if (Info.SingleBorder) Edge3D(Canvas, r, clBtnHighlight, clBtnShadow, true);
  // Without a grip only the background and the optional border are painted.
  if (!Info.AllowDrag || Info.DragHandleStyle == DHS_NONE) return;
  InflateRect(r, -1, -1);
  // Raised bars along the leading edge.
  const Integer bars = Info.DragHandleStyle == DHS_SINGLE ? 1 : 2;
  for (Integer i = 0; i < bars; ++i) {
    // Bars are 3 pixels thick and touch: offsets 2 to 5, then 5 to 8. On a vertical toolbar they
    // lie across the top, otherwise they stand at the left.
    TRect g = Info.IsVertical ? TRect{r.Left + 2, r.Top + 2 + i * 3, r.Right - 2, r.Top + 5 + i * 3}
                              : TRect{r.Left + 2 + i * 3, r.Top + 2, r.Left + 5 + i * 3, r.Bottom - 2};
    Edge3D(Canvas, g, clBtnHighlight, clBtnShadow, false);
  }
}

void TTBXDefaultTheme::PaintFrameControl(TCanvas* Canvas, const TRect& R, Integer Kind, Integer State, Integer) {
  TRect r = R;
  const bool disabled = (State & PFS_DISABLED) != 0;
  if (Kind == PFC_CHECKBOX) {
    Edge3D(Canvas, r, clBtnShadow, clBtnHighlight, true);
    Edge3D(Canvas, r, cl3DDkShadow, cl3DLight, true);
    // A box held down or disabled loses its window-coloured interior.
    FillRectColor(Canvas, r, (disabled || (State & PFS_PUSHED) != 0) ? clBtnFace : clWindow);
    // The mixed state shares the tick of the checked one and differs by its grey colour.
    if ((State & (PFS_CHECKED | PFS_MIXED)) != 0) {
      const Integer x = (r.Left + r.Right) / 2 - 1, y = (r.Top + r.Bottom) / 2 + 1;
      FilledPolygon(Canvas, {{x - 2, y}, {x, y + 2}, {x + 4, y - 2}, {x + 4, y - 4}, {x, y}, {x - 2, y - 2}, {x - 2, y}},
                    (disabled || (State & PFS_MIXED) != 0) ? clGrayText : clWindowText);
    }
  } else if (Kind == PFC_RADIOBUTTON) {
    Canvas->Pen()->SetColor(ColorToRGB(clBtnShadow));
    Canvas->Brush()->SetColor(ColorToRGB(disabled ? clBtnFace : clWindow));
    Canvas->Ellipse(r);
    if ((State & PFS_CHECKED) != 0) {
      TRect dot = r;
      // Takes a third off each side: a circle 13 wide loses 4 at the left and right and keeps a
      // dot of 5.
      InflateRect(dot, -(r.Width() / 3), -(r.Height() / 3));
      Canvas->Pen()->SetColor(ColorToRGB(disabled ? clGrayText : clWindowText));
      Canvas->Brush()->SetColor(ColorToRGB(disabled ? clGrayText : clWindowText));
      Canvas->Ellipse(dot);
    }
  }
}

void TTBXDefaultTheme::PaintStatusBar(TCanvas* Canvas, const TRect& R, Integer Part) {
  switch (Part) {
    case SBP_BODY: FillRectColor(Canvas, R, clBtnFace); break;
    case SBP_PANE:
    case SBP_LASTPANE:
      // The groove lies just outside R, in columns R.Right and R.Right + 1, matching the right
      // margin of 2 that GetMargins gives a status pane.
      DrawLineColor(Canvas, R.Right, R.Top + 2, R.Right, R.Bottom - 2, clBtnShadow);
      DrawLineColor(Canvas, R.Right + 1, R.Top + 2, R.Right + 1, R.Bottom - 2, clBtnHighlight);
      break;
    case SBP_GRIPPER:
      for (Integer i = 0; i < 3; ++i) {
        // The three ridges start 4, 8 and 12 pixels from the corner. Each is one highlight
        // diagonal followed by two shadow diagonals on the corner side.
        const Integer d = 4 + i * 4;
        DrawLineColor(Canvas, R.Right - d, R.Bottom - 1, R.Right, R.Bottom - 1 - d, clBtnHighlight);
        DrawLineColor(Canvas, R.Right - d + 1, R.Bottom - 1, R.Right, R.Bottom - d, clBtnShadow);
        DrawLineColor(Canvas, R.Right - d + 2, R.Bottom - 1, R.Right, R.Bottom - d + 1, clBtnShadow);
      }
      break;
    default: break;
  }
}

Integer TTBXDefaultTheme::GetIntegerMetrics(Integer Index) {
  switch (Index) {
    case TMI_SPLITBTN_ARROWWIDTH: return 11;
    case TMI_MENU_IMGTEXTSPACE: return 2;
    case TMI_MENU_LCAPTIONMARGIN: return 4;
    case TMI_EDIT_FRAMEWIDTH: return 2;
    case TMI_EDIT_TEXTMARGINHORZ: return 2;
    case TMI_EDIT_TEXTMARGINVERT: return 1;
    case TMI_EDIT_BTNWIDTH: return 13;
    // An index not listed has no extent in this theme.
    default: return 0;
  }
}

bool TTBXDefaultTheme::GetBooleanMetrics(Integer) { return false; }

void TTBXDefaultTheme::SetupColorCache() {
  TTBXPackColors& c = TBXPackColors();
  // c refers to the shared record, so this resets the pack colours for all who read them.
  // ToolbarColor is copied afterwards, or GetViewColor would keep the old value.
  c = TTBXPackColors{};
  ToolbarColor = c.ToolbarColor;
}

void TTBXDefaultTheme::PaintArrowGlyph(TCanvas* Canvas, const TRect& R, Integer Direction, Integer HalfSize,
                                       TColor Color) {
  // The base is 2 * s long and the tip lies about s away from it. Pointing up with s = 6 around
  // (20, 20), the corners are (14, 23), (26, 23) and (20, 17). A half size of 0 or less is raised
  // to 1, which leaves a short line, as s / 2 is then 0.
  const Integer cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2, s = std::max<Integer>(1, HalfSize);
  std::vector<TPoint> pts;
  switch (Direction) {
    case PSBT_UP: pts = {{cx - s, cy + s / 2}, {cx + s, cy + s / 2}, {cx, cy - s / 2}}; break;
    case PSBT_DOWN: pts = {{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s / 2}}; break;
    case PSBT_LEFT: pts = {{cx + s / 2, cy - s}, {cx + s / 2, cy + s}, {cx - s / 2, cy}}; break;
    // Any direction other than up, down or left points right.
    default: pts = {{cx - s / 2, cy - s}, {cx - s / 2, cy + s}, {cx + s / 2, cy}}; break;
  }
  FilledPolygon(Canvas, pts, Color);
}
