#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ThemeFixture.h"
#include "controls/PlixControls.h"

namespace {

using DrawingTest = ThemeTest;

constexpr TColor kBack = clWhite;

// Whether two colours differ by at most Tolerance in every channel.
bool Near(TColor A, TColor B, Integer Tolerance) {
  return std::abs(GetRValue(A) - GetRValue(B)) <= Tolerance && std::abs(GetGValue(A) - GetGValue(B)) <= Tolerance &&
         std::abs(GetBValue(A) - GetBValue(B)) <= Tolerance;
}

// The bitmap as rows of characters: '.' for the background colour, the
// character of Keys[i] for Colours[i], '?' for anything else.
std::vector<std::string> Picture(TBitmap& Bitmap, const std::vector<TColor>& Colours, const std::string& Keys) {
  std::vector<std::string> rows;
  for (Integer y = 0; y < Bitmap.Height(); ++y) {
    std::string row;
    for (Integer x = 0; x < Bitmap.Width(); ++x) {
      const TColor pixel = Bitmap.Canvas()->Pixel(x, y);
      char c = pixel == kBack ? '.' : '?';
      for (std::size_t i = 0; i < Colours.size(); ++i)
        if (pixel == ColorToRGB(Colours[i])) c = Keys[i];
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(DrawingTest, Draw3DFrameGivesTheBottomLeftCornerToTheSecondColour) {
  TBitmap b;
  FillBitmap(b, 8, 6, kBack);
  Draw3DFrame(b.Canvas(), Rect(1, 1, 7, 5), clRed, clBlue);
  EXPECT_EQ(Picture(b, {clRed, clBlue}, "rb"), (std::vector<std::string>{
                                                   "........",
                                                   ".rrrrrb.",
                                                   ".r....b.",
                                                   ".r....b.",
                                                   ".bbbbbb.",
                                                   "........",
                                               }));
}

TEST_F(DrawingTest, TheEditBorderIsARoundedShadowOutlineOnTheFace) {
  SetThemeColor(Grey(229));
  TBitmap b;
  FillBitmap(b, 24, 14, clRed);
  DrawEditBorder(b.Canvas(), Rect(2, 1, 22, 13));
  TCanvas* c = b.Canvas();
  EXPECT_EQ(c->Pixel(2, 1), ThemeBtnFace);     // the corners show the frames in the face colour
  EXPECT_EQ(c->Pixel(21, 12), ThemeBtnFace);
  EXPECT_EQ(c->Pixel(12, 1), ThemeBtnShadow);  // the outline's straight edges
  EXPECT_EQ(c->Pixel(2, 7), ThemeBtnShadow);
  EXPECT_EQ(c->Pixel(21, 7), ThemeBtnShadow);
  EXPECT_EQ(c->Pixel(12, 12), ThemeBtnShadow);
  EXPECT_EQ(c->Pixel(12, 7), ThemeBtnFace);    // filled inside
  EXPECT_EQ(c->Pixel(1, 7), clRed);            // nothing outside
  EXPECT_EQ(c->Pixel(22, 7), clRed);
}

TEST_F(DrawingTest, ButtonFacesRunFromHighlightToFaceDarkAndBack) {
  SetThemeColor(RGB(120, 140, 160));
  struct TCase {
    bool Down, Hot;
    TColor Top, Bottom;
  };
  const TCase cases[] = {
      {false, false, ThemeBtnHighlight, ThemeBtnFaceDark},
      {true, false, ThemeBtnFaceDark, ThemeBtnHighlight},
      {false, true, ShiftColor(ThemeBtnHighlight, 8), ShiftColor(ThemeBtnFaceDark, 8)},
      {true, true, ShiftColor(ThemeBtnFaceDark, 8), ShiftColor(ThemeBtnHighlight, 8)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Down ? "down" : "up") + (c.Hot ? ", hot" : ""));
    TBitmap b;
    FillBitmap(b, 40, 24, kBack);
    b.Canvas()->Pen()->SetColor(clLime);
    b.Canvas()->Brush()->SetColor(clFuchsia);
    DrawButtonFace(b.Canvas(), Rect(2, 2, 38, 22), c.Down, c.Hot);
    TCanvas* canvas = b.Canvas();
    EXPECT_TRUE(Near(canvas->Pixel(20, 3), c.Top, 2)) << std::hex << canvas->Pixel(20, 3);
    EXPECT_TRUE(Near(canvas->Pixel(20, 20), c.Bottom, 2)) << std::hex << canvas->Pixel(20, 20);
    EXPECT_EQ(canvas->Pixel(20, 2), ThemeBtnShadow);
    EXPECT_EQ(canvas->Pixel(20, 21), ThemeBtnShadow);
    EXPECT_EQ(canvas->Pixel(2, 12), ThemeBtnShadow);
    EXPECT_EQ(canvas->Pixel(1, 12), kBack);
    // The device context's own pen and brush are given back.
    EXPECT_EQ(canvas->Pen()->Color(), clLime);
    EXPECT_EQ(canvas->Brush()->Color(), clFuchsia);
  }
}

TEST_F(DrawingTest, ArrowsPointTheirFourWays) {
  struct TCase {
    TRect R;
    Integer Direction;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      // 6 x 6: s = 2, (3 * 2) div 4 - 1 = 0, which becomes 1.
      {Rect(0, 0, 6, 6), 0, {"......", "..a...", ".aa...", "..a...", "......", "......"}},
      {Rect(0, 0, 6, 6), 1, {"......", "..a...", ".aaa..", "......", "......", "......"}},
      {Rect(0, 0, 6, 6), 2, {"......", "..a...", "..aa..", "..a...", "......", "......"}},
      {Rect(0, 0, 6, 6), 3, {"......", "......", ".aaa..", "..a...", "......", "......"}},
      {Rect(0, 0, 6, 6), 4, {"......", "......", "......", "......", "......", "......"}},
      // 3 x 3: s = 1 gives size -1, which stays: the triangle turns over.
      {Rect(0, 0, 3, 3), 0, {".a....", ".aa...", ".a....", "......", "......", "......"}},
      // A larger arrow: 20 x 12 at (2, 2) pointing down, s = 5, size 2.
      {Rect(2, 2, 22, 14), 3, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.R.Width()) + " direction " + std::to_string(c.Direction));
    TBitmap b;
    FillBitmap(b, c.Expected.empty() ? 24 : 6, c.Expected.empty() ? 16 : 6, kBack);
    DrawArrow(b.Canvas(), c.R, c.Direction, clNavy);
    const std::vector<std::string> picture = Picture(b, {clNavy}, "a");
    if (!c.Expected.empty()) {
      EXPECT_EQ(picture, c.Expected);
      continue;
    }
    // cx = 11, cy = 7, offset 0: the tip at (11, 9), the base from (9, 7) to (13, 7).
    EXPECT_EQ(picture[7].substr(8, 7), ".aaaaa.");
    EXPECT_EQ(picture[8].substr(8, 7), "..aaa..");
    EXPECT_EQ(picture[9].substr(8, 7), "...a...");
    EXPECT_EQ(picture[6].substr(8, 7), ".......");
  }
}

TEST_F(DrawingTest, GradientBandsOverlapByOnePixel) {
  struct TCase {
    const char* Name;
    Integer Bands;
    Integer Width;
    TColor To;
    std::string Expected;  // one character per column: the band painted last
  };
  const TCase cases[] = {
      // No bands is one band in the first colour, one pixel past the right edge.
      {"no bands", 0, 10, RGB(90, 60, 30), "00000000000."},
      {"one band", 1, 10, RGB(90, 60, 30), "00000000000."},
      // Step 5: band i covers 5i to 5i + 5 inclusive, so the next one wins
      // the shared column.
      {"four bands", 4, 20, RGB(200, 100, 40), "000001111122222333333."},
      // Step 3.33: positions 0, 3 and 7, each band Round(step) + 1 = 4 wide.
      {"three bands", 3, 10, RGB(90, 60, 30), "00011112222."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Integer bands = c.Bands == 0 ? 1 : c.Bands;
    std::vector<TColor> colours;
    for (Integer i = 0; i < bands; ++i)
      colours.push_back(RGB(static_cast<Byte>(GetRValue(c.To) * i / bands),
                            static_cast<Byte>(GetGValue(c.To) * i / bands),
                            static_cast<Byte>(GetBValue(c.To) * i / bands)));
    for (bool horizontal : {true, false}) {
      SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
      TBitmap b;
      const Integer length = static_cast<Integer>(c.Expected.size());
      FillBitmap(b, horizontal ? length : 3, horizontal ? 3 : length, kBack);
      GradientBands(b.Canvas(), clBlack, c.To, c.Bands,
                    horizontal ? Rect(0, 0, c.Width, 2) : Rect(0, 0, 2, c.Width), horizontal);
      const std::vector<std::string> picture = Picture(b, colours, "0123");
      std::string line;
      for (Integer i = 0; i < length; ++i) line += horizontal ? picture[0][i] : picture[i][0];
      EXPECT_EQ(line, c.Expected);
      EXPECT_EQ(horizontal ? picture[2][0] : picture[0][2], '.');
    }
  }
}

// A 6 x 8 source whose every pixel has a colour of its own except the key
// colour, which stands in a few places.
void FillSource(TBitmap& Source, TColor Key) {
  FillBitmap(Source, 6, 8, kBack);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 6; ++x)
      Source.Canvas()->SetPixel(x, y, (x + y) % 4 == 0 ? Key : RGB(static_cast<Byte>(10 + x * 30),
                                                                   static_cast<Byte>(10 + y * 30), 77));
}

std::vector<TColor> Pixels(TBitmap& B) {
  std::vector<TColor> pixels;
  for (Integer y = 0; y < B.Height(); ++y)
    for (Integer x = 0; x < B.Width(); ++x) pixels.push_back(B.Canvas()->Pixel(x, y));
  return pixels;
}

TEST_F(DrawingTest, TransparentBlitsKeepTheDestinationUnderTheKeyColourAndTheSourceAsItWas) {
  const TColor key = clFuchsia;
  TBitmap source;
  FillSource(source, key);
  const std::vector<TColor> before = Pixels(source);

  TBitmap dest;
  FillBitmap(dest, 12, 12, clGreen);
  DrawTransparentBitmap(dest.Canvas(), &source, 3, 2, 4, 3, 1, 5, key);
  for (Integer y = 0; y < 12; ++y)
    for (Integer x = 0; x < 12; ++x) {
      const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
      const TColor from = inside ? source.Canvas()->Pixel(x - 3 + 1, y - 2 + 5) : key;
      EXPECT_EQ(dest.Canvas()->Pixel(x, y), from == key ? clGreen : from) << x << "," << y;
    }
  EXPECT_EQ(Pixels(source), before);

  // Stretched: each source pixel of the 2 x 3 region becomes a 2 x 2 block.
  FillBitmap(dest, 12, 12, clGreen);
  StretchDrawTransparentBitmap(dest.Canvas(), &source, 1, 1, 4, 6, 0, 5, 2, 3, key);
  for (Integer y = 0; y < 12; ++y)
    for (Integer x = 0; x < 12; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 7;
      const TColor from = inside ? source.Canvas()->Pixel((x - 1) / 2, 5 + (y - 1) / 2) : key;
      EXPECT_EQ(dest.Canvas()->Pixel(x, y), from == key ? clGreen : from) << x << "," << y;
    }
  EXPECT_EQ(Pixels(source), before);
}

// A bitmap of one colour per row (vertical) or column, its bottom-left pixel
// in the key colour that the stretched drawing leaves out.
void FillStripes(TBitmap& B, Integer Width, Integer Height, bool Rows) {
  FillBitmap(B, Width, Height, kBack);
  for (Integer y = 0; y < Height; ++y)
    for (Integer x = 0; x < Width; ++x) {
      const Integer i = Rows ? y : x;
      B.Canvas()->SetPixel(x, y, RGB(static_cast<Byte>(20 * (i + 1)), 0, 100));
    }
  B.Canvas()->SetPixel(0, Height - 1, clFuchsia);
}

// The stripe index of each row (or column) along the line through the
// destination at the given column (or row); '.' for the background, 'k' where
// the key colour would have been.
std::string Stripes(TBitmap& B, bool Rows, Integer At) {
  std::string line;
  const Integer length = Rows ? B.Height() : B.Width();
  for (Integer i = 0; i < length; ++i) {
    const TColor pixel = Rows ? B.Canvas()->Pixel(At, i) : B.Canvas()->Pixel(i, At);
    if (pixel == clGreen) {
      line += '.';
    } else {
      line += static_cast<char>('0' + GetRValue(pixel) / 20 - 1);
    }
  }
  return line;
}

TEST_F(DrawingTest, StretchedBitmapsKeepBothHalvesAndStretchTheMiddle) {
  struct TCase {
    const char* Name;
    bool Rows;
    Integer Size;    // bitmap height (rows) or width
    Integer Target;  // the height or width to draw
    std::string Expected;
  };
  const TCase cases[] = {
      // Equal size: top and bottom halves, no middle.
      {"vertical, equal", true, 6, 6, ".012345.."},
      // Odd: rows 0-1, rows 1 and 2 stretched to 4, then rows 2-3; row 4 is
      // not drawn.
      {"vertical, odd", true, 5, 9, ".01112223."},
      {"horizontal, equal", false, 6, 6, ".012345.."},
      // Odd: columns 0-1, columns 1 and 2 stretched to 4, then columns 3-4.
      {"horizontal, odd", false, 5, 9, ".01112234."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap stripes;
    FillStripes(stripes, c.Rows ? 3 : c.Size, c.Rows ? c.Size : 3, c.Rows);
    TBitmap dest;
    const Integer length = static_cast<Integer>(c.Expected.size());
    FillBitmap(dest, c.Rows ? 5 : length, c.Rows ? length : 5, clGreen);
    if (c.Rows)
      DrawBitmapStretchedV(&stripes, dest.Canvas(), 1, 1, c.Target);
    else
      DrawBitmapStretchedH(&stripes, dest.Canvas(), 1, 1, c.Target);
    EXPECT_EQ(Stripes(dest, c.Rows, 2), c.Expected);
  }
  // The key colour of the bottom-left pixel is left out.
  TBitmap stripes;
  FillStripes(stripes, 3, 6, true);
  TBitmap dest;
  FillBitmap(dest, 5, 9, clGreen);
  DrawBitmapStretchedV(&stripes, dest.Canvas(), 1, 1, 6);
  EXPECT_EQ(dest.Canvas()->Pixel(1, 6), clGreen);
  EXPECT_EQ(dest.Canvas()->Pixel(2, 6), stripes.Canvas()->Pixel(1, 5));
}

TEST_F(DrawingTest, RoundFramesAndFilledRectangles) {
  TBitmap b;
  FillBitmap(b, 24, 14, kBack);
  b.Canvas()->Brush()->SetColor(clYellow);
  DrawRoundFrame(b.Canvas(), Rect(2, 1, 22, 13), 8, clMaroon);
  EXPECT_EQ(b.Canvas()->Pixel(12, 1), clMaroon);
  EXPECT_EQ(b.Canvas()->Pixel(2, 7), clMaroon);
  EXPECT_EQ(b.Canvas()->Pixel(21, 7), clMaroon);
  EXPECT_EQ(b.Canvas()->Pixel(12, 12), clMaroon);
  EXPECT_EQ(b.Canvas()->Pixel(12, 7), kBack);  // not filled
  EXPECT_EQ(b.Canvas()->Pixel(2, 1), kBack);   // the corner is round
  FillRectColor(b.Canvas(), Rect(4, 4, 6, 6), clTeal);
  EXPECT_EQ(b.Canvas()->Pixel(4, 4), clTeal);
  EXPECT_EQ(b.Canvas()->Pixel(5, 5), clTeal);
  EXPECT_EQ(b.Canvas()->Pixel(6, 5), kBack);
  EXPECT_EQ(RectWidth(Rect(3, 4, 10, 20)), 7);
  EXPECT_EQ(RectHeight(Rect(3, 4, 10, 20)), 16);
  EXPECT_TRUE(IsRectEmpty(Rect(3, 4, 3, 20)));
  EXPECT_TRUE(IsRectEmpty(Rect(3, 4, 10, 2)));
  EXPECT_FALSE(IsRectEmpty(Rect(3, 4, 4, 5)));
}

}  // namespace
