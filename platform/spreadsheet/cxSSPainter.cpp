/*
 * Draws the sheet control: header cells, then the cell area, then the page tabs and size grip, at
 * rectangles taken from the view info. The cell area is built in layers, each over the one before:
 * background, fills, grid lines, texts, merged ranges, selection frame. The display text and
 * alignment functions take only the workbook and a cell position, so they work without a canvas.
 * FCanvas, FCellsClip and FFontStyle carry state between the draw methods: Paint must set the
 * canvas first, and DrawCells the other two before DrawCellText runs.
 */
#include "platform/spreadsheet/cxSSPainter.h"

#include <algorithm>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/spreadsheet/cxSSheet.h"

namespace {

// Gives nullptr both for a position with no cell and for a cell that has only formatting, so
// callers treat the two alike as empty.
const TcxSSCell* ContentCell(const TcxSSWorkbook& book, Integer page, Integer row, Integer col) {
  const TcxSSCell* cell = book.Page(page).Cell(row, col);
  return cell != nullptr && cell->HasContent() ? cell : nullptr;
}

TRect Intersection(const TRect& a, const TRect& b) {
  TRect r;
  IntersectRect(r, a, b);
  return r;
}

}  // namespace

// The palette keeps red in the high byte, while a TColor keeps it in the low one: 0xFF8000 (red
// 255, green 128, blue 0) becomes 0x0080FF.
TColor cxSSPaletteToColor(Cardinal rgb) {
  return RGB(static_cast<Byte>(rgb >> 16), static_cast<Byte>(rgb >> 8), static_cast<Byte>(rgb));
}

WideString cxSSCellDisplayText(const TcxSSWorkbook& book, Integer page, Integer row, Integer col, bool showFormulas) {
  const TcxSSCell* cell = ContentCell(book, page, row, col);
  if (cell == nullptr) return WideString();
  // This test comes before the look at the value, so a formula shows its text even when its result
  // is a number or an error.
  if (showFormulas && cell->Kind == TcxSSCellKind::Formula) return book.GetCellText(page, row, col);
  const TcxSSValue& v = cell->Value;
  // Number formats apply to numbers only; texts, Booleans and errors show the same under every
  // style.
  if (v.Kind != TcxSSValueKind::Number) return cxSSValueText(v);
  const TcxSSCellStyle& style = book.Style(cell->Style);
  // The clamp keeps the digit count within what a Double can carry, whatever the style holds: -1
  // gives 0 and 40 gives 15.
  const Integer decimals = std::clamp<Integer>(style.Decimals, 0, 15);
  switch (style.NumberFormat) {
    case TcxSSNumberFormat::Fixed: return AnsiToWide(FloatToStrF(v.Number, ffFixed, 15, decimals));
    // The value is scaled before rounding, so the decimals count digits of the percentage: 0.256
    // with 1 decimal shows as 25.6%.
    case TcxSSNumberFormat::Percent: return AnsiToWide(FloatToStrF(v.Number * 100, ffFixed, 15, decimals)) + u'%';
    case TcxSSNumberFormat::Date: return AnsiToWide(FormatDateTime("ddddd", v.Number));
    case TcxSSNumberFormat::Time: return AnsiToWide(FormatDateTime("t", v.Number));
    case TcxSSNumberFormat::DateTime:
      return AnsiToWide(FormatDateTime("ddddd", v.Number)) + u' ' + AnsiToWide(FormatDateTime("t", v.Number));
    case TcxSSNumberFormat::General: break;
  }
  return cxSSNumberText(v.Number);
}

TcxSSHorzAlign cxSSEffectiveAlignment(const TcxSSWorkbook& book, Integer page, Integer row, Integer col,
                                      bool showFormulas) {
  const TcxSSCell* cell = book.Page(page).Cell(row, col);
  if (cell == nullptr) return TcxSSHorzAlign::Left;
  // An alignment set in the style wins over everything below; General means that the kind of the
  // value decides.
  const TcxSSHorzAlign own = book.Style(cell->Style).HorzAlign;
  if (own != TcxSSHorzAlign::General) return own;
  // A formula shown as its text is aligned like text, even if its value is a number that would go
  // to the right.
  if (showFormulas && cell->Kind == TcxSSCellKind::Formula) return TcxSSHorzAlign::Left;
  switch (cell->Value.Kind) {
    case TcxSSValueKind::Number: return TcxSSHorzAlign::Right;
    case TcxSSValueKind::Boolean:
    case TcxSSValueKind::Error: return TcxSSHorzAlign::Center;
    default: return TcxSSHorzAlign::Left;
  }
}

