// The picture classes a document may hold, by class name: the window layer's
// graphics (bitmap, PNG, JPEG, GIF, icon), formats read through the image
// plug-ins (TIFF, Targa, WebP, PPM), and formats nothing here decodes, which
// keep their bytes and class name and draw as the invalid-picture image.
#pragma once

#include <memory>

#include "platform/vcl/Graphics.h"

// A picture kept as the bytes it was stored with. When a decoder here reads
// the kind, it draws the decoded image; otherwise it draws the invalid-picture
// image. Saving writes the bytes unchanged either way.
class TRVStoredGraphic : public TGraphic {
  VX_CLASS(TRVStoredGraphic, TGraphic)
  TRVStoredGraphic();
  TRVStoredGraphic(const AnsiString& AClassName, const AnsiString& ABytes);
  ~TRVStoredGraphic() override;

  void Assign(const TPersistent* Source) override;
  Integer Width() const override;
  Integer Height() const override;
  void SetWidth(Integer) override {}
  void SetHeight(Integer) override {}
  bool Empty() const override { return FBytes.empty(); }
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  void Draw(TCanvas* Canvas, const TRect& R) override;

  // The class name the picture was stored under.
  const AnsiString& StoredClassName() const noexcept { return FClassName; }
  const AnsiString& Bytes() const noexcept { return FBytes; }
  // Whether a decoder here read the bytes.
  bool Decoded() const noexcept { return FDecoded != nullptr; }

private:
  void Decode();
  AnsiString FClassName;
  AnsiString FBytes;
  std::unique_ptr<TPngImage> FDecoded;
};

// The name a picture is stored under: the stored class name of a
// TRVStoredGraphic, otherwise the graphic's class name.
AnsiString RVGraphicClassName(const TGraphic& Graphic);

// Whether pictures of that class name can be read back.
bool RVGraphicClassKnown(const AnsiString& ClassName);

// A new picture of the named class read from Bytes. A known class whose bytes
// do not decode becomes a TRVStoredGraphic (nothing is lost); an unknown class
// gives nullptr.
std::unique_ptr<TGraphic> RVCreateGraphic(const AnsiString& ClassName, const AnsiString& Bytes);

// The graphic's stored bytes (SaveToStream).
AnsiString RVGraphicBytes(const TGraphic& Graphic);

// A copy of any picture, of the same class.
std::unique_ptr<TGraphic> RVCloneGraphic(const TGraphic& Graphic);
