/*
 * Checks fixed-point vector shapes from geometry to pixels: building paths, flattening Bezier
 * curves into polygons, rounding the corners of polylines, and drawing on 32-bit bitmaps. One rule
 * links the parts: a curve path is a start point plus three points per segment, so (size - 1) % 3
 * == 0 is tested again and again, and n unsplit segments flatten to n + 1 polygon points.
 * Coordinates are fixed-point with 65536 units to a pixel, and y grows downward. The random tests
 * read their seed and round count through EnvNumber and print the seed on failure, so a failing
 * run can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>

#include "controls/plixShapes32.h"
#include "platform/rtl/Streams.h"
#include "tests/support/EnvNumber.h"

namespace {

constexpr TFixed F(Integer Pixels) { return Fixed(Pixels); }
// Takes whole pixels; tests that need fractions write raw fixed units instead.
constexpr TFixedPoint P(Integer X, Integer Y) { return {F(X), F(Y)}; }

// Points compared to a tolerance of a few fixed units (sines and cosines
// of right angles are not exact).
void ExpectNear(const TFixedPoint& Actual, Double X, Double Y, const char* What) {
  // Expected values come in pixels and are scaled here, so the allowed error is 2/65536 of a
  // pixel.
  EXPECT_NEAR(Actual.X, X * FixedOne, 2) << What;
  EXPECT_NEAR(Actual.Y, Y * FixedOne, 2) << What;
}

// Returns the path by value, so that smoothing can be nested inside a drawing call.
TArrayOfFixedPoint Smoothed(const TArrayOfFixedPoint& Points, TFixed Radius, bool Closed) {
  TArrayOfFixedPoint path;
  SmoothPolyline(Points, Radius, Closed, path);
  return path;
}

// Gives a known background: a pixel that is not white afterwards was drawn.
void White32(TBitmap32& B, Integer W, Integer H) {
  B.SetSize(W, H);
  B.Clear(clWhite32);
}

Integer CountNot(const TBitmap32& B, TColor32 Colour) {
  Integer n = 0;
  for (Integer y = 0; y < B.Height(); ++y)
    for (Integer x = 0; x < B.Width(); ++x) n += B.Pixel(x, y) != Colour;
  // Adds the comparison result, so 0 means the whole bitmap still has Colour.
  return n;
}

TEST(plixShapes32Geometry, RectanglesCentresAndRotation) {
  EXPECT_EQ(RectToFixedRect(Rect(-2, 3, 10, 20)), (TFixedRect{-2 * 65536, 3 * 65536, 10 * 65536, 20 * 65536}));
  // Halves round toward zero on both sides of it.
  EXPECT_EQ(FixedRectCenter({0, 0, 3, 5}), (TFixedPoint{1, 2}));
  // -3 / 2 gives -1 and -5 / 2 gives -2; an arithmetic shift would give -2 and -3.
  EXPECT_EQ(FixedRectCenter({-3, -5, 0, 0}), (TFixedPoint{-1, -2}));
  EXPECT_EQ(FixedRectCenter({F(2), F(4), F(10), F(8)}), P(6, 6));

  // The middle point is in raw units with fractions, so a zero angle has to keep the exact values
  // and not just whole pixels.
  TArrayOfFixedPoint points{P(3, 4), {12345, -6789}, P(-7, 0)};
  const TArrayOfFixedPoint original = points;
  RotatePoints(points, P(1, 1), 0);
  EXPECT_EQ(points, original);
  // A quarter turn takes (2, 0) from the centre to (0, −2): counter-clockwise
  // on a y-down screen.
  TArrayOfFixedPoint quarter{P(3, 1)};
  RotatePoints(quarter, P(1, 1), std::numbers::pi / 2);
  // The rotated offset (0, -2) plus the centre (1, 1) gives (1, -1).
  EXPECT_EQ(quarter[0], P(1, -1));
}

TEST(plixShapes32Geometry, TheRoundedRectangleIsATwentyTwoPointPath) {
  const TFixedRect r{F(10), F(20), F(110), F(70)};
  // h is the distance from the rectangle's corner to a control point. The usual quarter-circle
  // factor is 0.5523 of the radius from the tangent point, so 0.4477 remains: about 3.58 pixels
  // for a radius of 8.
  const TFixed rad = F(8), h = static_cast<TFixed>(std::lround(F(8) * 0.4477152502));
  const TFixed L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  // Starts on the top edge before the right corner and runs clockwise: four corner arcs and three
  // straight edges, 1 + 3 * 7 = 22 points. Straight edges are segments whose control points sit on
  // their ends. The top edge has no segment; closing the polygon draws it.
  const TArrayOfFixedPoint expected{{R - rad, T},
                                    {R - h, T}, {R, T + h}, {R, T + rad},
                                    {R, T + rad}, {R, B - rad}, {R, B - rad},
                                    {R, B - h}, {R - h, B}, {R - rad, B},
                                    {R - rad, B}, {L + rad, B}, {L + rad, B},
                                    {L + h, B}, {L, B - h}, {L, B - rad},
                                    {L, B - rad}, {L, T + rad}, {L, T + rad},
                                    {L, T + h}, {L + h, T}, {L + rad, T}};
  EXPECT_EQ(RoundRectPath(r, rad), expected);

  // Radius 0: every corner collapses onto the rectangle's corner.
  const TArrayOfFixedPoint plain = RoundRectPath(r, 0);
  ASSERT_EQ(plain.size(), 22u);
  for (const TFixedPoint& p : plain) {
    EXPECT_TRUE(p.X == L || p.X == R) << p.X;
    EXPECT_TRUE(p.Y == T || p.Y == B) << p.Y;
  }
  TArrayOfFixedPoint polygon;
  TBezierFlattener flattener;
  ASSERT_TRUE(flattener.Flatten(plain, {}, polygon));
  // Seven unsplit segments give eight points. Each corner appears twice because its arc has shrunk
  // to zero length.
  EXPECT_EQ(polygon, (TArrayOfFixedPoint{{R, T}, {R, T}, {R, B}, {R, B}, {L, B}, {L, B}, {L, T}, {L, T}}));
}

TEST(plixShapes32Geometry, TheEllipseIsAThirteenPointPath) {
  const TFixedRect r{F(0), F(0), F(40), F(21)};
  // The factor applies to the full width, so it is half of 0.5523: 40 * 0.2761 is about 11.05
  // pixels, the same as 20 * 0.5523.
  const TFixed kx = static_cast<TFixed>(std::lround(F(40) * 0.2761423749));
  const TFixed ky = static_cast<TFixed>(std::lround(F(21) * 0.2761423749));
  // An odd height puts the centre on a half pixel, 10.5, which fixed-point holds exactly.
  const TFixed mx = F(20), my = F(21) / 2;
  // Begins and ends at the leftmost point and passes the top first: four quarter segments, 1 + 3 *
  // 4 = 13 points.
  const TArrayOfFixedPoint expected{{0, my},
                                    {0, my - ky}, {mx - kx, 0}, {mx, 0},
                                    {mx + kx, 0}, {F(40), my - ky}, {F(40), my},
                                    {F(40), my + ky}, {mx + kx, F(21)}, {mx, F(21)},
                                    {mx - kx, F(21)}, {0, my + ky}, {0, my}};
  EXPECT_EQ(EllipsePath(r), expected);
}

TEST(plixShapes32Geometry, MarkersByKind) {
  const TFixed x = F(20), y = F(30), r = F(4), h = FixedHalf;
  using L = TArrayOfArrayOfFixedPoint;
  // Kind 0 yields a curve path, the other kinds yield plain points, so a caller has to treat kind
  // 0 differently.
  EXPECT_EQ(MarkerPoints({x, y}, 0, r), (L{EllipsePath({x - r, y - r, x + r, y + r})}));
  EXPECT_EQ(MarkerPoints({x, y}, 1, r), (L{{{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}}));
  EXPECT_EQ(MarkerPoints({x, y}, 2, r), (L{{{x - r, y + r}, {x, y - r}, {x + r, y + r}}}));
  // Two separate lines, each moved by half a pixel up or left of the centre.
  EXPECT_EQ(MarkerPoints({x, y}, 3, r), (L{{{x - r, y - h}, {x + r, y - h}}, {{x - h, y - r}, {x - h, y + r}}}));
  // The 1 here is a single fixed unit, not a pixel.
  const L cross{{{x - r + 1, y - r + 1}, {x + r, y + r}}, {{x - r + 1, y + r - 1}, {x + r, y - r}}};
  EXPECT_EQ(MarkerPoints({x, y}, 4, r), cross);
  L crossBar = cross;
  // Kind 5 is the cross of kind 4 plus a vertical line, in that order.
  crossBar.push_back({{x, y - r + 1}, {x, y + r + 1}});
  EXPECT_EQ(MarkerPoints({x, y}, 5, r), crossBar);
  EXPECT_EQ(MarkerPoints({x, y}, 6, r), (L{{{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}}}));
  // Kinds outside 0 to 6 give an empty list rather than an error.
  EXPECT_TRUE(MarkerPoints({x, y}, 7, r).empty());
  EXPECT_TRUE(MarkerPoints({x, y}, -1, r).empty());
}

// ---- flattening -------------------------------------------------------------

TEST(plixShapes32Flattening, OnlyPathsOfOnePlusThreeNPointsAreFlattened) {
  TBezierFlattener flattener;
  // Starts with a point in it, so the loop also shows that a refused path clears the output.
  TArrayOfFixedPoint polygon{P(1, 1)};
  // None of these sizes is 4, 7, 10 and so on. A lone start point (size 1) is refused too, as it
  // has no segment.
  for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 6u, 8u}) {
    const TArrayOfFixedPoint path(n, P(5, 5));
    EXPECT_FALSE(flattener.Flatten(path, {}, polygon)) << n;
    EXPECT_TRUE(polygon.empty()) << n;
  }
  EXPECT_TRUE(flattener.Flatten(TArrayOfFixedPoint(7, P(5, 5)), {}, polygon));
  // 7 points are two segments, so three polygon points come out even though they all coincide.
  EXPECT_EQ(polygon.size(), 3u);
}

TEST(plixShapes32Flattening, StraightSegmentsAreNotSplit) {
  TBezierFlattener flattener;
  TArrayOfFixedPoint polygon;
  // Control points on their end points, however long the segment.
  ASSERT_TRUE(flattener.Flatten({P(0, 0), P(0, 0), P(900, 400), P(900, 400), P(900, 400), P(0, 800), P(0, 800)},
                                {}, polygon));
  // Count is the number of curve points after splitting; 7 is the input size, so no segment was
  // split.
  EXPECT_EQ(flattener.Count(), 7);
  EXPECT_EQ(polygon, (TArrayOfFixedPoint{P(0, 0), P(900, 400), P(0, 800)}));
}

TEST(plixShapes32Flattening, CurvesAreSplitUntilEveryPieceIsWithinTwoPixels) {
  TBezierFlattener flattener;
  TArrayOfFixedPoint polygon;
  const TArrayOfFixedPoint path{P(0, 0), P(0, 100), P(100, 100), P(100, 0)};
  ASSERT_TRUE(flattener.Flatten(path, {}, polygon));
  // Splitting a segment adds three points, which keeps the count at 1 + 3n.
  ASSERT_EQ((flattener.Count() - 1) % 3, 0);
  EXPECT_EQ(static_cast<Integer>(polygon.size()), (flattener.Count() - 1) / 3 + 1);
  EXPECT_GT(polygon.size(), 20u);
  EXPECT_EQ(polygon.front(), P(0, 0));
  EXPECT_EQ(polygon.back(), P(100, 0));
  // Steps by three because neighbouring segments share an end point.
  for (Integer i = 0; i + 3 < flattener.Count(); i += 3) {
    Int64 flatness = 0;
    // Flatness is the sum of horizontal and vertical distances along the three control legs. The
    // values are widened before subtracting, so the difference cannot overflow 32 bits.
    for (Integer j = i; j < i + 3; ++j)
      flatness += std::llabs(static_cast<Int64>(flattener.Point(j + 1).X) - flattener.Point(j).X) +
                  std::llabs(static_cast<Int64>(flattener.Point(j + 1).Y) - flattener.Point(j).Y);
    EXPECT_LE(flatness, TBezierFlattener::Tolerance) << i;
  }
  // The curve's top lies at y = 75 (3/4 of the control height): the middle
  // point, reached by halving, is there.
  bool top = false;
  // At t = 1/2 the weights are 1, 3, 3, 1 over 8: x = (3 * 100 + 100) / 8 = 50 and y = (3 * 100 +
  // 3 * 100) / 8 = 75.
  for (const TFixedPoint& p : polygon) top = top || p == P(50, 75);
  EXPECT_TRUE(top);
}

TEST(plixShapes32Flattening, PathsAndSegmentsOutsideTheClipAreCulled) {
  TBezierFlattener flattener;
  TArrayOfFixedPoint polygon;
  const TFixedRect clip = RectToFixedRect(Rect(0, 0, 50, 50));
  // Right of the clip, all of it: not drawn.
  EXPECT_FALSE(flattener.Flatten({P(60, 0), P(60, 100), P(160, 100), P(160, 0)}, clip, polygon));
  // Every x lies between 60 and 160, past the clip's right edge at 50.
  EXPECT_TRUE(polygon.empty());
  // Points in different outside zones (left and above) are drawn.
  EXPECT_TRUE(flattener.Flatten({P(-10, 10), P(10, -10), P(30, -10), P(40, -5)}, clip, polygon));
  // One point inside: drawn, and the curved segment is split.
  ASSERT_TRUE(flattener.Flatten({P(20, 20), P(60, 100), P(160, 100), P(160, 0)}, clip, polygon));
  // One unsplit segment would give exactly two points.
  EXPECT_GT(polygon.size(), 2u);
  // A segment wholly below the clip goes unsplit even though it curves.
  ASSERT_TRUE(flattener.Flatten({P(20, 20), P(20, 20), P(0, 60), P(0, 60), P(0, 160), P(40, 160), P(40, 60)},
                                clip, polygon));
  // The second segment has all its y values at 60 or more, below the clip's bottom at 50, so only
  // its end point is added.
  EXPECT_EQ(polygon, (TArrayOfFixedPoint{P(20, 20), P(0, 60), P(40, 60)}));
  // The same path without a clip is split.
  ASSERT_TRUE(flattener.Flatten({P(20, 20), P(20, 20), P(0, 60), P(0, 60), P(0, 160), P(40, 160), P(40, 60)}, {},
                                polygon));
  EXPECT_GT(polygon.size(), 3u);
}

TEST(plixShapes32Flattening, TheBufferGrowsInSteps) {
  TBezierFlattener flattener;
  EXPECT_EQ(flattener.Capacity(), 512);
  TArrayOfFixedPoint path{P(0, 0)};
  // 40 segments make 121 input points, far below 512, so the growth comes from splitting the tall
  // curves and not from the input size.
  for (Integer i = 0; i < 40; ++i) {
    path.push_back(P(i * 50, 400));
    path.push_back(P(i * 50 + 50, 400));
    path.push_back(P(i * 50 + 50, 0));
  }
  TArrayOfFixedPoint polygon;
  ASSERT_TRUE(flattener.Flatten(path, {}, polygon));
  EXPECT_GT(flattener.Capacity(), 512);
  EXPECT_EQ(flattener.Capacity() % 512, 0);
  EXPECT_LT(flattener.Count(), flattener.Capacity());
  // The last segment ends at x = 39 * 50 + 50 = 2000; a buffer that lost points while growing
  // would miss it.
  EXPECT_EQ(polygon.back(), P(2000, 0));
  // Later, smaller paths reuse it.
  const Integer grown = flattener.Capacity();
  ASSERT_TRUE(flattener.Flatten({P(0, 0), P(0, 10), P(10, 10), P(10, 0)}, {}, polygon));
  // Capacity does not shrink, so the buffer stays at the largest size reached.
  EXPECT_EQ(flattener.Capacity(), grown);
}

// Random curves against a direct evaluation: every polygon point lies on the
// curve within the tolerance, and the curve's points near the polygon.
TEST(plixShapes32Flattening, RandomCurvesStayCloseToTheirPolygons) {
  const unsigned seed = EnvNumber("VX_SHAPES_SEED", 3811), rounds = EnvNumber("VX_SHAPES_ROUNDS", 200);
  std::mt19937 random(seed);
  // Coordinates range over 300 pixels on each side of zero, with random fractions.
  std::uniform_int_distribution<Integer> coord(-300 * 65536, 300 * 65536);
  TBezierFlattener flattener;
  for (Integer round = 0; round < static_cast<Integer>(rounds); ++round) {
    TArrayOfFixedPoint path{{coord(random), coord(random)}};
    for (Integer i = 0; i < 3; ++i) path.push_back({coord(random), coord(random)});
    TArrayOfFixedPoint polygon;
    ASSERT_TRUE(flattener.Flatten(path, {}, polygon));
    ASSERT_EQ(polygon.front(), path.front());
    ASSERT_EQ(polygon.back(), path.back());
    // Evaluates the cubic directly in floating point, independent of the halving that Flatten
    // uses.
    auto at = [&](Double t, Double& x, Double& y) {
      const Double s = 1 - t;
      x = s * s * s * path[0].X + 3 * s * s * t * path[1].X + 3 * s * t * t * path[2].X + t * t * t * path[3].X;
      y = s * s * s * path[0].Y + 3 * s * s * t * path[1].Y + 3 * s * t * t * path[2].Y + t * t * t * path[3].Y;
    };
    // Takes 51 evenly spaced samples, including both ends.
    for (Integer k = 0; k <= 50; ++k) {
      Double x, y;
      at(k / 50.0, x, y);
      Double best = 1e300;
      for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
        const Double ax = polygon[i].X, ay = polygon[i].Y, bx = polygon[i + 1].X, by = polygon[i + 1].Y;
        const Double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        // Projects the sample onto the edge and clamps to its ends, so the distance is to the edge
        // and not to the endless line. len is the squared length; the zero test avoids a division
        // by zero when two polygon points coincide.
        const Double t = len == 0 ? 0 : std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0);
        best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
      }
      // The bound is two pixels in fixed units.
      EXPECT_LT(best, 2.0 * 65536) << "VX_SHAPES_SEED=" << seed << ", round " << round << ", t " << k / 50.0;
    }
  }
}

// ---- smoothing --------------------------------------------------------------

TEST(plixShapes32Smoothing, FewPointsGiveEmptyOrStraightPaths) {
  // Holds an old point, so the first call also shows that SmoothPolyline replaces its output.
  TArrayOfFixedPoint path{P(9, 9)};
  SmoothPolyline({}, F(3), false, path);
  EXPECT_TRUE(path.empty());
  SmoothPolyline({P(1, 1)}, F(3), true, path);
  EXPECT_TRUE(path.empty());
  for (bool closed : {false, true}) {
    SmoothPolyline({P(1, 2), P(30, 40)}, F(3), closed, path);
    // Two points have no corner to round: the result is one straight segment with its controls on
    // the ends, closed or not.
    EXPECT_EQ(path, (TArrayOfFixedPoint{P(1, 2), P(1, 2), P(30, 40), P(30, 40)})) << closed;
  }
}

TEST(plixShapes32Smoothing, AnOpenCornerBecomesATangentArc) {
  TArrayOfFixedPoint path;
  SmoothPolyline({P(0, 0), P(10, 0), P(10, 10)}, F(2), false, path);
  // Edge, arc, edge: 1 + 3 * 3 points.
  ASSERT_EQ(path.size(), 10u);
  EXPECT_EQ(path[0], P(0, 0));
  EXPECT_EQ(path[1], P(0, 0));
  // For a right angle the tangent points lie one radius from the vertex (10, 0), here at (8, 0)
  // and (10, 2).
  ExpectNear(path[2], 8, 0, "first tangent point");
  ExpectNear(path[3], 8, 0, "first tangent point again");
  // The quarter arc around (8, 2): controls along the tangents.
  const Double k = 4.0 / 3 * (std::sqrt(2.0) - 1) * 2;
  ExpectNear(path[4], 8 + k, 0, "control 1");
  ExpectNear(path[5], 10, 2 - k, "control 2");
  ExpectNear(path[6], 10, 2, "arc end");
  ExpectNear(path[7], 10, 2, "second tangent point");
  EXPECT_EQ(path[8], P(10, 10));
  EXPECT_EQ(path[9], P(10, 10));
}

TEST(plixShapes32Smoothing, ClosedListsRoundEveryVertex) {
  // A closed square: four corners, each with one arc segment.
  TArrayOfFixedPoint path;
  SmoothPolyline({P(0, 0), P(20, 0), P(20, 20), P(0, 20)}, F(4), true, path);
  ASSERT_EQ((path.size() - 1) % 3, 0u);
  EXPECT_EQ(path.size(), 1u + 3 * 7);  // 4 arcs and the 3 edges between them
  // The second vertex is (20, 0), so its tangent point is 20 - 4 = 16. The path ends at (4, 0),
  // and the piece from there to (16, 0) is left to the closing of the polygon.
  ExpectNear(path.front(), 16, 0, "starts at the tangent point before the second vertex");
  ExpectNear(path.back(), 4, 0, "the first corner ends on the first edge");

  // A triangle whose radius is larger than its legs still closes into a path.
  SmoothPolyline({P(0, 0), P(6, 0), P(3, 5)}, F(20), true, path);
  ASSERT_GE(path.size(), 4u);
  EXPECT_EQ((path.size() - 1) % 3, 0u);

  // A list that repeats its first point ends there without a closing corner.
  SmoothPolyline({P(0, 0), P(20, 0), P(20, 20), P(0, 0)}, F(4), true, path);
  EXPECT_EQ((path.size() - 1) % 3, 0u);
  // Compared exactly, because the end is the given point itself and not a computed tangent point.
  EXPECT_EQ(path.back(), P(0, 0));
}

TEST(plixShapes32Smoothing, RepeatedAndCollinearPointsKeepThePathWhole) {
  TArrayOfFixedPoint path;
  for (bool closed : {false, true}) {
    // (10, 0) twice makes a leg of zero length, which has no direction, and it sits in a straight
    // run where there is no corner to round.
    SmoothPolyline({P(0, 0), P(10, 0), P(10, 0), P(20, 0), P(20, 10), P(30, 10)}, F(3), closed, path);
    EXPECT_EQ((path.size() - 1) % 3, 0u) << closed;
    // The first two points the same: the closed path begins at a point.
    SmoothPolyline({P(0, 0), P(0, 0), P(20, 0), P(20, 10), P(30, 10)}, F(3), closed, path);
    EXPECT_EQ((path.size() - 1) % 3, 0u) << closed;
    // Here the list returns to its first point and also repeats one at a corner.
    SmoothPolyline({P(5, 5), P(10, 0), P(20, 0), P(20, 0), P(20, 10), P(5, 5)}, F(3), closed, path);
    EXPECT_EQ((path.size() - 1) % 3, 0u) << closed;
    // The repeat is at the very end, so the last leg has zero length.
    SmoothPolyline({P(5, 5), P(10, 0), P(20, 0), P(20, 10), P(20, 10)}, F(3), closed, path);
    EXPECT_EQ((path.size() - 1) % 3, 0u) << closed;
  }
}

// Random lists from a small grid, so points repeat and legs line up often:
// every smoothed path of 2 or more points is whole segments, begins and ends
// where it should, and flattens.
TEST(plixShapes32Smoothing, RandomListsGiveWholePaths) {
  const unsigned seed = EnvNumber("VX_SHAPES_SEED", 5113), rounds = EnvNumber("VX_SHAPES_ROUNDS", 2000);
  std::mt19937 random(seed);
  // A grid of 5 by 5 positions and up to 9 points make repeats likely; a radius of 0 is included.
  std::uniform_int_distribution<Integer> coord(0, 4), length(2, 9), radius(0, 6);
  TBezierFlattener flattener;
  for (Integer round = 0; round < static_cast<Integer>(rounds); ++round) {
    TArrayOfFixedPoint points(static_cast<std::size_t>(length(random)));
    for (TFixedPoint& p : points) p = P(coord(random) * 10, coord(random) * 10);
    // Open and closed lists take turns, so both kinds are covered for two or more rounds.
    const bool closed = round % 2 == 1;
    TArrayOfFixedPoint path, polygon;
    SmoothPolyline(points, F(radius(random)), closed, path);
    // Holds even when all points of the list are equal: at least one segment must come out.
    ASSERT_GE(path.size(), 4u) << "VX_SHAPES_SEED=" << seed << ", round " << round;
    std::string text;
    // Writes the points in pixels for the failure message, so a bad list can be copied into a test
    // of its own.
    for (const TFixedPoint& p : points) text += "(" + std::to_string(p.X / 65536) + "," + std::to_string(p.Y / 65536) + ")";
    ASSERT_EQ((path.size() - 1) % 3, 0u) << "VX_SHAPES_SEED=" << seed << ", round " << round << " " << text << " closed " << closed;
    // Only open paths must keep the given ends; a closed one can begin at a tangent point, as the
    // closed square does.
    if (!closed) {
      EXPECT_EQ(path.front(), points.front()) << round;
      EXPECT_EQ(path.back(), points.back()) << round;
    }
    EXPECT_TRUE(flattener.Flatten(path, {}, polygon)) << round;
  }
}

TEST(plixShapes32Smoothing, ArcsAreSkippedWhenTinyAndSplitAtHalfTurns) {
  TArrayOfFixedPoint path;
  // |v − u| × 2a under 100 fixed units: nothing.
  ArcToBezier(path, 0, 0, 40, 0, 1);
  // The radius is 40 fixed units and the turn 1 radian: 1 * 2 * 40 = 80, which is under 100.
  EXPECT_TRUE(path.empty());
  // A quarter turn on an empty path: its start point, then one segment.
  ArcToBezier(path, F(10), F(10), F(5), 0, std::numbers::pi / 2);
  ASSERT_EQ(path.size(), 4u);
  ExpectNear(path[0], 15, 10, "start");
  // Positive angles go counter-clockwise on the screen, so the end lies above the centre, at y =
  // 10 - 5.
  ExpectNear(path[3], 10, 5, "end, upward on screen");
  // A half turn is split into two quarter turns.
  path.clear();
  ArcToBezier(path, F(10), F(10), F(5), 0, std::numbers::pi);
  // Two segments of three points after the start, with the shared point at index 3.
  ASSERT_EQ(path.size(), 7u);
  ExpectNear(path[3], 10, 5, "middle");
  ExpectNear(path[6], 5, 10, "end");
  // Clockwise arcs work the same way round.
  path.clear();
  ArcToBezier(path, F(10), F(10), F(5), 0, -std::numbers::pi / 2);
  ASSERT_EQ(path.size(), 4u);
  ExpectNear(path[3], 10, 15, "end, downward on screen");
}

// ---- drawing ----------------------------------------------------------------

TEST(plixShapes32Drawing, StylesChooseOutlineOrFill) {
  const TFixedRect r = RectToFixedRect(Rect(4, 4, 36, 28));
  // These styles lack the bit of value 4 and draw an outline; the styles in the next loop all have
  // it and fill.
  for (TplixDrawStyle style : {0, 1, 3}) {
    TBitmap32 b;
    White32(b, 40, 32);
    DrawRoundRect32(b, r, F(6), style, clBlack32);
    EXPECT_EQ(b.Pixel(20, 16), clWhite32) << style;  // an outline leaves the inside
    // Tested only for not being white, since a blended outline need not reach full black.
    EXPECT_NE(b.Pixel(20, 4), clWhite32) << style;   // the top edge
    EXPECT_EQ(b.Pixel(2, 2), clWhite32) << style;
  }
  for (TplixDrawStyle style : {4, 5, 7, 15}) {
    TBitmap32 b;
    White32(b, 40, 32);
    DrawRoundRect32(b, r, F(6), style, clBlack32);
    EXPECT_EQ(b.Pixel(20, 16), clBlack32) << style;
    // (4, 4) is the rectangle's own corner, which lies outside an arc of radius 6.
    EXPECT_EQ(b.Pixel(4, 4), clWhite32) << style;    // the rounded corner is cut
    EXPECT_EQ(b.Pixel(2, 16), clWhite32) << style;
  }
  // Plain fills have only the two colours; antialiased ones blend the edge.
  auto blended = [&](TplixDrawStyle style) {
    TBitmap32 b;
    White32(b, 40, 32);
    DrawEllipse32(b, r, clBlack32, style);
    Integer n = 0;
    for (Integer y = 0; y < 32; ++y)
      for (Integer x = 0; x < 40; ++x) n += b.Pixel(x, y) != clWhite32 && b.Pixel(x, y) != clBlack32;
    return n;
  };
  // Style 4 lacks the lowest bit, while 5 and 15 have it and give blended edge pixels.
  EXPECT_EQ(blended(4), 0);
  EXPECT_GT(blended(5), 0);
  EXPECT_GT(blended(15), 0);
}

TEST(plixShapes32Drawing, PathsOutsideTheBitmapDrawNothing) {
  TBitmap32 b;
    White32(b, 30, 30);
  // All x values start at 40, right of the 30 pixel wide bitmap.
  DrawBezier32(b, {P(40, 0), P(40, 50), P(90, 50), P(90, 0)}, clBlack32, pfAlternate, true, 5);
  DrawEllipse32(b, RectToFixedRect(Rect(-40, 2, -5, 20)), clBlack32, 5);
  // The first path lies below the bitmap; the second has two points and so is no curve segment.
  DrawPolyPolygon32(b, {{P(0, 40), P(10, 50), P(20, 50), P(30, 40)}, {P(1, 1), P(2, 2)}}, clBlack32, pfAlternate,
                    true, 5);
  EXPECT_EQ(CountNot(b, clWhite32), 0);
  // One path inside among culled and malformed ones is drawn.
  DrawPolyPolygon32(b,
                    {{P(0, 40), P(10, 50), P(20, 50), P(30, 40)}, {P(5, 5)},
                     {P(5, 5), P(25, 5), P(25, 5), P(25, 25), P(25, 25), P(5, 25), P(5, 25)}},
                    clBlack32, pfAlternate, true, 4);
  // The third path is a square from 5 to 25 made of three straight segments, with the left side
  // added by closing. Its two neighbours must not stop it from being drawn.
  EXPECT_EQ(b.Pixel(15, 15), clBlack32);
  EXPECT_EQ(b.Pixel(15, 27), clWhite32);
}

TEST(plixShapes32Drawing, MarkersFillOrCross) {
  const TFixedPoint c = P(10, 10);
  for (Integer kind : {0, 1, 2, 6}) {
    TBitmap32 b;
    White32(b, 20, 20);
    DrawMarker32(b, c, kind, 4, clBlack32, F(5));
    // Just below the centre, a point inside all four closed kinds, the triangle included.
    EXPECT_EQ(b.Pixel(10, 11), clBlack32) << kind;
    EXPECT_EQ(b.Pixel(1, 1), clWhite32) << kind;
  }
  for (Integer kind : {3, 4, 5}) {
    TBitmap32 b;
    White32(b, 20, 20);
    DrawMarker32(b, c, kind, 4, clBlack32, F(5));
    EXPECT_GT(CountNot(b, clWhite32), 0) << kind;
    // The offset (3, 1) from the centre lies within the marker's extent but off its horizontal,
    // vertical and diagonal lines.
    EXPECT_EQ(b.Pixel(13, 11), clWhite32) << kind;  // lines, not a filled square
  }
}

TEST(plixShapes32Drawing, StyledShapesFillThenGrowTheOutline) {
  const TArrayOfFixedPoint square{P(5, 5), P(25, 5), P(25, 25), P(5, 25)};
  TBitmap32 b;
    White32(b, 30, 30);
  DrawStyledPath32(b, square, true, pfAlternate, false, {clRed32, false}, {clBlue32, F(1), 0});
  // The middle keeps the fill while pixels on the edge take the outline colour, so the outline
  // must be drawn after the fill or red would cover its inner half.
  EXPECT_EQ(b.Pixel(15, 15), clRed32);
  EXPECT_EQ(b.Pixel(15, 5), clBlue32);
  EXPECT_EQ(b.Pixel(5, 15), clBlue32);
  EXPECT_EQ(b.Pixel(15, 1), clWhite32);

  TBitmap32 hollow;
    White32(hollow, 30, 30);
  DrawBezierStyled32(hollow, Smoothed({P(5, 5), P(25, 5), P(25, 25), P(5, 25)}, F(3), true), true, pfAlternate, true,
                     {clRed32, true}, {clBlue32, F(1), 0});
  // The flag beside the red is true this time, and the middle stays white although a fill colour
  // is passed.
  EXPECT_EQ(hollow.Pixel(15, 15), clWhite32);
  EXPECT_NE(hollow.Pixel(15, 5), clWhite32);
}

// A sheet of every shape for the eye, written under the build's screenshots.
TEST(plixShapes32Drawing, ASheetOfShapes) {
  TBitmap32 b;
  White32(b, 360, 200);
  const TColor32 blue = Color32(40, 90, 200), red = Color32(200, 60, 30), green = Color32(30, 150, 60);
  DrawRoundRect32(b, RectToFixedRect(Rect(10, 10, 110, 50)), F(10), 15, blue);
  DrawRoundRect32(b, RectToFixedRect(Rect(120, 10, 220, 50)), F(10), 3, blue);
  DrawRoundRect32(b, RectToFixedRect(Rect(230, 10, 350, 50)), 0, 5, SetAlpha(blue, 128));
  DrawEllipse32(b, RectToFixedRect(Rect(10, 60, 110, 110)), red, 5);
  DrawEllipse32(b, RectToFixedRect(Rect(120, 60, 220, 110)), red, 3);
  // Markers stand 16 pixels apart with a size of 6, so they do not touch; the last is centred at
  // 240 + 6 * 16 = 336, inside the 360 pixel width.
  for (Integer kind = 0; kind <= 6; ++kind) DrawMarker32(b, P(240 + kind * 16, 85), kind, 5, green, F(6));
  TArrayOfFixedPoint zigzag{P(10, 180), P(50, 125), P(90, 180), P(130, 125), P(170, 180)}, path;
  SmoothPolyline(zigzag, F(12), false, path);
  DrawBezierStyled32(b, path, false, pfAlternate, true, {0, true}, {red, F(1), 0});
  // The triangle lies inside the square, and the alternate fill rule turns it into a hole.
  DrawSmoothPolyPolygon32(b, {{P(190, 125), P(260, 125), P(260, 190), P(190, 190)}, {P(205, 140), P(245, 140), P(225, 175)}},
                          F(8), pfAlternate, true, 5, SetAlpha(green, 200));
  DrawStyledPath32(b, {P(280, 130), P(345, 130), P(312, 190)}, true, pfAlternate, true, {SetAlpha(blue, 96), false},
                   {blue, F(2), 0.5});
  // Exact colours can be expected because these three points lie well away from blended edges.
  EXPECT_EQ(b.Pixel(60, 30), blue);   // the filled rounded rectangle
  EXPECT_EQ(b.Pixel(170, 30), clWhite32);  // the outlined one
  EXPECT_EQ(b.Pixel(225, 150), clWhite32);  // the hole of the smoothed shape

  // VX_SCREENSHOTS chooses the folder; without it the sheet goes to the system's temporary
  // directory.
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out = std::filesystem::path(
      dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "controls-screenshots").string());
  // An existing folder is no error, so repeated runs write to the same place.
  std::filesystem::create_directories(out);
  const std::filesystem::path file = out / "vector_shapes.png";
  TMemoryStream png;
  b.SavePngToStream(png);
  png.SaveToFile(AnsiString(file.string()));
  // file_size throws if the file is missing, so a failed save fails the test as well as an empty
  // file does.
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

}  // namespace
