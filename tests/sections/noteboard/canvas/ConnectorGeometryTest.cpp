// The connector geometry as data: anchor choice, the routes of every type
// and side pairing, and the end decorations.
#include <gtest/gtest.h>

#include "controls/plixShapes32.h"
#include "sections/noteboard/canvas/ConnectorGeometry.h"

namespace connector_geometry_test {

// Pins the connector geometry to exact integer results, with no board or painting involved. The
// anchor tests build a record of two blocks and their decoration sizes, let the geometry choose a
// side and point for each end, and compare both. The route tests skip that choice and feed fixed
// points and sides straight in, so a wrong route can't be blamed on the anchors; one of them also
// runs the route's corners and radius through the smoother. The decoration tests do the same for
// the head and tail at one end. The Text overloads only make points readable in failure messages.
std::string Text(TPoint P) { return "(" + std::to_string(P.X) + ", " + std::to_string(P.Y) + ")"; }

std::string Text(const std::vector<TPoint>& Points) {
  std::string s;
  for (const TPoint& p : Points) s += Text(p) + " ";
  return s;
}

// D becomes the head size of both ends, while tails and borders keep the record's defaults. An
// anchor stands head + tail + border clearance away from its block, so D = 10 alone moves it 10
// pixels out, and D = 0 leaves it on the block's edge.
TConnectorEnds Ends(TRect S, TRect T, Integer D = 0) {
  TConnectorEnds e;
  e.Source = S;
  e.Target = T;
  e.FromHeadSize = e.ToHeadSize = D;
  return e;
}

TEST(ConnectorAnchors, TheSideBySideExample) {
  TConnectorEnds e = Ends(Bounds(0, 0, 100, 75), Bounds(300, 0, 100, 75), 10);
  e.FromTailSize = e.ToTailSize = 5;
  e.SourceBorderWidth = e.TargetBorderWidth = 2;
  const TConnectorGeometry g = ChooseConnectorAnchors(e);
  EXPECT_EQ(g.FromSide, csRight);
  EXPECT_EQ(g.ToSide, csLeft);
  // The distance is 10 head + 5 tail + 2 border = 17, giving 100 + 17 = 117 at the source and 300
  // - 17 = 283 at the target. The row is the middle of the side, 75 div 2 = 37.
  EXPECT_EQ(g.FromPoint, Point(117, 37));
  EXPECT_EQ(g.ToPoint, Point(283, 37));
  const TConnectorPath line = ConnectorRoute(0, g.FromPoint, g.FromSide, g.ToPoint, g.ToSide, 10);
  EXPECT_EQ(line.Kind, TConnectorPathKind::Polyline);
  EXPECT_EQ(line.Points, (std::vector<TPoint>{{117, 37}, {283, 37}}));
}

TEST(ConnectorAnchors, BorderClearanceCountsWidthAndOffsetOnly) {
  // Clearance is the low byte plus the third byte: 0x00010902 gives 2 + 1 = 3, 0xFF0A0B05 gives 5
  // + 10 = 15, and 0x00FF00FF gives 255 + 255 = 510.
  struct Row {
    Integer BorderWidth, Clearance;
  } rows[] = {
      {0, 0},
      {2, 2},
      {0x00010902, 3},                         // width 2, round rect, offset 1
      {static_cast<Integer>(0xFF0A0B05), 15},  // style and top byte ignored
      {0x00FF00FF, 510},
      {0x00000E00, 0},  // a style alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.BorderWidth);
    EXPECT_EQ(BorderClearance(r.BorderWidth), r.Clearance);
    // The distances of both ends move with it.
    TConnectorEnds e = Ends(Bounds(0, 0, 100, 75), Bounds(2000, 0, 100, 75), 10);
    // The target stands at 2000 so that even the 510 row, with anchors at 620 and 1480, leaves the
    // facing sides apart. With the blocks close together such distances would push the anchors
    // past each other and another pair of sides could win.
    e.SourceBorderWidth = e.TargetBorderWidth = r.BorderWidth;
    const TConnectorGeometry g = ChooseConnectorAnchors(e);
    EXPECT_EQ(g.FromPoint, Point(110 + r.Clearance, 37));
    EXPECT_EQ(g.ToPoint, Point(1990 - r.Clearance, 37));
  }
}

TEST(ConnectorAnchors, SidePointsOfABlock) {
  const TRect b = Bounds(10, 20, 101, 75);  // odd sizes: Width div 2 = 50, Height div 2 = 37
  // The block spans 10 to 111 across and 20 to 95 down. Top is therefore (10 + 50, 20 - 4) and
  // right is (111 + 4, 20 + 37): the distance moves a point only away from its side, never along
  // it.
  EXPECT_EQ(ConnectorSidePoint(b, csTop, 4), Point(60, 16));
  EXPECT_EQ(ConnectorSidePoint(b, csBottom, 4), Point(60, 99));
  EXPECT_EQ(ConnectorSidePoint(b, csLeft, 4), Point(6, 57));
  EXPECT_EQ(ConnectorSidePoint(b, csRight, 4), Point(115, 57));
}

// Where each pair wins, and each kind of tie going to the earlier pair.
TEST(ConnectorAnchors, WinnersAndTies) {
  // From and To are the expected sides. Pairs rank by source side first, then by target side, each
  // in the order top, bottom, left, right, and a later pair must be strictly shorter after
  // rounding to win. In the first tie row, Bottom-Left runs from (50, 100) to (200, 250) and
  // Right-Top from (100, 50) to (250, 200), both 150 by 150.
  struct Row {
    const char* Name;
    TRect S, T;
    Integer From, To;
  } rows[] = {
      {"target right", Bounds(0, 0, 100, 60), Bounds(300, 0, 100, 60), csRight, csLeft},
      {"target left", Bounds(300, 0, 100, 60), Bounds(0, 0, 100, 60), csLeft, csRight},
      {"target below", Bounds(0, 0, 100, 60), Bounds(0, 300, 100, 60), csBottom, csTop},
      {"target above", Bounds(0, 300, 100, 60), Bounds(0, 0, 100, 60), csTop, csBottom},
      // Bottom-Left and Right-Top are both exactly 212.13: the source's
      // Bottom comes before its Right.
      {"exact tie, two source sides", Bounds(0, 0, 100, 100), Bounds(200, 200, 100, 100), csBottom, csLeft},
      // Right-Top and Right-Left both 80.62: the target's Top comes first.
      {"exact tie, one source side", Bounds(0, 0, 100, 60), Bounds(140, 70, 60, 60), csRight, csTop},
      // Left-Bottom 346.43 and Left-Right 346.30 both round to 346: the
      // earlier pair wins though the later one is shorter.
      {"tie after rounding", Bounds(0, 0, 100, 60), Bounds(-244, -300, 80, 50), csLeft, csBottom},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const TConnectorGeometry g = ChooseConnectorAnchors(Ends(r.S, r.T));
    EXPECT_EQ(g.FromSide, r.From);
    EXPECT_EQ(g.ToSide, r.To);
    // The expected points come from ConnectorSidePoint itself, with distance 0 because Ends adds
    // no heads here. Its own arithmetic is pinned with literal numbers in SidePointsOfABlock.
    EXPECT_EQ(g.FromPoint, ConnectorSidePoint(r.S, r.From, 0));
    EXPECT_EQ(g.ToPoint, ConnectorSidePoint(r.T, r.To, 0));
  }
}

TEST(ConnectorAnchors, FixedSides) {
  // The target lies to the right; a fixed left start still leaves leftwards.
  TConnectorEnds e = Ends(Bounds(0, 0, 100, 75), Bounds(300, 0, 100, 75), 10);
  e.StaticFrom = true;
  e.FromSide = csLeft;
  TConnectorGeometry g = ChooseConnectorAnchors(e);
  EXPECT_EQ(g.FromSide, csLeft);
  // 10 pixels left of the source's left edge at 0: a fixed side takes the same distance as a
  // chosen one.
  EXPECT_EQ(g.FromPoint, Point(-10, 37));
  EXPECT_EQ(g.ToSide, csLeft);  // the automatic end is still the closest pair's
  // A fixed side that is not read while the end is automatic.
  e.StaticFrom = false;
  EXPECT_EQ(ChooseConnectorAnchors(e).FromSide, csRight);
  // The end alike.
  e.StaticTo = true;
  e.ToSide = csBottom;
  g = ChooseConnectorAnchors(e);
  EXPECT_EQ(g.ToSide, csBottom);
  // The bottom middle of the target is (300 + 50, 75), and the head size adds 10 below it.
  EXPECT_EQ(g.ToPoint, Point(350, 85));
  // Sides outside 0..3 are chosen as automatic ones.
  for (const Integer bad : {-1, 4, 7, 1000}) {
    SCOPED_TRACE(bad);
    // Both flags are set so that the range check alone decides. The ends then fall back to the
    // closest pair, Right-Left, at 100 + 10 and 300 - 10.
    e.StaticFrom = e.StaticTo = true;
    e.FromSide = e.ToSide = bad;
    g = ChooseConnectorAnchors(e);
    EXPECT_EQ(g.FromSide, csRight);
    EXPECT_EQ(g.ToSide, csLeft);
    EXPECT_EQ(g.FromPoint, Point(110, 37));
    EXPECT_EQ(g.ToPoint, Point(290, 37));
  }
}

// One row per type and side pairing, from P1 = (10, 20) to P2 = (115, 97):
// x1 - x2 = -105 and y1 - y2 = -77 are odd and negative, so "div 2" gives
// -52 and -38 (toward zero), not -53 and -39.
TEST(ConnectorRoutes, EveryTypeAndPairing) {
  using K = TConnectorPathKind;
  // The half gaps are added to P1 and taken from P2: 10 + 52 = 62 and 115 - 52 = 63 across, 20 +
  // 38 = 58 and 97 - 38 = 59 down. The two middle points thus differ by one pixel, which the rows
  // below expect.
  const TPoint p1{10, 20}, p2{115, 97};
  struct Row {
    const char* Name;
    Integer Type, S1, S2;
    K Kind;
    // A Bezier route holds a start point and three more for each cubic piece: 4 for a curve, 7 for
    // a swoosh, whose fourth point is P2. Mixed side pairings of a curve repeat P1 as a control
    // point to keep that count.
    std::vector<TPoint> Points;
    // Nonzero only for type 5. Half of 77 gives 38, while rounded VH has half of 105 = 52 and is
    // capped at 50.
    Integer Radius;
    bool Closed, Filled;
  } rows[] = {
      {"line", 0, csRight, csLeft, K::Polyline, {p1, p2}, 0, false, false},
      {"line vertical", 0, csBottom, csTop, K::Polyline, {p1, p2}, 0, false, false},
      {"decorations only", 1, csRight, csLeft, K::None, {}, 0, false, false},
      {"unknown type 7", 7, csRight, csLeft, K::None, {}, 0, false, false},
      {"unknown type -1", -1, csRight, csLeft, K::None, {}, 0, false, false},
      {"curve HH", 2, csRight, csLeft, K::Bezier, {p1, {62, 20}, {63, 97}, p2}, 0, false, false},
      {"curve VV", 2, csBottom, csTop, K::Bezier, {p1, {10, 58}, {115, 59}, p2}, 0, false, false},
      {"curve VH", 2, csBottom, csLeft, K::Bezier, {p1, p1, {10, 97}, p2}, 0, false, false},
      {"curve HV", 2, csRight, csTop, K::Bezier, {p1, p1, {115, 20}, p2}, 0, false, false},
      {"rounded HH", 5, csLeft, csRight, K::Rounded, {p1, {62, 20}, {63, 97}, p2}, 38, false, false},
      {"rounded VV", 5, csTop, csBottom, K::Rounded, {p1, {10, 58}, {115, 59}, p2}, 38, false, false},
      {"rounded VH", 5, csTop, csRight, K::Rounded, {p1, {10, 97}, p2}, 50, false, false},
      {"rounded HV", 5, csLeft, csBottom, K::Rounded, {p1, {115, 20}, p2}, 38, false, false},
      {"square HH", 6, csRight, csRight, K::Polyline, {p1, {62, 20}, {63, 97}, p2}, 0, false, false},
      {"square VV", 6, csBottom, csBottom, K::Polyline, {p1, {10, 58}, {115, 59}, p2}, 0, false, false},
      {"square VH", 6, csBottom, csLeft, K::Polyline, {p1, {10, 97}, p2}, 0, false, false},
      {"square HV", 6, csRight, csTop, K::Polyline, {p1, {115, 20}, p2}, 0, false, false},
      // w = 6.
      {"dart from a vertical side", 4, csBottom, csTop, K::Polyline, {{-2, 20}, p2, {22, 20}}, 0, true, true},
      {"dart from a horizontal side", 4, csRight, csTop, K::Polyline, {{10, 8}, p2, {10, 32}}, 0, true, true},
      {"swoosh top-left", 3, csTop, csLeft, K::Bezier,
       {{-2, 20}, {10, 2}, {97, 97}, p2, {97, 97}, {22, 2}, {22, 20}}, 0, true, false},
      {"swoosh top-right", 3, csTop, csRight, K::Bezier,
       {{-2, 20}, {10, 2}, {133, 97}, p2, {133, 97}, {22, 2}, {22, 20}}, 0, true, false},
      {"swoosh bottom-left", 3, csBottom, csLeft, K::Bezier,
       {{-2, 20}, {10, 38}, {97, 97}, p2, {97, 97}, {22, 38}, {22, 20}}, 0, true, false},
      {"swoosh bottom-right", 3, csBottom, csRight, K::Bezier,
       {{-2, 20}, {10, 38}, {133, 97}, p2, {133, 97}, {22, 38}, {22, 20}}, 0, true, false},
      {"swoosh top-bottom (no offsets)", 3, csTop, csBottom, K::Bezier,
       {{-2, 20}, p1, p2, p2, p2, {22, 20}, {22, 20}}, 0, true, false},
      {"swoosh from a horizontal side", 3, csRight, csTop, K::Bezier,
       {{10, 8}, p1, p2, p2, p2, {10, 32}, {10, 32}}, 0, true, false},
      {"swoosh left-left (no offsets)", 3, csLeft, csLeft, K::Bezier,
       {{10, 8}, p1, p2, p2, p2, {10, 32}, {10, 32}}, 0, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // The last argument is the w of the dart and swoosh rows. Their base reaches 2w = 12 to either
    // side of P1, so 10 - 12 = -2 and 10 + 12 = 22. The swoosh's control offsets are 3w = 18, as
    // in 20 - 18 = 2 and 115 - 18 = 97.
    const TConnectorPath path = ConnectorRoute(r.Type, p1, r.S1, p2, r.S2, 6);
    EXPECT_EQ(path.Kind, r.Kind);
    EXPECT_EQ(path.Points, r.Points) << Text(path.Points);
    EXPECT_EQ(path.Radius, r.Radius);
    EXPECT_EQ(path.Closed, r.Closed);
    EXPECT_EQ(path.Filled, r.Filled);
  }
}

TEST(ConnectorRoutes, CornerRadius) {
  struct Row {
    TPoint P1, P2;
    // With two corners the radius is the smallest of half the horizontal gap, half the vertical
    // gap and 50: (30, 300) gives min(15, 150, 50) = 15. A single corner uses only the one gap its
    // row names. Gaps count by absolute value, so -41 gives 20.
    Integer S1, S2, Radius;
  } rows[] = {
      {{0, 0}, {200, 20}, csRight, csLeft, 10},     // 20 apart vertically: at most 10
      {{0, 0}, {200, 21}, csRight, csLeft, 10},     // 21 div 2
      {{0, 0}, {30, 300}, csRight, csLeft, 15},     // the half of the horizontal gap
      {{0, 0}, {400, 400}, csRight, csLeft, 50},    // never above 50
      {{0, 0}, {0, 300}, csRight, csLeft, 0},       // no horizontal gap: a sharp corner
      {{0, 0}, {20, 200}, csBottom, csTop, 10},     // vertical: by the horizontal distance
      {{0, 0}, {-41, 200}, csBottom, csTop, 20},
      {{0, 0}, {-41, 200}, csBottom, csLeft, 20},   // vertical to horizontal: abs(x1 - x2) div 2
      {{0, 0}, {300, -33}, csRight, csTop, 16},     // horizontal to vertical: abs(y1 - y2) div 2
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Text(r.P2));
    const TConnectorPath path = ConnectorRoute(5, r.P1, r.S1, r.P2, r.S2, 0);
    EXPECT_EQ(path.Radius, r.Radius);
    // The smoothing keeps the ends and cuts each corner by no more than the
    // radius allows.
    TArrayOfFixedPoint corners, smooth;
    for (const TPoint& p : path.Points) corners.push_back(FixedPoint(p));
    SmoothPolyline(corners, Fixed(path.Radius), false, smooth);
    // Must stop the test when it fails: on an empty result the unsigned size() - 1 would wrap
    // around, and front() and back() would be undefined.
    ASSERT_GE(smooth.size(), 4u);
    // The smoothed outline is a Bezier list too, a start point plus three per piece, so valid
    // sizes are 4, 7, 10 and so on. This holds for the radius 0 row as well.
    EXPECT_EQ((smooth.size() - 1) % 3, 0u);
    EXPECT_EQ(smooth.front(), FixedPoint(r.P1));
    EXPECT_EQ(smooth.back(), FixedPoint(r.P2));
  }
}

TEST(ConnectorRoutes, PreviewDrawsTheCornersUnsmoothed) {
  const TConnectorPath rounded = ConnectorRoute(5, {0, 0}, csRight, {200, 100}, csLeft, 0);
  const TConnectorPath preview = ConnectorPreviewRoute(rounded);
  EXPECT_EQ(preview.Kind, TConnectorPathKind::Polyline);
  EXPECT_EQ(preview.Points, rounded.Points);
  const TConnectorPath dart = ConnectorRoute(4, {0, 0}, csRight, {200, 100}, csLeft, 5);
  // The preview drops the dart's fill but keeps it closed, leaving its outline.
  EXPECT_FALSE(ConnectorPreviewRoute(dart).Filled);
  EXPECT_TRUE(ConnectorPreviewRoute(dart).Closed);
  const TConnectorPath curve = ConnectorRoute(2, {0, 0}, csRight, {200, 100}, csLeft, 0);
  // A curve passes through unchanged, compared as a whole record and not just by its points.
  EXPECT_EQ(ConnectorPreviewRoute(curve), curve);
}

// s = 9 (h = 4), t = 3 at (50, 60).
TEST(ConnectorDecorations, ArrowTables) {
  const TPoint p{50, 60};
  struct Row {
    // A source head points away from its block and a target head into its block, so each target
    // row equals the source row of the opposite side.
    bool AtTarget;
    Integer Side;
    // For the source's left side the tail ends at 50 - 3 = 47, the tip is at 50 - (9 + 3) = 38 and
    // the base spans 60 - 4 to 60 + 4. Vertical heads have their base on the tail end's row, but
    // horizontal ones do not share its column: 46 against 47 on the left, 55 against 53 on the
    // right.
    TPoint Base1, Base2, Tip, TailTo;
  } rows[] = {
      {false, csLeft, {46, 56}, {46, 64}, {38, 60}, {47, 60}},
      {false, csRight, {55, 56}, {55, 64}, {62, 60}, {53, 60}},
      {false, csTop, {46, 57}, {54, 57}, {50, 48}, {50, 57}},
      {false, csBottom, {46, 63}, {54, 63}, {50, 72}, {50, 63}},
      {true, csRight, {46, 56}, {46, 64}, {38, 60}, {47, 60}},
      {true, csLeft, {55, 56}, {55, 64}, {62, 60}, {53, 60}},
      {true, csTop, {46, 63}, {54, 63}, {50, 72}, {50, 63}},
      {true, csBottom, {46, 57}, {54, 57}, {50, 48}, {50, 57}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.AtTarget ? "target " : "source ") + std::to_string(r.Side));
    const TArrowHeadShape a = ArrowHeadShape(1, r.AtTarget, p, r.Side, 9, 3);
    EXPECT_EQ(a.Kind, TArrowHeadKind::Arrow);
    EXPECT_EQ(a.Base1, r.Base1) << Text(a.Base1);
    EXPECT_EQ(a.Base2, r.Base2) << Text(a.Base2);
    EXPECT_EQ(a.Tip, r.Tip) << Text(a.Tip);
    EXPECT_EQ(a.TailFrom, p);
    EXPECT_EQ(a.TailTo, r.TailTo) << Text(a.TailTo);
  }
}

