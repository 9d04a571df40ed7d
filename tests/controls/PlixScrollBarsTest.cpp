/*
 * Tests the overlay bars laid over the native scroll bars of list boxes, memos, grids and list
 * views, and the panning and wheel gliding of rich views. Position travels both ways: a scroll or
 * size message makes an overlay take its values from the host, and UserChange moves the host to
 * where the overlay stands. Panning and gliding run on timers, which the tests drive through
 * AdvanceClock with a recording host. SmoothScroll and the theme colour are global, so the fixture
 * sets them before each test and again after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixScrollBars.h"
#include "controls/PlixWrappers.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"
#include "tests/platform/vcl/VclFixture.h"

namespace {

// A control standing for a rich view: its scroll positions are plain
// numbers, and every position it is given is recorded.
class TRichHost : public TCustomControl, public IplixRichScroll {
public:
  explicit TRichHost(TComponent* AOwner, TKind Kind = rkEdit) : TCustomControl(AOwner), Kind(Kind) {
    Sub = std::make_unique<TplixSubScrollBar>(this, nullptr);
  }
  // The host is detached before Sub is destroyed, while the base part of this control is still
  // whole.
  ~TRichHost() override {
    Sub->SetHost(nullptr);
    Sub.reset();
  }
  TKind RichScrollKind() const override { return Kind; }
  Integer VScrollPos() const override { return V; }
  // A repeated position is recorded too, so the differences between entries give the exact step of
  // each call.
  void SetVScrollPos(Integer Value) override {
    V = Value;
    Positions.push_back(Value);
  }
  Integer HScrollPos() const override { return H; }
  void SetHScrollPos(Integer Value) override { H = Value; }
  Integer VScrollMax() const override { return 10000; }
  Integer HScrollMax() const override { return 500; }
  Integer VSmallStep() const override { return Step; }

  TKind Kind;
  // Starting at 1000 with a maximum of 10000 leaves room both ways, so the glides and pans below
  // do not run into an end.
  Integer V = 1000, H = 0, Step = 1;
  std::vector<Integer> Positions;
  std::unique_ptr<TplixSubScrollBar> Sub;

protected:
  void WndProc(TMessage& Message) override {
    // The hook sees a message before the base class does. Sub is null once the destructor has
    // reset it, and messages arriving then skip the hook.
    if (Sub) Sub->HookMessage(Message);
    TCustomControl::WndProc(Message);
  }
};

class PlixScrollBarsTest : public VclTest_ {
protected:
  void SetUp() override {
    VclTest_::SetUp();
    SetThemeColor(clBtnFace);
    SmoothScroll = true;
  }
  void TearDown() override {
    VclTest_::TearDown();
    SmoothScroll = true;
    SetThemeColor(clBtnFace);
  }
  // Sixty items overflow a list 100 pixels high and call for a native bar; two items do not.
  TplixListBox* NewListBox(Integer Items) {
    auto* l = new TplixListBox(Form.get());
    l->SetParent(Form.get());
    l->SetBounds(10, 10, 120, 100);
    for (Integer i = 0; i < Items; ++i) l->Items()->Add(u"Item");
    return l;
  }
  // Lets the windows show and paint, so that the overlays follow.
  void Settle(TWinControl* Host) {
    ShowForm();
    Host->Repaint();
    VclTest::RunPostedMessages();
    // The size message comes last, so the overlay is placed after the window is shown, painted and
    // done with its posted messages.
    Host->Perform(WM_SIZE, 0, 0);
  }
  static void Wheel(TWinControl* Host, Integer Delta) {
    // The delta travels as a signed 16-bit value in the high word. Going through Word stops the
    // sign from spreading: -120 becomes 0xFF88 and then 0xFF880000, with no key flags in the low
    // word.
    Host->Perform(WM_MOUSEWHEEL, static_cast<NativeUInt>(static_cast<Word>(static_cast<SmallInt>(Delta))) << 16,
                  MakeLParam(5, 5));
  }
};

TEST_F(PlixScrollBarsTest, AListBoxOverlayCoversTheNativeBarOnlyWhileItShows) {
  TplixListBox* few = NewListBox(2);
  TplixListBox* many = NewListBox(60);
  many->SetLeft(200);
  Settle(few);
  Settle(many);
  TplixInplaceScrollBar* none = few->SubScrollBar()->VertBar();
  TplixInplaceScrollBar* bar = many->SubScrollBar()->VertBar();
  // A list with nothing to scroll still has its overlay, already parented to the form but hidden.
  EXPECT_EQ(none->Parent(), Form.get());
  EXPECT_FALSE(none->Visible());
  ASSERT_TRUE(bar->Visible());
  EXPECT_FALSE(many->SubScrollBar()->HorzBar()->Visible());

  // Exactly over the native bar, in the parent's coordinates.
  TScrollBarInfo info;
  GetScrollBarInfo(many->Handle(), OBJID_VSCROLL, info);
  // The native rectangle is in screen coordinates, while the overlay is a sibling of the list and
  // is placed in the form's client area.
  const TPoint tl = Form->ScreenToClient({info.rcScrollBar.Left, info.rcScrollBar.Top});
  EXPECT_EQ(bar->Left(), tl.X);
  EXPECT_EQ(bar->Top(), tl.Y);
  EXPECT_EQ(bar->Width(), info.rcScrollBar.Right - info.rcScrollBar.Left);
  // The list spans 200 to 320, so the bar must start to the right of 260.
  EXPECT_GT(bar->Left(), many->Left() + many->Width() / 2);

  // Range, window, increment and position from the list.
  many->SetTopIndex(7);
  many->Perform(WM_VSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_EQ(bar->Bar()->Range(), 60);
  EXPECT_EQ(bar->Bar()->Window(), many->ItemHeight());
  EXPECT_EQ(bar->Bar()->Increment(), 1);
  EXPECT_EQ(bar->Bar()->Position(), 7);

  // Hidden and shown with the host.
  many->SetVisible(false);
  // No Settle is needed here: the overlay has to follow a change of visibility at once.
  EXPECT_FALSE(bar->Visible());
  many->SetVisible(true);
  EXPECT_TRUE(bar->Visible());
}

TEST_F(PlixScrollBarsTest, DraggingAListBoxOverlayRoundsHalvesToEven) {
  TplixListBox* list = NewListBox(60);
  Settle(list);
  TplixInplaceScrollBar* bar = list->SubScrollBar()->VertBar();
  // Range and window are fixed by hand, so the positions below do not depend on how many rows fit
  // the list.
  bar->Bar()->SetRange(60);
  bar->Bar()->SetWindow(5);
  struct Case {
    Double Position;
    Integer Top;
  } cases[] = {{3.5, 4}, {2.5, 2}, {4.4, 4}, {5.6, 6}};
  // A half goes to the even neighbour, so 3.5 gives 4 but 2.5 gives 2, where rounding halves up
  // would give 3. The other two positions simply go to the nearest row.
  for (const Case& c : cases) {
    bar->Bar()->SetPosition(c.Position);
    bar->UserChange(bar->Bar());
    EXPECT_EQ(list->TopIndex(), c.Top) << c.Position;
    EXPECT_TRUE(bar->SyncPosition());
  }
}

TEST_F(PlixScrollBarsTest, AParentlessHostHasParentlessHiddenOverlays) {
  TplixListBox list(nullptr);
  // With this many items a bar would be wanted, so it is the lack of a parent, not a short list,
  // that keeps the overlay hidden.
  for (Integer i = 0; i < 60; ++i) list.Items()->Add(u"x");
  list.HandleNeeded();
  list.Perform(WM_SIZE, 0, 0);
  EXPECT_EQ(list.SubScrollBar()->VertBar()->Parent(), nullptr);
  EXPECT_FALSE(list.SubScrollBar()->VertBar()->Visible());
}

TEST_F(PlixScrollBarsTest, OverlaysTakeThePaletteAndFollowAThemeChange) {
  TplixListBox* list = NewListBox(60);
  Settle(list);
  TRangeBar* bar = list->SubScrollBar()->VertBar()->Bar();
  EXPECT_EQ(bar->Style(), rbsDefault);
  EXPECT_EQ(bar->ButtonColor(), clBtnFace);
  SetThemeColor(RGB(60, 70, 80));
  // The theme change alone is not relied on to reach the overlay; the size message makes it take
  // the new palette.
  list->Perform(WM_SIZE, 0, 0);
  EXPECT_EQ(bar->Style(), rbsMac);
  EXPECT_EQ(bar->ButtonColor(), ThemeBtnFace);
  EXPECT_EQ(bar->Color(), ThemeBtnFace);
  EXPECT_EQ(bar->HighLightColor(), ThemeBtnHighlight);
  EXPECT_EQ(bar->BorderColor(), ThemeBtnShadow);
}

TEST_F(PlixScrollBarsTest, AMemoOverlayMapsLinesWithTheRealLineHeightBothWays) {
  auto* memo = new TplixMemo(Form.get());
  memo->SetParent(Form.get());
  memo->SetBounds(10, 10, 200, 120);
  memo->SetScrollBars(ssVertical);
  WideString text;
  for (Integer i = 0; i < 80; ++i) text += u"line\r\n";
  memo->SetText(text);
  Settle(memo);
  const Integer lh = memo->LineHeight();
  // The line height must exceed the font height, or the checks below could not tell a mapping by
  // one from a mapping by the other.
  ASSERT_GT(lh, std::abs(memo->Font()->Height()));
  TplixInplaceScrollBar* bar = memo->SubScrollBar()->VertBar();
  ASSERT_TRUE(bar->Visible());
  memo->LineScroll(5);
  // The range is in pixels. The line count comes from the window because the text ends in a line
  // break, after which the edit control counts one more, empty line.
  EXPECT_EQ(bar->Bar()->Range(), lh * static_cast<Integer>(memo->Perform(EM_GETLINECOUNT, 0, 0)));
  EXPECT_EQ(bar->Bar()->Increment(), lh);
  EXPECT_EQ(bar->Bar()->Position(), 5 * lh);
  // A drag back lands on the line it shows.
  for (Integer line : {20, 3, 40}) {
    bar->Bar()->SetPosition(line * lh + lh / 3);
    bar->UserChange(bar->Bar());
    EXPECT_EQ(memo->FirstVisibleLine(), line);
  }
}

TEST_F(PlixScrollBarsTest, GridAndListViewOverlaysMoveTheirHosts) {
  auto* grid = new TplixDrawGrid(Form.get());
  grid->SetParent(Form.get());
  grid->SetBounds(10, 10, 200, 120);
  grid->SetRowCount(100);
  auto* view = new TplixListView(Form.get());
  view->SetParent(Form.get());
  view->SetBounds(220, 10, 150, 120);
  view->SetViewStyle(vsReport);
  view->Columns()->Add()->SetCaption(u"Name");
  for (Integer i = 0; i < 100; ++i) view->Items()->Add()->SetCaption(u"Row");
  Settle(grid);
  Settle(view);

  TplixInplaceScrollBar* gbar = grid->SubScrollBar()->VertBar();
  grid->SetTopRow(9);
  grid->Perform(WM_VSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_EQ(gbar->Bar()->Range(), 100);
  EXPECT_EQ(gbar->Bar()->Window(), grid->VisibleRowCount());
  EXPECT_EQ(gbar->Bar()->Position(), 9);
  // Halfway between two rows, the grid must land on the even one, 20.
  gbar->Bar()->SetPosition(20.5);
  gbar->UserChange(gbar->Bar());
  EXPECT_EQ(grid->TopRow(), 20);

  TplixInplaceScrollBar* vbar = view->SubScrollBar()->VertBar();
  ASSERT_TRUE(vbar->Visible());
  TScrollInfo si;
  GetScrollInfo(view->Handle(), SB_VERT, si);
  // The expected values are read from the native bar, and the range must be nMax itself, without
  // adding one.
  EXPECT_EQ(vbar->Bar()->Range(), si.nMax);
  EXPECT_EQ(vbar->Bar()->Window(), static_cast<Integer>(si.nPage));
  vbar->Bar()->SetPosition(12);
  vbar->UserChange(vbar->Bar());
  EXPECT_EQ(GetScrollPos(view->Handle(), SB_VERT), 12);
  ASSERT_NE(view->TopItem(), nullptr);
  // In report view the vertical position counts rows, so the first visible item must have the
  // index that the native bar reports.
  EXPECT_EQ(view->TopItem()->Index(), GetScrollPos(view->Handle(), SB_VERT));
}

TEST_F(PlixScrollBarsTest, TheMiddleButtonPansWithCursorsByOffset) {
  auto* host = new TRichHost(Form.get(), IplixRichScroll::rkEdit);
  host->SetParent(Form.get());
  host->SetBounds(10, 10, 200, 200);
  ShowForm();
  TplixSubScrollBar* sub = host->Sub.get();
  // This press sets the anchor at (100, 100); the offsets below are measured from it.
  host->Perform(WM_MBUTTONDOWN, 0, MakeLParam(100, 100));
  EXPECT_TRUE(sub->Panning());
  struct Case {
    Integer X, Y;
    const char* Cursor;
  } cases[] = {{107, 93, "VT_MOVEALL"}, {80, 80, "VT_MOVENW"}, {80, 120, "VT_MOVESW"}, {80, 100, "VT_MOVEW"},
               {120, 80, "VT_MOVENE"}, {120, 120, "VT_MOVESE"}, {120, 95, "VT_MOVEE"}, {100, 80, "VT_MOVEN"},
               {100, 120, "VT_MOVES"}, {92, 130, "VT_MOVES"}, {108, 70, "VT_MOVEN"}};
  // Each axis is judged by itself, and a small offset counts as none. (108, 70) is 8 across and 30
  // up and gives plain north, (107, 93) is small on both axes and gives the all-ways cursor, and
  // 20 on both gives a diagonal.
  for (const Case& c : cases) {
    host->Perform(WM_MOUSEMOVE, 0, MakeLParam(c.X, c.Y));
    EXPECT_EQ(sub->PanCursorName(), c.Cursor) << c.X << "," << c.Y;
  }
  // Timer 4 moves the view by the offset every 50 ms.
  host->Perform(WM_MOUSEMOVE, 0, MakeLParam(110, 130));
  const Integer v = host->V, h = host->H;
  // Two ticks pass with the pointer 10 right of and 30 below the anchor, so the view moves by 2 *
  // 30 = 60 down and 2 * 10 = 20 across.
  VclTest::AdvanceClock(100);
  EXPECT_EQ(host->V, v + 60);
  EXPECT_EQ(host->H, h + 20);
  // A second press does not move the anchor.
  host->Perform(WM_MBUTTONDOWN, 0, MakeLParam(110, 130));
  // With the anchor moved to the pointer the offset would be zero and the view would stand still;
  // one more tick of 30 shows that it has not moved.
  VclTest::AdvanceClock(50);
  EXPECT_EQ(host->V, v + 90);
  // Any button up ends it and kills the timers.
  host->Perform(WM_LBUTTONUP, 0, MakeLParam(110, 130));
  EXPECT_FALSE(sub->Panning());
  VclTest::AdvanceClock(200);
  EXPECT_EQ(host->V, v + 90);

  // A rich view moves a tenth of the vertical offset.
  host->Kind = IplixRichScroll::rkView;
  host->Perform(WM_MBUTTONDOWN, 0, MakeLParam(50, 50));
  host->Perform(WM_MOUSEMOVE, 0, MakeLParam(50, 85));
  const Integer before = host->V;
  VclTest::AdvanceClock(50);
  // The offset is 35, and a tenth of it in whole numbers is 3, with the fraction dropped.
  EXPECT_EQ(host->V, before + 3);
  // Ends the pan, so no timer is left running when the form is torn down.
  host->Perform(WM_MBUTTONUP, 0, MakeLParam(50, 85));
}

TEST_F(PlixScrollBarsTest, AWheelNotchGlidesInHalvingSteps) {
  auto* host = new TRichHost(Form.get(), IplixRichScroll::rkView);
  host->SetParent(Form.get());
  host->SetBounds(10, 10, 200, 200);
  ShowForm();
  TplixSubScrollBar* sub = host->Sub.get();
  Wheel(host, -120);  // toward the user: down
  EXPECT_TRUE(sub->GlideActive());
  EXPECT_EQ(sub->Remaining(), 300);
  EXPECT_EQ(sub->Direction(), 1);
  // Clears what was recorded before the first tick, so the first difference is the first step from
  // 1000.
  host->Positions.clear();
  VclTest::AdvanceClock(20 * 10);
  std::vector<Integer> steps;
  Integer last = 1000;
  for (Integer p : host->Positions) {
    steps.push_back(p - last);
    last = p;
  }
  // Each step is half the one before in whole numbers, so odd values lose their half: 75 is
  // followed by 37. The eight steps add up to 296 rather than 300, which is why the glide ends at
  // 1296.
  const std::vector<Integer> expected{150, 75, 37, 18, 9, 4, 2, 1};
  // Further recorded positions are allowed after the eighth, but the final 1296 shows that they
  // add no distance.
  ASSERT_GE(steps.size(), expected.size());
  EXPECT_EQ(std::vector<Integer>(steps.begin(), steps.begin() + 8), expected);
  EXPECT_EQ(host->V, 1296);
  EXPECT_FALSE(sub->GlideActive());

  // Up, and a second notch restarts at 300.
  Wheel(host, 120);
  EXPECT_EQ(sub->Direction(), -1);
  VclTest::AdvanceClock(40);
  // Two ticks have moved 150 and 75, leaving 75 to go. The next notch replaces that rest instead
  // of adding to it, so the following step is 150 again.
  EXPECT_EQ(host->V, 1296 - 225);
  Wheel(host, 120);
  EXPECT_EQ(sub->Remaining(), 300);
  VclTest::AdvanceClock(20);
  EXPECT_EQ(host->V, 1296 - 225 - 150);
  host->Perform(WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(sub->GlideActive());

  // Without SmoothScroll the wheel and timer 5 are left alone.
  SmoothScroll = false;
  const Integer v = host->V;
  Wheel(host, -120);
  EXPECT_FALSE(sub->GlideActive());
  // The timer message is sent by hand to show that it moves nothing even when it does arrive.
  host->Perform(WM_TIMER, TplixSubScrollBar::GlideTimer, 0);
  VclTest::AdvanceClock(200);
  EXPECT_EQ(host->V, v);
}

TEST_F(PlixScrollBarsTest, OverlaysFreedByTheirParentFirstAreForgotten) {
  TplixListBox* list = NewListBox(60);
  Settle(list);
  // The form frees its children: the overlays may go before the list.
  Form.reset();
  // Nothing is left to inspect; the test passes by getting through the destruction of the form.
  SUCCEED();
}

}  // namespace
