// A menu item of colour cells: eight columns of five rows of the usual
// colours. A click on a cell makes its colour the item's Color; every change
// of Color fires OnChange.
#pragma once

#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Graphics.h"

class TTBXColorPalette : public TTBCustomItem {
  VX_CLASS(TTBXColorPalette, TTBCustomItem)
  explicit TTBXColorPalette(TComponent* AOwner);
  TTBItemKind ItemKind() const override { return ikColorPalette; }

  static constexpr Integer ColCount = 8, RowCount = 5;
  // A cell's side in pixels, its colour swatch inset by 3 on each side.
  static constexpr Integer CellSize = 18;

  TColor Color() const noexcept { return FColor; }
  // OnChange when the colour differs.
  void SetColor(TColor Value);
  // The colour of a cell; clNone outside the grid.
  static TColor CellColor(Integer Col, Integer Row);
  // The cell at a point of the item (from its top-left corner); false
  // outside every cell.
  static bool CellAt(TPoint Point, Integer& Col, Integer& Row);
  // The cell holding Color; false when none does.
  bool SelectedCell(Integer& Col, Integer& Row) const;

  // The cell the next Click chooses (a view sets it from the pointer).
  void SetPendingCell(Integer Col, Integer Row) noexcept {
    FPendingCol = Col;
    FPendingRow = Row;
  }
  // Takes the pending cell's colour, then the item's OnClick.
  void Click() override;

  TNotifyEvent OnChange;

private:
  TColor FColor = clNone;
  Integer FPendingCol = -1, FPendingRow = -1;
};
