// Image files for the image tests: PNGs written by the pack, other formats
// and icons made from them by Debian's tools (ImageMagick's convert,
// icoutils' icotool), and the peer's resampled pictures to compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Streams.h"

namespace imagetest {

// The shell's quoting of one argument.
inline std::string Quoted(const std::string& S) {
  std::string q = "'";
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line; true when it succeeded.
inline bool RunCommand(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()) == 0; }

// ImageMagick's convert, the Debian package's own.
inline std::string Convert() { return "/usr/bin/convert"; }

inline void SavePng(const TBitmap32& B, const std::string& Path, bool WithAlpha = true) {
  TMemoryStream s;
  B.SavePngToStream(s, WithAlpha);
  s.SaveToFile(Path);
}

inline void Filled(TBitmap32& B, Integer W, Integer H, TColor32 C) {
  B.SetSize(W, H);
  B.Clear(C);
}

// The largest difference of any channel between two pixels.
inline int ChannelDistance(TColor32 A, TColor32 B) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d = std::max(d, std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)));
  return d;
}

}  // namespace imagetest
