// Image lists: equally sized images drawn by index. Every control of the
// layer draws list images through the virtual DoDraw, so a descendant that
// stores its images otherwise (PNG with alpha) draws everywhere.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Graphics.h"

constexpr Cardinal ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1, ILD_MASK = 0x10;

struct TImageListImpl;

class TCustomImageList : public TComponent {
  VX_CLASS(TCustomImageList, TComponent)
  explicit TCustomImageList(TComponent* AOwner);
  ~TCustomImageList() override;

  Integer Width() const noexcept { return FWidth; }
  Integer Height() const noexcept { return FHeight; }
  // Changing the size empties the list.
  void SetWidth(Integer Value);
  void SetHeight(Integer Value);
  void SetSize(Integer W, Integer H);
  virtual Integer Count() const;

  // Adds an image; Mask (optional) is white where the image is transparent.
  // Images wider than Width add one image per Width-wide strip. Returns the
  // index of the first image added.
  Integer Add(TBitmap* Image, TBitmap* Mask);
  // Adds an image whose MaskColor pixels are transparent.
  Integer AddMasked(TBitmap* Image, TColor MaskColor);
  // Adds an image with its own alpha (a PNG).
  Integer AddImage(const TPngImage& Image);
  void Delete(Integer Index);
  virtual void Clear();
  bool GetBitmap(Integer Index, TBitmap* Image) const;

  // Draws image Index at (X, Y); a disabled image is drawn faded.
  void Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled = true);

  TNotifyEvent OnChange;

protected:
  virtual void DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Cardinal Style, bool Enabled);
  void Change();

private:
  std::unique_ptr<TImageListImpl> FImpl;
  Integer FWidth = 16;
  Integer FHeight = 16;
};

class TImageList : public TCustomImageList {
  VX_CLASS(TImageList, TCustomImageList)
  using TCustomImageList::TCustomImageList;
};