const TcxSSViewInfo& TcxSheetPainter::ViewInfo() const { return FOwner->ViewInfo(); }

void TcxSheetPainter::Paint(TCanvas* canvas) {
  // The draw methods reach the canvas only through FCanvas, which is set just for the length of
  // this call, so they must not be called outside it.
  FCanvas = canvas;
  const TcxSSViewInfo& vi = ViewInfo();
  canvas->ResetClip();
  if (FOwner->ShowHeaders()) {
    // Header coordinates are one higher than sheet indexes, because 0 stands for the header band
    // itself: (0, 0) is the corner and column index 0 is drawn at (1, 0).
    DrawHeaderCell(0, 0);
    for (const TcxSSLine& c : vi.Columns()) DrawHeaderCell(c.Index + 1, 0);
    for (const TcxSSLine& r : vi.Rows()) DrawHeaderCell(0, r.Index + 1);
    // Past the last column or row of the sheet the header band stays plain.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FOwner->HeaderColor());
    canvas->FillRect({vi.CellsRect().Left, vi.SheetRect().Top, vi.CellsRect().Right, vi.CellsRect().Top});
    canvas->FillRect({vi.SheetRect().Left, vi.CellsRect().Top, vi.CellsRect().Left, vi.CellsRect().Bottom});
  }
  DrawCells();
  if (!vi.CaptionBarRect().IsEmpty()) DrawCaptionBar();
  if (!vi.SizeGripRect().IsEmpty()) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(vi.SizeGripRect());
  }
  canvas->ResetClip();
  FCanvas = nullptr;
}

void TcxSheetPainter::DrawHeaderCell(Integer h, Integer v) {
  const TcxSSViewInfo& vi = ViewInfo();
  const TRect r = vi.HeaderCellRect(h, v);
  if (r.IsEmpty()) return;
  TCanvas* c = FCanvas;
  const bool selected = vi.IsHeaderSelected(h, v);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(selected ? FOwner->SelectedHeaderColor() : FOwner->HeaderColor());
  c->FillRect(r);
  // Raised: light at the top and left, the frame colour at the right and bottom.
  c->Pen()->SetColor(clBtnHighlight);
  c->MoveTo(r.Left, r.Bottom - 1);
  c->LineTo(r.Left, r.Top);
  c->LineTo(r.Right - 1, r.Top);
  c->Pen()->SetColor(FOwner->HeaderFrameColor());
  c->MoveTo(r.Right - 1, r.Top);
  c->LineTo(r.Right - 1, r.Bottom - 1);
  // LineTo leaves out its end point, so the line runs to Left - 1 in order to colour the pixel at
  // Left as well.
  c->LineTo(r.Left - 1, r.Bottom - 1);
  const WideString caption = vi.HeaderCaption(h, v);
  if (!caption.empty()) {
    c->SetFont(FOwner->HeaderFont());
    c->SetBkMode(TRANSPARENT);
    TRect tr = r;
    c->DrawText(caption, tr, vi.HeaderTextFormat());
    c->SetBkMode(OPAQUE);
  }
  // Taking the finished header cell out of the clip lets Paint fill the whole band afterwards
  // without painting over it.
  c->ExcludeClipRect(r);
}

