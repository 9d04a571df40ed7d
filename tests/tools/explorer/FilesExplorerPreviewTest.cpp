/*
 * Pins the rules behind the image and text preview: which view an extension gets, how an image is
 * scaled to its view, how the selection band moves and is described, and what is painted around or
 * copied out of a picture. The rule tests feed literal values to plain functions and keep no state
 * between cases. The two bitmap tests work between VclTest::Begin and VclTest::End and judge the
 * result by single pixels and alpha bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/TestFolder.h"
#include "tests/tools/explorer/ExplorerTestSupport.h"
#include "tools/explorer/FilesExplorerPreview.h"

TEST(FilesExplorerPreview, EachExtensionHasItsView) {
  struct Case {
    const char16_t* Extension;
    TPreviewKind Kind;
  };
  // Upper-case entries such as .QLN and .HTM show that case does not matter. The last two rows fix
  // the fallback: no extension and an unlisted one both end at pkImage.
  const Case cases[] = {{u".jtl", pkRVF},  {u".QLN", pkRVF},   {u".rvf", pkRVF},   {u".xml", pkXML},
                        {u".txt", pkText}, {u".ini", pkText},  {u".HTM", pkText},  {u".cpp", pkText},
                        {u".mak", pkText}, {u".eml", pkText},  {u".rtf", pkRTF},   {u".ico", pkIcon},
                        {u".png", pkPNG},  {u".jpg", pkImage}, {u"", pkImage},     {u".pdf", pkImage}};
  for (const Case& c : cases) EXPECT_EQ(PreviewKindOf(c.Extension), c.Kind) << UTF8Encode(c.Extension);
  EXPECT_TRUE(PreviewIsRichText(pkXML));
  EXPECT_FALSE(PreviewIsRichText(pkPNG));
  EXPECT_EQ(UTF8Encode(NoPreviewText(u"/x/y.png")), "No Preview Available\n\n/x/y.png");
}

// The expected scales leave 40 pixels of the view free: 1000 x 500 in 500 x 440 gives a = (500 -
// 40) / 1000 = 0.46 and b = (440 - 40) / 500 = 0.8, and the smaller wins. The other side is then
// rounded to whole pixels and the scale taken from it, so 600 x 200 gives 153 / 200 = 0.765 and
// not 0.7666.
TEST(FilesExplorerPreview, TheFitRuleShrinksOnlyLargerImages) {
  // Current is the scale before the call. It survives when the unscaled image fits and Command is
  // false, even where the scaled one is wider than the view: 300 x 2.5 = 750 in 500.
  struct Case {
    Integer W, H, VW, VH;
    Double Current;
    bool Command;
    Double Scale;
  };
  const Case cases[] = {
      {1000, 500, 500, 440, 1, false, 0.46},      // a = 0.46 < b = 0.8
      {500, 1000, 440, 500, 1, false, 0.46},      // the same turned
      {600, 200, 500, 440, 3, false, 0.765},    // a < b: min(400, round(200 x 0.766...)) / 200
      {300, 200, 500, 440, 2.5, false, 2.5},      // fits: keeps its scale
      {300, 200, 500, 440, 2.5, true, 1},         // "Always Fit to Window": 100 %
      {0, 0, 500, 440, 1.7, true, 1.7},           // an empty image keeps its scale
      {501, 100, 500, 440, 1, false, 0.92},     // wider by one pixel: round(91.8) / 100
  };
  for (const Case& c : cases)
    EXPECT_NEAR(PreviewFitScale(c.W, c.H, c.VW, c.VH, c.Current, c.Command), c.Scale, 1e-12)
        << c.W << "x" << c.H << " in " << c.VW << "x" << c.VH;
}

// Steps multiply or divide, by 1.1 for the zoom commands and 1.01 for the wheel, and then clamp to
// 0.2 .. 20. So 19 x 1.1 = 20.9 becomes 20, and 0.21 / 1.1 = 0.19 becomes 0.2.
TEST(FilesExplorerPreview, ZoomStepsStayWithinTheirLimits) {
  EXPECT_DOUBLE_EQ(PreviewZoomIn(1), 1.1);
  EXPECT_DOUBLE_EQ(PreviewZoomIn(19), 20);
  EXPECT_DOUBLE_EQ(PreviewZoomIn(20), 20);
  EXPECT_DOUBLE_EQ(PreviewZoomOut(1.1), 1);
  EXPECT_DOUBLE_EQ(PreviewZoomOut(0.21), 0.2);
  EXPECT_DOUBLE_EQ(PreviewWheelUp(1), 1.01);
  EXPECT_DOUBLE_EQ(PreviewWheelUp(19.9), 20);
  EXPECT_DOUBLE_EQ(PreviewWheelDown(1.01), 1);
  EXPECT_DOUBLE_EQ(PreviewWheelDown(0.201), 0.2);
  // The middle drag: 10 pixels up adds 0.1; a step out of 0.01 .. 100 is
  // not taken.
  EXPECT_DOUBLE_EQ(PreviewDragZoom(1, 50, 40), 1.1);
  EXPECT_DOUBLE_EQ(PreviewDragZoom(1, 40, 50), 0.9);
  // The drag adds instead of multiplying, and a step out of range is dropped, not clamped: 0.05 -
  // 0.1 is below 0.01 and 99.5 + 1 is above 100, so both keep the old value.
  EXPECT_DOUBLE_EQ(PreviewDragZoom(0.05, 0, 10), 0.05);
  EXPECT_DOUBLE_EQ(PreviewDragZoom(99.5, 100, 0), 99.5);
}

TEST(FilesExplorerPreview, ArrowKeysMoveTheBandByTwoWithinTheImage) {
  struct Case {
    Word Key;
    Double L, T, R, B;
    Double EL, ET;
  };
  // The image is 40 x 30. A band whose edge already touches the border in the key's direction
  // stays, as with R = 40 for VK_RIGHT or B = 30 for VK_DOWN. A key that is no arrow changes
  // nothing.
  const Case cases[] = {
      {VK_LEFT, 5, 7, 15, 27, 3, 7},    {VK_RIGHT, 5, 7, 15, 27, 7, 7},  {VK_UP, 5, 7, 15, 27, 5, 5},
      {VK_DOWN, 5, 7, 15, 27, 5, 9},    {VK_LEFT, 0, 7, 10, 27, 0, 7},   {VK_UP, 5, 0, 15, 20, 5, 0},
      {VK_RIGHT, 30, 7, 40, 27, 30, 7}, {VK_DOWN, 5, 10, 15, 30, 5, 10}, {VK_LEFT, 1, 7, 11, 27, -1, 7},
      {VK_RETURN, 5, 7, 15, 27, 5, 7},
  };
  for (const Case& c : cases) {
    // MoveBandByKey changes its four edges in place, so it gets copies and the case keeps the
    // values to compare with.
    Double l = c.L, t = c.T, r = c.R, b = c.B;
    MoveBandByKey(l, t, r, b, c.Key, 40, 30);
    EXPECT_EQ(l, c.EL) << c.Key;
    EXPECT_EQ(t, c.ET) << c.Key;
    EXPECT_EQ(r - l, c.R - c.L) << "the band keeps its size";
    EXPECT_EQ(b - t, c.B - c.T);
  }
}

TEST(FilesExplorerPreview, TheStatusShowsTheBandInSelectModeAndThePathInPanMode) {
  // Fractions are cut off, not rounded: 15.99 becomes 15 and 27.5 becomes 27. Width and height are
  // then differences of whole pixels, 15 - 5 = 10 and 27 - 7 = 20.
  const TRect band = BandPixels(5.9, 7.2, 15.99, 27.5);
  EXPECT_EQ(band, (TRect{5, 7, 15, 27}));
  EXPECT_EQ(UTF8Encode(SelectedAreaText(band)), "Selected Area (pixels):  Top: 7 Left: 5 Width: 10 Height: 20");
  // Mode 2 shows the path even while a band exists. Mode 0 shows the band, or hands back the text
  // that was there before when there is none.
  EXPECT_EQ(UTF8Encode(PreviewStatusText(2, true, band, u"/p/a.png", u"before")), "/p/a.png");
  EXPECT_EQ(UTF8Encode(PreviewStatusText(0, true, band, u"/p/a.png", u"before")),
            "Selected Area (pixels):  Top: 7 Left: 5 Width: 10 Height: 20");
  EXPECT_EQ(UTF8Encode(PreviewStatusText(0, false, band, u"/p/a.png", u"before")), "before");
  // The percentage is cut off too: 0.4699 reads 46%, not 47%.
  EXPECT_EQ(UTF8Encode(PreviewDimensionsText(1000, 500, 0.4699)), " Width:1000 Height:500  Zoom: 46%");
}

TEST(FilesExplorerPreview, TheBackgroundStagePaintsCheckerFrameAndLabel) {
  VclTest::Begin();
  TBitmap32 buffer;
  buffer.SetSize(100, 80);
  // A colour that no paint step uses, so a pixel left unpainted would show up in the checks.
  buffer.Clear(0xFF123456);
  TPreviewPaintOptions options;
  const TRect image{30, 40, 70, 70};
  // Only colour 1 while the options are off.
  PaintPreviewBackground(buffer, options, image, 40, 30, 1);
  // Both points would be grey squares in the checker, and the second would lie on the frame, so
  // white here proves that both options are off.
  EXPECT_EQ(buffer.Pixel(9, 1), 0xFFFFFFFFu);
  EXPECT_EQ(buffer.Pixel(29, 39), 0xFFFFFFFFu);
  options.ShowCheckeredBack = true;
  options.ShowImageBorder = true;
  options.BorderColor = 0xFF0000FF;
  PaintPreviewBackground(buffer, options, image, 40, 30, 1);
  struct Pixel {
    Integer X, Y;
    TColor32 Color;
  };
  // Squares are 8 pixels wide, white where x / 8 + y / 8 is even: 50,50 gives 6 + 6 and is white,
  // 58,50 gives 7 + 6 and is grey. The frame lies just outside the image, from 29,39 to 70,70, as
  // the right and bottom of the rectangle are exclusive.
  const Pixel pixels[] = {{0, 0, 0xFFFFFFFF},  {7, 7, 0xFFFFFFFF},  {8, 0, 0xFFEAEAEA},  {0, 8, 0xFFEAEAEA},
                          {8, 8, 0xFFFFFFFF},  {15, 7, 0xFFEAEAEA}, {99, 79, 0xFFEAEAEA}, {29, 39, 0xFF0000FF},
                          {70, 70, 0xFF0000FF}, {50, 39, 0xFF0000FF}, {50, 50, 0xFFFFFFFF}, {58, 50, 0xFFEAEAEA}};
  for (const Pixel& p : pixels) EXPECT_EQ(buffer.Pixel(p.X, p.Y), p.Color) << p.X << "," << p.Y;
  // The label: dark pixels in the band 16 pixels above the image only.
  options.ShowImageDimensions = true;
  PaintPreviewBackground(buffer, options, image, 40, 30, 1);
  // Counts pixels dark in both the lowest and the third colour byte. The frame colour has 0xFF in
  // its lowest byte, so the frame is not mistaken for text.
  auto dark = [&](Integer Top, Integer Bottom) {
    Integer n = 0;
    for (Integer y = Top; y < Bottom; ++y)
      for (Integer x = 0; x < buffer.Width(); ++x)
        if ((buffer.Pixel(x, y) & 0xFF) < 0x60 && (buffer.Pixel(x, y) >> 16 & 0xFF) < 0x60) ++n;
    return n;
  };
  EXPECT_GT(dark(24, 39), 20);
  EXPECT_EQ(dark(0, 23), 0);
  // A buffer of 8 x 8 is left as it is.
  TBitmap32 small;
  small.SetSize(8, 8);
  small.Clear(0xFF123456);
  PaintPreviewBackground(small, options, image, 40, 30, 1);
  EXPECT_EQ(small.Pixel(0, 0), 0xFF123456u);
  VclTest::End();
}

TEST(FilesExplorerPreview, ACopiedAreaKeepsItsAlphaByteForByte) {
  VclTest::Begin();
  TTestFolder folder("explorerareaalpha");
  const std::string png = MakeHalfTransparentPng(folder, "half.png");
  TBitmap32 source;
  source.LoadFromFile(png);
  ASSERT_EQ(source.Width(), 30);
  ASSERT_EQ(source.Height(), 40);
  const TRect band{5, 7, 15, 27};
  TBitmap32 area;
  CopyImageArea(source, band, area);
  ASSERT_EQ(area.Width(), 10);
  ASSERT_EQ(area.Height(), 20);
  const std::string bytes = AlphaChannelBytes(area);
  // A length of four bytes comes first, then one alpha byte for each of the 10 x 20 pixels. 200 is
  // 0xC8, lowest byte first. The explicit length 4 below is needed because the literal contains
  // zero bytes.
  ASSERT_EQ(bytes.size(), 4u + 200u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xC8\x00\x00\x00", 4));
  // The reference is made from the PNG's path and the band, not from the bitmaps loaded and copied
  // above.
  const std::string expected = PythonAlpha(folder, png, band);
  ASSERT_EQ(expected.size(), 200u);
  EXPECT_EQ(bytes.substr(4), expected);
  // Half-transparent indeed: neither opaque nor empty throughout.
  EXPECT_NE(expected.find_first_not_of('\xFF'), std::string::npos);
  EXPECT_NE(expected.find_first_not_of('\0'), std::string::npos);
  // Beyond the image the area stays transparent.
  CopyImageArea(source, {25, 35, 35, 45}, area);
  // The band reaches 5 pixels past the 30 x 40 image on both sides, so 9,9 stands for 34,44, which
  // does not exist. The bitmap is reused, so pixels of the first copy must not remain there
  // either.
  EXPECT_EQ(area.Pixel(9, 9), 0u);
  EXPECT_EQ(area.Pixel(0, 0), source.Pixel(25, 35));
  VclTest::End();
}
