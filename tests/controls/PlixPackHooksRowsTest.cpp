// The pack's painting steps the program takes over, each at the plain
// palette and at a dark base.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PackHooksFixture.h"
#include "controls/PlixPngImageList.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ImgList.h"

namespace {


// Colours within Tolerance in each channel (gradients round per row).
bool NearColour(TColor A, TColor B, Integer Tolerance = 3) {
  // System colour constants such as clBtnFace carry a flag and an index instead of channels, so
  // both sides must be resolved before their bytes can be compared.
  A = ColorToRGB(A);
  B = ColorToRGB(B);
  // Shifts 0, 8 and 16 pick out red, green and blue in a TColor. With the default tolerance, 100
  // against 103 still matches and 100 against 104 does not.
  for (Integer shift : {0, 8, 16})
    if (std::abs(Integer((A >> shift) & 0xFF) - Integer((B >> shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// Each check is a pair: Step paints one step on a clean bitmap, then At reads single pixels of the
// result. The palette and theme are global, so a test sets them before it calls Step.
class PackHookRowsTest : public PackHooksTest {
protected:
  // Runs a step on a fresh 40 x 24 backdrop.
  bool Step(TSpTBXPaintStep S, const TSpTBXPaintInfo& Info, TRect R = {0, 0, 40, 24}) {
    // Refilling before each step means a pixel that still reads Backdrop was left alone by this
    // step, and that nothing from an earlier step can satisfy a later check.
    FillBitmap(Bmp, 40, 24, Backdrop);
    Bmp.Canvas()->Font()->SetName(u"Segoe UI");
    // The result is the hook's own: true when the program has painted the step, false when it
    // leaves the painting to the pack. Tests assert true before they read pixels.
    return SpTBXPaintHook(S, Bmp.Canvas(), R, Info);
  }
  // Pixel gives a plain RGB value, which is why expected palette entries go through ColorToRGB; at
  // the plain palette they can be system constants.
  TColor At(Integer X, Integer Y) { return Bmp.Canvas()->Pixel(X, Y); }
  TBitmap Bmp;
};

TEST_F(PackHookRowsTest, PlainButtonFrames) {
  struct Row {
    bool Default, Pushed;
    TColor Outer;      // (0, 10)
    TColor Next;       // (1, 10)
  };
  for (TColor base : {clBtnFace, DarkBase}) {
    SetThemeColor(base);
    // Row copies its colours by value, so the table has to be built after SetThemeColor. Built
    // outside the outer loop, it would still hold the previous palette's entries.
    for (Row r : {Row{false, false, ThemeBtnHighlight, Theme3DLight}, Row{true, false, ThemeWindowFrame, ThemeBtnHighlight},
                  Row{false, true, ThemeBtnShadow, ThemeBtnFace}, Row{true, true, ThemeWindowFrame, ThemeBtnShadow}}) {
      TSpTBXPaintInfo pi;
      pi.Default = r.Default;
      pi.Pushed = r.Pushed;
      ASSERT_TRUE(Step(psButtonFrame, pi));
      EXPECT_EQ(At(0, 10), ColorToRGB(r.Outer)) << base << r.Default << r.Pushed;
      EXPECT_EQ(At(1, 10), ColorToRGB(r.Next)) << base << r.Default << r.Pushed;
      EXPECT_EQ(At(20, 12), ColorToRGB(ThemeBtnFace));
    }
    // An arrow button's arrow sits 9 from the right, a pixel lower when pushed.
    TSpTBXPaintInfo pi;
    pi.DropDownArrow = true;
    ASSERT_TRUE(Step(psButtonFrame, pi));
    // The step is 40 wide, and 40 - 9 gives x = 31. Row 11 lies in the arrow, while row 16 in the
    // same column is already below it and shows the face.
    EXPECT_EQ(At(31, 11), ColorToRGB(ThemeBtnText));
    EXPECT_EQ(At(31, 16), ColorToRGB(ThemeBtnFace));
  }
}

TEST_F(PackHookRowsTest, ThemedButtonsOnTheGreyTheme) {
  TBXSetTheme("PlixGray");
  TSpTBXPaintInfo pi;
  pi.Skin = sknSkin;
  // The plain palette leaves the face to the theme, but not an arrow button's.
  EXPECT_FALSE(Step(psButtonSkin, pi));
  // Only this flag differs from the refused call above, so the arrow alone makes the program take
  // the step over at the plain palette.
  pi.DropDownArrow = true;
  ASSERT_TRUE(Step(psButtonSkin, pi));
  EXPECT_EQ(At(0, 10), ColorToRGB(ThemeBtnHighlight));

  SetThemeColor(DarkBase);
  TBXSetTheme("PlixGray");
  pi.DropDownArrow = false;
  ASSERT_TRUE(Step(psButtonSkin, pi));
  EXPECT_EQ(At(0, 12), ColorToRGB(ThemeBtnShadow));
  TColor top, bottom;
  // The function returns the two ends of the gradient through its reference arguments. Rows 1 and
  // 22 lie one row inside a 24-row button, so the blend may have moved slightly from its ends and
  // NearColour is used.
  PlixFaceColors(false, false, top, bottom);
  EXPECT_TRUE(NearColour(At(20, 1), top));
  EXPECT_TRUE(NearColour(At(20, 22), bottom));
  pi.Pushed = pi.Hot = true;
  ASSERT_TRUE(Step(psButtonSkin, pi));
  PlixFaceColors(true, true, top, bottom);
  EXPECT_TRUE(NearColour(At(20, 1), top));
  // Arrow buttons: square corners and the arrow in the middle, shifted when pushed.
  pi.DropDownArrow = true;
  pi.Pushed = false;
  ASSERT_TRUE(Step(psButtonSkin, pi));
  EXPECT_EQ(At(0, 0), ColorToRGB(ThemeBtnShadow));
  // Rows 11 to 14 of column 20 bound the arrow, and row 15 is just past its tip. Pushed, the tip
  // moves one right and one down, from (20, 14) to (21, 15), which is the pixel checked after the
  // next step.
  EXPECT_EQ(At(20, 11), ColorToRGB(ThemeBtnText));
  EXPECT_EQ(At(20, 14), ColorToRGB(ThemeBtnText));
  EXPECT_NE(At(20, 15), ColorToRGB(ThemeBtnText));
  pi.Pushed = true;
  ASSERT_TRUE(Step(psButtonSkin, pi));
  EXPECT_EQ(At(21, 15), ColorToRGB(ThemeBtnText));
  // Other themes keep the pack's.
  TBXSetTheme("Default");
  // The palette is still dark and the arrow and pushed flags are still set, so the refusal here
  // comes from the theme name alone.
  EXPECT_FALSE(Step(psButtonSkin, pi));
}

TEST_F(PackHookRowsTest, CheckAndRadioFramesOfThePlainLook) {
  for (TColor base : {clBtnFace, DarkBase}) {
    SetThemeColor(base);
    TSpTBXPaintInfo pi;
    pi.Checked = true;
    // The box covers pixels 0 to 12 each way. Its sunken edge is dark at the left and top (0) and
    // light at the right and bottom (12).
    ASSERT_TRUE(Step(psCheckFrame, pi, {0, 0, 13, 13}));
    EXPECT_EQ(At(0, 6), ColorToRGB(ThemeBtnShadow));
    EXPECT_EQ(At(6, 0), ColorToRGB(ThemeBtnShadow));
    EXPECT_EQ(At(12, 6), ColorToRGB(ThemeWindow));
    EXPECT_EQ(At(6, 12), ColorToRGB(ThemeWindow));
    EXPECT_EQ(At(2, 10), ColorToRGB(ThemeBtnFace));
    EXPECT_EQ(At(5, 7), ColorToRGB(ThemeBtnText)) << "the tick";
    pi.Checked = false;
    ASSERT_TRUE(Step(psCheckFrame, pi, {0, 0, 13, 13}));
    // This is the pixel that held the tick a moment ago. Reading the face colour now shows that
    // the mark depends on Checked and is not part of the frame.
    EXPECT_EQ(At(5, 7), ColorToRGB(ThemeBtnFace));
    pi.Radio = pi.Checked = true;
    ASSERT_TRUE(Step(psRadioFrame, pi, {0, 0, 13, 13}));
    // The corner lies outside the circle and must stay unpainted. Further in, (6, 6) is the dot in
    // the centre and (6, 2) the face between ring and dot.
    EXPECT_EQ(At(0, 0), Backdrop);
    EXPECT_EQ(At(6, 6), ColorToRGB(ThemeBtnText));
    EXPECT_EQ(At(6, 2), ColorToRGB(ThemeBtnFace));
    // Through a theme the theme paints its frame controls.
    pi.Skin = sknSkin;
    EXPECT_FALSE(Step(psRadioFrame, pi, {0, 0, 13, 13}));
  }
}

TEST_F(PackHookRowsTest, GroupBoxAndPanelFrames) {
  for (TColor base : {Grey(200), DarkBase}) {
    SetThemeColor(base);
    // The frame differs from the face by 8 in the direction that stays visible: lighter on a dark
    // palette, darker on a light one.
    const TColor line = ColorToRGB(Lighten(ThemeBtnFace, ThemeIsDark ? 8 : -8));
    TSpTBXPaintInfo pi;
    pi.Color = ThemeBtnFace;
    ASSERT_TRUE(Step(psGroupBoxCaption, pi));
    EXPECT_EQ(At(1, 12), line) << "panel: frame from the top";
    EXPECT_EQ(At(20, 1), line);
    EXPECT_EQ(At(0, 0), Backdrop) << "rounded";
    EXPECT_EQ(At(20, 12), Backdrop) << "nothing filled";
    // The same step draws both kinds of frame. An empty caption gives a panel framed from the top;
    // any text moves the top line down to make room, so row 1 is bare and the left line is checked
    // lower, at row 16.
    pi.Caption = u"Ab";
    ASSERT_TRUE(Step(psGroupBoxCaption, pi));
    EXPECT_EQ(At(30, 1), Backdrop) << "the group box frame starts at the caption's middle";
    EXPECT_EQ(At(1, 16), line);
    // The text's strongest pixel has the soft text colour (edges are smoothed).
    bool soft = false;
    // The scan covers columns 8 to 23 and rows 0 to 13, where the caption is drawn. A smoothed
    // glyph may have no pixel of the full colour, so one within 12 per channel is enough.
    for (Integer y = 0; y < 14; ++y)
      for (Integer x = 8; x < 24; ++x) soft = soft || NearColour(At(x, y), ThemeWindowTextSoft, 12);
    EXPECT_TRUE(soft) << "caption text";
  }
}

TEST_F(PackHookRowsTest, ProgressBars) {
  for (TColor base : {clBtnFace, DarkBase}) {
    SetThemeColor(base);
    TSpTBXPaintInfo pi;
    pi.Position = 50;
    pi.Smooth = true;
    ASSERT_TRUE(Step(psProgressBar, pi));
    EXPECT_EQ(At(0, 5), ColorToRGB(ThemeBtnShadow)) << "sunken edge";
    EXPECT_EQ(At(39, 5), ColorToRGB(ThemeBtnHighlight));
    // At position 50 the fill ends somewhere between the two sampled columns: 10 is filled and 30
    // is still face.
    EXPECT_EQ(At(10, 12), ColorToRGB(ThemeHighlight));
    EXPECT_EQ(At(30, 12), ColorToRGB(ThemeBtnFace));
    pi.Smooth = false;
    ASSERT_TRUE(Step(psProgressBar, pi));
    // Blocks are counted from column 2, inside the sunken edge. Column 2 + 7 = 9 falls in a gap,
    // and 2 + 9 = 11 is in the next block.
    EXPECT_EQ(At(2 + 7, 12), ColorToRGB(ThemeBtnFace)) << "a gap between blocks";
    EXPECT_EQ(At(2 + 9, 12), ColorToRGB(ThemeHighlight));
    // Through a theme: orange from 16 lighter to 16 darker.
    pi.Skin = sknSkin;
    ASSERT_TRUE(Step(psProgressBar, pi));
    // Rows 2 and 21 are equally far, two rows, from the top and bottom of the 24-row bar, so they
    // sample the two ends of the gradient.
    EXPECT_TRUE(NearColour(At(10, 2), Lighten(RGB(255, 128, 0), 16)));
    EXPECT_TRUE(NearColour(At(10, 21), Lighten(RGB(255, 128, 0), -16)));
    EXPECT_EQ(At(30, 12), ColorToRGB(ThemeBtnFace));
  }
}

TEST_F(PackHookRowsTest, MenuCheckMarksOutsideTheGreyTheme) {
  SetThemeColor(DarkBase);
  TSpTBXPaintInfo pi;
  pi.Checked = pi.Radio = true;
  ASSERT_TRUE(Step(psCheckMark, pi, {0, 0, 22, 22}));
  EXPECT_EQ(At(11, 11), ColorToRGB(ThemeBtnText));
  EXPECT_EQ(At(7, 10), ColorToRGB(ThemeBtnHighlight)) << "the ring";
  pi.Radio = false;
  ASSERT_TRUE(Step(psCheckMark, pi, {0, 0, 22, 22}));
  EXPECT_EQ(At(10, 12), ColorToRGB(ThemeBtnText));
  // The request stays the same and only the theme changes: under the grey theme the program
  // declines the mark.
  TBXSetTheme("PlixGray");
  EXPECT_FALSE(Step(psCheckMark, pi, {0, 0, 22, 22}));
}

// The pack's controls reach the steps.
TEST_F(PackHookRowsTest, AProgressBarPaintsThroughTheStep) {
  SetThemeColor(DarkBase);
  // The form is the owner of the controls created with it, so they are freed together with it and
  // need no delete here.
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 200, 100);
  auto* bar = new TSpTBXProgressBar(form.get());
  bar->SetParent(form.get());
  // Without a skin the bar takes the plain look, whose fill is ThemeHighlight; the themed look
  // would fill with orange.
  bar->SetSkinType(sknNone);
  bar->SetSmooth(true);
  bar->SetPosition(50);
  form->Show();
  // Messages posted while the form is shown have to be handled before the picture is taken.
  VclTest::RunPostedMessages();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(bar, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(20, 8), ColorToRGB(ThemeHighlight));
  EXPECT_EQ(shot.Canvas()->Pixel(120, 8), ColorToRGB(ThemeBtnFace));
}

// A toolbar item's hint: the info colours of the palette, a black frame, and
// a minute before it hides.
TEST_F(PackHookRowsTest, ItemHintsTakeTheInfoColoursAndStayAMinute) {
  SetThemeColor(DarkBase);
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 300, 100);
  form->SetShowHint(true);
  auto* dock = new TSpTBXDock(form.get());
  dock->SetParent(form.get());
  auto* bar = new TSpTBXToolbar(form.get());
  bar->SetParent(dock);
  auto* item = new TSpTBXItem(form.get());
  item->SetCaption(u"Send");
  item->SetHint(u"Send the message now");
  bar->Items()->Add(item);
  form->Show();
  VclTest::RunPostedMessages();
  const TRect r = bar->ItemRect(item);
  VclTest::MouseMove(bar, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  // The test clock is moved on by exactly the hint delay, so the hint falls due without any real
  // waiting.
  VclTest::AdvanceClock(static_cast<Cardinal>(Application->HintPause()));
  TSpTBXItemHintWindow* hint = bar->ItemHintWindow();
  ASSERT_NE(hint, nullptr);
  ASSERT_TRUE(hint->Visible());
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(hint, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(0, 0), clBlack);
  EXPECT_EQ(shot.Canvas()->Pixel(2, hint->Height() - 2), ColorToRGB(ThemeInfoBk));
  bool text = false;
  // The scan keeps clear of the border, so the black frame cannot be mistaken for text when the
  // text colour is black too.
  for (Integer x = 4; x < hint->Width() - 4; ++x)
    for (Integer y = 2; y < hint->Height() - 2; ++y) text = text || shot.Canvas()->Pixel(x, y) == ColorToRGB(ThemeInfoText);
  EXPECT_TRUE(text);
  // 59999 + 1 milliseconds make the minute. Checking on both sides of the last one pins the exact
  // moment of hiding.
  VclTest::AdvanceClock(59999);
  EXPECT_TRUE(hint->Visible());
  VclTest::AdvanceClock(1);
  EXPECT_FALSE(hint->Visible());
}

// The image of a skinned button from a PNG list: the PNG drawing at full
// opacity, disabled or not; other lists as the pack draws them.
TEST_F(PackHookRowsTest, ButtonImagesFromAPngListDrawAtFullOpacity) {
  TPlixPngImageList png(nullptr);
  TBitmap32 b;
  b.SetSize(16, 16);
  b.Clear(Color32(200, 0, 0, 255));
  TMemoryStream stream;
  b.SavePngToStream(stream, true);
  // Writing leaves the stream at its end, so it is rewound before the list reads the PNG from it.
  stream.SetPosition(0);
  png.AddPngStream(stream);
  TSpTBXPaintInfo pi;
  pi.Enabled = false;
  pi.Images = &png;
  pi.ImageIndex = 0;
  // The image covers pixels 4 to 19 each way: (10, 10) is inside it and (2, 2) outside. The exact
  // red, with Enabled false, shows that nothing was blended in.
  ASSERT_TRUE(Step(psGlyph, pi, Bounds(4, 4, 16, 16)));
  EXPECT_EQ(At(10, 10), RGB(200, 0, 0));
  EXPECT_EQ(At(2, 2), Backdrop);
  // Through the image-list interface the same image would show faded.
  FillBitmap(Bmp, 40, 24, Backdrop);
  static_cast<TCustomImageList&>(png).Draw(Bmp.Canvas(), 4, 4, 0, false);
  EXPECT_NE(At(10, 10), RGB(200, 0, 0));
  TImageList plain(nullptr);
  pi.Images = &plain;
  EXPECT_FALSE(Step(psGlyph, pi, Bounds(4, 4, 16, 16)));
}

// The pack's own arrows and menu colours (here: its default theme).
TEST_F(PackHookRowsTest, SubmenuArrowsSelectionBarAndItemText) {
  for (TColor base : {clBtnFace, DarkBase}) {
    SetThemeColor(base);
    TTBXTheme* theme = CurrentTheme();
    TTBXItemInfo info;
    info.ViewType = VT_POPUPMENU;
    info.ItemOptions = IO_SUBMENUITEM;
    info.Enabled = false;
    // The product is taken before the integer division. With a check width of 20, for example, 40
    // / 3 gives 13 and x = 27.
    const Integer x = 40 - 2 * TBXMenuCheckWidth / 3, y = 12;
    FillBitmap(Bmp, 40, 24, Backdrop);
    theme->PaintMenuItem(Bmp.Canvas(), {0, 0, 40, 24}, info);
    // Disabled: embossed, the highlight copy one pixel right and down.
    EXPECT_EQ(At(x, y), ColorToRGB(ThemeBtnShadow)) << base;
    EXPECT_EQ(At(x + 4, y + 1), ColorToRGB(ThemeBtnHighlight)) << base;
    // A pushed toolbar-style item's drop-down arrow: ThemeBtnText, shifted.
    TTBXItemInfo button;
    button.ViewType = VT_NORMALTOOLBAR;
    button.ItemOptions = IO_TOOLBARSTYLE;
    button.Pushed = true;
    FillBitmap(Bmp, 40, 24, Backdrop);
    theme->PaintDropDownArrow(Bmp.Canvas(), {0, 0, 20, 20}, button);
    EXPECT_EQ(At(9, 10), ColorToRGB(ThemeBtnText));
    EXPECT_EQ(At(8, 9), Backdrop);

    // The selection bar on ThemeMenuHighlight and the text colours.
    info = {};
    info.ViewType = VT_POPUPMENU;
    info.HoverKind = hkMouseHover;
    FillBitmap(Bmp, 40, 24, Backdrop);
    theme->PaintMenuItemFrame(Bmp.Canvas(), {0, 0, 40, 24}, info);
    EXPECT_EQ(At(20, 12), ColorToRGB(ThemeMenuHighlight));
    struct Row {
      Integer View, Options;
      TTBXHoverKind Hover;
      TColor Text;
    };
    // Hovering changes the text colour in popup menus and menu bars, but a toolbar-style item
    // keeps ThemeBtnText either way.
    for (Row r : {Row{VT_POPUPMENU, 0, hkMouseHover, ThemeHighlightText}, Row{VT_POPUPMENU, 0, hkNone, clMenuText},
                  Row{VT_NORMALTOOLBAR, IO_TOOLBARSTYLE, hkNone, ThemeBtnText},
                  Row{VT_NORMALTOOLBAR, IO_TOOLBARSTYLE, hkMouseHover, ThemeBtnText},
                  Row{VT_MENUBAR, 0, hkMouseHover, ThemeHighlightText}, Row{VT_MENUBAR, 0, hkNone, clMenuText}}) {
      info = {};
      info.ViewType = r.View;
      info.ItemOptions = r.Options;
      info.HoverKind = r.Hover;
      // The colours are compared as returned, without ColorToRGB, so clMenuText must come back as
      // that very constant and not as an equal RGB value.
      EXPECT_EQ(theme->GetItemTextColor(info), r.Text) << base << " " << r.View << " " << r.Hover;
    }
    // info still describes the last row, a menu bar item that is not hovered, so only the disabled
    // state turns its text grey.
    info.Enabled = false;
    EXPECT_EQ(theme->GetItemTextColor(info), clGrayText);
  }
}

}  // namespace
