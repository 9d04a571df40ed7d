// Colours, fonts, pens, brushes, the canvas with the drawing rules of the
// Windows device context (right and bottom edges exclusive, lines without
// their end point), bitmaps, PNG images and icons.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FontStyles.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/VclTypes.h"

// $00BBGGRR, or a system colour: high byte $FF and the colour index below.
using TColor = Integer;

constexpr TColor TColorOf(Cardinal V) { return static_cast<TColor>(V); }

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF,
                 clMedGray = 0xA4A0A0, clNone = 0x1FFFFFFF, clDefault = 0x20000000;

constexpr Integer COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
                  COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
                  COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
                  COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
                  COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
                  COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
                  COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21,
                  COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26,
                  COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
                  COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30;

constexpr TColor SystemColor(Integer Index) { return TColorOf(0xFF000000u | static_cast<Cardinal>(Index)); }
constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR), clBackground = SystemColor(COLOR_BACKGROUND),
                 clActiveCaption = SystemColor(COLOR_ACTIVECAPTION),
                 clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION), clMenu = SystemColor(COLOR_MENU),
                 clWindow = SystemColor(COLOR_WINDOW), clWindowFrame = SystemColor(COLOR_WINDOWFRAME),
                 clMenuText = SystemColor(COLOR_MENUTEXT), clWindowText = SystemColor(COLOR_WINDOWTEXT),
                 clCaptionText = SystemColor(COLOR_CAPTIONTEXT),
                 clActiveBorder = SystemColor(COLOR_ACTIVEBORDER),
                 clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER),
                 clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE), clHighlight = SystemColor(COLOR_HIGHLIGHT),
                 clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT), clBtnFace = SystemColor(COLOR_BTNFACE),
                 clBtnShadow = SystemColor(COLOR_BTNSHADOW), clGrayText = SystemColor(COLOR_GRAYTEXT),
                 clBtnText = SystemColor(COLOR_BTNTEXT),
                 clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT),
                 clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT), cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW),
                 cl3DLight = SystemColor(COLOR_3DLIGHT), clInfoText = SystemColor(COLOR_INFOTEXT),
                 clInfoBk = SystemColor(COLOR_INFOBK), clHotLight = SystemColor(COLOR_HOTLIGHT),
                 clGradientActiveCaption = SystemColor(COLOR_GRADIENTACTIVECAPTION),
                 clGradientInactiveCaption = SystemColor(COLOR_GRADIENTINACTIVECAPTION),
                 clMenuHighlight = SystemColor(COLOR_MENUHILIGHT), clMenuBar = SystemColor(COLOR_MENUBAR);

constexpr TColor RGB(Byte R, Byte G, Byte B) { return static_cast<TColor>(R | (G << 8) | (B << 16)); }
constexpr Byte GetRValue(TColor C) { return static_cast<Byte>(C & 0xFF); }
constexpr Byte GetGValue(TColor C) { return static_cast<Byte>((C >> 8) & 0xFF); }
constexpr Byte GetBValue(TColor C) { return static_cast<Byte>((C >> 16) & 0xFF); }

// The RGB of a colour: system colours come from the fixed table of this port
// (never the desktop's); clNone and clDefault give black.
TColor ColorToRGB(TColor Color);
// The fixed system colour of an index; black for an unknown index.
Cardinal GetSysColor(Integer Index);

VX_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

class TBitmap;
class TCanvas;
class TGraphic;
using HDC = TCanvas*;

// Base of fonts, pens and brushes: OnChange after every change.
class TGraphicsObject : public TPersistent {
  VX_CLASS(TGraphicsObject, TPersistent)
  TNotifyEvent OnChange;

protected:
  void Changed();
};

enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = Byte;
constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2;

// A font at 96 pixels per inch: Height = -MulDiv(Size, 96, 72), so size 9 is
// 12 pixels. A negative Height is the character height, a positive one the
// cell height; both are drawn at the same pixel size here.
class TFont : public TGraphicsObject {
  VX_CLASS(TFont, TGraphicsObject)
  TFont();

  void Assign(const TPersistent* Source) override;

