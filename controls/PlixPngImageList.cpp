/*
 * Keeps PNG byte streams as list entries and draws them through a cache of decoded bitmaps. A draw
 * looks up a usable entry, decodes it if its cache record is missing, then reloads that record
 * into a fresh bitmap, applies tint, rotation and opacity, and blends it onto the canvas. Entries
 * refer to cache records by position, so records are only appended, and both stores are emptied
 * together. The stored streams are shared and keep a read position, so each reader rewinds before
 * loading. The free functions fill a list from resources or from another list.
 */
#include "controls/PlixPngImageList.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Filters.h"
#include "platform/rtl/Format.h"
#include "platform/vcl/Resources.h"

namespace {

constexpr Integer kDisabledOpacity = 96;

// Rewinds first because an entry's stream is read again on later decodes and copies. An
// undecodable PNG raises from here, before the bitmap is touched.
void LoadPng(TStream& Stream, TBitmap32& Bitmap) {
  TPngImage png;
  Stream.SetPosition(0);
  png.LoadFromStream(Stream);
  PngToBitmap32(&png, &Bitmap);
}

}  // namespace

void PngToBitmap32(const TPngImage* Png, TBitmap32* Bitmap32) {
  if (Bitmap32 == nullptr || Png == nullptr) return;
  const Integer w = Png->Width(), h = Png->Height();
  Bitmap32->SetSize(w, h);
  Bitmap32->Clear(clBlack32);
  // The PNG's own straight colours: drawing it over the black first would
  // darken every half-transparent edge pixel once the alpha is put back.
  const bool alpha = Png->HasAlpha();
  for (Integer y = 0; y < h; ++y) {
    TColor32* row = Bitmap32->ScanLine(y);
    for (Integer x = 0; x < w; ++x) {
      const TColor32 c = Png->PixelARGB(x, y);
      // Without an alpha channel the top byte is forced to 255, so 0x00102030 becomes 0xFF102030
      // and later blending treats the pixel as solid.
      row[x] = alpha ? c : (c | 0xFF000000u);
    }
  }
}

TPlixPngImageList::TPlixPngImageList(TComponent* AOwner) : TImageList(AOwner) {}

TPlixPngImageList::~TPlixPngImageList() = default;

Integer TPlixPngImageList::Count() const { return static_cast<Integer>(FEntries.size()); }

// The entries' CacheIndex values are positions in FCache, so neither store may be emptied alone.
// Pointers handed out by AddPngStream or Entry dangle after this.
void TPlixPngImageList::Clear() {
  FEntries.clear();
  FCache.clear();
}

const TPngImageEntry* TPlixPngImageList::Entry(Integer Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FEntries[static_cast<std::size_t>(Index)].get();
}

// The list keeps ownership of the returned entry. Entries are held by pointer, so the address
// stays valid while the list grows, until Clear or the destructor.
TPngImageEntry* TPlixPngImageList::AddPngStream(TStream& Source) {
  auto entry = std::make_unique<TPngImageEntry>();
  entry->Index = Count();
  entry->Stream = std::make_unique<TMemoryStream>();
  const Int64 rest = Source.Size() - Source.Position();
  // In the VCL a count of 0 makes CopyFrom take the whole source from its start, hence the test. A
  // source already at its end still gets an entry, with an empty stream that UsableEntry refuses,
  // so later images keep their positions.
  if (rest > 0) entry->Stream->CopyFrom(Source, rest);
  entry->Stream->SetPosition(0);
  FEntries.push_back(std::move(entry));
  return FEntries.back().get();
}

void TPlixPngImageList::AddIcon(TIcon* Icon, bool Force16, bool WithAlpha) {
  if (Icon == nullptr) return;
  TBitmap32 icon;
  icon.Assign(Icon);
  const Integer w = Force16 ? 16 : icon.Width();
  const Integer h = Force16 ? 16 : icon.Height();
  // An icon without a size adds no entry, so the positions of later images then move down by one.
  if (w <= 0 || h <= 0) return;
  TBitmap32 bitmap;
  bitmap.SetSize(w, h);
  bitmap.Clear(WithAlpha ? 0u : clWhite32);
  icon.SetDrawMode(dmBlend);
  // Nothing is scaled: with Force16 a 32 x 32 icon is clipped to its upper left 16 x 16 pixels.
  icon.DrawTo(bitmap, 0, 0);
  TMemoryStream png;
  bitmap.SavePngToStream(png, WithAlpha);
  // AddPngStream copies from the current position; left where the writing ended, the stream would
  // give an empty entry.
  png.SetPosition(0);
  AddPngStream(png);
}

