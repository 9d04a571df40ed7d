// Random blocks, sides, sizes and styles: the anchors the geometry chooses
// against a separate computation of the anchor rule in integers, and every
// route's and decoration's points against what the rules fix about them;
// then whole boards painted, their cached connector ends checked the same
// way. Replay with VX_CONNECTOR_SEED; VX_CONNECTOR_STEPS sets the count.
#include <cmath>
#include <random>

#include "NoteboardFixture.h"
#include "controls/plixShapes32.h"
#include "tests/support/EnvNumber.h"

namespace connector_randomized_test {

// The rule again, written apart from the unit: integer distances rounded by
// comparing 4·d² with (2n ± 1)², every side's point from its own formula.
struct Oracle {
  static TPoint SidePoint(const TRect& B, Integer Side, Integer D) {
    const Integer cx = B.Left + B.Width() / 2, cy = B.Top + B.Height() / 2;
    if (Side == 0) return {cx, B.Top - D};
    if (Side == 1) return {cx, B.Bottom + D};
    if (Side == 2) return {B.Left - D, cy};
    return {B.Right + D, cy};
  }
  // The integer nearest to sqrt(Q) (no half can occur for an integer Q).
  static Int64 RoundedRoot(Int64 Q) {
    Int64 n = static_cast<Int64>(std::sqrt(static_cast<Double>(Q)));
    while (n > 0 && 4 * Q < (2 * n - 1) * (2 * n - 1)) --n;
    while (4 * Q >= (2 * n + 1) * (2 * n + 1)) ++n;
    return n;
  }
  static void Choose(const TConnectorEnds& E, Integer& From, Integer& To) {
    auto clearance = [](Integer W) { return (W & 0xFF) + ((W >> 16) & 0xFF); };
    const Integer dS = E.FromHeadSize + E.FromTailSize + clearance(E.SourceBorderWidth);
    const Integer dT = E.ToHeadSize + E.ToTailSize + clearance(E.TargetBorderWidth);
    Int64 best = -1;
    for (Integer i = 0; i < 16; ++i) {
      const TPoint a = SidePoint(E.Source, i / 4, dS), b = SidePoint(E.Target, i % 4, dT);
      const Int64 dx = a.X - b.X, dy = a.Y - b.Y;
      const Int64 d = RoundedRoot(dx * dx + dy * dy);
      if (best < 0 || d < best) {
        best = d;
        From = i / 4;
        To = i % 4;
      }
    }
    if (E.StaticFrom && E.FromSide >= 0 && E.FromSide <= 3) From = E.FromSide;
    if (E.StaticTo && E.ToSide >= 0 && E.ToSide <= 3) To = E.ToSide;
  }
};

struct Random {
  std::mt19937 Gen;
  explicit Random(unsigned Seed) : Gen(Seed) {}
  Integer Between(Integer Lo, Integer Hi) { return std::uniform_int_distribution<Integer>(Lo, Hi)(Gen); }
  bool Chance(Integer Percent) { return Between(1, 100) <= Percent; }
  Integer Side() { return Chance(10) ? Between(-3, 9) : Between(0, 3); }
  Integer BorderWidth() {
    const auto bits = static_cast<Cardinal>(Between(0, 20)) | static_cast<Cardinal>(Between(0, 14)) << 8 |
                      static_cast<Cardinal>(Between(0, 12)) << 16 | static_cast<Cardinal>(Between(0, 255)) << 24;
    return static_cast<Integer>(bits);
  }
};

constexpr Integer kFar = 20000;  // coordinates stay well inside this

::testing::AssertionResult Reasonable(const TFixedPoint& P) {
  if (std::abs(P.X) < Fixed(kFar) && std::abs(P.Y) < Fixed(kFar)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "point (" << FixedToReal(P.X) << ", " << FixedToReal(P.Y) << ")";
}

// What the rules fix about a route from P1 (side S1) to P2 (side S2).
void CheckRoute(Integer Type, TPoint P1, Integer S1, TPoint P2, Integer S2, Integer W) {
  const TConnectorPath path = ConnectorRoute(Type, P1, S1, P2, S2, W);
  const std::vector<TPoint>& p = path.Points;
  const bool v1 = S1 <= 1;
  switch (Type) {
    case 0:
      ASSERT_EQ(p, (std::vector<TPoint>{P1, P2}));
      break;
    case 2:
      ASSERT_EQ(p.size(), 4u);
      EXPECT_EQ(p.front(), P1);
      EXPECT_EQ(p.back(), P2);
      break;
    case 5:
    case 6: {
      ASSERT_GE(p.size(), 3u);
      EXPECT_EQ(p.front(), P1);
      EXPECT_EQ(p.back(), P2);
      // Orthogonal: the first segment leaves along the start side's axis,
      // the last arrives along the end side's; a middle segment of four
      // points crosses over, one pixel askew when the gap is odd (each
      // half is truncated toward zero).
      const TPoint& last = p[p.size() - 2];
      if (v1) EXPECT_EQ(p[1].X, P1.X);
      else EXPECT_EQ(p[1].Y, P1.Y);
      if (p.size() == 4) {
        if (v1) EXPECT_EQ(last.X, P2.X);
        else EXPECT_EQ(last.Y, P2.Y);
        const Integer askew = v1 ? p[2].Y - p[1].Y : p[2].X - p[1].X;
        EXPECT_LE(std::abs(askew), 1);
      } else {
        ASSERT_EQ(p.size(), 3u);
        EXPECT_NE(v1, S2 <= 1);
        if (v1) EXPECT_EQ(last.Y, P2.Y);
        else EXPECT_EQ(last.X, P2.X);
      }
      EXPECT_GE(path.Radius, 0);
      EXPECT_LE(path.Radius, 50);
      if (Type == 5) {
        TArrayOfFixedPoint corners, smooth;
        for (const TPoint& q : p) corners.push_back(FixedPoint(q));
        SmoothPolyline(corners, Fixed(path.Radius), false, smooth);
        ASSERT_FALSE(smooth.empty());
        EXPECT_EQ(smooth.front(), FixedPoint(P1));
        EXPECT_EQ(smooth.back(), FixedPoint(P2));
        for (const TFixedPoint& q : smooth) EXPECT_TRUE(Reasonable(q));
      }
      break;
    }
    case 3:
    case 4: {
      // The base A-B: 4w long across the start side, centred on P1.
      const TPoint a = p.front(), b = p.back();
      if (v1) {
        EXPECT_EQ(a, Point(P1.X - 2 * W, P1.Y));
        EXPECT_EQ(b, Point(P1.X + 2 * W, P1.Y));
      } else {
        EXPECT_EQ(a, Point(P1.X, P1.Y - 2 * W));
        EXPECT_EQ(b, Point(P1.X, P1.Y + 2 * W));
      }
      if (Type == 4) {
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[1], P2);
        EXPECT_TRUE(path.Filled);
      } else {
        ASSERT_EQ(p.size(), 7u);
        EXPECT_EQ(p[3], P2);
        EXPECT_EQ(p[2], p[4]);
        EXPECT_FALSE(path.Filled);
      }
      EXPECT_TRUE(path.Closed);
      break;
    }
    default:
      EXPECT_EQ(path.Kind, TConnectorPathKind::None);
      EXPECT_TRUE(p.empty());
  }
  if (path.Kind == TConnectorPathKind::Bezier) {
    TBezierFlattener f;
    TArrayOfFixedPoint polygon;
    ASSERT_TRUE(f.Flatten([&] {
      TArrayOfFixedPoint q;
      for (const TPoint& x : p) q.push_back(FixedPoint(x));
      return q;
    }(), TFixedRect{}, polygon));
    for (const TFixedPoint& q : polygon) EXPECT_TRUE(Reasonable(q));
  }
}

// The decoration's tip and tail along the end's outward (source) or inward
// (target) direction.
void CheckArrow(bool AtTarget, TPoint End, Integer Side, Integer S, Integer T) {
  static const TPoint outward[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  TPoint d = outward[Side];
  if (AtTarget) d = {-d.X, -d.Y};
  const TArrowHeadShape a = ArrowHeadShape(1, AtTarget, End, Side, S, T);
  EXPECT_EQ(a.Tip, Point(End.X + d.X * (S + T), End.Y + d.Y * (S + T)));
  EXPECT_EQ(a.TailFrom, End);
  EXPECT_EQ(a.TailTo, Point(End.X + d.X * T, End.Y + d.Y * T));
  // The base is S div 2 to either side of the axis.
  const Integer h = S / 2;
  if (d.X == 0) {
    EXPECT_EQ(a.Base1.Y, a.Base2.Y);
    EXPECT_EQ(a.Base2.X - a.Base1.X, 2 * h);
  } else {
    EXPECT_EQ(a.Base1.X, a.Base2.X);
    EXPECT_EQ(a.Base2.Y - a.Base1.Y, 2 * h);
  }
}

TConnectorEnds RandomEnds(Random& R) {
  TConnectorEnds e;
  // Half the cases small and close, where near ties (equal once rounded)
  // are common.
  const bool close = R.Chance(50);
  const Integer span = close ? 40 : 3000, size = close ? 30 : 400, head = close ? 4 : 250;
  e.Source = Bounds(R.Between(-span, span), R.Between(-span, span), R.Between(1, size), R.Between(1, size));
  e.Target = Bounds(R.Between(-span, span), R.Between(-span, span), R.Between(1, size), R.Between(1, size));
  if (R.Chance(20)) e.Target = e.Source;  // a block joined to itself
  e.SourceBorderWidth = close ? R.Between(0, 3) : R.BorderWidth();
  e.TargetBorderWidth = close ? R.Between(0, 3) : R.BorderWidth();
  e.FromHeadSize = R.Between(0, head);
  e.FromTailSize = R.Between(0, head);
  e.ToHeadSize = R.Between(0, head);
  e.ToTailSize = R.Between(0, head);
  e.StaticFrom = R.Chance(30);
  e.StaticTo = R.Chance(30);
  e.FromSide = R.Side();
  e.ToSide = R.Side();
  return e;
}

class ConnectorRandomized : public NoteboardTest {};

TEST_F(ConnectorRandomized, GeometryAgainstTheRule) {
  const auto seed = static_cast<unsigned>(EnvNumber("VX_CONNECTOR_SEED", 20261219));
  const Int64 steps = EnvNumber("VX_CONNECTOR_STEPS", 600);
  SCOPED_TRACE("VX_CONNECTOR_SEED=" + std::to_string(seed));
  Random r(seed);
  for (Int64 step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const TConnectorEnds e = RandomEnds(r);
    Integer from = -1, to = -1;
    Oracle::Choose(e, from, to);
    const TConnectorGeometry g = ChooseConnectorAnchors(e);
    ASSERT_EQ(g.FromSide, from);
    ASSERT_EQ(g.ToSide, to);
    const Integer dS = e.FromHeadSize + e.FromTailSize + BorderClearance(e.SourceBorderWidth);
    const Integer dT = e.ToHeadSize + e.ToTailSize + BorderClearance(e.TargetBorderWidth);
    ASSERT_EQ(g.FromPoint, Oracle::SidePoint(e.Source, from, dS));
    ASSERT_EQ(g.ToPoint, Oracle::SidePoint(e.Target, to, dT));
    // Routes and decorations from the chosen ends, shifted as a view would.
    const TPoint shift{r.Between(-500, 500), r.Between(-500, 500)};
    const TPoint p1{g.FromPoint.X - shift.X, g.FromPoint.Y - shift.Y};
    const TPoint p2{g.ToPoint.X - shift.X, g.ToPoint.Y - shift.Y};
    for (Integer type = -1; type <= 7; ++type) {
      SCOPED_TRACE("type " + std::to_string(type));
      CheckRoute(type, p1, from, p2, to, e.FromHeadSize);
      if (HasFatalFailure()) return;
    }
    CheckArrow(false, p1, from, e.FromHeadSize, e.FromTailSize);
    CheckArrow(true, p2, to, e.ToHeadSize, e.ToTailSize);
    if (HasFailure()) return;
  }
}

// Whole boards: random blocks and connectors painted; every connector with a
// target caches the oracle's ends, automatic ends store their sides, fixed
// ones keep theirs (even when out of range), and the paint leaves the board
// with GeometryValid set. Then blocks move: the cache holds until the flag
// is cleared.
TEST_F(ConnectorRandomized, BoardsCacheTheRule) {
  const auto seed = static_cast<unsigned>(EnvNumber("VX_CONNECTOR_SEED", 20261219));
  const auto boards = std::max<Int64>(1, EnvNumber("VX_CONNECTOR_STEPS", 600) / 60);
  SCOPED_TRACE("VX_CONNECTOR_SEED=" + std::to_string(seed));
  Random r(seed + 1);
  FreeBoard();
  TBitmap32 out;
  for (Int64 round = 0; round < boards; ++round) {
    SCOPED_TRACE("board " + std::to_string(round));
    Board->ClearBoard();
    const Integer n = r.Between(2, 12);
    for (Integer i = 0; i < n; ++i) {
      TmmObjectBase* b = Add(r.Between(-200, 800), r.Between(-200, 600), r.Between(20, 200), r.Between(20, 150));
      b->BorderWidth = r.BorderWidth();
      b->BorderVisible = r.Chance(50);
    }
    struct Kept {
      TmmCellLink* Link;
      TmmObjectBase* Source;
      Integer From, To;
    };
    std::vector<Kept> links;
    for (Integer i = 0; i < n * 2; ++i) {
      TmmObjectBase* s = Board->Block(r.Between(0, n - 1));
      const Integer targetId = r.Chance(10) ? 9999 : Board->Block(r.Between(0, n - 1))->InternalId;
      TmmCellLink* l = s->AddLink(targetId);
      if (l == nullptr) continue;
      l->ConnectorType = r.Between(0, 6);
      l->LineWidth = r.Between(0, 4);
      l->LineColor = 0xFF000000 | static_cast<TColor32>(r.Between(0, 0xFFFFFF));
      l->FromArrowHeadSize = r.Between(0, 30);
      l->FromArrowHeadTailSize = r.Between(0, 30);
      l->ToArrowHeadSize = r.Between(0, 30);
      l->ToArrowHeadTailSize = r.Between(0, 30);
      l->FromArrowHeadType = r.Between(0, 3);
      l->ToArrowHeadType = r.Between(0, 3);
      l->StaticFromPos = r.Chance(30);
      l->StaticToPos = r.Chance(30);
      l->iFromPos = r.Side();
      l->iToPos = r.Side();
      l->FromPoint = {-7, -7};
      links.push_back({l, s, l->iFromPos, l->iToPos});
    }
    if (!links.empty() && r.Chance(50)) {
      Board->CurrentLink = links.front().Link;
      Board->CurrentLinkOwner = links.front().Source;
    }
    Board->SetHorzPosition(r.Between(0, 300));
    Board->SetVertPosition(r.Between(0, 300));
    Board->GeometryValid = false;
    Paint(out);
    EXPECT_TRUE(Board->GeometryValid);
    for (const Kept& k : links) {
      TmmObjectBase* t = Board->FindBlockByInternalId(k.Link->LinkToId);
      if (t == nullptr) {
        EXPECT_EQ(k.Link->FromPoint, Point(-7, -7));  // not drawn, nothing cached
        continue;
      }
      TConnectorEnds e = LinkEnds(*k.Source, *t, *k.Link);
      e.FromSide = k.From;
      e.ToSide = k.To;
      Integer from = -1, to = -1;
      Oracle::Choose(e, from, to);
      EXPECT_EQ(k.Link->iFromPos, k.Link->StaticFromPos ? k.From : from);
      EXPECT_EQ(k.Link->iToPos, k.Link->StaticToPos ? k.To : to);
      EXPECT_EQ(k.Link->DrawnFromPos, from);
      EXPECT_EQ(k.Link->DrawnToPos, to);
      EXPECT_EQ(k.Link->FromPoint, Oracle::SidePoint(e.Source, from, e.FromHeadSize + e.FromTailSize +
                                                                          BorderClearance(e.SourceBorderWidth)));
      EXPECT_EQ(k.Link->ToPoint, Oracle::SidePoint(e.Target, to, e.ToHeadSize + e.ToTailSize +
                                                                      BorderClearance(e.TargetBorderWidth)));
    }
    // A move while the flag is set changes nothing cached.
    std::vector<std::pair<TPoint, TPoint>> before;
    for (const Kept& k : links) before.emplace_back(k.Link->FromPoint, k.Link->ToPoint);
    for (const auto& b : Board->Blocks()) b->Left += r.Between(-50, 50);
    Paint(out);
    for (std::size_t i = 0; i < links.size(); ++i) {
      EXPECT_EQ(links[i].Link->FromPoint, before[i].first);
      EXPECT_EQ(links[i].Link->ToPoint, before[i].second);
    }
    if (HasFailure()) return;
  }
}

}  // namespace connector_randomized_test
