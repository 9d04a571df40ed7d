#include <gtest/gtest.h>

#include <string>

#include "platform/gr32/Bitmap32.h"

namespace {

// The pixels of a row (or all rows) as text: '#' for Ink, '.' for Paper,
// '?' for anything else.
std::string Row(const TBitmap32& B, Integer Y, TColor32 Ink, TColor32 Paper = 0) {
  std::string s;
  for (Integer x = 0; x < B.Width(); ++x) {
    const TColor32 p = B.Pixel(x, Y);
    s += p == Ink ? '#' : p == Paper ? '.' : '?';
  }
  return s;
}

std::string Picture(const TBitmap32& B, TColor32 Ink, TColor32 Paper = 0) {
  std::string s;
  for (Integer y = 0; y < B.Height(); ++y) s += Row(B, y, Ink, Paper) + "\n";
  return s;
}

TEST(Lines, WholePixelLines) {
  TBitmap32 b;
  b.SetSize(8, 5);
  b.HorzLineS(6, 0, 2, clRed32);  // both ends, either order
  b.VertLineS(0, 4, 1, clRed32);
  b.LineS(1, 1, 7, 4, clRed32);      // without its last point
  b.LineS(7, 1, 7, 2, clRed32, true);  // with it
  EXPECT_EQ(Picture(b, clRed32),
            "..#####.\n"
            "##.....#\n"
            "#.##...#\n"
            "#...##..\n"
            "#.....#.\n");
  // Blended lines blend by the colour's alpha.
  b.Clear(clWhite32);
  b.LineTS(0, 0, 3, 0, 0x80000000, true);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF7F7F7Fu);
  EXPECT_EQ(b.Pixel(3, 0), 0xFF7F7F7Fu);
  EXPECT_EQ(b.Pixel(4, 0), clWhite32);
  // A line far outside costs nothing and draws nothing; one crossing the
  // bitmap from far away draws the part inside.
  b.Clear(0);
  b.LineS(-2000000000, -5, 2000000000, -5, clRed32);
  EXPECT_EQ(Picture(b, clRed32), "........\n........\n........\n........\n........\n");
  b.LineS(-2000000000, 2, 2000000000, 2, clRed32);
  EXPECT_EQ(Row(b, 2, clRed32), "########");
}

TEST(Lines, AntialiasedLines) {
  TBitmap32 b;
  b.SetSize(12, 6);
  // Through pixel centres: a horizontal line lights whole pixels, the last
  // one only with L.
  b.LineAS(1, 2, 8, 2, clBlack32);
  EXPECT_EQ(Row(b, 2, clBlack32), ".#######....");
  EXPECT_EQ(Row(b, 1, clBlack32), "............");
  b.Clear(0);
  b.LineAS(1, 2, 8, 2, clBlack32, true);
  EXPECT_EQ(Row(b, 2, clBlack32), ".########...");
  // Real coordinates: a line on a row's middle is crisp, one on the border
  // between two rows shares itself between them.
  b.Clear(0);
  b.LineFS(2, 3.5, 6, 3.5, clBlack32);
  EXPECT_EQ(Row(b, 3, clBlack32), "..####......");
  b.Clear(0);
  b.LineFS(2, 3, 6, 3, clBlack32);
  for (Integer x = 2; x < 6; ++x) {
    EXPECT_EQ(b.Pixel(x, 2), 0x80000000u) << x;
    EXPECT_EQ(b.Pixel(x, 3), 0x80000000u) << x;
  }
  // A diagonal puts partial coverage beside its path, symmetric about it.
  b.Clear(0);
  b.LineAS(1, 1, 5, 5, clBlack32, true);
  EXPECT_EQ(AlphaComponent(b.Pixel(3, 3)), AlphaComponent(b.Pixel(2, 2)));
  EXPECT_GT(AlphaComponent(b.Pixel(3, 3)), 150);
  EXPECT_GT(AlphaComponent(b.Pixel(3, 2)), 0);
  EXPECT_EQ(AlphaComponent(b.Pixel(3, 2)), AlphaComponent(b.Pixel(2, 3)));
  EXPECT_EQ(b.Pixel(5, 1), 0u);
}

