/*
 * Renders the whole noteboard into a bitmap and saves it as one picture file, or as an HTML page
 * with a JPEG beside it. ExportImage paints the board, converts the image to the pixel format of
 * the chosen kind and encodes every file in memory before WriteWhole puts the first on disk. A
 * failure while encoding therefore leaves existing files untouched.
 */
#include "sections/noteboard/canvas/NoteboardExport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Jpeg.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"

AnsiString ColorToHtml(TColor Color) {
  // TColor holds red in its lowest byte, so the bytes are written low to high: 0x00FF8000 becomes
  // #0080FF. Eight characters hold the seven of the text and the closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(Color & 0xFF),
                static_cast<unsigned>((Color >> 8) & 0xFF), static_cast<unsigned>((Color >> 16) & 0xFF));
  return text;
}

namespace {

// The name part after the folder, and where its extension begins (npos
// without one).
std::size_t ExtensionStart(const AnsiString& FileName) {
  const std::size_t slash = FileName.rfind(PathDelim);
  const std::size_t nameStart = slash == AnsiString::npos ? 0 : slash + 1;
  const std::size_t dot = FileName.rfind('.');
  // A dot in a folder name is no extension: in "/a.b/board" the dot is at 2 and the name starts at
  // 5, so npos is answered.
  return dot == AnsiString::npos || dot < nameStart ? AnsiString::npos : dot;
}

AnsiString WithoutExtension(const AnsiString& FileName) {
  const std::size_t dot = ExtensionStart(FileName);
  return dot == AnsiString::npos ? FileName : FileName.substr(0, dot);
}

const char* KindExtension(Integer Kind) {
  switch (Kind) {
    case ekBitmap32:
    case ekBitmap8:
    case ekBitmap4: return ".bmp";
    case ekPngAlpha:
    case ekPng:
    case ekPngPalette: return ".png";
    case ekHtmlPage: return ".html";
    default: return ".jpg";
  }
}

// A file name is outside text in the page: markup characters in it must
// not become markup.
AnsiString HtmlEscaped(const AnsiString& Text) {
  AnsiString out;
  for (const char c : Text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  return out;
}

AnsiString StreamBytes(TMemoryStream& Stream) {
  return AnsiString(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.GetSize()));
}

AnsiString GraphicBytes(const TGraphic& Graphic) {
  TMemoryStream stream;
  Graphic.SaveToStream(stream);
  return StreamBytes(stream);
}

AnsiString JpegBytes(const TBitmap& Image, Integer Quality, bool Progressive) {
  TJPEGImage jpeg;
  jpeg.SetCompressionQuality(Quality);
  jpeg.SetProgressiveEncoding(Progressive);
  jpeg.Assign(&Image);
  jpeg.Compress();
  return GraphicBytes(jpeg);
}

// The image after a JPEG of quality 100, as the palette kinds take it.
void ThroughJpeg(TBitmap& Image) {
  TMemoryStream stream;
  const AnsiString bytes = JpegBytes(Image, 100, false);
  stream.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  // Writing leaves the position at the end, so without going back to 0 the decoder would find
  // nothing to read.
  stream.SetPosition(0);
  TJPEGImage decoded;
  decoded.LoadFromStream(stream);
  decoded.AssignToBitmap(Image);
}

AnsiString PngBytes(const TBitmap& Image) {
  TPngImage png;
  png.SetCompressionLevel(9);
  png.SetFilters(pngfNone);
  png.Assign(&Image);
  return GraphicBytes(png);
}

// The bytes land under the name whole or not at all: written beside it,
// then renamed over it.
void WriteWhole(const AnsiString& FileName, const AnsiString& Bytes) {
  const std::filesystem::path target(FileName);
  // The partial file lies in the target's own folder, which keeps the rename within one file
  // system.
  std::filesystem::path partial = target;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    out.close();
    // The state is tested after close, because buffered bytes may fail only when they are flushed;
    // a failed open or write shows up here too. The removal reports into an error code so that it
    // cannot replace the exception thrown next.
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw EWriteError("Cannot write the file " + FileName);
    }
  }
  std::error_code failed;
  std::filesystem::rename(partial, target, failed);
  if (failed) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw EWriteError("Cannot write the file " + FileName + ": " + failed.message());
  }
}

