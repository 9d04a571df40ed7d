/*
 * Wraps a 32-bit TBitmap as a drawing surface with its own clip rectangle, alpha blending,
 * stippled lines, stretched copies and BMP or PNG streams. Rows are written through ScanLine
 * without a check there, so the drawing code relies on FClipRect lying inside the bitmap; SetSize,
 * CopyFrom and SetClipRect keep it so. Straight lines and frames end in the rectangle fills,
 * sloped ones go pixel by pixel through gr32::WalkLine, and smooth ones become outlines for
 * gr32::FillContours. Copies take draw mode, master alpha and stretch filter from the source
 * bitmap and the clip from the target. Of the methods here, only Clear and CopyFrom call Changed
 * themselves, and SetSize does so through Clear.
 */
#include "platform/gr32/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gr32/Raster.h"
#include "platform/gr32/Resamplers.h"

namespace {

bool SameSize(const TRect& A, const TRect& B) { return A.Width() == B.Width() && A.Height() == B.Height(); }

// One past V, for the inclusive ends of lines (the largest value stays).
Integer After(Integer V) { return V == INT32_MAX ? V : V + 1; }

}  // namespace

// The format is chosen while the bitmap is still empty; SetSize does not set it again and relies
// on this.
TBitmap32::TBitmap32() : FBitmap(std::make_unique<TBitmap>()) {
  FBitmap->SetPixelFormat(pf32bit);
  FBitmap->SetAlphaFormat(afDefined);
}

TBitmap32::~TBitmap32() = default;

Integer TBitmap32::Width() const { return FBitmap->Width(); }
Integer TBitmap32::Height() const { return FBitmap->Height(); }

void TBitmap32::SetSize(Integer W, Integer H) {
  W = std::max(0, W);
  H = std::max(0, H);
  // Asking for the present size changes nothing: pixels and clip rectangle stay, and OnChange is
  // not called.
  if (W == Width() && H == Height()) return;
  FBitmap->SetSize(W, H);
  // Must come before Clear, whose OnChange handler may already draw and must not meet the clip
  // rectangle of the old size.
  ResetClipRect();
  Clear(0);
}

void TBitmap32::Changed() {
  if (OnChange) OnChange(this);
}

void TBitmap32::CopyFrom(const TBitmap& Source, bool KeepAlpha) {
  FBitmap->Assign(&Source);
  // Converted before the loop below, which reads each row as four-byte pixels.
  FBitmap->SetPixelFormat(pf32bit);
  FBitmap->SetAlphaFormat(afDefined);
  if (!KeepAlpha)
    for (Integer y = 0; y < Height(); ++y) {
      // Without usable alpha the top byte is forced to 255, so 0x00123456 becomes 0xFF123456; left
      // at 0 the pixel would vanish when blended.
      TColor32* row = ScanLine(y);
      for (Integer x = 0; x < Width(); ++x) row[x] |= 0xFF000000u;
    }
  ResetClipRect();
  Changed();
}

// Takes the pixels through CopyFrom, which resets the clip rectangle to the whole new picture.
// Only another TBitmap32 also hands over its master alpha, draw mode, outer colour and filter;
// stipple and OnChange stay this object's own. A null source empties the bitmap.
void TBitmap32::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    SetSize(0, 0);
    return;
  }
  if (const auto* b = dynamic_cast<const TBitmap32*>(Source)) {
    if (b == this) return;
    CopyFrom(*b->FBitmap, true);
    FMasterAlpha = b->FMasterAlpha;
    FDrawMode = b->FDrawMode;
    FOuterColor = b->FOuterColor;
    FStretchFilter = b->FStretchFilter;
    return;
  }
  if (const auto* b = dynamic_cast<const TBitmap*>(Source)) {
    // Alpha counts only in a 32-bit source that does not ignore it; any other picture becomes
    // opaque.
    CopyFrom(*b, b->PixelFormat() == pf32bit && b->AlphaFormat() != afIgnored);
    return;
  }
  if (const auto* g = dynamic_cast<const TAlphaGraphic*>(Source)) {
    TBitmap tmp;
    tmp.Assign(g);
    CopyFrom(tmp, true);
    return;
  }
  TPersistent::Assign(Source);
}