// Records go to the end and are never removed singly, so positions given out earlier stay right.
Integer TPlixPngImageList::AddToCache(const TBitmap32& Bitmap) {
  auto stream = std::make_unique<TMemoryStream>();
  try {
    Bitmap.SaveToStream(*stream);
  } catch (const Exception&) {
    return -1;
  }
  FCache.push_back(std::move(stream));
  return static_cast<Integer>(FCache.size()) - 1;
}

bool TPlixPngImageList::CacheUsable(Integer CacheIndex) const {
  return CacheIndex >= 0 && CacheIndex < CacheCount() && FCache[static_cast<std::size_t>(CacheIndex)]->Size() >= 2;
}

// The gate the drawing methods pass before they touch a stream: it turns a bad index or a stream
// below 2 bytes into nullptr.
TPngImageEntry* TPlixPngImageList::UsableEntry(Integer Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  TPngImageEntry* e = FEntries[static_cast<std::size_t>(Index)].get();
  if (!e->Stream || e->Stream->Size() < 2) return nullptr;
  return e;
}

// If the PNG raises, the entry is left unchanged. If only the cache record cannot be saved,
// CacheIndex becomes -1 but the size is still recorded, so GetImageSize can answer.
void TPlixPngImageList::Decode(TPngImageEntry& Entry) {
  TBitmap32 bitmap;
  LoadPng(*Entry.Stream, bitmap);
  Entry.CacheIndex = AddToCache(bitmap);
  Entry.Width = bitmap.Width();
  Entry.Height = bitmap.Height();
}

// CacheIndex is used unchecked, so callers must have passed it through CacheUsable first.
void TPlixPngImageList::DrawCached(Integer CacheIndex, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity,
                                   Integer Angle, bool Invert) {
  TMemoryStream& stream = *FCache[static_cast<std::size_t>(CacheIndex)];
  TBitmap32 src;
  stream.SetPosition(0);
  src.LoadFromStream(stream);
  const Integer w = src.Width(), h = src.Height();
  // src is a fresh copy of the record, so changing it in place leaves the cache as decoded.
  // Colours go to grey first so that the tint alone decides the hue. Invert has an effect only
  // while IconTint is on.
  if (IconTint) {
    ColorToGrayscale(src, src, true);
    Modulate(src, Color32(MainThemeIconTintColor));
    if (Invert) InvertRGB(src, src);
  }
  if (Angle != 0) {
    // Positive angles turn clockwise on the screen.
    Rotate(src, src, -static_cast<Double>(Angle % 360));
  }
  if (!Canvas->CanReadPixels()) {
    // A window's canvas cannot give its background: the canvas blends the
    // picture itself (copying the background gave transparent black, and
    // every clear pixel drew black).
    if (Opacity < 255)
      for (Integer y = 0; y < src.Height(); ++y) {
        TColor32* line = src.ScanLine(y);
        for (Integer x = 0; x < src.Width(); ++x) {
          // Scales each pixel's own alpha: 200 at opacity 96 gives 200 * 96 / 255 = 75. The clamp
          // keeps a negative opacity from becoming a huge unsigned number.
          const Cardinal alpha = (line[x] >> 24) * static_cast<Cardinal>(std::clamp(Opacity, 0, 255)) / 255u;
          line[x] = (line[x] & 0x00FFFFFFu) | (alpha << 24);
        }
      }
    TBitmap picture;
    src.AssignTo(&picture);
    Canvas->Draw(X, Y, &picture);
    return;
  }
  TBitmap32 dst;
  dst.SetSize(w, h);
  // The background the image is blended over is what the canvas shows.
  dst.Canvas()->CopyRect(TRect{0, 0, w, h}, Canvas, TRect{X, Y, X + w, Y + h});
  src.SetMasterAlpha(Opacity);
  src.SetDrawMode(dmBlend);
  src.DrawTo(dst, 0, 0);
  dst.DrawTo(Canvas, X, Y);
}

