// The scan converter behind the pack's polygons and antialiased lines:
// contours on the plane (pixel (i, j) is the square (i, j) .. (i + 1, j + 1))
// filled into a bitmap by the alternate or the winding rule, plain (a pixel
// is inside when its centre is) or with coverage measured on sub-scanlines,
// and the bands that stroke paths.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gr32/Bitmap32.h"

namespace gr32 {

// Antialiased lines, of bitmaps and of polygon outlines alike, measure
// coverage on this many sub-scanlines per row.
inline constexpr Integer kLineSubsamples = 16;

struct TRealPoint {
  Double X = 0;
  Double Y = 0;
};
using TContour = std::vector<TRealPoint>;

// Each contour is closed (its last point joins its first). Subsamples 1
// fills plainly; more measure each pixel's coverage on that many
// sub-scanlines, exactly along them. The colour is blended by its alpha times
// the coverage, within the bitmap's clip rectangle.
void FillContours(TBitmap32& Bitmap, const std::vector<TContour>& Contours, TColor32 Color, bool Winding,
                  Integer Subsamples);

// The pixel coverage (0..255) FillContours would blend, row by row of Clip.
void CoverContours(const std::vector<TContour>& Contours, bool Winding, Integer Subsamples, const TRect& Clip,
                   std::vector<Byte>& Coverage);

enum TJoinKind { jkNone, jkBevel, jkMiter, jkRound };

// The band of half width HalfWidth around paths taken as centre-lines, as
// pieces of equal orientation that the winding rule fills as one shape:
// one quadrilateral per segment, lengthened at both ends by Extension, and
// with joins of that kind between segments (at every vertex when Closed).
// A mitre longer than MiterLimit times the half width becomes a bevel.
void StrokePaths(const std::vector<TContour>& Paths, bool Closed, Double HalfWidth, Double Extension,
                 TJoinKind Join, Double MiterLimit, std::vector<TContour>& Out);

// Visits the pixels of a line from (X1, Y1) to (X2, Y2) in order, the last
// one only with L. A line far longer than the clip rectangle is first cut to
// the part that crosses it (grown by a pixel), so that drawing it costs no
// more than the clip's size.
template <class F>
void WalkLine(Integer X1, Integer Y1, Integer X2, Integer Y2, bool L, const TRect& Clip, F Plot) {
  if (std::max(X1, X2) < Clip.Left || std::min(X1, X2) >= Clip.Right || std::max(Y1, Y2) < Clip.Top ||
      std::min(Y1, Y2) >= Clip.Bottom)
    return;
  Int64 x = X1, y = Y1, x2 = X2, y2 = Y2;
  const Int64 reach = 4 * (static_cast<Int64>(Clip.Width()) + Clip.Height()) + 1024;
  if (std::max(std::abs(x2 - x), std::abs(y2 - y)) > reach) {
    // Liang-Barsky against the grown clip, then whole pixels again.
    const Double l = Clip.Left - 1.0, t = Clip.Top - 1.0, r = Clip.Right + 1.0, b = Clip.Bottom + 1.0;
    const Double dx = static_cast<Double>(x2 - x), dy = static_cast<Double>(y2 - y);
    Double u0 = 0, u1 = 1;
    const Double p[4] = {-dx, dx, -dy, dy};
    const Double q[4] = {x - l, r - x, y - t, b - y};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return;
        continue;
      }
      const Double u = q[i] / p[i];
      if (p[i] < 0)
        u0 = std::max(u0, u);
      else
        u1 = std::min(u1, u);
    }
    if (u0 > u1) return;
    const Int64 nx = std::llround(x + u0 * dx), ny = std::llround(y + u0 * dy);
    if (u1 < 1) {
      x2 = std::llround(x + u1 * dx);
      y2 = std::llround(y + u1 * dy);
      L = true;
    }
    x = nx;
    y = ny;
  }
  const Int64 dx = std::abs(x2 - x), dy = -std::abs(y2 - y);
  const Int64 sx = x < x2 ? 1 : -1, sy = y < y2 ? 1 : -1;
  Int64 err = dx + dy;
  for (;;) {
    const bool last = x == x2 && y == y2;
    if (last && !L) break;
    Plot(static_cast<Integer>(x), static_cast<Integer>(y));
    if (last) break;
    const Int64 e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace gr32
