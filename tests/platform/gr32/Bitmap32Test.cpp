/*
 * Checks a 32-bit ARGB bitmap by writing known pixels, running one operation and comparing the
 * results with exact hexadecimal values. The tests go from size, clipping and blending to drawing
 * between bitmaps, streams, assignment to and from other graphics classes, and canvas and text
 * output. Each test builds its own bitmaps, but within a test the steps share them, so draw mode,
 * master alpha, clip rectangle and pixels carry over and the order of the steps matters. The last
 * two tests run on a fixture because they draw through canvases.
 */
#include <gtest/gtest.h>

#include "platform/gr32/Bitmap32.h"
#include "Gr32Fixture.h"

namespace {

// A bitmap of W × H in one colour.
void Filled(TBitmap32& B, Integer W, Integer H, TColor32 C) {
  B.SetSize(W, H);
  // SetSize keeps the old pixels when the size is unchanged, so it is Clear that guarantees a
  // single colour.
  B.Clear(C);
}

TEST(Bitmap32, SizePixelsAndOuterColour) {
  TBitmap32 b;
  EXPECT_TRUE(b.Empty());
  b.SetSize(4, 3);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  // A new size starts transparent black.
  for (Integer y = 0; y < 3; ++y)
    for (Integer x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), 0u);
  b.SetPixel(1, 2, 0x80112233);
  EXPECT_EQ(b.Pixel(1, 2), 0x80112233u);
  EXPECT_EQ(b.ScanLine(2)[1], 0x80112233u);
  // Reads outside the bitmap return this colour. The reads below use the first indexes past the
  // left, right and bottom edges: -1, 4 and 3.
  b.SetOuterColor(0xFFABCDEF);
  EXPECT_EQ(b.Pixel(-1, 0), 0xFFABCDEFu);
  EXPECT_EQ(b.Pixel(4, 0), 0xFFABCDEFu);
  EXPECT_EQ(b.Pixel(0, 3), 0xFFABCDEFu);
  b.SetPixel(9, 9, clRed32);  // outside: nothing
  // The same size keeps the pixels; another starts again.
  b.SetSize(4, 3);
  EXPECT_EQ(b.Pixel(1, 2), 0x80112233u);
  b.SetSize(5, 3);
  EXPECT_EQ(b.Pixel(1, 2), 0u);
  // Out-of-range values are clamped, not wrapped: 300 becomes 255, where keeping the low byte
  // would give 44, and -4 becomes 0.
  b.SetMasterAlpha(300);
  EXPECT_EQ(b.MasterAlpha(), 255);
  b.SetMasterAlpha(-4);
  EXPECT_EQ(b.MasterAlpha(), 0);
}

TEST(Bitmap32, RectanglesAreClippedAndBlended) {
  TBitmap32 b;
  Filled(b, 10, 10, clWhite32);
  // Right and bottom are exclusive, so after clipping the fill covers x 0 to 2 and y 0 to 1. That
  // is why (3, 1) and (2, 2) stay white.
  b.FillRectS({-5, -5, 3, 2}, 0x00FF0000);  // written as it is, alpha 0 included
  EXPECT_EQ(b.Pixel(0, 0), 0x00FF0000u);
  EXPECT_EQ(b.Pixel(2, 1), 0x00FF0000u);
  EXPECT_EQ(b.Pixel(3, 1), clWhite32);
  EXPECT_EQ(b.Pixel(2, 2), clWhite32);
  // Alpha 0x80 is 128 of 255, so red and green fall from 255 to 255 - 128 = 127 (0x7F), while blue
  // is 255 in both colours and stays.
  b.FillRectTS({5, 5, 7, 7}, 0x800000FF);  // half blue over white
  EXPECT_EQ(b.Pixel(5, 5), 0xFF7F7FFFu);
  EXPECT_EQ(b.Pixel(7, 7), clWhite32);
  // The clip rectangle holds every drawing routine.
  b.Clear(clWhite32);
  b.SetClipRect({2, 2, 5, 5});
  b.FillRectS({0, 0, 10, 10}, clBlack32);
  EXPECT_EQ(b.Pixel(1, 1), clWhite32);
  EXPECT_EQ(b.Pixel(2, 2), clBlack32);
  EXPECT_EQ(b.Pixel(4, 4), clBlack32);
  EXPECT_EQ(b.Pixel(5, 5), clWhite32);
  b.SetPixel(0, 0, clRed32);
  EXPECT_EQ(b.Pixel(0, 0), clWhite32);
  // The clip rectangle is cut to the bitmap when it is set, so 20 becomes 10 and reading it back
  // gives the reduced one.
  b.SetClipRect({8, 8, 20, 20});
  EXPECT_EQ(b.ClipRect(), Rect(8, 8, 10, 10));
  b.ResetClipRect();
  EXPECT_EQ(b.ClipRect(), Rect(0, 0, 10, 10));
  // A frame blends each pixel once, corners included.
  b.Clear(clWhite32);
  // The frame covers x 1 to 4 and y 1 to 3. A corner drawn by both its horizontal and its vertical
  // edge would be darkened twice, to about 0x3F instead of 0x7F.
  b.FrameRectTS({1, 1, 5, 4}, 0x80000000);
  for (TPoint p : {Point(1, 1), Point(4, 1), Point(1, 3), Point(4, 3), Point(2, 1), Point(1, 2)})
    EXPECT_EQ(b.Pixel(p.X, p.Y), 0xFF7F7F7Fu) << p.X << "," << p.Y;
  EXPECT_EQ(b.Pixel(2, 2), clWhite32);
  EXPECT_EQ(b.Pixel(5, 1), clWhite32);
}

