// Antialiased vector shapes on 32-bit bitmaps: rounded rectangles, ellipses,
// markers, cubic Bezier paths, polylines smoothed into rounded corners, and
// filled shapes with thick outlines. All geometry is 16.16 fixed point.
//
// A Bezier path is a point list of 1 + 3n points: the start point followed by
// n cubic segments of (control 1, control 2, end point). Paths are flattened
// into polygons before they reach the rasteriser; a path that lies wholly on
// one side outside the bitmap is dropped before any subdivision.
//
// The path builders (RoundRectPath, EllipsePath, MarkerPoints) and the
// flattener are public so that callers which only need the geometry (hit
// tests, overview maps) share it with the drawing.
#pragma once

#include <vector>

#include "platform/gr32/Polygons.h"

struct TplixFillStyle {
  TColor32 FillColor = clWhite32;
  bool NoFill = false;
};

struct TplixLineStyle {
  TColor32 LineColor = clBlack32;
  // How far the outline grows to each side of the path: the band drawn is
  // twice as wide.
  TFixed LineWidth = FixedOne;
  // Passed to the outline builder: 0 round joins, towards 1 sharper mitres.
  Double EdgeSharpness = 0;
};

// The drawing style is a bit set:
//   bit 2 clear, an outline: plain one-pixel polyline; with bit 0
//     antialiased; with bits 0 and 1 subpixel antialiased.
//   bit 2 set, a fill: plain; with bit 0 antialiased; all of bits 0 to 3
//     (15): a plain fill followed by a subpixel antialiased closed outline.
// Bit 1 refines antialiasing and does nothing without bit 0.
using TplixDrawStyle = Integer;
constexpr TplixDrawStyle dsAntialiased = 1, dsSubpixel = 2, dsFilled = 4, dsOutlined = 8;

TFixedRect RectToFixedRect(const TRect& R);
// (Left + Right) / 2 and (Top + Bottom) / 2, rounded toward zero.
TFixedPoint FixedRectCenter(const TFixedRect& R);
// Rotates every point in place about Center by Angle radians (y pointing
// down, so a positive angle turns counter-clockwise on screen).
void RotatePoints(TArrayOfFixedPoint& Points, const TFixedPoint& Center, Double Angle);

// The closed 22-point Bezier path of a rectangle with rounded corners; a
// radius of 0 gives the plain rectangle.
TArrayOfFixedPoint RoundRectPath(const TFixedRect& R, TFixed Radius);
// The closed 13-point Bezier path of the ellipse inside R.
TArrayOfFixedPoint EllipsePath(const TFixedRect& R);
// The point lists of marker Kind 0..6 around Center: 0 the ellipse path
// (a Bezier path), 1 square, 2 triangle and 6 diamond (one polygon each), 3
// plus, 4 diagonal cross and 5 cross with a vertical bar (two-point lines).
// Any other kind has no points.
TArrayOfArrayOfFixedPoint MarkerPoints(const TFixedPoint& Center, Integer Kind, TFixed Radius);

// Turns Bezier paths into polygons: every flat enough piece of a segment is
// kept by its end point. The working buffer only grows (in steps of
// GrowStep points), so repeated drawing allocates nothing; a flattener is
// not shared between threads (the drawing routines keep one per thread).
class TBezierFlattener {
public:
  static constexpr Integer GrowStep = 512;
  // Two pixels: the sum of the control polygon's x and y steps under which
  // a piece counts as flat.
  static constexpr Int64 Tolerance = 2 * FixedOne;

  TBezierFlattener();
  // Flattens Path into Polygon. Clip (all zero for none) lets segments that
  // lie wholly on one side outside it go unsplit, and drops a path whose
  // points all do. False, with Polygon empty, when the path is not drawn: it
  // has fewer than 2 points, a count that is not 1 + 3n, or lies outside.
  bool Flatten(const TArrayOfFixedPoint& Path, const TFixedRect& Clip, TArrayOfFixedPoint& Polygon);

  // The points of the last flattening: the start point and then, per flat
  // piece, its control points and end point.
  Integer Count() const noexcept { return FCount; }
  const TFixedPoint& Point(Integer I) const { return FBuffer[static_cast<std::size_t>(I)]; }
  Integer Capacity() const noexcept { return static_cast<Integer>(FBuffer.size()); }

private:
  void Append(const TFixedPoint& P);
  void Subdivide(const TFixedPoint& P0, const TFixedPoint& P1, const TFixedPoint& P2, const TFixedPoint& P3);

  std::vector<TFixedPoint> FBuffer;
  Integer FCount = 0;
  TFixedRect FClip;
  bool FHasClip = false;
};

// Draws polygons (or polylines) by a drawing style; empty lists are skipped.
void DrawPoints32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Polygons, TColor32 Color,
                  TPolyFillMode FillMode, bool Closed, TplixDrawStyle Style);

void DrawRoundRect32(TBitmap32& Bitmap, const TFixedRect& R, TFixed Radius, TplixDrawStyle Style, TColor32 Color);
void DrawEllipse32(TBitmap32& Bitmap, const TFixedRect& R, TColor32 Color, TplixDrawStyle Style);
void DrawMarker32(TBitmap32& Bitmap, const TFixedPoint& Center, Integer Kind, TplixDrawStyle Style, TColor32 Color,
                  TFixed Radius);
void DrawBezier32(TBitmap32& Bitmap, const TArrayOfFixedPoint& Path, TColor32 Color, TPolyFillMode FillMode,
                  bool Closed, TplixDrawStyle Style);
void DrawBezierStyled32(TBitmap32& Bitmap, const TArrayOfFixedPoint& Path, bool Closed, TPolyFillMode FillMode,
                        bool Antialiased, const TplixFillStyle& Fill, const TplixLineStyle& Line);
// Every path flattened into its own polygon, all drawn together.
void DrawPolyPolygon32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Paths, TColor32 Color,
                       TPolyFillMode FillMode, bool Closed, TplixDrawStyle Style);

// A Bezier path along Points whose corners are arcs of Radius: fewer than 2
// points give an empty path, 2 points a straight segment. Open lists keep
// their end points; closed ones round every vertex, the first included.
void SmoothPolyline(const TArrayOfFixedPoint& Points, TFixed Radius, bool Closed, TArrayOfFixedPoint& Path);
// Appends the arc of Radius around (CX, CY) from angle U to angle V (radians,
// y pointing up) as Bezier segments, starting with the point at U when Path
// is empty. Arcs too short to see are skipped; half turns and more are split.
void ArcToBezier(TArrayOfFixedPoint& Path, Double CX, Double CY, Double Radius, Double U, Double V);
void DrawSmoothPolyPolygon32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Lists, TFixed Radius,
                             TPolyFillMode FillMode, bool Closed, TplixDrawStyle Style, TColor32 Color);

// A fill (unless Fill.NoFill) and an outline grown by Line.LineWidth to each
// side.
void DrawStyledPath32(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, bool Closed, TPolyFillMode FillMode,
                      bool Antialiased, const TplixFillStyle& Fill, const TplixLineStyle& Line);
void DrawPolygon32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Lists, bool Closed, TPolyFillMode FillMode,
                   bool Antialiased, const TplixFillStyle& Fill, const TplixLineStyle& Line);
