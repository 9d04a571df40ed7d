/*
 * Carries Windows-style drawing over to Qt: fonts, pens and brushes hold plain values, a canvas
 * turns them into QPainter calls, and the picture classes keep their pixels in a QImage. A typical
 * canvas operation builds a PaintOp, which asks TCanvasImpl::Begin for a painter, sets origin and
 * clip, and restores the painter's state on leaving scope. On an image canvas that painter stays
 * open between operations, so code that reads or replaces the pixels must flush the canvas first.
 * Loading takes the rest of a stream as bytes, decodes them into a QImage and then reports the
 * change; saving encodes the image back into bytes.
 */
#include "platform/vcl/Graphics.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/Resources.h"
#include "platform/vcl/ScreenFonts.h"

// Rounds to the nearest integer, halves away from zero, by working on absolute values and putting
// the sign back last. MulDiv(-11, 72, 96) has the product -792; (792 + 48) / 96 is 8, so the
// result is -8. A zero divisor gives -1, which a caller cannot tell from a true -1.
Integer MulDiv(Integer A, Integer B, Integer C) {
  if (C == 0) return -1;
  // Widened before multiplying, so that large factors do not overflow in Integer arithmetic.
  const long long product = static_cast<long long>(A) * B;
  long long half = std::llabs(static_cast<long long>(C)) / 2;
  const bool negative = (product < 0) != (C < 0);
  long long q = (std::llabs(product) + half) / std::llabs(static_cast<long long>(C));
  return static_cast<Integer>(negative ? -q : q);
}

// ---- colours ----------------------------------------------------------------

namespace {
// The system colours of this port: one fixed light scheme, never the desktop's.
constexpr Cardinal kSysColors[31] = {
    0xC8C8C8,  // scroll bar
    0x000000,  // background
    0xD1B499,  // active caption (153, 180, 209)
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application workspace
    0xFF9933,  // highlight (51, 153, 255)
    0xFFFFFF,  // highlight text
    0xF0F0F0,  // button face (240, 240, 240)
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // grey text
    0x000000,  // button text
    0x544E43,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // info text
    0xE1FFFF,  // info background (255, 255, 225)
    0x000000,  // (unused)
    0xCC6600,  // hot light (0, 102, 204)
    0xEAD1B9,  // gradient active caption
    0xF2E4D7,  // gradient inactive caption
    0xFF9933,  // menu highlight
    0xF0F0F0,  // menu bar
};
}  // namespace

// The bounds match the 31 entries of the table; an index outside them gives 0, which is black.
// Entries hold blue in the high byte and red in the low one.
Cardinal GetSysColor(Integer Index) {
  if (Index < 0 || Index > 30) return 0;
  return kSysColors[Index];
}

// Turns any colour value into plain RGB. The two special values are settled first, because the
// tests below would read them as ordinary numbers.
TColor ColorToRGB(TColor Color) {
  if (Color == clNone || Color == clDefault) return clBlack;
  // A negative value names a system colour by its low byte: one ending in 0x0F takes entry 15, the
  // button face 0xF0F0F0.
  if (Color < 0) return static_cast<TColor>(GetSysColor(Color & 0xFF));
  return Color & 0xFFFFFF;
}

// ---- graphics objects -------------------------------------------------------

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

TFont::TFont() = default;

void TFont::Assign(const TPersistent* Source) {
  if (auto* f = dynamic_cast<const TFont*>(Source)) {
    // Assigning an equal font raises no OnChange. Otherwise the fields are written directly rather
    // than through the setters, so a listener hears one change and not one for each field.
    if (SameAs(*f)) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    FOrientation = f->FOrientation;
    FCharset = f->FCharset;
    FPitch = f->FPitch;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}

bool TFont::SameAs(const TFont& o) const {
  return FName == o.FName && FHeight == o.FHeight && FColor == o.FColor && FStyle == o.FStyle &&
         FOrientation == o.FOrientation && FCharset == o.FCharset && FPitch == o.FPitch;
}

// An empty name is ignored and the font keeps the one it has.
void TFont::SetName(const WideString& Value) {
  if (FName == Value || Value.empty()) return;
  FName = Value;
  Changed();
}
// Converts pixels at 96 dots per inch to points of 1/72 inch. Character heights are negative, so
// the sign is turned: -11 gives 8, and SetSize(8) gives -11 again. A positive (cell) height comes
// out as a negative size.
Integer TFont::Size() const { return -MulDiv(FHeight, 72, 96); }
void TFont::SetSize(Integer Value) { SetHeight(-MulDiv(Value, 96, 72)); }
void TFont::SetHeight(Integer Value) {
  if (FHeight == Value) return;
  FHeight = Value;
  Changed();
}
void TFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}
void TFont::SetStyle(TFontStyles Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}
void TFont::SetOrientation(Integer Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  Changed();
}
void TFont::SetCharset(TFontCharset Value) {
  if (FCharset == Value) return;
  FCharset = Value;
  Changed();
}
void TFont::SetPitch(TFontPitch Value) {
  if (FPitch == Value) return;
  FPitch = Value;
  Changed();
}

// Maps the usual Windows interface fonts to one family; other names pass through unchanged.
// ToQFont and ScreenHasFont both go through here, so a font reported as present is the one that
// text is really drawn with.
WideString SubstituteFontName(const WideString& Name) {
  static const char16_t* const kInterfaceFonts[] = {u"Segoe UI", u"Tahoma", u"MS Sans Serif",
                                                     u"Microsoft Sans Serif", u"MS Shell Dlg",
                                                     u"MS Shell Dlg 2"};
  for (const char16_t* f : kInterfaceFonts)
    if (WideCompareText(Name, f) == 0) return u"DejaVu Sans";
  return Name;
}

// Asks for the substitute, not the name itself: "Tahoma" counts as present when DejaVu Sans is
// installed.
bool ScreenHasFont(const WideString& Name) {
  return !Name.empty() && QFontDatabase::hasFamily(QString::fromStdU16String(SubstituteFontName(Name)));
}

// Lists the families as Qt knows them, without the substituted names, so a name ScreenHasFont
// accepts may not be in this list.
std::vector<WideString> ScreenFontNames() {
  std::vector<WideString> out;
  for (const QString& f : QFontDatabase::families()) out.push_back(f.toStdU16String());
  return out;
}