TEST(Bitmap32, DrawingOntoAnotherBitmap) {
  TBitmap32 src, dst;
  Filled(src, 2, 2, 0x80FF0000);
  src.SetPixel(1, 1, 0x00000000);
  Filled(dst, 4, 4, clWhite32);
  // Opaque copies the pixels as they are.
  src.DrawTo(dst, 1, 1);
  EXPECT_EQ(dst.Pixel(1, 1), 0x80FF0000u);
  EXPECT_EQ(dst.Pixel(2, 2), 0u);
  EXPECT_EQ(dst.Pixel(0, 0), clWhite32);
  // Blend mode by the pixels' alpha and the master alpha.
  dst.Clear(clWhite32);
  // Draw mode and master alpha are taken from the source bitmap, not from the target.
  src.SetDrawMode(dmBlend);
  src.DrawTo(dst, 1, 1);
  EXPECT_EQ(dst.Pixel(1, 1), 0xFFFF7F7Fu);
  EXPECT_EQ(dst.Pixel(2, 2), clWhite32);
  dst.Clear(clWhite32);
  src.SetMasterAlpha(0);
  src.DrawTo(dst, 1, 1);
  EXPECT_EQ(dst.Pixel(1, 1), clWhite32);
  // A part of the source, placed partly outside the target and its clip.
  src.SetMasterAlpha(255);
  src.SetDrawMode(dmOpaque);
  src.Clear(clBlack32);
  src.SetPixel(1, 0, clRed32);
  dst.Clear(clWhite32);
  // Source column 0 lands at x = -1 and source row 1 at y = 4, both outside. Only the red pixel
  // (1, 0) is left, and it arrives at (0, 3).
  src.DrawTo(dst, -1, 3, Rect(0, 0, 2, 2));
  EXPECT_EQ(dst.Pixel(0, 3), clRed32);
  EXPECT_EQ(dst.Pixel(1, 3), clWhite32);
  dst.Clear(clWhite32);
  dst.SetClipRect({0, 0, 2, 4});
  // The clip ends before x = 2, so source column 0 is drawn at x = 1 and column 1, with the red
  // pixel, is dropped.
  src.DrawTo(dst, 1, 0);
  EXPECT_EQ(dst.Pixel(1, 0), clBlack32);
  EXPECT_EQ(dst.Pixel(2, 0), clWhite32);
}

TEST(Bitmap32, StretchedDrawingNearestAndLinear) {
  TBitmap32 src, dst;
  src.SetSize(2, 1);
  src.SetPixel(0, 0, clBlack32);
  src.SetPixel(1, 0, clWhite32);
  dst.SetSize(4, 1);
  src.DrawTo(dst, Rect(0, 0, 4, 1));
  EXPECT_EQ(dst.Pixel(0, 0), clBlack32);
  EXPECT_EQ(dst.Pixel(1, 0), clBlack32);
  EXPECT_EQ(dst.Pixel(2, 0), clWhite32);
  EXPECT_EQ(dst.Pixel(3, 0), clWhite32);
  src.SetStretchFilter(sfLinear);
  src.DrawTo(dst, Rect(0, 0, 4, 1));
  // Centres at 0.25 and 0.75 of a source pixel: a quarter of the way across.
  EXPECT_EQ(dst.Pixel(0, 0), clBlack32);
  // Target x = 1 maps to (1 + 0.5) × 2 / 4 - 0.5 = 0.25, and 255 × 0.25 = 63.75 rounds to 64.
  // Target x = 2 maps to 0.75, giving 191. The outer two fall beyond the source centres and take
  // the edge pixel.
  EXPECT_EQ(dst.Pixel(1, 0), Gray32(64));
  EXPECT_EQ(dst.Pixel(2, 0), Gray32(191));
  EXPECT_EQ(dst.Pixel(3, 0), clWhite32);
  // A transparent neighbour brings no colour of its own.
  src.SetPixel(0, 0, 0x00000000);
  src.SetPixel(1, 0, 0xFFFF0000);
  src.DrawTo(dst, Rect(0, 0, 4, 1));
  // Colour is weighted by alpha: a quarter of the opaque red gives alpha 0x40 with red still 0xFF.
  // Averaging the channels separately would darken red to 0x40 as well.
  EXPECT_EQ(dst.Pixel(1, 0), 0x40FF0000u);
  // 16 × 16 to 24 × 24 covers the whole target.
  TBitmap32 icon, big;
  Filled(icon, 16, 16, clLime32);
  big.SetSize(24, 24);
  icon.SetStretchFilter(sfLinear);
  icon.DrawTo(big, big.BoundsRect());
  EXPECT_EQ(big.Pixel(0, 0), clLime32);
  // The last target centre maps to 23.5 × 16 / 24 - 0.5 = 15.17, past the last source index 15.
  // The edge pixel must be repeated there, or the border would fade.
  EXPECT_EQ(big.Pixel(23, 23), clLime32);
}

