/*
 * Paints the small busy animations of a loading tab and maps section kinds to icon numbers.
 * DrawBusyFrame picks the shapes of a style; rings, hands and dots go through Cover, which blends
 * a shape into the bitmap by coverage, while the picture styles go through TurnedPicture. Nothing
 * is kept between calls: the caller holds the step and gets the following one from NextBusyStep.
 * Shapes are placed around (8, 8), the centre of the 16 x 16 frame.
 */
#include "shell/BrowserTabIcons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Coverage is sampled 4 x 4 per pixel, so that rings and hands have soft
// edges without a rasteriser.
constexpr Integer Samples = 4;

template <class Inside>
void Cover(TBitmap32& Bitmap, TColor32 Colour, Byte Opacity, Inside inside) {
  for (Integer y = 0; y < Bitmap.Height(); ++y)
    for (Integer x = 0; x < Bitmap.Width(); ++x) {
      Integer hits = 0;
      for (Integer sy = 0; sy < Samples; ++sy)
        for (Integer sx = 0; sx < Samples; ++sx)
          if (inside(x + (sx + 0.5) / Samples, y + (sy + 0.5) / Samples)) ++hits;
      if (hits == 0) continue;
      // Integer arithmetic from left to right: an opaque colour at Opacity 100 with 8 of 16
      // samples hit gives 255 * 100 / 255 = 100, then 100 * 8 / 16 = 50.
      const Integer alpha = AlphaComponent(Colour) * Opacity / 255 * hits / (Samples * Samples);
      Bitmap.SetPixel(x, y, BlendOver(SetAlpha(Colour, static_cast<Byte>(alpha)), Bitmap.Pixel(x, y)));
    }
}

// A circle inscribed in the square (L, L)-(R, R), drawn with a pen of width
// Width centred on it.
void Ring(TBitmap32& Bitmap, Double L, Double R, Double Width, TColor32 Colour) {
  const Double c = (L + R) / 2, radius = (R - L) / 2;
  Cover(Bitmap, Colour, 255, [=](Double x, Double y) {
    return std::abs(std::hypot(x - c, y - c) - radius) <= Width / 2;
  });
}

// Position P of N on a clock face: twelve o'clock first, then clockwise.
void Position(Integer P, Integer N, Double Radius, Double& X, Double& Y) {
  // P = 0 gives a quarter turn, straight up; P = 15 of 30 points straight down. Y subtracts the
  // sine because bitmap rows grow downwards.
  const Double a = std::numbers::pi / 2 - 2 * std::numbers::pi * P / N;
  X = 8 + Radius * std::cos(a);
  Y = 8 - Radius * std::sin(a);
}

void Hand(TBitmap32& Bitmap, Integer P, Integer N, TColor32 Colour) {
  Double ex = 0, ey = 0;
  Position(P, N, 8, ex, ey);
  const Double dx = ex - 8, dy = ey - 8, length2 = dx * dx + dy * dy;
  Cover(Bitmap, Colour, 255, [=](Double x, Double y) {
    // The nearest point of the line from the centre to the edge; the clamp keeps it between the
    // two ends. The radius of 8 makes length2 about 64, so the division is sound.
    const Double t = std::clamp(((x - 8) * dx + (y - 8) * dy) / length2, 0.0, 1.0);
    return std::hypot(x - (8 + t * dx), y - (8 + t * dy)) <= 0.75;
  });
}

// The picture turned by Degrees around the frame's centre, at Opacity.
void TurnedPicture(TBitmap32& Bitmap, const TBitmap32& Picture, Double Degrees, Byte Opacity) {
  const Double a = Degrees * std::numbers::pi / 180, s = std::sin(a), c = std::cos(a);
  const Double pcx = Picture.Width() / 2.0, pcy = Picture.Height() / 2.0;
  for (Integer y = 0; y < Bitmap.Height(); ++y)
    for (Integer x = 0; x < Bitmap.Width(); ++x) {
      // Walking the target pixels and looking up a source for each leaves no holes in the turned
      // picture. It is not scaled: a larger picture shows only its middle.
      const Double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
      // Back from the turned frame into the picture.
      const auto sx = static_cast<Integer>(std::floor(pcx + c * dx + s * dy));
      const auto sy = static_cast<Integer>(std::floor(pcy - s * dx + c * dy));
      if (sx < 0 || sy < 0 || sx >= Picture.Width() || sy >= Picture.Height()) continue;
      Bitmap.SetPixel(x, y, BlendOver(Picture.Pixel(sx, sy), Bitmap.Pixel(x, y), Opacity));
    }
}

}  // namespace

