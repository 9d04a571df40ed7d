#include <algorithm>

#include "NoteboardFixture.h"
#include "controls/PlixPngImageList.h"

namespace {

constexpr TColor32 kCanvas = 0xFF808080;
constexpr TColor32 kBody = 0xFFFFFFFF;
constexpr TColor32 kTitle = 0xFFFFFF00;
constexpr TColor32 kBorder = 0xFFFF0000;

class NoteboardDrawing : public NoteboardTest {
protected:
  void SetUp() override {
    NoteboardTest::SetUp();
    FreeBoard();
    Board->CanvasColor = kCanvas;
  }
  // A block without border and title at (50, 50) of 100 x 60.
  TmmObjectBase* Plain(Integer X = 50, Integer Y = 50, Integer W = 100, Integer H = 60) {
    TmmObjectBase* b = Add(X, Y, W, H);
    b->BorderVisible = false;
    b->TitleVisible = false;
    b->BodyBackground = kBody;
    return b;
  }
  // Pixels of a row that are "ink": far from both White and the given ground.
  static Integer InkColumns(const TBitmap32& B, Integer Y0, Integer Y1, Integer X0, Integer X1, Integer& Rightmost) {
    Integer n = 0;
    Rightmost = -1;
    for (Integer x = X0; x < X1; ++x)
      for (Integer y = Y0; y < Y1; ++y)
        if (Intensity(B.Pixel(x, y)) < 100) {
          ++n;
          Rightmost = std::max(Rightmost, x);
          break;
        }
    return n;
  }
};

TEST_F(NoteboardDrawing, UpdateLockLeavesTheBufferAlone) {
  Plain();
  TBitmap32 out;
  out.SetSize(200, 200);
  out.Clear(0xFF123456);
  Board->BeginUpdate();
  Board->PaintBoard(out, false, false);
  EXPECT_TRUE(PixelIs(out, 0, 0, 0xFF123456, 0));
  EXPECT_TRUE(PixelIs(out, 80, 80, 0xFF123456, 0));
  Board->EndUpdate();
  Board->PaintBoard(out, false, false);
  EXPECT_TRUE(PixelIs(out, 0, 0, kCanvas, 0));
  EXPECT_TRUE(PixelIs(out, 80, 80, kBody, 0));
}

// Lines every SnapSize pixels, the GridSize x SnapSize-th drawn twice, in
// black with the tint as alpha (clamped).
TEST_F(NoteboardDrawing, GridLinesAndTheirTint) {
  Board->CanvasColor = clWhite32;
  Board->ShowGrid = true;
  TBitmap32 out;
  struct Case {
    Integer Tint;
    Byte Minor, Major, Ground;
  };
  for (const Case& c : {Case{10, 245, 236, 255}, Case{300, 0, 0, 255}, Case{-4, 255, 255, 255},
                        Case{128, 127, 63, 255}}) {
    Board->GridLineTint = c.Tint;
    Paint(out);
    // Row 3 lies between lines; column 3 too.
    EXPECT_TRUE(PixelIs(out, 3, 3, Gray32(c.Ground), 2)) << c.Tint;
    EXPECT_TRUE(PixelIs(out, 3, 5, Gray32(c.Minor), 2)) << c.Tint;
    EXPECT_TRUE(PixelIs(out, 3, 25, Gray32(c.Major), 2)) << c.Tint;
    EXPECT_TRUE(PixelIs(out, 10, 3, Gray32(c.Minor), 2)) << c.Tint;
    EXPECT_TRUE(PixelIs(out, 50, 3, Gray32(c.Major), 2)) << c.Tint;
  }
}

TEST_F(NoteboardDrawing, TitleHeightFollowsTheFont) {
  TmmObjectBase* b = Add(50, 50);
  b->TitleFont->SetSize(9);
  TBitmap32 out;
  Paint(out);
  EXPECT_EQ(b->TitleHeight, 20);
  b->TitleFont->SetSize(28);
  Paint(out);
  TBitmap32 probe;
  probe.SetSize(1, 1);
  probe.Font()->Assign(b->TitleFont.get());
  const Integer wy = probe.TextHeight(u"Wy");
  ASSERT_GT(wy, 20);
  EXPECT_EQ(b->TitleHeight, wy);
  // The strip is the title colour that high, the body below it.
  EXPECT_TRUE(PixelIs(out, 53, 50 + wy - 1, kTitle, 0));
  EXPECT_TRUE(PixelIs(out, 53, 50 + wy, kBody, 0));
  b->TitleVisible = false;
  Paint(out);
  EXPECT_EQ(b->TitleHeight, 0);
}

TEST_F(NoteboardDrawing, FooterIsAGradientWhateverItsColour) {
  TmmObjectBase* b = Plain(50, 50, 200, 80);
  b->FooterVisible = true;
  TBitmap32 out;
  const TColor32 face = Color32(ThemeBtnFace), window = Color32(ThemeWindow);
  for (TColor32 footer : {0xFFBFBFBF, 0xFF00FF00}) {
    b->FooterBackground = footer;
    Paint(out);
    EXPECT_TRUE(PixelIs(out, 50, 129, face, 2));
    EXPECT_TRUE(PixelIs(out, 249, 129, window, 2));
    EXPECT_TRUE(PixelIs(out, 150, 110, CombineColors(window, face, 127), 3));  // 20 rows high
    EXPECT_TRUE(PixelIs(out, 150, 109, kBody, 0));
  }
}

// 0x00010902: style 9 (Round Rect), offset 1, two rings: a rounded frame of
// radius 2 at one pixel outside the offset, and one of radius 4 beyond it,
// on a fill of the body colour.
TEST_F(NoteboardDrawing, RoundRectBorderOfTwoRings) {
  TmmObjectBase* b = Plain();
  b->BorderVisible = true;
  b->BorderColor = kBorder;
  b->BorderWidth = 0x00010902;
  TBitmap32 out;
  Paint(out);
  auto red = [&](Integer X, Integer Y) {
    const TColor32 p = out.Pixel(X, Y);
    return RedComponent(p) > GreenComponent(p) + 40;
  };
  // Along the middle of the left side: the fill, then the two frames.
  EXPECT_TRUE(PixelIs(out, 49, 80, kBody, 30));
  EXPECT_TRUE(red(47, 80));
  EXPECT_TRUE(red(46, 80));
  EXPECT_TRUE(PixelIs(out, 44, 80, kCanvas, 0));
  EXPECT_TRUE(PixelIs(out, 150, 80, kBody, 30));  // the right side alike
  EXPECT_TRUE(red(152, 80));
  EXPECT_TRUE(PixelIs(out, 155, 80, kCanvas, 0));
  // The outer corner is rounded off.
  EXPECT_FALSE(red(46, 46));
  EXPECT_TRUE(red(46, 56));
  // One ring less: nothing beyond the first frame.
  b->BorderWidth = 0x00010901;
  Paint(out);
  EXPECT_TRUE(red(47, 80));
  EXPECT_TRUE(PixelIs(out, 45, 80, kCanvas, 0));
  // Width 0 draws nothing though the border is visible.
  b->BorderWidth = 0x00010900;
  Paint(out);
  for (Integer x = 40; x < 50; ++x) EXPECT_TRUE(PixelIs(out, x, 80, kCanvas, 0)) << x;
}

// Each style by a probe of what sets it apart: rings grow outward from the
// block plus the offset, shapes are filled with the body colour around it.
TEST_F(NoteboardDrawing, EveryBorderStyle) {
  TmmObjectBase* b = Plain(100, 100, 100, 60);
  b->BorderVisible = true;
  b->BorderColor = 0xFF0000FF;
  TBitmap32 out;
  auto frameRow = [&](Integer Y) {  // the colours along the top frame of ring 1
    std::vector<TColor32> row;
    for (Integer x = 100; x < 124; ++x) row.push_back(out.Pixel(x, Y));
    return row;
  };
  auto count = [](const std::vector<TColor32>& Row, TColor32 C) {
    return static_cast<Integer>(std::count_if(Row.begin(), Row.end(), [C](TColor32 P) { return Near(P, C, 4); }));
  };
  // Lines: one ring right outside the block.
  for (Integer style = 0; style <= 6; ++style) {
    b->BorderWidth = (style << 8) | 1;
    Paint(out);
    const std::vector<TColor32> row = frameRow(99);
    const Integer blue = count(row, 0xFF0000FF), canvas = count(row, kCanvas);
    switch (style) {
      case 0: EXPECT_EQ(blue, 24); break;
      case 1:
      case 2:
      case 3:
      case 4:
        // Half of each pattern is colour: 24 pixels hold whole patterns.
        EXPECT_EQ(blue, 12) << style;
        EXPECT_EQ(canvas, 12) << style;
        break;
      default: break;
    }
    if (style == 1) {
      EXPECT_NE(Near(row[0], kCanvas, 4), Near(row[1], kCanvas, 4));  // every other pixel
    }
    if (style == 3) {
      // Dashes of four.
      const bool first = Near(row[0], kCanvas, 4);
      for (Integer i = 1; i < 4; ++i) EXPECT_EQ(Near(row[static_cast<std::size_t>(i)], kCanvas, 4), first) << i;
      EXPECT_NE(Near(row[4], kCanvas, 4), first);
    }
    if (style == 5 || style == 6) {
      const TColor32 top = out.Pixel(150, 99), bottom = out.Pixel(150, 160);
      const TColor32 dark = 0xFF0000E1, light = 0xFF1E1EFF;
      EXPECT_TRUE(PixelIs(out, 150, 99, style == 5 ? dark : light, 1)) << style;
      EXPECT_TRUE(PixelIs(out, 99, 130, style == 5 ? dark : light, 1)) << style;
      EXPECT_TRUE(PixelIs(out, 150, 160, style == 5 ? light : dark, 1)) << style;
      EXPECT_TRUE(PixelIs(out, 200, 130, style == 5 ? light : dark, 1)) << style;
      EXPECT_NE(top, bottom);
    }
    EXPECT_TRUE(PixelIs(out, 150, 97, kCanvas, 0)) << style;  // one ring only
  }
  // Shapes: filled in the body colour outside the block, outlined in the
  // border colour; the probes lie where each shape differs from the others.
  struct Probe {
    Integer Style;
    TPoint Fill;     // outside the block, inside the shape
    TPoint Ground;   // outside the shape
  };
  const Probe probes[] = {
      {7, {150, 80}, {90, 90}},      // circle of radius 62: above the middle; not beyond the corners
      {8, {150, 85}, {205, 95}},     // triangle up, radius 65: above; its slanted side leaves the top right
      {9, {97, 130}, {93, 130}},     // round rect: beside the side
      {10, {150, 97}, {96, 96}},     // ellipse: above the middle, not at the corners
      {11, {150, 80}, {98, 98}},     // diamond: above the middle, not at the corners
      {12, {150, 180}, {205, 165}},  // triangle down
      {13, {92, 130}, {98, 80}},     // triangle left
      {14, {208, 130}, {202, 80}},   // triangle right
  };
  for (const Probe& p : probes) {
    b->BorderWidth = 0x00040000 | (p.Style << 8) | 1;  // offset 4
    Paint(out);
    EXPECT_TRUE(PixelIs(out, p.Fill.X, p.Fill.Y, kBody, 4)) << p.Style;
    EXPECT_TRUE(PixelIs(out, p.Ground.X, p.Ground.Y, kCanvas, 4)) << p.Style;
    EXPECT_TRUE(PixelIs(out, 150, 130, kBody, 0)) << p.Style;  // the block over the fill
  }
}

TEST_F(NoteboardDrawing, ShadowIsBlurredOncePerSize) {
  TmmObjectBase* b = Plain(50, 50, 100, 60);
  b->ShadowVisible = true;
  b->ShadowColor = 0xFF000080;
  b->ShadowIntensity = 255;
  b->ShadowBlur = 4;
  TBitmap32 out;
  Paint(out);
  ASSERT_TRUE(b->ShadowCacheValid);
  ASSERT_EQ(b->ShadowCache->Width(), 150);
  ASSERT_EQ(b->ShadowCache->Height(), 110);
  // The shadow lies below right of the block, by its offset.
  EXPECT_TRUE(PixelIs(out, 160, 110, 0xFF000080, 6));
  EXPECT_TRUE(PixelIs(out, 40, 110, kCanvas, 0));
  // A mark in the cache survives the next paint: nothing was blurred again.
  b->ShadowCache->SetPixel(0, 0, 0xFF00FF00);
  Paint(out);
  EXPECT_EQ(b->ShadowCache->Pixel(0, 0), 0xFF00FF00u);
  EXPECT_TRUE(PixelIs(out, 50 + 15 - 25, 50 + 15 - 25, 0xFF00FF00, 0));
  // A size drag clears it; the next paint renders afresh.
  b->Width = 120;
  b->ShadowCacheValid = false;
  Paint(out);
  EXPECT_EQ(b->ShadowCache->Width(), 170);
  EXPECT_EQ(b->ShadowCache->Pixel(0, 0), 0u);
}

TEST_F(NoteboardDrawing, BlackShadowStillShows) {
  TmmObjectBase* b = Plain(50, 50, 100, 60);
  b->ShadowVisible = true;
  b->ShadowColor = 0;
  b->ShadowIntensity = 255;
  b->ShadowBlur = 2;
  TBitmap32 out;
  Paint(out);
  EXPECT_EQ(b->ShadowCache->Pixel(75, 55), 0xFF010101u);
  EXPECT_TRUE(PixelIs(out, 157, 117, 0xFF010101, 6));
  b->ShadowIntensity = 128;
  b->ShadowCacheValid = false;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 157, 117, CombineColors(0xFF010101, kCanvas, 128), 3));
}