// Unlike TFont::Assign this makes no comparison: listeners are told even when nothing differs.
void TPen::Assign(const TPersistent* Source) {
  if (auto* p = dynamic_cast<const TPen*>(Source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    FMode = p->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}
void TPen::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}
void TPen::SetWidth(Integer Value) {
  // Raised to 1 before the comparison, so setting 0 on a pen of width 1 changes nothing and
  // notifies nobody.
  if (Value < 1) Value = 1;
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}
void TPen::SetStyle(TPenStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  Changed();
}
void TPen::SetMode(TPenMode Value) {
  if (FMode == Value) return;
  FMode = Value;
  Changed();
}

void TBrush::Assign(const TPersistent* Source) {
  if (auto* b = dynamic_cast<const TBrush*>(Source)) {
    FColor = b->FColor;
    FStyle = b->FStyle;
    // The pointer alone is taken: both brushes then draw with the same bitmap, which must stay
    // alive as long as either uses it.
    FBitmap = b->FBitmap;
    Changed();
    return;
  }
  TGraphicsObject::Assign(Source);
}
// Giving a clear brush a colour makes it solid, so that the colour shows. There is deliberately no
// equality test to rely on: each call notifies, and on a canvas's brush that recomputes the text
// background mode, undoing an earlier SetBkMode.
void TBrush::SetColor(TColor Value) {
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle Value) {
  FStyle = Value;
  Changed();
}
// While a bitmap is set, MakeBrush takes it instead of colour and style; null goes back to those.
// The brush does not copy it.
void TBrush::SetBitmap(TBitmap* Value) {
  FBitmap = Value;
  Changed();
}

// ---- conversions ------------------------------------------------------------

namespace vcl {

QColor ToQColor(TColor Color) {
  const TColor c = ColorToRGB(Color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
TColor FromQColor(const QColor& C) { return RGB(C.red(), C.green(), C.blue()); }
QString ToQString(const WideString& S) {
  // The length is passed along, so a zero character inside the text does not end it.
  return QString::fromUtf16(S.data(), static_cast<qsizetype>(S.size()));
}
WideString FromQString(const QString& S) {
  return WideString(reinterpret_cast<const char16_t*>(S.utf16()), static_cast<std::size_t>(S.size()));
}
// Built from width and height, because TRect's right and bottom edges lie outside the rectangle
// while QRect's right() and bottom() are its last pixels.
QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }
TRect FromQRect(const QRect& R) { return Bounds(R.x(), R.y(), R.width(), R.height()); }

// Makes the Qt font that both drawing and measuring use. It reads name, height, style and pitch;
// FontLineHeight keys its kept values on just these four, so a further property read here must be
// added there as well. Orientation is left to DrawTextAt.
QFont ToQFont(const TFont& Font) {
  QFont f(ToQString(SubstituteFontName(Font.Name())));
  Integer h = Font.Height();
  // A negative height is the character height itself, so -11 gives 11 pixels. The lower bound of 1
  // covers a height of 0, as Qt needs a pixel size above zero.
  f.setPixelSize(std::max(1, h < 0 ? -h : h));
  if (h > 0) {
    // A positive height is the whole cell: shrink the em until the cell fits.
    QFontMetrics fm(f);
    // Scales by the ratio of wanted to actual cell: a height of 20 whose font has a 24 pixel cell
    // gives 20 * 20 / 24, rounded to 17. A font whose cell already fits is not enlarged.
    if (fm.height() > h) f.setPixelSize(std::max(1, static_cast<int>(std::lround(double(h) * h / fm.height()))));
  }
  f.setBold(Font.Style().Contains(fsBold));
  f.setItalic(Font.Style().Contains(fsItalic));
  f.setUnderline(Font.Style().Contains(fsUnderline));
  f.setStrikeOut(Font.Style().Contains(fsStrikeOut));
  if (Font.Pitch() == fpFixed) f.setFixedPitch(true);
  // Without kerning a character's advance is not adjusted for the pair it stands in.
  f.setKerning(false);
  return f;
}

}  // namespace vcl

using vcl::ToQColor;
using vcl::ToQFont;
using vcl::ToQString;

// ---- canvas -----------------------------------------------------------------

QPainter* TCanvasImpl::Begin(TCanvas&, vcl::Surface& S) {
  // The order decides the target: a control comes before a bound surface, and that before an
  // image. With none of them, or with a target that cannot be painted now, the result is null and
  // callers skip their drawing.
  if (Control != nullptr) {
    if (!vcl::ControlSurface(Control, S)) return nullptr;
  } else if (HasBound) {
    S = Bound;
  } else if (Image != nullptr) {
    if (Image->isNull()) return nullptr;
    // Opened at the first operation and kept for the following ones, until End closes it. While it
    // is open the image must not be replaced.
    if (!OwnPainter) OwnPainter = std::make_unique<QPainter>(Image);
    S.Painter = OwnPainter.get();
    S.Origin = QPoint(0, 0);
    S.Size = Image->size();
    // An empty region here means no restriction beyond the size; PaintOp and ClipRect test for
    // that before intersecting.
    S.Clip = QRegion();
  } else {
    return nullptr;
  }
  if (S.Painter == nullptr || !S.Painter->isActive()) return nullptr;
  return S.Painter;
}

// Closes the painter this object opened on its image; further calls do nothing. Painters of
// controls and bound surfaces belong to others and are left alone.
void TCanvasImpl::End() {
  if (OwnPainter) {
    OwnPainter->end();
    OwnPainter.reset();
  }
}

namespace {

// One drawing operation: the painter set to the canvas's surface, clip and
// origin, restored afterwards.
class PaintOp {
public:
  // When no painter is to be had, the object converts to false, and every operation must test that
  // before using the arrow operator.
  explicit PaintOp(TCanvas& C) {
    FPainter = C.Impl()->Begin(C, FSurface);
    if (FPainter == nullptr) return;
    // Paired with the restore in the destructor. The painter outlives this operation, so pen,
    // modes, clip and transform set during it must not leak into the next one.
    FPainter->save();
    FPainter->setRenderHint(QPainter::Antialiasing, false);
    FPainter->setRenderHint(QPainter::TextAntialiasing, true);
    // The second argument chooses between adding to the painter's transform and replacing it. With
    // an origin of (0, 0) and a device transform already in force the existing transform is kept;
    // otherwise the plain shift to the origin takes its place.
    FPainter->setTransform(QTransform::fromTranslate(FSurface.Origin.x(), FSurface.Origin.y()),
                           FSurface.Painter->deviceTransform().type() != QTransform::TxNone &&
                               FSurface.Origin.isNull());
    // Set after the transform, because Qt reads the region in the painter's current coordinates:
    // (0, 0) is then the canvas's own corner.
    QRegion clip(QRect(QPoint(0, 0), FSurface.Size));
    if (!FSurface.Clip.isEmpty()) clip &= FSurface.Clip;
    // Tested by its flag and not by emptiness: a user clip may shrink to an empty region, and then
    // it must still count.
    if (C.Impl()->HasUserClip) clip &= C.Impl()->UserClip;
    FPainter->setClipRegion(clip);
  }
  ~PaintOp() {
    if (FPainter != nullptr) FPainter->restore();
  }
  QPainter* operator->() const { return FPainter; }
  explicit operator bool() const { return FPainter != nullptr; }
  QPainter* Painter() const { return FPainter; }
  const vcl::Surface& Surf() const { return FSurface; }

private:
  QPainter* FPainter = nullptr;
  vcl::Surface FSurface;
};

// Maps the pen modes to raster operations, which affect the fill of the same shape as well as its
// outline. Modes not listed leave the painter as it is. PaintOp's restore undoes the setting.
void ApplyPenMode(QPainter* P, TPenMode Mode) {
  switch (Mode) {
    case pmXor: P->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case pmNot: P->setCompositionMode(QPainter::RasterOp_NotDestination); break;
    case pmNotXor: P->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); break;
    case pmMask: P->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case pmMerge: P->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    default: break;
  }
}

QPen MakePen(const TPen& Pen) {
  if (Pen.Style() == psClear) return QPen(Qt::NoPen);
  QPen p(ToQColor(Pen.Color()));
  p.setWidth(Pen.Width());
  // Mitred joins keep the corners of outlines square.
  p.setJoinStyle(Qt::MiterJoin);
  p.setCapStyle(Pen.Width() > 1 ? Qt::RoundCap : Qt::SquareCap);
  switch (Pen.Style()) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  return p;
}

// A bitmap takes precedence over colour and style.
QBrush MakeBrush(const TBrush& Brush) {
  if (Brush.Bitmap() != nullptr && Brush.Bitmap()->Impl() != nullptr) {
    // Ends a painter still open on the bitmap, so that its image is complete before the brush
    // takes it.
    Brush.Bitmap()->Canvas()->Flush();
    return QBrush(Brush.Bitmap()->Impl()->Image);
  }
  const QColor c = ToQColor(Brush.Color());
  switch (Brush.Style()) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    default: return QBrush(c);
  }
}

// The pixels of a one-pixel line from A to B without B, as the Windows line
// routine sets them.
void LinePixels(QPoint A, QPoint B, std::vector<QPoint>& Out) {
  // Steps with a running error so that no fractions are needed. From (0, 0) to (3, 1), dx is 3, dy
  // is -1 and the error starts at 2; the pixels set are (0, 0), (1, 0) and (2, 1), and the loop
  // stops on reaching (3, 1).
  int x0 = A.x(), y0 = A.y();
  const int x1 = B.x(), y1 = B.y();
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  // Equal end points give no pixels, as the end point is left out.
  while (!(x0 == x1 && y0 == y1)) {
    Out.emplace_back(x0, y0);
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

}  // namespace

// The canvas uses its brush's OnChange for its own bookkeeping. Code that puts another handler
// there must keep the background mode in step with the brush style itself.
TCanvas::TCanvas()
    : FPen(std::make_unique<TPen>()),
      FBrush(std::make_unique<TBrush>()),
      FFont(std::make_unique<TFont>()),
      FImpl(std::make_unique<TCanvasImpl>()) {
  // As the class library does: a clear brush makes text transparent, any
  // other brush opaque again.
  FBrush->OnChange = [this](TObject*) { FBkMode = FBrush->Style() == bsClear ? TRANSPARENT : OPAQUE; };
}

TCanvas::~TCanvas() { FImpl->End(); }

// More than a query for an image canvas: Begin may open the painter, which then stays open until
// the next Flush.
bool TCanvas::HandleAllocated() const {
  vcl::Surface s;
  return FImpl->Begin(const_cast<TCanvas&>(*this), s) != nullptr;
}

bool TCanvas::CanReadPixels() const { return FImpl->Image != nullptr; }

// Call this before reading or replacing the image's pixels directly. The next drawing operation
// opens a new painter.
void TCanvas::Flush() { FImpl->End(); }

void TCanvas::ChangedState() {}

void TCanvas::MoveTo(Integer X, Integer Y) { FPenPos = {X, Y}; }

void TCanvas::LineTo(Integer X, Integer Y) {
  const TPoint from = FPenPos;
  // Moved before a painter is asked for, so the pen position advances even when nothing can be
  // drawn.
  FPenPos = {X, Y};
  PaintOp p(*this);
  if (!p || FPen->Style() == psClear) return;
  ApplyPenMode(p.Painter(), FPen->Mode());
  // Thin solid lines are set pixel by pixel without their end point. In a chain of lines each
  // joint is therefore set once, which matters for modes such as pmXor, where a second drawing
  // would undo the first.
  if (FPen->Width() <= 1 && FPen->Style() == psSolid) {
    std::vector<QPoint> pts;
    LinePixels(QPoint(from.X, from.Y), QPoint(X, Y), pts);
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the transform.
    p->setPen(QPen(ToQColor(FPen->Color()), 0));
    if (!pts.empty()) p->drawPoints(pts.data(), static_cast<int>(pts.size()));
    return;
  }
  p->setPen(MakePen(*FPen));
  p->drawLine(from.X, from.Y, X, Y);
}

// Built on MoveTo and LineTo, so the pen position ends at the last point, and a thin solid line
// leaves that last pixel unset.
void TCanvas::Polyline(const std::vector<TPoint>& Points) {
  if (Points.empty()) return;
  MoveTo(Points[0].X, Points[0].Y);
  for (std::size_t i = 1; i < Points.size(); ++i) LineTo(Points[i].X, Points[i].Y);
}

void TCanvas::Polygon(const std::vector<TPoint>& Points) {
  if (Points.size() < 2) return;
  PaintOp p(*this);
  if (!p) return;
  ApplyPenMode(p.Painter(), FPen->Mode());
  QPolygon poly;
  for (const TPoint& pt : Points) poly << QPoint(pt.X, pt.Y);
  p->setPen(MakePen(*FPen));
  p->setBrush(MakeBrush(*FBrush));
  // Qt closes the shape itself; the first point need not be repeated at the end.
  p->drawPolygon(poly, FFillMode == fmAlternate ? Qt::OddEvenFill : Qt::WindingFill);
  // A closed outline starts a line at every corner, so a thin pen covers
  // every corner pixel, as the Windows polygon does; Qt may leave one out.
  if (FPen->Style() != psClear && FPen->Width() <= 1) p->drawPoints(poly);
}

// Right and bottom edges lie outside the shape. Qt's outline reaches one pixel past the given
// width and height, hence the extra 1 taken off: (0, 0, 10, 10) becomes a 9 by 9 rectangle whose
// thin outline covers pixels 0 to 9. RoundRect and Ellipse do the same.
void TCanvas::Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  PaintOp p(*this);
  if (!p) return;
  ApplyPenMode(p.Painter(), FPen->Mode());
  p->setPen(MakePen(*FPen));
  p->setBrush(MakeBrush(*FBrush));
  p->drawRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
}

void TCanvas::FillRect(const TRect& R) {
  if (R.IsEmpty()) return;
  PaintOp p(*this);
  // The style is tested before MakeBrush looks for a bitmap, so a clear brush fills nothing even
  // when it has one.
  if (!p || FBrush->Style() == bsClear) return;
  p->fillRect(vcl::ToQRect(R), MakeBrush(*FBrush));
}

// Draws a one-pixel border inside R with the brush; the pen plays no part.
void TCanvas::FrameRect(const TRect& R) {
  if (R.IsEmpty()) return;
  PaintOp p(*this);
  if (!p) return;
  const QBrush b = MakeBrush(*FBrush);
  p->fillRect(QRect(R.Left, R.Top, R.Width(), 1), b);
  p->fillRect(QRect(R.Left, R.Bottom - 1, R.Width(), 1), b);
  p->fillRect(QRect(R.Left, R.Top, 1, R.Height()), b);
  p->fillRect(QRect(R.Right - 1, R.Top, 1, R.Height()), b);
}

void TCanvas::RoundRect(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3) {
  PaintOp p(*this);
  if (!p) return;
  ApplyPenMode(p.Painter(), FPen->Mode());
  p->setPen(MakePen(*FPen));
  p->setBrush(MakeBrush(*FBrush));
  // X3 and Y3 are the full width and height of the corner ellipse, while Qt wants radii, so they
  // are halved.
  p->drawRoundedRect(QRectF(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1), X3 / 2.0, Y3 / 2.0);
}

void TCanvas::Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  PaintOp p(*this);
  if (!p) return;
  ApplyPenMode(p.Painter(), FPen->Mode());
  p->setPen(MakePen(*FPen));
  p->setBrush(MakeBrush(*FBrush));
  p->drawEllipse(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
}

void TCanvas::DrawFocusRect(const TRect& R) {
  PaintOp p(*this);
  if (!p || R.IsEmpty()) return;
  // Combining white by exclusive or inverts the dotted pixels, so drawing the same rectangle a
  // second time removes it.
  p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  QPen pen(Qt::white, 0, Qt::DotLine);
  p->setPen(pen);
  p->setBrush(Qt::NoBrush);
  p->drawRect(QRect(R.Left, R.Top, R.Width() - 1, R.Height() - 1));
}

void TCanvas::GradientFill(const TRect& R, TColor From, TColor To, bool Vertical) {
  if (R.IsEmpty()) return;
  PaintOp p(*this);
  if (!p) return;
  // One coordinate differs between the two ends, y for a vertical run and x for a horizontal one.
  // The colours are reached on the first and last pixel: a rectangle from 0 to 256 runs from 0 to
  // 255.
  QLinearGradient g(R.Left, R.Top, Vertical ? R.Left : R.Right - 1, Vertical ? R.Bottom - 1 : R.Top);
  g.setColorAt(0, ToQColor(From));
  g.setColorAt(1, ToQColor(To));
  p->fillRect(vcl::ToQRect(R), QBrush(g));
}

// Reads from an image canvas. A control, a bound surface or a point outside the image gives the
// all-ones value instead of a colour.
TColor TCanvas::Pixel(Integer X, Integer Y) {
  if (FImpl->Image != nullptr && FImpl->Control == nullptr && !FImpl->HasBound) {
    // Ends the open painter, so that the pixel read includes what was drawn before.
    FImpl->End();
    if (!FImpl->Image->valid(X, Y)) return TColorOf(0xFFFFFFFFu);
    return vcl::FromQColor(FImpl->Image->pixelColor(X, Y));
  }
  return TColorOf(0xFFFFFFFFu);
}

void TCanvas::SetPixel(Integer X, Integer Y, TColor Color) {
  // On an image the pixel is written directly, past the painter and therefore past the user clip.
  // The painter path further down obeys the clip.
  if (FImpl->Image != nullptr && FImpl->Control == nullptr && !FImpl->HasBound) {
    FImpl->End();
    if (!FImpl->Image->valid(X, Y)) return;
    QColor c = ToQColor(Color);
    // The new colour is opaque by itself; the pixel's old alpha is put back so that setting a
    // colour does not change transparency.
    if (FImpl->Image->hasAlphaChannel()) c.setAlpha(qAlpha(FImpl->Image->pixel(X, Y)));
    FImpl->Image->setPixelColor(X, Y, c);
    return;
  }
  PaintOp p(*this);
  if (!p) return;
  p->setPen(QPen(ToQColor(Color), 0));
  p->drawPoint(X, Y);
}

namespace {

// Both tests are needed: SetBkMode can ask for an opaque background while the brush is clear.
bool OpaqueText(const TCanvas& C) { return C.BkMode() == OPAQUE && C.Brush()->Style() != bsClear; }

void DrawTextAt(PaintOp& p, TCanvas& C, Integer X, Integer Y, const QString& S, const QFont& F) {
  // Y is the top of the line, whereas Qt places text by its baseline; adding the ascent leads from
  // one to the other.
  const QFontMetrics fm(F);
  if (OpaqueText(C))
    p->fillRect(QRect(X, Y, fm.horizontalAdvance(S), fm.height()), ToQColor(C.Brush()->Color()));
  p->setFont(F);
  p->setPen(ToQColor(C.Font()->Color()));
  if (C.Font()->Orientation() != 0) {
    p->save();
    p->translate(X, Y);
    // Orientation counts tenths of a degree counter-clockwise and Qt turns clockwise, hence the
    // sign: 900 becomes a turn of -90 degrees. The painter is first moved to (X, Y), which makes
    // that point the centre of the turn.
    p->rotate(-C.Font()->Orientation() / 10.0);
    p->drawText(0, fm.ascent(), S);
    p->restore();
  } else {
    p->drawText(X, Y + fm.ascent(), S);
  }
}

}  // namespace

void TCanvas::TextOut(Integer X, Integer Y, const WideString& Text) {
  const QFont f = ToQFont(*FFont);
  const QString s = ToQString(Text);
  {
    PaintOp p(*this);
    if (p) DrawTextAt(p, *this, X, Y, s, f);
  }
  // The pen moves to the end of the text whether or not there was a painter, so following text can
  // be placed from it.
  FPenPos = {X + QFontMetrics(f).horizontalAdvance(s), Y};
}

void TCanvas::TextRect(const TRect& R, Integer X, Integer Y, const WideString& Text) {
  PaintOp p(*this);
  if (!p) return;
  const QFont f = ToQFont(*FFont);
  // An opaque background covers the whole of R here, not just the box of the text.
  if (OpaqueText(*this)) p->fillRect(vcl::ToQRect(R), ToQColor(FBrush->Color()));
  // Intersected with the clip PaintOp has set, so a large R cannot open up parts the canvas keeps
  // closed.
  p->setClipRect(vcl::ToQRect(R), Qt::IntersectClip);
  p->setFont(f);
  p->setPen(ToQColor(FFont->Color()));
  p->drawText(X, Y + QFontMetrics(f).ascent(), ToQString(Text));
}

// Measures from the font alone and works without a painter.
TSize TCanvas::TextExtent(const WideString& Text) {
  const QFontMetrics fm(ToQFont(*FFont));
  return {fm.horizontalAdvance(ToQString(Text)), fm.height()};
}
Integer TCanvas::TextWidth(const WideString& Text) { return TextExtent(Text).cx; }
namespace {

// The line height of a font, kept for the few fonts a program measures
// with: the card grids ask for it for every line of every card, and making
// the font and its metrics each time cost more than the rest of the
// measuring. Only what ToQFont reads decides the font.
Integer FontLineHeight(const TFont& Font) {
  struct TEntry {
    WideString Name;
    Integer Height;
    TFontStyles Style;
    TFontPitch Pitch;
    Integer LineHeight;
  };
  // Each thread keeps its own list, so no lock is needed.
  thread_local std::vector<TEntry> kept;
  for (const TEntry& e : kept)
    if (e.Height == Font.Height() && e.Style == Font.Style() && e.Pitch == Font.Pitch() && e.Name == Font.Name())
      return e.LineHeight;
  const Integer lineHeight = QFontMetrics(ToQFont(Font)).height();
  // At 32 entries the one added first makes room, however recently it was used.
  if (kept.size() >= 32) kept.erase(kept.begin());
  kept.push_back({Font.Name(), Font.Height(), Font.Style(), Font.Pitch(), lineHeight});
  return lineHeight;
}

}  // namespace

// The height of a line does not depend on its text: no shaping for it (the
// card grids measure every card by its lines' heights).
Integer TCanvas::TextHeight(const WideString&) { return FontLineHeight(*FFont); }

// DrawText: the layout of the Windows routine over the font's metrics.
namespace {

// The index counts within this one line, after prefixes are removed and the paragraph is cut; -1
// stands for no mark.
struct TextLine {
  QString Text;
  int Underline = -1;  // index of the prefixed character in Text
};

// Removes the "&" prefixes: "&&" is one "&", "&x" marks x.
QString StripPrefix(const QString& S, int& Underline) {
  QString out;
  Underline = -1;
  for (int i = 0; i < S.size(); ++i) {
    if (S[i] == u'&' && i + 1 < S.size()) {
      ++i;
      // The first mark wins: "&File && E&xit" gives "File & Exit" with index 0, and the later "&x"
      // just loses its prefix.
      if (S[i] != u'&' && Underline < 0) Underline = out.size();
      out += S[i];
    } else if (S[i] == u'&') {
      // a trailing "&" stays out
    } else {
      out += S[i];
    }
  }
  return out;
}

// Shortens S to Width with three dots. The path format is tried first and needs a separator after
// the first character; without one the word format applies if set, else characters are cut from
// the end. The result can still be wider than Width once nothing is left to cut.
QString Ellipsize(const QString& S, const QFontMetrics& fm, int Width, Cardinal Format) {
  if (fm.horizontalAdvance(S) <= Width) return S;
  const QString dots = QStringLiteral("...");
  if (Format & DT_PATH_ELLIPSIS) {
    int sep = std::max(S.lastIndexOf(u'\\'), S.lastIndexOf(u'/'));
    if (sep > 0) {
      // The last path part is kept whole with its separator, and the directories before it give
      // way from their right end.
      const QString tail = S.mid(sep);
      QString head = S.left(sep);
      while (!head.isEmpty() && fm.horizontalAdvance(head + dots + tail) > Width) head.chop(1);
      if (!head.isEmpty()) return head + dots + tail;
      return dots + tail;
    }
  }
  QString t = S;
  if (Format & DT_WORD_ELLIPSIS) {
    while (!t.isEmpty() && fm.horizontalAdvance(t + dots) > Width) {
      int sp = t.lastIndexOf(u' ');
      // With no blank left to cut at, the first word itself is shortened character by character.
      // "Save all files" is tried as "Save all", then "Save", then "Sav".
      if (sp <= 0) {
        t.chop(1);
      } else {
        t.truncate(sp);
      }
    }
    return t + dots;
  }
  while (!t.isEmpty() && fm.horizontalAdvance(t + dots) > Width) t.chop(1);
  return t + dots;
}

}  // namespace

// Works on a copy with DT_MODIFYSTRING masked out, so the caller's text stays as it was. R may
// still change through DT_CALCRECT.
Integer TCanvas::DrawText(const WideString& Text, TRect& R, Cardinal Format) {
  WideString copy = Text;
  return DrawText(copy, R, Format & ~DT_MODIFYSTRING);
}

// Expands tabs, splits into paragraphs, removes prefixes, wraps, shortens, and then either
// measures into R or draws. The result is the height of the lines in both cases, even when there
// is no painter.
Integer TCanvas::DrawText(WideString& Text, TRect& R, Cardinal Format) {
  const QFont f = ToQFont(*FFont);
  const QFontMetrics fm(f);
  const int lineHeight = fm.height() + ((Format & DT_EXTERNALLEADING) ? fm.leading() : 0);
  const int width = R.Width();
  QString src = ToQString(Text);
  if (Format & DT_EXPANDTABS) {
    const int tabChars = 8;
    QString expanded;
    for (QChar ch : src) {
      if (ch == u'\t') {
        // Counts characters since the last line break; lastIndexOf gives -1 when there is none,
        // which makes the line start 0. In "ab" followed by a tab the column is 2, so 6 blanks are
        // put in.
        int col = expanded.size() - (expanded.lastIndexOf(u'\n') + 1);
        expanded += QString(tabChars - col % tabChars, u' ');
      } else {
        expanded += ch;
      }
    }
    src = expanded;
  }
  // Paragraphs: the single-line format ignores line breaks.
  QStringList paragraphs;
  if (Format & DT_SINGLELINE) {
    QString s = src;
    // Breaks are removed, not turned into blanks: two words parted by nothing but a line break run
    // together.
    s.remove(u'\r');
    s.remove(u'\n');
    paragraphs << s;
  } else {
    QString s = src;
    // Pairs are replaced before lone carriage returns; the other way round each pair would give
    // two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    paragraphs = s.split(u'\n');
  }
  std::vector<TextLine> lines;
  for (const QString& para : paragraphs) {
    int underline = -1;
    // Prefixes go before wrapping, so widths are measured on the text as it is shown.
    const QString plain = (Format & DT_NOPREFIX) ? para : StripPrefix(para, underline);
    if (!(Format & DT_WORDBREAK) || (Format & DT_SINGLELINE)) {
      lines.push_back({plain, underline});
      continue;
    }
    // Word wrapping: break at blanks; a word wider than the line stays whole
    // unless the edit-control format asks to break it.
    int start = 0;
    // The test includes the end so that an empty paragraph still runs once and yields its blank
    // line.
    while (start <= plain.size()) {
      int end = start;
      int lastBreak = -1;
      while (end < plain.size()) {
        // Noted before the width test, so a blank that itself sticks out over the edge can serve
        // as the break.
        if (plain[end] == u' ') lastBreak = end;
        // The second condition lets each line take at least one character; without it a very
        // narrow rectangle would never move on.
        if (fm.horizontalAdvance(plain.mid(start, end - start + 1)) > width && end > start) break;
        ++end;
      }
      if (end >= plain.size()) {
        TextLine l{plain.mid(start), -1};
        if (underline >= start) l.Underline = underline - start;
        lines.push_back(l);
        break;
      }
      int cut;
      int next;
      // The blank at the break belongs to neither line. With room for just "one" in "one two", cut
      // is 3 and next is 4.
      if (lastBreak >= start) {
        cut = lastBreak;
        next = lastBreak + 1;
      } else if (Format & DT_EDITCONTROL) {
        cut = end;
        next = end;
      } else {
        // Find the end of the over-long word.
        int e = end;
        while (e < plain.size() && plain[e] != u' ') ++e;
        cut = e;
        next = e < plain.size() ? e + 1 : e;
      }
      TextLine l{plain.mid(start, cut - start), -1};
      // The mark is rebased to the line that holds it; one that falls on a dropped blank is lost.
      if (underline >= start && underline < cut) l.Underline = underline - start;
      lines.push_back(l);
      start = next;
      // Stops when a break was the paragraph's last character, as the loop's own test would add an
      // empty line.
      if (start >= plain.size()) break;
    }
  }
  // The edit-control format leaves out a last line that would be cut at the
  // bottom; with an end ellipsis the last line shown then ends in one.
  bool cutBelow = false;
  if ((Format & DT_EDITCONTROL) && (Format & DT_WORDBREAK) && !(Format & (DT_SINGLELINE | DT_CALCRECT)) &&
      lineHeight > 0) {
    // Counts whole lines: a height of 50 with lines of 15 fits 3. A negative height counts as
    // none, and then no line remains.
    const std::size_t fit = static_cast<std::size_t>(std::max(0, R.Height() / lineHeight));
    if (lines.size() > fit) {
      lines.resize(fit);
      cutBelow = true;
    }
  }
  if (cutBelow && (Format & DT_END_ELLIPSIS) && !lines.empty()) {
    const QString dots = QStringLiteral("...");
    QString& t = lines.back().Text;
    while (!t.isEmpty() && fm.horizontalAdvance(t + dots) > width) t.chop(1);
    t += dots;
    // The dots take up the last three characters; a mark in that range would underline a dot and
    // is dropped.
    if (lines.back().Underline >= t.size() - 3) lines.back().Underline = -1;
  }
  if (Format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    for (TextLine& l : lines) {
      const QString e = Ellipsize(l.Text, fm, width, Format);
      if (e != l.Text) {
        if (l.Underline >= e.size() - 3) l.Underline = -1;
        l.Text = e;
      }
    }
    // With a single line the caller gets the text as shown, shortened and without its prefixes.
    if ((Format & DT_MODIFYSTRING) && lines.size() == 1) Text = vcl::FromQString(lines[0].Text);
  }
  int widest = 0;
  for (const TextLine& l : lines) widest = std::max(widest, fm.horizontalAdvance(l.Text));
  const int total = static_cast<int>(lines.size()) * lineHeight;
  if (Format & DT_CALCRECT) {
    // Wrapped text keeps the given width unless a line, such as one over-long word, needs more.
    // Unwrapped text sets the right edge to its widest line, which can also make R narrower.
    // Nothing is drawn in this mode.
    if ((Format & DT_WORDBREAK) && !(Format & DT_SINGLELINE)) {
      if (widest > width) R.Right = R.Left + widest;
    } else {
      R.Right = R.Left + widest;
    }
    R.Bottom = R.Top + total;
    return total;
  }
  int y = R.Top;
  // Vertical placement applies to the single-line format; several lines start at the top whatever
  // flags are set.
  if (Format & DT_SINGLELINE) {
    if (Format & DT_VCENTER)
      y = R.Top + (R.Height() - lineHeight) / 2;
    else if (Format & DT_BOTTOM)
      y = R.Bottom - lineHeight;
  }
  PaintOp p(*this);
  if (!p) return total;
  if (!(Format & DT_NOCLIP)) p->setClipRect(vcl::ToQRect(R), Qt::IntersectClip);
  const QColor textColor = ToQColor(FFont->Color());
  for (const TextLine& l : lines) {
    const int w = fm.horizontalAdvance(l.Text);
    int x = R.Left;
    if (Format & DT_CENTER)
      x = R.Left + (width - w) / 2;
    else if (Format & DT_RIGHT)
      x = R.Right - w;
    // DT_PREFIXONLY leaves out the text and draws just the underline below.
    if (!(Format & DT_PREFIXONLY)) {
      if (OpaqueText(*this)) p->fillRect(QRect(x, y, w, lineHeight), ToQColor(FBrush->Color()));
      p->setFont(f);
      p->setPen(textColor);
      p->drawText(x, y + fm.ascent(), l.Text);
    }
    if (l.Underline >= 0 && !(Format & DT_HIDEPREFIX)) {
      // The underline starts after the width of the text before the marked character, one pixel
      // below the baseline, and is at least one pixel wide.
      const int ux = x + fm.horizontalAdvance(l.Text.left(l.Underline));
      const int uw = fm.horizontalAdvance(l.Text.mid(l.Underline, 1));
      p->fillRect(QRect(ux, y + fm.ascent() + 1, std::max(1, uw), 1), textColor);
    }
    y += lineHeight;
  }
  return total;
}

void TCanvas::Draw(Integer X, Integer Y, TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  Graphic->Draw(this, Bounds(X, Y, Graphic->Width(), Graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic) {
  if (Graphic == nullptr || Graphic->Empty()) return;
  Graphic->Draw(this, R);
}

namespace {
// The pixels a canvas can give as a source: its bitmap, or nothing.
const QImage* SourceImage(TCanvas* C) {
  if (C == nullptr || C->Impl()->Image == nullptr) return nullptr;
  // Finishes drawing still pending on the source, so that its pixels are complete. This closes
  // that canvas's painter.
  C->Flush();
  return C->Impl()->Image;
}
}  // namespace

void TCanvas::CopyRect(const TRect& DestRect, TCanvas* Source, const TRect& SourceRect) {
  const QImage* src = SourceImage(Source);
  if (src == nullptr) return;
  // Taken before this canvas opens its painter. Source may be the same canvas, and fetching its
  // image closes the painter; the separate copy also keeps overlapping areas from disturbing each
  // other.
  const QImage part = src->copy(vcl::ToQRect(SourceRect));
  PaintOp p(*this);
  if (!p) return;
  // Replaces the target pixels, alpha included, instead of blending over them.
  p->setCompositionMode(QPainter::CompositionMode_Source);
  p->drawImage(vcl::ToQRect(DestRect), part);
}

// Builds the same region as PaintOp and returns its bounding box, so parts cut out by
// ExcludeClipRect may lie within the result. Without a painter an image canvas gives the whole
// image, others an empty rectangle.
TRect TCanvas::ClipRect() const {
  vcl::Surface s;
  if (FImpl->Begin(const_cast<TCanvas&>(*this), s) == nullptr) {
    if (FImpl->Image != nullptr) return {0, 0, FImpl->Image->width(), FImpl->Image->height()};
    return {};
  }
  QRegion clip(QRect(QPoint(0, 0), s.Size));
  if (!s.Clip.isEmpty()) clip &= s.Clip;
  if (FImpl->HasUserClip) clip &= FImpl->UserClip;
  return vcl::FromQRect(clip.boundingRect());
}

void TCanvas::ExcludeClipRect(const TRect& R) {
  vcl::Surface s;
  QRegion base;
  if (FImpl->HasUserClip) {
    base = FImpl->UserClip;
  } else {
    // Without a user clip the cut starts from the area visible now. When that is empty, a large
    // square stands in so that there is something to cut from.
    const TRect all = ClipRect();
    base = QRegion(vcl::ToQRect(all.IsEmpty() ? Rect(0, 0, 32767, 32767) : all));
  }
  FImpl->UserClip = base - QRegion(vcl::ToQRect(R));
  // Set even if the region has become empty; the flag is what makes an empty region hide
  // everything.
  FImpl->HasUserClip = true;
}

// The first call takes R as it stands and later calls narrow it. The limit to the surface is added
// at drawing time, in PaintOp.
void TCanvas::IntersectClipRect(const TRect& R) {
  if (FImpl->HasUserClip)
    FImpl->UserClip &= QRegion(vcl::ToQRect(R));
  else
    FImpl->UserClip = QRegion(vcl::ToQRect(R));
  FImpl->HasUserClip = true;
}

void TCanvas::ResetClip() {
  FImpl->UserClip = QRegion();
  FImpl->HasUserClip = false;
}

Integer DrawTextW(HDC DC, const WideString& Text, TRect& R, Cardinal Format) {
  if (DC == nullptr) return 0;
  // The text is a local copy, so a shortening asked for with DT_MODIFYSTRING does not reach the
  // caller; the changes to R do.
  WideString t = Text;
  return DC->DrawText(t, R, Format);
}

// Returns the old mode, so that the caller can put it back. A later change of the canvas's brush
// sets the mode anew.
Integer SetBkMode(HDC DC, Integer Mode) {
  if (DC == nullptr) return 0;
  const Integer old = DC->BkMode();
  DC->SetBkMode(Mode);
  return old;
}

Integer ExcludeClipRect(HDC DC, Integer L, Integer T, Integer R, Integer B) {
  if (DC == nullptr) return 0;
  DC->ExcludeClipRect({L, T, R, B});
  return 2;  // a complex region
}

Integer IntersectClipRect(HDC DC, Integer L, Integer T, Integer R, Integer B) {
  if (DC == nullptr) return 0;
  DC->IntersectClipRect({L, T, R, B});
  return 2;
}

bool BitBlt(HDC Dest, Integer X, Integer Y, Integer W, Integer H, HDC Source, Integer XSrc, Integer YSrc,
            Cardinal Rop) {
  if (Dest == nullptr) return false;
  PaintOp p(*Dest);
  if (!p) return false;
  const QRect target(X, Y, W, H);
  // These three need no source and are done before Source is looked at, so it may be null for
  // them.
  switch (Rop) {
    case BLACKNESS: p->fillRect(target, Qt::black); return true;
    case WHITENESS: p->fillRect(target, Qt::white); return true;
    case DSTINVERT:
      p->setCompositionMode(QPainter::RasterOp_NotDestination);
      // The fill colour has no effect here, as the operation inverts what is already there.
      p->fillRect(target, Qt::black);
      return true;
    default: break;
  }
  const QImage* src = SourceImage(Source);
  if (src == nullptr) return false;
  const QImage part = src->copy(QRect(XSrc, YSrc, W, H));
  switch (Rop) {
    case SRCCOPY: p->setCompositionMode(QPainter::CompositionMode_Source); break;
    case SRCAND: p->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case SRCPAINT: p->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case SRCINVERT: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case NOTSRCCOPY: p->setCompositionMode(QPainter::RasterOp_NotSource); break;
    default: return false;
  }
  // Made opaque first, so the source's alpha takes no part in the operation, not even for SRCCOPY.
  p->drawImage(target.topLeft(), part.convertToFormat(QImage::Format_RGB32));
  return true;
}

// ---- graphics ---------------------------------------------------------------

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

// Goes through memory, so a picture class has to know no more than how to read a stream.
void TGraphic::LoadFromFile(const AnsiString& FileName) {
  TMemoryStream m;
  m.LoadFromFile(FileName);
  LoadFromStream(m);
}

void TGraphic::SaveToFile(const AnsiString& FileName) const {
  TMemoryStream m;
  // Encoded completely before the file is written: an exception while encoding leaves an existing
  // file as it was.
  SaveToStream(m);
  m.SaveToFile(FileName);
}

void TGraphic::LoadFromResourceName(const AnsiString& Name, const AnsiString& ResType) {
  TResourceStream rs(Name, ResType);
  LoadFromStream(rs);
}

namespace {

// Reads from the current position to the end, not from the start. Nothing left gives an empty
// array, which the decoders then reject.
QByteArray ReadRest(TStream& Stream) {
  const Int64 size = Stream.Size() - Stream.Position();
  QByteArray bytes;
  if (size <= 0) return bytes;
  bytes.resize(static_cast<qsizetype>(size));
  const Integer got = Stream.Read(bytes.data(), static_cast<Integer>(size));
  // Cuts the array to what was really read; a negative count is taken as none.
  bytes.resize(std::max<Integer>(0, got));
  return bytes;
}

void WriteAll(TStream& Stream, const QByteArray& Bytes) {
  if (!Bytes.isEmpty()) Stream.WriteBuffer(Bytes.constData(), static_cast<Integer>(Bytes.size()));
}

// The 24-bit layout puts blue first, as Windows scan lines do. The palette formats fall to the
// default and are held as 32-bit pixels, so ScanLine gives four bytes per pixel for them;
// PaletteImage builds their palette when it is needed.
QImage::Format FormatOf(TPixelFormat F) {
  switch (F) {
    case pf32bit: return QImage::Format_ARGB32;
    case pf24bit: return QImage::Format_BGR888;
    default: return QImage::Format_RGB32;
  }
}

// Writes the lowest byte first: 0x1234 over two bytes gives 0x34, 0x12. The array must already
// reach that far.
void PutLE(QByteArray& B, int Offset, Cardinal V, int Bytes) {
  for (int i = 0; i < Bytes; ++i) B[Offset + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
}
Cardinal GetLE(const QByteArray& B, int Offset, int Bytes) {
  Cardinal v = 0;
  // Passing through Byte keeps a char of 0x80 or more from being extended with its sign into the
  // higher bits.
  for (int i = 0; i < Bytes; ++i) v |= static_cast<Cardinal>(static_cast<Byte>(B[Offset + i])) << (8 * i);
  return v;
}

// A bottom-up Windows BMP of that size, its file and information headers
// written (at 96 dots per inch) and its palette of Colors entries and pixels
// zeroed, for the caller to fill.
QByteArray NewBmp(int Width, int Height, int Bits, int Stride, int Colors) {
  // The 14-byte file header and the 40-byte information header make 54, and each palette entry
  // takes 4 bytes. With 256 colours the pixels start at 54 + 1024 = 1078.
  const int offset = 54 + 4 * Colors;
  QByteArray b(offset + Stride * Height, '\0');
  b[0] = 'B';
  b[1] = 'M';
  PutLE(b, 2, static_cast<Cardinal>(b.size()), 4);
  PutLE(b, 10, static_cast<Cardinal>(offset), 4);
  PutLE(b, 14, 40, 4);
  PutLE(b, 18, static_cast<Cardinal>(Width), 4);
  // A positive height marks the rows as bottom-up, so the encoders must fill them from the last
  // row of the picture.
  PutLE(b, 22, static_cast<Cardinal>(Height), 4);
  PutLE(b, 26, 1, 2);
  PutLE(b, 28, static_cast<Cardinal>(Bits), 2);
  PutLE(b, 34, static_cast<Cardinal>(Stride * Height), 4);
  // Pixels per metre: 96 / 0.0254 is about 3780.
  PutLE(b, 38, 3780, 4);
  PutLE(b, 42, 3780, 4);
  PutLE(b, 46, static_cast<Cardinal>(Colors), 4);
  return b;
}

// A Windows BMP of 24 or 32 bits per pixel, bottom-up, alpha kept in the
// fourth byte of 32-bit rows.
QByteArray EncodeBmp(const QImage& Img, bool Alpha) {
  const int w = Img.width(), h = Img.height();
  const int bpp = Alpha ? 32 : 24;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in
  // 16.
  const int stride = ((w * bpp / 8) + 3) & ~3;
  QByteArray b = NewBmp(w, h, bpp, stride, 0);
  const QImage src = Img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    // The picture's top row goes last: with 3 rows, row 0 is written to place 2.
    char* out = b.data() + 54 + (h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      out[0] = static_cast<char>(qBlue(row[x]));
      out[1] = static_cast<char>(qGreen(row[x]));
      out[2] = static_cast<char>(qRed(row[x]));
      if (Alpha) out[3] = static_cast<char>(qAlpha(row[x]));
      out += bpp / 8;
    }
  }
  return b;
}

// The 16 colours of the standard Windows palette, in their usual order.
const QVector<QRgb>& StandardSixteenColors() {
  static const QVector<QRgb> table = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
      qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  return table;
}

QImage PaletteImage(const QImage& Img, TPixelFormat Format) {
  // Alpha is dropped first, so that the palette is made from colours alone.
  const QImage opaque = Img.convertToFormat(QImage::Format_RGB32);
  if (Format == pf4bit)
    // Every pixel takes the nearest of the 16 colours.
    return opaque.convertToFormat(QImage::Format_Indexed8, StandardSixteenColors(), Qt::ThresholdDither);
  // The colours themselves when there are at most 256, else a dithered
  // fixed palette of at most 256.
  return opaque.convertToFormat(QImage::Format_Indexed8, Qt::AutoColor | Qt::DiffuseDither);
}

QByteArray EncodePaletteBmp(const QImage& Indexed, int Bits) {
  const int w = Indexed.width(), h = Indexed.height();
  const QVector<QRgb> colors = Indexed.colorTable();
  // The palette holds no more entries than the depth can address, 16 or 256, and fewer when the
  // image uses fewer. Pixel indices are limited to the last entry to match.
  const int count = std::min<int>(static_cast<int>(colors.size()), 1 << Bits);
  const int offset = 54 + 4 * count;
  // Rounds the row's bits up to whole groups of 32: 5 pixels of 4 bits are 20 bits and take 4
  // bytes.
  const int stride = ((w * Bits + 31) / 32) * 4;
  QByteArray b = NewBmp(w, h, Bits, stride, count);
  for (int i = 0; i < count; ++i) {
    char* entry = b.data() + 54 + 4 * i;
    entry[0] = static_cast<char>(qBlue(colors[i]));
    entry[1] = static_cast<char>(qGreen(colors[i]));
    entry[2] = static_cast<char>(qRed(colors[i]));
  }
  for (int y = 0; y < h; ++y) {
    const uchar* row = Indexed.constScanLine(y);
    auto* out = reinterpret_cast<uchar*>(b.data() + offset + (h - 1 - y) * stride);
    for (int x = 0; x < w; ++x) {
      const uchar index = static_cast<uchar>(std::min<int>(row[x], count - 1));
      // Four-bit rows pack two pixels in a byte, the left one in the upper half: indices 3 and 10
      // give 0x3A. The bytes start as zero, so the halves can be joined with a bitwise or.
      if (Bits == 8)
        out[x] = index;
      else
        out[x / 2] = static_cast<uchar>(out[x / 2] | (x % 2 == 0 ? index << 4 : index));
    }
  }
  return b;
}

// Reads uncompressed 24 and 32-bit files itself, which keeps the fourth byte as alpha, and leaves
// other kinds to Qt. False means the bytes are no usable bitmap; Out counts just when the result
// is true.
bool DecodeBmp(const QByteArray& B, QImage& Out, bool& Alpha) {
  if (B.size() < 54 || B[0] != 'B' || B[1] != 'M') return false;
  const Cardinal offset = GetLE(B, 10, 4);
  const Cardinal header = GetLE(B, 14, 4);
  const int w = static_cast<int>(GetLE(B, 18, 4));
  const int rawH = static_cast<int>(GetLE(B, 22, 4));
  const int bpp = static_cast<int>(GetLE(B, 28, 2));
  const Cardinal compression = GetLE(B, 30, 4);
  if (header < 40 || (bpp != 24 && bpp != 32) || compression != 0 || w <= 0 || rawH == 0) {
    // Palettes, bit fields and compression go through the platform's reader.
    Alpha = false;
    return Out.loadFromData(B, "BMP");
  }
  // A negative height says that the rows are stored from the top down.
  const bool topDown = rawH < 0;
  // Sizes are checked against the bytes there are before anything that size
  // is made: a damaged header must not overflow or allocate beyond the input.
  const qint64 h64 = topDown ? -static_cast<qint64>(rawH) : rawH;
  const qint64 stride64 = ((static_cast<qint64>(w) * bpp / 8) + 3) & ~qint64{3};
  // Row size and height are each held against the input size before they are multiplied, and then
  // the end of the pixel data is checked as well.
  if (stride64 > B.size() || h64 > B.size() || static_cast<qint64>(offset) + stride64 * h64 > B.size()) return false;
  const int h = static_cast<int>(h64);
  const int stride = static_cast<int>(stride64);
  Out = QImage(w, h, QImage::Format_ARGB32);
  // Decided by the depth alone; the values in the fourth bytes are not looked at.
  Alpha = bpp == 32;
  for (int y = 0; y < h; ++y) {
    const char* in = B.constData() + offset + (topDown ? y : h - 1 - y) * stride;
    QRgb* row = reinterpret_cast<QRgb*>(Out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = Alpha ? static_cast<Byte>(in[3]) : 255;
      row[x] = qRgba(static_cast<Byte>(in[2]), static_cast<Byte>(in[1]), static_cast<Byte>(in[0]), a);
      in += bpp / 8;
    }
  }
  return true;
}

// Draws Img scaled into R on a canvas: with alpha, or opaque, or leaving out
// one transparent colour.
void DrawImage(TCanvas* Canvas, const TRect& R, const QImage& Img, bool UseAlpha, bool Premultiplied,
               bool Transparent, TColor TransparentColor, Byte Opacity = 255) {
  if (Img.isNull() || R.IsEmpty()) return;
  vcl::Surface s;
  // Takes the painter directly and sets origin and clip itself, with its own save and restore, as
  // PaintOp does for the other operations.
  QPainter* painter = Canvas->Impl()->Begin(*Canvas, s);
  if (painter == nullptr) return;
  QImage img;
  if (Transparent) {
    img = Img.convertToFormat(QImage::Format_ARGB32);
    // Colours are compared without alpha. Matching pixels become fully transparent and the rest
    // fully opaque, so in this mode any alpha stored in the image is ignored, even if UseAlpha is
    // set.
    const QRgb key = ToQColor(TransparentColor).rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        row[x] = (row[x] & 0xFFFFFF) == key ? 0 : (row[x] | 0xFF000000u);
    }
  } else if (UseAlpha) {
    img = Img.convertToFormat(QImage::Format_ARGB32);
    // Relabels the pixels without touching their values. They are already multiplied by alpha, and
    // a conversion would multiply them again.
    if (Premultiplied) img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  } else {
    img = Img.convertToFormat(QImage::Format_RGB32);
  }
  painter->save();
  painter->setTransform(QTransform::fromTranslate(s.Origin.x(), s.Origin.y()));
  QRegion clip(QRect(QPoint(0, 0), s.Size));
  if (!s.Clip.isEmpty()) clip &= s.Clip;
  if (Canvas->Impl()->HasUserClip) clip &= Canvas->Impl()->UserClip;
  painter->setClipRegion(clip);
  // 255 leaves the image as it is; 128 draws it at about half strength, on top of its own alpha.
  painter->setOpacity(Opacity / 255.0);
  // Scaling takes the nearest pixel and does not mix neighbours.
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->drawImage(vcl::ToQRect(R), img);
  painter->restore();
}

}  // namespace

QByteArray ReadGraphicBytes(TStream& Stream) { return ReadRest(Stream); }

TBitmap::TBitmap() : FImpl(std::make_unique<TBitmapImpl>()) {}

TBitmap::~TBitmap() {
  // The canvas goes first: its destructor ends a painter that may still be open on the image held
  // by FImpl.
  FCanvas.reset();
}

void TBitmap::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    SetSize(0, 0);
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
    if (b == this) return;
    // Both canvases are flushed for different reasons: the source's so that its pixels are
    // complete, this one's because the image under its painter is about to be replaced.
    if (b->FCanvas) b->FCanvas->Flush();
    if (FCanvas) FCanvas->Flush();
    // A full copy of the pixels, so that later drawing on either bitmap does not touch the other.
    FImpl->Image = b->FImpl->Image.copy();
    FPixelFormat = b->FPixelFormat;
    FAlphaFormat = b->FAlphaFormat;
    FTransparent = b->FTransparent;
    FTransparentColor = b->FTransparentColor;
    FTransparentMode = b->FTransparentMode;
    Changed();
    return;
  }
  if (auto* p = dynamic_cast<const TPngImage*>(Source)) {
    if (FCanvas) FCanvas->Flush();
    // Held as plain ARGB, not multiplied by alpha, which is why the alpha format becomes
    // afDefined. The transparent colour settings stay as they were.
    FImpl->Image = p->Impl()->Image.convertToFormat(QImage::Format_ARGB32);
    FPixelFormat = pf32bit;
    FAlphaFormat = afDefined;
    Changed();
    return;
  }
  // Icons, JPEG and GIF pictures: one image, taken with its alpha.
  if (auto* i = dynamic_cast<const TAlphaGraphic*>(Source)) {
    if (FCanvas) FCanvas->Flush();
    FImpl->Image = i->Impl()->Image.convertToFormat(QImage::Format_ARGB32);
    FPixelFormat = pf32bit;
    FAlphaFormat = afDefined;
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

Integer TBitmap::Width() const { return FImpl->Image.width(); }
Integer TBitmap::Height() const { return FImpl->Image.height(); }
void TBitmap::SetWidth(Integer Value) { SetSize(Value, Height()); }
void TBitmap::SetHeight(Integer Value) { SetSize(Width(), Value); }

// Keeps the old picture at the top left. Added area is transparent in a 32-bit bitmap and black in
// others. Negative sizes count as 0.
void TBitmap::SetSize(Integer W, Integer H) {
  W = std::max(0, W);
  H = std::max(0, H);
  if (W == Width() && H == Height() && !FImpl->Image.isNull()) return;
  if (FCanvas) FCanvas->Flush();
  QImage next(W, H, FormatOf(FPixelFormat));
  if (!next.isNull()) {
    next.fill(FPixelFormat == pf32bit ? QColor(0, 0, 0, 0) : QColor(0, 0, 0));
    if (!FImpl->Image.isNull()) {
      QPainter p(&next);
      // Copies the old pixels with their alpha; blending them over the fresh background would
      // alter half-transparent ones.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, FImpl->Image);
    }
  }
  FImpl->Image = next;
  Changed();
}

// Converts the pixels already there. Going from 32 to 24 bits drops the alpha for good: changing
// back gives opaque pixels.
void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == FPixelFormat) return;
  if (FCanvas) FCanvas->Flush();
  FPixelFormat = Value;
  if (!FImpl->Image.isNull()) FImpl->Image = FImpl->Image.convertToFormat(FormatOf(Value));
  Changed();
}

