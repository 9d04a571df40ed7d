// Polygons on 32-bit bitmaps in 16.16 fixed point: plain and antialiased
// filling of polygons and poly-polygons by the alternate or the winding
// rule, one-pixel polylines (plain, antialiased, subpixel), and TPolygon32,
// which collects outlines and grows them into bands of a given width.
//
// Fixed and real coordinates work on the plane where pixel (i, j) is the
// square (i, j) .. (i + 1, j + 1): the polygon (0, 0), (10, 0), (10, 10),
// (0, 10) fills pixels 0 to 9 in both directions. A plain fill takes the
// pixels whose centres lie inside; an antialiased one blends each pixel by
// the part of it that lies inside. Everything is clipped to the bitmap's clip
// rectangle and blended by the colour's alpha.
#pragma once

#include <memory>
#include <vector>

#include "platform/gr32/Bitmap32.h"

// A fixed value: a coordinate times 65536.
using TFixed = Integer;
constexpr TFixed FixedOne = 0x10000;
constexpr TFixed FixedHalf = 0x8000;
constexpr TFixed Fixed(Integer V) { return V * FixedOne; }
TFixed Fixed(Double V);
constexpr Double FixedToReal(TFixed V) { return V / 65536.0; }

struct TFixedPoint {
  TFixed X = 0;
  TFixed Y = 0;
  constexpr bool operator==(const TFixedPoint&) const = default;
};
constexpr TFixedPoint FixedPoint(TFixed X, TFixed Y) { return {X, Y}; }
// A pixel's corner (X, Y) as a fixed point.
constexpr TFixedPoint FixedPoint(TPoint P) { return {Fixed(P.X), Fixed(P.Y)}; }

struct TFixedRect {
  TFixed Left = 0;
  TFixed Top = 0;
  TFixed Right = 0;
  TFixed Bottom = 0;
  constexpr bool operator==(const TFixedRect&) const = default;
};

using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;
using TArrayOfPoint = std::vector<TPoint>;

enum TPolyFillMode { pfAlternate, pfWinding };
// Antialiased fills measure coverage on 32 .. 2 sub-scanlines per row
// (exactly along each); amNone fills plainly.
enum TAntialiasMode { am32times, am16times, am8times, am4times, am2times, amNone };

// Polygons (closed implicitly).
void PolygonTS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color,
               TPolyFillMode Mode = pfAlternate);
void PolygonXS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color,
               TPolyFillMode Mode = pfAlternate, TAntialiasMode AntialiasMode = am8times);
// Several polygons filled as one shape (holes by the fill rule).
void PolyPolygonTS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color,
                   TPolyFillMode Mode = pfAlternate);
void PolyPolygonXS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color,
                   TPolyFillMode Mode = pfAlternate, TAntialiasMode AntialiasMode = am8times);

// One-pixel polylines, each pixel blended once. TS: whole pixels (integer
// points are pixels; a fixed point is the pixel it lies in). AS: antialiased
// through the pixel centres of those pixels. XS: antialiased between the
// fixed points themselves. Closed joins the last point to the first.
void PolylineTS(TBitmap32& Bitmap, const TArrayOfPoint& Points, TColor32 Color, bool Closed = false);
void PolylineTS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, bool Closed = false);
void PolylineAS(TBitmap32& Bitmap, const TArrayOfPoint& Points, TColor32 Color, bool Closed = false);
void PolylineAS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, bool Closed = false);
void PolylineXS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, bool Closed = false);
void PolyPolylineTS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, bool Closed = false);
void PolyPolylineAS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, bool Closed = false);
void PolyPolylineXS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, bool Closed = false);

// A polygon of one or more point lists, built point by point.
class TPolygon32 {
public:
  bool Antialiased = false;
  TAntialiasMode AntialiasMode = am8times;
  // Whether each list closes (a polygon) or stays open (a path).
  bool Closed = true;
  TPolyFillMode FillMode = pfAlternate;

  const TArrayOfArrayOfFixedPoint& Points() const noexcept { return FPoints; }
  // Appends to the current list (the first one when there is none).
  void Add(const TFixedPoint& P);
  void AddPoints(const TArrayOfFixedPoint& Points);
  // Starts a new list (an empty current list is kept for the next points).
  void NewLine();
  void Clear();
  void Offset(TFixed DX, TFixed DY);
  // The smallest fixed rectangle around every point; all zero when empty.
  TFixedRect GetBoundingRect() const;

  // The edges of this polygon as a new polygon of paths (closed as this one
  // is, with its antialiasing), ready to Grow into a line band.
  std::unique_ptr<TPolygon32> Outline() const;
  // Takes the lists as centre-lines and replaces them by the band of half
  // width Delta around them: one piece per segment and join, filled as one
  // shape by the winding rule, which Grow sets (and Closed). Open paths end
  // flat at their end points. EdgeSharpness chooses the joins: 0 or less
  // round; up to 1 mitred while the mitre is at most 1 / (1 − EdgeSharpness)
  // times Delta (else bevelled); 1 and more always mitred up to 100 times.
  // A Delta of 0 or less leaves an empty polygon.
  void Grow(TFixed Delta, Double EdgeSharpness = 0);

  // Fills by FillMode (antialiased by AntialiasMode when Antialiased).
  void DrawFill(TBitmap32& Bitmap, TColor32 Color) const;
  // One-pixel edges along the lists (subpixel antialiased when Antialiased).
  void DrawEdge(TBitmap32& Bitmap, TColor32 Color) const;
  // DrawFill, then DrawEdge.
  void Draw(TBitmap32& Bitmap, TColor32 OutlineColor, TColor32 FillColor) const;

private:
  TArrayOfArrayOfFixedPoint FPoints;
  bool FNewLine = true;
};
