// A one-colour icon for the tests that store, show and list folder icons:
// the bytes of a .ico file with one 32-bit image, and the icon read from
// them.
#pragma once

#include <string>

#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

// Color is 0xAARRGGBB.
inline std::string SolidIconFile(int Width, int Height, unsigned Color) {
  std::string f;
  auto u16 = [&](unsigned v) {
    f += static_cast<char>(v & 0xFF);
    f += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const unsigned w = static_cast<unsigned>(Width), h = static_cast<unsigned>(Height);
  const unsigned maskRow = ((w + 31) / 32) * 4;
  const unsigned dib = 40 + w * h * 4 + maskRow * h;
  u16(0), u16(1), u16(1);
  f += static_cast<char>(w), f += static_cast<char>(h), f += '\0', f += '\0';
  u16(1), u16(32), u32(dib), u32(22);
  u32(40), u32(w), u32(h * 2), u16(1), u16(32);
  u32(0), u32(w * h * 4), u32(0), u32(0), u32(0), u32(0);
  for (unsigned i = 0; i < w * h; ++i) u32(Color);
  f.append(maskRow * h, '\0');
  return f;
}

inline void LoadSolidIcon(TIcon& Icon, int Width, int Height, unsigned Color) {
  const std::string bytes = SolidIconFile(Width, Height, Color);
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  stream.SetPosition(0);
  Icon.LoadFromStream(stream);
}