Integer SectionTabIcon(Integer Kind) {
  static constexpr Integer Icons[] = {2, 0, 1, 7, 5, 3, 4, 6, 8, 9, 10, 11, 14, 13, 12};
  return Kind >= 0 && Kind < 15 ? Icons[Kind] : -1;
}

Integer BusyFrameCount(Integer Style) {
  // These counts match the steps below: style 1 runs 0, 5 .. 345, which is 70 frames, and style 2
  // runs 0, 10 .. 250, which is 26.
  static constexpr Integer Frames[BusyStyleCount] = {30, 70, 26, 7, 7, 30, 30, 50};
  return Style >= 0 && Style < BusyStyleCount ? Frames[Style] : Frames[0];
}

Integer NextBusyStep(Integer Style, Integer Step) {
  switch (Style) {
    case 1: return Step + 5 >= 350 ? 0 : Step + 5;
    case 2: return Step + 10 >= 255 ? 0 : Step + 10;
    case 3: return Step + 1 >= 7 ? 0 : Step + 1;
    // Counts down from 7 to 1 and wraps; a step of 0 also goes to 7.
    case 4: return Step - 1 <= 0 ? 7 : Step - 1;
    case 7: return Step + 1 >= 50 ? 0 : Step + 1;
    default: return Step + 1 >= 30 ? 0 : Step + 1;
  }
}

void DrawBusyFrame(TBitmap32& Bitmap, Integer Style, Integer Step, const TBusyColours& Colours,
                   const TBitmap32* Picture) {
  switch (Style) {
    case 1:
      // Step is the angle in degrees here, and the opacity in style 2.
      if (Picture != nullptr && !Picture->Empty()) TurnedPicture(Bitmap, *Picture, Step, 128);
      return;
    case 2:
      if (Picture != nullptr && !Picture->Empty())
        TurnedPicture(Bitmap, *Picture, 0, static_cast<Byte>(std::clamp(Step, 0, 255)));
      return;
    case 3:
    case 4: {
      // A larger inset means a smaller ring: 0 gives a radius of 6.5, and 7 leaves a dot of radius
      // 1. Style 3 therefore shrinks and style 4 grows.
      const Double inset = std::clamp(Step, 0, 7);
      Ring(Bitmap, inset + 1.5, BusyFrameSize - inset - 1.5, 3, Colours.Ring);
      return;
    }
    case 5:
      Ring(Bitmap, 1, 15, 7, Colours.Ring);
      Hand(Bitmap, Step, 30, Colours.Base);
      return;
    case 6:
      Ring(Bitmap, 2, 14, 3, Colours.Ring);
      Hand(Bitmap, Step, 30, Colours.Hand);
      // Five of thirty positions on: the second hand leads by 60 degrees.
      Hand(Bitmap, (Step + 5) % 30, 30, Colours.Hand);
      return;
    case 7:
      for (Integer k = 0; k < 6; ++k) {
        const Integer p = (Step + 5 * k) % 50;
        Double cx = 0, cy = 0;
        Position(p, 50, 7, cx, cy);
        // Opacity follows the position: 0 at twelve o'clock, up to 4 * 49 = 196 just before it, so
        // each dot brightens on its way round.
        Cover(Bitmap, Colours.Hand, static_cast<Byte>(4 * p % 250),
              [=](Double x, Double y) { return std::hypot(x - cx, y - cy) <= 1.5; });
      }
      return;
    default:
      Ring(Bitmap, 1, 15, 3, Colours.Ring);
      Hand(Bitmap, Step, 30, Colours.Hand);
      return;
  }
}
