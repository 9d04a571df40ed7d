// The kernel resamplers of stretched copies (sfLinear and sfLanczos): a
// separable filter run as two passes, along the rows and then down the
// columns, on premultiplied colours, so that transparent pixels bring no
// colour of their own. When shrinking, the kernel is widened by the
// shrinking factor, so that every source pixel contributes (no pixel is
// skipped and thin lines do not vanish). Weights come from a table of the
// kernel, 32 entries per unit of distance.
#pragma once

#include "platform/gr32/Bitmap32.h"

namespace gr32 {

// The kernel's reach in source pixels at scale 1: 1 for the triangle of
// sfLinear, 3 for the three-lobed Lanczos window; 0.5 for sfNearest.
Double KernelWidth(TStretchFilter Filter);
// The kernel's value at distance T (in units of its own scale), as the table
// gives it: 1 at 0, 0 from the width on.
Double KernelValue(TStretchFilter Filter, Double T);

// Draws the pixels of Area (inside DstRect and inside Dst) of the copy of
// SrcRect stretched onto DstRect. Samples outside Avail (the part of the
// source that exists, inside SrcRect's bitmap) repeat its edge pixels. With
// Blend the result is blended over Dst by its alpha times MasterAlpha, else
// written as it is. Filter must be sfLinear or sfLanczos.
void KernelStretch(TBitmap32& Dst, const TRect& DstRect, const TRect& Area, const TBitmap32& Src,
                   const TRect& SrcRect, const TRect& Avail, TStretchFilter Filter, bool Blend, Byte MasterAlpha);

}  // namespace gr32