// A fixed colour is returned as set; in automatic mode the bottom left pixel decides, so the
// answer can change with the picture. An empty bitmap gives clDefault.
TColor TBitmap::TransparentColor() {
  if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
  if (FImpl->Image.isNull()) return clDefault;
  if (FCanvas) FCanvas->Flush();
  return vcl::FromQColor(FImpl->Image.pixelColor(0, Height() - 1));
}

// Setting clDefault goes back to automatic mode.
void TBitmap::SetTransparentColor(TColor Value) {
  FTransparentColor = Value;
  FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TCanvas>();
    // Points at the image member, not at its present pixels, so the canvas follows when another
    // image is assigned to it. The painter does not, hence the flushes before each replacement.
    FCanvas->Impl()->Image = &FImpl->Image;
  }
  return FCanvas.get();
}

// Row 0 is the top row. The pointer goes straight into the image and is good until the image is
// replaced, resized or converted.
Byte* TBitmap::ScanLine(Integer Row) {
  if (Row < 0 || Row >= Height()) throw EInvalidOperation("Scan line index out of range");
  if (FCanvas) FCanvas->Flush();
  return FImpl->Image.scanLine(Row);
}

void TBitmap::LoadFromStream(TStream& Stream) {
  const QByteArray bytes = ReadRest(Stream);
  QImage img;
  bool alpha = false;
  // Decoded into a local image, so a failed load leaves the bitmap unchanged.
  if (!DecodeBmp(bytes, img, alpha)) throw EInvalidGraphic("Bitmap image is not valid");
  if (FCanvas) FCanvas->Flush();
  // Whatever does not come with alpha is held as 24-bit, palette files included; the depth of the
  // file is not remembered.
  FPixelFormat = alpha ? pf32bit : pf24bit;
  FImpl->Image = img.convertToFormat(FormatOf(FPixelFormat));
  Changed();
}

