#include "controls/plixShapes32.h"

#include <cmath>
#include <new>
#include <numbers>

#include "platform/rtl/Numbers.h"

namespace {

TFixed RoundFixed(Double V) { return static_cast<TFixed>(Round(V)); }

// Halving rounds toward zero; the sum is taken wide so far-off points do not
// wrap.
TFixed Mid(TFixed A, TFixed B) { return static_cast<TFixed>((static_cast<Int64>(A) + B) / 2); }
TFixedPoint Mid(const TFixedPoint& A, const TFixedPoint& B) { return {Mid(A.X, B.X), Mid(A.Y, B.Y)}; }

// Where a point lies against the clip rectangle: 0 left, 1 right, 2 above,
// 3 below, 4 inside (right and below win over left and above).
constexpr Integer InsideZone = 4;
Integer Zone(const TFixedPoint& P, const TFixedRect& Clip) {
  if (P.X > Clip.Right) return 1;
  if (P.Y > Clip.Bottom) return 3;
  if (P.X < Clip.Left) return 0;
  if (P.Y < Clip.Top) return 2;
  return InsideZone;
}

// Whether every point lies in one zone outside the clip rectangle (an empty
// list counts as outside).
template <typename... P>
bool OneOutsideZone(const TFixedRect& Clip, const TFixedPoint& First, const P&... Rest) {
  const Integer z = Zone(First, Clip);
  return z != InsideZone && ((Zone(Rest, Clip) == z) && ...);
}
bool WhollyOutside(const TArrayOfFixedPoint& Points, const TFixedRect& Clip) {
  if (Points.empty()) return true;
  const Integer z = Zone(Points.front(), Clip);
  if (z == InsideZone) return false;
  for (const TFixedPoint& p : Points)
    if (Zone(p, Clip) != z) return false;
  return true;
}

Int64 Flatness(const TFixedPoint& P0, const TFixedPoint& P1, const TFixedPoint& P2, const TFixedPoint& P3) {
  auto step = [](const TFixedPoint& A, const TFixedPoint& B) {
    return std::llabs(static_cast<Int64>(B.X) - A.X) + std::llabs(static_cast<Int64>(B.Y) - A.Y);
  };
  return step(P0, P1) + step(P1, P2) + step(P2, P3);
}

TBezierFlattener& SharedFlattener() {
  // Worker threads draw into bitmaps of their own, so each has its buffer.
  thread_local TBezierFlattener flattener;
  return flattener;
}

TFixedRect BitmapClip(const TBitmap32& Bitmap) { return RectToFixedRect(Bitmap.BoundsRect()); }

}  // namespace

TFixedRect RectToFixedRect(const TRect& R) {
  return {static_cast<TFixed>(static_cast<Cardinal>(R.Left) << 16), static_cast<TFixed>(static_cast<Cardinal>(R.Top) << 16),
          static_cast<TFixed>(static_cast<Cardinal>(R.Right) << 16),
          static_cast<TFixed>(static_cast<Cardinal>(R.Bottom) << 16)};
}

TFixedPoint FixedRectCenter(const TFixedRect& R) { return {Mid(R.Left, R.Right), Mid(R.Top, R.Bottom)}; }

void RotatePoints(TArrayOfFixedPoint& Points, const TFixedPoint& Center, Double Angle) {
  const Double c = std::cos(Angle), s = std::sin(Angle);
  for (TFixedPoint& p : Points) {
    const Double dx = static_cast<Double>(p.X) - Center.X, dy = static_cast<Double>(p.Y) - Center.Y;
    p = {RoundFixed(c * dx + s * dy + Center.X), RoundFixed(c * dy - s * dx + Center.Y)};
  }
}

TArrayOfFixedPoint RoundRectPath(const TFixedRect& R, TFixed Radius) {
  // One minus the quarter circle's Bezier constant puts the control points
  // where a cubic follows the circle most closely.
  const TFixed r = Radius, h = RoundFixed(Radius * 0.4477152502);
  const TFixed L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  return {{Rt - r, T},
          {Rt - h, T}, {Rt, T + h}, {Rt, T + r},
          {Rt, T + r}, {Rt, B - r}, {Rt, B - r},
          {Rt, B - h}, {Rt - h, B}, {Rt - r, B},
          {Rt - r, B}, {L + r, B}, {L + r, B},
          {L + h, B}, {L, B - h}, {L, B - r},
          {L, B - r}, {L, T + r}, {L, T + r},
          {L, T + h}, {L + h, T}, {L + r, T}};
}