void TcxSheetPainter::DrawCellText(Integer row, Integer col, const TRect& bounds, const TRect& clip) {
  const TcxSSWorkbook& book = FOwner->Book();
  const Integer page = book.ActivePage();
  const WideString text = cxSSCellDisplayText(book, page, row, col, FOwner->ShowFormulas());
  if (text.empty() || clip.IsEmpty()) return;
  // No null check is needed: a text that is not empty can only have come from a cell with content.
  const TcxSSCell* cell = book.Page(page).Cell(row, col);
  if (cell->Style != FFontStyle) {
    // Most cells share a style: the font is set again only when it changes.
    FFontStyle = cell->Style;
    const TcxSSCellStyle& style = book.Style(cell->Style);
    TFont* f = FCanvas->Font();
    f->SetName(style.FontName);
    f->SetSize(style.FontSize);
    TFontStyles fs;
    if (style.Bold) fs.Include(fsBold);
    if (style.Italic) fs.Include(fsItalic);
    if (style.Underline) fs.Include(fsUnderline);
    if (style.StrikeOut) fs.Include(fsStrikeOut);
    f->SetStyle(fs);
    // A negative colour index means that the style sets no font colour, and black is used.
    f->SetColor(style.FontColor >= 0 ? cxSSPaletteToColor(book.PaletteColor(style.FontColor)) : clBlack);
  }
  // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX keeps an "&" in a cell from
  // turning into an underline.
  Cardinal format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  // The margins keep text off the cell's edges and off the grid line at the right and bottom:
  // bounds from 10 to 74 give a text area from 12 to 71.
  TRect r{bounds.Left + 2, bounds.Top, bounds.Right - 3, bounds.Bottom - 1};
  switch (cxSSEffectiveAlignment(book, page, row, col, FOwner->ShowFormulas())) {
    case TcxSSHorzAlign::Right: format |= DT_RIGHT; break;
    case TcxSSHorzAlign::Center:
      format |= DT_CENTER;
      // Centred text is laid out on the whole width it may use and clipped there.
      r.Left = bounds.Left;
      r.Right = bounds.Right;
      break;
    default: break;
  }
  // The text is laid out in R and clipped to the part of it inside Clip.
  TRect shown;
  if (!IntersectRect(shown, r, clip)) return;
  // When the whole layout rectangle is visible, DrawText's own clipping to it is enough and the
  // canvas clip can stay as it is.
  if (shown == r) {
    FCanvas->SetBkMode(TRANSPARENT);
    FCanvas->DrawText(text, r, format);
  } else {
    // Laid out on the whole rectangle, drawn on its visible part only.
    FCanvas->IntersectClipRect(shown);
    FCanvas->SetBkMode(TRANSPARENT);
    FCanvas->DrawText(text, r, format | DT_NOCLIP);
    FCanvas->ResetClip();
    // ResetClip also dropped the limit to the cell area, so it is put back here; otherwise the
    // next text could run over the headers.
    FCanvas->IntersectClipRect(FCellsClip);
  }
  FCanvas->SetBkMode(OPAQUE);
}

