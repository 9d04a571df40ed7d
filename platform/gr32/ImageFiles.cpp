// TBitmap32::LoadFromFile: image files of every format the platform's image
// plugins decode. Image files come from outside (mail attachments, any file
// of the disk), so the size a header claims is checked before decoding.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Format.h"

namespace {

[[noreturn]] void Refuse(const AnsiString& FileName, const AnsiString& Why) {
  throw EInvalidGraphic("Cannot load the image file \"" + FileName + "\": " + Why);
}

void CheckSize(const AnsiString& FileName, const QSize& Size) {
  if (!Size.isValid()) return;
  if (Size.width() <= 0 || Size.height() <= 0) Refuse(FileName, "the image has no pixels");
  const Int64 pixels = static_cast<Int64>(Size.width()) * Size.height();
  if (pixels > kMaxImagePixels)
    Refuse(FileName, Format("the image claims %d x %d pixels, more than the %d allowed",
                            {Size.width(), Size.height(), kMaxImagePixels}));
}

uint32_t Le32(const QByteArray& B, qsizetype At) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(B[At + i]);
  return v;
}

// Some decoders show what a cut-short file holds and fill the rest without
// failing; such files are found here, by their format's own structure.
bool CutShort(const QByteArray& Format, const QByteArray& Bytes) {
  if (Format == "bmp" && Bytes.size() >= 34) {
    // Uncompressed rows (BI_RGB, BI_BITFIELDS) have a known length.
    const uint32_t offset = Le32(Bytes, 10), compression = Le32(Bytes, 30);
    const Int64 w = static_cast<int32_t>(Le32(Bytes, 18)), h = static_cast<int32_t>(Le32(Bytes, 22));
    const Int64 bpp = static_cast<unsigned char>(Bytes[28]) | (static_cast<unsigned char>(Bytes[29]) << 8);
    if (compression != 0 && compression != 3) return false;
    const Int64 stride = (std::abs(w) * bpp + 31) / 32 * 4;
    return static_cast<Int64>(Bytes.size()) < Int64{offset} + stride * std::abs(h);
  }
  if (Format == "jpeg" || Format == "jpg") {
    // The end marker follows the last scan (inside a scan 0xFF is always
    // followed by 0 or a restart marker, so it cannot appear there).
    const qsizetype scan = Bytes.lastIndexOf(QByteArray("\xFF\xDA", 2));
    return scan < 0 || Bytes.indexOf(QByteArray("\xFF\xD9", 2), scan) < 0;
  }
  return false;
}

}  // namespace

void TBitmap32::LoadFromFile(const AnsiString& FileName) {
  SetSize(0, 0);
  const QString name = QString::fromUtf8(FileName.data(), static_cast<qsizetype>(FileName.size()));
  const QFileInfo info(name);
  if (!info.exists() || !info.isFile()) Refuse(FileName, "the file does not exist");
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) Refuse(FileName, file.errorString().toUtf8().toStdString());
  QByteArray bytes = file.readAll();
  file.close();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // The pack's own limit is the one that counts; the platform's (by bytes,
  // for the whole process) is set just above it while files are read, so
  // that it never refuses first with a vaguer text, and then put back.
  // Files may be read on several threads at once (thumbnails): the first
  // reader raises it, the last one puts it back.
  static std::mutex limitLock;
  static int readers = 0;
  static int savedLimit = 0;
  struct TAllocationLimit {
    TAllocationLimit() {
      std::lock_guard<std::mutex> guard(limitLock);
      if (readers++ == 0) {
        savedLimit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(static_cast<int>(kMaxImagePixels * 4 / (1024 * 1024)) + 64);
      }
    }
    ~TAllocationLimit() {
      std::lock_guard<std::mutex> guard(limitLock);
      if (--readers == 0) QImageReader::setAllocationLimit(savedLimit);
    }
  } limit;
  if (!reader.canRead()) Refuse(FileName, "not an image of a known format");
  // Several images (an icon's sizes): the largest, as icons are shown.
  const int count = reader.imageCount();
  if (count > 1) {
    int best = 0;
    Int64 bestPixels = -1;
    for (int i = 0; i < count; ++i) {
      if (!reader.jumpToImage(i)) break;
      const QSize s = reader.size();
      CheckSize(FileName, s);
      const Int64 p = s.isValid() ? static_cast<Int64>(s.width()) * s.height() : 0;
      if (p > bestPixels) {
        bestPixels = p;
        best = i;
      }
    }
    reader.jumpToImage(best);
  }
  CheckSize(FileName, reader.size());
  if (CutShort(reader.format(), bytes)) Refuse(FileName, "the file is cut short");
  QImage image;
  if (!reader.read(&image) || image.isNull()) Refuse(FileName, reader.errorString().toUtf8().toStdString());
  CheckSize(FileName, image.size());
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) Refuse(FileName, "the image cannot be converted");
  const bool opaque = !image.hasAlphaChannel();
  SetSize(image.width(), image.height());
  for (Integer y = 0; y < Height(); ++y) {
    // Both are $AARRGGBB words in memory order B, G, R, A.
    const auto* s = reinterpret_cast<const TColor32*>(image.constScanLine(y));
    TColor32* d = ScanLine(y);
    std::memcpy(d, s, static_cast<std::size_t>(Width()) * sizeof(TColor32));
    if (opaque)
      for (Integer x = 0; x < Width(); ++x) d[x] |= 0xFF000000u;
  }
  Changed();
}