TEST_F(NoteboardDrawing, FocusedBlockOnTopInEveryRender) {
  std::vector<FakeBodyEditor*> editors;
  Board->BodyEditorFactory = [&editors](TNoteboard&) {
    auto e = std::make_unique<FakeBodyEditor>();
    editors.push_back(e.get());
    return std::unique_ptr<TmmBodyEditor>(std::move(e));
  };
  Board->BodyEditors = true;
  TmmObjectBase* a = Plain(50, 50);
  TmmObjectBase* b = Plain(80, 70);
  ASSERT_EQ(editors.size(), 2u);
  FakeBodyEditor* editor = editors[0];
  editors[1]->Picture = 0xFFFF00FF;
  a->BodyBackground = 0xFF00FF00;
  b->BodyBackground = 0xFFFF00FF;
  Board->FocusedBlock = a;
  Board->ShowSizeHandles = false;
  ASSERT_NE(editor, nullptr);
  for (bool print : {false, true}) {
    editor->Paints = 0;
    editor->Shows = 0;
    TBitmap32 out;
    Paint(out, print);
    // The focused body is the editor's picture, on top of the later block.
    EXPECT_TRUE(PixelIs(out, 100, 90, editor->Picture, 0)) << print;
    EXPECT_EQ(editor->Paints, 1);
    // A render that is not the screen leaves the live editor as it was.
    EXPECT_EQ(editor->Shows, 0);
    EXPECT_FALSE(editor->Visible());
    EXPECT_TRUE(PixelIs(out, 170, 120, 0xFFFF00FF, 0));
  }
  // On screen the focused body is the live editor, placed over the body.
  editor->Paints = 0;
  Board->PaintBoard(*Board->Buffer(), true, false);
  EXPECT_TRUE(editor->Visible());
  EXPECT_EQ(editor->BoundsRect(), TRect(50, 50, 150, 110));
  EXPECT_EQ(editor->Paints, 0);
  // Out of focus it is hidden and painted as a picture, its selection
  // colours put away.
  editor->Selection = true;
  Board->FocusedBlock = b;
  Board->PaintBoard(*Board->Buffer(), true, false);
  EXPECT_FALSE(editor->Visible());
  EXPECT_TRUE(editor->SelectionHidden);
  EXPECT_EQ(editor->Paints, 1);
  // Print mode never shows it live.
  Board->FocusedBlock = a;
  Board->PaintBoard(*Board->Buffer(), true, true);
  EXPECT_FALSE(editor->Visible());
}