void TcxSheetPainter::DrawCells() {
  const TcxSSViewInfo& vi = ViewInfo();
  TCanvas* c = FCanvas;
  const TcxSSWorkbook& book = FOwner->Book();
  const Integer pageIndex = book.ActivePage();
  const TcxSSPage& page = book.Page(pageIndex);
  const TRect cells = vi.CellsRect();
  // Besides saving work, this guards the calls to front() and back() below, which need at least
  // one column and one row.
  if (cells.IsEmpty() || vi.Columns().empty() || vi.Rows().empty()) return;
  const TRect outer = c->ClipRect();
  const TcxSSRange sel = FOwner->Selection();
  const Integer activeRow = FOwner->ActiveRow(), activeCol = FOwner->ActiveCol();
  const Integer firstCol = vi.Columns().front().Index, lastCol = vi.Columns().back().Index;
  const bool hasMerges = !page.Merges().empty();
  // A hidden control paints a picture of its cells (the print preview's):
  // no selection there.
  const bool showSelection = FOwner->Showing();

  c->IntersectClipRect(cells);
  IntersectRect(FCellsClip, outer, cells);
  // Drawing the headers has changed the canvas font, so the remembered style is made invalid and
  // the first text sets its font anew. Any value that is no style index would do.
  FFontStyle = -1;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(FOwner->BackgroundColor());
  c->FillRect(cells);

  // The fill of a cell: the selection's colour inside the selection (but
  // not on the active cell), else the cell's own fill.
  const auto fillOf = [&](Integer row, Integer col, const TcxSSCell* cell, TColor& color) {
    if (showSelection && sel.Contains(row, col) && !(row == activeRow && col == activeCol) && !sel.IsSingleCell()) {
      color = FOwner->SelectionColor();
      return true;
    }
    if (cell == nullptr) return false;
    const Integer fill = book.Style(cell->Style).FillColor;
    if (fill < 0) return false;
    color = cxSSPaletteToColor(book.PaletteColor(fill));
    return true;
  };

  // Fills.
  for (const TcxSSLine& r : vi.Rows()) {
    // The stored cells are sparse and ordered by row, then column, so one iterator moves along
    // with the visible columns instead of a lookup for each. With cells stored in columns 2 and 5,
    // columns 3 and 4 see the iterator waiting at 5 and get no cell.
    auto it = page.Cells().lower_bound(cxSSCellKey(r.Index, firstCol));
    const auto end = page.Cells().end();
    Integer col = firstCol;
    for (const TcxSSLine& cl : vi.Columns()) {
      col = cl.Index;
      while (it != end && cxSSKeyRow(it->first) == r.Index && cxSSKeyCol(it->first) < col) ++it;
      const TcxSSCell* cell =
          it != end && cxSSKeyRow(it->first) == r.Index && cxSSKeyCol(it->first) == col ? &it->second : nullptr;
      TColor color;
      if (fillOf(r.Index, col, cell, color)) {
        c->Brush()->SetColor(color);
        c->FillRect({cl.Start, r.Start, cl.End(), r.End()});
      }
    }
  }

  // Grid lines.
  if (FOwner->ShowGrid()) {
    // Each line takes the last pixel column or row of its cell, over the fill, so the fills above
    // need not leave room for it.
    c->Brush()->SetColor(FOwner->GridColor());
    for (const TcxSSLine& cl : vi.Columns()) c->FillRect({cl.End() - 1, cells.Top, cl.End(), cells.Bottom});
    for (const TcxSSLine& r : vi.Rows()) c->FillRect({cells.Left, r.End() - 1, cells.Right, r.End()});
  }

  // Texts, each clipped to its cell or running over the empty cells beside
  // it, toward the side its alignment leaves open.
  const auto isFree = [&](Integer row, Integer col) {
    return ContentCell(book, pageIndex, row, col) == nullptr && (!hasMerges || page.MergeAt(row, col) == nullptr);
  };
  for (const TcxSSLine& r : vi.Rows()) {
    // Only stored cells of the row are walked, from the first visible column to the last;
    // positions without a cell have no text to draw.
    auto it = page.Cells().lower_bound(cxSSCellKey(r.Index, firstCol));
    for (; it != page.Cells().end() && cxSSKeyRow(it->first) == r.Index && cxSSKeyCol(it->first) <= lastCol; ++it) {
      const Integer col = cxSSKeyCol(it->first);
      if (!it->second.HasContent() || (hasMerges && page.MergeAt(r.Index, col) != nullptr)) continue;
      // The position in the view's column list is found by subtraction, which relies on that list
      // having consecutive indexes: with first column 3, a cell in column 5 is at position 2.
      const Integer i = col - firstCol;
      const TcxSSLine& cl = vi.Columns()[static_cast<std::size_t>(i)];
      const TRect bounds{cl.Start, r.Start, cl.End(), r.End()};
      TRect clip = bounds;
      // Numbers, Booleans and errors stay clipped to their own cell, unless formulas are shown and
      // the cell holds one.
      const bool textual = it->second.Value.Kind == TcxSSValueKind::Text ||
                           (FOwner->ShowFormulas() && it->second.Kind == TcxSSCellKind::Formula);
      if (textual) {
        const TcxSSHorzAlign align = cxSSEffectiveAlignment(book, pageIndex, r.Index, col, FOwner->ShowFormulas());
        // Left-aligned text spreads to the right, right-aligned text to the left and centred text
        // both ways. Each loop stops at the first position that is not free, or at the edge of the
        // visible columns.
        if (align != TcxSSHorzAlign::Right)
          for (std::size_t j = static_cast<std::size_t>(i) + 1; j < vi.Columns().size(); ++j) {
            if (!isFree(r.Index, vi.Columns()[j].Index)) break;
            clip.Right = vi.Columns()[j].End();
          }
        if (align != TcxSSHorzAlign::Left)
          for (Integer j = i - 1; j >= 0; --j) {
            if (!isFree(r.Index, vi.Columns()[static_cast<std::size_t>(j)].Index)) break;
            clip.Left = vi.Columns()[static_cast<std::size_t>(j)].Start;
          }
      }
      TRect textBounds = bounds;
      if (textual && cxSSEffectiveAlignment(book, pageIndex, r.Index, col, FOwner->ShowFormulas()) ==
                         TcxSSHorzAlign::Center) {
        // Centred text stays centred on its cell while it runs out both ways.
        const Integer half = std::min(bounds.Left - clip.Left, clip.Right - bounds.Right);
        textBounds.Left -= half;
        textBounds.Right += half;
      } else if (textual) {
        textBounds.Left = clip.Left == bounds.Left ? bounds.Left : clip.Left;
        if (clip.Right > bounds.Right) textBounds.Right = clip.Right;
      }
      DrawCellText(r.Index, col, textBounds, Intersection(clip, cells));
    }
  }

  // Merged cells: drawn once, over the grid lines inside them.
  for (const TcxSSRange& m : page.Merges()) {
    TRect r;
    // A range with no rectangle in the view is skipped. The others are drawn from their top-left
    // cell alone, whose fill and text stand for the whole range; the text pass above left out all
    // cells in merged ranges.
    if (!vi.RangeRect(m, r)) continue;
    const TcxSSCell* cell = page.Cell(m.Top, m.Left);
    TColor color = FOwner->BackgroundColor();
    if (!fillOf(m.Top, m.Left, cell, color) && cell != nullptr && book.Style(cell->Style).FillColor >= 0)
      color = cxSSPaletteToColor(book.PaletteColor(book.Style(cell->Style).FillColor));
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(color);
    // With the grid on, the last pixel column and row are spared, so the grid line around the
    // merged range stays while those inside it are covered.
    const TRect inner{r.Left, r.Top, r.Right - (FOwner->ShowGrid() ? 1 : 0), r.Bottom - (FOwner->ShowGrid() ? 1 : 0)};
    c->FillRect(inner);
    if (cell != nullptr && cell->HasContent()) DrawCellText(m.Top, m.Left, r, Intersection(inner, cells));
  }

  // The selection's frame, two pixels inside the range's bottom-right edge.
  TRect sr;
  if (showSelection && vi.RangeRect(sel, sr)) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FOwner->SelectionFrameColor());
    // The frame starts one pixel above and left of the range, over the neighbours' grid lines: a
    // range from 10 to 50 has its left bar on pixels 9 and 10 and its right bar on 48 and 49.
    const TRect f{sr.Left - 1, sr.Top - 1, sr.Right, sr.Bottom};
    c->FillRect({f.Left, f.Top, f.Right, f.Top + 2});
    c->FillRect({f.Left, f.Bottom - 2, f.Right, f.Bottom});
    c->FillRect({f.Left, f.Top, f.Left + 2, f.Bottom});
    c->FillRect({f.Right - 2, f.Top, f.Right, f.Bottom});
  }
  // The clip goes back to the box found on entry, since the caption bar and size grip are drawn
  // next and the limit to the cell area would cut them off.
  c->ResetClip();
  c->IntersectClipRect(outer);
}

