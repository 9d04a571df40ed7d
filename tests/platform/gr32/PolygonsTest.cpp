#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>

#include "Gr32Fixture.h"
#include "platform/gr32/Polygons.h"

namespace {

TArrayOfFixedPoint Rectangle(Double L, Double T, Double R, Double B) {
  return {{Fixed(L), Fixed(T)}, {Fixed(R), Fixed(T)}, {Fixed(R), Fixed(B)}, {Fixed(L), Fixed(B)}};
}

// A five-pointed star drawn in one stroke: its inner pentagon is wound twice.
TArrayOfFixedPoint Star(Double CX, Double CY, Double R) {
  TArrayOfFixedPoint p;
  for (int k = 0; k < 5; ++k) {
    const Double a = (-90 + 144.0 * k) * std::numbers::pi / 180;
    p.push_back({Fixed(CX + R * std::cos(a)), Fixed(CY + R * std::sin(a))});
  }
  return p;
}

Integer CountInk(const TBitmap32& B) {
  Integer n = 0;
  for (Integer y = 0; y < B.Height(); ++y)
    for (Integer x = 0; x < B.Width(); ++x) n += B.Pixel(x, y) != 0;
  return n;
}

TEST(Polygons, PlainFillTakesThePixelsWhoseCentresAreInside) {
  TBitmap32 b;
  b.SetSize(12, 12);
  PolygonTS(b, Rectangle(0, 0, 10, 10), clBlack32);
  EXPECT_EQ(CountInk(b), 100);
  EXPECT_EQ(b.Pixel(9, 9), clBlack32);
  EXPECT_EQ(b.Pixel(10, 9), 0u);
  b.Clear(0);
  PolygonTS(b, Rectangle(2.5, 2.5, 7.5, 7.5), clBlack32);
  EXPECT_EQ(b.Pixel(2, 2), clBlack32);  // centre 2.5 is on the left edge: in
  EXPECT_EQ(b.Pixel(6, 6), clBlack32);
  EXPECT_EQ(b.Pixel(7, 7), 0u);  // centre 7.5 on the right edge: out
  EXPECT_EQ(CountInk(b), 25);
  // Blended by the colour's alpha, clipped to the clip rectangle.
  b.Clear(clWhite32);
  b.SetClipRect({0, 0, 5, 12});
  PolygonTS(b, Rectangle(0, 0, 10, 10), 0x80000000);
  EXPECT_EQ(b.Pixel(4, 4), 0xFF7F7F7Fu);
  EXPECT_EQ(b.Pixel(5, 4), clWhite32);
}

TEST(Polygons, AlternateAndWindingOnAStar) {
  const TArrayOfFixedPoint star = Star(50, 50, 40);
  for (bool aa : {false, true}) {
    TBitmap32 alternate, winding;
    alternate.SetSize(100, 100);
    winding.SetSize(100, 100);
    if (aa) {
      PolygonXS(alternate, star, clBlack32, pfAlternate);
      PolygonXS(winding, star, clBlack32, pfWinding);
    } else {
      PolygonTS(alternate, star, clBlack32, pfAlternate);
      PolygonTS(winding, star, clBlack32, pfWinding);
    }
    // The centre is wound twice: empty by the alternate rule, filled by winding.
    EXPECT_EQ(alternate.Pixel(50, 52), 0u) << aa;
    EXPECT_EQ(winding.Pixel(50, 52), clBlack32) << aa;
    // A point of the star is filled both ways; outside it neither.
    EXPECT_EQ(alternate.Pixel(50, 20), clBlack32) << aa;
    EXPECT_EQ(winding.Pixel(50, 20), clBlack32) << aa;
    EXPECT_EQ(alternate.Pixel(50, 5), 0u) << aa;
    EXPECT_EQ(alternate.Pixel(30, 30), 0u) << aa;
    EXPECT_GT(CountInk(winding), CountInk(alternate) + 400) << aa;
  }
}

TEST(Polygons, PolyPolygonsMakeHolesByTheirRule) {
  const TArrayOfFixedPoint outer = Rectangle(0, 0, 20, 20), inner = Rectangle(5, 5, 15, 15);
  TArrayOfFixedPoint reversed(inner.rbegin(), inner.rend());
  struct Case {
    TArrayOfFixedPoint Inner;
    TPolyFillMode Mode;
    bool Hole;
  } cases[] = {{inner, pfAlternate, true}, {inner, pfWinding, false}, {reversed, pfWinding, true},
               {reversed, pfAlternate, true}};
  for (const Case& c : cases) {
    TBitmap32 b;
    b.SetSize(20, 20);
    PolyPolygonTS(b, {outer, c.Inner}, clBlack32, c.Mode);
    EXPECT_EQ(b.Pixel(10, 10), c.Hole ? 0u : clBlack32) << c.Mode;
    EXPECT_EQ(b.Pixel(2, 2), clBlack32);
    b.Clear(0);
    PolyPolygonXS(b, {outer, c.Inner}, clBlack32, c.Mode);
    EXPECT_EQ(b.Pixel(10, 10), c.Hole ? 0u : clBlack32) << c.Mode;
  }
}

TEST(Polygons, AntialiasedCoverage) {
  for (TAntialiasMode mode : {am32times, am16times, am8times, am4times, am2times}) {
    TBitmap32 b;
    b.SetSize(10, 4);
    // A quarter of column 5 and the half of row 3 covered.
    PolygonXS(b, Rectangle(1, 1, 5.25, 3.5), clBlack32, pfAlternate, mode);
    EXPECT_EQ(b.Pixel(2, 1), clBlack32) << mode;
    EXPECT_EQ(b.Pixel(5, 1), 0x40000000u) << mode;
    EXPECT_EQ(b.Pixel(2, 3), 0x80000000u) << mode;
    EXPECT_EQ(b.Pixel(5, 3), 0x20000000u) << mode;
    EXPECT_EQ(b.Pixel(6, 1), 0u) << mode;
  }
  // amNone is the plain fill.
  TBitmap32 b;
  b.SetSize(10, 4);
  PolygonXS(b, Rectangle(1, 1, 5.25, 3.5), clBlack32, pfAlternate, amNone);
  EXPECT_EQ(b.Pixel(5, 1), 0u);
  EXPECT_EQ(b.Pixel(4, 2), clBlack32);
  // A diagonal edge: the pixels it halves are half covered.
  b.Clear(0);
  PolygonXS(b, {{0, 0}, {Fixed(4), 0}, {Fixed(4), Fixed(4)}}, clBlack32);
  EXPECT_EQ(b.Pixel(1, 1), 0x80000000u);
  EXPECT_EQ(b.Pixel(2, 1), clBlack32);
  EXPECT_EQ(b.Pixel(1, 2), 0u);
}

TEST(Polygons, OutsideAndDegenerateShapes) {
  TBitmap32 b;
  b.SetSize(10, 10);
  PolygonXS(b, Rectangle(20, 0, 30, 10), clBlack32);
  PolygonTS(b, Rectangle(-30, -30, -1, 5), clBlack32);
  PolygonTS(b, {}, clBlack32);
  PolygonTS(b, {{0, 0}, {Fixed(5), Fixed(5)}}, clBlack32);  // no area
  EXPECT_EQ(CountInk(b), 0);
  // Huge coordinates are cut to the bitmap and cost no more than it.
  PolygonXS(b, {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}}, clBlack32);
  EXPECT_EQ(b.Pixel(9, 0), clBlack32);
  EXPECT_EQ(b.Pixel(0, 9), 0u);
}

