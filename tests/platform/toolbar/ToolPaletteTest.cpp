// The tool palette: its size from the cells, the cell under a point, hot
// tracking, and clicks that the owner may refuse.
#include <gtest/gtest.h>

#include "platform/toolbar/TBXToolPalette.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"
#include "tests/platform/toolbar/ToolbarFixture.h"

namespace {

// Uses the shared fixture without choosing the recording theme, since these checks read the
// palette's own state and its events.
class ToolPaletteTest : public ToolbarTest {};

TEST_F(ToolPaletteTest, CellsFollowTheImageSizeAndClicksReportColumnAndRow) {
  auto* palette = new TTBXToolPalette(Form.get());
  palette->SetParent(Form.get());
  // The size comes back through the two references. A 16 pixel image gives a 20 pixel cell, 4 more
  // each way, so 20 columns are 400 wide and 10 rows are 200 high.
  palette->OnCalcImageSize = [](TTBXToolPalette*, TCanvas*, Integer& W, Integer& H) {
    W = 16;
    H = 16;
  };
  palette->SetColCount(20);
  palette->SetRowCount(10);
  EXPECT_EQ(palette->Width(), 20 * 20);
  EXPECT_EQ(palette->Height(), 10 * 20);
  Integer col = -1, row = -1;
  struct TCase {
    Integer X, Y, Col, Row;
    bool Inside;
  };
  // The points sit on cell edges: 19 / 20 = 0 is still the first column, 20 / 20 = 1 starts the
  // next, and 399, 199 gives the last cell 19, 9.
  for (const TCase& c : {TCase{0, 0, 0, 0, true}, TCase{19, 19, 0, 0, true}, TCase{20, 0, 1, 0, true},
                         TCase{399, 199, 19, 9, true}, TCase{400, 10, 0, 0, false}, TCase{-1, 5, 0, 0, false}}) {
    const bool inside = palette->CellAt(c.X, c.Y, col, row);
    EXPECT_EQ(inside, c.Inside) << c.X << "," << c.Y;
    if (inside) {
      EXPECT_EQ(col, c.Col);
      EXPECT_EQ(row, c.Row);
    }
  }
  std::vector<std::pair<Integer, Integer>> drawn, clicked;
  palette->OnDrawCellImage = [&](TTBXToolPalette*, TCanvas* C, const TRect& R, Integer Col, Integer Row, bool, bool Hot,
                                 bool) {
    drawn.push_back({Col, Row});
    C->Brush()->SetColor(Hot ? clRed : clWhite);
    C->FillRect(R);
  };
  // Rows 0 to 4 are accepted, so the click in row 1 below selects and the one in row 9 does not.
  palette->OnCellClick = [&](TTBXToolPalette*, Integer& Col, Integer& Row, bool& Allow) {
    clicked.push_back({Col, Row});
    Allow = Row < 5;
  };
  ShowForm();
  PaintNow(palette);
  // PaintNow grabs the control twice and showing the form may paint it too, so the count is a
  // multiple of 20 * 10 = 200.
  ASSERT_GE(drawn.size(), 200u);
  EXPECT_EQ(drawn.size() % 200, 0u) << "every paint draws every cell";
  EXPECT_EQ(drawn[199], (std::pair<Integer, Integer>{19, 9}));
  VclTest::MouseMove(palette, 45, 25);
  EXPECT_EQ(palette->HotCol(), 2);
  EXPECT_EQ(palette->HotRow(), 1);
  VclTest::Click(palette, 45, 25);
  EXPECT_EQ(palette->SelectedCol(), 2);
  EXPECT_EQ(palette->SelectedRow(), 1);
  // 5 / 20 = 0 and 185 / 20 = 9. The handler still hears of this click, so clicked grows to two.
  VclTest::Click(palette, 5, 185);
  ASSERT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[1], (std::pair<Integer, Integer>{0, 9}));
  EXPECT_EQ(palette->SelectedRow(), 1) << "a refused cell is not chosen";
}

}  // namespace
