/*
 * Converts between window colours and alpha colours, and weighs, mixes and tints colours in
 * whole-number arithmetic. Blending weighs two colours by their alpha and divides by the combined
 * weight, so the result stays unpremultiplied. The plain mix treats alpha as a fourth channel, and
 * the tint leaves it alone.
 */
#include "platform/gr32/Color32.h"

TColor32 Color32(TColor WinColor) {
  const TColor rgb = ColorToRGB(WinColor);
  return Color32(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor WinColor(TColor32 C) { return RGB(RedComponent(C), GreenComponent(C), BlueComponent(C)); }

Byte Intensity(TColor32 C) {
  return static_cast<Byte>((RedComponent(C) * 77u + GreenComponent(C) * 150u + BlueComponent(C) * 29u + 128u) >> 8);
}

TColor32 BlendOver(TColor32 F, TColor32 B, Byte MasterAlpha) {
  const Cardinal fa = (AlphaComponent(F) * static_cast<Cardinal>(MasterAlpha) + 127u) / 255u;
  if (fa == 0) return B;
  const Cardinal ba = AlphaComponent(B);
  // Leaving here for a transparent back keeps its meaningless colour out of the mix.
  if (fa == 255 || ba == 0) return SetAlpha(F, static_cast<Byte>(fa));
  // Weights scaled by 255: the front's fa * 255, the back's ba * (255 - fa);
  // their sum is the result's alpha times 255.
  const Cardinal fw = fa * 255u;
  const Cardinal bw = ba * (255u - fa);
  const Cardinal sum = fw + bw;
  // White at alpha 128 over opaque black has fw 32640, bw 32385 and sum 65025, which gives
  // channels of 128 and an alpha of 255.
  auto channel = [&](Byte f, Byte b) { return static_cast<Byte>((f * fw + b * bw + sum / 2) / sum); };
  return Color32(channel(RedComponent(F), RedComponent(B)), channel(GreenComponent(F), GreenComponent(B)),
                 channel(BlueComponent(F), BlueComponent(B)), static_cast<Byte>((sum + 127u) / 255u));
}

TColor32 CombineColors(TColor32 X, TColor32 Y, Byte W) {
  const Cardinal w = W, v = 255u - W;
  auto mix = [&](Byte x, Byte y) { return static_cast<Byte>((x * w + y * v + 127u) / 255u); };
  return Color32(mix(RedComponent(X), RedComponent(Y)), mix(GreenComponent(X), GreenComponent(Y)),
                 mix(BlueComponent(X), BlueComponent(Y)), mix(AlphaComponent(X), AlphaComponent(Y)));
}

TColor32 ColorModulate(TColor32 C, TColor32 Tint) {
  // Shifting divides by 256, not 255, so even a white tint turns 255 into 254.
  auto mul = [](Byte c, Byte t) { return static_cast<Byte>((static_cast<Cardinal>(c) * t) >> 8); };
  return Color32(mul(RedComponent(C), RedComponent(Tint)), mul(GreenComponent(C), GreenComponent(Tint)),
                 mul(BlueComponent(C), BlueComponent(Tint)), AlphaComponent(C));
}
