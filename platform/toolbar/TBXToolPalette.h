// The tool palette: a grid of cells, each drawn by its owner (an image of
// a list, a colour), with the cell under the mouse highlighted and a click
// reported with its column and row. A drop-down picker shows one in a
// popup panel.
#pragma once

#include <functional>

#include "platform/vcl/Controls.h"

class TCanvas;
class TTBXToolPalette;

using TTBXPaletteCalcImageSizeEvent =
    std::function<void(TTBXToolPalette* Sender, TCanvas* Canvas, Integer& AWidth, Integer& AHeight)>;
using TTBXPaletteDrawCellEvent =
    std::function<void(TTBXToolPalette* Sender, TCanvas* Canvas, const TRect& ARect, Integer ACol, Integer ARow,
                       bool Selected, bool HotTrack, bool Enabled)>;
using TTBXPaletteCellClickEvent = std::function<void(TTBXToolPalette* Sender, Integer& ACol, Integer& ARow, bool& Allow)>;

class TTBXToolPalette : public TCustomControl {
  VX_CLASS(TTBXToolPalette, TCustomControl)
  explicit TTBXToolPalette(TComponent* AOwner);

  Integer ColCount() const noexcept { return FColCount; }
  Integer RowCount() const noexcept { return FRowCount; }
  void SetColCount(Integer Value);
  void SetRowCount(Integer Value);
  // The cell size OnCalcImageSize gives (16 by 16 without it), and the
  // margin around each image.
  void CellSize(Integer& W, Integer& H);
  static constexpr Integer CellMargin = 2;
  // The size the whole grid takes.
  void FitToCells();
  // The cell at a point of the control; false outside every cell.
  bool CellAt(Integer X, Integer Y, Integer& ACol, Integer& ARow);
  TRect CellRect(Integer ACol, Integer ARow);
  // The hot cell (-1, -1 for none) and the last chosen one.
  Integer HotCol() const noexcept { return FHotCol; }
  Integer HotRow() const noexcept { return FHotRow; }
  Integer SelectedCol() const noexcept { return FSelCol; }
  Integer SelectedRow() const noexcept { return FSelRow; }

  TTBXPaletteCalcImageSizeEvent OnCalcImageSize;
  TTBXPaletteDrawCellEvent OnDrawCellImage;
  TTBXPaletteCellClickEvent OnCellClick;

protected:
  void Paint() override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;

private:
  Integer FColCount = 1, FRowCount = 1;
  Integer FHotCol = -1, FHotRow = -1;
  Integer FSelCol = -1, FSelRow = -1;
};