TArrayOfFixedPoint EllipsePath(const TFixedRect& R) {
  const TFixedPoint m = FixedRectCenter(R);
  const TFixed kx = RoundFixed((static_cast<Double>(R.Right) - R.Left) * 0.2761423749);
  const TFixed ky = RoundFixed((static_cast<Double>(R.Bottom) - R.Top) * 0.2761423749);
  const TFixed L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  return {{L, m.Y},
          {L, m.Y - ky}, {m.X - kx, T}, {m.X, T},
          {m.X + kx, T}, {Rt, m.Y - ky}, {Rt, m.Y},
          {Rt, m.Y + ky}, {m.X + kx, B}, {m.X, B},
          {m.X - kx, B}, {L, m.Y + ky}, {L, m.Y}};
}

TArrayOfArrayOfFixedPoint MarkerPoints(const TFixedPoint& C, Integer Kind, TFixed r) {
  const TFixed x = C.X, y = C.Y, half = FixedHalf;
  switch (Kind) {
    case 0: return {EllipsePath({x - r, y - r, x + r, y + r})};
    case 1: return {{{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}};
    case 2: return {{{x - r, y + r}, {x, y - r}, {x + r, y + r}}};
    case 3: return {{{x - r, y - half}, {x + r, y - half}}, {{x - half, y - r}, {x - half, y + r}}};
    case 4: return {{{x - r + 1, y - r + 1}, {x + r, y + r}}, {{x - r + 1, y + r - 1}, {x + r, y - r}}};
    case 5:
      return {{{x - r + 1, y - r + 1}, {x + r, y + r}},
              {{x - r + 1, y + r - 1}, {x + r, y - r}},
              {{x, y - r + 1}, {x, y + r + 1}}};
    case 6: return {{{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}}};
    default: return {};
  }
}

// ---- flattening --------------------------------------------------------------

TBezierFlattener::TBezierFlattener() : FBuffer(GrowStep) {}

void TBezierFlattener::Append(const TFixedPoint& P) {
  // The growth ahead of each split keeps room; this only matters after a
  // failed growth, where the points must still land somewhere.
  if (FCount >= Capacity()) FBuffer.resize(FBuffer.size() + GrowStep);
  FBuffer[static_cast<std::size_t>(FCount++)] = P;
}

void TBezierFlattener::Subdivide(const TFixedPoint& P0, const TFixedPoint& P1, const TFixedPoint& P2,
                                 const TFixedPoint& P3) {
  auto keep = [this](const TFixedPoint& A, const TFixedPoint& B, const TFixedPoint& C) {
    Append(A);
    Append(B);
    Append(C);
  };
  if (P0 == P1 && P2 == P3) return keep(P1, P2, P3);           // straight: nothing to split
  if (FHasClip && OneOutsideZone(FClip, P0, P1, P2, P3)) return keep(P1, P2, P3);  // unseen
  if (FCount >= Capacity() / 2 - 4) {
    try {
      FBuffer.resize(FBuffer.size() + GrowStep);
    } catch (const std::bad_alloc&) {
      return keep(P1, P2, P3);
    }
  }
  const TFixedPoint p01 = Mid(P0, P1), p12 = Mid(P1, P2), p23 = Mid(P2, P3);
  const TFixedPoint l2 = Mid(p01, p12), r1 = Mid(p12, p23);
  const TFixedPoint m = Mid(l2, r1);
  if (Flatness(P0, p01, l2, m) > Tolerance)
    Subdivide(P0, p01, l2, m);
  else
    keep(p01, l2, m);
  if (Flatness(m, r1, p23, P3) > Tolerance)
    Subdivide(m, r1, p23, P3);
  else
    keep(r1, p23, P3);
}

bool TBezierFlattener::Flatten(const TArrayOfFixedPoint& Path, const TFixedRect& Clip, TArrayOfFixedPoint& Polygon) {
  Polygon.clear();
  FCount = 0;
  if (Path.size() < 2 || (Path.size() - 1) % 3 != 0) return false;
  FClip = Clip;
  FHasClip = Clip != TFixedRect{};
  if (FHasClip && WhollyOutside(Path, Clip)) return false;
  Append(Path[0]);
  for (std::size_t i = 1; i + 2 < Path.size(); i += 3) Subdivide(Path[i - 1], Path[i], Path[i + 1], Path[i + 2]);
  Polygon.reserve(static_cast<std::size_t>((FCount - 1) / 3 + 1));
  for (Integer i = 0; i < FCount; i += 3) Polygon.push_back(FBuffer[static_cast<std::size_t>(i)]);
  return true;
}

// ---- drawing -----------------------------------------------------------------

void DrawPoints32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Polygons, TColor32 Color,
                  TPolyFillMode FillMode, bool Closed, TplixDrawStyle Style) {
  TArrayOfArrayOfFixedPoint lists;
  for (const TArrayOfFixedPoint& p : Polygons)
    if (!p.empty()) lists.push_back(p);
  if (lists.empty()) return;
  const bool aa = (Style & dsAntialiased) != 0;
  const bool subpixel = aa && (Style & dsSubpixel) != 0;
  if ((Style & dsFilled) == 0) {
    if (subpixel)
      PolyPolylineXS(Bitmap, lists, Color, Closed);
    else if (aa)
      PolyPolylineAS(Bitmap, lists, Color, Closed);
    else
      PolyPolylineTS(Bitmap, lists, Color, Closed);
    return;
  }
  const TplixDrawStyle fillAndOutline = dsAntialiased | dsSubpixel | dsFilled | dsOutlined;
  if ((Style & fillAndOutline) == fillAndOutline) {
    // A crisp body under a smooth edge: the look of the grouped buttons.
    PolyPolygonTS(Bitmap, lists, Color, FillMode);
    PolyPolylineXS(Bitmap, lists, Color, true);
  } else if (aa) {
    PolyPolygonXS(Bitmap, lists, Color, FillMode, am8times);
  } else {
    PolyPolygonTS(Bitmap, lists, Color, FillMode);
  }
}