TEST(Lines, StipplePatterns) {
  const TColor32 w = clWhite32, s = clBlack32, g = clGray32;
  struct Case {
    std::vector<TColor32> Pattern;
    Double Step;
    std::vector<TColor32> Expected;  // colours of the first pixels
  } cases[] = {
      {{w, w, g, g}, 1, {w, w, g, g, w, w, g, g}},
      // A step one short of the pattern walks it backwards.
      {{w, s, w, s}, 3, {w, s, w, s, w, s}},
      {{0, 0, s, s}, 3, {0, s, s, 0, 0, s, s, 0}},
      {{0, 0, 0, 0, s, s, s, s}, 7, {0, s, s, s, s, 0, 0, 0, 0, s}},
      // A step the length of the pattern stays on its first entry.
      {{0, s}, 2, {0, 0, 0, 0}},
      // Fractions mix two entries.
      {{clBlack32, clWhite32}, 0.5, {clBlack32, 0xFF7F7F7F, clWhite32, 0xFF808080, clBlack32}},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    b.SetSize(static_cast<Integer>(c.Expected.size()), 1);
    b.SetStipple(c.Pattern);
    b.SetStippleStep(c.Step);
    b.HorzLineTSP(0, 0, b.Width() - 1);
    for (std::size_t i = 0; i < c.Expected.size(); ++i)
      EXPECT_EQ(b.Pixel(static_cast<Integer>(i), 0), c.Expected[i]) << "step " << c.Step << " pixel " << i;
  }
}

TEST(Lines, StippleDirectionsAndClipping) {
  TBitmap32 b;
  b.SetSize(5, 5);
  b.SetStipple({clRed32, clBlue32});
  // From right to left the pattern starts at the right.
  b.HorzLineTSP(4, 0, 0);
  EXPECT_EQ(Row(b, 0, clRed32, clBlue32), "#.#.#");
  EXPECT_EQ(b.Pixel(4, 0), clRed32);
  b.ResetStippleCounter();
  b.VertLineTSP(0, 1, 4);
  EXPECT_EQ(b.Pixel(0, 1), clRed32);
  EXPECT_EQ(b.Pixel(0, 2), clBlue32);
  // Clipped pixels still move the pattern on.
  b.Clear(0);
  b.ResetStippleCounter();
  b.SetClipRect({2, 0, 5, 5});
  b.HorzLineTSP(0, 0, 4);
  EXPECT_EQ(b.Pixel(2, 0), clRed32);
  EXPECT_EQ(b.Pixel(3, 0), clBlue32);
  EXPECT_EQ(b.Pixel(1, 0), 0u);
  EXPECT_EQ(b.GetStippleColor(), clBlue32);  // the sixth entry
  b.ResetClipRect();
  b.ResetStippleCounter();
  b.HorzLineTSP(-1000000000, 1, 1000000000);  // costs only the bitmap's width
  EXPECT_EQ(b.Pixel(0, 1), clRed32);
  // Transparent entries leave the pixels below; any direction of line.
  b.Clear(clWhite32);
  b.SetStipple({0, clBlack32});
  b.ResetStippleCounter();
  b.LineTSP(0, 0, 4, 4, true);
  EXPECT_EQ(b.Pixel(0, 0), clWhite32);
  EXPECT_EQ(b.Pixel(1, 1), clBlack32);
  EXPECT_EQ(b.Pixel(2, 2), clWhite32);
  EXPECT_EQ(b.Pixel(3, 3), clBlack32);
  b.SetStipple({});
  b.Clear(clWhite32);
  b.HorzLineTSP(0, 0, 4);
  EXPECT_EQ(Row(b, 0, clWhite32), "#####");
}

}  // namespace
