// The control's geometry as arithmetic: where the bars, headers and cells
// lie for each combination of shown parts, the header cells' rectangles,
// captions and selection, the rectangles of cells and ranges in and out of
// view, and the hit test.
#include <gtest/gtest.h>

#include "SheetFixture.h"
#include "platform/spreadsheet/cxSSViewInfo.h"

namespace {

TcxSSViewParams Params(bool headers, bool captionBar, bool horz, bool vert) {
  TcxSSViewParams p;
  p.ClientWidth = 500;
  p.ClientHeight = 300;
  p.ShowHeaders = headers;
  p.ShowCaptionBar = captionBar;
  p.HorzScrollBar = horz;
  p.VertScrollBar = vert;
  p.ColumnWidth = [](Integer col) { return col == 1 ? 120 : 80; };
  p.RowHeight = [](Integer row) { return row == 2 ? 30 : 17; };
  p.TabTextWidths = {40, 60, 30};
  p.Selection = TcxSSRange{1, 1, 2, 3};  // B2:C4
  return p;
}

TEST(SheetViewInfo, TheBarsHeadersAndCellsForEachCombinationOfShownParts) {
  struct Case {
    bool Headers, CaptionBar, Horz, Vert;
    TRect Cells, CaptionBar_, HorzBar, VertBar;
  };
  const Case cases[] = {
      {true, true, true, true, {50, 18, 483, 283}, {0, 283, 289, 300}, {289, 283, 483, 300}, {483, 0, 500, 283}},
      {true, false, true, true, {50, 18, 483, 283}, {}, {0, 283, 483, 300}, {483, 0, 500, 283}},
      {true, true, false, false, {50, 18, 500, 283}, {0, 283, 500, 300}, {}, {}},
      {false, false, false, false, {0, 0, 500, 300}, {}, {}, {}},
      {false, false, false, true, {0, 0, 483, 300}, {}, {}, {483, 0, 500, 300}},
  };
  for (const Case& c : cases) {
    TcxSSViewInfo vi;
    vi.Calculate(Params(c.Headers, c.CaptionBar, c.Horz, c.Vert));
    EXPECT_EQ(vi.CellsRect(), c.Cells);
    EXPECT_EQ(vi.CaptionBarRect(), c.CaptionBar_);
    EXPECT_EQ(vi.HorzScrollRect(), c.HorzBar);
    EXPECT_EQ(vi.VertScrollRect(), c.VertBar);
    EXPECT_EQ(vi.SizeGripRect().IsEmpty(), !(c.Vert && (c.Horz || c.CaptionBar)));
  }
}

TEST(SheetViewInfo, ColumnsRowsTabsAndHeaderCells) {
  TcxSSViewInfo vi;
  TcxSSViewParams p = Params(true, true, true, true);
  p.TopRow = 1;
  vi.Calculate(p);
  // Columns from A at 50: A 80, B 120, C 80 ... until the cells' right edge.
  ASSERT_GE(vi.Columns().size(), 5u);
  EXPECT_EQ(vi.Columns()[1].Index, 1);
  EXPECT_EQ(vi.Columns()[1].Start, 130);
  EXPECT_EQ(vi.Columns()[2].Start, 250);
  EXPECT_EQ(vi.Columns().back().Index, 4);  // E starts at 410 and ends past 483
  EXPECT_EQ(vi.FullyVisibleColumns(), 4);
  // Rows from row 2 (index 1): its 17, row 3's 30.
  EXPECT_EQ(vi.Rows()[0].Index, 1);
  EXPECT_EQ(vi.Rows()[1].Start, 35);
  EXPECT_EQ(vi.Rows()[2].Start, 65);
  EXPECT_EQ(vi.RowStart(0), -1);
  // Tabs: text width plus 16, one after the other from 2.
  ASSERT_EQ(vi.Tabs().size(), 3u);
  EXPECT_EQ(vi.Tabs()[1].Bounds, (TRect{58, 283, 134, 299}));

  struct Header {
    Integer H, V;
    TRect Rect;
    const char* Caption;
    bool Selected;
  };
  const Header headers[] = {
      {0, 0, {0, 0, 50, 18}, "", false},      {1, 0, {50, 0, 130, 18}, "A", false},
      {2, 0, {130, 0, 250, 18}, "B", true},   {3, 0, {250, 0, 330, 18}, "C", true},
      {5, 0, {410, 0, 483, 18}, "E", false},  {6, 0, {}, "F", false},
      {0, 2, {0, 18, 50, 35}, "2", true},     {0, 3, {0, 35, 50, 65}, "3", true},
      {0, 5, {0, 82, 50, 99}, "5", false},    {0, 1, {}, "1", false},
      {1, 1, {}, "", false},
  };
  for (const Header& h : headers) {
    EXPECT_EQ(vi.HeaderCellRect(h.H, h.V), h.Rect) << h.H << "," << h.V;
    EXPECT_EQ(U(vi.HeaderCaption(h.H, h.V)), h.Caption);
    EXPECT_EQ(vi.IsHeaderSelected(h.H, h.V), h.Selected) << h.H << "," << h.V;
  }
  TcxSSViewInfo hidden;
  hidden.Calculate(Params(false, true, true, true));
  EXPECT_TRUE(hidden.HeaderCellRect(1, 0).IsEmpty());
}

TEST(SheetViewInfo, RangesInAndOutOfViewAndTheHitTest) {
  TcxSSViewInfo vi;
  TcxSSViewParams p = Params(true, true, true, true);
  p.TopRow = 2;
  p.LeftCol = 1;
  vi.Calculate(p);
  TRect r;
  ASSERT_TRUE(vi.CellRect(2, 1, r));
  EXPECT_EQ(r, (TRect{50, 18, 170, 48}));
  // A range that starts left of and above the view: its rectangle reaches
  // out, far enough that a frame around it stays out of view.
  ASSERT_TRUE(vi.RangeRect(TcxSSRange{0, 0, 2, 3}, r));
  EXPECT_EQ(r.Left, -30);
  EXPECT_LT(r.Top, vi.CellsRect().Top - 2);
  EXPECT_EQ(r.Right, 250);
  EXPECT_EQ(r.Bottom, 65);
  EXPECT_FALSE(vi.CellRect(0, 0, r));
  EXPECT_FALSE(vi.CellRect(200, 1, r));

  struct Hit {
    TPoint At;
    TcxSSHitTestKind Kind;
    Integer Page, Row, Col;
    bool Edge;
  };
  const Hit hits[] = {
      {{60, 30}, htCell, -1, 2, 1, false},       {{200, 50}, htCell, -1, 3, 2, false},
      {{100, 5}, htColHeader, -1, -1, 1, false}, {{169, 5}, htColHeader, -1, -1, 1, true},
      {{172, 5}, htColHeader, -1, -1, 1, true},  {{20, 30}, htRowHeader, -1, 2, -1, false},
      {{20, 47}, htRowHeader, -1, 2, -1, true},  {{20, 5}, htNone, -1, -1, -1, false},
      {{10, 290}, htPageTab, 0, -1, -1, false},  {{100, 290}, htPageTab, 1, -1, -1, false},
      {{250, 290}, htNone, -1, -1, -1, false},   {{490, 100}, htNone, -1, -1, -1, false},
  };
  for (const Hit& h : hits) {
    const TcxSSHitTest t = vi.HitTest(h.At);
    EXPECT_EQ(t.Kind, h.Kind) << h.At.X << "," << h.At.Y;
    EXPECT_EQ(t.Page, h.Page) << h.At.X << "," << h.At.Y;
    EXPECT_EQ(t.Row, h.Row) << h.At.X << "," << h.At.Y;
    EXPECT_EQ(t.Col, h.Col) << h.At.X << "," << h.At.Y;
    EXPECT_EQ(t.Edge, h.Edge) << h.At.X << "," << h.At.Y;
  }
}

}  // namespace
