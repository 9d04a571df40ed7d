// 32-bit colours with alpha: $AARRGGBB, alpha in the top byte and the colour
// channels not premultiplied by it. The same layout as a 32-bit bitmap's
// pixels in memory (bytes B, G, R, A).
#pragma once

#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"

using TColor32 = Cardinal;

constexpr TColor32 clBlack32 = 0xFF000000, clWhite32 = 0xFFFFFFFF, clGray32 = 0xFF7F7F7F,
                   clRed32 = 0xFFFF0000, clLime32 = 0xFF00FF00, clBlue32 = 0xFF0000FF,
                   clYellow32 = 0xFFFFFF00, clTransparent32 = 0x00000000;

constexpr Byte AlphaComponent(TColor32 C) { return static_cast<Byte>(C >> 24); }
constexpr Byte RedComponent(TColor32 C) { return static_cast<Byte>(C >> 16); }
constexpr Byte GreenComponent(TColor32 C) { return static_cast<Byte>(C >> 8); }
constexpr Byte BlueComponent(TColor32 C) { return static_cast<Byte>(C); }

constexpr TColor32 Color32(Byte R, Byte G, Byte B, Byte A = 0xFF) {
  return (static_cast<TColor32>(A) << 24) | (static_cast<TColor32>(R) << 16) |
         (static_cast<TColor32>(G) << 8) | B;
}
constexpr TColor32 SetAlpha(TColor32 C, Byte A) { return (C & 0x00FFFFFF) | (static_cast<TColor32>(A) << 24); }
constexpr TColor32 Gray32(Byte Intensity, Byte A = 0xFF) { return Color32(Intensity, Intensity, Intensity, A); }

// An opaque 32-bit colour of a window colour (system colours resolved).
TColor32 Color32(TColor WinColor);
// The window colour of a 32-bit colour; the alpha is dropped.
TColor WinColor(TColor32 C);

// The intensity of a colour by the ITU-R BT.601 luma weights (77, 150, 29
// of 256), rounded: white 255, black 0.
Byte Intensity(TColor32 C);

// F over B (straight alpha), F's alpha scaled by MasterAlpha first: an
// opaque B stays opaque, a transparent F leaves B as it is, and a
// transparent B takes F.
TColor32 BlendOver(TColor32 F, TColor32 B, Byte MasterAlpha = 0xFF);

// All four channels mixed: W of 255 gives X, 0 gives Y.
TColor32 CombineColors(TColor32 X, TColor32 Y, Byte W);

// Each colour channel multiplied by the tint's: channel × tint channel / 256
// (truncated); C's own alpha stays.
TColor32 ColorModulate(TColor32 C, TColor32 Tint);
