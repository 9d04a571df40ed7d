// A 32-bit bitmap with alpha: pixels are TColor32 ($AARRGGBB, straight
// alpha), rows top first. Besides direct pixel access it draws blended
// rectangles, plain, antialiased and stippled lines and text, copies itself
// onto other bitmaps (opaque or blended, also stretched) and onto canvases,
// and reads and writes Windows BMP (32 bits, alpha in the fourth byte) and
// PNG streams. A TCanvas draws on the same pixels.
//
// Coordinates: routines taking integers address pixels (antialiased ones run
// through the pixel centres); routines taking real or fixed-point
// coordinates work on the plane where pixel (i, j) is the square from (i, j)
// to (i + 1, j + 1).
//
// The clip rectangle limits every drawing routine of the bitmap (not the
// canvas, which has its own clip).
#pragma once

#include <memory>
#include <vector>

#include "platform/gr32/Color32.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"

// dmOpaque copies pixels as they are; dmBlend blends them over the target by
// their alpha times MasterAlpha.
enum TDrawMode { dmOpaque, dmBlend };
// How stretched copies sample the source: the pixel under each target
// pixel's centre, or a kernel over the pixels around it (the triangle of
// linear interpolation, or the three-lobed Lanczos window), widened when
// shrinking so that every source pixel counts.
enum TStretchFilter { sfNearest, sfLinear, sfLanczos };

// The most pixels an image file may have: files that claim more are refused
// before any memory is taken for them (a damaged or hostile header).
constexpr Int64 kMaxImagePixels = Int64{1} << 27;

class TBitmap32 : public TPersistent {
  VX_CLASS(TBitmap32, TPersistent)
  TBitmap32();
  ~TBitmap32() override;

  // From another TBitmap32 (size, pixels and settings), a TBitmap (its
  // pixels; without an alpha format the pixels become opaque), a PNG image or
  // an icon (with their alpha); nullptr empties the bitmap.
  void Assign(const TPersistent* Source) override;
  // A TBitmap taking this bitmap becomes pf32bit with these pixels and
  // their alpha (afDefined).
  void AssignTo(TPersistent* Dest) const override;

  Integer Width() const;
  Integer Height() const;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  TRect BoundsRect() const { return {0, 0, Width(), Height()}; }
  // A new size starts with every pixel transparent black and the clip
  // rectangle on the whole bitmap; the same size keeps the pixels.
  void SetSize(Integer W, Integer H);
  void SetWidth(Integer W) { SetSize(W, Height()); }
  void SetHeight(Integer H) { SetSize(Width(), H); }

  // Every pixel (whatever the clip rectangle).
  void Clear(TColor32 Color);

  // OuterColor outside the bitmap.
  TColor32 Pixel(Integer X, Integer Y) const;
  // Writes (or blends by the colour's alpha) one pixel inside the clip
  // rectangle; nothing elsewhere.
  void SetPixel(Integer X, Integer Y, TColor32 Color);
  void SetPixelT(Integer X, Integer Y, TColor32 Color);
  // One row of Width() pixels; the row must exist.
  TColor32* ScanLine(Integer Y);
  const TColor32* ScanLine(Integer Y) const;

  Byte MasterAlpha() const noexcept { return FMasterAlpha; }
  void SetMasterAlpha(Integer Value) noexcept;
  TDrawMode DrawMode() const noexcept { return FDrawMode; }
  void SetDrawMode(TDrawMode Value) noexcept { FDrawMode = Value; }
  // The colour read outside the bitmap.
  TColor32 OuterColor() const noexcept { return FOuterColor; }
  void SetOuterColor(TColor32 Value) noexcept { FOuterColor = Value; }
  TStretchFilter StretchFilter() const noexcept { return FStretchFilter; }
  void SetStretchFilter(TStretchFilter Value) noexcept { FStretchFilter = Value; }

  // Whole-bitmap changes (a new size, Clear, Assign, a load) call Changed,
  // which calls OnChange; who writes pixels directly calls it when done.
  void Changed();
  TNotifyEvent OnChange;

  TRect ClipRect() const noexcept { return FClipRect; }
  // Limited to the bitmap.
  void SetClipRect(const TRect& Value);
  void ResetClipRect() { FClipRect = BoundsRect(); }

  // A canvas on the same pixels; what it draws is opaque unless the canvas
  // draws with alpha itself.
  TCanvas* Canvas();
  // The font of the text routines (the canvas's).
  TFont* Font();

  // Text in the font and its colour, on a transparent background.
  void TextOut(Integer X, Integer Y, const WideString& Text);
  // As the canvas's DrawText with the DT_ flags (DT_CALCRECT measures only).
  Integer DrawText(TRect& R, Cardinal Format, const WideString& Text);
  Integer TextWidth(const WideString& Text);
  Integer TextHeight(const WideString& Text);
  TSize TextExtent(const WideString& Text);
  // Antialiased text in the font, blended in Color (with its alpha) so that
  // transparent pixels take the text with partial alpha at its edges.
  void RenderText(Integer X, Integer Y, const WideString& Text, TColor32 Color);

