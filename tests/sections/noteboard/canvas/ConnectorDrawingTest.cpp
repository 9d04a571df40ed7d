// Connectors on a painted board: probes inside and outside the shapes (the
// edge pixels are the rasteriser's), the cache of the anchors, the hit test
// of connectors without a target and the connect preview.
#include "NoteboardFixture.h"

namespace connector_drawing_test {

constexpr TColor32 kCanvas = 0xFFC8E0C8, kBlue = 0xFF1030C0, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
constexpr TColor32 kMarkGrey = 0xFF7F7F7F;

class ConnectorDrawing : public NoteboardTest {
protected:
  void SetUp() override {
    NoteboardTest::SetUp();
    FreeBoard();
    Board->CanvasColor = kCanvas;
  }
  TmmCellLink* Join(TmmObjectBase* S, TmmObjectBase* T, Integer Type, Integer Width = 1) {
    TmmCellLink* l = S->AddLink(T->InternalId);
    l->ConnectorType = Type;
    l->LineColor = kBlue;
    l->LineWidth = Width;
    l->ToArrowColor = l->FromArrowColor = kGreen;
    return l;
  }
  void Select(TmmCellLink* L, TmmObjectBase* Owner) {
    Board->CurrentLink = L;
    Board->CurrentLinkOwner = Owner;
  }
  // Side by side: (20, 100) and (320, 100), both 100 x 75 with border
  // width 2, so a bare connector runs from (122, 137) to (318, 137).
  void SideBySide() {
    S = Add(20, 100);
    T = Add(320, 100);
  }
  static Integer Count(const TBitmap32& B, TColor32 C, Integer Tolerance = 8) {
    Integer n = 0;
    for (Integer y = 0; y < B.Height(); ++y)
      for (Integer x = 0; x < B.Width(); ++x) n += Near(B.Pixel(x, y), C, Tolerance) ? 1 : 0;
    return n;
  }
  TmmObjectBase* S = nullptr;
  TmmObjectBase* T = nullptr;
  TBitmap32 Out;
};

TEST_F(ConnectorDrawing, ALineIsAntialiasedAndOnlyTheDartIsFilled) {
  SideBySide();
  TmmCellLink* l = Join(S, T, 0);
  Paint(Out);
  EXPECT_EQ(l->FromPoint, Point(122, 137));
  EXPECT_EQ(l->ToPoint, Point(318, 137));
  EXPECT_TRUE(PixelIs(Out, 220, 137, kBlue));
  EXPECT_TRUE(PixelIs(Out, 220, 135, kCanvas));
  EXPECT_TRUE(PixelIs(Out, 220, 139, kCanvas));

  // A slanted line blends its edge pixels.
  T->Top = 300;
  Board->GeometryValid = false;
  Paint(Out);
  const Integer x = (l->FromPoint.X + l->ToPoint.X) / 2;
  Integer partial = 0;
  for (Integer y = 0; y < Out.Height(); ++y) partial += RedComponent(Out.Pixel(x, y)) < 190 ? 1 : 0;
  EXPECT_GE(partial, 2);

  // From the right side with w = 10: the Dart's base is (132, 117)-(132, 157)
  // and its tip (318, 137); (140, 150) lies inside, and inside the Swoosh's
  // outline too, which stays open.
  T->Top = 100;
  l->FromArrowHeadSize = 10;
  for (const Integer type : {4, 3}) {
    SCOPED_TRACE(type);
    l->ConnectorType = type;
    Board->GeometryValid = false;
    Paint(Out);
    EXPECT_EQ(l->FromPoint, Point(132, 137));
    EXPECT_TRUE(PixelIs(Out, 140, 150, type == 4 ? kBlue : kCanvas));
    EXPECT_TRUE(PixelIs(Out, 200, 137, type == 4 ? kBlue : kCanvas));
  }
}

TEST_F(ConnectorDrawing, RoundedCutsTheCornersTheSquareKeeps) {
  S = Add(20, 20);
  T = Add(320, 220);
  TmmCellLink* l = Join(S, T, 6, 2);
  l->StaticFromPos = l->StaticToPos = true;
  l->iFromPos = csRight;
  l->iToPos = csLeft;
  // (122, 57) to (318, 257): corners at (220, 57) and (220, 257), R = 50.
  for (const Integer type : {6, 5}) {
    SCOPED_TRACE(type);
    l->ConnectorType = type;
    Board->GeometryValid = false;
    Paint(Out);
    EXPECT_TRUE(PixelIs(Out, 220, 57, type == 6 ? kBlue : kCanvas));
    EXPECT_TRUE(PixelIs(Out, 220, 257, type == 6 ? kBlue : kCanvas));
    EXPECT_TRUE(PixelIs(Out, 150, 57, kBlue));
    EXPECT_TRUE(PixelIs(Out, 220, 157, kBlue));
    EXPECT_TRUE(PixelIs(Out, 290, 257, kBlue));
  }
  // The Curve leaves and arrives horizontally and passes the middle.
  l->ConnectorType = 2;
  Board->GeometryValid = false;
  Paint(Out);
  EXPECT_TRUE(PixelIs(Out, 220, 157, kBlue));
  EXPECT_TRUE(PixelIs(Out, 220, 57, kCanvas));
  EXPECT_TRUE(PixelIs(Out, 126, 57, kBlue));
}

TEST_F(ConnectorDrawing, ASelectedConnectorIsRedThickAndMarked) {
  SideBySide();
  TmmCellLink* l = Join(S, T, 0, 3);
  l->FromArrowHeadType = 1;  // Arrow
  l->FromArrowHeadSize = 12;
  l->FromArrowHeadTailSize = 4;
  l->ToArrowHeadType = 2;  // Circle
  l->ToArrowHeadSize = 12;
  // P1 = (138, 137), P2 = (306, 137); the arrow's base at x = 144 (y 131 to
  // 143), its tip at (154, 137), its tail (138, 137)-(142, 137).
  Paint(Out);
  EXPECT_EQ(l->FromPoint, Point(138, 137));
  EXPECT_EQ(l->ToPoint, Point(306, 137));
  for (const Integer y : {136, 137, 138}) EXPECT_TRUE(PixelIs(Out, 220, y, kBlue));
  for (const Integer y : {134, 140}) EXPECT_TRUE(PixelIs(Out, 220, y, kCanvas));
  EXPECT_TRUE(PixelIs(Out, 147, 137, kBlue));
  EXPECT_TRUE(PixelIs(Out, 306, 137, kBlue));

  Select(l, S);
  Paint(Out);
  // 2 x (3 + 2) = 10 pixels across, opaque red, marks 3 pixels either side.
  for (const Integer y : {133, 135, 136, 137, 138, 139, 141}) EXPECT_TRUE(PixelIs(Out, 220, y, kRed, 2));
  for (const Integer y : {130, 144}) EXPECT_TRUE(PixelIs(Out, 220, y, kCanvas));
  EXPECT_TRUE(PixelIs(Out, 147, 137, kBlue));  // the arrow keeps LineColor
  EXPECT_TRUE(PixelIs(Out, 140, 137, kBlue));  // its tail too
  EXPECT_TRUE(PixelIs(Out, 306, 137, kRed));   // the circle does not
  EXPECT_TRUE(PixelIs(Out, 303, 137, kRed));
  for (const Integer y : {134, 140}) {
    SCOPED_TRACE(y);
    Integer white = 0, grey = 0;
    for (Integer x = 160; x < 288; ++x) {
      const TColor32 c = Out.Pixel(x, y);
      ASSERT_TRUE(c == clWhite32 || c == kMarkGrey) << x;
      EXPECT_EQ(c, Out.Pixel(x + 4, y)) << x;  // white, white, grey, grey
      (c == clWhite32 ? white : grey)++;
    }
    EXPECT_EQ(white, grey);
  }
  EXPECT_EQ(Count(Out, kGreen), 0);  // the arrow colours are never drawn
}

TEST_F(ConnectorDrawing, MarksRunBesideAVerticalSegmentWhateverTheRoute) {
  S = Add(200, 20);
  T = Add(200, 250);
  TmmCellLink* l = Join(S, T, 5, 1);
  Select(l, S);
  Paint(Out);
  // (250, 97) to (250, 248), 6 pixels across.
  EXPECT_EQ(l->FromPoint, Point(250, 97));
  EXPECT_EQ(l->ToPoint, Point(250, 248));
  for (const Integer x : {248, 250, 252}) EXPECT_TRUE(PixelIs(Out, x, 170, kRed, 2));
  for (const Integer x : {247, 253}) {
    Integer white = 0;
    for (Integer y = 110; y < 230; ++y) {
      const TColor32 c = Out.Pixel(x, y);
      ASSERT_TRUE(c == clWhite32 || c == kMarkGrey) << x << ", " << y;
      white += c == clWhite32;
    }
    EXPECT_EQ(white, 60);
  }
  EXPECT_TRUE(PixelIs(Out, 244, 170, kCanvas));
}

TEST_F(ConnectorDrawing, CirclesSquaresAndTheDecorationsOnlyType) {
  SideBySide();
  TmmCellLink* l = Join(S, T, 1, 3);
  l->FromArrowHeadType = 2;
  l->FromArrowHeadSize = 16;
  l->ToArrowHeadType = 3;
  l->ToArrowHeadSize = 16;
  Paint(Out);
  // Circle of radius 8 at (138, 137), square of half side 8 at (302, 137).
  EXPECT_EQ(l->FromPoint, Point(138, 137));
  EXPECT_EQ(l->ToPoint, Point(302, 137));
  EXPECT_TRUE(PixelIs(Out, 138, 137, kBlue));
  EXPECT_TRUE(PixelIs(Out, 138, 131, kBlue));
  EXPECT_TRUE(PixelIs(Out, 145, 144, kCanvas));  // outside the circle
  EXPECT_TRUE(PixelIs(Out, 302, 137, kBlue));
  EXPECT_TRUE(PixelIs(Out, 309, 144, kBlue));  // the same place of the square
  EXPECT_TRUE(PixelIs(Out, 312, 137, kCanvas));
  EXPECT_TRUE(PixelIs(Out, 220, 137, kCanvas));  // type 1: no line
  // None at both ends with type 1: nothing at all.
  l->FromArrowHeadType = l->ToArrowHeadType = 0;
  Paint(Out);
  EXPECT_EQ(Count(Out, kBlue, 60), 0);
}

TEST_F(ConnectorDrawing, ConnectorsLieUnderTheBlocks) {
  SideBySide();
  TmmObjectBase* middle = Add(170, 110, 60, 50);
  Join(S, T, 0, 5);
  Paint(Out);
  EXPECT_TRUE(PixelIs(Out, 150, 137, kBlue));
  EXPECT_TRUE(PixelIs(Out, 200, 140, middle->BodyBackground));
  // Its own target covers the band's end, which reaches past the border.
  EXPECT_TRUE(PixelIs(Out, 321, 137, T->BodyBackground));
}

TEST_F(ConnectorDrawing, ACachedGeometryHoldsUntilTheFlagIsCleared) {
  SideBySide();
  TmmCellLink* l = Join(S, T, 0, 3);
  Paint(Out);
  EXPECT_TRUE(Board->GeometryValid);
  S->Top += 50;
  Paint(Out);
  EXPECT_EQ(l->FromPoint, Point(122, 137));
  EXPECT_TRUE(PixelIs(Out, 220, 137, kBlue));  // still drawn where it was
  Board->GeometryValid = false;
  Paint(Out);
  EXPECT_EQ(l->FromPoint, Point(122, 187));
  EXPECT_TRUE(PixelIs(Out, 220, 137, kCanvas));
  // A move by the mouse clears it.
  S->Selected = false;
  Click(60, 200);
  Drag({60, 200}, {60, 120});
  Paint(Out);
  EXPECT_EQ(l->FromPoint, Point(122, 107));
}

TEST_F(ConnectorDrawing, FixedAndAutomaticSidesAreStoredAsThePaintChoseThem) {
  SideBySide();
  TmmCellLink* fixed = Join(S, T, 0);
  fixed->StaticFromPos = true;
  fixed->iFromPos = csLeft;
  TmmCellLink* automatic = Join(T, S, 0);
  automatic->StaticToPos = true;
  automatic->iToPos = csBottom;
  Paint(Out);
  EXPECT_EQ(fixed->iFromPos, csLeft);
  EXPECT_EQ(fixed->FromPoint, Point(18, 137));
  EXPECT_EQ(fixed->iToPos, csLeft);
  EXPECT_EQ(automatic->iFromPos, csLeft);
  EXPECT_EQ(automatic->iToPos, csBottom);
  EXPECT_EQ(automatic->ToPoint, Point(70, 177));
  // The target moves below the source.
  T->Left = 20;
  T->Top = 400;
  Board->GeometryValid = false;
  Paint(Out);
  EXPECT_EQ(fixed->iFromPos, csLeft);
  EXPECT_EQ(fixed->FromPoint, Point(18, 137));
  EXPECT_EQ(fixed->iToPos, csTop);
  EXPECT_EQ(automatic->iFromPos, csTop);
  EXPECT_EQ(automatic->iToPos, csBottom);
}

// A damaged row's fixed side: drawn as automatic from the first paint after
// loading (never from the point it had before), stored unchanged.
TEST_F(ConnectorDrawing, AFixedSideOutOfRangeIsDrawnAsAutomatic) {
  SideBySide();
  TmmCellLink* l = Join(S, T, 0, 3);
  l->StaticFromPos = l->StaticToPos = true;
  l->iFromPos = 7;
  l->iToPos = -2;
  Paint(Out);
  EXPECT_EQ(l->iFromPos, 7);
  EXPECT_EQ(l->iToPos, -2);
  EXPECT_EQ(l->FromPoint, Point(122, 137));
  EXPECT_EQ(l->ToPoint, Point(318, 137));
  EXPECT_EQ(l->DrawnFromPos, csRight);
  EXPECT_TRUE(PixelIs(Out, 220, 137, kBlue));
  EXPECT_TRUE(PixelIs(Out, 5, 5, kCanvas));
}

TEST_F(ConnectorDrawing, AConnectorWithoutItsTargetIsNeitherDrawnNorHit) {
  SideBySide();
  TmmCellLink* l = Join(S, T, 0, 3);
  l->LinkToId = 999;
  l->FromPoint = {150, 250};
  l->ToPoint = {350, 250};
  Paint(Out);
  EXPECT_EQ(Count(Out, kBlue, 60), 0);
  EXPECT_EQ(l->FromPoint, Point(150, 250));
  Click(250, 255);
  EXPECT_EQ(Board->CurrentLink, nullptr);
  Pause();
  VclTest::MouseMove(Board, 250, 252);
  EXPECT_EQ(Board->HotLink, nullptr);
  // With its target it is hit there (the cached segment, while valid).
  l->LinkToId = T->InternalId;
  Board->GeometryValid = true;
  Click(250, 255);
  EXPECT_EQ(Board->CurrentLink, l);
}

TEST_F(ConnectorDrawing, ThePreviewIsThinInTheDefaultStyleAndCachesNothing) {
  S = Add(20, 20);
  T = Add(320, 220);
  TmmObjectBase* other = Add(20, 300);
  TmmCellLink* kept = Join(other, S, 0);
  kept->LineColor = 0xFF808000;
  TmmCellLink& d = Board->DefaultConnector;
  d.LineColor = kBlue;
  d.LineWidth = 4;
  d.ConnectorType = 5;
  d.ToArrowHeadType = 1;
  d.ToArrowHeadSize = 10;
  d.ToArrowHeadTailSize = 5;
  d.FromArrowHeadType = 2;
  d.FromArrowHeadSize = 10;
  d.FromArrowHeadTailSize = 5;
  Paint(Out);
  const TPoint keptFrom = kept->FromPoint, keptTo = kept->ToPoint;
  Board->ConnectMode = true;
  Board->FocusedBlock = S;
  Board->HotBlock = T;
  // From the right (137, 57) to the left (303, 257) of the target, corners
  // at (220, 57) and (220, 257), unsmoothed and one pixel wide.
  Paint(Out);
  EXPECT_TRUE(PixelIs(Out, 180, 57, kBlue));
  EXPECT_TRUE(PixelIs(Out, 180, 55, kCanvas));
  EXPECT_TRUE(PixelIs(Out, 180, 59, kCanvas));
  EXPECT_TRUE(PixelIs(Out, 220, 57, kBlue));
  EXPECT_TRUE(PixelIs(Out, 220, 150, kBlue));
  EXPECT_TRUE(PixelIs(Out, 137, 57, kBlue));  // the circle at the start
  EXPECT_TRUE(PixelIs(Out, 312, 257, kBlue));  // the arrow: base at x 308, tip (318, 257)
  EXPECT_EQ(kept->FromPoint, keptFrom);
  EXPECT_EQ(kept->ToPoint, keptTo);
  EXPECT_EQ(d.iFromPos, 0);
  EXPECT_EQ(d.FromPoint, Point(0, 0));
  // Drawn alone, with the board's geometry stale: still nothing cached.
  Board->GeometryValid = false;
  Out.Clear(kCanvas);
  Board->PaintConnectPreview(Out, S, T);
  EXPECT_FALSE(Board->GeometryValid);
  EXPECT_EQ(kept->FromPoint, keptFrom);
  EXPECT_TRUE(PixelIs(Out, 220, 150, kBlue));
  // The default style's fixed sides apply: from the bottom (70, 112) down
  // to y 257, then right.
  d.StaticFromPos = true;
  d.iFromPos = csBottom;
  Out.Clear(kCanvas);
  Board->PaintConnectPreview(Out, S, T);
  EXPECT_TRUE(PixelIs(Out, 70, 180, kBlue));
  EXPECT_TRUE(PixelIs(Out, 220, 150, kCanvas));
  // Outside connect mode there is none.
  Board->ConnectMode = false;
  Board->GeometryValid = false;
  Paint(Out);
  EXPECT_TRUE(PixelIs(Out, 70, 180, kept->LineColor));
  EXPECT_TRUE(PixelIs(Out, 220, 150, kCanvas));
}

// Through the mouse: a click on a painted connector selects it and the next
// paint shows it red; connect mode with a focused block and the mouse over
// another draws the preview.
TEST_F(ConnectorDrawing, ClickingAndConnectingWithTheMouse) {
  SideBySide();
  TmmCellLink* l = Join(S, T, 0, 1);
  Paint(Out);
  Click(220, 150);
  EXPECT_EQ(Board->CurrentLink, l);
  EXPECT_EQ(Board->CurrentLinkOwner, S);
  Paint(Out);
  EXPECT_TRUE(PixelIs(Out, 220, 137, kRed, 2));
  Click(220, 300);  // the canvas: nothing selected
  EXPECT_EQ(Board->CurrentLink, nullptr);
  Paint(Out);
  EXPECT_TRUE(PixelIs(Out, 220, 137, kBlue));

  Board->DefaultConnector.LineColor = kRed;
  Board->DefaultConnector.LineWidth = 1;
  Click(60, 150);
  EXPECT_EQ(Board->FocusedBlock, S);
  Board->ConnectMode = true;
  Pause();
  VclTest::MouseMove(Board, 370, 150);
  EXPECT_EQ(Board->HotBlock, T);
  Paint(Out);
  EXPECT_TRUE(PixelIs(Out, 220, 137, kRed, 60));  // the thin preview over the connector
  EXPECT_TRUE(PixelIs(Out, 220, 139, kCanvas));
}

}  // namespace connector_drawing_test
