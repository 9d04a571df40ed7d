// The painter of the sheet control. Painting goes through four virtual
// operations: Paint (the entry, which calls the other three), DrawHeaderCell
// for each header cell in view and the corner, DrawCells for the cells area
// and DrawCaptionBar for the page tabs. A header cell excludes its
// rectangle from the rest of the painting, so what a painter draws there
// stays. A control whose painter type is custom asks its OnCustomPaint for
// the painter class; others use this one.
#pragma once

#include <functional>
#include <memory>

#include "platform/spreadsheet/cxSSViewInfo.h"
#include "platform/spreadsheet/cxSSWorkbook.h"
#include "platform/vcl/Graphics.h"

class TcxSpreadSheetBook;

class TcxSheetPainter {
public:
  explicit TcxSheetPainter(TcxSpreadSheetBook* owner) : FOwner(owner) {}
  virtual ~TcxSheetPainter() = default;
  TcxSheetPainter(const TcxSheetPainter&) = delete;
  TcxSheetPainter& operator=(const TcxSheetPainter&) = delete;

  // Paints the whole control on Canvas, in the control's client pixels:
  // the header cells (DrawHeaderCell, corner first, then the column headers
  // from the left and the row headers from the top), the cells
  // (DrawCells), the caption bar (DrawCaptionBar) and the corner between
  // the scroll bars.
  virtual void Paint(TCanvas* canvas);
  // Draws one header cell (see cxSSViewInfo.h for the indexes) raised, in
  // the header colour or, for a selected row or column, the selected-header
  // colour, with its caption in the header font; then excludes its
  // rectangle from the clip.
  virtual void DrawHeaderCell(Integer h, Integer v);
  // The background, fills, grid lines, merged cells, texts and the
  // selection of the cells area.
  virtual void DrawCells();
  virtual void DrawCaptionBar();

  TcxSpreadSheetBook* Owner() const { return FOwner; }
  // The canvas of the paint under way (nullptr outside Paint).
  TCanvas* Canvas() const { return FCanvas; }
  const TcxSSViewInfo& ViewInfo() const;

protected:
  // Draws the content of the cell at Row, Col of the active page inside
  // Bounds, clipped to Clip (a text may run over empty neighbours).
  void DrawCellText(Integer row, Integer col, const TRect& bounds, const TRect& clip);

private:
  TcxSpreadSheetBook* FOwner;
  TCanvas* FCanvas = nullptr;
  Integer FFontStyle = -1;  // the style whose font the canvas holds
  TRect FCellsClip;         // the cells area inside the paint's clip
};

// What makes the painter of a control ("the painter class").
using TcxSheetPainterClass = std::function<std::unique_ptr<TcxSheetPainter>(TcxSpreadSheetBook* owner)>;
template <class TPainter>
TcxSheetPainterClass cxSSPainterClass() {
  return [](TcxSpreadSheetBook* owner) { return std::make_unique<TPainter>(owner); };
}

// ---- what a cell shows -------------------------------------------------------

// The text a cell shows: its value in its number format (general: the
// general number text; fixed and percent with their decimals; date, time
// and both in the short formats), TRUE or FALSE, an error's text; with
// ShowFormulas a formula cell shows its formula with the "=".
WideString cxSSCellDisplayText(const TcxSSWorkbook& book, Integer page, Integer row, Integer col, bool showFormulas);
// The alignment a cell is drawn with: its own, or for the general one
// numbers right, Booleans and errors centred, other texts (and formulas
// shown as formulas) left.
TcxSSHorzAlign cxSSEffectiveAlignment(const TcxSSWorkbook& book, Integer page, Integer row, Integer col,
                                      bool showFormulas);
// A palette colour (0xRRGGBB) as a window-layer colour.
TColor cxSSPaletteToColor(Cardinal rgb);
