/*
 * Shrinks pictures to record thumbnails, turns them into JPEG bytes and back, and takes a picture
 * from part of the desktop. On its way to storage a picture goes through MakeThumbnail,
 * ThumbnailJpeg and JpegBytes; JpegFromBytes leads back to an image. CaptureDesktopPicture only
 * fills a bitmap, and fitting that to thumbnail size is a separate call.
 */
#include "sections/records/RecordThumbnails.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

#include "controls/uluDynaMess.h"
#include "platform/desktop/ScreenCapture.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"

namespace {
// Sets the rounding mode for this one call and then puts the caller's back, so the result does not
// depend on the mode in force: 2.5 gives 2 and 3.5 gives 4.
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
    // Working in double keeps the fraction for the rounding: 1920 x 1080 gives 1080 * 128 / 1920 =
    // 72.
    OutH = ThumbRoundHalfEven(static_cast<double>(H) * ThumbnailSide / W);
  } else {
    OutH = ThumbnailSide;
    OutW = ThumbRoundHalfEven(static_cast<double>(W) * ThumbnailSide / H);
  }
  // A sliver keeps one pixel rather than vanishing.
  if (OutW < 1) OutW = 1;
  // 1000 x 3 scales to a height of 0.384, which rounds to 0 and is raised to 1 here.
  if (OutH < 1) OutH = 1;
}

std::unique_ptr<TBitmap> MakeThumbnail(const TBitmap& Source, Integer MaxSourceWidth) {
  const Integer w = Source.Width(), h = Source.Height();
  if (w <= 0 || h <= 0 || w > MaxSourceWidth) return nullptr;
  auto result = std::make_unique<TBitmap>();
  Integer tw = 0, th = 0;
  ThumbnailSize(w, h, tw, th);
  // Equal sizes mean that both sides already fit, so the picture is copied without resampling.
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
  // The size test comes first because both bytes are indexed. Where char is signed, 0xFF would
  // read as -1 without the cast and not match.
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
    // The two-byte test lets damaged data through, so a load that throws also ends as nullptr.
    jpeg->LoadFromStream(stream);
  } catch (const std::exception&) {
    return nullptr;
  }
  return jpeg;
}

bool AskDesktopCapture(bool& Minimise) {
  static constexpr char16_t question[] =
      u"Click on the \"Capture\" button, to mark and take a section of your screen into your editor. \r\n\r\nA "
      u"small cross will appear. \r\nClick and drag the mouse over the area of your screen you want to capture.";
  return AskMinimiseQuestion(Minimise, mkConfirmation, question, "", u"&Capture", u"&Cancel") == mrYes;
}

bool CaptureDesktopArea(TBitmap& Picture, WideString& Reason) {
  AnsiString png;
  if (!CaptureScreenArea(png, Reason)) return false;
  try {
    TMemoryStream stream;
    stream.WriteBuffer(png.data(), static_cast<Int64>(png.size()));
    stream.SetPosition(0);
    TPngImage image;
    image.LoadFromStream(stream);
    Picture.Assign(&image);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool CaptureDesktopPicture(const TDesktopCapture& With, bool& Minimise, TBitmap& Picture, WideString& Reason) {
  // An empty Ask or Capture falls back to the desktop version. The question runs before Minimise
  // is read, since it may change the setting.
  if (!(With.Ask ? With.Ask(Minimise) : AskDesktopCapture(Minimise))) return false;
  static const char* const hidden[] = {"TBrowserWinForm", "TContactEditorForm", "TTaskEditorForm", "TURLForm",
                                       "TVaultItemForm",  "TPlannerEventForm",  "TJotletForm"};
  std::vector<TCustomForm*> minimised;
  if (Minimise)
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* form = Screen->Forms(i);
      const bool listed = std::any_of(std::begin(hidden), std::end(hidden),
                                      [form](const char* name) { return form->ClassName() == name; });
      // Forms that are hidden or already minimised are not recorded, so the loop after the capture
      // does not bring them up.
      if (listed && form->Visible() && form->WindowState() != wsMinimized) {
        form->SetWindowState(wsMinimized);
        minimised.push_back(form);
      }
    }
  // The result is held back so that the recorded forms also return after a capture that reports
  // failure.
  const bool taken = With.Capture ? With.Capture(Picture, Reason) : CaptureDesktopArea(Picture, Reason);
  for (TCustomForm* form : minimised) {
    form->SetWindowState(wsNormal);
    form->Show();
  }
  return taken;
}
