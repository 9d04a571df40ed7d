// PNG files whose compression level and row filters the caller chooses,
// which the platform's own writer does not let one set.
#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/vcl/Graphics.h"
#include "platform/vcl/Private.h"

namespace {

// Encodes a QImage as PNG bytes in memory through libpng. EncodePngTuned turns the image into
// 8-bit palette, RGB or RGBA rows and owns them along with the palette, while WritePng makes the
// libpng calls and collects the output through TPngSink. The split matters because libpng reports
// errors by longjmp, which would skip C++ destructors. A failure comes back as false and is thrown
// as EInvalidGraphic only after libpng's structures are freed.
struct TPngSink {
  QByteArray* Out;
};

void WriteToSink(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(Png));
  sink->Out->append(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Length));
}

void FlushSink(png_structp) {}

// Everything libpng may jump out of lives here, with nothing to destroy on
// the way: the rows and the palette are made by the caller.
bool WritePng(QByteArray& Out, int Width, int Height, int ColorType, png_bytep* Rows, const png_color* Palette,
              int PaletteCount, int Level, int Filters) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  TPngSink sink{&Out};
  // Returns 0 at first; a libpng error in the calls below comes back here with a nonzero value. It
  // must stand before them, or the jump would have no target.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, WriteToSink, FlushSink);
  // A negative Level keeps libpng's default compression.
  if (Level >= 0) png_set_compression_level(png, Level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, Filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8, ColorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (ColorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, Palette, PaletteCount);
  png_write_info(png, info);
  png_write_image(png, Rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

QByteArray EncodePngTuned(const QImage& Image, int Level, unsigned char Filters) {
  if (Image.isNull()) throw EInvalidGraphic("PNG image is empty");
  const int w = Image.width(), h = Image.height();
  int colorType = PNG_COLOR_TYPE_RGB;
  QImage rows;
  std::vector<png_color> palette;
  if (Image.format() == QImage::Format_Indexed8) {
    colorType = PNG_COLOR_TYPE_PALETTE;
    rows = Image;
    for (const QRgb c : Image.colorTable())
      palette.push_back({static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)),
                         static_cast<png_byte>(qBlue(c))});
    // PNG requires at least one palette entry, and with none the size() - 1 used below would wrap
    // around.
    if (palette.empty()) palette.push_back({0, 0, 0});
    if (palette.size() > 256) palette.resize(256);
  } else if (Image.hasAlphaChannel()) {
    colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rows = Image.convertToFormat(QImage::Format_RGBA8888);
  } else {
    rows = Image.convertToFormat(QImage::Format_RGB888);
  }
  std::vector<png_bytep> rowPointers(static_cast<std::size_t>(h));
  // The non-const scanLine makes rows detach from Image, with which it shares pixels in the
  // indexed case. The index correction below therefore leaves the caller's image alone: with 16
  // colours, index 20 becomes 15 in the copy.
  for (int y = 0; y < h; ++y) rowPointers[static_cast<std::size_t>(y)] = rows.scanLine(y);
  // A palette index beyond the palette would make a file no reader takes.
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rowPointers[static_cast<std::size_t>(y)][x] >= palette.size())
          rowPointers[static_cast<std::size_t>(y)][x] = static_cast<png_byte>(palette.size() - 1);
  QByteArray out;
  if (!WritePng(out, w, h, colorType, rowPointers.data(), palette.data(), static_cast<int>(palette.size()), Level,
                Filters))
    throw EInvalidGraphic("PNG image cannot be written");
  return out;
}