void TBitmap32::AssignTo(TPersistent* Dest) const {
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    b->Assign(FBitmap.get());
    // Set again after Assign, so that the target ends as 32-bit with alpha. The drawing settings
    // have no place in a TBitmap and are not carried over.
    b->SetPixelFormat(pf32bit);
    b->SetAlphaFormat(afDefined);
    return;
  }
  TPersistent::AssignTo(Dest);
}

// Fills the whole bitmap whatever the clip rectangle is, and stores the colour with its alpha as
// given, without blending.
void TBitmap32::Clear(TColor32 Color) {
  for (Integer y = 0; y < Height(); ++y) std::fill_n(ScanLine(y), Width(), Color);
  Changed();
}

TColor32* TBitmap32::ScanLine(Integer Y) { return reinterpret_cast<TColor32*>(FBitmap->ScanLine(Y)); }

const TColor32* TBitmap32::ScanLine(Integer Y) const {
  return reinterpret_cast<const TColor32*>(FBitmap->ScanLine(Y));
}

TColor32 TBitmap32::Pixel(Integer X, Integer Y) const {
  // Reading is bounded by the bitmap, not by the clip rectangle, which limits writing only.
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return FOuterColor;
  return ScanLine(Y)[X];
}

void TBitmap32::SetPixel(Integer X, Integer Y, TColor32 Color) {
  // The clip test is also the bounds test, since FClipRect never reaches past the bitmap.
  if (FClipRect.Contains({X, Y})) ScanLine(Y)[X] = Color;
}

void TBitmap32::SetPixelT(Integer X, Integer Y, TColor32 Color) {
  if (FClipRect.Contains({X, Y})) {
    TColor32& p = ScanLine(Y)[X];
    p = BlendOver(Color, p);
  }
}

// Clamped before the cast: 300 gives 255, where the bare cast would wrap to 44.
void TBitmap32::SetMasterAlpha(Integer Value) noexcept { FMasterAlpha = static_cast<Byte>(std::clamp(Value, 0, 255)); }

void TBitmap32::SetClipRect(const TRect& Value) {
  // A rectangle that misses the bitmap leaves an empty clip, under which the pixel and fill
  // methods draw nothing.
  if (!IntersectRect(FClipRect, Value, BoundsRect())) FClipRect = {};
}

TCanvas* TBitmap32::Canvas() { return FBitmap->Canvas(); }
TFont* TBitmap32::Font() { return Canvas()->Font(); }

// ---- text ------------------------------------------------------------------

void TBitmap32::TextOut(Integer X, Integer Y, const WideString& Text) {
  TCanvas* c = Canvas();
  // The canvas is shared with callers of Canvas(), so its background mode is put back after the
  // text is drawn.
  const Integer mode = c->BkMode();
  c->SetBkMode(TRANSPARENT);
  c->TextOut(X, Y, Text);
  c->SetBkMode(mode);
}

Integer TBitmap32::DrawText(TRect& R, Cardinal Format, const WideString& Text) {
  TCanvas* c = Canvas();
  const Integer mode = c->BkMode();
  c->SetBkMode(TRANSPARENT);
  const Integer h = c->DrawText(Text, R, Format);
  c->SetBkMode(mode);
  return h;
}

Integer TBitmap32::TextWidth(const WideString& Text) { return Canvas()->TextWidth(Text); }
Integer TBitmap32::TextHeight(const WideString& Text) { return Canvas()->TextHeight(Text); }
TSize TBitmap32::TextExtent(const WideString& Text) { return Canvas()->TextExtent(Text); }

