/*
 * Makes pictures from a class name and stored bytes, and gives both back for saving. Five kinds
 * have graphic classes of their own; the kinds in a fixed table, and damaged data of those five,
 * are held by TRVStoredGraphic, which keeps the bytes unchanged and shows a decoded copy where it
 * can. RVCreateGraphic chooses between the two, and the naming, saving and cloning functions ask
 * for a stored graphic first, so that its original class name and bytes survive.
 */
#include "platform/richview/RVGraphics.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cstring>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/richview/RVStoredBytes.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Jpeg.h"

namespace {

// Kinds kept as stored bytes, with the image-format name a reader here may
// decode them with (empty: nothing decodes them).
struct TStoredKind {
  const char* ClassName;
  const char* QtFormat;
};
const TStoredKind StoredKinds[] = {
    {"TTiffImage", "tiff"}, {"TTgaImage", "tga"},  {"TWebPImage", "webp"}, {"TPpmImage", "ppm"},
    {"TMetafile", ""},      {"TPcxImage", ""},     {"TSgiImage", ""},      {"TPsdImage", ""},
    {"TRlaImage", ""},      {"TPcdImage", ""},     {"TCutImage", ""},      {"TEpsImage", ""},
    {"TPspImage", ""},      {"TAutodeskImage", ""},
};

// Class names are compared without regard to case. The result points into the static table, so the
// caller doesn't own it.
const TStoredKind* FindStoredKind(const AnsiString& ClassName) {
  for (const auto& k : StoredKinds)
    if (AnsiSameText(ClassName, k.ClassName)) return &k;
  return nullptr;
}

std::unique_ptr<TGraphic> NewNativeGraphic(const AnsiString& ClassName) {
  if (AnsiSameText(ClassName, "TBitmap")) return std::make_unique<TBitmap>();
  if (AnsiSameText(ClassName, "TPngImage")) return std::make_unique<TPngImage>();
  if (AnsiSameText(ClassName, "TJPEGImage")) return std::make_unique<TJPEGImage>();
  if (AnsiSameText(ClassName, "TGIFImage")) return std::make_unique<TGIFImage>();
  if (AnsiSameText(ClassName, "TIcon")) return std::make_unique<TIcon>();
  return nullptr;
}

// Width and height reported when there is no decoded picture, so that the placeholder takes up
// some room.
constexpr Integer InvalidPictureSize = 20;

}  // namespace

TRVStoredGraphic::TRVStoredGraphic() = default;
TRVStoredGraphic::TRVStoredGraphic(const AnsiString& AClassName, const AnsiString& ABytes)
    : FClassName(AClassName), FBytes(ABytes) {
  Decode();
}
TRVStoredGraphic::~TRVStoredGraphic() = default;

// Goes from the bytes through QImage to a PNG in memory, which a TPngImage then loads. FBytes
// stays as it is, so saving doesn't depend on the outcome. Where it returns early, FDecoded is
// null and Draw shows the placeholder.
void TRVStoredGraphic::Decode() {
  FDecoded.reset();
  const TStoredKind* kind = FindStoredKind(FClassName);
  // A native class name, kept here because its bytes were damaged, isn't in the table and so ends
  // here as well.
  if (!kind || !*kind->QtFormat || FBytes.empty()) return;
  QImage img;
  if (!img.loadFromData(reinterpret_cast<const uchar*>(FBytes.data()), static_cast<int>(FBytes.size()), kind->QtFormat))
    return;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "PNG")) return;
  TMemoryStream m;
  m.WriteBuffer(png.constData(), png.size());
  m.SetPosition(0);
  auto decoded = std::make_unique<TPngImage>();
  decoded->LoadFromStream(m);
  FDecoded = std::move(decoded);
}

