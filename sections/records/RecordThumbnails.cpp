#include "sections/records/RecordThumbnails.h"

#include <cfenv>
#include <cmath>

#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"

namespace {
Integer ThumbRoundHalfEven(double Value) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(Value);
  std::fesetround(mode);
  return static_cast<Integer>(rounded);
}
}  // namespace

void ThumbnailSize(Integer W, Integer H, Integer& OutW, Integer& OutH) {
  OutW = W;
  OutH = H;
  if (W <= ThumbnailSide && H <= ThumbnailSide) return;
  if (W > H) {
    OutW = ThumbnailSide;
    OutH = ThumbRoundHalfEven(static_cast<double>(H) * ThumbnailSide / W);
  } else {
    OutH = ThumbnailSide;
    OutW = ThumbRoundHalfEven(static_cast<double>(W) * ThumbnailSide / H);
  }
  // A sliver keeps one pixel rather than vanishing.
  if (OutW < 1) OutW = 1;
  if (OutH < 1) OutH = 1;
}

std::unique_ptr<TBitmap> MakeThumbnail(const TBitmap& Source) {
  const Integer w = Source.Width(), h = Source.Height();
  if (w <= 0 || h <= 0 || w > ThumbnailMaxSourceWidth) return nullptr;
  auto result = std::make_unique<TBitmap>();
  Integer tw = 0, th = 0;
  ThumbnailSize(w, h, tw, th);
  if (tw == w && th == h) {
    result->Assign(&Source);
    return result;
  }
  TBitmap32 from;
  from.Assign(&Source);
  from.SetStretchFilter(sfLinear);
  TBitmap32 to;
  to.SetSize(tw, th);
  from.DrawTo(to, TRect{0, 0, tw, th});
  result->Assign(&to);
  return result;
}

std::unique_ptr<TJPEGImage> ThumbnailJpeg(const TBitmap& Thumbnail, Integer Quality) {
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->SetCompressionQuality(Quality);
  jpeg->SetProgressiveEncoding(true);
  jpeg->Assign(&Thumbnail);
  jpeg->Compress();
  return jpeg;
}

AnsiString JpegBytes(const TJPEGImage& Jpeg) {
  TMemoryStream stream;
  Jpeg.SaveToStream(stream);
  AnsiString bytes(static_cast<std::size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

bool IsStoredJpeg(const AnsiString& Bytes) {
  return Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFF &&
         static_cast<unsigned char>(Bytes[1]) == 0xD8;
}

std::unique_ptr<TJPEGImage> JpegFromBytes(const AnsiString& Bytes) {
  if (!IsStoredJpeg(Bytes)) return nullptr;
  auto jpeg = std::make_unique<TJPEGImage>();
  TMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  stream.SetPosition(0);
  try {
    jpeg->LoadFromStream(stream);
  } catch (const std::exception&) {
    return nullptr;
  }
  return jpeg;
}