void TBitmap32::RenderText(Integer X, Integer Y, const WideString& Text, TColor32 Color) {
  const TSize size = TextExtent(Text);
  if (size.cx <= 0 || size.cy <= 0 || AlphaComponent(Color) == 0) return;
  // The text drawn white on black gives its coverage; the colour is then
  // blended by it, so the result has real alpha at the glyphs' edges.
  TBitmap32 mask;
  // The size was measured with this bitmap's font, so the mask gets the same font before its text
  // is drawn.
  mask.SetSize(size.cx, size.cy);
  mask.Clear(clBlack32);
  mask.Font()->Assign(Font());
  mask.Font()->SetColor(clWhite);
  mask.TextOut(0, 0, Text);
  TRect area;
  // Only the part of the text box inside the clip is blended; x - X and y - Y lead back from it
  // into the mask.
  if (!IntersectRect(area, Bounds(X, Y, size.cx, size.cy), FClipRect)) return;
  const Cardinal alpha = AlphaComponent(Color);
  for (Integer y = area.Top; y < area.Bottom; ++y) {
    const TColor32* m = mask.ScanLine(y - Y);
    TColor32* row = ScanLine(y);
    for (Integer x = area.Left; x < area.Right; ++x) {
      const TColor32 k = m[x - X];
      // Font smoothing can give the three channels different values, and the largest counts as
      // coverage. The mask's own alpha is not read, so it does not matter what text output leaves
      // there.
      const Cardinal cover = std::max({RedComponent(k), GreenComponent(k), BlueComponent(k)});
      if (cover == 0) continue;
      // Coverage scales the colour's alpha, rounded to nearest: alpha 128 at cover 128 gives
      // (16384 + 127) / 255 = 64, and full cover gives the alpha unchanged.
      row[x] = BlendOver(SetAlpha(Color, static_cast<Byte>((alpha * cover + 127) / 255)), row[x]);
    }
  }
}

// ---- rectangles and lines ---------------------------------------------------

void TBitmap32::BlendRow(Integer X, Integer Y, Integer Count, TColor32 Color) {
  // Does no clipping: the caller passes a run already cut to the clip rectangle, as FillRectTS
  // does.
  TColor32* row = ScanLine(Y) + X;
  if (AlphaComponent(Color) == 255) {
    std::fill_n(row, Count, Color);
    return;
  }
  for (Integer i = 0; i < Count; ++i) row[i] = BlendOver(Color, row[i]);
}

// Overwrites the pixels, alpha included; FillRectTS is the blending counterpart.
void TBitmap32::FillRectS(const TRect& R, TColor32 Color) {
  TRect r;
  if (!IntersectRect(r, R, FClipRect)) return;
  for (Integer y = r.Top; y < r.Bottom; ++y) std::fill_n(ScanLine(y) + r.Left, r.Width(), Color);
}

void TBitmap32::FillRectTS(const TRect& R, TColor32 Color) {
  TRect r;
  if (AlphaComponent(Color) == 0 || !IntersectRect(r, R, FClipRect)) return;
  for (Integer y = r.Top; y < r.Bottom; ++y) BlendRow(r.Left, y, r.Width(), Color);
}

void TBitmap32::FrameRectS(const TRect& R, TColor32 Color) {
  if (R.IsEmpty()) return;
  // R excludes its right and bottom edges while the line methods include both ends, hence the - 1:
  // R from (0, 0) to (10, 5) frames columns 0 to 9 and rows 0 to 4. Corners are written twice,
  // which is harmless when pixels are just replaced.
  HorzLineS(R.Left, R.Top, R.Right - 1, Color);
  HorzLineS(R.Left, R.Bottom - 1, R.Right - 1, Color);
  VertLineS(R.Left, R.Top, R.Bottom - 1, Color);
  VertLineS(R.Right - 1, R.Top, R.Bottom - 1, Color);
}

void TBitmap32::FrameRectTS(const TRect& R, TColor32 Color) {
  if (R.IsEmpty()) return;
  // Each pixel once, so that the corners are not blended twice.
  HorzLineTS(R.Left, R.Top, R.Right - 1, Color);
  // At height 1 the top and bottom edges are the same row.
  if (R.Height() > 1) HorzLineTS(R.Left, R.Bottom - 1, R.Right - 1, Color);
  // The sides cover only the rows between the edges, for height 5 from the top at 0 rows 1 to 3.
  // At height 2 the ends would come out as 1 and 0, VertLineTS would swap them, and both rows
  // would be blended again.
  if (R.Height() > 2) {
    VertLineTS(R.Left, R.Top + 1, R.Bottom - 2, Color);
    if (R.Width() > 1) VertLineTS(R.Right - 1, R.Top + 1, R.Bottom - 2, Color);
  }
}

