/*
 * Reads GIF bytes through Qt's image reader and keeps three things in step: the first frame as the
 * picture, one delay per frame, and the raw bytes. Later frames are not stored as images; they are
 * decoded again from the bytes when asked for. The delay list also serves as the frame count, so
 * whatever replaces the picture must replace all three.
 */
#include "platform/vcl/GifImage.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

#include "platform/rtl/Streams.h"
#include "platform/vcl/Private.h"

namespace {

struct TGifFrames {
  std::vector<QImage> Images;
  std::vector<Integer> Delays;
};

// The byte array wraps Bytes without copying, so Bytes must stay alive and unchanged until the
// reader is done. Data that fails part way keeps the frames read before it.
TGifFrames DecodeGif(const AnsiString& Bytes) {
  QByteArray data = QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "GIF");
  TGifFrames frames;
  // Bounded by the input: every frame of a GIF takes bytes of its own.
  for (;;) {
    QImage img = reader.read();
    if (img.isNull()) break;
    frames.Images.push_back(img.convertToFormat(QImage::Format_ARGB32));
    // A negative delay is stored as 0.
    frames.Delays.push_back(std::max(0, reader.nextImageDelay()));
    if (!reader.supportsAnimation() || frames.Images.size() > Bytes.size()) break;
  }
  return frames;
}

}  // namespace

TGIFImage::TGIFImage() = default;
TGIFImage::~TGIFImage() = default;

void TGIFImage::Assign(const TPersistent* Source) {
  if (auto* g = dynamic_cast<const TGIFImage*>(Source)) {
    FImpl->Image = g->FImpl->Image;
    FBytes = g->FBytes;
    FDelays = g->FDelays;
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
    const_cast<TBitmap*>(b)->Canvas()->Flush();
    FImpl->Image = b->Impl()->Image.convertToFormat(QImage::Format_ARGB32);
    // The old bytes no longer match the picture; the single 0 delay makes FrameCount 1.
    FBytes.clear();
    FDelays.assign(1, 0);
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TGIFImage::SetWidth(Integer) {}
void TGIFImage::SetHeight(Integer) {}

void TGIFImage::LoadFromStream(TStream& Stream) {
  const QByteArray read = ReadGraphicBytes(Stream);
  AnsiString bytes(read.constData(), static_cast<std::size_t>(read.size()));
  TGifFrames frames = DecodeGif(bytes);
  // Thrown before any member changes, so a failed load keeps the previous picture.
  if (frames.Images.empty()) throw EInvalidGraphic("GIF image is not valid");
  FImpl->Image = frames.Images.front();
  FDelays = std::move(frames.Delays);
  FBytes = std::move(bytes);
  Changed();
}

void TGIFImage::SaveToStream(TStream& Stream) const {
  if (FBytes.empty()) {
    if (FImpl->Image.isNull()) return;
    throw EInvalidGraphic("GIF image has no GIF data to write");
  }
  Stream.WriteBuffer(FBytes.data(), static_cast<Int64>(FBytes.size()));
}

Integer TGIFImage::FrameDelay(Integer Index) const {
  if (Index < 0 || Index >= FrameCount()) return 0;
  return FDelays[static_cast<std::size_t>(Index)];
}

void TGIFImage::FrameToBitmap(Integer Index, TBitmap& Dest) const {
  if (Index < 0 || Index >= FrameCount()) throw EInvalidGraphic("GIF frame index out of range");
  // Every call decodes all frames again. With no bytes, as after assigning a bitmap, index 0 falls
  // back to the held picture.
  TGifFrames frames = DecodeGif(FBytes);
  TGIFImage one;
  one.FImpl->Image = Index < static_cast<Integer>(frames.Images.size()) ? frames.Images[static_cast<std::size_t>(Index)]
                                                                       : FImpl->Image;
  Dest.SetPixelFormat(pf32bit);
  Dest.Assign(&one);
}