void DrawPngImage(TPlixPngImageList* List, Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity,
                  Integer Angle) {
  if (List == nullptr || Canvas == nullptr) return;
  TPngImageEntry* e = List->UsableEntry(Index);
  if (e == nullptr) return;
  // Only decoding is guarded here; an error raised while drawing the cached picture still reaches
  // the caller.
  if (!List->CacheUsable(e->CacheIndex)) {
    // A PNG that cannot be decoded draws nothing; the next draw tries again.
    try {
      List->Decode(*e);
    } catch (const Exception&) {
      e->CacheIndex = -1;
      return;
    }
    // Decode can succeed and still leave no record when the bitmap could not be saved.
    if (!List->CacheUsable(e->CacheIndex)) return;
  }
  List->DrawCached(e->CacheIndex, Canvas, X, Y, Opacity, Angle, false);
}

// Shared by the two DrawImage methods. Decode runs without a guard, so its error goes to the
// caller.
void TPlixPngImageList::DrawEntry(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity,
                                  bool Invert) {
  if (Canvas == nullptr) return;
  TPngImageEntry* e = UsableEntry(Index);
  if (e == nullptr) return;
  if (!CacheUsable(e->CacheIndex)) Decode(*e);
  if (CacheUsable(e->CacheIndex)) DrawCached(e->CacheIndex, Canvas, X, Y, Opacity, 0, Invert);
}

void TPlixPngImageList::DrawImage(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity) {
  DrawEntry(Index, Canvas, X, Y, Opacity, false);
}

void TPlixPngImageList::DrawImageInverted(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Integer Opacity) {
  DrawEntry(Index, Canvas, X, Y, Opacity, true);
}

void TPlixPngImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index) {
  DrawPngImage(this, Index, Canvas, X, Y, 255, 0);
}

void TPlixPngImageList::DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Cardinal, bool Enabled) {
  DrawPngImage(this, Index, Canvas, X, Y, Enabled ? 255 : kDisabledOpacity, 0);
}

void TPlixPngImageList::GetImageSize(Integer Index, TSize& Size) {
  if (Index < 0 || Index >= Count()) return;
  TPngImageEntry& e = *FEntries[static_cast<std::size_t>(Index)];
  if (!e.Stream) return;
  // Width stays -1 until a decode or an earlier query has set it, so repeated queries touch no
  // stream.
  if (e.Width > 0) {
    Size = TSize{e.Width, e.Height};
    return;
  }
  if (e.Stream->Size() < 2) return;
  if (CacheUsable(e.CacheIndex)) {
    TBitmap32 bitmap;
    TMemoryStream& stream = *FCache[static_cast<std::size_t>(e.CacheIndex)];
    stream.SetPosition(0);
    bitmap.LoadFromStream(stream);
    e.Width = bitmap.Width();
    e.Height = bitmap.Height();
  } else {
    Decode(e);
  }
  Size = TSize{e.Width, e.Height};
}

void LoadPngIconResources(TPlixPngImageList* List, const AnsiString& Prefix, Integer Last) {
  if (List == nullptr) return;
  for (Integer i = 0; i <= Last; ++i) {
    // The number is padded to four digits: prefix "A" and i = 7 give "A0007". The loop includes
    // Last, so Last = 2 loads three images.
    TResourceStream stream(HInstance, Format("%s%4.4d", Prefix, i), "PNGICON");
    List->AddPngStream(stream);
  }
}

// Decodes straight from the PNG bytes, leaving Source's entries and cache alone. Skipped entries
// leave no gap: if entry 1 of three is empty, Source's entry 2 becomes the second one appended. A
// PNG that cannot be decoded raises, and the images appended before it stay.
void CopyPngImageList(TPlixPngImageList* Source, TPlixPngImageList* Target) {
  if (Source == nullptr || Target == nullptr) return;
  const Integer w = Target->Width();
  for (Integer i = 0; i < Source->Count(); ++i) {
    const TPngImageEntry* e = Source->Entry(i);
    if (!e->Stream || e->Stream->Size() <= 2) continue;
    TBitmap32 src;
    LoadPng(*e->Stream, src);
    src.SetDrawMode(dmBlend);
    src.SetStretchFilter(sfLinear);
    TBitmap32 scaled;
    scaled.SetSize(w, w);
    scaled.Clear(0);
    // Both sides take Target's width, so a 32 x 16 image copied to a list 24 wide is stretched to
    // 24 x 24.
    src.DrawTo(scaled, TRect{0, 0, w, w});
    TMemoryStream png;
    scaled.SavePngToStream(png, true);
    png.SetPosition(0);
    Target->AddPngStream(png);
  }
}