void TBitmap32::HorzLineS(Integer X1, Integer Y, Integer X2, TColor32 Color) {
  // Ends may come in either order and both are drawn: 7 and 3 fill columns 3 to 7, passed on as
  // the half-open range 3 to 8.
  if (X1 > X2) std::swap(X1, X2);
  FillRectS({X1, Y, After(X2), After(Y)}, Color);
}

void TBitmap32::HorzLineTS(Integer X1, Integer Y, Integer X2, TColor32 Color) {
  if (X1 > X2) std::swap(X1, X2);
  FillRectTS({X1, Y, After(X2), After(Y)}, Color);
}

void TBitmap32::VertLineS(Integer X, Integer Y1, Integer Y2, TColor32 Color) {
  if (Y1 > Y2) std::swap(Y1, Y2);
  FillRectS({X, Y1, After(X), After(Y2)}, Color);
}

void TBitmap32::VertLineTS(Integer X, Integer Y1, Integer Y2, TColor32 Color) {
  if (Y1 > Y2) std::swap(Y1, Y2);
  FillRectTS({X, Y1, After(X), After(Y2)}, Color);
}

void TBitmap32::LineS(Integer X1, Integer Y1, Integer X2, Integer Y2, TColor32 Color, bool L) {
  gr32::WalkLine(X1, Y1, X2, Y2, L, FClipRect, [&](Integer x, Integer y) { SetPixel(x, y, Color); });
}

void TBitmap32::LineTS(Integer X1, Integer Y1, Integer X2, Integer Y2, TColor32 Color, bool L) {
  gr32::WalkLine(X1, Y1, X2, Y2, L, FClipRect, [&](Integer x, Integer y) { SetPixelT(x, y, Color); });
}

void TBitmap32::LineAS(Integer X1, Integer Y1, Integer X2, Integer Y2, TColor32 Color, bool L) {
  // A one-pixel band along the centres, from the first pixel's near edge to
  // the last pixel's far edge (with L) or its near edge.
  const Double ax = X1 + 0.5, ay = Y1 + 0.5, bx = X2 + 0.5, by = Y2 + 0.5;
  const Double len = std::hypot(bx - ax, by - ay);
  // A line without length has no direction to divide by. With L it is drawn as the one pixel's
  // square, otherwise not at all.
  if (len == 0) {
    if (L) gr32::FillContours(*this, {{{ax - 0.5, ay - 0.5}, {ax + 0.5, ay - 0.5}, {ax + 0.5, ay + 0.5}, {ax - 0.5, ay + 0.5}}},
                        Color, true, gr32::kLineSubsamples);
    return;
  }
  const Double dx = (bx - ax) / len, dy = (by - ay) / len;
  // From X 2 to 5 on one row the centres are 2.5 and 5.5. The band starts at 2 and ends at 6 with
  // L, covering pixels 2 to 5, or at 5 without it, covering 2 to 4.
  const Double end = L ? 0.5 : -0.5;
  std::vector<gr32::TContour> band;
  gr32::StrokePaths({{{ax - dx * 0.5, ay - dy * 0.5}, {bx + dx * end, by + dy * end}}}, false, 0.5, 0, gr32::jkNone,
                    1, band);
  gr32::FillContours(*this, band, Color, true, gr32::kLineSubsamples);
}

// Takes the coordinates as exact points, without the half-pixel shift to centres or the adjusted
// ends of LineAS.
void TBitmap32::LineFS(Double X1, Double Y1, Double X2, Double Y2, TColor32 Color) {
  std::vector<gr32::TContour> band;
  gr32::StrokePaths({{{X1, Y1}, {X2, Y2}}}, false, 0.5, 0, gr32::jkNone, 1, band);
  gr32::FillContours(*this, band, Color, true, gr32::kLineSubsamples);
}

