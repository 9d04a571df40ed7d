/*
 * Maps cells, points and colours onto each other through one fixed table and keeps the chosen
 * colour. Click looks up the pending cell, SetColor stores its colour and fires OnChange, and the
 * inherited Click comes last.
 */
#include "platform/toolbar/TBXColorPalette.h"

namespace {

// RGB in the TColor byte order (red in the low byte), row by row: darks,
// strong colours, brights, lights and pastels, the greys at the right.
constexpr TColor PaletteColors[TTBXColorPalette::RowCount][TTBXColorPalette::ColCount] = {
    {0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333},
    {0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080},
    {0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999},
    {0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0},
    {0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF},
};

}  // namespace

TTBXColorPalette::TTBXColorPalette(TComponent* AOwner) : TTBCustomItem(AOwner) {}

void TTBXColorPalette::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
  if (OnChange) OnChange(this);
}

TColor TTBXColorPalette::CellColor(Integer Col, Integer Row) {
  // Click relies on this guard: with no pending cell it asks for (-1, -1) and gets clNone.
  if (Col < 0 || Col >= ColCount || Row < 0 || Row >= RowCount) return clNone;
  return PaletteColors[Row][Col];
}

bool TTBXColorPalette::CellAt(TPoint Point, Integer& Col, Integer& Row) {
  if (Point.X < 0 || Point.Y < 0) return false;
  Col = Point.X / CellSize;
  Row = Point.Y / CellSize;
  // Col and Row are meaningful only on true: x = 150 sets Col to 8, one past the last column.
  return Col < ColCount && Row < RowCount;
}

bool TTBXColorPalette::SelectedCell(Integer& Col, Integer& Row) const {
  // The outputs serve as loop counters, so a failed search leaves them at 8 and 5.
  for (Row = 0; Row < RowCount; ++Row)
    for (Col = 0; Col < ColCount; ++Col)
      if (PaletteColors[Row][Col] == FColor) return true;
  return false;
}

void TTBXColorPalette::Click() {
  if (!Enabled()) return;
  const TColor chosen = CellColor(FPendingCol, FPendingRow);
  FPendingCol = FPendingRow = -1;
  if (chosen != clNone) SetColor(chosen);
  TTBCustomItem::Click();
}
