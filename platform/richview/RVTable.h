// Tables: a grid of rows and columns whose cells are item lists. Merged cells
// span rows and columns from their top-left cell; the cells they cover are
// absent (nullptr).
#pragma once

#include <memory>
#include <vector>

#include "platform/richview/RVData.h"

class TGraphic;

enum TRVItemBackgroundStyle : Byte { rvbsColor, rvbsStretched, rvbsTiled, rvbsCentered };
enum TRVCellVAlign : Byte { rvcTop, rvcMiddle, rvcBottom, rvcVDefault };

class TRVTableCellData : public TCustomRVData {
public:
  TRVTableCellData();
  ~TRVTableCellData() override;

  Integer ColSpan = 1, RowSpan = 1;
  TRVColor Color = rvclNone;
  TRVColor BorderColor = rvclNone;
  TRVColor BorderLightColor = rvclNone;
  Integer BestWidth = 0;  // below 0 a percentage, above 0 pixels, 0 automatic
  Integer BestHeight = 0;
  TRVCellVAlign VAlign = rvcVDefault;
  Byte VisibleBorders = rvsideAll;
  std::unique_ptr<TGraphic> BackgroundImage;
  TRVItemBackgroundStyle BackgroundStyle = rvbsColor;
};

class TRVTableItemInfo {
public:
  // Every cell gets one empty text item in style 0, paragraph 0.
  TRVTableItemInfo(Integer RowCount, Integer ColCount);
  ~TRVTableItemInfo();
  TRVTableItemInfo(const TRVTableItemInfo&) = delete;
  TRVTableItemInfo& operator=(const TRVTableItemInfo&) = delete;

  Integer RowCount() const noexcept { return FRowCount; }
  Integer ColCount() const noexcept { return FColCount; }
  // The cell at Row, Col, or nullptr where a merge covers it. Raises
  // ERichViewError for a position outside the grid.
  TRVTableCellData* Cells(Integer Row, Integer Col) const;
  // Merges the rectangle starting at Row, Col: the top-left cell spans it and
  // takes the items of the cells it covers (each as a paragraph of its own,
  // empty cells adding nothing). Raises ERichViewError when the rectangle
  // leaves the grid or cuts through an earlier merge.
  void MergeCells(Integer Row, Integer Col, Integer ColSpan, Integer RowSpan);
  // Replaces the cell at Row, Col by Cell, or makes it absent (nullptr): for
  // the readers of the stored forms, which check spans with CheckSpans.
  void SetCell(Integer Row, Integer Col, std::unique_ptr<TRVTableCellData> Cell);
  // Raises ERichViewError unless every absent cell is covered by exactly one
  // span and every span stays inside the grid and covers only absent cells.
  void CheckSpans() const;

  Integer BestWidth = 0;  // below 0 a percentage, above 0 pixels, 0 automatic
  TRVColor Color = rvclNone;
  TRVColor BorderColor = rvclBlack;
  TRVColor BorderLightColor = rvclNone;
  TRVColor CellBorderColor = rvclBlack;
  TRVColor CellBorderLightColor = rvclNone;
  Integer BorderWidth = 1, CellBorderWidth = 1;
  Integer CellHSpacing = 2, CellVSpacing = 2;
  Integer BorderHSpacing = 2, BorderVSpacing = 2;
  Integer CellPadding = 1;
  std::unique_ptr<TGraphic> BackgroundImage;
  TRVItemBackgroundStyle BackgroundStyle = rvbsColor;

private:
  Integer FRowCount, FColCount;
  std::vector<std::unique_ptr<TRVTableCellData>> FCells;  // row by row
};