// ---- stipple ----------------------------------------------------------------

void TBitmap32::SetStipple(const std::vector<TColor32>& Pattern) {
  FStipple = Pattern;
  // A new pattern starts at its first colour; the step is kept.
  FStippleCounter = 0;
}

// Returns the colour at the counter and then moves the counter on by the step, so each call counts
// as one pixel. An empty pattern gives 0 and leaves the counter alone.
TColor32 TBitmap32::GetStippleColor() {
  const std::size_t n = FStipple.size();
  if (n == 0) return 0;
  Double c = std::fmod(FStippleCounter, static_cast<Double>(n));
  // fmod keeps the sign, so a negative counter is lifted into the pattern: with 4 colours, -0.5
  // becomes 3.5, halfway between the last colour and the first.
  if (c < 0) c += static_cast<Double>(n);
  std::size_t i = static_cast<std::size_t>(std::floor(c));
  // A tiny negative remainder plus n can round to n itself, one past the last colour.
  if (i >= n) i = 0;
  const Double frac = c - std::floor(c);
  // Storing the wrapped value keeps the counter small, so fractions do not lose precision on long
  // lines.
  FStippleCounter = c + FStippleStep;
  if (frac == 0) return FStipple[i];
  // The weight is 255 on a pattern colour and falls as the position nears the next one; 0.5 gives
  // 128.
  const Byte w = static_cast<Byte>(std::lround(255.0 * (1.0 - frac)));
  return CombineColors(FStipple[i], FStipple[(i + 1) % n], w);
}

namespace {

// The stipple walk of a line of Count pixels from First in direction Step
// (+1 or -1) on one axis, visiting only those in [Lo, Hi): the counter moves
// over the others without their pixels being touched.
template <class F>
void WalkStipple(Int64 First, Int64 Count, Integer Step, Integer Lo, Integer Hi, Double& Counter, Double StepSize,
                 F Visit) {
  // Indexes along the line that fall inside [Lo, Hi).
  Int64 a, b;
  // First -3, Count 10 and the range 0 to 5 give a = 3 and b = 8, which visits 0 to 4. Backwards
  // from 6 they give a = 2 and b = 7, which visits 4 down to 0.
  if (Step > 0) {
    a = std::max<Int64>(0, Lo - First);
    b = std::min<Int64>(Count, Hi - First);
  } else {
    a = std::max<Int64>(0, First - (Hi - 1));
    b = std::min<Int64>(Count, First - Lo + 1);
  }
  // Nothing is visible, but the counter still passes the whole line, so the next line continues
  // the pattern where it would have been.
  if (a >= b) {
    Counter += StepSize * static_cast<Double>(Count);
    return;
  }
  // Only the skipped pixels are counted here and after the loop. Visit has to advance the counter
  // for its own, which the callers do through GetStippleColor on this same counter.
  Counter += StepSize * static_cast<Double>(a);
  for (Int64 i = a; i < b; ++i) Visit(static_cast<Integer>(First + i * Step));
  Counter += StepSize * static_cast<Double>(Count - b);
}

}  // namespace

void TBitmap32::HorzLineTSP(Integer X1, Integer Y, Integer X2) {
  const Integer step = X1 <= X2 ? 1 : -1;
  // Widened first, because the distance between two Integer ends can overflow an Integer; the + 1
  // counts both ends.
  const Int64 count = std::abs(static_cast<Int64>(X2) - X1) + 1;
  const bool row = Y >= FClipRect.Top && Y < FClipRect.Bottom;
  // A line outside the clip's rows gets the empty range 0 to 0, so that it draws nothing yet still
  // moves the counter.
  WalkStipple(X1, count, step, row ? FClipRect.Left : 0, row ? FClipRect.Right : 0, FStippleCounter, FStippleStep,
              [&](Integer x) { SetPixelT(x, Y, GetStippleColor()); });
}

