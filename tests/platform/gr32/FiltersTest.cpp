#include <gtest/gtest.h>

#include <cmath>

#include "platform/gr32/Filters.h"

namespace {

// A 3 × 2 bitmap whose pixels are all different: 1 2 3 / 4 5 6 in the blue
// channel, opaque.
void Numbered(TBitmap32& B, Integer W, Integer H) {
  B.SetSize(W, H);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) B.SetPixel(x, y, 0xFF000000u | static_cast<TColor32>(y * W + x + 1));
}

// The blue channels of the pixels, row by row; 0 for transparent black.
std::vector<Integer> Numbers(const TBitmap32& B) {
  std::vector<Integer> v;
  for (Integer y = 0; y < B.Height(); ++y)
    for (Integer x = 0; x < B.Width(); ++x) {
      const TColor32 p = B.Pixel(x, y);
      v.push_back(p == 0 ? 0 : BlueComponent(p));
    }
  return v;
}

TEST(Filters, GrayscaleByIntensityKeepingAlpha) {
  TBitmap32 src, dst;
  src.SetSize(4, 1);
  src.SetPixel(0, 0, 0xFFFFFFFF);
  src.SetPixel(1, 0, 0x80FF0000);
  src.SetPixel(2, 0, 0x0000FF00);
  src.SetPixel(3, 0, 0xFF0000FF);
  ColorToGrayscale(dst, src, true);
  EXPECT_EQ(dst.Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dst.Pixel(1, 0), 0x804D4D4Du);
  EXPECT_EQ(dst.Pixel(2, 0), 0x00959595u);
  EXPECT_EQ(dst.Pixel(3, 0), 0xFF1D1D1Du);
  EXPECT_EQ(src.Pixel(1, 0), 0x80FF0000u);  // the source stays
  ColorToGrayscale(src, src);  // in place, made opaque
  EXPECT_EQ(src.Pixel(2, 0), 0xFF959595u);
}

TEST(Filters, ModulationAndInversion) {
  TBitmap32 b;
  b.SetSize(3, 1);
  b.SetPixel(0, 0, 0xFFFFFFFF);
  b.SetPixel(1, 0, 0x00000000);
  b.SetPixel(2, 0, 0x7F808080);
  // The tint of themed icons: shades of RGB 152, 153, 165, alpha kept.
  Modulate(b, Color32(152, 153, 165));
  EXPECT_EQ(b.Pixel(0, 0), 0xFF9798A4u);
  EXPECT_EQ(b.Pixel(1, 0), 0x00000000u);
  EXPECT_EQ(b.Pixel(2, 0), 0x7F4C4C52u);
  InvertRGB(b, b);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF68675Bu);
  EXPECT_EQ(b.Pixel(1, 0), 0x00FFFFFFu);
}

TEST(Filters, RotationAboutTheCentre) {
  TBitmap32 src, dst;
  Numbered(src, 3, 3);
  struct Case {
    Double Degrees;
    std::vector<Integer> Expected;
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {360, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // Counter-clockwise on the screen: the right column comes to the top.
      {90, {3, 6, 9, 2, 5, 8, 1, 4, 7}},
      {-270, {3, 6, 9, 2, 5, 8, 1, 4, 7}},
      {180, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {270, {7, 4, 1, 8, 5, 2, 9, 6, 3}},
      {-90, {7, 4, 1, 8, 5, 2, 9, 6, 3}},
  };
  for (const Case& c : cases) {
    Rotate(dst, src, c.Degrees);
    EXPECT_EQ(Numbers(dst), c.Expected) << c.Degrees;
  }
  // An even size turns exactly too.
  Numbered(src, 2, 2);
  Rotate(dst, src, 90);
  EXPECT_EQ(Numbers(dst), (std::vector<Integer>{2, 4, 1, 3}));
  // At 45 degrees the corners of a square fall outside: transparent black.
  TBitmap32 square;
  square.SetSize(10, 10);
  square.Clear(clRed32);
  Rotate(dst, square, 45);
  EXPECT_EQ(dst.Width(), 10);
  EXPECT_EQ(dst.Pixel(0, 0), 0u);
  EXPECT_EQ(dst.Pixel(9, 9), 0u);
  EXPECT_EQ(dst.Pixel(5, 5), clRed32);
  EXPECT_EQ(dst.Pixel(5, 0), clRed32);
  // In place as well.
  Numbered(src, 3, 3);
  Rotate(src, src, 180);
  EXPECT_EQ(Numbers(src), (std::vector<Integer>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(Filters, GaussianBlurKeepsColourAndSpreadsSymmetrically) {
  // An opaque plain bitmap stays as it is.
  TBitmap32 plain;
  plain.SetSize(8, 8);
  plain.Clear(0xFF336699);
  GaussianBlur(plain, 4);
  EXPECT_EQ(plain.Pixel(0, 0), 0xFF336699u);
  EXPECT_EQ(plain.Pixel(7, 3), 0xFF336699u);
  // A red square on transparency: the edge fades in alpha and stays red.
  TBitmap32 b;
  b.SetSize(40, 40);
  b.FillRectS({10, 10, 30, 30}, clRed32);
  GaussianBlur(b, 6);
  EXPECT_EQ(b.Pixel(20, 20), clRed32);
  const TColor32 edge = b.Pixel(10, 20);
  EXPECT_GT(AlphaComponent(edge), 100);
  EXPECT_LT(AlphaComponent(edge), 160);
  EXPECT_EQ(edge & 0xFFFFFF, 0xFF0000u);
  EXPECT_GT(AlphaComponent(b.Pixel(6, 20)), 0);
  EXPECT_EQ(b.Pixel(0, 0), 0u);
  // Symmetric about the square's centre.
  for (Integer d = 0; d < 10; ++d) {
    EXPECT_EQ(b.Pixel(10 - d, 20), b.Pixel(29 + d, 20)) << d;
    EXPECT_EQ(b.Pixel(20, 10 - d), b.Pixel(20, 29 + d)) << d;
  }
  // Nothing for a radius of 0.
  TBitmap32 dot;
  dot.SetSize(5, 5);
  dot.SetPixel(2, 2, clWhite32);
  GaussianBlur(dot, 0);
  EXPECT_EQ(dot.Pixel(2, 2), clWhite32);
  EXPECT_EQ(dot.Pixel(1, 2), 0u);
  // The alpha spread by a blur adds up to about what was there.
  TBitmap32 spot;
  spot.SetSize(31, 31);
  spot.FillRectS({13, 13, 18, 18}, clBlack32);
  GaussianBlur(spot, 4);
  Double total = 0;
  for (Integer y = 0; y < 31; ++y)
    for (Integer x = 0; x < 31; ++x) total += AlphaComponent(spot.Pixel(x, y));
  EXPECT_NEAR(total / 255, 25, 0.5);
}

}  // namespace