TEST_F(NoteboardDrawing, BlocksOutsideAreSkippedButWideOnesDrawn) {
  TmmObjectBase* wide = Plain(-100, 100, 800, 50);
  wide->BodyBackground = 0xFF00FF00;
  TmmObjectBase* away = Plain(900, 100, 50, 50);
  away->ShadowVisible = true;
  TBitmap32 out;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 250, 120, 0xFF00FF00, 0));
  EXPECT_FALSE(away->ShadowCacheValid);  // never painted
  // Scrolled: the view moves over the board.
  Add(0, 1000);
  Board->RefreshBoard();
  Board->SetVertPosition(60);
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 250, 60, 0xFF00FF00, 0));
  EXPECT_TRUE(PixelIs(out, 250, 120, kCanvas, 0));
}

TEST_F(NoteboardDrawing, HandlesHoverMovingAndSelectionMarks) {
  TmmObjectBase* a = Plain(100, 100, 100, 60);
  TmmObjectBase* hot = Plain(300, 100, 60, 60);
  const TColor32 hi = Color32(ThemeHighlight);
  Board->FocusedBlock = a;
  Board->HotBlock = hot;
  TBitmap32 out;
  Paint(out);
  // Handles at the midpoints of the block grown by 4: white rims, filled.
  for (TPoint p : {TPoint{150, 96}, TPoint{150, 164}, TPoint{204, 130}, TPoint{96, 130}}) {
    EXPECT_TRUE(PixelIs(out, p.X, p.Y, hi, 0)) << p.X << "," << p.Y;
    EXPECT_TRUE(PixelIs(out, p.X - 4, p.Y - 4, clWhite32, 0)) << p.X << "," << p.Y;
    EXPECT_TRUE(PixelIs(out, p.X + 3, p.Y + 3, clWhite32, 0)) << p.X << "," << p.Y;
  }
  Board->SizeHandleTop = false;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 150, 96, kCanvas, 0));
  Board->ShowSizeHandles = false;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 96, 130, kCanvas, 0));
  // The hot block (not focused) has a rounded frame 5 pixels out.
  EXPECT_TRUE(PixelIs(out, 330, 95, hi, 0));
  EXPECT_TRUE(PixelIs(out, 364, 130, hi, 0));
  EXPECT_TRUE(PixelIs(out, 295, 95, kCanvas, 0));  // the corner is rounded
  EXPECT_TRUE(PixelIs(out, 330, 94, kCanvas, 0));
  Board->HotBlock = a;  // focused: no hover frame
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 150, 95, kCanvas, 0));
  // A block being moved is only a black outline.
  a->Moving = true;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 100, 130, clBlack32, 0));
  EXPECT_TRUE(PixelIs(out, 199, 130, clBlack32, 0));
  EXPECT_TRUE(PixelIs(out, 150, 130, kCanvas, 0));
  Board->FullDrawWhileMoving = true;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 150, 130, kBody, 0));
  a->Moving = false;
  // The selection frame: two rounded outlines at +5 and +6 of the union.
  Board->SetBlockSelected(a, true);
  Board->SetBlockSelected(hot, true);
  Board->HotBlock = nullptr;
  Paint(out);
  for (Integer y : {95, 94}) EXPECT_TRUE(PixelIs(out, 250, y, hi, 0)) << y;
  EXPECT_TRUE(PixelIs(out, 250, 93, kCanvas, 0));
  EXPECT_TRUE(PixelIs(out, 250, 96, kCanvas, 0));
  for (Integer x : {94, 95, 364, 365}) EXPECT_TRUE(PixelIs(out, x, 130, hi, 0)) << x;
  for (Integer y : {164, 165}) EXPECT_TRUE(PixelIs(out, 250, y, hi, 0)) << y;
}

