// Menu items that draw more than a caption: a colour item, whose swatch
// stands where its image would, and a cell palette, a grid of cells its
// owner draws and names, a click on a cell reported with its column and row.
#pragma once

#include <functional>

#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Graphics.h"

class TTBXColorItem : public TSpTBXItem {
  VX_CLASS(TTBXColorItem, TSpTBXItem)
  using TSpTBXItem::TSpTBXItem;
  // clNone: no swatch.
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);

private:
  TColor FColor = clNone;
};

class TTBXCellPalette : public TTBCustomItem {
  VX_CLASS(TTBXCellPalette, TTBCustomItem)
  using TTBCustomItem::TTBCustomItem;

  // The frame around the grid, in pixels.
  static constexpr Integer Margin = 2;
  Integer ColCount() const noexcept { return FColCount; }
  Integer RowCount() const noexcept { return FRowCount; }
  Integer CellWidth() const noexcept { return FCellWidth; }
  Integer CellHeight() const noexcept { return FCellHeight; }
  void SetGrid(Integer Cols, Integer Rows, Integer CellW, Integer CellH);
  // The item's size with its frame.
  TSize GridSize() const noexcept;
  // A cell's rectangle from the item's top-left corner.
  TRect CellRect(Integer Col, Integer Row) const noexcept;
  // The cell at a point from the item's top-left corner; false on the frame
  // or outside.
  bool CellAt(TPoint Point, Integer& Col, Integer& Row) const noexcept;
  // The cell under the pointer (-1, -1 none), drawn hot.
  Integer HotCol() const noexcept { return FHotCol; }
  Integer HotRow() const noexcept { return FHotRow; }
  void SetHotCell(Integer Col, Integer Row);
  // The hint of a cell (empty without OnCellHint).
  WideString CellHint(Integer Col, Integer Row) const;

  // The cell the next Click chooses (a view sets it from the pointer).
  void SetPendingCell(Integer Col, Integer Row) noexcept {
    FPendingCol = Col;
    FPendingRow = Row;
  }
  // OnCellClick with the pending cell when there is one, then OnClick.
  void Click() override;

  std::function<void(TCanvas* Canvas, const TRect& Cell, Integer Col, Integer Row, bool Hot)> OnDrawCell;
  std::function<WideString(Integer Col, Integer Row)> OnCellHint;
  std::function<void(Integer Col, Integer Row)> OnCellClick;

private:
  Integer FColCount = 1, FRowCount = 1, FCellWidth = 16, FCellHeight = 16;
  Integer FHotCol = -1, FHotRow = -1;
  Integer FPendingCol = -1, FPendingRow = -1;
};
