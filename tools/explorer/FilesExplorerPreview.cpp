/*
 * Holds the preview's rules as free functions: which kind a file is, how the scale changes, where
 * the selection band lies, what the status texts say, and how background, copied area and alpha
 * bytes are made. They keep no state; scale, band and bitmaps are passed in, and the results go
 * back to the caller.
 */
#include "tools/explorer/FilesExplorerPreview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rtl/Unicode.h"
#include "platform/vcl/Messages.h"

namespace {

WideString PreviewNumber(Int64 Value) { return UTF8Decode(std::to_string(Value)); }

}  // namespace

// The extension is compared in lower case and with its dot. Whatever is not listed, an empty
// extension included, is treated as an image.
TPreviewKind PreviewKindOf(const WideString& Extension) {
  const AnsiString e = UTF8Encode(WideLowerCase(Extension));
  if (e == ".jtl" || e == ".qln" || e == ".rvf") return pkRVF;
  if (e == ".xml") return pkXML;
  for (const char* text : {".txt", ".ini", ".msg", ".html", ".htm", ".php", ".eml", ".pas", ".cpp", ".bat", ".log",
                           ".dpk", ".dpr", ".mak"})
    if (e == text) return pkText;
  if (e == ".rtf") return pkRTF;
  if (e == ".ico") return pkIcon;
  if (e == ".png") return pkPNG;
  return pkImage;
}

bool PreviewIsRichText(TPreviewKind Kind) { return Kind == pkRVF || Kind == pkXML || Kind == pkText || Kind == pkRTF; }

WideString NoPreviewText(const WideString& Path) { return u"No Preview Available\n\n" + Path; }

Double PreviewFitScale(Integer W, Integer H, Integer VW, Integer VH, Double Current, bool FitCommand) {
  if (W <= 0 || H <= 0) return Current;
  // An image that already fits is not enlarged: the fit command resets it to 1, other callers keep
  // their scale.
  if (W <= VW && H <= VH) return FitCommand ? 1.0 : Current;
  const Double a = static_cast<Double>(VW - PreviewFitMargin) / W;
  const Double b = static_cast<Double>(VH - PreviewFitMargin) / H;
  // The smaller ratio decides, and the other side is rounded to whole pixels. For a 1000 x 500
  // image in 500 x 400 usable pixels, a is 0.5 and b is 0.8, so the last line gives min(400, 250)
  // / 500 = 0.5.
  if (a >= b) return std::min<Double>(VW - PreviewFitMargin, std::round(W * b)) / W;
  return std::min<Double>(VH - PreviewFitMargin, std::round(H * a)) / H;
}

// Steps are factors, not fixed amounts, so zooming in and then out returns to about the same scale
// unless a limit was reached.
Double PreviewZoomIn(Double Scale) { return std::min(Scale * 1.1, PreviewMaxZoom); }
Double PreviewZoomOut(Double Scale) { return std::max(Scale / 1.1, PreviewMinZoom); }
Double PreviewWheelUp(Double Scale) { return std::min(Scale * 1.01, PreviewMaxZoom); }
Double PreviewWheelDown(Double Scale) { return std::max(Scale / 1.01, PreviewMinZoom); }

Double PreviewDragZoom(Double Scale, Integer PreviousY, Integer Y) {
  // Dragging up enlarges: from Y 200 to 175 adds 0.25. A step that would leave the range is
  // dropped whole, not cut to the limit.
  const Double next = Scale + static_cast<Double>(PreviousY - Y) / 100;
  return next < PreviewMinDragZoom || next > PreviewMaxDragZoom ? Scale : next;
}

// Truncation goes towards zero, so 10.9 becomes 10 and -0.5 becomes 0.
TRect BandPixels(Double Left, Double Top, Double Right, Double Bottom) {
  return {static_cast<Integer>(std::trunc(Left)), static_cast<Integer>(std::trunc(Top)),
          static_cast<Integer>(std::trunc(Right)), static_cast<Integer>(std::trunc(Bottom))};
}

// Opposite edges move together by 2 pixels, so the band keeps its size. A band already at the
// image's edge stays where it is.
void MoveBandByKey(Double& Left, Double& Top, Double& Right, Double& Bottom, Word Key, Integer ImageWidth,
                   Integer ImageHeight) {
  switch (Key) {
    case VK_UP:
      if (Top > 0) Top -= 2, Bottom -= 2;
      break;
    case VK_DOWN:
      if (Bottom < ImageHeight) Top += 2, Bottom += 2;
      break;
    case VK_LEFT:
      if (Left > 0) Left -= 2, Right -= 2;
      break;
    case VK_RIGHT:
      if (Right < ImageWidth) Left += 2, Right += 2;
      break;
    default: break;
  }
}