TEST_F(NoteboardDrawing, CanvasImageModes) {
  TBitmap32& img = *Board->CanvasImage;
  img.SetSize(40, 30);
  img.Clear(0xFF0000FF);
  img.FillRectS(Rect(0, 0, 4, 4), 0xFFFF0000);  // marks each tile's corner
  Add(0, 2000, 10, 10)->BorderVisible = false;
  Add(2000, 0, 10, 10)->BorderVisible = false;
  Board->RefreshBoard();
  Board->SetHorzPosition(25);
  Board->SetVertPosition(20);
  TBitmap32 out;
  struct Case {
    Integer Mode;
    TPoint Red, Blue, Ground;
  };
  for (const Case& c : {Case{0, {15, 10}, {15 + 5, 10}, {-1, -1}},  // tile (1, 1) at (40 - 25, 30 - 20)
                        Case{1, {0, 0}, {40 + 5, 5}, {-1, -1}},
                        Case{2, {(500 - 40) / 2, (400 - 30) / 2}, {250, 200}, {10, 10}},
                        Case{3, {0, 0}, {250, 200}, {-1, -1}}}) {
    Board->CanvasImageMode = c.Mode;
    Paint(out);
    EXPECT_TRUE(PixelIs(out, c.Red.X, c.Red.Y, 0xFFFF0000, 0)) << c.Mode;
    EXPECT_TRUE(PixelIs(out, c.Blue.X, c.Blue.Y, 0xFF0000FF, 0)) << c.Mode;
    if (c.Ground.X >= 0) EXPECT_TRUE(PixelIs(out, c.Ground.X, c.Ground.Y, kCanvas, 0)) << c.Mode;
  }
  Board->CanvasImageMode = 1;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 480, 390, img.Pixel(0, 0), 0));  // the last tile column and row: 480 = 12 x 40
  Board->ShowCanvasImage = false;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 0, 0, kCanvas, 0));
}

