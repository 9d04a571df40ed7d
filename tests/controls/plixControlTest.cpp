/*
 * Exercises a themed control that builds its own scroll bars from a scroll style, passes scroll
 * info on to them and turns a click on a bar into a scroll message to itself. A recording subclass
 * supplies the bar layout and logs those messages, so both ends can be checked. The fixture puts
 * one such control on the form; a test then sets bounds and style, shows the form and reads bars,
 * client rect or log. The theme colour is shared state beyond the control, so the fixture sets it
 * to clBtnFace before and after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controls/PlixControls.h"
#include "controls/plixControl.h"
#include "platform/vcl/Messages.h"
#include "tests/platform/vcl/VclFixture.h"

namespace {

// A control that records the scroll messages it sends itself.
class TScrollRecorder : public TplixControl {
public:
  using TplixControl::TplixControl;
  struct TScroll {
    Cardinal Msg;
    NativeUInt WParam;
    NativeInt LParam;
  };
  // In order of arrival. The click test clears it after its setup, so the size then counts clicks
  // alone.
  std::vector<TScroll> Scrolls;
  Integer Arranged = 0;

protected:
  // Each bar stops ThemedScrollBarSize short of the far corner, even when the other bar is absent,
  // so two bars never overlap there.
  void ArrangeScrollBars() override {
    ++Arranged;
    // The layout of the themed scrollable controls, enough to click on.
    if (HorzScrollBar() != nullptr)
      HorzScrollBar()->SetBounds(0, ControlHeight() - ThemedScrollBarSize, ControlWidth() - ThemedScrollBarSize,
                                 ThemedScrollBarSize);
    if (VertScrollBar() != nullptr)
      VertScrollBar()->SetBounds(ControlWidth() - ThemedScrollBarSize, 0, ThemedScrollBarSize,
                                 ControlHeight() - ThemedScrollBarSize);
  }
  // Logs before handing the message on, so the inherited handling still runs for scroll messages
  // too.
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL)
      Scrolls.push_back({Message.Msg, Message.WParam, Message.LParam});
    TplixControl::WndProc(Message);
  }
};

class plixControlTest : public VclTest_ {
protected:
  // The inherited SetUp comes first because the form is needed as owner and parent. The colour is
  // set before the control exists, so it is constructed under the plain palette.
  void SetUp() override {
    VclTest_::SetUp();
    SetThemeColor(clBtnFace);
    Control = new TScrollRecorder(Form.get());
    Control->SetParent(Form.get());
  }
  void TearDown() override {
    VclTest_::TearDown();
    SetThemeColor(clBtnFace);
  }
  TScrollRecorder* Control = nullptr;
};

TEST_F(plixControlTest, StartsWithoutBarsAndTheWholeClientRect) {
  EXPECT_EQ(Control->Width(), 100);
  EXPECT_EQ(Control->Height(), 30);
  EXPECT_TRUE(Control->ControlStyle().Contains(csOpaque));
  ShowForm();
  EXPECT_EQ(Control->ScrollBars(), ssNone);
  EXPECT_EQ(Control->HorzScrollBar(), nullptr);
  EXPECT_EQ(Control->VertScrollBar(), nullptr);
  EXPECT_EQ(Control->ClientRect(), Rect(0, 0, 100, 30));
  EXPECT_EQ(Control->GetScrollPos(0), 0);
  EXPECT_EQ(Control->GetScrollPos(1), 0);
  TScrollInfo info;
  EXPECT_FALSE(Control->GetScrollInfo(1, info));
}

TEST_F(plixControlTest, BarsFollowTheStyleAndLeaveTheClientRect) {
  Control->SetBounds(5, 5, 200, 120);
  ShowForm();
  const struct {
    TScrollStyle Style;
    bool Horz, Vert;
    // A bar costs 11 pixels on its side: 200 - 11 = 189 wide beside a vertical bar, 120 - 11 = 109
    // high above a horizontal one.
    TRect Client;
  } cases[] = {
      {ssVertical, false, true, Rect(0, 0, 189, 120)},
      {ssHorizontal, true, false, Rect(0, 0, 200, 109)},
      {ssBoth, true, true, Rect(0, 0, 189, 109)},
      {ssNone, false, false, Rect(0, 0, 200, 120)},
  };
  // One control runs through the rows in turn, so a row also checks the change from the row
  // before: ssHorizontal must drop the vertical bar, and ssNone must drop both.
  for (const auto& c : cases) {
    Control->SetScrollBars(c.Style);
    VclTest::RunPostedMessages();
    EXPECT_EQ(Control->HorzScrollBar() != nullptr, c.Horz) << c.Style;
    EXPECT_EQ(Control->VertScrollBar() != nullptr, c.Vert) << c.Style;
    if (c.Horz) {
      EXPECT_EQ(Control->HorzScrollBar()->Height(), ThemedScrollBarSize);
      EXPECT_EQ(Control->HorzScrollBar()->Kind(), sbHorizontal);
    }
    if (c.Vert) {
      EXPECT_EQ(Control->VertScrollBar()->Width(), ThemedScrollBarSize);
      EXPECT_EQ(Control->VertScrollBar()->Kind(), sbVertical);
    }
    EXPECT_EQ(Control->ClientRect(), c.Client) << c.Style;
  }
  // A hidden bar takes no room.
  Control->SetScrollBars(ssBoth);
  Control->VertScrollBar()->SetVisible(false);
  // The hidden bar still exists but gives its 11 pixels back, so the width is 200 again while the
  // height stays 109.
  EXPECT_EQ(Control->ClientRect(), Rect(0, 0, 200, 109));
}

TEST_F(plixControlTest, ScrollInfoGoesToTheRangeBar) {
  Control->SetBounds(5, 5, 200, 120);
  Control->SetScrollBars(ssVertical);
  ShowForm();
  // Only nMax and nPos survive the trip. The minimum of 50 comes back as 0, and the page of 77
  // comes back as 8, which is the bar's increment.
  TScrollInfo in;
  in.nMin = 50;
  in.nMax = 1000;
  in.nPage = 77;
  in.nPos = 120;
  Control->SetScrollInfo(1, in, true);
  TRangeBar* bar = Control->VertScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Range(), 1000);
  EXPECT_EQ(bar->Increment(), 8);
  EXPECT_EQ(bar->Position(), 120);
  TScrollInfo out;
  ASSERT_TRUE(Control->GetScrollInfo(1, out));
  EXPECT_EQ(out.nMin, 0);
  EXPECT_EQ(out.nMax, 1000);
  EXPECT_EQ(out.nPage, 8u);
  EXPECT_EQ(out.nPos, 120);
  bar->SetPosition(33.75);
  // The bar holds a fractional position and the control cuts it off: 33.75 gives 33, where
  // rounding would give 34.
  EXPECT_EQ(Control->GetScrollPos(1), 33);
  // The missing horizontal bar takes nothing and tells nothing.
  Control->SetScrollInfo(0, in, false);
  EXPECT_FALSE(Control->GetScrollInfo(0, out));
  EXPECT_EQ(Control->GetScrollPos(0), 0);
}

TEST_F(plixControlTest, AUserMoveArrivesAsAScrollMessage) {
  Control->SetBounds(5, 5, 200, 120);
  Control->SetScrollBars(ssBoth);
  ShowForm();
  TScrollInfo in;
  in.nMax = 1000;
  Control->SetScrollInfo(1, in, false);
  Control->SetScrollInfo(0, in, false);
  Control->Scrolls.clear();
  TRangeBar* vert = Control->VertScrollBar();
  const TRect next = vert->ZoneRect(zBtnNext);
  VclTest::Click(vert, (next.Left + next.Right) / 2, (next.Top + next.Bottom) / 2);
  ASSERT_EQ(Control->Scrolls.size(), 1u);
  EXPECT_EQ(Control->Scrolls[0].Msg, static_cast<Cardinal>(WM_VSCROLL));
  // WParam is the bare code and the position travels whole in LParam, unlike the Windows message,
  // which packs a 16-bit position into the high word of WParam. The button moves the bar by its
  // increment, hence 8.
  EXPECT_EQ(Control->Scrolls[0].WParam, SB_THUMBPOSITION);
  EXPECT_EQ(Control->Scrolls[0].LParam, 8);
  TRangeBar* horz = Control->HorzScrollBar();
  const TRect track = horz->ZoneRect(zTrackNext);
  VclTest::Click(horz, (track.Left + track.Right) / 2, (track.Top + track.Bottom) / 2);
  ASSERT_EQ(Control->Scrolls.size(), 2u);
  EXPECT_EQ(Control->Scrolls[1].Msg, static_cast<Cardinal>(WM_HSCROLL));
  // How far a track click jumps depends on the bar, so the message is compared with the bar's own
  // new position; the next check makes sure that it moved at all.
  EXPECT_EQ(Control->Scrolls[1].LParam, static_cast<NativeInt>(horz->Position()));
  EXPECT_GT(Control->Scrolls[1].LParam, 0);
}

TEST_F(plixControlTest, BarsTakeThePaletteAndSizesReachTheLayout) {
  SetThemeColor(RGB(90, 110, 140));
  Control->SetScrollBars(ssBoth);
  ShowForm();
  for (TRangeBar* bar : {Control->HorzScrollBar(), Control->VertScrollBar()}) {
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Style(), rbsMac);
    EXPECT_EQ(bar->BorderStyle(), bsNone);
    EXPECT_EQ(bar->BorderColor(), ThemeBtnShadow);
    EXPECT_EQ(bar->ButtonColor(), ThemeBtnFace);
    EXPECT_EQ(bar->Color(), ThemeBtnFace);
    EXPECT_EQ(bar->HandleColor(), ThemeBtnFace);
    EXPECT_EQ(bar->ShadowColor(), ThemeBtnFace);
    EXPECT_EQ(bar->HighLightColor(), ThemeBtnHighlight);
  }
  const Integer before = Control->Arranged;
  Control->SetBounds(0, 0, 150, 90);
  // Asks for more layouts than before, not for an exact number, so a resize may arrange the bars
  // more than once.
  EXPECT_GT(Control->Arranged, before);
  EXPECT_EQ(Control->ControlWidth(), 150);
  EXPECT_EQ(Control->ControlHeight(), 90);
  // From the recorder's layout: 150 - 11 = 139 for the left edge and 90 - 11 = 79 for the bottom.
  EXPECT_EQ(Control->VertScrollBar()->BoundsRect(), Rect(139, 0, 150, 79));
  // The window's own announcement of a size counts the same way.
  TWindowPos pos;
  pos.cx = 170;
  pos.cy = 60;
  // LParam carries the address of pos, which must stay alive during the call. No real resize is
  // needed: the control takes cx and cy from the message.
  Control->Perform(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<NativeInt>(&pos));
  EXPECT_EQ(Control->ControlWidth(), 170);
  EXPECT_EQ(Control->ControlHeight(), 60);
  pos.cx = 10;
  // With this flag cx and cy mean nothing, so the width has to stay 170 and not become 10.
  pos.flags = SWP_NOSIZE;
  Control->Perform(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<NativeInt>(&pos));
  EXPECT_EQ(Control->ControlWidth(), 170);
  // A nonzero answer tells Windows that the background needs no erasing, which fits the csOpaque
  // style checked in the first test.
  EXPECT_EQ(Control->Perform(WM_ERASEBKGND, 0, 0), 1);
  // The Windows palette keeps the bars' default look.
  SetThemeColor(clBtnFace);
  // The style is set after the palette change, and the bar is fetched again instead of being
  // reached through a pointer from the loop above.
  Control->SetScrollBars(ssVertical);
  EXPECT_EQ(Control->VertScrollBar()->Style(), rbsDefault);
}

}  // namespace