void DrawBezier32(TBitmap32& Bitmap, const TArrayOfFixedPoint& Path, TColor32 Color, TPolyFillMode FillMode,
                  bool Closed, TplixDrawStyle Style) {
  TArrayOfFixedPoint polygon;
  if (SharedFlattener().Flatten(Path, BitmapClip(Bitmap), polygon))
    DrawPoints32(Bitmap, {polygon}, Color, FillMode, Closed, Style);
}

void DrawRoundRect32(TBitmap32& Bitmap, const TFixedRect& R, TFixed Radius, TplixDrawStyle Style, TColor32 Color) {
  DrawBezier32(Bitmap, RoundRectPath(R, Radius), Color, pfAlternate, true, Style);
}

void DrawEllipse32(TBitmap32& Bitmap, const TFixedRect& R, TColor32 Color, TplixDrawStyle Style) {
  DrawBezier32(Bitmap, EllipsePath(R), Color, pfAlternate, true, Style);
}

void DrawMarker32(TBitmap32& Bitmap, const TFixedPoint& Center, Integer Kind, TplixDrawStyle Style, TColor32 Color,
                  TFixed Radius) {
  const TArrayOfArrayOfFixedPoint points = MarkerPoints(Center, Kind, Radius);
  if (points.empty()) return;
  switch (Kind) {
    case 0: DrawBezier32(Bitmap, points[0], Color, pfAlternate, true, Style); break;
    case 1:
    case 2:
    case 6: DrawPoints32(Bitmap, points, Color, pfAlternate, true, Style); break;
    default:
      for (const TArrayOfFixedPoint& line : points) PolylineXS(Bitmap, line, Color);
  }
}

void DrawPolyPolygon32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Paths, TColor32 Color,
                       TPolyFillMode FillMode, bool Closed, TplixDrawStyle Style) {
  TBezierFlattener& flattener = SharedFlattener();
  const TFixedRect clip = BitmapClip(Bitmap);
  TArrayOfArrayOfFixedPoint polygons(Paths.size());
  for (std::size_t i = 0; i < Paths.size(); ++i) flattener.Flatten(Paths[i], clip, polygons[i]);
  DrawPoints32(Bitmap, polygons, Color, FillMode, Closed, Style);
}