TEST_F(NoteboardDrawing, BackImageStylesAndTextMargins) {
  TmmObjectBase* b = Plain(100, 100, 120, 90);
  b->BackImage = std::make_unique<TBitmap32>();
  b->BackImage->SetSize(20, 10);
  b->BackImage->Clear(0xFF00FF00);
  b->ShowBackImage = true;
  b->DescriptionText = u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
  TBitmap32 out;
  // Body (100, 100)-(220, 190), inner 3 pixels in.
  struct Case {
    Integer Style;
    TPoint TopLeftOfImage;
  };
  for (const Case& c : {Case{0, {103, 103}}, Case{1, {197, 103}}, Case{2, {150, 103}}, Case{3, {150, 177}},
                        Case{5, {150, 140}}}) {
    b->BackImageStyle = c.Style;
    Paint(out);
    EXPECT_TRUE(PixelIs(out, c.TopLeftOfImage.X, c.TopLeftOfImage.Y, 0xFF00FF00, 0)) << c.Style;
    EXPECT_TRUE(PixelIs(out, c.TopLeftOfImage.X + 19, c.TopLeftOfImage.Y + 9, 0xFF00FF00, 0)) << c.Style;
    EXPECT_FALSE(Near(out.Pixel(c.TopLeftOfImage.X - 1, c.TopLeftOfImage.Y), 0xFF00FF00, 0)) << c.Style;
  }
  b->BackImageStyle = 4;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 100, 100, 0xFF00FF00, 0));
  EXPECT_TRUE(PixelIs(out, 219, 189, 0xFF00FF00, 0));  // tiles clipped to the body
  EXPECT_TRUE(PixelIs(out, 220, 150, kCanvas, 0));
  b->BackImageStyle = 6;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 100, 100, 0xFF00FF00, 0));
  EXPECT_TRUE(PixelIs(out, 219, 189, 0xFF00FF00, 0));
  // Text keeps out of the image's margin: left for style 0, right for 1,
  // above for 2, below for 3.
  b->DescriptionText = u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  b->BackImage->Clear(0xFFFFFFFF);  // invisible on the body: only the text shows
  Integer right = 0;
  auto inkIn = [&](Integer X0, Integer Y0, Integer X1, Integer Y1) { return InkColumns(out, Y0, Y1, X0, X1, right); };
  b->BackImageStyle = 0;
  Paint(out);
  EXPECT_EQ(inkIn(100, 100, 126, 190), 0);
  EXPECT_GT(inkIn(126, 100, 220, 190), 0);
  b->BackImageStyle = 1;
  Paint(out);
  EXPECT_EQ(inkIn(194, 100, 220, 190), 0);
  EXPECT_GT(inkIn(100, 100, 194, 190), 0);
  b->BackImageStyle = 2;
  Paint(out);
  EXPECT_EQ(inkIn(100, 100, 220, 116), 0);
  b->BackImageStyle = 3;
  Paint(out);
  EXPECT_EQ(inkIn(100, 174, 220, 190), 0);
  b->BackImageStyle = 5;  // no margin
  Paint(out);
  EXPECT_GT(inkIn(100, 100, 126, 116), 0);
}

