// The cell palette and colour items: the palette's cells and frame, a click
// reporting its pending cell once, and in a pop-up menu the cell under the
// pointer drawn hot and chosen, beside a colour item with its swatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolbar/TBXCellItems.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"
#include "tests/platform/toolbar/ToolbarFixture.h"

namespace {

class CellItemsTest : public ToolbarTest {};

TEST_F(CellItemsTest, CellsFrameAndClicks) {
  auto* cells = new TTBXCellPalette(Form.get());
  cells->SetGrid(7, 4, 24, 18);
  EXPECT_EQ(cells->GridSize().cx, 7 * 24 + 4);
  EXPECT_EQ(cells->GridSize().cy, 4 * 18 + 4);
  struct TCellCase {
    Integer X, Y;
    bool Inside;
    Integer Col, Row;
  };
  for (const TCellCase& k : {TCellCase{2, 2, true, 0, 0}, {25, 19, true, 0, 0}, {26, 2, true, 1, 0},
                             {2 + 7 * 24 - 1, 2 + 4 * 18 - 1, true, 6, 3}, {1, 5, false, 0, 0},
                             {5, 1, false, 0, 0}, {2 + 7 * 24, 5, false, 0, 0}, {5, 2 + 4 * 18, false, 0, 0}}) {
    Integer col = -1, row = -1;
    EXPECT_EQ(cells->CellAt({k.X, k.Y}, col, row), k.Inside) << k.X << "," << k.Y;
    if (k.Inside) EXPECT_EQ(std::make_pair(col, row), std::make_pair(k.Col, k.Row));
  }
  const TRect r = cells->CellRect(6, 3);
  EXPECT_EQ(std::make_pair(r.Left, r.Top), std::make_pair(2 + 6 * 24, 2 + 3 * 18));
  std::vector<std::pair<Integer, Integer>> chosen;
  Integer clicks = 0;
  cells->OnCellClick = [&](Integer Col, Integer Row) { chosen.emplace_back(Col, Row); };
  cells->OnClick = [&](TObject*) { ++clicks; };
  // The pending cell is chosen once; a click without one, or outside the
  // grid, chooses no cell; a disabled item nothing at all.
  cells->SetPendingCell(3, 1);
  cells->Click();
  cells->Click();
  cells->SetPendingCell(7, 0);
  cells->Click();
  cells->SetEnabled(false);
  cells->SetPendingCell(0, 0);
  cells->Click();
  EXPECT_EQ(chosen, (std::vector<std::pair<Integer, Integer>>{{3, 1}}));
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(cells->CellHint(0, 0), WideString());
  cells->OnCellHint = [](Integer Col, Integer Row) { return Col == 1 && Row == 2 ? WideString(u"one-two") : WideString(); };
  EXPECT_EQ(cells->CellHint(1, 2), u"one-two");
}

TEST_F(CellItemsTest, AMenuDrawsTheHotCellAndChoosesTheCellUnderThePointer) {
  auto* menu = new TSpTBXPopupMenu(Form.get());
  auto* swatch = new TTBXColorItem(Form.get());
  swatch->SetCaption(u"Red");
  swatch->SetColor(static_cast<TColor>(0x0000FF));
  menu->Items()->Add(swatch);
  auto* cells = new TTBXCellPalette(Form.get());
  cells->SetGrid(3, 2, 20, 16);
  menu->Items()->Add(cells);
  std::vector<std::string> drawn;
  cells->OnDrawCell = [&](TCanvas* Canvas, const TRect& Cell, Integer Col, Integer Row, bool Hot) {
    FillRectColor(Canvas, Cell, clWhite);
    if (Hot) drawn.push_back(std::to_string(Col) + "," + std::to_string(Row));
  };
  std::vector<std::pair<Integer, Integer>> chosen;
  cells->OnCellClick = [&](Integer Col, Integer Row) { chosen.emplace_back(Col, Row); };
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path folder =
      dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "toolbar-screenshots";
  std::filesystem::create_directories(folder);
  const std::string shot = (folder / "cell-items.png").string();
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(p, nullptr);
    const TRect r = p->ItemRect(cells);
    EXPECT_EQ(r.Width() >= 3 * 20 + 4 && r.Height() == 2 * 16 + 4, true) << r.Width() << "x" << r.Height();
    VclTest::MouseMove(p, r.Left + 2 + 2 * 20 + 5, r.Top + 2 + 16 + 5);
    EXPECT_EQ(std::make_pair(cells->HotCol(), cells->HotRow()), std::make_pair(2, 1));
    drawn.clear();
    EXPECT_TRUE(VclTest::GrabPng(p, shot));
    // Only that cell is drawn hot, however often the menu is painted.
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "2,1"), static_cast<std::ptrdiff_t>(drawn.size()));
    VclTest::Click(p, r.Left + 2 + 20 + 3, r.Top + 2 + 3);
  });
  menu->Popup(100, 100);
  EXPECT_EQ(chosen, (std::vector<std::pair<Integer, Integer>>{{1, 0}}));
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

