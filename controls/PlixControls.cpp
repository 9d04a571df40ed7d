/*
 * Keeps the colours and fonts of the program's look in writable globals, derives them from one
 * base colour and draws frames, buttons, arrows and stretched bitmaps. SetThemeColor writes the
 * palette, either from the Windows system colours or by shifting the base lighter and darker.
 * RestyleForm then carries the window colours and font to a form and asks for a repaint, and
 * ApplyThemeColor runs both steps for the main form. The button and edit border routines read the
 * globals when they run, so a new palette shows only once something paints again. The rich view
 * helpers copy the palette into the view and its style, so they must be called again after a
 * change.
 */
#include "controls/PlixControls.h"

#include "controls/PlixWrappers.h"

#include <algorithm>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Forms.h"

// Until SetThemeColor first runs, the palette holds plain system colours. SetThemeColor(clBtnFace)
// does not bring back exactly these values: ThemeHyperlink, for one, goes from clBlue to clNavy.
bool ThemeIsDark = false;
TColor MainThemeIconTintColor = clInactiveCaption;
TColor ThemeBtnFace = clBtnFace;
TColor ThemeBtnFaceDark = clBtnFace;
TColor ThemeBtnHighlight = clBtnHighlight;
TColor ThemeBtnShadow = clBtnShadow;
TColor Theme3DDkShadow = cl3DDkShadow;
TColor Theme3DLight = cl3DLight;
TColor ThemeMenu = clMenu;
TColor ThemeMenuText = clMenuText;
TColor ThemeHighlightText = clHighlightText;
TColor ThemeHighlight = clHighlight;
TColor ThemeScrollBar = clScrollBar;
TColor ThemeScrollHandle = clBtnShadow;
TColor ThemeBackground = clBackground;
TColor ThemeActiveCaption = clActiveCaption;
TColor ThemeInactiveCaption = clInactiveCaption;
TColor ThemeWindow = clWindow;
TColor ThemeWindowFrame = clWindowFrame;
TColor ThemeWindowText = clWindowText;
TColor ThemeWindowTextSoft = clBtnShadow;
TColor ThemeCaptionText = clCaptionText;
TColor ThemeActiveBorder = clActiveBorder;
TColor ThemeInactiveBorder = clInactiveBorder;
TColor ThemeAppWorkSpace = clAppWorkSpace;
TColor ThemeGrayText = clGrayText;
TColor ThemeBtnText = clBtnText;
TColor ThemeInactiveCaptionText = clInactiveCaptionText;
TColor ThemeInfoText = clInfoText;
TColor ThemeInfoBk = clInfoBk;
TColor ThemeHotLight = clHotLight;
TColor ThemeGradientActiveCaption = clGradientActiveCaption;
TColor ThemeGradientInactiveCaption = clGradientInactiveCaption;
TColor ThemeMenuHighlight = clMenuHighlight;
TColor ThemeMenuBar = clMenuBar;
TColor ThemeHyperlink = clBlue;
TColor ThemeWarning = clRed;
TColor ThemeGenHeaders = clBtnHighlight;

// Both names are references, not copies: writing ThemeBaseColor changes ThemeBtnFace itself, and
// the same holds for ThemeShadowColor and ThemeBtnShadow.
TColor& ThemeBaseColor = ThemeBtnFace;
TColor& ThemeShadowColor = ThemeBtnShadow;

// RestyleForm reads the name and size at each call, so a change here reaches a form with its next
// restyle. The two menu values below are not applied there.
WideString MainThemeFontName = u"Segoe UI";
Integer MainThemeFontSize = 9;
WideString MainThemeMenuFontName = u"Segoe UI";
Integer MainThemeMenuFontSize = 9;

