/*
 * Checks the contact grid's behaviour from its defaults and layouts through extent, bars,
 * selection and painting to mouse, wheel, panning and keys. The fixture shows a form with a 300 x
 * 200 grid whose handlers write to a log and to counters, and the tests read the order and number
 * of events from these. Input goes through VclTest, and time passes by AdvanceClock, so double
 * clicks, the wheel's glide and panning can be checked to the millisecond. Many coordinates rest
 * on Fill, which lays cards of 100 x 80 in rows of two, at x = 10 and 120 and y = 10, 100, 190 and
 * so on. A painting fixture adds pictures of the grid whose pixels are compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixContactGrid.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/RangeBars.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/WinApi.h"
#include "tests/controls/SolidPng.h"
#include "tests/controls/ThemeFixture.h"

namespace {

// The using lines take over the constructors and make CreateParams callable from a test.
struct Probe : TplixContactGrid {
  using TplixContactGrid::TplixContactGrid;
  using TplixContactGrid::CreateParams;
};

// The expand arrows as the program's resources: 9 x 7 triangles in Color
// (pointing up or down) on transparent ground, or solid blocks.
void RegisterArrows(bool Solid) {
  // Static, so the bytes handed to RegisterResource by pointer outlive this call.
  static std::vector<Byte> blobs[2];
  for (Integer k = 0; k < 2; ++k) {
    TBitmap32 b;
    b.SetSize(9, 7);
    b.Clear(0);
    const TColor32 color = k == 0 ? 0xFF00FFFF : 0xFFFF00FF;
    for (Integer y = 0; y < 7; ++y)
      for (Integer x = 0; x < 9; ++x) {
        // The tip, row 0, is 1 pixel wide; row 3 reaches 3 * 4 / 6 = 2 pixels to either side, and
        // row 6 reaches 4, the full 9. The second arrow counts its rows from the bottom. Solid
        // blocks have a colour of their own per arrow, so a test can tell which one was drawn.
        const Integer row = k == 0 ? y : 6 - y;  // the width grows away from the tip
        if (Solid || std::abs(x - 4) <= row * 4 / 6) b.SetPixel(x, y, Solid ? color : 0xFF404040);
      }
    TMemoryStream s;
    b.SavePngToStream(s);
    blobs[k].assign(static_cast<const Byte*>(s.Memory()), static_cast<const Byte*>(s.Memory()) + s.Size());
  }
  RegisterResource("PNGGRAPHIC", "HMART_ARROWUP", blobs[0].data(), blobs[0].size());
  RegisterResource("PNGGRAPHIC", "HMART_ARROWDN", blobs[1].data(), blobs[1].size());
}

class CardGridTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(50, 50, 600, 450);
    // Owned by the form, so the pointer is valid until TearDown resets Form.
    Grid = new TplixContactGrid(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 300, 200);
    Grid->OnModified = [this](TObject*) { ++Modified; };
    Grid->OnDoubleClick = [this](TObject*) { Log.push_back("double"); };
    Grid->OnFocusedCellChanged = [this](TObject*) { Log.push_back("focused"); };
    Grid->OnMouseClickUp = [this](TObject*, TMouseButton, TShiftState, Integer X, Integer Y, TcgCellObject* Cell) {
      Log.push_back("up");
      UpCell = Cell;
      UpPoint = {X, Y};
    };
    Grid->OnPickingCell = [this](TObject*) { Log.push_back("pick"); };
    Grid->OnScroll = [this](TObject*) { ++Scrolls; };
    // The line is null when the link belongs to a card's picture and not to a data line.
    Grid->OnLaunchHyperLink = [this](TObject*, const WideString& URL, TcgCellObject* Cell, TPcgCellData Line) {
      Log.push_back("link");
      Links.push_back(URL);
      LinkCell = Cell;
      LinkLine = Line;
    };
    Form->Show();
    VclTest::RunPostedMessages();
  }
  void TearDown() override {
    // Takes the grid down too, while the base fixture is still set up.
    Form.reset();
    ThemeTest::TearDown();
  }
  // Cards 100 x Height in rows, arranged and shown.
  void Fill(Integer Count, Integer Height = 80) {
    // In the 300 wide grid a third card of 100 would end at 230 + 100 = 330, so the rows hold two.
    // Even indexes are on the left, odd ones on the right, and card i has its top at 10 + (i / 2)
    // * (Height + 10).
    Grid->DefaultCellHeight = Height;
    for (Integer i = 0; i < Count; ++i) Grid->AddCell(-1, -1, false);
    Grid->ArrangeCells(true);
    Grid->UpdateView();
  }
  // Presses and releases well apart from any earlier press.
  void Click(Integer X, Integer Y, TShiftState Shift = {}, TMouseButton Button = mbLeft) {
    // More than the 500 ms double-click time, so two calls in a row are two ordinary clicks.
    VclTest::AdvanceClock(1000);
    VclTest::Click(Grid, X, Y, Button, Shift);
  }
  void Paint() {
    // The picture is thrown away. Tests with data lines or pictures paint first and read LineTop
    // and HeaderHeight afterwards.
    TBitmap32 b;
    b.SetSize(Grid->Width(), Grid->Height());
    Grid->PaintToBitmap(&b, false);
  }
  std::vector<bool> Selection() const {
    std::vector<bool> out;
    // Reads the flags on the cards themselves. SelectedCount is kept separately and can differ
    // until RecountSelected is called.
    for (const auto& c : Grid->Cells()) out.push_back(c->Selected);
    return out;
  }
  Integer Vert() const { return Grid->VertPosition(); }

  std::unique_ptr<TForm> Form;
  TplixContactGrid* Grid = nullptr;
  Integer Modified = 0;
  Integer Scrolls = 0;
  std::vector<std::string> Log;
  std::vector<WideString> Links;
  TcgCellObject* UpCell = nullptr;
  // Relative to the card's corner when a card was hit, otherwise in content coordinates.
  TPoint UpPoint;
  TcgCellObject* LinkCell = nullptr;
  TcgCellData* LinkLine = nullptr;
};

TEST_F(CardGridTest, DefaultsOfTheGrid) {
  // Has neither owner nor parent and is not shown, so the values below must come from construction
  // alone.
  TplixContactGrid g(nullptr);
  EXPECT_EQ(g.Orientation, 0);
  EXPECT_FALSE(g.FixedColumns);
  EXPECT_EQ(g.ColumnCount(), 0);
  EXPECT_EQ(g.LeftMargin, 10);
  EXPECT_EQ(g.RightMargin, 10);
  EXPECT_EQ(g.TopMargin, 10);
  EXPECT_EQ(g.BottomMargin, 10);
  EXPECT_EQ(g.HorzSpacing, 10);
  EXPECT_EQ(g.VertSpacing, 10);
  EXPECT_TRUE(g.AutoArrange);
  EXPECT_FALSE(g.AutoHeight);
  EXPECT_EQ(g.DefaultCellWidth, 100);
  EXPECT_EQ(g.DefaultCellHeight, 200);
  EXPECT_EQ(g.DefaultHeaderColor, 0xFFFFFF00u);
  EXPECT_EQ(g.DefaultBodyColor, Color32(ThemeWindow));
  EXPECT_EQ(g.DefaultFrameColor, 0xFF000000u);
  EXPECT_EQ(g.DefaultFrameWidth, 2);
  EXPECT_TRUE(g.DefaultShowFrame);
  EXPECT_FALSE(g.DefaultShadow);
  EXPECT_EQ(g.DefaultShadowColor, 0xFF7F7F7Fu);
  EXPECT_EQ(g.DefaultShadowOffsetX, 5);
  EXPECT_EQ(g.DefaultShadowOffsetY, 5);
  EXPECT_EQ(g.DefaultShadowBlur, 5);
  EXPECT_EQ(g.DefaultShadowAlpha, 128);
  EXPECT_TRUE(g.AllowResizeLeft && g.AllowResizeTop && g.AllowResizeRight && g.AllowResizeBottom);
  EXPECT_FALSE(g.ResizeAllCells);
  EXPECT_FALSE(g.RememberCellWidth);
  EXPECT_FALSE(g.PaintWhileMoving);
  EXPECT_TRUE(g.ShowSelection);
  EXPECT_TRUE(g.AutoHideScrollBars);
  EXPECT_TRUE(g.ShowHorzScrollBar);
  EXPECT_EQ(g.BackgroundColor, Color32(ThemeBtnFace));
  EXPECT_TRUE(g.BackgroundBitmap()->Empty());
  EXPECT_EQ(g.BackgroundMode, 0);
  EXPECT_TRUE(g.ShowBackgroundBitmap);
  EXPECT_FALSE(g.ShowGrid);
  EXPECT_EQ(g.GridSize, 10);
  EXPECT_FALSE(g.SnapToGrid);
  EXPECT_EQ(g.SnapDistance, 5);
  EXPECT_FALSE(g.ShowExpandButtons);
  EXPECT_FALSE(g.PickMode);
  EXPECT_FALSE(g.Locked);
  EXPECT_EQ(g.CellCount(), 0);
  EXPECT_EQ(g.FocusedCell(), nullptr);
  EXPECT_EQ(g.HotCell(), nullptr);
  EXPECT_EQ(g.SelectedCount(), 0);
  EXPECT_EQ(g.VertScrollBar()->Width(), 11);
  EXPECT_EQ(g.HorzScrollBar()->Height(), 11);
  EXPECT_EQ(g.VertScrollBar()->Kind(), sbVertical);
  EXPECT_EQ(g.HorzScrollBar()->Kind(), sbHorizontal);
  EXPECT_EQ(g.VertScrollBar()->ButtonColor(), ThemeBtnFace);
  EXPECT_EQ(g.VertScrollBar()->BorderColor(), ThemeBtnShadow);
  EXPECT_EQ(g.VertScrollBar()->HighLightColor(), ThemeBtnHighlight);
  EXPECT_EQ(g.VertScrollBar()->Style(), rbsDefault);
  Probe p(nullptr);
  TCreateParams params;
  p.CreateParams(params);
  EXPECT_EQ(params.WinClassName, "MINDMAPOBJ");
}

TEST_F(CardGridTest, NewGridsAndClearingResetTheCardCounter) {
  Grid->AddCell(0, 0, false);
  Grid->AddCell(0, 0, false);
  EXPECT_EQ(Grid->Cell(1)->ID, 2);
  // The counter belongs to the grid: this one starts at 1 although the first has already given out
  // 2.
  TplixContactGrid other(nullptr);
  EXPECT_EQ(other.AddCell(0, 0, false)->ID, 1);
  Grid->Clear();
  EXPECT_EQ(Grid->AddCell(0, 0, false)->ID, 1);
}

TEST_F(CardGridTest, AddCellCentresANewCardWithTheGridDefaults) {
  Grid->DefaultHeaderColor = 0xFF112233;
  Grid->DefaultBodyColor = 0xFF445566;
  Grid->DefaultFrameColor = 0xFF778899;
  Grid->DefaultFrameWidth = 3;
  Grid->DefaultShowFrame = false;
  Grid->DefaultShadow = true;
  Grid->DefaultShadowColor = 0xFF010203;
  Grid->DefaultShadowOffsetX = 7;
  Grid->DefaultShadowOffsetY = 8;
  Grid->DefaultShadowBlur = 9;
  Grid->DefaultShadowAlpha = 99;
  // An X of -1 asks for the centred place on both axes, which is why the 40 has no effect.
  TcgCellObject* c = Grid->AddCell(-1, 40, false);
  EXPECT_EQ(c->Left, 100);  // (300 - 100) div 2
  // The 75 is not the card's height, which is 200; 125 div 2 gives 62.
  EXPECT_EQ(c->Top, 62);    // (200 - 75) div 2; Y is ignored
  EXPECT_EQ(c->Title, u"Cell 1");
  EXPECT_EQ(c->Width, 100);
  EXPECT_EQ(c->Height, 200);
  EXPECT_EQ(c->TitleFont->Name(), MainThemeFontName);
  EXPECT_EQ(c->TitleFont->Size(), MainThemeFontSize + 2);
  EXPECT_TRUE(c->TitleFont->Style().Empty());
  EXPECT_EQ(c->DescriptionFont->Name(), MainThemeFontName);
  EXPECT_EQ(c->DescriptionFont->Size(), MainThemeFontSize);
  EXPECT_TRUE(c->Description.empty());
  EXPECT_EQ(c->HeaderColor, 0xFF112233u);
  EXPECT_EQ(c->BodyColor, 0xFF445566u);
  EXPECT_EQ(c->FrameColor, 0xFF778899u);
  EXPECT_EQ(c->FrameWidth, 3);
  EXPECT_FALSE(c->ShowFrame);
  EXPECT_TRUE(c->Shadow);
  EXPECT_EQ(c->ShadowColor, 0xFF010203u);
  EXPECT_EQ(c->ShadowOffsetX, 7);
  EXPECT_EQ(c->ShadowOffsetY, 8);
  EXPECT_EQ(c->ShadowBlur, 9);
  EXPECT_EQ(c->ShadowAlpha, 99);
  EXPECT_EQ(c->FooterColor, 0xFFBFBFBFu);
  EXPECT_FALSE(c->ShowFooter);
  EXPECT_EQ(c->HeaderImageIndex, 0);
  EXPECT_EQ(c->HeaderImageIndex2, -1);
  EXPECT_FALSE(c->Moving);
  // At a given place, at the end or at the front.
  TcgCellObject* d = Grid->AddCell(5, 6, false);
  EXPECT_EQ(d->Left, 5);
  EXPECT_EQ(d->Top, 6);
  EXPECT_EQ(d->Title, u"Cell 2");
  TcgCellObject* e = Grid->AddCell(0, 0, true);
  // The number follows the order of creation, not the place in the list: this card is first in the
  // grid and still the third made.
  EXPECT_EQ(e->Title, u"Cell 3");
  ASSERT_EQ(Grid->CellCount(), 3);
  EXPECT_EQ(Grid->Cell(0), e);
  EXPECT_EQ(Grid->Cell(1), c);
  EXPECT_EQ(Grid->Cell(2), d);
}

TEST_F(CardGridTest, SnappingRoundsToTheGridAndTheSecondRuleWins) {
  struct Case {
    Integer Grid, Distance, In, Out;
  };
  // A value moves to a grid line no farther away than the distance. With 10 and 5, 15 is equally
  // near to 10 and 20, and the upper line wins. With 8 and 3, 12 is 4 from both 8 and 16 and
  // stays, while 13 is 3 from 16 and moves there.
  const Case cases[] = {{10, 5, 13, 10}, {10, 5, 17, 20}, {10, 5, 15, 20}, {10, 5, 20, 20}, {10, 2, 13, 13},
                        {10, 2, 11, 10}, {10, 2, 19, 20}, {8, 3, 11, 8},   {8, 3, 12, 12},  {8, 3, 13, 16}};
  for (const Case& c : cases) {
    Grid->GridSize = c.Grid;
    Grid->SnapDistance = c.Distance;
    EXPECT_EQ(Grid->SnapPoint({c.In, 0}).X, c.Out) << c.Grid << "/" << c.Distance << ": " << c.In;
    EXPECT_EQ(Grid->SnapPoint({0, c.In}).Y, c.Out);
  }
  // A grid of no size snaps nothing.
  Grid->GridSize = 0;
  EXPECT_EQ(Grid->SnapPoint({13, 17}).X, 13);
  Grid->GridSize = 10;
  Grid->SnapDistance = 5;
  Grid->SnapToGrid = true;
  // Both coordinates are snapped when a card is added at a given place: 13 goes to 10 and 17 to
  // 20.
  TcgCellObject* c = Grid->AddCell(13, 17, false);
  EXPECT_EQ(c->Left, 10);
  EXPECT_EQ(c->Top, 20);
}

TEST_F(CardGridTest, RowsWrapButARowsFirstCardNever) {
  Grid->DefaultCellHeight = 50;
  for (Integer i = 0; i < 5; ++i) Grid->AddCell(-1, -1, false);
  // The tallest card sets the next row's top: 10 + 70 + 10 = 90 for card 2, although card 0 is
  // just 50 high.
  Grid->Cell(1)->Height = 70;
  // Wraps once to x = 10 and stays there, reaching past the edge. Card 4 then finds no room beside
  // it and starts the row at 150 + 50 + 10 = 210.
  Grid->Cell(3)->Width = 400;  // wider than the grid
  Grid->ArrangeCells(false);
  struct Place {
    Integer Left, Top;
  };
  // Client 300: a card ending past 300 + 10 - 10 starts a new row.
  const Place expected[] = {{10, 10}, {120, 10}, {10, 90}, {10, 150}, {10, 210}};
  for (Integer i = 0; i < 5; ++i) {
    EXPECT_EQ(Grid->Cell(i)->Left, expected[i].Left) << i;
    EXPECT_EQ(Grid->Cell(i)->Top, expected[i].Top) << i;
  }
  // Exactly fitting: x + Width + LeftMargin = client width + RightMargin.
  Grid->SetBounds(0, 0, 310, 200);
  for (Integer i = 0; i < 3; ++i) Grid->Cell(i)->Width = 90;
  Grid->ArrangeCells(false);
  EXPECT_EQ(Grid->Cell(2)->Left, 210);
  EXPECT_EQ(Grid->Cell(2)->Top, 10);
}

TEST_F(CardGridTest, ColumnsFlowDownAndWrapRight) {
  Grid->Orientation = 1;
  Grid->DefaultCellHeight = 50;
  for (Integer i = 0; i < 5; ++i) Grid->AddCell(-1, -1, false);
  // The widest card sets the next column's left: 10 + 130 + 10 = 150. Card 2 wraps because 130 +
  // 50 + 10 = 190 is beyond 180.
  Grid->Cell(1)->Width = 130;
  // Too high for the grid at whatever place, it wraps once to the top of a new column at 150 + 100
  // + 10 = 260 and stays there.
  Grid->Cell(4)->Height = 300;
  Grid->ArrangeCells(false);
  // Bottom limit 200 - 20 = 180: y + Height + TopMargin beyond it wraps.
  struct Place {
    Integer Left, Top;
  };
  const Place expected[] = {{10, 10}, {10, 70}, {150, 10}, {150, 70}, {260, 10}};
  for (Integer i = 0; i < 5; ++i) {
    EXPECT_EQ(Grid->Cell(i)->Left, expected[i].Left) << i;
    EXPECT_EQ(Grid->Cell(i)->Top, expected[i].Top) << i;
  }
  // Other orientations arrange nothing.
  Grid->Orientation = 2;
  // An odd place that no layout would give, so that a rearrangement would show.
  Grid->Cell(0)->Left = 77;
  Grid->ArrangeCells(false);
  EXPECT_EQ(Grid->Cell(0)->Left, 77);
}

TEST_F(CardGridTest, FixedColumnsAreAMasonryWall) {
  Grid->SetBounds(0, 0, 400, 300);
  Grid->FixedColumns = true;
  Grid->SetColumnCount(4);
  for (Integer i = 0; i < 6; ++i) Grid->AddCell(-1, -1, false);
  // Heights differ so that the columns end at different places: card 4 goes under card 0 at 10 +
  // 50 + 10 = 70, card 5 under card 1 at 10 + 60 + 10 = 80.
  const Integer heights[] = {50, 60, 70, 80, 90, 100};
  for (Integer i = 0; i < 6; ++i) Grid->Cell(i)->Height = heights[i];
  Grid->ArrangeCells(false);
  // (400 - 20) div 4 - 10 = 85 is below 100: (400 - 20) div 3 - 10 = 116,
  // still in four columns.
  const Integer lefts[] = {10, 136, 262, 388, 10, 136};
  const Integer tops[] = {10, 10, 10, 10, 70, 80};
  for (Integer i = 0; i < 6; ++i) {
    EXPECT_EQ(Grid->Cell(i)->Width, 116) << i;
    EXPECT_EQ(Grid->Cell(i)->Left, lefts[i]) << i;
    EXPECT_EQ(Grid->Cell(i)->Top, tops[i]) << i;
  }
  // Three columns: 116 at once.
  Grid->SetColumnCount(3);
  Grid->ArrangeCells(false);
  EXPECT_EQ(Grid->Cell(2)->Width, 116);
  EXPECT_EQ(Grid->Cell(3)->Left, 10);
  EXPECT_EQ(Grid->Cell(3)->Top, 70);
  // One column stays as narrow as it comes out.
  Grid->SetBounds(0, 0, 100, 300);
  Grid->SetColumnCount(1);
  Grid->ArrangeCells(false);
  // (100 - 20) div 1 - 10 = 70 is below 100 too, but with a single column there is no second try,
  // as it would divide by 0.
  EXPECT_EQ(Grid->Cell(0)->Width, 70);
  EXPECT_EQ(Grid->Cell(1)->Top, 70);
  // Fixed columns need Orientation 0 and a column count.
  Grid->SetColumnCount(0);
  Grid->ArrangeCells(false);
  // With no column count the cards go into rows, which leave widths alone, so the 70 from the last
  // arrangement remains.
  EXPECT_EQ(Grid->Cell(0)->Width, 70);
}

TEST_F(CardGridTest, ColumnCountIsLimitedTo1000) {
  Grid->SetColumnCount(1000);
  EXPECT_EQ(Grid->ColumnCount(), 1000);
  Grid->SetColumnCount(5000);
  EXPECT_EQ(Grid->ColumnCount(), 1000);
  Grid->FixedColumns = true;
  // Wide enough that 1000 columns come out at 299 - 10 = 289 and the rule for narrow columns stays
  // out of play.
  Grid->SetBounds(0, 0, 300000, 200);
  Grid->DefaultCellHeight = 20;
  for (Integer i = 0; i < 1002; ++i) Grid->AddCell(0, 0, false);
  Grid->ArrangeCells(false);
  // Card 1001 starts the second round of the 1000 columns.
  EXPECT_EQ(Grid->Cell(999)->Top, 10);
  EXPECT_EQ(Grid->Cell(1000)->Left, 10);
  // Below card 0 in the first column: 10 + 20 + 10 = 40.
  EXPECT_EQ(Grid->Cell(1000)->Top, 40);
  EXPECT_EQ(Grid->Cell(1001)->Left, Grid->Cell(1)->Left);
}

TEST_F(CardGridTest, RemeasuringUsesAutoHeight) {
  Fill(2, 150);
  // With AutoHeight off, even a remeasuring arrangement keeps the height that was set.
  Grid->ArrangeCells(true);
  EXPECT_EQ(Grid->Cell(0)->Height, 150);
  EXPECT_EQ(Grid->MeasureCell(Grid->Cell(0)), 150);
  EXPECT_EQ(Grid->MeasureCell(nullptr), 0);
  Grid->AutoHeight = true;
  // The argument decides: without remeasuring, the height stays at 150 although AutoHeight is now
  // on.
  Grid->ArrangeCells(false);
  EXPECT_EQ(Grid->Cell(0)->Height, 150);
  Grid->ArrangeCells(true);
  EXPECT_EQ(Grid->Cell(0)->Height, 24);
  Grid->Cell(1)->Description = u"Some words";
  Grid->ArrangeCells(true);
  // 24 + 15 + 10 = 49. The two additions come with the description; the card without one stays at
  // 24.
  EXPECT_EQ(Grid->Cell(1)->Height, 24 + 150 / 10 + 10);
}

TEST_F(CardGridTest, AnEmptyGridHasTheMarginsAsExtentAndNoBars) {
  Grid->UpdateView();
  // No cards, so just the closing margin is left, which is below the grid's size and keeps both
  // bars off.
  EXPECT_EQ(Grid->ExtentWidth(), 10);
  EXPECT_EQ(Grid->ExtentHeight(), 10);
  EXPECT_FALSE(Grid->VertScrollBar()->Enabled());
  EXPECT_FALSE(Grid->HorzScrollBar()->Enabled());
  EXPECT_FALSE(Grid->VertScrollBar()->Visible());
  EXPECT_FALSE(Grid->HorzScrollBar()->Visible());
  Grid->SetFocus();
  VclTest::Key(Grid, VK_HOME);
  VclTest::Key(Grid, VK_END);
  VclTest::Key(Grid, VK_DOWN);
  VclTest::Key(Grid, 'A', {ssCtrl});
  // Navigation and Ctrl+A on an empty grid must find no card to focus and so raise no event.
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Grid->FocusedCell(), nullptr);
  // Without hiding the bars stay, disabled.
  Grid->AutoHideScrollBars = false;
  Grid->UpdateView();
  EXPECT_TRUE(Grid->VertScrollBar()->Visible());
  EXPECT_FALSE(Grid->VertScrollBar()->Enabled());
}

TEST_F(CardGridTest, ExtentAndBarsFollowTheCards) {
  Fill(5);  // three rows: bottom 10 + 3 * 90 - 10 = 270
  TRect b;
  Grid->GetCellsBounds(b);
  EXPECT_EQ(b, Rect(10, 10, 220, 270));
  EXPECT_EQ(Grid->ExtentHeight(), 10 + 270 + 10);
  EXPECT_EQ(Grid->ExtentWidth(), 10 + 220 + 10);
  // Called alone, this leaves the bottom plus the margin, 270 + 10 = 280. The range that
  // UpdateScrollBars sets below has the top counted in as well, which makes 290.
  Grid->UpdateExtent();
  EXPECT_EQ(Grid->ExtentHeight(), 280);
  Grid->UpdateScrollBars();
  TRangeBar* v = Grid->VertScrollBar();
  EXPECT_TRUE(v->Enabled());
  EXPECT_TRUE(v->Visible());
  EXPECT_EQ(v->Range(), 290);
  // The increment is the grid's own height, and for the horizontal bar its width.
  EXPECT_EQ(v->Increment(), 200);
  EXPECT_FALSE(Grid->HorzScrollBar()->Visible());
  // The bars' places: the vertical one at the right from y = 1.
  EXPECT_EQ(v->BoundsRect(), Rect(289, 1, 300, 199));
  // A wide card brings the horizontal bar; both shorten each other.
  Grid->Cell(0)->Width = 400;
  // The cards are not rearranged: card 0 simply reaches over its neighbour to 10 + 400 = 410.
  Grid->UpdateView();
  TRangeBar* h = Grid->HorzScrollBar();
  EXPECT_TRUE(h->Visible());
  EXPECT_EQ(h->Range(), 10 + 410 + 10);
  EXPECT_EQ(h->Increment(), 300);
  EXPECT_EQ(h->BoundsRect(), Rect(1, 189, 288, 200));
  // With both bars shown, each stops 12 pixels short of the far side: 300 - 12 = 288 and 200 - 12
  // = 188. The 11 x 11 corner stays free.
  EXPECT_EQ(v->BoundsRect(), Rect(289, 1, 300, 188));
  // Without ShowHorzScrollBar it stays hidden.
  Grid->ShowHorzScrollBar = false;
  Grid->UpdateView();
  // Hidden but still enabled, as the content is wider than the grid.
  EXPECT_TRUE(h->Enabled());
  EXPECT_FALSE(h->Visible());
}

TEST_F(CardGridTest, UpdatingTheBarsRaisesNoScrollButTheUserDoes) {
  // Five rows: the bottom is 10 + 5 * 90 - 10 = 450 and the extent 470, so position 200 is within
  // range.
  Fill(9);
  Grid->VertScrollBar()->SetPosition(0);
  Scrolls = 0;
  // Shrinking the content pulls the position back without OnScroll.
  Grid->VertScrollBar()->SetPosition(200);
  // A position set through the bar counts as a scroll; one that the grid corrects itself does not.
  EXPECT_EQ(Scrolls, 1);
  Scrolls = 0;
  // Leaves two cards in one row with an extent of 10 + 90 + 10 = 110. That fits into 200, so the
  // bar goes off and the position must return to 0.
  Grid->SelectRange(2, 8);
  Grid->DeleteSelectedCells();
  EXPECT_EQ(Vert(), 0);
  Grid->UpdateScrollBars();
  EXPECT_EQ(Scrolls, 0);
  // A press on the bar's forward button.
  for (Integer i = 0; i < 7; ++i) Grid->AddCell(-1, -1, false);
  Grid->ArrangeCells(false);
  Grid->UpdateView();
  EXPECT_EQ(Scrolls, 0);
  TRangeBar* v = Grid->VertScrollBar();
  // The press is aimed at the middle of the button as the bar reports it. An empty rectangle would
  // send the click to a corner, hence the assertion.
  const TRect next = v->ZoneRect(zBtnNext);
  ASSERT_FALSE(next.IsEmpty());
  VclTest::Click(v, (next.Left + next.Right) / 2, (next.Top + next.Bottom) / 2);
  EXPECT_GE(Scrolls, 1);
  EXPECT_GT(Vert(), 0);
}

TEST_F(CardGridTest, ScrollPositionSurvivesRangeAndLengthChangingTogether) {
  Fill(20);
  TRangeBar* v = Grid->VertScrollBar();
  // Far beyond the range, so the bar stops at its last position.
  v->SetPosition(10000);
  const Integer end = Vert();
  ASSERT_GT(end, 0);
  // The content loses 5 pixels while the horizontal bar comes and shortens
  // the vertical one by 11: the old position is still in range.
  Grid->Cell(19)->Height -= 5;
  // Both cards of the last row have to shrink, since the extent follows the lower one.
  Grid->Cell(18)->Height -= 5;
  Grid->Cell(0)->Width = 400;
  Scrolls = 0;
  // Range and length must take effect together. The shorter range with the old length would allow
  // no more than end - 5 and cut the position on the way.
  Grid->UpdateView();
  ASSERT_TRUE(Grid->HorzScrollBar()->Visible());
  EXPECT_EQ(Vert(), end);
  // The range falls by 5 and the bar by 11, so the last position grows by 6.
  EXPECT_EQ(static_cast<Integer>(v->MaxPosition()), end + 6);
  EXPECT_EQ(Scrolls, 0);
  // The grid grows while its content widens: the horizontal position stays.
  Grid->HorzScrollBar()->SetPosition(50);
  Grid->Cell(0)->Width = 500;
  Grid->SetBounds(0, 0, 320, 200);
  EXPECT_EQ(Grid->HorzPosition(), 50);
}

TEST_F(CardGridTest, ScrollToCellShowsACardThatIsNotWhollyInView) {
  Fill(20);  // ten rows of 90
  TcgCellObject* far = Grid->Cell(9);
  // Card 9 is in the fifth row: 10 + 4 * 90 = 370.
  EXPECT_EQ(far->Top, 370);
  Grid->ScrollToCell(far);
  EXPECT_EQ(Vert(), 370);
  EXPECT_EQ(Grid->HorzPosition(), 0);
  // In view (the view reaches 5 pixels up and left): nothing moves.
  Grid->ScrollToCell(Grid->Cell(8));
  EXPECT_EQ(Vert(), 370);
  // The card above is partly out of view.
  Grid->ScrollToCell(Grid->Cell(6));
  EXPECT_EQ(Vert(), 280);
  // A card that starts within 5 pixels above the view counts as in view.
  Grid->VertScrollBar()->SetPosition(284);
  Grid->ScrollToCell(Grid->Cell(6));
  // At 284 the view is taken to start at 279, so a top of 280 is inside. At 286 it starts at 281
  // and the card has to be scrolled to.
  EXPECT_EQ(Vert(), 284);
  Grid->VertScrollBar()->SetPosition(286);
  Grid->ScrollToCell(Grid->Cell(6));
  EXPECT_EQ(Vert(), 280);
  // The last card: as far as the bar goes.
  Grid->ScrollToCell(Grid->Cell(19));
  EXPECT_EQ(Vert(), static_cast<Integer>(Grid->VertScrollBar()->MaxPosition()));
  // The last row starts at 10 + 9 * 90 = 820, which is more than the bar can reach, so the card is
  // shown lower in the view and not at its top.
  EXPECT_LT(Vert(), Grid->Cell(19)->Top);
  // Has to return without touching a card.
  Grid->ScrollToCell(nullptr);
}

TEST_F(CardGridTest, SelectionOperations) {
  Fill(5);
  Grid->SelectAll(true);
  EXPECT_EQ(Grid->SelectedCount(), 5);
  Grid->SelectAll(false);
  EXPECT_EQ(Grid->SelectedCount(), 0);
  EXPECT_EQ(Grid->FirstSelectedIndex(), -1);
  Grid->SelectRange(1, 3);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(Grid->SelectedCount(), 3);
  EXPECT_EQ(Grid->FirstSelectedIndex(), 1);
  // A reversed range selects nothing, and it also clears what the earlier range had selected.
  Grid->SelectRange(3, 1);
  EXPECT_EQ(Grid->SelectedCount(), 0);
  Grid->SetCellSelected(Grid->Cell(4), true);
  Grid->SetCellSelected(nullptr, true);
  EXPECT_EQ(Grid->SelectedCount(), 1);
  // Written past the grid, so the count stays at 1 until RecountSelected goes over the cards.
  Grid->Cell(0)->Selected = true;
  EXPECT_EQ(Grid->SelectedCount(), 1);
  Grid->RecountSelected();
  EXPECT_EQ(Grid->SelectedCount(), 2);
  EXPECT_EQ(Grid->FirstCell(), Grid->Cell(0));
  EXPECT_EQ(Grid->LastCell(), Grid->Cell(4));
  EXPECT_EQ(Grid->PrevCell(Grid->Cell(0)), nullptr);
  EXPECT_EQ(Grid->PrevCell(Grid->Cell(2)), Grid->Cell(1));
  EXPECT_EQ(Grid->NextCell(Grid->Cell(2)), Grid->Cell(3));
  EXPECT_EQ(Grid->NextCell(Grid->Cell(4)), nullptr);
  EXPECT_EQ(Grid->NextCell(nullptr), nullptr);
  EXPECT_EQ(Grid->PrevCell(nullptr), nullptr);
  // Deleting the selected cards rearranges the rest.
  TcgCellObject* kept = Grid->Cell(1);
  // The focused card is among those deleted, so the grid must let go of it and not keep a pointer
  // to a card that is gone.
  Grid->SetFocusedCell(Grid->Cell(0));
  Grid->DeleteSelectedCells();
  EXPECT_EQ(Grid->CellCount(), 3);
  EXPECT_EQ(Grid->Cell(0), kept);
  EXPECT_EQ(kept->Left, 10);
  EXPECT_EQ(Grid->SelectedCount(), 0);
  EXPECT_EQ(Grid->FocusedCell(), nullptr);
  // Clearing resets the background as well.
  Grid->SelectAll(true);
  Grid->BackgroundBitmap()->SetSize(4, 4);
  Grid->BackgroundMode = 2;
  Grid->Clear();
  EXPECT_EQ(Grid->CellCount(), 0);
  EXPECT_EQ(Grid->SelectedCount(), 0);
  EXPECT_TRUE(Grid->BackgroundBitmap()->Empty());
  // Clearing does not restore the constructor's values: a new grid has the button-face colour and
  // shows its background bitmap.
  EXPECT_EQ(Grid->BackgroundColor, Color32(ThemeWindow));
  EXPECT_EQ(Grid->BackgroundMode, 0);
  EXPECT_FALSE(Grid->ShowBackgroundBitmap);
  EXPECT_EQ(Grid->ExtentHeight(), 10);
}

// ---- painting ------------------------------------------------------------------------

class CardGridPaintTest : public CardGridTest {
protected:
  // ForScreen adds the corner square between the bars. Without it the picture is as for printing.
  std::unique_ptr<TBitmap32> Shot(bool ForScreen = false) {
    auto b = std::make_unique<TBitmap32>();
    b->SetSize(Grid->Width(), Grid->Height());
    Grid->PaintToBitmap(b.get(), ForScreen);
    return b;
  }
  // A 4 x 3 bitmap: red with a blue top-left pixel.
  void Pattern() {
    // The single blue pixel marks the corner of a tile, so a test can tell where tiles begin and
    // whether the bitmap was stretched.
    TBitmap32& p = *Grid->BackgroundBitmap();
    p.SetSize(4, 3);
    p.Clear(0xFFFF0000);
    p.SetPixel(0, 0, 0xFF0000FF);
  }
};

TEST_F(CardGridPaintTest, BackgroundColour) {
  Grid->BackgroundColor = 0xFF336699;
  EXPECT_EQ(Shot()->Pixel(50, 50), 0xFF336699u);
  // Pure white stands for the theme's window colour. It is looked up when painting, so the picture
  // follows the change of theme below without the property being set again.
  Grid->BackgroundColor = 0xFFFFFFFF;
  EXPECT_EQ(Shot()->Pixel(50, 50), Color32(ThemeWindow));
  SetThemeColor(RGB(0xC0, 0xD0, 0xE0));
  EXPECT_EQ(Shot()->Pixel(50, 50), Color32(ThemeWindow));
}

TEST_F(CardGridPaintTest, BackgroundModes) {
  Pattern();
  Fill(12);
  Grid->VertScrollBar()->SetPosition(7);
  // 0: tiles fixed to the content, so they scroll (7 = 2 * 3 + 1); right
  // of the cards.
  Grid->BackgroundMode = 0;
  auto b = Shot();
  EXPECT_EQ(b->Pixel(232, 2), 0xFF0000FFu);
  EXPECT_EQ(b->Pixel(236, 5), 0xFF0000FFu);
  EXPECT_EQ(b->Pixel(232, 0), 0xFFFF0000u);
  EXPECT_EQ(b->Pixel(233, 2), 0xFFFF0000u);
  // The others do not scroll: the cards go out of the way.
  for (const auto& c : Grid->Cells()) c->Top += 2000;
  // Brings the extent up to date after the cards were moved by hand.
  Grid->UpdateView();
  // 1: from the corner, not scrolling.
  Grid->BackgroundMode = 1;
  b = Shot();
  EXPECT_EQ(b->Pixel(0, 0), 0xFF0000FFu);
  // The next tile begins one bitmap size, 4 x 3, further on.
  EXPECT_EQ(b->Pixel(4, 3), 0xFF0000FFu);
  EXPECT_EQ(b->Pixel(0, 2), 0xFFFF0000u);
  // 2: centred once.
  Grid->BackgroundMode = 2;
  b = Shot();
  // (300 - 4) div 2 = 148 and (200 - 3) div 2 = 98. The bitmap covers x 148 to 151 and y 98 to
  // 100, so 152 is already background.
  EXPECT_EQ(b->Pixel(148, 98), 0xFF0000FFu);
  EXPECT_EQ(b->Pixel(151, 100), 0xFFFF0000u);
  EXPECT_EQ(b->Pixel(0, 0), Grid->BackgroundColor);
  EXPECT_EQ(b->Pixel(152, 100), Grid->BackgroundColor);
  // 3: stretched over everything.
  Grid->BackgroundMode = 3;
  b = Shot();
  // Stretched, the blue pixel covers about 75 x 66 pixels at the top left, and (10, 10) lies well
  // inside it.
  EXPECT_EQ(b->Pixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(b->Pixel(299, 199), 0xFFFF0000u);
  EXPECT_EQ(b->Pixel(0, 199), 0xFFFF0000u);
  // Not shown.
  Grid->ShowBackgroundBitmap = false;
  EXPECT_EQ(Shot()->Pixel(299, 199), Grid->BackgroundColor);
}

TEST_F(CardGridPaintTest, GridLinesScrollWithTheContent) {
  Grid->BackgroundColor = 0xFFFFFFFF;
  const TColor32 white = Color32(ThemeWindow);
  Grid->ShowGrid = true;
  auto b = Shot();
  // Lines run at multiples of GridSize, 0 included, so (5, 5) lies between them.
  EXPECT_NE(b->Pixel(5, 0), white);
  EXPECT_NE(b->Pixel(5, 10), white);
  EXPECT_NE(b->Pixel(10, 5), white);
  EXPECT_EQ(b->Pixel(5, 5), white);
  // Blended in $10000000: a touch darker.
  EXPECT_GT(b->Pixel(5, 10) & 0xFF, 0xE0u);
  EXPECT_EQ(b->Pixel(5, 10), b->Pixel(15, 20));
  Fill(12);
  Grid->VertScrollBar()->SetPosition(3);
  b = Shot();
  EXPECT_NE(b->Pixel(5, 7), white);
  EXPECT_EQ(b->Pixel(5, 10) , white);
  Grid->GridSize = 0;
  b = Shot();
  EXPECT_EQ(b->Pixel(5, 197), white);
}

TEST_F(CardGridPaintTest, CornerSquareBetweenTheBars) {
  Grid->BackgroundColor = 0xFF102030;
  Fill(12);
  const TColor32 face = Color32(ThemeBtnFace);
  // Only the vertical bar: no square.
  EXPECT_EQ(Shot(true)->Pixel(295, 195), 0xFF102030u);
  Grid->Cell(0)->Width = 500;
  Grid->UpdateView();
  ASSERT_TRUE(Grid->HorzScrollBar()->Visible());
  auto b = Shot(true);
  // The square fills the 11 x 11 pixels from 289, 189 to the corner; the pixels just before it
  // belong to something else.
  EXPECT_EQ(b->Pixel(289, 189), face);
  EXPECT_EQ(b->Pixel(299, 199), face);
  EXPECT_NE(b->Pixel(288, 189), face);
  EXPECT_NE(b->Pixel(289, 188), face);
  // Not for printing; always without hiding.
  EXPECT_NE(Shot(false)->Pixel(295, 195), face);
  Grid->Cell(0)->Width = 100;
  Grid->AutoHideScrollBars = false;
  Grid->UpdateView();
  EXPECT_EQ(Shot(true)->Pixel(295, 195), face);
}

TEST_F(CardGridPaintTest, CardsScrollAndExpandArrowsComeFromTheResources) {
  RegisterArrows(true);
  // A new grid, because the fixture's Grid was made before the arrows were registered.
  TplixContactGrid* g = new TplixContactGrid(Form.get());
  g->SetParent(Form.get());
  g->SetBounds(0, 0, 300, 200);
  g->DefaultCellHeight = 80;
  g->DefaultShowFrame = false;
  g->AddCell(-1, -1, false);
  g->AddCell(-1, -1, false);
  g->ArrangeCells(false);
  // The two flags are set together, as a click on the expand square would leave them.
  g->Cell(1)->Expanded = false;
  g->Cell(1)->Collapsed = true;
  g->ShowExpandButtons = true;
  g->UpdateView();
  TBitmap32 b;
  b.SetSize(300, 200);
  g->PaintToBitmap(&b, false);
  // The arrow is 9 wide and ends 2 pixels before the card's right edge, here 110. The expanded
  // card shows the up arrow and the collapsed one the down arrow.
  EXPECT_EQ(b.Pixel(110 - 9 - 2, 15), 0xFF00FFFFu);
  EXPECT_EQ(b.Pixel(220 - 9 - 2, 15), 0xFFFF00FFu);
  // The body of the first card, and the same after scrolling by 30.
  EXPECT_EQ(b.Pixel(50, 80), g->DefaultBodyColor);
  g->Cell(0)->Top = 10;
  // Moved down to make the content high enough for the scroll position of 30.
  g->Cell(1)->Top = 400;
  g->UpdateView();
  g->VertScrollBar()->SetPosition(30);
  g->PaintToBitmap(&b, false);
  // Card 0 now ends at 90 - 30 = 60, so 50 is still in its body and 65 is below it.
  EXPECT_EQ(b.Pixel(50, 50), g->DefaultBodyColor);
  EXPECT_EQ(b.Pixel(50, 65), g->BackgroundColor);
}

// ---- the mouse -----------------------------------------------------------------------

TEST_F(CardGridTest, APressWithin500MsIsADoubleClickOnly) {
  Fill(4);
  Click(50, 50);
  ASSERT_EQ(Grid->FocusedCell(), Grid->Cell(0));
  Log.clear();
  VclTest::AdvanceClock(300);
  // On another card than the first press. A double click raises its event and leaves focus and
  // selection where the first press put them.
  VclTest::MouseDown(Grid, 160, 50);
  EXPECT_EQ(Log, std::vector<std::string>{"double"});
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(0));
  EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false, false}));
  // Still part of the double click: dragging and releasing after it must neither move anything nor
  // log a release.
  VclTest::MouseMove(Grid, 170, 60, {ssLeft});
  VclTest::MouseUp(Grid, 170, 60);
  EXPECT_EQ(Log, std::vector<std::string>{"double"});
  // Long after: an ordinary click again.
  VclTest::AdvanceClock(600);
  VclTest::Click(Grid, 160, 50);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(1));
  EXPECT_EQ(Log, (std::vector<std::string>{"double", "focused", "up"}));
  // 499 ms is a double click, 500 is not.
  VclTest::AdvanceClock(499);
  // The limit is exclusive, so 499 ms after the last press is the longest gap that still counts.
  VclTest::Click(Grid, 50, 50);
  EXPECT_EQ(Log.back(), "double");
  VclTest::AdvanceClock(500);
  VclTest::Click(Grid, 50, 50);
  EXPECT_EQ(Log.back(), "up");
}

TEST_F(CardGridTest, TheFirstPressIsNeverADoubleClick) {
  Fill(1);
  // Goes past the fixture's Click, whose clock step would hide a first press wrongly measured
  // against an earlier one.
  VclTest::Click(Grid, 50, 50);
  EXPECT_EQ(Log, (std::vector<std::string>{"focused", "up"}));
}

TEST_F(CardGridTest, PlainClickSelectsOneCardAndKeepsASelectedOne) {
  Fill(4);
  Click(50, 50);
  EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false, false}));
  Click(160, 140);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(3));
  EXPECT_EQ(Grid->SelectedCount(), 1);
  // A click on a card already selected keeps the whole selection.
  Grid->SelectAll(true);
  // Card 2, in the second row. It takes the focus although the selection stays as it was.
  Click(50, 140);
  EXPECT_EQ(Grid->SelectedCount(), 4);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(2));
  // An empty spot keeps the focused card and the selection.
  Click(250, 50);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(2));
  EXPECT_EQ(Grid->SelectedCount(), 4);
  // The footer does not count as a hit.
  Grid->SelectAll(false);
  Grid->Cell(0)->ShowFooter = true;
  // Inside card 0, which runs from 10 to 90, but in its footer.
  Click(50, 80);
  EXPECT_EQ(Grid->SelectedCount(), 0);
}

TEST_F(CardGridTest, CtrlFlipsEveryCardUnderThePointer) {
  // Arranging would pull the cards apart, and this test needs a and b to overlap.
  Grid->AutoArrange = false;
  TcgCellObject* a = Grid->AddCell(10, 10, false);
  TcgCellObject* b = Grid->AddCell(50, 30, false);
  TcgCellObject* c = Grid->AddCell(200, 10, false);
  for (TcgCellObject* x : {a, b, c}) x->Height = 100;
  a->Selected = true;
  Grid->RecountSelected();
  // The point lies in a, 10 to 110 across, and in b, 50 to 150 across, but not in c. So a is
  // turned off and b on.
  Click(70, 60, {ssCtrl});
  EXPECT_FALSE(a->Selected);
  EXPECT_TRUE(b->Selected);
  EXPECT_FALSE(c->Selected);
  EXPECT_EQ(Grid->SelectedCount(), 1);
  // Ctrl leaves no card focused, since several may have been flipped at once.
  EXPECT_EQ(Grid->FocusedCell(), nullptr);
  Click(70, 60, {ssCtrl});
  EXPECT_TRUE(a->Selected);
  EXPECT_FALSE(b->Selected);
  // Without Ctrl only the topmost counts.
  Click(70, 60);
  EXPECT_FALSE(a->Selected);
  EXPECT_TRUE(b->Selected);
  EXPECT_EQ(Grid->FocusedCell(), b);
}

TEST_F(CardGridTest, ShiftSelectsARange) {
  Fill(4);
  Click(50, 140);  // card 2
  Click(160, 50, {ssShift});  // card 1: before the first selected one
  // The range from the first selected card, 2, to card 1 is empty, which leaves the clicked card
  // alone.
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, false}));
  Click(160, 140, {ssShift});  // card 3
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(Grid->SelectedCount(), 3);
  // With nothing selected only the card.
  Grid->SelectAll(false);
  Click(50, 140, {ssShift});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(CardGridTest, TheTopRightSquareTogglesExpanded) {
  Fill(2);
  Grid->AutoHeight = true;
  Grid->Cell(0)->Description = u"Words";
  Grid->ArrangeCells(true);
  const Integer open = Grid->Cell(0)->Height;
  EXPECT_GT(open, 24);
  // The point is also on the top edge, where a press would otherwise resize. The square comes
  // first.
  Click(100, 12);  // on the top edge, inside the square
  EXPECT_FALSE(Grid->Cell(0)->Expanded);
  EXPECT_TRUE(Grid->Cell(0)->Collapsed);
  // A collapsed card has the height of a card without content.
  EXPECT_EQ(Grid->Cell(0)->Height, 24);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(0));
  Click(100, 12);
  EXPECT_TRUE(Grid->Cell(0)->Expanded);
  EXPECT_EQ(Grid->Cell(0)->Height, open);
}

TEST_F(CardGridTest, DraggingTheBottomEdgeResizesSelectedCards) {
  Fill(4);
  // The card need not be selected beforehand: the press selects it, and the resize then takes hold
  // of it.
  Grid->SelectAll(false);
  Modified = 0;
  VclTest::MouseMove(Grid, 50, 88);
  VclTest::AdvanceClock(1000);
  // The card ends at 90, and 88 is near enough to count as its bottom edge.
  VclTest::MouseDown(Grid, 50, 88);
  ASSERT_TRUE(Grid->Resizing());
  VclTest::MouseMove(Grid, 50, 100, {ssLeft});
  EXPECT_TRUE(Grid->Cell(0)->Moving);
  VclTest::MouseMove(Grid, 50, 118, {ssLeft});
  // The pointer went from 88 to 118, so 80 + 30 = 110.
  EXPECT_EQ(Grid->Cell(0)->Height, 110);
  // The resize cursor stays while the edge is dragged.
  EXPECT_EQ(Grid->Cursor(), crSizeNS);
  EXPECT_EQ(Grid->Cell(1)->Height, 80);
  // Rearranged while resizing: the next row moved down.
  EXPECT_EQ(Grid->Cell(2)->Top, 130);
  EXPECT_GE(Modified, 2);
  // The shadow drawn for the old size no longer fits and has to be made again.
  EXPECT_FALSE(Grid->Cell(0)->ShadowValid);
  VclTest::MouseUp(Grid, 50, 118);
  EXPECT_FALSE(Grid->Cell(0)->Moving);
  EXPECT_FALSE(Grid->Resizing());
  // Never below MinHeight.
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 118);
  VclTest::MouseMove(Grid, 50, 0, {ssLeft});
  VclTest::MouseUp(Grid, 50, 0);
  // The pointer moved up by 118, more than the card's 110, and the height stops at its minimum.
  EXPECT_EQ(Grid->Cell(0)->Height, 20);
}

TEST_F(CardGridTest, CtrlMovesBothEdgesAndTopAndLeftKeepTheOtherEdge) {
  Fill(2);
  // Otherwise the arrangement would set Left and Top again and hide which edge moved.
  Grid->AutoArrange = false;
  TcgCellObject* c = Grid->Cell(0);
  // The left edge: the right one stays.
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 12, 50);
  VclTest::MouseMove(Grid, 32, 50, {ssLeft});
  VclTest::MouseUp(Grid, 32, 50);
  // The left edge moves by 20 and the width gives up the same 20, so the right edge stays at 110.
  EXPECT_EQ(c->Left, 30);
  EXPECT_EQ(c->Width, 80);
  // The top edge, past MinHeight: the bottom stays.
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 12);
  VclTest::MouseMove(Grid, 50, 200, {ssLeft});
  VclTest::MouseUp(Grid, 50, 200);
  EXPECT_EQ(c->Height, 20);
  // The bottom stays at 90 and the height stops at 20, so the top can go no further than 70.
  EXPECT_EQ(c->Top, 70);
  // With Ctrl both edges follow the pointer (Ctrl also flips the card's
  // selection, and only selected cards are resized).
  Grid->SelectAll(false);
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 32, 80, mbLeft, {ssCtrl});
  VclTest::MouseMove(Grid, 42, 80, {ssLeft, ssCtrl});
  VclTest::MouseUp(Grid, 42, 80, mbLeft, {ssCtrl});
  // Left moves by 10 and the width stays at 80, so the right edge has gone along.
  EXPECT_EQ(c->Left, 40);
  EXPECT_EQ(c->Width, 80);
  EXPECT_TRUE(c->Selected);
  // A selected card is flipped off by Ctrl and left as it is.
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 42, 80, mbLeft, {ssCtrl});
  VclTest::MouseMove(Grid, 52, 80, {ssLeft, ssCtrl});
  VclTest::MouseUp(Grid, 52, 80, mbLeft, {ssCtrl});
  EXPECT_FALSE(c->Selected);
  // The press turned the selection off, which left no card for the resize to work on.
  EXPECT_EQ(c->Left, 40);
}

TEST_F(CardGridTest, ResizeAllCellsAndRememberCellWidth) {
  Fill(3);
  Grid->ResizeAllCells = true;
  Grid->RememberCellWidth = true;
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 108, 50);
  VclTest::MouseMove(Grid, 98, 50, {ssLeft});
  VclTest::MouseUp(Grid, 98, 50);
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(Grid->Cell(i)->Width, 90) << i;
  // RememberCellWidth writes the dragged width into the default, and the card added next takes it
  // over.
  EXPECT_EQ(Grid->DefaultCellWidth, 90);
  EXPECT_EQ(Grid->AddCell(-1, -1, false)->Width, 90);
  // Not allowed: no resize.
  Grid->AllowResizeRight = false;
  VclTest::AdvanceClock(1000);
  // Card 0 now ends at 100, so 98 is on its right edge and would resize if that were allowed.
  VclTest::MouseDown(Grid, 98, 50);
  EXPECT_FALSE(Grid->Resizing());
  VclTest::MouseUp(Grid, 98, 50);
}

TEST_F(CardGridTest, MovingCardsWithoutAutoArrange) {
  Fill(2);
  Grid->AutoArrange = false;
  TcgCellObject* c = Grid->Cell(0);
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 50);
  VclTest::MouseMove(Grid, 80, 70, {ssLeft});
  EXPECT_TRUE(c->Moving);
  VclTest::MouseUp(Grid, 80, 70);
  EXPECT_FALSE(c->Moving);
  // The card moves by as much as the pointer, 30 and 20, from its place at 10, 10.
  EXPECT_EQ(c->Left, 40);
  EXPECT_EQ(c->Top, 30);
  EXPECT_EQ(Grid->Cell(1)->Left, 120);
  // Never to a negative place.
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 60, 60);
  // The pointer moves by -55 on both axes, which would take the card from 40, 30 to -15, -25. Both
  // are held at 0.
  VclTest::MouseMove(Grid, 5, 5, {ssLeft});
  VclTest::MouseUp(Grid, 5, 5);
  EXPECT_EQ(c->Left, 0);
  EXPECT_EQ(c->Top, 0);
  // Snapped to the grid.
  Grid->SnapToGrid = true;
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 50);
  // From 0, 0 the pointer alone would give 13, 27. Snapping makes that 10, 30.
  VclTest::MouseMove(Grid, 63, 77, {ssLeft});
  VclTest::MouseUp(Grid, 63, 77);
  EXPECT_EQ(c->Left % 10, 0);
  EXPECT_EQ(c->Top % 10, 0);
  EXPECT_EQ(c->Left, 10);
  EXPECT_EQ(c->Top, 30);
  // With AutoArrange the cards stay in their places.
  Grid->AutoArrange = true;
  Grid->ArrangeCells(false);
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 50);
  VclTest::MouseMove(Grid, 52, 51, {ssLeft});
  VclTest::MouseUp(Grid, 52, 51);
  EXPECT_EQ(c->Left, 10);
  EXPECT_EQ(c->Top, 10);
}

TEST_F(CardGridTest, HoverCursorsAndHints) {
  Fill(2);
  TcgCellData* link = Grid->Cell(0)->AddData(0);
  link->Kind = 1;
  link->Text = u"http://example.org/a";
  TcgCellData* plain = Grid->Cell(0)->AddData(1);
  plain->Text = u"plain";
  // Must come before LineTop is read for the pointer's height.
  Paint();
  // LineTop counts from the card's top, which is at 10; 1 more is inside the line.
  const Integer y = 10 + link->LineTop + 1;
  VclTest::MouseMove(Grid, 50, 88);
  EXPECT_EQ(Grid->Cursor(), crSizeNS);
  VclTest::MouseMove(Grid, 50, 11);
  EXPECT_EQ(Grid->Cursor(), crSizeNS);
  VclTest::MouseMove(Grid, 12, 50);
  EXPECT_EQ(Grid->Cursor(), crSizeWE);
  VclTest::MouseMove(Grid, 107, 50);
  EXPECT_EQ(Grid->Cursor(), crSizeWE);
  // The expand square gives the hand but does not make the card hot.
  VclTest::MouseMove(Grid, 100, 20);
  EXPECT_EQ(Grid->Cursor(), crHandPoint);
  EXPECT_EQ(Grid->HotCell(), nullptr);
  VclTest::MouseMove(Grid, 50, 70);
  EXPECT_EQ(Grid->Cursor(), crDefault);
  EXPECT_EQ(Grid->HotCell(), Grid->Cell(0));
  // The hyperlink's text shows at once at the pointer, and stays.
  VclTest::MouseMove(Grid, 50, y);
  EXPECT_EQ(Grid->Cursor(), crHandPoint);
  EXPECT_EQ(Grid->Hint(), link->Text);
  EXPECT_EQ(VclTest::ShownHint(), link->Text);
  VclTest::MouseMove(Grid, 51, y);
  EXPECT_EQ(VclTest::ShownHint(), link->Text);
  // A plain line: no hint, default cursor.
  VclTest::MouseMove(Grid, 50, 10 + plain->LineTop + 1);
  EXPECT_EQ(Grid->Cursor(), crDefault);
  EXPECT_TRUE(Grid->Hint().empty());
  EXPECT_TRUE(VclTest::ShownHint().empty());
  // The picture's link.
  TcgCellObject* c = Grid->Cell(1);
  c->Picture = std::make_unique<TBitmap32>();
  c->Picture->SetSize(30, 30);
  c->HasPicture = true;
  c->PictureURL = "http://example.org/p";
  Paint();
  VclTest::MouseMove(Grid, 140, 10 + c->HeaderHeight + 10);
  EXPECT_EQ(Grid->Cursor(), crHandPoint);
  EXPECT_EQ(VclTest::ShownHint(), u"http://example.org/p");
  // Leaving the control clears the hot card.
  VclTest::MouseMove(Grid, 160, 60);
  EXPECT_EQ(Grid->HotCell(), c);
  // Goes to the form beside the grid, so the grid has to notice that the pointer left.
  VclTest::MouseMove(Form.get(), 450, 300);
  EXPECT_EQ(Grid->HotCell(), nullptr);
  // Without AutoArrange the title is the hint and the cursor the move one.
  Grid->AutoArrange = false;
  // Off the cards first, so that the next move enters card 0 anew.
  VclTest::MouseMove(Grid, 250, 150);
  VclTest::MouseMove(Grid, 50, 70);
  EXPECT_EQ(Grid->Cursor(), crSizeAll);
  EXPECT_EQ(VclTest::ShownHint(), u"Cell 1");
  // Locked: no resize or move cursors.
  Grid->Locked = true;
  // One pixel further, because cursor and hint are worked out when the pointer moves and not when
  // Locked is set.
  VclTest::MouseMove(Grid, 50, 71);
  EXPECT_EQ(Grid->Cursor(), crDefault);
  VclTest::MouseMove(Grid, 50, 88);
  EXPECT_EQ(Grid->Cursor(), crDefault);
}

TEST_F(CardGridTest, OnModifiedWhileThePointerIsInsideACard) {
  Fill(2);
  VclTest::MouseMove(Grid, 250, 150);
  EXPECT_EQ(Modified, 0);
  VclTest::MouseMove(Grid, 50, 50);
  EXPECT_EQ(Modified, 1);
  // Within the card's rectangle, but in the strip that counts as its bottom edge.
  VclTest::MouseMove(Grid, 50, 88);  // an edge is not inside
  EXPECT_EQ(Modified, 1);
}

TEST_F(CardGridTest, APressOnAFocusedCardStartsADragPastTheThreshold) {
  Fill(4);
  Integer starts = 0;
  Grid->OnStartDrag = [&](TObject*, TDragObject*&) { ++starts; };
  VclTest::AdvanceClock(1000);
  // No card is focused beforehand, so a single press and move must be enough to begin the drag.
  VclTest::MouseDown(Grid, 50, 50);
  // 3 pixels are too few to start a drag; the 6 of the next move are enough, and it starts once.
  VclTest::MouseMove(Grid, 53, 50, {ssLeft});
  EXPECT_EQ(starts, 0);
  VclTest::MouseMove(Grid, 56, 50, {ssLeft});
  EXPECT_EQ(starts, 1);
  VclTest::MouseUp(Grid, 56, 50);
  EXPECT_FALSE(Grid->Dragging());
  // Hover works again after the drag.
  VclTest::MouseMove(Grid, 50, 88);
  EXPECT_EQ(Grid->Cursor(), crSizeNS);
  // Below the threshold the press is a click.
  Log.clear();
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 160, 50);
  // Stays under the threshold, so the release still counts as a click and raises both events.
  VclTest::MouseMove(Grid, 162, 51, {ssLeft});
  VclTest::MouseUp(Grid, 162, 51);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"focused", "up"}));
  // Not from an empty spot.
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 250, 50);
  VclTest::MouseMove(Grid, 270, 70, {ssLeft});
  VclTest::MouseUp(Grid, 270, 70);
  EXPECT_EQ(starts, 1);
  // Not with the right button.
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 50, mbRight);
  VclTest::MouseMove(Grid, 70, 70);
  VclTest::MouseUp(Grid, 70, 70, mbRight);
  EXPECT_EQ(starts, 1);
}

TEST_F(CardGridTest, EdgePressesResizeInsteadOfDragging) {
  Fill(4);
  Integer starts = 0;
  Grid->OnStartDrag = [&](TObject*, TDragObject*&) { ++starts; };
  // The horizontal-resize cursor.
  VclTest::MouseMove(Grid, 108, 50);
  ASSERT_EQ(Grid->Cursor(), crSizeWE);
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 108, 50);
  VclTest::MouseMove(Grid, 118, 50, {ssLeft});
  VclTest::MouseUp(Grid, 118, 50);
  EXPECT_EQ(starts, 0);
  // 10 pixels to the right make 100 into 110. A drag started here would have left the width alone.
  EXPECT_EQ(Grid->Cell(0)->Width, 110);
  // The bottom edge under the vertical one.
  VclTest::MouseMove(Grid, 50, 88);
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 88);
  VclTest::MouseMove(Grid, 50, 108, {ssLeft});
  VclTest::MouseUp(Grid, 50, 108);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(Grid->Cell(0)->Height, 100);
}

TEST_F(CardGridTest, PickModePicksWithoutChangingTheSelection) {
  Fill(4);
  Click(50, 50);
  Grid->PickMode = true;
  Log.clear();
  VclTest::AdvanceClock(1000);
  // A press here would normally resize; picking comes first.
  VclTest::MouseDown(Grid, 160, 88);  // on card 1's bottom edge
  EXPECT_EQ(Log, std::vector<std::string>{"pick"});
  // Picking is good for one press: the mode goes off by itself and has to be set again for the
  // next.
  EXPECT_FALSE(Grid->PickMode);
  EXPECT_FALSE(Grid->Resizing());
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(1));
  // The picked card joins the selection, and card 0 keeps its own.
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false, false}));
  VclTest::MouseMove(Grid, 160, 120, {ssLeft});
  VclTest::MouseUp(Grid, 160, 120);
  EXPECT_EQ(Grid->Cell(1)->Height, 80);
  // Ctrl in PickMode is an ordinary pick.
  Grid->PickMode = true;
  Click(50, 140, {ssCtrl});
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(2));
  EXPECT_TRUE(Grid->Cell(2)->Selected);
  EXPECT_TRUE(Grid->Cell(0)->Selected);
}

TEST_F(CardGridTest, LockedAllowsNoResizingMovingOrMultipleSelection) {
  Fill(4);
  Grid->Locked = true;
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 50, 88);
  EXPECT_FALSE(Grid->Resizing());
  VclTest::MouseMove(Grid, 50, 120, {ssLeft});
  VclTest::MouseUp(Grid, 50, 120);
  EXPECT_EQ(Grid->Cell(0)->Height, 80);
  Click(160, 50, {ssCtrl});
  // While locked, Ctrl and Shift are taken as a plain click, which selects the clicked card alone.
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, false}));
  Click(160, 140, {ssShift});
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true}));
  // Without AutoArrange cards could be dragged to new places, so here it is Locked alone that
  // holds the card.
  Grid->AutoArrange = false;
  VclTest::AdvanceClock(1000);
  VclTest::MouseDown(Grid, 160, 140);
  VclTest::MouseMove(Grid, 190, 160, {ssLeft});
  VclTest::MouseUp(Grid, 190, 160);
  EXPECT_EQ(Grid->Cell(3)->Left, 120);
  EXPECT_EQ(Grid->Cell(3)->Top, 100);
}

TEST_F(CardGridTest, ReleaseRaisesFocusLinkAndClickInThatOrder) {
  Fill(2);
  TcgCellObject* c = Grid->Cell(0);
  TcgCellData* link = c->AddData(0);
  link->Kind = 1;
  link->Text = u"http://example.org/a";
  Paint();
  const Integer y = 10 + link->LineTop + 1;
  Click(40, y);
  EXPECT_EQ(Log, (std::vector<std::string>{"focused", "link", "up"}));
  EXPECT_EQ(Links, std::vector<WideString>{u"http://example.org/a"});
  EXPECT_EQ(LinkCell, c);
  EXPECT_EQ(LinkLine, link);
  EXPECT_EQ(UpCell, c);
  // The card is at 10, 10, so the pointer's 40 arrives as 30.
  EXPECT_EQ(UpPoint, (TPoint{30, y - 10}));
  // The right button launches nothing.
  Log.clear();
  Click(40, y, {}, mbRight);
  // The focus event comes again although this card already had the focus.
  EXPECT_EQ(Log, (std::vector<std::string>{"focused", "up"}));
  // An empty spot: content coordinates, no card, no focus change.
  Log.clear();
  Grid->VertScrollBar()->SetPosition(0);
  Click(250, 150);
  EXPECT_EQ(Log, std::vector<std::string>{"up"});
  EXPECT_EQ(UpCell, nullptr);
  EXPECT_EQ(UpPoint, (TPoint{250, 150}));
  // The picture's link: no data line.
  c->Picture = std::make_unique<TBitmap32>();
  c->Picture->SetSize(40, 40);
  c->HasPicture = true;
  c->PictureURL = "http://example.org/p";
  Paint();
  Log.clear();
  Links.clear();
  Click(20, 10 + c->HeaderHeight + 20);
  EXPECT_EQ(Log, (std::vector<std::string>{"focused", "link", "up"}));
  EXPECT_EQ(Links, std::vector<WideString>{u"http://example.org/p"});
  // The earlier click had set this to the data line, so the null must come from the picture's
  // event.
  EXPECT_EQ(LinkLine, nullptr);
  // A collapsed card launches nothing.
  c->Expanded = false;
  c->Collapsed = true;
  Log.clear();
  Click(20, 10 + c->HeaderHeight + 20);
  EXPECT_EQ(Log, (std::vector<std::string>{"focused", "up"}));
}

TEST_F(CardGridTest, AHandlerMayClearTheGridOnRelease) {
  Fill(2);
  TcgCellData* link = Grid->Cell(0)->AddData(0);
  link->Kind = 1;
  link->Text = u"x";
  Paint();
  // The card under the pointer is destroyed in the first of the release's events. The grid may not
  // use it afterwards, so no link is launched and the click arrives without a card.
  Grid->OnFocusedCellChanged = [this](TObject*) { Grid->Clear(); };
  Click(40, 10 + link->LineTop + 1);
  EXPECT_TRUE(Links.empty());
  EXPECT_EQ(UpCell, nullptr);
  EXPECT_EQ(Grid->CellCount(), 0);
}

TEST_F(CardGridTest, AWheelNotchGlides197PixelsOverSevenTicks) {
  Fill(30);
  Grid->VertScrollBar()->SetPosition(500);
  VclTest::Wheel(Grid, 50, 50, 120);
  EXPECT_TRUE(Grid->WheelActive());
  EXPECT_EQ(Vert(), 500);
  // The steps are halved with whole numbers: 100, 50, 25, 12, 6, 3 and 1, together 197.
  const Integer expected[] = {400, 350, 325, 313, 307, 304, 303};
  for (Integer i = 0; i < 7; ++i) {
    VclTest::AdvanceClock(20);
    EXPECT_EQ(Vert(), expected[i]) << "tick " << i + 1;
  }
  // The half of the last step is 0, which ends the glide on this tick.
  VclTest::AdvanceClock(20);
  EXPECT_FALSE(Grid->WheelActive());
  VclTest::AdvanceClock(200);
  EXPECT_EQ(Vert(), 303);
  // Towards the end for a negative delta; a new notch restarts the glide.
  VclTest::Wheel(Grid, 50, 50, -120);
  VclTest::AdvanceClock(40);
  VclTest::Wheel(Grid, 50, 50, -120);
  VclTest::AdvanceClock(300);
  // Two ticks of the first notch give 100 + 50 = 150. The second notch drops the rest of it and
  // runs its own 197 in full.
  EXPECT_EQ(Vert(), 303 + 150 + 197);
  // Orientation 1 glides the horizontal bar.
  Grid->Orientation = 1;
  // Columns flow to the right, which gives the horizontal bar something to scroll.
  Grid->ArrangeCells(false);
  Grid->UpdateView();
  ASSERT_TRUE(Grid->HorzScrollBar()->Enabled());
  Grid->HorzScrollBar()->SetPosition(0);
  const Integer v = Vert();
  VclTest::Wheel(Grid, 50, 50, -120);
  VclTest::AdvanceClock(300);
  EXPECT_EQ(Grid->HorzPosition(), 197);
  EXPECT_EQ(Vert(), v);
}

TEST_F(CardGridTest, TheClassLibrarysWheelScrollsAtOnce) {
  Fill(30);
  Grid->VertScrollBar()->SetPosition(500);
  Grid->Perform(CM_MOUSEWHEEL, static_cast<NativeUInt>(static_cast<Word>(120)) << 16, 0);
  // Moves by the delta itself, 500 - 120, with no glide to wait for.
  EXPECT_EQ(Vert(), 380);
  Grid->Perform(CM_MOUSEWHEEL, static_cast<NativeUInt>(static_cast<Word>(-60)) << 16, 0);
  EXPECT_EQ(Vert(), 440);
  EXPECT_FALSE(Grid->WheelActive());
}

TEST_F(CardGridTest, MiddleButtonPansEvery100Ms) {
  Fill(30);
  Grid->VertScrollBar()->SetPosition(500);
  VclTest::MouseDown(Grid, 100, 100, mbMiddle);
  EXPECT_TRUE(Grid->Panning());
  // Before the pointer has moved there is no direction, so the cursor is the one for all sides.
  EXPECT_EQ(Grid->PanCursorName(), "VT_MOVEALL");
  EXPECT_EQ(Grid->Cursor(), TplixContactGrid::PanCursorSlot);
  // The middle button selects nothing.
  EXPECT_EQ(Grid->SelectedCount(), 0);
  VclTest::MouseMove(Grid, 100, 130, {ssMiddle});
  EXPECT_EQ(Grid->PanCursorName(), "VT_MOVES");
  EXPECT_EQ(Grid->Cursor(), TplixContactGrid::PanCursorSlot);
  VclTest::AdvanceClock(99);
  EXPECT_EQ(Vert(), 500);
  VclTest::AdvanceClock(1);
  EXPECT_EQ(Vert(), 530);
  VclTest::AdvanceClock(100);
  // The pointer has not moved since the last tick. The distance from the press, 30, is added again
  // on each tick for as long as the button is held.
  EXPECT_EQ(Vert(), 560);
  VclTest::MouseMove(Grid, 100, 80, {ssMiddle});
  VclTest::AdvanceClock(100);
  // Now 20 above the press, so the next tick goes back by 20.
  EXPECT_EQ(Vert(), 540);
  VclTest::MouseUp(Grid, 100, 80, mbMiddle);
  EXPECT_FALSE(Grid->Panning());
  VclTest::AdvanceClock(500);
  EXPECT_EQ(Vert(), 540);
  EXPECT_TRUE(Log.empty());
}

TEST_F(CardGridTest, PanningCursorsByDirection) {
  Fill(30);
  VclTest::MouseDown(Grid, 100, 100, mbMiddle);
  struct Case {
    Integer Dx, Dy;
    const char* Name;
  };
  // Offsets below 8 give no direction. A diagonal needs more than 8 on both axes: -9, 9 is one,
  // but -9, 8 is plain west. At 8, 8 the vertical direction is taken.
  const Case cases[] = {{0, 0, "VT_MOVEALL"},  {7, -7, "VT_MOVEALL"}, {-9, -9, "VT_MOVENW"}, {-9, 0, "VT_MOVEW"},
                        {-9, 9, "VT_MOVESW"},  {-9, 8, "VT_MOVEW"},   {-8, -20, "VT_MOVEN"}, {0, -8, "VT_MOVEN"},
                        {8, 8, "VT_MOVES"},    {0, 30, "VT_MOVES"},   {9, -9, "VT_MOVENE"},  {9, 0, "VT_MOVEE"},
                        {9, 9, "VT_MOVESE"},   {30, -8, "VT_MOVEE"}};
  for (const Case& c : cases) {
    VclTest::MouseMove(Grid, 100 + c.Dx, 100 + c.Dy, {ssMiddle});
    EXPECT_EQ(Grid->PanCursorName(), c.Name) << c.Dx << "," << c.Dy;
  }
  // A left release ends panning too.
  VclTest::MouseUp(Grid, 130, 92, mbLeft);
  EXPECT_FALSE(Grid->Panning());
}

// ---- keys ------------------------------------------------------------------------------

TEST_F(CardGridTest, CtrlASelectsEverythingAndFocusesTheFirstCard) {
  Fill(4);
  Grid->SetFocus();
  VclTest::Key(Grid, 'A', {ssCtrl});
  EXPECT_EQ(Grid->SelectedCount(), 4);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(0));
  EXPECT_EQ(Log, std::vector<std::string>{"focused"});
  Grid->SelectAll(false);
  Grid->SetFocusedCell(Grid->Cell(2));
  VclTest::Key(Grid, 'A', {ssCtrl});
  EXPECT_EQ(Grid->SelectedCount(), 4);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(2));
  // Still one entry: setting the focus from code raises no event, and Ctrl+A leaves a focused card
  // in place.
  EXPECT_EQ(Log.size(), 1u);
  // A without Ctrl does nothing.
  Grid->SelectAll(false);
  VclTest::Key(Grid, 'A');
  EXPECT_EQ(Grid->SelectedCount(), 0);
}

TEST_F(CardGridTest, CtrlKeypadPlusAndMinusChangeEveryWidthBy4) {
  Fill(3);
  Grid->SetFocus();
  Grid->SetFocusedCell(Grid->Cell(1));
  Grid->Cell(2)->MinWidth = 97;
  VclTest::Key(Grid, VK_ADD, {ssCtrl});
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(Grid->Cell(i)->Width, 104) << i;
  // Rearranged after widening: 10 + 104 + 10 = 124.
  EXPECT_EQ(Grid->Cell(1)->Left, 124);
  // Then as navigation to the focused card.
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Log, std::vector<std::string>{"focused"});
  VclTest::Key(Grid, VK_SUBTRACT, {ssCtrl});
  VclTest::Key(Grid, VK_SUBTRACT, {ssCtrl});
  EXPECT_EQ(Grid->Cell(0)->Width, 96);
  // From 104 the first step gives 100. The second would give 96, below 97, and is refused as a
  // whole and not cut to 97.
  EXPECT_EQ(Grid->Cell(2)->Width, 100);  // MinWidth 97 stops it
  // Without Ctrl nothing.
  VclTest::Key(Grid, VK_ADD);
  EXPECT_EQ(Grid->Cell(0)->Width, 96);
}

TEST_F(CardGridTest, PageKeysScrollByTheClientSize) {
  Fill(30);
  Grid->SetFocus();
  VclTest::Key(Grid, VK_NEXT);
  // The page is the grid's full height. 15 rows give an extent of 1370, so two pages are within
  // range.
  EXPECT_EQ(Vert(), 200);
  VclTest::Key(Grid, VK_NEXT);
  EXPECT_EQ(Vert(), 400);
  VclTest::Key(Grid, VK_PRIOR);
  EXPECT_EQ(Vert(), 200);
  VclTest::Key(Grid, VK_PRIOR);
  VclTest::Key(Grid, VK_PRIOR);
  EXPECT_EQ(Vert(), 0);
  Grid->Orientation = 1;
  Grid->ArrangeCells(false);
  Grid->UpdateView();
  VclTest::Key(Grid, VK_NEXT);
  EXPECT_EQ(Grid->HorzPosition(), 300);
  EXPECT_EQ(Vert(), 0);
}

TEST_F(CardGridTest, HomeEndUpAndDownNavigate) {
  Fill(12);
  Grid->SetFocus();
  // Selected beforehand to show that navigation replaces the selection and does not add to it.
  Grid->Cell(3)->Selected = true;
  VclTest::Key(Grid, VK_END);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(11));
  EXPECT_EQ(Grid->SelectedCount(), 1);
  EXPECT_TRUE(Grid->Cell(11)->Selected);
  EXPECT_EQ(Vert(), static_cast<Integer>(Grid->VertScrollBar()->MaxPosition()));
  EXPECT_EQ(Log, std::vector<std::string>{"focused"});
  VclTest::Key(Grid, VK_HOME);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(0));
  // The first card is scrolled to its own top, so the margin of 10 above it stays out of view.
  EXPECT_EQ(Vert(), 10);
  VclTest::Key(Grid, VK_DOWN);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(1));
  VclTest::Key(Grid, VK_UP);
  VclTest::Key(Grid, VK_UP);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(0));
  // One event for End, Home, Down and the first Up. The second Up found no card before the first
  // and raised none.
  EXPECT_EQ(Log.size(), 4u);
  // Left and Right do nothing.
  VclTest::Key(Grid, VK_RIGHT);
  VclTest::Key(Grid, VK_LEFT);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(0));
  EXPECT_EQ(Log.size(), 4u);
  // With no focused card Up starts at the last card, Down at the first.
  Grid->SetFocusedCell(nullptr);
  VclTest::Key(Grid, VK_UP);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(11));
  Grid->SetFocusedCell(nullptr);
  VclTest::Key(Grid, VK_DOWN);
  EXPECT_EQ(Grid->FocusedCell(), Grid->Cell(0));
}

// ---- a picture -----------------------------------------------------------------------

TEST_F(CardGridTest, ScreenshotOfCardsWithPicturesShadowsAndDataLines) {
  // A grid made after the arrows are there.
  RegisterArrows(false);
  // A component deleted by hand leaves its owner's list, so the form will not delete it again.
  delete Grid;
  Grid = new TplixContactGrid(Form.get());
  Grid->SetParent(Form.get());
  Grid->SetBounds(0, 0, 560, 400);
  Grid->DefaultShadow = true;
  Grid->DefaultCellWidth = 160;
  Grid->AutoHeight = true;
  Grid->HorzSpacing = 20;
  Grid->VertSpacing = 20;
  Grid->BackgroundColor = 0xFFFFFFFF;
  Grid->ShowExpandButtons = true;
  TPlixPngImageList icons(nullptr);
  // Two images of different shape, a square one and a narrow high one, to show how lines are laid
  // out around them.
  AddSolidPng(icons, 16, 16, 0xFF2060C0);
  AddSolidPng(icons, 12, 20, 0xFFC04020);
  const TColor32 headers[] = {0xFFFFE080, 0xFF9FD0FF, 0xFFB0E0A0, 0xFFFFB0B0, 0xFFE0C0FF, 0xFFC0C0C0};
  for (Integer i = 0; i < 6; ++i) {
    TcgCellObject* c = Grid->AddCell(-1, -1, false);
    c->Title = u"Card " + WideString(1, static_cast<char16_t>(u'A' + i)) + u" with a long title";
    c->HeaderColor = headers[i];
    c->DataImages = &icons;
    if (i % 2 == 0) {
      c->Picture = std::make_unique<TBitmap32>();
      c->Picture->SetSize(40, 50);
      // A gradient that stays within a byte: red goes up to 80 + 39 * 4 = 236 and green to 60 + 49
      // * 3 = 207.
      for (Integer y = 0; y < 50; ++y)
        for (Integer x = 0; x < 40; ++x)
          c->Picture->SetPixel(x, y, Color32(static_cast<Byte>(80 + x * 4), static_cast<Byte>(60 + y * 3), 160));
      c->HasPicture = true;
    }
    if (i == 1) c->Description = u"A description band that wraps over two lines of the card";
    TcgCellData* name = c->AddData(0);
    name->Text = u"Jane Example";
    name->TextColor = 0xFF000000;
    name->ImageIndex = 0;
    name->Separator = true;
    TcgCellData* mail = c->AddData(1);
    mail->Kind = 1;
    mail->Text = u"jane@example.org";
    mail->TextColor = 0xFF0000C0;
    mail->ImageIndex = 1;
    TcgCellData* note = c->AddData(2);
    note->Text = u"First line\r\nSecond line";
    note->BackColor = 0xFFFFF0C0;
    note->Spacing = 2;
  }
  Grid->Cell(2)->Selected = true;
  Grid->Cell(4)->ShowFooter = true;
  Grid->Cell(5)->Expanded = false;
  Grid->Cell(5)->Collapsed = true;
  // Comes after the texts, pictures and flags are set, because AutoHeight measures the cards from
  // them.
  Grid->ArrangeCells(true);
  Grid->UpdateView();
  // Puts the pointer over card 1 so that the picture has a hot card in it as well.
  VclTest::MouseMove(Grid, Grid->Cell(1)->Left + 60, Grid->Cell(1)->Top + 30);
  EXPECT_EQ(Grid->HotCell(), Grid->Cell(1));
  VclTest::RunPostedMessages();
  const std::string file = (ShotFolder() / "cardgrid.png").string();
  ASSERT_TRUE(VclTest::GrabPng(Grid, file));
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Grid, shot));
  // The selected card's header is the highlight; a shadow lies right of card 0.
  const TcgCellObject* sel = Grid->Cell(2);
  // Taken 2 pixels below the card's top, in the header. The card was given a header colour of its
  // own, which the selection has to cover.
  EXPECT_EQ(shot.Canvas()->Pixel(sel->Left + 100, sel->Top + 2), ColorToRGB(ThemeHighlight));
  const TcgCellObject* first = Grid->Cell(0);
  // 3 pixels beyond the card's right edge, within the default shadow offset of 5. The spacing of
  // 20 keeps the next card clear of this pixel.
  const TColor shadow = shot.Canvas()->Pixel(first->Left + first->Width + 3, first->Top + 40);
  EXPECT_NE(shadow, clWhite);
  EXPECT_LT(GetRValue(shadow), 0xF8);
}

}  // namespace