  const WideString& Name() const noexcept { return FName; }
  void SetName(const WideString& Value);
  Integer Size() const;
  void SetSize(Integer Value);
  Integer Height() const noexcept { return FHeight; }
  void SetHeight(Integer Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const noexcept { return FStyle; }
  void SetStyle(TFontStyles Value);
  // Tenths of a degree, counter-clockwise.
  Integer Orientation() const noexcept { return FOrientation; }
  void SetOrientation(Integer Value);
  TFontCharset Charset() const noexcept { return FCharset; }
  void SetCharset(TFontCharset Value);
  TFontPitch Pitch() const noexcept { return FPitch; }
  void SetPitch(TFontPitch Value);
  Integer PixelsPerInch() const noexcept { return 96; }

  bool SameAs(const TFont& Other) const;

private:
  WideString FName = u"Tahoma";
  Integer FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  Integer FOrientation = 0;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TFontPitch FPitch = fpDefault;
};

// The family a font name is drawn with: "Segoe UI", "Tahoma" and the other
// Windows interface fonts become "DejaVu Sans"; other names stay.
WideString SubstituteFontName(const WideString& Name);

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };

class TPen : public TGraphicsObject {
  VX_CLASS(TPen, TGraphicsObject)
  void Assign(const TPersistent* Source) override;
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  Integer Width() const noexcept { return FWidth; }
  void SetWidth(Integer Value);
  TPenStyle Style() const noexcept { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const noexcept { return FMode; }
  void SetMode(TPenMode Value);

private:
  TColor FColor = clBlack;
  Integer FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                   bsDiagCross };

class TBrush : public TGraphicsObject {
  VX_CLASS(TBrush, TGraphicsObject)
  void Assign(const TPersistent* Source) override;
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const noexcept { return FStyle; }
  void SetStyle(TBrushStyle Value);
  // A pattern bitmap (not owned) that replaces colour and style while set;
  // it is tiled from the canvas origin.
  TBitmap* Bitmap() const noexcept { return FBitmap; }
  void SetBitmap(TBitmap* Value);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
};

// DrawText formats.
constexpr Cardinal DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                   DT_TABSTOP = 0x80, DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200,
                   DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_INTERNAL = 0x1000,
                   DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
                   DT_MODIFYSTRING = 0x10000, DT_RTLREADING = 0x20000, DT_WORD_ELLIPSIS = 0x40000,
                   DT_HIDEPREFIX = 0x100000, DT_PREFIXONLY = 0x200000;

enum TFillMode { fmAlternate, fmWinding };
constexpr Integer TRANSPARENT = 1, OPAQUE = 2;

struct TCanvasImpl;

// A drawing surface: a bitmap, a control's client or window area while it is
// painted, or nothing (drawing is then dropped). Coordinates are the surface's
// own pixels; the state (pen, brush, font, pen position, clip, background mode)
// stays with the canvas between operations.
class TCanvas : public TPersistent {
  VX_CLASS(TCanvas, TPersistent)
  TCanvas();
  ~TCanvas() override;

  TPen* Pen() const noexcept { return FPen.get(); }
  TBrush* Brush() const noexcept { return FBrush.get(); }
  TFont* Font() const noexcept { return FFont.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  TPoint PenPos() const noexcept { return FPenPos; }
  void SetPenPos(TPoint Value) noexcept { FPenPos = Value; }
  // This canvas as a device context for the Windows-style routines.
  HDC Handle() { return this; }
  bool HandleAllocated() const;
  // Whether what the canvas shows can be read back (a bitmap's canvas); a
  // window's canvas while it paints cannot, so a blend over it must be
  // left to the canvas (TBitmap with an alpha format, TPngImage).
  bool CanReadPixels() const;

  void MoveTo(Integer X, Integer Y);
  // From the pen position to (X, Y), without the end point; then the pen
  // position is (X, Y).
  void LineTo(Integer X, Integer Y);
  void Polyline(const std::vector<TPoint>& Points);
  void Polygon(const std::vector<TPoint>& Points);
  void PolyFillMode(TFillMode Mode) noexcept { FFillMode = Mode; }
  void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  void RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3);
  void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  void DrawFocusRect(const TRect& R);
  // Fills R with a linear gradient, top to bottom when Vertical, else left to right.
  void GradientFill(const TRect& R, TColor From, TColor To, bool Vertical);

  TColor Pixel(Integer X, Integer Y);
  void SetPixel(Integer X, Integer Y, TColor Color);