// The pixel format chooses the file: a palette for 8 and 4 bits, alpha kept for 32 bits, and 24
// bits for the rest.
void TBitmap::SaveToStream(TStream& Stream) const {
  if (FCanvas) FCanvas->Flush();
  if (FPixelFormat == pf8bit || FPixelFormat == pf4bit)
    WriteAll(Stream, EncodePaletteBmp(PaletteImage(FImpl->Image, FPixelFormat), FPixelFormat == pf8bit ? 8 : 4));
  else
    WriteAll(Stream, EncodeBmp(FImpl->Image, FPixelFormat == pf32bit));
}

void TBitmap::Draw(TCanvas* Canvas, const TRect& R) {
  if (FCanvas) FCanvas->Flush();
  // Alpha counts for 32-bit bitmaps unless their format says to ignore it. When FTransparent is
  // set, DrawImage goes by the transparent colour instead.
  const bool alpha = FPixelFormat == pf32bit && FAlphaFormat != afIgnored;
  DrawImage(Canvas, R, FImpl->Image, alpha, FAlphaFormat == afPremultiplied, FTransparent,
            FTransparent ? TransparentColor() : clNone);
}

TAlphaGraphic::TAlphaGraphic() : FImpl(std::make_unique<TBitmapImpl>()) {}
TAlphaGraphic::~TAlphaGraphic() = default;
Integer TAlphaGraphic::Width() const { return FImpl->Image.width(); }
Integer TAlphaGraphic::Height() const { return FImpl->Image.height(); }
// Drawn with its alpha, not premultiplied, and without a transparent colour; the Transparent
// setting has no effect here.
void TAlphaGraphic::Draw(TCanvas* Canvas, const TRect& R) {
  DrawImage(Canvas, R, FImpl->Image, true, false, false, clNone);
}

