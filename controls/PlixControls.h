// The control library: the theme palette that every window is painted from,
// its colour arithmetic, the shared drawing routines and the thin themed
// control classes the forms are built with.
//
// The palette is derived from one base colour, ThemeBtnFace, by SetThemeColor:
// the Windows set when the base is exactly clBtnFace (the entries mirror the
// system colours), otherwise a dark set (lightness of the base under 100) or
// a light set. Readers only read the entries; the application settings and
// the theme commands write ThemeBtnFace, MainThemeIconTintColor and the fonts
// and then call SetThemeColor or ApplyThemeColor. Main thread only.
#pragma once

#include "platform/rtl/Types.h"
#include "platform/vcl/Graphics.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TBXThemes.h"  // FillRectColor and the colour operations
#include "platform/vcl/StdCtrls.h"

class TCustomForm;
class TCustomRichView;

// ---- the palette -----------------------------------------------------------
// Each entry starts with the value it has before SetThemeColor first runs.
extern bool ThemeIsDark;                       // False
extern TColor MainThemeIconTintColor;          // clInactiveCaption
extern TColor ThemeBtnFace;                    // clBtnFace: the base
extern TColor ThemeBtnFaceDark;                // clBtnFace
extern TColor ThemeBtnHighlight;               // clBtnHighlight
extern TColor ThemeBtnShadow;                  // clBtnShadow
extern TColor Theme3DDkShadow;                 // cl3DDkShadow
extern TColor Theme3DLight;                    // cl3DLight
extern TColor ThemeMenu;                       // clMenu
extern TColor ThemeMenuText;                   // clMenuText
extern TColor ThemeHighlightText;              // clHighlightText
extern TColor ThemeHighlight;                  // clHighlight
extern TColor ThemeScrollBar;                  // clScrollBar
extern TColor ThemeScrollHandle;               // clBtnShadow
extern TColor ThemeBackground;                 // clBackground
extern TColor ThemeActiveCaption;              // clActiveCaption
extern TColor ThemeInactiveCaption;            // clInactiveCaption
extern TColor ThemeWindow;                     // clWindow
extern TColor ThemeWindowFrame;                // clWindowFrame
extern TColor ThemeWindowText;                 // clWindowText
extern TColor ThemeWindowTextSoft;             // clBtnShadow
extern TColor ThemeCaptionText;                // clCaptionText
extern TColor ThemeActiveBorder;               // clActiveBorder
extern TColor ThemeInactiveBorder;             // clInactiveBorder
extern TColor ThemeAppWorkSpace;               // clAppWorkSpace
extern TColor ThemeGrayText;                   // clGrayText
extern TColor ThemeBtnText;                    // clBtnText
extern TColor ThemeInactiveCaptionText;        // clInactiveCaptionText
extern TColor ThemeInfoText;                   // clInfoText
extern TColor ThemeInfoBk;                     // clInfoBk
extern TColor ThemeHotLight;                   // clHotLight
extern TColor ThemeGradientActiveCaption;      // clGradientActiveCaption
extern TColor ThemeGradientInactiveCaption;    // clGradientInactiveCaption
extern TColor ThemeMenuHighlight;              // clMenuHighlight
extern TColor ThemeMenuBar;                    // clMenuBar
extern TColor ThemeHyperlink;                  // $FF0000 (blue)
extern TColor ThemeWarning;                    // $0000FF (red)
extern TColor ThemeGenHeaders;                 // clBtnHighlight

// The names the reader's and the import windows use for two of the entries.
extern TColor& ThemeBaseColor;    // ThemeBtnFace
extern TColor& ThemeShadowColor;  // ThemeBtnShadow

// The theme fonts, untouched by SetThemeColor: the font of every themed form
// and the menu font the data module applies.
extern WideString MainThemeFontName;      // "Segoe UI"
extern Integer MainThemeFontSize;         // 9
extern WideString MainThemeMenuFontName;  // "Segoe UI"
extern Integer MainThemeMenuFontSize;     // 9

// The palette entry under one of the colour names that rich text imported
// from HTML may use ("btnface", "Window", "GenHeaders", ...; letter case
// ignored); false for any other name.
bool ThemeColorByName(const AnsiString& Name, TColor& Color);

// ---- colour arithmetic -----------------------------------------------------
// Adds Delta to each of red, green and blue, each clamped to 0..255; a system
// colour is first resolved to its RGB. The result is a plain RGB value.
TColor ShiftColor(TColor Color, Integer Delta);
// The HSL lightness scaled to 0..255: (max + min) div 2 of the channels.
Integer ColorLightness(TColor Color);

// Derives every palette entry from Base, in this order:
// the Windows set, else the entries that do not depend on lightness, then the
// light or dark set, then the system references. Repaints nothing.
void SetThemeColor(TColor Base);
// SetThemeColor, then RestyleForm on the application's main form.
void ApplyThemeColor(TColor Base);
// Gives one form the base colour, the text colour and the theme font, and
// repaints it and its controls when it is visible and not minimised. Nil is
// ignored.
void RestyleForm(TCustomForm* Form);
// Themes a rich-text view and its style sheet: lays it out, no background
// picture, the control's colour (clWindow for a themed editor, else
// ThemeWindow), the sheet's colours, a one-pixel scroll step; lays out
// again and deletes the styles no item uses (errors there are ignored).
void ApplyThemeToRichView(TCustomRichView* View);
// The same, and text style 0 becomes Unicode.
void ApplyThemeToUnicodeRichView(TCustomRichView* View);

