/*
 * Draws filled polygons and lines given in 16.16 fixed point or whole pixels. Fills turn the
 * points into real contours and pass them to one scan filler, with one subsample for hard edges or
 * more for smooth ones. Smooth lines are first widened into bands and then filled the same way,
 * while plain lines are walked pixel by pixel. TPolygon32 gathers contours point by point and
 * draws them through these functions.
 */
#include "platform/gr32/Polygons.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/gr32/Raster.h"

namespace {

Integer Subsamples(TAntialiasMode Mode) {
  static const Integer kCounts[] = {32, 16, 8, 4, 2, 1};
  const auto i = static_cast<std::size_t>(Mode);
  // The mode's ordinal is the index, so the table must follow the order of TAntialiasMode. A value
  // outside it gives 1, the same as no antialiasing.
  return i < std::size(kCounts) ? kCounts[i] : 1;
}

gr32::TContour ToContour(const TArrayOfFixedPoint& Points) {
  gr32::TContour c;
  c.reserve(Points.size());
  for (const TFixedPoint& p : Points) c.push_back({FixedToReal(p.X), FixedToReal(p.Y)});
  return c;
}

std::vector<gr32::TContour> ToContours(const TArrayOfArrayOfFixedPoint& Points) {
  std::vector<gr32::TContour> out;
  out.reserve(Points.size());
  for (const TArrayOfFixedPoint& p : Points) out.push_back(ToContour(p));
  return out;
}

// The pixel a fixed point lies in.
TPoint PixelOf(const TFixedPoint& P) { return {P.X >> 16, P.Y >> 16}; }

// The shift rounds down for negative values too: -0.25 is stored as -16384 and lands in pixel -1,
// not 0.
TArrayOfPoint Pixels(const TArrayOfFixedPoint& Points) {
  TArrayOfPoint out;
  out.reserve(Points.size());
  for (const TFixedPoint& p : Points) out.push_back(PixelOf(p));
  return out;
}

// The pixels of whole-pixel polylines, each once, blended afterwards.
void PlainPolylines(TBitmap32& Bitmap, const std::vector<TArrayOfPoint>& Lists, TColor32 Color, bool Closed) {
  std::vector<TPoint> pixels;
  const TRect clip = Bitmap.ClipRect();
  auto plot = [&](Integer x, Integer y) {
    if (clip.Contains({x, y})) pixels.push_back({x, y});
  };
  for (const TArrayOfPoint& list : Lists) {
    const std::size_t n = list.size();
    if (n == 0) continue;
    // A single point has no segment to walk but still shows as one pixel, closed or not.
    if (n == 1) {
      plot(list[0].X, list[0].Y);
      continue;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) gr32::WalkLine(list[i].X, list[i].Y, list[i + 1].X, list[i + 1].Y, false, clip, plot);
    if (Closed)
      gr32::WalkLine(list[n - 1].X, list[n - 1].Y, list[0].X, list[0].Y, false, clip, plot);
    else
      plot(list[n - 1].X, list[n - 1].Y);
  }
  // Segments share corners and may cross, and a closed list of two points runs back over itself; a
  // translucent colour would be blended twice there. Sorting puts equal pixels side by side, which
  // std::unique needs to drop the repeats.
  std::sort(pixels.begin(), pixels.end(), [](TPoint a, TPoint b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
  pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
  for (const TPoint& p : pixels) Bitmap.SetPixelT(p.X, p.Y, Color);
}

// Antialiased polylines through the centres of whole pixels: one band with
// square ends per segment, all filled together.
void CentrePolylines(TBitmap32& Bitmap, const std::vector<TArrayOfPoint>& Lists, TColor32 Color, bool Closed) {
  std::vector<gr32::TContour> paths;
  for (const TArrayOfPoint& list : Lists) {
    gr32::TContour c;
    // Pixel (3, 4) becomes the point (3.5, 4.5), its centre.
    for (const TPoint& p : list) c.push_back({p.X + 0.5, p.Y + 0.5});
    paths.push_back(std::move(c));
  }
  std::vector<gr32::TContour> band;
  gr32::StrokePaths(paths, Closed, 0.5, 0.5, gr32::jkNone, 1, band);
  // All bands go into one winding fill, so where segments overlap the colour is still blended only
  // once.
  gr32::FillContours(Bitmap, band, Color, true, gr32::kLineSubsamples);
}

void SubpixelPolylines(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Lists, TColor32 Color, bool Closed) {
  std::vector<gr32::TContour> band;
  // Points keep their fractions here, unlike in CentrePolylines, and corners are joined by mitres
  // instead of separate square ends.
  gr32::StrokePaths(ToContours(Lists), Closed, 0.5, 0, gr32::jkMiter, 2, band);
  gr32::FillContours(Bitmap, band, Color, true, gr32::kLineSubsamples);
}

}  // namespace

TFixed Fixed(Double V) {
  const Double f = std::round(V * 65536.0);
  // Values beyond the range stop at its ends: 32768 would need 2147483648 and gives INT32_MAX. The
  // negated test also catches NaN, which gives INT32_MIN, before the conversion that would be
  // undefined for it.
  if (!(f > INT32_MIN)) return INT32_MIN;
  if (!(f < INT32_MAX)) return INT32_MAX;
  return static_cast<TFixed>(f);
}

void PolygonTS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, TPolyFillMode Mode) {
  gr32::FillContours(Bitmap, {ToContour(Points)}, Color, Mode == pfWinding, 1);
}

void PolygonXS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, TPolyFillMode Mode,
               TAntialiasMode AntialiasMode) {
  gr32::FillContours(Bitmap, {ToContour(Points)}, Color, Mode == pfWinding, Subsamples(AntialiasMode));
}