void TPngImage::Assign(const TPersistent* Source) {
  if (auto* p = dynamic_cast<const TPngImage*>(Source)) {
    // QImage shares its pixels until one side writes, so this costs little and the two pictures
    // still stay independent.
    FImpl->Image = p->FImpl->Image;
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<const TBitmap*>(Source)) {
    AssignFromBitmap(*b);
    return;
  }
  TGraphic::Assign(Source);
}

// Limited to -1 to 9; -1 means no level was chosen, which SaveToStream tests for.
void TPngImage::SetCompressionLevel(Integer Value) { FCompressionLevel = std::clamp(Value, -1, 9); }
void TPngImage::SetFilters(Byte Value) { FFilters = Value; }

void TPngImage::SetWidth(Integer Value) { SetSize(Value, Height()); }
void TPngImage::SetHeight(Integer Value) { SetSize(Width(), Value); }
// Unlike TBitmap::SetSize this drops the old picture and starts fully transparent, and setting
// width or height alone does so too.
void TPngImage::SetSize(Integer W, Integer H) {
  QImage next(std::max(0, W), std::max(0, H), QImage::Format_ARGB32);
  next.fill(Qt::transparent);
  FImpl->Image = next;
  Changed();
}
bool TPngImage::HasAlpha() const { return FImpl->Image.hasAlphaChannel(); }

