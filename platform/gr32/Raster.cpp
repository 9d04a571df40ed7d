/*
 * Turns contours in real coordinates into pixel coverage and blends a colour through it, and turns
 * paths into contours that form a stroke. FillContours finds the shape's box within the clip, has
 * CoverContours measure one byte of coverage per pixel, and blends each covered pixel once.
 * CoverContours sweeps sub-scanlines from top to bottom over the edges from CollectEdges.
 * StrokePaths draws nothing itself: it appends overlapping pieces for segments, joins and dots,
 * all turning the same way, which must be filled with the winding rule.
 */
#include "platform/gr32/Raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gr32 {

namespace {

// A non-horizontal side, stored from its upper end down. Dir keeps the original direction for the
// winding rule.
struct TEdge {
  Double X0, Y0, Y1, Slope;  // Y0 < Y1; Slope is dx / dy
  Integer Dir;               // +1 running down the plane, -1 up
};

bool Finite(const TRealPoint& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

void CollectEdges(const std::vector<TContour>& Contours, std::vector<TEdge>& Edges, Double& MinX, Double& MinY,
                  Double& MaxX, Double& MaxY) {
  // Reversed infinite bounds mean that no usable side has been seen yet.
  MinX = MinY = HUGE_VAL;
  MaxX = MaxY = -HUGE_VAL;
  for (const TContour& c : Contours) {
    const std::size_t n = c.size();
    if (n < 2) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const TRealPoint& a = c[i];
      // The index wraps, so the last point joins the first and contours need not repeat their
      // start.
      const TRealPoint& b = c[(i + 1) % n];
      // A side with a NaN or infinite end is left out, as it would spoil the bounds and the sort.
      if (!Finite(a) || !Finite(b)) continue;
      MinX = std::min({MinX, a.X, b.X});
      MaxX = std::max({MaxX, a.X, b.X});
      MinY = std::min({MinY, a.Y, b.Y});
      MaxY = std::max({MaxY, a.Y, b.Y});
      // Horizontal sides never cross a scanline and would divide by zero in the slope. They still
      // count for the bounds above.
      if (a.Y == b.Y) continue;
      if (a.Y < b.Y)
        Edges.push_back({a.X, a.Y, b.Y, (b.X - a.X) / (b.Y - a.Y), 1});
      else
        Edges.push_back({b.X, b.Y, a.Y, (a.X - b.X) / (a.Y - b.Y), -1});
    }
  }
}

// Pixel index range [First, Last) of a coordinate range on one axis, limited
// to [Lo, Hi).
Integer FloorClamp(Double V, Integer Lo, Integer Hi) {
  // The negated tests send NaN to Lo, and values beyond the limits return before the cast, which
  // could not hold them.
  if (!(V > Lo)) return Lo;
  if (!(V < Hi)) return Hi;
  return static_cast<Integer>(std::floor(V));
}

}  // namespace