namespace {

struct TNamedEntry {
  const char* Name;
  // Points at the global rather than holding its value, so a lookup after a theme change gives the
  // new colour without rebuilding the table.
  TColor* Entry;
};

// The mixed spelling of the names does no harm, because the lookup ignores case. ThemeBtnFaceDark,
// ThemeScrollHandle and ThemeWindowTextSoft have no entry and cannot be found by name.
const TNamedEntry kNamedEntries[] = {
    {"btnface", &ThemeBtnFace},
    {"btnhighlight", &ThemeBtnHighlight},
    {"btnshadow", &ThemeBtnShadow},
    {"3dDkShadow", &Theme3DDkShadow},
    {"3dLight", &Theme3DLight},
    {"Menu", &ThemeMenu},
    {"MenuText", &ThemeMenuText},
    {"HighlightText", &ThemeHighlightText},
    {"Highlight", &ThemeHighlight},
    {"ScrollBar", &ThemeScrollBar},
    {"Background", &ThemeBackground},
    {"ActiveCaption", &ThemeActiveCaption},
    {"InactiveCaption", &ThemeInactiveCaption},
    {"Window", &ThemeWindow},
    {"WindowFrame", &ThemeWindowFrame},
    {"WindowText", &ThemeWindowText},
    {"CaptionText", &ThemeCaptionText},
    {"ActiveBorder", &ThemeActiveBorder},
    {"InactiveBorder", &ThemeInactiveBorder},
    {"AppWorkSpace", &ThemeAppWorkSpace},
    {"GrayText", &ThemeGrayText},
    {"BtnText", &ThemeBtnText},
    {"InactiveCaptionText", &ThemeInactiveCaptionText},
    {"InfoText", &ThemeInfoText},
    {"InfoBk", &ThemeInfoBk},
    {"HotLight", &ThemeHotLight},
    {"GradientActiveCaption", &ThemeGradientActiveCaption},
    {"GradientInactiveCaption", &ThemeGradientInactiveCaption},
    {"MenuHighlight", &ThemeMenuHighlight},
    {"MenuBar", &ThemeMenuBar},
    {"Hyperlink", &ThemeHyperlink},
    {"Warning", &ThemeWarning},
    {"GenHeaders", &ThemeGenHeaders},
};

// The RGB bytes of a colour; a system colour is looked up in the fixed table.
TColor ResolveColor(TColor Color) {
  // A system colour constant is negative because its top bit is set; its low byte is the index
  // that GetSysColor takes.
  if (Color < 0) return static_cast<TColor>(GetSysColor(Color & 0xFF));
  return Color & 0xFFFFFF;
}

// Saturates instead of wrapping: 250 + 32 = 282 becomes 255, where a bare cast to a byte would
// give 26 and turn a light channel dark.
Byte Clamp(Integer Value) { return static_cast<Byte>(std::clamp(Value, 0, 255)); }

// Entries given as system constants stay symbolic and are resolved when used. Those made with
// ShiftColor are fixed RGB values computed at this moment, so a change of the Windows colours
// reaches them only through another call. This set also overwrites MainThemeIconTintColor, which
// the light and dark sets leave alone.
void WriteWindowsSet() {
  ThemeIsDark = false;
  MainThemeIconTintColor = TColorOf(0xA59998);
  ThemeBtnFace = clBtnFace;
  ThemeBtnFaceDark = ShiftColor(clBtnFace, -8);
  ThemeBtnHighlight = clBtnHighlight;
  ThemeBtnShadow = clBtnShadow;
  Theme3DDkShadow = cl3DDkShadow;
  Theme3DLight = cl3DLight;
  ThemeMenu = clMenu;
  ThemeMenuText = clMenuText;
  ThemeHighlightText = clHighlightText;
  ThemeHighlight = clHighlight;
  ThemeScrollBar = clScrollBar;
  ThemeScrollHandle = ShiftColor(clBtnFace, -48);
  ThemeBackground = clBackground;
  ThemeActiveCaption = clActiveCaption;
  ThemeInactiveCaption = clInactiveCaption;
  ThemeWindow = clWindow;
  ThemeWindowFrame = clWindowFrame;
  ThemeWindowText = clWindowText;
  ThemeWindowTextSoft = ShiftColor(clWindowText, -16);
  ThemeCaptionText = clCaptionText;
  ThemeActiveBorder = clActiveBorder;
  ThemeInactiveBorder = clInactiveBorder;
  ThemeAppWorkSpace = clAppWorkSpace;
  ThemeGrayText = ShiftColor(clMenuText, 100);
  ThemeBtnText = clBtnText;
  ThemeInactiveCaptionText = clInactiveCaptionText;
  ThemeInfoText = clInfoText;
  ThemeInfoBk = clInfoBk;
  ThemeHotLight = clHotLight;
  ThemeGradientActiveCaption = clGradientActiveCaption;
  ThemeGradientInactiveCaption = clGradientInactiveCaption;
  ThemeMenuHighlight = clMenuHighlight;
  ThemeMenuBar = clMenuBar;
  ThemeHyperlink = clNavy;
  ThemeWarning = clRed;
  ThemeGenHeaders = ShiftColor(clWindow, -16);
}

// For a grey base of 240 the window becomes 255 (440 clamped), the window and menu text 40, and
// the highlight 140. A strongly tinted base can keep some tint in the window colour, since a
// channel below 55 does not reach 255.
void WriteLightSet(TColor Base) {
  ThemeIsDark = false;
  ThemeWindow = ShiftColor(Base, 200);
  ThemeWindowText = ShiftColor(Base, -200);
  // Reads the ThemeWindowText written just above, so the order matters: 40 + 32 = 72 for a base of
  // 240. ThemeBtnText, ThemeGrayText and ThemeGenHeaders below depend on earlier lines in the same
  // way.
  ThemeWindowTextSoft = ShiftColor(ThemeWindowText, 32);
  ThemeHighlightText = ShiftColor(Base, 200);
  ThemeHighlight = ShiftColor(Base, -100);
  ThemeMenuText = ShiftColor(Base, -200);
  ThemeBtnText = ThemeWindowText;
  ThemeGrayText = ShiftColor(ThemeMenuText, 100);
  ThemeInfoText = ShiftColor(Base, 32);
  ThemeInfoBk = ShiftColor(Base, -132);
  ThemeHyperlink = clNavy;
  ThemeWarning = clRed;
  ThemeGenHeaders = ShiftColor(ThemeWindow, -16);
  ThemeScrollBar = Base;
  ThemeScrollHandle = ShiftColor(Base, -32);
}

// For a grey base of 48 the window becomes 80, the highlight 148, the menu text 198 and the grey
// text 98. Disabled text is darkened here, while the light set lightens it, so in both it moves
// towards the background.
void WriteDarkSet(TColor Base) {
  ThemeIsDark = true;
  ThemeWindow = ShiftColor(Base, 32);
  ThemeWindowText = clWhite;
  ThemeWindowTextSoft = ShiftColor(clWhite, -90);
  // Always black here: a lightness below 100 means that the largest and smallest channel add up to
  // at most 199, so no channel survives the subtraction of 200.
  ThemeHighlightText = ShiftColor(Base, -200);
  ThemeHighlight = ShiftColor(Base, 100);
  ThemeMenuText = ShiftColor(Base, 150);
  ThemeBtnText = ThemeWindowText;
  ThemeGrayText = ShiftColor(ThemeMenuText, -100);
  ThemeInfoText = ThemeWindowText;
  ThemeInfoBk = ShiftColor(Base, -132);
  // Pure blue and red are lifted to stay readable on a dark window: blue becomes (180, 180, 255),
  // and red on the next line (255, 150, 150).
  ThemeHyperlink = ShiftColor(clBlue, 180);
  ThemeWarning = ShiftColor(clRed, 150);
  ThemeGenHeaders = ShiftColor(Base, 48);
  ThemeScrollBar = Base;
  ThemeScrollHandle = ShiftColor(Base, 48);
}

// Every control below Parent, window controls and graphic ones alike.
void InvalidateAll(TControl* Control) {
  Control->Invalidate();
  // Only window controls can hold children, so a graphic control fails the cast and ends the
  // recursion.
  if (auto* parent = dynamic_cast<TWinControl*>(Control))
    for (Integer i = 0; i < parent->ControlCount(); ++i) InvalidateAll(parent->Controls(i));
}

}  // namespace

