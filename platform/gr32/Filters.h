// Whole-bitmap filters: grey scale, colour modulation, inversion, rotation
// about the centre and Gaussian blur. Dst and Src may be the same bitmap.
#pragma once

#include "platform/gr32/Bitmap32.h"

// Each pixel becomes the grey of its Intensity; its alpha stays with
// PreserveAlpha, else the pixel becomes opaque. Dst takes Src's size.
void ColorToGrayscale(TBitmap32& Dst, const TBitmap32& Src, bool PreserveAlpha = false);

// Every pixel through ColorModulate with Tint (channel × tint / 256, alpha
// kept).
void Modulate(TBitmap32& Bitmap, TColor32 Tint);

// The three colour channels inverted (255 − value); alpha kept.
void InvertRGB(TBitmap32& Dst, const TBitmap32& Src);

// Dst becomes Src turned by Degrees about its centre, counter-clockwise on
// the screen for a positive angle, at Src's size; each pixel takes the
// source pixel under its centre, and what no source pixel covers is
// transparent black. Multiples of 90 degrees are exact.
void Rotate(TBitmap32& Dst, const TBitmap32& Src, Double Degrees);

// Blurs the bitmap with a Gaussian of standard deviation Radius / 2, on
// premultiplied colours (a shape's colour stays where its alpha fades);
// edges repeat the border pixels. A radius of 0 or less does nothing.
void GaussianBlur(TBitmap32& Bitmap, Integer Radius);
