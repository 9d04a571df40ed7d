// JPEG pictures. A picture read from a stream keeps the bytes it was read
// from, so saving it again writes them unchanged (no second lossy pass); a
// picture made from a bitmap is encoded on saving (or on Compress) with the
// quality and progressive setting it has then.
#pragma once

#include "platform/vcl/Graphics.h"

class TJPEGImage : public TAlphaGraphic {
  VX_CLASS(TJPEGImage, TAlphaGraphic)
  TJPEGImage();
  ~TJPEGImage() override;

  // Takes a TJPEGImage (bytes and settings) or any bitmap-like graphic
  // (TBitmap, TPngImage): the latter is encoded afresh.
  void Assign(const TPersistent* Source) override;
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;

  // 1 to 100; default 90.
  Integer CompressionQuality() const noexcept { return FQuality; }
  void SetCompressionQuality(Integer Value);
  bool ProgressiveEncoding() const noexcept { return FProgressive; }
  void SetProgressiveEncoding(bool Value);
  // Encodes the current image with the current settings now.
  void Compress();

  // Raises EInvalidGraphic when the bytes are not a JPEG picture.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;

  // A copy as a 24-bit bitmap.
  void AssignToBitmap(TBitmap& Dest) const;

private:
  void Encode() const;
  Integer FQuality = 90;
  bool FProgressive = false;
  // The encoded form; empty while the image changed since it was made.
  mutable AnsiString FBytes;
};