// A point outside the image gives 0, the same as a fully transparent black pixel.
Cardinal TPngImage::PixelARGB(Integer X, Integer Y) const {
  if (!FImpl->Image.valid(X, Y)) return 0;
  return FImpl->Image.pixel(X, Y);
}
void TPngImage::SetPixelARGB(Integer X, Integer Y, Cardinal ARGB) {
  if (!FImpl->Image.valid(X, Y)) return;
  // The image may be without alpha or have a palette, where setPixel would expect an index and not
  // a colour. After the first write it stays ARGB.
  if (FImpl->Image.format() != QImage::Format_ARGB32)
    FImpl->Image = FImpl->Image.convertToFormat(QImage::Format_ARGB32);
  FImpl->Image.setPixel(X, Y, ARGB);
}

void TPngImage::LoadFromStream(TStream& Stream) {
  const QByteArray bytes = ReadRest(Stream);
  QImage img;
  if (!img.loadFromData(bytes, "PNG")) throw EInvalidGraphic("PNG image is not valid");
  // Alpha is kept when the file has it; otherwise the format without alpha is chosen, which
  // HasAlpha then reports.
  FImpl->Image = img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_ARGB32)
                                       : img.convertToFormat(QImage::Format_RGB32);
  Changed();
}

void TPngImage::SaveToStream(TStream& Stream) const {
  // A chosen level or filter set goes to the tuned encoder; with both at their defaults Qt writes
  // the file.
  if (FCompressionLevel >= 0 || FFilters != pngfAll) {
    WriteAll(Stream, EncodePngTuned(FImpl->Image, FCompressionLevel, FFilters));
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  FImpl->Image.save(&buffer, "PNG");
  WriteAll(Stream, bytes);
}

// Opacity is applied on top of each pixel's own alpha, at the picture's natural size.
void TPngImage::DrawBlended(TCanvas* Canvas, Integer X, Integer Y, Byte Opacity) {
  DrawImage(Canvas, Bounds(X, Y, Width(), Height()), FImpl->Image, true, false, false, clNone, Opacity);
}

void TPngImage::AssignToBitmap(TBitmap& Dest) const {
  Dest.SetPixelFormat(pf32bit);
  Dest.SetSize(0, 0);
  Dest.Assign(this);
}

void TPngImage::AssignFromBitmap(const TBitmap& Source) {
  const_cast<TBitmap&>(Source).Canvas()->Flush();
  const QImage& img = Source.Impl()->Image;
  // Palette formats stay indexed, so the reduced colours carry over. Of the rest, a 32-bit bitmap
  // keeps its alpha unless that is marked as ignored.
  if (Source.PixelFormat() == pf8bit || Source.PixelFormat() == pf4bit)
    FImpl->Image = PaletteImage(img, Source.PixelFormat());
  else
    FImpl->Image = (Source.PixelFormat() == pf32bit && Source.AlphaFormat() != afIgnored)
                       ? img.convertToFormat(QImage::Format_ARGB32)
                       : img.convertToFormat(QImage::Format_RGB32);
  Changed();
}

void TIcon::Assign(const TPersistent* Source) {
  if (auto* i = dynamic_cast<const TIcon*>(Source)) {
    FImpl->Image = i->FImpl->Image;
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}
// An icon's size follows from its image; requests to change it are ignored.
void TIcon::SetWidth(Integer) {}
void TIcon::SetHeight(Integer) {}
void TIcon::LoadFromStream(TStream& Stream) {
  QByteArray bytes = ReadRest(Stream);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ICO");
  QImage best;
  // The largest image of the file.
  do {
    QImage img = reader.read();
    // Compares areas and needs a strictly larger one: of 16, 32 and 48 pixel images the last is
    // kept, and of two equal ones the first. Images that cannot be read are passed over.
    if (!img.isNull() && img.width() * img.height() > best.width() * best.height()) best = img;
  } while (reader.jumpToNextImage());
  if (best.isNull()) throw EInvalidGraphic("Icon image is not valid");
  FImpl->Image = best.convertToFormat(QImage::Format_ARGB32);
  Changed();
}
// Writes the one image that is held; the other sizes of a loaded icon file are not kept.
void TIcon::SaveToStream(TStream& Stream) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  FImpl->Image.save(&buffer, "ICO");
  WriteAll(Stream, bytes);
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Pictures and single graphics both go through SetGraphic, which copies, so the source stays with
// its owner.
void TPicture::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    FGraphic.reset();
    Changed();
    return;
  }
  if (auto* p = dynamic_cast<const TPicture*>(Source)) {
    SetGraphic(p->Graphic());
    return;
  }
  if (auto* g = dynamic_cast<const TGraphic*>(Source)) {
    SetGraphic(const_cast<TGraphic*>(g));
    return;
  }
  TPersistent::Assign(Source);
}