  // Background mode of text: OPAQUE fills the text cell with the brush
  // colour (unless the brush is clear), TRANSPARENT leaves it.
  Integer BkMode() const noexcept { return FBkMode; }
  void SetBkMode(Integer Mode) noexcept { FBkMode = Mode; }
  void TextOut(Integer X, Integer Y, const WideString& Text);
  void TextRect(const TRect& R, Integer X, Integer Y, const WideString& Text);
  Integer TextWidth(const WideString& Text);
  Integer TextHeight(const WideString& Text);
  TSize TextExtent(const WideString& Text);
  // DrawText with the DT_ flags; returns the height of the text drawn (or
  // measured with DT_CALCRECT, which also sets R's right and bottom edges).
  // DT_MODIFYSTRING with an ellipsis writes the shortened text back.
  Integer DrawText(WideString& Text, TRect& R, Cardinal Format);
  Integer DrawText(const WideString& Text, TRect& R, Cardinal Format);

  void Draw(Integer X, Integer Y, TGraphic* Graphic);
  void StretchDraw(const TRect& R, TGraphic* Graphic);
  // Copies Source's SourceRect onto DestRect (stretched when sizes differ).
  void CopyRect(const TRect& DestRect, TCanvas* Source, const TRect& SourceRect);

  // The clip rectangle (the surface's bounds when nothing is clipped).
  TRect ClipRect() const;
  void ExcludeClipRect(const TRect& R);
  void IntersectClipRect(const TRect& R);
  void ResetClip();

  // Drops the surface's painter so that its pixels can be read; the next
  // drawing begins a new one.
  void Flush();

  TCanvasImpl* Impl() const noexcept { return FImpl.get(); }

private:
  void ChangedState();

  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TCanvasImpl> FImpl;
  TPoint FPenPos;
  TFillMode FFillMode = fmAlternate;
  Integer FBkMode = OPAQUE;
};

// The Windows-style routines over a device context (a canvas).
Integer DrawTextW(HDC DC, const WideString& Text, TRect& R, Cardinal Format);
Integer SetBkMode(HDC DC, Integer Mode);
Integer ExcludeClipRect(HDC DC, Integer L, Integer T, Integer R, Integer B);
Integer IntersectClipRect(HDC DC, Integer L, Integer T, Integer R, Integer B);

// Windows raster operations for BitBlt.
constexpr Cardinal SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                   SRCINVERT = 0x00660046, NOTSRCCOPY = 0x00330008, DSTINVERT = 0x00550009,
                   BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
bool BitBlt(HDC Dest, Integer X, Integer Y, Integer W, Integer H, HDC Source, Integer XSrc, Integer YSrc,
            Cardinal Rop);

// Graphics: images drawable on a canvas and kept in streams.
class TGraphic : public TPersistent {
  VX_CLASS(TGraphic, TPersistent)
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  virtual void SetWidth(Integer Value) = 0;
  virtual void SetHeight(Integer Value) = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value) { FTransparent = Value; }
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) const = 0;
  // File names are UTF-8.
  void LoadFromFile(const AnsiString& FileName);
  void SaveToFile(const AnsiString& FileName) const;
  // Loads the resource of that name and type (see Resources.h).
  void LoadFromResourceName(const AnsiString& Name, const AnsiString& ResType);
  // Draws the graphic scaled into R.
  virtual void Draw(TCanvas* Canvas, const TRect& R) = 0;

  TNotifyEvent OnChange;

protected:
  void Changed();
  bool FTransparent = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };
enum TTransparentMode { tmAuto, tmFixed };

struct TBitmapImpl;

// A bitmap in memory. Scan lines are Windows DIB rows: pf24bit 3 bytes per
// pixel (B, G, R), pf32bit and pfDevice 4 bytes (B, G, R, A), top row first.
class TBitmap : public TGraphic {
  VX_CLASS(TBitmap, TGraphic)
  TBitmap();
  ~TBitmap() override;