// ---- drawing routines ------------------------------------------------------
inline Integer RectWidth(const TRect& R) { return R.Right - R.Left; }
inline Integer RectHeight(const TRect& R) { return R.Bottom - R.Top; }
inline bool IsRectEmpty(const TRect& R) { return RectWidth(R) <= 0 || RectHeight(R) <= 0; }

// A one-pixel frame on R: left and top edges in TopLeftColor, right and bottom
// edges (the bottom-left corner pixel included) in BottomRightColor.
void Draw3DFrame(TCanvas* Canvas, const TRect& R, TColor TopLeftColor, TColor BottomRightColor);
// The themed two-pixel border of edits and memos: two frames in ThemeBtnFace
// and a rounded rectangle (corners 5 x 5) outlined in ThemeBtnShadow and
// filled with ThemeBtnFace; callers clip their client area away.
void DrawEditBorder(TCanvas* Canvas, const TRect& R);
void GradientFillRect(TCanvas* Canvas, const TRect& R, TColor FromColor, TColor ToColor, bool Vertical);
// A rounded rectangle (corners 3 x 3) in ThemeBtnShadow and ThemeBtnFace, and
// inside it a vertical gradient from ThemeBtnHighlight to ThemeBtnFaceDark
// (reversed when Down; both 8 lighter when Hot). The DC's pen and brush stay.
void DrawButtonFace(HDC DC, const TRect& R, bool Down, bool Hot);
// A filled triangle in Color centred in R pointing left (0), up (1), right (2)
// or down (3); any other direction draws nothing.
void DrawArrow(TCanvas* Canvas, const TRect& R, Integer Direction, TColor Color);
// Bands of colour from FromColor to ToColor across R (left to right when
// Horizontal, else top to bottom); each band overlaps the next by one pixel.
// Bands 0 counts as 1.
void GradientBands(TCanvas* Canvas, TColor FromColor, TColor ToColor, Integer Bands, const TRect& R,
                   bool Horizontal);
// Copies the region (XSrc, YSrc, Width, Height) of Bitmap to (XDest, YDest),
// leaving the destination where the source pixel is TransparentColor. The
// bitmap is not changed.
void DrawTransparentBitmap(HDC DC, TBitmap* Bitmap, Integer XDest, Integer YDest, Integer Width, Integer Height,
                           Integer XSrc, Integer YSrc, TColor TransparentColor);
// The same with the source region (XSrc, YSrc, SrcWidth, SrcHeight)
// stretched to Width x Height.
void StretchDrawTransparentBitmap(HDC DC, TBitmap* Bitmap, Integer XDest, Integer YDest, Integer Width,
                                  Integer Height, Integer XSrc, Integer YSrc, Integer SrcWidth, Integer SrcHeight,
                                  TColor TransparentColor);
// Draws Bitmap TargetHeight (TargetWidth) high (wide) with both halves as they
// are and its two middle rows (columns) stretched between them; the bottom-left
// pixel's colour is transparent.
void DrawBitmapStretchedV(TBitmap* Bitmap, TCanvas* Canvas, Integer X, Integer Y, Integer TargetHeight);
void DrawBitmapStretchedH(TBitmap* Bitmap, TCanvas* Canvas, Integer X, Integer Y, Integer TargetWidth);
// A rounded outline of R in Color, corners Size x Size, nothing filled.
void DrawRoundFrame(TCanvas* Canvas, const TRect& R, Integer Size, TColor Color);

// ---- themed control classes ------------------------------------------------
// The label of the themed forms.
class TplixLabel : public TLabel {
  VX_CLASS(TplixLabel, TLabel)
  using TLabel::TLabel;
};

// The button, check box, radio button and group box of the themed forms are
// the toolbar pack's skinned controls, unchanged: the toolbar theme and the
// pack hooks paint them in the palette.
class TplixButton : public TSpTBXButton {
  VX_CLASS(TplixButton, TSpTBXButton)
  using TSpTBXButton::TSpTBXButton;
};

class TplixCheckBox : public TSpTBXCheckBox {
  VX_CLASS(TplixCheckBox, TSpTBXCheckBox)
  using TSpTBXCheckBox::TSpTBXCheckBox;
};

class TplixRadioButton : public TSpTBXRadioButton {
  VX_CLASS(TplixRadioButton, TSpTBXRadioButton)
  using TSpTBXRadioButton::TSpTBXRadioButton;
};

class TplixGroupBox : public TSpTBXGroupBox {
  VX_CLASS(TplixGroupBox, TSpTBXGroupBox)
  using TSpTBXGroupBox::TSpTBXGroupBox;
};