TEST(Polygons, PolylinesBlendEachPixelOnce) {
  TBitmap32 b;
  b.SetSize(8, 8);
  b.Clear(clWhite32);
  // A square outline that ends where it starts, and a self-crossing path.
  PolylineTS(b, TArrayOfPoint{{1, 1}, {5, 1}, {5, 5}, {1, 5}}, 0x80000000, true);
  for (TPoint p : {Point(1, 1), Point(5, 1), Point(5, 5), Point(1, 5), Point(3, 1), Point(1, 3)})
    EXPECT_EQ(b.Pixel(p.X, p.Y), 0xFF7F7F7Fu) << p.X << "," << p.Y;
  EXPECT_EQ(b.Pixel(3, 3), clWhite32);
  b.Clear(clWhite32);
  PolylineTS(b, TArrayOfPoint{{0, 3}, {6, 3}, {3, 0}, {3, 6}}, 0x80000000);
  EXPECT_EQ(b.Pixel(3, 3), 0xFF7F7F7Fu);
  EXPECT_EQ(b.Pixel(3, 6), 0xFF7F7F7Fu);  // an open path keeps its end
  // Fixed points lie in pixels: (2.9, 1.1) is pixel (2, 1).
  b.Clear(0);
  PolylineTS(b, TArrayOfFixedPoint{{Fixed(2.9), Fixed(1.1)}, {Fixed(2.9), Fixed(4.0)}}, clBlack32);
  EXPECT_EQ(b.Pixel(2, 1), clBlack32);
  EXPECT_EQ(b.Pixel(2, 4), clBlack32);
  EXPECT_EQ(b.Pixel(3, 1), 0u);
  // Antialiased through centres: the crossing pixel is not darker.
  b.Clear(clWhite32);
  PolylineAS(b, TArrayOfPoint{{0, 3}, {6, 3}, {3, 0}, {3, 6}}, 0x80000000);
  EXPECT_EQ(b.Pixel(3, 3), 0xFF7F7F7Fu);
  EXPECT_EQ(b.Pixel(1, 3), 0xFF7F7F7Fu);
  // Subpixel: a closed outline on half coordinates is crisp, with full
  // corners.
  b.Clear(0);
  PolylineXS(b, {{Fixed(1.5), Fixed(1.5)}, {Fixed(5.5), Fixed(1.5)}, {Fixed(5.5), Fixed(5.5)}, {Fixed(1.5), Fixed(5.5)}},
             clBlack32, true);
  for (TPoint p : {Point(1, 1), Point(5, 1), Point(5, 5), Point(1, 5), Point(3, 1), Point(1, 3), Point(5, 3)})
    EXPECT_EQ(b.Pixel(p.X, p.Y), clBlack32) << p.X << "," << p.Y;
  EXPECT_EQ(b.Pixel(3, 3), 0u);
  EXPECT_EQ(b.Pixel(0, 0), 0u);
  EXPECT_EQ(CountInk(b), 16);
  // Several lists at once.
  b.Clear(0);
  PolyPolylineXS(b, {{{Fixed(0), Fixed(0.5)}, {Fixed(8), Fixed(0.5)}}, {{Fixed(0), Fixed(7.5)}, {Fixed(8), Fixed(7.5)}}},
                 clBlack32);
  EXPECT_EQ(CountInk(b), 16);
  b.Clear(0);
  PolyPolylineTS(b, {{{Fixed(0), Fixed(0)}, {Fixed(7), Fixed(0)}}, {{Fixed(0), Fixed(7)}, {Fixed(7), Fixed(7)}}},
                 clBlack32);
  EXPECT_EQ(CountInk(b), 16);
}