  void Assign(const TPersistent* Source) override;
  Integer Width() const override;
  Integer Height() const override;
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;
  void SetSize(Integer W, Integer H);
  TPixelFormat PixelFormat() const noexcept { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  TAlphaFormat AlphaFormat() const noexcept { return FAlphaFormat; }
  void SetAlphaFormat(TAlphaFormat Value) noexcept { FAlphaFormat = Value; }
  // With Transparent set, pixels of TransparentColor are not drawn; tmAuto
  // takes the bottom-left pixel.
  TColor TransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode TransparentMode() const noexcept { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value) noexcept { FTransparentMode = Value; }

  TCanvas* Canvas();
  Byte* ScanLine(Integer Row);
  // Windows BMP files.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  void Draw(TCanvas* Canvas, const TRect& R) override;

  TBitmapImpl* Impl() const noexcept { return FImpl.get(); }

private:
  std::unique_ptr<TBitmapImpl> FImpl;
  std::unique_ptr<TCanvas> FCanvas;
  TPixelFormat FPixelFormat = pfDevice;
  TAlphaFormat FAlphaFormat = afIgnored;
  TTransparentMode FTransparentMode = tmAuto;
  TColor FTransparentColor = clDefault;
};

// A graphic held as one image with alpha, blended over what the canvas
// shows: the base of PNG images and icons.
class TAlphaGraphic : public TGraphic {
  VX_CLASS(TAlphaGraphic, TGraphic)
  TAlphaGraphic();
  ~TAlphaGraphic() override;
  Integer Width() const override;
  Integer Height() const override;
  void Draw(TCanvas* Canvas, const TRect& R) override;
  TBitmapImpl* Impl() const noexcept { return FImpl.get(); }

protected:
  std::unique_ptr<TBitmapImpl> FImpl;
};

// Row filters a PNG writer may choose from (any combination).
constexpr Byte pngfNone = 0x08, pngfSub = 0x10, pngfUp = 0x20, pngfAverage = 0x40, pngfPaeth = 0x80,
               pngfAll = 0xF8;

// A PNG image with full alpha. Its colour type follows the image: with
// alpha (6), without (2), or a palette (3) when made from an 8-bit or 4-bit
// bitmap.
class TPngImage : public TAlphaGraphic {
  VX_CLASS(TPngImage, TAlphaGraphic)
  // zlib's level 0 to 9; -1 the writer's default. With the default level
  // and every filter the platform's writer writes; otherwise libpng with
  // exactly these settings.
  Integer CompressionLevel() const noexcept { return FCompressionLevel; }
  void SetCompressionLevel(Integer Value);
  Byte Filters() const noexcept { return FFilters; }
  void SetFilters(Byte Value);
  void Assign(const TPersistent* Source) override;
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;
  void SetSize(Integer W, Integer H);
  // Whether the image carries an alpha channel.
  bool HasAlpha() const;
  // The pixel as $AARRGGBB (straight alpha).
  Cardinal PixelARGB(Integer X, Integer Y) const;
  void SetPixelARGB(Integer X, Integer Y, Cardinal ARGB);
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  // Draws with an extra opacity (0..255) over the image's own alpha.
  void DrawBlended(TCanvas* Canvas, Integer X, Integer Y, Byte Opacity);
  // A copy as a pf32bit bitmap with alpha (afDefined).
  void AssignToBitmap(TBitmap& Dest) const;
  void AssignFromBitmap(const TBitmap& Source);

private:
  Integer FCompressionLevel = -1;
  Byte FFilters = pngfAll;
};

// An icon: the largest image of an .ico file.
class TIcon : public TAlphaGraphic {
  VX_CLASS(TIcon, TAlphaGraphic)
  void Assign(const TPersistent* Source) override;
  // An icon's size is its image's.
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
};

// A picture holds one graphic of any kind.
class TPicture : public TPersistent {
  VX_CLASS(TPicture, TPersistent)
  TPicture();
  ~TPicture() override;
  void Assign(const TPersistent* Source) override;
  TGraphic* Graphic() const noexcept { return FGraphic.get(); }
  void SetGraphic(TGraphic* Value);  // copies Value
  // The graphic as a bitmap; a bitmap replaces another kind of graphic.
  TBitmap* Bitmap();
  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }
  // Chooses the kind by the file's extension (.bmp, .png, .ico, .jpg, .jpeg, .gif).
  void LoadFromFile(const AnsiString& FileName);
  TNotifyEvent OnChange;

private:
  void Changed();
  std::unique_ptr<TGraphic> FGraphic;
};