  // Rectangles (right and bottom edges exclusive), clipped: written as they
  // are (FillRectS) or blended by the colour's alpha (FillRectTS).
  void FillRectS(const TRect& R, TColor32 Color);
  void FillRectTS(const TRect& R, TColor32 Color);
  void FrameRectS(const TRect& R, TColor32 Color);
  void FrameRectTS(const TRect& R, TColor32 Color);

  // Lines of whole pixels, clipped. Horizontal and vertical ones include
  // both ends; the others include the last point only with L. T blends.
  void HorzLineS(Integer X1, Integer Y, Integer X2, TColor32 Color);
  void HorzLineTS(Integer X1, Integer Y, Integer X2, TColor32 Color);
  void VertLineS(Integer X, Integer Y1, Integer Y2, TColor32 Color);
  void VertLineTS(Integer X, Integer Y1, Integer Y2, TColor32 Color);
  void LineS(Integer X1, Integer Y1, Integer X2, Integer Y2, TColor32 Color, bool L = false);
  void LineTS(Integer X1, Integer Y1, Integer X2, Integer Y2, TColor32 Color, bool L = false);
  // Antialiased one-pixel lines: through pixel centres (AS, including the
  // last pixel only with L) or between real points of the plane (FS).
  void LineAS(Integer X1, Integer Y1, Integer X2, Integer Y2, TColor32 Color, bool L = false);
  void LineFS(Double X1, Double Y1, Double X2, Double Y2, TColor32 Color);

  // Stippled lines: each pixel blends the next stipple colour. The pattern's
  // counter moves by StippleStep per pixel; between two entries the colours
  // are mixed by the fraction. An empty pattern draws nothing.
  void SetStipple(const std::vector<TColor32>& Pattern);
  const std::vector<TColor32>& Stipple() const noexcept { return FStipple; }
  Double StippleStep() const noexcept { return FStippleStep; }
  void SetStippleStep(Double Value) noexcept { FStippleStep = Value; }
  Double StippleCounter() const noexcept { return FStippleCounter; }
  void SetStippleCounter(Double Value) noexcept { FStippleCounter = Value; }
  void ResetStippleCounter() noexcept { FStippleCounter = 0; }
  // The colour at the counter; moves the counter on.
  TColor32 GetStippleColor();
  // From the first point to the second (both included for the horizontal and
  // vertical ones), in that order of the pattern.
  void HorzLineTSP(Integer X1, Integer Y, Integer X2);
  void VertLineTSP(Integer X, Integer Y1, Integer Y2);
  void LineTSP(Integer X1, Integer Y1, Integer X2, Integer Y2, bool L = false);

  // Copies onto Dst at (X, Y) by DrawMode and MasterAlpha, within Dst's clip
  // rectangle; the stretched forms map SrcRect (or the whole bitmap) onto
  // DstRect with StretchFilter.
  void DrawTo(TBitmap32& Dst, Integer X, Integer Y) const;
  void DrawTo(TBitmap32& Dst, Integer X, Integer Y, const TRect& SrcRect) const;
  void DrawTo(TBitmap32& Dst, const TRect& DstRect) const;
  void DrawTo(TBitmap32& Dst, const TRect& DstRect, const TRect& SrcRect) const;
  // Onto a canvas, opaque (the alpha is not used).
  void DrawTo(TCanvas* Canvas, Integer X, Integer Y) const;
  void DrawTo(TCanvas* Canvas, Integer X, Integer Y, const TRect& SrcRect) const;

  // Reads a BMP or a PNG from the stream's position; raises EInvalidGraphic
  // for anything else and keeps the bitmap as it was.
  void LoadFromStream(TStream& Stream);
  // Reads an image file (UTF-8 name) of any registered format: PNG, JPEG,
  // BMP, GIF (its first frame), ICO (its largest image, at its own size, on
  // transparent pixels) and the others the platform decodes. The alpha
  // channel is kept; an image without one is opaque. A missing, damaged,
  // cut-short or oversized file (more than kMaxImagePixels) raises
  // EInvalidGraphic and leaves the bitmap empty.
  void LoadFromFile(const AnsiString& FileName);
  // A 32-bit BMP with the alpha in the fourth byte of each pixel.
  void SaveToStream(TStream& Stream) const;
  // A PNG, with its alpha channel unless WithAlpha is false (then opaque).
  void SavePngToStream(TStream& Stream, bool WithAlpha = true) const;

private:
  void CopyFrom(const TBitmap& Source, bool KeepAlpha);
  void BlendRow(Integer X, Integer Y, Integer Count, TColor32 Color);

  std::unique_ptr<TBitmap> FBitmap;
  TRect FClipRect;
  Byte FMasterAlpha = 0xFF;
  TDrawMode FDrawMode = dmOpaque;
  TColor32 FOuterColor = 0;
  TStretchFilter FStretchFilter = sfNearest;
  std::vector<TColor32> FStipple;
  Double FStippleStep = 1;
  Double FStippleCounter = 0;
};
