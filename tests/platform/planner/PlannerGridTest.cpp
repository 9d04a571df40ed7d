#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "PlannerGridFixture.h"

namespace {

using namespace PlannerColors;

// Channel by channel within Tolerance.
::testing::AssertionResult Near(TColor Actual, TColor Expected, Integer Tolerance = 3) {
  for (int shift : {0, 8, 16}) {
    const Integer a = (Actual >> shift) & 0xFF, e = (Expected >> shift) & 0xFF;
    if (std::abs(a - e) > Tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << Actual << " is not near 0x" << Expected;
  }
  return ::testing::AssertionSuccess();
}

class PlannerPicture_ : public PlannerGrid_ {
protected:
  TColor Pixel(TPoint P) { return Shot.Canvas()->Pixel(P.X, P.Y); }
  void Take() { ASSERT_TRUE(VclTest::Grab(Grid, Shot)); }
  TBitmap Shot;
};

TEST_F(PlannerPicture_, GridAreasTakeTheirColours) {
  Take();
  const TRect jan = Grid->CellRect({1, 1});
  // The heading row and the month names.
  EXPECT_EQ(Pixel({SPMonthColumnWidth + 1, 1}), Heading);
  EXPECT_EQ(Pixel({20, jan.Bottom - 4}), ColorToRGB(clBtnFace));
  // January 2025 starts on a Wednesday (position 3): positions 1 and 2 are
  // outside it, in the grid colour; Wednesday is a day of the first ("even")
  // row; Saturday 4 January a weekend cell.
  EXPECT_EQ(Pixel({jan.Left + DayW / 2, jan.Bottom - 4}), Back);
  EXPECT_EQ(Pixel({jan.Left + DayW + DayW / 2, jan.Bottom - 4}), Back);
  EXPECT_EQ(Pixel(Bottom(1, 1)), Even);
  EXPECT_EQ(Pixel(Bottom(1, 4)), Weekend);
  EXPECT_EQ(Pixel(Bottom(1, 5)), Weekend);
  EXPECT_EQ(Pixel(Bottom(1, 6)), Even);
  // February is the second row ("odd"); its 1st is a Saturday at position 6
  // and its 28th at 33, the rest of the row outside it.
  EXPECT_EQ(Grid->DateToCell(Day(2, 1)), (TSPPlannerCell{2, 6}));
  EXPECT_EQ(Pixel(Bottom(2, 1)), Weekend);
  EXPECT_EQ(Pixel(Bottom(2, 3)), Odd);
  EXPECT_EQ(Pixel(Bottom(2, 28)), Odd);
  const TRect feb34 = Grid->CellRect({2, 34});
  EXPECT_EQ(Pixel({feb34.Left + DayW / 2, feb34.Bottom - 4}), Back);
  // Outside-month cells in a weekend column keep the grid colour.
  EXPECT_EQ(Grid->CellToDate({2, 34}), -1);
  const TRect feb35 = Grid->CellRect({2, 35});
  EXPECT_EQ(Pixel({feb35.Left + DayW / 2, feb35.Bottom - 4}), Back);
  // March, the third row, is "even" again.
  EXPECT_EQ(Pixel(Bottom(3, 4)), Even);
  // The lines between day cells are in the border colour.
  const TRect jan7 = Grid->CellRect(Grid->DateToCell(Day(1, 7)));
  EXPECT_EQ(Pixel({jan7.Left, jan7.Bottom - 4}), Border);
  EXPECT_EQ(Pixel({jan7.Left + DayW / 2, jan7.Top}), Border);
}

TEST_F(PlannerPicture_, GradientsRunFromLighterToDarker) {
  Grid->SetDaysGradient(true);
  Grid->SetMonthGradient(true);
  Take();
  // A day cell from its colour + 16 down to - 16 (each channel clamped).
  const TRect feb3 = Grid->CellRect(Grid->DateToCell(Day(2, 3)));
  EXPECT_TRUE(Near(Pixel({feb3.Left + DayW - 3, feb3.Top + 1}), RGB(216, 246, 216), 4));
  EXPECT_TRUE(Near(Pixel({feb3.Left + DayW - 3, feb3.Bottom - 2}), RGB(184, 214, 184), 4));
  const TRect jan1 = Grid->CellRect(Grid->DateToCell(Day(1, 1)));
  EXPECT_TRUE(Near(Pixel({jan1.Left + DayW - 3, jan1.Top + 1}), clWhite, 4));
  EXPECT_TRUE(Near(Pixel({jan1.Left + DayW - 3, jan1.Bottom - 2}), RGB(239, 239, 239), 4));
  // The month names from the face colour + 8 to - 8.
  const TColor face = ColorToRGB(clBtnFace);
  EXPECT_TRUE(Near(Pixel({30, jan1.Top + 1}), SPShiftColor(face, 8), 3));
  EXPECT_TRUE(Near(Pixel({30, jan1.Bottom - 2}), SPShiftColor(face, -8), 3));
}

TEST_F(PlannerPicture_, BarsCoverTheirDaysInTheirColours) {
  // 1 to 4 March (exclusive) covers 1, 2 and 3 March.
  TSPPlanItem* typed = AddItem(u"Trip", Day(3, 1), Day(3, 4), 2);
  TSPPlanItem* own = AddItem(u"", Day(5, 5), Day(5, 7), RGB(0, 128, 255));
  TSPPlanItem* none = AddItem(u"", Day(7, 7), Day(7, 8), clNone);
  Take();
  const TRect bar = Grid->ItemRect(typed, 3);
  EXPECT_EQ(bar.Left, Grid->CellRect(Grid->DateToCell(Day(3, 1))).Left + 1);
  EXPECT_EQ(bar.Right, Grid->CellRect(Grid->DateToCell(Day(3, 3))).Right - 1);
  for (Word d : {1, 2, 3}) EXPECT_EQ(Pixel(BarCentre(typed, 3, d)), Grid->EventType(3).BackColor) << d;
  EXPECT_EQ(Pixel(BarCentre(typed, 3, 4)), Even);
  EXPECT_EQ(Pixel(BarCentre(own, 5, 6)), RGB(0, 128, 255));
  EXPECT_EQ(Pixel(BarCentre(none, 7, 7)), clWhite);
  EXPECT_TRUE(Grid->ItemRect(typed, 4).IsEmpty());
  // Bars start below the day numbers; without them nearer the row's top.
  const Integer rowTop = Grid->CellRect({3, 1}).Top;
  EXPECT_GT(bar.Top - rowTop, 6);
  Grid->SetShowDayDates(false);
  EXPECT_LT(Grid->ItemRect(typed, 3).Top, bar.Top);
  EXPECT_LE(Grid->ItemRect(typed, 3).Top - rowTop, 3);
}

TEST_F(PlannerPicture_, EventGradientsAndShadows) {
  TSPPlanItem* item = AddItem(u"", Day(3, 10), Day(3, 14), RGB(100, 100, 100));
  Grid->SetItemGradient(true);
  Grid->SetEventShadows(true);
  Take();
  const TRect bar = Grid->ItemRect(item, 3);
  const Integer x = Centre(3, 11).X;
  // From the colour + 48 at the top to - 64 at the bottom (a row or two in).
  EXPECT_TRUE(Near(Pixel({x, bar.Top + 1}), RGB(148, 148, 148), 16));
  EXPECT_TRUE(Near(Pixel({x, bar.Bottom - 2}), RGB(36, 36, 36), 16));
  // The shadow falls right of and below the bar.
  EXPECT_EQ(Pixel({bar.Right + 1, bar.Bottom + 1}), ColorToRGB(clBtnShadow));
  EXPECT_EQ(Pixel({bar.Right, bar.Top}), Even);
}

TEST_F(PlannerPicture_, SelectedDaysShowInTheHighlightWhileFocused) {
  Grid->SelectCells(Grid->DateToCell(Day(4, 7)), Grid->DateToCell(Day(4, 9)));
  Take();
  // April is the fourth row: "odd".
  EXPECT_EQ(Pixel(Bottom(4, 8)), Odd) << "not focused";
  Grid->SetFocus();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(Grid->Focused());
  Take();
  for (Word d : {7, 8, 9}) EXPECT_EQ(Pixel(Bottom(4, d)), ColorToRGB(clHighlight)) << d;
  EXPECT_EQ(Pixel(Bottom(4, 10)), Odd);
  EXPECT_EQ(Pixel(Bottom(4, 6)), Weekend);
}

TEST_F(PlannerPicture_, PaintsIntoAnImage) {
  TSPPlanItem* item = AddItem(u"", Day(3, 1), Day(3, 4), 0);
  TBitmap image;
  image.SetSize(Grid->Width() + 10, Grid->Height() + 10);
  image.Canvas()->Brush()->SetColor(clBlack);
  image.Canvas()->FillRect({0, 0, image.Width(), image.Height()});
  Grid->PaintTo(image.Canvas()->Handle(), 10, 10);
  const TPoint bar = BarCentre(item, 3, 2);
  EXPECT_EQ(image.Canvas()->Pixel(bar.X + 10, bar.Y + 10), Grid->EventType(1).BackColor);
  const TPoint feb = Bottom(2, 3);
  EXPECT_EQ(image.Canvas()->Pixel(feb.X + 10, feb.Y + 10), Odd);
  EXPECT_EQ(image.Canvas()->Pixel(5, 5), clBlack);
}

TEST_F(PlannerGrid_, ViewsShowTheirMonths) {
  Grid->SetViewCode(1);  // second quarter
  EXPECT_EQ(Grid->FirstMonth(), 4);
  EXPECT_EQ(Grid->MonthCount(), 3);
  EXPECT_EQ(Grid->CellAtPos(SPMonthColumnWidth, SPHeadingHeight), (TSPPlannerCell{4, 1}));
  EXPECT_EQ(Grid->CellAtPos(SPMonthColumnWidth, Grid->Height() - 1).Month, 6);
  EXPECT_FALSE(Grid->DateToCell(Day(3, 31)).Valid());
  Grid->SetViewCode(18);
  EXPECT_EQ(Grid->FirstMonth(), 12);
  EXPECT_EQ(Grid->MonthCount(), 1);
  // A code beyond the table only rebuilds.
  Grid->SetViewCode(40);
  EXPECT_EQ(Grid->FirstMonth(), 12);
  EXPECT_EQ(Grid->MonthCount(), 1);
  EXPECT_EQ(Grid->ViewCode(), 40);
  // The count never runs past December.
  Grid->SetFirstMonth(11);
  Grid->SetMonthCount(6);
  EXPECT_EQ(Grid->MonthCount(), 2);
  EXPECT_THROW(Grid->EventType(0), ERangeError);
  EXPECT_THROW(Grid->SetEventType(17, {}), ERangeError);
  EXPECT_NO_THROW(Grid->SetEventType(16, {}));
}

TEST_F(PlannerGrid_, HitRegionsAndCellsToDays) {
  // Nothing left of the month column's edge or in the heading row.
  EXPECT_FALSE(Grid->CellAtPos(SPMonthColumnWidth - 1, 100).Valid());
  EXPECT_FALSE(Grid->CellAtPos(100, SPHeadingHeight - 1).Valid());
  EXPECT_EQ(Grid->CellAtPos(SPMonthColumnWidth, SPHeadingHeight), (TSPPlannerCell{1, 1}));
  EXPECT_EQ(Grid->CellAtPos(SPMonthColumnWidth + 37 * DayW - 1, SPHeadingHeight + RowH), (TSPPlannerCell{2, 37}));
  EXPECT_FALSE(Grid->CellAtPos(SPMonthColumnWidth + 37 * DayW, 100).Valid());
  struct Case {
    TSPPlannerCell Cell;
    TDateTime Day, Next;
  };
  const Case cases[] = {
      {{1, 2}, -1, -1},                                            // before 1 January
      {{1, 3}, Day(1, 1), Day(1, 2)},
      {{1, 33}, Day(1, 31), Day(2, 1)},                            // across the month's end
      {{1, 34}, -1, -1},
      {{2, 5}, -1, -1},
      {{2, 6}, Day(2, 1), Day(2, 2)},                              // a Saturday at position 6
      {{2, 33}, Day(2, 28), Day(3, 1)},
      {{2, 34}, -1, -1},
      {{12, 31}, Day(12, 31), EncodeDate(2026, 1, 1)},             // into the next year
      {{}, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Grid->CellToDate(c.Cell), c.Day) << c.Cell.Month << "/" << c.Cell.Position;
    EXPECT_EQ(Grid->CellToNextDate(c.Cell), c.Next) << c.Cell.Month << "/" << c.Cell.Position;
  }
  // 29 February 2024 is a day of its own.
  Grid->SetYear(2024);
  EXPECT_EQ(Grid->CellToDate({2, 32}), EncodeDate(2024, 2, 29));
  EXPECT_EQ(Grid->CellToNextDate({2, 32}), EncodeDate(2024, 3, 1));
  EXPECT_EQ(Grid->CellToDate({2, 33}), -1);
}

// ---- driven through the mouse and the keys ---------------------------------------------

class PlannerInput_ : public PlannerGrid_ {
protected:
  void SetUp() override {
    PlannerGrid_::SetUp();
    Source->OnItemSave = [this](TObject*, TSPPlanItem* Item) { Saved.push_back(Item); };
    Grid->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
      Ups.push_back({X, Y});
      EXPECT_EQ(Button, mbLeft);
      UpStart = Grid->CellToDate(Grid->SelStartCell());
      UpEnd = Grid->CellToNextDate(Grid->SelEndCell());
      UpSelected = Grid->SelectedCount();
    };
    Grid->OnDblClick = [this](TObject*) { ++DoubleClicks; };
    Grid->OnMouseMove = [this](TObject*, TShiftState, Integer, Integer) { HotAtMove = Grid->HotItem(); };
  }
  std::vector<TSPPlanItem*> Saved;
  std::vector<TPoint> Ups;
  TDateTime UpStart = 0, UpEnd = 0;
  Integer UpSelected = -1;
  Integer DoubleClicks = 0;
  TSPPlanItem* HotAtMove = nullptr;
};

TEST_F(PlannerInput_, DraggingOverDaysSelectsThem) {
  VclTest::Drag(Grid, Bottom(3, 10), Grid, Bottom(3, 12));
  EXPECT_EQ(Grid->CellToDate(Grid->SelStartCell()), Day(3, 10));
  EXPECT_EQ(Grid->CellToNextDate(Grid->SelEndCell()), Day(3, 13));
  // The mouse-up handler already sees the final selection.
  ASSERT_EQ(Ups.size(), 1u);
  EXPECT_EQ(Ups[0], Bottom(3, 12));
  EXPECT_EQ(UpStart, Day(3, 10));
  EXPECT_EQ(UpEnd, Day(3, 13));
  EXPECT_EQ(UpSelected, 0);
  // Backwards, across rows: still in reading order.
  VclTest::Drag(Grid, Bottom(4, 2), Grid, Bottom(3, 30));
  EXPECT_EQ(Grid->CellToDate(Grid->SelStartCell()), Day(3, 30));
  EXPECT_EQ(Grid->CellToNextDate(Grid->SelEndCell()), Day(4, 3));
  // A single cell.
  VclTest::Click(Grid, Bottom(6, 5).X, Bottom(6, 5).Y);
  EXPECT_EQ(UpStart, Day(6, 5));
  EXPECT_EQ(UpEnd, Day(6, 6));
  EXPECT_TRUE(Saved.empty());
}

TEST_F(PlannerInput_, ClickingABarSelectsItAndTheHoverFindsIt) {
  TSPPlanItem* a = AddItem(u"A", Day(3, 3), Day(3, 6), 0);
  TSPPlanItem* b = AddItem(u"B", Day(3, 4), Day(3, 8), 1);
  VclTest::RunPostedMessages();
  const TPoint pa = BarCentre(a, 3, 3), pb = BarCentre(b, 3, 7);
  EXPECT_NE(pa.Y, pb.Y) << "overlapping bars take lanes of their own";
  EXPECT_EQ(Grid->ItemAtPos(pa.X, pa.Y), a);
  EXPECT_EQ(Grid->ItemAtPos(pb.X, pb.Y), b);
  EXPECT_EQ(Grid->ItemAtPos(Bottom(3, 20).X, Bottom(3, 20).Y), nullptr);
  VclTest::MouseMove(Grid, pb.X, pb.Y);
  EXPECT_EQ(HotAtMove, b);
  VclTest::MouseMove(Grid, Bottom(3, 20).X, Bottom(3, 20).Y);
  EXPECT_EQ(HotAtMove, nullptr);

  VclTest::Click(Grid, pa.X, pa.Y);
  ASSERT_EQ(Grid->SelectedCount(), 1);
  EXPECT_EQ(Grid->SelectedItem(), a);
  EXPECT_EQ(UpSelected, 1);
  VclTest::Click(Grid, pb.X, pb.Y, mbLeft, {ssCtrl});
  ASSERT_EQ(Grid->SelectedCount(), 2);
  EXPECT_EQ(Grid->SelectedItems(1), b);
  VclTest::Click(Grid, pa.X, pa.Y, mbLeft, {ssCtrl});
  EXPECT_EQ(Grid->SelectedCount(), 1);
  EXPECT_EQ(Grid->SelectedItem(), b);
  // A deleted item leaves the selection.
  Source->Delete(b);
  EXPECT_EQ(Grid->SelectedCount(), 0);
  EXPECT_NE(Grid->HotItem(), b);
  // A click on empty days clears the item selection.
  VclTest::Click(Grid, pa.X, pa.Y);
  VclTest::Click(Grid, Bottom(3, 20).X, Bottom(3, 20).Y);
  EXPECT_EQ(Grid->SelectedCount(), 0);
  EXPECT_TRUE(Saved.empty());
}

TEST_F(PlannerInput_, DoubleClickReachesTheProgram) {
  TSPPlanItem* a = AddItem(u"A", Day(3, 3), Day(3, 6), 0);
  VclTest::RunPostedMessages();
  const TPoint pa = BarCentre(a, 3, 4);
  VclTest::DoubleClick(Grid, pa.X, pa.Y);
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_EQ(Grid->SelectedItem(), a);
}

TEST_F(PlannerInput_, DraggingABarMovesItByWholeDays) {
  TSPPlanItem* a = AddItem(u"A", Day(3, 3) + 0.25, Day(3, 6), 0);
  VclTest::RunPostedMessages();
  VclTest::Drag(Grid, BarCentre(a, 3, 4), Grid, Bottom(3, 7));
  EXPECT_EQ(a->StartDate(), Day(3, 6) + 0.25);
  EXPECT_EQ(a->EndDate(), Day(3, 9));
  ASSERT_EQ(Saved.size(), 1u);
  EXPECT_EQ(Saved[0], a);
  // Into the next month's row.
  VclTest::Drag(Grid, BarCentre(a, 3, 7), Grid, Bottom(4, 1));
  EXPECT_EQ(a->StartDate(), Day(3, 31) + 0.25);
  EXPECT_EQ(a->EndDate(), Day(4, 3));
  EXPECT_EQ(Saved.size(), 2u);
  // A press and release without moving saves nothing.
  const TPoint p = BarCentre(a, 4, 1);
  VclTest::Click(Grid, p.X, p.Y);
  EXPECT_EQ(Saved.size(), 2u);
}

TEST_F(PlannerInput_, DraggingAnEndResizesTheBar) {
  TSPPlanItem* a = AddItem(u"A", Day(5, 5), Day(5, 8), 0);
  VclTest::RunPostedMessages();
  TRect bar = Grid->ItemRect(a, 5);
  const Integer y = (bar.Top + bar.Bottom) / 2;
  VclTest::Drag(Grid, {bar.Right - 2, y}, Grid, Bottom(5, 9));
  EXPECT_EQ(a->StartDate(), Day(5, 5));
  EXPECT_EQ(a->EndDate(), Day(5, 10));
  bar = Grid->ItemRect(a, 5);
  VclTest::Drag(Grid, {bar.Left + 1, y}, Grid, Bottom(5, 3));
  EXPECT_EQ(a->StartDate(), Day(5, 3));
  EXPECT_EQ(a->EndDate(), Day(5, 10));
  // The end cannot pass the first day: the bar keeps one day.
  bar = Grid->ItemRect(a, 5);
  VclTest::Drag(Grid, {bar.Right - 2, y}, Grid, Bottom(5, 1));
  EXPECT_EQ(a->StartDate(), Day(5, 3));
  EXPECT_EQ(a->EndDate(), Day(5, 4));
  EXPECT_EQ(Saved.size(), 3u);
}

TEST_F(PlannerInput_, TypingOnABarRetypesIt) {
  TSPPlanItem* a = AddItem(u"Old", Day(6, 2), Day(6, 6), 0);
  VclTest::RunPostedMessages();
  const TPoint p = BarCentre(a, 6, 3);
  VclTest::Click(Grid, p.X, p.Y);
  VclTest::TypeText(Grid, u"Newz");
  EXPECT_TRUE(Grid->Editing());
  VclTest::Key(Grid, VK_BACK);
  EXPECT_EQ(a->Text(), u"New");
  EXPECT_TRUE(Saved.empty()) << "saved only when the typing ends";
  VclTest::Key(Grid, VK_RETURN);
  EXPECT_FALSE(Grid->Editing());
  EXPECT_EQ(a->Text(), u"New");
  ASSERT_EQ(Saved.size(), 1u);
  EXPECT_EQ(Saved[0], a);
  // Escape puts the text back and saves nothing.
  VclTest::TypeText(Grid, u"Other");
  VclTest::Key(Grid, VK_ESCAPE);
  EXPECT_EQ(a->Text(), u"New");
  EXPECT_EQ(Saved.size(), 1u);
  // Leaving the bar by a click elsewhere keeps what was typed.
  VclTest::TypeText(Grid, u"Third");
  VclTest::Click(Grid, Bottom(8, 20).X, Bottom(8, 20).Y);
  EXPECT_EQ(a->Text(), u"Third");
  EXPECT_EQ(Saved.size(), 2u);
}

TEST_F(PlannerInput_, TypingOnSelectedDaysAddsABarWithoutTag) {
  VclTest::Drag(Grid, Bottom(9, 8), Grid, Bottom(9, 10));
  VclTest::TypeText(Grid, u"Fair");
  VclTest::Key(Grid, VK_RETURN);
  ASSERT_EQ(Source->Count(), 1);
  TSPPlanItem* added = Source->Items(0);
  EXPECT_EQ(added->Tag(), "");
  EXPECT_EQ(added->Text(), u"Fair");
  EXPECT_EQ(added->StartDate(), Day(9, 8));
  EXPECT_EQ(added->EndDate(), Day(9, 11));
  EXPECT_TRUE(added->AllDay());
  EXPECT_EQ(Grid->SelectedItem(), added);
  EXPECT_EQ(Saved, std::vector<TSPPlanItem*>{added});
  // Escape takes a new bar away again.
  VclTest::Drag(Grid, Bottom(10, 8), Grid, Bottom(10, 9));
  VclTest::TypeText(Grid, u"x");
  EXPECT_EQ(Source->Count(), 2);
  VclTest::Key(Grid, VK_ESCAPE);
  EXPECT_EQ(Source->Count(), 1);
  // Days outside the month add nothing.
  Grid->SelectCells({2, 34}, {2, 36});
  VclTest::TypeText(Grid, u"y");
  EXPECT_EQ(Source->Count(), 1);
}

TEST_F(PlannerInput_, NothingMovesWhileReadOnly) {
  TSPPlanItem* a = AddItem(u"Fixed", Day(3, 3), Day(3, 6), 0);
  Grid->SetReadOnly(true);
  VclTest::RunPostedMessages();
  VclTest::Drag(Grid, BarCentre(a, 3, 4), Grid, Bottom(3, 10));
  EXPECT_EQ(a->StartDate(), Day(3, 3));
  EXPECT_EQ(a->EndDate(), Day(3, 6));
  EXPECT_EQ(Grid->SelectedItem(), a) << "selecting still works";
  VclTest::TypeText(Grid, u"typed");
  EXPECT_EQ(a->Text(), u"Fixed");
  VclTest::Drag(Grid, Bottom(9, 8), Grid, Bottom(9, 10));
  VclTest::TypeText(Grid, u"new");
  EXPECT_EQ(Source->Count(), 1);
  EXPECT_EQ(Grid->CellToDate(Grid->SelStartCell()), Day(9, 8));
  EXPECT_TRUE(Saved.empty());
}

TEST_F(PlannerGrid_, ALoadInOneBracketIsLaidOutAndPaintedOnce) {
  VclTest::RunPostedMessages();
  Integer sourceChanges = 0;
  Source->OnSourceChange = [&](TObject*) { ++sourceChanges; };
  const Integer layouts = Grid->LayoutCount(), paints = Grid->PaintCount();
  Source->BeginUpdate();
  Source->Clear();
  for (Word d = 1; d <= 20; ++d) {
    TSPPlanItem* item = AddItem(u"Item", Day(d % 12 + 1, d), Day(d % 12 + 1, d + 3), d % 15);
    item->SetColor(RGB(d, 0, 0));  // a colour set after the add, as the overlays do
  }
  Source->EndUpdate();
  VclTest::RunPostedMessages();
  EXPECT_EQ(sourceChanges, 1);
  EXPECT_EQ(Grid->LayoutCount(), layouts + 1);
  EXPECT_EQ(Grid->PaintCount(), paints + 1);
  // A colour set later repaints (and lays out) once more.
  Source->Items(0)->SetColor(RGB(0, 200, 0));
  VclTest::RunPostedMessages();
  EXPECT_EQ(Grid->PaintCount(), paints + 2);
  EXPECT_EQ(Grid->LayoutCount(), layouts + 2);
  // Setting the year to the next and back rebuilds.
  Grid->SetYear(Grid->Year() + 1);
  Grid->SetYear(Grid->Year() - 1);
  VclTest::RunPostedMessages();
  EXPECT_EQ(Grid->LayoutCount(), layouts + 3);
  EXPECT_EQ(Grid->Year(), 2025);
}

TEST_F(PlannerGrid_, ASourceMayGoBeforeTheGrid) {
  AddItem(u"A", Day(3, 3), Day(3, 6), 0);
  Source.reset();
  EXPECT_EQ(Grid->Source(), nullptr);
  VclTest::RunPostedMessages();
  EXPECT_EQ(Grid->ItemAtPos(Centre(3, 4).X, Centre(3, 4).Y), nullptr);
}

}  // namespace