// Titles are one line cut with an ellipsis and drawn without prefix
// characters.
TEST_F(NoteboardDrawing, TitleTextIsCutAndTakenAsTyped) {
  TmmObjectBase* a = Add(20, 20, 300, 60);
  a->BorderVisible = false;
  a->TitleBackground = clWhite32;
  a->TitleFont->SetSize(10);
  TBitmap32 out;
  Integer right2 = 0, right4 = 0;
  a->TitleText = u"&&";
  Paint(out);
  InkColumns(out, 20, 40, 20, 320, right2);
  a->TitleText = u"&&&&";
  Paint(out);
  InkColumns(out, 20, 40, 20, 320, right4);
  // Four ampersands are twice as wide as two: none was taken as a prefix.
  ASSERT_GT(right2, 22);
  EXPECT_NEAR(right4 - 22, 2 * (right2 - 22), 4);
  // A title too long for the strip ends in an ellipsis: the last inked
  // columns have ink only near the baseline.
  a->Width = 120;
  a->TitleText = u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  Paint(out);
  Integer last = 0;
  InkColumns(out, 20, 40, 20, 140, last);
  ASSERT_GT(last, 100);
  EXPECT_LE(last, 20 + 120 - 2);
  Integer upper = 0;
  EXPECT_EQ(InkColumns(out, 20, 30, last - 2, last + 1, upper), 0);
  Integer lower = 0;
  EXPECT_GT(InkColumns(out, 30, 40, last - 2, last + 1, lower), 0);
}

