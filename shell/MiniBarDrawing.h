// The MiniBar's pictures: the bar pre-drawn in four state bands (normal,
// hot, pressed, disabled, one under the other), the composition of each
// object's current band into the shown picture, the tint, and the balloon
// texts of its objects.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/VclTypes.h"

class TBitmap32;
class TPlixPngImageList;
struct TMiniBarLayout;

// The colour with N added to each of red, green and blue, each held to 0..255.
TColor Shade(TColor Color, Integer N);
// The four bands of the layout into Bitmap (BarWidth x 4 BarHeight), icons
// from Icons (may be nullptr), in the theme palette.
void DrawBar(TBitmap32& Bitmap, const TMiniBarLayout& Layout, TPlixPngImageList* Icons);
// Copies each object's current band of Bar into Picture, which shows band 1:
// disabled band 4, hot and pressed band 3, hot band 2. Nothing for a picture
// below 6 pixels in either direction.
void ComposeButtonStates(TBitmap32& Picture, const TBitmap32& Bar, const TMiniBarLayout& Layout);
// Every pixel's colour channels times the tint's (channel x tint / 256), the
// alpha kept; nothing for a tint of 0.
void TintPicture(TBitmap32& Picture, TColor Tint);
// A balloon's title (before the first "|") and body (after it; the whole
// hint without one), the body wrapped at 50 characters.
void SplitBalloonHint(const WideString& Hint, WideString& Title, WideString& Body);
// Breaks with "\r\n" after a blank, tab, "-" or "." so that no line runs
// past Width characters where a break is possible.
WideString WrapBalloonText(const WideString& Text, Integer Width);
