/*
 * Draws the bar in four stacked state bands, then builds the shown picture by copying pixels out
 * of them. DrawBar sizes and fills the band picture from the layout, and ComposeButtonStates later
 * picks a band by each object's state. Both place band b at row (b - 1) * BarHeight, so the bar
 * must be redrawn when the height or an object's position changes. TintPicture changes a picture
 * in place, and the balloon functions only split and wrap text.
 */
#include "shell/MiniBarDrawing.h"

#include <algorithm>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/vcl/Graphics.h"
#include "shell/MiniBarLayout.h"

namespace {

Integer Clamp(Integer V) { return std::clamp(V, 0, 255); }

TColor32 Opaque(TColor Color) { return SetAlpha(Color32(ColorToRGB(Color)), 0xFF); }

// The two-colour frame: top and left in the first, bottom and right in the
// second colour.
void Frame(TBitmap32& B, const TRect& R, TColor TopLeft, TColor BottomRight) {
  // The line calls include their end pixel while the rectangle excludes its right and bottom edge,
  // hence the - 1. The second colour is drawn last and so wins the corners both pairs share.
  const TColor32 a = Opaque(TopLeft), b = Opaque(BottomRight);
  B.HorzLineS(R.Left, R.Top, R.Right - 1, a);
  B.VertLineS(R.Left, R.Top, R.Bottom - 1, a);
  B.HorzLineS(R.Left, R.Bottom - 1, R.Right - 1, b);
  B.VertLineS(R.Right - 1, R.Top, R.Bottom - 1, b);
}

// A vertical gradient, one colour per row.
void VerticalGradient(TBitmap32& B, const TRect& R, TColor From, TColor To) {
  const Integer h = R.Height();
  if (h <= 0 || R.Width() <= 0) return;
  const TColor f = ColorToRGB(From), t = ColorToRGB(To);
  for (Integer y = 0; y < h; ++y) {
    auto mix = [&](Integer shift) {
      const Integer a = (f >> shift) & 0xFF, b = (t >> shift) & 0xFF;
      // The first row gets From and the last exactly To: 0 to 100 over 5 rows gives 0, 25, 50, 75,
      // 100. A single row takes From, as h - 1 would divide by zero.
      return h == 1 ? a : a + (b - a) * y / (h - 1);
    };
    B.HorzLineS(R.Left, R.Top + y, R.Right - 1, Color32(static_cast<Byte>(mix(0)), static_cast<Byte>(mix(8)),
                                                         static_cast<Byte>(mix(16))));
  }
}

// An object without a colour of its own takes the bar's. When both are clNone the button stays
// flat and only the hot band gets a shape, in theme colours. Otherwise bands 1 and 2 run from
// light to dark, the pressed band runs from dark to light, and the disabled band is plain.
void ButtonShape(TBitmap32& B, const TvFormObj& Obj, const TRect& R, Integer Band, TColor BarColor) {
  const TColor c = Obj.ButtonColor == clNone ? BarColor : Obj.ButtonColor;
  TCanvas* canvas = B.Canvas();
  if (c == clNone) {
    if (Band != 2) return;
    canvas->Brush()->SetColor(ThemeBtnFace);
    canvas->Pen()->SetColor(ThemeBtnShadow);
    canvas->RoundRect(R.Left, R.Top, R.Right, R.Bottom, 2, 2);
    return;
  }
  canvas->Brush()->SetColor(c);
  canvas->Pen()->SetColor(Shade(c, Band == 2 ? -100 : -48));
  canvas->RoundRect(R.Left, R.Top, R.Right, R.Bottom, 3, 3);
  // One pixel in on each side, so the gradient leaves the outline standing.
  const TRect inner{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  if (Band == 1 || Band == 2) VerticalGradient(B, inner, Shade(c, 32), Shade(c, -32));
  else if (Band == 3) VerticalGradient(B, inner, Shade(c, -32), Shade(c, 32));
  else VerticalGradient(B, inner, c, c);
}

}  // namespace

// Resolves system colours first, then shifts each channel by itself: 240 with N = 32 stops at 255,
// and 30 with N = -48 stops at 0.
TColor Shade(TColor Color, Integer N) {
  const TColor c = ColorToRGB(Color);
  return RGB(Clamp(static_cast<Integer>(c & 0xFF) + N), Clamp(static_cast<Integer>((c >> 8) & 0xFF) + N),
             Clamp(static_cast<Integer>((c >> 16) & 0xFF) + N));
}

void DrawBar(TBitmap32& Bitmap, const TMiniBarLayout& Layout, TPlixPngImageList* Icons) {
  const Integer w = Layout.BarWidth, h = Layout.BarHeight;
  Bitmap.SetSize(w, 4 * h);
  const TColor base = Layout.BarColor == clNone ? ThemeBtnFace : Layout.BarColor;
  Bitmap.Clear(Opaque(base));
  TCanvas* canvas = Bitmap.Canvas();
  canvas->Font()->SetName(u"Segoe UI");
  canvas->Font()->SetSize(8);
  canvas->Brush()->SetStyle(bsClear);
  for (Integer band = 1; band <= 4; ++band) {
    const TRect r{0, (band - 1) * h, w, band * h};
    // Only this exact name is framed: the shipped "Raised3D" draws none.
    if (Layout.BarBorderStyle != u"xxRaised3D") continue;
    const TRect in{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    if (Layout.BarColor == clNone) {
      Frame(Bitmap, r, cl3DLight, cl3DDkShadow);
      Frame(Bitmap, in, ThemeBtnHighlight, ThemeBtnShadow);
    } else {
      Frame(Bitmap, r, Shade(base, 48), Shade(base, -64));
      Frame(Bitmap, in, Shade(base, 32), Shade(base, -48));
    }
  }
  for (const auto& obj : Layout.Buttons) {
    // Mode -1 skips the whole object, its button shape included.
    if (obj->DisplayMode == -1) continue;
    for (Integer band = 1; band <= 4; ++band) {
      // The same place in each band: with a bar height of 30, an object at Top 4 is drawn at rows
      // 4, 34, 64 and 94.
      const TRect r{obj->Left, obj->Top + (band - 1) * h, obj->Left + obj->Width, obj->Top + (band - 1) * h + obj->Height};
      if (obj->ButtonLook) {
        canvas->Brush()->SetStyle(bsSolid);
        ButtonShape(Bitmap, *obj, r, band, Layout.BarColor);
        // Back to a clear brush, so that the caption is written without a filled box behind it.
        canvas->Brush()->SetStyle(bsClear);
      }
      const bool withCaption = obj->DisplayMode == 0 || obj->DisplayMode == 2;
      Integer tw = 0, th = 0;
      if (withCaption) {
        const TSize size = canvas->TextExtent(obj->Caption);
        tw = size.cx;
        th = size.cy;
      }
      Integer offset = 0;
      if ((obj->DisplayMode == 1 || obj->DisplayMode == 2) && Icons != nullptr && obj->ImageIndex >= 0 &&
          obj->ImageIndex < Icons->Count()) {
        TSize icon{16, 16};
        Icons->GetImageSize(obj->ImageIndex, icon);
        Integer x = 0, y = 0;
        // Icon 26, which the name table gives to sbMove, sits at the left and top whatever the
        // alignment; other left-aligned icons are centred vertically. The caption offset leaves 3
        // pixels on either side of the icon.
        if (obj->ImageIndex == 26 || obj->AlignLeft) {
          x = r.Left + 3;
          y = obj->ImageIndex == 26 ? r.Top : r.Top + (obj->Height - icon.cy) / 2;
          offset = icon.cx + 6;
        } else {
          x = r.Left + (obj->Width - icon.cx - tw) / 2;
          y = r.Top + (obj->Height - icon.cy) / 2;
          // Together with the centring below this leaves a small gap. Width 100, icon 16 and text
          // 40 put the icon at 22 to 38 and the caption at 12 + 30 = 42.
          offset = icon.cx - 4;
        }
        // Only objects that depend on a right get the weaker value in the disabled band; the
        // others keep 255 there.
        Icons->DrawImage(obj->ImageIndex, canvas, x, y, band == 4 && obj->NeedsRight ? 48 : 255);
      }
      // A caption as wide as its object, or wider, is left out whole rather than cut off.
      if (withCaption && !obj->Caption.empty() && tw < obj->Width) {
        const Integer y = r.Top + (obj->Height - th) / 2;
        const Integer x = obj->AlignLeft ? r.Left + offset : r.Left + offset + (obj->Width - tw) / 2;
        canvas->Font()->SetColor(band == 4 ? ThemeGrayText : ThemeBtnText);
        canvas->TextOut(x, y, obj->Caption);
      }
    }
  }
  Bitmap.Changed();
}

void ComposeButtonStates(TBitmap32& Picture, const TBitmap32& Bar, const TMiniBarLayout& Layout) {
  if (Picture.Width() < 6 || Picture.Height() < 6) return;
  const Integer h = Layout.BarHeight;
  for (const auto& obj : Layout.Buttons) {
    // Disabled wins over hot and pressed. An object pressed but no longer hot stays at 0 and is
    // not copied, so Picture must already hold its normal look, or pixels of an earlier state
    // would remain.
    Integer band = 0;
    if (!obj->Enabled) band = 4;
    else if (obj->Hot && obj->Pressed) band = 3;
    else if (obj->Hot) band = 2;
    if (band == 0) continue;
    const TRect source{obj->Left, obj->Top + (band - 1) * h, obj->Left + obj->Width,
                       obj->Top + (band - 1) * h + obj->Height};
    for (Integer y = 0; y < obj->Height; ++y) {
      const Integer sy = source.Top + y, dy = obj->Top + y;
      // Layout positions are not limited to the bar, so each row and column is checked against
      // both bitmaps before it is used.
      if (sy < 0 || sy >= Bar.Height() || dy < 0 || dy >= Picture.Height()) continue;
      for (Integer x = 0; x < obj->Width; ++x) {
        const Integer px = obj->Left + x;
        if (px < 0 || px >= Picture.Width() || px >= Bar.Width()) continue;
        Picture.SetPixel(px, dy, Bar.Pixel(px, sy));
      }
    }
  }
  Picture.Changed();
}

void TintPicture(TBitmap32& Picture, TColor Tint) {
  if (Tint == 0) return;
  const TColor t = ColorToRGB(Tint);
  const Integer tr = t & 0xFF, tg = (t >> 8) & 0xFF, tb = (t >> 16) & 0xFF;
  for (Integer y = 0; y < Picture.Height(); ++y) {
    TColor32* row = Picture.ScanLine(y);
    for (Integer x = 0; x < Picture.Width(); ++x) {
      const TColor32 p = row[x];
      // Dividing by 256 keeps the result within a byte: 200 under a tint of 128 gives 100, while
      // 255 under 255 gives 254, so even a white tint darkens slightly.
      row[x] = Color32(static_cast<Byte>(RedComponent(p) * tr / 256), static_cast<Byte>(GreenComponent(p) * tg / 256),
                       static_cast<Byte>(BlueComponent(p) * tb / 256), AlphaComponent(p));
    }
  }
  Picture.Changed();
}

void SplitBalloonHint(const WideString& Hint, WideString& Title, WideString& Body) {
  // Only the first bar splits: "A|b|c" gives the title "A" and the body "b|c".
  const auto bar = Hint.find(u'|');
  if (bar == WideString::npos) {
    Title.clear();
    Body = Hint;
  } else {
    Title = Hint.substr(0, bar);
    Body = Hint.substr(bar + 1);
  }
  Body = WrapBalloonText(Body, 50);
}

WideString WrapBalloonText(const WideString& Text, Integer Width) {
  auto breaksAfter = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'-' || c == u'.'; };
  WideString out;
  std::size_t lineStart = 0;
  // The output position just after the last character a line may break after.
  std::size_t lastBreak = WideString::npos;
  for (char16_t c : Text) {
    out += c;
    if (c == u'\n') {
      lineStart = out.size();
      lastBreak = WideString::npos;
      continue;
    }
    // The break goes in at the last allowed place, behind text already written. With Width 5, "ab
    // cd ef" overflows at the second blank and becomes "ab ", a line break, then "cd ef". A word
    // with no place to break runs past the width.
    if (out.size() - lineStart > static_cast<std::size_t>(Width) && lastBreak != WideString::npos &&
        lastBreak > lineStart) {
      out.insert(lastBreak, u"\r\n");
      // The new line starts after the two inserted characters, so they do not count towards its
      // length.
      lineStart = lastBreak + 2;
      lastBreak = WideString::npos;
      // The character just added may itself allow a break.
    }
    // Recorded after the width test, so a character that overflows the line cannot serve as its
    // own break but can end the next line.
    if (breaksAfter(c)) lastBreak = out.size();
  }
  return out;
}