// An unknown name returns false and leaves Color untouched, so a caller can fill in a default
// beforehand. The colour found may be a system constant rather than an RGB value.
bool ThemeColorByName(const AnsiString& Name, TColor& Color) {
  for (const TNamedEntry& entry : kNamedEntries) {
    if (SameText(Name, entry.Name)) {
      Color = *entry.Entry;
      return true;
    }
  }
  return false;
}

// Adds the same amount to the three channels and returns plain RGB, even for a system constant.
// Clamping makes a shift irreversible: 250 shifted by 32 gives 255, and shifting that by -32 gives
// 223.
TColor ShiftColor(TColor Color, Integer Delta) {
  const TColor rgb = ResolveColor(Color);
  return RGB(Clamp(GetRValue(rgb) + Delta), Clamp(GetGValue(rgb) + Delta), Clamp(GetBValue(rgb) + Delta));
}

// The midpoint of the strongest and weakest channel, 0 to 255, not weighted for the eye: (200,
// 100, 0) gives (200 + 0) / 2 = 100, and pure red gives 127.
Integer ColorLightness(TColor Color) {
  const TColor rgb = ResolveColor(Color);
  const Integer r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

// Changes the globals only and repaints nothing.
void SetThemeColor(TColor Base) {
  ThemeBtnFace = Base;
  // Compares the constant, not the resolved colour: an RGB value that happens to equal the
  // system's button face still takes the derived path below.
  if (Base == clBtnFace) {
    WriteWindowsSet();
    return;
  }
  Theme3DDkShadow = ShiftColor(Base, -64);
  Theme3DLight = ShiftColor(Base, 20);
  ThemeBtnFaceDark = ShiftColor(Base, -8);
  ThemeBtnHighlight = ShiftColor(Base, 32);
  ThemeBtnShadow = ShiftColor(Base, -48);
  ThemeMenu = Base;
  // Copies the shadow computed two lines above, so it has to stay after that assignment.
  ThemeBackground = ThemeBtnShadow;
  ThemeActiveCaption = clActiveCaption;
  ThemeInactiveCaption = clInactiveCaption;
  ThemeWindowFrame = clWindowFrame;
  // The limit decides between dark text on light and white text on dark: a grey of 100 still gets
  // the light set, with black text on a white window, while 99 gets the dark one.
  if (ColorLightness(Base) >= 100)
    WriteLightSet(Base);
  else
    WriteDarkSet(Base);
  // These stay system colours whatever the base is. Neither the light nor the dark set writes
  // them, so assigning them here replaces whatever they held before.
  ThemeCaptionText = clCaptionText;
  ThemeActiveBorder = clActiveBorder;
  ThemeInactiveBorder = clInactiveBorder;
  ThemeAppWorkSpace = clAppWorkSpace;
  ThemeInactiveCaptionText = clInactiveCaptionText;
  ThemeHotLight = clHotLight;
  ThemeGradientActiveCaption = clGradientActiveCaption;
  ThemeGradientInactiveCaption = clGradientInactiveCaption;
  ThemeMenuHighlight = clMenuHighlight;
  ThemeMenuBar = clMenuBar;
  // MainThemeIconTintColor is the user's setting here and keeps its value.
}

void ApplyThemeColor(TColor Base) {
  SetThemeColor(Base);
  // Only the main form is restyled; other open forms need their own RestyleForm call. Without an
  // Application the palette is still set, and a null main form is ignored by RestyleForm.
  if (Application != nullptr) RestyleForm(Application->MainForm());
}

// Carries the globals as they are now, so it belongs after SetThemeColor. A hidden or minimized
// form gets its colour and font too; only the explicit repaint is skipped.
void RestyleForm(TCustomForm* Form) {
  if (Form == nullptr) return;
  Form->SetColor(ThemeBtnFace);
  Form->Font()->SetColor(ThemeWindowText);
  Form->Font()->SetName(MainThemeFontName);
  Form->Font()->SetSize(MainThemeFontSize);
  // Controls with ParentColor or ParentFont have followed; a shown form is
  // painted again as a whole, its frame and every child included.
  if (Form->Visible() && Form->WindowState() != wsMinimized) InvalidateAll(Form);
}

namespace {

void ThemeRichView(TCustomRichView* View, bool Unicode) {
  if (!View) return;
  View->Format();
  View->Document().BackgroundStyle = bsNoBitmap;
  // The editor class keeps the system window colour, while other views follow the theme's window.
  View->SetColor(dynamic_cast<TplixRichViewEdit*>(View) ? TColor(clWindow) : ThemeWindow);
  if (TRVStyle* style = View->Style()) {
    style->Color = clWindow;
    style->SelColor = ThemeHighlight;
    style->SelTextColor = ThemeHighlightText;
    style->PageBreakColor = ThemeBtnShadow;
    // Marks only the first text style, and only if there is one; indexing an empty list would be
    // invalid.
    if (Unicode && !style->TextStyles.empty()) style->TextStyles[0].Unicode = true;
  }
  View->VSmallStep = 1;
  // Lays the document out again, now with the step and style changes made since the first Format.
  View->Format();
  // Removing unused styles is optional tidying: if it throws a standard exception, the theme
  // applied above remains and the caller notices nothing.
  try {
    View->Document().DeleteUnusedStyles(true, true, true);
  } catch (const std::exception&) {
    // The styles stay as they were.
  }
}

}  // namespace

void ApplyThemeToRichView(TCustomRichView* View) { ThemeRichView(View, false); }

void ApplyThemeToUnicodeRichView(TCustomRichView* View) { ThemeRichView(View, true); }

// ---- drawing routines ------------------------------------------------------

void Draw3DFrame(TCanvas* Canvas, const TRect& R, TColor TopLeftColor, TColor BottomRightColor) {
  // The brush and pen settings made here are left on the canvas, so a caller that fills afterwards
  // must set its brush again.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetColor(TopLeftColor);
  // LineTo leaves out its end pixel, which explains the offsets. For a 10 by 10 rectangle at 0,
  // the first colour runs from (0, 8) up to (0, 0) and right to (8, 0). The second continues from
  // the pen position at (9, 0), down and then left through (0, 9), for which the last target has
  // to be -1.
  Canvas->MoveTo(R.Left, R.Bottom - 2);
  Canvas->LineTo(R.Left, R.Top);
  Canvas->LineTo(R.Right - 1, R.Top);
  Canvas->Pen()->SetColor(BottomRightColor);
  Canvas->LineTo(R.Right - 1, R.Bottom - 1);
  Canvas->LineTo(R.Left - 1, R.Bottom - 1);
}

// The two nested frames colour the outer pixels with the face colour, so that the corners cut off
// by the rounded shape match it. The shape is filled as well, so the content has to be drawn after
// this call.
void DrawEditBorder(TCanvas* Canvas, const TRect& R) {
  Draw3DFrame(Canvas, R, ThemeBtnFace, ThemeBtnFace);
  TRect inner = R;
  InflateRect(inner, -1, -1);
  Draw3DFrame(Canvas, inner, ThemeBtnFace, ThemeBtnFace);
  Canvas->Pen()->SetWidth(1);
  Canvas->Pen()->SetColor(ThemeBtnShadow);
  // Draw3DFrame left the brush clear; without this the rounded shape would not be filled.
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(ThemeBtnFace);
  Canvas->RoundRect(R.Left, R.Top, R.Right, R.Bottom, 5, 5);
}

void GradientFillRect(TCanvas* Canvas, const TRect& R, TColor FromColor, TColor ToColor, bool Vertical) {
  Canvas->GradientFill(R, FromColor, ToColor, Vertical);
}

void DrawButtonFace(HDC DC, const TRect& R, bool Down, bool Hot) {
  TPen savedPen;
  TBrush savedBrush;
  // Takes copies of the caller's pen and brush settings, which are put back once the outline is
  // drawn.
  savedPen.Assign(DC->Pen());
  savedBrush.Assign(DC->Brush());
  DC->Pen()->SetStyle(psSolid);
  DC->Pen()->SetWidth(1);
  DC->Pen()->SetColor(ThemeBtnShadow);
  DC->Brush()->SetStyle(bsSolid);
  DC->Brush()->SetColor(ThemeBtnFace);
  DC->RoundRect(R.Left, R.Top, R.Right, R.Bottom, 3, 3);
  DC->Pen()->Assign(&savedPen);
  DC->Brush()->Assign(&savedBrush);
  TRect face = R;
  // Leaves a one pixel ring, so the gradient does not cover the outline.
  InflateRect(face, -1, -1);
  // Pressing swaps the two ends of the gradient, which makes the raised face look sunken.
  TColor from = Down ? ThemeBtnFaceDark : ThemeBtnHighlight;
  TColor to = Down ? ThemeBtnHighlight : ThemeBtnFaceDark;
  if (Hot) {
    // A channel that is already at 255 cannot get lighter, so a white end stays white and only the
    // other end shows the hot state.
    from = ShiftColor(from, 8);
    to = ShiftColor(to, 8);
  }
  GradientFillRect(DC, face, from, to, true);
}

// Direction is 0 for left, 1 for up, 2 for right and 3 for down; another value draws nothing. For
// a 17 by 17 rectangle at 0 the centre is 8, s is 8 and size is 24 / 4 - 1 = 5. The left arrow
// then has offset 2, its base at x = 10 and its tip at x = 5.
void DrawArrow(TCanvas* Canvas, const TRect& R, Integer Direction, TColor Color) {
  if (Direction < 0 || Direction > 3) return;
  const Integer cx = (R.Left + R.Right - 1) / 2;
  const Integer cy = (R.Top + R.Bottom - 1) / 2;
  const Integer s = std::min(cx - R.Left, cy - R.Top);
  Integer size = (3 * s) / 4 - 1;
  // With s = 2 the formula gives 6 / 4 - 1 = 0, and the triangle would shrink to a single point.
  if (size == 0) size = 1;
  // Moves the base away from the tip, so the triangle sits roughly centred; the rounding differs
  // between left or up and right or down.
  const Integer offset = Direction <= 1 ? (size + 1) / 3 : size / 3;
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetColor(Color);
  Canvas->Brush()->SetStyle(bsSolid);
  Canvas->Brush()->SetColor(Color);
  switch (Direction) {
    case 0:
      Canvas->Polygon({{cx + offset, cy + size}, {cx + offset - size, cy}, {cx + offset, cy - size}});
      break;
    case 1:
      Canvas->Polygon({{cx + size, cy + offset}, {cx, cy + offset - size}, {cx - size, cy + offset}});
      break;
    case 2:
      Canvas->Polygon({{cx - offset, cy + size}, {cx - offset + size, cy}, {cx - offset, cy - size}});
      break;
    default:
      Canvas->Polygon({{cx + size, cy - offset}, {cx, cy - offset + size}, {cx - size, cy - offset}});
      break;
  }
}

void GradientBands(TCanvas* Canvas, TColor FromColor, TColor ToColor, Integer Bands, const TRect& R,
                   bool Horizontal) {
  // Bands is the divisor of the steps below.
  if (Bands == 0) Bands = 1;
  // The channels can only be read from real RGB values, so system constants are resolved first.
  const TColor from = ColorToRGB(FromColor);
  const TColor to = ColorToRGB(ToColor);
  const double deltaR = static_cast<double>(GetRValue(to) - GetRValue(from)) / Bands;
  const double deltaG = static_cast<double>(GetGValue(to) - GetGValue(from)) / Bands;
  const double deltaB = static_cast<double>(GetBValue(to) - GetBValue(from)) / Bands;
  const double step = static_cast<double>(Horizontal ? R.Right - R.Left : R.Bottom - R.Top) / Bands;
  const Integer stepPixels = static_cast<Integer>(Round(step));
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Brush()->SetStyle(bsSolid);
  for (Integer i = 0; i < Bands; ++i) {
    // The last band stops one step short of ToColor: with 4 bands from 0 to 200 a channel takes 0,
    // 50, 100 and 150. The differences are signed, so a falling channel works the same way.
    const TColor color = RGB(static_cast<Byte>(GetRValue(from) + Round(i * deltaR)),
                             static_cast<Byte>(GetGValue(from) + Round(i * deltaG)),
                             static_cast<Byte>(GetBValue(from) + Round(i * deltaB)));
    Canvas->Pen()->SetColor(color);
    Canvas->Brush()->SetColor(color);
    // Each start is rounded from the exact step, so errors do not add up, but gaps can arise. With
    // 10 pixels and 3 bands the starts are 0, 3 and 7 and a band is 3 wide; the extra pixel in the
    // rectangles makes the second band cover column 6 as well.
    const Integer pos = static_cast<Word>(Round(i * step));
    if (Horizontal)
      Canvas->Rectangle(R.Left + pos, R.Top, R.Left + pos + stepPixels + 1, R.Bottom);
    else
      Canvas->Rectangle(R.Left, R.Top + pos, R.Right, R.Top + pos + stepPixels + 1);
  }
}

namespace {

// The region of Bitmap as a bitmap of its own that leaves out TransparentColor.
void TransparentPart(TBitmap* Bitmap, Integer XSrc, Integer YSrc, Integer Width, Integer Height,
                     TColor TransparentColor, TBitmap& Part) {
  Part.SetPixelFormat(pf24bit);
  Part.SetSize(Width, Height);
  // Works on a copy, so the transparency settings of the source bitmap stay as they are.
  Part.Canvas()->CopyRect(Rect(0, 0, Width, Height), Bitmap->Canvas(), Bounds(XSrc, YSrc, Width, Height));
  // Fixed mode makes the bitmap use the colour passed in instead of picking one from its own
  // pixels.
  Part.SetTransparentMode(tmFixed);
  Part.SetTransparentColor(TransparentColor);
  Part.SetTransparent(true);
}

}  // namespace

void DrawTransparentBitmap(HDC DC, TBitmap* Bitmap, Integer XDest, Integer YDest, Integer Width, Integer Height,
                           Integer XSrc, Integer YSrc, TColor TransparentColor) {
  // An empty size is a normal case, not an error: the stretch routines below count on it when a
  // half has no rows or columns.
  if (DC == nullptr || Bitmap == nullptr || Width <= 0 || Height <= 0) return;
  TBitmap part;
  TransparentPart(Bitmap, XSrc, YSrc, Width, Height, TransparentColor, part);
  DC->Draw(XDest, YDest, &part);
}

void StretchDrawTransparentBitmap(HDC DC, TBitmap* Bitmap, Integer XDest, Integer YDest, Integer Width,
                                  Integer Height, Integer XSrc, Integer YSrc, Integer SrcWidth, Integer SrcHeight,
                                  TColor TransparentColor) {
  if (DC == nullptr || Bitmap == nullptr || Width <= 0 || Height <= 0 || SrcWidth <= 0 || SrcHeight <= 0) return;
  TBitmap part;
  TransparentPart(Bitmap, XSrc, YSrc, SrcWidth, SrcHeight, TransparentColor, part);
  DC->StretchDraw(Bounds(XDest, YDest, Width, Height), &part);
}

// Keeps both ends at their own height and stretches only the middle. For height 20 and target 50,
// rows 0 to 9 go to Y, rows 9 and 10 fill the 30 rows from Y + 10, and rows 10 to 19 start at Y +
// 40. With a target of 16, extra is -4, so the middle is skipped and the lower half is drawn over
// the end of the upper one. Bitmap must not be null.
void DrawBitmapStretchedV(TBitmap* Bitmap, TCanvas* Canvas, Integer X, Integer Y, Integer TargetHeight) {
  const Integer width = Bitmap->Width(), height = Bitmap->Height();
  if (width <= 0 || height <= 0) return;
  // The bottom left pixel defines the transparent colour, so a bitmap has to show its background
  // there.
  const TColor transparent = Bitmap->Canvas()->Pixel(0, height - 1);
  const Integer h2 = height / 2;
  const Integer extra = TargetHeight - height;
  DrawTransparentBitmap(Canvas, Bitmap, X, Y, width, h2, 0, 0, transparent);
  // The two middle rows (one for a bitmap one row high).
  const Integer middle = std::max(h2 - 1, 0);
  StretchDrawTransparentBitmap(Canvas, Bitmap, X, Y + h2, width, extra, 0, middle, width, std::min(2, height - middle),
                               transparent);
  DrawTransparentBitmap(Canvas, Bitmap, X, Y + h2 + extra, width, h2, 0, h2, transparent);
}

// The same method along the width: the left and right halves keep their size and up to two middle
// columns are stretched between them.
void DrawBitmapStretchedH(TBitmap* Bitmap, TCanvas* Canvas, Integer X, Integer Y, Integer TargetWidth) {
  const Integer width = Bitmap->Width(), height = Bitmap->Height();
  if (width <= 0 || height <= 0) return;
  const TColor transparent = Bitmap->Canvas()->Pixel(0, height - 1);
  const Integer w2 = width / 2;
  const Integer extra = TargetWidth - width;
  const Integer odd = width % 2;
  DrawTransparentBitmap(Canvas, Bitmap, X, Y, w2, height, 0, 0, transparent);
  const Integer middle = std::max(w2 - 1, 0);
  StretchDrawTransparentBitmap(Canvas, Bitmap, X + w2, Y, extra, height, middle, 0, std::min(2, width - middle), height,
                               transparent);
  // Adding odd skips the centre column of an odd width, so the right half ends with the bitmap's
  // last column: for width 21 it takes columns 11 to 20.
  DrawTransparentBitmap(Canvas, Bitmap, X + w2 + extra, Y, w2, height, w2 + odd, 0, transparent);
}

void DrawRoundFrame(TCanvas* Canvas, const TRect& R, Integer Size, TColor Color) {
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetColor(Color);
  // A clear brush leaves what is already drawn inside the frame visible, unlike DrawEditBorder,
  // which fills it.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->RoundRect(R.Left, R.Top, R.Right, R.Bottom, Size, Size);
}
