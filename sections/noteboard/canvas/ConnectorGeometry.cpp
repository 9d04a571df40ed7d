/*
 * Works out connector anchors, routes and end decorations as plain integer geometry.
 * ChooseConnectorAnchors turns two block rectangles into a side and a point for each end;
 * ConnectorRoute and ArrowHeadShape take such sides and points and answer shapes to be drawn. The
 * functions share no state and depend on their arguments alone, so the same input gives the same
 * shape.
 */
#include "sections/noteboard/canvas/ConnectorGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// For 0x00050302 the result is 2 + 5 = 7; the 03 byte between them is skipped.
Integer BorderClearance(Integer BorderWidth) {
  const auto bits = static_cast<Cardinal>(BorderWidth);
  return static_cast<Integer>((bits & 0xFF) + ((bits >> 16) & 0xFF));
}

// A block from 10,20 to 110,61 has its centre at 60,40, the half height 20.5 being cut to 20; its
// Right anchor at Distance 5 is 115,40. An unknown side falls to Right.
TPoint ConnectorSidePoint(const TRect& Block, Integer Side, Integer Distance) {
  const Integer cx = Block.Left + Block.Width() / 2, cy = Block.Top + Block.Height() / 2;
  switch (Side) {
    case csTop: return {cx, Block.Top - Distance};
    case csBottom: return {cx, Block.Bottom + Distance};
    case csLeft: return {Block.Left - Distance, cy};
    default: return {Block.Right + Distance, cy};
  }
}

TConnectorGeometry ChooseConnectorAnchors(const TConnectorEnds& E) {
  // Head, tail and border all count toward the distance, so the decoration fits between the block
  // and the route's end.
  const Integer dS = E.FromHeadSize + E.FromTailSize + BorderClearance(E.SourceBorderWidth);
  const Integer dT = E.ToHeadSize + E.ToTailSize + BorderClearance(E.TargetBorderWidth);
  Integer bestS = csTop, bestT = csTop;
  Double best = 0;
  bool any = false;
  for (Integer s = csTop; s <= csRight; ++s) {
    const TPoint a = ConnectorSidePoint(E.Source, s, dS);
    for (Integer t = csTop; t <= csRight; ++t) {
      const TPoint b = ConnectorSidePoint(E.Target, t, dT);
      // The subtraction and the squares are done in Double, so far-apart blocks cannot overflow an
      // Integer.
      const Double dx = static_cast<Double>(a.X) - b.X, dy = static_cast<Double>(a.Y) - b.Y;
      // Rounded first: a pair only a fraction of a pixel shorter does not
      // displace an earlier one.
      const Double d = std::nearbyint(std::sqrt(dx * dx + dy * dy));
      // The strict comparison keeps the earlier pair on a tie: 100.4 followed by 99.6 are both
      // 100, and the first stays. The any flag admits the first pair whatever its distance.
      if (!any || d < best) {
        any = true;
        best = d;
        bestS = s;
        bestT = t;
      }
    }
  }
  TConnectorGeometry g;
  // Fixed sides take no part in the search above. They replace its result one end at a time, so a
  // free end keeps the side it had in the best unrestricted pair.
  g.FromSide = E.StaticFrom && IsConnectorSide(E.FromSide) ? E.FromSide : bestS;
  g.ToSide = E.StaticTo && IsConnectorSide(E.ToSide) ? E.ToSide : bestT;
  g.FromPoint = ConnectorSidePoint(E.Source, g.FromSide, dS);
  g.ToPoint = ConnectorSidePoint(E.Target, g.ToSide, dT);
  return g;
}