void PolyPolygonTS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, TPolyFillMode Mode) {
  // The contours are filled together, not one after another, so the fill mode decides what a
  // contour inside another does, such as cutting a hole.
  gr32::FillContours(Bitmap, ToContours(Points), Color, Mode == pfWinding, 1);
}

void PolyPolygonXS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, TPolyFillMode Mode,
                   TAntialiasMode AntialiasMode) {
  gr32::FillContours(Bitmap, ToContours(Points), Color, Mode == pfWinding, Subsamples(AntialiasMode));
}

void PolylineTS(TBitmap32& Bitmap, const TArrayOfPoint& Points, TColor32 Color, bool Closed) {
  PlainPolylines(Bitmap, {Points}, Color, Closed);
}

void PolylineTS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, bool Closed) {
  PlainPolylines(Bitmap, {Pixels(Points)}, Color, Closed);
}

void PolylineAS(TBitmap32& Bitmap, const TArrayOfPoint& Points, TColor32 Color, bool Closed) {
  CentrePolylines(Bitmap, {Points}, Color, Closed);
}

void PolylineAS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, bool Closed) {
  CentrePolylines(Bitmap, {Pixels(Points)}, Color, Closed);
}

void PolylineXS(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, bool Closed) {
  SubpixelPolylines(Bitmap, {Points}, Color, Closed);
}

void PolyPolylineTS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, bool Closed) {
  std::vector<TArrayOfPoint> lists;
  for (const TArrayOfFixedPoint& p : Points) lists.push_back(Pixels(p));
  // One call for all lists, so a pixel shared by two of them is also blended once.
  PlainPolylines(Bitmap, lists, Color, Closed);
}

void PolyPolylineAS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, bool Closed) {
  std::vector<TArrayOfPoint> lists;
  for (const TArrayOfFixedPoint& p : Points) lists.push_back(Pixels(p));
  CentrePolylines(Bitmap, lists, Color, Closed);
}

void PolyPolylineXS(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Points, TColor32 Color, bool Closed) {
  SubpixelPolylines(Bitmap, Points, Color, Closed);
}

// ---- TPolygon32 -------------------------------------------------------------

void TPolygon32::Add(const TFixedPoint& P) {
  if (FNewLine || FPoints.empty()) {
    // An empty last list is used again, so repeated NewLine calls leave no empty contours. The
    // test for no lists comes first because back() needs one.
    if (FPoints.empty() || !FPoints.back().empty()) FPoints.emplace_back();
    FNewLine = false;
  }
  FPoints.back().push_back(P);
}

void TPolygon32::AddPoints(const TArrayOfFixedPoint& Points) {
  // Going through Add lets a pending NewLine take effect at the first point; without one the
  // points extend the current contour.
  for (const TFixedPoint& p : Points) Add(p);
}

// Only a mark: the new contour is made when the next point arrives.
void TPolygon32::NewLine() { FNewLine = true; }