// Fills Coverage with one byte per pixel of Clip, row by row, from 0 for outside to 255 for fully
// covered. One subsample or fewer decides by pixel centres; more average the exact horizontal
// coverage of that many sub-scanlines per row.
void CoverContours(const std::vector<TContour>& Contours, bool Winding, Integer Subsamples, const TRect& Clip,
                   std::vector<Byte>& Coverage) {
  const Integer w = std::max(0, Clip.Width()), h = std::max(0, Clip.Height());
  Coverage.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  if (w == 0 || h == 0) return;
  std::vector<TEdge> edges;
  Double minX, minY, maxX, maxY;
  CollectEdges(Contours, edges, minX, minY, maxX, maxY);
  if (edges.empty()) return;
  // Sorted by upper end, the edges can be taken up in one pass: next only moves forward as the
  // sweep goes down.
  std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.Y0 < b.Y0; });
  const Integer n = std::max(1, Subsamples);
  const bool plain = n == 1;
  const Integer rowFirst = FloorClamp(minY, Clip.Top, Clip.Bottom);
  const Integer rowLast = std::min(Clip.Bottom, FloorClamp(maxY, Clip.Top, Clip.Bottom) + 1);

  std::vector<const TEdge*> active;
  std::vector<std::pair<Double, Integer>> crossings;
  // Coverage collected per column for the current row. It must be all zero when a row starts; the
  // output loop clears what it has read.
  std::vector<Double> acc(static_cast<std::size_t>(w));
  std::size_t next = 0;
  for (Integer row = rowFirst; row < rowLast; ++row) {
    // The columns this row touched, [lo, hi): a thin shape across a wide box
    // leaves the rest of each row alone (acc stays zero there).
    Integer lo = w, hi = 0;
    bool any = false;
    for (Integer k = 0; k < n; ++k) {
      // Samples lie in the middle of equal strips: at 0.5 for one, at 0.125, 0.375, 0.625 and
      // 0.875 for four.
      const Double ys = row + (k + 0.5) / n;
      while (next < edges.size() && edges[next].Y0 <= ys) active.push_back(&edges[next++]);
      // An edge holds from Y0 up to but not including Y1, so a corner shared by two edges running
      // on down counts once, not twice.
      std::erase_if(active, [ys](const TEdge* e) { return e->Y1 <= ys; });
      crossings.clear();
      for (const TEdge* e : active)
        if (e->Y0 <= ys) crossings.emplace_back(e->X0 + (ys - e->Y0) * e->Slope, e->Dir);
      if (crossings.size() < 2) continue;
      std::sort(crossings.begin(), crossings.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      Integer wind = 0;
      for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
        wind += crossings[i].second;
        // Each Dir is odd, so the lowest bit of the sum flips at every crossing, which is the
        // alternate rule. Under the winding rule a span is outside only where the directions
        // cancel to 0.
        const bool inside = Winding ? wind != 0 : (wind & 1) != 0;
        if (!inside) continue;
        // The span [xa, xb) of the sub-scanline, in the clip's columns.
        const Double xa = crossings[i].first - Clip.Left, xb = crossings[i + 1].first - Clip.Left;
        if (!(xb > xa)) continue;
        if (plain) {
          // Pixels whose centre lies in the span.
          const Integer first = static_cast<Integer>(std::clamp(std::ceil(xa - 0.5), 0.0, static_cast<Double>(w)));
          // A centre on the left end belongs to the span, one on the right end does not: 0.5 to
          // 3.5 gives pixels 0, 1 and 2. Shapes that share an edge therefore neither overlap nor
          // leave a gap.
          const Integer last = static_cast<Integer>(std::clamp(std::ceil(xb - 0.5), 0.0, static_cast<Double>(w)));
          for (Integer x = first; x < last; ++x) acc[static_cast<std::size_t>(x)] = 1;
          if (first < last) {
            any = true;
            lo = std::min(lo, first);
            hi = std::max(hi, last);
          }
          continue;
        }
        const Double a = std::clamp(xa, 0.0, static_cast<Double>(w)), b = std::clamp(xb, 0.0, static_cast<Double>(w));
        if (!(b > a)) continue;
        any = true;
        const Integer ia = static_cast<Integer>(std::floor(a)), ib = static_cast<Integer>(std::floor(b));
        lo = std::min(lo, ia);
        // A span reaching the right border has ib equal to w, one past the last column; this limit
        // and the test before the last addition keep it inside acc.
        hi = std::max(hi, std::min(ib + 1, w));
        if (ia == ib) {
          acc[static_cast<std::size_t>(ia)] += b - a;
          continue;
        }
        // The first and last columns get their parts and those between get 1. A span from 1.25 to
        // 3.5 adds 0.75, 1 and 0.5 to columns 1, 2 and 3.
        acc[static_cast<std::size_t>(ia)] += ia + 1 - a;
        for (Integer x = ia + 1; x < ib; ++x) acc[static_cast<std::size_t>(x)] += 1;
        if (ib < w) acc[static_cast<std::size_t>(ib)] += b - ib;
      }
    }
    // Untouched rows keep the zeros from assign.
    if (!any) continue;
    Byte* out = Coverage.data() + static_cast<std::size_t>(row - Clip.Top) * static_cast<std::size_t>(w);
    for (Integer x = lo; x < hi; ++x) {
      Double& a = acc[static_cast<std::size_t>(x)];
      // Each sub-scanline adds at most 1 to a column. Two of four samples with 0.75 each make 1.5
      // / 4 = 0.375, stored as 96.
      const Double c = plain ? a : a / n;
      out[x] = static_cast<Byte>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
      a = 0;
    }
  }
}

