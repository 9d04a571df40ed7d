/*
 * Keeps a table's cells in one vector, row by row, where a null slot stands for a place covered by
 * a merge. The constructor fills each slot, MergeCells moves covered content to the top-left cell
 * and empties the slots, and Cells reads a slot after a range check. SetCell changes a slot
 * without looking at spans, so CheckSpans belongs after the last SetCell, when the grid is
 * complete.
 */
#include "platform/richview/RVTable.h"

#include "platform/rtl/Format.h"
#include "platform/vcl/Graphics.h"

TRVTableCellData::TRVTableCellData() = default;
TRVTableCellData::~TRVTableCellData() = default;

TRVTableItemInfo::TRVTableItemInfo(Integer RowCount, Integer ColCount) : FRowCount(RowCount), FColCount(ColCount) {
  if (RowCount <= 0 || ColCount <= 0) throw ERichViewError("A table needs at least one row and one column");
  // The counts are known to be positive here, and each is widened before the multiplication so
  // that the product is not computed in Integer.
  FCells.resize(static_cast<std::size_t>(RowCount) * static_cast<std::size_t>(ColCount));
  for (auto& cell : FCells) {
    cell = std::make_unique<TRVTableCellData>();
    cell->AddNLW(WideString(), 0, 0);
  }
}

TRVTableItemInfo::~TRVTableItemInfo() = default;

TRVTableCellData* TRVTableItemInfo::Cells(Integer Row, Integer Col) const {
  if (Row < 0 || Row >= FRowCount || Col < 0 || Col >= FColCount)
    throw ERichViewError(Format("Cell (%d, %d) is outside the table", {Row, Col}));
  // With 3 columns, row 1 and column 2 give slot 1 * 3 + 2 = 5.
  return FCells[static_cast<std::size_t>(Row) * static_cast<std::size_t>(FColCount) + static_cast<std::size_t>(Col)].get();
}

void TRVTableItemInfo::SetCell(Integer Row, Integer Col, std::unique_ptr<TRVTableCellData> Cell) {
  // Called for its range check alone; the slot may hold a cell or be null. Replacing a cell
  // destroys it, so pointers to it obtained from Cells end here.
  Cells(Row, Col);
  FCells[static_cast<std::size_t>(Row) * static_cast<std::size_t>(FColCount) + static_cast<std::size_t>(Col)] = std::move(Cell);
}

void TRVTableItemInfo::MergeCells(Integer Row, Integer Col, Integer ColSpan, Integer RowSpan) {
  if (ColSpan < 1 || RowSpan < 1 || Row < 0 || Col < 0 || Row + RowSpan > FRowCount || Col + ColSpan > FColCount)
    throw ERichViewError("The cells to merge leave the table");
  // The rectangle must hold whole cells: every cell in it starts and ends in it.
  for (Integer r = 0; r < FRowCount; ++r)
    for (Integer c = 0; c < FColCount; ++c) {
      const auto* cell = Cells(r, c);
      if (!cell) continue;
      const bool inside = r >= Row && r < Row + RowSpan && c >= Col && c < Col + ColSpan;
      // Two spans overlap when each starts before the other ends, in rows and in columns. If the
      // cell at (0, 0) spans columns 0 and 1, a merge starting at column 1 overlaps it but does
      // not contain it, and raises.
      const bool overlaps = r < Row + RowSpan && r + cell->RowSpan > Row && c < Col + ColSpan && c + cell->ColSpan > Col;
      const bool contained = inside && r + cell->RowSpan <= Row + RowSpan && c + cell->ColSpan <= Col + ColSpan;
      if (overlaps && !contained) throw ERichViewError("The cells to merge cut through merged cells");
    }
  auto* target = Cells(Row, Col);
  // A span reaching this slot from outside has already raised above, so null here means that no
  // span covers the slot.
  if (!target) throw ERichViewError("The cells to merge cut through merged cells");
  for (Integer r = Row; r < Row + RowSpan; ++r)
    for (Integer c = Col; c < Col + ColSpan; ++c) {
      if (r == Row && c == Col) continue;
      // Moving the pointer out makes the slot null at once. The covered cell dies at the end of
      // this pass, and its colors and other settings go with it.
      std::unique_ptr<TRVTableCellData> taken = std::move(
          FCells[static_cast<std::size_t>(r) * static_cast<std::size_t>(FColCount) + static_cast<std::size_t>(c)]);
      if (!taken) continue;
      const bool empty = taken->ItemCount() == 0 ||
                         (taken->ItemCount() == 1 && taken->GetItem(0).Kind == rvkText && taken->GetItem(0).TextLength() == 0);
      if (empty) continue;
      const bool targetEmpty = target->ItemCount() == 1 && target->GetItem(0).Kind == rvkText &&
                               target->GetItem(0).TextLength() == 0;
      // The lone empty text item is dropped so that it does not stay as a blank paragraph above
      // the moved items.
      if (targetEmpty) target->Clear();
      while (taken->ItemCount() > 0) {
        TRVItemPtr item = taken->ExtractItem(0);
        target->InsertItem(target->ItemCount(), std::move(item));
      }
    }
  target->ColSpan = ColSpan;
  target->RowSpan = RowSpan;
}

// Each present cell marks the slots of its span, its own included. In a grid of one row and two
// columns, a first cell with ColSpan 2 passes if the second slot is null and raises if it holds a
// cell.
void TRVTableItemInfo::CheckSpans() const {
  std::vector<Byte> covered(FCells.size(), 0);
  for (Integer r = 0; r < FRowCount; ++r)
    for (Integer c = 0; c < FColCount; ++c) {
      const auto* cell = Cells(r, c);
      if (!cell) continue;
      // Has to come before the marking loops, whose indexes rely on the span staying inside the
      // grid.
      if (cell->RowSpan < 1 || cell->ColSpan < 1 || r + cell->RowSpan > FRowCount || c + cell->ColSpan > FColCount)
        throw ERichViewError("A merged cell leaves its table");
      for (Integer rr = r; rr < r + cell->RowSpan; ++rr)
        for (Integer cc = c; cc < c + cell->ColSpan; ++cc) {
          auto& mark = covered[static_cast<std::size_t>(rr) * static_cast<std::size_t>(FColCount) + static_cast<std::size_t>(cc)];
          if (mark || ((rr != r || cc != c) && Cells(rr, cc))) throw ERichViewError("Merged cells overlap");
          mark = 1;
        }
    }
  // A present cell has marked itself, so an unmarked slot is a null one that no span reaches.
  for (Byte mark : covered)
    if (!mark) throw ERichViewError("A table cell is neither present nor merged");
}
