// The files explorer's preview pane apart from any window: which view a
// file is shown in, the scale rules (fit, zoom, wheel, middle drag), the
// selection band's keyboard moves and status text, the background stage's
// painting and the bytes of an area copied to the clipboard.
#pragma once

#include <string>

#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

// How a file is previewed, by its lower-case extension (with the dot).
enum TPreviewKind {
  pkRVF,    // rich text in the native form (".jtl", ".qln", ".rvf")
  pkXML,    // rich text in the XML form, plain text when it is not one
  pkText,   // plain text
  pkRTF,    // rich text from RTF
  pkIcon,   // an icon on a transparent bitmap
  pkPNG,    // a PNG with its alpha channel
  pkImage   // any other picture the graphics layer reads
};
TPreviewKind PreviewKindOf(const WideString& Extension);
bool PreviewIsRichText(TPreviewKind Kind);

// The text the pane shows for a file it cannot show.
WideString NoPreviewText(const WideString& Path);

// The scale limits of the preview's commands.
constexpr Double PreviewMinZoom = 0.2, PreviewMaxZoom = 20;
constexpr Double PreviewMinDragZoom = 0.01, PreviewMaxDragZoom = 100;
constexpr Integer PreviewFitMargin = 40;

// The fit rule: the scale of a W x H image in a VW x VH view. Only an image
// larger than the view (on either axis) is fitted, with a margin of 40;
// one that fits keeps Current, or becomes 1 when FitCommand (the "Always
// Fit to Window" command); an empty image keeps Current.
Double PreviewFitScale(Integer W, Integer H, Integer VW, Integer VH, Double Current, bool FitCommand);
// "Zoom In" / "Zoom Out": x or / 1.1 within 0.2 .. 20.
Double PreviewZoomIn(Double Scale);
Double PreviewZoomOut(Double Scale);
// The wheel: x or / 1.01 within 0.2 .. 20.
Double PreviewWheelUp(Double Scale);
Double PreviewWheelDown(Double Scale);
// The middle-button drag: Scale + (PreviousY - Y) / 100, unless that leaves
// 0.01 .. 100 (then Scale).
Double PreviewDragZoom(Double Scale, Integer PreviousY, Integer Y);

// The band's rectangle in image pixels, its edges truncated.
TRect BandPixels(Double Left, Double Top, Double Right, Double Bottom);
// An arrow key (VK_LEFT .. VK_DOWN) moves the band by 2 pixels while it
// stays inside the image on that side; other keys leave it.
void MoveBandByKey(Double& Left, Double& Top, Double& Right, Double& Bottom, Word Key, Integer ImageWidth,
                   Integer ImageHeight);
// "Selected Area (pixels):  Top: t Left: l Width: w Height: h".
WideString SelectedAreaText(const TRect& Band);
// The status caption after an idle update: the path in pan mode (mouse mode
// 2), the band in select mode while it shows, else Current.
WideString PreviewStatusText(Integer MouseMode, bool BandVisible, const TRect& Band, const WideString& Path,
                             const WideString& Current);

// The preview's look (the View menu's items).
struct TPreviewPaintOptions {
  TColor32 CheckerColor1 = 0xFFFFFFFF;
  TColor32 CheckerColor2 = 0xFFEAEAEA;
  TColor32 BorderColor = 0xFF000000;
  bool ShowCheckeredBack = false;
  bool ShowImageBorder = false;
  bool ShowImageDimensions = false;
};
constexpr Integer PreviewCheckerSize = 8;
// " Width:w Height:h  Zoom: z%", z the scale x 100 truncated.
WideString PreviewDimensionsText(Integer Width, Integer Height, Double Scale);
// The background stage: nothing on a buffer of 8 x 8 pixels or less;
// otherwise colour 1, the checker squares (colour 1 at the top left), the
// frame one pixel outside ImageRect and the size label 16 pixels above it.
void PaintPreviewBackground(TBitmap32& Buffer, const TPreviewPaintOptions& Options, const TRect& ImageRect,
                            Integer ImageWidth, Integer ImageHeight, Double Scale);

// The part Band of Source (clipped to it) as a new bitmap cleared to
// transparent, every pixel with its alpha.
void CopyImageArea(const TBitmap32& Source, const TRect& Band, TBitmap32& Target);
// The private alpha clipboard format's name and bytes: the pixel count as a
// 32-bit little-endian number, then one alpha byte per pixel, rows from the
// top, pixels from the left.
constexpr const char* AlphaChannelFormatName = "G32 Bitmap32 Alpha Channel";
std::string AlphaChannelBytes(const TBitmap32& Bitmap);
