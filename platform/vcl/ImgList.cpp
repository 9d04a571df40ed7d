/*
 * Keeps the list's pictures as separate QImages, one per index, in 32-bit form with alpha. The
 * adding methods turn bitmaps into such cells and make masked pixels transparent there, so drawing
 * needs no mask. Drawing by index ends in the virtual DoDraw, also when an icon is made for Qt.
 * The methods that alter the images finish with Change, which reports to OnChange.
 */
#include "platform/vcl/ImgList.h"

#include <vector>

#include "platform/vcl/Private.h"

struct TImageListImpl {
  std::vector<QImage> Images;
};

TCustomImageList::TCustomImageList(TComponent* AOwner)
    : TComponent(AOwner), FImpl(std::make_unique<TImageListImpl>()) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::SetWidth(Integer Value) { SetSize(Value, FHeight); }
void TCustomImageList::SetHeight(Integer Value) { SetSize(FWidth, Value); }

// Both sides are kept at 1 or more, since Add and AddMasked step through a picture by FWidth and
// would never finish with 0. Setting the present size again returns early and keeps the images.
void TCustomImageList::SetSize(Integer W, Integer H) {
  if (W == FWidth && H == FHeight) return;
  FWidth = std::max(1, W);
  FHeight = std::max(1, H);
  Clear();
}

Integer TCustomImageList::Count() const { return static_cast<Integer>(FImpl->Images.size()); }

namespace {
QImage ImageOf(TBitmap* B) {
  B->Canvas()->Flush();
  const QImage& img = B->Impl()->Image;
  if (B->PixelFormat() == pf32bit && B->AlphaFormat() != afIgnored) return img.convertToFormat(QImage::Format_ARGB32);
  // Going through RGB32 first discards the alpha channel, so a bitmap without meaningful alpha
  // comes out fully opaque.
  return img.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

Integer TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (Image == nullptr || Image->Empty()) return -1;
  QImage img = ImageOf(Image);
  if (Mask != nullptr && !Mask->Empty()) {
    const QImage m = ImageOf(Mask);
    for (int y = 0; y < img.height() && y < m.height(); ++y)
      for (int x = 0; x < img.width() && x < m.width(); ++x)
        if ((m.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) img.setPixel(x, y, 0);
  }
  const Integer first = Count();
  // Only whole strips are taken: with FWidth 16 a picture 40 wide gives images at x 0 and 16, and
  // the last 8 columns are dropped. A picture narrower than 16 still gives one, which copy fills
  // up with transparent pixels.
  for (int x = 0; x + FWidth <= std::max(img.width(), FWidth); x += FWidth) {
    FImpl->Images.push_back(img.copy(x, 0, FWidth, FHeight));
    if (img.width() <= FWidth) break;
  }
  Change();
  return first;
}

Integer TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  if (Image == nullptr || Image->Empty()) return -1;
  QImage img = ImageOf(Image);
  const QRgb key = vcl::ToQColor(MaskColor).rgb() & 0xFFFFFF;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == key) img.setPixel(x, y, 0);
  const Integer first = Count();
  // A partial last strip counts here: 40 wide at FWidth 16 gives three images, the third with 8
  // transparent columns.
  for (int x = 0; x < img.width(); x += FWidth) FImpl->Images.push_back(img.copy(x, 0, FWidth, FHeight));
  Change();
  return first;
}

Integer TCustomImageList::AddImage(const TPngImage& Image) {
  if (Image.Empty()) return -1;
  // Stretched to the list's size without keeping proportions and not cut into strips, so one call
  // adds one image.
  FImpl->Images.push_back(Image.Impl()->Image.convertToFormat(QImage::Format_ARGB32).scaled(FWidth, FHeight));
  Change();
  return Count() - 1;
}

void TCustomImageList::Delete(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(FImpl->Images.size())) return;
  FImpl->Images.erase(FImpl->Images.begin() + Index);
  Change();
}

void TCustomImageList::Clear() {
  FImpl->Images.clear();
  Change();
}

bool TCustomImageList::GetBitmap(Integer Index, TBitmap* Image) const {
  if (Image == nullptr || Index < 0 || Index >= static_cast<Integer>(FImpl->Images.size())) return false;
  Image->SetPixelFormat(pf32bit);
  Image->SetSize(0, 0);
  Image->SetSize(FWidth, FHeight);
  Image->Canvas()->Flush();
  Image->Impl()->Image = FImpl->Images[static_cast<std::size_t>(Index)].copy();
  Image->SetAlphaFormat(afDefined);
  return true;
}

void TCustomImageList::Draw(TCanvas* Canvas, Integer X, Integer Y, Integer Index, bool Enabled) {
  if (Canvas == nullptr) return;
  DoDraw(Index, Canvas, X, Y, ILD_NORMAL, Enabled);
}

void TCustomImageList::DoDraw(Integer Index, TCanvas* Canvas, Integer X, Integer Y, Cardinal, bool Enabled) {
  if (Index < 0 || Index >= static_cast<Integer>(FImpl->Images.size())) return;
  TPngImage png;
  png.Impl()->Image = FImpl->Images[static_cast<std::size_t>(Index)];
  png.DrawBlended(Canvas, X, Y, Enabled ? 255 : 128);
}

void TCustomImageList::Change() {
  if (OnChange) OnChange(this);
}

QIcon vcl::ImageListIcon(TCustomImageList* List, Integer Index) {
  if (List == nullptr || Index < 0 || Index >= List->Count()) return QIcon();
  TBitmap b;
  b.SetPixelFormat(pf32bit);
  b.SetSize(List->Width(), List->Height());
  b.SetAlphaFormat(afDefined);
  // Goes through Draw rather than the stored image, so that a descendant's own DoDraw also
  // supplies the icons.
  List->Draw(b.Canvas(), 0, 0, Index);
  b.Canvas()->Flush();
  return QIcon(QPixmap::fromImage(b.Impl()->Image));
}