TEST(ConnectorDecorations, CirclesSquaresAndNone) {
  for (const bool atTarget : {false, true})
    for (Integer side = csTop; side <= csRight; ++side) {
      // Circles and squares stay centred on the end point whatever the side or tail size. HalfSize
      // truncates, so 11 here and 10 for the square below both give 5.
      const TArrowHeadShape c = ArrowHeadShape(2, atTarget, {7, -8}, side, 11, 4);
      EXPECT_EQ(c.Kind, TArrowHeadKind::Circle);
      EXPECT_EQ(c.Center, Point(7, -8));
      EXPECT_EQ(c.HalfSize, 5);
      const TArrowHeadShape q = ArrowHeadShape(3, atTarget, {7, -8}, side, 10, 4);
      EXPECT_EQ(q.Kind, TArrowHeadKind::Square);
      EXPECT_EQ(q.Center, Point(7, -8));
      EXPECT_EQ(q.HalfSize, 5);
      // Type 0 must equal a default record in full, while the unknown type 4 is held only to its
      // kind.
      EXPECT_EQ(ArrowHeadShape(0, atTarget, {7, -8}, side, 10, 4), TArrowHeadShape{});
      EXPECT_EQ(ArrowHeadShape(4, atTarget, {7, -8}, side, 10, 4).Kind, TArrowHeadKind::None);
    }
}

}  // namespace connector_geometry_test
