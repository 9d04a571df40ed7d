// The small pictures the bookmark and resource editors keep with a record:
// at most 128 by 128 pixels, stored as a progressive JPEG in ThumbImage.
// One rule for both editors, so that a picture taken in one looks the same
// in the other and in the card view.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/Strings.h"

class TBitmap;
class TJPEGImage;

inline constexpr Integer ThumbnailSide = 128;
// Wider pictures are not taken (their height is not limited); the resource
// editor takes picture files up to 4,000 pixels wide.
inline constexpr Integer ThumbnailMaxSourceWidth = 2000;
inline constexpr Integer ThumbnailMaxFileWidth = 4000;

// The size a picture of W x H gets: unchanged when both fit, else the longer
// side 128 and the other scaled, rounded half to even.
void ThumbnailSize(Integer W, Integer H, Integer& OutW, Integer& OutH);
// The picture fitted to the thumbnail (a linear resampling when it shrinks);
// nullptr for an empty picture or one wider than MaxSourceWidth.
std::unique_ptr<TBitmap> MakeThumbnail(const TBitmap& Source, Integer MaxSourceWidth = ThumbnailMaxSourceWidth);
// The thumbnail as the stored JPEG: progressive, at Quality (1 to 100).
std::unique_ptr<TJPEGImage> ThumbnailJpeg(const TBitmap& Thumbnail, Integer Quality);
AnsiString JpegBytes(const TJPEGImage& Jpeg);
// A stored value counts as a picture only when it starts FF D8.
bool IsStoredJpeg(const AnsiString& Bytes);
// The stored bytes read back; nullptr when they are no JPEG.
std::unique_ptr<TJPEGImage> JpegFromBytes(const AnsiString& Bytes);

// "Capture Part of Desktop" of both editors. Ask puts the question (its
// check box is the setting "MinimiseOnScreenCapture", held in Minimise);
// with the setting on, the open browser windows, contact, task, bookmark,
// vault entry and planner event editors and sticky notes are minimised while
// Capture lets the user mark an area, and shown again afterwards. False
// when the question was declined or the capture failed (Reason says why when
// the capture knows).
struct TDesktopCapture {
  std::function<bool(bool& Minimise)> Ask;
  std::function<bool(TBitmap& Picture, WideString& Reason)> Capture;
};
bool CaptureDesktopPicture(const TDesktopCapture& With, bool& Minimise, TBitmap& Picture, WideString& Reason);
// The question's own Ask: the confirmation with "&Capture" and "&Cancel".
bool AskDesktopCapture(bool& Minimise);
// The platform's area capture as a bitmap.
bool CaptureDesktopArea(TBitmap& Picture, WideString& Reason);
