// GIF pictures, animated ones with all their frames. The bytes read are kept
// and written back unchanged; the first frame is what Draw shows. There is no
// GIF encoder here: a GIF made from another graphic cannot be saved.
#pragma once

#include <vector>

#include "platform/vcl/Graphics.h"

class TGIFImage : public TAlphaGraphic {
  VX_CLASS(TGIFImage, TAlphaGraphic)
  TGIFImage();
  ~TGIFImage() override;

  void Assign(const TPersistent* Source) override;
  // A GIF's size is its frames'.
  void SetWidth(Integer Value) override;
  void SetHeight(Integer Value) override;

  // Raises EInvalidGraphic when the bytes are not a GIF picture.
  void LoadFromStream(TStream& Stream) override;
  // Raises EInvalidGraphic for a picture that was not read from GIF bytes.
  void SaveToStream(TStream& Stream) const override;

  Integer FrameCount() const noexcept { return static_cast<Integer>(FDelays.size()); }
  // The delay before the next frame, in milliseconds.
  Integer FrameDelay(Integer Index) const;
  // Frame Index (0-based) as a 32-bit bitmap with alpha.
  void FrameToBitmap(Integer Index, TBitmap& Dest) const;

private:
  AnsiString FBytes;
  std::vector<Integer> FDelays;
};