WideString SelectedAreaText(const TRect& Band) {
  return u"Selected Area (pixels):  Top: " + PreviewNumber(Band.Top) + u" Left: " + PreviewNumber(Band.Left) +
         u" Width: " + PreviewNumber(Band.Right - Band.Left) + u" Height: " + PreviewNumber(Band.Bottom - Band.Top);
}

WideString PreviewStatusText(Integer MouseMode, bool BandVisible, const TRect& Band, const WideString& Path,
                             const WideString& Current) {
  if (MouseMode == 2) return Path;
  if (MouseMode == 0 && BandVisible) return SelectedAreaText(Band);
  return Current;
}

WideString PreviewDimensionsText(Integer Width, Integer Height, Double Scale) {
  // The percentage is cut, not rounded: a scale of 0.126 shows as 12%.
  return u" Width:" + PreviewNumber(Width) + u" Height:" + PreviewNumber(Height) + u"  Zoom: " +
         PreviewNumber(static_cast<Int64>(std::trunc(Scale * 100))) + u"%";
}

void PaintPreviewBackground(TBitmap32& Buffer, const TPreviewPaintOptions& Options, const TRect& ImageRect,
                            Integer ImageWidth, Integer ImageHeight, Double Scale) {
  // A buffer no larger than one checker square in either direction is left untouched.
  if (Buffer.Width() <= PreviewCheckerSize || Buffer.Height() <= PreviewCheckerSize) return;
  Buffer.Clear(Options.CheckerColor1);
  if (Options.ShowCheckeredBack) {
    for (Integer y = 0; y < Buffer.Height(); ++y) {
      TColor32* row = Buffer.ScanLine(y);
      const Integer band = y / PreviewCheckerSize;
      for (Integer x = 0; x < Buffer.Width(); ++x)
        row[x] = ((x / PreviewCheckerSize + band) & 1) == 0 ? Options.CheckerColor1 : Options.CheckerColor2;
    }
  }
  // The frame lies one pixel outside the image's rectangle, so the image does not cover it.
  if (Options.ShowImageBorder)
    Buffer.FrameRectS({ImageRect.Left - 1, ImageRect.Top - 1, ImageRect.Right + 1, ImageRect.Bottom + 1},
                      Options.BorderColor);
  if (Options.ShowImageDimensions) {
    TFont* font = Buffer.Font();
    font->SetName(u"MS Shell Dlg 2");
    font->SetSize(8);
    font->SetStyle({});
    // The text stands 16 pixels above the image but never outside the top or left edge: a top of
    // 40 gives 24, a top of 10 gives 0.
    Buffer.RenderText(std::max(ImageRect.Left, 0), std::max(ImageRect.Top - 16, 0),
                      PreviewDimensionsText(ImageWidth, ImageHeight, Scale), 0xFF000000);
  }
}

// Target gets the band's full size, and pixels outside Source stay transparent. With Band.Left at
// -2, columns 0 and 1 are skipped and column 2 takes Source's column 0. Source and Target must be
// different bitmaps, as Target is resized and cleared before Source is read.
void CopyImageArea(const TBitmap32& Source, const TRect& Band, TBitmap32& Target) {
  const Integer w = std::max(Band.Right - Band.Left, 0), h = std::max(Band.Bottom - Band.Top, 0);
  Target.SetSize(w, h);
  Target.Clear(0x00000000);
  for (Integer y = 0; y < h; ++y) {
    const Integer sy = Band.Top + y;
    if (sy < 0 || sy >= Source.Height()) continue;
    const TColor32* from = Source.ScanLine(sy);
    TColor32* to = Target.ScanLine(y);
    for (Integer x = 0; x < w; ++x) {
      const Integer sx = Band.Left + x;
      if (sx >= 0 && sx < Source.Width()) to[x] = from[sx];
    }
  }
  // The pixels were written straight into the rows, so the bitmap has to be told that it changed.
  Target.Changed();
}

// Writes the pixel count as four bytes, lowest first, then one alpha byte per pixel, row by row. A
// 3 x 2 bitmap gives 6, 0, 0, 0 and six alpha bytes, 10 in all.
std::string AlphaChannelBytes(const TBitmap32& Bitmap) {
  const Integer w = Bitmap.Width(), h = Bitmap.Height();
  const auto count = static_cast<Cardinal>(w) * static_cast<Cardinal>(h);
  std::string bytes;
  bytes.reserve(4 + count);
  for (Integer shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((count >> shift) & 0xFF));
  for (Integer y = 0; y < h; ++y) {
    const TColor32* row = Bitmap.ScanLine(y);
    for (Integer x = 0; x < w; ++x) bytes.push_back(static_cast<char>(row[x] >> 24));
  }
  return bytes;
}
