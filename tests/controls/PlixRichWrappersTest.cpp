/*
 * Tests the frames that two rich view wrappers paint around themselves and the functions that
 * carry the theme into a control and its TRVStyle. The frame test paints into a small bitmap and
 * compares single pixels, then repeats part of the check on a real window. The theming test
 * applies the theme and reads the changed fields back. The theme colour is global, so TearDown
 * puts clBtnFace back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixWrappers.h"
#include "tests/platform/vcl/VclFixture.h"

namespace {

class PlixRichWrappersTest : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    SetThemeColor(RGB(70, 80, 100));  // every palette entry differs
  }
  void TearDown() override {
    VclTest_::TearDown();
    SetThemeColor(clBtnFace);
  }
  // The form is owner as well as parent, so it frees the control and the tests must not delete the
  // returned pointer.
  template <class T>
  T* Add(Integer L, Integer Tp, Integer W, Integer H) {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(L, Tp, W, H);
    return c;
  }
  // The bitmap starts in RGB(1, 2, 3), a colour outside the expected frame colours, so a pixel
  // that Paint left alone can be told from a painted one.
  static std::unique_ptr<TBitmap> Painted(const std::function<void(TCanvas*, const TRect&)>& Paint) {
    auto holder = std::make_unique<TBitmap>();
    TBitmap& b = *holder;
    b.SetPixelFormat(pf24bit);
    b.SetSize(60, 50);
    b.Canvas()->Brush()->SetColor(RGB(1, 2, 3));
    b.Canvas()->FillRect(TRect{0, 0, 60, 50});
    Paint(b.Canvas(), TRect{0, 0, 60, 50});
    return holder;
  }
};

}  // namespace

// The wrappers' frames: corner square, outer and inner rings; the view's
// inner ring darkens when it fills its parent's client area.
TEST_F(PlixRichWrappersTest, FramesAndCornerSquares) {
  auto* view = Add<TplixRichView>(10, 10, 120, 90);
  auto* edit = Add<TplixRichViewEdit>(140, 10, 120, 90);
  EXPECT_EQ(edit->TRichViewEdit::VSmallStep, 1);
  EXPECT_EQ(view->TRichView::VSmallStep, 10);
  struct TCase {
    TWinControl* Control;
    bool Client;
    TColor Corner, InnerTopLeft, InnerBottomRight;
  };
  const TCase cases[] = {
      {view, false, clBtnFace, ThemeBtnFace, ThemeBtnFace},
      {view, true, clBtnFace, Theme3DDkShadow, ThemeBtnFace},
      {edit, false, ThemeBtnFace, ThemeBtnFace, ThemeBtnFace},
  };
  for (const TCase& c : cases) {
    // The same view serves the first two cases, so its alignment is set on each pass instead of
    // carrying over from the last one.
    if (c.Control == view) view->SetAlign(c.Client ? alClient : alNone);
    auto b = Painted([&](TCanvas* Canvas, const TRect& R) {
      if (c.Control == view)
        view->PaintFrame(Canvas, R);
      else
        edit->PaintFrame(Canvas, R);
    });
    TCanvas* p = b->Canvas();
    EXPECT_EQ(p->Pixel(0, 0), ColorToRGB(ThemeBtnShadow));
    EXPECT_EQ(p->Pixel(59, 0), ColorToRGB(ThemeBtnHighlight));
    EXPECT_EQ(p->Pixel(1, 1), ColorToRGB(c.InnerTopLeft));
    // In a 60 by 50 bitmap the last pixel is (59, 49), so (58, 48) lies on the inner ring as (1,
    // 1) does at the other end, and (54, 44) falls five pixels in, on the corner square.
    EXPECT_EQ(p->Pixel(58, 48), ColorToRGB(c.InnerBottomRight));
    EXPECT_EQ(p->Pixel(54, 44), ColorToRGB(c.Corner));
    EXPECT_EQ(p->Pixel(30, 25), RGB(1, 2, 3));
  }
  // The loop leaves the view at alClient, where it would take the whole form, so it goes back to
  // its own place before the edit is grabbed from the screen.
  view->SetAlign(alNone);
  view->SetBounds(10, 10, 120, 90);
  // Through the window: the frame shows on the control's band.
  ShowForm();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(edit, shot));
  EXPECT_EQ(shot.Canvas()->Pixel(0, 0), ColorToRGB(ThemeBtnShadow));
  EXPECT_EQ(shot.Canvas()->Pixel(1, 1), ColorToRGB(ThemeBtnFace));
}

// The theming steps: colours of the control and the sheet, the scroll step,
// unused styles deleted; the Unicode variant marks text style 0.
TEST_F(PlixRichWrappersTest, ApplyThemeToRichView) {
  auto* view = Add<TplixRichView>(10, 10, 120, 90);
  auto* edit = Add<TplixRichViewEdit>(140, 10, 120, 90);
  TRVStyle style;
  style.TextStyles[0].Unicode = false;
  style.TextStyles.push_back(style.TextStyles[0]);  // used by nobody
  style.TextStyles.back().Size = 20;
  view->SetStyle(&style);
  // This item uses text style 0, which keeps that entry in use; the copy at index 1 has no item
  // and must go, bringing the count from 2 to 1.
  view->AddNLW(u"text", 0, 0);
  ApplyThemeToRichView(view);
  EXPECT_EQ(view->Color(), ThemeWindow);
  // The sheet gets the system constant clWindow while the control itself gets ThemeWindow, so the
  // two checks are not interchangeable.
  EXPECT_EQ(style.Color, TRVColor(clWindow));
  EXPECT_EQ(style.SelColor, TRVColor(ThemeHighlight));
  EXPECT_EQ(style.SelTextColor, TRVColor(ThemeHighlightText));
  EXPECT_EQ(style.PageBreakColor, TRVColor(ThemeBtnShadow));
  EXPECT_EQ(view->TRichView::VSmallStep, 1);
  EXPECT_EQ(style.TextStyleCount(), 1);
  EXPECT_FALSE(style.TextStyles[0].Unicode);
  EXPECT_TRUE(view->RVData().GetItemTextW(0) == u"text");

  TRVStyle editStyle;
  editStyle.TextStyles[0].Unicode = false;
  edit->SetStyle(&editStyle);
  ApplyThemeToUnicodeRichView(edit);
  EXPECT_EQ(edit->Color(), TColor(clWindow));
  EXPECT_TRUE(editStyle.TextStyles[0].Unicode);
}
