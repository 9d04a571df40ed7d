// A PNG entry of one colour for the image-list tests of the controls.
#pragma once

#include "controls/PlixPngImageList.h"
#include "platform/gr32/Bitmap32.h"

// Adds a W x H PNG of Color to List.
inline void AddSolidPng(TPlixPngImageList& List, Integer W, Integer H, TColor32 Color) {
  TBitmap32 b;
  b.SetSize(W, H);
  b.Clear(Color);
  TMemoryStream png;
  b.SavePngToStream(png);
  png.SetPosition(0);
  List.AddPngStream(png);
}
