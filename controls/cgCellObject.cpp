/*
 * Keeps cards with a title, data lines and a picture, tells which part of a card lies under a
 * point, and paints or measures a card. Both jobs run through TCardPainter::Run, so that the
 * measured height follows the same layout as the drawing. A pass also writes its results into the
 * card, such as HeaderHeight and each line's LineTop and LineHeight. DataLineAt and
 * InPictureHotSpot read these, so they answer for the layout of the latest pass.
 */
#include "controls/cgCellObject.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/plixShapes32.h"
#include "platform/gr32/Filters.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Guids.h"

namespace {

// Raised before use, so the first card gets ID 1. After ResetCellCounter the numbers start at 1
// again, and IDs are unique only between two resets.
Integer gCellCounter = 0;

// Measuring needs a canvas but draws nothing: one bitmap serves every card.
TBitmap32& MeasureBitmap() {
  // Shared by all measuring passes, so its canvas keeps the font of the last one; each pass sets
  // its own font before it measures.
  static TBitmap32 bitmap;
  if (bitmap.Empty()) bitmap.SetSize(1, 1);
  return bitmap;
}

// Both 0x1FFFFFFF and 0 mean that no background is wanted. Other values are painted with full
// opacity by the callers, so 0x00FF0000 comes out as 0xFFFF0000.
bool BackColorSet(TColor32 C) { return C != 0x1FFFFFFF && C != 0; }

// The lines of a text: broken at CR, LF, CR LF and U+2028 only.
std::vector<WideString> TextLines(const WideString& Text) {
  // Starting with one empty line means the result is never empty. The text "a" CR LF "b" gives two
  // lines, and "a" LF gives "a" and an empty one.
  std::vector<WideString> lines(1);
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\r' || c == u'\n' || c == u'\u2028') {
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// Images of a PNG list are asked for their size one by one; in other lists all share the list's
// width and height.
TSize ImageSizeOf(TCustomImageList* List, Integer Index) {
  if (auto* png = dynamic_cast<TPlixPngImageList*>(List)) {
    TSize s{0, 0};
    png->GetImageSize(Index, s);
    return s;
  }
  return {List->Width(), List->Height()};
}

}  // namespace

void ResetCellCounter() { gCellCounter = 0; }

// ---- the card object ------------------------------------------------------------

TcgCellObject::TcgCellObject()
    : ID(++gCellCounter),
      CellGUID(CreateGUIDText()),
      TitleFont(std::make_unique<TFont>()),
      DescriptionFont(std::make_unique<TFont>()) {}

TcgCellObject::~TcgCellObject() = default;

// Keys are unique within a card: for a key already present the result is null and nothing is
// added, so callers must test it. The card owns the line, and its address stays valid when more
// lines are added.
TcgCellData* TcgCellObject::AddData(Integer Key) {
  for (auto it = DataLines.rbegin(); it != DataLines.rend(); ++it)
    if ((*it)->Key == Key) return nullptr;
  DataLines.push_back(std::make_unique<TcgCellData>());
  DataLines.back()->Key = Key;
  return DataLines.back().get();
}

// The order of the tests settles overlaps. In a card from y 0 to 100 with a footer, 95 and below
// it is the bottom edge, and the footer answers for 80 to 94 only, between the side edges.
Integer TcgCellObject::HitTest(Integer X, Integer Y) const {
  const TRect r = BoundsRect();
  const TPoint p{X, Y};
  // The expand square wins over the edges it lies on.
  if (Rect(r.Right - 24, r.Top, r.Right, r.Top + 24).Contains(p) && r.Contains(p)) return htExpandButton;
  if (!r.Contains(p)) return htOutside;
  if (Y >= r.Bottom - 5) return htBottomEdge;
  if (Y < r.Top + 5) return htTopEdge;
  if (X < r.Left + 5) return htLeftEdge;
  if (X >= r.Right - 5) return htRightEdge;
  if (ShowFooter && Y >= r.Bottom - 20) return htFooter;
  return htInside;
}

// LineTop counts from the card's top without scrolling, so X and Y must be in the same unscrolled
// coordinates as Left and Top. A line with empty text has height 0 and is never hit.
TcgCellData* TcgCellObject::DataLineAt(Integer X, Integer Y) const {
  if (Collapsed) return nullptr;
  const Integer left = Left + 5 + (HasPictureShown() ? Picture->Width() : 0);
  for (const auto& line : DataLines) {
    if (line->Kind < 0 || line->Kind > 2) continue;
    const TRect hot{left, Top + line->LineTop, Left + Width - 5, Top + line->LineTop + line->LineHeight};
    if (hot.Contains({X, Y})) return line.get();
  }
  return nullptr;
}

bool TcgCellObject::InPictureHotSpot(Integer X, Integer Y) const {
  if (PictureURL.empty() || !HasPictureShown()) return false;
  return Rect(Left + 5, Top + HeaderHeight, Left + Picture->Width(), Top + HeaderHeight + Picture->Height())
      .Contains({X, Y});
}

// The blurred bitmap is kept until size, colour or blur changes. Alpha and offsets are applied
// while drawing, so changing them needs no rebuild.
void TcgCellObject::BuildShadow() {
  if (ShadowValid && ShadowBitmap != nullptr && FShadowWidth == Width && FShadowHeight == Height &&
      FShadowColor == ShadowColor && FShadowBlur == ShadowBlur)
    return;
  if (ShadowBitmap == nullptr) ShadowBitmap = std::make_unique<TBitmap32>();
  TBitmap32& b = *ShadowBitmap;
  // Leaves 25 pixels on each side for the blur to spread into: a 100 by 60 card gets a 150 by 110
  // bitmap, with its rectangle at 25, 25.
  b.SetSize(std::max(0, Width) + 50, std::max(0, Height) + 50);
  b.Clear(0);
  // Black marks what stays transparent below, so a black shadow is drawn in
  // the nearest colour that is not black.
  TColor32 color = ShadowColor;
  // Both 0xFF000000 and 0 become 0xFF010101, while 0x80000000 keeps its alpha and becomes
  // 0x80010101.
  if ((color & 0x00FFFFFF) == 0) color = (color == 0 ? 0xFF000000 : (color & 0xFF000000)) | 0x00010101;
  b.FillRectS(Rect(25, 25, 25 + Width, 25 + Height), color);
  for (Integer y = 0; y < b.Height(); ++y) {
    TColor32* row = b.ScanLine(y);
    for (Integer x = 0; x < b.Width(); ++x)
      if ((row[x] & 0x00FFFFFF) == 0) row[x] = 0;
  }
  GaussianBlur(b, ShadowBlur);
  ShadowValid = true;
  FShadowWidth = Width;
  FShadowHeight = Height;
  FShadowColor = ShadowColor;
  FShadowBlur = ShadowBlur;
}

// ---- painting and measuring ----------------------------------------------------------

namespace {

// Serves one pass over one card. It holds references to the bitmap, the card and the context, so
// it must not outlive the call that made it.
class TCardPainter {
public:
  // A null bitmap turns painting into measuring. The canvas is therefore chosen by the member
  // this->Measure and not by the parameter, which relies on B and Measure being declared before
  // Canvas.
  TCardPainter(TBitmap32* Bitmap, TcgCellObject& Cell, bool Measure, TCanvas* Canvas, const TcgCellPaintContext& X)
      : B(Measure || Bitmap == nullptr ? MeasureBitmap() : *Bitmap),
        C(Cell),
        Measure(Measure || Bitmap == nullptr),
        Canvas(this->Measure ? B.Canvas() : (Canvas != nullptr ? Canvas : B.Canvas())),
        X(X) {}