void TBitmap32::VertLineTSP(Integer X, Integer Y1, Integer Y2) {
  const Integer step = Y1 <= Y2 ? 1 : -1;
  const Int64 count = std::abs(static_cast<Int64>(Y2) - Y1) + 1;
  const bool column = X >= FClipRect.Left && X < FClipRect.Right;
  WalkStipple(Y1, count, step, column ? FClipRect.Top : 0, column ? FClipRect.Bottom : 0, FStippleCounter,
              FStippleStep, [&](Integer y) { SetPixelT(X, y, GetStippleColor()); });
}

void TBitmap32::LineTSP(Integer X1, Integer Y1, Integer X2, Integer Y2, bool L) {
  // The counter moves once for each pixel WalkLine hands over.
  gr32::WalkLine(X1, Y1, X2, Y2, L, FClipRect, [&](Integer x, Integer y) { SetPixelT(x, y, GetStippleColor()); });
}

// ---- copies -----------------------------------------------------------------

void TBitmap32::DrawTo(TBitmap32& Dst, Integer X, Integer Y) const { DrawTo(Dst, X, Y, BoundsRect()); }

void TBitmap32::DrawTo(TBitmap32& Dst, Integer X, Integer Y, const TRect& SrcRect) const {
  if (&Dst == this) {
    // Drawing onto itself reads a copy, so that overlapping parts are the
    // pixels as they were.
    TBitmap32 copy;
    // Assign also brings the draw mode and master alpha, so the copy draws just as this bitmap
    // would.
    copy.Assign(this);
    copy.DrawTo(Dst, X, Y, SrcRect);
    return;
  }
  TRect src;
  if (!IntersectRect(src, SrcRect, BoundsRect())) return;
  // Where the clipped source lands, then that cut by the target's clip.
  const TRect placed = Bounds(X + src.Left - SrcRect.Left, Y + src.Top - SrcRect.Top, src.Width(), src.Height());
  TRect dst;
  if (!IntersectRect(dst, placed, Dst.ClipRect())) return;
  // Offsets from target to source. With SrcRect.Left -2 and X 10, the source starts at 0 and lands
  // at 12, so ox is -12; if the target's clip begins at 15, reading begins at source column 3.
  const Integer ox = src.Left - placed.Left, oy = src.Top - placed.Top;
  const bool blend = FDrawMode == dmBlend;
  for (Integer y = dst.Top; y < dst.Bottom; ++y) {
    const TColor32* s = ScanLine(y + oy) + dst.Left + ox;
    TColor32* d = Dst.ScanLine(y) + dst.Left;
    if (!blend) {
      // Outside dmBlend the pixels replace the target's, alpha included, and master alpha has no
      // effect.
      std::memcpy(d, s, static_cast<std::size_t>(dst.Width()) * sizeof(TColor32));
      continue;
    }
    for (Integer x = 0; x < dst.Width(); ++x) d[x] = BlendOver(s[x], d[x], FMasterAlpha);
  }
}

void TBitmap32::DrawTo(TBitmap32& Dst, const TRect& DstRect) const { DrawTo(Dst, DstRect, BoundsRect()); }

