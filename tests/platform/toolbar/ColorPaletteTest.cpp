// The colour palette item: its cells, its colour and change event, and a
// cell chosen with the mouse in a pop-up menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/toolbar/TBXColorPalette.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"
#include "tests/platform/toolbar/ToolbarFixture.h"

namespace {

class ColorPaletteTest : public ToolbarTest {};

TEST_F(ColorPaletteTest, CellsColourAndChanges) {
  auto* palette = new TTBXColorPalette(Form.get());
  std::vector<TColor> changes;
  // The handler reads the colour back from the palette, so the list shows that OnChange fires
  // after the new colour is in place.
  palette->OnChange = [&](TObject*) { changes.push_back(palette->Color()); };
  struct TCellCase {
    Integer X, Y;
    bool Inside;
    Integer Col, Row;
  };
  constexpr Integer s = TTBXColorPalette::CellSize;
  // Cells are half-open: s - 1 still belongs to column 0 and s starts column 1. With 8 columns and
  // 5 rows, 8 * s and 5 * s are the first positions outside.
  for (const TCellCase& k : {TCellCase{0, 0, true, 0, 0}, {s - 1, s - 1, true, 0, 0}, {s, 0, true, 1, 0},
                             {8 * s - 1, 5 * s - 1, true, 7, 4}, {8 * s, 0, false, 0, 0}, {0, 5 * s, false, 0, 0},
                             {-1, 3, false, 0, 0}}) {
    Integer col = -1, row = -1;
    EXPECT_EQ(TTBXColorPalette::CellAt({k.X, k.Y}, col, row), k.Inside) << k.X << "," << k.Y;
    if (k.Inside) EXPECT_EQ(std::make_pair(col, row), std::make_pair(k.Col, k.Row));
  }
  EXPECT_EQ(TTBXColorPalette::CellColor(0, 0), clBlack);
  EXPECT_EQ(TTBXColorPalette::CellColor(7, 4), clWhite);
  EXPECT_EQ(TTBXColorPalette::CellColor(8, 0), clNone);
  // Every cell a colour of its own.
  std::vector<TColor> all;
  for (Integer r = 0; r < TTBXColorPalette::RowCount; ++r)
    for (Integer c = 0; c < TTBXColorPalette::ColCount; ++c) all.push_back(TTBXColorPalette::CellColor(c, r));
  // std::unique finds only neighbouring equal values, so the colours are sorted first. It returns
  // the end when no two are equal.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
  // Setting the colour it has fires nothing.
  palette->SetColor(clNone);
  EXPECT_TRUE(changes.empty());
  palette->SetColor(clRed);
  Integer col = -1, row = -1;
  EXPECT_TRUE(palette->SelectedCell(col, row));
  EXPECT_EQ(TTBXColorPalette::CellColor(col, row), clRed);
  // A colour that no cell has is accepted and reported as a change, but leaves no cell selected.
  palette->SetColor(static_cast<TColor>(0x123456));
  EXPECT_FALSE(palette->SelectedCell(col, row));
  // A click chooses the pending cell once; a disabled item chooses nothing.
  palette->SetPendingCell(3, 2);
  palette->Click();
  palette->Click();
  // Two entries come from SetColor and one from the first click. The second click finds no pending
  // cell and adds nothing.
  EXPECT_EQ(changes, (std::vector<TColor>{clRed, static_cast<TColor>(0x123456), TTBXColorPalette::CellColor(3, 2)}));
  palette->SetEnabled(false);
  palette->SetPendingCell(0, 0);
  palette->Click();
  EXPECT_EQ(palette->Color(), TTBXColorPalette::CellColor(3, 2));
}

TEST_F(ColorPaletteTest, AMenuChoosesTheCellUnderThePointer) {
  auto* menu = new TSpTBXPopupMenu(Form.get());
  auto* palette = new TTBXColorPalette(Form.get());
  menu->Items()->Add(palette);
  Integer clicks = 0;
  palette->OnClick = [&](TObject*) { ++clicks; };
  // The answer is set up before Popup, which runs the menu modally, so the checks after Popup see
  // the result of the click.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(p, nullptr);
    const TRect r = p->ItemRect(palette);
    EXPECT_GE(r.Width(), 8 * TTBXColorPalette::CellSize);
    EXPECT_GE(r.Height(), 5 * TTBXColorPalette::CellSize);
    constexpr Integer s = TTBXColorPalette::CellSize;
    // The grid starts 2 pixels inside the item's rectangle, an offset that CellAt itself does not
    // include. Half a cell more aims at the middle of column 5, row 1.
    VclTest::Click(p, r.Left + 2 + 5 * s + s / 2, r.Top + 2 + 1 * s + s / 2);
  });
  menu->Popup(100, 100);
  EXPECT_EQ(palette->Color(), TTBXColorPalette::CellColor(5, 1));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
