// The pickers of the editor windows that are drawn rather than listed: the
// text colour bar under the editor, and the grid palettes of the smileys and
// the quick bullets.
#pragma once

#include <functional>
#include <vector>

#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/Controls.h"

// The named colours as a strip of swatches between two arrow buttons: a
// left click picks the text colour, a right click the background colour.
class TNoteTextColorBar : public TCustomControl {
  VX_CLASS(TNoteTextColorBar, TCustomControl)
  explicit TNoteTextColorBar(TComponent* AOwner);

  static constexpr Integer SwatchWidth = 12;
  static constexpr Integer SwatchPitch = 14;
  // Width of each arrow button; the swatches lie between the two.
  static constexpr Integer ArrowWidth = 14;
  static constexpr Integer ScrollStep = 4;

  std::vector<TColor> Colors;
  // The swatch of this colour carries the white frame.
  TColor MarkedColor = clNone;
  Integer FirstIndex() const noexcept { return FFirstIndex; }
  void SetFirstIndex(Integer Value);
  // Where swatch Index shows (empty when it is not shown).
  TRect SwatchRect(Integer Index) const;
  TRect LeftArrowRect() const;
  TRect RightArrowRect() const;
  // The colour index under a point, -1 for none.
  Integer SwatchAt(Integer X, Integer Y) const;
  bool LeftEnabled() const { return FFirstIndex > 0; }
  // Swatches are cut off at the right end.
  bool RightEnabled() const;
  void ScrollLeft();
  void ScrollRight();

  // A swatch was clicked: its colour, and whether for the background.
  std::function<void(TColor Color, bool Background)> OnPick;
  // After an arrow button was pressed.
  TNotifyEvent OnArrow;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
  Integer FFirstIndex = 0;
};

// Cells of one size in rows and columns; each drawn with a frame in the
// shadow colour on the window colour (the highlight colour under the
// pointer), with what OnDrawCell adds centred in it.
class TRichCellPalette : public TCustomControl {
  VX_CLASS(TRichCellPalette, TCustomControl)
  explicit TRichCellPalette(TComponent* AOwner);

  // Sets the cells and the control's size to fit them.
  void SetGrid(Integer Columns, Integer Rows, Integer CellWidth, Integer CellHeight);
  Integer Columns() const noexcept { return FColumns; }
  Integer Rows() const noexcept { return FRows; }
  TRect CellRect(Integer Row, Integer Column) const;
  // False outside the cells.
  bool CellAt(Integer X, Integer Y, Integer& Row, Integer& Column) const;
  // The cell under the pointer, -1 when none (row x columns + column).
  Integer HotCell() const noexcept { return FHotCell; }

  std::function<void(TCanvas* Canvas, const TRect& Cell, Integer Row, Integer Column)> OnDrawCell;
  std::function<void(Integer Row, Integer Column)> OnCellClick;

protected:
  void Paint() override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;

private:
  Integer FColumns = 1, FRows = 1, FCellWidth = 16, FCellHeight = 16;
  Integer FHotCell = -1;
};

// A toolbar that lets its owner draw over its items (the colour buttons'
// bars).
class TPaintOverToolbar : public TSpTBXToolbar {
  VX_CLASS(TPaintOverToolbar, TSpTBXToolbar)
  using TSpTBXToolbar::TSpTBXToolbar;
  std::function<void(TCanvas* Canvas)> OnPaintOver;

protected:
  void Paint() override;
};