TEST(Bitmap32, StreamsKeepAlphaAndRefuseGarbage) {
  TBitmap32 b;
  b.SetSize(3, 2);
  b.SetPixel(0, 0, 0x00000000);
  b.SetPixel(1, 0, 0x80FF0000);
  b.SetPixel(2, 1, 0xFF00FF00);
  TMemoryStream bmp;
  b.SaveToStream(bmp);
  Byte head[2];
  // Writing leaves the position at the end of the stream, so it has to go back to 0 before each
  // read.
  bmp.SetPosition(0);
  bmp.ReadBuffer(head, 2);
  EXPECT_EQ(head[0], 'B');
  EXPECT_EQ(head[1], 'M');
  bmp.SetPosition(0);
  TBitmap32 back;
  back.LoadFromStream(bmp);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  for (Integer y = 0; y < 2; ++y)
    for (Integer x = 0; x < 3; ++x) EXPECT_EQ(back.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
  TMemoryStream png;
  b.SavePngToStream(png);
  png.SetPosition(0);
  TBitmap32 fromPng;
  fromPng.LoadFromStream(png);
  EXPECT_EQ(fromPng.Pixel(1, 0), 0x80FF0000u);
  // Only the alpha is compared here, so the colour of a fully transparent pixel is left open for
  // PNG.
  EXPECT_EQ(fromPng.Pixel(0, 0) >> 24, 0u);
  // Without alpha every pixel is opaque and keeps its colour.
  TMemoryStream opaque;
  b.SavePngToStream(opaque, false);
  opaque.SetPosition(0);
  // The stream is also read with the PNG class, because opaque pixels in a TBitmap32 would not
  // show whether the file itself stores an alpha channel.
  TPngImage check;
  check.LoadFromStream(opaque);
  EXPECT_FALSE(check.HasAlpha());
  opaque.SetPosition(0);
  fromPng.LoadFromStream(opaque);
  EXPECT_EQ(fromPng.Pixel(1, 0), 0xFFFF0000u);
  // Anything else raises and leaves the bitmap as it was.
  TMemoryStream junk;
  junk.WriteBuffer("not a picture at all", 20);
  junk.SetPosition(0);
  EXPECT_THROW(fromPng.LoadFromStream(junk), EInvalidGraphic);
  EXPECT_EQ(fromPng.Width(), 3);
  EXPECT_EQ(fromPng.Pixel(1, 0), 0xFFFF0000u);
  TMemoryStream broken;
  png.SetPosition(0);
  // The 8-byte signature and the 25-byte header chunk make 33 bytes, so 30 bytes are recognisable
  // as PNG but end inside the header's checksum.
  broken.CopyFrom(png, 30);  // a PNG cut short
  broken.SetPosition(0);
  EXPECT_THROW(fromPng.LoadFromStream(broken), EInvalidGraphic);
  EXPECT_EQ(fromPng.Pixel(1, 0), 0xFFFF0000u);
}

TEST(Bitmap32, AssignFromAndToTheLayersGraphics) {
  TBitmap32 b;
  b.SetSize(2, 1);
  b.SetPixel(0, 0, 0x40102030);
  b.SetPixel(1, 0, 0xFFFFFFFF);
  b.SetMasterAlpha(99);
  b.SetDrawMode(dmBlend);
  TBitmap32 copy;
  // Assigning from another TBitmap32 brings its settings along as well as its pixels.
  copy.Assign(&b);
  EXPECT_EQ(copy.Pixel(0, 0), 0x40102030u);
  EXPECT_EQ(copy.MasterAlpha(), 99);
  EXPECT_EQ(copy.DrawMode(), dmBlend);
  TBitmap vcl;
  vcl.Assign(&b);
  EXPECT_EQ(vcl.PixelFormat(), pf32bit);
  EXPECT_EQ(vcl.AlphaFormat(), afDefined);
  const Byte* row = vcl.ScanLine(0);
  // Bytes in a row run blue, green, red, alpha. Blue is still 0x30 beside alpha 0x40, so the
  // colours are not premultiplied; that would give 0x0C.
  EXPECT_EQ(row[0], 0x30);
  EXPECT_EQ(row[3], 0x40);
  // A bitmap without alpha format comes in opaque.
  TBitmap plain;
  plain.SetPixelFormat(pf24bit);
  plain.SetSize(1, 1);
  plain.Canvas()->SetPixel(0, 0, RGB(10, 20, 30));
  copy.Assign(&plain);
  EXPECT_EQ(copy.Pixel(0, 0), 0xFF0A141Eu);
  TPngImage png;
  png.SetSize(1, 1);
  png.SetPixelARGB(0, 0, 0x7F00FF00);
  copy.Assign(&png);
  EXPECT_EQ(copy.Pixel(0, 0), 0x7F00FF00u);
  // Assigning null empties the bitmap instead of raising.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Empty());
}

using Bitmap32Canvas = Gr32Test_;

TEST_F(Bitmap32Canvas, CanvasAndTextDrawOnThePixels) {
  TBitmap32 b;
  b.SetSize(60, 20);
  b.Clear(0);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect({0, 0, 5, 5});
  // The comparison includes the alpha, so a fill through the canvas has to come out opaque.
  EXPECT_EQ(b.Pixel(2, 2), clRed32);
  EXPECT_EQ(b.Pixel(6, 6), 0u);
  // Text in the font's colour on a transparent background.
  b.Font()->SetColor(clBlue);
  b.Font()->SetSize(9);
  b.TextOut(8, 2, u"Wy");
  const TSize extent = b.TextExtent(u"Wy");
  EXPECT_GT(extent.cx, 5);
  EXPECT_GT(extent.cy, 8);
  Integer ink = 0, other = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 6; x < 60; ++x) {
      const TColor32 p = b.Pixel(x, y);
      if (p == 0) continue;
      if (x >= 8 + extent.cx + 1) ++other;
      // Antialiased glyphs: blue, fading into the transparent background.
      EXPECT_EQ(RedComponent(p), 0);
      EXPECT_EQ(GreenComponent(p), 0);
      ++ink;
    }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(other, 0);
  // Rendered text has real alpha at its edges over transparent pixels.
  TBitmap32 t;
  t.SetSize(60, 20);
  t.Font()->SetSize(9);
  t.RenderText(2, 2, u"Wy", 0xFF00FF00);
  Integer full = 0, partial = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 60; ++x) {
      const TColor32 p = t.Pixel(x, y);
      if (p == 0) continue;
      EXPECT_EQ(p & 0xFFFFFF, 0x00FF00u);
      if (AlphaComponent(p) == 255) ++full; else ++partial;
    }
  EXPECT_GT(full, 0);
  EXPECT_GT(full + partial, 20);
  EXPECT_GT(partial, 0);
  // DrawText with an ellipsis keeps inside its rectangle.
  TBitmap32 d;
  d.SetSize(100, 20);
  d.Font()->SetColor(clBlack);
  TRect r{0, 0, 30, 20};
  d.DrawText(r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER | DT_NOPREFIX, u"A long caption that is cut");
  Integer beyond = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 31; x < 100; ++x) beyond += d.Pixel(x, y) != 0;
  EXPECT_EQ(beyond, 0);
}

TEST_F(Bitmap32Canvas, CopiedOntoACanvasOpaque) {
  TBitmap32 b;
  b.SetSize(3, 1);
  b.SetPixel(0, 0, 0x00FF0000);
  b.SetPixel(1, 0, 0x8000FF00);
  b.SetPixel(2, 0, 0xFF0000FF);
  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(5, 1);
  target.Canvas()->Brush()->SetColor(clWhite);
  target.Canvas()->FillRect({0, 0, 5, 1});
  b.DrawTo(target.Canvas(), 1, 0);
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), clWhite);
  EXPECT_EQ(target.Canvas()->Pixel(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(target.Canvas()->Pixel(2, 0), RGB(0, 255, 0));
  EXPECT_EQ(target.Canvas()->Pixel(3, 0), RGB(0, 0, 255));
  EXPECT_EQ(target.Canvas()->Pixel(4, 0), clWhite);
  b.DrawTo(target.Canvas(), 0, 0, Rect(2, 0, 3, 1));
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), RGB(0, 0, 255));
}

}  // namespace