TEST(Polygons, PolygonObjectBuildsAndGrowsOutlines) {
  TPolygon32 p;
  p.Add({Fixed(10), Fixed(10)});
  p.Add({Fixed(30), Fixed(10)});
  p.NewLine();
  p.NewLine();
  p.AddPoints({{Fixed(30), Fixed(30)}, {Fixed(10), Fixed(30)}});
  ASSERT_EQ(p.Points().size(), 2u);
  EXPECT_EQ(p.Points()[1].size(), 2u);
  EXPECT_EQ(p.GetBoundingRect(), (TFixedRect{Fixed(10), Fixed(10), Fixed(30), Fixed(30)}));
  p.Offset(Fixed(1), -Fixed(1));
  EXPECT_EQ(p.Points()[0][0], FixedPoint(Fixed(11), Fixed(9)));
  p.Clear();
  EXPECT_TRUE(p.Points().empty());
  EXPECT_EQ(p.GetBoundingRect(), TFixedRect{});

  // A closed square grown by 2 into a band 4 pixels wide, by join kind.
  struct Case {
    Double Sharpness;
    bool OuterCorner;   // pixel (8, 8): only a mitre reaches it
    bool InnerCorner;   // pixel (9, 9)
  } cases[] = {{0, false, true}, {0.1, false, true}, {1, true, true}, {0.5, true, true}};
  for (const Case& c : cases) {
    TPolygon32 square;
    square.AddPoints(Rectangle(10, 10, 30, 30));
    auto band = square.Outline();
    EXPECT_EQ(band->Points(), square.Points());
    band->Grow(Fixed(2), c.Sharpness);
    EXPECT_EQ(band->FillMode, pfWinding);
    EXPECT_TRUE(band->Closed);
    TBitmap32 b;
    b.SetSize(40, 40);
    band->DrawFill(b, clBlack32);
    for (Integer y = 8; y < 12; ++y) EXPECT_EQ(b.Pixel(20, y), clBlack32) << y;
    EXPECT_EQ(b.Pixel(20, 7), 0u);
    EXPECT_EQ(b.Pixel(20, 12), 0u);
    EXPECT_EQ(b.Pixel(20, 20), 0u);
    EXPECT_EQ(b.Pixel(31, 20), clBlack32);
    EXPECT_EQ(b.Pixel(8, 8), c.OuterCorner ? clBlack32 : 0u) << c.Sharpness;
    EXPECT_EQ(b.Pixel(9, 9), c.InnerCorner ? clBlack32 : 0u) << c.Sharpness;
  }
  // An open path ends flat at its ends.
  TPolygon32 path;
  path.Closed = false;
  path.AddPoints({{Fixed(10), Fixed(20)}, {Fixed(30), Fixed(20)}});
  auto line = path.Outline();
  EXPECT_FALSE(line->Closed);
  line->Grow(Fixed(2));
  TBitmap32 b;
  b.SetSize(40, 40);
  line->DrawFill(b, clBlack32);
  EXPECT_EQ(b.Pixel(9, 20), 0u);
  EXPECT_EQ(b.Pixel(10, 20), clBlack32);
  EXPECT_EQ(b.Pixel(29, 20), clBlack32);
  EXPECT_EQ(b.Pixel(30, 20), 0u);
  EXPECT_EQ(b.Pixel(20, 17), 0u);
  EXPECT_EQ(b.Pixel(20, 18), clBlack32);
  // Nothing for a width of 0.
  line->Grow(0);
  EXPECT_TRUE(line->Points().empty());
  // Fill and edge together, antialiased.
  TPolygon32 tri;
  tri.Antialiased = true;
  tri.AddPoints({{Fixed(5), Fixed(5)}, {Fixed(35), Fixed(5)}, {Fixed(20), Fixed(35)}});
  b.Clear(0);
  tri.Draw(b, clRed32, clBlue32);
  EXPECT_EQ(b.Pixel(20, 15), clBlue32);
  EXPECT_EQ(b.Pixel(20, 4), 0x80FF0000u);  // the edge's half above the fill
  EXPECT_EQ(b.Pixel(20, 2), 0u);
}

