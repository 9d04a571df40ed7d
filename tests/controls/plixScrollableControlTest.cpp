/*
 * Checks how a themed scrollable control places and colours its scroll bars and the corner panel
 * between them. A shared fixture puts a bordered control on a form; a test then picks the scroll
 * bars and a size, usually shows the form, and compares rectangles in client coordinates. The
 * expected numbers are the outer size less the border, with ThemedScrollBarSize as the bar
 * thickness. The last cases cover a control with no parent, negative sizes and the client
 * rectangle itself.
 */
#include <gtest/gtest.h>

#include "controls/PlixControls.h"
#include "controls/plixScrollableControl.h"
#include "controls/PlixWrappers.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/controls/ThemeFixture.h"

namespace {

// The using line makes AdjustClientRect callable from the tests.
class TBordered : public TplixScrollableControl {
public:
  using TplixScrollableControl::TplixScrollableControl;
  using TplixScrollableControl::AdjustClientRect;
  // Read only while CreateParams runs, so a change on an existing window shows up after
  // RecreateWnd.
  bool Border = true;

protected:
  void CreateParams(TCreateParams& Params) override {
    TplixScrollableControl::CreateParams(Params);
    if (Border) Params.ExStyle |= WS_EX_CLIENTEDGE;
  }
};

class plixScrollableControlTest : public ThemeTest {
protected:
  void SetUp() override {
    ThemeTest::SetUp();
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 400, 300);
    // The form is the owner and frees the control, so the fixture keeps a plain pointer that must
    // not be used after Form.reset().
    Control = new TBordered(Form.get());
    Control->SetParent(Form.get());
  }
  void TearDown() override {
    // Goes before the base TearDown, so the controls are destroyed while the theme set-up is still
    // in place.
    Form.reset();
    ThemeTest::TearDown();
  }
  void Show() {
    Form->Show();
    // Handles messages posted during showing, so the expectations see the finished state.
    VclTest::RunPostedMessages();
  }
  std::unique_ptr<TForm> Form;
  TBordered* Control = nullptr;
};

TEST_F(plixScrollableControlTest, BarStyleAndColoursFollowThePalette) {
  Control->SetScrollBars(ssBoth);
  Show();
  for (TColor base : {clBtnFace, Grey(60), Grey(200)}) {
    SetThemeColor(base);
    Control->UpdateScrollBarStyle();
    for (TRangeBar* b : {Control->HorzScrollBar(), Control->VertScrollBar()}) {
      ASSERT_NE(b, nullptr);
      // The plain clBtnFace base expects the default style; both greys expect rbsMac.
      EXPECT_EQ(b->Style(), base == clBtnFace ? rbsDefault : rbsMac) << base;
      EXPECT_EQ(b->BorderColor(), ThemeBtnShadow);
      EXPECT_EQ(b->ButtonColor(), ThemeBtnFace);
      EXPECT_EQ(b->Color(), ThemeBtnFace);
      EXPECT_EQ(b->HandleColor(), ThemeBtnFace);
      EXPECT_EQ(b->HighLightColor(), ThemeBtnHighlight);
      EXPECT_EQ(b->ShadowColor(), ThemeBtnFace);
    }
  }
}

