/*
 * Holds a picture in two forms: decoded pixels and, in FBytes, their JPEG encoding. Changes to the
 * pixels empty FBytes, and Encode fills it again only when saving or Compress asks for it. Loading
 * sets both at once.
 */
#include "platform/vcl/Jpeg.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

#include "platform/rtl/Streams.h"
#include "platform/vcl/Private.h"

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(const TPersistent* Source) {
  // This test must come before the one for TAlphaGraphic, the base class of TJPEGImage; there the
  // encoded bytes would be lost and the picture compressed a second time.
  if (auto* j = dynamic_cast<const TJPEGImage*>(Source)) {
    FImpl->Image = j->FImpl->Image;
    FBytes = j->FBytes;
    FQuality = j->FQuality;
    FProgressive = j->FProgressive;
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
    const_cast<TBitmap*>(b)->Canvas()->Flush();
    FImpl->Image = b->Impl()->Image.convertToFormat(QImage::Format_RGB32);
    FBytes.clear();
    Changed();
    return;
  }
  if (auto* a = dynamic_cast<const TAlphaGraphic*>(Source)) {
    // JPEG has no alpha: what is transparent becomes white, as it shows.
    QImage flat(a->Impl()->Image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
      // The inner block ends the painter before flat is handed on.
      QPainter p(&flat);
      p.drawImage(0, 0, a->Impl()->Image);
    }
    FImpl->Image = flat;
    FBytes.clear();
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TJPEGImage::SetWidth(Integer Value) {
  // Crops or widens without scaling; copy fills added columns with black.
  FImpl->Image = FImpl->Image.copy(0, 0, std::max(0, Value), Height());
  FBytes.clear();
  Changed();
}

void TJPEGImage::SetHeight(Integer Value) {
  FImpl->Image = FImpl->Image.copy(0, 0, Width(), std::max(0, Value));
  FBytes.clear();
  Changed();
}

void TJPEGImage::SetCompressionQuality(Integer Value) {
  Value = std::clamp(Value, 1, 100);
  if (Value == FQuality) return;
  // FBytes is left alone, so a new quality has no effect on a picture already encoded until
  // Compress or a change of pixels.
  FQuality = Value;
}

void TJPEGImage::SetProgressiveEncoding(bool Value) { FProgressive = Value; }

void TJPEGImage::Compress() {
  FBytes.clear();
  Encode();
}

void TJPEGImage::Encode() const {
  // With no picture FBytes stays empty, and SaveToStream then writes nothing.
  if (!FBytes.empty() || FImpl->Image.isNull()) return;
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setQuality(FQuality);
  writer.setProgressiveScanWrite(FProgressive);
  if (!writer.write(FImpl->Image)) throw EInvalidGraphic("JPEG image cannot be written");
  FBytes.assign(out.constData(), static_cast<std::size_t>(out.size()));
}

void TJPEGImage::LoadFromStream(TStream& Stream) {
  const QByteArray read = ReadGraphicBytes(Stream);
  AnsiString bytes(read.constData(), static_cast<std::size_t>(read.size()));
  QImage img;
  // Decoding goes into a local image, so a failure leaves the present picture and its bytes
  // untouched.
  if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPEG"))
    throw EInvalidGraphic("JPEG image is not valid");
  FImpl->Image = img.convertToFormat(QImage::Format_RGB32);
  FBytes = std::move(bytes);
  Changed();
}

void TJPEGImage::SaveToStream(TStream& Stream) const {
  Encode();
  if (!FBytes.empty()) Stream.WriteBuffer(FBytes.data(), static_cast<Int64>(FBytes.size()));
}

void TJPEGImage::AssignToBitmap(TBitmap& Dest) const {
  Dest.SetPixelFormat(pf24bit);
  Dest.Assign(this);
  Dest.SetPixelFormat(pf24bit);
}