void TcxSheetPainter::DrawCaptionBar() {
  const TcxSSViewInfo& vi = ViewInfo();
  TCanvas* c = FCanvas;
  const TRect bar = vi.CaptionBarRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(bar);
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(bar.Left, bar.Top);
  c->LineTo(bar.Right, bar.Top);
  const TcxSSWorkbook& book = FOwner->Book();
  for (const TcxSSTabInfo& t : vi.Tabs()) {
    const bool active = t.Page == book.ActivePage();
    TRect r = t.Bounds;
    c->Brush()->SetColor(active ? clWindow : clBtnFace);
    // An inactive tab is filled from one pixel lower, which leaves the top row of its bounds as
    // the bar painted it; the active tab covers that row too.
    c->FillRect({r.Left, r.Top + (active ? 0 : 1), r.Right, r.Bottom});
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(r.Left, r.Top + 1);
    c->LineTo(r.Left, r.Bottom);
    c->LineTo(r.Right - 1, r.Bottom);
    c->LineTo(r.Right - 1, r.Top);
    // The font is assigned afresh for each tab because the style set below changes it; that style
    // replaces the header font's own, so only the active tab is bold.
    c->Font()->Assign(FOwner->HeaderFont());
    TFontStyles fs;
    if (active) fs.Include(fsBold);
    c->Font()->SetStyle(fs);
    c->Font()->SetColor(clBtnText);
    c->SetBkMode(TRANSPARENT);
    c->DrawText(book.Page(t.Page).Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    c->SetBkMode(OPAQUE);
  }
}