TEST_F(plixScrollableControlTest, BarsAndCornerFillTheWindowsClientArea) {
  Control->SetScrollBars(ssBoth);
  SetThemeColor(Grey(90));
  Control->SetBounds(10, 10, 200, 120);
  Show();
  // The sunken border takes two pixels each side: the client area is 196 x 116.
  const Integer s = ThemedScrollBarSize;
  // Each bar stops s short of the far edge, which leaves an s by s square for the corner.
  EXPECT_EQ(Control->HorzScrollBar()->BoundsRect(), Rect(0, 116 - s, 196 - s, 116));
  EXPECT_EQ(Control->VertScrollBar()->BoundsRect(), Rect(196 - s, 0, 196, 116 - s));
  ASSERT_NE(Control->CornerPanel(), nullptr);
  EXPECT_TRUE(Control->CornerPanel()->Visible());
  EXPECT_EQ(Control->CornerPanel()->BoundsRect(), Rect(196 - s, 116 - s, 196, 116));
  EXPECT_EQ(Control->CornerPanel()->Color(), ThemeBtnFace);
  EXPECT_EQ(Control->CornerPanel()->BevelInner(), bvNone);
  EXPECT_EQ(Control->CornerPanel()->BevelOuter(), bvNone);
  EXPECT_EQ(Control->CornerPanel()->BorderStyle(), bsNone);
  // The corner shows the base colour on the screen.
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Control, shot));
  // The grabbed image includes the border, so 2 is added to reach client coordinates; the sample
  // is the middle of the corner square.
  EXPECT_EQ(shot.Canvas()->Pixel(2 + 196 - s / 2, 2 + 116 - s / 2), ColorToRGB(ThemeBtnFace));

  // A new size lays everything out again.
  Control->SetBounds(10, 10, 150, 80);
  // 150 - 4 = 146 and 80 - 4 = 76.
  EXPECT_EQ(Control->VertScrollBar()->BoundsRect(), Rect(146 - s, 0, 146, 76 - s));
  EXPECT_EQ(Control->CornerPanel()->BoundsRect(), Rect(146 - s, 76 - s, 146, 76));
}

TEST_F(plixScrollableControlTest, ALoneBarRunsToTheEdgeWithoutCorner) {
  // Two ways to end up with one bar: asking for it alone, or asking for both and hiding the
  // horizontal one.
  const struct {
    TScrollStyle Style;
    bool HideHorz;
  } cases[] = {{ssVertical, false}, {ssBoth, true}};
  for (const auto& c : cases) {
    Control->SetScrollBars(c.Style);
    Control->SetBounds(0, 0, 100, 60);
    Show();
    if (c.HideHorz) {
      Control->HorzScrollBar()->SetVisible(false);
      Control->ArrangeScrollBars();
    }
    // The client area is 96 x 56, and the bar reaches 56 instead of stopping at 56 - s.
    EXPECT_EQ(Control->VertScrollBar()->BoundsRect(), Rect(96 - ThemedScrollBarSize, 0, 96, 56));
    ASSERT_NE(Control->CornerPanel(), nullptr);
    EXPECT_FALSE(Control->CornerPanel()->Visible());
  }
}

TEST_F(plixScrollableControlTest, WithoutParentTheBoundsAreTheArea) {
  auto orphan = std::make_unique<TBordered>(nullptr);
  orphan->SetScrollBars(ssBoth);
  orphan->SetBounds(0, 0, 80, 50);
  const Integer s = ThemedScrollBarSize;
  // The full 80 x 50 counts although Border is true, as no border is taken off here.
  EXPECT_EQ(orphan->HorzScrollBar()->BoundsRect(), Rect(0, 50 - s, 80 - s, 50));
  EXPECT_EQ(orphan->VertScrollBar()->BoundsRect(), Rect(80 - s, 0, 80, 50 - s));
}

TEST_F(plixScrollableControlTest, NegativeSizesLayOutNothing) {
  Control->SetScrollBars(ssBoth);
  Control->SetBounds(0, 0, 100, 60);
  Show();
  const TRect before = Control->VertScrollBar()->BoundsRect();
  Control->SetBounds(0, 0, -5, 60);
  // The bar keeps the rectangle from the last valid size.
  EXPECT_EQ(Control->VertScrollBar()->BoundsRect(), before);
  Control->SetBounds(0, 0, 100, -1);
  EXPECT_EQ(Control->VertScrollBar()->BoundsRect(), before);
}

TEST_F(plixScrollableControlTest, ClientAdjustmentLeavesTheBorderOut) {
  Control->SetBounds(0, 0, 100, 60);
  Show();
  TRect r = Rect(0, 0, 100, 60);
  Control->AdjustClientRect(r);
  EXPECT_EQ(r, Rect(0, 0, 96, 56));
  Control->Border = false;
  // Without a new window the old border style would still apply and the result would stay 96 x 56.
  Control->RecreateWnd();
  r = Rect(0, 0, 100, 60);
  Control->AdjustClientRect(r);
  EXPECT_EQ(r, Rect(0, 0, 100, 60));
}

}  // namespace