// ---- against a model --------------------------------------------------------

// Whether a point is inside the polygons by the rule: the crossings of a ray
// to the left, edges counted from their lower end up to (not including) their
// upper end.
bool InsideModel(const TArrayOfArrayOfFixedPoint& Polys, Double X, Double Y, bool Winding) {
  Integer wind = 0, count = 0;
  for (const TArrayOfFixedPoint& poly : Polys)
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Double x0 = FixedToReal(poly[i].X), y0 = FixedToReal(poly[i].Y);
      const Double x1 = FixedToReal(poly[(i + 1) % poly.size()].X), y1 = FixedToReal(poly[(i + 1) % poly.size()].Y);
      if (y0 == y1) continue;
      const bool down = y0 < y1;
      const Double lo = down ? y0 : y1, hi = down ? y1 : y0;
      if (Y < lo || Y >= hi) continue;
      const Double xc = x0 + (x1 - x0) * ((Y - y0) / (y1 - y0));
      if (xc <= X) {
        ++count;
        wind += down ? 1 : -1;
      }
    }
  return Winding ? wind != 0 : (count & 1) != 0;
}

// Random polygons filled plainly match the model pixel for pixel, and
// antialiased ones (at some pixels of each) match its coverage measured on
// the same sub-scanlines with many samples across. Replay with VX_GR32_POLY_SEED; VX_GR32_POLY_ROUNDS
// sets the number of polygons.
TEST(Polygons, RandomPolygonsMatchTheModel) {
  const unsigned seed = EnvNumber("VX_GR32_POLY_SEED", 20240611);
  const unsigned rounds = EnvNumber("VX_GR32_POLY_ROUNDS", 60);
  std::printf("polygon model: seed %u (VX_GR32_POLY_SEED), %u rounds\n", seed, rounds);
  std::mt19937 random(seed);
  auto coord = [&](Integer Max) {
    return static_cast<TFixed>(random() % static_cast<unsigned>((Max + 10) * FixedOne)) - 5 * FixedOne;
  };
  constexpr Integer W = 24, H = 20, kSubs = 8, kAcross = 256;
  for (unsigned round = 0; round < rounds; ++round) {
    TArrayOfArrayOfFixedPoint polys(1 + random() % 2);
    for (TArrayOfFixedPoint& poly : polys) {
      poly.resize(3 + random() % 8);
      for (TFixedPoint& p : poly) p = {coord(W), coord(H)};
    }
    const bool winding = random() % 2 == 0;
    const TPolyFillMode mode = winding ? pfWinding : pfAlternate;
    TBitmap32 plain, smooth;
    plain.SetSize(W, H);
    smooth.SetSize(W, H);
    PolyPolygonTS(plain, polys, clBlack32, mode);
    PolyPolygonXS(smooth, polys, clBlack32, mode, am8times);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x) {
        const bool in = InsideModel(polys, x + 0.5, y + 0.5, winding);
        ASSERT_EQ(plain.Pixel(x, y), in ? clBlack32 : 0u) << "round " << round << " pixel " << x << "," << y;
        if (random() % 32 != 0) continue;
        Integer hits = 0;
        for (Integer k = 0; k < kSubs; ++k)
          for (Integer i = 0; i < kAcross; ++i)
            hits += InsideModel(polys, x + (i + 0.5) / kAcross, y + (k + 0.5) / kSubs, winding);
        const Integer expected = static_cast<Integer>(std::lround(255.0 * hits / (kSubs * kAcross)));
        ASSERT_NEAR(AlphaComponent(smooth.Pixel(x, y)), expected, 2)
            << "round " << round << " pixel " << x << "," << y;
      }
  }
}

}  // namespace