// Titles are drawn once and copied afterwards: a change of text, font or
// colour shows at the next paint all the same.
TEST_F(NoteboardDrawing, TitleChangesShowAtOnce) {
  TmmObjectBase* a = Add(20, 20, 300, 60);
  a->BorderVisible = false;
  a->TitleBackground = clWhite32;
  a->CustomIconIndex = -1;
  TBitmap32 out;
  Integer shortRight = 0, longRight = 0, right = 0;
  a->TitleText = u"WW";
  Paint(out);
  InkColumns(out, 20, 40, 20, 320, shortRight);
  a->TitleText = u"WWWWWWWW";
  Paint(out);
  InkColumns(out, 20, 40, 20, 320, longRight);
  EXPECT_GT(longRight, shortRight + 20);
  a->TitleText = u"WW";
  Paint(out);
  InkColumns(out, 20, 40, 20, 320, right);
  EXPECT_EQ(right, shortRight);
  a->TitleBackground = 0xFF00FFFF;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 300, 30, 0xFF00FFFF, 0));
  EXPECT_TRUE(PixelIs(out, 21, 21, 0xFF00FFFF, 0));
  a->TitleFont->SetColor(clRed);
  Paint(out);
  bool red = false;
  for (Integer x = 22; x < shortRight + 1 && !red; ++x)
    for (Integer y = 20; y < 40 && !red; ++y) red = RedComponent(out.Pixel(x, y)) > 200 && GreenComponent(out.Pixel(x, y)) < 80;
  EXPECT_TRUE(red);
  a->TitleFont->SetSize(16);
  Paint(out);
  InkColumns(out, 20, 60, 20, 320, right);
  EXPECT_GT(right, shortRight + 4);
}