TConnectorPath ConnectorRoute(Integer ConnectorType, TPoint P1, Integer S1, TPoint P2, Integer S2,
                              Integer FromHeadSize) {
  const Integer x1 = P1.X, y1 = P1.Y, x2 = P2.X, y2 = P2.Y;
  const bool v1 = IsVerticalSide(S1), v2 = IsVerticalSide(S2);
  TConnectorPath path;
  switch (ConnectorType) {
    case 0:
      path.Kind = TConnectorPathKind::Polyline;
      path.Points = {P1, P2};
      break;
    case 2: {
      path.Kind = TConnectorPathKind::Bezier;
      TPoint c1 = P1, c2;
      if (!v1 && !v2) {
        // Both control points go to the middle: x1 = 100 and x2 = 40 give dx = 30 and 70 for each.
        const Integer dx = (x1 - x2) / 2;
        c1 = {x1 - dx, y1};
        c2 = {x2 + dx, y2};
      } else if (v1 && v2) {
        const Integer dy = (y1 - y2) / 2;
        c1 = {x1, y1 - dy};
        c2 = {x2, y2 + dy};
      } else if (v1) {
        c2 = {x1, y2};
      } else {
        c2 = {x2, y1};
      }
      path.Points = {P1, c1, c2, P2};
      break;
    }
    case 3:
    case 4: {
      const Integer w = FromHeadSize;
      const TPoint a = v1 ? TPoint{x1 - 2 * w, y1} : TPoint{x1, y1 - 2 * w};
      const TPoint b = v1 ? TPoint{x1 + 2 * w, y1} : TPoint{x1, y1 + 2 * w};
      if (ConnectorType == 4) {
        path.Kind = TConnectorPathKind::Polyline;
        path.Points = {a, P2, b};
        path.Closed = path.Filled = true;
        break;
      }
      Integer k = 0, l = 0;
      if ((S1 == csTop || S1 == csBottom) && (S2 == csLeft || S2 == csRight)) {
        k = S1 == csTop ? -3 * w : 3 * w;
        l = S2 == csLeft ? -3 * w : 3 * w;
      }
      const TPoint b2 = v1 ? TPoint{x1 + 2 * w, y1 + k} : TPoint{x1, y1 + 2 * w + k};
      path.Kind = TConnectorPathKind::Bezier;
      // Seven points make two cubic pieces that meet at P2: out from a to the target and back to
      // b.
      path.Points = {a, {x1, y1 + k}, {x2 + l, y2}, P2, {x2 + l, y2}, b2, b};
      path.Closed = true;
      break;
    }
    case 5:
    case 6: {
      Integer r = 50;
      if (!v1 && !v2) {
        const Integer dx = (x1 - x2) / 2;
        path.Points = {P1, {x1 - dx, y1}, {x2 + dx, y2}, P2};
        // The middle segment has a corner at each end, so either may use half of it at most. With
        // dx = 30 and 40 pixels between y1 and y2 the radius is min(50, 30, 20) = 20.
        r = std::min({r, std::abs(dx), std::abs(y1 - y2) / 2});
      } else if (v1 && v2) {
        const Integer dy = (y1 - y2) / 2;
        path.Points = {P1, {x1, y1 - dy}, {x2, y2 + dy}, P2};
        r = std::min({r, std::abs(dy), std::abs(x1 - x2) / 2});
      } else if (v1) {
        path.Points = {P1, {x1, y2}, P2};
        r = std::min(r, std::abs(x1 - x2) / 2);
      } else {
        path.Points = {P1, {x2, y1}, P2};
        r = std::min(r, std::abs(y1 - y2) / 2);
      }
      if (ConnectorType == 5) {
        path.Kind = TConnectorPathKind::Rounded;
        path.Radius = r;
      } else {
        path.Kind = TConnectorPathKind::Polyline;
      }
      break;
    }
    default: break;  // type 1 and unknown types: decorations only
  }
  return path;
}

TConnectorPath ConnectorPreviewRoute(const TConnectorPath& Route) {
  TConnectorPath p = Route;
  if (p.Kind == TConnectorPathKind::Rounded) {
    p.Kind = TConnectorPathKind::Polyline;
    p.Radius = 0;
  }
  // A Dart keeps its closed triangle but is previewed as an outline.
  p.Filled = false;
  return p;
}

TArrowHeadShape ArrowHeadShape(Integer HeadType, bool AtTarget, TPoint End, Integer Side, Integer Size,
                               Integer TailSize) {
  TArrowHeadShape a;
  const Integer x = End.X, y = End.Y, s = Size, h = Size / 2, t = TailSize;
  switch (HeadType) {
    case 1: {
      a.Kind = TArrowHeadKind::Arrow;
      a.TailFrom = End;
      // The target end mirrors the source's table: its Right side points
      // left like the source's Left side, and so on.
      Integer dir = Side;
      if (AtTarget) dir = Side == csLeft ? csRight : Side == csRight ? csLeft : Side;
      // An arrow points up when it leaves a Top side or enters a Bottom side from below. With End
      // 100,50, Size 10 and TailSize 6 its base runs from 95,44 to 105,44 and its tip is at
      // 100,34.
      const bool up = AtTarget ? Side == csBottom : Side == csTop;
      switch (dir) {
        case csLeft:
          a.Base1 = {x - h, y - h};
          a.Base2 = {x - h, y + h};
          a.Tip = {x - s - t, y};
          a.TailTo = {x - t, y};
          break;
        case csRight:
          a.Base1 = {x + s - h, y - h};
          a.Base2 = {x + s - h, y + h};
          a.Tip = {x + s + t, y};
          a.TailTo = {x + t, y};
          break;
        default:
          if (up) {
            a.Base1 = {x - h, y - t};
            a.Base2 = {x + h, y - t};
            a.Tip = {x, y - s - t};
            a.TailTo = {x, y - t};
          } else {
            a.Base1 = {x - h, y + t};
            a.Base2 = {x + h, y + t};
            a.Tip = {x, y + s + t};
            a.TailTo = {x, y + t};
          }
          break;
      }
      break;
    }
    case 2:
    case 3:
      a.Kind = HeadType == 2 ? TArrowHeadKind::Circle : TArrowHeadKind::Square;
      a.Center = End;
      a.HalfSize = h;
      break;
    default: break;
  }
  return a;
}