void TRVStoredGraphic::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TRVStoredGraphic*>(Source)) {
    FClassName = s->FClassName;
    FBytes = s->FBytes;
    // The decoded picture is built anew from the copied bytes, so the two objects share nothing.
    Decode();
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

Integer TRVStoredGraphic::Width() const { return FDecoded ? FDecoded->Width() : InvalidPictureSize; }
Integer TRVStoredGraphic::Height() const { return FDecoded ? FDecoded->Height() : InvalidPictureSize; }

void TRVStoredGraphic::LoadFromStream(TStream& Stream) {
  FBytes = RVReadStreamRest(Stream);
  Decode();
  Changed();
}

void TRVStoredGraphic::SaveToStream(TStream& Stream) const {
  if (!FBytes.empty()) Stream.WriteBuffer(FBytes.data(), static_cast<Int64>(FBytes.size()));
}

void TRVStoredGraphic::Draw(TCanvas* Canvas, const TRect& R) {
  if (FDecoded) {
    FDecoded->Draw(Canvas, R);
    return;
  }
  // The invalid-picture image: a framed white box with a red cross.
  Canvas->Brush()->SetColor(clWhite);
  Canvas->Pen()->SetColor(clGray);
  Canvas->Pen()->SetWidth(1);
  Canvas->Rectangle(R);
  Canvas->Pen()->SetColor(clRed);
  Canvas->MoveTo(R.Left + 3, R.Top + 3);
  Canvas->LineTo(R.Right - 3, R.Bottom - 3);
  // In a 20 by 20 box at 0,0 the strokes run from 3,3 to 17,17 and from 16,3 to 2,17. Under the
  // VCL rule that LineTo leaves out its end point, both cover columns 3 to 16.
  Canvas->MoveTo(R.Right - 4, R.Top + 3);
  Canvas->LineTo(R.Left + 2, R.Bottom - 3);
}

AnsiString RVGraphicClassName(const TGraphic& Graphic) {
  if (auto* s = dynamic_cast<const TRVStoredGraphic*>(&Graphic)) return s->StoredClassName();
  return Graphic.ClassName();
}

bool RVGraphicClassKnown(const AnsiString& ClassName) {
  return NewNativeGraphic(ClassName) != nullptr || FindStoredKind(ClassName) != nullptr;
}

// Answers null only for a class name that is neither native nor in the table; ReadGraphic then
// decides whether that is an error.
std::unique_ptr<TGraphic> RVCreateGraphic(const AnsiString& ClassName, const AnsiString& Bytes) {
  if (auto g = NewNativeGraphic(ClassName)) {
    // Pictures saved without their body arrive like this and become an empty picture of their
    // class.
    if (Bytes.empty()) return g;
    TMemoryStream m;
    m.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    m.SetPosition(0);
    try {
      g->LoadFromStream(m);
      return g;
    } catch (const std::exception&) {
      // Damaged bytes of a known kind are kept as they are, to lose nothing.
      return std::make_unique<TRVStoredGraphic>(ClassName, Bytes);
    }
  }
  if (FindStoredKind(ClassName)) return std::make_unique<TRVStoredGraphic>(ClassName, Bytes);
  return nullptr;
}

AnsiString RVGraphicBytes(const TGraphic& Graphic) {
  if (auto* s = dynamic_cast<const TRVStoredGraphic*>(&Graphic)) return s->Bytes();
  if (Graphic.Empty()) return AnsiString();
  TMemoryStream m;
  Graphic.SaveToStream(m);
  return AnsiString(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

std::unique_ptr<TGraphic> RVCloneGraphic(const TGraphic& Graphic) {
  // A stored graphic is rebuilt from its name and bytes, since NewNativeGraphic can't make one.
  // This also keeps damaged data of a native class in its stored form.
  if (auto* s = dynamic_cast<const TRVStoredGraphic*>(&Graphic))
    return std::make_unique<TRVStoredGraphic>(s->StoredClassName(), s->Bytes());
  auto copy = NewNativeGraphic(Graphic.ClassName());
  if (!copy) throw EInvalidGraphic("Unknown picture kind " + Graphic.ClassName());
  copy->Assign(&Graphic);
  return copy;
}
