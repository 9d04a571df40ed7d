/*
 * Filters whole bitmaps by reading and writing their rows directly. Grey scale, tint and inversion
 * compute each pixel from itself alone, so they run in place once the target holds the source's
 * pixels. Rotation and blur need other pixels too, so rotation reads from a private copy and blur
 * works in separate buffers before writing back.
 */
#include "platform/gr32/Filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Dst at Src's size, holding a copy of Src's pixels when they are different
// bitmaps.
void Prepare(TBitmap32& Dst, const TBitmap32& Src) {
  // Assign brings Src's settings along with its size and pixels.
  if (&Dst != &Src) Dst.Assign(&Src);
}

template <class F>
void ForEachPixel(TBitmap32& Bitmap, F Map) {
  for (Integer y = 0; y < Bitmap.Height(); ++y) {
    TColor32* row = Bitmap.ScanLine(y);
    for (Integer x = 0; x < Bitmap.Width(); ++x) row[x] = Map(row[x]);
  }
}

}  // namespace

void ColorToGrayscale(TBitmap32& Dst, const TBitmap32& Src, bool PreserveAlpha) {
  Prepare(Dst, Src);
  ForEachPixel(Dst, [&](TColor32 c) { return Gray32(Intensity(c), PreserveAlpha ? AlphaComponent(c) : 0xFF); });
}

void Modulate(TBitmap32& Bitmap, TColor32 Tint) {
  ForEachPixel(Bitmap, [&](TColor32 c) { return ColorModulate(c, Tint); });
}

void InvertRGB(TBitmap32& Dst, const TBitmap32& Src) {
  Prepare(Dst, Src);
  // The mask's zero top byte spares the alpha: $80102030 becomes $80EFDFCF, and a second pass
  // restores it.
  ForEachPixel(Dst, [](TColor32 c) { return c ^ 0x00FFFFFFu; });
}

void Rotate(TBitmap32& Dst, const TBitmap32& Src, Double Degrees) {
  // Dst may be Src, and it is cleared below, so the pixels are copied first.
  TBitmap32 source;
  source.Assign(&Src);
  const Integer w = source.Width(), h = source.Height();
  Dst.SetSize(w, h);
  // SetSize keeps the old pixels when the size is unchanged, and the loop skips pixels without a
  // source.
  Dst.Clear(0);
  if (w == 0 || h == 0 || !std::isfinite(Degrees)) return;
  Double a = std::fmod(Degrees, 360.0);
  // fmod keeps the sign of its argument, so -90 becomes 270 here and the table index below cannot
  // be negative.
  if (a < 0) a += 360;
  Double c = std::cos(a * std::numbers::pi / 180), s = std::sin(a * std::numbers::pi / 180);
  // Quarter turns without rounding noise, so that they move pixels exactly.
  const Double quarter = a / 90;
  if (std::abs(quarter - std::round(quarter)) < 1e-9) {
    // The fifth entry serves angles just under 360, which round to quarter 4.
    static const Double kCos[] = {1, 0, -1, 0, 1}, kSin[] = {0, 1, 0, -1, 0};
    const auto k = static_cast<std::size_t>(std::lround(quarter));
    c = kCos[k];
    s = kSin[k];
  }
  const Double cx = w / 2.0, cy = h / 2.0;
  for (Integer y = 0; y < h; ++y) {
    TColor32* row = Dst.ScanLine(y);
    const Double dy = y + 0.5 - cy;
    for (Integer x = 0; x < w; ++x) {
      const Double dx = x + 0.5 - cx;
      // The source point that the turn brings here: the turn backwards.
      const Double sx = cx + c * dx - s * dy, sy = cy + s * dx + c * dy;
      // At 90 degrees in a 4 by 4 bitmap, target (0, 0) has dx and dy of -1.5 and reads (3.5,
      // 0.5), so the top right pixel moves to the top left.
      const Double fx = std::floor(sx), fy = std::floor(sy);
      if (fx < 0 || fy < 0 || fx >= w || fy >= h) continue;
      row[x] = source.ScanLine(static_cast<Integer>(fy))[static_cast<Integer>(fx)];
    }
  }
}

void GaussianBlur(TBitmap32& Bitmap, Integer Radius) {
  if (Radius <= 0 || Bitmap.Empty()) return;
  const Integer w = Bitmap.Width(), h = Bitmap.Height();
  const Double sigma = Radius / 2.0;
  // Three deviations on each side hold nearly all of the curve: a radius of 2 gives sigma 1, half
  // 3 and seven weights.
  const Integer half = static_cast<Integer>(std::ceil(3 * sigma));
  std::vector<Double> kernel(static_cast<std::size_t>(2 * half + 1));
  Double sum = 0;
  for (Integer i = -half; i <= half; ++i) {
    const Double v = std::exp(-(i * i) / (2 * sigma * sigma));
    kernel[static_cast<std::size_t>(i + half)] = v;
    sum += v;
  }
  // Weights that sum to 1 leave evenly coloured areas unchanged.
  for (Double& v : kernel) v /= sum;

  // Premultiplied channels a, r, g, b per pixel.
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<Double> px(count * 4), tmp(count * 4);
  for (Integer y = 0; y < h; ++y) {
    const TColor32* row = Bitmap.ScanLine(y);
    for (Integer x = 0; x < w; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
      const Double a = AlphaComponent(row[x]) / 255.0;
      px[i] = a;
      px[i + 1] = RedComponent(row[x]) * a;
      px[i + 2] = GreenComponent(row[x]) * a;
      px[i + 3] = BlueComponent(row[x]) * a;
    }
  }
  // A two-dimensional Gaussian splits into a row pass and a column pass, which costs two short
  // sums per pixel instead of a full square. The two buffers must differ, because each pixel reads
  // neighbours that would already be overwritten.
  auto pass = [&](const std::vector<Double>& in, std::vector<Double>& out, bool Horizontal) {
    for (Integer y = 0; y < h; ++y)
      for (Integer x = 0; x < w; ++x) {
        Double acc[4] = {0, 0, 0, 0};
        for (Integer k = -half; k <= half; ++k) {
          const Integer sx = Horizontal ? std::clamp(x + k, 0, w - 1) : x;
          const Integer sy = Horizontal ? y : std::clamp(y + k, 0, h - 1);
          const Double kv = kernel[static_cast<std::size_t>(k + half)];
          const std::size_t j =
              (static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)) * 4;
          for (int c = 0; c < 4; ++c) acc[c] += in[j + static_cast<std::size_t>(c)] * kv;
        }
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
        for (int c = 0; c < 4; ++c) out[i + static_cast<std::size_t>(c)] = acc[c];
      }
  };
  pass(px, tmp, true);
  pass(tmp, px, false);
  for (Integer y = 0; y < h; ++y) {
    TColor32* row = Bitmap.ScanLine(y);
    for (Integer x = 0; x < w; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
      const Double a = px[i];
      const long alpha = std::clamp(std::lround(a * 255), 0L, 255L);
      // Leaving here also avoids dividing by an alpha of zero below.
      if (alpha == 0) {
        row[x] = 0;
        continue;
      }
      // Dividing by alpha undoes the premultiplying: opaque red averaged equally with a
      // transparent pixel has a = 0.5 and red 127.5, which returns to 255.
      auto ch = [&](Double v) { return static_cast<Byte>(std::clamp(std::lround(v / a), 0L, 255L)); };
      row[x] = Color32(ch(px[i + 1]), ch(px[i + 2]), ch(px[i + 3]), static_cast<Byte>(alpha));
    }
  }
}