// A menu's items and a palette's cells show their hints as a toolbar's
// items do: after the hint pause, below the item or cell.
TEST_F(CellItemsTest, AMenuShowsTheHintsOfItsItemsAndCells) {
  auto* menu = new TSpTBXPopupMenu(Form.get());
  auto* swatch = new TTBXColorItem(Form.get());
  swatch->SetCaption(u"Red");
  swatch->SetHint(u"The red of the palette");
  menu->Items()->Add(swatch);
  auto* plain = new TSpTBXItem(Form.get());
  plain->SetCaption(u"Plain");
  menu->Items()->Add(plain);
  auto* cells = new TTBXCellPalette(Form.get());
  cells->SetGrid(3, 2, 20, 16);
  cells->OnCellHint = [](Integer Col, Integer Row) {
    return Row == 1 ? WideString(u"cell ") + static_cast<char16_t>(u'0' + Col) : WideString();
  };
  menu->Items()->Add(cells);
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(p, nullptr);
    // The menu closes however the checks end.
    struct TClose {
      TTBPopupWindow* Popup;
      ~TClose() { Popup->SetModalResult(mrCancel); }
    } close{p};
    auto shown = [p] { return p->ItemHintWindow() != nullptr && p->ItemHintWindow()->Visible(); };
    const TRect item = p->ItemRect(swatch);
    VclTest::MouseMove(p, Centre(item).X, Centre(item).Y);
    VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause() - 1));
    EXPECT_FALSE(shown());
    VclTest::AdvanceClock(1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(p->ItemHintWindow()->HintText(), u"The red of the palette");
    EXPECT_EQ(p->ItemHintWindow()->Top(), p->ClientToScreen({item.Left, item.Bottom}).Y + 2);
    EXPECT_TRUE(p->Visible()) << "the hint leaves the menu open";
    // An item without a hint hides it at once.
    const TRect other = p->ItemRect(plain);
    VclTest::MouseMove(p, Centre(other).X, Centre(other).Y);
    EXPECT_FALSE(shown());
    // The cell under the pointer has its own, below the cell; moving to
    // the next cell shows that one's.
    const TRect grid = p->ItemRect(cells);
    const TRect cell = cells->CellRect(2, 1);
    VclTest::MouseMove(p, grid.Left + cell.Left + 3, grid.Top + cell.Top + 3);
    VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause()));
    ASSERT_TRUE(shown());
    EXPECT_EQ(p->ItemHintWindow()->HintText(), u"cell 2");
    const char* dir = std::getenv("VX_SCREENSHOTS");
    const std::filesystem::path folder =
        dir != nullptr ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "toolbar-screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(VclTest::GrabPng(p->ItemHintWindow(), (folder / "menu-cell-hint.png").string()));
    EXPECT_EQ(p->ItemHintWindow()->Top(), p->ClientToScreen({0, grid.Top + cell.Bottom}).Y + 2);
    VclTest::MouseMove(p, grid.Left + cell.Left - 20 + 3, grid.Top + cell.Top + 3);
    EXPECT_FALSE(shown());
    VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause()));
    ASSERT_TRUE(shown());
    EXPECT_EQ(p->ItemHintWindow()->HintText(), u"cell 1");
    // Cells without a hint show none; the hint hides after the hide pause.
    VclTest::MouseMove(p, grid.Left + cells->CellRect(1, 0).Left + 3, grid.Top + cells->CellRect(1, 0).Top + 3);
    EXPECT_FALSE(shown());
    VclTest::MouseMove(p, grid.Left + cell.Left + 3, grid.Top + cell.Top + 3);
    VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause()));
    ASSERT_TRUE(shown());
    VclTest::AdvanceClock(static_cast<Cardinal>(SpTBXItemHintHidePause()));
    EXPECT_FALSE(shown());
  });
  menu->Popup(100, 100);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