void DrawPolygon32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Lists, bool Closed, TPolyFillMode FillMode,
                   bool Antialiased, const TplixFillStyle& Fill, const TplixLineStyle& Line) {
  TPolygon32 polygon;
  polygon.Closed = Closed;
  polygon.Antialiased = Antialiased;
  for (const TArrayOfFixedPoint& list : Lists) {
    if (list.empty()) continue;
    polygon.NewLine();
    polygon.AddPoints(list);
  }
  if (polygon.Points().empty()) return;
  const std::unique_ptr<TPolygon32> outline = polygon.Outline();
  outline->Grow(Line.LineWidth, Line.EdgeSharpness);
  if (!Fill.NoFill) {
    polygon.FillMode = FillMode;
    polygon.DrawFill(Bitmap, Fill.FillColor);
  }
  outline->DrawFill(Bitmap, Line.LineColor);
}

void DrawStyledPath32(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, bool Closed, TPolyFillMode FillMode,
                      bool Antialiased, const TplixFillStyle& Fill, const TplixLineStyle& Line) {
  DrawPolygon32(Bitmap, {Points}, Closed, FillMode, Antialiased, Fill, Line);
}

void DrawBezierStyled32(TBitmap32& Bitmap, const TArrayOfFixedPoint& Path, bool Closed, TPolyFillMode FillMode,
                        bool Antialiased, const TplixFillStyle& Fill, const TplixLineStyle& Line) {
  TArrayOfFixedPoint polygon;
  if (SharedFlattener().Flatten(Path, BitmapClip(Bitmap), polygon))
    DrawStyledPath32(Bitmap, polygon, Closed, FillMode, Antialiased, Fill, Line);
}

// ---- smoothing ---------------------------------------------------------------

void ArcToBezier(TArrayOfFixedPoint& Path, Double CX, Double CY, Double Radius, Double U, Double V) {
  const Double d = V - U;
  if (100 > std::fabs(d) * 2 * Radius) return;  // shorter than a pixel's fraction
  if (std::fabs(d) >= std::numbers::pi) {
    // One cubic cannot follow a half turn; each half can.
    const Double middle = (U + V) / 2;
    ArcToBezier(Path, CX, CY, Radius, U, middle);
    ArcToBezier(Path, CX, CY, Radius, middle, V);
    return;
  }
  const Double a = Radius;
  if (Path.empty()) Path.push_back({RoundFixed(CX + a * std::cos(U)), RoundFixed(CY - a * std::sin(U))});
  const Double k = (1 - std::cos(d / 2)) * 4 / 3 / std::sin(d / 2);
  const Double cu = std::cos(U), su = std::sin(U), cv = std::cos(V), sv = std::sin(V);
  Path.push_back({RoundFixed(CX + a * (cu - k * su)), RoundFixed(CY - a * (su + k * cu))});
  Path.push_back({RoundFixed(CX + a * (cv + k * sv)), RoundFixed(CY - a * (sv - k * cv))});
  Path.push_back({RoundFixed(CX + a * cv), RoundFixed(CY - a * sv)});
}