  Integer Run();

private:
  void Shadow(const TRect& Card);
  void Frame(const TRect& Card);
  Integer HeaderImages(const TRect& Header);
  void DrawHeaderImage(TCustomImageList* List, Integer Index, Integer Left, const TRect& Header, Integer& Width);
  void PaintPicture(const TRect& Body);
  void Title(const TRect& Header, Integer TitleLeft);
  Integer BodyText(const TRect& TextArea, Integer Band);

  TBitmap32& B;
  TcgCellObject& C;
  const bool Measure;
  TCanvas* Canvas;
  const TcgCellPaintContext& X;
};

// Returns the height the card's content needs, but 0 when painting stops early because the card is
// out of sight or drawn as a moving outline. That 0 is not a height to give to the card.
Integer TCardPainter::Run() {
  Canvas->SetFont(C.TitleFont.get());
  // Set before the early returns, so the header height is up to date even for a card that is not
  // drawn.
  C.HeaderHeight = C.ShowHeader ? std::max(20, Canvas->TextHeight(u"Wy")) : 0;
  const TRect card{C.Left - X.ScrollX, C.Top - X.ScrollY, C.Left + C.Width - X.ScrollX,
                   C.Top + C.Height - X.ScrollY};
  if (!Measure) {
    // Only cards that reach into the bitmap are drawn.
    TRect grown = card, seen;
    // The frame and the hot outline lie outside the card's rectangle, so a card just past the
    // bitmap's edge may still show.
    InflateRect(grown, 4, 4);
    if (!IntersectRect(seen, grown, B.BoundsRect())) return 0;
    if (C.Moving && !X.PaintWhileMoving) {
      B.FrameRectS(card, clBlack32);
      return 0;
    }
    // Resizing would change the size at every step and make BuildShadow blur anew each time, so
    // the shadow is left out then.
    if (C.Shadow && !(C.Moving && X.Resizing)) Shadow(card);
  }
  const TRect header{card.Left, card.Top, card.Right, card.Top + C.HeaderHeight};
  const Integer footerHeight = C.ShowFooter ? 20 : 0;
  const TRect footer{card.Left, card.Bottom - footerHeight, card.Right, card.Bottom};
  const TRect body{card.Left, header.Bottom, card.Right, footer.Top};
  const bool picture = C.Expanded && C.HasPictureShown();
  TRect text = body;
  InflateRect(text, -3, -3);
  if (picture) {
    // Positions 0 to 3 take room from the text; for the others the text runs over the picture. In
    // a body from 0 to 200 the text spans 3 to 197, and a 50 wide picture at position 0 moves its
    // left side to 56.
    switch (C.PicturePosition) {
      case 0: text.Left += C.Picture->Width() + 3; break;
      case 1: text.Right -= C.Picture->Width() + 3; break;
      case 2: text.Top += C.Picture->Height() + 3; break;
      case 3: text.Bottom -= C.Picture->Height() + 3; break;
      default: break;
    }
  }

  Integer titleLeft = header.Left + 2;
  if (!Measure) {
    B.FillRectTS(body, C.BodyColor);
    if (C.ShowHeader) {
      if (C.Selected && X.ShowSelection)
        B.FillRectS(header, Color32(ThemeHighlight));
      else
        GradientFillRect(Canvas, header, WinColor(C.HeaderColor), WinColor(C.BodyColor), true);
    }
    if (X.HotCell == &C)
      DrawRoundRect32(B, RectToFixedRect(Rect(card.Left - 2, card.Top - 2, card.Right + 1, card.Bottom + 1)),
                      Fixed(3), dsAntialiased, Color32(ThemeHighlight));
    Frame(card);
    // The header images come before the title because their widths decide where it starts.
    if (C.ShowHeader) titleLeft += HeaderImages(header);
    if (picture) PaintPicture(body);
    if (C.ShowFooter) B.FillRectTS(footer, C.FooterColor);
    if (C.ShowHeader) Title(header, titleLeft);
  }

  // A collapsed card returns just these 24 pixels. BodyText uses the same 24 as the offset of the
  // first line.
  Integer height = 24;
  if (C.Expanded) {
    if (X.GetDescription) X.GetDescription(&C, C.Description, Measure);
    // Sized after the handler has run, so a description it supplies counts. A DefaultCellHeight of
    // 120 gives a band of 120 / 10 + 10 = 22 pixels, an empty description none.
    const Integer band = C.Description.empty() ? 0 : X.DefaultCellHeight / 10 + 10;
    if (!Measure && band > 0) {
      Canvas->SetFont(C.DescriptionFont.get());
      TRect r{text.Left, text.Top, text.Right, text.Top + band};
      B.DrawText(r, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_END_ELLIPSIS, C.Description);
    }
    height += band + BodyText(text, band);
    // The taller of text and picture wins: 60 pixels of text need 84, but a picture 100 high
    // raises the result to 124.
    if (picture) height = std::max(height, C.Picture->Height() + 24);
  }
  return height;
}

void TCardPainter::Shadow(const TRect& Card) {
  C.BuildShadow();
  TBitmap32& s = *C.ShadowBitmap;
  s.SetDrawMode(dmBlend);
  s.SetMasterAlpha(C.ShadowAlpha);
  // Taking off the bitmap's margin of 25 puts the shadow exactly under the card when both offsets
  // are 0.
  s.DrawTo(B, Card.Left + C.ShadowOffsetX - 25, Card.Top + C.ShadowOffsetY - 25);
}

void TCardPainter::Frame(const TRect& Card) {
  if (!C.ShowFrame) return;
  // Each turn draws a ring one pixel further out, so a wider frame grows outwards and takes no
  // room from the content.
  for (Integer k = 1; k <= C.FrameWidth; ++k)
    DrawRoundRect32(B, RectToFixedRect(Rect(Card.Left - k, Card.Top - k, Card.Right - 1 + k, Card.Bottom - 1 + k)),
                    Fixed(2), dsAntialiased, C.FrameColor);
}

void TCardPainter::DrawHeaderImage(TCustomImageList* List, Integer Index, Integer Left, const TRect& Header,
                                   Integer& Width) {
  // A width of 0 tells HeaderImages that nothing was drawn and no gap is needed.
  Width = 0;
  if (List == nullptr || Index < 0) return;
  const Integer hh = C.HeaderHeight;
  if (auto* png = dynamic_cast<TPlixPngImageList*>(List)) {
    const TSize s = ImageSizeOf(png, Index);
    // A small image is centred, a tall one stands near the header's bottom and rises above the
    // card: in a 20 pixel header a 16 high image starts at Top + 2, a 32 high one at Top - 13.
    const Integer y = s.cy > hh ? Header.Top + hh - s.cy - 1 : Header.Top + (hh - s.cy) / 2;
    DrawPngImage(png, Index, Canvas, Left, y, 255, 0);
    Width = s.cx;
  } else {
    List->Draw(Canvas, Left, Header.Top + (hh - List->Height()) / 2, Index, true);
    Width = List->Width();
  }
}

Integer TCardPainter::HeaderImages(const TRect& Header) {
  Integer moved = 0, w = 0;
  DrawHeaderImage(C.HeaderImages, C.HeaderImageIndex, Header.Left + 2, Header, w);
  if (w > 0) moved += w + 3;
  // The left position is worked out from the first image's width before the call overwrites w with
  // the second's. Two images 16 wide move the title by 38.
  DrawHeaderImage(C.HeaderImages2, C.HeaderImageIndex2, Header.Left + 2 + (w > 0 ? w + 3 : 0), Header, w);
  if (w > 0) moved += w + 3;
  return moved;
}

void TCardPainter::PaintPicture(const TRect& Body) {
  const TBitmap32& p = *C.Picture;
  const Integer w = p.Width(), h = p.Height();
  TRect clip = Body;
  InflateRect(clip, -3, -3);
  const TRect saved = B.ClipRect();
  TRect inside;
  // Returns before the clip is changed, so there is nothing to restore; past this point the saved
  // clip must be put back, or later drawing would stay cut to this body.
  if (!IntersectRect(inside, clip, saved)) return;
  B.SetClipRect(inside);
  const Integer cx = Body.Left + (Body.Width() - w) / 2;
  switch (C.PicturePosition) {
    case 0: p.DrawTo(B, Body.Left + 3, Body.Top + 3); break;
    case 1: p.DrawTo(B, Body.Right - 3 - w, Body.Top + 3); break;
    case 2: p.DrawTo(B, cx, Body.Top + 3); break;
    case 3: p.DrawTo(B, cx, Body.Bottom - 3 - h); break;
    case 4:
      // The loops advance by the picture's own size and so rely on a width and height above zero.
      // The clip cuts the tiles at the body's margin.
      for (Integer y = Body.Top; y < Body.Bottom; y += h)
        for (Integer x = Body.Left; x < Body.Right; x += w) p.DrawTo(B, x, y);
      break;
    case 5: p.DrawTo(B, Body.Right - w, Body.Bottom - h); break;
    case 6: p.DrawTo(B, Body); break;
    default: break;
  }
  B.SetClipRect(saved);
}

void TCardPainter::Title(const TRect& Header, Integer TitleLeft) {
  Canvas->SetFont(C.TitleFont.get());
  if (C.Selected && X.ShowSelection) Canvas->Font()->SetColor(ThemeHighlightText);
  Integer right = Header.Right - 2;
  if (X.ShowExpandButtons) {
    const TBitmap32* arrow = C.Expanded ? X.ArrowUp : X.ArrowDown;
    if (arrow != nullptr && !arrow->Empty()) {
      const_cast<TBitmap32*>(arrow)->SetDrawMode(dmBlend);
      arrow->DrawTo(B, Header.Right - arrow->Width() - 2, Header.Top + 5);
      // The title's right limit moves in front of the arrow, so a long title ends in an ellipsis
      // beside it and not beneath it.
      right = Header.Right - arrow->Width() - 3;
    }
  }
  TRect r{TitleLeft, Header.Top, right, Header.Bottom};
  B.DrawText(r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, C.Title);
}

// Returns the height of the lines without the band. Only drawing depends on Measure; each step of
// top and measured has to happen in both modes, or painted and measured heights would differ.
Integer TCardPainter::BodyText(const TRect& TextArea, Integer Band) {
  Integer measured = 0;
  const Integer start = TextArea.Top + Band;
  Integer top = start;
  for (const auto& owned : C.DataLines) {
    TcgCellData& line = *owned;
    if (line.Kind < 0 || line.Kind > 2) continue;
    // Counted from the card's top, free of scrolling: with a band of 22 the first line gets 46.
    line.LineTop = (top - start) + 24 + Band;
    // A line without text takes no room at all, its separator and spacing included.
    if (line.Text.empty()) {
      line.LineHeight = 0;
      continue;
    }
    TFont* font = Canvas->Font();
    font->SetName(MainThemeFontName);
    font->SetStyle({});
    font->SetSize(line.FontSize >= 1 && line.FontSize <= 47 ? line.FontSize : MainThemeFontSize);
    font->SetColor(WinColor(line.TextColor));
    const Integer fontHeight = Canvas->TextHeight(u"Wy");
    Integer lineHeight = fontHeight;
    Integer x = TextArea.Left;
    Integer index = line.ImageIndex;
    if (X.GetDataImageIndex) X.GetDataImageIndex(&C, &line, index, Measure);
    // The handler's choice stays in the line, so the next pass starts from it.
    line.ImageIndex = index;
    TPlixPngImageList* images = line.Images != nullptr ? line.Images : C.DataImages;
    if (images != nullptr && index >= 0) {
      const TSize s = ImageSizeOf(images, index);
      // An image that does not fit is not drawn, but x moves on all the same, which keeps the text
      // at the same place in both modes.
      if (!Measure && x + s.cx <= TextArea.Right) {
        // An image over 16 pixels grows upwards and keeps its bottom near the text: 24 high gives
        // top - 9.
        const Integer y = s.cy > 16 ? top + 15 - s.cy : top;
        if (BackColorSet(line.BackColor))
          B.FillRectS(Rect(x - 2, y - 2, x + s.cx + 2, y + s.cy + 2), line.BackColor | 0xFF000000);
        DrawPngImage(images, index, Canvas, x, y, 255, 0);
      }
      x += s.cx + 2;
      lineHeight = std::max(lineHeight, 16);
    }
    const std::vector<WideString> lines = line.SingleLine ? std::vector<WideString>{} : TextLines(line.Text);
    const Integer count = line.SingleLine ? 1 : static_cast<Integer>(lines.size());
    // Three lines of 13 pixels make 39, while a single one beside an image keeps the 16 from
    // above.
    lineHeight = std::max(lineHeight, count * fontHeight);
    if (!Measure && x < TextArea.Right) {
      if (BackColorSet(line.BackColor))
        B.FillRectS(Rect(x - 2, top - 2, TextArea.Right + 2, top + lineHeight + 2), line.BackColor | 0xFF000000);
      if (line.SingleLine) {
        // Works on a copy, so the card's text keeps its breaks. Every break character becomes a
        // space, CR LF thus two.
        WideString flat = line.Text;
        for (char16_t& c : flat)
          if (c == u'\r' || c == u'\n' || c == u'\u2028') c = u' ';
        TRect r{x, top, TextArea.Right, top + fontHeight};
        B.DrawText(r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, flat);
      } else if (top < TextArea.Bottom) {
        // The limit moves down with every line: a card's last lines are not
        // cut at its bottom.
        for (std::size_t i = 0; i < lines.size(); ++i) {
          const Integer y = top + static_cast<Integer>(i) * fontHeight;
          TRect r{x, y, TextArea.Right, y + fontHeight};
          B.DrawText(r, DT_SINGLELINE | DT_NOPREFIX, lines[i]);
        }
      }
    }
    line.LineHeight = lineHeight;
    top += lineHeight;
    measured += lineHeight;
    if (line.Separator) {
      if (!Measure) {
        const TColor32 window = Color32(ThemeWindow);
        B.SetStipple({window, line.SeparatorColor, window, line.SeparatorColor});
        B.SetStippleStep(3);
        B.ResetStippleCounter();
        B.HorzLineTSP(TextArea.Left - 2, top + 2, TextArea.Right + 2);
      }
      top += 5;
      measured += 5;
    }
    if (line.Spacing > 0) {
      // A Spacing of 4 adds 5 pixels, and 0 adds none, not even the extra one.
      top += 1 + line.Spacing;
      measured += 1 + line.Spacing;
    }
  }
  return measured;
}

}  // namespace

Integer PaintCellObject(TBitmap32* Bitmap, TcgCellObject* Cell, bool Measure, TCanvas* Canvas,
                        const TcgCellPaintContext& Context) {
  if (Cell == nullptr) return 0;
  return TCardPainter(Bitmap, *Cell, Measure, Canvas, Context).Run();
}