TEST_F(NoteboardDrawing, BodyTextWrapsAndEndsInAnEllipsis) {
  TmmObjectBase* b = Plain(20, 20, 150, 60);
  b->DescriptionText = u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                       u"sixteen seventeen eighteen nineteen twenty";
  TBitmap32 out;
  Paint(out);
  // Ink on several lines, none beyond the text rectangle (3 pixels in).
  Integer right = 0;
  EXPECT_GT(InkColumns(out, 23, 35, 20, 170, right), 0);
  EXPECT_GT(InkColumns(out, 40, 55, 20, 170, right), 0);
  EXPECT_EQ(InkColumns(out, 20, 80, 167, 175, right), 0);
  EXPECT_EQ(InkColumns(out, 77, 85, 20, 170, right), 0);
  b->DescriptionVisible = false;
  Paint(out);
  EXPECT_EQ(InkColumns(out, 20, 80, 20, 170, right), 0);
}

TEST_F(NoteboardDrawing, SquareBetweenTheBarsIsFilled) {
  Add(0, 0, 900, 900);
  Board->RefreshBoard();
  ASSERT_TRUE(Board->VertBar()->Visible() && Board->HorzBar()->Visible());
  const TColor32 face = Color32(ThemeBtnFace);
  TBitmap32 out;
  out.SetSize(500, 400);
  Board->CanvasColor = 0xFF00FF00;
  Board->Block(0)->Left = 1000;  // keep the corner clear of the block
  Board->PaintBoard(out, true, false);
  EXPECT_TRUE(PixelIs(out, 495, 395, face, 0));
  EXPECT_TRUE(PixelIs(out, 490, 390, face, 0));
  EXPECT_TRUE(PixelIs(out, 489, 395, 0xFF00FF00, 0));
  Board->PaintBoard(out, false, false);
  EXPECT_TRUE(PixelIs(out, 495, 395, 0xFF00FF00, 0));
}

TEST_F(NoteboardDrawing, TitleIconsAndConnectButton) {
  auto icons = [&](TColor32 Color, Integer Size, Integer Count) {
    auto* list = new TPlixPngImageList(Form.get());
    list->SetSize(Size, Size);
    for (Integer i = 0; i < Count; ++i) {
      TBitmap32 img;
      img.SetSize(Size, Size);
      img.Clear(i == Count - 1 ? Color : 0xFF444444);
      TMemoryStream png;
      img.SavePngToStream(png);
      png.SetPosition(0);
      list->AddPngStream(png);
    }
    return list;
  };
  Board->CustomIcons = icons(0xFF00FF00, 16, 1);
  Board->FlagImages = icons(0xFFFF0000, 16, 2);
  Board->SmallImages = icons(0xFF0000FF, 16, 49);
  TmmObjectBase* b = Add(100, 100, 150, 80);
  b->BorderVisible = false;
  b->FlagIndex = 1;
  TBitmap32 out;
  Paint(out);
  // Custom icon 2 pixels in, centred in the 20-pixel strip; the flag 3 after it.
  EXPECT_TRUE(PixelIs(out, 102, 102, 0xFF00FF00, 0));
  EXPECT_TRUE(PixelIs(out, 117, 117, 0xFF00FF00, 0));
  EXPECT_TRUE(PixelIs(out, 101, 102, kTitle, 0));
  EXPECT_TRUE(PixelIs(out, 121, 102, 0xFFFF0000, 0));
  EXPECT_TRUE(PixelIs(out, 120, 102, kTitle, 0));
  // The connect button shows on the hot block only, 18 from the right.
  EXPECT_TRUE(PixelIs(out, 240, 110, kTitle, 0));
  Board->ConnectButtons = true;
  Board->HotBlock = b;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 232, 102, 0xFF0000FF, 0));
  EXPECT_TRUE(PixelIs(out, 247, 117, 0xFF0000FF, 0));
  Board->ConnectMode = true;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 240, 110, kTitle, 0));
  // Hidden icons leave the strip to the text.
  b->TitleIconVisible = false;
  b->FlagIconVisible = false;
  Paint(out);
  EXPECT_TRUE(PixelIs(out, 102, 101, kTitle, 0));
  EXPECT_TRUE(PixelIs(out, 121, 102, kTitle, 0));
}

}  // namespace