void TBitmap32::DrawTo(TBitmap32& Dst, const TRect& DstRect, const TRect& SrcRect) const {
  // Equal sizes need no scaling, so the stretch filter is not consulted.
  if (SameSize(DstRect, SrcRect)) {
    DrawTo(Dst, DstRect.Left, DstRect.Top, SrcRect);
    return;
  }
  if (&Dst == this) {
    TBitmap32 copy;
    copy.Assign(this);
    copy.DrawTo(Dst, DstRect, SrcRect);
    return;
  }
  // Only the part of the source that exists is sampled.
  TRect src;
  // Empty rectangles must be turned away before the scale is worked out, which divides by the
  // target's width and height.
  if (DstRect.IsEmpty() || SrcRect.IsEmpty() || !IntersectRect(src, SrcRect, BoundsRect())) return;
  TRect dst;
  if (!IntersectRect(dst, DstRect, Dst.ClipRect())) return;
  const bool blend = FDrawMode == dmBlend;
  if (FStretchFilter != sfNearest) {
    // The full rectangles go along with the clipped ones, since the scale depends on the former.
    gr32::KernelStretch(Dst, DstRect, dst, *this, SrcRect, src, FStretchFilter, blend, FMasterAlpha);
    return;
  }
  // The source pixel under each target pixel's centre.
  const Double kx = static_cast<Double>(SrcRect.Width()) / DstRect.Width();
  const Double ky = static_cast<Double>(SrcRect.Height()) / DstRect.Height();
  for (Integer y = dst.Top; y < dst.Bottom; ++y) {
    TColor32* d = Dst.ScanLine(y);
    // Two source rows stretched to four give 0.25, 0.75, 1.25 and 1.75, hence rows 0, 0, 1, 1.
    // Where SrcRect reaches past the bitmap, the clamp repeats the nearest existing row.
    const Integer sy = std::clamp(static_cast<Integer>(std::floor(SrcRect.Top + (y + 0.5 - DstRect.Top) * ky)),
                                  src.Top, src.Bottom - 1);
    const TColor32* s = ScanLine(sy);
    for (Integer x = dst.Left; x < dst.Right; ++x) {
      const Integer sx = std::clamp(static_cast<Integer>(std::floor(SrcRect.Left + (x + 0.5 - DstRect.Left) * kx)),
                                    src.Left, src.Right - 1);
      d[x] = blend ? BlendOver(s[sx], d[x], FMasterAlpha) : s[sx];
    }
  }
}

void TBitmap32::DrawTo(TCanvas* Canvas, Integer X, Integer Y) const { DrawTo(Canvas, X, Y, BoundsRect()); }

void TBitmap32::DrawTo(TCanvas* Canvas, Integer X, Integer Y, const TRect& SrcRect) const {
  TRect src;
  if (Canvas == nullptr || !IntersectRect(src, SrcRect, BoundsRect())) return;
  // A plain copy to the device: draw mode and master alpha play no part. The target position moves
  // by whatever was cut from the source's left and top.
  BitBlt(Canvas->Handle(), X + src.Left - SrcRect.Left, Y + src.Top - SrcRect.Top, src.Width(), src.Height(),
         FBitmap->Canvas()->Handle(), src.Left, src.Top, SRCCOPY);
}

// ---- streams ----------------------------------------------------------------

void TBitmap32::LoadFromStream(TStream& Stream) {
  static const Byte kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Int64 start = Stream.Position();
  Byte head[8] = {};
  const Integer got = Stream.Read(head, sizeof head);
  // Put back so that the chosen decoder sees the signature too.
  Stream.SetPosition(start);
  TBitmap decoded;
  // A stream with fewer than eight bytes left goes to the bitmap loader. Both paths decode into a
  // temporary, so a decoder that throws leaves this bitmap as it was.
  if (got == 8 && std::memcmp(head, kPngSignature, 8) == 0) {
    TPngImage png;
    png.LoadFromStream(Stream);
    decoded.Assign(&png);
    CopyFrom(decoded, true);
    return;
  }
  decoded.LoadFromStream(Stream);
  CopyFrom(decoded, decoded.PixelFormat() == pf32bit);
}

void TBitmap32::SaveToStream(TStream& Stream) const { FBitmap->SaveToStream(Stream); }

void TBitmap32::SavePngToStream(TStream& Stream, bool WithAlpha) const {
  TBitmap copy;
  // Works on a copy, because dropping the alpha must not touch this bitmap's own pixels.
  copy.Assign(FBitmap.get());
  if (!WithAlpha) {
    // The colours as they are, made opaque, and written without alpha.
    for (Integer y = 0; y < copy.Height(); ++y) {
      auto* row = reinterpret_cast<TColor32*>(copy.ScanLine(y));
      for (Integer x = 0; x < copy.Width(); ++x) row[x] |= 0xFF000000u;
    }
    // Has to be set before AssignFromBitmap takes the picture over.
    copy.SetAlphaFormat(afIgnored);
  }
  TPngImage png;
  png.AssignFromBitmap(copy);
  png.SaveToStream(Stream);
}