class TBusyCursor {
public:
  TBusyCursor() {
    if (Screen != nullptr) Screen->SetCursor(crHourGlass);
  }
  ~TBusyCursor() {
    // The destructor also runs when encoding or writing throws. It sets the default cursor, not
    // the one shown before.
    if (Screen != nullptr) Screen->SetCursor(crDefault);
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

AnsiString ExportFileName(Integer Kind, const AnsiString& FileName) {
  return WithoutExtension(FileName) + KindExtension(Kind);
}

void TNoteboard::ExportImage(Integer Kind, const AnsiString& FileName) {
  // The range test relies on ekJpeg being the lowest kind and ekHtmlPage the highest; a new kind
  // has to lie between them.
  if (Kind < ekJpeg || Kind > ekHtmlPage) throw Exception("Unknown picture kind " + std::to_string(Kind));
  UpdateExtent();
  SetHorzPosition(0);
  SetVertPosition(0);
  // An empty board ends here without a file or an error, though its scroll position has already
  // been set to 0,0.
  if (ExtentWidth() <= 0 || ExtentHeight() <= 0) return;
  TBitmap32 rendered;
  rendered.SetSize(ExtentWidth(), ExtentHeight());
  PaintBoard(rendered, false, false);

  TBusyCursor busy;
  TBitmap image;
  rendered.AssignTo(&image);
  // The files and their bytes, all encoded before the first is written.
  std::vector<std::pair<AnsiString, AnsiString>> files;
  const AnsiString target = ExportFileName(Kind, FileName);
  try {
    switch (Kind) {
      case ekBitmap32: files.emplace_back(target, GraphicBytes(image)); break;
      case ekBitmap8:
      case ekBitmap4:
        // The JPEG pass comes before the palette reduction, so the colours are reduced from the
        // decoded JPEG image.
        ThroughJpeg(image);
        image.SetPixelFormat(Kind == ekBitmap8 ? pf8bit : pf4bit);
        files.emplace_back(target, GraphicBytes(image));
        break;
      case ekPngAlpha: files.emplace_back(target, PngBytes(image)); break;
      case ekPng:
        image.SetPixelFormat(pf24bit);
        files.emplace_back(target, PngBytes(image));
        break;
      case ekPngPalette:
        image.SetPixelFormat(pf8bit);
        files.emplace_back(target, PngBytes(image));
        break;
      case ekHtmlPage: {
        // The picture takes the page's name, "plan.html" with "plan.jpg", and replaces a file
        // already called that. The page refers to it by bare name, so the two must stay in the
        // same folder.
        const AnsiString jpegName = ExportFileName(ekJpeg, FileName);
        const AnsiString title = WithoutExtension(ExtractFileName(FileName));
        files.emplace_back(target, "<HTML><HEAD><TITLE>" + HtmlEscaped(title) + "</TITLE></HEAD><BODY bgcolor=\"" +
                                       ColorToHtml(clWhite) + "\"><img src=\"" +
                                       HtmlEscaped(ExtractFileName(jpegName)) + "\"></BODY></HTML>");
        files.emplace_back(jpegName, JpegBytes(image, 75, true));
        break;
      }
      default: files.emplace_back(target, JpegBytes(image, 75, true)); break;
    }
  } catch (const std::exception& E) {
    // Every encoding failure becomes an EWriteError naming the target. WriteWhole runs outside
    // this try, so its own messages are not wrapped again.
    throw EWriteError("Cannot export the noteboard to " + target + ": " + E.what());
  }
  for (const auto& [name, bytes] : files) WriteWhole(name, bytes);
}