namespace {

// The corner at V between the legs to A and C, rounded by an arc of radius
// A_: the tangent point on VA (twice once the path has begun), the arc, and
// the tangent point on VC when WithEnd.
//
// A point given twice is a sharp corner: the vertex before the repeat (V =
// C) adds V twice (once when it begins the path) and the vertex after it
// (A = V) adds V once, a straight segment in and out. Pending says that the
// first half has been added; a repeat at an end of the list, without its
// second half, is finished by the caller or taken as a corner of no size.
void RoundVertex(TArrayOfFixedPoint& Path, const TFixedPoint& A, const TFixedPoint& V, const TFixedPoint& C,
                 Double Radius, bool WithEnd, bool& Pending) {
  const bool begun = !Path.empty();
  auto sharp = [&] {
    Path.push_back(V);
    if (begun) Path.push_back(V);
    if (WithEnd) Path.push_back(V);
  };
  if (A == V) {
    if (!Pending) return sharp();
    Pending = false;
    Path.push_back(V);
    return;
  }
  Pending = false;
  if (V == C) {
    Path.push_back(V);
    if (begun) Path.push_back(V);
    Pending = true;
    return;
  }
  // Leg directions with y pointing up.
  const Double ax = static_cast<Double>(A.X) - V.X, ay = -(static_cast<Double>(A.Y) - V.Y);
  const Double cx = static_cast<Double>(C.X) - V.X, cy = -(static_cast<Double>(C.Y) - V.Y);
  const Double la = std::hypot(ax, ay), lc = std::hypot(cx, cy);
  const Double ua = std::atan2(ay, ax), uc = std::atan2(cy, cx);
  Double between = std::fabs(uc - ua);
  if (between > std::numbers::pi) between = 2 * std::numbers::pi - between;
  const Double half = between / 2;
  const Double sinHalf = std::sin(half), tanHalf = std::tan(half);
  // Legs in one line: turning back or running straight on leaves no arc.
  if (sinHalf < 1e-9 || std::fabs(std::cos(half)) < 1e-9) return sharp();
  const Double tangent = std::fabs(Radius / tanHalf), centre = std::fabs(Radius / sinHalf);
  const Double t1x = V.X + tangent * ax / la, t1y = V.Y - tangent * ay / la;
  const Double t2x = V.X + tangent * cx / lc, t2y = V.Y - tangent * cy / lc;
  Double bx = ax / la + cx / lc, by = ay / la + cy / lc;
  const Double lb = std::hypot(bx, by);
  bx /= lb;
  by /= lb;
  const Double mx = V.X + centre * bx, my = V.Y - centre * by;
  const TFixedPoint t1{RoundFixed(t1x), RoundFixed(t1y)}, t2{RoundFixed(t2x), RoundFixed(t2y)};
  Path.push_back(t1);
  if (begun) Path.push_back(t1);
  const Double u = std::atan2(-(t1y - my), t1x - mx);
  Double v = std::atan2(-(t2y - my), t2x - mx);
  // The arc turns the short way round, less than a half turn.
  while (v - u > std::numbers::pi) v -= 2 * std::numbers::pi;
  while (v - u < -std::numbers::pi) v += 2 * std::numbers::pi;
  ArcToBezier(Path, mx, my, std::fabs(Radius), u, v);
  if (WithEnd) Path.push_back(t2);
}

}  // namespace

void SmoothPolyline(const TArrayOfFixedPoint& Given, TFixed Radius, bool Closed, TArrayOfFixedPoint& Path) {
  Path.clear();
  // A point given twice is a sharp corner and more times says nothing more;
  // a closed list that comes back to its first point ends there once. Longer
  // runs would leave the path short of whole segments.
  TArrayOfFixedPoint Points;
  Points.reserve(Given.size());
  for (const TFixedPoint& p : Given) {
    const std::size_t k = Points.size();
    if (k >= 2 && Points[k - 1] == p && Points[k - 2] == p) continue;
    Points.push_back(p);
  }
  if (Closed && Points.size() >= 3 && Points.back() == Points.front())
    while (Points.size() >= 3 && Points[Points.size() - 2] == Points.back()) Points.pop_back();
  const std::size_t n = Points.size();
  if (n < 2) return;
  if (n == 2) {
    Path = {Points[0], Points[0], Points[1], Points[1]};
    return;
  }
  const Double a = Radius;
  bool pending = false;
  if (!Closed) {
    Path.push_back(Points[0]);
    Path.push_back(Points[0]);
    for (std::size_t i = 1; i + 1 < n; ++i)
      RoundVertex(Path, Points[i - 1], Points[i], Points[i + 1], a, true, pending);
    // A repeated last point: the straight segment into it.
    if (pending) Path.push_back(Points[n - 1]);
    Path.push_back(Points[n - 1]);
    Path.push_back(Points[n - 1]);
    return;
  }
  for (std::size_t i = 1; i + 1 < n; ++i) RoundVertex(Path, Points[i - 1], Points[i], Points[i + 1], a, true, pending);
  RoundVertex(Path, Points[n - 2], Points[n - 1], Points[0], a, true, pending);
  // The first corner ends where the path began; a list that repeats its
  // first point at the end has none.
  if (Points[n - 1] != Points[0]) RoundVertex(Path, Points[n - 1], Points[0], Points[1], a, false, pending);
}

void DrawSmoothPolyPolygon32(TBitmap32& Bitmap, const TArrayOfArrayOfFixedPoint& Lists, TFixed Radius,
                             TPolyFillMode FillMode, bool Closed, TplixDrawStyle Style, TColor32 Color) {
  TArrayOfArrayOfFixedPoint paths(Lists.size());
  for (std::size_t i = 0; i < Lists.size(); ++i) SmoothPolyline(Lists[i], Radius, Closed, paths[i]);
  DrawPolyPolygon32(Bitmap, paths, Color, FillMode, Closed, Style);
}