void TPolygon32::Clear() {
  // Only the points go; fill mode, closing and antialiasing stay as set.
  FPoints.clear();
  FNewLine = true;
}

void TPolygon32::Offset(TFixed DX, TFixed DY) {
  for (TArrayOfFixedPoint& list : FPoints)
    for (TFixedPoint& p : list) {
      // The amounts are fixed point, so a move by 3 pixels is 196608.
      p.X += DX;
      p.Y += DY;
    }
}

TFixedRect TPolygon32::GetBoundingRect() const {
  TFixedRect r;
  bool first = true;
  for (const TArrayOfFixedPoint& list : FPoints)
    for (const TFixedPoint& p : list) {
      // The first point sets all four sides, so the rectangle's initial values cannot widen the
      // result. Right and Bottom are the largest coordinates themselves, so a single point gives a
      // width of 0.
      if (first) {
        r = {p.X, p.Y, p.X, p.Y};
        first = false;
        continue;
      }
      r.Left = std::min(r.Left, p.X);
      r.Top = std::min(r.Top, p.Y);
      r.Right = std::max(r.Right, p.X);
      r.Bottom = std::max(r.Bottom, p.Y);
    }
  return r;
}

// Returns a separate copy with the same settings and the non-empty contours, no stroke being made
// yet. The caller owns it and can Grow it without touching this polygon.
std::unique_ptr<TPolygon32> TPolygon32::Outline() const {
  auto out = std::make_unique<TPolygon32>();
  out->Antialiased = Antialiased;
  out->AntialiasMode = AntialiasMode;
  out->Closed = Closed;
  out->FillMode = FillMode;
  for (const TArrayOfFixedPoint& list : FPoints)
    if (!list.empty()) out->FPoints.push_back(list);
  return out;
}

// Replaces the contours by bands reaching Delta to either side of their lines, so a later fill
// draws a thick outline and not an enlarged area. Closed is read first, to decide whether the last
// point is joined to the first.
void TPolygon32::Grow(TFixed Delta, Double EdgeSharpness) {
  std::vector<gr32::TContour> band;
  gr32::TJoinKind join = gr32::jkRound;
  Double limit = 1;
  if (EdgeSharpness >= 1) {
    join = gr32::jkMiter;
    limit = 100;
  } else if (EdgeSharpness > 0) {
    join = gr32::jkMiter;
    // The sharper the edge, the longer a mitre may be: 0.5 gives a limit of 2 and 0.9 gives 10.
    // From 1 on the formula would divide by zero or turn negative, hence the fixed 100 above.
    limit = 1 / (1 - EdgeSharpness);
  }
  // With a Delta of 0 or less the band stays empty, and the polygon ends up without points.
  if (Delta > 0) gr32::StrokePaths(ToContours(FPoints), Closed, FixedToReal(Delta), 0, join, limit, band);
  FPoints.clear();
  for (const gr32::TContour& c : band) {
    TArrayOfFixedPoint list;
    for (const gr32::TRealPoint& p : c) list.push_back({Fixed(p.X), Fixed(p.Y)});
    FPoints.push_back(std::move(list));
  }
  // Points added later start a contour of their own instead of extending the last band.
  FNewLine = true;
  Closed = true;
  // Bands can overlap one another; the winding rule keeps the overlaps filled.
  FillMode = pfWinding;
}

void TPolygon32::DrawFill(TBitmap32& Bitmap, TColor32 Color) const {
  // AntialiasMode counts only for smooth fills; DrawEdge uses the line functions' own fixed
  // subsample count.
  if (Antialiased)
    PolyPolygonXS(Bitmap, FPoints, Color, FillMode, AntialiasMode);
  else
    PolyPolygonTS(Bitmap, FPoints, Color, FillMode);
}

void TPolygon32::DrawEdge(TBitmap32& Bitmap, TColor32 Color) const {
  if (Antialiased)
    PolyPolylineXS(Bitmap, FPoints, Color, Closed);
  else
    PolyPolylineTS(Bitmap, FPoints, Color, Closed);
}

void TPolygon32::Draw(TBitmap32& Bitmap, TColor32 OutlineColor, TColor32 FillColor) const {
  // The fill goes first so that the outline lies over its border.
  DrawFill(Bitmap, FillColor);
  DrawEdge(Bitmap, OutlineColor);
}