void FillContours(TBitmap32& Bitmap, const std::vector<TContour>& Contours, TColor32 Color, bool Winding,
                  Integer Subsamples) {
  if (AlphaComponent(Color) == 0) return;
  Double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (const TContour& c : Contours)
    for (const TRealPoint& p : c) {
      if (!Finite(p)) continue;
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
  // The bounds are still reversed when there was no finite point.
  if (minX > maxX) return;
  const TRect clip = Bitmap.ClipRect();
  // Coverage is measured only for the part of the clip the shape can reach. The right and bottom
  // sides are exclusive, hence the + 1, limited again to the clip.
  TRect box{FloorClamp(minX, clip.Left, clip.Right), FloorClamp(minY, clip.Top, clip.Bottom),
            std::min(clip.Right, FloorClamp(maxX, clip.Left, clip.Right) + 1),
            std::min(clip.Bottom, FloorClamp(maxY, clip.Top, clip.Bottom) + 1)};
  if (box.IsEmpty()) return;
  std::vector<Byte> cover;
  CoverContours(Contours, Winding, Subsamples, box, cover);
  const Byte alpha = AlphaComponent(Color);
  for (Integer y = box.Top; y < box.Bottom; ++y) {
    TColor32* row = Bitmap.ScanLine(y);
    const Byte* c = cover.data() + static_cast<std::size_t>(y - box.Top) * static_cast<std::size_t>(box.Width());
    for (Integer x = box.Left; x < box.Right; ++x) {
      const Byte k = c[x - box.Left];
      if (k == 0) continue;
      // Scales the colour's alpha by the coverage, rounded: full coverage gives alpha itself, and
      // 128 at coverage 128 gives 64.
      const Byte a = static_cast<Byte>((alpha * static_cast<Cardinal>(k) + 127u) / 255u);
      row[x] = BlendOver(SetAlpha(Color, a), row[x]);
    }
  }
}

namespace {

// Twice the enclosed area; only its sign and its closeness to 0 are used. The square (0, 0), (1,
// 0), (1, 1), (0, 1) gives +2.
Double SignedArea(const TContour& C) {
  Double s = 0;
  for (std::size_t i = 0; i < C.size(); ++i) {
    const TRealPoint& a = C[i];
    const TRealPoint& b = C[(i + 1) % C.size()];
    s += a.X * b.Y - b.X * a.Y;
  }
  return s;
}

// Every piece turns the same way, so that overlapping pieces add up under
// the winding rule instead of cancelling.
void AddPiece(std::vector<TContour>& Out, TContour Piece) {
  const Double area = SignedArea(Piece);
  // A piece without area covers nothing and has no turning direction to set right.
  if (std::abs(area) < 1e-12) return;
  if (area < 0) std::reverse(Piece.begin(), Piece.end());
  Out.push_back(std::move(Piece));
}

TRealPoint Add(TRealPoint A, TRealPoint B, Double K) { return {A.X + B.X * K, A.Y + B.Y * K}; }

void AddDisc(std::vector<TContour>& Out, TRealPoint C, Double R) {
  // About four corners per unit of radius, from 8 up to 64: a radius of 1 gets 8, of 5 gets 20, of
  // 16 or more 64.
  const Integer steps = std::clamp(static_cast<Integer>(std::ceil(R * 4)), 8, 64);
  TContour disc;
  for (Integer i = 0; i < steps; ++i) {
    const Double a = 2 * std::numbers::pi * i / steps;
    disc.push_back({C.X + R * std::cos(a), C.Y + R * std::sin(a)});
  }
  AddPiece(Out, std::move(disc));
}

// Adds the piece that closes the wedge between two segments meeting at V. D1 and D2 are the unit
// directions into and out of V, H the half width.
void AddJoin(std::vector<TContour>& Out, TRealPoint V, TRealPoint D1, TRealPoint D2, Double H, TJoinKind Join,
             Double MiterLimit) {
  if (Join == jkNone) return;
  const Double cross = D1.X * D2.Y - D1.Y * D2.X;
  const Double dot = D1.X * D2.X + D1.Y * D2.Y;
  if (std::abs(cross) < 1e-12 && dot > 0) return;  // straight on
  if (Join == jkRound) {
    AddDisc(Out, V, H);
    return;
  }
  // The gap to close lies on the outer side of the turn.
  const Double s = cross > 0 ? -1 : 1;
  const TRealPoint n1{-D1.Y * s, D1.X * s}, n2{-D2.Y * s, D2.X * s};
  const TRealPoint o1 = Add(V, n1, H), o2 = Add(V, n2, H);
  if (Join == jkMiter) {
    TRealPoint m{n1.X + n2.X, n1.Y + n2.Y};
    const Double len = std::hypot(m.X, m.Y);
    // When the path turns straight back the normals cancel and no mitre direction exists; the
    // bevel below then has no area and is dropped.
    if (len > 1e-9) {
      m = {m.X / len, m.Y / len};
      const Double cosHalf = m.X * n1.X + m.Y * n1.Y;
      // The tip lies H / cosHalf from V. A right angle gives about 1.414 times H, so a MiterLimit
      // of 1.4 bevels it and 1.5 keeps it.
      if (cosHalf > 1e-9 && 1 / cosHalf <= MiterLimit) {
        AddPiece(Out, {V, o1, Add(V, m, H / cosHalf), o2});
        return;
      }
    }
  }
  AddPiece(Out, {V, o1, o2});
}

}  // namespace

void StrokePaths(const std::vector<TContour>& Paths, bool Closed, Double HalfWidth, Double Extension,
                 TJoinKind Join, Double MiterLimit, std::vector<TContour>& Out) {
  // Written as a negation so that NaN leaves too. Out is appended to, never cleared.
  if (!(HalfWidth > 0)) return;
  for (const TContour& raw : Paths) {
    TContour p;
    for (const TRealPoint& q : raw) {
      if (!Finite(q)) continue;
      // Repeated points would make segments of length 0, and the direction below divides by the
      // length.
      if (!p.empty() && std::hypot(q.X - p.back().X, q.Y - p.back().Y) < 1e-9) continue;
      p.push_back(q);
    }
    const bool closed = Closed && p.size() > 2;
    // A closed path may repeat its first point at the end; the closing segment already leads back
    // there.
    if (closed && std::hypot(p.front().X - p.back().X, p.front().Y - p.back().Y) < 1e-9) p.pop_back();
    if (p.empty()) continue;
    if (p.size() == 1) {
      // A path of one point is a dot: a square with square ends, a disc with
      // round joins.
      const TRealPoint c = p.front();
      if (Extension > 0) {
        const Double e = std::max(HalfWidth, Extension);
        AddPiece(Out, {{c.X - e, c.Y - e}, {c.X + e, c.Y - e}, {c.X + e, c.Y + e}, {c.X - e, c.Y + e}});
      } else if (Join == jkRound) {
        AddDisc(Out, c, HalfWidth);
      }
      continue;
    }
    const std::size_t n = p.size();
    const std::size_t segments = closed ? n : n - 1;
    std::vector<TRealPoint> dirs(segments);
    for (std::size_t i = 0; i < segments; ++i) {
      const TRealPoint a = p[i], b = p[(i + 1) % n];
      const Double len = std::hypot(b.X - a.X, b.Y - a.Y);
      const TRealPoint d{(b.X - a.X) / len, (b.Y - a.Y) / len};
      dirs[i] = d;
      const TRealPoint nrm{-d.Y, d.X};
      const TRealPoint s = Add(a, d, -Extension), e = Add(b, d, Extension);
      // Each segment becomes a rectangle of its own, HalfWidth to either side of the centre line.
      AddPiece(Out, {Add(s, nrm, HalfWidth), Add(e, nrm, HalfWidth), Add(e, nrm, -HalfWidth), Add(s, nrm, -HalfWidth)});
    }
    // A closed path has a join at every point, an open one only at its inner points. The modulo
    // pairs point 0 of a closed path with the last segment.
    for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
      const TRealPoint d1 = dirs[(i + segments - 1) % segments], d2 = dirs[i % segments];
      AddJoin(Out, p[i], d1, d2, HalfWidth, Join, MiterLimit);
    }
  }
}

}  // namespace gr32
