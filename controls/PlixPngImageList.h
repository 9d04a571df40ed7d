// The program's image list: every image is kept as a PNG file with full
// alpha and blended over whatever the target canvas already shows. It
// replaces the image list's drawing, so every control that draws list images
// (menus, toolbars, buttons, trees) draws the PNGs, half-transparent when
// disabled. Optionally the images are tinted with the theme's icon colour.
//
// Each PNG is decoded once, on its first draw or size query, and the decoded
// 32-bit image is kept as a BMP stream in a cache; tint, inversion, opacity
// and rotation are applied per draw and never cached.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

class TBitmap32;

// One image: its PNG bytes and where its decoded form lies in the cache.
struct TPngImageEntry {
  Integer Index = -1;       // its position when it was added
  Integer CacheIndex = -1;  // -1 until decoded
  Integer Width = -1;       // -1 until known
  Integer Height = -1;
  std::unique_ptr<TMemoryStream> Stream;
};

class TPlixPngImageList : public TImageList {
  VX_CLASS(TPlixPngImageList, TImageList)
  explicit TPlixPngImageList(TComponent* AOwner);
  ~TPlixPngImageList() override;

  // Grey-scales every image and tints it with MainThemeIconTintColor.
  bool IconTint = false;

  // The number of entries (the base list's own store stays empty; its Width
  // and Height give the nominal size).
  Integer Count() const override;
  // Frees every entry and the cache.
  void Clear() override;

  // Appends the bytes from Source's position to its end as a new entry.
  TPngImageEntry* AddPngStream(TStream& Source);
  // Appends an icon as a PNG entry: 16 x 16 (the top-left part of a larger
  // icon) when Force16, else at its own size; on transparent black when
  // WithAlpha, else on opaque white without an alpha channel. Nil is ignored.
  void AddIcon(TIcon* Icon, bool Force16, bool WithAlpha);

  // At full opacity, not turned.
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index);
  // The entry's decoded size; Size stays as it was for an index out of
  // range or an empty entry. Decodes (and caches) an entry not yet decoded;
  // a PNG that cannot be decoded raises the decoder's error.
  void GetImageSize(Integer Index, TSize& Size);
  // Not turned; unlike DrawPngImage a PNG that cannot be decoded raises.
  // The second inverts the colours after the tint.
  void DrawImage(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity);
  void DrawImageInverted(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity);

  // Nullptr for an index out of range.
  const TPngImageEntry* Entry(Integer Index) const;
  // The number of decoded images kept.
  Integer CacheCount() const { return static_cast<Integer>(FCache.size()); }

protected:
  // Opacity 255 when enabled, 96 when not; the style is not used.
  void DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Cardinal Style, bool Enabled) override;

private:
  friend void DrawPngImage(TPlixPngImageList* List, Integer Index, TCanvas* Canvas, Integer X, Integer Y,
                           Integer Opacity, Integer Angle);
  TPngImageEntry* UsableEntry(Integer Index);
  // Decodes the entry's PNG into the cache; raises what the decoder raises.
  void Decode(TPngImageEntry& Entry);
  // The position of the new cache record, -1 when the bitmap cannot be saved.
  Integer AddToCache(const TBitmap32& Bitmap);
  bool CacheUsable(Integer CacheIndex) const;
  void DrawCached(Integer CacheIndex, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity, Integer Angle,
                  bool Invert);
  void DrawEntry(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity, bool Invert);

  std::vector<std::unique_ptr<TPngImageEntry>> FEntries;
  std::vector<std::unique_ptr<TMemoryStream>> FCache;
};

// Draws entry Index of List at (X, Y) blended over the canvas with Opacity
// (0..255), turned by Angle degrees (clockwise on the screen). An index out
// of range, an entry shorter than 2 bytes or a PNG that cannot be decoded
// draws nothing and raises nothing; a failed decode is tried again on the
// next draw.
void DrawPngImage(TPlixPngImageList* List, Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity,
                  Integer Angle);

// Appends the "PNGICON" resources Prefix + "0000" to Prefix + Last (names
// compared without case). A missing one raises EResNotFound; the entries
// before it stay. Last below 0 loads nothing.
void LoadPngIconResources(TPlixPngImageList* List, const AnsiString& Prefix, Integer Last);

// Bitmap32 takes the PNG's size and pixels; a PNG without an alpha channel
// becomes opaque. A nil bitmap is ignored.
void PngToBitmap32(const TPngImage* Png, TBitmap32* Bitmap32);

// Appends every entry of Source longer than 2 bytes to Target, resampled to
// Target's width as a square, alpha kept.
void CopyPngImageList(TPlixPngImageList* Source, TPlixPngImageList* Target);