// Makes an object of the same class and copies Value into it; the caller keeps Value. A class not
// listed here raises an exception, so a new graphic class has to be added to this chain.
void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == nullptr) {
    FGraphic.reset();
  } else {
    std::unique_ptr<TGraphic> copy;
    if (dynamic_cast<TBitmap*>(Value))
      copy = std::make_unique<TBitmap>();
    else if (dynamic_cast<TPngImage*>(Value))
      copy = std::make_unique<TPngImage>();
    else if (dynamic_cast<TIcon*>(Value))
      copy = std::make_unique<TIcon>();
    else if (dynamic_cast<TJPEGImage*>(Value))
      copy = std::make_unique<TJPEGImage>();
    else if (dynamic_cast<TGIFImage*>(Value))
      copy = std::make_unique<TGIFImage>();
    else
      throw EInvalidGraphic("Unknown picture kind");
    copy->Assign(Value);
    // Set separately, since the Assign methods of the alpha pictures here copy pixels and not this
    // setting.
    copy->SetTransparent(Value->Transparent());
    // The old graphic is let go after the copy is complete: an exception before this leaves the
    // picture as it was, and Value may even be the graphic held now.
    FGraphic = std::move(copy);
  }
  Changed();
}

// Gives a bitmap in every case: another kind of graphic is converted and replaced for good, and an
// empty picture gets an empty bitmap. Pointers to the former graphic are then invalid. The picture
// owns the result, and no change is reported.
TBitmap* TPicture::Bitmap() {
  auto* b = dynamic_cast<TBitmap*>(FGraphic.get());
  if (b == nullptr) {
    auto next = std::make_unique<TBitmap>();
    if (FGraphic) next->Assign(FGraphic.get());
    b = next.get();
    FGraphic = std::move(next);
  }
  return b;
}

void TPicture::LoadFromFile(const AnsiString& FileName) {
  // Looks for the last dot or slash, whichever comes later, so that a dot in a directory name is
  // not taken for an extension: "a.b/c" has none and is refused.
  const std::size_t dot = FileName.find_last_of("./");
  const AnsiString ext =
      dot != AnsiString::npos && FileName[dot] == '.' ? LowerCase(FileName.substr(dot)) : AnsiString();
  std::unique_ptr<TGraphic> g;
  if (ext == ".png")
    g = std::make_unique<TPngImage>();
  else if (ext == ".ico")
    g = std::make_unique<TIcon>();
  else if (ext == ".bmp")
    g = std::make_unique<TBitmap>();
  else if (ext == ".jpg" || ext == ".jpeg")
    g = std::make_unique<TJPEGImage>();
  else if (ext == ".gif")
    g = std::make_unique<TGIFImage>();
  else
    throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  // Loaded before it takes the old graphic's place, so a file that cannot be read leaves the
  // picture as it was.
  g->LoadFromFile(FileName);
  FGraphic = std::move(g);
  Changed();
}
